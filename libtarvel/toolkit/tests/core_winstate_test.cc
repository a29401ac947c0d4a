// Window state, hiding and showing with dialogs, the visibility property
// and the busy state across processes, frame geometry.
#include <gtest/gtest.h>

#include "core_support.h"
#include "toolkit/init.h"
#include "toolkit/winstate.h"
#include "xtest_support.h"

#include <Xm/XmP.h>
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <X11/Shell.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The shell is returned unrealized; each test realizes it when it needs the window. The label
// gives it a managed child, which Xt needs to work out a size.
Widget makeShell(const char *name, const char *text)
{
    Widget s = XtVaAppCreateShell(name, "Tarvel", topLevelShellWidgetClass, coreEnv().dpy, XtNwidth, 160,
                                  XtNheight, 60, XtNx, 100, XtNy, 100, NULL);
    XtVaCreateManagedWidget(text, xmLabelWidgetClass, s, NULL);
    return s;
}

// The form is created unmanaged and filled first, because managing the child of a Motif dialog
// shell is what pops the dialog up. The returned widget is the shell, whose window is the one the
// tests watch.
Widget makeDialog(Widget owner, const char *text)
{
    Widget d = XmCreateDialogShell(owner, (char *)"dialog", nullptr, 0);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, d, XmNwidth, 140, XmNheight, 40, NULL);
    XtVaCreateManagedWidget(text, xmLabelWidgetClass, form, NULL);
    XtManageChild(form);
    return d;
}

// IsViewable needs the window and all its ancestors to be mapped, so a window inside an unmapped
// window manager frame counts as hidden too.
bool isViewable(Widget w)
{
    XWindowAttributes a;
    return XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

struct StateWait {
    Widget w;
    int state;
};

bool reachedState(void *c)
{
    StateWait *s = (StateWait *)c;
    return XjtGetWMState(s->w) == s->state;
}

// The record can live on the stack because corePumpUntil does not return before it has finished
// with the closure. States are those of WM_STATE: 0 withdrawn, 1 normal, 3 iconic.
bool waitState(Widget w, int state, int ms = 3000)
{
    StateWait s{w, state};
    return corePumpUntil(ms, reachedState, &s);
}

bool notViewable(void *c) { return !isViewable((Widget)c); }
bool viewable(void *c) { return isViewable((Widget)c); }

TEST(CoreWinState, MissingOrMalformedWMStateReadsNormal)
{
    Widget s = makeShell("plain", "plain");
    XtRealizeWidget(s);
    Display *dpy = XtDisplay(s);
    Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    // Removes whatever a window manager may have written, so the read has to fall back to 1, the
    // normal state.
    XDeleteProperty(dpy, XtWindow(s), wmState);
    EXPECT_EQ(XjtGetWMState(s), 1);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits. The value 3
    // differs from the fallback 1, so a reader that accepted the wrong type or format would be
    // noticed.
    long bad[2] = {3, 0};
    XChangeProperty(dpy, XtWindow(s), wmState, XA_INTEGER, 32, PropModeReplace, (unsigned char *)bad, 2);
    EXPECT_EQ(XjtGetWindowState(s), 1) << "wrong type is ignored";
    XChangeProperty(dpy, XtWindow(s), wmState, wmState, 8, PropModeReplace, (unsigned char *)"\3", 1);
    EXPECT_EQ(XjtGetWindowState(s), 1) << "wrong format is ignored";
    // The same data with the right type and format is accepted, which shows that the earlier
    // results of 1 came from the checks on the property.
    XChangeProperty(dpy, XtWindow(s), wmState, wmState, 32, PropModeReplace, (unsigned char *)bad, 2);
    EXPECT_EQ(XjtGetWindowState(s), 3);
    XtDestroyWidget(s);
}

TEST(CoreWinState, BoundCoords)
{
    Widget s = coreEnv().top;
    int sw = WidthOfScreen(XtScreen(s)), sh = HeightOfScreen(XtScreen(s));
    // One value lies beyond each limit: x = -5 is raised to 0, y = sh + 50 is lowered to sh, and w
    // = sw + 10 is cut to sw. The height of 20 already fits and stays.
    short x = -5, y = (short)(sh + 50);
    unsigned short w = (unsigned short)(sw + 10), h = 20;
    XjtBoundCoords(s, &x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, sh);
    EXPECT_EQ(w, sw);
    EXPECT_EQ(h, 20);
}

// ---- with a window manager ---------------------------------------------------

TEST(CoreWinState, HideShowAndIconifyWithDialogs)
{
    // Iconifying, WM_STATE and reparenting all depend on a window manager, so the test stops here
    // when none can be started.
    std::string wmProblem = coreStartWindowManager();
    ASSERT_TRUE(wmProblem.empty()) << wmProblem;
    Widget s = makeShell("owner", "owner window");
    XtRealizeWidget(s);
    XtMapWidget(s);
    ASSERT_TRUE(waitState(s, 1));
    Widget dlg = makeDialog(s, "its dialog");
    ASSERT_TRUE(coreWaitViewable(dlg));
    TvtScreenshot(XtDisplay(s), DefaultRootWindow(XtDisplay(s)), "core_winstate_shown");

    // Only the owner is passed; its dialog has to follow it both when hiding and when showing.
    XjtSetWindowVisibility(s, 0);
    EXPECT_TRUE(corePumpUntil(3000, notViewable, dlg));
    EXPECT_TRUE(corePumpUntil(3000, notViewable, s));
    XjtSetWindowVisibility(s, 1);
    EXPECT_TRUE(corePumpUntil(3000, viewable, s));
    EXPECT_TRUE(corePumpUntil(3000, viewable, dlg));
    EXPECT_TRUE(waitState(s, 1));

    // The user iconifies; the parent hides and shows: it comes back iconified
    // with its dialog hidden.
    XIconifyWindow(XtDisplay(s), XtWindow(s), DefaultScreen(XtDisplay(s)));
    ASSERT_TRUE(waitState(s, 3));
    XjtSetWindowVisibility(s, 0);
    EXPECT_TRUE(waitState(s, 0) || !isViewable(s));
    XjtSetWindowVisibility(s, 1);
    EXPECT_TRUE(waitState(s, 3));
    // Gives a dialog that is wrongly mapped again time to appear, so that the negative check below
    // means something.
    corePump(200);
    EXPECT_FALSE(isViewable(dlg));
    TvtScreenshot(XtDisplay(s), DefaultRootWindow(XtDisplay(s)), "core_winstate_iconified");

    // Opening the icon brings the dialog back.
    XMapWindow(XtDisplay(s), XtWindow(s));
    EXPECT_TRUE(waitState(s, 1));
    EXPECT_TRUE(corePumpUntil(3000, viewable, dlg));

    // Both start at -1 so that values written by the call can be told apart. They are compared
    // with the frame's position, because after reparenting the shell's own window is placed
    // relative to its frame.
    short fx = -1, fy = -1;
    XjtGetWMCoords(s, &fx, &fy);
    Window frame = XjtGetWMWindow(XtDisplay(s), XtWindow(s));
    EXPECT_NE(frame, XtWindow(s)) << "the window manager reparents";
    XWindowAttributes fa;
    XGetWindowAttributes(XtDisplay(s), frame, &fa);
    EXPECT_EQ(fx, fa.x);
    EXPECT_EQ(fy, fa.y);
    EXPECT_EQ(XjtGetWMWindow(XtDisplay(s), 0x7fffff0), 0u) << "no such window";
    XtDestroyWidget(s);
    corePump(100);
}

// ---- second process -------------------------------------------------------------

struct Child {
    // These defaults mark what has not been set up, so stopChild can be called on a child that
    // startChild gave up on early.
    pid_t pid = -1;
    FILE *out = nullptr;
    int in = -1;
    Window window = 0;
};

// Starts the helper program with a pipe on its standard input and one on its output, then blocks
// until it prints its window id. The helper prints only after it has realized its window and
// entered its mode, so the caller need not wait for that. If it ends without printing, the read
// meets end of file and window stays 0.
Child startChild(const char *mode, const std::vector<std::string> &env)
{
    int toChild[2], fromChild[2];
    Child c;
    if (pipe(toChild) || pipe(fromChild))
        return c;
    c.pid = fork();
    if (c.pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // The child must not keep the writing end of its own input, or it would never see end of
        // file when the parent closes its side.
        close(toChild[1]);
        close(fromChild[0]);
        // putenv keeps the pointer it is given, hence the copy. The copies go away when execl
        // replaces the process.
        for (const std::string &e : env)
            putenv(strdup(e.c_str()));
        execl(CORE_WINSTATE_CHILD, CORE_WINSTATE_CHILD, mode, (char *)nullptr);
        // Reached only if execl fails. _exit leaves without running the exit handlers and stdio
        // flushes inherited from the test program.
        _exit(127);
    }
    // Closing the parent's copy of the output's writing end matters in the same way: otherwise
    // fscanf would wait forever for a helper that died.
    close(toChild[0]);
    close(fromChild[1]);
    c.in = toChild[1];
    c.out = fdopen(fromChild[0], "r");
    unsigned long id = 0;
    if (fscanf(c.out, "%lu", &id) == 1)
        c.window = id;
    return c;
}

// The order counts. Closing the input makes the helper leave its main loop, so waitpid before that
// would hang. The output is closed last, once the helper can no longer write to it.
void stopChild(Child &c)
{
    if (c.in >= 0)
        close(c.in);
    if (c.pid > 0)
        waitpid(c.pid, nullptr, 0);
    if (c.out)
        fclose(c.out);
}

struct WindowWait {
    Display *dpy;
    Window w;
    bool mapped;
};

// Works on a bare window id, as the window belongs to another process and has no widget here. If
// the attributes cannot be read the answer is false, whichever state is wanted.
bool childMapState(void *closure)
{
    WindowWait *w = (WindowWait *)closure;
    XWindowAttributes a;
    return XGetWindowAttributes(w->dpy, w->w, &a) && (a.map_state == IsViewable) == w->mapped;
}

// Type and format are parameters so that malformed values can be written as well. At format 32 the
// items are read as longs, at 16 the same memory is read as shorts. The flush is needed because
// the helper waits for the change while this process may send nothing more.
void writeVisibility(Display *dpy, Atom type, int format, const long *items, int count)
{
    Atom prop = XInternAtom(dpy, "_VARN_VISIBILITY", False);
    XChangeProperty(dpy, DefaultRootWindow(dpy), prop, type, format, PropModeReplace,
                    (const unsigned char *)items, count);
    XFlush(dpy);
}

TEST(CoreWinState, SecondProcessFollowsTheVisibilityProperty)
{
    CoreEnv &env = coreEnv();
    Display *dpy = env.dpy;
    Widget parent = makeShell("parentProgram", "parent");
    XtRealizeWidget(parent);
    Window parentWin = XtWindow(parent);
    Window root = DefaultRootWindow(dpy);
    // The helper learns through its environment which parent to follow; the property names that
    // parent in its first item.
    Child child = startChild("visibility", {"_VARN_PARENT_WINDOW=" + std::to_string(parentWin),
                                            "_VARN_ROOT_WINDOW=" + std::to_string(root)});
    ASSERT_NE(child.window, 0u);
    WindowWait shown{dpy, child.window, true}, hidden{dpy, child.window, false};
    ASSERT_TRUE(corePumpUntil(5000, childMapState, &shown));
    Atom visAtom = XInternAtom(dpy, "_VARN_VISIBILITY", False);

    // Malformed or foreign values leave the window alone.
    long other[2] = {(long)parentWin + 1, 0};
    // Each of the four writes asks for hiding with a 0, so one that was wrongly obeyed would unmap
    // the window: a different parent id, three items instead of two, the wrong type, and the wrong
    // format.
    writeVisibility(dpy, visAtom, 32, other, 2);
    long three[3] = {(long)parentWin, 0, 0};
    writeVisibility(dpy, visAtom, 32, three, 3);
    long hide[2] = {(long)parentWin, 0};
    writeVisibility(dpy, XA_INTEGER, 32, hide, 2);
    writeVisibility(dpy, visAtom, 16, hide, 2);
    // A fixed wait is needed, since ignoring a value gives nothing to wait for.
    corePump(600);
    EXPECT_TRUE(childMapState(&shown)) << "bad property values must be ignored";

    writeVisibility(dpy, visAtom, 32, hide, 2);
    EXPECT_TRUE(corePumpUntil(5000, childMapState, &hidden));
    long show[2] = {(long)parentWin, 1};
    writeVisibility(dpy, visAtom, 32, show, 2);
    EXPECT_TRUE(corePumpUntil(5000, childMapState, &shown));
    TvtScreenshot(dpy, root, "core_winstate_second_process");
    stopChild(child);
    // Properties of the root window outlive the test, so this one is removed before others can
    // read it.
    XDeleteProperty(dpy, root, visAtom);
    XtDestroyWidget(parent);
}

// Returns width, height and then the pixels of the cursor now displayed, which makes two cursors
// comparable with ==. A 16 by 16 cursor gives 258 values. The result is empty when no image can be
// had.
std::vector<unsigned long> cursorUnderPointer(Display *dpy)
{
    XFixesCursorImage *img = XFixesGetCursorImage(dpy);
    std::vector<unsigned long> out;
    if (img) {
        out.push_back(img->width);
        out.push_back(img->height);
        out.insert(out.end(), img->pixels, img->pixels + img->width * img->height);
        XFree(img);
    }
    return out;
}

struct OwnerWait {
    Display *dpy;
    Atom sel;
    Window owner;
};

// Asks the server on each poll, so it works no matter which process took the selection.
bool ownerIs(void *c)
{
    OwnerWait *o = (OwnerWait *)c;
    return XGetSelectionOwner(o->dpy, o->sel) == o->owner;
}

struct CursorWait {
    Display *dpy;
    std::vector<unsigned long> image;
};

bool cursorIs(void *c)
{
    CursorWait *w = (CursorWait *)c;
    return cursorUnderPointer(w->dpy) == w->image;
}

bool cursorIsNot(void *c)
{
    return !cursorIs(c);
}

TEST(CoreWinState, BusyStateIsSharedThroughTheSelection)
{
    CoreEnv &env = coreEnv();
    Display *dpy = env.dpy;
    xjtWaitCursor = XCreateFontCursor(dpy, XC_watch);
    Widget s = makeShell("busyOwner", "busy window");
    XtRealizeWidget(s);
    XtMapWidget(s);
    ASSERT_TRUE(coreWaitViewable(s));
    corePump(300);
    // The checks read the cursor that is actually displayed, so the pointer must be inside the
    // window before the normal image is recorded.
    TvtMotion(dpy, XtWindow(s), 20, 20);
    corePump(100);
    std::vector<unsigned long> normal = cursorUnderPointer(dpy);
    Atom busy = XInternAtom(dpy, "_XJT_BUSY", False);

    XjtSetBusyStatus(s, True);
    // Checked without pumping in between: the selection is taken within the call itself, while the
    // cursor may change later.
    EXPECT_EQ(XGetSelectionOwner(dpy, busy), XtWindow(s));
    // On a loaded machine the cursor change can take longer than one pump.
    CursorWait notNormal{dpy, normal};
    EXPECT_TRUE(corePumpUntil(2000, cursorIsNot, &notNormal)) << "the wait cursor shows";
    std::vector<unsigned long> waiting = cursorUnderPointer(dpy);

    // Another process goes busy: it owns the selection and our cursor goes.
    Child child = startChild("busy", {});
    ASSERT_NE(child.window, 0u);
    OwnerWait byChild{dpy, busy, child.window};
    // The helper went busy before it printed its window id, so this wait normally ends quickly.
    EXPECT_TRUE(corePumpUntil(3000, ownerIs, &byChild));
    CursorWait back{dpy, normal};
    EXPECT_TRUE(corePumpUntil(2000, cursorIs, &back)) << "losing the selection removes the wait cursor";
    stopChild(child);

    // Busy again, then the 3000 ms timer ends it.
    XjtSetBusyStatus(s, True);
    // The wait cursor must be seen before the wait for the normal one. Otherwise the next check
    // could succeed at once, before the busy state had shown at all. Its 4500 ms leave room beyond
    // the 3000 ms timer.
    CursorWait busyAgain{dpy, waiting};
    EXPECT_TRUE(corePumpUntil(2000, cursorIs, &busyAgain)) << "the wait cursor shows again";
    EXPECT_TRUE(corePumpUntil(4500, cursorIs, &back)) << "the busy state ends by itself";
    EXPECT_EQ(XGetSelectionOwner(dpy, busy), XtWindow(s)) << "ending takes the selection again";

    // Busy and not busy at once.
    XjtSetBusyStatus(s, True);
    XjtSetBusyStatus(s, False);
    // Lets a wait cursor that arrives late show up, rather than having the next check match the
    // normal cursor too early.
    corePump(100);
    EXPECT_TRUE(corePumpUntil(2000, cursorIs, &back)) << "busy and not busy at once leaves the normal cursor";
    XtDestroyWidget(s);
    corePump(100);
}

} // namespace
