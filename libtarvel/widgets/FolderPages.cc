// XmFolder: the page records, the page menu and the public functions.
#include <Xm/XmP.h>
#include <algorithm>
#include <cstring>

#include "widgets/ComboBox.h"
#include "widgets/FolderP.h"

// Keeps the page records in step with the children's constraint records and the page menu, and
// implements the public calls to add, delete, label, bind and activate pages. Public functions
// first check the widget, then turn a folder id into an array index and work on that record.
// Changes that affect size or appearance go on to _XmFolderLayout, _XmFolderSwitch or
// _XmFolderSetTab. Since callbacks can alter the array, an index found before a notification has
// to be looked up again after it.
bool _XmFolderIsFolder(Widget w) { return w && XtIsSubclass(w, xmFolderWidgetClass); }

bool _XmFolderIsPageChild(Widget child) {
  // The order matters, as each test guards the next. A child without a constraint record is
  // refused, so callers may use FOLDER_CONS afterwards.
  return child && XtParent(child) && _XmFolderIsFolder(XtParent(child)) && XtIsRectObj(child) &&
         child->core.constraints;
}

int _XmFolderPageIndex(Widget w, int folderId) {
  XmFolderPart *f = &FOLDER(w);
  // 0 marks an unbound child, so it must not match a record.
  if (folderId == 0) return -1;
  for (int i = 0; i < f->pageCount; i++)
    if (f->pages[i].folderId == folderId) return i;
  return -1;
}

static bool tabVisible(Widget w, int index) {
  XmFolderPart *f = &FOLDER(w);
  return index + 1 >= f->topTab && index + 1 < f->topTab + f->visibleTabCount + 1;
}

int _XmFolderAddPage(Widget w, XmString label, XjtIcon *icon, Widget child, bool ownLabel) {
  XmFolderPart *f = &FOLDER(w);
  // XtRealloc also accepts NULL, which covers the first page. The array may move, so earlier
  // record pointers are void.
  f->pages = (XmFolderPageRec *)XtRealloc((char *)f->pages, (f->pageCount + 2) * sizeof(XmFolderPageRec));
  XmFolderPageRec *p = &f->pages[f->pageCount];
  // XtRealloc leaves the new space uninitialized.
  memset(p, 0, sizeof *p);
  p->folderId = f->nextId++;
  // The pointer is taken over without a copy; ownLabel decides whether deleting the page frees it.
  p->label = label;
  p->icon = icon;
  p->widget = child;
  p->ownLabel = ownLabel;
  _XmFolderMeasurePage(w, p);
  f->pageCount++;
  if (f->pageMenu && label) XjtComboBoxAddItem(f->pageMenu, label, 0, True);
  // No layout is done here. The caller either runs one or leaves it to a later switch, which sees
  // the cleared bit.
  f->state &= ~FOLDER_SIZE_COMPUTED;
  return p->folderId;
}

// Whether another page than INDEX shows LABEL.
static bool labelShared(Widget w, int index, XmString label) {
  XmFolderPart *f = &FOLDER(w);
  // Compares by content, not by pointer, because menu entries are found by their label.
  for (int i = 0; i < f->pageCount; i++)
    if (i != index && f->pages[i].label && XmStringCompare(f->pages[i].label, label)) return true;
  return false;
}

static void releaseChild(Widget w, Widget child) {
  if (!child || child->core.being_destroyed) return;
  // With autoManage the child is unmanaged and moved off screen in one step; without it, the last
  // line only unmanages it.
  if (FOLDER(w).autoManage && !w->core.being_destroyed) _XmFolderPlaceChild(w, child, false, false);
  FOLDER_CONS(child).folderId = 0;
  if (!FOLDER(w).autoManage && XtIsManaged(child)) XtUnmanageChild(child);
}

void _XmFolderDeletePage(Widget w, int folderId, bool notify) {
  XmFolderPart *f = &FOLDER(w);
  int index = _XmFolderPageIndex(w, folderId);
  if (index < 0) return;
  if (notify) {
    // The page still exists while the callback runs, so the application can query it by id.
    _XmFolderNotify(w, XmCR_FOLDER_PAGE_DELETED, NULL, 0, folderId);
    index = _XmFolderPageIndex(w, folderId);  // the callback may have changed the pages
    if (index < 0) return;
  }
  // A copy, because the label and widget are needed after the record is overwritten or the array
  // freed.
  XmFolderPageRec page = f->pages[index];
  int shown = f->pageCount ? std::clamp(f->activePage, 1, f->pageCount) : 0;
  // The menu entry goes only if no other page has the same label, and before the label itself may
  // be freed.
  if (f->pageMenu && page.label && !labelShared(w, index, page.label) && !f->pageMenu->core.being_destroyed)
    XjtComboBoxDeleteItem(f->pageMenu, page.label, f->autoManage);
  releaseChild(w, page.widget);
  // A label that belongs to the child is left alone.
  if (page.ownLabel && page.label) XmStringFree(page.label);
  if (f->pageCount == 1) {
    XtFree((char *)f->pages);
    f->pages = NULL;
    f->pageCount = 0;
    f->activePage = 1;
    f->topTab = 1;
    // Zero width and height clear the whole window, and True produces the expose events that
    // repaint it.
    if (notify && XtIsRealized(w)) XClearArea(XtDisplay(w), XtWindow(w), 0, 0, 0, 0, True);
    return;
  }
  // The ranges overlap, hence memmove. Deleting index 1 of four pages shifts 4 - 1 - 1 = 2
  // records.
  memmove(&f->pages[index], &f->pages[index + 1], (f->pageCount - index - 1) * sizeof(XmFolderPageRec));
  f->pageCount--;
  f->state &= ~FOLDER_SIZE_COMPUTED;
  if (w->core.being_destroyed) return;
  if (index + 1 == shown) {
    // The page at the same number, or the new last one, is shown.
    if (f->topTab > f->pageCount) f->topTab = f->pageCount;
    // Deleting page 2 of 3 keeps number 2, now the former third page; deleting page 3 of 3 gives
    // 2.
    int next = std::min(shown, f->pageCount);
    // Set before the switch, so that _XmFolderSwitch sees the same page as old and new and does
    // not hide a child. The deleted page's child was dealt with by releaseChild.
    f->activePage = next;
    _XmFolderSwitch(w, next, notify && XtIsRealized(w));
    _XmFolderLayout(w);
  } else {
    // A page before the active one is gone, so the number drops with it: active page 4 becomes 3
    // and remains the same page.
    if (index + 1 < shown) f->activePage = shown - 1;
    if (f->topTab > f->pageCount) f->topTab = f->pageCount;
    _XmFolderLayout(w);
    if (XtIsRealized(w))
      XClearArea(XtDisplay(w), XtWindow(w), 0, 0, w->core.width, f->tabRowHeight, True);
  }
}

void _XmFolderSetTab(Widget w, int index) {
  XmFolderPart *f = &FOLDER(w);
  XmFolderPageRec *p = &f->pages[index];
  // Saved before measuring, to tell below whether the tab changed size.
  Dimension oldW = p->contentWidth, oldH = p->contentHeight;
  _XmFolderMeasurePage(w, p);
  if (!tabVisible(w, index)) return;
  // Only growth forces a layout here; a smaller content leaves the row height until the next one.
  if (p->contentHeight > f->contentHeight) _XmFolderLayout(w);
  if (!XtIsRealized(w)) return;
  // With an unchanged size the other tabs keep their places and redrawing the tabs is enough.
  if (p->contentWidth == oldW && p->contentHeight == oldH)
    _XmFolderDrawTabs(w, NULL);
  else
    _XmFolderRedraw(w, true);
}

void _XmFolderPageMenuPopup(Widget w, Position x, Position y) {
  XmFolderPart *f = &FOLDER(w);
  if (!f->pageMenu || f->pageCount < 2) return;
  int items = 0;
  XtVaGetValues(f->pageMenu, XmNitemCount, &items, NULL);
  // The list shows at least one and at most 15 rows, so 40 entries still give 15.
  XtVaSetValues(f->pageMenu, XmNvisibleItemCount, std::clamp(items, 1, 15), NULL);
  XmString label = f->pages[std::clamp(f->activePage, 1, f->pageCount) - 1].label;
  if (label) XjtComboBoxSelectItem(f->pageMenu, label, False);
  XjtComboBoxPopupList(f->pageMenu, x, y);
}

// ---------------------------------------------------------------- public functions

Widget XmCreateFolder(Widget parent, String name, ArgList args, Cardinal count) {
  return XtCreateWidget(name, xmFolderWidgetClass, parent, args, count);
}

Boolean XmFolderSetActivePage(Widget w, int folderId, Boolean notify) {
  if (!_XmFolderIsFolder(w)) return False;
  XmFolderPart *f = &FOLDER(w);
  int index = _XmFolderPageIndex(w, folderId);
  if (f->pageCount == 0 || index < 0) return False;
  int oldId = _XmFolderActiveId(w);
  // Without autoManage the callback comes before the switch, with autoManage after it. Either way
  // it runs even if the page is already active.
  if (!f->autoManage && notify) _XmFolderNotify(w, XmCR_FOLDER_SET_PAGE, NULL, oldId, folderId);
  // The callback may have deleted or shifted pages.
  index = _XmFolderPageIndex(w, folderId);
  if (index < 0) return False;
  Widget child = f->pages[index].widget;
  // An active page whose child is unmanaged also takes the switch, which brings the child back.
  if (folderId != _XmFolderActiveId(w) || (child && !XtIsManaged(child))) {
    _XmFolderSwitch(w, index + 1, true);
  } else {
    _XmFolderLayout(w);
    if (child && f->doTraversal && f->autoManage && XtIsRealized(child))
      XmProcessTraversal(child, XmTRAVERSE_CURRENT);
  }
  if (f->autoManage && notify) _XmFolderNotify(w, XmCR_FOLDER_SET_PAGE, NULL, oldId, folderId);
  return True;
}

Boolean XmFolderSetActivePageWidget(Widget child, Boolean notify) {
  if (!_XmFolderIsPageChild(child)) return False;
  Widget w = XtParent(child);
  XmFolderPart *f = &FOLDER(w);
  for (int i = 0; i < f->pageCount; i++)
    if (f->pages[i].widget == child) return XmFolderSetActivePage(w, f->pages[i].folderId, notify);
  return False;
}

int XmFolderGetActivePage(Widget w) { return _XmFolderIsFolder(w) ? _XmFolderActiveId(w) : 0; }

Widget XmFolderGetActivePageWidget(Widget w) {
  if (!_XmFolderIsFolder(w) || FOLDER(w).pageCount == 0) return NULL;
  XmFolderPart *f = &FOLDER(w);
  return f->pages[std::clamp(f->activePage, 1, f->pageCount) - 1].widget;
}

Widget XmFolderGetPageWidget(Widget w, int folderId) {
  if (!_XmFolderIsFolder(w)) return NULL;
  int i = _XmFolderPageIndex(w, folderId);
  return i < 0 ? NULL : FOLDER(w).pages[i].widget;
}

int XmFolderGetFolderIdByPageNumber(Widget w, int pageNumber) {
  // Returns 0 for a bad number, which the other functions treat as no page.
  if (!_XmFolderIsFolder(w) || pageNumber < 1 || pageNumber > FOLDER(w).pageCount) return 0;
  return FOLDER(w).pages[pageNumber - 1].folderId;
}

int XmFolderGetPageWidgetFolderId(Widget child) {
  if (!_XmFolderIsPageChild(child)) return 0;
  XmFolderPart *f = &FOLDER(XtParent(child));
  for (int i = 0; i < f->pageCount; i++)
    if (f->pages[i].widget == child) return f->pages[i].folderId;
  return 0;
}

// -1 tells a widget that is no folder from a folder without pages.
int XmFolderGetNumPages(Widget w) { return _XmFolderIsFolder(w) ? FOLDER(w).pageCount : -1; }

Dimension XmFolderGetTabsHeight(Widget w) {
  // The largest Dimension serves as the error value, since 0 already means that tabs are off.
  if (!_XmFolderIsFolder(w)) return 65535;
  XmFolderPart *f = &FOLDER(w);
  if (!f->useTabs) return 0;
  Dimension content = 0;
  for (int i = 0; i < f->pageCount; i++) content = std::max(content, f->pages[i].contentHeight);
  // Leaves out the shadow, outer margin and highlight that tabRowHeight includes: content 16,
  // offset 2 and tab margin 2 give 22.
  return content + f->activeTabOffset + 2 * f->tabMarginHeight;
}

// Replaces the label of page INDEX by a copy of LABEL (also in the child's
// constraint record and the page menu).
static void replaceLabel(Widget w, int index, XmString label) {
  XmFolderPart *f = &FOLDER(w);
  XmFolderPageRec *p = &f->pages[index];
  // Copied first, because LABEL may be the very string that is freed below.
  XmString copy = XmStringCopy(label);
  bool equal = p->label && XmStringCompare(p->label, label);
  if (!equal && f->pageMenu && p->label) {
    // If another page still uses the old label, its entry must stay and the new one is added
    // beside it. Otherwise the entry is replaced, or added when the replacement reports 0 or less.
    if (labelShared(w, index, p->label))
      XjtComboBoxAddItem(f->pageMenu, copy, 0, True);
    else if (XjtComboBoxReplaceItem(f->pageMenu, p->label, copy) <= 0)
      XjtComboBoxAddItem(f->pageMenu, copy, 0, True);
  }
  Widget child = p->widget;
  XmString old = p->label;
  // If the child's record holds the old string, the copy goes there and stays the child's;
  // otherwise the page becomes the owner.
  if (child && !p->ownLabel && FOLDER_CONS(child).label == old) {
    FOLDER_CONS(child).label = copy;
    FOLDER_CONS(child).folderLabelString = copy;
  } else {
    p->ownLabel = True;
  }
  // Records sharing the old pointer are redirected before it is freed, or they would dangle.
  for (int i = 0; i < f->pageCount; i++)
    if (f->pages[i].label == old) f->pages[i].label = copy;
  if (old) XmStringFree(old);
  if (!equal) _XmFolderSetTab(w, index);
}

Boolean XmFolderSetPageLabel(Widget w, int folderId, XmString label) {
  if (!_XmFolderIsFolder(w) || !label) return False;
  int i = _XmFolderPageIndex(w, folderId);
  if (i < 0) return False;
  replaceLabel(w, i, label);
  return True;
}

void _XmFolderReplaceLabel(Widget w, int index, XmString label) { replaceLabel(w, index, label); }

XmString XmFolderGetPageLabel(Widget w, int folderId) {
  if (!_XmFolderIsFolder(w)) return NULL;
  int i = _XmFolderPageIndex(w, folderId);
  // Returns the stored string, not a copy: the caller must not free it, and it becomes invalid
  // once the label is replaced.
  return i < 0 ? NULL : FOLDER(w).pages[i].label;
}

Boolean XmFolderSetPageIcon(Widget w, int folderId, XjtIcon *icon) {
  if (!_XmFolderIsFolder(w)) return False;
  int i = _XmFolderPageIndex(w, folderId);
  if (i < 0) return False;
  // Only the pointer is kept, so the icon must outlive its use by the page.
  FOLDER(w).pages[i].icon = icon;
  _XmFolderSetTab(w, i);
  return True;
}

XjtIcon *XmFolderGetPageIcon(Widget w, int folderId) {
  if (!_XmFolderIsFolder(w)) return NULL;
  int i = _XmFolderPageIndex(w, folderId);
  return i < 0 ? NULL : FOLDER(w).pages[i].icon;
}

int XmFolderAddPage(Widget w, char *label, XjtIcon *icon) {
  if (!_XmFolderIsFolder(w)) return 0;
  XmString s = XmStringCreate(label ? label : (char *)"", (char *)XmFONTLIST_DEFAULT_TAG);
  // The page owns the new string, so _XmFolderDeletePage frees it.
  int id = _XmFolderAddPage(w, s, icon, NULL, true);
  // Before the folder is managed and realized the page is merely recorded, and
  // FOLDER_SIZE_COMPUTED stays clear.
  if (XtIsManaged(w) && XtIsRealized(w)) {
    _XmFolderLayout(w);
    if (tabVisible(w, FOLDER(w).pageCount - 1)) _XmFolderRedraw(w, true);
  }
  return id;
}

Boolean XmFolderDeletePage(Widget w, int folderId) {
  if (!_XmFolderIsFolder(w) || _XmFolderPageIndex(w, folderId) < 0) return False;
  _XmFolderDeletePage(w, folderId, true);
  return True;
}

int XmFolderGetPageNumberByFolderId(Widget w, int folderId) {
  if (!_XmFolderIsFolder(w)) return 0;
  // An unknown id gives -1 + 1 = 0, which is no valid page number.
  return _XmFolderPageIndex(w, folderId) + 1;
}

Boolean XmFolderConfigureChild(Widget child, Boolean show) {
  if (!_XmFolderIsPageChild(child)) return False;
  Widget w = XtParent(child);
  // Only the constraint record changes, not the page record. _XmFolderPlaceChild reports this id
  // if it has to manage the child.
  if (show) FOLDER_CONS(child).folderId = _XmFolderActiveId(w);
  _XmFolderPlaceChild(w, child, show, true);
  return True;
}

Boolean XmFolderBindWidgetToFolderId(Widget child, int folderId) {
  if (!_XmFolderIsPageChild(child) || folderId == 0) return False;
  Widget w = XtParent(child);
  int i = _XmFolderPageIndex(w, folderId);
  if (i < 0) return False;
  XmFolderPart *f = &FOLDER(w);
  // Both ends must agree before the call can return early without a layout.
  if (FOLDER_CONS(child).folderId == folderId && f->pages[i].widget == child) return True;
  FOLDER_CONS(child).folderId = folderId;
  f->pages[i].widget = child;
  // The layout shows the child if its page is active and hides it otherwise.
  _XmFolderLayout(w);
  return True;
}

int XmFolderUnbindWidget(Widget child) {
  if (!_XmFolderIsPageChild(child)) return 0;
  Widget w = XtParent(child);
  XmFolderPart *f = &FOLDER(w);
  FOLDER_CONS(child).folderId = 0;
  int n = 0;
  for (int i = 0; i < f->pageCount; i++)
    if (f->pages[i].widget == child) {
      f->pages[i].widget = NULL;
      n++;
    }
  // The child keeps its managed state and position, because the layout passes over children that
  // no page refers to.
  _XmFolderLayout(w);
  return n;
}
