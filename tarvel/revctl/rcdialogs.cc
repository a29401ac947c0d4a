// The log-message dialog of check-ins, kept for the whole program and
// reused from node to node, and the options dialog of a back end for a
// physical folder or the whole project.
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <cstring>
#include <string>

#include "revctl.h"
#include "prjview.h"
#include "base/strpkg.h"
#include "toolkit/desk.h"
#include "toolkit/init.h"
#include "toolkit/stddialogs.h"

// Asks the user for a check-in message and edits the options of a back end. One desk serves each
// question: RcAskLogMessageFor builds it on first use, then only changes its text, label and
// toggle, and waits in UseDesk for an answer. logDialog holds the widgets that go with
// rcLogMessageDialog, so both are reset together when the shell is destroyed. The options editor
// borrows the back end's shared tool, loads it with one project's or folder's options and puts the
// former settings back afterwards.
XjtDesk *rcLogMessageDialog;

namespace {

const char *emptyMessage = "*** Empty log message ***";

struct LogDialog {
    XjtDeskEditField *text;
    XjtDeskToggles *forAll;
    ProjectWindow *shownFor;
    Widget boundShell;      // the project shell whose destruction cancels
};
LogDialog logDialog;

// Returns False when the user gives no answer, and the tool then keeps its settings; only a True
// return means that the tool holds new options.
Boolean defaultToolOptions(Widget parent, const char *title, IDECfgTool *tool)
{
    char *current = IDECfgGetToolOptions(tool);
    char *answer = XjtGetUserText(1, parent, current, "Options:", title);
    XtFree(current);
    if (!answer)
        return False;
    IDECfgUpdateSettings(tool, 24);
    IDECfgStringToTool(answer, tool);
    XtFree(answer);
    return True;
}

void dialogDestroyed(Widget, XtPointer, XtPointer)
{
    rcLogMessageDialog = nullptr;
    logDialog = LogDialog{};
}

// Any answer but 1 cancels in RcAskLogMessageFor, hence the 2. The shell is going away, so it is
// forgotten here without removing the callback.
void projectGone(Widget, XtPointer, XtPointer)
{
    if (rcLogMessageDialog)
        rcLogMessageDialog->pressed = 2;
    logDialog.boundShell = nullptr;
}

// XtRemoveCallback matches both procedure and client data, so these must stay the same as in the
// XtAddCallback call that bound the shell.
void unbind()
{
    if (logDialog.boundShell && !logDialog.boundShell->core.being_destroyed)
        XtRemoveCallback(logDialog.boundShell, XmNdestroyCallback, projectGone, nullptr);
    logDialog.boundShell = nullptr;
}

void setLabel(Widget label, const char *text)
{
    if (!label)
        return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(label, XmNlabelString, s, XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
    XmStringFree(s);
}

void setText(const char *text)
{
    XmTextSetString(logDialog.text->text, const_cast<char *>(text));
}

void clearSelection(Widget, XtPointer, XtPointer)
{
    if (logDialog.text)
        XmTextClearSelection(logDialog.text->text, CurrentTime);
}

// A log message holds no control characters but line breaks and tabs: a
// control key the text has no binding for would insert one.
void refuseControlCharacters(Widget, XtPointer, XtPointer call)
{
    auto *cbs = static_cast<XmTextVerifyCallbackStruct *>(call);
    // A pure deletion inserts no text and passes unchanged.
    if (!cbs->text || !cbs->text->ptr)
        return;
    char *kept = cbs->text->ptr;
    for (int i = 0; i < cbs->text->length; i++) {
        // Unsigned, because bytes from 0x80 up would be negative in a signed char and be dropped
        // as control characters.
        unsigned char c = static_cast<unsigned char>(cbs->text->ptr[i]);
        if (c >= 0x20 || c == '\n' || c == '\t')
            *kept++ = char(c);
    }
    // The text is compacted in place: 'a', 0x01, 'b' of length 3 becomes "ab" of length 2. When
    // nothing is left, the edit is refused only if it replaces no range; otherwise the deletion
    // still takes place.
    cbs->text->length = int(kept - cbs->text->ptr);
    if (cbs->text->length == 0 && cbs->startPos == cbs->endPos)
        cbs->doit = False;
}

} // namespace

// RcEditModuleOptions asks through this pointer, so a replacement must also return True only after
// storing the new options in the tool.
RcToolOptionsProc rcToolOptionsProc = defaultToolOptions;

void RcHideLogMessageDialog(void)
{
    if (rcLogMessageDialog && rcLogMessageDialog->dialog && XtIsManaged(rcLogMessageDialog->dialog))
        XtUnmanageChild(rcLogMessageDialog->dialog);
    unbind();
}

int RcAskLogMessage(XjtDesk **dialog, NodeItem *owner, char **message, int *useForAll)
{
    return RcAskLogMessageFor(dialog, owner, nullptr, message, useForAll);
}

// Returns 1 when a message was accepted and 0 otherwise. A positive *useForAll on entry means one
// message for all nodes; on acceptance it becomes 1 or 0. A non-empty *message is offered as the
// starting text.
int RcAskLogMessageFor(XjtDesk **dialog, NodeItem *owner, const char *name, char **message, int *useForAll)
{
    ProjectWindow *window = owner ? owner->window : nullptr;
    bool forAll = useForAll && *useForAll > 0;
    if (!name)
        name = owner && owner->label ? owner->label : "";
    std::string prompt = forAll ? "New revision log message for all changes"
                                : std::string("New revision log message for the node `") + name + "':";
    const char *cached = message && *message && **message ? *message : nullptr;
    if (!*dialog) {
        CreateDesk(xjtTopLevel, 5.0f, 5.0f, "Check in new revision|RCS#NewVers", dialog);
        XjtDesk *desk = *dialog;
        XjtDeskItem *text = nullptr, *box = nullptr;
        static char buffer[1];
        SetEditMultiField(desk, 0.4f, 0.3f, prompt.c_str(), 0.0f, buffer, 0, 100000, 6, 40, &text);
        int state = forAll;
        static const char choice[] = "Use above message for all selected nodes";
        float width = 0, height = 0;
        GetDeskItemSize(text, &width, &height);
        SetCheckBox(desk, 0.4f, 0.3f + height + 0.2f, nullptr, choice, 1, &state, &box);
        logDialog.text = reinterpret_cast<XjtDeskEditField *>(text);
        logDialog.forAll = reinterpret_cast<XjtDeskToggles *>(box);
        if (logDialog.text && logDialog.forAll) {
            // The toggle is pinned to the bottom of the form and the text ends 6 above it, so
            // resizing the dialog resizes the text.
            XtVaSetValues(logDialog.text->item.widget, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget,
                          logDialog.forAll->item.widget, XmNbottomOffset, 6, XmNrightAttachment, XmATTACH_FORM,
                          nullptr);
            XtVaSetValues(logDialog.forAll->item.widget, XmNtopAttachment, XmATTACH_NONE, XmNbottomAttachment,
                          XmATTACH_FORM, nullptr);
        }
        OpenDesk(desk);
        Widget shell = XtParent(desk->dialog);
        // Closing the window through the window manager must not destroy the shell, because the
        // desk is used again.
        XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
        XtAddCallback(shell, XmNdestroyCallback, dialogDestroyed, nullptr);
        XtAddCallback(desk->dialog, XmNunmapCallback, clearSelection, nullptr);
        if (logDialog.text) {
            Widget field = logDialog.text->text;
            XtAddCallback(field, XmNmodifyVerifyCallback, refuseControlCharacters, nullptr);
            XtOverrideTranslations(field, XtParseTranslationTable("Ctrl<Key>a: select-all()"));
        }
        // The text starts empty: what the user types is the whole message.
        setText(cached ? cached : "");
        logDialog.shownFor = window;
    } else {
        // Without a cached message the previous text survives as long as the project window is the
        // same, so it can serve for the next node.
        if (logDialog.shownFor != window || cached)
            setText(cached ? cached : "");
        logDialog.shownFor = window;
        setLabel(logDialog.text ? logDialog.text->label : nullptr, prompt.c_str());
    }
    XjtDesk *desk = *dialog;
    if (!logDialog.text || !logDialog.forAll)
        return 0;
    Widget toggle = logDialog.forAll->toggles[0];
    // False keeps the toggle's value-changed callbacks from running. When the message is for all
    // nodes anyway, the toggle is shown set and can't be changed.
    XmToggleButtonSetState(toggle, forAll, False);
    XtSetSensitive(toggle, !forAll);
    // At most one project shell is bound: the old one is released first, and a shell that is
    // already bound gets no second callback.
    if (window && window->w.shell && !window->w.shell->core.being_destroyed && logDialog.boundShell != window->w.shell) {
        unbind();
        logDialog.boundShell = window->w.shell;
        XtAddCallback(window->w.shell, XmNdestroyCallback, projectGone, nullptr);
    }
    if (!XtIsManaged(desk->dialog))
        XtManageChild(desk->dialog);
    // With everything selected, typing replaces the offered text.
    XmTextSetSelection(logDialog.text->text, 0, XmTextGetLastPosition(logDialog.text->text), CurrentTime);
    int pressed = 0;
    for (;;) {
        pressed = UseDesk(*dialog, nullptr);
        if (pressed != 0)
            break;
    }
    // The desk is gone, so its widgets must not be touched; the cleared pointer makes the next
    // call build a new one.
    if (pressed < 0 || !*dialog) {
        *dialog = nullptr;
        return 0;
    }
    // On a cancel the caller's message and *useForAll stay as they were.
    if (pressed != 1) {
        RcHideLogMessageDialog();
        return 0;
    }
    char *text = XmTextGetString(logDialog.text->text);
    std::string typed = text ? text : "";
    XtFree(text);
    size_t first = typed.find_first_not_of(" \t\n\r");
    size_t last = typed.find_last_not_of(" \t\n\r");
    // For "  done\n" first is 2 and last is 5, so 4 characters remain. Text of blanks alone gives
    // npos and becomes empty.
    typed = first == std::string::npos ? std::string() : typed.substr(first, last - first + 1);
    if (message) {
        // The old message is released with XtFree, so the caller must pass NULL or a string from
        // the Xt allocator.
        XtFree(*message);
        *message = XtNewString(typed.empty() ? emptyMessage : typed.c_str());
    }
    bool on = XmToggleButtonGetState(toggle);
    if (useForAll)
        *useForAll = on ? 1 : 0;
    // One message for all needs no further question. Otherwise the dialog stays up for the next
    // node until RcHideLogMessageDialog is called.
    if (on)
        RcHideLogMessageDialog();
    return 1;
}

// The returned string remains the property of the folder or window, so the caller must not free
// it.
char *RcEditModuleOptions(ProjectWindow *window, NodeItem *node)
{
    if (!window)
        return nullptr;
    RCSModuleDescription *module = nullptr;
    char **slot = nullptr;
    // A folder of kind 'E' with its own back end has its own options; any other node uses those of
    // the project window.
    if (node && node->kind == PRJ_NODE_FOLDER && node->folderKind == 'E' && PrjNodeGetRcModule(node)) {
        module = static_cast<RCSModuleDescription *>(PrjNodeGetRcModule(node));
        if (!node->properties)
            node->properties = reinterpret_cast<FolderProperties *>(XtCalloc(1, sizeof(FolderProperties)));
        slot = &node->properties->rcOptions;
    } else {
        module = static_cast<RCSModuleDescription *>(window->rcModule);
        slot = &window->rcOptions;
    }
    if (!module)
        return nullptr;
    if (!*slot)
        *slot = XtNewString("");
    if (IDECfgTool *tool = RcGetOptionsTool(module)) {
        // The tool is shared, so its settings are saved here and restored below whether or not the
        // user accepts the edit.
        char *remembered = IDECfgGetToolOptions(tool);
        IDECfgUpdateSettings(tool, 24);
        IDECfgStringToTool(*slot, tool);
        Widget parent = window->w.shell ? window->w.shell : xjtTopLevel;
        if (rcToolOptionsProc(parent, tool->name ? tool->name : module->name, tool)) {
            XtFree(*slot);
            *slot = IDECfgGetToolOptions(tool);
        }
        IDECfgUpdateSettings(tool, 24);
        IDECfgStringToTool(remembered ? remembered : "", tool);
        XtFree(remembered);
    }
    return *slot;
}
