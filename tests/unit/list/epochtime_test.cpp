// EPOCHTIME read through a console whose clock the test sets.
#include <gtest/gtest.h>

#include <ctime>
#include <deque>
#include <random>

#include "console/console.h"
#include "console/null_backend.h"
#include "list/format.h"

namespace brimlow {
namespace {

// A back end whose only live part is the local clock: each reading takes the next queued time,
// and the last one stays once the queue is down to it.
class ClockBackend : public console::NullBackend {
  public:
    std::deque<console::LocalTime> times{console::LocalTime{}};

    console::LocalTime local_time() override {
        const console::LocalTime t = times.front();
        if (times.size() > 1) times.pop_front();
        return t;
    }
};

console::LocalTime at(int year, int month, int day, int hour, int minute, int second) {
    console::LocalTime t;
    t.year = year, t.month = month, t.day = day;
    t.hour = hour, t.minute = minute, t.second = second;
    return t;
}

class Epochtime : public ::testing::Test {
  protected:
    int64_t read(const console::LocalTime& t) {
        backend.times = {t};
        return EPOCHTIME(con);
    }
    ClockBackend backend;
    console::Console con{backend};
};

TEST_F(Epochtime, StartsAtZeroAndAddsADayPerDay) {
    EXPECT_EQ(read(at(1970, 1, 1, 0, 0, 0)), 0);
    EXPECT_EQ(read(at(1970, 1, 2, 0, 0, 0)), 86400);
    EXPECT_EQ(read(at(1970, 1, 1, 23, 59, 59)), 86399);
    EXPECT_EQ(read(at(1970, 3, 1, 0, 0, 0)), 59 * 86400);
}

TEST_F(Epochtime, OneSecondAcrossEveryKindOfDayBoundary) {
    struct Step {
        console::LocalTime before, after;
    };
    const Step steps[] = {
        {at(2023, 5, 17, 23, 59, 59), at(2023, 5, 18, 0, 0, 0)},  // midnight
        {at(2023, 4, 30, 23, 59, 59), at(2023, 5, 1, 0, 0, 0)},   // 30-day month
        {at(2023, 1, 31, 23, 59, 59), at(2023, 2, 1, 0, 0, 0)},   // 31-day month
        {at(2023, 12, 31, 23, 59, 59), at(2024, 1, 1, 0, 0, 0)},  // year
        {at(2023, 2, 28, 23, 59, 59), at(2023, 3, 1, 0, 0, 0)},   // February, common year
        {at(2024, 2, 28, 23, 59, 59), at(2024, 2, 29, 0, 0, 0)},  // into 29 February
        {at(2024, 2, 29, 23, 59, 59), at(2024, 3, 1, 0, 0, 0)},   // out of 29 February
        {at(2100, 2, 28, 23, 59, 59), at(2100, 3, 1, 0, 0, 0)},   // century, no leap day
        {at(2000, 2, 29, 23, 59, 59), at(2000, 3, 1, 0, 0, 0)},   // 400-year leap day
        {at(2024, 12, 31, 23, 59, 59), at(2025, 1, 1, 0, 0, 0)},  // end of a leap year
    };
    for (const Step& s : steps) {
        EXPECT_EQ(read(s.after) - read(s.before), 1)
            << s.before.year << "-" << s.before.month << "-" << s.before.day;
    }
}

TEST_F(Epochtime, AgreesWithTheCalendarOfTheCLibrary) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int64_t> seconds(0, 13'000'000'000LL);  // 1970 .. about 2381
    for (int k = 0; k < 20000; ++k) {
        const time_t when = static_cast<time_t>(seconds(rng));
        std::tm tm{};
        gmtime_r(&when, &tm);
        const console::LocalTime t =
            at(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        ASSERT_EQ(read(t), static_cast<int64_t>(when))
            << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":"
            << t.second;
    }
}

TEST_F(Epochtime, MidnightBetweenDateAndTimeIsReadAgain) {
    // Date is read just before midnight, Time just after: taken together they would be a day
    // early. The changed date is noticed and both are read again.
    const int64_t new_year = read(at(2024, 1, 1, 0, 0, 0));
    backend.times = {at(2023, 12, 31, 23, 59, 59), at(2024, 1, 1, 0, 0, 0)};
    const int64_t across = EPOCHTIME(con);
    EXPECT_EQ(across, new_year);
}

TEST_F(Epochtime, ReadsTheConsoleClockEachTime) {
    const int64_t first = read(at(2023, 6, 1, 12, 0, 0));
    const int64_t later = read(at(2023, 6, 1, 12, 13, 20));
    EXPECT_EQ(later - first, 800);
}

}  // namespace
}  // namespace brimlow
