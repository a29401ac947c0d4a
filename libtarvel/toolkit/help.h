/* Help viewer client: help references attached to windows, and the
   hand-over of a window's reference to the help viewer program. */
#ifndef TOOLKIT_HELP_H
#define TOOLKIT_HELP_H

#include <X11/Intrinsic.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Help reference of one window (XtCalloc; strings XtMalloc). */
typedef struct {
    char *file;     /* help file path, NULL when none was found */
    char *page;     /* "" when none */
    char *anchor;   /* "" when none */
} XjtHelpData;

/* Context under which help data is saved on windows (0 until first use). */
extern XContext xjtHelpDataContext;
/* Process id of the running viewer as last learned; 0 when none. */
extern long xjtHelpPID;
/* Extra command-line flags for the viewer, or NULL. */
extern char *xjtHelpCmdLineFlags;

/* Attaches (or replaces) the help reference of the realized WIDGET. A NULL
   file means the default help file "$(TARVEL)/tarvel.help". */
void XjtSetHelpData(Widget widget, const char *file, const char *page, const char *anchor);
/* 1 when help data was found on WIDGET or an ancestor, else 0. The
   outputs point into the records (not copies). */
int XjtGetHelpData(Widget widget, char **file, char **page, char **anchor);
/* Starts the viewer when it is not running and offers the widget's help
   reference through the hand-over selection. Returns the ownership
   result. */
Boolean XjtShowHelp(Widget widget);
/* XjtShowHelp as a callback (help callbacks, Help buttons). */
void XjtLoadHelp(Widget widget, XtPointer clientData, XtPointer callData);
/* The single 32-bit item of the root-window property NAME, or 0 when the
   property is missing or not exactly one 32-bit item of its own type. */
long XjtGetHelpPIDProperty(Widget widget, const char *name);
/* Name of the hand-over selection ("_VARN_HELP:" and the host's node
   name). Points into a static buffer. */
const char *XjtHelpSelectionName(void);

#ifdef __cplusplus
}
#endif
#endif
