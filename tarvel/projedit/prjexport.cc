// The exported makefile: File > Export and Merge, the watch that notices
// outside changes of the exported file, the three-way merge of those
// changes into the project and the merge tool that resolves conflicts.
//
// Every outside program runs from an argument vector, never through a
// shell; temporary files are made with unpredictable names in the user's
// private temporary directory.
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "base/checksum.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "prjcreate.h"
#include "prjdiff.h"
#include "prjdlgutil.h"
#include "prjenv.h"
#include "prjexport.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjtools.h"
#include "prjview.h"
#include "projectdb/pdb_merge.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_writer.h"
#include "toolcnf.h"
#include "toolkit/dialogs.h"
#include "toolkit/process.h"

// Writes the project out as a makefile and brings changes made on the other side back into it.
// Beside the exported file lies a base copy: an export compares with it to see whether the project
// changed, and a merge hands it to diff3 as the common ancestor. A one-shot timer looks at the
// exported file and is armed again after an uneventful look. A merge without conflicts is read
// into the project at once; one with conflicts goes to a separate merge tool process, whose
// answers arrive on a socket and lead to the same PrjMergeMakefile.
unsigned long prjExportPollInterval = 3000;

namespace {

// False for a null path and for a file that cannot be opened or read. The digest may then be
// unset, so callers test the result before using it.
bool fileDigest(const char *path, unsigned char digest[16])
{
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (!f)
        return false;
    bool ok = md5_stream(f, digest) == 0;
    fclose(f);
    return ok;
}

bool sameFileContents(const char *a, const char *b)
{
    struct stat sa, sb;
    unsigned char da[16], db[16];
    // The sizes are compared first, so files of different length are not read. A missing file
    // counts as different, which makes an export without a base go ahead.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_size == sb.st_size && fileDigest(a, da) &&
           fileDigest(b, db) && !memcmp(da, db, sizeof da);
}

// A new empty file in the private temporary directory; "" on failure.
std::string privateTemp(const char *stem)
{
    std::string name = std::string(PrjPrivateTempDir()) + "/" + stem + ".XXXXXX";
    // mkstemp fills in the X's within the string itself and creates the file, so the caller has to
    // unlink it. runTool relies on such files existing already.
    int fd = mkstemp(name.data());
    if (fd < 0)
        return "";
    close(fd);
    return name;
}

// Copies FROM over TO (atomically, keeping TO's permissions); 0 or errno.
int copyFile(const char *from, const char *to)
{
    FILE *in = fopen(from, "rb");
    if (!in)
        return errno;
    PdbAtomicFile out;
    int err = PdbAtomicOpen(&out, to);
    if (err) {
        fclose(in);
        return err;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        if (fwrite(buffer, 1, n, out.fp) != n) {
            // A short write need not set errno; EIO then keeps the failure from being returned as
            // 0, which means success.
            err = errno ? errno : EIO;
            break;
        }
    // fread returns 0 both at the end of the file and on an error, so the error has to be asked
    // for.
    if (!err && ferror(in))
        err = EIO;
    fclose(in);
    if (err) {
        PdbAtomicAbort(&out);
        return err;
    }
    return PdbAtomicCommit(&out);
}

void showMessage(ProjectWindow *window, const char *title, int kind, const std::string &text)
{
    prjConditProc(PrjDialogParent(window), title, kind, text.c_str());
}

bool ask(ProjectWindow *window, const char *text)
{
    return prjConditProc(PrjDialogParent(window), "Question", XJT_CONDIT_QUESTION, text) == 1;
}

void showExportError(ProjectWindow *window, const char *path, int err)
{
    pdbError = err;
    char *text = PdbErrorText(err);
    showMessage(window, "Error", XJT_CONDIT_ERROR,
                std::string("Can't export project to ^b`") + path + "'^b:\n" + (text ? text : strerror(err)));
    free(text);
}

// Why the export cannot write a new file at path (made beside it and
// renamed into place), as an errno; 0 when it can.
int exportFolderError(const char *path)
{
    std::string folder = path;
    size_t slash = folder.rfind('/');
    // "/a/b/Makefile" gives "/a/b", "/Makefile" gives "/", and a bare "Makefile" gives the current
    // directory.
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    // A file made and removed again: permissions alone do not tell (the
    // superuser, read-only mounts).
    std::string probe = folder + "/.export.XXXXXX";
    int fd = mkstemp(probe.data());
    if (fd < 0)
        return errno;
    close(fd);
    unlink(probe.c_str());
    return 0;
}

void removeTimer(ProjectWindow *window)
{
    // The id is zeroed with the removal, since an Xt timer id must not be removed again later.
    if (window->exportTimer) {
        XtRemoveTimeOut(window->exportTimer);
        window->exportTimer = 0;
    }
}

void pollTimer(XtPointer closure, XtIntervalId *)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    // An Xt timeout fires once and its id is then spent. It is forgotten before the poll, which
    // may arm a new timer or call removeTimer.
    window->exportTimer = 0;
    PrjExportWatchPoll(window);
}

void arm(ProjectWindow *window)
{
    // Removing the former timer first keeps a window at one timer, however many paths lead here.
    removeTimer(window);
    XtAppContext app = XtWidgetToApplicationContext(window->w.shell ? window->w.shell : window->topLevel);
    // The interval is in milliseconds and is read at each arming, so a new value counts from the
    // next look on.
    window->exportTimer = XtAppAddTimeOut(app, prjExportPollInterval, pollTimer, window);
}

NodeItem *exportNode(ProjectWindow *window)
{
    // The target is kept as a model id and looked up at each use; 0 or less means there is none.
    return window->exportTarget > 0 ? PrjFindNodeById(window, window->exportTarget) : nullptr;
}

// The node's file the export writes: its working path when the project
// keeps a separate working tree, else its stable path.
std::string exportFileOf(ProjectWindow *window, NodeItem *node)
{
    char buffer[PRJ_PATH_MAX];
    // The path is copied from the local buffer into the returned string before the buffer goes out
    // of scope.
    if (window->model && PdbUsesWorkingDir(window->model))
        return PrjNodeWorkingPath(buffer, node);
    return PrjNodeStablePath(buffer, node);
}

std::string stablePathOf(NodeItem *node)
{
    char buffer[PRJ_PATH_MAX];
    return PrjNodeStablePath(buffer, node);
}

bool samePath(const std::string &a, const std::string &b)
{
    if (a == b)
        return true;
    struct stat sa, sb;
    // Equal device and inode also match links and other spellings of one file. When either file is
    // missing, equal text is what counts.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The node directly under the root whose file is PATH.
NodeItem *rootChildOfFile(ProjectWindow *window, const char *path)
{
    if (!window->rootNode || !window->rootNode->treeItem)
        return nullptr;
    for (t_node *item = window->rootNode->treeItem->first_child; item; item = item->next_sibling) {
        NodeItem *node = PrjNodeOfItem(item);
        if (node && node->kind == PRJ_NODE_FILE && samePath(stablePathOf(node), path))
            return node;
    }
    return nullptr;
}

void refreshStatus(NodeItem *node)
{
    if (PrjNodeGetRcInfo(node) && prjRcProcs.refreshStatus)
        prjRcProcs.refreshStatus(node);
}

bool isLocked(NodeItem *node)
{
    // The status is as fresh as the last refreshStatus, which callers run first. A node without
    // revision control is not locked.
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    return info && (info->status & PRJ_RC_LOCKED);
}

int checkOut(ProjectWindow *window, NodeItem *node)
{
    // 0 means success. A missing check-out procedure counts as a refusal, so callers do not go on
    // to write the file.
    return prjRcProcs.checkOut ? prjRcProcs.checkOut(window, &node, 1) : 1;
}

// Starts the watch on PATH and keeps a copy of it as the base of the next
// merge.
void watchAndKeepBase(ProjectWindow *window, const std::string &path)
{
    std::string copy = path; // exportPath may be the text handed in
    PrjExportWatchStart(window, copy.c_str());
    copyFile(copy.c_str(), PrjExportBaseName(copy.c_str()).c_str());
}

// Runs ARGV with its standard output into OUTPUT and its error output into
// ERRORS; the exit status, or -1 when it could not run.
int runTool(const std::vector<std::string> &argv, const char *output, const char *errors, char **environment)
{
    // The pointers refer to the strings in ARGV. They are collected before the fork, so the child
    // does not allocate memory between fork and exec.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // Opened without O_CREAT: both files must exist already, as those from privateTemp do.
    int out = open(output, O_WRONLY | O_TRUNC);
    int err = open(errors, O_WRONLY | O_TRUNC);
    if (out < 0 || err < 0) {
        if (out >= 0)
            close(out);
        if (err >= 0)
            close(err);
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out, 1);
        dup2(err, 2);
        // Standard input is empty, so a tool that reads it meets the end of the file instead of
        // waiting for a terminal.
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, 0);
        if (environment)
            execve(args[0], args.data(), environment);
        else
            execv(args[0], args.data());
        // A failed exec ends with 127, as in a shell, so the caller sees 127 here and not -1.
        // _exit leaves the parent's buffered output and exit handlers alone.
        _exit(127);
    }
    close(out);
    close(err);
    if (pid < 0)
        return -1;
    int status = 0;
    // Waits until the tool has ended; a wait interrupted by a signal is started again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string fileText(const char *path)
{
    std::string text;
    FILE *f = fopen(path, "r");
    if (!f)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    // Final newlines are dropped so that the text can close a message. An unreadable file has
    // given "" already.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Status line and busy state of a merge.
struct MergeBusy {
    ProjectWindow *window;
    bool shown;
    // Whether to show the busy state is decided once, so the destructor undoes just what was done
    // here even if the window's visibility changes meanwhile.
    explicit MergeBusy(ProjectWindow *w) : window(w), shown(w->visible && w->w.shell)
    {
        if (shown) {
            PrjSetStatusText("Merging changes...", window);
            PrjBusyOn(window);
        }
    }
    ~MergeBusy()
    {
        // The same test as in PrjExportWatchPoll: a window whose self no longer points to it is
        // left alone.
        if (shown && window->self == window) {
            PrjShowNodeInfo(PrjGetCurrentNode(window), True);
            PrjBusyOff(window);
        }
    }
};

} // namespace

// The base lies beside the file under a hidden name: "/p/Makefile" gives "/p/.Makefile.base", and
// "Makefile" gives ".Makefile.base".
std::string PrjExportBaseName(const char *path)
{
    const char *slash = strrchr(path, '/');
    if (!slash)
        return std::string(".") + path + ".base";
    return std::string(path, size_t(slash - path)) + "/." + (slash + 1) + ".base";
}

void PrjExportWatchStart(ProjectWindow *window, const char *path)
{
    removeTimer(window);
    // The pointers are compared, not the text: a caller may pass window->exportPath itself, which
    // must then be neither freed nor copied.
    if (window->exportPath != path) {
        XtFree(window->exportPath);
        window->exportPath = nullptr;
    }
    memset(&window->exportStat, 0, sizeof window->exportStat);
    memset(window->exportDigest, 0, sizeof window->exportDigest);
    struct stat st;
    // Without a file no timer runs and the recorded state stays zero. A new path is not taken over
    // then, while the path already held is kept.
    if (!path || stat(path, &st) != 0)
        return;
    window->exportStat = st;
    if (window->exportPath != path)
        window->exportPath = XtNewString(path);
    fileDigest(path, window->exportDigest);
    arm(window);
}

void PrjExportWatchPoll(ProjectWindow *window)
{
    if (!window || window->self != window)
        return;
    if (!window->exportTarget || !window->exportPath)
        return;
    struct stat st;
    // A file that is missing at the moment counts as unchanged, and the next look tries again. The
    // nanoseconds catch a second change within the same second.
    if (stat(window->exportPath, &st) == 0 && (st.st_mtim.tv_sec != window->exportStat.st_mtim.tv_sec ||
                                               st.st_mtim.tv_nsec != window->exportStat.st_mtim.tv_nsec)) {
        unsigned char digest[16];
        bool sameSize = st.st_size == window->exportStat.st_size;
        bool read = fileDigest(window->exportPath, digest);
        // A new time with the same size and digest is no change of contents: a file of 900 bytes
        // that was merely touched raises no question. Equal size with unreadable contents is
        // treated likewise.
        if (sameSize && (!read || !memcmp(digest, window->exportDigest, sizeof digest))) {
            // Touched only.
            window->exportStat = st;
            arm(window);
            return;
        }
        // Recorded before the question, so that answering No is not followed by the same question
        // at the next look. No timer is pending while the question is open.
        window->exportStat = st;
        if (read)
            memcpy(window->exportDigest, digest, sizeof digest);
        if (ask(window, "Exported Makefile was changed.\nDo you want to merge changes to project?")) {
            // A merge that succeeds starts the watch again.
            PrjMergeExportedMakefile(window);
            return;
        }
    }
    arm(window);
}

void PrjExportWatchAtOpen(ProjectWindow *window)
{
    if (!window->exportPath)
        return;
    // A known target id names the node; without one the node is found by its file. In both cases
    // the file has to be the one recorded in exportPath.
    NodeItem *node = window->exportTarget > 0 ? exportNode(window) : rootChildOfFile(window, window->exportPath);
    if (!node || !samePath(stablePathOf(node), window->exportPath)) {
        // A path that is not the export node's file is not watched.
        XtFree(window->exportPath);
        window->exportPath = nullptr;
        return;
    }
    window->exportTarget = node->modelId;
    PrjExportWatchStart(window, window->exportPath);
    // The first look compares the file with the text of the last export.
    std::string base = PrjExportBaseName(window->exportPath);
    struct stat st;
    // A running timer shows that the watch found the file. Without a readable base, the file as it
    // is now stays the reference.
    if (window->exportTimer && stat(base.c_str(), &st) == 0 && fileDigest(base.c_str(), window->exportDigest)) {
        window->exportStat.st_size = st.st_size;
        // A zero time makes the first look see a changed file and so compare size and digest with
        // the base. If the base has 900 bytes and the file grew to 950 while the project was
        // closed, the user is asked.
        window->exportStat.st_mtim = timespec{};
    }
}

// A null path, or the text of the watched one, exports again into the target node's file; another
// path is written directly, without a check-out. The result is 0 for an error, for a refused
// check-out and when there was nothing to write.
int PrjExportToPath(ProjectWindow *window, const char *path)
{
    if (!window || !window->model)
        return 0;
    if (path && (!window->exportPath || strcmp(path, window->exportPath))) {
        int err = PdbExportMakefile(window->model, path);
        if (err) {
            showExportError(window, path, err);
            return 0;
        }
        watchAndKeepBase(window, path);
        return 1;
    }
    NodeItem *node = exportNode(window);
    if (!node || !window->exportPath)
        return 0;
    // The text goes to a temporary file first, so that an unchanged project is recognised before
    // anything is checked out or overwritten.
    std::string fresh = privateTemp("export");
    int err = fresh.empty() ? errno : PdbExportMakefile(window->model, fresh.c_str());
    if (err) {
        if (!fresh.empty())
            unlink(fresh.c_str());
        showExportError(window, window->exportPath, err);
        return 0;
    }
    if (sameFileContents(PrjExportBaseName(window->exportPath).c_str(), fresh.c_str())) {
        // The project did not change since the last export.
        unlink(fresh.c_str());
        return 0;
    }
    if (PrjNodeGetRcInfo(node)) {
        refreshStatus(node);
        // The status was refreshed just before. If the file is locked or the check-out is refused,
        // the exported file is not touched.
        if (isLocked(node) || checkOut(window, node) != 0) {
            unlink(fresh.c_str());
            return 0;
        }
    }
    std::string target = exportFileOf(window, node);
    err = copyFile(fresh.c_str(), target.c_str());
    unlink(fresh.c_str());
    if (err) {
        showExportError(window, target.c_str(), err);
        return 0;
    }
    refreshStatus(node);
    watchAndKeepBase(window, target);
    return 1;
}

int PrjExportMakefile(ProjectWindow *window)
{
    if (!window || !window->model)
        return 0;
    NodeItem *node = exportNode(window);
    // The default revision in the repository is compared with the base; a difference means the
    // repository changed since the last export. If the revision cannot be retrieved, the question
    // is skipped and the export goes on.
    if (node && window->exportPath && access(PrjExportBaseName(window->exportPath).c_str(), R_OK) == 0 &&
        PrjNodeGetRcInfo(node) && prjRcProcs.retrieveDefault) {
        refreshStatus(node);
        std::string repository = privateTemp("repository");
        bool differs = false;
        if (!repository.empty() && prjRcProcs.retrieveDefault(node, repository.c_str()) == 0)
            differs = !sameFileContents(repository.c_str(), PrjExportBaseName(window->exportPath).c_str());
        if (!repository.empty())
            unlink(repository.c_str());
        if (differs) {
            int answer = PrjAskQuestion("Repository was changed.\nDo you want to merge changes to project before export?",
                                        0x40 | 3, window);
            // Cancel ends the export, and any answer but Cancel or a form of Yes exports without
            // merging. After Yes the merge has to finish at once: with conflicts it returns 0 and
            // nothing is exported now.
            if (answer == PDB_ANSWER_CANCEL)
                return 0;
            if ((answer == PDB_ANSWER_YES || answer == PDB_ANSWER_YES_ALL) && !PrjMergeExportedMakefile(window))
                return 0;
        }
    }
    // In the project's directory, Makefile proposed.
    char directory[PRJ_PATH_MAX], pattern[PRJ_PATH_MAX] = "*", chosen[PRJ_PATH_MAX + 16];
    snprintf(directory, sizeof directory, "%s", window->stableRoot);
    // The buffer works both ways: it holds the proposed file on entry and the user's choice on
    // return.
    snprintf(chosen, sizeof chosen, "%s/Makefile", window->stableRoot);
    AppFileType *makefileType = AppFileTypeByName("MAKEFILE");
    char *filters = makefileType ? AppFileTypeFilter(XtNewString(""), makefileType) : nullptr;
    int chosenOk = prjFileSelectionProc &&
                   prjFileSelectionProc(PrjDialogParent(window), "Select a File", 0, filters ? filters : "Makefile|*",
                                        directory, pattern, chosen);
    XtFree(filters);
    if (!chosenOk || !chosen[0])
        return 0;
    // The watch stops here so that it does not take the export's own writing for an outside change
    // while a check-in or a dialog is under way.
    removeTimer(window);
    // Exporting again into the watched file writes only when the project
    // changed, and checks a revision-controlled file in again.
    if (node && window->exportPath && samePath(chosen, window->exportPath)) {
        int written = PrjExportToPath(window, nullptr);
        // A check-in follows when something was written. If it fails, the check-out made by
        // PrjExportToPath is undone.
        if (written && PrjNodeGetRcInfo(node) && prjRcProcs.checkIn && prjRcProcs.checkIn(window, &node, 1) != 0 &&
            prjRcProcs.undoCheckOut)
            prjRcProcs.undoCheckOut(window, &node, 1);
        // An export that wrote nothing has not restarted the watch, which was stopped above.
        if (!window->exportTimer)
            PrjExportWatchStart(window, window->exportPath);
        return written;
    }
    // The chosen file may already belong to a node under the root. That node then becomes the
    // export target; otherwise a new one is made.
    node = rootChildOfFile(window, chosen);
    if (node) {
        window->exportTarget = node->modelId;
        bool rc = PrjNodeGetRcInfo(node) != nullptr;
        if (rc) {
            refreshStatus(node);
            if (isLocked(node) || checkOut(window, node) != 0)
                return 0;
        }
        std::string target = exportFileOf(window, node);
        int err = PdbExportMakefile(window->model, target.c_str());
        if (err) {
            showExportError(window, target.c_str(), err);
            // The check-out has succeeded by now, so a failed export has to give it back.
            if (rc && prjRcProcs.undoCheckOut)
                prjRcProcs.undoCheckOut(window, &node, 1);
            return 0;
        }
        if (rc && prjRcProcs.checkIn && prjRcProcs.checkIn(window, &node, 1) != 0) {
            if (prjRcProcs.undoCheckOut)
                prjRcProcs.undoCheckOut(window, &node, 1);
            return 0;
        }
    } else {
        // A file that cannot be written adds no node and no repository: one
        // message says why.
        if (int err = exportFolderError(chosen)) {
            showExportError(window, chosen, err);
            return 0;
        }
        // An export is no check-in unless the project uses revision
        // control: a plain makefile's project gets a writable makefile.
        node = PrjNewTarget(window, window->rootNode, "MAKEFILE", chosen, nullptr, nullptr, nullptr,
                            PrjChoseRevisionControl(window), False, 1, nullptr, nullptr, nullptr);
        if (!node)
            return 0;
        window->exportTarget = node->modelId;
        int err = PdbExportMakefile(window->model, chosen);
        // Called before the error is looked at, so it runs whether or not the makefile could be
        // written.
        PrjCreateCollectedRepositories(window);
        if (err) {
            showExportError(window, chosen, err);
            return 0;
        }
    }
    refreshStatus(node);
    watchAndKeepBase(window, stablePathOf(node));
    return 1;
}

// Reads the makefile at PATH into the project; PATH itself is left for the caller to remove.
int PrjMergeMakefile(ProjectWindow *window, const char *path)
{
    bool shown = window->visible && window->w.tree;
    if (shown) {
        // The views are closed to editing while the merge changes the nodes they show, and are
        // opened again before the result is examined.
        XmPrjTreeSetEditable(window->w.tree, False);
        if (window->w.desk)
            XmPrjDeskSetEditable(window->w.desk, False);
    }
    int openType = window->openType;
    // Both former values are saved and put back whole. Clearing just the added bit afterwards
    // would lose it for a caller that had set it already.
    unsigned char loading = window->loading;
    window->openType = 4;
    window->loading |= 4;
    char **removed = nullptr;
    int removedCount = 0;
    int err = PdbMergeProject(window->model, path, &removed, &removedCount);
    window->loading = loading;
    window->openType = openType;
    if (shown) {
        XmPrjTreeSetEditable(window->w.tree, True);
        if (window->w.desk)
            XmPrjDeskSetEditable(window->w.desk, True);
        PrjShowNodeInfo(PrjGetCurrentNode(window), True);
    }
    window->openType = 2;
    PrjCreateCollectedRepositories(window);
    window->openType = openType;
    // The window's state and its views are restored by now, so this early return leaves nothing
    // switched over.
    if (err) {
        char *text = PdbErrorText(err);
        showMessage(window, "Error", XJT_CONDIT_ERROR, std::string("Can't merge changes:\n") + (text ? text : ""));
        free(text);
        for (int i = 0; i < removedCount; i++)
            free(removed[i]);
        free(removed);
        return 0;
    }
    // Declining keeps the files on disk, but the merge into the project stands.
    if (removedCount > 0 &&
        prjConfirmFileListProc(PrjDialogParent(window), "The following disk entries will be deleted:", removed,
                               removedCount)) {
        if (PdbRemoveFiles(removed, removedCount) != 0) {
            std::vector<char *> failed;
            // Entries that are null or empty after the removal are left out of the report.
            for (int i = 0; i < removedCount; i++)
                if (removed[i] && removed[i][0])
                    failed.push_back(removed[i]);
            prjReportNotDeletedProc(PrjDialogParent(window), "The following disk entries were not deleted:",
                                    failed.data(), (int)failed.size());
        }
    }
    for (int i = 0; i < removedCount; i++)
        free(removed[i]);
    free(removed);
    // The tools take their settings from the merged macros.
    PrjSyncToolSettings(window);
    window->state |= PRJ_CHANGED;
    if (window->exportPath) {
        // A copy, because PrjExportWatchStart frees exportPath when it is given a different
        // pointer.
        std::string path = window->exportPath;
        // The merged project's text becomes the new base, so the next three-way merge starts from
        // here and does not meet the same changes again.
        PdbExportMakefile(window->model, PrjExportBaseName(path.c_str()).c_str());
        PrjExportWatchStart(window, path.c_str());
    }
    return 1;
}

int PrjMergeExportedMakefile(ProjectWindow *window)
{
    NodeItem *node = window ? exportNode(window) : nullptr;
    if (!node || !window->exportPath)
        return 0;
    // Lives to the end of the function, so each return below also restores the status line and the
    // cursor.
    MergeBusy busy(window);
    removeTimer(window);
    refreshStatus(node);
    std::string theirs = window->exportPath;
    if (!PrjNodeGetRcInfo(node) || !prjRcProcs.retrieveDefault ||
        prjRcProcs.retrieveDefault(node, theirs.c_str()) != 0)
        return 0;
    std::string base = PrjExportBaseName(theirs.c_str());
    char *diff3 = XjtFindExecPath("diff3", window->mergedEnvironment ? window->mergedEnvironment : PrjProgramEnvironment());
    if (!diff3) {
        // Nothing is merged and nothing exported over the other side.
        showMessage(window, "Warning", XJT_CONDIT_WARNING, "Can't find diff/merge tool.");
        return 0;
    }
    std::string program = diff3;
    free(diff3);
    std::string mine = privateTemp("mine"), merged = privateTemp("merged"), errors = privateTemp("errors");
    // errno can still be 0 here; EIO makes sure that a missing temporary file is not mistaken for
    // success.
    int err = mine.empty() || merged.empty() || errors.empty() ? (errno ? errno : EIO)
                                                                : PdbExportMakefile(window->model, mine.c_str());
    // The order is mine, base, theirs: what changed from base to theirs is carried into mine, and
    // -m writes the whole merged file. diff3 exits with 0 for no conflicts, 1 for conflicts and 2
    // for trouble.
    int status = err ? -1 : runTool({program, "-m", "-E", mine, base, theirs}, merged.c_str(), errors.c_str(), nullptr);
    // Read before the file is unlinked, for the message of the last branch.
    std::string why = errors.empty() ? "" : fileText(errors.c_str());
    for (const std::string &f : {mine, errors})
        if (!f.empty())
            unlink(f.c_str());
    int result = 0;
    if (err) {
        unlink(merged.c_str());
        showExportError(window, mine.c_str(), err);
    } else if (status == 0) {
        result = PrjMergeMakefile(window, merged.c_str());
        unlink(merged.c_str());
    } else if (status == 1) {
        // The result stays 0 because the merge is finished later, when the tool answers. On Yes
        // the merged file is handed over and must not be unlinked here.
        if (ask(window, "Merge conflicts occurred.\nDo you want to resolve them?"))
            PrjResolveMergeConflicts(window, merged.c_str());
        else
            unlink(merged.c_str());
    } else {
        // Also reached with -1 and 127, when the tool did not run. Without any error text the
        // message names the program instead.
        unlink(merged.c_str());
        showMessage(window, "Error", XJT_CONDIT_ERROR,
                    "Can't merge changes:\n" + (why.empty() ? "^b`" + program + "'^b failed." : why));
    }
    return result;
}

// ---- the merge tool -----------------------------------------------------------

struct PrjMergeTool {
    ProjectWindow *window;
    std::string program;
    // Also the number of the tool's process group, which is why signals go to -pid.
    pid_t pid;
    Widget parent;
    // Our end of the socket pair; the tool has the other end as its standard input, output and
    // error output.
    int socket;
    XtInputId input;
    // The text of the latest read, not a collection of what the tool has written.
    std::string answer;
    PrjMergeToolDoneProc done;
    // Null or a ResolvePaths made with new: freeTool deletes it as that type, whatever the done
    // procedure is.
    void *closure;
    bool terminated; // we sent the SIGTERM
};

namespace {

// The three paths of a conflict resolution.
struct ResolvePaths {
    std::string merged, left, right;
};

void freeTool(PrjMergeTool *tool)
{
    delete static_cast<ResolvePaths *>(tool->closure);
    delete tool;
}

// Ends the tool together with the shell it belongs to. This takes the place of the end-of-file
// branch in toolInput, so the child is reaped and the record freed here.
void killOnDestroy(Widget, XtPointer closure, XtPointer)
{
    auto *tool = static_cast<PrjMergeTool *>(closure);
    kill(-tool->pid, SIGTERM);
    // Xt must stop watching the descriptor before it is closed, since the number can be given to
    // another file.
    XtRemoveInput(tool->input);
    close(tool->socket);
    int status;
    while (waitpid(tool->pid, &status, 0) < 0 && errno == EINTR) {
    }
    auto *paths = static_cast<ResolvePaths *>(tool->closure);
    // The paths are gone if resolvedDone has already dealt with them; otherwise the temporary
    // files are removed here.
    if (paths)
        for (const std::string &f : {paths->merged, paths->left, paths->right})
            unlink(f.c_str());
    freeTool(tool);
}

// An empty result means there is nothing to report. Codes other than 0 and 127 are read as errno
// values, because the child in PrjRunMergeTool exits with errno when its exec fails.
std::string exitMessage(const PrjMergeTool *tool, int status)
{
    const std::string name = "^b`" + tool->program + "'^b";
    if (WIFSIGNALED(status))
        return name + " terminated:\n" + strsignal(WTERMSIG(status));
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    if (code == 0)
        return "";
    if (code == 127) {
        // The text is what the child last wrote, without its final newline, as the reason for the
        // failure.
        std::string text = tool->answer;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return "Can't execute " + name + (text.empty() ? "." : ":\n" + text);
    }
    if (code == 2 || code == 13)
        return "Can't execute " + name + ":\n" + strerror(code);
    return name + " exited:\n" + strerror(code);
}

void toolInput(XtPointer closure, int *, XtInputId *)
{
    auto *tool = static_cast<PrjMergeTool *>(closure);
    char buffer[8192];
    ssize_t n = read(tool->socket, buffer, sizeof buffer - 1);
    if (n < 0 && errno == EINTR)
        return;
    // A positive count is a message and the tool goes on running. End of file or a read error
    // falls through to the clean-up below.
    if (n > 0) {
        tool->answer.assign(buffer, size_t(n));
        // A message beginning with "merged", in either case of letters, calls the done procedure.
        // That may terminate the tool, but the record stays until the end of file arrives here.
        if (strncasecmp(buffer, "merged", 6) == 0 && tool->done)
            tool->done(tool->window, tool->closure, tool);
        return;
    }
    close(tool->socket);
    XtRemoveInput(tool->input);
    int status = 0;
    while (waitpid(tool->pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by the SIGTERM of PrjMergeToolTerminate was asked for and is not reported as an
    // error.
    bool ourSignal = tool->terminated && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    std::string message = ourSignal ? "" : exitMessage(tool, status);
    // No dialog is opened on a shell that is being destroyed.
    if (!message.empty() && !tool->parent->core.being_destroyed)
        prjConditProc(tool->parent, "Error", XJT_CONDIT_ERROR, message.c_str());
    // Removed before the record is freed; otherwise destroying the shell later would call
    // killOnDestroy with a dangling pointer.
    XtRemoveCallback(tool->parent, XmNdestroyCallback, killOnDestroy, tool);
    freeTool(tool);
}

void resolvedDone(ProjectWindow *window, void *closure, PrjMergeTool *tool)
{
    auto *paths = static_cast<ResolvePaths *>(closure);
    // Null paths mean that an earlier answer was already carried out. After No the files and the
    // closure stay, so another "merged" from the tool asks again.
    if (!paths || !ask(window, "Do you want to merge resolved conflics to project?"))
        return;
    if (PrjMergeMakefile(window, paths->merged.c_str())) {
        PrjMergeToolTerminate(tool);
        unlink(paths->merged.c_str());
    }
    unlink(paths->left.c_str());
    unlink(paths->right.c_str());
    delete paths;
    // The paths were deleted just above; without this freeTool would delete them a second time.
    tool->closure = nullptr;
}

} // namespace

// The flag is set before the signal so that toolInput can tell this end from a crash. The child is
// not waited for here: toolInput reaps it when the socket closes.
void PrjMergeToolTerminate(PrjMergeTool *tool)
{
    tool->terminated = true;
    kill(-tool->pid, SIGTERM);
}

// Returns the process id, or -1 when the tool could not be started. On -1 the caller still owns
// CLOSURE; otherwise it belongs to the tool's record. The window must have a shell, whose display
// and destroy callback are used.
int PrjRunMergeTool(ProjectWindow *window, const char *merged, const char *left, const char *right,
                    PrjMergeToolDoneProc done, void *closure)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return -1;
    const char *found = XjtFindPath("$(TARVEL)/tarvel_diff", ".:..");
    if (!found) {
        close(pair[0]);
        close(pair[1]);
        return -1;
    }
    std::string program = found;
    // execve does not search PATH, so a bare name is looked up here. If it is not found, the name
    // stays as it is and the exec reports the failure.
    if (program[0] != '.' && program[0] != '/') {
        char *full = XjtFindExecPath(program.c_str(), PrjProgramEnvironment());
        if (full)
            program = full;
        free(full);
    }
    auto base = [](const char *path) {
        const char *slash = strrchr(path, '/');
        return std::string(slash ? slash + 1 : path);
    };
    std::vector<std::string> argv = {program, "-merge", merged, "-l", left, "-l_label", base(left),
                                     "-r", right, "-r_label", base(right)};
    Widget shell = window->w.shell;
    std::string parentWindow =
        "_XJT_PARENT_WINDOW=" + std::to_string(shell && XtIsRealized(shell) ? (unsigned long)XtWindow(shell) : 0UL);
    // The shell's own display is passed on, so that the tool opens where this window is even if
    // the inherited DISPLAY says otherwise.
    std::string display = std::string("DISPLAY=") + DisplayString(XtDisplay(shell));
    char *vars[] = {parentWindow.data(), display.data(), nullptr};
    char **environment = XjtMergeStrings(
        window->mergedEnvironment ? window->mergedEnvironment : PrjProgramEnvironment(), vars, '=');
    // The pointers refer to the strings of argv, which stay alive past the fork.
    std::vector<char *> args;
    for (std::string &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int end = pair[1];
        // With the three standard descriptors on the socket, both the tool's answers and its error
        // text reach toolInput.
        for (int fd = 0; fd < 3; fd++)
            dup2(end, fd);
        // Closes the other inherited descriptors, among them both original ends of the pair and
        // the X connection. 1024 stands in when the system names no limit.
        long max = sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (max > 0 ? max : 1024); fd++)
            close(fd);
        // A process group of its own lets kill(-pid) reach the tool's children too, without
        // touching this program.
        setpgid(0, 0);
        execve(args[0], args.data(), environment);
        int err = errno;
        // stderr is the socket by now, so this text arrives in tool->answer for exitMessage.
        fprintf(stderr, "Error: Can't run process `%s': %s\n", args[0], strerror(err));
        _exit(err);
    }
    // Releases the block of pointers; the child has its own copy of the memory since the fork.
    XtFree(reinterpret_cast<char *>(environment));
    // While the parent kept this end open, the read in toolInput would not see the end of file
    // when the tool exits.
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        return -1;
    }
    auto *tool = new PrjMergeTool{window, program, pid, shell, pair[0], 0, "", done, closure, false};
    // Ties the tool to the shell; toolInput takes the callback off again when the tool ends first.
    XtAddCallback(shell, XmNdestroyCallback, killOnDestroy, tool);
    tool->input = XtAppAddInput(XtWidgetToApplicationContext(shell), pair[0], (XtPointer)XtInputReadMask, toolInput, tool);
    return pid;
}

// Takes over the file MERGED: it is deleted here if the conflicts cannot be split or the tool does
// not start, and otherwise left to the callbacks of the running tool.
void PrjResolveMergeConflicts(ProjectWindow *window, const char *merged)
{
    char *left = nullptr, *right = nullptr;
    if (!PrjSplitConflicts(merged, &left, &right, "mine")) {
        unlink(merged);
        return;
    }
    // The three names are copied into strings, so the ones from PrjSplitConflicts can be freed at
    // once. Once the tool runs, its record owns this object.
    auto *paths = new ResolvePaths{merged, left, right};
    XtFree(left);
    XtFree(right);
    if (PrjRunMergeTool(window, paths->merged.c_str(), paths->left.c_str(), paths->right.c_str(), resolvedDone, paths) <
        0) {
        for (const std::string &f : {paths->merged, paths->left, paths->right})
            unlink(f.c_str());
        delete paths;
    }
}
