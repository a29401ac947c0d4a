// Project lifecycle: opening, creating, populating, updating and the
// generated include and tool macros.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_layout.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_merge.h"
#include "projectdb/pdb_reader.h"
#include "projectdb/pdb_vpath.h"
#include "projectdb/pdb_workcopy.h"
#include "projectdb/pdb_writer.h"
#include "projectdb/pdb_writer_internal.h"

namespace {

// A directory normalised and ending in "/"; empty when it cannot be.
std::string directoryForm(const char *path)
{
    // A relative path is taken from the process's current directory, so the result depends on when
    // this runs: PdbOpenProjectAsking resolves the caller's folder before its chdir, while
    // decideWorkingDir runs after it.
    if (!path || !*path)
        return "";
    std::string full = path;
    if (full[0] != '/') {
        char cwd[PDB_PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return "";
        full = std::string(cwd) + "/" + full;
    }
    const char *n = PdbNormalizePath(full.c_str());
    if (!n)
        return "";
    std::string out = n;
    // Both "/a/b" and "/a/b/" come out as "/a/b/", and "/" stays "/", so two results can be
    // compared as plain strings.
    if (out.empty() || out.back() != '/')
        out += '/';
    return out;
}

} // namespace

// Replaces the owned workingDir string and keeps PDB_LAYOUT_WORKING_DIR in step with it. The test
// compares spellings, so dir has to be in the same form as projectDir, final slash included, or
// the same folder would count as a separate one.
void pdbSetWorkingDir(PdbProject *p, const std::string &dir)
{
    free(p->workingDir);
    p->workingDir = pdbStrdup(dir);
    if (dir != p->projectDir)
        p->layoutFlags |= PDB_LAYOUT_WORKING_DIR;
    else
        p->layoutFlags &= ~PDB_LAYOUT_WORKING_DIR;
}

namespace {

// A deleted target keeps its slot in p->targets and is only flagged, so loops over the array have
// to filter with this.
bool liveTarget(const PdbTarget &t)
{
    return !(t.recordFlags & PDB_TREC_DELETED);
}

bool isRule(const PdbTarget &t)
{
    return t.ruleKind == PDB_RULE_SINGLE || t.ruleKind == PDB_RULE_DOUBLE;
}

// Collects ids rather than pointers, so that callers can go through the list while the calls they
// make change the target table, looking each target up again by its id.
std::vector<int> liveTargetIds(PdbProject *p)
{
    std::vector<int> ids;
    for (int i = 0; i < p->targetCount; i++)
        if (liveTarget(p->targets[i]))
            ids.push_back(p->targets[i].id);
    return ids;
}

// Does nothing while the recorded id still names a target, so repeated calls do not pile up
// targets. If creation fails the field keeps its old value.
void ensureImplicitDependencies(PdbProject *p)
{
    if (PdbGetTarget(p, p->implicitDependencies))
        return;
    PdbTarget *t = PdbCreateTargets(p, "ImplicitDependencies", "", "", PDB_RULE_DEPLINE);
    if (t)
        p->implicitDependencies = t->id;
}

void buildConversions(PdbProject *p)
{
    PdbBuildConversionsFromRules(p);
    PdbApplyProjectSuffixRules(p);
}

// Sets pdbError as well as returning the code, so a caller can stop by simply returning.
int interrupted(PdbProject *p)
{
    if (PdbPoll(p)) {
        pdbError = PDB_ERR_INTERRUPTED;
        return PDB_ERR_INTERRUPTED;
    }
    return 0;
}

// Every line NAME=value of the texts becomes a fixed macro.
void defineFixedMacros(PdbProject *p, char **definitions)
{
    // The array ends with a null pointer and may itself be null.
    for (; definitions && *definitions; definitions++) {
        const char *s = *definitions;
        while (*s) {
            const char *end = strchr(s, '\n');
            size_t len = end ? (size_t)(end - s) : strlen(s);
            // A line longer than 4094 bytes is cut, but s moves on by the full length, so the tail
            // is dropped instead of being read as another definition.
            std::string line(s, len > 4094 ? 4094 : len);
            s += len + (end ? 1 : 0);
            if (line.empty())
                continue;
            size_t eq = line.find('=');
            // Only the first "=" separates: "A=b=c" defines A as "b=c". Without one, eq is npos,
            // the whole line is the name and the value is empty.
            std::string name = line.substr(0, eq);
            std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
            PdbDefineMacro(name.c_str(), value.c_str(), 1, p);
        }
    }
}

// Empties the include option macros that the project makes anew.
void clearIncludeMacros(PdbProject *p)
{
    for (const char *name : {"IDE_BLIND_INCLUDES", "DEPEND_INCLUDES"})
        if (!pdbUserMacro(p, name))
            PdbSetMacro(p, name, "");
}

// Decides the working directory once the makefile was read.
void decideWorkingDir(PdbProject *p)
{
    // With a separate layout already in force the recorded directory stands, and only the macro is
    // brought into line with it.
    if (PdbUsesWorkingDir(p)) {
        PdbSetMacro(p, "IDE_WORKING_DIR", p->workingDir);
        return;
    }
    std::string dir = pdbTake(PdbExpand(p, "$(IDE_WORKING_DIR)"));
    std::string project = pdbTake(PdbExpand(p, "$(PROJECT_DIR)"));
    std::string chosen;
    // Both sides are normalised before comparing, so a different spelling of the project's folder,
    // such as one without the final slash, does not count as a separate directory and raises no
    // question.
    if (dir.empty() || directoryForm(dir.c_str()) == directoryForm(project.c_str()))
        chosen = p->projectDir;
    else
        chosen = directoryForm(dir.c_str());
    // A folder outside the project only when the user agrees to it.
    if (!chosen.empty() && chosen != p->projectDir && !PdbWorkingDirAgreed(p, chosen.c_str()))
        chosen = p->projectDir;
    // directoryForm gives an empty string when a path cannot be resolved; the project's own folder
    // is used then.
    if (chosen.empty())
        chosen = p->projectDir;
    pdbSetWorkingDir(p, chosen);
    PdbSetMacro(p, "IDE_WORKING_DIR", p->workingDir);
}

// ---- filling the tree --------------------------------------------------------

struct Fill {
    // What one walk over the tree carries along. proc may be null, in which case nodes still pass
    // through handTo but nobody is told of them.
    PdbProject *p;
    PdbNodeProc proc;
    ProjectWindow *window;
    // Ids of the folders being filled right now, from the root down to the current one; fillFolder
    // uses it to stop at a folder that contains itself.
    std::vector<int> folderStack;
};

void handTo(Fill &f, int id, const std::vector<int> &parentPath)
{
    // Comes before the test for proc because the call is wanted for its effect even when no node
    // procedure is set; the result is dropped.
    PdbGetUniqueId(f.p, id);
    if (!f.proc)
        return;
    // The path as the node procedure takes it: its length, then its places.
    int small[64];
    // One int is needed for the length, so up to 63 places fit in the local array and deeper paths
    // go to the heap. A parent path {0, 2} is handed over as {2, 0, 2}.
    bool fits = parentPath.size() < std::size(small);
    PdbTreePath path = fits ? small : static_cast<PdbTreePath>(malloc((parentPath.size() + 1) * sizeof(int)));
    path[0] = (int)parentPath.size();
    std::copy(parentPath.begin(), parentPath.end(), path + 1);
    // The path lives only for the duration of this call, so a node procedure that wants to keep it
    // must copy it.
    f.proc(f.window, id, path);
    if (!fits)
        free(path);
}

void handChildren(Fill &f, int id, const std::vector<int> &path)
{
    for (int child : pdbChildrenOf(f.p, id))
        handTo(f, child, path);
}

// The children of a member of a logical folder, and below each what the
// tree shows under it (an object file's source).
void handShownChildren(Fill &f, int id, const std::vector<int> &path)
{
    std::vector<int> children = pdbChildrenOf(f.p, id);
    // For a member at {0, 3}, its second child is handed over with {0, 3} as the parent path, and
    // what is shown below that child with {0, 3, 1}. The last place is a slot that is overwritten
    // for each child.
    std::vector<int> under = path;
    under.push_back(0);
    for (size_t k = 0; k < children.size(); k++) {
        handTo(f, children[k], path);
        under.back() = (int)k;
        for (int below : pdbShownBelowChild(f.p, children[k]))
            handTo(f, below, under);
    }
}

// Hands the folder (below parentPath) and everything below it; 519 when
// the interrupt procedure asked to stop.
int fillFolder(Fill &f, int folderId, std::vector<int> &path)
{
    PdbProject *p = f.p;
    // On entry path is the folder's own path with its place last, so it must not be empty.
    // Dropping that place gives the parent's path: the root arrives with {0} and is handed over
    // with an empty one.
    std::vector<int> parentPath(path.begin(), path.end() - 1);
    handTo(f, folderId, parentPath);
    if (interrupted(p))
        return PDB_ERR_INTERRUPTED;
    // The folder itself has been handed over by now, so a looping folder still appears where it is
    // named, but its members are not entered again. Without this test the recursion would not end.
    for (int open : f.folderStack)
        if (open == folderId)
            return 0; // a folder loop: shown once
    f.folderStack.push_back(folderId);
    PdbFolder *folder = PdbGetFolder(p, folderId);
    bool logical = folder->kind == PDB_FOLDER_LOGICAL;
    // A copy, so that the walk does not depend on the folder's own array staying unchanged while
    // the node procedure and the lookups below run.
    std::vector<int> members(folder->members, folder->members + folder->memberCount);
    int err = 0;
    for (size_t i = 0; i < members.size() && !err; i++) {
        int m = members[i];
        // The place is the index in the member list, so members that are skipped below still use
        // up a number.
        path.push_back((int)i);
        switch (PdbIdKind(m)) {
        case PDB_KIND_FOLDER:
            if (PdbGetFolder(p, m))
                err = fillFolder(f, m, path);
            break;
        case PDB_KIND_TARGET:
            if (PdbTarget *t = PdbGetTarget(p, m)) {
                // Folders that are not logical show each target they list. In a logical folder
                // only rule targets, with their children, and named targets are shown; a
                // dependency line target is passed over.
                if (!logical) {
                    handTo(f, m, path); // members of scanned folders take their own path
                } else {
                    // Directories for the targets are made when make needs
                    // them (PdbUpdateForMake), not while the tree fills.
                    if (isRule(*t)) {
                        handTo(f, m, std::vector<int>(path.begin(), path.end() - 1));
                        handShownChildren(f, m, path);
                    } else if (t->ruleKind == PDB_RULE_NAMED) {
                        handTo(f, m, std::vector<int>(path.begin(), path.end() - 1));
                    }
                }
                // Polled for each existing target, shown or not, so that a long list of hidden
                // ones can still be interrupted.
                err = interrupted(p);
            }
            break;
        case PDB_KIND_MACRO:
            if (PdbMacro *macro = PdbGetMacro(p, m)) {
                if (pdbIsTreeMacro(macro)) {
                    handTo(f, m, std::vector<int>(path.begin(), path.end() - 1));
                    handShownChildren(f, m, path);
                }
                err = interrupted(p);
            }
            break;
        case PDB_KIND_FILE:
            if (PdbGetFileName(p, m))
                handTo(f, m, std::vector<int>(path.begin(), path.end() - 1));
            break;
        }
        path.pop_back();
    }
    // Reached after an interruption as well, since the loop ends through err rather than by
    // returning, so the stack stays balanced for the callers further up.
    f.folderStack.pop_back();
    return err;
}

// ---- working copies after edits ------------------------------------------------

bool hasWorking(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    return t && (t->flags & PDB_TARGET_WORKING);
}

void setWorkingForName(PdbProject *p, const char *name)
{
    // Several targets can carry one name, and they stand for the same file, so the flag is given
    // to all of them.
    int n = 0;
    int *ids = PdbFindTargets(p, name, &n);
    std::vector<int> same(ids, ids + n);
    for (int id : same)
        if (PdbTarget *t = PdbGetTarget(p, id))
            t->flags |= PDB_TARGET_WORKING;
}

// The scratch bit means "already looked at" during one refreshWorkingCopies run, which clears it
// at the start and again at the end.
void markScratch(PdbProject *p, int id)
{
    if (PdbTarget *t = PdbGetTarget(p, id))
        t->recordFlags |= PDB_TREC_SCRATCH;
}

bool scratch(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    return t && (t->recordFlags & PDB_TREC_SCRATCH);
}

// Walks the prerequisites of a target: a word's targets with prerequisites
// are walked in turn, those with a source suffix are checked. true as soon
// as one uses its working copy.
bool walkUsesWorking(PdbProject *p, int id, int depth)
{
    // The depth limit bounds the recursion on long chains. Cycles are stopped earlier by the
    // scratch bit, since a target that carries it is not walked again.
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t || depth > 64)
        return false;
    std::string text = pdbTake(PdbExpand(p, t->prerequisites ? t->prerequisites : ""));
    // Blanks, line ends and continuation backslashes alone count as no prerequisites. Such a
    // target is a leaf, so its own file decides.
    if (text.find_first_not_of(" \t\n\\") == std::string::npos) {
        PdbCheckWorkingCopy(p, id);
        markScratch(p, id);
        return hasWorking(p, id);
    }
    // The loop does not stop at the first hit: the remaining words are still looked up, so that
    // their source files get checked and marked too.
    bool uses = false;
    for (auto word : pdbWords(text)) {
        std::string w(word);
        int n = 0;
        int *found = PdbFindTargets(p, w.c_str(), &n);
        std::vector<int> ids(found, found + n);
        for (int other : ids) {
            PdbTarget *o = PdbGetTarget(p, other);
            // A target that lists itself, or shares its name with a prerequisite, must not answer
            // for itself.
            if (!o || other == id)
                continue;
            if (o->prerequisites && *o->prerequisites && !scratch(p, other)) {
                markScratch(p, other);
                if (walkUsesWorking(p, other, depth + 1))
                    uses = true;
            } else {
                const PdbSuffixFlags *flags = o->suffixFlags;
                if (flags && (*flags & PDB_SUFFIX_SOURCE) && !scratch(p, other)) {
                    PdbCheckWorkingCopy(p, other);
                    markScratch(p, other);
                }
            }
            // Read for sources checked on an earlier walk too, so a source shared by two targets
            // counts for both although it is checked once.
            if (hasWorking(p, other))
                uses = true;
        }
    }
    return uses;
}

// Refreshes which targets use their working copies; with removeStale the
// working files of the built targets that do not are removed.
void refreshWorkingCopies(PdbProject *p, bool removeStale)
{
    // Starts from a clean state, then works in passes: dependency lines by their resolved
    // dependencies, the targets not yet looked at by their prerequisites, then targets sharing a
    // name, and last the optional removal. The removal relies on the flags, so it has to come
    // after the other passes.
    std::vector<int> ids = liveTargetIds(p);
    for (int id : ids) {
        PdbTarget *t = PdbGetTarget(p, id);
        t->flags &= ~PDB_TARGET_WORKING;
        t->recordFlags &= ~PDB_TREC_SCRATCH;
    }
    for (int id : ids) {
        PdbTarget *t = PdbGetTarget(p, id);
        if (t->ruleKind != PDB_RULE_DEPLINE)
            continue;
        PdbPoll(p);
        // Copied because PdbCheckWorkingCopy is called inside the loop and the target's own array
        // should not be relied on across it.
        std::vector<int> deps(t->deps, t->deps + t->depCount);
        for (int d : deps) {
            if (!PdbGetTarget(p, d) || scratch(p, d))
                continue;
            PdbCheckWorkingCopy(p, d);
            markScratch(p, d);
            if (hasWorking(p, d))
                PdbGetTarget(p, id)->flags |= PDB_TARGET_WORKING;
        }
        // The dependency line and the rule for a file are separate targets of the same name, so
        // what the line found is passed on to the others.
        if (hasWorking(p, id))
            setWorkingForName(p, PdbGetTarget(p, id)->name);
    }
    for (int id : ids) {
        PdbTarget *t = PdbGetTarget(p, id);
        if (t->recordFlags & PDB_TREC_SCRATCH)
            continue;
        // An imported target is judged by its own file; its prerequisites are not followed.
        if (t->targetClass == PDB_CLASS_IMPORTED) {
            PdbCheckWorkingCopy(p, id);
            markScratch(p, id);
            continue;
        }
        PdbPoll(p);
        // Marked before the walk, so that a prerequisite chain leading back here does not start a
        // second walk of this target.
        markScratch(p, id);
        if (walkUsesWorking(p, id, 0))
            PdbGetTarget(p, id)->flags |= PDB_TARGET_WORKING;
    }
    for (int id : ids)
        if (!hasWorking(p, id)) {
            int n = 0;
            int *same = PdbFindTargets(p, PdbGetTarget(p, id)->name, &n);
            for (int k = 0; k < n; k++)
                if (same[k] != id && hasWorking(p, same[k])) {
                    setWorkingForName(p, PdbGetTarget(p, id)->name);
                    // setWorkingForName has run the same search again, so the array in same is not
                    // used after it; one hit is enough to flag the whole name.
                    break;
                }
        }
    // Without removeStale the loop runs over an empty list and no file is touched.
    for (int id : removeStale ? ids : std::vector<int>()) {
        PdbTarget *t = PdbGetTarget(p, id);
        if ((t->flags & PDB_TARGET_WORKING) || t->ruleKind == PDB_RULE_DEPLINE ||
            t->targetClass == PDB_CLASS_IMPORTED)
            continue;
        // An object without prerequisites has nothing listed that it could be built from, so its
        // file is left alone.
        if (t->targetClass == PDB_CLASS_OBJECT && !(t->prerequisites && *t->prerequisites))
            continue;
        // A source's working copy is the user's work, even when it cannot
        // be written just now: only built files are removed.
        if (t->targetClass == PDB_CLASS_SOURCE || (t->suffixFlags && (*t->suffixFlags & PDB_SUFFIX_SOURCE)))
            continue;
        std::string working = pdbTargetWorkingPath(p, t);
        std::string stable = pdbTake(pdbTargetStablePath(p, t));
        // Where both paths are the same file, removing the working copy would remove the stable
        // one. A file that does not exist is no problem, as the result of unlink is not looked at.
        if (working != stable)
            unlink(working.c_str());
    }
    for (int id : ids)
        if (PdbTarget *t = PdbGetTarget(p, id))
            t->recordFlags &= ~PDB_TREC_SCRATCH;
}

} // namespace

// ---- opening and creating ------------------------------------------------------

PdbProject *PdbOpenProject(const char *makefile, const char *workingDir, char **definitions,
                           PdbInterruptProc interrupt, void *interruptClient)
{
    return PdbOpenProjectAsking(makefile, workingDir, definitions, interrupt, interruptClient, nullptr, nullptr);
}

PdbProject *PdbOpenProjectAsking(const char *makefile, const char *workingDir, char **definitions,
                                 PdbInterruptProc interrupt, void *interruptClient, PdbQuestionProc ask,
                                 void *askClient)
{
    PdbClearErrorDetail();
    // Opened before anything else is set up, so a missing or unreadable makefile costs nothing to
    // undo, and before the chdir below, so a relative name is found from the caller's directory.
    FILE *in = makefile ? fopen(makefile, "r") : nullptr;
    if (!in) {
        pdbError = makefile ? errno : EINVAL;
        return nullptr;
    }
    PdbInitSuffixTables();
    PdbProject *p = PdbCreateProjectRecord(makefile);
    if (!p) {
        fclose(in);
        pdbError = EINVAL;
        return nullptr;
    }
    // Stays null until opening has succeeded; it is set near the end, after the last step that can
    // fail.
    p->self = nullptr;
    // Installed before parsing, so that polling works from the first step on.
    PdbSetInterruptProc(p, interrupt, interruptClient);
    if (ask)
        PdbSetQuestionProc(p, ask, askClient);
    std::string working = directoryForm(workingDir);
    if (!working.empty()) {
        // Only an annotation of the makefile makes the layout separate.
        free(p->workingDir);
        p->workingDir = pdbStrdup(working);
    }
    // Defined before the makefile is read, so they are in place when its lines refer to them.
    defineFixedMacros(p, definitions);
    PdbSetMacro(p, "MAKE", "make");
    PdbSetMacro(p, "PROJECT_DIR", p->projectDir);
    PdbStartReader(p, in);
    // Cleared so that fail can tell an error raised by reading the makefile from one left by the
    // setup.
    pdbError = 0;
    if (chdir(p->projectDir) != 0) {
        // The reader resolves relative includes from here; go on without.
    }
    PdbSetMacro(p, "PROJECT_DIR", p->projectDir);
    p->stateFlags |= PDB_STATE_PLAIN | PDB_STATE_FRESH_TREE | PDB_STATE_ON_DISK;
    auto fail = [&](bool close) -> PdbProject * {
        // Saved first, since freeing the project may change pdbError. When no step gave a reason,
        // a parse error is reported. close is true only while the stream is still open.
        int err = pdbError ? pdbError : PDB_ERR_PARSE;
        if (close)
            fclose(in);
        PdbFreeProject(p);
        pdbError = err;
        return nullptr;
    };
    if (PdbParseMakefile() != 0)
        return fail(true);
    fclose(in);
    // Has to come before decideWorkingDir, which first asks whether the layout is a separate one.
    pdbScanLayout(p, p->makefilePath);
    decideWorkingDir(p);
    // The makefile may have assigned PROJECT_DIR itself, so the real folder is put back.
    // decideWorkingDir runs before this and still sees the makefile's value: if both PROJECT_DIR
    // and IDE_WORKING_DIR say /old/, they compare equal and the folder the project is in now is
    // chosen.
    PdbSetMacro(p, "PROJECT_DIR", p->projectDir);
    if (interrupted(p))
        return fail(false);
    ensureImplicitDependencies(p);
    if (p->nextUniqueId == 0)
        p->nextUniqueId = PDB_FIRST_UNIQUE_ID;
    // A counter written below unique ids the makefile names (edited by
    // hand, or an older writer) would hand those ids out a second time.
    for (int i = 0; i < p->uniqueIds.count; i++)
        if (p->uniqueIds.pairs[i].uniqueId >= p->nextUniqueId)
            PdbSetNextUniqueId(p, p->uniqueIds.pairs[i].uniqueId + 1);
    PdbExpandVpath(p);
    if ((p->stateFlags & PDB_STATE_PLAIN) && pdbCheckAllMacroLoops(p) != 0)
        return fail(false);
    p->self = p;
    pdbReadSideFilesAtOpen(p);
    PdbRemoveLeftTemps(p->projectDir, p->projectName);
    return p;
}

PdbProject *PdbNewProject(const char *makefile, const char *workingDir)
{
    if (!makefile || !*makefile) {
        pdbError = EINVAL;
        return nullptr;
    }
    std::string path = PdbExpandEnv(makefile);
    // A relative name is placed below HOME, not below the current directory: "proj/Makefile"
    // becomes "$HOME/proj/Makefile". If that still gives no absolute path, the name is placed
    // below "/".
    if (path.empty() || path[0] != '/') {
        const char *home = getenv("HOME");
        path = PdbExpandEnv((std::string(home ? home : "") + "/" + makefile).c_str());
        if (path.empty() || path[0] != '/')
            path = "/" + std::string(makefile);
    }
    PdbInitSuffixTables();
    PdbProject *p = PdbCreateProjectRecord(path.c_str());
    if (!p) {
        pdbError = EINVAL;
        return nullptr;
    }
    std::string working = directoryForm(workingDir);
    if (working.empty()) {
        // Goes through pdbSetWorkingDir, unlike opening, because there is no makefile yet whose
        // annotation could decide the layout: a differing folder makes it separate at once.
        pdbSetWorkingDir(p, p->projectDir);
        PdbSetMacro(p, "IDE_WORKING_DIR", p->workingDir);
    } else {
        pdbSetWorkingDir(p, working);
    }
    ensureImplicitDependencies(p);
    PdbSetMacro(p, "MAKE", "make");
    PdbSetMacro(p, "PROJECT_DIR", p->projectDir);
    PdbSetMacro(p, "IDE_BLIND_INCLUDES", "");
    PdbSetMacro(p, "DEPEND_INCLUDES", "");
    PdbMakeIncludeMacros(p);
    p->nextUniqueId = PDB_FIRST_UNIQUE_ID;
    p->self = p;
    p->stateFlags |= PDB_STATE_FRESH_TREE;
    buildConversions(p);
    return p;
}

// ---- populating ----------------------------------------------------------------

int PdbPopulate(PdbProject *p, PdbNodeProc proc, ProjectWindow *window)
{
    // Not used by name; it matters through its lifetime, which lasts until this function returns.
    PdbDirectoryCache directories;
    // Indexed by position in p->targets, not by id. Resolving may turn a target into an object or
    // add new ones, and the loop further down compares against this snapshot.
    std::vector<bool> objects; // which targets were object files before
    for (int i = 0; i < p->targetCount; i++)
        objects.push_back(p->targets[i].targetClass == PDB_CLASS_OBJECT);
    buildConversions(p);
    for (int id : liveTargetIds(p)) {
        PdbResolveTargetFiles(p, id);
        if (interrupted(p))
            return PDB_ERR_INTERRUPTED;
    }
    PdbMarkMacros(p);
    // Read once here because the flag is cleared before the end, where the old state is still
    // needed.
    bool plain = p->stateFlags & PDB_STATE_PLAIN;
    // The ids are collected anew, since resolving files may have added targets. Dependencies are
    // resolved only after the files of all targets have been.
    for (int id : liveTargetIds(p)) {
        PdbResolveDependencies(p, id);
        if (plain && PdbGetTarget(p, id) && PdbCheckTargetLoop(p, id, nullptr) != 0)
            return pdbError = PDB_ERR_TARGET_LOOP;
        if (interrupted(p))
            return PDB_ERR_INTERRUPTED;
    }
    // A named target that became an object only through resolving is marked as derived. One beyond
    // the end of the snapshot was added meanwhile and counts as new.
    for (int i = 0; i < p->targetCount; i++)
        if (PdbTarget &t = p->targets[i];
            t.ruleKind == PDB_RULE_NAMED && t.targetClass == PDB_CLASS_OBJECT && (i >= (int)objects.size() || !objects[i]))
            t.recordFlags |= PDB_TREC_DERIVED;
    if (interrupted(p))
        return PDB_ERR_INTERRUPTED;
    for (int id : liveTargetIds(p)) {
        PdbCheckWorkingCopy(p, id);
        if (PdbTarget *t = PdbGetTarget(p, id); t && isRule(*t))
            PdbGetUniqueId(p, id);
        if (interrupted(p))
            return PDB_ERR_INTERRUPTED;
    }
    clearIncludeMacros(p);
    PdbMakeIncludeMacros(p);
    if (interrupted(p))
        return PDB_ERR_INTERRUPTED;
    for (int i = 0; i < p->macroCount; i++)
        if (!(p->macros[i].flags & PDB_MACRO_DELETED) && pdbIsTreeMacro(&p->macros[i]) &&
            pdbMacroAnnotated(p, p->macros[i].name))
            PdbGetUniqueId(p, p->macros[i].id);

    // Set while the tree fills; any return from here on has to clear it again, as the interrupted
    // one below does.
    p->stateFlags |= PDB_STATE_BULK_LOAD;
    PdbLoadFolderLists(p);
    PdbResolveFolderTexts(p);
    if (chdir(p->workingDir) != 0) {
        // A working directory that cannot be entered is reported by the
        // working makefile writer below.
    }
    PdbAssignTargetTypes(p);
    pdbAcceptLayoutLosses(p); // what populating made of the rules is no change of the user's
    // Nothing is written here: the project makefile when the user saves,
    // the working makefile and the targets' directories when make runs.

    PdbSetNodeProc(p, proc, window);
    PdbEnsureSpecialFolders(p);
    PdbBuildTopLevel(p);
    if (p->topLevelCount == 0)
        p->stateFlags |= PDB_STATE_FRESH_TREE;
    Fill fill{p, proc, window, {}};
    // The root's own path is {0}; fillFolder strips the last place to get the parent's.
    std::vector<int> path{0};
    if (fillFolder(fill, p->rootFolder, path) != 0) {
        p->stateFlags &= ~PDB_STATE_BULK_LOAD;
        return pdbError = PDB_ERR_INTERRUPTED;
    }
    // Id 0 with a null path tells the procedure that the tree is complete. It is not sent after an
    // interruption.
    if (proc)
        proc(window, 0, nullptr);
    PdbRefillIncludesFolder(p, 0);
    p->stateFlags &= ~PDB_STATE_BULK_LOAD;
    // Runs after the bulk flag is cleared, so that the flush takes place outside the bulk load.
    PdbFlushChanges(p);
    // Passes false, so populating only works out which copies are in use and removes no files.
    if (PdbUsesWorkingDir(p))
        refreshWorkingCopies(p, false);
    if (plain)
        p->stateFlags |= PDB_STATE_PLAIN_ON_DISK;
    p->stateFlags &= ~PDB_STATE_PLAIN;
    pdbAcceptLayoutLosses(p);
    pdbError = 0;
    return 0;
}

int PdbWalkChildren(PdbProject *p, int id, PdbNodeProc proc, ProjectWindow *client, int *treePath)
{
    // Only targets and macros are accepted here; folders are walked by fillFolder.
    if (!PdbGetTarget(p, id) && !PdbGetMacro(p, id))
        return pdbError = PDB_ERR_BAD_ID;
    // The earlier state of the flag is put back at the end, so a call made during a bulk load does
    // not end it.
    unsigned char bulk = p->stateFlags & PDB_STATE_BULK_LOAD;
    p->stateFlags |= PDB_STATE_BULK_LOAD;
    Fill fill{p, proc, client, {}};
    std::vector<int> path;
    // Turns the procedure's path form back into a plain list: {2, 0, 3} becomes {0, 3}. A null
    // path gives an empty one.
    if (treePath)
        path.assign(treePath + 1, treePath + 1 + treePath[0]);
    handChildren(fill, id, path);
    p->stateFlags = (p->stateFlags & ~PDB_STATE_BULK_LOAD) | bulk;
    return 0;
}

// ---- updating ------------------------------------------------------------------

int PdbUpdate(PdbProject *p)
{
    // Pending changes are flushed first, then the working copies are refreshed and stale ones
    // removed, and the working makefile is written last from the result.
    PdbFlushChanges(p);
    if (PdbUsesWorkingDir(p))
        refreshWorkingCopies(p, true);
    return PdbWriteWorking(p);
}

int PdbUpdateForMake(PdbProject *p)
{
    // The targets' directories are made here, just before make needs them. Dependency line targets
    // are left out.
    for (int id : liveTargetIds(p))
        if (PdbTarget *t = PdbGetTarget(p, id); t && t->ruleKind != PDB_RULE_DEPLINE)
            PdbMakeWorkingDir(p, id);
    return PdbUpdate(p);
}

namespace {

// Every option word the complex targets' include and source directories
// give with prefix: prefix + directory, and for a relative directory also
// prefix + "$(PROJECT_DIR)/" + directory.
std::vector<std::string> complexDirOptions(PdbProject *p, const std::string &prefix)
{
    std::vector<std::string> words;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        // The class is tested before data.complex is read, since those fields belong to complex
        // targets only.
        if (!liveTarget(*t) || t->targetClass != PDB_CLASS_COMPLEX)
            continue;
        for (const char *dir : {t->data.complex.includeDir, t->data.complex.sourceDir}) {
            if (!dir || !*dir)
                continue;
            // With prefix "-I", the directory "inc" gives "-Iinc" and "-I$(PROJECT_DIR)/inc",
            // while "/opt/inc" gives just "-I/opt/inc". Duplicates are left in; the callers drop
            // them.
            words.push_back(prefix + dir);
            if (dir[0] != '/')
                words.push_back(prefix + "$(PROJECT_DIR)/" + dir);
        }
    }
    return words;
}

// Appends word to the macro's value unless it is a word there already.
void appendOnce(PdbProject *p, const char *name, const std::string &word)
{
    // Compares whole words, so "-Iinclude" in the value does not keep "-Iinc" from being added.
    if (PdbMacro *m = PdbFindMacro(p, name))
        for (auto w : pdbWords(m->value ? m->value : ""))
            if (w == word)
                return;
    PdbAppendMacro(name, word.c_str(), 0, p);
}

} // namespace

std::vector<std::pair<std::string, std::string>> pdbOwnIncludeMacros(PdbProject *p)
{
    // The order of the words is the search order. One complex target with include directory "inc"
    // and no source directory gives "-I- -I./ -Iinclude -Iinc -I$(PROJECT_DIR)/inc
    // -I$(PROJECT_DIR) -I$(PROJECT_DIR)/include".
    std::string includes = "-I- -I./";
    auto addOnce = [](std::string &value, const std::string &word) {
        for (auto w : pdbWords(value))
            if (w == word)
                return;
        value += " " + word;
    };
    addOnce(includes, "-Iinclude");
    for (auto &word : complexDirOptions(p, "-I"))
        addOnce(includes, word);
    addOnce(includes, "-I$(PROJECT_DIR)");
    addOnce(includes, "-I$(PROJECT_DIR)/include");
    // The first two form a chain, ALLDEFINES to ALLINCLUDES to INCLUDES, so a compile line that
    // uses ALLDEFINES also gets the include options.
    return {{"ALLDEFINES", "$(ALLINCLUDES)"},
            {"ALLINCLUDES", "$(INCLUDES)"},
            {"IDE_BLIND_LIBS", "-L./ -L$(PROJECT_DIR)"},
            {"IDE_BLIND_INCLUDES", includes},
            {"DEPEND_INCLUDES", includes}};
}

void PdbMakeIncludeMacros(PdbProject *p)
{
    // A value of the user's own stays as the makefile gives it.
    for (auto &[name, value] : pdbOwnIncludeMacros(p)) {
        if (pdbUserMacro(p, name.c_str()))
            continue;
        // These two may hold further words, so the reference is added once and the rest kept. The
        // others are replaced whole, which lets directories of removed targets drop out.
        if (name == "ALLDEFINES" || name == "ALLINCLUDES")
            appendOnce(p, name.c_str(), value);
        else
            PdbSetMacro(p, name.c_str(), value.c_str());
    }
}

int PdbUpdateIncludes(PdbProject *p)
{
    clearIncludeMacros(p);
    PdbMakeIncludeMacros(p);
    PdbUpdate(p);
    return 0;
}

// ---- tool macros -----------------------------------------------------------------

namespace {

std::string hiddenName(const char *macro)
{
    return std::string("IDE_BLIND_") + macro;
}

// hidden = "<extra> <prefix>./" or "<prefix>./".
void startHidden(PdbProject *p, const std::string &hidden, const char *prefix, const char *extra)
{
    // The prefix "-I" with extra "-I-" gives "-I- -I./", and without extra "-I./". Setting the
    // macro discards its earlier value, so each call builds the list from scratch.
    std::string first = (extra && *extra) ? std::string(extra) + " " + prefix + "./" : std::string(prefix) + "./";
    PdbSetMacro(p, hidden.c_str(), first.c_str());
}

} // namespace

int PdbSetToolIncludeMacro(PdbProject *p, const char *macro, const char *prefix, const char *extra)
{
    if (!macro || !prefix)
        return -1;
    // For the macro "INCLUDES" this is IDE_BLIND_INCLUDES, the same one that PdbMakeIncludeMacros
    // sets.
    std::string hidden = hiddenName(macro);
    startHidden(p, hidden, prefix, extra);
    auto add = [&](const std::string &word) { appendOnce(p, hidden.c_str(), word); };
    add(std::string(prefix) + "include");
    for (auto &word : complexDirOptions(p, prefix))
        add(word);
    add(std::string(prefix) + "$(PROJECT_DIR)/");
    add(std::string(prefix) + "$(PROJECT_DIR)/include");
    std::string ref = "$(" + hidden + ") ";
    return PdbPrependMacro(macro, ref.c_str(), 0, p);
}

int PdbSetToolLibraryMacro(PdbProject *p, const char *macro, const char *prefix, const char *extra)
{
    if (!macro || !prefix)
        return -1;
    std::string hidden = hiddenName(macro);
    startHidden(p, hidden, prefix, extra);
    appendOnce(p, hidden.c_str(), std::string(prefix) + "$(PROJECT_DIR)/");
    std::string ref = "$(" + hidden + ")";
    return PdbPrependMacro(macro, ref.c_str(), 0, p);
}

void PdbDropToolMacro(PdbProject *p, const char *macro)
{
    if (!macro)
        return;
    // Only the hidden macro is deleted here. A reference to it that remains in the visible macro
    // expands to nothing in make.
    if (PdbMacro *m = PdbFindMacro(p, hiddenName(macro).c_str()))
        PdbDeleteMacroById(p, m->id);
}

int PdbToolMacroContains(PdbProject *p, const char *macro, const char *text)
{
    if (!macro || !text)
        return PDB_ERR_GENERIC;
    PdbMacro *m = PdbFindMacro(p, hiddenName(macro).c_str());
    // Returns 0 when the text is found. The search is for a substring, not a word: "-Iinc" is
    // found in "-Iinclude".
    if (m && m->value && strstr(m->value, text))
        return 0;
    return PDB_ERR_GENERIC;
}

// Changes only the paths in the record and the process's current directory; no file is moved. dir
// must already exist as a directory.
int PdbMoveProject(PdbProject *p, const char *dir)
{
    struct stat st;
    if (!dir || !*dir)
        return pdbError = EINVAL;
    if (stat(dir, &st) != 0)
        return pdbError = errno;
    if (!S_ISDIR(st.st_mode))
        return pdbError = ENOTDIR;
    std::string to = dir;
    // Reduces any number of final slashes to one: "/new//" becomes "/new/", and "/" stays as it
    // is.
    while (to.size() > 1 && to.back() == '/')
        to.pop_back();
    if (to != "/")
        to += '/';
    std::string from = p->projectDir ? p->projectDir : "";
    std::string working = p->workingDir ? p->workingDir : "";
    // A working directory inside the project moves along: with from "/old/p/" and to "/new/p/",
    // "/old/p/build/" becomes "/new/p/build/". One elsewhere is kept.
    if (!from.empty() && working.compare(0, from.size(), from) == 0)
        working = to + working.substr(from.size());
    // Done before any field changes, so a failure leaves the project's paths as they were.
    if (chdir(working.c_str()) != 0)
        return pdbError = errno;
    std::string makefile = p->makefilePath ? p->makefilePath : "";
    size_t slash = makefile.rfind('/');
    // Keeps the makefile's own name and replaces only the folder in front of it.
    makefile = to + (slash == std::string::npos ? makefile : makefile.substr(slash + 1));
    free(p->projectDir);
    p->projectDir = pdbStrdup(to);
    free(p->workingDir);
    p->workingDir = pdbStrdup(working);
    free(p->makefilePath);
    p->makefilePath = pdbStrdup(makefile);
    return 0;
}
