// Every shell window of the process, as it is realized, says which process
// and host it belongs to: _NET_WM_PID and WM_CLIENT_MACHINE, as window
// managers and pagers read them (and the tests, to tell their own
// program's windows from others on the same display).
// Header only: the editor server and the difference tool use it without
// the toolkit library.
#pragma once
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <climits>
#include <cstring>
#include <unistd.h>

inline void XjtMarkRealizedShell(Widget, XtPointer, XtPointer callData)
{
    auto *change = static_cast<XtChangeHookDataRec *>(callData);
    if (!change || !change->type || strcmp(change->type, XtHrealizeWidget) != 0)
        return;
    Widget w = change->widget;
    if (!w || !XtIsShell(w) || !XtWindow(w))
        return;
    Display *dpy = XtDisplay(w);
    long pid = getpid();
    XChangeProperty(dpy, XtWindow(w), XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&pid), 1);
    char host[HOST_NAME_MAX + 1] = "";
    if (gethostname(host, sizeof host - 1) == 0) {
        XTextProperty text{};
        char *list[] = {host};
        if (XStringListToTextProperty(list, 1, &text)) {
            XSetWMClientMachine(dpy, XtWindow(w), &text);
            XFree(text.value);
        }
    }
}

// Marks from now on every shell of DPY this process realizes.
inline void XjtMarkShellsWithPid(Display *dpy)
{
    XtAddCallback(XtHooksOfDisplay(dpy), XtNchangeHook, XjtMarkRealizedShell, nullptr);
}
