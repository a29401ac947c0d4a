// One-shot timers and work procedures whose owner may go first: a widget
// or a record. What is still pending when its owner goes is dropped unrun,
// so no timer or work procedure reads a freed owner.
#ifndef TOOLKIT_LATER_H
#define TOOLKIT_LATER_H

#include <X11/Intrinsic.h>

#include <functional>

// The pending calls of one owner; the owner keeps the head (NULL when
// none) and drops them with XjtDropLater before it goes.
struct XjtLaterCall;

// INTERVAL >= 0: a timer of that many milliseconds; -1: a work procedure.
inline constexpr long xjtWhenIdle = -1;

// Runs WORK once after INTERVAL, unless W is destroyed first (or is being
// destroyed when it is due).
void XjtWidgetLater(Widget w, long interval, std::function<void()> work);

// Runs WORK once after INTERVAL in APP, unless XjtDropLater(LIST) comes
// first. LIST must stay where it is while calls are pending.
void XjtLater(XjtLaterCall **list, XtAppContext app, long interval, std::function<void()> work);

// Removes every call pending on LIST, unrun.
void XjtDropLater(XjtLaterCall **list);

#endif
