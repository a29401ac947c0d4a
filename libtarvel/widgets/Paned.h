/* XjtPanedWindow: a manager that stacks its panes vertically or
   horizontally with a separator and a sash between neighbours; the user
   shares the space by dragging a sash or moving it with the arrow keys.
   Public interface: class pointer, create function and the toolkit's
   shadow-thickness resource default. */
#ifndef TARVEL_WIDGETS_PANED_H
#define TARVEL_WIDGETS_PANED_H

#include <Xm/Xm.h>

#ifdef __cplusplus
extern "C" {
#endif

extern WidgetClass xjtPanedWindowWidgetClass;

/* Creates (does not manage) a paned window. */
Widget XjtCreatePanedWindow(Widget parent, String name, ArgList args, Cardinal count);

/* Resource default procedure: the widget's manager shadow thickness, as a
   Dimension held in storage that stays valid after the call. */
void GetShadowThickness(Widget widget, int offset, XrmValue *value);

#ifdef __cplusplus
}
#endif
#endif
