// The terminal back end's pure parts: what the terminal sends read into events, events into the
// program's key and mouse queues, and the painter's bytes for a screen.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/terminal_backend.h"
#include "console/terminal_input.h"
#include "console/terminal_keyboard.h"
#include "console/terminal_painter.h"

namespace console {
namespace {

using Kind = TerminalEvent::Kind;

// Bytes outside 32-126 as \N (decimal).
std::string escaped(const std::string& text) {
    std::ostringstream s;
    for (unsigned char c : text) {
        if (c < 32 || c > 126)
            s << "\\" << int(c);
        else
            s << c;
    }
    return s.str();
}

// Events in a short form: "Key code+mods/action 'text'", "Mouse press 1 at 3,4", ...
std::string describe(const std::vector<TerminalEvent>& events) {
    std::ostringstream s;
    for (const TerminalEvent& e : events) {
        if (!s.str().empty()) s << " | ";
        switch (e.kind) {
            case Kind::Key: {
                s << "Key " << e.code;
                if (e.mods) s << "+" << e.mods;
                if (e.action == TerminalEvent::Action::Repeat) s << "/repeat";
                if (e.action == TerminalEvent::Action::Release) s << "/release";
                s << " '" << escaped(e.text) << "'";
                break;
            }
            case Kind::Paste:
                s << "Paste '" << e.text << "'";
                break;
            case Kind::Mouse: {
                const char* names[] = {"press", "release", "move", "wheel"};
                s << "Mouse " << names[int(e.mouse)] << " "
                  << (e.mouse == TerminalEvent::MouseAction::Wheel ? e.wheel : e.button) << " at "
                  << e.column << "," << e.row;
                if (e.mods) s << " +" << e.mods;
                break;
            }
            case Kind::FocusIn:
                s << "FocusIn";
                break;
            case Kind::FocusOut:
                s << "FocusOut";
                break;
            case Kind::KeyboardFlags:
                s << "Flags " << e.value;
                break;
            case Kind::DeviceAttributes:
                s << "Attributes";
                break;
            case Kind::ModeReport:
                s << "Mode " << e.value << "=" << e.value2;
                break;
            case Kind::CellPixels:
                s << "Cell " << e.value << "x" << e.value2;
                break;
            case Kind::Clipboard:
                s << "Clipboard '" << e.text << "'";
                break;
        }
    }
    return s.str();
}

std::string parsed(const std::string& bytes, bool flush = true) {
    TerminalInput in;
    std::vector<TerminalEvent> out;
    in.feed(bytes, out);
    if (flush) in.flush(out);
    return describe(out);
}

// An extended key as describe() shows it: its code and its typed text.
std::string ext(int64_t code, const std::string& mods = "") {
    return "Key " + std::to_string(code) + mods + " '" + escaped(key::typed_text(code)) + "'";
}

TEST(TerminalInput, ReadsEachEncodingOfKeys) {
    struct Case {
        const char* bytes;
        std::string events;
    } cases[] = {
        // Legacy: characters, control codes, Alt as ESC, CSI and SS3 keys.
        {"a", "Key 97 'a'"},
        {"Q", "Key 81 'Q'"},
        {"\x11", "Key 17+4 '\\17'"},
        {"\r", "Key 13 '\\13'"},
        {"\x7f", "Key 8 '\\8'"},
        {"\t", "Key 9 '\\9'"},
        {"\x1bx", "Key 120+2 'x'"},
        {"\x1b\r", "Key 13+2 '\\13'"},
        {"\x1b", "Key 27 '\\27'"},
        {"\x1b[A", ext(key::Up)},
        {"\x1bOR", ext(key::F3)},
        {"\x1b[1;2R", ext(key::F3, "+1")},
        {"\x1b[1;5F", ext(key::End, "+4")},
        {"\x1b[6~", ext(key::PgDn)},
        {"\x1b[3~", ext(key::Del)},
        {"\x1b[24~", ext(key::F12)},
        {"\x1b[[C", ext(key::F3)},        // the Linux console's F3
        {"\xc3\xa9", "Key 233 '\\233'"},  // é as UTF-8, a byte below 256
        {"\xe2\x82\xac", ""},             // € has no byte of its own
        // The keyboard protocol: presses, repeats, releases, modifiers alone, text.
        {"\x1b[97u", "Key 97 'a'"},
        {"\x1b[97;2:1;65u", "Key 65+1 'A'"},
        {"\x1b[97:65;2u", "Key 65+1 'A'"},
        {"\x1b[113;5u", "Key 17+4 '\\17'"},
        {"\x1b[113;5:3u", "Key 17+4/release '\\17'"},
        {"\x1b[97;1:2u", "Key 97/repeat 'a'"},
        {"\x1b[57441;2u", "Key " + std::to_string(key::LShift) + "+1 ''"},
        {"\x1b[57449;1:3u", "Key " + std::to_string(key::RAlt) + "/release ''"},
        {"\x1b[13u", "Key 13 '\\13'"},
        {"\x1b[27;1:3u", "Key 27/release '\\27'"},
        {"\x1b[13;1:3~", ext(key::F3, "/release")},
        {"\x1b[1;1:3B", ext(key::Down, "/release")},
        {"\x1b[57419u", ext(key::Up)},  // keypad Up
        {"\x1b[57358u", ""},            // Caps Lock: no key of ours
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.bytes), c.events) << "bytes: " << c.bytes;
}

TEST(TerminalInput, ReadsTheMouseTheAnswersAndPastes) {
    struct Case {
        const char* bytes;
        const char* events;
    } cases[] = {
        {"\x1b[<0;3;4M", "Mouse press 1 at 3,4"},
        {"\x1b[<2;3;4m", "Mouse release 2 at 3,4"},
        {"\x1b[<1;10;2M", "Mouse press 3 at 10,2"},
        {"\x1b[<35;7;8M", "Mouse move 0 at 7,8"},
        {"\x1b[<32;7;8M", "Mouse move 1 at 7,8"},
        {"\x1b[<64;1;1M", "Mouse wheel -1 at 1,1"},
        {"\x1b[<65;1;1M", "Mouse wheel 1 at 1,1"},
        {"\x1b[<16;5;5M", "Mouse press 1 at 5,5 +4"},
        {"\x1b[M !\"", "Mouse press 1 at 1,2"},    // X10: button 0 at 1,2
        {"\x1b[M#!\"", "Mouse release 0 at 1,2"},  // X10: a release of whichever button
        {"\x1b[I\x1b[O", "FocusIn | FocusOut"},
        {"\x1b[?5u\x1b[?62;22c", "Flags 5 | Attributes"},
        {"\x1b[?2026;2$y", "Mode 2026=2"},
        {"\x1b[6;16;8t", "Cell 8x16"},
        {"\x1b]52;c;aGVsbG8=\x07", "Clipboard 'hello'"},
        {"\x1b]52;c;aGVsbG8=\x1b\\", "Clipboard 'hello'"},
        {"\x1b]11;rgb:0000/0000/0000\x1b\\x", "Key 120 'x'"},  // another answer, ignored
        {"\x1b[200~*.pdf\x1b[201~", "Paste '*.pdf'"},
        {"\x1b[200~a\r\nb\x1b[B\x1b[201~z", "Paste 'ab[B' | Key 122 'z'"},
        {"\x1bP+r1234\x1b\\y", "Key 121 'y'"},  // a device control string, ignored
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.bytes), c.events) << "bytes: " << c.bytes;
}

TEST(TerminalInput, BadBytesAreDroppedAndNothingIsLost) {
    // Bytes that start no character, an overlong form, a malformed sequence, a sequence past
    // the bound (with the rest of it), then a key that must still arrive.
    const std::string long_sequence = "\x1b[" + std::string(300, '1') + "A";
    EXPECT_EQ(parsed("\xff\xc0\xaf\x1b[1;2\x01x"), "Key 1+4 '\\1' | Key 120 'x'");
    EXPECT_EQ(parsed(long_sequence + "q"), "Key 113 'q'");
    // An unterminated paste keeps waiting; flushing does not end it.
    EXPECT_EQ(parsed("\x1b[200~abc"), "");
}

TEST(TerminalInput, ASequenceCutAtAnyByteReadsAsWhole) {
    const std::string all =
        "a\x1b[1;5F\x1b[<0;3;4M\x1b[57441;2u\x1b]52;c;aGk=\x1b\\\x1b[200~xy\x1b[201~\xc3\xa9"
        "\x1b[M !\"\x1bOR\x1b[?2026;2$y\x1b[" +
        std::string(300, '2') + "Bz";
    const std::string whole = parsed(all);
    for (size_t cut = 1; cut < all.size(); ++cut) {
        TerminalInput in;
        std::vector<TerminalEvent> out;
        in.feed(all.substr(0, cut), out);
        in.feed(all.substr(cut), out);
        in.flush(out);
        EXPECT_EQ(describe(out), whole) << "cut at " << cut;
    }
    // A lone ESC waits for what follows until it is flushed.
    TerminalInput in;
    std::vector<TerminalEvent> out;
    in.feed("\x1b", out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(in.waiting());
    in.flush(out);
    EXPECT_EQ(describe(out), "Key 27 '\\27'");
}

// ---- the keyboard: events into the program's queues ----

struct Queues {
    KeyState keys;
    MouseQueue mouse;
    TerminalKeyboard keyboard;
    // Feeds bytes at `now`, then shows the changes at a boundary.
    void feed(const std::string& bytes, double now) {
        TerminalInput in;
        std::vector<TerminalEvent> events;
        in.feed(bytes, events);
        in.flush(events);
        for (const TerminalEvent& e : events) keyboard.apply(e, now, keys, mouse);
    }
    // Every key event and typed key the program would read over `passes` boundaries.
    std::string read(int passes = 4) {
        std::ostringstream s;
        for (int i = 0; i < passes; ++i) {
            keys.advance(true);
            for (int64_t e = keys.next_event(); e != 0; e = keys.next_event()) s << e << " ";
        }
        while (keys.has_typed()) s << "'" << escaped(keys.next_typed()) << "' ";
        return s.str();
    }
};

TEST(TerminalKeyboard, TheKeyboardProtocolGivesEveryPressRepeatAndRelease) {
    Queues q;
    q.keyboard.set_events(true);
    const std::string shift = std::to_string(key::LShift);
    // Left Shift down, 'a' pressed as 'A', repeated, released after Shift (as 'a').
    q.feed("\x1b[57441;2u\x1b[97;2;65u\x1b[97;2:2;65u\x1b[57441;1:3u\x1b[97;1:3u", 0);
    EXPECT_EQ(q.read(), shift + " 97 -" + shift + " -97 'A' 'A' ");
    // A release whose press never came releases nothing; a focus loss releases what is held.
    q.feed("\x1b[98;1:3u\x1b[57448;5u", 1);
    q.keyboard.focus_lost(q.keys);
    EXPECT_EQ(q.read(), std::to_string(key::RCtrl) + " -" + std::to_string(key::RCtrl) + " ");
}

TEST(TerminalKeyboard, LegacyKeysArePressedAndReleasedWithTheirModifiersHeld) {
    Queues q;
    const std::string ctrl = std::to_string(key::LCtrl), end = std::to_string(key::End),
                      shift = std::to_string(key::LShift), f3 = std::to_string(key::F3);
    // Ctrl+End twice in a row, the program's passes reading between them: left Ctrl is held
    // over both, so it makes no double tap.
    std::string seen;
    q.feed("\x1b[1;5F", 0.0);
    seen += q.read();
    q.feed("\x1b[1;5F", 0.1);
    seen += q.read();
    q.keyboard.tick(0.2, q.keys);
    EXPECT_TRUE(q.keys.held(key::LCtrl));
    q.keyboard.tick(0.1 + TerminalKeyboard::kModifierHold, q.keys);
    EXPECT_FALSE(q.keys.held(key::LCtrl));
    seen += q.read();
    const std::string end_typed = escaped(key::typed_text(key::End));
    EXPECT_EQ(seen, ctrl + " " + end + " -" + end + " '" + end_typed + "' " + end + " -" + end +
                        " '" + end_typed + "' -" + ctrl + " ");
    // A key without the modifier lets it go first; Shift is held only for a key typing no
    // character; Ctrl+Q is left Ctrl with 'q', typed as its control code.
    seen.clear();
    for (const char* bytes : {"\x11", "x", "X", "\x1b[1;2R"}) {
        q.feed(bytes, 1.0);
        seen += q.read();
    }
    EXPECT_EQ(seen, ctrl + " 113 -113 '\\17' -" + ctrl + " 120 -120 'x' 120 -120 'X' " + shift +
                        " " + f3 + " -" + f3 + " '" + escaped(key::typed_text(key::F3)) + "' ");
}

TEST(TerminalKeyboard, PasteAndMouse) {
    Queues q;
    q.keyboard.set_grid(100, 40);
    q.feed("\x1b[200~" + std::string(1000, 'p') + "\x1b[201~", 0);
    EXPECT_EQ(q.read().size(), TerminalKeyboard::kMostPasted * 4);  // "'p' " each
    EXPECT_EQ(q.keys.next_event(), 0);                              // no key event
    // A press at a cell beyond the grid is clamped to it; the wheel; Ctrl with a button holds
    // left Ctrl until the button comes up.
    q.feed("\x1b[<0;150;3M\x1b[<0;150;3m\x1b[<65;5;5M\x1b[<16;2;2M", 1);
    ASSERT_TRUE(q.mouse.take());
    EXPECT_EQ(q.mouse.current().column, 100);
    ASSERT_TRUE(q.mouse.take());
    EXPECT_TRUE(q.mouse.current().buttons[0]);
    ASSERT_TRUE(q.mouse.take());
    EXPECT_FALSE(q.mouse.current().buttons[0]);
    EXPECT_TRUE(q.keys.held(key::LCtrl));
    q.keyboard.tick(5, q.keys);
    EXPECT_TRUE(q.keys.held(key::LCtrl));  // the button pressed with it is still down
    q.feed("\x1b[<0;2;2m", 6);
    q.keyboard.tick(6 + TerminalKeyboard::kModifierHold, q.keys);
    EXPECT_FALSE(q.keys.held(key::LCtrl));
}

// ---- the painter ----

TEST(TerminalPainter, SendsOnlyWhatDiffersAndNothingPastTheEdge) {
    TextScreen screen(30, 5);
    Palette palette;
    TerminalPainter painter;
    painter.resize(20, 4);  // smaller than the screen: clipped
    std::string out;
    painter.paint(screen, palette, out);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[5;"), std::string::npos);  // no fifth row
    EXPECT_EQ(out.find(";21H"), std::string::npos);     // no 21st column
    screen.clear_dirty();
    out.clear();
    painter.paint(screen, palette, out);
    EXPECT_EQ(out, "");  // nothing changed: nothing sent

    // A cell changed: moved to, coloured, drawn; a control byte as its glyph (ESC is U+2190).
    screen.locate(2, 3);
    screen.set_colors(14, 1);
    screen.print(std::string("\x1b\x07"), false);
    out.clear();
    painter.paint(screen, palette, out);
    const Rgb fg = palette.get(14), bg = palette.get(1);
    const std::string colours = "\x1b[38;2;" + std::to_string(fg.red) + ";" +
                                std::to_string(fg.green) + ";" + std::to_string(fg.blue) +
                                ";48;2;" + std::to_string(bg.red) + ";" + std::to_string(bg.green) +
                                ";" + std::to_string(bg.blue) + "m";
    EXPECT_EQ(out, "\x1b[2;3H" + colours + "\xe2\x86\x90\xe2\x80\xa2");
    screen.clear_dirty();

    // A palette change recolours the cells whose colour it changed, and only those.
    palette.set(1, 10, 20, 30);
    out.clear();
    painter.paint(screen, palette, out);
    EXPECT_NE(out.find("48;2;10;20;30m"), std::string::npos);
    EXPECT_LT(out.size(), 100u);

    // The cursor: shown as an underline, then moved, then hidden.
    screen.cursor_visible = true;
    screen.cursor_first = 30;
    screen.locate(1, 1);
    out.clear();
    painter.paint(screen, palette, out);
    EXPECT_EQ(out, "\x1b[4 q\x1b[1;1H\x1b[?25h");
    screen.cursor_visible = false;
    out.clear();
    painter.paint(screen, palette, out);
    EXPECT_EQ(out, "\x1b[?25l");
}

TEST(TerminalPainter, MarginsOutsideTheScreenAreBlank) {
    TextScreen screen(10, 3);
    Palette palette;
    TerminalPainter painter;
    painter.resize(12, 5);
    std::string out;
    painter.paint(screen, palette, out);
    // Cleared in the terminal's colours; the screen's cells drawn, the margins left blank.
    EXPECT_EQ(out.find("\x1b[4;"), std::string::npos);
    EXPECT_EQ(out.find(";11H"), std::string::npos);
}

TEST(TerminalText, TitlesCarryNoControlBytesAndTheTooSmallTextNamesTheSizes) {
    EXPECT_EQ(title_sequence("Brimlow, 80x24; Directory: /tmp/a\x1b]0;x\x07/\xff\xc3\xa9/"),
              "\x1b]2;Brimlow, 80x24; Directory: /tmp/a\xef\xbf\xbd]0;x\xef\xbf\xbd/"
              "\xef\xbf\xbd\xc3\xa9/\x1b\\");
    EXPECT_EQ(title_sequence("\xc2\x9b"), "\x1b]2;\xef\xbf\xbd\x1b\\");  // C1 CSI as UTF-8
    EXPECT_EQ(too_small_text(10, 5, 20, 6),
              "Brimlow needs a terminal of at least 20 x 6 cells; this one has 10 x 5. Make it "
              "larger, or press Esc to end.");
}

}  // namespace
}  // namespace console
