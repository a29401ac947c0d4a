// What the project dialogs share: the time text, the user's full name,
// Return moving from field to field, and the one-line entry dialog with
// a Browse button.
#include <X11/IntrinsicP.h>
#include <Xm/Xm.h>
#include <Xm/BulletinB.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <cstdio>
#include <string>

#include "prjdialogs.h"
#include "prjdlgutil.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "toolkit/desk.h"
#include "toolkit/widgetutil.h"

// Supplies small building blocks that other dialog code calls one at a time: name checks that
// return a refusal text, strings made from the password entry, and callbacks that route Return.
// The Return handling needs PrjInstallActivateTranslations first; after that the action runs a
// field's activate callbacks, and PrjFocusNextField on that list moves the focus or presses the
// default button. The browse entry dialog is the one larger piece: a record hangs on the dialog
// widget as its user data, is filled anew for a call, is read by the Browse callback, and is freed
// when the dialog widget is destroyed.
XtTranslations prjActivateTranslations = nullptr;
int (*prjFileSelectionProc)(Widget w, const char *title, int kind, const char *filters, char *directory,
                            char *pattern, char *result) = nullptr;

PrjBusyCursor::PrjBusyCursor(Widget w)
{
    // A missing or unrealized shell has no window to define a cursor on. The constructor then
    // leaves cursor at 0, which is the destructor's sign that there is nothing to undo.
    shell = w ? XjtGetShell(w) : nullptr;
    if (!shell || !XtIsRealized(shell))
        return;
    cursor = XCreateFontCursor(XtDisplay(shell), 150 /* XC_watch */);
    XDefineCursor(XtDisplay(shell), XtWindow(shell), cursor);
    // The caller goes on to build widgets without returning to the event loop, so the request is
    // flushed now; otherwise the watch could stay in the output buffer until the work is over.
    XFlush(XtDisplay(shell));
}

PrjBusyCursor::~PrjBusyCursor()
{
    if (!cursor)
        return;
    // The shell may be on its way out when the object ends, and its window must then be left
    // alone. The cursor is a server resource of its own and is freed in both cases.
    if (!shell->core.being_destroyed && XtIsRealized(shell))
        XUndefineCursor(XtDisplay(shell), XtWindow(shell));
    XFreeCursor(XtDisplay(shell), cursor);
}

std::string PrjTextOf(Widget text)
{
    char *value = XmTextGetString(text);
    std::string out = value ? value : "";
    XtFree(value);
    return out;
}

std::string PrjNameRefusal(const std::string &name)
{
    // Blanks, quotes and "$" are written escaped for make and quoted for
    // the shell; these characters make reads whatever is done to them.
    static const struct {
        char c;
        const char *why;
    } refused[] = {
        {';', "make reads it as the start of a command"},
        {'=', "make reads it as an assignment"},
        {'%', "make reads it as the stem of a pattern"},
        {'\\', "make reads it as an escape"},
    };
    // The loop stops at the first refused character, so the message names one character even when
    // the name holds several. An empty name passes and gives an empty answer.
    for (char c : name) {
        const char *why = nullptr;
        std::string shown(1, c);
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would
        // compare below the blank and be refused as control characters. A tab, value 9, is shown
        // as \011.
        if ((unsigned char)c < ' ' || c == 0x7f) {
            char code[8];
            snprintf(code, sizeof code, "\\%03o", (unsigned char)c);
            shown = code;
            why = "a makefile cannot hold a control character in a name";
        }
        for (const auto &r : refused)
            if (r.c == c)
                why = r.why;
        if (why)
            return "The name ^b`" + name + "'^b cannot be used:\nthe character ^b`" + shown + "'^b is not allowed, as " +
                   why + ".";
    }
    return "";
}

std::string PrjProjectNameRefusal(const std::string &name)
{
    // The part before the first blank is checked alone to find which refused character comes
    // first. For "a=b c" the part "a=b" is refused, so "=" is named; for "a b=c" the part "a"
    // passes, so the blank is named. A tab gets the text about fields here instead of the one
    // about control characters.
    size_t blank = name.find_first_of(" \t");
    // The first character refused is the one named.
    if (blank == std::string::npos || !PrjNameRefusal(name.substr(0, blank)).empty())
        return PrjNameRefusal(name);
    return "The name ^b`" + name + "'^b cannot be used:\nthe character ^b`" + name.substr(blank, 1) + "'^b (" +
           (name[blank] == ' ' ? "a blank" : "a tab") +
           ") is not allowed in a project's path, as the varn server's list of projects separates its fields "
           "with blanks.";
}

std::string PrjQuotedLabel(const char *label)
{
    std::string text = label ? label : "";
    if (text.find_first_of("`'") != std::string::npos)
        return text;
    return "`" + text + "'";
}

char *PrjFormatTime(const struct tm *time)
{
    static char buffer[256];
    buffer[0] = '\0';
    if (time)
        strftime(buffer, sizeof buffer, "%a %b %d %H:%M:%S %Y", time);
    return buffer;
}

char *PrjFullNameOf(const char *gecos, const char *login, const char *fallback)
{
    // The source text is chosen before it is cut, so a non-empty GECOS text wins even if the cut
    // leaves nothing of it. "Build User ,Room 4" becomes "Build User".
    const char *text = gecos && *gecos ? gecos : login && *login ? login : fallback ? fallback : "";
    std::string name(text, strcspn(text, ",;"));
    size_t begin = name.find_first_not_of(" \t\n\r\f\v");
    if (begin == std::string::npos)
        return XtNewString("");
    size_t end = name.find_last_not_of(" \t\n\r\f\v");
    return XtNewString(name.substr(begin, end - begin + 1).c_str());
}

char *PrjGetUserFullName(void)
{
    // getpwuid returns storage that a later password lookup may overwrite. PrjFullNameOf hands
    // back a copy, so the result outlives it.
    struct passwd *pw = getpwuid(geteuid());
    return PrjFullNameOf(pw ? pw->pw_gecos : nullptr, pw ? pw->pw_name : nullptr, xjtUSER);
}

// ---- Return from field to field ---------------------------------------------

void PrjActivateAction(Widget w, XEvent *event, String *, Cardinal *)
{
    XmAnyCallbackStruct call{XmCR_ACTIVATE, event};
    XtCallCallbacks(w, XmNactivateCallback, &call);
}

void PrjInstallActivateTranslations(Widget w)
{
    // The parsed table doubles as the "already installed" mark. Later calls do nothing, so the
    // action is added to the application context of the first widget passed in and to no other.
    if (prjActivateTranslations || !w)
        return;
    static XtActionsRec actions[] = {{const_cast<char *>("tv_activate"), PrjActivateAction}};
    XtAppAddActions(XtWidgetToApplicationContext(w), actions, XtNumber(actions));
    prjActivateTranslations = XtParseTranslationTable("#override :<Key>osfActivate:\t\t\ttv_activate()\n"
                                                      "~s ~c ~m ~a <Key>Return:\ttv_activate()");
}

void PrjFocusNextField(Widget w, XtPointer next, XtPointer callData)
{
    auto *call = static_cast<XmAnyCallbackStruct *>(callData);
    XEvent *event = call ? call->event : nullptr;
    Widget target = static_cast<Widget>(next);
    // Without a next field, the walk goes outward from W through the bulletin boards. A board
    // whose default button is missing, unmanaged or insensitive is passed over, and the walk ends
    // at the board directly below a shell so that it does not leave the dialog.
    if (!target) {
        // The nearest dialog with a default button answers with it.
        for (Widget p = XtParent(w); p; p = XtParent(p)) {
            if (!XmIsBulletinBoard(p))
                continue;
            Widget button = nullptr;
            XtVaGetValues(p, XmNdefaultButton, &button, NULL);
            if (button && XtIsManaged(button) && XtIsSensitive(button)) {
                XtCallActionProc(button, const_cast<char *>("ArmAndActivate"), event, nullptr, 0);
                return;
            }
            if (XtIsShell(XtParent(p)))
                break;
        }
        return;
    }
    // Visibility is tested up to the shell, because a field may be managed itself while the page
    // or frame around it is not; focus must not go there.
    for (Widget p = target; p && !XtIsShell(p); p = XtParent(p))
        if (!XtIsManaged(p))
            return;
    // The target's own activate callbacks decide where to go next. With fields A, B, C chained by
    // this function and B insensitive, Return in A runs B's list, which moves the focus to C.
    if (!XtIsSensitive(target)) {
        XmAnyCallbackStruct pass{XmCR_ACTIVATE, event};
        XtCallCallbacks(target, XmNactivateCallback, &pass);
        return;
    }
    XmProcessTraversal(target, XmTRAVERSE_CURRENT);
    if (XmIsText(target))
        XmTextSetInsertionPosition(target, XmTextGetLastPosition(target));
    else if (XmIsTextField(target))
        XmTextFieldSetInsertionPosition(target, XmTextFieldGetLastPosition(target));
}

// ---- the browse-entry dialog ---------------------------------------------------

namespace {

const char *const kPlainPathChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._+-,:=@%";

// State of one browse dialog, kept from call to call. It is allocated zeroed with XtCalloc and
// released with XtFree, so its members must stay plain data without constructors. The value,
// length, filter and kind are set again on each call, and value points to the caller's buffer only
// while that call runs.
struct BrowseEntryRecord {
    XjtDesk *desk;
    XjtDeskItem *field;
    Widget text;
    char *value;
    int maxLength;
    const char *filter;
    int kind;
    XjtDeskItem *modes;
};

void freeRecord(Widget, XtPointer closure, XtPointer)
{
    XtFree(static_cast<char *>(closure));
}

// Browse: the chooser of the record's kind starts in the directory of the
// value's text before its last blank; the choice replaces the value.
void browse(Widget, XtPointer closure, XtPointer)
{
    auto *rec = static_cast<BrowseEntryRecord *>(closure);
    std::string start = PrjTextOf(rec->text);
    size_t blank = start.find_last_of(' ');
    if (blank != std::string::npos)
        start.erase(blank);
    size_t slash = start.find_last_of('/');
    // "/usr/bin/cc -g" first loses " -g" and then gives "/usr/bin". A bare "cc" has no slash and
    // starts in ".", and "/cc" starts in "/", where cutting at the slash would leave an empty
    // string.
    start = slash == std::string::npos ? "." : slash == 0 ? "/" : start.substr(0, slash);
    std::string chosen;
    if (rec->kind == PRJ_BROWSE_DIRECTORY) {
        if (char *path = PrjSelectPathDialog(rec->desk->dialog, start.c_str())) {
            chosen = path;
            XtFree(path);
        }
    } else if (prjFileSelectionProc) {
        char directory[4096], pattern[4096], result[4096] = "";
        snprintf(directory, sizeof directory, "%s", start.c_str());
        snprintf(pattern, sizeof pattern, "%s", rec->filter ? rec->filter : "");
        bool program = rec->kind == PRJ_BROWSE_PROGRAM;
        if (prjFileSelectionProc(rec->desk->dialog, program ? "Select a program" : "Select a file", program ? 1 : 0,
                                 "", directory, pattern, result))
            chosen = result;
        // A program starts a command line: a path with blanks or quotes
        // stays one word.
        if (program && !chosen.empty() && chosen.find_first_not_of(kPlainPathChars) != std::string::npos) {
            char *q = XjtShellQuote(chosen.c_str());
            chosen = q ? q : chosen;
            XtFree(q);
        }
    }
    // An empty choice means the chooser was cancelled or none is set; the text typed so far then
    // stays as it was.
    if (!chosen.empty()) {
        XmTextSetString(rec->text, const_cast<char *>(chosen.c_str()));
        XmTextSetInsertionPosition(rec->text, XmTextGetLastPosition(rec->text));
    }
    XmProcessTraversal(rec->text, XmTRAVERSE_CURRENT);
}

} // namespace

// Finds the record through the cached dialog's user data or builds a new dialog, then runs a modal
// loop and copies the text back on OK. Cancel only unmanages the dialog, so a later call with the
// same cache can show it again.
int PrjBrowseEntryDialog(Widget parent, Widget *cache, const char *title, const char *filter, char *value,
                         int maxLength, int kind, const char *labels, int labelCount, int *selected)
{
    if (!parent || !value || maxLength <= 0)
        return 0;
    Widget shell = XtIsWMShell(parent) ? parent : XjtGetShell(parent);
    BrowseEntryRecord *rec = nullptr;
    if (cache && *cache)
        XtVaGetValues(*cache, XmNuserData, &rec, NULL);
    if (!rec || !XjtDeskIsValid(rec->desk)) {
        // The busy cursor lives to the end of this branch: it covers the building of the dialog
        // and is gone before the modal loop waits for the user.
        PrjBusyCursor busy(shell);
        rec = reinterpret_cast<BrowseEntryRecord *>(XtCalloc(1, sizeof(BrowseEntryRecord)));
        XjtDesk *desk = nullptr;
        CreateDesk(shell, 5, 5, title, &desk);
        if (!desk) {
            XtFree(reinterpret_cast<char *>(rec));
            return 0;
        }
        rec->desk = desk;
        SetEditField(desk, 0.3f, 0.3f, "", 0, value, 0, maxLength, 30, &rec->field);
        rec->text = reinterpret_cast<XjtDeskEditField *>(rec->field)->text;
        XmString label = XmStringCreateLocalized(const_cast<char *>(" Browse..."));
        Widget button = XtVaCreateManagedWidget("browse", xmPushButtonWidgetClass, desk->work, XmNlabelString, label,
                                                XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 19,
                                                XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget,
                                                rec->field->widget, NULL);
        XmStringFree(label);
        XtVaSetValues(rec->field->widget, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, button,
                      XmNrightOffset, 8, NULL);
        XtAddCallback(button, XmNactivateCallback, browse, rec);
        if (labelCount > 0) {
            SetRadioBox(desk, 0.3f, 1.3f, "Execution mode:", labels, labelCount,
                        selected && *selected > 0 ? *selected : 1, &rec->modes);
            if (rec->modes)
                XtVaSetValues(rec->modes->widget, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 19, NULL);
        }
        OpenDesk(desk);
        // The user data is how the next call gets from the cached widget to the record, and the
        // destroy callback ties the record's life to that widget.
        XtVaSetValues(desk->dialog, XmNuserData, rec, NULL);
        XtAddCallback(desk->dialog, XmNdestroyCallback, freeRecord, rec);
        if (cache)
            *cache = desk->dialog;
    } else {
        XmTextSetString(rec->text, value);
        XtManageChild(rec->desk->dialog);
    }
    rec->value = value;
    rec->maxLength = maxLength;
    rec->filter = filter;
    rec->kind = kind;
    XmProcessTraversal(rec->text, XmTRAVERSE_CURRENT);
    int answer;
    // Answers other than OK (1), Cancel (2) and closed (-1) bring the loop round again.
    while ((answer = UseDesk(rec->desk, nullptr)) != 1 && answer != 2 && answer != -1) {
    }
    // A closed window takes the dialog with it, and its destroy callback frees the record. The
    // cache is cleared and the function returns before REC is touched again.
    if (answer == -1) {
        if (cache)
            *cache = nullptr;
        return 0;
    }
    if (answer == 1) {
        if (rec->modes && selected)
            GetRadioBox(rec->modes, selected);
        // The size includes the terminating NUL, so up to MAXLENGTH bytes of text are kept and
        // longer text is cut. Trimming comes after the copy and works in the caller's buffer.
        snprintf(value, (size_t)maxLength + 1, "%s", PrjTextOf(rec->text).c_str());
        stpcvt(value, STP_TRIM);
    }
    XtUnmanageChild(rec->desk->dialog);
    rec->value = nullptr;
    return answer == 1;
}
