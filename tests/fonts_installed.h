// The fonts the build installs beside the binaries. The test command installs them, so a
// test that finds one missing fails; to run a single test binary by hand on a machine
// without them, set BRIMLOW_ALLOW_MISSING_FONTS=1 and such tests skip instead.
#pragma once

#include <cstdlib>
#include <string>

namespace brimlow::testing {

inline bool missing_fonts_allowed() {
    const char* allowed = std::getenv("BRIMLOW_ALLOW_MISSING_FONTS");
    return allowed != nullptr && std::string(allowed) == "1";
}

}  // namespace brimlow::testing
