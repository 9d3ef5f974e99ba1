// Runs through the hex view's records as long work: the progress bar every 8,192 records as a
// frame of the script's clock (1 ms each), the typed keys taken one per record or one per
// look, Esc and a close of the window.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/long_work.h"
#include "console/headless_backend.h"

namespace brimlow {
namespace {

// Work as the hex filter does it: a look before the first record, then every record told.
int64_t run_through(scan::Progress& progress, int64_t records) {
    if (!progress.look_now(0)) return 0;
    for (int64_t i = 1; i <= records && progress.at(i); ++i) {
    }
    return progress.told();
}

struct Runner {
    std::ostringstream out;
    console::HeadlessBackend backend;
    console::Console con;
    State s;
    explicit Runner(const std::string& script)
        : backend(console::parse_script(script), out, {}), con(backend) {
        con.NewScreen(100, 49);
        s.XDIMCOL = 100;
        s.YDIMROW = 48;
        con.Delay(0.0001);  // the script's first lines run
    }
    std::string status_row() { return con.screen().row_text(49); }
};

TEST(RecordRun, EachRecordTakesOneKeyPerRecordAndEscStopsAfterItsRecord) {
    // Typed between the first and the second progress frame: taken by records 16,385 to
    // 16,387 after the second, the other keys dropped.
    Runner r("wait 0.0015\ndown a\nup a\ndown b\nup b\ndown Esc\nup Esc\nwait 60\n");
    LongWork work(r.s, r.con, RecordRun{40000, RecordRun::Keys::EachRecord});
    EXPECT_EQ(run_through(work, 40000), 16387);
    work.finish();
    EXPECT_TRUE(work.stopped());
    EXPECT_EQ(r.backend.presented_frames(), 2);
    EXPECT_EQ(r.status_row().rfind("[Status: BUSY; \u2591", 0), 0u) << r.status_row();
    EXPECT_NE(r.status_row().find("To skip the rest, press 'Esc', "), std::string::npos);
    EXPECT_EQ(r.s.ISESCRELEASED, 1);
    EXPECT_EQ(r.con.InKey(), "");
}

TEST(RecordRun, EscOnTheRecordALookIsDueAtShowsNoProgress) {
    std::string script;
    for (int i = 0; i < 8191; ++i) script += "down a\n";
    Runner r(script + "up a\ndown Esc\nup Esc\nwait 60\n");
    LongWork work(r.s, r.con, RecordRun{40000, RecordRun::Keys::EachRecord});
    EXPECT_EQ(run_through(work, 40000), 8192);
    work.finish();
    EXPECT_TRUE(work.stopped());
    EXPECT_FALSE(work.shown());
    EXPECT_EQ(r.backend.presented_frames(), 0);
}

TEST(RecordRun, EachLookTakesOneKeyAfterItsProgressFrame) {
    // A key before the first frame, taken there; Esc after it, taken at the second.
    Runner r("wait 0.0005\ndown a\nup a\nwait 0.001\ndown Esc\nup Esc\nwait 60\n");
    LongWork work(r.s, r.con, RecordRun{40000, RecordRun::Keys::EachLook});
    int64_t line = 0;
    while (line < 40000 && work.at(++line)) {
    }
    work.finish();
    EXPECT_EQ(line, 16384);
    EXPECT_TRUE(work.stopped());
    EXPECT_EQ(r.backend.presented_frames(), 2);
}

TEST(RecordRun, RunsToItsEndWithAFrameAtEveryLook) {
    Runner r("wait 60\n");
    LongWork work(r.s, r.con, RecordRun{20000, RecordRun::Keys::EachRecord});
    EXPECT_EQ(run_through(work, 20000), 20000);
    work.finish();
    EXPECT_FALSE(work.stopped());
    EXPECT_EQ(r.backend.presented_frames(), 2);  // at 8,192 and 16,384
}

TEST(RecordRun, ACloseStopsTheRunAndFinishEndsTheProgram) {
    for (RecordRun::Keys keys : {RecordRun::Keys::EachRecord, RecordRun::Keys::EachLook}) {
        Runner r("wait 0.0015\nclose\nwait 60\n");
        LongWork work(r.s, r.con, RecordRun{40000, keys});
        EXPECT_EQ(run_through(work, 40000), 16384);
        EXPECT_FALSE(work.stopped());
        EXPECT_THROW(work.finish(), console::ProgramExit);
    }
}

}  // namespace
}  // namespace brimlow
