// The project record: identifiers, errors, unique ids, top-level order and
// the procedures the project editor hands in.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_layout.h"
#include "projectdb/pdb_vpath.h"

// Holds the process-wide error state and the basic services on a project record: creating and
// freeing it, looking up its objects by id, handing out unique ids and keeping the top-level
// order. An object id carries a kind and an array index; the lookups check both before they give a
// pointer into the project's arrays, and the name, existence and tree index functions build on
// them. Failed lookups set pdbError, while a separate detail text gathers until PdbErrorText joins
// it to the message and clears it. Unique ids live in one pair array that is searched in both
// directions and re-sorted as the direction changes.
int pdbError;
PdbEditorHooks pdbEditorHooks;
// Static storage starts zeroed, so runnerFree is NULL until someone sets it; PdbFreeProject tests
// it before each call.
PdbTagsHooks pdbTagsHooks;

// Owned here and allocated with malloc: PdbAddErrorDetail replaces it, PdbClearErrorDetail frees
// it.
static char *errorDetail; // process-wide, NULL when empty

// The order must follow enum PdbErrorCode, because the index is the code minus 512: 514 takes
// entry 2, "Bad target id passed to function". A new code needs its text here and a wider range
// test in PdbErrorText.
static const char *const errorTexts[] = {
    "Can't parse makefile",
    "Double target with one colon",
    "Bad target id passed to function",
    "Unknown suffixes conversion",
    "There is a loop in macro definitions",
    "There is a loop in targets",
    "Unrelevant file type for the operation",
    "Interrupted by user",
    "Duplicating of the word in the macro",
    "Error",
};

// Returns new text for the caller to free and uses up the stored detail, so a second call gives
// the bare message. A database code puts its message first, as in "Double target with one colon",
// a newline, then the detail; an errno value puts the detail first and the system's message below
// it.
char *PdbErrorText(int err)
{
    const char *message = (err >= 512 && err <= 521) ? errorTexts[err - 512] : strerror(err);
    std::string text;
    if (!errorDetail)
        text = message;
    else if (err >= 512 && err <= 521)
        text = std::string(message) + "\n" + errorDetail;
    else
        text = std::string(errorDetail) + "\n" + message;
    PdbClearErrorDetail();
    return pdbStrdup(text);
}

// Replaces the error detail with the names from index from onwards, joined by "->": the names x,
// a, b, a with from 1 give "a->b->a". Returns err after storing it in pdbError, so a caller can
// report and return in one statement.
int pdbReportChain(const std::vector<std::string> &names, size_t from, int err)
{
    std::string chain;
    for (size_t k = from; k < names.size(); k++)
        chain += (chain.empty() ? "" : "->") + names[k];
    PdbClearErrorDetail();
    PdbAddErrorDetail(chain.c_str());
    return pdbError = err;
}

// Appends text to the detail without a separator; the first text is stored as it is, and NULL
// changes nothing. The return value is 0 in each case.
int PdbAddErrorDetail(const char *text)
{
    if (!text)
        return 0;
    if (!errorDetail) {
        errorDetail = strdup(text);
        return 0;
    }
    const char *lastLine = strrchr(errorDetail, '\n');
    lastLine = lastLine ? lastLine + 1 : errorDetail;
    std::string joined = std::string(errorDetail) + text;
    // The line break goes behind the new text, not before it: a last line of 30 characters plus a
    // text of 25 makes 55, so the next text starts on a new line. A line can thus grow beyond 50
    // characters.
    if (strlen(lastLine) + strlen(text) > 50)
        joined += '\n';
    // lastLine points into the old detail, so the old text may be freed only after the length test
    // above.
    free(errorDetail);
    errorDetail = pdbStrdup(joined);
    return 0;
}

void PdbClearErrorDetail(void)
{
    free(errorDetail);
    errorDetail = nullptr;
}

// Gives a copy for the caller to free and leaves the detail in place, unlike PdbErrorText; without
// a detail the copy is empty.
char *PdbGetErrorDetail(void)
{
    return strdup(errorDetail ? errorDetail : "");
}

// ---- record lookups ------------------------------------------------------

PdbTarget *PdbGetTarget(PdbProject *p, int id)
{
    // The error is set before the checks and stays 514 after a successful lookup, so callers must
    // judge by the NULL result, not by pdbError.
    pdbError = PDB_ERR_BAD_ID;
    if (!p || id < 0 || PdbIdKind(id) != PDB_KIND_TARGET || PdbIdIndex(id) >= p->targetCount)
        return nullptr;
    // The pointer leads into the targets array and is good only while that array is not moved;
    // keep the id rather than the pointer across calls that may add targets.
    PdbTarget *t = &p->targets[PdbIdIndex(id)];
    // Deleted targets keep their slot, so the indexes in other ids stay right; the flag makes them
    // look absent.
    return (t->recordFlags & PDB_TREC_DELETED) ? nullptr : t;
}

PdbFolder *PdbGetFolder(PdbProject *p, int id)
{
    pdbError = PDB_ERR_BAD_ID;
    if (!p || id < 0 || PdbIdKind(id) != PDB_KIND_FOLDER || PdbIdIndex(id) >= p->folderCount)
        return nullptr;
    PdbFolder *f = &p->folders[PdbIdIndex(id)];
    return (f->flags & PDB_FOLDER_DELETED) ? nullptr : f;
}

const char *PdbGetFileName(PdbProject *p, int id)
{
    pdbError = PDB_ERR_BAD_ID;
    if (!p || id < 0 || PdbIdKind(id) != PDB_KIND_FILE || PdbIdIndex(id) >= p->fileCount)
        return nullptr;
    return p->files[PdbIdIndex(id)];
}

// The ids belong to the name tree and must not be freed by the caller. count may be NULL; it gets
// 0 when the name is unknown.
int *PdbFindTargets(PdbProject *p, const char *name, int *count)
{
    int n = 0;
    int *ids = static_cast<int *>(PdbNameTreeFind(p->nameTrees[PDB_TREE_TARGETS], name, &n));
    if (count)
        *count = ids ? n : 0;
    return ids;
}

// Several targets can share a name. This takes the first in list order that is not deleted and is
// no mere dependency line, and compares the name the record holds now with the one asked for.
PdbTarget *PdbFindRuleTarget(PdbProject *p, const char *name)
{
    int n = 0;
    int *ids = PdbFindTargets(p, name, &n);
    for (int i = 0; i < n; i++) {
        PdbTarget *t = PdbGetTarget(p, ids[i]);
        if (t && t->ruleKind != PDB_RULE_DEPLINE && strcmp(t->name, name) == 0)
            return t;
    }
    return nullptr;
}

// ---- identifiers and names -----------------------------------------------

int PdbObjectExists(PdbProject *p, int id)
{
    switch (PdbIdKind(id)) {
    case PDB_KIND_TARGET:
        return PdbGetTarget(p, id) ? 0 : PDB_ERR_BAD_ID;
    case PDB_KIND_MACRO:
        return PdbGetMacro(p, id) ? 0 : PDB_ERR_BAD_ID;
    case PDB_KIND_FILE:
        return PdbGetFileName(p, id) ? 0 : PDB_ERR_BAD_ID;
    case PDB_KIND_FOLDER:
        return 0;
    default:
        pdbError = PDB_ERR_BAD_ID;
        return PDB_ERR_BAD_ID;
    }
}

// The result is new text for the caller to free, or NULL for a bad id. A folder without a name
// gives an empty text, so NULL still means failure.
char *PdbGetObjectName(PdbProject *p, int id)
{
    switch (PdbIdKind(id)) {
    case PDB_KIND_TARGET:
        return PdbGetTargetName(p, id);
    case PDB_KIND_MACRO:
        return PdbGetMacroName(p, id);
    case PDB_KIND_FILE: {
        const char *name = PdbGetFileName(p, id);
        if (!name)
            return nullptr;
        // The file tree is keyed by the stored file name and holds a PdbFileInfo record; its
        // display name, when set, wins over the file name.
        PdbFileInfo *info = static_cast<PdbFileInfo *>(PdbNameTreeFind(p->nameTrees[PDB_TREE_FILES], name, nullptr));
        return strdup(info && info->displayName ? info->displayName : name);
    }
    case PDB_KIND_FOLDER: {
        PdbFolder *f = PdbGetFolder(p, id);
        return f ? strdup(f->name ? f->name : "") : nullptr;
    }
    default:
        pdbError = PDB_ERR_BAD_ID;
        return nullptr;
    }
}

char *PdbGetTargetName(PdbProject *p, int id)
{
    // implicitDependencies is -1 when the project has none, so the test for id >= 0 keeps a "none"
    // id from matching it.
    if (id >= 0 && id == p->implicitDependencies)
        return strdup("ImplicitDependencies");
    PdbTarget *t = PdbGetTarget(p, id);
    return t ? strdup(t->name) : nullptr;
}

// Absolute normalised path of name: itself when absolute, else below the
// project directory. New text.
static char *fullPathOf(PdbProject *p, const char *name)
{
    // projectDir ends in "/", so the name is joined without a separator: "/home/p/" and "a.c" give
    // "/home/p/a.c".
    std::string path = name[0] == '/' ? std::string(name) : std::string(p->projectDir) + name;
    const char *n = PdbNormalizePath(path.c_str());
    return strdup(n ? n : path.c_str());
}

char *PdbGetTargetFullName(PdbProject *p, int id)
{
    if (id >= 0 && id == p->implicitDependencies)
        return strdup("ImplicitDependencies");
    if (PdbTarget *t = PdbGetTarget(p, id))
        return fullPathOf(p, t->name);
    // An id that is no live target is tried as a file; other kinds end in NULL with pdbError 514.
    const char *file = PdbGetFileName(p, id);
    return file ? fullPathOf(p, file) : nullptr;
}

// ---- unique ids ------------------------------------------------------------

static int forceUnique(int value)
{
    // Values below 0x400000 lack the unique kind and get it added around their low 20 bits: 5
    // becomes 0x400005. Negative values and those from 0x400000 up pass unchanged.
    if (value >= 0 && value <= 0x3fffff)
        return PdbMakeId(PDB_KIND_UNIQUE, PdbIdIndex(value));
    return value;
}

// Bisecting lookup on the pair array, sorting it by the column asked for.
static int lookupPair(PdbUniqueIdMap *map, bool byObject, int key)
{
    // 0 stands for "not found" in both directions, as neither a unique id nor a real object id is
    // 0.
    if (map->count == 0)
        return 0;
    // A lookup may reorder the pairs, so positions in the array must not be kept across calls.
    // Switching direction costs a full sort; repeated lookups the same way do not.
    int want = byObject ? PDB_MAP_BY_OBJECT : PDB_MAP_BY_UNIQUE;
    if (map->count > 1 && map->sorted != want) {
        std::sort(map->pairs, map->pairs + map->count, [byObject](const PdbIdPair &a, const PdbIdPair &b) {
            return byObject ? a.objectId < b.objectId : a.uniqueId < b.uniqueId;
        });
        map->sorted = want;
    }
    auto col = [byObject](const PdbIdPair &e) { return byObject ? e.objectId : e.uniqueId; };
    auto other = [byObject](const PdbIdPair &e) { return byObject ? e.uniqueId : e.objectId; };
    if (map->count == 1)
        return col(map->pairs[0]) == key ? other(map->pairs[0]) : 0;
    // Both ends are tested first, so the loop needs to look only strictly between lo and hi and
    // stops when they are neighbours. With keys 10, 20, 30, 40, a search for 30 tries 20, moves lo
    // to 1, then hits 30; a search for 25 moves hi to 2 instead and gives 0.
    int lo = 0, hi = map->count - 1;
    if (col(map->pairs[lo]) == key)
        return other(map->pairs[lo]);
    if (col(map->pairs[hi]) == key)
        return other(map->pairs[hi]);
    while (hi - lo > 1) {
        int mid = lo + (hi - lo) / 2;
        int v = col(map->pairs[mid]);
        if (v == key)
            return other(map->pairs[mid]);
        if (v < key)
            lo = mid;
        else
            hi = mid;
    }
    return 0;
}

// Adds a pair. A sorted map stays sorted (the pair goes to its place), so
// that a long run of assignments does not sort the map again each time.
static void appendPair(PdbUniqueIdMap *map, int uniqueId, int objectId)
{
    PdbIdPair *n = pdbGrowArray(map->pairs, map->count);
    if (!n)
        return;
    map->pairs = n;
    PdbIdPair pair = {uniqueId, objectId};
    PdbIdPair *end = map->pairs + map->count;
    // An unsorted map takes the pair at the end. In a sorted one it goes behind any equal key:
    // 0x100002 lands between 0x100001 and 0x100003.
    PdbIdPair *at = end;
    if (map->sorted == PDB_MAP_BY_OBJECT)
        at = std::upper_bound(map->pairs, end, pair,
                              [](const PdbIdPair &a, const PdbIdPair &b) { return a.objectId < b.objectId; });
    else if (map->sorted == PDB_MAP_BY_UNIQUE)
        at = std::upper_bound(map->pairs, end, pair,
                              [](const PdbIdPair &a, const PdbIdPair &b) { return a.uniqueId < b.uniqueId; });
    // Shifts the later pairs up by one, into the room made by the growth above; at the end it
    // moves nothing.
    memmove(at + 1, at, (size_t)(end - at) * sizeof(PdbIdPair));
    *at = pair;
    map->count++;
}

// Gives the object's unique id, assigning the next free number on first request, so asking can
// change the project. The root folder and objects reported missing get 0; use PdbFindUniqueId to
// look without assigning.
int PdbGetUniqueId(PdbProject *p, int objectId)
{
    if (objectId == p->rootFolder || PdbObjectExists(p, objectId) != 0)
        return 0;
    int u = lookupPair(&p->uniqueIds, true, objectId);
    if (u)
        return u;
    u = forceUnique(p->nextUniqueId);
    appendPair(&p->uniqueIds, u, objectId);
    p->nextUniqueId = u + 1;
    return u;
}

int PdbFindUniqueId(PdbProject *p, int objectId)
{
    return lookupPair(&p->uniqueIds, true, objectId);
}

int PdbObjectOfUniqueId(PdbProject *p, int uniqueId)
{
    return lookupPair(&p->uniqueIds, false, uniqueId);
}

// Gives an object a chosen unique id, replacing one it already has. The counter for new ids is not
// moved; PdbSetNextUniqueId does that.
int PdbSetUniqueId(PdbProject *p, int objectId, int uniqueId)
{
    uniqueId = forceUnique(uniqueId);
    PdbUniqueIdMap *map = &p->uniqueIds;
    // The plain scan works in any sort order and does not trigger a sort.
    for (int i = 0; i < map->count; i++)
        if (map->pairs[i].objectId == objectId) {
            map->pairs[i].uniqueId = uniqueId;
            // Only the order by unique id can break when that column changes; an order by object
            // stays valid.
            if (map->sorted == PDB_MAP_BY_UNIQUE)
                map->sorted = PDB_MAP_UNSORTED;
            return 0;
        }
    appendPair(map, uniqueId, objectId);
    return 0;
}

void PdbSetNextUniqueId(PdbProject *p, int value)
{
    p->nextUniqueId = forceUnique(value);
}

// ---- top-level list --------------------------------------------------------

// The tree index field of a target, macro or folder; NULL and 514 otherwise.
static int *treeIndexField(PdbProject *p, int id)
{
    switch (PdbIdKind(id)) {
    case PDB_KIND_TARGET:
        if (PdbTarget *t = PdbGetTarget(p, id))
            return &t->treeIndex;
        break;
    case PDB_KIND_MACRO:
        if (PdbMacro *m = PdbGetMacro(p, id))
            return &m->treePos;
        break;
    case PDB_KIND_FOLDER:
        if (PdbFolder *f = PdbGetFolder(p, id))
            return &f->treePos;
        break;
    }
    pdbError = PDB_ERR_BAD_ID;
    return nullptr;
}

int PdbGetTreeIndex(PdbProject *p, int id)
{
    int *field = treeIndexField(p, id);
    return field ? *field : -1;
}

// Returns the former index, or -1 when the id names no target, macro or folder.
int PdbSetTreeIndex(PdbProject *p, int id, int index)
{
    int *field = treeIndexField(p, id);
    if (!field)
        return -1;
    int old = *field;
    *field = index;
    return old;
}

// Returns the new length, which is also the 1-based position of the item. The object's own tree
// index is not written here; PdbSetTreeIndex does that. When memory runs out the list and its
// length stay as they were.
int PdbAppendTreeOrder(PdbProject *p, int id)
{
    int *n = static_cast<int *>(realloc(p->topLevel, (p->topLevelCount + 1) * sizeof(int)));
    if (!n)
        return p->topLevelCount;
    p->topLevel = n;
    p->topLevel[p->topLevelCount++] = id;
    return p->topLevelCount;
}

// Positions are 0-based and refer to the list as it stands before the call. Removing {1, 1, 2}
// from A, B, C, D leaves A, D: the second 1 is skipped as already removed, and D's tree index goes
// from 4 to 2.
void PdbRemoveTreeOrder(PdbProject *p, const int *positions, int count)
{
    int removed = 0;
    for (int i = 0; i < count; i++) {
        int pos = positions[i];
        if (pos < 0 || pos >= p->topLevelCount || p->topLevel[pos] == -1)
            continue;
        if (int *field = treeIndexField(p, p->topLevel[pos]))
            *field = 0;
        // Entries are only marked here and squeezed out after the loop, so the remaining positions
        // keep their meaning.
        p->topLevel[pos] = -1;
        removed++;
    }
    // The partition must be stable, since the order of the remaining items is the order of the
    // project tree.
    std::stable_partition(p->topLevel, p->topLevel + p->topLevelCount, [](int id) { return id != -1; });
    p->topLevelCount -= removed;
    if (p->topLevelCount == 0) {
        free(p->topLevel);
        p->topLevel = nullptr;
    }
    // Tree indexes count from 1, which leaves 0 for items taken off the top level.
    for (int i = 0; i < p->topLevelCount; i++)
        if (int *field = treeIndexField(p, p->topLevel[i]))
            *field = i + 1;
}

// ---- procedures and flags --------------------------------------------------

void PdbSetNodeProc(PdbProject *p, PdbNodeProc proc, ProjectWindow *window)
{
    p->nodeProc = proc;
    p->nodeClient = window;
}

void PdbSetInterruptProc(PdbProject *p, PdbInterruptProc proc, void *clientData)
{
    p->interruptProc = proc;
    p->interruptClient = clientData;
}

PdbProject *PdbSetQuestionProc(PdbProject *p, PdbQuestionProc proc, void *clientData)
{
    p->questionProc = proc;
    p->questionClient = clientData;
    return p;
}

// PDB_ANSWER_NONE lets a caller tell a missing question procedure from a real answer of the user.
int PdbAskQuestion(PdbProject *p, const char *question, unsigned buttonsAndIcon)
{
    if (!p || !p->questionProc)
        return PDB_ANSWER_NONE;
    return p->questionProc(question, buttonsAndIcon, p->questionClient);
}

// Without an interrupt procedure the answer is 0, so work done with no editor attached goes on.
int PdbPoll(PdbProject *p)
{
    return (p && p->interruptProc) ? p->interruptProc(p->interruptClient) : 0;
}

int PdbNeedsNormalize(PdbProject *p)
{
    return (p->stateFlags & PDB_STATE_PLAIN) ? 1 : 0;
}

int PdbUsesWorkingDir(PdbProject *p)
{
    return (p->layoutFlags & PDB_LAYOUT_WORKING_DIR) ? 1 : 0;
}

// ---- creating and freeing the record ---------------------------------------

PdbProject *PdbCreateProjectRecord(const char *makefilePath)
{
    // A missing or empty path, an unreadable current directory and a path that cannot be
    // normalised all give NULL before anything is allocated.
    if (!makefilePath || !*makefilePath)
        return nullptr;
    std::string path = makefilePath;
    if (path[0] != '/') {
        char cwd[PDB_PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return nullptr;
        path = std::string(cwd) + "/" + path;
    }
    const char *norm = PdbNormalizePath(path.c_str());
    if (!norm)
        return nullptr;
    path = norm;
    size_t slash = path.rfind('/');
    // The slash stays with the directory; code that builds paths, such as fullPathOf and
    // PdbFreeProject, appends names straight to it.
    std::string dir = path.substr(0, slash + 1);
    std::string base = path.substr(slash + 1);
    size_t dot = base.rfind('.');
    // Only the last suffix is cut: "a.b.mak" gives "a.b". A dot in first place does not count, so
    // ".mak" stays whole.
    std::string name = (dot != std::string::npos && dot > 0) ? base.substr(0, dot) : base;

    PdbProject *p = static_cast<PdbProject *>(calloc(1, sizeof(PdbProject)));
    if (!p)
        return nullptr;
    p->self = p;
    p->projectDir = pdbStrdup(dir);
    // Working and project directory start out equal, matching the working-directory layout flag,
    // which is still clear.
    p->workingDir = pdbStrdup(dir);
    p->makefilePath = pdbStrdup(path);
    p->projectName = pdbStrdup(name);
    // Zeroed memory would read as id 0, not as "none", so the ids that may be absent are set to
    // -1.
    p->implicitDependencies = -1;
    p->nextUniqueId = PDB_FIRST_UNIQUE_ID;
    p->stateFlags = PDB_STATE_FRESH_TREE;
    p->includesFolder = -1;
    // The root folder: slot 0, never written, holds the top-level items.
    p->folders = static_cast<PdbFolder *>(calloc(1, sizeof(PdbFolder)));
    p->folderCount = 1;
    // Index 0 makes the id 0x500000. PdbGetUniqueId compares with rootFolder to keep this folder
    // without a unique id.
    p->folders[0].id = PdbMakeId(PDB_KIND_FOLDER, 0);
    p->folders[0].name = pdbStrdup("Root of '" + name + "'");
    p->folders[0].flags = PDB_FOLDER_NOT_WRITTEN | PDB_FOLDER_MEMBERS_NOT_WRITTEN;
    p->folders[0].ideFlags = PDB_IDE_FLAGS_UNSET;
    p->rootFolder = p->folders[0].id;
    return p;
}

static void freeStrings(char **list, int count)
{
    for (int i = 0; i < count; i++)
        free(list[i]);
    free(list);
}

void pdbFreeMemberEdits(PdbMemberEdit *e)
{
    // The link is read before its node is freed. An empty list, NULL, is fine.
    while (e) {
        PdbMemberEdit *next = e->next;
        free(e->word);
        free(e->command);
        free(e->user);
        free(e);
        e = next;
    }
}

// Frees what the record owns but not the record, which is an element of the targets array.
void pdbFreeTargetFields(PdbTarget *t)
{
    free(t->name);
    free(t->prerequisites);
    free(t->commands);
    // targetClass tells which union member is in use. Object targets keep plain ints in the same
    // storage, so freeing strings without this test would treat ids as pointers.
    if (t->targetClass == PDB_CLASS_COMPLEX) {
        free(t->data.complex.sourceDir);
        free(t->data.complex.includeDir);
        free(t->data.complex.objectDir);
    } else if (t->targetClass == PDB_CLASS_IMPORTED) {
        free(t->data.imported.stablePath);
        free(t->data.imported.workingPath);
    }
    for (int i = 0; i < t->suffixRuleCount; i++)
        PdbFreeSuffixRule(&t->suffixRules[i]);
    free(t->suffixRules);
    free(t->deps);
    pdbFreeMemberEdits(t->memberEdits);
    free(t->editUser);
}

// NULL is accepted, and the result is 0 in each case. All pointers obtained from the project's
// lookups are dead afterwards. Any new field of the record that owns memory needs its release
// here.
int PdbFreeProject(PdbProject *p)
{
    if (!p)
        return 0;
    PdbClearExpansionCache(p);
    // The database file of an interrupted database write is not kept.
    if (p->projectDir && p->projectName)
        unlink((std::string(p->projectDir) + p->projectName + ".makdb-new").c_str());
    for (char **s : {&p->projectDir, &p->workingDir, &p->makefilePath, &p->projectName, &p->description,
                     &p->comment, &p->creationTime, &p->author, &p->version, &p->importedFrom})
        free(*s);
    for (int i = 0; i < p->macroCount; i++) {
        PdbMacro *m = &p->macros[i];
        free(m->name);
        free(m->value);
        free(m->userEditText);
        pdbFreeMemberEdits(m->userEdits);
    }
    free(p->macros);
    for (int i = 0; i < p->suffixRuleCount; i++)
        PdbFreeSuffixRule(&p->suffixRules[i]);
    free(p->suffixRules);
    for (int i = 0; i < p->targetCount; i++)
        pdbFreeTargetFields(&p->targets[i]);
    free(p->targets);
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder *f = &p->folders[i];
        free(f->name);
        free(f->path);
        free(f->members);
        freeStrings(f->removed, f->removedCount);
        freeStrings(f->ignore, f->ignoreCount);
        freeStrings(f->exclude, f->excludeCount);
        freeStrings(f->include, f->includeCount);
        // The tags data is opaque to the database, so only the hook can release it.
        if (f->tags && pdbTagsHooks.runnerFree)
            pdbTagsHooks.runnerFree(f->tags);
    }
    free(p->folders);
    free(p->uniqueIds.pairs);
    PdbFreeFiles(p);
    PdbFreeClientData(p);
    // The loop variable is a reference so that the tree's own slot is passed, not the address of a
    // copy.
    for (auto &tree : p->nameTrees)
        if (tree)
            PdbNameTreeFree(&tree);
    // Walking from firstChange reaches the whole batch; lastChange only points into the same chain
    // and is not freed separately.
    while (p->firstChange) {
        PdbChange *next = p->firstChange->next;
        free(p->firstChange->path);
        free(p->firstChange->values);
        free(p->firstChange->newName);
        free(p->firstChange);
        p->firstChange = next;
    }
    free(p->topLevel);
    pdbFreeConversionGraph(p->conversionGraph);
    PdbFreeVpath(p);
    for (int i = 0; i < p->dirRecordCount; i++) {
        PdbFolderList *r = &p->dirRecords[i];
        free(r->path);
        free(r->name);
        freeStrings(r->removed, r->removedCount);
        freeStrings(r->ignore, r->ignoreCount);
        freeStrings(r->exclude, r->excludeCount);
        freeStrings(r->include, r->includeCount);
    }
    free(p->dirRecords);
    for (int i = 0; i < p->includeLineCount; i++)
        free(p->includeLines[i]);
    free(p->includeLines);
    free(p->includedIds);
    free(p->rewriteLosses);
    free(p->makeMessages);
    pdbFreeLayout(p);
    if (p->tagsRunner && pdbTagsHooks.runnerFree)
        pdbTagsHooks.runnerFree(p->tagsRunner);
    free(p);
    return 0;
}
