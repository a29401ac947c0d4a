/* Paned windows with full-width bar sashes and switchable orientation. */
#ifndef TOOLKIT_PANED_H
#define TOOLKIT_PANED_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Realize method installed for XmSash: bar sash when the parent is set up
   by XjtConfigureSash, else Motif's own. */
void XjtSashRealizeClassProc(Widget sash, XtValueMask *mask, XSetWindowAttributes *attrs);
/* The bar sash realize. */
void _XjtSashRealizeClassProc(Widget sash, XtValueMask *mask, XSetWindowAttributes *attrs);
/* Gives an XmPanedWindow the bar sash configuration; nothing for others. */
void XjtConfigureSash(Widget paned, Boolean traversal);
/* Number of panes (no sashes or separators); -1 for a non-paned window. */
int XjtGetPanedWindowPanesCount(Widget paned, Boolean managedOnly);
/* The same count and, in *panes, a new array of them (NULL when none; free
   with XtFree); -1 without touching *panes for a non-paned window. */
int XjtGetPanedWindowPanes(Widget paned, WidgetList *panes, Boolean managedOnly);
/* Largest sash/separator extent across the orientation; 0 with one pane;
   65535 when the parent is no paned window. */
Dimension XjtGetPaneSashSize(Widget pane);
/* Preferred pane extent plus the sash extent; 65535 outside a paned window. */
Dimension XjtGetPaneChildSize(Widget pane);
/* Switches vertical and horizontal layout keeping the panes' proportions. */
void XjtTogglePanedWindowOrientation(Widget paned);

#ifdef __cplusplus
}
#endif
#endif
