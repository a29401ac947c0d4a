// Internal procedures shared by the XmPrjDesk sources (not exported).
#pragma once
#include "itemviews/PrjDeskP.h"

#define PD(w) (((XmPrjDeskWidget)(w))->prj_desk)

// The desk's mother (the desk itself for a mother or an orphaned clone).
static inline Widget pdMotherW(Widget w) {
  Widget m = PD(w).mother;
  return m ? m : w;
}
static inline XmPrjDeskPart *pdM(Widget w) { return &PD(pdMotherW(w)); }
static inline XmPrjDeskItemRec *pdItem(l_node *n) { return (XmPrjDeskItemRec *)n->data; }
// True for a live desk whose mother has an item list.
static inline bool pdIsDesk(Widget w) {
  return w && XtIsSubclass(w, xmPrjDeskWidgetClass) && pdM(w)->items != NULL;
}
static inline bool pdDying(Widget w) {
  return w->core.being_destroyed || (PD(w).flags2 & PD_DESTROYING);
}
static inline int pdShadow(Widget w) { return ((XmPrjDeskWidget)w)->primitive.shadow_thickness; }
static inline int pdHighlight(Widget w) { return ((XmPrjDeskWidget)w)->primitive.highlight_thickness; }
static inline int pdItemCount(Widget w) { return pdM(w)->items ? pdM(w)->items->count : 0; }
static inline bool pdSelectable(l_node *n) { return pdItem(n)->flags & XmPRJ_DESK_SELECTABLE; }
static inline bool pdSelected(l_node *n) { return pdItem(n)->flags & XmPRJ_DESK_SELECTED; }

// Calls proc for the mother and then every clone of w.
template <class F> static inline void pdForAll(Widget w, F proc) {
  Widget m = pdMotherW(w);
  proc(m);
  XmPrjDeskPart *mp = &PD(m);
  for (Cardinal i = 0; i < mp->numClones; i++) proc(mp->clones[i]);
}

// Labels.
// Most lines of an item label: a longer one keeps its first lines and its
// end after "...".
#define PD_LABEL_LINES 3
XmString pdWrapLabel(const char *text, int maxChars);
void pdMeasureLabel(Widget w, XmPrjDeskItemRec *item);

// Sizes, grid and geometry (PrjDeskDraw.cc).
void pdComputeCellSize(Widget w);          // every desk of w's family
bool pdLayout(Widget w);                   // this desk; true when rows or columns changed
void pdLayoutAll(Widget w);
void pdPreferredSize(Widget w, Dimension *width, Dimension *height);
bool pdRowOnScreen(Widget w, int position);
void pdIconBox(Widget w, int position, XRectangle *box);
void pdLabelBox(Widget w, l_node *n, XRectangle *box);
l_node *pdHit(Widget w, int x, int y);

// Drawing (PrjDeskDraw.cc).
void pdExpose(Widget w, int x, int y, int width, int height);
void pdRedrawDesk(Widget w);               // this desk, cleared first
void pdRedrawAll(Widget w);                // mother and clones
void pdRedrawSelected(Widget w);           // the selected items of this desk
void pdDrawItem(Widget w, l_node *n);
void pdDrawItemAll(Widget w, l_node *n);
void pdDrawFocus(Widget w, bool draw);     // the current item's mark in this desk
void pdEraseFocusAll(Widget w);
void pdDrawFocusAll(Widget w);
void pdDrawIconShadow(Widget w, l_node *n, unsigned char type);
void pdDrawIconShadowAll(Widget w, l_node *n, unsigned char type);
void pdUpdateGCs(Widget w);
void pdFreeGCs(Widget w);
void pdSetClip(Widget w);
// The interface's redraw: unless frozen, cell size and, when realized,
// layout and redraw of the mother and every clone.
void pdRefresh(Widget w);

// Scrolling (PrjDeskDraw.cc).
void pdMakeScrollBar(Widget w);
void pdScrollTo(Widget w, int top);
bool pdShowItem(Widget w, l_node *n);      // true when it scrolled

// Current item and callbacks (PrjDeskActions.cc).
void pdCallSelectionChanged(Widget w, XEvent *ev);
void pdCallSelectionCallbacks(Widget w, l_node *n, XEvent *ev);
void pdFillCallback(Widget w, XmPrjDeskCallbackStruct *cbs, int reason, XEvent *ev, l_node *n);
void pdSortItems(Widget w);
void pdFreeItemProc(l_node *node);
// The mother whose list is deleting items, for the item free procedure.
extern Widget pdFreeingDesk;
