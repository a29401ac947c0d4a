// XmPrjDesk interface: adding, renaming, deleting, selecting, finding and
// listing items, drop-target marks, origins and freezing.
#include <Xm/XmP.h>
#include <Xm/DrawP.h>
#include <Xm/ScrolledW.h>
#include <Xm/ScrollBar.h>
#include <algorithm>
#include <cstring>

#include "itemviews/PrjDeskI.h"

// Runs the list calls that free items with the item free procedure knowing
// the mother.
template <class F> static void freeing(Widget w, F call) {
  // The old value is put back at the end rather than NULL, so a free that sets off another one for
  // a different family still finds its own mother afterwards.
  Widget keep = pdFreeingDesk;
  pdFreeingDesk = pdMotherW(w);
  call();
  pdFreeingDesk = keep;
}

// The item joins the end of the mother's list but keeps w itself as its owner. The text is copied
// and the icon pointer is stored as given. On a frozen desk the item is only stored;
// XmPrjDeskSetEditable does the sorting, sizing and drawing at the thaw.
l_node *XmPrjDeskAddItem(Widget w, const char *label, XjtIcon *icon, XtPointer clientData) {
  if (!pdIsDesk(w) || !label) return NULL;
  XmPrjDeskPart *m = pdM(w);
  // Zeroed memory leaves the fields not set here, such as deleteProc, at NULL.
  XmPrjDeskItemRec *it = (XmPrjDeskItemRec *)XtCalloc(1, sizeof(XmPrjDeskItemRec));
  it->owner = w;
  it->clientData = clientData;
  it->text = XtNewString(label);
  it->label = pdWrapLabel(label, m->maxChars);
  it->icon = icon;
  it->flags = XmPRJ_DESK_SELECTABLE;
  pdMeasureLabel(w, it);
  l_node *n = l_append(m->items, it);
  if (!PD(w).dontMove) {
    pdComputeCellSize(w);
    if (m->sortItems) pdSortItems(w);
    if (XtIsRealized(pdMotherW(w))) {
      pdLayoutAll(w);
      pdRedrawAll(w);
    }
  }
  return n;
}

// A NULL label or icon keeps the old one; with both NULL nothing is touched and the result is 0.
int XmPrjDeskRenameItem(Widget w, const char *label, XjtIcon *icon, l_node *node) {
  if (!pdIsDesk(w) || !node || (!label && !icon)) return 0;
  XmPrjDeskItemRec *it = pdItem(node);
  if (icon) it->icon = icon;
  if (label) {
    XtFree(it->text);
    if (it->label) XmStringFree(it->label);
    it->text = XtNewString(label);
    it->label = pdWrapLabel(label, pdM(w)->maxChars);
    pdMeasureLabel(w, it);
    if (pdM(w)->sortItems && !PD(w).dontMove) pdSortItems(w);
  }
  pdRefresh(w);
  return 1;
}

void XmPrjDeskDeleteItem(Widget w, l_node *node) {
  if (!pdIsDesk(w) || !node || !pdM(w)->items->count) return;
  XmPrjDeskPart *m = pdM(w);
  // The drop mark has to let go of the node before l_delete takes it out of the list.
  if (m->dropItem == node) {
    m->dropItem = NULL;
    m->dropDesk = NULL;
  }
  if (m->current == node) {
    // The item before takes over, or the one after when the first item goes. In A, B, C, deleting
    // a current B makes A current and deleting a current A makes B current; a lone item leaves
    // NULL.
    l_node *next = node->prev ? node->prev : node->next;
    m->current = next;
    m->selected = next ? pdItem(next)->clientData : NULL;
  }
  freeing(w, [&] { l_delete(m->items, node); });
  if (!pdDying(w)) pdRefresh(w);
}

void XmPrjDeskDeleteAllItems(Widget w) {
  if (!pdIsDesk(w)) return;
  Widget mw = pdMotherW(w);
  XmPrjDeskPart *m = &PD(mw);
  freeing(w, [&] { l_flush(m->items); });
  m->current = m->lastClicked = m->dropItem = NULL;
  m->dropDesk = NULL;
  m->selected = NULL;
  m->topRow = 0;
  m->selectedCount = 0;
  m->columns = m->visibleRows = m->totalRows = 1;
  if (m->dontMove) return;
  if (m->scrollBar && XtIsManaged(m->scrollBar)) XtUnmanageChild(m->scrollBar);
  pdComputeCellSize(mw);
  if (XtIsRealized(mw)) {
    pdLayout(mw);
    pdRedrawDesk(mw);
  }
}

Boolean XmPrjDeskSelectItem(Widget w, l_node *node) {
  if (!pdIsDesk(w) || !node || pdDying(w)) return False;
  XmPrjDeskItemRec *it = pdItem(node);
  if (it->flags & XmPRJ_DESK_SELECTABLE) it->flags |= XmPRJ_DESK_SELECTED;
  else it->flags &= ~XmPRJ_DESK_SELECTED;
  pdM(w)->selectedCount++;
  return True;
}

Boolean XmPrjDeskDeselectItem(Widget w, l_node *node) {
  if (!pdIsDesk(w) || !node || pdDying(w)) return False;
  pdItem(node)->flags &= ~XmPRJ_DESK_SELECTED;
  XmPrjDeskPart *m = pdM(w);
  if (m->selectedCount > 0) m->selectedCount--;
  return True;
}

// Changes the permission bit alone: an item that is already selected stays so, and nothing is
// redrawn.
void XmPrjDeskSetSelectable(Widget, l_node *node, Boolean selectable) {
  if (!node) return;
  if (selectable) pdItem(node)->flags |= XmPRJ_DESK_SELECTABLE;
  else pdItem(node)->flags &= ~XmPRJ_DESK_SELECTABLE;
}

// Returns the current item, which is tracked apart from the selected flags that
// XmPrjDeskGetSelectedItems reads.
l_node *XmPrjDeskGetSelectedItem(Widget w) { return pdIsDesk(w) ? pdM(w)->current : NULL; }

void XmPrjDeskSetItem(Widget w, l_node *node) {
  if (!pdIsDesk(w)) return;
  XmPrjDeskPart *m = pdM(w);
  if (!node) node = m->items->head;
  bool frozen = PD(w).dontMove;
  // The old mark has to go while m->current still names the old item, because the focus drawing
  // works on the current item.
  if (!frozen) pdEraseFocusAll(w);
  m->current = node;
  bool scrolled = false;
  // pdShowItem stands first in the "or", so each desk gets its chance to scroll even after another
  // one has scrolled.
  pdForAll(w, [&](Widget d) { scrolled = pdShowItem(d, node) || scrolled; });
  if (!scrolled && !frozen) pdDrawFocusAll(w);
  m->selected = node ? pdItem(node)->clientData : NULL;
  // Sends the buffered drawing to the server before the callbacks run, so a slow callback doesn't
  // hold back the new mark.
  XFlush(XtDisplay(w));
  pdCallSelectionChanged(w, NULL);
}

int XmPrjDeskGetSelectedItems(Widget w, l_node ***nodes) {
  if (nodes) *nodes = NULL;
  if (!pdIsDesk(w) || !nodes) return 0;
  XmPrjDeskPart *m = pdM(w);
  if (m->selectedCount <= 0) return 0;
  // The extra zeroed entry ends the array with NULL. The array passes to the caller, who frees it
  // with XtFree.
  l_node **array = (l_node **)XtCalloc(m->selectedCount + 1, sizeof(l_node *));
  int found = 0;
  for (l_node *n = m->items->head; n && found < m->selectedCount; n = n->next)
    if (pdSelected(n)) array[found++] = n;
  if (!found) {
    XtFree((char *)array);
    return 0;
  }
  *nodes = array;
  return m->selectedCount;
}

int XmPrjDeskGetSelectedItemCount(Widget w) { return pdIsDesk(w) ? pdM(w)->selectedCount : 0; }
int XmPrjDeskGetSelectedItemsCount(Widget w) { return XmPrjDeskGetSelectedItemCount(w); }

XtPointer XmPrjDeskWhichItem(Widget w, int x, int y) {
  if (!pdIsDesk(w)) return NULL;
  l_node *n = pdHit(w, x, y);
  return n ? pdItem(n)->clientData : NULL;
}

// The list search hands on a single user pointer, so the caller's procedure and its data travel
// together. The pair lives on the stack of XmPrjDeskFindItem, which is enough for the length of
// the search.
struct SearchPair {
  XmPrjDeskCompareProc compare;
  XtPointer data;
};

int search_item(XmPrjDeskItemRec *item, XtPointer compareAndData) {
  SearchPair *pair = (SearchPair *)compareAndData;
  return pair->compare(item->clientData, pair->data);
}

static int searchStep(void *data, void *user) { return search_item((XmPrjDeskItemRec *)data, user); }

l_node *XmPrjDeskFindItem(Widget w, XmPrjDeskCompareProc compare, XtPointer data) {
  if (!pdIsDesk(w) || !compare) return NULL;
  SearchPair pair = {compare, data};
  return l_userfind(pdM(w)->items, searchStep, &pair);
}

l_node *XmPrjDeskTourDesk(Widget w, XmPrjDeskPredicate pred, XtPointer data) {
  if (!pdIsDesk(w) || !pred) return NULL;
  // The first node that pred accepts ends the walk. The next pointer is read after pred returns,
  // so pred must not delete its node and return zero.
  for (l_node *n = pdM(w)->items->head; n; n = n->next)
    if (pred(n, pdItem(n)->clientData, data)) return n;
  return NULL;
}

void XmPrjDeskSetClientData(Widget w, l_node *node, XtPointer clientData) {
  if (!pdIsDesk(w) || !node) return;
  pdItem(node)->clientData = clientData;
  // m->selected mirrors the client data of the current item and has to follow the change.
  if (pdM(w)->current == node) pdM(w)->selected = clientData;
}

XtPointer XmPrjDeskGetClientData(Widget w, l_node *node) {
  return pdIsDesk(w) && node ? pdItem(node)->clientData : NULL;
}

XtPointer XmPrjDeskGetClientDataFromItem(l_node *node) { return node ? pdItem(node)->clientData : NULL; }

Widget XmPrjDeskGetDeskWidgetFromItem(l_node *node) { return node ? pdItem(node)->owner : NULL; }

void XmPrjDeskAddDeleteItemCallback(Widget w, l_node *node, XmPrjDeskDeleteProc proc, XtPointer data) {
  if (!pdIsDesk(w) || !node || !proc) return;
  pdItem(node)->deleteProc = proc;
  pdItem(node)->deleteData = data;
}

// Gives -1 for a widget that is no desk, which callers can tell from the 0 of an empty one.
int XmPrjDeskGetItemsCount(Widget w) {
  if (!w || !XtIsSubclass(w, xmPrjDeskWidgetClass)) return -1;
  return pdItemCount(w);
}

// Kind 0 lists texts, 2 lists nodes, and other values list client data. The array is the caller's
// to free, but the texts are the items' own strings and end with a rename or delete.
int XmPrjDeskGetSpecifiedList(Widget w, int kind, XtPointer **list) {
  if (!w || !XtIsSubclass(w, xmPrjDeskWidgetClass) || !list) return 0;
  *list = NULL;
  int count = pdItemCount(w);
  if (!count) return 0;
  XtPointer *array = (XtPointer *)XtCalloc(count + 1, sizeof(XtPointer));
  int i = 0;
  for (l_node *n = pdM(w)->items->head; n; n = n->next, i++)
    array[i] = kind == 0 ? (XtPointer)pdItem(n)->text : kind == 2 ? (XtPointer)n : pdItem(n)->clientData;
  *list = array;
  return count;
}

int XmPrjDeskGetLabelList(Widget w, char ***list) { return XmPrjDeskGetSpecifiedList(w, 0, (XtPointer **)list); }
int XmPrjDeskGetUserList(Widget w, XtPointer **list) { return XmPrjDeskGetSpecifiedList(w, 1, list); }
int XmPrjDeskGetIdList(Widget w, l_node ***list) { return XmPrjDeskGetSpecifiedList(w, 2, (XtPointer **)list); }

// The sorted array holds node pointers, so each argument is a pointer to one. The comparison goes
// by bytes: in ASCII "Zoo" comes before "apple".
int XmPrjDeskDefaultSortProc(const void *a, const void *b) {
  l_node *x = *(l_node *const *)a, *y = *(l_node *const *)b;
  return strcmp(pdItem(x)->text, pdItem(y)->text);
}

void XmPrjDeskSortItems(Widget w) {
  if (pdIsDesk(w)) pdSortItems(w);
}

// ---------------------------------------------------------------- marks

static void outline(Widget d, l_node *n, bool on) {
  // pdDrawFocus takes the item and the mark from the mother's fields, so they are set for one call
  // and then put back.
  XmPrjDeskPart *m = pdM(d);
  l_node *keepCurrent = m->current;
  l_node *keepDrop = m->dropItem;
  Widget keepDesk = m->dropDesk;
  m->current = n;
  m->dropItem = on ? n : NULL;
  m->dropDesk = on ? d : NULL;
  // When the drop mark goes, the focus mark returns if n is also the current item and d has the
  // focus.
  pdDrawFocus(d, on || (keepCurrent == n && PD(d).hasFocus));
  m->current = keepCurrent;
  m->dropItem = keepDrop;
  m->dropDesk = keepDesk;
}

void XmPrjDeskHighlight(Widget w, l_node *node) {
  if (!pdIsDesk(w) || !node) return;
  XmPrjDeskPart *m = pdM(w);
  if (m->dropItem == node) return;
  if (pdRowOnScreen(w, node->position) && XtIsRealized(w)) {
    XmPrjDeskUnhighlight(w);
    outline(w, node, true);
    // outline has put back the NULL that XmPrjDeskUnhighlight left, so the desk is recorded here
    // for the next unhighlight.
    m->dropDesk = w;
  }
  m->dropItem = node;
}

void XmPrjDeskUnhighlight(Widget w) {
  if (!pdIsDesk(w)) return;
  XmPrjDeskPart *m = pdM(w);
  Widget d = m->dropDesk;
  l_node *n = m->dropItem;
  // Cleared before outline runs, since outline restores whatever it finds in these fields.
  m->dropItem = NULL;
  m->dropDesk = NULL;
  if (d && n && XtIsRealized(d) && pdRowOnScreen(d, n->position)) outline(d, n, false);
}

// Swapping the light and dark contexts turns a sunken frame into a raised one and back.
static void borderShadow(Widget w, bool swapped) {
  if (!pdIsDesk(w) || !XtIsRealized(w)) return;
  XmPrimitivePart *pp = &((XmPrjDeskWidget)w)->primitive;
  int hl = pdHighlight(w);
  GC top = swapped ? pp->bottom_shadow_GC : pp->top_shadow_GC;
  GC bottom = swapped ? pp->top_shadow_GC : pp->bottom_shadow_GC;
  // The frame lies inside the highlight border: a width of 100 with a highlight of 2 leaves 100 -
  // 4 = 96.
  XmeDrawShadows(XtDisplay(w), XtWindow(w), top, bottom, hl, hl, w->core.width - 2 * hl,
                 w->core.height - 2 * hl, (Dimension)pdShadow(w), pdM(w)->shadowType);
}

void XmPrjDeskShadowHighlight(Widget w) { borderShadow(w, true); }
void XmPrjDeskShadowUnhighlight(Widget w) { borderShadow(w, false); }

// ---------------------------------------------------------------- origins and freezing

int XmPrjDeskGetOrigins(Widget w, short *x, short *topRow) {
  if (!pdIsDesk(w)) return 0;
  if (x) *x = 0;
  if (topRow) *topRow = PD(w).scrollBar ? (short)PD(w).topRow : 0;
  return 1;
}

int XmPrjDeskSetOrigins(Widget w, int, int topRow) {
  if (!pdIsDesk(w) || !PD(w).scrollBar) return 0;
  // A row of -1 means no change and still counts as success; other negative rows become 0.
  if (topRow == -1) return 1;
  int old = PD(w).topRow;
  PD(w).topRow = std::max(0, topRow);
  if (PD(w).topRow != old) {
    pdLayoutAll(w);
    if (!PD(w).dontMove && XtIsRealized(w)) pdRedrawAll(w);
  }
  return 1;
}

void XmPrjDeskScroll(Widget w, int direction) {
  if (!pdIsDesk(w)) return;
  Widget bar = PD(w).scrollBar;
  if (!bar || !XtIsManaged(bar)) return;
  int value, slider, inc, page, min, max;
  XtVaGetValues(bar, XmNvalue, &value, XmNsliderSize, &slider, XmNincrement, &inc, XmNpageIncrement, &page,
                XmNminimum, &min, XmNmaximum, &max, NULL);
  if (direction & 1) value -= page;
  if (direction & 2) value += page;
  // The last valid value is max - slider: with max 20, slider 6 and page 5, going on from 12 gives
  // 17, cut to 14. The inner max keeps the bounds in order, which std::clamp requires.
  value = std::clamp(value, min, std::max(min, max - slider));
  // The True makes the bar call its value callbacks, as if the user had moved it.
  XmScrollBarSetValues(bar, value, slider, inc, page, True);
}

void XmPrjDeskSetEditable(Widget w, Boolean editable) {
  if (!pdIsDesk(w) || pdDying(w)) return;
  Widget mw = pdMotherW(w);
  XmPrjDeskPart *m = &PD(mw);
  // Setting the present state again returns early and so saves a full sort, layout and redraw.
  if (m->dontMove == !editable) return;
  pdForAll(w, [&](Widget d) { PD(d).dontMove = !editable; });
  if (!editable) return;
  // Catches up on what the other calls skipped while the desk was frozen.
  if (m->sortItems) pdSortItems(mw);
  pdComputeCellSize(mw);
  pdLayoutAll(mw);
  if (XtIsRealized(mw)) pdRedrawAll(mw);
}

Boolean XmPrjDeskGetEditable(Widget w) { return pdIsDesk(w) ? !pdM(w)->dontMove : False; }
