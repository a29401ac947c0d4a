// XmPrjTree widget class: resources, class record, class methods, actions.
#include <Xm/XmP.h>
#include <Xm/RepType.h>
#include <Xm/ScrolledW.h>
#include <Xm/ScrollBar.h>
#include <Xm/DrawP.h>
#include <Xm/TraitP.h>
#include <X11/xpm.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <cstdio>

#include "itemviews/PrjTreeI.h"

// ---------------------------------------------------------------- built-in icons

static const char *openStateXpm[] = {
  "9 13 3 1", "  c None", "# c #303030", ". c white",
  "#########", "#.......#", "#.......#", "#.......#", "#.#####.#", "#.......#",
  "#.......#", "#.......#", "#########", " #.....# ", "  #...#  ", "   #.#   ",
  "    #    "};
// In XPM data the first string gives width, height, colours and characters per pixel. Here "13 9 3
// 1" calls for 3 colour lines and then 9 rows of 13 characters, so a changed drawing needs a
// matching header.
static const char *closedStateXpm[] = {
  "13 9 3 1", "  c None", "# c #303030", ". c white",
  "#########    ", "#.......##   ", "#...#...#.#  ", "#...#...#..# ", "#.#####.#...#",
  "#...#...#..# ", "#...#...#.#  ", "#.......##   ", "#########    "};
static const char *fruitlessStateXpm[] = {
  "5 5 2 1", "  c None", "# c black", " ### ", "#####", "#####", "#####", " ### "};
// Spare for the dot above, with one grey colour and no transparent pixels, passed to
// makeBuiltinIcon as its second data.
static const char *fruitlessStateXpm2[] = {
  "5 5 1 1", "# c gray50", "#####", "#####", "#####", "#####", "#####"};

// Makes the built-in icon NAME through createIconProc or from its data (the
// second data tried when the first fails). Returns the cached icon or NULL
// with a warning; the icon cache owns it.
static XjtIcon *makeBuiltinIcon(Widget w, const char **data, const char **data2, const char *name) {
  XmPrjTreePart *p = &PT(w);
  XjtIcon *icon = NULL;
  // An application procedure gets both sets of data and decides about the second one itself; the
  // fallback below belongs to the built-in path.
  if (p->createIconProc)
    icon = p->createIconProc(w, (char **)data, (char **)data2, name);
  else {
    icon = XjtIconCreateFromData(w, (char **)data);
    if (!icon && data2) icon = XjtIconCreateFromData(w, (char **)data2);
  }
  if (!icon) {
    char msg[128];
    snprintf(msg, sizeof msg, "Can't create `%s' icon.", name);
    // A warning doesn't stop the program, so the tree goes on with a NULL icon.
    XtAppWarning(XtWidgetToApplicationContext(w), msg);
  }
  return icon;
}

// Gives every state icon resource still at 255 its built-in icon.
static void makeStateIcons(Widget w) {
  // The value 255 marks a resource the application left alone, which keeps NULL free to mean "no
  // icon". It is a mark and not an address, so it must be replaced before anything uses it as an
  // icon. The own flags record that the icon came from here and not from the application.
  XmPrjTreePart *p = &PT(w);
  XjtIcon *const dflt = (XjtIcon *)255;
  if (p->openStateIcon == dflt) {
    p->openStateIcon = makeBuiltinIcon(w, openStateXpm, NULL, "OpenState");
    p->ownOpenIcon = True;
  }
  if (p->closedStateIcon == dflt) {
    p->closedStateIcon = makeBuiltinIcon(w, closedStateXpm, NULL, "ClosedState");
    p->ownClosedIcon = True;
  }
  if (p->fruitlessStateIcon == dflt) {
    p->fruitlessStateIcon = makeBuiltinIcon(w, fruitlessStateXpm, fruitlessStateXpm2, "FruitlessState");
    p->ownFruitlessIcon = True;
  }
}

// Turns the marks that are still left into NULL. They remain when the tree can't slam, as
// makeStateIcons isn't called then, and for selectedIcon, which has no built-in picture. It has to
// run after makeStateIcons, which would find no 255 to replace otherwise.
static void clearDefaultIcons(XmPrjTreePart *p) {
  XjtIcon *const dflt = (XjtIcon *)255;
  if (p->openStateIcon == dflt) p->openStateIcon = NULL;
  if (p->closedStateIcon == dflt) p->closedStateIcon = NULL;
  if (p->fruitlessStateIcon == dflt) p->fruitlessStateIcon = NULL;
  if (p->selectedIcon == dflt) p->selectedIcon = NULL;
}

// ---------------------------------------------------------------- resources

static void defaultForeground(Widget w, int, XrmValue *value);
static void defaultSelect(Widget w, int, XrmValue *value);
static void defaultBackground(Widget w, int, XrmValue *value);

// The Intrinsics want offsets from the start of the whole widget record, so the part's name is put
// before the field. The synthetic resources use the same macro.
#define OFF(f) XtOffsetOf(XmPrjTreeRec, prj_tree.f)
#define ICON255 ((XtPointer)255)

// The Intrinsics fill these fields before Initialize runs. Strings and font lists arrive as the
// caller's pointers or as literals, so Initialize copies them before the tree may free them. The
// colours use procedures because they depend on the background, a core resource that is fetched
// earlier than the ones in this table.
static XtResource resources[] = {
  {(String)XmNhighlightThickness, (String)XmCHighlightThickness, (String)XmRHorizontalDimension,
   sizeof(Dimension), OFF(highlightThickness), (String)XmRImmediate, (XtPointer)2},
  {(String)XmNmother, (String)XmCMather, (String)XmRWidget, sizeof(Widget), OFF(mother),
   (String)XmRImmediate, NULL},
  {(String)XmNclones, (String)XmCClones, (String)XmRWidgetList, sizeof(WidgetList), OFF(clones),
   (String)XmRImmediate, NULL},
  {(String)XmNnumClones, (String)XmCNumClones, (String)XmRCardinal, sizeof(Cardinal),
   OFF(numClones), (String)XmRImmediate, (XtPointer)0},
  {(String)XmNactiveBackground, (String)XmCActiveBackground, (String)XmRPixel, sizeof(Pixel),
   OFF(activeBackground), (String)XmRCallProc, (XtPointer)defaultSelect},
  {(String)XmNactiveForeground, (String)XmCActiveForeground, (String)XmRPixel, sizeof(Pixel),
   OFF(activeForeground), (String)XmRCallProc, (XtPointer)defaultForeground},
  {(String)XmNinactiveBackground, (String)XmCInactiveBackground, (String)XmRPixel, sizeof(Pixel),
   OFF(inactiveBackground), (String)XmRCallProc, (XtPointer)defaultSelect},
  {(String)XmNinactiveForeground, (String)XmCInactiveForeground, (String)XmRPixel, sizeof(Pixel),
   OFF(inactiveForeground), (String)XmRCallProc, (XtPointer)defaultForeground},
  {(String)XmNtreeTrunkColor, (String)XmCTreeTrunkColor, (String)XmRPixel, sizeof(Pixel),
   OFF(treeTrunkColor), (String)XmRCallProc, (XtPointer)defaultForeground},
  {(String)XmNgridColor, (String)XmCGridColor, (String)XmRPixel, sizeof(Pixel), OFF(gridColor),
   (String)XmRCallProc, (XtPointer)defaultForeground},
  {(String)XmNactivateCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(activateCallback), (String)XmRImmediate, NULL},
  {(String)XmNfocusCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(focusCallback), (String)XmRImmediate, NULL},
  {(String)XmNlosingFocusCallback, (String)XmCCallback, (String)XmRCallback,
   sizeof(XtCallbackList), OFF(losingFocusCallback), (String)XmRImmediate, NULL},
  {(String)XmNselectionChanged, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(selectionChanged), (String)XmRImmediate, NULL},
  {(String)XmNstartDragCallback, (String)XmCCallback, (String)XmRCallback,
   sizeof(XtCallbackList), OFF(startDragCallback), (String)XmRImmediate, NULL},
  {(String)XmNmultipleSelectionCallback, (String)XmCCallback, (String)XmRCallback,
   sizeof(XtCallbackList), OFF(multipleSelectionCallback), (String)XmRImmediate, NULL},
  {(String)XmNdefaultActionCallback, (String)XmCCallback, (String)XmRCallback,
   sizeof(XtCallbackList), OFF(defaultActionCallback), (String)XmRImmediate, NULL},
  {(String)XmNdeleteCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(deleteCallback), (String)XmRImmediate, NULL},
  {(String)XmNinsertCallback, (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList),
   OFF(insertCallback), (String)XmRImmediate, NULL},
  {(String)XmNcanSlam, (String)XmCCanSlam, (String)XmRBoolean, sizeof(Boolean), OFF(canSlam),
   (String)XmRImmediate, (XtPointer)False},
  {(String)XmNuseDashLine, (String)XmCUseDashLine, (String)XmRBoolean, sizeof(Boolean),
   OFF(useDashLine), (String)XmRImmediate, (XtPointer)True},
  {(String)XmNclosedStateIcon, (String)XmCClosedStateIcon, (String)XmRPointer, sizeof(XtPointer),
   OFF(closedStateIcon), (String)XmRImmediate, ICON255},
  {(String)XmNdontMove, (String)XmCDontMove, (String)XmRBoolean, sizeof(Boolean), OFF(dontMove),
   (String)XmRImmediate, (XtPointer)False},
  {(String)XmNclearOnUpdate, (String)XmCClearOnUpdate, (String)XmRBoolean, sizeof(Boolean),
   OFF(clearOnUpdate), (String)XmRImmediate, (XtPointer)True},
  {(String)XmNfruitlessStateIcon, (String)XmCFruitlessStateIcon, (String)XmRPointer,
   sizeof(XtPointer), OFF(fruitlessStateIcon), (String)XmRImmediate, ICON255},
  {(String)XmNhIconPad, (String)XmCSpace, (String)XmRDimension, sizeof(Dimension), OFF(hIconPad),
   (String)XmRImmediate, (XtPointer)2},
  {(String)XmNhPad, (String)XmCSpace, (String)XmRDimension, sizeof(Dimension), OFF(hPad),
   (String)XmRImmediate, (XtPointer)2},
  {(String)XmNrowHeight, (String)XmCRowHeight, (String)XmRDimension, sizeof(Dimension),
   OFF(rowHeight), (String)XmRImmediate, (XtPointer)0},
  {(String)XmNrowWidth, (String)XmCRowWidth, (String)XmRDimension, sizeof(Dimension),
   OFF(rowWidth), (String)XmRImmediate, (XtPointer)0},
  {(String)XmNmenuWidget, (String)XmCMenuWidget, (String)XmRWidget, sizeof(Widget),
   OFF(menuWidget), (String)XmRImmediate, NULL},
  {(String)XmNopenStateIcon, (String)XmCOpenStateIcon, (String)XmRPointer, sizeof(XtPointer),
   OFF(openStateIcon), (String)XmRImmediate, ICON255},
  {(String)XmNselected, (String)XmCSelected, (String)XmRPointer, sizeof(XtPointer),
   OFF(currentClientData), (String)XmRImmediate, NULL},
  {(String)XmNselectedIcon, (String)XmCSelectedIcon, (String)XmRPointer, sizeof(XtPointer),
   OFF(selectedIcon), (String)XmRImmediate, ICON255},
  {(String)XmNselectionPolicy, (String)XmCSelectionPolicy, (String)XmRUnsignedChar,
   sizeof(unsigned char), OFF(selectionPolicy), (String)XmRImmediate, (XtPointer)0},
  {(String)XmNscrollBarDisplayPolicy, (String)XmCScrollBarDisplayPolicy,
   (String)XmRScrollBarDisplayPolicy, sizeof(unsigned char), OFF(scrollBarDisplayPolicy),
   (String)XmRImmediate, (XtPointer)XmAS_NEEDED},
  {(String)XmNshadowType, (String)XmCShadowType, (String)XmRShadowType, sizeof(unsigned char),
   OFF(shadowType), (String)XmRImmediate, (XtPointer)XmSHADOW_IN},
  {(String)XmNslamPolicy, (String)XmCSlamPolicy, (String)XmRslamPolicy, sizeof(unsigned char),
   OFF(slamPolicy), (String)XmRImmediate, (XtPointer)XmSLAM_DEFAULT},
  {(String)XmNvisualMode, (String)XmCVisualMode, (String)XmRvisualMode, sizeof(unsigned char),
   OFF(visualMode), (String)XmRImmediate, (XtPointer)XmSIMPLE_LIST},
  {(String)XmNsashCursor, (String)XmCSashCursor, (String)XmRCursor, sizeof(Cursor),
   OFF(sashCursor), (String)XmRImmediate, (XtPointer)0},
  {(String)XmNnumColumns, (String)XmCNumColumns, (String)XmRInt, sizeof(int), OFF(numColumns),
   (String)XmRImmediate, (XtPointer)1},
  {(String)XmNdelimeter, (String)XmCDelimeter, (String)XmRUnsignedChar, sizeof(unsigned char),
   OFF(delimeter), (String)XmRImmediate, (XtPointer)' '},
  {(String)XmNtitleWidget, (String)XmCTitleWidget, (String)XmRWidget, sizeof(Widget),
   OFF(titleWidget), (String)XmRImmediate, NULL},
  {(String)XmNtitleHeight, (String)XmCTitleHeight, (String)XmRDimension, sizeof(Dimension),
   OFF(titleHeight), (String)XmRImmediate, (XtPointer)0},
  {(String)XmNtitleBackground, (String)XmCTitleBackground, (String)XmRPixel, sizeof(Pixel),
   OFF(titleBackground), (String)XmRCallProc, (XtPointer)defaultBackground},
  {(String)XmNtitleForeground, (String)XmCTitleForeground, (String)XmRPixel, sizeof(Pixel),
   OFF(titleForeground), (String)XmRCallProc, (XtPointer)defaultForeground},
  {(String)XmNtitleString, (String)XmCTitleString, (String)XmRString, sizeof(String),
   OFF(titleString), (String)XmRImmediate, NULL},
  {(String)XmNtitleMargin, (String)XmCTitleMargin, (String)XmRDimension, sizeof(Dimension),
   OFF(titleMargin), (String)XmRImmediate, (XtPointer)1},
  {(String)XmNtitleFontList, (String)XmCTitleFontList, (String)XmRFontList, sizeof(XmFontList),
   OFF(titleFontList), (String)XmRImmediate, NULL},
  {(String)XmNtitleItemAlignment, (String)XmCTitleItemAlignment, (String)XmRUnsignedChar,
   sizeof(unsigned char), OFF(titleItemAlignment), (String)XmRImmediate, (XtPointer)0},
  {(String)XmNtitleItemType, (String)XmCTitleItemType, (String)XmRcellType,
   sizeof(unsigned char), OFF(titleItemType), (String)XmRImmediate, (XtPointer)XmCELL_LABEL},
  {(String)XmNlayoutString, (String)XmCLayoutString, (String)XmRString, sizeof(String),
   OFF(layoutString), (String)XmRImmediate, NULL},
  {(String)XmNtitleDragIcon, (String)XmCTitleDragIcon, (String)XmRPointer, sizeof(XtPointer),
   OFF(titleDragIcon), (String)XmRImmediate, ICON255},
  {(String)XmNfontList, (String)XmCFontList, (String)XmRFontList, sizeof(XmFontList),
   OFF(fontList), (String)XmRImmediate, NULL},
  {(String)XmNdefaultCharSet, (String)XmCDefaultCharSet, (String)XmRString, sizeof(String),
   OFF(defaultCharSet), (String)XmRImmediate, (XtPointer)""},
  {(String)XmNselectCharSet, (String)XmCSelectCharSet, (String)XmRString, sizeof(String),
   OFF(selectCharSet), (String)XmRImmediate, (XtPointer)"BOLD"},
  {(String)XmNtreeMarginWidth, (String)XmCTreeMarginWidth, (String)XmRDimension,
   sizeof(Dimension), OFF(treeMarginWidth), (String)XmRImmediate, (XtPointer)2},
  {(String)XmNtreeMarginHeight, (String)XmCTreeMarginHeight, (String)XmRDimension,
   sizeof(Dimension), OFF(treeMarginHeight), (String)XmRImmediate, (XtPointer)2},
  {(String)XmNtreeTrunkDrawing, (String)XmCTreeTrunkDrawing, (String)XmRBoolean, sizeof(Boolean),
   OFF(treeTrunkDrawing), (String)XmRImmediate, (XtPointer)True},
  {(String)XmNvFontPad, (String)XmCSpace, (String)XmRDimension, sizeof(Dimension), OFF(vFontPad),
   (String)XmRImmediate, (XtPointer)1},
  {(String)XmNvisibleLines, (String)XmCVisibleLines, (String)XmRInt, sizeof(int),
   OFF(visibleLines), (String)XmRImmediate, (XtPointer)0},
  {(String)XmNvPad, (String)XmCSpace, (String)XmRDimension, sizeof(Dimension), OFF(vPad),
   (String)XmRImmediate, (XtPointer)0},
  {(String)XmNcreateIconProc, (String)XmCCreateIconProc, (String) "Proc",
   sizeof(XmPrjTreeCreateIconProc), OFF(createIconProc), (String)XmRImmediate, NULL},
  {(String)XmNsortProc, (String)XmCSortProc, (String) "Proc", sizeof(XmPrjTreeSortProc),
   OFF(sortProc), (String)XmRImmediate, (XtPointer)XmPrjTreeDefaultSortProc},
  {(String)XmNuseSort, (String)XmCUseSort, (String)XmRBoolean, sizeof(Boolean), OFF(useSort),
   (String)XmRImmediate, (XtPointer)False},
  {(String)XmNuseAverageColumnWidth, (String)XmCUseAverageColumnWidth, (String)XmRBoolean,
   sizeof(Boolean), OFF(useAverageColumnWidth), (String)XmRImmediate, (XtPointer)True},
  {(String)XmNuseTitleScrolling, (String)XmCUseTitleScrolling, (String)XmRBoolean,
   sizeof(Boolean), OFF(useTitleScrolling), (String)XmRImmediate, (XtPointer)True},
  {(String)XmNsortColumn, (String)XmCSortColumn, (String)XmRInt, sizeof(int), OFF(sortColumn),
   (String)XmRImmediate, (XtPointer)1},
  {(String)XmNsortDirection, (String)XmCSortDirection, (String)XmRsortDirection,
   sizeof(unsigned char), OFF(sortDirection), (String)XmRImmediate, (XtPointer)XmSORT_ASCENDING},
  {(String)XmNshowGrid, (String)XmCShowGrid, (String)XmRBoolean, sizeof(Boolean), OFF(showGrid),
   (String)XmRImmediate, (XtPointer)False},
  {(String)XmNcellTextField, (String)XmCCellTextField, (String)XmRWidget, sizeof(Widget),
   OFF(cellTextField), (String)XmRImmediate, NULL},
  {(String)XmNcellComboBox, (String)XmCCellComboBox, (String)XmRWidget, sizeof(Widget),
   OFF(cellComboBox), (String)XmRImmediate, NULL},
  {(String)XmNcellPushButton, (String)XmCCellPushButton, (String)XmRWidget, sizeof(Widget),
   OFF(cellPushButton), (String)XmRImmediate, NULL},
  {(String)XmNcellActive, (String)XmCCellActive, (String)XmRWidget, sizeof(Widget),
   OFF(cellActive), (String)XmRImmediate, NULL},
  {(String)XmNcellNodeId, (String)XmCCellNodeId, (String)XmRPointer, sizeof(XtPointer),
   OFF(cellNodeId), (String)XmRImmediate, NULL},
  {(String)XmNcellColumn, (String)XmCCellColumn, (String)XmRInt, sizeof(int), OFF(cellColumn),
   (String)XmRImmediate, (XtPointer)0},
  {(String)XmNcurrentNodeId, (String)XmCCurrentNodeId, (String)XmRPointer, sizeof(XtPointer),
   OFF(currentItem), (String)XmRImmediate, NULL},
  {(String)XmNcellManageCallback, (String)XmCCallback, (String)XmRCallback,
   sizeof(XtCallbackList), OFF(cellManageCallback), (String)XmRImmediate, NULL},
};

// XmGetColors works out the whole set from the background and the colormap. The two shadow colours
// are needed for the call only, and a caller passes NULL for the result it doesn't want.
static void colorsOf(Widget w, Pixel *fg, Pixel *select) {
  Pixel top, bottom, f, s;
  XmGetColors(XtScreen(w), w->core.colormap, w->core.background_pixel, &f, &top, &bottom, &s);
  if (fg) *fg = f;
  if (select) *select = s;
}
static void defaultForeground(Widget w, int, XrmValue *value) {
  // The Intrinsics read the value through this address after the procedure has returned, so it
  // can't be an automatic variable. They copy it at once, which lets widgets share the one static.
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
static void defaultBackground(Widget w, int, XrmValue *value) {
  static Pixel px;
  px = w->core.background_pixel;
  value->addr = (XPointer)&px;
  value->size = sizeof px;
}

// Synthetic resources: values computed when read.
static void getVisibleLines(Widget w, int, XtArgVal *value) {
  *value = ptIsTree(w) ? (XtArgVal)PT(w).numVisibleRows : 0;
}
// The value comes from the mother, so a clone reports the same selection. Without a current item
// the answer is 0, whatever client data the field still holds.
static void getSelected(Widget w, int, XtArgVal *value) {
  *value = ptIsTree(w) && ptM(w)->currentItem ? (XtArgVal)ptM(w)->currentClientData : 0;
}
static void getClones(Widget w, int, XtArgVal *value) {
  *value = ptIsTree(w) ? (XtArgVal)ptM(w)->clones : 0;
}
static void getNumClones(Widget w, int, XtArgVal *value) {
  *value = ptIsTree(w) ? (XtArgVal)ptM(w)->numClones : 0;
}
// The cell editors are read from the widget itself and not from its mother, as each clone has its
// own.
static void getTextField(Widget w, int, XtArgVal *value) {
  *value = ptIsTree(w) ? (XtArgVal)PT(w).cellTextField : 0;
}
static void getComboBox(Widget w, int, XtArgVal *value) {
  *value = ptIsTree(w) ? (XtArgVal)PT(w).cellComboBox : 0;
}
static void getPushButton(Widget w, int, XtArgVal *value) {
  *value = ptIsTree(w) ? (XtArgVal)PT(w).cellPushButton : 0;
}

// Each entry has a procedure for reading and NULL for setting, so XtGetValues gets the computed
// value while XtSetValues stores what it is given.
static XmSyntheticResource synResources[] = {
  {(String)XmNvisibleLines, sizeof(int), OFF(visibleLines), getVisibleLines, NULL},
  {(String)XmNselected, sizeof(XtPointer), OFF(currentClientData), getSelected, NULL},
  {(String)XmNclones, sizeof(WidgetList), OFF(clones), getClones, NULL},
  {(String)XmNnumClones, sizeof(Cardinal), OFF(numClones), getNumClones, NULL},
  {(String)XmNcellTextField, sizeof(Widget), OFF(cellTextField), getTextField, NULL},
  {(String)XmNcellComboBox, sizeof(Widget), OFF(cellComboBox), getComboBox, NULL},
  {(String)XmNcellPushButton, sizeof(Widget), OFF(cellPushButton), getPushButton, NULL},
};

// ---------------------------------------------------------------- class methods

static void ClassInitialize();
static void Initialize(Widget req, Widget neww, ArgList, Cardinal *);
static void Realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attrs);
static void Destroy(Widget w);
static void Resize(Widget w);
static void Redisplay(Widget w, XEvent *ev, Region region);
static Boolean SetValues(Widget cur, Widget req, Widget neww, ArgList, Cardinal *);
static XtGeometryResult QueryGeometry(Widget w, XtWidgetGeometry *req, XtWidgetGeometry *reply);
static void ChangeManaged(Widget w);
static void ConstraintDestroy(Widget w);
static Boolean ParentProcess(Widget w, XmParentProcessData data);

// Filled in by ClassInitialize. The class record's core part points to it, and Motif looks there
// for its extra class methods.
static XmBaseClassExtRec baseClassExtRec;

// The tree is a drawing area with its own constraint record, which brings ConstraintDestroy a call
// when a child goes. Maximal exposure compression merges a burst of expose events into one region,
// which Redisplay then reduces to a single box. Initialize and Destroy are chained by the
// Intrinsics; Realize is not, so it calls the drawing area's method itself.
XmPrjTreeClassRec xmPrjTreeClassRec = {
  { // core
    (WidgetClass)&xmDrawingAreaClassRec, (String) "XmPrjTree", sizeof(XmPrjTreeRec),
    ClassInitialize, NULL, False, Initialize, NULL, Realize, ptActions, XtNumber(ptActions),
    resources, XtNumber(resources), NULLQUARK, True,
    XtExposeCompressMaximal | XtExposeGraphicsExposeMerged, True, False, Destroy, Resize,
    Redisplay, SetValues, NULL, XtInheritSetValuesAlmost, NULL, NULL, XtVersionDontCheck, NULL,
    ptDefaultTranslations, QueryGeometry, XtInheritDisplayAccelerator, (XtPointer)&baseClassExtRec},
  { // composite
    NULL, ChangeManaged, XtInheritInsertChild, XtInheritDeleteChild, NULL},
  { // constraint
    NULL, 0, sizeof(XmPrjTreeConstraintRec), NULL, ConstraintDestroy, NULL, NULL},
  { // manager
    NULL, synResources, XtNumber(synResources), NULL, 0, ParentProcess, NULL},
  { // drawing area
    NULL},
  { // prj tree
    NULL},
};

WidgetClass xmPrjTreeWidgetClass = (WidgetClass)&xmPrjTreeClassRec;

// These name tables are registered without a value table, so a name's place is its value, counted
// from 0: "spreadsheet" is the third visual mode and stands for 2. The order has to match the
// constants used in the code.
static String slamPolicyNames[] = {(String) "slam_default", (String) "slam_per_row"};
static String slamStateNames[] = {(String) "slam_open", (String) "slam_close",
                                  (String) "slam_undefined", (String) "slam_none"};
static String visualModeNames[] = {(String) "simple_list", (String) "table_list",
                                   (String) "spreadsheet"};
static String sortDirectionNames[] = {(String) "sort_ascending", (String) "sort_discending"};
static String cellTypeNames[] = {(String) "label", (String) "icon", (String) "toggle_icon",
                                 (String) "edit_text", (String) "drop_down_combo_box",
                                 (String) "drop_down_list", (String) "push_button"};

static void ClassInitialize() {
  // Runs once, before the first tree gets its resources, so that resource files can already use
  // the names.
  XmRepTypeRegister((String)XmRslamPolicy, slamPolicyNames, NULL, XtNumber(slamPolicyNames));
  XmRepTypeRegister((String)XmRslamState, slamStateNames, NULL, XtNumber(slamStateNames));
  XmRepTypeRegister((String)XmRvisualMode, visualModeNames, NULL, XtNumber(visualModeNames));
  XmRepTypeRegister((String)XmRsortDirection, sortDirectionNames, NULL,
                    XtNumber(sortDirectionNames));
  XmRepTypeRegister((String)XmRcellType, cellTypeNames, NULL, XtNumber(cellTypeNames));
  memset(&baseClassExtRec, 0, sizeof baseClassExtRec);
  // Motif finds its own record in the extension chain by this type, so it has to be set after the
  // memset.
  baseClassExtRec.record_type = XmQmotif;
  baseClassExtRec.version = XmBaseClassExtVersion;
  baseClassExtRec.record_size = sizeof(XmBaseClassExtRec);
  // A zero record would make the tree unreachable by keyboard traversal:
  // take the manager's navigability and focus handling.
  baseClassExtRec.widgetNavigable = XmInheritWidgetNavigable;
  baseClassExtRec.focusChange = XmInheritFocusChange;
}

// Font metrics of the mother's font list for defaultCharSet.
static void fontMetrics(Widget w) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  XFontStruct *fs = NULL;
  // With a plain X font the largest character bounds give the sizes. Otherwise the sample "Wg" is
  // measured and its width halved, so 20 pixels for the pair count as 10 for a character.
  if (m->fontList && XmeRenderTableGetDefaultFont(m->fontList, &fs) && fs) {
    p->fontHeight = fs->max_bounds.ascent + fs->max_bounds.descent;
    p->charWidth = fs->max_bounds.width;
  } else {
    XmString s = XmStringCreateLocalized((String) "Wg");
    Dimension cw = 0, ch = 0;
    if (m->fontList) XmStringExtent(m->fontList, s, &cw, &ch);
    XmStringFree(s);
    p->fontHeight = ch;
    p->charWidth = cw / 2;
  }
  // The text height can only grow here. A caller that may have got a smaller font sets it to 0
  // first, as Initialize and SetValues do.
  if (p->textHeight < p->fontHeight) p->textHeight = p->fontHeight;
  // Keeps the width usable as a divisor or step when nothing could be measured.
  if (!p->charWidth) p->charWidth = 1;
  p->plainFont = ptPlainFont(m->fontList);
}

// The ten graphics contexts of one widget, made on a scratch pixmap.
static void makeGCs(Widget w) {
  XmPrjTreePart *p = &PT(w);
  Display *dpy = XtDisplay(w);
  // Initialize calls this before the widget has a window, and a graphics context needs a drawable
  // with the right screen and depth. The contexts stay valid once the pixmap is freed.
  Pixmap scratch = XCreatePixmap(dpy, RootWindowOfScreen(XtScreen(w)), 1, 1, w->core.depth);
  Pixel bg = w->core.background_pixel;
  Pixel fg = ((XmPrjTreeWidget)w)->manager.foreground;
  XGCValues v;
  auto make = [&](Pixel f, Pixel b) {
    v.foreground = f;
    v.background = b;
    // Copying areas with these contexts then brings no GraphicsExpose or NoExpose events.
    v.graphics_exposures = False;
    return XCreateGC(dpy, scratch, GCForeground | GCBackground | GCGraphicsExposures, &v);
  };
  // SetValues calls this again when colours change, so the old contexts are released first. It
  // follows that the array must hold NULL or the widget's own contexts on entry: Initialize and
  // initClone clear it for that reason.
  for (int i = 0; i < PT_GC_COUNT; i++)
    if (p->gc[i]) XFreeGC(dpy, p->gc[i]), p->gc[i] = NULL;
  p->gc[PT_GC_BACKGROUND] = make(bg, bg);
  p->gc[PT_GC_FILL] = make(bg, bg);
  p->gc[PT_GC_ACTIVE_FILL] = make(p->activeBackground, p->activeBackground);
  p->gc[PT_GC_INACTIVE_FILL] = make(p->inactiveBackground, p->inactiveBackground);
  p->gc[PT_GC_HIGHLIGHT] = make(((XmPrjTreeWidget)w)->manager.highlight_color, bg);
  p->gc[PT_GC_TEXT] = make(fg, bg);
  p->gc[PT_GC_ACTIVE_TEXT] = make(p->activeForeground, p->activeBackground);
  p->gc[PT_GC_INACTIVE_TEXT] = make(p->inactiveForeground, p->inactiveBackground);
  // The context for the tree lines exists only when the trunk is drawn and dashed; otherwise its
  // slot stays NULL.
  if (p->treeTrunkDrawing && p->useDashLine) {
    GC gc = make(p->treeTrunkColor, bg);
    // A stipple has to be one bit deep, hence the final 1. If the pattern can't be had, the
    // context keeps its solid fill.
    Pixmap stip = XmGetPixmapByDepth(XtScreen(w), (String) "50_foreground", 1, 0, 1);
    if (stip != XmUNSPECIFIED_PIXMAP) {
      XSetStipple(dpy, gc, stip);
      XSetFillStyle(dpy, gc, FillStippled);
    }
    p->gc[PT_GC_TREE_LINES] = gc;
  }
  // Unlike the tree lines, the grid gets a context with or without dashes; only the stipple
  // depends on useDashLine.
  if (p->showGrid) {
    GC gc = make(p->gridColor, bg);
    if (p->useDashLine) {
      Pixmap stip = XmGetPixmapByDepth(XtScreen(w), (String) "50_foreground", 1, 0, 1);
      if (stip != XmUNSPECIFIED_PIXMAP) {
        XSetStipple(dpy, gc, stip);
        XSetFillStyle(dpy, gc, FillStippled);
      }
    }
    p->gc[PT_GC_GRID] = gc;
  }
  XFreePixmap(dpy, scratch);
}

// Copies the mother's tree part into a new clone and registers it.
static void initClone(Widget w) {
  Widget mw = PT(w).mother;
  XmPrjTreePart *m = &PT(mw);
  // The Intrinsics free a widget's own callback lists when it is destroyed,
  // so the clone keeps its own (unused) lists instead of the mother's.
  XmPrjTreePart own = PT(w);
  // The whole part is copied, pointers included: fonts, strings, items and columns still belong to
  // the mother. What belongs to one widget alone is then put back or reset below, so a new field
  // of that sort needs a line here too.
  PT(w) = *m;
  PT(w).mother = mw;
  XmPrjTreePart *p = &PT(w);
  p->activateCallback = own.activateCallback;
  p->focusCallback = own.focusCallback;
  p->losingFocusCallback = own.losingFocusCallback;
  p->selectionChanged = own.selectionChanged;
  p->startDragCallback = own.startDragCallback;
  p->multipleSelectionCallback = own.multipleSelectionCallback;
  p->defaultActionCallback = own.defaultActionCallback;
  p->deleteCallback = own.deleteCallback;
  p->insertCallback = own.insertCallback;
  p->cellManageCallback = own.cellManageCallback;
  // The copied pixel values mean something only in the mother's colormap and at her depth.
  w->core.colormap = mw->core.colormap;
  w->core.depth = mw->core.depth;
  w->core.background_pixel = mw->core.background_pixel;
  // per-widget state
  PT(w).xOrigin = PT(w).topRow = PT(w).numVisibleRows = 0;
  // No real scroll position is -1, so the first one differs from the remembered value.
  PT(w).lastHScroll = PT(w).lastVScroll = -1;
  // The copied ids name the mother's timers. If they stayed, destroying the clone would remove a
  // timeout the mother still waits for.
  PT(w).autoScrollTimer = PT(w).layoutTimer = PT(w).dragTimer = 0;
  PT(w).hScrollBar = PT(w).vScrollBar = NULL;
  PT(w).titleWidget = NULL;
  PT(w).cellTextField = PT(w).cellComboBox = PT(w).cellPushButton = NULL;
  PT(w).interactionFlags = 0;
  PT(w).flags = 0;
  PT(w).hasFocus = False;
  // Left as copied, these would be the mother's contexts, and makeGCs would free them.
  for (int i = 0; i < PT_GC_COUNT; i++) PT(w).gc[i] = NULL;
  for (int i = 0; i < 4; i++) PT(w).titleGC[i] = NULL;
  PT(w).dontMove = m->dontMove;
  // The array grows by one place for each clone. XtRealloc also accepts the NULL of a mother
  // without clones and then allocates.
  m->clones = (WidgetList)XtRealloc((char *)m->clones, (m->numClones + 1) * sizeof(Widget));
  m->clones[m->numClones++] = w;
  ((XmPrjTreeWidget)w)->manager.user_data = ((XmPrjTreeWidget)mw)->manager.user_data;
  // The clone uses the mother's translation table, so bindings the application changed on her
  // before now apply here too.
  w->core.tm.translations = mw->core.tm.translations;
}

static void Initialize(Widget, Widget w, ArgList, Cardinal *) {
  XmPrjTreePart *p = &PT(w);
  // Only a different widget that is a tree counts as a mother. In the other cases w becomes its
  // own mother and builds the data that its clones will share.
  if (p->mother && ptIsTree(p->mother) && p->mother != w) {
    initClone(w);
  } else {
    p->mother = w;
    p->clones = NULL;
    p->numClones = 0;
    p->xOrigin = p->topRow = 0;
    p->lastHScroll = p->lastVScroll = -1;
    p->autoScrollTimer = p->layoutTimer = p->dragTimer = 0;
    p->currentItem = p->tourStart = p->lastClickedItem = p->highlightedItem = NULL;
    p->currentClientData = NULL;
    p->highlightedWidget = NULL;
    p->selectedCount = 0;
    // Nothing has been placed yet, so the first layout has to do its full work.
    p->flags = PT_NEED_LAYOUT;
    p->columns = NULL;
    p->visibleItems = NULL;
    p->iconWidth = p->stateIconWidth = p->textHeight = 0;
    p->ownOpenIcon = p->ownClosedIcon = p->ownFruitlessIcon = False;
    memset(p->gc, 0, sizeof p->gc);
    memset(p->titleGC, 0, sizeof p->titleGC);
    p->resizeLineX = -1;
    p->pressedColumn = NULL;
    p->interactionFlags = 0;
    p->columnsMoved = p->sortShown = False;
    p->hScrollBar = p->vScrollBar = NULL;
    if (p->canSlam) {
      // The list gets no free procedure, because its rows belong to the items. The icons are made
      // now, while the fields still hold 255; clearDefaultIcons below wipes that mark.
      p->visibleItems = l_create(NULL, NULL);
      makeStateIcons(w);
    }
    clearDefaultIcons(p);
    ptMakeStore(p);
    // A private copy, taken because Destroy and SetValues free the list. The strings below are
    // copied for the same reason.
    p->fontList = p->fontList ? XmFontListCopy(p->fontList)
                              : XmFontListCopy(XmeGetDefaultRenderTable(w, XmLABEL_FONTLIST));
    p->defaultCharSet = XtNewString(p->defaultCharSet ? p->defaultCharSet : "");
    p->selectCharSet = XtNewString(p->selectCharSet ? p->selectCharSet : "BOLD");
    if (p->titleString) p->titleString = XtNewString(p->titleString);
    if (p->titleFontList) p->titleFontList = XmFontListCopy(p->titleFontList);
    if (p->layoutString) p->layoutString = XtNewString(p->layoutString);
    // Columns come from the title string, so a table without one has none and gets no title bar
    // further down. The title takes a separate copy of the tree's font list, since Destroy frees
    // the two one by one.
    if ((p->visualMode == XmTABLE_LIST || p->visualMode == XmSPREADSHEET) && p->titleString) {
      if (!p->titleFontList) p->titleFontList = XmFontListCopy(p->fontList);
      ptBuildColumns(w);
    }
  }
  // A clone arrives with the mother's height copied, and fontMetrics wouldn't lower it.
  p->textHeight = 0;
  fontMetrics(w);
  // Rows are shared by the family, so the mother's height must not fall below what a clone
  // measured.
  if (ptM(w) != p && ptM(w)->textHeight < p->textHeight) ptM(w)->textHeight = p->textHeight;
  makeGCs(w);
  p->numVisibleRows = 0;
  p->hasFocus = False;
  p->cellActive = NULL;
  p->cellNodeId = NULL;
  p->cellColumn = 0;
  Widget parent = XtParent(w);
  if (XmIsScrolledWindow(parent)) {
    // The scrolled window leaves scrolling to the tree, which makes and places its own bars. Its
    // shadow is set to 0 because the tree draws a frame itself.
    XtVaSetValues(parent, XmNscrollingPolicy, XmAPPLICATION_DEFINED, XmNvisualPolicy, XmVARIABLE,
                  XmNscrollBarDisplayPolicy, XmSTATIC, XmNshadowThickness, 0, NULL);
    // Takes the scrolled window's own event bindings away, so it no longer acts on events in its
    // window.
    XtUninstallTranslations(parent);
    ptMakeScrollBars(w);
    if (ptM(w)->columns) ptMakeTitle(w);
  }
  if (p->visualMode == XmSPREADSHEET) ptMakeTextDropSite(w);
  // clearDefaultIcons leaves the drag icon alone, so its 255 is taken away here, in the widget and
  // in the mother.
  if (p->titleDragIcon == (XjtIcon *)255) p->titleDragIcon = NULL;
  if (ptM(w)->titleDragIcon == (XjtIcon *)255) ptM(w)->titleDragIcon = NULL;
  // size
  Dimension shadow = ptShadow(w);
  XmPrjTreePart *m = ptM(w);
  // A row has room for the text plus font padding, highlight and row padding on both sides. A text
  // height of 14 with the default paddings 1 and 0 and a highlight of 2 makes 14 + 2 + 4 = 20
  // before ptEven.
  int rh = m->rowHeight ? m->rowHeight
                        : ptEven(w, std::max<int>(p->textHeight, 1) + 2 * p->vFontPad +
                                        2 * (p->highlightThickness + p->vPad));
  // The frame is counted twice, for top and bottom. A shadow, highlight and margin of 2 each make
  // 12.
  int frame = 2 * (shadow + p->highlightThickness + p->treeMarginHeight);
  if (p->visibleLines > 0) {
    // Ten lines of 20 with a frame of 12 and no row padding give a height of 212. Inside a
    // scrolled window the parent is asked for that height as well, since it sets the tree's size.
    w->core.height = p->visibleLines * rh + frame + p->vPad;
    if (ptInScrolledWindow(w)) {
      Dimension sh = w->core.height;
      XtVaSetValues(parent, XmNheight, sh, NULL);
    }
  } else if (w->core.height) {
    // The reverse sum for a tree given a height but no line count: 212 less a frame of 12 leaves
    // 200, and rows of 20 make 10 lines. A height smaller than the frame still yields one line.
    int room = std::max<int>(w->core.height - frame, 1);
    p->visibleLines = std::max(1, (room + p->vPad) / (rh + p->vPad));
  } else {
    w->core.height = rh + frame + p->vPad;
  }
  // A widget needs a width above zero to be realized, so an empty tree gets 20 pixels between its
  // shadows.
  if (!w->core.width) w->core.width = 2 * shadow + std::max<int>(m->rowWidth, 20);
}

static void Realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attrs) {
  XmPrjTreePart *m = ptM(w);
  // A tree shown for the first time has its first node as the current one, unless the application
  // has already chosen.
  if (!m->currentItem) {
    t_node *first = XmPrjTreeGetFirstNode(w);
    if (first) ptSetCurrent(w, first);
  }
  m->flags |= PT_AVERAGE;
  ptLayout(w);
  ptUpdateScrollBarsOne(w);
  *mask |= CWBitGravity;
  // The server then drops the old picture on a resize and sends an expose for the entire window.
  // Kept pixels would leave the old frame standing in the middle of a larger window.
  attrs->bit_gravity = ForgetGravity;
  xmDrawingAreaClassRec.core_class.realize(w, mask, attrs);
  // the scrolled window placed its children without the title bar
  if (ptInScrolledWindow(w)) ptUpdateScrollBarsOne(w);
  // The mother alone reports the starting selection, so the application doesn't hear of it again
  // for each clone that is realized.
  if (ptMotherW(w) == w && m->currentItem) ptCallSelectionChanged(w, XmCR_PRJ_SET_ITEM, NULL, XmPRJ_PART_ANY);
  ptOpenFirstEditor(w);
}

static void Destroy(Widget w) {
  XmPrjTreePart *p = &PT(w);
  p->flags |= PT_DESTROYING;
  // A timeout that fired after this would be handed a widget that no longer exists.
  if (p->autoScrollTimer) XtRemoveTimeOut(p->autoScrollTimer);
  if (p->layoutTimer) XtRemoveTimeOut(p->layoutTimer);
  p->autoScrollTimer = p->layoutTimer = 0;
  Widget mw = p->mother;
  if (mw && mw != w) {
    XmPrjTreePart *m = &PT(mw);
    // The clone leaves the mother's array and the later entries close the gap. With 3 clones and i
    // = 1, one entry moves down (3 - 1 - 1).
    for (Cardinal i = 0; i < m->numClones; i++)
      if (m->clones[i] == w) {
        memmove(&m->clones[i], &m->clones[i + 1], (m->numClones - i - 1) * sizeof(Widget));
        m->numClones--;
        break;
      }
    if (!m->numClones) {
      XtFree((char *)m->clones);
      m->clones = NULL;
    }
  } else if (mw == w) {
    // The lists are emptied before the items go, so freeing the items can't reach application code
    // through them.
    XtRemoveAllCallbacks(w, (String)XmNselectionChanged);
    XtRemoveAllCallbacks(w, (String)XmNmultipleSelectionCallback);
    XtRemoveAllCallbacks(w, (String)XmNdefaultActionCallback);
    XtRemoveAllCallbacks(w, (String)XmNactivateCallback);
    XtRemoveAllCallbacks(w, (String)XmNfocusCallback);
    XtRemoveAllCallbacks(w, (String)XmNlosingFocusCallback);
    XtRemoveAllCallbacks(w, (String)XmNcellManageCallback);
    XtRemoveAllCallbacks(w, (String)XmNdeleteCallback);
    XtRemoveAllCallbacks(w, (String)XmNinsertCallback);
    XtRemoveAllCallbacks(w, (String)XmNstartDragCallback);
    if (p->dragTimer) XtRemoveTimeOut(p->dragTimer);
    // Items go before columns because their cells point to the columns.
    t_destroy(p->items);
    p->items = NULL;
    ptFreeStore(p);
    p->visibleItems = NULL;
    ptFreeColumns(w);
    XtFree(p->titleString);
    XtFree(p->layoutString);
    XtFree(p->defaultCharSet);
    XtFree(p->selectCharSet);
    if (p->fontList) XmFontListFree(p->fontList);
    if (p->titleFontList) XmFontListFree(p->titleFontList);
    // orphaned clones keep an empty, inert view with their own font list
    for (Cardinal i = 0; i < p->numClones; i++) {
      // The clones hold plain copies of the mother's pointers, and the data behind them goes with
      // her. With mother set to NULL, a clone's own Destroy takes neither branch above and frees
      // nothing twice.
      XmPrjTreePart *cp = &PT(p->clones[i]);
      cp->mother = NULL;
      cp->items = NULL;
      cp->visibleItems = NULL;
      cp->columns = NULL;
      cp->currentItem = cp->highlightedItem = cp->cellNodeId = cp->tourStart = NULL;
      cp->lastClickedItem = NULL;
      cp->clones = NULL;
      cp->numClones = 0;
      cp->fontList = NULL;
      cp->defaultCharSet = cp->selectCharSet = cp->titleString = cp->layoutString = NULL;
      cp->titleFontList = NULL;
    }
    XtFree((char *)p->clones);
    p->clones = NULL;
    p->numClones = 0;
  }
  // The title parts and the contexts belong to each widget, so mother, clone and orphan all
  // release them.
  ptFreeTitle(w);
  for (int i = 0; i < PT_GC_COUNT; i++)
    if (p->gc[i]) XFreeGC(XtDisplay(w), p->gc[i]);
}

static void Resize(Widget w) {
  XmPrjTreePart *p = &PT(w);
  // a layout given before the tree had its width follows the width now
  if (ptApplyWidthShares(w) && !p->dontMove) {
    // New column widths change the rows and the heading together, so both are done here. On a
    // frozen tree this waits.
    ptLayout(w);
    ptTitleRedraw(w);
  }
  if (!(p->flags & PT_TITLE_REDRAW) && p->titleWidget) ptPlaceTitle(w);
  // While a layout timer is pending this method leaves bars and drawing alone; Redisplay and
  // QueryGeometry hold back in the same way.
  if (ptShown(w) && !p->layoutTimer) {
    // A resize that comes from inside a layout doesn't touch the bars, which keeps the two from
    // calling each other in turn.
    if (!(p->flags & PT_IN_LAYOUT)) ptUpdateScrollBarsOne(w);
    ptRedrawWidget(w, true);
  }
}

static void Redisplay(Widget w, XEvent *ev, Region region) {
  if (PT(w).layoutTimer) return;
  XRectangle r;
  // Several exposed areas are redrawn as the one box around them, so two small ones in opposite
  // corners cost a full redraw. Without a region the event's rectangle serves, and without an
  // event the entire widget.
  if (region)
    XClipBox(region, &r);
  else if (ev) {
    r.x = ev->xexpose.x;
    r.y = ev->xexpose.y;
    r.width = ev->xexpose.width;
    r.height = ev->xexpose.height;
  } else {
    r.x = r.y = 0;
    r.width = w->core.width;
    r.height = w->core.height;
  }
  ptRedrawRect(w, r.x, r.y, r.width, r.height);
}

static Boolean SetValues(Widget cur, Widget, Widget neww, ArgList args, Cardinal *nargs) {
  XmPrjTreePart *o = &PT(cur);
  XmPrjTreePart *n = &PT(neww);
  if (o->mother && o->mother != neww) {
    // a clone passes every change on to its mother
    // only the tree's own resources go on; core and manager values (geometry,
    // colours of the frame) stay with the clone
    XmPrjTreePart keep = *o;
    *n = keep;
    // the Intrinsics compiled the class's resource list in place: its names
    // are quarks now
    std::vector<Arg> own;
    // Names are compared as quarks, which are plain numbers. XmNmother is held back: passed on, it
    // would give the mother herself a new mother.
    XrmQuark motherQ = XrmStringToQuark(XmNmother);
    for (Cardinal i = 0; i < *nargs; i++) {
      XrmQuark q = XrmStringToQuark(args[i].name);
      for (const XtResource &r : resources)
        if ((XrmQuark)(long)r.resource_name == q && q != motherQ) {
          own.push_back(args[i]);
          break;
        }
    }
    // The mother's own SetValues makes the change and copies the shared fields back to her clones.
    // She also redraws the family, so the clone returns False and asks for no expose.
    if (!own.empty()) XtSetValues(o->mother, own.data(), own.size());
    return False;
  }
  bool relayout = false, redraw = false, gcs = false;
  // Pointers are compared, not text. The new record starts as a copy of the old one, so a
  // different pointer means the application passed a value. It is still the caller's string and is
  // replaced by a copy.
  if (n->titleString != o->titleString) {
    XtFree(o->titleString);
    n->titleString = n->titleString ? XtNewString(n->titleString) : NULL;
    if (n->visualMode != XmSIMPLE_LIST) {
      // New columns; the items' labels are split over them again before the
      // old columns (which their cells point to) are freed.
      l_list *old = n->columns;
      // With the field empty, ptBuildColumns makes a new list while the old one stays alive in a
      // local variable.
      n->columns = NULL;
      ptBuildColumns(neww);
      l_list *made = n->columns;
      t_tour(T_PREORDER, n->items->root, [](t_node *, void *data, void *arg) {
        // The root of the tree carries no item.
        if (!data) return;
        XmPrjTreeItemRec *it = (XmPrjTreeItemRec *)data;
        ptFreeCells(it);
        ptMeasureLabel((Widget)arg, it);
      }, neww);
      // ptFreeColumns works on the widget's field, so the old list goes back for that one call and
      // the new one takes its place again afterwards.
      n->columns = old;
      ptFreeColumns(neww);
      n->columns = made;
      ptForAll(neww, [&](Widget c) { PT(c).columns = made; });
    }
    relayout = redraw = true;
  }
  if (n->layoutString != o->layoutString) {
    XtFree(o->layoutString);
    n->layoutString = n->layoutString ? XtNewString(n->layoutString) : NULL;
  }
  if (n->defaultCharSet != o->defaultCharSet) {
    n->defaultCharSet = XtNewString(n->defaultCharSet ? n->defaultCharSet : "");
    // items that took the old default take the new one before it is freed
    struct Swap { String from, to; } swap = {o->defaultCharSet, n->defaultCharSet};
    t_tour(T_PREORDER, n->items->root, [](t_node *, void *data, void *arg) {
      Swap *sw = (Swap *)arg;
      // Compared by pointer: an item with a charset string of its own keeps it, even if the text
      // is the same as the default.
      if (data && ((XmPrjTreeItemRec *)data)->charset == sw->from)
        ((XmPrjTreeItemRec *)data)->charset = sw->to;
    }, &swap);
    XtFree(o->defaultCharSet);
    // The flag stays up until a layout has run. On a frozen tree it is therefore kept for a later
    // change.
    n->flags |= PT_FONT_CHANGED;
    relayout = redraw = true;
  }
  if (n->selectCharSet != o->selectCharSet) {
    XtFree(o->selectCharSet);
    n->selectCharSet = XtNewString(n->selectCharSet ? n->selectCharSet : "BOLD");
  }
  if (n->fontList != o->fontList) {
    XmFontListFree(o->fontList);
    n->fontList = n->fontList ? XmFontListCopy(n->fontList)
                              : XmFontListCopy(XmeGetDefaultRenderTable(neww, XmLABEL_FONTLIST));
    n->flags |= PT_FONT_CHANGED;
    // Cleared so that a smaller font can bring the rows down; fontMetrics would keep the old
    // height otherwise.
    n->textHeight = 0;
    fontMetrics(neww);
    relayout = redraw = gcs = true;
  }
  if (n->titleFontList != o->titleFontList) {
    if (o->titleFontList) XmFontListFree(o->titleFontList);
    n->titleFontList = n->titleFontList ? XmFontListCopy(n->titleFontList) : NULL;
  }
  // makeGCs puts the colours into the contexts when it creates them, so a new colour needs new
  // contexts. The grid, trunk and dash settings are in the test because they decide whether some
  // contexts exist and how they fill.
  if (neww->core.background_pixel != cur->core.background_pixel ||
      ((XmPrjTreeWidget)neww)->manager.foreground != ((XmPrjTreeWidget)cur)->manager.foreground ||
      n->useDashLine != o->useDashLine || n->activeBackground != o->activeBackground ||
      n->activeForeground != o->activeForeground || n->inactiveBackground != o->inactiveBackground ||
      n->inactiveForeground != o->inactiveForeground || n->treeTrunkColor != o->treeTrunkColor ||
      n->gridColor != o->gridColor || n->showGrid != o->showGrid ||
      n->treeTrunkDrawing != o->treeTrunkDrawing)
    gcs = redraw = true;
  if (n->canSlam != o->canSlam) {
    if (n->canSlam) {
      n->visibleItems = l_create(NULL, NULL);
      // The item tree carries the list of rows in its user data, so both references have to change
      // together, here and when slamming is switched off.
      n->items->user_data = n->visibleItems;
      XjtIcon *const dflt = (XjtIcon *)255;
      // A tree created without slamming had its 255 marks turned into NULL. Putting them back lets
      // makeStateIcons supply the built-in icons.
      if (!n->openStateIcon) n->openStateIcon = dflt;
      if (!n->closedStateIcon) n->closedStateIcon = dflt;
      if (!n->fruitlessStateIcon) n->fruitlessStateIcon = dflt;
      makeStateIcons(neww);
      // every item whose ancestors are open gets a row
      for (t_node *c = n->items->root->first_child; c; c = c->next_sibling) {
        // Top-level items get a row whatever their state. Their descendants are entered only below
        // an item that isn't closed.
        ptVisibleInsert(neww, c);
        if (!ptClosedState(ptItem(c)->slamState)) ptVisibleInsertChildren(neww, c);
      }
    } else {
      // The items hold pointers to their rows, which mean nothing without the list.
      t_tour(T_PREORDER, n->items->root, [](t_node *x, void *, void *) {
        if (x->data) ptItem(x)->visibleNode = NULL;
      }, NULL);
      // the rows are the items' own
      n->visibleItems->head = n->visibleItems->tail = NULL;
      n->visibleItems->count = 0;
      // With head, tail and count cleared, the list looks empty, so this frees the list alone and
      // not the rows.
      l_destroy(n->visibleItems);
      n->visibleItems = NULL;
      n->items->user_data = NULL;
    }
    ptForAll(neww, [&](Widget c) { if (c != neww) PT(c).visibleItems = n->visibleItems; });
    relayout = redraw = true;
  }
  if (n->slamPolicy != o->slamPolicy)
    XtAppWarning(XtWidgetToApplicationContext(neww), "You can't change slam policy on the fly!");
  if (n->sortColumn != o->sortColumn && n->sortDirection == o->sortDirection) {
    bool given = false;
    // The arguments are searched because comparing the records isn't enough: a direction passed
    // with the same value as before looks just like one that wasn't passed. A new column without a
    // direction starts ascending.
    for (Cardinal i = 0; i < *nargs; i++)
      if (!strcmp(args[i].name, XmNsortDirection)) given = true;
    if (!given) n->sortDirection = XmSORT_ASCENDING;
  }
  bool titleChanged = n->sortColumn != o->sortColumn || n->sortDirection != o->sortDirection ||
                      n->useSort != o->useSort;
  if (n->treeMarginHeight != o->treeMarginHeight || n->treeMarginWidth != o->treeMarginWidth ||
      n->shadowType != o->shadowType)
    redraw = true;
  // These values change row sizes or positions, so a redraw alone won't do. The last test catches
  // the thaw, when changes made on the frozen tree have to be laid out.
  if (n->showGrid != o->showGrid || n->hPad != o->hPad || n->vPad != o->vPad ||
      n->vFontPad != o->vFontPad || n->hIconPad != o->hIconPad ||
      n->highlightThickness != o->highlightThickness || (o->dontMove && !n->dontMove))
    relayout = redraw = true;
  if (n->openStateIcon != o->openStateIcon || n->closedStateIcon != o->closedStateIcon ||
      n->fruitlessStateIcon != o->fruitlessStateIcon || n->selectedIcon != o->selectedIcon) {
    XjtIcon *const dflt = (XjtIcon *)255;
    // An icon from the application ends the tree's claim to the old one. Setting 255 instead asks
    // for the built-in icon again, and makeStateIcons sets the flag anew.
    if (n->openStateIcon != o->openStateIcon && n->openStateIcon != dflt) n->ownOpenIcon = False;
    if (n->closedStateIcon != o->closedStateIcon && n->closedStateIcon != dflt) n->ownClosedIcon = False;
    if (n->fruitlessStateIcon != o->fruitlessStateIcon && n->fruitlessStateIcon != dflt)
      n->ownFruitlessIcon = False;
    if (n->canSlam) makeStateIcons(neww);
    clearDefaultIcons(n);
    relayout = redraw = true;
  }
  if (n->dontMove != o->dontMove)
    ptForAll(neww, [&](Widget c) { if (c != neww) PT(c).dontMove = n->dontMove; });
  if (relayout) n->flags |= PT_NEED_LAYOUT;
  if (gcs) {
    ptForAll(neww, [&](Widget c) {
      if (c == neww) { makeGCs(c); return; }
      XmPrjTreePart *cp = &PT(c);
      // colours are shared resources; copy them before remaking the contexts
      cp->activeBackground = n->activeBackground; cp->activeForeground = n->activeForeground;
      cp->inactiveBackground = n->inactiveBackground; cp->inactiveForeground = n->inactiveForeground;
      cp->treeTrunkColor = n->treeTrunkColor; cp->gridColor = n->gridColor;
      cp->useDashLine = n->useDashLine; cp->showGrid = n->showGrid;
      cp->treeTrunkDrawing = n->treeTrunkDrawing;
      makeGCs(c);
    });
  }
  if (n->visibleLines != o->visibleLines && n->visibleLines > 0) {
    int rh = n->rowHeight ? n->rowHeight : 1;
    // The same sum as in Initialize: 5 rows of 20 with a frame of 12 and no row padding make 112.
    Dimension h = n->visibleLines * rh +
                  2 * (ptShadow(neww) + n->highlightThickness + n->treeMarginHeight) + n->vPad;
    if (ptInScrolledWindow(neww))
      XtVaSetValues(XtParent(neww), XmNheight, h, NULL);
    else
      neww->core.height = h;
  }
  // fields shared with the clones are copied to them after the change
  ptForAll(neww, [&](Widget c) {
    if (c == neww) return;
    XmPrjTreePart *cp = &PT(c);
    cp->canSlam = n->canSlam; cp->slamPolicy = n->slamPolicy; cp->visualMode = n->visualMode;
    cp->hPad = n->hPad; cp->vPad = n->vPad; cp->vFontPad = n->vFontPad; cp->hIconPad = n->hIconPad;
    cp->treeMarginWidth = n->treeMarginWidth; cp->treeMarginHeight = n->treeMarginHeight;
    cp->highlightThickness = n->highlightThickness; cp->shadowType = n->shadowType;
    cp->openStateIcon = n->openStateIcon; cp->closedStateIcon = n->closedStateIcon;
    cp->fruitlessStateIcon = n->fruitlessStateIcon; cp->selectedIcon = n->selectedIcon;
    // Pointers are copied here, not the data, which stays with the mother. A shared field missing
    // from this list would leave clones with the old value or, for a pointer, with freed memory.
    cp->fontList = n->fontList; cp->defaultCharSet = n->defaultCharSet;
    cp->selectCharSet = n->selectCharSet; cp->titleString = n->titleString;
    cp->columns = n->columns;
  });
  // Layout comes after the copying above, so the clones are measured with the new values.
  if (relayout && !n->dontMove) {
    ptLayout(neww);
    n->flags &= ~PT_FONT_CHANGED;
  }
  if (!n->dontMove) {
    ptUpdateScrollBars(neww);
    if (redraw) ptRedrawAll(neww, true);
  }
  if (titleChanged) ptTitleRedraw(neww);
  return False;
}

static XtGeometryResult QueryGeometry(Widget w, XtWidgetGeometry *req, XtWidgetGeometry *reply) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  // With a layout still pending, the present sizes say little, so the parent's proposal is
  // accepted as it is.
  if (p->layoutTimer) return XtGeometryYes;
  Dimension shadow = ptShadow(w);
  int rh = m->rowHeight ? m->rowHeight
                        : ptEven(w, std::max<int>(m->textHeight, 1) + 2 * p->vFontPad +
                                        2 * (p->highlightThickness + p->vPad));
  int rw = m->rowWidth ? m->rowWidth : std::max(1, (int)w->core.width - 2 * shadow);
  int frame = 2 * (shadow + p->highlightThickness + p->treeMarginHeight);
  int rows = p->visibleLines;
  // Only whole rows are asked for. A height of 219 with a frame of 12 and rows of 20 holds 10
  // rows, so the answer is 212. The cast to int lets a height below the frame go negative and end
  // as one row instead of wrapping round.
  if (rows <= 0) rows = std::max(1, ((int)w->core.height - frame - p->vPad) / std::max(rh, 1));
  int prefH = rows * rh + frame + p->vPad;
  bool hasItems = ptHasItems(w);
  // A tree on screen with items keeps the width it has. Before that, or while empty, it asks for
  // the row width plus its shadows.
  int prefW = (XtIsRealized(w) && XtIsManaged(w) && hasItems) ? w->core.width : 2 * shadow + rw;
  reply->request_mode = CWWidth | CWHeight;
  reply->width = prefW;
  reply->height = prefH;
  // Yes needs a proposal for both width and height that matches the wish. No means the wish is the
  // present size, and Almost offers the parent the values in reply.
  if (((req->request_mode & CWWidth) && req->width == reply->width) &&
      ((req->request_mode & CWHeight) && req->height == reply->height))
    return XtGeometryYes;
  if (reply->width == w->core.width && reply->height == w->core.height) return XtGeometryNo;
  return XtGeometryAlmost;
}

static void ChangeManaged(Widget w) {
  XmPrjTreePart *m = ptM(w);
  // Motif calls this after a child has been managed or unmanaged, so the editor's present state
  // tells which of the two reasons to report. The node and column come from the mother, where the
  // active cell is kept.
  if (m->cellActive && m->cellManageCallback) {
    XmPrjTreeCallbackStruct cbs = {};
    cbs.reason = XtIsManaged(m->cellActive) ? XmCR_PRJ_CELL_MANAGE : XmCR_PRJ_CELL_UNMANAGE;
    cbs.item = m->cellNodeId;
    cbs.part = XmPRJ_PART_CELL;
    cbs.column = m->cellColumn;
    cbs.cellType = XmCELL_NONE;
    XtCallCallbackList(w, m->cellManageCallback, &cbs);
  }
  // Tells Motif's keyboard traversal about the changed set of children; this class replaces the
  // inherited method, so the call has to be made here.
  XmeNavigChangeManaged(w);
}

// Runs for a child that is being destroyed. The application may destroy an editor on its own, and
// the tree must then forget it, both in its own fields and as the mother's active cell.
static void ConstraintDestroy(Widget child) {
  Widget w = XtParent(child);
  if (!ptIsTree(w)) return;
  XmPrjTreePart *p = &PT(w);
  if (p->cellTextField == child) p->cellTextField = NULL;
  if (p->cellComboBox == child) p->cellComboBox = NULL;
  if (p->cellPushButton == child) p->cellPushButton = NULL;
  if (ptM(w)->cellActive == child) ptM(w)->cellActive = NULL;
}

static Boolean ParentProcess(Widget w, XmParentProcessData data) {
  XmPrjTreePart *m = ptM(w);
  // While a cell editor is open, its activation ends here. Passed on, the Return key that finishes
  // a cell could also press the default button of a dialog around the tree.
  if (data->any.process_type == XmINPUT_ACTION &&
      data->input_action.action == XmPARENT_ACTIVATE && m->cellActive &&
      XtIsManaged(m->cellActive))
    return True;
  Widget parent = XtParent(w);
  if (XmIsManager(parent)) {
    XmManagerWidgetClass mc = (XmManagerWidgetClass)XtClass(parent);
    // Other requests go up the widget tree. The method may be NULL in a manager class, and then
    // the request counts as not handled.
    if (mc->manager_class.parent_process) return mc->manager_class.parent_process(parent, data);
  }
  return False;
}

// ---------------------------------------------------------------- exported helpers

int XjtRectInRegion(XjtRect *box, int x, int y, int width, int height) {
  short rx = (short)x, ry = (short)y;
  unsigned short rw = (unsigned short)width, rh = (unsigned short)height;
  int bx2 = box->x + box->width, by2 = box->y + box->height;
  int rx2 = rx + rw, ry2 = ry + rh;
  // Right and bottom edges lie outside the rectangle, so two that only touch don't overlap: a box
  // from 0 to 10 and an area starting at 10 give 0. Empty rectangles give 0 as well.
  if (rx >= bx2 || ry >= by2 || rx2 <= box->x || ry2 <= box->y || !rw || !rh || !box->width ||
      !box->height)
    return 0;
  // The result is 1 when the area lies wholly in the box and 2 when only part of it does. For a 10
  // by 10 box at 0,0, a 3 by 3 area at 2,2 gives 1 and a 5 by 5 area at 8,8 gives 2. An area
  // larger than the box also gives 2.
  if (rx >= box->x && ry >= box->y && rx2 <= bx2 && ry2 <= by2) return 1;
  return 2;
}
