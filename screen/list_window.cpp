#include "screen/list_window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "list/build.h"
#include "list/line_layout.h"
#include "list/view.h"

namespace brimlow {

void LOCATETEXTGRAPHCURSOR(console::Console& con, int64_t row, int64_t column, int64_t visible,
                           int64_t first, int64_t last) {
    con.Locate(row, column, visible, first, last);
}

void locate_hidden(const Settings& s, console::Console& con, int64_t row, int64_t column) {
    LOCATETEXTGRAPHCURSOR(con, row, column, 0, s.CURSORS, s.CURSORE);
}

void size_window_rows(State& s) { s.FILEARRAYWINDOW.assign(std::max<int64_t>(s.YDIMROW, 0), ""); }

namespace {

// `text` in lines of at most `width` characters, broken at blanks where it can be.
std::vector<std::string> wrapped(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size() && width > 0) {
        size_t end = std::min(text.size(), at + width);
        if (end < text.size()) {
            const size_t blank = text.rfind(' ', end);
            if (blank != std::string::npos && blank > at) end = blank;
        }
        lines.push_back(text.substr(at, end - at));
        at = end;
        while (at < text.size() && text[at] == ' ') ++at;
    }
    return lines;
}

// What a tree view says about its last walk below its lines, in the rows the list leaves
// free: the pool it filled (then the list is its one empty line) and the entries it left out
// (their paths too long, no descriptor free to open them), from the second row after the last line
// on, each broken at blanks to the list's width less the ribbon's columns, so they show whole at
// any width from 20 columns; until the next walk. No note with a filter applied: the lines in view
// are then the filter's.
void walk_notes(State& s, console::Console& con, int64_t shown) {
    if (!s.mode.tree() || s.FILTER_APPLY_FLAG != 0 || shown >= s.YDIMROW) return;
    std::vector<std::string> notes;
    if (s.tree_pool_full && shown == 1) notes.push_back(pool_full_text(s) + ".");
    for (const std::string& text : left_out_texts(s)) notes.push_back(text + ".");
    const int64_t width = s.XDIMCOL - 5;  // clear of the ribbon's three columns
    if (notes.empty() || width < 1) return;
    int64_t row = shown + 2;
    for (const std::string& note : notes) {
        for (const std::string& line : wrapped(note, static_cast<size_t>(width))) {
            if (row > s.YDIMROW) return;
            locate_hidden(s, con, row++, 2);
            con.Print(line);
        }
        ++row;  // an empty row between two notes
    }
}

}  // namespace

void UPDATEWINDOWFRAME(State& s, console::Console& con, int64_t fg, int64_t bg) {
    con.Color(fg, bg);
    const int64_t n = line_count_in_view(s);
    const size_t width = static_cast<size_t>(std::max<int64_t>(s.XDIMCOL, 0));
    if (static_cast<int64_t>(s.FILEARRAYWINDOW.size()) < s.YDIMROW) size_window_rows(s);
    if (n < s.YDIMROW) {
        const std::string blank(width, ' ');
        for (int64_t r = 1; r <= s.YDIMROW; ++r) {
            locate_hidden(s, con, r, 1);
            con.Print(blank);
        }
    }
    if (s.FILTER_APPLY_FLAG != 0 && n == 0) {
        std::string& row = s.FILEARRAYWINDOW[0];
        row = " Empty List";
        row.resize(std::max(width, row.size()), ' ');
        locate_hidden(s, con, 1, 1);
        con.Print(row);
        return;
    }
    const int64_t rows = std::min(s.YDIMROW, n);
    for (int64_t r = 1; r <= rows; ++r) {
        const std::string_view line = line_in_view(s, s.FILE_FRAME_Y + r - 1);
        std::string& row = s.FILEARRAYWINDOW[r - 1];
        if (line.size() >= width) {
            row.assign(line.substr(static_cast<size_t>(s.FILE_FRAME_X - 1), width));
            row.resize(width, ' ');
        } else {
            row.assign(line);
            row.resize(width, ' ');
        }
        locate_hidden(s, con, r, 1);
        con.Print(row);
    }
    walk_notes(s, con, n);
}

void UPDATECLINE(State& s, console::Console& con, int64_t row, int64_t column, int64_t fg,
                 int64_t bg, int64_t index) {
    if (index < 1 || index > static_cast<int64_t>(s.FILEARRAYWINDOW.size())) return;
    const int64_t saved_column = con.CursorColumn(), saved_row = con.CursorRow();
    const std::string& text = s.FILEARRAYWINDOW[index - 1];
    con.Color(fg, bg);
    locate_hidden(s, con, row, column);
    con.Print(text);
    const std::string_view head =
        std::string_view(text).substr(0, static_cast<size_t>(kTypeColumn.width));
    if (head == kFileType || head == kDirectoryType) {
        con.Color(fg != 0 ? 11 : fg, bg);
        const auto [start, width] = column_span(s.WHICHCOLUMNISSORTED, s.XDIMCOL);
        if (width > 0 && start <= static_cast<int64_t>(text.size())) {
            locate_hidden(s, con, row, start);
            con.Print(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(width)));
        }
    }
    locate_hidden(s, con, saved_row, saved_column);
}

}  // namespace brimlow
