/* XmPrjTree: a list, tree, table or spreadsheet of items in rows.
   Public interface: class pointer, resource names, records shared with the
   callers, call data and the item, view and creation functions. */
#ifndef TARVEL_ITEMVIEWS_PRJTREE_H
#define TARVEL_ITEMVIEWS_PRJTREE_H

#include <Xm/Xm.h>
#include "base/list.h"
#include "base/tree.h"
#include "toolkit/icons.h"

#ifdef __cplusplus
extern "C" {
#endif

extern WidgetClass xmPrjTreeWidgetClass;

/* Resource names and classes (Motif's own names are used where they exist). */
#ifndef XmNmother
#define XmNmother ((char *)"mother")
#endif
#ifndef XmCMather
#define XmCMather ((char *)"Mather")
#endif
#ifndef XmNclones
#define XmNclones ((char *)"clones")
#endif
#ifndef XmCClones
#define XmCClones ((char *)"Clones")
#endif
#ifndef XmNnumClones
#define XmNnumClones ((char *)"numClones")
#endif
#ifndef XmCNumClones
#define XmCNumClones ((char *)"NumClones")
#endif
#ifndef XmNactiveBackground
#define XmNactiveBackground ((char *)"activeBackground")
#endif
#ifndef XmCActiveBackground
#define XmCActiveBackground ((char *)"ActiveBackground")
#endif
#ifndef XmNactiveForeground
#define XmNactiveForeground ((char *)"activeForeground")
#endif
#ifndef XmCActiveForeground
#define XmCActiveForeground ((char *)"ActiveForeground")
#endif
#ifndef XmNinactiveBackground
#define XmNinactiveBackground ((char *)"inactiveBackground")
#endif
#ifndef XmCInactiveBackground
#define XmCInactiveBackground ((char *)"InactiveBackground")
#endif
#ifndef XmNinactiveForeground
#define XmNinactiveForeground ((char *)"inactiveForeground")
#endif
#ifndef XmCInactiveForeground
#define XmCInactiveForeground ((char *)"InactiveForeground")
#endif
#ifndef XmNtreeTrunkColor
#define XmNtreeTrunkColor ((char *)"treeTrunkColor")
#endif
#ifndef XmCTreeTrunkColor
#define XmCTreeTrunkColor ((char *)"TreeTrunkColor")
#endif
#ifndef XmNgridColor
#define XmNgridColor ((char *)"gridColor")
#endif
#ifndef XmCGridColor
#define XmCGridColor ((char *)"GridColor")
#endif
#ifndef XmNselectionChanged
#define XmNselectionChanged ((char *)"selectionChanged")
#endif
#ifndef XmNstartDragCallback
#define XmNstartDragCallback ((char *)"startDragCallback")
#endif
#ifndef XmNdeleteCallback
#define XmNdeleteCallback ((char *)"deleteCallback")
#endif
#ifndef XmNinsertCallback
#define XmNinsertCallback ((char *)"insertCallback")
#endif
#ifndef XmNcanSlam
#define XmNcanSlam ((char *)"canSlam")
#endif
#ifndef XmCCanSlam
#define XmCCanSlam ((char *)"CanSlam")
#endif
#ifndef XmNuseDashLine
#define XmNuseDashLine ((char *)"useDashLine")
#endif
#ifndef XmCUseDashLine
#define XmCUseDashLine ((char *)"UseDashLine")
#endif
#ifndef XmNclosedStateIcon
#define XmNclosedStateIcon ((char *)"closedStateIcon")
#endif
#ifndef XmCClosedStateIcon
#define XmCClosedStateIcon ((char *)"ClosedStateIcon")
#endif
#ifndef XmNdontMove
#define XmNdontMove ((char *)"dontMove")
#endif
#ifndef XmCDontMove
#define XmCDontMove ((char *)"DontMove")
#endif
#ifndef XmNclearOnUpdate
#define XmNclearOnUpdate ((char *)"clearOnUpdate")
#endif
#ifndef XmCClearOnUpdate
#define XmCClearOnUpdate ((char *)"ClearOnUpdate")
#endif
#ifndef XmNfruitlessStateIcon
#define XmNfruitlessStateIcon ((char *)"fruitlessStateIcon")
#endif
#ifndef XmCFruitlessStateIcon
#define XmCFruitlessStateIcon ((char *)"FruitlessStateIcon")
#endif
#ifndef XmNhIconPad
#define XmNhIconPad ((char *)"hIconPad")
#endif
#ifndef XmNhPad
#define XmNhPad ((char *)"hPad")
#endif
#ifndef XmCSpace
#define XmCSpace ((char *)"Space")
#endif
#ifndef XmNrowHeight
#define XmNrowHeight ((char *)"rowHeight")
#endif
#ifndef XmCRowHeight
#define XmCRowHeight ((char *)"RowHeight")
#endif
#ifndef XmNrowWidth
#define XmNrowWidth ((char *)"rowWidth")
#endif
#ifndef XmCRowWidth
#define XmCRowWidth ((char *)"RowWidth")
#endif
#ifndef XmNmenuWidget
#define XmNmenuWidget ((char *)"menuWidget")
#endif
#ifndef XmCMenuWidget
#define XmCMenuWidget ((char *)"MenuWidget")
#endif
#ifndef XmNopenStateIcon
#define XmNopenStateIcon ((char *)"openStateIcon")
#endif
#ifndef XmCOpenStateIcon
#define XmCOpenStateIcon ((char *)"OpenStateIcon")
#endif
#ifndef XmNselected
#define XmNselected ((char *)"selected")
#endif
#ifndef XmCSelected
#define XmCSelected ((char *)"Selected")
#endif
#ifndef XmNselectedIcon
#define XmNselectedIcon ((char *)"selectedIcon")
#endif
#ifndef XmCSelectedIcon
#define XmCSelectedIcon ((char *)"SelectedIcon")
#endif
#ifndef XmNslamPolicy
#define XmNslamPolicy ((char *)"slamPolicy")
#endif
#ifndef XmCSlamPolicy
#define XmCSlamPolicy ((char *)"SlamPolicy")
#endif
#ifndef XmRslamPolicy
#define XmRslamPolicy ((char *)"slamPolicy")
#endif
#ifndef XmNvisualMode
#define XmNvisualMode ((char *)"visualMode")
#endif
#ifndef XmCVisualMode
#define XmCVisualMode ((char *)"VisualMode")
#endif
#ifndef XmRvisualMode
#define XmRvisualMode ((char *)"visualMode")
#endif
#ifndef XmRslamState
#define XmRslamState ((char *)"slamState")
#endif
#ifndef XmRsortDirection
#define XmRsortDirection ((char *)"sortDirection")
#endif
#ifndef XmRcellType
#define XmRcellType ((char *)"cellType")
#endif
#ifndef XmNsashCursor
#define XmNsashCursor ((char *)"sashCursor")
#endif
#ifndef XmCSashCursor
#define XmCSashCursor ((char *)"SashCursor")
#endif
#ifndef XmNnumColumns
#define XmNnumColumns ((char *)"numColumns")
#endif
#ifndef XmCNumColumns
#define XmCNumColumns ((char *)"NumColumns")
#endif
#ifndef XmNdelimeter
#define XmNdelimeter ((char *)"delimeter")
#endif
#ifndef XmCDelimeter
#define XmCDelimeter ((char *)"Delimeter")
#endif
#ifndef XmNtitleWidget
#define XmNtitleWidget ((char *)"titleWidget")
#endif
#ifndef XmCTitleWidget
#define XmCTitleWidget ((char *)"TitleWidget")
#endif
#ifndef XmNtitleHeight
#define XmNtitleHeight ((char *)"titleHeight")
#endif
#ifndef XmCTitleHeight
#define XmCTitleHeight ((char *)"TitleHeight")
#endif
#ifndef XmNtitleBackground
#define XmNtitleBackground ((char *)"titleBackground")
#endif
#ifndef XmCTitleBackground
#define XmCTitleBackground ((char *)"TitleBackground")
#endif
#ifndef XmNtitleForeground
#define XmNtitleForeground ((char *)"titleForeground")
#endif
#ifndef XmCTitleForeground
#define XmCTitleForeground ((char *)"TitleForeground")
#endif
#ifndef XmNtitleString
#define XmNtitleString ((char *)"titleString")
#endif
#ifndef XmCTitleString
#define XmCTitleString ((char *)"TitleString")
#endif
#ifndef XmNtitleMargin
#define XmNtitleMargin ((char *)"titleMargin")
#endif
#ifndef XmCTitleMargin
#define XmCTitleMargin ((char *)"TitleMargin")
#endif
#ifndef XmNtitleFontList
#define XmNtitleFontList ((char *)"titleFontList")
#endif
#ifndef XmCTitleFontList
#define XmCTitleFontList ((char *)"TitleFontList")
#endif
#ifndef XmNtitleItemAlignment
#define XmNtitleItemAlignment ((char *)"titleItemAlignment")
#endif
#ifndef XmCTitleItemAlignment
#define XmCTitleItemAlignment ((char *)"TitleItemAlignment")
#endif
#ifndef XmNtitleItemType
#define XmNtitleItemType ((char *)"titleItemType")
#endif
#ifndef XmCTitleItemType
#define XmCTitleItemType ((char *)"TitleItemType")
#endif
#ifndef XmNlayoutString
#define XmNlayoutString ((char *)"layoutString")
#endif
#ifndef XmCLayoutString
#define XmCLayoutString ((char *)"LayoutString")
#endif
#ifndef XmNtitleDragIcon
#define XmNtitleDragIcon ((char *)"titleDragIcon")
#endif
#ifndef XmCTitleDragIcon
#define XmCTitleDragIcon ((char *)"TitleDragIcon")
#endif
#ifndef XmNdefaultCharSet
#define XmNdefaultCharSet ((char *)"defaultCharSet")
#endif
#ifndef XmCDefaultCharSet
#define XmCDefaultCharSet ((char *)"DefaultCharSet")
#endif
#ifndef XmNselectCharSet
#define XmNselectCharSet ((char *)"selectCharSet")
#endif
#ifndef XmCSelectCharSet
#define XmCSelectCharSet ((char *)"SelectCharSet")
#endif
#ifndef XmNtreeMarginWidth
#define XmNtreeMarginWidth ((char *)"treeMarginWidth")
#endif
#ifndef XmCTreeMarginWidth
#define XmCTreeMarginWidth ((char *)"TreeMarginWidth")
#endif
#ifndef XmNtreeMarginHeight
#define XmNtreeMarginHeight ((char *)"treeMarginHeight")
#endif
#ifndef XmCTreeMarginHeight
#define XmCTreeMarginHeight ((char *)"TreeMarginHeight")
#endif
#ifndef XmNtreeTrunkDrawing
#define XmNtreeTrunkDrawing ((char *)"treeTrunkDrawing")
#endif
#ifndef XmCTreeTrunkDrawing
#define XmCTreeTrunkDrawing ((char *)"TreeTrunkDrawing")
#endif
#ifndef XmNvFontPad
#define XmNvFontPad ((char *)"vFontPad")
#endif
#ifndef XmNvPad
#define XmNvPad ((char *)"vPad")
#endif
#ifndef XmNcreateIconProc
#define XmNcreateIconProc ((char *)"createIconProc")
#endif
#ifndef XmCCreateIconProc
#define XmCCreateIconProc ((char *)"CreateIconProc")
#endif
#ifndef XmNsortProc
#define XmNsortProc ((char *)"sortProc")
#endif
#ifndef XmCSortProc
#define XmCSortProc ((char *)"SortProc")
#endif
#ifndef XmNuseSort
#define XmNuseSort ((char *)"useSort")
#endif
#ifndef XmCUseSort
#define XmCUseSort ((char *)"UseSort")
#endif
#ifndef XmNuseAverageColumnWidth
#define XmNuseAverageColumnWidth ((char *)"useAverageColumnWidth")
#endif
#ifndef XmCUseAverageColumnWidth
#define XmCUseAverageColumnWidth ((char *)"UseAverageColumnWidth")
#endif
#ifndef XmNuseTitleScrolling
#define XmNuseTitleScrolling ((char *)"useTitleScrolling")
#endif
#ifndef XmCUseTitleScrolling
#define XmCUseTitleScrolling ((char *)"UseTitleScrolling")
#endif
#ifndef XmNsortColumn
#define XmNsortColumn ((char *)"sortColumn")
#endif
#ifndef XmCSortColumn
#define XmCSortColumn ((char *)"SortColumn")
#endif
#ifndef XmNsortDirection
#define XmNsortDirection ((char *)"sortDirection")
#endif
#ifndef XmCSortDirection
#define XmCSortDirection ((char *)"SortDirection")
#endif
#ifndef XmNshowGrid
#define XmNshowGrid ((char *)"showGrid")
#endif
#ifndef XmCShowGrid
#define XmCShowGrid ((char *)"ShowGrid")
#endif
#ifndef XmNcellTextField
#define XmNcellTextField ((char *)"cellTextField")
#endif
#ifndef XmCCellTextField
#define XmCCellTextField ((char *)"CellTextField")
#endif
#ifndef XmNcellComboBox
#define XmNcellComboBox ((char *)"cellComboBox")
#endif
#ifndef XmCCellComboBox
#define XmCCellComboBox ((char *)"CellComboBox")
#endif
#ifndef XmNcellPushButton
#define XmNcellPushButton ((char *)"cellPushButton")
#endif
#ifndef XmCCellPushButton
#define XmCCellPushButton ((char *)"CellPushButton")
#endif
#ifndef XmNcellActive
#define XmNcellActive ((char *)"cellActive")
#endif
#ifndef XmCCellActive
#define XmCCellActive ((char *)"CellActive")
#endif
#ifndef XmNcellNodeId
#define XmNcellNodeId ((char *)"cellNodeId")
#endif
#ifndef XmCCellNodeId
#define XmCCellNodeId ((char *)"CellNodeId")
#endif
#ifndef XmNcellColumn
#define XmNcellColumn ((char *)"cellColumn")
#endif
#ifndef XmCCellColumn
#define XmCCellColumn ((char *)"CellColumn")
#endif
#ifndef XmNcurrentNodeId
#define XmNcurrentNodeId ((char *)"currentNodeId")
#endif
#ifndef XmCCurrentNodeId
#define XmCCurrentNodeId ((char *)"CurrentNodeId")
#endif
#ifndef XmNvisibleLines
#define XmNvisibleLines ((char *)"visibleLines")
#endif
#ifndef XmCVisibleLines
#define XmCVisibleLines ((char *)"VisibleLines")
#endif
#ifndef XmNcellManageCallback
#define XmNcellManageCallback ((char *)"cellManageCallback")
#endif

/* slamPolicy */
enum { XmSLAM_DEFAULT = 0, XmSLAM_PER_ROW = 1 };
/* slamState */
enum { XmSLAM_OPEN = 0, XmSLAM_CLOSE = 1, XmSLAM_UNDEFINED = 2, XmSLAM_NONE = 3 };
/* visualMode */
enum { XmSIMPLE_LIST = 0, XmTABLE_LIST = 1, XmSPREADSHEET = 2 };
/* sortDirection */
enum { XmSORT_ASCENDING = 0, XmSORT_DISCENDING = 1 };
/* cellType; 255 = no type set */
enum {
  XmCELL_LABEL = 0, XmCELL_ICON = 1, XmCELL_TOGGLE_ICON = 2, XmCELL_EDIT_TEXT = 3,
  XmCELL_DROP_DOWN_COMBO_BOX = 4, XmCELL_DROP_DOWN_LIST = 5, XmCELL_PUSH_BUTTON = 6,
  XmCELL_NONE = 255
};
/* Callback reasons of the toolkit's own block (Motif's numbers otherwise). */
enum {
  XmCR_PRJ_START_DRAG = 5046, XmCR_PRJ_SET_ITEM = 5047, XmCR_PRJ_CELL_MANAGE = 5048,
  XmCR_PRJ_CELL_UNMANAGE = 5049, XmCR_PRJ_DELETE_ITEM = 5050, XmCR_PRJ_INSERT = 5051,
  XmCR_PRJ_HEADER_BUTTON = 5052
};
/* Part codes of a hit. */
enum {
  XmPRJ_PART_NONE = 1, XmPRJ_PART_LABEL = 2, XmPRJ_PART_STATE_ICON = 4, XmPRJ_PART_ICON = 8,
  XmPRJ_PART_INDENT = 16, XmPRJ_PART_CELL = 32, XmPRJ_PART_ANY = 62
};

/* One item: the data of a node of the mother's item tree. */
typedef struct {
  Widget owner;
  char *label;
  XmString labelString;
  Dimension labelWidth, labelHeight;
  XjtIcon *icon;
  XjtIcon *savedIcon;
  XjtIcon *openIcon, *closedIcon, *fruitlessIcon;
  Pixel foreground, background;
  String charset;
  l_list *cells;
  int slamState;
  l_node *visibleNode;
  unsigned char flags; /* 1 selected, 2 selectable */
  XtPointer clientData;
  void (*deleteProc)(t_node *node, XtPointer data);
  XtPointer deleteData;
} XmPrjTreeItemRec;

#define XmPRJ_ITEM_SELECTED 1
#define XmPRJ_ITEM_SELECTABLE 2

typedef struct _XmPrjTreeCallbackStruct XmPrjTreeCallbackStruct;

/* Procedure and user data of a header button. */
typedef struct {
  void (*proc)(Widget tree, XtPointer userData, XmPrjTreeCallbackStruct *cbs);
  XtPointer userData;
} XmPrjTreeButtonCallback;

/* One column, element of the mother's column list. */
typedef struct {
  l_node *listNode;
  Widget tree;
  int number; /* 1-based; negative while hidden */
  char *name;
  XmString titleString, selectTitleString;
  XjtIcon *titleIcon;
  XjtIcon *buttonIcon;
  XmPrjTreeButtonCallback *buttonCallback;
  int titleType;
  unsigned char titleAlignment; /* 0 beginning, 1 centre, 2 end */
  int cellType;
  unsigned char cellAlignment; /* 255 = titleAlignment */
  short x;
  Dimension width, height;
  unsigned short widthShare; /* n of a "%n" layout width: the width stays n
                                hundredths of the tree's width; 0 none */
  int widthSum;
  unsigned char flags; /* 1 sortable, 2 adjustable */
  XmStringTable comboItems;
  int comboItemCount;
} XmPrjTreeColumnRec;

/* The title bar record, user data of the column list. */
typedef struct {
  short leftArrowX, rightArrowX, arrowY, arrowSize, arrowBox;
  int pressedArrow;
  unsigned char arrowPressed, leftActive, rightActive;
  int buttonState;
  l_node *firstShown;
  int shownCount;
  unsigned char drawnOnce;
} XmPrjTreeTitleBar;

/* One cell of an item in table and spreadsheet mode. */
typedef struct {
  l_node *listNode;
  int columnIndex;
  XmPrjTreeColumnRec *column;
  char *text;
  XmString string;
  int cellType;
  unsigned char alignment; /* 255 = the column's */
  XjtIcon *icon;
  Dimension width, height;
  int comboPosition;
} XmPrjTreeCellRec;

/* Call data of every callback list (zeroed before filling). */
struct _XmPrjTreeCallbackStruct {
  int reason;
  XEvent *event;
  t_node *item;
  int part;
  XtPointer clientData;
  unsigned char selected;
  int column;
  int cellType;
  int reserved;
};

/* A predicate of the tours: True accepts the node. */
typedef Boolean (*XmPrjTreePredicate)(t_node *node, XtPointer clientData, XtPointer data);
/* Makes a built-in icon instead of the widget (widget, XPM data, second XPM
   data, icon name); returns the icon or NULL. */
typedef XjtIcon *(*XmPrjTreeCreateIconProc)(Widget w, char **data, char **data2,
                                             const char *name);
/* Comparison of two sibling items for sorting, in the manner of qsort: A
   and B point to item node pointers; the result is negative, zero or
   positive. */
typedef int (*XmPrjTreeSortProc)(const void *a, const void *b);

/* Default comparison of siblings: by the cells of the sort column, by the
   labels without one; turned round for sort_discending. Items without a
   label or cell text sort as greater. */
int XmPrjTreeDefaultSortProc(const void *a, const void *b);

/* Rectangle-in-region test for a region of one box: 0 outside, 1 inside,
   2 partly inside. */
typedef struct { short x, y; unsigned short width, height; } XjtRect;
int XjtRectInRegion(XjtRect *box, int x, int y, int width, int height);

/* Creation (new widgets are unmanaged). */
Widget XmCreatePrjTree(Widget parent, String name, ArgList args, Cardinal count);
Widget XmCreateTreeList(Widget parent, String name, ArgList args, Cardinal count);
Widget XmCreateScrolledTreeList(Widget parent, String name, ArgList args, Cardinal count);

/* Creating items. */
t_node *XmPrjTreeAddItem(Widget w, t_node *parent, const char *label, XjtIcon *icon,
                         XtPointer clientData, int slamState, XjtIcon *fruitless,
                         XjtIcon *open, XjtIcon *closed);
t_node *XmPrjTreeAddSimpleItemToItem(Widget w, t_node *parent, const char *label,
                                     XjtIcon *icon, XtPointer clientData);
t_node *XmPrjTreeAddSimpleItem(Widget w, const char *label, XtPointer clientData);

/* Deleting items. */
void XmPrjTreeDeleteItem(Widget w, t_node *node);
int XmPrjTreeDeleteChildren(Widget w, t_node *parent);
void XmPrjTreeDeleteItems(Widget w, t_node **nodes, int count);
void XmPrjTreeDeleteAllItems(Widget w);

/* Labels, icons and colours. */
int XmPrjTreeRenameItem(Widget w, t_node *node, const char *label, XjtIcon *icon);
char *XmPrjTreeGetNameItem(Widget w, t_node *node);
int XmPrjTreeSetItemCharset(Widget w, t_node *node, String charset, Boolean redraw);
int XmPrjTreeGetItemCharSet(Widget w, t_node *node, String *charset);
int XmPrjTreeSetItemForeground(Widget w, t_node *node, Pixel pixel, Boolean redraw);
int XmPrjTreeGetItemForeground(Widget w, t_node *node, Pixel *pixel);
int XmPrjTreeSetItemAttributes(Widget w, t_node *node, XjtIcon *icon, XjtIcon *fruitless,
                               XjtIcon *open, XjtIcon *closed);
int XmPrjTreeGetItemAttributes(Widget w, t_node *node, XjtIcon **icon, XjtIcon **fruitless,
                               XjtIcon **open, XjtIcon **closed);
int XmPrjTreeGetDefaultItemAttributes(Widget w, XjtIcon **fruitless, XjtIcon **open,
                                      XjtIcon **closed);
void XmPrjTreeUpdateItem(Widget w, t_node *node);
void XmPrjTreeUpdateNode(Widget w, t_node *node);
void _XmPrjTreeUpdateNode(Widget w, t_node *node);

/* Client data. */
XtPointer XmPrjTreeGetClientData(Widget w, t_node *node);
void XmPrjTreeSetClientData(Widget w, t_node *node, XtPointer clientData);
XtPointer XmPrjTreeGetClientDataFromNode(t_node *node);
XtPointer XmPrjTreeGetClientDataFromParent(Widget w, t_node *node);
void XmPrjTreeAddDeleteItemCallback(Widget w, t_node *node,
                                    void (*proc)(t_node *node, XtPointer data), XtPointer data);

/* Structure and order. */
t_node *XmPrjTreeReparentItem(Widget w, t_node *node, t_node *newParent);
void XmPrjTreeArrangeChildren(Widget w, t_node *parent, int *order, int count);
void XmPrjTreeSetItemPosition(Widget w, t_node *node, int position);
int XmPrjTreeGetItemPositionFromParent(Widget w, t_node *node);
t_node *XmPrjTreeGetItemByPositionFromParent(Widget w, t_node *parent, int position);
t_node *GetItemByPosition(t_node *parent, int position);

/* Navigation. */
t_node *XmPrjTreeGetRoot(Widget w);
t_node *XmPrjTreeGetParent(Widget w, t_node *node);
t_node *XmPrjTreeFindFirstChild(Widget w, t_node *node);
int XmPrjTreeGetItemsCount(Widget w, t_node *node);
t_node *XmPrjTreeGetFirstNode(Widget w);
t_node *XmPrjTreeGetLastNode(Widget w);
t_node *XmPrjTreeGetNextNode(Widget w, t_node *node);
t_node *XmPrjTreeGetPreviousNode(Widget w, t_node *node);
int XmPrjTreeGetNodeLevel(Widget w, t_node *node);
int XmPrjTreeGetNodeNumber(t_node *node);
Boolean XmPrjTreeIsParent(Widget w, t_node *node, t_node *other);
Widget XmPrjTreeGetTreeWidgetFromItem(t_node *node);
t_tree *XmPrjTreeGetTreePtr(Widget w);
t_node *XmPrjTreeGetNodePtr(Widget w, t_node *node);

/* Finding, tours and lists. Arrays come from XtCalloc; free with XtFree. */
t_node *XmPrjTreeFindItemOneLevel(Widget w, t_node *parent, const char *label);
t_node *XmPrjTreeFindItemByClientData(Widget w, XtPointer clientData);
t_node *XmPrjTreeFindItemByNodeNumber(Widget w, int number);
Boolean XmPrjTreeItemExists(Widget w, t_node *node);
t_node *XmPrjTreeTourTree(Widget w, XmPrjTreePredicate pred, XtPointer data);
t_node *XmPrjTreeTourChildren(Widget w, t_node *parent, Boolean oneLevel,
                              XmPrjTreePredicate pred, XtPointer data);
int XmPrjTreeGetSpecifiedList(Widget w, int kind, XtPointer **list);
int XmPrjTreeGetLabelList(Widget w, char ***list);
int XmPrjTreeGetUserList(Widget w, XtPointer **list);
int XmPrjTreeGetIdList(Widget w, t_node ***list);
int XmPrjTreeGetChildrenUserList(Widget w, t_node *node, Boolean oneLevel, XtPointer **list);

/* Opening and closing. */
void XmPrjTreeChangeState(Widget w, t_node *node, int state);
int XmPrjTreeGetState(Widget w, t_node *node);

/* Current item and selection. The selected count is the number of selected
   items. Lists come from XtCalloc with a NULL entry after the last; the
   caller frees them with XtFree. */
t_node *XmPrjTreeGetSelectedItem(Widget w);
int XmPrjTreeSetItem(Widget w, t_node *node, Boolean notify);
int XmPrjTreeSetNode(Widget w, t_node *node);
Boolean XmPrjTreeSelectItem(Widget w, t_node *node);
Boolean XmPrjTreeDeselectItem(Widget w, t_node *node);
void XmPrjTreeSetSelectable(Widget w, t_node *node, Boolean selectable);
void XmPrjTreeSelectAllItems(Widget w);
void XmPrjTreeDeselectAllItems(Widget w);
unsigned XmPrjTreeGetSelectedItemCount(Widget w);
unsigned XmPrjTreeGetSelectedItemsCount(Widget w);
int XmPrjTreeGetSelectedSpecifiedList(Widget w, int kind, XtPointer **list);
int XmPrjTreeGetSelectedLabelList(Widget w, char ***list);
int XmPrjTreeGetSelectedUserList(Widget w, XtPointer **list);
int XmPrjTreeGetSelectedIdList(Widget w, t_node ***list);
t_node *XmPrjTreeTourSelected(Widget w, XmPrjTreePredicate pred, XtPointer data);

/* Drop-target marks and hit tests (the widget comes last in the hit tests;
   MASK is a set of part codes, 62 any part of an item). */
void XmPrjTreeHighlight(Widget w, t_node *node);
void XmPrjTreeHighlightNode(Widget w, t_node *node);
void XmPrjTreeUnhighlight(Widget w);
XtPointer XmPrjTreeGetHighlighted(Widget w);
Widget XmPrjTreeGetHighlightedWidget(Widget w);
void XmPrjTreeShadowHighlight(Widget w);
void XmPrjTreeShadowUnhighlight(Widget w);
t_node *XmPrjTreeWhichNode(int mask, int x, int y, Widget w);
XtPointer XmPrjTreeWhichItem(int mask, int x, int y, Widget w);

/* View and redisplay. */
Boolean XmPrjTreeItemVisible(Widget w, t_node *node);
/* Where NODE's label row lies on the screen: from the label's left edge to
   the widget's right edge, one row high, in W's window coordinates. False
   (BOX untouched) when the item has no row on the screen. */
Boolean XmPrjTreeGetItemBox(Widget w, t_node *node, XRectangle *box);
int XmPrjTreeGetOrigins(Widget w, int *x, int *topRow);
int XmPrjTreeSetOrigins(Widget w, int x, int topRow);
int XmPrjTreeSetTopItem(Widget w, t_node *node);
void XmPrjTreeScroll(Widget w, int direction);
void XmPrjTreeProcessTraversal(Widget w, Boolean hasFocus);
void XmPrjTreeSetEditable(Widget w, Boolean editable);
/* While held, rows added leave the scroll bars as they are; the release
   sets them once for all of them. */
void XmPrjTreeHoldScrollBars(Widget w, Boolean hold);
/* The font labels of the default tag are drawn in when it is a plain
   one-byte font (measured with XTextWidth), else NULL. */
XFontStruct *XmPrjTreeGetPlainFont(Widget w);
Boolean XmPrjTreeGetEditable(Widget w);
void XmPrjTreeResizeWindow(Widget w, Boolean redraw);
void XmPrjTreeGetPreferedSize(Widget w, Dimension *width, Dimension *height);

/* Sorting with sortProc: all items, one item's subtree (NULL: all). */
void XmPrjTreeSortItems(Widget w, Boolean keepVisible);
void XmPrjTreeSortChildren(Widget w, t_node *node);
void _XmPrjTreeSortItems(Widget w, t_node *node, Boolean keepVisible, Boolean redraw);

/* Columns and headers (table and spreadsheet mode). Columns are addressed
   by their 1-based number; alignment 0 beginning, 1 centre, 2 end. */
int XmPrjTreeSetTitleItem(Widget w, int column, int kind, int alignment, XtPointer textOrIcon);
int XmPrjTreeSetTitleItemLabel(Widget w, int column, const char *text);
char *XmPrjTreeGetTitleItemLabel(Widget w, int column);
int XmPrjTreeSetTitleItemType(Widget w, int column, int kind);
int XmPrjTreeSetTitleItemAlignment(Widget w, int column, int alignment);
int XmPrjTreeSetTitleItemWidth(Widget w, int column, int width);
int XmPrjTreeGetTitleItemWidth(Widget w, int column);
int XmPrjTreeSetTitleItemButton(Widget w, int column, XjtIcon *icon,
                                void (*proc)(Widget tree, XtPointer data, XmPrjTreeCallbackStruct *cbs),
                                XtPointer data);
XjtIcon *XmPrjTreeGetTitleItemButtonIcon(Widget w, int column);
int XmPrjTreeHideColumn(Widget w, int column);
int XmPrjTreeShowColumn(Widget w, int column);
int XmPrjTreeSetColumnType(Widget w, int column, int cellType, int alignment);
int XmPrjTreeGetColumnType(Widget w, int column);
/* The table is kept, not copied: the caller keeps it alive. */
int XmPrjTreeSetComboBoxItems(Widget w, int column, XmStringTable items, int count);
XmStringTable XmPrjTreeGetComboBoxItems(Widget w, int column, int *count);
int XmPrjTreeSetColumnAdjustable(Widget w, int column, Boolean adjustable);
int XmPrjTreeSetColumnSortable(Widget w, int column, Boolean sortable);
int XmPrjTreeSetAllColumnsSortable(Widget w, Boolean sortable);
int XmPrjTreeGetSortColumn(Widget w, int *direction);

/* Cells of one item. Returned texts and icons belong to the cell. */
int XmPrjTreeSetColumnItem(Widget w, t_node *node, int column, int cellType, int alignment,
                           XtPointer textOrIcon);
int XmPrjTreeSetColumnLabel(Widget w, t_node *node, int column, const char *text);
char *XmPrjTreeGetColumnLabel(Widget w, t_node *node, int column);
int XmPrjTreeSetColumnIcon(Widget w, t_node *node, int column, XjtIcon *icon);
XjtIcon *XmPrjTreeGetColumnIcon(Widget w, t_node *node, int column);
int XmPrjTreeSetCellType(Widget w, t_node *node, int column, int cellType);
int XmPrjTreeGetCellType(Widget w, t_node *node, int column);
int XmPrjTreeSetColumnComboBoxPosition(Widget w, t_node *node, int column, int position);
int XmPrjTreeGetColumnComboBoxPosition(Widget w, t_node *node, int column);
int XmPrjTreeGotoColumn(Widget w, t_node *node, int column);
/* Moves the open cell editor: 6 up, 7 down, 2 to the previous cell. */
int XmPrjTreeProcessTraversalCell(Widget w, int direction);

/* Column layout strings: "name:position,width" entries joined by ";",
   positions counted from the first shown column, widths in pixels or as
   "%n" hundredths of the widget's width. The string written comes from
   XtCalloc; the caller frees it with XtFree. */
char *XmPrjTreeGetColumnsLayoutString(Widget w);
int XmPrjTreeCheckLayoutString(Widget w, char *layout);
int XmPrjTreeSetColumnsLayoutString(Widget w, const char *layout);

/* Column lookups. */
XmPrjTreeColumnRec *FindColumn(Widget w, int number);
XmPrjTreeCellRec *FindCellByVisibleColumn(XmPrjTreeItemRec *item, int n);

#ifdef __cplusplus
}
#endif

#endif
