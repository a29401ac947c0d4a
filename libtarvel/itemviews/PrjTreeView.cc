// XmPrjTree current item, redisplay freeze, origins and creation.
#include <Xm/XmP.h>
#include <Xm/ScrolledW.h>
#include <Xm/ScrollBar.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "itemviews/PrjTreeI.h"

// Moves a tree's current item and scroll position, and creates trees with or without a scrolled
// window. Selection state and the callback list are reached through ptM(w), while origins, scroll
// bars and the layout timer are those of the widget at hand, through PT(w). Setting an item opens
// its closed ancestors, switches the current item, scrolls to it and reports last, because the
// callback data is read from the state just stored. While dontMove is set, origins may still
// change but full redraws are skipped until editing is turned on again.
void ptCallSelectionChanged(Widget w, int reason, XEvent *ev, int part) {
  XmPrjTreePart *m = ptM(w);
  if (!m->selectionChanged) return;
  XmPrjTreeCallbackStruct cbs = {};
  cbs.reason = reason;
  cbs.event = ev;
  cbs.item = m->currentItem;
  cbs.part = part;
  cbs.clientData = m->currentClientData;
  cbs.selected = m->currentItem ? (ptItem(m->currentItem)->flags & XmPRJ_ITEM_SELECTED) : 0;
  cbs.column = 0;
  cbs.cellType = XmCELL_NONE;
  XtCallCallbackList(w, m->selectionChanged, &cbs);
}

// A null node clears the current item and its client data. Under selection policy 1 the old item
// stays selected; otherwise it is deselected first. A node without the selectable flag becomes
// current but is not selected here.
void ptSetCurrent(Widget w, t_node *n) {
  XmPrjTreePart *m = ptM(w);
  t_node *old = m->currentItem;
  if (old && old != n && m->selectionPolicy != 1) ptSetSelected(w, old, false);
  m->currentItem = n;
  m->currentClientData = n ? ptItem(n)->clientData : NULL;
  if (n && (ptItem(n)->flags & XmPRJ_ITEM_SELECTABLE)) ptSetSelected(w, n, true);
  if (old && old != n) ptRedrawItemAll(w, old);
  if (n) ptRedrawItemAll(w, n);
}

int XmPrjTreeSetItem(Widget w, t_node *node, Boolean notify) {
  if (!ptIsTree(w) || ptDying(w) || !node) return 0;
  XmPrjTreePart *m = ptM(w);
  XmPrjTreePart *p = &PT(w);
  if (node == m->items->root) node = XmPrjTreeGetFirstNode(w);
  if (!node || !node->data) return 0;
  XmPrjTreeItemRec *it = ptItem(node);
  // Returns 1 without touching the state or calling back, even with notify set. A widget that is
  // not its own mother still scrolls to the item.
  if ((m->currentItem == node && (it->flags & XmPRJ_ITEM_SELECTED)) ||
      !(it->flags & XmPRJ_ITEM_SELECTABLE)) {
    if (ptMotherW(w) != w) ptShowItem(w, node, false, false);
    return 1;
  }
  if (ptInScrolledWindow(w) && w->core.width < m->rowWidth && p->hScrollBar &&
      !XtIsManaged(p->hScrollBar))
    ptUpdateScrollBarsOne(w);
  bool opened = false;
  if (m->canSlam) {
    // open every closed ancestor from the top down
    std::vector<t_node *> chain;
    for (t_node *a = node->parent; a && a->data; a = a->parent)
      if (ptClosedState(ptItem(a)->slamState)) chain.push_back(a);
    // The chain starts with the nearest parent, so it is read from the back: for closed folders A
    // > B > C it holds C, B, A and opens A first. An empty chain skips the loop.
    for (size_t i = chain.size(); i-- > 0;) {
      XmPrjTreeChangeState(w, chain[i], XmSLAM_OPEN);
      opened = true;
    }
  }
  ptSetCurrent(w, node);
  int top = p->topRow;
  bool cancelled = p->layoutTimer != 0;
  if (cancelled) {
    XtRemoveTimeOut(p->layoutTimer);
    p->layoutTimer = 0;
  }
  p->interactionFlags = 0;
  ptShowItem(w, node, false, false);
  // A cancelled timer leaves its pending work to this call, so the scroll bars and the redraw are
  // made up for here. If the top row moved and no ancestor was opened, no full redraw is
  // requested.
  if (!p->dontMove && (opened || (cancelled && top == p->topRow))) {
    if (cancelled) ptUpdateScrollBarsOne(w);
    ptRedrawAll(w, true);
  }
  if (notify) ptCallSelectionChanged(w, XmCR_PRJ_SET_ITEM, NULL, XmPRJ_PART_ANY);
  return 1;
}

int XmPrjTreeSetNode(Widget w, t_node *node) { return XmPrjTreeSetItem(w, node, True); }

void XmPrjTreeSetEditable(Widget w, Boolean editable) {
  if (!ptIsTree(w) || ptDying(w)) return;
  Widget mw = ptMotherW(w);
  XmPrjTreePart *m = &PT(mw);
  if ((bool)m->dontMove == !editable) return;
  ptForAll(mw, [&](Widget c) { PT(c).dontMove = !editable; });
  if (editable) {
    // The layout below covers whatever was still pending, so the marks are dropped first. dontMove
    // is already off in the visited widgets by then.
    ptForAll(mw, [&](Widget c) { PT(c).flags &= ~PT_LAYOUT_PENDING; });
    ptLayout(mw);
    ptUpdateScrollBars(mw);
    if (ptShown(mw)) ptRedrawWidget(mw, true);
  }
}

Boolean XmPrjTreeGetEditable(Widget w) {
  if (!ptIsTree(w)) return False;
  return ptM(w)->dontMove ? False : True;
}

int XmPrjTreeGetOrigins(Widget w, int *x, int *topRow) {
  if (!ptIsTree(w)) return 0;
  bool sw = ptInScrolledWindow(w);
  if (x) *x = sw ? PT(w).xOrigin : 0;
  if (topRow) *topRow = sw ? PT(w).topRow : 0;
  return 1;
}

int XmPrjTreeSetOrigins(Widget w, int x, int topRow) {
  if (!ptIsTree(w) || !ptInScrolledWindow(w)) return 0;
  XmPrjTreePart *p = &PT(w);
  // A negative argument keeps the present origin: (-1, 5) moves only the top row to 5.
  int nx = x < 0 ? p->xOrigin : x, ny = topRow < 0 ? p->topRow : topRow;
  if (nx == p->xOrigin && ny == p->topRow) return 1;
  p->xOrigin = nx;
  p->topRow = ny;
  ptUpdateScrollBarsOne(w);
  if (!p->dontMove) ptRedrawWidget(w, true);
  return 1;
}

int XmPrjTreeSetTopItem(Widget w, t_node *node) {
  if (!ptIsTree(w) || !node || !node->data) return 0;
  XmPrjTreePart *p = &PT(w);
  int row = ptRowOf(w, node);
  if (row < 0) return 0;
  int rows = ptRowCount(w);
  // Keeps the last page full: with 100 rows, 20 visible and row 95 asked for, the top row becomes
  // 80. With fewer rows than fit, it becomes 0.
  if (rows - row < p->numVisibleRows) row = std::max(0, rows - p->numVisibleRows);
  if (ptShown(w) && !p->dontMove) {
    ptMoveOrigin(w, row, p->xOrigin);
    if (p->vScrollBar && XtIsManaged(p->vScrollBar)) {
      // Setting the resource does not run the bar's callbacks, so lastVScroll is brought into step
      // by hand.
      XtVaSetValues(p->vScrollBar, XmNvalue, p->topRow, NULL);
      p->lastVScroll = p->topRow;
    }
  } else
    p->topRow = row;
  return 1;
}

void XmPrjTreeScroll(Widget w, int direction) {
  if (!ptIsTree(w) || ptDying(w) || !ptInScrolledWindow(w)) return;
  XmPrjTreePart *p = &PT(w);
  Widget bar = (direction == 1 || direction == 2) ? p->vScrollBar
               : (direction == 4 || direction == 8) ? p->hScrollBar : NULL;
  if (!bar || !XtIsManaged(bar)) return;
  int value, slider, inc, page, min, max;
  XtVaGetValues(bar, XmNvalue, &value, XmNsliderSize, &slider, XmNincrement, &inc, XmNpageIncrement,
                &page, XmNminimum, &min, XmNmaximum, &max, NULL);
  value += (direction == 1 || direction == 4) ? -page : page;
  // A scroll bar's value may not pass maximum minus slider size: with max 100 and slider 20, 70
  // plus a page of 20 stops at 80. The True below runs the bar's callbacks.
  value = std::max(min, std::min(value, max - slider));
  XmScrollBarSetValues(bar, value, slider, inc, page, True);
}

Widget XmCreatePrjTree(Widget parent, String name, ArgList args, Cardinal count) {
  return XtCreateWidget(name, xmPrjTreeWidgetClass, parent, args, count);
}

Widget XmCreateTreeList(Widget parent, String name, ArgList args, Cardinal count) {
  return XtCreateWidget(name, xmPrjTreeWidgetClass, parent, args, count);
}

static void destroyScrolledWindow(Widget, XtPointer sw, XtPointer) {
  // When destruction began at the scrolled window, it is already marked, and a second destroy is
  // skipped.
  if (!((Widget)sw)->core.being_destroyed) XtDestroyWidget((Widget)sw);
}

Widget XmCreateScrolledTreeList(Widget parent, String name, ArgList args, Cardinal count) {
  std::string swName = std::string(name ? name : "") + "SW";
  ArgList all = (ArgList)XtCalloc(count + 4, sizeof(Arg));
  if (count) memcpy(all, args, count * sizeof(Arg));
  Cardinal n = count;
  // These four follow the caller's arguments, which is why the array has count + 4 entries. The
  // tree itself gets the caller's list without them and is returned unmanaged.
  XtSetArg(all[n], XmNscrollingPolicy, XmAPPLICATION_DEFINED); n++;
  XtSetArg(all[n], XmNvisualPolicy, XmVARIABLE); n++;
  XtSetArg(all[n], XmNscrollBarDisplayPolicy, XmSTATIC); n++;
  XtSetArg(all[n], XmNshadowThickness, 0); n++;
  Widget sw = XtCreateManagedWidget(swName.c_str(), xmScrolledWindowWidgetClass, parent, all, n);
  XtFree((char *)all);
  Widget tree = XtCreateWidget(name, xmPrjTreeWidgetClass, sw, args, count);
  XtAddCallback(tree, XmNdestroyCallback, destroyScrolledWindow, sw);
  return tree;
}
