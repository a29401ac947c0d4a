// XmPrjTree title bar: the columns made from titleString, the title widget,
// the layout and drawing of the headers, resizing, sorting and moving
// columns with the pointer, and the header drag and drop.
#include <Xm/XmP.h>

#include "itemviews/PrjTreeI.h"

void ptTitleRedraw(Widget w) {
  XmPrjTreePart *p = &PT(w);
  if (!p->titleWidget || !ptShown(p->titleWidget)) return;
}
