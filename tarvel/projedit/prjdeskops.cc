// The working-files desk and the node operations: discarding and
// unreserving with copy-back, and the one dispatcher through which menus,
// drop labels and drags apply an operation to nodes of the tree, the desk
// or a disk view.
#include <Xm/DragDrop.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "prjcreate.h"
#include "prjeditor.h"
#include "prjmake.h"
#include "prjnodes.h"
#include "prjprint.h"
#include "prjopen.h"
#include "prjview.h"
#include "prjwin.h"
#include "toolcnf.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_workcopy.h"
#include "protocol/originator.h"
#include "toolkit/dialogs.h"
#include "toolkit/menus.h"
#include "toolkit/stddialogs.h"

namespace {

// Applies commands to sets of nodes and moves file text between stable and working copies.
// PrjNodeOperation works out the nodes from the pane the command came from, then branches on a
// numeric code; labels reach it through PrjDropOnLabel. Reserving and unreserving handle plain
// nodes directly, while nodes under revision control, as tested here, are gathered and handed to
// the front end's hooks in one call. Dialogs and hooks can end a window or node, so records are
// checked again after many such calls. Batches share the answer state of PrjAskOnce and the burst
// and reload flags.
bool underRc(NodeItem *node) { return PrjNodeGetRcInfo(node) != nullptr && prjRcProcs.command; }

// Copies FROM over TO through a temporary file in TO's directory, keeping
// TO's mode. 0, or the errno value.
int copyOver(const char *from, const char *to)
{
    // The text goes to a temporary file that is renamed over TO at the end, so a failed copy
    // leaves the old TO whole. The temporary must lie in the same directory, because rename does
    // not work across file systems.
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st;
    // A TO that does not exist yet gets 0664.
    mode_t mode = stat(to, &st) == 0 ? (st.st_mode & 07777) : 0664;
    std::string temp = std::string(to) + ".XXXXXX";
    int out = mkstemp(temp.data());
    if (out < 0) {
        int err = errno;
        close(in);
        return err;
    }
    int err = 0;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : 0;
            break;
        }
        // write may take only part of the buffer, so the rest is offered again; an interrupted
        // write is retried.
        for (ssize_t done = 0; done < n && !err;) {
            ssize_t w = write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno != EINTR)
                err = errno;
            else if (w > 0)
                done += w;
        }
        if (err)
            break;
    }
    close(in);
    // mkstemp creates the file for its owner alone, so the mode has to be set before the rename.
    fchmod(out, mode);
    // A late write error may show only at close; it counts unless an earlier error is already
    // held, and it prevents the rename.
    if (close(out) != 0 && !err)
        err = errno;
    if (!err && rename(temp.c_str(), to) != 0)
        err = errno;
    if (err)
        unlink(temp.c_str());
    return err;
}

// The window's busy state for one command, unless it is busy already.
struct BusyScope {
    ProjectWindow *window;
    bool started;
    // A scope opened inside another finds the busy bit set, starts nothing and so ends nothing;
    // the outer one stays in charge.
    explicit BusyScope(ProjectWindow *w) : window(w), started(!(w->busy & PRJ_BUSY_NODE_COMMAND))
    {
        if (started)
            PrjBusyOn(window);
    }
    // May be called early, before focus or node info is updated; the destructor then does nothing.
    // The window is checked first because the command may have closed it.
    void end()
    {
        if (started && PrjCheckWindowRecord(window, False))
            PrjBusyOff(window);
        started = false;
    }
    ~BusyScope() { end(); }
};

// The front end's undo of the check-outs of NODES, all in one go.
void undoCheckOuts(ProjectWindow *window, std::vector<NodeItem *> nodes)
{
    // The hook takes a writable array, so NODES is passed by value and the caller's list stays as
    // it was. Without the hook the general command is given the first node only.
    if (nodes.empty())
        return;
    if (prjRcProcs.undoCheckOut)
        prjRcProcs.undoCheckOut(window, nodes.data(), int(nodes.size()));
    else if (prjRcProcs.command)
        prjRcProcs.command(window, nodes[0], "Unreserve");
}

void dropDeskItem(ProjectWindow *window, NodeItem *node)
{
    // The widget is left alone while it is being destroyed, but the node's link is cleared in
    // either case, before the node is marked again.
    if (auto *item = static_cast<l_node *>(PrjNodeGetDeskItem(node)))
        if (window->w.desk && !window->w.desk->core.being_destroyed)
            XmPrjDeskDeleteItem(window->w.desk, item);
    PrjNodeSetDeskItem(node, nullptr);
    PrjMarkNodeReserved(node);
}

// The desk's selected nodes, or NODE's desk item alone when it is not
// among them.
std::vector<NodeItem *> deskNodes(ProjectWindow *window, NodeItem *node)
{
    std::vector<NodeItem *> out;
    Widget desk = window->w.desk;
    l_node **items = nullptr;
    int count = desk ? XmPrjDeskGetSelectedItems(desk, &items) : 0;
    bool own = false;
    for (int i = 0; i < count && items[i]; i++) {
        auto *n = static_cast<NodeItem *>(XmPrjDeskGetClientDataFromItem(items[i]));
        if (n && n->self == n) {
            out.push_back(n);
            own = own || n == node;
        }
    }
    XtFree(reinterpret_cast<char *>(items));
    // A command given for a node outside the selection acts on that node alone and leaves the
    // selection out. With a null NODE the selection stands.
    if (node && !own)
        out.assign(1, node);
    return out;
}

std::vector<NodeItem *> treeNodes(ProjectWindow *window, Widget tree, NodeItem *node, bool filesOnly)
{
    std::vector<NodeItem *> out;
    XtPointer *data = nullptr;
    int count = tree ? XmPrjTreeGetSelectedUserList(tree, &data) : 0;
    // A selection counts only from two nodes up; with fewer, NODE is used. FILESONLY leaves just
    // folders and files in the selection, but does not filter NODE itself.
    for (int i = 0; count > 1 && i < count; i++) {
        auto *n = static_cast<NodeItem *>(data[i]);
        if (n && n->self == n && (!filesOnly || n->kind == PRJ_NODE_FOLDER || n->kind == PRJ_NODE_FILE))
            out.push_back(n);
    }
    XtFree(reinterpret_cast<char *>(data));
    int unique = int(out.size());
    // PrjUniqueNodes can shorten the list, so the vector is cut to the count it returns. A single
    // usable node is dropped in favour of NODE.
    if (unique > 1) {
        PrjUniqueNodes(out.data(), &unique);
        out.resize(size_t(unique));
    } else {
        out.clear();
    }
    if (out.empty() && node)
        out.push_back(node);
    (void)window;
    return out;
}

int ask(ProjectWindow *window, const std::string &text)
{
    return prjConditProc(PrjDialogParent(window), "Question", XJT_CONDIT_QUESTION, text.c_str());
}

int askOnce(ProjectWindow *window, const std::string &text, const char *labels, int count, bool several, int *state)
{
    return PrjAskOnce(PrjDialogParent(window), text.c_str(), labels, count, several, state);
}

// The disk view's entries an operation acts on: the window's disk-entry
// nodes when NODE is one of them, else NODE alone.
std::vector<NodeItem *> diskEntries(ProjectWindow *window, NodeItem *node)
{
    // An entry that is not in the window's array is taken alone, as the command was not meant for
    // the set.
    NodeItem **first = window->diskNodes, **last = first + window->diskNodeCount;
    if (node && first && std::find(first, last, node) != last)
        return std::vector<NodeItem *>(first, last);
    return node ? std::vector<NodeItem *>{node} : std::vector<NodeItem *>{};
}

// Removes the disk entries asked for (one question for several, with the
// toggle that keeps its answer for the rest); a directory that still holds
// entries goes as a whole tree after a second question. The view is
// rescanned when anything went.
void removeDiskEntries(ProjectWindow *window, Widget pane, const std::vector<NodeItem *> &entries)
{
    bool several = entries.size() > 1, removed = false;
    int state = 0;
    for (NodeItem *entry : entries) {
        // The dialog and the recursive removal of an earlier round may have ended the window.
        if (!PrjCheckWindowRecord(window, False))
            return;
        if (!entry->path)
            continue;
        // The path is copied before the question, so the steps after the dialog do not depend on
        // the entry's record.
        std::string path = entry->path;
        char *question = PrjDeleteQuestionText(entry, False);
        int answer = askOnce(window, question, "Yes\0No", 2, several, &state);
        XtFree(question);
        struct stat st;
        // lstat makes a link to a directory go through unlink, which removes the link and not the
        // directory. An entry that has vanished meanwhile is skipped.
        if (answer != 1 || lstat(path.c_str(), &st) != 0)
            continue;
        errno = 0;
        int r = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
        // A directory that is not empty may be reported as either of these two errors, depending
        // on the system.
        if (r != 0 && S_ISDIR(st.st_mode) && (errno == ENOTEMPTY || errno == EEXIST)) {
            // The model asks about each entry it cannot remove itself.
            if (ask(window, "Directory ^b`" + path + "'^b not empty.\nDelete it recursively?") != 1)
                continue;
            BusyScope busy(window);
            PrjSetStatusText("Deleting directory recursively ...", window);
            // The pointer's short help does not take the line meanwhile.
            Widget line = window->w.statusLine;
            Boolean tips = line && XjtGetShortHelpSensitive(line);
            if (line)
                XjtSetShortHelpSensitive(line, False);
            // The removal stands first in the expression so that it runs even if an earlier entry
            // already set REMOVED.
            removed = PdbRemoveTree(window->model, path.c_str()) == 0 || removed;
            if (line && PrjCheckWindowRecord(window, False))
                XjtSetShortHelpSensitive(line, tips);
            continue;
        }
        if (r != 0)
            XjtShowErrStrDialog(PrjDialogParent(window), nullptr, "removing", path.c_str(), XJT_STD_ERROR);
        removed = removed || r == 0;
    }
    // One rescan serves all entries, and only if the pane outlived the dialogs.
    if (removed && PrjCheckWindowRecord(window, False) && pane && !pane->core.being_destroyed)
        XmFileSelectionDeskUpdate(pane, 1);
}

void removeDependencies(ProjectWindow *window, const std::vector<NodeItem *> &nodes)
{
    std::vector<std::string> files;
    // Takes a path only if it exists and is not listed yet, since several nodes can share
    // dependents.
    auto add = [&files](const char *path) {
        struct stat st;
        if (path && *path && stat(path, &st) == 0 && std::find(files.begin(), files.end(), path) == files.end())
            files.push_back(path);
    };
    for (NodeItem *node : nodes) {
        if (node->kind != PRJ_NODE_FILE || !window->model)
            continue;
        int count = 0;
        int *ids = PdbListDependents(window->model, node->modelId, &count);
        for (int i = 0; i < count; i++) {
            char *stable = PdbGetStablePath(window->model, ids[i]);
            char *working = PdbGetWorkingPath(window->model, ids[i]);
            add(stable);
            // Equal stable and working paths are offered once; a missing one is passed to ADD,
            // which ignores null.
            if (!stable || !working || strcmp(stable, working))
                add(working);
            free(stable);
            free(working);
        }
        free(ids);
    }
    std::sort(files.begin(), files.end());
    if (files.empty())
        return;
    std::vector<char *> list;
    // The pointers lead into FILES, which must not change until the confirmation is over.
    for (std::string &f : files)
        list.push_back(f.data());
    if (!prjConfirmFileListProc(PrjDialogParent(window), "The following disk entries will be deleted:", list.data(),
                                int(list.size())))
        return;
    std::vector<char *> paths;
    // PdbRemoveFiles gets copies of its own, because it may empty slots in the array; what is
    // still non-empty after a failure is reported.
    for (std::string &f : files)
        paths.push_back(XtNewString(f.c_str()));
    if (PdbRemoveFiles(paths.data(), int(paths.size())) != 0) {
        std::vector<char *> failed;
        for (char *p : paths)
            if (p && *p)
                failed.push_back(p);
        prjReportNotDeletedProc(PrjDialogParent(window), "The following disk entries were not deleted:",
                                failed.data(), int(failed.size()));
    }
    for (char *p : paths)
        XtFree(p);
}

} // namespace

// Throws the changes away, where PrjUnreserveNode would copy them back. Under revision control the
// front end's undo does the whole job. It does not ask; the caller has done so. The result is 1 on
// every path.
int PrjDiscardNode(NodeItem *node)
{
    if (!node || node->self != node)
        return 1;
    ProjectWindow *window = node->window;
    if (underRc(node)) {
        undoCheckOuts(window, {node});
        return 1;
    }
    // The editor goes first, so that it is no longer on the working file when that is dropped.
    if (int editor = PrjNodeGetEditor(node))
        ChangeEditorState(editor, "kill", (char *)nullptr);
    PrjNodeSetEditorState(node, 0, 0);
    char working[PRJ_PATH_MAX], stable[PRJ_PATH_MAX];
    PrjNodeWorkingPath(working, node);
    PrjNodeStablePath(stable, node);
    // Without a separate working copy there is nothing to drop: equal names mean the working file
    // is the stable one.
    if (window->model && *working && strcmp(working, stable))
        PdbDropWorkingCopy(window->model, node->modelId);
    dropDeskItem(window, node);
    return 1;
}

// Keeps the changes. Returns 0 when the node is done, 1 when it is under revision control and the
// caller still has to check it in, and -1 when the node does not fit, the user held back or the
// copy failed.
int PrjUnreserveNode(NodeItem *node)
{
    if (!node || node->self != node ||
        !(node->kind == PRJ_NODE_FILE || node->kind == PRJ_NODE_FOLDER))
        return -1;
    ProjectWindow *window = node->window;
    if (!PrjAskSaveBefore(node, "unreserving"))
        return -1;
    if (underRc(node))
        return 1;
    PrjNodeDropWorkState(node);
    char working[PRJ_PATH_MAX], stable[PRJ_PATH_MAX];
    PrjNodeWorkingPath(working, node);
    PrjNodeStablePath(stable, node);
    // With an editor still on the node, or no separate working copy, the files are left as they
    // are and only the desk item goes.
    if (!PrjNodeGetEditor(node) && *working && strcmp(working, stable)) {
        struct stat st;
        if (stat(working, &st) == 0) {
            // On failure the function leaves before the working copy is dropped, so the user's
            // text is still there.
            if (int err = copyOver(working, stable)) {
                std::string text = std::string("Can't create source file\n^b`") + stable + "'^b:\n" + strerror(err) + ".";
                prjConditProc(PrjDialogParent(window), "Error", XJT_CONDIT_ERROR, text.c_str());
                return -1;
            }
        }
        // A node the database knows is dropped through it; otherwise the file is simply unlinked.
        // A working file that had already gone skips the copy but comes here as well.
        if (window->model && node->modelId)
            PdbDropWorkingCopy(window->model, node->modelId);
        else
            unlink(working);
    }
    dropDeskItem(window, node);
    return 0;
}

// CODE selects: 0 remove or discard, 1 version tool, 2 touch, 3 make, 4 edit, 5 view, 6 print, 7
// properties, 8 remove dependents. PANE decides where the nodes come from, and a null PANE means
// the project tree. The result is 1 whatever happened.
int PrjNodeOperation(ProjectWindow *window, Widget pane, int code, NodeItem *node)
{
    if (!PrjCheckWindowRecord(window, True))
        return 1;
    bool desk = pane && pane == window->w.desk;
    bool disk = pane && XtIsSubclass(pane, xmFileSelectionDeskWidgetClass);
    // Removing and showing properties apply to any kind of node; the other codes take only folders
    // and files from a tree selection.
    bool filesOnly = code != 0 && code != 7;
    std::vector<NodeItem *> nodes = desk   ? deskNodes(window, node)
                                    : disk ? diskEntries(window, node)
                                           : treeNodes(window, pane ? pane : window->w.tree, node, filesOnly);
    nodes.erase(std::remove(nodes.begin(), nodes.end(), nullptr), nodes.end());
    switch (code) {
    case 0:
        // Removing means something different in each pane: on the desk it discards changes, in the
        // tree it deletes nodes, in a disk view it removes the entries themselves.
        if (desk) {
            if (nodes.empty())
                break;
            PrjSetStatusText("Removing selected node(s) from working files desktop", window);
            std::string question = nodes.size() == 1 ? std::string("Do you really want to discard changes\nfor ^b`") +
                                                            (nodes[0]->label ? nodes[0]->label : "") + "'^b?"
                                                      : "Do you really want to discard changes?";
            if (ask(window, question) != 1)
                break;
            BusyScope busy(window);
            PrjSetStatusText("Unreserving nodes ...", window);
            // The front end undoes the check-outs of the selection together.
            std::vector<NodeItem *> rc;
            // Nodes outside revision control are discarded one by one; the others are gathered so
            // that the front end is called once.
            for (NodeItem *n : nodes) {
                if (underRc(n))
                    rc.push_back(n);
                else
                    PrjDiscardNode(n);
            }
            undoCheckOuts(window, rc);
            if (window->model)
                PdbUpdate(window->model);
            // The busy state ends before the focus moves. The focus goes to the tree only when the
            // desk has no selection left.
            busy.end();
            if (XmPrjDeskGetSelectedItemCount(window->w.desk) == 0 && window->w.tree)
                XmProcessTraversal(window->w.tree, XmTRAVERSE_CURRENT);
            PrjShowCurrentNodeInfo(window);
        } else if (!disk) {
            // Gets only NODE, because PrjDeleteCommand reads the tree's selection itself.
            PrjDeleteCommand(window, node);
        } else {
            removeDiskEntries(window, pane, nodes);
        }
        break;
    case 1: {
        // Files not yet under revision control are placed there first;
        // the tool comes up for the first one that is.
        std::vector<NodeItem *> fresh;
        for (NodeItem *n : nodes)
            if (n->kind == PRJ_NODE_FILE && !PrjNodeGetRcInfo(n))
                fresh.push_back(n);
        if (!fresh.empty() && prjRcProcs.createRepositories) {
            // rcMode is changed for this one call and put back, unless the window went away during
            // it.
            int kept = window->rcMode;
            window->rcMode = 2;
            prjRcProcs.createRepositories(window, fresh.data(), int(fresh.size()));
            if (PrjCheckWindowRecord(window, False))
                window->rcMode = kept;
        }
        // The info is read again here, so a node that has just got its repository counts. The loop
        // stops at the first match: one tool for the whole selection.
        for (NodeItem *n : nodes)
            if (PrjCheckNodeRecord(n, False) && PrjNodeGetRcInfo(n)) {
                if (prjRcProcs.command)
                    prjRcProcs.command(window, n, "Version Tool");
                break;
            }
        break;
    }
    case 2:
        if (disk) {
            // A null time sets the current time. The view is rescanned once, after all entries.
            for (NodeItem *n : nodes)
                if (n->path)
                    utime(n->path, nullptr);
            XmFileSelectionDeskUpdate(pane, 1);
        } else {
            for (NodeItem *n : nodes)
                PrjTouchNode(n);
        }
        break;
    case 3:
        if (desk) {
            for (NodeItem *n : nodes)
                PrjMakeNodeFromDesk(pane, nullptr, n, window);
        } else {
            PrjMakeNodes(window, pane, node);
        }
        break;
    case 4:
    case 5:
        if (disk) {
            // Checked for each entry, since opening one file may end the window.
            for (NodeItem *n : nodes)
                if (n->path && PrjCheckWindowRecord(window, False))
                    code == 4 ? PrjEditFile(window, n->path) : PrjViewFile(window, n->path);
        } else {
            for (NodeItem *n : nodes)
                code == 4 ? PrjEditNode(pane, n) : PrjViewNode(pane, n);
        }
        break;
    case 6:
        if (disk) {
            for (NodeItem *n : nodes)
                if (n->path && PrjCheckWindowRecord(window, False))
                    PrjPrintFile(window, n->path);
        } else {
            for (NodeItem *n : nodes)
                PrjPrintNode(pane, n);
        }
        break;
    case 7:
        // The node the command was given for, or a disk view's entry.
        if (node)
            PrjNodePropertiesDialog(node, 0);
        break;
    case 8:
        removeDependencies(window, nodes);
        break;
    default:
        break;
    }
    return 1;
}

// Asks about one item of a batch. *STATE must be 0 at the start: its low byte says whether the
// answer is kept, the bits above hold the answer. Answer 2 with the toggle set gives 0x201, and
// the next call returns 0x201 >> 8 = 2 without a dialog; without the toggle 0x200 is stored and
// the question comes again.
int PrjAskOnce(Widget parent, const char *text, const char *labels, int count, Boolean several, int *state)
{
    // With a single item LABELS, COUNT and STATE are not used, so STATE may be null. Any answer
    // but 1 becomes 2.
    if (!several)
        return prjConditProc(parent, "Question", XJT_CONDIT_QUESTION, text) == 1 ? 1 : 2;
    if (*state & 0xff)
        return *state >> 8;
    Boolean toggle = False;
    int answer = prjDeleteQuestionProc(parent, text, labels, count, &toggle);
    // A negative result is stored as 0, which callers comparing with 1 take as a no.
    if (answer < 0)
        answer = 0;
    *state = (answer << 8) | (toggle ? 1 : 0);
    return answer;
}

// ---- reserving and unreserving several nodes ---------------------------------

namespace {

// While the selection is reserved: the nodes are opened for editing as
// they are reserved (a burst), and a node whose changes were discarded
// has its editor reload the file.
bool burst = false;
// Set when the user agrees to discard; PrjReserveSelection clears it before and after a batch, and
// reads it to decide whether check-outs must be undone first.
bool reload = false;

const char yesNo[] = "Yes\0No";

// Follows links, so a dangling link counts as missing.
bool exists(const char *path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0;
}

// Device and inode are compared, so two names of one file, through a link for instance, are
// recognised. False if either is missing.
bool sameFile(const char *a, const char *b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// "/src/main.c" gives "main.c"; a name without a slash comes back whole.
std::string baseName(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens NODE for editing; an editor it has reloads its file.
void editNode(ProjectWindow *window, NodeItem *node)
{
    // The mark is set only for this call. If the caller had it set already it stays, and a window
    // that closed is not touched.
    bool kept = window->busy & PRJ_BUSY_REOPEN_MARK;
    if (PrjNodeGetEditor(node))
        window->busy |= PRJ_BUSY_REOPEN_MARK;
    PrjEditNode(window->w.tree, node);
    if (!kept && PrjCheckWindowRecord(window, False))
        window->busy &= (unsigned char)~PRJ_BUSY_REOPEN_MARK;
}

// Copies the dropped FROM over NODE's file TO, reloading an open editor;
// a failure is reported with ACTIVITY. True when copied.
bool copyDropped(NodeItem *node, const char *from, const char *to, const char *activity)
{
    ProjectWindow *window = node->window;
    // A file dropped on itself needs no copy and still counts as copied, so the editor reload
    // below happens in either case.
    if (!sameFile(from, to)) {
        if (int err = copyOver(from, to)) {
            // copyOver hands the error back as its result; errno is set again for the dialog, as
            // calls made since may have changed it.
            errno = err;
            XjtShowErrStrDialog(PrjDialogParent(window), nullptr, activity, to, XJT_STD_ERROR);
            return false;
        }
    }
    if (PrjNodeGetEditor(node))
        editNode(window, node);
    return true;
}

// Removes entry I of the path array, freeing it.
void removePath(char **paths, int *count, int i)
{
    XtFree(paths[i]);
    for (int j = i + 1; j < *count; j++)
        paths[j - 1] = paths[j];
    (*count)--;
}

void compact(char ***paths, int *count)
{
    // An emptied array is freed and the caller's pointer cleared, so a count of 0 goes with a null
    // array.
    if (*count == 0) {
        XtFree(reinterpret_cast<char *>(*paths));
        *paths = nullptr;
    }
}

// The reserved node whose desk item names the file NAME.
NodeItem *reservedNodeNamed(ProjectWindow *window, const std::string &name)
{
    if (!window->w.desk)
        return nullptr;
    l_node **items = nullptr;
    int count = XmPrjDeskGetIdList(window->w.desk, &items);
    NodeItem *found = nullptr;
    for (int i = 0; i < count && !found; i++) {
        // The label is compared by its last part: "src/main.c" matches a dropped main.c. The first
        // match wins, so of two reserved files with equal names only one is found.
        auto *n = static_cast<NodeItem *>(XmPrjDeskGetClientDataFromItem(items[i]));
        if (n && n->self == n && n->label && baseName(n->label) == name)
            found = n;
    }
    XtFree(reinterpret_cast<char *>(items));
    return found;
}

// The child of NODE that stands for the file NAME: no macro, not inside a
// physical folder, its stable file of that name.
NodeItem *childNamed(NodeItem *node, const std::string &name)
{
    // Looks at direct children only, not deeper down the tree.
    for (t_node *item = node->treeItem ? node->treeItem->first_child : nullptr; item; item = item->next_sibling) {
        NodeItem *child = PrjNodeOfItem(item);
        if (!child || child->kind == PRJ_NODE_MACRO)
            continue;
        NodeItem *folder = PrjNodeGetFolder(child);
        if (folder && folder->kind == PRJ_NODE_FOLDER && folder->folderKind == 'E')
            continue;
        char stable[PRJ_PATH_MAX];
        // The stable path decides, not the label, which may read differently.
        if (baseName(PrjNodeStablePath(stable, child)) == name)
            return child;
    }
    return nullptr;
}

// An editable file (flag 4, else its type's "Editable") or a Makefile
// folder.
bool editable(NodeItem *node)
{
    if (node->kind == PRJ_NODE_FOLDER)
        return node->folderKind == 'M';
    if (node->kind != PRJ_NODE_FILE)
        return false;
    // The type is looked up only when the node's own flag does not settle the matter.
    AppFileType *type = (node->flags & PRJ_NODE_EDITABLE) ? nullptr : PrjNodeFileType(node);
    return (node->flags & PRJ_NODE_EDITABLE) || (type && (type->flags & APP_FT_EDITABLE));
}

void dropMissing(char **paths, int *count)
{
    // Going backwards, a removal moves only entries that were already tested.
    for (int i = *count - 1; i >= 0; i--)
        if (!exists(paths[i]))
            removePath(paths, count, i);
}

} // namespace

// Returns 1 when the node is under revision control and waits for the caller's check-out, and 0
// when it is finished or refused. BATCH carries the answer state of PrjAskOnce across several
// nodes; null means a single node.
int PrjReserveNode(NodeItem *node, int *batch)
{
    if (!node || node->self != node || !editable(node))
        return 0;
    ProjectWindow *window = node->window;
    char stable[PRJ_PATH_MAX], working[PRJ_PATH_MAX];
    PrjNodeStablePath(stable, node);
    PrjNodeWorkingPath(working, node);
    bool discarded = false;
    if (auto *item = static_cast<l_node *>(PrjNodeGetDeskItem(node))) {
        auto *shown = static_cast<NodeItem *>(XmPrjDeskGetClientDataFromItem(item));
        char path[PRJ_PATH_MAX];
        // The desk item may stand for another node. If that node's stable file differs, this one
        // cannot be reserved as well; if the file is the same, it is treated as already reserved.
        if (shown && shown != node && shown->self == shown && strcmp(PrjNodeStablePath(path, shown), stable)) {
            prjConditProc(PrjDialogParent(window), "Warning", XJT_CONDIT_WARNING,
                          (std::string("Desktop already has the node ^b`") + (node->label ? node->label : "") +
                           "'^b.")
                              .c_str());
            return 0;
        }
        std::string question = std::string("Do you really want to discard all changes for\nthe node ^b`") +
                               (node->label ? node->label : "") + "'^b?";
        int answer = askOnce(window, question, yesNo, 2, batch != nullptr, batch);
        if (answer != 1) {
            // Keeping the changes still opens the node in a burst, so that the user can go on with
            // the working file as it is.
            if (burst)
                PrjEditNode(window->w.tree, node);
            return 0;
        }
        reload = discarded = true;
        // Dropping the old copy lets PrjCreateWorkingFile below make a new one; nodes under
        // revision control get theirs from the check-out.
        if (!underRc(node) && *working && strcmp(working, stable) && PrjNodeWorkingCopyWritable(node))
            PdbDropWorkingCopy(window->model, node->modelId);
    }
    if (underRc(node)) {
        // Without a discard, a separate writable copy in the working directory is dropped before
        // the caller checks the node out.
        if (!reload && PrjNodeUsesWorkingDir(node) && *working && strcmp(working, stable) &&
            PrjNodeWorkingCopyWritable(node))
            PdbDropWorkingCopy(window->model, node->modelId);
        return 1;
    }
    // A working copy left from earlier is the user's: it stays unless its
    // changes were just discarded.
    if ((discarded || !exists(working)) && PrjCreateWorkingFile(node) != 0)
        return 0;
    if (burst)
        editNode(window, node);
    // Opening the editor may have ended the node or given it a desk item, so both are tested
    // before one is added.
    if (PrjCheckNodeRecord(node, False) && !PrjNodeGetDeskItem(node))
        PrjAddDeskItem(node);
    return 0;
}

// Reserves the tree selection, or NODE alone, in two steps: PrjReserveNode finishes the plain
// nodes and returns 1 for the others, which are then checked out together.
void PrjReserveSelection(NodeItem *node)
{
    if (!node || !PrjCheckNodeRecord(node, True))
        return;
    ProjectWindow *window = node->window;
    BusyScope busy(window);
    burst = true;
    reload = false;
    std::vector<NodeItem *> nodes = treeNodes(window, window->w.tree, node, true);
    // A no here does not stop the reserving; the nodes are just not opened.
    if (nodes.size() > 1 && ask(window, "Do you want to edit all selected nodes?") != 1)
        burst = false;
    int batch = 0;
    std::vector<NodeItem *> rc;
    for (NodeItem *n : nodes)
        if (PrjCheckNodeRecord(n, False) && PrjReserveNode(n, nodes.size() > 1 ? &batch : nullptr) == 1)
            rc.push_back(n);
    if (!rc.empty() && prjRcProcs.checkOut) {
        // Without a burst, editors still open on these nodes are closed before the check-out.
        if (!burst)
            for (NodeItem *n : rc)
                if (int editor = PrjNodeGetEditor(n)) {
                    ChangeEditorState(editor, "kill", (char *)nullptr);
                    PrjNodeSetEditorState(n, 0, 0);
                }
        if (reload) {
            // Only nodes with a desk item are already reserved; their old check-outs are undone
            // before the new one.
            std::vector<NodeItem *> onDesk;
            for (NodeItem *n : rc)
                if (PrjNodeGetDeskItem(n))
                    onDesk.push_back(n);
            undoCheckOuts(window, onDesk);
        }
        // The hook gets a copy, so RC is still as it was when the editors are opened.
        std::vector<NodeItem *> list = rc;
        if (prjRcProcs.checkOut(window, list.data(), int(list.size())) == 0 && PrjCheckWindowRecord(window, False)) {
            if (window->model)
                PdbUpdate(window->model);
            if (burst)
                for (NodeItem *n : rc)
                    if (PrjCheckNodeRecord(n, False))
                        editNode(window, n);
        }
    }
    // Both flags last beyond the call, so they must be reset for a later PrjReserveNode.
    burst = reload = false;
}

void PrjUnreserveDropped(NodeItem *node)
{
    if (!node || !PrjCheckNodeRecord(node, True))
        return;
    ProjectWindow *window = node->window;
    BusyScope busy(window);
    PrjSetStatusText("Unreserving nodes ...", window);
    std::vector<NodeItem *> nodes = deskNodes(window, node);
    // With fewer than two nodes selected only the dropped one counts.
    if (window->w.desk && XmPrjDeskGetSelectedItemCount(window->w.desk) < 2)
        nodes.assign(1, node);
    std::vector<NodeItem *> rc;
    bool any = false;
    for (NodeItem *n : nodes) {
        // Unreserving may ask to save or report an error, and the window or desk can go meanwhile.
        if (!PrjCheckWindowRecord(window, False) || !window->w.desk || window->w.desk->core.being_destroyed)
            return;
        if (!PrjCheckNodeRecord(n, False))
            continue;
        int result = PrjUnreserveNode(n);
        if (result == 1)
            rc.push_back(n);
        // A node that gave -1 stays reserved and does not by itself cause a database update.
        any = any || result == 0;
    }
    if (!rc.empty() && prjRcProcs.checkIn) {
        prjRcProcs.checkIn(window, rc.data(), int(rc.size()));
        any = true;
    }
    if (!PrjCheckWindowRecord(window, False))
        return;
    // One update serves the whole batch, after the check-in.
    if (any && window->model)
        PdbUpdate(window->model);
    if (window->originator)
        EditorSetOriginatorFlags(window->originator, ORIG_BURST_END);
    if (window->w.desk && XmPrjDeskGetSelectedItemCount(window->w.desk) == 0 && window->w.tree)
        XmProcessTraversal(window->w.tree, XmTRAVERSE_CURRENT);
    busy.end();
    PrjShowCurrentNodeInfo(window);
}

int PrjDropOnLabel(ProjectWindow *window, const char *label, Widget source, NodeItem *node)
{
    // An unknown label gives -1 and the drop is not handled; 0 tells the caller so.
    int code = PrjDropLabelOperation(label);
    if (code < 0 || !PrjCheckWindowRecord(window, True))
        return 0;
    return PrjNodeOperation(window, source, code, node);
}

int PrjDropFilesOnDesk(ProjectWindow *window, NodeItem *node, char ***paths, int *count)
{
    if (!paths || !*paths || !count)
        return 0;
    // Dropped on a node, the files go to its children; the rest of this function is for the empty
    // desk area.
    if (node)
        return PrjUpdateFilesOfNode(node, paths, count);
    dropMissing(*paths, count);
    bool several = *count > 1;
    int state = 0, warned = 0;
    while (*count > 0) {
        std::string path = (*paths)[0];
        std::string name = baseName(path);
        // The file name alone links a dropped file to a reserved node; its directory plays no
        // part.
        if (NodeItem *n = reservedNodeNamed(window, name)) {
            std::string question = std::string("Do you really want to discard all changes for\nthe node ^b`") +
                                   (n->label ? n->label : "") + "'^b?";
            if (askOnce(window, question, yesNo, 2, several, &state) == 1) {
                char working[PRJ_PATH_MAX];
                PrjNodeWorkingPath(working, n);
                copyDropped(n, path.c_str(), working, "creating working file");
            }
        } else {
            std::string text = "Can't place file\n^b`" + path + "'^b\ninto working area because it's not reserved.";
            if (!several)
                prjConditProc(PrjDialogParent(window), "Warning", XJT_CONDIT_WARNING, text.c_str());
            else if (!(warned & 0xff)) {
                // The toggle on this warning silences it for the remaining files, while the
                // discard question keeps its own state.
                Boolean toggle = False;
                prjDeleteQuestionProc(PrjDialogParent(window), text.c_str(), "OK", 1, &toggle);
                warned = toggle ? 1 : 0;
            }
        }
        // Each file leaves the list whether it was copied, refused or not matched, so the loop
        // ends with an empty list and the result is 0.
        removePath(*paths, count, 0);
    }
    compact(paths, count);
    return *count;
}

// Updates the children of NODE whose stable file has the name of a dropped file. Handled paths are
// taken off the list, also after a no; what matches no child stays, and the number left is
// returned.
int PrjUpdateFilesOfNode(NodeItem *node, char ***paths, int *count)
{
    if (!node || !PrjCheckNodeRecord(node, True) || !paths || !*paths || !count)
        return count ? *count : 0;
    ProjectWindow *window = node->window;
    dropMissing(*paths, count);
    // Files of reserved children go over their working copies.
    for (int i = *count - 1; i >= 0; i--) {
        NodeItem *child = childNamed(node, baseName((*paths)[i]));
        if (!child || !PrjNodeGetDeskItem(child))
            continue;
        std::string question = std::string("The node ^b`") + (child->label ? child->label : "") +
                               "'^b is reserved.\nDo you really want to discard all changes for it?";
        if (ask(window, question) == 1) {
            char working[PRJ_PATH_MAX];
            PrjNodeWorkingPath(working, child);
            copyDropped(child, (*paths)[i], working, "creating working file");
        }
        removePath(*paths, count, i);
    }
    int matching = 0;
    // Counted after the reserved children are gone from the list, so the toggle is offered only if
    // more than one question can come.
    for (int i = 0; i < *count; i++)
        matching += childNamed(node, baseName((*paths)[i])) != nullptr;
    int state = 0;
    std::vector<NodeItem *> checkIn;
    for (int i = 0; i < *count;) {
        NodeItem *child = childNamed(node, baseName((*paths)[i]));
        if (!child) {
            // Advances only past a path that stays; removePath at the end of the loop brings the
            // next one to index I.
            i++;
            continue;
        }
        std::string label = child->label ? child->label : "";
        char stable[PRJ_PATH_MAX], working[PRJ_PATH_MAX];
        PrjNodeStablePath(stable, child);
        PrjNodeWorkingPath(working, child);
        if (askOnce(window, "Do you want to update file for the node\n^b`" + label + "'^b?", yesNo, 2, matching > 1,
                    &state) == 1) {
            if (underRc(child) && ask(window, "Do you want to update Revision Control deposit\nfor the node ^b`" +
                                                  label + "'^b?") == 1) {
                // The file is checked out (locked) before the new text goes
                // over it, so that the check-in takes it as the user's.
                NodeItem *held = child;
                bool locked = PrjNodeGetDeskItem(child) || !prjRcProcs.checkOut ||
                              prjRcProcs.checkOut(window, &held, 1) == 0;
                // The text goes over the stable file, and over the working one if that is
                // separate. Only if both copies succeed is the node checked in.
                if (locked && PrjCheckNodeRecord(child, False) && copyDropped(child, (*paths)[i], stable, "updating") &&
                    (!*working || !strcmp(working, stable) || copyDropped(child, (*paths)[i], working, "updating")))
                    checkIn.push_back(child);
            } else {
                // Reached without revision control, and also when the user refuses the deposit:
                // then only the stable file changes.
                copyDropped(child, (*paths)[i], stable, "updating");
            }
        }
        removePath(*paths, count, i);
    }
    if (!checkIn.empty() && prjRcProcs.checkIn)
        prjRcProcs.checkIn(window, checkIn.data(), int(checkIn.size()));
    compact(paths, count);
    return *count;
}

const char *const prjDropLabelNames[6] = {"prjLabelRcs", "prjLabelTrash", "prjLabelTouch",
                                          "prjLabelEdit", "prjLabelCompile", "prjLabelInfo"};

int PrjDropLabelOperation(const char *name)
{
    // Runs parallel to prjDropLabelNames and gives the codes of PrjNodeOperation:
    // "prjLabelCompile" is at index 4, so its code is 3. A change in the order of one array needs
    // the same change in the other.
    static const int codes[6] = {1, 0, 2, 4, 3, 7};
    for (int i = 0; name && i < 6; i++)
        if (!strcmp(name, prjDropLabelNames[i]))
            return codes[i];
    return -1;
}
