#include "core_support.h"

#include "toolkit/init.h"

#include <Xm/Xm.h>
#include <X11/Shell.h>

#include <csignal>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/prctl.h>
#include <sys/wait.h>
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

// Nested loops inside timers may take the event the outer call waits for;
// a short timer then sends one to a window of ours, so no call blocks.
static Window wakeWindow = 0;
static bool wakeFired = false;

static void wakeUp(XtPointer, XtIntervalId *)
{
    wakeFired = true;
    Display *dpy = coreEnv().dpy;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = wakeWindow;
    ev.xclient.format = 32;
    XSendEvent(dpy, wakeWindow, False, NoEventMask, &ev);
    XFlush(dpy);
}

bool corePumpUntil(int ms, bool (*cond)(void *), void *closure)
{
    if (!wakeWindow)
        wakeWindow = XCreateSimpleWindow(coreEnv().dpy, DefaultRootWindow(coreEnv().dpy), 0, 0, 1, 1, 0, 0, 0);
    XtAppContext app = coreEnv().app;
    long end = nowMs() + ms;
    for (;;) {
        if (cond && cond(closure))
            return true;
        if (nowMs() >= end)
            return cond ? cond(closure) : false;
        XtInputMask m = XtAppPending(app);
        if (m & XtIMXEvent) {
            wakeFired = false;
            XtIntervalId wake = XtAppAddTimeOut(app, 50, wakeUp, nullptr);
            XjtAppProcessEvents(app);
            if (!wakeFired)
                XtRemoveTimeOut(wake);
        }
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

static pid_t wmPid = 0;

static void stopWindowManager()
{
    if (wmPid > 0) {
        kill(wmPid, SIGTERM);
        waitpid(wmPid, nullptr, 0);
        wmPid = 0;
    }
}

void coreStartWindowManager()
{
    if (wmPid)
        return;
    const char *display = DisplayString(coreEnv().dpy);
    // Windows are placed without asking the user.
    char rc[] = "/tmp/tarvel-twmrc-XXXXXX";
    int fd = mkstemp(rc);
    if (fd >= 0) {
        const char text[] = "RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\n";
        if (write(fd, text, sizeof text - 1) < 0)
            perror("twmrc");
        close(fd);
    }
    wmPid = fork();
    if (wmPid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        freopen("/dev/null", "w", stderr);
        execlp("twm", "twm", "-display", display, "-f", rc, (char *)nullptr);
        _exit(127);
    }
    atexit(stopWindowManager);
    static std::string rcPath = rc;
    atexit([] { unlink(rcPath.c_str()); });
    // Give the window manager time to take over the root window.
    for (int i = 0; i < 100; i++) {
        XWindowAttributes a;
        XGetWindowAttributes(coreEnv().dpy, DefaultRootWindow(coreEnv().dpy), &a);
        if (a.all_event_masks & SubstructureRedirectMask)
            break;
        usleep(20000);
    }
}

// The X libraries keep allocations for the life of the process; the same
// list as testsupport/lsan.supp, built in so that it holds however the test
// is started.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libXm.so\nleak:libXt.so\nleak:libX11.so\nleak:libXpm.so\nleak:libXext.so\n"
           "leak:libxcb.so\nleak:libfontconfig.so\nleak:libXft.so\n";
}
