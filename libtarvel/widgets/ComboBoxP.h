/* XjtComboBox private header: class part, class record, instance part. */
#ifndef TARVEL_WIDGETS_COMBOBOXP_H
#define TARVEL_WIDGETS_COMBOBOXP_H

#include <Xm/ManagerP.h>
#include "widgets/ComboBox.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  XtPointer extension;
} XjtComboBoxClassPart;

typedef struct _XjtComboBoxClassRec {
  CoreClassPart core_class;
  CompositeClassPart composite_class;
  ConstraintClassPart constraint_class;
  XmManagerClassPart manager_class;
  XjtComboBoxClassPart combo_box_class;
} XjtComboBoxClassRec;

extern XjtComboBoxClassRec xjtComboBoxClassRec;

/* Bits of the state word. */
enum {
  CB_ARROW_PRESSED = 1,  /* arrow drawn pressed */
  CB_SCROLLBAR_PRESS = 2, /* press in a scroll bar of the list */
  CB_TEXT_FOCUS = 4,     /* the text has the focus */
  CB_POPPED_UP = 8,      /* list popped up, grabs held */
  CB_BUTTON_IN_LIST = 16,
  CB_GRAB_ON_SCROLLBAR = 32
};

typedef struct {
  unsigned char comboBoxType;
  Widget text, arrow, shell, list;
  Dimension arrowSize, arrowSpacing;
  unsigned char arrowPlacement;
  int itemCount;
  XmStringTable items;
  int visibleItemCount;
  XmString selectedItem;
  int selectedPosition;
  Dimension marginHeight, marginWidth;
  Dimension textMarginHeight, textMarginWidth;
  Dimension listMarginHeight, listMarginWidth;
  Dimension highlightThickness;
  short columns;
  int maxLength;
  int state;
  XtCallbackList activateCallback, selectionCallback, focusCallback, losingFocusCallback;
  unsigned char shadowType;
  int listTop;
  unsigned char savedBtn1Transfer;
  Time popupTime;
  XmString ownItem;
  XtWorkProcId grabWork; /* pending grab set-up after a pop-up */
} XjtComboBoxPart;

typedef struct _XjtComboBoxRec {
  CorePart core;
  CompositePart composite;
  ConstraintPart constraint;
  XmManagerPart manager;
  XjtComboBoxPart combo_box;
} XjtComboBoxRec;

typedef struct _XjtComboBoxRec *XjtComboBoxWidget;

#ifdef __cplusplus
}
#endif
#endif
