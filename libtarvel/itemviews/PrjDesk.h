/* XmPrjDesk: a flat list of items shown as icons with labels underneath,
   in a grid of equal cells that scrolls vertically. Clones show the
   mother's items with their own size and scrolling position.
   Public interface: class pointer, resource names, records shared with the
   callers, call data and the item, view and creation functions. */
#ifndef TARVEL_ITEMVIEWS_PRJDESK_H
#define TARVEL_ITEMVIEWS_PRJDESK_H

#include <Xm/Xm.h>
#include "base/list.h"
#include "itemviews/PrjTree.h"
#include "toolkit/icons.h"

#ifdef __cplusplus
extern "C" {
#endif

extern WidgetClass xmPrjDeskWidgetClass;

/* Resource names and classes of its own; the ones it shares with XmPrjTree
   come from that widget's header. */
#ifndef XmNsortItems
#define XmNsortItems ((char *)"sortItems")
#endif
#ifndef XmCSortItems
#define XmCSortItems ((char *)"SortItems")
#endif
#ifndef XmNmaxChars
#define XmNmaxChars ((char *)"maxChars")
#endif
#ifndef XmCMaxChars
#define XmCMaxChars ((char *)"MaxChars")
#endif

/* Reasons of the desk's callbacks beside Motif's own numbers. */
#ifndef XmCR_PRJ_START_DRAG
#define XmCR_PRJ_START_DRAG 5046
#endif

/* Bits of an item's flags. */
enum { XmPRJ_DESK_SELECTED = 0x01, XmPRJ_DESK_SELECTABLE = 0x02 };

typedef void (*XmPrjDeskDeleteProc)(l_node *node, XtPointer data);

/* Data of an l_node of the mother's item list (XtCalloc). */
typedef struct {
  Widget owner;               /* the desk the item was added through */
  XtPointer clientData;
  XmString label;             /* wrapped */
  char *text;                 /* own copy (XtMalloc) */
  unsigned short labelWidth, labelHeight;
  XjtIcon *icon;              /* not owned */
  unsigned char flags;        /* XmPRJ_DESK_ bits */
  unsigned char shadow;       /* last shadow drawn: 0, XmSHADOW_IN, XmSHADOW_OUT */
  XmPrjDeskDeleteProc deleteProc;
  XtPointer deleteData;
} XmPrjDeskItemRec;

/* Call data of every callback list. The arrays live on the caller's stack:
   callbacks copy what they keep. */
typedef struct {
  int reason;
  XEvent *event;
  XtPointer clientData;
  int selected;
  char *label;
  int position;               /* 1-based */
  char **selectedLabels;      /* multiple selection only, else NULL */
  int *selectedPositions;
  int selectedCount;
} XmPrjDeskCallbackStruct;

typedef int (*XmPrjDeskCompareProc)(XtPointer clientData, XtPointer data);
typedef Boolean (*XmPrjDeskPredicate)(l_node *node, XtPointer clientData, XtPointer data);

/* Creation: new, unmanaged desks. The scrolled form puts the desk into a
   new managed XmScrolledWindow named NAME followed by "SW". */
Widget XmCreatePrjDesk(Widget parent, String name, ArgList args, Cardinal count);
Widget XmCreateDeskList(Widget parent, String name, ArgList args, Cardinal count);
Widget XmCreateScrolledDeskList(Widget parent, String name, ArgList args, Cardinal count);

/* Items. Every call takes the mother or a clone; the items are the
   mother's. Nodes stay valid until their item is deleted. */
l_node *XmPrjDeskAddItem(Widget w, const char *label, XjtIcon *icon, XtPointer clientData);
/* 1, or 0 when label and icon are both NULL or node is NULL. */
int XmPrjDeskRenameItem(Widget w, const char *label, XjtIcon *icon, l_node *node);
void XmPrjDeskDeleteItem(Widget w, l_node *node);
void XmPrjDeskDeleteAllItems(Widget w);
Boolean XmPrjDeskSelectItem(Widget w, l_node *node);
Boolean XmPrjDeskDeselectItem(Widget w, l_node *node);
void XmPrjDeskSetSelectable(Widget w, l_node *node, Boolean selectable);
l_node *XmPrjDeskGetSelectedItem(Widget w);
/* Makes NODE (NULL: the first item) current and calls selectionChanged. */
void XmPrjDeskSetItem(Widget w, l_node *node);
/* Number of selected items; *nodes gets an XtCalloc'd array of their nodes
   ending with NULL (free with XtFree), or NULL. */
int XmPrjDeskGetSelectedItems(Widget w, l_node ***nodes);
int XmPrjDeskGetSelectedItemCount(Widget w);
int XmPrjDeskGetSelectedItemsCount(Widget w);
XtPointer XmPrjDeskWhichItem(Widget w, int x, int y);
l_node *XmPrjDeskFindItem(Widget w, XmPrjDeskCompareProc compare, XtPointer data);
/* compareAndData points to {XmPrjDeskCompareProc, XtPointer}. */
int search_item(XmPrjDeskItemRec *item, XtPointer compareAndData);
l_node *XmPrjDeskTourDesk(Widget w, XmPrjDeskPredicate pred, XtPointer data);
void XmPrjDeskSetClientData(Widget w, l_node *node, XtPointer clientData);
XtPointer XmPrjDeskGetClientData(Widget w, l_node *node);
XtPointer XmPrjDeskGetClientDataFromItem(l_node *node);
Widget XmPrjDeskGetDeskWidgetFromItem(l_node *node);
void XmPrjDeskAddDeleteItemCallback(Widget w, l_node *node, XmPrjDeskDeleteProc proc, XtPointer data);
/* Number of items, -1 for a widget that is no desk. */
int XmPrjDeskGetItemsCount(Widget w);
/* Arrays of item count + 1 entries, the last NULL (free with XtFree):
   kind 0 label texts, 2 nodes, any other client data. */
int XmPrjDeskGetSpecifiedList(Widget w, int kind, XtPointer **list);
int XmPrjDeskGetLabelList(Widget w, char ***list);
int XmPrjDeskGetUserList(Widget w, XtPointer **list);
int XmPrjDeskGetIdList(Widget w, l_node ***list);
/* qsort comparison of two l_node pointers: strcmp of the labels. */
int XmPrjDeskDefaultSortProc(const void *a, const void *b);
void XmPrjDeskSortItems(Widget w);

/* Drop-target marks and the border shadow. */
void XmPrjDeskHighlight(Widget w, l_node *node);
void XmPrjDeskUnhighlight(Widget w);
void XmPrjDeskShadowHighlight(Widget w);
void XmPrjDeskShadowUnhighlight(Widget w);

/* Scrolling by rows; the x origin is always 0. */
int XmPrjDeskGetOrigins(Widget w, short *x, short *topRow);
int XmPrjDeskSetOrigins(Widget w, int x, int topRow);
/* Bit 1 a page up, bit 2 a page down. */
void XmPrjDeskScroll(Widget w, int direction);
/* False freezes redisplay of the mother and its clones; True sorts, lays
   out and redraws them once. */
void XmPrjDeskSetEditable(Widget w, Boolean editable);
Boolean XmPrjDeskGetEditable(Widget w);

#ifdef __cplusplus
}
#endif

#endif
