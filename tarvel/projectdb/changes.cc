// The change batch: tree changes queued in the project and replayed later.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_layout.h"

// Links a new change at the tail of the batch. The record is zeroed, so fields a kind does not set
// stay null or 0, which freeChange and the replay rely on. When allocation fails it returns
// nullptr and the batch is as before.
static PdbChange *appendChange(PdbProject *p, int kind)
{
    PdbChange *c = static_cast<PdbChange *>(calloc(1, sizeof(PdbChange)));
    if (!c)
        return nullptr;
    c->kind = kind;
    c->previous = p->lastChange;
    if (p->lastChange)
        p->lastChange->next = c;
    else
        p->firstChange = c;
    p->lastChange = c;
    return c;
}

// The arguments after kind are read by type and position, unchecked: REMOVE takes parent and
// position; REORDER a path, an order array and its count; INSERT a path and an id; RENAME a path,
// parent, id and name. The result is 0 even when nothing could be queued.
int PdbQueueChange(PdbProject *p, int kind, ...)
{
    va_list ap;
    va_start(ap, kind);
    switch (kind) {
    case PDB_CHANGE_REMOVE: {
        int parent = va_arg(ap, int);
        int position = va_arg(ap, int);
        // Removals under one parent share a single entry, which keeps the queue place of the
        // first. All their positions therefore refer to the child list as it stands when that
        // entry is replayed.
        PdbChange *c = p->firstChange;
        while (c && !(c->kind == PDB_CHANGE_REMOVE && c->parent == parent))
            c = c->next;
        if (!c && (c = appendChange(p, kind)))
            c->parent = parent;
        if (!c)
            break;
        // A position queued twice must count once: the replay lowers each later position by the
        // number already removed, so a duplicate would take out a neighbour.
        for (int i = 0; i < c->count; i++)
            if (c->values[i] == position) {
                va_end(ap);
                return 0;
            }
        // The result goes to a separate pointer, so the positions gathered so far survive a failed
        // realloc.
        int *grown = static_cast<int *>(realloc(c->values, (c->count + 1) * sizeof(int)));
        if (grown) {
            grown[c->count++] = position;
            c->values = grown;
        }
        break;
    }
    case PDB_CHANGE_REORDER: {
        const int *path = va_arg(ap, const int *);
        const int *order = va_arg(ap, const int *);
        int count = va_arg(ap, int);
        if (PdbChange *c = appendChange(p, kind)) {
            c->path = PdbCopyTreePath(path);
            // At least one int is requested, so a count of 0 does not turn into malloc(0), which
            // may return null.
            c->values = static_cast<int *>(malloc((count > 0 ? count : 1) * sizeof(int)));
            if (c->values && count > 0)
                memcpy(c->values, order, count * sizeof(int));
            c->count = count;
        }
        break;
    }
    case PDB_CHANGE_INSERT: {
        const int *path = va_arg(ap, const int *);
        int id = va_arg(ap, int);
        if (PdbChange *c = appendChange(p, kind)) {
            c->path = PdbCopyTreePath(path);
            c->values = static_cast<int *>(malloc(sizeof(int)));
            // count becomes 1 only with the id stored, so after a failed malloc the replay loop
            // runs zero times.
            if (c->values) {
                c->values[0] = id;
                c->count = 1;
            }
        }
        break;
    }
    case PDB_CHANGE_RENAME: {
        const int *path = va_arg(ap, const int *);
        int parent = va_arg(ap, int);
        int id = va_arg(ap, int);
        const char *name = va_arg(ap, const char *);
        if (PdbChange *c = appendChange(p, kind)) {
            c->path = PdbCopyTreePath(path);
            // For a rename this field carries the parent id and is not the length of values.
            c->count = parent;
            c->objectId = id;
            c->newName = strdup(name ? name : "");
        }
        // Marks the earliest queued rename of this object, counting over the whole batch. Two
        // renames of object 7 get first = 1 and first = 0, so the replay renames the object once
        // but still updates the tree node of each entry.
        bool first = true;
        for (PdbChange *c = p->firstChange; c; c = c->next)
            if (c->kind == PDB_CHANGE_RENAME && c->objectId == id) {
                c->first = first ? 1 : 0;
                first = false;
            }
        break;
    }
    }
    va_end(ap);
    return 0;
}

// ---- replaying the batch ------------------------------------------------------

static PdbChange *takeFirst(PdbProject *p)
{
    // The head is unlinked before it is replayed, so a change queued during the replay lands at
    // the tail and is handled by the same flush.
    PdbChange *c = p->firstChange;
    if (!c)
        return nullptr;
    p->firstChange = c->next;
    if (p->firstChange)
        p->firstChange->previous = nullptr;
    else
        p->lastChange = nullptr;
    return c;
}

// Fields that the change's kind never filled are null, which free accepts.
static void freeChange(PdbChange *c)
{
    free(c->path);
    free(c->values);
    free(c->newName);
    free(c);
}

// The prerequisites text of LISTER with every word that names a target in
// IDS called OLDNAME written as NEWNAME, the other words as they stand.
static std::string renamedPrerequisites(PdbProject *p, PdbTarget *lister, const std::vector<int> &ids,
                                        const std::string &oldName, const std::string &newName)
{
    std::string text;
    for (const std::string &w : pdbRuleWords(lister->prerequisites ? lister->prerequisites : "")) {
        // A word containing '$' is not looked up and is carried over as it stands.
        int named = w.find('$') == std::string::npos ? PdbFindTargetOrFile(p, w.c_str()) : -1;
        PdbTarget *t = named >= 0 ? PdbGetTarget(p, named) : nullptr;
        bool old = t && t->name == oldName && std::find(ids.begin(), ids.end(), named) != ids.end();
        // Each word is preceded by a space, so a non-empty result begins with one.
        text += " " + pdbRuleWord(old ? newName : w);
    }
    return text;
}

// A renamed target takes the new (relative) name; named-only and
// dependency-line targets of the old name follow, and every target that
// lists it rewrites its prerequisites, keeping the words that name nothing
// the project knows (headers make finds by itself) in their places.
static int renameTarget(PdbProject *p, int id, const char *newPath)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return PDB_ERR_BAD_ID;
    // A copy, because the loop below frees t->name while the old name is still needed for
    // comparing.
    std::string oldName = t->name;
    std::string newName = PdbRelativeName(p, newPath);
    int count = 0;
    int *found = PdbFindTargets(p, oldName.c_str(), &count);
    // The ids are copied so that the later steps do not depend on the array PdbFindTargets
    // returned.
    std::vector<int> ids(found, found + count);
    // The listers' texts in the new names, taken while the old names still
    // name what they named.
    std::vector<std::pair<int, std::string>> listers;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *lister = &p->targets[i];
        if (lister->recordFlags & PDB_TREC_DELETED)
            continue;
        for (int k = 0; k < lister->depCount; k++)
            if (ids.end() != std::find(ids.begin(), ids.end(), lister->deps[k])) {
                // One entry for each lister is enough, since the rewritten text replaces all
                // matching words at once; hence the break after it.
                listers.push_back({lister->id, renamedPrerequisites(p, lister, ids, oldName, newName)});
                break;
            }
    }
    for (int other : ids) {
        PdbTarget *o = PdbGetTarget(p, other);
        // The name tree gains the new name below but its old entry is not taken out here, so an id
        // found by name must still be compared with the name in its record.
        if (!o || strcmp(o->name, oldName.c_str()) != 0)
            continue;
        // Another target of the same name that has a rule of its own keeps the old name.
        if (other != id && o->ruleKind != PDB_RULE_NAMED && o->ruleKind != PDB_RULE_DEPLINE)
            continue;
        free(o->name);
        o->name = pdbStrdup(newName);
        o->suffixFlags = PdbGetSuffixFlags(o->name);
        PdbNameTreeAdd(&p->nameTrees[PDB_TREE_TARGETS], o->name, other, 1);
    }
    for (auto &[listerId, text] : listers) {
        PdbTarget *lister = PdbGetTarget(p, listerId);
        free(lister->prerequisites);
        lister->prerequisites = pdbStrdup(text);
        PdbRebuildPrerequisites(p, lister, 2);
    }
    // The rule keeps its place among the makefile's lines.
    if (p->layout) {
        auto &items = p->layout->items;
        auto placeOf = [&](const std::string &name) {
            return std::find_if(items.begin(), items.end(), [&](const PdbLayoutItem &item) {
                return item.kind == PDB_LAYOUT_RULE && item.text == name;
            });
        };
        // If a rule with the new name already has a place in the layout, the old item is left
        // alone, so no second item of that name arises.
        if (auto place = placeOf(oldName); place != items.end() && placeOf(newName) == items.end())
            place->text = newName;
    }
    PdbClearExpansionCache(p);
    return 0;
}

// Dispatches on the kind encoded in the id. For a target newName may be a path, which is made
// relative to the project. Other kinds fail with PDB_ERR_BAD_ID and an error detail.
int PdbRenameObject(PdbProject *p, int id, const char *newName)
{
    switch (PdbIdKind(id)) {
    case PDB_KIND_TARGET:
        return renameTarget(p, id, newName);
    case PDB_KIND_FILE:
        return PdbRenameFileObject(p, id, newName);
    case PDB_KIND_FOLDER:
        return PdbRenameFolder(p, id, newName);
    default:
        PdbAddErrorDetail("Not Implemented yet.\n");
        pdbError = PDB_ERR_BAD_ID;
        return PDB_ERR_BAD_ID;
    }
}

// Frees the never-merged special targets that list nothing and that no
// folder holds.
static void freeEmptySpecialTargets(PdbProject *p)
{
    static const char *const names[] = {".SUFFIXES", ".IGNORE", ".PRECIOUS", ".SILENT", ".PHONY", ".NOEXPORT"};
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if ((t->recordFlags & PDB_TREC_DELETED) || t->depCount > 0)
            continue;
        bool special = false;
        for (const char *n : names)
            special = special || strcmp(n, t->name) == 0;
        // The root folder is tested separately from the search through the other folders.
        if (special && !PdbIsInOtherFolder(p, -1, t->id) && PdbFolderMemberIndex(p, p->rootFolder, t->id) < 0)
            PdbFreeTargetRecord(p, t->id);
    }
}

// Replays the batch in queue order, freeing each change after use. If a removal changed the
// project itself, it then drops targets that are no longer needed and can have their files taken
// out of the tags.
int PdbFlushChanges(PdbProject *p)
{
    bool removed = false;
    while (PdbChange *c = takeFirst(p)) {
        switch (c->kind) {
        case PDB_CHANGE_REMOVE: {
            // Ascending order is what the index correction below depends on.
            std::sort(c->values, c->values + c->count);
            PdbTreeDeleteEverywhere(p, c->parent, c->values, c->count);
            if (c->parent > 0) {
                // Each removal shifts the later children down by one, hence the minus i. Positions
                // 2, 5 and 7 are removed as 2, 4 and 5.
                for (int i = 0; i < c->count; i++)
                    PdbRemoveChildAt(p, c->parent, c->values[i] - i);
                removed = true;
            }
            break;
        }
        case PDB_CHANGE_REORDER:
            if (pdbEditorHooks.treeReorderChildren)
                pdbEditorHooks.treeReorderChildren(p->nodeClient, c->path, c->values, c->count, 1);
            break;
        case PDB_CHANGE_INSERT:
            for (int i = 0; i < c->count; i++) {
                // The previous bit is put back after each node, so a flush inside a running bulk
                // load leaves that load's flag set.
                unsigned char bulk = p->stateFlags & PDB_STATE_BULK_LOAD;
                p->stateFlags |= PDB_STATE_BULK_LOAD;
                // The unique id has to exist before nodeProc is told of the node.
                if (!PdbFindUniqueId(p, c->values[i]))
                    PdbGetUniqueId(p, c->values[i]);
                if (p->nodeProc)
                    p->nodeProc(p->nodeClient, c->values[i], c->path);
                p->stateFlags = (p->stateFlags & ~PDB_STATE_BULK_LOAD) | bulk;
            }
            break;
        case PDB_CHANGE_RENAME:
            // Later renames of the same object only refresh their own tree node.
            if (c->first)
                PdbRenameObject(p, c->objectId, c->newName);
            if (pdbEditorHooks.treeRenameNode)
                pdbEditorHooks.treeRenameNode(p->nodeClient, c->objectId, c->path);
            break;
        }
        freeChange(c);
    }
    if (!removed)
        return 0;
    char **paths = nullptr;
    int count = 0;
    // The array and its strings belong to this function from here on; they are freed after the
    // tags hook has read them.
    PdbCollectGarbageTargets(p, &paths, &count);
    freeEmptySpecialTargets(p);
    if ((p->tagsFlags & PDB_TAGS_REMOVE_REMOVED) && count > 0 && pdbTagsHooks.removeFiles)
        pdbTagsHooks.removeFiles(p, paths, count);
    for (int i = 0; i < count; i++)
        free(paths[i]);
    free(paths);
    return 0;
}
