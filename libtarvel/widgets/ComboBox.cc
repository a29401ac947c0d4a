// XjtComboBox widget: resources, class record, class methods, the popup
// list with its grabs, actions and the public functions.
#include <Xm/XmP.h>
#include <Xm/DrawP.h>
#include <Xm/RepType.h>
#include <Xm/LabelP.h>
#include <Xm/PrimitiveP.h>
#include <Xm/DrawnB.h>
#include <Xm/Frame.h>
#include <Xm/List.h>
#include <Xm/ScrolledW.h>
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>
#include <Xm/Display.h>
#include <X11/ShellP.h>
#include <X11/cursorfont.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "widgets/ComboBoxP.h"

// Implements a Motif manager widget that shows the current choice in a text field beside an arrow
// button and lets the user pick another from a scrolled list in a popup shell. The list widget
// holds the items, while the box's own record keeps the selected position and item, which resync
// rebuilds after the list has changed. popUp places and maps the shell, grabSetup then takes the
// grabs from a work procedure, and shellEvent watches keys and buttons until popDown gives the
// grabs back. A choice in the list arrives in listDefaultAction, which updates the text, pops the
// list down and calls the selection callbacks. CB casts without checking the class, so the public
// functions test isCombo before they use it.
#define CB(w) (((XjtComboBoxWidget)(w))->combo_box)
#define OFF(f) XtOffsetOf(XjtComboBoxRec, combo_box.f)

static bool isCombo(Widget w) { return w && XtIsSubclass(w, xjtComboBoxWidgetClass); }
static Dimension shadowOf(Widget w) { return ((XmManagerWidget)w)->manager.shadow_thickness; }

// ---------------------------------------------------------------- resources

static XtResource resources[] = {
  {(String)XmNshadowThickness, (String)XmCShadowThickness, (String)XmRHorizontalDimension,
   sizeof(Dimension), XtOffsetOf(XjtComboBoxRec, manager.shadow_thickness), (String)XmRImmediate,
   (XtPointer)2},
  {(String)XmNactivateCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(activateCallback), (String)XmRImmediate, NULL},
  {(String)XmNarrowSpacing, (String)XmCArrowSpacing, (String)XmRHorizontalDimension,
   sizeof(Dimension), OFF(arrowSpacing), (String)XmRImmediate, (XtPointer)0},
  {(String)XmNcolumns, (String)XmCColumns, (String)XmRShort, sizeof(short), OFF(columns),
   (String)XmRImmediate, (XtPointer)20},
  {(String)XmNhighlightThickness, (String)XmCHighlightThickness, (String)XmRHorizontalDimension,
   sizeof(Dimension), OFF(highlightThickness), (String)XmRImmediate, (XtPointer)2},
  {(String)XmNitemCount, (String)XmCItemCount, (String)XmRInt, sizeof(int), OFF(itemCount),
   (String)XmRImmediate, (XtPointer)0},
  {(String)XmNitems, (String)XmCItems, (String)XmRXmStringTable, sizeof(XmStringTable), OFF(items),
   (String)XmRImmediate, NULL},
  {(String)XmNmarginHeight, (String)XmCMarginHeight, (String)XmRVerticalDimension,
   sizeof(Dimension), OFF(marginHeight), (String)XmRImmediate, (XtPointer)0},
  {(String)XmNmarginWidth, (String)XmCMarginWidth, (String)XmRHorizontalDimension,
   sizeof(Dimension), OFF(marginWidth), (String)XmRImmediate, (XtPointer)2},
  {(String)XmNtextMarginHeight, (String)XmCTextMarginHeight, (String)XmRVerticalDimension,
   sizeof(Dimension), OFF(textMarginHeight), (String)XmRImmediate, (XtPointer)2},
  {(String)XmNtextMarginWidth, (String)XmCTextMarginWidth, (String)XmRHorizontalDimension,
   sizeof(Dimension), OFF(textMarginWidth), (String)XmRImmediate, (XtPointer)5},
  {(String)XmNlistMarginHeight, (String)XmCListMarginHeight, (String)XmRVerticalDimension,
   sizeof(Dimension), OFF(listMarginHeight), (String)XmRImmediate, (XtPointer)2},
  {(String)XmNlistMarginWidth, (String)XmCListMarginWidth, (String)XmRHorizontalDimension,
   sizeof(Dimension), OFF(listMarginWidth), (String)XmRImmediate, (XtPointer)2},
  {(String)XmNmaxLength, (String)XmCMaxLength, (String)XmRInt, sizeof(int), OFF(maxLength),
   (String)XmRImmediate, (XtPointer)2147483647},
  {(String)XmNarrowPlacement, (String)XmCArrowPlacement, (String)XmRArrowPlacement,
   sizeof(unsigned char), OFF(arrowPlacement), (String)XmRImmediate, (XtPointer)XjtARROW_RIGHT},
  {(String)XmNselectedItem, (String)XmCXmString, (String)XmRXmString, sizeof(XmString),
   OFF(selectedItem), (String)XmRImmediate, NULL},
  {(String)XmNselectedPosition, (String)XmCSelectedPosition, (String)XmRInt, sizeof(int),
   OFF(selectedPosition), (String)XmRImmediate, (XtPointer)1},
  {(String)XmNselectionCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(selectionCallback), (String)XmRImmediate, NULL},
  {(String)XmNfocusCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(focusCallback), (String)XmRImmediate, NULL},
  {(String)XmNlosingFocusCallback, (String)XmCCallback, (String)XmRCallback,
   sizeof(XtCallbackList), OFF(losingFocusCallback), (String)XmRImmediate, NULL},
  {(String)XmNcomboBoxType, (String)XmCComboBoxType, (String)XmRComboBoxType,
   sizeof(unsigned char), OFF(comboBoxType), (String)XmRImmediate, (XtPointer)XjtDROP_DOWN_LIST},
  {(String)XmNshadowType, (String)XmCShadowType, (String)XmRShadowType, sizeof(unsigned char),
   OFF(shadowType), (String)XmRImmediate, (XtPointer)XmSHADOW_IN},
  {(String)XmNvisibleItemCount, (String)XmCVisibleItemCount, (String)XmRInt, sizeof(int),
   OFF(visibleItemCount), (String)XmRImmediate, (XtPointer)10},
};

// Synthetic resources: what the children hold.
static void getChildDim(Widget child, const char *name, XtArgVal *value) {
  // The child writes just the two bytes of a Dimension, so the value is fetched into a zeroed
  // local and widened afterwards. Passing the wider XtArgVal directly would leave part of it
  // unset. A missing child yields 0.
  Dimension d = 0;
  if (child) XtVaGetValues(child, name, &d, NULL);
  *value = (XtArgVal)d;
}
static void getTextMarginWidth(Widget w, int, XtArgVal *v) { getChildDim(CB(w).text, XmNmarginWidth, v); }
static void getTextMarginHeight(Widget w, int, XtArgVal *v) { getChildDim(CB(w).text, XmNmarginHeight, v); }
static void getListMarginWidth(Widget w, int, XtArgVal *v) { getChildDim(CB(w).list, XmNlistMarginWidth, v); }
static void getListMarginHeight(Widget w, int, XtArgVal *v) { getChildDim(CB(w).list, XmNlistMarginHeight, v); }
// Reads the arrow's present height instead of the arrowSize field, and gives 0 for a popup list,
// which has no arrow.
static void getArrowSize(Widget w, int, XtArgVal *v) { *v = CB(w).arrow ? (XtArgVal)CB(w).arrow->core.height : 0; }
static void getListInt(Widget w, const char *name, XtArgVal *v) {
  int n = 0;
  if (CB(w).list) XtVaGetValues(CB(w).list, name, &n, NULL);
  *v = (XtArgVal)n;
}
static void getItemCount(Widget w, int, XtArgVal *v) { getListInt(w, XmNitemCount, v); }
static void getVisibleItemCount(Widget w, int, XtArgVal *v) { getListInt(w, XmNvisibleItemCount, v); }
static void getItems(Widget w, int, XtArgVal *v) {
  XmStringTable t = NULL;
  if (CB(w).list) XtVaGetValues(CB(w).list, XmNitems, &t, NULL);
  *v = (XtArgVal)t;
}

// Hooks that run when a program reads these resources. The box's own margins are converted between
// pixels and the widget's unit in both directions; the others have an export hook alone, which
// replaces the stored field by what the child widget holds at that moment, so a change made
// directly on the child is seen too.
static XmSyntheticResource synResources[] = {
  {(String)XmNmarginWidth, sizeof(Dimension), OFF(marginWidth), XmeFromHorizontalPixels, XmeToHorizontalPixels},
  {(String)XmNmarginHeight, sizeof(Dimension), OFF(marginHeight), XmeFromVerticalPixels, XmeToVerticalPixels},
  {(String)XmNtextMarginWidth, sizeof(Dimension), OFF(textMarginWidth), getTextMarginWidth, NULL},
  {(String)XmNtextMarginHeight, sizeof(Dimension), OFF(textMarginHeight), getTextMarginHeight, NULL},
  {(String)XmNlistMarginWidth, sizeof(Dimension), OFF(listMarginWidth), getListMarginWidth, NULL},
  {(String)XmNlistMarginHeight, sizeof(Dimension), OFF(listMarginHeight), getListMarginHeight, NULL},
  {(String)XmNarrowSize, sizeof(Dimension), OFF(arrowSize), getArrowSize, NULL},
  {(String)XmNitemCount, sizeof(int), OFF(itemCount), getItemCount, NULL},
  {(String)XmNitems, sizeof(XmStringTable), OFF(items), getItems, NULL},
  {(String)XmNvisibleItemCount, sizeof(int), OFF(visibleItemCount), getVisibleItemCount, NULL},
};

// ---------------------------------------------------------------- arrow face

void _XjtComboBoxDrawArrowButton(Display *dpy, Drawable d, GC top, GC bottom, GC fill_gc, int st,
                                 int x, int y, int w, int h, Boolean pressed, Boolean frame) {
  // Draws a down arrow with a bar beneath it, scaled to the area. For w 18, h 22 and st 2, inner
  // is 14 and the arrow side s is 14 - 2 - 2 = 10; it starts 4 pixels in from the left and 4 down.
  // Areas too small for a side of 2 get no arrow, though the frame, if asked for, has been drawn
  // by then.
  if (w <= 0 || h <= 0) return;
  st = std::max(0, st);
  // The frame is optional because the box's own arrow is a DrawnButton that draws its shadow
  // itself; drawArrow therefore passes False and adds just the face.
  if (frame) {
    if (w > 2 * st && h > 2 * st) XFillRectangle(dpy, d, fill_gc, x + st, y + st, w - 2 * st, h - 2 * st);
    XmeDrawShadows(dpy, d, top, bottom, x, y, w, h, st, XmSHADOW_OUT);
  }
  int inner = w - 2 * st;
  int s = inner - st - inner / 6;
  if (s < 2) return;
  int ax = x + 2 * st;
  int ay = h > 14 ? y + st + (h - 2 * st) / 8 : y + st;
  XmeDrawArrow(dpy, d, pressed ? bottom : top, pressed ? top : bottom, fill_gc, ax, ay, s, s, st,
               XmARROW_DOWN);
  // The factor is the height of an equilateral triangle of side 1, so the bar lies just under the
  // arrow's tip: for s 10 that is 8 + 1 = 9 pixels below ay. The minimum keeps the bar above the
  // bottom shadow when the area is low.
  int by = std::min(ay + (int)(s * 0.8660254037844) + 1, y + h - 2 * st - 1);
  int bh = h - 2 * st - 1 >= 20 ? 3 : 2;
  XmeDrawShadows(dpy, d, top, bottom, x + 2 * st + 1, by, std::max(1, s - 2), bh, 1, XmSHADOW_OUT);
}

// Draws the box's own arrow, pressed while state bit 1 is set.
static void drawArrow(Widget w) {
  // Drawing needs a window, so nothing happens before the arrow is realized. The state bit is kept
  // by the box and not by the button, which is why the code that changes CB_ARROW_PRESSED calls
  // this function afterwards.
  Widget a = CB(w).arrow;
  if (!a || !XtIsRealized(a)) return;
  XmPrimitiveWidget pw = (XmPrimitiveWidget)a;
  _XjtComboBoxDrawArrowButton(XtDisplay(a), XtWindow(a), pw->primitive.top_shadow_GC,
                              pw->primitive.bottom_shadow_GC, ((XmLabelWidget)a)->label.normal_GC,
                              pw->primitive.shadow_thickness, 0, 0, a->core.width, a->core.height,
                              (CB(w).state & CB_ARROW_PRESSED) != 0, False);
}

static void arrowExpose(Widget, XtPointer box, XtPointer) { drawArrow((Widget)box); }

// ---------------------------------------------------------------- layout

static int frameOf(Widget w) { return CB(w).highlightThickness + shadowOf(w); }

// Places text and arrow inside the size the box has now, without asking the parent for anything.
// Example: width 200, height 30, highlight 2, shadow 2, no margins or spacing, arrow at the right.
// Then f is 4, the arrow is 22 high and 18 wide (22 * 0.85, at least 15), the text gets 200 - 8 -
// 18 = 174 pixels from x 4, and the arrow stands at x 178.
static void layout(Widget w) {
  XjtComboBoxPart *c = &CB(w);
  if (c->comboBoxType == XjtPOPUP_LIST || !c->text || !c->arrow) return;
  int f = frameOf(w);
  int ah = std::max(1, (int)w->core.height - 2 * f - 2 * c->marginHeight);
  int aw = std::max(15, (int)(ah * 0.85));
  // Number of horizontal margins to subtract. With the arrow at the right it touches the inner
  // border, leaving one margin before the text and one after it; at the left there is a margin
  // before the arrow, between the two, and after the text.
  int k = c->arrowPlacement == XjtARROW_RIGHT ? 2 : 3;
  int tw = (int)w->core.width - 2 * f - k * c->marginWidth - aw - c->arrowSpacing;
  // A window must not have a width of zero, so a box that is too narrow still gives the text one
  // pixel.
  if (tw <= 0) tw = 1;
  int room = (int)w->core.height - 2 * (f + c->marginHeight);
  int th = c->text->core.height;
  // The text keeps its own height and is centred in the room; when it is higher than the room it
  // starts at the top margin instead of moving up into the border.
  int ty = f + c->marginHeight + std::max(0, (room - th) / 2);
  int ay = f + c->marginHeight + std::max(0, (room - ah) / 2);
  int tx, ax;
  if (c->arrowPlacement == XjtARROW_RIGHT) {
    tx = f + c->marginWidth;
    ax = (int)w->core.width - f - aw;
  } else {
    ax = f + c->marginWidth;
    tx = f + c->marginWidth + aw + c->arrowSpacing + c->marginWidth;
  }
  XtConfigureWidget(c->text, tx, ty, tw, th, 0);
  XtConfigureWidget(c->arrow, ax, ay, aw, ah, 0);
  c->arrowSize = ah;
}

// Asks the parent for the preferred size, then lays the children out.
static void preferredSize(Widget w) {
  XjtComboBoxPart *c = &CB(w);
  if (c->comboBoxType == XjtPOPUP_LIST || !c->text) return;
  int f = frameOf(w);
  XtWidgetGeometry tg;
  // Asks the text for its preferred size and falls back on its current size for a dimension it
  // does not name. With a text of 150 by 25, a border of 4 and no margins or spacing, the arrow is
  // 21 wide and the box asks for 179 by 33; layout then arrives at the same 150 and 21 from the
  // other direction.
  XtQueryGeometry(c->text, NULL, &tg);
  int h = (tg.request_mode & CWHeight) ? tg.height : c->text->core.height;
  int tw = (tg.request_mode & CWWidth) ? tg.width : c->text->core.width;
  int aw = std::max(15, (int)(h * 0.85));
  Dimension width = aw + c->arrowSpacing + tw + 2 * f + 3 * c->marginWidth;
  Dimension height = h + 2 * f + 2 * c->marginHeight;
  // layout takes the text's height from its core record, so the preferred height has to be stored
  // there before layout runs.
  c->text->core.height = h;
  Dimension rw, rh;
  // On XtGeometryAlmost the parent has offered a compromise in rw and rh, which is accepted by
  // asking for exactly that. After a refusal the box keeps its old size, and layout fits the
  // children into it.
  if (XtMakeResizeRequest(w, width, height, &rw, &rh) == XtGeometryAlmost)
    XtMakeResizeRequest(w, rw, rh, NULL, NULL);
  layout(w);
}

// ---------------------------------------------------------------- showing items

static void freeOwnItem(Widget w) {
  // ownItem is the box's private copy of a selected string that is not in the list. Otherwise
  // selectedItem is borrowed from the list and must not be freed here. The selected pointer is
  // cleared before the copy goes, so it cannot be left pointing at freed memory.
  XjtComboBoxPart *c = &CB(w);
  if (c->ownItem) {
    if (c->selectedItem == c->ownItem) c->selectedItem = NULL;
    XmStringFree(c->ownItem);
    c->ownItem = NULL;
  }
}

// Returns the list widget's own array, not a copy: callers must not free it and have to fetch it
// again after the items change. It reads the list without a check, so the list must exist.
static XmStringTable listItems(Widget w, int *count) {
  XmStringTable t = NULL;
  int n = 0;
  XtVaGetValues(CB(w).list, XmNitems, &t, XmNitemCount, &n, NULL);
  if (count) *count = n;
  return t;
}

// Plain text of a compound string (first text segments), XtFree'd by the caller.
static char *plainText(XmString s) {
  // Both fallbacks allocate an empty string, so the caller can pass the result to XtFree whichever
  // way it was made.
  if (!s) return XtNewString("");
  char *t = (char *)XmStringUnparse(s, NULL, XmCHARSET_TEXT, XmCHARSET_TEXT, NULL, 0, XmOUTPUT_ALL);
  return t ? t : XtNewString("");
}

// Shows ITEM (NULL: the selected position's item) as the selected item.
static void showItem(Widget w, XmString item) {
  XjtComboBoxPart *c = &CB(w);
  // A popup list has no text to update. It just remembers a given item, and a NULL item leaves the
  // old one in place.
  if (!c->text) {
    if (item) c->selectedItem = item;
    return;
  }
  if (!item) {
    int n = 0;
    XmStringTable t = listItems(w, &n);
    if (c->selectedPosition >= 1 && c->selectedPosition <= n) item = t[c->selectedPosition - 1];
  }
  // The private copy is dropped when another item takes over. The test against ITEM matters when a
  // caller passes ownItem itself, as Initialize does: without it the string would be freed just
  // before it is shown.
  if (c->selectedItem != item && c->selectedItem == c->ownItem) freeOwnItem(w);
  c->selectedItem = item;
  char *want = plainText(item);
  char *have = XmTextGetString(c->text);
  // The text is set only when it differs, which spares a redraw and the text widget's
  // value-changed callbacks when the same item is chosen again. In an editable field the cursor
  // then goes to the end.
  if (strcmp(want, have ? have : "")) {
    XmTextSetString(c->text, want);
    Boolean editable = False;
    XtVaGetValues(c->text, XmNeditable, &editable, NULL);
    if (editable) XmTextSetInsertionPosition(c->text, XmTextGetLastPosition(c->text));
  }
  XtFree(want);
  XtFree(have);
}

// Makes position P visible and selected in the list.
static void showPosition(Widget w, int p) {
  Widget list = CB(w).list;
  int n = 0, top = 1, visible = 1;
  XtVaGetValues(list, XmNitemCount, &n, XmNtopItemPosition, &top, XmNvisibleItemCount, &visible, NULL);
  if (n < 1) return;
  p = std::max(1, std::min(p, n));
  // Scrolls only when P is outside the visible part. Going down, P becomes the last visible line,
  // or the end of the list is shown when fewer than a page of items follow. With 30 items, 10
  // visible and the top at 1, P 15 shows 6 to 15, while P 25 shows 21 to 30.
  if (p < top)
    XmListSetPos(list, p);
  else if (p >= top + visible)
    XmListSetBottomPos(list, n - p < visible ? n : p);
  XmListSelectPos(list, p, False);
}

// Rebuilds the box's fields from the list and must run after a change to its items, because the
// borrowed item pointers may be stale by then. The selected position becomes the list's own
// selection, else the item whose text the field shows, else 1. An empty list leaves position 1
// with no item, and showItem then empties the text.
static void resync(Widget w) {
  XjtComboBoxPart *c = &CB(w);
  freeOwnItem(w);
  c->selectedItem = NULL;
  c->selectedPosition = 1;
  XtVaGetValues(c->list, XmNitems, &c->items, XmNitemCount, &c->itemCount, XmNvisibleItemCount,
                &c->visibleItemCount, NULL);
  if (c->itemCount > 0) {
    int *pos = NULL, count = 0;
    if (XmListGetSelectedPos(c->list, &pos, &count) && count > 0) {
      c->selectedPosition = pos[0];
    } else {
      int found = 0;
      // The list has no selection, so the text that is still displayed serves to find the item
      // again, for instance after other items have moved its position.
      if (c->text) {
        char *s = XmTextGetString(c->text);
        XmString xs = XmStringCreateLocalized(s ? s : (char *)"");
        found = XmListItemPos(c->list, xs);
        XmStringFree(xs);
        XtFree(s);
      }
      c->selectedPosition = found ? found : 1;
    }
    XtFree((char *)pos);
    showPosition(w, c->selectedPosition);
  }
  showItem(w, NULL);
}

// Reports the selection as the box holds it now, so callers update selectedItem and
// selectedPosition first. The item is the box's or the list's own string; a callback that wants to
// keep it has to copy it.
static void callCallbacks(Widget w, XtCallbackList list, int reason, XEvent *ev) {
  if (!list) return;
  XjtComboBoxCallbackStruct cbs;
  cbs.reason = reason;
  cbs.event = ev;
  cbs.item = CB(w).selectedItem;
  cbs.item_position = CB(w).selectedPosition;
  XtCallCallbackList(w, list, &cbs);
}

// ---------------------------------------------------------------- popping up and down

static void shellEvent(Widget, XtPointer box, XEvent *ev, Boolean *cont);

// An unrealized bar has no window to compare with, hence the test before XtWindow. The scroll bars
// are children of the scrolled window, which is the list's parent.
static bool inScrollBar(Widget w, Window win) {
  Widget sw = XtParent(CB(w).list);
  Widget bars[2] = {NULL, NULL};
  XtVaGetValues(sw, XmNverticalScrollBar, &bars[0], XmNhorizontalScrollBar, &bars[1], NULL);
  for (Widget b : bars)
    if (b && XtIsRealized(b) && XtWindow(b) == win) return true;
  return false;
}

static Widget scrollBarOf(Widget w, Window win) {
  Widget sw = XtParent(CB(w).list);
  Widget bars[2] = {NULL, NULL};
  XtVaGetValues(sw, XmNverticalScrollBar, &bars[0], XmNhorizontalScrollBar, &bars[1], NULL);
  for (Widget b : bars)
    if (b && XtIsRealized(b) && XtWindow(b) == win) return b;
  return NULL;
}

static Cursor menuCursor(Widget w) {
  static Cursor c = 0;
  if (!c) c = XCreateFontCursor(XtDisplay(w), XC_arrow);
  return c;
}

// Work procedure that finishes what popUp and XjtComboBoxPopupList began, once the application is
// idle and the shell has been popped up. It returns True so that Xt drops it after one run, and
// clears grabWork so that a later popup can register it again. If the list was popped down in the
// meantime, it takes no grabs.
static Boolean grabSetup(XtPointer closure) {
  Widget w = (Widget)closure;
  XjtComboBoxPart *c = &CB(w);
  c->grabWork = 0;
  if (w->core.being_destroyed || !c->shell || !((ShellWidget)c->shell)->shell.popped_up) return True;
  XtInsertEventHandler(c->shell, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask,
                       False, shellEvent, w, XtListHead);
  // Both handlers go to the head of their lists so that shellEvent sees an event before the
  // widgets' translations do and can stop it there.
  XtInsertEventHandler(c->list, ButtonPressMask | ButtonReleaseMask, False, shellEvent, w, XtListHead);
  XtSetKeyboardFocus(c->shell, c->list);
  Widget xd = XmGetXmDisplay(XtDisplay(w));
  // This setting belongs to the whole display, not to this box. It is turned off so that Button1
  // in the list selects instead of starting a transfer, and the old value must be put back on each
  // way out: popDown does so, and shellGone when the shell is destroyed while the list is up.
  XtVaGetValues(xd, XmNenableBtn1Transfer, &c->savedBtn1Transfer, NULL);
  XtVaSetValues(xd, XmNenableBtn1Transfer, 0, NULL);
  XtGrabKeyboard(c->list, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  // Owner events are on, so presses in the application's own windows are reported there, while
  // those elsewhere on the screen come to the shell. shellEvent relies on this to recognise a
  // click outside the list.
  XtGrabPointer(c->shell, True, ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask,
                GrabModeAsync, GrabModeAsync, None, menuCursor(w), CurrentTime);
  XAllowEvents(XtDisplay(w), AsyncPointer, CurrentTime);
  XtAddGrab(c->shell, True, True);
  // The press that opened the list may still be held, so the button counts as being in the list
  // from the start. That lets CBListAction follow the pointer in a press, drag and release; the
  // first release clears the bit.
  c->state |= CB_POPPED_UP | CB_BUTTON_IN_LIST;
  // Start of the interval in which shellEvent takes a button release for the end of the opening
  // click.
  c->popupTime = XtLastTimestampProcessed(XtDisplay(w));
  return True;
}

// The popup shell is destroyed before the box itself: forget it then.
static void shellGone(Widget, XtPointer box, XtPointer) {
  XjtComboBoxPart *c = &CB((Widget)box);
  // The server grabs and the display setting outlive the shell, so they are undone here. Clearing
  // shell and list afterwards makes the popDown in Destroy return at once and lets the resource
  // hooks report 0 or NULL.
  if (c->state & CB_POPPED_UP) {
    XtVaSetValues(XmGetXmDisplay(XtDisplay((Widget)box)), XmNenableBtn1Transfer, c->savedBtn1Transfer, NULL);
    XUngrabPointer(XtDisplay((Widget)box), CurrentTime);
    XUngrabKeyboard(XtDisplay((Widget)box), CurrentTime);
  }
  c->state &= ~(CB_POPPED_UP | CB_BUTTON_IN_LIST | CB_SCROLLBAR_PRESS | CB_GRAB_ON_SCROLLBAR);
  c->shell = c->list = NULL;
}

// Undoes grabSetup step by step: handlers, display setting, server grabs and Xt grab, then the
// shell itself. It may be called when the list is already down, as happens at the end of the
// button-release translation, whose earlier action has usually closed it.
static void popDown(Widget w, XEvent *) {
  XjtComboBoxPart *c = &CB(w);
  if (!c->shell) return;
  if (!(c->state & CB_POPPED_UP)) {
    // popped up without the grabs yet (the work procedure has not run)
    if (c->shell && ((ShellWidget)c->shell)->shell.popped_up && !c->shell->core.being_destroyed)
      XtPopdown(c->shell);
    return;
  }
  XtRemoveEventHandler(c->shell, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask,
                       False, shellEvent, w);
  XtRemoveEventHandler(c->list, ButtonPressMask | ButtonReleaseMask, False, shellEvent, w);
  XtVaSetValues(XmGetXmDisplay(XtDisplay(w)), XmNenableBtn1Transfer, c->savedBtn1Transfer, NULL);
  XtCallActionProc(c->list, "ListKbdCancel", NULL, NULL, 0);
  // Once this is nonzero, popUp no longer puts the selected item at the top of the list and
  // scrolls just as far as needed.
  XtVaGetValues(c->list, XmNtopItemPosition, &c->listTop, NULL);
  c->state &= ~(CB_SCROLLBAR_PRESS | CB_POPPED_UP | CB_BUTTON_IN_LIST | CB_GRAB_ON_SCROLLBAR);
  c->popupTime = (Time)-1;
  XtUngrabPointer(c->shell, CurrentTime);
  XtUngrabKeyboard(c->list, CurrentTime);
  XtRemoveGrab(c->shell);
  if (!c->shell->core.being_destroyed) XtPopdown(c->shell);
  // Waits until the server has handled the ungrabs and the unmapping, so that the focus change
  // below and any callback that follows start without the grabs in force.
  XSync(XtDisplay(w), False);
  // Returns the focus to the text, whose focus callback draws the highlight again. During
  // destruction there is nothing left to traverse to.
  if (c->text && !w->core.being_destroyed) XmProcessTraversal(c->text, XmTRAVERSE_CURRENT);
  c->state &= ~CB_ARROW_PRESSED;
  drawArrow(w);
}

static void shellEvent(Widget, XtPointer box, XEvent *ev, Boolean *cont) {
  Widget w = (Widget)box;
  XjtComboBoxPart *c = &CB(w);
  Window listWin = XtWindow(c->list);
  switch (ev->type) {
  case KeyPress:
  case KeyRelease:
    // Keys that arrive at another window, such as the shell's, are sent on to the list as a copy
    // and the original is stopped. The copy carries the list's window, so it fails this test if it
    // comes back here and is not sent round again.
    if (ev->xkey.window != listWin && !(c->text && ev->xkey.window == XtWindow(c->text))) {
      XEvent copy = *ev;
      copy.xkey.window = listWin;
      copy.xkey.send_event = True;
      XtDispatchEvent(&copy);
      *cont = False;
    }
    break;
  case ButtonPress:
    // Buttons above 3 are the wheel, which the list's translations handle; without this test,
    // turning it could close the list.
    if (ev->xbutton.button > 3) break;
    if (ev->xbutton.window == listWin) {
      c->state |= CB_BUTTON_IN_LIST;
    } else if (Widget bar = scrollBarOf(w, ev->xbutton.window)) {
      // While a scroll bar is dragged it needs the pointer itself, including motion outside its
      // window, so the grab moves from the shell to the bar. The two bits have separate jobs: one
      // tells the release to take the grab back, the other that this release ends a drag and must
      // not close the list.
      c->state |= CB_SCROLLBAR_PRESS | CB_GRAB_ON_SCROLLBAR;
      XtGrabPointer(bar, False, ButtonMotionMask | ButtonPressMask | ButtonReleaseMask |
                    EnterWindowMask | LeaveWindowMask | PointerMotionMask,
                    GrabModeAsync, GrabModeAsync, None, menuCursor(w), CurrentTime);
    } else {
      // A press outside both the list and its scroll bars closes the list without a choice, and
      // the event goes no further.
      popDown(w, ev);
      *cont = False;
    }
    break;
  case ButtonRelease: {
    if (ev->xbutton.button > 3) break;
    c->state &= ~CB_BUTTON_IN_LIST;
    // The drag on the scroll bar is over: the shell takes the pointer back, or later clicks
    // outside the list would go unnoticed.
    if (c->state & CB_GRAB_ON_SCROLLBAR) {
      c->state &= ~CB_GRAB_ON_SCROLLBAR;
      XtGrabPointer(c->shell, True, ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask,
                    GrabModeAsync, GrabModeAsync, None, menuCursor(w), CurrentTime);
      XAllowEvents(XtDisplay(w), SyncPointer, CurrentTime);
    }
    if (ev->xbutton.window == listWin) break;  // the list's own release chooses
    Time multi = XtGetMultiClickTime(XtDisplay(w));
    // A release soon after the popup belongs to the click that opened the list, so the list stays
    // up and just the arrow is drawn raised again. With a popup time of 5000 and a multi-click
    // time of 200, a release at 5150 keeps the list and one at 5300 goes on to the tests below.
    // The value -1 is excluded first because adding 200 to it would wrap round to 199.
    if (c->popupTime != (Time)-1 && ev->xbutton.time <= c->popupTime + multi) {
      c->state &= ~CB_ARROW_PRESSED;
      drawArrow(w);
      *cont = False;
      break;
    }
    if (c->state & CB_SCROLLBAR_PRESS) {
      c->state &= ~CB_SCROLLBAR_PRESS;
      *cont = inScrollBar(w, ev->xbutton.window);
      break;
    }
    // A later release over the box's own window or a scroll bar leaves the list up. Over another
    // window it ends a drag that left the list, so the list closes without calling the selection
    // callbacks.
    if (ev->xbutton.window == XtWindow(w) || inScrollBar(w, ev->xbutton.window)) break;
    popDown(w, ev);
    *cont = False;
    break;
  }
  }
}

// Scrolls the list to the selection, places the shell and pops it up; the grabs follow in
// grabSetup. EV may be NULL, as from XjtComboBoxProcessXY, and then the arrow button is not
// disarmed.
static void popUp(Widget w, XEvent *ev) {
  XjtComboBoxPart *c = &CB(w);
  if (c->state & CB_POPPED_UP) return;
  if (c->text) XmProcessTraversal(c->text, XmTRAVERSE_CURRENT);
  int n = 0, visible = 1;
  XtVaGetValues(c->list, XmNitemCount, &n, XmNvisibleItemCount, &visible, NULL);
  if (n > 0) {
    int p = std::max(1, c->selectedPosition);
    // Before the list has been closed for the first time, the selected item goes to the top if
    // more than a page of items follows it. With 30 items, 10 visible and position 5, 25 remain,
    // so the list opens at 5 and showPosition has no need to scroll.
    if (c->listTop == 0 && n - p > visible) XmListSetPos(c->list, p);
    showPosition(w, p);
  }
  Widget frame = XtParent(XtParent(c->list));
  XtWidgetGeometry g;
  XtQueryGeometry(frame, NULL, &g);
  Dimension shellH = (g.request_mode & CWHeight) ? g.height : frame->core.height;
  Position rx, ry;
  XtTranslateCoords(w, 0, 0, &rx, &ry);
  int ht = c->highlightThickness;
  int x = rx + ht, y = ry + w->core.height - ht;
  int width = std::max(1, (int)w->core.width - 2 * ht);
  int sw = WidthOfScreen(XtScreen(w)), sh = HeightOfScreen(XtScreen(w));
  if (x + width > sw) width = std::max(1, sw - x);
  // The list normally hangs from the box's lower edge, inside the highlight. If it would leave the
  // screen it goes above the box: for a box at y 700, height 30, highlight 2, a list 200 high and
  // a screen of 768, y 728 would end at 928, so it becomes 700 - 2 - 200 = 498. It is held at 0
  // when there is too little room above.
  if (y + shellH > sh) y = std::max(0, ry - ht - (int)shellH);
  XtConfigureWidget(c->shell, x, y, width, shellH, 0);
  XtPopup(c->shell, XtGrabNone);
  // No second work procedure is registered while one is pending, so the single id in grabWork is
  // enough for Destroy to cancel it.
  if (!c->grabWork) c->grabWork = XtAppAddWorkProc(XtWidgetToApplicationContext(w), grabSetup, w);
  // The opening press has armed the button, but its release will go to the grab, so the button is
  // disarmed here by hand. The pressed look comes from the box's own state bit instead.
  if (n > 0 && c->arrow && ev) XtCallActionProc(c->arrow, "Disarm", ev, NULL, 0);
  c->state |= CB_ARROW_PRESSED;
  drawArrow(w);
}

// ---------------------------------------------------------------- actions

// The combo box of an action: the widget, its parent, or the nearest
// ancestor of the class.
static Widget boxOf(Widget w) {
  for (Widget x = w; x; x = XtParent(x))
    if (isCombo(x)) return x;
  return NULL;
}

// Opens the list from the keyboard or a button press. A popup list is excluded because it has no
// arrow or text to hang from, and an insensitive arrow blocks the keys as well.
static void CBActivate(Widget wid, XEvent *ev, String *, Cardinal *) {
  Widget w = boxOf(wid);
  if (!w) return;
  XjtComboBoxPart *c = &CB(w);
  if (c->comboBoxType == XjtPOPUP_LIST || !c->arrow || !XtIsSensitive(c->arrow)) return;
  // Where the text can be typed in, a click there just places the cursor; in a drop-down list the
  // whole field acts like the arrow.
  if (wid == c->text && ev && ev->type == ButtonPress && c->comboBoxType != XjtDROP_DOWN_LIST) return;
  popUp(w, ev);
}

static void CBCancel(Widget wid, XEvent *ev, String *, Cardinal *) {
  Widget w = boxOf(wid);
  if (w) popDown(w, ev);
}

// Takes over the typed text when Return is pressed. Text that matches an item selects that item;
// other text becomes a private copy with position 0 and no selection in the list. The selection
// callbacks and then the activate callbacks run in both cases, and also when the text is not
// editable and nothing was looked up.
static void CBTextActivate(Widget wid, XEvent *ev, String *, Cardinal *) {
  Widget w = boxOf(wid);
  if (!w) return;
  XjtComboBoxPart *c = &CB(w);
  if (!c->text) return;
  Boolean editable = False;
  XtVaGetValues(c->text, XmNeditable, &editable, NULL);
  if (editable) {
    char *s = XmTextGetString(c->text);
    XmString xs = XmStringCreateLocalized(s ? s : (char *)"");
    XtFree(s);
    int pos = XmListItemPos(c->list, xs);
    if (pos) {
      XmListSelectPos(c->list, pos, False);
      c->selectedPosition = pos;
      // From here the selected item is the list's own string, so the string made for the search
      // can be freed. In the other branch that string is kept and ownItem becomes its owner.
      c->selectedItem = listItems(w, NULL)[pos - 1];
      XmStringFree(xs);
    } else {
      freeOwnItem(w);
      XmListDeselectAllItems(c->list);
      c->selectedPosition = 0;
      c->ownItem = c->selectedItem = xs;
    }
  }
  callCallbacks(w, c->selectionCallback, XmCR_ACTIVATE, ev);
  callCallbacks(w, c->activateCallback, XmCR_ACTIVATE, ev);
  // With Control held, the activation is also passed to the parent manager, as Motif's own text
  // fields do, so that a dialog can react to it, for example with its default button.
  if (ev && (ev->type == KeyPress) && (ev->xkey.state & ControlMask)) {
    XmParentInputActionRec r;
    r.process_type = XmINPUT_ACTION;
    r.action = XmPARENT_ACTIVATE;
    r.event = ev;
    r.params = NULL;
    r.num_params = NULL;
    Widget parent = XtParent(w);
    if (XmIsManager(parent)) {
      XmManagerWidgetClass mc = (XmManagerWidgetClass)XtClass(parent);
      if (mc->manager_class.parent_process) mc->manager_class.parent_process(parent, (XmParentProcessData)&r);
    }
  }
}

// Selects position P in the list and shows it; with NOTIFY the selection
// callbacks hear of it.
static void choosePos(Widget w, int p, bool notify, XEvent *ev) {
  XjtComboBoxPart *c = &CB(w);
  int n = 0;
  XmStringTable t = listItems(w, &n);
  // Positions count from 1. An empty list or a position out of range changes nothing, so callers
  // may pass 1 or the item count without checking for an empty list.
  if (p < 1 || p > n) return;
  XmListDeselectAllItems(c->list);
  showPosition(w, p);
  c->selectedPosition = p;
  showItem(w, t[p - 1]);
  if (notify) callCallbacks(w, c->selectionCallback, XjtCR_COMBO_SELECT, ev);
}

static void CBListAction(Widget wid, XEvent *ev, String *params, Cardinal *np) {
  Widget w = boxOf(wid);
  if (!w) return;
  XjtComboBoxPart *c = &CB(w);
  if (c->arrow && !XtIsSensitive(c->arrow)) return;
  // In an editable drop-down combo box, moving through the items by key changes the text quietly;
  // the program hears of it when the user presses Return. The other types report each step.
  bool notify = c->comboBoxType != XjtDROP_DOWN_COMBO_BOX;
  int n = 0;
  listItems(w, &n);
  for (Cardinal i = 0; i < *np; i++) {
    const char *p = params[i];
    int *sel = NULL, count = 0;
    // The selection is read anew for each parameter, since the one before may have moved it. 0
    // stands for no selection, and Up or Down then starts at the first item. At either end, a step
    // beyond it does nothing.
    int cur = XmListGetSelectedPos(c->list, &sel, &count) && count ? sel[0] : 0;
    XtFree((char *)sel);
    if (!strcasecmp(p, "Up")) {
      if (!cur) choosePos(w, 1, notify, ev);
      else if (cur > 1) choosePos(w, cur - 1, notify, ev);
    } else if (!strcasecmp(p, "Down")) {
      if (!cur) choosePos(w, 1, notify, ev);
      else if (cur < n) choosePos(w, cur + 1, notify, ev);
    } else if (!strcasecmp(p, "ListBeginData")) {
      choosePos(w, 1, notify, ev);
    } else if (!strcasecmp(p, "ListEndData")) {
      choosePos(w, n, notify, ev);
    } else if (!strcasecmp(p, "ListEnter") && (c->state & CB_BUTTON_IN_LIST)) {
      XtCallActionProc(c->list, "ListEnter", ev, NULL, 0);
      XtCallActionProc(c->list, "ListKbdBeginSelect", ev, NULL, 0);
    } else if (!strcasecmp(p, "ListLeave") && (c->state & CB_BUTTON_IN_LIST)) {
      XtCallActionProc(c->list, "ListLeave", ev, NULL, 0);
    }
  }
}

static void CBListScroll(Widget wid, XEvent *, String *params, Cardinal *np) {
  Widget w = boxOf(wid);
  if (!w || !*np) return;
  Widget sw = XtParent(CB(w).list), bar = NULL;
  XtVaGetValues(sw, XmNverticalScrollBar, &bar, NULL);
  if (!bar || !XtIsManaged(bar)) return;
  int value, slider, max, inc, page;
  XtVaGetValues(bar, XmNvalue, &value, XmNsliderSize, &slider, XmNmaximum, &max, XmNincrement, &inc,
                XmNpageIncrement, &page, NULL);
  // The optional second parameter shortens a page by one part in n. With a page increment of 9 and
  // the parameter 2, r is 4 and the list moves 5 lines. A missing, zero or unreadable number
  // leaves r at 0, a full page.
  int r = 0;
  if (*np > 1) {
    int n = atoi(params[1]);
    if (n > 0) r = page / n;
  }
  if (!strcasecmp(params[0], "PageUp")) value -= page - r;
  else if (!strcasecmp(params[0], "PageDown")) value += page - r;
  else if (!strcasecmp(params[0], "Up")) value -= inc;
  else if (!strcasecmp(params[0], "Down")) value += inc;
  // The slider's top can go no further than the maximum less the slider's size: with maximum 30
  // and slider 10 that is 20. The last argument of the call below makes the bar notify, which is
  // what scrolls the list.
  value = std::max(0, std::min(value, max - slider));
  XmScrollBarSetValues(bar, value, slider, inc, page, True);
}

static XtActionsRec actions[] = {
  {(String) "CBActivate", CBActivate},     {(String) "CBTextActivate", CBTextActivate},
  {(String) "CBCancel", CBCancel},         {(String) "CBListAction", CBListAction},
  {(String) "CBListScroll", CBListScroll},
};

static char boxTranslations[] =
    ":c <Key>osfDown: CBActivate()\n"
    "<Key>osfSelect: CBActivate()\n"
    "~s ~m ~a <Key>space: CBActivate()";
// Releasing button 1 or 3 runs three actions in order: the selection ends, ListKbdActivate calls
// the default action and so listDefaultAction, and CBCancel closes the list if it is still up. The
// wheel moves a whole page with Control, one line with Shift and half a page otherwise. The empty
// FocusOut entry replaces the list's own reaction to losing the focus.
static char listOverride[] =
    "#override\n"
    "c <Key>osfDown: CBCancel()\n"
    "c <Key>osfUp: CBCancel()\n"
    "<Key>osfCancel: CBCancel()\n"
    "<Leave>: CBListAction(ListLeave)\n"
    "<Enter>: CBListAction(ListEnter)\n"
    "<Btn1Up>: ListEndSelect() ListKbdActivate() CBCancel()\n"
    "<Btn3Up>: ListEndSelect() ListKbdActivate() CBCancel()\n"
    "Button3<Motion>: ListButtonMotion()\n"
    "c ~s ~m ~a <Btn4Down>: CBListScroll(PageUp)\n"
    "c ~s ~m ~a <Btn5Down>: CBListScroll(PageDown)\n"
    "s ~m ~a <Btn4Down>: CBListScroll(Up)\n"
    "s ~m ~a <Btn5Down>: CBListScroll(Down)\n"
    "~c ~s ~m ~a <Btn4Down>: CBListScroll(PageUp,2)\n"
    "~c ~s ~m ~a <Btn5Down>: CBListScroll(PageDown,2)\n"
    "<FocusOut>: ";
// Up and Down change the selection without opening the list; with Control they open it. The click
// runs CBActivate before the text's own grab-focus, and CBActivate itself decides whether a click
// in the text may open the list.
static char textOverride[] =
    "#override\n"
    "<Key>osfActivate: CBTextActivate()\n"
    "~s ~m ~a <Key>Return: CBTextActivate()\n"
    "c <Key>osfDown: CBActivate()\n"
    "c <Key>osfUp: CBActivate()\n"
    "~c ~s ~m ~a <Btn1Down>: CBActivate() grab-focus()\n"
    "<Key>osfDown: CBListAction(Down)\n"
    "<Key>osfUp: CBListAction(Up)\n"
    "c <Key>osfBeginLine: CBListAction(ListBeginData)\n"
    "c <Key>osfEndLine: CBListAction(ListEndData)";
static char arrowOverride[] = "#override\n<Btn1Down>: CBActivate()";

// Parsed and registered once in ClassInitialize and shared by the boxes; validate needs the two
// type ids, so they have to be set before the first widget is initialized.
static XtTranslations listTrans, textTrans, arrowTrans;
static XmRepTypeId comboTypeId, placementId;

// ---------------------------------------------------------------- class methods

static void ClassInitialize() {
  // Without a value table the names are numbered 0, 1, 2 and so on, so their order here must match
  // the numeric values of the type and placement constants.
  static String typeNames[] = {(String) "combo_box", (String) "drop_down_combo_box",
                               (String) "drop_down_list", (String) "popup_list"};
  static String placeNames[] = {(String) "left", (String) "right"};
  comboTypeId = XmRepTypeRegister((String)XmRComboBoxType, typeNames, NULL, XtNumber(typeNames));
  placementId = XmRepTypeRegister((String)XmRArrowPlacement, placeNames, NULL, XtNumber(placeNames));
  listTrans = XtParseTranslationTable(listOverride);
  textTrans = XtParseTranslationTable(textOverride);
  arrowTrans = XtParseTranslationTable(arrowOverride);
  // The class record keeps a pointer to this record, so it has to be static; that also leaves the
  // members not set here at zero.
  static XmBaseClassExtRec ext;
  ext.record_type = XmQmotif;
  ext.version = XmBaseClassExtVersion;
  ext.record_size = sizeof ext;
  xjtComboBoxClassRec.core_class.extension = (XtPointer)&ext;
}

// Replaces invalid resource values by their defaults.
static void validate(Widget w) {
  XjtComboBoxPart *c = &CB(w);
  // XjtCOMBO_BOX is a known value without an implementation, so it gets its own warning before
  // falling back to the drop-down list.
  if (c->comboBoxType == XjtCOMBO_BOX) {
    XmeWarning(w, (char *)"Sorry, type of XmCOMBO_BOX while is not implemented, using default.");
    c->comboBoxType = XjtDROP_DOWN_LIST;
  } else if (!XmRepTypeValidValue(comboTypeId, c->comboBoxType, w))
    c->comboBoxType = XjtDROP_DOWN_LIST;
  if (!XmRepTypeValidValue(placementId, c->arrowPlacement, w)) c->arrowPlacement = XjtARROW_RIGHT;
  // 65535 is the largest value a Dimension can hold, which is what -1 becomes when stored in one;
  // it is taken here as a request for the default.
  if (c->marginHeight == 65535) c->marginHeight = 2;
  if (c->marginWidth == 65535) c->marginWidth = 2;
  if (c->itemCount < 0) c->itemCount = 0;
  // The position is checked only when there are items, so a position may be given before the list
  // is filled. 0 passes, because it means that no item is selected.
  if (c->itemCount > 0 && c->selectedPosition > c->itemCount) c->selectedPosition = 1;
}

static void textFocus(Widget, XtPointer box, XtPointer call);
static void textLosingFocus(Widget, XtPointer box, XtPointer call);
static void listDefaultAction(Widget, XtPointer box, XtPointer call);
static void scrollBarButton(Widget, XtPointer box, XEvent *ev, Boolean *cont);

// Builds the children in a fixed order: text and arrow (not for a popup list), then shell, frame
// and scrolled list, then the initial selection, and last the preferred size, which needs the
// finished text. The fields are cleared first because the helpers take a NULL child as not yet
// there.
static void Initialize(Widget, Widget w, ArgList, Cardinal *) {
  XjtComboBoxPart *c = &CB(w);
  c->state = 0;
  c->text = c->arrow = c->shell = c->list = NULL;
  c->listTop = 0;
  c->ownItem = NULL;
  c->popupTime = (Time)-1;
  c->grabWork = 0;
  validate(w);
  Arg a[16];
  Cardinal n;
  if (c->comboBoxType != XjtPOPUP_LIST) {
    n = 0;
    XtSetArg(a[n], XmNcolumns, c->columns); n++;
    XtSetArg(a[n], XmNmaxLength, c->maxLength); n++;
    XtSetArg(a[n], XmNeditMode, XmSINGLE_LINE_EDIT); n++;
    XtSetArg(a[n], XmNhighlightThickness, 0); n++;
    XtSetArg(a[n], XmNnavigationType, XmNONE); n++;
    XtSetArg(a[n], XmNborderWidth, 0); n++;
    XtSetArg(a[n], XmNmarginWidth, c->textMarginWidth); n++;
    XtSetArg(a[n], XmNmarginHeight, c->textMarginHeight); n++;
    if (c->comboBoxType == XjtDROP_DOWN_COMBO_BOX) {
      XtSetArg(a[n], XmNshadowThickness, shadowOf(w)); n++;
    } else {
      XtSetArg(a[n], XmNeditable, False); n++;
      XtSetArg(a[n], XmNcursorPositionVisible, False); n++;
      XtSetArg(a[n], XmNshadowThickness, 0); n++;
    }
    c->text = XtCreateWidget("Text", xmTextWidgetClass, w, a, n);
    XtOverrideTranslations(c->text, textTrans);
    XtAddCallback(c->text, XmNfocusCallback, textFocus, w);
    XtAddCallback(c->text, XmNlosingFocusCallback, textLosingFocus, w);
    n = 0;
    XtSetArg(a[n], XmNtraversalOn, False); n++;
    XtSetArg(a[n], XmNhighlightThickness, 0); n++;
    XtSetArg(a[n], XmNnavigationType, XmNONE); n++;
    // The button's normal GC takes its colour from the foreground, and drawArrow fills the arrow
    // with that GC. Using the background colour here makes the arrow's inside blend with the box.
    XtSetArg(a[n], XmNforeground, w->core.background_pixel); n++;
    // Unless the box's shadow is raised, the arrow gets a raised shadow of its own and the text
    // none. The box's vertical margin moves into the text, so a text margin of 2 and a box margin
    // of 3 make 5, and both box margins become 0 so that layout does not count them again.
    if (c->shadowType != XmSHADOW_OUT) {
      XtSetArg(a[n], XmNshadowThickness, shadowOf(w)); n++;
      XtSetArg(a[n], XmNshadowType, XmSHADOW_OUT); n++;
      Dimension mh = 0;
      XtVaGetValues(c->text, XmNmarginHeight, &mh, NULL);
      XtVaSetValues(c->text, XmNshadowThickness, 0, XmNmarginHeight, mh + c->marginHeight, NULL);
      c->marginHeight = c->marginWidth = 0;
    } else {
      XtSetArg(a[n], XmNshadowThickness, 0); n++;
    }
    c->arrow = XtCreateManagedWidget("Button", xmDrawnButtonWidgetClass, w, a, n);
    XtOverrideTranslations(c->arrow, arrowTrans);
    XtAddCallback(c->arrow, XmNexposeCallback, arrowExpose, w);
    XtManageChild(c->text);
  }
  n = 0;
  // The window manager must neither decorate nor place the list, and the shell is not to resize
  // itself: popUp and SetValues set its geometry.
  XtSetArg(a[n], XmNoverrideRedirect, True); n++;
  XtSetArg(a[n], XmNallowShellResize, False); n++;
  XtSetArg(a[n], XmNnavigationType, XmNONE); n++;
  c->shell = XtCreatePopupShell("Shell", vendorShellWidgetClass, w, a, n);
  XtAddCallback(c->shell, XmNdestroyCallback, shellGone, w);
  Widget frame = XtVaCreateManagedWidget("", xmFrameWidgetClass, c->shell, XmNshadowType, XmSHADOW_OUT,
                                         XmNmarginWidth, 0, XmNmarginHeight, 0, NULL);
  n = 0;
  XtSetArg(a[n], XmNselectionPolicy, XmBROWSE_SELECT); n++;
  XtSetArg(a[n], XmNautomaticSelection, True); n++;
  XtSetArg(a[n], XmNitemCount, c->itemCount); n++;
  XtSetArg(a[n], XmNitems, c->items); n++;
  XtSetArg(a[n], XmNvisibleItemCount, std::max(1, c->visibleItemCount)); n++;
  XtSetArg(a[n], XmNlistSizePolicy, XmVARIABLE); n++;
  XtSetArg(a[n], XmNnavigationType, XmNONE); n++;
  XtSetArg(a[n], XmNborderWidth, 0); n++;
  XtSetArg(a[n], XmNlistSpacing, 0); n++;
  XtSetArg(a[n], XmNspacing, 0); n++;
  XtSetArg(a[n], XmNvisualPolicy, XmVARIABLE); n++;
  XtSetArg(a[n], XmNlistMarginWidth, c->listMarginWidth); n++;
  XtSetArg(a[n], XmNlistMarginHeight, c->listMarginHeight); n++;
  // The call puts a scrolled window between frame and list. Other functions depend on this chain:
  // the list's parent is the scrolled window, and that one's parent is the frame.
  c->list = XmCreateScrolledList(frame, (String) "List", a, n);
  Widget sw = XtParent(c->list);
  Widget bars[2] = {NULL, NULL};
  XtVaGetValues(sw, XmNverticalScrollBar, &bars[0], XmNhorizontalScrollBar, &bars[1], NULL);
  Pixel fg, top, bottom, select;
  XmGetColors(XtScreen(frame), frame->core.colormap, frame->core.background_pixel, &fg, &top, &bottom, &select);
  for (Widget b : bars)
    if (b) {
      XtVaSetValues(b, XmNbackground, frame->core.background_pixel, XmNtroughColor, select, NULL);
      // The bars have windows of their own, so shellEvent is reached through this handler, ahead
      // of the bar's own translations.
      XtInsertEventHandler(b, ButtonPressMask | ButtonReleaseMask, False, scrollBarButton, w, XtListHead);
    }
  XtOverrideTranslations(c->list, listTrans);
  XtVaSetValues(c->list, XmNshadowThickness, 0, NULL);
  if (c->selectedPosition != 0) {
    // A given item takes precedence over a given position. If it is found, the position is stored
    // and the pointer cleared, so that showItem fetches the list's own string. If not, the box
    // keeps a copy with position 0, because the caller may free its string.
    int pos = c->selectedItem ? XmListItemPos(c->list, c->selectedItem) : c->selectedPosition;
    if (c->selectedItem && !pos) {  // not in the list: the box keeps its own copy
      c->ownItem = XmStringCopy(c->selectedItem);
      c->selectedItem = c->ownItem;
      c->selectedPosition = 0;
    } else if (pos) {
      c->selectedPosition = pos;
      XmListSelectPos(c->list, pos, False);
      c->selectedItem = NULL;
    }
  } else if (c->selectedItem) {
    c->ownItem = XmStringCopy(c->selectedItem);
    c->selectedItem = c->ownItem;
  }
  XtManageChild(c->list);
  // Realized now, while still popped down, so that the list and the bars have the windows that the
  // grabs and the comparisons in shellEvent use.
  XtRealizeWidget(c->shell);
  XtAddCallback(c->list, XmNdefaultActionCallback, listDefaultAction, w);
  // The list has copied the items. The fields now point to its array instead of the caller's, and
  // SetValues compares new values against that.
  XtVaGetValues(c->list, XmNitems, &c->items, XmNitemCount, &c->itemCount, NULL);
  showItem(w, c->selectedItem);
  if (c->comboBoxType != XjtPOPUP_LIST) preferredSize(w);
}

// The pending work procedure goes first, since it would otherwise run later with a widget that no
// longer exists. popDown then releases grabs that are still held, and the private item is freed
// last.
static void Destroy(Widget w) {
  if (CB(w).grabWork) XtRemoveWorkProc(CB(w).grabWork);
  CB(w).grabWork = 0;
  popDown(w, NULL);
  freeOwnItem(w);
  XtRemoveAllCallbacks(w, (String)XmNactivateCallback);
  XtRemoveAllCallbacks(w, (String)XmNselectionCallback);
  XtRemoveAllCallbacks(w, (String)XmNfocusCallback);
  XtRemoveAllCallbacks(w, (String)XmNlosingFocusCallback);
}

static void Resize(Widget w) { layout(w); }

static void drawHighlight(Widget w) {
  if (!XtIsRealized(w)) return;
  XjtComboBoxPart *c = &CB(w);
  int ht = c->highlightThickness;
  if (!ht) return;
  XmManagerWidget mw = (XmManagerWidget)w;
  // The border is drawn or cleared according to the state bit, not the real focus, so textFocus
  // and textLosingFocus change the bit before they call this.
  if (c->state & CB_TEXT_FOCUS)
    XmeDrawHighlight(XtDisplay(w), XtWindow(w), mw->manager.highlight_GC, 0, 0, w->core.width,
                     w->core.height, ht);
  else
    XmeClearBorder(XtDisplay(w), XtWindow(w), 0, 0, w->core.width, w->core.height, ht);
}

static void Redisplay(Widget w, XEvent *, Region) {
  XjtComboBoxPart *c = &CB(w);
  XmManagerWidget mw = (XmManagerWidget)w;
  int ht = c->highlightThickness, st = shadowOf(w);
  if (st)
    XmeDrawShadows(XtDisplay(w), XtWindow(w), mw->manager.top_shadow_GC, mw->manager.bottom_shadow_GC,
                   ht, ht, w->core.width - 2 * ht, w->core.height - 2 * ht, st, c->shadowType);
  int f = ht + st;
  // The arrow's strip is left out of the area to be cleared: for a box 200 wide with a border of 4
  // and an arrow of 18, 174 pixels are cleared, starting after the arrow when it is at the left.
  int aw = c->arrow && c->comboBoxType != XjtPOPUP_LIST ? c->arrow->core.width : 0;
  int iw = (int)w->core.width - 2 * f - aw, ih = (int)w->core.height - 2 * f;
  if (iw > 0 && ih > 0) {
    int x = c->arrowPlacement == XjtARROW_LEFT ? f + aw : f;
    XClearArea(XtDisplay(w), XtWindow(w), x, f, iw, ih, False);
  }
  drawHighlight(w);
}

// Passes changed resources to the children and then brings selection and size up to date. The
// order matters: the list gets its new items before a position or item is looked up in them, and
// the private copy is freed only once the new position has proved valid.
static Boolean SetValues(Widget cur, Widget, Widget w, ArgList, Cardinal *) {
  XjtComboBoxPart *o = &CB(cur);
  XjtComboBoxPart *c = &CB(w);
  validate(w);
  c->text = o->text;
  Arg a[4];
  Cardinal n = 0;
  bool listChanged = false;
  // Items are compared by pointer. Handing over a different array replaces the contents, and the
  // count goes along in the same call so that the list does not read the new array with the old
  // count.
  if (c->items != o->items) {
    XtSetArg(a[n], XmNitems, c->items); n++;
    XtSetArg(a[n], XmNitemCount, std::max(0, c->itemCount)); n++;
    listChanged = true;
  } else if (c->itemCount != o->itemCount) {
    XtSetArg(a[n], XmNitemCount, std::max(0, c->itemCount)); n++;
    listChanged = true;
  }
  if (c->visibleItemCount != o->visibleItemCount) {
    XtSetArg(a[n], XmNvisibleItemCount, std::max(1, c->visibleItemCount)); n++;
    listChanged = true;
  }
  if (n) XtSetValues(c->list, a, n);
  if (listChanged) {
    XtVaGetValues(c->list, XmNitems, &c->items, XmNitemCount, &c->itemCount, NULL);
    Widget frame = XtParent(XtParent(c->list));
    XtWidgetGeometry g;
    XtQueryGeometry(frame, NULL, &g);
    // The shell does not follow its contents by itself, so it is resized to what the frame now
    // prefers.
    if (g.request_mode & (CWWidth | CWHeight))
      XtResizeWidget(c->shell, (g.request_mode & CWWidth) ? g.width : frame->core.width,
                     (g.request_mode & CWHeight) ? g.height : frame->core.height, 0);
  }
  if (c->text && c->comboBoxType != o->comboBoxType) {
    if (c->comboBoxType == XjtDROP_DOWN_COMBO_BOX)
      XtVaSetValues(c->text, XmNeditable, True, XmNcursorPositionVisible, True,
                    XmNshadowThickness, c->shadowType == XmSHADOW_OUT ? shadowOf(w) : 0, NULL);
    else if (c->comboBoxType == XjtDROP_DOWN_LIST)
      XtVaSetValues(c->text, XmNeditable, False, XmNcursorPositionVisible, False, XmNshadowThickness, 0, NULL);
  }
  if (c->text && (c->columns != o->columns || c->maxLength != o->maxLength))
    XtVaSetValues(c->text, XmNcolumns, c->columns, XmNmaxLength, c->maxLength, NULL);
  if ((listChanged || c->comboBoxType != o->comboBoxType || c->selectedPosition != o->selectedPosition ||
       c->selectedItem != o->selectedItem) && c->selectedPosition != 0) {
    // An item that was just set decides the position; otherwise the position does. A position
    // outside the list leaves the selection and the text as they were, and position 0 skips this
    // step altogether.
    int pos = c->selectedItem && c->selectedItem != o->selectedItem ? XmListItemPos(c->list, c->selectedItem)
                                                                      : c->selectedPosition;
    int count = 0;
    listItems(w, &count);
    if (pos >= 1 && pos <= count) {
      XmListSelectPos(c->list, pos, False);
      c->selectedPosition = pos;
      if (c->selectedItem == o->ownItem && o->ownItem) freeOwnItem(w);
      showItem(w, listItems(w, NULL)[pos - 1]);
    }
  }
  // These values change the space around the children, so a new size is requested from the parent.
  // A popup list shows no children in the box and is left out.
  if ((c->comboBoxType != o->comboBoxType || c->marginHeight != o->marginHeight ||
       c->marginWidth != o->marginWidth || shadowOf(w) != shadowOf(cur) ||
       c->highlightThickness != o->highlightThickness || c->arrowPlacement != o->arrowPlacement ||
       c->arrowSpacing != o->arrowSpacing) && c->comboBoxType != XjtPOPUP_LIST) {
    preferredSize(w);
    drawArrow(w);
  }
  return False;
}

static XtGeometryResult GeometryManager(Widget child, XtWidgetGeometry *req, XtWidgetGeometry *) {
  Widget w = XtParent(child);
  // The arrow's size follows from the box's height, so just the text may ask for another size. The
  // wish is stored in the text's record, and preferredSize then fits the box around it.
  if (child != CB(w).text) return XtGeometryNo;
  if (!(req->request_mode & (CWWidth | CWHeight))) return XtGeometryNo;
  if (req->request_mode & CWWidth) child->core.width = req->width;
  if (req->request_mode & CWHeight) child->core.height = req->height;
  preferredSize(w);
  drawArrow(w);
  return XtGeometryYes;
}

static void ChangeManaged(Widget w) {
  layout(w);
  XmeNavigChangeManaged(w);
}

// ---------------------------------------------------------------- callbacks of the children

static void textFocus(Widget, XtPointer box, XtPointer call) {
  Widget w = (Widget)box;
  CB(w).state |= CB_TEXT_FOCUS;
  drawHighlight(w);
  XmAnyCallbackStruct *cbs = (XmAnyCallbackStruct *)call;
  callCallbacks(w, CB(w).focusCallback, XmCR_FOCUS, cbs ? cbs->event : NULL);
}

static void textLosingFocus(Widget, XtPointer box, XtPointer call) {
  Widget w = (Widget)box;
  // The bit stands for a focus gain that was reported, so a loss without one before it is not
  // passed on to the callbacks.
  if (!(CB(w).state & CB_TEXT_FOCUS)) return;
  CB(w).state &= ~CB_TEXT_FOCUS;
  XmAnyCallbackStruct *cbs = (XmAnyCallbackStruct *)call;
  callCallbacks(w, CB(w).losingFocusCallback, XmCR_LOSING_FOCUS, cbs ? cbs->event : NULL);
  // Opening the list takes the focus from the text, but the user is still working with this box;
  // the highlight therefore stays until popDown returns the focus.
  if (!(CB(w).state & CB_POPPED_UP)) drawHighlight(w);
}

static void listDefaultAction(Widget, XtPointer box, XtPointer call) {
  Widget w = (Widget)box;
  XmListCallbackStruct *cbs = (XmListCallbackStruct *)call;
  XjtComboBoxPart *c = &CB(w);
  // The list counts from 1 and so does selectedPosition; only the array index is one less.
  // Position and text are updated first because callCallbacks reads them.
  c->selectedPosition = cbs->item_position;
  showItem(w, listItems(w, NULL)[cbs->item_position - 1]);
  // The list is closed before the selection callbacks run, so a callback may open a dialog without
  // the grabs in its way.
  if (cbs->reason == XmCR_DEFAULT_ACTION) popDown(w, cbs->event);
  if (!(c->state & CB_POPPED_UP)) callCallbacks(w, c->selectionCallback, XjtCR_COMBO_SELECT, cbs->event);
}

static void scrollBarButton(Widget, XtPointer box, XEvent *ev, Boolean *cont) {
  Widget w = (Widget)box;
  if (!(CB(w).state & CB_POPPED_UP)) return;
  Boolean more = True;
  shellEvent(NULL, box, ev, &more);
  // Only a release can be stopped here. A press goes on to the scroll bar even after shellEvent
  // has dealt with it, or the bar would not start to scroll.
  if (ev->type == ButtonRelease && !more) *cont = False;
}

// ---------------------------------------------------------------- class record

XjtComboBoxClassRec xjtComboBoxClassRec = {
  { // core
    (WidgetClass)&xmManagerClassRec, (String) "XjtComboBox", sizeof(XjtComboBoxRec),
    ClassInitialize, NULL, False, Initialize, NULL, XtInheritRealize, actions, XtNumber(actions),
    resources, XtNumber(resources), NULLQUARK, True, XtExposeCompressMaximal, True, False, Destroy,
    Resize, Redisplay, SetValues, NULL, XtInheritSetValuesAlmost, NULL, NULL, XtVersion, NULL,
    boxTranslations, XtInheritQueryGeometry, XtInheritDisplayAccelerator, NULL},
  { // composite
    GeometryManager, ChangeManaged, XtInheritInsertChild, XtInheritDeleteChild, NULL},
  { // constraint
    NULL, 0, sizeof(XmManagerConstraintRec), NULL, NULL, NULL, NULL},
  { // manager
    XtInheritTranslations, synResources, XtNumber(synResources), NULL, 0,
    XmInheritParentProcess, NULL},
  { // combo box
    NULL},
};

WidgetClass xjtComboBoxWidgetClass = (WidgetClass)&xjtComboBoxClassRec;

// ---------------------------------------------------------------- public functions

Widget XjtCreateComboBox(Widget parent, String name, ArgList args, Cardinal count) {
  return XtCreateWidget(name, xjtComboBoxWidgetClass, parent, args, count);
}

// These return NULL for a widget of another class, and for a popup list the text and arrow are
// NULL as well.
Widget XjtComboBoxGetText(Widget w) { return isCombo(w) ? CB(w).text : NULL; }
Widget XjtComboBoxGetList(Widget w) { return isCombo(w) ? CB(w).list : NULL; }
Widget XjtComboBoxGetShell(Widget w) { return isCombo(w) ? CB(w).shell : NULL; }
Widget XjtComboBoxGetArrow(Widget w) { return isCombo(w) ? CB(w).arrow : NULL; }

// For programs that change the list widget directly: the box does not notice such changes until
// this is called.
void XjtComboBoxUpdate(Widget w) {
  if (isCombo(w)) resync(w);
}

void XjtComboBoxAddItem(Widget w, XmString item, int position, Boolean unique) {
  if (!isCombo(w) || !item) return;
  if (unique && XmListItemExists(CB(w).list, item)) return;
  XmListAddItem(CB(w).list, item, position);
  resync(w);
}

void XjtComboBoxDeletePos(Widget w, int position, Boolean notify) {
  if (!isCombo(w) || w->core.being_destroyed) return;
  XjtComboBoxPart *c = &CB(w);
  int n = 0;
  listItems(w, &n);
  if (position < 1 || position > n) return;
  bool wasSelected = position == c->selectedPosition;
  // A neighbour is selected before the item goes, so that resync finds a selection. Deleting 3 of
  // 5 selects 2; deleting 1 selects 2, which then moves up to 1. When the last remaining item
  // goes, nothing is selected and the text ends up empty. Deleting an item that is not selected
  // calls no callbacks even with notify set.
  if (wasSelected) {
    XmListDeselectAllItems(c->list);
    if (n > 1) XmListSelectPos(c->list, position == 1 ? 2 : position - 1, False);
  }
  XmListDeletePos(c->list, position);
  resync(w);
  if (notify && wasSelected) callCallbacks(w, c->selectionCallback, XjtCR_COMBO_SELECT, NULL);
}

void XjtComboBoxDeleteItem(Widget w, XmString item, Boolean notify) {
  if (!isCombo(w) || w->core.being_destroyed || !item) return;
  int pos = XmListItemPos(CB(w).list, item);
  if (pos) XjtComboBoxDeletePos(w, pos, notify);
}

void XjtComboBoxDeleteAllItems(Widget w) {
  if (!isCombo(w) || w->core.being_destroyed) return;
  XmListDeleteAllItems(CB(w).list);
  resync(w);
}

int XjtComboBoxSetItem(Widget w, XmString item) {
  if (!isCombo(w)) return -1;
  // The search comes before the list is touched, so an unknown item returns 0 and leaves the
  // selection alone. -1 means that the widget is not a combo box. No callbacks are called.
  int pos = item ? XmListItemPos(CB(w).list, item) : 0;
  if (!pos) return 0;
  XmListDeselectAllItems(CB(w).list);
  XmListSelectPos(CB(w).list, pos, False);
  resync(w);
  return pos;
}

int XjtComboBoxSelectPos(Widget w, int position, Boolean notify) {
  if (!isCombo(w)) return -1;
  XmListDeselectAllItems(CB(w).list);
  XmListSelectPos(CB(w).list, position, False);
  // resync reads the new selection back from the list and updates position, item and text, so the
  // callbacks below report the new state.
  resync(w);
  if (notify) callCallbacks(w, CB(w).selectionCallback, XjtCR_COMBO_SELECT, NULL);
  return position;
}

int XjtComboBoxSelectItem(Widget w, XmString item, Boolean notify) {
  if (!isCombo(w)) return -1;
  int pos = item ? XmListItemPos(CB(w).list, item) : 0;
  if (!pos) return 0;
  return XjtComboBoxSelectPos(w, pos, notify);
}

int XjtComboBoxReplaceItem(Widget w, XmString oldItem, XmString newItem) {
  if (!isCombo(w)) return -1;
  // Equal strings count as nothing to replace and give 0, the same result as an old item that is
  // not in the list.
  if (!oldItem || !newItem || XmStringCompare(oldItem, newItem)) return 0;
  int pos = XmListItemPos(CB(w).list, oldItem);
  if (!pos) return 0;
  XmString one[1] = {newItem};
  XmListReplaceItemsPos(CB(w).list, one, 1, pos);
  // Replacing the item makes the borrowed pointer to the old string stale, so the selected item is
  // fetched again and the text follows.
  if (pos == CB(w).selectedPosition) showItem(w, listItems(w, NULL)[pos - 1]);
  return pos;
}

void XjtComboBoxPopupList(Widget w, Position x, Position y) {
  if (!isCombo(w)) return;
  XjtComboBoxPart *c = &CB(w);
  int n = 0;
  listItems(w, &n);
  if (c->comboBoxType != XjtPOPUP_LIST && n > 0) return;
  Widget sw = XtParent(c->list), frame = XtParent(sw);
  XtWidgetGeometry g;
  XtQueryGeometry(frame, NULL, &g);
  Dimension fw = (g.request_mode & CWWidth) ? g.width : frame->core.width;
  Dimension fh = (g.request_mode & CWHeight) ? g.height : frame->core.height;
  XtResizeWidget(frame, fw, fh, 0);
  if (n > 0) showPosition(w, std::max(1, c->selectedPosition));
  Position rx, ry;
  XtTranslateCoords(w, x, y, &rx, &ry);
  int sw2 = WidthOfScreen(XtScreen(w)), sh = HeightOfScreen(XtScreen(w));
  // Moves the list back onto the screen: at x 950 with a width of 120 on a screen of 1024 it
  // starts at 904. A list larger than the screen starts at 0.
  if (rx + fw > sw2) rx = std::max(0, sw2 - (int)fw);
  if (ry + fh > sh) ry = std::max(0, sh - (int)fh);
  XtConfigureWidget(c->shell, rx, ry, fw, fh, 0);
  XtPopup(c->shell, XtGrabNone);
  if (!c->grabWork) c->grabWork = XtAppAddWorkProc(XtWidgetToApplicationContext(w), grabSetup, w);
}

// Acts on a click given by its x coordinate in the box; y plays no part. In a drop-down list the
// whole width opens the list, in the other types just the arrow's columns do. Elsewhere an
// editable text gets its cursor at that x, measured at half its height. The result is 0 only for a
// widget that is not a combo box.
int XjtComboBoxProcessXY(Widget w, Position x, Position) {
  if (!isCombo(w)) return 0;
  XjtComboBoxPart *c = &CB(w);
  if (!c->text || !c->arrow) return 1;
  bool onArrow = x >= c->arrow->core.x && x < c->arrow->core.x + (int)c->arrow->core.width;
  if ((c->comboBoxType == XjtDROP_DOWN_LIST && x >= 0 && x < (int)w->core.width) || onArrow) {
    if (XtIsSensitive(c->arrow)) popUp(w, NULL);
    return 1;
  }
  Boolean editable = False;
  XtVaGetValues(c->text, XmNeditable, &editable, NULL);
  if (editable) {
    XmTextPosition pos = XmTextXYToPos(c->text, x - c->text->core.x, c->text->core.height / 2);
    XmTextSetInsertionPosition(c->text, pos);
  }
  return 1;
}
