/* Colours with nearest-cell fallback, resource converters and cursors. */
#ifndef TOOLKIT_COLORS_H
#define TOOLKIT_COLORS_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Converter arguments: the widget's colormap, then its screen. */
extern XtConvertArgRec xjtColorConvertArgs[2];
/* The invisible cursor, made on first use of XjtSetNoneCursor. */
extern Cursor xjtNoneCursor;

/* Allocates COLOR; on failure takes the nearest existing cell. Returns 1 when
   allocated (free it), 0 for a nearest cell (do not free). Never fails. */
int XjtFindColor(Display *dpy, Colormap cmap, XColor *color);
/* 0 unknown name, 1 allocated for the caller (free it), 2 shared pixel. */
int XjtAllocNamedColor(Display *dpy, Colormap cmap, const char *name, XColor *color);
/* libXpm colour allocation hook: 1 when a pixel was obtained, else 0. */
int XjtAllocXpmColor(Display *dpy, Colormap cmap, char *name, XColor *color, void *closure);

Boolean XjtCvtStringToPixel(Display *dpy, XrmValuePtr args, Cardinal *nargs,
                            XrmValuePtr from, XrmValuePtr to, XtPointer *data);
void XjtCvtFreePixel(XtAppContext app, XrmValuePtr to, XtPointer data,
                     XrmValuePtr args, Cardinal *nargs);
/* Registers the toolkit's converters, once per process. */
void XjtSetConverters(void);
/* Font name with its %keyword(n)% templates filled from the font resources
   of the display. Returns a new string; free with XtFree. */
char *XjtExpandFontName(Display *dpy, const char *name);

void XjtSetScrollbarColor(Widget scrollBar, Pixel background);
void XjtResetScrollBarsColor(Widget scrolledWindow);

/* Cursor from two bitmaps, black on white. */
Cursor create_solid_cursor(Widget w, const char *source, const char *mask,
                           unsigned width, unsigned height, int hotX, int hotY);
/* Defines CURSOR on each realized direct child of W of class CLS. */
void XjtAddSolidCursor(Widget w, WidgetClass cls, Cursor cursor);
/* Defines the invisible cursor on the widget's window. */
void XjtSetNoneCursor(Widget w);

#ifdef __cplusplus
}
#endif
#endif
