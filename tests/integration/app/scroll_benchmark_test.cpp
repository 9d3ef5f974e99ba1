// The line- and page-scroll benchmarks, timed by the headless back end's virtual clock (the
// loop runs its full 505 passes a second there).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "harness.h"

namespace brimlow::testing {
namespace {

constexpr const char* kLineReport =
    " LPS (Line-By-Line or Line granularity Scroll Rate; LPS stands for Lines-Per-Second)";
constexpr const char* kPageReport =
    " PPS (Page-By-Page or Page granularity Scroll Rate; PPS stands for Pages-Per-Second)";

// Press both keys of a chord, hold them `held` seconds, let go.
std::string chord(const std::string& a, const std::string& b, double held = 0.1) {
    return "down " + a + "\ndown " + b + "\nwait " + std::to_string(held) + "\nup " + a + "\nup " +
           b + "\n";
}

// The report on the status row: from column 2 up to where the position part begins, or up
// to the closing bracket when the frame was presented before the position part came back.
std::string report_of(const std::string& status_row) {
    size_t end = status_row.find("Offset:");
    if (end == std::string::npos) end = status_row.size() - 1;
    return trimmed(status_row.substr(1, end - 1));
}

Frame list_rows_of(const Frame& f) {
    return Frame(f.begin(), f.begin() + 48);
}

// A directory whose list has 10,000 lines (9,995 entries and the five trailer lines). Made
// once for the suite: the runs only read it.
class LongList : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        fixture_ = std::make_unique<Fixture>();
        for (int i = 0; i < 9993; ++i) fixture_->file(std::string("f").append(std::to_string(10000 + i)), 1);
    }
    static void TearDownTestSuite() { fixture_.reset(); }
    static HeadlessResult run(const std::string& columns, const std::string& script,
                              const std::string& clock = "2024-03-05 10:00:00") {
        fixture_->config("\n" + columns + "\n48\n");
        return fixture_->run(script, clock);
    }
    static std::unique_ptr<Fixture> fixture_;
};
std::unique_ptr<Fixture> LongList::fixture_;

// Started at 2.0 s, the 9,952 scroll passes and the reporting pass end 19.7 s later: rounded
// start and end lie 20 s apart, across midnight too; a narrow screen gets the short report.
TEST_F(LongList, LineBenchmarkReportsSecondsAndLinesPerSecond) {
    struct Case {
        const char* columns;
        const char* clock;
        std::string report;
    };
    const std::string full = std::string("DOWNed in 20 second(s), or 500") + kLineReport;
    for (const Case& c : {Case{"186", "2024-03-05 10:00:00", full},
                          Case{"130", "2024-03-05 10:00:00", "DOWNed in 20 second(s)."},
                          Case{"186", "2024-03-05 23:59:50", full}}) {
        const HeadlessResult r = run(
            c.columns, "wait 2\nmouse 1 1\nwait 0.1\n" + chord("LShift", "RShift") + "wait 25\ndump\n",
            c.clock);
        const std::vector<Frame> f = r.frames();
        ASSERT_EQ(f.size(), 1u) << c.columns << " " << c.clock;
        EXPECT_EQ(report_of(f[0][48]), c.report) << c.columns << " " << c.clock;
        // The window ends on the last line; the cursor line kept its row and went along.
        EXPECT_EQ(trimmed(f[0][47]).substr(0, 10), "TotalSize:");
        EXPECT_EQ(position_of(f[0][48]), "Offset: 100%; Line: 09,953]") << c.columns << " " << c.clock;
    }
}

// Keys held past the end restart the benchmark, which reports at once with 1 second.
TEST_F(LongList, KeysHeldAfterTheEndReportAgain) {
    const HeadlessResult r = run("186",
                                 "wait 2\nmouse 1 1\nwait 0.1\ndown LShift\ndown RShift\nwait "
                                 "22\ndump\nup LShift\nup RShift\n"
                                 "wait 0.1\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(report_of(f[0][48]), std::string("DOWNed in 1 second(s), or 10,000") + kLineReport);
    EXPECT_EQ(report_of(f[1][48]), report_of(f[0][48]));
}

// 207 pages of 48 lines take 0.41 s: under a second, reported as 1 second.
TEST_F(LongList, PageBenchmarkScrollsWhilePagesRemain) {
    const HeadlessResult r = run("186", "wait 2\nmouse 1 1\nwait 0.1\n" + chord("LCtrl", "RCtrl") +
                                            "wait 2\nmouse 1 1\nwait 0.1\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(report_of(f[0][48]), std::string("PGDNed in 1 second(s), or 208") + kPageReport);
    // Less than a full page below: the window shows lines 9,937 to 9,984.
    EXPECT_EQ(position_of(f[0][48]), "Offset: 099%; Line: 09,937]");
}

TEST_F(LongList, BackspaceStopsARunWithoutAReport) {
    const HeadlessResult r =
        run("186", "wait 2\nmouse 1 1\nwait 0.1\n" + chord("LShift", "RShift") +
                       "wait 2\nmouse 1 1\nwait 0.1\ntap Backspace\ndump\nwait 25\ndump\n" +
                       chord("LCtrl", "RCtrl", 0.01) + "wait 0.1\ntap Backspace\nwait 2\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 3u);
    // Stopped where it was, with no report then or later.
    EXPECT_EQ(f[1], f[0]);
    EXPECT_EQ(f[0][48].find("DOWNed"), std::string::npos);
    EXPECT_LT(position_of(f[0][48]), "Offset: 020%");
    EXPECT_EQ(f[2][48].find("PGDNed"), std::string::npos);
    EXPECT_NE(list_rows_of(f[2]), list_rows_of(f[1]));  // the page run had begun
}

TEST(ScrollBenchmark, ListThatFitsInTheWindowReportsOneSecond) {
    Fixture fx;
    fx.config("\n186\n48\n");
    const HeadlessResult r =
        fx.run("wait 2\nmouse 1 1\nwait 0.1\n" + chord("LShift", "RShift", 0.01) +
               "wait 1\ndump\n" + chord("LCtrl", "RCtrl", 0.01) + "wait 1\ndump\n");
    const std::vector<Frame> f = r.frames();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(report_of(f[0][48]), std::string("DOWNed in 1 second(s), or 7") + kLineReport);
    EXPECT_EQ(report_of(f[1][48]), std::string("PGDNed in 1 second(s), or 0") + kPageReport);
    // The report is drawn in colour 4 on 0 from column 2, between brackets in colour 9.
}

}  // namespace
}  // namespace brimlow::testing
