// XmPrjTree actions: the default translations, pointer selection (single,
// toggle and range), double clicks, opening and closing, keyboard moves,
// wheel scrolling, auto-scroll, focus, the popup menu, and the
// press-and-hold logic that tells a click from the start of a drag.
#include <Xm/XmP.h>
#include <Xm/ManagerP.h>
#include <Xm/ScrollBar.h>
#include <Xm/RowColumn.h>
#include <Xm/Display.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "itemviews/PrjTreeI.h"

// Bits of interactionFlags, which each widget keeps for itself. A press sets IF_PRESSED; motion
// and auto-scroll test it before they move the current item, and TreeEndSelect clears every bit
// except IF_INSIDE.
enum { IF_PRESSED = 1, IF_DRAGGING = 2, IF_LEFT = 8, IF_INSIDE = 16, IF_TOGGLE = 32, IF_EXTEND = 64 };
// internal: the release scrolls the current item into view
static const unsigned char IF_SHOW_ON_RELEASE = 128;

// Tolerates an empty list. The call data goes by pointer, so whatever a callback writes into it is
// still there when the caller uses the same record again.
static void callList(Widget w, XtCallbackList list, XmPrjTreeCallbackStruct *cbs) {
  if (list) XtCallCallbackList(w, list, cbs);
}

// Call data of a pointer hit on item n.
static XmPrjTreeCallbackStruct hitCall(int reason, XEvent *ev, const PtHit &h) {
  XmPrjTreeCallbackStruct cbs = ptItemCall(reason, ev, h.item, h.part);
  cbs.column = h.column;
  // A press on empty space has no item, so its cell type is forced to XmCELL_NONE whatever the hit
  // test left there.
  cbs.cellType = h.item ? h.cellType : XmCELL_NONE;
  return cbs;
}

// Hit test at the event's window coordinates. Only button and motion events carry a position here;
// any other type is tested at 0,0.
static PtHit hitAt(Widget w, XEvent *ev) {
  int x = 0, y = 0;
  if (ev->type == ButtonPress || ev->type == ButtonRelease) x = ev->xbutton.x, y = ev->xbutton.y;
  else if (ev->type == MotionNotify) x = ev->xmotion.x, y = ev->xmotion.y;
  return ptHitTest(w, x, y, PT(w).topRow, true);
}

// Needed after an item was opened or closed: the set of rows has changed, so the layout comes
// first, then the scroll bars and the drawing that follow from it.
static void redoAll(Widget w) {
  ptLayout(w);
  ptUpdateScrollBars(w);
  ptRedrawAll(w, true);
}

// Opens a closed item or closes an open one; true when anything changed.
static bool slamToggle(Widget w, t_node *n) {
  XmPrjTreeItemRec *it = ptItem(n);
  // Refuses when the tree cannot slam, the item has state XmSLAM_NONE, or it has no children. The
  // display is left alone, so a caller that gets true must call redoAll itself.
  if (!ptM(w)->canSlam || it->slamState == XmSLAM_NONE || !n->first_child) return false;
  XmPrjTreeChangeState(w, n, ptClosedState(it->slamState) ? XmSLAM_OPEN : XmSLAM_CLOSE);
  return true;
}

// Runs for a double click and for the keyboard's activation. It acts on the current item, not on
// h.item; h supplies only the part, column and cell type.
static void defaultAction(Widget w, XEvent *ev, const PtHit &h) {
  XmPrjTreePart *m = ptM(w);
  t_node *n = m->currentItem;
  if (!n) return;
  // A hit on the state icon counts only for items without an icon of their own; other items ignore
  // the double click there, since that spot already opens and closes on a single press.
  bool ok = h.part == XmPRJ_PART_LABEL || h.part == XmPRJ_PART_INDENT || h.part == XmPRJ_PART_ICON ||
            h.part == XmPRJ_PART_ANY || (h.part == XmPRJ_PART_STATE_ICON && !ptItem(n)->icon);
  if (!ok) return;
  // Registered callbacks replace the built-in behaviour: the item is opened or closed here only
  // when the callback list is empty.
  if (m->defaultActionCallback) {
    XmPrjTreeCallbackStruct cbs = ptItemCall(XmCR_DEFAULT_ACTION, ev, n, h.part);
    cbs.clientData = m->currentClientData;
    cbs.column = h.column;
    cbs.cellType = h.cellType;
    XtCallCallbackList(w, m->defaultActionCallback, &cbs);
  } else if (slamToggle(w, n))
    redoAll(w);
}

// ---------------------------------------------------------------- pointer selection

static void TreeBeginSelect(Widget w, XEvent *ev, String *, Cardinal *) {
  // Throughout the actions, p is this widget's own part (pointer, timer and scroll state) and m
  // the part reached through ptM, which holds the items' state such as the current item, the
  // selection count and the callbacks.
  if (!ptIsTree(w) || ev->type != ButtonPress) return;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeUnhighlight(w);
  Time t = ev->xbutton.time;
  // Counts presses that follow each other within the multi-click time. With 200 ms, presses at
  // 1000 and 1150 give a count of 1, a double click; a press at 1400 instead sets it back to 0.
  if (p->lastClickTime) {
    if (t - p->lastClickTime > (Time)XtGetMultiClickTime(XtDisplay(w))) p->clickCount = 0;
    else p->clickCount++;
  }
  p->lastClickTime = t;
  XmProcessTraversal(w, XmTRAVERSE_CURRENT);
  PtHit h = hitAt(w, ev);
  t_node *n = h.item;
  if (n) {
    if (p->clickCount > 0) {
      p->clickCount = 0;
      // Both presses must hit the same item. Clearing lastClickedItem makes a quick third press an
      // ordinary one, and a fourth can then complete a new double click.
      if (n == m->lastClickedItem) {
        defaultAction(w, ev, h);
        m->lastClickedItem = NULL;
        return;
      }
    }
    // Cell types 3 to 6 (edit text, both drop-downs, push button) have an editor. If it opens, it
    // takes over the press: the selection stays as it is and no callback runs from here.
    if (h.column > 0 && h.cellType >= XmCELL_EDIT_TEXT && h.cellType <= XmCELL_PUSH_BUTTON &&
        ptOpenEditor(w, n, h.column, &h.cell, ev))
      return;
  }
  XmPrjTreeCallbackStruct cbs = hitCall(10, ev, h);
  // A press below the items is still reported, with a null item, and leaves the current item and
  // the selection untouched.
  if (!n) {
    callList(w, m->activateCallback, &cbs);
    return;
  }
  // A toggle icon cell acts like a button: it reports the press but does not change the current
  // item. IF_PRESSED is cleared so that moving the pointer afterwards does not drag the selection
  // along.
  if (h.cellType == XmCELL_TOGGLE_ICON) {
    p->interactionFlags &= ~IF_PRESSED;
    ptShowItem(w, n, false, false);
    callList(w, m->activateCallback, &cbs);
    return;
  }
  p->interactionFlags |= IF_PRESSED | IF_SHOW_ON_RELEASE;
  t_node *old = m->currentItem;
  // Must be taken before the flags change below. It suppresses selectionChanged when the press
  // hits the item that was already current and selected.
  bool wasCurrentSelected = old == n && (ptItem(n)->flags & XmPRJ_ITEM_SELECTED);
  m->lastClickedItem = n;
  // A plain click replaces a multiple selection: decide before the old
  // current item's own flag goes, which lowers the count.
  bool many = m->selectionPolicy == 1 && m->selectedCount > 1;
  if (old && old != n) ptSetSelected(w, old, false);
  if (many) {
    XmPrjTreeDeselectAllItems(w);
  } else if (old && old != n)
    ptRedrawItemAll(w, old);
  m->currentItem = n;
  // currentClientData mirrors the current item and is handed out in call data, so the two are set
  // together wherever the current item changes.
  m->currentClientData = ptItem(n)->clientData;
  ptShowItem(w, n, false, false);
  if (ptItem(n)->flags & XmPRJ_ITEM_SELECTABLE) {
    ptSetSelected(w, n, true);
    m->selectedCount = 1;
  }
  cbs = hitCall(10, ev, h);
  // The activate callbacks run between the change of state and redoAll, so children they add or
  // remove are covered by the same layout and redraw.
  if (h.part == XmPRJ_PART_STATE_ICON && slamToggle(w, n)) {
    callList(w, m->activateCallback, &cbs);
    redoAll(w);
  } else {
    ptRedrawItemAll(w, n);
    callList(w, m->activateCallback, &cbs);
  }
  if (wasCurrentSelected || !n->data) return;
  // The record is filled afresh because the activate callbacks were given a pointer to it and may
  // have altered it.
  cbs = hitCall(10, ev, h);
  callList(w, m->selectionChanged, &cbs);
}

// Ends any button 1 gesture. Only TreeBeginSelect asks for the current item to be scrolled into
// view here; toggle and range presses do not set that bit.
static void TreeEndSelect(Widget w, XEvent *, String *, Cardinal *) {
  if (!ptIsTree(w)) return;
  XmPrjTreePart *p = &PT(w);
  if ((p->interactionFlags & IF_SHOW_ON_RELEASE) && ptM(w)->currentItem)
    ptShowItem(w, ptM(w)->currentItem, false, false);
  if (p->autoScrollTimer) XtRemoveTimeOut(p->autoScrollTimer), p->autoScrollTimer = 0;
  // Dropping IF_PRESSED also stops dragging: later motion is ignored and an auto-scroll step that
  // still fires returns without rearming.
  p->interactionFlags &= IF_INSIDE;
}

// Makes N current after a drag or auto-scroll step, in single or in toggle
// and extend mode, and reports it.
static void dragTo(Widget w, t_node *n, XEvent *ev, const PtHit *h) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  t_node *old = m->currentItem;
  // Motion within one row arrives many times; returning here keeps the item from being flipped and
  // reported again for each event.
  if (!n || n == old) return;
  bool modes = p->interactionFlags & (IF_TOGGLE | IF_EXTEND);
  m->currentItem = n;
  m->currentClientData = ptItem(n)->clientData;
  // In single mode the selection moves with the pointer: the item left is deselected and the item
  // entered is selected if it is selectable.
  if (!modes) {
    if (old) ptSetSelected(w, old, false), ptRedrawItemAll(w, old);
    ptShowItem(w, n, false, false);
    if (ptItem(n)->flags & XmPRJ_ITEM_SELECTABLE) ptSetSelected(w, n, true);
  } else {
    // In toggle and extend mode the item left keeps its state and the item entered is flipped, so
    // sweeping over a selected item deselects it.
    if (old) ptRedrawItemAll(w, old);
    ptShowItem(w, n, false, false);
    if (ptItem(n)->flags & XmPRJ_ITEM_SELECTABLE)
      ptSetSelected(w, n, !(ptItem(n)->flags & XmPRJ_ITEM_SELECTED));
  }
  ptRedrawItemAll(w, n);
  XmPrjTreeCallbackStruct cbs = ptItemCall(23, ev, n, XmPRJ_PART_ANY);
  // Auto-scroll passes no hit, in which case column and cell type stay as ptItemCall filled them.
  if (h) cbs.column = h->column, cbs.cellType = h->cellType;
  callList(w, m->selectionChanged, &cbs);
  if (modes) {
    cbs.reason = XmCR_MULTIPLE_SELECT;
    callList(w, m->multipleSelectionCallback, &cbs);
  }
}

static void TreeMotion(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!ptIsTree(w) || ev->type != MotionNotify) return;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  // The modifiers are read again at each motion, so pressing or releasing Control or Shift in the
  // middle of a drag switches the mode from the next item on.
  if (m->selectionPolicy == 1) {
    if (ev->xmotion.state & ControlMask) p->interactionFlags |= IF_TOGGLE; else p->interactionFlags &= ~IF_TOGGLE;
    if (ev->xmotion.state & ShiftMask) p->interactionFlags |= IF_EXTEND; else p->interactionFlags &= ~IF_EXTEND;
  }
  if (!(p->interactionFlags & IF_PRESSED)) return;
  // Positions outside the window are left to autoScroll, which TreeLeave starts. Once the pointer
  // is back inside, the timer is stopped below so that the two do not both move the current item.
  if (ev->xmotion.x < 0 || ev->xmotion.y < 0 || ev->xmotion.x >= (int)w->core.width ||
      ev->xmotion.y >= (int)w->core.height)
    return;
  p->interactionFlags |= IF_DRAGGING;
  if (p->autoScrollTimer) XtRemoveTimeOut(p->autoScrollTimer), p->autoScrollTimer = 0;
  PtHit h = hitAt(w, ev);
  dragTo(w, h.item, ev, &h);
}

static void TreeToggleItem(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!ptIsTree(w)) return;
  XmProcessTraversal(w, XmTRAVERSE_CURRENT);
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  // Without multiple selection (policy 1) a Control press does nothing beyond taking the focus.
  if (m->selectionPolicy != 1 || ev->type != ButtonPress) return;
  p->interactionFlags |= IF_PRESSED;
  if (ev->xbutton.state & ControlMask) p->interactionFlags |= IF_TOGGLE;
  PtHit h = hitAt(w, ev);
  t_node *n = h.item;
  if (!n) return;
  t_node *old = m->currentItem;
  m->currentItem = n;
  m->currentClientData = ptItem(n)->clientData;
  bool slammed = false;
  // The state icon opens or closes the item, label and icon flip its selection, and any other part
  // merely makes it current.
  if (h.part == XmPRJ_PART_STATE_ICON)
    slammed = slamToggle(w, n);
  else if (h.part == XmPRJ_PART_LABEL || h.part == XmPRJ_PART_ICON) {
    if (old && old != n) ptRedrawItemAll(w, old);
    if (ptItem(n)->flags & XmPRJ_ITEM_SELECTABLE)
      ptSetSelected(w, n, !(ptItem(n)->flags & XmPRJ_ITEM_SELECTED));
    ptRedrawItemAll(w, n);
  }
  XmPrjTreeCallbackStruct cbs = hitCall(10, ev, h);
  if (slammed) {
    callList(w, m->activateCallback, &cbs);
    redoAll(w);
  }
  // selectionChanged reports a new current item, so it is skipped when the press hit the old one.
  // The multiple selection list runs for every press on an item, even if no flag was flipped.
  if (old != n) callList(w, m->selectionChanged, &cbs);
  cbs.reason = XmCR_MULTIPLE_SELECT;
  cbs.selected = ptItem(n)->flags & XmPRJ_ITEM_SELECTED;
  callList(w, m->multipleSelectionCallback, &cbs);
}

// Range selection from the current item, the anchor, to the item pressed. The pressed item becomes
// current and is therefore the anchor of the next range.
static void TreeSelectItems(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!ptIsTree(w)) return;
  XmProcessTraversal(w, XmTRAVERSE_CURRENT);
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  t_node *anchor = m->currentItem;
  if (m->selectionPolicy != 1 || !anchor || ev->type != ButtonPress) return;
  p->interactionFlags |= IF_PRESSED;
  if (ev->xbutton.state & ShiftMask) p->interactionFlags |= IF_EXTEND;
  PtHit h = hitAt(w, ev);
  t_node *n = h.item;
  if (!n) return;
  m->currentItem = n;
  m->currentClientData = ptItem(n)->clientData;
  ptRedrawItemAll(w, anchor);
  if (h.part == XmPRJ_PART_LABEL || h.part == XmPRJ_PART_ICON) {
    // The range takes on the anchor's own state, so an unselected anchor deselects it. Example:
    // anchor on row 7 and selected, press on row 4: rows 4, 5 and 6 become selected and row 7 is
    // skipped.
    bool state = ptItem(anchor)->flags & XmPRJ_ITEM_SELECTED;
    int a = ptRowOf(w, anchor), b = ptRowOf(w, n);
    int lo = std::min(a, b), hi = std::max(a, b);
    t_node *x = ptNodeAtRow(w, lo);
    for (int row = lo; x && row <= hi; row++, x = ptNextRow(w, x)) {
      if (x == anchor) continue;
      // Items that are not selectable get false even when the range is being selected.
      bool want = state && (ptItem(x)->flags & XmPRJ_ITEM_SELECTABLE);
      // Only rows for which ptSetSelected returns true are redrawn and reported, one multiple
      // selection call for each; selectionChanged follows once after the loop.
      if (ptSetSelected(w, x, want)) {
        ptRedrawItemAll(w, x);
        XmPrjTreeCallbackStruct cbs = ptItemCall(XmCR_MULTIPLE_SELECT, ev, x, XmPRJ_PART_ANY);
        callList(w, m->multipleSelectionCallback, &cbs);
      }
    }
  }
  ptRedrawItemAll(w, n);
  if (n != anchor) {
    XmPrjTreeCallbackStruct cbs = hitCall(10, ev, h);
    callList(w, m->selectionChanged, &cbs);
  }
}

// The first letter of the parameter chooses: O opens, C closes, T switches. T is turned into O for
// every state except XmSLAM_OPEN, so an undefined state opens.
static void TreeChangeSlamState(Widget w, XEvent *ev, String *params, Cardinal *np) {
  if (!ptIsTree(w) || !*np) return;
  XmPrjTreePart *m = ptM(w);
  t_node *n = m->currentItem;
  if (!n || !m->canSlam) return;
  char what = params[0][0];
  XmPrjTreeItemRec *it = ptItem(n);
  if (what == 'T') what = it->slamState != XmSLAM_OPEN ? 'O' : 'C';
  // Kept to find out below whether the item has moved on the screen.
  int rowBefore = ptRowOf(w, n), topBefore = PT(w).topRow;
  if (what == 'C') {
    // Closing an item that is closed already, or an explicit C on one without children, moves on
    // to the parent, so repeated presses climb the tree. T on a childless item does not climb for
    // that reason.
    if (ptClosedState(it->slamState) || (params[0][0] == 'C' && !n->first_child)) {
      t_node *parent = n->parent;
      // A parent without item data is not a row of the tree, so the climb ends beneath it.
      if (!parent || !parent->data) return;
      ptSetCurrent(w, parent);
      XmPrjTreeCallbackStruct cbs = ptItemCall(23, ev, parent, XmPRJ_PART_LABEL);
      callList(w, m->selectionChanged, &cbs);
      String c = (String) "C";
      Cardinal one = 1;
      // The recursive call works on the current item, which is why the parent is made current
      // first. It does the layout and redraw too, hence the return.
      TreeChangeSlamState(w, ev, &c, &one);
      return;
    }
    XmPrjTreeChangeState(w, n, XmSLAM_CLOSE);
  } else if (what == 'O') {
    // Lets a callback supply children on demand: a childless item is reported first, and opening
    // goes on only if it has children afterwards.
    if (!n->first_child) {
      XmPrjTreeCallbackStruct cbs = ptItemCall(10, ev, n, XmPRJ_PART_INDENT);
      callList(w, m->activateCallback, &cbs);
      if (!n->data || !n->first_child) return;
    }
    if (ptItem(n)->slamState != XmSLAM_OPEN) XmPrjTreeChangeState(w, n, XmSLAM_OPEN);
  } else
    return;
  ptLayout(w);
  ptUpdateScrollBars(w);
  ptShowItem(w, n, false, false);
  // If the item keeps its screen line, only it and the rows below changed. Row 12 with top row 10
  // gives 2 before; if showing it moved the top row to 11, the result is 1 and everything is
  // redrawn.
  if (ptRowOf(w, n) - PT(w).topRow == rowBefore - topBefore)
    ptRedrawFrom(w, n);
  else
    ptRedrawAll(w, true);
}

// ---------------------------------------------------------------- keyboard

static void TreeKbdSelect(Widget w, XEvent *ev, String *, Cardinal *) {
  // A key has no pointer position, so a hit on the label is made up; defaultAction accepts that
  // part and then acts on the current item.
  if (!ptIsTree(w)) return;
  PtHit h = {};
  h.part = XmPRJ_PART_LABEL;
  h.cellType = XmCELL_NONE;
  defaultAction(w, ev, h);
  // Motif's parent_process hands the activation to the enclosing manager, so that a dialog can
  // fire its default button. The class record has this field only for managers, hence the test.
  XmParentInputActionRec r = {};
  r.process_type = XmINPUT_ACTION;
  r.action = XmPARENT_ACTIVATE;
  r.event = ev;
  Widget parent = XtParent(w);
  if (XmIsManager(parent)) {
    XmManagerWidgetClass mc = (XmManagerWidgetClass)XtClass(parent);
    if (mc->manager_class.parent_process) mc->manager_class.parent_process(parent, (XmParentProcessData)&r);
  }
}

// The letter's case matters: u and d move by a row, U and D by a page, l and r scroll by a
// character width, L and R by a page sideways, t and b go to the first and last row, B and E to
// the left and right edge.
static void TreeKbdKey(Widget w, XEvent *ev, String *params, Cardinal *np) {
  if (!ptIsTree(w) || !*np) return;
  char key = params[0][0];
  if (key == 'n' || key == 'p') {
    XmProcessTraversal(w, key == 'n' ? XmTRAVERSE_NEXT_TAB_GROUP : XmTRAVERSE_PREV_TAB_GROUP);
    return;
  }
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  t_node *cur = m->currentItem;
  if (!cur || !ptHasItems(w)) return;
  // Row numbers are computed next, so a postponed layout has to be carried out before they are
  // read.
  ptRunPendingLayout(w);
  bool columns = m->columns && m->numColumns > 1;
  // The page is at least 1, so the paging keys still move in a window too low for a full row.
  int rows = ptRowCount(w), row = ptRowOf(w, cur), page = std::max(1, p->numVisibleRows);
  if (key == 'L' || key == 'R') {
    if (p->hScrollBar && XtIsManaged(p->hScrollBar)) {
      String one = (String) "1";
      XtCallActionProc(p->hScrollBar, key == 'L' ? "PageUpOrLeft" : "PageDownOrRight", ev, &one, 1);
    }
    return;
  }
  // With several columns l and r are not handled here and fall through to the switch, whose
  // default ignores them.
  if ((key == 'l' || key == 'r') && !columns) {
    ptShowItem(w, cur, false, false);
    // Largest useful origin: row width 500, shadow 2 and window width 300 give 500 + 4 - 300 =
    // 204. The outer max keeps it at 0 when the rows fit.
    int right = std::max(0, (int)m->rowWidth + 2 * ptShadow(w) - (int)w->core.width);
    int x = std::max(0, std::min(right, p->xOrigin + (key == 'l' ? -1 : 1) * (int)m->charWidth));
    ptMoveOrigin(w, p->topRow, x);
    ptUpdateScrollBarsOne(w);
    return;
  }
  // With several columns, the line start and line end keys go to the first and last item instead
  // of the left and right edge.
  if (key == 'B' && columns) key = 't';
  if (key == 'E' && columns) key = 'b';
  t_node *to = cur;
  switch (key) {
  case 'u': to = row > 0 ? ptNodeAtRow(w, row - 1) : cur; break;
  case 'd': to = row + 1 < rows ? ptNodeAtRow(w, row + 1) : cur; break;
  case 'U':
    // The target is worked out after the move and lies on the new page's bottom row: page 10 and
    // top row 25 lead to top row 15 and item row 24. Within the first page the key goes to row 0.
    if (p->topRow > page) {
      ptMoveOrigin(w, p->topRow - page, p->xOrigin);
      to = ptNodeAtRow(w, std::min(rows - 1, p->topRow + page - 1));
    } else {
      to = ptNodeAtRow(w, 0);
      ptMoveOrigin(w, 0, p->xOrigin);
    }
    break;
  case 'D':
    // Here the target is taken before the move, since it needs the old top row: 100 rows, page 10,
    // top row 20 give item row 30, shown at the top. With 35 rows, 15 is not more than 20, so it
    // goes to row 34 with top row 25.
    if (rows - p->topRow > 2 * page) {
      to = ptNodeAtRow(w, std::min(rows - 1, p->topRow + page));
      ptMoveOrigin(w, std::min(rows - page, p->topRow + page), p->xOrigin);
    } else {
      to = ptNodeAtRow(w, rows - 1);
      ptMoveOrigin(w, std::max(0, rows - page), p->xOrigin);
    }
    break;
  case 't': to = ptNodeAtRow(w, 0); ptMoveOrigin(w, 0, p->xOrigin); break;
  case 'b': to = ptNodeAtRow(w, rows - 1); ptMoveOrigin(w, std::max(0, rows - page), p->xOrigin); break;
  case 'B': ptShowItem(w, cur, false, false); ptMoveOrigin(w, p->topRow, 0); break;
  case 'E':
    ptMoveOrigin(w, p->topRow, std::max(0, (int)m->rowWidth + 2 * ptShadow(w) - (int)w->core.width));
    break;
  default: return;
  }
  if (!to) to = cur;
  // A plain keyboard move gives up a multiple selection, as a plain click does.
  if (m->selectionPolicy == 1 && m->selectedCount > 1) XmPrjTreeDeselectAllItems(w);
  ptSetCurrent(w, to);
  ptShowItem(w, to, false, false);
  ptUpdateScrollBars(w);
  if (to != cur) {
    XmPrjTreeCallbackStruct cbs = ptItemCall(23, ev, to, XmPRJ_PART_ANY);
    callList(w, m->selectionChanged, &cbs);
  }
}

static void TreeCellKbdKey(Widget w, XEvent *ev, String *params, Cardinal *np) { ptTreeCellKbdKey(w, ev, params, np); }

static void TreeScroll(Widget w, XEvent *, String *params, Cardinal *np) {
  if (!ptIsTree(w) || !*np) return;
  Widget bar = PT(w).vScrollBar;
  if (!bar || !XtIsManaged(bar)) return;
  int value, slider, max, inc, page;
  XtVaGetValues(bar, XmNvalue, &value, XmNsliderSize, &slider, XmNmaximum, &max, XmNincrement, &inc,
                XmNpageIncrement, &page, NULL);
  int step = 0;
  // An optional divisor shortens the page step: with page 20, "PageDown,2" moves by 20 - 20/2 =
  // 10, and without it by 20. Testing for more than 0 also prevents a division by zero.
  if (*np > 1 && atoi(params[1]) > 0) step = page / atoi(params[1]);
  if (!strcasecmp(params[0], "PageUp")) value -= page - step;
  else if (!strcasecmp(params[0], "PageDown")) value += page - step;
  else if (!strcasecmp(params[0], "Up")) value -= inc;
  else if (!strcasecmp(params[0], "Down")) value += inc;
  // A Motif scroll bar's value may not exceed maximum minus slider size: maximum 100 and slider 20
  // allow 0 to 80.
  value = std::max(0, std::min(value, max - slider));
  // True makes the bar run its own value callbacks, as if the user had moved it; the tree itself
  // is not scrolled here.
  XmScrollBarSetValues(bar, value, slider, inc, page, True);
}

static void TreePopupMenu(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!ptIsTree(w)) return;
  Widget menu = ptM(w)->menuWidget;
  if (!menu || ev->type != ButtonPress) return;
  // The menu is placed from the button event before it is managed, otherwise it would pop up at
  // its previous position.
  XmMenuPosition(menu, &ev->xbutton);
  XtManageChild(menu);
}

// ---------------------------------------------------------------- enter, leave and auto-scroll

static void autoScroll(XtPointer closure, XtIntervalId *) {
  Widget w = (Widget)closure;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  // The timeout has already fired, so its id is no longer valid and must not be left for
  // XtRemoveTimeOut.
  p->autoScrollTimer = 0;
  if (!(p->interactionFlags & IF_PRESSED) || !m->currentItem) return;
  ptRunPendingLayout(w);
  Window root, child;
  int rx, ry, x, y;
  unsigned mask;
  // Motion outside the window is ignored by TreeMotion, so the pointer is asked for directly.
  // Below the window the current item steps one row down, above it one row up; otherwise the row
  // at the pointer is taken.
  XQueryPointer(XtDisplay(w), XtWindow(w), &root, &child, &rx, &ry, &x, &y, &mask);
  int row = ptRowOf(w, m->currentItem);
  t_node *to = NULL;
  if (y >= (int)w->core.height) to = row + 1 < ptRowCount(w) ? ptNodeAtRow(w, row + 1) : NULL;
  else if (y < 0) to = row > 0 ? ptNodeAtRow(w, row - 1) : NULL;
  else {
    PtHit h = ptHitTest(w, x, y, p->topRow, true);
    to = h.item;
  }
  if (to) dragTo(w, to, NULL, NULL);
  // 100 ms between steps unless the vertical scroll bar states its own repeat delay, so that
  // dragging scrolls at the bar's speed.
  int repeat = 100;
  if (p->vScrollBar) XtVaGetValues(p->vScrollBar, XmNrepeatDelay, &repeat, NULL);
  p->autoScrollTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), repeat, autoScroll, w);
}

static void TreeEnter(Widget w, XEvent *ev, String *params, Cardinal *np) {
  if (!ptIsTree(w)) return;
  XmPrjTreePart *p = &PT(w);
  p->interactionFlags |= IF_INSIDE;
  p->interactionFlags &= ~IF_LEFT;
  if (p->autoScrollTimer) XtRemoveTimeOut(p->autoScrollTimer), p->autoScrollTimer = 0;
  XtCallActionProc(w, "ManagerEnter", ev, params, *np);
}

static void TreeLeave(Widget w, XEvent *ev, String *params, Cardinal *np) {
  if (!ptIsTree(w)) return;
  XmPrjTreePart *p = &PT(w);
  p->interactionFlags &= ~IF_INSIDE;
  p->interactionFlags |= IF_LEFT;
  XtCallActionProc(w, "ManagerLeave", ev, params, *np);
  // Leaving with the button held starts auto-scroll after a longer first delay, so that crossing
  // the edge briefly does not scroll.
  if ((p->interactionFlags & IF_PRESSED) && !p->autoScrollTimer) {
    int initial = 200;
    if (p->vScrollBar) XtVaGetValues(p->vScrollBar, XmNinitialDelay, &initial, NULL);
    p->autoScrollTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), initial, autoScroll, w);
  }
}

// ---------------------------------------------------------------- focus

static void focusCall(Widget w, XEvent *ev, bool in) {
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeCallbackStruct cbs = ptItemCall(in ? XmCR_FOCUS : XmCR_LOSING_FOCUS, ev, m->currentItem, XmPRJ_PART_NONE);
  cbs.clientData = m->currentClientData;
  callList(w, in ? m->focusCallback : m->losingFocusCallback, &cbs);
}

// Redraws the selected rows (active or inactive colours) and the current one.
static void redrawSelection(Widget w) {
  XmPrjTreePart *m = ptM(w);
  // Nothing is drawn while redisplay is held back by dontMove or the widget is not shown. The loop
  // below visits only rows on the screen.
  if (PT(w).dontMove || !ptShown(w)) return;
  int rows = ptRowCount(w);
  t_node *n = ptNodeAtRow(w, PT(w).topRow);
  for (int row = PT(w).topRow; n && row < rows && ptRowOnScreen(w, row); row++, n = ptNextRow(w, n))
    if ((ptItem(n)->flags & XmPRJ_ITEM_SELECTED) || n == m->currentItem) ptDrawItemIn(w, n, true);
}

static void TreeFocusIn(Widget w, XEvent *ev, String *params, Cardinal *np) {
  if (!ptIsTree(w) || ptDying(w)) return;
  // NotifyPointer events only tell that the pointer is inside the window that gets the keys by its
  // position; they are not a real change of focus.
  if (ev->xfocus.detail == NotifyPointer) return;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  // Remembered so that repeated focus events run the focus callbacks once only.
  bool had = p->hasFocus;
  p->hasFocus = True;
  // An open cell editor belonging to this widget gets the focus back, so that typing continues in
  // the cell.
  if (m->cellActive && XtIsManaged(m->cellActive) && XtParent(m->cellActive) == w)
    XmProcessTraversal(m->cellActive, XmTRAVERSE_CURRENT);
  if (m->currentItem) redrawSelection(w);
  if (!had) focusCall(w, ev, true);
  XtCallActionProc(w, "ManagerFocusIn", ev, params, *np);
}

static void TreeFocusOut(Widget w, XEvent *ev, String *params, Cardinal *np) {
  if (!ptIsTree(w) || ev->xfocus.detail == NotifyPointer) return;
  XmPrjTreePart *p = &PT(w);
  if (!p->hasFocus) return;
  // Cleared before the redraw, because the selected rows are drawn in active or inactive colours.
  p->hasFocus = False;
  redrawSelection(w);
  focusCall(w, ev, false);
  XtCallActionProc(w, "ManagerFocusOut", ev, params, *np);
}

// ---------------------------------------------------------------- drag start and press-and-hold

static void TreeProcessDrag(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!ptIsTree(w)) return;
  XmPrjTreePart *m = ptM(w);
  // A pending hold timer is dropped first, or it would start a second drag for the same press.
  if (m->dragTimer) XtRemoveTimeOut(m->dragTimer), m->dragTimer = 0;
  if (ev->type != ButtonPress) return;
  unsigned buttons = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
  unsigned own = ev->xbutton.button == 1 ? Button1Mask : ev->xbutton.button == 2 ? Button2Mask
                 : ev->xbutton.button == 3 ? Button3Mask : 0;
  // The state of a press lists the buttons held before it. Button 2 pressed while button 1 is down
  // is therefore no drag start; its own mask is left out of the test.
  if (ev->xbutton.state & buttons & ~own) return;
  PtHit h = hitAt(w, ev);
  if (!h.item) return;
  XmPrjTreeCallbackStruct cbs = hitCall(XmCR_PRJ_START_DRAG, ev, h);
  callList(w, m->startDragCallback, &cbs);
}

// The press was held for the multi-click time without a release or enough movement, so it counts
// as a drag and is replayed from the stored event at its original position.
static void dragTimerProc(XtPointer closure, XtIntervalId *) {
  Widget w = (Widget)closure;
  XmPrjTreePart *m = ptM(w);
  // Cleared first because the timeout has fired; TreeProcessDrag would otherwise try to remove it.
  m->dragTimer = 0;
  XEvent saved = m->dragEvent;
  TreeProcessDrag(w, &saved, NULL, NULL);
}

static unsigned char btn1Transfer(Widget w) {
  unsigned char v = 0;
  XtVaGetValues(XmGetXmDisplay(XtDisplay(w)), XmNenableBtn1Transfer, &v, NULL);
  return v;
}

// Stands before the button 1 actions, whose name comes as the parameter. It runs that action at
// once or holds the press back until it is clear whether a click or a drag is meant.
static void TreeProcessBtn1(Widget w, XEvent *ev, String *params, Cardinal *np) {
  if (*np != 1 || !ptIsTree(w)) return;
  XmPrjTreePart *m = ptM(w);
  unsigned char t = btn1Transfer(w);
  if (t == 0) {
    XtCallActionProc(w, params[0], ev, NULL, 0);
    return;
  }
  if (t > 2) return;
  if (!m->dragTimer) {
    // Only a press on the label or icon of an item that is current or selected is held back, and
    // only if someone listens for drags. Other presses select without delay.
    bool now = !m->startDragCallback || ev->type != ButtonPress;
    if (!now) {
      PtHit h = hitAt(w, ev);
      now = !(h.part == XmPRJ_PART_LABEL || h.part == XmPRJ_PART_ICON) || !h.item ||
            !(h.item == m->currentItem || (ptItem(h.item)->flags & XmPRJ_ITEM_SELECTED));
    }
    if (now) {
      XtCallActionProc(w, params[0], ev, NULL, 0);
      return;
    }
  }
  unsigned others = Button2Mask | Button3Mask | Button4Mask | Button5Mask;
  if (ev->type == ButtonPress && !m->dragTimer && !(ev->xbutton.state & others)) {
    m->dragEvent = *ev;
    m->dragAction = params[0];
    m->dragTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), XtGetMultiClickTime(XtDisplay(w)),
                                   dragTimerProc, w);
  } else if ((ev->type == ButtonPress || ev->type == ButtonRelease) && m->dragTimer) {
    // Released or pressed again before the timer ran out: it was a click. The stored press is
    // carried out first and then the present event, so the selection action sees them in their
    // proper order.
    XtRemoveTimeOut(m->dragTimer);
    m->dragTimer = 0;
    XEvent saved = m->dragEvent;
    XtCallActionProc(w, m->dragAction, &saved, NULL, 0);
    XtCallActionProc(w, params[0], ev, NULL, 0);
  } else if (ev->type == MotionNotify && m->dragTimer &&
             (abs(ev->xmotion.x_root - m->dragEvent.xbutton.x_root) > 3 ||
              abs(ev->xmotion.y_root - m->dragEvent.xbutton.y_root) > 3)) {
    // More than 3 pixels of movement on either axis start the drag at once: from root x 100, 103
    // still waits and 104 drags. The stored press is passed on, since TreeProcessDrag accepts only
    // button presses.
    XtRemoveTimeOut(m->dragTimer);
    m->dragTimer = 0;
    XEvent saved = m->dragEvent;
    TreeProcessDrag(w, &saved, NULL, NULL);
  }
}

static void TreeProcessBtn2(Widget w, XEvent *ev, String *params, Cardinal *np) {
  if (!ptIsTree(w)) return;
  XmPrjTreePart *m = ptM(w);
  // Button 2 during a held button 1 press calls it off: neither the selection action nor the drag
  // takes place.
  if (m->dragTimer) {
    XtRemoveTimeOut(m->dragTimer);
    m->dragTimer = 0;
    return;
  }
  unsigned char t = btn1Transfer(w);
  if (t == 1 && *np == 1) XtCallActionProc(w, params[0], ev, NULL, 0);
  else if ((t == 0 || t == 2) && ev->type == ButtonPress) TreeProcessDrag(w, ev, NULL, NULL);
}

// These names are what the translations and XtCallActionProc look up, so a renamed action must be
// changed in both. The stated size has to match the number of rows.
XtActionsRec ptActions[18] = {
  {(String) "TreeKbdKey", TreeKbdKey},
  {(String) "TreeCellKbdKey", TreeCellKbdKey},
  {(String) "TreeScroll", TreeScroll},
  {(String) "TreeKbdSelect", TreeKbdSelect},
  {(String) "TreeBeginSelect", TreeBeginSelect},
  {(String) "TreeEndSelect", TreeEndSelect},
  {(String) "TreeMotion", TreeMotion},
  {(String) "TreeSelectItems", TreeSelectItems},
  {(String) "TreeToggleItem", TreeToggleItem},
  {(String) "TreeChangeSlamState", TreeChangeSlamState},
  {(String) "TreeEnter", TreeEnter},
  {(String) "TreeLeave", TreeLeave},
  {(String) "TreeFocusIn", TreeFocusIn},
  {(String) "TreeFocusOut", TreeFocusOut},
  {(String) "TreeProcessDrag", TreeProcessDrag},
  {(String) "TreeProcessBtn1", TreeProcessBtn1},
  {(String) "TreeProcessBtn2", TreeProcessBtn2},
  {(String) "TreePopupMenu", TreePopupMenu},
};

// Xt uses the first line that matches, so specific lines come first: Control with an arrow before
// the plain arrow, and Shift Tab before the Tab line, which does not exclude Shift. The button 1
// lines pass the real action's name to TreeProcessBtn1.
char ptDefaultTranslations[] =
    ":<Key>osfActivate: TreeKbdSelect()\n"
    "~s ~m ~a <Key>Return: TreeKbdSelect()\n"
    ":<Key>osfSelect: TreeChangeSlamState(T)\n"
    "~s ~m ~a <Key>space: TreeChangeSlamState(T)\n"
    ":c <Key>osfUp: TreeChangeSlamState(C)\n"
    ":c <Key>osfDown: TreeChangeSlamState(O)\n"
    ":c <Key>osfLeft: TreeKbdKey(L)\n"
    ":c <Key>osfRight: TreeKbdKey(R)\n"
    ":<Key>osfUp: TreeKbdKey(u)\n"
    ":<Key>osfDown: TreeKbdKey(d)\n"
    ":<Key>osfLeft: TreeKbdKey(l)\n"
    ":<Key>osfRight: TreeKbdKey(r)\n"
    "~c <Key>osfPageUp: TreeKbdKey(U)\n"
    "~c <Key>osfPageDown: TreeKbdKey(D)\n"
    "c <Key>osfBeginLine: TreeKbdKey(t)\n"
    "c <Key>osfEndLine: TreeKbdKey(b)\n"
    ":<Key>osfBeginLine: TreeKbdKey(B)\n"
    ":<Key>osfEndLine: TreeKbdKey(E)\n"
    "s ~m ~a <Key>Tab: TreeKbdKey(p)\n"
    "~m ~a <Key>Tab: TreeKbdKey(n)\n"
    "s ~m ~a <Btn1Down>: TreeProcessBtn1(TreeSelectItems)\n"
    "c ~s ~m ~a <Btn1Down>: TreeProcessBtn1(TreeToggleItem)\n"
    "~c ~s ~m ~a <Btn1Down>: TreeProcessBtn1(TreeBeginSelect)\n"
    "<Btn1Motion>: TreeProcessBtn1(TreeMotion)\n"
    "<Btn1Up>: TreeProcessBtn1(TreeEndSelect)\n"
    "<Btn2Down>: TreeProcessDrag()\n"
    "<Btn3Down>: TreePopupMenu()\n"
    "c ~s ~m ~a <Btn4Down>: TreeScroll(PageUp)\n"
    "c ~s ~m ~a <Btn5Down>: TreeScroll(PageDown)\n"
    "s ~m ~a <Btn4Down>: TreeScroll(Up)\n"
    "s ~m ~a <Btn5Down>: TreeScroll(Down)\n"
    "~c ~s ~m ~a <Btn4Down>: TreeScroll(PageUp,2)\n"
    "~c ~s ~m ~a <Btn5Down>: TreeScroll(PageDown,2)\n"
    "<Key>osfHelp: Help()\n"
    "<Key>osfCancel: ManagerParentCancel()\n"
    "<FocusIn>: TreeFocusIn()\n"
    "<FocusOut>: TreeFocusOut()\n"
    "<Enter>: TreeEnter()\n"
    "<Leave>: TreeLeave()";
