// Clicks on the merge buttons of a running tarvel_diff, for the tests that
// drive it as a user would: the buttons share the bottom row of the window
// in equal widths, in this order.
#pragma once

#include <X11/Xlib.h>

#include "xtest_support.h"

namespace difftool {

enum MergeButton { PREVIOUS, NEXT, TAKE_LEFT, TAKE_RIGHT, TAKE_BOTH, SAVE, MERGE_BUTTONS };

// Clicks BUTTON of the merge window W.
inline void clickButton(Display *dpy, Window w, MergeButton button)
{
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, w, &a);
    TvtClick(dpy, w, a.width * (2 * button + 1) / (2 * MERGE_BUTTONS), a.height - 12);
}

} // namespace difftool
