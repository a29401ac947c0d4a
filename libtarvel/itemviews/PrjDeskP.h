/* XmPrjDesk private header: class part, class record, instance part. */
#ifndef TARVEL_ITEMVIEWS_PRJDESKP_H
#define TARVEL_ITEMVIEWS_PRJDESKP_H

#include <Xm/PrimitiveP.h>
#include "itemviews/PrjDesk.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  XtPointer extension;
} XmPrjDeskClassPart;

typedef struct _XmPrjDeskClassRec {
  CoreClassPart core_class;
  XmPrimitiveClassPart primitive_class;
  XmPrjDeskClassPart prj_desk_class;
} XmPrjDeskClassRec;

extern XmPrjDeskClassRec xmPrjDeskClassRec;

/* Graphics contexts of one desk. */
enum {
  PD_GC_BACKGROUND, PD_GC_TEXT, PD_GC_ACTIVE_FILL, PD_GC_ACTIVE_TEXT, PD_GC_INACTIVE_FILL,
  PD_GC_INACTIVE_TEXT, PD_GC_FOCUS, PD_GC_FOCUS_ERASE, PD_GC_TOP_SHADOW, PD_GC_BOTTOM_SHADOW,
  PD_GC_RUBBER, PD_GC_COUNT
};

/* Bits of the state flags. */
enum {
  PD_CELL_KNOWN = 0x01, PD_IN_LAYOUT = 0x02, PD_BAR_SWITCHED = 0x04, PD_SIZE_ASKED = 0x08,
  PD_LEFT_ITEM = 0x10, PD_EXPOSING = 0x20, PD_DRAW_ALONE = 0x40, PD_RESIZED = 0x80
};
/* Bits of the second state byte. */
enum { PD_ONLY_SELECTED = 0x01, PD_DESTROYING = 0x02 };
/* Bits of the pointer state. */
enum { PD_PRESSED_ON_ITEM = 0x01, PD_MOVING = 0x02, PD_TOGGLING = 0x08 };

#define PD_NO_CORNER ((short)0x8000)

typedef struct {
  short x, y;
  unsigned short width, height;
} XmPrjDeskRect;

typedef struct {
  XmPrjDeskRect redraw;             /* the area being exposed */
  l_node *dropItem;                 /* drop-target item */
  Widget dropDesk;                  /* the desk showing its mark */
  Dimension hPad, vPad, vFontPad, hIconPad;
  Dimension cellWidth, cellHeight, iconWidth, iconHeight; /* computed */
  Dimension marginWidth, marginHeight;
  int topRow, lastTopRow, maxTopRow;
  short anchorX, anchorY, drawnX, drawnY, cornerX, cornerY; /* rubber band */
  XmFontList fontList;
  Pixel activeForeground, activeBackground, inactiveForeground, inactiveBackground;
  GC gc[PD_GC_COUNT];
  int maxChars;
  int visibleRows, columns, totalRows;
  int selectedCount;
  l_list *items;                    /* owned by the mother */
  XtPointer selected;               /* client data of the current item */
  l_node *current;
  l_node *lastClicked;
  Widget scrollBar;
  Widget menuWidget;
  Boolean hasFocus, dontMove, sortItems;
  XtPointer sortProc;               /* int (*)(const void *, const void *) */
  unsigned char scrollBarDisplayPolicy, selectionPolicy, shadowType;
  Time lastClickTime;
  XtIntervalId autoScrollTimer;
  int clickCount;
  unsigned char pointerState;
  XtCallbackList multipleSelectionCallback, singleSelectionCallback, selectionChanged,
      defaultActionCallback, focusCallback, losingFocusCallback, startDragCallback;
  Widget mother;
  WidgetList clones;
  Cardinal numClones;
  XtIntervalId dragTimer;
  String dragAction;
  XEvent dragEvent;
  unsigned char flags;
  unsigned char flags2;
  int autoScrollDirection;          /* 1 down, -1 up while auto-scrolling */
} XmPrjDeskPart;

typedef struct _XmPrjDeskRec {
  CorePart core;
  XmPrimitivePart primitive;
  XmPrjDeskPart prj_desk;
} XmPrjDeskRec;

typedef struct _XmPrjDeskRec *XmPrjDeskWidget;

#ifdef __cplusplus
}
#endif

#endif
