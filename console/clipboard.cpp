#include "console/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <climits>

namespace console {

namespace {

constexpr double kClipboardWait = 0.3;  // CLIPBOARD's owner must answer within this
constexpr double kTotalWait = 0.45;     // and PRIMARY's before this, from the start
constexpr double kChunkWait = 0.5;      // between chunks of an incremental transfer

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

Display* dpy(void* d) {
    return static_cast<Display*>(d);
}

// Takes events until one satisfies `match` (true) or the deadline passes (false). Events that
// do not match are dropped: the window exists only for these transfers.
template <class Match>
bool wait_for(Display* d, XEvent& event, double deadline, Match match) {
    for (;;) {
        while (XPending(d) > 0) {
            XNextEvent(d, &event);
            if (match(event)) return true;
        }
        const double left = deadline - now();
        if (left <= 0) return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, std::max(1, static_cast<int>(left * 1000)));
    }
}

void append_latin1(std::string& out, const unsigned char* data, unsigned long n) {
    for (unsigned long i = 0; i < n; ++i) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

}  // namespace

ClipboardReader::ClipboardReader(const std::string& display_name) {
    Display* d = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (!d) return;
    display_ = d;
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWEventMask, &attributes);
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

std::string ClipboardReader::read() {
    if (!display_) return "";
    Display* d = dpy(display_);
    // Drop whatever a transfer that was given up on left behind.
    XSync(d, False);
    XEvent stale;
    while (XPending(d) > 0) XNextEvent(d, &stale);

    const double start = now();
    std::string text;
    const struct {
        Atom selection;
        double deadline;
    } sources[] = {{clipboard_, start + kClipboardWait}, {XA_PRIMARY, start + kTotalWait}};
    for (const auto& source : sources) {
        for (Atom target : {static_cast<Atom>(utf8_), XA_STRING}) {
            text.clear();
            const Outcome outcome = convert(source.selection, target, source.deadline, text);
            if (outcome == Outcome::Text && !text.empty()) return text;
            if (outcome == Outcome::TimedOut) break;  // this owner does not answer
        }
    }
    return "";
}

ClipboardReader::Outcome ClipboardReader::convert(unsigned long selection, unsigned long target,
                                                  double deadline, std::string& out) {
    Display* d = dpy(display_);
    if (XGetSelectionOwner(d, selection) == None) return Outcome::NoText;
    XDeleteProperty(d, window_, property_);
    XConvertSelection(d, selection, target, property_, window_, CurrentTime);
    XEvent event;
    const bool answered = wait_for(d, event, deadline, [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == window_ &&
               e.xselection.selection == selection && e.xselection.target == target;
    });
    if (!answered) return Outcome::TimedOut;
    if (event.xselection.property == None) return Outcome::NoText;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Deleting the property as it is read is also what starts an incremental transfer.
    if (XGetWindowProperty(d, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
        return Outcome::NoText;
    if (type == incr_) {
        XFree(data);
        return read_incr(now() + kChunkWait, out) ? Outcome::Text : Outcome::NoText;
    }
    Outcome outcome = Outcome::NoText;
    if (format == 8 && (type == utf8_ || type == XA_STRING)) {
        if (type == XA_STRING)
            append_latin1(out, data, count);
        else
            out.assign(reinterpret_cast<const char*>(data), count);
        outcome = Outcome::Text;
    }
    XFree(data);
    return outcome;
}

bool ClipboardReader::read_incr(double deadline, std::string& out) {
    Display* d = dpy(display_);
    for (;;) {
        XEvent event;
        const bool chunk = wait_for(d, event, deadline, [&](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window_ &&
                   e.xproperty.atom == property_ && e.xproperty.state == PropertyNewValue;
        });
        if (!chunk) {
            out.clear();
            return false;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, window_, property_, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                               &format, &count, &after, &data) != Success) {
            out.clear();
            return false;
        }
        if (count == 0) {  // a zero-length chunk ends the transfer
            XFree(data);
            return true;
        }
        if (format != 8 || (type != utf8_ && type != XA_STRING)) {
            XFree(data);
            out.clear();
            return false;
        }
        if (type == XA_STRING)
            append_latin1(out, data, count);
        else
            out.append(reinterpret_cast<const char*>(data), count);
        XFree(data);
        deadline = now() + kChunkWait;
    }
}

}  // namespace console
