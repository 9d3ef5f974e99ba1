// Modification-time texts of the scans, in local time.
#pragma once

#include <cstdint>

namespace scan {

// Reads the local time zone once, so that the conversions below need no zone lookup each.
// Every scan calls it at its start.
void load_local_zone();

// Writes the 24 characters of the system time stamp for `seconds` (since 1970, UTC) in local
// time, without its line break: "Thu Jun  3 21:49:08 1993" (English names, the day of month
// right-aligned in two characters). A year of other than four digits is cut or blank-padded
// to keep the 24 characters; a time that cannot be converted reads as
// "Thu Jan  1 00:00:00 1970". Call load_local_zone() first.
void format_stamp(int64_t seconds, char* out);

// Rewrites a 24-character stamp into its 23-character sortable form
// "1993_06/Jun-03_21:49:08": year, month number, month name, two-digit day, time.
void sortable_stamp(const char* stamp, char* out);

}  // namespace scan
