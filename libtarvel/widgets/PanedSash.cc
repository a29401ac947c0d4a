// XjtPanedWindow sashes: dragging with the pointer (track lines follow it,
// the panes change on release) and moving with the arrow keys (presses
// gathered for the multi-click time, then applied at once).
#include "widgets/PanedP.h"

#include <Xm/SashP.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <cctype>

namespace {

// Turns sash input into new desired extents of the panes and hands these to _XjtPanedRefigure and
// _XjtPanedCommit. A drag comes as the actions S, M and C in that order: S picks the panes on both
// sides and the start coordinate, each M works the layout out again from that start, and C commits
// it. Keys (K) only add to increment_count until keyTimer applies the sum. Both ways share
// top_pane, bottom_pane and olddy. Track lines are drawn by inverting pixels, so a second drawing
// removes a line, and olddy must tell where one stands.
Widget paneAt(Widget w, int i) { return PW(w).managed_children[i]; }

// The index of the sash's pane among the managed panes, or -1.
int paneIndexOf(Widget w, Widget pane)
{
  for (int i = 0; i < PW(w).pane_count; i++)
    if (paneAt(w, i) == pane)
      return i;
  return -1;
}

// A pane whose minimum equals its maximum has a fixed extent and cannot take up a move.
bool adjustable(Widget pane) { return PANE(pane).min != PANE(pane).max; }

// The pane below (after) the sash of pane index that a move changes.
XjtPanedWindowConstraintPtr findBottom(Widget w, int index)
{
  int n = PW(w).pane_count;
  // For the last pane the search starts at the pane itself: with 3 panes and index 2 it looks at
  // 2, not past the end.
  for (int i = index + 1 < n ? index + 1 : index; i < n; i++)
    if (adjustable(paneAt(w, i)))
      return (XjtPanedWindowConstraintPtr)paneAt(w, i)->core.constraints;
  // With no adjustable pane the last one is returned, so the result is not null; this needs at
  // least one managed pane, which callers ensure by checking the index first.
  return (XjtPanedWindowConstraintPtr)paneAt(w, n - 1)->core.constraints;
}

// The pane above (before) it.
XjtPanedWindowConstraintPtr findTop(Widget w, int index)
{
  for (int i = index; i >= 0; i--)
    if (adjustable(paneAt(w, i)))
      return (XjtPanedWindowConstraintPtr)paneAt(w, i)->core.constraints;
  return (XjtPanedWindowConstraintPtr)paneAt(w, 0)->core.constraints;
}

// Only marks the lines as not drawn; unlike eraseTrack it leaves the screen as it is.
void forgetTrack(Widget w)
{
  for (int i = 0; i < PW(w).pane_count; i++)
    PANE(paneAt(w, i)).olddy = -99;
}

// The track line before pane at major position pos.
void drawLine(Widget w, Widget pane, int pos)
{
  if (!PW(w).flipgc || !XtIsRealized(w))
    return;
  Widget sep = PANE(pane).separator;
  int t = sep ? PW_MAJOR(w, sep) : 2;
  // Centres the line in the gap before the pane: spacing 8 and a separator of 2 put the line for
  // position 100 at 95.
  int at = pos - ((int)PW(w).spacing + t) / 2;
  if (PW_VERTICAL(w))
    XFillRectangle(XtDisplay(w), XtWindow(w), PW(w).flipgc, 0, at, w->core.width, 2);
  else
    XFillRectangle(XtDisplay(w), XtWindow(w), PW(w).flipgc, at, 0, 2, w->core.height);
}

void drawTrack(Widget w)
{
  // Starts at 1 because the first pane has no gap before it.
  for (int i = 1; i < PW(w).pane_count; i++) {
    Widget pane = paneAt(w, i);
    XjtPanedWindowConstraintPart *c = &PANE(pane);
    if (c->olddy == c->dy)
      continue;
    if (c->olddy != -99)
      drawLine(w, pane, c->olddy);
    drawLine(w, pane, c->dy);
    c->olddy = c->dy;
  }
}

void eraseTrack(Widget w)
{
  for (int i = 1; i < PW(w).pane_count; i++) {
    Widget pane = paneAt(w, i);
    if (PANE(pane).olddy != -99)
      drawLine(w, pane, PANE(pane).olddy);
    PANE(pane).olddy = -99;
  }
}

void keyTimer(XtPointer closure, XtIntervalId *)
{
  Widget sash = (Widget)closure;
  Widget w = XtParent(sash);
  XjtPanedWindowPart *p = &PW(w);
  // A zero timer makes the next key press start a new gathering period.
  p->timer = 0;
  int index = paneIndexOf(w, PANE(sash).sash);
  int increment = p->increment_count;
  p->increment_count = 0;
  p->top_pane = p->bottom_pane = NULL;
  // The pane may have been unmanaged between the key press and the timeout.
  if (index < 0 || p->pane_count == 0)
    return;
  // The pane that grows is chosen by sign: -10 takes a bottom pane from 50 to 60, +10 does the
  // same for a top pane.
  if (increment < 0)
    p->bottom_pane = findBottom(w, index);
  else
    p->top_pane = findTop(w, index);
  forgetTrack(w);
  _XjtPanedResetDesired(w);
  int direction;
  if (p->top_pane) {
    p->top_pane->panedw.dheight = std::max(1, p->top_pane->panedw.dheight + increment);
    direction = PANED_UPPER;
  } else if (p->bottom_pane) {
    p->bottom_pane->panedw.dheight = std::max(1, p->bottom_pane->panedw.dheight - increment);
    direction = PANED_LOWER;
  } else {
    return;
  }
  _XjtPanedRefigure(w, index, direction, False, False);
  _XjtPanedCommit(w, NULL);
}

} // namespace

void _XjtPanedMakeTrackGC(Widget w)
{
  if (PW(w).flipgc)
    return;
  Display *dpy = XtDisplay(w);
  Screen *scr = XtScreen(w);
  // A GC serves only drawables of the depth it was made for, so another depth than the screen's
  // default needs a pixmap of that depth; it can be freed once the GC exists.
  bool ownPixmap = w->core.depth != (Cardinal)DefaultDepthOfScreen(scr);
  Drawable d = ownPixmap ? XCreatePixmap(dpy, RootWindowOfScreen(scr), 1, 1, w->core.depth)
                         : RootWindowOfScreen(scr);
  XGCValues v;
  v.function = GXinvert;
  v.foreground = w->core.background_pixel;
  // Lets the lines show over the child windows, which would otherwise clip them.
  v.subwindow_mode = IncludeInferiors;
  PW(w).flipgc = XCreateGC(dpy, d, GCFunction | GCForeground | GCSubwindowMode, &v);
  if (ownPixmap)
    XFreePixmap(dpy, (Pixmap)d);
  _XjtPanedTrackClip(w);
}

// Limits the lines to the widget's area less its managed sashes, as they are placed at the time of
// the call.
void _XjtPanedTrackClip(Widget w)
{
  if (!PW(w).flipgc)
    return;
  Region region = XCreateRegion();
  XRectangle all = {0, 0, w->core.width, w->core.height};
  XUnionRectWithRegion(&all, region, region);
  CompositeWidget cw = (CompositeWidget)w;
  for (Cardinal i = 0; i < cw->composite.num_children; i++) {
    Widget c = cw->composite.children[i];
    if (!XmIsSash(c) || !XtIsManaged(c))
      continue;
    Region sash = XCreateRegion();
    // The core size leaves out the border: width 10 with border 1 covers 12 pixels.
    XRectangle r = {c->core.x, c->core.y, (unsigned short)(c->core.width + 2 * c->core.border_width),
                    (unsigned short)(c->core.height + 2 * c->core.border_width)};
    XUnionRectWithRegion(&r, sash, sash);
    XSubtractRegion(region, sash, region);
    XDestroyRegion(sash);
  }
  XSetRegion(XtDisplay(w), PW(w).flipgc, region);
  XDestroyRegion(region);
}

void _XjtPanedSashAction(Widget sash, XtPointer paneP, XtPointer callData)
{
  Widget w = XtParent(sash);
  SashCallData data = (SashCallData)callData;
  XjtPanedWindowPart *p = &PW(w);
  if (!data || data->num_params < 1) {
    XmeWarning(w, (char *)"Too few parameters.");
    return;
  }
  XEvent *ev = data->event;
  bool vertical = PW_VERTICAL(w);
  // Without a usable event the coordinate stays at the start, which makes the offset 0.
  int coord = p->starty;
  if (ev) {
    switch (ev->type) {
    case ButtonPress:
    case ButtonRelease:
      coord = vertical ? ev->xbutton.y_root : ev->xbutton.x_root;
      break;
    case KeyPress:
      coord = vertical ? ev->xkey.y_root : ev->xkey.x_root;
      break;
    case MotionNotify:
      coord = vertical ? ev->xmotion.y_root : ev->xmotion.x_root;
      break;
    default:
      break;
    }
  }
  Widget pane = (Widget)paneP;
  int index = paneIndexOf(w, pane);
  char action = (char)toupper((unsigned char)data->params[0][0]);
  if (action == 'K') {
    if (ev && ev->type == KeyRelease)
      return;
    if (data->num_params < 3) {
      XmeWarning(w, (char *)"Too few parameters.");
      return;
    }
    char dir = data->params[2][0];
    // Keys across the direction of the panes give 0, such as L when they are stacked vertically.
    int increment = (vertical && dir == 'U') || (!vertical && dir == 'L')   ? -1
                    : (vertical && dir == 'D') || (!vertical && dir == 'R') ? 1
                                                                            : 0;
    if (data->params[1][0] == 'L')
      increment *= 10;
    // Later presses neither restart the timer nor move anything: three single D steps within the
    // period arrive as one move of 3.
    if (!p->timer) {
      p->increment_count = (short)increment;
      p->timer = XtAppAddTimeOut(XtWidgetToApplicationContext(w),
                                 (unsigned long)XtGetMultiClickTime(XtDisplay(w)), keyTimer, (XtPointer)sash);
    } else {
      p->increment_count = (short)(p->increment_count + increment);
    }
    return;
  }
  if (index < 0)
    return;
  switch (action) {
  case 'S':
    p->bottom_pane = findBottom(w, index);
    p->top_pane = findTop(w, index);
    p->starty = coord;
    forgetTrack(w);
    break;
  case 'M': {
    // The offset counts from the start of the drag, so it must be added to reset extents and not
    // to those of the previous motion.
    _XjtPanedResetDesired(w);
    int offset = coord - p->starty;
    int direction = PANED_LOWER;
    if (offset > 0 && p->top_pane) {
      p->top_pane->panedw.dheight = std::max(1, p->top_pane->panedw.dheight + offset);
      direction = PANED_UPPER;
    } else if (p->bottom_pane) {
      int &h = p->bottom_pane->panedw.dheight;
      // An offset of -15 takes the bottom pane from 50 to 65; a positive one as large as the pane
      // leaves 1.
      h = offset >= h ? 1 : h - offset;
    }
    _XjtPanedRefigure(w, index, direction, False, True);
    drawTrack(w);
    break;
  }
  case 'C':
    // The lines go before the panes change, while inverting the same pixels still restores them.
    eraseTrack(w);
    _XjtPanedCommit(w, NULL);
    break;
  default:
    XmeWarning(w, (char *)"Invalid 1st parameter.");
  }
}
