/*
 * Sets up one toolkit environment per test process and drives its event loop for a limited time.
 * coreEnv builds the application context, display and top shell on first use, and the other
 * helpers reach them through it. The waiting functions all end in corePumpUntil, which polls a
 * condition between events, so a test never blocks on an event that does not come.
 */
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

// Uses the monotonic clock, so that setting the system time cannot stretch or cut a wait. For
// example 2 s and 500000000 ns give 2500.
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

// The condition is tested before the deadline, so one that already holds succeeds even with MS at
// 0, and once more when time is up. A null condition just runs the full time and returns false. X
// events go through the toolkit's own processing, timers and other inputs through Xt, and an idle
// round sleeps 2 ms.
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
    // Before realization there is no window to ask the server about.
    if (!XtIsRealized(w))
        return false;
    XWindowAttributes a;
    return XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

bool coreWaitViewable(Widget w, int ms) { return corePumpUntil(ms, viewable, w); }

std::string coreStartWindowManager() { return TvtStartWindowManager(coreEnv().dpy); }

// The X libraries keep allocations for the life of the process; the same
// list as testsupport/lsan.supp, built in so that it holds however the test
// is started.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libXm.so\nleak:libXt.so\nleak:libX11.so\nleak:libXpm.so\nleak:libXext.so\n"
           "leak:libxcb.so\nleak:libfontconfig.so\nleak:libXft.so\n";
}
