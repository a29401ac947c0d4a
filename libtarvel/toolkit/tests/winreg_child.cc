// Second process of the window-registry tests: registers its window in the
// registry of the process OWNER (argument 1) under the window PARENT
// (argument 2, hexadecimal) with TITLE (argument 3), presents the registry
// in its own Window menu and Control Panel list, and prints
//   window 0x...            its window, once registered;
//   menu <entries>          its Window menu whenever it changed;
//   tree <entries>          its Control Panel list whenever it changed;
//   closed                  when the window manager's close came (it exits).
// Input lines: "panel" activates its "Control panel" entry, "hide" unmaps
// its window.
#include "itemviews/PrjTree.h"
#include "winreg_describe.h"
#include "toolkit/init.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winreg.h"

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// Runs a small Motif program that joins another process's window registry and reports what it sees
// of it. Changes of the root window's properties reach XjtProcessWindowsInfo for the cascade and
// the tree, while a timer describes both as text and prints what differs from the last round.
// Commands arrive on standard input through the same Xt loop, so everything runs in one thread and
// shares these variables. The shell must be realized before its window is registered, and closing
// takes the record out again before the process ends.
static Widget shell, cascade, tree;
static int owner;

// Both start empty, so an empty menu or list prints nothing until it has first had entries.
static std::string lastMenu, lastTree;

static void report(XtPointer, XtIntervalId *) {
    Widget sub = nullptr;
    XtVaGetValues(cascade, XmNsubMenuId, &sub, NULL);
    std::string m = describeMenu(sub), t = describeTree(tree);
    if (m != lastMenu)
        printf("menu %s\n", m.c_str());
    if (t != lastTree)
        printf("tree %s\n", t.c_str());
    fflush(stdout);
    lastMenu = m;
    lastTree = t;
    // An Xt timeout fires once, so each round has to ask for the next.
    XtAppAddTimeOut(XtWidgetToApplicationContext(shell), 50, report, nullptr);
}

static void readInput(XtPointer, int *fd, XtInputId *id) {
    char buf[256];
    ssize_t n = read(*fd, buf, sizeof buf - 1);
    // At end of input the descriptor stays readable, so without removing the source the loop would
    // call this again and again.
    if (n <= 0) {
        XtRemoveInput(*id);
        return;
    }
    buf[n] = 0;
    // The words are searched in the whole block read, so "panel" and "hide" arriving together are
    // both carried out, in this order.
    if (strstr(buf, "panel")) {
        Widget sub = nullptr;
        XtVaGetValues(cascade, XmNsubMenuId, &sub, NULL);
        Widget entry = nullptr;
        CompositeWidget c = (CompositeWidget)sub;
        // The entry is found by widget name in the submenu as it is now; with no submenu C is null
        // and the loop does not run.
        for (Cardinal i = 0; c && i < c->composite.num_children; i++)
            if (!strcmp(XtName(c->composite.children[i]), "Control panel"))
                entry = c->composite.children[i];
        if (entry)
            XtCallCallbacks(entry, XmNactivateCallback, nullptr);
    }
    if (strstr(buf, "hide")) {
        // Only the window is unmapped; its registry record stays, so the other process can still
        // list it and raise it.
        XUnmapWindow(XtDisplay(shell), XtWindow(shell));
        XFlush(XtDisplay(shell));
    }
}

static void closeWindow(Widget w, XtPointer, XtPointer) {
    XjtDeleteWindowProperty(w, owner, XtWindow(shell));
    printf("closed\n");
    fflush(stdout);
    // _exit flushes neither stdio nor Xlib's buffer, so the output and the requests must be sent
    // off before it.
    XSync(XtDisplay(w), False);
    _exit(0);
}

int main(int argc, char **argv) {
    if (argc < 4)
        return 2;
    owner = atoi(argv[1]);
    Window parent = (Window)strtoul(argv[2], nullptr, 16);
    const char *title = argv[3];
    XtAppContext app;
    // Xt is shown only the program name, so it does not try to read the owner, parent and title as
    // options.
    int xargc = 1;
    char *xargv[] = {argv[0], nullptr};
    shell = XtVaAppInitialize(&app, "Tarvel", nullptr, 0, &xargc, xargv, nullptr, XmNwidth, 220, XmNheight, 160,
                              XmNtitle, title, NULL);
    XjtInitialize(app, shell);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, NULL);
    Widget bar = XmCreateMenuBar(form, (char *)"menuBar", nullptr, 0);
    XtVaSetValues(bar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, NULL);
    XtManageChild(bar);
    cascade = XtVaCreateManagedWidget("Window", xmCascadeButtonWidgetClass, bar, NULL);
    Widget panelForm = XtVaCreateManagedWidget("panel", xmFormWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                               XmNtopWidget, bar, XmNbottomAttachment, XmATTACH_FORM,
                                               XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                               NULL);
    Arg args[1];
    XtSetArg(args[0], XmNcanSlam, True);
    tree = XmCreateScrolledTreeList(panelForm, (char *)"windows", args, 1);
    XtManageChild(tree);
    XtRealizeWidget(shell);
    Display *dpy = XtDisplay(shell);
    Window root = DefaultRootWindow(dpy);
    // The mask is kept per client, so this process must select property changes on the root
    // itself, whatever others have selected.
    XSelectInput(dpy, root, PropertyChangeMask);
    XtPointer pid = (XtPointer)(intptr_t)owner;
    XjtAddEventHandler(cascade, (long)root, PropertyNotify, offsetof(XAnyEvent, window), XjtProcessWindowsInfo, pid);
    XjtAddEventHandler(tree, (long)root, PropertyNotify, offsetof(XAnyEvent, window), XjtProcessWindowsInfo, pid);
    XjtAddDeleteWindowCallback(shell, closeWindow, nullptr);
    // Comes after the handlers are in place, so the change made by this very record is also seen,
    // and after realizing, as XtWindow gives no window earlier.
    XjtAddWindowProperty(shell, owner, title, XtWindow(shell), parent);
    printf("window 0x%lx\n", (unsigned long)XtWindow(shell));
    // Standard output is a pipe under the test and thus fully buffered; unflushed, the line would
    // not reach the reader.
    fflush(stdout);
    XtAppAddInput(app, 0, (XtPointer)XtInputReadMask, readInput, nullptr);
    XtAppAddTimeOut(app, 50, report, nullptr);
    XjtAppMainLoop(app);
    return 0;
}
