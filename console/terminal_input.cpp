/*
 * Turns a terminal's bytes into TerminalEvent values. feed appends to buffer_ and takes items off
 * its front: parse_one reads characters and escape sequences, handing CSI sequences to parse_csi,
 * while parse_string runs instead as long as string_ names an open string. The free functions keep
 * no state; they split parameters, map numbers and letters to key codes and build events. Between
 * calls the object keeps the unread tail in buffer_, the open string's kind, its text and its
 * overflow flag. flush settles a tail that feed left waiting, so a caller runs it after feed, once
 * the missing bytes seem not to come.
 */
#include "console/terminal_input.h"

#include <array>

#include "console/keys.h"

namespace console {

namespace {

constexpr char kEsc = '\x1b';
using Event = TerminalEvent;

// A control sequence's parameters: fields split by ';', each of sub-values split by ':'
// (-1 where a value is left out).
struct Params {
    char marker = 0;  // a leading '<', '=', '>' or '?'
    std::vector<std::vector<int64_t>> fields;
    // Kept beside the parsed fields because an empty parameter part and a lone left-out value both
    // parse to {{-1}}; parse_csi asks raw when it needs to know that no parameter byte came.
    std::string raw;  // the parameter bytes after the marker

    // A field that is absent, a sub-value that is absent and a value left out all give `missing`,
    // so each caller names the default it wants: at(1, 0, 1) reads the modifier field as 1, no
    // modifiers, for a bare `CSI A`.
    int64_t at(size_t field, size_t sub = 0, int64_t missing = -1) const {
        if (field >= fields.size() || sub >= fields[field].size() || fields[field][sub] < 0)
            return missing;
        return fields[field][sub];
    }
};

// Each separator opens a slot holding -1, so `1;2:3` becomes {{1}, {2, 3}}, `;5` becomes {{-1},
// {5}} and empty input {{-1}}. There is therefore at least one field with one value. A marker byte
// anywhere but in front is skipped.
Params read_params(std::string_view bytes) {
    Params p;
    if (!bytes.empty() &&
        (bytes[0] == '<' || bytes[0] == '=' || bytes[0] == '>' || bytes[0] == '?')) {
        p.marker = bytes[0];
        bytes.remove_prefix(1);
    }
    p.raw = std::string(bytes);
    p.fields.emplace_back();
    p.fields.back().push_back(-1);
    for (char c : bytes) {
        if (c == ';') {
            p.fields.emplace_back();
            p.fields.back().push_back(-1);
        } else if (c == ':') {
            p.fields.back().push_back(-1);
        } else if (c >= '0' && c <= '9') {
            // The first digit replaces the -1, which keeps a written 0 distinct from a value left
            // out. Digits stop counting once v is above 100000000, so the largest result is
            // 1000000009; that also fits an int, as the later casts of the modifier field need.
            int64_t& v = p.fields.back().back();
            // Numbers past a billion are nonsense here; keep them from overflowing.
            v = v < 0 ? c - '0' : (v > 100000000 ? v : v * 10 + (c - '0'));
        }
    }
    return p;
}

// The key code of a functional key's number in the keyboard protocol's private range.
int64_t code_of_private_key(int64_t k) {
    using namespace key;
    // Navigation keys have two numbers each that lead to one key code. Programs see the same key
    // for both, while unicode_key passes the raw number on as `physical`, so the two can still be
    // told apart when a release comes.
    switch (k) {
        case 57348:
        case 57425:
            return Ins;
        case 57349:
        case 57426:
            return Del;
        case 57350:
        case 57417:
            return Left;
        case 57351:
        case 57418:
            return Right;
        case 57352:
        case 57419:
            return Up;
        case 57353:
        case 57420:
            return Down;
        case 57354:
        case 57421:
            return PgUp;
        case 57355:
        case 57422:
            return PgDn;
        case 57356:
        case 57423:
            return Home;
        case 57357:
        case 57424:
            return End;
        case 57409:
            return '.';
        case 57410:
            return '/';
        case 57411:
            return '*';
        case 57412:
            return '-';
        case 57413:
            return '+';
        case 57414:
            return Enter;
        case 57441:
            return LShift;
        case 57442:
            return LCtrl;
        case 57443:
            return LAlt;
        case 57447:
            return RShift;
        case 57448:
            return RCtrl;
        case 57449:
            return RAlt;
        default:
            break;
    }
    // Function key codes step by 256, so 57366 gives F1 + 2 * 256. The run covers ten numbers; the
    // two after it are mapped by name.
    if (k >= 57364 && k <= 57373) return F1 + (k - 57364) * 256;
    if (k == 57374) return F11;
    if (k == 57375) return F12;
    // Digits come out as their character codes: 57404 gives '0' + 5, which is '5'.
    if (k >= 57399 && k <= 57408) return '0' + (k - 57399);
    return 0;
}

// The key of `CSI n ~`.
int64_t code_of_tilde(int64_t n) {
    using namespace key;
    // The numbers have gaps: 16 and 22, for example, have no case and end as 0, the mark for no
    // key, which protocol_key drops.
    switch (n) {
        case 1:
        case 7:
            return Home;
        case 2:
            return Ins;
        case 3:
            return Del;
        case 4:
        case 8:
            return End;
        case 5:
            return PgUp;
        case 6:
            return PgDn;
        case 11:
            return F1;
        case 12:
            return F2;
        case 13:
            return F3;
        case 14:
            return F4;
        case 15:
            return F5;
        case 17:
            return F6;
        case 18:
            return F7;
        case 19:
            return F8;
        case 20:
            return F9;
        case 21:
            return F10;
        case 23:
            return F11;
        case 24:
            return F12;
        default:
            // Private-range numbers are accepted in the `~` form too, through the same table that
            // serves the `u` form.
            return n >= 57348 ? code_of_private_key(n) : 0;
    }
}

// The key of a CSI or SS3 sequence ending in a letter.
int64_t code_of_letter(char final) {
    using namespace key;
    // Serves both SS3 and CSI sequences. The 'M' case counts after SS3 only, since parse_csi
    // refuses it: there the letter belongs to mouse reports.
    switch (final) {
        case 'A':
            return Up;
        case 'B':
            return Down;
        case 'C':
            return Right;
        case 'D':
            return Left;
        case 'H':
            return Home;
        case 'F':
            return End;
        case 'P':
            return F1;
        case 'Q':
            return F2;
        case 'R':
            return F3;
        case 'S':
            return F4;
        case 'M':
            return Enter;  // the keypad's Enter in application mode (SS3 M)
        default:
            return 0;
    }
}

// What InKey reports for a key that types no character of its own.
std::string typed_of(int64_t code) {
    return key::is_modifier(code) ? "" : key::typed_text(code);
}

// Leaves action at Press and physical at 0, which is what legacy input needs; protocol_key sets
// both afterwards.
Event key_event(int64_t code, std::string text, int mods) {
    Event e;
    e.kind = Event::Kind::Key;
    e.code = code;
    e.text = std::move(text);
    e.mods = mods;
    return e;
}

// A character typed by itself or with Ctrl or Alt (a code point below 256; others are
// characters the program cannot take, and give nothing).
void character_key(uint32_t ch, int mods, std::vector<Event>& out) {
    using namespace key;
    int64_t code;
    // These bytes are also what Ctrl with M, I, H and [ send. They are taken as the named keys, so
    // no Ctrl is added to them, unlike the control codes in the default branch.
    switch (ch) {
        case 0x0D:
            code = Enter;
            break;
        case 0x09:
            code = Tab;
            break;
        case 0x7F:
        case 0x08:
            code = Backspace;
            break;
        case 0x1B:
            code = Esc;
            break;
        default:
            if (ch == 0 || (ch >= 0x1C && ch < 0x20) || (ch >= 0x80 && ch < 0xA0) || ch > 0xFF)
                return;
            code = ch;
            // The code stays the control code: byte 0x03 gives code 3 with Ctrl, the same code
            // unicode_key makes of 'c' with Ctrl (0x63 & 0x1F).
            if (ch < 0x20) mods |= terminal_mods::Ctrl;  // a control code: Ctrl with a letter
    }
    out.push_back(key_event(code, typed_text(code), mods));
}

// Decodes one UTF-8 character at bytes[at]; its length, 0 when cut short, or -1 for a byte
// that starts none.
int utf8_length(std::string_view bytes, size_t at, uint32_t& ch) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    int length;
    if (b < 0x80) {
        ch = b;
        return 1;
    } else if (b >= 0xC2 && b < 0xE0) {
        length = 2;
        ch = b & 0x1F;
    } else if (b >= 0xE0 && b < 0xF0) {
        length = 3;
        ch = b & 0x0F;
    } else if (b >= 0xF0 && b < 0xF5) {
        length = 4;
        ch = b & 0x07;
    } else {
        // Continuation bytes 0x80 to 0xBF, 0xC0 and 0xC1 (which could only start overlong forms)
        // and 0xF5 upward cannot begin a character.
        return -1;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
    // The result is 0 only if the bytes present fit so far; a wrong byte gives -1 at once, so the
    // caller does not wait for a character that cannot be completed.
    for (int i = 1; i < length; ++i) {
        if (at + i >= bytes.size()) return 0;
        const auto c = static_cast<unsigned char>(bytes[at + i]);
        if ((c & 0xC0) != 0x80) return -1;
        ch = (ch << 6) | (c & 0x3F);
    }
    // Overlong forms and surrogates start no character.
    if ((length == 3 && ch < 0x800) || (length == 4 && (ch < 0x10000 || ch > 0x10FFFF)) ||
        (ch >= 0xD800 && ch <= 0xDFFF))
        return -1;
    return length;
}

// The bytes InKey can report of a text (characters below 256; others dropped, as are control
// characters).
std::string typeable(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        uint32_t ch = 0;
        const int n = utf8_length(text, at, ch);
        if (n <= 0) {
            // A bad or cut-short character costs one byte, so reading resumes at the next byte
            // that can start one.
            ++at;
            continue;
        }
        at += static_cast<size_t>(n);
        // Each character kept becomes a single byte, so the two bytes C3 A9 shrink to E9.
        if ((ch >= 0x20 && ch < 0x7F) || (ch >= 0xA0 && ch <= 0xFF)) out += static_cast<char>(ch);
    }
    return out;
}

// Six bits go in per character and a byte comes out whenever eight are held. `QUI=` carries 18
// bits: it gives `AB`, and the two bits left over are discarded. Characters outside the alphabet
// are skipped, so line breaks within the text do no harm.
std::string base64_decoded(std::string_view text) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;  // padding and anything else
        // bits is not cleared between bytes: spent bits move up and fall off the unsigned value,
        // and the mask below cuts out the eight that are wanted.
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// A key of the keyboard protocol or of xterm's modified forms: `mods` is the field's value
// (1 + the bits), `event` 1 press, 2 repeat, 3 release.
void protocol_key(int64_t code, std::string text, int64_t mods_field, int64_t event,
                  uint32_t physical, std::vector<Event>& out) {
    // The lookup tables return 0 for a key they do not know, and their callers rely on this check
    // instead of testing it themselves.
    if (code == 0) return;
    Event e =
        key_event(code, std::move(text), mods_field > 1 ? static_cast<int>(mods_field - 1) : 0);
    // Any event number other than 2 or 3 counts as a press, so an unknown value still yields a
    // key.
    e.action = event == 2   ? Event::Action::Repeat
               : event == 3 ? Event::Action::Release
                            : Event::Action::Press;
    e.physical = physical;
    out.push_back(std::move(e));
}

// `CSI code[:shifted[:base]] ; mods[:event] ; text u` of the keyboard protocol.
void unicode_key(const Params& p, std::vector<Event>& out) {
    const int64_t number = p.at(0);
    // A `u` sequence without a key number names no key. This leaves out -1 before the range tests
    // below.
    if (number < 0) return;
    const int64_t mods_field = p.at(1, 0, 1);
    const int mods = mods_field > 1 ? static_cast<int>(mods_field - 1) : 0;
    int64_t code;
    std::string text;
    if (number >= 57344) {
        code = code_of_private_key(number);
        text = typed_of(code);
    } else if (number == 13 || number == 9 || number == 27 || number == 127 || number == 8) {
        code = number == 127 ? key::Backspace : number;
        text = typed_of(code);
    } else if ((number >= 0x20 && number < 0x7F) || (number >= 0xA0 && number <= 0xFF)) {
        // The character the key types: the associated text where the terminal sends it, the
        // shifted key with Shift, the key itself otherwise; Ctrl with a letter types its control
        // code and Alt the plain character, as in the window.
        int64_t ch = number;
        // For `97:65;2` the shifted value 65 replaces 97, giving 'A'. If the terminal sends no
        // shifted value, at() returns -1 and the unshifted character stays.
        const int64_t shifted = p.at(0, 1);
        if ((mods & terminal_mods::Shift) && shifted >= 0x20 && shifted <= 0xFF) ch = shifted;
        // Runs after the Shift step, and both cases fold to the same control code: 'a' (0x61) and
        // 'A' (0x41) each give 1.
        if ((mods & terminal_mods::Ctrl) && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')))
            ch &= 0x1F;
        code = ch;
        text = std::string(1, static_cast<char>(ch));
        // Associated text is ignored under Ctrl, as it would otherwise replace the control code
        // just computed.
        if (p.fields.size() > 2 && !(mods & terminal_mods::Ctrl)) {
            std::string associated;
            for (int64_t cp : p.fields[2])
                if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF))
                    associated += static_cast<char>(cp);
            // Only a text of exactly one usable character replaces the key's own, because code and
            // text must both describe a single character. With none or several, the values chosen
            // above stand.
            if (associated.size() == 1) {
                text = associated;
                code = static_cast<unsigned char>(associated[0]);
            }
        }
    } else {
        return;  // a character the program cannot take
    }
    // The raw number goes along as `physical`. 'a' pressed with Shift and released without it has
    // codes 'A' and 'a' but 97 both times, which lets the release find its press.
    protocol_key(code, std::move(text), mods_field, p.at(1, 1, 1), static_cast<uint32_t>(number),
                 out);
}

void sgr_mouse(const Params& p, bool release, std::vector<Event>& out) {
    const int64_t b = p.at(0), x = p.at(1), y = p.at(2);
    // Missing parameters read as -1 and cells count from 1, so this one test refuses incomplete
    // reports and impossible cells.
    if (b < 0 || x < 1 || y < 1) return;
    Event e;
    e.kind = Event::Kind::Mouse;
    e.column = x;
    e.row = y;
    // b packs the report: the low two bits choose the button, 4, 8 and 16 are modifiers, 32 marks
    // motion and 64 the wheel. For example 18 = 16 + 2 is the right button with Ctrl, and 35 = 32
    // + 3 a move with no button.
    e.mods = ((b & 4) ? terminal_mods::Shift : 0) | ((b & 8) ? terminal_mods::Alt : 0) |
             ((b & 16) ? terminal_mods::Ctrl : 0);
    if (b & 64) {
        // With the wheel bit set, low bits 0 and 1 are the vertical notches: 64 gives -1 and 65
        // gives +1. 66 and 67 give no event.
        if (release || (b & 3) > 1) return;  // horizontal wheels and their releases
        e.mouse = Event::MouseAction::Wheel;
        e.wheel = (b & 3) == 0 ? -1 : 1;
    } else {
        static constexpr std::array<int, 4> kButton = {1, 3, 2, 0};  // left, middle, right
        e.button = kButton[b & 3];
        if (b & 32)
            e.mouse = Event::MouseAction::Move;
        else if (release)
            e.mouse = Event::MouseAction::Release;
        else
            e.mouse = e.button == 0 ? Event::MouseAction::Release : Event::MouseAction::Press;
    }
    out.push_back(e);
}

}  // namespace

void TerminalInput::feed(std::string_view bytes, std::vector<TerminalEvent>& out) {
    buffer_.append(bytes);
    size_t at = 0;
    while (at < buffer_.size()) {
        // A call may take no bytes and still make progress: parse_string ends a LongSequence on a
        // byte that is not part of it without taking that byte. So the loop stops only when
        // neither the position nor the state has changed.
        const String before = string_;
        const size_t used =
            string_ != String::None ? parse_string(at, out) : parse_one(at, false, out);
        if (used == 0 && string_ == before) break;  // waits for more bytes
        at += used;
    }
    // Erased once after the loop, so `at` stays a valid offset while parsing and an incomplete
    // item is at the front for the next call.
    buffer_.erase(0, at);
}

void TerminalInput::flush(std::vector<TerminalEvent>& out) {
    size_t at = 0;
    while (at < buffer_.size() && string_ == String::None) {
        // With `final` set, parse_one takes at least one byte, so this loop ends.
        size_t used = parse_one(at, true, out);
        at += used;
        // Bytes behind the settled item may open a string. Its body has to go through parse_string
        // rather than be read as typed keys, and a possible start of its end stays in buffer_.
        while (string_ != String::None && at < buffer_.size()) {
            used = parse_string(at, out);
            if (used == 0) break;
            at += used;
        }
    }
    buffer_.erase(0, at);
}

size_t TerminalInput::parse_one(size_t at, bool final, std::vector<TerminalEvent>& out) {
    const std::string_view b = buffer_;
    const auto first = static_cast<unsigned char>(b[at]);
    if (first != kEsc) {
        uint32_t ch = 0;
        const int n = utf8_length(b, at, ch);
        if (n < 0 || (n == 0 && final)) return 1;  // a byte that starts no character
        if (n == 0) return 0;
        character_key(ch, 0, out);
        return static_cast<size_t>(n);
    }
    // A lone ESC is ambiguous, either the Esc key or the first byte of a sequence; only `final`
    // decides for the key.
    if (at + 1 >= b.size()) {
        if (!final) return 0;
        character_key(0x1B, 0, out);
        return 1;
    }
    const char second = b[at + 1];
    switch (second) {
        case '[': {
            const size_t used = parse_csi(at, out);
            if (used != 0 || !final) return used;
            // Cut short for good: ESC and '[' typed, Alt with '['.
            character_key('[', terminal_mods::Alt, out);
            return 2;
        }
        case 'O': {
            if (at + 2 >= b.size()) {
                if (!final) return 0;
                character_key('O', terminal_mods::Alt, out);
                return 2;
            }
            // Three bytes are taken even when the letter means no key, so the unknown letter is
            // not typed as a character.
            const int64_t code = code_of_letter(b[at + 2]);
            if (code != 0) out.push_back(key_event(code, typed_of(code), 0));
            return 3;
        }
        case ']':
            // Only the two opening bytes are taken here. The change of string_ sends the caller's
            // next step to parse_string, and the text and flag are reset so nothing from an
            // earlier string is mixed in.
            string_ = String::Command;
            string_text_.clear();
            string_overflow_ = false;
            return 2;
        case 'P':
        case '_':
        case '^':
        case 'X':
            string_ = String::Ignored;
            string_text_.clear();
            string_overflow_ = false;
            return 2;
        case kEsc:
            // Takes one ESC and leaves the second, which may open a sequence of its own: ESC ESC [
            // A gives Esc and then Up.
            character_key(0x1B, 0, out);
            return 1;
        default: {
            // ESC and a character: the character with Alt.
            uint32_t ch = 0;
            const int n = utf8_length(b, at + 1, ch);
            if (n == 0 && !final) return 0;
            if (n <= 0) {
                // The next byte starts no character, or its character is cut short for good, so
                // the ESC stands alone and that byte is read anew.
                character_key(0x1B, 0, out);
                return 1;
            }
            // character_key may add Ctrl to the Alt given here: ESC and 0x03 become code 3 with
            // both modifiers.
            character_key(ch, terminal_mods::Alt, out);
            return 1 + static_cast<size_t>(n);
        }
    }
}

// Returns 0 for a sequence still cut short, else the bytes from the ESC to its end, also when it
// yields no event. Consuming unknown sequences whole keeps their parameters from showing up as
// typed text.
size_t TerminalInput::parse_csi(size_t at, std::vector<TerminalEvent>& out) {
    const std::string_view b = buffer_;
    const size_t start = at + 2;
    size_t i = start;
    // The Linux console's F1-F5: ESC [ [ A to E.
    if (i < b.size() && b[i] == '[') {
        if (i + 1 >= b.size()) return 0;
        const char c = b[i + 1];
        if (c >= 'A' && c <= 'E') {
            // 'A' gives F1 and 'C' gives F1 + 2 * 256. Another letter in this place is taken
            // without an event.
            const int64_t code = key::F1 + (c - 'A') * 256;
            out.push_back(key_event(code, typed_of(code), 0));
        }
        return i + 2 - at;
    }
    while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
    const size_t params_end = i;
    while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
    if (i >= b.size()) {
        // The bound keeps an endless run of parameter bytes from growing buffer_ and from being
        // scanned again on every call.
        if (i - at <= kMostSequence) return 0;  // cut short: the rest may come
        string_ = String::LongSequence;  // past the bound: dropped, with the rest of it
        return i - at;
    }
    const char final = b[i];
    // The odd byte itself is left. In ESC [ 1 ESC [ A the first three bytes are dropped and the
    // rest is still read as Up.
    if (final < 0x40 || final > 0x7E) return i - at;  // malformed: dropped up to the odd byte
    const size_t used = i + 1 - at;
    if (used > kMostSequence) return used;
    const std::string_view intermediates = b.substr(params_end, i - params_end);
    const Params p = read_params(b.substr(start, params_end - start));

    // X10 mouse report: CSI M and three bytes.
    if (final == 'M' && p.raw.empty() && p.marker == 0 && intermediates.empty()) {
        // The three bytes follow the final byte and are outside the scan above, so their arrival
        // is checked separately.
        if (i + 3 >= b.size()) return 0;
        // Each value is sent with 32 added, so byte 33 stands for column 1 and byte 32 for the
        // left button.
        const int cb = static_cast<unsigned char>(b[i + 1]) - 32;
        const int cx = static_cast<unsigned char>(b[i + 2]) - 32;
        const int cy = static_cast<unsigned char>(b[i + 3]) - 32;
        Params sgr;
        sgr.fields = {{cb}, {cx}, {cy}};
        // Low bits 3 without the motion or wheel bit (96 = 32 + 64) is a release that does not say
        // which button. button stays 0, and TerminalKeyboard::mouse then lets go of every button
        // that is down.
        if (cb >= 0 && (cb & 3) == 3 && !(cb & 96)) {
            Event e;
            e.kind = Event::Kind::Mouse;
            e.mouse = Event::MouseAction::Release;
            e.column = cx;
            e.row = cy;
            if (cx >= 1 && cy >= 1) out.push_back(e);
        } else if (cb >= 0) {
            sgr_mouse(sgr, false, out);
        }
        return used + 3;
    }

    if (p.marker == '?') {
        if (final == 'u' && intermediates.empty()) {
            Event e;
            e.kind = Event::Kind::KeyboardFlags;
            e.value = std::max<int64_t>(p.at(0, 0, 0), 0);
            out.push_back(e);
        } else if (final == 'c' && intermediates.empty()) {
            Event e;
            e.kind = Event::Kind::DeviceAttributes;
            out.push_back(e);
        } else if (final == 'y' && intermediates == "$") {
            Event e;
            e.kind = Event::Kind::ModeReport;
            // `CSI ? 2004 ; 1 $ y` gives value 2004 and value2 1. Values left out read as 0.
            e.value = p.at(0, 0, 0);
            e.value2 = p.at(1, 0, 0);
            out.push_back(e);
        }
        return used;
    }
    if (p.marker == '<') {
        if ((final == 'M' || final == 'm') && intermediates.empty())
            sgr_mouse(p, final == 'm', out);
        return used;
    }
    // Sequences with the other markers or with intermediates stop here, so the switch below cannot
    // mistake them for keys that share their final byte.
    if (p.marker != 0 || !intermediates.empty()) return used;

    switch (final) {
        case 'u':
            unicode_key(p, out);
            break;
        case '~': {
            const int64_t n = p.at(0);
            if (n == 200) {
                string_ = String::Paste;
                string_text_.clear();
                string_overflow_ = false;
            } else if (n >= 0) {
                const int64_t code = code_of_tilde(n);
                // The top bit marks numbers of the `~` form, and the letter form below uses the
                // next bit. read_params yields at most 1000000009, less than 0x40000000, so these
                // never collide with each other or with the plain numbers from unicode_key.
                protocol_key(code, typed_of(code), p.at(1, 0, 1), p.at(1, 1, 1),
                             static_cast<uint32_t>(n) | 0x80000000u, out);
            }
            break;
        }
        case 'Z':  // Shift+Tab
            protocol_key(key::Tab, typed_of(key::Tab), 2, 1, 0, out);
            break;
        case 't':
            if (p.at(0) == 6 && p.at(1) > 0 && p.at(2) > 0) {
                Event e;
                e.kind = Event::Kind::CellPixels;
                // The report puts height before width: `CSI 6 ; 18 ; 9 t` gives value 9 and value2
                // 18.
                e.value = p.at(2);
                e.value2 = p.at(1);
                out.push_back(e);
            }
            break;
        case 'I':
        case 'O':
            if (p.raw.empty()) {
                Event e;
                e.kind = final == 'I' ? Event::Kind::FocusIn : Event::Kind::FocusOut;
                out.push_back(e);
            }
            break;
        default: {
            // `CSI 1 ; 5 A` is Up with field 5, so mods 4 (Ctrl), and physical 0x40000041.
            const int64_t code = code_of_letter(final);
            if (code != 0 && final != 'M')
                protocol_key(code, typed_of(code), p.at(1, 0, 1), p.at(1, 1, 1),
                             static_cast<uint32_t>(final) | 0x40000000u, out);
            break;
        }
    }
    return used;
}

size_t TerminalInput::parse_string(size_t at, std::vector<TerminalEvent>& out) {
    const std::string_view b = buffer_;
    if (string_ == String::LongSequence) {
        // The rest of a control sequence past the bound: its parameters, intermediates and
        // final byte; any other byte ends it and is read anew.
        size_t i = at;
        while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x3F) ++i;
        // Everything here belonged to the long sequence; string_ stays set so that the next call
        // goes on dropping.
        if (i >= b.size()) return i - at;
        if (b[i] >= 0x40 && b[i] <= 0x7E) ++i;
        string_ = String::None;
        return i - at;
    }
    // A paste ends at CSI 201 ~; the other strings at BEL or ST (ESC \), and an ESC that starts
    // anything else ends them too (the terminal abandoned the string).
    const std::string_view paste_end = "\x1b[201~";
    size_t i = at;
    size_t end_length = 0;
    for (; i < b.size(); ++i) {
        if (string_ == String::Paste) {
            if (b[i] != kEsc) continue;
            const std::string_view rest = b.substr(i, paste_end.size());
            if (rest == paste_end) {
                end_length = paste_end.size();
                break;
            }
            // rest is shorter than the six-byte marker only at the end of the buffer. A match
            // there may be the marker split between two reads, so it must not be taken as pasted
            // text yet.
            if (paste_end.substr(0, rest.size()) == rest) break;  // the end may be coming
            continue;
        }
        if (b[i] == '\x07') {
            end_length = 1;
            break;
        }
        if (b[i] == kEsc) {
            // An ESC as the last byte could still turn into ESC \, so it waits in buffer_.
            if (i + 1 >= b.size()) break;
            // When something else follows, the length 0 leaves the ESC in place to open the next
            // sequence.
            end_length = b[i + 1] == '\\' ? 2 : 0;
            break;
        }
    }
    const size_t content = i - at;
    if (string_text_.size() < kMostString) {
        // Text beyond the room left is not stored but still counts as content, so it is consumed
        // and buffer_ does not pile up during a huge string.
        const size_t room = kMostString - string_text_.size();
        string_text_.append(b.substr(at, std::min(room, content)));
        if (content > room) string_overflow_ = true;
    } else if (content > 0) {
        string_overflow_ = true;
    }
    if (i >= b.size() || (b[i] == kEsc && end_length == 0 && string_ == String::Paste) ||
        (b[i] == kEsc && i + 1 >= b.size())) {
        // No end yet: what came is kept, a possible start of the end waits.
        return content == 0 && i < b.size() ? 0 : content;
    }
    end_string(out);
    return content + end_length;
}

void TerminalInput::end_string(std::vector<TerminalEvent>& out) {
    if (string_ == String::Paste) {
        Event e;
        e.kind = Event::Kind::Paste;
        // The text is stored raw and filtered only here, so a UTF-8 character split between two
        // reads is whole again. A paste past the bound is still delivered, shortened, whereas an
        // overflowed command gives no event.
        e.text = typeable(string_text_);
        out.push_back(std::move(e));
    } else if (string_ == String::Command && !string_overflow_ &&
               string_text_.compare(0, 3, "52;") == 0) {
        // The clipboard's answer: 52 ; selection ; base64 text.
        const size_t second = string_text_.find(';', 3);
        // `52;c;QUI=` gives the text `AB`; without a second ';' there is no payload and no event.
        if (second != std::string::npos) {
            Event e;
            e.kind = Event::Kind::Clipboard;
            e.text = base64_decoded(std::string_view(string_text_).substr(second + 1));
            out.push_back(std::move(e));
        }
    }
    string_ = String::None;
    string_text_.clear();
    // A string may have grown to 24 MiB; clear alone would keep that capacity for the life of the
    // object.
    string_text_.shrink_to_fit();
    string_overflow_ = false;
}

}  // namespace console
