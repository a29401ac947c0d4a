// Target files and working copies: stable, working and current paths.
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_workcopy.h"

// Works out where a target's file lives and whether its working copy is the one in use. A target
// has a stable path and a working path, and PDB_TARGET_WORKING selects which of them is current.
// PdbCheckWorkingCopy sets or clears that flag from what is on disk, PdbMakeWorkingWritable
// prepares the file, and PdbDropWorkingCopy removes it and returns to the stable path. This first
// function settles a separate flag, whether a source belongs to the project, from the directories
// of the complex targets.
void PdbUpdateProjectFileFlag(PdbProject *p, PdbTarget *t)
{
    if (!t || t->targetClass != PDB_CLASS_SOURCE)
        return;
    const char *slash = strrchr(t->name, '/');
    if (!slash) {
        t->flags |= PDB_TARGET_PROJECT_FILE;
        return;
    }
    // The length includes the slash, so whole directory names are compared. For "src/main.c" n is
    // 4 and "src/" is compared: a directory "src" matches, and so does "src/gen", while "src2"
    // does not.
    size_t n = (size_t)(slash - t->name) + 1;
    bool found = false;
    for (int i = 0; i < p->targetCount && !found; i++) {
        PdbTarget *c = &p->targets[i];
        if ((c->recordFlags & PDB_TREC_DELETED) || c->targetClass != PDB_CLASS_COMPLEX)
            continue;
        for (const char *dir : {c->data.complex.sourceDir, c->data.complex.includeDir, c->data.complex.objectDir}) {
            if (!dir || !*dir)
                continue;
            // Directories are kept with or without their final '/'.
            std::string d = dir;
            if (d.back() != '/')
                d += '/';
            if (d.size() >= n && strncmp(d.c_str(), t->name, n) == 0)
                found = true;
        }
    }
    if (found)
        t->flags |= PDB_TARGET_PROJECT_FILE;
    else
        t->flags &= ~PDB_TARGET_PROJECT_FILE;
}

// ---- paths ---------------------------------------------------------------------

namespace {

std::string lastComponent(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// New normalised copy of path (the path itself when it cannot be
// normalised, such as a relative one).
char *normalized(const std::string &path)
{
    const char *n = PdbNormalizePath(path.c_str());
    return pdbStrdup(n ? n : path.c_str());
}

// An imported target uses its recorded path, or its name when none is recorded. For others the
// project directory is joined without adding a slash, so projectDir has to end in one.
std::string stablePathOf(PdbProject *p, const PdbTarget *t)
{
    if (t->targetClass == PDB_CLASS_IMPORTED)
        return t->data.imported.stablePath ? t->data.imported.stablePath : t->name;
    if (t->name[0] != '/')
        return std::string(p->projectDir) + t->name;
    return t->name;
}

std::string workingPathOf(PdbProject *p, const PdbTarget *t)
{
    if (t->targetClass == PDB_CLASS_IMPORTED)
        return t->data.imported.workingPath ? t->data.imported.workingPath : t->name;
    if (t->name[0] != '/')
        return std::string(p->workingDir) + t->name;
    // An absolute name keeps just its last component in the working directory: "/lib/a.c" with
    // workingDir "/work/" gives "/work/a.c". When the project uses no working directory the name
    // stands, and the stable and working paths are the same.
    if (PdbUsesWorkingDir(p))
        return std::string(p->workingDir) + lastComponent(t->name);
    return t->name;
}

std::string take(char *s)
{
    return pdbTake(s);
}

bool readWritable(const std::string &path)
{
    return access(path.c_str(), R_OK | W_OK) == 0;
}

} // namespace

namespace {

enum PathKind { STABLE, WORKING, CURRENT };

// One of the three paths of a target, file object or folder; NULL and 514
// for a bad id.
char *pathOf(PdbProject *p, int id, PathKind kind)
{
    switch (PdbIdKind(id)) {
    case PDB_KIND_TARGET:
        if (PdbTarget *t = PdbGetTarget(p, id))
            return kind == CURRENT   ? PdbTargetCurrentPath(p, t)
                   : kind == STABLE ? normalized(stablePathOf(p, t))
                                    : normalized(workingPathOf(p, t));
        return nullptr;
    case PDB_KIND_FILE:
        return kind == CURRENT  ? PdbGetFileCurrentPath(p, id)
               : kind == STABLE ? PdbGetFileStablePath(p, id)
                                : PdbGetFileWorkingPath(p, id);
    case PDB_KIND_FOLDER:
        return PdbGetFolderPath(p, id);
    default:
        pdbError = PDB_ERR_BAD_ID;
        return nullptr;
    }
}

} // namespace

char *PdbGetStablePath(PdbProject *p, int id)
{
    return pathOf(p, id, STABLE);
}

char *PdbGetWorkingPath(PdbProject *p, int id)
{
    return pathOf(p, id, WORKING);
}

char *PdbTargetCurrentPath(PdbProject *p, PdbTarget *t)
{
    // The name of a special target is returned as it stands, without joining a directory or
    // normalising.
    if (t->targetClass == PDB_CLASS_SPECIAL)
        return pdbStrdup(t->name);
    return normalized((t->flags & PDB_TARGET_WORKING) ? workingPathOf(p, t) : stablePathOf(p, t));
}

char *PdbGetCurrentPath(PdbProject *p, int id)
{
    return pathOf(p, id, CURRENT);
}

// ---- working copies ----------------------------------------------------------------

int PdbMakeWorkingDir(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return PDB_ERR_BAD_ID;
    if (t->targetClass == PDB_CLASS_IMPORTED || t->targetClass == PDB_CLASS_SPECIAL)
        return 0;
    std::string path = take(normalized(workingPathOf(p, t)));
    size_t slash = path.rfind('/');
    // Directories are made just for an absolute path whose parent lies inside the project; slash >
    // 0 leaves out files directly under the root. For "/proj/work/a.c" the directory made is
    // "/proj/work".
    if (slash != std::string::npos && slash > 0 && path[0] == '/' && pdbInsideProject(p, path.substr(0, slash)))
        PdbMakeDirs(path.substr(0, slash).c_str());
    return 0;
}

int PdbDropWorkingCopy(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return PDB_ERR_BAD_ID;
    char *stable = PdbGetStablePath(p, id);
    char *working = PdbGetWorkingPath(p, id);
    if (!stable || !working) {
        free(stable);
        free(working);
        pdbError = PDB_ERR_BAD_ID;
        return PDB_ERR_BAD_ID;
    }
    // When both paths are the same there is no separate copy, and unlinking would delete the
    // stable file itself.
    if (strcmp(stable, working) != 0)
        unlink(working);
    free(stable);
    free(working);
    t = PdbGetTarget(p, id);
    t->flags &= ~PDB_TARGET_WORKING;
    // Objects built from this target are dropped too: those named targets of object class whose
    // first dependency is this id. The recursion carries on from each object to objects that
    // depend on it in turn.
    if (t->targetClass == PDB_CLASS_SOURCE || t->targetClass == PDB_CLASS_OBJECT) {
        for (int i = 0; i < p->targetCount; i++) {
            PdbTarget *o = &p->targets[i];
            if ((o->recordFlags & PDB_TREC_DELETED) || o->id == id || o->ruleKind != PDB_RULE_NAMED ||
                o->targetClass != PDB_CLASS_OBJECT)
                continue;
            if (o->depCount > 0 && o->deps[0] == id)
                PdbDropWorkingCopy(p, o->id);
        }
    }
    return 0;
}

// Returns 0 when the working copy is in use, 1 when both paths are the same and the flag is not
// set, and otherwise an error code. When the paths are the same the flag is reported and not
// changed, since the disk cannot tell the two apart.
int PdbCheckWorkingCopy(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return PDB_ERR_BAD_ID;
    // Without a working directory of its own both paths are one: no need
    // to build and normalise them (populating asks for every target).
    if (t->targetClass != PDB_CLASS_IMPORTED && p->workingDir && p->projectDir && strcmp(p->workingDir, p->projectDir) == 0 &&
        (t->name[0] != '/' || !PdbUsesWorkingDir(p)))
        return (t->flags & PDB_TARGET_WORKING) ? 0 : 1;
    std::string stable = take(normalized(stablePathOf(p, t)));
    std::string working = take(normalized(workingPathOf(p, t)));
    if (stable == working)
        return (t->flags & PDB_TARGET_WORKING) ? 0 : 1;
    if (readWritable(working)) {
        t->flags |= PDB_TARGET_WORKING;
        return 0;
    }
    // errno is saved right after the failed access, before anything else can overwrite it.
    int err = errno;
    t->flags &= ~PDB_TARGET_WORKING;
    pdbError = err;
    return err;
}

int PdbMakeWorkingWritable(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return PDB_ERR_BAD_ID;
    std::string stable = take(normalized(stablePathOf(p, t)));
    std::string working = take(normalized(workingPathOf(p, t)));
    // With a single path the stable file is also the working one, so the flag is set even before
    // the file is known to be writable.
    if (stable == working)
        t->flags |= PDB_TARGET_WORKING;
    if (readWritable(working))
        return 0;
    struct stat st;
    if (stat(working.c_str(), &st) != 0) {
        // Opened without O_TRUNC, so a file that appears after the stat keeps its contents. The
        // mode is subject to the umask.
        int fd = open(working.c_str(), O_RDWR | O_CREAT, 0664);
        if (fd >= 0)
            close(fd);
    } else {
        // Adds read and write bits and keeps those already there, so 0444 becomes 0664 and an
        // executable 0755 becomes 0775.
        chmod(working.c_str(), (st.st_mode & 07777) | 0664);
    }
    return 0;
}
