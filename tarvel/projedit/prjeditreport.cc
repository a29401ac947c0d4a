// What the editor server reports about the editors a project opened: the
// buffer changed, was saved or closed, its bookmarks were cleared, and
// messages (errors, "reopen", "open PATH ...", and the picks of the
// "&Actions" menu that every node editor gets, so that the project's main
// commands can be given from the editor). The reports keep the nodes'
// editor state in step and start follow-up work in work procedures.
#include <Xm/PushB.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "prjeditor.h"
#include "prjeditpair.h"
#include "prjmake.h"
#include "prjtags.h"
#include "prjview.h"
#include "projectdb/pdb_lifecycle.h"
#include "protocol/originator.h"
#include "toolkit/dialogs.h"

// Editor callbacks arrive here with a reason code and an optional text. A report finds its node
// again through the window and model id in its client pair, folds the change into a local copy of
// the node's editor flags and writes that back once at the end. Slow or disruptive follow-ups are
// queued as idle work that carries the model id and a copy of the text, so they outlive both the
// report and its data. Window and node records are checked again after steps that can run other
// code. Menu picks come back as item text, are turned into a number from 1 to 12 and end in
// runAction, where a filled slot of this table replaces the built-in command.
PrjActionProc prjActionProcs[13];
PrjLogDropEditorProc prjLogDropEditorProc = nullptr;

namespace {

// Entry 0 is the separator.
const char *const actionTexts[13] = {"",
                                     "Make &node(F4)",
                                     "&Make target(F5)",
                                     "&Run target(F6)",
                                     "D&ebug target(F7)",
                                     "C&ollect includes",
                                     "Collect &tags",
                                     "Node &Properties(Alt+i)",
                                     "&Diff Tool(Alt+d)",
                                     "&Search/Replace Tool(Alt+g)",
                                     "&Version Tool",
                                     "&Check in revision(F9)",
                                     "&Unreserve(F9)"};

// A file node built into something else (its model object has dependents
// and is no target of its own).
bool compiledSource(NodeItem *node)
{
    if (node->kind != PRJ_NODE_FILE || PdbIdKind(node->modelId) == PDB_KIND_TARGET || !node->window->model)
        return false;
    int count = 0;
    // The list is wanted only for its count, but it belongs to the caller and has to be freed
    // here.
    int *dependents = PdbListDependents(node->window->model, node->modelId, &count);
    free(dependents);
    return count > 0;
}

// A shell that is not realized yet is passed over for its parent, so a dialog does not hang on a
// window that is not on the screen. The result is NULL when the window has no shell.
Widget dialogParent(ProjectWindow *window)
{
    Widget shell = window->w.shell;
    return shell && !XtIsRealized(shell) && XtParent(shell) ? XtParent(shell) : shell;
}

// Xt sets being_destroyed at the start of XtDestroyWidget, while the widget record can still be
// read. This catches a window on its way out, which the record check alone need not tell. A window
// without a shell does not count as going.
bool shellGoing(ProjectWindow *window)
{
    return window->w.shell && window->w.shell->core.being_destroyed;
}

// ---- follow-up work -----------------------------------------------------

enum { WORK_INCLUDES, WORK_REOPEN, WORK_OPEN, WORK_ACTION, WORK_TAGS };

// Declared ahead because nodeWork below starts menu picks through it.
void runAction(NodeItem *node, int number);

// Runs when the queued work comes due. The node is looked up by model id only now, so one that was
// removed in the meantime gives NULL and its work is dropped quietly. Id 0 stands for work without
// a node.
void nodeWork(ProjectWindow *window, int modelId, int what, const std::string &text)
{
    if (PrjCheckWindowRecord(window, False) && !shellGoing(window)) {
        NodeItem *node = modelId ? PrjFindNodeById(window, modelId) : nullptr;
        switch (what) {
        case WORK_INCLUDES:
            if (node)
                PrjCollectDependencies(window->w.shell, window, node);
            break;
        case WORK_REOPEN:
            if (node && window->w.shell && XtIsRealized(window->w.shell)) {
                // The mark is up only while PrjEditNode runs, so code called from there can tell a
                // reopen from an ordinary edit.
                window->busy |= PRJ_BUSY_REOPEN_MARK;
                PrjEditNode(window->w.shell, node);
                window->busy &= ~PRJ_BUSY_REOPEN_MARK;
            }
            break;
        case WORK_OPEN:
            // Needs no node: the path in the text decides what gets opened.
            PrjOpenFromEditor(window, text.c_str());
            break;
        case WORK_ACTION:
            // The pick's number travels as decimal text, "12" for 12, to share the one text
            // argument of the queue.
            if (node)
                runAction(node, atoi(text.c_str()));
            break;
        case WORK_TAGS:
            if (node)
                PrjCollectNodeTagsWork(node);
            break;
        }
    }
}

// The lambda captures by value, so TEXT is copied into it. Callers rely on this: they free the
// report's data soon after queueing.
void addWork(ProjectWindow *window, int modelId, int what, const std::string &text = "")
{
    PrjWindowLater(window, xjtWhenIdle, [=] { nodeWork(window, modelId, what, text); });
}

// ---- Actions menu picks ---------------------------------------------------

// Runs the project window's own command LABEL of MENU for NODE, as a pick
// of that item with the node as the menu's node would.
void menuCommand(ProjectWindow *window, Widget menu, const char *label, NodeItem *node)
{
    // A missing item, or one whose earlier command is still pending, only rings the bell; nothing
    // is queued for later.
    Widget item = menu ? PrjFindMenuItem(menu, label) : nullptr;
    if (!item || PrjMenuItemPending(item)) {
        if (window->w.shell && XtIsRealized(window->w.shell))
            XBell(XtDisplay(window->w.shell), 0);
        return;
    }
    // The item's command runs after this returns (from a timer): the node
    // stays with the menu for it.
    PrjSetMenuNode(menu, node);
    // No X event stands behind this call, so the event member is null and the item's callbacks
    // must do without it.
    XmPushButtonCallbackStruct cbs{XmCR_ACTIVATE, nullptr, 1};
    XtCallCallbacks(item, XmNactivateCallback, &cbs);
}

void PrjUnreserveWork(NodeItem *node)
{
    // The editor server saves unsaved changes when it closes the editor.
    ProjectWindow *window = node->window;
    // The window was fetched first because the node is not touched again after this call. The
    // window itself is checked anew before its model is updated.
    PrjNodeDropWorkState(node);
    if (PrjCheckWindowRecord(window, False) && window->model)
        PdbUpdate(window->model);
}

void runAction(NodeItem *node, int number)
{
    if (number < 1 || number > 12)
        return;
    // A filled slot takes over completely: the built-in command for that number does not run as
    // well. The slots start out null, and slot 0 cannot be reached because of the range check
    // above.
    if (prjActionProcs[number]) {
        prjActionProcs[number](node, number);
        return;
    }
    ProjectWindow *window = node->window;
    switch (number) {
    // Picks 1 and 2 share one call; its last argument is false for the node and true for the
    // target.
    case 1:
    case 2:
        // The editor's node, whatever the tree has selected.
        PrjMakeCommand(window, nullptr, node, number == 2);
        break;
    case 3:
        menuCommand(window, window->w.buildMenu, "Run", node);
        break;
    case 4:
        menuCommand(window, window->w.buildMenu, "Debug", node);
        break;
    case 5:
        PrjCollectDependencies(window->w.shell, window, node);
        break;
    case 6:
        menuCommand(window, window->w.treePopup, "Collect Tags", node);
        break;
    case 7:
        menuCommand(window, window->w.actionsMenu, "Node...", node);
        break;
    case 8:
        menuCommand(window, window->w.actionsMenu, "Diff/Merge Tool", node);
        break;
    case 9:
        menuCommand(window, window->w.actionsMenu, "Search/Replace Tool", node);
        break;
    case 10:
        menuCommand(window, window->w.rcMenu, "Version Tool", node);
        break;
    case 11:
        menuCommand(window, window->w.rcMenu, "Check-In", node);
        break;
    case 12:
        PrjUnreserveWork(node);
        break;
    }
}

// ---- messages -------------------------------------------------------------

bool errorDialogUp = false;

void showEditorError(ProjectWindow *window, const char *text)
{
    // One editor error at a time, whichever project it comes from.
    if (errorDialogUp)
        return;
    // Set before the dialog goes up, since further reports can come in while it waits for an
    // answer. Errors that arrive then are dropped, not kept for later.
    errorDialogUp = true;
    // With the messages turned off for this project the dialog is skipped, but the busy cursor
    // below is still ended.
    if (!window->editorErrorsOff) {
        Boolean off = False;
        prjToggleDialogProc(dialogParent(window), "Editor Error", text, &off);
        if (PrjCheckWindowRecord(window, False) && window)
            window->editorErrorsOff = off;
    }
    // Has to be cleared ahead of the return below; otherwise a project that closed during its
    // dialog would silence editor errors for all projects.
    errorDialogUp = false;
    if (!PrjCheckWindowRecord(window, False) || !window || shellGoing(window))
        return;
    PrjEndEditorBusy(window);
}

// FORMAT must contain "%s": without it find gives npos and replace throws. NAME is put in as plain
// text, so a percent sign in it is not taken as a format here.
void internalError(ProjectWindow *window, const char *format, const std::string &name)
{
    std::string text = format;
    size_t at = text.find("%s");
    text.replace(at, 2, name);
    prjConditProc(dialogParent(window), "Error", XJT_CONDIT_ERROR, text.c_str());
}

// Takes apart "MENU 'Actions' ITEM 'Make node'": the menu is "Actions", the item "Make node", and
// number 1 is queued. The caller has already matched the "MENU '" prefix that is skipped here.
void menuPick(NodeItem *node, const char *text)
{
    ProjectWindow *window = node->window;
    const char *name = text + strlen("MENU '");
    const char *quote = strchr(name, '\'');
    std::string menu = quote ? std::string(name, quote) : std::string(name);
    // Only the first seven characters are compared, so a longer name that begins with "Actions"
    // passes too.
    if (menu.compare(0, 7, "Actions")) {
        internalError(window, "Internal error:\nUnknown menu bar item ^b`%s'^b\nfrom BREV!", menu);
        return;
    }
    // The search starts at the menu name's closing quote, which is the first character of the
    // marker. A text without an item part is ignored without a message.
    const char *marker = quote ? strstr(quote, "' ITEM '") : nullptr;
    if (!marker)
        return;
    std::string item = marker + strlen("' ITEM '");
    // Cutting at the last quote, not the first, keeps quotes inside the item text and drops
    // whatever follows the closing one.
    size_t last = item.rfind('\'');
    if (last != std::string::npos)
        item.erase(last);
    int number = PrjActionItemIndex(item.c_str());
    if (number < 0) {
        internalError(window, "Internal error:\nUnknown pulldown menu item ^b`%s'^b\nfrom BREV!", item);
        return;
    }
    // Queued, not run at once, because the report that called this still uses the node and its
    // flags, and a pick such as Unreserve closes the editor.
    addWork(window, node->modelId, WORK_ACTION, std::to_string(number));
}

bool startsWith(const char *text, const char *prefix)
{
    return !strncmp(text, prefix, strlen(prefix));
}

} // namespace

// ---- public -----------------------------------------------------------------

void PrjSendActionsMenu(NodeItem *node, int editor, Boolean edit)
{
    // Thirteen slots are just enough. A compiled source open for editing uses 1 for "Make node",
    // 10 for the fixed part with its two separators, and 2 for the ending: Version Tool and Check
    // in, or a separator and Unreserve.
    const char *items[13];
    int n = 0;
    if (compiledSource(node))
        items[n++] = actionTexts[1];
    for (int i : {2, 3, 4, 0, 5, 6, 7, 0, 8, 9})
        items[n++] = actionTexts[i];
    // Under revision control a viewer gets only the Version Tool, and an editor also Check in.
    // Unreserve is offered only to an editor of a node without revision control.
    if (PrjNodeGetRcInfo(node)) {
        items[n++] = actionTexts[10];
        if (edit)
            items[n++] = actionTexts[11];
    } else if (edit) {
        items[n++] = actionTexts[0];
        items[n++] = actionTexts[12];
    }
    // Unused slots are nulled so that no unset pointer is passed. A full array holds no null,
    // which is why the call adds a closing one of its own.
    while (n < 13)
        items[n++] = nullptr;
    CreateExternalMenu(editor, "&Actions", items[0], items[1], items[2], items[3], items[4], items[5], items[6],
                       items[7], items[8], items[9], items[10], items[11], items[12], (char *)nullptr);
}

int PrjActionItemIndex(const char *text)
{
    if (!text)
        return -1;
    // Starts past the separator, so an empty text matches nothing and gives -1.
    for (int i = 1; i <= 12; i++) {
        const char *table = actionTexts[i];
        // The table text ends at its last '(' when it has a part in
        // parentheses (the accelerator); '&' marks are skipped.
        const char *end = table + strlen(table);
        // "Make &node(F4)" is thus compared as "Make node". A text that still has its "(F4)" does
        // not match, because the whole of TEXT must be used up.
        const char *open = strrchr(table, '(');
        if (open && strchr(table, ')'))
            end = open;
        const char *t = text;
        const char *p = table;
        for (; p < end; p++) {
            if (*p == '&')
                continue;
            // Also stops at the end of TEXT, whose null differs from the table character, so T
            // cannot run past it.
            if (*t != *p)
                break;
            t++;
        }
        if (p == end && !*t)
            return i;
    }
    return -1;
}

void PrjNodeEditorReport(XtPointer client, long reason, int editor, char *data)
{
    auto *pair = static_cast<PrjEditorPair *>(client);
    // DATA belongs to this callback, so each way out frees it, this one included.
    if (!PrjEditorPairValid(pair)) {
        free(data);
        return;
    }
    // Both members are copied out before a close frees the pair; after that only the copies may be
    // used.
    ProjectWindow *window = pair->window;
    int modelId = pair->modelId;
    if (reason == EDIT_CLOSE)
        PrjFreeEditorPair(pair); // once, whatever else happens
    NodeItem *node = PrjFindNodeById(window, modelId);
    if (!node || !node->window || !PrjCheckNodeRecord(node, True) || shellGoing(window)) {
        free(data);
        return;
    }
    window->busy |= PRJ_BUSY_IN_REPORT;
    int old = PrjNodeGetEditorFlags(node);
    int flags = old;
    // An editor that is no longer the node's (it was replaced) only tells
    // the log window that it went.
    bool current = PrjNodeGetEditor(node) == editor;
    switch (reason) {
    case EDIT_CHANGES:
        if (current)
            flags |= PRJ_EDITOR_MODIFIED;
        break;
    case EDIT_SAVED:
        if (!current)
            break;
        // A save ends the modified state but leaves the saved mark behind, which stays until the
        // editor closes and the flags go to 0.
        flags = (flags & ~PRJ_EDITOR_MODIFIED) | PRJ_EDITOR_SAVED;
        // Bit 4 of the setting is tested on a save; the close case below tests bit 8 for the same
        // work.
        if (PrjCollectIncludesWhen(window) & 4)
            addWork(window, modelId, WORK_INCLUDES);
        if (window->autoTags && PrjOptionOn(window, "-tags_on_save"))
            addWork(window, modelId, WORK_TAGS);
        // A folder of kind 'M' can have its own file in an editor. Its contents are rescanned at
        // once when the folder's properties ask for it, so the node is checked again before its
        // flags are written below.
        if (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M') {
            NodeItem *folder = PrjNodeGetFolder(node);
            if (folder && folder->properties && folder->properties->doReparse)
                PrjRescanFolder(node, 0);
        }
        break;
    case EDIT_CLOSE:
        // Told for a replaced editor as well, since the log window keeps track by editor and not
        // by node.
        if (window->logWindow && prjLogDropEditorProc)
            prjLogDropEditorProc(window->logWindow, editor, GetNameByEditor(editor), EDIT_CLOSE);
        // When a replaced editor closes, the node's newer editor keeps its id and flags.
        if (current) {
            flags = 0;
            PrjNodeSetEditor(node, 0);
            if (PrjCollectIncludesWhen(window) & 8)
                addWork(window, modelId, WORK_INCLUDES);
        }
        break;
    case EDIT_CLEAR_ALL_BOOKMARKS:
        if (window->logWindow && prjLogDropEditorProc)
            prjLogDropEditorProc(window->logWindow, editor, GetNameByEditor(editor), EDIT_CLEAR_ALL_BOOKMARKS);
        break;
    case EDIT_MESSAGE:
        if (!data)
            break;
        // Must match in full, while the other messages are told by their prefix and carry
        // arguments after it.
        if (!strcmp(data, "reopen")) {
            // Only the node's own editor brings its file back.
            if (current)
                addWork(window, modelId, WORK_REOPEN);
        } else if (startsWith(data, "open"))
            addWork(window, 0, WORK_OPEN, data);
        else if (startsWith(data, "error ")) {
            showEditorError(window, data + 6);
            // The project can close while the error dialog is up, so nothing of the window may be
            // used before this check.
            if (!PrjCheckWindowRecord(window, False) || shellGoing(window)) {
                free(data);
                return;
            }
        } else if (startsWith(data, "MENU '"))
            menuPick(node, data);
        break;
    }
    // Freed ahead of the checks so that their return does not leak it. Queued work holds its own
    // copy of the text.
    free(data);
    if (!PrjCheckWindowRecord(window, False) || !PrjCheckNodeRecord(node, False))
        return;
    if (flags != old)
        PrjNodeSetEditorFlags(node, flags);
    // Compared by model id and not by pointer, because several tree items can show the same
    // object.
    NodeItem *currentNode = PrjGetCurrentNode(window);
    if (currentNode && currentNode->modelId == modelId)
        PrjShowNodeInfo(currentNode, False);
    window->busy &= ~PRJ_BUSY_IN_REPORT;
}

void PrjPlainFileEditorReport(XtPointer client, long reason, int editor, char *data)
{
    auto *window = static_cast<ProjectWindow *>(client);
    // Plain files have no node state to keep, so changes, saves and closes only free their data.
    if (reason != EDIT_MESSAGE || !data || !PrjCheckWindowRecord(window, False) || !window) {
        free(data);
        return;
    }
    if (!strcmp(data, "reopen")) {
        const char *path = GetNameByEditor(editor);
        struct stat st;
        if (path && access(path, W_OK) != 0) {
            // Adds the owner's write permission and keeps the rest: mode 0444 becomes 0644. The
            // mask strips the file type bits, which chmod does not take.
            if (stat(path, &st) != 0 || chmod(path, (st.st_mode & 07777) | S_IWUSR) != 0) {
                std::string text = std::string("An error occurred while changing permissions\n^b") + path + "^b:\n" +
                                   strerror(errno) + ".";
                prjConditProc(dialogParent(window), "Error", XJT_CONDIT_ERROR, text.c_str());
                // Makes the reload below be skipped, so a file that could not be made writable
                // stays as it is in its editor.
                path = nullptr;
            }
        }
        if (path) {
            // The reload gets text owned by this function, whatever becomes of the string
            // GetNameByEditor returned. Callback and client stay the same, so later reports still
            // arrive here.
            std::string copy = path;
            ReloadEditor(editor, window->workingRoot, copy.c_str(), PrjPlainFileEditorReport, window, 0, nullptr);
        }
    } else if (startsWith(data, "open"))
        addWork(window, 0, WORK_OPEN, data);
    else if (startsWith(data, "error "))
        prjConditProc(dialogParent(window), "Editor Error", XJT_CONDIT_ERROR, data + 6);
    free(data);
}

void PrjOpenFromEditor(ProjectWindow *window, const char *text)
{
    // "open PATH [LINE [TEXT]]"
    const char *p = text ? strchr(text, ' ') : nullptr;
    // A bare "open" without a space has no path and is ignored.
    if (!p)
        return;
    while (*p == ' ')
        p++;
    std::string path(p, strcspn(p, " "));
    p += path.size();
    if (path.empty())
        return;
    int line = 0;
    std::string bookmark;
    if (*p == ' ') {
        p++;
        // Exactly one space may stand before the number. With two, the number is empty, the line
        // stays 0 and the digits land in the bookmark text. A word that is no number gives 0 as
        // well.
        std::string number(p, strcspn(p, " "));
        line = atoi(number.c_str());
        p += number.size();
        // The rest of the text is taken whole, spaces included.
        if (*p == ' ')
            bookmark = p + 1;
    }
    PrjOpenPathInEditor(window, path.c_str(), line, bookmark.c_str());
}
