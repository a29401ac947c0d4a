// The search and replace window of a project window: its controls, its
// settings in the ini section "Grep Tool", opening, raising and closing,
// the busy lamp and the presetting of the Custom Path directories.
#include <Xm/CascadeB.h>
#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/Shell.h>
#include <X11/cursorfont.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "grep.h"
#include "prjview.h"
#include "prjwin.h"
#include "prjdialogs.h"
#include "toolcnf.h"
#include "base/ini.h"
#include "itemviews/PrjTree.h"
#include "toolkit/dialogs.h"
#include "toolkit/help.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winreg.h"
#include "toolkit/winstate.h"
#include "widgets/ComboBox.h"

// Builds and runs the window from which a project is searched. GrepInstall hooks GrepOpenWindow
// into the project view; that call makes a GrepTool, reads the settings, builds the widgets and
// realizes the shell. Nearly every callback gets the same GrepTool as its closure, and the main
// window keeps it as user data so that a second opening finds it. Stopping goes through GrepStop.
// Closing ends in GrepCloseWindow, which saves the settings while the widgets still exist, clears
// the shell pointer and leaves freeing the record to a work procedure. Code that may run during a
// close asks GrepAlive before touching widgets.
const char *grepGnuToolsDir = nullptr;
// Set by GrepInstall. While it is empty, readSettings returns the defaults and GrepSaveSettings
// writes nothing.
std::string grepIniPath;

namespace {

const char *kSection = "Grep Tool";

// The ini section in memory. The initial values are what a user gets without an ini file, and a
// key missing from the section leaves its field at that value.
struct Settings {
    std::string geometry = "600x420+50+50";
    // True only when a non-empty geometry came from the ini file. GrepOpenWindow then keeps that
    // width instead of widening the window to fit its option frames.
    bool sizeSaved = false;
    std::string path, flags, filter;
    // These tell a key that is absent from one that is present but empty. An absent filter becomes
    // "*", while an empty one stays empty.
    bool havePath = false, haveFilter = false;
    // From 1 up this is the position of a filter; below 1 the text in the filter field of this
    // struct is used instead.
    int filterPos = 1;
    std::string patterns;
    int inTags = 0;
    // Kept in milliseconds while the ini key replace_time_limit is in seconds, so "5" becomes
    // 5000. Zero, a negative number or a word fails the test in readSettings and leaves the
    // default.
    long replaceLimitMs = GREP_REPLACE_LIMIT_MS;
};

// Goes once through all keys of the section and compares them without regard to case. If a key
// occurs twice, the later entry wins. Unknown keys are ignored.
Settings readSettings()
{
    Settings s;
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    if (!grepIniPath.empty() && XjtReadIni(grepIniPath.c_str(), kSection, &keys, &values, &count)) {
        for (int i = 0; i < count; i++) {
            // A key without a value reads as an empty string, so the branches below can use v
            // without a null test.
            const char *k = keys[i], *v = values[i] ? values[i] : "";
            // GrepSaveSettings writes an empty geometry for a window that was never realized.
            // Skipping it here keeps the default size and leaves sizeSaved false.
            if (!strcasecmp(k, "geometry") && *v)
                s.geometry = v, s.sizeSaved = true;
            else if (!strcasecmp(k, "path"))
                s.path = v, s.havePath = true;
            else if (!strcasecmp(k, "flags"))
                s.flags = v;
            else if (!strcasecmp(k, "filter_pos"))
                s.filterPos = atoi(v);
            else if (!strcasecmp(k, "filter"))
                s.filter = v, s.haveFilter = true;
            else if (!strcasecmp(k, "patterns"))
                s.patterns = v;
            else if (!strcasecmp(k, "in_tags"))
                s.inTags = atoi(v);
            else if (!strcasecmp(k, "replace_time_limit") && atol(v) > 0)
                s.replaceLimitMs = atol(v) * 1000;
        }
        // The names, the values and both arrays belong to this function after a successful read.
        // The settings hold their own std::string copies, so nothing points into the freed memory.
        for (int i = 0; i < count; i++) {
            free(keys[i]);
            free(values[i]);
        }
        free(keys);
        free(values);
    }
    return s;
}

// A widget that was never created counts as off.
bool toggled(Widget w) { return w && XmToggleButtonGetState(w); }

// With notify true the toggle's value-changed callbacks may run, which callers use to bring
// dependent widgets along. With false only the look and state change.
void setToggle(Widget w, bool on, bool notify) { XmToggleButtonSetState(w, on, notify); }

Widget makeToggle(Widget parent, const char *label, bool on)
{
    Widget t = XtVaCreateManagedWidget(label, xmToggleButtonWidgetClass, parent, XmNset, on, nullptr);
    return t;
}

// ---- callbacks -------------------------------------------------------------------

void closeCallback(Widget, XtPointer closure, XtPointer)
{
    // Reached when the tool's shell or the project window's shell is destroyed, and from
    // windowManagerClose when no search loop is active.
    auto *tool = static_cast<GrepTool *>(closure);
    if (xjtConditWidget)
        return;
    // Set before the close so that GrepAlive is already false inside GrepStop and the lamp code,
    // which then leave the widgets alone.
    tool->flags |= GREP_CLOSING;
    GrepCloseWindow(tool);
}

void menuStart(Widget w, XtPointer closure, XtPointer)
{
    auto *tool = static_cast<GrepTool *>(closure);
    // The accelerator can fire whatever part of the window has the focus, so the search starts
    // only when the result tree is on display.
    if (XtIsManaged(tool->tree))
        GrepStart(w, tool);
}

void menuStop(Widget w, XtPointer closure, XtPointer) { GrepStop(w, static_cast<GrepTool *>(closure)); }

void menuClose(Widget w, XtPointer closure, XtPointer)
{
    auto *tool = static_cast<GrepTool *>(closure);
    // Escape has two steps: during a search the first press only stops it and the window stays,
    // the next press closes the window.
    if (tool->flags & GREP_RUNNING)
        GrepStop(w, tool);
    else
        GrepCloseWindow(tool);
}

// Closes the window of a window manager's close that came during a search,
// once the search's loops have returned.
void closeWhenIdle(XtPointer closure, XtIntervalId *)
{
    auto *tool = static_cast<GrepTool *>(closure);
    // An Xt timeout fires once and its id is spent by now. Clearing it first keeps GrepCloseWindow
    // from removing a timer that no longer exists.
    tool->closeTimer = 0;
    // Some search loop is still on the call stack, so look again in 50 ms. The event loop runs in
    // between and the loops get their chance to return.
    if (tool->nesting > 0)
        tool->closeTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(tool->shell), 50, closeWhenIdle, tool);
    else
        GrepCloseWindow(tool);
}

// The window manager's close stops a running search and closes the window.
// A search runs nested event loops inside the callback of a widget of this
// window, which the toolkit goes on using when the callback returns: the
// window goes only once those loops have returned.
void windowManagerClose(Widget w, XtPointer closure, XtPointer)
{
    auto *tool = static_cast<GrepTool *>(closure);
    // A pending closeTimer means a close has already been asked for, so further requests during
    // the same search add no second timer.
    if (xjtConditWidget || !tool->shell || tool->closeTimer)
        return;
    // No nested loop is active, so nothing up the stack still needs the widgets and the window can
    // go at once.
    if (tool->nesting == 0) {
        closeCallback(w, closure, nullptr);
        return;
    }
    if (tool->flags & GREP_RUNNING)
        GrepStop(w, tool);
    // The timer is set even after GrepStop, because stopping only asks the search to end; its
    // loops are still below this callback on the stack.
    tool->closeTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(tool->shell), 0, closeWhenIdle, tool);
}

void lampPressed(Widget, XtPointer closure, XtPointer) { GrepLampPress(static_cast<GrepTool *>(closure)); }
void startCallback(Widget w, XtPointer closure, XtPointer) { GrepStart(w, static_cast<GrepTool *>(closure)); }
void stopCallback(Widget w, XtPointer closure, XtPointer) { GrepStop(w, static_cast<GrepTool *>(closure)); }
void replaceCallback(Widget w, XtPointer closure, XtPointer) { GrepReplace(w, static_cast<GrepTool *>(closure)); }

void patternBoxCallback(Widget w, XtPointer closure, XtPointer callData)
{
    auto *cbs = static_cast<XjtComboBoxCallbackStruct *>(callData);
    // The combo box reports several reasons through one structure. Only activation, such as Enter
    // in the pattern field, starts a search.
    if (cbs->reason == XmCR_ACTIVATE)
        GrepStart(w, static_cast<GrepTool *>(closure));
}

void clearPattern(Widget, XtPointer closure, XtPointer)
{
    auto *tool = static_cast<GrepTool *>(closure);
    XmTextSetString(tool->patternField, const_cast<char *>(""));
    // Moves the keyboard focus into the emptied field, so that the user can type the new pattern
    // right after pressing the button.
    XmProcessTraversal(tool->patternField, XmTRAVERSE_CURRENT);
}

void clearReplacement(Widget, XtPointer closure, XtPointer)
{
    auto *tool = static_cast<GrepTool *>(closure);
    XmTextFieldSetString(tool->replacementField, const_cast<char *>(""));
    XmProcessTraversal(tool->replacementField, XmTRAVERSE_CURRENT);
}

// Without Custom Path no directory is walked: the recursion toggle shows
// off then, and the user's choice again when Custom Path comes back.
void customChanged(Widget, XtPointer closure, XtPointer)
{
    auto *tool = static_cast<GrepTool *>(closure);
    bool on = toggled(tool->customToggle);
    XtSetSensitive(tool->customFrame, on);
    // customShown is the state last acted on. Without this test a second call with Custom Path off
    // would read the already cleared recursion toggle and overwrite the remembered choice: choice
    // 1, toggle cleared, choice 0.
    if (on == static_cast<bool>(tool->customShown))
        return;
    if (!on)
        tool->recursiveChoice = toggled(tool->recursiveToggle);
    // On needs both Custom Path and the remembered choice. With Custom Path off the toggle shows
    // off, and with it on again a choice of 1 brings the mark back.
    setToggle(tool->recursiveToggle, on && tool->recursiveChoice, false);
    tool->customShown = on;
}

void tagsChanged(Widget, XtPointer closure, XtPointer)
{
    auto *tool = static_cast<GrepTool *>(closure);
    bool on = toggled(tool->tagsToggle);
    // Acts only on a real change. Running the first branch twice would save the sensitivity of
    // toggles that it had itself switched off, and leaving tag mode could not bring them back.
    if (on == static_cast<bool>(tool->inTags))
        return;
    if (on) {
        // The old sensitivity is saved rather than assumed, because buildWindow leaves the working
        // files toggle insensitive for a project without a working directory. It must not become
        // usable by a trip through tag mode.
        tool->savedStable = XtIsSensitive(tool->stableToggle);
        tool->savedWorking = XtIsSensitive(tool->workingToggle);
        XtSetSensitive(tool->stableToggle, False);
        XtSetSensitive(tool->workingToggle, False);
        setToggle(tool->rcToggle, false, false);
        XtSetSensitive(tool->filterBox, False);
        XtSetSensitive(tool->rcToggle, False);
        tool->inTags = 1;
    } else {
        XtSetSensitive(tool->filterBox, True);
        XtSetSensitive(tool->rcToggle, True);
        // The mark is not remembered: after leaving tag mode revision control files are excluded
        // until the user asks for them again.
        setToggle(tool->rcToggle, false, false);
        tool->inTags = 0;
        XtSetSensitive(tool->stableToggle, tool->savedStable);
        XtSetSensitive(tool->workingToggle, tool->savedWorking);
    }
}

void viewChanged(Widget w, XtPointer closure, XtPointer callData)
{
    auto *tool = static_cast<GrepTool *>(closure);
    auto *cbs = static_cast<XmToggleButtonCallbackStruct *>(callData);
    // In a radio box one click changes two toggles, the one going off and the one coming on. Only
    // the second carries the new view.
    if (!cbs->set)
        return;
    int state = w == tool->collapseToggle ? 1 : 0;
    if (state == tool->viewState)
        return;
    tool->viewState = state;
    // The new state is stored before this point, so a choice made while the tree is empty is kept
    // in viewState even though there is nothing to open or close yet.
    t_node *root = XmPrjTreeGetRoot(tool->tree);
    if (!root || !root->first_child)
        return;
    GrepBusy(tool, true);
    XmPrjTreeSetEditable(tool->tree, False);
    t_node *selected = XmPrjTreeGetSelectedItem(tool->tree);
    // The tree has files under the root and matches under the files. A selected match would vanish
    // when its file is closed, so the selection moves up to the file.
    if (selected && XmPrjTreeGetParent(tool->tree, selected) != root)
        selected = XmPrjTreeGetParent(tool->tree, selected);
    // The selection and the current node are taken away before rows are opened or closed, and the
    // selection is set again once the tree has its new shape.
    if (selected)
        XmPrjTreeDeselectItem(tool->tree, selected);
    XtVaSetValues(tool->tree, XmNcurrentNodeId, 0, nullptr);
    // Only the files are opened or closed. One without matches below it has nothing to fold and is
    // passed over.
    for (t_node *file = root->first_child; file; file = file->next_sibling)
        if (file->first_child)
            XmPrjTreeChangeState(tool->tree, file, state ? XmSLAM_CLOSE : XmSLAM_OPEN);
    XmPrjTreeSetEditable(tool->tree, True);
    if (selected)
        XmPrjTreeSetItem(tool->tree, selected, False);
    GrepBusy(tool, false);
}

void browseCallback(Widget, XtPointer closure, XtPointer)
{
    auto *tool = static_cast<GrepTool *>(closure);
    char *text = XmTextGetString(tool->pathField);
    char *result = PrjEditPathsDialog(tool->shell, text);
    XtFree(text);
    // A null result leaves the field as it was. Otherwise the returned text replaces the whole
    // field and is freed here.
    if (result) {
        XmTextSetString(tool->pathField, result);
        XtFree(result);
    }
}

// Puts a hint's predecessor aside when a box gets the focus and brings it back when the focus
// leaves. Both combo boxes share the one savedHelp slot, so a text left there is freed before a
// new one is stored.
void focusHint(Widget, XtPointer closure, XtPointer callData)
{
    auto *tool = static_cast<GrepTool *>(closure);
    auto *cbs = static_cast<XjtComboBoxCallbackStruct *>(callData);
    if (cbs->reason == XmCR_FOCUS) {
        XtFree(tool->savedHelp);
        // GrepSetStatus stores each status text as the label's short help too, so the current text
        // can be read back here as a plain string instead of from the label's XmString.
        const char *help = XjtGetShortHelp(tool->status);
        tool->savedHelp = XtNewString(help ? help : "Ready");
    } else if (cbs->reason == XmCR_LOSING_FOCUS && tool->savedHelp) {
        GrepSetStatus(tool, tool->savedHelp);
        XtFree(tool->savedHelp);
        tool->savedHelp = nullptr;
    }
}

void patternFocus(Widget w, XtPointer closure, XtPointer callData)
{
    // The old status must be saved before the hint is shown; in the other order the hint itself
    // would be saved and would stay after the focus left.
    focusHint(w, closure, callData);
    if (static_cast<XjtComboBoxCallbackStruct *>(callData)->reason == XmCR_FOCUS)
        GrepSetStatus(static_cast<GrepTool *>(closure), "Enter fixed string or regular expression and press <Enter>");
}

void filterFocus(Widget w, XtPointer closure, XtPointer callData)
{
    focusHint(w, closure, callData);
    if (static_cast<XjtComboBoxCallbackStruct *>(callData)->reason == XmCR_FOCUS)
        GrepSetStatus(static_cast<GrepTool *>(closure),
                      "Select exist filter or press <Btn1> button to enter new filter");
}

void treeDefaultAction(Widget, XtPointer closure, XtPointer callData)
{
    auto *cbs = static_cast<XmPrjTreeCallbackStruct *>(callData);
    GrepOpenMatch(static_cast<GrepTool *>(closure), cbs->item);
}

// Work procedure queued by GrepCloseWindow. It runs when the event loop is idle, by which time the
// callbacks that led to the close have returned. Returning True takes it off the queue, so the
// record is deleted once.
Boolean freeTool(XtPointer closure)
{
    auto *tool = static_cast<GrepTool *>(closure);
    GrepFreeFilters(tool);
    XtFree(tool->pattern);
    XtFree(tool->replacement);
    XtFree(tool->filterText);
    XtFree(tool->savedHelp);
    GrepFreeHistory(tool->history);
    delete tool;
    return True;
}

// ---- building ----------------------------------------------------------------------

XjtMenuItem fileItemsTemplate[] = {
    {"Start...", nullptr, 't', "Ctrl<Key>P", "Ctrl+P", "Find and print lines matching a pattern", 0, 0, menuStart,
     nullptr, nullptr, nullptr, nullptr},
    {"Stop...", nullptr, 'S', "Ctrl<Key>C", "Ctrl+C", "Stop the executing operation", 0, 0, menuStop, nullptr,
     nullptr, nullptr, nullptr},
    {"", nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Close", nullptr, 'C', "<Key>osfCancel", "Esc", "Close the current window", 0, 0, menuClose, nullptr, nullptr,
     nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr}};

// Fills the File menu from the table above and gives every entry the tool as closure. The bar is
// managed last, when all its menus are in place.
void buildMenuBar(GrepTool *tool)
{
    Widget bar = XmCreateMenuBar(tool->mainWindow, const_cast<char *>("menuBar"), nullptr, 0);
    Widget file = XmCreatePulldownMenu(bar, const_cast<char *>("fileMenu"), nullptr, 0);
    XtVaCreateManagedWidget("File", xmCascadeButtonWidgetClass, bar, XmNsubMenuId, file, XmNmnemonic, static_cast<KeySym>('F'), nullptr);
    for (XjtMenuItem *item = fileItemsTemplate; item->name; item++) {
        // An empty name stands for a separator, while a null name ends the table and the loop.
        if (!*item->name) {
            XtVaCreateManagedWidget("separator", xmSeparatorWidgetClass, file, nullptr);
            continue;
        }
        XmString acc = XmStringCreateLocalized(const_cast<char *>(item->acceleratorText));
        Widget b = XtVaCreateManagedWidget(item->name, xmPushButtonWidgetClass, file, XmNmnemonic,
                                           static_cast<KeySym>(item->mnemonic), XmNaccelerator, item->accelerator,
                                           XmNacceleratorText, acc, nullptr);
        // The button keeps its own copy of the compound string, so this one is released in each
        // round.
        XmStringFree(acc);
        XtAddCallback(b, XmNactivateCallback, item->procedure, tool);
        XjtSetShortHelp(b, item->help);
    }
    Widget window = XmCreatePulldownMenu(bar, const_cast<char *>("windowMenu"), nullptr, 0);
    Widget windows = XtVaCreateManagedWidget("Window", xmCascadeButtonWidgetClass, bar, XmNsubMenuId, window,
                                             XmNmnemonic, static_cast<KeySym>('W'), XmNuserData, static_cast<XtPointer>(nullptr), nullptr);
    XjtListWindowsInMenu(windows);
    Widget help = XmCreatePulldownMenu(bar, const_cast<char *>("helpMenu"), nullptr, 0);
    Widget helpCascade = XtVaCreateManagedWidget("Help", xmCascadeButtonWidgetClass, bar, XmNsubMenuId, help,
                                                 XmNmnemonic, static_cast<KeySym>('H'), nullptr);
    // Tells the menu bar which cascade button is the Help entry, which Motif places at the far end
    // of the bar.
    XtVaSetValues(bar, XmNmenuHelpWidget, helpCascade, nullptr);
    XmString f1 = XmStringCreateLocalized(const_cast<char *>("F1"));
    Widget on = XtVaCreateManagedWidget("On Window...", xmPushButtonWidgetClass, help, XmNmnemonic, static_cast<KeySym>('O'),
                                        XmNaccelerator, "<Key>F1", XmNacceleratorText, f1, nullptr);
    XmStringFree(f1);
    XjtSetShortHelp(on, "Search/Replace tool overview");
    XtAddCallback(on, XmNactivateCallback, XjtLoadHelp, nullptr);
    XtManageChild(bar);
}

// One row of the work area: LEFT, the entry and the button RIGHT.
void attachRow(Widget left, Widget entry, Widget right, Widget above, Dimension leftWidth)
{
    // The first row has nothing above it and hangs on the form's top edge. Each later row hangs
    // four pixels below the entry of the row before.
    if (above) {
        XtVaSetValues(left, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNtopOffset, 4, nullptr);
        XtVaSetValues(entry, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNtopOffset, 4, nullptr);
        XtVaSetValues(right, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, above, XmNtopOffset, 4, nullptr);
    } else {
        XtVaSetValues(left, XmNtopAttachment, XmATTACH_FORM, nullptr);
        XtVaSetValues(entry, XmNtopAttachment, XmATTACH_FORM, nullptr);
        XtVaSetValues(right, XmNtopAttachment, XmATTACH_FORM, nullptr);
    }
    XtVaSetValues(left, XmNleftAttachment, XmATTACH_FORM, XmNwidth, leftWidth, nullptr);
    // The right button is a sixth wider than the left column, in whole pixels: a left width of 94
    // gives 94 + 15 = 109.
    XtVaSetValues(right, XmNrightAttachment, XmATTACH_FORM, XmNwidth, leftWidth + leftWidth / 6, nullptr);
    // The entry is held on both sides while the outer widgets have fixed widths, so it alone takes
    // up a change of the window's width.
    XtVaSetValues(entry, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, left, XmNleftOffset, 4,
                  XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, right, XmNrightOffset, 4, nullptr);
}

// Creates a frame that spans the full height of its form, placed right of LEFT or at the form's
// left edge when LEFT is null. The title also serves as the name of both widgets, and the label
// shows its name as its text.
Widget frameWithTitle(Widget parent, const char *title, Widget left)
{
    Widget frame = XtVaCreateManagedWidget(title, xmFrameWidgetClass, parent, XmNtopAttachment, XmATTACH_FORM,
                                           XmNbottomAttachment, XmATTACH_FORM, nullptr);
    if (left)
        XtVaSetValues(frame, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, left, XmNleftOffset, 4, nullptr);
    else
        XtVaSetValues(frame, XmNleftAttachment, XmATTACH_FORM, nullptr);
    XtVaCreateManagedWidget(title, xmLabelWidgetClass, frame, XmNchildType, XmFRAME_TITLE_CHILD, nullptr);
    return frame;
}

// A read-only number field that takes no keyboard focus. The start value is padded to five
// characters to fill the five columns, which puts the zero at the right.
Widget counter(Widget parent, const char *name)
{
    return XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, parent, XmNeditable, False, XmNcolumns, 5,
                                   XmNcursorPositionVisible, False, XmNvalue, "    0", XmNtraversalOn, False,
                                   nullptr);
}

// Creates the widgets in the order their attachments need, since a form child can only be attached
// to a sibling that exists. It expects tool->shell and tool->window to be set and leaves the tree
// unfilled and the shell unrealized.
void buildWindow(GrepTool *tool, const Settings &settings)
{
    // The user data is how GrepOpenWindow gets from an already open shell back to its GrepTool, by
    // looking up this widget by name.
    tool->mainWindow = XtVaCreateManagedWidget("grepMainWin", xmMainWindowWidgetClass, tool->shell, XmNuserData,
                                               tool, nullptr);
    buildMenuBar(tool);
    Widget form = XtVaCreateManagedWidget("workArea", xmFormWidgetClass, tool->mainWindow, XmNmarginWidth, 5,
                                          XmNmarginHeight, 5, nullptr);
    Widget patternButton = XtVaCreateManagedWidget("Pattern:", xmPushButtonWidgetClass, form, nullptr);
    Widget replaceButton = XtVaCreateManagedWidget("Replace With:", xmPushButtonWidgetClass, form, nullptr);
    Widget filterLabel = XtVaCreateManagedWidget("File Filter:", xmLabelWidgetClass, form, XmNalignment,
                                                 XmALIGNMENT_BEGINNING, nullptr);
    // All three left widgets get the width of the widest one, so that the entries line up. Natural
    // widths of 60, 92 and 70 give 92 + 2 = 94 for each.
    Dimension widest = 0;
    for (Widget w : {patternButton, replaceButton, filterLabel}) {
        Dimension width = 0;
        XtVaGetValues(w, XmNwidth, &width, nullptr);
        widest = std::max(widest, width);
    }
    widest += 2;
    tool->patternBox = XtVaCreateManagedWidget("patternBox", xjtComboBoxWidgetClass, form, XmNcomboBoxType,
                                               XjtDROP_DOWN_COMBO_BOX, XmNvisibleItemCount, 6, nullptr);
    // The combo box owns its text widget. The pointer is kept because clearing the pattern and
    // setting the focus work on the text, not on the box.
    tool->patternField = XjtComboBoxGetText(tool->patternBox);
    tool->start = XtVaCreateManagedWidget("Start", xmPushButtonWidgetClass, form, nullptr);
    attachRow(patternButton, tool->patternBox, tool->start, nullptr, widest);
    tool->replacementField = XtVaCreateManagedWidget("replacement", xmTextFieldWidgetClass, form, nullptr);
    // Stop starts insensitive because nothing is running yet, and Replace does too.
    tool->stop = XtVaCreateManagedWidget("Stop", xmPushButtonWidgetClass, form, XmNsensitive, False, nullptr);
    attachRow(replaceButton, tool->replacementField, tool->stop, tool->patternBox, widest);
    tool->filterBox = XtVaCreateManagedWidget("filterBox", xjtComboBoxWidgetClass, form, XmNcomboBoxType,
                                              XjtDROP_DOWN_COMBO_BOX, nullptr);
    tool->filterField = XjtComboBoxGetText(tool->filterBox);
    tool->replace = XtVaCreateManagedWidget("Replace", xmPushButtonWidgetClass, form, XmNsensitive, False, nullptr);
    attachRow(filterLabel, tool->filterBox, tool->replace, tool->replacementField, widest);
    XtAddCallback(patternButton, XmNactivateCallback, clearPattern, tool);
    XtAddCallback(replaceButton, XmNactivateCallback, clearReplacement, tool);
    XtAddCallback(tool->start, XmNactivateCallback, startCallback, tool);
    XtAddCallback(tool->stop, XmNactivateCallback, stopCallback, tool);
    XtAddCallback(tool->replace, XmNactivateCallback, replaceCallback, tool);
    XtAddCallback(tool->patternBox, XmNactivateCallback, patternBoxCallback, tool);
    XtAddCallback(tool->patternBox, XmNfocusCallback, patternFocus, tool);
    XtAddCallback(tool->patternBox, XmNlosingFocusCallback, patternFocus, tool);
    XtAddCallback(tool->filterBox, XmNfocusCallback, filterFocus, tool);
    XtAddCallback(tool->filterBox, XmNlosingFocusCallback, filterFocus, tool);

    tool->tagsToggle = XtVaCreateManagedWidget("Search in Tag files", xmToggleButtonWidgetClass, form,
                                               XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, tool->filterBox,
                                               XmNtopOffset, 4, XmNleftAttachment, XmATTACH_FORM, nullptr);
    tool->rcToggle = XtVaCreateManagedWidget("Include Revision Control files", xmToggleButtonWidgetClass, form,
                                             XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, tool->filterBox,
                                             XmNtopOffset, 4, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                             tool->tagsToggle, XmNleftOffset, 10, nullptr);
    XtAddCallback(tool->tagsToggle, XmNvalueChangedCallback, tagsChanged, tool);
    Widget separator = XtVaCreateManagedWidget("separator", xmSeparatorWidgetClass, form, XmNtopAttachment,
                                               XmATTACH_WIDGET, XmNtopWidget, tool->tagsToggle, XmNleftAttachment,
                                               XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    tool->optionsForm = XtVaCreateManagedWidget("options", xmFormWidgetClass, form, XmNtopAttachment,
                                                XmATTACH_WIDGET, XmNtopWidget, separator, XmNleftAttachment,
                                                XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget searchFrame = frameWithTitle(tool->optionsForm, "Search Options", nullptr);
    Widget box = XtVaCreateManagedWidget("box", xmRowColumnWidgetClass, searchFrame, nullptr);
    // Looks for the option word anywhere in the saved text, so their order does not matter: "-x
    // -i" turns on Ignore Case and Exact Match.
    auto has = [](const std::string &text, const char *word) { return text.find(word) != std::string::npos; };
    tool->ignoreCaseToggle = makeToggle(box, "Ignore Case", has(settings.flags, "-i"));
    tool->matchWordsToggle = makeToggle(box, "Match Words", has(settings.flags, "-w"));
    tool->exactMatchToggle = makeToggle(box, "Exact Match", has(settings.flags, "-x"));
    tool->replacePatternToggle = makeToggle(box, "Replacement Is Pattern", false);

    Widget whereFrame = frameWithTitle(tool->optionsForm, "Where to Search", searchFrame);
    box = XtVaCreateManagedWidget("box", xmRowColumnWidgetClass, whereFrame, nullptr);
    // Stable files are on unless a saved, non-empty path leaves them out. "-work" alone turns them
    // off, while an empty path, as saved with both project toggles off, brings them back.
    bool stable = !settings.havePath || settings.path.empty() || has(settings.path, "-stable");
    tool->stableToggle = makeToggle(box, "Stable Project Files", stable);
    tool->workingToggle = makeToggle(box, "Working Project Files", has(settings.path, "-work"));
    tool->customToggle = makeToggle(box, "Custom Path", has(settings.path, "-user"));
    // Working files can be searched only for a project that uses a working directory. Without one
    // the toggle is cleared even if the settings had it on.
    if (!tool->window || !tool->window->model || !PdbUsesWorkingDir(tool->window->model)) {
        setToggle(tool->workingToggle, false, false);
        XtSetSensitive(tool->workingToggle, False);
    }

    tool->customFrame = frameWithTitle(tool->optionsForm, "Custom Path", whereFrame);
    XtVaSetValues(tool->customFrame, XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget customForm = XtVaCreateManagedWidget("custom", xmFormWidgetClass, tool->customFrame, nullptr);
    tool->recursiveChoice = 1;
    // Starts equal to the toggle, so that customChanged takes the first real change for a change
    // and the recursion mark agrees with it from the beginning.
    tool->customShown = toggled(tool->customToggle);
    // The walk follows symbolic links (grep -r does not; grep -R does): the
    // toggle says so.
    XmString recursive = XmStringCreateLocalized(const_cast<char *>("Search directories recursively (links followed)"));
    // The widget's name is the shorter text; the visible label comes from the string set here.
    tool->recursiveToggle = XtVaCreateManagedWidget("Search directories recursively", xmToggleButtonWidgetClass,
                                                    customForm, XmNset, (Boolean)tool->customShown, XmNlabelString,
                                                    recursive, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                                                    XmATTACH_FORM, nullptr);
    XmStringFree(recursive);
    // The button beside the toggle, never over it.
    tool->browse = XtVaCreateManagedWidget(" Browse...", xmPushButtonWidgetClass, customForm, XmNtopAttachment,
                                           XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                           tool->recursiveToggle, XmNleftOffset, 4, nullptr);
    XtAddCallback(tool->browse, XmNactivateCallback, browseCallback, tool);
    // Shared by the two Create calls below, which take argument lists. The larger one fills six of
    // the eight slots.
    Arg args[8];
    Cardinal n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
    XtSetArg(args[n], XmNrows, 3); n++;
    tool->pathField = XmCreateScrolledText(customForm, const_cast<char *>("pathField"), args, n);
    // The scrolled text sits inside a scrolled window, and that parent is the form's child.
    // Attachments set on the text itself would have no effect on the layout.
    XtVaSetValues(XtParent(tool->pathField), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, tool->recursiveToggle,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                  XmATTACH_FORM, nullptr);
    XtManageChild(tool->pathField);
    XtAddCallback(tool->customToggle, XmNvalueChangedCallback, customChanged, tool);
    XtSetSensitive(tool->customFrame, toggled(tool->customToggle));

    Widget viewFrame = frameWithTitle(tool->optionsForm, "View", nullptr);
    // frameWithTitle has tied the frame to the left edge. Undoing that and tying it to the right
    // edge leaves it at its natural width.
    XtVaSetValues(viewFrame, XmNleftAttachment, XmATTACH_NONE, XmNrightAttachment, XmATTACH_FORM, nullptr);
    // Replaces the attachment to the form made earlier, when the View frame did not exist. The
    // Custom Path frame now fills the space between its neighbours and grows with the window.
    XtVaSetValues(tool->customFrame, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, viewFrame,
                  XmNrightOffset, 4, nullptr);
    box = XmCreateRadioBox(viewFrame, const_cast<char *>("viewBox"), nullptr, 0);
    XtManageChild(box);
    tool->collapseToggle = makeToggle(box, "Collapse All", false);
    // Expand All starts set, which corresponds to a viewState of 0 in viewChanged.
    tool->expandToggle = makeToggle(box, "Expand All", true);
    XtAddCallback(tool->collapseToggle, XmNvalueChangedCallback, viewChanged, tool);
    XtAddCallback(tool->expandToggle, XmNvalueChangedCallback, viewChanged, tool);

    // Message area at the bottom, the results between.
    Widget messageFrame = XtVaCreateManagedWidget("xjtMessageArea", xmFrameWidgetClass, form, XmNleftAttachment,
                                                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                                  XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget message = XtVaCreateManagedWidget("message", xmFormWidgetClass, messageFrame, nullptr);
    // The message row is built from the right edge inwards: count of matches, its label, count of
    // files, its label. The status text gets whatever width remains on the left.
    tool->matchesField = counter(message, "xjtFixedText");
    XtVaSetValues(tool->matchesField, XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, nullptr);
    Widget matchesLabel = XtVaCreateManagedWidget("Matches:", xmLabelWidgetClass, message, XmNrightAttachment,
                                                  XmATTACH_WIDGET, XmNrightWidget, tool->matchesField,
                                                  XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                                  XmATTACH_FORM, nullptr);
    tool->filesField = counter(message, "xjtFixedText");
    XtVaSetValues(tool->filesField, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, matchesLabel,
                  XmNtopAttachment, XmATTACH_FORM, nullptr);
    Widget filesLabel = XtVaCreateManagedWidget("Files:", xmLabelWidgetClass, message, XmNrightAttachment,
                                                XmATTACH_WIDGET, XmNrightWidget, tool->filesField, XmNtopAttachment,
                                                XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget statusLeft = nullptr;
    // Without the lamp the status label moves to the left edge, and the lamp functions return
    // early because there is no lamp widget.
    if (PrjUseBusyLamp) {
        tool->lamp = XtVaCreateManagedWidget("ideLogBusyLamp", xmDrawnButtonWidgetClass, message, XmNwidth, 14,
                                             XmNheight, 14, XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment,
                                             XmATTACH_FORM, XmNtopOffset, 4, XmNbackground,
                                             appBusyLampLook.offColor, nullptr);
        statusLeft = tool->lamp;
        XtAddCallback(tool->lamp, XmNactivateCallback, lampPressed, tool);
    }
    tool->status = XtVaCreateManagedWidget("Ready", xmLabelWidgetClass, message, XmNalignment, XmALIGNMENT_BEGINNING,
                                           XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                           XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, filesLabel, nullptr);
    if (statusLeft)
        XtVaSetValues(tool->status, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, statusLeft, nullptr);
    else
        XtVaSetValues(tool->status, XmNleftAttachment, XmATTACH_FORM, nullptr);

    XmString title = XmStringCreateLocalized(const_cast<char *>("Search results:"));
    n = 0;
    XtSetArg(args[n], XmNtitleString, title); n++;
    XtSetArg(args[n], XmNtreeTrunkDrawing, False); n++;
    XtSetArg(args[n], XmNvisibleLines, 7); n++;
    XtSetArg(args[n], XmNcanSlam, True); n++;
    XtSetArg(args[n], XmNuserData, tool); n++;
    XtSetArg(args[n], XmNtraversalOn, True); n++;
    tool->tree = XmCreateScrolledTreeList(form, const_cast<char *>("tarvelLogWindow"), args, n);
    XmStringFree(title);
    // Held between the option frames and the message area, the result tree is the part that takes
    // up a change of the window's height. As with the path field, the attachments belong on the
    // scrolled window.
    XtVaSetValues(XtParent(tool->tree), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, tool->optionsForm,
                  XmNtopOffset, 4, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, messageFrame, XmNbottomOffset, 4, nullptr);
    XtManageChild(tool->tree);
    XtAddCallback(tool->tree, XmNdefaultActionCallback, treeDefaultAction, tool);
}

} // namespace

// ---- public ----------------------------------------------------------------------------

namespace {

// "NAME x y" of the middle of W in root window coordinates.
void printWidget(const char *prefix, const char *name, Widget w)
{
    // A widget that is not realized has no X window whose coordinates could be translated.
    if (!w || !XtIsRealized(w))
        return;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(XtDisplay(w), XtWindow(w), RootWindowOfScreen(XtScreen(w)), width / 2, height / 2, &x, &y,
                          &child);
    printf("%s%s %d %d\n", prefix, name, x, y);
}

} // namespace

// Prints the screen position of the result rows and of some controls, then END as a closing line.
// It does nothing unless TARVEL_PRINT_SEARCH is in the environment, which is looked up once per
// process.
void GrepPrintForTests(GrepTool *tool, const char *end)
{
    static const bool print = getenv("TARVEL_PRINT_SEARCH") != nullptr;
    if (!print || !GrepAlive(tool))
        return;
    // Handles pending expose events first, so that the window is drawn before its positions are
    // reported.
    XmUpdateDisplay(tool->shell);
    t_node *root = XmPrjTreeGetRoot(tool->tree);
    for (t_node *file = root ? root->first_child : nullptr; file; file = file->next_sibling)
        for (t_node *item = file; item; item = item == file ? file->first_child : item->next_sibling) {
            XRectangle box;
            Window child;
            int x = 0, y = 0;
            // A row for which the tree gives no box is left out. The point printed is 12 pixels in
            // from the row's left edge and at half its height.
            if (XmPrjTreeGetItemBox(tool->tree, item, &box) &&
                XTranslateCoordinates(XtDisplay(tool->tree), XtWindow(tool->tree),
                                      RootWindowOfScreen(XtScreen(tool->tree)), box.x + 12, box.y + box.height / 2, &x,
                                      &y, &child))
                printf("search row: %s %d %d\n", XmPrjTreeGetNameItem(tool->tree, item), x, y);
        }
    printWidget("search widget: ", "Pattern:", XtNameToWidget(tool->mainWindow, "*Pattern:"));
    printWidget("search widget: ", "Replace With:", XtNameToWidget(tool->mainWindow, "*Replace With:"));
    printWidget("search widget: ", "Replace", tool->replace);
    printWidget("search widget: ", "Search in Tag files", tool->tagsToggle);
    printWidget("search widget: ", "Match Words", tool->matchWordsToggle);
    printWidget("search widget: ", "Replacement Is Pattern", tool->replacePatternToggle);
    // The OK button is looked at only while the replace dialog's shell exists; otherwise
    // printWidget gets null and prints nothing.
    printWidget("search widget: ", "OK", tool->replaceShell ? tool->replaceOk : nullptr);
    printf("%s\n", end);
    // Standard output to a pipe is buffered in blocks, so without the flush a waiting reader might
    // not see the closing line.
    fflush(stdout);
}

// Builds the path of a helper program without testing that it exists. A directory set in
// grepGnuToolsDir wins; otherwise it is "gnutools" beside the running program, so
// /opt/tarvel/bin/tarvel and "grep" give /opt/tarvel/bin/gnutools/grep. An empty string means that
// the program's own path could not be read.
std::string GrepGnuTool(const char *name)
{
    std::string dir;
    if (grepGnuToolsDir) {
        dir = grepGnuToolsDir;
    } else {
        char self[4096];
        // readlink writes no terminating zero. One byte is held back for it, and it is set at the
        // returned length.
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return std::string();
        self[n] = 0;
        dir = self;
        dir = dir.substr(0, dir.rfind('/')) + "/gnutools";
    }
    return dir + "/" + name;
}

// Tells whether the tool's widgets may still be touched. It is false from the moment a close
// begins, after GrepCloseWindow has cleared the shell, and while Xt is destroying the shell. The
// record itself must still be allocated, which freeTool's delay provides for code that is just
// returning.
bool GrepAlive(GrepTool *tool)
{
    return tool && !(tool->flags & GREP_CLOSING) && tool->shell && !tool->shell->core.being_destroyed;
}

// Shows TEXT and stores it as the label's short help as well. focusHint depends on the second step
// to read the current status back.
void GrepSetStatus(GrepTool *tool, const char *text)
{
    if (!GrepAlive(tool) || !tool->status)
        return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(tool->status, XmNlabelString, s, nullptr);
    XmStringFree(s);
    XjtSetShortHelp(tool->status, text);
}

// Shows or removes the watch cursor over the whole window. Calls are not counted, so a single call
// with false removes it however many came before with true.
void GrepBusy(GrepTool *tool, bool on)
{
    if (!GrepAlive(tool) || !XtIsRealized(tool->shell))
        return;
    // Created at first use and then shared by all search windows for the life of the process.
    static Cursor busy;
    if (!busy)
        busy = XCreateFontCursor(XtDisplay(tool->shell), XC_watch);
    if (on)
        XDefineCursor(XtDisplay(tool->shell), XtWindow(tool->shell), busy);
    else
        XUndefineCursor(XtDisplay(tool->shell), XtWindow(tool->shell));
}

// lampBlinking tells that the lamp is in use for a running operation and lampPaused that the user
// has silenced it. GrepLampPress and GrepLampStop go by these two.
void GrepLampStart(GrepTool *tool)
{
    if (!tool->lamp)
        return;
    tool->lampRecord.lamp = tool->lamp;
    AppBusyLampOn(&tool->lampRecord);
    tool->lampBlinking = 1;
    tool->lampPaused = 0;
}

// Each press on the lamp switches between blinking and paused. Presses while nothing runs are
// ignored, and the search itself is not affected.
void GrepLampPress(GrepTool *tool)
{
    if (!tool->lamp || !tool->lampBlinking || !GrepAlive(tool))
        return;
    if (tool->lampPaused) {
        // (the lamp takes its parent's shadows again and blinks)
        AppBusyLampOn(&tool->lampRecord);
        tool->lampPaused = 0;
        return;
    }
    // The blink timer has to go before the lamp is painted, or its next tick would colour the lamp
    // again.
    if (tool->lampRecord.timer)
        XtRemoveTimeOut(tool->lampRecord.timer);
    tool->lampRecord.timer = 0;
    // Background and both shadows take the parent's colour, so the paused lamp blends into the
    // message area.
    Pixel background = XtParent(tool->lamp)->core.background_pixel;
    XtVaSetValues(tool->lamp, XmNbackground, background, XmNtopShadowColor, background, XmNbottomShadowColor,
                  background, nullptr);
    tool->lampPaused = 1;
}

void GrepLampStop(GrepTool *tool)
{
    if (!tool->lamp || !tool->lampBlinking)
        return;
    // While the window is being closed only the timer is removed. Switching the lamp off in the
    // usual way would work on a widget that is going away, but a timer left behind would fire on a
    // freed record.
    if (GrepAlive(tool))
        AppBusyLampOff(&tool->lampRecord);
    else if (tool->lampRecord.timer)
        XtRemoveTimeOut(tool->lampRecord.timer);
    tool->lampRecord.timer = 0;
    tool->lampBlinking = 0;
    tool->lampPaused = 0;
}

void GrepAddCustomPath(GrepTool *tool, const char *directory)
{
    // Custom Path must come on before recursion. Its callback sets the recursion toggle from the
    // remembered choice, so in the other order a remembered 0 would clear the mark just set.
    setToggle(tool->customToggle, true, true);
    setToggle(tool->recursiveToggle, true, true);
    char *text = XmTextGetString(tool->pathField);
    std::string all = text;
    XtFree(text);
    size_t length = strlen(directory);
    size_t pos = 0;
    // Goes through the field line by line. If DIRECTORY is already a line of its own, the text
    // stays as it is, so opening the window again for the same folder adds nothing. A deeper
    // directory does not count: with "/a/b/c" listed, "/a/b" is still added.
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        std::string line = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!line.compare(0, length, directory) && (line.size() == length || line[length] != '/'))
            return;
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    // The line break goes only between entries, so the first directory starts at the top of the
    // field.
    if (!all.empty())
        all += '\n';
    all += directory;
    XmTextSetString(tool->pathField, const_cast<char *>(all.c_str()));
}

// Chooses directories to suggest for NODE, with null meaning the project's root. It only adds
// lines through GrepAddCustomPath; what the user has typed stays. Without a project window it does
// nothing.
void GrepPresetCustomPath(GrepTool *tool, NodeItem *node)
{
    ProjectWindow *window = tool->window;
    if (!window)
        return;
    if (!node)
        node = window->rootNode;
    if (!node)
        return;
    if (node == window->rootNode) {
        // For the root the whole tree is searched, and the path of every folder of kind 'E' that
        // has one is added.
        t_node *root = node->treeItem;
        std::vector<t_node *> stack;
        for (t_node *item = root ? root->first_child : nullptr; item; item = item->next_sibling)
            stack.push_back(item);
        // An explicit stack replaces recursion, so the depth of the project tree does not matter.
        // The last item pushed is taken first: of siblings A, B and C, C and everything below it
        // come before B.
        while (!stack.empty()) {
            t_node *item = stack.back();
            stack.pop_back();
            NodeItem *n = PrjNodeOfItem(item);
            if (n && n->kind == PRJ_NODE_FOLDER && n->folderKind == 'E' && n->path)
                GrepAddCustomPath(tool, n->path);
            for (t_node *c = item->first_child; c; c = c->next_sibling)
                stack.push_back(c);
        }
        return;
    }
    // An item that is no folder, or a folder of kind 'M', is replaced by the folder that holds it.
    // This goes up one step only, and the result must then be of kind 'D' or 'E' with a path, or
    // nothing is added.
    if (node->kind != PRJ_NODE_FOLDER || node->folderKind == 'M')
        node = node->folder;
    if (node && node->kind == PRJ_NODE_FOLDER && (node->folderKind == 'D' || node->folderKind == 'E') && node->path)
        GrepAddCustomPath(tool, node->path);
}

// Reads the state straight from the widgets, so it has to run while the shell pointer is set and
// before the widgets are destroyed. GrepCloseWindow calls it at that point.
void GrepSaveSettings(GrepTool *tool)
{
    if (grepIniPath.empty() || !tool->shell)
        return;
    std::string geometry;
    if (XtIsRealized(tool->shell)) {
        Dimension width = 0, height = 0;
        Position x = 0, y = 0;
        XtVaGetValues(tool->shell, XmNwidth, &width, XmNheight, &height, XmNx, &x, XmNy, &y, nullptr);
        char buffer[64];
        // The format matches the geometry setting that is given to the shell at the next opening:
        // a width of 600, a height of 420 and a position of 50, 50 give "600x420+50+50". The sign
        // comes from %+d.
        snprintf(buffer, sizeof buffer, "%dx%d%+d%+d", width, height, x, y);
        geometry = buffer;
    }
    std::string path, flags;
    // Puts a blank only between words, so both project toggles give "-stable -work" and none gives
    // an empty string.
    auto word = [](std::string &text, const char *w) { text += text.empty() ? w : std::string(" ") + w; };
    if (toggled(tool->stableToggle))
        word(path, "-stable");
    if (toggled(tool->workingToggle))
        word(path, "-work");
    if (toggled(tool->ignoreCaseToggle))
        word(flags, "-i");
    if (toggled(tool->matchWordsToggle))
        word(flags, "-w");
    if (toggled(tool->exactMatchToggle))
        word(flags, "-x");
    std::string filterPos = std::to_string(tool->currentFilter);
    // The filter text matters only at position 0. For any other position the position itself
    // identifies the filter, and "*" is written as a filler.
    std::string filter = tool->currentFilter ? "*" : (tool->filterText ? tool->filterText : "");
    std::string inTags = std::to_string(tool->inTags);
    char *patterns = GrepHistoryToText(tool->history);
    const char *keys[] = {"geometry", "path", "flags", "filter_pos", "filter", "in_tags", "patterns"};
    const char *values[] = {geometry.c_str(), path.c_str(), flags.c_str(), filterPos.c_str(), filter.c_str(),
                            inTags.c_str(), patterns};
    // The patterns stand last in both arrays, so that a count of 6 leaves them out when there is
    // no history text to write.
    XjtWriteIni(grepIniPath.c_str(), kSection, keys, values, patterns ? 7 : 6);
    XtFree(patterns);
}

// Brings the window back to its idle state and ends whatever runs. It can also be called when
// nothing runs or while the window is closing; in the latter case the widgets are skipped but the
// child, the lamp and the flags are still dealt with.
void GrepStop(Widget, GrepTool *tool)
{
    if (!tool || !tool->tree)
        return;
    if (GrepAlive(tool)) {
        XtSetSensitive(tool->start, True);
        XtSetSensitive(tool->stop, False);
        // In tag mode tagsChanged keeps these two insensitive, and the end of a search must not
        // make them usable again.
        if (!tool->inTags) {
            XtSetSensitive(tool->rcToggle, True);
            XtSetSensitive(tool->filterBox, True);
        }
        XtSetSensitive(tool->optionsForm, True);
    }
    GrepLampStop(tool);
    // A replacement in progress is not cut off here. It gets a flag that its own loop has to look
    // at.
    if (tool->replacing)
        tool->replaceStop = true;
    GrepEndChild(tool);
    GrepThawResults(tool);
    tool->flags &= ~GREP_RUNNING;
}

// Takes the window down in a fixed order: end the work, cut the links that lead to this tool, save
// the settings, then give up the shell. A second call finds no shell and returns at once, so the
// various ways of closing may overlap.
void GrepCloseWindow(GrepTool *tool)
{
    if (!tool || !tool->shell)
        return;
    Widget shell = tool->shell;
    // A close that was waiting for the search loops is overtaken by this one. Its timer would
    // otherwise fire with a freed record.
    if (tool->closeTimer) {
        XtRemoveTimeOut(tool->closeTimer);
        tool->closeTimer = 0;
    }
    if (tool->flags & GREP_RUNNING)
        GrepStop(shell, tool);
    GrepCheckInReplaced(tool);
    // Only our own callback goes: the toolkit keeps callbacks of its own
    // there (a shell on the grab list is taken off it as it is destroyed,
    // and a grab list still naming a freed shell crashes the next window
    // that leaves it).
    XtRemoveCallback(shell, XmNdestroyCallback, closeCallback, tool);
    // The project window can outlive this one. If the callback stayed on its shell, closing the
    // project later would call closeCallback with a deleted tool.
    if (tool->parentShell && !tool->parentShell->core.being_destroyed)
        XtRemoveCallback(tool->parentShell, XmNdestroyCallback, closeCallback, tool);
    // The project's record is checked before it is used, and its link is cleared only if it still
    // names this shell, so that the next request opens a new window.
    if (tool->window && PrjCheckWindowRecord(tool->window, False) && tool->window->w.searchWindow == shell)
        tool->window->w.searchWindow = nullptr;
    // GrepStop has done these three steps if a search was running. They are repeated for a window
    // closed while idle, which may still hold a child, a lamp timer or frozen results.
    GrepEndChild(tool);
    GrepLampStop(tool);
    GrepThawResults(tool);
    GrepSaveSettings(tool);
    if (XtIsRealized(shell))
        XjtDeleteWindowProperty(shell, getpid(), XtWindow(shell));
    tool->flags |= GREP_CLOSING;
    // From here on GrepAlive is false for this tool, and callers that are still returning can ask
    // it safely until freeTool runs.
    tool->shell = nullptr;
    XtAppAddWorkProc(XtWidgetToApplicationContext(shell), freeTool, tool);
    // When the close comes from the shell's own destroy callback, Xt is already destroying it and
    // no second request is made.
    if (!shell->core.being_destroyed)
        XtDestroyWidget(shell);
}

// Returns the search window of a project, opening it if needed. There is one for each project
// window, found through w.searchWindow. Without a project there is no place to remember it, so
// every call opens another.
GrepTool *GrepOpenWindow(Widget, ProjectWindow *window, NodeItem *node)
{
    Widget parentShell = window ? window->w.shell : nullptr;
    if (window && window->w.searchWindow && XtIsRealized(window->w.searchWindow)) {
        Widget main = XtNameToWidget(window->w.searchWindow, "*grepMainWin");
        XtPointer data = nullptr;
        if (main)
            XtVaGetValues(main, XmNuserData, &data, nullptr);
        auto *tool = static_cast<GrepTool *>(data);
        if (tool) {
            // An open window keeps its fields and options. Only the directories of NODE are added
            // before it is mapped and raised, which also brings it back from an icon.
            GrepPresetCustomPath(tool, node);
            XMapRaised(XtDisplay(tool->shell), XtWindow(tool->shell));
            return tool;
        }
    }
    auto *tool = new GrepTool();
    tool->parentShell = parentShell;
    tool->window = window;
    tool->editor = 0;
    Settings settings = readSettings();
    tool->currentFilter = settings.filterPos;
    tool->replaceLimitMs = settings.replaceLimitMs;
    // Below position 1 the filter is a text of its own. GrepSaveSettings writes it back from
    // filterText as long as the current filter is 0.
    if (settings.filterPos < 1)
        tool->filterText = XtNewString(settings.haveFilter ? settings.filter.c_str() : "*");
    tool->history = GrepHistoryFromText(settings.patterns.c_str());

    std::string title = window ? std::string("Tarvel Search/Replace [") + window->name + "]" : "Tarvel Search/Replace";
    // Icon, colormap and visual are taken from the project window, or from the application's top
    // level shell when there is none, so that the new shell matches it.
    Widget top = parentShell ? parentShell : xjtTopLevel;
    Pixmap icon = 0, mask = 0;
    Colormap colormap = 0;
    Visual *visual = nullptr;
    XtVaGetValues(top, XmNiconPixmap, &icon, XmNiconMask, &mask, XmNcolormap, &colormap, XmNvisual, &visual, nullptr);
    // With XmDO_NOTHING Motif does not destroy the shell by itself when the window manager asks
    // for a close. The decision is left to windowManagerClose, which may have to wait for a
    // search.
    tool->shell = XtVaAppCreateShell(nullptr, "Tarvel", applicationShellWidgetClass, XtDisplay(top), XmNtitle,
                                     title.c_str(), XmNiconName, title.c_str(), XmNdeleteResponse, XmDO_NOTHING,
                                     XmNcolormap, colormap, XmNgeometry, settings.geometry.c_str(), nullptr);
    if (icon)
        XtVaSetValues(tool->shell, XmNiconPixmap, icon, XmNiconMask, mask, nullptr);
    if (visual)
        XtVaSetValues(tool->shell, XmNvisual, visual, nullptr);
    if (window)
        window->w.searchWindow = tool->shell;
    // This shell is not a child of the project's shell and would survive it. The callback closes
    // the search window when the project window is destroyed.
    if (parentShell)
        XtAddCallback(parentShell, XmNdestroyCallback, closeCallback, tool);
    XtAddCallback(tool->shell, XmNdestroyCallback, closeCallback, tool);
    XjtAddDeleteWindowCallback(tool->shell, windowManagerClose, tool);

    buildWindow(tool, settings);
    if (tool->history) {
        // The saved patterns go into the drop-down list in the order of the history.
        for (l_node *n = tool->history->head; n; n = n->next) {
            XmString s = XmStringCreateLocalized(static_cast<char *>(n->data));
            XjtComboBoxAddItem(tool->patternBox, s, 0, False);
            XmStringFree(s);
        }
    }
    char **names = nullptr;
    // The array of names and each name in it are released here after the box has been filled.
    int count = GrepLoadFilters(tool, appConfig ? appConfig->filterList : nullptr, &names);
    for (int i = 0; i < count; i++) {
        XmString s = XmStringCreateLocalized(names[i]);
        XjtComboBoxAddItem(tool->filterBox, s, 0, False);
        XmStringFree(s);
        XtFree(names[i]);
    }
    XtFree(reinterpret_cast<char *>(names));
    GrepInitFilterField(tool);
    GrepPresetCustomPath(tool, node);
    // Done with notification, so that a saved tag mode runs tagsChanged and switches off the
    // widgets that go with it. All those widgets have to exist by now.
    setToggle(tool->tagsToggle, settings.inTags != 0, true);
    // The measuring below needs real sizes, and the cursor, window property and focus calls need
    // an X window.
    XtRealizeWidget(tool->shell);
    // The window is at least as wide as its option frames need and as high
    // as its rows need with a few lines of results, within the screen; the
    // first time it opens that wide.
    int want = 20;
    WidgetList frames = nullptr;
    Cardinal frameCount = 0;
    XtVaGetValues(tool->optionsForm, XmNchildren, &frames, XmNnumChildren, &frameCount, nullptr);
    for (Cardinal i = 0; i < frameCount; i++) {
        XtWidgetGeometry size{};
        // Asks for the width a frame would like. The larger of that and its present width counts,
        // plus 4 for the gap: frames of 180, 210, 260 and 110 give 20 + 760 + 16 = 796.
        XtQueryGeometry(frames[i], nullptr, &size);
        want += std::max<int>(size.width, frames[i]->core.width) + 4;
    }
    Screen *screen = XtScreen(tool->shell);
    // Keeps 60 pixels of the screen free, so that the minimum size cannot exceed a small display.
    // On a screen 1280 wide the limit is 1220 and 796 stands.
    int least = std::min<int>(want, WidthOfScreen(screen) - 60);
    Dimension height = 0, resultsHeight = 0;
    XtVaGetValues(tool->shell, XmNheight, &height, nullptr);
    XtVaGetValues(XtParent(tool->tree), XmNheight, &resultsHeight, nullptr);
    // Everything except the results keeps its height, and the results may shrink to 90 pixels. A
    // window of 420 with 150 of results gives 420 - 150 + 90 = 360; results already below 90 are
    // not asked to grow.
    int lowest = std::min<int>(height - resultsHeight + std::min<int>(resultsHeight, 90), HeightOfScreen(screen) - 60);
    XtVaSetValues(tool->shell, XmNminWidth, least, XmNminHeight, lowest, nullptr);
    // Only without a saved geometry. The window opens at the larger of 600 and the width just
    // worked out; a width the user has left behind is respected.
    if (!settings.sizeSaved)
        XtVaSetValues(tool->shell, XmNwidth, std::max(600, least), nullptr);
    // The pattern field gets the focus, so the user can type at once.
    XmProcessTraversal(tool->patternField, XmTRAVERSE_CURRENT);
    XjtAddWindowProperty(tool->shell, getpid(), title.c_str(), XtWindow(tool->shell),
                         parentShell && XtIsRealized(parentShell) ? XtWindow(parentShell) : 0);
    XjtSetHelpData(tool->shell, nullptr, "Grep", nullptr);
    return tool;
}

// Has to be called before the project view can open a search window. A null path is stored as an
// empty one, which makes the tool work with defaults and save nothing.
void GrepInstall(const char *iniPath)
{
    grepIniPath = iniPath ? iniPath : "";
    // The hook has no use for the GrepTool that GrepOpenWindow returns. The tool stays reachable
    // through the project window and its own callbacks.
    prjSearchToolProc = [](Widget w, ProjectWindow *window, NodeItem *node) { GrepOpenWindow(w, window, node); };
}
