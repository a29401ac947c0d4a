// The Tools Binding window for an open project: the project window's tools
// and files handed to the window, its changes taken back into the project
// window; opened from the project window's and the main window's Options
// menus.
#include <Xm/Xm.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "itemviews/PrjTree.h"
#include "log.h"
#include "prjactions.h"
#include "prjmanager.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjview.h"
#include "prjtools.h"
#include "prjwin.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_writer.h"
#include "shell.h"
#include "toolcnf.h"
#include "toolkit/dialogs.h"

namespace {

// The file nodes of the tree in tree order, each model object once.
void collectFiles(Widget tree, t_node *parent, std::set<int> &seen, std::vector<AppBindingFile> &files)
{
    for (t_node *item = XmPrjTreeFindFirstChild(tree, parent); item; item = item->next_sibling) {
        NodeItem *node = PrjNodeOfItem(item);
        if (node && node->kind == PRJ_NODE_FILE && (!node->modelId || seen.insert(node->modelId).second)) {
            AppBindingFile f{};
            f.type = node->fileType ? AppFileTypeByName(node->fileType) : nullptr;
            if (!f.type && node->path)
                f.type = AppFileTypeOfPath(node->path);
            f.modelId = node->modelId;
            f.defaultAction = PrjActionText(PrjNodeGetDefaultAction(node));
            f.debugger = PrjActionText(PrjNodeGetDebugger(node));
            if (f.type)
                files.push_back(f);
        }
        collectFiles(tree, item, seen, files);
    }
}

ProjectWindow *windowOf(AppToolsProject *p) { return static_cast<ProjectWindow *>(p->clientData); }

// The window takes the project's tools array as it is now (the binding
// window grows it while it collects, and replaces it on OK), defines the
// make macros of new tools the project lacks, and hands the log window the
// new list.
void takeTools(AppToolsProject *p)
{
    ProjectWindow *window = windowOf(p);
    window->tools = p->tools;
    window->toolCount = p->toolCount;
    for (int i = 0; window->model && i < window->toolCount; i++) {
        char **names = nullptr, **values = nullptr;
        int n = IDECfgGetMacrosesForTool(window->tools[i], &names, &values);
        for (int j = 0; j < n; j++) {
            if (char *old = PdbGetMacroValue(window->model, names[j], 0))
                free(old);
            else
                PdbSetMacro(window->model, names[j], values[j] ? values[j] : "");
            XtFree(names[j]);
            XtFree(values[j]);
        }
        XtFree(reinterpret_cast<char *>(names));
        XtFree(reinterpret_cast<char *>(values));
    }
    if (window->logProject) {
        window->logProject->tools = window->tools;
        window->logProject->toolCount = window->toolCount;
    }
}

// A tool the files need joined the project while the window collects.
void toolAdded(AppToolsProject *p, IDECfgTool *) { takeTools(p); }

// OK with changes: the window takes the tools with their suffix rules, the
// project is changed and its working makefile written.
void toolsChanged(AppToolsProject *p)
{
    takeTools(p);
    ProjectWindow *window = windowOf(p);
    PrjSyncToolRules(window);
    window->state |= PRJ_CHANGED;
    if (int err = window->model ? PdbWriteWorking(window->model) : 0) {
        char *text = PdbErrorText(err);
        AppShowMessageDialog(window->w.shell, "Error", XJT_CONDIT_ERROR, text ? text : "");
        free(text);
    }
}

void status(AppToolsProject *p, const char *text)
{
    ProjectWindow *window = windowOf(p);
    if (text)
        PrjBusyOn(window);
    else
        PrjBusyOff(window);
    PrjSetStatusText(text, window);
}

} // namespace

int AppProjectToolsBinding(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, True) || !window->w.shell)
        return 0;
    std::vector<AppBindingFile> files;
    std::set<int> seen;
    if (window->w.tree)
        collectFiles(window->w.tree, nullptr, seen, files);
    AppToolsProject p{};
    p.parent = window->w.shell;
    p.model = window->model;
    p.tools = window->tools;
    p.toolCount = window->toolCount;
    p.files = files.data();
    p.fileCount = (int)files.size();
    p.addTool = toolAdded;
    p.toolsChanged = toolsChanged;
    p.status = status;
    p.clientData = window;
    int changed = AppShowToolsBinding(&p);
    if (getenv("TARVEL_PRINT_TREE")) {
        printf("tools binding: %s", changed ? "changed" : "unchanged");
        for (int i = 0; i < window->toolCount; i++)
            printf(" %s", window->tools[i]->name ? window->tools[i]->name : "?");
        printf("\n");
        fflush(stdout);
    }
    return changed;
}

void AppToolsBindingProc(Widget w, XtPointer, XtPointer)
{
    ProjectEntry *entry = appProjectsManager ? AppMenuEntry(w) : nullptr;
    ProjectWindow *window = entry && entry->window ? PrjWindowOfShell(entry->window) : nullptr;
    if (window) {
        AppProjectToolsBinding(window);
        return;
    }
    XBell(XtDisplay(w), 0);
    if (getenv("TARVEL_PRINT_TREE")) {
        printf("tools binding: no open project\n");
        fflush(stdout);
    }
}
