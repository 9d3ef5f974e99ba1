// Reads the text of the X clipboard on a connection of its own, with a hidden 1 x 1 window
// that receives the selection (the glut window cannot: it lacks PropertyChangeMask, which
// large, incremental transfers need).
//
// Order: CLIPBOARD as UTF8_STRING, then as STRING; then PRIMARY the same way. Incremental
// (INCR) transfers are followed to their end. No owner, an owner that refuses or offers no
// text: the empty text. Waiting is bounded: an owner that never answers gives "" within
// 0.5 s; an incremental transfer whose owner stops sending is abandoned after 0.5 s without a
// chunk, and whatever came before is dropped.
//
// Text comes back as bytes: UTF8_STRING as its UTF-8 bytes unchanged (file names on this
// system are UTF-8 bytes, which is what the program compares them with); STRING, which is
// Latin-1, is converted to UTF-8 so both forms give the same bytes.
#pragma once

#include <string>

namespace console {

class ClipboardReader {
  public:
    // Opens its own connection to `display_name` (empty: $DISPLAY). Without a display, read()
    // gives "".
    explicit ClipboardReader(const std::string& display_name = "");
    ~ClipboardReader();
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    bool connected() const { return display_ != nullptr; }
    std::string read();

  private:
    enum class Outcome { Text, NoText, TimedOut };
    Outcome convert(unsigned long selection, unsigned long target, double deadline,
                    std::string& out);
    bool read_incr(double deadline, std::string& out);

    void* display_ = nullptr;  // Display*
    unsigned long window_ = 0;
    unsigned long property_ = 0, incr_ = 0, utf8_ = 0, clipboard_ = 0;
};

}  // namespace console
