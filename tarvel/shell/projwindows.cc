// The project editor behind the projects manager: a project opened from
// the command line, the projects list or the File menu (after its lock at
// the varn server) gets a project window; showing, hiding and closing go
// to that window.
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "filetools.h"
#include "prjbuiltins.h"
#include "prjdlgutil.h"
#include "prjenv.h"
#include "prjeditor.h"
#include "prjhooks.h"
#include "prjmanager.h"
#include "prjnodes.h"
#include "toolcnf.h"
#include "prjopen.h"
#include "prjtags.h"
#include "prjtools.h"
#include "prjtypes.h"
#include "prjview.h"
#include "newproject.h"
#include "grep.h"
#include "tags.h"
#include "itemviews/PrjTree.h"
#include "shell.h"
#include "filetools.h"
#include "log.h"
#include "tooloptions.h"

namespace {

// The absolute form of a project path: "~" is the home directory, a
// relative path is taken from the working directory.
std::string absolutePath(const char *path)
{
    std::string p = path ? path : "";
    if (p.compare(0, 2, "~/") == 0 || p == "~")
        return appHomeDir + p.substr(1);
    if (!p.empty() && p[0] == '/')
        return p;
    char cwd[4096];
    return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + p;
}

// For tests and scripts (TARVEL_PRINT_TREE): the tree, one node a line,
// two blanks a level.
void printItems(Widget tree, t_node *node, int level)
{
    for (t_node *item = XmPrjTreeFindFirstChild(tree, node); item; item = item->next_sibling) {
        const char *label = XmPrjTreeGetNameItem(tree, item);
        printf("%*s%s\n", 2 * level, "", label ? label : "");
        printItems(tree, item, level + 1);
    }
}

// For tests and scripts (TARVEL_PRINT_RC): the revision-control state of
// the file nodes, "rc: label revision state" a line.
void printRcStates(Widget tree, t_node *node)
{
    for (t_node *item = XmPrjTreeFindFirstChild(tree, node); item; item = item->next_sibling) {
        NodeItem *n = PrjNodeOfItem(item);
        NodeRcInfo *info = n ? PrjNodeGetRcInfo(n) : nullptr;
        if (n && n->kind == PRJ_NODE_FILE && info)
            printf("rc: %s %s %s\n", n->label ? n->label : "", info->revision ? info->revision : "-",
                   (info->status & 0x400) ? ((info->status & 0x800) ? "locked-by-user" : "locked") : "unlocked");
        printRcStates(tree, item);
    }
}

AppProjectWindow openProject(Widget parent, const char *path)
{
    prjAppInputBlocker = appInputBlocker;
    std::string file = absolutePath(path);
    ProjectWindow *window = PrjOpenProject(parent, file.c_str(), nullptr, nullptr, nullptr, False, nullptr, nullptr,
                                           PRJ_OPEN_PATH, nullptr, nullptr, False);
    AppPrintOpenedProject(window, file.c_str());
    return window ? window->w.shell : nullptr;
}

} // namespace

void AppPrintOpenedProject(ProjectWindow *window, const char *file)
{
    if (getenv("TARVEL_PRINT_TREE")) {
        if (window) {
            printf("project window: %s\n", window->file);
            printItems(window->w.tree, nullptr, 0);
            printf("end of tree\n");
            if (getenv("TARVEL_PRINT_ROWS")) {
                PrjPrintTreeRows(window->w.tree, "row: ");
                PrjPrintDropSites(window);
                printf("end of rows\n");
            }
            if (getenv("TARVEL_PRINT_RC")) {
                printRcStates(window->w.tree, nullptr);
                printf("end of rc states\n");
            }
        } else {
            printf("project not opened: %s\n", file);
        }
        fflush(stdout);
    }
}

namespace {

Boolean closeProject(AppProjectWindow shell)
{
    if (ProjectWindow *window = PrjWindowOfShell(shell))
        return PrjCloseProject(window) ? True : False;
    XtDestroyWidget(shell);
    return True;
}

void closeProjectNow(AppProjectWindow shell, Boolean save)
{
    if (ProjectWindow *window = PrjWindowOfShell(shell))
        PrjCloseProjectNow(window, save);
    else
        XtDestroyWidget(shell);
}

Boolean saveProject(AppProjectWindow shell)
{
    ProjectWindow *window = PrjWindowOfShell(shell);
    return window && PrjSaveProject(window) == 0 ? True : False;
}

void showProject(AppProjectWindow shell, Boolean on)
{
    ProjectWindow *window = PrjWindowOfShell(shell);
    if (!window)
        return;
    PrjSetVisibility(window, on);
    if (on && XtIsRealized(shell)) {
        XRaiseWindow(XtDisplay(shell), XtWindow(shell));
        XFlush(XtDisplay(shell));
    }
}

IDECfgTool **configuredTools(int *count)
{
    *count = 0;
    return appToolConfig.tools ? appToolConfig.tools(count) : nullptr;
}

// The IDE options desk for a project: only the "Project", "Tags" and "Log"
// divisions of TOOL (a view that borrows them), opened on the division
// PAGE.
int showProjectOptions(Widget parent, IDECfgTool *tool, const char *page)
{
    IDECfgTool view = *tool;
    view.explicitOptions = nullptr;
    view.divisions = nullptr;
    view.divisionCount = 0;
    std::vector<IDECfgDivision *> shown;
    int first = 1;
    for (const char *name : {"Project", "Tags", "Log"})
        if (IDECfgDivision *d = IDECfgGetDivisionByName(tool, name, nullptr)) {
            shown.push_back(d);
            if (!strcmp(name, page))
                first = int(shown.size());
        }
    view.divisions = shown.data();
    view.divisionCount = int(shown.size());
    int accepted = AppShowToolOptions(parent, parent, nullptr, "Project Options", &view, first);
    XtFree(view.explicitOptions);
    return accepted;
}

} // namespace

void AppInstallProjectEditor(void)
{
    prjShowToolsOptionsProc = AppShowToolsOptions;
    prjShowOptionsDeskProc = showProjectOptions;
    prjApplyIdeOptionsProc = AppApplyOptions;
    appProjectProcs.open = openProject;
    appProjectProcs.close = closeProject;
    appProjectProcs.save = saveProject;
    appProjectProcs.closeNow = closeProjectNow;
    appProjectProcs.show = showProject;
    prjConfiguredToolsProc = configuredTools;
    prjGroupRemoveProc = AppGroupRemoveProject;
    prjMessageProc = AppShowMessageDialog;
    PrjInstallModelHooks();
    PrjInstallOpenHooks();
    PrjInstallTypeHooks();
    PrjInstallTagsHooks();
    // The log's file selection, its start folder and its options.
    logSelectFileProc = AppSelectFile;
    logProjectsHome = [] { return appProjectsHome.c_str(); };
    // A project's log shows the project's own options on their "Log" page.
    logShowOptionsProc = [](LogWindow *log) {
        if (ProjectWindow *window = log && log->project ? PrjWindowOfShell(log->project->shell) : nullptr)
            PrjOptionsDialog(window, 2);
        else
            AppShowOptionsDialog(5);
    };
    PrjInstallBuiltinHandlers();
    // #TarvelEdit and #TarvelView open the node in the editor server.
    prjEditNodeProc = PrjEditNode;
    prjViewNodeProc = PrjViewNode;
    // New projects take the IDE's project defaults.
    prjProjectDefaultsProc = [] { return appConfig ? appConfig->projectTool : (IDECfgTool *)nullptr; };
    prjToolsBindingProc = AppProjectToolsBinding;
    GrepInstall(appIniPath.c_str());
    // A tags search reads the tags files the project tags keep.
    grepTagsFilesProc = TagsFilesForSearch;
    grepTagsIncludeProc = TagsIncludeOptions;
    prjFileSelectionProc = AppFileSelection;
    prjEnvironmentProc = AppEnvironment;
    prjSetEnvironmentProc = AppReplaceEnvironment;
}
