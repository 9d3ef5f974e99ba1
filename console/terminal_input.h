// What a terminal sends, read byte by byte into events: keys in the keyboard protocol that
// reports presses, repeats and releases (`CSI code ; mods:event u` and the functional keys'
// CSI forms with an event), keys in the legacy encodings (characters, control codes, ESC as
// Alt, CSI and SS3 sequences of xterm, the Linux console's F1-F5), SGR and X10 mouse reports,
// bracketed pastes, focus reports, and the answers to the queries the terminal back end makes
// (the keyboard protocol's flags, device attributes, a mode's state, the cell's size in pixels,
// the clipboard's text).
//
// Any byte string is acceptable input: a byte that starts no sequence is dropped, a malformed
// sequence is dropped whole, and a sequence cut short waits for the bytes that complete it
// until `flush` takes what stands (a lone ESC is the Esc key). Sequences are bounded: a control
// sequence of more than kMostSequence bytes is dropped, and a paste or an operating system
// command keeps at most its first kMostString bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// Modifier bits as the keyboard protocol numbers them (its `mods` field is 1 + these).
namespace terminal_mods {
constexpr int Shift = 1, Alt = 2, Ctrl = 4;
}

struct TerminalEvent {
    enum class Kind : uint8_t {
        Key,    // code, text, mods, action, physical
        Paste,  // text: the printable characters of a bracketed paste
        Mouse,  // mouse, button, column, row, mods
        FocusIn,
        FocusOut,
        KeyboardFlags,     // the keyboard protocol's answer to its query: value = the flags
        DeviceAttributes,  // the answer to the primary device attributes query
        ModeReport,        // a mode's state: value = the mode, value2 = 1/2 set/reset, 0 unknown
        CellPixels,        // the cell's size in pixels: value = width, value2 = height
        Clipboard,         // the clipboard's text, decoded
    };
    enum class Action : uint8_t { Press, Repeat, Release };
    enum class MouseAction : uint8_t { Press, Release, Move, Wheel };

    Kind kind = Kind::Key;
    // Key: the key code of keys.h (0 for a key of no code of ours) and what InKey reports for
    // it; `physical` tells a key of the keyboard protocol by its own number, so a release
    // pairs with its press whatever the modifiers did in between (0 for legacy input).
    int64_t code = 0;
    std::string text;
    int mods = 0;
    Action action = Action::Press;
    uint32_t physical = 0;
    // Mouse: button 1 left, 2 right, 3 middle (0: none, a move without a button held or an X10
    // release of whichever button); wheel -1 a notch up, +1 down; the 1-based cell.
    MouseAction mouse = MouseAction::Move;
    int button = 0;
    int wheel = 0;
    int64_t column = 1, row = 1;
    // Answers.
    int64_t value = 0, value2 = 0;
};

class TerminalInput {
  public:
    static constexpr size_t kMostSequence = 256;
    static constexpr size_t kMostString = size_t{24} << 20;

    // Reads `bytes` after those read before; appends the events they complete to `out`.
    void feed(std::string_view bytes, std::vector<TerminalEvent>& out);
    // Takes the bytes still waiting for the rest of a sequence as they stand (a lone ESC is
    // the Esc key, ESC and a character Alt with it); a paste or a string waits on.
    void flush(std::vector<TerminalEvent>& out);
    // Whether bytes wait for the rest of a sequence that `flush` would take.
    bool waiting() const { return !buffer_.empty() && string_ == String::None; }

  private:
    // Strings, and the rest of a control sequence past the bound, which is dropped.
    enum class String : uint8_t { None, Paste, Command, Ignored, LongSequence };

    // One item from buffer_[at]: the bytes it took, or 0 when it needs more bytes.
    size_t parse_one(size_t at, bool final, std::vector<TerminalEvent>& out);
    size_t parse_csi(size_t at, std::vector<TerminalEvent>& out);
    // Reads a string (paste, operating system command, ignored control string) from
    // buffer_[at]; the bytes it took (all but a possible start of its terminator).
    size_t parse_string(size_t at, std::vector<TerminalEvent>& out);
    void end_string(std::vector<TerminalEvent>& out);

    std::string buffer_;
    String string_ = String::None;
    std::string string_text_;
    bool string_overflow_ = false;
};

}  // namespace console
