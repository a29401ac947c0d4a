/* The file selection filter list shared through the root window: the
   application shell puts its list of filter sets (descriptions and
   ';'-separated patterns joined by '|', as in the patternsDescription
   resource) on the property "_VARN_FSD_FILTERS" (type STRING, format 8) of
   the screen's root window; file selection desks of every process read it
   from there. */
#ifndef TARVEL_WIDGETS_FILESDFILTERS_H
#define TARVEL_WIDGETS_FILESDFILTERS_H

#include <X11/Xlib.h>

#ifdef __cplusplus
extern "C" {
#endif

#define XmFILESD_FILTERS_PROPERTY "_VARN_FSD_FILTERS"

/* New copy (XtMalloc, free with XtFree) of the filter list on SCREEN's root
   window; NULL when there is none, or it is not an 8-bit STRING. */
char *XmFileSDGetFiltersProperty(Screen *screen);
/* Puts TEXT on SCREEN's root window, replacing any previous value; NULL or
   "" removes the property. */
void XmFileSDPutFiltersProperty(Screen *screen, const char *text);

#ifdef __cplusplus
}
#endif
#endif
