/*
 * Turns script text into a flat list of ScriptLine entries. parse_script takes a line at a time,
 * splits off the command word and follows the first branch whose word and arguments both fit; what
 * fits none becomes an error. The number parsers report bad input by returning false, while key
 * lookup and unescaping throw ScriptError, and the loop rethrows each such error with the line
 * number and text. Most commands add one entry, but a tap adds four.
 */
#include "console/script.h"

#include <cstdlib>
#include <sstream>
#include <unordered_map>

#include "console/keys.h"

namespace console {

namespace {

const std::unordered_map<std::string, int64_t>& key_names() {
    static const std::unordered_map<std::string, int64_t> names = {
        {"F1", key::F1},         {"F2", key::F2},        {"F3", key::F3},
        {"F4", key::F4},         {"F5", key::F5},        {"F6", key::F6},
        {"F7", key::F7},         {"F8", key::F8},        {"F9", key::F9},
        {"F10", key::F10},       {"F11", key::F11},      {"F12", key::F12},
        {"Enter", key::Enter},   {"Esc", key::Esc},      {"Backspace", key::Backspace},
        {"Tab", key::Tab},       {"Space", key::Space},  {"Up", key::Up},
        {"Down", key::Down},     {"Left", key::Left},    {"Right", key::Right},
        {"PgUp", key::PgUp},     {"PgDn", key::PgDn},    {"Home", key::Home},
        {"End", key::End},       {"Ins", key::Ins},      {"Del", key::Del},
        {"LShift", key::LShift}, {"RShift", key::RShift}, {"LCtrl", key::LCtrl},
        {"RCtrl", key::RCtrl},   {"LAlt", key::LAlt},    {"RAlt", key::RAlt}};
    return names;
}

// Accepts only text that is a number to its last character: "12x" leaves end at the x and fails.
// The empty check is needed because strtoll would leave end on the terminator and "" would pass as
// 0. out may be overwritten even when the result is false.
bool parse_int(const std::string& s, int64_t& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    return *end == '\0';
}

bool parse_seconds(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // Besides trailing characters, this refuses negative values, infinity and NaN, which fails the
    // first comparison.
    return *end == '\0' && out >= 0 && out < 1e7;
}

// Splits off the first word; the rest keeps its inner blanks (text arguments).
std::string first_word(const std::string& line, std::string& rest) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
        rest.clear();
        return "";
    }
    const size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) {
        rest.clear();
        return line.substr(start);
    }
    // Only the one blank after the word is dropped, so "type  a" with two blanks leaves " a" and
    // the second blank is typed too.
    rest = line.substr(end + 1);
    return line.substr(start, end - start);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The clipboard text with its C escapes read: \r, \n, \t, \\ and \xNN (two hex digits);
// any other backslash is refused.
std::string unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash that ends the text yields '\0' here and so reaches the default case, which
        // throws.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (next) {
            case 'r': out += '\r'; ++i; break;
            case 'n': out += '\n'; ++i; break;
            case 't': out += '\t'; ++i; break;
            case '\\': out += '\\'; ++i; break;
            case 'x': {
                // Missing digits count as -1, like wrong ones. "\x41" gives 4 * 16 + 1 = 65, the
                // letter A; i then moves 3 on to the last digit, and the loop's own step passes
                // it.
                const int high = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
                const int low = i + 3 < text.size() ? hex_digit(text[i + 3]) : -1;
                if (high < 0 || low < 0) throw ScriptError("\\x needs two hex digits");
                out += static_cast<char>(high * 16 + low);
                i += 3;
                break;
            }
            default: throw ScriptError("unknown escape in clipboard text");
        }
    }
    return out;
}

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

}  // namespace

// Names win over characters, and a single character wins over a number: "5" is the character code
// 53, not 5, while "53" is read as a number. The unsigned casts keep bytes above 127 positive. A
// longer number must be above 0; "00" is refused.
int64_t script_key_code(const std::string& name) {
    const auto it = key_names().find(name);
    if (it != key_names().end()) return it->second;
    if (name.size() == 1 && static_cast<unsigned char>(name[0]) > 32) return static_cast<unsigned char>(name[0]);
    int64_t code;
    if (name.size() > 1 && parse_int(name, code) && code > 0) return code;
    throw ScriptError("unknown key '" + name + "'");
}

Script parse_script(const std::string& text) {
    Script script;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    // Stamps the current line number on each entry, so the four entries of a tap share one source
    // line.
    auto add = [&](ScriptLine l) {
        l.source_line = number;
        script.push_back(std::move(l));
    };
    // Expands one key stroke into down, wait, up, wait. Only the down entry carries the typed
    // text. "type ab" therefore adds eight entries, 0.2 seconds of waiting in all.
    auto tap = [&](int64_t code) {
        using K = ScriptLine::Kind;
        add({K::KeyDown, 0, code, 0, key::typed_text(code), 0});
        add({K::Wait, 0.05, 0, 0, "", 0});
        add({K::KeyUp, 0, code, 0, "", 0});
        add({K::Wait, 0.05, 0, 0, "", 0});
    };
    while (std::getline(in, raw)) {
        ++number;
        // getline leaves the carriage return of a CRLF line. It has to go before splitting:
        // "dump\r" would not match as a word, and type and clipboard use the rest of the line
        // untrimmed.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string rest;
        const std::string word = first_word(raw, rest);
        // A '#' starts a comment only at the beginning of the first word; later in the line it is
        // ordinary text, so "type a#b" types it.
        if (word.empty() || word[0] == '#') continue;
        const std::string arg = trim(rest);
        std::istringstream args(arg);
        std::string x, y, extra;
        // Absent words stay empty. The branches below rely on that: y.empty() or extra.empty()
        // refuses surplus arguments, and parse_int fails on an empty string when one is lacking.
        args >> x >> y >> extra;
        using K = ScriptLine::Kind;
        try {
            int64_t a = 0, b = 0;
            double s = 0;
            if (word == "wait" && y.empty() && parse_seconds(x, s)) {
                add({K::Wait, s, 0, 0, "", 0});
            } else if ((word == "down" || word == "up" || word == "tap") && !arg.empty()) {
                // A key name has no blanks; a single blank character is Space.
                const std::string name = arg == "" ? " " : arg;
                const int64_t code = name == " " ? key::Space : script_key_code(name);
                if (word == "tap")
                    tap(code);
                else
                    add({word == "down" ? K::KeyDown : K::KeyUp, 0, code, 0,
                         word == "down" ? key::typed_text(code) : "", 0});
            } else if (word == "type") {
                // Uses rest, not arg, so that leading and trailing blanks are typed. Each byte is
                // a tap of its own, so a character of several bytes in UTF-8 gives several taps.
                for (char c : rest) tap(static_cast<unsigned char>(c));
            } else if (word == "mouse" && extra.empty() && parse_int(x, a) && parse_int(y, b)) {
                add({K::Mouse, 0, a, b, "", 0});
            } else if ((word == "press" || word == "release") && y.empty() && parse_int(x, a) &&
                       a >= 1 && a <= 3) {
                add({word == "press" ? K::Press : K::Release, 0, a, 0, "", 0});
            } else if (word == "wheel" && y.empty() && parse_int(x, a) && a > -100000 && a < 100000) {
                add({K::Wheel, 0, a, 0, "", 0});
            } else if (word == "clipboard") {
                // Also takes the untrimmed rest, so blanks at either end reach the clipboard text.
                // With nothing after the word the text is empty.
                add({K::Clipboard, 0, 0, 0, unescape(rest), 0});
            } else if (word == "resize" && extra.empty() && parse_int(x, a) && parse_int(y, b) &&
                       a >= 1 && b >= 1 && a <= 4096 && b <= 4096) {
                add({K::Resize, 0, a, b, "", 0});
            } else if (word == "dump" && arg.empty()) {
                add({K::Dump, 0, 0, 0, "", 0});
            } else if (word == "dump" && arg == "colors") {
                add({K::DumpColors, 0, 0, 0, "", 0});
            } else if (word == "title" && arg.empty()) {
                add({K::Title, 0, 0, 0, "", 0});
            } else if (word == "palette" && arg.empty()) {
                add({K::Palette, 0, 0, 0, "", 0});
            } else if (word == "trace" && arg.empty()) {
                add({K::Trace, 0, 0, 0, "", 0});
            } else if (word == "frames" && arg.empty()) {
                add({K::Frames, 0, 0, 0, "", 0});
            } else if (word == "state" && arg.empty()) {
                add({K::State, 0, 0, 0, "", 0});
            } else if (word == "close" && arg.empty()) {
                add({K::Close, 0, 0, 0, "", 0});
            } else if (word == "workrate" && y.empty() && parse_int(x, a) && a >= 0) {
                // Zero is allowed here and for after-work, unlike for a window size, which starts
                // at 1.
                add({K::WorkRate, 0, a, 0, "", 0});
            } else if (word == "after-work" && extra.empty() && !x.empty() && parse_int(y, a) &&
                       a >= 0) {
                // The name comes first on the line, so x goes into text and the count, parsed from
                // y, into a.
                add({K::AfterWork, 0, a, 0, x, 0});
            } else if (word == "screenshot" && !arg.empty()) {
                // Keeps the whole argument, so a file name may contain blanks.
                add({K::Screenshot, 0, 0, 0, arg, 0});
            } else {
                // Reached by an unknown word and equally by a known one with unfitting arguments,
                // since the argument checks are part of the branch conditions.
                throw ScriptError("malformed command");
            }
        } catch (const ScriptError& e) {
            throw ScriptError("line " + std::to_string(number) + ": " + e.what() + ": " + raw);
        }
    }
    return script;
}

}  // namespace console
