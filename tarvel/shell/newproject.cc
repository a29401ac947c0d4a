// New and imported projects from the main window: the new-project flow,
// the three kinds of import (a copy of an existing makefile, a folder
// attached to an existing directory, a repository's contents), and what
// the project editor's dialogs and creation ask of the projects manager
// and the revision-control front end.
#include <Xm/Xm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "filetools.h"
#include "log.h"
#include "newproject.h"
#include "prjcreate.h"
#include "prjmanager.h"
#include "prjnewproj.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjview.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_writer.h"
#include "revctl.h"
#include "shell.h"
#include "toolcnf.h"
#include "tooloptions.h"
#include "base/paths.h"
#include "toolkit/dialogs.h"
#include "toolkit/init.h"
#include "toolkit/stddialogs.h"
#include "varn.h"

namespace {

RCSModuleDescription *backend(const char *name)
{
    return name && *name && RcBackendTable ? RcFindBackendByName(RcBackendTable, name) : nullptr;
}

bool endsWithMak(const std::string &p) { return p.size() >= 4 && p.compare(p.size() - 4, 4, ".mak") == 0; }

std::string withMak(std::string path)
{
    if (path.find('.') == std::string::npos)
        path += ".mak";
    return path;
}

// The data an open started by an import hands to the project editor; the
// projects manager's own open (a path alone) is put back afterwards.
struct ImportOpen {
    const ProjectImportRequest *request;
    ProjectWindow *window;
};
ImportOpen *importOpen;
AppProjectWindow (*plainOpen)(Widget, const char *);

AppProjectWindow openImported(Widget parent, const char *path)
{
    const ProjectImportRequest *r = importOpen->request;
    std::string defines = r->defines;
    while (!defines.empty() && (defines.back() == '\n' || defines.back() == ' '))
        defines.pop_back();
    IDECfgTool *options = r->optionsTool ? IDECfgNewTool(r->optionsTool) : nullptr;
    if (options && r->optionsTool->explicitOptions)
        options->explicitOptions = XtNewString(r->optionsTool->explicitOptions);
    ProjectWindow *window =
        PrjOpenProject(parent, path, r->author.c_str(), r->description.c_str(), r->comments.c_str(),
                       r->layout ? True : False, defines.empty() ? nullptr : defines.c_str(), options, PRJ_OPEN_PATH,
                       backend(r->backend.c_str()), r->backendOptions.empty() ? nullptr : r->backendOptions.c_str(),
                       True);
    importOpen->window = window;
    AppPrintOpenedProject(window, path);
    return window ? window->w.shell : nullptr;
}

// The back end and options of the create command's open of an existing
// project, for the open it makes through the projects manager.
struct ExistingOpen {
    const char *backend, *options;
};
ExistingOpen *existingOpen;

AppProjectWindow openExisting(Widget parent, const char *path)
{
    // PATH is the create command's project file, a full path.
    ProjectWindow *window = PrjOpenProject(parent, path, nullptr, nullptr, nullptr, False, nullptr, nullptr,
                                           PRJ_OPEN_EXISTING, backend(existingOpen->backend), existingOpen->options,
                                           False);
    AppPrintOpenedProject(window, path);
    return window ? window->w.shell : nullptr;
}

// The attach of the directory kind, once the new project's window exists:
// a physical folder on the directory, with the request's filters.
void attachDone(ProjectWindow *window, void *closure)
{
    auto *r = static_cast<const ProjectImportRequest *>(closure);
    if (!window->rootNode)
        return;
    std::string label = !r->folderLabel.empty() ? r->folderLabel : !r->subdirectory.empty() ? r->subdirectory : r->name;
    std::string path =
        r->kind == IMPORT_REPOSITORY ? r->directory + "/" + r->subdirectory : r->folderPath;
    std::string options = r->backendOptions;
    if (!r->importOptions.empty())
        options += (options.empty() ? "" : " ") + r->importOptions;
    PrjSetStatusText("Scanning directory...", window);
    PrjCreateFolder(window->rootNode, 'E', label.c_str(), path.c_str(),
                    r->backend.empty() ? nullptr : r->backend.c_str(), options.c_str(), r->include.c_str(),
                    r->exclude.c_str(), 0);
    window->state |= PRJ_CHANGED;
    PrjSetStatusText("", window);
}

// Copies the request's makefile to PATH and opens the copy as an imported
// project. The window, or NULL (the copy is removed then).
ProjectWindow *importCopyMakefile(Widget w, const ProjectImportRequest *request, const std::string &path)
{
    // A file already at the new path is never written over.
    struct stat st;
    errno = 0;
    if (stat(path.c_str(), &st) == 0)
        errno = EEXIST;
    bool exists = errno == EEXIST;
    if (exists || XjtCopyFile(request->makefile.c_str(), path.c_str()) != 0) {
        int err = errno ? errno : EIO;
        // A copy that broke off is ours to remove; the original stays.
        if (!exists)
            unlink(path.c_str());
        errno = err;
        char text[9000];
        snprintf(text, sizeof text, "Error while copying\n^b`%s'^b\nto\n^b`%s'^b:\n%s.", request->makefile.c_str(),
                 path.c_str(), strerror(errno ? errno : EIO));
        AppShowMessageDialog(w, "Error", XJT_CONDIT_ERROR, text);
        return nullptr;
    }
    // The copy is the user's to write, whatever the original's mode (a
    // makefile checked in under revision control is read-only).
    mode_t mask = umask(0);
    umask(mask);
    chmod(path.c_str(), 0666 & ~mask);
    prjCopiedFrom = request->makefile.c_str();
    ImportOpen open{request, nullptr};
    importOpen = &open;
    plainOpen = appProjectProcs.open;
    appProjectProcs.open = openImported;
    AppOpenProjectPath(w, path.c_str(), True);
    appProjectProcs.open = plainOpen;
    importOpen = nullptr;
    prjCopiedFrom = nullptr;
    if (!open.window) {
        VarnRemoveProject(path.c_str());
        unlink(path.c_str());
        return nullptr;
    }
    // The project remembers the makefile it was imported from.
    PdbSetImportedFrom(open.window->model, (request->makefile + "\n").c_str());
    if (!request->importOptions.empty()) {
        std::string options = open.window->rcOptions ? open.window->rcOptions : "";
        options += " " + request->importOptions;
        XtFree(open.window->rcOptions);
        open.window->rcOptions = XtNewString(options.c_str());
    }
    return open.window;
}

ProjectWindow *createForImport(Widget w, ProjectImportRequest *request, const std::string &path)
{
    IDECfgTool *options = request->optionsTool;
    request->optionsTool = nullptr; // the project's now
    return PrjCreateProject(w, request->directory.c_str(), path.c_str(), request->author.c_str(),
                            request->description.c_str(), request->comments.c_str(), False, options,
                            request->backend.empty() ? nullptr : request->backend.c_str(),
                            request->backendOptions.c_str(), request->importOptions.c_str(), attachDone, request);
}

// The repository kind runs in the background: the back end checks the
// repository's contents out into the project's subdirectory, and when it
// is done the project attaches to them (or imports their makefile). The
// record is the requests' owner, so that their output goes to the
// import's page of the "Revision Control Log" window.
struct RepositoryImport {
    PrjImportRecord log{}; // first: the owner the log finds by its tag
    ProjectImportRequest request;
    Widget parent;
    std::string path;
    RCSRequest *done = nullptr; // the finished request, until it is freed
};

void tellMakefile(ProjectWindow *window);
int AppImportRepositoryDone(RCSRequest *done);

// The new project's window takes the import's log file; the import's page
// goes, and the window shows its own log when the import showed one.
void handOverLog(RepositoryImport *import, ProjectWindow *window)
{
    if (!window)
        return;
    if (import->log.logPage)
        LogPageClose(import->log.logPage);
    import->log.logPage = nullptr;
    if (import->log.logFile && !window->rcLogFile) {
        window->rcLogFile = import->log.logFile;
        window->rcLogFileName = import->log.logFileName;
        import->log.logFile = nullptr;
        import->log.logFileName = nullptr;
    }
    if (import->log.showLog)
        PrjShowRcLog(window);
}

void freeImport(RepositoryImport *import)
{
    if (import->log.logPage)
        LogPageSetBusy(import->log.logPage, 0, "Ready");
    RcCloseImportLog(&import->log);
    free(import->log.path);
    PrjFreeImportRequest(&import->request);
    delete import;
}

// The contents arrived (or not): the project is made from them.
void finishRepositoryImport(RepositoryImport *import, bool ok, const char *output)
{
    ProjectImportRequest *request = &import->request;
    Widget w = import->parent;
    std::string received = request->directory + "/" + request->subdirectory;
    if (!ok) {
        XjtShowStdDialog(w, "Import Error", output && *output ? output : "The import failed.", XJT_STD_ERROR);
        struct stat st;
        // Only an empty directory the import left goes.
        if (access(received.c_str(), R_OK) != 0 ||
            (stat(received.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink == 2))
            rmdir(received.c_str());
        freeImport(import);
        return;
    }
    ProjectWindow *window = nullptr;
    if (request->doneAction == 0) {
        char directory[4096], pattern[4096] = "", chosen[4096] = "";
        snprintf(directory, sizeof directory, "%s", received.c_str());
        char *filters = prjNewProjectProcs.makefileFilter();
        bool picked = AppSelectFile(w, "Select a File", filters, directory, pattern, chosen) && *chosen;
        XtFree(filters);
        if (picked && endsWithMak(chosen) && access(chosen, R_OK) == 0) {
            AppOpenProjectPath(w, chosen, True);
        } else if (picked) {
            request->makefile = chosen;
            request->placement = 8;
            window = importCopyMakefile(w, request, import->path);
        }
    } else {
        window = createForImport(w, request, import->path);
        AppPrintOpenedProject(window, import->path.c_str());
    }
    handOverLog(import, window);
    tellMakefile(window);
    freeImport(import);
}

// Starts the import of IMPORT's request; false when nothing runs on (the
// import is then finished and freed).
bool startRepositoryImport(RepositoryImport *import)
{
    ProjectImportRequest *request = &import->request;
    RCSModuleDescription *module = backend(request->backend.c_str());
    if (!module || !RcFindAction(module, RCS_IMPORT_PROJECT)) {
        freeImport(import);
        return false;
    }
    char *output = nullptr;
    RCSRequest *pending = nullptr;
    int result = RcImportProject(module, request->importOptions.c_str(), AppEnvironment(), request->name.c_str(),
                                 request->directory.c_str(), request->subdirectory.c_str(), AppImportRepositoryDone,
                                 &import->log, &pending, &output);
    if (result == 6) {
        XtFree(output);
        return true;
    }
    finishRepositoryImport(import, result == 0, output);
    XtFree(output);
    return false;
}

// After the completion, outside the back end: the request is freed and the
// import goes on (a login first when the repository asked for one).
void continueRepositoryImport(XtPointer closure, XtIntervalId *)
{
    auto *import = static_cast<RepositoryImport *>(closure);
    RCSRequest *done = import->done;
    import->done = nullptr;
    bool login = done->flags & RCS_RF_LOGIN;
    bool ok = done->status == 0 && !(done->flags & RCS_RF_CANCELLED);
    std::string output = done->output ? done->output : "";
    RcFreeRequest(done);
    if (login) {
        long flags = 0;
        char *text = nullptr;
        ProjectImportRequest *r = &import->request;
        if (RcRunProjectAction(RCS_LOGIN, nullptr, backend(r->backend.c_str()), r->importOptions.c_str(),
                               AppEnvironment(), r->name.c_str(), r->directory.c_str(), nullptr, &flags,
                               &text) == 0) {
            XtFree(text);
            startRepositoryImport(import);
            return;
        }
        if (!(flags & RCS_RF_CANCELLED))
            XjtShowStdDialog(import->parent, "Import Error", text && *text ? text : "Login failed.", XJT_STD_ERROR);
        XtFree(text);
        freeImport(import);
        return;
    }
    finishRepositoryImport(import, ok, output.c_str());
}

// Completion of the back end's import request: the rest runs once the back
// end is done with the request.
int AppImportRepositoryDone(RCSRequest *done)
{
    auto *import = reinterpret_cast<RepositoryImport *>(done->owner);
    if (!import)
        return 0;
    import->done = done;
    XtAppAddTimeOut(XtWidgetToApplicationContext(xjtTopLevel), 0, continueRepositoryImport, import);
    return 0;
}

// The repository kind: a private copy of the request goes on in the
// background.
void importRepository(Widget w, ProjectImportRequest *request, const std::string &path)
{
    auto *import = new RepositoryImport;
    import->log.tag = 3;
    import->log.showLog = request->showLog ? 1 : 0;
    import->log.path = strdup(path.c_str());
    import->request = *request;
    request->optionsTool = nullptr; // the copy's now
    import->parent = w;
    import->path = path;
    startRepositoryImport(import);
}

ProjectImportRequest menuRequest;

// The makefile plain make reads in DIR, by make's own order of names; ""
// when there is none.
std::string plainMakefileIn(const std::string &dir)
{
    struct stat st;
    for (const char *name : {"GNUmakefile", "makefile", "Makefile"})
        if (lstat((dir + "/" + name).c_str(), &st) == 0)
            return name;
    return "";
}

// The text of the file at PATH; "" when it cannot be read.
std::string wholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The status line of a new or imported project's window names the makefile
// written for it and how make reads it. Where plain make in its folder would
// find no makefile, a Makefile that includes the project's is written there;
// a makefile that is there is never replaced, and the line says that plain
// make reads that one.
void tellMakefile(ProjectWindow *window)
{
    if (!window)
        return;
    const char *slash = strrchr(window->file, '/');
    std::string dir = slash ? std::string(window->file, size_t(slash - window->file)) : ".";
    std::string name = slash ? slash + 1 : window->file;
    std::string found = plainMakefileIn(dir);
    if (found.empty() && PdbWriteNewFile((dir + "/Makefile").c_str(), PrjIncludingMakefileText(name).c_str()) == 0)
        found = "Makefile";
    std::string how;
    if (found.empty())
        how = "make -f " + name;
    else if (wholeFile(dir + "/" + found) == PrjIncludingMakefileText(name))
        how = "plain make in its folder reads it through " + found;
    else
        how = "make -f " + name + "; plain make in its folder reads " + found;
    std::string text = std::string("Project makefile written: ") + window->file + " (" + how + ")";
    PrjSetStatusText(text.c_str(), window);
}

} // namespace

void AppNewProjectProc(Widget w, XtPointer, XtPointer) { AppNewProject(w, ""); }

void AppImportProjectProc(Widget w, XtPointer, XtPointer)
{
    menuRequest.mode = 3;
    AppImportProject(w, &menuRequest, True);
}

ProjectWindow *AppNewProject(Widget w, const char *given)
{
    appProjectOpenGuard = False;
    std::string directory = appProjectsHome;
    std::string path = given ? given : "";
    if (path.empty() || (path[0] != '.' && path[0] != '/' && path[0] != '~')) {
        if (path.empty() || path == ".mak")
            path = "noname";
        path = appProjectsHome + "/" + path;
    }
    ProjectWindow *window = nullptr;
    bool layout = false;
    for (;;) {
        PrjNewProjectAnswer answer;
        answer.layout = layout;
        if (!PrjNewProjectDialog(w, "New Project", directory.c_str(), path.c_str(), layout, &answer))
            break;
        directory = answer.root;
        path = withMak(answer.projectFile);
        layout = answer.layout;
        int open = AppCheckOpenProject(w, path.c_str(), True);
        if (open == 1) {
            IDECfgFreeTool(answer.optionsTool);
            continue;
        }
        if (open == 0) {
            IDECfgFreeTool(answer.optionsTool);
            break;
        }
        window = PrjCreateProject(w, directory.c_str(), path.c_str(), answer.author.c_str(),
                                  answer.description.c_str(), answer.comments.c_str(), answer.layout ? True : False,
                                  answer.optionsTool, answer.backend.empty() ? nullptr : answer.backend.c_str(),
                                  answer.backendOptions.c_str(), answer.newProjectOptions.c_str(), nullptr, nullptr);
        AppPrintOpenedProject(window, path.c_str());
        tellMakefile(window);
        break;
    }
    appProjectOpenGuard = True;
    return window;
}

ProjectWindow *AppImportProject(Widget w, ProjectImportRequest *request, Boolean showDialog)
{
    if (chdir(appProjectsHome.c_str()) != 0) {
        // The dialog starts in the working directory as it is.
    }
    ProjectWindow *window = nullptr;
    std::string path;
    for (;;) {
        if (showDialog && !PrjImportProjectDialog(w, request))
            return nullptr;
        if (request->kind == IMPORT_MAKEFILE && endsWithMak(request->makefile) &&
            access(request->makefile.c_str(), R_OK) == 0) {
            std::string file = request->makefile;
            PrjFreeImportRequest(request);
            AppOpenProjectPath(w, file.c_str(), True);
            return nullptr;
        }
        std::string directory = PrjWithoutTrailingSlash(request->directory);
        path = directory + "/" + request->name + ".mak";
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            break;
        int open = AppCheckOpenProject(w, path.c_str(), True);
        if (open == 0) {
            PrjFreeImportRequest(request);
            return nullptr;
        }
        if (open != 1)
            break;
    }
    switch (request->kind) {
    case IMPORT_MAKEFILE:
        window = importCopyMakefile(w, request, path);
        break;
    case IMPORT_REPOSITORY: {
        // Finished by the import's completion.
        std::string received = PrjWithoutTrailingSlash(request->directory) + "/" + request->subdirectory;
        importRepository(w, request, received + "/" + request->name + ".mak");
        break;
    }
    default:
        window = createForImport(w, request, path);
        AppPrintOpenedProject(window, path.c_str());
        break;
    }
    tellMakefile(window);
    PrjFreeImportRequest(request);
    return window;
}

void AppInstallNewProjects(void)
{
    PrjNewProjectProcs &p = prjNewProjectProcs;
    p.groupItems = AppGetGroupItems;
    p.chooseGroup = [](const char *name) {
        AppAddGroup(name);
        AppSelectGroup(name);
    };
    p.showProjectOptions = [](Widget) { return AppShowOptionsDialog(4) ? 1 : 0; };
    p.registerProject = [](ProjectWindow *window, const char *path) {
        if (!window) {
            AppProjectListUpdate(nullptr, path, APP_PL_REMOVE, 0, 0, 0, 0);
            return;
        }
        Widget shell = window->w.shell;
        char *own = XtNewString(path);
        XtAddCallback(shell, XmNdestroyCallback,
                      [](Widget, XtPointer p, XtPointer) {
                          VarnUnlockProject((const char *)p);
                          AppProjectListUpdate(nullptr, (const char *)p, APP_PL_CLOSED, 0, 0, 0, 0);
                          XtFree((char *)p);
                      },
                      own);
        AppProjectListUpdate(shell, path, AppFindEntry(path) ? APP_PL_OPEN : APP_PL_REGISTER, 2, 1, 1, 1);
    };
    p.addToGroup = AppGroupAddProject;
    p.openExisting = [](Widget parent, const char *path, const char *name, const char *options) -> ProjectWindow * {
        ExistingOpen open{name, options};
        existingOpen = &open;
        AppProjectWindow (*kept)(Widget, const char *) = appProjectProcs.open;
        appProjectProcs.open = openExisting;
        AppProjectWindow shell = AppLockAndOpenProject(parent, path, True);
        appProjectProcs.open = kept;
        existingOpen = nullptr;
        return shell ? PrjWindowOfShell(shell) : nullptr;
    };
    p.newProjectLabel = [](const char *name) -> const char * {
        const RCSAction *label = RcFindAction(backend(name), RCS_NEW_PROJECT_LABEL);
        return label && label->templ ? label->templ : nullptr;
    };
    p.ownWorkArea = [](const char *name) -> Boolean {
        RCSModuleDescription *m = backend(name);
        return m && (m->flags & RCS_MF_OWN_WORKAREA) ? True : False;
    };
    p.canCreate = [](const char *name) -> Boolean { return RcFindAction(backend(name), RCS_CREATE_PROJECT) != nullptr; };
    p.makefileFilter = []() -> char * {
        AppFileType *type = AppFileTypeByName("MAKEFILE");
        char *list = type ? AppFileTypeFilter(XtNewString(""), type) : XtNewString("Makefiles|[Mm]akefile*;*.mk");
        size_t n = strlen(list);
        list = XtRealloc(list, Cardinal(n + sizeof "|Project files|*.mak"));
        strcpy(list + n, "|Project files|*.mak");
        return list;
    };
    p.canImport = [](const char *name) -> Boolean { return RcFindAction(backend(name), RCS_IMPORT_PROJECT) != nullptr; };
    p.currentOptions = [](const char *name) -> char * {
        RCSModuleDescription *m = backend(name);
        const char *o = m ? (m->user_options ? m->user_options : m->default_options) : nullptr;
        return o ? XtNewString(o) : nullptr;
    };
    p.createRepository = [](ProjectWindow *window, const char *name, const char *options, const char *project,
                            const char *base, const char *relative, const char *patterns, char **message) {
        RCSModuleDescription *m = backend(name);
        if (!m)
            return 1;
        window->rcModule = m;
        long flags = 0;
        return RcCreateProject(window, m, options ? options : "", window->mergedEnvironment, project, base,
                               relative, patterns, &flags, message);
    };
}
