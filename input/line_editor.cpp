#include "input/line_editor.h"

#include <algorithm>

#include "screen/boxes.h"
#include "screen/list_window.h"

namespace brimlow {

namespace {

constexpr int64_t kEditorRate = 30;  // passes per second of the editor's loop

struct Field {
    int64_t row, column, width;
    int64_t right_end() const { return column + width - 1; }
};

// One typed key applied to the text and the cursor column.
void apply_typed(const std::string& typed, int64_t finishing_key, const Field& f, std::string& text,
                 int64_t& cursor) {
    const int64_t length = static_cast<int64_t>(text.size());
    const int64_t at = cursor - f.column;  // index of the character under the cursor
    using namespace console::key;
    const int64_t key = of_typed(typed);
    if (!is_extended(key)) {
        if (key == finishing_key) return;
        if (key == Esc) {
            text.clear();
            cursor = f.column;
        } else if (key == Backspace) {
            if (cursor == f.column) return;
            if (at == length)
                text.pop_back();
            else
                text.erase(static_cast<size_t>(at - 1), 1);
            --cursor;
        } else if (key >= 32 && key <= 126) {
            if (length >= f.width - 1) return;
            text.insert(static_cast<size_t>(at), 1, static_cast<char>(key));
            ++cursor;
        }
        return;
    }
    switch (key) {
        case Left:
            if (cursor > f.column) --cursor;
            break;
        case Right:
            if (cursor < f.column + length && cursor < f.right_end()) ++cursor;
            break;
        case Home: cursor = f.column; break;
        case End: cursor = f.column + length; break;
        case Del:
            if (!text.empty() && at < length) text.erase(static_cast<size_t>(at), 1);
            break;
        default: break;  // Ins and the rest: no overwrite mode
    }
}

// The field blanked and the text printed, the cursor shown at its column; presents.
void redraw_field(const Settings& s, console::Console& con, const Field& f, const std::string& text,
                  int64_t cursor) {
    print_clipped(s, con, f.row, f.column,
                  std::string(static_cast<size_t>(std::max<int64_t>(f.width, 0)), ' '));
    print_clipped(s, con, f.row, f.column, text);
    const int64_t shown =
        std::clamp<int64_t>(cursor, 1, std::max<int64_t>(con.screen().columns(), 1));
    LOCATETEXTGRAPHCURSOR(con, f.row, shown, 1, s.CURSORS, s.CURSORE);
    con.Display();
}

}  // namespace

std::string edit_line(Settings& s, console::Console& con, int64_t row, int64_t column, int64_t width,
                      int64_t finishing_key, std::string& kept) {
    const Field f{row, column, width};
    // The text never holds more than width - 1 characters, nor anything but 32-126.
    if (static_cast<int64_t>(kept.size()) > std::max<int64_t>(width - 1, 0))
        kept.resize(static_cast<size_t>(std::max<int64_t>(width - 1, 0)));
    LOCATETEXTGRAPHCURSOR(
        con, row, std::clamp<int64_t>(column, 1, std::max<int64_t>(con.screen().columns(), 1)), 1,
        s.CURSORS, s.CURSORE);
    int64_t cursor = column;
    for (;;) {
        con.KeyClear();
        for (;;) {
            // Only a release ends the input, and only once the key is really up.
            const int64_t event = con.KeyHit();
            if (event < 0 && -event == finishing_key && con.KeyDown(finishing_key) == 0) break;
            const std::string typed = con.InKey();
            if (!typed.empty()) apply_typed(typed, finishing_key, f, kept, cursor);
            redraw_field(s, con, f, kept, cursor);
            con.Limit(kEditorRate);
        }
        // The finishing flush: typed keys are dropped; the finishing key pressed again goes
        // back to editing.
        con.Limit(s.FRAMESPERSECOND);
        bool again = false;
        for (int64_t k = 0; k < kFlushTakes && !again; ++k) {
            con.InKey();
            again = con.KeyDown(finishing_key) != 0;
            if (!again) con.Delay(kFlushStepSeconds);
        }
        if (!again) return kept;
    }
}

std::string INPUTLINE(State& s, console::Console& con, int64_t row, int64_t column, int64_t width) {
    return edit_line(s, con, row, column, width, console::key::BackQuote, s.INPUTLINE_TEXT);
}

std::string INPUTLINESLASH(State& s, console::Console& con, int64_t row, int64_t column,
                           int64_t width) {
    return edit_line(s, con, row, column, width, console::key::Slash, s.INPUTLINESLASH_TEXT);
}

}  // namespace brimlow
