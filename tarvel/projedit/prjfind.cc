// Finding and selecting nodes of the project tree by a wildcard pattern of
// their names.
#include <Xm/Form.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <regex.h>

#include <cstring>
#include <map>

#include "base/paths.h"
#include "itemviews/PrjTree.h"
#include "prjdlgutil.h"
#include "prjfind.h"
#include "prjview.h"
#include "toolkit/desk.h"
#include "toolkit/widgetutil.h"

namespace {

// Characters the pattern field accepts; the buffer in FindDialogState is one larger for the
// terminating NUL.
constexpr int kPatternLength = 1024;

// The dialog's state, kept as the userData of its form.
struct FindDialogState {
    // Not owned: freeState() detaches the dialog from the window but does not free the window.
    ProjectWindow *window;
    // 1 searches towards higher list indices, 0 towards lower ones; "Find Next" is the only button
    // that uses it.
    int forward = 1;
    int select = 1;
    Widget selectButton = nullptr;
    // Both allocated with XtNewString and released with XtFree, in freeState() or on the failure
    // path of PrjFindDialog().
    char *selectLabel = nullptr, *deselectLabel = nullptr;
    XjtDesk *desk = nullptr;
    XjtDeskItem *field = nullptr;
    char pattern[kPatternLength + 1] = "";
};

// The dialogs made so far, by their dialog form.
std::map<Widget, FindDialogState *> dialogs;

// Climbs from W through its parents until one is a registered dialog form, so a toggle or button
// nested at any depth finds its state. NULL when no ancestor is registered.
FindDialogState *stateOf(Widget w)
{
    for (; w; w = XtParent(w)) {
        auto it = dialogs.find(w);
        if (it != dialogs.end())
            return it->second;
    }
    return nullptr;
}

// Destroy callback of the form. The map entry goes first, so stateOf() can no longer return the
// state that is about to be deleted.
void freeState(Widget, XtPointer closure, XtPointer)
{
    auto *state = static_cast<FindDialogState *>(closure);
    dialogs.erase(state->desk->dialog);
    // The window's pointer is cleared only while it still names this dialog; otherwise
    // PrjFindDialog() would manage a destroyed widget.
    if (state->window->self == state->window && state->window->w.findDialog == state->desk->dialog)
        state->window->w.findDialog = nullptr;
    XtFree(state->selectLabel);
    XtFree(state->deselectLabel);
    delete state;
}

// The name a pattern is matched against.
const char *nameOf(NodeItem *node)
{
    if (node->kind == PRJ_NODE_MACRO && node->macroName)
        return node->macroName;
    // The empty string stands in for a missing label because regexec() needs a valid string.
    return node->label ? node->label : "";
}

void relabel(FindDialogState *state)
{
    XmString label = XmStringCreateLocalized(state->select ? state->selectLabel : state->deselectLabel);
    // The button keeps its own copy of the label, so the XmString is freed right after.
    XtVaSetValues(state->selectButton, XmNlabelString, label, nullptr);
    XmStringFree(label);
}

void radioChanged(Widget w, XtPointer closure, XtPointer call)
{
    auto *cbs = static_cast<XmToggleButtonCallbackStruct *>(call);
    // A change of choice reports both the toggle going off and the one going on; only the latter
    // counts.
    if (!cbs->set)
        return;
    FindDialogState *state = stateOf(w);
    if (!state)
        return;
    int which = (int)(long)closure;
    // Closures 0 and 1 are the direction, 2 and 3 the selection mode. With 3, "Deselect nodes",
    // select becomes 0 and the button is relabelled "Deselect All".
    if (which < 2)
        state->forward = which == 0;
    else {
        state->select = which == 2;
        relabel(state);
    }
}

void buttonPressed(Widget w, XtPointer closure, XtPointer) { PrjFindNodes(w, (int)(long)closure); }

} // namespace

int PrjFindDialog(ProjectWindow *window)
{
    if (!window || window->self != window)
        return 0;
    // One dialog per window: an existing one is shown again with its pattern and choices intact.
    if (Widget dialog = window->w.findDialog) {
        XtManageChild(dialog);
        if (XtIsRealized(XtParent(dialog)))
            XRaiseWindow(XtDisplay(dialog), XtWindow(XtParent(dialog)));
        return 1;
    }
    PrjBusyCursor busy(window->w.shell);
    auto *state = new FindDialogState;
    state->window = window;
    state->selectLabel = XtNewString("Select All");
    state->deselectLabel = XtNewString("Deselect All");
    CreateDesk(window->w.shell, 5, 5, "Find / Select node(s)|ProjectFind", &state->desk);
    // The destroy callback is not installed yet, so the state has to be freed by hand here.
    if (!state->desk) {
        XtFree(state->selectLabel);
        XtFree(state->deselectLabel);
        delete state;
        return 0;
    }
    XjtDesk *desk = state->desk;
    SetEditField(desk, 0.5f, 0.1f, "Node(s) to Find / Select:", 0, state->pattern, 0, kPatternLength, 30,
                 &state->field);
    float width = 0, height = 0;
    GetDeskItemSize(state->field, &width, &height);
    XjtDeskItem *direction = nullptr, *selection = nullptr;
    float y = 0.1f + height + 0.1f;
    SetRadioBox(desk, 0.5f, y, "Direction:", "Forward\0Backward", 2, 1, &direction);
    GetDeskItemSize(direction, &width, &height);
    // Leaves a gap of 1.0: a direction box 10 wide spans 0.5 to 10.5, and this one starts at 11.5.
    SetRadioBox(desk, width + 1.5f, y, "Selection:", "Select nodes\0Deselect nodes", 2, 1, &selection);
    auto *directionBox = reinterpret_cast<XjtDeskToggles *>(direction);
    auto *selectionBox = reinterpret_cast<XjtDeskToggles *>(selection);
    for (int i = 0; i < 2; i++) {
        XtAddCallback(directionBox->toggles[i], XmNvalueChangedCallback, radioChanged, (XtPointer)(long)i);
        XtAddCallback(selectionBox->toggles[i], XmNvalueChangedCallback, radioChanged, (XtPointer)(long)(i + 2));
    }
    static const char labels[] = "&Find Next\0Deselect &All\0&Close\0&Help";
    OpenDeskExt(desk, labels, 4);
    // Passes 1 for find, 2 for select or deselect all, 3 for close. Help gets no callback here.
    for (int i = 0; i < 3 && i < desk->buttonCount; i++)
        XtAddCallback(desk->buttons[i], XmNactivateCallback, buttonPressed, (XtPointer)(long)(i + 1));
    state->selectButton = desk->buttons[1];
    relabel(state);
    XtVaSetValues(desk->dialog, XmNuserData, state, XmNdialogStyle, XmDIALOG_MODELESS, nullptr);
    // Closing from the window manager only hides the dialog, so the state survives for the next
    // PrjFindDialog().
    XtVaSetValues(XtParent(desk->dialog), XmNdeleteResponse, XmUNMAP, nullptr);
    XtAddCallback(desk->dialog, XmNdestroyCallback, freeState, state);
    dialogs[desk->dialog] = state;
    window->w.findDialog = desk->dialog;
    return 1;
}

// BUTTON may be any widget inside the dialog, as it serves only to find the state.
void PrjFindNodes(Widget button, int which)
{
    FindDialogState *state = stateOf(button);
    if (!state)
        return;
    if (which == 3) {
        XtUnmanageChild(state->desk->dialog);
        return;
    }
    GetEditField(state->field, state->pattern);
    if (!state->pattern[0])
        return;
    ProjectWindow *window = state->window;
    Widget tree = window->w.tree;
    PrjBusyCursor busy(window->w.shell);
    XSync(XtDisplay(tree), False);
    char *expression = XjtGetMatchPattern(state->pattern);
    regex_t re;
    // REG_NOSUB suffices because only match or no match is asked. The compiled form does not refer
    // to the expression text, which can be freed at once.
    bool compiled = expression && regcomp(&re, expression, REG_NOSUB) == 0;
    XtFree(expression);
    // Leaves before regfree(), which must only see a successfully compiled expression.
    if (!compiled) {
        XjtBell(tree);
        return;
    }
    XtPointer *list = nullptr;
    int count = XmPrjTreeGetUserList(tree, &list);
    auto matches = [&](int i) {
        auto *node = static_cast<NodeItem *>(list[i]);
        // List entries can be NULL and never match, so a matching index can be dereferenced
        // without another check.
        return node && regexec(&re, nameOf(node), 0, nullptr, 0) == 0;
    };
    bool found = false;
    if (which == 2) {
        XmPrjTreeSetEditable(tree, False);
        // Nodes that do not match keep their selection, so runs with different patterns add up.
        for (int i = 0; i < count; i++)
            if (matches(i)) {
                auto *node = static_cast<NodeItem *>(list[i]);
                if (state->select)
                    XmPrjTreeSelectItem(tree, node->treeItem);
                else
                    XmPrjTreeDeselectItem(tree, node->treeItem);
                found = true;
            }
        XmPrjTreeSetEditable(tree, True);
    } else {
        t_node *current = XmPrjTreeGetSelectedItem(tree);
        int at = count - 1;
        for (int i = 0; i < count; i++)
            if (list[i] && static_cast<NodeItem *>(list[i])->treeItem == current)
                at = i;
        int match = -1;
        // Starts beside the current node and stops at the end of the list without wrapping. With
        // at 4 of 10 entries, forward tries 5 to 9 and backward 3 down to 0.
        if (state->forward) {
            for (int i = at + 1; i < count && match < 0; i++)
                if (matches(i))
                    match = i;
        } else {
            for (int i = at - 1; i >= 0 && match < 0; i--)
                if (matches(i))
                    match = i;
        }
        if (match >= 0) {
            XmPrjTreeDeselectAllItems(tree);
            XmPrjTreeSetNode(tree, static_cast<NodeItem *>(list[match])->treeItem);
            found = true;
        }
    }
    // Frees only the array; the nodes it points to stay with the project.
    XtFree(reinterpret_cast<char *>(list));
    regfree(&re);
    if (!found)
        XjtBell(tree);
}

// Returns a copy the caller releases with XtFree, or NULL when an argument is NULL or nothing is
// found.
char *PrjFindPath(const char *name, const char *paths)
{
    char *found = name && paths ? XjtFindPath(name, paths) : nullptr;
    return found ? XtNewString(found) : nullptr;
}
