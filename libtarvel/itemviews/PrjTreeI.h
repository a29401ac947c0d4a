// Internal procedures shared by the XmPrjTree sources (not exported).
#pragma once
#include "itemviews/PrjTreeP.h"

#define PT(w) (((XmPrjTreeWidget)(w))->prj_tree)

// The widget's mother (the widget itself for a mother or an orphaned clone).
static inline Widget ptMotherW(Widget w) {
  Widget m = PT(w).mother;
  return m ? m : w;
}
static inline XmPrjTreePart *ptM(Widget w) { return &PT(ptMotherW(w)); }
static inline XmPrjTreeItemRec *ptItem(t_node *n) { return (XmPrjTreeItemRec *)n->data; }

// One item's storage, carved from the mother's slab: its node of the item
// tree, its record (the node's data) and its row of the visible-row list
// (the record's visibleNode while the row is shown).
struct PtSlot {
  t_node node;
  XmPrjTreeItemRec item;
  l_node row;
};
static inline PtSlot *ptSlot(t_node *n) { return (PtSlot *)n; }

// The mother's item storage: slab and label pool, and the item tree over
// them (with its root). Freed with ptFreeStore after the tree.
void ptMakeStore(XmPrjTreePart *m);
void ptFreeStore(XmPrjTreePart *m);
// Gives the item a copy of LABEL (NULL: none) from the mother's pool.
void ptSetLabel(Widget w, XmPrjTreeItemRec *it, const char *label);
// True for a live XmPrjTree with an item tree (an orphaned clone has none).
static inline bool ptIsTree(Widget w) {
  if (!w || !XtIsSubclass(w, xmPrjTreeWidgetClass)) return false;
  Widget m = ((XmPrjTreeWidget)w)->prj_tree.mother;
  return ((XmPrjTreeWidget)(m ? m : w))->prj_tree.items != NULL;
}
static inline bool ptDying(Widget w) { return w->core.being_destroyed || (PT(w).flags & PT_DESTROYING); }
static inline bool ptTreeMode(Widget w) { return ptM(w)->canSlam; }
static inline bool ptTableMode(Widget w) {
  XmPrjTreePart *m = ptM(w);
  return m->columns && m->numColumns > 1;
}
static inline bool ptShown(Widget w) { return XtIsRealized(w) && XtIsManaged(w); }
// The parent is managed (a shell counts as shown).
static inline bool ptParentShown(Widget w) { return XtIsShell(XtParent(w)) || XtIsManaged(XtParent(w)); }
static inline Dimension ptShadow(Widget w) {
  return ((XmPrjTreeWidget)w)->manager.shadow_thickness;
}
static inline bool ptInScrolledWindow(Widget w) {
  return PT(w).vScrollBar != NULL;
}
static inline bool ptClosedState(int s) { return s == XmSLAM_CLOSE || s == XmSLAM_UNDEFINED; }

// The keyboard focus policy of the widget's shell (XmEXPLICIT or XmPOINTER).
static inline unsigned char ptFocusPolicy(Widget w) {
  Widget s = w;
  while (s && !XtIsShell(s)) s = XtParent(s);
  unsigned char policy = XmEXPLICIT;
  if (s && XtIsVendorShell(s)) XtVaGetValues(s, XmNkeyboardFocusPolicy, &policy, NULL);
  return policy;
}

// Calls proc for the mother and then every clone of w.
template <class F> static inline void ptForAll(Widget w, F proc) {
  Widget m = ptMotherW(w);
  proc(m);
  XmPrjTreePart *mp = &PT(m);
  for (Cardinal i = 0; i < mp->numClones; i++) proc(mp->clones[i]);
}

// Rows.
int ptRowCount(Widget w);
int ptRowOf(Widget w, t_node *n);              // -1 when the item has no row
bool ptRowOnScreen(Widget w, int row);
int ptRowCapacity(Widget w);
t_node *ptNodeAtRow(Widget w, int row);
t_node *ptNextRow(Widget w, t_node *n);         // next shown item in display order
bool ptHasItems(Widget w);
void ptNumber(Widget w);                        // makes the pre-order numbers current

// Visible-row list (tree mode).
void ptVisibleInsert(Widget w, t_node *n);
void ptVisibleInsertChildren(Widget w, t_node *n);  // shown descendants after n
void ptVisibleRemoveChildren(Widget w, t_node *n);  // n's descendants leave the list
void ptVisibleUnlink(Widget w, XmPrjTreeItemRec *it);
int ptComputeVisibleRows(Widget w, int height);
bool ptAncestorsOpen(t_node *n);

// Labels and cells.
void ptMeasureLabel(Widget w, XmPrjTreeItemRec *it);
XFontStruct *ptPlainFont(XmFontList list);
void ptBuildCells(Widget w, XmPrjTreeItemRec *it);
void ptFreeCells(XmPrjTreeItemRec *it);
void ptBuildColumns(Widget w);
void ptFreeColumns(Widget w);

// Layout and drawing.
bool ptLayout(Widget w);                    // sizes of the mother; true when row size changed
bool ptCanLayoutAdded(Widget w);            // whether the last layout holds, to add rows to
bool ptLayoutAdded(Widget w, t_node *n, bool current);  // ptLayout after adding n (alone when current)
Dimension ptEven(Widget w, int h);          // raises an odd height with useDashLine
void ptRedrawAll(Widget w, bool clear);     // mother and clones
void ptRedrawWidget(Widget w, bool clear);  // this widget only
void ptRedrawFrom(Widget w, t_node *n);     // from the item's row down, everywhere
void ptRedrawItemAll(Widget w, t_node *n);  // one row in mother and clones
void ptDrawItemIn(Widget w, t_node *n, bool clear);  // one row in this widget
void ptRedrawRect(Widget w, int x, int y, int width, int height);

// Scrolling.
void ptUpdateScrollBars(Widget w);          // mother and clones
void ptUpdateScrollBarsOne(Widget w);
void ptRunPendingLayout(Widget w);
void ptMoveOrigin(Widget w, int topRow, int xOrigin);
void ptShowItem(Widget w, t_node *n, bool centre, bool force);
void ptMakeScrollBars(Widget w);

void ptRebuildVisible(Widget w);                // whole visible-row list from the slam states

// Where the parts of item n's row lie in this widget (window coordinates):
// label, item-icon column and state-icon box left edges, row top.
struct PtRowPlaces { int labelX, iconX, stateX, top; bool treePart; };
PtRowPlaces ptRowPlaces(Widget w, t_node *n, int row);

// Hit test (Part codes of the call data): the item and parts under (x, y)
// measured from TOPROW; a point below the last row counts as the last row
// when BELOWISLAST, else as nothing.
struct PtHit {
  t_node *item;
  int part, column, cellType;
  XRectangle cell;  // rectangle of the hit cell (table mode)
};
PtHit ptHitTest(Widget w, int x, int y, int topRow, bool belowIsLast);

// Selection flag of one item; keeps the mother's count equal to the number
// of selected items. Returns true when the flag changed.
bool ptSetSelected(Widget w, t_node *n, bool on);

// Columns whose layout width was "%n" take n hundredths of the mother's
// width as it is now; true when a width changed.
bool ptApplyWidthShares(Widget w);

// Title bar (table and spreadsheet mode in a scrolled window).
void ptTitleRedraw(Widget w);                   // clears and draws the headers again
void ptMakeTitle(Widget w);
void ptFreeTitle(Widget w);
void ptPlaceTitle(Widget w);
void ptTitleShowColumn(Widget w, int column);     // scrolls the title until the column shows

// Cells and their editors.
XmPrjTreeCellRec *ptCellOf(t_node *n, int column);    // by column number, hidden included
void ptEnsureEditor(Widget w, int cellType);          // makes this widget's editor for the type
void ptSetEditorText(Widget text, const char *s);     // without calling the text's callbacks
void ptCommitEditor(Widget w);                        // the open editor's value into its cell
bool ptOpenEditor(Widget w, t_node *n, int column, XRectangle *cell, XEvent *ev);
void ptOpenFirstEditor(Widget w);                     // spreadsheet: on the current item
void ptMakeTextDropSite(Widget w);                    // spreadsheet: text drops on edit_text cells

// Actions and translations of the class.
extern XtActionsRec ptActions[18];
extern char ptDefaultTranslations[];
void ptTreeCellKbdKey(Widget editor, XEvent *ev, String *params, Cardinal *np);

// Sorting: the children of NODE's subtree (NULL: all items) with sortProc.
void ptSortSubtree(Widget w, t_node *node);

// Call data about item N (its client data and selected flag, no column,
// cell type 255).
static inline XmPrjTreeCallbackStruct ptItemCall(int reason, XEvent *ev, t_node *n, int part) {
  XmPrjTreeCallbackStruct cbs = {};
  cbs.reason = reason;
  cbs.event = ev;
  cbs.item = n;
  cbs.part = part;
  if (n && n->data) {
    cbs.clientData = ((XmPrjTreeItemRec *)n->data)->clientData;
    cbs.selected = ((XmPrjTreeItemRec *)n->data)->flags & XmPRJ_ITEM_SELECTED;
  }
  cbs.cellType = XmCELL_NONE;
  return cbs;
}

// Current item and callbacks.
void ptSetCurrent(Widget w, t_node *n);
void ptCallSelectionChanged(Widget w, int reason, XEvent *ev, int part);
void ptFreeItemProc(t_node *node, t_tree *tree);
