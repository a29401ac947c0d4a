// Shared set-up of the toolkit core tests: one application context and top
// level per test process, initialised with XjtInitialize, and a pump that
// runs events through the toolkit's own event processing.
#pragma once

#include <X11/Intrinsic.h>
#include <string>

struct CoreEnv {
    XtAppContext app;
    Display *dpy;
    Widget top;
};

// The process's test environment, made on first call; fails the test
// program when the display cannot be opened.
CoreEnv &coreEnv();
// Runs events for MS milliseconds through XjtAppProcessEvents (timers and
// inputs through Xt).
void corePump(int ms);
// Pumps until COND is true or MS milliseconds passed; returns COND's value.
bool corePumpUntil(int ms, bool (*cond)(void *), void *closure);
// Pumps until the window of W is viewable (or MS passed).
bool coreWaitViewable(Widget w, int ms = 3000);
// Runs the small window manager of the tests on the display (once).
// Returns "" when it runs, otherwise why not (naming twm, with its error
// output).
std::string coreStartWindowManager();
