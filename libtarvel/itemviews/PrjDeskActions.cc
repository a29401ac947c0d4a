// XmPrjDesk: callbacks, keyboard and pointer actions, rubber band,
// auto-scrolling, drags and focus.
#include <Xm/XmP.h>
#include <Xm/ManagerP.h>
#include <Xm/Display.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "itemviews/PrjDeskI.h"

// While this is set, pdFreeItemProc clears the pointers that the desk's mother keeps to the node
// being freed. That procedure receives only the node, so it finds the desk here; with NULL it
// leaves the mother alone.
Widget pdFreeingDesk = NULL;

// The keyboard focus policy of the desk's shell.
static unsigned char focusPolicy(Widget w) {
  Widget shell = w;
  while (shell && !XtIsVendorShell(shell)) shell = XtParent(shell);
  // Explicit focus is the answer when no vendor shell is found. The variable must be an unsigned
  // char like the resource, because XtVaGetValues writes through the pointer without checking
  // sizes.
  unsigned char policy = XmEXPLICIT;
  if (shell) XtVaGetValues(shell, XmNkeyboardFocusPolicy, &policy, NULL);
  return policy;
}

// Hands an input action to the parent manager, as Motif's primitives do.
static void parentProcess(Widget w, XmParentProcessData data) {
  Widget parent = XtParent(w);
  if (!parent || !XmIsManager(parent)) return;
  XmManagerWidgetClass mc = (XmManagerWidgetClass)XtClass(parent);
  if (mc->manager_class.parent_process) mc->manager_class.parent_process(parent, data);
}

// ---------------------------------------------------------------- callbacks

void pdFillCallback(Widget w, XmPrjDeskCallbackStruct *cbs, int reason, XEvent *ev, l_node *n) {
  // Without an item the label stays NULL and the position 0, and clientData comes from the
  // mother's `selected'. With one, the label points to the item's own text, not to a copy.
  memset(cbs, 0, sizeof *cbs);
  cbs->reason = reason;
  cbs->event = ev;
  if (n) {
    XmPrjDeskItemRec *it = pdItem(n);
    cbs->clientData = it->clientData;
    cbs->selected = (it->flags & XmPRJ_DESK_SELECTED) != 0;
    cbs->label = it->text;
    cbs->position = n->position + 1;
  } else {
    cbs->clientData = pdM(w)->selected;
  }
}

// Calls LIST of the mother with call data for N; in multiple-selection mode
// with the arrays of the selected items.
static void callWithSelection(Widget w, XtCallbackList list, int reason, XEvent *ev, l_node *n) {
  Widget mw = pdMotherW(w);
  XmPrjDeskPart *m = &PD(mw);
  if (!list) return;
  XmPrjDeskCallbackStruct cbs;
  pdFillCallback(w, &cbs, reason, ev, n);
  // These vectors own the arrays in the call data, which therefore vanish when this function
  // returns. Entries follow list order.
  std::vector<char *> labels;
  std::vector<int> positions;
  if (m->selectionPolicy == 1) {
    for (l_node *k = m->items->head; k; k = k->next)
      if (pdSelected(k)) {
        labels.push_back(pdItem(k)->text);
        positions.push_back(k->position + 1);
      }
    cbs.selectedLabels = labels.data();
    cbs.selectedPositions = positions.data();
    cbs.selectedCount = (int)labels.size();
  }
  XtCallCallbackList(mw, list, &cbs);
}

// Passes no item to pdFillCallback, so clientData is the mother's `selected' while label, position
// and state come from `current'. Code that moves the current item must update both before calling.
void pdCallSelectionChanged(Widget w, XEvent *ev) {
  XmPrjDeskPart *m = pdM(w);
  if (!m->selectionChanged) return;
  XmPrjDeskCallbackStruct cbs;
  pdFillCallback(w, &cbs, XmCR_SINGLE_SELECT, ev, NULL);
  if (m->current) {
    cbs.selected = pdSelected(m->current);
    cbs.label = pdItem(m->current)->text;
    cbs.position = m->current->position + 1;
  }
  XtCallCallbackList(pdMotherW(w), m->selectionChanged, &cbs);
}

// The first press on an item has clickCount 0 and calls a selection list. A quick second one has
// clickCount 1 and finds n in lastClicked, so it calls the default action list instead; a quick
// third does so again.
void pdCallSelectionCallbacks(Widget w, l_node *n, XEvent *ev) {
  XmPrjDeskPart *m = pdM(w);
  if (m->clickCount > 0 && n == m->lastClicked) {
    callWithSelection(w, m->defaultActionCallback, XmCR_DEFAULT_ACTION, ev, n);
    return;
  }
  if (m->selectionPolicy == 1) callWithSelection(w, m->multipleSelectionCallback, XmCR_MULTIPLE_SELECT, ev, n);
  else callWithSelection(w, m->singleSelectionCallback, XmCR_SINGLE_SELECT, ev, n);
}

// ---------------------------------------------------------------- items and sorting

void pdFreeItemProc(l_node *node) {
  XmPrjDeskItemRec *it = pdItem(node);
  if (pdFreeingDesk) {
    XmPrjDeskPart *m = pdM(pdFreeingDesk);
    if (m->current == node) m->current = NULL;
    if (m->lastClicked == node) m->lastClicked = NULL;
    if (m->dropItem == node) m->dropItem = NULL;
    if ((it->flags & XmPRJ_DESK_SELECTED) && m->selectedCount > 0) m->selectedCount--;
  }
  // Clearing deleteProc first keeps a nested call for this node from running it twice. The
  // procedure runs while text and label still exist, so it can read them. Neither the icon nor the
  // node itself is freed here.
  XmPrjDeskDeleteProc proc = it->deleteProc;
  it->deleteProc = NULL;
  if (proc) proc(node, it->deleteData);
  XtFree(it->text);
  if (it->label) XmStringFree(it->label);
  XtFree((char *)it);
}

// Sorts an array of node pointers and relinks the same nodes, so pointers such as `current' stay
// valid and only positions change. Items that compare equal may end up in either order. An empty
// list must return early, since front() and back() need a node.
void pdSortItems(Widget w) {
  XmPrjDeskPart *m = pdM(w);
  l_list *list = m->items;
  if (!list || list->count < 1) return;
  std::vector<l_node *> nodes;
  for (l_node *n = list->head; n; n = n->next) nodes.push_back(n);
  auto cmp = (int (*)(const void *, const void *))(m->sortProc ? m->sortProc : (XtPointer)XmPrjDeskDefaultSortProc);
  qsort(nodes.data(), nodes.size(), sizeof(l_node *), cmp);
  for (size_t i = 0; i < nodes.size(); i++) {
    nodes[i]->position = (int32_t)i;
    nodes[i]->prev = i ? nodes[i - 1] : NULL;
    nodes[i]->next = i + 1 < nodes.size() ? nodes[i + 1] : NULL;
  }
  list->head = nodes.front();
  list->tail = nodes.back();
}

// ---------------------------------------------------------------- selection helpers

static void deselectAll(Widget w) {
  // Redraws just the items that change and calls no callbacks; reporting is left to the caller.
  XmPrjDeskPart *m = pdM(w);
  for (l_node *n = m->items->head; n; n = n->next)
    if (pdSelected(n)) {
      pdItem(n)->flags &= ~XmPRJ_DESK_SELECTED;
      pdDrawItemAll(w, n);
    }
  m->selectedCount = 0;
}

// Makes N current: marks moved, `selected' set.
static void moveCurrent(Widget w, l_node *n) {
  XmPrjDeskPart *m = pdM(w);
  if (m->current != n) {
    l_node *old = m->current;
    // The focus mark is erased while `current' still names the old item. Drawing the new item and
    // its mark is left to the caller.
    pdEraseFocusAll(w);
    m->current = n;
    if (old) pdDrawItemAll(w, old);
  }
  m->selected = n ? pdItem(n)->clientData : NULL;
}

// Counts an item only when its flag really changes, which keeps selectedCount in step with the
// flags. Drawing and callbacks are the caller's job.
static void selectOne(Widget w, l_node *n) {
  XmPrjDeskPart *m = pdM(w);
  if (pdSelectable(n) && !pdSelected(n)) {
    pdItem(n)->flags |= XmPRJ_DESK_SELECTED;
    m->selectedCount++;
  }
}

// ---------------------------------------------------------------- keyboard

void DeskKbdKey(Widget w, XEvent *ev, String *params, Cardinal *nparams) {
  // Only the first character of the parameter counts. 'n' and 'p' leave the desk and work even
  // when it is empty; the other keys need a current item and at least two items.
  if (!pdIsDesk(w) || !*nparams) return;
  char key = params[0][0];
  if (key == 'n' || key == 'p') {
    XmProcessTraversal(w, key == 'n' ? XmTRAVERSE_NEXT_TAB_GROUP : XmTRAVERSE_PREV_TAB_GROUP);
    return;
  }
  XmPrjDeskPart *m = pdM(w);
  XmPrjDeskPart *p = &PD(w);
  l_list *list = m->items;
  l_node *cur = m->current;
  if (list->count < 2 || !cur) return;
  if (m->selectedCount > 1) deselectAll(w);
  int pos = cur->position, cols = std::max(1, p->columns), count = list->count;
  int to = pos;
  switch (key) {
  // A move that would leave the list keeps the position. With 4 columns and 10 items, '2' goes
  // from 5 to 9 but stays at 7, since 11 is past the end.
  case '1': to = pos - cols >= 0 ? pos - cols : pos; break;
  case '2': to = pos + cols < count ? pos + cols : pos; break;
  case 'l': to = pos > 0 ? pos - 1 : pos; break;
  case 'r': to = pos + 1 < count ? pos + 1 : pos; break;
  case '5': to = 0; break;
  case '6': to = count - 1; break;
  case '3':
    // Pages up, keeping one row of overlap if more than one fits, and lands in the new top row in
    // the same column. With 4 columns, 3 visible rows, top row 5 and item 22, the new top is 5 - 3
    // + 1 = 3 and the target 3 * 4 + 2 = 14.
    if (p->topRow > p->visibleRows) {
      int top = p->topRow - p->visibleRows + (p->visibleRows > 1 ? 1 : 0);
      pdScrollTo(w, top);
      to = std::min(count - 1, p->topRow * cols + pos % cols);
    } else {
      to = 0;
    }
    break;
  case '4':
    // Pages down no further than the last full page and lands in its bottom row. With 14 items in
    // 4 columns, 3 visible rows, top row 0 and item 6, the new top is min(1, 3) = 1; the edge is 3
    // * 4 + 2 = 14, past the end, so item 13 is taken.
    if (p->topRow + p->visibleRows < p->totalRows) {
      int top = std::min(p->totalRows - p->visibleRows, p->topRow + p->visibleRows);
      pdScrollTo(w, top);
      int edge = (p->topRow + p->visibleRows - 1) * cols + pos % cols;
      to = edge < count ? edge : count - 1;
    } else {
      to = count - 1;
    }
    break;
  default: break; // "7", "8": reselect the current item
  }
  l_node *n = l_find(list, to);
  if (!n) return;
  if (key == '5') pdScrollTo(w, 0);
  // When the position has not moved this block is skipped, but the item is still reselected and
  // selectionChanged called.
  if (n != cur) {
    pdEraseFocusAll(w);
    if (pdSelected(cur)) {
      pdItem(cur)->flags &= ~XmPRJ_DESK_SELECTED;
      if (m->selectedCount > 0) m->selectedCount--;
    }
    m->current = n;
    pdDrawItemAll(w, cur);
    pdShowItem(w, n);
  }
  // An item that is not selectable becomes current without being selected.
  if (pdSelectable(n)) {
    if (!pdSelected(n)) pdItem(n)->flags |= XmPRJ_DESK_SELECTED;
    m->selectedCount = 1;
  }
  // Must be set before pdCallSelectionChanged, which takes clientData from it.
  m->selected = pdItem(n)->clientData;
  pdDrawItemAll(w, n);
  pdDrawFocusAll(w);
  pdCallSelectionChanged(w, ev);
}

void DeskScroll(Widget w, XEvent *, String *params, Cardinal *nparams) {
  Widget bar = PD(w).scrollBar;
  if (!*nparams || !bar || !XtIsManaged(bar)) return;
  int value, slider, inc, page, min, max;
  XtVaGetValues(bar, XmNvalue, &value, XmNsliderSize, &slider, XmNincrement, &inc, XmNpageIncrement, &page,
                XmNminimum, &min, XmNmaximum, &max, NULL);
  // The optional second parameter shortens a page by that fraction: a page of 10 with "5" becomes
  // 8. Text that atoi cannot read gives 0 and leaves the page whole.
  if (*nparams > 1) {
    int n = atoi(params[1]);
    if (n > 0) page -= page / n;
  }
  const char *what = params[0];
  if (!strcasecmp(what, "Up")) value -= inc;
  else if (!strcasecmp(what, "Down")) value += inc;
  else if (!strcasecmp(what, "PageUp")) value -= page;
  else if (!strcasecmp(what, "PageDown")) value += page;
  else return;
  // A scroll bar's highest value is its maximum minus the slider size, for example 12 - 5 = 7. The
  // inner max keeps the upper bound from falling below the lower one, which std::clamp does not
  // allow.
  value = std::clamp(value, min, std::max(min, max - slider));
  XmScrollBarSetValues(bar, value, slider, inc, page, True);
}

// ---------------------------------------------------------------- pointer

static bool inRubberBand = false; // shared by all desks against re-entry

static void drawBand(Widget w) {
  XmPrjDeskPart *p = &PD(w);
  if (p->drawnX == PD_NO_CORNER) return;
  int x0 = std::min(p->anchorX, p->drawnX), y0 = std::min(p->anchorY, p->drawnY);
  int x1 = std::max(p->anchorX, p->drawnX), y1 = std::max(p->anchorY, p->drawnY);
  XDrawRectangle(XtDisplay(w), XtWindow(w), p->gc[PD_GC_RUBBER], x0, y0, x1 - x0, y1 - y0);
}

// Draws the same rectangle again and relies on the rubber GC to undo its own pixels. It must run
// before the anchor changes, because drawBand rebuilds the rectangle from the anchor. With no band
// drawn it has no effect.
static void eraseBand(Widget w) {
  XmPrjDeskPart *p = &PD(w);
  drawBand(w);
  p->drawnX = p->drawnY = PD_NO_CORNER;
}

// Selects the items the band from the anchor to (x, y) meets and
// deselects the others (not while toggling).
static void dragBand(Widget w, int x, int y, XEvent *ev) {
  // The selection callbacks called in the loop may process events that lead back here; such a
  // nested call is ignored.
  if (inRubberBand) return;
  inRubberBand = true;
  XmPrjDeskPart *p = &PD(w);
  XmPrjDeskPart *m = pdM(w);
  // The first motion sets the anchor, not the press.
  if (p->anchorX == PD_NO_CORNER) {
    p->anchorX = (short)x;
    p->anchorY = (short)y;
  }
  eraseBand(w);
  int x0 = std::min<int>(p->anchorX, x), y0 = std::min<int>(p->anchorY, y);
  int x1 = std::max<int>(p->anchorX, x), y1 = std::max<int>(p->anchorY, y);
  for (l_node *n = m->items->head; n; n = n->next) {
    XRectangle a, b;
    pdIconBox(w, n->position, &a);
    pdLabelBox(w, n, &b);
    auto meet = [&](const XRectangle &r) {
      // Touching edges count: a band from 10 to 50 meets a box that starts at 50 or ends at 10,
      // but not one that starts at 51.
      return r.x <= x1 && x0 <= r.x + (int)r.width && r.y <= y1 && y0 <= r.y + (int)r.height;
    };
    // An item that fails pdRowOnScreen counts as outside the band, so unless toggling it is
    // deselected even if the band took it earlier.
    bool in = pdRowOnScreen(w, n->position) && (meet(a) || meet(b));
    if (in && pdSelectable(n) && !pdSelected(n)) {
      selectOne(w, n);
      pdDrawItemAll(w, n);
      pdCallSelectionCallbacks(w, n, ev);
    } else if (!in && pdSelected(n) && !(p->pointerState & PD_TOGGLING)) {
      // Deselected items are reported through the same lists as selected ones; `selected' in the
      // call data tells them apart.
      pdItem(n)->flags &= ~XmPRJ_DESK_SELECTED;
      if (m->selectedCount > 0) m->selectedCount--;
      pdDrawItemAll(w, n);
      pdCallSelectionCallbacks(w, n, ev);
    }
  }
  p->drawnX = p->cornerX = (short)x;
  p->drawnY = p->cornerY = (short)y;
  drawBand(w);
  inRubberBand = false;
}

static void stopAutoScroll(Widget w) {
  if (PD(w).autoScrollTimer) XtRemoveTimeOut(PD(w).autoScrollTimer);
  PD(w).autoScrollTimer = 0;
}

static void autoScroll(XtPointer closure, XtIntervalId *) {
  Widget w = (Widget)closure;
  XmPrjDeskPart *p = &PD(w);
  // The timeout has fired, so its id is dropped before stopAutoScroll could try to remove it.
  p->autoScrollTimer = 0;
  if (pdDying(w)) return;
  Window root, child;
  int rx, ry, x, y;
  unsigned mask;
  // A timeout brings no event, so the pointer is queried. Its y is relative to the window:
  // negative above it, at least the height below it. Each round scrolls by one row at most.
  XQueryPointer(XtDisplay(w), XtWindow(w), &root, &child, &rx, &ry, &x, &y, &mask);
  int top = p->topRow;
  if (y >= (int)w->core.height && top < p->maxTopRow) top++;
  else if (y < 0 && top > 0) top--;
  if (top != p->topRow) {
    // The band is erased with the old anchor before anything moves. The anchor then follows the
    // items: with cells 60 high, scrolling one row down takes it from 40 to -20, one row up from
    // 40 to 100.
    eraseBand(w);
    int shift = (top - p->topRow) * (int)p->cellHeight;
    p->anchorY = (short)(p->anchorY - shift);
    pdScrollTo(w, top);
    if (p->scrollBar) {
      XtVaSetValues(p->scrollBar, XmNvalue, p->topRow, NULL);
      p->lastTopRow = p->topRow;
    }
  }
  // Clamping y keeps the band's moving corner within the window's height. Selection callbacks
  // called from here get a NULL event.
  dragBand(w, x, std::clamp(y, 0, (int)w->core.height - 1), NULL);
  int repeat = 100;
  if (p->scrollBar) XtVaGetValues(p->scrollBar, XmNrepeatDelay, &repeat, NULL);
  // Goes on until stopAutoScroll removes it, when the pointer enters the desk or the selection or
  // toggle ends.
  p->autoScrollTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), (unsigned long)repeat, autoScroll, w);
}

void DeskBeginSelect(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!pdIsDesk(w) || ev->type != ButtonPress) return;
  XmProcessTraversal(w, XmTRAVERSE_CURRENT);
  XmPrjDeskPart *p = &PD(w);
  XmPrjDeskPart *m = pdM(w);
  if (!m->items->count) {
    pdCallSelectionChanged(w, ev);
    return;
  }
  Time t = ev->xbutton.time;
  // The gap runs from press to press. With a multi-click time of 200, presses at 1000, 1150 and
  // 1500 give clickCount 0, 1 and 0.
  if (m->lastClickTime && t - m->lastClickTime <= (Time)XtGetMultiClickTime(XtDisplay(w))) m->clickCount++;
  else m->clickCount = 0;
  m->lastClickTime = t;
  p->anchorX = p->anchorY = p->drawnX = p->drawnY = PD_NO_CORNER;
  p->pointerState = 0;
  p->flags &= ~PD_LEFT_ITEM;
  deselectAll(w);
  l_node *n = pdHit(w, ev->xbutton.x, ev->xbutton.y);
  // A press on the background leaves `current' as it is. pointerState stays 0, so motion can start
  // a band, and clearing lastClicked keeps the band's callbacks from passing for a double click.
  if (!n) {
    pdDrawFocusAll(w);
    m->lastClicked = NULL;
    return;
  }
  selectOne(w, n);
  moveCurrent(w, n);
  pdDrawItemAll(w, n);
  pdDrawFocusAll(w);
  pdCallSelectionChanged(w, ev);
  if (pdItem(n)->icon) pdDrawIconShadowAll(w, n, XmSHADOW_IN);
  p->pointerState = PD_PRESSED_ON_ITEM;
  pdCallSelectionCallbacks(w, n, ev);
  // Set after the callbacks, because pdCallSelectionCallbacks compares n with the item of the
  // previous press. Set earlier, a quick press on a neighbouring item would count as a double
  // click.
  m->lastClicked = n;
}

void DeskButtonMotion(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!pdIsDesk(w) || ev->type != MotionNotify) return;
  XmPrjDeskPart *p = &PD(w);
  XmPrjDeskPart *m = pdM(w);
  // The pressed icon behaves like a push button: its shadow goes out when the pointer leaves and
  // in when it returns. PD_LEFT_ITEM remembers the side, so drawing happens at a crossing and not
  // on each motion.
  if (p->pointerState & PD_PRESSED_ON_ITEM) {
    l_node *cur = m->current;
    if (!cur || !pdItem(cur)->icon) return;
    bool off = pdHit(w, ev->xmotion.x, ev->xmotion.y) != cur;
    if (off != bool(p->flags & PD_LEFT_ITEM)) {
      if (off) p->flags |= PD_LEFT_ITEM;
      else p->flags &= ~PD_LEFT_ITEM;
      pdDrawIconShadowAll(w, cur, off ? XmSHADOW_OUT : XmSHADOW_IN);
    }
    return;
  }
  if (m->selectionPolicy != 1) return;
  // Added to the state so that PD_TOGGLING survives, which dragBand needs to spare items outside
  // the band. DeskLeave looks for PD_MOVING before it starts scrolling.
  p->pointerState |= PD_MOVING;
  dragBand(w, ev->xmotion.x, ev->xmotion.y, ev);
}

void DeskEndSelect(Widget w, XEvent *, String *, Cardinal *) {
  if (!pdIsDesk(w)) return;
  XmPrjDeskPart *p = &PD(w);
  // Erased before the anchor is reset, since the rectangle depends on it. No selection callback is
  // due here: press and motion have already made those calls.
  eraseBand(w);
  p->anchorX = p->anchorY = PD_NO_CORNER;
  stopAutoScroll(w);
  l_node *cur = pdM(w)->current;
  if ((p->pointerState & PD_PRESSED_ON_ITEM) && cur && pdItem(cur)->icon) pdDrawIconShadowAll(w, cur, XmSHADOW_OUT);
  p->pointerState = 0;
}

void DeskBeginToggle(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!pdIsDesk(w) || ev->type != ButtonPress) return;
  XmPrjDeskPart *p = &PD(w);
  XmPrjDeskPart *m = pdM(w);
  // Set before the hit test, so a toggle press on the background can still start a band, one that
  // only adds items.
  p->pointerState = PD_TOGGLING;
  p->anchorX = p->anchorY = p->drawnX = p->drawnY = PD_NO_CORNER;
  l_node *n = pdHit(w, ev->xbutton.x, ev->xbutton.y);
  if (!n || !pdSelectable(n)) return;
  if (pdSelected(n)) {
    pdItem(n)->flags &= ~XmPRJ_DESK_SELECTED;
    if (m->selectedCount > 0) m->selectedCount--;
  } else {
    selectOne(w, n);
  }
  // Keeps pdCallSelectionCallbacks from taking the toggle for a repeated click. `current' does not
  // move here.
  m->clickCount = 0;
  pdDrawItemAll(w, n);
  pdCallSelectionCallbacks(w, n, ev);
}

void DeskEndToggle(Widget w, XEvent *, String *, Cardinal *) {
  if (!pdIsDesk(w)) return;
  eraseBand(w);
  PD(w).anchorX = PD(w).anchorY = PD_NO_CORNER;
  stopAutoScroll(w);
  PD(w).pointerState = 0;
}

void DeskEnter(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!pdIsDesk(w)) return;
  // With the pointer back inside, motion events move the band again.
  stopAutoScroll(w);
  XmPrimitiveWidget pw = (XmPrimitiveWidget)w;
  if (focusPolicy(w) == XmPOINTER && pw->primitive.highlight_on_enter && ev->xcrossing.focus) {
    PD(w).hasFocus = True;
    pdDrawFocus(w, true);
  }
}

void DeskLeave(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!pdIsDesk(w)) return;
  XmPrjDeskPart *p = &PD(w);
  // A band in progress starts scrolling after the bar's initial delay, or 200 ms without a bar. A
  // running timer is kept, since a second one would overwrite its id.
  if (pdM(w)->selectionPolicy == 1 && (p->pointerState & PD_MOVING) && p->anchorX != PD_NO_CORNER &&
      !p->autoScrollTimer) {
    int initial = 200;
    if (p->scrollBar) XtVaGetValues(p->scrollBar, XmNinitialDelay, &initial, NULL);
    p->autoScrollTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), (unsigned long)initial, autoScroll, w);
  }
  XmPrimitiveWidget pw = (XmPrimitiveWidget)w;
  if (focusPolicy(w) == XmPOINTER && pw->primitive.highlight_on_enter && ev->xcrossing.focus) {
    pdDrawFocus(w, false);
    p->hasFocus = False;
  }
}

// ---------------------------------------------------------------- drags

static bool otherButtonHeld(XEvent *ev) {
  // X reports the buttons as they were before the event, so a release still shows its own button,
  // which is masked out. Releasing button 1 alone gives false; pressing button 2 while 1 is held
  // gives true.
  unsigned state = ev->xbutton.state;
  unsigned own = 0;
  switch (ev->xbutton.button) {
  case 1: own = Button1Mask; break;
  case 2: own = Button2Mask; break;
  case 3: own = Button3Mask; break;
  default: break;
  }
  return (state & (Button1Mask | Button2Mask | Button3Mask) & ~own) != 0;
}

// Forgets a held button 1 press without delivering it to its action.
static void cancelDragDelay(Widget w) {
  XmPrjDeskPart *m = pdM(w);
  if (m->dragTimer) XtRemoveTimeOut(m->dragTimer);
  m->dragTimer = 0;
  XtFree(m->dragAction);
  m->dragAction = NULL;
}

// Starts a drag on the item under the event's position.
static void startDrag(Widget w, XEvent *ev) {
  XmPrjDeskPart *m = pdM(w);
  l_node *n = pdHit(w, ev->xbutton.x, ev->xbutton.y);
  if (!n || !m->startDragCallback) return;
  // Ends the press, so the later release does not redraw the icon's shadow.
  PD(w).pointerState = 0;
  callWithSelection(w, m->startDragCallback, XmCR_PRJ_START_DRAG, ev, n);
}

void DeskProcessDrag(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!pdIsDesk(w)) return;
  cancelDragDelay(w);
  if (ev->type != ButtonPress || otherButtonHeld(ev)) return;
  startDrag(w, ev);
}

static void dragDelayOver(XtPointer closure, XtIntervalId *) {
  Widget w = (Widget)closure;
  // The button stayed down for the whole multi-click time, so the held press becomes a drag and
  // its own action is not run.
  XmPrjDeskPart *m = pdM(w);
  m->dragTimer = 0;
  XEvent press = m->dragEvent;
  XtFree(m->dragAction);
  m->dragAction = NULL;
  startDrag(w, &press);
}

static unsigned char btn1Transfer(Widget w) {
  unsigned char v = XmOFF;
  XtVaGetValues(XmGetXmDisplay(XtDisplay(w)), XmNenableBtn1Transfer, &v, NULL);
  return v;
}

void DeskProcessBtn1(Widget w, XEvent *ev, String *params, Cardinal *nparams) {
  if (!pdIsDesk(w) || !*nparams) return;
  XmPrjDeskPart *m = pdM(w);
  unsigned char transfer = btn1Transfer(w);
  if (transfer == XmOFF) {
    XtCallActionProc(w, params[0], ev, NULL, 0);
    return;
  }
  if (transfer > 2) return;
  if (m->dragTimer) {
    if (ev->type == ButtonRelease) {
      // Released in time: the held press, then the release.
      XEvent press = m->dragEvent;
      // Taking the name out of the part keeps cancelDragDelay from freeing it if the press action
      // gets there. The press keeps its own time, so double clicks are still measured from press
      // to press.
      String action = m->dragAction;
      m->dragAction = NULL;
      XtRemoveTimeOut(m->dragTimer);
      m->dragTimer = 0;
      XtCallActionProc(w, action, &press, NULL, 0);
      XtFree(action);
      XtCallActionProc(w, params[0], ev, NULL, 0);
      return;
    }
    if (ev->type == MotionNotify) {
      // More than 3 pixels on either axis make a drag: from a press at x = 100, 103 does nothing
      // and 104 starts it. The drag takes the item under the press, not the one now under the
      // pointer.
      if (abs(ev->xmotion.x - m->dragEvent.xbutton.x) > 3 || abs(ev->xmotion.y - m->dragEvent.xbutton.y) > 3) {
        XEvent press = m->dragEvent;
        cancelDragDelay(w);
        startDrag(w, &press);
      }
      return;
    }
  }
  if (ev->type == ButtonPress && m->startDragCallback && !otherButtonHeld(ev)) {
    l_node *n = pdHit(w, ev->xbutton.x, ev->xbutton.y);
    // A press on the current or a selected item is held back. Run at once, an action such as
    // DeskBeginSelect would deselect the other items before they could be dragged.
    if (n && (n == m->current || pdSelected(n))) {
      cancelDragDelay(w);
      m->dragEvent = *ev;
      m->dragAction = XtNewString(params[0]);
      m->dragTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w),
                                     (unsigned long)XtGetMultiClickTime(XtDisplay(w)), dragDelayOver, w);
      return;
    }
  }
  XtCallActionProc(w, params[0], ev, NULL, 0);
}

void DeskProcessBtn2(Widget w, XEvent *ev, String *params, Cardinal *nparams) {
  if (!pdIsDesk(w)) return;
  XmPrjDeskPart *m = pdM(w);
  // Button 2 drops a waiting button 1 press, so neither a click nor a drag comes of it.
  if (m->dragTimer) {
    cancelDragDelay(w);
    return;
  }
  unsigned char transfer = btn1Transfer(w);
  if (transfer == XmBUTTON2_TRANSFER) {
    if (*nparams) XtCallActionProc(w, params[0], ev, NULL, 0);
    return;
  }
  if (transfer > 2) return;
  if (ev->type == ButtonPress) startDrag(w, ev);
}

// ---------------------------------------------------------------- focus and others

void DeskFocusIn(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!pdIsDesk(w)) return;
  XmPrjDeskPart *p = &PD(w);
  XmPrjDeskPart *m = pdM(w);
  // Covers explicit focus only; DeskEnter handles the pointer policy. Testing hasFocus keeps a
  // repeated FocusIn from calling focusCallback again.
  if (((XmPrimitiveWidget)w)->primitive.traversal_on && focusPolicy(w) == XmEXPLICIT && !p->hasFocus) {
    p->hasFocus = True;
    if (!(p->flags & PD_RESIZED)) pdRedrawSelected(w);
    pdDrawFocus(w, true);
    if (m->focusCallback) {
      XmPrjDeskCallbackStruct cbs;
      pdFillCallback(w, &cbs, XmCR_FOCUS, ev, NULL);
      XtCallCallbackList(pdMotherW(w), m->focusCallback, &cbs);
    }
  }
  XtCallActionProc(w, (String) "PrimitiveFocusIn", ev, NULL, 0);
}

void DeskFocusOut(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!pdIsDesk(w)) return;
  XmPrjDeskPart *p = &PD(w);
  XmPrjDeskPart *m = pdM(w);
  // Tests hasFocus and not the policy, so losingFocusCallback is called only for a desk that had
  // the focus.
  if (p->hasFocus) {
    p->hasFocus = False;
    if (!(p->flags & PD_RESIZED)) pdRedrawSelected(w);
    pdDrawFocus(w, true);
    if (m->losingFocusCallback) {
      XmPrjDeskCallbackStruct cbs;
      pdFillCallback(w, &cbs, XmCR_LOSING_FOCUS, ev, NULL);
      XtCallCallbackList(pdMotherW(w), m->losingFocusCallback, &cbs);
    }
  }
  XtCallActionProc(w, (String) "PrimitiveFocusOut", ev, NULL, 0);
}

void DeskActivate(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!pdIsDesk(w)) return;
  XmPrjDeskPart *m = pdM(w);
  if (m->current) {
    callWithSelection(w, m->defaultActionCallback, XmCR_DEFAULT_ACTION, ev, m->current);
    return;
  }
  // Without a current item the key is offered to the parent, so that a dialog can activate its
  // default button.
  XmParentInputActionRec data;
  data.process_type = XmINPUT_ACTION;
  data.event = ev;
  data.action = XmPARENT_ACTIVATE;
  data.params = NULL;
  data.num_params = NULL;
  parentProcess(w, (XmParentProcessData)&data);
}

void DeskHelp(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!pdIsDesk(w)) return;
  // Help interrupts the mouse: a held press is dropped, and the coming release leaves the icon's
  // shadow alone.
  cancelDragDelay(w);
  PD(w).pointerState = 0;
  XtCallActionProc(w, (String) "PrimitiveHelp", ev, NULL, 0);
}

void DeskPopupMenu(Widget w, XEvent *ev, String *, Cardinal *) {
  if (!pdIsDesk(w)) return;
  Widget menu = pdM(w)->menuWidget;
  // XmMenuPosition takes the place from a button event, so other events are refused. The menu is
  // positioned before it is managed, to appear in the right place at once.
  if (!menu || (ev->type != ButtonPress && ev->type != ButtonRelease)) return;
  XmMenuPosition(menu, &ev->xbutton);
  XtManageChild(menu);
}
