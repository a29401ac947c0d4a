// Stand-in for the combo box's arrow-button drawing (weak: the composite
// widgets' own definition takes its place when it is linked in).
#include "itemviews/ComboServices.h"

#include <Xm/XmP.h>
#include <Xm/DrawP.h>
#include <algorithm>

extern "C" __attribute__((weak)) void _XjtComboBoxDrawArrowButton(
    Display *dpy, Drawable d, GC top, GC bottom, GC fill_gc, int shadow, int x, int y, int width,
    int height, Boolean pressed, Boolean fill) {
  if (width <= 0 || height <= 0) return;
  int st = std::max(0, shadow);
  if (fill) {
    if (width > 2 * st && height > 2 * st)
      XFillRectangle(dpy, d, fill_gc, x + st, y + st, width - 2 * st, height - 2 * st);
    XmeDrawShadows(dpy, d, top, bottom, x, y, width, height, st, XmSHADOW_OUT);
  }
  int aw = std::max(4, width - 2 * st - 6), ah = std::max(4, height / 2 - 2);
  int ax = x + (width - aw) / 2, ay = y + st + 2;
  XmeDrawArrow(dpy, d, pressed ? bottom : top, pressed ? top : bottom, fill_gc, ax, ay, aw, ah, 1,
               XmARROW_DOWN);
  XFillRectangle(dpy, d, pressed ? top : bottom, ax, ay + ah + 2, aw, 2);
}
