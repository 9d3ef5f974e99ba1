// The one test the filter makes per record of a viewed file: a whole-text wildcard match when
// the pattern holds a wildcard, otherwise a search for the pattern anywhere in the record.
#pragma once

#include <cstdint>
#include <string_view>

namespace brimlow {

// `needle` (the pattern) and `haystack` (the record) each end with the one NUL byte the caller
// appended; their lengths count that NUL. Bytes compare exactly: callers upper-case the pattern
// and hand in records from a block that UCASE_XMM_inplace_NULL2SPC has treated.
//
// wildcardFlag non-zero (callers pass the sum of the positions of the first '*' and the first
// '#' in the pattern, so it is non-zero exactly when there is a wildcard): 1 when the whole
// record matches the pattern (Mirovka_Wildcard_CaseSensitive; both end at their first NUL).
// wildcardFlag 0: 1 when the pattern's bytes occur anywhere in the record's bytes without its
// NUL (one byte by a plain byte search, longer needles by Vardex_Doublet). An empty needle is
// found in every record.
//
// A text that does not end with a NUL breaks the contract; it gives 0 and nothing is read.
int64_t EXACTANDWILDCARDUNDERONEROOF(int64_t wildcardFlag, std::string_view needle,
                                     std::string_view haystack);

}  // namespace brimlow
