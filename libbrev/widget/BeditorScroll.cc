// XmBeditor scrolling: the document extent, the scroll bars of a scrolled
// window and moving the view.
#include "widget/BeditorP.h"

#include <Xm/ScrollBar.h>

#include <initializer_list>

namespace {

XmBeditorWidget W(Widget w) { return (XmBeditorWidget)w; }

void scrolled(Widget bar, XtPointer client, XtPointer call)
{
  XmBeditorWidget w = W((Widget)client);
  int value = ((XmScrollBarCallbackStruct *)call)->value;
  if (w->beditor.inScrollBarUpdate)
    return;
  if (bar == w->beditor.horizontalScrollBar)
    SetupView((Widget)w, value, w->beditor.voffset);
  else
    SetupView((Widget)w, w->beditor.hoffset, value);
}

void setBar(XmBeditorWidget w, Widget bar, int wanted, int visible, int value, int page, int increment)
{
  if (!bar)
    return;
  if (wanted < visible)
    wanted = visible;
  w->beditor.inScrollBarUpdate = True;
  XtVaSetValues(bar, XmNminimum, 0, XmNmaximum, wanted, XmNsliderSize, visible, XmNvalue, value,
                XmNpageIncrement, page < 1 ? 1 : page, XmNincrement, increment, NULL);
  w->beditor.inScrollBarUpdate = False;
}

} // namespace

extern "C" {

void BeditorCreateScrollBars(XmBeditorWidget w)
{
  Widget parent = XtParent((Widget)w);
  Widget v = XtVaCreateManagedWidget("verticalScrollBar", xmScrollBarWidgetClass, parent, XmNorientation,
                                     XmVERTICAL, NULL);
  Widget h = XtVaCreateManagedWidget("horizontalScrollBar", xmScrollBarWidgetClass, parent,
                                     XmNorientation, XmHORIZONTAL, NULL);
  for (Widget bar : {v, h}) {
    XtAddCallback(bar, XmNvalueChangedCallback, scrolled, w);
    XtAddCallback(bar, XmNdragCallback, scrolled, w);
  }
  w->beditor.verticalScrollBar = v;
  w->beditor.horizontalScrollBar = h;
}

void SetupView(Widget nw, int hoffset, int voffset)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  if (hoffset < 0)
    hoffset = 0;
  if (voffset < 0)
    voffset = 0;
  if (hoffset == b.hoffset && voffset == b.voffset)
    return;
  b.hoffset = hoffset;
  b.voffset = voffset;
  _XmBeditorRepaint(nw);
  BeditorDrawCursor(nw);
}

void BeditorSetExtent(Widget nw, int width, int height)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  if (width && width != b.wantedWidth) {
    b.wantedWidth = width;
    int visible = b.textWidth;
    int value = b.hoffset;
    if (width <= visible) {
      width = visible;
      value = 0;
    }
    if (value > width - visible)
      value = width - visible;
    setBar(w, b.horizontalScrollBar, width, visible, value, visible / 2, 10);
    if (b.horizontalScrollBar && !b.scrollbarsConstant) {
      if (b.wantedWidth > w->core.width)
        XtManageChild(b.horizontalScrollBar);
      else
        XtUnmanageChild(b.horizontalScrollBar);
    }
    SetupView(nw, value, b.voffset);
  }
  if (height && height != b.wantedHeight) {
    int old = b.wantedHeight;
    b.wantedHeight = height;
    int visible = b.textHeight - b.bottomRemainder;
    if (visible < 1)
      visible = 1;
    int value = b.voffset;
    if (b.keepPosition && old) {
      value += height - old;
      b.keepPosition = False;
    }
    if (value > height - visible)
      value = height - visible;
    if (value < 0)
      value = 0;
    setBar(w, b.verticalScrollBar, height, visible, value, visible, b.lineHeight);
    if (b.verticalScrollBar && !b.scrollbarsConstant) {
      if (b.wantedHeight > w->core.height)
        XtManageChild(b.verticalScrollBar);
      else
        XtUnmanageChild(b.verticalScrollBar);
    }
    SetupView(nw, b.hoffset, value);
  }
}

void BeditorSetExtentAll(Widget nw, int width, int height)
{
  BeditorDoc *doc = W(nw)->beditor.doc;
  for (int i = 0; i < doc->viewCount; i++)
    BeditorSetExtent((Widget)doc->views[i], width, height);
}

} // extern "C"
