/* Toolkit initialisation, event filters, the main loop and sensitivity. */
#ifndef TOOLKIT_INIT_H
#define TOOLKIT_INIT_H

#include <X11/IntrinsicP.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Toolkit globals shared by the whole process. */
extern XtAppContext xjtApp;
extern Widget xjtTopLevel;
extern Widget xjtParentWidget;
extern Display *xjtDisplay;
/* The colormap in use: 0 until the program installs a private one. */
extern Colormap xjtColormap;
extern float xjtCmWidth;
extern float xjtCmHeight;
extern Boolean XjtAppExitFlag;
extern XtExposeProc XjtLabelExposeClassOriginalProc;
extern XtRealizeProc XjtSashRealizeClassOriginalProc;

typedef void (*XjtEventFilterProc)(Widget widget, XtPointer clientData, XEvent *event);

/* One entry of the pre-dispatch filter registry (newest first). */
typedef struct _XjtEventFilter {
    Widget widget;
    long value;
    int eventType;
    int offset;
    XjtEventFilterProc procedure;
    XtPointer clientData;
    struct _XjtEventFilter *next;
} XjtEventFilter;

/* Text look saved while a text widget is shown read-only. */
typedef struct {
    Pixel background;
    Pixel foreground;
    Boolean editable;
    Boolean cursorPositionVisible;
} XjtSavedTextLook;

/* One-time set-up after the display is open; later calls do nothing. */
void XjtInitialize(XtAppContext app, Widget topLevel);
/* Processes events until XjtAppExitFlag or the context's exit flag is set. */
void XjtAppMainLoop(XtAppContext app);
/* Takes one event (blocking), shows it to the tips and the filters, and
   dispatches it. */
void XjtAppProcessEvents(XtAppContext app);

/* Registers a filter: PROCEDURE runs for events of EVENTTYPE whose long word
   at byte OFFSET equals VALUE. Returns the entry (an existing equal one when
   present), or NULL for a NULL or non-widget object. The entry goes away
   with the widget. */
XjtEventFilter *XjtAddEventHandler(Widget widget, long value, int eventType, int offset,
                                   XjtEventFilterProc procedure, XtPointer clientData);
/* Unlinks and frees the first equal entry; nothing when there is none. */
void XjtRemoveEventHandler(Widget widget, long value, int eventType, int offset,
                           XjtEventFilterProc procedure, XtPointer clientData);
/* Runs the matching filters for EVENT, newest first. */
void XjtRunEventHandler(XEvent *event);

/* Makes a subtree (in)sensitive; text widgets inside stay selectable but
   read-only. */
void XjtSetSensitive(Widget widget, Boolean sensitive);
/* Shows a text widget read-only (sensitive False) or restores it. */
void XjtSetTextSensitive(Widget text, Boolean sensitive);
/* Expose method installed for XmLabel and its subclasses. */
void XjtLabelExposeClassProc(Widget widget, XEvent *event, Region region);
/* Frees the drawings Motif made to draw labels through Xft in the windows
   of TOP and its descendants and popups (Motif keeps them after the
   windows are gone); called before TOP is destroyed. */
void XjtDropXftDrawings(Widget top);

/* Processes events until the shell of WIDGET is viewable, then draws pending
   exposures. */
void ForceUpdate(Widget widget);
/* Processes events while the shell of WIDGET is still viewable and its
   top-level shell is not. */
void ForceDestroy(Widget widget);

#ifdef __cplusplus
}
#endif
#endif
