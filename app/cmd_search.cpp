// The back-quote search and the two F3 searches.
#include "app/cmd_search.h"

#include "app/long_work.h"
#include "app/whole_seconds.h"
#include "input/panels.h"
#include "list/hex.h"
#include "list/view.h"
#include "match/match.h"
#include "screen/list_window.h"
#include "screen/navigation.h"
#include "screen/status.h"

namespace brimlow {

namespace {

constexpr const char* kTitle =
    "`(released): Case-Insensitive Search Panel, under the INVERSE one, downward";

void redraw_list(State& s, console::Console& con) {
    UPDATEWINDOWFRAME(s, con, s.NORMALFRGR, s.NORMALBCKGR);
}

// The hex line of the view's line n: the file's own line, or a match's with a filter applied.
std::string_view hex_line_in_view(Filter& s, HexLineScanner& scanner, int64_t n) {
    if (s.FILTER_APPLY_FLAG == 0) return scanner.line(n);
    if (n < 1 || n > static_cast<int64_t>(s.FILEARRAY_FILTERFASTER.size())) return {};
    return scanner.line(s.FILEARRAY_FILTERFASTER[static_cast<size_t>(n - 1)]);
}

// The F3 searches: a case-sensitive substring of a non-empty line (so the empty pattern finds
// the next non-empty line). Nothing is drawn until the search stops. In the hex view, where a
// file can hold a hundred million lines, the search reads the file a block at a time and is a
// run through its records: the progress bar every 8,192 lines, and Esc stops it; the status
// row is then given back with DONE.
void substring_search(State& s, console::Console& con, const std::string& pattern) {
    s.F3PATTERN = pattern;
    const bool hex = in_hex_view(s);
    HexLineScanner scanner(s.FFF);
    s.TIMESCROLLA = whole_seconds(con);
    int64_t scanned = 0;
    if (s.CURRENTLINE >= s.FILECOUNT) return;  // on the last line: nothing to search
    LongWork work(s, con, RecordRun{s.FILECOUNT, RecordRun::Keys::EachLook});  // hex lines only
    while (s.CURRENTLINE < s.FILECOUNT) {
        s.line_down();  // without its redraw: the search draws on its own terms
        const std::string_view line =
            hex ? hex_line_in_view(s, scanner, s.CURRENTLINE) : line_in_view(s, s.CURRENTLINE);
        bool stop = (!line.empty() && line.find(s.F3PATTERN) != std::string_view::npos) ||
                    s.CURRENTLINE == s.FILECOUNT;
        if (!stop && hex && !work.at(++scanned)) stop = true;
        if (stop) break;
    }
    work.finish();
    if (work.shown()) UPDATENEXTTOCCL_DONE(s, con, "");
    redraw_list(s, con);
    con.Display();
}

// Both F3 searches start alike: the activity mark, then a wait for F3's release that presents
// each round, then one more frame. The release that ended the wait belongs to the search: it
// does not also count as an F3 release for the time sort in the next pass, which would move
// the cursor line off the line just found.
void await_f3_release(State& s, console::Console& con) {
    mark_activity(s, con);
    while (con.KeyDown(console::key::F3) != 0) {
        LOCATETEXTGRAPHCURSOR(con, con.CursorRow(), con.CursorColumn(), 0, s.CURSORS, s.CURSORE);
        con.Display();
    }
    con.Display();
    s.ISF3RELEASED_FLAG = 0;
}

}  // namespace

void backquote_search(State& s, console::Console& con) {
    s.ISTILDERELEASED = 0;
    mark_activity(s, con);
    s.F3PATTERN = DRAWBOXSHADOW3EXACT(s, con, 4, 3, 10, 91, kTitle);
    con.KeyClear();
    std::string haystack;
    while (s.CURRENTLINE < s.FILECOUNT) {
        s.line_down();  // without its redraw: the search draws on its own terms
        s.take_old_row();
        redraw_list(s, con);
        UPDATECLINE(s, con, s.CRYOLD, 1, s.INVERSEFRGR, s.INVERSEBCKGR, s.CRYOLD);
        UPDATECLL(s, con, s.CURRENTLINE);
        con.Display();
        haystack.assign(line_in_view(s, s.CURRENTLINE));  // std::string ends with its NUL
        if (Mirovka_Wildcard_CaseInsensitive(s.F3PATTERN.c_str(), haystack.c_str()) != 0) break;
        if (s.CURRENTLINE == s.FILECOUNT) break;
        if (!con.InKey().empty()) break;
    }
    redraw_list(s, con);
    con.KeyClear();
}

void clipboard_search(State& s, console::Console& con) {
    await_f3_release(s, con);
    std::string text = con.Clipboard();
    // Esc while the clipboard's owner was slow to answer: no search, the cursor line stays.
    if (con.ClipboardGivenUp()) return;
    const size_t line_feed = text.find('\n');
    if (line_feed != std::string::npos) {
        text.resize(line_feed);
        if (!text.empty() && text.back() == '\r') text.pop_back();
    }
    substring_search(s, con, text);
}

void word_search(State& s, console::Console& con) {
    await_f3_release(s, con);
    substring_search(s, con, "");  // CURRENTWORD, which nothing assigns
}

void backquote_search_on_release(State& s, console::Console& con) {
    if (s.ISTILDERELEASED == 1) backquote_search(s, con);
}

void chord_searches(State& s, console::Console& con) {
    using namespace console::key;
    if (con.KeyDown(LShift) != 0 && con.KeyDown(F3) != 0 && con.KeyDown(LCtrl) == 0)
        clipboard_search(s, con);
    if (con.KeyDown(LAlt) != 0 && con.KeyDown(F3) != 0 && con.KeyDown(LShift) == 0 &&
        con.KeyDown(LCtrl) == 0)
        word_search(s, con);
}

}  // namespace brimlow
