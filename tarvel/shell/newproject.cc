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

// The repository kind: the back end imports its directory into the new
// project's subdirectory, then the project attaches to it (or imports its
// makefile).
ProjectWindow *importRepository(Widget w, ProjectImportRequest *request)
{
    RCSModuleDescription *module = backend(request->backend.c_str());
    if (!module || !RcFindAction(module, RCS_IMPORT_PROJECT))
        return nullptr;
    char *output = nullptr;
    RCSRequest *pending = nullptr;
    int result = RcImportProject(module, request->importOptions.c_str(), AppEnvironment(), request->name.c_str(),
                                 request->directory.c_str(), request->subdirectory.c_str(), nullptr, nullptr,
                                 &pending, &output);
    if (result == 6 && pending) {
        RcWaitForAction(pending);
        result = pending->status == 0 ? 0 : 1;
        if (pending->output && !output)
            output = XtNewString(pending->output);
        RcFreeRequest(pending);
    }
    std::string received = request->directory + "/" + request->subdirectory;
    if (result != 0) {
        if (output && *output)
            XjtShowStdDialog(w, "Import Error", output, XJT_STD_ERROR);
        XtFree(output);
        struct stat st;
        // Only an empty directory the import left goes.
        if (stat(received.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink == 2)
            rmdir(received.c_str());
        return nullptr;
    }
    XtFree(output);
    std::string path = received + "/" + request->name + ".mak";
    if (request->doneAction == 0) {
        char directory[4096], pattern[4096] = "", chosen[4096] = "";
        snprintf(directory, sizeof directory, "%s", received.c_str());
        if (!AppSelectFile(w, "Select a File", "Makefiles|[Mm]akefile*;*.mk|Project files|*.mak", directory, pattern,
                           chosen) ||
            !*chosen)
            return nullptr;
        if (endsWithMak(chosen) && access(chosen, R_OK) == 0) {
            AppOpenProjectPath(w, chosen, True);
            return nullptr;
        }
        request->makefile = chosen;
        request->placement = 8;
        return importCopyMakefile(w, request, path);
    }
    return createForImport(w, request, path);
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
    case IMPORT_REPOSITORY:
        window = importRepository(w, request);
        break;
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
    p.openExisting = [](Widget parent, const char *path) -> ProjectWindow * {
        AppProjectWindow shell = AppLockAndOpenProject(parent, path, True);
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
