// Helpers for tests that drive real widgets on the test display.
#pragma once
#include <X11/Intrinsic.h>
#include "own_windows.h"
#include <functional>
#include <string>

// Processes events of APP for MS milliseconds (timers included).
void TvtPump(XtAppContext app, int ms);
// Processes events until COND returns true or MS milliseconds passed;
// returns the last value of COND.
bool TvtPumpUntil(XtAppContext app, int ms, bool (*cond)(void *), void *closure);
// Moves the pointer to (X, Y) relative to WIN and clicks BUTTON through XTest,
// with the modifier keysyms in MODS held (as for TvtKey).
void TvtClick(Display *dpy, Window win, int x, int y, unsigned button = 1, const char *mods = "");
// Waits until the windows below WIN (which, where, mapped or not) have
// stayed the same for STEADYMS, at most MS: a dialog has laid itself out
// before it is clicked. False when they kept changing or WIN went.
bool TvtWaitSettled(Display *dpy, Window win, int steadyMs = 400, int ms = 20000);
// Moves the pointer to (X, Y) relative to WIN without clicking.
void TvtMotion(Display *dpy, Window win, int x, int y);
// Drags with button 1 through XTest from (X, Y) relative to WIN by (DX, DY)
// in four steps, processing events of APP between them; BEFORERELEASE
// (when given) runs before the button goes up.
void TvtDrag(XtAppContext app, Display *dpy, Window win, int x, int y, int dx, int dy,
             const std::function<void()> &beforeRelease = nullptr);
// Presses and releases the key of KEYSYM (e.g. "Return", "a"), with the
// modifier keysyms in MODS held ("Control_L", "Shift_L", "Alt_L"; "" for none).
void TvtKey(Display *dpy, const char *keysym, const char *mods = "");
// Asks the top-level window WIN to close as a window manager's close does
// (WM_DELETE_WINDOW of WM_PROTOCOLS).
void TvtCloseWindow(Display *dpy, Window win);
// Saves a PNG picture of WIN as <build>/screenshots/NAME.png; returns its path
// or "" when the picture could not be taken.
std::string TvtScreenshot(Display *dpy, Window win, const char *name);
// Runs PROCESS, a call that waits in XtAppNextEvent for an X event (the
// toolkit's event round, a desk's UseDesk), with a timer that sends an
// event to a window of ours after 50 ms: when a nested loop has taken the
// events it would wait for, it still returns.
void TvtProcessAwake(XtAppContext app, Display *dpy, const std::function<void()> &process);
// Sends a harmless event to WIN (a window of ours), so that a loop waiting
// in XtAppNextEvent looks again at what a callback or timer has changed.
void TvtWake(Display *dpy, Window win);
// Gives WIN the input focus and waits up to MS for it to be there (on WIN
// or a window inside it): keys pressed before are lost on a busy display.
// False when it never came.
bool TvtFocusInto(Display *dpy, Window win, int ms = 2000);
// TvtIgnoreXErrors (a guard that ignores X errors while it lives) is in
// own_windows.h.
