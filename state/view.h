// The view of the list in view: which line is the cursor line, on which row of the list
// window it is drawn, the row it was drawn on before, which line the window starts with, and
// the window's rows and the list's lines that bound them. Its steps are the only code that
// moves the cursor line, the cursor row, the previous row or the first visible line; they
// only compute. Drawing after a step is the screen's (screen/navigation.h).
//
// Invariants every step keeps, for any rows >= 1 and lines >= 0:
//   CURRENTLINE = FILE_FRAME_Y + CRY - 1 (the lines of a list shorter than the window counted
//     from 1); FILE_FRAME_Y >= 1, and the window stays full while FILECOUNT >= YDIMROW
//     (FILE_FRAME_Y = 1 otherwise); 1 <= CRY <= max(1, min(YDIMROW, FILECOUNT)); FILE_FRAME_X = 1.
#pragma once

#include <cstdint>

namespace brimlow {

struct View {
    int64_t YDIMROW = 48;     // rows of the list window
    int64_t FILECOUNT = 0;    // lines of the list in view
    int64_t CURRENTLINE = 1;  // the cursor line
    int64_t FILE_FRAME_X = 1, FILE_FRAME_Y = 1;  // the first visible column and line
    int64_t CRX = 1, CRY = 1;                    // the text cursor: the cursor line's row
    int64_t CRXOLD = 1, CRYOLD = 1;              // the row the cursor line was drawn on before

    // ---- the navigation steps; each says whether the window's rows must be drawn again ----

    bool line_up() {
        if (CURRENTLINE > 1) --CURRENTLINE;
        if (CRY > 1) {
            --CRY;
            return false;
        }
        if (FILE_FRAME_Y > 1) --FILE_FRAME_Y;
        return true;
    }

    bool line_down() {
        if (CURRENTLINE < FILECOUNT) ++CURRENTLINE;
        if (CRY < YDIMROW) {
            if (CRY < FILECOUNT) ++CRY;
            return false;
        }
        if (FILE_FRAME_Y < FILECOUNT - YDIMROW + 1) ++FILE_FRAME_Y;
        return true;
    }

    bool page_up() {
        if (FILE_FRAME_Y <= YDIMROW) return false;
        FILE_FRAME_Y -= YDIMROW;
        if (CURRENTLINE > YDIMROW) CURRENTLINE -= YDIMROW;
        return true;
    }

    bool page_down() {
        if (!can_page_down()) return false;
        FILE_FRAME_Y += YDIMROW;
        if (CURRENTLINE + YDIMROW <= FILECOUNT) CURRENTLINE += YDIMROW;
        return true;
    }

    // The first line, on row 1.
    bool top() {
        cursor_to_row(1);
        FILE_FRAME_Y = 1;
        CURRENTLINE = 1;
        return true;
    }

    // The last line, on the last row of a full window (or its own row in a short list).
    bool end() {
        if (FILECOUNT >= YDIMROW) {
            cursor_to_row(YDIMROW);
            FILE_FRAME_Y = FILECOUNT - YDIMROW + 1;
        } else {
            cursor_to_row(FILECOUNT > 0 ? FILECOUNT : 1);
            FILE_FRAME_Y = 1;
        }
        CURRENTLINE = FILECOUNT > 0 ? FILECOUNT : 1;
        return true;
    }

    // A page down would keep the window full.
    bool can_page_down() const { return FILE_FRAME_Y + YDIMROW <= FILECOUNT - YDIMROW + 1; }

    // ---- the other moves ----

    // The window from its first line with the cursor on row 1, the cursor line left to
    // at_first_line() (a new list's view reset does that after its status).
    void reset_window() {
        FILE_FRAME_Y = 1;
        cursor_to_row(1);
    }
    void at_first_line() { CURRENTLINE = 1; }
    // Both: a new list in view from its first line.
    void reset() {
        reset_window();
        at_first_line();
    }

    // The line benchmark's step: the window scrolls one line under the cursor line, which
    // keeps its row. False at the end of the list (nothing moved).
    bool scroll_under_cursor() {
        if (FILE_FRAME_Y >= FILECOUNT - YDIMROW + 1) return false;
        ++FILE_FRAME_Y;
        if (CURRENTLINE < FILECOUNT) ++CURRENTLINE;
        return true;
    }

    // A click at (row, column) of the list window: the cursor line goes there and the cursor
    // line follows row by row, the window does not scroll. Returns the row the cursor line
    // left, to be drawn again; 0 for a click below the list (which only takes the old row).
    int64_t point(int64_t row, int64_t column) {
        CRXOLD = CRX;
        CRYOLD = CRY;
        const int64_t shown = YDIMROW < FILECOUNT ? YDIMROW : FILECOUNT;
        if (row > shown) return 0;
        const int64_t left = CRYOLD;
        CRY = row;
        CRX = column;
        while (CRYOLD > CRY) {
            --CRYOLD;
            if (CURRENTLINE > 1) --CURRENTLINE;
        }
        while (CRYOLD < CRY) {
            ++CRYOLD;
            if (CURRENTLINE < FILECOUNT) ++CURRENTLINE;
        }
        return left;
    }

    // The row the cursor line left since it was last drawn (0 when none), now taken as drawn.
    int64_t take_old_row() {
        if (CRY == CRYOLD) return 0;
        const int64_t left = CRYOLD;
        CRYOLD = CRY;
        return left;
    }

    // The text cursor one column left or right, within `columns`.
    void column_left() {
        if (CRX > 1) --CRX;
    }
    void column_right(int64_t columns) {
        if (CRX < columns) ++CRX;
    }

  private:
    void cursor_to_row(int64_t row) {
        CRX = 1;
        CRY = row;
        CRXOLD = CRX;
        CRYOLD = CRY;
        FILE_FRAME_X = 1;
    }
};

}  // namespace brimlow
