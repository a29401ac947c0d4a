// XmBeditor's tab-stop grid: with `showGrid` on, one small sash window per
// tab stop in the top margin and a vertical line through the text at each
// stop; dragging a sash with button 1 changes that stop's width.
#include "widget/BeditorP.h"

#include <Xm/Xm.h>

namespace {

XmBeditorPart &P(Widget w) { return ((XmBeditorWidget)w)->beditor; }

const int SashBorder = 2;

// Window x of the stop after the first `index` + 1 widths: the text origin
// plus the running sum, less the horizontal offset (text window pixels).
int stopX(Widget w, int index)
{
  XmBeditorPart &b = P(w);
  int sum = 0;
  for (int i = 0; i <= index && i < b.tabCount; i++)
    sum += b.tabstopList[i];
  return b.leftSpace - b.minLbearing - b.hoffset + sum;
}

int sashSize(Widget w)
{
  int size = P(w).marginHeight - 2 * SashBorder;
  return size > 1 ? size : 1;
}

// Where sash `index` goes in the widget window: its inside starts 2 pixels
// left of the stop, so that a drag's pointer x less 2 is the stop's move.
void placeOf(Widget w, int index, int *x, int *y)
{
  XmBeditorWidget ew = (XmBeditorWidget)w;
  XmBeditorPart &b = ew->beditor;
  *x = b.textX + stopX(w, index) - 2 - SashBorder;
  *y = ew->primitive.shadow_thickness + ew->primitive.highlight_thickness;
}

// Rounds the stops of a fixed-width widget to whole characters (at least one).
void roundStops(Widget w)
{
  XmBeditorPart &b = P(w);
  if (!b.fixedWidth || b.charWidth <= 0)
    return;
  for (int i = 0; i < b.tabCount; i++) {
    int &s = b.tabstopList[i];
    s = (s + b.charWidth / 2) / b.charWidth * b.charWidth;
    if (s < b.charWidth)
      s = b.charWidth;
  }
}

int blankWidth(Widget w)
{
  XmBeditorPart &b = P(w);
  return b.slots[0].font ? XTextWidth(b.slots[0].font, " ", 1) : b.charWidth;
}

} // namespace

extern "C" {

void _XmBeditorInitGrid(Widget w)
{
  XmBeditorPart &b = P(w);
  if (!b.showGrid || !XtIsRealized(w) || b.gridSashes)
    return;
  Display *dpy = XtDisplay(w);
  b.gridSashes = (Window *)XtCalloc((Cardinal)b.tabCount, sizeof(Window));
  b.gridSashCount = b.tabCount;
  XSetWindowAttributes a;
  a.background_pixel = b.background;
  a.border_pixel = BlackPixelOfScreen(XtScreen(w));
  a.event_mask = ButtonPressMask | ButtonReleaseMask | Button1MotionMask;
  a.cursor = XCreateFontCursor(dpy, 108 /* XC_sb_h_double_arrow */);
  unsigned size = (unsigned)sashSize(w);
  for (int i = 0; i < b.tabCount; i++) {
    int x, y;
    placeOf(w, i, &x, &y);
    Window s = XCreateWindow(dpy, XtWindow(w), x, y, size, size, SashBorder, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixel | CWBorderPixel | CWEventMask | CWCursor, &a);
    // Its button events go to the widget's translations.
    XtRegisterDrawable(dpy, s, w);
    XMapRaised(dpy, s);
    b.gridSashes[i] = s;
  }
  XFreeCursor(dpy, a.cursor);
}

void _XmBeditorDestroyGrid(Widget w)
{
  XmBeditorPart &b = P(w);
  if (!b.gridSashes)
    return;
  for (int i = 0; i < b.gridSashCount; i++) {
    XtUnregisterDrawable(XtDisplay(w), b.gridSashes[i]);
    XDestroyWindow(XtDisplay(w), b.gridSashes[i]);
  }
  XtFree((char *)b.gridSashes);
  b.gridSashes = nullptr;
  b.gridSashCount = 0;
}

void _XmBeditorMoveGrid(Widget w)
{
  roundStops(w);
  XmBeditorPart &b = P(w);
  if (b.gridSashCount != (b.showGrid ? b.tabCount : 0)) {
    _XmBeditorDestroyGrid(w);
    _XmBeditorInitGrid(w);
    return;
  }
  for (int i = 0; i < b.gridSashCount; i++) {
    int x, y;
    placeOf(w, i, &x, &y);
    XMoveWindow(XtDisplay(w), b.gridSashes[i], x, y);
  }
}

void _XmBeditorDrawGrid(Widget w, Boolean all)
{
  // The grid's lines are part of every drawn line (_XmBeditorDrawGridLines):
  // drawing the view draws them.
  if (all)
    DrawDocument(w);
  else
    _XmBeditorRepaint(w);
}

void _XmBeditorDrawGridLines(Widget w, Drawable d, int height)
{
  XmBeditorPart &b = P(w);
  if (!b.showGrid)
    return;
  for (int i = 0; i < b.tabCount; i++) {
    int x = stopX(w, i);
    if (x >= b.textWidth)
      break;
    if (x >= 0)
      XDrawLine(XtDisplay(w), d, b.gridGC, x, 0, x, height - 1);
  }
}

int _XmBeditorGridSash(Widget w, XEvent *event)
{
  XmBeditorPart &b = P(w);
  if (!event || (event->type != ButtonPress && event->type != ButtonRelease && event->type != MotionNotify))
    return -1;
  for (int i = 0; i < b.gridSashCount; i++)
    if (b.gridSashes[i] == event->xany.window)
      return i;
  return -1;
}

void _XmBeditorDragSash(Widget w, int index, XEvent *event)
{
  XmBeditorPart &b = P(w);
  int x = event->type == MotionNotify ? event->xmotion.x : event->xbutton.x;
  int width = b.tabstopList[index] + x - 2;
  if (width <= blankWidth(w))
    return;
  b.tabstopList[index] = width;
  _XmBeditorMoveGrid(w);
}

void _XmBeditorEndSashDrag(Widget w, XEvent *event)
{
  XUngrabPointer(XtDisplay(w), event->xbutton.time);
  DrawDocument(w);
}

void XmBeditorAddTabSash(Widget w)
{
  XmBeditorPart &b = P(w);
  int *list = (int *)XtMalloc((Cardinal)(sizeof(int) * (size_t)(b.tabCount + 2)));
  for (int i = 0; i < b.tabCount; i++)
    list[i] = b.tabstopList[i];
  list[b.tabCount] = b.tabCount > 0 ? b.tabstopList[b.tabCount - 1] : 8 * blankWidth(w);
  list[b.tabCount + 1] = 0;
  if (b.ownTabs)
    XtFree((char *)b.tabstopList);
  b.tabstopList = list;
  b.ownTabs = True;
  b.tabCount++;
  _XmBeditorDestroyGrid(w);
  _XmBeditorInitGrid(w);
  if (XtIsRealized(w))
    DrawDocument(w);
}

void XmBeditorDeleteTabSash(Widget w)
{
  XmBeditorPart &b = P(w);
  if (b.tabCount <= 1)
    return;
  b.tabCount--;
  b.tabstopList[b.tabCount] = 0;
  _XmBeditorDestroyGrid(w);
  _XmBeditorInitGrid(w);
  if (XtIsRealized(w))
    DrawDocument(w);
}

} // extern "C"
