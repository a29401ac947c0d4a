// Second process of the window-state tests. It prints its shell's window id
// and then, until its standard input closes:
//   visibility  follows the visibility property of the root window;
//   busy        takes the busy state at once (and again on each input line).
#include "toolkit/init.h"
#include "toolkit/winstate.h"

#include <Xm/Xm.h>
#include <Xm/Label.h>
#include <X11/Shell.h>
#include <X11/cursorfont.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <unistd.h>

static Widget shell;

static void readInput(XtPointer, int *fd, XtInputId *)
{
    char buf[64];
    ssize_t n = read(*fd, buf, sizeof buf);
    if (n <= 0) {
        // Wake the loop, which waits for the next X event.
        XjtAppExitFlag = True;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = XtWindow(shell);
        ev.xclient.format = 32;
        XSendEvent(XtDisplay(shell), XtWindow(shell), False, NoEventMask, &ev);
        XFlush(XtDisplay(shell));
    } else
        XjtSetBusyStatus(shell, True);
}

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "visibility";
    XtAppContext app;
    Widget top = XtVaAppInitialize(&app, "tarvelChild", nullptr, 0, &argc, argv, nullptr, XtNwidth, 120,
                                   XtNheight, 40, NULL);
    XjtInitialize(app, top);
    xjtWaitCursor = XCreateFontCursor(XtDisplay(top), XC_watch);
    shell = top;
    XtVaCreateManagedWidget("second process", xmLabelWidgetClass, top, NULL);
    XtRealizeWidget(top);
    Display *dpy = XtDisplay(top);
    Window root = DefaultRootWindow(dpy);
    if (strcmp(mode, "visibility") == 0) {
        XSelectInput(dpy, root, PropertyChangeMask);
        XjtAddEventHandler(top, (long)root, PropertyNotify, offsetof(XAnyEvent, window),
                           XjtProcessWindowVisibility, nullptr);
    } else {
        XjtSetBusyStatus(top, True);
    }
    XSync(dpy, False);
    printf("%lu\n", (unsigned long)XtWindow(top));
    fflush(stdout);
    XtAppAddInput(app, 0, (XtPointer)XtInputReadMask, readInput, nullptr);
    XjtAppMainLoop(app);
    return 0;
}
