/* Shell and widget utilities: shells, placement, menu texts, centimetres,
   bell, class-wide resources and the window manager's close protocol. */
#ifndef TOOLKIT_WIDGETUTIL_H
#define TOOLKIT_WIDGETUTIL_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The widget itself or its nearest ancestor of the class; the outermost
   ancestor when none is; NULL (with an Xt warning) for NULL. */
Widget XjtGetShell(Widget w);
Widget XjtGetWMShell(Widget w);
Widget XjtGetVendorShell(Widget w);
Widget XjtGetDialogShell(Widget w);
Widget XjtGetTopLevelShell(Widget w);
Widget XjtGetAppShell(Widget w);

/* Makes SHELL transient for PARENT and centres it over the parent's frame. */
void XjtSetTransientFor(Widget parent, Widget shell);
/* Moves and, where it is bigger than the screen, shrinks the realized
   shell SHELL so that it lies wholly on its screen. */
void XjtKeepOnScreen(Widget shell);

/* Label without its '-'/'*' prefix (stored in *kind, else 0) and without its
   first '&' or '_' (the next character stored in *mnemonic, else 0).
   Returns a new string; free with XtFree. */
char *XjtCreateString(const char *text, char *mnemonic, char *kind);
/* Copy without the first mnemonic marker after an optional '-'/'*'.
   Returns a new string; free with XtFree. */
char *XjtCreateStringSimple(const char *text);
/* Accelerator text to translation syntax ("Ctrl-S" -> "Ctrl <Key>S");
   NULL for NULL or "none" (any case). Free with XtFree. */
char *XjtCreateAcc(const char *text);
/* Copy of the accelerator text to show; NULL for NULL or exactly "none".
   Free with XtFree. */
char *XjtCreateAccText(const char *text);

/* Centimetres to pixels and back (xjtCmWidth/xjtCmHeight per cm). */
void cm_pix(float cmx, float cmy, Dimension *px, Dimension *py);
Dimension XjtWidth(float cm);
Dimension XjtHeight(float cm);
void pix_cm(int px, int py, float *cmx, float *cmy);

/* Rings the bell when the widget's audible warning is the bell. */
void XjtBell(Widget w);
/* Sets ARGS on every widget of the subtree whose class is exactly one of
   CLASSES (once per matching entry). */
void XjtSetWidgetClassValues(Widget w, WidgetClass *classes, Cardinal nclasses,
                             ArgList args, Cardinal nargs);
/* Makes the present size of W's shell, laid out in its fonts, the least
   the window manager lets it be made, so that no control of it can be
   squeezed out of sight. */
void XjtKeepMinimumSize(Widget w);
/* WM_DELETE_WINDOW protocol callbacks. */
void XjtAddDeleteWindowCallback(Widget shell, XtCallbackProc proc, XtPointer closure);
void XjtRemoveDeleteWindowCallback(Widget shell, XtCallbackProc proc, XtPointer closure);

#ifdef __cplusplus
}
#endif
#endif
