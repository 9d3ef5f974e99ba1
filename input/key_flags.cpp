#include "input/key_flags.h"

namespace brimlow {

void RETURNCOMBO(State& s, console::Console& con) {
    using namespace console::key;
    auto both = [&](int64_t a, int64_t b) -> int64_t {
        return con.KeyDown(a) != 0 && con.KeyDown(b) != 0 ? 1 : 0;
    };
    s.LALT_RALT = both(LAlt, RAlt);
    s.LSHIFT_RSHIFT = both(LShift, RShift);
    s.LCTRL_RCTRL = both(LCtrl, RCtrl);
    s.LCTRL_HOME = both(LCtrl, Home);
    s.RCTRL_HOME = both(RCtrl, Home);
    s.LCTRL_END = both(LCtrl, End);
    s.RCTRL_END = both(RCtrl, End);
}

}  // namespace brimlow
