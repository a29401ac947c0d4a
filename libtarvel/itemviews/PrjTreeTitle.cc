// XmPrjTree title bar: the title widget, the layout and drawing of the
// headers, resizing, sorting and scrolling with the pointer, and moving
// columns by dragging a header onto another one.
#include <Xm/XmP.h>
#include <Xm/DrawP.h>
#include <Xm/DrawnB.h>
#include <Xm/PrimitiveP.h>
#include <Xm/ScrolledW.h>
#include <Xm/DragDrop.h>
#include <Xm/Display.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "itemviews/PrjTreeI.h"
#include "toolkit/later.h"
#include "toolkit/colors.h"

// Draws a row of column headers above the tree and turns presses, motion and drops on it into
// sorting, resizing, scrolling and reordering of columns. layoutHeaders gives each shown column
// its x, counted from the first shown one; drawing and the pointer tests read those values, so it
// must run after any change to the columns or to firstShown. A press goes through TitleArm,
// TitleMotion and TitleDisarm, which share pressedColumn, resizeLineX and interactionFlags. A
// header drag carries only a window and a column number, and the move itself is made later from
// the event loop. ptMakeTitle sets up the widget, its GCs and callbacks, and ptFreeTitle gives
// them back.
static const char *titleDragXpm[] = {
  "16 16 3 1", "  c None", "# c #303030", ". c white",
  "                ", " ############## ", " #............# ", " #.##########.# ",
  " #............# ", " ############## ", " #............# ", " #............# ",
  " #............# ", " #............# ", " #............# ", " #............# ",
  " #............# ", " #............# ", " ############## ", "                "};

// Indexes into titleGC. The first two GCs come from the Xt cache and the last two are private,
// which decides how ptFreeTitle lets go of them.
enum { TGC_ARROW, TGC_INSENSITIVE, TGC_RESIZE, TGC_TEXT };
// Bits of interactionFlags: a press sets TI_ARMED, and TI_RESIZING joins it once the pointer is on
// a column edge.
enum { TI_ARMED = 1, TI_RESIZING = 2 };

// What a header drag carries: the title's window and the column number.
struct TitleDragData {
  // Compared on arrival, so that a header from another tree's title is refused.
  Window title;
  int column;
};
// A drop in progress: the tree and the column dropped on.
struct TitleDrop {
  Widget tree;
  // Kept as a number, not a pointer, since the columns may change before the drop is finished.
  int target;
};

// The link back to the tree is the userData set in ptMakeTitle. NULL comes back when that is no
// tree, and the actions then do nothing.
static Widget treeOfTitle(Widget title) {
  XtPointer ud = NULL;
  XtVaGetValues(title, XmNuserData, &ud, NULL);
  Widget t = (Widget)ud;
  return t && XtIsSubclass(t, xmPrjTreeWidgetClass) ? t : NULL;
}

// The record hangs on the column list, so without columns there is none and the result is NULL.
static XmPrjTreeTitleBar *barOf(Widget w) {
  XmPrjTreePart *m = ptM(w);
  return m->columns ? (XmPrjTreeTitleBar *)m->columns->user_data : NULL;
}

static Dimension titleShadow(Widget title) { return ((XmPrimitiveWidget)title)->primitive.shadow_thickness; }

// Left edge of the headers in the title (lined up with the table's columns).
static int headerStart(Widget w) { return ptShadow(w) + PT(w).treeMarginWidth; }

static bool lastShown(l_node *n) {
  for (n = n->next; n; n = n->next)
    if (((XmPrjTreeColumnRec *)n->data)->number >= 0) return false;
  return true;
}

// ---------------------------------------------------------------- layout and drawing

// Limit of the headers: the left scroll arrow, else the title's inner right edge.
static int headerLimit(Widget w) {
  Widget t = PT(w).titleWidget;
  XmPrjTreeTitleBar *bar = barOf(w);
  XmPrjTreePart *m = ptM(w);
  // Counts hidden columns too. leftArrowX must already be set, which is why layoutHeaders computes
  // the arrows before it asks for the limit.
  if (m->useTitleScrolling && m->columns->count > 1) return bar->leftArrowX;
  return (int)t->core.width - titleShadow(t);
}

// Places the headers: x of every shown column, arrows, active flags.
static void layoutHeaders(Widget w) {
  XmPrjTreePart *m = ptM(w);
  Widget t = PT(w).titleWidget;
  XmPrjTreeTitleBar *bar = barOf(w);
  if (!bar) return;
  int s = titleShadow(t);
  int inner = (int)t->core.height - 2 * s;
  // At most 15 pixels and at least 1, so a very low title still gives a valid size.
  bar->arrowBox = std::max(1, std::min({(int)PT(w).titleHeight, inner, 15}));
  bar->arrowSize = std::max(1, bar->arrowBox - s);
  // With width 300, shadow 2 and a box of 15, the left arrow starts at 265 and the right one at
  // 282; it ends at 297, a pixel short of the shadow.
  bar->leftArrowX = (int)t->core.width - 2 * (s + bar->arrowBox) - 1;
  bar->rightArrowX = bar->leftArrowX + bar->arrowBox + s;
  bar->arrowY = ((int)t->core.height - bar->arrowBox) / 2;
  // Starts at the list head until scrolling or a move picks another column.
  if (!bar->firstShown) bar->firstShown = m->columns->head;
  bar->leftActive = bar->firstShown != m->columns->head;
  bar->rightActive = False;
  bar->shownCount = 0;
  int limit = headerLimit(w), x0 = headerStart(w), x = 0;
  for (l_node *n = bar->firstShown; n; n = n->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    if (c->number < 0) continue;
    c->x = x;
    // The first shown column always counts as shown, however narrow the title. Later ones past the
    // limit keep their x but only light the right arrow.
    if (bar->shownCount && x0 + x >= limit) {
      bar->rightActive = True;
      x += c->width;
      continue;
    }
    bar->shownCount++;
    // A resizable column at the end of the list grows to fill the title: limit 265, x0 4 and x 200
    // make a width of 40 into 61.
    if (!n->next && x0 + x + (int)c->width < limit && (c->flags & 2)) c->width = limit - x0 - x;
    // A header that is cut off also leaves something to scroll to.
    if (x0 + x + (int)c->width > limit) bar->rightActive = True;
    x += c->width;
  }
}

static void drawSortArrow(Widget w, XmPrjTreeColumnRec *c, int hx, int hw, int top, int h) {
  XmPrjTreePart *m = ptM(w);
  Widget t = PT(w).titleWidget;
  XmPrimitiveWidget pw = (XmPrimitiveWidget)t;
  int size = std::min(h - 4, 10);
  // Headers too low or too narrow go without the arrow rather than have it cover them.
  if (size < 4 || hw <= size + 4) return;
  // Points right until a sort has been made, then down for ascending and up for descending.
  unsigned char dir = !m->sortShown ? XmARROW_RIGHT
                      : m->sortDirection == XmSORT_ASCENDING ? XmARROW_DOWN : XmARROW_UP;
  (void)c;
  XmeDrawArrow(XtDisplay(t), XtWindow(t), pw->primitive.top_shadow_GC, pw->primitive.bottom_shadow_GC,
               PT(w).titleGC[TGC_ARROW], hx + hw - size - 3, top + (h - size) / 2, size, size, 1, dir);
}

static void drawHeaders(Widget w) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  Widget t = p->titleWidget;
  // PT_TITLE_REDRAW guards against being entered again while drawing. It is cleared at the end, so
  // no return may be added in between.
  if (!t || !ptShown(t) || (p->flags & PT_TITLE_REDRAW) || !m->columns) return;
  p->flags |= PT_TITLE_REDRAW;
  layoutHeaders(w);
  XmPrjTreeTitleBar *bar = barOf(w);
  Display *dpy = XtDisplay(t);
  Window win = XtWindow(t);
  XmPrimitiveWidget pw = (XmPrimitiveWidget)t;
  int s = titleShadow(t);
  int limit = headerLimit(w), x0 = headerStart(w);
  int top = s, h = (int)t->core.height - 2 * s;
  // Text may not run into the scroll arrows or the shadow. The sizes stay at 1 or more because the
  // fields are unsigned and a negative value would become huge.
  XRectangle clip = {(short)s, (short)s, (unsigned short)std::max(1, limit - s), (unsigned short)std::max(1, h)};
  XSetClipRectangles(dpy, p->titleGC[TGC_TEXT], 0, 0, &clip, 1, Unsorted);
  bool single = m->columns->count == 1;
  for (l_node *n = bar->firstShown; n; n = n->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    if (c->number < 0 || x0 + c->x >= limit) continue;
    // A lone column takes the whole title; others are cut at the limit.
    int hx = x0 + c->x, hw = single ? limit - hx : std::min<int>(c->width, limit - hx);
    if (hw <= 0) continue;
    int tx = hx + p->hPad;
    if (c->buttonIcon && c->buttonIcon->pixmap) {
      XjtIcon *bi = c->buttonIcon;
      XCopyArea(dpy, bi->pixmap, win, p->titleGC[TGC_ARROW], 0, 0, bi->attributes.width,
                bi->attributes.height, hx + 2, top + (h - (int)bi->attributes.height) / 2);
      // The title starts after the button icon: 2 pixels before it and 4 behind it.
      tx = hx + 2 + bi->attributes.width + 4;
    }
    if (c->titleType == XmCELL_ICON && c->titleIcon && c->titleIcon->pixmap) {
      XjtIcon *ic = c->titleIcon;
      // A centred icon is centred in the whole header, without regard to a button at the left.
      int ix = c->titleAlignment == 1 ? hx + (hw - (int)ic->attributes.width) / 2 : tx;
      XCopyArea(dpy, ic->pixmap, win, p->titleGC[TGC_ARROW], 0, 0, ic->attributes.width,
                ic->attributes.height, ix, top + (h - (int)ic->attributes.height) / 2);
    } else {
      bool sortCol = m->useSort && (c->flags & 1) && abs(c->number) == m->sortColumn;
      // The column being sorted by shows its other title string, but only if sorting is on and the
      // column may be sorted.
      XmString str = sortCol ? c->selectTitleString : c->titleString;
      if (str) {
        XmFontList fl = m->titleFontList ? m->titleFontList : m->fontList;
        Dimension sw = 0, sh = 0;
        XmStringExtent(fl, str, &sw, &sh);
        int room = hx + hw - tx - p->hPad;
        unsigned char al = c->titleAlignment == 1 ? XmALIGNMENT_CENTER
                           : c->titleAlignment == 2 ? XmALIGNMENT_END : XmALIGNMENT_BEGINNING;
        // Text that does not fit is drawn from its start, so that the beginning stays readable
        // under any alignment.
        if ((int)sw > room) al = XmALIGNMENT_BEGINNING;
        XRectangle hc = {(short)hx, (short)top, (unsigned short)std::max(1, std::min(hw, limit - hx)),
                         (unsigned short)std::max(1, h)};
        XmStringDraw(dpy, win, fl, str, p->titleGC[TGC_TEXT], tx, top + (h - (int)sh) / 2,
                     std::max(1, room), al, XmSTRING_DIRECTION_L_TO_R, &hc);
      }
    }
    if (abs(c->number) == m->sortColumn && (m->useSort || m->sortShown)) drawSortArrow(w, c, hx, hw, top, h);
    // etched separator at the right edge of every header but the last
    if (!lastShown(n) && hx + hw < limit) {
      // A dark and a light line side by side make the etched look. The dark one is the last pixel
      // of this column.
      int sx = hx + c->width - 1;
      XFillRectangle(dpy, win, pw->primitive.bottom_shadow_GC, sx, top + 2, 1, std::max(1, h - 4));
      XFillRectangle(dpy, win, pw->primitive.top_shadow_GC, sx + 1, top + 2, 1, std::max(1, h - 4));
    }
  }
  if (m->columns->count > 1 && m->useTitleScrolling) {
    for (int i = 0; i < 2; i++) {
      int ax = i ? bar->rightArrowX : bar->leftArrowX;
      bool active = i ? bar->rightActive : bar->leftActive;
      // pressedArrow is 1 for the left arrow and 2 for the right one, 0 for none. A pressed arrow
      // has its two shadow colours exchanged.
      bool pressed = bar->arrowPressed && bar->pressedArrow == i + 1;
      GC top_ = pressed ? pw->primitive.bottom_shadow_GC : pw->primitive.top_shadow_GC;
      GC bottom = pressed ? pw->primitive.top_shadow_GC : pw->primitive.bottom_shadow_GC;
      XmeDrawArrow(dpy, win, top_, bottom, active ? p->titleGC[TGC_ARROW] : p->titleGC[TGC_INSENSITIVE],
                   ax, bar->arrowY, bar->arrowBox, bar->arrowBox, 1, i ? XmARROW_RIGHT : XmARROW_LEFT);
    }
  }
  bar->drawnOnce = True;
  p->flags &= ~PT_TITLE_REDRAW;
}

void ptTitleRedraw(Widget w) {
  // The columns are shared by all views, so each view's title is drawn anew.
  ptForAll(w, [](Widget c) {
    Widget t = PT(c).titleWidget;
    if (!t || !ptShown(t)) return;
    // Zero width and height mean the whole window. False asks for no Expose event, which would
    // lead back here through titleExpose.
    XClearArea(XtDisplay(t), XtWindow(t), 0, 0, 0, 0, False);
    XmPrimitiveWidget pw = (XmPrimitiveWidget)t;
    XmeDrawShadows(XtDisplay(t), XtWindow(t), pw->primitive.top_shadow_GC, pw->primitive.bottom_shadow_GC,
                   0, 0, t->core.width, t->core.height, titleShadow(t), XmSHADOW_ETCHED_IN);
    drawHeaders(c);
  });
}

static void titleExpose(Widget, XtPointer tree, XtPointer) { ptTitleRedraw((Widget)tree); }

// Both the title and the tree show the column-resize line at x.
static void drawResizeLine(Widget w, int x) {
  XmPrjTreePart *p = &PT(w);
  // The GC inverts, so drawing twice at the same x removes the line. Callers must repeat the old x
  // before they move on; a negative x means there is no line.
  if (x < 0 || !p->titleGC[TGC_RESIZE]) return;
  Display *dpy = XtDisplay(w);
  if (p->titleWidget && XtIsRealized(p->titleWidget))
    XDrawLine(dpy, XtWindow(p->titleWidget), p->titleGC[TGC_RESIZE], x, 0, x, p->titleWidget->core.height);
  if (XtIsRealized(w)) XDrawLine(dpy, XtWindow(w), p->titleGC[TGC_RESIZE], x, 0, x, w->core.height);
}

// ---------------------------------------------------------------- headers under the pointer

// The shown column whose header spans x, or NULL.
static l_node *headerAt(Widget w, int x) {
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeTitleBar *bar = barOf(w);
  // Points on the scroll arrows or beyond belong to no header.
  if (!bar || x >= headerLimit(w)) return NULL;
  int x0 = headerStart(w);
  for (l_node *n = bar->firstShown; n; n = n->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    if (c->number < 0 || x0 + c->x >= headerLimit(w)) continue;
    // The last header reaches to the limit, so the empty space behind it also answers for it.
    int right = lastShown(n) || m->columns->count == 1 ? headerLimit(w) : x0 + c->x + c->width;
    if (x >= x0 + c->x && x < right) return n;
  }
  return NULL;
}

// The shown column before N, or NULL.
static l_node *shownBefore(Widget w, l_node *n) {
  XmPrjTreeTitleBar *bar = barOf(w);
  l_node *prev = NULL;
  // Begins at firstShown, so a column scrolled out on the left is not found and the first shown
  // one has no predecessor.
  for (l_node *k = bar->firstShown; k && k != n; k = k->next)
    if (((XmPrjTreeColumnRec *)k->data)->number >= 0) prev = k;
  return prev;
}

// The header whose left edge lies within a pixel of x (not the first shown).
static l_node *edgeAt(Widget w, int x) {
  XmPrjTreeTitleBar *bar = barOf(w);
  int x0 = headerStart(w);
  for (l_node *n = bar->firstShown; n; n = n->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    // The first shown header is left out because no column to its left is on screen to be resized.
    if (c->number < 0 || n == bar->firstShown) continue;
    if (abs(x - (x0 + c->x)) <= 1 && x < headerLimit(w)) return n;
  }
  return NULL;
}

// Returns 1 for the left arrow, 2 for the right one and 0 for neither, whether or not the arrow is
// active.
static int arrowAt(Widget w, int x, int y) {
  XmPrjTreeTitleBar *bar = barOf(w);
  XmPrjTreePart *m = ptM(w);
  if (!m->useTitleScrolling || m->columns->count < 2) return 0;
  if (y < bar->arrowY || y >= bar->arrowY + bar->arrowBox) return 0;
  if (x >= bar->leftArrowX && x < bar->leftArrowX + bar->arrowBox) return 1;
  if (x >= bar->rightArrowX && x < bar->rightArrowX + bar->arrowBox) return 2;
  return 0;
}

// ---------------------------------------------------------------- title actions

// Rectangle of a header's button (its icon with a frame of 2 pixels), or an
// empty one when the header has no button or it lies past the limit.
static XRectangle buttonRect(Widget w, XmPrjTreeColumnRec *c) {
  XRectangle r = {0, 0, 0, 0};
  Widget t = PT(w).titleWidget;
  if (!c->buttonIcon || c->number < 0) return r;
  int s = titleShadow(t), h = (int)t->core.height - 2 * s;
  int hx = headerStart(w) + c->x;
  int iw = c->buttonIcon->attributes.width, ih = c->buttonIcon->attributes.height;
  // The button must fit whole, frame included; one that is cut by the limit does not react.
  if (hx + iw + 4 > headerLimit(w)) return r;
  r.x = hx;
  // Matches drawHeaders: with title height 24, shadow 2 and an icon 12 high, the icon is at y 6
  // and its frame at y 4, 16 high.
  r.y = s + (h - ih) / 2 - 2;
  r.width = iw + 4;
  r.height = ih + 4;
  return r;
}

static bool inRect(const XRectangle &r, int x, int y) {
  // A width of 0 marks the empty rectangle, which contains no point.
  return r.width && x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Draws a header button's frame: STATE 0 normal, 1 pressed, 2 armed.
static void drawButtonFrame(Widget w, XmPrjTreeColumnRec *c, int state) {
  Widget t = PT(w).titleWidget;
  if (!t || !XtIsRealized(t)) return;
  XRectangle r = buttonRect(w, c);
  if (!r.width) return;
  XmPrimitiveWidget pw = (XmPrimitiveWidget)t;
  Display *dpy = XtDisplay(t);
  // The old frame is wiped first, which is all that state 0 needs.
  XmeClearBorder(dpy, XtWindow(t), r.x, r.y, r.width, r.height, 2);
  if (state == 1)
    XmeDrawShadows(dpy, XtWindow(t), pw->primitive.top_shadow_GC, pw->primitive.bottom_shadow_GC, r.x, r.y,
                   r.width, r.height, 1, XmSHADOW_IN);
  else if (state == 2) {
    XmeDrawHighlight(dpy, XtWindow(t), PT(w).titleGC[TGC_TEXT], r.x, r.y, r.width, r.height, 1);
    XmeDrawShadows(dpy, XtWindow(t), pw->primitive.top_shadow_GC, pw->primitive.bottom_shadow_GC, r.x + 1, r.y + 1,
                   r.width - 2, r.height - 2, 1, XmSHADOW_OUT);
  }
}

// Pointer over the header buttons: arms the button under it, disarms one it
// left. Returns true when the motion belonged to a button.
static bool buttonMotion(Widget w, int x, int y) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreeTitleBar *bar = barOf(w);
  // pressedColumn serves the armed button as well as a pressed header; buttonState tells the two
  // apart.
  if (bar->buttonState && p->pressedColumn) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)p->pressedColumn->data;
    bool in = inRect(buttonRect(w, c), x, y);
    // A pressed button keeps all motion until the release, so neither resizing nor another button
    // can start meanwhile.
    if (bar->buttonState == 1) {  // pressed: the look follows the pointer
      drawButtonFrame(w, c, in ? 1 : 0);
      return true;
    }
    if (in) return true;
    drawButtonFrame(w, c, 0);
    bar->buttonState = 0;
    p->pressedColumn = NULL;
    return true;
  }
  // No button is armed while a header or arrow press is under way.
  if (p->pressedColumn || (p->interactionFlags & TI_ARMED)) return false;
  for (l_node *n = bar->firstShown; n; n = n->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    if (c->number < 0 || !inRect(buttonRect(w, c), x, y)) continue;
    // The pointer may come from a column edge and still show the resize cursor.
    XUndefineCursor(XtDisplay(w), XtWindow(p->titleWidget));
    drawButtonFrame(w, c, 2);
    p->pressedColumn = n;
    bar->buttonState = 2;
    return true;
  }
  return false;
}

// Also bound to the press of button 1, after TitleArm, so a press on an edge starts resizing
// without waiting for a motion.
static void TitleMotion(Widget title, XEvent *ev, String *, Cardinal *) {
  Widget w = treeOfTitle(title);
  if (!w || !ptM(w)->columns) return;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreeTitleBar *bar = barOf(w);
  // Leave and focus events have no usable position; -1000 lies off every header, arrow and button.
  int x = ev->type == MotionNotify ? ev->xmotion.x : ev->type == ButtonPress ? ev->xbutton.x
          : ev->type == LeaveNotify ? -1000 : -1000;
  if (bar->pressedArrow) {
    int y = ev->type == MotionNotify ? ev->xmotion.y : ev->type == ButtonPress ? ev->xbutton.y : -1000;
    // Leaving the pressed arrow lets it spring back and returning presses it again; only the state
    // at release counts.
    unsigned char in = arrowAt(w, x, y) == bar->pressedArrow;
    if (in != bar->arrowPressed) {
      bar->arrowPressed = in;
      ptTitleRedraw(w);
    }
    return;
  }
  if (!(p->interactionFlags & TI_RESIZING)) {
    int y = ev->type == MotionNotify ? ev->xmotion.y : ev->type == ButtonPress ? ev->xbutton.y : -1000;
    if (buttonMotion(w, x, y)) return;
  }
  if (p->interactionFlags & TI_RESIZING) {
    // When the pointer leaves the window, the line stays at its last place.
    if (x != -1000) {
      drawResizeLine(w, p->resizeLineX);
      p->resizeLineX = x;
      drawResizeLine(w, x);
    }
    return;
  }
  l_node *edge = x != -1000 ? edgeAt(w, x) : NULL;
  l_node *left = edge ? shownBefore(w, edge) : NULL;
  // Dragging an edge changes the column on its left, so that column must have the resizable flag.
  if (edge && left && (((XmPrjTreeColumnRec *)left->data)->flags & 2)) {
    XDefineCursor(XtDisplay(title), XtWindow(title), p->sashCursor);
    // A value of 0 or more also tells TitleProcessBtn1 that the pointer is on an edge, so the
    // press is not held back for a drag.
    p->resizeLineX = x;
    if (p->interactionFlags & TI_ARMED) {
      p->interactionFlags |= TI_RESIZING;
      // During a resize pressedColumn is the column to the right of the edge.
      p->pressedColumn = edge;
      drawResizeLine(w, x);
    }
  } else {
    XUndefineCursor(XtDisplay(title), XtWindow(title));
    if (!(p->interactionFlags & TI_RESIZING)) p->resizeLineX = -1;
  }
}

static void TitleArm(Widget title, XEvent *ev, String *, Cardinal *) {
  Widget w = treeOfTitle(title);
  if (!w || !ptM(w)->columns || ev->type != ButtonPress) return;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreeTitleBar *bar = barOf(w);
  // Only a button already armed by motion can be pressed, and the press must still be inside its
  // frame.
  if (bar->buttonState == 2 && p->pressedColumn &&
      inRect(buttonRect(w, (XmPrjTreeColumnRec *)p->pressedColumn->data), ev->xbutton.x, ev->xbutton.y)) {
    bar->buttonState = 1;
    drawButtonFrame(w, (XmPrjTreeColumnRec *)p->pressedColumn->data, 1);
    p->interactionFlags |= TI_ARMED;
    return;
  }
  p->interactionFlags |= TI_ARMED;
  int a = arrowAt(w, ev->xbutton.x, ev->xbutton.y);
  // An inactive arrow takes no press. The code then falls through to headerAt, which finds nothing
  // past the limit.
  if (a && (a == 1 ? bar->leftActive : bar->rightActive)) {
    bar->pressedArrow = a;
    bar->arrowPressed = True;
    ptTitleRedraw(w);
    return;
  }
  p->pressedColumn = ptM(w)->columns->count == 1 ? bar->firstShown : headerAt(w, ev->xbutton.x);
}

// Whether column node N starts before the headers' limit (it is shown).
static bool columnShown(Widget w, l_node *n) {
  XmPrjTreeTitleBar *bar = barOf(w);
  XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
  if (c->number < 0) return false;
  bool after = false;
  for (l_node *k = bar->firstShown; k; k = k->next) after |= k == n;
  // The x of a column before firstShown is left from an earlier layout, so it must not be
  // compared.
  if (!after) return false;
  if (!PT(w).titleWidget) return true;
  return headerStart(w) + c->x < headerLimit(w);
}

// Makes the column before (LEFT) or after the first shown one the first
// shown; an editor whose column went out of sight reopens on the edited
// item's last (LEFT) or first editable cell among the shown columns.
static void scrollColumns(Widget w, bool left) {
  XmPrjTreeTitleBar *bar = barOf(w);
  XmPrjTreePart *m = ptM(w);
  l_node *to = bar->firstShown;
  do to = left ? to->prev : to->next;
  while (to && ((XmPrjTreeColumnRec *)to->data)->number < 0);
  if (!to) return;
  // Noted before the redraw, which may unmanage the editor when its column goes out of sight.
  bool editorShown = m->cellActive && XtParent(m->cellActive) == w && XtIsManaged(m->cellActive);
  bar->firstShown = to;
  layoutHeaders(w);
  ptTitleRedraw(w);
  ptRedrawAll(w, true);
  if (editorShown && !XtIsManaged(m->cellActive) && m->cellNodeId) {
    t_node *n = m->cellNodeId;
    int found = 0;
    // Scrolling left looks from the right end and scrolling right from the left end, so the editor
    // lands near the side where its column vanished.
    for (l_node *c = left ? m->columns->tail : m->columns->head; c && !found; c = left ? c->prev : c->next) {
      if (!columnShown(w, c)) continue;
      int number = ((XmPrjTreeColumnRec *)c->data)->number;
      XmPrjTreeCellRec *cell = ptCellOf(n, number);
      // Relies on the order of the cell types: those from XmCELL_EDIT_TEXT to XmCELL_PUSH_BUTTON
      // are taken as editable.
      if (cell && cell->cellType >= XmCELL_EDIT_TEXT && cell->cellType <= XmCELL_PUSH_BUTTON) found = number;
    }
    if (found) ptOpenEditor(w, n, found, NULL, NULL);
  }
}

void ptTitleShowColumn(Widget w, int column) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeColumnRec *c = FindColumn(w, column);
  if (!p->titleWidget || !c || c->number < 0) return;
  // columnShown needs current positions and a current limit.
  layoutHeaders(w);
  if (columnShown(w, c->listNode)) return;
  // the first column from which the given one fits before the limit
  XmPrjTreeTitleBar *bar = barOf(w);
  int room = headerLimit(w) - headerStart(w);
  l_node *from = c->listNode;
  int width = c->width;
  for (l_node *k = c->listNode->prev; k; k = k->prev) {
    XmPrjTreeColumnRec *kc = (XmPrjTreeColumnRec *)k->data;
    if (kc->number < 0) continue;
    // Goes back from the wanted column while the sum fits: room 300 and widths 120, 100, 150 with
    // the third wanted make the second one first, since 250 fits and 370 does not.
    if (width + (int)kc->width > room) break;
    width += kc->width;
    from = k;
  }
  // A column wider than the room becomes the first shown itself.
  bar->firstShown = from;
  layoutHeaders(w);
  ptTitleRedraw(w);
  if (!p->dontMove) ptRedrawAll(w, true);
  (void)m;
}

static void TitleDisarm(Widget title, XEvent *ev, String *, Cardinal *) {
  Widget w = treeOfTitle(title);
  if (!w || !ptM(w)->columns) return;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeTitleBar *bar = barOf(w);
  if (bar->buttonState == 1 && p->pressedColumn) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)p->pressedColumn->data;
    // Letting go outside the frame, or an event other than a release, cancels the button.
    bool in = ev->type == ButtonRelease && inRect(buttonRect(w, c), ev->xbutton.x, ev->xbutton.y);
    // The press is fully ended before the program's callback runs, so the callback finds the title
    // at rest.
    bar->buttonState = 0;
    p->pressedColumn = NULL;
    p->interactionFlags = 0;
    drawButtonFrame(w, c, 0);
    if (in && c->buttonCallback && c->buttonCallback->proc) {
      XmPrjTreeCallbackStruct cbs = {};
      cbs.reason = XmCR_PRJ_HEADER_BUTTON;
      cbs.event = ev;
      cbs.part = XmPRJ_PART_NONE;
      cbs.column = abs(c->number);
      cbs.cellType = c->titleType;
      c->buttonCallback->proc(w, c->buttonCallback->userData, &cbs);
    }
    return;
  }
  if (bar->pressedArrow) {
    int a = bar->pressedArrow;
    bool in = bar->arrowPressed;
    bar->pressedArrow = 0;
    bar->arrowPressed = False;
    // scrollColumns redraws the title itself when it moves.
    if (in) scrollColumns(w, a == 1);
    else ptTitleRedraw(w);
  } else if (p->interactionFlags & TI_RESIZING) {
    XUndefineCursor(XtDisplay(title), XtWindow(title));
    // Inverts the line a second time and so removes it.
    drawResizeLine(w, p->resizeLineX);
    int lo = ptShadow(w) + m->treeMarginWidth + m->highlightThickness;
    // Keeps the edge inside the title even if the pointer was let go beyond it.
    int x = std::max(lo, std::min((int)p->resizeLineX, (int)title->core.width - lo));
    XmPrjTreeColumnRec *right = (XmPrjTreeColumnRec *)p->pressedColumn->data;
    l_node *leftNode = shownBefore(w, p->pressedColumn);
    if (leftNode) {
      XmPrjTreeColumnRec *left = (XmPrjTreeColumnRec *)leftNode->data;
      int edge = headerStart(w) + right->x;
      // The left column grows by the distance dragged: width 100, old edge 154 and x 180 give 126.
      // It never gets narrower than twice the padding.
      left->width = (Dimension)std::max<int>(2 * m->hPad, (int)left->width + x - edge);
      left->widthShare = 0;
    }
    ptLayout(w);
    ptTitleRedraw(w);
    ptRedrawAll(w, true);
  } else if (m->useSort && p->pressedColumn && ev->type == ButtonRelease &&
             headerAt(w, ev->xbutton.x) == p->pressedColumn) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)p->pressedColumn->data;
    if (c->flags & 1) {
      int number = abs(c->number);
      // A first click sorts ascending, and a click on a column already sorted ascending turns it
      // round. Any other column starts ascending again.
      unsigned char dir = number == m->sortColumn && m->sortShown && m->sortDirection == XmSORT_ASCENDING
                              ? XmSORT_DISCENDING : XmSORT_ASCENDING;
      m->sortColumn = number;
      m->sortDirection = dir;
      // Shows the new arrow before a sort that may take long. The second redraw follows because
      // sorting can set sortShown, which changes the arrow.
      ptTitleRedraw(w);
      _XmPrjTreeSortItems(w, NULL, True, True);
      ptTitleRedraw(w);
    }
  }
  // Every path but the button's ends here, so no press state outlives the release.
  p->pressedColumn = NULL;
  p->resizeLineX = -1;
  p->interactionFlags = 0;
}

// ---------------------------------------------------------------- header drag and drop

static Atom titleItemAtom(Display *dpy) { return XInternAtom(dpy, "_XJT_TREE_TITLE_ITEM", False); }

static Boolean convertTitle(Widget dc, Atom *selection, Atom *target, Atom *type, XtPointer *value,
                            unsigned long *length, int *format) {
  Display *dpy = XtDisplay(dc);
  // Answers for Motif drops only, not for other selections.
  if (*selection != XInternAtom(dpy, "_MOTIF_DROP", False)) return False;
  XtPointer cd = NULL;
  XtVaGetValues(dc, XmNclientData, &cd, NULL);
  TitleDragData *data = (TitleDragData *)cd;
  Atom targets = XInternAtom(dpy, "TARGETS", False);
  if (*target == targets) {
    // Allocated with XtMalloc because the toolkit frees the converted value after the transfer.
    Atom *a = (Atom *)XtMalloc(4 * sizeof(Atom));
    a[0] = targets;
    a[1] = XInternAtom(dpy, "MULTIPLE", False);
    a[2] = XInternAtom(dpy, "TIMESTAMP", False);
    a[3] = titleItemAtom(dpy);
    *value = (XtPointer)a;
    *type = XA_ATOM;
    *length = 4;
    *format = 32;
    return True;
  }
  if (*target == titleItemAtom(dpy) && data) {
    // Format 32 data is passed as an array of long, also where a long has 64 bits.
    long *v = (long *)XtMalloc(2 * sizeof(long));
    v[0] = (long)data->title;
    v[1] = data->column;
    *value = (XtPointer)v;
    *type = titleItemAtom(dpy);
    *length = 2;
    *format = 32;
    return True;
  }
  // Nothing is to be deleted, as the receiving title moves the column itself; an empty answer
  // reports success.
  if (*target == XInternAtom(dpy, "DELETE", False)) {
    *value = NULL;
    *type = XInternAtom(dpy, "NULL", False);
    *length = 0;
    *format = 8;
    return True;
  }
  return False;
}

// convertTitle reads the data while the drop is transferred, so it may be freed only when the
// whole drag is finished.
static void dragDone(Widget, XtPointer data, XtPointer) { XtFree((char *)data); }

// Starts dragging the header under the event's pointer.
static void startHeaderDrag(Widget title, XEvent *ev) {
  Widget w = treeOfTitle(title);
  if (!w || !ptM(w)->columns) return;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  // No drag without an icon, with a single column, or while a header, edge or button is pressed.
  // dragTimerProc clears pressedColumn for this test.
  if (!m->titleDragIcon || m->numColumns == 1 || p->pressedColumn) return;
  l_node *n = headerAt(w, ev->xbutton.x);
  if (!n) return;
  Display *dpy = XtDisplay(title);
  TitleDragData *data = (TitleDragData *)XtMalloc(sizeof(TitleDragData));
  data->title = XtWindow(title);
  // Hidden columns have negative numbers, so numbers are passed on without the sign.
  data->column = abs(((XmPrjTreeColumnRec *)n->data)->number);
  XjtIcon *ic = m->titleDragIcon;
  Arg a[8];
  Cardinal k = 0;
  XtSetArg(a[k], XmNpixmap, ic->pixmap); k++;
  if (ic->mask) { XtSetArg(a[k], XmNmask, ic->mask); k++; }
  XtSetArg(a[k], XmNwidth, ic->attributes.width); k++;
  XtSetArg(a[k], XmNheight, ic->attributes.height); k++;
  XtSetArg(a[k], XmNdepth, title->core.depth); k++;
  XtSetArg(a[k], XmNhotX, ic->attributes.width / 2); k++;
  XtSetArg(a[k], XmNhotY, ic->attributes.height / 2); k++;
  Widget icon = XmCreateDragIcon(title, (String) "titleDragIcon", a, k);
  Atom targets[1] = {titleItemAtom(dpy)};
  k = 0;
  XtSetArg(a[k], XmNexportTargets, targets); k++;
  XtSetArg(a[k], XmNnumExportTargets, 1); k++;
  XtSetArg(a[k], XmNdragOperations, XmDROP_MOVE); k++;
  XtSetArg(a[k], XmNconvertProc, convertTitle); k++;
  XtSetArg(a[k], XmNclientData, data); k++;
  XtSetArg(a[k], XmNsourcePixmapIcon, icon); k++;
  XtSetArg(a[k], XmNcursorForeground, BlackPixelOfScreen(XtScreen(title))); k++;
  XtSetArg(a[k], XmNcursorBackground, WhitePixelOfScreen(XtScreen(title))); k++;
  // Once a drag has begun, the finish callback owns the data; if none was started, it is freed at
  // once.
  Widget dc = XmDragStart(title, ev, a, k);
  if (dc)
    XtAddCallback(dc, XmNdragDropFinishCallback, dragDone, data);
  else
    XtFree((char *)data);
}

// Moves column MOVED in front of TARGET, or after it when TARGET is its right
// neighbour.
static void moveColumn(Widget w, XmPrjTreeColumnRec *moved, XmPrjTreeColumnRec *target) {
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeTitleBar *bar = barOf(w);
  l_list *list = m->columns;
  // Read before the node is cut, since afterwards firstShown could no longer be compared with it.
  bool wasFirst = bar->firstShown == moved->listNode, targetFirst = bar->firstShown == target->listNode;
  // With columns A B C, dropping A on B gives B A C, while dropping C on A gives C A B. Without
  // this case, a drop on the right neighbour would change nothing.
  l_node *before = moved->listNode->next == target->listNode ? target->listNode->next : target->listNode;
  l_cut(list, moved->listNode);
  // The column may sit in another list node afterwards, so listNode and, where it is concerned,
  // firstShown must follow.
  moved->listNode = before ? l_insert_before(list, before, moved) : l_append(list, moved);
  if (targetFirst) bar->firstShown = moved->listNode;
  else if (wasFirst) bar->firstShown = list->head;
  l_label(list->head);
  m->columnsMoved = True;
  ptLayout(w);
  ptTitleRedraw(w);
  ptRedrawAll(w, true);
}

static void moveLater(Widget tree, int moved, int target) {
  if (ptIsTree(tree) && !ptDying(tree)) {
    // Looked up again by number, because tree and columns may have changed since the drop.
    XmPrjTreeColumnRec *a = FindColumn(tree, moved), *b = FindColumn(tree, target);
    if (a && b && a != b) moveColumn(tree, a, b);
  }
}

static void transferDone(Widget, XtPointer closure, Atom *, Atom *type, XtPointer value,
                         unsigned long *length, int *format) {
  TitleDrop *drop = (TitleDrop *)closure;
  Widget w = drop->tree;
  // taken only from this very title, with a column that exists
  if (value && *type == titleItemAtom(XtDisplay(w)) && *format == 32 && *length == 2 && ptIsTree(w) &&
      PT(w).titleWidget && XtIsRealized(PT(w).titleWidget)) {
    long *v = (long *)value;
    int column = (int)v[1];
    // Refuses headers from another title and a column dropped on itself.
    if ((Window)v[0] == XtWindow(PT(w).titleWidget) && column != drop->target && FindColumn(w, column) &&
        FindColumn(w, drop->target)) {
      // Copied out because drop is freed with the transfer object, possibly before the delayed
      // call runs.
      int target = drop->target;
      XSync(XtDisplay(w), False);
      // Moving the column at once would redraw in the midst of the drop; the delay lets the
      // transfer end first.
      XjtWidgetLater(w, 0, [w, column, target] { moveLater(w, column, target); });
    }
  }
  // The transferred value belongs to the receiver, so it is freed whether or not it was used.
  XtFree((char *)value);
}

static void freeDrop(Widget, XtPointer closure, XtPointer) { XtFree((char *)closure); }

static void dropOnTitle(Widget title, XtPointer, XtPointer call) {
  XmDropProcCallbackStruct *cbs = (XmDropProcCallbackStruct *)call;
  Widget w = treeOfTitle(title);
  Display *dpy = XtDisplay(title);
  Atom *targets = NULL;
  Cardinal count = 0;
  XtVaGetValues(cbs->dragContext, XmNexportTargets, &targets, XmNnumExportTargets, &count, NULL);
  bool offered = false;
  // The drag source must offer the title target; any other drag is turned down.
  for (Cardinal i = 0; i < count; i++) offered |= targets[i] == titleItemAtom(dpy);
  l_node *n = w && ptM(w)->columns ? headerAt(w, cbs->x) : NULL;
  Arg a[4];
  Cardinal k = 0;
  if (cbs->operation == XmDROP_MOVE && offered && n && cbs->dropAction == XmDROP) {
    TitleDrop *drop = (TitleDrop *)XtMalloc(sizeof(TitleDrop));
    drop->tree = w;
    drop->target = abs(((XmPrjTreeColumnRec *)n->data)->number);
    static XmDropTransferEntryRec entry;
    entry.target = titleItemAtom(dpy);
    entry.client_data = (XtPointer)drop;
    XtSetArg(a[k], XmNdropTransfers, &entry); k++;
    XtSetArg(a[k], XmNnumDropTransfers, 1); k++;
    XtSetArg(a[k], XmNtransferProc, transferDone); k++;
    Widget dt = XmDropTransferStart(cbs->dragContext, a, k);
    // The closure has to last through transferDone, so it goes when the transfer object is
    // destroyed.
    if (dt) XtAddCallback(dt, XmNdestroyCallback, freeDrop, drop);
    else XtFree((char *)drop);
  } else {
    XtSetArg(a[k], XmNtransferStatus, XmTRANSFER_FAILURE); k++;
    XtSetArg(a[k], XmNnumDropTransfers, 0); k++;
    cbs->operation = XmDROP_NOOP;
    cbs->dropSiteStatus = XmINVALID_DROP_SITE;
    // A refusal also has to start a transfer, with status failure and no entries, or the drag
    // would not be concluded.
    XmDropTransferStart(cbs->dragContext, a, k);
  }
}

// ---------------------------------------------------------------- press-and-hold

static void dragTimerProc(XtPointer closure, XtIntervalId *) {
  Widget title = (Widget)closure;
  Widget w = treeOfTitle(title);
  if (!w) return;
  XmPrjTreePart *m = ptM(w);
  // The timer has fired and its id is no longer valid, so no one may try to remove it.
  m->dragTimer = 0;
  PT(w).pressedColumn = NULL;
  PT(w).interactionFlags = 0;
  // Uses the stored press, since a timer brings no event of its own.
  startHeaderDrag(title, &m->dragEvent);
}

static unsigned char btn1Transfer(Widget w) {
  unsigned char v = 0;
  XtVaGetValues(XmGetXmDisplay(XtDisplay(w)), XmNenableBtn1Transfer, &v, NULL);
  return v;
}

static void callAction(Widget title, const char *name, XEvent *ev) {
  XtCallActionProc(title, name, ev, NULL, 0);
}

// Stands between button 1 and the action named in its parameter, so that a press can be held back
// until it is clear whether it is a click or a drag.
static void TitleProcessBtn1(Widget title, XEvent *ev, String *params, Cardinal *np) {
  Widget w = treeOfTitle(title);
  if (*np != 1 || !w) return;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  // An edge, button or header already in use wants the event now; a waiting drag is dropped.
  if (p->pressedColumn || p->resizeLineX >= 0) {
    if (m->dragTimer) XtRemoveTimeOut(m->dragTimer), m->dragTimer = 0;
    callAction(title, params[0], ev);
    return;
  }
  unsigned char t = btn1Transfer(title);
  if (t == 0) {
    callAction(title, params[0], ev);
    return;
  }
  if (t > 2) return;
  unsigned others = (Button2Mask | Button3Mask | Button4Mask | Button5Mask);
  if (ev->type == ButtonPress && !m->dragTimer && !(ev->xbutton.state & others)) {
    // The press is only stored here. If the button is still down after the multi-click time,
    // dragTimerProc turns it into a drag.
    m->dragEvent = *ev;
    m->dragAction = params[0];
    m->dragTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), XtGetMultiClickTime(XtDisplay(w)),
                                   dragTimerProc, title);
  } else if ((ev->type == ButtonPress || ev->type == ButtonRelease) && m->dragTimer) {
    XtRemoveTimeOut(m->dragTimer);
    m->dragTimer = 0;
    // Released in time, it was a click: the stored press is replayed first, so TitleArm runs
    // before TitleDisarm.
    XEvent saved = m->dragEvent;
    callAction(title, m->dragAction, &saved);
    callAction(title, params[0], ev);
  } else if (ev->type == MotionNotify && m->dragTimer &&
             (abs(ev->xmotion.x_root - m->dragEvent.xbutton.x_root) > 3 ||
              abs(ev->xmotion.y_root - m->dragEvent.xbutton.y_root) > 3)) {
    XtRemoveTimeOut(m->dragTimer);
    m->dragTimer = 0;
    startHeaderDrag(title, &m->dragEvent);
  }
}

static void TitleProcessDrag(Widget title, XEvent *ev, String *, Cardinal *) {
  Widget w = treeOfTitle(title);
  if (!w) return;
  XmPrjTreePart *m = ptM(w);
  if (m->dragTimer) XtRemoveTimeOut(m->dragTimer), m->dragTimer = 0;
  // The state holds the buttons down before this press, so another button already held prevents
  // the drag.
  unsigned held = ev->xbutton.state & (Button1Mask | Button3Mask | Button4Mask | Button5Mask);
  if (ev->type != ButtonPress || held) return;
  startHeaderDrag(title, ev);
}

static void TitleProcessBtn2(Widget title, XEvent *ev, String *params, Cardinal *np) {
  Widget w = treeOfTitle(title);
  if (!w) return;
  XmPrjTreePart *m = ptM(w);
  // A second button pressed while button 1 is waiting cancels that press and does nothing else.
  if (m->dragTimer) {
    XtRemoveTimeOut(m->dragTimer);
    m->dragTimer = 0;
    return;
  }
  unsigned char t = btn1Transfer(title);
  if (t == 1 && *np == 1)
    callAction(title, params[0], ev);
  else if ((t == 0 || t == 2) && ev->type == ButtonPress)
    startHeaderDrag(title, ev);
}

static XtActionsRec titleActions[] = {
  {(String) "TitleArm", TitleArm},
  {(String) "TitleDisarm", TitleDisarm},
  {(String) "TitleMotion", TitleMotion},
  {(String) "TitleProcessDrag", TitleProcessDrag},
  {(String) "TitleProcessBtn1", TitleProcessBtn1},
  {(String) "TitleProcessBtn2", TitleProcessBtn2},
};

// TitleMotion comes second on the press because it needs the TI_ARMED bit that TitleArm sets.
static char titleTranslations[] =
    "<Btn1Down>: TitleProcessBtn1(TitleArm) TitleMotion()\n"
    "<Btn1Up>: TitleProcessBtn1(TitleDisarm)\n"
    "<Motion>: TitleMotion()\n"
    "<Btn2Down>: TitleProcessDrag()\n"
    "<LeaveWindow>: TitleMotion()\n"
    "<FocusOut>: TitleMotion()";

// ---------------------------------------------------------------- making the title

// Title height from the highest header text.
static void titleHeightFromColumns(Widget w) {
  XmPrjTreePart *m = ptM(w);
  int h = 0;
  for (l_node *n = m->columns->head; n; n = n->next) h = std::max<int>(h, ((XmPrjTreeColumnRec *)n->data)->height);
  // A tallest header of 14 with a margin of 2 gives 22. All views get the same height.
  Dimension th = h + 2 * PT(w).titleMargin + 4;
  ptForAll(w, [&](Widget c) { PT(c).titleHeight = th; });
}

void ptPlaceTitle(Widget w) {
  XmPrjTreePart *p = &PT(w);
  if (!p->titleWidget) return;
  Widget sw = XtParent(w);
  Dimension mw = 0, mh = 0;
  XtVaGetValues(sw, XmNscrolledWindowMarginWidth, &mw, XmNscrolledWindowMarginHeight, &mh, NULL);
  // The title spans the scrolled window between its margins; X refuses windows of size 0, hence
  // the lower limits.
  XtConfigureWidget(p->titleWidget, mw, mh, std::max(1, (int)sw->core.width - 2 * mw),
                    std::max<int>(1, p->titleHeight), 0);
}

// The column-resize cursor: a double arrow over a bar, 18 x 14 with its
// mask, hot spot (8, 8); the cursor font's crosshair when the server cannot
// show that size.
static Cursor resizeCursor(Widget w) {
  static const unsigned char bits[] = {
      0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x10, 0x23, 0x00,
      0x18, 0x63, 0x00, 0xfc, 0xff, 0x00, 0x18, 0x63, 0x00, 0x10, 0x23, 0x00, 0x00, 0x03, 0x00,
      0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  static const unsigned char mask[] = {
      0x80, 0x07, 0x00, 0x80, 0x07, 0x00, 0x80, 0x07, 0x00, 0x90, 0x27, 0x00, 0x38, 0x77, 0x00,
      0xfc, 0xff, 0x00, 0xfe, 0xff, 0x01, 0xfc, 0xff, 0x00, 0x38, 0x77, 0x00, 0x90, 0x27, 0x00,
      0x80, 0x07, 0x00, 0x80, 0x07, 0x00, 0x80, 0x07, 0x00, 0x00, 0x00, 0x00};
  Display *dpy = XtDisplay(w);
  unsigned bw = 0, bh = 0;
  // A server may offer only smaller cursors, and the picture would then lose its edges.
  if (!XQueryBestCursor(dpy, RootWindowOfScreen(XtScreen(w)), 18, 14, &bw, &bh) || bw < 18 || bh < 14)
    return XCreateFontCursor(dpy, 34);
  return create_solid_cursor(w, (const char *)bits, (const char *)mask, 18, 14, 8, 8);
}

static void titleResize(Widget, XtPointer tree, XtPointer) {
  Widget w = (Widget)tree;
  Widget t = PT(w).titleWidget;
  // The arrows sit at the right edge and move with the width, so the whole title is cleared and
  // not just the new strip.
  if (t && XtIsRealized(t)) XClearArea(XtDisplay(t), XtWindow(t), 0, 0, 0, 0, False);
  ptTitleRedraw(w);
}

// The title bar is the tree's sibling and created during the tree's own
// initialisation, so it comes first among the scrolled window's children
// and is destroyed (and freed) before the tree: the GCs go back through the
// tree (the cache is the display's), and the tree forgets the bar when it
// goes.
static void titleGone(Widget, XtPointer tree, XtPointer) { PT((Widget)tree).titleWidget = NULL; }

void ptMakeTitle(Widget w) {
  static bool registered = false;
  static XtTranslations trans;
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  // Actions and the parsed table are shared by all titles, so they are set up once.
  if (!registered) {
    XtAppAddActions(XtWidgetToApplicationContext(w), titleActions, XtNumber(titleActions));
    trans = XtParseTranslationTable(titleTranslations);
    registered = true;
  }
  Widget sw = XtParent(w);
  XtVaSetValues(sw, XmNshadowThickness, 0, NULL);
  // Must come before the arguments below, which take titleHeight.
  titleHeightFromColumns(w);
  Arg a[12];
  Cardinal k = 0;
  XtSetArg(a[k], XmNtraversalOn, False); k++;
  XtSetArg(a[k], XmNshadowThickness, 2); k++;
  XtSetArg(a[k], XmNshadowType, XmSHADOW_ETCHED_IN); k++;
  XtSetArg(a[k], XmNhighlightThickness, 0); k++;
  XtSetArg(a[k], XmNtranslations, trans); k++;
  // treeOfTitle finds the tree through this.
  XtSetArg(a[k], XmNuserData, w); k++;
  // Keeps the bar fixed in the scrolled window, so that it is not taken for the scrolled content.
  XtSetArg(a[k], XmNscrolledWindowChildType, XmNO_SCROLL); k++;
  XtSetArg(a[k], XmNheight, p->titleHeight); k++;
  XtSetArg(a[k], XmNbackground, m->titleBackground); k++;
  XtSetArg(a[k], XmNforeground, m->titleForeground); k++;
  Widget t = XtCreateManagedWidget("tableTitle", xmDrawnButtonWidgetClass, sw, a, k);
  p->titleWidget = t;
  XtAddCallback(t, XmNdestroyCallback, titleGone, w);
  XtAddCallback(t, XmNexposeCallback, titleExpose, w);
  XtAddCallback(t, XmNresizeCallback, titleResize, w);
  Display *dpy = XtDisplay(w);
  Atom imp[1] = {titleItemAtom(dpy)};
  k = 0;
  XtSetArg(a[k], XmNimportTargets, imp); k++;
  XtSetArg(a[k], XmNnumImportTargets, 1); k++;
  XtSetArg(a[k], XmNdropSiteOperations, XmDROP_MOVE); k++;
  XtSetArg(a[k], XmNdropProc, dropOnTitle); k++;
  XtSetArg(a[k], XmNanimationStyle, XmDRAG_UNDER_NONE); k++;
  XmDropSiteRegister(t, a, k);
  // This special value is replaced by the built-in picture, once for all views. A NULL icon stays
  // NULL and so turns header dragging off.
  if (m->titleDragIcon == (XjtIcon *)255) {
    m->titleDragIcon = XjtIconCreateFromData(w, (char **)titleDragXpm);
    ptForAll(w, [&](Widget c) { PT(c).titleDragIcon = m->titleDragIcon; });
  }
  XGCValues v;
  v.foreground = t->core.background_pixel;
  // Icons are copied with this GC, and each XCopyArea would otherwise bring an exposure event.
  v.graphics_exposures = False;
  p->titleGC[TGC_ARROW] = XtGetGC(t, GCForeground | GCGraphicsExposures, &v);
  Pixmap stip = XmGetPixmapByDepth(XtScreen(t), (String) "75_foreground", 1, 0, 1);
  v.foreground = ((XmPrimitiveWidget)t)->primitive.foreground;
  v.fill_style = FillStippled;
  v.stipple = stip;
  // If the stipple cannot be had, inactive arrows are drawn plain.
  p->titleGC[TGC_INSENSITIVE] = stip != XmUNSPECIFIED_PIXMAP
      ? XtGetGC(t, GCForeground | GCFillStyle | GCStipple | GCGraphicsExposures, &v)
      : XtGetGC(t, GCForeground | GCGraphicsExposures, &v);
  v.function = GXinvert;
  v.subwindow_mode = IncludeInferiors;
  // Inverting just the planes in which the two colours differ turns background into foreground: 3
  // and 5 differ by 6, and 3 with those planes inverted is 5.
  v.plane_mask = m->titleForeground ^ t->core.background_pixel;
  // With equal colours the mask would be 0 and the line could not be seen.
  if (!v.plane_mask) v.plane_mask = AllPlanes;
  p->titleGC[TGC_RESIZE] = XCreateGC(dpy, RootWindowOfScreen(XtScreen(w)),
                                     GCFunction | GCSubwindowMode | GCPlaneMask | GCGraphicsExposures, &v);
  v.foreground = m->titleForeground;
  v.background = m->titleBackground;
  // Private, because drawHeaders changes its clip, which must not be done to a GC shared through
  // Xt.
  p->titleGC[TGC_TEXT] = XCreateGC(dpy, RootWindowOfScreen(XtScreen(w)),
                                   GCForeground | GCBackground | GCGraphicsExposures, &v);
  if (!p->sashCursor && m->columns->count > 1) p->sashCursor = resizeCursor(w);
}

void ptFreeTitle(Widget w) {
  XmPrjTreePart *p = &PT(w);
  // Shared GCs are released and private ones freed; exchanging the two calls would upset the Xt
  // cache.
  if (p->titleGC[TGC_ARROW]) XtReleaseGC(w, p->titleGC[TGC_ARROW]);
  if (p->titleGC[TGC_INSENSITIVE]) XtReleaseGC(w, p->titleGC[TGC_INSENSITIVE]);
  for (int i : {TGC_RESIZE, TGC_TEXT})
    if (p->titleGC[i]) XFreeGC(XtDisplay(w), p->titleGC[i]);
  // Cleared so that a second call frees nothing twice.
  for (int i = 0; i < 4; i++) p->titleGC[i] = NULL;
  // If the bar outlives this call, its destroy callback must not write into a tree that is gone.
  if (p->titleWidget) XtRemoveCallback(p->titleWidget, XmNdestroyCallback, titleGone, w);
}
