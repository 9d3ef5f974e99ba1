#include "console/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cmath>

namespace console {

namespace {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Display* dpy(void* d) {
    return static_cast<Display*>(d);
}

enum class Waited { Matched, TimedOut, GivenUp };

// Takes events until one satisfies `match` or the deadline passes, calling `still_waiting`
// at least every kLookSeconds meanwhile (false gives the wait up). Events that do not match
// are dropped: the window exists only for these transfers.
template <class Match>
Waited wait_for(Display* d, XEvent& event, double deadline,
                const std::function<bool()>& still_waiting, Match match) {
    double last_look = now();
    for (;;) {
        while (XPending(d) > 0) {
            XNextEvent(d, &event);
            if (match(event)) return Waited::Matched;
        }
        const double at = now();
        if (still_waiting && at - last_look >= ClipboardReader::kLookSeconds) {
            if (!still_waiting()) return Waited::GivenUp;
            last_look = now();
        }
        const double left = deadline - now();
        if (left <= 0) return Waited::TimedOut;
        const double slice = still_waiting ? std::min(left, ClipboardReader::kLookSeconds) : left;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, std::max(1, static_cast<int>(std::ceil(slice * 1000))));
    }
}

// Appends a property's text, converted from Latin-1 when it is STRING, up to kMostBytes in
// all; false when it was cut there.
bool append_text(std::string& out, const unsigned char* data, unsigned long n, bool latin1) {
    const size_t most = ClipboardReader::kMostBytes;
    if (!latin1) {
        const size_t room = most - std::min(most, out.size());
        out.append(reinterpret_cast<const char*>(data), std::min<size_t>(n, room));
        return n <= room;
    }
    for (unsigned long i = 0; i < n; ++i) {
        const unsigned char c = data[i];
        if (out.size() + (c < 0x80 ? 1 : 2) > most) return false;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return true;
}

}  // namespace

ClipboardReader::ClipboardReader(const std::string& display_name) {
    Display* d = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (!d) return;
    display_ = d;
    make_window();
    property_ = XInternAtom(d, "BRIMLOW_CLIPBOARD", False);
    incr_ = XInternAtom(d, "INCR", False);
    utf8_ = XInternAtom(d, "UTF8_STRING", False);
    clipboard_ = XInternAtom(d, "CLIPBOARD", False);
}

ClipboardReader::~ClipboardReader() {
    if (!display_) return;
    XDestroyWindow(dpy(display_), window_);
    XCloseDisplay(dpy(display_));
}

void ClipboardReader::make_window() {
    Display* d = dpy(display_);
    if (window_ != 0) XDestroyWindow(d, window_);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWEventMask, &attributes);
    abandoned_ = false;
}

std::string ClipboardReader::read(const std::function<bool()>& still_waiting) {
    if (!display_) return "";
    Display* d = dpy(display_);
    // A request or transfer left unanswered may still be answered into the old window.
    if (abandoned_) make_window();
    // Drop whatever a finished transfer left behind.
    XSync(d, False);
    XEvent stale;
    while (XPending(d) > 0) XNextEvent(d, &stale);

    // Until this read ends (a throw or a give-up leaves it so).
    abandoned_ = true;
    hanging_ = false;
    std::string text;
    for (Atom selection : {static_cast<Atom>(clipboard_), XA_PRIMARY}) {
        const double deadline = now() + kOwnerWait;
        for (Atom target : {static_cast<Atom>(utf8_), XA_STRING}) {
            text.clear();
            const Outcome outcome = convert(selection, target, deadline, still_waiting, text);
            if (outcome == Outcome::GivenUp) return "";
            if (outcome == Outcome::TimedOut) break;  // this owner does not answer
            if (outcome == Outcome::Text && !text.empty()) {
                abandoned_ = hanging_;
                return text;
            }
        }
    }
    abandoned_ = hanging_;
    return "";
}

ClipboardReader::Outcome ClipboardReader::convert(unsigned long selection, unsigned long target,
                                                  double deadline,
                                                  const std::function<bool()>& still_waiting,
                                                  std::string& out) {
    Display* d = dpy(display_);
    if (XGetSelectionOwner(d, selection) == None) return Outcome::NoText;
    XDeleteProperty(d, window_, property_);
    XConvertSelection(d, selection, target, property_, window_, CurrentTime);
    XEvent event;
    const Waited answered = wait_for(d, event, deadline, still_waiting, [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == window_ &&
               e.xselection.selection == selection && e.xselection.target == target;
    });
    if (answered == Waited::GivenUp) return Outcome::GivenUp;
    if (answered == Waited::TimedOut) {
        hanging_ = true;
        return Outcome::TimedOut;
    }
    if (event.xselection.property == None) return Outcome::NoText;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Deleting the property as it is read is also what starts an incremental transfer. At most
    // kMostBytes are asked for (lengths count 32-bit units).
    if (XGetWindowProperty(d, window_, property_, 0, kMostBytes / 4, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
        return Outcome::NoText;
    if (type == incr_) {
        XFree(data);
        return read_incr(still_waiting, out);
    }
    Outcome outcome = Outcome::NoText;
    if (format == 8 && (type == utf8_ || type == XA_STRING)) {
        append_text(out, data, count, type == XA_STRING);
        outcome = Outcome::Text;
    }
    XFree(data);
    return outcome;
}

ClipboardReader::Outcome ClipboardReader::read_incr(const std::function<bool()>& still_waiting,
                                                    std::string& out) {
    Display* d = dpy(display_);
    for (;;) {
        XEvent event;
        const Waited chunk =
            wait_for(d, event, now() + kOwnerWait, still_waiting, [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == window_ &&
                       e.xproperty.atom == property_ && e.xproperty.state == PropertyNewValue;
            });
        if (chunk != Waited::Matched) {
            out.clear();
            hanging_ = true;
            return chunk == Waited::GivenUp ? Outcome::GivenUp : Outcome::TimedOut;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, window_, property_, 0, kMostBytes / 4, True, AnyPropertyType,
                               &type, &format, &count, &after, &data) != Success) {
            out.clear();
            hanging_ = true;  // the transfer is left where it stands
            return Outcome::NoText;
        }
        if (count == 0) {  // a zero-length chunk ends the transfer
            XFree(data);
            return Outcome::Text;
        }
        if (format != 8 || (type != utf8_ && type != XA_STRING)) {
            XFree(data);
            out.clear();
            hanging_ = true;
            return Outcome::NoText;
        }
        const bool whole = append_text(out, data, count, type == XA_STRING) && after == 0;
        XFree(data);
        // Cut at kMostBytes: the rest is not read (the owner's transfer stays unfinished).
        if (!whole || out.size() >= kMostBytes) {
            hanging_ = true;
            return Outcome::Text;
        }
    }
}

}  // namespace console
