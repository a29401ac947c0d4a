// The project window's folders under revision control: the back ends a
// physical folder can be kept with, their options for a directory, the
// import of a repository directory that a new folder is attached to, and
// binding a new folder to its back end.
#include <Xm/Xm.h>

#include <cstring>
#include <string>

#include "revctl.h"
#include "prjview.h"
#include "toolkit/init.h"

namespace {

// A null or empty name, or a missing back-end table, gives null. The functions below either test
// for that or pass it on.
RCSModuleDescription *backend(const char *name)
{
    return name && *name && RcBackendTable ? RcFindBackendByName(RcBackendTable, name) : nullptr;
}

// The short name wins and the long name stands in when there is none. A null module gives null.
const char *nameOf(RCSModuleDescription *module)
{
    return module ? (module->name ? module->name : module->long_name) : nullptr;
}

const char *backendName(int index)
{
    if (!RcBackendTable || index < 0)
        return nullptr;
    // The table ends with a null entry and has no stored length, so the index is reached by
    // walking. With two back ends, index 1 gives the second name and index 2 falls out of the loop
    // to null.
    for (int i = 0; RcBackendTable[i]; i++)
        if (i == index)
            return nameOf(RcBackendTable[i]);
    return nullptr;
}

const char *importLabel(const char *name)
{
    RCSModuleDescription *module = backend(name);
    if (!module || !RcFindAction(module, RCS_IMPORT_PROJECT))
        return nullptr;
    // Null from this function means the back end has no import action. The default label serves
    // back ends that can import but bring no label text of their own.
    const RCSAction *label = RcFindAction(module, RCS_IMPORT_PROJECT_LABEL);
    return label && label->templ ? label->templ : "Subdirectory:";
}

Boolean canCustomize(const char *name)
{
    IDECfgTool *tool = RcGetOptionsTool(backend(name));
    for (int i = 0; tool && i < tool->divisionCount; i++)
        if (tool->divisions[i] && tool->divisions[i]->name && !strcmp(tool->divisions[i]->name, "custom"))
            return True;
    return False;
}

char *projectOptions(const char *name, const char *directory)
{
    RCSModuleDescription *module = backend(name);
    return module ? RcGetProjectOptions(module, nullptr, directory) : nullptr;
}

char *importOptions(const char *name)
{
    const char *options = RcGetNewProjectOptions(backend(name), nullptr);
    // The caller gets its own copy, to be released with XtFree.
    return options ? XtNewString(options) : nullptr;
}

// Borrows the back end's one options tool for a single directory: its settings are saved, the
// directory's detected options loaded, the dialog run, the result read and the saved settings put
// back. Null means either that there is no tool or that the dialog was not confirmed.
char *customize(ProjectWindow *window, const char *name, const char *directory)
{
    RCSModuleDescription *module = backend(name);
    IDECfgTool *tool = RcGetOptionsTool(module);
    if (!tool)
        return nullptr;
    char *remembered = IDECfgGetToolOptions(tool);
    char *detected = RcGetProjectOptions(module, nullptr, directory);
    IDECfgUpdateSettings(tool, 24);
    IDECfgStringToTool(detected ? detected : "", tool);
    XtFree(detected);
    Widget parent = window && window->w.shell ? window->w.shell : xjtTopLevel;
    char *chosen = nullptr;
    if (rcToolOptionsProc(parent, tool->name ? tool->name : module->name, tool))
        chosen = IDECfgGetToolOptions(tool);
    // This must follow the reading of the chosen options, and it runs after a cancelled dialog
    // too, so one directory's options don't stay behind in the tool.
    IDECfgUpdateSettings(tool, 24);
    IDECfgStringToTool(remembered ? remembered : "", tool);
    XtFree(remembered);
    return chosen;
}

// The import under way (one at a time): the caller's completion and its
// closure, until it has run.
struct Import {
    void (*done)(void *, Boolean, const char *);
    void *closure;
    // Set once RcImportProject has returned 6; importDone then has to release the request itself.
    bool background;
};
Import *pendingImport = nullptr;

int importDone(RCSRequest *request)
{
    Import *import = pendingImport;
    // Cleared before the completion runs, so that the completion may start another import without
    // being refused.
    pendingImport = nullptr;
    if (import) {
        // A cancelled request counts as failed even when its status is RCS_OK.
        bool ok = request->status == RCS_OK && !(request->flags & RCS_RF_CANCELLED);
        import->done(import->closure, ok, request->output);
        // One that ran on in the background is freed once the back end,
        // which called this, is done with it.
        if (import->background)
            XtAppAddTimeOut(
                XtWidgetToApplicationContext(xjtTopLevel), 0,
                [](XtPointer r, XtIntervalId *) { RcFreeRequest(static_cast<RCSRequest *>(r)); }, request);
        delete import;
    }
    return 0;
}

int importDirectory(ProjectWindow *window, const char *name, const char *options, const char *directory,
                    const char *subdirectory, void (*done)(void *, Boolean, const char *), void *closure,
                    char **output)
{
    RCSModuleDescription *module = backend(name);
    if (output)
        *output = nullptr;
    if (!module || pendingImport) {
        // Refused: the caller's completion says so.
        done(closure, False, pendingImport ? "Another import is still running." : nullptr);
        return 1;
    }
    // Set before the call, because importDone finds the completion only through this pointer.
    pendingImport = new Import{done, closure, false};
    RCSRequest *request = nullptr;
    char *text = nullptr;
    int result = RcImportProject(module, options ? options : "", window->environment, window->name, directory,
                                 subdirectory ? subdirectory : "", importDone, window, &request, &text);
    if (result == 6) {
        if (pendingImport)
            pendingImport->background = true;
        // The import is still running: the completion is left to importDone, and the caller's
        // output stays null.
        return 6;
    }
    // Still pending here means importDone has not run, so the completion is called from the result
    // instead. The test keeps it from being called twice.
    if (Import *import = pendingImport) {
        pendingImport = nullptr;
        import->done(import->closure, result == 0, text);
        delete import;
    }
    // The text passes to the caller or is freed here, so a completion that needs it later must
    // copy it.
    if (output)
        *output = text;
    else
        XtFree(text);
    return result;
}

// With a name, the folder is bound to that back end. Without one, its present back end is used,
// and only the directory is added, if asked.
void attachFolder(NodeItem *folder, const char *name, Boolean add)
{
    if (!folder || folder->self != folder)
        return;
    RCSModuleDescription *module = name ? backend(name) : PrjNodeRcModule(folder);
    if (!module)
        return;
    if (add) {
        RcPlace place;
        char source[PRJ_PATH_MAX], directory[PRJ_PATH_MAX];
        PrjNodeSetRcModule(folder, module);
        if (RcNodePlace(folder, &place, source, directory) && RcFindAction(module, RCS_ADD_DIRECTORY)) {
            char *output = nullptr;
            RcActionAddDirectory(place, source, &output);
            XtFree(output);
        }
    }
    if (!name)
        return;
    ProjectWindow *window = folder->window;
    folder->flags |= PRJ_NODE_RC;
    if (window->model && folder->modelId)
        PdbSetIdeFlags(window->model, folder->modelId, int(folder->flags));
    PrjNodeSetRcModule(folder, module);
    PrjCreateRcModuleMenu(window, folder);
    // The first back end bound becomes the project's own, and later folders don't replace it. This
    // comes before the last menu call, which does nothing while the window has no back end.
    if (!window->rcModule)
        window->rcModule = module;
    PrjCreateRcModuleMenu(window, nullptr);
}

} // namespace

void RcInstallFolderProcs(void)
{
    prjRcProcs.backendName = backendName;
    prjRcProcs.detectBackend = [](const char *directory) { return nameOf(RcDetectBackend(directory)); };
    prjRcProcs.importLabel = importLabel;
    prjRcProcs.canCustomize = canCustomize;
    prjRcProcs.projectOptions = projectOptions;
    prjRcProcs.importOptions = importOptions;
    prjRcProcs.customize = customize;
    prjRcProcs.importDirectory = importDirectory;
    prjRcProcs.attachFolder = attachFolder;
}
