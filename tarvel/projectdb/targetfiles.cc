// Files of targets: bringing files into a project as targets and sources,
// filling and touching files, out-of-date checks, object files, and
// renaming a target after its file moved.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_merge.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_workcopy.h"

namespace {

// "a/b.c" gives "b.c", a path without a slash comes back whole, and one ending in a slash gives an
// empty string.
std::string lastComponent(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Falls back to the path as given when PdbNormalizePath returns null.
std::string normalizedOr(const std::string &path)
{
    const char *n = PdbNormalizePath(path.c_str());
    return n ? std::string(n) : path;
}

// Follows symbolic links, so a link whose target is gone counts as missing. False covers every
// stat error, not just absence.
bool statOf(const std::string &path, struct stat &st)
{
    return stat(path.c_str(), &st) == 0;
}

// pdbError is set after the detail is added, so err is what the caller finds. Callers pass errno
// as an argument, which reads it before anything here can change it.
int fail(const char *detail, int err)
{
    PdbAddErrorDetail(detail);
    pdbError = err;
    return -1;
}

// A symbolic link replaced by its link text (relative texts resolved
// against the link's directory).
std::string resolveLink(const std::string &path)
{
    char buffer[8191];
    // readlink does not terminate its result, so one byte is held back for the zero set below. For
    // a path that is no link it fails, and the path is returned unchanged.
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return path;
    buffer[n] = '\0';
    std::string text = buffer;
    // A relative text counts from the link's own directory: "/p/a/l" pointing to "../b.c" becomes
    // "/p/a/../b.c" before it is normalised. Only one link is followed, not a chain.
    if (text[0] != '/')
        text = path.substr(0, path.rfind('/') + 1) + text;
    return normalizedOr(text);
}

// Step 3 of adding a file to a parent: copies path to the destination when
// one is given; path becomes the destination. -1 on failure.
int copyToDestination(PdbProject *p, std::string &path, const char *destination, int mode, const char *detail)
{
    // Mode 1 leaves the file where it is, and path keeps its value.
    if (!destination || mode == 1)
        return 0;
    std::string dest = destination[0] == '/' ? destination : std::string(p->projectDir) + destination;
    std::string src = path[0] == '/' ? path : std::string(p->projectDir) + path;
    dest = resolveLink(normalizedOr(dest));
    src = resolveLink(normalizedOr(src));
    // Both names lead to the same path once links are resolved, so there is nothing to copy.
    if (dest == src)
        return 0;
    struct stat sd, ss;
    bool destExists = statOf(dest, sd), srcExists = statOf(src, ss);
    // Two different existing files: the one at the destination is not overwritten, and the caller
    // gets EEXIST. Device and inode are compared because different names can belong to one file.
    if (destExists && srcExists && (sd.st_dev != ss.st_dev || sd.st_ino != ss.st_ino)) {
        pdbError = EEXIST;
        return -1;
    }
    // A missing source is no error here: path stays as given, and the callers go on with a name
    // that has no file yet.
    if (srcExists) {
        if (PdbCopyFileInto(p, dest.c_str(), src.c_str(), mode) != 0) {
            // errno is saved before PdbAddErrorDetail, which could change it.
            int err = errno;
            PdbAddErrorDetail(detail);
            pdbError = err;
            return -1;
        }
        path = dest;
    }
    return 0;
}

// Step 4: the revision-control and project-file bits of an existing target.
void applyAddFlags(PdbTarget *t, int flags)
{
    // Both bits work in reverse, a set bit clearing the target's flag: flags 0 turns both on,
    // flags 3 turns both off.
    if (flags & 1)
        t->flags &= ~PDB_TARGET_REVCTL;
    else
        t->flags |= PDB_TARGET_REVCTL;
    if (flags & 2)
        t->flags &= ~PDB_TARGET_PROJECT_FILE;
    else
        t->flags |= PDB_TARGET_PROJECT_FILE;
}

// What the project's options ask for after a file was added: its include
// dependencies (tags mode bit 1) and its tags (tags flags bit 1).
void afterAdding(PdbProject *p, int id)
{
    if (p->tagsMode & 0x02)
        PdbRebuildTargetDependencies(p, id);
    // The collect hook may be unset, so it is tested before the call.
    if ((p->tagsFlags & PDB_TAGS_ADD_FILES) && pdbTagsHooks.collect)
        pdbTagsHooks.collect(p, &id, 1, nullptr, nullptr, nullptr);
}

// The target of a file being added as a source: the existing rule target
// of the name, else a new typed source target.
PdbTarget *sourceTargetOf(PdbProject *p, const std::string &rel, int flags, bool createMissing,
                          const char *typeName)
{
    // An existing rule target is returned as it is; typeName and createMissing affect only a new
    // one.
    if (PdbTarget *t = PdbFindRuleTarget(p, rel.c_str()))
        return t;
    PdbTarget *t = PdbNewSourceTarget(p, rel.c_str(), flags, createMissing ? 1 : 0);
    if (t && typeName) {
        // Target records live in the array p->targets, so a pointer may go stale when a call adds
        // records. The id is kept and the record looked up again, a pattern repeated throughout
        // this file.
        int id = t->id;
        PdbSetObjectType(p, id, typeName);
        t = PdbGetTarget(p, id);
    }
    return t;
}

// Without a type, or when its flags cannot be read, all three bits are on. PdbAddIncludeFile tests
// bit 1 (may be an include file) and PdbAddFileToParent bit 2 (create a missing file).
int typeFlagsOf(PdbProject *p, const char *typeName)
{
    int word = 7;
    if (typeName && *typeName && PdbGetTypeFlags(p, PdbTypeId(p, typeName), &word) != 0)
        word = 7;
    return word;
}

} // namespace

PdbTarget *PdbNewSourceTarget(PdbProject *p, const char *name, int flags, int create)
{
    // A name the rule syntax cannot carry is refused before any record is made.
    if (pdbCheckRuleName(name) != 0)
        return nullptr;
    PdbTarget *t = PdbCreateTargets(p, pdbRuleWord(name).c_str(), nullptr, nullptr, PDB_RULE_NAMED);
    if (!t)
        return nullptr;
    // Only a plain named target is turned into a source; a target that already has another class
    // keeps it.
    if (t->ruleKind == PDB_RULE_NAMED && t->targetClass == PDB_CLASS_PLAIN)
        t->targetClass = PDB_CLASS_SOURCE;
    int id = t->id;
    if (create) {
        std::string path = pdbTake(PdbGetStablePath(p, id));
        struct stat st;
        // An existing file is not touched. If the new one cannot be created, the target is still
        // returned.
        if (!path.empty() && !statOf(path, st)) {
            int fd = PdbCreateFile(path.c_str());
            if (fd >= 0)
                close(fd);
        }
        t = PdbGetTarget(p, id);
    }
    if (flags & 1)
        t->flags &= ~PDB_TARGET_REVCTL;
    else
        t->flags |= PDB_TARGET_REVCTL;
    PdbUpdateProjectFileFlag(p, t);
    return t;
}

// Returns the first live target, in record order, that has id among its direct dependencies, or
// -1. Deleted records keep their slot in the array and must be skipped.
int PdbFirstListerOf(PdbProject *p, int id)
{
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (t->recordFlags & PDB_TREC_DELETED)
            continue;
        for (int k = 0; k < t->depCount; k++)
            if (t->deps[k] == id)
                return t->id;
    }
    return -1;
}

// Mode 1 does nothing, mode 2 moves, and other modes copy. Returns 0, or -1 with the cause in
// errno, which copyToDestination relies on.
int PdbCopyFileInto(PdbProject *, const char *destination, const char *source, int mode)
{
    if (mode == 1)
        return 0;
    int in = open(source, O_RDONLY);
    if (in < 0)
        return -1;
    struct stat st;
    fstat(in, &st);
    // Truncates an existing destination at once, so a later failure does not bring its old
    // contents back. The permission bits matter only when the file is created, and the umask
    // reduces them.
    int out = open(destination, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 0777);
    // ENOENT usually means that the directory is missing, so it is made and the open tried once
    // more.
    if (out < 0 && errno == ENOENT) {
        std::string dir = std::string(destination).substr(0, std::string(destination).rfind('/'));
        PdbMakeDirs(dir.c_str());
        out = open(destination, O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 0777);
    }
    if (out < 0) {
        int err = errno;
        close(in);
        errno = err;
        return -1;
    }
    ssize_t copied = PdbCopyFd(out, in);
    int err = copied < 0 ? errno : 0;
    // close can report a write error that was delayed until then. An earlier error takes
    // precedence.
    if (close(out) != 0 && !err)
        err = errno;
    close(in);
    if (err) {
        errno = err;
        return -1;
    }
    // The source is removed only after the copy has been written and closed without error.
    if (mode == 2)
        unlink(source);
    return 0;
}

// Sets the times of the target's current file to now, creating the file if it is missing. Returns
// 0 or an error code.
int PdbTouch(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return PDB_ERR_BAD_ID;
    std::string path = pdbTake(PdbTargetCurrentPath(p, t));
    struct stat st;
    if (!statOf(path, st)) {
        // A file just created already carries the current time, so utimes is not needed in this
        // branch.
        int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
        if (fd < 0)
            return pdbError = errno;
        close(fd);
        return 0;
    }
    if (utimes(path.c_str(), nullptr) != 0)
        return pdbError = errno;
    return 0;
}

// Repeats write until all is out, because one call may take only part of the text: with 10 bytes
// of which 4 were accepted, the next call starts at byte 4. Returns the full length, or -1 with
// pdbError set.
ssize_t PdbWriteAll(PdbProject *, int fd, const char *text)
{
    size_t length = strlen(text), done = 0;
    while (done < length) {
        ssize_t n = write(fd, text + done, length - done);
        if (n < 0) {
            // Interrupted or momentarily refused writes are tried again at once, so on a
            // non-blocking descriptor this loop spins until there is room.
            if (errno == EINTR || errno == EAGAIN)
                continue;
            pdbError = errno;
            return -1;
        }
        done += (size_t)n;
    }
    return (ssize_t)done;
}

// Writes text into a file that is missing or empty. Returns 0 both after filling it and when it
// already had contents, so 0 does not prove that the text was written.
int PdbFillNewFile(PdbProject *, const char *path, const char *text, int mode)
{
    const char *n = path ? PdbNormalizePath(path) : nullptr;
    if (!n) {
        pdbError = PDB_ERR_GENERIC;
        return PDB_ERR_GENERIC;
    }
    std::string file = n;
    struct stat st;
    int fd;
    bool created = false;
    if (statOf(file, st)) {
        if (st.st_size > 0)
            return 0; // a file with contents is never overwritten
        fd = open(file.c_str(), O_RDWR);
    } else {
        fd = PdbCreateFile(file.c_str());
        created = true;
    }
    // The fallback makes sure that a failed open is not reported as 0, even if errno was left at
    // zero.
    if (fd < 0)
        return pdbError = errno ? errno : PDB_ERR_GENERIC;
    int err = PdbWriteAll(nullptr, fd, text ? text : "") < 0 ? pdbError : 0;
    if (close(fd) != 0 && !err)
        err = errno;
    // Only a file created here gets the mode; an empty file that was already there keeps its own.
    // Unlike the mode given to open, chmod is not reduced by the umask.
    if (!err && created && chmod(file.c_str(), (mode_t)mode) != 0)
        err = errno;
    if (err)
        pdbError = err;
    return err;
}

// ---- out of date ------------------------------------------------------------------

namespace {

bool mtimeOf(const std::string &path, struct timespec &when)
{
    struct stat st;
    if (!statOf(path, st))
        return false;
    when = st.st_mtim;
    return true;
}

// Strictly later, with nanoseconds deciding within the same second. Equal times count as up to
// date.
bool later(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Turns a list of words into target ids, one per known word: the rule target of that name if there
// is one, else the first target found under it. Unknown words are dropped. The callback captures
// nothing, so the vector reaches it through the void pointer.
int targetWordsOf(PdbProject *p, const char *text, std::vector<int> &out)
{
    return RunThroughWords(p, text ? text : "", [](PdbProject *q, int, void *c, const char *w) -> int {
        if (PdbTarget *t = PdbFindRuleTarget(q, PdbRelativeName(q, w)))
            static_cast<std::vector<int> *>(c)->push_back(t->id);
        else {
            int count = 0;
            int *ids = PdbFindTargets(q, PdbRelativeName(q, w), &count);
            if (count > 0)
                static_cast<std::vector<int> *>(c)->push_back(ids[0]);
        }
        return 0;
    }, &out);
}

// Whether anything target t needs is newer than when (or missing).
bool outdatedAgainst(PdbProject *p, int id, const struct timespec &when, std::vector<int> &seen)
{
    // Ends the recursion on circular prerequisites and avoids repeated work. False is right for a
    // target already seen: had its branch found something newer, the whole search would have ended
    // with true.
    for (int s : seen)
        if (s == id)
            return false;
    seen.push_back(id);
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return false;
    std::vector<int> words;
    targetWordsOf(p, t->prerequisites, words);
    for (int w : words) {
        PdbTarget *d = PdbGetTarget(p, w);
        if (!d)
            continue;
        std::string path = pdbTake(PdbTargetCurrentPath(p, d));
        struct timespec m;
        // A prerequisite without a file makes the target outdated, just as a newer one does.
        if (!mtimeOf(path, m) || later(m, when))
            return true;
        // The recursion keeps comparing with the time of the top target, not with that of the step
        // in between. With a program at 100, its object at 90 and the source at 120, the object
        // passes but the source makes the program outdated.
        if (outdatedAgainst(p, w, when, seen))
            return true;
        // Looked up again because the recursion may have moved the records.
        d = PdbGetTarget(p, w);
        // Dependency lines are separate records that share the object's name, so they have to be
        // found by that name.
        if (d->targetClass == PDB_CLASS_OBJECT && d->ruleKind != PDB_RULE_DEPLINE) {
            std::string name = d->name;
            int count = 0;
            int *ids = PdbFindTargets(p, name.c_str(), &count);
            // Copied because targetWordsOf calls PdbFindTargets again while this list is still
            // being walked.
            std::vector<int> lines(ids, ids + count);
            for (int l : lines) {
                PdbTarget *dl = PdbGetTarget(p, l);
                if (!dl || dl->ruleKind != PDB_RULE_DEPLINE)
                    continue;
                std::vector<int> headers;
                targetWordsOf(p, dl->prerequisites, headers);
                for (int h : headers) {
                    PdbTarget *ht = PdbGetTarget(p, h);
                    if (!ht || ht->targetClass != PDB_CLASS_OBJECT)
                        continue;
                    std::string hp = pdbTake(PdbTargetCurrentPath(p, ht));
                    if (!mtimeOf(hp, m) || later(m, when))
                        return true;
                }
            }
        }
    }
    return false;
}

} // namespace

// Returns 1 when the target's own file is missing or anything it needs, at any depth, is missing
// or newer; otherwise 0. Each query starts with an empty seen list, so results are not carried
// over.
int PdbTargetIsOutdated(PdbProject *p, PdbTarget *t)
{
    std::string path = pdbTake(PdbTargetCurrentPath(p, t));
    struct timespec when;
    if (!mtimeOf(path, when))
        return 1;
    std::vector<int> seen;
    return outdatedAgainst(p, t->id, when, seen) ? 1 : 0;
}

int PdbChildIsOutdated(PdbProject *p, int parentId, int position)
{
    int child = -1;
    if (PdbTarget *t = PdbGetTarget(p, parentId)) {
        // A negative position asks about the parent target itself. One beyond the last dependency
        // leaves child at -1, which ends in the error below.
        if (position < 0)
            child = parentId;
        else if (position < t->depCount)
            child = t->deps[position];
    } else if (PdbGetMacro(p, parentId)) {
        char *word = PdbGetMacroWord(p, parentId, position);
        if (word) {
            // The same order of lookup as in targetWordsOf: the rule target first, then the first
            // target of that name.
            if (PdbTarget *w = PdbFindRuleTarget(p, PdbRelativeName(p, word)))
                child = w->id;
            else {
                int count = 0;
                int *ids = PdbFindTargets(p, PdbRelativeName(p, word), &count);
                child = count > 0 ? ids[0] : -1;
            }
            // PdbGetMacroWord hands over a string that this function must free.
            free(word);
        }
    } else if (PdbGetFolderKind(p, parentId) == PDB_FOLDER_LOGICAL) {
        child = PdbGetFolderMember(p, parentId, position);
    }
    PdbTarget *t = PdbGetTarget(p, child);
    // Every failed lookup above ends here, whether the parent is unknown, the position is out of
    // range or the word names no target.
    if (!t) {
        pdbError = PDB_ERR_BAD_ID;
        return 0;
    }
    // Cleared so that the caller can tell a 0 meaning up to date from the 0 returned with
    // PDB_ERR_BAD_ID.
    pdbError = 0;
    return PdbTargetIsOutdated(p, t);
}

// ---- object files -------------------------------------------------------------------

int PdbListObjectFiles(PdbProject *p, char ***paths, int **ids, int linked)
{
    // The scratch mark lets each target be listed at most once, so targetCount entries are enough;
    // the extra one stays zero as the end. The caller frees the arrays and each path.
    char **pathList = paths ? static_cast<char **>(calloc((size_t)p->targetCount + 1, sizeof(char *))) : nullptr;
    int *idList = ids ? static_cast<int *>(calloc((size_t)p->targetCount + 1, sizeof(int))) : nullptr;
    // Marks left by earlier users of the scratch bit would make targets disappear from the list.
    for (int i = 0; i < p->targetCount; i++)
        p->targets[i].recordFlags &= ~PDB_TREC_SCRATCH;
    int count = 0;
    // Marks and appends in one place, so that both arrays keep the same index for a target
    // whichever of them was asked for.
    auto list = [&](PdbTarget *t) {
        t->recordFlags |= PDB_TREC_SCRATCH;
        if (pathList)
            pathList[count] = PdbTargetCurrentPath(p, t);
        if (idList)
            idList[count] = t->id;
        count++;
    };
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if ((t->recordFlags & (PDB_TREC_DELETED | PDB_TREC_SCRATCH)) || t->ruleKind != PDB_RULE_NAMED ||
            t->targetClass != PDB_CLASS_OBJECT)
            continue;
        // With linked set, the target an object is linked into comes just before its first object,
        // and only once: for main.o and util.o linked into app, the list is app, main.o, util.o.
        if (linked) {
            PdbTarget *into = PdbGetTarget(p, t->data.object.linkedInto);
            if (into && !(into->recordFlags & PDB_TREC_SCRATCH))
                list(into);
        }
        list(t);
    }
    if (paths)
        *paths = pathList;
    if (ids)
        *ids = idList;
    return count;
}

// Linked is 1 here, so the files the objects are linked into are removed along with them.
int PdbCleanObjectFiles(PdbProject *p)
{
    char **paths = nullptr;
    int count = PdbListObjectFiles(p, &paths, nullptr, 1);
    PdbRemoveFiles(paths, count);
    for (int i = 0; i < count; i++)
        free(paths[i]);
    free(paths);
    return 0;
}

void PdbListTargetFiles(PdbProject *p, PdbTarget *t, char ***list, int *count)
{
    // A target outside the project's own files adds nothing, and *list and *count stay as they
    // are.
    if (!t || PdbIsProjectFile(p, t->id) != 1)
        return;
    auto append = [&](const std::string &path) {
        // Extends the caller's array, so *list must be null or come from malloc, and *count must
        // hold its length. The two extra slots are for the path and the null that ends the list.
        // If growing fails, the path is left out and the old list remains valid.
        char **grown = static_cast<char **>(realloc(*list, (size_t)(*count + 2) * sizeof(char *)));
        if (!grown)
            return;
        *list = grown;
        grown[(*count)++] = pdbStrdup(path);
        grown[*count] = nullptr;
    };
    std::string stable = pdbTake(PdbGetStablePath(p, t->id));
    std::string working = pdbTake(PdbGetWorkingPath(p, t->id));
    struct stat st;
    // The working copy is listed before the stable file, and only if it has a path of its own;
    // otherwise one file would appear twice.
    if (PdbUsesWorkingDir(p) && working != stable && statOf(working, st))
        append(working);
    if (statOf(stable, st))
        append(stable);
}

// ---- renaming after the file moved --------------------------------------------------------

int PdbRenameTargetFile(PdbProject *p, int id, const char *newPath)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t || !newPath)
        return PDB_ERR_BAD_ID;
    std::string newName = PdbRelativeName(p, newPath);
    // The objects compiled from the target, with their old paths.
    struct Object {
        // The old path has to be recorded before any renaming, because afterwards the target only
        // yields its new one. Ids are stored instead of pointers, since renaming may move the
        // records.
        int id;
        std::string oldPath;
    };
    std::vector<Object> objects;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *o = &p->targets[i];
        if ((o->recordFlags & PDB_TREC_DELETED) || o->targetClass != PDB_CLASS_OBJECT ||
            o->ruleKind == PDB_RULE_DEPLINE)
            continue;
        int source = o->data.object.source;
        // The source of an object may be recorded as a unique id, which must be mapped to the
        // object id before it can be compared.
        if (PdbIdKind(source) == PDB_KIND_UNIQUE)
            source = PdbObjectOfUniqueId(p, source);
        // An object belongs to the target if it names it as its source or has it as its first
        // dependency.
        if (source == id || (o->depCount > 0 && o->deps[0] == id))
            objects.push_back({o->id, pdbTake(PdbTargetCurrentPath(p, o))});
    }
    // The target and the named-only records and dependency lines of its
    // name take the new name; the listers rewrite their prerequisites.
    if (int err = PdbRenameObject(p, id, newName.c_str()))
        return err;
    // The target itself is renamed by now, so an object that cannot follow is skipped with its old
    // name and does not make the whole call fail.
    for (auto &obj : objects) {
        PdbTarget *o = PdbGetTarget(p, obj.id);
        PdbTarget *s = PdbGetTarget(p, id);
        if (!o || !s)
            continue;
        // Takes the object's new name from the target's new name, so it must come after the
        // target's rename.
        std::string derived = pdbTake(PdbRenameLike(p, o, s));
        if (derived.empty() || derived == o->name)
            continue;
        if (PdbRenameObject(p, obj.id, derived.c_str()) != 0)
            continue;
        o = PdbGetTarget(p, obj.id);
        std::string fresh = pdbTake(PdbTargetCurrentPath(p, o));
        struct stat st;
        // Only a file that exists and whose path really changed has to be moved; an object never
        // built needs just its new name.
        if (fresh != obj.oldPath && statOf(obj.oldPath, st)) {
            // The old file goes only after a successful transfer. On failure the unfinished new
            // one is removed, and the old file stays on disk.
            if (PdbTransferFile(p, obj.oldPath.c_str(), fresh.c_str(), 0) == 0)
                unlink(obj.oldPath.c_str());
            else
                unlink(fresh.c_str());
        }
    }
    return 0;
}

// ---- bringing files in ------------------------------------------------------------------

int PdbAddTarget(PdbProject *p, const char *path, int ruleKind, int folderId, int mode, const char *destination,
                 const char *typeName)
{
    // Set in advance so that the plain returns of -1 below already carry a reason. It is not
    // cleared on success, so callers should judge by the returned id.
    pdbError = PDB_ERR_BAD_ID;
    if (!path || !*path)
        return -1;
    std::string rel = PdbRelativeName(p, path);
    if (pdbCheckRuleName(rel) != 0)
        return -1;
    int count = 0;
    int *ids = PdbFindTargets(p, rel.c_str(), &count);
    if (count > 0) {
        std::vector<int> sorted(ids, ids + count);
        // Sorted so that the target with the lowest id decides whether the new rule clashes.
        std::sort(sorted.begin(), sorted.end());
        PdbTarget *first = PdbGetTarget(p, sorted[0]);
        // A single-rule target blocks every further rule of that name; a double-rule one blocks
        // only rule kind 0.
        if (first && (first->ruleKind == PDB_RULE_SINGLE || (first->ruleKind == PDB_RULE_DOUBLE && ruleKind == 0))) {
            PdbAddErrorDetail(first->name);
            pdbError = PDB_ERR_DOUBLE_TARGET;
            return -1;
        }
    }
    int typeId = typeName && *typeName ? PdbTypeId(p, typeName) : -1;
    if (folderId > 0) {
        int kind = PdbGetFolderKind(p, folderId);
        if (!PdbGetFolder(p, folderId))
            return fail("Target can be added to folder only.", PDB_ERR_GENERIC);
        // Directory and external folders hold entries instead of target members, so the request is
        // passed on whole and nothing below runs.
        if (kind == PDB_FOLDER_DIRECTORY || kind == PDB_FOLDER_EXTERNAL)
            return PdbAddFolderEntry(p, folderId, path, 'P', mode, typeName);
        if (folderId == p->includesFolder)
            return fail("Target can't be added to includes folder.", PDB_ERR_GENERIC);
        if (kind != PDB_FOLDER_LOGICAL)
            return fail("Target can't be added to this folder.", PDB_ERR_GENERIC);
    }
    // A folder id below 1 stands for the root folder.
    int folder = (folderId < 1 || folderId == p->rootFolder) ? p->rootFolder : folderId;
    if (PdbIsSpecialTarget(rel.c_str())) {
        PdbTarget *s = PdbFindRuleTarget(p, rel.c_str());
        // A special target that exists without the revision-control flag is only put in the
        // folder: no file is copied and no record made.
        if (s && !(s->flags & PDB_TARGET_REVCTL)) {
            int sid = s->id;
            PdbAddFolderMember(p, folder, sid);
            return sid;
        }
    }
    std::string file = path;
    // Mode 0 copies the file into the project and mode 2 moves it; with other modes the file is
    // used where it lies.
    if (mode == 0 || mode == 2) {
        std::string source = file[0] == '/' ? file : std::string(p->projectDir) + file;
        int in = open(source.c_str(), O_RDONLY);
        if (in < 0)
            return fail("Can't open source file", errno);
        struct stat ss;
        if (fstat(in, &ss) != 0) {
            int err = errno;
            close(in);
            return fail("Can't 'stat' source file", err);
        }
        // Without a destination, the file goes directly into the project directory under its own
        // last component.
        std::string dest = destination && *destination ? std::string(destination)
                                                       : std::string(p->projectDir) + lastComponent(source);
        // Another file of that name in the project is replaced only when
        // the user says so; without anyone to ask, the import is refused.
        struct stat es;
        // lstat looks at the name itself, so even a link that leads nowhere counts as existing. A
        // destination that is the source file itself passes without a question.
        if (lstat(dest.c_str(), &es) == 0 && (es.st_dev != ss.st_dev || es.st_ino != ss.st_ino)) {
            std::string q = "Destination ^b'" + dest + "'^b exists, overwrite?";
            int answer = PdbAskQuestion(p, q.c_str(), PDB_ASK_YES_NO);
            if (answer != PDB_ANSWER_YES) {
                close(in);
                // Two kinds of refusal: a real no returns -1 with pdbError 0, while no answer at
                // all is reported as EEXIST.
                if (answer != PDB_ANSWER_NONE) {
                    pdbError = 0; // the user said no: nothing to report
                    return -1;
                }
                return fail(("Destination file " + dest + " exists; it was not replaced.").c_str(), EEXIST);
            }
        }
        // Opened without O_TRUNC on purpose: the destination may turn out to be the source itself,
        // and truncating it here would destroy the only copy. It is emptied below, once the two
        // are known to differ.
        int out = open(dest.c_str(), O_RDWR | O_CREAT, ss.st_mode & 07777);
        if (out < 0 && errno == ENOENT) {
            PdbMakeDirs(dest.substr(0, dest.rfind('/')).c_str());
            out = open(dest.c_str(), O_RDWR | O_CREAT, ss.st_mode & 07777);
        }
        if (out < 0) {
            int err = errno;
            close(in);
            return fail("Can't open destination file", err);
        }
        struct stat ds;
        if (fstat(out, &ds) != 0) {
            int err = errno;
            close(in);
            close(out);
            return fail("Can't 'stat' destination file", err);
        }
        // Compared again on the open descriptors, which follow links, unlike the lstat above. If
        // both are one file, the copy and the removal of the source are skipped.
        if (ds.st_dev != ss.st_dev || ds.st_ino != ss.st_ino) {
            if (ftruncate(out, 0) != 0 || PdbCopyFd(out, in) < 0) {
                int err = errno;
                close(in);
                close(out);
                return fail("Can't copy file", err);
            }
            // open applies its mode only to new files and through the umask, so the source's
            // permissions are set explicitly.
            fchmod(out, ss.st_mode & 07777);
            if (mode == 2)
                unlink(source.c_str());
        }
        close(in);
        close(out);
        file = dest;
    }
    PdbTarget *t = PdbCreateTargets(p, pdbRuleWord(PdbRelativeName(p, file.c_str())).c_str(), nullptr, nullptr, ruleKind);
    if (!t)
        return -1;
    int id = t->id;
    t->type = typeId;
    PdbMakeWorkingDir(p, id);
    PdbGetUniqueId(p, id);
    // The calls since the creation may have moved the record, so it is looked up again before its
    // flags are changed.
    t = PdbGetTarget(p, id);
    // A file used in place is not the project's own; one copied or moved in is.
    if (mode == 1)
        t->flags &= ~PDB_TARGET_PROJECT_FILE;
    else
        t->flags |= PDB_TARGET_PROJECT_FILE;
    PdbAddFolderMember(p, folder, id);
    PdbFileBecomesTarget(p, id);
    return id;
}

int PdbAddFileToParent(PdbProject *p, int parentId, const char *path, const char *destination, int flags, int mode,
                       const char *typeName)
{
    if (!path || !*path) {
        pdbError = PDB_ERR_BAD_ID;
        return -1;
    }
    // For a folder parent the work is handed on; destination and flags play no part there.
    if (PdbIdKind(parentId) == PDB_KIND_FOLDER)
        return PdbAddFolderEntry(p, parentId, path, 'P', mode, typeName);
    bool createMissing = (typeFlagsOf(p, typeName) & 2) != 0;
    std::string file = path;
    // Checked before the copy, so that a refused name leaves no file behind in the project.
    if (pdbCheckRuleName(PdbRelativeName(p, path)) != 0)
        return -1;
    if (copyToDestination(p, file, destination, mode, "Can't copy target file into the project directory.") != 0)
        return -1;
    // The name is worked out again because copyToDestination may have changed the path.
    std::string rel = PdbRelativeName(p, file.c_str());
    if (PdbTarget *t = PdbFindRuleTarget(p, rel.c_str()))
        applyAddFlags(t, flags);
    int result = -1;
    if (PdbIdKind(parentId) == PDB_KIND_MACRO) {
        if (!PdbGetMacro(p, parentId)) {
            pdbError = PDB_ERR_BAD_ID;
            return -1;
        }
        PdbTarget *t = sourceTargetOf(p, rel, flags, createMissing, typeName);
        int source = t ? t->id : -1;
        if (source >= 0) {
            // A macro may have a partner that lists the objects made from its sources. The new
            // source's object goes there, while the source itself goes into the parent macro
            // further down.
            if (PdbMacro *partner = PdbGetPartnerMacro(p, parentId)) {
                int partnerId = partner->id;
                int lister = PdbFirstListerOf(p, partnerId);
                // If a target already lists the partner, the chain is built for that target;
                // otherwise a plain object target without a parent is made. A negative result only
                // means that the partner gets no new child.
                int object = lister >= 0 ? PdbBuildConversionChain(p, lister, source, 1)
                                         : PdbMakeObjectTarget(p, -1, source, 0);
                if (object >= 0)
                    PdbInsertChild(p, partnerId, object);
            }
            result = source;
        } else {
            // Without a source target the file can still stand in the macro as a plain file
            // object.
            result = PdbAddFileObject(p, file.c_str());
        }
        if (result < 0)
            return -1;
        if (int err = PdbInsertChild(p, parentId, result)) {
            pdbError = err;
            return -1;
        }
        // A plain file object is not a target, so this step is left out for it.
        if (PdbGetTarget(p, result))
            PdbFileBecomesTarget(p, result);
    } else {
        if (!PdbGetTarget(p, parentId))
            return -1;
        PdbTarget *t = sourceTargetOf(p, rel, flags, createMissing, typeName);
        if (!t)
            return -1;
        int source = t->id;
        int derived = PdbBuildConversionChain(p, parentId, source, 1);
        // The parent gets the end of the conversion chain, for example an object made from the
        // source, or the source itself when no chain results.
        int child = derived >= 0 ? derived : source;
        if (int err = PdbInsertChild(p, parentId, child)) {
            pdbError = err;
            return -1;
        }
        PdbFileBecomesTarget(p, source);
        if (derived >= 0)
            PdbFileBecomesTarget(p, derived);
        // Returns the id of the added source, not that of the derived target the parent now lists.
        result = source;
    }
    afterAdding(p, result);
    return result;
}

int PdbAddIncludeFile(PdbProject *p, int parentId, const char *path, const char *destination, int flags, int mode,
                      const char *typeName)
{
    // A call without a type passes, because typeFlagsOf then returns 7, which includes bit 1.
    if (!(typeFlagsOf(p, typeName) & 1)) {
        pdbError = PDB_ERR_FILE_TYPE;
        return -1;
    }
    std::string file = path ? path : "";
    if (file.empty()) {
        pdbError = PDB_ERR_BAD_ID;
        return -1;
    }
    if (pdbCheckRuleName(PdbRelativeName(p, file.c_str())) != 0)
        return -1;
    std::string detail = std::string("Can't copy target file into the project directory. Wrong destination is: ") +
                         (destination ? destination : "");
    if (copyToDestination(p, file, destination, mode, detail.c_str()) != 0)
        return -1;
    std::string rel = PdbRelativeName(p, file.c_str());
    // Each include file becomes a prerequisite of a dependency line with this fixed name. The
    // line's id is kept in the project so that it can be resolved below.
    PdbTarget *deps = PdbCreateTargets(p, "ImplicitDependencies", pdbRuleWord(rel).c_str(), nullptr, PDB_RULE_DEPLINE);
    if (deps)
        p->implicitDependencies = deps->id;
    PdbTarget *t = PdbFindRuleTarget(p, rel.c_str());
    if (!t) {
        t = PdbNewSourceTarget(p, rel.c_str(), flags, 0);
        if (!t)
            return -1;
        t->flags |= PDB_TARGET_INCLUDE_FILE;
        std::string stable = pdbTake(PdbGetStablePath(p, t->id));
        struct stat st;
        // The target was made with create 0, so a missing file is created here, after the include
        // flag is set. A failure to create it is ignored.
        if (!stable.empty() && !statOf(stable, st)) {
            int fd = PdbCreateFile(stable.c_str());
            if (fd >= 0)
                close(fd);
        }
        // Looked up by name again, since the calls in between may have moved the record.
        t = PdbFindRuleTarget(p, rel.c_str());
    }
    applyAddFlags(t, flags);
    int id = t->id;
    // Comes after the target exists, so that the new word on the line has something to resolve to.
    if (p->implicitDependencies >= 0)
        PdbResolveDependencies(p, p->implicitDependencies);
    PdbTarget *parent = PdbGetTarget(p, parentId);
    // How the parent refers to the file depends on its kind: an object gets a dependency line
    // under its own name, a macro gets the name as a further word. For other parents the file is
    // added without a link to them.
    if (parent && parent->targetClass == PDB_CLASS_OBJECT) {
        std::string name = parent->name;
        if (PdbTarget *line =
                PdbCreateTargets(p, pdbRuleWord(name).c_str(), pdbRuleWord(rel).c_str(), nullptr, PDB_RULE_DEPLINE))
            PdbResolveDependencies(p, line->id);
    } else if (PdbGetMacro(p, parentId)) {
        PdbAppendMacroWord(p, parentId, pdbRuleWord(rel).c_str());
    }
    // Unlike in sourceTargetOf, the type is also applied to a target that already existed.
    if (typeName)
        PdbSetObjectType(p, id, typeName);
    // Include files are gathered in a folder of their own, the one PdbAddTarget refuses to add to.
    // A negative id means there is none, and the step is skipped.
    if (int folder = PdbGetIncludesFolder(p); folder >= 0)
        PdbAddFolderMember(p, folder, id);
    PdbFileBecomesTarget(p, id);
    afterAdding(p, id);
    return id;
}
