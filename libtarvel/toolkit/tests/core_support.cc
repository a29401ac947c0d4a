#include "core_support.h"

#include "toolkit/init.h"
#include "helper_proc.h"
#include "xtest_support.h"

#include <Xm/Xm.h>
#include <X11/Shell.h>

#include <string>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

static long nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

CoreEnv &coreEnv()
{
    static CoreEnv env;
    static bool made = false;
    if (made)
        return env;
    made = true;
    XtToolkitInitialize();
    env.app = XtCreateApplicationContext();
    int argc = 0;
    env.dpy = XtOpenDisplay(env.app, nullptr, "tarvelTest", "Tarvel", nullptr, 0, &argc, nullptr);
    if (!env.dpy) {
        fprintf(stderr, "cannot open display %s\n", getenv("DISPLAY") ? getenv("DISPLAY") : "");
        exit(2);
    }
    env.top = XtVaAppCreateShell("tarvelTest", "Tarvel", applicationShellWidgetClass, env.dpy,
                                 XtNwidth, 300, XtNheight, 200, NULL);
    XjtInitialize(env.app, env.top);
    return env;
}

bool corePumpUntil(int ms, bool (*cond)(void *), void *closure)
{
    XtAppContext app = coreEnv().app;
    long end = nowMs() + ms;
    for (;;) {
        if (cond && cond(closure))
            return true;
        if (nowMs() >= end)
            return cond ? cond(closure) : false;
        XtInputMask m = XtAppPending(app);
        if (m & XtIMXEvent)
            TvtProcessAwake(app, coreEnv().dpy, [app] { XjtAppProcessEvents(app); });
        else if (m)
            XtAppProcessEvent(app, m);
        else
            usleep(2000);
    }
}

void corePump(int ms) { corePumpUntil(ms, nullptr, nullptr); }

static bool viewable(void *closure)
{
    Widget w = (Widget)closure;
    if (!XtIsRealized(w))
        return false;
    XWindowAttributes a;
    return XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

bool coreWaitViewable(Widget w, int ms) { return corePumpUntil(ms, viewable, w); }

static TvtHelper wm;
static std::string wmRc;

static void stopWindowManager()
{
    TvtStopHelper(wm);
    if (!wmRc.empty())
        unlink(wmRc.c_str());
}

static bool rootRedirected(Display *dpy)
{
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &a) && (a.all_event_masks & SubstructureRedirectMask);
}

std::string coreStartWindowManager()
{
    Display *dpy = coreEnv().dpy;
    if (wm.pid > 0) {
        std::string gone = TvtHelperGone(wm);
        return gone.empty() ? "" : "the window manager stopped: " + gone;
    }
    if (rootRedirected(dpy))
        return "another window manager already runs on " + std::string(DisplayString(dpy)) +
               "; the test needs its own";
    // Windows are placed without asking the user.
    char rc[] = "/tmp/tarvel-twmrc-XXXXXX";
    int fd = mkstemp(rc);
    if (fd < 0)
        return "cannot write the window manager's start-up file";
    const char text[] = "RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\n";
    bool written = write(fd, text, sizeof text - 1) == (ssize_t)(sizeof text - 1);
    close(fd);
    wmRc = rc;
    if (!written)
        return "cannot write the window manager's start-up file";
    if (!TvtStartHelper(wm, {"twm", "-display", DisplayString(dpy), "-f", rc}))
        return "cannot start twm";
    atexit(stopWindowManager);
    // It has taken over when it selects SubstructureRedirect on the root
    // window; it fails at once when it cannot load its fonts.
    for (int i = 0; i < 250; i++) {
        std::string gone = TvtHelperGone(wm);
        if (!gone.empty())
            return gone;
        if (rootRedirected(dpy)) {
            // Ended meanwhile (another window manager took the root)?
            usleep(100000);
            return TvtHelperGone(wm);
        }
        usleep(20000);
    }
    return "twm did not take over the root window within 5 s; its error output:\n" + TvtHelperErrors(wm);
}

// The X libraries keep allocations for the life of the process; the same
// list as testsupport/lsan.supp, built in so that it holds however the test
// is started.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libXm.so\nleak:libXt.so\nleak:libX11.so\nleak:libXpm.so\nleak:libXext.so\n"
           "leak:libxcb.so\nleak:libfontconfig.so\nleak:libXft.so\n";
}
