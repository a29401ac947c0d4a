// XmFolder: layout of the pages, placement of page children and switching
// between pages.
#include <Xm/XmP.h>
#include <algorithm>

#include "widgets/FolderP.h"

// Works out the size the folder wants from its bound children and tab row, gives each page child
// its box and carries out page changes. _XmFolderLayout is the full pass: it measures, asks the
// parent for the size, records what was granted and then places the bound children, the active one
// last. _XmFolderSwitch normally places just the new child and moves the old one away, and falls
// back on the full pass while FOLDER_SIZE_COMPUTED is clear. Page numbers start at 1, whereas the
// pages array is indexed from 0.
static Dimension shadowOf(Widget w) { return ((XmManagerWidget)w)->manager.shadow_thickness; }

int _XmFolderActiveId(Widget w) {
  XmFolderPart *f = &FOLDER(w);
  // 0 is never looked up as a page, so it can report an empty folder. The clamp below covers a
  // stale activePage: 5 with three pages yields the id of pages[2].
  if (f->pageCount == 0) return 0;
  return f->pages[std::clamp(f->activePage, 1, f->pageCount) - 1].folderId;
}

void _XmFolderNotify(Widget w, int reason, XEvent *event, int oldId, int newId) {
  // The struct lives on the stack, so a callback may use it only during the call. Callbacks can
  // add or delete pages, so callers must look up indexes again afterwards.
  XmFolderCallbackStruct cbs = {reason, event, oldId, newId};
  XtCallCallbackList(w, FOLDER(w).changePageCallback, &cbs);
}

// Page children of the folder: bound to a page and not being destroyed.
static bool isBound(Widget w, Widget child) {
  // Only the page records are searched; callers test being_destroyed themselves.
  XmFolderPart *f = &FOLDER(w);
  for (int i = 0; i < f->pageCount; i++)
    if (f->pages[i].widget == child) return true;
  return false;
}

static void computeTabRow(Widget w) {
  XmFolderPart *f = &FOLDER(w);
  Dimension sh = shadowOf(w);
  if (f->useTabs) {
    Dimension content = 0;
    // The tallest content sets one row height for all tabs.
    for (int i = 0; i < f->pageCount; i++) content = std::max(content, f->pages[i].contentHeight);
    f->contentHeight = content;
    // With content 16, shadow 2, margin 3, tab margin 2, highlight 1 and offset 2 this gives 16 +
    // 2 + 3 + 4 + 2 + 2 = 29.
    f->tabRowHeight = content + sh + f->marginHeight + 2 * f->tabMarginHeight +
                      2 * f->tabHighlightThickness + f->activeTabOffset;
  } else {
    f->tabRowHeight = sh + f->marginHeight;
  }
}

// The size the folder needs for its pages; OVERRIDE, when given, is taken
// to prefer OW x OH instead of its own preferred size.
static void neededSize(Widget w, Widget override, Dimension ow, Dimension oh, Dimension *width,
                       Dimension *height) {
  XmFolderPart *f = &FOLDER(w);
  Dimension sh = shadowOf(w);
  // Must come first, as the height below reads tabRowHeight. A mere size query therefore also
  // updates the stored row height.
  computeTabRow(w);
  int needW = 0, needH = 0;
  CompositeWidget cw = (CompositeWidget)w;
  for (Cardinal i = 0; i < cw->composite.num_children; i++) {
    Widget c = cw->composite.children[i];
    if (c->core.being_destroyed || !isBound(w, c)) continue;
    Dimension pw, ph;
    if (c == override) {
      pw = ow;
      ph = oh;
    } else {
      XtWidgetGeometry pref;
      XtQueryGeometry(c, NULL, &pref);
      // A dimension the child does not flag as a preference falls back to its current size.
      pw = (pref.request_mode & CWWidth) ? pref.width : c->core.width;
      ph = (pref.request_mode & CWHeight) ? pref.height : c->core.height;
    }
    // The maximum runs over all bound children, hidden ones too, so the folder's size need not
    // follow the active page. A child 200 wide with margin 5 and border 1 needs 212.
    needW = std::max(needW, pw + 2 * FOLDER_CONS(c).folderMarginWidth + 2 * c->core.border_width);
    needH = std::max(needH, ph + 2 * FOLDER_CONS(c).folderMarginHeight + 2 * c->core.border_width);
  }
  *width = 2 * (f->marginWidth + sh) + needW;
  *height = 2 * sh + f->tabRowHeight + f->marginHeight + needH;
}

void _XmFolderNeededSize(Widget w, Widget override, Dimension ow, Dimension oh, Dimension *width,
                         Dimension *height) {
  neededSize(w, override, ow, oh, width, height);
}

void _XmFolderLayout(Widget w) {
  XmFolderPart *f = &FOLDER(w);
  if (f->pageCount) f->activePage = std::clamp(f->activePage, 1, f->pageCount);
  Dimension width, height;
  neededSize(w, NULL, 0, 0, &width, &height);
  f->state |= FOLDER_SIZE_COMPUTED;
  width = std::max<Dimension>(width, 1);
  height = std::max<Dimension>(height, 1);
  if (width != w->core.width || height != w->core.height) {
    Dimension rw, rh;
    // On XtGeometryAlmost the parent's compromise is in rw and rh, and asking for exactly that
    // accepts it. After a refusal the old size stays.
    if (XtMakeResizeRequest(w, width, height, &rw, &rh) == XtGeometryAlmost)
      XtMakeResizeRequest(w, rw, rh, NULL, NULL);
  }
  // Taken from the core record, not from the request, because the parent may grant less. childBox
  // depends on these two fields.
  f->folderWidth = w->core.width;
  f->folderHeight = w->core.height;
  int activeId = _XmFolderActiveId(w);
  Widget shown = NULL;
  for (int i = 0; i < f->pageCount; i++)
    if (f->pages[i].folderId == activeId) shown = f->pages[i].widget;
  CompositeWidget cw = (CompositeWidget)w;
  for (Cardinal i = 0; i < cw->composite.num_children; i++) {
    Widget c = cw->composite.children[i];
    if (c->core.being_destroyed || !isBound(w, c) || c == shown) continue;
    _XmFolderPlaceChild(w, c, false, true);
  }
  // Placed after the others are hidden, since this call may run callbacks and move the keyboard
  // focus.
  if (shown && !shown->core.being_destroyed) _XmFolderPlaceChild(w, shown, true, true);
}

// The box the folder gives a page child.
static void childBox(Widget w, Widget child, Position *x, Position *y, Dimension *width, Dimension *height) {
  XmFolderPart *f = &FOLDER(w);
  Dimension sh = shadowOf(w);
  XmFolderConstraintPart *c = &FOLDER_CONS(child);
  int cx = sh + f->marginWidth + c->folderMarginWidth;
  // Signed arithmetic lets a folder smaller than its margins go negative here instead of wrapping;
  // the result is raised to 1 at the end.
  int cw = (int)f->folderWidth - 2 * cx, cy, ch;
  if (f->useTabs) {
    // With folder height 200, shadow 2, row 29, margin 3 and child margin 5, y is 36 and the
    // height is 200 - 4 - 10 - 29 - 3 = 154.
    cy = f->tabRowHeight + sh + c->folderMarginHeight;
    ch = (int)f->folderHeight - 2 * sh - 2 * c->folderMarginHeight - f->tabRowHeight - f->marginHeight;
  } else {
    cy = sh + f->marginHeight + c->folderMarginHeight;
    ch = (int)f->folderHeight - 2 * cy;
  }
  // X sizes exclude the border, so both sides are taken off.
  int bw = 2 * child->core.border_width;
  *x = cx;
  *y = cy;
  *width = (Dimension)std::max(cw - bw, 1);
  *height = (Dimension)std::max(ch - bw, 1);
}

void _XmFolderChildBox(Widget w, Widget child, Position *x, Position *y, Dimension *width,
                       Dimension *height) {
  childBox(w, child, x, y, width, height);
}

void _XmFolderPlaceChild(Widget w, Widget child, bool show, bool focus) {
  XmFolderPart *f = &FOLDER(w);
  Position x, y;
  Dimension width, height;
  childBox(w, child, &x, &y, &width, &height);
  Screen *scr = XtScreen(w);
  if (!show) {
    if (XtIsManaged(child)) {
      f->state |= FOLDER_SELF_MANAGING;
      XtUnmanageChild(child);
      f->state &= ~FOLDER_SELF_MANAGING;
    }
    // A hidden child still gets its full box size, but lies one screen width right and one screen
    // height down.
    XtConfigureWidget(child, x + WidthOfScreen(scr), y + HeightOfScreen(scr), width, height,
                      child->core.border_width);
    return;
  }
  if (!XtIsManaged(child)) {
    int id = (int)FOLDER_CONS(child).folderId;
    _XmFolderNotify(w, XmCR_FOLDER_PAGE_MANAGED, NULL, 0, id);
    // The callback just run may have destroyed either widget.
    if (child->core.being_destroyed || w->core.being_destroyed) return;
    f->state |= FOLDER_SELF_MANAGING;
    // Kept unmapped until it has been configured, so that it does not appear at its old place
    // first.
    XtSetMappedWhenManaged(child, False);
    XtManageChild(child);
    f->state &= ~FOLDER_SELF_MANAGING;
  }
  XtConfigureWidget(child, x, y, width, height, child->core.border_width);
  XtSetMappedWhenManaged(child, True);
  if (focus && f->doTraversal && f->autoManage && XtIsRealized(child))
    XmProcessTraversal(child, XmTRAVERSE_CURRENT);
}

void _XmFolderSwitch(Widget w, int pageNumber, bool redraw) {
  XmFolderPart *f = &FOLDER(w);
  if (f->pageCount == 0) return;
  if (XtIsRealized(w)) _XmFolderFitTabs(w);
  pageNumber = std::clamp(pageNumber, 1, f->pageCount);
  // With six pages, topTab 1 and three visible tabs, choosing page 5 sets topTab to 5; the next
  // line pulls it back to 4, so tabs 4 to 6 fill the row.
  if (pageNumber < f->topTab || pageNumber >= f->topTab + f->visibleTabCount) f->topTab = pageNumber;
  f->topTab = std::min(f->topTab, f->pageCount - f->visibleTabCount + 1);
  f->topTab = std::clamp(f->topTab, 1, f->pageCount);
  int old = std::clamp(f->activePage, 1, f->pageCount);
  Widget oldChild = f->pages[old - 1].widget;
  f->activePage = pageNumber;
  Widget newChild = f->pages[pageNumber - 1].widget;
  if (f->autoManage) {
    if (newChild && (f->state & FOLDER_SIZE_COMPUTED))
      _XmFolderPlaceChild(w, newChild, true, true);
    else if (!(f->state & FOLDER_SIZE_COMPUTED))
      _XmFolderLayout(w);
    if (oldChild && oldChild != newChild && !oldChild->core.being_destroyed) {
      if (XtIsManaged(oldChild)) {
        f->state |= FOLDER_SELF_MANAGING;
        XtUnmanageChild(oldChild);
        f->state &= ~FOLDER_SELF_MANAGING;
      }
      Screen *scr = XtScreen(w);
      // A layout run above may already have moved the child away; without this test the offset
      // would be added twice.
      if (oldChild->core.x < WidthOfScreen(scr) && oldChild->core.y < HeightOfScreen(scr))
        XtMoveWidget(oldChild, oldChild->core.x + WidthOfScreen(scr), oldChild->core.y + HeightOfScreen(scr));
    }
  }
  if (!(f->state & FOLDER_SIZE_COMPUTED)) _XmFolderLayout(w);
  if (redraw) _XmFolderRedraw(w, true);
}

void _XmFolderChooseByUser(Widget w, int pageNumber, XEvent *event) {
  XmFolderPart *f = &FOLDER(w);
  if (pageNumber < 1 || pageNumber > f->pageCount) return;
  int oldId = _XmFolderActiveId(w);
  if (f->autoManage) {
    // With autoManage the callback runs after the switch; otherwise it is told the chosen id first
    // and the switch follows.
    _XmFolderSwitch(w, pageNumber, true);
    _XmFolderNotify(w, XmCR_FOLDER_USER_CHOICE, event, oldId, _XmFolderActiveId(w));
  } else {
    _XmFolderNotify(w, XmCR_FOLDER_USER_CHOICE, event, oldId, f->pages[pageNumber - 1].folderId);
    _XmFolderSwitch(w, pageNumber, true);
  }
}
