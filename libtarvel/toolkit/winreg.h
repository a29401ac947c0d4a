/* Window registry: every top-level window of a running instance is listed
   in one text property on the root window, which every "Window" menu and
   the Control Panel of the instance present and from which any listed
   window can be raised or closed, also one of another process. */
#ifndef TOOLKIT_WINREG_H
#define TOOLKIT_WINREG_H

#include <X11/Intrinsic.h>
#include <stdint.h>

#include "base/tree.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One record of the registry as presented by one widget (an array of them,
   XtCalloc). A record is valid while self points to it. */
typedef struct XjtWindowInfo {
    struct XjtWindowInfo *self;
    t_node *node;            /* in the presenting widget's window tree */
    t_node *treeItem;        /* XmPrjTree item (tree mode) */
    Widget menuPane;         /* pulldown holding menuButton (menu mode) */
    Widget menuButton;       /* push button, or cascade with sub-entries */
    char *title;             /* XtMalloc */
    uint32_t window;
    uint32_t parent;         /* window of the entry it was opened from, 0 none */
    int32_t writerPid;       /* process that wrote the record */
    int32_t registryPid;     /* owner of the registry it came from */
    int32_t refreshMark;
} XjtWindowInfo;

/* Actions of XjtProcessControlPanel. */
enum { XJT_PANEL_RAISE = 1, XJT_PANEL_CLOSE = 2 };

/* The atom "_VARN_WINDOWS_INFO:<node name>:<pid>" on WIDGET's display. */
Atom XjtGetWindowsInfoAtom(Widget widget, int registryPid);
/* Adds WINDOW's record, or gives a new title to the records of this
   process with the same window and parent. */
void XjtAddWindowProperty(Widget widget, int registryPid, const char *title, Window window, Window parent);
/* Removes the first record of WINDOW (any writer); no write when none. */
void XjtDeleteWindowProperty(Widget widget, int registryPid, Window window);
/* Deletes the registry property. */
void XjtDestroyWindowProperty(Widget widget, int registryPid);
/* Parses a registry text: the header count, with *RECORDS (XtCalloc, free
   the titles and the array with XtFree) holding the records read; records
   that could not be read stay zero. 0 and NULL without a header. */
int ParsePropertyString(Widget widget, const char *text, XjtWindowInfo **records);
/* Event filter for PropertyNotify on the root window, client data the
   registry pid: refreshes the Window menu (WIDGET a cascade button) or the
   Control Panel list (WIDGET an XmPrjTree; item icon from its parent's
   userData). */
void XjtProcessWindowsInfo(Widget widget, XtPointer registryPid, XEvent *event);
/* Makes the Window menu of CASCADE list the windows of this process's
   registry, rebuilt whenever the registry's property on the root window
   changes (events dispatched through XjtAppProcessEvents). */
void XjtListWindowsInMenu(Widget cascade);
/* Raises and focuses (1) or closes (2) the window of the list's current
   item; a window whose process or X window is gone leaves the registry. */
void XjtProcessControlPanel(Widget tree, int action);
/* The registry owner's side of the "Control panel" entry: SHELL (realized)
   owns the registry's selection; whenever an entry takes it, SHOW runs with
   SHELL and DATA (the program shows its Control Panel) and SHELL owns the
   selection again. */
void XjtWatchControlPanelRequests(Widget shell, int registryPid, XtCallbackProc show, XtPointer data);
/* Sends a 32-bit ClientMessage of TYPE with two values to WINDOW. */
void XjtSendClientMsg(Display *display, Window window, Atom type, long value0, long value1);
/* Reads "first,second" (blanks removed from TEXT in place); 0 with both 0
   for NULL or a text without ",", else 1. */
int XjtGetSessionID(char *text, int *first, int *second);

#ifdef __cplusplus
}
#endif
#endif
