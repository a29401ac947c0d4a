/* Window state, visibility across processes, busy state and frames. */
#ifndef TOOLKIT_WINSTATE_H
#define TOOLKIT_WINSTATE_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

extern Cursor xjtWaitCursor;
extern const char *xjtBusyAtomName;

/* X error handler that ignores every error; returns 0. */
int XjtIgnoreXErrors(Display *dpy, XErrorEvent *event);

int XjtGetWMState(Widget w);
int XjtGetWindowState(Widget w);
void XjtSetWMState(Widget shell, int state);
void XjtSetWindowVisibility(Widget shell, int visibility);
void SetWMStateForPopupList(Widget w, int visibility);
/* Event filter for the root window following "_VARN_VISIBILITY". */
void XjtProcessWindowVisibility(Widget w, XtPointer clientData, XEvent *event);
void XjtSetBusyStatus(Widget w, Boolean busy);
void XjtBoundCoords(Widget w, short *x, short *y, unsigned short *width, unsigned short *height);
Window XjtGetWMWindow(Display *dpy, Window window);
void XjtGetWMCoords(Widget shell, short *x, short *y);

#ifdef __cplusplus
}
#endif
#endif
