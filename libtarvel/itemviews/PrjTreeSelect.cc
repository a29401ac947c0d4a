// XmPrjTree selection, drop-target marks, hit tests and view calls: the
// program's side of the current item and the selection, and the sizes a
// program asks for.
#include <Xm/XmP.h>
#include <Xm/DrawP.h>
#include <Xm/PrimitiveP.h>
#include <Xm/ScrolledW.h>
#include <algorithm>
#include <cstdlib>

#include "itemviews/PrjTreeI.h"

// Keeps a selected flag on each item and a running count of selected items for the whole tree, and
// turns pointer positions into items, parts and cells. Flag changes go through ptSetSelected so
// that flag and count move together; drawing and callbacks are left to its callers. The flags
// belong to the items, so one change holds for every view, and the calls that clear the selection
// redraw view by view through ptForAll. The hit test, the drop-target marks and the visibility
// tests rest on the same row numbers, counted from topRow. The size calls run ptLayout first,
// because they read the widths it leaves behind.
static bool isItem(t_node *n) { return n && n->data; }

// The number of selected items may not exceed the items that can be shown.
static void capCount(Widget w) {
  XmPrjTreePart *m = ptM(w);
  // The root is a node but not an item, so it is taken off: with nnodes 6 and a count of 7, the
  // count becomes 5.
  unsigned total = m->items ? m->items->nnodes - 1 : 0;
  if (m->selectedCount > total) m->selectedCount = total;
}

// Returns whether the flag changed. The count moves only on a real change, so selecting an item
// twice counts it once. Neither drawing nor a callback happens here.
bool ptSetSelected(Widget w, t_node *n, bool on) {
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeItemRec *it = ptItem(n);
  bool was = it->flags & XmPRJ_ITEM_SELECTED;
  if (on == was) return false;
  if (on) {
    it->flags |= XmPRJ_ITEM_SELECTED;
    m->selectedCount++;
  } else {
    it->flags &= ~XmPRJ_ITEM_SELECTED;
    // The count stops at 0 even if it was already reset while flags were still set.
    if (m->selectedCount) m->selectedCount--;
  }
  return true;
}

// ---------------------------------------------------------------- hit test

PtHit ptHitTest(Widget w, int x, int y, int topRow, bool belowIsLast) {
  // Zeroed first, so each early return below reports no item, column 0 and an empty cell.
  PtHit h = {};
  h.part = XmPRJ_PART_NONE;
  h.cellType = XmCELL_NONE;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  int rows = ptRowCount(w);
  // Also keeps a row height of 0 away from the division below.
  if (!rows || !m->rowHeight) return h;
  // With both scroll bars managed, a point beyond the right and the bottom edge lies in the corner
  // between them and hits nothing.
  if (p->vScrollBar && XtIsManaged(p->vScrollBar) && p->hScrollBar && XtIsManaged(p->hScrollBar) &&
      x >= (int)w->core.width && y >= (int)w->core.height)
    return h;
  int s = ptShadow(w);
  int dy = y - s - m->treeMarginHeight;
  // A point above the first row counts as that row. With shadow 2, margin 3, row height 20 and y
  // 48, dy is 43 and the row is topRow + 2.
  int row = topRow + (dy < 0 ? 0 : dy / m->rowHeight);
  int lastOnScreen = topRow + ptRowCapacity(w);  // the partly shown row included
  // A pointer far below the window, as in a drag, gets no further than the partly shown row.
  if (row > lastOnScreen) row = lastOnScreen;
  if (row >= rows) {
    if (!belowIsLast) return h;
    row = rows - 1;
  }
  t_node *n = ptNodeAtRow(w, row);
  if (!n) return h;
  h.item = n;
  PtRowPlaces pl = ptRowPlaces(w, n, row);
  if (ptTableMode(w)) {
    XmPrjTreeTitleBar *bar = (XmPrjTreeTitleBar *)m->columns->user_data;
    int left = s + m->treeMarginWidth - p->xOrigin;
    int right = (int)w->core.width - s - m->treeMarginWidth;
    XmPrjTreeCellRec *first = ptItem(n)->cells && ptItem(n)->cells->head
                                  ? (XmPrjTreeCellRec *)ptItem(n)->cells->head->data : NULL;
    // Columns before firstShown are scrolled out to the left; their x is not brought up to date,
    // so they must not be tested.
    for (l_node *cn = bar && bar->firstShown ? bar->firstShown : m->columns->head; cn; cn = cn->next) {
      XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)cn->data;
      if (c->number < 0) continue;
      // The last column with a number of 0 or more reaches to the inner right edge, whatever its
      // width, so no gap is left beside it.
      bool last = true;
      for (l_node *nx = cn->next; nx; nx = nx->next)
        if (((XmPrjTreeColumnRec *)nx->data)->number >= 0) last = false;
      int cx = left + c->x, cr = last ? right : cx + c->width;
      if (x < cx || x >= cr) continue;
      h.column = c->number;
      // The cell is matched by its column, not by its place in the list. An item without a cell
      // there keeps XmCELL_NONE.
      for (l_node *x2 = ptItem(n)->cells ? ptItem(n)->cells->head : NULL; x2; x2 = x2->next)
        if (((XmPrjTreeCellRec *)x2->data)->column == c) h.cellType = ((XmPrjTreeCellRec *)x2->data)->cellType;
      // The column of the item's first cell also holds indentation and icons, so its cell box
      // begins at the label.
      if (first && first->column == c) cx = std::max(cx, pl.labelX);
      h.cell.x = cx;
      h.cell.y = pl.top;
      h.cell.width = std::max(1, cr - cx);
      // Padding and the grid line stay outside the cell: row height 22, vPad 2 and a grid give 19.
      h.cell.height = std::max(1, m->rowHeight - m->vPad - (m->showGrid ? 1 : 0));
      break;
    }
    // A row without a tree part has no icons to tell apart, so every point on it is label, also
    // one that met no column.
    if (!pl.treePart) {
      h.part = XmPRJ_PART_LABEL;
      return h;
    }
  }
  // The places are tested from right to left, so each test needs only a left edge.
  if (x >= pl.labelX)
    h.part = XmPRJ_PART_LABEL;
  else if (x >= pl.iconX && (m->iconWidth || m->canSlam))
    h.part = m->iconWidth ? XmPRJ_PART_ICON : XmPRJ_PART_STATE_ICON;
  else if (!m->canSlam)
    h.part = XmPRJ_PART_INDENT;
  else {
    // The state icon answers over a height band as tall as its largest picture, but at least as
    // tall as it is wide.
    int sh = m->stateIconWidth;
    for (XjtIcon *i : {m->openStateIcon, m->closedStateIcon, m->fruitlessStateIcon})
      if (i) sh = std::max<int>(sh, i->attributes.height);
    // With top 40, row height 24, vPad 2 and sh 11, mid is 51 and y from 45 to 57 hits the icon.
    int mid = pl.top + (m->rowHeight - m->vPad) / 2;
    bool in = x >= pl.stateX && x < pl.stateX + m->stateIconWidth && y >= mid - sh / 2 - 1 &&
              y <= mid + sh / 2 + 1;
    h.part = in ? XmPRJ_PART_STATE_ICON : XmPRJ_PART_INDENT;
  }
  return h;
}

// Points below the last row give NULL, since belowIsLast is false; so does a hit on a part that is
// not in the mask.
t_node *XmPrjTreeWhichNode(int mask, int x, int y, Widget w) {
  if (!ptIsTree(w)) return NULL;
  PtHit h = ptHitTest(w, x, y, PT(w).topRow, false);
  return h.item && (h.part & mask) ? h.item : NULL;
}

// NULL means either no hit or an item whose clientData is NULL; XmPrjTreeWhichNode tells the two
// apart.
XtPointer XmPrjTreeWhichItem(int mask, int x, int y, Widget w) {
  t_node *n = XmPrjTreeWhichNode(mask, x, y, w);
  return n ? ptItem(n)->clientData : NULL;
}

// ---------------------------------------------------------------- current item and selection

t_node *XmPrjTreeGetSelectedItem(Widget w) { return ptIsTree(w) ? ptM(w)->currentItem : NULL; }

// An item that is not selectable ends up deselected, and the call still returns True. The row is
// not redrawn and the current item stays as it was.
Boolean XmPrjTreeSelectItem(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node)) return False;
  ptSetSelected(w, node, ptItem(node)->flags & XmPRJ_ITEM_SELECTABLE);
  capCount(w);
  return True;
}

Boolean XmPrjTreeDeselectItem(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node)) return False;
  ptSetSelected(w, node, false);
  capCount(w);
  return True;
}

void XmPrjTreeSetSelectable(Widget w, t_node *node, Boolean selectable) {
  if (!ptIsTree(w) || !isItem(node)) return;
  if (selectable)
    ptItem(node)->flags |= XmPRJ_ITEM_SELECTABLE;
  else {
    ptItem(node)->flags &= ~XmPRJ_ITEM_SELECTABLE;
    // An item that cannot be selected may not stay selected, so the count is corrected along with
    // the flag.
    ptSetSelected(w, node, false);
  }
}

// Pre-order walk over every item of the mother.
template <class F> static void eachItem(Widget w, F proc) {
  t_tree *t = ptM(w)->items;
  // The root itself is skipped. The links of n are read after proc has run, so proc must leave n
  // in the tree.
  for (t_node *n = t->root->first_child; n; n = n->first_child ? n->first_child : t_next(n)) proc(n);
}

// Sets every item's selection to ON in widget V's view, redrawing shown rows
// and reporting each item to multipleSelectionCallback.
static void selectEverything(Widget v, bool on) {
  XmPrjTreePart *m = ptM(v);
  eachItem(v, [&](t_node *n) {
    XmPrjTreeItemRec *it = ptItem(n);
    // Items that are not selectable are cleared even when everything is being selected.
    bool want = on && (it->flags & XmPRJ_ITEM_SELECTABLE);
    bool shown = !m->canSlam || it->visibleNode;
    ptSetSelected(v, n, want);
    // Drawn even if the flag did not change: when several views are cleared in turn, the first
    // pass changes the flags and the later ones still have old rows on screen.
    if (shown && !PT(v).dontMove) ptDrawItemIn(v, n, true);
    // Called for each item, whether or not its selection changed.
    if (m->multipleSelectionCallback) {
      XmPrjTreeCallbackStruct cbs = ptItemCall(XmCR_MULTIPLE_SELECT, NULL, n, XmPRJ_PART_ANY);
      XtCallCallbackList(v, m->multipleSelectionCallback, &cbs);
    }
  });
}

void XmPrjTreeSelectAllItems(Widget w) {
  if (!ptIsTree(w) || ptDying(w)) return;
  selectEverything(w, true);
  capCount(w);
}

// Clears the selection when nothing or only the current item is selected
// and nobody is told of each item: the one row changes, found without a
// walk over the items (a log clears it at every line). False otherwise.
static bool deselectCurrentOnly(Widget w) {
  XmPrjTreePart *m = ptM(w);
  t_node *current = m->currentItem;
  if (m->multipleSelectionCallback) return false;
  if (!m->selectedCount) return true;
  // If the one selected item is not the current one, finding it takes the full walk.
  if (m->selectedCount != 1 || !isItem(current) || !(ptItem(current)->flags & XmPRJ_ITEM_SELECTED)) return false;
  ptSetSelected(w, current, false);
  ptForAll(w, [&](Widget c) {
    if ((!ptM(c)->canSlam || ptItem(current)->visibleNode) && !PT(c).dontMove) ptDrawItemIn(c, current, true);
  });
  return true;
}

void XmPrjTreeDeselectAllItems(Widget w) {
  if (!ptIsTree(w) || ptDying(w)) return;
  if (deselectCurrentOnly(w)) {
    ptM(w)->selectedCount = 0;
    return;
  }
  // Each view makes its own pass, as it has its own rows to redraw and its own widget to pass to
  // the callback.
  ptForAll(w, [](Widget c) { selectEverything(c, false); });
  ptM(w)->selectedCount = 0;
}

unsigned XmPrjTreeGetSelectedItemCount(Widget w) { return ptIsTree(w) ? ptM(w)->selectedCount : 0; }
unsigned XmPrjTreeGetSelectedItemsCount(Widget w) { return XmPrjTreeGetSelectedItemCount(w); }

// Kind 0 collects labels, 1 client data and any other value the nodes, in tree order. The caller
// frees the array with XtFree, but not the labels or nodes, which still belong to the tree.
int XmPrjTreeGetSelectedSpecifiedList(Widget w, int kind, XtPointer **list) {
  if (!ptIsTree(w) || !list) return 0;
  XmPrjTreePart *m = ptM(w);
  *list = NULL;
  if (!m->selectedCount) return 0;
  unsigned count = m->selectedCount;
  // One zeroed entry more than the count, so the list also ends with NULL.
  XtPointer *a = (XtPointer *)XtCalloc(count + 1, sizeof(XtPointer));
  unsigned i = 0;
  eachItem(w, [&](t_node *n) {
    XmPrjTreeItemRec *it = ptItem(n);
    // The array is sized from the count, so the bound holds even if more items carry the flag than
    // were counted.
    if (i >= count || !(it->flags & XmPRJ_ITEM_SELECTED)) return;
    a[i++] = kind == 0 ? (XtPointer)it->label : kind == 1 ? it->clientData : (XtPointer)n;
  });
  if (!i) {
    XtFree((char *)a);
    return 0;
  }
  *list = a;
  return (int)i;
}

int XmPrjTreeGetSelectedLabelList(Widget w, char ***list) {
  return XmPrjTreeGetSelectedSpecifiedList(w, 0, (XtPointer **)list);
}
int XmPrjTreeGetSelectedUserList(Widget w, XtPointer **list) {
  return XmPrjTreeGetSelectedSpecifiedList(w, 1, list);
}
int XmPrjTreeGetSelectedIdList(Widget w, t_node ***list) {
  return XmPrjTreeGetSelectedSpecifiedList(w, 2, (XtPointer **)list);
}

// Returns the first selected item, in tree order, for which pred answers true, or NULL.
t_node *XmPrjTreeTourSelected(Widget w, XmPrjTreePredicate pred, XtPointer data) {
  if (!ptIsTree(w) || !pred) return NULL;
  t_tree *t = ptM(w)->items;
  for (t_node *n = t->root->first_child; n; n = n->first_child ? n->first_child : t_next(n)) {
    // pred is the program's code and may start destroying the widget; the walk then ends before
    // another item is looked at.
    if (ptDying(w)) return NULL;
    if ((ptItem(n)->flags & XmPRJ_ITEM_SELECTED) && pred(n, ptItem(n)->clientData, data)) return n;
  }
  return NULL;
}

// ---------------------------------------------------------------- drop-target marks

void XmPrjTreeHighlightNode(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node)) return;
  XmPrjTreePart *m = ptM(w);
  m->highlightedItem = node;
  m->highlightedWidget = w;
  int row = ptRowOf(w, node);
  // An item without a row keeps the mark but has nothing to draw.
  if (row < 0) return;
  // Only the two rows at the bottom edge ask for scrolling: with topRow 10 and a capacity of 8,
  // these are rows 17 and 18.
  if (row == PT(w).topRow + ptRowCapacity(w) - 1 || row == PT(w).topRow + ptRowCapacity(w))
    ptShowItem(w, node, false, !ptRowOnScreen(w, row));
  // The row is tested afresh, since ptShowItem may have moved the view.
  if (ptRowOnScreen(w, ptRowOf(w, node))) ptDrawItemIn(w, node, true);
}

void XmPrjTreeUnhighlight(Widget w) {
  if (!ptIsTree(w)) return;
  XmPrjTreePart *m = ptM(w);
  t_node *n = m->highlightedItem;
  Widget hw = m->highlightedWidget;
  // The marks go before the row is drawn, so that the drawing no longer finds the item marked.
  m->highlightedItem = NULL;
  m->highlightedWidget = NULL;
  // The mark may sit in another view than w, so the view that was marked is the one redrawn.
  if (n && hw && ptRowOnScreen(hw, ptRowOf(hw, n))) ptDrawItemIn(hw, n, true);
}

void XmPrjTreeHighlight(Widget w, t_node *node) {
  if (!ptIsTree(w) || ptDying(w)) return;
  XmPrjTreePart *m = ptM(w);
  // Repeated calls for the same item, as from pointer motion, would otherwise wipe and redraw the
  // row each time.
  if (node && node == m->highlightedItem && w == m->highlightedWidget) return;
  XmPrjTreeUnhighlight(w);
  if (node) XmPrjTreeHighlightNode(w, node);
}

XtPointer XmPrjTreeGetHighlighted(Widget w) {
  if (!ptIsTree(w) || !ptM(w)->highlightedItem) return NULL;
  return ptItem(ptM(w)->highlightedItem)->clientData;
}

Widget XmPrjTreeGetHighlightedWidget(Widget w) { return ptIsTree(w) ? ptM(w)->highlightedWidget : NULL; }

// Draws the widget's border as shadow TYPE: highlight colour on the top and
// left when highlighted, the usual shadow colours otherwise.
static void drawBorder(Widget w, unsigned char type, bool highlight) {
  if (!ptIsTree(w) || !ptShown(w)) return;
  XmManagerWidget mgr = (XmManagerWidget)w;
  ptM(w)->shadowType = type;
  PT(w).shadowType = type;
  Display *dpy = XtDisplay(w);
  // A clip still set on either GC would cut pieces out of the border.
  XSetClipMask(dpy, PT(w).gc[PT_GC_HIGHLIGHT], None);
  XSetClipMask(dpy, mgr->manager.top_shadow_GC, None);
  GC top = highlight ? PT(w).gc[PT_GC_HIGHLIGHT] : mgr->manager.top_shadow_GC;
  GC bottom = highlight ? mgr->manager.top_shadow_GC : mgr->manager.bottom_shadow_GC;
  XmeDrawShadows(dpy, XtWindow(w), top, bottom, 0, 0, w->core.width, w->core.height, ptShadow(w),
                 type);
}

void XmPrjTreeShadowHighlight(Widget w) { drawBorder(w, XmSHADOW_OUT, true); }
void XmPrjTreeShadowUnhighlight(Widget w) { drawBorder(w, XmSHADOW_IN, false); }

// ---------------------------------------------------------------- view

Boolean XmPrjTreeItemVisible(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node)) return False;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  if (m->canSlam)
    for (t_node *a = node->parent; a && a->data; a = a->parent)
      if (ptItem(a)->slamState != XmSLAM_OPEN) return False;
  int row = ptRowOf(w, node);
  if (row < 0) return False;
  int fit = p->numVisibleRows ? p->numVisibleRows : ptRowCapacity(w);
  // The height at which exactly fit rows fill the window: 10 rows of 20, margin 2, shadow 2 and
  // vPad 1 give 207. Any other height is taken to show one further row in part.
  int exact = m->rowHeight * fit + 2 * (m->treeMarginHeight + ptShadow(w)) - m->vPad;
  if ((int)w->core.height != exact) fit++;
  return row >= p->topRow && row < p->topRow + fit ? True : False;
}

Boolean XmPrjTreeGetItemBox(Widget w, t_node *node, XRectangle *box) {
  if (!box || !XmPrjTreeItemVisible(w, node)) return False;
  int row = ptRowOf(w, node);
  PtRowPlaces places = ptRowPlaces(w, node, row);
  int height = ptM(w)->rowHeight;
  // Stricter than XmPrjTreeItemVisible: a row cut by an edge has no box, and box is then left
  // untouched.
  if (places.top < 0 || places.top + height > (int)w->core.height) return False;
  box->x = (short)places.labelX;
  box->y = (short)places.top;
  box->width = (unsigned short)(w->core.width > places.labelX ? w->core.width - places.labelX : 0);
  box->height = (unsigned short)height;
  return True;
}

void XmPrjTreeProcessTraversal(Widget w, Boolean hasFocus) {
  if (!ptIsTree(w)) return;
  // Recorded even when nothing can be drawn yet, so a later drawing has the right state.
  PT(w).hasFocus = hasFocus;
  XmPrjTreePart *m = ptM(w);
  if (ptShown(w) && w->core.sensitive && ((XmManagerWidget)w)->manager.traversal_on &&
      ptFocusPolicy(w) == XmEXPLICIT && m->currentItem)
    ptDrawItemIn(w, m->currentItem, true);
}

// Preferred height for the widget's rows (visibleLines, else what fits).
static int preferredHeight(Widget w) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  int frame = 2 * (ptShadow(w) + p->highlightThickness + p->treeMarginHeight);
  int rh = std::max<int>(m->rowHeight, 1);
  int rows = p->visibleLines;
  // Without visibleLines, the whole rows in the present height count: height 205, frame 8, vPad 1
  // and rows of 20 give 9 rows, so 189 is returned.
  if (rows <= 0) rows = std::max(1, ((int)w->core.height - frame - p->vPad) / rh);
  return rows * rh + frame + p->vPad;
}

void XmPrjTreeResizeWindow(Widget w, Boolean redraw) {
  if (!ptIsTree(w) || ptDying(w)) return;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  p->dontMove = False;
  // Must be set before ptLayout runs, as in XmPrjTreeGetPreferedSize.
  if (m->useAverageColumnWidth) m->flags |= PT_AVERAGE;
  ptLayout(w);
  // visibleLines decides the height only until the widget is realized; later calls leave the size
  // alone.
  if (!XtIsRealized(w) && p->visibleLines > 0) {
    Dimension h = preferredHeight(w);
    // Inside a scrolled window the parent gets the height, with room for the title bar added.
    if (ptInScrolledWindow(w))
      XtVaSetValues(XtParent(w), XmNheight, h + (m->titleWidget ? p->titleHeight : 0), NULL);
    else
      XtResizeWidget(w, w->core.width, h, w->core.border_width);
  }
  ptUpdateScrollBars(w);
  if (redraw && ptShown(w)) {
    ptTitleRedraw(w);
    XFlush(XtDisplay(w));
    ptRedrawWidget(w, true);
    XFlush(XtDisplay(w));
  }
}

void XmPrjTreeGetPreferedSize(Widget w, Dimension *width, Dimension *height) {
  // Cleared first, so the caller reads zeros when w is not a tree.
  if (width) *width = 0;
  if (height) *height = 0;
  if (!ptIsTree(w)) return;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  if (m->useAverageColumnWidth) m->flags |= PT_AVERAGE;
  ptLayout(w);
  int s = ptShadow(w);
  int margin = 2 * (p->treeMarginWidth + p->hPad + s + p->highlightThickness);
  int pw = margin;
  if (p->titleWidget && m->columns) {
    XmPrjTreeTitleBar *bar = (XmPrjTreeTitleBar *)m->columns->user_data;
    int ts = ((XmPrimitiveWidget)p->titleWidget)->primitive.shadow_thickness;
    bool first = true;
    for (l_node *cn = bar && bar->firstShown ? bar->firstShown : m->columns->head; cn; cn = cn->next) {
      XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)cn->data;
      if (c->number < 0) continue;
      // Widths 80 and 100 with hPad 4 and title shadow 2 add 86 for the first column and 8 + 106
      // for the second, 200 in all.
      if (!first) pw += p->hPad + 2 * ts;
      pw += c->width + p->hPad + ts;
      first = false;
    }
  } else if (ptRowCount(w)) {
    int depth = 0;
    t_tree *t = m->items;
    for (t_node *n = t->root->first_child; n; n = n->first_child ? n->first_child : t_next(n))
      depth = std::max(depth, n->level);
    // Each level is indented by the item icon's width, or by the state icon's if there is none:
    // depth 3, pad 4 and width 16 add 60.
    int indent = m->iconWidth ? m->iconWidth : (m->canSlam ? m->stateIconWidth : 0);
    pw += depth * (p->hIconPad + indent);
  }
  if (width) *width = (Dimension)pw;
  if (height) *height = (Dimension)preferredHeight(w);
}
