// Number and date formatting: the fixed text forms of sizes, counts, line numbers, rates and
// modification times that every column and status line shows, and the whole-second idle clock.
//
// No state of their own. ADDCOMMASPADDEDLEN and ADDCOMMASPADDEDNUM read field widths and mode
// flags from the program state (they write nothing); EPOCHTIME reads the console's clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/state.h"

namespace console {
class Console;
}

namespace brimlow {

// Decimal text with a comma between groups of three digits: 1234567 -> "1,234,567". A negative
// number (never passed by the program) gives "-" and the grouped magnitude.
std::string ADDCOMMAS(int64_t number);

// The grouped number right-aligned in a field of FIELDLINELEN full stops ("......1,234"). A
// grouped text wider than the field keeps only its rightmost characters.
std::string ADDCOMMASPADDEDLEN(const Screen& s, int64_t number);

// The grouped number right-aligned in a field of zeros whose commas fall where the line count's
// do ("0,005" against 1,234 lines). Width: FIELDLINENUM_FILTER while a filter is applied
// (FILTER_APPLY_FLAG), else FIELDLINENUM in directory mode (DIRORTREE_FLAG), FIELDLINENUM_TREE
// in the tree modes and hex_number_width in the hex view. A grouped text wider than the field
// keeps only its rightmost characters.
std::string ADDCOMMASPADDEDNUM(const State& s, int64_t number);

// The grouped number right-aligned in a 7-character field of zeros ("001,000"); wider grouped
// texts keep their rightmost 7 characters (1000000 -> "000,000").
std::string ADDZEROS(int64_t number);

// The smaller of a and b, as a 32-bit value (callers pass row counts).
int32_t MIN(int64_t a, int64_t b);

// "01" .. "12" for "Jan" .. "Dec" (exact, case-sensitive), the empty text for anything else.
std::string MONTH2NUM(std::string_view month);

// The 24-character modification stamp of the file scan ("Thu Jun  3 21:49:08 1993") as a text
// whose order is the order in time ("1993_06/Jun-03_21:49:08"). A stamp of another length goes
// through the same character steps; positions it lacks are left out of the result.
std::string SWAPANDREMOVE(std::string_view stamp);

// Whole seconds since 1970-01-01 00:00:00 of the local date and time read from the console
// (Date, then Time; read again once if the date changed in between, i.e. at midnight). Counts
// Gregorian leap days, so it grows by exactly one per second across midnight, month and year
// ends and 29 February. Only differences between two readings are meaningful to callers.
int64_t EPOCHTIME(console::Console& con);

}  // namespace brimlow
