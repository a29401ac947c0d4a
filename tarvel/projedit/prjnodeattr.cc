// Per-object state of the project tree's nodes, kept in the model's client
// data under the window's node-attribute keys so that every item showing
// one object (main tree, clones, desk) sees the same state: editor links,
// the desk item, the tree items, actions, parameter histories, the
// revision-control record and the link to the reserved-files entry.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "projectdb/pdb_workcopy.h"

#include "itemviews/PrjTree.h"
#include "prjnodes.h"
#include "prjview.h"
#include "toolcnf.h"
#include "toolcnf_internal.h"

namespace {

// The model and id under which NODE's state lives; False when the node,
// its window, the model or the id is missing.
Boolean stateOf(NodeItem *node, PdbProject **model, int *id)
{
    // A record counts only while its self field points at itself. A modelId of 0 means the node
    // has no model object and so nowhere to keep state.
    if (!node || node->self != node || !node->window || !node->window->model || !node->modelId)
        return False;
    *model = node->window->model;
    *id = node->modelId;
    return True;
}

// Null stands both for a node without state and for a key with nothing stored, so the integer
// getters read 0 in either case.
void *get(NodeItem *node, int key)
{
    PdbProject *model;
    int id;
    void *data = nullptr;
    if (!stateOf(node, &model, &id))
        return nullptr;
    return PdbGetClientData(model, id, node->window->nodeKeys[key], &data) ? data : nullptr;
}

// Does nothing when the node has no state. Callers that allocate a list or record therefore check
// stateOf first, or the new memory would have no owner.
void set(NodeItem *node, int key, void *data)
{
    PdbProject *model;
    int id;
    if (stateOf(node, &model, &id))
        PdbSetClientData(model, id, node->window->nodeKeys[key], data);
}

// Handed to l_create for the parameter histories, which makes each list the owner of its strings.
void freeParam(l_node *item)
{
    XtFree(static_cast<char *>(item->data));
}

// Without a window or view the count is 0, so callers can loop over the result without a null
// check.
ReservedFile *reservedList(ProjectWindow *window, int *count)
{
    *count = window && window->view ? window->view->reservedCount : 0;
    return *count ? window->view->reserved : nullptr;
}

// The slot is emptied but stays in the array, because nodes hold the addresses of the other slots.
// A slot with neither uniqueId nor path counts as free, and PrjNodeSetDeskItem fills it again.
void clearEntry(ReservedFile *entry)
{
    XtFree(entry->path);
    XtFree(entry->version);
    memset(entry, 0, sizeof *entry);
}

// The array of reserved entries moved from OLDBASE: the nodes linked to
// its first COUNT entries are linked to them at their new place.
void relinkReserved(ProjectWindow *window, uintptr_t oldBase, int count)
{
    // The old base comes as an integer because the old array may already be freed; it serves only
    // for comparing addresses.
    ReservedFile *list = window->view->reserved;
    if (reinterpret_cast<uintptr_t>(list) == oldBase)
        return;
    for (int i = 0; i < count; i++) {
        // A slot is relinked only if its node still points at that slot's old address, which for
        // slot 2 is oldBase + 2 * sizeof(ReservedFile). Entries with objectId 0 have no node to
        // correct.
        NodeItem *node = list[i].objectId ? PrjFindNodeById(window, list[i].objectId) : nullptr;
        if (node && reinterpret_cast<uintptr_t>(get(node, PRJ_KEY_RESERVED)) == oldBase + i * sizeof(ReservedFile))
            set(node, PRJ_KEY_RESERVED, &list[i]);
    }
}

} // namespace

// The number is stored in the client-data pointer itself, so nothing is allocated or freed for it,
// and 0 is the same as never set.
int PrjNodeGetEditor(NodeItem *node)
{
    return int(reinterpret_cast<intptr_t>(get(node, PRJ_KEY_EDITOR)));
}

void PrjNodeSetEditor(NodeItem *node, int editor)
{
    set(node, PRJ_KEY_EDITOR, reinterpret_cast<void *>(intptr_t(editor)));
}

int PrjNodeGetEditorFlags(NodeItem *node)
{
    return int(reinterpret_cast<intptr_t>(get(node, PRJ_KEY_EDITOR_FLAGS)));
}

void PrjNodeSetEditorFlags(NodeItem *node, int flags)
{
    set(node, PRJ_KEY_EDITOR_FLAGS, reinterpret_cast<void *>(intptr_t(flags)));
}

XtPointer PrjNodeGetDeskItem(NodeItem *node)
{
    return get(node, PRJ_KEY_DESK_ITEM);
}

// A real desk item is tied to a reserved entry in three tries: an entry that already describes the
// object, then an emptied slot, then a new slot at the end of the array. The values 0 and 1 end
// before that search.
void PrjNodeSetDeskItem(NodeItem *node, XtPointer deskItem)
{
    PdbProject *model;
    int id;
    if (!stateOf(node, &model, &id))
        return;
    intptr_t value = reinterpret_cast<intptr_t>(deskItem);
    if (value > 1 && PdbUsesWorkingDir(model))
        PdbMakeWorkingWritable(model, id);
    set(node, PRJ_KEY_DESK_ITEM, value == 1 ? nullptr : deskItem);
    // With 0 the reserved entry is cleared along with its link; with 1 both stay, so the
    // reservation outlasts the desk item.
    if (value == 0)
        PrjNodeSetReservedLink(node, nullptr);
    if (value <= 1)
        return;
    ProjectWindow *window = node->window;
    // Targets are recognised by their unique id and other nodes by their tree path, so just one of
    // the two keys is filled in here.
    Boolean target = PdbIdKind(id) == PDB_KIND_TARGET;
    int uniqueId = target ? PdbGetUniqueId(model, id) : 0;
    char treePath[PRJ_PATH_MAX] = "";
    if (!target)
        PrjNodeTreePath(node, treePath);
    int count;
    ReservedFile *list = reservedList(window, &count);
    ReservedFile *entry = nullptr;
    for (int i = 0; i < count && !entry; i++) {
        ReservedFile &r = list[i];
        // An object id counts only on a slot in use. A match by path or unique id may carry
        // another object id; the link made at the end writes the current one.
        if ((r.objectId == id && (r.uniqueId || r.path)) || (!target && r.path && !strcmp(r.path, treePath)) ||
            (target && uniqueId && r.uniqueId == uniqueId))
            entry = &r;
    }
    // Version and digest are copied only into an entry filled here. An entry that was found keeps
    // the ones it recorded earlier.
    if (!entry) {
        for (int i = 0; i < count && !entry; i++)
            if (!list[i].uniqueId && !list[i].path)
                entry = &list[i];
        if (!entry) {
            ProjectViewState *view = window->view;
            // Taken before XtRealloc, which may move the array and leave every stored link
            // pointing at the old place.
            uintptr_t oldBase = reinterpret_cast<uintptr_t>(view->reserved);
            view->reserved = reinterpret_cast<ReservedFile *>(
                XtRealloc(reinterpret_cast<char *>(view->reserved), (view->reservedCount + 1) * sizeof(ReservedFile)));
            // Runs with the old count, since the added slot is not initialised yet. With 3
            // entries, slots 0 to 2 are relinked, then slot 3 is zeroed and the count becomes 4.
            relinkReserved(window, oldBase, view->reservedCount);
            entry = &view->reserved[view->reservedCount++];
            memset(entry, 0, sizeof *entry);
        }
        if (target)
            entry->uniqueId = uniqueId;
        else
            entry->path = XtNewString(treePath);
        // The entry gets its own copy of the revision, because clearEntry frees it and the node's
        // record may be replaced sooner.
        if (NodeRcInfo *rc = PrjNodeGetRcInfo(node)) {
            if (rc->revision)
                entry->version = XtNewString(rc->revision);
            if (rc->digestRecorded) {
                memcpy(entry->cksum, rc->digest, sizeof entry->cksum);
                entry->flags |= PRJ_RESERVED_DIGEST;
            }
        }
        entry->objectId = id;
    }
    PrjNodeSetReservedLink(node, entry);
}

t_node *PrjFirstTreeItemOf(NodeItem *node)
{
    auto *list = static_cast<l_list *>(get(node, PRJ_KEY_TREE_ITEMS));
    return list && list->head ? static_cast<t_node *>(list->head->data) : nullptr;
}

l_list *PrjNodeGetTreeItems(NodeItem *node)
{
    return static_cast<l_list *>(get(node, PRJ_KEY_TREE_ITEMS));
}

t_node *PrjLastTreeItemOf(NodeItem *node)
{
    auto *list = static_cast<l_list *>(get(node, PRJ_KEY_TREE_ITEMS));
    return list && list->tail ? static_cast<t_node *>(list->tail->data) : nullptr;
}

void PrjNodeAddTreeItem(NodeItem *node, t_node *item)
{
    PdbProject *model;
    int id;
    // Checked before the list is made, so that a list is never created without a place to store
    // it.
    if (!item || !stateOf(node, &model, &id))
        return;
    auto *list = static_cast<l_list *>(get(node, PRJ_KEY_TREE_ITEMS));
    if (!list) {
        // No free procedure is given: the list only points at tree items and does not own them.
        list = l_create(nullptr, nullptr);
        set(node, PRJ_KEY_TREE_ITEMS, list);
    }
    // An item is listed once at most. PrjNodeRemoveTreeItem takes out a single match, so a
    // duplicate would keep the list from ever becoming empty.
    for (l_node *n = list->head; n; n = n->next)
        if (n->data == item)
            return;
    l_append(list, item);
}

// True also when the node has no list at all. An item that is not listed changes nothing, and the
// result then depends on whether other items remain.
Boolean PrjNodeRemoveTreeItem(NodeItem *node, t_node *item)
{
    auto *list = static_cast<l_list *>(get(node, PRJ_KEY_TREE_ITEMS));
    if (!list)
        return True;
    for (l_node *n = list->head; n; n = n->next)
        if (n->data == item) {
            l_delete(list, n);
            break;
        }
    if (list->count)
        return False;
    l_destroy(list);
    set(node, PRJ_KEY_TREE_ITEMS, nullptr);
    return True;
}

// The action belongs to the node's state and is freed by PrjNodeReleaseState, as is the default
// action.
XtPointer PrjNodeGetDebugger(NodeItem *node)
{
    return get(node, PRJ_KEY_DEBUGGER);
}

void PrjNodeSetDebugger(NodeItem *node, XtPointer action)
{
    set(node, PRJ_KEY_DEBUGGER, action);
}

XtPointer PrjNodeGetDefaultAction(NodeItem *node)
{
    return get(node, PRJ_KEY_DEFAULT_ACTION);
}

void PrjNodeSetDefaultAction(NodeItem *node, XtPointer action)
{
    set(node, PRJ_KEY_DEFAULT_ACTION, action);
}

l_list *PrjNodeGetRunParams(NodeItem *node)
{
    return static_cast<l_list *>(get(node, PRJ_KEY_RUN_PARAMS));
}

l_list *PrjNodeGetMakeParams(NodeItem *node)
{
    return static_cast<l_list *>(get(node, PRJ_KEY_MAKE_PARAMS));
}

void PrjNodeAddParam(NodeItem *node, int key, const char *text)
{
    PdbProject *model;
    int id;
    // Only these two keys hold lists of strings; under any other key the cast below would misread
    // the stored data.
    if (!text || (key != PRJ_KEY_RUN_PARAMS && key != PRJ_KEY_MAKE_PARAMS) || !stateOf(node, &model, &id))
        return;
    auto *list = static_cast<l_list *>(get(node, key));
    if (!list) {
        list = l_create(freeParam, nullptr);
        set(node, key, list);
    }
    // Adding "b" to the history a, b, c removes the old "b" and gives b, a, c.
    for (l_node *n = list->head; n; n = n->next)
        if (!strcmp(static_cast<char *>(n->data), text)) {
            l_delete(list, n);
            break;
        }
    l_insert_head(list, XtNewString(text));
}

NodeRcInfo *PrjNodeGetRcInfo(NodeItem *node)
{
    return static_cast<NodeRcInfo *>(get(node, PRJ_KEY_RC_INFO));
}

void (*prjFreeRcInfoProc)(NodeRcInfo *info);

void PrjFreeRcInfo(NodeRcInfo *info)
{
    if (!info)
        return;
    // The hook runs while the record is still whole, so it can read each field. The module pointer
    // is not freed here.
    if (prjFreeRcInfoProc)
        prjFreeRcInfoProc(info);
    XtFree(info->repository);
    XtFree(info->revision);
    XtFree(info->author);
    XtFree(info->locker);
    XtFree(reinterpret_cast<char *>(info));
}

void PrjNodeSetRcInfo(NodeItem *node, NodeRcInfo *info)
{
    PdbProject *model;
    int id;
    if (!stateOf(node, &model, &id))
        return;
    // Fetched before the key is overwritten, as the old record is still needed for its digest and
    // must then be freed.
    NodeRcInfo *old = PrjNodeGetRcInfo(node);
    set(node, PRJ_KEY_RC_INFO, info);
    // The flag follows the presence of a module, not of a record: a record holding only a
    // repository or revision leaves it off.
    if (info && info->module)
        node->flags |= PRJ_NODE_RC;
    else
        node->flags &= ~unsigned(PRJ_NODE_RC);
    PdbSetIdeFlags(model, id, int(node->flags));
    // Storing the same record again must not free it.
    if (old && old != info) {
        // A fresh record without a digest inherits the recorded one, so refreshing the
        // revision-control state does not lose it. A digest the new record brings itself wins.
        if (info && old->digestRecorded && !info->digestRecorded) {
            memcpy(info->digest, old->digest, sizeof info->digest);
            info->digestRecorded = True;
        }
        PrjFreeRcInfo(old);
    }
}

// The node's record, made when missing and MAKE is set.
static NodeRcInfo *rcInfo(NodeItem *node, Boolean make)
{
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    PdbProject *model;
    int id;
    // The state is checked before allocating. XtCalloc leaves the strings null and digestRecorded
    // False, so the setters can free the old strings without a test.
    if (!info && make && stateOf(node, &model, &id)) {
        info = reinterpret_cast<NodeRcInfo *>(XtCalloc(1, sizeof(NodeRcInfo)));
        set(node, PRJ_KEY_RC_INFO, info);
    }
    return info;
}

const char *PrjNodeGetRepository(NodeItem *node)
{
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    return info ? info->repository : nullptr;
}

// Takes over PATH, which must come from the Xt allocator: it is stored without copying, and freed
// here when the node can hold no record.
void PrjNodeSetRepository(NodeItem *node, char *path)
{
    NodeRcInfo *info = rcInfo(node, True);
    if (!info) {
        XtFree(path);
        return;
    }
    XtFree(info->repository);
    info->repository = path;
}

const char *PrjNodeGetRevision(NodeItem *node)
{
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    return info ? info->revision : nullptr;
}

void PrjNodeSetRevision(NodeItem *node, char *revision)
{
    // Clearing the revision of a node without a record does not create one.
    NodeRcInfo *info = rcInfo(node, revision != nullptr);
    if (!info) {
        XtFree(revision);
        return;
    }
    XtFree(info->revision);
    info->revision = revision;
}

void *PrjNodeGetRcModule(NodeItem *node)
{
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    return info ? info->module : nullptr;
}

void PrjNodeSetRcModule(NodeItem *node, void *module)
{
    if (NodeRcInfo *info = rcInfo(node, module != nullptr))
        info->module = module;
}

ReservedFile *PrjNodeGetReservedLink(NodeItem *node)
{
    return static_cast<ReservedFile *>(get(node, PRJ_KEY_RESERVED));
}

// Null empties the linked entry and drops the link, 1 drops the link but leaves the entry alone,
// and a real entry is linked and marked with the object's id.
void PrjNodeSetReservedLink(NodeItem *node, ReservedFile *entry)
{
    PdbProject *model;
    int id;
    if (!stateOf(node, &model, &id))
        return;
    ReservedFile *old = PrjNodeGetReservedLink(node);
    if (old && !entry)
        PrjClearReservedEntry(node->window, old);
    bool unlinkOnly = reinterpret_cast<intptr_t>(entry) == 1;
    set(node, PRJ_KEY_RESERVED, unlinkOnly ? nullptr : entry);
    // This id is how relinkReserved finds the node again after the array has moved.
    if (entry && !unlinkOnly)
        entry->objectId = id;
}

// The slot is looked up by unique id or path instead of being cleared through ENTRY directly. An
// entry with neither key matches nothing.
void PrjClearReservedEntry(ProjectWindow *window, ReservedFile *entry)
{
    if (!entry || reinterpret_cast<intptr_t>(entry) == 1)
        return;
    int count;
    ReservedFile *list = reservedList(window, &count);
    for (int i = 0; i < count; i++) {
        ReservedFile &r = list[i];
        if ((entry->uniqueId && r.uniqueId == entry->uniqueId) ||
            (entry->path && r.path && !strcmp(r.path, entry->path))) {
            // The cleared slot may be ENTRY itself, whose keys are then gone, so the loop must end
            // here.
            clearEntry(&r);
            return;
        }
    }
}

void PrjNodeDropReservedEntry(NodeItem *node)
{
    PrjNodeSetReservedLink(node, nullptr);
}

void PrjDropReservedUnder(NodeItem *node)
{
    if (!node || node->kind != PRJ_NODE_FOLDER || node->folderKind != 'E' || !node->window)
        return;
    char folder[PRJ_PATH_MAX];
    PrjNodeTreePath(node, folder);
    size_t length = strlen(folder);
    int count;
    ReservedFile *list = reservedList(node->window, &count);
    // The '/' test keeps "src" from matching "srcold/a.c" while "src/a.c" and "src/sub/b.c" match.
    // Equal first characters guarantee that the path reaches at least its terminator at that
    // index.
    for (int i = 0; i < count; i++)
        if (list[i].path && !strncmp(list[i].path, folder, length) && list[i].path[length] == '/')
            clearEntry(&list[i]);
}

NodeItem *PrjFindNodeById(ProjectWindow *window, int id)
{
    if (!window || !window->model || !id)
        return nullptr;
    void *data = nullptr;
    // Asks the model directly because there is no node yet to pass to get().
    if (PdbGetClientData(window->model, id, window->nodeKeys[PRJ_KEY_TREE_ITEMS], &data) && data) {
        auto *list = static_cast<l_list *>(data);
        if (list->head)
            return PrjNodeOfItem(static_cast<t_node *>(list->head->data));
    }
    // Items whose object keeps no list of them: the first in the tree.
    if (!window->w.tree)
        return nullptr;
    struct Find {
        int id;
        NodeItem *node;
    } find{id, nullptr};
    // The callback captures nothing, so it converts to a plain function pointer; the id and the
    // result travel through the closure. It answers True once a node is held.
    XmPrjTreeTourTree(
        window->w.tree,
        [](t_node *item, XtPointer, XtPointer closure) -> Boolean {
            auto *f = static_cast<Find *>(closure);
            NodeItem *n = PrjNodeOfItem(item);
            if (n && n->modelId == f->id)
                f->node = n;
            return f->node != nullptr;
        },
        &find);
    return find.node;
}

// State is shared by all items of one object, so it is released only when PrjNodeRemoveTreeItem
// reports the last one gone. Macro and transient nodes are passed over.
void PrjNodeReleaseState(NodeItem *node, t_node *item)
{
    if (!node || node->kind == PRJ_NODE_MACRO || node->kind == PRJ_NODE_TRANSIENT)
        return;
    PrjDropReservedUnder(node);
    if (!PrjNodeRemoveTreeItem(node, item))
        return; // another view still shows the object
    // 1 rather than 0: the desk item goes, but the object's reserved entry must survive the
    // removal of its tree item.
    PrjNodeSetDeskItem(node, reinterpret_cast<XtPointer>(1));
    PrjNodeSetEditor(node, 0);
    PrjNodeSetEditorFlags(node, 0);
    // Each key is emptied after its action is freed, so that no later lookup returns the freed
    // pointer.
    for (int key : {int(PRJ_KEY_DEFAULT_ACTION), int(PRJ_KEY_DEBUGGER)}) {
        AppFreeAction(static_cast<AppFileTypeAction *>(get(node, key)));
        set(node, key, nullptr);
    }
    for (int key : {int(PRJ_KEY_RUN_PARAMS), int(PRJ_KEY_MAKE_PARAMS)}) {
        if (auto *list = static_cast<l_list *>(get(node, key)))
            l_destroy(list);
        set(node, key, nullptr);
    }
    // In normal use PrjNodeSetRcInfo also clears PRJ_NODE_RC and writes the flags to the model.
    // While the window closes, the record is only detached and freed, and the flags in the model
    // stay as they are.
    if (PrjNodeGetRcInfo(node) && !node->window->closing)
        PrjNodeSetRcInfo(node, nullptr);
    else if (NodeRcInfo *info = PrjNodeGetRcInfo(node)) {
        set(node, PRJ_KEY_RC_INFO, nullptr);
        PrjFreeRcInfo(info);
    }
}
