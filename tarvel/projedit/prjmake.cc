// Making nodes from the project window: editors saved first, the working
// makefile rewritten when the project changed, the make command line from
// the project database, the run in the log window and the completions.
#include "prjmake.h"
#include "prjrun.h"

#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/cursorfont.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/SelectioB.h>
#include <dirent.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "log.h"
#include "prjdialogs.h"
#include "prjeditor.h"
#include "prjnodes.h"
#include "prjview.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_workcopy.h"
#include "protocol/originator.h"
#include "base/strpkg.h"
#include "toolkit/dialogs.h"
#include "toolkit/help.h"
#include "widgets/FileSD.h"

extern char **environ;

// Milliseconds of steady-clock time that saveAndWait gives the editor server before it reports
// that the file was not saved in time.
int prjEditorSaveTimeout = 20000;

namespace {

int askSave(Widget parent, const char *text)
{
    // The button labels are packed into one array separated by NUL bytes. The answer counts from 1
    // in this order, so PrjAskSaveBefore reads 1 as Yes, 2 as No and anything else as Cancel.
    static const char labels[] = "Yes\0No\0Cancel";
    return condit(parent, "Question", XJT_CONDIT_QUESTION, text, labels, 3, 1, 3);
}

Widget dialogParent(ProjectWindow *window)
{
    // An unrealized shell can't carry a dialog, so the top level widget takes its place.
    Widget shell = window->w.shell;
    return shell && XtIsRealized(shell) ? shell : window->topLevel;
}

void showError(ProjectWindow *window, const char *text)
{
    prjConditProc(dialogParent(window), "Error", XJT_CONDIT_ERROR, text);
}

// ---- busy cursor ------------------------------------------------------------

struct BusyCursor {
    // Null means there is no cursor to take back. That is so when the window had no realized shell
    // and again after end() has run.
    Widget shell = nullptr;
    explicit BusyCursor(ProjectWindow *window)
    {
        if (window->w.shell && XtIsRealized(window->w.shell) && !window->w.shell->core.being_destroyed) {
            shell = window->w.shell;
            // Created on first use and then shared by all later BusyCursor objects, so it is not
            // freed in end().
            static Cursor watch = None;
            if (watch == None)
                watch = XCreateFontCursor(XtDisplay(shell), XC_watch);
            XDefineCursor(XtDisplay(shell), XtWindow(shell), watch);
            // The work that follows may not reach the event loop for a while. Without the flush
            // the cursor request could sit in Xlib's buffer until the work is over.
            XFlush(XtDisplay(shell));
        }
    }
    ~BusyCursor() { end(); }
    // Can be called before the destructor, which then finds a null shell and does nothing. The
    // shell is tested again here because events handled since the constructor may have begun to
    // destroy it.
    void end()
    {
        if (shell && !shell->core.being_destroyed && XtIsRealized(shell))
            XUndefineCursor(XtDisplay(shell), XtWindow(shell));
        shell = nullptr;
    }
};

// ---- waiting for a save -------------------------------------------------------

// The one save being waited for; its callback stays on the editor only
// while the wait runs.
struct SaveWait {
    // The callbacks only set these fields; the loop in saveAndWait polls them and decides. The
    // editor number lets saveWaitReport ignore reports about other editors.
    int editor = 0;
    bool saved = false, closed = false, failed = false, stopped = false;
    std::string message;
};

// Runs from within the event dispatch of saveAndWait. A message counts as a failure unless it
// starts with "MENU '" or "open", or is exactly "reopen".
void saveWaitReport(XtPointer closure, long flag, int editor, char *data)
{
    auto *wait = static_cast<SaveWait *>(closure);
    if (editor != wait->editor)
        return;
    if (flag == EDIT_SAVED)
        wait->saved = true;
    else if (flag == EDIT_CLOSE)
        wait->closed = true;
    else if (flag == EDIT_MESSAGE && data && strncmp(data, "MENU '", 6) && strncmp(data, "open", 4) &&
             strcmp(data, "reopen")) {
        // The server says why a save failed (the other messages are the
        // menu picks and open requests of the editor).
        wait->failed = true;
        // Copied into the string because the text is shown later, after the wait loop has ended.
        wait->message = data;
    }
    // DATA belongs to the editor's own callback, which runs after this one.
}

void stopWaiting(Widget, XtPointer closure, XtPointer)
{
    // Sets the flag and nothing more. The loop sees it on its next turn, and the dialog is
    // destroyed after the loop.
    static_cast<SaveWait *>(closure)->stopped = true;
}

// Saves the node's editor and waits for the server's report. True when
// the file was saved (or the editor went away); false after a dialog that
// says why not.
bool saveAndWait(NodeItem *node, int editor)
{
    ProjectWindow *window = node->window;
    SaveWait wait;
    wait.editor = editor;
    // Registered before the save is asked for, so that a report that comes at once is not lost.
    EditorSetCallback(editor, saveWaitReport, &wait);
    // The argument list ends with a null pointer; the cast gives it pointer type, which a variable
    // argument list can't do by itself.
    ChangeEditorState(editor, "dosave", (char *)nullptr);
    XtAppContext app = XtWidgetToApplicationContext(window->w.shell ? window->w.shell : window->topLevel);
    auto start = std::chrono::steady_clock::now();
    Widget box = nullptr;
    bool timedOut = false;
    for (;;) {
        if (wait.saved || wait.closed || wait.failed || wait.stopped)
            break;
        // The window went away or the node now has another editor or none. No flag is set here, so
        // the code after the loop returns false for a lost window and true for a lost editor.
        if (!window->w.shell || window->w.shell->core.being_destroyed || PrjNodeGetEditor(node) != editor)
            break;
        // A cleared modified flag counts as saved even when no EDIT_SAVED report was seen, which
        // keeps the wait from running into the timeout.
        if (!(PrjNodeGetEditorFlags(node) & PRJ_EDITOR_MODIFIED)) {
            wait.saved = true;
            break;
        }
        // Measured on the steady clock, so a change of the system time neither shortens nor
        // lengthens the wait.
        long waited = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  start)
                               .count());
        if (waited >= prjEditorSaveTimeout) {
            timedOut = true;
            break;
        }
        // After a moment the user may stop waiting.
        if (!box && waited >= 500 && XtIsRealized(window->w.shell)) {
            // The dialog appears once, after half a second, so quick saves don't flash it. Being
            // application modal, it keeps the user from working in the other windows while this
            // nested loop dispatches events.
            char text[PRJ_PATH_MAX + 64];
            snprintf(text, sizeof text, "Waiting for the editor server to save `%s'...",
                     node->label ? node->label : "");
            XmString s = XmStringCreateLocalized(text);
            XmString cancel = XmStringCreateLocalized(const_cast<char *>("Stop waiting"));
            box = XmCreateWorkingDialog(window->w.shell, const_cast<char *>("editorSaveWait"), nullptr, 0);
            XtVaSetValues(box, XmNmessageString, s, XmNcancelLabelString, cancel, XmNdialogStyle,
                          XmDIALOG_FULL_APPLICATION_MODAL, nullptr);
            XmStringFree(s);
            XmStringFree(cancel);
            // Only the cancel button, relabelled "Stop waiting", is left, since OK and Help have
            // no meaning here.
            XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
            XtUnmanageChild(XmMessageBoxGetChild(box, XmDIALOG_HELP_BUTTON));
            XtAddCallback(box, XmNcancelCallback, stopWaiting, &wait);
            XtManageChild(box);
        }
        // XtAppProcessEvent would block with nothing pending, and the timeout and the flags would
        // then go unchecked. Sleeping 5 ms instead keeps both the checks running and the processor
        // idle.
        if (XtAppPending(app))
            XtAppProcessEvent(app, XtIMAll);
        else
            usleep(5000);
    }
    // The message box sits in a dialog shell that Motif made for it; destroying the parent removes
    // both.
    if (box && !box->core.being_destroyed)
        XtDestroyWidget(XtParent(box));
    // The callback holds the address of a local variable, so it must be removed before any return
    // below this point.
    EditorRemoveCallback(editor, saveWaitReport, &wait);
    // Tested before the failure flags: a save that succeeded wins even if a message arrived in the
    // same wait.
    if (wait.saved || wait.closed)
        return true;
    if (!window->w.shell || window->w.shell->core.being_destroyed)
        return false;
    // The label and up to 1024 bytes of the server's message have room here; snprintf cuts off
    // whatever is longer.
    char text[PRJ_PATH_MAX + 1200];
    const char *label = node->label ? node->label : "";
    if (wait.failed)
        snprintf(text, sizeof text, "Can't save ^b`%s'^b:\n%.1024s", label, wait.message.c_str());
    else if (timedOut)
        snprintf(text, sizeof text, "The editor server did not save ^b`%s'^b in time.", label);
    else if (wait.stopped)
        return false;
    else
        return true; // the editor went away without a save
    showError(window, text);
    return false;
}

// ---- make completions ---------------------------------------------------------

enum EndKind { END_PLAIN, END_RUN, END_RUN_ACTION, END_DEBUG, END_SHOW_ERRORS, END_SERIES };

// What to do when a make has ended. Nodes are held by their model id rather than by pointer,
// because a node may be deleted while make runs; an id of 0 stands for no node.
struct MakeEnd {
    ProjectWindow *window;
    int kind;
    int nodeId;
    int otherId;
};

// Pending completions by serial number. The log window is handed the number and not an address, so
// a completion that arrives late or twice finds no entry and is ignored.
std::map<long, MakeEnd> makeEnds;
long makeEndSerial = 0;

NodeItem *nodeOfId(ProjectWindow *window, int id)
{
    return id > 0 ? PrjFindNodeById(window, id) : nullptr;
}

// Called by the log window when a command started by PrjRunMake is over. It takes the record out
// of makeEnds, then goes on with the series, shows the errors, or updates the views and runs or
// debugs the target.
void makeEnded(Widget, XtPointer data, LogWindow *log)
{
    auto it = makeEnds.find(long(reinterpret_cast<intptr_t>(data)));
    if (it == makeEnds.end())
        return;
    // Copied first, since erasing the entry invalidates the iterator. Erasing before acting
    // matters too: the steps below can start another make, which adds its own entry.
    MakeEnd end = it->second;
    makeEnds.erase(it);
    ProjectWindow *window = end.window;
    // The window may have been closed while make was running, so its record is checked before any
    // other field of it is used.
    if (!PrjCheckWindowRecord(window, False) || (window->closing & PRJ_CLOSING))
        return;
    NodeItem *node = nodeOfId(window, end.nodeId);
    switch (end.kind) {
    case END_SERIES: {
        // One step of a series has ended and the next lower index is due. With three entries the
        // first run has index 2, this code starts 1 and then 0, and the run of 0 registers no
        // completion, which ends the chain.
        if (window->makeSeries && window->makeSeriesIndex > 0) {
            window->makeSeriesIndex--;
            NodeItem *next = window->makeSeries[window->makeSeriesIndex];
            unsigned long flags = window->makeFlags;
            // PrjMakeSeries cleared these flags when it returned, so they are set again for this
            // one call and the window's own flags are put back afterwards. An entry that is no
            // longer a valid node stops the series, because no further completion is registered.
            window->makeFlags = PRJ_MAKE_SERIES | PRJ_MAKE_NOT_RECENT;
            if (next && PrjCheckNodeRecord(next, False))
                PrjRunMake(window, next, nullptr);
            window->makeFlags = flags;
        }
        return;
    }
    case END_SHOW_ERRORS: {
        if (node)
            PrjAfterMake(node);
        NodeItem *target = nodeOfId(window, end.otherId);
        if (!target)
            target = node;
        // Mode 1 clears the bookmarks in the open editors, without asking to save, before
        // LogCorrectErrors goes to work. With neither node found, target is null and all file
        // nodes of the tree are covered.
        PrjPrepareEditors(window, target, 1);
        if (log)
            LogCorrectErrors(log);
        if (target && PrjNodeGetEditor(target))
            ChangeEditorState(PrjNodeGetEditor(target), "up", (char *)nullptr);
        return;
    }
    default:
        break;
    }
    if (node)
        PrjAfterMake(node);
    if (log)
        LogClearBookmarks(log);
    if (end.kind == END_RUN || end.kind == END_RUN_ACTION || end.kind == END_DEBUG) {
        // Whether the target can be run or debugged is judged by its file being readable now. A
        // node that has vanished gives a null path and ends in the bell as well, so node is not
        // null past that test.
        char *path = node ? PdbGetCurrentPath(window->model, node->modelId) : nullptr;
        bool readable = path && access(path, R_OK) == 0;
        free(path);
        if (!readable) {
            XBell(XtDisplay(window->w.shell), 0);
            return;
        }
        if (end.kind == END_RUN)
            PrjRunTargetInLog(window, node);
        else if (end.kind == END_RUN_ACTION)
            PrjRunTargetAction(window->w.shell, PrjRunActionOfNode(node), node);
        else
            PrjDebugNode(window->w.shell, node);
    }
}

// ---- prerequisites and editors -----------------------------------------------

struct TourState {
    // Carries the choice of nodes through the tree tour: ids holds the model ids wanted, all
    // accepts any id, and seen keeps an object that appears in several places of the tree from
    // being listed twice.
    std::set<int> ids;
    std::set<int> seen;
    bool all = false;
    std::vector<NodeItem *> nodes;
};

Boolean collectNode(t_node *item, XtPointer, XtPointer closure)
{
    auto *state = static_cast<TourState *>(closure);
    NodeItem *node = PrjNodeOfItem(item);
    if (!node || node->modelId <= 0)
        return False;
    if (!state->all && !state->ids.count(node->modelId))
        return False;
    // insert reports whether the id was new. For an object shown under two targets the first item
    // visited supplies the node and the second is passed over.
    if (state->seen.insert(node->modelId).second)
        state->nodes.push_back(node);
    return False;
}

// A source file: the model keeps it as a target of the source class.
bool isSource(ProjectWindow *window, NodeItem *node)
{
    // The kind is tested first, so the target record is looked up only for ids that belong to
    // targets.
    PdbTarget *t = PdbIdKind(node->modelId) == PDB_KIND_TARGET ? PdbGetTarget(window->model, node->modelId) : nullptr;
    return t && t->targetClass == PDB_CLASS_SOURCE;
}

// The tree parent whose object the node is made through: a target node is
// made as itself (index -1).
bool commandPlace(ProjectWindow *window, NodeItem *node, int *parentId, int *index)
{
    // A real target needs no parent to be made: its own id with index -1 names it in
    // PdbMakeCommand.
    if (PdbIdKind(node->modelId) == PDB_KIND_TARGET && !isSource(window, node)) {
        *parentId = node->modelId;
        *index = -1;
        return true;
    }
    // Other nodes are named by their position among the members of the parent. A node without a
    // usable parent is looked up in the root folder, and if it is no member there the index is
    // negative and no command can be built.
    NodeItem *parent = PrjNodeGetParent(node);
    *parentId = parent && parent->modelId > 0 ? parent->modelId : PdbGetRootFolder(window->model);
    *index = PdbMemberIndex(window->model, *parentId, node->modelId, nullptr);
    return *index >= 0;
}

// Whether NODE's file is made into another type (targets are built from it).
bool convertsToOther(ProjectWindow *window, NodeItem *node)
{
    if (node->kind != PRJ_NODE_FILE)
        return false;
    // The list itself is not needed, just its length, but it is allocated for the caller and has
    // to be freed.
    int count = 0;
    int *ids = PdbTargetsBuiltFrom(window->model, node->modelId, &count);
    free(ids);
    return count > 0;
}

// Declared ahead because prjChooseTargetProc below takes it as its initial value, while the body
// stands with the chooser code at the end.
NodeItem *chooseInList(ProjectWindow *window, const char *title, const char *helpPage, NodeItem **nodes, int count);

} // namespace

// Questions and choices are called through these two pointers, so another procedure can be put in
// place of the dialogs.
PrjSaveQuestionProc prjSaveQuestionProc = askSave;
PrjChooseTargetProc prjChooseTargetProc = chooseInList;

// ---- public -------------------------------------------------------------------

int PrjAskSaveBefore(NodeItem *node, const char *action)
{
    // Returns 1 when the action may go on and 0 when it must stop. A node without an editor, or
    // with nothing modified, goes on at once.
    if (!PrjCheckNodeRecord(node, True))
        return 0;
    int editor = PrjNodeGetEditor(node);
    if (!editor || !(PrjNodeGetEditorFlags(node) & PRJ_EDITOR_MODIFIED))
        return 1;
    ProjectWindow *window = node->window;
    // With the option -sch on, no question is asked and the changes are saved straight away.
    if (!PrjOptionOn(window, "-sch")) {
        char text[PRJ_PATH_MAX + 256];
        snprintf(text, sizeof text, "Save changes in ^b`%s'^b before %s?", node->label ? node->label : "",
                 action ? action : "");
        int answer = prjSaveQuestionProc(dialogParent(window), text);
        // "No" lets the action go on with the file as it is on disk; the changes stay in the
        // editor.
        if (answer == 2)
            return 1;
        if (answer != 1)
            return 0;
    }
    return saveAndWait(node, editor) ? 1 : 0;
}

// Like PrjAskSaveBefore but without the question and whatever the -sch option says. It also
// returns 1 when there was nothing to save.
int PrjSaveNodeEditor(NodeItem *node)
{
    if (!PrjCheckNodeRecord(node, True))
        return 0;
    int editor = PrjNodeGetEditor(node);
    if (!editor || !(PrjNodeGetEditorFlags(node) & PRJ_EDITOR_MODIFIED))
        return 1;
    return saveAndWait(node, editor) ? 1 : 0;
}

// Mode 1 clears bookmarks in the editors concerned; any other mode offers to save them. The result
// is 2 when the user cancelled or a save failed, which callers take as "do not make", and 0
// otherwise. A null node, or one without a model id, means the whole tree.
int PrjPrepareEditors(ProjectWindow *window, NodeItem *node, int mode)
{
    if (!PrjCheckWindowRecord(window, True) || !window->w.tree)
        return 0;
    // Remembered because saving an editor dispatches events, and their handlers may clear the bit.
    // It is put back at the end if it was set on entry.
    Boolean inReport = (window->busy & PRJ_BUSY_IN_REPORT) != 0;
    TourState state;
    if (node && node->modelId > 0) {
        int count = 0;
        int *ids = PdbListPrerequisites(window->model, node->modelId, &count);
        for (int i = 0; i < count; i++)
            state.ids.insert(ids[i]);
        free(ids);
        // A node is not listed among its own prerequisites, so its own editor has to be added by
        // hand.
        state.ids.insert(node->modelId);
        // A source is made through what is built from it: their
        // prerequisites (the headers it includes) count too.
        int builtCount = 0;
        int *built = PdbTargetsBuiltFrom(window->model, node->modelId, &builtCount);
        for (int b = 0; b < builtCount; b++) {
            int n = 0;
            int *more = PdbListPrerequisites(window->model, built[b], &n);
            for (int i = 0; i < n; i++)
                state.ids.insert(more[i]);
            free(more);
        }
        free(built);
    } else {
        state.all = true;
    }
    // The nodes are collected first and acted on afterwards, because a save runs the event loop
    // and the tree could change in the middle of a tour.
    XmPrjTreeTourTree(window->w.tree, collectNode, &state);
    int result = 0;
    for (NodeItem *n : state.nodes) {
        // Checked on each turn: the events handled while an earlier node was saved may have
        // removed this one.
        if (!PrjCheckNodeRecord(n, True))
            continue;
        if (n->kind != PRJ_NODE_FILE || !PrjNodeGetEditor(n))
            continue;
        if (mode == 1) {
            ChangeEditorState(PrjNodeGetEditor(n), "clear_all_bookmarks", (char *)nullptr);
        } else if (!PrjAskSaveBefore(n, "make")) {
            // The first refusal ends the loop, and editors further down the list are not asked
            // about. Those already saved stay saved.
            result = 2;
            break;
        }
    }
    if (inReport && !(window->busy & PRJ_BUSY_IN_REPORT))
        window->busy |= PRJ_BUSY_IN_REPORT;
    return result;
}

namespace {

// Writes the working makefile when the project changed since it was
// written, or it is missing (opening a project writes none); false when
// writing failed and the user chose not to go on.
bool workingMakefileReady(Widget parent, ProjectWindow *window)
{
    // The three parts are joined as they are, with no slash added: "/tmp/w/" and "demo" give
    // "/tmp/w/demo.wrk".
    std::string working = std::string(window->model->workingDir ? window->model->workingDir : "") +
                          (window->model->projectName ? window->model->projectName : "") + ".wrk";
    // Both conditions are needed: a project just opened may be up to date and still have no file.
    if (!(window->state & PRJ_WORKING_OUTDATED) && access(working.c_str(), F_OK) == 0)
        return true;
    // PrjWriteMakefile has already shown what went wrong; this asks whether to go on with the
    // makefile as it stands. The outdated bit stays set after a failure, so the next call tries to
    // write again.
    return PrjWriteMakefile(parent, window) == 0 ||
           prjConditProc(parent ? parent : dialogParent(window), "Error", XJT_CONDIT_QUESTION,
                         "Error while generating Makefile. Continue?") == 1;
}

} // namespace

// Returns 0 when the makefile was written and 1 when not. It writes without asking whether that is
// necessary; workingMakefileReady makes that test.
int PrjWriteMakefile(Widget parent, ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, True) || !window->model)
        return 1;
    // Cleared so that a code left over from an earlier database call can't supply the text of this
    // error.
    pdbError = 0;
    if (PdbUpdateForMake(window->model) != 0) {
        char *text = PdbErrorText(pdbError);
        prjConditProc(parent ? parent : dialogParent(window), "Error", XJT_CONDIT_ERROR,
                      text ? text : "Can't write the working makefile.");
        free(text);
        return 1;
    }
    // Cleared only after success. Clearing it earlier would make workingMakefileReady accept an
    // old file after a failed write.
    window->state &= ~PRJ_WORKING_OUTDATED;
    return 0;
}

// Common path of the make commands for one node: save the editors, bring the working makefile up
// to date, perhaps let the user choose a target, then run. Returns 0 when the command was started
// or collected, 1 when it can't be made and 2 when the user cancelled; makeNodes relies on 2 to
// drop a whole selection.
int PrjMakeNodeExt(Widget, Widget parent, NodeItem *node, ProjectWindow *window, NodeItem *other, Boolean chooser,
                   Boolean keepParent)
{
    if (!node || !PrjCheckWindowRecord(window, True) || !PrjCheckNodeRecord(node, True) || !window->model)
        return 1;
    if ((node->kind != PRJ_NODE_FOLDER && node->kind != PRJ_NODE_FILE) || node == window->rootNode ||
        node == window->includesNode)
        return 1;
    BusyCursor busy(window);
    // Saving comes before the makefile and the run, because make works on the files on disk and
    // would not see changes that are still in an editor.
    if (PrjPrepareEditors(window, node, 0) == 2)
        return 2;
    if (!workingMakefileReady(parent, window))
        return 1;
    // A node that others are built from is treated as having no parent here, so the chooser below
    // offers the targets even if the node stands under one of them. With keepParent its real place
    // in the tree counts and a parent other than a macro settles the matter.
    NodeItem *treeParent = !keepParent && convertsToOther(window, node) ? nullptr : PrjNodeGetParent(node);
    if (chooser && (!treeParent || treeParent->kind == PRJ_NODE_MACRO)) {
        // Dependents that are not targets, or have no node in the window, are left out. If none
        // remain, the node itself is made without a question.
        int count = 0;
        int *ids = PdbListDependents(window->model, node->modelId, &count);
        std::vector<NodeItem *> targets;
        for (int i = 0; i < count; i++)
            if (PdbIdKind(ids[i]) == PDB_KIND_TARGET)
                if (NodeItem *t = PrjFindNodeById(window, ids[i]))
                    targets.push_back(t);
        free(ids);
        if (!targets.empty()) {
            char title[PRJ_PATH_MAX + 64];
            snprintf(title, sizeof title, "Select target to make for `%s'", node->label ? node->label : "");
            // Ended early so that the user doesn't meet the watch cursor while choosing; the call
            // further down then has no effect.
            busy.end();
            NodeItem *chosen = PrjChooseTarget(window, title, "ProjectWindow", targets.data(), int(targets.size()));
            if (!chosen)
                return 2;
            node = chosen;
        }
    }
    busy.end();
    return PrjRunMake(window, node, other);
}

// No chooser: the node is made as it stands.
int PrjMakeNode(Widget w, Widget parent, NodeItem *node, ProjectWindow *window)
{
    return PrjMakeNodeExt(w, parent, node, window, nullptr, False, False);
}

// Offers the targets built from the node even if it has a parent in the tree. OTHER ends up in the
// completion record and is used only when the errors are to be shown.
int PrjMakeNodeForReport(Widget w, Widget parent, NodeItem *node, ProjectWindow *window, NodeItem *other)
{
    return PrjMakeNodeExt(w, parent, node, window, other, True, False);
}

// Asks for a target only when the node has no parent in the tree or stands under a macro.
int PrjMakeNodeFromDesk(Widget w, Widget parent, NodeItem *node, ProjectWindow *window)
{
    return PrjMakeNodeExt(w, parent, node, window, nullptr, True, True);
}

// The result is a string the caller releases with XtFree. Null means the user cancelled the
// parameters, an empty string means there is nothing to run, and when no command can be built for
// the node a collected line is returned unchanged.
char *PrjMakeCommandLine(ProjectWindow *window, NodeItem *node, const char *extra)
{
    auto copyExtra = [extra] { return XtNewString(extra ? extra : ""); };
    if (!node || node->kind == PRJ_NODE_MACRO || node->kind == PRJ_NODE_TRANSIENT || node == window->rootNode ||
        node == window->includesNode || node->modelId <= 0)
        return copyExtra();
    // The make arguments: "clean" for a series, else what the user gives
    // when the project asks for them.
    std::string arguments;
    // Each step of a series runs "clean", so the dialog is not shown for it even with -amo on.
    if (window->makeFlags & PRJ_MAKE_SERIES) {
        arguments = "clean";
    } else if (PrjOptionOn(window, "-amo")) {
        char *answer = PrjParamsDialog(node, PRJ_PARAMS_MAKE);
        if (!answer)
            return nullptr;
        arguments = answer;
        XtFree(answer);
    }
    // A collected command line (EXTRA) gets the node's item appended.
    int parentId = 0, index = -1;
    // The database allocates with malloc and the rest of this code frees with XtFree, which is why
    // the line is copied below before it is returned.
    char *command = nullptr;
    if (commandPlace(window, node, &parentId, &index))
        command = PdbMakeCommand(window->model, parentId, index, extra && *extra ? extra : nullptr,
                                 arguments.c_str());
    if (!command) {
        // A failure without an error code stays silent: the node simply has no place in the
        // makefile.
        if (pdbError) {
            char *text = PdbErrorText(pdbError);
            if (text && *text)
                showError(window, text);
            free(text);
        }
        // Returning the collected line lets the make of a selection go on without the node that
        // failed.
        return copyExtra();
    }
    char *result = XtNewString(command);
    free(command);
    return result;
}

// Builds the command line and hands it to the log window. It returns 0 as soon as the command has
// been started or collected; how make itself went is not known here, and what follows it is done
// by makeEnded.
int PrjRunMake(ProjectWindow *window, NodeItem *node, NodeItem *other)
{
    if (!PrjCheckWindowRecord(window, True) || !window->model)
        return 1;
    // Tested here as well because series steps and collected lines come in without passing through
    // PrjMakeNodeExt. After a successful write there the test costs one access call.
    if (!workingMakefileReady(nullptr, window))
        return 1;
    pdbError = 0;
    bool collect = (window->makeFlags & PRJ_MAKE_COLLECT) != 0;
    char *command = PrjMakeCommandLine(window, node, collect ? window->makeCommand : nullptr);
    if (!command)
        return 2; // the user cancelled the make parameters
    if (!*command) {
        XtFree(command);
        return 1;
    }
    // The new line already contains the earlier one, since makeCommand was passed as EXTRA, so it
    // can replace it. Without PRJ_MAKE_COLLECT_RUN the work ends here and the next node appends
    // its part.
    if (collect) {
        XtFree(window->makeCommand);
        window->makeCommand = XtNewString(command);
        if (!(window->makeFlags & PRJ_MAKE_COLLECT_RUN)) {
            XtFree(command);
            return 0;
        }
    }
    char **environment = XjtMergeStrings(environ, window->environment, '=');

    // NODE is null when makeNodes runs a line that was collected before. The id 0 then leads
    // makeEnded to no node.
    MakeEnd end = {window, END_PLAIN, node ? node->modelId : 0, 0};
    Boolean clear = True;
    bool completion = true;
    // The first flag that matches decides, so a request to run or debug takes precedence over a
    // series. The flags are read now and kept in the record, because callers restore them as soon
    // as this function returns.
    if (window->makeFlags & PRJ_MAKE_RUN) {
        end.kind = END_RUN;
    } else if (window->makeFlags & PRJ_MAKE_RUN_ACTION) {
        end.kind = END_RUN_ACTION;
    } else if (window->makeFlags & PRJ_MAKE_DEBUG) {
        end.kind = END_DEBUG;
    } else if (window->makeFlags & PRJ_MAKE_SHOW_ERRORS) {
        end.kind = END_SHOW_ERRORS;
        end.otherId = other ? other->modelId : 0;
    } else if ((window->makeFlags & PRJ_MAKE_SERIES) && window->makeSeries && window->makeSeriesIndex >= 0) {
        end.kind = END_SERIES;
        // The entry at index 0 is the last one, and without a completion nothing is started after
        // it.
        completion = window->makeSeriesIndex > 0;
        clear = window->makeSeries[window->makeSeriesIndex] == nullptr;
    }
    if (node && !(window->makeFlags & PRJ_MAKE_NOT_RECENT) && node->treeItem)
        PrjAddRecentTarget(node);

    LogCompletion record = {makeEnded, nullptr};
    if (completion) {
        // Serials start at 1, so the number passed as the pointer is never null. The record is in
        // the map before the command starts, so that a completion finds it however early it comes.
        long id = ++makeEndSerial;
        makeEnds[id] = end;
        record.data = reinterpret_cast<XtPointer>(intptr_t(id));
    }
    // The option -bf is passed on by a bit in makeFlags and one in the log project. Both are taken
    // back once the command has been started, so they don't carry over to a later one.
    bool separate = PrjOptionOn(window, "-bf");
    if (separate)
        window->makeFlags |= PRJ_MAKE_SEPARATE_MESSAGES;
    // Called before logProject is read; the pointer is still tested for null afterwards.
    PrjLogWindow(window);
    if (window->logProject) {
        window->logProject->busy = window->busy;
        if (separate)
            window->logProject->busy |= LOG_SEPARATE_BUILD_MESSAGES;
    }
    LogRunCommand(window->w.shell, &window->logWindow, window->logProject, command, environment,
                  completion ? &record : nullptr, clear);
    window->makeFlags &= ~PRJ_MAKE_SEPARATE_MESSAGES;
    if (window->logProject)
        window->logProject->busy &= ~LOG_SEPARATE_BUILD_MESSAGES;
    XtFree(command);
    XtFree(reinterpret_cast<char *>(environment));
    return 0;
}

NodeItem *PrjTargetOfNode(NodeItem *node)
{
    // Climbs from the node itself and stops at the nearest file node that is a target but no
    // source, not at the topmost one. Returns null when it passes the root without finding one.
    while (node && !(node->kind == PRJ_NODE_FILE && PdbIdKind(node->modelId) == PDB_KIND_TARGET &&
                     !isSource(node->window, node)))
        node = PrjNodeGetParent(node);
    return node;
}

// The target is not run here. The flag makes PrjRunMake record END_RUN, and makeEnded runs the
// target once make is over. The old flags can be restored right away because that record has been
// made by then.
int PrjMakeAndRun(ProjectWindow *window, NodeItem *node)
{
    NodeItem *target = PrjTargetOfNode(node);
    if (!target || !PrjCheckWindowRecord(window, True))
        return 1;
    unsigned long flags = window->makeFlags;
    window->makeFlags |= PRJ_MAKE_RUN;
    int result = PrjMakeNode(nullptr, window->w.shell, target, window);
    window->makeFlags = flags;
    return result;
}

NodeItem *PrjMakeTargetNode(NodeItem *node)
{
    if (!node || !PrjCheckNodeRecord(node, False) || !node->window->model)
        return nullptr;
    // Something is built from it, or it is a source or a plain file (made
    // into something else even when no conversion of its type is known).
    ProjectWindow *window = node->window;
    // True for whatever serves as input for something else. A target that nothing is built from is
    // the remaining case and is made as itself.
    bool madeInto = convertsToOther(window, node) || isSource(window, node) ||
                    PdbIdKind(node->modelId) != PDB_KIND_TARGET;
    if (node->kind == PRJ_NODE_FOLDER || (node->kind == PRJ_NODE_FILE && !madeInto))
        return node;
    // A source under a program gives the program. When the parent is neither a folder nor a file,
    // a macro for instance, the node stands for itself.
    NodeItem *parent = PrjNodeGetParent(node);
    if (parent && (parent->kind == PRJ_NODE_FOLDER || parent->kind == PRJ_NODE_FILE))
        return parent;
    return node;
}

namespace {

// Whether make can be given NODE at all: a folder or a file node other than
// the root and the include-files node.
bool makeable(ProjectWindow *window, NodeItem *node)
{
    return node && (node->kind == PRJ_NODE_FOLDER || node->kind == PRJ_NODE_FILE) && node != window->rootNode &&
           node != window->includesNode;
}

// The nodes a make given on NODE in PANE works on, and whether they come
// from the desk's selection. With TARGET each selected tree node stands for
// the node Make Target makes for it.
std::vector<NodeItem *> nodesToMake(ProjectWindow *window, Widget pane, NodeItem *node, bool *fromDesk,
                                    bool target)
{
    std::vector<NodeItem *> nodes;
    *fromDesk = false;
    if (pane && pane == window->w.desk) {
        l_node **items = nullptr;
        int count = XmPrjDeskGetSelectedItems(pane, &items);
        // The selection counts only when the node the command was given on is part of it;
        // otherwise that node alone is made. A node without a desk item gives null here, which
        // matches no entry because the loop stops at null items.
        auto *own = static_cast<l_node *>(PrjNodeGetDeskItem(node));
        bool ownSelected = false;
        for (int i = 0; i < count && items[i]; i++)
            ownSelected = ownSelected || items[i] == own;
        for (int i = 0; ownSelected && i < count && items[i]; i++) {
            auto *n = static_cast<NodeItem *>(XmPrjDeskGetClientDataFromItem(items[i]));
            // A live node record points to itself through self; client data that doesn't is
            // skipped.
            if (n && n->self == n)
                nodes.push_back(n);
        }
        XtFree(reinterpret_cast<char *>(items));
        *fromDesk = ownSelected;
    } else if (pane && pane == window->w.tree) {
        XtPointer *data = nullptr;
        int count = XmPrjTreeGetSelectedUserList(pane, &data);
        // A single selected item is ignored, and the command's own node is used through the empty
        // list below.
        for (int i = 0; count > 1 && i < count; i++) {
            auto *n = static_cast<NodeItem *>(data[i]);
            if (n && n->self == n && target)
                n = PrjMakeTargetNode(n);
            if (n && n->self == n && (n->kind == PRJ_NODE_FOLDER || n->kind == PRJ_NODE_FILE))
                nodes.push_back(n);
        }
        XtFree(reinterpret_cast<char *>(data));
        int unique = int(nodes.size());
        PrjUniqueNodes(nodes.data(), &unique);
        // Items of one object are one node: the command's node then.
        nodes.resize(unique > 1 ? size_t(unique) : 0);
    }
    if (nodes.empty())
        nodes.push_back(node);
    return nodes;
}

// PrjMakeNodes, with TARGET for Make Target over a selection of the tree.
int makeNodes(ProjectWindow *window, Widget pane, NodeItem *node, bool target)
{
    if (!node || !PrjCheckWindowRecord(window, True) || !PrjCheckNodeRecord(node, True) || !window->model)
        return 1;
    bool fromDesk = false;
    std::vector<NodeItem *> nodes = nodesToMake(window, pane, node, &fromDesk, target);
    // What cannot be made (the root, the include files, macros) drops out;
    // when nothing is left, the user is told why nothing runs.
    std::erase_if(nodes, [window](NodeItem *n) { return !makeable(window, n); });
    if (nodes.empty()) {
        char text[PRJ_PATH_MAX + 128];
        snprintf(text, sizeof text, "Nothing to make:\n^b%s^b is neither a target nor a folder that make can build.",
                 node->label ? node->label : "");
        prjConditProc(dialogParent(window), "Make", XJT_CONDIT_INFORMATION, text);
        return 1;
    }
    // A single node from the desk takes the longer path below, where it is both first and last, so
    // it is collected and run in one go.
    if (nodes.size() == 1 && !fromDesk) {
        // A node made as itself, or a source through the target above it.
        NodeItem *n = nodes[0];
        // A file that nothing is built from can be made directly. Files that go into something
        // else, and folders, may need the target chooser.
        if (n->kind == PRJ_NODE_FILE && !convertsToOther(window, n))
            return PrjMakeNode(nullptr, window->w.shell, n, window);
        return PrjMakeNodeFromDesk(nullptr, window->w.shell, n, window);
    }
    // Several nodes: their command lines are collected and one make runs
    // with the last, so make goes through them in order and stops at the
    // first that fails. A source of the tree is made through the target
    // built from it, as a single source is (once for sources of one target).
    if (!fromDesk) {
        for (NodeItem *&n : nodes)
            if (isSource(window, n))
                n = PrjMakeTargetNode(n);
        // Mapping sources to their targets can bring the same target in several times, so
        // duplicates are removed again.
        int unique = int(nodes.size());
        PrjUniqueNodes(nodes.data(), &unique);
        nodes.resize(size_t(unique));
    }
    unsigned long flags = window->makeFlags;
    // Starts from an empty line; anything left from before would be put in front of the first
    // node's command.
    XtFree(window->makeCommand);
    window->makeCommand = nullptr;
    int result = 1, last = 1;
    for (size_t i = 0; i < nodes.size(); i++) {
        // Making a node may save editors and show dialogs, both of which dispatch events, so the
        // window and the next node are checked on each turn.
        if (!PrjCheckWindowRecord(window, False) || !PrjCheckNodeRecord(nodes[i], False))
            break;
        // With three nodes the first two only add to the line, and the third adds its part and
        // runs the whole. The window's original flags stay in force for each, so a run or debug
        // request reaches the last node.
        window->makeFlags = flags | PRJ_MAKE_COLLECT | (i + 1 == nodes.size() ? PRJ_MAKE_COLLECT_RUN : 0);
        last = fromDesk ? PrjMakeNodeFromDesk(nullptr, window->w.shell, nodes[i], window)
                        : PrjMakeNode(nullptr, window->w.shell, nodes[i], window);
        if (last == 2) {
            result = 2; // the user cancelled: nothing runs
            break;
        }
    }
    // Without the window there are no flags to restore and no line to free.
    if (!PrjCheckWindowRecord(window, False))
        return result;
    if (result != 2) {
        result = last;
        // The last node could not be made: what was collected runs all the
        // same.
        if (last != 0 && window->makeCommand && *window->makeCommand) {
            // A null node makes PrjMakeCommandLine return the collected line as it is, and the run
            // flag then starts it.
            window->makeFlags = flags | PRJ_MAKE_COLLECT | PRJ_MAKE_COLLECT_RUN;
            result = PrjRunMake(window, nullptr, nullptr);
        }
    }
    // The collected line and the flags live in the window, so both are reset here; otherwise the
    // next ordinary make would still collect.
    window->makeFlags = flags;
    XtFree(window->makeCommand);
    window->makeCommand = nullptr;
    return result;
}

} // namespace

int PrjMakeNodes(ProjectWindow *window, Widget pane, NodeItem *node)
{
    return makeNodes(window, pane, node, false);
}

int PrjMakeCommand(ProjectWindow *window, Widget view, NodeItem *node, Boolean target)
{
    if (!node || !PrjCheckWindowRecord(window, True))
        return 1;
    // The tree or the desk (a clone stands for its mother); a disk view or
    // none: the node alone.
    Widget pane = nullptr;
    // The result is the window's own desk or tree rather than VIEW, because nodesToMake compares
    // against those two pointers and reads the selection from them.
    if (view && !view->core.being_destroyed && !XtIsSubclass(view, xmFileSelectionDeskWidgetClass)) {
        if (XtIsSubclass(view, xmPrjDeskWidgetClass))
            pane = window->w.desk;
        else if (XtIsSubclass(view, xmPrjTreeWidgetClass))
            pane = window->w.tree;
    }
    if (target)
        node = PrjMakeTargetNode(node);
    return node ? makeNodes(window, pane, node, target) : 1;
}

// Runs "clean" for the nodes one after another in the caller's order. This call starts the first;
// the later ones are started by makeEnded, so the result tells only about the first.
int PrjMakeSeries(ProjectWindow *window, NodeItem **nodes, int count)
{
    if (!PrjCheckWindowRecord(window, True) || count <= 0)
        return 1;
    XtFree(reinterpret_cast<char *>(window->makeSeries));
    window->makeSeries = reinterpret_cast<NodeItem **>(XtCalloc(count, sizeof(NodeItem *)));
    // Made from the last entry down to the first.
    for (int i = 0; i < count; i++)
        window->makeSeries[i] = nodes[count - 1 - i];
    window->makeSeriesIndex = count - 1;
    window->makeFlags |= PRJ_MAKE_SERIES | PRJ_MAKE_NOT_RECENT;
    int result = PrjRunMake(window, window->makeSeries[window->makeSeriesIndex], nullptr);
    // Cleared once the first command is under way; makeEnded sets both again for each later step.
    window->makeFlags &= ~(PRJ_MAKE_SERIES | PRJ_MAKE_NOT_RECENT);
    return result;
}

int PrjRunTargetInLog(ProjectWindow *window, NodeItem *node)
{
    if (!PrjCheckWindowRecord(window, True) || !node || node->modelId <= 0)
        return 1;
    char *path = PdbGetCurrentPath(window->model, node->modelId);
    // The file must exist and be executable; if not, nothing is started and 1 is returned.
    if (!path || access(path, X_OK) != 0) {
        free(path);
        return 1;
    }
    // Both the path and its directory go through a shell, so they are quoted to survive blanks and
    // special characters.
    char *quoted = XjtShellQuote(path);
    char *directory = XtNewString(path);
    // "/a/prog" is cut to "/a". For "/prog" the slash itself is kept, since an empty name would
    // not lead to the root directory.
    if (char *slash = strrchr(directory, '/'))
        slash[slash == directory ? 1 : 0] = '\0';
    char *quotedDir = XjtShellQuote(directory);
    // The program runs in its own directory and is not started if the change to it fails. exec
    // puts it in the place of the shell, so no extra process stays between the log and the
    // program.
    std::string command = std::string("cd ") + quotedDir + " && exec " + quoted;
    XtFree(quoted);
    XtFree(quotedDir);
    XtFree(directory);
    free(path);
    char **environment = XjtMergeStrings(environ, window->environment, '=');
    PrjLogWindow(window);
    LogRunCommand(window->w.shell, &window->logWindow, window->logProject, command.c_str(), environment, nullptr,
                  True);
    XtFree(reinterpret_cast<char *>(environment));
    return 0;
}

// ---- after make -------------------------------------------------------------

namespace {

struct DeskScan {
    ProjectWindow *window;
    std::map<std::string, NodeItem *> byPath; // working path -> source node without desk item
    int added = 0;
};

// Walks the working directory and gives a desk item to each node in byPath whose file is found
// there. Paths are compared as text, so DIR must be spelled the way PrjNodeWorkingPath spells it.
void scanWorkingDir(DeskScan &scan, const std::string &dir, Display *display, XtAppContext app)
{
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    // One event is handled per directory, which keeps the windows responding during a long scan.
    if (display && XtAppPending(app))
        XtAppProcessEvent(app, XtIMAll);
    // Subdirectories are visited after closedir, so however deep the tree is, one directory at a
    // time is held open.
    std::vector<std::string> subdirs;
    while (struct dirent *e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        std::string path = dir + "/" + e->d_name;
        struct stat st;
        // lstat does not follow symbolic links, so a link to a directory is not entered and can't
        // lead the scan in a circle.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            subdirs.push_back(path);
        } else if (S_ISREG(st.st_mode)) {
            auto it = scan.byPath.find(path);
            if (it == scan.byPath.end())
                continue;
            NodeItem *node = it->second;
            // Taken out of the map when matched, so a node gets at most one item from a scan.
            scan.byPath.erase(it);
            Widget desk = scan.window->w.desk;
            if (!desk)
                continue;
            l_node *item = XmPrjDeskAddItem(desk, node->label ? node->label : "", PrjNodeIcon(node, 0), node);
            if (item) {
                PrjNodeSetDeskItem(node, item);
                scan.added++;
            }
        }
    }
    closedir(d);
    for (const std::string &sub : subdirs)
        scanWorkingDir(scan, sub, display, app);
}

Boolean collectSource(t_node *item, XtPointer, XtPointer closure)
{
    auto *scan = static_cast<DeskScan *>(closure);
    NodeItem *node = PrjNodeOfItem(item);
    if (!node || node->kind != PRJ_NODE_FILE || node->modelId <= 0 || PrjNodeGetDeskItem(node))
        return False;
    // Nodes without a working path are left out. emplace keeps the entry already there, so of two
    // nodes with the same path the first one visited gets the desk item.
    char path[PRJ_PATH_MAX];
    PrjNodeWorkingPath(path, node);
    if (*path)
        scan->byPath.emplace(path, node);
    return False;
}

} // namespace

// Brings the window up to date after a make: rescans the node's folder if it asks for that, then
// puts files that now exist in the working directory on the desk. The second part is skipped for
// projects without a working directory.
void PrjAfterMake(NodeItem *node)
{
    if (!node || !PrjCheckNodeRecord(node, False))
        return;
    ProjectWindow *window = node->window;
    NodeItem *folder = PrjNodeGetFolder(node);
    if (folder && folder->folderKind == 'E' && folder->properties && folder->properties->doRescan)
        PrjRescanFolder(folder, -1);
    if (!window->model || !PdbUsesWorkingDir(window->model) || !window->w.tree || !window->w.desk)
        return;
    DeskScan scan{window, {}, 0};
    XmPrjTreeTourTree(window->w.tree, collectSource, &scan);
    std::string root = window->workingRoot;
    // scanWorkingDir adds a slash before each name, so "/w/" would give "/w//a.c" and miss the
    // "/w/a.c" in the map. A lone "/" is kept.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // Switched off for the whole scan, which dispatches events between directories, and on again
    // before the changes are flushed.
    XmPrjDeskSetEditable(window->w.desk, False);
    scanWorkingDir(scan, root, XtDisplay(window->w.desk), XtWidgetToApplicationContext(window->w.desk));
    XmPrjDeskSetEditable(window->w.desk, True);
    if (scan.added)
        PdbFlushChanges(window->model);
}

// ---- target chooser ------------------------------------------------------------

namespace {

struct ChooseState {
    int answer = -1; // -1 waiting, 0 cancelled, 1 chosen
    int position = 0;
};

void chooseAnswer(Widget, XtPointer closure, XtPointer call)
{
    auto *state = static_cast<ChooseState *>(closure);
    auto *cb = static_cast<XmSelectionBoxCallbackStruct *>(call);
    // The OK and Cancel buttons share this callback, and the reason tells them apart.
    state->answer = cb->reason == XmCR_OK ? 1 : 0;
}

void chooseDefault(Widget, XtPointer closure, XtPointer)
{
    // A double click on an entry counts as OK; the list has selected the entry by then.
    static_cast<ChooseState *>(closure)->answer = 1;
}

NodeItem *chooseInList(ProjectWindow *window, const char *title, const char *helpPage, NodeItem **nodes, int count)
{
    Widget parent = dialogParent(window);
    Arg args[2];
    // The chooser waits in its own event loop below, so the rest of the application is kept from
    // taking input meanwhile.
    XtSetArg(args[0], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL);
    XtSetArg(args[1], XmNtitle, title);
    Widget box = XmCreateSelectionDialog(parent, const_cast<char *>("targetChooser"), args, 2);
    // The choice is read from the list alone, so the text field, its label and the Apply button
    // are removed.
    XtUnmanageChild(XmSelectionBoxGetChild(box, XmDIALOG_TEXT));
    XtUnmanageChild(XmSelectionBoxGetChild(box, XmDIALOG_SELECTION_LABEL));
    XtUnmanageChild(XmSelectionBoxGetChild(box, XmDIALOG_APPLY_BUTTON));
    XmString label = XmStringCreateLocalized(const_cast<char *>("Targets:"));
    XtVaSetValues(box, XmNlistLabelString, label, XmNlistVisibleItemCount, 6, nullptr);
    XmStringFree(label);
    Widget list = XmSelectionBoxGetChild(box, XmDIALOG_LIST);
    for (int i = 0; i < count; i++) {
        XmString s = XmStringCreateLocalized(nodes[i]->label ? nodes[i]->label : const_cast<char *>(""));
        // Position 0 appends at the end, which keeps the list in the order of NODES: the entry at
        // list position 3 is nodes[2].
        XmListAddItemUnselected(list, s, 0);
        XmStringFree(s);
    }
    // The first entry is selected from the start, so OK works without a click. False keeps the
    // list from calling its selection callbacks.
    XmListSelectPos(list, 1, False);
    ChooseState state;
    XtAddCallback(box, XmNokCallback, chooseAnswer, &state);
    XtAddCallback(box, XmNcancelCallback, chooseAnswer, &state);
    XtAddCallback(list, XmNdefaultActionCallback, chooseDefault, &state);
    // Help and F1 (both call the box's help callback) show the page.
    XtAddCallback(box, XmNhelpCallback, XjtLoadHelp, nullptr);
    XtManageChild(box);
    XtAppContext app = XtWidgetToApplicationContext(box);
    Widget shell = XtParent(box);
    XjtSetHelpData(shell, nullptr, helpPage, nullptr);
    // Ends as well when the box is closed without a button or its window is destroyed. The answer
    // then stays -1 and null is returned, as for Cancel.
    while (state.answer < 0 && !shell->core.being_destroyed && XtIsManaged(box))
        XtAppProcessEvent(app, XtIMAll);
    NodeItem *chosen = nullptr;
    if (state.answer == 1 && !shell->core.being_destroyed) {
        int *positions = nullptr, n = 0;
        // The position is checked against the range before it is used as an index, and no
        // selection gives null.
        if (XmListGetSelectedPos(list, &positions, &n) && n > 0 && positions[0] >= 1 && positions[0] <= count)
            chosen = nodes[positions[0] - 1];
        XtFree(reinterpret_cast<char *>(positions));
    }
    if (!shell->core.being_destroyed)
        XtDestroyWidget(shell);
    return chosen;
}

} // namespace

NodeItem *PrjChooseTarget(ProjectWindow *window, const char *title, const char *helpPage, NodeItem **nodes,
                          int count)
{
    // Returns null for an empty list and when the user cancels; callers treat both as no choice.
    if (count <= 0 || !nodes)
        return nullptr;
    // Sorted by label in a copy, so the caller's array keeps its order.
    std::vector<NodeItem *> sorted(nodes, nodes + count);
    qsort(sorted.data(), sorted.size(), sizeof(NodeItem *), PrjCompareNodeLabels);
    // A single candidate is taken without a dialog.
    if (count == 1)
        return sorted[0];
    return prjChooseTargetProc(window, title, helpPage, sorted.data(), count);
}
