/* XmPrjTree private header: class part, class record, instance part. */
#ifndef TARVEL_ITEMVIEWS_PRJTREEP_H
#define TARVEL_ITEMVIEWS_PRJTREEP_H

#include <Xm/DrawingAP.h>
#include "base/slab.h"
#include "itemviews/PrjTree.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  XtPointer extension;
} XmPrjTreeClassPart;

typedef struct _XmPrjTreeClassRec {
  CoreClassPart core_class;
  CompositeClassPart composite_class;
  ConstraintClassPart constraint_class;
  XmManagerClassPart manager_class;
  XmDrawingAreaClassPart drawing_area_class;
  XmPrjTreeClassPart prj_tree_class;
} XmPrjTreeClassRec;

extern XmPrjTreeClassRec xmPrjTreeClassRec;

/* Constraint record: the manager's part and one word. */
typedef struct {
  XmManagerConstraintPart manager;
  XtPointer unused;
} XmPrjTreeConstraintRec;

/* Graphics contexts of one widget. */
enum {
  PT_GC_BACKGROUND, PT_GC_FILL, PT_GC_ACTIVE_FILL, PT_GC_INACTIVE_FILL, PT_GC_HIGHLIGHT,
  PT_GC_TEXT, PT_GC_ACTIVE_TEXT, PT_GC_INACTIVE_TEXT, PT_GC_TREE_LINES, PT_GC_GRID,
  PT_GC_COUNT
};

/* Bits of the internal flags word. */
enum {
  PT_NEED_LAYOUT = 0x01,    /* sizes are stale */
  PT_IN_LAYOUT = 0x02,      /* sizes or scroll bars are being changed */
  PT_TITLE_REDRAW = 0x04,   /* the title bar is being redrawn */
  PT_LAYOUT_PENDING = 0x08, /* an item call left the layout to the next redraw */
  PT_BATCH_DELETE = 0x10,
  PT_SIMPLE_ADD = 0x20,
  PT_FONT_CHANGED = 0x40,   /* label extents must be measured again */
  PT_AVERAGE = 0x80,        /* average column widths in the next layout */
  PT_DESTROYING = 0x100,
  PT_HOLD_BARS = 0x200,     /* mother: added rows leave the scroll bars to the release */
  PT_BARS_STALE = 0x400     /* mother: rows were added while the bars were held */
};

typedef struct {
  /* resources */
  Dimension highlightThickness;
  Widget mother;
  WidgetList clones;
  Cardinal numClones;
  Pixel activeBackground, activeForeground, inactiveBackground, inactiveForeground;
  Pixel treeTrunkColor, gridColor;
  XtCallbackList activateCallback, focusCallback, losingFocusCallback, selectionChanged;
  XtCallbackList startDragCallback, multipleSelectionCallback, defaultActionCallback;
  XtCallbackList deleteCallback, insertCallback, cellManageCallback;
  Boolean canSlam, useDashLine, dontMove, clearOnUpdate;
  XjtIcon *closedStateIcon, *fruitlessStateIcon, *openStateIcon, *selectedIcon;
  Dimension hIconPad, hPad, vFontPad, vPad;
  Dimension rowHeight, rowWidth;
  Widget menuWidget;
  XtPointer currentClientData; /* resource selected */
  unsigned char selectionPolicy, scrollBarDisplayPolicy, shadowType;
  unsigned char slamPolicy, visualMode;
  Cursor sashCursor;
  int numColumns;
  unsigned char delimeter;
  Widget titleWidget;
  Dimension titleHeight;
  Pixel titleBackground, titleForeground;
  String titleString;
  Dimension titleMargin;
  XmFontList titleFontList;
  unsigned char titleItemAlignment;
  unsigned char titleItemType;
  String layoutString;
  XjtIcon *titleDragIcon;
  XmFontList fontList;
  String defaultCharSet, selectCharSet;
  Dimension treeMarginWidth, treeMarginHeight;
  Boolean treeTrunkDrawing;
  int visibleLines;
  XmPrjTreeCreateIconProc createIconProc;
  XmPrjTreeSortProc sortProc;
  Boolean useSort, useAverageColumnWidth, useTitleScrolling;
  int sortColumn;
  unsigned char sortDirection;
  Boolean showGrid;
  Widget cellTextField, cellComboBox, cellPushButton, cellActive;
  t_node *cellNodeId;
  int cellColumn;
  t_node *currentItem; /* resource currentNodeId */

  /* private state */
  XjtRect exposeArea;
  Dimension iconWidth, stateIconWidth;
  Dimension charWidth, textHeight, fontHeight;
  XFontStruct *plainFont; /* the default rendition's font when it is a plain one-byte font */
  int xOrigin, topRow;
  int lastHScroll, lastVScroll;
  Time lastClickTime;
  int clickCount;
  XtIntervalId autoScrollTimer, layoutTimer, dragTimer;
  int numVisibleRows;
  Boolean hasFocus;
  Boolean ownOpenIcon, ownClosedIcon, ownFruitlessIcon;
  Widget hScrollBar, vScrollBar;
  GC gc[PT_GC_COUNT];
  GC titleGC[4];
  l_list *columns;
  short resizeLineX;
  l_node *pressedColumn;
  unsigned char interactionFlags;
  Boolean columnsMoved, sortShown;
  t_tree *items;
  sl_slab *itemSlab;  /* mother: the items' nodes, records and rows (PtSlot) */
  sl_pool *labelPool; /* mother: the items' labels */
  l_list *visibleItems;
  t_node *tourStart;
  t_node *lastClickedItem;
  unsigned selectedCount;
  t_node *highlightedItem;
  Widget highlightedWidget;
  short comboArrowWidth;
  String dragAction;
  XEvent dragEvent;
  unsigned flags;
  unsigned stamp;            /* mother: bumped at every change of the rows */
  unsigned rowCacheStamp;    /* the row cache below is valid for this stamp */
  t_node *rowCacheNode;      /* item of row rowCacheRow in this widget */
  int rowCacheRow;
  /* mother: what the last layout found over the rows, so that a row added
     after it is laid out alone (layoutSumsValid) */
  Boolean layoutSumsValid;
  int layoutIconWidth, layoutStateIconWidth, layoutTextHeight;
  int layoutRowWidth, layoutRowHeight, layoutDepth;
  /* what the horizontal scroll bar was last given: maximum, slider size,
     increment, value (hBarKnown) */
  Boolean hBarKnown;
  int hBarSet[4];
} XmPrjTreePart;

typedef struct _XmPrjTreeRec {
  CorePart core;
  CompositePart composite;
  ConstraintPart constraint;
  XmManagerPart manager;
  XmDrawingAreaPart drawing_area;
  XmPrjTreePart prj_tree;
} XmPrjTreeRec;

typedef struct _XmPrjTreeRec *XmPrjTreeWidget;

#ifdef __cplusplus
}
#endif

#endif
