// XmPrjTree item interface: adding, deleting, renaming, querying, moving,
// navigating, finding, touring, listing, opening and closing items.
#include <Xm/XmP.h>
#include <algorithm>
#include <cassert>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "itemviews/PrjTreeI.h"

// The mother whose items are being freed (set around every freeing call).
static Widget freeingTree = NULL;

static t_node *rootOf(Widget w) { return ptM(w)->items ? ptM(w)->items->root : NULL; }
static bool isItem(t_node *n) { return n && n->data; }
static bool frozen(Widget w) { return PT(w).dontMove; }

// Item flag (beside selected and selectable): the item's subtree is being
// freed. Queries still answer for such an item inside a delete callback, but
// calls that change the tree's structure leave it alone.
const unsigned char kItemFreeing = 0x80;
static bool liveItem(t_node *n) { return isItem(n) && !(ptItem(n)->flags & kItemFreeing); }

// Marks node and every descendant as being freed.
static void markFreeing(t_node *node) {
  for (t_node *x = node; x;) {
    if (x->data) ptItem(x)->flags |= kItemFreeing;
    if (x->first_child) {
      x = x->first_child;
      continue;
    }
    while (x != node && !x->next_sibling) x = x->parent;
    x = x == node ? NULL : x->next_sibling;
  }
}

// Nodes freed while a batch deletion runs: a callback may free nodes that
// the batch still holds (nested nodes go with their ancestor too). Watches
// nest; the free procedure records every freed node in each open watch.
struct FreedWatch {
  std::unordered_set<t_node *> freed;
  FreedWatch *outer;
  static FreedWatch *top;
  FreedWatch() : outer(top) { top = this; }
  ~FreedWatch() { top = outer; }
  bool gone(t_node *n) const { return freed.count(n) != 0; }
};
FreedWatch *FreedWatch::top = NULL;

// True when n lies strictly inside a's subtree.
static bool inSubtree(t_node *n, t_node *a) {
  if (!n || !a) return false;
  for (t_node *x = n->parent; x; x = x->parent)
    if (x == a) return true;
  return false;
}

// Positions of the visible-row list after nodes were unlinked without renumbering.
static void relabelVisible(Widget w) {
  XmPrjTreePart *m = ptM(w);
  if (m->visibleItems && m->visibleItems->head) l_label(m->visibleItems->head);
  m->stamp++;
}

void ptFreeItemProc(t_node *node, t_tree *tree) {
  XmPrjTreeItemRec *it = ptItem(node);
  if (!it) return;
  Widget mw = freeingTree;
  if (it->deleteProc) {
    void (*proc)(t_node *, XtPointer) = it->deleteProc;
    it->deleteProc = NULL;
    proc(node, it->deleteData);
  }
  bool alive = mw && !ptDying(mw);
  XmPrjTreePart *m = mw ? &PT(mw) : NULL;
  if (alive && m->deleteCallback) {
    XmPrjTreeCallbackStruct cbs = ptItemCall(XmCR_PRJ_DELETE_ITEM, NULL, node, XmPRJ_PART_ANY);
    XtCallCallbackList(mw, m->deleteCallback, &cbs);
  }
  XmPrjTreePart *store = (XmPrjTreePart *)tree->alloc_arg;
  sl_pool_free(store->labelPool, it->label);
  it->label = NULL;
  if (it->labelString) XmStringFree(it->labelString);
  if (alive) {
    // the count stays the number of selected items
    if ((it->flags & XmPRJ_ITEM_SELECTED) && m->selectedCount) m->selectedCount--;
    if (m->cellNodeId == node) {
      m->cellNodeId = NULL;
      m->cellColumn = 0;
      if (m->cellActive) XtUnmanageChild(m->cellActive);
    }
    if (m->currentItem == node) {
      m->currentItem = NULL;
      m->currentClientData = NULL;
    }
    if (m->highlightedItem == node) {
      m->highlightedItem = NULL;
      m->highlightedWidget = NULL;
    }
    if (m->lastClickedItem == node) m->lastClickedItem = NULL;
    if (m->tourStart == node) m->tourStart = NULL;
  }
  l_list *vis = (l_list *)tree->user_data;
  if (vis && it->visibleNode) {  // unlinked here, renumbered once by the caller
    l_node *v = it->visibleNode;
    if (v->prev) v->prev->next = v->next; else vis->head = v->next;
    if (v->next) v->next->prev = v->prev; else vis->tail = v->prev;
    vis->count--;
    it->visibleNode = NULL;
  }
  ptFreeCells(it);
  node->data = NULL;  // the slot goes back to the slab with the node
  for (FreedWatch *fw = FreedWatch::top; fw; fw = fw->outer) fw->freed.insert(node);
}

// ---------------------------------------------------------------- storage

static t_node *newSlot(void *m) { return (t_node *)sl_alloc(((XmPrjTreePart *)m)->itemSlab); }
static void releaseSlot(t_node *node, void *m) { sl_free(((XmPrjTreePart *)m)->itemSlab, node); }

void ptMakeStore(XmPrjTreePart *m) {
  m->itemSlab = sl_slab_create(sizeof(PtSlot));
  m->labelPool = sl_pool_create();
  if (!m->itemSlab || !m->labelPool) XtError("XmPrjTree: out of memory for the items");
  m->items = t_create(T_PREORDER, ptFreeItemProc, m->visibleItems);
  t_set_allocator(m->items, newSlot, releaseSlot, m);
  t_tlink(m->items, NULL, NULL);
}

void ptFreeStore(XmPrjTreePart *m) {
  if (m->visibleItems) {  // every row left with its item
    assert(!m->visibleItems->count);
    m->visibleItems->head = m->visibleItems->tail = NULL;
    m->visibleItems->count = 0;
    l_destroy(m->visibleItems);
  }
  sl_slab_destroy(m->itemSlab);
  sl_pool_destroy(m->labelPool);
  m->itemSlab = NULL;
  m->labelPool = NULL;
}

void ptSetLabel(Widget w, XmPrjTreeItemRec *it, const char *label) {
  XmPrjTreePart *m = ptM(w);
  char *copy = label ? sl_pool_strdup(m->labelPool, label) : NULL;
  sl_pool_free(m->labelPool, it->label);
  it->label = copy;
}

// Frees node's subtree through the item free procedure. A batch numbers
// the items and relabels the visible rows once, at its end.
static void deleteSubtree(Widget w, t_node *node, bool batch = false) {
  Widget old = freeingTree;
  freeingTree = ptMotherW(w);
  markFreeing(node);
  if (batch)
    t_delete_node_unnumbered(ptM(w)->items, node);
  else
    t_delete_node(ptM(w)->items, node);
  freeingTree = old;
  if (!batch) relabelVisible(w);
}

// Drawing after a change of items in w: layout, scroll bars, redraw.
static void relayoutAndRedraw(Widget w) {
  if (frozen(w)) return;
  ptLayout(w);
  ptUpdateScrollBars(w);
  ptRedrawAll(w, true);
}

// Draws the rows from n downwards while they are on screen, in every widget.
static void drawRowsFrom(Widget w, t_node *n) {
  ptForAll(w, [&](Widget c) {
    if (!ptShown(c) || !ptParentShown(c) || frozen(c)) return;
    for (t_node *x = n; x && ptRowOnScreen(c, ptRowOf(c, x)); x = ptNextRow(c, x))
      ptDrawItemIn(c, x, true);
  });
}

// ---------------------------------------------------------------- creating

t_node *XmPrjTreeAddItem(Widget w, t_node *parent, const char *label, XjtIcon *icon,
                         XtPointer clientData, int slamState, XjtIcon *fruitless, XjtIcon *open,
                         XjtIcon *closed) {
  if (!ptIsTree(w) || ptDying(w)) return NULL;
  Widget mw = ptMotherW(w);
  XmPrjTreePart *m = &PT(mw);
  XmPrjTreePart *p = &PT(w);
  if (parent == m->items->root) parent = NULL;
  if (parent && !liveItem(parent)) return NULL;
  if (parent && ptItem(parent)->slamState == XmSLAM_UNDEFINED) ptItem(parent)->slamState = XmSLAM_CLOSE;
  bool laidOut = ptCanLayoutAdded(w);  // then the new row is laid out alone
  t_node *node = t_tlink(m->items, parent ? parent : m->items->root, NULL);
  if (!node) return NULL;
  XmPrjTreeItemRec *it = &ptSlot(node)->item;
  node->data = it;
  it->owner = w;
  it->label = label ? sl_pool_strdup(m->labelPool, label) : NULL;
  it->charset = m->defaultCharSet;
  it->icon = icon;
  it->clientData = clientData;
  it->flags = XmPRJ_ITEM_SELECTABLE;
  it->foreground = ((XmManagerWidget)w)->manager.foreground;
  it->background = w->core.background_pixel;
  it->slamState = slamState;
  ptMeasureLabel(mw, it);
  bool simple = p->flags & PT_SIMPLE_ADD;
  if (simple && !ptTableMode(w)) {
    int rw = 2 * (m->highlightThickness + m->treeMarginWidth + m->hPad) + it->labelWidth;
    if (m->rowWidth < rw) m->rowWidth = rw;
    if (m->textHeight < it->labelHeight) m->textHeight = it->labelHeight;
    int rh = ptEven(w, 2 * (m->highlightThickness + m->vFontPad) + m->textHeight + m->vPad);
    if (m->rowHeight < rh) m->rowHeight = rh;
  }
  if (m->canSlam) {
    if (m->slamPolicy == XmSLAM_PER_ROW) {
      it->openIcon = open ? open : m->openStateIcon;
      it->closedIcon = closed ? closed : m->closedStateIcon;
      it->fruitlessIcon = fruitless ? fruitless : m->fruitlessStateIcon;
    }
    ptVisibleInsert(w, node);
  }
  m->stamp++;
  if (!simple || (icon && (icon->attributes.width > m->iconWidth ||
                           icon->attributes.height > m->rowHeight)))
    ptForAll(w, [](Widget c) { PT(c).flags |= PT_NEED_LAYOUT; });
  if (!simple) p->flags |= PT_LAYOUT_PENDING;
  if (frozen(w) || simple) {
    m->layoutSumsValid = False;  // the row is not in them
    return node;
  }
  if (m->canSlam && parent &&
      (ptClosedState(ptItem(parent)->slamState) || !ptRowOnScreen(w, ptRowOf(w, parent))))
    return node;
  bool changed = ptLayoutAdded(w, node, laidOut);
  if (m->flags & PT_HOLD_BARS)
    m->flags |= PT_BARS_STALE;
  else
    ptUpdateScrollBars(w);
  if (ptShown(w) && ptParentShown(w)) {
    if (changed)
      ptRedrawAll(w, true);
    else
      drawRowsFrom(w, node);
  }
  return node;
}

t_node *XmPrjTreeAddSimpleItemToItem(Widget w, t_node *parent, const char *label, XjtIcon *icon,
                                     XtPointer clientData) {
  if (!label || !ptIsTree(w)) return NULL;
  PT(w).flags |= PT_SIMPLE_ADD;
  t_node *node = XmPrjTreeAddItem(w, parent, label, icon, clientData, XmSLAM_UNDEFINED, NULL, NULL, NULL);
  PT(w).flags &= ~PT_SIMPLE_ADD;
  if (!node || !ptShown(w) || frozen(w)) return node;
  ptUpdateScrollBars(w);
  drawRowsFrom(w, node);
  return node;
}

t_node *XmPrjTreeAddSimpleItem(Widget w, const char *label, XtPointer clientData) {
  return XmPrjTreeAddSimpleItemToItem(w, NULL, label, NULL, clientData);
}

// ---------------------------------------------------------------- deleting

static bool hasRows(Widget w) {
  XmPrjTreePart *m = ptM(w);
  if (m->canSlam) return m->visibleItems && m->visibleItems->count > 0;
  return ptHasItems(w);
}

static void callSelectionChanged(Widget w) { ptCallSelectionChanged(w, XmCR_PRJ_SET_ITEM, NULL, XmPRJ_PART_ANY); }

void XmPrjTreeDeleteItem(Widget w, t_node *node) {
  if (!ptIsTree(w) || ptDying(w) || !liveItem(node) || !hasRows(w)) return;
  XmPrjTreePart *m = ptM(w);
  XmPrjTreePart *p = &PT(w);
  bool only = m->canSlam ? m->visibleItems->count == 1 : m->items->nnodes == 2;
  if (node == m->items->root->first_child && only) {
    XmPrjTreeDeleteAllItems(w);
    return;
  }
  bool hitsCurrent = m->currentItem == node || inSubtree(m->currentItem, node);
  if (p->flags & PT_BATCH_DELETE) {
    if (hitsCurrent) {
      m->currentItem = NULL;
      m->currentClientData = NULL;
    }
    deleteSubtree(w, node, true);
    ptForAll(w, [](Widget c) { PT(c).flags |= PT_NEED_LAYOUT; });
    return;
  }
  int row = ptRowOf(w, node);
  bool onScreen = ptRowOnScreen(w, row);
  t_node *chosen = NULL;
  if (hitsCurrent) {
    ptNumber(w);
    if (node->number == 1)
      chosen = node->first_child ? node->first_child : node->next_sibling;
    else if (node->prev_sibling) {
      chosen = node->prev_sibling;
      while (chosen->last_child && !(m->canSlam && ptClosedState(ptItem(chosen)->slamState)))
        chosen = chosen->last_child;
    } else if (isItem(node->parent))
      chosen = node->parent;
    if (chosen) {
      m->currentItem = chosen;
      m->currentClientData = ptItem(chosen)->clientData;
      if (ptItem(chosen)->flags & XmPRJ_ITEM_SELECTABLE) ptSetSelected(w, chosen, true);
    } else {
      m->currentItem = NULL;
      m->currentClientData = NULL;
    }
  }
  deleteSubtree(w, node);
  ptForAll(w, [](Widget c) { PT(c).flags |= PT_NEED_LAYOUT; });
  p->flags |= PT_LAYOUT_PENDING;
  if (!frozen(w)) {
    ptLayout(w);
    if (ptShown(w)) {
      if (onScreen && !m->clearOnUpdate) {
        int y = m->treeMarginHeight + ptShadow(w) + (row - p->topRow) * m->rowHeight;
        XClearArea(XtDisplay(w), XtWindow(w), 0, y, 0, 0, False);
      }
      if (chosen && m->currentItem) ptShowItem(w, m->currentItem, false, false);
      ptUpdateScrollBars(w);
      ptRedrawAll(w, true);
    }
  }
  callSelectionChanged(w);
}

// Ends a batch deletion begun with OUTER the batch state before it: layout
// and redraw, and resets an emptied widget. A batch run from a callback of
// another one leaves the rest to the outer batch.
static void endBatch(Widget w, bool outer) {
  if (outer) return;
  XmPrjTreePart *m = ptM(w);
  PT(w).flags &= ~PT_BATCH_DELETE;
  ptNumber(w);
  relabelVisible(w);
  if (!ptHasItems(w)) {
    ptForAll(w, [](Widget c) { PT(c).topRow = PT(c).xOrigin = 0; });
    m->selectedCount = 0;
  }
  relayoutAndRedraw(w);
}

int XmPrjTreeDeleteChildren(Widget w, t_node *parent) {
  if (!ptIsTree(w) || ptDying(w)) return 0;
  XmPrjTreePart *m = ptM(w);
  if (!parent || parent == m->items->root) {
    int n = ptRowCount(w);
    XmPrjTreeDeleteAllItems(w);
    return n;
  }
  if (!liveItem(parent) || !parent->first_child) return 0;
  bool outer = PT(w).flags & PT_BATCH_DELETE;
  PT(w).flags |= PT_BATCH_DELETE;
  FreedWatch watch;
  int k = 0;
  // a delete callback may free the parent itself
  while (!watch.gone(parent) && parent->first_child && liveItem(parent->first_child)) {
    XmPrjTreeDeleteItem(w, parent->first_child);
    k++;
  }
  endBatch(w, outer);
  return k + 1;
}

void XmPrjTreeDeleteItems(Widget w, t_node **nodes, int count) {
  if (!ptIsTree(w) || ptDying(w) || !nodes) return;
  std::vector<t_node *> todo(nodes, nodes + std::max(count, 0));
  bool outer = PT(w).flags & PT_BATCH_DELETE;
  PT(w).flags |= PT_BATCH_DELETE;
  FreedWatch watch;
  // a node freed with an earlier one of the array, or by a callback, is gone
  for (t_node *n : todo)
    if (!watch.gone(n)) XmPrjTreeDeleteItem(w, n);
  endBatch(w, outer);
}

void XmPrjTreeDeleteAllItems(Widget w) {
  if (!ptIsTree(w) || ptDying(w)) return;
  Widget mw = ptMotherW(w);
  XmPrjTreePart *m = &PT(mw);
  m->currentItem = NULL;
  m->currentClientData = NULL;
  t_tree *tree = m->items;
  t_node *root = tree->root;
  // The items leave the tree before any is freed: delete callbacks then see
  // an empty tree, cannot free a node this loop still holds, and may add
  // new items, which stay.
  t_node *first = root->first_child;
  root->first_child = root->last_child = NULL;
  root->nchildren = 0;
  tree->root2 = NULL;
  for (t_node *c = first; c; c = c->next_sibling) markFreeing(c);
  Widget old = freeingTree;
  freeingTree = mw;
  for (t_node *c = first, *next; c; c = next) {
    next = c->next_sibling;
    c->parent = NULL;
    t_freenode(c, tree->free_proc, tree);
  }
  freeingTree = old;
  if (!root->first_child) {
    if (m->visibleItems) {  // every freed item has unlinked its own row already
      m->visibleItems->head = m->visibleItems->tail = NULL;
      m->visibleItems->count = 0;
    }
    tree->nnodes = 1;
    tree->depth = 0;
  }
  tree->flags |= T_STALE;
  relabelVisible(w);
  m->selectedCount = 0;
  m->stamp++;
  ptForAll(w, [](Widget c) {
    XmPrjTreePart *p = &PT(c);
    p->numVisibleRows = p->topRow = p->xOrigin = 0;
    p->lastHScroll = p->lastVScroll = -1;
    if (p->layoutTimer) XtRemoveTimeOut(p->layoutTimer);
    p->layoutTimer = 0;
    p->flags |= PT_NEED_LAYOUT;
  });
  relayoutAndRedraw(w);
  PT(w).flags |= PT_LAYOUT_PENDING;
}

// ---------------------------------------------------------------- labels, icons, colours

int XmPrjTreeRenameItem(Widget w, t_node *node, const char *label, XjtIcon *icon) {
  if (!ptIsTree(w) || (!label && !icon) || !ptHasItems(w) || !isItem(node)) return 0;
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeItemRec *it = ptItem(node);
  Dimension oldW = m->rowWidth, oldH = m->rowHeight;
  if (label) {
    ptSetLabel(w, it, label);
    ptMeasureLabel(w, it);
    if (!ptTableMode(w) && m->textHeight < it->labelHeight) m->textHeight = it->labelHeight;
  }
  if (icon) it->icon = icon;
  int rw = 2 * (m->highlightThickness + m->treeMarginWidth + m->hPad) + it->labelWidth;
  if (m->rowWidth < rw) m->rowWidth = rw;
  int content = m->rowHeight - 2 * (m->vPad + m->highlightThickness);
  int need = std::max<int>(ptTableMode(w) ? 0 : it->labelHeight,
                           it->icon ? it->icon->attributes.height : 0);
  if (need > content) m->rowHeight = ptEven(w, need + 2 * (m->vPad + m->highlightThickness));
  if (it->icon && it->icon->attributes.width > m->iconWidth) m->flags |= PT_NEED_LAYOUT;
  m->stamp++;
  if (frozen(w)) return 1;
  if (oldW == m->rowWidth && oldH == m->rowHeight && !(m->flags & PT_NEED_LAYOUT))
    ptRedrawItemAll(w, node);
  else {
    ptLayout(w);
    ptUpdateScrollBars(w);
    ptRedrawAll(w, true);
  }
  return 1;
}

char *XmPrjTreeGetNameItem(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node)) return NULL;
  return ptItem(node)->label;
}

int XmPrjTreeSetItemCharset(Widget w, t_node *node, String charset, Boolean redraw) {
  if (!ptIsTree(w) || !isItem(node)) return 0;
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeItemRec *it = ptItem(node);
  if (it->charset == charset) return 1;
  it->charset = charset;
  ptMeasureLabel(w, it);
  bool grewW = false, grewH = false;
  int rw = 2 * (m->highlightThickness + m->treeMarginWidth + m->hPad) + it->labelWidth;
  if (m->rowWidth < rw) m->rowWidth = rw, grewW = true;
  int rh = ptEven(w, 2 * (m->highlightThickness + m->vFontPad) + it->labelHeight);
  if (m->rowHeight < rh) m->rowHeight = rh, grewH = true;
  if (!redraw || frozen(w)) return 1;
  if (!grewW && !grewH)
    ptRedrawItemAll(w, node);
  else {
    if (grewH) ptLayout(w);
    if (grewW) ptUpdateScrollBars(w);
    ptRedrawAll(w, true);
  }
  return 1;
}

int XmPrjTreeGetItemCharSet(Widget w, t_node *node, String *charset) {
  if (!ptIsTree(w) || !isItem(node) || !charset) return 0;
  *charset = ptItem(node)->charset;
  return 1;
}

int XmPrjTreeSetItemForeground(Widget w, t_node *node, Pixel pixel, Boolean redraw) {
  if (!ptIsTree(w) || !isItem(node)) return 0;
  XmPrjTreeItemRec *it = ptItem(node);
  bool changed = it->foreground != pixel;
  it->foreground = pixel;
  if (changed && redraw && !frozen(w) && ptShown(w)) ptRedrawItemAll(w, node);
  return 1;
}

int XmPrjTreeGetItemForeground(Widget w, t_node *node, Pixel *pixel) {
  if (!ptIsTree(w) || !isItem(node) || !pixel) return 0;
  *pixel = ptItem(node)->foreground;
  return 1;
}

int XmPrjTreeSetItemAttributes(Widget w, t_node *node, XjtIcon *icon, XjtIcon *fruitless,
                               XjtIcon *open, XjtIcon *closed) {
  if (!ptIsTree(w) || !isItem(node)) return 0;
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeItemRec *it = ptItem(node);
  if (icon) it->icon = icon;
  if (m->slamPolicy == XmSLAM_PER_ROW) {
    it->fruitlessIcon = fruitless ? fruitless : m->fruitlessStateIcon;
    it->openIcon = open ? open : m->openStateIcon;
    it->closedIcon = closed ? closed : m->closedStateIcon;
  }
  int room = m->rowHeight - 2 * (m->vPad + m->highlightThickness);
  bool big = false;
  if (it->icon && (it->icon->attributes.width > m->iconWidth || (int)it->icon->attributes.height > room))
    big = true;
  if (m->slamPolicy == XmSLAM_PER_ROW)
    for (XjtIcon *s : {it->fruitlessIcon, it->openIcon, it->closedIcon})
      if (s && (s->attributes.width > m->stateIconWidth || (int)s->attributes.height > room)) big = true;
  if (frozen(w)) {
    if (big) m->flags |= PT_NEED_LAYOUT;
    return 1;
  }
  if (big)
    relayoutAndRedraw(w);
  else if (!m->canSlam || it->visibleNode)
    ptRedrawItemAll(w, node);
  return 1;
}

int XmPrjTreeGetItemAttributes(Widget w, t_node *node, XjtIcon **icon, XjtIcon **fruitless,
                               XjtIcon **open, XjtIcon **closed) {
  if (!ptIsTree(w) || !isItem(node)) return 0;
  XmPrjTreeItemRec *it = ptItem(node);
  if (icon) *icon = it->icon;
  if (fruitless) *fruitless = it->fruitlessIcon;
  if (open) *open = it->openIcon;
  if (closed) *closed = it->closedIcon;
  return 1;
}

int XmPrjTreeGetDefaultItemAttributes(Widget w, XjtIcon **fruitless, XjtIcon **open,
                                      XjtIcon **closed) {
  if (!ptIsTree(w)) return 0;
  XmPrjTreePart *m = ptM(w);
  if (fruitless) *fruitless = m->fruitlessStateIcon;
  if (open) *open = m->openStateIcon;
  if (closed) *closed = m->closedStateIcon;
  return 1;
}

void _XmPrjTreeUpdateNode(Widget w, t_node *node) {
  if (!isItem(node)) return;
  ptDrawItemIn(w, node, ptM(w)->clearOnUpdate);
}

void XmPrjTreeUpdateNode(Widget w, t_node *node) { ptRedrawItemAll(w, node); }

void XmPrjTreeUpdateItem(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node)) return;
  ptRedrawItemAll(w, node);
}

// ---------------------------------------------------------------- client data

XtPointer XmPrjTreeGetClientData(Widget w, t_node *node) {
  return ptIsTree(w) && isItem(node) ? ptItem(node)->clientData : NULL;
}

void XmPrjTreeSetClientData(Widget w, t_node *node, XtPointer clientData) {
  if (!ptIsTree(w) || !isItem(node)) return;
  ptItem(node)->clientData = clientData;
  XmPrjTreePart *m = ptM(w);
  if (m->currentItem == node) m->currentClientData = clientData;
}

XtPointer XmPrjTreeGetClientDataFromNode(t_node *node) {
  return isItem(node) ? ptItem(node)->clientData : NULL;
}

XtPointer XmPrjTreeGetClientDataFromParent(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node)) return NULL;
  return isItem(node->parent) ? ptItem(node->parent)->clientData : NULL;
}

void XmPrjTreeAddDeleteItemCallback(Widget w, t_node *node, void (*proc)(t_node *, XtPointer),
                                    XtPointer data) {
  if (!ptIsTree(w) || !isItem(node) || !proc) return;
  ptItem(node)->deleteProc = proc;
  ptItem(node)->deleteData = data;
}

// ---------------------------------------------------------------- structure and order

// Rebuilds the whole visible-row list from the slam states.
void ptRebuildVisible(Widget w) {
  XmPrjTreePart *m = ptM(w);
  if (!m->canSlam || !m->visibleItems) return;
  for (l_node *v = m->visibleItems->head, *next; v; v = next) {
    next = v->next;
    ptItem((t_node *)v->data)->visibleNode = NULL;
  }
  m->visibleItems->head = m->visibleItems->tail = NULL;
  m->visibleItems->count = 0;
  for (t_node *c = m->items->root->first_child; c; c = c->next_sibling) {
    ptVisibleInsert(w, c);
    if (!ptClosedState(ptItem(c)->slamState)) ptVisibleInsertChildren(w, c);
  }
  m->stamp++;
}

t_node *XmPrjTreeReparentItem(Widget w, t_node *node, t_node *newParent) {
  // an item under itself would make a cycle
  if (!ptIsTree(w) || ptDying(w) || !liveItem(node) || !newParent || newParent == node) return NULL;
  if (newParent->data && !liveItem(newParent)) return NULL;
  XmPrjTreePart *m = ptM(w);
  if (!t_reparent(m->items, node, newParent)) return NULL;
  if (m->canSlam) ptRebuildVisible(w);
  m->stamp++;
  m->flags |= PT_NEED_LAYOUT;
  relayoutAndRedraw(w);
  return node;
}

void XmPrjTreeArrangeChildren(Widget w, t_node *parent, int *order, int count) {
  if (!ptIsTree(w) || ptDying(w) || !order) return;
  XmPrjTreePart *m = ptM(w);
  if (!parent) parent = m->items->root;
  if (parent->data && !liveItem(parent)) return;
  int n = (int)parent->nchildren;
  if (n < 2) return;
  int k = std::min(count, n);
  t_node *stackBuf[8192];
  std::vector<t_node *> heap;
  t_node **old = stackBuf;
  if (n > 8192) {
    heap.resize(n);
    old = heap.data();
  }
  int i = 0;
  for (t_node *c = parent->first_child; c; c = c->next_sibling) old[i++] = c;
  // the permutation must only name existing children once
  std::vector<char> used(n, 0);
  for (i = 0; i < k; i++) {
    if (order[i] < 0 || order[i] >= k || used[order[i]]) return;
    used[order[i]] = 1;
  }
  t_node *current = m->currentItem;
  std::vector<t_node *> now(old, old + n);
  for (i = 0; i < k; i++) now[i] = old[order[i]];
  for (i = 0; i < n; i++) {
    now[i]->prev_sibling = i ? now[i - 1] : NULL;
    now[i]->next_sibling = i + 1 < n ? now[i + 1] : NULL;
  }
  parent->first_child = now[0];
  parent->last_child = now[n - 1];
  t_enumerate(m->items);
  if (m->canSlam) ptRebuildVisible(w);
  m->currentItem = current;
  m->stamp++;
  m->flags |= PT_NEED_LAYOUT;
  if (!frozen(w) && ptShown(w)) relayoutAndRedraw(w);
}

void XmPrjTreeSetItemPosition(Widget w, t_node *node, int position) {
  if (!ptIsTree(w) || !liveItem(node)) return;
  t_node *parent = node->parent;
  int n = (int)parent->nchildren;
  int from = XmPrjTreeGetItemPositionFromParent(w, node);
  if (position < 1 || position > n || from < 1) return;
  std::vector<int> order(n);
  for (int i = 0; i < n; i++) order[i] = i;
  std::swap(order[from - 1], order[position - 1]);
  bool was = PT(w).dontMove;
  ptForAll(w, [](Widget c) { PT(c).dontMove = True; });
  XmPrjTreeArrangeChildren(w, parent, order.data(), n);
  ptForAll(w, [&](Widget c) { PT(c).dontMove = was; });
  if (!was) {
    ptLayout(w);
    ptShowItem(w, node, false, false);
    ptUpdateScrollBars(w);
    ptRedrawAll(w, true);
  }
}

int XmPrjTreeGetItemPositionFromParent(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node) || !node->parent) return -1;
  int i = 1;
  for (t_node *c = node->parent->first_child; c; c = c->next_sibling, i++)
    if (c == node) return i;
  return -1;
}

t_node *GetItemByPosition(t_node *parent, int position) {
  if (!parent || position < 1) return NULL;
  t_node *c = parent->first_child;
  while (c && --position) c = c->next_sibling;
  return c;
}

t_node *XmPrjTreeGetItemByPositionFromParent(Widget w, t_node *parent, int position) {
  if (!ptIsTree(w)) return NULL;
  return GetItemByPosition(parent ? parent : rootOf(w), position);
}

// ---------------------------------------------------------------- navigation

t_node *XmPrjTreeGetRoot(Widget w) { return ptIsTree(w) ? rootOf(w) : NULL; }

t_node *XmPrjTreeGetParent(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node)) return NULL;
  return node->parent;
}

t_node *XmPrjTreeFindFirstChild(Widget w, t_node *node) {
  if (!ptIsTree(w)) return NULL;
  if (!node) node = rootOf(w);
  return node ? node->first_child : NULL;
}

int XmPrjTreeGetItemsCount(Widget w, t_node *node) {
  if (!ptIsTree(w)) return 0;
  if (!node) node = rootOf(w);
  return node ? (int)node->nchildren : 0;
}

t_node *XmPrjTreeGetFirstNode(Widget w) {
  if (!ptIsTree(w)) return NULL;
  XmPrjTreePart *m = ptM(w);
  if (m->canSlam) return m->visibleItems && m->visibleItems->head ? (t_node *)m->visibleItems->head->data : NULL;
  return rootOf(w) ? rootOf(w)->first_child : NULL;
}

t_node *XmPrjTreeGetLastNode(Widget w) {
  if (!ptIsTree(w)) return NULL;
  XmPrjTreePart *m = ptM(w);
  if (m->canSlam) return m->visibleItems && m->visibleItems->tail ? (t_node *)m->visibleItems->tail->data : NULL;
  t_node *x = rootOf(w);
  if (!x || !x->first_child) return NULL;
  while (x->last_child) x = x->last_child;
  return x;
}

t_node *XmPrjTreeGetNextNode(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node)) return NULL;
  if (node->first_child) return node->first_child;
  if (node->next_sibling) return node->next_sibling;
  XmPrjTreePart *m = ptM(w);
  if (m->canSlam && ptItem(node)->visibleNode && ptItem(node)->visibleNode->next)
    return (t_node *)ptItem(node)->visibleNode->next->data;
  return NULL;
}

t_node *XmPrjTreeGetPreviousNode(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node)) return NULL;
  XmPrjTreePart *m = ptM(w);
  t_node *r = NULL;
  if (node->prev_sibling) {
    r = node->prev_sibling;
    while (r->last_child && !(m->canSlam && ptClosedState(ptItem(r)->slamState))) r = r->last_child;
  } else if (isItem(node->parent))
    r = node->parent;
  if (!r && m->canSlam && ptItem(node)->visibleNode && ptItem(node)->visibleNode->prev)
    r = (t_node *)ptItem(node)->visibleNode->prev->data;
  return r;
}

int XmPrjTreeGetNodeLevel(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node)) return -1;
  return node->level;
}

int XmPrjTreeGetNodeNumber(t_node *node) {
  if (!node) return 0;
  if (isItem(node) && ptItem(node)->owner && !ptDying(ptItem(node)->owner)) ptNumber(ptItem(node)->owner);
  return node->number;
}

Boolean XmPrjTreeIsParent(Widget w, t_node *node, t_node *other) {
  if (!ptIsTree(w) || !node || !other) return False;
  return inSubtree(other, node) ? True : False;
}

Widget XmPrjTreeGetTreeWidgetFromItem(t_node *node) {
  return isItem(node) ? ptItem(node)->owner : NULL;
}

t_tree *XmPrjTreeGetTreePtr(Widget w) { return ptIsTree(w) ? ptM(w)->items : NULL; }

t_node *XmPrjTreeGetNodePtr(Widget w, t_node *node) { return ptIsTree(w) ? node : NULL; }

// ---------------------------------------------------------------- finding and tours

t_node *XmPrjTreeFindItemOneLevel(Widget w, t_node *parent, const char *label) {
  if (!ptIsTree(w) || !label) return NULL;
  if (!parent) parent = rootOf(w);
  for (t_node *c = parent->first_child; c; c = c->next_sibling)
    if (ptItem(c)->label && !strcmp(ptItem(c)->label, label)) return c;
  return NULL;
}

// Pre-order walk of the items below (not including) top.
template <class F> static t_node *walkBelow(Widget w, t_node *top, F accept) {
  for (t_node *n = top->first_child; n;) {
    if (ptDying(w)) return NULL;
    if (accept(n)) return n;
    if (n->first_child)
      n = n->first_child;
    else {
      while (n && n != top && !n->next_sibling) n = n->parent;
      if (!n || n == top) break;
      n = n->next_sibling;
    }
  }
  return NULL;
}

t_node *XmPrjTreeFindItemByClientData(Widget w, XtPointer clientData) {
  if (!ptIsTree(w)) return NULL;
  return walkBelow(w, rootOf(w), [&](t_node *n) { return ptItem(n)->clientData == clientData; });
}

t_node *XmPrjTreeFindItemByNodeNumber(Widget w, int number) {
  if (!ptIsTree(w) || number < 1) return NULL;
  t_node *n = t_find(ptM(w)->items, number);
  return isItem(n) ? n : NULL;
}

Boolean XmPrjTreeItemExists(Widget w, t_node *node) {
  if (!ptIsTree(w) || !node) return False;
  ptNumber(w);
  int num = node->number;
  return num >= 1 && t_find(ptM(w)->items, num) ? True : False;
}

t_node *XmPrjTreeTourTree(Widget w, XmPrjTreePredicate pred, XtPointer data) {
  if (!ptIsTree(w) || !pred) return NULL;
  XmPrjTreePart *m = ptM(w);
  m->tourStart = rootOf(w);
  return walkBelow(w, rootOf(w), [&](t_node *n) { return pred(n, ptItem(n)->clientData, data); });
}

t_node *XmPrjTreeTourChildren(Widget w, t_node *parent, Boolean oneLevel, XmPrjTreePredicate pred,
                              XtPointer data) {
  if (!ptIsTree(w) || !pred) return NULL;
  if (!parent) parent = rootOf(w);
  if (!parent->first_child) return NULL;
  ptM(w)->tourStart = parent;
  if (oneLevel) {
    for (t_node *c = parent->first_child; c; c = c->next_sibling) {
      if (ptDying(w)) return NULL;
      if (pred(c, ptItem(c)->clientData, data)) return c;
    }
    return NULL;
  }
  return walkBelow(w, parent, [&](t_node *n) { return pred(n, ptItem(n)->clientData, data); });
}

// ---------------------------------------------------------------- lists

int XmPrjTreeGetSpecifiedList(Widget w, int kind, XtPointer **list) {
  if (list) *list = NULL;
  if (!ptIsTree(w) || !list || !ptHasItems(w)) return 0;
  t_tree *tree = ptM(w)->items;
  XtPointer *a = (XtPointer *)XtCalloc(tree->nnodes, sizeof(XtPointer));
  int i = 0;
  walkBelow(w, tree->root, [&](t_node *n) {
    a[i++] = kind == 0 ? (XtPointer)ptItem(n)->label : kind == 1 ? ptItem(n)->clientData
             : kind == 2 ? (XtPointer)n : NULL;
    return false;
  });
  *list = a;
  return i;
}

int XmPrjTreeGetLabelList(Widget w, char ***list) {
  return XmPrjTreeGetSpecifiedList(w, 0, (XtPointer **)list);
}
int XmPrjTreeGetUserList(Widget w, XtPointer **list) { return XmPrjTreeGetSpecifiedList(w, 1, list); }
int XmPrjTreeGetIdList(Widget w, t_node ***list) {
  return XmPrjTreeGetSpecifiedList(w, 2, (XtPointer **)list);
}

int XmPrjTreeGetChildrenUserList(Widget w, t_node *node, Boolean oneLevel, XtPointer **list) {
  if (list) *list = NULL;
  if (!ptIsTree(w) || !list) return 0;
  if (!node) node = rootOf(w);
  if (!node->first_child) return 0;
  if (oneLevel) {
    XtPointer *a = (XtPointer *)XtCalloc(node->nchildren, sizeof(XtPointer));
    int i = 0;
    for (t_node *c = node->first_child; c; c = c->next_sibling) a[i++] = ptItem(c)->clientData;
    *list = a;
    return i;
  }
  int count = isItem(node) ? 1 : 0;
  walkBelow(w, node, [&](t_node *) { count++; return false; });
  XtPointer *a = (XtPointer *)XtCalloc(count + 2, sizeof(XtPointer));
  int i = 0;
  if (isItem(node)) a[i++] = ptItem(node)->clientData;
  walkBelow(w, node, [&](t_node *n) { a[i++] = ptItem(n)->clientData; return false; });
  *list = a;
  return i;
}

// ---------------------------------------------------------------- opening and closing

void XmPrjTreeChangeState(Widget w, t_node *node, int state) {
  if (!ptIsTree(w) || !liveItem(node) || ptDying(w) || !ptTreeMode(w)) return;
  XmPrjTreePart *m = ptM(w);
  XmPrjTreePart *p = &PT(w);
  XmPrjTreeItemRec *it = ptItem(node);
  int cur = it->slamState;
  if (!node->first_child && cur == XmSLAM_UNDEFINED) cur = XmSLAM_CLOSE;
  if (state == cur || cur == XmSLAM_NONE) return;
  int rowBefore = ptRowOf(w, node);
  int topBefore = p->topRow;
  if (ptClosedState(cur)) {
    it->slamState = XmSLAM_OPEN;
    if (m->selectedIcon && m->selectionPolicy == 0) {
      it->savedIcon = it->icon;
      it->icon = m->selectedIcon;
    }
    ptVisibleInsertChildren(w, node);
  } else {
    it->slamState = XmSLAM_CLOSE;
    if (it->savedIcon) {
      it->icon = it->savedIcon;
      it->savedIcon = NULL;
    }
    ptVisibleRemoveChildren(w, node);
    // the current item may have gone out of sight with the subtree
  }
  m->stamp++;
  ptForAll(w, [](Widget c) { PT(c).flags |= PT_NEED_LAYOUT; });
  if (frozen(w)) return;
  ptLayout(w);
  if (!ptShown(w)) return;
  ptUpdateScrollBars(w);
  if (ptRowOnScreen(w, rowBefore) && p->topRow == topBefore && !p->layoutTimer)
    ptRedrawFrom(w, node);
  else
    ptRedrawAll(w, true);
}

int XmPrjTreeGetState(Widget w, t_node *node) {
  if (!ptIsTree(w) || !isItem(node) || ptDying(w) || !ptTreeMode(w)) return XmSLAM_UNDEFINED;
  int s = ptItem(node)->slamState;
  return s < XmSLAM_OPEN || s > XmSLAM_NONE ? XmSLAM_UNDEFINED : s;
}
