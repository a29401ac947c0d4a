// Restoring a project window from its state file once the model has filled
// the tree: every node matched against the remembered lists (open folders,
// the selection, the desk's current item, editors to reopen), the
// working-files desk re-created from the reserved files, the tree opened
// down to them, and the view areas given their pages and sizes.
#include <Xm/PanedW.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "prjactions.h"
#include "prjcreate.h"
#include "prjopen.h"
#include "prjeditor.h"
#include "prjhooks.h"
#include "prjnodes.h"
#include "prjview.h"
#include "prjtypes.h"
#include "toolcnf.h"
#include "base/checksum.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_lifecycle.h"
#include "toolkit/paned.h"
#include "widgets/Folder.h"

namespace {

// Bits of a file type (APP_FT_: 1 AutoCreating, 2 VersionControl, 4
// Editable); a file of a type the configuration does not know counts as
// editable.
int fileTypeFlags(const char *type)
{
    AppFileType *t = PrjFileTypeOfName(type);
    return t ? int(t->flags) : int(APP_FT_EDITABLE);
}

// Only targets carry a unique id. Any other node gives 0, which refMatches takes as "no id", so
// such a node is matched by its tree path alone.
int nodeUniqueId(NodeItem *node)
{
    ProjectWindow *window = node->window;
    return node->modelId && PdbIdKind(node->modelId) == PDB_KIND_TARGET ? PdbGetUniqueId(window->model, node->modelId)
                                                                         : 0;
}

// Either the id or the path is enough. A zero id on either side is skipped, so two entries without
// ids never match through 0 == 0; with ref.uniqueId 0 and unique 7 the path comparison decides.
bool refMatches(const NodeRef &ref, const char *treePath, int unique)
{
    return (ref.uniqueId && unique && ref.uniqueId == unique) || (ref.path && !strcmp(ref.path, treePath));
}

// Frees what the entry owns but leaves its slot in the array. The zeroed entry has neither id nor
// path, so refMatches no longer finds it and dropWhenClear counts it as empty; clearing it again
// does no harm.
void clearRef(NodeRef &ref)
{
    XtFree(ref.path);
    XtFree(ref.command);
    for (int i = 0; i < ref.paramCount; i++)
        XtFree(ref.params[i]);
    XtFree(reinterpret_cast<char *>(ref.params));
    memset(&ref, 0, sizeof ref);
}

// Frees the list once every entry is clear.
void dropWhenClear(NodeRef *&list, int &count)
{
    for (int i = 0; i < count; i++)
        if (list[i].uniqueId || list[i].path)
            return;
    // List and count are references to the view's own fields, so resetting both makes the loops
    // for later nodes run zero times.
    XtFree(reinterpret_cast<char *>(list));
    list = nullptr;
    count = 0;
}

// Gives the node the parameters of the first entry naming it (oldest
// pushed first, so the list keeps its order) and clears the entry.
void takeParams(NodeItem *node, NodeRef *&list, int &count, int key, const char *treePath, int unique)
{
    for (int i = 0; i < count; i++) {
        if (!refMatches(list[i], treePath, unique))
            continue;
        for (int j = list[i].paramCount - 1; j >= 0; j--)
            PrjNodeAddParam(node, key, list[i].params[j]);
        // The parameters are already with the node. dropWhenClear may free the whole array, so
        // neither list[i] nor the loop may go on after it. A second entry with the same reference
        // stays for another node.
        clearRef(list[i]);
        dropWhenClear(list, count);
        return;
    }
}

// Gives the node the action record of the first entry naming it (its own
// run action or debugger, parsed from the kept text) and clears the entry.
void takeAction(NodeItem *node, NodeRef *&list, int &count, void (*set)(NodeItem *, XtPointer),
                const char *treePath, int unique)
{
    for (int i = 0; i < count; i++) {
        if (!refMatches(list[i], treePath, unique))
            continue;
        // Text that gives no action leaves the node's setting as it is, but the entry is used up
        // all the same.
        if (AppFileTypeAction *action = PrjActionFromText(node->window->w.shell, list[i].command))
            set(node, action);
        clearRef(list[i]);
        dropWhenClear(list, count);
        return;
    }
}

// Opens the node's tree item if the remembered list names it. One pass both looks for the match
// and learns whether other entries are left, which decides if the array can go.
void openedItems(NodeItem *node, const char *treePath)
{
    ProjectWindow *window = node->window;
    ProjectViewState *view = window->view;
    bool matched = false, remaining = false;
    for (int i = 0; i < view->openedCount; i++) {
        char *entry = view->openedItems[i];
        if (!entry)
            continue;
        // An entry names a node by its position path or, when it starts with a slash, by its tree
        // path. After the first match a duplicate counts as remaining and stays in the list.
        if (!matched && ((node->positionPath && !strcmp(entry, node->positionPath)) ||
                         (entry[0] == '/' && !strcmp(entry, treePath)))) {
            XtFree(entry);
            view->openedItems[i] = nullptr;
            matched = true;
        } else {
            remaining = true;
        }
    }
    if (matched) {
        // Folders of these kinds are rescanned before their item is opened, so that the opening
        // works on their present contents.
        if (node->kind == PRJ_NODE_FOLDER &&
            (node->folderKind == 'D' || node->folderKind == 'E' || node->folderKind == 'M'))
            PrjRescanFolder(node, -1);
        XmPrjTreeChangeState(window->w.tree, node->treeItem, XmSLAM_OPEN);
    }
    // Used entries are null holes until the last one is taken; only then does the array go and the
    // count return to zero, which lets PrjRestoreNodeState skip this function.
    if (matched && !remaining) {
        XtFree(reinterpret_cast<char *>(view->openedItems));
        view->openedItems = nullptr;
        view->openedCount = 0;
    }
}

// MD5 of the file's contents. On False, for a file that can't be opened or read, DIGEST must not
// be used; the caller's && keeps it from being compared then.
bool fileDigest(const char *path, unsigned char digest[16])
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return false;
    bool ok = md5_stream(f, digest) == 0;
    fclose(f);
    return ok;
}

} // namespace

// Applies the remembered state to one tree item and uses up the entries that match it, so a
// setting goes to the first node that claims it. It returns False on every path, as collectParams
// does for the tree tour. A non-null DATA also restores the node's editors, provided the window
// has an originator.
Boolean PrjRestoreNodeState(t_node *item, XtPointer, XtPointer data)
{
    NodeItem *node = PrjNodeOfItem(item);
    if (!node || !PrjCheckNodeRecord(node, False))
        return False;
    ProjectWindow *window = node->window;
    ProjectViewState *view = window->view;
    char treePath[PRJ_PATH_MAX];
    PrjNodeTreePath(node, treePath);
    int unique = nodeUniqueId(node);
    if (!(node->kind == PRJ_NODE_FOLDER && node->folderKind == 'E'))
        PrjCheckWorkingFile(node, treePath);
    if (data && window->originator)
        PrjRestoreNodeEditors(node);
    if (node->kind == PRJ_NODE_FOLDER || node->kind == PRJ_NODE_FILE) {
        takeParams(node, view->runParameters, view->runParamCount, PRJ_KEY_RUN_PARAMS, treePath, unique);
        takeParams(node, view->makeParameters, view->makeParamCount, PRJ_KEY_MAKE_PARAMS, treePath, unique);
        takeAction(node, view->defaultActions, view->defaultActionCount, PrjNodeSetDefaultAction, treePath, unique);
        takeAction(node, view->debuggers, view->debuggerCount, PrjNodeSetDebugger, treePath, unique);
    }
    // This comes after PrjCheckWorkingFile, which may have just put the node on the desk; earlier
    // there could be no item to select. Negating the id marks it as handled while keeping its
    // value: 12 becomes -12, which no second node with id 12 equals.
    if (unique && view->deskCurrent == unique) {
        if (XtPointer deskItem = PrjNodeGetDeskItem(node))
            XmPrjDeskSelectItem(window->w.desk, static_cast<l_node *>(deskItem));
        view->deskCurrent = -view->deskCurrent;
    }
    if (view->openedCount)
        openedItems(node, treePath);
    // The remembered selection follows the same two forms as the opened items. It is freed once
    // found, so later nodes can't take the selection away.
    if (view->treeSelected &&
        ((view->treeSelected[0] == '/' && !strcmp(view->treeSelected, treePath)) ||
         (node->positionPath && !strcmp(view->treeSelected, node->positionPath)))) {
        XmPrjTreeSetNode(window->w.tree, item);
        XmPrjTreeSelectItem(window->w.tree, item);
        window->currentNode = node;
        XtFree(view->treeSelected);
        view->treeSelected = nullptr;
    }
    // The position path served only to match the remembered lists above, so it must be freed after
    // them. From here on the node is known by its tree path or unique id.
    XtFree(node->positionPath);
    node->positionPath = nullptr;
    return False;
}

// Decides whether the node belongs on the working-files desk and adds it there. Only files and 'M'
// folders of an editable type qualify, and a node that already has a desk item is left alone, so
// repeated calls add nothing twice.
void PrjCheckWorkingFile(NodeItem *node, const char *treePath)
{
    if (!node || !(node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M')) ||
        !(fileTypeFlags(node->fileType) & APP_FT_EDITABLE))
        return;
    if (PrjNodeGetDeskItem(node))
        return;
    ProjectWindow *window = node->window;
    char working[PRJ_PATH_MAX];
    // The starting answer, before the reserved files are consulted: a writable copy in the working
    // directory is enough for a node without revision control info.
    bool keep = PrjNodeUsesWorkingDir(node) && PrjNodeWorkingCopyWritable(node);
    int unique = nodeUniqueId(node);
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    ProjectViewState *view = window->view;
    for (int i = 0; i < view->reservedCount; i++) {
        ReservedFile &entry = view->reserved[i];
        if (!((entry.path && !strcmp(entry.path, treePath)) || (unique && entry.uniqueId == unique)))
            continue;
        // The saved digest is copied into the info before the cases are told apart; the cases that
        // reject the entry take it back by resetting digestRecorded.
        bool hasDigest = entry.flags & PRJ_RESERVED_DIGEST;
        if (hasDigest && info) {
            memcpy(info->digest, entry.cksum, sizeof info->digest);
            info->digestRecorded = True;
        }
        // Without revision control info, being listed as reserved is reason enough to keep the
        // file.
        if (!info) {
            PrjNodeSetReservedLink(node, &entry);
            keep = true;
        } else if (info->status & 0x800) {
            PrjNodeSetReservedLink(node, &entry);
            keep = true;
            // The version saved with the entry wins over the revision in the info when that is
            // absent or different.
            if (entry.version && (!info->revision || strcmp(entry.version, info->revision))) {
                XtFree(info->revision);
                info->revision = XtNewString(entry.version);
            }
        } else if (!(info->status & 0xc00) && hasDigest) {
            unsigned char digest[16];
            // Neither status bit is set, so the contents decide. If the working file still has the
            // saved digest, the node gets bit 0x800 and its link; a changed, missing or unreadable
            // file loses its reserved entry.
            if (fileDigest(PrjNodeWorkingPath(working, node), digest) && !memcmp(digest, entry.cksum, 16)) {
                keep = true;
                info->status |= 0x800;
                PrjNodeSetReservedLink(node, &entry);
            } else {
                info->digestRecorded = False;
                PrjClearReservedEntry(window, &entry);
                keep = false;
            }
        } else if (info->status & 0x400) {
            info->digestRecorded = False;
            PrjClearReservedEntry(window, &entry);
            keep = false;
        }
        break;
    }
    // With info, the status bits and digestRecorded decide, not keep. Status 0x400 alone resets
    // digestRecorded and so returns at the second test; status 0xc00 fails the first test, passes
    // the second through 0x800, and the node goes on the desk. This also holds for nodes no
    // reserved entry names.
    if (info) {
        if ((info->status & 0xc00) == 0x400) {
            info->digestRecorded = False;
            keep = false;
        }
        if (!info->digestRecorded && !(info->status & 0x800))
            return;
    } else if (!keep) {
        return;
    }
    PrjAddDeskItem(node);
}

// Opens the folders of PATH one label at a time from the root node. Empty components are skipped,
// so "/src//ui" opens src, then ui. At the first label without a matching folder the walk ends,
// and the folders opened so far stay open.
void PrjOpenTreePath(ProjectWindow *window, const char *path)
{
    if (!PrjCheckWindowRecord(window, False) || !window->rootNode || !path)
        return;
    // The busy bit is cleared at the end only if it was set here, so a caller that already holds
    // it keeps it.
    bool setBusy = !(window->busy & PRJ_BUSY_ADDING);
    if (setBusy)
        window->busy |= PRJ_BUSY_ADDING;
    NodeItem *node = window->rootNode;
    std::string rest = path[0] == '/' ? path + 1 : path;
    while (node && !rest.empty()) {
        size_t slash = rest.find('/');
        std::string label = rest.substr(0, slash);
        rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
        if (!label.empty())
            node = PrjOpenTreeChild(window, node, label.c_str());
    }
    if (setBusy)
        window->busy &= (unsigned char)~PRJ_BUSY_ADDING;
}

// Opens the first folder child of NODE with exactly this label and returns it, so that
// PrjOpenTreePath can go on from there. Null means no such folder, or a node without a tree item.
NodeItem *PrjOpenTreeChild(ProjectWindow *window, NodeItem *node, const char *label)
{
    if (!node || !node->treeItem)
        return nullptr;
    for (t_node *item = XmPrjTreeFindFirstChild(window->w.tree, node->treeItem); item; item = item->next_sibling) {
        NodeItem *child = PrjNodeOfItem(item);
        if (!child || child->kind != PRJ_NODE_FOLDER || !child->label || strcmp(child->label, label))
            continue;
        if (!item->first_child && (child->folderKind == 'D' || child->folderKind == 'E')) {
            // A directory folder not scanned yet: the model scans it now.
            NodeItem *owner = child;
            // The refresh needs the nearest enclosing 'E' folder, which may be the child itself; 0
            // is passed when there is none.
            while (owner && !(owner->kind == PRJ_NODE_FOLDER && owner->folderKind == 'E'))
                owner = PrjNodeGetParent(owner);
            // The model's changes are flushed into the tree before the item is opened, so that the
            // next step of the path can find the new children.
            if (PdbRefreshFolder(window->model, child->modelId, owner ? owner->modelId : 0) == 0)
                PdbFlushChanges(window->model);
        }
        XmPrjTreeChangeState(window->w.tree, item, XmSLAM_OPEN);
        return child;
    }
    return nullptr;
}

namespace {

// What one tour of the tree gathers for PrjCollectNodeParams. The NodeRef vectors hold plain
// pointers and free nothing themselves: replaceRefs hands their strings over to the view's lists.
struct ParamLists {
    ProjectWindow *window;
    // Model ids whose lists are already taken; a member shown at several places in the tree is
    // saved once.
    std::vector<int> seen;
    // The references of every node in the tree: an entry naming one of
    // them was the node's to keep, and the node now says what it holds.
    std::vector<std::string> paths;
    std::vector<int> uniques;
    std::vector<NodeRef> run, make, actions, debuggers;
};

// The node's own action when its text is not its file type's.
void appendAction(std::vector<NodeRef> &out, XtPointer action, AppFileTypeAction *typeAction,
                  const char *treePath, int unique)
{
    const char *text = PrjActionText(action);
    const char *typeText = PrjActionText(typeAction);
    if (!text || (typeText && !strcmp(text, typeText)))
        return;
    NodeRef ref{};
    // An entry is named by id or by path, not both. The path is only the fallback for nodes
    // without a unique id.
    if (unique)
        ref.uniqueId = unique;
    else
        ref.path = XtNewString(treePath);
    ref.command = XtNewString(text);
    out.push_back(ref);
}

// Adds an entry holding copies of the node's parameters. An empty list adds none, which is how a
// cleared list disappears from the saved ones.
void appendRef(std::vector<NodeRef> &out, l_list *list, const char *treePath, int unique)
{
    if (!list || !list->count)
        return;
    NodeRef ref{};
    if (unique)
        ref.uniqueId = unique;
    else
        ref.path = XtNewString(treePath);
    ref.params = reinterpret_cast<char **>(XtCalloc(Cardinal(list->count), sizeof(char *)));
    // At most ten parameters are kept: a list of 12 yields paramCount 10, and the last two are
    // left out.
    for (l_node *n = list->head; n && ref.paramCount < 10; n = n->next)
        ref.params[ref.paramCount++] = XtNewString(static_cast<char *>(n->data));
    out.push_back(ref);
}

// The tour's callback: records how the node can be named, then takes its parameters and its own
// actions.
Boolean collectParams(t_node *item, XtPointer, XtPointer data)
{
    auto *lists = static_cast<ParamLists *>(data);
    NodeItem *node = PrjNodeOfItem(item);
    if (!node || node->kind > PRJ_NODE_FILE || !node->modelId)
        return False;
    char treePath[PRJ_PATH_MAX];
    PrjNodeTreePath(node, treePath);
    int unique = nodeUniqueId(node);
    // The names are recorded before the check for a repeated id. A member found at a second place
    // adds no lists, but its other path must be known so that replaceRefs drops old entries naming
    // it that way.
    lists->paths.push_back(treePath);
    if (unique)
        lists->uniques.push_back(unique);
    for (int id : lists->seen)
        if (id == node->modelId)
            return False;
    lists->seen.push_back(node->modelId);
    appendRef(lists->run, PrjNodeGetRunParams(node), treePath, unique);
    appendRef(lists->make, PrjNodeGetMakeParams(node), treePath, unique);
    AppFileType *type = PrjNodeFileType(node);
    appendAction(lists->actions, PrjNodeGetDefaultAction(node), type ? type->defaultAction : nullptr, treePath,
                 unique);
    appendAction(lists->debuggers, PrjNodeGetDebugger(node), type ? type->debugger : nullptr, treePath, unique);
    return False;
}

// Paths and ids are tried in separate loops because they don't correspond by index: nodes without
// a unique id add a path only.
bool namesTreeNode(const NodeRef &ref, const ParamLists &lists)
{
    for (const std::string &path : lists.paths)
        if (refMatches(ref, path.c_str(), 0))
            return true;
    for (int unique : lists.uniques)
        if (refMatches(ref, "", unique))
            return true;
    return false;
}

// The entries for nodes not in the tree (yet), then the nodes' own. An
// entry naming a node of the tree goes: the node's own list replaces it,
// so a save written twice keeps each node once and a list the user
// cleared stays cleared.
void replaceRefs(NodeRef *&list, int &count, std::vector<NodeRef> &fromNodes, const ParamLists &lists)
{
    // Entries are copied by value, so their strings change owner without being duplicated. With
    // old entries A and B, only A in the tree, and new ones A' and C from the nodes, the result is
    // B, A', C and a count of 3; the old A is freed.
    std::vector<NodeRef> kept;
    for (int i = 0; i < count; i++) {
        if ((list[i].uniqueId || list[i].path) && !namesTreeNode(list[i], lists))
            kept.push_back(list[i]);
        else
            clearRef(list[i]);
    }
    kept.insert(kept.end(), fromNodes.begin(), fromNodes.end());
    // Only the array is freed here; the strings of the kept entries live on in the new one. If
    // nothing is left, the list becomes null with a count of 0.
    XtFree(reinterpret_cast<char *>(list));
    list = kept.empty() ? nullptr : reinterpret_cast<NodeRef *>(XtMalloc(Cardinal(kept.size() * sizeof(NodeRef))));
    for (size_t i = 0; i < kept.size(); i++)
        list[i] = kept[i];
    count = int(kept.size());
}

} // namespace

// Brings the view's four lists up to date with what the nodes now hold. Without a valid window or
// a tree the lists stay as they were.
void PrjCollectNodeParams(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, False) || !window->w.tree)
        return;
    ParamLists lists{window, {}, {}, {}, {}, {}, {}, {}};
    // The tour must be complete before any list is replaced: an entry can be judged absent from
    // the tree only when all names are known.
    XmPrjTreeTourTree(window->w.tree, collectParams, &lists);
    ProjectViewState *view = window->view;
    replaceRefs(view->runParameters, view->runParamCount, lists.run, lists);
    replaceRefs(view->makeParameters, view->makeParamCount, lists.make, lists);
    replaceRefs(view->defaultActions, view->defaultActionCount, lists.actions, lists);
    replaceRefs(view->debuggers, view->debuggerCount, lists.debuggers, lists);
}

// Gives the node at the position PATH a new model id; only the node's own field changes, and a
// path leading to no node is ignored.
void PrjTreeRenumberNode(ProjectWindow *window, int id, const int *path)
{
    if (!PrjCheckWindowRecord(window, False))
        return;
    if (NodeItem *node = PrjNodeAtPositionPath(window, path))
        node->modelId = id;
}

void PrjInstallOpenHooks(void)
{
    pdbEditorHooks.treeRenumberNode = [](ProjectWindow *window, int id, PdbTreePath path) {
        PrjTreeRenumberNode(window, id, path);
    };
    pdbEditorHooks.openTreePath = PrjOpenTreePath;
}

// Opens the folder around each reserved file: "/src/ui/a.c" opens src and then ui. An entry
// without a path, or one directly under the root such as "/a.c", opens nothing.
void PrjOpenReservedFolders(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, False) || !window->w.tree)
        return;
    ProjectViewState *view = window->view;
    // Held off during the loop so that the tree doesn't draw after every folder; it must be
    // switched on again at the end.
    XmPrjTreeSetEditable(window->w.tree, False);
    for (int i = 0; i < view->reservedCount; i++) {
        const char *path = view->reserved[i].path;
        const char *slash = path ? strrchr(path, '/') : nullptr;
        if (slash && slash > path)
            PrjOpenTreePath(window, std::string(path, size_t(slash - path)).c_str());
    }
    XmPrjTreeSetEditable(window->w.tree, True);
}

// Gives the panes their saved sizes and pages, then settles which view has the focus and which
// folder is highlighted. Saved areas and panes are paired by index, and a surplus on either side
// is ignored.
void PrjRestoreViewAreas(ProjectWindow *window)
{
    ProjectViewState *view = window->view;
    Widget focusFolder = nullptr;
    WidgetList panes = nullptr;
    int count = window->w.viewsPane ? XjtGetPanedWindowPanes(window->w.viewsPane, &panes, True) : 0;
    if (view->viewAreaCount > 0 && count > 0) {
        for (int i = 0; i < count; i++)
            XtUnmanageChild(panes[i]);
        for (int i = 0; i < count && i < view->viewAreaCount; i++) {
            const ViewArea &area = view->viewAreas[i];
            // With minimum and maximum equal, a pane can take only that size when it is managed
            // again: a saved 240 gives limits 240 and 240. A size of 1 or less sets no limits.
            if (area.size > 1)
                XtVaSetValues(panes[i], XmNpaneMinimum, (int)area.size, XmNpaneMaximum, (int)area.size, nullptr);
        }
        for (int i = 0; i < count; i++)
            XtManageChild(panes[i]);
        // Once the panes are laid out the limits are widened again; otherwise the user could not
        // resize them.
        for (int i = 0; i < count; i++)
            XtVaSetValues(panes[i], XmNpaneMinimum, 1, XmNpaneMaximum, 10000, nullptr);
        for (int i = 0; i < count && i < view->viewAreaCount; i++) {
            int tab = view->viewAreas[i].currentTab;
            if (tab >= 1 && tab <= 3)
                XmFolderSetActivePage(panes[i], XmFolderGetFolderIdByPageNumber(panes[i], tab), True);
        }
        // A disk view takes the keyboard focus when its first reading of
        // the directory ends: the disk views of the other areas read theirs
        // now, so that the current area's view keeps the focus.
        for (int i = 0; i < count; i++) {
            // currentView counts from 1 and i from 0, so with currentView 2 the pane at index 1 is
            // passed over.
            Widget disk = i + 1 != view->currentView ? PrjFindDiskView(panes[i]) : nullptr;
            if (disk && PrjActiveView(panes[i], nullptr) == disk)
                XmFileSelectionDeskUpdate(disk, 1);
        }
        // The current area's view exists now that its page is shown.
        if (view->currentView >= 1 && view->currentView <= count)
            focusFolder = panes[view->currentView - 1];
    }
    // No usable saved area: the first pane stands in.
    if (!focusFolder && count > 0)
        focusFolder = panes[0];
    // This frees the array only; the widget held in focusFolder is not affected.
    XtFree(reinterpret_cast<char *>(panes));
    Widget focus = nullptr, current = focusFolder ? PrjActiveView(focusFolder, &focus) : nullptr;
    // Without an active view in the folder, or without any pane, the project tree takes over, and
    // the highlight goes to the folder around it.
    if (!current) {
        current = focus = window->w.tree;
        focusFolder = PrjFindFolderWidget(current);
    }
    if (focus)
        XmProcessTraversal(focus, XmTRAVERSE_CURRENT);
    if (current)
        window->w.currentView = current;
    if (focusFolder) {
        // The former folder's highlight is switched off first, so that the highlight moves with
        // lastHighlighted instead of staying on both.
        if (window->w.lastHighlighted && window->w.lastHighlighted != focusFolder)
            XtVaSetValues(window->w.lastHighlighted, XmNuseHighlight, False, nullptr);
        XtVaSetValues(focusFolder, XmNuseHighlight, True, nullptr);
        window->w.lastHighlighted = focusFolder;
    }
}
