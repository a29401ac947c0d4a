// Folders: the shape of the project tree, scans of directories, and the
// propagation of changes to every place an object is shown.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_layout.h"

namespace {

// Maintains the project's folder records: logical folders with free member lists, directory
// folders filled by scans of the disk, and makefile and external folders that stand for a path.
// The records live in one array that may move when it grows, so the code holds on to ids and looks
// folders up again after calls that can add records. Adding or reordering members also queues
// changes for the editor's tree, for the places where the parent is shown, which are found by a
// walk from the root folder. Scans and the top-level build replace member lists directly.
bool isDirectoryKind(int kind)
{
    return kind == PDB_FOLDER_DIRECTORY || kind == PDB_FOLDER_EXTERNAL;
}

// Takes references so that pointer and count are reset together, and appendString can start a new
// list in the same place.
void freeList(char **&list, int &count)
{
    for (int i = 0; i < count; i++)
        free(list[i]);
    free(list);
    list = nullptr;
    count = 0;
}

void appendString(char **&list, int &count, const char *s)
{
    char **grown = static_cast<char **>(realloc(list, (count + 1) * sizeof(char *)));
    // On failure the old list is still valid and stays as it was, without the new string.
    if (!grown)
        return;
    list = grown;
    list[count++] = strdup(s);
}

// Appends a blank record whose index makes its id. The realloc can move the whole array, so a
// PdbFolder pointer fetched before this call must be looked up again, and the returned one holds
// only until the next folder is made.
PdbFolder *newFolder(PdbProject *p, const char *name, const char *path, int kind)
{
    PdbFolder *grown = static_cast<PdbFolder *>(realloc(p->folders, (p->folderCount + 1) * sizeof(PdbFolder)));
    if (!grown)
        return nullptr;
    p->folders = grown;
    int index = p->folderCount++;
    PdbFolder *f = &grown[index];
    *f = PdbFolder{};
    f->id = PdbMakeId(PDB_KIND_FOLDER, index);
    f->name = strdup(name ? name : "");
    f->path = path ? strdup(path) : nullptr;
    f->ideFlags = PDB_IDE_FLAGS_UNSET;
    f->kind = kind;
    if (kind == PDB_FOLDER_DIRECTORY || kind == PDB_FOLDER_MAKEFILE)
        f->flags |= PDB_FOLDER_NOT_WRITTEN | PDB_FOLDER_MEMBERS_NOT_WRITTEN;
    return f;
}

std::string lastComponent(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- places of an object in the project tree ----------------------------

using Path = std::vector<int>; // positions from the root folder (0) down

// Puts the length in front of the positions, so {0, 2, 1} becomes {3, 0, 2, 1}. The caller frees
// the array.
PdbTreePath toTreePath(const Path &path)
{
    PdbTreePath t = static_cast<PdbTreePath>(malloc((path.size() + 1) * sizeof(int)));
    t[0] = (int)path.size();
    for (size_t i = 0; i < path.size(); i++)
        t[i + 1] = path[i];
    return t;
}

// State of one walk over the shown tree. The stack holds the folders between the start and the
// current one, so a folder inside itself is stopped while one shown in two separate places is
// entered at both.
struct PlaceWalk {
    PdbProject *p;
    bool enterMakefiles = true;
    std::vector<int> folderStack;
};

// Calls visit(nodePath, id, parentId) for every node below folderId.
template <typename Visit> void walkNodes(PlaceWalk &w, int folderId, Path &path, Visit &visit)
{
    PdbFolder *f = PdbGetFolder(w.p, folderId);
    if (!f)
        return;
    for (int fid : w.folderStack)
        if (fid == folderId)
            return; // a folder loop: entered once
    w.folderStack.push_back(folderId);
    bool logical = f->kind == PDB_FOLDER_LOGICAL;
    // The loop runs over a copy, so it does not depend on a record that may move or change while
    // members are visited.
    std::vector<int> members(f->members, f->members + f->memberCount);
    for (size_t i = 0; i < members.size(); i++) {
        int m = members[i];
        path.push_back((int)i);
        visit(path, m, folderId);
        if (PdbFolder *sub = PdbGetFolder(w.p, m)) {
            if (w.enterMakefiles || sub->kind != PDB_FOLDER_MAKEFILE)
                walkNodes(w, m, path, visit);
        } else if (logical) {
            // In a logical folder a target or macro shows its children and one more level below
            // them. For the root's member 2, its first child and the second node below that, the
            // path is [0, 2, 0, 1]. Members of other folder kinds are leaves unless they are
            // folders.
            std::vector<int> children = pdbChildrenOf(w.p, m);
            for (size_t k = 0; k < children.size(); k++) {
                path.push_back((int)k);
                visit(path, children[k], m);
                std::vector<int> below = pdbShownBelowChild(w.p, children[k]);
                for (size_t j = 0; j < below.size(); j++) {
                    path.push_back((int)j);
                    visit(path, below[j], children[k]);
                    path.pop_back();
                }
                path.pop_back();
            }
        }
        path.pop_back();
    }
    w.folderStack.pop_back();
}

// Node paths of every place where id is shown; the root folder's is [0].
std::vector<Path> placesOf(PdbProject *p, int id, bool enterMakefiles = true)
{
    std::vector<Path> places;
    // The walk reports nodes below its start, so the root itself needs its own answer.
    if (id == p->rootFolder) {
        places.push_back({0});
        return places;
    }
    PlaceWalk w{p, enterMakefiles, {}};
    Path path{0};
    auto visit = [&](const Path &at, int node, int) {
        if (node == id)
            places.push_back(at);
    };
    walkNodes(w, p->rootFolder, path, visit);
    return places;
}

void queueInsertAt(PdbProject *p, const Path &at, int id)
{
    PdbTreePath t = toTreePath(at);
    PdbQueueChange(p, PDB_CHANGE_INSERT, t, id);
    free(t);
}

// Inserts for the whole content of a folder node at path.
void queueContent(PdbProject *p, const Path &at, int folderId, int depth)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    // This recursion keeps no stack of entered folders, so the depth limit is what ends it if
    // folders form a loop.
    if (!f || depth > 64)
        return;
    bool logical = f->kind == PDB_FOLDER_LOGICAL;
    std::vector<int> members(f->members, f->members + f->memberCount);
    for (size_t i = 0; i < members.size(); i++) {
        // A node is queued before its content, so that the parent is there when its children
        // arrive. The nodes and their order must match walkNodes, or the paths it computes would
        // point at other nodes.
        queueInsertAt(p, at, members[i]);
        Path below = at;
        below.push_back((int)i);
        if (PdbGetFolder(p, members[i]))
            queueContent(p, below, members[i], depth + 1);
        else if (logical) {
            std::vector<int> children = pdbChildrenOf(p, members[i]);
            for (size_t k = 0; k < children.size(); k++) {
                queueInsertAt(p, below, children[k]);
                Path under = below;
                under.push_back((int)k);
                for (int g : pdbShownBelowChild(p, children[k]))
                    queueInsertAt(p, under, g);
            }
        }
    }
}

// An empty list matches nothing. That suits an exclude list, but an include list needs a separate
// test of its count.
bool matchesAny(char **patterns, int count, const char *name)
{
    for (int i = 0; i < count; i++)
        if (fnmatch(patterns[i], name, 0) == 0)
            return true;
    return false;
}

} // namespace

// Inside single quotes a shell takes characters literally, so only the quote needs care: it ends
// the quoted part, adds an escaped quote and starts again. The word don't becomes 'don'\''t', and
// an empty word becomes ''.
std::string pdbShellQuote(std::string_view word)
{
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::vector<int> pdbChildrenOf(PdbProject *p, int id)
{
    std::vector<int> out;
    if (PdbTarget *t = PdbGetTarget(p, id)) {
        // An object file named without a rule of its own (a pattern,
        // suffix or built-in rule makes it) holds the source it is made of.
        if (t->ruleKind == PDB_RULE_NAMED && t->targetClass == PDB_CLASS_OBJECT &&
            PdbGetTarget(p, t->data.object.source) && t->data.object.source != id)
            out.push_back(t->data.object.source);
        // Targets without an explicit rule end here, with the source found above or with nothing.
        if (t->ruleKind != PDB_RULE_SINGLE && t->ruleKind != PDB_RULE_DOUBLE)
            return out;
        std::vector<int> deps(t->deps, t->deps + t->depCount);
        for (int d : deps) {
            PdbTarget *dt = PdbGetTarget(p, d);
            // An object file without a rule of its own is replaced by its source. With the
            // dependencies main.o, made from main.c, and libx.a, the children are main.c and
            // libx.a in that order.
            if (dt && dt->ruleKind == PDB_RULE_NAMED && dt->targetClass == PDB_CLASS_OBJECT &&
                PdbGetTarget(p, dt->data.object.source))
                out.push_back(dt->data.object.source);
            else
                out.push_back(d);
        }
        return out;
    }
    PdbMacro *m = PdbGetMacro(p, id);
    if (!m || !pdbIsTreeMacro(m))
        return out;
    // The words are read from a copy, which stays in place even if the macro record moves during
    // the visit.
    std::string value = m->value ? m->value : "";
    struct Collect {
        PdbProject *p;
        std::vector<int> *out;
    } c{p, &out};
    RunThroughWords(p, value.c_str(), [](PdbProject *p, int wid, void *closure, const char *word) -> int {
        auto *c = static_cast<Collect *>(closure);
        // A word that names no known object becomes a file object. Asking for the children of a
        // macro can therefore add files to the project.
        if (wid < 0) {
            while (*word == ' ' || *word == '\t')
                word++;
            wid = PdbAddFileObject(p, word);
        }
        if (wid >= 0)
            c->out->push_back(wid);
        return 0;
    }, &c);
    return out;
}

// A child with an explicit rule shows nothing below itself here, which keeps the tree from
// unfolding whole dependency chains.
std::vector<int> pdbShownBelowChild(PdbProject *p, int childId)
{
    PdbTarget *t = PdbGetTarget(p, childId);
    if (!t || t->ruleKind != PDB_RULE_NAMED)
        return {};
    return pdbChildrenOf(p, childId);
}

// ---- records and simple fields ---------------------------------------------

int PdbGetFolderKind(PdbProject *p, int id)
{
    PdbFolder *f = PdbGetFolder(p, id);
    return f ? f->kind : PDB_ERR_BAD_ID;
}

char *PdbGetFolderName(PdbProject *p, int id)
{
    PdbFolder *f = PdbGetFolder(p, id);
    return f ? strdup(f->name) : nullptr;
}

char *PdbGetFolderPath(PdbProject *p, int id)
{
    PdbFolder *f = PdbGetFolder(p, id);
    // A logical folder has no place on disk, so asking for its path is an error. The other kinds
    // fall back to the name when no path is set.
    if (!f || f->kind == PDB_FOLDER_LOGICAL) {
        pdbError = PDB_ERR_BAD_ID;
        return nullptr;
    }
    return strdup(f->path ? f->path : f->name);
}

int PdbGetRootFolder(PdbProject *p)
{
    return p->rootFolder;
}

int PdbGetIncludesFolder(PdbProject *p)
{
    if (p->layoutFlags & PDB_LAYOUT_NO_INCLUDES)
        return -1;
    return PdbGetFolder(p, p->includesFolder) ? p->includesFolder : -1;
}

// The record starts outside the tree, as no parent takes it in. A path given here stays on a
// logical folder, and PdbResolveFolderTexts later reads it as a list of member ids.
int PdbNewFolderRecord(PdbProject *p, const char *name, const char *, const char *path)
{
    PdbFolder *f = newFolder(p, name, path, PDB_FOLDER_LOGICAL);
    return f ? f->id : -1;
}

int PdbSetFolderPath(PdbProject *p, int id, const char *path)
{
    PdbFolder *f = PdbGetFolder(p, id);
    if (!f)
        return PDB_ERR_BAD_ID;
    free(f->path);
    f->path = path ? strdup(path) : nullptr;
    // Even a null path turns a logical folder into an external one. PdbSetDirectoryFolderPath
    // leaves the kind alone.
    if (f->kind == PDB_FOLDER_LOGICAL)
        f->kind = PDB_FOLDER_EXTERNAL;
    return 0;
}

int PdbSetDirectoryFolderPath(PdbProject *p, int id, const char *path)
{
    PdbFolder *f = PdbGetFolder(p, id);
    if (!f || (f->kind != PDB_FOLDER_DIRECTORY && f->kind != PDB_FOLDER_MAKEFILE))
        return PDB_ERR_BAD_ID;
    free(f->path);
    f->path = path ? strdup(path) : nullptr;
    return 0;
}

int PdbSetFolderKind(PdbProject *p, int id, int kind)
{
    PdbFolder *f = PdbGetFolder(p, id);
    if (!f)
        return PDB_ERR_BAD_ID;
    f->kind = kind;
    // The kind and the two not-written flags change together, by the same rule that newFolder
    // applies.
    if (kind == PDB_FOLDER_DIRECTORY || kind == PDB_FOLDER_MAKEFILE)
        f->flags |= PDB_FOLDER_NOT_WRITTEN | PDB_FOLDER_MEMBERS_NOT_WRITTEN;
    else
        f->flags &= ~(PDB_FOLDER_NOT_WRITTEN | PDB_FOLDER_MEMBERS_NOT_WRITTEN);
    return 0;
}

int PdbSetFolderOwner(PdbProject *p, int id, int owner)
{
    PdbFolder *f = PdbGetFolder(p, id);
    if (!f)
        return PDB_ERR_BAD_ID;
    f->owner = owner;
    return 0;
}

int PdbGetFolderOwner(PdbProject *p, int id)
{
    PdbFolder *f = PdbGetFolder(p, id);
    return f ? f->owner : -1;
}

int PdbSetFolderIdeFlags(PdbProject *p, int id, int word)
{
    PdbFolder *f = PdbGetFolder(p, id);
    if (!f)
        return PDB_ERR_BAD_ID;
    f->ideFlags = word;
    return 0;
}

int PdbGetFolderIdeFlags(PdbProject *p, int id, int *word)
{
    PdbFolder *f = PdbGetFolder(p, id);
    if (!f)
        return PDB_ERR_BAD_ID;
    // Flags that were never set are reported as an error, not as 0, and *word is left alone.
    if (f->ideFlags == PDB_IDE_FLAGS_UNSET)
        return PDB_ERR_GENERIC;
    *word = f->ideFlags;
    return 0;
}

// Name and path must both agree, and a null path matches only a null path. Two directories called
// src under different parents are thus different folders.
int PdbFindFolder(PdbProject *p, int kind, const char *name, const char *path)
{
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder &f = p->folders[i];
        if ((f.flags & PDB_FOLDER_DELETED) || f.kind != kind || strcmp(f.name, name) != 0)
            continue;
        if ((f.path == nullptr) != (path == nullptr) || (path && strcmp(f.path, path) != 0))
            continue;
        return f.id;
    }
    return -1;
}

int PdbRenameFolder(PdbProject *p, int id, const char *newName)
{
    PdbFolder *f = PdbGetFolder(p, id);
    if (!f)
        return PDB_ERR_GENERIC;
    if ((f->kind == PDB_FOLDER_DIRECTORY || f->kind == PDB_FOLDER_MAKEFILE) && f->path) {
        std::string path = f->path;
        // A plain name replaces the last component, so /work/old renamed to new gives /work/new.
        // An absolute name replaces the whole path. Only the record changes, not the disk.
        std::string renamed = newName[0] == '/' ? std::string(newName)
                                                : path.substr(0, path.rfind('/') + 1) + newName;
        free(f->path);
        f->path = pdbStrdup(renamed);
    }
    free(f->name);
    f->name = strdup(newName[0] == '/' ? lastComponent(newName).c_str() : newName);
    return 0;
}

// ---- members -----------------------------------------------------------------

int PdbGetFolderMember(PdbProject *p, int folderId, int n)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    return (f && n >= 0 && n < f->memberCount) ? f->members[n] : -1;
}

int PdbFolderMemberIndex(PdbProject *p, int folderId, int objectId)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f)
        return -1;
    for (int i = 0; i < f->memberCount; i++)
        if (f->members[i] == objectId)
            return i;
    return -1;
}

// Walks down from the top-level objects with the current chain of folders in path. A folder that
// is met again while still on the chain closes a loop. Folders that cannot be reached from the top
// level are not examined.
int PdbCheckFolderLoops(PdbProject *p)
{
    std::vector<int> path;
    bool loop = false;
    auto walk = [&](auto &self, int folderId) -> void {
        if (loop)
            return;
        for (int f : path)
            if (f == folderId) {
                // The repeated folder is added once more so that the message shows the closed
                // chain, such as A -> B -> A.
                path.push_back(folderId);
                loop = true;
                return;
            }
        path.push_back(folderId);
        PdbFolder *f = PdbGetFolder(p, folderId);
        std::vector<int> members(f->members, f->members + f->memberCount);
        for (int m : members)
            if (PdbGetFolder(p, m))
                self(self, m);
        // Once a loop is found the chain must survive the way back up, because the error text is
        // built from it.
        if (!loop)
            path.pop_back();
    };
    for (int i = 0; i < p->topLevelCount && !loop; i++)
        if (PdbGetFolder(p, p->topLevel[i]))
            walk(walk, p->topLevel[i]);
    if (!loop)
        return 0;
    std::string detail = "Loop in folders: ";
    for (size_t i = 0; i < path.size(); i++) {
        PdbFolder *f = PdbGetFolder(p, path[i]);
        detail += (i ? " -> " : "") + std::string(f ? f->name : "?");
    }
    PdbAddErrorDetail(detail.c_str());
    pdbError = PDB_ERR_GENERIC;
    return PDB_ERR_GENERIC;
}

int PdbAddFolderMember(PdbProject *p, int folderId, int objectId)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f)
        return PDB_ERR_BAD_ID;
    // Adding a present member again succeeds without a second entry and without a queued change.
    for (int i = 0; i < f->memberCount; i++)
        if (f->members[i] == objectId)
            return 0;
    int *grown = static_cast<int *>(realloc(f->members, (f->memberCount + 1) * sizeof(int)));
    if (!grown) {
        pdbError = PDB_ERR_GENERIC;
        return PDB_ERR_GENERIC;
    }
    f->members = grown;
    f->members[f->memberCount++] = objectId;
    if (folderId == p->rootFolder) {
        // An index above 0 means that the object already has its place in the top-level order, so
        // there is nothing to append or queue.
        if (PdbGetTreeIndex(p, objectId) > 0)
            return 0;
        int n = PdbAppendTreeOrder(p, objectId);
        PdbSetTreeIndex(p, objectId, n);
    } else if (PdbCheckFolderLoops(p) != 0) {
        // The member went in before the check so that the check could see the new state. It is the
        // last entry, so lowering the count takes it out again.
        f = PdbGetFolder(p, folderId);
        f->memberCount--;
        pdbError = PDB_ERR_GENERIC;
        return PDB_ERR_GENERIC;
    }
    // Queued after the list has the member, because PdbQueueInsert looks up its position there to
    // place the content below it.
    PdbQueueInsert(p, folderId, objectId);
    return 0;
}

int PdbAddFolder(PdbProject *p, const char *name, int parentId)
{
    PdbFolder *parent = nullptr;
    if (parentId > 0) {
        parent = PdbGetFolder(p, parentId);
        if (!parent) {
            PdbAddErrorDetail("Folder can be added to folder only.");
            pdbError = PDB_ERR_GENERIC;
            return PDB_ERR_GENERIC;
        }
        if (isDirectoryKind(parent->kind)) {
            // A new directory on disk, shown as a directory folder.
            std::string path = std::string(parent->path ? parent->path : "") + "/" + name;
            if (mkdir(path.c_str(), 0775) != 0)
                return errno;
            PdbFolder *d = newFolder(p, name, path.c_str(), PDB_FOLDER_DIRECTORY);
            if (!d)
                return PDB_ERR_GENERIC;
            // The new record may have moved the array, so parent can no longer be used and both
            // folders are fetched again by id.
            int owner = PdbGetFolder(p, parentId)->owner;
            d = PdbGetFolder(p, PdbMakeId(PDB_KIND_FOLDER, p->folderCount - 1));
            // An owner is passed down. Below a directory folder that is owned by folder 7 the new
            // one also belongs to 7, and below one without an owner it belongs to that parent.
            d->owner = owner > 0 ? owner : parentId;
            int id = d->id;
            PdbAddFolderMember(p, parentId, id);
            return id;
        }
        if (parent->kind == PDB_FOLDER_MAKEFILE) {
            pdbError = PDB_ERR_GENERIC;
            return PDB_ERR_GENERIC;
        }
    }
    PdbFolder *f = newFolder(p, name, nullptr, PDB_FOLDER_LOGICAL);
    if (!f)
        return PDB_ERR_GENERIC;
    // Zero instead of the unset value, so PdbGetFolderIdeFlags answers for a new logical folder at
    // once.
    f->ideFlags = 0;
    int id = f->id;
    PdbGetUniqueId(p, id);
    int err = PdbAddFolderMember(p, parentId <= 0 ? p->rootFolder : parentId, id);
    return err ? err : id;
}

// Counts logical and makefile folders except the includes folder. Directory and external folders
// do not count as a use. A folderId of -1 matches no folder, so then none is left out on its
// account.
int PdbIsInOtherFolder(PdbProject *p, int folderId, int objectId)
{
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder &f = p->folders[i];
        if ((f.flags & PDB_FOLDER_DELETED) || f.id == folderId || f.id == p->includesFolder ||
            (f.kind != PDB_FOLDER_LOGICAL && f.kind != PDB_FOLDER_MAKEFILE))
            continue;
        for (int k = 0; k < f.memberCount; k++)
            if (f.members[k] == objectId)
                return 1;
    }
    return 0;
}

int PdbIsUsedElsewhere(PdbProject *p, int folderId, int objectId)
{
    if (PdbIsInOtherFolder(p, folderId, objectId))
        return 1;
    switch (PdbIdKind(objectId)) {
    case PDB_KIND_TARGET:
        return PdbIsReferenced(p, objectId, 1);
    case PDB_KIND_MACRO: {
        // The unvisited flag read below is meaningful only after this pass has marked the macros.
        PdbMarkMacros(p);
        PdbMacro *m = PdbGetMacro(p, objectId);
        return m && !(m->flags & PDB_MACRO_UNVISITED);
    }
    case PDB_KIND_FILE:
        // A file counts as used, so taking it out of a folder does not delete its object.
        return 1;
    default:
        return 0;
    }
}

int PdbRemoveFolderMemberAt(PdbProject *p, int folderId, int n)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f)
        return PDB_ERR_BAD_ID;
    if (folderId == p->rootFolder) {
        // For the root folder the top-level order is the master copy. The member list is rebuilt
        // from it afterwards instead of being edited on its own.
        PdbRemoveTreeOrder(p, &n, 1);
        f = PdbGetFolder(p, folderId);
        free(f->members);
        f->members = static_cast<int *>(malloc((p->topLevelCount + 1) * sizeof(int)));
        if (p->topLevelCount)
            memcpy(f->members, p->topLevel, p->topLevelCount * sizeof(int));
        f->memberCount = p->topLevelCount;
        return 0;
    }
    if (n < 0 || n >= f->memberCount)
        return 0;
    int member = f->members[n];
    bool used = PdbIsUsedElsewhere(p, folderId, member);
    f = PdbGetFolder(p, folderId);
    // Closes the gap. With five members and n = 1, the three entries behind the removed one move
    // up.
    memmove(&f->members[n], &f->members[n + 1], (f->memberCount - n - 1) * sizeof(int));
    f->memberCount--;
    if (isDirectoryKind(f->kind)) {
        std::string name = pdbTake(PdbGetObjectName(p, member));
        // The name joins the patterns that later scans ignore, so the entry does not come back
        // until a full reload empties this list.
        appendString(f->removed, f->removedCount, lastComponent(name).c_str());
        f->flags |= PDB_FOLDER_HAS_REMOVED;
    }
    bool includes = folderId == p->includesFolder;
    PdbTarget *t = PdbGetTarget(p, member);
    bool includeFile = t && t->ruleKind == PDB_RULE_NAMED && t->targetClass == PDB_CLASS_SOURCE &&
                       (t->flags & PDB_TARGET_INCLUDE_FILE) && member != p->implicitDependencies;
    // Outside the includes folder the object is deleted when nothing else uses it. In the includes
    // folder the test is different: an include file goes even if it is used, and other members
    // stay.
    if ((!includes && !used) || (includes && includeFile))
        PdbDeleteObject(p, member);
    return 0;
}

// order[i] is the old position of the member that ends up at i, so {2, 0, 1} turns a, b, c into c,
// a, b. The order must be a permutation, as the checks cover just the length and the range.
int PdbReorderFolder(PdbProject *p, int folderId, const int *order, int n)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f || f->memberCount == 0 || f->memberCount != n)
        return 1;
    std::vector<int> old(f->members, f->members + n);
    // The whole order is checked before the first write, so a bad index leaves the list unchanged.
    for (int i = 0; i < n; i++)
        if (order[i] < 0 || order[i] >= n)
            return 1;
    for (int i = 0; i < n; i++)
        f->members[i] = old[order[i]];
    // The top-level array must follow the root's member list. Tree indexes start at 1 because 0
    // stands for no place.
    if (folderId == p->rootFolder && n == p->topLevelCount) {
        std::vector<int> top(p->topLevel, p->topLevel + n);
        for (int i = 0; i < n; i++) {
            p->topLevel[i] = top[order[i]];
            PdbSetTreeIndex(p, p->topLevel[i], i + 1);
        }
    }
    PdbQueueReorder(p, folderId, order, n);
    return 0;
}

static void dropDirectoryContents(PdbProject *p, int folderId)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f)
        return;
    // A copy is needed because deleting sub-folders changes records while the loop runs.
    std::vector<int> members(f->members, f->members + f->memberCount);
    for (int m : members) {
        PdbFolder *sub = PdbGetFolder(p, m);
        // A folder without an owner is itself the owner of what lies below it. Folder 7 without an
        // owner drops sub-folders owned by 7, and so does folder 8 if 7 owns it. Logical folders
        // are spared, and files merely lose their folder.
        if (sub && sub->owner == (f->owner > 0 ? f->owner : folderId) && sub->kind != PDB_FOLDER_LOGICAL)
            PdbDeleteFolder(p, m);
        else if (PdbGetFileName(p, m))
            PdbSetFileFolder(p, m, 0);
    }
}

int PdbDeleteFolder(PdbProject *p, int folderId)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f || folderId == p->rootFolder || folderId == p->includesFolder)
        return PDB_ERR_BAD_ID;
    if (f->kind == PDB_FOLDER_LOGICAL) {
        // A logical folder queues the removal of its members by position. The other kinds drop
        // their content directly.
        std::vector<int> positions;
        for (int i = 0; i < f->memberCount; i++)
            positions.push_back(i);
        PdbQueueRemoveChildren(p, folderId, positions.data(), (int)positions.size());
    } else {
        dropDirectoryContents(p, folderId);
    }
    // Dropping the content can run this function again for sub-folders, so the record is looked up
    // afresh before its fields are freed.
    f = PdbGetFolder(p, folderId);
    free(f->name);
    free(f->path);
    free(f->members);
    freeList(f->removed, f->removedCount);
    freeList(f->ignore, f->ignoreCount);
    freeList(f->exclude, f->excludeCount);
    freeList(f->include, f->includeCount);
    if (f->tags && pdbTagsHooks.runnerFree)
        pdbTagsHooks.runnerFree(f->tags);
    *f = PdbFolder{};
    // The slot stays in the array under its old id, since ids are made from array positions. The
    // deleted flag makes the loops over the folders pass it by.
    f->id = folderId;
    f->flags = PDB_FOLDER_DELETED;
    return 0;
}

// ---- scans ---------------------------------------------------------------------

namespace {

// State of one directory scan, handed to scanEntry as its closure. The ids gather in added and
// become the member list after the walk, so the folder looks empty while the scan runs.
struct Scan {
    PdbProject *p;
    int folderId;
    int ownerId;
    std::vector<std::string> ignore;
    PdbFolder *owner = nullptr;
    std::vector<int> added;
};

void scanEntry(const char *path, void *closure, const struct stat *st)
{
    Scan *s = static_cast<Scan *>(closure);
    PdbProject *p = s->p;
    std::string base = lastComponent(path);
    // These patterns are compared with the last component and apply to directories as well. The
    // exclude and include lists further down apply only to entries that are neither directories
    // nor makefiles.
    for (auto &pat : s->ignore)
        if (fnmatch(pat.c_str(), base.c_str(), 0) == 0)
            return;
    int kind = 0;
    std::string type;
    if (S_ISDIR(st->st_mode)) {
        kind = PDB_FOLDER_DIRECTORY;
    } else {
        // A type that is already recorded wins, and the editor is asked only when there is none.
        if (const char *known = PdbGetFileTypeByName(p, path))
            type = known;
        else if (pdbEditorHooks.chooseTargetTypes) {
            char *names[] = {const_cast<char *>(path)};
            const char *types[] = {nullptr};
            pdbEditorHooks.chooseTargetTypes(p->nodeClient, names, types, 1, 1);
            if (types[0])
                type = types[0];
        }
        // A makefile is shown as a folder, so it needs a folder record and not a file object.
        if (type == "MAKEFILE") {
            kind = PDB_FOLDER_MAKEFILE;
        } else {
            PdbFolder *o = PdbGetFolder(p, s->ownerId);
            if (o && isDirectoryKind(o->kind)) {
                // Exclude comes first, and a non-empty include list then has to match. With
                // exclude test* and include *.c, main.c is taken while test1.c and notes.txt are
                // left out.
                if (matchesAny(o->exclude, o->excludeCount, base.c_str()))
                    return;
                if (o->includeCount > 0 && !matchesAny(o->include, o->includeCount, base.c_str()))
                    return;
            }
        }
    }
    int id;
    if (kind) {
        // A folder known by kind, name and path is used again, so a repeated scan keeps its id.
        id = PdbFindFolder(p, kind, base.c_str(), path);
        if (id < 0) {
            PdbFolder *f = newFolder(p, base.c_str(), path, kind);
            if (!f)
                return;
            f->owner = s->ownerId;
            id = f->id;
        }
    } else {
        if (pdbCheckRuleName(base) != 0)
            return; // a name no makefile can hold is left out
        int count = 0;
        // A path that belongs to a target is shown as that target, the first one if there are
        // several, and gets no file object.
        int *ids = PdbFindTargets(p, path, &count);
        if (ids && count > 0) {
            id = ids[0];
        } else {
            // Asked before the object is created, because afterwards the answer would be yes for a
            // new file too. Only new files get a type and folder here, so known ones keep theirs.
            bool existed = PdbGetFileInfo(p, path) != nullptr;
            id = PdbAddFileObject(p, path);
            if (id < 0)
                return;
            if (!existed) {
                PdbSetFileInfo(p, path, base.c_str(), type.empty() ? nullptr : type.c_str(), -1);
                PdbSetFileFolder(p, id, s->ownerId);
            }
        }
    }
    s->added.push_back(id);
    if (s->added.size() % 11 == 0)
        PdbPoll(p);
}

} // namespace

int PdbScanDirectoryFolder(PdbProject *p, int folderId, int ownerId)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f || !isDirectoryKind(f->kind))
        return PDB_ERR_BAD_ID;
    f->memberCount = 0;
    // The old state of the flag is kept and restored at the end, so a scan within a larger load
    // does not end that load early. While the flag is set, mayChange keeps the scan from altering
    // side-file records.
    unsigned char bulk = p->stateFlags & PDB_STATE_BULK_LOAD;
    p->stateFlags |= PDB_STATE_BULK_LOAD;
    Scan s{p, folderId, ownerId, {}, nullptr, {}};
    for (int i = 0; i < f->ignoreCount; i++)
        s.ignore.emplace_back(f->ignore[i]);
    // Names that were taken out by hand are ignored like the folder's own patterns.
    for (int i = 0; i < f->removedCount; i++)
        s.ignore.emplace_back(f->removed[i]);
    std::string path = f->path ? f->path : "";
    PdbWalkDirectory(path.c_str(), scanEntry, &s, 1, 1);
    // The scan may have added folders and moved the array, so the earlier pointer is out of date.
    f = PdbGetFolder(p, folderId);
    free(f->members);
    f->members = static_cast<int *>(malloc((s.added.size() + 1) * sizeof(int)));
    for (size_t i = 0; i < s.added.size(); i++)
        f->members[i] = s.added[i];
    f->memberCount = (int)s.added.size();
    p->stateFlags = (p->stateFlags & ~PDB_STATE_BULK_LOAD) | bulk;
    return 0;
}

int PdbRefreshFolder(PdbProject *p, int folderId, int ownerId)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f || !isDirectoryKind(f->kind))
        return PDB_ERR_BAD_ID;
    int r = PdbScanDirectoryFolder(p, folderId, ownerId);
    f = PdbGetFolder(p, folderId);
    std::vector<int> members(f->members, f->members + f->memberCount);
    // The inserts wait until the member list is complete, because PdbQueueInsert reads positions
    // from it. Nothing here takes old nodes out of the tree.
    for (int m : members)
        PdbQueueInsert(p, folderId, m);
    return r;
}

// ---- special folders and the top level ------------------------------------------

int PdbEnsureIncludesFolder(PdbProject *p)
{
    if (p->layoutFlags & PDB_LAYOUT_NO_INCLUDES)
        return -1;
    // An existing folder is returned as it is, so the call can be repeated freely.
    if (PdbGetFolder(p, p->includesFolder))
        return p->includesFolder;
    PdbFolder *f = newFolder(p, "*** Includes ***", nullptr, PDB_FOLDER_LOGICAL);
    if (!f)
        return -1;
    f->flags = PDB_FOLDER_MEMBERS_NOT_WRITTEN | PDB_FOLDER_INCLUDES;
    p->includesFolder = f->id;
    PdbGetUniqueId(p, f->id);
    return p->includesFolder;
}

int PdbEnsureSpecialFolders(PdbProject *p)
{
    // The root must exist before PdbBuildTopLevel runs, which fills in its member list. The result
    // is the id of the includes folder, or -1 without one.
    if (!PdbGetFolder(p, p->rootFolder)) {
        PdbFolder *root = newFolder(p, ("Root of '" + std::string(p->projectName) + "'").c_str(), nullptr, 0);
        root->flags = PDB_FOLDER_NOT_WRITTEN | PDB_FOLDER_MEMBERS_NOT_WRITTEN;
        p->rootFolder = root->id;
    }
    return PdbEnsureIncludesFolder(p);
}

// Gathers the macros, targets and folders that belong at the top level, orders them by tree
// position and numbers them again from 1. In a fresh tree, objects without a position are let in
// as well and the order of gathering is kept.
int PdbBuildTopLevel(PdbProject *p)
{
    bool fresh = p->stateFlags & PDB_STATE_FRESH_TREE;
    std::vector<std::pair<int, int>> items; // (tree position, id)
    for (int i = 0; i < p->macroCount; i++) {
        PdbMacro &m = p->macros[i];
        // A tree macro without a position enters a fresh tree only when it is annotated and not
        // merely referred to. Macros and targets that come from an include file are left out in
        // both cases.
        if (!(m.flags & PDB_MACRO_DELETED) && pdbIsTreeMacro(&m) &&
            (m.treePos > 0 || (fresh && pdbMacroAnnotated(p, m.name) && !pdbMacroReferredOnly(p, &m))) &&
            !pdbFromInclude(p, m.id))
            items.push_back({m.treePos, m.id});
    }
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget &t = p->targets[i];
        if (!(t.recordFlags & PDB_TREC_DELETED) && (t.ruleKind == PDB_RULE_SINGLE || t.ruleKind == PDB_RULE_DOUBLE) &&
            (t.treeIndex > 0 || fresh) && !pdbFromInclude(p, t.id))
            items.push_back({t.treeIndex, t.id});
    }
    int folders = 0;
    for (int i = 0; i < p->folderCount; i++)
        if (!(p->folders[i].flags & PDB_FOLDER_DELETED) && p->folders[i].id != p->rootFolder)
            folders++;
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder &f = p->folders[i];
        if ((f.flags & PDB_FOLDER_DELETED) || f.id == p->rootFolder)
            continue;
        if (f.treePos > 0 || fresh) {
            items.push_back({f.treePos, f.id});
        } else if ((f.flags & PDB_FOLDER_INCLUDES) && !PdbIsInOtherFolder(p, -1, f.id)) {
            // The position lies past what was gathered so far: with 3 folders counted and 4 items
            // in the list it is 8. Setting fresh here also lets in the later folders without a
            // position and switches off the sort below.
            f.treePos = folders + (int)items.size() + 1;
            items.push_back({f.treePos, f.id});
            fresh = true;
            p->stateFlags |= PDB_STATE_FRESH_TREE;
        }
    }
    // When the tree is not fresh, every gathered item has a position above 0, so the comparison
    // orders them all. Equal positions keep macros before targets and targets before folders.
    if (!fresh)
        std::stable_sort(items.begin(), items.end(), [](auto &a, auto &b) {
            return a.first > 0 && b.first > 0 && a.first < b.first;
        });
    free(p->topLevel);
    p->topLevel = static_cast<int *>(malloc((items.size() + 1) * sizeof(int)));
    p->topLevelCount = (int)items.size();
    // Renumbering closes gaps, so the sorted positions 2, 5 and 9 become 1, 2 and 3.
    for (size_t i = 0; i < items.size(); i++) {
        p->topLevel[i] = items[i].second;
        PdbSetTreeIndex(p, items[i].second, (int)i + 1);
    }
    p->stateFlags &= ~PDB_STATE_FRESH_TREE;
    // The root's member list repeats the top-level order, which the tree walks and
    // PdbReorderFolder rely on.
    PdbFolder *root = PdbGetFolder(p, p->rootFolder);
    free(root->members);
    root->members = static_cast<int *>(malloc((items.size() + 1) * sizeof(int)));
    for (size_t i = 0; i < items.size(); i++)
        root->members[i] = items[i].second;
    root->memberCount = (int)items.size();
    return 0;
}

// Reads the text kept in the path field, once its words have been run through. For an external
// folder it is the path itself, and for other folders handled here it is a list of unique ids of
// members.
int PdbResolveFolderTexts(PdbProject *p)
{
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder *f = &p->folders[i];
        if ((f->flags & PDB_FOLDER_DELETED) || f->kind == PDB_FOLDER_DIRECTORY || f->kind == PDB_FOLDER_MAKEFILE ||
            !f->path)
            continue;
        int id = f->id;
        std::string text = f->path;
        struct Words {
            std::vector<std::string> list;
        } words;
        RunThroughWords(p, text.c_str(), [](PdbProject *, int, void *c, const char *w) -> int {
            static_cast<Words *>(c)->list.emplace_back(w);
            return 0;
        }, &words);
        f = PdbGetFolder(p, id);
        if (f->kind == PDB_FOLDER_EXTERNAL) {
            // A relative word is taken from the project directory. If there are several words the
            // last one remains, and without words the path keeps its text.
            for (auto &w : words.list) {
                std::string path = w[0] == '/' ? w : std::string(p->projectDir) + w;
                const char *n = PdbNormalizePath(path.c_str());
                free(f->path);
                f->path = strdup(n ? n : path.c_str());
            }
            f->memberCount = 0;
            continue;
        }
        for (auto &w : words.list) {
            // Base 0 accepts other notations too, so 0x1f is read as 31. A word that is no number
            // gives 0 and is passed over.
            long value = strtol(w.c_str(), nullptr, 0);
            if (value <= 0)
                continue;
            int object = PdbObjectOfUniqueId(p, (int)value);
            // Unknown ids and repeated members are left out. The list is extended directly,
            // without the queued changes and the loop check of PdbAddFolderMember.
            if (object > 0 && PdbFolderMemberIndex(p, id, object) < 0) {
                f = PdbGetFolder(p, id);
                int *grown = static_cast<int *>(realloc(f->members, (f->memberCount + 1) * sizeof(int)));
                if (grown) {
                    f->members = grown;
                    f->members[f->memberCount++] = object;
                }
            }
        }
        f = PdbGetFolder(p, id);
        free(f->path);
        // The text has served its purpose, and with no path left a second call skips this folder.
        f->path = nullptr;
    }
    return 0;
}

// ---- propagation into the project editor's tree ------------------------------------

int PdbQueueInsert(PdbProject *p, int parentId, int childId)
{
    PdbFolder *folder = PdbGetFolder(p, parentId);
    // A target shows a new object file that has no rule of its own as the
    // source it is made of, as the tree shows it when filled.
    int shown = childId;
    if (PdbTarget *t = PdbGetTarget(p, parentId) ? PdbGetTarget(p, childId) : nullptr)
        if (t->ruleKind == PDB_RULE_NAMED && t->targetClass == PDB_CLASS_OBJECT &&
            PdbGetTarget(p, t->data.object.source) && t->data.object.source != childId)
            shown = t->data.object.source;
    for (const Path &at : placesOf(p, parentId)) {
        queueInsertAt(p, at, shown);
        // Below a target or macro only the child's own node is inserted. Content below the child
        // is queued just for folders.
        if (!folder)
            continue;
        int index = PdbFolderMemberIndex(p, parentId, childId);
        if (index < 0)
            continue;
        // The content belongs under the child's node, whose position is its index in the member
        // list. If the parent is at [0, 3] and the child is member 2, the content goes to [0, 3,
        // 2].
        Path below = at;
        below.push_back(index);
        if (PdbGetFolder(p, childId))
            queueContent(p, below, childId, 0);
        else if (folder->kind == PDB_FOLDER_LOGICAL)
            for (int c : pdbChildrenOf(p, childId))
                queueInsertAt(p, below, c);
        folder = PdbGetFolder(p, parentId);
    }
    return 0;
}

int PdbQueueRename(PdbProject *p, int parentId, int childId, int position, const char *newName)
{
    std::vector<Path> places = placesOf(p, childId, false);
    // With a position given, the node at that position under each place of the parent is renamed
    // too, even if the walk did not report the child there. Places already found are not added
    // twice, so a node gets one rename.
    if (position >= 0)
        for (Path at : placesOf(p, parentId, false)) {
            at.push_back(position);
            bool known = false;
            for (auto &pl : places)
                known = known || pl == at;
            if (!known)
                places.push_back(at);
        }
    for (const Path &at : places) {
        PdbTreePath t = toTreePath(at);
        PdbQueueChange(p, PDB_CHANGE_RENAME, t, parentId, childId, newName);
        free(t);
    }
    return 0;
}

int PdbQueueReorder(PdbProject *p, int parentId, const int *order, int count)
{
    for (const Path &at : placesOf(p, parentId)) {
        PdbTreePath t = toTreePath(at);
        PdbQueueChange(p, PDB_CHANGE_REORDER, t, order, count);
        free(t);
    }
    return 0;
}

int PdbTreeDeleteEverywhere(PdbProject *p, int parentId, const int *positions, int n)
{
    // This calls the editor directly instead of queuing, so the nodes go at once. Without the hook
    // there is nothing to do.
    if (!pdbEditorHooks.treeDeleteChildren)
        return 0;
    if (n > 0) {
        for (const Path &at : placesOf(p, parentId)) {
            PdbTreePath t = toTreePath(at);
            pdbEditorHooks.treeDeleteChildren(p->nodeClient, t, positions, n, 1);
            free(t);
        }
        return 0;
    }
    for (Path at : placesOf(p, parentId)) {
        // Without positions the node itself is removed, which needs its parent's path. The place
        // [0, 3, 1] becomes position 1 under [0, 3], while the root, at [0], has no parent and is
        // skipped.
        if (at.size() < 2)
            continue;
        int position = at.back();
        at.pop_back();
        PdbTreePath t = toTreePath(at);
        pdbEditorHooks.treeDeleteChildren(p->nodeClient, t, &position, 1, 1);
        free(t);
    }
    return 0;
}

int PdbQueueRemoveFromFolders(PdbProject *p, int objectId)
{
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder &f = p->folders[i];
        if ((f.flags & PDB_FOLDER_DELETED) || f.kind != PDB_FOLDER_LOGICAL)
            continue;
        for (int k = 0; k < f.memberCount; k++)
            if (f.members[k] == objectId) {
                // Just the change is queued here, and the member list itself is not touched. One
                // entry per folder is enough, since PdbAddFolderMember does not add a member
                // twice.
                PdbQueueChange(p, PDB_CHANGE_REMOVE, f.id, k);
                break;
            }
    }
    return 0;
}

// ---- commands and paths -----------------------------------------------------------------

char *PdbFolderMakeCommand(PdbProject *p, int folderId, int memberId, const char *arguments)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f || f->kind == PDB_FOLDER_LOGICAL) {
        pdbError = PDB_ERR_BAD_ID;
        return nullptr;
    }
    // A member that is itself a folder gets the command for its own directory or makefile, without
    // a goal.
    if (memberId >= 0 && PdbGetFolder(p, memberId))
        return PdbFolderMakeCommand(p, memberId, -1, arguments);
    std::string args = arguments ? arguments : "";
    std::string path = f->path ? f->path : "";
    std::string dir = path;
    if (f->kind == PDB_FOLDER_MAKEFILE) {
        size_t slash = path.rfind('/');
        // The directory comes from the makefile's path: /src/Makefile gives /src, /Makefile gives
        // / and a bare Makefile gives the current directory.
        dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    }
    std::string goal = memberId >= 0 ? pdbTake(PdbGetObjectName(p, memberId)) : "";
    // An empty goal stays unquoted, as '' would reach make as an empty argument.
    std::string quotedGoal = goal.empty() ? "" : pdbShellQuote(goal);
    std::string cmd;
    if (f->kind == PDB_FOLDER_MAKEFILE) {
        // Paths and goal are quoted, but the arguments go in as they are so that they can hold
        // several words.
        cmd = "make -C " + pdbShellQuote(dir) + " -f " + pdbShellQuote(path) + " " + args + " " + quotedGoal;
    } else {
        const char *memberType = nullptr;
        if (memberId >= 0) {
            if (PdbGetFileName(p, memberId))
                memberType = PdbGetFileTypeName(p, memberId);
            else if (PdbTarget *t = PdbGetTarget(p, memberId))
                memberType = PdbTypeName(p, t->type);
        }
        // A member file of this type is not something to build but the makefile to read, so it
        // follows -f.
        if (memberType && strcmp(memberType, "MAKEFILE") == 0)
            cmd = "make -C " + pdbShellQuote(dir) + " -f " + quotedGoal + " " + args;
        else
            cmd = "make -C " + pdbShellQuote(dir) + " " + args + " " + quotedGoal;
    }
    return pdbStrdup(cmd);
}

int PdbShowPathInTree(PdbProject *p, const char *path)
{
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder &f = p->folders[i];
        if ((f.flags & PDB_FOLDER_DELETED) || f.kind != PDB_FOLDER_EXTERNAL || !f.path)
            continue;
        // The slash at the end keeps a folder at /src from claiming a path such as /srclib/a.c.
        std::string prefix = std::string(f.path) + "/";
        if (strncmp(path, prefix.c_str(), prefix.size()) != 0)
            continue;
        const char *rest = path + prefix.size();
        while (*rest == '/')
            rest++;
        if (!*rest)
            return PDB_ERR_GENERIC;
        std::string label = "/" + std::string(f.name) + "/" + rest;
        // Cuts off the last component, so the tree opens at the folder that holds the file. For a
        // folder named ext at /src, the path /src/lib/a.c gives /ext/lib.
        label.resize(label.rfind('/'));
        if (pdbEditorHooks.openTreePath)
            pdbEditorHooks.openTreePath(p->nodeClient, label.c_str());
        return 0;
    }
    return PDB_ERR_GENERIC;
}

// ---- includes folder, reloads, paths below a folder ----------------------------------

namespace {

bool isIncludeFileTarget(PdbProject *p, PdbTarget *t)
{
    return t->ruleKind == PDB_RULE_NAMED && t->targetClass == PDB_CLASS_SOURCE &&
           (t->flags & PDB_TARGET_INCLUDE_FILE) && t->id != p->implicitDependencies;
}

void emptyBelow(PdbProject *p, int folderId, int depth)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f || depth > 64)
        return;
    std::vector<int> members(f->members, f->members + f->memberCount);
    // The list is emptied before going down, so a folder that is reached again has no members left
    // and the recursion ends. Only counts change, and the member objects remain.
    f->memberCount = 0;
    for (int m : members)
        if (PdbGetFolder(p, m))
            emptyBelow(p, m, depth + 1);
}

} // namespace

int PdbMakeIncludesFolder(PdbProject *p, int folderId)
{
    if (p->layoutFlags & PDB_LAYOUT_NO_INCLUDES)
        return -1;
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f)
        return -1;
    free(f->name);
    f->name = strdup("*** Includes ***");
    // The flags are replaced and not added to, so earlier ones are lost. A previous includes
    // folder keeps its own record and flags.
    f->flags = PDB_FOLDER_MEMBERS_NOT_WRITTEN | PDB_FOLDER_INCLUDES;
    p->includesFolder = folderId;
    return folderId;
}

int PdbQueueIncludesRemoval(PdbProject *p, int objectId)
{
    if (PdbGetIncludesFolder(p) < 0)
        return 0;
    // Unlike PdbQueueRemoveFromFolders, this goes through folders of all kinds, directory folders
    // included.
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder &f = p->folders[i];
        if (f.flags & PDB_FOLDER_DELETED)
            continue;
        for (int k = 0; k < f.memberCount; k++)
            if (f.members[k] == objectId)
                PdbQueueChange(p, PDB_CHANGE_REMOVE, f.id, k);
    }
    return 0;
}

int PdbRefillIncludesFolder(PdbProject *p, int refresh)
{
    int inc = PdbGetIncludesFolder(p);
    if (inc < 0)
        return 0;
    if (!refresh) {
        PdbFolder *f = PdbGetFolder(p, inc);
        std::vector<int> positions;
        for (int i = 0; i < f->memberCount; i++)
            positions.push_back(i);
        // Only the tree forgets them here: the members stay include files.
        // An empty folder has nothing to forget (no positions would mean
        // the folder itself).
        if (!positions.empty())
            PdbTreeDeleteEverywhere(p, inc, positions.data(), (int)positions.size());
        // With the count at 0, PdbAddFolderMember takes the include files as new and queues their
        // inserts. The flush comes before that, so changes already waiting are handled before the
        // refill.
        f->memberCount = 0;
        PdbFlushChanges(p);
    }
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if ((t->recordFlags & PDB_TREC_DELETED) || !isIncludeFileTarget(p, t))
            continue;
        int id = t->id;
        PdbShowTargetInTree(p, id);
        // Files that are already members are passed over, so a call with refresh set adds just the
        // missing ones.
        PdbAddFolderMember(p, inc, id);
    }
    PdbFlushChanges(p);
    return 0;
}

int PdbShowTargetInTree(PdbProject *p, int targetId)
{
    PdbTarget *t = PdbGetTarget(p, targetId);
    if (!t)
        return PDB_ERR_BAD_ID;
    std::string path = pdbTake(pdbTargetStablePath(p, t));
    return PdbShowPathInTree(p, path.c_str());
}

int PdbDropDirectoryContents(PdbProject *p, int folderId)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f)
        return 0;
    // The path is copied first, as the folder's record may change while its content is dropped.
    std::string path = f->path ? f->path : "";
    dropDirectoryContents(p, folderId);
    // Remembered directory records below the path go as well.
    for (int i = 0; i < p->dirRecordCount; i++) {
        PdbFolderList &r = p->dirRecords[i];
        if (!r.path || path.empty() || strncmp(r.path, path.c_str(), path.size()) != 0)
            continue;
        free(r.path);
        // A null path marks the directory record as gone. Its slot stays in the array, and the
        // test above skips it next time.
        r.path = nullptr;
    }
    return 0;
}

int PdbReloadFolder(PdbProject *p, int folderId, int ownerId, int full)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f)
        return PDB_ERR_BAD_ID;
    // A full reload also forgets the names that were taken out by hand, so those entries can
    // appear again. Otherwise the scan keeps ignoring them.
    if (full) {
        emptyBelow(p, folderId, 0);
        f = PdbGetFolder(p, folderId);
        if (isDirectoryKind(f->kind)) {
            freeList(f->removed, f->removedCount);
            f->flags &= ~PDB_FOLDER_HAS_REMOVED;
        }
    }
    return PdbRefreshFolder(p, folderId, ownerId);
}

int PdbRetypeMakefileFolder(PdbProject *p, int folderId, const char *typeName)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f || f->kind != PDB_FOLDER_MAKEFILE)
        return PDB_ERR_BAD_ID;
    if (typeName && strcmp(typeName, "MAKEFILE") == 0)
        return 0;
    // Path, name and owner are copied because PdbDeleteFolder frees the record's texts at the end.
    // The file object that takes the folder's place is set up before that.
    std::string path = f->path ? f->path : f->name;
    std::string name = f->name;
    int owner = f->owner;
    int file = PdbAddFileObject(p, path.c_str());
    PdbSetFileInfo(p, path.c_str(), name.c_str(), typeName, -1);
    PdbSetFileFolder(p, file, owner);
    return PdbDeleteFolder(p, folderId);
}

char *PdbFolderMemberPaths(PdbProject *p, int folderId)
{
    if (!PdbGetFolder(p, folderId)) {
        pdbError = PDB_ERR_BAD_ID;
        return nullptr;
    }
    std::string text;
    bool working = PdbUsesWorkingDir(p);
    auto walk = [&](auto &self, int id, int depth) -> void {
        // The depth limit ends the recursion if folders form a loop.
        if (depth > 64)
            return;
        if (PdbFolder *f = PdbGetFolder(p, id)) {
            std::vector<int> members(f->members, f->members + f->memberCount);
            for (int m : members)
                self(self, m, depth + 1);
        } else if (PdbTarget *t = PdbGetTarget(p, id)) {
            // With a working directory in use, a target is given by its full path: the working
            // copy if it is flagged and its name is relative, else the stable path. Without one
            // the plain target name is enough.
            if (working) {
                std::string current = (t->flags & PDB_TARGET_WORKING) && t->name[0] != '/'
                                          ? std::string(p->workingDir) + t->name
                                          : pdbTake(pdbTargetStablePath(p, t));
                text += " " + pdbQuoteForCommand(current);
            } else {
                text += " " + pdbQuoteForCommand(t->name);
            }
        } else if (PdbGetFileName(p, id)) {
            // Files add to the text only when a working directory is in use.
            if (working)
                text += " " + pdbQuoteForCommand(pdbTake(PdbGetFileCurrentPath(p, id)));
        } else if (PdbMacro *m = PdbGetMacro(p, id)) {
            // The macro's value goes in unquoted because it may hold several words.
            text += " " + std::string(m->value ? m->value : "");
        }
    };
    walk(walk, folderId, 0);
    return pdbStrdup(text); // expanded with the command line it goes into
}
