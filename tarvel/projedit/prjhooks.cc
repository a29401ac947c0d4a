// What the project database asks of the project tree when it replays its
// changes: reorder, delete and rename the nodes it addresses by position
// paths; and the queue that gathers deletions of one parent's children
// into one request to the database.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "prjfind.h"
#include "prjhooks.h"
#include "prjnodes.h"
#include "prjview.h"
#include "base/paths.h"
#include "projectdb/pdb_workcopy.h"
#include "itemviews/PrjTree.h"
#include "toolkit/dialogs.h"

namespace {

// The child items of ITEM (the top of the tree for NULL) in tree order.
std::vector<t_node *> childItems(Widget tree, t_node *item)
{
    // Holds a snapshot taken before the caller does anything with the items, so callers can
    // renumber or search without following sibling links themselves. An item without children
    // gives an empty vector.
    std::vector<t_node *> items;
    for (t_node *c = XmPrjTreeFindFirstChild(tree, item); c; c = c->next_sibling)
        items.push_back(c);
    return items;
}

// A deletion queue: the common parent (NULL for the top) and the nodes.
struct DeleteQueue {
    // One parent per queue is the rule: positions mean something only among the children of one
    // parent, and a request to the database carries one parent id.
    NodeItem *parent = nullptr;
    std::vector<NodeItem *> nodes;
};

// There is at most one queue per window, and no entry while nothing is queued. The map lives on
// the heap and is not destroyed at exit, so code running late in shutdown can still reach it.
std::map<ProjectWindow *, DeleteQueue> &queues = *new std::map<ProjectWindow *, DeleteQueue>;

void reorderHook(ProjectWindow *window, PdbTreePath path, const int *order, int count, int)
{
    PrjTreeReorderChildren(window, path, order, count);
}

void deleteHook(ProjectWindow *window, PdbTreePath path, const int *positions, int count, int quiet)
{
    PrjTreeDeleteChildren(window, path, positions, count, quiet);
}

void renameHook(ProjectWindow *window, int id, PdbTreePath path)
{
    PrjTreeRenameNode(window, id, path);
}

} // namespace

// The model's search of a prerequisite along its VPATH: the found path
// stays until the next search.
static const char *findAlongPath(const char *name, const char *searchPath)
{
    // Static, because the caller gets a pointer into this string. A null result becomes the empty
    // string, as a std::string can't be built from null, and is turned back into null on return.
    static std::string found;
    char *path = PrjFindPath(name, searchPath);
    found = path ? path : "";
    XtFree(path);
    return found.empty() ? nullptr : found.c_str();
}

void PrjInstallModelHooks(void)
{
    pdbEditorHooks.findPath = findAlongPath;
    pdbEditorHooks.treeReorderChildren = reorderHook;
    pdbEditorHooks.treeDeleteChildren = deleteHook;
    pdbEditorHooks.treeRenameNode = renameHook;
    // Without a revision-control procedure the answer depends on the question: a mere check gets 0
    // and a real check-out request gets 1.
    pdbEditorHooks.checkOutProjectFile = [](ProjectWindow *window, const char *path, int check) {
        if (!prjRcProcs.checkOutProjectFile)
            return check ? 0 : 1;
        return prjRcProcs.checkOutProjectFile(window, path, check ? True : False);
    };
}

NodeItem *PrjNodeAtPositionPath(ProjectWindow *window, const int *path)
{
    // A path of zero levels means the top of the tree, which has no node of its own, so it gives
    // NULL just like a bad path.
    if (!window || !window->w.tree || !path || path[0] <= 0)
        return nullptr;
    t_node *item = nullptr;
    for (int level = 1; level <= path[0]; level++) {
        t_node *found = nullptr;
        for (t_node *c : childItems(window->w.tree, item)) {
            NodeItem *node = PrjNodeOfItem(c);
            // The match is on the recorded position, not on the place in the tree, so a path still
            // finds its node when the view is sorted. For the path {2, 1, 0} the walk takes the
            // top child with position 1, then that child's child with position 0.
            if (node && node->position == path[level]) {
                found = c;
                break;
            }
        }
        if (!found)
            return nullptr;
        item = found;
    }
    return PrjNodeOfItem(item);
}

// The tree item of the folder at PATH; NULL for the top, and *MISSING set
// when the path names no node.
static t_node *folderItem(ProjectWindow *window, const int *path, Boolean *missing)
{
    *missing = False;
    // NULL is a valid parent here, meaning the top. Callers must therefore test the flag and not
    // the pointer, or a stale path would make them work on the top-level nodes.
    if (!path || path[0] <= 0)
        return nullptr;
    NodeItem *folder = PrjNodeAtPositionPath(window, path);
    *missing = !folder;
    return folder ? folder->treeItem : nullptr;
}

void PrjTreeReorderChildren(ProjectWindow *window, const int *path, const int *order, int count)
{
    if (!PrjCheckWindowRecord(window, False) || !window->w.tree || !order || count < 1)
        return;
    Boolean missing;
    t_node *parent = folderItem(window, path, &missing);
    if (missing)
        return;
    // The arranging call takes a non-const array, so it is given a copy and the hook's own array
    // stays untouched.
    std::vector<int> copy(order, order + count);
    XmPrjTreeArrangeChildren(window->w.tree, parent, copy.data(), count);
    // In a sorted view the tree order is not the order of positions, and numbering from it would
    // break later lookups by path.
    if (window->view && window->view->treeSortKind)
        return;
    // Numbering starts at 0 and counts just the items that have a node, so an item without one
    // leaves no gap.
    int position = 0;
    for (t_node *c : childItems(window->w.tree, parent))
        if (NodeItem *node = PrjNodeOfItem(c))
            node->position = position++;
}

void PrjTreeDeleteChildren(ProjectWindow *window, const int *path, const int *positions, int count, int quiet)
{
    if (!PrjCheckWindowRecord(window, False) || !window->w.tree)
        return;
    Boolean missing;
    t_node *parent = folderItem(window, path, &missing);
    if (missing)
        return;
    if (!quiet) {
        PrjSetStatusText("Deleting nodes...", window);
        PrjBusyOn(window);
    }
    // Positions are worked out on this list while the tree stays whole. It is sorted by position
    // since a sorted view may show the children in another order.
    std::vector<NodeItem *> children;
    for (t_node *c : childItems(window->w.tree, parent))
        if (NodeItem *node = PrjNodeOfItem(c))
            children.push_back(node);
    std::stable_sort(children.begin(), children.end(),
                     [](const NodeItem *a, const NodeItem *b) { return a->position < b->position; });
    // The positions are those before any deletion, ascending: the i-th one
    // names the child now at p - i once the earlier ones are gone.
    std::vector<t_node *> doomed;
    // POSITIONS must be strictly ascending, as i counts the lower ones already taken. With {1, 3},
    // the first pass takes child 1 and moves 2, 3, 4 down to 1, 2, 3; the second looks for 3 - 1 =
    // 2, which is the child that began at 3.
    for (int i = 0; positions && i < count; i++) {
        int want = positions[i] - i;
        for (NodeItem *child : children) {
            if (child->position != want)
                continue;
            doomed.push_back(child->treeItem);
            // The mark takes the node out of the numbering, so a later pass doesn't match it when
            // the next sibling moves into its old position.
            child->position = -1;
            for (NodeItem *after : children)
                if (after->position > want)
                    after->position--;
            break;
        }
    }
    // Items leave the tree after all positions are resolved; deleting inside the loop would pull
    // them away while the list is still being searched.
    for (t_node *item : doomed)
        XmPrjTreeDeleteItem(window->w.tree, item);
    window->state |= PRJ_CHANGED;
    // Tests the same flag as the busy cursor above, which is switched on after the last early
    // return, so the two calls stay paired.
    if (!quiet) {
        PrjShowNodeInfo(PrjGetCurrentNode(window), False);
        PrjBusyOff(window);
    }
}

void PrjTreeRenameNode(ProjectWindow *window, int id, const int *path)
{
    if (!PrjCheckWindowRecord(window, False) || !window->model)
        return;
    NodeItem *node = PrjNodeAtPositionPath(window, path);
    if (!node)
        return;
    PdbProject *model = window->model;
    // Both strings come from malloc. The name is freed here, while the path is handed to
    // PrjNodeSetNameAndLabel, which frees it.
    char *name = nullptr, *newPath = nullptr;
    switch (PdbIdKind(id)) {
    case PDB_KIND_TARGET:
        name = PdbGetTargetFullName(model, id);
        newPath = PdbGetStablePath(model, id);
        break;
    // A macro has no path; newPath stays null and the node's path falls back to the name.
    case PDB_KIND_MACRO:
        name = PdbGetObjectName(model, id);
        break;
    case PDB_KIND_FOLDER:
        name = PdbGetFolderName(model, id);
        newPath = PdbGetFolderPath(model, id);
        break;
    default:
        name = PdbGetObjectName(model, id);
        newPath = PdbGetStablePath(model, id);
        break;
    }
    // Without a name the node is left as it was, and the path has to be freed here because nobody
    // has taken it over.
    if (!name) {
        free(newPath);
        return;
    }
    const char *label = node->label ? node->label : "";
    // Keeps the style of the label already shown: "main.c" stays a base name, while one starting
    // with '/', '.' or '~' is built again as a path. A missing or empty label counts as a base
    // name.
    Boolean baseName = label[0] != '.' && label[0] != '/' && label[0] != '~';
    PrjNodeSetNameAndLabel(name, newPath, node, baseName);
    if (node->kind == PRJ_NODE_MACRO) {
        XtFree(node->macroName);
        node->macroName = XtNewString(name);
    }
    free(name);
    if (node->treeItem && node->label) {
        char *shown = XjtShownFileName(node->label);
        XmPrjTreeRenameItem(window->w.tree, node->treeItem, shown, nullptr);
        XtFree(shown);
    }
}

void PrjNodeSetNameAndLabel(const char *name, char *path, NodeItem *node, Boolean baseName)
{
    if (!node)
        return;
    XtFree(node->path);
    // The node's strings belong to the Xt allocator and PATH to malloc, so it is copied and then
    // released with its own free.
    node->path = path ? XtNewString(path) : name ? XtNewString(name) : nullptr;
    free(path);
    std::string source;
    Boolean haveSource = name != nullptr;
    if (name && baseName) {
        const char *slash = strrchr(name, '/');
        source = slash ? slash + 1 : name;
    } else if (name) {
        // For a folder of kind 'E' or 'D' the base is its path, otherwise the window's stable
        // root. The slash added to it keeps "/p/src" from matching "/p/src2/a.c".
        NodeItem *folder = node->folder;
        std::string base;
        if (folder && (folder->folderKind == 'E' || folder->folderKind == 'D') && folder->path)
            base = folder->path;
        else if (node->window)
            base = node->window->stableRoot;
        if (base.empty() || base.back() != '/')
            base += "/";
        const char *slash = strrchr(name, '/');
        // A name under the base is cut to its last component: with base "/p/src/", "/p/src/a.c"
        // gives "a.c". A name elsewhere, such as "/q/a.c", is kept whole.
        source = strncmp(name, base.c_str(), base.size()) == 0 && slash ? slash + 1 : name;
    }
    if (node->path) {
        std::string trimmed = node->path;
        // A path of blanks alone ends up empty: the first erase removes everything, and in the
        // second npos + 1 wraps to 0, which is valid on an empty string.
        trimmed.erase(0, trimmed.find_first_not_of(" \t"));
        trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
        XtFree(node->path);
        node->path = XtNewString(trimmed.c_str());
    }
    if (!haveSource)
        return;
    XtFree(node->label);
    const char *home = xjtHOME ? xjtHOME : getenv("HOME");
    size_t homeLength = home ? strlen(home) : 0;
    // The home directory must end at a component boundary: with "/home/ab", "/home/ab/x.c" becomes
    // "~/x.c" but "/home/abc/x.c" is unchanged. An empty home is skipped, as it would match every
    // name.
    if (homeLength && source.compare(0, homeLength, home) == 0 &&
        (source.size() == homeLength || source[homeLength] == '/'))
        source = "~" + source.substr(homeLength);
    source.erase(0, source.find_first_not_of(" \t"));
    source.erase(source.find_last_not_of(" \t") + 1);
    node->label = XtNewString(source.c_str());
}

int PrjQueueNodeDelete(NodeItem *node)
{
    // The window's root node and includes node can't be queued.
    if (!node || !node->window || node == node->window->rootNode || node == node->window->includesNode)
        return 0;
    ProjectWindow *window = node->window;
    NodeItem *parent = PrjNodeGetParent(node);
    if (parent && parent->kind == PRJ_NODE_FOLDER && parent->folderKind == 'M') {
        prjConditProc(window->w.shell, "Error", XJT_CONDIT_ERROR,
                      "You can't delete ^bMakefile^b folder items.\nDelete them from ^bMakefile^b manually.");
        return 0;
    }
    auto found = queues.find(window);
    // The flush removes the window's entry, so the lookup below creates a fresh queue for the new
    // parent.
    if (found != queues.end() && found->second.parent != parent)
        PrjFlushDeleteQueue(window);
    DeleteQueue &queue = queues[window];
    queue.parent = parent;
    queue.nodes.push_back(node);
    return int(queue.nodes.size());
}

void PrjDropDeleteQueue(ProjectWindow *window)
{
    // Does nothing when the window has no queue. The queue holds plain node pointers, so it must
    // be dropped or flushed before a queued node is destroyed.
    queues.erase(window);
}

void PrjFlushDeleteQueue(ProjectWindow *window)
{
    auto found = queues.find(window);
    if (found == queues.end())
        return;
    // The queue is copied and its entry erased before the database is called, so a node queued
    // during that call starts a new queue instead of joining this one.
    DeleteQueue queue = found->second;
    queues.erase(found);
    std::vector<int> positions;
    for (NodeItem *node : queue.nodes) {
        if (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'E')
            PrjDropReservedUnder(node);
        // Positions are read now and not when the node was queued, so renumbering in between is
        // taken into account.
        positions.push_back(node->position);
    }
    // -1 stands for the top of the tree, and also for a parent without a model id.
    int parentId = queue.parent && queue.parent->modelId ? queue.parent->modelId : -1;
    if (window->model && !positions.empty())
        PdbQueueRemoveChildren(window->model, parentId, positions.data(), int(positions.size()));
}
