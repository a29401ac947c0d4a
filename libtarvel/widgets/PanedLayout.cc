// XjtPanedWindow layout: the managed panes, sharing the major extent
// between them (refigure), placing panes, separators and sashes (commit),
// change_managed and the geometry manager.
#include "widgets/PanedP.h"

#include <Xm/SashP.h>
#include <Xm/XmP.h>

#include <algorithm>

namespace {

// Works on int so that negative or oversized intermediate results compare correctly before they
// are narrowed to a Dimension.
int clampTo(int v, Dimension min, Dimension max) { return v < (int)min ? (int)min : v > (int)max ? (int)max : v; }

// Valid for indexes below pane_count, since the panes stand at the front of managed_children.
Widget paneAt(Widget w, int i) { return PW(w).managed_children[i]; }

// The position along the major axis that centres a child of major extent
// ext (and border bw) in the gap after pane.
int gapCentre(Widget w, Widget pane, int ext, int bw)
{
  // Uses the pane's actual geometry and not dy, so the pane has to be configured first. A pane at
  // 3 with length 100, no border, spacing 8 and a sash of 10 gives 3 + 100 + 4 - 5 = 102.
  return PW_MAJOR_POS(w, pane) + PW_MAJOR(w, pane) + 2 * pane->core.border_width + PW(w).spacing / 2 - ext / 2 - bw;
}

} // namespace

// Rebuilds the array in child list order, which puts the managed panes before the managed helpers.
// It has to run again whenever helpers are managed or unmanaged; pane_count is left to the caller.
void _XjtPanedListManaged(Widget w)
{
  CompositeWidget c = (CompositeWidget)w;
  XjtPanedWindowPart *p = &PW(w);
  p->num_managed_children = 0;
  for (Cardinal i = 0; i < c->composite.num_children; i++) {
    Widget child = c->composite.children[i];
    if (!XtIsManaged(child))
      continue;
    if (p->num_managed_children >= p->num_slots) {
      p->num_slots += 10;
      p->managed_children = (WidgetList)XtRealloc((char *)p->managed_children,
                                                  (Cardinal)(p->num_slots * sizeof(Widget)));
    }
    p->managed_children[p->num_managed_children++] = child;
  }
}

// Returns the major extent that the desired sizes add up to, or 0 if the widget already has it, so
// callers can test the result as "must change".
Dimension _XjtPanedNeededExtent(Widget w)
{
  XjtPanedWindowPart *p = &PW(w);
  int sum = 0;
  for (int i = 0; i < p->pane_count; i++) {
    Widget pane = paneAt(w, i);
    sum += PANE(pane).dheight + 2 * pane->core.border_width + p->spacing;
  }
  // The loop added spacing after the last pane too, which is taken off here. Panes of 100 and 150
  // with margin 3 and spacing 8 give 266 + 6 - 8 = 264.
  if (p->pane_count > 0)
    sum += 2 * p->margin_height - p->spacing;
  if (sum < 1)
    sum = 1;
  return sum == (int)PW_MAJOR(w, w) ? 0 : (Dimension)std::min(sum, 65535);
}

// Asks the parent for a new major extent with the minor one unchanged, and returns the extent that
// results.
Dimension _XjtPanedAskExtent(Widget w, Dimension wanted)
{
  if (wanted < 1)
    wanted = 1;
  Dimension minor = PW_MINOR(w, w);
  Dimension rw = 0, rh = 0;
  Dimension ww = PW_VERTICAL(w) ? minor : wanted, wh = PW_VERTICAL(w) ? wanted : minor;
  switch (XtMakeResizeRequest(w, ww, wh, &rw, &rh)) {
  case XtGeometryYes:
    return wanted;
  // The parent offered a compromise. Requesting exactly that size accepts it.
  case XtGeometryAlmost:
    XtMakeResizeRequest(w, rw, rh, NULL, NULL);
    return PW_VERTICAL(w) ? rh : rw;
  default:
    return PW_MAJOR(w, w);
  }
}

// Makes the sizes the panes have now the starting point for the next refigure.
void _XjtPanedResetDesired(Widget w)
{
  for (int i = 0; i < PW(w).pane_count; i++)
    PANE(paneAt(w, i)).dheight = PW_MAJOR(w, paneAt(w, i));
}

// Returns the position after the last pane with its spacing still included, which the caller has
// to take off. With margin 3, spacing 8 and panes of 100 and 150, dy becomes 3 and 111 and the
// result is 269.
int _XjtPanedLayoutPositions(Widget w)
{
  XjtPanedWindowPart *p = &PW(w);
  int pos = p->margin_height;
  for (int i = 0; i < p->pane_count; i++) {
    Widget pane = paneAt(w, i);
    PANE(pane).dy = (Position)pos;
    pos += PANE(pane).dheight + 2 * pane->core.border_width + p->spacing;
  }
  return pos;
}

// Fits the panes to the widget by walking away from paneIndex and letting each pane take as much
// of the difference as its limits allow, then trying the other side. Only dheight and dy change;
// nothing moves on screen until _XjtPanedCommit runs.
void _XjtPanedRefigure(Widget w, int paneIndex, int direction, Boolean returnEarly, Boolean force)
{
  XjtPanedWindowPart *p = &PW(w);
  int n = p->pane_count;
  if (n == 0 || !p->refiguremode)
    return;
  paneIndex = std::max(0, std::min(paneIndex, n - 1));
  int extent = PW_MAJOR(w, w);
  auto usedNow = [&] {
    int used = 0;
    for (int i = 0; i < n; i++) {
      Widget pane = paneAt(w, i);
      XjtPanedWindowConstraintPart *c = &PANE(pane);
      // Desired sizes can arrive from outside their limits, so they are clamped before being added
      // up. The total follows the same formula as _XjtPanedNeededExtent.
      c->dheight = clampTo(c->dheight, c->min, c->max);
      used += c->dheight + 2 * pane->core.border_width + p->spacing;
    }
    return used + 2 * p->margin_height - p->spacing;
  };
  int used = usedNow();
  // Going up the list starts after the named pane, which so keeps its size while the later ones
  // can adapt. The last pane has nothing after it and starts with itself.
  int start = direction == PANED_UPPER && paneIndex < n - 1 ? paneIndex + 1 : paneIndex;
  int d = direction == PANED_UPPER ? 1 : -1;
  int startDir = d;
  int i = start;
  // Every turn either changes a pane or reverses: the bound stops a layout
  // that cannot fit.
  for (int steps = 0, turns = 0; used != extent && steps < 9 * n && turns < 4 * n + 4;) {
    if (i >= 0 && i < n) {
      XjtPanedWindowConstraintPart *c = &PANE(paneAt(w, i));
      // Panes with skip_adjust are passed over in the first direction and drawn in on the way
      // back, unless force includes them from the start.
      if (!c->skip_adjust || force || d != startDir) {
        int old = c->dheight;
        // The pane takes the whole remaining difference. With extent 250, used 400 and an old size
        // of 100, the excess of 150 is more than the pane has, so it drops to 1 and is clamped to
        // its minimum, say 20; used becomes 320 and 70 are left for the next pane.
        int wanted = extent - used + old;
        if (used - extent >= old || wanted < 2)
          wanted = 1;
        wanted = clampTo(wanted, c->min, c->max);
        used += wanted - old;
        c->dheight = wanted;
      }
      steps++;
      i += d;
      continue;
    }
    turns++;
    d = -d;
    // Both sides have now been tried. Positions are computed before the early return so that dy
    // matches the sizes reached so far.
    if (d == startDir) {
      int end = _XjtPanedLayoutPositions(w);
      if (returnEarly)
        return;
      int over = end + p->margin_height - p->spacing - extent;
      // The panes end short of the edge because none that was allowed to could grow further; the
      // rest stays empty.
      if (over <= 0)
        break;
      // The panes still run past the edge, so the named pane gives up the excess itself, down to
      // its minimum, before another round.
      XjtPanedWindowConstraintPart *c = &PANE(paneAt(w, paneIndex));
      c->dheight = over >= c->dheight ? 1 : c->dheight - over;
      used = usedNow();
    }
    // Pane 0 has nothing before it, so on the way back it takes part itself.
    i = paneIndex == 0 && d == -1 ? paneIndex : paneIndex + d;
  }
  _XjtPanedLayoutPositions(w);
}

// margin_width is the margin across the panes and margin_height the one along them, in either
// orientation.
void _XjtPanedConfigure(Widget w, Widget child, Position majorPos, Dimension minorExt, Dimension majorExt)
{
  if (majorExt < 1)
    majorExt = 1;
  if (PW_VERTICAL(w))
    XtConfigureWidget(child, (Position)PW(w).margin_width, majorPos, minorExt, majorExt, child->core.border_width);
  else
    XtConfigureWidget(child, majorPos, (Position)PW(w).margin_width, majorExt, minorExt, child->core.border_width);
}

void _XjtPanedPlaceSash(Widget w, Widget pane)
{
  Widget sash = PANE(pane).sash;
  if (!sash)
    return;
  int minorW = PW_MINOR(w, w);
  int sashMinor = PW_MINOR(w, sash);
  // A negative indent counts from the far edge: width 200, indent -10 and a sash of 10 without
  // border give 180. A result that does not fit falls back to 0.
  int minorPos = PW(w).sash_indent >= 0 ? PW(w).sash_indent
                                        : minorW + PW(w).sash_indent - sashMinor - 2 * sash->core.border_width;
  if (minorPos < 0 || minorPos > minorW - sashMinor)
    minorPos = 0;
  int majorPos = gapCentre(w, pane, PW_MAJOR(w, sash), sash->core.border_width);
  if (PW_VERTICAL(w)) {
    sash->core.x = (Position)minorPos;
    sash->core.y = (Position)majorPos;
  } else {
    sash->core.x = (Position)majorPos;
    sash->core.y = (Position)minorPos;
  }
  // Before realization the core fields are enough, since the window will be created there.
  // Afterwards the window is moved and raised, because a sash larger than the spacing overlaps its
  // panes.
  if (XtIsRealized(sash)) {
    XMoveWindow(XtDisplay(sash), XtWindow(sash), sash->core.x, sash->core.y);
    XRaiseWindow(XtDisplay(sash), XtWindow(sash));
  }
}

// Applies the dy and dheight left by the last refigure. The asking pane is not configured, as its
// own geometry request is still being answered and the toolkit resizes it after the reply.
void _XjtPanedCommit(Widget w, Widget asking)
{
  XjtPanedWindowPart *p = &PW(w);
  int minorW = PW_MINOR(w, w);
  for (int i = 0; i < p->pane_count; i++) {
    Widget pane = paneAt(w, i);
    XjtPanedWindowConstraintPart *c = &PANE(pane);
    // Margins and borders come off both sides, with at least 1 left because X allows no empty
    // window.
    int minor = std::max(1, minorW - 2 * (pane->core.border_width + p->margin_width));
    if (pane != asking)
      _XjtPanedConfigure(w, pane, c->dy, (Dimension)minor, (Dimension)std::max(1, c->dheight));
    if (!c->sash)
      continue;
    // Comes after the pane has been configured, since the centre of the gap is measured from the
    // pane's new geometry.
    if (Widget sep = c->separator) {
      int major = gapCentre(w, pane, PW_MAJOR(w, sep), sep->core.border_width);
      if (PW_VERTICAL(w))
        XtConfigureWidget(sep, sep->core.x, (Position)major, (Dimension)std::max(1, minorW), sep->core.height,
                          sep->core.border_width);
      else
        XtConfigureWidget(sep, (Position)major, sep->core.y, sep->core.width, (Dimension)std::max(1, minorW),
                          sep->core.border_width);
    }
    _XjtPanedPlaceSash(w, pane);
  }
  if (p->flipgc)
    _XjtPanedTrackClip(w);
}

void _XjtPanedRefigureCommit(Widget w)
{
  if (!PW(w).refiguremode)
    return;
  _XjtPanedRefigure(w, 0, PANED_UPPER, False, False);
  _XjtPanedCommit(w, NULL);
}

void _XjtPanedChangeManaged(Widget w)
{
  XjtPanedWindowPart *p = &PW(w);
  // Managing or unmanaging a helper below calls this method again. The raised flag makes those
  // inner calls return at once.
  if (p->recursively_called++)
    return;
  CompositeWidget cw = (CompositeWidget)w;
  _XjtPanedListManaged(w);
  p->pane_count = 0;
  while (p->pane_count < p->num_managed_children && XtIsRectObj(p->managed_children[p->pane_count]) &&
         PANE(p->managed_children[p->pane_count]).isPane)
    p->pane_count++;

  int largest = 0, largestMinor = 0, largestBorder = 0, total = 0;
  for (int i = 0; i < p->pane_count; i++) {
    Widget pane = paneAt(w, i);
    int minor = PW_MINOR(w, pane);
    if (minor + pane->core.border_width > largest) {
      // Finds the pane with the largest extent across the stack and remembers its border, from
      // which the common width is derived.
      largest = minor + pane->core.border_width;
      largestMinor = minor;
      largestBorder = pane->core.border_width;
    }
    int major = clampTo(PW_MAJOR(w, pane), PANE(pane).min, PANE(pane).max);
    if (major != (int)PW_MAJOR(w, pane)) {
      if (PW_VERTICAL(w))
        XtResizeWidget(pane, pane->core.width, (Dimension)major, pane->core.border_width);
      else
        XtResizeWidget(pane, (Dimension)major, pane->core.height, pane->core.border_width);
    }
    total += major + 2 * pane->core.border_width;
  }
  largestMinor = std::max(1, largestMinor);
  Widget lastPane = p->pane_count ? paneAt(w, p->pane_count - 1) : NULL;
  for (Cardinal i = 0; i < cw->composite.num_children; i++) {
    Widget child = cw->composite.children[i];
    if (!XtIsRectObj(child) || !PANE(child).isPane)
      break;
    XjtPanedWindowConstraintPart *c = &PANE(child);
    // A new pane's window appears above its siblings, so it is created before the sashes are
    // raised below.
    if (XtIsRealized(w) && XtIsManaged(child))
      XtRealizeWidget(child);
    c->dheight = PW_MAJOR(w, child);
    if (XtIsManaged(child)) {
      // Gives the panes the same outer width whatever their borders. If the widest is 100 with
      // border 2, a pane without a border gets 104.
      Dimension minor = (Dimension)std::max(1, largestMinor + 2 * (largestBorder - (int)child->core.border_width));
      if (PW_VERTICAL(w))
        XtResizeWidget(child, minor, child->core.height, child->core.border_width);
      else
        XtResizeWidget(child, child->core.width, minor, child->core.border_width);
    }
    // A sash and separator belong between two managed panes, so the last pane and unmanaged ones
    // have theirs taken down.
    if (XtIsManaged(child) && child != lastPane) {
      if (p->separator_on && c->separator)
        XtManageChild(c->separator);
      if (c->sash) {
        if (c->min != c->max) {
          XtManageChild(c->sash);
          if (XtIsRealized(c->sash))
            XRaiseWindow(XtDisplay(c->sash), XtWindow(c->sash));
        } else {
          XtUnmanageChild(c->sash);
        }
      }
    } else {
      if (c->sash)
        XtUnmanageChild(c->sash);
      if (p->separator_on && c->separator)
        XtUnmanageChild(c->separator);
    }
  }
  p->recursively_called = False;
  // The loop has changed which helpers are managed, so the array is rebuilt. The panes stay at its
  // front and pane_count still holds.
  _XjtPanedListManaged(w);
  for (int i = 0; i < p->pane_count; i++)
    PANE(paneAt(w, i)).position = i;

  // Panes of 100 and 150 with margin 3 and spacing 8 ask for 6 + 8 + 250 = 264. Without panes the
  // margins and one pixel remain.
  int wantMinor = largestMinor + 2 * (largestBorder + p->margin_width);
  int wantMajor = p->pane_count ? 2 * p->margin_height + p->spacing * (p->pane_count - 1) + (total ? total : 1)
                                : 2 * p->margin_height + 1;
  Dimension ww = (Dimension)(PW_VERTICAL(w) ? wantMinor : wantMajor);
  Dimension wh = (Dimension)(PW_VERTICAL(w) ? wantMajor : wantMinor);
  Dimension rw = 0, rh = 0;
  XtGeometryResult r;
  int tries = 0;
  // Follows the parent's counteroffers, at most ten of them, so that a parent that keeps changing
  // its offer cannot hold the loop.
  while ((r = XtMakeResizeRequest(w, ww, wh, &rw, &rh)) == XtGeometryAlmost && tries++ < 10) {
    ww = rw;
    wh = rh;
  }
  if (r != XtGeometryYes && r != XtGeometryAlmost && (int)PW_MAJOR(w, w) != wantMajor) {
    p->resize_at_realize = False;
  } else {
    _XjtPanedResetDesired(w);
    if (Dimension needed = _XjtPanedNeededExtent(w))
      _XjtPanedAskExtent(w, needed);
  }
  // The requests above may have resized the widget and with it the panes, so the desired sizes are
  // read afresh.
  _XjtPanedResetDesired(w);
  if (XtIsRealized(w)) {
    _XjtPanedRefigure(w, 0, PANED_UPPER, False, False);
    _XjtPanedCommit(w, NULL);
  }
  XmeNavigChangeManaged(w);
}

XtGeometryResult _XjtPanedGeometryManager(Widget child, XtWidgetGeometry *request, XtWidgetGeometry *reply)
{
  Widget w = XtParent(child);
  XjtPanedWindowPart *p = &PW(w);
  XjtPanedWindowConstraintPart *c = &PANE(child);
  CompositeWidget cw = (CompositeWidget)w;
  // Updates the child's fields directly, ignoring negative positions and zero sizes. A query gets
  // the same answer and changes nothing.
  auto grantAsAsked = [&] {
    if (request->request_mode & XtCWQueryOnly)
      return XtGeometryYes;
    if (request->request_mode & CWX && request->x >= 0)
      child->core.x = request->x;
    if (request->request_mode & CWY && request->y >= 0)
      child->core.y = request->y;
    if (request->request_mode & CWWidth && request->width)
      child->core.width = request->width;
    if (request->request_mode & CWHeight && request->height)
      child->core.height = request->height;
    if (request->request_mode & CWBorderWidth)
      child->core.border_width = request->border_width;
    return XtGeometryYes;
  };
  // The child is not numbered yet, or ConstraintSetValues has just moved it. Its index is looked
  // up and the request granted without a new layout.
  if (c->position_index == -1) {
    for (Cardinal i = 0; i < cw->composite.num_children; i++)
      if (cw->composite.children[i] == child)
        c->position_index = (short)i;
    return grantAsAsked();
  }
  if (XmIsSash(child))
    return grantAsAsked();
  bool vertical = PW_VERTICAL(w);
  XtGeometryMask minorBit = vertical ? CWWidth : CWHeight, majorBit = vertical ? CWHeight : CWWidth;
  // Once realized, only panes with allow_resize may ask. A request without a width or height has
  // nothing this layout could grant.
  if ((XtIsRealized(w) && !c->allow_resize) || !(request->request_mode & (CWWidth | CWHeight)))
    return XtGeometryNo;
  // Positions belong to the layout, so a request that includes one can get a compromise at best.
  bool almost = (request->request_mode & (CWX | CWY)) != 0;
  bool query = (request->request_mode & XtCWQueryOnly) != 0;
  Dimension minorGot = PW_MINOR(w, child), majorGot = PW_MAJOR(w, child);
  if (request->request_mode & minorBit) {
    Dimension wanted = vertical ? request->width : request->height;
    _XjtPanedListManaged(w);
    int largest = 1, border = 0;
    for (int i = 0; i < p->pane_count; i++) {
      Widget pane = paneAt(w, i);
      if ((int)PW_MINOR(w, pane) + pane->core.border_width > largest) {
        largest = PW_MINOR(w, pane) + pane->core.border_width;
        border = pane->core.border_width;
      }
    }
    // The panes share one width, so a pane cannot go below the largest present one, its own
    // included. Asking for 150 among panes of 194 is answered with 194.
    if (wanted < largest) {
      minorGot = (Dimension)largest;
      almost = true;
    } else {
      Dimension ask = (Dimension)(wanted + 2 * (border + p->margin_width));
      XtWidgetGeometry req = {}, got = {};
      req.request_mode = minorBit | (query ? XtCWQueryOnly : 0);
      if (vertical)
        req.width = ask;
      else
        req.height = ask;
      switch (XtMakeGeometryRequest(w, &req, &got)) {
      case XtGeometryYes:
        minorGot = wanted;
        break;
      case XtGeometryAlmost: {
        // Turns the parent's offer back into a pane size by taking off the margins and borders
        // that were added to the question.
        int offered = (vertical ? got.width : got.height) - 2 * (border + p->margin_width);
        minorGot = (Dimension)std::max(offered, largest);
        almost = true;
        break;
      }
      default:
        minorGot = (Dimension)std::max(1, (int)PW_MINOR(w, w) - 2 * (border + p->margin_width));
        almost = true;
      }
    }
  }
  int oldDesired = c->dheight;
  if (request->request_mode & majorBit) {
    Dimension wanted = vertical ? request->height : request->width;
    if (wanted < c->min || wanted > c->max) {
      majorGot = (Dimension)clampTo(wanted, c->min, c->max);
      almost = true;
    } else {
      // Set for trial so that _XjtPanedNeededExtent counts the new size; the old value comes back
      // for a query or a compromise.
      c->dheight = wanted;
      Dimension needed = _XjtPanedNeededExtent(w);
      if (needed) {
        XtWidgetGeometry req = {}, got = {};
        // If the answer is already bound to be a compromise, the parent is merely queried, so it
        // does not resize for a request that will not be granted.
        req.request_mode = majorBit | ((query || almost) ? XtCWQueryOnly : 0);
        if (vertical)
          req.height = needed;
        else
          req.width = needed;
        switch (XtMakeGeometryRequest(w, &req, &got)) {
        case XtGeometryYes:
          majorGot = wanted;
          break;
        case XtGeometryAlmost:
          // The pane bears the shortfall: wanting 150 with 314 needed and 300 offered leaves 136.
          majorGot = (Dimension)clampTo(wanted + ((vertical ? got.height : got.width) - needed), c->min, c->max);
          almost = true;
          break;
        default:
          majorGot = PW_MAJOR(w, child);
          almost = true;
        }
      } else {
        majorGot = wanted;
      }
    }
  }
  bool asAsked = (!(request->request_mode & minorBit) || minorGot == (vertical ? request->width : request->height)) &&
                 (!(request->request_mode & majorBit) || majorGot == (vertical ? request->height : request->width));
  if (!almost && asAsked) {
    if (query) {
      c->dheight = oldDesired;
      return XtGeometryYes;
    }
    // Xt expects the child's fields to hold the new geometry when Yes is returned. They also have
    // to be set before the commit, which skips this child but centres its sash and separator by
    // them.
    if (request->request_mode & CWWidth)
      child->core.width = request->width;
    if (request->request_mode & CWHeight)
      child->core.height = request->height;
    // Starts after the asking pane, so the later panes give or take the space first.
    _XjtPanedRefigure(w, c->position, PANED_UPPER, False, False);
    if (vertical) {
      child->core.x = (Position)p->margin_width;
      child->core.y = c->dy;
    } else {
      child->core.x = c->dy;
      child->core.y = (Position)p->margin_width;
    }
    _XjtPanedCommit(w, child);
    return XtGeometryYes;
  }
  c->dheight = oldDesired;
  // Reports both sizes, including one that was not asked for, so the child can repeat the reply as
  // its next request.
  reply->request_mode = CWWidth | CWHeight;
  reply->width = vertical ? minorGot : majorGot;
  reply->height = vertical ? majorGot : minorGot;
  return XtGeometryAlmost;
}
