/* XmFolder private header: class part, class record, instance and
   constraint parts, and the procedures shared by the folder's sources. */
#ifndef TARVEL_WIDGETS_FOLDERP_H
#define TARVEL_WIDGETS_FOLDERP_H

#include <Xm/ManagerP.h>
#include "widgets/Folder.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Lays out the folder's class, instance and constraint records and declares the procedures its
   sources share. The pages sit in a heap array of XmFolderPageRec inside the instance part, and a
   page's child carries the page's id in its own constraint record, so a binding is stored at both
   ends and both must be kept in step. The FOLDER and FOLDER_CONS macros are the way into these
   parts. */
typedef struct {
  XtPointer extension;
} XmFolderClassPart;

typedef struct _XmFolderClassRec {
  /* Superclass parts come first and in this order, because Xt and Motif read them through
     superclass record types; the folder's own part goes last. */
  CoreClassPart core_class;
  CompositeClassPart composite_class;
  ConstraintClassPart constraint_class;
  XmManagerClassPart manager_class;
  XmFolderClassPart folder_class;
} XmFolderClassRec;

extern XmFolderClassRec xmFolderClassRec;

/* Bits of the state word. */
enum {
  FOLDER_INITIALIZING = 1,
  /* Set by _XmFolderLayout and cleared when a page is added or deleted; while it is clear, a page
     switch runs a full layout. */
  FOLDER_SIZE_COMPUTED = 2,
  FOLDER_MANAGED_ONCE = 4,     /* first change_managed done */
  FOLDER_SELF_MANAGING = 8     /* the folder manages or unmanages a page child */
};

/* The GCs of the folder. */
enum {
  FGC_BACKGROUND, FGC_INACTIVE_LABEL, FGC_ACTIVE_LABEL, FGC_INACTIVE_FILL, FGC_INACTIVE_HL_LABEL,
  /* FGC_COUNT sizes the gc array and must stay last. */
  FGC_ACTIVE_FILL, FGC_ACTIVE_HL_LABEL, FGC_COUNT
};

typedef struct {
  /* Stays with the page for its lifetime, while its index shifts when an earlier page is deleted.
     0 means no page. */
  int folderId;
  XmString label;
  /* Stored as given; deleting the page does not free it. */
  XjtIcon *icon;
  Dimension labelWidth, labelHeight;
  Dimension contentWidth, contentHeight;
  Position tabX, tabY;
  Dimension tabWidth, tabHeight;
  /* NULL for a page without a child. */
  Widget widget;
  Boolean ownLabel;  /* the page owns LABEL (a page without child) */
} XmFolderPageRec;

typedef struct {
  Position x, y;
  Dimension width, height;
} XmFolderBox;

typedef struct {
  Boolean autoManage;
  Boolean doTraversal;
  /* A page number from 1, not an id. It can be out of range for a while, so readers clamp it. */
  int activePage;
  /* Number of the first tab in the row: topTab 4 with three visible tabs covers pages 4 to 6. */
  int topTab;
  int visibleTabCount;
  Dimension activeTabOffset;
  XmFontList activeTabFontList, tabFontList, fontList;
  Dimension marginHeight, marginWidth;
  Dimension tabMarginHeight, tabMarginWidth;
  Dimension tabCornerSize;
  Dimension tabHighlightThickness;
  Dimension spacing;
  XtCallbackList changePageCallback;
  Pixel folderHighlightColor;
  Boolean highlightNonActive, useHighlight, useTabs, useMenu;
  /* private state */
  int state;
  int nextId;
  /* Adding a page can move this array and deleting the last one frees it, so do not keep pointers
     into it across such calls. */
  XmFolderPageRec *pages;
  int pageCount;
  Dimension tabRowHeight;
  Dimension folderWidth, folderHeight;
  /* Tallest content at the last layout with tabs; _XmFolderSetTab compares against it to see
     whether the row must grow. */
  Dimension contentHeight;
  Boolean leftArrowShown, rightArrowShown;
  XmFolderBox leftArrow, rightArrow;
  XSegment *segments;
  int segmentCapacity;
  GC gc[FGC_COUNT];
  int rememberedPage;
  int armedTab;
  int pressedArrow;  /* 0 none, 1 left, 2 right */
  Widget pageMenu;
  Time armTime;
  XtIntervalId timer;
} XmFolderPart;

typedef struct _XmFolderRec {
  /* Same rule as in the class record: superclass parts first, in class order. */
  CorePart core;
  CompositePart composite;
  ConstraintPart constraint;
  XmManagerPart manager;
  XmFolderPart folder;
} XmFolderRec;

typedef struct _XmFolderRec *XmFolderWidget;

typedef struct {
  /* Id of the page the child belongs to, or 0 when it has none. */
  intptr_t folderId;
  XmString folderLabelString;
  XjtIcon *folderLabelIcon;
  Dimension folderMarginWidth, folderMarginHeight;
  XmString label;  /* the child's own copy of its tab label */
} XmFolderConstraintPart;

typedef struct _XmFolderConstraintRec {
  XmManagerConstraintPart manager;
  XmFolderConstraintPart folder;
} XmFolderConstraintRec, *XmFolderConstraint;

/* An unchecked cast: W must already be known to be a folder. It yields an lvalue, so its address
   can be taken. */
#define FOLDER(w) (((XmFolderWidget)(w))->folder)
/* Valid only for a child that has the folder's constraint record, which _XmFolderIsPageChild
   checks in part by testing for NULL. */
#define FOLDER_CONS(c) (((XmFolderConstraint)((c)->core.constraints))->folder)

/* Shared between the folder's sources (Folder*.cc). */
bool _XmFolderIsFolder(Widget w);
bool _XmFolderIsPageChild(Widget child);
int _XmFolderPageIndex(Widget w, int folderId);  /* 0-based; -1 when absent */
void _XmFolderMakeGCs(Widget w);
void _XmFolderFreeGCs(Widget w);
void _XmFolderMeasurePage(Widget w, XmFolderPageRec *page);
Dimension _XmFolderTabWidth(Widget w, const XmFolderPageRec *page);
Dimension _XmFolderArrowSide(Widget w);
void _XmFolderFitTabs(Widget w);
void _XmFolderDrawTabs(Widget w, const XRectangle *box);
void _XmFolderDrawFrame(Widget w);
void _XmFolderRedraw(Widget w, bool clear);
void _XmFolderLayout(Widget w);
/* The folder's size with OVERRIDE preferring OW x OH (NULL: every child its own). */
void _XmFolderNeededSize(Widget w, Widget override, Dimension ow, Dimension oh, Dimension *width,
                         Dimension *height);
void _XmFolderChildBox(Widget w, Widget child, Position *x, Position *y, Dimension *width,
                       Dimension *height);
void _XmFolderPlaceChild(Widget w, Widget child, bool show, bool focus);
void _XmFolderSwitch(Widget w, int pageNumber, bool redraw);
void _XmFolderChooseByUser(Widget w, int pageNumber, XEvent *event);
void _XmFolderNotify(Widget w, int reason, XEvent *event, int oldId, int newId);
int _XmFolderAddPage(Widget w, XmString label, XjtIcon *icon, Widget child, bool ownLabel);
void _XmFolderDeletePage(Widget w, int folderId, bool notify);
/* INDEX here and in _XmFolderSetTab counts from 0 and is not range-checked, whereas
   _XmFolderSwitch takes a number from 1 and clamps it. */
void _XmFolderReplaceLabel(Widget w, int index, XmString label);
void _XmFolderSetTab(Widget w, int index);
void _XmFolderPageMenuPopup(Widget w, Position x, Position y);
int _XmFolderActiveId(Widget w);

#ifdef __cplusplus
}
#endif
#endif
