// Busy lamps of the project and log windows.
#include "busylamp.h"

#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

// Blinks a lamp widget by swapping its background between two colours from an Xt timeout that sets
// itself again. AppBusyLampOn resets the lamp, then calls the blink step directly, so a managed
// lamp lights at once and changes after each delay. The timer field holds the pending timeout, or
// 0.
AppBusyLampLook appBusyLampLook = {400, 0, 0, False};

namespace {

Pixel lampColor(Widget w, bool on)
{
    if (appBusyLampLook.colorsSet)
        return on ? appBusyLampLook.onColor : appBusyLampLook.offColor;
    XColor color, exact;
    return XAllocNamedColor(XtDisplay(w), w->core.colormap, on ? "yellow" : "gold3", &color, &exact)
               ? color.pixel
               : w->core.background_pixel;
}

void AppBusyLampBlink(XtPointer closure, XtIntervalId *)
{
    auto *lamp = static_cast<AppBusyLamp *>(closure);
    lamp->timer = 0;
    Widget w = lamp->lamp;
    // Returning before a new timeout is set ends the blinking; showing the parent again does not
    // resume it, only AppBusyLampOn does.
    if (!w || w->core.being_destroyed || !XtIsManaged(XtParent(w)))
        return;
    Pixel on = lampColor(w, true);
    XtVaSetValues(w, XmNbackground, w->core.background_pixel == on ? lampColor(w, false) : on, nullptr);
    if (XtIsRealized(w)) {
        XClearArea(XtDisplay(w), XtWindow(w), 0, 0, 0, 0, True);
        XSync(XtDisplay(w), False);
    }
    lamp->timer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), (unsigned long)appBusyLampLook.delay, AppBusyLampBlink, lamp);
}

} // namespace

void AppBusyLampOn(AppBusyLamp *lamp)
{
    if (!lamp || !lamp->lamp)
        return;
    AppBusyLampOff(lamp);
    // AppBusyLampOff returns early for an unmanaged lamp and leaves its timeout pending; without
    // this removal two timeouts would drive one lamp.
    if (lamp->timer) {
        XtRemoveTimeOut(lamp->timer);
        lamp->timer = 0;
    }
    Pixel top = 0, bottom = 0;
    XtVaGetValues(XtParent(lamp->lamp), XmNtopShadowColor, &top, XmNbottomShadowColor, &bottom, nullptr);
    XtVaSetValues(lamp->lamp, XmNtopShadowColor, top, XmNbottomShadowColor, bottom, nullptr);
    AppBusyLampBlink(lamp, nullptr);
    lamp->on = True;
}

void AppBusyLampOff(AppBusyLamp *lamp)
{
    if (!lamp || !lamp->lamp || !XtIsManaged(lamp->lamp))
        return;
    if (lamp->timer) {
        XtRemoveTimeOut(lamp->timer);
        lamp->timer = 0;
    }
    XtVaSetValues(lamp->lamp, XmNbackground, lampColor(lamp->lamp, false), nullptr);
    if (XtIsRealized(lamp->lamp))
        XClearArea(XtDisplay(lamp->lamp), XtWindow(lamp->lamp), 0, 0, 0, 0, True);
    lamp->on = False;
}
