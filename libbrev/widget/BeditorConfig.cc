// Configuration of the editor widget by its host: the process-wide
// resources, fonts, language plug-in and key bindings, and the language
// settings of one editor.
#include "widget/BeditorConfig.h"
#include "widget/BeditorP.h"
#include "widget/doc_private.h"

#include <X11/Xresource.h>
#include <dlfcn.h>
#include <string.h>
#include <unistd.h>

#include <string>

// The option text of a module from the file-type rules, when the host has
// them (the toolkit's file-type rules); without them a module gets none.
extern "C" const char *GetModuleOption(const char *ruleFile, const char *module) __attribute__((weak));
extern "C" void _BeditorLoadKeyBindings(const char *path);

namespace {

// Set at the start of BeditorInitResources, not at its end, so a plug-in or resource file that
// failed to load is not tried again by a later call.
bool initialised = false;
// Stays null when no plug-in was named, it could not be opened, or it exports no StartPoints
// symbol.
const ParserDescription *const *languages = nullptr;
// Packed from the front: the first fontArgCount entries are valid, and a font that failed to load
// leaves no gap.
Arg fontArgs[6];
int fontArgCount = 0;

// Xt declares the strings of its resource tables as non-const, so literals need this cast.
#define RS(s) ((char *)s)
#define OFF(f) XtOffsetOf(BeditorResources, f)
// A font name is kept as text with a null default; loadFonts passes over a null name, so an unset
// font leaves the widget's own in place.
#define FONT_RES(n, c, f) {RS(n), RS(c), (char *)XtRString, sizeof(String), OFF(f), (char *)XtRImmediate, nullptr}
// XtRImmediate means the default field holds the value itself, not its address, hence the integer
// cast to a pointer.
#define BOOL_RES(n, c, f, d)                                                                                      \
  {RS(n), RS(c), (char *)XtRBoolean, sizeof(Boolean), OFF(f), (char *)XtRImmediate, (XtPointer)(long)(d)}
// The default is the text "white", which Xt converts to a pixel like a value from the database.
#define PIXEL_RES(n, c, f) {RS(n), RS(c), (char *)XtRPixel, sizeof(Pixel), OFF(f), (char *)XtRString, RS("white")}
#define INT_RES(n, c, f) {RS(n), RS(c), (char *)XtRInt, sizeof(int), OFF(f), (char *)XtRImmediate, (XtPointer)0}
// A value written as text needs a String to BeditorTabstops converter known to Xt by the time the
// table is read; without a value the list is null.
#define TABS_RES(n, c, f)                                                                                         \
  {RS(n), RS(c), RS("BeditorTabstops"), sizeof(BeditorTabstops), OFF(f), (char *)XtRImmediate, nullptr}

// In the order they are read.
XtResource appResources[] = {
    FONT_RES("textFont", "TextFont", textFont),
    FONT_RES("commentFont", "CommentFont", commentFont),
    FONT_RES("reservedWordsFont", "ReservedWordsFont", reservedWordsFont),
    FONT_RES("specialCharsFont", "SpecialCharsFont", specialCharsFont),
    FONT_RES("stringConstantFont", "StringConstatnFont", stringConstantFont),
    FONT_RES("preprocessorFont", "PreprocessorFont", preprocessorFont),
    FONT_RES("textFont1", "TextFont1", textFont1),
    FONT_RES("commentFont1", "CommentFont1", commentFont1),
    FONT_RES("reservedWordsFont1", "ReservedWordsFont1", reservedWordsFont1),
    FONT_RES("specialCharsFont1", "SpecialCharsFont1", specialCharsFont1),
    FONT_RES("stringConstantFont1", "StringConstatnFont1", stringConstantFont1),
    FONT_RES("preprocessorFont1", "PreprocessorFont1", preprocessorFont1),
    BOOL_RES("specialTabsPolicy", "SpecialTabsPolicy", specialTabsPolicy, False),
    BOOL_RES("customAllFonts", "CustomAllFonts", customAllFonts, False),
    PIXEL_RES("readOnlyBackground", "ReadOnlyBackground", readOnlyBackground),
    PIXEL_RES("defaultBackground", "defaultBackground", defaultBackground),
    BOOL_RES("dumbIndent", "DumbIndent", dumbIndent, False),
    BOOL_RES("contextOutlining", "ContextOutlining", contextOutlining, True),
    BOOL_RES("smartIndent", "SmartIndent", smartIndent, False),
    BOOL_RES("autoIndent", "AutoIndent", autoIndent, True),
    BOOL_RES("incrementalIndent", "IncrementalIndent", incrementalIndent, False),
    INT_RES("expandTabs", "ExpandTabs", expandTabs),
    BOOL_RES("globalExpandTabs", "GlobalExpandTabs", globalExpandTabs, False),
    BOOL_RES("showTabs", "ShowTabs", showTabs, True),
    TABS_RES("normalTabs", "NormalTabs", normalTabs),
    TABS_RES("fixedWidthTabs", "FixedWidthTabs", fixedWidthTabs),
    INT_RES("undoDepth", "UndoDepth", undoDepth),
};

// Indexed in step with the two name arrays of loadFonts: text, comment, reserved words, special
// characters, string constants, preprocessor. Changing one order means changing all three.
const char *const kFontResources[6] = {"font", "font1", "font2", "font3", "font4", "font5"};

// Loads the six fonts of the set in use into fontArgs.
void loadFonts(Display *dpy)
{
  const BeditorResources &r = brev_resources;
  const String first[6] = {r.textFont, r.commentFont, r.reservedWordsFont, r.specialCharsFont,
                           r.stringConstantFont, r.preprocessorFont};
  const String second[6] = {r.textFont1, r.commentFont1, r.reservedWordsFont1, r.specialCharsFont1,
                            r.stringConstantFont1, r.preprocessorFont1};
  // specialTabsPolicy selects the second font set here, and the fixedWidthTabs list in
  // BeditorSetupRendering, so fonts and tab stops change together.
  const String *names = r.specialTabsPolicy ? second : first;
  fontArgCount = 0;
  for (int i = 0; i < 6; i++) {
    // Without customAllFonts or specialTabsPolicy only the text and comment fonts are taken by
    // their own names; entries 2 to 5 use the text font's. With both False, i = 3 loads textFont
    // and not specialCharsFont.
    String name = r.specialTabsPolicy || r.customAllFonts || i < 2 ? names[i] : names[0];
    XFontStruct *font = name ? XLoadQueryFont(dpy, name) : nullptr;
    if (!font)
      continue;
    // The slot name comes from i but the place from fontArgCount: if the comment font fails,
    // fontArgs[1] holds "font2".
    XtSetArg(fontArgs[fontArgCount], (char *)kFontResources[i], (XtArgVal)font);
    fontArgCount++;
  }
}

} // namespace

extern "C" {

// All zero until BeditorInitResources fills it, so that call has to come before
// BeditorSetupRendering; otherwise an editor is set up with undo depth 0 and its Boolean settings
// False.
BeditorResources brev_resources;

// Each entry is one line of a resource file, without its newline. The last one turns
// specialTabsPolicy on, so with these lines the fonts ending in 1 are the ones loaded.
const char *BeditorDefaultResources[] = {
    "*?*undoDepth: 200",
    "*?*Beditor.foreground: midnight blue",
    "*?*Beditor.background: lightgray",
    "*readOnlyBackground: grey75",
    "*editor.fontColor: black",
    "*editor.font1Color: #692608",
    "*editor.font2Color: forestgreen",
    "*editor.font3Color: firebrick",
    "*editor.font4Color: navyblue",
    "*editor.font5Color: slate gray",
    "*editor.font6Color: brown",
    "*editor.contextOutlining: True",
    "*editor.highlightOnEnter: True",
    "*textFont: -*-*-medium-r-normal-*-14-*-75-75-m-*-iso8859-1",
    "*commentFont: -*-*-medium-o-normal-*-14-*-75-75-m-*-iso8859-1",
    "*reservedWordsFont: -*-*-medium-r-normal-*-14-*-75-75-m-*-iso8859-1",
    "*specialCharsFont: -*-*-medium-r-normal-*-14-*-75-75-m-*-iso8859-1",
    "*preprocessorFont: -*-*-medium-r-normal-*-14-*-75-75-m-*-iso8859-1",
    "*stringConstantFont: -*-*-medium-r-normal-*-14-*-75-75-m-*-iso8859-1",
    "*textFont1: -*-*-medium-r-normal-*-14-*-75-75-m-*-iso8859-1",
    "*commentFont1: -*-*-medium-o-normal-*-14-*-75-75-m-*-iso8859-1",
    "*reservedWordsFont1: -*-*-medium-r-normal-*-14-*-75-75-m-*-iso8859-1",
    "*specialCharsFont1: -*-*-medium-r-normal-*-14-*-75-75-m-*-iso8859-1",
    "*preprocessorFont1: -*-*-medium-r-normal-*-14-*-75-75-m-*-iso8859-1",
    "*stringConstantFont1: -*-*-medium-r-normal-*-14-*-75-75-m-*-iso8859-1",
    "*specialTabsPolicy: True",
    nullptr,
};

// The steps depend on each other: the database must be merged before the resources are read from
// it, and the resources read before loadFonts takes its names from them.
int BeditorInitResources(Widget w, const char *plugin, const char *resourceFile, const char *keyFile)
{
  if (initialised)
    return 0;
  initialised = true;
  // Runs the class's own initialisation now instead of at the first editor's creation, so whatever
  // it registers exists before the resources are read below.
  XtInitializeWidgetClass(xmBeditorWidgetClass);
  // RTLD_NOW makes a plug-in with an unresolved function fail here, not at its first call. The
  // handle is not closed, because the table and the parser functions it points to live inside the
  // plug-in.
  if (void *handle = plugin ? dlopen(plugin, RTLD_NOW) : nullptr)
    languages = (const ParserDescription *const *)dlsym(handle, "StartPoints");
  Display *dpy = XtDisplay(w);
  XrmDatabase db = nullptr;
  // An unreadable file and one that yields no database both leave db null and lead to the built-in
  // lines.
  if (resourceFile && access(resourceFile, R_OK) == 0)
    db = XrmGetFileDatabase(resourceFile);
  if (!db) {
    std::string text;
    // Xrm parses one text holding many lines, so the entries are joined with a newline after each.
    for (const char **line = BeditorDefaultResources; *line; line++)
      text += std::string(*line) + "\n";
    db = XrmGetStringDatabase(text.c_str());
  }
  XrmDatabase target = XtDatabase(dpy);
  // Entries of db replace equal ones already in the display's database. The merge consumes db,
  // which must not be used or freed afterwards, and it may change target, so the result is set on
  // the display again.
  XrmMergeDatabases(db, &target);
  XrmSetDatabase(dpy, target);
  XtGetApplicationResources(w, &brev_resources, appResources, XtNumber(appResources), nullptr, 0);
  loadFonts(dpy);
  _BeditorLoadKeyBindings(keyFile);
  _XmBeditorAddDragScrollActions(w);
  return 0;
}

// Describes the language to the widget in one batch of arguments, then writes directly to the
// document what has no resource here, then applies tabs, fonts and undo depth. An unknown language
// takes the same path with null functions, which clears what an earlier language had set.
int BeditorSetupRendering(Widget w, const char *language)
{
  // The cast to XmBeditorWidget further down is valid only for this class and its subclasses;
  // other widgets are left alone.
  if (!XtIsSubclass(w, xmBeditorWidgetClass))
    return 0;
  const BeditorResources &r = brev_resources;
  const ParserDescription *d = FindParserDescription(languages, language);
  // Fourteen of the sixteen places are filled below; adding more than two settings needs a larger
  // array.
  Arg args[16];
  Cardinal n = 0;
  // Stands in for a missing feature record, so f can be read without a null test.
  const ParserFeatures none = {0, 0, 0, nullptr};
  const ParserFeatures *f = d && d->features ? d->features : &none;
  // The function is a weak symbol: its address is null when the host does not define it, so it
  // must be tested before the call.
  const char *option = d && GetModuleOption ? GetModuleOption(nullptr, language) : nullptr;
  Boolean autoIndent = d && f->autoIndent ? r.autoIndent : False;
  // A module offering both kinds gets smart indent only when the application has autoIndent off,
  // as the next test clears it otherwise. A module offering smart indent alone gets it when either
  // autoIndent or smartIndent is on. So with autoIndent True the first ends as auto, the second as
  // smart.
  Boolean smartIndent = f->autoIndent ? (Boolean)(f->smartIndent != 0)
                                      : (f->smartIndent ? (Boolean)(r.autoIndent || r.smartIndent) : False);
  if (!d || autoIndent)
    smartIndent = False;
  XtSetArg(args[n], XmNoutliningProc, d ? d->outliningProc : nullptr); n++;
  XtSetArg(args[n], XmNfreeStateProc, d ? d->freeStateProc : nullptr); n++;
  XtSetArg(args[n], XmNcompareStateProc, d ? d->compareStateProc : nullptr); n++;
  XtSetArg(args[n], XmNlineInfoProc, d ? d->lineInfoProc : nullptr); n++;
  XtSetArg(args[n], XmNfuncListNavigateProc, d ? d->funcListNavigateProc : nullptr); n++;
  XtSetArg(args[n], XmNinitParserProc, d ? d->initParserProc : nullptr); n++;
  XtSetArg(args[n], XmNswitchParserProc, d ? d->switchParserProc : nullptr); n++;
  // A language without options gets an empty text, and no language gets null, so the two cases
  // stay distinct.
  XtSetArg(args[n], XmNparserParameters, d ? (option ? option : "") : nullptr); n++;
  XtSetArg(args[n], XmNcontextOutlining, d ? (Boolean)(f->contextOutlining != 0) : False); n++;
  XtSetArg(args[n], XmNautoIndent, autoIndent); n++;
  XtSetArg(args[n], XmNsmartIndent, smartIndent); n++;
  XtSetArg(args[n], XmNshowTabs, r.showTabs); n++;
  XtSetArg(args[n], XmNexpandLeadingTabs, r.expandTabs); n++;
  XtSetArg(args[n], XmNglobalExpandTabs, r.globalExpandTabs); n++;
  XtSetValues(w, args, n);
  // The context the module made goes with the document, by the module
  // (the part shown of a text still loading: the whole one takes it on).
  BeditorDoc *doc = ((XmBeditorWidget)w)->beditor.doc;
  doc->destroyParserProc = d ? d->destroyParserProc : nullptr;
  doc->statePacking = BeditorStatePackingOf(d);
  // Records what the module is able to do, whatever the application's settings chose above.
  doc->moduleIndent = 0;
  if (d && f->smartIndent)
    doc->moduleIndent |= BEDITOR_MODULE_SMART_INDENT;
  if (d && f->autoIndent)
    doc->moduleIndent |= BEDITOR_MODULE_AUTO_INDENT;
  BeditorTabstops tabs = r.specialTabsPolicy ? r.fixedWidthTabs : r.normalTabs;
  // A null list leaves the widget's present tab stops unchanged.
  if (tabs)
    XtVaSetValues(w, XmNtabstopList, tabs, NULL);
  if (fontArgCount)
    XtSetValues(w, fontArgs, (Cardinal)fontArgCount);
  XmBeditorSetUndoDepth(w, r.undoDepth);
  return 0;
}

Widget BRWindowToWidget(Display *display, Window window) { return XtWindowToWidget(display, window); }

// The cast hides the ParserDescription type, which the public header does not declare.
const void *const *BeditorLanguageTable(void) { return (const void *const *)languages; }

// The pointer is never null, even when no font was loaded; the count alone tells how many entries
// may be read.
const Arg *BeditorFontArgs(int *count)
{
  if (count)
    *count = fontArgCount;
  return fontArgs;
}

} // extern "C"
