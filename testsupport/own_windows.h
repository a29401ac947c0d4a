// Which windows on the test display belong to the test's own programs.
// Header only: also for test programs without the X test helpers.
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>

// The parent of process PID (0 when it is gone).
inline pid_t TvtParentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size())
        return 0;
    return (pid_t)atol(stat.c_str() + close + 4);
}

// Whether process PID is this test's: this process, or a process started
// by it or by what it started, also one whose parent went (the guard that
// runs the test adopts those; see test_guard.cc).
inline bool TvtOwnProcess(pid_t pid)
{
    pid_t self = getpid();
    const char *guard = getenv("TARVEL_TEST_GUARD");
    pid_t adopter = guard ? (pid_t)atol(guard) : self;
    for (int depth = 0; pid > 1 && depth < 64; depth++) {
        if (pid == self || pid == adopter)
            return true;
        pid = TvtParentOf(pid);
    }
    return false;
}

// While one lives, X errors on its display are ignored: a window of
// another program (or a dialog) may go at any moment between finding it
// and asking about it, and Xlib's own handler would end the test then.
// Pending requests are sent first and the errors of those made meanwhile
// are taken before the old handler is back.
struct TvtIgnoreXErrors {
    explicit TvtIgnoreXErrors(Display *display) : dpy(display)
    {
        XSync(dpy, False);
        old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~TvtIgnoreXErrors()
    {
        XSync(dpy, False);
        XSetErrorHandler(old);
    }
    TvtIgnoreXErrors(const TvtIgnoreXErrors &) = delete;
    TvtIgnoreXErrors &operator=(const TvtIgnoreXErrors &) = delete;
    Display *dpy;
    XErrorHandler old;
};

// Whether WIN belongs to one of this test's programs by the process id it
// carries (_NET_WM_PID); a window that names no process (the test's own
// widgets, a window manager's frame) counts as the test's. Call while a
// TvtIgnoreXErrors lives: the window may go meanwhile.
inline bool TvtOwnWindow(Display *dpy, Window win)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, win, XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &after, &data) != Success || !data)
        return true;
    pid_t pid = count == 1 && format == 32 ? (pid_t) * reinterpret_cast<long *>(data) : 0;
    XFree(data);
    return pid > 0 && TvtOwnProcess(pid);
}
