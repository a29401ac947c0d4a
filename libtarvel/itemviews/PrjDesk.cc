// XmPrjDesk widget class: resources, class record and class methods.
#include <Xm/XmP.h>
#include <Xm/DragDrop.h>
#include <Xm/ScrolledW.h>
#include <Xm/ScrollBar.h>
#include <Xm/TraitP.h>
#include <cstdio>
#include <cstring>

#include "itemviews/PrjDeskI.h"

// ---------------------------------------------------------------- resources

static void defaultForeground(Widget w, int, XrmValue *value);
static void defaultSelect(Widget w, int, XrmValue *value);

#define OFF(f) XtOffsetOf(XmPrjDeskRec, prj_desk.f)

// For XmRImmediate the last field is the value itself; for XmRCallProc it is a procedure, used for
// the colours because they depend on each widget's background. A NULL mother makes the desk its
// own mother, and a NULL font list is replaced by the default one in Initialize.
static XtResource resources[] = {
  {XmNmother, XmCMather, (String)XmRWidget, sizeof(Widget), OFF(mother), (String)XmRImmediate, NULL},
  {XmNclones, XmCClones, (String)XmRWidgetList, sizeof(WidgetList), OFF(clones), (String)XmRImmediate,
   NULL},
  {XmNnumClones, XmCNumClones, (String)XmRCardinal, sizeof(Cardinal), OFF(numClones),
   (String)XmRImmediate, (XtPointer)0},
  {XmNactiveBackground, XmCActiveBackground, (String)XmRPixel, sizeof(Pixel), OFF(activeBackground),
   (String)XmRCallProc, (XtPointer)defaultSelect},
  {XmNactiveForeground, XmCActiveForeground, (String)XmRPixel, sizeof(Pixel), OFF(activeForeground),
   (String)XmRCallProc, (XtPointer)defaultForeground},
  {XmNinactiveBackground, XmCInactiveBackground, (String)XmRPixel, sizeof(Pixel),
   OFF(inactiveBackground), (String)XmRCallProc, (XtPointer)defaultSelect},
  {XmNinactiveForeground, XmCInactiveForeground, (String)XmRPixel, sizeof(Pixel),
   OFF(inactiveForeground), (String)XmRCallProc, (XtPointer)defaultForeground},
  {XmNdontMove, XmCDontMove, (String)XmRBoolean, sizeof(Boolean), OFF(dontMove), (String)XmRImmediate,
   (XtPointer)False},
  {XmNsortItems, XmCSortItems, (String)XmRBoolean, sizeof(Boolean), OFF(sortItems),
   (String)XmRImmediate, (XtPointer)True},
  {XmNsortProc, XmCSortProc, (String) "Proc", sizeof(XtPointer), OFF(sortProc), (String)XmRImmediate,
   (XtPointer)XmPrjDeskDefaultSortProc},
  {(String)XmNmarginWidth, (String)XmCMarginWidth, (String)XmRDimension, sizeof(Dimension),
   OFF(marginWidth), (String)XmRImmediate, (XtPointer)2},
  {(String)XmNmarginHeight, (String)XmCMarginHeight, (String)XmRDimension, sizeof(Dimension),
   OFF(marginHeight), (String)XmRImmediate, (XtPointer)2},
  {XmNhPad, (String)XtCSpace, (String)XmRDimension, sizeof(Dimension), OFF(hPad), (String)XmRImmediate,
   (XtPointer)2},
  {XmNvPad, (String)XtCSpace, (String)XmRDimension, sizeof(Dimension), OFF(vPad), (String)XmRImmediate,
   (XtPointer)2},
  {XmNhIconPad, (String)XtCSpace, (String)XmRDimension, sizeof(Dimension), OFF(hIconPad),
   (String)XmRImmediate, (XtPointer)5},
  {XmNvFontPad, (String)XtCSpace, (String)XmRDimension, sizeof(Dimension), OFF(vFontPad),
   (String)XmRImmediate, (XtPointer)0},
  {XmNmenuWidget, XmCMenuWidget, (String)XmRWidget, sizeof(Widget), OFF(menuWidget),
   (String)XmRImmediate, NULL},
  {(String)XmNfontList, (String)XmCFontList, (String)XmRFontList, sizeof(XmFontList), OFF(fontList),
   (String)XmRImmediate, NULL},
  {XmNmaxChars, XmCMaxChars, (String)XmRInt, sizeof(int), OFF(maxChars), (String)XmRImmediate,
   (XtPointer)12},
  {XmNselected, (String)XmCUserData, (String)XmRPointer, sizeof(XtPointer), OFF(selected),
   (String)XmRImmediate, NULL},
  {(String)XmNselectionPolicy, (String)XmCSelectionPolicy, (String)XmRUnsignedChar,
   sizeof(unsigned char), OFF(selectionPolicy), (String)XmRImmediate, (XtPointer)0},
  {XmNselectionChanged, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(selectionChanged), (String)XmRImmediate, NULL},
  {(String)XmNsingleSelectionCallback, (String)XmCCallback, (String)XmRCallback,
   sizeof(XtCallbackList), OFF(singleSelectionCallback), (String)XmRImmediate, NULL},
  {XmNstartDragCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(startDragCallback), (String)XmRImmediate, NULL},
  {(String)XmNmultipleSelectionCallback, (String)XmCCallback, (String)XmRCallback,
   sizeof(XtCallbackList), OFF(multipleSelectionCallback), (String)XmRImmediate, NULL},
  {(String)XmNdefaultActionCallback, (String)XmCCallback, (String)XmRCallback,
   sizeof(XtCallbackList), OFF(defaultActionCallback), (String)XmRImmediate, NULL},
  {(String)XmNfocusCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(focusCallback), (String)XmRImmediate, NULL},
  {(String)XmNlosingFocusCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(losingFocusCallback), (String)XmRImmediate, NULL},
  {(String)XmNshadowType, (String)XmCShadowType, (String)XmRShadowType, sizeof(unsigned char),
   OFF(shadowType), (String)XmRImmediate, (XtPointer)XmSHADOW_IN},
  {(String)XmNscrollBarDisplayPolicy, (String)XmCScrollBarDisplayPolicy,
   (String)XmRScrollBarDisplayPolicy, sizeof(unsigned char), OFF(scrollBarDisplayPolicy),
   (String)XmRImmediate, (XtPointer)XmAS_NEEDED},
};

// XmGetColors derives a matching set from the background pixel. The two shadow colours are not
// used here, and either result pointer may be NULL.
static void colorsOf(Widget w, Pixel *fg, Pixel *select) {
  Pixel top, bottom, f, s;
  XmGetColors(XtScreen(w), w->core.colormap, w->core.background_pixel, &f, &top, &bottom, &s);
  if (fg) *fg = f;
  if (select) *select = s;
}
static void defaultForeground(Widget w, int, XrmValue *value) {
  // The Intrinsics read the value through value->addr after this procedure has returned, so it
  // needs static storage; a plain local would be gone by then.
  static Pixel px;
  colorsOf(w, &px, NULL);
  value->addr = (XPointer)&px;
  value->size = sizeof px;
}
static void defaultSelect(Widget w, int, XrmValue *value) {
  static Pixel px;
  colorsOf(w, NULL, &px);
  value->addr = (XPointer)&px;
  value->size = sizeof px;
}

// Synthetic resources: the mother's clone list, whichever desk is asked.
static void getClones(Widget w, int, XtArgVal *value) { *value = (XtArgVal)pdM(w)->clones; }
static void getNumClones(Widget w, int, XtArgVal *value) { *value = (XtArgVal)pdM(w)->numClones; }

// XtGetValues hands out the mother's own array and not a copy. It can move or vanish when a clone
// is created or destroyed, so callers must neither keep nor free it.
static XmSyntheticResource synResources[] = {
  {XmNclones, sizeof(WidgetList), OFF(clones), getClones, NULL},
  {XmNnumClones, sizeof(Cardinal), OFF(numClones), getNumClones, NULL},
};

// ---------------------------------------------------------------- actions (PrjDeskActions.cc)

#define DESK_ACTION(name) void name(Widget, XEvent *, String *, Cardinal *)
DESK_ACTION(DeskKbdKey);
DESK_ACTION(DeskScroll);
DESK_ACTION(DeskButtonMotion);
DESK_ACTION(DeskBeginSelect);
DESK_ACTION(DeskEndSelect);
DESK_ACTION(DeskBeginToggle);
DESK_ACTION(DeskEndToggle);
DESK_ACTION(DeskFocusIn);
DESK_ACTION(DeskFocusOut);
DESK_ACTION(DeskEnter);
DESK_ACTION(DeskLeave);
DESK_ACTION(DeskActivate);
DESK_ACTION(DeskHelp);
DESK_ACTION(DeskProcessDrag);
DESK_ACTION(DeskProcessBtn1);
DESK_ACTION(DeskProcessBtn2);
DESK_ACTION(DeskPopupMenu);

// The translations below find their procedures by these strings, so a renamed action must change
// in both places. PrimitiveParentCancel is not in the table because it comes from the Primitive
// class.
static XtActionsRec actions[] = {
  {(String) "DeskKbdKey", DeskKbdKey},
  {(String) "DeskScroll", DeskScroll},
  {(String) "DeskButtonMotion", DeskButtonMotion},
  {(String) "DeskBeginSelect", DeskBeginSelect},
  {(String) "DeskEndSelect", DeskEndSelect},
  {(String) "DeskBeginToggle", DeskBeginToggle},
  {(String) "DeskEndToggle", DeskEndToggle},
  {(String) "DeskFocusIn", DeskFocusIn},
  {(String) "DeskFocusOut", DeskFocusOut},
  {(String) "DeskEnter", DeskEnter},
  {(String) "DeskLeave", DeskLeave},
  {(String) "DeskActivate", DeskActivate},
  {(String) "DeskHelp", DeskHelp},
  {(String) "DeskProcessDrag", DeskProcessDrag},
  {(String) "DeskProcessBtn1", DeskProcessBtn1},
  {(String) "DeskProcessBtn2", DeskProcessBtn2},
  {(String) "DeskPopupMenu", DeskPopupMenu},
};

// A modifier that is not named may be up or down, and of several matching lines the earlier one
// wins. The Ctrl lines for osfBeginLine and osfEndLine therefore have to stand before the plain
// ones, and so does the Ctrl line for Btn1Up. The DeskProcess actions for button 1 get the name of
// the action to run as their parameter.
static char defaultTranslations[] =
    "~c ~s ~m ~a <Btn1Down>: DeskProcessBtn1(DeskBeginSelect)\n"
    "<Btn1Motion>: DeskProcessBtn1(DeskButtonMotion)\n"
    "c ~s ~m ~a <Btn1Down>: DeskProcessBtn1(DeskBeginToggle)\n"
    "c ~s ~m ~a <Btn1Up>: DeskProcessBtn1(DeskEndToggle)\n"
    "<Btn1Up>: DeskProcessBtn1(DeskEndSelect)\n"
    "<Btn2Down>: DeskProcessDrag()\n"
    "c ~s ~m ~a <Btn4Down>: DeskScroll(PageUp)\n"
    "c ~s ~m ~a <Btn5Down>: DeskScroll(PageDown)\n"
    "s ~m ~a <Btn4Down>: DeskScroll(Up)\n"
    "s ~m ~a <Btn5Down>: DeskScroll(Down)\n"
    "~c ~s ~m ~a <Btn4Down>: DeskScroll(PageUp,2)\n"
    "~c ~s ~m ~a <Btn5Down>: DeskScroll(PageDown,2)\n"
    "<Key>osfUp: DeskKbdKey(1)\n"
    "<Key>osfDown: DeskKbdKey(2)\n"
    "<Key>osfLeft: DeskKbdKey(l)\n"
    "<Key>osfRight: DeskKbdKey(r)\n"
    "~c <Key>osfPageUp: DeskKbdKey(3)\n"
    "~c <Key>osfPageDown: DeskKbdKey(4)\n"
    "c <Key>osfBeginLine: DeskKbdKey(5)\n"
    "c <Key>osfEndLine: DeskKbdKey(6)\n"
    "<Key>osfBeginLine: DeskKbdKey(7)\n"
    "<Key>osfEndLine: DeskKbdKey(8)\n"
    "<Key>Tab: DeskKbdKey(n)\n"
    "Shift<Key>Tab: DeskKbdKey(p)\n"
    "~s ~m ~a <Key>Return: DeskActivate()\n"
    "<Key>osfHelp: DeskHelp()\n"
    "<FocusIn>: DeskFocusIn()\n"
    "<FocusOut>: DeskFocusOut()\n"
    "<Enter>: DeskEnter()\n"
    "<Leave>: DeskLeave()\n"
    "<Key>osfCancel: PrimitiveParentCancel()";

// ---------------------------------------------------------------- class methods

static void ClassInitialize();
static void Initialize(Widget req, Widget neww, ArgList, Cardinal *);
static void Realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attrs);
static void Destroy(Widget w);
static void Resize(Widget w);
static void Redisplay(Widget w, XEvent *ev, Region region);
static Boolean SetValues(Widget cur, Widget req, Widget neww, ArgList, Cardinal *);
static XtGeometryResult QueryGeometry(Widget w, XtWidgetGeometry *req, XtWidgetGeometry *reply);
// Fills both highlight slots of the Primitive class part, so Motif's calls to highlight or
// unhighlight the widget draw nothing.
static void NoHighlight(Widget) {}

static XmBaseClassExtRec baseClassExtRec;

// The exposure flags merge pending Expose and GraphicsExpose events into one and also let NoExpose
// through, so Redisplay has to cope with each of these types.
XmPrjDeskClassRec xmPrjDeskClassRec = {
  { // core
    (WidgetClass)&xmPrimitiveClassRec, (String) "XmPrjDesk", sizeof(XmPrjDeskRec), ClassInitialize,
    NULL, False, Initialize, NULL, Realize, actions, XtNumber(actions), resources,
    XtNumber(resources), NULLQUARK, True,
    XtExposeCompressMaximal | XtExposeGraphicsExposeMerged | XtExposeNoExpose, True, False, Destroy,
    Resize, Redisplay, SetValues, NULL, XtInheritSetValuesAlmost, NULL, NULL, XtVersionDontCheck, NULL,
    defaultTranslations, QueryGeometry, XtInheritDisplayAccelerator, (XtPointer)&baseClassExtRec},
  { // primitive
    NoHighlight, NoHighlight, NULL, NULL, synResources, XtNumber(synResources), NULL},
  { // prj desk
    NULL},
};

WidgetClass xmPrjDeskWidgetClass = (WidgetClass)&xmPrjDeskClassRec;

static void ClassInitialize() {
  memset(&baseClassExtRec, 0, sizeof baseClassExtRec);
  // XmQmotif is a quark that exists only at run time, so the record is filled in here and not by a
  // static initializer. The class record above already points to it.
  baseClassExtRec.record_type = XmQmotif;
  baseClassExtRec.version = XmBaseClassExtVersion;
  baseClassExtRec.record_size = sizeof(XmBaseClassExtRec);
}

// Registers a new clone as a drop site like its mother when she is one.
static void copyDropSite(Widget clone, Widget mother) {
  // These start at zero so that a retrieve that fills in nothing leads to the early return below,
  // and the clone stays unregistered.
  unsigned char operations = 0;
  Atom *targets = NULL;
  Cardinal numTargets = 0;
  XtCallbackProc dragProc = NULL, dropProc = NULL;
  Arg args[5];
  Cardinal n = 0;
  XtSetArg(args[n], XmNdropSiteOperations, &operations); n++;
  XtSetArg(args[n], XmNimportTargets, &targets); n++;
  XtSetArg(args[n], XmNnumImportTargets, &numTargets); n++;
  XtSetArg(args[n], XmNdragProc, &dragProc); n++;
  XtSetArg(args[n], XmNdropProc, &dropProc); n++;
  XmDropSiteRetrieve(mother, args, n);
  if (!operations || !numTargets) return;
  // The same array is used twice: first it carried the addresses for the results, now it carries
  // the values themselves.
  n = 0;
  XtSetArg(args[n], XmNdropSiteOperations, operations); n++;
  XtSetArg(args[n], XmNimportTargets, targets); n++;
  XtSetArg(args[n], XmNnumImportTargets, numTargets); n++;
  XtSetArg(args[n], XmNdragProc, dragProc); n++;
  XtSetArg(args[n], XmNdropProc, dropProc); n++;
  XmDropSiteRegister(clone, args, n);
}

// Copies the mother's desk part into a new clone and registers it.
static void initClone(Widget w) {
  Widget mw = PD(w).mother;
  XmPrjDeskPart *m = &PD(mw);
  // The Intrinsics free a widget's own callback lists when it is destroyed,
  // so the clone keeps its own lists; the mother's are the ones called.
  XmPrjDeskPart own = PD(w);
  // Everything is copied first, and then the fields that belong to one view are reset. What is not
  // reset, such as items, current and fontList, still points to the mother's data, which the clone
  // must never free. A new field that is private to one desk needs a reset here too.
  PD(w) = *m;
  XmPrjDeskPart *p = &PD(w);
  p->mother = mw;
  p->multipleSelectionCallback = own.multipleSelectionCallback;
  p->singleSelectionCallback = own.singleSelectionCallback;
  p->selectionChanged = own.selectionChanged;
  p->defaultActionCallback = own.defaultActionCallback;
  p->focusCallback = own.focusCallback;
  p->losingFocusCallback = own.losingFocusCallback;
  p->startDragCallback = own.startDragCallback;
  p->clones = NULL;
  p->numClones = 0;
  p->topRow = 0;
  // This differs from the topRow of 0 just set, so the first comparison of the two finds a change.
  p->lastTopRow = -1;
  p->columns = p->visibleRows = p->totalRows = 1;
  p->scrollBar = NULL;
  p->hasFocus = False;
  p->autoScrollTimer = p->dragTimer = 0;
  p->pointerState = 0;
  // The cell size came with the copy, so the flag that says it is known may come too. The other
  // flags describe the mother's own state and are dropped.
  p->flags = m->flags & PD_CELL_KNOWN;
  p->flags2 = 0;
  p->anchorX = p->anchorY = p->drawnX = p->drawnY = p->cornerX = p->cornerY = PD_NO_CORNER;
  // The copied GCs are the mother's. They are cleared so that pdUpdateGCs makes the clone its own
  // and pdFreeGCs does not release the mother's.
  memset(p->gc, 0, sizeof p->gc);
  // The copied pixel values only mean the right colours in the mother's colormap and depth, so the
  // clone takes these over as well.
  w->core.colormap = mw->core.colormap;
  w->core.depth = mw->core.depth;
  w->core.background_pixel = mw->core.background_pixel;
  ((XmPrjDeskWidget)w)->primitive.user_data = ((XmPrjDeskWidget)mw)->primitive.user_data;
  w->core.tm.translations = mw->core.tm.translations;
  // XtRealloc allocates when the pointer is still NULL, so the first clone needs no special case.
  m->clones = (WidgetList)XtRealloc((char *)m->clones, (m->numClones + 1) * sizeof(Widget));
  m->clones[m->numClones++] = w;
  copyDropSite(w, mw);
}

static void Initialize(Widget, Widget w, ArgList, Cardinal *) {
  XmPrjDeskPart *p = &PD(w);
  Widget mw = p->mother;
  // The desk becomes a clone only if the given mother is another desk that still has its item
  // list. In all other cases the given mother is ignored and the desk gets its own data.
  if (mw && mw != w && XtIsSubclass(mw, xmPrjDeskWidgetClass) && PD(mw).items) {
    initClone(w);
  } else {
    // A desk that is its own mother owns the items, the font list and the clone array. Destroy and
    // SetValues tell the two kinds of desk apart by this pointer.
    p->mother = w;
    p->clones = NULL;
    p->numClones = 0;
    p->current = p->lastClicked = p->dropItem = NULL;
    p->dropDesk = NULL;
    p->topRow = 0;
    p->lastTopRow = -1;
    p->maxTopRow = 0;
    p->cellWidth = p->cellHeight = p->iconWidth = p->iconHeight = 0;
    p->columns = p->visibleRows = p->totalRows = 1;
    p->selectedCount = 0;
    p->pointerState = 0;
    p->autoScrollTimer = p->dragTimer = 0;
    p->dragAction = NULL;
    p->flags = p->flags2 = 0;
    p->hasFocus = False;
    p->clickCount = 0;
    p->lastClickTime = 0;
    p->anchorX = p->anchorY = p->drawnX = p->drawnY = p->cornerX = p->cornerY = PD_NO_CORNER;
    // The desk always holds its own copy, even of the default table, so Destroy can free it
    // whatever the caller does with the original.
    p->fontList = XmFontListCopy(p->fontList ? p->fontList : XmeGetDefaultRenderTable(w, XmLABEL_FONTLIST));
    p->items = l_create(pdFreeItemProc, w);
    p->scrollBar = NULL;
    memset(p->gc, 0, sizeof p->gc);
  }
  // In application-defined mode the scrolled window does no scrolling of its own, so the desk
  // brings its own scroll bar.
  if (XmIsScrolledWindow(XtParent(w))) {
    XtVaSetValues(XtParent(w), XmNscrollingPolicy, XmAPPLICATION_DEFINED, XmNvisualPolicy, XmVARIABLE,
                  NULL);
    pdMakeScrollBar(w);
  }
  pdUpdateGCs(w);
  // A size of 0 means that the caller gave none. Only the missing side is filled in: a width of
  // 200 with a height of 0 keeps the 200.
  if (!w->core.width || !w->core.height) {
    Dimension pw, ph;
    pdPreferredSize(w, &pw, &ph);
    if (!w->core.width) w->core.width = pw;
    if (!w->core.height) w->core.height = ph;
  }
}

static void Realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attrs) {
  // The X server refuses a window with a zero side.
  if (w->core.width < 1) w->core.width = 1;
  if (w->core.height < 1) w->core.height = 1;
  // The layout builds on the cell size, so the size has to be known first. A clone usually has it
  // from its mother already.
  if (!(PD(w).flags & PD_CELL_KNOWN)) pdComputeCellSize(w);
  pdLayout(w);
  (*xmPrimitiveClassRec.core_class.realize)(w, mask, attrs);
  XmPrjDeskPart *m = pdM(w);
  // The first desk realized makes the first item the current one. This is kept in the mother, so
  // desks realized later find it set and leave it alone.
  if (!m->current && m->items && m->items->head) {
    m->current = m->items->head;
    m->selected = pdItem(m->current)->clientData;
  }
}

static void Destroy(Widget w) {
  XmPrjDeskPart *p = &PD(w);
  p->flags2 |= PD_DESTROYING;
  // Each desk has its own scroll timer. One left running would fire with a widget that no longer
  // exists.
  if (p->autoScrollTimer) XtRemoveTimeOut(p->autoScrollTimer);
  p->autoScrollTimer = 0;
  Widget mw = p->mother;
  // The mother is NULL when she was destroyed before this clone. The clone then takes the other
  // branch, where its items and fontList, already cleared by the mother, are not freed a second
  // time.
  if (mw && mw != w) {
    // A clone leaves its mother's clone array.
    if (XtIsSubclass(mw, xmPrjDeskWidgetClass)) {
      XmPrjDeskPart *m = &PD(mw);
      for (Cardinal i = 0; i < m->numClones; i++)
        if (m->clones[i] == w) {
          // Closes the gap and keeps the order: with the clones a, b and c, removing b at index 1
          // moves one pointer and leaves a and c. For the last entry the length is 0.
          memmove(&m->clones[i], &m->clones[i + 1], (m->numClones - i - 1) * sizeof(Widget));
          m->numClones--;
          break;
        }
      // The array is not shrunk in between; it goes when the last clone leaves, and NULL lets
      // initClone start afresh.
      if (!m->numClones) {
        XtFree((char *)m->clones);
        m->clones = NULL;
      }
      if (m->dropDesk == w) m->dropDesk = NULL;
    }
    // The list belongs to the mother and the other clones, so the pointer is dropped without
    // freeing.
    p->items = NULL;
  } else {
    XtRemoveAllCallbacks(w, XmNmultipleSelectionCallback);
    XtRemoveAllCallbacks(w, XmNsingleSelectionCallback);
    XtRemoveAllCallbacks(w, XmNselectionChanged);
    XtRemoveAllCallbacks(w, XmNdefaultActionCallback);
    XtRemoveAllCallbacks(w, XmNfocusCallback);
    XtRemoveAllCallbacks(w, XmNlosingFocusCallback);
    XtRemoveAllCallbacks(w, XmNstartDragCallback);
    if (p->dragTimer) XtRemoveTimeOut(p->dragTimer);
    p->dragTimer = 0;
    XtFree(p->dragAction);
    p->dragAction = NULL;
    if (p->fontList) XmFontListFree(p->fontList);
    p->fontList = NULL;
    if (p->items) l_destroy(p->items);
    p->items = NULL;
    // Clones can outlive their mother. The pointers to what was just freed are reset in each of
    // them, so that they do not use it later or free it again in their own Destroy.
    for (Cardinal i = 0; i < p->numClones; i++) {
      PD(p->clones[i]).mother = NULL;
      PD(p->clones[i]).items = NULL;
      PD(p->clones[i]).current = NULL;
      PD(p->clones[i]).fontList = NULL;
    }
    XtFree((char *)p->clones);
    p->clones = NULL;
    p->numClones = 0;
  }
  // GCs are never shared between desks, so mother and clones alike release their own.
  pdFreeGCs(w);
}

static void Resize(Widget w) {
  // A layout can itself cause a resize and so end up here. In that case only the flag is set,
  // which tells the running layout that the size has changed, and no second one starts inside it.
  PD(w).flags |= PD_RESIZED;
  if (!(PD(w).flags & PD_IN_LAYOUT)) pdLayout(w);
  if (XtIsRealized(w)) pdSetClip(w);
}

static void Redisplay(Widget w, XEvent *ev, Region) {
  // The item list is NULL once the desk that owns it has been destroyed.
  if (!XtIsRealized(w) || !pdM(w)->items) return;
  // Only the exposed rectangle is drawn. Other events, such as NoExpose, and a missing event carry
  // no rectangle, so the whole desk is drawn for them.
  if (ev && ev->type == Expose)
    pdExpose(w, ev->xexpose.x, ev->xexpose.y, ev->xexpose.width, ev->xexpose.height);
  else if (ev && ev->type == GraphicsExpose)
    pdExpose(w, ev->xgraphicsexpose.x, ev->xgraphicsexpose.y, ev->xgraphicsexpose.width,
             ev->xgraphicsexpose.height);
  else
    pdExpose(w, 0, 0, w->core.width, w->core.height);
}

// Resources a clone does not keep: setting them on it sets them on the mother.
static Boolean SetValues(Widget cur, Widget, Widget w, ArgList args, Cardinal *nargs) {
  XmPrjDeskPart *p = &PD(w), *c = &PD(cur);
  if (p->mother != w && c->mother && c->mother != w) {
    // A clone: its own desk part stays; the mother takes the values.
    Widget mw = c->mother;
    // Xt has already stored the new values in w. Putting the old part back undoes that, and the
    // same arguments then go to the mother, whose own SetValues compares, redraws and passes the
    // shared settings on to the clones.
    XmPrjDeskPart keep = *c;
    *p = keep;
    if (XtIsSubclass(mw, xmPrjDeskWidgetClass)) XtSetValues(mw, args, *nargs);
    return False;
  }
  // The role of a desk is fixed when it is created, so a later attempt to set the mother is
  // undone.
  p->mother = w;
  // The three flags collect the work so that each step runs once: new GCs, a new cell size with
  // layout, and drawing. A change of cells always leads to a redraw as well.
  bool gcs = false, cells = false, redraw = false;
  if (p->fontList != c->fontList) {
    // The new list is copied before the old copy is freed. Label sizes depend on the font, so each
    // item is measured again before the cell size is worked out below.
    p->fontList = XmFontListCopy(p->fontList ? p->fontList : XmeGetDefaultRenderTable(w, XmLABEL_FONTLIST));
    if (c->fontList) XmFontListFree(c->fontList);
    for (l_node *n = p->items ? p->items->head : NULL; n; n = n->next) pdMeasureLabel(w, pdItem(n));
    gcs = cells = true;
  }
  XmPrimitivePart *pp = &((XmPrjDeskWidget)w)->primitive, *cp = &((XmPrjDeskWidget)cur)->primitive;
  if (pp->foreground != cp->foreground || w->core.background_pixel != cur->core.background_pixel ||
      pp->highlight_color != cp->highlight_color || pp->top_shadow_color != cp->top_shadow_color ||
      pp->bottom_shadow_color != cp->bottom_shadow_color || pp->top_shadow_pixmap != cp->top_shadow_pixmap ||
      pp->bottom_shadow_pixmap != cp->bottom_shadow_pixmap || pp->highlight_pixmap != cp->highlight_pixmap ||
      p->activeBackground != c->activeBackground || p->activeForeground != c->activeForeground ||
      p->inactiveBackground != c->inactiveBackground || p->inactiveForeground != c->inactiveForeground)
    gcs = true;
  if (p->hPad != c->hPad || p->vFontPad != c->vFontPad || p->vPad != c->vPad || p->hIconPad != c->hIconPad ||
      pp->shadow_thickness != cp->shadow_thickness || pp->highlight_thickness != cp->highlight_thickness ||
      p->marginWidth != c->marginWidth || p->marginHeight != c->marginHeight)
    cells = true;
  if (p->shadowType != c->shadowType) redraw = true;
  // The clones mirror the mother's shared settings.
  for (Cardinal i = 0; i < p->numClones; i++) {
    // The clones share the font list pointer, and the old list may just have been freed. They need
    // the new one before their GCs are rebuilt or anything is laid out.
    XmPrjDeskPart *k = &PD(p->clones[i]);
    k->fontList = p->fontList;
    k->activeBackground = p->activeBackground;
    k->activeForeground = p->activeForeground;
    k->inactiveBackground = p->inactiveBackground;
    k->inactiveForeground = p->inactiveForeground;
    k->hPad = p->hPad;
    k->vPad = p->vPad;
    k->vFontPad = p->vFontPad;
    k->hIconPad = p->hIconPad;
    k->marginWidth = p->marginWidth;
    k->marginHeight = p->marginHeight;
    k->sortItems = p->sortItems;
    k->sortProc = p->sortProc;
    k->selectionPolicy = p->selectionPolicy;
    k->shadowType = p->shadowType;
    k->menuWidget = p->menuWidget;
    k->maxChars = p->maxChars;
  }
  if (gcs) pdForAll(w, [](Widget d) { pdUpdateGCs(d); });
  // Switching sorting on sorts at once. Switching it off leaves the items in the order they have.
  if (p->sortItems && !c->sortItems) {
    pdSortItems(w);
    redraw = true;
  }
  if (p->dontMove != c->dontMove) {
    for (Cardinal i = 0; i < p->numClones; i++) PD(p->clones[i]).dontMove = p->dontMove;
    // While dontMove was set, drawing was held back. Clearing it sorts again if wanted and forces
    // a new cell size, layout and redraw to catch up.
    if (!p->dontMove) {
      if (p->sortItems) pdSortItems(w);
      cells = true;
    }
  }
  if (cells) {
    pdComputeCellSize(w);
    pdLayoutAll(w);
    redraw = true;
  }
  // pdRedrawAll is used instead of returning True, because True would make Xt expose only this one
  // window and not the clones.
  if ((redraw || gcs) && !p->dontMove && XtIsRealized(w)) pdRedrawAll(w);
  return False;
}

static XtGeometryResult QueryGeometry(Widget w, XtWidgetGeometry *req, XtWidgetGeometry *reply) {
  // A zero side in the request is raised to 1 in place, so the checks below work with a size that
  // a window can have.
  if (req->request_mode & CWWidth && req->width < 1) req->width = 1;
  if (req->request_mode & CWHeight && req->height < 1) req->height = 1;
  // A query during the desk's own layout accepts any size, so the two do not negotiate in circles.
  if (PD(w).flags & PD_IN_LAYOUT) return XtGeometryYes;
  Dimension pw, ph;
  pdPreferredSize(w, &pw, &ph);
  // A query that leaves out either side gets the preferred size for both, as a suggestion.
  if (!(req->request_mode & CWWidth) || !(req->request_mode & CWHeight)) {
    reply->request_mode = CWWidth | CWHeight;
    reply->width = pw;
    reply->height = ph;
    return XtGeometryAlmost;
  }
  if (!XtIsRealized(w) && PD(w).scrollBar) {
    int inner = 2 * (pdShadow(w) + pdHighlight(w));
    bool compromise = false;
    *reply = *req;
    // A width is too small when nothing is left inside the borders and margins. With a shadow and
    // a highlight of 2 each, inner is 8, and with a margin of 2 the limit is 12: a width of 12 is
    // answered with the preferred one if that is larger, while 13 is accepted. A side that is
    // large enough stays as requested.
    if (req->width <= inner + 2 * PD(w).marginWidth && req->width < pw) reply->width = pw, compromise = true;
    if (req->height <= inner + 2 * PD(w).marginHeight && req->height < ph) reply->height = ph, compromise = true;
    if (compromise) return XtGeometryAlmost;
  }
  return XtGeometryYes;
}

// ---------------------------------------------------------------- creation

Widget XmCreatePrjDesk(Widget parent, String name, ArgList args, Cardinal count) {
  return XtCreateWidget(name, xmPrjDeskWidgetClass, parent, args, count);
}

Widget XmCreateDeskList(Widget parent, String name, ArgList args, Cardinal count) {
  return XtCreateWidget(name, xmPrjDeskWidgetClass, parent, args, count);
}

static void destroyParent(Widget, XtPointer sw, XtPointer) {
  // When the scrolled window is destroyed first, the desk goes with it as its child and this
  // callback still runs; the window must then not be destroyed again.
  if (!((Widget)sw)->core.being_destroyed) XtDestroyWidget((Widget)sw);
}

Widget XmCreateScrolledDeskList(Widget parent, String name, ArgList args, Cardinal count) {
  char swName[256];
  // A NULL name gives just "SW", and a long one is cut to fit the buffer.
  snprintf(swName, sizeof swName, "%sSW", name ? name : "");
  // The extra room is for the four settings below. They stand after the caller's arguments because
  // the later of two equal names wins, so the caller cannot override them for the window.
  ArgList all = (ArgList)XtCalloc(count + 4, sizeof(Arg));
  if (count) memcpy(all, args, count * sizeof(Arg));
  Cardinal n = count;
  XtSetArg(all[n], XmNscrollingPolicy, XmAPPLICATION_DEFINED); n++;
  XtSetArg(all[n], XmNvisualPolicy, XmVARIABLE); n++;
  XtSetArg(all[n], XmNscrollBarDisplayPolicy, XmSTATIC); n++;
  XtSetArg(all[n], XmNshadowThickness, 0); n++;
  // The window is managed here but the desk is not: the caller gets the desk back and has to
  // manage it. The desk receives the caller's arguments without the four additions.
  Widget sw = XtCreateManagedWidget(swName, xmScrolledWindowWidgetClass, parent, all, n);
  XtFree((char *)all);
  Widget desk = XtCreateWidget(name, xmPrjDeskWidgetClass, sw, args, count);
  // The caller only knows the desk, so destroying the desk has to take the window around it along.
  XtAddCallback(desk, XmNdestroyCallback, destroyParent, sw);
  return desk;
}
