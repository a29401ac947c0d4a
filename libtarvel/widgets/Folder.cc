// XmFolder: class record, resources, class methods, constraint methods,
// geometry management and actions.
#include <Xm/XmP.h>
#include <Xm/BaseClassP.h>
#include <Xm/TraitP.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "widgets/ComboBox.h"
#include "widgets/FolderP.h"

// Implements the Xt and Motif side of a tabbed folder widget: resources, class methods, geometry
// negotiation and input actions, while drawing, layout and page switching go through _XmFolder
// functions. A child passes through ConstraintInitialize, which makes its label, then InsertChild,
// which adds a page for it, and ChangeManaged, which lays the folder out. The methods share the
// folder part of the widget record, above all the pages array and the state flags. Page numbers
// such as activePage and topTab count from 1, so page n is at pages[n - 1]; folderId is a separate
// identifier.
#define OFF(f) XtOffsetOf(XmFolderRec, folder.f)
#define COFF(f) XtOffsetOf(XmFolderConstraintRec, folder.f)

static Dimension shadowOf(Widget w) { return ((XmManagerWidget)w)->manager.shadow_thickness; }

// Xt calls this for the resource default and reads the value through the returned address, so the
// pixel has to outlive the call and is static. The colour is derived from the widget's background
// and colormap, which core has already set by then.
static void defaultHighlightColor(Widget w, int, XrmValue *value) {
  static Pixel select;
  XmGetColors(XtScreen(w), w->core.colormap, w->core.background_pixel, NULL, NULL, NULL, &select);
  value->addr = (XPointer)&select;
  value->size = sizeof select;
}

// ---------------------------------------------------------------- resources

static XtResource resources[] = {
  {(String)XmNtraversalOn, (String)XmCTraversalOn, (String)XmRBoolean, sizeof(Boolean),
   XtOffsetOf(XmFolderRec, manager.traversal_on), (String)XmRImmediate, (XtPointer)True},
  {XmNautoManage, XmCAutoManage, (String)XmRBoolean, sizeof(Boolean), OFF(autoManage),
   (String)XmRImmediate, (XtPointer)True},
  {XmNdoTraversal, XmCDoTraversal, (String)XmRBoolean, sizeof(Boolean), OFF(doTraversal),
   (String)XmRImmediate, (XtPointer)True},
  {XmNactivePage, XmCActivePage, (String)XmRInt, sizeof(int), OFF(activePage), (String)XmRImmediate,
   (XtPointer)1},
  {XmNtopTab, XmCTopTab, (String)XmRInt, sizeof(int), OFF(topTab), (String)XmRImmediate, (XtPointer)1},
  {XmNvisibleTabCount, XmCVisibleTabCount, (String)XmRInt, sizeof(int), OFF(visibleTabCount),
   (String)XmRImmediate, (XtPointer)1},
  {XmNactiveTabFontList, XmCActiveTabFontList, (String)XmRFontList, sizeof(XmFontList),
   OFF(activeTabFontList), (String)XmRImmediate, NULL},
  {XmNactiveTabOffset, XmCActiveTabOffset, (String)XmRDimension, sizeof(Dimension), OFF(activeTabOffset),
   (String)XmRImmediate, (XtPointer)3},
  {XmNtabFontList, XmCTabFontList, (String)XmRFontList, sizeof(XmFontList), OFF(tabFontList),
   (String)XmRImmediate, NULL},
  {(String)XmNfontList, (String)XmCFontList, (String)XmRFontList, sizeof(XmFontList), OFF(fontList),
   (String)XmRImmediate, NULL},
  {(String)XmNmarginWidth, (String)XmCMarginWidth, (String)XmRDimension, sizeof(Dimension),
   OFF(marginWidth), (String)XmRImmediate, (XtPointer)2},
  {(String)XmNmarginHeight, (String)XmCMarginHeight, (String)XmRDimension, sizeof(Dimension),
   OFF(marginHeight), (String)XmRImmediate, (XtPointer)2},
  {XmNtabMarginWidth, (String)XmCMarginWidth, (String)XmRDimension, sizeof(Dimension), OFF(tabMarginWidth),
   (String)XmRImmediate, (XtPointer)6},
  {XmNtabMarginHeight, (String)XmCMarginHeight, (String)XmRDimension, sizeof(Dimension),
   OFF(tabMarginHeight), (String)XmRImmediate, (XtPointer)2},
  {XmNtabCornerSize, XmCTabCornerSize, (String)XmRDimension, sizeof(Dimension), OFF(tabCornerSize),
   (String)XmRImmediate, (XtPointer)0},
  {XmNtabHighlightThickness, (String)XmCHighlightThickness, (String)XmRDimension, sizeof(Dimension),
   OFF(tabHighlightThickness), (String)XmRImmediate, (XtPointer)65535},
  {(String)XmNspacing, (String)XmCSpacing, (String)XmRDimension, sizeof(Dimension), OFF(spacing),
   (String)XmRImmediate, (XtPointer)3},
  {XmNchangePageCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(changePageCallback), (String)XmRImmediate, NULL},
  {XmNfolderHighlightColor, XmCFolderHighlightColor, (String)XmRPixel, sizeof(Pixel),
   OFF(folderHighlightColor), (String)XmRCallProc, (XtPointer)defaultHighlightColor},
  {XmNhighlightNonActive, XmCHighlightNonActive, (String)XmRBoolean, sizeof(Boolean),
   OFF(highlightNonActive), (String)XmRImmediate, (XtPointer)False},
  {XmNuseHighlight, XmCUseHighlight, (String)XmRBoolean, sizeof(Boolean), OFF(useHighlight),
   (String)XmRImmediate, (XtPointer)False},
  {XmNuseTabs, XmCUseTabs, (String)XmRBoolean, sizeof(Boolean), OFF(useTabs), (String)XmRImmediate,
   (XtPointer)True},
  {XmNuseMenu, XmCUseMenu, (String)XmRBoolean, sizeof(Boolean), OFF(useMenu), (String)XmRImmediate,
   (XtPointer)False},
};

// A folderId of 0 means that the child has no page. A child without a label string gets its widget
// name as label in ConstraintInitialize.
static XtResource constraintResources[] = {
  {XmNfolderId, XmCFolderId, (String)XmRPointer, sizeof(XtPointer), COFF(folderId), (String)XmRImmediate,
   NULL},
  {XmNfolderLabelString, XmCFolderLabelString, (String)XmRXmString, sizeof(XmString),
   COFF(folderLabelString), (String)XmRImmediate, NULL},
  {XmNfolderLabelIcon, XmCFolderLabelIcon, (String)XmRPointer, sizeof(XtPointer), COFF(folderLabelIcon),
   (String)XmRImmediate, NULL},
  {XmNfolderMarginWidth, XmCFolderMarginWidth, (String)XmRDimension, sizeof(Dimension),
   COFF(folderMarginWidth), (String)XmRImmediate, (XtPointer)0},
  {XmNfolderMarginHeight, XmCFolderMarginHeight, (String)XmRDimension, sizeof(Dimension),
   COFF(folderMarginHeight), (String)XmRImmediate, (XtPointer)0},
};

// ---------------------------------------------------------------- translations

static char folderTranslations[] =
    "<Btn1Down>: FolderArm()\n"
    "<Btn1Up>: FolderDisarm()\n"
    "<Btn2Down>: FolderProcessDrag()\n"
    "<Btn3Down>: FolderPopupMenu()\n"
    "c s a <Key>Tab: FolderKbdKey(p)\n"
    "c <Key>minus: FolderKbdKey(p)\n"
    "c a <Key>Tab: FolderKbdKey(n)\n"
    "c <Key>equal: FolderKbdKey(n)\n"
    "c ~s ~m ~a <Key>osfPageUp: FolderKbdKey(p)\n"
    "c ~s ~m ~a <Key>osfPageDown: FolderKbdKey(n)\n"
    "<Key>osfHelp: Help()\n"
    "<Key>osfCancel: ManagerParentCancel()\n"
    "c ~s ~m ~a <Key>0: FolderGoto(0)\n"
    "c ~s ~m ~a <Key>1: FolderGoto(1)\n"
    "c ~s ~m ~a <Key>2: FolderGoto(2)\n"
    "c ~s ~m ~a <Key>3: FolderGoto(3)\n"
    "c ~s ~m ~a <Key>4: FolderGoto(4)\n"
    "c ~s ~m ~a <Key>5: FolderGoto(5)\n"
    "c ~s ~m ~a <Key>6: FolderGoto(6)\n"
    "c ~s ~m ~a <Key>7: FolderGoto(7)\n"
    "c ~s ~m ~a <Key>8: FolderGoto(8)\n"
    "c ~s ~m ~a <Key>9: FolderGoto(9)";

// ---------------------------------------------------------------- actions

static void takeFocus(Widget w) {
  if (FOLDER(w).doTraversal && FOLDER(w).autoManage) XmProcessTraversal(w, XmTRAVERSE_CURRENT);
}

// The right and lower edges are outside: a box at x 10 with width 16 takes 10 to 25.
static bool inBox(const XmFolderBox &b, int x, int y) {
  return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
}

static bool shiftHeld(XEvent *e) {
  // Reading xbutton.state is right for key presses too, because the X key and button events have
  // the same layout up to that field.
  return e && (e->type == ButtonPress || e->type == ButtonRelease || e->type == KeyPress) &&
         (e->xbutton.state & ShiftMask);
}

// One step of an arrow: with Shift a page step, else the tabs scroll by one.
static void arrowStep(Widget w, int arrow, bool shift, XEvent *event) {
  XmFolderPart *f = &FOLDER(w);
  if (shift) {
    // Arrow 1 steps back, arrow 2 forward. A step beyond the first or last page is dropped, not
    // wrapped.
    int page = std::clamp(f->activePage, 1, f->pageCount) + (arrow == 1 ? -1 : 1);
    if (page >= 1 && page <= f->pageCount) _XmFolderChooseByUser(w, page, event);
    return;
  }
  // The last top tab is the one that still fills the row: 10 pages with 4 visible tabs stop at 7,
  // showing 7 to 10. The inner max keeps the clamp's range valid when every tab fits.
  int top = std::clamp(f->topTab + (arrow == 1 ? -1 : 1), 1,
                       std::max(1, f->pageCount - f->visibleTabCount + 1));
  if (top != f->topTab) {
    f->topTab = top;
    _XmFolderRedraw(w, true);
  }
}

static void arrowRepeat(XtPointer closure, XtIntervalId *) {
  Widget w = (Widget)closure;
  XmFolderPart *f = &FOLDER(w);
  // An Xt timeout fires once, so each run sets up the next one, 100 ms later. Its id goes into the
  // timer field, where FolderDisarm and Destroy find it to stop the repeat.
  f->timer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), 100, arrowRepeat, w);
  Window root, child;
  int rx, ry, x, y;
  unsigned mask = 0;
  // A timeout has no event to read Shift from, so the server is asked for the current modifiers;
  // pressing or releasing Shift while the arrow is held thus changes the kind of step.
  XQueryPointer(XtDisplay(w), XtWindow(w), &root, &child, &rx, &ry, &x, &y, &mask);
  arrowStep(w, f->pressedArrow, mask & ShiftMask, NULL);
}

// Records what the button went down on and leaves the action to FolderDisarm or, for a held arrow,
// to arrowRepeat. Without pages or tabs a press only takes the focus.
static void FolderArm(Widget w, XEvent *event, String *, Cardinal *) {
  XmFolderPart *f = &FOLDER(w);
  if (f->pageCount == 0 || !f->useTabs || !event || event->type != ButtonPress) {
    takeFocus(w);
    return;
  }
  int x = event->xbutton.x, y = event->xbutton.y;
  // An arrow counts only while it is shown, since its box may hold old values. Arrows are tested
  // before tabs.
  int arrow = f->leftArrowShown && inBox(f->leftArrow, x, y)     ? 1
              : f->rightArrowShown && inBox(f->rightArrow, x, y) ? 2
                                                                 : 0;
  if (arrow) {
    f->pressedArrow = arrow;
    f->armTime = event->xbutton.time;
    _XmFolderDrawTabs(w, NULL);
    // Any timer still pending is removed first, so that one press drives one chain of repeats. The
    // first repeat comes after 250 ms.
    if (f->timer) XtRemoveTimeOut(f->timer);
    f->timer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), 250, arrowRepeat, w);
    return;
  }
  takeFocus(w);
  f->armedTab = 0;
  // Only tabs in the visible row are tested. The loop runs on after a hit, so where boxes overlap
  // the higher page number wins.
  for (int n = f->topTab; n < f->topTab + f->visibleTabCount && n <= f->pageCount; n++) {
    XmFolderPageRec *p = &f->pages[n - 1];
    if (x >= p->tabX && x < p->tabX + p->tabWidth && y >= p->tabY && y < p->tabY + p->tabHeight)
      f->armedTab = n;
  }
}

static void FolderDisarm(Widget w, XEvent *event, String *, Cardinal *) {
  XmFolderPart *f = &FOLDER(w);
  // The timer goes before the event is looked at, so repeating ends whatever event invoked the
  // action.
  if (f->timer) {
    XtRemoveTimeOut(f->timer);
    f->timer = 0;
  }
  if (!event || event->type != ButtonRelease) return;
  int x = event->xbutton.x, y = event->xbutton.y;
  int arrow = f->pressedArrow;
  if (arrow) {
    f->pressedArrow = 0;
    // The limit matches the 250 ms delay of the first repeat: a press of 250 ms or more counts as
    // already handled by arrowRepeat, and its release adds no step. A shorter one makes its single
    // step here, provided the pointer is still on the arrow.
    bool longPress = event->xbutton.time - f->armTime > 249;
    const XmFolderBox &b = arrow == 1 ? f->leftArrow : f->rightArrow;
    if (longPress || !inBox(b, x, y))
      _XmFolderRedraw(w, true);
    else
      arrowStep(w, arrow, shiftHeld(event), event);
    _XmFolderRedraw(w, true);
    return;
  }
  int armed = f->armedTab;
  f->armedTab = 0;
  // The range is checked again because pages may have been deleted between press and release. The
  // release must hit the armed tab, so moving off it cancels the choice.
  if (armed >= 1 && armed <= f->pageCount) {
    XmFolderPageRec *p = &f->pages[armed - 1];
    if (x >= p->tabX && x < p->tabX + p->tabWidth && y >= p->tabY && y < p->tabY + p->tabHeight)
      _XmFolderChooseByUser(w, armed, event);
  }
}

static void FolderKbdKey(Widget w, XEvent *event, String *params, Cardinal *count) {
  XmFolderPart *f = &FOLDER(w);
  if (*count != 1 || f->pageCount == 0) return;
  // The active page is brought into range before stepping; "p" on the first page and "n" on the
  // last do nothing.
  int page = std::clamp(f->activePage, 1, f->pageCount);
  if (params[0][0] == 'p')
    page--;
  else if (params[0][0] == 'n')
    page++;
  else
    return;
  if (page >= 1 && page <= f->pageCount) _XmFolderChooseByUser(w, page, event);
}

static void FolderGoto(Widget w, XEvent *, String *params, Cardinal *count) {
  XmFolderPart *f = &FOLDER(w);
  if (*count != 1) return;
  int n = atoi(params[0]);
  if (n == 0) {
    _XmFolderPageMenuPopup(w, 0, 0);
  } else if (n >= 1 && n <= 9 && n <= f->pageCount) {
    XmFolderSetActivePage(w, f->pages[n - 1].folderId, True);
  }
}

static void FolderPopupMenu(Widget w, XEvent *event, String *, Cardinal *) {
  XmFolderPart *f = &FOLDER(w);
  if (f->pageCount < 2 || !f->pageMenu || !event || event->type != ButtonPress) return;
  int x = event->xbutton.x, y = event->xbutton.y;
  // Only a press in the tab row opens the menu; in the page area below it nothing happens.
  if (x >= 0 && x < (int)w->core.width && y >= 0 && y < (int)f->tabRowHeight)
    _XmFolderPageMenuPopup(w, x, y);
}

static void FolderActivate(Widget w, XEvent *, String *, Cardinal *) {
  XmFolderPart *f = &FOLDER(w);
  // Switches only if the remembered page still exists and is not already active; the number may be
  // out of date after pages were deleted.
  if (f->pageCount && f->rememberedPage >= 1 && f->rememberedPage <= f->pageCount &&
      f->rememberedPage != f->activePage)
    _XmFolderSwitch(w, f->rememberedPage, true);
}

static void FolderProcessDrag(Widget, XEvent *, String *, Cardinal *) {}

static XtActionsRec actions[] = {
  {(String) "FolderActivate", FolderActivate},   {(String) "FolderGoto", FolderGoto},
  {(String) "FolderKbdKey", FolderKbdKey},       {(String) "FolderArm", FolderArm},
  {(String) "FolderDisarm", FolderDisarm},       {(String) "FolderPopupMenu", FolderPopupMenu},
  {(String) "FolderProcessDrag", FolderProcessDrag},
};

// ---------------------------------------------------------------- class methods

static XmBaseClassExtRec baseClassExtRec = {
  NULL, NULLQUARK, XmBaseClassExtVersion, sizeof(XmBaseClassExtRec),
  XmInheritInitializePrehook, XmInheritSetValuesPrehook, XmInheritInitializePosthook,
  XmInheritSetValuesPosthook, XmInheritClass, XmInheritSecObjectCreate, XmInheritGetSecResData,
  {0}, XmInheritGetValuesPrehook, XmInheritGetValuesPosthook, XmInheritClassPartInitPrehook,
  XmInheritClassPartInitPosthook, NULL, NULL, 0, False, XmInheritWidgetNavigable, XmInheritFocusChange,
  NULL,
};

static void ClassInitialize() {
  // XmQmotif is a quark that gets its value at run time, so the static initializer cannot hold it.
  baseClassExtRec.record_type = XmQmotif;
  // Registered grab actions make Xt grab the keys bound to them, so page keys reach the folder
  // even while a widget inside a page has the focus.
  XtRegisterGrabAction(FolderKbdKey, True, KeyPressMask | KeyReleaseMask, GrabModeAsync, GrabModeAsync);
  XtRegisterGrabAction(FolderGoto, True, KeyPressMask | KeyReleaseMask, GrabModeAsync, GrabModeAsync);
}

static void pageMenuChosen(Widget, XtPointer closure, XtPointer call) {
  Widget w = (Widget)closure;
  XjtComboBoxCallbackStruct *cbs = (XjtComboBoxCallbackStruct *)call;
  XmFolderPart *f = &FOLDER(w);
  if (!cbs) return;
  XmString item = cbs->item;
  // The callback may give only a position, counting from 1; the item is then fetched from the list
  // itself.
  if (!item && cbs->item_position > 0) {
    XmStringTable items = NULL;
    int count = 0;
    XtVaGetValues(XjtComboBoxGetList(f->pageMenu), XmNitems, &items, XmNitemCount, &count, NULL);
    if (cbs->item_position <= count) item = items[cbs->item_position - 1];
  }
  if (!item) return;
  // The menu knows labels, not page ids, so the choice is matched by text. With equal labels the
  // first page wins.
  for (int i = 0; i < f->pageCount; i++)
    if (f->pages[i].label && XmStringCompare(f->pages[i].label, item)) {
      XmFolderSetActivePage(w, f->pages[i].folderId, True);
      return;
    }
}

static Dimension lookUpHighlightThickness(Widget w) {
  XrmDatabase db = XtScreenDatabase(XtScreen(w));
  char *type = NULL;
  XrmValue value;
  // The lookup uses the bare resource name, not the widget's path, so a general database entry can
  // match. Without one the thickness is 1.
  if (db && XrmGetResource(db, "tabHighlightThickness", "HighlightThickness", &type, &value) && value.addr)
    return (Dimension)atoi((char *)value.addr);
  return 1;
}

static void Initialize(Widget, Widget w, ArgList, Cardinal *) {
  XmFolderPart *f = &FOLDER(w);
  f->nextId = 1;
  // While this flag is set, InsertChild and ConstraintInitialize make no page or label for a new
  // child. The page menu created below is itself a child of the folder, so the flag must stay set
  // until it exists.
  f->state = FOLDER_INITIALIZING;
  f->pages = NULL;
  f->pageCount = 0;
  f->tabRowHeight = f->folderWidth = f->folderHeight = f->contentHeight = 0;
  f->leftArrowShown = f->rightArrowShown = False;
  f->leftArrow = f->rightArrow = {0, 0, 0, 0};
  f->segments = NULL;
  f->segmentCapacity = 0;
  for (GC &gc : f->gc) gc = NULL;
  f->rememberedPage = f->armedTab = f->pressedArrow = 0;
  f->pageMenu = NULL;
  f->armTime = 0;
  f->timer = 0;
  // A shadow of 0 cannot be chosen: it becomes 2 here and again in SetValues.
  if (shadowOf(w) == 0) ((XmManagerWidget)w)->manager.shadow_thickness = 2;
  // 65535 is the resource default and means that no value was given.
  if (f->tabHighlightThickness == 65535) f->tabHighlightThickness = lookUpHighlightThickness(w);
  if (!f->fontList) f->fontList = XmeGetDefaultRenderTable(w, XmLABEL_FONTLIST);
  // Tabs fall back to fontList, and the active tab falls back to the tabs' list. Both are copied
  // so that the folder owns them: SetValues and Destroy free them, which must not hit the caller's
  // lists.
  f->tabFontList = XmFontListCopy(f->tabFontList ? f->tabFontList : f->fontList);
  f->activeTabFontList = XmFontListCopy(f->activeTabFontList ? f->activeTabFontList : f->tabFontList);
  _XmFolderMakeGCs(w);
  if (f->useMenu) {
    Arg a[1];
    XtSetArg(a[0], XmNcomboBoxType, XjtPOPUP_LIST);
    f->pageMenu = XjtCreateComboBox(w, (String) "folderList", a, 1);
    XtAddCallback(f->pageMenu, XmNselectionCallback, pageMenuChosen, w);
  }
  f->state &= ~FOLDER_INITIALIZING;
}

static void Destroy(Widget w) {
  XmFolderPart *f = &FOLDER(w);
  XtRemoveAllCallbacks(w, XmNchangePageCallback);
  // The timeout carries the widget as its closure and must not fire once the record is gone.
  if (f->timer) XtRemoveTimeOut(f->timer);
  f->timer = 0;
  _XmFolderFreeGCs(w);
  XmFontListFree(f->tabFontList);
  XmFontListFree(f->activeTabFontList);
  XtFree((char *)f->segments);
  for (int i = 0; i < f->pageCount; i++) {
    f->pages[i].widget = NULL;
    // Only labels marked ownLabel belong to the page. Others are shared with a child's constraint
    // record and are freed by ConstraintDestroy.
    if (f->pages[i].ownLabel && f->pages[i].label) XmStringFree(f->pages[i].label);
  }
  XtFree((char *)f->pages);
  f->pages = NULL;
  f->pageCount = 0;
}

static void Realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attrs) {
  XmFolderPart *f = &FOLDER(w);
  // X refuses to create a window with a width or height of 0.
  if (w->core.width == 0) w->core.width = 1;
  if (w->core.height == 0) w->core.height = 1;
  _XmFolderFitTabs(w);
  (*xmManagerClassRec.core_class.realize)(w, mask, attrs);
  _XmFolderMakeGCs(w);
  if (f->pageCount) {
    _XmFolderSwitch(w, f->activePage, false);
    f->rememberedPage = f->activePage;
    if (f->doTraversal && f->autoManage) {
      XmProcessTraversal(w, XmTRAVERSE_CURRENT);
      Widget child = f->pages[f->activePage - 1].widget;
      if (child && XtIsRealized(child)) XmProcessTraversal(child, XmTRAVERSE_CURRENT);
    }
  }
}

static void Resize(Widget w) {
  XmFolderPart *f = &FOLDER(w);
  _XmFolderFitTabs(w);
  // With only the left arrow shown the row ends at the last page, so extra width would leave a gap
  // on the right. The loop adds tabs backwards from the last while they fit: five tabs of 80 in a
  // limit of 300 use 80, 160 and 240, then 320 is too much, so tab 3 becomes the top one. If not
  // even the last tab fits, it still becomes the top.
  if (f->leftArrowShown && !f->rightArrowShown && f->pageCount) {
    Dimension side = _XmFolderArrowSide(w), sh = shadowOf(w);
    int limit = (int)w->core.width - 2 * f->marginWidth - 2 * side - 3 * sh, used = 0, top = f->pageCount;
    for (int i = f->pageCount; i >= 1; i--) {
      used += _XmFolderTabWidth(w, &f->pages[i - 1]);
      if (used > limit) break;
      top = i;
    }
    f->topTab = top;
  }
  // A width and height of 0 clear the whole window; False asks for no Expose, since the redraw
  // follows directly.
  if (XtIsRealized(w) && f->folderWidth && f->folderHeight)
    XClearArea(XtDisplay(w), XtWindow(w), 0, 0, 0, 0, False);
  f->folderWidth = w->core.width;
  f->folderHeight = w->core.height;
  _XmFolderRedraw(w, false);
  // Only the active page's child is placed here.
  if (f->pageCount) {
    Widget child = f->pages[std::clamp(f->activePage, 1, f->pageCount) - 1].widget;
    if (child && !child->core.being_destroyed) _XmFolderPlaceChild(w, child, true, false);
  }
}

static void Redisplay(Widget w, XEvent *event, Region region) {
  XRectangle box;
  // The class record sets XtExposeNoRegion, so Xt passes no region and the box comes from the
  // event. Any other case redraws the full widget. The box limits only the tabs; the frame is
  // drawn without it.
  if (region) {
    XClipBox(region, &box);
  } else if (event && event->type == Expose) {
    box = {(short)event->xexpose.x, (short)event->xexpose.y, (unsigned short)event->xexpose.width,
           (unsigned short)event->xexpose.height};
  } else {
    box = {0, 0, w->core.width, w->core.height};
  }
  _XmFolderDrawTabs(w, &box);
  _XmFolderDrawFrame(w);
}

static Boolean SetValues(Widget old, Widget, Widget w, ArgList, Cardinal *) {
  XmFolderPart *o = &FOLDER(old), *f = &FOLDER(w);
  Boolean redisplay = False;
  if (f->tabFontList != o->tabFontList) {
    // The old pointer is the folder's own copy and is freed; the new one is still the caller's and
    // is copied. NULL selects the default render table. A new tabFontList leaves activeTabFontList
    // as it was, since that is a separate copy.
    XmFontListFree(o->tabFontList);
    f->tabFontList = XmFontListCopy(f->tabFontList ? f->tabFontList
                                                   : XmeGetDefaultRenderTable(w, XmLABEL_FONTLIST));
    redisplay = True;
  }
  if (f->activeTabFontList != o->activeTabFontList) {
    XmFontListFree(o->activeTabFontList);
    f->activeTabFontList = XmFontListCopy(
        f->activeTabFontList ? f->activeTabFontList : XmeGetDefaultRenderTable(w, XmLABEL_FONTLIST));
    redisplay = True;
  }
  if (shadowOf(w) == 0) ((XmManagerWidget)w)->manager.shadow_thickness = 2;
  if (f->folderHighlightColor != o->folderHighlightColor ||
      w->core.background_pixel != old->core.background_pixel ||
      f->highlightNonActive != o->highlightNonActive) {
    _XmFolderMakeGCs(w);
    redisplay = True;
  }
  if (f->activePage != o->activePage && f->pageCount) {
    int page = f->activePage;
    // The old number is put back first, so that _XmFolderSwitch starts from the page really shown
    // and makes the change itself.
    f->activePage = o->activePage;
    _XmFolderSwitch(w, page, false);
    redisplay = True;
  }
  if (f->useHighlight != o->useHighlight && f->pageCount) {
    _XmFolderMakeGCs(w);
    _XmFolderRedraw(w, false);
  }
  if (f->useTabs != o->useTabs) {
    // Tabs take up room, so switching them on or off needs a new layout, not just a redraw.
    _XmFolderLayout(w);
    redisplay = True;
  }
  return redisplay;
}

static XtGeometryResult QueryGeometry(Widget w, XtWidgetGeometry *req, XtWidgetGeometry *reply) {
  XmFolderPart *f = &FOLDER(w);
  // The preferred size is known only after a layout, so one is run if none has set the flag yet.
  if (!(f->state & FOLDER_SIZE_COMPUTED)) _XmFolderLayout(w);
  Dimension pw = std::max<Dimension>(f->folderWidth, 1), ph = std::max<Dimension>(f->folderHeight, 1);
  reply->request_mode = CWWidth | CWHeight;
  reply->width = pw;
  reply->height = ph;
  XtGeometryMask m = req->request_mode;
  // Only the dimensions that the parent names are compared. With a preferred size of 300 by 200, a
  // proposal of width 300 alone gets Yes; width 280 gets No if the folder already has its
  // preferred size, otherwise Almost.
  if ((m & (CWWidth | CWHeight)) && (!(m & CWWidth) || req->width == pw) &&
      (!(m & CWHeight) || req->height == ph))
    return XtGeometryYes;
  if (pw == w->core.width && ph == w->core.height) return XtGeometryNo;
  return XtGeometryAlmost;
}

// A page child's size is the box the folder gives it. A request for
// exactly that box is granted (Yes); a request for another size makes the
// folder ask its own parent for room, and is granted when the box then
// has the size asked for; otherwise the box is offered (Almost). Requests
// that the folder cannot meet in any form (stacking, a child that is no
// page child) are refused (No).
static XtGeometryResult GeometryManager(Widget child, XtWidgetGeometry *req, XtWidgetGeometry *reply) {
  Widget w = XtParent(child);
  XmFolderPart *f = &FOLDER(w);
  XtGeometryMask m = req->request_mode;
  bool query = m & XtCWQueryOnly;
  bool bound = false;
  for (int i = 0; i < f->pageCount; i++)
    if (f->pages[i].widget == child) bound = true;
  if (!bound || (m & (CWSibling | CWStackMode))) return XtGeometryNo;
  Dimension border = (m & CWBorderWidth) ? req->border_width : child->core.border_width;
  Dimension wantW = (m & CWWidth) ? req->width : child->core.width;
  Dimension wantH = (m & CWHeight) ? req->height : child->core.height;
  Position x, y;
  Dimension bw, bh;
  _XmFolderChildBox(w, child, &x, &y, &bw, &bh);
  bool shown = f->pageCount && f->pages[std::clamp(f->activePage, 1, f->pageCount) - 1].widget == child;
  if (!shown) {
    Screen *scr = XtScreen(w);
    // A hidden page's box is taken to lie one screen width and height further out, so position
    // requests are compared with that place.
    x += WidthOfScreen(scr);
    y += HeightOfScreen(scr);
  }
  // Tests a request against a box. Fields not named in the request mask pass, while width and
  // height fall back to the child's current size and must match exactly.
  auto fits = [&](Dimension boxW, Dimension boxH) {
    return (!(m & CWX) || req->x == x) && (!(m & CWY) || req->y == y) &&
           (!(m & CWBorderWidth) || req->border_width == child->core.border_width) &&
           wantW == boxW && wantH == boxH;
  };
  if (fits(bw, bh)) {
    // On Yes the manager itself has to store the new size; a query must leave the child untouched.
    if (!query) {
      child->core.width = wantW;
      child->core.height = wantH;
    }
    return XtGeometryYes;
  }
  // Ask the folder's parent for the size the pages would need.
  if ((m & (CWWidth | CWHeight)) && !(m & (CWX | CWY | CWBorderWidth))) {
    Dimension needW, needH;
    XtWidgetGeometry ask = {}, answer = {};
    Dimension oldW = w->core.width, oldH = w->core.height;
    // What size the folder would need with the child at the size asked for.
    _XmFolderNeededSize(w, child, wantW, wantH, &needW, &needH);
    ask.request_mode = CWWidth | CWHeight | (query ? XtCWQueryOnly : 0);
    // The folder asks only to grow: at 400 by 300 with a need of 350 by 360 it asks for 400 by
    // 360. If neither dimension grows, the parent is not asked. An Almost from the parent is not
    // taken up either.
    ask.width = std::max(needW, oldW);
    ask.height = std::max(needH, oldH);
    if (ask.width != oldW || ask.height != oldH) {
      XtGeometryResult r = XtMakeGeometryRequest(w, &ask, &answer);
      if (r == XtGeometryYes) {
        // _XmFolderChildBox goes by the folder size fields, so the new size is entered before the
        // box is computed. After a query the saved values are put back, as nothing has really been
        // resized.
        Dimension sw = f->folderWidth, shh = f->folderHeight;
        f->folderWidth = ask.width;
        f->folderHeight = ask.height;
        _XmFolderChildBox(w, child, &x, &y, &bw, &bh);
        if (query) {
          f->folderWidth = sw;
          f->folderHeight = shh;
          if (wantW == bw && wantH == bh) return XtGeometryYes;
        } else {
          // The other pages follow at the next layout; the shown one
          // takes the size asked for.
          f->folderWidth = w->core.width;
          f->folderHeight = w->core.height;
          _XmFolderChildBox(w, child, &x, &y, &bw, &bh);
          // True makes the server send Expose events, through which Redisplay draws tabs and frame
          // at the new size.
          if (XtIsRealized(w)) XClearArea(XtDisplay(w), XtWindow(w), 0, 0, 0, 0, True);
          if (wantW == bw && wantH == bh) {
            child->core.width = wantW;
            child->core.height = wantH;
            return XtGeometryYes;
          }
        }
      }
    }
  }
  reply->request_mode = CWX | CWY | CWWidth | CWHeight | CWBorderWidth;
  reply->x = x;
  reply->y = y;
  reply->width = bw;
  reply->height = bh;
  reply->border_width = child->core.border_width;
  (void)border;
  // If the offer equals the present geometry and no size was asked for, there is nothing to offer
  // and the answer is No.
  if (reply->width == child->core.width && reply->height == child->core.height &&
      reply->x == child->core.x && reply->y == child->core.y && !(m & (CWWidth | CWHeight)))
    return XtGeometryNo;
  return XtGeometryAlmost;
}

static void ChangeManaged(Widget w) {
  XmFolderPart *f = &FOLDER(w);
  // With this flag set no layout runs, which keeps a change of managed children made under it from
  // starting another one. Motif's traversal still has to hear of the change when autoManage is on.
  if (f->state & FOLDER_SELF_MANAGING) {
    if (f->autoManage) XmeNavigChangeManaged(w);
    return;
  }
  _XmFolderLayout(w);
  f->state |= FOLDER_MANAGED_ONCE;
  XmeNavigChangeManaged(w);
}

static void InsertChild(Widget child) {
  Widget w = XtParent(child);
  XmFolderPart *f = &FOLDER(w);
  XtWidgetProc insert = ((CompositeWidgetClass)xmManagerWidgetClass)->composite_class.insert_child;
  if (f->state & FOLDER_INITIALIZING) {
    (*insert)(child);
    return;
  }
  int id = 0;
  if (XtIsRectObj(child) && f->autoManage) {
    XmFolderConstraintPart *c = &FOLDER_CONS(child);
    // Relies on Xt having run ConstraintInitialize before insert_child, so the label already
    // exists. The returned id is kept in the child's constraints, where ConstraintDestroy uses it
    // to delete the page.
    id = _XmFolderAddPage(w, c->label, c->folderLabelIcon, child, false);
    c->folderId = id;
  }
  (*insert)(child);
  // Before the folder is realized no redraw is needed; ChangeManaged and Realize take care of the
  // first layout and page.
  if (id && XtIsManaged(w) && XtIsRealized(w)) {
    _XmFolderLayout(w);
    _XmFolderRedraw(w, true);
  }
}

// ---------------------------------------------------------------- constraints

static void ConstraintInitialize(Widget, Widget child, ArgList, Cardinal *) {
  Widget w = XtParent(child);
  XmFolderConstraintPart *c = &FOLDER_CONS(child);
  c->label = NULL;
  if (!FOLDER(w).autoManage || (FOLDER(w).state & FOLDER_INITIALIZING) || !XtIsRectObj(child)) return;
  // The folder keeps its own copy, or one made from the widget name, so the caller may free its
  // string. The resource then points at the same copy, so it has one owner, the label field, which
  // ConstraintDestroy frees.
  c->label = c->folderLabelString ? XmStringCopy(c->folderLabelString)
                                  : XmStringCreate(XtName(child), (char *)XmFONTLIST_DEFAULT_TAG);
  c->folderLabelString = c->label;
}

static void ConstraintDestroy(Widget child) {
  Widget w = XtParent(child);
  XmFolderPart *f = &FOLDER(w);
  // The menu is a child without a page; only the pointer has to be cleared, so that it is not used
  // after the menu is gone.
  if (child == f->pageMenu) {
    f->pageMenu = NULL;
    return;
  }
  XmFolderConstraintPart *c = &FOLDER_CONS(child);
  if (!XtIsRectObj(child)) return;
  if (c->folderId) {
    // With autoManage the stored id names the page. Otherwise the page is found through its
    // widget, because the application bound the two itself.
    if (f->autoManage) {
      _XmFolderDeletePage(w, (int)c->folderId, !w->core.being_destroyed);
    } else {
      for (int i = 0; i < f->pageCount; i++)
        if (f->pages[i].widget == child) {
          _XmFolderDeletePage(w, f->pages[i].folderId, false);
          break;
        }
    }
  }
  // No page may keep a destroyed child.
  for (int i = 0; i < f->pageCount; i++) {
    if (f->pages[i].widget == child) f->pages[i].widget = NULL;
    // A page that outlives the child may still share its label, which is freed just below. It gets
    // its own copy, and ownLabel tells Destroy to free that one.
    if (f->pages[i].label == c->label && c->label) {
      f->pages[i].label = XmStringCopy(c->label);
      f->pages[i].ownLabel = True;
    }
  }
  if (c->label) XmStringFree(c->label);
  c->label = NULL;
}

static Boolean ConstraintSetValues(Widget oldChild, Widget, Widget child, ArgList, Cardinal *) {
  Widget w = XtParent(child);
  XmFolderPart *f = &FOLDER(w);
  if ((f->state & FOLDER_INITIALIZING) || !XtIsRectObj(child) || child == f->pageMenu) return False;
  XmFolderConstraintPart *o = &FOLDER_CONS(oldChild), *c = &FOLDER_CONS(child);
  bool layout = false;
  if (c->folderId != o->folderId) {
    // A new id binds the child to the page with that id; an id of 0 releases the page it was on.
    // This comes before the index search below, so label and icon changes in the same call go to
    // the new page.
    for (int i = 0; i < f->pageCount; i++) {
      if (c->folderId && f->pages[i].folderId == (int)c->folderId) f->pages[i].widget = child;
      if (!c->folderId && f->pages[i].folderId == (int)o->folderId && f->pages[i].widget == child)
        f->pages[i].widget = NULL;
    }
    layout = true;
  }
  int index = -1;
  for (int i = 0; i < f->pageCount; i++)
    if (f->pages[i].widget == child) {
      index = i;
      break;
    }
  if (index >= 0) {
    // A label set to NULL is passed over and the page keeps its text.
    if (c->folderLabelString != o->folderLabelString && c->folderLabelString) {
      XmString given = c->folderLabelString;
      c->folderLabelString = c->label;  // replaceLabel renews both
      _XmFolderReplaceLabel(w, index, given);
    }
    if (c->folderLabelIcon != o->folderLabelIcon) {
      f->pages[index].icon = c->folderLabelIcon;
      _XmFolderSetTab(w, index);
    }
    if (c->folderMarginWidth != o->folderMarginWidth || c->folderMarginHeight != o->folderMarginHeight)
      layout = true;
  }
  if (layout && !w->core.being_destroyed) {
    _XmFolderLayout(w);
    _XmFolderRedraw(w, true);
  }
  // The child itself needs no redisplay: what changed is drawn by the folder, which has already
  // been updated.
  return False;
}

// ---------------------------------------------------------------- class record

XmFolderClassRec xmFolderClassRec = {
  { // core
    (WidgetClass)&xmManagerClassRec, (String) "XmFolder", sizeof(XmFolderRec), ClassInitialize, NULL,
    False, Initialize, NULL, Realize, actions, XtNumber(actions), resources, XtNumber(resources), NULLQUARK,
    True, XtExposeCompressMaximal | XtExposeGraphicsExposeMerged | XtExposeNoRegion, True, False, Destroy,
    Resize, Redisplay, SetValues, NULL, XtInheritSetValuesAlmost, NULL, NULL, XtVersion, NULL,
    folderTranslations, QueryGeometry, XtInheritDisplayAccelerator, (XtPointer)&baseClassExtRec},
  { // composite
    GeometryManager, ChangeManaged, InsertChild, XtInheritDeleteChild, NULL},
  { // constraint
    constraintResources, XtNumber(constraintResources), sizeof(XmFolderConstraintRec), ConstraintInitialize,
    ConstraintDestroy, ConstraintSetValues, NULL},
  { // manager
    XtInheritTranslations, NULL, 0, NULL, 0, XmInheritParentProcess, NULL},
  { // folder
    NULL},
};

WidgetClass xmFolderWidgetClass = (WidgetClass)&xmFolderClassRec;
