// Busy lamps: a small widget of a project or log window that blinks while
// the window is busy.
#pragma once

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

// A lamp, owned by the window that shows it.
typedef struct AppBusyLamp {
    Widget lamp;
    XtIntervalId timer;
    Boolean on;
} AppBusyLamp;

// How lamps blink: the delay between changes and the two colours. The
// start-up sets them from the application resources; until colorsSet the
// colours "yellow" and "gold3" are used.
typedef struct AppBusyLampLook {
    int delay;
    Pixel onColor, offColor;
    Boolean colorsSet;
} AppBusyLampLook;
extern AppBusyLampLook appBusyLampLook;

// Starts the lamp: stopped first, it takes its parent's shadow colours and
// blinks while its parent is managed. Nothing without a lamp widget.
void AppBusyLampOn(AppBusyLamp *lamp);
// Stops it (when its widget exists and is managed) in the off colour.
void AppBusyLampOff(AppBusyLamp *lamp);

#ifdef __cplusplus
}
#endif
