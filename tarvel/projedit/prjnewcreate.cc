// Creating a project: the new makefile and its model, the lock at the
// varn server, the compulsory tools, the window, the repository of a
// project under revision control, the first targets, and the first save.
#include <Xm/Xm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "prjaddfiles.h"
#include "prjcreate.h"
#include "prjenv.h"
#include "prjnewproj.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjtools.h"
#include "prjtypes.h"
#include "prjview.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_ops.h"
#include "toolcnf.h"
#include "toolkit/dialogs.h"
#include "toolkit/help.h"
#include "toolkit/init.h"
#include "toolkit/winreg.h"
#include "toolkit/winstate.h"
#include "varn.h"

namespace {

// Returns 0 when this user now holds the lock, 1 when the server's list shows another user holding
// it, and 2 for any other failure. PrjCreateProject gives up only on 1, so a doubtful case must
// come out as 2.
int lockAtServer(const char *path)
{
    if (VarnLockProject(path) == 0)
        return 0;
    // A lock the server refused leaves the entry locked by someone else;
    // a server that did not answer leaves it unlocked or unknown.
    for (int i = 0; i < VarnListCount(); i++) {
        const VarnProjectEntry *e = VarnListEntry(i);
        // An entry marked removed is passed over even if its path matches, so a stale lock on it
        // cannot block the new project.
        if (e && e->path && !strcmp(e->path, path) && !e->removed)
            return e->locked && !e->lockedByMe ? 1 : 2;
    }
    // A path absent from the list counts as unknown, not as locked.
    return 2;
}

// W itself is the answer if it is already a shell. A null W, or a chain that ends without a shell,
// gives null, which CreationStatus checks for.
Widget shellOf(Widget w)
{
    while (w && !XtIsShell(w))
        w = XtParent(w);
    return w;
}

// The directories of PATH's parent that do not exist yet, outermost
// first.
std::vector<std::string> missingDirectories(const std::string &file)
{
    std::vector<std::string> missing;
    std::string dir = file.substr(0, file.rfind('/'));
    struct stat st;
    // Walks upwards until a directory exists. For "/a/b/c/x.mk" with only "/a" present, it puts
    // "/a/b/c" in front, then "/a/b", and stops at "/a", leaving "/a/b", "/a/b/c" in the order
    // mkdir needs.
    while (!dir.empty() && stat(dir.c_str(), &st) != 0) {
        missing.insert(missing.begin(), dir);
        size_t slash = dir.rfind('/');
        // Nothing is left to strip once the only slash is the leading one, or a relative path has
        // none.
        if (slash == std::string::npos || slash == 0)
            break;
        dir = dir.substr(0, slash);
    }
    return missing;
}

// The status text and the busy cursor of the parent, put back on every
// way out.
struct CreationStatus {
    Widget parent, shell;
    char *saved;
    explicit CreationStatus(Widget p) : parent(p), shell(shellOf(p)), saved(XjtGetShortHelp(p))
    {
        // An unrealized shell has no X window to set a cursor on.
        if (shell && XtIsRealized(shell)) {
            XDefineCursor(XtDisplay(shell), XtWindow(shell), xjtWaitCursor);
            // Sends the cursor change to the server now, because the creation that follows may not
            // return to the event loop for a while.
            XSync(XtDisplay(shell), False);
        }
    }
    ~CreationStatus()
    {
        // Must come before the XtFree, since restore reads the saved text.
        restore();
        XtFree(saved);
        // Dialogs run during the creation can dispatch events, so the shell may be on its way out
        // by now.
        if (shell && !shell->core.being_destroyed && XtIsRealized(shell)) {
            XUndefineCursor(XtDisplay(shell), XtWindow(shell));
            XFlush(XtDisplay(shell));
        }
    }
    // May be called early and again from the destructor: it leaves the saved text in place, and a
    // null one is shown as empty.
    void restore() { XjtSetShortHelp(parent, saved ? saved : ""); }
    // A copy would free the saved text a second time.
    CreationStatus(const CreationStatus &) = delete;
    CreationStatus &operator=(const CreationStatus &) = delete;
};

std::string baseNameOf(const char *file)
{
    std::string name = file;
    size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    // Only the last suffix goes: "/p/app.v2.mk" gives "app.v2". A leading dot is not taken for a
    // suffix, so ".mk" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The first targets through the add-files dialog, one proposed row named
// after the project.
AddFilesResult *askFirstTargets(Widget, ProjectWindow *window, int *count)
{
    std::string name = baseNameOf(window->file);
    // The array points into the local string, which therefore has to live until the dialog
    // returns.
    char *names[1] = {const_cast<char *>(name.c_str())};
    // Passed to the dialog by address, so it has to be a heap string: whatever pointer is there
    // afterwards is released with XtFree.
    char *destination = XtNewString(window->stableRoot);
    AddFilesResult *results = nullptr;
    // The configuration's type of a C program: "C_EXE", else the
    // executable's.
    AppFileType *type = AppFileTypeByName("C_EXE");
    if (!type)
        type = AppFileTypeByName("BINARY");
    *count = PrjAddFilesDialog(window, nullptr, "Create new target(s)", 0, nullptr, type, nullptr, names, 1,
                               &destination, nullptr, nullptr, nullptr, &results);
    XtFree(destination);
    return *count > 0 ? results : nullptr;
}

} // namespace

// Both hooks can be replaced or set to null. Without a lock hook the project counts as locked, and
// without a targets hook the question about first targets is skipped.
int (*prjLockProjectProc)(const char *path) = lockAtServer;
AddFilesResult *(*prjFirstTargetsProc)(Widget parent, ProjectWindow *window, int *count) = askFirstTargets;

std::string PrjIncludingMakefileText(const std::string &name)
{
    // Make expands a dollar and starts a comment at a hash, so "a$b#c" is written as "a$$b\#c" in
    // the include line. The comment line above it keeps the plain name.
    std::string quoted;
    for (char c : name) {
        if (c == '$')
            quoted += '$';
        else if (c == '#')
            quoted += '\\';
        quoted += c;
    }
    return "# Plain make in this folder builds the project " + name + ".\ninclude " + quoted + "\n";
}

// Returns the new window, or null when nothing was created or the window was closed meanwhile. It
// takes over optionsTemplate: exits before the window record exists free it here, and later ones
// leave it to the record. A FILL callback takes the place of both the repository step and the
// first-targets dialog.
ProjectWindow *PrjCreateProject(Widget parent, const char *base, const char *file, const char *author,
                                const char *description, const char *comment, Boolean separateWorking,
                                IDECfgTool *optionsTemplate, const char *backend, const char *backendOptions,
                                const char *extraOptions, PrjFillProc fill, void *closure)
{
    // Declared first so that each return below puts the status text and the cursor back.
    CreationStatus status(parent);
    struct stat st;
    if (stat(file, &st) == 0) {
        IDECfgFreeTool(optionsTemplate);
        // The caller gets null even when the existing project is opened, as that window does not
        // come from here.
        if (prjConditProc(parent, "Question", XJT_CONDIT_QUESTION, "Open existing project?") == 1 &&
            prjNewProjectProcs.openExisting)
            prjNewProjectProcs.openExisting(parent, file, backend, backendOptions);
        return nullptr;
    }
    // What this creation makes, so that a failure removes only that.
    std::vector<std::string> madeDirs = missingDirectories(file);
    // EEXIST is accepted because another process may make the directory between the stat and the
    // mkdir.
    for (const std::string &dir : madeDirs)
        if (mkdir(dir.c_str(), PrjCreationMode(1)) != 0 && errno != EEXIST) {
            std::string text = "Can't create directory\n^b`" + dir + "'^b:\n" + strerror(errno);
            prjConditProc(parent, "Error", XJT_CONDIT_ERROR, text.c_str());
            // Innermost first, since rmdir refuses a directory that still has something in it. For
            // those not reached yet it merely fails.
            for (auto it = madeDirs.rbegin(); it != madeDirs.rend(); ++it)
                rmdir(it->c_str());
            IDECfgFreeTool(optionsTemplate);
            return nullptr;
        }
    auto removeMadeDirs = [&madeDirs]() {
        // Only directories this creation made, and only when empty.
        for (auto it = madeDirs.rbegin(); it != madeDirs.rend(); ++it)
            rmdir(it->c_str());
    };
    ProjectWindow *window = PrjNewWindowRecord(parent, True, file, author ? XtNewString(author) : nullptr,
                                               description ? XtNewString(description) : nullptr,
                                               comment ? XtNewString(comment) : nullptr, optionsTemplate);
    if (!window) {
        IDECfgFreeTool(optionsTemplate);
        removeMadeDirs();
        return nullptr;
    }
    XjtSetShortHelp(parent, "Creating project...");
    char *workingRoot = nullptr;
    // Without a separate working tree the root passed to the model stays null, and the window's
    // working root is the same as its stable root.
    if (separateWorking)
        workingRoot = PrjGetWorkingRoot(window);
    else
        snprintf(window->workingRoot, sizeof window->workingRoot, "%s", window->stableRoot);
    PdbProject *model = PdbNewProject(file, workingRoot);
    XtFree(workingRoot);
    if (prjNewProjectProcs.addToGroup)
        prjNewProjectProcs.addToGroup(file);
    window->model = window->modelCheck = model;
    if (!model) {
        char *text = PdbErrorText(pdbError);
        std::string message = std::string("Can't create project ^b`") + file + "'^b:\n" + (text ? text : "");
        free(text);
        prjConditProc(parent, "Error", XJT_CONDIT_ERROR, message.c_str());
        // The record goes first, then the makefile, then the directories, which can be removed
        // only once the file is out of them.
        PrjReleaseWindowRecord(parent, window);
        unlink(file);
        removeMadeDirs();
        return nullptr;
    }
    PrjTakeWorkingDir(window);

    // The lock: a project another user holds is not made; a server that
    // cannot be asked only costs the registration.
    int lock = prjLockProjectProc ? prjLockProjectProc(file) : 0;
    if (lock == 1) {
        prjConditProc(parent, "Warning", XJT_CONDIT_WARNING, "Can't lock project, sorry.");
        PrjReleaseWindowRecord(parent, window);
        unlink(file);
        removeMadeDirs();
        return nullptr;
    }
    // Creation goes on after this warning, but the nonzero value keeps registerProject from being
    // called below.
    if (lock != 0)
        prjConditProc(parent, "Warning", XJT_CONDIT_WARNING, "Can't lock project, sorry.");

    PrjMergeEnvironment(window);
    PdbSetVersion(model, "2013");
    PrjAllocNodeKeys(window);
    int toolCount = 0;
    IDECfgTool **configured = prjConfiguredToolsProc ? prjConfiguredToolsProc(&toolCount) : nullptr;
    for (int i = 0; configured && i < toolCount; i++)
        if (configured[i]->compulsory)
            PrjAddTool(window, configured[i]);
    window->rcModule = nullptr;
    XtFree(window->rcOptions);
    window->rcOptions = backendOptions && *backendOptions ? XtNewString(backendOptions) : nullptr;
    // Options already given explicitly in the template are kept; otherwise the tool's current ones
    // are taken.
    if (window->options && !window->options->explicitOptions)
        window->options->explicitOptions = IDECfgGetToolOptions(window->options);

    PrjCreateMainWindow(parent, window);
    PrjReadLogOptions(window);
    PrjSetConversions(window);
    PdbSetDescription(model, description ? description : "");
    PdbSetComment(model, comment ? comment : "");
    if (author)
        PdbSetAuthor(model, author);
    time_t now = time(nullptr);
    // ctime_r needs at least 26 bytes, and its text ends in a newline, which goes into the model
    // too.
    char stamp[64];
    ctime_r(&now, stamp);
    PdbSetCreationTime(model, stamp);
    // The flag is up only while the model's nodes are inserted. The main window is created before
    // this because the insertion callback works on it.
    window->busy |= PRJ_BUSY_ADDING;
    PdbPopulate(model, PrjInsertModelNode, window);
    window->busy &= (unsigned char)~PRJ_BUSY_ADDING;
    PrjSyncToolMacros(window);
    window->state |= PRJ_CHANGED;
    if (lock == 0 && prjNewProjectProcs.registerProject)
        prjNewProjectProcs.registerProject(window, file);

    // The repository of a project under revision control.
    if (backend && *backend && !fill && prjNewProjectProcs.canCreate && prjNewProjectProcs.canCreate(backend) &&
        prjNewProjectProcs.createRepository) {
        std::string patterns = appConfig && appConfig->defaultExcludeFilter ? appConfig->defaultExcludeFilter : "";
        std::string relative = file;
        std::string b = base ? base : "";
        // With base "/home/src" and file "/home/src/app/app.mk" this leaves "/app/app.mk", then
        // "app/app.mk", and at last the directory "app". A makefile directly in the base gives an
        // empty string. A file outside the base keeps its whole directory path without the leading
        // slash.
        if (!b.empty() && relative.compare(0, b.size(), b) == 0)
            relative = relative.substr(b.size());
        relative.erase(0, relative.find_first_not_of('/'));
        relative = relative.substr(0, relative.rfind('/') == std::string::npos ? 0 : relative.rfind('/'));
        char *message = nullptr;
        if (prjNewProjectProcs.createRepository(window, backend, extraOptions, window->name, b.c_str(),
                                                relative.c_str(), patterns.c_str(), &message) != 0) {
            // A failure without a message is undone silently.
            if (message && *message) {
                std::string text = std::string("Can't create Revision Control Repository for ^b`") + window->name +
                                   "'^b project:\n" + message;
                prjConditProc(parent, "Error", XJT_CONDIT_ERROR, text.c_str());
            }
            XtFree(message);
            if (prjNewProjectProcs.registerProject)
                prjNewProjectProcs.registerProject(nullptr, file);
            VarnRemoveProject(file);
            // The project's own files, then the directories this creation
            // made; a directory that held files before stays.
            int count = 0;
            // The list comes from the model, so it has to be fetched before the window is
            // destroyed. The strings and the array are freed separately.
            if (char **files = PdbListProjectFiles(model, &count)) {
                PdbRemoveFiles(files, count);
                for (int i = 0; i < count; i++)
                    free(files[i]);
                free(files);
            }
            unlink(file);
            char state[PRJ_PATH_MAX];
            if (PrjStateFileName(window, state))
                unlink(state);
            removeMadeDirs();
            window->state &= (unsigned char)~PRJ_CHANGED;
            // The main window exists by now, so this exit destroys its shell instead of releasing
            // the record as the earlier ones do. The changed flag is cleared beforehand, as there
            // is nothing left to save.
            window->closing |= PRJ_CLOSING;
            XtDestroyWidget(window->w.shell);
            return nullptr;
        }
        XtFree(message);
        std::string options = window->rcOptions ? window->rcOptions : "";
        char *own = prjRcProcs.projectOptions ? prjRcProcs.projectOptions(backend, window->stableRoot) : nullptr;
        // Options reported by the back end for the project win over the caller's extra ones. They
        // are appended after a blank, so "-a" and "-b" become "-a -b".
        std::string more = own && *own ? own : (extraOptions ? extraOptions : "");
        XtFree(own);
        if (!more.empty()) {
            options += (options.empty() ? "" : " ") + more;
            XtFree(window->rcOptions);
            window->rcOptions = XtNewString(options.c_str());
        }
    }
    if (backend && *backend && prjRcProcs.opened) {
        // The front end binds the back end named by the project.
        PdbSetMacro(model, "IDE_RCS_TYPE", backend);
        prjRcProcs.opened(window);
    }
    PrjShowRcControls(window);

    Widget shell = window->w.shell;
    XtVaSetValues(shell, XmNwidth, 640, XmNheight, 520, nullptr);
    // Realized but not yet mapped by hand: the steps below need the X window, and with a FILL
    // callback it is mapped only after the project has been filled.
    XtRealizeWidget(shell);
    XSync(XtDisplay(shell), False);
    PrjRestoreViewAreas(window);
    XtVaSetValues(shell, XmNmappedWhenManaged, True, XmNallowShellResize, False, nullptr);
    if (!fill) {
        XtMapWidget(shell);
        ForceUpdate(shell);
    }
    PdbSetInterruptProc(model, PrjModelIdle, window);
    std::string title = std::string("Project Editor: ") + window->name;
    Widget top = window->topLevel;
    XjtAddWindowProperty(shell, getpid(), title.c_str(), XtWindow(shell),
                         top && XtIsRealized(top) ? XtWindow(top) : 0);
    window->visible = 1;
    XjtSetHelpData(shell, nullptr, "ProjectWindow", nullptr);
    // Only the text returns to normal here; the busy cursor stays until the function ends.
    status.restore();

    if (fill) {
        fill(window, closure);
        XtMapWidget(shell);
        ForceUpdate(shell);
    } else if (prjFirstTargetsProc) {
        int count = 0;
        // Its dialogs run their own loops over the window, which must
        // outlive them.
        window->closing |= PRJ_ASKING_FIRST_TARGETS;
        AddFilesResult *rows = prjFirstTargetsProc(shell, window, &count);
        window->closing &= (unsigned char)~PRJ_ASKING_FIRST_TARGETS;
        if (rows && count > 0) {
            // Several targets are added with tree editing switched off, and it is switched on
            // again after the loop.
            if (count > 1)
                XmPrjTreeSetEditable(window->w.tree, False);
            // The last row's type is remembered. It is copied now because the loop below frees
            // each row's contents.
            XtFree(window->lastNewTargetType);
            window->lastNewTargetType =
                rows[count - 1].fileType ? XtNewString(rows[count - 1].fileType) : nullptr;
            for (int i = 0; i < count; i++) {
                AddFilesResult &r = rows[i];
                PrjNewTarget(window, window->rootNode, r.fileType, r.path, r.sourceDir, r.includeDir, r.objectDir,
                             (r.flags & PRJ_ADD_RC) != 0, (r.flags & PRJ_ADD_RC_HEADER) != 0, 3, r.actions,
                             r.templatePath, nullptr);
                PrjFreeAddFilesResult(&r);
            }
            XmPrjTreeSetEditable(window->w.tree, True);
        }
        // Frees only the array, the rows having been emptied in the loop; null is allowed.
        XtFree(reinterpret_cast<char *>(rows));
        PrjCreateCollectedRepositories(window);
    }
    // The user may have closed the window during the dialog or the fill. The record must be
    // checked before the save touches it, and the caller then gets null.
    if (!PrjCheckWindowRecord(window, False))
        return nullptr;
    PrjSaveProject(window);
    PrjCheckEditorConnection(window);
    return window;
}
