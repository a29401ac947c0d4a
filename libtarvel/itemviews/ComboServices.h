/* What the item views need of the combo box of the composite widgets: the
   routine that draws a combo box's arrow button, used for the arrow of
   combo-box cells. The combo box widget itself provides the routine; the
   definition here is a weak stand-in with the same drawing, used until the
   composite widgets are linked into the library. */
#ifndef TARVEL_ITEMVIEWS_COMBOSERVICES_H
#define TARVEL_ITEMVIEWS_COMBOSERVICES_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Draws a combo box arrow button into any drawable at (x, y, width,
 * height). With FILL the box inside its shadow is filled with FILL_GC and an
 * out shadow of SHADOW pixels is drawn around it; then a down arrow (its
 * shadows swapped when PRESSED) and a bar below it. No result. */
void _XjtComboBoxDrawArrowButton(Display *display, Drawable drawable, GC top, GC bottom,
                                 GC fill_gc, int shadow, int x, int y, int width, int height,
                                 Boolean pressed, Boolean fill);

#ifdef __cplusplus
}
#endif
#endif
