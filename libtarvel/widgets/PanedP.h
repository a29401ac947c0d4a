/* XjtPanedWindow private header: class record, instance and constraint
   parts (laid out as Motif's own paned window, whose class tests the
   widget passes), and the procedures shared by its sources. */
#ifndef TARVEL_WIDGETS_PANEDP_H
#define TARVEL_WIDGETS_PANEDP_H

#include <Xm/ManagerP.h>
#include "widgets/Paned.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  XtPointer extension;
} XjtPanedWindowClassPart;

typedef struct _XjtPanedWindowClassRec {
  CoreClassPart core_class;
  CompositeClassPart composite_class;
  ConstraintClassPart constraint_class;
  XmManagerClassPart manager_class;
  XjtPanedWindowClassPart paned_window_class;
} XjtPanedWindowClassRec;

extern XjtPanedWindowClassRec xjtPanedWindowClassRec;

typedef struct {
  int position;          /* index among the managed panes */
  int dheight;           /* desired major extent */
  Position dy;           /* desired major position */
  Position olddy;        /* where the last track line was drawn; -99 none */
  Dimension min, max;    /* paneMinimum, paneMaximum */
  Boolean isPane;        /* False for the widget's own sashes and separators */
  Boolean allow_resize;
  Boolean skip_adjust;
  Widget sash;           /* of a pane: its sash; of a sash: its pane */
  Widget separator;      /* of a pane: its separator; of a separator: its pane */
  short position_index;  /* place in the children list; -1 last or unknown */
} XjtPanedWindowConstraintPart;

typedef struct _XjtPanedWindowConstraintRec {
  XmManagerConstraintPart manager;
  XjtPanedWindowConstraintPart panedw;
} XjtPanedWindowConstraintRec, *XjtPanedWindowConstraintPtr;

typedef struct {
  Boolean refiguremode;
  Boolean separator_on;
  Dimension margin_width;
  Dimension margin_height;
  Dimension spacing;
  Dimension sash_width;
  Dimension sash_height;
  Dimension sash_shadow_thickness;  /* 65535: the sash's own */
  Position sash_indent;
  int starty;                       /* root coordinate where a drag started */
  short increment_count;            /* key increments gathered */
  short pane_count;
  short num_slots;
  short num_managed_children;
  Boolean recursively_called;
  Boolean resize_at_realize;
  XjtPanedWindowConstraintPtr top_pane, bottom_pane;
  GC flipgc;                        /* track lines */
  WidgetList managed_children;
  unsigned char orientation;
  XtIntervalId timer;               /* gathers key presses */
} XjtPanedWindowPart;

typedef struct _XjtPanedWindowRec {
  CorePart core;
  CompositePart composite;
  ConstraintPart constraint;
  XmManagerPart manager;
  XjtPanedWindowPart paned_window;
} XjtPanedWindowRec, *XjtPanedWindowWidget;

#define PW(w) (((XjtPanedWindowWidget)(w))->paned_window)
#define PANE(c) (((XjtPanedWindowConstraintPtr)((c)->core.constraints))->panedw)
#define PW_VERTICAL(w) (PW(w).orientation != XmHORIZONTAL)
#define PW_MAJOR(w, c) (PW_VERTICAL(w) ? (c)->core.height : (c)->core.width)
#define PW_MINOR(w, c) (PW_VERTICAL(w) ? (c)->core.width : (c)->core.height)
#define PW_MAJOR_POS(w, c) (PW_VERTICAL(w) ? (c)->core.y : (c)->core.x)

enum { PANED_UPPER = 1, PANED_LOWER = -1 };

/* Layout (PanedLayout.cc). */
void _XjtPanedListManaged(Widget w);
Dimension _XjtPanedNeededExtent(Widget w);
Dimension _XjtPanedAskExtent(Widget w, Dimension wanted);
void _XjtPanedResetDesired(Widget w);
int _XjtPanedLayoutPositions(Widget w);
void _XjtPanedRefigure(Widget w, int paneIndex, int direction, Boolean returnEarly, Boolean force);
void _XjtPanedCommit(Widget w, Widget asking);
void _XjtPanedRefigureCommit(Widget w);
void _XjtPanedPlaceSash(Widget w, Widget pane);
void _XjtPanedConfigure(Widget w, Widget child, Position majorPos, Dimension minorExt, Dimension majorExt);
void _XjtPanedChangeManaged(Widget w);
XtGeometryResult _XjtPanedGeometryManager(Widget child, XtWidgetGeometry *request, XtWidgetGeometry *reply);

/* Sashes and track lines (PanedSash.cc). */
void _XjtPanedSashAction(Widget sash, XtPointer pane, XtPointer callData);
void _XjtPanedTrackClip(Widget w);
void _XjtPanedMakeTrackGC(Widget w);

#ifdef __cplusplus
}
#endif
#endif
