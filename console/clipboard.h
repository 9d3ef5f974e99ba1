// Reads the text of the X clipboard on a connection of its own, with a hidden 1 x 1 window
// that receives the selection (the glut window cannot: it lacks PropertyChangeMask, which
// large, incremental transfers need).
//
// Order: CLIPBOARD as UTF8_STRING, then as STRING; then PRIMARY the same way. Incremental
// (INCR) transfers are followed to their end. No owner, an owner that refuses or offers no
// text: the empty text.
//
// Waiting: each owner gets kOwnerWait seconds to answer, as desktop toolkits give a busy
// owner, and as long again for each chunk of an incremental transfer; an owner that does not
// answer in time is given up on (then PRIMARY is asked, as when CLIPBOARD has no text), and a
// transfer whose owner stops sending is abandoned, whatever came before dropped. While it
// waits, the reader calls `still_waiting` every kLookSeconds or so: the caller keeps its
// window answering there, and false gives the whole read up at once (the empty text). After
// a transfer given up on, the next read asks from a fresh window, so a late answer to the old
// request cannot be taken for the new one's.
//
// Text comes back as bytes: UTF8_STRING as its UTF-8 bytes unchanged (file names on this
// system are UTF-8 bytes, which is what the program compares them with); STRING, which is
// Latin-1, is converted to UTF-8 so both forms give the same bytes. At most kMostBytes are
// taken: a longer text is cut there and the rest of its transfer is not read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "console/backend.h"

namespace console {

class ClipboardReader {
  public:
    static constexpr double kOwnerWait = kClipboardOwnerWait;
    static constexpr double kLookSeconds = 0.01;
    static constexpr size_t kMostBytes = size_t{16} << 20;

    // Opens its own connection to `display_name` (empty: $DISPLAY). Without a display, read()
    // gives "".
    explicit ClipboardReader(const std::string& display_name = "");
    ~ClipboardReader();
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    bool connected() const { return display_ != nullptr; }
    // `still_waiting` may throw (the caller's window was closed): the read then ends there,
    // and the next one starts afresh.
    std::string read(const std::function<bool()>& still_waiting = {});

  private:
    enum class Outcome { Text, NoText, TimedOut, GivenUp };
    Outcome convert(unsigned long selection, unsigned long target, double deadline,
                    const std::function<bool()>& still_waiting, std::string& out);
    Outcome read_incr(const std::function<bool()>& still_waiting, std::string& out);
    void make_window();

    void* display_ = nullptr;  // Display*
    unsigned long window_ = 0;
    unsigned long property_ = 0, incr_ = 0, utf8_ = 0, clipboard_ = 0;
    bool abandoned_ = false;  // a request or transfer was left unanswered
    bool hanging_ = false;    // this read left one so
};

}  // namespace console
