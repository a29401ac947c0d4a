// Window state (ICCCM WM_STATE), hiding and showing windows with their
// dialogs, the visibility property followed across processes, the busy
// state shared through a selection, and frame geometry.
#include "toolkit/winstate.h"

#include "toolkit/init.h"
#include "toolkit/widgetutil.h"

#include <Xm/XmP.h>
#include <Xm/VendorSEP.h>
#include <Xm/BaseClassP.h>
#include <X11/Shell.h>
#include <X11/ShellP.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Motif keeps a vendor shell's extension record here; its headers do not
// declare it.
extern "C" XmWidgetExtData _XmGetWidgetExtData(Widget w, unsigned char extType);

// Reads and changes the window manager state of shells, carries dialogs along with their owner,
// shares a busy cursor through a selection and finds window frames. XjtProcessWindowVisibility
// turns a root window property into a call of XjtSetWindowVisibility, which keeps the shell's
// earlier state, sends the dialogs through SetWMStateForPopupList and leaves the X requests to
// XjtSetWMState. The two visibility functions call each other, so dialogs of dialogs follow too.
// The remembered state is attached to the shell's window and lives until the shell is destroyed.
Cursor xjtWaitCursor = None;
// Names the selection that stands for busy. busyAtom reads this pointer on each call, so shells
// affect each other only while they use the same name.
const char *xjtBusyAtomName = "_XJT_BUSY";

// Installed around requests on windows of other clients, which may vanish at any moment; Xlib's
// default handler would end the program on such an error.
int XjtIgnoreXErrors(Display *, XErrorEvent *) { return 0; }

// The first word of the window's WM_STATE, or FALLBACK when the property is
// missing or not of type WM_STATE, format 32.
static long rawWMState(Display *dpy, Window win, Atom wmState, long fallback)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long state = fallback;
    // Xlib returns format 32 items as longs, even where a long has 64 bits, hence the cast below.
    // A property of another type comes back without items, so FALLBACK stays.
    if (XGetWindowProperty(dpy, win, wmState, 0, 2, False, wmState, &type, &format, &count, &after,
                           &data) == Success &&
        type == wmState && format == 32 && count >= 1 && data)
        state = ((long *)data)[0];
    if (data)
        XFree(data);
    return state;
}

// Reads the first word of WM_STATE; 1 when missing or malformed.
static int readWMState(Widget w, Atom wmState)
{
    if (!w || !XtIsWidget(w) || !XtIsRealized(w))
        return 1;
    return (int)rawWMState(XtDisplay(w), XtWindow(w), wmState, NormalState);
}

// NormalState (1) is also the answer for a null or unrealized W, so a 1 does not prove that the
// window is on the screen.
int XjtGetWMState(Widget w)
{
    static Atom wmState = None;
    if (!w)
        return 1;
    if (wmState == None)
        wmState = XInternAtom(XtDisplay(w), "WM_STATE", False);
    return readWMState(w, wmState);
}

int XjtGetWindowState(Widget w)
{
    if (!w)
        return 1;
    return readWMState(w, XInternAtom(XtDisplay(w), "WM_STATE", False));
}

static void setInitialState(Display *dpy, Window win, int state)
{
    XWMHints *hints = XGetWMHints(dpy, win);
    XWMHints h;
    memset(&h, 0, sizeof h);
    // Starts from the hints already on the window, since XSetWMHints replaces the whole property
    // and would drop the icon, input and group hints.
    if (hints) {
        h = *hints;
        XFree(hints);
    }
    h.flags |= StateHint;
    h.initial_state = state;
    XSetWMHints(dpy, win, &h);
}

// True when the window manager holds the shell withdrawn (WM_STATE absent or
// withdrawn, and the window not mapped).
static bool isWithdrawn(Widget shell)
{
    Display *dpy = XtDisplay(shell);
    // With WithdrawnState as the fallback a missing property counts as withdrawn, whereas
    // readWMState reports such a window as normal.
    long state = rawWMState(dpy, XtWindow(shell), XInternAtom(dpy, "WM_STATE", False), WithdrawnState);
    XWindowAttributes a;
    bool mapped = XGetWindowAttributes(dpy, XtWindow(shell), &a) && a.map_state != IsUnmapped;
    return state == WithdrawnState && !mapped;
}

// STATE is 0 (withdrawn), 1 (normal) or 3 (iconic); other values change nothing. Dialogs and the
// remembered state are left alone here, so callers that need them go through
// XjtSetWindowVisibility.
void XjtSetWMState(Widget shell, int state)
{
    if (!shell || !XtIsRealized(shell))
        return;
    Display *dpy = XtDisplay(shell);
    Window win = XtWindow(shell);
    int screen = XScreenNumberOfScreen(XtScreen(shell));
    switch (state) {
    case WithdrawnState:
        XWithdrawWindow(dpy, win, screen);
        break;
    case NormalState: {
        XSizeHints hints;
        long supplied = 0;
        if (!XGetWMNormalHints(dpy, win, &hints, &supplied))
            memset(&hints, 0, sizeof hints);
        Position x = 0, y = 0;
        XtVaGetValues(shell, XtNx, &x, XtNy, &y, NULL);
        // USPosition marks the position as chosen by the user, which asks the window manager to
        // put the window back at the shell's x and y instead of placing it anew.
        hints.flags |= USPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(dpy, win, &hints);
        // Must precede the mapping: a window once mapped as an icon still has IconicState in its
        // hints and would come back as an icon.
        setInitialState(dpy, win, NormalState);
        XMapWindow(dpy, win);
        break;
    }
    case IconicState:
        // A withdrawn window goes iconic by being mapped with the iconic
        // initial state; window managers ignore a change-state request for it.
        if (isWithdrawn(shell)) {
            setInitialState(dpy, win, IconicState);
            XMapWindow(dpy, win);
        } else {
            XIconifyWindow(dpy, win, screen);
        }
        break;
    default:
        break;
    }
    XFlush(dpy);
}

// ---- visibility ----------------------------------------------------------------

static XContext stateContext = 0;

// Null until XjtSetWindowVisibility has run for this shell; callers must test for it.
static int *rememberedState(Widget shell)
{
    if (!stateContext || !XtIsRealized(shell))
        return nullptr;
    XPointer p = nullptr;
    if (XFindContext(XtDisplay(shell), XtWindow(shell), stateContext, &p) != 0)
        return nullptr;
    return (int *)p;
}

static void freeRememberedState(Widget shell, XtPointer closure, XtPointer)
{
    // Destroy callbacks run while the shell still has its window, so the context entry can be
    // found by window id and removed before the memory goes.
    if (XtIsRealized(shell))
        XDeleteContext(XtDisplay(shell), XtWindow(shell), stateContext);
    XtFree((char *)closure);
}

static void shellPropertyChanged(Widget shell, XtPointer, XEvent *event, Boolean *)
{
    if (event->type != PropertyNotify || event->xproperty.state != PropertyNewValue)
        return;
    if (event->xproperty.atom != XInternAtom(XtDisplay(shell), "WM_STATE", False))
        return;
    int *remembered = rememberedState(shell);
    // Completes a restore that XjtSetWindowVisibility left iconic: its dialogs stayed withdrawn
    // then, and are shown once the user opens the icon and WM_STATE turns normal.
    if (remembered && *remembered == IconicState && XjtGetWindowState(shell) == NormalState)
        SetWMStateForPopupList(shell, 1);
}

// Applies VISIBILITY to the realized popup shells of W; the callers here pass 0 to hide and 1 to
// show.
void SetWMStateForPopupList(Widget w, int visibility)
{
    if (!w || !XtIsWidget(w))
        return;
    for (Cardinal i = 0; i < w->core.num_popups; i++) {
        Widget p = w->core.popup_list[i];
        if (!XtIsShell(p) || !XtIsRealized(p))
            continue;
        CompositeWidget cw = (CompositeWidget)p;
        // A dialog whose first child is unmanaged is not in use, and showing it with its owner
        // would put up a dialog nobody opened.
        if (cw->composite.num_children < 1 || !XtIsManaged(cw->composite.children[0]))
            continue;
        // A dialog's iconic state only mirrors its owner's (window managers
        // iconify transients with their owner): showing the owner shows it.
        int *remembered = rememberedState(p);
        if (visibility == NormalState && remembered && *remembered == IconicState &&
            XtIsTransientShell(p))
            *remembered = NormalState;
        XjtSetWindowVisibility(p, visibility);
    }
}

// Hides or shows a shell with its dialogs so that an icon comes back as an icon. Example: an
// iconic shell (3) is set to 0, which remembers 3; a later 1 finds the 3 and makes it iconic again
// instead of opening it.
void XjtSetWindowVisibility(Widget shell, int visibility)
{
    if (!shell || !XtIsRealized(shell))
        return;
    if (!stateContext)
        stateContext = XrmUniqueQuark();
    int *remembered = rememberedState(shell);
    int prior;
    // The first call for a shell creates its record, together with the callback that frees it and
    // the handler that watches WM_STATE; later calls find the record and add nothing.
    if (!remembered) {
        remembered = (int *)XtMalloc(sizeof(int));
        *remembered = XjtGetWMState(shell);
        XSaveContext(XtDisplay(shell), XtWindow(shell), stateContext, (XPointer)remembered);
        XtAddCallback(shell, XtNdestroyCallback, freeRememberedState, remembered);
        XtAddEventHandler(shell, PropertyChangeMask, False, shellPropertyChanged, nullptr);
        prior = *remembered;
    } else {
        prior = XjtGetWindowState(shell);
    }
    switch (visibility) {
    case WithdrawnState:
    case IconicState:
        // Dialogs go before their owner when hiding, and come after it when showing.
        SetWMStateForPopupList(shell, 0);
        XjtSetWMState(shell, visibility);
        break;
    case NormalState:
        if (*remembered == IconicState) {
            // The dialogs stay withdrawn while the owner is an icon; shellPropertyChanged shows
            // them later.
            SetWMStateForPopupList(shell, 0);
            XjtSetWMState(shell, IconicState);
            return;
        }
        XjtSetWMState(shell, NormalState);
        SetWMStateForPopupList(shell, 1);
        break;
    default:
        XjtSetWMState(shell, visibility);
        break;
    }
    // A withdrawn state is not remembered, so hiding twice keeps the state from before the first
    // hiding: normal, 0, 0 leaves 1 in the record.
    if (prior != WithdrawnState)
        *remembered = prior;
}

// Decimal value of an environment variable; false when unset or not a number.
static bool envNumber(const char *name, unsigned long *value)
{
    const char *s = getenv(name);
    if (!s || !*s)
        return false;
    char *end = nullptr;
    errno = 0;
    unsigned long v = strtoul(s, &end, 10);
    // Refuses trailing characters and overflow: "12" gives 12, "12a" gives false.
    if (errno || *end)
        return false;
    *value = v;
    return true;
}

void XjtProcessWindowVisibility(Widget w, XtPointer, XEvent *event)
{
    if (!w || w->core.being_destroyed || event->type != PropertyNotify)
        return;
    if (event->xproperty.window != RootWindowOfScreen(XtScreen(w)))
        return;
    Widget shell = XjtGetWMShell(w);
    if (!shell)
        return;
    unsigned long root = 0, parent = 0;
    // Both variables must be set, and the root must be the one of this shell's screen; otherwise
    // the property is not followed.
    if (!envNumber("_VARN_ROOT_WINDOW", &root) || root != RootWindowOfScreen(XtScreen(shell)))
        return;
    if (!envNumber("_VARN_PARENT_WINDOW", &parent))
        return;
    Display *dpy = XtDisplay(shell);
    Atom prop = XInternAtom(dpy, "_VARN_VISIBILITY", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, RootWindowOfScreen(XtScreen(shell)), prop, 0, 100000, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success)
        return;
    // The property must hold exactly two items, a window id and a visibility. The shell reacts
    // only when the id equals its _VARN_PARENT_WINDOW.
    if (data && type == prop && format == 32 && count == 2 && after == 0) {
        long *items = (long *)data;
        if ((unsigned long)items[0] == parent)
            XjtSetWindowVisibility(shell, (int)items[1]);
    }
    if (data)
        XFree(data);
}

// ---- busy state ------------------------------------------------------------------

struct BusyState {
    Widget shell;
    XtIntervalId timer;
};

static Atom busyAtom(Display *dpy) { return XInternAtom(dpy, xjtBusyAtomName, False); }

// Runs when another owner takes the selection, so the wait cursor goes away here as soon as a
// different shell becomes busy or ends the busy state.
static void busyLost(Widget shell, Atom *selection)
{
    if (shell->core.being_destroyed || *selection != busyAtom(XtDisplay(shell)))
        return;
    if (XtIsRealized(shell))
        XUndefineCursor(XtDisplay(shell), XtWindow(shell));
}

static void busyShellDestroyed(Widget, XtPointer closure, XtPointer)
{
    BusyState *b = (BusyState *)closure;
    // Without this the timer would later run with a destroyed shell and freed memory.
    XtRemoveTimeOut(b->timer);
    XtFree((char *)b);
}

static void endBusy(Widget shell)
{
    if (shell->core.being_destroyed)
        return;
    // Takes the selection rather than giving it up, so that a busy owner elsewhere, even in
    // another process, loses it and drops its cursor through busyLost.
    XtOwnSelection(shell, busyAtom(XtDisplay(shell)), CurrentTime, nullptr, busyLost, nullptr);
    if (XtIsRealized(shell))
        XUndefineCursor(XtDisplay(shell), XtWindow(shell));
}

static void busyTimer(XtPointer closure, XtIntervalId *)
{
    BusyState *b = (BusyState *)closure;
    Widget shell = b->shell;
    // The callback has to go before the record is freed, or destroying the shell would free it a
    // second time.
    XtRemoveCallback(shell, XtNdestroyCallback, busyShellDestroyed, b);
    XtFree((char *)b);
    endBusy(shell);
}

void XjtSetBusyStatus(Widget w, Boolean busy)
{
    if (!w || w->core.being_destroyed)
        return;
    Widget shell = XjtGetWMShell(w);
    if (!shell || !XtIsSubclass(shell, wmShellWidgetClass))
        return;
    if (!busy) {
        endBusy(shell);
        return;
    }
    Display *dpy = XtDisplay(shell);
    if (!XtOwnSelection(shell, busyAtom(dpy), CurrentTime, nullptr, busyLost, nullptr))
        return;
    if (XtIsRealized(shell)) {
        XDefineCursor(dpy, XtWindow(shell), xjtWaitCursor);
        // Brings the cursor to the server at once, so it shows even if the caller does not return
        // to the event loop soon.
        XSync(dpy, False);
    }
    BusyState *b = (BusyState *)XtMalloc(sizeof *b);
    b->shell = shell;
    // Busy ends by itself after 3000 ms, even when no call with False follows.
    b->timer = XtAppAddTimeOut(XtWidgetToApplicationContext(shell), 3000, busyTimer, b);
    XtAddCallback(shell, XtNdestroyCallback, busyShellDestroyed, b);
}

// ---- geometry ----------------------------------------------------------------------

void XjtBoundCoords(Widget w, short *x, short *y, unsigned short *width, unsigned short *height)
{
    if (!w)
        return;
    Screen *scr = XtScreen(w);
    int sw = WidthOfScreen(scr), sh = HeightOfScreen(scr);
    // Each value is limited on its own, and a null pointer skips it. On a screen 1920 wide, x = -5
    // becomes 0 and a width of 2500 becomes 1920.
    if (x) {
        if (*x < 0)
            *x = 0;
        else if (*x > sw)
            *x = (short)sw;
    }
    if (y) {
        if (*y < 0)
            *y = 0;
        else if (*y > sh)
            *y = (short)sh;
    }
    if (width && *width > sw)
        *width = (unsigned short)sw;
    if (height && *height > sh)
        *height = (unsigned short)sh;
}

// Climbs from WINDOW to the ancestor directly below the root, which is the frame if the window
// manager added one and else WINDOW itself. Returns 0 when a query fails. The server grab keeps
// the tree from changing during the climb.
Window XjtGetWMWindow(Display *dpy, Window window)
{
    XErrorHandler old = XSetErrorHandler(XjtIgnoreXErrors);
    XGrabServer(dpy);
    Window result = 0, current = window;
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, current, &root, &parent, &children, &n)) {
            result = 0;
            break;
        }
        if (children)
            XFree(children);
        if (parent == root || parent == 0) {
            result = current;
            break;
        }
        current = parent;
    }
    XUngrabServer(dpy);
    // The ungrab must leave the output buffer now; until it does, other clients stay blocked.
    XFlush(dpy);
    XSetErrorHandler(old);
    return result;
}

// Leaves X and Y untouched when the frame position cannot be told, so callers should set them
// beforehand. Either pointer may be null.
void XjtGetWMCoords(Widget shell, short *x, short *y)
{
    if (!shell || !XtIsRealized(shell))
        return;
    Display *dpy = XtDisplay(shell);
    if (XmIsMotifWMRunning(shell)) {
        XmWidgetExtData ext = _XmGetWidgetExtData(shell, XmSHELL_EXTENSION);
        if (!ext || !ext->widget)
            return;
        XmVendorShellExtObject ve = (XmVendorShellExtObject)ext->widget;
        // Under the Motif window manager the position is used only after the vendor shell has
        // recorded a frame offset above 0 in at least one direction.
        if (ve->vendor.lastOffsetSerial == 0 ||
            (ve->vendor.xOffset <= 0 && ve->vendor.yOffset <= 0))
            return;
    }
    XSync(dpy, False);
    Window frame = XjtGetWMWindow(dpy, XtWindow(shell));
    if (!frame)
        return;
    XWindowAttributes a;
    XErrorHandler old = XSetErrorHandler(XjtIgnoreXErrors);
    Status ok = XGetWindowAttributes(dpy, frame, &a);
    XSetErrorHandler(old);
    if (!ok)
        return;
    // The frame is a child of the root, so these are root window coordinates.
    if (x)
        *x = (short)a.x;
    if (y)
        *y = (short)a.y;
}
