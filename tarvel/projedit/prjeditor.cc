// The project's link to the editor server: the editor originator of a
// project window, opening nodes and plain files in editors and dressing
// them (title, file dialog directory, session, print command, Actions
// menu), the editor id and state of nodes with their desk items and tree
// marks, and reopening the editors of the last session after a load.
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "prjeditor.h"
#include "prjeditpair.h"
#include "prjactions.h"
#include "prjtypes.h"
#include "prjview.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_workcopy.h"
#include "protocol/originator.h"
#include "toolcnf.h"
#include "toolkit/dialogs.h"
#include "toolkit/icons.h"
#include "toolkit/stddialogs.h"

namespace {

// The name takes precedence: when typeName is given but unknown, the path is not tried, so the
// result is False even if the path would have matched a type. On False, info is left as the caller
// filled it, and PrjOpenNodeDefault relies on that to keep its own default.
Boolean configFileType(const char *typeName, const char *path, PrjFileTypeEditInfo *info)
{
    AppFileType *type = nullptr;
    if (typeName)
        type = AppFileTypeByName(typeName);
    else if (path)
        type = AppFileTypeOfPath(path);
    if (!type)
        return False;
    info->languageModule = type->languageModule;
    info->editable = (type->flags & APP_FT_EDITABLE) != 0;
    // An empty action becomes null, so callers can treat a null pointer as "no action".
    info->editAction = type->editAction && *type->editAction ? type->editAction : nullptr;
    return True;
}

Boolean toggleDialog(Widget parent, const char *title, const char *text, Boolean *set)
{
    return XjtShowDialogWithToggle(parent, title, text, nullptr, set, XJT_CONDIT_ERROR);
}

} // namespace

// Both are replaceable hooks that start with the defaults above. The callers below test
// prjFileTypeEditProc for null before each use, so clearing it just leaves nodes and files without
// type information.
PrjFileTypeEditProc prjFileTypeEditProc = configFileType;
PrjToggleDialogProc prjToggleDialogProc = toggleDialog;

// ---- client pairs -----------------------------------------------------------

namespace {

// Every pair handed to the protocol client and not yet freed; what a
// window still holds when it goes is freed with it.
std::set<PrjEditorPair *> livePairs;

} // namespace

// The pair names the node by window and model id, not by a NodeItem pointer, so it can outlive the
// node's record. Each pair made here must end in PrjFreeEditorPair or in PrjCloseEditorLink.
PrjEditorPair *PrjNewEditorPair(ProjectWindow *window, int modelId)
{
    auto *pair = new PrjEditorPair{window, modelId};
    livePairs.insert(pair);
    return pair;
}

// Erasing from livePairs decides whether to delete, so null, a second free of the same pair or a
// pair already released by PrjCloseEditorLink does nothing. The pointer is only looked up, not
// followed, before that.
void PrjFreeEditorPair(PrjEditorPair *pair)
{
    if (pair && livePairs.erase(pair))
        delete pair;
}

// Membership in livePairs is tested first because only then may pair->window be read. A report
// that arrives with a pair of a closed window is thus rejected without touching freed memory.
Boolean PrjEditorPairValid(PrjEditorPair *pair)
{
    return pair && livePairs.count(pair) && PrjCheckWindowRecord(pair->window, False) && pair->window;
}

// ---- busy mark --------------------------------------------------------------

namespace {

// The busy cursor on a shell that waits for the editor server: it ends
// with the server's error report or after 3 seconds.
std::map<ProjectWindow *, XtIntervalId> busyTimers;

// Runs as the timer callback and also directly from PrjEndEditorBusy, so it must not use its
// second argument. The map entry goes first, because the timer it names has fired or been removed
// by then.
void endBusy(XtPointer closure, XtIntervalId *)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    busyTimers.erase(window);
    Widget shell = window->w.shell;
    // The cursor can only be reset on a shell that still has a window, so an unrealized shell or
    // one being destroyed is passed over.
    if (shell && XtIsRealized(shell) && !shell->core.being_destroyed) {
        XUndefineCursor(XtDisplay(shell), XtWindow(shell));
        XFlush(XtDisplay(shell));
    }
}

// A window has at most one timer, and a new request replaces it. With requests at 0 and 2 seconds
// the cursor stays until second 5, not second 3.
void markBusy(ProjectWindow *window)
{
    Widget shell = window->w.shell;
    if (!shell || !XtIsRealized(shell))
        return;
    // The cursor is created on first use and shared by all windows from then on.
    static Cursor watch = None;
    if (!watch)
        watch = XCreateFontCursor(XtDisplay(shell), XC_watch);
    XDefineCursor(XtDisplay(shell), XtWindow(shell), watch);
    // The flush sends the cursor change out at once, since the caller goes on to a request before
    // returning to the event loop.
    XFlush(XtDisplay(shell));
    auto it = busyTimers.find(window);
    if (it != busyTimers.end())
        XtRemoveTimeOut(it->second);
    busyTimers[window] = XtAppAddTimeOut(XtWidgetToApplicationContext(shell), 3000, endBusy, window);
}

} // namespace

// Does nothing when the window is not marked busy. The timeout must be removed before endBusy,
// which erases the map entry the iterator points to.
void PrjEndEditorBusy(ProjectWindow *window)
{
    auto it = busyTimers.find(window);
    if (it == busyTimers.end())
        return;
    XtRemoveTimeOut(it->second);
    endBusy(window, nullptr);
}

// ---- originator ---------------------------------------------------------------

namespace {

// The window may already be gone when this is called, so the record check has to come before the
// write. Setting originator to 0 is what the rest of the code reads as "no link".
void originatorGone(int, long, XtPointer closure)
{
    // Destroyed, or the connection to the editor server ended: the next
    // request fails the connection check.
    auto *window = static_cast<ProjectWindow *>(closure);
    if (PrjCheckWindowRecord(window, False) && window)
        window->originator = 0;
}

// Falls back from the password entry to USER and then to an empty string, so the result is never
// null. The text belongs to the C library and must not be freed.
const char *userName()
{
    struct passwd *pw = getpwuid(getuid());
    if (pw && pw->pw_name)
        return pw->pw_name;
    const char *user = getenv("USER");
    return user ? user : "";
}

} // namespace

// Stores the new originator in the window and returns it. Without a shell the top-level widget
// supplies the application context and display; with neither the result is 0 and the window is
// left unchanged. A missing or non-numeric "-crisp" option gives mode 0.
int PrjCreateEditorOriginator(ProjectWindow *window)
{
    Widget base = window->w.shell ? window->w.shell : window->topLevel;
    if (!base)
        return 0;
    const char *crisp = prjOptionTextProc ? prjOptionTextProc("-crisp") : "";
    int mode = crisp ? atoi(crisp) : 0;
    window->originator =
        CreateEditorOriginator(XtWidgetToApplicationContext(base), userName(), DisplayString(XtDisplay(base)),
                               window->name, mode, nullptr, originatorGone, window,
                               window->mergedEnvironment ? window->mergedEnvironment : nullptr);
    return window->originator;
}

// Cuts everything that could still lead back to the window: the busy timer, the originator and the
// client pairs. It must run while the window record still exists, because ending the busy mark
// reads the window's shell.
void PrjCloseEditorLink(ProjectWindow *window)
{
    PrjEndEditorBusy(window);
    int originator = window->originator;
    // The field is cleared before the destroy call, so code that runs during it already sees a
    // window without a link.
    window->originator = 0;
    if (originator)
        DestroyEditorOriginator(originator);
    for (auto it = livePairs.begin(); it != livePairs.end();) {
        if ((*it)->window == window) {
            delete *it;
            // erase returns the next entry, which keeps the walk valid while pairs are removed.
            // Pairs of other windows stay.
            it = livePairs.erase(it);
        } else
            ++it;
    }
}

// ---- small helpers ------------------------------------------------------------

namespace {

// True during a batch, both at load and while runOnNodes opens several nodes. Callers then hold
// back the "up" request that would raise editors already open, and endBurst holds back the end of
// the burst.
bool reopening(ProjectWindow *window)
{
    return window->loading & PRJ_LOADING_EDITORS;
}

// Ends the burst after a single open. Within a batch it does nothing, and the code that started
// the batch sends the end once for all.
void endBurst(ProjectWindow *window)
{
    if (!reopening(window) && window->originator)
        EditorSetOriginatorFlags(window->originator, ORIG_BURST_END);
}

// The open mode of the next request: the user's, except for the editors
// after the first of a batch reopened at load.
int requestMode(ProjectWindow *window)
{
    int mode = window->editorOpenMode;
    if (window->editorRestoreCount > 0 && window->editorRestoreCount != window->editorRestoreLeft)
        mode = 1;
    if (window->editorRestoreLeft > 0)
        window->editorRestoreLeft--;
    if (window->editorRestoreLeft == 0)
        window->editorRestoreCount = 0;
    return mode;
}

std::string systemError(int error)
{
    return strerror(error);
}

void showError(ProjectWindow *window, const std::string &text)
{
    prjConditProc(window->w.shell, "Error", XJT_CONDIT_ERROR, text.c_str());
}

// Built-in marks of the tree: reserved (a check mark) and locked.
XjtIcon *markIcon(Widget w, bool locked)
{
    static XjtIcon *icons[2];
    static bool made[2];
    int i = locked ? 1 : 0;
    if (made[i])
        return icons[i];
    made[i] = true;
    static const char *check[] = {"12 12 3 1", "  c None", ". c #000000", "o c #208020",
                                  "            ", "          oo", "         ooo", "        ooo ",
                                  "       ooo  ", "oo    ooo   ", "ooo  ooo    ", " ooooooo    ",
                                  "  ooooo     ", "   ooo      ", "    o       ", "            "};
    static const char *lock[] = {"12 12 3 1", "  c None", ". c #000000", "o c #b03030",
                                 "   ......   ", "  .      .  ", "  .      .  ", "  .      .  ",
                                 " .......... ", " .oooooooo. ", " .oooooooo. ", " .ooo..ooo. ",
                                 " .ooo..ooo. ", " .oooooooo. ", " .oooooooo. ", " .......... "};
    icons[i] = XjtIconCreateFromData(w, const_cast<char **>(locked ? lock : check));
    return icons[i];
}

// The list hangs on the model object as client data, so it covers all tree items of the object,
// not just this node's. Null means there is no model, no model id or no list.
l_list *treeItemsOf(NodeItem *node)
{
    ProjectWindow *window = node->window;
    void *data = nullptr;
    if (!window->model || !node->modelId ||
        !PdbGetClientData(window->model, node->modelId, window->nodeKeys[PRJ_KEY_TREE_ITEMS], &data))
        return nullptr;
    return static_cast<l_list *>(data);
}

// Calls PROC for every tree item showing the node's object (the node's
// own item when the object has no list).
template <typename Proc> void forEachTreeItem(NodeItem *node, Proc proc)
{
    // The items are collected before the first call, so proc does not run while the list is being
    // walked.
    std::vector<t_node *> items;
    if (l_list *list = treeItemsOf(node))
        for (l_node *n = list->head; n; n = n->next)
            items.push_back(static_cast<t_node *>(n->data));
    if (items.empty() && node->treeItem)
        items.push_back(node->treeItem);
    for (t_node *item : items)
        proc(item);
}

// The tree's setter takes all four icons together, so the current ones are read first and passed
// back with only the second replaced. A null mark removes the mark.
void setTreeMark(t_node *item, XjtIcon *mark)
{
    Widget tree = XmPrjTreeGetTreeWidgetFromItem(item);
    if (!tree || tree->core.being_destroyed)
        return;
    XjtIcon *icon = nullptr, *fruitless = nullptr, *open = nullptr, *closed = nullptr;
    XmPrjTreeGetItemAttributes(tree, item, &icon, &fruitless, &open, &closed);
    XmPrjTreeSetItemAttributes(tree, item, icon, mark, open, closed);
}

std::string fileTypeOf(NodeItem *node)
{
    return node->fileType ? node->fileType : "";
}

} // namespace

// Call this with 0 and 0 to record that the node has no editor. The current node is compared by
// model id, because another NodeItem of the same object may be the one on display and its
// information must be refreshed too.
void PrjNodeSetEditorState(NodeItem *node, int editor, int flags)
{
    if (!PrjCheckNodeRecord(node, False) || !node)
        return;
    // Editor id and state are attributes of the model object, so every
    // tree item of the object (and its desk item) sees them.
    PrjNodeSetEditor(node, editor);
    PrjNodeSetEditorFlags(node, flags);
    ProjectWindow *window = node->window;
    NodeItem *current = PrjGetCurrentNode(window);
    if (current && current->modelId == node->modelId)
        PrjShowNodeInfo(current, False);
}

// Works the mark out afresh from the node's present state, so it must be called after the desk
// item or lock state has changed. A desk item wins over a lock; with neither, the null mark clears
// what the items showed.
void PrjMarkNodeReserved(NodeItem *node)
{
    if (!PrjCheckNodeRecord(node, False) || !node || !node->window->w.tree)
        return;
    Widget tree = node->window->w.tree;
    XjtIcon *mark = nullptr;
    NodeRcInfo *rc = PrjNodeGetRcInfo(node);
    if (PrjNodeGetDeskItem(node))
        mark = markIcon(tree, false);
    else if (rc && (rc->status & PRJ_RC_LOCKED))
        mark = markIcon(tree, true);
    forEachTreeItem(node, [mark](t_node *item) { setTreeMark(item, mark); });
}

// A node gets at most one desk item, and a second call returns early. The item is recorded in the
// node before the marks are redrawn, since PrjMarkNodeReserved looks at that record to choose the
// check mark.
void PrjAddDeskItem(NodeItem *node)
{
    ProjectWindow *window = node->window;
    Widget desk = window->w.desk;
    if (PrjNodeGetDeskItem(node) || !desk)
        return;
    int small = window->view->smallIcons;
    l_node *item = XmPrjDeskAddItem(desk, node->label ? node->label : "", PrjNodeIcon(node, small), node);
    if (!item)
        return;
    PrjNodeSetDeskItem(node, item);
    PrjMarkNodeReserved(node);
}

// Nodes directly under a folder of kind 'E' do not use the working directory, whatever the model's
// setting.
Boolean PrjNodeUsesWorkingDir(NodeItem *node)
{
    NodeItem *parent = PrjNodeGetParent(node);
    if (parent && parent->kind == PRJ_NODE_FOLDER && parent->folderKind == 'E')
        return False;
    return node && node->window->model && PdbUsesWorkingDir(node->window->model);
}

Boolean PrjNodeWorkingCopyWritable(NodeItem *node)
{
    return node && node->window->model && node->modelId &&
           PdbCheckWorkingCopy(node->window->model, node->modelId) == 0;
}

// Returns 0 on success and also when there is nothing to create, that is, when the node has no
// working path or it equals the stable path. Any failure gives 1, and the copy's own errors are
// shown to the user here.
int PrjCreateWorkingFile(NodeItem *node)
{
    char working[PRJ_PATH_MAX], stable[PRJ_PATH_MAX];
    PrjNodeWorkingPath(working, node);
    PrjNodeStablePath(stable, node);
    if (!*working || !strcmp(working, stable))
        return 0;
    ProjectWindow *window = node->window;
    // The working copy starts as a copy of the stable file, or empty.
    std::string dir = working;
    // Keeps the directory part: "/w/src/a.c" gives "/w/src". A name with no slash, or with its
    // only slash in front, gives an empty string, and then no directory is made.
    dir.erase(dir.rfind('/') == std::string::npos ? 0 : dir.rfind('/'));
    if (!dir.empty() && PrjMakeDirectories(window->w.shell, window, False, dir.c_str(), PrjCreationMode(1)) != 0)
        return 1;
    int error = 0;
    // A stable file that does not exist is no error: in stays -1, the copy loop is skipped and the
    // working copy starts empty. Any other open failure stops the work.
    int in = open(stable, O_RDONLY | O_CLOEXEC);
    if (in < 0 && errno != ENOENT)
        error = errno;
    // A temporary file renamed into place: a failed copy leaves no half
    // working copy behind.
    std::string temp = std::string(working) + ".XXXXXX";
    // The template extends the working path itself, so the temporary file lies in the same
    // directory and the later rename stays within one file system.
    int out = error ? -1 : mkstemp(temp.data());
    if (!error && out < 0)
        error = errno;
    char buffer[65536];
    ssize_t n = 0;
    while (!error && in >= 0 && (n = read(in, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        // write may take fewer bytes than asked, so the rest of the buffer is sent until done
        // reaches n. An interrupted call is simply repeated.
        for (ssize_t done = 0; done < n && !error;) {
            ssize_t w = write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno != EINTR)
                error = errno;
            else if (w > 0)
                done += w;
        }
    }
    if (out >= 0) {
        struct stat st;
        // mkstemp creates the file with access for the owner only, so the mode is set here. It
        // follows the stable file with the owner's write bit added: 0444 becomes 0644. Without a
        // stable file it is 0664.
        fchmod(out, in >= 0 && fstat(in, &st) == 0 ? (st.st_mode & 0777) | S_IWUSR : 0664);
        // A write error may be reported only on close, so a failed close counts as a failed copy
        // and prevents the rename.
        if (close(out) != 0 && !error)
            error = errno;
    }
    if (in >= 0)
        close(in);
    if (!error && rename(temp.c_str(), working) != 0)
        error = errno;
    if (error) {
        unlink(temp.c_str());
        showError(window, "An error occurred while creating working file\n^b" + std::string(working) + "^b:\n" +
                              systemError(error) + ".");
        return 1;
    }
    // The model is updated only once the working file is in place under its final name.
    PdbUpdate(window->model);
    return 0;
}

// Compacts the array in place, keeping the first node of each model id and the order. Ids 7, 9, 7
// become 7, 9 with a count of 2. Null entries and nodes of kind PRJ_NODE_MACRO or above are kept
// without comparison; slots beyond the new count hold leftovers.
int PrjUniqueNodes(NodeItem **nodes, int *count)
{
    int kept = 0;
    for (int i = 0; i < *count; i++) {
        NodeItem *node = nodes[i];
        bool duplicate = false;
        if (node && node->kind < PRJ_NODE_MACRO)
            for (int j = 0; j < kept && !duplicate; j++)
                duplicate = nodes[j] && nodes[j]->kind < PRJ_NODE_MACRO && nodes[j]->modelId == node->modelId;
        if (!duplicate)
            nodes[kept++] = node;
    }
    *count = kept;
    return kept;
}

char *PrjGetIncludeFlags(ProjectWindow *window, const char *path, const char *fileType)
{
    return PrjGetIncludeFlags(window, path, PrjFileTypeOfName(fileType));
}

// Returns a string the caller releases with XtFree, or null when the type is unknown or has no
// action. The order matters: the tools are added to the project before the text is expanded.
char *PrjGetEditAction(ProjectWindow *window, const char *fileType)
{
    PrjFileTypeEditInfo info{};
    if (!fileType || !prjFileTypeEditProc || !prjFileTypeEditProc(fileType, nullptr, &info) || !info.editAction ||
        !*info.editAction)
        return nullptr;
    // The tools the action names become the project's, so that make and
    // the expansion below know their macros.
    PrjAddToolsOfText(window->w.shell, window, info.editAction);
    char *expanded = window->model ? PdbExpand(window->model, info.editAction) : nullptr;
    // The expansion is copied into Xt memory because PdbExpand's result is released with free
    // while callers of this function use XtFree. If there is no expansion, the unexpanded action
    // is used.
    char *text = XtNewString(expanded ? expanded : info.editAction);
    free(expanded);
    return text;
}

// The result is the caller's to release with XtFree. An unset and an empty option both give null,
// and then no print command is sent.
char *PrjGetPrintCommand(void)
{
    const char *printer = prjOptionTextProc ? prjOptionTextProc("-printer") : nullptr;
    return printer && *printer ? XtNewString(printer) : nullptr;
}

// ---- dressing an editor ---------------------------------------------------------

namespace {

enum Order { PRINT_FIRST, SESSION_FIRST };

// The session text is the process id and the shell's window id, for example "4711,0" when the
// shell has no window yet.
void sendSession(ProjectWindow *window, int editor)
{
    Widget shell = window->w.shell;
    char session[64];
    snprintf(session, sizeof session, "%d,%ld", int(getpid()),
             shell && XtIsRealized(shell) ? long(XtWindow(shell)) : 0L);
    ChangeEditorState(editor, "session", session, (char *)nullptr);
}

void sendPrintCommand(int editor)
{
    if (char *print = PrjGetPrintCommand()) {
        ChangeEditorState(editor, "print_command", print, (char *)nullptr);
        XtFree(print);
    }
}

// Sends an editor what it needs after opening. An editor that was reloaded keeps the session it
// was given when first opened, so only new ones get it; menu, title and print command are sent
// again because a viewer may just have become an editor.
void dress(NodeItem *node, int editor, bool edit, bool reloaded, Order order, bool showInfo = false)
{
    ProjectWindow *window = node->window;
    PrjSendActionsMenu(node, editor, edit);
    std::string title =
        std::string(edit ? "Editor" : "Viewer") + " [" + window->name + "]: " + (node->label ? node->label : "") + " ";
    ChangeEditorState(editor, "title", title.c_str(), "file_selection_dir", window->stableRoot, (char *)nullptr);
    if (showInfo && node == PrjGetCurrentNode(window))
        PrjShowNodeInfo(node, True);
    if (order == PRINT_FIRST) {
        sendPrintCommand(editor);
        if (!reloaded)
            sendSession(window, editor);
    } else {
        if (!reloaded)
            sendSession(window, editor);
        sendPrintCommand(editor);
    }
}

// Steps shared by editing and checked-out editing: asks the editor server
// to open (or reload) PATH for the node and dresses the editor. FROMVIEWER:
// the node's viewer becomes its editor (reloaded with PATH).
void openNodeEditor(NodeItem *node, const char *path, Order order, bool showInfo, bool fromViewer = false)
{
    ProjectWindow *window = node->window;
    markBusy(window);
    char *dir = PrjGetWorkingRoot(window);
    std::string type = fileTypeOf(node);
    char *include = PrjGetIncludeFlags(window, path, type.empty() ? nullptr : type.c_str());
    PrjEditorPair *pair = PrjNewEditorPair(window, node->modelId);
    int editor = PrjNodeGetEditor(node);
    int id = 0;
    bool reloaded = false;
    if (((window->busy & PRJ_BUSY_REOPEN_MARK) || fromViewer) && editor) {
        // The file was made read-only behind the editor's back, or
        // checked out: it comes back writable into the same editor.
        // Only the file the editor itself holds gets the owner's write bit.
        struct stat st, own;
        const char *held = GetNameByEditor(editor);
        if (!fromViewer && held && stat(held, &own) == 0 && stat(path, &st) == 0 && st.st_dev == own.st_dev &&
            st.st_ino == own.st_ino && !(st.st_mode & S_IWUSR))
            chmod(path, (st.st_mode & 07777) | S_IWUSR);
        // The editor's old pair is swapped for the new one and freed, since each editor holds one
        // pair. If the reload then fails, the new pair stays with the editor and is not freed
        // here.
        PrjFreeEditorPair(static_cast<PrjEditorPair *>(EditorSetUserData(editor, PrjNodeEditorReport, pair)));
        id = ReloadEditor(editor, dir, path, PrjNodeEditorReport, pair, 0, include);
        reloaded = true;
    } else {
        PrjFileTypeEditInfo info{};
        if (prjFileTypeEditProc)
            prjFileTypeEditProc(type.empty() ? nullptr : type.c_str(), path, &info);
        char *action = PrjGetEditAction(window, type.empty() ? nullptr : type.c_str());
        id = MbufClientRequestEdit(window->originator, requestMode(window), dir, path, PrjNodeEditorReport, pair, 0,
                                   include, info.languageModule, action);
        XtFree(action);
        endBurst(window);
        // A refused request leaves no editor to own the pair, so it is released at once.
        if (!id)
            PrjFreeEditorPair(pair);
    }
    XtFree(dir);
    XtFree(include);
    // The node record is checked again after the request and before the node is written to.
    // Without an id there is nothing to record or dress.
    if (!id || !PrjCheckNodeRecord(node, False))
        return;
    PrjNodeSetEditorState(node, id, PRJ_EDITOR_OPEN);
    dress(node, id, true, reloaded, order, showInfo);
}

// Keeps PrjEditNode from being entered again while a call is still under way. Each path out of the
// function after it is set must clear it.
bool editNodeGuard = false;

} // namespace

// Chooses between four cases: an editor already open is raised, a viewer becomes an editor, a node
// under revision control goes to PrjEditCheckedOutNode, and any other node is put on the desk and
// opened. Macros and nodes without text are ignored.
void PrjEditNode(Widget, NodeItem *node)
{
    if (editNodeGuard || !PrjCheckNodeRecord(node, True) || !node)
        return;
    ProjectWindow *window = node->window;
    if (!PrjCheckEditorConnection(window) || !node->modelId || node->kind == PRJ_NODE_MACRO ||
        !(node->flags & PRJ_NODE_HAS_TEXT))
        return;
    editNodeGuard = true;
    bool reopen = window->busy & PRJ_BUSY_REOPEN_MARK;
    // A node shown read-only (a viewer, the node not on the desk) is
    // reserved and its viewer becomes its editor.
    bool viewed = PrjNodeGetEditorFlags(node) && !PrjNodeGetDeskItem(node) && !PrjNodeGetRcInfo(node);
    // A viewer of a node under revision control becomes its editor once
    // the node is checked out.
    if ((PrjNodeGetEditorFlags(node) & PRJ_EDITOR_VIEW) && PrjNodeGetRcInfo(node) && !reopen) {
        // The guard is cleared before the hand-over, because the checked-out path does not return
        // here and may need PrjEditNode again.
        editNodeGuard = false;
        PrjEditCheckedOutNode(window->w.shell, node);
        return;
    }
    if (PrjNodeGetEditorFlags(node) && !reopen && !viewed) {
        if (!reopening(window))
            ChangeEditorState(PrjNodeGetEditor(node), "up", (char *)nullptr);
    } else if (PrjNodeGetRcInfo(node)) {
        editNodeGuard = false;
        PrjEditCheckedOutNode(window->w.shell, node);
        return;
    } else {
        char path[PRJ_PATH_MAX];
        PrjNodeWorkingPath(path, node);
        // An existing working file is used as it is, and a missing one is created first. If that
        // fails, the node neither reaches the desk nor opens.
        if (*path && (access(path, F_OK) == 0 || PrjCreateWorkingFile(node) == 0)) {
            PrjAddDeskItem(node);
            openNodeEditor(node, path, PRINT_FIRST, false, viewed && !reopen);
            if (viewed && !reopen && PrjCheckNodeRecord(node, False) && PrjNodeGetEditor(node))
                ChangeEditorState(PrjNodeGetEditor(node), "up", (char *)nullptr);
        }
    }
    editNodeGuard = false;
}

// The test for "checked out" depends on the node: with a working directory it is a writable
// working copy, otherwise it is a desk item. Returns without opening when the node already has an
// editor that is no viewer, unless the reopen mark is set.
void PrjEditCheckedOutNode(Widget, NodeItem *node)
{
    if (!PrjCheckNodeRecord(node, True) || !node)
        return;
    ProjectWindow *window = node->window;
    if (!window->model || !PrjCheckEditorConnection(window))
        return;
    // A node that is not checked out (not on the desk, or its working copy
    // not writable) is checked out through the revision-control front end
    // first; when that fails it is not opened.
    bool uses = PrjNodeUsesWorkingDir(node);
    if (uses ? !PrjNodeWorkingCopyWritable(node) : !PrjNodeGetDeskItem(node)) {
        // The front end gets a copy of the pointer as a list of one and may clear it. A null entry
        // afterwards counts as not checked out, and the records are checked again because the
        // window or node may have gone in the meantime.
        NodeItem *one = node;
        if (!prjRcProcs.checkOut || prjRcProcs.checkOut(window, &one, 1) != 0 || !one ||
            !PrjCheckWindowRecord(window, False) || !PrjCheckNodeRecord(node, False) || !window->model)
            return;
        if (uses)
            PdbUpdate(window->model);
    }
    // (The check-out turned a viewer of the node into its editor already.)
    bool viewer = PrjNodeGetEditorFlags(node) & PRJ_EDITOR_VIEW;
    if (PrjNodeGetEditor(node) && !(window->busy & PRJ_BUSY_REOPEN_MARK) && !viewer)
        return;
    char path[PRJ_PATH_MAX];
    PrjNodeWorkingPath(path, node);
    if (*path)
        openNodeEditor(node, path, SESSION_FIRST, true, viewer);
}

// Turns the node's viewer into its editor without any check-out of its own. Nodes with no editor,
// or whose editor is no viewer, are left alone.
void PrjViewerBecomesEditor(NodeItem *node)
{
    if (!PrjCheckNodeRecord(node, False) || !node || !PrjNodeGetEditor(node) ||
        !(PrjNodeGetEditorFlags(node) & PRJ_EDITOR_VIEW))
        return;
    ProjectWindow *window = node->window;
    if (!PrjCheckEditorConnection(window))
        return;
    char path[PRJ_PATH_MAX];
    PrjNodeWorkingPath(path, node);
    if (*path)
        openNodeEditor(node, path, SESSION_FIRST, true, true);
}

// Shows the working file if it is readable and otherwise the stable file. A node that already has
// an editor or viewer is only raised, or left as it is during a batch.
void PrjViewNode(Widget, NodeItem *node)
{
    if (!PrjCheckNodeRecord(node, True) || !node)
        return;
    ProjectWindow *window = node->window;
    if (!PrjCheckEditorConnection(window) || !node->modelId || node->kind == PRJ_NODE_MACRO ||
        !(node->flags & PRJ_NODE_HAS_TEXT))
        return;
    if (PrjNodeGetEditorFlags(node)) {
        if (!reopening(window))
            ChangeEditorState(PrjNodeGetEditor(node), "up", (char *)nullptr);
        return;
    }
    char path[PRJ_PATH_MAX];
    PrjNodeWorkingPath(path, node);
    if (!*path || access(path, R_OK) != 0) {
        // The error shown belongs to the last path tried: the stable path's error replaces the
        // working path's, and ENOENT remains when both paths are empty.
        int error = *path ? errno : ENOENT;
        PrjNodeStablePath(path, node);
        if (!*path || access(path, R_OK) != 0) {
            if (*path)
                error = errno;
            endBurst(window);
            showError(window, std::string("Can't view file for node ^b`") + (node->label ? node->label : "") +
                                  "'^b\n" + systemError(error) + ".");
            return;
        }
    }
    markBusy(window);
    char *dir = PrjGetWorkingRoot(window);
    std::string type = fileTypeOf(node);
    char *include = PrjGetIncludeFlags(window, path, type.empty() ? nullptr : type.c_str());
    PrjFileTypeEditInfo info{};
    if (prjFileTypeEditProc)
        prjFileTypeEditProc(type.empty() ? nullptr : type.c_str(), path, &info);
    char *action = PrjGetEditAction(window, type.empty() ? nullptr : type.c_str());
    PrjEditorPair *pair = PrjNewEditorPair(window, node->modelId);
    int id = MbufClientRequestEdit(window->originator, requestMode(window), dir, path, PrjNodeEditorReport, pair, 2,
                                   include, info.languageModule, action);
    XtFree(dir);
    XtFree(include);
    XtFree(action);
    if (!id) {
        PrjFreeEditorPair(pair);
    } else if (PrjCheckNodeRecord(node, False)) {
        endBurst(window);
        PrjNodeSetEditorState(node, id, PRJ_EDITOR_OPEN | PRJ_EDITOR_VIEW);
        dress(node, id, false, false, SESSION_FIRST);
    }
    if (NodeItem *current = PrjGetCurrentNode(window))
        PrjShowNodeInfo(current, False);
}

// Opens a file that need not belong to a node. The report procedure therefore gets the window as
// its data and no pair is made. Returns the editor id, or 0 on failure; directories and other
// files that are not regular are refused with EINVAL.
int PrjOpenFileInEditor(ProjectWindow *window, const char *path, Boolean edit, Boolean fullTitle)
{
    if (!PrjCheckWindowRecord(window, True) || !window || !path || !PrjCheckEditorConnection(window))
        return 0;
    struct stat st;
    int error = stat(path, &st) == 0 ? (S_ISREG(st.st_mode) ? 0 : EINVAL) : errno;
    if (error) {
        showError(window, std::string(edit ? "Can't edit file ^b`" : "Can't view file ^b`") + path + "'^b\n" +
                              systemError(error) + ".");
        return 0;
    }
    std::string full = path, dir = ".", name = path;
    size_t slash = full.rfind('/');
    // "/usr/include/stdio.h" splits into "/usr/include" and "stdio.h", "/notes" into "/" and
    // "notes", and a bare "notes" keeps "." as its directory.
    if (slash != std::string::npos) {
        dir = slash ? full.substr(0, slash) : "/";
        name = full.substr(slash + 1);
    }
    // A file already open in this originator keeps its editor, which is raised and returned even
    // if the other mode, edit or view, was asked for.
    if (int id = GetEditorByName(window->originator, dir.c_str(), name.c_str())) {
        if (!reopening(window))
            ChangeEditorState(id, "up", (char *)nullptr);
        return id;
    }
    markBusy(window);
    PrjFileTypeEditInfo info{};
    char *action = nullptr;
    if (prjFileTypeEditProc && prjFileTypeEditProc(nullptr, path, &info) && info.editAction) {
        char *expanded = window->model ? PdbExpand(window->model, info.editAction) : nullptr;
        action = XtNewString(expanded ? expanded : info.editAction);
        free(expanded);
    }
    char *include = PrjGetIncludeFlags(window, path, static_cast<const char *>(nullptr));
    int id = MbufClientRequestEdit(window->originator, requestMode(window), dir.c_str(), path,
                                   PrjPlainFileEditorReport, window, edit ? 0 : 2, include, info.languageModule,
                                   action);
    XtFree(include);
    XtFree(action);
    endBurst(window);
    if (!id)
        return 0;
    std::string title = std::string(edit ? "Editor" : "Viewer") + " [" + window->name + "]: " +
                        (fullTitle ? full : name) + " ";
    ChangeEditorState(id, "title", title.c_str(), "file_selection_dir", window->stableRoot, (char *)nullptr);
    sendSession(window, id);
    sendPrintCommand(id);
    return id;
}

int PrjEditFile(ProjectWindow *window, const char *path)
{
    return PrjOpenFileInEditor(window, path, True, True);
}

int PrjViewFile(ProjectWindow *window, const char *path)
{
    return PrjOpenFileInEditor(window, path, False, True);
}

// Returns a node to the state of one nobody works on: editor closed, two status bits cleared, desk
// item removed. Only file nodes and folders of kind 'M' qualify.
void PrjNodeDropWorkState(NodeItem *node)
{
    if (!PrjCheckNodeRecord(node, False) || !node)
        return;
    if (node->kind == PRJ_NODE_FOLDER ? node->folderKind != 'M' : node->kind != PRJ_NODE_FILE)
        return;
    ProjectWindow *window = node->window;
    if (int editor = PrjNodeGetEditor(node)) {
        ChangeEditorState(editor, "close", (char *)nullptr);
        endBurst(window);
    }
    if (NodeRcInfo *rc = PrjNodeGetRcInfo(node))
        rc->status &= ~4u & ~8u;
    if (auto *item = static_cast<l_node *>(PrjNodeGetDeskItem(node)))
        if (window->w.desk && !window->w.desk->core.being_destroyed)
            XmPrjDeskDeleteItem(window->w.desk, item);
    PrjNodeSetEditorState(node, 0, 0);
    PrjNodeSetDeskItem(node, nullptr);
    // Must come after the desk item is cleared, or the check mark would be drawn again. A node
    // that is still locked now gets the lock mark.
    PrjMarkNodeReserved(node);
}

void PrjShowNodeEditors(ProjectWindow *window, Boolean show)
{
    if (!window->w.tree || !window->originator)
        return;
    // Each editor once, however many tree items show its node.
    std::set<int> editors;
    XmPrjTreeTourTree(
        window->w.tree,
        [](t_node *item, XtPointer, XtPointer closure) -> Boolean {
            NodeItem *node = PrjNodeOfItem(item);
            if (node && node->kind == PRJ_NODE_FILE)
                if (int editor = PrjNodeGetEditor(node))
                    static_cast<std::set<int> *>(closure)->insert(editor);
            return False;
        },
        &editors);
    for (int editor : editors)
        ChangeEditorState(editor, show ? "show" : "hide", (char *)nullptr);
}

// ---- opening a path for the log and search windows -----------------------------

int PrjNodeEditorOfPath(ProjectWindow *window, const char *path)
{
    NodeItem *node = PrjFindNodeByPath(path, window);
    if (!node)
        return 0;
    if (!PrjNodeGetEditorFlags(node)) {
        if (PrjNodeGetDeskItem(node))
            PrjEditNode(window->w.shell, node);
        else
            PrjViewNode(window->w.shell, node);
    }
    return PrjNodeGetEditor(node);
}

// Tries the node's editor first and then a plain viewer. fromNode, when given, tells which of the
// two it was, and is False if neither opened. A line of 0 or less leaves the position alone and
// sets no bookmark.
int PrjOpenPathInEditor(ProjectWindow *window, const char *path, int line, const char *text, Boolean *fromNode)
{
    if (!PrjCheckWindowRecord(window, True) || !window || !path)
        return 0;
    int editor = PrjNodeEditorOfPath(window, path);
    if (fromNode)
        *fromNode = editor != 0;
    if (!editor && window->originator)
        editor = PrjViewFile(window, path);
    if (editor && line > 0) {
        ChangeEditorState(editor, "line", line, (char *)nullptr);
        ChangeEditorState(editor, "bookmark", line, text ? text : "", (char *)nullptr);
    }
    return editor;
}

// ---- reopening editors after a load ----------------------------------------------

namespace {

// Unlike endBurst it ignores the loading flag, because it runs while PRJ_LOADING_EDITORS is still
// set.
void sendRestoreEnd(ProjectWindow *window)
{
    if (window->originator)
        EditorSetOriginatorFlags(window->originator, ORIG_BURST_END | ORIG_RESTORE_ORDER);
}

// Runs later from a timer, so the window is checked and the node looked up again by its id. A node
// that has gone still counts down pendingEditors, otherwise the wait would last until its time
// limit.
void deferredOpen(ProjectWindow *window, int id, bool edit)
{
    if (!PrjCheckWindowRecord(window, False))
        return;
    if (NodeItem *node = PrjFindNodeById(window, id)) {
        char path[PRJ_PATH_MAX];
        if (!edit)
            PrjViewNode(window->w.shell, node);
        else if (*PrjNodeWorkingPath(path, node) && access(path, F_OK) == 0)
            PrjEditNode(window->w.shell, node);
    }
    // The counter is compared with 0 first because the wait may have given up and reset it; it
    // must not go negative.
    if (window->pendingEditors > 0 && --window->pendingEditors == 0)
        sendRestoreEnd(window);
}

// Clears the first entry of LIST that names NODE; True when one did. A
// list whose entries are all clear is freed.
bool takeEntry(NodeItem *node, NodeRef *&list, int &count)
{
    char treePath[PRJ_PATH_MAX];
    PrjNodeTreePath(node, treePath);
    bool target = PdbIdKind(node->modelId) == PDB_KIND_TARGET;
    int uniqueId = target ? PdbGetUniqueId(node->window->model, node->modelId) : 0;
    bool found = false;
    for (int i = 0; i < count && !found; i++) {
        NodeRef &ref = list[i];
        if ((ref.path && !strcmp(ref.path, treePath)) || (uniqueId && ref.uniqueId == uniqueId)) {
            XtFree(ref.path);
            XtFree(ref.command);
            for (int p = 0; p < ref.paramCount; p++)
                XtFree(ref.params[p]);
            XtFree(reinterpret_cast<char *>(ref.params));
            // The slot is zeroed rather than removed, so the list keeps its length and the entry
            // can no longer match. Once every path and id is clear, the list is freed and the
            // caller's pointer and count are reset.
            memset(&ref, 0, sizeof ref);
            found = true;
        }
    }
    bool allClear = true;
    for (int i = 0; i < count && allClear; i++)
        allClear = !list[i].path && !list[i].uniqueId;
    if (found && allClear) {
        XtFree(reinterpret_cast<char *>(list));
        list = nullptr;
        count = 0;
    }
    return found;
}

void schedule(NodeItem *node, bool edit)
{
    ProjectWindow *window = node->window;
    window->loading |= PRJ_LOADING_EDITORS;
    window->pendingEditors++;
    // The first editor of the batch opens in the user's mode, the others
    // beside it.
    window->editorRestoreCount++;
    window->editorRestoreLeft++;
    // The id is captured instead of the node, because the node's record may be gone by the time
    // the timer runs.
    int id = node->modelId;
    PrjWindowLater(window, 0, [window, id, edit] { deferredOpen(window, id, edit); });
}

} // namespace

// Takes the node out of the saved lists and schedules its open, so a second call for the same
// entry does nothing. Without an originator the lists are left untouched.
void PrjRestoreNodeEditors(NodeItem *node)
{
    if (!PrjCheckNodeRecord(node, False) || !node || !node->modelId || node->kind >= PRJ_NODE_MACRO)
        return;
    ProjectWindow *window = node->window;
    ProjectViewState *view = window->view;
    if (!window->originator || !window->model || !view)
        return;
    if (takeEntry(node, view->editedNodes, view->editedCount))
        schedule(node, true);
    if (takeEntry(node, view->viewedNodes, view->viewedCount))
        schedule(node, false);
}

// Runs the event loop until all scheduled opens are done, the link is lost or 30 seconds have
// passed, then ends the batch: it sends the restore end, clears the loading flag and resets the
// batch counters.
void PrjWaitForReopenedEditors(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, False) || !window)
        return;
    Widget base = window->w.shell ? window->w.shell : window->topLevel;
    XtAppContext app = XtWidgetToApplicationContext(base);
    // The deferred opens run from timers; a server that stops answering
    // must not hold the load for ever.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (window->pendingEditors > 0 && window->originator && std::chrono::steady_clock::now() < end) {
        // XtAppProcessEvent would block with nothing pending and the time limit would go
        // unchecked, so the loop sleeps 2 milliseconds instead.
        if (XtAppPending(app))
            XtAppProcessEvent(app, XtIMAll);
        else
            usleep(2000);
        // Handling an event may close the window, so the record is checked before the loop
        // condition reads it again.
        if (!PrjCheckWindowRecord(window, False))
            return;
    }
    if (window->pendingEditors > 0) {
        // The timers still in flight drop out: they count no longer.
        window->pendingEditors = 0;
    }
    sendRestoreEnd(window);
    window->loading &= ~PRJ_LOADING_EDITORS;
    window->editorRestoreCount = window->editorRestoreLeft = 0;
}

// Returns the number of opens scheduled by this call, not how many succeeded. Opens already
// pending beforehand are subtracted from the result but are waited for as well.
int PrjReopenEditors(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, False) || !window || !window->w.tree)
        return 0;
    int before = window->pendingEditors;
    XmPrjTreeTourTree(
        window->w.tree,
        [](t_node *item, XtPointer, XtPointer) -> Boolean {
            if (NodeItem *node = PrjNodeOfItem(item))
                PrjRestoreNodeEditors(node);
            return False;
        },
        nullptr);
    int scheduled = window->pendingEditors - before;
    if (window->pendingEditors > 0)
        PrjWaitForReopenedEditors(window);
    return scheduled;
}

// ---- commands -------------------------------------------------------------------

namespace {

// The nodes a menu command works on: the menu's node, or the selected
// nodes of the tree when more than one is selected.
std::vector<NodeItem *> commandNodes(Widget w, ProjectWindow *window)
{
    std::vector<NodeItem *> nodes;
    XtPointer data = nullptr;
    if (w && XtParent(w))
        XtVaGetValues(XtParent(w), XmNuserData, &data, nullptr);
    auto *node = static_cast<NodeItem *>(data);
    // A node record holds its own address in self. User data that fails this test, or that belongs
    // to another window, is replaced by the window's current node.
    if (!node || node->self != node || node->window != window)
        node = PrjGetCurrentNode(window);
    Widget tree = window->w.tree;
    if (tree && window->w.currentView != window->w.desk) {
        t_node **selected = nullptr;
        int count = XmPrjTreeGetSelectedIdList(tree, &selected);
        for (int i = 0; i < count && selected[i]; i++)
            if (NodeItem *n = PrjNodeOfItem(selected[i]))
                nodes.push_back(n);
        XtFree(reinterpret_cast<char *>(selected));
        // The selection counts only if it has at least two nodes and includes the menu's node.
        // With A and B selected and the menu opened on C, the command works on C alone.
        if (nodes.size() < 2 || (node && std::find(nodes.begin(), nodes.end(), node) == nodes.end()))
            nodes.clear();
    }
    if (nodes.empty() && node)
        nodes.push_back(node);
    int count = int(nodes.size());
    // The same object may be selected at several places in the tree; it is opened once.
    PrjUniqueNodes(nodes.data(), &count);
    nodes.resize(size_t(count));
    return nodes;
}

// For several nodes the loading flag makes the individual opens skip their own burst end, so one
// end is sent after the loop. A single node skips all of this and ends its burst itself.
void runOnNodes(Widget w, XtPointer closure, bool edit)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!PrjCheckWindowRecord(window, True) || !window)
        return;
    std::vector<NodeItem *> nodes = commandNodes(w, window);
    // Several nodes open as one batch: one burst, the first in the user's
    // mode.
    if (nodes.size() > 1) {
        window->editorRestoreCount = window->editorRestoreLeft = int(nodes.size());
        if (window->originator)
            EditorSetOriginatorFlags(window->originator, ORIG_BURST_BEGIN);
        window->loading |= PRJ_LOADING_EDITORS;
    }
    for (NodeItem *node : nodes) {
        // Opening a node can let the window or later nodes go, so both are checked before each
        // step and the rest of the batch is dropped if either check fails.
        if (!PrjCheckWindowRecord(window, False) || !PrjCheckNodeRecord(node, False))
            break;
        if (edit)
            PrjEditNode(window->w.shell, node);
        else
            PrjViewNode(window->w.shell, node);
    }
    if (nodes.size() > 1 && PrjCheckWindowRecord(window, False)) {
        // The flag must be cleared before endBurst, which sends nothing while it is set. The
        // counters are reset because nodes that needed no request have not counted them down.
        window->loading &= ~PRJ_LOADING_EDITORS;
        window->editorRestoreCount = window->editorRestoreLeft = 0;
        endBurst(window);
    }
}

} // namespace

void PrjCmdEditText(Widget w, XtPointer window, XtPointer)
{
    runOnNodes(w, window, true);
}

void PrjCmdViewText(Widget w, XtPointer window, XtPointer)
{
    runOnNodes(w, window, false);
}

// Edits the node if it is marked editable, its type is editable or it is on the desk, and
// otherwise views it.
void PrjOpenNodeDefault(NodeItem *node)
{
    if (!PrjCheckNodeRecord(node, True) || !node)
        return;
    // Editable starts as True, so a node without a file type, or with one the lookup does not
    // know, opens for editing. Only a known type can turn this off.
    PrjFileTypeEditInfo info{nullptr, nullptr, True};
    if (node->fileType && prjFileTypeEditProc)
        prjFileTypeEditProc(node->fileType, nullptr, &info);
    if ((node->flags & PRJ_NODE_EDITABLE) || info.editable || PrjNodeGetDeskItem(node))
        PrjEditNode(node->window->w.shell, node);
    else
        PrjViewNode(node->window->w.shell, node);
}
