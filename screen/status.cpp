/*
 * Paints the status row below the list and switches the palette between grey and colour around a
 * command's work. begin_status saves the text cursor and shows BUSY, progress may be drawn
 * meanwhile, and end_status restores the cursor and shows DONE. The printing routines note the
 * cursor on entry and put it back, hidden, after drawing. Some present the screen themselves,
 * while UPDATECLL and show_work_progress leave that to the caller.
 */
#include "screen/status.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "list/format.h"
#include "screen/boxes.h"
#include "screen/list_window.h"

namespace brimlow {

namespace {

constexpr int64_t kStatusFg = 9, kStatusBg = 0;

// Prints the status part of the row: cleared row, closing mark, then the status text.
void print_status(State& s, console::Console& con, const std::string& kind, std::string message) {
    const int64_t column = con.CursorColumn(), row = con.CursorRow();
    if (message.empty()) message = "\"\"";
    const std::string text = "[Status: " + kind + "; LastKeyMouseInput: " + message + ";";
    const int64_t status_row = s.YDIMROW + 1;
    con.Color(kStatusFg, kStatusBg);
    // Clearing wipes the whole row, the position part included, so UPDATECLL has to run again
    // before the position shows. The max keeps a tiny width from turning into a huge unsigned
    // length.
    print_clipped(s, con, status_row, 1,
                  std::string(static_cast<size_t>(std::max<int64_t>(s.XDIMCOL - 1, 0)), ' ') + "]");
    print_clipped(s, con, status_row, 1, text);
    locate_hidden(s, con, row, column);
}

}  // namespace

// The row is printed and the palette greyed before Display, so both appear together; the call then
// blocks for the half second.
void UPDATENEXTTOCCL_BUSY(State& s, console::Console& con, std::string message) {
    print_status(s, con, "BUSY", std::move(message));
    GREYSCALING(con);
    con.Display();
    con.Delay(0.5);
}

void UPDATENEXTTOCCL_DONE(State& s, console::Console& con, std::string message) {
    print_status(s, con, "DONE", std::move(message));
    SETORIGINALCOLORSCHEME(con);
    con.Display();
}

void UPDATECLL(State& s, console::Console& con, int64_t line) {
    const int64_t column = con.CursorColumn(), row = con.CursorRow();
    int16_t percent = 0;
    // An empty list would divide by zero, so it stays at 0 percent.
    if (s.FILECOUNT != 0) {
        const float p = static_cast<float>(static_cast<double>(line) * 100.0 /
                                           static_cast<double>(s.FILECOUNT));
        percent = static_cast<int16_t>(std::nearbyint(p));  // halves to even
    }
    // Three digits: "00" + P up to 9, "0" + P up to 99, "100" above.
    char percent_text[8];
    std::snprintf(percent_text, sizeof percent_text, "%03d", std::clamp<int>(percent, 0, 100));
    const std::string text =
        std::string("Offset: ") + percent_text + "%; Line: " + ADDCOMMASPADDEDNUM(s, line) + "]";
    con.Color(kStatusFg, kStatusBg);
    // The + 1 puts the closing "]" in the last column: 26 characters on a 186-column row start at
    // 161 and end at 186.
    print_clipped(s, con, s.YDIMROW + 1,
                  std::max<int64_t>(s.XDIMCOL - static_cast<int64_t>(text.size()) + 1, 1), text);
    locate_hidden(s, con, row, column);
}

void UPDATENEXTTOCCL_PROGRESSBAR(State& s, console::Console& con, int64_t done, int64_t total,
                                 int64_t rate) {
    const int64_t column = con.CursorColumn(), row = con.CursorRow();
    // The opening text takes 15 columns and the last column is left alone, so 186 columns leave
    // 170 for the bar, 16 to 185.
    const int64_t width = s.XDIMCOL - 16;
    const std::string rate_text = "To skip the rest, press 'Esc', " + ADDZEROS(rate) + " KB/s";
    con.Color(kStatusFg, kStatusBg);
    print_clipped(s, con, s.YDIMROW + 1,
                  std::max<int64_t>(s.XDIMCOL - static_cast<int64_t>(rate_text.size()), 1),
                  rate_text);
    // Integer division rounds down: 50 of 200 over 170 columns fills 42. An unknown total draws no
    // bar.
    const int64_t bar =
        total > 0 && width > 0 ? std::clamp<int64_t>(done * width / total, 0, width) : 0;
    // Printed after the rate text, so a long bar covers it. The row is not cleared here, so the
    // bar relies on done not falling during a run.
    print_clipped(s, con, s.YDIMROW + 1, 1,
                  "[Status: BUSY; " + std::string(static_cast<size_t>(bar), '\xB0'));
    locate_hidden(s, con, row, column);
    con.DisplayProgress();
}

void show_work_progress(State& s, console::Console& con, const WorkFigures& f) {
    const int64_t column = con.CursorColumn(), row = con.CursorRow();
    const int64_t status_row = s.YDIMROW + 1;
    const std::string count = ADDCOMMAS(f.done), rate = ADDCOMMAS(f.rate);
    const std::string forms[] = {
        (f.stoppable ? "To skip the rest, press 'Esc', " : "") + count + " " + f.noun + ", " +
            rate + " " + f.noun + "/s",
        count + " " + f.noun + ", " + rate + "/s", count + " " + f.noun, count};
    // The right part ends in column XDIMCOL - 1 and leaves a blank after the left part: the
    // longest form that fits. Without a bar the left part is the BUSY text, unless not even
    // the count would fit after it.
    const std::string busy = "[Status: BUSY; ";
    // Takes the first form that leaves a blank after the left part. With 80 columns and a
    // 37-character left part the room is 41: the 61-character "To skip the rest, press 'Esc',
    // 1,234 entries, 5,678 entries/s" is passed over for the 22-character "1,234 entries,
    // 5,678/s". An empty result means that not even the count fits.
    auto fitting = [&](const std::string& left) {
        const int64_t room = s.XDIMCOL - 1 - static_cast<int64_t>(left.size()) - 1;
        for (const std::string& form : forms)
            if (static_cast<int64_t>(form.size()) <= room) return form;
        return std::string();
    };
    std::string left = busy;
    if (f.total <= 0) {
        const std::string text = busy + "LastKeyMouseInput: " +
                                 (f.message.empty() ? std::string("\"\"") : f.message) + ";";
        // The message is kept only if some figure still fits after it; otherwise the short BUSY
        // text stands and the figures get the space.
        if (!fitting(text).empty()) left = text;
    }
    const std::string right = fitting(left);
    con.Color(kStatusFg, kStatusBg);
    print_clipped(s, con, status_row, 1,
                  std::string(static_cast<size_t>(std::max<int64_t>(s.XDIMCOL - 1, 0)), ' ') + "]");
    if (!right.empty())
        print_clipped(s, con, status_row, s.XDIMCOL - static_cast<int64_t>(right.size()), right);
    std::string bar_text = left;
    if (f.total > 0) {
        const int64_t width = std::max<int64_t>(s.XDIMCOL - 16, 0);
        // Dividing before multiplying, in double, avoids overflowing an integer product. The clamp
        // holds the bar at full width once done passes total.
        const int64_t filled = std::clamp<int64_t>(
            static_cast<int64_t>(static_cast<double>(std::max<int64_t>(f.done, 0)) /
                                 static_cast<double>(f.total) * static_cast<double>(width)),
            0, width);
        bar_text += std::string(static_cast<size_t>(filled), '\xB0');
    }
    print_clipped(s, con, status_row, 1, bar_text);
    locate_hidden(s, con, row, column);
}

// There is one saved cursor, so brackets cannot nest: a second begin_status before end_status
// would overwrite the first position.
void begin_status(State& s, console::Console& con, const std::string& message) {
    s.CRXINFO = con.CursorColumn();
    s.CRYINFO = con.CursorRow();
    UPDATENEXTTOCCL_BUSY(s, con, message);
}

void end_status(State& s, console::Console& con, const std::string& message) {
    // The cursor goes back before DONE, because print_status returns it to wherever it stood on
    // entry.
    locate_hidden(s, con, s.CRYINFO, s.CRXINFO);
    UPDATENEXTTOCCL_DONE(s, con, message);
}

void GREYSCALING(console::Console& con) {
    std::array<console::Rgb, 16> read;
    for (int i = 0; i < 16; ++i) read[i] = con.PaletteRead(i);
    for (int i = 0; i < 16; ++i) {
        // The result is four times the mean of the three components: 0, 42 and 42 give 112. The
        // colours replaced are not saved.
        const int64_t grey = (read[i].red * 4 + read[i].green * 4 + read[i].blue * 4) / 3;
        con.PaletteColor(i, grey, grey, grey);
    }
}

// Sets the scheme from fixed values, not from what GREYSCALING read, so it works whatever the
// palette holds. It does not present; the caller does.
void SETORIGINALCOLORSCHEME(console::Console& con) {
    static constexpr uint32_t kVga[16] = {
        0x000000, 0x0000A8, 0x00A800, 0x00A8A8, 0xA80000, 0xA800A8, 0xA85400, 0xA8A8A8,
        0x545454, 0x5454FC, 0x54FC54, 0x54FCFC, 0xFC5454, 0xFC54FC, 0xFCFC54, 0xFCFCFC};
    // Splits 0xRRGGBB into its bytes: 0x009E9E becomes 0, 158, 158.
    auto set = [&](int index, uint32_t rgb) {
        con.PaletteColor(index, rgb >> 16, (rgb >> 8) & 255, rgb & 255);
    };
    // All 16 entries are set first, since the ten shades below must overwrite theirs; the other
    // six keep the VGA value.
    for (int i = 0; i < 16; ++i) set(i, kVga[i]);
    // The program's own shades over the VGA colours.
    set(3, 0x009E9E);
    set(8, 0x3E3E3E);
    set(4, 0x6E0219);
    set(12, 0x9A2E45);
    set(1, 0x944000);
    set(14, 0xDE8A00);
    set(5, 0x21637A);
    set(13, 0x4D8FA6);
    set(2, 0x015050);
    set(10, 0x2D7C7C);
}

}  // namespace brimlow
