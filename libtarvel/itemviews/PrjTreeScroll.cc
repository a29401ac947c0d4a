// XmPrjTree scrolling: the own scroll bars in a scrolled window, the relayout
// of the scrolled window's children, moving the origin by copying, and
// scrolling an item into view.
#include <Xm/XmP.h>
#include <Xm/ScrolledW.h>
#include <Xm/ScrollBar.h>
#include <algorithm>

#include "itemviews/PrjTreeI.h"

// Counts the rows that fit in height once margin and shadow are taken off both ends, with vPad
// added back before dividing. With height 200, vPad 2, margin 2, shadow 2 and rowHeight 20 that is
// (200 + 2 - 8) / 20 = 9. The result is capped at the row count but is at least 1, even for an
// empty tree, so callers that need 0 there test the row count themselves.
int ptComputeVisibleRows(Widget w, int height) {
  XmPrjTreePart *m = ptM(w);
  int rows = ptRowCount(w);
  int rh = std::max<int>(m->rowHeight, 1);
  int n = (height + m->vPad - 2 * (m->treeMarginHeight + ptShadow(w))) / rh;
  if (n > rows) n = rows;
  return std::max(n, 1);
}

// Serves both the drag and the value-changed callback of either bar. The comparison with the last
// value keeps the release after a drag from moving the origin a second time.
static void scrollBarProc(Widget bar, XtPointer closure, XtPointer callData) {
  Widget w = (Widget)closure;
  XmScrollBarCallbackStruct *cbs = (XmScrollBarCallbackStruct *)callData;
  XmPrjTreePart *p = &PT(w);
  // A pending layout is run first, since ptMoveOrigin stores the origin but draws nothing while
  // layoutTimer is set.
  if (p->layoutTimer) ptRunPendingLayout(w);
  if (bar == p->hScrollBar) {
    if (cbs->value != p->lastHScroll) ptMoveOrigin(w, p->topRow, cbs->value);
    p->lastHScroll = cbs->value;
  } else {
    if (cbs->value != p->lastVScroll) ptMoveOrigin(w, cbs->value, p->xOrigin);
    p->lastVScroll = cbs->value;
  }
}

void ptMakeScrollBars(Widget w) {
  XmPrjTreePart *p = &PT(w);
  Widget sw = XtParent(w);
  Dimension shadow = ptShadow(w);
  Arg args[16];
  Cardinal n = 0;
  XtSetArg(args[n], XmNnavigationType, XmNONE); n++;
  XtSetArg(args[n], XmNtraversalOn, False); n++;
  XtSetArg(args[n], XmNhighlightThickness, 0); n++;
  XtSetArg(args[n], XmNshadowThickness, shadow); n++;
  XtSetArg(args[n], XmNminimum, 0); n++;
  // Maximum 1 with slider size 1 is a valid range for a tree without rows; real values come with
  // the first update.
  XtSetArg(args[n], XmNmaximum, 1); n++;
  XtSetArg(args[n], XmNvalue, 0); n++;
  XtSetArg(args[n], XmNsliderSize, 1); n++;
  // The horizontal bar reuses the arguments up to here and overwrites the vertical bar's own ones,
  // so shared settings must be added above this line.
  Cardinal common = n;
  XtSetArg(args[n], XmNorientation, XmVERTICAL); n++;
  XtSetArg(args[n], XmNpageIncrement, 1); n++;
  XtSetArg(args[n], XmNincrement, 1); n++;
  XtSetArg(args[n], XmNscrolledWindowChildType, XmVERT_SCROLLBAR); n++;
  p->vScrollBar = XmCreateScrollBar(sw, (String) "treeVertScrollBar", args, n);
  XtAddCallback(p->vScrollBar, XmNvalueChangedCallback, scrollBarProc, w);
  XtAddCallback(p->vScrollBar, XmNdragCallback, scrollBarProc, w);
  // Only a tree with one column gets a horizontal bar. In other trees the field stays NULL, and
  // code that uses it has to test for that.
  p->hScrollBar = NULL;
  if (ptM(w)->numColumns == 1) {
    n = common;
    XtSetArg(args[n], XmNorientation, XmHORIZONTAL); n++;
    XtSetArg(args[n], XmNscrolledWindowChildType, XmHOR_SCROLLBAR); n++;
    p->hScrollBar = XmCreateScrollBar(sw, (String) "treeHorizScrollBar", args, n);
    XtAddCallback(p->hScrollBar, XmNvalueChangedCallback, scrollBarProc, w);
    XtAddCallback(p->hScrollBar, XmNdragCallback, scrollBarProc, w);
  }
  XtVaSetValues(sw, XmNverticalScrollBar, p->vScrollBar, XmNhorizontalScrollBar, p->hScrollBar,
                NULL);
}

static Dimension barWidth(Widget bar) { return bar ? bar->core.width + 2 * bar->core.border_width : 0; }
static Dimension barHeight(Widget bar) { return bar ? bar->core.height + 2 * bar->core.border_width : 0; }

// Places the tree and its scroll bars in the scrolled window and redraws.
static void relayout(Widget w) {
  XmPrjTreePart *p = &PT(w);
  Widget sw = XtParent(w);
  if (ptDying(w) || sw->core.being_destroyed) return;
  // While this flag is set ptUpdateScrollBarsOne returns at once, so resizing the children below
  // cannot start another scroll bar update from inside this one.
  p->flags |= PT_IN_LAYOUT;
  int top = p->titleWidget && XtIsManaged(p->titleWidget) ? p->titleHeight : 0;
  ptPlaceTitle(w);
  // The second pass is reached only when the first one took the vertical bar away: the tree is
  // then configured again over the width that became free.
  for (int pass = 0; pass < 2; pass++) {
    bool v = XtIsManaged(p->vScrollBar), h = p->hScrollBar && XtIsManaged(p->hScrollBar);
    int tw = std::max(1, (int)sw->core.width - (v ? barWidth(p->vScrollBar) : 0));
    int th = std::max(1, (int)sw->core.height - top - (h ? barHeight(p->hScrollBar) : 0));
    XtConfigureWidget(w, 0, top, tw, th, w->core.border_width);
    if (v)
      XtConfigureWidget(p->vScrollBar, tw, top, p->vScrollBar->core.width, th,
                        p->vScrollBar->core.border_width);
    if (h)
      XtConfigureWidget(p->hScrollBar, 0, top + th, tw, p->hScrollBar->core.height,
                        p->hScrollBar->core.border_width);
    int rows = ptRowCount(w);
    p->numVisibleRows = rows ? ptComputeVisibleRows(w, th) : 1;
    if (rows <= p->numVisibleRows) {
      p->topRow = 0;
      if (v) {
        XtUnmanageChild(p->vScrollBar);
        continue;
      }
    } else {
      // The last page stays full: with 100 rows and 20 visible, a topRow of 95 becomes 80. This
      // also keeps the value within maximum minus slider size, as the scroll bar requires.
      p->topRow = std::max(0, std::min(p->topRow, rows - p->numVisibleRows));
      XtVaSetValues(p->vScrollBar, XmNmaximum, rows, XmNsliderSize, p->numVisibleRows,
                    XmNpageIncrement, p->numVisibleRows, XmNvalue, p->topRow, NULL);
      p->lastVScroll = p->topRow;
    }
    break;
  }
  p->flags &= ~PT_IN_LAYOUT;
  if (XtIsRealized(w)) {
    // Zero width and height clear the whole window. No expose events are asked for, so the redraw
    // is called directly.
    XClearArea(XtDisplay(w), XtWindow(w), 0, 0, 0, 0, False);
    ptRedrawRect(w, 0, 0, w->core.width, w->core.height);
  }
}

static void layoutTimerProc(XtPointer closure, XtIntervalId *) {
  Widget w = (Widget)closure;
  // The timer has fired and its id is spent. It is cleared before the layout because a nonzero id
  // means "layout pending" to the rest of the code.
  PT(w).layoutTimer = 0;
  relayout(w);
}

// Does the waiting layout now instead of from the event loop; removing the timer keeps it from
// running twice. Without a pending layout it does nothing.
void ptRunPendingLayout(Widget w) {
  XmPrjTreePart *p = &PT(w);
  if (!p->layoutTimer) return;
  XtRemoveTimeOut(p->layoutTimer);
  p->layoutTimer = 0;
  relayout(w);
}

// Works out which bars one widget needs, sets their ranges and brings the origin back into range.
// Placing the tree itself is left to relayout through a zero timeout, so it happens after the
// current calls have returned to the event loop.
void ptUpdateScrollBarsOne(Widget w) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  if (ptDying(w) || (p->flags & PT_IN_LAYOUT)) return;
  int rows = ptRowCount(w);
  // Without a scrolled window there are no bars to manage; only the visible row count and topRow
  // are kept up.
  if (!ptInScrolledWindow(w)) {
    p->numVisibleRows = rows ? ptComputeVisibleRows(w, w->core.height) : 0;
    if (rows <= p->numVisibleRows) p->topRow = 0;
    return;
  }
  Widget sw = XtParent(w);
  Widget bars[2] = {p->vScrollBar, p->hScrollBar};
  int nbars = p->hScrollBar ? 2 : 1;
  bool wasV = XtIsManaged(p->vScrollBar), wasH = p->hScrollBar && XtIsManaged(p->hScrollBar);
  if (!rows) {
    XtUnmanageChildren(bars, nbars);
    p->xOrigin = p->topRow = p->numVisibleRows = 0;
    // An empty tree the scrolled window resized is placed under its title
    // again, as one with rows is below.
    int top = p->titleWidget && XtIsManaged(p->titleWidget) ? p->titleHeight : 0;
    bool misplaced = w->core.y != top || w->core.width != sw->core.width ||
                     w->core.height != std::max(1, (int)sw->core.height - top);
    if ((wasV || wasH || misplaced) && XtIsRealized(w)) {
      // An earlier layout is finished before a new timer is stored, as overwriting its id would
      // leave two timers running with only one known.
      if (p->layoutTimer) ptRunPendingLayout(w);
      p->layoutTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), 0, layoutTimerProc, w);
    }
    return;
  }
  int top = p->titleWidget && XtIsManaged(p->titleWidget) ? p->titleHeight : 0;
  bool showV = false, showH = false;
  int width = sw->core.width, height = sw->core.height - top;
  // Each bar takes room from the other direction, so the first pass assumes none and the second
  // subtracts those found necessary. In a window 200 wide with content 250, too many rows and a
  // bar 15 wide, both bars are wanted after pass one, and pass two measures a width of 185.
  for (int pass = 0; pass < 2; pass++) {
    width = std::max(1, (int)sw->core.width - (showV ? barWidth(p->vScrollBar) : 0));
    height = std::max(1, (int)sw->core.height - top - (showH ? barHeight(p->hScrollBar) : 0));
    p->numVisibleRows = ptComputeVisibleRows(w, height);
    // A frozen or hidden tree leaves here with its bars and origin untouched, but numVisibleRows
    // is already updated, from the size without bars.
    if (p->dontMove || !ptShown(w)) return;
    showV = rows > p->numVisibleRows;
    int content = m->rowWidth + 2 * ptShadow(w);
    showH = p->hScrollBar && content > width;
  }
  if (showV) {
    p->topRow = std::max(0, std::min(p->topRow, rows - p->numVisibleRows));
    Arg args[6];
    Cardinal n = 0;
    XtSetArg(args[n], XmNminimum, 0), n++;
    XtSetArg(args[n], XmNmaximum, rows), n++;
    XtSetArg(args[n], XmNsliderSize, p->numVisibleRows), n++;
    XtSetArg(args[n], XmNpageIncrement, p->numVisibleRows), n++;
    XtSetArg(args[n], XmNincrement, 1), n++;
    XtSetArg(args[n], XmNvalue, p->topRow), n++;
    XtSetValues(p->vScrollBar, args, n);
    p->lastVScroll = p->topRow;
  } else
    p->topRow = 0;
  if (showH) {
    int content = m->rowWidth + 2 * ptShadow(w);
    // Content 300 in a width of 200 allows origins from 0 to 100, so the right edge of the content
    // never moves inside the window.
    p->xOrigin = std::max(0, std::min(p->xOrigin, content - width));
    // Rows added below leave it as it was: it is not set again.
    int set[4] = {content, width, std::max<int>(m->charWidth, 1), p->xOrigin};
    // hBarSet has to match what the bar was last given here. Code that sets the bar elsewhere must
    // clear hBarKnown, or a later update with the same four numbers is skipped.
    if (!p->hBarKnown || !std::equal(set, set + 4, p->hBarSet)) {
      XtVaSetValues(p->hScrollBar, XmNminimum, 0, XmNmaximum, set[0], XmNsliderSize, set[1],
                    XmNpageIncrement, set[1], XmNincrement, set[2], XmNvalue, set[3], NULL);
      std::copy(set, set + 4, p->hBarSet);
      p->hBarKnown = True;
    }
    p->lastHScroll = p->xOrigin;
  } else
    p->xOrigin = 0;
  Widget on[2], off[2];
  int non = 0, noff = 0;
  (showV ? on[non++] : off[noff++]) = p->vScrollBar;
  if (p->hScrollBar) (showH ? on[non++] : off[noff++]) = p->hScrollBar;
  bool changed = showV != wasV || showH != wasH;
  if (changed) {
    // Managing or unmanaging children can make the scrolled window change its own size; the size
    // from before is saved and put back.
    Dimension sw0 = sw->core.width, sh0 = sw->core.height;
    if (noff) XtUnmanageChildren(off, noff);
    if (non) XtManageChildren(on, non);
    if (sw->core.width != sw0 || sw->core.height != sh0)
      XtConfigureWidget(sw, sw->core.x, sw->core.y, sw0, sh0, sw->core.border_width);
  }
  int expectW = width, expectH = height;
  if (changed || w->core.width != expectW || w->core.height != expectH || w->core.y != top) {
    if (XtIsRealized(w)) {
      if (p->layoutTimer) ptRunPendingLayout(w);
      p->layoutTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), 0, layoutTimerProc, w);
    }
  }
}

// Each widget has its own bars, size and origin, so the update is done separately for every one
// ptForAll visits.
void ptUpdateScrollBars(Widget w) {
  ptForAll(w, [](Widget c) { ptUpdateScrollBarsOne(c); });
}

// Lets many rows be added with one scroll bar update at the end. Holds do not nest: the first
// release ends them all, and it updates the bars only if rows were added meanwhile. Both flags are
// cleared before that update.
void XmPrjTreeHoldScrollBars(Widget w, Boolean hold) {
  if (!ptIsTree(w) || ptDying(w)) return;
  XmPrjTreePart *m = ptM(w);
  if (hold) {
    m->flags |= PT_HOLD_BARS;
    return;
  }
  bool stale = m->flags & PT_BARS_STALE;
  m->flags &= ~(PT_HOLD_BARS | PT_BARS_STALE);
  if (stale) ptUpdateScrollBars(w);
}

XFontStruct *XmPrjTreeGetPlainFont(Widget w) { return ptIsTree(w) ? ptM(w)->plainFont : NULL; }

// Moves the origin, reusing pixels already on the window where it can. Only negative values are
// corrected; the upper limit is the caller's duty. The new origin is stored even when nothing can
// be drawn, so a later redraw uses it.
void ptMoveOrigin(Widget w, int topRow, int xOrigin) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  if (topRow < 0) topRow = 0;
  if (xOrigin < 0) xOrigin = 0;
  int dRow = topRow - p->topRow, dx = xOrigin - p->xOrigin;
  p->topRow = topRow;
  p->xOrigin = xOrigin;
  if (p->dontMove || !ptShown(w) || p->layoutTimer || (!dRow && !dx)) return;
  Display *dpy = XtDisplay(w);
  Window win = XtWindow(w);
  int s = ptShadow(w);
  int ax = s + m->treeMarginWidth, ay = s + m->treeMarginHeight;
  int aw = (int)w->core.width - 2 * ax, ah = (int)w->core.height - 2 * ay;
  if (aw <= 0 || ah <= 0) return;
  int rh = std::max<int>(m->rowHeight, 1);
  int nvr = p->numVisibleRows;
  XRectangle clip = {(short)ax, (short)ay, (unsigned short)aw, (unsigned short)ah};
  auto redrawStrip = [&](int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return;
    XClearArea(dpy, win, x, y, width, height, False);
    ptRedrawRect(w, x, y, width, height);
  };
  // Copying pays only if some old rows stay visible and one direction changes. With 10 visible
  // rows of height 20 and dRow 3, the lower 140 pixels move up by 60 and the rest below them is
  // redrawn.
  if (dRow && abs(dRow) < nvr && !dx) {
    GC gc = p->gc[PT_GC_GRID] ? p->gc[PT_GC_GRID] : p->gc[PT_GC_BACKGROUND];
    // The clip keeps the copied pixels off the margins and shadow.
    XSetClipRectangles(dpy, gc, 0, 0, &clip, 1, Unsorted);
    int keep = (nvr - abs(dRow)) * rh;
    if (dRow > 0) {
      XCopyArea(dpy, win, win, gc, ax, ay + dRow * rh, aw, keep, ax, ay);
      redrawStrip(ax, ay + keep, aw, ah - keep);
    } else {
      XCopyArea(dpy, win, win, gc, ax, ay, aw, keep, ax, ay - dRow * rh);
      redrawStrip(ax, ay, aw, -dRow * rh);
      // The partly visible row under the last full one is not part of the copy, so it is drawn
      // anew. If there is no such space the height is not positive and redrawStrip skips it.
      redrawStrip(ax, ay + nvr * rh, aw, ah - nvr * rh);
    }
  } else if (dx && abs(dx) < aw && !dRow) {
    GC gc = p->gc[PT_GC_GRID] ? p->gc[PT_GC_GRID]
            : p->gc[PT_GC_TREE_LINES] ? p->gc[PT_GC_TREE_LINES] : p->gc[PT_GC_TEXT];
    XSetClipRectangles(dpy, gc, 0, 0, &clip, 1, Unsorted);
    // With a width of 200 and dx 30, 170 pixels move left and the 30 at the right edge are
    // redrawn; a negative dx mirrors this.
    if (dx > 0) {
      XCopyArea(dpy, win, win, gc, ax + dx, ay, aw - dx, ah, ax, ay);
      redrawStrip(ax + aw - dx, ay, dx, ah);
    } else {
      XCopyArea(dpy, win, win, gc, ax, ay, aw + dx, ah, ax - dx, ay);
      redrawStrip(ax, ay, -dx, ah);
    }
  } else
    redrawStrip(ax, ay, aw, ah);
}

// Scrolls no further than needed to show the item, unless centre is set. An item without a row in
// this widget is ignored, and one already on screen is left alone unless force is set.
void ptShowItem(Widget w, t_node *n, bool centre, bool force) {
  XmPrjTreePart *p = &PT(w);
  int row = ptRowOf(w, n);
  if (row < 0) return;
  if (ptRowOnScreen(w, row) && !force) return;
  // Rows must be measured before the page size below can be relied on.
  if (p->dontMove || (ptM(w)->flags & PT_NEED_LAYOUT)) ptLayout(w);
  int rows = ptRowCount(w);
  int nvr = std::max(1, std::min(ptRowCapacity(w), ptRowCount(w)));
  // With topRow 10 and a page of 10, row 25 gives top 16 and becomes the last row; centred it
  // gives 20. A forced item already on screen also goes to the bottom of the page, as far as the
  // limits below allow.
  int top = row < p->topRow ? row : row - nvr + 1;
  if (centre) top = row - nvr / 2;
  top = std::max(0, std::min(top, rows - nvr));
  if (ptShown(w) && !p->dontMove) {
    ptMoveOrigin(w, top, p->xOrigin);
    if (rows < p->topRow + nvr) ptUpdateScrollBarsOne(w);
    if (p->vScrollBar && XtIsManaged(p->vScrollBar)) {
      XtVaSetValues(p->vScrollBar, XmNvalue, p->topRow, NULL);
      // Kept equal to the bar's value, because scrollBarProc ignores a callback whose value
      // matches it.
      p->lastVScroll = p->topRow;
    }
  } else
    p->topRow = top;
}
