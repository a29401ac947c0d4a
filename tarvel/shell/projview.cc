// Read-only view of one project in a window of its own: folders, targets,
// macros and files in a tree, as the database reads them. It stands in for
// the project window until the project editor is built. Viewing never
// writes: the project is read and walked, but never populated for editing
// or saved.
#include <Xm/MainW.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_merge.h"
#include "projectdb/pdb_vpath.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/widgetutil.h"
#include "shell.h"


// What the tree view of one project needs; handed to the database's node
// procedure as its (opaque) window record.
struct ProjectView {
    PdbProject *project;
    Widget tree;
};

static void quitAction(Widget, XtPointer, XtPointer) { AppQuit(0); }

static XjtMenuItem fileItems[] = {
    {"Quit", &xmPushButtonWidgetClass, 'Q', nullptr, nullptr, "Leave tarvel", 0, 0, quitAction, nullptr,
     nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};
static XjtMenuItem barItems[] = {
    {"File", nullptr, 'F', nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, fileItems, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};
static XjtMenu menuBar = {XjtMENU_BAR, nullptr, 0, 0, 0, 0, barItems};

// The tree item at the tree path (count, then positions counted from 0 from
// the top), or NULL for the empty path (the top of the tree) or a path that
// leads nowhere.
static t_node *itemAtPath(Widget tree, const int *path)
{
    t_node *item = nullptr;
    for (int i = 1; path && i <= path[0]; i++) {
        item = XmPrjTreeGetItemByPositionFromParent(tree, item, path[i] + 1);
        if (!item)
            return nullptr;
    }
    return item;
}

// The node procedure: adds object id as the last child of the item at the
// parent path, labelled with the object's name. A NULL path ends the walk.
static void addProjectNode(ProjectWindow *window, int id, int *parentPath)
{
    ProjectView *view = reinterpret_cast<ProjectView *>(window);
    if (!parentPath)
        return;
    t_node *parent = itemAtPath(view->tree, parentPath);
    if (parentPath[0] > 0 && !parent)
        return;
    char *name = PdbGetObjectName(view->project, id);
    XmPrjTreeAddItem(view->tree, parent, name ? name : "?", nullptr, (XtPointer)(long)id, XmSLAM_UNDEFINED,
                     nullptr, nullptr, nullptr);
    free(name);
}

// Hands the folder's members below the folder's item at path (the folder's
// own path, malloc'd) to the node procedure, and what hangs below each:
// sub-folders' members, targets' prerequisites and list macros' words.
// folderDepth stops folder loops.
static void walkFolder(ProjectView *view, int folderId, PdbTreePath path, int folderDepth)
{
    PdbProject *p = view->project;
    PdbFolder *folder = PdbGetFolder(p, folderId);
    if (!folder || folderDepth > 32)
        return;
    std::vector<int> members(folder->members, folder->members + folder->memberCount);
    int shown = 0;
    for (int id : members) {
        int kind = PdbIdKind(id);
        PdbTarget *target = kind == PDB_KIND_TARGET ? PdbGetTarget(p, id) : nullptr;
        PdbMacro *macro = kind == PDB_KIND_MACRO ? PdbGetMacro(p, id) : nullptr;
        if (kind == PDB_KIND_TARGET && (!target || target->ruleKind == PDB_RULE_DEPLINE))
            continue;
        if (kind == PDB_KIND_MACRO && (!macro || !(macro->flags & PDB_MACRO_TREE)))
            continue;
        if ((kind == PDB_KIND_FILE && !PdbGetFileName(p, id)) || (kind == PDB_KIND_FOLDER && !PdbGetFolder(p, id)))
            continue;
        addProjectNode(reinterpret_cast<ProjectWindow *>(view), id, path);
        PdbTreePath child = PdbCopyTreePath(path);
        PdbTreePathPush(&child, shown++);
        if (kind == PDB_KIND_FOLDER)
            walkFolder(view, id, child, folderDepth + 1);
        else if (kind == PDB_KIND_MACRO || target->ruleKind != PDB_RULE_NAMED)
            PdbWalkChildren(p, id, addProjectNode, reinterpret_cast<ProjectWindow *>(view), child);
        free(child);
    }
}

// Completes the read model as far as the tree needs it, without writing
// anything, and fills the tree: the root folder on top, everything below.
static void showProject(ProjectView *view)
{
    PdbProject *p = view->project;
    PdbBuildConversionsFromRules(p);
    PdbApplyProjectSuffixRules(p);
    std::vector<int> targets;
    for (int i = 0; i < p->targetCount; i++)
        if (!(p->targets[i].recordFlags & PDB_TREC_DELETED))
            targets.push_back(p->targets[i].id);
    for (int id : targets)
        PdbResolveTargetFiles(p, id);
    PdbMarkMacros(p);
    for (int id : targets)
        PdbResolveDependencies(p, id);
    PdbLoadFolderLists(p);
    PdbResolveFolderTexts(p);
    PdbEnsureSpecialFolders(p);
    PdbBuildTopLevel(p);
    PdbTreePath top = PdbNewTreePath();
    addProjectNode(reinterpret_cast<ProjectWindow *>(view), PdbGetRootFolder(p), top);
    PdbTreePathPush(&top, 0);
    walkFolder(view, PdbGetRootFolder(p), top, 0);
    free(top);
    addProjectNode(reinterpret_cast<ProjectWindow *>(view), 0, nullptr);
}

// Opens the items of the two upper levels that have children.
static void openUpperLevels(Widget tree)
{
    for (t_node *top = XmPrjTreeFindFirstChild(tree, nullptr); top; top = top->next_sibling) {
        if (top->first_child)
            XmPrjTreeChangeState(tree, top, XmSLAM_OPEN);
        for (t_node *item = top->first_child; item; item = item->next_sibling)
            if (item->first_child)
                XmPrjTreeChangeState(tree, item, XmSLAM_OPEN);
    }
}

// Prints the items below node, one a line, indented two blanks a level.
static void printItems(Widget tree, t_node *node, int level)
{
    for (t_node *item = node ? node->first_child : nullptr; item; item = item->next_sibling) {
        const char *label = XmPrjTreeGetNameItem(tree, item);
        printf("%*s%s\n", 2 * level, "", label ? label : "");
        printItems(tree, item, level + 1);
    }
}

// The absolute form of a path given on the command line.
static std::string absolutePath(const char *path)
{
    if (path[0] == '/')
        return path;
    char cwd[PDB_PATH_MAX];
    return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
}

// Opens the project at path and shows it in view->tree; on failure the
// message area of the tree's window shows the database's error text.
// Returns the open project (freed with PdbFreeProject), or NULL.
static PdbProject *openProject(ProjectView *view, const char *path)
{
    std::string makefile = absolutePath(path);
    struct stat st;
    if (stat(makefile.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        pdbError = EISDIR; // reading a directory would show an empty project
    else
        view->project = PdbOpenProject(makefile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (!view->project) {
        char *text = PdbErrorText(pdbError);
        std::string message = "Can't open project " + makefile + ": " + text;
        free(text);
        XjtSetShortHelp(view->tree, message.c_str());
        return nullptr;
    }
    showProject(view);
    openUpperLevels(view->tree);
    XjtSetShortHelp(view->tree, "Project shown read-only: the projects manager is not built yet");
    return view->project;
}

Widget AppShowProjectReadOnly(Widget parent, const char *projectArg)
{
    const char *slash = strrchr(projectArg, '/');
    std::string title = std::string("tarvel \u2014 ") + (slash ? slash + 1 : projectArg);
    Display *dpy = XtDisplay(parent);
    Widget top = XtVaAppCreateShell("projectView", "Tarvel", topLevelShellWidgetClass, dpy, XmNwidth, 560,
                                    XmNheight, 420, XmNtitle, title.c_str(), XmNiconName, title.c_str(),
                                    XmNtitleEncoding, XInternAtom(dpy, "UTF8_STRING", False),
                                    XmNiconNameEncoding, XInternAtom(dpy, "UTF8_STRING", False), nullptr);
    Widget main = XmCreateMainWindow(top, (char *)"main", nullptr, 0);
    Widget bar = XjtCreateMenu(main, &menuBar);
    XtManageChild(bar);
    Widget message = XjtCreateMessageArea(main);
    Arg args[2];
    XtSetArg(args[0], XmNcanSlam, True);
    XtSetArg(args[1], XmNvisualMode, XmSIMPLE_LIST);
    ProjectView *view = new ProjectView{nullptr, XmCreateScrolledTreeList(main, (char *)"projectTree", args, 2)};
    XtManageChild(view->tree);
    XtVaSetValues(main, XmNmenuBar, bar, XmNworkWindow, XtParent(view->tree), XmNmessageWindow, message, nullptr);
    XtManageChild(main);
    XtAddCallback(top, XmNdestroyCallback, [](Widget, XtPointer data, XtPointer) {
        ProjectView *v = static_cast<ProjectView *>(data);
        if (v->project)
            PdbFreeProject(v->project);
        delete v;
    }, view);
    XjtAddDeleteWindowCallback(top, [](Widget w, XtPointer, XtPointer) { XtDestroyWidget(w); }, nullptr);
    openProject(view, projectArg);
    XtRealizeWidget(top);
    if (getenv("TARVEL_PRINT_TREE")) {
        // For tests and scripts: what the window shows, once it is built.
        char *text = XjtGetShortHelp(view->tree);
        printf("message: %s\n", text ? text : "");
        XtFree(text);
        printItems(view->tree, XmPrjTreeGetRoot(view->tree), 0);
        printf("end of tree\n");
        fflush(stdout);
    }
    return top;
}
