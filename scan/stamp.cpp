#include "scan/stamp.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace scan {
namespace {

constexpr char kWeekdays[] = "SunMonTueWedThuFriSat";
constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

void put2(char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

void load_local_zone() {
    tzset();
}

void format_stamp(int64_t seconds, char* out) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    // localtime_r does not look the zone up again (unlike localtime, which re-reads the zone
    // file on every call when TZ is unset); load_local_zone() has loaded it.
    if (localtime_r(&t, &tm) == nullptr || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 ||
        tm.tm_mon > 11) {
        std::memcpy(out, "Thu Jan  1 00:00:00 1970", 24);
        return;
    }
    const long year = 1900L + tm.tm_year;
    std::memcpy(out, kWeekdays + 3 * tm.tm_wday, 3);
    out[3] = ' ';
    std::memcpy(out + 4, kMonths + 3 * tm.tm_mon, 3);
    out[7] = ' ';
    out[8] = tm.tm_mday >= 10 ? static_cast<char>('0' + tm.tm_mday / 10) : ' ';
    out[9] = static_cast<char>('0' + tm.tm_mday % 10);
    out[10] = ' ';
    put2(out + 11, tm.tm_hour);
    out[13] = ':';
    put2(out + 14, tm.tm_min);
    out[16] = ':';
    put2(out + 17, tm.tm_sec);
    out[19] = ' ';
    if (year >= 1000 && year <= 9999) {
        put2(out + 20, static_cast<int>(year / 100));
        put2(out + 22, static_cast<int>(year % 100));
    } else {
        char text[24];
        const int n = std::snprintf(text, sizeof text, "%ld", year);
        std::memset(out + 20, ' ', 4);
        std::memcpy(out + 20, text, n < 4 ? static_cast<size_t>(n) : 4u);
    }
}

void sortable_stamp(const char* stamp, char* out) {
    std::memcpy(out, stamp + 20, 4);  // year
    out[4] = '_';
    int month = 0;
    for (int m = 0; m < 12; ++m) {
        if (std::memcmp(stamp + 4, kMonths + 3 * m, 3) == 0) {
            month = m + 1;
            break;
        }
    }
    put2(out + 5, month);
    out[7] = '/';
    std::memcpy(out + 8, stamp + 4, 3);  // month name
    out[11] = '-';
    out[12] = stamp[8] == ' ' ? '0' : stamp[8];
    out[13] = stamp[9];
    out[14] = '_';
    std::memcpy(out + 15, stamp + 11, 8);  // hh:mm:ss
}

}  // namespace scan
