// A test finds only its own programs' windows: one left on the display by
// another program cannot answer a look-up by title, and every shell of
// ours says which process it belongs to.
#include <gtest/gtest.h>

#include "../../tarvel/shell/tests/tarvel_program.h"
#include "../../libtarvel/toolkit/clientpid.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A PID of 0 stands for "no owner named" and removes the property. Xlib takes format 32 data as an
// array of long, so PID is a long and its address can be passed as it is.
void setPid(Display *dpy, Window w, long pid)
{
    Atom atom = XInternAtom(dpy, "_NET_WM_PID", False);
    if (pid == 0)
        XDeleteProperty(dpy, w, atom);
    else
        XChangeProperty(dpy, w, atom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char *>(&pid), 1);
    // Waits until the server has handled the change, so the look-up that follows cannot meet the
    // value of the case before.
    XSync(dpy, False);
}

} // namespace

// One window titled "Question" is relabelled for each case, so the process id is the one thing
// that differs between them. The comparison with w is itself compared with c.found: in the last
// case a result other than w passes.
TEST(OwnWindows, OnlyWindowsOfTheTestsProgramsAnswerALookUpByTitle)
{
    tvprog::Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    pid_t child = fork();
    // The child just sleeps, so its id belongs to a running program while the cases are tried.
    // _exit leaves out the exit handlers and buffers inherited from the test.
    if (child == 0) {
        pause();
        _exit(0);
    }
    Window w = XCreateSimpleWindow(d.dpy, DefaultRootWindow(d.dpy), 10, 10, 50, 50, 0, 0, 0);
    XStoreName(d.dpy, w, "Question");
    XMapWindow(d.dpy, w);
    struct Case {
        const char *what;
        long pid;
        bool found;
    } cases[] = {
        {"a window that names no process", 0, true},
        {"a window of the test itself", getpid(), true},
        {"a window of a program the test started", child, true},
        {"a window of a program from elsewhere", 1, false},
    };
    for (const Case &c : cases) {
        setPid(d.dpy, w, c.pid);
        EXPECT_EQ(tvprog::findWindow(d.dpy, "Question", c.found ? 5000 : 300) == w, c.found) << c.what;
    }
    XDestroyWindow(d.dpy, w);
    // The child would sleep on without a signal, and waitpid collects it so that no zombie stays
    // behind.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

TEST(OwnWindows, RealizedShellsCarryTheirProcessId)
{
    int argc = 1;
    char name[] = "own_windows_test";
    char *argv[] = {name, nullptr};
    XtAppContext app = nullptr;
    Widget top = XtOpenApplication(&app, "OwnWindows", nullptr, 0, &argc, argv, nullptr, applicationShellWidgetClass,
                                   nullptr, 0);
    ASSERT_NE(top, nullptr);
    Display *dpy = XtDisplay(top);
    // Called before either shell has a window and before popup is even created, so the test also
    // covers a shell made after the call.
    XjtMarkShellsWithPid(dpy);
    XtVaSetValues(top, XtNwidth, 40, XtNheight, 40, nullptr);
    Widget popup = XtVaCreatePopupShell("popup", topLevelShellWidgetClass, top, XtNwidth, 40, XtNheight, 40, nullptr);
    XtRealizeWidget(top);
    XtRealizeWidget(popup);
    XSync(dpy, False);
    for (Widget shell : {top, popup}) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        // Asks for one 32-bit item. Xlib hands it back in a long, which is why data is read as one
        // below.
        ASSERT_EQ(XGetWindowProperty(dpy, XtWindow(shell), XInternAtom(dpy, "_NET_WM_PID", False), 0, 1, False,
                                     XA_CARDINAL, &type, &format, &count, &after, &data),
                  Success);
        ASSERT_NE(data, nullptr) << XtName(shell);
        EXPECT_EQ(*reinterpret_cast<long *>(data), (long)getpid()) << XtName(shell);
        XFree(data);
        XTextProperty host{};
        // A process id means something only together with the machine it runs on, so the host name
        // has to be there too.
        EXPECT_TRUE(XGetWMClientMachine(dpy, XtWindow(shell), &host) && host.nitems > 0) << XtName(shell);
        XFree(host.value);
    }
    XtDestroyApplicationContext(app);
}
