// Folder lists of directory folders, adding folder entries, reading
// makefile folders, and merging another makefile into a project.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_merge.h"
#include "projectdb/pdb_sidefiles.h"
#include "projectdb/pdb_vpath.h"
#include "projectdb/pdb_workcopy.h"

namespace {

// Accepts null, so callers can pass the result of PdbGetFolder straight in and treat an unknown id
// and a folder of the wrong kind as the same error.
bool isDirectoryFolder(const PdbFolder *f)
{
    return f && (f->kind == PDB_FOLDER_DIRECTORY || f->kind == PDB_FOLDER_EXTERNAL);
}

// Grows the array by one slot per call. A list that starts as null with count 0 works because
// realloc then allocates. If the allocation fails, list and count keep their old values and the
// text is not added. Null text is stored as an empty string.
void appendCopy(char **&list, int &count, const char *text)
{
    char **grown = static_cast<char **>(realloc(list, (count + 1) * sizeof(char *)));
    if (!grown)
        return;
    list = grown;
    list[count++] = strdup(text ? text : "");
}

// Resets the pointer and the count as well as freeing, so appendCopy can start filling the same
// list again straight away.
void freeTexts(char **&list, int &count)
{
    for (int i = 0; i < count; i++)
        free(list[i]);
    free(list);
    list = nullptr;
    count = 0;
}

// Returns the part after the last slash: "src/lib/a.c" gives "a.c", "a.c" comes back unchanged,
// and a path ending in a slash gives an empty string.
std::string lastComponent(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Turns null into an empty string, so an unset name or path compares equal to an empty one and can
// be concatenated without a null check.
std::string same(const char *a)
{
    return a ? a : "";
}

} // namespace

// ---- folder lists --------------------------------------------------------------

void PdbLoadFolderLists(PdbProject *p)
{
    PdbFolderListCursor *cursor = PdbOpenFolderLists(p);
    if (!cursor)
        return;
    PdbFolderListRecord record;
    // The record is zeroed before the first read and again after each free, so no pointer from an
    // earlier record is left in it when the next one is read.
    memset(&record, 0, sizeof record);
    while (PdbNextFolderList(cursor, &record) == 0) {
        PdbReadRemovedEntries(cursor, &record);
        PdbFolderList *grown =
            static_cast<PdbFolderList *>(realloc(p->dirRecords, (p->dirRecordCount + 1) * sizeof(PdbFolderList)));
        if (grown) {
            p->dirRecords = grown;
            PdbFolderList &r = grown[p->dirRecordCount++];
            memset(&r, 0, sizeof r);
            r.kind = record.kind;
            // The strings are duplicated because PdbFreeFolderListRecord releases the record at
            // the end of this round, while the project's list lives on.
            r.name = record.name ? strdup(record.name) : nullptr;
            r.path = record.path ? strdup(record.path) : nullptr;
            for (int i = 0; i < record.removedCount; i++)
                appendCopy(r.removed, r.removedCount, record.removed[i]);
        }
        PdbFreeFolderListRecord(&record);
        memset(&record, 0, sizeof record);
    }
    PdbCloseFolderLists(cursor);
}

// Moves the stored removed names that match this folder into the folder itself and returns the
// folder's own array, which the caller must not free. The result is also null for a folder that
// exists but has no removed names, so null alone does not mean a bad id.
char **PdbTakeFolderList(PdbProject *p, int folderId, int *count)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f) {
        *count = 0;
        return nullptr;
    }
    for (int i = 0; i < p->dirRecordCount; i++) {
        PdbFolderList &r = p->dirRecords[i];
        // The taken mark makes repeated calls harmless: a record is added to a folder once, and
        // later calls return the list already built.
        if (r.taken || r.kind != f->kind || same(r.name) != same(f->name))
            continue;
        // Folders of kind PDB_FOLDER_DIRECTORY must match by path too, since two of them can share
        // a last component. For other kinds, kind and name decide.
        if (f->kind == PDB_FOLDER_DIRECTORY && same(r.path) != same(f->path))
            continue;
        for (int k = 0; k < r.removedCount; k++)
            appendCopy(f->removed, f->removedCount, r.removed[k]);
        r.taken = 1;
        f->flags |= PDB_FOLDER_HAS_REMOVED;
    }
    *count = f->removedCount;
    return f->removed;
}

// Joins the ignored and the removed names into one new array. The caller frees the array but not
// the strings, which still belong to the folder and go stale once its lists are changed. Null with
// count 0 means a bad id or nothing to skip.
char **PdbFolderSkipList(PdbProject *p, int folderId, int *count)
{
    *count = 0;
    int removed = 0;
    // A null list is ambiguous here, so the folder is looked up again: only a missing folder ends
    // the call, while one without removed names may still have ignored names.
    if (!PdbTakeFolderList(p, folderId, &removed) && !PdbGetFolder(p, folderId))
        return nullptr;
    PdbFolder *f = PdbGetFolder(p, folderId);
    std::vector<char *> all;
    for (int i = 0; i < f->ignoreCount; i++)
        all.push_back(f->ignore[i]);
    // Blank entries are slots that PdbUnremoveEntry has emptied; they still count in removedCount
    // and have to be passed over.
    for (int i = 0; i < f->removedCount; i++)
        if (f->removed[i] && *f->removed[i])
            all.push_back(f->removed[i]);
    if (all.empty())
        return nullptr;
    char **out = static_cast<char **>(malloc(all.size() * sizeof(char *)));
    std::copy(all.begin(), all.end(), out);
    *count = (int)all.size();
    return out;
}

// Adds one name to the folder's ignore list. The name is copied, and no check is made for one that
// is already there.
int PdbAddFolderIgnore(PdbProject *p, int folderId, const char *name)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!isDirectoryFolder(f) || !name)
        return pdbError = PDB_ERR_BAD_ID;
    appendCopy(f->ignore, f->ignoreCount, name);
    return 0;
}

// Records a member's name as removed, so PdbFolderSkipList reports it from then on. The name is
// resolved from the member id, so this has to run while that object can still be looked up.
int PdbRememberRemovedEntry(PdbProject *p, int folderId, int memberId)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    char *name = f ? PdbGetObjectName(p, memberId) : nullptr;
    if (!name)
        return pdbError = PDB_ERR_BAD_ID;
    // Fetched again so that no folder pointer is carried across the name lookup.
    f = PdbGetFolder(p, folderId);
    appendCopy(f->removed, f->removedCount, name);
    free(name);
    f->flags |= PDB_FOLDER_HAS_REMOVED;
    return 0;
}

// Takes a name back off the removed list by blanking its text in place. The slot and removedCount
// stay as they are, so readers of the list must skip empty strings. An unknown folder, a null name
// or a name not in the list changes nothing.
void PdbUnremoveEntry(PdbProject *p, int folderId, const char *name)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f || !name)
        return;
    for (int i = 0; i < f->removedCount; i++)
        if (f->removed[i] && strcmp(f->removed[i], name) == 0) {
            f->removed[i][0] = '\0';
            return;
        }
}

int PdbClearRemovedEntries(PdbProject *p, int folderId)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f)
        return pdbError = PDB_ERR_BAD_ID;
    freeTexts(f->removed, f->removedCount);
    return 0;
}

// Replaces both filter lists. A null array clears its list whatever its count says.
int PdbSetFolderFilters(PdbProject *p, int folderId, char **include, int includeCount, char **exclude,
                        int excludeCount)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!isDirectoryFolder(f))
        return pdbError = PDB_ERR_BAD_ID;
    // The old lists are freed before the new ones are copied, so the arguments must not point into
    // this folder's own filter arrays.
    freeTexts(f->include, f->includeCount);
    freeTexts(f->exclude, f->excludeCount);
    for (int i = 0; include && i < includeCount; i++)
        appendCopy(f->include, f->includeCount, include[i]);
    for (int i = 0; exclude && i < excludeCount; i++)
        appendCopy(f->exclude, f->excludeCount, exclude[i]);
    return 0;
}

// Empties the folder and, depth first, the directory folders inside it. The member objects
// themselves are not deleted.
int PdbClearFolderMembers(PdbProject *p, int folderId)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!isDirectoryFolder(f))
        return pdbError = PDB_ERR_BAD_ID;
    // The recursion works from a copy of the ids, and the folder is fetched again afterwards, so
    // nothing here depends on the folder record staying in place.
    std::vector<int> members(f->members, f->members + f->memberCount);
    for (int m : members)
        if (isDirectoryFolder(PdbGetFolder(p, m)))
            PdbClearFolderMembers(p, m);
    // Only the count is reset. The members array stays allocated and can be grown again by
    // realloc.
    PdbGetFolder(p, folderId)->memberCount = 0;
    return 0;
}

// ---- adding entries to directory folders ------------------------------------------------

int PdbAddFolderEntry(PdbProject *p, int folderId, const char *path, int entryKind, int mode, const char *typeName)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!isDirectoryFolder(f) || !path) {
        pdbError = PDB_ERR_BAD_ID;
        return -1;
    }
    std::string name = lastComponent(path);
    if (pdbCheckRuleName(name) != 0)
        return -1;
    // The entry lands directly under the folder: folder path "/proj/src" and path "/tmp/a.c" give
    // "/proj/src/a.c".
    std::string dest = same(f->path) + "/" + name;
    if (const char *n = PdbNormalizePath(dest.c_str()))
        dest = n;
    // A name added by hand must leave the removed list, or PdbFolderSkipList would go on reporting
    // it.
    PdbUnremoveEntry(p, folderId, name.c_str());
    int owner = PdbGetFolderOwner(p, folderId);
    // In place means nothing is copied: either mode 4 asks for that, or the normalized destination
    // is the given path. What is missing on disk is then created instead.
    bool inPlace = mode == 4 || dest == path;
    int entry = -1;
    struct stat st;
    if (entryKind == 'D') {
        if (inPlace) {
            if (stat(dest.c_str(), &st) != 0)
                PdbMakeDirs(dest.c_str());
        } else {
            // Cleared first so that the test after a failed copy sees only an error set by the
            // copy itself; without one, no detail text is added.
            pdbError = 0;
            if (PdbCopyTree(p, dest.c_str(), path, mode) != 0) {
                if (pdbError)
                    PdbAddErrorDetail("Can't copy target file into the project directory.");
                return -1;
            }
        }
        // A directory folder with this name and path is reused, so adding the same directory twice
        // gives the same id. Only a newly made record gets its kind and owner set.
        entry = PdbFindFolder(p, PDB_FOLDER_DIRECTORY, name.c_str(), dest.c_str());
        if (entry < 0) {
            entry = PdbNewFolderRecord(p, name.c_str(), nullptr, dest.c_str());
            if (entry < 0)
                return -1;
            PdbSetFolderKind(p, entry, PDB_FOLDER_DIRECTORY);
            PdbSetFolderOwner(p, entry, owner);
        }
    } else if (entryKind == 'P') {
        if (!inPlace) {
            if (stat(path, &st) != 0) {
                // errno is saved before anything else is called that could overwrite it.
                pdbError = errno;
                PdbAddErrorDetail("Can't access source file.");
                return -1;
            }
            if (stat(dest.c_str(), &st) == 0) {
                std::string q = "Destination ^b'" + dest + "'^b exists, overwrite?";
                if (PdbAskQuestion(p, q.c_str(), PDB_ASK_YES_NO) != PDB_ANSWER_YES) {
                    // A declined overwrite is not an error. Clearing pdbError lets the caller tell
                    // it from a failed copy, which returns -1 with pdbError set.
                    pdbError = 0;
                    return -1;
                }
            }
            if (PdbCopyFile(p, dest.c_str(), path, mode) < 0) {
                // Keeps the most specific cause available: the copy's own error, then errno, then
                // the generic code, so a failed copy does not return with pdbError 0.
                if (!pdbError)
                    pdbError = errno ? errno : PDB_ERR_GENERIC;
                PdbAddErrorDetail("Can't copy target file into the project directory.");
                return -1;
            }
        } else if (stat(dest.c_str(), &st) != 0) {
            // A file missing in place is created empty, and the descriptor is closed at once
            // because only its existence matters here.
            int fd = PdbCreateFile(dest.c_str());
            if (fd >= 0)
                close(fd);
        }
        entry = PdbAddFileObject(p, dest.c_str());
        if (entry < 0)
            return -1;
        PdbSetFileInfo(p, dest.c_str(), name.c_str(), typeName, 0);
        PdbSetFileFolder(p, entry, owner);
    } else {
        PdbAddErrorDetail("Creation of this object type isn't implemented yet.");
        pdbError = PDB_ERR_GENERIC;
        return -1;
    }
    PdbAddFolderMember(p, folderId, entry);
    return entry;
}

// Opens the makefile behind the folder as a project of its own, adds its live single and double
// colon targets to this project as file objects, and makes them members of the folder. The other
// project is freed again before returning.
int PdbReadMakefileFolder(PdbProject *p, int folderId)
{
    PdbFolder *f = PdbGetFolder(p, folderId);
    if (!f || f->kind != PDB_FOLDER_MAKEFILE || !f->path)
        return pdbError = PDB_ERR_BAD_ID;
    std::string path = f->path;
    size_t slash = path.rfind('/');
    // The directory for the opener: "Makefile" gives ".", "/Makefile" gives "/", and
    // "/a/b/Makefile" gives "/a/b". The root case is separate because cutting before a slash at
    // index 0 would leave an empty string.
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    PdbProject *other = PdbOpenProject(path.c_str(), dir.c_str(), nullptr, p->interruptProc, p->interruptClient);
    if (chdir(p->workingDir) != 0) {
        // the opener entered the other project's directory; best effort back
    }
    // Looked up again so that no folder pointer is held across the opening of another project.
    f = PdbGetFolder(p, folderId);
    if (!other) {
        // An unreadable makefile leaves the folder empty rather than showing members from an
        // earlier read.
        f->memberCount = 0;
        PdbAddErrorDetail("\nCan't parse this makefile\n");
        return pdbError = PDB_ERR_GENERIC;
    }
    for (int i = 0; i < other->targetCount; i++) {
        PdbTarget *t = &other->targets[i];
        if ((t->recordFlags & PDB_TREC_DELETED) || (t->ruleKind != PDB_RULE_SINGLE && t->ruleKind != PDB_RULE_DOUBLE))
            continue;
        std::string stable = pdbTake(pdbTargetStablePath(other, t));
        int id = PdbAddFileObject(p, stable.c_str());
        if (id < 0)
            continue;
        PdbSetFileInfo(p, stable.c_str(), t->name, nullptr, -1);
        // Skips ids already in the folder, so reading the makefile again does not list a target
        // twice.
        if (PdbFolderMemberIndex(p, folderId, id) < 0) {
            f = PdbGetFolder(p, folderId);
            int *grown = static_cast<int *>(realloc(f->members, (f->memberCount + 1) * sizeof(int)));
            if (grown) {
                f->members = grown;
                f->members[f->memberCount++] = id;
            }
        }
    }
    PdbFreeProject(other);
    return 0;
}

// ---- merge ---------------------------------------------------------------------

int PdbSameText(const char *a, const char *b)
{
    auto squeeze = [](const char *s) {
        std::string out;
        for (; s && *s; s++) {
            if (*s == '\\' && s[1] == '\n') {
                s++;
                continue;
            }
            if (!pdbIsBlank(*s))
                out += *s;
        }
        return out;
    };
    return squeeze(a) == squeeze(b) ? 1 : 0;
}

// Says whether a merge may touch this macro. The listed names and hidden names are left as they
// are in this project, whatever the other one holds.
int PdbIsMergeableMacro(const char *name)
{
    static const char *const never[] = {"IDE_MAKE_DEPEND", "PROJECT_DIR", "IDE_WORKING_DIR", "IDE_ALL_SRCS",
                                        "IDE_PROJECT_TOOLS", "IDE_RCS_TYPE"};
    if (!name || pdbIsHiddenName(name))
        return 0;
    for (const char *n : never)
        if (strcmp(n, name) == 0)
            return 0;
    return 1;
}

namespace {

struct Match {
    int id = -1;   // the target of the other project
    int score = 4; // 0 same, +1 prerequisites differ, +2 commands differ; 4 none
};

// Names are kept in dependency order, and bestMatch compares the vectors directly, so the same
// names in another order count as a difference.
std::vector<std::string> dependencyNames(PdbProject *p, PdbTarget *t)
{
    std::vector<std::string> names;
    for (int i = 0; i < t->depCount; i++)
        names.push_back(pdbTake(PdbGetObjectName(p, t->deps[i])));
    return names;
}

// Targets of other kinds, such as PDB_RULE_NAMED ones, are not merged on their own; they come over
// as dependencies through bringDependency.
bool isRule(const PdbTarget *t)
{
    return t->ruleKind == PDB_RULE_SINGLE || t->ruleKind == PDB_RULE_DOUBLE;
}

// Deleted targets keep their slot in the target array, so loops over it have to test this first.
bool live(const PdbTarget *t)
{
    return !(t->recordFlags & PDB_TREC_DELETED);
}

// Finds the target in the other project that has the same name and differs least. Without a
// candidate, or with a mismatched rule kind, it returns id -1 and score 4. Names are compared
// across projects because ids mean something only within their own.
Match bestMatch(PdbProject *p, int id, PdbProject *other)
{
    Match best;
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return best;
    std::vector<std::string> mine = dependencyNames(p, t);
    std::string name = t->name;
    int n = 0;
    int *found = PdbFindTargets(other, name.c_str(), &n);
    std::vector<int> candidates(found, found + n);
    std::sort(candidates.begin(), candidates.end());
    for (int c : candidates) {
        PdbTarget *o = PdbGetTarget(other, c);
        t = PdbGetTarget(p, id);
        if (!o || name != o->name)
            continue;
        int score;
        // A different rule kind rules a candidate out, except that a PDB_RULE_NAMED target on the
        // other side may still match.
        if (o->ruleKind != t->ruleKind && o->ruleKind != PDB_RULE_NAMED) {
            score = 4;
        } else {
            score = 0;
            if (dependencyNames(other, o) != mine)
                score += 1;
            if (!PdbSameText(t->commands, o->commands))
                score += 2;
        }
        // Strictly smaller, with candidates sorted by id, so the lowest id wins a tie. A score of
        // 4 cannot replace the initial 4, which leaves id at -1.
        if (score < best.score) {
            best.id = c;
            best.score = score;
        }
    }
    return best;
}

// Makes a target here with the other target's name, texts and rule kind.
int copyTarget(PdbProject *p, PdbTarget *o)
{
    PdbTarget *t = PdbCreateTargets(p, pdbRuleWord(o->name).c_str(), o->prerequisites, o->commands, o->ruleKind);
    return t ? t->id : -1;
}

// A dependency brought over from the other project, linked into owner.
int bringDependency(PdbProject *p, PdbProject *other, int depId, int owner)
{
    PdbTarget *o = PdbGetTarget(other, depId);
    if (!o)
        return -1;
    std::string pre = pdbTake(PdbTrim(o->prerequisites ? o->prerequisites : ""));
    int id = copyTarget(p, o);
    if (id < 0)
        return -1;
    // A named target with prerequisites is taken as an object built from a source. For "a.o" with
    // prerequisites "a.c", the source target "a.c" is made too, becomes the only dependency of
    // "a.o", and is queued for insertion into the owner.
    if (o->ruleKind == PDB_RULE_NAMED && !pre.empty()) {
        PdbTarget *source = PdbCreateTargets(p, pre.c_str(), nullptr, nullptr, PDB_RULE_NAMED);
        if (source) {
            if (source->targetClass == PDB_CLASS_PLAIN)
                source->targetClass = PDB_CLASS_SOURCE;
            PdbUpdateProjectFileFlag(p, source);
            int sourceId = source->id;
            // Fetched by id because creating the source target may have moved the target records.
            PdbTarget *t = PdbGetTarget(p, id);
            t->targetClass = PDB_CLASS_OBJECT;
            t->data.object.source = sourceId;
            t->data.object.linkedInto = owner;
            free(t->deps);
            t->deps = static_cast<int *>(malloc(sizeof(int)));
            t->deps[0] = sourceId;
            t->depCount = 1;
            PdbQueueInsert(p, owner, sourceId);
        }
    }
    return id;
}

void rebuildPrerequisites(PdbProject *p, int id)
{
    if (PdbTarget *t = PdbGetTarget(p, id))
        PdbRebuildPrerequisites(p, t, 0);
}

// Makes the dependencies of a equal to those of b. Example: ours [a, b, c], theirs [c, d, a].
// Position 1 is removed, [a, c] is kept, d is brought over, giving [a, c, d]; the final order [1,
// 2, 0] turns that into [c, d, a].
void mergeDependencies(PdbProject *p, int a, PdbProject *other, int b)
{
    PdbTarget *ta = PdbGetTarget(p, a), *tb = PdbGetTarget(other, b);
    if (ta->ruleKind == PDB_RULE_NAMED && tb->ruleKind == PDB_RULE_NAMED)
        return;
    if (tb->depCount == 0) {
        std::vector<int> all;
        for (int i = 0; i < ta->depCount; i++)
            all.push_back(i);
        PdbTreeDeleteEverywhere(p, a, all.data(), (int)all.size());
        ta = PdbGetTarget(p, a);
        ta->depCount = 0;
        rebuildPrerequisites(p, a);
        return;
    }
    // The id kind is part of the key, so a macro and a target with the same text are not taken for
    // each other. Ids cannot serve as keys, since the two projects number their objects
    // separately.
    auto key = [](PdbProject *q, int id) { return std::to_string(PdbIdKind(id)) + ":" + pdbTake(PdbGetObjectName(q, id)); };
    std::vector<std::string> theirs;
    for (int i = 0; i < tb->depCount; i++)
        theirs.push_back(key(other, tb->deps[i]));
    std::vector<int> kept, removedPositions;
    std::vector<std::string> keptKeys;
    std::vector<int> deps(ta->deps, ta->deps + ta->depCount);
    for (size_t i = 0; i < deps.size(); i++) {
        std::string k = key(p, deps[i]);
        if (std::find(theirs.begin(), theirs.end(), k) != theirs.end()) {
            kept.push_back(deps[i]);
            keptKeys.push_back(k);
        } else {
            removedPositions.push_back((int)i);
        }
    }
    // Positions refer to the list as it was read above, so the removals are flushed before the new
    // list is built.
    if (!removedPositions.empty()) {
        PdbTreeDeleteEverywhere(p, a, removedPositions.data(), (int)removedPositions.size());
        PdbFlushChanges(p);
    }
    std::vector<int> brought;
    std::vector<std::string> broughtKeys;
    tb = PdbGetTarget(other, b);
    std::vector<int> bdeps(tb->deps, tb->deps + tb->depCount);
    for (size_t i = 0; i < bdeps.size(); i++) {
        if (std::find(keptKeys.begin(), keptKeys.end(), theirs[i]) != keptKeys.end())
            continue;
        int d = bdeps[i], id = -1;
        // A dependency is either a target or a macro. One that is neither, or that can't be
        // created here, keeps id -1 and is left out of the list.
        if (PdbGetTarget(other, d)) {
            id = bringDependency(p, other, d, a);
        } else if (PdbMacro *m = PdbGetMacro(other, d)) {
            id = PdbSetMacro(p, m->name, m->value ? m->value : "");
            if (id >= 0)
                PdbQueueInsert(p, a, id);
        }
        if (id >= 0) {
            brought.push_back(id);
            broughtKeys.push_back(theirs[i]);
        }
    }
    ta = PdbGetTarget(p, a);
    std::vector<int> list = kept;
    list.insert(list.end(), brought.begin(), brought.end());
    std::vector<std::string> listKeys = keptKeys;
    listKeys.insert(listKeys.end(), broughtKeys.begin(), broughtKeys.end());
    // The array is replaced as a whole. The extra slot keeps the allocation size above zero when
    // the list is empty.
    free(ta->deps);
    ta->deps = static_cast<int *>(malloc((list.size() + 1) * sizeof(int)));
    std::copy(list.begin(), list.end(), ta->deps);
    ta->depCount = (int)list.size();
    rebuildPrerequisites(p, a);
    // Reorder to the other project's order.
    std::vector<int> order;
    for (auto &k : theirs) {
        auto it = std::find(listKeys.begin(), listKeys.end(), k);
        if (it != listKeys.end())
            order.push_back((int)(it - listKeys.begin()));
    }
    // The lengths differ when theirs repeats a name we kept: ours [a], theirs [a, a] gives a list
    // of one but an order of two, and then the order is left alone.
    if (order.size() == list.size())
        PdbReorderChildren(p, a, order.data(), (int)order.size());
}

// Copies a target that has no counterpart here, along with the targets it depends on. Returns the
// new id, or -1 if it can't be created.
int takeTarget(PdbProject *p, PdbProject *other, int b)
{
    PdbTarget *o = PdbGetTarget(other, b);
    int id = copyTarget(p, o);
    if (id < 0)
        return -1;
    o = PdbGetTarget(other, b);
    std::vector<int> bdeps(o->deps, o->deps + o->depCount);
    std::vector<int> list;
    for (int d : bdeps)
        if (PdbGetTarget(other, d)) {
            int made = bringDependency(p, other, d, id);
            if (made >= 0)
                list.push_back(made);
        }
    // The copied dependencies still need ids of this project, so the array is rebuilt from the ids
    // just made, and the prerequisites text is then regenerated from it.
    PdbTarget *t = PdbGetTarget(p, id);
    free(t->deps);
    t->deps = static_cast<int *>(malloc((list.size() + 1) * sizeof(int)));
    std::copy(list.begin(), list.end(), t->deps);
    t->depCount = (int)list.size();
    rebuildPrerequisites(p, id);
    return id;
}

// Two parallel arrays: words[i] is the text and ids[i] the object it names in the project the
// words were read from.
struct WordObjects {
    std::vector<std::string> words;
    std::vector<int> ids;
};

// Splits a macro value into words with their objects. It is not a pure read: a word without an
// object gets a file object in p. The lambda captures nothing and receives the result through the
// context pointer.
WordObjects macroWords(PdbProject *p, const char *value)
{
    WordObjects w;
    RunThroughWords(p, value ? value : "", [](PdbProject *q, int id, void *c, const char *word) -> int {
        auto *wo = static_cast<WordObjects *>(c);
        if (id < 0) {
            while (*word == ' ' || *word == '\t')
                word++;
            id = PdbAddFileObject(q, word);
        }
        wo->words.emplace_back(word);
        wo->ids.push_back(id);
        return 0;
    }, &w);
    return w;
}

void mergeMacroWords(PdbProject *p, int id, PdbProject *other, PdbMacro *theirs)
{
    // A copy, since reading the words can add objects to the project.
    std::string ourValue = same(PdbGetMacro(p, id)->value);
    WordObjects mine = macroWords(p, ourValue.c_str());
    WordObjects them = macroWords(other, theirs->value);
    auto key = [](int objectId, const std::string &word) { return std::to_string(PdbIdKind(objectId)) + ":" + word; };
    if (them.words.empty()) {
        std::vector<int> all;
        for (size_t i = 0; i < mine.words.size(); i++)
            all.push_back((int)i);
        PdbTreeDeleteEverywhere(p, id, all.data(), (int)all.size());
        PdbDefineMacro(PdbGetMacro(p, id)->name, "", 0, p);
        return;
    }
    std::vector<std::string> theirKeys;
    for (size_t i = 0; i < them.words.size(); i++)
        theirKeys.push_back(key(them.ids[i], them.words[i]));
    std::vector<int> gone;
    std::vector<std::string> keptKeys;
    for (size_t i = 0; i < mine.words.size(); i++) {
        std::string k = key(mine.ids[i], mine.words[i]);
        if (std::find(theirKeys.begin(), theirKeys.end(), k) == theirKeys.end())
            gone.push_back((int)i);
        else
            keptKeys.push_back(k);
    }
    if (!gone.empty()) {
        // Deleted and flushed while the macro still has its old value, because the positions in
        // gone count the old words.
        PdbTreeDeleteEverywhere(p, id, gone.data(), (int)gone.size());
        PdbFlushChanges(p);
    }
    // Copied because the name belongs to the very macro record that is being redefined.
    std::string name = PdbGetMacro(p, id)->name;
    PdbDefineMacro(name.c_str(), theirs->value ? theirs->value : "", 0, p);
    for (size_t i = 0; i < them.words.size(); i++) {
        if (std::find(keptKeys.begin(), keptKeys.end(), theirKeys[i]) != keptKeys.end())
            continue;
        int object = -1;
        if (PdbTarget *o = PdbGetTarget(other, them.ids[i])) {
            // An existing rule target of that name is reused; a copy is made only when there is
            // none.
            PdbTarget *here = PdbFindRuleTarget(p, o->name);
            object = here ? here->id : copyTarget(p, o);
        } else if (PdbMacro *m = PdbGetMacro(other, them.ids[i])) {
            object = PdbSetMacro(p, m->name, m->value ? m->value : "");
        } else {
            object = PdbAddFileObject(p, them.words[i].c_str());
        }
        if (object >= 0)
            PdbQueueInsert(p, id, object);
    }
    std::vector<int> order;
    for (size_t i = 0; i < them.words.size(); i++)
        order.push_back((int)i);
    PdbQueueReorder(p, id, order.data(), (int)order.size());
}

// Brings the freshly opened project into a comparable state: conversions, suffix rules, target
// files and dependencies are settled before bestMatch compares dependency names.
void normalizeForMerge(PdbProject *p, PdbProject *other)
{
    // When this project has conversions of its own, the other one gets the same set; otherwise it
    // derives them from its own rules.
    if (p->conversionGraph && p->conversionGraph->listCount > 0)
        PdbCopyConversions(p, other);
    else
        PdbBuildConversionsFromRules(other);
    PdbApplyProjectSuffixRules(other);
    // Files are resolved in a pass of their own, so the dependency pass starts only when this is
    // done for the whole array. The count is read anew each round, which also covers targets added
    // on the way.
    for (int i = 0; i < other->targetCount; i++)
        if (live(&other->targets[i]))
            PdbResolveTargetFiles(other, other->targets[i].id);
    for (int i = 0; i < other->targetCount; i++)
        if (live(&other->targets[i])) {
            PdbResolveDependencies(other, other->targets[i].id);
            PdbCheckTargetLoop(other, other->targets[i].id, nullptr);
        }
    PdbMarkMacros(other);
}

// Asks for the types of targets the merge has added. New ones are recognised by lacking
// PDB_TREC_SCRATCH, which PdbMergeProject sets on the targets present before the merge.
void typeNewTargets(PdbProject *p)
{
    std::vector<int> ids;
    std::vector<std::string> names;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (live(t) && !(t->recordFlags & PDB_TREC_SCRATCH)) {
            ids.push_back(t->id);
            names.push_back(t->name);
        }
    }
    if (ids.empty())
        return;
    std::vector<char *> nameArgs;
    // The pointers refer to strings inside names, so names must not change from here on.
    for (auto &n : names)
        nameArgs.push_back(const_cast<char *>(n.c_str()));
    std::vector<const char *> types(ids.size(), nullptr);
    if (PdbAskTypes(p, nameArgs.data(), types.data(), (int)ids.size()) != 0)
        return;
    for (size_t i = 0; i < ids.size(); i++) {
        // A target left without a type in the joint question is asked about singly, and falls back
        // to "ANY" if that gives nothing either.
        const char *type = types[i] ? types[i] : PdbAskType(p, names[i].c_str());
        std::string chosen = type ? type : "ANY";
        PdbSetObjectType(p, ids[i], chosen.c_str());
    }
}

} // namespace

// Makes this project follow another makefile: missing macros are added, our targets are compared
// with theirs, unmatched ones are taken over, macros are brought in line, and the root folder is
// reordered. On success, removed and count hold file names the caller owns; on an early error they
// are null and 0.
int PdbMergeProject(PdbProject *p, const char *path, char ***removed, int *count)
{
    *removed = nullptr;
    *count = 0;
    if (!path || !*path)
        return pdbError = PDB_ERR_PARSE;
    // "/mk" gives "/", "sub/mk" gives "sub", and a bare "mk" gives the current directory, which is
    // then also put in front of the name.
    std::string dir;
    const char *slash = strrchr(path, '/');
    if (slash) {
        dir = slash == path ? "/" : std::string(path, slash - path);
    } else {
        char cwd[PDB_PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return pdbError = PDB_ERR_GENERIC;
        dir = cwd;
    }
    std::string full = slash ? std::string(path) : dir + "/" + path;
    PdbProject *other = PdbOpenProject(full.c_str(), dir.c_str(), nullptr, p->interruptProc, p->interruptClient);
    if (chdir(p->workingDir) != 0) {
        // the opener entered the other directory; stay there when ours is gone
    }
    if (!other)
        return pdbError = PDB_ERR_PARSE;
    normalizeForMerge(p, other);
    PdbClearExpansionCache(p);
    PdbTakeConversions(p, other);

    // Macros known only to the other project are added first. They then have equal values on both
    // sides, so the later macro pass passes over them.
    for (int i = 0; i < other->macroCount; i++) {
        PdbMacro *m = &other->macros[i];
        if ((m->flags & PDB_MACRO_DELETED) || !PdbIsMergeableMacro(m->name) || PdbFindMacro(p, m->name))
            continue;
        std::string name = m->name, value = m->value ? m->value : "";
        if (m->flags & PDB_MACRO_SHOWN)
            PdbAddMacroToFolder(p, name.c_str(), value.c_str(), p->rootFolder);
        else
            PdbSetMacro(p, name.c_str(), value.c_str());
    }

    // Marks the targets that exist before the merge. Whatever lacks the mark afterwards is new,
    // which typeNewTargets and the root folder step rely on; the mark is cleared at the end.
    for (int i = 0; i < p->targetCount; i++)
        p->targets[i].recordFlags |= PDB_TREC_SCRATCH;

    std::vector<int> matchedThere; // targets of the other project matched with score < 3
    // The count is fixed beforehand, because merging dependencies can append targets that must not
    // be compared themselves.
    int ourCount = p->targetCount;
    for (int i = 0; i < ourCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (!live(t) || !isRule(t))
            continue;
        int id = t->id;
        Match m = bestMatch(p, id, other);
        bool drop = false;
        // Scores 0 to 2 keep our target and adapt at most one side of it: bit 2 replaces the
        // commands, bit 1 merges the dependencies. With 3 both differ, so ours is dropped unasked
        // and theirs, not being in matchedThere, is taken over below. With 4 the user decides.
        if (m.score < 3) {
            matchedThere.push_back(m.id);
            PdbTarget *o = PdbGetTarget(other, m.id);
            if (m.score & 2) {
                PdbTarget *t = PdbGetTarget(p, id);
                free(t->commands);
                t->commands = strdup(o->commands ? o->commands : "");
                PdbInvalidateMacroMarks(p);
            }
            if (m.score & 1)
                mergeDependencies(p, id, other, m.id);
        } else if (m.score == 3) {
            drop = true;
        } else {
            std::string q = "There is no target ^b'" + std::string(PdbGetTarget(p, id)->name) +
                            "'^b in the file the merge is from.\nDelete this target and files?";
            drop = PdbAskQuestion(p, q.c_str(), PDB_ASK_YES_NO) == PDB_ANSWER_YES;
        }
        if (drop) {
            // The files are listed first, while the target is still in its folders and its
            // dependencies are in place.
            PdbListTargetFiles(p, PdbGetTarget(p, id), removed, count);
            PdbQueueRemoveFromFolders(p, id);
            PdbFlushChanges(p);
        }
    }

    for (int i = 0; i < other->targetCount; i++) {
        PdbTarget *o = &other->targets[i];
        if (!live(o) || !isRule(o))
            continue;
        if (std::find(matchedThere.begin(), matchedThere.end(), o->id) != matchedThere.end())
            continue;
        takeTarget(p, other, o->id);
    }

    // Here too the count is fixed, so macros added during this pass are not visited.
    int macroCount = p->macroCount;
    for (int i = 0; i < macroCount; i++) {
        PdbMacro *m = &p->macros[i];
        if ((m->flags & PDB_MACRO_DELETED) || !PdbIsMergeableMacro(m->name))
            continue;
        int id = m->id;
        std::string name = m->name;
        PdbMacro *theirs = PdbFindMacro(other, name.c_str());
        if (theirs) {
            // Values that differ only in spacing or line wrapping are left as we have them.
            if (PdbSameText(m->value, theirs->value))
                continue;
            // Shown macros have entries in the folder tree and need a merge word by word; for the
            // others, replacing the value is enough.
            if (m->flags & PDB_MACRO_SHOWN)
                mergeMacroWords(p, id, other, theirs);
            else
                PdbDefineMacro(name.c_str(), theirs->value ? theirs->value : "", 0, p);
        } else {
            if (m->flags & PDB_MACRO_SHOWN) {
                // The macro must be out of the folders, and that change flushed, before it is
                // deleted, or the queued removal would refer to an id that is gone.
                PdbQueueRemoveFromFolders(p, id);
                PdbFlushChanges(p);
            }
            PdbDeleteMacroById(p, id);
        }
    }

    typeNewTargets(p);
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (live(t) && !(t->recordFlags & PDB_TREC_SCRATCH) && isRule(t)) {
            PdbGetUniqueId(p, t->id);
            PdbAddFolderMember(p, p->rootFolder, t->id);
        }
    }

    // Root members with an exact match follow the other project's order.
    PdbFlushChanges(p);
    if (PdbFolder *root = PdbGetFolder(p, p->rootFolder)) {
        std::vector<int> members(root->members, root->members + root->memberCount);
        std::vector<std::pair<int, int>> keyed; // (slot there, position here)
        for (size_t k = 0; k < members.size(); k++)
            if (PdbGetTarget(p, members[k])) {
                Match m = bestMatch(p, members[k], other);
                if (m.score == 0)
                    keyed.push_back({PdbIdIndex(m.id), (int)k});
            }
        // The positions are collected before sorting, so they stay in rising order. Example:
        // members [A, B, C, D], where A, C and D match slots 7, 2 and 5. Positions are [0, 2, 3],
        // the sorted members are C, D, A, and order becomes [2, 1, 3, 0]: B stays put and the
        // others swap places.
        std::vector<int> positions;
        for (auto &kp : keyed)
            positions.push_back(kp.second);
        std::stable_sort(keyed.begin(), keyed.end());
        std::vector<int> order(members.size());
        for (size_t k = 0; k < members.size(); k++)
            order[k] = (int)k;
        for (size_t k = 0; k < keyed.size(); k++)
            order[positions[k]] = keyed[k].second;
        bool changed = false;
        for (size_t k = 0; k < order.size(); k++)
            changed = changed || order[k] != (int)k;
        if (changed)
            PdbReorderFolder(p, p->rootFolder, order.data(), (int)order.size());
    }
    PdbFlushChanges(p);
    PdbFreeProject(other);

    char **garbage = nullptr;
    int garbageCount = 0;
    PdbCollectGarbageTargets(p, &garbage, &garbageCount);
    for (int i = 0; i < garbageCount; i++) {
        char **grown = static_cast<char **>(realloc(*removed, (*count + 1) * sizeof(char *)));
        if (grown) {
            *removed = grown;
            // The string itself moves into the caller's list, so only the garbage array is freed
            // afterwards. If the list can't grow, the string is freed instead.
            grown[(*count)++] = garbage[i];
        } else {
            free(garbage[i]);
        }
    }
    free(garbage);
    if (*count > 1) {
        std::sort(*removed, *removed + *count, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
        if ((p->tagsFlags & PDB_TAGS_REMOVE_REMOVED) && pdbTagsHooks.removeFiles)
            pdbTagsHooks.removeFiles(p, *removed, *count);
    }
    for (int i = 0; i < p->targetCount; i++)
        p->targets[i].recordFlags &= ~PDB_TREC_SCRATCH;
    PdbUpdate(p);
    return 0;
}
