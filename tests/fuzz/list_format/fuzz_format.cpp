// Fuzzes SWAPANDREMOVE and MONTH2NUM with any bytes as the stamp, and the grouping routines
// with any 64-bit number and field widths.
//
// Checked: a stamp always yields "year part" + "_" + month number + "/" + up to 15 characters,
// where the month number is empty or two digits; a well-formed 24-character stamp yields 23
// characters; the fields have the width they promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "list/format.h"
#include "state/state.h"

namespace {

bool well_formed(std::string_view s) {
    if (s.size() != 24) return false;
    if (brimlow::MONTH2NUM(s.substr(4, 3)).empty()) return false;
    return s[3] == ' ' && s[7] == ' ' && s[10] == ' ' && s[19] == ' ';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view stamp(reinterpret_cast<const char*>(data), size);
    const std::string sortable = brimlow::SWAPANDREMOVE(stamp);
    const std::string month = brimlow::MONTH2NUM(stamp.substr(0, std::min<size_t>(size, 3)));
    if (!month.empty() && (month.size() != 2 || month < "01" || month > "12")) std::abort();
    const size_t rest = size > 4 ? std::min<size_t>(size - 4, 15) : 0;
    const size_t month_size = size >= 7 && !brimlow::MONTH2NUM(stamp.substr(4, 3)).empty() ? 2 : 0;
    if (sortable.size() != std::min<size_t>(size, 4) + 2 + month_size + rest) std::abort();
    if (well_formed(stamp) && sortable.size() != 23) std::abort();

    if (size >= 10) {
        int64_t number;
        std::memcpy(&number, data, sizeof number);
        brimlow::State s;
        s.FIELDLINENUM = static_cast<int8_t>(data[8]);
        s.mode = brimlow::ViewMode(brimlow::Mode::Directory);
        s.FILTER_APPLY_FLAG = 0;
        s.FIELDLINELEN = static_cast<int8_t>(data[9]);
        const std::string grouped = brimlow::ADDCOMMAS(number);
        if (grouped.empty() || grouped.size() > 26) std::abort();
        const auto width = [](int64_t w, size_t cap) {
            return w <= 0 ? size_t{0} : std::min(static_cast<size_t>(w), cap);
        };
        if (brimlow::ADDCOMMASPADDEDLEN(s, number).size() != width(s.FIELDLINELEN, 19)) {
            std::abort();
        }
        if (brimlow::ADDCOMMASPADDEDNUM(s, number).size() != width(s.FIELDLINENUM, 15)) {
            std::abort();
        }
        if (brimlow::ADDZEROS(number).size() != 7) std::abort();
    }
    return 0;
}
