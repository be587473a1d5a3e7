// SPDX-License-Identifier: MIT
#include "StampingRecorder.h"

#include <X11/Xlib.h>

namespace {
Display* dpy(void* display)
{
    return static_cast<Display*>(display);
}
} // namespace

StampingRecorder::StampingRecorder(const std::string& display)
{
    // Both connections open the same display; only reader_ is ever read from in a loop, and only
    // by the thread started below.
    reader_ = XOpenDisplay(display.c_str());
    control_ = XOpenDisplay(display.c_str());
    Display* d = dpy(reader_);
    // The window and its event selection belong to reader_, so the server queues this window's key
    // events on the connection the thread reads.
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, 0, 0);
    XSelectInput(d, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(d, window_);
    // Waits until the server has mapped the window, so a focus() call straight after construction
    // finds it viewable.
    XSync(d, False);
    thread_ = std::thread([this] { run(); });
}

StampingRecorder::~StampingRecorder()
{
    // A client message to itself ends the blocking read.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.format = 32;
    // With an empty event mask XSendEvent delivers to the client that created the window, which is
    // reader_, so the thread's XNextEvent wakes.
    XSendEvent(dpy(control_), window_, False, NoEventMask, &e);
    // Without the flush the message would sit in control_'s output buffer and the join below would
    // wait forever.
    XFlush(dpy(control_));
    // The thread must finish before reader_ closes, since it is blocked inside a call on that
    // connection.
    thread_.join();
    XCloseDisplay(dpy(control_));
    XCloseDisplay(dpy(reader_));
}

void StampingRecorder::focus()
{
    XSetInputFocus(dpy(control_), window_, RevertToParent, CurrentTime);
    XSync(dpy(control_), False);
}

void StampingRecorder::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

std::optional<StampingRecorder::Clock::time_point>
StampingRecorder::next(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ready_.wait_for(lock, timeout, [this] { return !events_.empty(); }))
        return std::nullopt;
    const Clock::time_point t = events_.front();
    events_.pop_front();
    return t;
}

void StampingRecorder::run()
{
    for (;;) {
        XEvent event;
        XNextEvent(dpy(reader_), &event);
        // Stamped straight after the read, before any filtering, so the type checks add nothing to
        // the measured time.
        const Clock::time_point now = Clock::now();
        if (event.type == ClientMessage)
            return;
        if (event.type != KeyPress && event.type != KeyRelease)
            continue;
        ++total_;
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(now);
        ready_.notify_one();
    }
}
