// XmFileSelectionDesk: children and layout, the filter and selection rows,
// the action area and its callbacks, the default button, and the filter
// box procedures.
#include <Xm/XmP.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/PushB.h>
#include <Xm/SashP.h>
#include <Xm/ScrolledW.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "base/i18n.h"
#include "base/paths.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "toolkit/later.h"
#include "toolkit/paned.h"
#include "toolkit/widgetutil.h"
#include "widgets/ComboBox.h"
#include "widgets/FileSDP.h"

// ---------------------------------------------------------------- call data

void _XmFileSDFillCallback(Widget w, XmFileSelectionDeskCallbackStruct *cbs, int reason, XEvent *ev) {
  XmFileSelectionDeskPart *p = &FSD(w);
  // Clearing first means every field not set below reaches the callback as NULL, so a callback
  // must test path, name and stat before using them.
  memset(cbs, 0, sizeof *cbs);
  cbs->reason = reason;
  cbs->event = ev;
  XmFileSDItem *it = p->lastChosen;
  if (it) {
    cbs->path = it->path;
    // The strings are borrowed from the item and its directory record, not copied; the receiver
    // must neither free them nor keep them past a rescan.
    cbs->directory = it->dir ? it->dir->path : NULL;
    cbs->name = it->name;
    cbs->stat = it->st;
  } else if (p->currentDir) {
    // With no chosen entry only the directory is known, so path, name and stat stay NULL.
    cbs->directory = p->currentDir->path;
  }
}

// Does nothing on a desk built without a selection row. The insertion point goes to the end so
// that a path longer than the field shows its last part, the entry's name.
void _XmFileSDWriteSelectionText(Widget w, const char *text) {
  XmFileSelectionDeskPart *p = &FSD(w);
  if (!p->selectionText) return;
  XmTextSetString(p->selectionText, (char *)text);
  XmTextSetInsertionPosition(p->selectionText, XmTextGetLastPosition(p->selectionText));
}

// ---------------------------------------------------------------- default button

void _XmFileSDSetDefaultButton(Widget w, Widget button) {
  // Ignores a NULL button and a desk without an action area, so callers may pass p->okButton or
  // p->filterButton without testing them.
  if (button && FSD(w).actionArea) XtVaSetValues(w, XmNdefaultButton, button, NULL);
}

// A directory makes Filter the default button, except when the desk selects only directories,
// where a directory is itself a valid answer for OK. Files, a NULL item and a desk without a
// Filter button all give OK.
void _XmFileSDDefaultButtonForItem(Widget w, XmFileSDItem *item) {
  XmFileSelectionDeskPart *p = &FSD(w);
  bool filter = item && item->isDir && p->filterButton && p->selectionDeskType != XmSELECT_ONLY_DIRS;
  _XmFileSDSetDefaultButton(w, filter ? p->filterButton : p->okButton);
}

// ---------------------------------------------------------------- action area

static XmString translated(const char *text) {
  // The caller owns the returned string and frees it once the widget has been given it; Motif
  // widgets keep their own copy.
  return XmStringCreateLocalized(tvi18n_gettext(text ? text : ""));
}

// The label names the mode a press leads to, not the current one: in the detail table it is string
// 0 or "Brief Info", otherwise string 1 or "Full Info". The custom strings count only when both
// are present. The result is borrowed and still untranslated.
static const char *infoLabel(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  bool detail = p->representation == XmREPRESENTATION_DETAIL;
  if (p->infoLabelStrings && p->infoLabelStrings[0] && p->infoLabelStrings[1])
    return p->infoLabelStrings[detail ? 0 : 1];
  return detail ? "Brief Info" : "Full Info";
}

// Asks for the preferred width, which can differ from the current one while the button's size is
// fixed. The current width serves when the widget states no preference.
static Dimension widthOf(Widget c) {
  XtWidgetGeometry g;
  XtQueryGeometry(c, NULL, &g);
  return (g.request_mode & CWWidth) ? g.width : c->core.width;
}

// Gives all buttons one width: the widest plus a share for the longest label.
static void equalButtonWidths(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  Dimension widest = 0;
  // Starting at 1 keeps the division below defined when there are no buttons or all labels are
  // empty.
  size_t longest = 1;
  for (int i = 0; i < p->actionButtonCount; i++) {
    Widget b = p->actionButtons[i];
    // The button may follow its label only while it is being measured. Switching recomputeSize off
    // again keeps a later label change from breaking the common width.
    XtVaSetValues(b, XmNrecomputeSize, True, NULL);
    widest = std::max(widest, widthOf(b));
    XtVaSetValues(b, XmNrecomputeSize, False, NULL);
    XmString s = NULL;
    XtVaGetValues(b, XmNlabelString, &s, NULL);
    // Motif hands out a copy of the label string here, so it has to be freed, as does the unparsed
    // text.
    if (s) {
      char *t = (char *)XmStringUnparse(s, NULL, XmCHARSET_TEXT, XmCHARSET_TEXT, NULL, 0, XmOUTPUT_ALL);
      longest = std::max(longest, strlen(t));
      XtFree(t);
      XmStringFree(s);
    }
  }
  // The extra is about one average character of the longest label, counted in bytes. For example,
  // a widest button of 80 pixels and a longest label of 8 bytes give 80 + 80 / 8 = 90 for every
  // button.
  Dimension width = (Dimension)(widest + widest / longest);
  for (int i = 0; i < p->actionButtonCount; i++) XtVaSetValues(p->actionButtons[i], XmNwidth, width, NULL);
}

// Has to run after the representation has changed, because infoLabel() reads the current one.
// Without an Info button there is nothing to update.
void _XmFileSDRelabelInfo(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  if (!p->infoButton) return;
  XmString s = translated(infoLabel(w));
  XtVaSetValues(p->infoButton, XmNlabelString, s, NULL);
  XmStringFree(s);
  // The width is noted before recomputeSize is switched on, since that switch can already resize
  // the button.
  Dimension now = p->infoButton->core.width;
  XtVaSetValues(p->infoButton, XmNrecomputeSize, True, NULL);
  Dimension wanted = widthOf(p->infoButton);
  XtVaSetValues(p->infoButton, XmNrecomputeSize, False, NULL);
  // Keeps the buttons equal without measuring them all again. With buttons of 90 pixels, a label
  // that wants 104 widens every button to 104, while one that wants 70 puts Info back to the OK
  // button's 90. The common width can therefore grow here but not shrink.
  if (wanted > now) {
    for (int i = 0; i < p->actionButtonCount; i++) XtVaSetValues(p->actionButtons[i], XmNwidth, wanted, NULL);
  } else {
    Dimension other = p->okButton ? p->okButton->core.width : now;
    XtVaSetValues(p->infoButton, XmNwidth, other, NULL);
  }
}

static void doOk(Widget w, XEvent *ev);

// One callback serves the whole action area: the closure carries the FSD_BUTTON_ code given in
// createActionArea(), and the desk is found by walking up from the button.
static void buttonActivated(Widget button, XtPointer closure, XtPointer call) {
  Widget w = XmFindFileSelectionDeskByChild(button);
  if (!w) return;
  XmFileSelectionDeskPart *p = &FSD(w);
  // Until a current directory exists, every button is without effect, Cancel included; the code
  // below and doOk() use currentDir without testing it again.
  if (!p->currentDir) return;
  XEvent *ev = call ? ((XmAnyCallbackStruct *)call)->event : NULL;
  // The stored selection string becomes the current directory's path before any application
  // callback runs, whichever button was pressed. XtFree accepts NULL, so the first press needs no
  // special case.
  XtFree(p->selectionTextString);
  p->selectionTextString = XtNewString(p->currentDir->path);
  XmFileSelectionDeskCallbackStruct cbs;
  switch ((int)(long)closure) {
    case FSD_BUTTON_OK:
      doOk(w, ev);
      break;
    case FSD_BUTTON_CANCEL:
      _XmFileSDFillCallback(w, &cbs, XmCR_CANCEL, ev);
      XtCallCallbackList(w, p->cancelCallback, &cbs);
      break;
    case FSD_BUTTON_FILTER:
      _XmFileSDFillCallback(w, &cbs, XmCR_FSD_FILTER, ev);
      XtCallCallbackList(w, p->filterCallback, &cbs);
      // The application's callbacks run first, then the pattern is applied and the pane rescanned.
      // False marks this as no Return key press, yet typed text is still read if the box is
      // editable at that moment.
      if (p->filterComboBox) XmFileSDShowNewPattern(w, p->filterComboBox, False, ev);
      break;
    case FSD_BUTTON_INFO:
      _XmFileSDFillCallback(w, &cbs, XmCR_FSD_INFO, ev);
      XtCallCallbackList(w, p->infoCallback, &cbs);
      // Going through the resource makes the widget's own set_values code handle the change. The
      // switch is not symmetrical: a desk showing small icons or names only goes to the detail
      // table and comes back with large icons.
      XtVaSetValues(w, XmNrepresentation,
                    p->representation == XmREPRESENTATION_DETAIL ? XmREPRESENTATION_LARGE_ICONS
                                                                 : XmREPRESENTATION_DETAIL,
                    NULL);
      // The pane is looked up only after the representation has been set, so the focus goes to
      // whichever pane the desk has by then.
      if (p->filePane) XmProcessTraversal(p->filePane, XmTRAVERSE_CURRENT);
      break;
    case FSD_BUTTON_NEW_FILE:
      _XmFileSDFillCallback(w, &cbs, XmCR_FSD_NEW_FILE, ev);
      XtCallCallbackList(w, p->newFileCallback, &cbs);
      break;
    case FSD_BUTTON_HELP:
      _XmFileSDFillCallback(w, &cbs, XmCR_HELP, ev);
      // The help list is the one inherited from Motif's manager class; the desk part has no list
      // of its own.
      XtCallCallbackList(w, ((XmManagerWidget)w)->manager.help_callback, &cbs);
      break;
  }
}

// Finds the name first, then either changes directory, reports no match or calls the OK callbacks.
// The name is an allocated copy from here on, and each way out has to free it.
static void doOk(Widget w, XEvent *ev) {
  XmFileSelectionDeskPart *p = &FSD(w);
  char *name = NULL;
  // A visible selection field takes precedence over the chosen entry, even when the field is
  // empty. Only a desk without that field, or with it unmanaged, falls back to lastChosen.
  if (p->selectionText && XtIsManaged(p->selectionText)) {
    char *typed = XmTextGetString(p->selectionText);
    char *expanded = XjtExpandTilde(typed);
    XtFree(typed);
    char buf[PATH_MAX];
    // When the path cannot be normalised the expanded text is used as it is, and ownership passes
    // to name; otherwise the expanded text is freed and name holds a copy of the buffer.
    if (expanded && *expanded && XmFileSDNormalizePath(expanded, buf)) {
      name = XtNewString(buf);
      XtFree(expanded);
    } else {
      name = expanded;
    }
  } else if (p->lastChosen) {
    name = XtNewString(p->lastChosen->path);
  }
  // On a desk that selects only files a directory never completes the dialog: the current one is
  // merely written back to the field, another one is opened.
  if (p->selectionDeskType == XmSELECT_ONLY_FILES && name && *name) {
    std::string dir = p->currentDir->path;
    // Directory paths end in "/", typed names normally do not, so the slash is dropped for the
    // comparison: "/home/" becomes "/home". The root "/" has size 1 and is kept whole.
    if (dir.size() > 1) dir.pop_back();
    struct stat st;
    if (dir == name) {
      _XmFileSDWriteSelectionText(w, name);
      XtFree(name);
      return;
    }
    if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) {
      XmFileSelectionDeskShowDirectory(w, name);
      XtFree(name);
      return;
    }
  }
  XmFileSelectionDeskCallbackStruct cbs;
  // No match means that no name was found at all, or that the field is empty while the desk holds
  // at most one item. An empty field with more items goes on to the OK callbacks.
  if (!name || (!*name && p->itemCount <= 1)) {
    _XmFileSDFillCallback(w, &cbs, XmCR_NO_MATCH, ev);
    XtCallCallbackList(w, p->noMatchCallback, &cbs);
    XtFree(name);
    return;
  }
  _XmFileSDFillCallback(w, &cbs, XmCR_OK, ev);
  // Declared outside the block below because cbs.path points into it while the callbacks run.
  std::string path;
  // The call data already describes lastChosen. It is replaced only when the name differs from
  // that entry, so typing the chosen entry's exact path still delivers its stat record.
  if (!p->lastChosen || strcmp(name, p->lastChosen->path) != 0) {
    if (name[0] == '/') path = name;
    else path = std::string(p->currentDir->path) + "/" + name;
    cbs.path = (char *)path.c_str();
    cbs.directory = p->currentDir->path;
    cbs.name = name;
    cbs.event = NULL;
    // A typed name has no item behind it; a NULL stat tells the callback so.
    cbs.stat = NULL;
  }
  XtCallCallbackList(w, p->okCallback, &cbs);
  // Must come after the callbacks, because cbs.name may be this very string.
  XtFree(name);
}

// One row of the action area's table: the widget name of a button and the code that both selects
// its label and slot and reaches buttonActivated() as closure.
struct ButtonDesc {
  const char *name;
  int code;
};

static void createActionArea(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  static const ButtonDesc buttons[] = {{"OK", FSD_BUTTON_OK},         {"Cancel", FSD_BUTTON_CANCEL},
                                       {"Filter", FSD_BUTTON_FILTER}, {"Info", FSD_BUTTON_INFO},
                                       {"NewFile", FSD_BUTTON_NEW_FILE}, {"Help", FSD_BUTTON_HELP}};
  // Left unmanaged; _XmFileSDCreateChildren() manages it once the rows exist, so the area is laid
  // out complete.
  p->actionArea = XtVaCreateWidget("fsdActionArea", xmFormWidgetClass, w, XmNleftAttachment, XmATTACH_FORM,
                                   XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, NULL);
  // The array has room for every button in the table, while actionButtonCount counts only those
  // really created. Loops over the array must use the count.
  p->actionButtons = (WidgetList)XtCalloc(XtNumber(buttons), sizeof(Widget));
  p->actionButtonCount = 0;
  Widget previous = NULL;
  for (const ButtonDesc &b : buttons) {
    const char *label = NULL;
    Widget *slot = NULL;
    switch (b.code) {
      case FSD_BUTTON_OK: label = p->okLabelString; slot = &p->okButton; break;
      case FSD_BUTTON_CANCEL: label = p->cancelLabelString; slot = &p->cancelButton; break;
      case FSD_BUTTON_FILTER:
        // This continue belongs to the for loop: the button is skipped, its slot is not set, and
        // the next button attaches to the last one created. Users of the optional buttons
        // therefore test for NULL.
        if (!p->filterAppearance) continue;
        label = p->filterButtonLabelString; slot = &p->filterButton; break;
      case FSD_BUTTON_INFO:
        if (!p->useExtendedInfoMode) continue;
        label = infoLabel(w); slot = &p->infoButton; break;
      case FSD_BUTTON_NEW_FILE:
        if (!p->useNewFileButton) continue;
        label = p->newFileLabelString; slot = &p->newFileButton; break;
      default: label = p->helpLabelString; slot = &p->helpButton; break;
    }
    XmString s = translated(label);
    // Each button hangs on the right side of the one before it; the first has no predecessor and
    // attaches to the form.
    Widget button = XtVaCreateManagedWidget(
        b.name, xmPushButtonWidgetClass, p->actionArea, XmNlabelString, s, XmNdefaultButtonShadowThickness, 1,
        XmNmarginHeight, 4, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
        previous ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, previous, XmNleftOffset, 5, NULL);
    XmStringFree(s);
    XtAddCallback(button, XmNactivateCallback, buttonActivated, (XtPointer)(long)b.code);
    *slot = button;
    p->actionButtons[p->actionButtonCount++] = button;
    previous = button;
  }
  // The last (Help) stands at the right edge with the buttons' one width.
  XtVaSetValues(previous, XmNleftAttachment, XmATTACH_NONE, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 5,
                NULL);
  // Has to wait until all buttons exist, since the common width depends on the widest. The minimum
  // shell width below in turn relies on the result.
  equalButtonWidths(w);
  XtVaSetValues(w, XmNcancelButton, p->cancelButton, XmNdefaultButton, p->okButton, NULL);
  Widget parent = XtParent(w);
  if (parent && XtIsWMShell(parent)) {
    // The values start at -1, so a shell that has no minimum counts as smaller than any wanted
    // size.
    int minWidth = -1, minHeight = -1;
    XtVaGetValues(parent, XmNminWidth, &minWidth, XmNminHeight, &minHeight, NULL);
    int count = p->actionButtonCount;
    // Each button takes its width plus the offset of 5, and 10 pixels are added for the margins.
    // Four buttons of 90 pixels give 4 * 95 + 10 = 390.
    int wantW = count * (p->okButton->core.width + 5) + 10;
    XtWidgetGeometry g;
    XtQueryGeometry(p->okButton, NULL, &g);
    int wantH = g.height + (p->titleFrame ? p->titleFrame->core.height : 0) + 8;
    // Minimums are only raised, so a larger value set by the application stays in force.
    if (minWidth < wantW) XtVaSetValues(parent, XmNminWidth, wantW, NULL);
    if (minHeight < wantH) XtVaSetValues(parent, XmNminHeight, wantH, NULL);
  }
}

// ---------------------------------------------------------------- filter box

static void filterChosen(Widget combo, XtPointer desk, XtPointer call) {
  // The call data may be NULL, which counts as a choice without Return. XmCR_ACTIVATE is what
  // marks text confirmed with Return.
  XjtComboBoxCallbackStruct *cbs = (XjtComboBoxCallbackStruct *)call;
  XmFileSDShowNewPattern((Widget)desk, combo, cbs && cbs->reason == XmCR_ACTIVATE, cbs ? cbs->event : NULL);
}

static void filterLosingFocus(Widget combo, XtPointer desk, XtPointer) {
  XmFileSDSetRealPattern((Widget)desk, XjtComboBoxGetText(combo));
}

static void filterPoppedDown(Widget, XtPointer desk, XtPointer) {
  Widget d = (Widget)desk;
  if (FSD(d).filterText) XmFileSDRestorePatternAfterComboBox(d, FSD(d).filterText);
}

// The default button follows the focus: Filter while the filter text has it, OK again once the
// selection text gets it (selectionFocus).
static void filterFocus(Widget, XtPointer desk, XtPointer) {
  Widget d = (Widget)desk;
  if (FSD(d).filterButton) _XmFileSDSetDefaultButton(d, FSD(d).filterButton);
}

static void selectionFocus(Widget, XtPointer desk, XtPointer) {
  Widget d = (Widget)desk;
  _XmFileSDSetDefaultButton(d, FSD(d).okButton);
}

int XmFileSDCreateFilterPatternsData(Widget w, XmString **out) {
  if (out) *out = NULL;
  if (!w || !XmIsFileSelectionDesk(w)) return 0;
  XmFileSelectionDeskPart *p = &FSD(w);
  int bad = 0;
  int n = XmFileSDBuildPatternSets(&p->sets, p->pattern, p->patternsDescription, &bad);
  // Bad patterns are signalled only on a managed desk, so building the sets while the desk is
  // being created stays silent.
  if (bad && XtIsManaged(w)) XjtBell(w);
  if (out) {
    // Set numbers start at 1 because set 0 is the user's own pattern, while the table starts at 0:
    // set 1 lands in table[0]. The extra zeroed element leaves a NULL at the end.
    XmString *table = (XmString *)XtCalloc(n + 1, sizeof(XmString));
    for (int i = 1; i <= n; i++) table[i - 1] = XmStringCreateLocalized(p->sets.sets[i].description);
    *out = table;
  }
  return n;
}

char *XmFileSDGetFilterPatternString(Widget w, int *position) {
  if (!w || !XmIsFileSelectionDesk(w)) return NULL;
  XmFileSelectionDeskPart *p = &FSD(w);
  if (position) *position = p->patternPosition;
  // Position 0 is valid and means the user pattern. Without sets, or with a position outside 0 to
  // count, the pattern resource stands in, which may be NULL.
  if (!p->sets.sets || p->patternPosition < 0 || p->patternPosition > p->sets.count) return p->pattern;
  return p->sets.sets[p->patternPosition].patternText;
}

void XmFileSDSetRealPattern(Widget w, Widget text) {
  if (!w || !XmIsFileSelectionDesk(w) || !text || !XtIsRealized(w) || !XtIsManaged(w)) return;
  XmFileSelectionDeskPart *p = &FSD(w);
  // Ends editing: the text is locked, its cursor hidden and the active set's description written
  // back over anything typed but not confirmed. For set 0 the text is left alone, as it is itself
  // the pattern.
  XmTextSetEditable(text, False);
  XtVaSetValues(text, XmNcursorPositionVisible, False, NULL);
  if (p->patternPosition > 0 && p->patternPosition <= p->sets.count)
    XmTextSetString(text, p->sets.sets[p->patternPosition].description);
}

void _XmFileSDShowPattern(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  int set = 0;
  // A non-empty pattern wins over patternPosition. If it belongs to a known set that set is
  // selected; otherwise it becomes set 0 and is shown in an editable field. Only an empty or NULL
  // pattern lets the stored position count.
  if (p->pattern && *p->pattern) {
    set = XmFileSDFindSet(&p->sets, p->pattern);
    if (set == 0) {
      XmFileSDSetUserPattern(&p->sets, p->pattern);
      if (p->filterText) {
        XmTextSetString(p->filterText, p->pattern);
        XmTextSetEditable(p->filterText, True);
      }
    }
  } else {
    set = p->patternPosition;
  }
  p->patternPosition = set;
  if (p->filterComboBox && set > 0) XjtComboBoxSelectPos(p->filterComboBox, set, False);
}

void XmFileSDShowNewPattern(Widget w, Widget combo, Boolean fromReturn, XEvent *ev) {
  if (!w || !XmIsFileSelectionDesk(w)) return;
  XmFileSelectionDeskPart *p = &FSD(w);
  // While FSD_PANE_DEFAULT_ACTION is set the pattern is left alone and no rescan is started.
  if (p->flags & FSD_PANE_DEFAULT_ACTION) return;
  // COMBO may be NULL: then the desk's own filter text and stored position are used, and typed
  // text is not matched against the sets.
  Widget text = combo ? XjtComboBoxGetText(combo) : p->filterText;
  int position = p->patternPosition;
  if (combo) XtVaGetValues(combo, XmNselectedPosition, &position, NULL);
  // Typed text (the box is editable while the user pattern is shown or
  // being typed) chooses the set whose patterns it names, else set 0.
  if (text && combo && (fromReturn || XmTextGetEditable(text))) {
    char *typed = XmTextGetString(text);
    position = XmFileSDFindSet(&p->sets, typed);
    XtFree(typed);
    if (position > 0) XjtComboBoxSelectPos(combo, position, False);
    // Return with Control held stops here: the matching entry is selected in the box, but the
    // desk's pattern and position stay as they were and nothing is rescanned.
    if (fromReturn && ev && (ev->type == KeyPress || ev->type == KeyRelease) && (ev->xkey.state & ControlMask))
      return;
  }
  if (text) XmTextSetEditable(text, False);
  // A position the sets do not have falls back to the user pattern, which keeps the index below in
  // range.
  if (position < 0 || position > p->sets.count) position = 0;
  p->patternPosition = position;
  if (position > 0) {
    const char *pt = p->sets.sets[position].patternText;
    // The set keeps its own text, so the desk stores a copy, and only when the pattern really
    // differs.
    if (!p->pattern || strcmp(pt, p->pattern) != 0) {
      XtFree(p->pattern);
      p->pattern = XtNewString(pt);
    }
  } else if (text) {
    char *typed = XmTextGetString(text);
    // A pattern that the sets reject rings the bell but is still stored below, so the desk shows
    // what the user typed.
    if (XmFileSDSetUserPattern(&p->sets, typed) && XtIsManaged(w)) XjtBell(w);
    if (!p->pattern || strcmp(typed, p->pattern) != 0) {
      XtFree(p->pattern);
      p->pattern = XtNewString(typed);
    }
    XtFree(typed);
  }
  // The rescan happens even when the pattern is unchanged, so pressing Filter also refreshes the
  // listing.
  _XmFileSDRescan(w, True);
  if (p->filePane) XmProcessTraversal(p->filePane, XmTRAVERSE_CURRENT);
}

static void restorePattern(Widget desk, Widget text) {
  XmFileSelectionDeskPart *p = &FSD(desk);
  if (p->patternPosition == 0 && p->sets.sets && text)
    XmTextSetString(text, p->sets.sets[0].patternText ? p->sets.sets[0].patternText : (char *)"");
}

void XmFileSDRestorePatternAfterComboBox(Widget w, Widget text) {
  if (!w || !XmIsFileSelectionDesk(w)) return;
  // The restore waits until the application is idle, after the box has finished closing its list.
  // Since restorePattern() tests the position only then, a set chosen from the list in the
  // meantime keeps its text; only a desk still on set 0 gets the user pattern back.
  XjtWidgetLater(w, xjtWhenIdle, [w, text] { restorePattern(w, text); });
}

// ---------------------------------------------------------------- rows

static Dimension heightOf(Widget c) {
  XtWidgetGeometry g;
  XtQueryGeometry(c, NULL, &g);
  return (g.request_mode & CWHeight) ? g.height : c->core.height;
}

// The widget under the rows of a place: the tree's scrolled window or the
// right pane's form for the pane places, the paned window for the desk.
static Widget mainOf(Widget w, int appearance) {
  XmFileSelectionDeskPart *p = &FSD(w);
  switch (appearance) {
    case XmAPPEARANCE_ABOVE_DIR_TREE:
    case XmAPPEARANCE_UNDER_DIR_TREE:
      return p->dirTreeSW;
    case XmAPPEARANCE_ABOVE_FILE_DESK:
    case XmAPPEARANCE_UNDER_FILE_DESK:
      // A desk without a file pane has no right side, so rows meant for it gather around the tree
      // instead.
      return p->rightSWForm ? p->rightSWForm : p->dirTreeSW;
    default:
      return p->panedWindow ? p->panedWindow : p->dirTreeSW;
  }
}

// Must agree with mainOf(): a Form can attach only its own children to one another, so a row needs
// the same parent as the widget it is placed against. Without a file desk both side forms are NULL
// and everything sits directly in the desk.
static Widget rowParent(Widget w, int appearance) {
  XmFileSelectionDeskPart *p = &FSD(w);
  switch (appearance) {
    case XmAPPEARANCE_ABOVE_DIR_TREE:
    case XmAPPEARANCE_UNDER_DIR_TREE:
      return p->leftForm ? p->leftForm : w;
    case XmAPPEARANCE_ABOVE_FILE_DESK:
    case XmAPPEARANCE_UNDER_FILE_DESK:
      return p->rightForm ? p->rightForm : w;
    default:
      return w;
  }
}

// Attaches one row (LABEL and FIELD at APPEARANCE); ANCHOR is the other
// row's field when both rows share the place.
static void placeRow(Widget w, int appearance, Widget label, Widget field, Widget anchor) {
  XmFileSelectionDeskPart *p = &FSD(w);
  // Half the height difference centres the label on its field: a field of 30 and a label of 20
  // give an offset of 5. A label taller than the field gets 0.
  int diff = std::max(0, ((int)heightOf(field) - (int)heightOf(label)) / 2);
  // Depends on the order of the XmAPPEARANCE_ values: 1 to 3 lie above, 4 to 6 under.
  bool above = appearance <= XmAPPEARANCE_ABOVE_FILE_DESK;
  bool desk = appearance == XmAPPEARANCE_ABOVE_DESK || appearance == XmAPPEARANCE_UNDER_DESK;
  Widget main = mainOf(w, appearance);
  XtVaSetValues(label, XmNleftAttachment, XmATTACH_FORM, NULL);
  XtVaSetValues(field, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, label, XmNrightAttachment,
                XmATTACH_FORM, NULL);
  if (above) {
    // The row hangs below the other row if they share the place, else below the title frame for
    // the whole desk, else at the top of its form.
    Widget top = anchor ? anchor : desk ? p->titleFrame : NULL;
    for (Widget c : {label, field}) {
      if (top) XtVaSetValues(c, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, top, NULL);
      else XtVaSetValues(c, XmNtopAttachment, XmATTACH_FORM, NULL);
    }
    XtVaSetValues(label, XmNtopOffset, diff, NULL);
    // Moves the main widget's edge to this row. When two rows share a place the second call
    // replaces the first one's attachment, giving title, selection row, filter row, main widget
    // from top to bottom.
    if (main) XtVaSetValues(main, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, field, NULL);
  } else {
    // The mirror image of the case above: the first row rests on the separator or the form's
    // bottom, and a second one stands on top of it, next to the main widget.
    Widget bottom = anchor ? anchor : desk ? p->separator : NULL;
    for (Widget c : {label, field}) {
      if (bottom) XtVaSetValues(c, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, bottom, NULL);
      else XtVaSetValues(c, XmNbottomAttachment, XmATTACH_FORM, NULL);
    }
    XtVaSetValues(label, XmNbottomOffset, diff, NULL);
    if (main) XtVaSetValues(main, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, field, NULL);
    // A negative indent is measured from the far end of the sash's edge, so a field 30 high gives
    // -30 and the sash stands that far from the end.
    if (appearance == XmAPPEARANCE_UNDER_FILE_DESK && p->panedWindow)
      XtVaSetValues(p->panedWindow, XmNsashIndent, -(int)heightOf(field), NULL);
  }
}

static void createRows(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  // The selection row has to be created before the filter row, which uses its field as anchor when
  // both share a place.
  if (p->selectionAppearance) {
    Widget parent = rowParent(w, p->selectionAppearance);
    XmString s = translated(p->selectionLabelString);
    p->selectionLabel = XtVaCreateManagedWidget("fsdSelectionLabel", xmLabelWidgetClass, parent,
                                                XmNlabelString, s, NULL);
    XmStringFree(s);
    p->selectionText = XtVaCreateManagedWidget(
        "fsdSelectionText", xmTextWidgetClass, parent, XmNrows, 1, XmNeditMode, XmSINGLE_LINE_EDIT, XmNvalue,
        p->selectionTextString ? p->selectionTextString : "", NULL);
    XmTextSetInsertionPosition(p->selectionText, XmTextGetLastPosition(p->selectionText));
    XtAddCallback(p->selectionText, XmNfocusCallback, selectionFocus, w);
    placeRow(w, p->selectionAppearance, p->selectionLabel, p->selectionText, NULL);
  }
  if (p->filterAppearance) {
    Widget parent = rowParent(w, p->filterAppearance);
    XmString s = translated(p->filterLabelString);
    p->filterLabel = XtVaCreateManagedWidget("fsdFilterLabel", xmLabelWidgetClass, parent, XmNlabelString, s,
                                             NULL);
    XmStringFree(s);
    p->filterComboBox = XtVaCreateManagedWidget("fsdFilterComboBox", xjtComboBoxWidgetClass, parent,
                                                XmNcomboBoxType, XjtDROP_DOWN_LIST, XmNshadowType, XmSHADOW_IN,
                                                NULL);
    // List position i must stand for set i, because XmFileSDShowNewPattern() uses the selected
    // position as set number. Set 0 is not listed. The sets must be built before this runs, or the
    // list stays empty.
    for (int i = 1; i <= p->sets.count; i++) {
      XmString d = XmStringCreateLocalized(p->sets.sets[i].description);
      XjtComboBoxAddItem(p->filterComboBox, d, 0, False);
      XmStringFree(d);
    }
    XtVaSetValues(p->filterComboBox, XmNselectedPosition, p->patternPosition, NULL);
    p->filterText = XjtComboBoxGetText(p->filterComboBox);
    if (p->filterText) {
      XtOverrideTranslations(p->filterText, _XmFileSDComboBoxTextTranslts);
      XtAddCallback(p->filterText, XmNfocusCallback, filterFocus, w);
    }
    XtAddCallback(p->filterComboBox, XmNselectionCallback, filterChosen, w);
    XtAddCallback(p->filterComboBox, XmNlosingFocusCallback, filterLosingFocus, w);
    Widget popup = XjtComboBoxGetShell(p->filterComboBox);
    // The closing of the list is watched on its popup shell, so that a user pattern can be put
    // back into the text.
    if (popup) XtAddCallback(popup, XmNpopdownCallback, filterPoppedDown, w);
    bool shared = p->selectionAppearance == p->filterAppearance;
    placeRow(w, p->filterAppearance, p->filterLabel, p->filterComboBox, shared ? p->selectionText : NULL);
  }
}

// ---------------------------------------------------------------- children

void _XmFileSDCreateChildren(Widget w) {
  // The order matters: panes and tree first, then title and action area, then the separators that
  // attach to them, then the rows, and the pattern last. The large containers are managed near the
  // end, when their contents are complete.
  XmFileSelectionDeskPart *p = &FSD(w);
  Widget treeParent = w;
  if (p->useFileDesk) {
    p->panedWindow = XtVaCreateWidget("fsdPanedW", xmPanedWindowWidgetClass, w, XmNtopAttachment, XmATTACH_FORM,
                                      XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                      XmNrightAttachment, XmATTACH_FORM, XmNorientation, p->paneOrientation,
                                      XmNspacing, 4, XmNmarginWidth, 0, XmNmarginHeight, 0,
                                      XmNhighlightThickness, 0, NULL);
    if (p->configureSash) XjtConfigureSash(p->panedWindow, False);
    p->leftForm = XtVaCreateManagedWidget("fsdLeftForm", xmFormWidgetClass, p->panedWindow, XmNwidth, 180, NULL);
    p->rightForm = XtVaCreateManagedWidget("fsdRightForm", xmFormWidgetClass, p->panedWindow, XmNwidth, 400, NULL);
    treeParent = p->leftForm;
  }
  // Twelve of the sixteen places are used; enlarge the array before adding more than four
  // resources.
  Arg a[16];
  Cardinal n = 0;
  XtSetArg(a[n], XmNcanSlam, True); n++;
  XtSetArg(a[n], XmNslamPolicy, 1); n++;
  XtSetArg(a[n], XmNselectedIcon, p->icons[FSD_ICON_TREE_DIR_OPEN]); n++;
  XtSetArg(a[n], XmNhPad, 2); n++;
  XtSetArg(a[n], XmNvPad, 0); n++;
  XtSetArg(a[n], XmNvisibleLines, 8); n++;
  XtSetArg(a[n], XmNuseSort, True); n++;
  XtSetArg(a[n], XmNtitleString, p->directoryTreeTitle); n++;
  XtSetArg(a[n], XmNnumColumns, 1); n++;
  XtSetArg(a[n], XmNvisualMode, 1); n++;
  XtSetArg(a[n], XmNdontMove, True); n++;
  XtSetArg(a[n], XmNtraversalOn, True); n++;
  p->dirTree = XmCreateScrolledTreeList(treeParent, (String) "fsdDirTree", a, n);
  // The tree lies inside a scrolled window, and that window is the form's child, so all
  // attachments go to it and not to the tree.
  p->dirTreeSW = XtParent(p->dirTree);
  XtVaSetValues(p->dirTreeSW, XmNtraversalOn, True, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment,
                XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
  XtOverrideTranslations(p->dirTree, _XmFileSDPanelsTranslts);
  XmPrjTreeSetColumnSortable(p->dirTree, 1, True);
  Pixel fg = 0, bg = 0;
  XtVaGetValues(p->dirTree, XmNforeground, &fg, XmNbackground, &bg, NULL);
  // (Pixel)-1 marks a colour nobody has set. It takes the tree's own colour, which is known only
  // after the tree is created, and must be settled before the right form below uses it.
  if (p->normalForeground == (Pixel)-1) p->normalForeground = fg;
  if (p->normalBackground == (Pixel)-1) p->normalBackground = bg;
  XtVaSetValues(p->dirTree, XmNforeground, p->normalForeground, XmNbackground, p->normalBackground,
                XmNactiveForeground, p->activeForeground, XmNactiveBackground, p->activeBackground, NULL);
  if (p->useFileDesk) {
    p->rightSWForm = XtVaCreateManagedWidget("fsdRightSWForm", xmFormWidgetClass, p->rightForm, XmNtopAttachment,
                                             XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                             XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                             XmATTACH_FORM, XmNbackground, p->normalBackground, NULL);
  }
  _XmFileSDHookTree(w);
  if (p->useFileDesk) _XmFileSDRegisterDropSite(w, p->dirTree);

  // A simple desk ends up without title, buttons or rows. Their fields stay unset, which is why
  // the procedures above test them first.
  if (p->style == XmFILE_SELECTION_USE_ACTION_AREA) {
    p->titleFrame = XtVaCreateManagedWidget("", xmFrameWidgetClass, w, XmNtopAttachment, XmATTACH_FORM,
                                            XmNtopOffset, 2, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                            XmATTACH_FORM, XmNshadowType, XmSHADOW_ETCHED_IN,
                                            XmNshadowThickness, 3, XmNmarginHeight, 0, NULL);
    XmString s = translated(" Scanning...");
    // With recomputeSize off, a new title text does not change the label's size and so does not
    // disturb the layout.
    p->title = XtVaCreateManagedWidget("fsdTitle", xmLabelWidgetClass, p->titleFrame, XmNmarginHeight, 0,
                                       XmNrecomputeSize, False, XmNalignment, XmALIGNMENT_CENTER,
                                       XmNtraversalOn, False, XmNlabelString, s, NULL);
    XmStringFree(s);
    XtUninstallTranslations(p->title);
    // Needs the title frame, whose height enters the shell's minimum, and must precede the
    // separators, which attach to the action area.
    createActionArea(w);
    p->actionSeparator = XtVaCreateManagedWidget("fsdSeparator", xmSeparatorWidgetClass, w, XmNleftAttachment,
                                                 XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                                 XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget,
                                                 p->actionArea, XmNorientation, XmHORIZONTAL, NULL);
    // An invisible separator above the visible one; it is the lower anchor for the main widget and
    // for rows placed under the desk.
    p->separator = XtVaCreateManagedWidget("fsdSeparator", xmSeparatorWidgetClass, w, XmNleftAttachment,
                                           XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                           XmATTACH_WIDGET, XmNbottomWidget, p->actionSeparator,
                                           XmNseparatorType, XmNO_LINE, XmNorientation, XmHORIZONTAL, NULL);
    Widget main = p->panedWindow ? p->panedWindow : p->dirTreeSW;
    // Replaces the attachments to the form's edges given at creation. createRows() may move them
    // once more, so it has to follow.
    XtVaSetValues(main, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, p->titleFrame, XmNbottomAttachment,
                  XmATTACH_WIDGET, XmNbottomWidget, p->separator, NULL);
    createRows(w);
    XtManageChild(p->actionArea);
  }
  XtManageChild(p->dirTree);
  if (p->panedWindow) {
    XtManageChild(p->panedWindow);
    WidgetList children = NULL;
    Cardinal count = 0;
    // The child list belongs to the paned window and must not be freed. It also holds the sashes,
    // which the paned window creates itself; the last of them is taken out of keyboard traversal.
    XtVaGetValues(p->panedWindow, XmNchildren, &children, XmNnumChildren, &count, NULL);
    Widget lastSash = NULL;
    for (Cardinal i = 0; i < count; i++)
      if (XmIsSash(children[i])) lastSash = children[i];
    if (lastSash) XtVaSetValues(lastSash, XmNtraversalOn, False, NULL);
  }
  // Comes last because it writes to the filter text and selects in the box, both of which exist
  // only after createRows().
  _XmFileSDShowPattern(w);
}
