#include "scan/stamp.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace scan {
namespace {

constexpr char kWeekdays[] = "SunMonTueWedThuFriSat";
constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

void put2(char* out, int value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (month 1-12).
int64_t days_from_civil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, struct tm& tm) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    tm.tm_year = static_cast<int>(yoe + era * 400 + (m <= 2) - 1900);
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
}

int64_t floor_div(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The local zone's offset by day, shared by every thread, so that the scans' helpers convert
// times without the C library's zone lock (which every localtime_r call takes, and which
// helpers converting side by side would fight over). A day's entry is its offset from UTC in
// seconds, where localtime_r gives the same offset at its first second and at the next day's;
// a day in which they differ (a change of offset, a leap second) is marked, and its times go
// to localtime_r one by one. Entries are filled kBlockDays at a time, one thread at a time
// (a tree's times spread over thousands of days: filling each day as it was met, helpers
// queued on the zone lock more than a thousand times in a 3M-entry walk). Each entry is
// written from the same answers whichever thread fills it. Entries carry the generation of
// load_local_zone() they were made in: a new zone makes them all stale at once.
constexpr int64_t kFirstDay = -25567;  // 1900-01-01
constexpr int64_t kDays = 73414;       // to 2100-12-31
constexpr int64_t kBlockDays = 64;
constexpr uint32_t kMixedDay = 1;  // the offset changes within the day
std::atomic<uint64_t> day_offsets[kDays];
std::atomic<uint32_t> zone_generation{1};
std::mutex filling;

// What localtime_r says of t as an offset from UTC (the broken-down time less t), or false.
bool system_offset(int64_t t, int64_t& offset) {
    struct tm tm;
    const time_t tt = static_cast<time_t>(t);
    if (localtime_r(&tt, &tm) == nullptr) return false;
    const int64_t local = days_from_civil(1900LL + tm.tm_year, tm.tm_mon + 1, tm.tm_mday) * 86400 +
                          tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
    offset = local - t;
    return true;
}

// The day's entry: kMixedDay, or the offset + 2^30 + 2 (never 0 or kMixedDay).
uint32_t day_entry(int64_t day) {
    const uint32_t generation = zone_generation.load(std::memory_order_relaxed);
    std::atomic<uint64_t>& slot = day_offsets[day - kFirstDay];
    auto fresh = [&](uint64_t held) { return static_cast<uint32_t>(held >> 32) == generation; };
    uint64_t held = slot.load(std::memory_order_relaxed);
    if (fresh(held)) return static_cast<uint32_t>(held);
    std::lock_guard<std::mutex> lock(filling);
    held = slot.load(std::memory_order_relaxed);
    if (fresh(held)) return static_cast<uint32_t>(held);  // filled meanwhile
    const int64_t first = kFirstDay + (day - kFirstDay) / kBlockDays * kBlockDays;
    const int64_t end = std::min(first + kBlockDays, kFirstDay + kDays);
    int64_t offset = 0;
    bool known = system_offset(first * 86400, offset);
    for (int64_t d = first; d < end; ++d) {
        int64_t next = 0;
        const bool next_known = system_offset((d + 1) * 86400, next);
        const uint32_t entry = known && next_known && next == offset
                                   ? static_cast<uint32_t>(offset + (int64_t{1} << 30) + 2)
                                   : kMixedDay;
        day_offsets[d - kFirstDay].store(uint64_t{generation} << 32 | entry,
                                         std::memory_order_relaxed);
        offset = next;
        known = next_known;
    }
    return static_cast<uint32_t>(slot.load(std::memory_order_relaxed));
}

// The local broken-down time of t: from the day table where its day has one offset,
// otherwise from localtime_r. False when t cannot be converted.
bool local_time(int64_t t, struct tm& tm) {
    const int64_t day = floor_div(t, 86400);
    if (day >= kFirstDay + 1 && day < kFirstDay + kDays - 1) {
        const uint32_t entry = day_entry(day);
        if (entry != kMixedDay) {
            const int64_t local = t + (static_cast<int64_t>(entry) - (int64_t{1} << 30) - 2);
            const int64_t local_day = floor_div(local, 86400);
            const int64_t second = local - local_day * 86400;
            civil_from_days(local_day, tm);
            tm.tm_wday = static_cast<int>(((local_day % 7) + 11) % 7);  // 1970-01-01: Thursday
            tm.tm_hour = static_cast<int>(second / 3600);
            tm.tm_min = static_cast<int>(second / 60 % 60);
            tm.tm_sec = static_cast<int>(second % 60);
            return true;
        }
    }
    const time_t tt = static_cast<time_t>(t);
    return localtime_r(&tt, &tm) != nullptr;
}

}  // namespace

void load_local_zone() {
    tzset();
    // Generation 0 is that of the table's first, empty entries.
    if (zone_generation.fetch_add(1, std::memory_order_relaxed) + 1 == 0)
        zone_generation.fetch_add(1, std::memory_order_relaxed);
}

void format_stamp(int64_t seconds, char* out) {
    struct tm tm;
    if (!local_time(seconds, tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 ||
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
