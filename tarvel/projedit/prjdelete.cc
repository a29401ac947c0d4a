// Deleting nodes: the questions, the list of disk entries that go with
// them, the repository files, and the tree items handed to the database
// through the deletion queue.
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
#include <vector>

#include "prjcreate.h"
#include "prjeditor.h"
#include "prjhooks.h"
#include "prjnodes.h"
#include "prjview.h"
#include "toolcnf.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_ops.h"
#include "toolkit/dialogs.h"
#include "toolkit/stddialogs.h"

namespace {

// Deletion runs on three things: an answer per node, a list of strings and a queue.
// PrjDeleteCommand asks and gets 1 (tree item), 2 (disk entries) or 3 (both); PrjDeleteNodeFiles
// collects a node's paths and repository entry, and removeEntries takes them away. Tree items are
// only queued meanwhile, and PrjFlushDeleteQueue works the queue off once the files are dealt
// with. Repository entries travel in the same list as paths, told apart by this prefix and ending
// in `|' and the node's id in hex.
const char repositoryPrefix[] = "Repository entry for the node `";

// LABELS holds COUNT strings separated by NUL bytes; the result is the number of the pressed
// button, counted from 1. A toggle's state comes back through TOGGLE.
int askDelete(Widget parent, const char *text, const char *labels, int count, Boolean *toggle)
{
    if (toggle)
        return XjtShowDialogWithToggleExt(parent, "Question", text, nullptr, labels, count, 1, toggle,
                                          XJT_STD_QUESTION);
    return condit(parent, "Question", XJT_CONDIT_QUESTION, text, labels, count, 1, 3);
}

// Only the first button, OK, gives True; any other result counts as a refusal.
Boolean confirmList(Widget parent, const char *title, char **entries, int count)
{
    std::string text = title;
    for (int i = 0; i < count; i++) {
        std::string entry = entries[i];
        size_t bar = entry.rfind('|');
        // The id is for removeEntries, not for the user: "...`main.c'|1f" is shown without "|1f".
        // The last bar is taken because a label may hold one itself.
        if (!entry.compare(0, sizeof repositoryPrefix - 1, repositoryPrefix) && bar != std::string::npos)
            entry.resize(bar);
        text += "\n" + entry;
    }
    static const char labels[] = "OK\0Cancel";
    return condit(parent, "Question", XJT_CONDIT_QUESTION, text.c_str(), labels, 2, 1, 3) == 1;
}

void reportList(Widget parent, const char *title, char **entries, int count)
{
    std::string text = title;
    for (int i = 0; i < count; i++)
        text += std::string("\n") + entries[i];
    condit(parent, "Warning", XJT_CONDIT_WARNING, text.c_str(), nullptr, 0, 1, 2);
}

// A folder with folderKind 0 has nothing on disk; the result picks the four-button or the
// two-button question.
bool hasFiles(NodeItem *node)
{
    return node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind != 0);
}

bool editable(NodeItem *node)
{
    if (node->flags & PRJ_NODE_EDITABLE)
        return true;
    AppFileType *type = PrjNodeFileType(node);
    return type && (type->flags & APP_FT_EDITABLE);
}

bool isDirectory(const char *path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a dangling link still counts as an entry to delete.
bool exists(const char *path)
{
    struct stat st;
    return *path && lstat(path, &st) == 0;
}

// A path below one of the project's directories (its stable and working
// roots and the project file's directory).
bool insideProject(ProjectWindow *window, const std::string &path)
{
    std::vector<std::string> roots = {window->stableRoot, window->workingRoot};
    if (char *dir = PrjGetProjectDir(window)) {
        roots.push_back(dir);
        XtFree(dir);
    }
    for (std::string root : roots) {
        if (root.empty())
            continue;
        if (root.back() != '/')
            root += '/';
        // The root itself is refused, since the path must be longer. The comparison is of text
        // only, so a path with /../ is refused too: it could lead out again.
        if (path.size() > root.size() && !path.compare(0, root.size(), root) && path.find("/../") == std::string::npos)
            return true;
    }
    return false;
}

// Keeps the order of adding and drops repeats, so a file shared by several nodes is listed once.
struct EntryList {
    std::vector<std::string> entries;
    void add(const std::string &entry)
    {
        for (const std::string &e : entries)
            if (e == entry)
                return;
        entries.push_back(entry);
    }
};

// The strings in TEXTS own the memory: they must outlive the pointers and stay unchanged, and the
// pointers must not be freed.
std::vector<char *> pointers(std::vector<std::string> &texts)
{
    std::vector<char *> out;
    for (std::string &t : texts)
        out.push_back(t.data());
    return out;
}

// The answer as the node allows it: 0 for nothing.
int adjustAnswer(ProjectWindow *window, NodeItem *node, int answer)
{
    bool virtualFolder = node->kind == PRJ_NODE_FOLDER && node->folderKind == 0;
    // These nodes have no disk entries, so only answer 1 stands. The No of the two-button question
    // arrives as 2 and becomes 0 here.
    if ((node->kind == PRJ_NODE_MACRO || virtualFolder) && answer != 1)
        return 0;
    if (answer == 1 && (node == window->rootNode || node == window->includesNode)) {
        prjConditProc(PrjDialogParent(window), "Warning", XJT_CONDIT_WARNING, "You can't remove predefined folder.");
        return 0;
    }
    if (answer == 1 && virtualFolder && node->treeItem && node->treeItem->first_child) {
        prjConditProc(PrjDialogParent(window), "Warning", XJT_CONDIT_WARNING, "You can't remove not empty folder.");
        return 0;
    }
    return answer;
}

// A reserved node whose working file went loses its desk item and marks.
void dropGoneReservation(NodeItem *node)
{
    // A self field equal to the node's own address is the test for a live record here.
    if (!node || node->self != node || !PrjNodeGetDeskItem(node))
        return;
    char path[PRJ_PATH_MAX];
    if (!exists(PrjNodeWorkingPath(path, node)))
        PrjNodeDropWorkState(node);
}

} // namespace

// A replacement must keep the results of the defaults: a button number from 1, and nonzero for an
// approved list. The desk operations call these as well.
PrjDeleteQuestionProc prjDeleteQuestionProc = askDelete;
PrjFileListProc prjConfirmFileListProc = confirmList;
PrjFileListReportProc prjReportNotDeletedProc = reportList;

// TREEITEM picks the wording that speaks of the tree item alone. The caller frees the result with
// XtFree.
char *PrjDeleteQuestionText(NodeItem *node, Boolean treeItem)
{
    ProjectWindow *window = node->window;
    const char *verb = window && window->movingNodes ? "Move" : "Delete";
    std::string kind = "node", name = node->label ? node->label : "";
    if (node->kind == PRJ_NODE_FOLDER) {
        kind = "folder";
    } else if (node->kind == PRJ_NODE_MACRO) {
        kind = "macro";
        name = node->macroName ? node->macroName : name;
    } else if (node->kind == PRJ_NODE_TRANSIENT) {
        kind = isDirectory(node->path) ? "directory\n" : "file\n";
        name = node->path ? node->path : name;
    } else if (node->kind == PRJ_NODE_FILE) {
        AppFileType *type = PrjNodeFileType(node);
        auto *rule = type && type->defaultRuleCount > 0 ? static_cast<AppBuildRule *>(type->defaultRules[0]) : nullptr;
        // A file node is called a target when its type, the type's first default rule or that
        // rule's target is missing; otherwise it stays a node.
        if (!rule || !rule->target)
            kind = "target";
    }
    char buffer[PRJ_PATH_MAX + 100];
    snprintf(buffer, sizeof buffer, treeItem ? "%s tree item of the %s ^b`%s'^b?" : "%s the %s ^b`%s'^b?", verb,
             kind.c_str(), name.c_str());
    return XtNewString(buffer);
}

// Removes the entries of LIST: repository entries through the front end,
// files last to first; what stayed is shown with its reasons.
static void removeEntries(ProjectWindow *window, std::vector<std::string> &list)
{
    std::vector<std::string> files, notDeleted;
    for (const std::string &entry : list) {
        // compare gives 0 on a match, so this branch takes the plain paths. One outside the
        // project is reported and left on disk.
        if (entry.compare(0, sizeof repositoryPrefix - 1, repositoryPrefix)) {
            if (insideProject(window, entry))
                files.push_back(entry);
            else
                notDeleted.push_back(entry + ": outside the project's directories");
            continue;
        }
        // Reads back the id PrjDeleteNodeFiles wrote: "|1f" gives 31. Without a bar the id is 0,
        // no node is found and the entry is passed over.
        size_t bar = entry.rfind('|');
        int id = bar == std::string::npos ? 0 : int(strtol(entry.c_str() + bar + 1, nullptr, 16));
        NodeItem *node = id ? PrjFindNodeById(window, id) : nullptr;
        if (!node || !prjRcProcs.removeRepositories)
            continue;
        // The node is tested again after the hook has run, before its flags are touched. The bit
        // is then cleared in the record and in the database, so that the two agree.
        if (prjRcProcs.removeRepositories(window, &node, 1) == 0 && node->self == node) {
            node->flags &= ~unsigned(PRJ_NODE_RC);
            if (window->model) {
                int word = 0;
                PdbGetIdeFlags(window->model, node->modelId, &word);
                PdbSetIdeFlags(window->model, node->modelId, word & ~PRJ_NODE_RC);
            }
            window->state |= PRJ_CHANGED;
        }
    }
    if (!files.empty()) {
        std::vector<char *> paths;
        for (std::string &f : files)
            paths.push_back(XtNewString(f.c_str()));
        // All paths put in are non-empty, so after a failure an empty or null slot is one
        // PdbRemoveFiles has dealt with; the others are reported.
        if (PdbRemoveFiles(paths.data(), int(paths.size())) != 0)
            for (char *p : paths)
                if (p && *p)
                    notDeleted.push_back(p);
        for (char *p : paths)
            XtFree(p);
    }
    if (!notDeleted.empty()) {
        std::vector<char *> ptrs = pointers(notDeleted);
        prjReportNotDeletedProc(PrjDialogParent(window), "The following disk entries were not deleted:", ptrs.data(),
                                int(ptrs.size()));
    }
}

// Answer 1 only queues the tree item. For 2 and 3 the disk entries are confirmed and removed at
// once with NOW, or else merged into *LIST for one later confirmation. Answer 3 also queues the
// node, unless the user refused the list.
void PrjDeleteNodeFiles(Widget shell, NodeItem *node, int answer, Boolean now, char ***list, int *count)
{
    ProjectWindow *window = node->window;
    (void)shell;
    if (answer == 1) {
        if (PrjQueueNodeDelete(node))
            window->state |= PRJ_CHANGED;
        return;
    }
    EntryList entries;
    if (list && *list)
        for (int i = 0; i < *count; i++)
            entries.add((*list)[i]);
    if (node->kind == PRJ_NODE_FOLDER || node->kind == PRJ_NODE_FILE || node->kind == PRJ_NODE_TRANSIENT) {
        char stable[PRJ_PATH_MAX], working[PRJ_PATH_MAX];
        // A transient node has only its path; the empty working name fails the exists test below.
        if (node->kind == PRJ_NODE_TRANSIENT) {
            snprintf(stable, sizeof stable, "%s", node->path ? node->path : "");
            working[0] = '\0';
        } else {
            PrjNodeStablePath(stable, node);
            PrjNodeWorkingPath(working, node);
        }
        if (exists(stable))
            entries.add(stable);
        if (strcmp(working, stable) && exists(working))
            entries.add(working);
        NodeRcInfo *info = node->kind == PRJ_NODE_FILE ? PrjNodeGetRcInfo(node) : nullptr;
        if (info) {
            char entry[PRJ_PATH_MAX + 100];
            snprintf(entry, sizeof entry, "%s%s'|%lx", repositoryPrefix, node->label ? node->label : "",
                     (unsigned long)node->modelId);
            entries.add(entry);
        }
    }
    bool refused = false;
    if (now) {
        if (!entries.entries.empty()) {
            // A single entry of a node that is not editable goes without a second question.
            bool ask = entries.entries.size() > 1 || editable(node);
            std::vector<char *> ptrs = pointers(entries.entries);
            if (ask && !prjConfirmFileListProc(PrjDialogParent(window), "The following disk entries will be deleted:",
                                               ptrs.data(), int(ptrs.size())))
                refused = true;
            else
                removeEntries(window, entries.entries);
        }
        if (!refused)
            dropGoneReservation(node);
    } else if (list) {
        // ENTRIES already holds copies of the old strings, so they can be freed before the merged
        // array takes their place. The extra zeroed slot ends the new array with a null.
        for (int i = 0; *list && i < *count; i++)
            XtFree((*list)[i]);
        XtFree(reinterpret_cast<char *>(*list));
        *count = int(entries.entries.size());
        *list = reinterpret_cast<char **>(XtCalloc(Cardinal(*count + 1), sizeof(char *)));
        for (int i = 0; i < *count; i++)
            (*list)[i] = XtNewString(entries.entries[size_t(i)].c_str());
    }
    if (answer == 3 && !refused && PrjQueueNodeDelete(node))
        window->state |= PRJ_CHANGED;
}

void PrjDeleteCommand(ProjectWindow *window, NodeItem *node)
{
    // Nodes left in the queue by an earlier command must not be flushed together with this one's.
    PrjDropDeleteQueue(window);
    PrjBusyOn(window);
    Widget tree = window->w.currentView && XtIsSubclass(window->w.currentView, xmPrjTreeWidgetClass)
                      ? window->w.currentView
                      : window->w.tree;
    std::vector<NodeItem *> selected;
    if (tree) {
        XtPointer *data = nullptr;
        int n = XmPrjTreeGetSelectedUserList(tree, &data);
        for (int i = 0; i < n; i++) {
            auto *item = static_cast<NodeItem *>(data[i]);
            if (item && item->self == item)
                selected.push_back(item);
        }
        XtFree(reinterpret_cast<char *>(data));
    }
    static const char withFiles[] = "Tree item\0Disk entries\0All\0Cancel";
    static const char yesNo[] = "  Yes  \0  No  ";
    bool treeChanged = false;
    char **list = nullptr;
    int listCount = 0;
    auto question = [](NodeItem *n) {
        char *text = PrjDeleteQuestionText(n, !hasFiles(n));
        std::string out = text;
        XtFree(text);
        return out;
    };
    if (selected.size() < 2) {
        if (!node)
            node = PrjGetCurrentNode(window);
        if (node) {
            bool files = hasFiles(node);
            int answer = prjDeleteQuestionProc(PrjDialogParent(window), question(node).c_str(), files ? withFiles : yesNo,
                                               files ? 4 : 2, nullptr);
            if (answer >= 0) {
                answer = adjustAnswer(window, node, answer);
                if (answer >= 1 && answer <= 3) {
                    PrjDeleteNodeFiles(PrjDialogParent(window), node, answer, True, nullptr, nullptr);
                    // Answer 2 leaves the tree alone, so the includes need no update for it.
                    treeChanged = answer != 2;
                }
            }
        }
    } else {
        int unique = int(selected.size());
        PrjUniqueNodes(selected.data(), &unique);
        selected.resize(size_t(unique));
        PrjSetStatusText("Deleting nodes...", window);
        Boolean toggle = False;
        int kept = 0;
        // Under the toggle the nodes leave the tree only once the one list
        // of their disk entries is approved.
        std::vector<std::pair<NodeItem *, int>> collected;
        for (NodeItem *n : selected) {
            if (n->self != n)
                continue;
            int answer = kept;
            if (!toggle) {
                bool files = hasFiles(n);
                answer = prjDeleteQuestionProc(PrjDialogParent(window), question(n).c_str(), files ? withFiles : yesNo,
                                               files ? 4 : 2, &toggle);
                if (answer < 0)
                    break;
                kept = answer;
            }
            // Cancelling under the toggle stops the loop while COLLECTED is still empty, because
            // nodes are collected only once the toggle is set. What was done for nodes answered
            // singly before stays done.
            if (toggle && (answer == 0 || answer == 4))
                break;
            answer = adjustAnswer(window, n, answer);
            if (answer < 1 || answer > 3)
                continue;
            if (!toggle) {
                PrjDeleteNodeFiles(PrjDialogParent(window), n, answer, True, nullptr, nullptr);
                treeChanged = treeChanged || answer != 2;
                continue;
            }
            // Passes 2 even when the answer is 3, since 3 would queue the node before the common
            // list is approved.
            if (answer != 1)
                PrjDeleteNodeFiles(PrjDialogParent(window), n, 2, False, &list, &listCount);
            collected.push_back({n, answer});
        }
        // Stays true when there is no list, so nodes that lose only their tree item go without a
        // file confirmation.
        bool approved = true;
        if (list && listCount > 0) {
            std::vector<std::string> entries(list, list + listCount);
            approved = prjConfirmFileListProc(PrjDialogParent(window), "The following disk entries will be deleted:", list,
                                              listCount);
            if (approved) {
                removeEntries(window, entries);
                for (auto &c : collected)
                    dropGoneReservation(c.first);
            }
        }
        // Refusing the list keeps all collected nodes in the tree, those with answer 1 included.
        for (auto &c : collected)
            if (approved && c.second != 2 && c.first->self == c.first && PrjQueueNodeDelete(c.first)) {
                window->state |= PRJ_CHANGED;
                treeChanged = true;
            }
    }
    for (int i = 0; list && i < listCount; i++)
        XtFree(list[i]);
    XtFree(reinterpret_cast<char *>(list));
    // The queue is flushed before the includes are updated, so that the update works on the tree
    // without the deleted nodes.
    PrjFlushDeleteQueue(window);
    if (treeChanged && window->model)
        PdbUpdateIncludes(window->model);
    PrjShowCurrentNodeInfo(window);
    PrjBusyOff(window);
}
