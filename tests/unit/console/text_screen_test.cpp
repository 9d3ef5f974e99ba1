/*
 * Checks how a small text screen wraps, scrolls and stores its cells, and how the palette clamps
 * and reads back colours. The cursor cases turn on one shared state: filling a row leaves the wrap
 * pending, and the next byte, line break or locate decides what becomes of it.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include "console/palette.h"

namespace console {
namespace {

// Fills all 12 cells. The last print has no line break, so the screen is returned unscrolled with
// its wrap still pending.
TextScreen small_screen() {
    TextScreen s(4, 3);
    s.set_control_characters(false);
    s.print("aaaa", true);
    s.print("bbbb", true);
    s.print("cccc", false);
    return s;
}

TEST(TextScreen, PrintThatExactlyFillsTheBottomRowDoesNotScroll) {
    TextScreen s = small_screen();
    EXPECT_EQ(s.row_bytes(1), "aaaa");
    EXPECT_EQ(s.row_bytes(3), "cccc");
    EXPECT_TRUE(s.cursor_pending());
    EXPECT_EQ(s.cursor_row(), 3);
    EXPECT_EQ(s.cursor_column(), 4);
}

TEST(TextScreen, TheNextByteAfterAFullBottomRowScrolls) {
    TextScreen s = small_screen();
    s.print("d", false);
    EXPECT_EQ(s.row_bytes(1), "bbbb");
    EXPECT_EQ(s.row_bytes(2), "cccc");
    EXPECT_EQ(s.row_bytes(3), "d   ");
    EXPECT_EQ(s.cursor_column(), 2);
}

TEST(TextScreen, LineBreakOnTheLastRowScrollsOnceEvenAfterAPendingWrap) {
    TextScreen s = small_screen();
    s.print("", true);  // pending wrap + line break: one row, not two
    EXPECT_EQ(s.row_bytes(1), "bbbb");
    EXPECT_EQ(s.row_bytes(3), "    ");
    EXPECT_EQ(s.cursor_row(), 3);
    EXPECT_EQ(s.cursor_column(), 1);

    TextScreen t(4, 3);
    t.print("ab", true);
    t.print("cd", true);
    t.print("ef", true);  // break on the last row scrolls
    EXPECT_EQ(t.row_bytes(1), "cd  ");
    EXPECT_EQ(t.row_bytes(2), "ef  ");
}

TEST(TextScreen, LocateEndsAPendingWrap) {
    TextScreen s(4, 3);
    s.print("wxyz", false);
    ASSERT_TRUE(s.cursor_pending());
    // Column 4 is where the cursor already shows, so only the dropped wrap makes Q replace z
    // instead of starting row 2.
    s.locate(1, 4);
    s.print("Q", false);
    EXPECT_EQ(s.row_bytes(1), "wxyQ");
    EXPECT_EQ(s.row_bytes(2), "    ");
    s.locate(9, 9);  // clamped into the screen
    EXPECT_EQ(s.cursor_row(), 3);
    EXPECT_EQ(s.cursor_column(), 4);
}

TEST(TextScreen, ControlBytesLandAsCellsWhenControlCharactersAreOff) {
    TextScreen s(8, 2);
    s.set_control_characters(false);
    // The length is given because the text holds a zero byte, which would otherwise end it after
    // four bytes.
    s.print(std::string("\x01\n\r\x1b\0x", 6), false);
    EXPECT_EQ(s.row_bytes(1), std::string("\x01\n\r\x1b\0x  ", 8));
    EXPECT_EQ(s.row_text(1), "☺◙♪← x  ");
    s.set_control_characters(true);
    s.locate(1, 1);
    s.print("a\nb", false);
    EXPECT_EQ(s.cell(2, 1).ch, 'b');
}

TEST(TextScreen, CellsCarryTheirColoursAndRowsTheirDirtyMarks) {
    TextScreen s(3, 3);
    s.clear_dirty();
    s.set_colors(9, 4);
    s.locate(2, 2);
    s.print("x", false);
    EXPECT_EQ(s.cell(2, 2), (Cell{'x', 9, 4}));
    // The marks count from 0, so row 2 is the middle entry.
    EXPECT_EQ(s.dirty_rows(), (std::vector<uint8_t>{0, 1, 0}));
}

TEST(Palette, ReadsBackAtSixBitPrecision) {
    Palette p;
    EXPECT_EQ(p.get(9), (Rgb{0x54, 0x54, 0xFC}));  // VGA start-up colours
    p.set(3, 0x00, 0x9E, 0x9E);
    // Reading back divides by 4 and drops the remainder: 0x9E is 158, giving 39; below, 4 gives 1
    // and 3 gives 0.
    EXPECT_EQ(p.read6(3), (Rgb{0, 39, 39}));
    p.set(15, 255, 4, 3);
    EXPECT_EQ(p.read6(15), (Rgb{63, 1, 0}));
    p.set(1, 300, -5, 128);  // clamped
    EXPECT_EQ(p.get(1), (Rgb{255, 0, 128}));
}

}  // namespace
}  // namespace console
