// XmPrjTree sorting: the default comparison of siblings, sorting one level
// and a subtree by relinking the existing nodes, and the exported sort calls.
#include <Xm/XmP.h>
#include <cstdlib>
#include <cstring>

#include "itemviews/PrjTreeI.h"

// The mother being sorted; the default comparison reads its sort column and
// direction (qsort passes no closure).
static Widget sortingTree = NULL;

// The cell of item IT in column NUMBER (hidden columns included).
static XmPrjTreeCellRec *cellOf(XmPrjTreeItemRec *it, int number) {
  for (l_node *c = it->cells ? it->cells->head : NULL; c; c = c->next) {
    XmPrjTreeCellRec *cell = (XmPrjTreeCellRec *)c->data;
    if (cell->column && abs(cell->column->number) == number) return cell;
  }
  return NULL;
}

// Items without a text go after every item with one, in either direction;
// the answer stays consistent whichever side the missing text is on, as
// qsort needs.
static int missingLast(const char *a, const char *b) { return (a ? 0 : 1) - (b ? 0 : 1); }

int XmPrjTreeDefaultSortProc(const void *pa, const void *pb) {
  t_node *a = pa ? *(t_node *const *)pa : NULL;
  t_node *b = pb ? *(t_node *const *)pb : NULL;
  if (!a || !b || a->parent != b->parent || !a->data || !b->data) return 1;
  XmPrjTreeItemRec *ia = ptItem(a), *ib = ptItem(b);
  Widget w = sortingTree ? sortingTree : ia->owner;
  if (!w || !ptIsTree(w)) return 1;
  XmPrjTreePart *m = ptM(w);
  int r;
  if (m->sortColumn != 0 && m->columns && m->numColumns > 1) {
    XmPrjTreeCellRec *ca = cellOf(ia, m->sortColumn), *cb = cellOf(ib, m->sortColumn);
    XjtIcon *ka = NULL, *kb = NULL;
    if (ca && (ca->cellType == XmCELL_ICON || ca->cellType == XmCELL_TOGGLE_ICON)) ka = ca->icon;
    if (cb && (cb->cellType == XmCELL_ICON || cb->cellType == XmCELL_TOGGLE_ICON)) kb = cb->icon;
    if (ka && kb && ka != kb) {
      r = (uintptr_t)ka < (uintptr_t)kb ? -1 : 1;
    } else {
      const char *sa = ca && ca->text ? ca->text : ia->label;
      const char *sb = cb && cb->text ? cb->text : ib->label;
      if (!sa || !sb) return missingLast(sa, sb);
      r = strcmp(sa, sb);
    }
  } else {
    if (!ia->label || !ib->label) return missingLast(ia->label, ib->label);
    r = strcmp(ia->label, ib->label);
  }
  return m->sortDirection == XmSORT_DISCENDING ? -r : r;
}

// Sorts the children of NODE with the mother's sortProc by relinking them;
// returns whether anything was sorted.
static bool sortLevel(Widget w, t_node *node) {
  XmPrjTreePart *m = ptM(w);
  unsigned n = node->nchildren;
  if (n < 2) return false;
  if (!m->sortShown) {
    m->sortShown = True;
    ptTitleRedraw(w);
  }
  t_node *stackArray[8192 / sizeof(t_node *)];
  t_node **a = (n + 1) * sizeof(t_node *) <= sizeof stackArray
                   ? stackArray : (t_node **)XtMalloc((n + 1) * sizeof(t_node *));
  unsigned i = 0;
  for (t_node *c = node->first_child; c && i < n; c = c->next_sibling) a[i++] = c;
  n = i;
  a[n] = NULL;
  qsort(a, n, sizeof(t_node *), m->sortProc);
  for (i = 0; i < n; i++) {
    a[i]->prev_sibling = i ? a[i - 1] : NULL;
    a[i]->next_sibling = a[i + 1];
  }
  node->first_child = a[0];
  node->last_child = a[n - 1];
  if (a != stackArray) XtFree((char *)a);
  return true;
}

void ptSortSubtree(Widget w, t_node *node) {
  Widget old = sortingTree;
  sortingTree = ptMotherW(w);
  // pre-order: each node's children are sorted before the walk descends
  for (t_node *x = node; x;) {
    sortLevel(w, x);
    if (x->first_child) {
      x = x->first_child;
      continue;
    }
    while (x != node && !x->next_sibling) x = x->parent;
    x = x == node ? NULL : x->next_sibling;
  }
  sortingTree = old;
}

void _XmPrjTreeSortItems(Widget w, t_node *node, Boolean keepVisible, Boolean redraw) {
  if (!ptIsTree(w) || ptDying(w)) return;
  XmPrjTreePart *m = ptM(w);
  if (!m->sortProc) return;
  t_node *root = m->items->root;
  if (!node) node = root;
  if (node != root && !node->data) return;
  t_node *current = m->currentItem;
  if (!m->clearOnUpdate && current && ptRowOnScreen(w, ptRowOf(w, current))) {
    // the focus frame of the old row goes before the rows move
    m->currentItem = NULL;
    ptDrawItemIn(w, current, true);
  }
  m->currentItem = NULL;
  bool tree = m->canSlam && m->visibleItems;
  if (tree && node != root) ptVisibleRemoveChildren(w, node);
  ptSortSubtree(w, node);
  m->items->flags |= T_STALE;
  ptNumber(w);
  if (tree) {
    if (node == root)
      ptRebuildVisible(w);
    else if (ptItem(node)->visibleNode && !ptClosedState(ptItem(node)->slamState))
      ptVisibleInsertChildren(w, node);
  }
  m->stamp++;
  m->currentItem = current;
  if (keepVisible) {
    t_node *show = m->cellNodeId ? m->cellNodeId : current;
    if (show) ptShowItem(w, show, false, false);
  }
  if (redraw && ptShown(w) && !PT(w).dontMove) {
    ptUpdateScrollBars(w);
    ptRedrawAll(w, true);
  }
}

void XmPrjTreeSortItems(Widget w, Boolean keepVisible) { _XmPrjTreeSortItems(w, NULL, keepVisible, True); }

void XmPrjTreeSortChildren(Widget w, t_node *node) { _XmPrjTreeSortItems(w, node, True, True); }
