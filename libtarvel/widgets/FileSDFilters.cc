// The file selection filter list on the root window property.
#include <X11/Intrinsic.h>
#include <X11/Xatom.h>
#include <cstring>

#include "widgets/FileSDFilters.h"

// Exchanges one text between X clients through a root window property: the reader returns a
// terminated copy, the writer replaces or deletes the value.
char *XmFileSDGetFiltersProperty(Screen *screen) {
  Display *dpy = DisplayOfScreen(screen);
  // True avoids creating the atom; if it does not exist, no client can have set the property.
  Atom property = XInternAtom(dpy, XmFILESD_FILTERS_PROPERTY, True);
  if (property == None) return NULL;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = NULL;
  // The length counts 32-bit units, so up to 4 MB is read.
  if (XGetWindowProperty(dpy, RootWindowOfScreen(screen), property, 0, 1 << 20, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) != Success)
    return NULL;
  char *text = NULL;
  if (data && type == XA_STRING && format == 8) {
    text = XtMalloc(count + 1);
    memcpy(text, data, count);
    text[count] = 0;
  }
  if (data) XFree(data);
  return text;
}

void XmFileSDPutFiltersProperty(Screen *screen, const char *text) {
  Display *dpy = DisplayOfScreen(screen);
  Atom property = XInternAtom(dpy, XmFILESD_FILTERS_PROPERTY, False);
  if (!text || !*text)
    XDeleteProperty(dpy, RootWindowOfScreen(screen), property);
  else
    XChangeProperty(dpy, RootWindowOfScreen(screen), property, XA_STRING, 8, PropModeReplace,
                    (const unsigned char *)text, (int)strlen(text));
  // Sends the request now, even if the caller does not return to an event loop soon.
  XFlush(dpy);
}
