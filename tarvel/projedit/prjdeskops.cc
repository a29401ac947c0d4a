// The working-files desk and the node operations: discarding and
// unreserving with copy-back, and the one dispatcher through which menus,
// drop labels and drags apply an operation to nodes of the tree, the desk
// or a disk view.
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
#include "prjview.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_workcopy.h"
#include "protocol/originator.h"
#include "toolkit/dialogs.h"
#include "toolkit/stddialogs.h"

namespace {

bool underRc(NodeItem *node) { return PrjNodeGetRcInfo(node) != nullptr && prjRcProcs.command; }

// Copies FROM over TO through a temporary file in TO's directory, keeping
// TO's mode. 0, or the errno value.
int copyOver(const char *from, const char *to)
{
    int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st;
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
    fchmod(out, mode);
    if (close(out) != 0 && !err)
        err = errno;
    if (!err && rename(temp.c_str(), to) != 0)
        err = errno;
    if (err)
        unlink(temp.c_str());
    return err;
}

void dropDeskItem(ProjectWindow *window, NodeItem *node)
{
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
    if (node && !own)
        out.assign(1, node);
    return out;
}

std::vector<NodeItem *> treeNodes(ProjectWindow *window, Widget tree, NodeItem *node, bool filesOnly)
{
    std::vector<NodeItem *> out;
    XtPointer *data = nullptr;
    int count = tree ? XmPrjTreeGetSelectedUserList(tree, &data) : 0;
    for (int i = 0; count > 1 && i < count; i++) {
        auto *n = static_cast<NodeItem *>(data[i]);
        if (n && n->self == n && (!filesOnly || n->kind == PRJ_NODE_FOLDER || n->kind == PRJ_NODE_FILE))
            out.push_back(n);
    }
    XtFree(reinterpret_cast<char *>(data));
    int unique = int(out.size());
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

void removeDependencies(ProjectWindow *window, const std::vector<NodeItem *> &nodes)
{
    std::vector<std::string> files;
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
    for (std::string &f : files)
        list.push_back(f.data());
    if (!prjConfirmFileListProc(PrjDialogParent(window), "The following disk entries will be deleted:", list.data(),
                                int(list.size())))
        return;
    std::vector<char *> paths;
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

int PrjDiscardNode(NodeItem *node)
{
    if (!node || node->self != node)
        return 1;
    ProjectWindow *window = node->window;
    if (underRc(node)) {
        prjRcProcs.command(window, node, "Unreserve");
        return 1;
    }
    if (int editor = PrjNodeGetEditor(node))
        ChangeEditorState(editor, "kill", (char *)nullptr);
    PrjNodeSetEditorState(node, 0, 0);
    char working[PRJ_PATH_MAX], stable[PRJ_PATH_MAX];
    PrjNodeWorkingPath(working, node);
    PrjNodeStablePath(stable, node);
    if (window->model && *working && strcmp(working, stable))
        PdbDropWorkingCopy(window->model, node->modelId);
    dropDeskItem(window, node);
    return 1;
}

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
    if (!PrjNodeGetEditor(node) && *working && strcmp(working, stable)) {
        struct stat st;
        if (stat(working, &st) == 0) {
            if (int err = copyOver(working, stable)) {
                std::string text = std::string("Can't create source file\n^b`") + stable + "'^b:\n" + strerror(err) + ".";
                prjConditProc(PrjDialogParent(window), "Error", XJT_CONDIT_ERROR, text.c_str());
                return -1;
            }
        }
        if (window->model && node->modelId)
            PdbDropWorkingCopy(window->model, node->modelId);
        else
            unlink(working);
    }
    dropDeskItem(window, node);
    return 0;
}

int PrjNodeOperation(ProjectWindow *window, Widget pane, int code, NodeItem *node)
{
    if (!PrjCheckWindowRecord(window, True))
        return 1;
    bool desk = pane && pane == window->w.desk;
    bool disk = pane && XtIsSubclass(pane, xmFileSelectionDeskWidgetClass);
    bool filesOnly = code != 0 && code != 7;
    std::vector<NodeItem *> nodes = desk   ? deskNodes(window, node)
                                    : disk ? std::vector<NodeItem *>{node}
                                           : treeNodes(window, pane ? pane : window->w.tree, node, filesOnly);
    nodes.erase(std::remove(nodes.begin(), nodes.end(), nullptr), nodes.end());
    switch (code) {
    case 0:
        if (desk) {
            if (nodes.empty())
                break;
            PrjSetStatusText("Removing selected node(s) from working files desktop", window);
            std::string question = nodes.size() == 1 ? std::string("Do you really want to discard changes\nfor ^b`") +
                                                            (nodes[0]->label ? nodes[0]->label : "") + "'^b?"
                                                      : "Do you really want to discard changes?";
            if (ask(window, question) != 1)
                break;
            bool busy = (window->busy & PRJ_BUSY_NODE_COMMAND) != 0;
            if (!busy)
                PrjBusyOn(window);
            PrjSetStatusText("Unreserving nodes ...", window);
            // The front end undoes the check-outs of the selection together.
            NodeItem *rc = nullptr;
            for (NodeItem *n : nodes) {
                if (underRc(n))
                    rc = rc ? rc : n;
                else
                    PrjDiscardNode(n);
            }
            if (rc)
                PrjDiscardNode(rc);
            if (window->model)
                PdbUpdate(window->model);
            if (!busy)
                PrjBusyOff(window);
            if (XmPrjDeskGetSelectedItemCount(window->w.desk) == 0 && window->w.tree)
                XmProcessTraversal(window->w.tree, XmTRAVERSE_CURRENT);
            PrjShowCurrentNodeInfo(window);
        } else if (!disk) {
            PrjDeleteCommand(window, node);
        } else if (node && node->path) {
            char *question = PrjDeleteQuestionText(node, False);
            int answer = ask(window, question);
            XtFree(question);
            struct stat st;
            if (answer == 1 && lstat(node->path, &st) == 0) {
                errno = 0;
                int r = S_ISDIR(st.st_mode) ? rmdir(node->path) : unlink(node->path);
                if (r != 0)
                    XjtShowErrStrDialog(PrjDialogParent(window), nullptr, "removing", node->path, XJT_STD_ERROR);
                XmFileSelectionDeskUpdate(pane, 1);
            }
        }
        break;
    case 1:
        if (prjRcProcs.command && !nodes.empty())
            prjRcProcs.command(window, nodes[0], "Version Tool");
        break;
    case 2:
        if (disk) {
            if (node && node->path)
                utime(node->path, nullptr);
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
            if (node && node->path)
                code == 4 ? PrjEditFile(window, node->path) : PrjViewFile(window, node->path);
        } else {
            for (NodeItem *n : nodes)
                code == 4 ? PrjEditNode(pane, n) : PrjViewNode(pane, n);
        }
        break;
    case 6:
        if (disk) {
            if (node && node->path)
                PrjPrintFile(window, node->path);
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

const char *const prjDropLabelNames[6] = {"prjLabelRcs", "prjLabelTrash", "prjLabelTouch",
                                          "prjLabelEdit", "prjLabelCompile", "prjLabelInfo"};

int PrjDropLabelOperation(const char *name)
{
    static const int codes[6] = {1, 0, 2, 4, 3, 7};
    for (int i = 0; name && i < 6; i++)
        if (!strcmp(name, prjDropLabelNames[i]))
            return codes[i];
    return -1;
}
