// One-shot timers and work procedures dropped with their owner.
#include "later.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/StringDefs.h>

// Runs deferred work at most once for an owner that may go first. XjtWidgetLater ties a call to a
// widget through its destroy callback, while XjtLater links it into the caller's list; start then
// registers a timer or a work procedure with the record as its closure. From there one of two
// paths frees the record: due detaches it, runs the work and deletes it, or cancel unregisters the
// pending source and deletes it unrun.
struct XjtLaterCall {
    XjtLaterCall **list = nullptr; // the owner's list, or NULL
    XjtLaterCall *next = nullptr;
    Widget widget = nullptr; // the owning widget, or NULL
    XtIntervalId timer = 0;
    XtWorkProcId work = 0;
    std::function<void()> run;
};

static void widgetGone(Widget, XtPointer closure, XtPointer);

// Takes CALL off its owner: its list and its widget's destroy callback.
static void detach(XjtLaterCall *call)
{
    // The walk keeps the address of each link, not the node, so removing the first call also
    // updates the owner's head pointer.
    if (call->list)
        for (XjtLaterCall **p = call->list; *p; p = &(*p)->next)
            if (*p == call) {
                *p = call->next;
                break;
            }
    if (call->widget)
        XtRemoveCallback(call->widget, XtNdestroyCallback, widgetGone, call);
}

static void cancel(XjtLaterCall *call)
{
    if (call->timer)
        XtRemoveTimeOut(call->timer);
    if (call->work)
        XtRemoveWorkProc(call->work);
    delete call;
}

static void due(XjtLaterCall *call)
{
    // detach needs the widget and the list alive, which they are until the work runs.
    detach(call);
    // The call is off its owner before it runs: the work may end the owner.
    if (!call->widget || !call->widget->core.being_destroyed)
        call->run();
    delete call;
}

static void timerDue(XtPointer closure, XtIntervalId *)
{
    due(static_cast<XjtLaterCall *>(closure));
}

static Boolean workDue(XtPointer closure)
{
    due(static_cast<XjtLaterCall *>(closure));
    // True makes Xt remove the work procedure; after False it would be called again with the freed
    // record.
    return True;
}

static void widgetGone(Widget, XtPointer closure, XtPointer)
{
    cancel(static_cast<XjtLaterCall *>(closure));
}

static void start(XjtLaterCall *call, XtAppContext app, long interval)
{
    if (interval < 0)
        call->work = XtAppAddWorkProc(app, workDue, call);
    else
        call->timer = XtAppAddTimeOut(app, (unsigned long)interval, timerDue, call);
}

void XjtWidgetLater(Widget w, long interval, std::function<void()> work)
{
    if (!w || w->core.being_destroyed)
        return;
    auto *call = new XjtLaterCall;
    call->widget = w;
    call->run = std::move(work);
    XtAddCallback(w, XtNdestroyCallback, widgetGone, call);
    start(call, XtWidgetToApplicationContext(w), interval);
}

void XjtLater(XjtLaterCall **list, XtAppContext app, long interval, std::function<void()> work)
{
    if (!list || !app)
        return;
    auto *call = new XjtLaterCall;
    call->list = list;
    call->next = *list;
    *list = call;
    call->run = std::move(work);
    start(call, app, interval);
}

void XjtDropLater(XjtLaterCall **list)
{
    while (list && *list) {
        XjtLaterCall *call = *list;
        *list = call->next;
        cancel(call);
    }
}
