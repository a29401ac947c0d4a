// Whole-folder revision-control work: the sandbox brought in line with the
// repository, the changed files checked in together, the conflicts an
// update left behind, and the project commands of the back ends' menus
// (update all, check in all, log in and out, add a directory).
#include <Xm/Xm.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "revctl.h"
#include "rcwork.h"
#include "prjdiff.h"
#include "prjeditor.h"
#include "prjlistdlg.h"
#include "prjmake.h"
#include "prjview.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_workcopy.h"
#include "protocol/originator.h"
#include "toolkit/dialogs.h"
#include "toolkit/widgetutil.h"
#include "toolkit/init.h"
#include "toolkit/stddialogs.h"

using namespace rcwork;

// Compares a project's or folder's directory with the repository and moves files in the direction
// asked for: fetching, checking in, merging, or running a project-wide back-end action. Each entry
// point first lets FolderWork settle module, options and directory, then hands the back end an
// RcPlace built from them. File lists come from the repository, may be trimmed by the user through
// rcListDialogProc, and are then handled by one whole-folder action or file by file. Conflicts
// collect on the window, so they are cleared before the work and offered for merging after it.
// Desk nodes are released only when that loses no unsaved or differing work.
RcListDialogProc rcListDialogProc = RcListDialog;

namespace {

char **environmentOf(ProjectWindow *window)
{
    // The merged environment wins when the window has one; the plain one is the fallback.
    return window->mergedEnvironment ? window->mergedEnvironment : window->environment;
}

bool folderKind(NodeItem *node, const char *kinds)
{
    // The test for a nonzero folderKind is needed because strchr also finds the terminating zero:
    // without it a folder of kind 0 would match any list. With kinds "ED", 'E' and 'D' match and
    // 'L' does not.
    return node && node->kind == PRJ_NODE_FOLDER && node->folderKind && strchr(kinds, node->folderKind);
}

// Where a whole-folder action works: the folder (NULL: the project), its
// back end and options, and its directory.
struct FolderWork {
    ProjectWindow *window = nullptr;
    NodeItem *folder = nullptr;
    RCSModuleDescription *module = nullptr;
    char *options = nullptr;
    std::string directory;

    // Fills the record and returns false when neither the folder nor the project has a module. It
    // expects a fresh FolderWork, because module and options left from an earlier call would be
    // taken as already found.
    bool prepare(ProjectWindow *w, NodeItem *f)
    {
        window = w;
        // The root and the includes node stand for the whole project, so both are turned into a
        // null folder here and the later code needs only one test.
        folder = f && f != w->rootNode && f != w->includesNode ? f : nullptr;
        if (folder) {
            module = PrjNodeRcModule(folder);
            directory = folder->path ? folder->path : w->stableRoot;
            options = const_cast<char *>(PrjNodeRcOptions(folder));
        }
        if (!module) {
            // Without a module of its own the folder falls back to the project's module. It stays
            // the place of work if it has a path, keeping the directory set above; otherwise the
            // action widens to the project and its stable root.
            folder = folder && folder->path ? folder : nullptr;
            module = static_cast<RCSModuleDescription *>(w->rcModule);
            if (!folder)
                directory = w->stableRoot;
        }
        if (!module)
            return false;
        if (!options) {
            if (!w->rcOptions) {
                char *fetched = RcGetProjectOptions(module, environmentOf(w), w->stableRoot);
                // An empty string is stored when the fetch gives nothing, so that rcOptions is no
                // longer null and the next call does not ask the back end again.
                w->rcOptions = fetched ? fetched : XtNewString("");
            }
            options = w->rcOptions;
        }
        return true;
    }
    RcPlace place()
    {
        // The result borrows directory.c_str(), so the directory must not change, nor this
        // FolderWork go away, while the RcPlace is in use. At project level the root node is the
        // owner.
        return {folder ? static_cast<void *>(folder) : static_cast<void *>(window->rootNode), module, options,
                environmentOf(window), window->name, directory.c_str()};
    }
    std::string absolute(const char *path) const
    {
        // Repository listings may name files either way: with directory "/p/src", "a.c" becomes
        // "/p/src/a.c" while "/p/x.c" stays as it is. A null path gives the directory with a
        // trailing slash.
        return path && path[0] == '/' ? std::string(path) : directory + "/" + (path ? path : "");
    }
    // Whether PATH lies under the folder's directory.
    bool holds(const std::string &path) const
    {
        // The trailing slash keeps neighbours apart: "/p/src" holds "/p/src/a.c" but not
        // "/p/src2/a.c", and not "/p/src" itself. An empty path, as stablePathOf returns on
        // failure, is never held.
        std::string prefix = directory + "/";
        return path.compare(0, prefix.size(), prefix) == 0;
    }
};

std::string stablePathOf(NodeItem *node)
{
    char path[PRJ_PATH_MAX];
    // A node without a stable path yields an empty string, which callers can compare like any
    // other path without a separate check.
    return PrjNodeStablePath(path, node) ? path : "";
}

std::vector<NodeItem *> projectNodes(ProjectWindow *window)
{
    // The qualification is required: inside this namespace the plain name finds the one-argument
    // function being defined and hides the one from rcwork. The predicate accepts every node.
    return rcwork::projectNodes(window, [](NodeItem *) { return true; });
}

std::vector<NodeItem *> deskNodes(ProjectWindow *window)
{
    // The nodes are copied into a vector of their own, so callers can release nodes from the desk
    // while they loop over the result. Null entries and records whose self pointer does not match
    // are left out.
    std::vector<NodeItem *> nodes;
    XtPointer *data = nullptr;
    int count = window->w.desk ? XmPrjDeskGetUserList(window->w.desk, &data) : 0;
    for (int i = 0; i < count; i++)
        if (auto *node = static_cast<NodeItem *>(data[i]); node && node->self == node)
            nodes.push_back(node);
    // XtFree accepts null, which is what data still holds when the window has no desk.
    XtFree(reinterpret_cast<char *>(data));
    return nodes;
}

// Whether releasing the node would lose work: its editor holds unsaved
// changes, or its working copy (apart from the stable file) differs from it.
bool holdsOwnWork(NodeItem *node)
{
    if (PrjNodeGetEditor(node) && (PrjNodeGetEditorFlags(node) & PRJ_EDITOR_MODIFIED))
        return true;
    char stable[PRJ_PATH_MAX], working[PRJ_PATH_MAX];
    // When a path is missing or both paths are the same there is no separate working copy, so
    // nothing of its own can be lost.
    if (!PrjNodeStablePath(stable, node) || !PrjNodeWorkingPath(working, node) || !strcmp(stable, working))
        return false;
    struct stat st;
    // A working copy that cannot be found on disk counts as no work to lose.
    if (stat(working, &st) != 0)
        return false;
    unsigned char a[16], b[16];
    // A digest that cannot be computed counts as a difference. The doubtful case therefore keeps
    // the node on the desk instead of releasing it.
    return RcFileMd5(working, a) != 0 || RcFileMd5(stable, b) != 0 || memcmp(a, b, sizeof a) != 0;
}

// Releases a desk node after its changes went into the repository, unless
// that would lose work of the user's.
void releaseCommitted(NodeItem *node)
{
    // Callers pass nodes freely and rely on this test; a node that still holds work is left
    // untouched, with its digest and status unchanged.
    if (holdsOwnWork(node))
        return;
    RcReleaseNode(node, False);
    clearDigest(PrjNodeGetRcInfo(node));
    RcVersionToolRefreshNode(node, False);
}

// The batch-close marker: editors are closed in a row while it is set;
// the editor server learns at the end.
struct BatchClose {
    ProjectWindow *window;
    explicit BatchClose(ProjectWindow *w) : window(w) {}
    ~BatchClose()
    {
        // The window record is checked first because the window may be gone by the time the scope
        // ends.
        if (PrjCheckWindowRecord(window, False) && window->originator)
            EditorSetOriginatorFlags(window->originator, 4);
    }
};

struct ContentsList {
    RCSModuleDescription *module;
    RCSFileEntry *list = nullptr;
    explicit ContentsList(RCSModuleDescription *m) : module(m) {}
    ~ContentsList()
    {
        // The list goes back to the module that produced it, on every way out of the caller's
        // scope, early returns included.
        if (list)
            RcActionFreeRepositoryContents(module, list);
    }
};

RCSFileEntry *listContents(FolderWork &f, long flags)
{
    // The flags are passed by the address of this function's own copy, so a write through it does
    // not reach the caller. The options are passed by address from f, so a replacement would be
    // seen by later calls that use f.
    return RcGetRepositoryContents(parentOf(f.window), f.window, f.folder, f.module, &f.options,
                                   f.directory.c_str(), &flags);
}

// Rows of a list dialog: at most 10, fewer when fewer paths.
int rowsFor(size_t count)
{
    // 25 paths give 10 rows and 4 give 4. Zero paths give 0, which RcListDialog raises to 1.
    return int(std::min<size_t>(count, 10));
}

// Offers saving the unsaved editors under the folder before a check-in:
// true when the check-in may go on (every such file saved).
bool saveBeforeCheckIn(FolderWork &f)
{
    // With the "-sch" option the question counts as already answered, so modified editors are
    // saved without asking. Otherwise it is asked once, at the first modified editor in range, and
    // a Yes covers the rest.
    bool answered = PrjOptionOn(f.window, "-sch");
    for (NodeItem *node : projectNodes(f.window)) {
        if (!PrjNodeGetEditor(node) || !(PrjNodeGetEditorFlags(node) & PRJ_EDITOR_MODIFIED))
            continue;
        if (f.folder && !f.holds(stablePathOf(node)))
            continue;
        if (!answered) {
            static const char labels[] = "Yes\0No\0Cancel";
            // "No" abandons the check-in, and so do Cancel and a closed
            // question: nothing is saved, committed or released.
            if (condit(parentOf(f.window), "Question", XJT_CONDIT_QUESTION, "Save all changes before check-in?",
                       labels, 3, 1, 3) != 1)
                return false;
            answered = true;
        }
        // One failed save stops the whole check-in, since the file on disk would not match what
        // the user sees. Editors saved before it stay saved.
        if (!PrjSaveNodeEditor(node))
            return false;
    }
    return true;
}

// Whether a path is in the list (as an absolute path).
bool listed(FolderWork &f, RCSFileEntry *list, const std::string &path, long mask)
{
    // A mask of 0 accepts an entry in any state; otherwise one shared bit is enough. Entry paths
    // are made absolute first, so PATH must be absolute too.
    for (RCSFileEntry *e = list; e; e = e->next)
        if ((!mask || (e->state & mask)) && f.absolute(e->path) == path)
            return true;
    return false;
}

void dropReservedPath(ProjectWindow *window, const std::string &path, const std::string &directory)
{
    if (!window->view)
        return;
    // Reserved entries may be stored relative or absolute, so both forms are compared. For
    // "/p/src/a.c" and directory "/p/src" the relative form is "a.c"; a path outside the directory
    // is used unchanged.
    std::string relative = path.compare(0, directory.size() + 1, directory + "/") == 0
                               ? path.substr(directory.size() + 1)
                               : path;
    for (int i = 0; i < window->view->reservedCount; i++) {
        ReservedFile *entry = &window->view->reserved[i];
        // Only entries with uniqueId 0 qualify, and the search ends at the first match, so the
        // loop never goes on over a list that clearing may have altered.
        if (entry->uniqueId == 0 && entry->path && (relative == entry->path || path == entry->path)) {
            PrjClearReservedEntry(window, entry);
            return;
        }
    }
}

// The default revision moves along with a new revision when the old one
// was the default (the working revision is kept in *VERSION).
void followDefault(const RcPlace &place, const char *repository, const char *source, char **version,
                   bool wasDefault)
{
    if (!wasDefault || !RcFindAction(place.module, RCS_GET_DEFAULT_VERSION))
        return;
    char *now = nullptr;
    // The default is read again after the check-in and set only if it differs. If the file was at
    // 1.4, the check-in made 1.5 and the default still says 1.4, it is moved to 1.5; if it already
    // says 1.5, nothing is called.
    if (RcActionGetDefaultVersion(place, repository, source, &now, nullptr, nullptr, nullptr) == 0 && now &&
        *version && strcmp(now, *version))
        RcActionSetDefaultVersion(place, repository, source, *version, nullptr, nullptr);
    XtFree(now);
}

// Checks a file that is no project node in directly. 0, else the result.
int checkInPath(FolderWork &f, const std::string &path, Errors &errors)
{
    RcPlace place = f.place();
    char *repository = nullptr, *version = nullptr, *error = nullptr;
    int r = 0;
    // Repository and version are looked up only when the module's check-in action declares that it
    // needs them. A failed lookup leaves r nonzero, which skips the later steps and is reported
    // below.
    if (RcActionHasFlag(f.module, RCS_CHECKIN, RCS_AF_NEEDS_REPOSITORY))
        r = RcActionGetRepository(place, &repository, path.c_str(), nullptr, nullptr, nullptr, nullptr, &error);
    bool wasDefault = false;
    if (r == 0 && RcActionHasFlag(f.module, RCS_CHECKIN, RCS_AF_NEEDS_VERSION)) {
        r = RcActionGetDefaultVersion(place, repository, path.c_str(), &version, nullptr, nullptr, &error);
        // The default may be moved later only if the version really came from a successful lookup
        // in a module that has the default-version action.
        wasDefault = r == 0 && RcFindAction(f.module, RCS_GET_DEFAULT_VERSION);
    }
    if (r == 0)
        r = RcActionCheckIn(place, repository, path.c_str(), path.c_str(), &version, nullptr, nullptr, &error);
    if (r == 0) {
        followDefault(place, repository, path.c_str(), &version, wasDefault);
        if (RcActionHasFlag(f.module, RCS_CHECKIN, RCS_AF_REFRESH_AFTER))
            RcActionGetDefault(place, repository, path.c_str(), True, nullptr, nullptr);
        // The file is in the repository now, so its reserved entry is dropped. This happens only
        // on success; after a failure the entry stays.
        dropReservedPath(f.window, path, f.directory);
    } else if (r != 2 && r != 5)
        errors.add(format("Can't make check-in file `%s':\n", path.c_str()), error, f.module);
    XtFree(repository);
    XtFree(version);
    XtFree(error);
    // Results 2 and 5 are passed back without an error text, and the caller stops its loop on
    // either of them.
    return r;
}

// Resets the log message's use-for-all state when a check-in ends.
struct UseForAll {
    ProjectWindow *window;
    explicit UseForAll(ProjectWindow *w, int value) : window(w) { w->rcUseForAll = value; }
    ~UseForAll()
    {
        // The value is reset only while the window record is still valid, but the log message
        // dialog is hidden in either case.
        if (PrjCheckWindowRecord(window, False))
            window->rcUseForAll = 0;
        RcHideLogMessageDialog();
    }
};

// The folder a project command works on: the node itself when it is a
// physical or directory folder, else the folder around it; the root and
// logical folders count as the project (NULL).
NodeItem *commandFolder(ProjectWindow *window, NodeItem *node)
{
    if (!node || node->self != node)
        return nullptr;
    NodeItem *folder = folderKind(node, "ED") ? node : PrjNodeGetFolder(node);
    // The surrounding folder is tested once and no further level is climbed: a file whose folder
    // is of another kind than 'E' or 'D' works on the project.
    return folder && folder != window->rootNode && folderKind(folder, "ED") ? folder : nullptr;
}

} // namespace

// ---- list dialog -------------------------------------------------------------------

int RcListDialog(Widget parent, const char *title, const char *header, const char *footer, const char *column,
                 std::vector<std::string> *paths, const char *cut, int rows, int width)
{
    // The count goes to the dialog by address and is read back afterwards, when it tells how many
    // texts remain chosen. The array has one extra null slot at its end.
    int count = int(paths->size());
    auto **items = static_cast<char **>(calloc(size_t(count) + 1, sizeof(char *)));
    for (int i = 0; i < count; i++)
        items[i] = strdup((*paths)[size_t(i)].c_str());
    // Every row chosen at first; the dialog takes the texts.
    if (!PrjListDialog(parent, title, header, footer, column, 1, 0, 1, &items, &count, cut, rows > 0 ? rows : 1,
                       width))
        return 0;
    std::set<std::string> chosen;
    for (int i = 0; i < count; i++) {
        chosen.insert(items[i]);
        free(items[i]);
    }
    free(items);
    // The chosen paths in the order they were given.
    std::vector<std::string> kept;
    // Filtering the given paths, instead of taking the dialog's rows, keeps the caller's order.
    // When the dialog is cancelled the function has already returned 0 and the caller's list is
    // unchanged.
    for (const std::string &path : *paths)
        if (chosen.count(path))
            kept.push_back(path);
    *paths = kept;
    return 1;
}

// ---- sandbox -----------------------------------------------------------------------

void RcSyncSandbox(ProjectWindow *window, NodeItem *folder, int mode)
{
    // Mode 1 offers every listed entry, mode 2 those missing on disk, mode 3 those missing or
    // older than the repository's date. The range check also protects the index into the status
    // texts below.
    if (!window || !PrjCheckWindowRecord(window, False) || mode < 1 || mode > 3)
        return;
    RcClearConflicts(window);
    FolderWork f;
    if (!f.prepare(window, folder))
        return;
    static const char *const statuses[] = {"Fetching...", "Check for missing files...", "Check for new files..."};
    Running running(window, statuses[mode - 1], true);
    // Mode 3 depends on the full state in the listing, so a module without this capability bit is
    // refused before any listing is requested.
    if (mode == 3 && !(f.module->capabilities & 4)) {
        XjtShowStdDialog(parentOf(window), RcErrorTitle(f.module), "Can't collect different's list.", XJT_STD_ERROR);
        return;
    }
    ContentsList contents(f.module);
    contents.list = listContents(f, mode == 3 ? RCS_RF_FULL_STATE : 0);
    if (!contents.list)
        return;
    // During an automatic run the messages that nothing needs fetching are suppressed, and mode 2
    // asks before it collects files.
    bool automatic = (window->busy & PRJ_BUSY_ADDING) || (window->loading & 2);
    std::vector<std::string> paths;
    std::set<std::string> changed;
    for (RCSFileEntry *e = contents.list; e; e = e->next) {
        std::string path = f.absolute(e->path);
        struct stat st;
        bool present = stat(path.c_str(), &st) == 0;
        if (mode == 2) {
            if (e->state & RCS_FE_DIRECTORY || present)
                continue;
            // An empty path list means this is the first missing file, so the question comes only
            // once. Declining leaves the list empty, and the function then returns without a
            // message.
            if (automatic && paths.empty() &&
                condit(parentOf(window), "Question", XJT_CONDIT_QUESTION, "Not all files present in sandbox. Fetch them?",
                       nullptr, 0, 1, 1) != 1)
                break;
        } else if (mode == 3) {
            // A file present with time 1200 is skipped when the repository's date is 1200 or
            // earlier; with a date of 1300 it is offered. Directories are never offered here.
            if (e->state & RCS_FE_DIRECTORY || (present && st.st_mtime >= e->date))
                continue;
        }
        // Remembers files that exist and have changes of their own, so that the fetch loop can ask
        // before writing over them.
        if (present && (e->state & RCS_FE_CHANGED))
            changed.insert(path);
        paths.push_back(path);
    }
    if (paths.empty()) {
        if (!automatic && mode == 2)
            XjtShowStdDialog(parentOf(window), nullptr, "All files already in sandbox.", XJT_STD_INFORMATION);
        else if (!automatic && mode == 3)
            XjtShowStdDialog(parentOf(window), nullptr, "No differences found.", XJT_STD_INFORMATION);
        if (mode != 1)
            return;
    }
    // The full count is kept before the dialog trims the list; it later decides whether the single
    // whole-folder update may be used.
    size_t all = paths.size();
    if (!paths.empty()) {
        std::string header = format("Updated files in repository `%s'", f.directory.c_str());
        std::string cut = f.directory + "/";
        if (!rcListDialogProc(parentOf(window), "Fetch|RCS#Fetch", header.c_str(), "Select files to be fetched",
                              "Files", &paths, cut.c_str(), rowsFor(paths.size()), 300))
            return;
    }
    if (mode == 1 && !paths.empty()) {
        if (condit(parentOf(window), "Question", XJT_CONDIT_QUESTION,
                   "^bWARNING!!!^b\nAll selected sandbox sources will be ^bdeleted^b and\nall changes will be "
                   "^blost^b!\nAre you sure?",
                   nullptr, 0, 2, 1) != 1)
            return;
        BatchClose batch(window);
        std::set<std::string> chosen(paths.begin(), paths.end());
        for (NodeItem *node : deskNodes(window))
            if (chosen.count(stablePathOf(node))) {
                // For chosen files on the desk, the model's working copy, the reserved entry, the
                // work state and the digest are dropped before the files are deleted, so none of
                // them goes on describing a deleted file.
                if (window->model && node->modelId)
                    PdbDropWorkingCopy(window->model, node->modelId);
                PrjNodeDropReservedEntry(node);
                RcDropWorkState(node);
                clearDigest(PrjNodeGetRcInfo(node));
            }
        for (const std::string &path : paths)
            unlink(path.c_str());
        // The user has just agreed to lose these changes, so the question for each changed file
        // below must not come up again.
        changed.clear();
    }
    Errors errors;
    RcPlace place = f.place();
    // The whole-folder update would also fetch files the user left out, so it runs only if nothing
    // was deselected. With 12 files offered and 11 kept, the loop below fetches the 11 one by one.
    if (mode == 1 && !paths.empty() && paths.size() == all && RcFindAction(f.module, RCS_UPDATE_ALL)) {
        char *error = nullptr;
        int r = RcRunProjectAction(RCS_UPDATE_ALL, place.owner, f.module, f.options, place.environment, window->name,
                                   f.directory.c_str(), nullptr, nullptr, &error);
        if (r != 0 && r != 2)
            errors.addWhole(error ? error : "Unknown error", f.module);
        XtFree(error);
    } else {
        for (const std::string &path : paths) {
            // A working file with changes of its own is not written over
            // unless the user says so.
            if (changed.count(path)) {
                std::string text = format("The file ^b`%s'^b has changes that are not in the repository.\n"
                                          "Fetching it puts the repository's version over them.",
                                          path.c_str());
                static const char labels[] = "Fetch Anyway\0Keep My Changes";
                if (condit(parentOf(window), "Question", XJT_CONDIT_QUESTION, text.c_str(), labels, 2, 2, 3) != 1)
                    continue;
            }
            char *repository = nullptr, *error = nullptr;
            int r = 0;
            if (RcActionHasFlag(f.module, RCS_GET_DEFAULT, RCS_AF_NEEDS_REPOSITORY))
                r = RcActionGetRepository(place, &repository, path.c_str(), nullptr, nullptr, nullptr, nullptr, &error);
            if (r == 0)
                r = RcActionGetDefault(place, repository, path.c_str(), True, nullptr, &error);
            if (r != 0 && r != 2)
                errors.add(format("Can't fetch file `%s':\n", path.c_str()), error, f.module);
            XtFree(repository);
            XtFree(error);
            // Result 5 ends the loop, leaving the remaining files unfetched. Result 2 is not
            // reported and the next file is tried; other failures are collected and the loop goes
            // on.
            if (r == 5)
                break;
        }
    }
    errors.show(window);
    RcResolveConflicts(window);
}

// ---- check-in of changed files -------------------------------------------------

void RcCheckInChanged(ProjectWindow *window, NodeItem *folder, Boolean askSelection, Boolean commitAll)
{
    if (!window || !PrjCheckWindowRecord(window, False))
        return;
    RcClearConflicts(window);
    FolderWork f;
    if (!f.prepare(window, folder))
        return;
    Running running(window, "Checking in...", true);
    UseForAll useForAll(window, 0);
    // Saving comes before the listing, so that changes still sitting in an editor are on disk when
    // the back end looks for changed files.
    if (!saveBeforeCheckIn(f))
        return;
    ContentsList contents(f.module);
    std::vector<std::string> candidates;
    // With commitAll no listing is made, so candidates and selected stay empty and the selection
    // dialog is never shown.
    if (!commitAll) {
        contents.list = listContents(f, RCS_RF_FULL_STATE);
        if (!contents.list)
            return;
        for (RCSFileEntry *e = contents.list; e; e = e->next)
            if ((e->state & RCS_FE_CHANGED) && !(e->state & RCS_FE_DIRECTORY))
                candidates.push_back(f.absolute(e->path));
        if (candidates.empty()) {
            // Nothing went into the repository, so nothing is released.
            XjtShowStdDialog(parentOf(window), nullptr, "No changes found", XJT_STD_INFORMATION);
            RcResolveConflicts(window);
            return;
        }
    }
    std::vector<std::string> selected = candidates;
    bool proceed = true;
    if (askSelection && !candidates.empty()) {
        std::string header = format("Select files of repository `%s'", f.directory.c_str());
        std::string cut = f.directory + "/";
        proceed = rcListDialogProc(parentOf(window), "Check-in|RCS#Check-in", header.c_str(),
                                   "which you want to check-in to repository", "Files", &selected, cut.c_str(),
                                   rowsFor(candidates.size()), 300) &&
                  (commitAll || !selected.empty());
    }
    bool committed = false;
    if (proceed) {
        BatchClose batch(window);
        // UseForAll set this to 0 on entry and puts 0 back on every way out; the value set here
        // holds only for the check-in itself.
        window->rcUseForAll = -1;
        Errors errors;
        // The whole-folder action would also commit files the user deselected, so it needs either
        // commitAll or an untouched selection: 5 of 5 qualifies, 4 of 5 goes through the per-file
        // branch.
        bool whole = commitAll || selected.size() == candidates.size();
        if (whole && RcFindAction(f.module, RCS_CHECKIN_ALL)) {
            RcPlace place = f.place();
            RCSFileEntry *returned = nullptr;
            char *error = nullptr;
            int r = RcRunProjectAction(RCS_CHECKIN_ALL, place.owner, f.module, f.options, place.environment,
                                       window->name, f.directory.c_str(), &returned, nullptr, &error);
            if (r == 0) {
                committed = true;
                for (NodeItem *node : deskNodes(window)) {
                    std::string path = stablePathOf(node);
                    // With commitAll there is no selection to compare with, so an 'E' folder
                    // claims the desk nodes under its directory and otherwise every desk node
                    // counts. Without it only the selected paths do.
                    bool mine = commitAll ? (!folderKind(f.folder, "E") || f.holds(path))
                                          : std::find(selected.begin(), selected.end(), path) != selected.end();
                    if (mine)
                        releaseCommitted(node);
                }
                if (!commitAll)
                    for (const std::string &path : selected)
                        if (!PrjFindNodeByPath(path.c_str(), window))
                            dropReservedPath(window, path, f.directory);
                if (f.folder)
                    PrjDropReservedUnder(f.folder);
                // Some modules ask for an update after a full check-in. Its result and error text
                // are ignored, since the check-in itself has already succeeded.
                if (RcActionHasFlag(f.module, RCS_CHECKIN_ALL, RCS_AF_REFRESH_AFTER))
                    RcRunProjectAction(RCS_UPDATE_ALL, place.owner, f.module, f.options, place.environment,
                                       window->name, f.directory.c_str(), nullptr, nullptr, nullptr);
            } else if (r != 2) {
                // What the back end reports as committed leaves the desk.
                for (NodeItem *node : deskNodes(window))
                    if (returned && listed(f, returned, stablePathOf(node), 0))
                        releaseCommitted(node);
                errors.addWhole(error ? error : "Unknown error", f.module);
            }
            if (returned)
                RcActionFreeRepositoryContents(f.module, returned);
            XtFree(error);
        } else {
            std::vector<NodeItem *> nodes;
            std::vector<std::string> rest;
            for (const std::string &path : selected) {
                NodeItem *node = PrjFindNodeByPath(path.c_str(), window);
                // Nodes with revision-control data go together through RcCheckInNodes; paths
                // without such a node, or outside the folder, are checked in singly by
                // checkInPath.
                if (node && PrjNodeGetRcInfo(node) && (!f.folder || f.holds(path)))
                    nodes.push_back(node);
                else
                    rest.push_back(path);
            }
            int r = nodes.empty() ? 0 : RcCheckInNodes(nodes.data(), int(nodes.size()), True);
            committed = r != 2 && r != 5;
            // Result 2 or 5 from the nodes also keeps the remaining paths from being tried, and
            // the same results from one path end the loop.
            for (size_t i = 0; committed && i < rest.size(); i++) {
                int one = checkInPath(f, rest[i], errors);
                if (one == 2 || one == 5)
                    break;
            }
        }
        errors.show(window);
    }
    // Tidy the desk: what is no longer changed leaves it. Nothing is
    // released at project level, nor when nothing was committed.
    if (committed && f.folder && PrjCheckWindowRecord(window, False)) {
        ContentsList again(f.module);
        // A second listing is needed because the check-in changed the states the first one
        // recorded. Nodes outside the folder and files still listed as changed are passed over,
        // and releaseCommitted again spares those with work of their own.
        again.list = listContents(f, RCS_RF_FULL_STATE);
        for (NodeItem *node : deskNodes(window)) {
            std::string path = stablePathOf(node);
            if (!f.holds(path) || (again.list && listed(f, again.list, path, RCS_FE_CHANGED)))
                continue;
            releaseCommitted(node);
        }
    }
    RcResolveConflicts(window);
}

// ---- conflicts ---------------------------------------------------------------------

void RcResolveConflicts(ProjectWindow *window)
{
    if (!window || !PrjCheckWindowRecord(window, False) || window->rcConflictCount <= 0)
        return;
    std::vector<std::string> paths;
    std::vector<RCSModuleDescription *> modules;
    // Paths and modules are copied side by side, so one index serves both after the window's own
    // list has been cleared.
    for (int i = 0; i < window->rcConflictCount; i++) {
        paths.push_back(window->rcConflicts[i] ? window->rcConflicts[i] : "");
        modules.push_back(static_cast<RCSModuleDescription *>(window->rcConflictModules[i]));
    }
    // The list is emptied before any question appears, so a further call made meanwhile finds a
    // count of 0 and does not offer the same conflicts twice.
    RcClearConflicts(window);
    std::vector<std::string> chosen = paths;
    bool go;
    if (paths.size() == 1)
        go = condit(parentOf(window), "Question", XJT_CONDIT_QUESTION, "Do you want to resolve conflicts?", nullptr,
                    0, 1, 1) == 1;
    else
        go = rcListDialogProc(parentOf(window), "Merge|RCS#Merge", "Select files",
                              "for which you want to resolve conflicts", "Files", &chosen, nullptr,
                              rowsFor(paths.size()), 300);
    if (!go)
        return;
    for (const std::string &path : chosen) {
        // The dialog returns only paths, so the position in the original list is looked up to find
        // the module. Had the user kept only the third path, modules[2] would be used.
        size_t i = size_t(std::find(paths.begin(), paths.end(), path) - paths.begin());
        NodeItem *node = PrjFindNodeByPath(path.c_str(), window);
        if (!node || i >= paths.size())
            continue;
        char *first = nullptr, *second = nullptr;
        const char *revision = PrjNodeGetRevision(node);
        // The merge tool starts only when the split succeeded and delivered both names; both
        // strings are freed here in either case.
        if (RcSplitConflicts(modules[i], path.c_str(), revision, &first, &second) == 0 && first && second)
            PrjRunMergeTool(window, path.c_str(), first, second);
        XtFree(first);
        XtFree(second);
    }
}

// ---- project commands ---------------------------------------------------------------

int RcProjectCommand(int code, ProjectWindow *window, NodeItem *node)
{
    // Returns 1 when the window or back end is unusable, 2 when the user refuses the save
    // question, and otherwise the back end's own result.
    if (!window || !PrjCheckWindowRecord(window, False))
        return 1;
    FolderWork f;
    NodeItem *folder = commandFolder(window, node);
    if (!f.prepare(window, folder))
        return 1;
    // Only an update rewrites files under open editors, so only then are modified editors offered
    // for saving first. At project level every modified editor is asked about, otherwise those
    // under the folder.
    if (code == RCS_UPDATE_ALL)
        for (NodeItem *n : projectNodes(window)) {
            if (!PrjNodeGetEditor(n) || !(PrjNodeGetEditorFlags(n) & PRJ_EDITOR_MODIFIED))
                continue;
            if (f.folder && !f.holds(stablePathOf(n)))
                continue;
            if (!PrjAskSaveBefore(n, "updating"))
                return 2;
        }
    RcPlace place = f.place();
    char *error = nullptr;
    int r = RcRunProjectAction(code, place.owner, f.module, f.options, place.environment, window->name,
                               f.directory.c_str(), nullptr, nullptr, &error);
    if (r != 0 && r != 2 && error && *error)
        XjtShowStdDialog(parentOf(window), RcErrorTitle(f.module), error, XJT_STD_ERROR);
    XtFree(error);
    // An update can add or remove files, so the folder is rescanned before its status is
    // refreshed. At project level there is no folder to rescan and only the status refresh runs.
    if (r == 0 && code == RCS_UPDATE_ALL && f.folder && folderKind(f.folder, "ED"))
        PrjRescanFolder(f.folder, 0);
    if (r == 0 && code == RCS_UPDATE_ALL)
        RcRefreshFolderStatus(window, f.folder);
    return r;
}

int RcUpdateAll(ProjectWindow *window, NodeItem *node)
{
    if (!window)
        return 1;
    Running running(window, "Updating all sources...", true);
    RcClearConflicts(window);
    int r = RcProjectCommand(RCS_UPDATE_ALL, window, node);
    // Conflicts are offered even when the command failed, since an update may have left some
    // behind before it stopped.
    RcResolveConflicts(window);
    return r;
}

int RcLogin(ProjectWindow *window, NodeItem *node)
{
    if (!window)
        return 1;
    Running running(window, "Logging in...", false);
    return RcProjectCommand(RCS_LOGIN, window, node);
}

int RcLogout(ProjectWindow *window, NodeItem *node)
{
    if (!window)
        return 1;
    Running running(window, "Logging out...", false);
    return RcProjectCommand(RCS_LOGOUT, window, node);
}

int RcCheckInAllSources(ProjectWindow *window, NodeItem *node)
{
    if (!window)
        return 1;
    if (condit(parentOf(window), "Question", XJT_CONDIT_QUESTION, "Are you sure you want to checking in all sources?",
               nullptr, 0, 1, 1) != 1)
        return 2;
    Running running(window, "Checking in all sources...", false);
    // A node that is itself an 'E' folder is used directly, otherwise the folder around it. If
    // that is not of kind 'E', the check-in covers the whole project.
    NodeItem *folder = node && node->self == node ? (folderKind(node, "E") ? node : PrjNodeGetFolder(node)) : nullptr;
    if (!folderKind(folder, "E"))
        folder = nullptr;
    RcCheckInChanged(window, folder, False, True);
    // RcCheckInChanged returns nothing, so 0 means only that the user agreed and the check-in was
    // started; errors have been shown by then. Declining gives 2.
    return 0;
}

int RcAddDirectory(NodeItem *node)
{
    if (!node || node->self != node || !node->window)
        return 1;
    ProjectWindow *window = node->window;
    NodeItem *folder = folderKind(node, "ED") ? node : PrjNodeGetFolder(node);
    if (!folder || folder == window->rootNode || !folder->path)
        return 1;
    NodeItem *outer = PrjNodeGetFolder(folder);
    // The directory is added from the folder above it, but only if that one has revision-control
    // data of its own; otherwise the project's back end and stable root are used.
    if (outer == folder || outer == window->rootNode || !PrjNodeGetRcInfo(outer))
        outer = nullptr;
    FolderWork f;
    if (!f.prepare(window, outer))
        return 1;
    // This has to precede place(), which stores a pointer to the directory's text; a later
    // assignment could leave that pointer dangling.
    f.directory = outer && outer->path ? outer->path : window->stableRoot;
    RcPlace place = f.place();
    // The place describes the surrounding directory, but the action is run on behalf of the folder
    // being added, so the owner is replaced.
    place.owner = folder;
    char *error = nullptr;
    int r = RcActionAddDirectory(place, folder->path, &error);
    if (r != 0 && r != 2 && error && *error)
        XjtShowStdDialog(parentOf(window), RcErrorTitle(f.module), error, XJT_STD_ERROR);
    XtFree(error);
    return r;
}
