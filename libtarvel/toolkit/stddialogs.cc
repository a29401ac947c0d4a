// Standard, selection and prompt dialogs.
#include "toolkit/stddialogs.h"

#include "base/i18n.h"
#include "itemviews/PrjTree.h"
#include "toolkit/desk.h"
#include "toolkit/dialogs.h"
#include "toolkit/init.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winstate.h"

#include <Xm/Frame.h>
#include <Xm/MwmUtil.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs message boxes, list selections and prompts. Message boxes go through condit; the variant
// with a toggle finishes condit's form itself and waits on its result cell, with the flag below
// keeping it from being entered twice. Selections and prompts build a desk, fill it, open it and
// loop in UseDesk; on OK the choice or the fields are read while the desk still exists, and then
// it is closed. A UseDesk result of -1 means that the desk is gone, and its widgets are not
// touched again.
bool toggleDialogBusy = false;

// Xt flags a widget first and frees it later, so the flag can be read in between; after the free W
// itself is invalid, which is why the toggle dialog also uses markFlag.
bool gone(Widget w) { return !w || w->core.being_destroyed; }

Widget shellOf(Widget w) {
    while (w && !XtIsShell(w))
        w = XtParent(w);
    return w;
}

Widget wmShellOf(Widget w) { return w ? XjtGetWMShell(w) : nullptr; }

// CLOSURE points at a bool on the caller's stack, so the callback has to be taken off before the
// caller returns, unless the widget is gone.
void markFlag(Widget, XtPointer closure, XtPointer) { *static_cast<bool *>(closure) = true; }

// Full window-manager decorations and functions for a desk's shell.
void fullDecorations(XjtDesk *desk) {
    Widget shell = shellOf(desk->dialog);
    if (shell)
        XtVaSetValues(shell, XmNmwmDecorations, MWM_DECOR_ALL, XmNmwmFunctions, MWM_FUNC_ALL, NULL);
}

// Takes the shell's present size as its minimum, so it has to follow OpenDesk. With FIXHEIGHT the
// maximum height is the same value, and the window then grows in width alone.
void fixMinimumSize(XjtDesk *desk, bool fixHeight) {
    Widget shell = shellOf(desk->dialog);
    if (!shell)
        return;
    Dimension w = 0, h = 0;
    XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, NULL);
    XtVaSetValues(shell, XmNminWidth, w, XmNminHeight, h, NULL);
    if (fixHeight)
        XtVaSetValues(shell, XmNmaxHeight, h, NULL);
}

// Waits on the desk; 1 OK, 2 Cancel, -1 gone. Other buttons (Help) go on.
int waitDesk(XjtDesk *desk, const std::function<void()> &beforeEach = {}) {
    while (true) {
        if (beforeEach)
            beforeEach();
        int code = 0;
        int r = UseDesk(desk, &code);
        if (r == -1 || r == 1 || r == 2)
            return r;
    }
}

// ---------------------------------------------------------------- hidden input

struct HiddenText {
    // The real characters, for which the field shows stars. The record lives as long as the text
    // widget, whose destroy callback freeHidden deletes it.
    std::string text;
    size_t limit;
};

// Runs before the field changes, and carries a typed character over to the hidden text at the same
// position. With "abc" hidden, typing d at position 3 makes it "abcd" while the field gets a
// fourth star.
void hiddenVerify(Widget text, XtPointer closure, XtPointer callData) {
    auto *hidden = static_cast<HiddenText *>(closure);
    auto *cbs = static_cast<XmTextVerifyCallbackStruct *>(callData);
    if (cbs->reason != XmCR_MODIFYING_TEXT_VALUE)
        return;
    size_t start = static_cast<size_t>(cbs->startPos);
    if (cbs->text && cbs->text->length > 1) {
        cbs->doit = False; // a paste would show in clear
        return;
    }
    if (cbs->text && cbs->text->length == 1) {
        // The hidden text enforces the limit, since inputa removed the field's own verify
        // callbacks.
        if (hidden->text.size() >= hidden->limit) {
            cbs->doit = False;
            return;
        }
        if (cbs->endPos > cbs->startPos)
            hidden->text.erase(start);
        hidden->text.insert(std::min(start, hidden->text.size()), 1, cbs->text->ptr[0]);
        // Motif inserts what this buffer holds on return, so the real character must have been
        // saved above before the star replaces it.
        cbs->text->ptr[0] = '*';
        return;
    }
    // A deletion runs to the end of the field, and so does the hidden text.
    hidden->text.erase(std::min(start, hidden->text.size()));
    // The field is cut like the hidden text: deleting at position 2 of five characters leaves two
    // in both.
    cbs->endPos = XmTextGetLastPosition(text);
}

void freeHidden(Widget, XtPointer closure, XtPointer) { delete static_cast<HiddenText *>(closure); }

// ---------------------------------------------------------------- prompts

struct Field {
    XjtDeskItem *item = nullptr;
    // The caller's buffer, filled by runPrompt on OK.
    char *buffer = nullptr;
};

float heightCm(XjtDeskItem *item) {
    float w = 0, h = 0;
    GetDeskItemSize(item, &w, &h);
    return h;
}

// Runs a prompt desk built by BUILD; reads FIELDS (and the check box) back
// on OK.
Boolean runPrompt(XjtDesk *desk, std::vector<Field> &fields, XjtDeskItem *checkBox, Boolean *boxState,
                  bool grow, bool fixHeight, HiddenText *hidden) {
    if (grow) {
        desk->extentX += 5;
        desk->extentY += 5;
    }
    OpenDesk(desk);
    fixMinimumSize(desk, fixHeight);
    if (!fields.empty() && fields[0].item) {
        auto *edit = reinterpret_cast<XjtDeskEditField *>(fields[0].item);
        XmProcessTraversal(edit->text, XmTRAVERSE_CURRENT);
    }
    int r = waitDesk(desk);
    // The desk went away by itself, and with it the fields, so there is nothing to read or close.
    if (r == -1)
        return False;
    if (r == 1) {
        for (size_t i = 0; i < fields.size(); i++) {
            // The edit field of a hidden prompt holds stars, so the text comes from HIDDEN. The
            // buffer needs room for limit + 1 bytes.
            if (i == 0 && hidden) {
                size_t n = std::min(hidden->text.size(), hidden->limit);
                memcpy(fields[0].buffer, hidden->text.data(), n);
                fields[0].buffer[n] = '\0';
                continue;
            }
            GetEditField(fields[i].item, fields[i].buffer);
        }
        if (checkBox && boxState) {
            int state = 0;
            GetCheckBox(checkBox, &state);
            *boxState = state != 0;
        }
    }
    // Closes after the reading above: the fields belong to the desk, and HIDDEN is deleted when
    // its text widget is destroyed.
    CloseDesk(desk);
    return r == 1;
}

XjtDesk *newPromptDesk(Widget widget, const char *title, const char *fallback) {
    XjtDesk *desk = nullptr;
    CreateDesk(widget, 5.0f, 5.0f, title ? title : fallback, &desk);
    if (desk)
        fullDecorations(desk);
    return desk;
}

XjtDeskItem *field(XjtDesk *desk, float x, float y, const char *label, char *buffer, int length, int rows,
                   int columns) {
    XjtDeskItem *item = nullptr;
    SetEditMultiField(desk, x, y, label, -1.0f, buffer, 0, length, rows, columns, &item);
    return item;
}

// ---------------------------------------------------------------- selection

const char *checkXpm[] = {"12 12 4 1", "  c None", ". c #c00000", "+ c #ff2020", "@ c #800000",
                          "            ", "          .+", "         .+@", "        .+@ ", "  .+    .+@  ",
                          " .++.  .+@   ", "  .++..+@    ", "   .+++@     ", "    .+@      ", "     @       ",
                          "            ", "            "};
const char *dotXpm[] = {"12 12 4 1", "  c None", ". c #808080", "+ c #a0a0a0", "@ c #606060",
                        "            ", "            ", "            ", "            ", "     ++     ",
                        "    +..+    ", "    +.@+    ", "     ++     ", "            ", "            ",
                        "            ", "            "};
XjtIcon *checkIcon = nullptr;
XjtIcon *dotIcon = nullptr;

// Has to run before attachAllButton, which would store null icons otherwise. The icons are made
// once and kept for later dialogs.
void makeSelectionIcons(Widget w) {
    if (!checkIcon)
        checkIcon = XjtIconCreateFromData(w, const_cast<char **>(checkXpm));
    if (!dotIcon)
        dotIcon = XjtIconCreateFromData(w, const_cast<char **>(dotXpm));
}

void defaultAction(Widget, XtPointer closure, XtPointer) { *static_cast<bool *>(closure) = true; }

struct ListState {
    // The record is on the stack of XjtSelectListDialog, whose title button points at it while the
    // dialog runs.
    Widget tree;
    bool allShown; // the check mark shows
};

// The column button of the select-list dialog: all or nothing.
void toggleAll(Widget tree, XtPointer userData, XmPrjTreeCallbackStruct *) {
    auto *state = static_cast<ListState *>(userData);
    XmPrjTreeColumnRec *column = FindColumn(tree, 1);
    // Goes by the mark and not by the real selection: with the check mark showing, a press clears
    // all, even if some rows were deselected by hand.
    if (state->allShown)
        XmPrjTreeDeselectAllItems(tree);
    else
        XmPrjTreeSelectAllItems(tree);
    state->allShown = !state->allShown;
    if (column)
        column->buttonIcon = state->allShown ? checkIcon : dotIcon;
}

// Puts the all-or-nothing button into the title of column 1 (the column
// frees the callback record).
void attachAllButton(Widget tree, ListState *state) {
    XmPrjTreeColumnRec *column = FindColumn(tree, 1);
    if (!column)
        return;
    auto *button = reinterpret_cast<XmPrjTreeButtonCallback *>(XtCalloc(1, sizeof(XmPrjTreeButtonCallback)));
    button->proc = toggleAll;
    button->userData = state;
    // A repeated call replaces the record; XtFree of the old one avoids a leak and accepts null.
    XtFree(reinterpret_cast<char *>(column->buttonCallback));
    column->buttonCallback = button;
    column->buttonIcon = state->allShown ? checkIcon : dotIcon;
}

// The list of a selection dialog in a frame of the desk's work form.
Widget makeList(XjtDesk *desk, const char *columnTitle, int columns, bool sort, bool multiple) {
    Widget frame = XtVaCreateManagedWidget("", xmFrameWidgetClass, desk->work, XmNtopAttachment, XmATTACH_FORM,
                                           XmNtopOffset, 5, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 5,
                                           XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 5,
                                           XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 5, NULL);
    Arg args[16];
    Cardinal n = 0;
    XtSetArg(args[n], XmNtitleString, columnTitle ? columnTitle : ""); n++;
    XtSetArg(args[n], XmNvisualMode, XmTABLE_LIST); n++;
    XtSetArg(args[n], XmNdelimeter, 0); n++;
    XtSetArg(args[n], XmNnumColumns, columns); n++;
    XtSetArg(args[n], XmNcanSlam, False); n++;
    XtSetArg(args[n], XmNtraversalOn, True); n++;
    XtSetArg(args[n], XmNtreeTrunkDrawing, False); n++;
    XtSetArg(args[n], XmNuseSort, sort); n++;
    XtSetArg(args[n], XmNvisibleLines, 6); n++;
    XtSetArg(args[n], XmNwidth, 200); n++;
    XtSetArg(args[n], XmNselectCharSet, XmFONTLIST_DEFAULT_TAG); n++;
    if (multiple) {
        XtSetArg(args[n], XmNselectionPolicy, 1); n++;
    }
    Widget tree = XmCreateScrolledTreeList(frame, const_cast<char *>("xjtSelectList"), args, n);
    XtManageChild(tree);
    if (sort)
        if (XmPrjTreeColumnRec *column = FindColumn(tree, 1))
            column->flags |= 1;
    return tree;
}

// Shows the desk of a selection dialog once its list is filled.
void showSelectionDesk(XjtDesk *desk, Widget tree, Widget waitShell) {
    t_node *first = XmPrjTreeGetFirstNode(tree);
    if (first)
        XmPrjTreeSetItem(tree, first, False);
    desk->extentX = desk->extentY = 0;
    OpenDesk(desk);
    fixMinimumSize(desk, false);
    XmProcessTraversal(tree, XmTRAVERSE_CURRENT);
    ForceUpdate(desk->dialog);
    // Undoes showWaitCursor once the dialog is up.
    if (waitShell && XtIsRealized(waitShell))
        XUndefineCursor(XtDisplay(waitShell), XtWindow(waitShell));
}

Widget showWaitCursor(Widget widget) {
    Widget shell = wmShellOf(widget);
    if (shell && XtIsRealized(shell) && xjtWaitCursor) {
        XDefineCursor(XtDisplay(shell), XtWindow(shell), xjtWaitCursor);
        // Filling the list handles no events, so without the flush the cursor request could wait
        // in Xlib's buffer until the work is done.
        XFlush(XtDisplay(shell));
    }
    return shell;
}

} // namespace

extern "C" {

// ---------------------------------------------------------------- message boxes

int GetXjtDialogType(int kind, int *buttonSet, const char **title) {
    static const struct {
        int icon;
        const char *title;
    } kinds[] = {{XJT_CONDIT_ERROR, "Error"}, {XJT_CONDIT_INFORMATION, "Information"}, {XJT_CONDIT_NONE, "Message"},
                 {XJT_CONDIT_QUESTION, "Question"}, {XJT_CONDIT_WARNING, "Warning"}};
    // KIND counts from 1 and the table from 0: kind 5 takes row 4, Warning, while 0 or 9 falls
    // back to row 1, Information.
    int index = kind >= 1 && kind <= 5 ? kind - 1 : 1;
    if (buttonSet)
        *buttonSet = kind == XJT_STD_QUESTION ? 1 : 2;
    if (title && !*title)
        *title = kinds[index].title;
    return kinds[index].icon;
}

int XjtShowStdDialog(Widget widget, const char *title, const char *text, int kind) {
    int buttonSet = 2;
    int icon = GetXjtDialogType(kind, &buttonSet, &title);
    int r = condit(wmShellOf(widget), title, icon, tvi18n_gettext(text ? text : ""), nullptr, 0, 1, buttonSet);
    // Button 2 is turned into 0, so that 1 stands for the first button and 0 for the second; other
    // results pass through, also a negative one.
    return r == 2 ? 0 : r;
}

int XjtShowErrStrDialog(Widget widget, const char *title, const char *action, const char *object, int kind) {
    // Saved before anything else, as the calls below can change errno. With no error there is
    // nothing to show.
    int error = errno;
    if (!error)
        return 0;
    const char *format = tvi18n_gettext("An error occurred while %s\n^b%s^b:\n%s.");
    const char *act = tvi18n_gettext(action ? action : "");
    const char *obj = object ? object : "";
    const char *reason = strerror(error);
    // A first run without a buffer measures the text, so long object names aren't cut; the result
    // leaves out the NUL, hence the + 1.
    int size = snprintf(nullptr, 0, format, act, obj, reason);
    char *text = XtMalloc(static_cast<Cardinal>(size + 1));
    snprintf(text, static_cast<size_t>(size + 1), format, act, obj, reason);
    XjtShowStdDialog(widget, title, text, kind);
    XtFree(text);
    errno = error; // the dialog's own calls must not change what the caller reports
    return error;
}

int XjtShowPrintfDialog(Widget widget, const char *title, int kind, const char *format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is translated before the arguments are filled in, so a translation has to keep
    // its conversions. Text beyond 1023 bytes is cut.
    vsnprintf(text, sizeof text, tvi18n_gettext(format ? format : ""), ap);
#pragma GCC diagnostic pop
    va_end(ap);
    return XjtShowStdDialog(widget, title, text, kind);
}

int XjtShowDialogWithToggleExt(Widget widget, const char *title, const char *text, const char *toggleLabel,
                               const char *labels, int count, int defaultButton, Boolean *set, int kind) {
    // The waits below handle events, and one of these could call this function again; such a call
    // returns 0 at once.
    if (toggleDialogBusy)
        return 0;
    // (a notice is shown nowhere while a shut-down runs: condit writes it out)
    int noticeSet = 2;
    int noticeIcon = GetXjtDialogType(kind, &noticeSet, &title);
    if (xjtConditToStderr && !count && noticeSet == 2)
        return condit(widget, title, noticeIcon, tvi18n_gettext(text ? text : ""), nullptr, 0,
                      defaultButton < 1 ? 1 : defaultButton, 2);
    // Hands over to condit without a toggle and leaves *SET as it was. Labels of the caller's own
    // select button set 3.
    if (xjtConditUnanswered)
        return condit(widget, title, noticeIcon, tvi18n_gettext(text ? text : ""), labels, count,
                      defaultButton < 1 ? 1 : defaultButton, count ? 3 : noticeSet);
    toggleDialogBusy = true;
    XmString label = XmStringCreateSimple(
        const_cast<char *>(tvi18n_gettext(toggleLabel ? toggleLabel : "Disable this message for next time")));
    // Never over another message dialog.
    while (xjtConditWidget && !gone(xjtConditWidget)) {
        Widget shell = shellOf(xjtConditWidget);
        if (shell && XtIsRealized(shell))
            XRaiseWindow(XtDisplay(shell), XtWindow(shell));
        XtAppContext app = XtWidgetToApplicationContext(xjtConditWidget);
        // Handles one event per round: the dialog in front needs this loop to be answered, and the
        // condition has to be tested again after each event.
        XtAppProcessEvent(app, XtIMAll);
    }
    int buttonSet = 2;
    int icon = GetXjtDialogType(kind, &buttonSet, &title);
    if (count)
        buttonSet = 3;
    if (defaultButton < 1)
        defaultButton = 1;
    // The default button and the set go in negated here; the form is then taken from the globals,
    // given its toggle and managed below.
    condit(widget, title, icon, tvi18n_gettext(text ? text : ""), labels, count, -defaultButton, -buttonSet);
    Widget form = xjtConditWidget;
    Widget work = xjtConditWorkWidget;
    int result = -1;
    if (form && work && !gone(form)) {
        Widget toggle = XtVaCreateManagedWidget("", xmToggleButtonWidgetClass, work, XmNset, set && *set,
                                                XmNlabelString, label, XmNshadowThickness, 0, XmNrecomputeSize,
                                                False, XmNalignment, XmALIGNMENT_BEGINNING, NULL);
        // A text too long for labels scrolls down to the work area, which
        // then sits at the bottom: below a text bound to the bottom it
        // would grow the dialog for ever.
        WidgetList kids = nullptr;
        Cardinal nkids = 0;
        XtVaGetValues(XtParent(work), XmNchildren, &kids, XmNnumChildren, &nkids, NULL);
        if (nkids && XmIsScrolledWindow(kids[0])) {
            // The work area lets go of its top first; bound to the text while the text is bound to
            // it, the two would form a circular attachment.
            XtVaSetValues(work, XmNtopAttachment, XmATTACH_NONE, XmNbottomAttachment, XmATTACH_FORM, NULL);
            XtVaSetValues(kids[0], XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, work, NULL);
        }
        XtManageChild(work);
        Widget shell = XtParent(form);
        XtVaSetValues(form, XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL, NULL);
        XtManageChild(form);
        XtSetMappedWhenManaged(shell, True);
        if (XtIsRealized(shell))
            XMapRaised(XtDisplay(shell), XtWindow(shell));
        Dimension w = 0, h = 0;
        XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, NULL);
        XtVaSetValues(shell, XmNminWidth, w, XmNminHeight, h, NULL);
        // The form's user data points at the result cell, which is negative until there is an
        // answer.
        int *cell = nullptr;
        XtVaGetValues(form, XmNuserData, &cell, NULL);
        bool formGone = false, parentGone = false;
        Widget parentShell = XtParent(shell);
        XtAddCallback(form, XmNdestroyCallback, markFlag, &formGone);
        if (parentShell)
            XtAddCallback(parentShell, XmNdestroyCallback, markFlag, &parentGone);
        XtAppContext app = XtWidgetToApplicationContext(form);
        // The flags come first in the test: once one is set, FORM or SHELL may be freed, and
        // gone() would read freed memory.
        while (!formGone && !parentGone && !gone(form) && !gone(shell) && cell && *cell < 0)
            XjtAppProcessEvents(app);
        if (formGone || parentGone || gone(form) || gone(shell) || !cell) {
            // The form may still exist when its shell is on the way out; its callback must not
            // keep a pointer to the flag on this stack.
            if (!formGone && !gone(form))
                XtRemoveCallback(form, XmNdestroyCallback, markFlag, &formGone);
            // Keeps later calls from waiting on a destroyed form.
            xjtConditWidget = nullptr;
            result = -1;
        } else {
            // Cell and toggle are read before del_condit takes the dialog away. *SET is stored
            // whichever button was pressed.
            result = *cell;
            if (set)
                *set = XmToggleButtonGetState(toggle);
            XtRemoveCallback(form, XmNdestroyCallback, markFlag, &formGone);
            del_condit();
        }
        // A parent that is still there outlives this call, so its callback has to go.
        if (parentShell && !parentGone)
            XtRemoveCallback(parentShell, XmNdestroyCallback, markFlag, &parentGone);
    }
    XmStringFree(label);
    // Each way out after the flag was set leads through here; a new early return above would block
    // this dialog for good.
    toggleDialogBusy = false;
    return result;
}

Boolean XjtShowDialogWithToggle(Widget widget, const char *title, const char *text, const char *toggleLabel,
                                Boolean *set, int kind) {
    // True for button 1 alone; 0 from a nested call and -1 for a lost dialog count as False.
    return XjtShowDialogWithToggleExt(widget, title, text, toggleLabel, nullptr, 0, 1, set, kind) == 1;
}

// ---------------------------------------------------------------- selection

int XjtSelectItemDialog(Widget widget, const char *title, const char *columnTitle, char **items, int count,
                        Boolean sort) {
    Widget waitShell = showWaitCursor(widget);
    XjtDesk *desk = nullptr;
    CreateDesk(wmShellOf(widget), 5.0f, 5.0f, title, &desk);
    if (!desk)
        return 0;
    fullDecorations(desk);
    Widget tree = makeList(desk, columnTitle, 1, sort, false);
    // The client data is the place in ITEMS plus 1, which leaves 0 for no choice. It stays with
    // the row when sorting: with pear, apple the list shows apple first, and choosing it returns
    // 2.
    for (int i = 0; i < count; i++)
        XmPrjTreeAddSimpleItem(tree, items[i], reinterpret_cast<XtPointer>(static_cast<intptr_t>(i + 1)));
    if (sort)
        XmPrjTreeSortItems(tree, False);
    bool activated = false;
    XtAddCallback(tree, XmNdefaultActionCallback, defaultAction, &activated);
    showSelectionDesk(desk, tree, waitShell);
    int result = 0;
    while (true) {
        int code = 0;
        int r = UseDesk(desk, &code);
        if (r == -1)
            return 0;
        if (r == 1 || activated) {
            t_node *current = XmPrjTreeGetSelectedItem(tree);
            result = current ? static_cast<int>(reinterpret_cast<intptr_t>(XmPrjTreeGetClientData(tree, current))) : 0;
            break;
        }
        if (r == 2)
            break;
    }
    // ACTIVATED is on the stack, so the tree must not keep a pointer to it past this call.
    XtRemoveCallback(tree, XmNdefaultActionCallback, defaultAction, &activated);
    CloseDesk(desk);
    return result;
}

// On OK *ITEMS and *COUNT are replaced by the array of chosen rows, which holds the caller's own
// string pointers. The old array isn't freed here, so the caller has to keep its pointer if it
// owns the array. Cancel and a lost dialog leave both as they were.
Boolean XjtSelectListDialog(Widget widget, const char *title, const char *columnTitle, char ***items, int *count,
                            int columns) {
    if (!items || !count)
        return False;
    Widget waitShell = showWaitCursor(widget);
    XjtDesk *desk = nullptr;
    CreateDesk(wmShellOf(widget), 5.0f, 5.0f, title, &desk);
    if (!desk)
        return False;
    fullDecorations(desk);
    makeSelectionIcons(desk->dialog);
    Widget tree = makeList(desk, columnTitle, columns > 0 ? columns : 1, true, true);
    for (int i = 0; i < *count; i++)
        XmPrjTreeAddSimpleItem(tree, (*items)[i], (*items)[i]);
    XmPrjTreeSortItems(tree, False);
    // Matches STATE, which starts with the check mark showing.
    XmPrjTreeSelectAllItems(tree);
    ListState state{tree, true};
    attachAllButton(tree, &state);
    showSelectionDesk(desk, tree, waitShell);
    int shownCount = -1;
    std::string base = columnTitle ? columnTitle : "";
    auto showCount = [&] {
        int selected = static_cast<int>(XmPrjTreeGetSelectedItemCount(tree));
        // Runs in every round of waitDesk; with the count unchanged the title isn't set again. The
        // start value -1 differs from a real count, so the first round writes a title such as
        // "Files (3 selected)".
        if (selected == shownCount)
            return;
        shownCount = selected;
        char text[512];
        snprintf(text, sizeof text, "%s (%d selected)", base.c_str(), selected);
        XtVaSetValues(tree, XmNtitleString, text, NULL);
        attachAllButton(tree, &state); // the columns were made again
    };
    int r = waitDesk(desk, showCount);
    if (r == -1)
        return False;
    Boolean ok = False;
    if (r == 1) {
        XtPointer *chosen = nullptr;
        int n = XmPrjTreeGetSelectedUserList(tree, &chosen);
        *items = reinterpret_cast<char **>(chosen);
        *count = n;
        ok = True;
    }
    CloseDesk(desk);
    return ok;
}

// ---------------------------------------------------------------- prompts

Boolean inputa(Widget widget, const char *title, const char *label, char *buffer, int length) {
    if (!buffer)
        return False;
    XjtDesk *desk = newPromptDesk(widget, title, "Prompt|Interface#Prompt");
    if (!desk)
        return False;
    // A negative LENGTH asks for hidden input: -20 allows 20 characters. BUFFER needs one more
    // byte for the NUL.
    bool hide = length < 0;
    int limit = hide ? -length : length;
    std::vector<Field> fields(1);
    fields[0].buffer = buffer;
    HiddenText *hidden = nullptr;
    if (hide) {
        // The field shows stars; the text is kept aside.
        hidden = new HiddenText{std::string(buffer, strnlen(buffer, static_cast<size_t>(limit))),
                                static_cast<size_t>(limit)};
        // One star per character, so that positions in the field match those in the hidden text.
        std::string stars(hidden->text.size(), '*');
        std::vector<char> shown(stars.begin(), stars.end());
        shown.push_back('\0');
        // The field is told that it may hold LIMIT characters, so its buffer gets that size plus
        // the NUL.
        shown.resize(static_cast<size_t>(limit) + 1);
        fields[0].item = field(desk, 0.5f, 0.2f, label, shown.data(), limit, 1, -35);
        Widget text = reinterpret_cast<XjtDeskEditField *>(fields[0].item)->text;
        XtRemoveAllCallbacks(text, XmNmodifyVerifyCallback);
        XtAddCallback(text, XmNmodifyVerifyCallback, hiddenVerify, hidden);
        XtAddCallback(text, XmNdestroyCallback, freeHidden, hidden);
    } else {
        fields[0].item = field(desk, 0.5f, 0.2f, label, buffer, limit, 1, -35);
    }
    return runPrompt(desk, fields, nullptr, nullptr, true, true, hidden);
}

Boolean inputb(Widget widget, const char *title, const char *label, char *buffer, int length, int columns,
               int rows) {
    if (!buffer)
        return False;
    XjtDesk *desk = newPromptDesk(widget, title, "Prompt|Interface#Prompt");
    if (!desk)
        return False;
    std::vector<Field> fields(1);
    fields[0].buffer = buffer;
    fields[0].item = field(desk, 0.5f, 0.2f, label, buffer, length, -rows, -columns);
    return runPrompt(desk, fields, nullptr, nullptr, true, false, nullptr);
}

Boolean inputc(Widget widget, const char *title, const char *label1, char *buffer1, int length1,
               const char *label2, char *buffer2, int length2, int columns, int rows2) {
    if (!buffer1 || !buffer2)
        return False;
    XjtDesk *desk = newPromptDesk(widget, title, "Prompt|Interface#Prompt");
    if (!desk)
        return False;
    std::vector<Field> fields(2);
    fields[0].buffer = buffer1;
    fields[0].item = field(desk, 0.5f, 0.2f, label1, buffer1, length1, 1, -columns);
    fields[1].buffer = buffer2;
    // Starts where the first field ends: its top at 0.2 plus its measured height.
    fields[1].item = field(desk, 0.5f, heightCm(fields[0].item) + 0.2f, label2, buffer2, length2, -rows2, -columns);
    return runPrompt(desk, fields, nullptr, nullptr, true, false, nullptr);
}

Boolean inputd(Widget widget, const char *title, const char *label, char *buffer, int length,
               const char *toggleLabel, Boolean *boxState) {
    if (!buffer)
        return False;
    XjtDesk *desk = newPromptDesk(widget, title, "Prompt|Interface#Prompt");
    if (!desk)
        return False;
    std::vector<Field> fields(1);
    fields[0].buffer = buffer;
    fields[0].item = field(desk, 0.5f, 0.2f, label, buffer, length, 1, -35);
    std::string choice = toggleLabel ? toggleLabel : "";
    // The label ends in two NULs this way, the added one and that of c_str.
    choice.push_back('\0');
    int state = boxState && *boxState;
    XjtDeskItem *box = nullptr;
    SetCheckBox(desk, 0.5f, heightCm(fields[0].item) + 0.4f, nullptr, choice.c_str(), 1, &state, &box);
    return runPrompt(desk, fields, box, boxState, true, true, nullptr);
}

Boolean inpute(Widget widget, const char *title, const char *label1, char *buffer1, int length1,
               const char *label2, char *buffer2, int length2, const char *label3, char *buffer3, int length3,
               int columns, int rows3) {
    if (!buffer1 || !buffer2 || !buffer3)
        return False;
    XjtDesk *desk = newPromptDesk(widget, title, "Prompt|Interface#Prompt");
    if (!desk)
        return False;
    std::vector<Field> fields(3);
    fields[0].buffer = buffer1;
    fields[0].item = field(desk, 0.5f, 0.01f, label1, buffer1, length1, 1, -columns);
    // Y moves down by measured heights. With fields of height 1 the second starts at 1.01 and the
    // separator at 2.21.
    float y = 0.01f + heightCm(fields[0].item);
    fields[1].buffer = buffer2;
    fields[1].item = field(desk, 0.5f, y, label2, buffer2, length2, 1, -columns);
    y += heightCm(fields[1].item) + 0.2f;
    XjtDeskItem *separator = nullptr;
    SetSeparator(desk, 0.0f, y, 100.0f, XJT_SEP_ETCHED_IN, &separator);
    y += heightCm(separator);
    fields[2].buffer = buffer3;
    fields[2].item = field(desk, 0.5f, y, label3, buffer3, length3, -rows3, -columns);
    if (rows3 > 1)
        XtVaSetValues(reinterpret_cast<XjtDeskEditField *>(fields[2].item)->text, XmNwordWrap, True, NULL);
    // Sets the extents outright, so runPrompt is told not to add its margin.
    desk->extentX = 350;
    desk->extentY = 200;
    return runPrompt(desk, fields, nullptr, nullptr, false, false, nullptr);
}

char *XjtGetUserText(int mode, Widget widget, const char *initial, const char *label, const char *title) {
    int size;
    // Mode 0 is a text of several lines, 1 is one line and 1001 one line with hidden input;
    // another mode returns null without a dialog.
    switch (mode) {
    case 0: size = 4096; break;
    case 1:
    case 1001: size = 2048; break;
    default: return nullptr;
    }
    std::string fullTitle;
    const char *useTitle = title;
    // Rename becomes Rename|Interface#Prompt; a title that has a bar is used as it is. FULLTITLE
    // has to live until the prompt returns, since USETITLE points into it.
    if (title && !strchr(title, '|')) {
        fullTitle = std::string(title) + "|Interface#Prompt";
        useTitle = fullTitle.c_str();
    }
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    // strncpy adds no NUL when INITIAL fills all SIZE bytes; the extra zero byte of the vector
    // then ends the text.
    if (initial)
        strncpy(buffer.data(), initial, static_cast<size_t>(size));
    Boolean ok = mode == 0 ? inputb(widget, useTitle, label, buffer.data(), size, 50, 10)
                           : inputa(widget, useTitle, label, buffer.data(), mode == 1001 ? -size : size);
    // The copy belongs to the caller, to be freed with XtFree.
    return ok ? XtNewString(buffer.data()) : nullptr;
}

void XjtTextVerifyCallback(Widget, XtPointer flagsPointer, XtPointer callData) {
    auto *cbs = static_cast<XmTextVerifyCallbackStruct *>(callData);
    if (!cbs || !cbs->text || !cbs->text->ptr || cbs->text->length < 1)
        return;
    // The client data is the set of flags itself and not an address. The lowest of the three wins:
    // 6 is handled as 2, digits alone, without the point.
    long flags = reinterpret_cast<long>(flagsPointer);
    char &c = cbs->text->ptr[0];
    // The character tests are undefined for a negative char, which letters beyond ASCII can be.
    unsigned char u = static_cast<unsigned char>(c);
    auto refuse = [cbs] { cbs->doit = False; };
    if (flags & 2) {
        if (!isdigit(u))
            refuse();
    } else if (flags & 4) {
        if (!isdigit(u) && c != '.')
            refuse();
    } else if (flags & 8) {
        if (!isxdigit(u))
            refuse();
    }
}

void botch(const char *message) {
    fprintf(stderr, "Abort: %s\n", message ? message : "");
    abort();
}

} // extern "C"
