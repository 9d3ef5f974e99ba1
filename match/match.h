// Text matching: whole-text wildcard matching, exact substring search and block upper-casing.
//
// Plain functions over pointers and lengths. They know nothing of the program's state or of the
// console, allocate nothing and keep no state, so they may be called from anywhere, any number of
// times, and lifted into another program unchanged.
//
// Texts for the wildcard matchers are byte strings that end at their first NUL byte; callers
// append one NUL to the text they hold. Bytes are plain 8-bit units (nothing is decoded as
// multibyte text).
#pragma once

#include <cstdint>

// Whole-text wildcard match. `wildcard` is the pattern, `text` the text; both end at their first
// NUL. Pattern bytes: '*' stands for any run of text bytes (possibly empty), '#' for exactly one
// text byte, every other byte for itself. There is no escape: a '*' or '#' in the text is an
// ordinary byte. The match is anchored at both ends.
//
// Returns 1 when the whole text matches the whole pattern, else 0. Cost is at most
// pattern length x text length byte comparisons (no backtracking beyond the latest '*');
// a mismatch before the first '*' ends the call at once and a trailing '*' ends it without
// reading the rest of the text.
//
// The case-insensitive matcher takes the bytes 'a'-'z' as 'A'-'Z' on both sides; every other
// byte (0x80-0xFF included) compares exactly. The case-sensitive one compares all bytes exactly.
int32_t Mirovka_Wildcard_CaseInsensitive(const char* wildcard, const char* text);
int32_t Mirovka_Wildcard_CaseSensitive(const char* wildcard, const char* text);

// Leftmost occurrence of needle[0, needleLength) inside haystack[0, haystackLength), compared
// byte for byte; a pointer to its first byte inside the haystack, or nullptr. The lengths count
// bytes (no terminator is needed or looked at) and no byte outside the two ranges is read.
//
// Every candidate position is first tested on the needle's first two bytes as one 16-bit unit,
// then on the rest. Made for needles of 2 bytes or more; a 1-byte needle is searched for as a
// single byte and an empty needle is found at the haystack's start. A haystack shorter than the
// needle gives nullptr without being read.
const char* Vardex_Doublet(const char* haystack, const char* needle, uint32_t haystackLength,
                           uint32_t needleLength);

// Upper-cases buffer[0, B) in place, where B is `length` rounded down to a multiple of 16; the
// last length mod 16 bytes are left as they are, and a length of 15 or less changes nothing.
// Per byte: 'a'-'z' become 'A'-'Z'; NUL becomes a space; 0x80-0xFF get bit 0x20 set (0x80-0x9F
// become 0xA0-0xBF, 0xC0-0xDF become 0xE0-0xFF); every other byte stays.
// Works 16 bytes at a time with SSE2 on x86-64 (32 with AVX2 where the processor has it), with
// per-byte code elsewhere.
void UCASE_XMM_inplace_NULL2SPC(char* buffer, int64_t length);
