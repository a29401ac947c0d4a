/* XjtComboBox: a single-line text field, a drawn arrow button and a list
   that pops up below the box. Public interface: class pointer, resource
   names, call data, create and convenience functions. */
#ifndef TARVEL_WIDGETS_COMBOBOX_H
#define TARVEL_WIDGETS_COMBOBOX_H

#include <Xm/Xm.h>

#ifdef __cplusplus
extern "C" {
#endif

extern WidgetClass xjtComboBoxWidgetClass;

#ifndef XmNtextMarginHeight
#define XmNtextMarginHeight ((char *)"textMarginHeight")
#endif
#ifndef XmCTextMarginHeight
#define XmCTextMarginHeight ((char *)"TextMarginHeight")
#endif
#ifndef XmNtextMarginWidth
#define XmNtextMarginWidth ((char *)"textMarginWidth")
#endif
#ifndef XmCTextMarginWidth
#define XmCTextMarginWidth ((char *)"TextMarginWidth")
#endif
#ifndef XmCListMarginHeight
#define XmCListMarginHeight ((char *)"ListMarginHeight")
#endif
#ifndef XmCListMarginWidth
#define XmCListMarginWidth ((char *)"ListMarginWidth")
#endif
#ifndef XmNarrowPlacement
#define XmNarrowPlacement ((char *)"arrowPlacement")
#endif
#ifndef XmCArrowPlacement
#define XmCArrowPlacement ((char *)"ArrowPlacement")
#endif
#ifndef XmRArrowPlacement
#define XmRArrowPlacement ((char *)"ArrowPlacement")
#endif

/* comboBoxType: 1 editable text with a drop-down list, 2 drop-down list
   whose text cannot be edited, 3 list only (popped up by program). */
enum {
  XjtCOMBO_BOX = 0, XjtDROP_DOWN_COMBO_BOX = 1, XjtDROP_DOWN_LIST = 2, XjtPOPUP_LIST = 3
};
/* arrowPlacement */
enum { XjtARROW_LEFT = 0, XjtARROW_RIGHT = 1 };
/* Reason of a choice from the list or a notifying program call. */
enum { XjtCR_COMBO_SELECT = 1046 };

typedef struct {
  int reason;      /* 10 Return, 1046 choice, 18 focus in, 19 focus out */
  XEvent *event;   /* NULL when the call comes from a program call */
  XmString item;   /* the selected item */
  int item_position;
} XjtComboBoxCallbackStruct;

/* Creates (does not manage) a combo box. */
Widget XjtCreateComboBox(Widget parent, String name, ArgList args, Cardinal count);

/* Children (NULL for a widget of another class; the text and arrow are NULL
   for type 3). */
Widget XjtComboBoxGetText(Widget w);
Widget XjtComboBoxGetList(Widget w);
Widget XjtComboBoxGetShell(Widget w);
Widget XjtComboBoxGetArrow(Widget w);

/* List contents; positions are 1-based as in XmList (0 appends). */
void XjtComboBoxAddItem(Widget w, XmString item, int position, Boolean unique);
void XjtComboBoxDeleteItem(Widget w, XmString item, Boolean notify);
void XjtComboBoxDeletePos(Widget w, int position, Boolean notify);
void XjtComboBoxDeleteAllItems(Widget w);
/* -1 for another widget, 0 when not in the list, else the position. */
int XjtComboBoxSetItem(Widget w, XmString item);
int XjtComboBoxSelectPos(Widget w, int position, Boolean notify);
int XjtComboBoxSelectItem(Widget w, XmString item, Boolean notify);
int XjtComboBoxReplaceItem(Widget w, XmString oldItem, XmString newItem);
/* Takes over a change a program made to the list directly. */
void XjtComboBoxUpdate(Widget w);
/* Pops the list up at (x, y) of the widget (type 3). */
void XjtComboBoxPopupList(Widget w, Position x, Position y);
/* A press at (x, y) in the box: on the arrow (anywhere for type 2) the list
   pops up; elsewhere an editable text puts its cursor there. 1, or 0 for
   another widget. */
int XjtComboBoxProcessXY(Widget w, Position x, Position y);

/* Draws a combo arrow button face into any drawable at (x, y, width,
   height): with FILL the inside of the box is filled with FILL_GC and an out
   shadow of SHADOW pixels drawn around it; then a down arrow (shadows
   swapped when PRESSED) and a bar below it. */
void _XjtComboBoxDrawArrowButton(Display *display, Drawable drawable, GC top, GC bottom,
                                 GC fill_gc, int shadow, int x, int y, int width, int height,
                                 Boolean pressed, Boolean fill);

#ifdef __cplusplus
}
#endif
#endif
