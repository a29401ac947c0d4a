// XmBeditor: class record, resources, class methods, the document's view
// procedures and the scrolled-window creation function.
#include "widget/BeditorP.h"

#include <Xm/ScrollBar.h>
#include <Xm/DragDrop.h>
#include <Xm/ScrolledW.h>
#include <Xm/XmIm.h>
#include <X11/StringDefs.h>
#include <X11/Xatom.h>

#include <clocale>
#include <initializer_list>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Resource names live in padded static storage: Xlib's quark table reads
// names in whole words, past the end of a tightly placed literal.
template <size_t N> struct PaddedName {
  // The 32 extra bytes stay zero, so a word-sized read that runs past the terminator still lands
  // inside the array. For "font", sizeof is 5 with the terminator, which gives a 37-byte array.
  char s[N + 32];
  explicit PaddedName(const char (&t)[N]) : s{} { memcpy(s, t, N); }
};
// The lambda gives each use of the macro a static object of its own, built when that expression is
// first evaluated. The returned pointer therefore stays valid for the life of the program, which
// the resource table needs because it stores the bare pointer.
#define RS(lit) ([]() -> char * { static PaddedName<sizeof(lit)> p(lit); return p.s; }())

// The offset is taken from the start of the whole widget record and not from the beditor part, as
// Xt adds resource offsets to the widget pointer.
#define OFF(f) XtOffsetOf(XmBeditorRec, beditor.f)
// Procedure resources default to null. They carry their own representation type names, so a value
// set from code is stored as it is, while a string in a resource file would need a converter
// registered for that type.
#define PROC_RES(name, cls, type, field) \
  {RS(name), RS(cls), type, sizeof(XtPointer), OFF(field), (char *)XtRImmediate, nullptr}
#define CB_RES(name, field) \
  {RS(name), (char *)XmCCallback, (char *)XmRCallback, sizeof(XtCallbackList), OFF(field), \
   (char *)XtRImmediate, nullptr}
#define BOOL_RES(name, cls, field, def) \
  {RS(name), RS(cls), (char *)XmRBoolean, sizeof(Boolean), OFF(field), (char *)XtRImmediate, \
   (XtPointer)(def)}
// Slots 1 to 9 default to no font. That is a legal state: makeSlotGCs then creates no graphics
// contexts for the slot, and slotOf sends text of that class to slot 0.
#define FONT_RES(n) \
  {RS("font" #n), RS("Font" #n), (char *)XtRFontStruct, sizeof(XFontStruct *), \
   OFF(slots[n].font), (char *)XtRImmediate, nullptr}
// A colour of (Pixel)-1 means "not set". makeSlotGCs replaces it by the widget's foreground when
// it builds the contexts, and the stored value stays -1, so a later rebuild makes the same choice
// again.
#define COLOR_RES(n) \
  {RS("font" #n "Color"), RS("Font" #n "Color"), (char *)XmRPixel, sizeof(Pixel), \
   OFF(slots[n].color), (char *)XtRImmediate, (XtPointer)(Pixel)-1}


// Xt fills these fields before Initialize runs. Some defaults are markers and not usable values:
// the font value 1 asks Initialize to load "fixed", and a pixel of -1 stands for the foreground or
// the background. Code that reads such a field must handle its marker first.
XtResource resources[] = {
    PROC_RES("outliningProc", "OutliningProc", RS("BeditorOutliningProc"), outliningProc),
    PROC_RES("freeStateProc", "FreeStateProc", RS("BeditorFreeStateProc"), freeStateProc),
    PROC_RES("compareStateProc", "CompareStateProc", RS("BeditorCompareStateProc"), compareStateProc),
    PROC_RES("lineInfoProc", "LineInfoProc", RS("BeditorLineInfoProc"), lineInfoProc),
    PROC_RES("funcListNavigateProc", "FuncListNavigateProc", RS("BeditorFuncListNavigateProc"),
             funcListNavigateProc),
    PROC_RES("switchParserProc", "SwitchParserProc", RS("BeditorSwitchParserProc"), switchParserProc),
    PROC_RES("initParserProc", "InitParserProc", RS("BeditorInitParserProc"), initParserProc),
    PROC_RES("parserParameters", "ParserParameters", RS("BeditorParserParameters"), parserParameters),
    CB_RES("focusCallback", focusCallback),
    CB_RES("losingFocusCallback", losingFocusCallback),
    CB_RES("beditorChanged", changedCallback),
    CB_RES("beditorLineCallback", lineCallback),
    CB_RES("beditorFrameCallback", frameCallback),
    CB_RES("beditorMotion", motionCallback),
    CB_RES("beditorBookmark", bookmarkCallback),
    CB_RES("beditorSelection", selectionCallback),
    CB_RES("beditorDrawing", drawingCallback),
    CB_RES("beditorLoad", loadCallback),
    {RS("bookmarkColor"), RS("BookmarkColor"), (char *)XmRPixel, sizeof(Pixel), OFF(bookmarkColor),
     (char *)XmRString, (XtPointer) "MistyRose"},
    {RS("currentBookmarkColor"), RS("CurrentBookmarkColor"), (char *)XmRPixel, sizeof(Pixel),
     OFF(currentBookmarkColor), (char *)XmRString, (XtPointer) "red"},
    {RS("defaultBookmark"), RS("DefaultBookmark"), RS("BeditorBookmark"), sizeof(String),
     OFF(defaultBookmarkName), (char *)XtRImmediate, nullptr},
    {RS("tabstopList"), RS("TabstopList"), RS("BeditorTabstops"), sizeof(int *),
     OFF(tabstopList), (char *)XtRImmediate, nullptr},
    {RS("visibleLines"), RS("VisibleLines"), (char *)XmRInt, sizeof(int), OFF(visibleLines),
     (char *)XtRImmediate, (XtPointer)15},
    {(char *)XmNmarginHeight, (char *)XmCMarginHeight, (char *)XmRVerticalDimension, sizeof(Dimension),
     OFF(marginHeight), (char *)XtRImmediate, (XtPointer)5},
    {(char *)XmNmarginWidth, (char *)XmCMarginWidth, (char *)XmRHorizontalDimension, sizeof(Dimension),
     OFF(marginWidth), (char *)XtRImmediate, (XtPointer)5},
    {RS("leftSpace"), RS("LeftSpace"), (char *)XmRHorizontalDimension, sizeof(Dimension),
     OFF(leftSpace), (char *)XtRImmediate, (XtPointer)0},
    {RS("expandLeadingTabs"), RS("ExpandLeadingTabs"), (char *)XmRInt, sizeof(int),
     OFF(expandLeadingTabs), (char *)XtRImmediate, (XtPointer)2},
    BOOL_RES("globalExpandTabs", "GlobalExpandTabs", globalExpandTabs, True),
    BOOL_RES("showTabs", "ShowTabs", showTabs, True),
    BOOL_RES("preserveOldLines", "PreserveOldLines", preserveOldLines, False),
    BOOL_RES("showLineNumbers", "ShowLineNumbers", showLineNumbers, False),
    BOOL_RES("viMoving", "ViMoving", viMoving, False),
    BOOL_RES("showGrid", "ShowGrid", showGrid, False),
    BOOL_RES("overstrike", "Overstrike", overstrike, False),
    BOOL_RES("scrollbarsConstant", "ScrollbarsConstant", scrollbarsConstant, True),
    BOOL_RES("viewOnly", "ViewOnly", viewOnly, False),
    BOOL_RES("contextOutlining", "ContextOutlining", contextOutlining, True),
    BOOL_RES("incrementalIndent", "IncrementalIndent", incrementalIndent, False),
    BOOL_RES("smartIndent", "SmartIndent", smartIndent, True),
    BOOL_RES("dumbIndent", "DumbIndent", dumbIndent, False),
    BOOL_RES("autoIndent", "AutoIndent", autoIndent, False),
    {(char *)XmNnavigationType, (char *)XmCNavigationType, (char *)XmRNavigationType,
     sizeof(unsigned char), XtOffsetOf(XmBeditorRec, primitive.navigation_type), (char *)XtRImmediate,
     (XtPointer)XmTAB_GROUP},
    {RS("font"), RS("Font"), (char *)XtRFontStruct, sizeof(XFontStruct *), OFF(slots[0].font),
     (char *)XtRImmediate, (XtPointer)1},
    FONT_RES(1), FONT_RES(2), FONT_RES(3), FONT_RES(4), FONT_RES(5),
    FONT_RES(6), FONT_RES(7), FONT_RES(8), FONT_RES(9),
    {RS("fontColor"), RS("FontColor"), (char *)XmRPixel, sizeof(Pixel), OFF(slots[0].color),
     (char *)XtRImmediate, (XtPointer)(Pixel)-1},
    COLOR_RES(1), COLOR_RES(2), COLOR_RES(3), COLOR_RES(4), COLOR_RES(5),
    COLOR_RES(6), COLOR_RES(7), COLOR_RES(8), COLOR_RES(9),
    {RS("cursorColor"), RS("CursorColor"), (char *)XmRPixel, sizeof(Pixel), OFF(cursorColor),
     (char *)XmRString, (XtPointer) "black"},
    {RS("selectionColor"), RS("SelectionColor"), (char *)XmRPixel, sizeof(Pixel),
     OFF(selectionColor), (char *)XmRString, (XtPointer) "midnight blue"},
    {(char *)XmNverticalScrollBar, (char *)XmCVerticalScrollBar, (char *)XmRWidget, sizeof(Widget),
     OFF(verticalScrollBar), (char *)XtRImmediate, nullptr},
    {(char *)XmNhorizontalScrollBar, (char *)XmCHorizontalScrollBar, (char *)XmRWidget, sizeof(Widget),
     OFF(horizontalScrollBar), (char *)XtRImmediate, nullptr},
    BOOL_RES("shareVerticalScrollBar", "ShareVerticalScrollBar", shareVerticalScrollBar, False),
    BOOL_RES("shareHorizontalScrollBar", "ShareHorizontalScrollBar", shareHorizontalScrollBar, False),
    BOOL_RES("diffModeOn", "DiffModeOn", diffModeOn, False),
    {RS("holeColor"), RS("HoleColor"), (char *)XmRPixel, sizeof(Pixel), OFF(holeColor),
     (char *)XtRImmediate, (XtPointer)(Pixel)-1},
    {RS("editorShadowThickness"), RS("EditorShadowThickness"), (char *)XmRDimension,
     sizeof(Dimension), OFF(editorShadowThickness), (char *)XtRImmediate, (XtPointer)0},
};

void ClassInitialize();
void ClassPartInitialize(WidgetClass wc);
GC makeGC(XmBeditorWidget w, Pixel fg, Pixel bg, Font font);

// The slot's graphics contexts from its font and colour (none without a
// font; the colour is then cleared).
void makeSlotGCs(XmBeditorWidget w, BeditorFontSlot &s)
{
  // Old contexts are released before new ones are made, so this can be called again after a font,
  // colour or background change. On the first call the pointers must already be null, which
  // Initialize sees to.
  XmBeditorPart &b = w->beditor;
  for (GC *gc : {&s.normal, &s.inverse})
    if (*gc) {
      XtReleaseGC((Widget)w, *gc);
      *gc = nullptr;
    }
  if (!s.font) {
    s.color = 0;
    return;
  }
  // The inverse context swaps the two pixels and keeps the font. Both therefore depend on
  // b.background, which has to be up to date before this call.
  Pixel fg = s.color == (Pixel)-1 ? w->primitive.foreground : s.color;
  s.normal = makeGC(w, fg, b.background, s.font->fid);
  s.inverse = makeGC(w, b.background, fg, s.font->fid);
}

// Takes a copy of a tab-stop list (`fallback` pixels as the one stop of an
// empty list), rounded to whole characters in a fixed-width widget.
void takeTabs(XmBeditorWidget w, const int *list, int fallback)
{
  // The caller keeps ownership of `list`, and the previous b.tabstopList is overwritten without
  // being freed. SetValues relies on this and frees the old copy itself afterwards.
  XmBeditorPart &b = w->beditor;
  std::vector<int> stops;
  // The list ends at the first entry that is zero or negative, and a null list counts as empty.
  for (const int *t = list; t && *t > 0; t++)
    stops.push_back(*t);
  if (stops.empty())
    stops.push_back(fallback);
  if (b.fixedWidth)
    for (int &s : stops) {
      // Rounds to the nearest multiple of the character width. With charWidth 8, a stop of 30
      // becomes (30 + 4) / 8 * 8 = 32 and a stop of 27 becomes 24. A stop of 3 would become 0 and
      // is raised to 8, since a zero would end the list early.
      s = (s + b.charWidth / 2) / b.charWidth * b.charWidth;
      if (s < b.charWidth)
        s = b.charWidth;
    }
  // One extra element holds the terminating zero. tabCount does not count it.
  int *copy = (int *)XtMalloc((Cardinal)(sizeof(int) * (stops.size() + 1)));
  memcpy(copy, stops.data(), sizeof(int) * stops.size());
  copy[stops.size()] = 0;
  b.tabCount = (int)stops.size();
  b.tabstopList = copy;
  b.ownTabs = True;
}

void Initialize(Widget req, Widget nw, ArgList args, Cardinal *n);
void Realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attr);
void Destroy(Widget w);
void Resize(Widget w);
void Redisplay(Widget w, XEvent *ev, Region region);
Boolean SetValues(Widget cur, Widget req, Widget nw, ArgList args, Cardinal *n);
XtGeometryResult QueryGeometry(Widget w, XtWidgetGeometry *proposed, XtWidgetGeometry *answer);
void focusHandler(Widget w, XtPointer, XEvent *ev, Boolean *);
void registerDropSite(Widget w);
void loadBookmarkPixmap(XmBeditorWidget w);

// The version and size tell Motif how to read this extension. Its record type is left null here
// and filled in by ClassInitialize, because the quark it needs has its value only at run time.
XmPrimitiveClassExtRec primExt = {
    nullptr, NULLQUARK, XmPrimitiveClassExtVersion, sizeof(XmPrimitiveClassExtRec),
    _XmBeditorGetBaselines, _XmBeditorGetDisplayRect, XmInheritMarginsProc};

} // namespace

extern "C" {

// The strings are the names that translation tables use, so renaming one breaks existing
// translations. The class record installs this table for the widget class.
XtActionsRec buffer_actions[] = {
    {(char *)"insertString", _XmBeditorInsertString},     {(char *)"splitLine", _XmBeditorSplitLine},
    {(char *)"deleteLine", _XmBeditorDeleteLine},       {(char *)"deleteToEOL", _XmBeditorDeleteToEOL},
    {(char *)"deleteChar", _XmBeditorDeleteChar},       {(char *)"deleteLeftChar", _XmBeditorDeleteLeftChar},
    {(char *)"cursorMove", _XmBeditorCursorMove},       {(char *)"selectRegion", _XmBeditorSelectRegion},
    {(char *)"setBookmark", _XmBeditorSetBookmark},      {(char *)"clearBookmark", _XmBeditorClearBookmark},
    {(char *)"nextBookmark", _XmBeditorNextBookmark},     {(char *)"prevBookmark", _XmBeditorPrevBookmark},
    {(char *)"pasteSelection", _XmBeditorPasteSelection},   {(char *)"endSelection", _XmBeditorEndSelection},
    {(char *)"markChanged", _XmBeditorMarkChanged},      {(char *)"copyToClipboard", _XmBeditorCopyToClipboard},
    {(char *)"cutToClipboard", _XmBeditorCutToClipboard},   {(char *)"pasteFromClipboard", _XmBeditorPasteFromClipboard},
    {(char *)"undo", _XmBeditorUndo},             {(char *)"toggleOverstrike", _XmBeditorToggleOverstrike},
    {(char *)"indentSelection", _XmBeditorIndentSelection},  {(char *)"unselect", _XmBeditorUnselect},
};
Cardinal buffer_actions_num = XtNumber(buffer_actions);

// The fields are positional and must follow the order of Xt's core class part. Exposure
// compression is maximal, so Xt merges pending exposures and hands Redisplay one event with the
// bounding rectangle. The class has no default translations, so key and button bindings have to
// come from elsewhere.
XmBeditorClassRec xmBeditorClassRec = {
    {
        (WidgetClass)&xmPrimitiveClassRec, (char *)"Beditor", sizeof(XmBeditorRec),
        ClassInitialize, ClassPartInitialize, False, Initialize, nullptr, Realize, buffer_actions,
        XtNumber(buffer_actions),
        resources, XtNumber(resources), NULLQUARK, True, XtExposeCompressMaximal, True, False,
        Destroy, Resize, Redisplay, SetValues, nullptr, XtInheritSetValuesAlmost, nullptr, nullptr,
        XtVersionDontCheck, nullptr, nullptr, QueryGeometry, XtInheritDisplayAccelerator, nullptr,
    },
    {XmInheritBorderHighlight, XmInheritBorderUnhighlight, nullptr, XmInheritArmAndActivate, nullptr, 0,
     (XtPointer)&primExt},
    {nullptr},
};

WidgetClass xmBeditorWidgetClass = (WidgetClass)&xmBeditorClassRec;

} // extern "C"

namespace {

XmBeditorWidget W(Widget w) { return (XmBeditorWidget)w; }

// The document's view procedures: a view is an editor widget.
void viewSettings(void *view, BeditorViewSettings *out)
{
  // The settings are copied at the moment of the call. A caller that keeps the structure does not
  // see later SetValues changes.
  XmBeditorPart &b = W((Widget)view)->beditor;
  out->contextOutlining = b.contextOutlining;
  out->smartIndent = b.smartIndent;
  out->autoIndent = b.autoIndent;
  out->incrementalIndent = b.incrementalIndent;
  out->dumbIndent = b.dumbIndent;
  out->showTabs = b.showTabs;
  out->diffModeOn = b.diffModeOn;
  out->expandLeadingTabs = b.expandLeadingTabs;
}
void viewCursor(void *view, int *line, int *column)
{
  *line = W((Widget)view)->beditor.cursorLine;
  *column = W((Widget)view)->beditor.cursorColumn;
}
void viewSetCursor(void *view, int line, int column)
{
  // Stores the position and does nothing else: there is no range check and no redraw. The caller
  // must pass a line and column that exist in the document.
  W((Widget)view)->beditor.cursorLine = line;
  W((Widget)view)->beditor.cursorColumn = column;
}
const BeditorViewAccess viewAccess = {viewSettings, viewCursor, viewSetCursor};

// Actions whose work lives in other sources; registered in table order.

void ClassInitialize()
{
  // XmQmotif is a variable set up by the toolkit and not a compile-time constant, so it cannot
  // stand in the static initializer of primExt.
  primExt.record_type = XmQmotif;
  // With XtCacheNone the converter runs for each conversion and returns a fresh list, so two
  // widgets with the same string do not share one array.
  XtSetTypeConverter(XmRString, RS("BeditorTabstops"), XmBeditorConvertStringToTabstops, nullptr, 0,
                     XtCacheNone, nullptr);
  // The document code reaches its views through this table and needs no knowledge of the widget
  // record. Registering it at class initialization puts it in place before the first Initialize
  // creates a document.
  BeditorSetViewAccess(&viewAccess);
}

void ClassPartInitialize(WidgetClass) {}

int slotOf(XmBeditorWidget w, int cls)
{
  // Without context outlining the classes have no visible effect and the text uses slot 0.
  if (!w->beditor.contextOutlining)
    return 0;
  // The low three bits choose the slot, so class 11 gives 11 & 7 = 3. If slot 3 has no font, the
  // result is slot 0 and the text can still be drawn.
  int s = cls & 7;
  return w->beditor.slots[s].font ? s : 0;
}

GC makeGC(XmBeditorWidget w, Pixel fg, Pixel bg, Font font)
{
  // Fills the values and asks Xt for a context from its shared pool. Other holders may use the
  // same context, so its colours and font must not be changed in place. To change a colour,
  // release the context and ask for another, as SetValues does.
  XGCValues v;
  v.foreground = fg;
  v.background = bg;
  v.graphics_exposures = False;
  XtGCMask mask = GCForeground | GCBackground | GCGraphicsExposures;
  // A font of 0 means the context is not for text. Leaving GCFont out of the mask matters, because
  // 0 is no valid font id for the server.
  if (font) {
    v.font = font;
    mask |= GCFont;
  }
  // The clip fields are declared as modifiable, so code may set a clip on these contexts. It must
  // then set the clip it wants before drawing, because another holder may have left a different
  // one.
  return XtAllocateGC((Widget)w, 0, mask, &v, GCClipMask | GCClipXOrigin | GCClipYOrigin, 0);
}

// The frame shadows of the difference display: the top and bottom shadow
// colours Motif computes for the hole colour (old ones released).
void makeFrameGCs(XmBeditorWidget w, Pixel hole)
{
  XmBeditorPart &b = w->beditor;
  Pixel fg, top, bottom, select;
  XmGetColors(XtScreen((Widget)w), w->core.colormap, hole, &fg, &top, &bottom, &select);
  // Both contexts are null on the first call from Initialize, hence the test. Later calls come
  // from SetValues when the hole colour or the background changes.
  for (GC gc : {b.frameTopGC, b.frameBottomGC})
    if (gc)
      XtReleaseGC((Widget)w, gc);
  b.frameTopGC = makeGC(w, top, hole, 0);
  b.frameBottomGC = makeGC(w, bottom, hole, 0);
}

void observeFonts(XmBeditorWidget w)
{
  // Derives the metrics for the whole widget from the slots that have a font: the widest
  // character, the tallest ascent plus descent, the deepest descent and the smallest left bearing.
  // takeTabs and the layout depend on the results, so this has to run before them.
  XmBeditorPart &b = w->beditor;
  int maxW = 0, height = 0, descent = 0, lbearing = 0, fixed = -1;
  bool allFixed = true, any = false;
  for (int i = 0; i < BEDITOR_FONT_SLOTS; i++) {
    XFontStruct *f = b.slots[i].font;
    if (!f)
      continue;
    any = true;
    if (f->max_bounds.width > maxW)
      maxW = f->max_bounds.width;
    // The height is the largest sum within one font, not the largest ascent plus the largest
    // descent. Fonts of 12 + 3 and 10 + 4 give a height of 15 and a maximum descent of 4.
    if (f->ascent + f->descent > height)
      height = f->ascent + f->descent;
    if (f->descent > descent)
      descent = f->descent;
    // The value starts at 0 and can only fall, so minLbearing is zero or negative. It is negative
    // when some glyph reaches to the left of its origin.
    if (f->min_bounds.lbearing < lbearing)
      lbearing = f->min_bounds.lbearing;
    // Fixed width needs two things: one width inside the font and the same width as the font
    // before it. Two monospaced fonts of widths 7 and 8 make the widget proportional.
    if (f->min_bounds.width != f->max_bounds.width || (fixed >= 0 && fixed != f->max_bounds.width))
      allFixed = false;
    fixed = f->max_bounds.width;
  }
  // The fallbacks keep the metrics above zero when no slot has a font, because other code divides
  // by them: takeTabs by charWidth in a fixed-width widget, QueryGeometry by lineHeight.
  b.charWidth = maxW ? maxW : 100;
  b.fontHeight = height ? height : 100;
  b.maxDescent = any ? descent : 15;
  b.minLbearing = lbearing;
  b.fixedWidth = any && allFixed;
  b.lineHeight = b.fontHeight + 1;
}

void Initialize(Widget, Widget nw, ArgList, Cardinal *)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  Display *dpy = XtDisplay(nw);
  // Clears the private fields, which start at `background`, and keeps the resource values stored
  // before it. A new resource field must be declared ahead of `background` in the part, or its
  // value is lost here.
  memset(&b.background, 0, sizeof b - offsetof(XmBeditorPart, background));
  // Smart indent wins when both indent modes are asked for. It also forces context outlining on.
  if (b.smartIndent) {
    b.dumbIndent = False;
    b.contextOutlining = True;
  }
  if (b.dumbIndent)
    b.smartIndent = False;
  // dropTransfer uses this result to choose between converting dropped text through the locale and
  // inserting the raw bytes.
  b.localeSupported = XSupportsLocale();
  b.background = w->core.background_pixel;
  b.slotOf = (BeditorSlotProc)slotOf;
  b.slotCount = BEDITOR_FONT_SLOTS;
  for (int i = 0; i < BEDITOR_FONT_SLOTS; i++) {
    BeditorFontSlot &s = b.slots[i];
    // The value 1 is the default of the "font" resource and no real pointer, so it has to be
    // replaced before the font is used. ownFont remembers the loaded font, since Destroy must free
    // that one but not a font supplied through a resource. If the load fails, both stay null and
    // the slot has no contexts.
    if (s.font == (XFontStruct *)1) {
      s.font = XLoadQueryFont(dpy, "fixed");
      b.ownFont = s.font;
    }
    s.normal = s.inverse = nullptr;
    makeSlotGCs(w, s);
  }
  // An unset hole colour follows the background. SetValues makes the same choice again when either
  // of the two changes.
  Pixel hole = b.holeColor == (Pixel)-1 ? b.background : b.holeColor;
  b.cursorGC = makeGC(w, b.cursorColor, b.background, 0);
  b.selectionGC = makeGC(w, b.selectionColor, b.background, 0);
  b.bookmarkGC = makeGC(w, b.bookmarkColor, b.background, 0);
  b.currentBookmarkGC = makeGC(w, b.currentBookmarkColor, b.background, 0);
  b.holeGC = makeGC(w, hole, b.background, 0);
  makeFrameGCs(w, hole);
  b.backgroundGC = makeGC(w, b.background, b.background, 0);
  b.lineNumberGC =
      makeGC(w, w->primitive.foreground, b.background, b.slots[0].font ? b.slots[0].font->fid : 0);
  {
    XGCValues v;
    v.function = GXxor;
    // Inverts just the bits in which black and white differ. With black 0 and white 0xFFFFFF, a
    // white pixel turns black, and drawing the same line a second time restores it.
    // IncludeInferiors lets a line drawn on the widget's window show over the text window, which
    // is its child.
    v.plane_mask = BlackPixelOfScreen(XtScreen(nw)) ^ WhitePixelOfScreen(XtScreen(nw));
    v.foreground = ~0UL;
    v.subwindow_mode = IncludeInferiors;
    b.gridGC = XtAllocateGC(nw, 0, GCFunction | GCPlaneMask | GCForeground | GCSubwindowMode, &v, 0, 0);
  }
  // Zero means "same as the primitive shadow". The replaced value is stored in the field, so later
  // code can use it as it stands.
  if (b.editorShadowThickness == 0)
    b.editorShadowThickness = w->primitive.shadow_thickness;
  observeFonts(w);
  // The list from the resource belongs to the converter (or the caller):
  // the widget keeps its own copy.
  int width = b.slots[0].font ? XTextWidth(b.slots[0].font, "iW.MiW.M", 8) : 0;
  // An empty list gets one stop as wide as the eight sample characters, 64 pixels in a font of
  // 8-pixel characters, or 60 without a font. observeFonts has to run first, because takeTabs
  // reads fixedWidth and charWidth.
  takeTabs(w, b.tabstopList, width > 0 ? width : 60);

  // The document gets its procedures before a parser context is made, so the context and the
  // procedures that work on it belong to the same language.
  b.doc = BeditorCreateDocForView(nw);
  BeditorSetProcs(b.doc, b.outliningProc, b.freeStateProc, b.compareStateProc, b.lineInfoProc,
                  b.funcListNavigateProc, b.initParserProc, b.switchParserProc, b.parserParameters);
  if (b.initParserProc)
    b.doc->parserContext = b.initParserProc(b.parserParameters);
  b.doc->viMoving = b.viMoving;
  b.doc->packAway = 1;
  // Lines count from 1 and columns from 0. The column is already 0 from the clearing above.
  b.cursorLine = 1;

  XtAddEventHandler(nw, FocusChangeMask, False, focusHandler, nullptr);
  registerDropSite(nw);
  // Must follow the creation of bookmarkGC, because it may release that context and put one with a
  // clip mask in its place.
  loadBookmarkPixmap(w);
  int frame = w->primitive.shadow_thickness + w->primitive.highlight_thickness;
  if (w->core.width == 0)
    w->core.width = (Dimension)(WidthOfScreen(XtScreen(nw)) / 3);
  // A size given by the creator is kept; zero means none was given. With a line height of 16, 15
  // visible lines, a frame of 4 and a margin of 5, the height is 240 + 2 * 9 = 258.
  if (w->core.height == 0)
    w->core.height = (Dimension)(b.lineHeight * b.visibleLines + 2 * (frame + b.marginHeight));
  int borders = 2 * (frame + b.marginHeight);
  // Inside a scrolled window the scroll bars are made here, so they exist as soon as
  // XtCreateWidget returns. XmCreateScrolledBrev relies on that. The pane minimum is set on the
  // parent and leaves room for one line, the spacing and the horizontal bar.
  if (XmIsScrolledWindow(XtParent(nw))) {
    BeditorCreateScrollBars(w);
    Dimension spacing = 0, barHeight = 0;
    XtVaGetValues(XtParent(nw), XmNspacing, &spacing, NULL);
    XtVaGetValues(b.horizontalScrollBar, XmNheight, &barHeight, NULL);
    XtVaSetValues(XtParent(nw), XmNpaneMinimum, b.lineHeight + spacing + barHeight + borders, NULL);
  } else
    XtVaSetValues(nw, XmNpaneMinimum, b.lineHeight + borders, NULL);
  // Typed keys go through the input method.
  XmImRegister(nw, 0);
  // Tells the input method the line height. SetValues sends it again when the fonts change.
  XmImVaSetValues(nw, XmNlineSpace, b.lineHeight, NULL);
  _XmBeditorAddDragScrollActions(nw);
  _XmBeditorLayout(w);
}

void Realize(Widget nw, XtValueMask *mask, XSetWindowAttributes *attr)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  *mask |= CWBackPixel;
  // The widget's own window shows the hole colour around the text, and the text window created
  // below has the normal background.
  attr->background_pixel = b.holeColor != (Pixel)-1 ? b.holeColor : b.background;
  XtCreateWindow(nw, InputOutput, CopyFromParent, *mask, attr);
  // Brings the text rectangle up to date before it is used for the window and the pixmap. X
  // refuses a window or pixmap of zero width or height, so the layout must leave both positive.
  _XmBeditorLayout(w);
  XSetWindowAttributes a;
  a.background_pixel = b.background;
  // With ForgetGravity the server discards the contents on a resize and sends exposures, so old
  // text is not kept at a wrong place.
  a.bit_gravity = ForgetGravity;
  a.backing_store = NotUseful;
  b.textWindow = XCreateWindow(XtDisplay(nw), XtWindow(nw), b.textX, b.textY, (unsigned)b.textWidth,
                               (unsigned)b.textHeight, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWBitGravity | CWBackingStore, &a);
  // Exposures of the text window come to the widget's expose method.
  XSelectInput(XtDisplay(nw), b.textWindow, ExposureMask);
  // The text window is a plain X window that Xt knows nothing about. Registering it makes Xt
  // dispatch its events to this widget; without that the exposures selected above would be
  // dropped.
  XtRegisterDrawable(XtDisplay(nw), b.textWindow, nw);
  XMapWindow(XtDisplay(nw), b.textWindow);
  // An off-screen area as wide as the text and two lines high. Its size depends on the text width
  // and the line height, so Resize has to make it again.
  b.linePixmap = XCreatePixmap(XtDisplay(nw), b.textWindow, (unsigned)b.textWidth,
                               (unsigned)(2 * b.lineHeight), (unsigned)w->core.depth);
  XtAddEventHandler(nw, ButtonPressMask | ButtonReleaseMask, True, StoreButtonEvent, nullptr);
  // Zero marks the extent as not yet measured. QueryGeometry then falls back on the current size.
  b.wantedWidth = b.wantedHeight = 0;
  _XmBeditorInitGrid(nw);
  // The extent is known at once (the scroll bars are told of it): a line
  // shown before the first exposure scrolls as far as the text goes.
  CountDoc(nw);
}

void Destroy(Widget nw)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  _XmBeditorDestroyGrid(nw);
  if (b.dropSite)
    XmDropSiteUnregister(nw);
  XmImUnregister(nw);
  // Timers and work procedures that are still pending would run later with a pointer to the freed
  // widget, so they are removed before anything they could use goes away.
  if (b.blinkTimer)
    XtRemoveTimeOut(b.blinkTimer);
  if (b.colourWork)
    XtRemoveWorkProc(b.colourWork);
  if (b.packWork)
    XtRemoveWorkProc(b.packWork);
  if (b.selectionTimer)
    XtRemoveTimeOut(b.selectionTimer);
  _XmBeditorCancelLoad(nw);
  _XmBeditorCancelPartLoad(nw);
  XtRemoveEventHandler(nw, FocusChangeMask, False, focusHandler, nullptr);
  XtRemoveEventHandler(nw, ButtonPressMask | ButtonReleaseMask, True, StoreButtonEvent, nullptr);
  // Motif caches and counts the pixmaps it hands out through XmGetPixmap, so they go back through
  // XmDestroyPixmap and not XFreePixmap.
  if (b.bookmarkPixmap)
    XmDestroyPixmap(XtScreen(nw), b.bookmarkPixmap);
  if (b.bookmarkShape)
    XmDestroyPixmap(XtScreen(nw), b.bookmarkShape);
  for (auto &s : b.slots) {
    if (s.normal)
      XtReleaseGC(nw, s.normal);
    if (s.inverse)
      XtReleaseGC(nw, s.inverse);
  }
  for (GC gc : {b.cursorGC, b.selectionGC, b.bookmarkGC, b.currentBookmarkGC, b.holeGC, b.backgroundGC,
                b.lineNumberGC, b.gridGC, b.frameTopGC, b.frameBottomGC})
    if (gc)
      XtReleaseGC(nw, gc);
  if (b.linePixmap)
    XFreePixmap(XtDisplay(nw), b.linePixmap);
  // Set when Initialize loaded the "fixed" font itself. Fonts that came through resources belong
  // to whoever supplied them.
  if (b.ownFont)
    XFreeFont(XtDisplay(nw), b.ownFont);
  if (b.textWindow) {
    // Unregistering comes before the window is destroyed, so that Xt does not keep an entry for a
    // window id that the server may give out again.
    XtUnregisterDrawable(XtDisplay(nw), b.textWindow);
    XDestroyWindow(XtDisplay(nw), b.textWindow);
  }
  if (b.ownTabs)
    XtFree((char *)b.tabstopList);
  if (b.doc) {
    // The counts still include this view, so 1 means it is the last user of the document. The undo
    // lists must go before the detach, because the document may not exist after it.
    if (b.doc->viewCount <= 1 && b.doc->refCount <= 1)
      BeditorFreeUndoLists(b.doc);
    BeditorDetachView(b.doc, nw);
  }
  b.doc = nullptr;
}

void Resize(Widget nw)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  // A cursor line in view stays in view when the pane shrinks (a window
  // fitted by its window manager after a line was shown).
  bool cursorShown = XtIsRealized(nw) && b.lineHeight > 0 && b.textHeight > 0 && b.cursorY >= b.voffset &&
                     b.cursorY + b.lineHeight <= b.voffset + b.textHeight;
  // The cursor test above has to come before this call, since it compares the cursor with the old
  // text rectangle.
  _XmBeditorLayout(w);
  if (!XtIsRealized(nw))
    return;
  XMoveResizeWindow(XtDisplay(nw), b.textWindow, b.textX, b.textY, (unsigned)b.textWidth,
                    (unsigned)b.textHeight);
  // A pixmap cannot change its size, so it is replaced. Code that keeps the old id across a resize
  // would draw to a freed pixmap.
  XFreePixmap(XtDisplay(nw), b.linePixmap);
  b.linePixmap = XCreatePixmap(XtDisplay(nw), b.textWindow, (unsigned)b.textWidth,
                               (unsigned)(2 * b.lineHeight), (unsigned)w->core.depth);
  // Clears the measured extent, so that it is worked out again for the new size.
  b.wantedWidth = b.wantedHeight = 0;
  _XmBeditorMoveGrid(nw);
  DrawDocument(nw);
  // Comes after the redraw, so the scrolling works on the new geometry. A cursor that was out of
  // view before is left there, and the user's scroll position is kept.
  if (cursorShown)
    XmBeditorMakeCursorVisible(nw, 6);
}

void Redisplay(Widget nw, XEvent *ev, Region)
{
  XmBeditorWidget w = W(nw);
  if (!XtIsRealized(nw) || w->core.being_destroyed)
    return;
  XmBeditorPart &b = w->beditor;
  // Events of the text window arrive here because Realize registered it. Their coordinates are
  // relative to that window, so just the damaged rectangle is drawn.
  if (ev && ev->type == Expose && ev->xexpose.window == b.textWindow) {
    RefreshRectangle(nw, ev->xexpose.x, ev->xexpose.y, ev->xexpose.width, ev->xexpose.height);
    return;
  }
  // Sent when a copy within a window had a source area that was hidden. The uncovered rectangle is
  // drawn afresh.
  if (ev && ev->type == GraphicsExpose) {
    RefreshRectangle(nw, ev->xgraphicsexpose.x, ev->xgraphicsexpose.y, ev->xgraphicsexpose.width,
                     ev->xgraphicsexpose.height);
    return;
  }
  // What remains is damage to the widget's own window, where the shadow is drawn. With line
  // numbers shown the document is drawn again as well.
  _XmBeditorDrawShadow(nw);
  if (b.showLineNumbers)
    DrawDocument(nw);
}

Boolean SetValues(Widget curW, Widget, Widget nw, ArgList, Cardinal *)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  // The old widget is a plain copy of the record, so its pointers are the same objects that the
  // new one holds. Contexts and lists must therefore be released once, through one of the two.
  const XmBeditorPart &c = W(curW)->beditor;
  BeditorDoc *doc = b.doc;
  Display *dpy = XtDisplay(nw);
  bool redraw = false, measure = false, layout = false;
  // Clears both colour flags of the document, so that its text is coloured again, and asks for a
  // redraw. The document is shared, so the cleared flags affect its other views too.
  auto outOfDate = [&] {
    doc->flags &= (unsigned char)~(BEDITOR_DOC_COLOUR_VALID | BEDITOR_DOC_COLOUR_DONE);
    redraw = true;
  };
  if (b.viMoving != c.viMoving)
    doc->viMoving = b.viMoving;
  if (b.contextOutlining != c.contextOutlining) {
    // The indent modes cancel one another. The blocks below run in order and see values changed by
    // earlier ones: turning outlining off clears smartIndent, so the smartIndent block may then
    // run as well.
    if (!b.contextOutlining)
      b.autoIndent = b.smartIndent = False;
    outOfDate();
  }
  if (b.dumbIndent != c.dumbIndent) {
    if (b.dumbIndent)
      b.autoIndent = b.smartIndent = False;
    BeditorRestoreIndents(doc, nw);
    outOfDate();
  }
  if (b.smartIndent != c.smartIndent) {
    if (b.smartIndent) {
      b.dumbIndent = b.autoIndent = False;
      b.contextOutlining = True;
    }
    outOfDate();
  }
  if (b.autoIndent != c.autoIndent) {
    if (!b.autoIndent)
      BeditorRestoreIndents(doc, nw);
    else {
      b.dumbIndent = b.smartIndent = False;
      b.contextOutlining = True;
    }
    outOfDate();
  }
  // The language procedures, against the document's copies.
  if (b.freeStateProc != doc->freeStateProc) {
    BeditorSwitchParserContext(doc, 0);
    XmBeditorFreeParserInfo(doc); // with the old procedure
    doc->freeStateProc = b.freeStateProc;
    doc->statePacking = nullptr; // the old module's (the language's set-up gives the new one's)
    redraw = true;
  }
  // These two are taken over without a comparison, since a change in them does not put the
  // colouring out of date.
  doc->compareStateProc = b.compareStateProc;
  doc->switchParserProc = b.switchParserProc;
  if (b.outliningProc != doc->outliningProc || b.lineInfoProc != doc->lineInfoProc ||
      b.funcListNavigateProc != doc->funcListNavigateProc || b.parserParameters != doc->parserParameters) {
    doc->outliningProc = b.outliningProc;
    doc->lineInfoProc = b.lineInfoProc;
    doc->funcListNavigateProc = b.funcListNavigateProc;
    doc->parserParameters = b.parserParameters;
    outOfDate();
  }
  if (b.initParserProc != doc->initParserProc) {
    // The old context goes with the procedure that made it.
    if (doc->parserContext && doc->destroyParserProc)
      doc->destroyParserProc(doc->parserContext);
    doc->initParserProc = b.initParserProc;
    // Passes the document's parameters, which the block above has just brought up to date. A new
    // procedure set together with new parameters is therefore started with the new ones.
    doc->parserContext = b.initParserProc ? b.initParserProc(doc->parserParameters) : nullptr;
    outOfDate();
  }
  if (b.marginWidth != c.marginWidth || b.marginHeight != c.marginHeight)
    layout = true;
  auto recolour = [&](GC &gc, Pixel fg) {
    XtReleaseGC(nw, gc);
    gc = makeGC(w, fg, b.background, 0);
  };
  if (b.cursorColor != c.cursorColor)
    recolour(b.cursorGC, b.cursorColor);
  if (b.selectionColor != c.selectionColor) {
    recolour(b.selectionGC, b.selectionColor);
    redraw = true;
  }
  if (b.bookmarkColor != c.bookmarkColor) {
    if (b.bookmarkShape)
      XSetForeground(dpy, b.bookmarkGC, b.bookmarkColor); // the widget's own (clip mask)
    else
      recolour(b.bookmarkGC, b.bookmarkColor);
    redraw = true;
  }
  if (b.currentBookmarkColor != c.currentBookmarkColor) {
    recolour(b.currentBookmarkGC, b.currentBookmarkColor);
    redraw = true;
  }
  bool background = w->core.background_pixel != W(curW)->core.background_pixel;
  if (background)
    b.background = w->core.background_pixel;
  // A hole colour of -1 follows the background, so a change of background has to refresh the hole
  // context, the frame shadows and the window background even when holeColor itself stayed the
  // same.
  if (b.holeColor != c.holeColor || background) {
    recolour(b.holeGC, b.holeColor == (Pixel)-1 ? b.background : b.holeColor);
    makeFrameGCs(w, b.holeColor == (Pixel)-1 ? b.background : b.holeColor);
    if (XtIsRealized(nw))
      XSetWindowBackground(dpy, XtWindow(nw), b.holeColor == (Pixel)-1 ? b.background : b.holeColor);
    redraw = true;
  }
  for (int i = 0; i <= 6; i++) {
    BeditorFontSlot &s = b.slots[i];
    const BeditorFontSlot &o = c.slots[i];
    if (s.font != o.font)
      measure = true;
    if (s.font != o.font || s.color != o.color || background) {
      makeSlotGCs(w, s);
      redraw = true;
    }
  }
  if (background) {
    recolour(b.backgroundGC, b.background);
    recolour(b.bookmarkGC, b.bookmarkColor);
    recolour(b.currentBookmarkGC, b.currentBookmarkColor);
    recolour(b.cursorGC, b.cursorColor);
    recolour(b.selectionGC, b.selectionColor);
    XtReleaseGC(nw, b.lineNumberGC);
    b.lineNumberGC =
        makeGC(w, w->primitive.foreground, b.background, b.slots[0].font ? b.slots[0].font->fid : 0);
    if (XtIsRealized(nw))
      XSetWindowBackground(dpy, b.textWindow, b.background);
  }
  // These four settings change how the document's text is shown or kept, so they are copied to the
  // other views of the same document and the views cannot disagree about them. The loop passes
  // over this widget too, which does no harm.
  bool shared = b.expandLeadingTabs != c.expandLeadingTabs || b.globalExpandTabs != c.globalExpandTabs ||
                b.showTabs != c.showTabs || b.preserveOldLines != c.preserveOldLines;
  if (shared) {
    for (int i = 0; i < doc->viewCount; i++) {
      XmBeditorPart &v = W((Widget)doc->views[i])->beditor;
      v.expandLeadingTabs = b.expandLeadingTabs;
      v.globalExpandTabs = b.globalExpandTabs;
      v.showTabs = b.showTabs;
      v.preserveOldLines = b.preserveOldLines;
    }
    redraw = true;
  }
  if (b.showLineNumbers != c.showLineNumbers)
    layout = true;
  if (b.diffModeOn != c.diffModeOn || b.editorShadowThickness != c.editorShadowThickness)
    redraw = true; // the frames of the difference display come or go
  // New fonts change the line height, on which the layout, the line pixmap and the input method
  // depend. The metrics are computed first and the layout is requested for later, so that it runs
  // once.
  if (measure) {
    observeFonts(w);
    XtReleaseGC(nw, b.lineNumberGC);
    b.lineNumberGC =
        makeGC(w, w->primitive.foreground, b.background, b.slots[0].font ? b.slots[0].font->fid : 0);
    XmImVaSetValues(nw, XmNlineSpace, b.lineHeight, NULL);
    layout = true;
  }
  if (b.tabstopList != c.tabstopList) {
    // The caller's list is copied; an empty one is eight blanks.
    int blank = b.slots[0].font ? XTextWidth(b.slots[0].font, " ", 1) : 0;
    int *given = b.tabstopList;
    // With a blank of 8 pixels the single stop of an empty list is at 64. The field is replaced by
    // a new copy while the old list still exists, so the new address differs from the old one.
    takeTabs(w, given, 8 * (blank > 0 ? blank : b.charWidth));
    // The old list is freed after the new one is made. From here on c.tabstopList is good for
    // comparing addresses and must not be read.
    if (c.ownTabs)
      XtFree((char *)c.tabstopList);
    redraw = true;
  }
  // A new tab list has a new address, so the first test is true whenever the block above ran, and
  // the grid is rebuilt for the new stops.
  if (b.tabstopList != c.tabstopList || b.showGrid != c.showGrid || b.marginHeight != c.marginHeight) {
    _XmBeditorDestroyGrid(nw);
    _XmBeditorInitGrid(nw);
    redraw = true;
  }
  // Index 0 is the horizontal bar and 1 the vertical. A bar that is unchanged or was set to null
  // is skipped.
  for (int i = 0; i < 2; i++) {
    Widget bar = i ? b.verticalScrollBar : b.horizontalScrollBar;
    Widget was = i ? c.verticalScrollBar : c.horizontalScrollBar;
    if (bar == was || !bar)
      continue;
    BeditorSetupScrollBar(w, bar, i ? XmVERTICAL : XmHORIZONTAL);
    // When the bars may come and go, the new one is shown just if the measured extent is larger
    // than the widget. This reads wantedWidth and wantedHeight, so it must come before they are
    // reset below.
    if (!b.scrollbarsConstant) {
      bool needed = i ? b.wantedHeight > w->core.height : b.wantedWidth > w->core.width;
      if (needed)
        XtManageChild(bar);
      else
        XtUnmanageChild(bar);
    }
    // The bar's extent is given again.
    if (i)
      b.wantedHeight = 0;
    else
      b.wantedWidth = 0;
    redraw = true;
  }
  // One of three things happens. A realized widget goes through Resize, which already redraws, so
  // a separate redraw would be double work. An unrealized one has its layout computed and no
  // drawing.
  if (layout && XtIsRealized(nw))
    Resize(nw); // lays out again and redraws
  else if (layout)
    _XmBeditorLayout(w);
  else if (redraw)
    DrawDocument(nw);
  // True makes Xt clear the widget's window, which brings an exposure to Redisplay and so renews
  // the shadow.
  return True;
}

XtGeometryResult QueryGeometry(Widget nw, XtWidgetGeometry *proposed, XtWidgetGeometry *answer)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  // `frame` covers one side: shadow, highlight and margin. It is doubled wherever a full height is
  // computed.
  int frame = w->primitive.shadow_thickness + w->primitive.highlight_thickness + b.marginHeight;
  int sw = WidthOfScreen(XtScreen(nw)), sh = HeightOfScreen(XtScreen(nw));
  XtWidgetGeometry assumed;
  if (!proposed || !(proposed->request_mode & (CWWidth | CWHeight))) {
    // No proposal: a small one is assumed.
    assumed.request_mode = CWWidth | CWHeight;
    assumed.width = 640;
    assumed.height = (Dimension)(2 * (b.lineHeight + frame));
    proposed = &assumed;
  }
  // The measured extent is preferred, then the current size, then two thirds of the screen.
  int width = b.wantedWidth ? b.wantedWidth : w->core.width ? w->core.width : sw * 2 / 3;
  int height;
  if (b.wantedHeight)
    height = b.wantedHeight;
  else if (w->core.height)
    height = w->core.height;
  else {
    // Whole lines that fit into the proposed height, but at least visibleLines. For a proposal of
    // 100 with a frame of 9 and a line height of 16, (100 - 18) / 16 gives 5, which is raised to
    // 15 by default. A proposal smaller than the frame gives a negative number and is raised in
    // the same way.
    int lines = (proposed->request_mode & CWHeight) ? (proposed->height - 2 * frame) / b.lineHeight : 0;
    if (lines < b.visibleLines)
      lines = b.visibleLines;
    height = lines * b.lineHeight + 2 * frame;
  }
  // A long document would ask for more than the screen holds. On a screen 1200 wide, a wanted
  // width of 1500 is answered with 800.
  if (width > sw)
    width = sw * 2 / 3;
  if (height > sh)
    height = sh * 2 / 3;
  answer->request_mode = CWWidth | CWHeight;
  answer->width = (Dimension)width;
  answer->height = (Dimension)height;
  // A dimension that is not in the request counts as satisfied. If both are, the proposal equals
  // the current size and the answer is that no change is needed.
  bool wOk = !(proposed->request_mode & CWWidth) || proposed->width == w->core.width;
  bool hOk = !(proposed->request_mode & CWHeight) || proposed->height == w->core.height;
  if (wOk && hOk)
    return XtGeometryNo;
  if (proposed->width == answer->width && proposed->height == answer->height)
    return XtGeometryYes;
  return XtGeometryAlmost;
}

// Focus events as Motif's keyboard traversal sends them.
void focusHandler(Widget nw, XtPointer, XEvent *ev, Boolean *)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  // Real focus events from the server have send_event unset and are ignored, as Motif's traversal
  // decides which widget has the focus.
  if (!ev->xfocus.send_event || (ev->type != FocusIn && ev->type != FocusOut))
    return;
  XmBeditorFocusCallbackStruct cb = {ev->type == FocusIn ? XmBEDITOR_FOCUS_IN : XmBEDITOR_FOCUS_OUT, ev};
  if (ev->type == FocusIn) {
    BeditorSwitchParserContext(b.doc, 0);
    w->primitive.highlighted = True;
    // The flag is cleared before the callbacks and the blinking start, so code they reach sees the
    // widget as focused.
    b.focusLost = False;
    _XmBeditorDrawShadow(nw);
    XtCallCallbackList(nw, b.focusCallback, &cb);
    BeditorCallMotion(nw, ev);
    BeditorStartBlink(nw);
    XmImSetFocusValues(nw, nullptr, 0);
  } else {
    w->primitive.highlighted = False;
    _XmBeditorDrawShadow(nw);
    XtCallCallbackList(nw, b.focusCallback, &cb);
    // The blinking is stopped before the cursor is redrawn, so the timer cannot switch the cursor
    // once it is in its unfocused state.
    b.focusLost = True;
    BeditorStopBlink(nw);
    BeditorEraseCursor(nw);
    BeditorDrawCursor(nw);
    XmImUnsetFocus(nw);
  }
}


// Bookmarked lines are filled through the shape of the default bookmark
// pixmap ("shape_" + its name, depth 1) when it has one.
void loadBookmarkPixmap(XmBeditorWidget w)
{
  XmBeditorPart &b = w->beditor;
  // The widget may have no default bookmark. The plain context made by Initialize then stays in
  // use.
  if (!b.defaultBookmarkName || !*b.defaultBookmarkName)
    return;
  Screen *screen = XtScreen((Widget)w);
  Pixmap p = XmGetPixmap(screen, b.defaultBookmarkName, w->primitive.foreground, b.background);
  if (p == XmUNSPECIFIED_PIXMAP)
    return;
  b.bookmarkPixmap = p;
  std::string shapeName = std::string("shape_") + b.defaultBookmarkName;
  Pixmap shape = XmGetPixmapByDepth(screen, (char *)shapeName.c_str(), 1, 0, 1);
  if (shape == XmUNSPECIFIED_PIXMAP)
    return;
  // SetValues tests this field to learn that bookmarkGC carries a clip mask, so it is set just
  // when such a context is about to be made.
  b.bookmarkShape = shape;
  XGCValues v;
  v.foreground = b.bookmarkColor;
  v.background = b.background;
  v.graphics_exposures = False;
  v.clip_mask = shape;
  XtReleaseGC((Widget)w, b.bookmarkGC);
  b.bookmarkGC = XtAllocateGC((Widget)w, 0, GCForeground | GCBackground | GCGraphicsExposures | GCClipMask, &v,
                              0, 0);
}

} // namespace

// Drag scrolling: the actions go to the application with the first widget
// of each application context.
extern "C" void _XmBeditorAddDragScrollActions(Widget w)
{
  static XtActionsRec actions[] = {
      {(char *)"startDragScroll", _XmBeditorStartDragScroll},
      {(char *)"stopDragAutoScroll", _XmBeditorStopDragAutoScroll},
      {(char *)"dragScroll", _XmBeditorDragScroll},
  };
  _XmBeditorAddActions(w, actions, XtNumber(actions));
}

namespace {

// Drop site: text in the locale's encoding, compound text, strings.
Atom localeEncoding(Display *dpy)
{
  // Converts a short sample and reads which encoding Xlib chose for it. A negative result is an
  // error; a positive one counts characters that could not be converted and still yields a
  // property.
  char abc[] = "ABC";
  char *list[] = {abc};
  XTextProperty prop{};
  if (XmbTextListToTextProperty(dpy, list, 1, XTextStyle, &prop) < Success)
    return (Atom)99999;
  Atom encoding = prop.encoding;
  if (prop.value)
    XFree(prop.value);
  return encoding;
}

struct DropPoint {
  Widget w;
  Position x, y;
};
// Where the drop happened, kept in static storage because the data arrives after dropProc has
// returned. There is one record for the whole program, so a new drop overwrites the previous one.
DropPoint dropPoint;

void dropTransfer(Widget dt, XtPointer client, Atom *, Atom *type, XtPointer value, unsigned long *length,
                  int *format)
{
  // Called by Motif when the dropped data arrives. The function owns `value` and frees it on each
  // way out.
  auto *at = static_cast<DropPoint *>(client);
  Widget nw = at->w;
  XmBeditorPart &b = W(nw)->beditor;
  Display *dpy = XtDisplay(nw);
  auto fail = [&] {
    Arg a;
    XtSetArg(a, XmNtransferStatus, XmTRANSFER_FAILURE);
    XtSetValues(dt, &a, 1);
  };
  if (!value || *type == XInternAtom(dpy, "NULL", False)) {
    if (value)
      XtFree((char *)value);
    return;
  }
  int number = 0, column = 0;
  // Turns widget coordinates into text coordinates. With a drop at 120, a text window at 20 and a
  // horizontal scroll of 50, x is 150. A drop in the margin gives a negative number and is treated
  // as 0.
  int x = at->x - b.textX + b.hoffset, y = at->y - b.textY;
  BeditorLine *line = BeditorPositionAt(nw, x < 0 ? 0 : x, y < 0 ? 0 : y, &number, &column);
  if (line)
    _BeditorSetCursorLine(nw, line, column);
  if (!b.localeSupported) {
    // The data carries an explicit length and is not treated as a terminated string, hence the
    // pointer and count.
    const char *text = (const char *)value;
    int n = (int)*length;
    BeditorInsertTexts(nw, nullptr, &text, &n, 1);
    XtFree((char *)value);
    return;
  }
  Atom ct = XInternAtom(dpy, "COMPOUND_TEXT", False), text = XInternAtom(dpy, "TEXT", False);
  if (*type != ct && *type != text && *type != XA_STRING && *type != localeEncoding(dpy)) {
    XtFree((char *)value);
    fail();
    return;
  }
  // The property borrows `value` without copying it, so `value` must live until the conversion is
  // done.
  XTextProperty prop;
  prop.value = (unsigned char *)value;
  prop.encoding = *type;
  prop.format = *format;
  prop.nitems = *length;
  char **list = nullptr;
  int count = 0;
  // Negative results are errors. A positive result means that some characters had no equivalent,
  // and the text is still inserted.
  if (XmbTextPropertyToTextList(dpy, &prop, &list, &count) < Success || !list) {
    XtFree((char *)value);
    fail();
    return;
  }
  // The vector holds pointers into `list`, so the list is freed after the insertion.
  std::vector<const char *> texts(list, list + count);
  std::vector<int> lengths;
  for (const char *t : texts)
    lengths.push_back((int)strlen(t));
  BeditorInsertTexts(nw, nullptr, texts.data(), lengths.data(), count);
  XFreeStringList(list);
  XtFree((char *)value);
}

void dropProc(Widget nw, XtPointer, XtPointer call)
{
  auto *cb = static_cast<XmDropProcCallbackStruct *>(call);
  Display *dpy = XtDisplay(nw);
  Arg args[4];
  Cardinal n = 0;
  // A refused drop must still start a transfer, with a failure status and no entries, because that
  // is how Motif learns the outcome and ends the drag. A view-only widget refuses here.
  if (cb->dropAction == XmDROP_HELP || W(nw)->beditor.viewOnly) {
    XtSetArg(args[n], XmNtransferStatus, XmTRANSFER_FAILURE); n++;
    XtSetArg(args[n], XmNnumDropTransfers, 0); n++;
    XmDropTransferStart(cb->dragContext, args, n);
    return;
  }
  Atom *exported = nullptr;
  Cardinal count = 0;
  XtVaGetValues(cb->dragContext, XmNexportTargets, &exported, XmNnumExportTargets, &count, NULL);
  // The best text the source offers; a font name is no text to insert.
  Atom wanted[] = {localeEncoding(dpy), XInternAtom(dpy, "COMPOUND_TEXT", False), XA_STRING,
                   XInternAtom(dpy, "TEXT", False)};
  bool offered[4] = {};
  for (Cardinal i = 0; i < count; i++)
    for (int k = 0; k < 4; k++)
      if (exported[i] == wanted[k])
        offered[k] = true;
  if (!offered[0] && !offered[1] && !offered[2] && !offered[3]) {
    XtSetArg(args[n], XmNtransferStatus, XmTRANSFER_FAILURE); n++;
    XtSetArg(args[n], XmNnumDropTransfers, 0); n++;
    XmDropTransferStart(cb->dragContext, args, n);
    return;
  }
  Atom target = None;
  // The order of `wanted` is the order of preference: the first one offered is taken, starting
  // with the locale's own encoding, which needs the least conversion.
  for (int k = 0; k < 4; k++)
    if (offered[k]) {
      target = wanted[k];
      break;
    }
  static XmDropTransferEntryRec entry;
  dropPoint = {nw, cb->x, cb->y};
  entry.client_data = (XtPointer)&dropPoint;
  entry.target = target;
  // Move and copy both just insert the text. Other operations start a transfer with no entries, so
  // nothing is inserted.
  if (cb->operation == XmDROP_MOVE || cb->operation == XmDROP_COPY) {
    XtSetArg(args[n], XmNdropTransfers, &entry); n++;
    XtSetArg(args[n], XmNnumDropTransfers, 1); n++;
    XtSetArg(args[n], XmNtransferProc, dropTransfer); n++;
  } else {
    XtSetArg(args[n], XmNnumDropTransfers, 0); n++;
  }
  XmDropTransferStart(cb->dragContext, args, n);
}

void registerDropSite(Widget nw)
{
  Display *dpy = XtDisplay(nw);
  static Atom targets[5];
  targets[0] = localeEncoding(dpy);
  targets[1] = XInternAtom(dpy, "COMPOUND_TEXT", False);
  targets[2] = XA_STRING;
  targets[3] = XInternAtom(dpy, "TEXT", False);
  targets[4] = XInternAtom(dpy, "TARGETS", False);
  Arg args[4];
  Cardinal n = 0;
  XtSetArg(args[n], XmNimportTargets, targets); n++;
  XtSetArg(args[n], XmNnumImportTargets, 5); n++;
  XtSetArg(args[n], XmNdropProc, dropProc); n++;
  XmDropSiteRegister(nw, args, n);
  W(nw)->beditor.dropSite = True;
}

void destroyParent(Widget, XtPointer client, XtPointer)
{
  // The editor's destruction takes the scrolled window with it. When the destruction began at the
  // scrolled window, that one is already marked and must not be destroyed a second time.
  Widget sw = (Widget)client;
  if (!sw->core.being_destroyed)
    XtDestroyWidget(sw);
}

} // namespace

extern "C" {



Boolean XmBeditorConvertStringToTabstops(Display *, XrmValue *, Cardinal *, XrmValue *from, XrmValue *to,
                                         XtPointer *)
{
  // Reads numbers until the first one that is missing or below 1, and keeps those before it. "40,
  // 80 0 120" gives 40 and 80. Base 0 accepts "0x10" as 16 and reads "010" as octal 8.
  const char *s = from->addr ? (const char *)from->addr : "";
  std::vector<int> stops;
  while (*s) {
    char *end;
    long v = strtol(s, &end, 0);
    if (end == s || v < 1)
      break;
    stops.push_back((int)v);
    s = end;
    // Whatever is not a hexadecimal digit separates the numbers, so commas, blanks and a suffix
    // such as "px" are passed over. A letter from a to f stops the skipping, and since strtol
    // cannot read it as a number, the list ends there.
    while (*s && !isxdigit((unsigned char)*s))
      s++;
  }
  int *list = (int *)XtMalloc((Cardinal)(sizeof(int) * (stops.size() + 1)));
  if (!stops.empty())
    memcpy(list, stops.data(), sizeof(int) * stops.size());
  list[stops.size()] = 0;
  // Xt allows a null destination address. The converter then returns the address of its own
  // storage, which holds the list pointer until the next conversion.
  static int *result;
  result = list;
  if (to->addr) {
    // By Xt's convention a destination that is too small gets the needed size and False. The list
    // is freed, as nobody else has its address.
    if (to->size < sizeof(int *)) {
      to->size = sizeof(int *);
      XtFree((char *)list);
      return False;
    }
    *(int **)(void *)to->addr = list;
  } else
    to->addr = (XPointer)&result;
  to->size = sizeof(int *);
  return True;
}

void StoreButtonEvent(Widget nw, XtPointer, XEvent *ev, Boolean *)
{
  // Keeps the last two presses and the last two releases, with time and position, in two-element
  // arrays that are overwritten in turn.
  XmBeditorPart &b = W(nw)->beditor;
  if (ev->type != ButtonPress && ev->type != ButtonRelease)
    return;
  bool press = ev->type == ButtonPress;
  Time *times = press ? b.pressTime : b.releaseTime;
  short *xs = press ? b.pressX : b.releaseX, *ys = press ? b.pressY : b.releaseY;
  // The entry with the smaller time is replaced. With times 500 and 300, the new event goes to
  // index 1. Equal times, as at the start, choose index 0.
  int older = times[0] <= times[1] ? 0 : 1;
  times[older] = ev->xbutton.time;
  xs[older] = (short)ev->xbutton.x;
  ys[older] = (short)ev->xbutton.y;
}

Boolean _XmBeditorGetBaselines(Widget w, Dimension **baselines, int *count)
{
  // The array comes from XtMalloc and passes to the caller, who has to free it. With a line height
  // of 16 the values are 0, 16, 32 and so on.
  Dimension *b = (Dimension *)XtMalloc(100 * sizeof(Dimension));
  for (int k = 0; k < 100; k++)
    b[k] = (Dimension)(k * W(w)->beditor.lineHeight);
  *baselines = b;
  *count = 100;
  return True;
}

Boolean _XmBeditorGetDisplayRect(Widget w, XRectangle *rect)
{
  rect->x = 0;
  rect->y = 0;
  rect->width = w->core.width;
  rect->height = w->core.height;
  return True;
}

void _XmBeditorMarginsProc(Widget, XmBaselineMargins *) {}

Widget XmCreateScrolledBrev(Widget parent, String name, ArgList args, Cardinal count)
{
  // The scrolled window gets the caller's arguments as well as its own, and the editor gets the
  // caller's alone. An argument known to both classes therefore takes effect on both widgets.
  std::vector<Arg> all(args, args + count);
  Arg a;
  // With this policy the scrolled window neither scrolls nor makes bars, and the editor does both.
  XtSetArg(a, XmNscrollingPolicy, XmAPPLICATION_DEFINED); all.push_back(a);
  XtSetArg(a, XmNscrollBarDisplayPolicy, XmSTATIC); all.push_back(a);
  XtSetArg(a, XmNvisualPolicy, XmVARIABLE); all.push_back(a);
  XtSetArg(a, XmNallowResize, True); all.push_back(a);
  XtSetArg(a, XmNshadowThickness, 0); all.push_back(a);
  std::string swName = std::string(name) + "SW";
  Widget sw = XtCreateWidget((String)swName.c_str(), xmScrolledWindowWidgetClass, parent, all.data(),
                             (Cardinal)all.size());
  Widget ed = XtCreateWidget(name, xmBeditorWidgetClass, sw, args, count);
  XmBeditorPart &b = W(ed)->beditor;
  // The two bars are already there, because the editor's Initialize creates them when its parent
  // is a scrolled window.
  XmScrolledWindowSetAreas(sw, b.horizontalScrollBar, b.verticalScrollBar, ed);
  XtManageChild(sw);
  XtAddCallback(ed, XmNdestroyCallback, destroyParent, sw);
  // The scrolled window has been managed but the editor has not, so the caller still has to manage
  // the returned widget.
  return ed;
}

BeditorDoc *XmBeditorGetDoc(Widget w)
{
  _XmBeditorWhole(w); // the whole text, also while it loads in parts
  return W(w)->beditor.doc;
}

void XmBeditorSetDoc(Widget w, BeditorDoc *doc)
{
  XmBeditorPart &b = W(w)->beditor;
  if (!doc || doc == b.doc)
    return;
  // A partial load belongs to the old document and must be stopped before the widget is given
  // another one.
  _XmBeditorCancelPartLoad(w);
  // The new document is attached and stored before the old one is let go, so b.doc does not point
  // to a released document at any step.
  BeditorAttachView(doc, w);
  doc->packAway = 1;
  BeditorDoc *old = b.doc;
  b.doc = doc;
  b.cursorLine = 1;
  b.cursorColumn = 0;
  // The same test as in Destroy: the old document still counts this view, and its undo lists have
  // to go before the detach.
  if (old->viewCount <= 1 && old->refCount <= 1)
    BeditorFreeUndoLists(old);
  BeditorDetachView(old, w);
  b.wantedWidth = b.wantedHeight = 0;
  DrawDocument(w);
}

} // extern "C"
