// XmFileSelectionDesk: class record, resources, read-only resources, class
// methods and the public functions that are not about scanning or drops.
#include <Xm/XmP.h>
#include <Xm/DialogS.h>
#include <Xm/PanedW.h>
#include <Xm/Protocols.h>
#include <Xm/RepType.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/i18n.h"
#include "base/paths.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "toolkit/paned.h"
#include "toolkit/widgetutil.h"
#include "widgets/ComboBox.h"
#include "widgets/FileSDP.h"

// Byte offset of a desk field counted from the start of the whole widget record, not of the fsd
// part. The resource tables, fieldAt and labelChild all use this same base.
#define OFF(f) XtOffsetOf(XmFileSelectionDeskRec, fsd.f)

// Both tables stay NULL until ClassInitialize parses the strings below, so code that installs them
// must run after the class is initialised.
XtTranslations _XmFileSDPanelsTranslts = NULL;
XtTranslations _XmFileSDComboBoxTextTranslts = NULL;

// The Shift line has to stay above the plain Tab line. The second one does not mention Shift, so
// it matches Shift-Tab as well, and Xt takes the first entry that matches.
static const char panelsTranslations[] =
    "#override\n"
    "s ~m ~a <Key>Tab: FSDProcessTab(p)\n"
    "~m ~a <Key>Tab: FSDProcessTab(n)\n"
    "Ctrl <Key>u: FSDSwapPanels()\n"
    "Ctrl <Key>o: FSDChangeOrientation()";
// The press must carry none of the four modifiers. grab-focus runs first, so the text already has
// the focus when FSDActivateFilter makes it editable.
static const char comboTextTranslations[] =
    "#override\n"
    "~c ~s ~m ~a <Btn1Down>: grab-focus() FSDActivateFilter()";

static XmRepTypeId styleId, appearanceId, deskSelectionId, representationId, placeDirectionId, placeOrderId,
    infoModeId;

// Default procedure for activeBackground: computes the select colour that belongs to the widget's
// background. Xt reads the value through the address after this returns, so the variable has to be
// static; the next call overwrites it.
static void defaultSelectColor(Widget w, int, XrmValue *value) {
  static Pixel select;
  XmGetColors(XtScreen(w), w->core.colormap, w->core.background_pixel, NULL, NULL, NULL, &select);
  value->addr = (XPointer)&select;
  value->size = sizeof select;
}

// Works like defaultSelectColor but asks XmGetColors for the foreground that suits the background.
// The static variable is needed for the same reason.
static void defaultForeground(Widget w, int, XrmValue *value) {
  static Pixel fg;
  XmGetColors(XtScreen(w), w->core.colormap, w->core.background_pixel, &fg, NULL, NULL, NULL);
  value->addr = (XPointer)&fg;
  value->size = sizeof fg;
}

// ---------------------------------------------------------------- resources

#define STR(n) (String) n
// Icon resources share the icons array, one slot for each FSD_ICON index, and default to NULL.
#define ICON_RES(name, cls, index)                                                                   \
  {STR(name), STR(cls), (String)XmRPointer, sizeof(XtPointer), OFF(icons[index]), (String)XmRImmediate, \
   NULL}
#define CB_RES(name, field)                                                                          \
  {STR(name), (String)XmCCallback, (String)XmRCallback, sizeof(XtCallbackList), OFF(field),           \
   (String)XmRImmediate, NULL}

// With XmRImmediate the default is the value itself, so string defaults point at literals and
// given strings at the caller's memory. Initialize therefore copies each string that Destroy later
// frees; a new string resource that the desk frees needs the same copy. The enumerated fields are
// one byte wide, matching the unsigned char that the representation type functions check.
static XtResource resources[] = {
  {XmNstyle, STR("Style"), STR("style"), 1, OFF(style), (String)XmRImmediate, (XtPointer)1},
  {XmNdefaultInfoMode, STR("InfoMode"), STR("infoMode"), 1, OFF(defaultInfoMode), (String)XmRImmediate,
   (XtPointer)1},
  {XmNuseExtendedInfoMode, STR("InfoMode"), (String)XmRBoolean, sizeof(Boolean), OFF(useExtendedInfoMode),
   (String)XmRImmediate, (XtPointer)True},
  {XmNrepresentation, STR("Representation"), STR("representation"), 1, OFF(representation),
   (String)XmRImmediate, (XtPointer)1},
  {XmNplaceDirection, STR("PlaceDirection"), STR("placeDirection"), 1, OFF(placeDirection),
   (String)XmRImmediate, (XtPointer)0},
  {XmNplaceOrder, STR("PlaceOrder"), STR("placeOrder"), 1, OFF(placeOrder), (String)XmRImmediate,
   (XtPointer)0},
  {XmNactiveBackground, (String)XmCBackground, (String)XmRPixel, sizeof(Pixel), OFF(activeBackground),
   (String)XmRCallProc, (XtPointer)defaultSelectColor},
  {XmNactiveForeground, (String)XmCForeground, (String)XmRPixel, sizeof(Pixel), OFF(activeForeground),
   (String)XmRCallProc, (XtPointer)defaultForeground},
  {XmNnormalBackground, (String)XmCBackground, (String)XmRPixel, sizeof(Pixel), OFF(normalBackground),
   (String)XmRImmediate, (XtPointer)-1},
  {XmNnormalForeground, (String)XmCForeground, (String)XmRPixel, sizeof(Pixel), OFF(normalForeground),
   (String)XmRImmediate, (XtPointer)-1},
  {(String)XmNdirectory, STR("Directory"), (String)XmRString, sizeof(String), OFF(directory),
   (String)XmRImmediate, (XtPointer) "."},
  {XmNdirectoryTreeTitle, STR("DirectoryTreeTitle"), (String)XmRString, sizeof(String),
   OFF(directoryTreeTitle), (String)XmRImmediate, NULL},
  {(String)XmNpattern, STR("Pattern"), (String)XmRString, sizeof(String), OFF(pattern), (String)XmRImmediate,
   (XtPointer) ""},
  {XmNpatternsDescription, STR("PatternsDescription"), (String)XmRString, sizeof(String),
   OFF(patternsDescription), (String)XmRImmediate, (XtPointer) "All files|*"},
  {XmNpatternPosition, STR("PatternPosition"), (String)XmRInt, sizeof(int), OFF(patternPosition),
   (String)XmRImmediate, (XtPointer)1},
  {XmNtitleString, XmCTitleString, (String)XmRString, sizeof(String), OFF(titleString), (String)XmRImmediate,
   (XtPointer) "%s   (%d) Nodes"},
  {XmNuseFileDesk, STR("UseFileDesk"), (String)XmRBoolean, sizeof(Boolean), OFF(useFileDesk),
   (String)XmRImmediate, (XtPointer)True},
  {(String)XmNrepeatDelay, STR("RepeatDelay"), (String)XmRInt, sizeof(int), OFF(repeatDelay),
   (String)XmRImmediate, (XtPointer)100},
  {XmNmultipleSelectionDragIcon, STR("MultipleSelectionDragIcon"), (String)XmRPointer, sizeof(XtPointer),
   OFF(multipleSelectionDragIcon), (String)XmRImmediate, NULL},
  {XmNuseDenyReadIcon, STR("UseDenyReadIcon"), (String)XmRBoolean, sizeof(Boolean), OFF(useDenyReadIcon),
   (String)XmRImmediate, (XtPointer)True},
  {XmNuseDenyWriteIcon, STR("UseDenyWriteIcon"), (String)XmRBoolean, sizeof(Boolean), OFF(useDenyWriteIcon),
   (String)XmRImmediate, (XtPointer)False},
  ICON_RES(XmNdeskRegularIcon, "DeskRegularIcon", FSD_ICON_DESK_REGULAR),
  ICON_RES(XmNdeskExecIcon, "DeskExecIcon", FSD_ICON_DESK_EXEC),
  ICON_RES(XmNdeskDirIcon, "DeskDirIcon", FSD_ICON_DESK_DIR),
  ICON_RES(XmNdeskDirDenyReadIcon, "DeskDirDenyReadIcon", FSD_ICON_DESK_DIR_DENY_READ),
  ICON_RES(XmNdeskDirDenyWriteIcon, "DeskDirDenyWriteIcon", FSD_ICON_DESK_DIR_DENY_WRITE),
  ICON_RES(XmNdeskDirUpIcon, "DeskDirUpIcon", FSD_ICON_DESK_DIR_UP),
  ICON_RES(XmNtreeDirIcon, "TreeDirIcon", FSD_ICON_TREE_DIR),
  ICON_RES(XmNtreeDirUpIcon, "TreeDirUpIcon", FSD_ICON_TREE_DIR_UP),
  ICON_RES(XmNtreeDirOpenIcon, "TreeDirOpenIcon", FSD_ICON_TREE_DIR_OPEN),
  ICON_RES(XmNtreeDirDenyReadIcon, "TreeDirDenyReadIcon", FSD_ICON_TREE_DIR_DENY_READ),
  ICON_RES(XmNtreeDirDenyWriteIcon, "TreeDirDenyWriteIcon", FSD_ICON_TREE_DIR_DENY_WRITE),
  ICON_RES(XmNtreeRegularIcon, "TreeRegularIcon", FSD_ICON_TREE_REGULAR),
  {XmNokButtonLabelString, STR("OkButtonLabelString"), (String)XmRString, sizeof(String), OFF(okLabelString),
   (String)XmRImmediate, (XtPointer) "OK"},
  {XmNcancelButtonLabelString, STR("CancelButtonLabelString"), (String)XmRString, sizeof(String),
   OFF(cancelLabelString), (String)XmRImmediate, (XtPointer) "Cancel"},
  {XmNfilterButtonLabelString, STR("FilterButtonLabelString"), (String)XmRString, sizeof(String),
   OFF(filterButtonLabelString), (String)XmRImmediate, (XtPointer) "Filter"},
  {XmNinfoButtonLabelString, STR("InfoButtonLabelString"), (String)XmRStringTable, sizeof(String *),
   OFF(infoLabelStrings), (String)XmRImmediate, NULL},
  {XmNnewFileButtonLabelString, STR("NewFileButtonLabelString"), (String)XmRString, sizeof(String),
   OFF(newFileLabelString), (String)XmRImmediate, (XtPointer) "New File"},
  {XmNhelpButtonLabelString, STR("HelpButtonLabelString"), (String)XmRString, sizeof(String),
   OFF(helpLabelString), (String)XmRImmediate, (XtPointer) "Help"},
  {(String)XmNfilterLabelString, STR("FilterLabelString"), (String)XmRString, sizeof(String),
   OFF(filterLabelString), (String)XmRImmediate, (XtPointer) "Filter:"},
  {(String)XmNselectionLabelString, STR("SelectionLabelString"), (String)XmRString, sizeof(String),
   OFF(selectionLabelString), (String)XmRImmediate, (XtPointer) "Selection:"},
  {XmNselectionTextString, STR("SelectionTextString"), (String)XmRString, sizeof(String),
   OFF(selectionTextString), (String)XmRImmediate, NULL},
  {(String)XmNselectionPolicy, (String)XmCSelectionPolicy, (String)XmRUnsignedChar, 1, OFF(selectionPolicy),
   (String)XmRImmediate, (XtPointer)0},
  {XmNfilterAppearance, STR("FilterAppearance"), STR("Appearance"), 1, OFF(filterAppearance),
   (String)XmRImmediate, (XtPointer)0},
  {XmNselectionAppearance, STR("SelectionAppearance"), STR("Appearance"), 1, OFF(selectionAppearance),
   (String)XmRImmediate, (XtPointer)0},
  {XmNselectionDeskType, STR("SelectionDeskType"), STR("DeskSelection"), 1, OFF(selectionDeskType),
   (String)XmRImmediate, (XtPointer)0},
  {XmNbusyCursor, STR("BusyCursor"), (String)XmRCursor, sizeof(Cursor), OFF(busyCursor), (String)XmRImmediate,
   (XtPointer)None},
  {XmNuseBusyCursor, STR("UseBusyCursor"), (String)XmRBoolean, sizeof(Boolean), OFF(useBusyCursor),
   (String)XmRImmediate, (XtPointer)False},
  {XmNuseNewFileButton, STR("UseNewFileButton"), (String)XmRBoolean, sizeof(Boolean), OFF(useNewFileButton),
   (String)XmRImmediate, (XtPointer)False},
  {XmNscanDirOnSubDirs, STR("ScanDirOnSubDirs"), (String)XmRBoolean, sizeof(Boolean), OFF(scanDirOnSubDirs),
   (String)XmRImmediate, (XtPointer)False},
  CB_RES(XmNokCallback, okCallback),
  CB_RES(XmNcancelCallback, cancelCallback),
  CB_RES(XmNnoMatchCallback, noMatchCallback),
  CB_RES(XmNfilterCallback, filterCallback),
  CB_RES(XmNinfoCallback, infoCallback),
  CB_RES(XmNnewFileCallback, newFileCallback),
  CB_RES(XmNfileListChangedCallback, fileListChangedCallback),
  CB_RES(XmNsingleSelectionCallback, singleSelectionCallback),
  CB_RES(XmNmultipleSelectionCallback, multipleSelectionCallback),
  CB_RES(XmNdefaultActionCallback, defaultActionCallback),
  CB_RES(XmNfocusCallback, focusCallback),
  {XmNcreateIconProc, STR("CreateIconProc"), (String)XmRPointer, sizeof(XtPointer), OFF(createIconProc),
   (String)XmRImmediate, NULL},
  {XmNgetIconProc, STR("GetIconProc"), (String)XmRPointer, sizeof(XtPointer), OFF(getIconProc),
   (String)XmRImmediate, NULL},
  {XmNfullInfoLayoutString, STR("LayoutString"), (String)XmRString, sizeof(String), OFF(fullInfoLayoutString),
   (String)XmRImmediate, (XtPointer) ""},
  {XmNsortColumn, XmCSortColumn, (String)XmRInt, sizeof(int), OFF(sortColumn), (String)XmRImmediate,
   (XtPointer)1},
  {XmNsortDirection, XmCSortDirection, STR("sortDirection"), 1, OFF(sortDirection), (String)XmRImmediate,
   (XtPointer)0},
  {XmNpaneOrientation, STR("PaneOrientation"), (String)XmROrientation, 1, OFF(paneOrientation),
   (String)XmRImmediate, (XtPointer)XmHORIZONTAL},
  {XmNconfigureSash, STR("ConfigureSash"), (String)XmRBoolean, sizeof(Boolean), OFF(configureSash),
   (String)XmRImmediate, (XtPointer)True},
  CB_RES(XmNtransferDoneCallback, transferDoneCallback),
};

// ---------------------------------------------------------------- read-only resources

static bool isDesk(Widget w) { return w && XmIsFileSelectionDesk(w); }

// Turns an offset made by OFF back into a field address. It is meant for fields that hold a
// Widget; any other field would be read with the wrong type.
static Widget *fieldAt(Widget w, int offset) { return (Widget *)((char *)w + offset); }

// Export procedure shared by the child widget resources: the table's offset selects the field. A
// widget that is not a desk gives NULL instead of a read at an offset its record may not have.
static void getWidget(Widget w, int offset, XtArgVal *value) {
  *value = isDesk(w) ? (XtArgVal)*fieldAt(w, offset) : (XtArgVal)0;
}

// The combo box takes precedence over the bare text field. A field that exists but is not managed
// is reported as NULL, so a caller cannot tell it from one that was never created.
static void getFilterText(Widget w, int, XtArgVal *value) {
  XmFileSelectionDeskPart *p = &FSD(w);
  Widget t = p->filterComboBox ? p->filterComboBox : p->filterText;
  *value = (XtArgVal)(t && XtIsManaged(t) ? t : NULL);
}

// Returns the pane in use, which can be either the icon desk or the detailed list. Callers must
// not assume a fixed widget class.
static void getFileDesk(Widget w, int, XtArgVal *value) { *value = (XtArgVal)FSD(w).filePane; }

// The child whose label a label-string resource reads.
static Widget labelChild(Widget w, int offset) {
  // The offset serves as the key here: each label resource is recognised by the field it is stored
  // in. A new label resource needs a line here as well as an entry in synResources, otherwise its
  // value reads as NULL.
  XmFileSelectionDeskPart *p = &FSD(w);
  if (offset == (int)OFF(okLabelString)) return p->okButton;
  if (offset == (int)OFF(cancelLabelString)) return p->cancelButton;
  if (offset == (int)OFF(filterButtonLabelString)) return p->filterButton;
  if (offset == (int)OFF(infoLabelStrings)) return p->infoButton;
  if (offset == (int)OFF(newFileLabelString)) return p->newFileButton;
  if (offset == (int)OFF(helpLabelString)) return p->helpButton;
  if (offset == (int)OFF(filterLabelString)) return p->filterLabel;
  if (offset == (int)OFF(selectionLabelString)) return p->selectionLabel;
  return NULL;
}

// Reads the text back from the label child instead of the stored resource, so a label changed
// directly on the child is reported too. The result is a new string that the caller frees with
// XtFree, or NULL when the child does not exist or has no label.
static void getLabelString(Widget w, int offset, XtArgVal *value) {
  Widget child = isDesk(w) ? labelChild(w, offset) : NULL;
  char *text = NULL;
  if (child) {
    XmString s = NULL;
    XtVaGetValues(child, XmNlabelString, &s, NULL);
    if (s) {
      // XmNlabelString hands out a copy of the compound string, which is why it is freed once the
      // plain text has been taken from it.
      text = (char *)XmStringUnparse(s, NULL, XmCHARSET_TEXT, XmCHARSET_TEXT, NULL, 0, XmOUTPUT_ALL);
      XmStringFree(s);
    }
  }
  *value = (XtArgVal)text;
}

// The directory being shown wins over the resource value, which may be older or still relative,
// such as the default ".". Either way the caller gets its own copy to free.
static void getDirectory(Widget w, int, XtArgVal *value) {
  XmFileSelectionDeskPart *p = &FSD(w);
  *value = (XtArgVal)(p->currentDir ? XtNewString(p->currentDir->path) : XtNewString(p->directory));
}

// Reports the pattern of the chosen set and falls back to the pattern resource when there are no
// sets or the position is out of range. A missing text becomes an empty string, so the caller gets
// a string to free in each case.
static void getPattern(Widget w, int, XtArgVal *value) {
  XmFileSelectionDeskPart *p = &FSD(w);
  const char *text = p->pattern;
  // The upper bound is inclusive because slot 0 exists in addition to the count described sets:
  // with a count of 3, positions 0 to 3 are valid.
  if (p->sets.sets && p->patternPosition >= 0 && p->patternPosition <= p->sets.count)
    text = p->sets.sets[p->patternPosition].patternText;
  *value = (XtArgVal)XtNewString(text ? text : "");
}

// Gives what the filter field shows at the moment, which may be text the user typed and has not
// applied. Without a field it gives a copy of the pattern resource.
static void getFilterTextString(Widget w, int, XtArgVal *value) {
  XmFileSelectionDeskPart *p = &FSD(w);
  Widget t = p->filterText;
  *value = (XtArgVal)(t ? XmTextGetString(t) : XtNewString(p->pattern ? p->pattern : ""));
}

// Without a text field the stored string is copied, or NULL is returned if there is none. With
// one, the typed text is cleaned first: white space is removed inside the name as well as around
// it, and then a leading tilde is expanded.
static void getSelectionTextString(Widget w, int, XtArgVal *value) {
  XmFileSelectionDeskPart *p = &FSD(w);
  if (!p->selectionText) {
    *value = (XtArgVal)(p->selectionTextString ? XtNewString(p->selectionTextString) : NULL);
    return;
  }
  char *s = XmTextGetString(p->selectionText);
  XjtRemoveAllSpaces(s);
  // The expansion is a separate string and becomes the caller's, so the text fetched from the
  // widget is freed here.
  char *expanded = XjtExpandTilde(s);
  XtFree(s);
  *value = (XtArgVal)expanded;
}

// A realized detailed list is asked for its layout, since the user may have changed the columns
// since the resource was set. Before that, the stored string is the answer.
static void getLayoutString(Widget w, int, XtArgVal *value) {
  XmFileSelectionDeskPart *p = &FSD(w);
  if (p->fileList && XtIsRealized(p->fileList)) *value = (XtArgVal)XmPrjTreeGetColumnsLayoutString(p->fileList);
  else *value = (XtArgVal)XtNewString(p->fullInfoLayoutString ? p->fullInfoLayoutString : "");
}

// Hands out the desk's own array, not a copy as the string resources do, so the caller must not
// free it. Without a file pane the result is NULL, and getItemCount gives 0 to match.
static void getItems(Widget w, int, XtArgVal *value) {
  XmFileSelectionDeskPart *p = &FSD(w);
  *value = (XtArgVal)(p->filePane ? p->paneItems : NULL);
}

static void getItemCount(Widget w, int, XtArgVal *value) {
  XmFileSelectionDeskPart *p = &FSD(w);
  *value = (XtArgVal)(p->filePane ? p->itemCount : 0);
}

// The NULL in the last slot is the import procedure: values given for these names are not
// converted on the way in.
#define SYN_W(name, field) {STR(name), sizeof(Widget), OFF(field), getWidget, NULL}
#define SYN_L(name, field) {STR(name), sizeof(String), OFF(field), getLabelString, NULL}

// Motif runs these export procedures during XtGetValues and they replace the raw field value.
// Child widgets are listed here but not in resources, which makes them read-only. Names found in
// both tables, such as the directory and the labels, can be set as usual but are read through the
// procedure. The procedures written for one resource ignore the offset.
static XmSyntheticResource synResources[] = {
  SYN_W(XmNactionArea, actionArea),
  SYN_W(XmNdirectoryTree, dirTree),
  {XmNfileDesk, sizeof(Widget), OFF(filePane), getFileDesk, NULL},
  SYN_W(XmNokButton, okButton),
  SYN_W(XmNcancelButton, cancelButton),
  SYN_W(XmNfilterButton, filterButton),
  SYN_W(XmNinfoButton, infoButton),
  SYN_W(XmNnewFileButton, newFileButton),
  SYN_W(XmNhelpButton, helpButton),
  SYN_W(XmNfilterLabel, filterLabel),
  {XmNfilterText, sizeof(Widget), OFF(filterText), getFilterText, NULL},
  SYN_W(XmNselectionLabel, selectionLabel),
  SYN_W(XmNselectionText, selectionText),
  SYN_W(XmNseparator, separator),
  SYN_W(XmNtitle, title),
  SYN_W(XmNuserArea, userArea),
  SYN_L(XmNokButtonLabelString, okLabelString),
  SYN_L(XmNcancelButtonLabelString, cancelLabelString),
  SYN_L(XmNfilterButtonLabelString, filterButtonLabelString),
  SYN_L(XmNinfoButtonLabelString, infoLabelStrings),
  SYN_L(XmNnewFileButtonLabelString, newFileLabelString),
  SYN_L(XmNhelpButtonLabelString, helpLabelString),
  SYN_L(XmNfilterLabelString, filterLabelString),
  SYN_L(XmNselectionLabelString, selectionLabelString),
  {(String)XmNdirectory, sizeof(String), OFF(directory), getDirectory, NULL},
  {(String)XmNpattern, sizeof(String), OFF(pattern), getPattern, NULL},
  {XmNfilterTextString, sizeof(String), OFF(filterText), getFilterTextString, NULL},
  {XmNselectionTextString, sizeof(String), OFF(selectionTextString), getSelectionTextString, NULL},
  {XmNfullInfoLayoutString, sizeof(String), OFF(fullInfoLayoutString), getLayoutString, NULL},
  {(String)XmNitems, sizeof(XtPointer), OFF(paneItems), getItems, NULL},
  {(String)XmNitemCount, sizeof(int), OFF(itemCount), getItemCount, NULL},
};

// ---------------------------------------------------------------- actions

static Widget deskOf(Widget w) { return isDesk(w) ? w : XmFindFileSelectionDeskByChild(w); }

// Tab has two behaviours. In a desk placed directly in a shell that has both a file pane and a
// tree, it moves between these two and the direction makes no difference. Elsewhere it walks the
// tab groups, backwards for the parameter "p".
static void FSDProcessTab(Widget w, XEvent *, String *params, Cardinal *count) {
  Widget d = deskOf(w);
  if (!d) return;
  XmFileSelectionDeskPart *p = &FSD(d);
  // The count is tested first because a translation may call the action without parameters.
  bool previous = *count > 0 && params[0][0] == 'p';
  if (XtIsShell(XtParent(d)) && p->filePane && p->dirTree) {
    Widget pane = p->filePane;
    // The event may come from the pane or from its parent, so both count as being in the pane.
    // From any other widget, the tree included, the focus goes to the pane.
    bool inPane = w == pane || w == XtParent(pane);
    Widget to = inPane ? p->dirTree : pane;
    if (XtIsManaged(to)) XmProcessTraversal(to, XmTRAVERSE_CURRENT);
    return;
  }
  XmProcessTraversal(w, previous ? XmTRAVERSE_PREV_TAB_GROUP : XmTRAVERSE_NEXT_TAB_GROUP);
}

// Exchanges the two panes by giving the left form the position of the right one. The focus widget
// is noted beforehand and given the focus again at the end, because rearranging the panes can move
// it.
static void FSDSwapPanels(Widget w, XEvent *, String *, Cardinal *) {
  Widget d = deskOf(w);
  if (!d || !FSD(d).panedWindow) return;
  XmFileSelectionDeskPart *p = &FSD(d);
  Widget focus = XmGetFocusWidget(d);
  // The paned window orders its panes by positionIndex.
  short left = 0, right = 0;
  XtVaGetValues(p->leftForm, XmNpositionIndex, &left, NULL);
  XtVaGetValues(p->rightForm, XmNpositionIndex, &right, NULL);
  XtVaSetValues(p->leftForm, XmNpositionIndex, right, NULL);
  if (focus) XmProcessTraversal(focus, XmTRAVERSE_CURRENT);
}

// Keeps the keyboard focus across the change of layout in the same way as FSDSwapPanels. A desk
// without a paned window has nothing to turn, so the key does nothing there.
static void FSDChangeOrientation(Widget w, XEvent *, String *, Cardinal *) {
  Widget d = deskOf(w);
  if (!d || !FSD(d).panedWindow) return;
  Widget focus = XmGetFocusWidget(d);
  XjtTogglePanedWindowOrientation(FSD(d).panedWindow);
  if (focus) XmProcessTraversal(focus, XmTRAVERSE_CURRENT);
}

// Turns the read-only description of a chosen pattern set into editable text that shows the
// pattern itself. It does nothing if the text is already editable or the position is 0, where
// there is no described set to open.
static void FSDActivateFilter(Widget w, XEvent *, String *, Cardinal *) {
  Widget d = deskOf(w);
  if (!d) return;
  XmFileSelectionDeskPart *p = &FSD(d);
  if (!p->filterText || XmTextGetEditable(p->filterText) || p->patternPosition <= 0) return;
  XmTextSetEditable(p->filterText, True);
  XtVaSetValues(p->filterText, XmNcursorPositionVisible, True, NULL);
  const char *text = p->sets.sets[p->patternPosition].patternText;
  char *now = XmTextGetString(p->filterText);
  // Setting the text runs its value-changed callbacks and resets the cursor, so this is skipped
  // when the field already shows the pattern.
  if (strcmp(now, text) != 0) XmTextSetString(p->filterText, (char *)text);
  XtFree(now);
}

static XtActionsRec actions[] = {
  {(String) "FSDProcessTab", FSDProcessTab},
  {(String) "FSDSwapPanels", FSDSwapPanels},
  {(String) "FSDChangeOrientation", FSDChangeOrientation},
  {(String) "FSDActivateFilter", FSDActivateFilter},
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

// Looks the name up before registering, so a type that is already known under this name keeps its
// id. With NULL for the values, each name's number is its place in the array, starting at 0. The
// order of the arrays in ClassInitialize therefore has to match the constants used for these
// resources.
static XmRepTypeId registerType(const char *name, String *names, int count) {
  XmRepTypeId id = XmRepTypeGetId((String)name);
  if (id == XmREP_TYPE_INVALID) id = XmRepTypeRegister((String)name, names, NULL, (unsigned char)count);
  return id;
}

// Xt runs this once, before the first desk is created. The type ids have to exist by then because
// Initialize checks the resource values against them, and the names let resource files spell the
// values out.
static void ClassInitialize() {
  static String styles[] = {STR("file_selection_use_action_area"), STR("file_selection_simple_desk")};
  static String appearances[] = {STR("appearance_none"),         STR("appearance_above_desk"),
                                 STR("appearance_above_dir_tree"), STR("appearance_above_file_desk"),
                                 STR("appearance_under_desk"),   STR("appearance_under_dir_tree"),
                                 STR("appearance_under_file_desk")};
  static String selections[] = {STR("select_any_entry"), STR("select_only_dirs"), STR("select_only_files")};
  static String representations[] = {STR("representation_name_only"), STR("representation_large_icons"),
                                     STR("representation_small_icons"), STR("representation_detail")};
  static String directions[] = {STR("direction_ascending"), STR("direction_descending")};
  static String orders[] = {STR("order_name"), STR("order_type"), STR("order_date"), STR("order_size")};
  static String infoModes[] = {STR("info_brief"), STR("info_full")};
  styleId = registerType("style", styles, XtNumber(styles));
  appearanceId = registerType("Appearance", appearances, XtNumber(appearances));
  deskSelectionId = registerType("DeskSelection", selections, XtNumber(selections));
  representationId = registerType("representation", representations, XtNumber(representations));
  placeDirectionId = registerType("placeDirection", directions, XtNumber(directions));
  placeOrderId = registerType("placeOrder", orders, XtNumber(orders));
  infoModeId = registerType("infoMode", infoModes, XtNumber(infoModes));
  // The sort direction's type belongs to the tree.
  XtInitializeWidgetClass(xmPrjTreeWidgetClass);
  // Initialised early, like the tree, so that whatever the class sets up exists before a desk's
  // resources are converted.
  XtInitializeWidgetClass(xmPrjDeskWidgetClass);
  _XmFileSDPanelsTranslts = XtParseTranslationTable(panelsTranslations);
  _XmFileSDComboBoxTextTranslts = XtParseTranslationTable(comboTextTranslations);
  XjtInitializeUser();
  // The type is a quark that exists only at run time, so it cannot stand in the static
  // initialiser. Motif finds the extension record by this value.
  baseClassExtRec.record_type = XmQmotif;
}

// Treats an empty string like a missing one. The result is a heap copy even when the fallback is
// used, so the owner can free it without knowing where it came from.
static char *copyOr(const char *s, const char *fallback) { return XtNewString(s && *s ? s : fallback); }

// Passing the widget makes Motif print its own warning for a bad value. The value is then replaced
// by 0, the first name of its type.
static void validate(Widget w, XmRepTypeId id, unsigned char *value) {
  if (!XmRepTypeValidValue(id, *value, w)) *value = 0;
}

// The order matters: private fields are cleared, strings copied and values checked before anything
// is built. Pattern sets must exist before the position can be limited to them, and the children
// before the tree can be filled.
static void Initialize(Widget, Widget w, ArgList, Cardinal *) {
  XmFileSelectionDeskPart *p = &FSD(w);
  char *start = (char *)&p->title;
  // Clears everything from title to the end of the part. A field that Xt fills from a resource
  // must be declared before title, or its value is lost here; private state belongs after it.
  memset(start, 0, (char *)(p + 1) - start);
  // While this is set, InsertChild does not take the desk's own children for a user area, and
  // ChangeManaged does not check the directory on disk.
  p->initializing = True;
  p->directory = copyOr(p->directory, ".");
  p->pattern = XtNewString(p->pattern ? p->pattern : "");
  p->patternsDescription = copyOr(p->patternsDescription, "All files|*");
  p->fullInfoLayoutString = XtNewString(p->fullInfoLayoutString ? p->fullInfoLayoutString : "");
  p->titleString = copyOr(p->titleString, "%s   (%d) Nodes");
  p->directoryTreeTitle = p->directoryTreeTitle ? XtNewString(p->directoryTreeTitle) : NULL;
  p->selectionTextString = p->selectionTextString ? XtNewString(p->selectionTextString) : NULL;
  validate(w, styleId, &p->style);
  validate(w, appearanceId, &p->filterAppearance);
  validate(w, appearanceId, &p->selectionAppearance);
  validate(w, deskSelectionId, &p->selectionDeskType);
  // Does not use validate because the fallback differs: a bad representation becomes 1, the large
  // icons, which is also the resource default.
  if (!XmRepTypeValidValue(representationId, p->representation, w)) p->representation = 1;
  if (p->selectionPolicy != XmSINGLE_SELECT && p->selectionPolicy != XmMULTIPLE_SELECT) p->selectionPolicy = 0;
  if (p->repeatDelay < 1) p->repeatDelay = 100;
  if (!p->getIconProc) p->getIconProc = _XmFileSDBuiltinGetIcon;
  _XmFileSDCreateIcons(w);
  int n = XmFileSDCreateFilterPatternsData(w, NULL);
  // Limits the position to the range 0 to n. With three described sets, 9 becomes 3 and -2 becomes
  // 0, the slot that belongs to no described set.
  p->patternPosition = std::max(0, std::min(p->patternPosition, n));
  _XmFileSDCreateChildren(w);
  _XmFileSDBuildTree(w, p->directory);
  p->initializing = False;
}

// The form's method comes first because it creates the window that the busy cursor needs. If the
// first scan is still waiting on its timer, the busy state starts now and the flag records it.
// When the file pane does not exist yet, the wish to focus it is kept in a flag.
static void Realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attrs) {
  XmFileSelectionDeskPart *p = &FSD(w);
  (*xmFormClassRec.core_class.realize)(w, mask, attrs);
  if (p->useBusyCursor && p->rescanTimer) {
    _XmFileSDSetBusy(w, True);
    p->flags |= FSD_FIRST_SCAN_BUSY;
  }
  if (p->filePane) XmProcessTraversal(p->filePane, XmTRAVERSE_CURRENT);
  else if (p->useFileDesk) p->flags |= FSD_FOCUS_PANE;
}

// The timer goes first, since its callback would otherwise run with a freed widget. XtFree accepts
// NULL, so the optional strings need no test.
static void Destroy(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  if (p->rescanTimer) XtRemoveTimeOut(p->rescanTimer);
  p->rescanTimer = 0;
  _XmFileSDDropCleanup(w);
  // The children (and with them the tree's directory records) are gone.
  p->fileDesk = p->fileList = p->filePane = p->dirTree = NULL;
  p->currentDir = NULL;
  _XmFileSDFreeEntries(w);
  XtFree((char *)p->actionButtons);
  XmFileSDFreePatternSets(&p->sets);
  XtFree(p->directory);
  XtFree(p->pattern);
  XtFree(p->patternsDescription);
  XtFree(p->fullInfoLayoutString);
  XtFree(p->titleString);
  XtFree(p->directoryTreeTitle);
  XtFree(p->selectionTextString);
  XtFree(p->lastShownDirectory);
  XtFree(p->patternCopy);
  XmFileSDFreeNameCache(&p->names);
  _XmFileSDFreeIcons(w);
}

// True when the directory shown changed on the disk since it was read.
static bool directoryChanged(XmFileSDDirItem *dir) {
  struct stat st;
  // A directory that is missing or cannot be read by stat counts as unchanged, so its last listing
  // stays on display.
  if (!dir || stat(dir->path, &st) != 0) return false;
  // The modification time shows entries added, removed or renamed; the change time also shows a
  // new mode or owner of the directory itself.
  return st.st_mtime != dir->st.st_mtime || st.st_ctime != dir->st.st_ctime;
}

static void placeUserArea(Widget w);

// Runs whenever the set of managed children changes and uses the occasion to look for changes on
// disk. A user area is attached before the form's method is called, so that the form already lays
// it out with its final attachments.
static void ChangeManaged(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  if (!p->initializing && directoryChanged(p->currentDir)) _XmFileSDRescan(w, True);
  if (p->userArea && !p->userAreaPlaced) placeUserArea(w);
  (*xmFormClassRec.composite_class.change_managed)(w);
}

// Attaches the user area: between the separators of the action-area
// style, else under the panes.
static void placeUserArea(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  Widget child = p->userArea;
  // Makes the placement happen once. DeleteChild reads the same flag to know whether there are
  // attachments to undo.
  p->userAreaPlaced = True;
  if (p->style == XmFILE_SELECTION_USE_ACTION_AREA && p->separator && p->actionSeparator) {
    // From the bottom up the order becomes action separator, user area, separator. The upper
    // separator is given a visible line at the same time; DeleteChild sets it back to no line.
    XtVaSetValues(child, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, p->actionSeparator, NULL);
    XtVaSetValues(p->separator, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, child,
                  XmNseparatorType, XmSHADOW_ETCHED_IN, NULL);
  } else {
    XtVaSetValues(child, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_FORM, NULL);
    // A desk without a paned window has the scrolled tree as its main part. Its bottom edge is
    // moved from the form to the user area, which makes room below it.
    Widget main = p->panedWindow ? p->panedWindow : p->dirTreeSW;
    if (main) XtVaSetValues(main, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, child, NULL);
  }
}

static void InsertChild(Widget child) {
  Widget w = XtParent(child);
  XmFileSelectionDeskPart *p = &FSD(w);
  (*xmFormClassRec.composite_class.insert_child)(child);
  // The first widget added after initialisation becomes the user area. Gadgets, shells and later
  // children are left to the form, and the place is free again once DeleteChild has cleared it.
  if (p->initializing || p->userArea || !XtIsWidget(child) || XtIsShell(child)) return;
  // Its attachments are set once its constraints are initialised: when it
  // is managed (or now, for a child managed later by a set-values call).
  p->userArea = child;
  p->userAreaPlaced = False;
}

// Undoes placeUserArea so that no sibling stays attached to a widget that is going away. This is
// skipped while the desk itself is being destroyed, because the siblings go with it. The form
// removes the child from its list last.
static void DeleteChild(Widget child) {
  Widget w = XtParent(child);
  XmFileSelectionDeskPart *p = &FSD(w);
  if (child == p->userArea) {
    p->userArea = NULL;
    if (p->userAreaPlaced && !w->core.being_destroyed) {
      if (p->style == XmFILE_SELECTION_USE_ACTION_AREA && p->separator && p->actionSeparator)
        XtVaSetValues(p->separator, XmNbottomWidget, p->actionSeparator, XmNseparatorType, XmNO_LINE, NULL);
      else {
        Widget main = p->panedWindow ? p->panedWindow : p->dirTreeSW;
        if (main) XtVaSetValues(main, XmNbottomAttachment, XmATTACH_FORM, NULL);
      }
    }
  }
  (*xmFormClassRec.composite_class.delete_child)(child);
}

// Replaces the copied string *FIELD by the new value in NEW, unless that is
// NULL, empty or equal to the old; then the old string stays. True when
// it changed.
static bool takeString(char **newField, char *oldValue) {
  // On entry the new record holds either the old pointer, when the resource was not set, or the
  // caller's string. An equal pointer therefore means there is nothing to do. For a rejected value
  // the old pointer is put back, so the record never keeps memory that belongs to the caller.
  char *given = *newField;
  if (given == oldValue) return false;
  if (!given || !*given || (oldValue && strcmp(given, oldValue) == 0)) {
    *newField = oldValue;
    return false;
  }
  *newField = XtNewString(given);
  // The old string is freed after the new one is allocated, so the two addresses differ. SetValues
  // relies on this when it compares the layout pointers after the call.
  XtFree(oldValue);
  return true;
}

// Copies the strings it accepts, brings values into range and passes changes on to the children.
// Changes to the patterns only note that a rescan is due; it is done once at the end, so setting
// several resources together costs one scan.
static Boolean SetValues(Widget old, Widget, Widget w, ArgList, Cardinal *) {
  XmFileSelectionDeskPart *o = &FSD(old), *p = &FSD(w);
  bool rescan = false;
  if (!p->getIconProc) p->getIconProc = _XmFileSDBuiltinGetIcon;
  if (p->repeatDelay < 1) p->repeatDelay = 100;
  if (p->selectionPolicy != o->selectionPolicy) p->selectionPolicy = XmSINGLE_SELECT;
  if (p->dirTree && (p->activeForeground != o->activeForeground || p->activeBackground != o->activeBackground))
    XtVaSetValues(p->dirTree, XmNactiveForeground, p->activeForeground, XmNactiveBackground,
                  p->activeBackground, NULL);
  if (w->core.background_pixel != old->core.background_pixel) {
    // The scrolled window and the panes have colours of their own and do not follow the desk, so
    // the new colour is passed on to each one that exists.
    for (Widget c : {p->dirTreeSW, p->dirTree, p->filePane})
      if (c) XtVaSetValues(c, XmNbackground, w->core.background_pixel, NULL);
  }
  Pixel fg = ((XmManagerWidget)w)->manager.foreground;
  if (fg != ((XmManagerWidget)old)->manager.foreground) {
    for (Widget c : {p->dirTreeSW, p->dirTree, p->filePane})
      if (c) XtVaSetValues(c, XmNforeground, fg, NULL);
  }
  bool patternChanged = takeString(&p->pattern, o->pattern);
  if (takeString(&p->patternsDescription, o->patternsDescription)) {
    // Replaces the pattern sets, so the combo box list has to be refilled from them. Items are
    // appended from set 1 upwards, which keeps list positions equal to set numbers; slot 0 is not
    // listed.
    int n = XmFileSDCreateFilterPatternsData(w, NULL);
    if (p->filterComboBox) {
      XjtComboBoxDeleteAllItems(p->filterComboBox);
      for (int i = 1; i <= n; i++) {
        XmString s = XmStringCreateLocalized(p->sets.sets[i].description);
        XjtComboBoxAddItem(p->filterComboBox, s, 0, False);
        XmStringFree(s);
      }
    }
    // With new descriptions an out-of-range position goes to the first set. A position given alone
    // is cut to the nearest end further down. With three sets, 7 becomes 1 here but 3 there.
    if (p->patternPosition < 0 || p->patternPosition > n) p->patternPosition = 1;
    // When the pattern changed too, the next branch shows it, so showing it here as well would do
    // the work twice.
    if (!patternChanged) _XmFileSDShowPattern(w);
    rescan = true;
  }
  if (patternChanged) {
    // A nonzero result rings the bell, but not before the desk is managed, so values set while a
    // program is still building its window stay silent.
    if (XmFileSDSetUserPattern(&p->sets, p->pattern) && XtIsManaged(w)) XjtBell(w);
    _XmFileSDShowPattern(w);
    rescan = true;
  }
  // Also true when the position was corrected above. A described set is selected in the combo box
  // without notifying; otherwise the field shows the raw pattern and can be edited.
  if (p->patternPosition != o->patternPosition) {
    if (p->patternPosition < 0) p->patternPosition = 0;
    if (p->patternPosition > p->sets.count) p->patternPosition = p->sets.count;
    if (p->filterComboBox && p->patternPosition > 0)
      XjtComboBoxSelectPos(p->filterComboBox, p->patternPosition, False);
    else if (p->filterText) {
      XmTextSetString(p->filterText, p->pattern);
      XmTextSetEditable(p->filterText, True);
    }
    rescan = true;
  }
  takeString(&p->fullInfoLayoutString, o->fullInfoLayoutString);
  if (p->fullInfoLayoutString != o->fullInfoLayoutString && p->fileList && XtIsRealized(p->fileList))
    XmPrjTreeSetColumnsLayoutString(p->fileList, p->fullInfoLayoutString);
  // A sort given to the desk is the detailed list's sort.
  if ((p->sortColumn != o->sortColumn || p->sortDirection != o->sortDirection) && p->fileList &&
      XmPrjTreeGetSortColumn(p->fileList, NULL) >= 0) {
    // Reached only when the list reports a sort column of 0 or more. Both values are set together
    // and the items then sorted once, also when just one of the two changed.
    XtVaSetValues(p->fileList, XmNsortColumn, p->sortColumn, XmNsortDirection, p->sortDirection, NULL);
    XmPrjTreeSortItems(p->fileList, True);
  }
  // Equal pointers mean the resource was not set. Unlike with takeString, an empty title is not
  // ignored here: it brings back the default. The copy is made before the old title is freed.
  if (p->titleString != o->titleString) {
    p->titleString = copyOr(p->titleString, "%s   (%d) Nodes");
    XtFree(o->titleString);
  }
  // NULL is a valid new value here and clears the text field, which is why takeString is not used.
  if (p->selectionTextString != o->selectionTextString) {
    p->selectionTextString = p->selectionTextString ? XtNewString(p->selectionTextString) : NULL;
    XtFree(o->selectionTextString);
    if (p->selectionText) _XmFileSDWriteSelectionText(w, p->selectionTextString ? p->selectionTextString : "");
  }
  // When the representation changes as well, the branch below relabels the button, so this one
  // leaves it alone.
  if (p->infoLabelStrings != o->infoLabelStrings && p->representation == o->representation)
    _XmFileSDRelabelInfo(w);
  if (p->representation != o->representation) {
    // An invalid value puts the old representation back, not the default, so the display is left
    // as it was.
    if (!XmRepTypeValidValue(representationId, p->representation, w)) p->representation = o->representation;
    else {
      // Before the desk is realized, or while a scan is pending, the panes are not switched here;
      // just the field and the button label change.
      if (XtIsRealized(w) && !p->rescanTimer) _XmFileSDRepresent(w);
      _XmFileSDRelabelInfo(w);
    }
  }
  // A new directory builds the tree again and so takes the place of the rescan. Without a current
  // directory there is nothing to scan again.
  if (takeString(&p->directory, o->directory)) _XmFileSDBuildTree(w, p->directory);
  else if (rescan && p->currentDir) _XmFileSDRescan(w, True);
  // Asks Xt for no redraw of the desk; the children that were changed repaint themselves.
  return False;
}

// ---------------------------------------------------------------- class record


XmFileSelectionDeskClassRec xmFileSelectionDeskClassRec = {
  { // core
    (WidgetClass)&xmFormClassRec, (String) "XmFileSelectionDesk", sizeof(XmFileSelectionDeskRec),
    ClassInitialize, NULL, False, Initialize, NULL, Realize, actions, XtNumber(actions), resources,
    XtNumber(resources), NULLQUARK, True, XtExposeCompressMaximal, False, False, Destroy, XtInheritResize,
    XtInheritExpose, SetValues, NULL, XtInheritSetValuesAlmost, NULL, NULL, XtVersion, NULL,
    XtInheritTranslations, XtInheritQueryGeometry, XtInheritDisplayAccelerator, (XtPointer)&baseClassExtRec},
  { // composite
    XtInheritGeometryManager, ChangeManaged, InsertChild, DeleteChild, NULL},
  { // constraint: the form's
    NULL, 0, sizeof(XmFormConstraintRec), NULL, NULL, NULL, NULL},
  { // manager
    XtInheritTranslations, synResources, XtNumber(synResources), NULL, 0, XmInheritParentProcess, NULL},
  { // bulletin board
    False, NULL, XmInheritFocusMovedProc, NULL},
  { // form
    NULL},
  { // file selection desk
    NULL},
};

WidgetClass xmFileSelectionDeskWidgetClass = (WidgetClass)&xmFileSelectionDeskClassRec;

// ---------------------------------------------------------------- public functions

Widget XmCreateFileSelectionDesk(Widget parent, String name, ArgList args, Cardinal count) {
  // The desk is returned unmanaged, as usual for Motif create functions.
  return XtCreateWidget(name, xmFileSelectionDeskWidgetClass, parent, args, count);
}

// Runs when the window manager asks to close the dialog. With a cancel button it goes through the
// button's own action, so the effect is that of a click. Without one, the cancel callbacks are
// called directly; if there are none either, the request is ignored.
static void dialogCancel(Widget, XtPointer desk, XtPointer) {
  Widget d = (Widget)desk;
  XmFileSelectionDeskPart *p = &FSD(d);
  if (p->cancelButton) XtCallActionProc(p->cancelButton, (String) "ArmAndActivate", NULL, NULL, 0);
  else if (p->cancelCallback) {
    XmFileSelectionDeskCallbackStruct cbs;
    _XmFileSDFillCallback(d, &cbs, XmCR_CANCEL, NULL);
    XtCallCallbackList(d, p->cancelCallback, &cbs);
  }
}

// The directory may have changed while the dialog was hidden, so it is compared with the disk each
// time the dialog is mapped.
static void dialogMapped(Widget w, XtPointer, XtPointer) {
  if (directoryChanged(FSD(w).currentDir)) _XmFileSDRescan(w, True);
}

// Destroying the desk alone would leave an empty dialog shell behind. If the destruction began at
// the shell, it is already marked and must not be destroyed a second time.
static void destroyShell(Widget, XtPointer shell, XtPointer) {
  Widget s = (Widget)shell;
  if (!s->core.being_destroyed) XtDestroyWidget(s);
}

Widget XmCreateFileSelectionDeskDialog(Widget parent, String name, ArgList args, Cardinal count) {
  char shellName[256];
  // The suffix takes six characters and the end one more, so a name longer than 249 characters is
  // cut. A NULL name gives "_popup".
  snprintf(shellName, sizeof shellName, "%s_popup", name ? name : "");
  ArgList all = (ArgList)XtCalloc(count + 3, sizeof(Arg));
  if (count) memcpy(all, args, count * sizeof(Arg));
  Cardinal n = count;
  // The increment is a separate statement because XtSetArg is a macro that uses its first argument
  // more than once.
  XtSetArg(all[n], XmNallowShellResize, False); n++;
  Widget shell = XmCreateDialogShell(parent, shellName, all, n);
  // Goes back to the end of the caller's arguments, so the shell's own setting is overwritten and
  // does not reach the desk. The shell and the desk both receive the caller's list, and each
  // ignores the resources it does not know.
  n = count;
  XtSetArg(all[n], XmNmarginWidth, 2); n++;
  XtSetArg(all[n], XmNmarginHeight, 2); n++;
  Widget desk = XtCreateWidget(name, xmFileSelectionDeskWidgetClass, shell, all, n);
  XtFree((char *)all);
  XtAddCallback(desk, XmNmapCallback, dialogMapped, NULL);
  XtAddCallback(desk, XmNdestroyCallback, destroyShell, shell);
  // Stops the shell from acting on a close request by itself, which leaves the decision to
  // dialogCancel.
  XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, NULL);
  Atom del = XmInternAtom(XtDisplay(shell), (String) "WM_DELETE_WINDOW", False);
  XmAddWMProtocolCallback(shell, del, dialogCancel, desk);
  return desk;
}

// The search begins at the parent, so a desk passed in is not found itself; deskOf tests for that
// case first. It ends at the nearest shell, so a widget inside a popup shell of the desk gives
// NULL.
Widget XmFindFileSelectionDeskByChild(Widget w) {
  if (!w) return NULL;
  for (Widget p = XtParent(w); p && !XtIsShell(p); p = XtParent(p))
    if (XmIsFileSelectionDesk(p)) return p;
  return NULL;
}

// The 0 for another widget is also the number of the name-only representation, so a caller that
// needs to tell them apart must check the class first.
unsigned char XmFileSelectionDeskGetRepresentation(Widget desk) {
  return isDesk(desk) ? FSD(desk).representation : 0;
}

// The return value tells whether the widget is a desk, not whether the directory was shown: a
// refused path rings the bell and still gives 1. A NULL path is handled like an empty one.
int XmFileSelectionDeskShowDirectory(Widget desk, const char *path) {
  if (!isDesk(desk)) return 0;
  char *expanded = XjtExpandTilde(path ? path : "");
  char buf[PATH_MAX];
  const char *use = XmFileSDNormalizePath(expanded, buf);
  if (!use) {
    XjtBell(desk);
    // A path that cannot be normalised is still tried as typed. The expanded string may therefore
    // be in use until the end and is freed last.
    use = expanded;
  }
  struct stat st;
  if (stat(use, &st) == 0 && S_ISDIR(st.st_mode)) _XmFileSDBuildTree(desk, use);
  else XjtBell(desk);
  XtFree(expanded);
  return 1;
}

// Counts the marked items in whichever pane is in use. It does not fall back to the current item
// as XmFileSelectionDeskGetSelectedItems does, so the two can disagree.
int XmFileSelectionDeskGetSelectedItemsCount(Widget desk) {
  if (!isDesk(desk)) return 0;
  XmFileSelectionDeskPart *p = &FSD(desk);
  if (p->filePane == p->fileDesk && p->fileDesk) return XmPrjDeskGetSelectedItemsCount(p->fileDesk);
  if (p->filePane == p->fileList && p->fileList) return (int)XmPrjTreeGetSelectedItemsCount(p->fileList);
  return 0;
}

// Returns a new string that the caller frees. One trailing slash is removed: "/usr/" becomes
// "/usr", while "/" has length 1 and stays whole. The path must not be NULL.
char *_XmFileSDWithoutSlash(const char *path) {
  char *s = XtNewString(path);
  size_t n = strlen(s);
  if (n > 1 && s[n - 1] == '/') s[n - 1] = 0;
  return s;
}

// For a desk, the caller receives an allocated array even when nothing is selected, and frees each
// path and then the array with XtFree. For another widget the array pointer is set to NULL and the
// result is 0.
int XmFileSelectionDeskGetSelectedItems(Widget desk, char ***out) {
  if (out) *out = NULL;
  if (!isDesk(desk) || !out) return 0;
  XmFileSelectionDeskPart *p = &FSD(desk);
  std::vector<XmFileSDItem *> items;
  if (p->filePane && p->filePane == p->fileDesk) {
    l_node **nodes = NULL;
    int n = XmPrjDeskGetSelectedItems(p->fileDesk, &nodes);
    for (int i = 0; i < n; i++) items.push_back((XmFileSDItem *)XmPrjDeskGetClientDataFromItem(nodes[i]));
    // Frees just the array of pointers; the nodes still belong to the icon desk.
    XtFree((char *)nodes);
    // With no items marked, the icon desk's single selected item is used instead. The detailed
    // list has no such fallback.
    if (items.empty()) {
      l_node *cur = XmPrjDeskGetSelectedItem(p->fileDesk);
      if (cur) items.push_back((XmFileSDItem *)XmPrjDeskGetClientDataFromItem(cur));
    }
  } else if (p->filePane && p->filePane == p->fileList) {
    XtPointer *list = NULL;
    int n = XmPrjTreeGetSelectedUserList(p->fileList, &list);
    for (int i = 0; i < n; i++) items.push_back((XmFileSDItem *)list[i]);
    XtFree((char *)list);
  }
  int count = 0;
  // The extra zeroed slot ends the list with a NULL, so callers can walk it without the count.
  char **paths = (char **)XtCalloc(items.size() + 1, sizeof(char *));
  for (XmFileSDItem *it : items)
    if (it) paths[count++] = _XmFileSDWithoutSlash(it->path);
  *out = paths;
  // Entries without a record were skipped, so this can be less than the number of items collected.
  return count;
}

// Works in place and returns its argument, so nothing is allocated. White space is dropped
// everywhere, not just at the ends: "a b c " becomes "abc". The write position never passes the
// read position, so no character is lost before it is read. The cast is needed because isspace is
// undefined for negative values, which plain char can give for non-ASCII bytes.
char *XjtRemoveAllSpaces(char *s) {
  if (!s) return s;
  char *to = s;
  for (char *from = s; *from; from++)
    if (!isspace((unsigned char)*from)) *to++ = *from;
  *to = 0;
  return s;
}
