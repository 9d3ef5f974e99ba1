#include "list/format.h"

#include <algorithm>
#include <array>

#include "console/console.h"

namespace brimlow {

namespace {

constexpr std::string_view kSizeFieldTemplate = "...................";  // 19 full stops
constexpr std::string_view kCounterTemplate = "000,000,000,000";

// The rightmost `width` characters of `field_template` (the whole template when it is
// narrower), with `grouped` written over their right end. A grouped text wider than the field
// keeps only its rightmost characters.
std::string right_aligned(std::string_view field_template, int64_t width,
                          const std::string& grouped) {
    const size_t w = width <= 0 ? 0 : std::min(static_cast<size_t>(width), field_template.size());
    if (grouped.size() >= w) return grouped.substr(grouped.size() - w);
    std::string field(field_template.substr(field_template.size() - w));
    field.replace(w - grouped.size(), grouped.size(), grouped);
    return field;
}

// Leading decimal digits of s[pos, pos + len), 0 when there are none.
int64_t digits_at(std::string_view s, size_t pos, size_t len) {
    int64_t value = 0;
    for (size_t i = pos; i < pos + len && i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') break;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Leap years in [1, year) of the proleptic Gregorian calendar (negative below year 1).
int64_t leap_years_before(int64_t year) {
    const int64_t y = year - 1;
    return floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400);
}

bool is_leap(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

std::string ADDCOMMAS(int64_t number) {
    const uint64_t magnitude =
        number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
    const std::string digits = std::to_string(magnitude);
    size_t head = digits.size() % 3;
    if (head == 0) head = 3;
    std::string grouped = number < 0 ? "-" : "";
    grouped.append(digits, 0, head);
    for (size_t i = head; i < digits.size(); i += 3) {
        grouped += ',';
        grouped.append(digits, i, 3);
    }
    return grouped;
}

std::string ADDCOMMASPADDEDLEN(const Screen& s, int64_t number) {
    return right_aligned(kSizeFieldTemplate, s.FIELDLINELEN, ADDCOMMAS(number));
}

std::string ADDCOMMASPADDEDNUM(const State& s, int64_t number) {
    int64_t width = s.FIELDLINENUM_TREE;
    if (s.mode.view() == Mode::Directory) width = s.FIELDLINENUM;
    if (s.mode.view() == Mode::Hex) width = s.hex_number_width;
    if (s.FILTER_APPLY_FLAG != 0) width = s.FIELDLINENUM_FILTER;
    return right_aligned(kCounterTemplate, width, ADDCOMMAS(number));
}

std::string ADDZEROS(int64_t number) {
    return right_aligned(kCounterTemplate, 7, ADDCOMMAS(number));
}

int32_t MIN(int64_t a, int64_t b) {
    return static_cast<int32_t>(a < b ? a : b);
}

std::string MONTH2NUM(std::string_view month) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (size_t i = 0; i < kMonths.size(); ++i) {
        if (month == kMonths[i]) {
            return {static_cast<char>('0' + (i + 1) / 10), static_cast<char>('0' + (i + 1) % 10)};
        }
    }
    return {};
}

std::string SWAPANDREMOVE(std::string_view stamp) {
    // Stamp layout, 1-based: weekday 1-3, month 5-7, day 8-10 (" d" or "dd" after a blank),
    // time 12-19, year 21-24. Here 0-based.
    std::string t(stamp);
    auto set = [&t](size_t pos, char c) {
        if (pos < t.size()) t[pos] = c;
    };
    if (t.size() > 8 && t[8] == ' ') t[8] = '0';  // one-digit day gets its tens digit
    set(10, '_');
    set(7, '-');
    const std::string_view view(t);
    const std::string_view year = view.substr(view.size() - std::min<size_t>(4, view.size()));
    const std::string_view month = view.size() > 4 ? view.substr(4, 3) : std::string_view();
    const std::string_view rest = view.size() > 4 ? view.substr(4, 15) : std::string_view();
    std::string out(year);
    out += '_';
    out += MONTH2NUM(month);
    out += '/';
    out += rest;
    return out;
}

int64_t EPOCHTIME(console::Console& con) {
    std::string date = con.Date();
    std::string time = con.Time();
    if (con.Date() != date) {  // midnight passed between the two readings
        date = con.Date();
        time = con.Time();
    }
    const int64_t month = digits_at(date, 0, 2);
    const int64_t year = digits_at(date, 6, 4);

    // Days before this month (February as 28), then the day of the month.
    static constexpr std::array<int64_t, 12> kMonthLength = {31, 28, 31, 30, 31, 30,
                                                             31, 31, 30, 31, 30, 31};
    int64_t day = digits_at(date, 3, 2);
    for (int64_t i = 2; i <= std::min<int64_t>(month, 12); ++i) day += kMonthLength[i - 2];

    // Whole years since 1970, then the 29 Februaries since 1970-01-01 up to this date.
    day += 365 * (year - 1970);
    day += leap_years_before(year) - leap_years_before(1970);
    if (is_leap(year) && month > 2) day += 1;
    day -= 1;

    return day * 86400 + digits_at(time, 0, 2) * 3600 + digits_at(time, 3, 2) * 60 +
           digits_at(time, 6, 2);
}

}  // namespace brimlow
