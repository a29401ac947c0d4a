// XmBeditor scrolling: the document extent, the scroll bars of a scrolled
// window and moving the view.
#include "widget/BeditorP.h"

#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>

#include <initializer_list>

namespace {

XmBeditorWidget W(Widget w) { return (XmBeditorWidget)w; }

void scrolled(Widget bar, XtPointer client, XtPointer call)
{
  // Motif hands the bar's new position in `value`, whichever callback list fired. While this view
  // itself sets a bar, `inScrollBarUpdate` is raised and the call is dropped, so the view does not
  // answer its own change. The -1 passed to SetupView leaves the other axis alone.
  XmBeditorWidget w = W((Widget)client);
  int value = ((XmScrollBarCallbackStruct *)call)->value;
  if (w->beditor.inScrollBarUpdate)
    return;
  if (bar == w->beditor.horizontalScrollBar)
    SetupView((Widget)w, value, -1);
  else if (bar == w->beditor.verticalScrollBar)
    SetupView((Widget)w, -1, value);
}

void setBar(XmBeditorWidget w, Widget bar, int wanted, int visible, int value, int page, int increment)
{
  if (!bar)
    return;
  // Motif wants the slider no larger than the bar's range, so a document smaller than the view
  // gets a range of exactly `visible` and the slider fills the bar. The flag around XtVaSetValues
  // keeps `scrolled` from acting on this view meanwhile.
  if (wanted < visible)
    wanted = visible;
  w->beditor.inScrollBarUpdate = True;
  XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, wanted, XmNsliderSize, visible, XmNvalue, value,
                XmNpageIncrement, page < 1 ? 1 : page, XmNincrement, increment, NULL);
  w->beditor.inScrollBarUpdate = False;
}

// The bar shows the view's offset; then the other users of the bar (views
// sharing it) hear of the new value through its value-changed callbacks.
void tellBar(XmBeditorWidget w, Widget bar, int value)
{
  if (!bar || !XtIsRealized((Widget)w))
    return;
  int current = 0, maximum = 0, slider = 0;
  XtVaGetValues(bar, XmNvalue, &current, XmNmaximum, &maximum, XmNsliderSize, &slider, NULL);
  // Setting XmNvalue through XtVaSetValues runs no callbacks, hence the explicit call below. A
  // value outside 0..maximum - slider is not written to the bar, yet the callbacks still report
  // it.
  if (current != value && value >= 0 && value <= maximum - slider) {
    w->beditor.inScrollBarUpdate = True;
    XtVaSetValues(bar, XmNvalue, value, NULL);
    w->beditor.inScrollBarUpdate = False;
  }
  XmScrollBarCallbackStruct cb{};
  cb.reason = XmCR_VALUE_CHANGED;
  cb.value = value;
  Boolean was = w->beditor.inScrollBarUpdate;
  w->beditor.inScrollBarUpdate = True; // this view is there already
  XtCallCallbacks(bar, XmNvalueChangedCallback, &cb);
  w->beditor.inScrollBarUpdate = was;
}

// Any of these lists may report a move. `scrolled` reads just `value` from the call data, so one
// handler serves them all.
const char *const kBarLists[] = {XmNvalueChangedCallback, XmNincrementCallback,   XmNdecrementCallback,
                                 XmNpageIncrementCallback, XmNpageDecrementCallback, XmNtoTopCallback,
                                 XmNtoBottomCallback,     XmNdragCallback};

} // namespace

extern "C" {

void BeditorSetupScrollBar(XmBeditorWidget w, Widget bar, unsigned char orientation)
{
  if (!bar)
    return;
  // Removing first keeps a second setup of the same bar from registering `scrolled` twice.
  // XtRemoveCallback matches the procedure together with its client data, so the entry of another
  // view sharing the bar stays.
  for (const char *list : kBarLists) {
    XtRemoveCallback(bar, (String)list, scrolled, w);
    XtAddCallback(bar, (String)list, scrolled, w);
  }
  XtVaSetValues(bar, XmNorientation, orientation, XmNminimum, 0, XmNvalue, 0, XmNtraversalOn, False, NULL);
}

void BeditorCreateScrollBars(XmBeditorWidget w)
{
  Widget parent = XtParent((Widget)w);
  // Range and slider both start at the widget's size, so the bars show a full slider until
  // BeditorSetExtent supplies the document's extent. The lower bound of 1 keeps the range from
  // being empty.
  int width = w->core.width < 2 ? 1 : w->core.width, height = w->core.height < 2 ? 1 : w->core.height;
  Widget h = XtVaCreateManagedWidget("HorScrollBar", xmScrollBarWidgetClass, parent, XmNorientation,
                                     XmHORIZONTAL, XmNmaximum, width, XmNsliderSize, width,
                                     XmNpageIncrement, width, XmNincrement, 1, NULL);
  Widget v = XtVaCreateManagedWidget("VertScrollBar", xmScrollBarWidgetClass, parent, XmNorientation,
                                     XmVERTICAL, XmNmaximum, height, XmNsliderSize, height,
                                     XmNpageIncrement, height, NULL);
  BeditorSetupScrollBar(w, h, XmHORIZONTAL);
  BeditorSetupScrollBar(w, v, XmVERTICAL);
  w->beditor.verticalScrollBar = v;
  w->beditor.horizontalScrollBar = h;
}

// A negative offset means "leave this axis". When nothing changes the call returns before any
// repaint, which also ends the loop view, bar, callback, view. Offsets are taken as given;
// BeditorSetExtent and XmBeditorSetYOffset bound them beforehand.
void SetupView(Widget nw, int hoffset, int voffset)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  bool hmoved = hoffset >= 0 && hoffset != b.hoffset;
  bool vmoved = voffset >= 0 && voffset != b.voffset;
  if (!hmoved && !vmoved)
    return;
  if (hmoved)
    b.hoffset = hoffset;
  if (vmoved)
    b.voffset = voffset;
  // Lines are drawn at their document position less the offsets: the text
  // window is the size of the view and is redrawn instead of moved.
  if (hmoved)
    _XmBeditorMoveGrid(nw);
  _XmBeditorRepaint(nw);
  BeditorDrawCursor(nw);
  // The bars are told last, when the offsets are stored and this view is drawn, because the
  // callbacks may move other views at once.
  if (hmoved)
    tellBar(w, b.horizontalScrollBar, b.hoffset);
  if (vmoved)
    tellBar(w, b.verticalScrollBar, b.voffset);
}

void XmBeditorSetupView(Widget w, int x, int y) { SetupView(w, x, y); }

int XmBeditorGetYOffset(Widget w) { return W(w)->beditor.voffset; }

void XmBeditorSetYOffset(Widget nw, int y)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  if (!b.verticalScrollBar) {
    SetupView(nw, -1, y);
    return;
  }
  // This is the same visible height that BeditorSetExtent gives the bar as its slider. With
  // textHeight 205, bottomRemainder 5 and a maximum of 1000, V is 200 and a y of 900 becomes 800.
  // The test against 0 comes second, so that a range shorter than V still ends at 0.
  int V = b.textHeight - b.bottomRemainder;
  if (V < 1)
    V = 1;
  int maximum = 0;
  XtVaGetValues(b.verticalScrollBar, XmNmaximum, &maximum, NULL);
  if (y > maximum - V)
    y = maximum - V;
  if (y < 0)
    y = 0;
  // The final True makes the bar run its value-changed callbacks: the view moves through
  // `scrolled` and SetupView, not directly from here.
  XmScrollBarSetValues(b.verticalScrollBar, y, V, b.lineHeight, V, True);
}

// Drag scrolling with the middle button, when the parent is a scrolled
// window: the pointer's root position is kept in the bars' user data.
void _XmBeditorStartDragScroll(Widget nw, XEvent *event, String *, Cardinal *)
{
  XmBeditorPart &b = W(nw)->beditor;
  if (!XmIsScrolledWindow(XtParent(nw)) || !event || !b.horizontalScrollBar || !b.verticalScrollBar)
    return;
  XtVaSetValues(b.horizontalScrollBar, XmNuserData, (XtPointer)(long)event->xbutton.x_root, NULL);
  XtVaSetValues(b.verticalScrollBar, XmNuserData, (XtPointer)(long)event->xbutton.y_root, NULL);
}

void _XmBeditorStopDragAutoScroll(Widget, XEvent *, String *, Cardinal *) {}

// With a keyword parameter the view moves by the vertical bar's own increments; without one it
// follows the pointer from the root position that _XmBeditorStartDragScroll or the previous motion
// stored.
void _XmBeditorDragScroll(Widget nw, XEvent *event, String *params, Cardinal *count)
{
  XmBeditorPart &b = W(nw)->beditor;
  if (!XmIsScrolledWindow(XtParent(nw)) || !b.horizontalScrollBar || !b.verticalScrollBar)
    return;
  if (count && *count > 0) {
    int value = 0, maximum = 0, page = 0, increment = 0;
    XtVaGetValues(b.verticalScrollBar, XmNvalue, &value, XmNmaximum, &maximum, XmNpageIncrement, &page,
                  XmNincrement, &increment, NULL);
    int by;
    switch (BeditorMotionKeyword(params[0])) {
    case BEDITOR_MOVE_UP: by = -increment; break;
    case BEDITOR_MOVE_DOWN: by = increment; break;
    case BEDITOR_MOVE_PAGE_UP: by = -page; break;
    case BEDITOR_MOVE_PAGE_DOWN: by = page; break;
    case BEDITOR_MOVE_HALF_PAGE_UP: by = -page / 2; break;
    case BEDITOR_MOVE_HALF_PAGE_DOWN: by = page / 2; break;
    default: return;
    }
    value += by;
    if (value < 0)
      value = 0;
    // This bound is only coarse; XmBeditorSetYOffset takes the visible height off the maximum as
    // well.
    if (value > maximum)
      value = maximum;
    XmBeditorSetYOffset(nw, value);
    return;
  }
  if (!event || event->type != MotionNotify)
    return;
  int xy[2] = {-1, -1};
  Widget bars[2] = {b.horizontalScrollBar, b.verticalScrollBar};
  int pointer[2] = {event->xmotion.x_root, event->xmotion.y_root};
  for (int i = 0; i < 2; i++) {
    XtPointer stored = nullptr;
    int value = 0, maximum = 0, slider = 0;
    XtVaGetValues(bars[i], XmNuserData, &stored, XmNvalue, &value, XmNmaximum, &maximum, XmNsliderSize,
                  &slider, NULL);
    // The text follows the pointer: stored 400, pointer now at 385 and value 100 give 115. A
    // result outside the range leaves -1, so that axis keeps its offset.
    int wanted = (int)(long)stored - pointer[i] + value;
    if (wanted >= 0 && wanted <= maximum - slider)
      xy[i] = wanted;
    // The stored position advances even when the step was not taken, so the next motion is
    // measured from here.
    XtVaSetValues(bars[i], XmNuserData, (XtPointer)(long)pointer[i], NULL);
  }
  SetupView(nw, xy[0], xy[1]);
}

void BeditorSetExtent(Widget nw, int width, int height)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  // Zero means "no change" for either dimension, and an unchanged extent skips the work.
  // `wantedWidth` keeps the document's real width, since `width` itself may be raised to the
  // visible width below.
  if (width && width != b.wantedWidth) {
    b.wantedWidth = width;
    int visible = b.textWidth;
    int value = b.hoffset;
    if (width <= visible) {
      width = visible;
      value = 0;
    }
    // The offset may not show space past the right edge: offset 300 in a view of 500 drops to 200
    // when the width becomes 700.
    if (value > width - visible)
      value = width - visible;
    setBar(w, b.horizontalScrollBar, width, visible, value, visible / 2, 10);
    if (b.horizontalScrollBar && !b.scrollbarsConstant) {
      if (b.wantedWidth > w->core.width)
        XtManageChild(b.horizontalScrollBar);
      else
        XtUnmanageChild(b.horizontalScrollBar);
    }
    SetupView(nw, value, -1);
  }
  if (height && height != b.wantedHeight) {
    int old = b.wantedHeight;
    b.wantedHeight = height;
    int visible = b.textHeight - b.bottomRemainder;
    if (visible < 1)
      visible = 1;
    int value = b.voffset;
    // `keepPosition` holds the distance to the document's end for one change of height: growing
    // from 1000 to 1200 moves offset 400 to 600. A first extent, with no old height, leaves the
    // flag set for the next.
    if (b.keepPosition && old) {
      value += height - old;
      b.keepPosition = False;
    }
    if (value > height - visible)
      value = height - visible;
    if (value < 0)
      value = 0;
    // The bar gets its new range before SetupView runs, so that the value tellBar checks there is
    // measured against the new maximum.
    setBar(w, b.verticalScrollBar, height, visible, value, visible, b.lineHeight);
    if (b.verticalScrollBar && !b.scrollbarsConstant) {
      if (b.wantedHeight > w->core.height)
        XtManageChild(b.verticalScrollBar);
      else
        XtUnmanageChild(b.verticalScrollBar);
    }
    SetupView(nw, -1, value);
  }
}

// Extents, offsets and bars belong to the view, so a document shown in several views passes its
// new size to each of them.
void BeditorSetExtentAll(Widget nw, int width, int height)
{
  BeditorDoc *doc = W(nw)->beditor.doc;
  for (int i = 0; i < doc->viewCount; i++)
    BeditorSetExtent((Widget)doc->views[i], width, height);
}

} // extern "C"
