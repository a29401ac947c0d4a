#include "xtest_support.h"

#include <X11/extensions/XTest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static long nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

bool TvtPumpUntil(XtAppContext app, int ms, bool (*cond)(void *), void *closure)
{
    long end = nowMs() + ms;
    for (;;) {
        if (cond && cond(closure))
            return true;
        if (nowMs() >= end)
            return cond ? cond(closure) : false;
        XtInputMask m = XtAppPending(app);
        if (m)
            XtAppProcessEvent(app, m);
        else
            usleep(2000);
    }
}

void TvtPump(XtAppContext app, int ms) { TvtPumpUntil(app, ms, nullptr, nullptr); }

// The point (X, Y) of WIN on the root window; a window of another program
// may go meanwhile (a notice answered by itself): then where the pointer is.
static void rootPoint(Display *dpy, Window win, int x, int y, int *rx, int *ry)
{
    Window child, root;
    XSync(dpy, False);
    XErrorHandler old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    bool there = XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), x, y, rx, ry, &child);
    XSync(dpy, False);
    XSetErrorHandler(old);
    int wx, wy;
    unsigned mask;
    if (!there)
        XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, rx, ry, &wx, &wy, &mask);
}

// The windows below WIN, one a line: id, geometry, map state ("" when WIN
// is gone).
static bool describeTree(Display *dpy, Window win, std::string &out)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, win, &a))
        return false;
    char line[96];
    snprintf(line, sizeof line, "%lx %d %d %d %d %d\n", win, a.x, a.y, a.width, a.height, a.map_state);
    out += line;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, win, &root, &parent, &kids, &n))
        return false;
    for (unsigned i = 0; i < n; i++)
        describeTree(dpy, kids[i], out);
    if (kids)
        XFree(kids);
    return true;
}

bool TvtWaitSettled(Display *dpy, Window win, int steadyMs, int ms)
{
    std::string last;
    int steady = 0;
    for (int waited = 0; waited < ms; waited += 50) {
        XSync(dpy, False);
        XErrorHandler old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        std::string now;
        bool there = describeTree(dpy, win, now);
        XSync(dpy, False);
        XSetErrorHandler(old);
        if (!there)
            return false;
        steady = now == last ? steady + 50 : 0;
        if (steady >= steadyMs)
            return true;
        last = now;
        usleep(50 * 1000);
    }
    return false;
}

void TvtMotion(Display *dpy, Window win, int x, int y)
{
    int rx, ry;
    rootPoint(dpy, win, x, y, &rx, &ry);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
    XFlush(dpy);
}

void TvtDrag(XtAppContext app, Display *dpy, Window win, int x, int y, int dx, int dy,
             const std::function<void()> &beforeRelease)
{
    TvtMotion(dpy, win, x, y);
    TvtPump(app, 50);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XSync(dpy, False);
    TvtPump(app, 50);
    for (int step = 1; step <= 4; step++) {
        TvtMotion(dpy, win, x + dx * step / 4, y + dy * step / 4);
        TvtPump(app, 40);
    }
    if (beforeRelease)
        beforeRelease();
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    TvtPump(app, 150);
}

static void fakeKeysym(Display *dpy, const char *name, Bool press)
{
    KeySym ks = XStringToKeysym(name);
    if (ks == NoSymbol)
        return;
    KeyCode kc = XKeysymToKeycode(dpy, ks);
    if (kc)
        XTestFakeKeyEvent(dpy, kc, press, CurrentTime);
}

// Presses (or releases) each modifier keysym of MODS ("Control_L Shift_L").
static void holdModifiers(Display *dpy, const char *mods, Bool press)
{
    char buf[256];
    snprintf(buf, sizeof buf, "%s", mods ? mods : "");
    char *save = nullptr;
    for (char *m = strtok_r(buf, " +", &save); m; m = strtok_r(nullptr, " +", &save))
        fakeKeysym(dpy, m, press);
}

void TvtClick(Display *dpy, Window win, int x, int y, unsigned button, const char *mods)
{
    TvtMotion(dpy, win, x, y);
    holdModifiers(dpy, mods, True);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    holdModifiers(dpy, mods, False);
    XFlush(dpy);
}

void TvtKey(Display *dpy, const char *keysym, const char *mods)
{
    holdModifiers(dpy, mods, True);
    fakeKeysym(dpy, keysym, True);
    fakeKeysym(dpy, keysym, False);
    holdModifiers(dpy, mods, False);
    XFlush(dpy);
}

void TvtCloseWindow(Display *dpy, Window win)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = win;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, win, False, NoEventMask, &e);
    XFlush(dpy);
}

std::string TvtScreenshot(Display *dpy, Window win, const char *name)
{
    // A window that is gone gives no picture.
    XSync(dpy, False);
    XErrorHandler old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    XWindowAttributes a;
    bool exists = XGetWindowAttributes(dpy, win, &a) != 0;
    XSync(dpy, False);
    XSetErrorHandler(old);
    if (!exists)
        return "";
    mkdir(TARVEL_SCREENSHOT_DIR, 0755);
    std::string path = std::string(TARVEL_SCREENSHOT_DIR) + "/" + name + ".png";
    char id[32];
    snprintf(id, sizeof id, "0x%lx", (unsigned long)win);
    const char *disp = DisplayString(dpy);
    pid_t pid = fork();
    if (pid == 0) {
        execlp("import", "import", "-display", disp, "-window", id, path.c_str(), (char *)nullptr);
        _exit(127);
    }
    if (pid < 0)
        return "";
    // Given a window that is gone, the picture program waits for a click
    // that chooses another: it is stopped after a generous while.
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; (done = waitpid(pid, &status, WNOHANG)) == 0 && waited < 30000; waited += 20)
        usleep(20 * 1000);
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        unlink(path.c_str());
        return "";
    }
    if (done < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "";
    return path;
}

namespace {

struct Wake {
    Display *dpy;
    Window window;
    bool fired;
};

void wakeUp(XtPointer closure, XtIntervalId *)
{
    auto *w = static_cast<Wake *>(closure);
    w->fired = true;
    TvtWake(w->dpy, w->window);
}

} // namespace

void TvtWake(Display *dpy, Window win)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.format = 32;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    XFlush(dpy);
}

void TvtProcessAwake(XtAppContext app, Display *dpy, const std::function<void()> &process)
{
    static Display *wakeDisplay = nullptr;
    static Window wakeWindow = 0;
    if (wakeDisplay != dpy) {
        wakeDisplay = dpy;
        wakeWindow = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    }
    Wake wake{dpy, wakeWindow, false};
    XtIntervalId timer = XtAppAddTimeOut(app, 50, wakeUp, &wake);
    process();
    if (!wake.fired)
        XtRemoveTimeOut(timer);
}
