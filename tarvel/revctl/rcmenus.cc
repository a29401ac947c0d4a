// The project window's side of revision control: the commands of its
// "Revision-Control" menu, of Rename and of the desk's Remove, the
// sensitivity of that menu, the back end's menu of a project, the check of
// a node's revision-control attachment and the state of a whole project.
#include <Xm/CascadeB.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/Separator.h>
#include <Xm/Xm.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "revctl.h"
#include "rcwork.h"
#include "prjcreate.h"
#include "prjopen.h"
#include "prjview.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "toolkit/dialogs.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/stddialogs.h"

namespace {

using rcwork::parentOf;
using rcwork::Running;

bool ask(ProjectWindow *window, const std::string &text)
{
    return condit(parentOf(window), "Question", XJT_CONDIT_QUESTION, text.c_str(), nullptr, 0, 1, 1) == 1;
}

// The nodes a command works on: the tree's selection when it holds two or
// more nodes, else the node alone.
std::vector<NodeItem *> targets(ProjectWindow *window, NodeItem *node)
{
    std::vector<NodeItem *> nodes;
    if (window->w.tree && window->w.currentView != window->w.desk) {
        XtPointer *data = nullptr;
        int count = XmPrjTreeGetSelectedUserList(window->w.tree, &data);
        for (int i = 0; count > 1 && i < count; i++) {
            auto *n = static_cast<NodeItem *>(data[i]);
            bool dup = false;
            for (NodeItem *m : nodes)
                dup = dup || m->modelId == n->modelId;
            if (n && n->self == n && !dup)
                nodes.push_back(n);
        }
        XtFree(reinterpret_cast<char *>(data));
    }
    if (nodes.empty() && node)
        nodes.push_back(node);
    return nodes;
}

void renameNode(ProjectWindow *window, NodeItem *node)
{
    if (PrjNodeGetDeskItem(node)) {
        XjtShowStdDialog(parentOf(window), nullptr, "Can't rename node while it reserved.", XJT_STD_ERROR);
        return;
    }
    char stable[PRJ_PATH_MAX];
    PrjNodeStablePath(stable, node);
    std::string path = stable;
    size_t slash = path.rfind('/');
    std::string old = slash == std::string::npos ? path : path.substr(slash + 1);
    char *answer = XjtGetUserText(1, parentOf(window), old.c_str(), "New name:", "Rename");
    if (!answer)
        return;
    std::string name = answer;
    XtFree(answer);
    size_t first = name.find_first_not_of(" \t"), last = name.find_last_not_of(" \t");
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    if (name.empty() || name == old || name.find('/') != std::string::npos)
        return;
    std::string newPath = slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
    // Nothing moves onto a history that is there already (the model asks
    // before it moves onto a file).
    char *holder = nullptr;
    if (PrjNodeGetRcInfo(node) && RcPathHasHistory(node, newPath.c_str(), &holder)) {
        XjtShowPrintfDialog(parentOf(window), nullptr, XJT_STD_ERROR,
                            "Can't rename the node ^b`%s'^b to ^b`%s'^b:\n^b`%s'^b exists already.", old.c_str(),
                            name.c_str(), holder ? holder : newPath.c_str());
        XtFree(holder);
        return;
    }
    PrjRenameNode(window->w.tree, node, name.c_str());
}

void runCommand(ProjectWindow *window, NodeItem *node, const char *label);
bool offered(NodeItem *node, const char *label);

// One command at a time: the nested loops of a running command (waits for
// the tools, its dialogs) must not start a second one on the same nodes.
void command(ProjectWindow *window, NodeItem *node, const char *label)
{
    static bool running = false;
    if (running) {
        XBell(XtDisplay(parentOf(window)), 0);
        return;
    }
    // A key works as its menu item would: not for a node whose state does
    // not offer the command (the menu may not have been shown since the
    // state changed).
    if (!offered(node, label)) {
        XBell(XtDisplay(parentOf(window)), 0);
        return;
    }
    running = true;
    runCommand(window, node, label);
    running = false;
    // The status line tells the node's new state.
    if (node && PrjCheckWindowRecord(window, False) && node->self == node && node->window == window)
        PrjShowNodeInfo(node, False);
}

void runCommand(ProjectWindow *window, NodeItem *node, const char *label)
{
    if (!strcmp(label, "Options")) {
        NodeItem *folder = node;
        while (folder && folder != window->rootNode && folder != window->includesNode &&
               !(folder->kind == PRJ_NODE_FOLDER && folder->folderKind == 'E'))
            folder = PrjNodeGetParent(folder);
        if (folder == window->rootNode || folder == window->includesNode)
            folder = nullptr;
        RcEditModuleOptions(window, folder);
        return;
    }
    if (!node)
        return;
    std::vector<NodeItem *> nodes = targets(window, node);
    int count = int(nodes.size());
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    if (!strcmp(label, "Place Into")) {
        RcCreateRepositories(nodes.data(), count, False);
        PrjShowNodeInfo(node, True);
    } else if (!strcmp(label, "Check-Out"))
        RcCheckOutNodes(nodes.data(), count);
    else if (!strcmp(label, "Check-In"))
        RcCheckInNodes(nodes.data(), count, False);
    else if (!strcmp(label, "Fetch Source")) {
        char path[PRJ_PATH_MAX];
        struct stat st;
        if (stat(PrjNodeStablePath(path, node), &st) != 0 ||
            ask(window, "All changes for this source will be ^blost^b.\nDo you really want to ^bfetch^b this source?"))
            RcFetchNodes(&node, 1, True);
    } else if (!strcmp(label, "Unreserve") || !strcmp(label, "Remove"))
        RcUnreserveNodes(nodes.data(), count);
    else if (!strcmp(label, "Remove From")) {
        if (ask(window, std::string("Do you want to delete the node ^b`") + (node->label ? node->label : "") +
                            "'^b from Revision Control?"))
            RcRemoveRepositories(nodes.data(), count);
    } else if (!strcmp(label, "Lock") && info)
        RcLockNodeRevision(parentOf(window), node, info->revision);
    else if (!strcmp(label, "Unlock") && info)
        RcUnlockNodeRevision(parentOf(window), node, info->revision);
    else if (!strcmp(label, "Rename"))
        renameNode(window, node);
    else if (!strcmp(label, "Version Tool"))
        RcOpenVersionTool(parentOf(window), node);
}

// The project commands of the back end's menu and of the sandbox; the
// back end's items carry their action code.
void projectCommand(ProjectWindow *window, NodeItem *node, const std::string &label, long code)
{
    if (label == "Add Directory")
        RcAddDirectory(node ? node : window->rootNode);
    else if (label == "Fetch All Sources")
        RcSyncSandbox(window, nullptr, 1);
    else if (label == "Fetch Missing Sources")
        RcSyncSandbox(window, nullptr, 2);
    else if (label == "Fetch Newer Sources")
        RcSyncSandbox(window, nullptr, 3);
    else if (label == "Check In Changed Sources")
        RcCheckInChanged(window, nullptr, True, False);
    else if (code == RCS_UPDATE_ALL)
        RcUpdateAll(window, node);
    else if (code == RCS_CHECKIN_ALL)
        RcCheckInAllSources(window, node);
    else if (code == RCS_LOGIN)
        RcLogin(window, node);
    else if (code == RCS_LOGOUT)
        RcLogout(window, node);
    else if (code > 0) {
        Running running(window, nullptr, true);
        RcProjectCommand(int(code), window, node);
    }
}

void projectMenuItem(Widget w, XtPointer closure, XtPointer)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!PrjCheckWindowRecord(window, False))
        return;
    XjtMenuItemHelp *help = nullptr;
    XtVaGetValues(w, XmNuserData, &help, nullptr);
    long code = help ? long(reinterpret_cast<intptr_t>(help->callData)) : 0;
    static bool running = false;
    if (running) {
        XBell(XtDisplay(w), 0);
        return;
    }
    running = true;
    projectCommand(window, PrjGetCurrentNode(window), XtName(w), code);
    running = false;
}

// Copies a back end's menu items for the project window: the procedure
// becomes the project's, the closure the window, the action code the
// item's call data. The copy ends with an empty item (free with
// freeItems).
XjtMenuItem *copyItems(ProjectWindow *window, const XjtMenuItem *items)
{
    int count = 0;
    while (items && items[count].name)
        count++;
    auto *copy = reinterpret_cast<XjtMenuItem *>(XtCalloc(Cardinal(count + 1), sizeof(XjtMenuItem)));
    for (int i = 0; i < count; i++) {
        copy[i] = items[i];
        copy[i].callData = items[i].closure;
        copy[i].closure = window;
        copy[i].procedure = items[i].submenu ? nullptr : projectMenuItem;
        copy[i].submenu = items[i].submenu ? copyItems(window, items[i].submenu) : nullptr;
        copy[i].widget = nullptr;
    }
    return copy;
}

void freeItems(XjtMenuItem *items)
{
    for (int i = 0; items && items[i].name; i++)
        freeItems(items[i].submenu);
    XtFree(reinterpret_cast<char *>(items));
}

// Adds the back end's project menu and the sandbox commands to the
// project window's "Revision-Control" menu once.
void addProjectItems(ProjectWindow *window, RCSModuleDescription *module)
{
    Widget menu = window->w.rcMenu;
    if (!menu || XtNameToWidget(menu, "rcProjectItems"))
        return;
    XtVaCreateManagedWidget("rcProjectItems", xmSeparatorWidgetClass, menu, nullptr);
    XjtMenuItem *copy = copyItems(window, module->project_menu);
    for (XjtMenuItem *item = copy; item && item->name; item++)
        XjtCreateMenuItem(menu, item);
    freeItems(copy);
    XtVaCreateManagedWidget("rcSandboxItems", xmSeparatorWidgetClass, menu, nullptr);
    struct {
        const char *label;
        long mnemonic;
        const char *help;
    } own[] = {{"Fetch All Sources", 'h', "Fetch all sources from the repository, dropping the sandbox copies"},
               {"Fetch Missing Sources", 'M', "Fetch the sources missing in the sandbox"},
               {"Fetch Newer Sources", 'w', "Fetch the sources that are newer in the repository"},
               {"Check In Changed Sources", 'g', "Check in the changed sources with one log message"},
               {"Add Directory", 'y', "Add the current directory to the repository"}};
    for (auto &o : own) {
        XjtMenuItem item = {o.label, &xmPushButtonWidgetClass, o.mnemonic, nullptr, nullptr, o.help, 0, 0,
                            projectMenuItem, window, nullptr, nullptr, nullptr};
        XjtCreateMenuItem(menu, &item);
    }
    XjtGiveMnemonics(menu);
}

void setSensitive(Widget menu, const char *label, bool on)
{
    if (Widget item = PrjFindMenuItem(menu, label))
        XtSetSensitive(item, on);
}

const char *const menuLabels[] = {"Options", "Place Into",  "Check-Out", "Check-In", "Fetch Source",
                                  "Unreserve", "Remove From", "Lock",      "Unlock",   "Version Tool"};

// Whether the "Revision-Control" item LABEL is offered for NODE (NULL: no
// node), from the node's state as last read from the back end.
bool offered(NodeItem *node, const char *label)
{
    NodeRcInfo *info = node ? PrjNodeGetRcInfo(node) : nullptr;
    bool module = node && PrjNodeRcModule(node);
    bool fileLike = node && (node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M'));
    bool rcNode = module && info && fileLike;
    bool reserved = node && PrjNodeGetDeskItem(node);
    bool locked = info && (info->status & RCS_FE_LOCKED);
    // A node on the desk only because an editor has it open is not checked
    // out: what can be checked in or undone is what the back end says is
    // the user's (locked by the user, opened for edit, changed), or what
    // was checked out here.
    bool held = rcNode && ((info->status & RCS_FE_CHANGED) || (reserved && info->digestRecorded));
    std::string l = label;
    if (l == "Options")
        return module || node == nullptr;
    if (l == "Place Into")
        return module && fileLike && !info;
    if (l == "Check-Out")
        return rcNode && !held;
    if (l == "Check-In" || l == "Unreserve")
        return held;
    if (l == "Fetch Source" || l == "Remove From")
        return rcNode && !reserved;
    if (l == "Lock")
        return rcNode && !locked;
    if (l == "Unlock")
        return rcNode && locked;
    if (l == "Version Tool")
        return rcNode;
    return true;
}

void mapMenu(ProjectWindow *, Widget menu, NodeItem *node)
{
    for (const char *label : menuLabels)
        setSensitive(menu, label, offered(node, label));
    static const bool print = getenv("TARVEL_PRINT_MENUS") != nullptr;
    if (print) {
        // For the program's tests: what the menu offers for the node.
        std::string line = std::string("rc menu: ") + (node && node->label ? node->label : "-") + ":";
        for (const char *label : {"Place Into", "Check-Out", "Check-In", "Unreserve", "Lock", "Unlock"})
            if (Widget item = PrjFindMenuItem(menu, label))
                line += std::string(" ") + label + (XtIsSensitive(item) ? " on," : " off,");
        printf("%s\n", line.c_str());
        fflush(stdout);
    }
}

// A back end's own menu item with action CODE: fetches and check-ins of
// the nodes that have a back end, anything else on the node's project.
void moduleAction(ProjectWindow *window, NodeItem **nodes, int count, int code)
{
    std::vector<NodeItem *> kept;
    for (int i = 0; i < count; i++)
        if (nodes[i] && PrjNodeRcModule(nodes[i]))
            kept.push_back(nodes[i]);
    if (kept.empty())
        return;
    if (code == RCS_GET_DEFAULT) {
        RcFetchNodes(kept.data(), int(kept.size()), False);
        return;
    }
    if (code == RCS_CHECKIN) {
        RcCheckInNodes(kept.data(), int(kept.size()), False);
        return;
    }
    RcPlace place{};
    char source[PRJ_PATH_MAX], directory[PRJ_PATH_MAX];
    if (!RcNodePlace(kept[0], &place, source, directory))
        return;
    long flags = 0;
    char *output = nullptr;
    if (RcRunProjectAction(code, place.owner, place.module, place.options, place.environment, place.projectName,
                           place.directory, nullptr, &flags, &output) != 0 &&
        output && *output)
        XjtShowStdDialog(parentOf(window), RcErrorTitle(place.module), output, XJT_STD_ERROR);
    XtFree(output);
    if (PrjCheckWindowRecord(window, False))
        RcRefreshProject(window);
}

} // namespace

void RcInstallProjectProcs(void)
{
    prjRcProcs.command = command;
    prjFreeRcInfoProc = RcFreeNodeRcInfo;
    prjRcProcs.mapMenu = mapMenu;
    prjRcProcs.chooseBackend = RcChooseProjectBackend;
    prjRcProcs.opened = RcRefreshProject;
    prjRcProcs.ensureRepository = PrjEnsureNodeRepository;
    prjRcProcs.createRepositories = [](ProjectWindow *, NodeItem **nodes, int count) {
        RcCreateRepositories(nodes, count, False);
    };
    prjRcProcs.removeRepositories = [](ProjectWindow *, NodeItem **nodes, int count) {
        return RcRemoveRepositories(nodes, count);
    };
    prjRcProcs.convertHeader = [](NodeItem *node, const char *text) {
        RCSModuleDescription *module = PrjNodeRcModule(node);
        return module ? RcConvertHeader(module, text) : nullptr;
    };
    prjRcProcs.refreshStatus = [](NodeItem *node) {
        RcRefreshNodeStatus(node);
        NodeRcInfo *info = PrjNodeGetRcInfo(node);
        if (info && info->revision && !strcmp(info->revision, "0"))
            RcCheckNodeRepository(node, nullptr, nullptr, False);
    };
    prjRcProcs.retrieveDefault = RcRetrieveDefaultRevision;
    prjRcProcs.renameRepository = RcRenameNode;
    prjRcProcs.checkOut = [](ProjectWindow *, NodeItem **nodes, int count) { return RcCheckOutNodes(nodes, count); };
    prjRcProcs.checkOutProjectFile = RcCheckOutProjectFile;
    prjRcProcs.checkIn = [](ProjectWindow *, NodeItem **nodes, int count) {
        return RcCheckInNodes(nodes, count, False);
    };
    prjRcProcs.undoCheckOut = [](ProjectWindow *, NodeItem **nodes, int count) {
        return RcUnreserveNodes(nodes, count);
    };
    prjRcProcs.moduleItems = [](NodeItem *node, Boolean fileNode) -> XjtMenuItem * {
        RCSModuleDescription *module = PrjNodeRcModule(node);
        return module ? (fileNode ? module->source_menu : module->directory_menu) : nullptr;
    };
    prjRcProcs.moduleAction = moduleAction;
    prjRcProcs.nodeBackend = [](NodeItem *node) -> const char * {
        RCSModuleDescription *module = PrjNodeRcModule(node);
        return module ? (module->name ? module->name : module->long_name) : nullptr;
    };
    prjRcProcs.checkRepository = [](NodeItem *node, char **statusText, char **extraText) {
        RcRefreshNodeStatus(node);
        RcCheckNodeRepository(node, statusText, extraText, True);
    };
    prjRcProcs.fetchNodes = [](NodeItem **nodes, int count) { RcFetchNodes(nodes, count, True); };
    prjRcProcs.syncSandbox = RcSyncSandbox;
    prjRcProcs.checkInChanged = [](ProjectWindow *window, NodeItem *folder) {
        RcCheckInChanged(window, folder, True, False);
    };
    prjRcProcs.versionTool = RcOpenVersionTool;
    RcInstallFolderProcs();
}

RCSModuleDescription *PrjSelectedBackend(Widget comboBox)
{
    if (!comboBox || !RcBackendTable)
        return nullptr;
    char *text = nullptr;
    Widget field = XtNameToWidget(comboBox, "*Text");
    if (field)
        XtVaGetValues(field, XmNvalue, &text, nullptr);
    std::string chosen = text ? text : "";
    XtFree(text);
    if (chosen == "None")
        return nullptr;
    for (int i = 0; RcBackendTable[i]; i++)
        if ((RcBackendTable[i]->long_name && chosen == RcBackendTable[i]->long_name) ||
            (RcBackendTable[i]->name && chosen == RcBackendTable[i]->name))
            return RcBackendTable[i];
    return nullptr;
}

void PrjEnsureNodeRepository(NodeItem *node)
{
    if (!node || node->self != node || !node->window)
        return;
    ProjectWindow *window = node->window;
    // A history found with the project's states needs no look.
    if (NodeRcInfo *info = PrjNodeGetRcInfo(node); info && info->revision && strcmp(info->revision, "0") != 0)
        return;
    // Only a project that chose revision control offers to make a history.
    bool chose = PrjChoseRevisionControl(window);
    switch (RcCheckNodeRepository(node, nullptr, nullptr, chose ? False : True)) {
    case 4:
        RcRefreshNodeStatus(node);
        break;
    case 0: {
        int kept = window->rcCreateQuestion;
        if (NodeRcInfo *info = PrjNodeGetRcInfo(node)) {
            // The repository path found stays; the creation makes the rest.
            char *repository = info->repository;
            info->repository = nullptr;
            PrjNodeSetRcInfo(node, nullptr);
            XtFree(repository);
        }
        RcCreateRepositories(&node, 1, False);
        window->rcCreateQuestion = kept;
        window->state |= PRJ_CHANGED;
        break;
    }
    default:
        // Not under revision control: the mark goes (a change of the
        // project only where the user declined a history).
        if ((node->flags & PRJ_NODE_RC) && chose)
            window->state |= PRJ_CHANGED;
        node->flags &= ~unsigned(PRJ_NODE_RC);
        if (window->model && node->modelId)
            PdbSetIdeFlags(window->model, node->modelId, int(node->flags));
        PrjNodeSetRcInfo(node, nullptr);
        RcShowNodeMarks(node);
    }
}

NodeItem *PrjCreateRcModuleMenu(ProjectWindow *window, NodeItem *node)
{
    RCSModuleDescription *module = node ? static_cast<RCSModuleDescription *>(PrjNodeGetRcModule(node))
                                        : static_cast<RCSModuleDescription *>(window->rcModule);
    if (!module || !window->w.rcCascade)
        return nullptr;
    if (!node) {
        XtVaSetValues(window->w.rcCascade, XmNsubMenuId, window->w.rcMenu, nullptr);
        XtSetSensitive(window->w.rcCascade, True);
        addProjectItems(window, module);
    }
    return node;
}

void RcChooseProjectBackend(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, False) || window->rcModule || !RcBackendTable)
        return;
    // The makefile names its back end in IDE_RCS_TYPE ("none": none);
    // without a known name the project is kept with GNU RCS.
    char *named = window->model ? PdbExpand(window->model, "$(IDE_RCS_TYPE)") : nullptr;
    std::string name = named ? named : "";
    free(named);
    if (name == "none")
        return;
    RCSModuleDescription *module = RcFindBackendByName(RcBackendTable, name.c_str());
    for (const std::string &key : {name, std::string("rcs")})
        for (int i = 0; !module && RcBackendTable[i]; i++)
            if (RcBackendTable[i]->key && key == RcBackendTable[i]->key)
                module = RcBackendTable[i];
    window->rcModule = module;
}

void RcRefreshProject(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, False) || window->rcMode == 1 || !RcBackendTable)
        return;
    RcChooseProjectBackend(window);
    if (!window->rcModule)
        return;
    PrjCreateRcModuleMenu(window, nullptr);
    RcRefreshFolderStatus(window, nullptr);
}
