// Folders of a project window: the "Create new folder" dialog, creating
// virtual, physical and directory folders (moving selected nodes into a
// new virtual folder), handing a folder's filters to the model, and the
// rescan that rebuilds a folder from the disk while keeping what the user
// had open.
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "prjcreate.h"
#include "prjeditor.h"
#include "prjhooks.h"
#include "prjnodes.h"
#include "prjview.h"
#include "toolcnf.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_merge.h"
#include "protocol/originator.h"
#include "toolkit/desk.h"
#include "toolkit/dialogs.h"
#include "toolkit/stddialogs.h"

namespace {

void showError(ProjectWindow *window, const char *title, const std::string &text)
{
    prjConditProc(PrjDialogParent(window), title, XJT_CONDIT_ERROR, text.c_str());
}

std::string trim(const std::string &text)
{
    size_t from = text.find_first_not_of(" \t\n");
    if (from == std::string::npos)
        return "";
    return text.substr(from, text.find_last_not_of(" \t\n") - from + 1);
}

std::string lastComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> splitAt(const std::string &text, char separator)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= text.size()) {
        size_t to = text.find(separator, from);
        std::string part = trim(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (!part.empty())
            out.push_back(part);
        if (to == std::string::npos)
            break;
        from = to + 1;
    }
    return out;
}

char **xtStrings(const std::vector<std::string> &texts)
{
    auto **out = reinterpret_cast<char **>(XtCalloc(Cardinal(texts.size() + 1), sizeof(char *)));
    for (size_t i = 0; i < texts.size(); i++)
        out[i] = XtNewString(texts[i].c_str());
    return out;
}

bool isPhysical(NodeItem *node)
{
    return node && node->kind == PRJ_NODE_FOLDER && (node->folderKind == 'E' || node->folderKind == 'D');
}

// The node whose tree path is PATH, NULL for none.
NodeItem *nodeAtTreePath(ProjectWindow *window, const std::string &path)
{
    struct Look {
        const std::string *path;
        NodeItem *found;
    } look{&path, nullptr};
    if (!window->w.tree)
        return nullptr;
    XmPrjTreeTourTree(
        window->w.tree,
        [](t_node *item, XtPointer, XtPointer closure) -> Boolean {
            auto *l = static_cast<Look *>(closure);
            NodeItem *node = PrjNodeOfItem(item);
            char buffer[PRJ_PATH_MAX];
            if (node && *l->path == PrjNodeTreePath(node, buffer)) {
                l->found = node;
                return True;
            }
            return False;
        },
        &look);
    return look.found;
}

std::vector<NodeItem *> selectedNodes(ProjectWindow *window)
{
    std::vector<NodeItem *> out;
    if (!window->w.tree)
        return out;
    XtPointer *data = nullptr;
    int n = XmPrjTreeGetSelectedUserList(window->w.tree, &data);
    for (int i = 0; i < n; i++) {
        auto *node = static_cast<NodeItem *>(data[i]);
        if (node && node->self == node)
            out.push_back(node);
    }
    XtFree(reinterpret_cast<char *>(data));
    return out;
}

void descendants(t_node *item, std::vector<NodeItem *> &out)
{
    for (t_node *child = item ? item->first_child : nullptr; child; child = child->next_sibling) {
        if (NodeItem *node = PrjNodeOfItem(child))
            out.push_back(node);
        descendants(child, out);
    }
}

std::string treePathOf(NodeItem *node)
{
    char buffer[PRJ_PATH_MAX];
    return PrjNodeTreePath(node, buffer);
}

// The real dialog: a desk with the folder's type, label, the move toggle,
// the path and the filters.
int runNewFolderDesk(Widget shell, ProjectWindow *window, NodeItem *parent, PrjNewFolderAnswer *answer)
{
    XjtDesk *desk = nullptr;
    CreateDesk(shell ? shell : PrjDialogParent(window), 12, 9, "Create new folder|NewFolder#Virtual", &desk);
    if (!desk)
        return 0;
    char label[PRJ_PATH_MAX] = "", path[PRJ_PATH_MAX] = "", include[1024] = "", exclude[1024] = "";
    snprintf(label, sizeof label, "%s", answer->label.c_str());
    snprintf(path, sizeof path, "%s", answer->path.empty() ? window->stableRoot : answer->path.c_str());
    if (appConfig && appConfig->defaultExcludeFilter)
        snprintf(exclude, sizeof exclude, "%s", appConfig->defaultExcludeFilter);
    XjtDeskItem *type = nullptr, *labelField = nullptr, *move = nullptr, *pathField = nullptr, *includeField = nullptr,
                *excludeField = nullptr;
    SetOptionMenu(desk, 0.3f, 0.3f, "Folder Type:", nullptr, "Virtual folder\0Physical folder\0", 2,
                  answer->type == 'E' ? 2 : 1, &type);
    SetEditField(desk, 0.3f, 1.3f, "Folder Label:", 3.0f, label, 0, sizeof label - 1, 35, &labelField);
    int moveState[1] = {0};
    SetCheckBox(desk, 0.3f, 2.3f, nullptr, "Move selected node(s) to new folder\0", 1, moveState, &move);
    SetEditField(desk, 0.3f, 3.3f, "Folder Path:", 3.0f, path, 0, sizeof path - 1, 35, &pathField);
    SetLabel(desk, 0.3f, 4.5f, "Filters", nullptr);
    SetEditField(desk, 0.3f, 5.2f, "Include:", 3.0f, include, 0, sizeof include - 1, 35, &includeField);
    SetEditField(desk, 0.3f, 6.2f, "Exclude:", 3.0f, exclude, 0, sizeof exclude - 1, 35, &excludeField);
    if (type && answer->type != -1)
        XtSetSensitive(type->widget, False);
    OpenDesk(desk);
    // The label takes the keys first; Return there is OK.
    if (labelField) {
        Widget text = reinterpret_cast<XjtDeskEditField *>(labelField)->text;
        XtAddCallback(
            text, XmNactivateCallback,
            [](Widget, XtPointer closure, XtPointer) { static_cast<XjtDesk *>(closure)->pressed = 1; }, desk);
        XmProcessTraversal(text, XmTRAVERSE_CURRENT);
    }
    int result = 0;
    for (;;) {
        int pressed = UseDesk(desk, nullptr);
        if (pressed == 0 || pressed == 3)
            continue;
        if (pressed != 1) {
            if (pressed != -1)
                CloseDesk(desk);
            answer->label.clear();
            answer->path.clear();
            return 0;
        }
        int chosen = 1;
        GetOptionMenu(type, &chosen);
        GetEditField(labelField, label);
        GetEditField(pathField, path);
        GetEditField(includeField, include);
        GetEditField(excludeField, exclude);
        GetCheckBox(move, moveState);
        answer->type = chosen == 2 ? 'E' : 0;
        answer->label = label;
        answer->path = path;
        answer->include = include;
        answer->exclude = exclude;
        answer->flags = moveState[0] ? 1 : 0;
        if (PrjCheckNewFolderAnswer(window, parent, answer)) {
            result = 1;
            break;
        }
        // A label filled in from the path shows in the field.
        snprintf(label, sizeof label, "%s", answer->label.c_str());
        ChangeEditField(labelField, label);
    }
    CloseDesk(desk);
    return result;
}

} // namespace

PrjNewFolderDialogProc prjNewFolderDialogProc = runNewFolderDesk;

Boolean PrjCheckNewFolderAnswer(ProjectWindow *window, NodeItem *parent, PrjNewFolderAnswer *answer)
{
    Widget shell = PrjDialogParent(window);
    answer->label = trim(answer->label);
    if (answer->label.empty()) {
        XBell(XtDisplay(shell), 0);
        if (answer->type == 'E')
            answer->label = lastComponent(trim(answer->path));
        return False;
    }
    if (parent) {
        std::string path = treePathOf(parent);
        if (path.empty() || path.back() != '/')
            path += '/';
        if (NodeItem *same = nodeAtTreePath(window, path + answer->label)) {
            XBell(XtDisplay(shell), 0);
            showError(window, "Error",
                      std::string("The ") + (same->kind == PRJ_NODE_FOLDER ? "folder" : "target") +
                          " with such name ^b`" + answer->label + "'^b already exists.");
            return False;
        }
    }
    if (answer->type != 'E')
        return True;
    // The directories still to be made get names make can hold; the ones
    // that exist are taken as they are.
    static const char kept[] = "$(){}[].,~/-+";
    std::string path = trim(answer->path);
    size_t existing = 0;
    struct stat st;
    for (size_t end = 1; end <= path.size(); end++)
        if ((end == path.size() || path[end] == '/') && stat(path.substr(0, end).c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode))
            existing = end;
    for (size_t i = existing; i < path.size(); i++) {
        unsigned char c = (unsigned char)path[i];
        if (isspace(c) || (ispunct(c) && !strchr(kept, c)))
            path[i] = '_';
    }
    if (path.empty())
        path = window->stableRoot;
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    answer->path = path;
    if (stat(path.c_str(), &st) != 0) {
        if (PrjMakeDirectories(shell, window, True, path.c_str(), PrjCreationMode(1)) != 0)
            return False;
        answer->flags |= 2;
    }
    return True;
}

int PrjNewFolderCommand(Widget shell, ProjectWindow *window, NodeItem *node, int type, const char *initialPath)
{
    node = PrjCommandNode(window, node);
    if (!node)
        return 0;
    NodeItem *parent = node->kind == PRJ_NODE_FOLDER && node->folderKind == 0 ? node : PrjNodeGetParent(node);
    if (!parent)
        parent = window->rootNode;
    if (!isPhysical(node) && isPhysical(parent))
        node = parent;
    if (parent == window->includesNode) {
        prjConditProc(PrjDialogParent(window), "Warning", XJT_CONDIT_WARNING, "You can't add new folder to current folder.");
        return 0;
    }
    if (isPhysical(node)) {
        char *answer =
            prjPromptProc(shell ? shell : PrjDialogParent(window), "Create new directory|NewFolder#Directory",
                          "Enter the name of new directory");
        if (!answer)
            return 0;
        std::string name = trim(answer);
        XtFree(answer);
        if (name.empty())
            return 0;
        return PrjCreateFolder(node, 'D', name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
    PrjNewFolderAnswer answer;
    answer.type = type;
    answer.path = initialPath ? initialPath : "";
    if (type == 'E' && initialPath)
        answer.label = lastComponent(initialPath);
    if (prjNewFolderDialogProc(shell, window, parent, &answer) != 1)
        return 0;
    return PrjCreateFolder(parent, answer.type, answer.label.c_str(), answer.path.c_str(), nullptr, nullptr,
                           answer.include.c_str(), answer.exclude.c_str(), answer.flags);
}

int PrjCreateFolder(NodeItem *parent, int type, const char *name, const char *path, const char *backEnd,
                    const char *options, const char *include, const char *exclude, unsigned flags)
{
    if (!parent || !parent->window || !parent->window->model || !name)
        return 0;
    (void)backEnd;
    ProjectWindow *window = parent->window;
    PdbProject *model = window->model;
    std::string label = trim(name);
    std::vector<NodeItem *> moved;
    if (flags & 1) {
        for (NodeItem *n : selectedNodes(window)) {
            if (n == window->rootNode || n == window->includesNode)
                continue;
            if (PrjNodeGetParent(n) != parent) {
                showError(window, "Error", "Parent of new folder and all selected nodes\nshould be the same.");
                return 0;
            }
            moved.push_back(n);
        }
    }
    pdbError = 0;
    int id = PdbAddFolder(model, label.c_str(), parent->modelId ? parent->modelId : -1);
    if (id <= 0) {
        if (pdbError)
            showError(window, "Error", PrjModelErrorText());
        return 0;
    }
    XmPrjTreeSetEditable(window->w.tree, False);
    bool busy = false;
    if (!moved.empty()) {
        PrjSetStatusText("Moving nodes...", window);
        PrjBusyOn(window);
        busy = true;
        window->busy |= PRJ_BUSY_ADDING;
        PrjDropDeleteQueue(window);
        for (NodeItem *n : moved) {
            if (PdbAddChild(model, id, n->modelId) == 0) {
                PrjQueueNodeDelete(n);
            } else {
                XmPrjTreeSetEditable(window->w.tree, True);
                showError(window, "Move", PrjModelErrorText());
                XmPrjTreeSetEditable(window->w.tree, False);
            }
        }
        PrjFlushDeleteQueue(window);
    }
    if (type == 'E' && path) {
        PrjSetStatusText("Scanning directory...", window);
        if (!busy) {
            PrjBusyOn(window);
            busy = true;
        }
        PdbSetFolderPath(model, id, path);
    }
    PdbFlushChanges(model);
    window->busy &= (unsigned char)~PRJ_BUSY_ADDING;
    NodeItem *node = PrjNewNodeOf(window, id);
    if (node) {
        if (!PrjViewSorts(window, parent) && parent->treeItem && parent->treeItem->first_child) {
            NodeItem *first = PrjNodeOfItem(parent->treeItem->first_child);
            if (first && first != node) {
                PrjPlaceNodesBefore(first, &node, 1);
                PdbFlushChanges(model);
            }
        }
        window->state |= PRJ_CHANGED;
        if (node->treeItem) {
            XmPrjTreeDeselectAllItems(window->w.tree);
            XmPrjTreeSetItem(window->w.tree, node->treeItem, False);
            XmPrjTreeSelectItem(window->w.tree, node->treeItem);
        }
        if (PrjViewSorts(window, parent))
            PrjSortTree(window, parent);
        if (type == 'E') {
            if (!node->properties)
                node->properties = reinterpret_cast<FolderProperties *>(XtCalloc(1, sizeof(FolderProperties)));
            FolderProperties *props = node->properties;
            if (props->includeCount == 0 && props->excludeCount == 0) {
                XtFree(reinterpret_cast<char *>(props->includeFilters));
                XtFree(reinterpret_cast<char *>(props->excludeFilters));
                props->rcOptions = options ? XtNewString(options) : nullptr;
                std::vector<std::string> in = splitAt(include ? include : "", ';');
                std::vector<std::string> out = splitAt(exclude ? exclude : "", ';');
                props->includeCount = int(in.size());
                props->includeFilters = xtStrings(in);
                props->excludeCount = int(out.size());
                props->excludeFilters = xtStrings(out);
                props->sortKind = 2;
            }
            PrjApplyFolderFilters(node);
        }
    }
    XmPrjTreeSetEditable(window->w.tree, True);
    if (busy)
        PrjBusyOff(window);
    PrjShowCurrentNodeInfo(window);
    return 1;
}

void PrjApplyFolderFilters(NodeItem *node)
{
    if (!node || !node->window || !node->window->model || node->kind != PRJ_NODE_FOLDER)
        return;
    ProjectWindow *window = node->window;
    PdbProject *model = window->model;
    // The project's own files are no members of its folders.
    std::string project = lastComponent(window->file);
    std::string stem = project.substr(0, project.rfind('.'));
    for (const std::string &own : {project, "." + stem + ".tv_prj", stem + ".wrk"})
        PdbAddFolderIgnore(model, node->modelId, own.c_str());
    FolderProperties *props = node->properties;
    if (node->folderKind != 'E' || !props)
        return;
    if (props->excludeCount == 0 && appConfig && appConfig->defaultExcludeFilter) {
        XtFree(reinterpret_cast<char *>(props->excludeFilters));
        std::vector<std::string> out = splitAt(appConfig->defaultExcludeFilter, ';');
        props->excludeCount = int(out.size());
        props->excludeFilters = xtStrings(out);
    }
    PdbSetFolderFilters(model, node->modelId, props->includeFilters, props->includeCount, props->excludeFilters,
                        props->excludeCount);
}

namespace {

struct EditorRecord {
    std::string treePath;
    int editor, flags;
};

struct DeskRecord {
    l_node *item;
    std::string label, path;
    ReservedFile *reserved;
};

int rescan(NodeItem *node, int reset, bool nested)
{
    if (!node || node->self != node)
        return 0;
    if (node->kind != PRJ_NODE_FOLDER) {
        NodeItem *parent = PrjNodeGetParent(node);
        if (!parent || parent->kind != PRJ_NODE_FOLDER)
            return 0;
        node = parent;
    }
    if (node->folderKind == 0)
        return 0;
    ProjectWindow *window = node->window;
    Widget tree = window->w.tree;
    if (!window->model || !tree || !node->treeItem)
        return 0;
    if (reset == -1 && node->treeItem->first_child)
        return 0;
    window->loading |= PRJ_LOADING_FOLDER;
    if (!node->treeItem->first_child)
        PrjApplyFolderFilters(node);
    bool busy = false;
    if (!nested && window->visible && XmPrjTreeGetEditable(tree)) {
        PrjSetStatusText(node->folderKind == 'M' ? "Parsing makefile..." : "Scanning directory...", window);
        PrjBusyOn(window);
        busy = true;
    }
    NodeItem *physical = node;
    while (physical && !(physical->kind == PRJ_NODE_FOLDER && physical->folderKind == 'E'))
        physical = PrjNodeGetParent(physical);
    int physicalId = physical ? physical->modelId : node->modelId;
    pdbError = 0;
    // A subfolder rebuilt by its parent's rescan has no members yet: it
    // loads as on its first opening.
    bool first = reset == -1 || (nested && !node->treeItem->first_child);
    int err = first ? PdbRefreshFolder(window->model, node->modelId, physicalId)
                          : PdbReloadFolder(window->model, node->modelId, physicalId, reset);
    if (err) {
        XmPrjTreeChangeState(tree, node->treeItem, XmSLAM_CLOSE);
        std::string text = std::string("Can't ") + (reset == -1 ? "update" : "rescan") + " folder ^b`" +
                           (node->label ? node->label : "") + "'^b:\n" + PrjModelErrorText();
        showError(window, "Error", text);
        if (busy)
            PrjBusyOff(window);
        PrjShowCurrentNodeInfo(window);
        window->loading &= (unsigned char)~PRJ_LOADING_FOLDER;
        return 1;
    }
    if (busy)
        XmPrjTreeSetEditable(tree, False);
    std::string folderPath = treePathOf(node);
    std::vector<NodeItem *> below;
    descendants(node->treeItem, below);
    std::string selected;
    std::vector<std::string> openFolders;
    std::vector<EditorRecord> editors;
    std::vector<DeskRecord> deskRecords;
    if (!nested) {
        if (NodeItem *current = PrjNodeOfItem(XmPrjTreeGetSelectedItem(tree)))
            selected = treePathOf(current);
        for (NodeItem *n : below) {
            if (n->kind == PRJ_NODE_FOLDER && n->treeItem->first_child &&
                XmPrjTreeGetState(tree, n->treeItem) == XmSLAM_OPEN)
                openFolders.push_back(treePathOf(n));
            if (int editor = PrjNodeGetEditor(n)) {
                editors.push_back({treePathOf(n), editor, PrjNodeGetEditorFlags(n)});
                PrjNodeSetEditor(n, 0);
                PrjNodeSetEditorFlags(n, 0);
            }
        }
        if (window->w.desk) {
            l_node **items = nullptr;
            int count = XmPrjDeskGetIdList(window->w.desk, &items);
            for (int i = 0; i < count; i++) {
                auto *n = static_cast<NodeItem *>(XmPrjDeskGetClientDataFromItem(items[i]));
                bool inside = false;
                for (NodeItem *b : below)
                    inside = inside || b == n;
                if (!inside)
                    continue;
                char path[PRJ_PATH_MAX];
                deskRecords.push_back({items[i], n->label ? n->label : "", PrjNodeStablePath(path, n),
                                       PrjNodeGetReservedLink(n)});
                PrjNodeSetReservedLink(n, reinterpret_cast<ReservedFile *>(1));
                PrjNodeSetDeskItem(n, reinterpret_cast<XtPointer>(1));
                XmPrjDeskSetClientData(window->w.desk, items[i], nullptr);
            }
            XtFree(reinterpret_cast<char *>(items));
        }
    }
    XmPrjTreeDeleteChildren(tree, node->treeItem);
    PdbFlushChanges(window->model);
    window->loading &= (unsigned char)~PRJ_LOADING_FOLDER;
    PrjSortTree(window, node);
    if (nested)
        return 1;
    for (const std::string &path : openFolders)
        if (NodeItem *sub = nodeAtTreePath(window, path)) {
            rescan(sub, reset, true);
            XmPrjTreeChangeState(tree, sub->treeItem, XmSLAM_OPEN);
        }
    for (const EditorRecord &e : editors) {
        if (NodeItem *n = nodeAtTreePath(window, e.treePath))
            PrjNodeSetEditorState(n, e.editor, e.flags);
        else
            ChangeEditorState(e.editor, "close", (char *)nullptr);
    }
    std::vector<NodeItem *> now;
    descendants(node->treeItem, now);
    for (DeskRecord &d : deskRecords) {
        NodeItem *found = nullptr;
        for (NodeItem *n : now) {
            char path[PRJ_PATH_MAX];
            if (n->label && d.label == n->label && d.path == PrjNodeStablePath(path, n)) {
                found = n;
                break;
            }
        }
        struct stat st;
        if (found && stat(d.path.c_str(), &st) == 0) {
            if (d.reserved)
                PrjNodeSetReservedLink(found, d.reserved);
            PrjNodeSetDeskItem(found, d.item);
            XmPrjDeskSetClientData(window->w.desk, d.item, found);
            PrjMarkNodeReserved(found);
        } else {
            if (d.reserved)
                PrjClearReservedEntry(window, d.reserved);
            XmPrjDeskDeleteItem(window->w.desk, d.item);
        }
    }
    if (!selected.empty())
        if (NodeItem *n = nodeAtTreePath(window, selected))
            XmPrjTreeSetItem(tree, n->treeItem, False);
    if (busy) {
        XmPrjTreeSetEditable(tree, True);
        PrjBusyOff(window);
        PrjShowCurrentNodeInfo(window);
    }
    (void)folderPath;
    return 1;
}

} // namespace

void PrjRescanFolder(NodeItem *node, int reset)
{
    rescan(node, reset, false);
}
