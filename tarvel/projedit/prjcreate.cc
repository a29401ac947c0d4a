// Adding objects to a project from its window: new targets, macros and
// sources, their first contents, the place of new nodes among their
// siblings, and new files and directories of a disk view.
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "prjdlgutil.h"
#include "prjtemplates.h"
#include "prjaddfiles.h"
#include "prjcreate.h"
#include "prjmake.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjtools.h"
#include "prjview.h"
#include "toolcnf.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_sources.h"
#include "projectdb/pdb_workcopy.h"
#include "toolkit/dialogs.h"
#include "toolkit/stddialogs.h"
#include "toolkit/templ.h"

namespace {

// The parent is looked up at each call, so the message hangs on the project shell once that is
// realized and on the application's top level before.
void showError(ProjectWindow *window, const std::string &text)
{
    prjConditProc(PrjDialogParent(window), "Error", XJT_CONDIT_ERROR, text.c_str());
}


// A virtual folder has folderKind 0; folders of the other kinds carry a letter there, of which
// this code tests 'E', 'D' and 'M'.
bool isVirtualFolder(NodeItem *node) { return node && node->kind == PRJ_NODE_FOLDER && node->folderKind == 0; }
bool isPhysicalFolder(NodeItem *node)
{
    return node && node->kind == PRJ_NODE_FOLDER && (node->folderKind == 'E' || node->folderKind == 'D');
}

// Callers switch editing off around a batch of model and tree changes and must switch it on again
// on the ways out. A missing tree, or one whose widget is already being destroyed, is left alone.
void setTreeEditable(ProjectWindow *window, Boolean on)
{
    if (window->w.tree && !window->w.tree->core.being_destroyed)
        XmPrjTreeSetEditable(window->w.tree, on);
}


// currentNode is set here together with the tree's selection, so both name the same node. A node
// without a tree item changes nothing, not even the old selection.
void selectOnly(ProjectWindow *window, NodeItem *node)
{
    Widget tree = window->w.tree;
    if (!tree || !node || !node->treeItem)
        return;
    XmPrjTreeDeselectAllItems(tree);
    XmPrjTreeSetItem(tree, node->treeItem, False);
    XmPrjTreeSelectItem(tree, node->treeItem);
    window->currentNode = node;
}

// Grows the array by one slot per call; XtRealloc allocates afresh when the pointer is still NULL.
// The array borrows the nodes and does not own them, so a node may be gone by the time the list is
// used.
void rememberRcNode(ProjectWindow *window, NodeItem *node)
{
    window->newRcNodes = reinterpret_cast<NodeItem **>(XtRealloc(
        reinterpret_cast<char *>(window->newRcNodes), (Cardinal)((window->newRcNodeCount + 1) * sizeof(NodeItem *))));
    window->newRcNodes[window->newRcNodeCount++] = node;
}

// Frees the array but not the nodes in it. Pointer and count are reset together, because
// rememberRcNode computes the new size from the count and reallocates the pointer.
void forgetRcNodes(ProjectWindow *window)
{
    XtFree(reinterpret_cast<char *>(window->newRcNodes));
    window->newRcNodes = nullptr;
    window->newRcNodeCount = 0;
}

// Puts the collected nodes under revision control in one call.
void createRepositories(ProjectWindow *window) { PrjCreateCollectedRepositories(window); }

} // namespace

// Works off the list that rememberRcNode filled. The list is emptied afterwards even when no
// repository was created, so declined nodes do not come up again in the next batch.
void PrjCreateCollectedRepositories(ProjectWindow *window)
{
    // A project that chose no revision control never gets a history.
    if (window->newRcNodeCount > 0 && prjRcProcs.createRepositories && PrjChoseRevisionControl(window))
        prjRcProcs.createRepositories(window, window->newRcNodes, window->newRcNodeCount);
    // The window record is checked again after the hook has run, before its fields are touched.
    if (PrjCheckWindowRecord(window, False))
        forgetRcNodes(window);
}

// What happens to the collected nodes depends on how the project was opened: with
// PRJ_OPEN_EXISTING they go out in one call, with PRJ_OPEN_PATH one by one with a status text, and
// otherwise the list is dropped.
void PrjCheckCollectedRepositories(ProjectWindow *window)
{
    if (window->newRcNodeCount > 0 && window->openType == PRJ_OPEN_EXISTING) {
        PrjCreateCollectedRepositories(window);
        return;
    }
    if (window->newRcNodeCount > 0 && window->openType == PRJ_OPEN_PATH && prjRcProcs.ensureRepository) {
        PrjBusyOn(window);
        PrjSetStatusText("Creating Revision Control repositories ...", window);
        // Window and node are both checked again on each turn, as either may have gone while an
        // earlier repository was made. The window comes first, because its list is read to get at
        // the node.
        for (int i = 0; i < window->newRcNodeCount && PrjCheckWindowRecord(window, False); i++)
            if (PrjCheckNodeRecord(window->newRcNodes[i], False))
                prjRcProcs.ensureRepository(window->newRcNodes[i]);
        // With the window gone there is no status line, busy state or list left to reset, so
        // nothing below may run.
        if (!PrjCheckWindowRecord(window, False))
            return;
        PrjSetStatusText("", window);
        PrjBusyOff(window);
    }
    forgetRcNodes(window);
}

namespace {

// The old string is freed before TYPE is copied, so TYPE must not be the string held in SLOT. A
// NULL type clears the slot.
void setLastType(char **slot, const char *type)
{
    XtFree(*slot);
    *slot = type ? XtNewString(type) : nullptr;
}

// The version-control header of a type (the one of "C" where it has none),
// in the form of the node's back end.
std::string versionHeader(NodeItem *node, AppFileType *type)
{
    // An empty header counts as none, so the type "C" steps in for it as well. The result is ""
    // when that type has no header either.
    const char *text = type ? type->vcHeader : nullptr;
    if (!text || !*text) {
        AppFileType *c = AppFileTypeByName("C");
        text = c ? c->vcHeader : nullptr;
    }
    if (!text || !*text)
        return "";
    if (prjRcProcs.convertHeader) {
        // The hook's string is released with XtFree, so it has to come from the Xt allocator. A
        // NULL from the hook gives an empty header, not the unconverted text.
        char *converted = prjRcProcs.convertHeader(node, text);
        std::string out = converted ? converted : "";
        XtFree(converted);
        return out;
    }
    return text;
}

// The default behind prjPromptProc. Its callers take NULL as a cancel and release any other answer
// with XtFree.
char *askLine(Widget parent, const char *title, const char *label)
{
    return XjtGetUserText(1, parent, "", label, title);
}

// The view-independent error text of errno for ACTION on OBJECT.
std::string systemError(const char *action, const char *object, int err)
{
    // ERR is passed in rather than read from errno here, because calls between the failure and the
    // message may overwrite errno. A result reads "An error occurred while creating /tmp/a:
    // Permission denied."
    return std::string("An error occurred while ") + action + " " + object + ": " + strerror(err) + ".";
}

bool isMakefileFolder(NodeItem *n) { return n && n->kind == PRJ_NODE_FOLDER && n->folderKind == 'M'; }

// The name must be longer than the suffix: "main.o" is an object file, while a file named just
// ".o" is not. A NULL name counts as empty.
bool isObjectName(const char *name)
{
    std::string text = name ? name : "";
    for (std::string suffix : {".o", ".obj", ".lo"})
        if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    return false;
}

// The targets shown below the virtual folder FOLDER (in its virtual
// subfolders too), in tree order, into OUT; object files are left out.
void targetsBelow(NodeItem *folder, std::vector<NodeItem *> &out)
{
    // Without a tree item the folder has no children to walk, and OUT stays as it is. The function
    // appends and does not clear OUT.
    if (!folder || !folder->treeItem)
        return;
    for (t_node *item = folder->treeItem->first_child; item; item = item->next_sibling) {
        NodeItem *n = PrjNodeOfItem(item);
        // The includes folder is passed over as a whole, so nothing below it is offered as a
        // target.
        if (!n || n == n->window->includesNode)
            continue;
        // A file node counts when the model has a target for it, PdbIsRuleTarget answers exactly
        // 1, and neither its class nor its name marks it as an object or source. The walk descends
        // into virtual folders but not into targets or physical folders.
        PdbTarget *t = n->kind == PRJ_NODE_FILE ? PdbGetTarget(n->window->model, n->modelId) : nullptr;
        if (t && PdbIsRuleTarget(n->window->model, n->modelId) == 1 && t->targetClass != PDB_CLASS_OBJECT &&
            t->targetClass != PDB_CLASS_SOURCE && !isObjectName(n->label))
            out.push_back(n);
        else if (isVirtualFolder(n))
            targetsBelow(n, out);
    }
}

// Whether the prerequisites of the target NODE name the macro NAME.
bool usesMacro(NodeItem *node, const char *name)
{
    // Nothing is found when the target has no prerequisites or the name is empty; an empty name
    // would otherwise be searched for as a bare "$(".
    PdbTarget *t = PdbGetTarget(node->window->model, node->modelId);
    if (!t || !t->prerequisites || !name || !*name)
        return false;
    std::string text = t->prerequisites;
    for (const char *open : {"$(", "${"}) {
        std::string ref = std::string(open) + name;
        // The character after the name decides whether it is the whole name. For SRC, "$(SRC)" and
        // "$(SRC:.c=.o)" match, while "$(SRCS)" does not, and the search goes on behind it. A
        // reference cut off by the end of the text gives '\0' and does not match.
        for (size_t at = text.find(ref); at != std::string::npos; at = text.find(ref, at + 1)) {
            char after = at + ref.size() < text.size() ? text[at + ref.size()] : '\0';
            if (after == (open[1] == '(' ? ')' : '}') || after == ':')
                return true;
        }
    }
    return false;
}

// The target a new source of NODE (a macro or a virtual folder) goes to:
// for a macro, the target whose prerequisites name it; else the one target
// of the folder, of the macro's folder, or of the project; when several
// may be meant, the one the user picks. NULL after a cancel, or after
// telling that the project has no target yet.
NodeItem *targetOfSelection(Widget parent, ProjectWindow *window, NodeItem *node)
{
    // ALL is collected first, because it serves twice: as the set searched for users of a macro
    // and as the last resort when the folder holds no target.
    std::vector<NodeItem *> all, candidates;
    targetsBelow(window->rootNode, all);
    if (node->kind == PRJ_NODE_MACRO) {
        for (NodeItem *t : all)
            if (usesMacro(t, node->macroName ? node->macroName : node->label))
                candidates.push_back(t);
    }
    // Reached for a virtual folder, and for a macro that no target names. The folder searched is
    // the node itself when it is virtual, else the one it stands in.
    if (candidates.empty())
        targetsBelow(isVirtualFolder(node) ? node : PrjNodeGetFolder(node), candidates);
    if (candidates.empty())
        candidates = all;
    if (candidates.empty()) {
        prjConditProc(parent, "Information", XJT_CONDIT_INFORMATION,
                      "The project has no target to add a source to yet.\n"
                      "Add a target first (Actions > New > Target), then add its sources to it.");
        return nullptr;
    }
    // A single candidate is taken without a question; the chooser appears from two on, and its
    // NULL is passed on as a cancel.
    if (candidates.size() == 1)
        return candidates[0];
    return PrjChooseTarget(window, "Add source to target", "AddFiles", candidates.data(), int(candidates.size()));
}

} // namespace

// PrjNewTargetsCommand and PrjAddSourcesCommand get their records through this pointer. They take
// over the record array, the strings in it and the chosen directory, and free them with XtFree.
PrjAddFilesProc prjAddFilesProc = PrjAddFilesDialogAsk;
// A side channel to prjAddFilesProc, whose arguments have no place for the receiving node.
// PrjAddSourcesCommand sets it just before the call and clears it right after.
NodeItem *prjAddFilesReceiver = nullptr;

Widget PrjDialogParent(ProjectWindow *window)
{
    // An unrealized shell has no window to place a dialog over, so the application's top level
    // stands in for it.
    Widget shell = window->w.shell;
    return shell && XtIsRealized(shell) ? shell : window->topLevel;
}

std::string PrjModelErrorText(void)
{
    // The model's text is released with free, unlike the Xt strings elsewhere, which need XtFree.
    // A NULL text gives "".
    char *text = PdbErrorText(pdbError);
    std::string out = text ? text : "";
    free(text);
    return out;
}

NodeItem *PrjNewNodeOf(ProjectWindow *window, int id)
{
    // Prefers the node behind the last tree item of the one found by ID and falls back to that
    // one. The result is therefore NULL exactly when PrjFindNodeById finds nothing.
    NodeItem *node = PrjFindNodeById(window, id);
    t_node *item = node ? PrjLastTreeItemOf(node) : nullptr;
    NodeItem *last = item ? PrjNodeOfItem(item) : nullptr;
    return last ? last : node;
}

AppFileType *PrjNodeFileType(NodeItem *node)
{
    // The type name stored in the node wins; the path is consulted when that name is missing or
    // unknown, and then for file nodes alone. The result can be NULL, which callers have to test.
    AppFileType *type = node->fileType ? AppFileTypeByName(node->fileType) : nullptr;
    if (!type && node->kind == PRJ_NODE_FILE) {
        char buffer[PRJ_PATH_MAX];
        type = AppFileTypeOfPath(PrjNodeStablePath(buffer, node));
    }
    return type;
}

void PrjShowCurrentNodeInfo(ProjectWindow *window)
{
    if (NodeItem *node = PrjGetCurrentNode(window))
        PrjShowNodeInfo(node, True);
}

NodeItem *PrjCommandNode(ProjectWindow *window, NodeItem *node)
{
    if (!node)
        node = PrjGetCurrentNode(window);
    return node ? node : window->rootNode;
}
// A replaceable hook, so the commands below do not depend on the dialog itself. A replacement must
// return an XtFree-able string, or NULL for a cancel.
PrjPromptProc prjPromptProc = askLine;

// Frees the strings but not the record, which is an element of an array that the caller frees. The
// pointers are cleared, so a second call on the same record does nothing.
void PrjFreeAddFilesResult(AddFilesResult *record)
{
    if (!record)
        return;
    for (char **text : {&record->path, &record->fileType, &record->sourceDir, &record->includeDir, &record->objectDir,
                        &record->actions, &record->templatePath}) {
        XtFree(*text);
        *text = nullptr;
    }
}

// A folder with properties of its own decides for itself, even against a view that sorts; the
// view's setting counts for the others. With sorting on, new nodes are sorted in and not placed
// before an anchor.
Boolean PrjViewSorts(ProjectWindow *window, NodeItem *folder)
{
    if (folder && folder->properties)
        return folder->properties->sortKind != 0;
    return window->view && window->view->treeSortKind != 0;
}

// The result is a folder of any kind, so a command that needs a virtual one must check. A
// non-folder leads to the folder it stands in, and the includes folder is replaced by the root,
// since new objects do not go there.
NodeItem *PrjFolderForNew(ProjectWindow *window, NodeItem *node)
{
    if (!node)
        node = PrjGetCurrentNode(window);
    NodeItem *folder = nullptr;
    if (node) {
        if (node->kind != PRJ_NODE_FOLDER)
            folder = PrjNodeGetFolder(node);
        else if (node == window->includesNode)
            folder = window->rootNode;
        else
            folder = node;
    }
    return folder ? folder : window->rootNode;
}

// Builds the complete new order of the siblings and hands it to the model in one call. With five
// siblings, the anchor at 1 and the nodes at 3 and 4, the order becomes 0 3 4 1 2.
void PrjPlaceNodesBefore(NodeItem *anchor, NodeItem **nodes, int count)
{
    if (!anchor || !anchor->treeItem || !anchor->window || !anchor->window->model)
        return;
    ProjectWindow *window = anchor->window;
    NodeItem *parent = PrjNodeGetParent(anchor);
    t_node *parentItem = anchor->treeItem->parent;
    int n = 0;
    for (t_node *item = parentItem ? parentItem->first_child : nullptr; item; item = item->next_sibling)
        n++;
    std::vector<int> moved;
    // Nodes under another parent, without a tree item or with a position outside 0 to n-1 are
    // skipped, and so is the anchor. What remains are valid old positions among these siblings. A
    // node should be listed once, as its position is taken as often as it appears.
    for (int i = 0; i < count; i++)
        if (nodes[i] && nodes[i] != anchor && PrjNodeGetParent(nodes[i]) == parent && nodes[i]->treeItem &&
            nodes[i]->position >= 0 && nodes[i]->position < n)
            moved.push_back(nodes[i]->position);
    if (moved.empty())
        return;
    std::vector<int> order;
    for (int i = 0; i < n; i++)
        if (std::find(moved.begin(), moved.end(), i) == moved.end())
            order.push_back(i);
    // The anchor was kept out of MOVED, so its position is still in ORDER. The moved positions go
    // in front of it in the order of NODES, not in their old order.
    auto at = std::find(order.begin(), order.end(), anchor->position);
    order.insert(at, moved.begin(), moved.end());
    bool same = true;
    for (int i = 0; i < n; i++)
        same = same && order[i] == i;
    if (same)
        return; // a single node already directly before the anchor stays
    // -1 stands for the top level, which is also used when the parent has no model id.
    int parentId = parent && parent->modelId ? parent->modelId : -1;
    PdbReorderChildren(window->model, parentId, order.data(), n);
}

// Builds the first contents from the type's header line and, with HEADER, the version-control
// header below it.
void PrjFillNewSource(NodeItem *node, Boolean header)
{
    if (!node || !node->window || !node->window->model)
        return;
    AppFileType *type = PrjNodeFileType(node);
    std::string text;
    if (type && type->header)
        text = std::string(type->header) + "\n";
    if (header) {
        std::string vc = versionHeader(node, type);
        if (!vc.empty())
            text += vc + "\n";
    }
    // With no text at all, the file is filled only for a type that creates its files
    // automatically; for other types nothing is written. A file of unknown type gets the mode
    // 0640.
    if ((type && (type->flags & APP_FT_AUTOCREATING)) || !text.empty()) {
        char path[PRJ_PATH_MAX];
        PdbFillNewFile(node->window->model, PrjNodeStablePath(path, node), text.c_str(), type ? type->protection : 0640);
    }
}

namespace {
// Carries the header to headerMacro, which gets no node to compute it from. It must be set before
// templ_expand runs and is cleared after, so one file's header cannot show up in the next.
std::string templateHeader;
// Returns a fresh heap copy at each use, so templateHeader itself is not handed out.
char *headerMacro(const char *, void *) { return strdup(templateHeader.c_str()); }
} // namespace

// Reads the template, expands its macros and fills the node's file with the result. When the
// template cannot be opened or expanded, the result stays empty and the file is still filled, with
// empty text.
void PrjNewSourceFromTemplate(NodeItem *node, const char *templatePath, Boolean header)
{
    if (!node || !node->window || !node->window->model)
        return;
    ProjectWindow *window = node->window;
    AppFileType *type = PrjNodeFileType(node);
    char path[PRJ_PATH_MAX];
    PrjNodeStablePath(path, node);
    std::string text, result;
    int fd = templatePath ? open(templatePath, O_RDONLY) : -1;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        // Saved before close, which may set errno itself and so change the message.
        int err = errno;
        if (fd >= 0)
            close(fd);
        showError(window, systemError("opening template", templatePath ? templatePath : "", err));
    } else {
        char buffer[8192];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(got));
        close(fd);
        templateHeader = header ? versionHeader(node, type) : "";
        // The header of this file in front of the process-wide macros.
        templ_macro macros{"VCHEADER", "Version-control header", headerMacro, PrjTemplateMacros()};
        // The expansion is given the bare file name: for "/p/src/a.c" it is "a.c". A path without
        // a slash is passed whole.
        const char *base = strrchr(path, '/');
        char *expanded = nullptr;
        if (templ_expand(&macros, base ? base + 1 : path, text.c_str(), &expanded, window) == 0 && expanded)
            result = expanded;
        free(expanded);
        templateHeader.clear();
    }
    PdbFillNewFile(window->model, path, result.c_str(), type ? type->protection : 0640);
}

// Adds the target to the model first, then finds the node that stands for it, and works on file
// contents, place and selection through that node. Returns NULL when the model refuses the target
// or no node appears for it.
NodeItem *PrjNewTarget(ProjectWindow *window, NodeItem *folder, const char *fileType, const char *path,
                       const char *sourceDir, const char *includeDir, const char *objectDir, Boolean rc,
                       Boolean header, int addMode, const char *commands, const char *templatePath,
                       const char *destination)
{
    PdbProject *model = window->model;
    if (!model || !path)
        return nullptr;
    // Marks the window while nodes are being added. Each return below this point has to clear the
    // bit again.
    window->busy |= PRJ_BUSY_ADDING;
    if (!folder)
        folder = PrjFolderForNew(window, nullptr);
    AppFileType *type = fileType ? AppFileTypeByName(fileType) : nullptr;
    // A real target gets a rule; an object file is a target by name.
    bool realTarget = !(fileType && strstr(fileType, "OBJ"));
    // Cleared first, so that a nonzero value after the call belongs to this call. A refusal
    // without an error code ends without a message.
    pdbError = 0;
    int id = PdbAddTarget(model, path, realTarget ? PDB_RULE_SINGLE : PDB_RULE_NAMED, folder && folder->modelId ? folder->modelId : -1, addMode,
                          destination, fileType);
    if (id <= 0) {
        if (pdbError)
            showError(window, PrjModelErrorText());
        window->busy &= (unsigned char)~PRJ_BUSY_ADDING;
        return nullptr;
    }
    int ideFlags = PRJ_NODE_IN_PROJECT | (rc ? PRJ_NODE_RC : 0) |
                   (type && (type->flags & APP_FT_EDITABLE) ? PRJ_NODE_EDITABLE : 0);
    PdbSetIdeFlags(model, id, ideFlags);
    if (type && type->specialTarget && *type->specialTarget)
        PdbAddSpecialTarget(model, type->specialTarget, id);
    Boolean editable = window->w.tree && XmPrjTreeGetEditable(window->w.tree);
    if (editable)
        setTreeEditable(window, False);
    PdbFlushChanges(model);
    // Empty directory strings come from the dialog's records and count as not given; the model
    // then gets NULL for them.
    auto dirOrNull = [](const char *dir) { return dir && *dir ? dir : nullptr; };
    if (dirOrNull(sourceDir) || dirOrNull(includeDir) || dirOrNull(objectDir))
        PdbSetTargetDirs(model, id, dirOrNull(sourceDir), dirOrNull(includeDir), dirOrNull(objectDir));
    // Looked up after the flush above, so that the changes just made to the model have been passed
    // on before the node is searched.
    NodeItem *node = PrjNewNodeOf(window, id);
    if (node) {
        // The version-control header goes in only for a file that is also put under revision
        // control.
        Boolean withHeader = header && rc;
        if (templatePath && *templatePath)
            PrjNewSourceFromTemplate(node, templatePath, withHeader);
        else
            PrjFillNewSource(node, withHeader);
        if (rc)
            rememberRcNode(window, node);
        // In an unsorted view the new node goes before the current node, or before the includes
        // folder while a folder is being loaded. This must come before selectOnly below, which
        // makes the new node the current one.
        if (!PrjViewSorts(window, nullptr)) {
            NodeItem *anchor = (window->loading & PRJ_LOADING_FOLDER) ? window->includesNode : PrjGetCurrentNode(window);
            // Nothing is placed before the root node itself; its next sibling in the tree takes
            // over as the anchor when there is one.
            if (anchor && anchor == window->rootNode && anchor->treeItem && anchor->treeItem->next_sibling)
                anchor = PrjNodeOfItem(anchor->treeItem->next_sibling);
            if (anchor) {
                PrjPlaceNodesBefore(anchor, &node, 1);
                PdbFlushChanges(model);
            }
        }
        selectOnly(window, node);
        if (PrjViewSorts(window, nullptr))
            PrjSortTree(window, PrjNodeGetFolder(node));
    }
    setTreeEditable(window, True);
    if (node) {
        if (commands && *commands)
            PdbSetTargetCommands(model, id, commands);
        // The tools' hidden include lists name the new include directory.
        if (dirOrNull(includeDir))
            PrjSetToolIncludeMacros(window);
        PdbUpdateIncludes(model);
        window->state |= PRJ_CHANGED;
    }
    window->busy &= (unsigned char)~PRJ_BUSY_ADDING;
    return node;
}

// Returns 0 when no virtual folder is meant or the dialog gives no records, else 1, even if single
// targets could not be added; PrjNewTarget has shown their errors by then.
int PrjNewTargetsCommand(Widget shell, ProjectWindow *window, NodeItem *node)
{
    NodeItem *folder = PrjFolderForNew(window, node);
    if (!isVirtualFolder(folder)) {
        showError(window, "No selected virtual folder.");
        return 0;
    }
    std::string title = std::string("Create new target(s) in ") + PrjQuotedLabel(folder->label);
    int count = 0;
    char *chosen = nullptr;
    AddFilesResult *records = prjAddFilesProc(shell ? shell : PrjDialogParent(window), window, 0, title.c_str(),
                                              window->stableRoot, window->lastNewTargetType, &count, &chosen);
    // The chosen directory is not used for targets, but it belongs to the caller and has to be
    // freed.
    XtFree(chosen);
    if (!records || count <= 0) {
        XtFree(reinterpret_cast<char *>(records));
        return 0;
    }
    if (count > 1)
        setTreeEditable(window, False);
    // Starts an empty list, so the createRepositories call at the end covers the nodes of this
    // command alone.
    forgetRcNodes(window);
    // Copied before the loop, which frees the strings of the records.
    setLastType(&window->lastNewTargetType, records[count - 1].fileType);
    // Each new target goes before the node that was current, so that they
    // stand in the order given; the last one is selected at the end.
    NodeItem *anchor = PrjGetCurrentNode(window);
    NodeItem *last = nullptr;
    for (int i = 0; i < count; i++) {
        AddFilesResult &r = records[i];
        // PrjNewTarget selects what it adds and places before the current node, so the anchor is
        // made current again first. Adding A and B before X then gives A B X; without this step B
        // would land before A. The self field is compared before the anchor is used again.
        if (anchor && anchor->self == anchor && anchor->treeItem)
            selectOnly(window, anchor);
        if (NodeItem *node = PrjNewTarget(window, folder, r.fileType, r.path, r.sourceDir, r.includeDir, r.objectDir,
                     (r.flags & PRJ_ADD_RC) != 0, (r.flags & PRJ_ADD_RC_HEADER) != 0, 3, r.actions, r.templatePath,
                                          nullptr))
            last = node;
        PrjFreeAddFilesResult(&r);
    }
    if (last)
        selectOnly(window, last);
    XtFree(reinterpret_cast<char *>(records));
    if (PrjViewSorts(window, folder))
        PrjSortTree(window, folder);
    setTreeEditable(window, True);
    // Runs after the whole loop, so the new nodes go to revision control together and with their
    // contents in place.
    createRepositories(window);
    return 1;
}

// Rewrites the name in place, which works because it can only shrink or keep its length. Blanks
// vanish and punctuation outside KEPT becomes '_': "MY VAR=1" turns into "MYVAR_1". False means
// nothing is left.
Boolean PrjCheckMacroName(char *name)
{
    static const char kept[] = "$(){}[].,~/-+";
    char *to = name;
    for (const char *from = name; *from; from++) {
        // The cast matters: isspace and ispunct are undefined for the negative values a plain char
        // may hold.
        unsigned char c = (unsigned char)*from;
        if (isspace(c))
            continue;
        *to++ = ispunct(c) && !strchr(kept, c) ? '_' : char(c);
    }
    *to = '\0';
    return *name != '\0';
}

int PrjNewMacroCommand(Widget shell, ProjectWindow *window, NodeItem *node)
{
    NodeItem *folder = PrjFolderForNew(window, node);
    if (!isVirtualFolder(folder)) {
        showError(window, "No selected virtual folder.");
        return 0;
    }
    char *answer = prjPromptProc(shell ? shell : PrjDialogParent(window), "Add macro to project", "Enter the name of macro:");
    if (!answer)
        return 0;
    std::string name = answer;
    XtFree(answer);
    if (!PrjCheckMacroName(name.data()))
        return 0;
    // PrjCheckMacroName shortened the text inside the string's buffer without the string knowing,
    // so its length is cut back to the new terminator.
    name.resize(strlen(name.c_str()));
    PdbProject *model = window->model;
    pdbError = 0;
    // A folder without a model id is stood in for by the model's root folder.
    int id = PdbAddMacroToFolder(model, name.c_str(), "", folder->modelId ? folder->modelId : PdbGetRootFolder(model));
    if (id <= 0) {
        if (pdbError)
            showError(window, PrjModelErrorText());
        return 0;
    }
    setTreeEditable(window, False);
    PdbFlushChanges(model);
    // Fetched before selectOnly below makes the new macro current.
    NodeItem *current = node ? node : PrjGetCurrentNode(window);
    if (NodeItem *item = PrjNewNodeOf(window, id)) {
        if (!PrjViewSorts(window, folder)) {
            // With the folder itself current, the macro goes before the folder's first child. In a
            // folder that was empty, that child is the new macro, which is why the anchor is
            // compared with it before placing.
            NodeItem *anchor = current;
            if (anchor == folder && folder->treeItem && folder->treeItem->first_child)
                anchor = PrjNodeOfItem(folder->treeItem->first_child);
            if (anchor && anchor != item) {
                PrjPlaceNodesBefore(anchor, &item, 1);
                PdbFlushChanges(model);
            }
        }
        window->state |= PRJ_CHANGED;
        selectOnly(window, item);
        if (PrjViewSorts(window, folder))
            PrjSortTree(window, folder);
    }
    setTreeEditable(window, True);
    PdbUpdate(model);
    return 1;
}

// Returns 0 without collecting for a closing window or a node that is not editable, else 1. The
// project is marked changed when the number of nodes in the includes folder differs afterwards.
int PrjRecollectNodeDeps(Widget shell, NodeItem *node)
{
    if (!node || !node->window || (node->window->closing & PRJ_CLOSING) || !(node->flags & PRJ_NODE_EDITABLE))
        return 0;
    ProjectWindow *window = node->window;
    auto count = [window]() {
        // -1 differs from an empty folder's 0, so an includes folder that first appears during the
        // collection counts as a change too.
        if (!window->includesNode || !window->includesNode->treeItem)
            return -1;
        int n = 0;
        for (t_node *item = window->includesNode->treeItem->first_child; item; item = item->next_sibling)
            n++;
        return n;
    };
    int before = count();
    PrjCollectDependencies(shell, window, node);
    if (count() != before)
        window->state |= PRJ_CHANGED;
    return 1;
}

// Works in three steps: find the node that receives the sources, find the directory and type the
// dialog starts with, then pass the records to PrjAddSources.
int PrjAddSourcesCommand(Widget w, ProjectWindow *window, NodeItem *node)
{
    node = PrjCommandNode(window, node);
    if (!node)
        return 0;
    NodeItem *parent = PrjNodeGetParent(node);
    if (isMakefileFolder(node) || isMakefileFolder(parent)) {
        showError(window, "You can't add sources to ^bMakefile^b folder.\nAdd them to ^bMakefile^b manually.");
        return 0;
    }
    // The parent receives by default, so with a source selected the new one joins the same target.
    // The node itself receives when it is a physical folder, stands directly in a virtual or
    // makefile folder, or has no parent; a child of the includes folder keeps that folder as its
    // receiver.
    NodeItem *receiver = parent;
    if (receiver != window->includesNode) {
        if (isPhysicalFolder(node) || isVirtualFolder(parent) || isMakefileFolder(parent) || !parent)
            receiver = node;
    }
    if (!receiver || !(receiver->kind == PRJ_NODE_FILE || isPhysicalFolder(receiver) ||
                       receiver == window->includesNode)) {
        // A macro or a virtual folder: the target it belongs to.
        receiver = targetOfSelection(PrjDialogParent(window), window, receiver ? receiver : node);
        if (!receiver)
            return 0;
    }
    // The start directory is, in order: the path of a physical folder, the directory of the disk
    // view shown, the target's own source directory, and the project's stable root.
    std::string start;
    Widget view = window->w.currentView;
    if (view && XtIsSubclass(view, xmFileSelectionDeskWidgetClass) && PrjDiskViewDirectory(view))
        start = PrjDiskViewDirectory(view);
    if (isPhysicalFolder(receiver) && receiver->path) {
        start = receiver->path;
    } else if (start.empty()) {
        char sourceDir[PRJ_PATH_MAX] = "", includeDir[PRJ_PATH_MAX] = "";
        if (receiver->kind == PRJ_NODE_FILE)
            PdbGetTargetDirs(window->model, receiver->modelId, sourceDir, includeDir, nullptr);
        char *projectDir = PrjGetProjectDir(window);
        std::string project = projectDir ? projectDir : "";
        XtFree(projectDir);
        // Compares without trailing slashes, so "/p/src/" equals "/p/src", while "/" stays as it
        // is. A source directory equal to the project directory is passed over in favour of
        // stableRoot.
        auto same = [&project](std::string dir) {
            while (dir.size() > 1 && dir.back() == '/')
                dir.pop_back();
            std::string p = project;
            while (p.size() > 1 && p.back() == '/')
                p.pop_back();
            return dir == p;
        };
        start = *sourceDir && !same(sourceDir) ? sourceDir : window->stableRoot;
    }
    // The includes folder suggests "INC" and a file node its own type, unless that is "INC". This
    // is just the fallback: a type remembered from an earlier call wins over it.
    const char *defaultType = "C_EXE";
    if (receiver == window->includesNode)
        defaultType = "INC";
    else if (receiver->kind == PRJ_NODE_FILE && receiver->fileType && strcmp(receiver->fileType, "INC"))
        defaultType = receiver->fileType;
    const char *lastType = window->lastNewSourceType ? window->lastNewSourceType : defaultType;
    std::string title = std::string("Create new node(s) for ") +
                        PrjQuotedLabel(receiver->kind == PRJ_NODE_MACRO && receiver->macroName ? receiver->macroName
                                                                                             : receiver->label);
    int count = 0;
    char *chosen = nullptr;
    prjAddFilesReceiver = receiver;
    AddFilesResult *records =
        prjAddFilesProc(w ? w : PrjDialogParent(window), window, 1, title.c_str(), start.c_str(), lastType, &count, &chosen);
    prjAddFilesReceiver = nullptr;
    if (!records || count <= 0) {
        XtFree(chosen);
        XtFree(reinterpret_cast<char *>(records));
        return 0;
    }
    // Has to come before PrjAddSources, which frees the type and path strings read here.
    PrjSetLastSourceType(&window->lastNewSourceType,
                         PrjSourceTypeName(records[count - 1].fileType, records[count - 1].path));
    PrjAddSources(receiver, 3, chosen, records, count);
    XtFree(chosen);
    XtFree(reinterpret_cast<char *>(records));
    return 1;
}

// Works in two passes: all records go into the model first, then the new nodes are looked up and
// get contents, repositories and dependencies. The strings of the records are used up here; the
// array itself stays with the caller.
void PrjAddSources(NodeItem *receiver, int addMode, const char *destination, AddFilesResult *records, int count)
{
    if (!receiver || !receiver->window || !receiver->window->model)
        return;
    ProjectWindow *window = receiver->window;
    PdbProject *model = window->model;
    PrjBusyOn(window);
    window->busy |= PRJ_BUSY_ADDING;
    // Reset along with the list of collected nodes, so neither carries anything over from an
    // earlier batch.
    window->rcCreateQuestion = 0;
    forgetRcNodes(window);
    setTreeEditable(window, False);
    struct Added {
        int id;
        std::string templatePath;
        unsigned flags;
    };
    // Keeps what the second pass needs. The template path is copied, because the record's strings
    // are freed at the end of the first pass.
    std::vector<Added> added;
    int receiverId = receiver->modelId;
    if (receiver == window->includesNode)
        receiverId = PdbGetIncludesFolder(model);
    for (int i = 0; i < count; i++) {
        AddFilesResult &r = records[i];
        if (!r.path) {
            PrjFreeAddFilesResult(&r);
            continue;
        }
        std::string status = std::string("Adding `") + r.path + "' ...";
        PrjSetStatusText(status.c_str(), window);
        // A source keeps the type it was given or its name says, never
        // the type of what is built from it.
        bool asHeader = (r.flags & PRJ_ADD_AS_HEADER) != 0;
        // The test compares pointers, not text: the type is replaced unless PrjSourceTypeName
        // hands back the very string it was given. Headers keep the type of their record.
        if (!asHeader)
            if (const char *typeName = PrjSourceTypeName(r.fileType, r.path); typeName != r.fileType) {
                XtFree(r.fileType);
                r.fileType = XtNewString(typeName);
            }
        // With a destination "/p/src" and a path "/tmp/a.c" this becomes "/p/src/a.c". Without a
        // destination it stays empty and the model gets NULL.
        std::string to;
        if (destination && *destination) {
            const char *base = strrchr(r.path, '/');
            to = std::string(destination) + "/" + (base ? base + 1 : r.path);
        }
        AppFileType *type = r.fileType ? AppFileTypeByName(r.fileType) : nullptr;
        int ideFlags = ((r.flags & PRJ_ADD_RC) ? PRJ_NODE_RC : 0) | ((r.flags & PRJ_ADD_PROJECT) ? PRJ_NODE_IN_PROJECT : 0) |
                       (type && (type->flags & APP_FT_EDITABLE) ? PRJ_NODE_EDITABLE : 0);
        // The model's flags are negative: a bit is set for what the record does not ask for. A
        // record with PRJ_ADD_RC alone therefore gives PDB_ADD_NOT_PROJECT and PDB_ADD_NO_HEADER.
        int modelFlags = ((r.flags & PRJ_ADD_RC) ? 0 : PDB_ADD_NO_REVCTL) |
                         ((r.flags & PRJ_ADD_PROJECT) ? 0 : PDB_ADD_NOT_PROJECT) |
                         ((r.flags & PRJ_ADD_RC_HEADER) ? 0 : PDB_ADD_NO_HEADER);
        pdbError = 0;
        int id = asHeader ? PdbAddHeader(model, receiverId, r.path, to.empty() ? nullptr : to.c_str(), modelFlags,
                                         addMode, r.fileType)
                          : PdbAddSource(model, receiverId, r.path, to.empty() ? nullptr : to.c_str(), modelFlags,
                                         addMode, r.fileType);
        if (id == -1) {
            if (pdbError) {
                // Editing is switched on while the message is up and off again for the remaining
                // records. A failed record does not end the loop.
                setTreeEditable(window, True);
                showError(window, std::string("Can't add ") + (asHeader ? "header" : "source") + "\n^b`" + r.path +
                                      "'^b:\n" + PrjModelErrorText());
                setTreeEditable(window, False);
            }
        } else {
            if (type && type->specialTarget && *type->specialTarget)
                PdbAddSpecialTarget(model, type->specialTarget, id);
            PdbSetIdeFlags(model, id, ideFlags);
            added.push_back({id, r.templatePath ? r.templatePath : "", r.flags});
        }
        PrjFreeAddFilesResult(&r);
    }
    if (!added.empty()) {
        // Done once for the whole batch, before the nodes are looked up by id.
        PdbUpdateIncludes(model);
        std::vector<NodeItem *> nodes;
        for (const Added &a : added) {
            NodeItem *node = PrjNewNodeOf(window, a.id);
            if (!node)
                continue;
            nodes.push_back(node);
            Boolean header = (a.flags & PRJ_ADD_RC) && (a.flags & PRJ_ADD_RC_HEADER);
            if (!a.templatePath.empty())
                PrjNewSourceFromTemplate(node, a.templatePath.c_str(), header);
            else
                PrjFillNewSource(node, header);
            // A single new source is selected; with several, or in the includes folder, the
            // selection stays where it was.
            if (added.size() == 1 && receiver != window->includesNode)
                selectOnly(window, node);
            if (a.flags & PRJ_ADD_RC)
                rememberRcNode(window, node);
        }
        // Comes after the loop that fills the files, so the repositories are made from files that
        // already have their contents.
        createRepositories(window);
        for (NodeItem *node : nodes) {
            if ((node->flags & PRJ_NODE_EDITABLE) && (PrjCollectIncludesWhen(window) & 1))
                PrjRecollectNodeDeps(PrjDialogParent(window), node);
            else if (PrjNodeGetFolder(node) == window->includesNode)
                PrjSortTree(window, window->includesNode);
        }
        // For a receiver of kind 'D' the folder around it is looked at instead. A folder of kind
        // 'E' is sorted whatever the view says; otherwise sorting is left to the view's setting.
        NodeItem *look = receiver->kind == PRJ_NODE_FOLDER && receiver->folderKind == 'D' ? PrjNodeGetFolder(receiver)
                                                                                          : receiver;
        if (look && look->kind == PRJ_NODE_FOLDER && look->folderKind == 'E')
            PrjSortTree(window, look);
        else if (PrjViewSorts(window, nullptr))
            PrjSortTree(window, receiver);
        window->state |= PRJ_CHANGED;
    }
    window->busy &= (unsigned char)~PRJ_BUSY_ADDING;
    setTreeEditable(window, True);
    PrjBusyOff(window);
    // Runs last, when the tree is editable again and the busy state is over, so the information
    // shown reflects the finished batch.
    PrjShowCurrentNodeInfo(window);
}

// KIND 2 makes a directory and other values an empty file. Returns 0 when the user cancels, gives
// no name or declines to overwrite, else 1; a failure to create has been shown by then.
int PrjCreateDiskEntry(ProjectWindow *window, const char *directory, int kind)
{
    char *answer = prjPromptProc(PrjDialogParent(window), "Create new disk entry", "Enter the name of new disk entry:");
    if (!answer)
        return 0;
    // Blanks are removed anywhere in the name, not just at its ends: "my file.c" becomes
    // "myfile.c".
    std::string name;
    for (const char *c = answer; *c; c++)
        if (!isspace((unsigned char)*c))
            name += *c;
    XtFree(answer);
    if (name.empty()) {
        XBell(XtDisplay(PrjDialogParent(window)), 0);
        return 0;
    }
    std::string dir = directory ? directory : "";
    // Avoids a doubled slash: "/p/" and "a" give "/p/a", and the root "/" becomes empty and gives
    // "/a". A name that starts with a slash ignores the directory.
    if (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    std::string path = name[0] == '/' ? name : dir + "/" + name;
    errno = 0;
    struct stat st;
    // lstat looks at a symbolic link itself, so a link that points nowhere is noticed too, and the
    // unlink below removes the link and not its target.
    bool inTheWay = lstat(path.c_str(), &st) == 0;
    if (inTheWay) {
        std::string question = std::string(S_ISDIR(st.st_mode) ? "Directory" : "File") + " ^b`" + path +
                               "'^b\nalready exists.\nDo you wish to write over it?";
        if (prjConditProc(PrjDialogParent(window), "Question", XJT_CONDIT_QUESTION, question.c_str()) != 1)
            return 0;
        // rmdir removes empty directories only, so a directory with contents is kept: inTheWay
        // stays true, nothing is created and the errno of rmdir is reported.
        inTheWay = (S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str())) != 0;
    }
    int err = inTheWay ? errno : 0;
    if (!inTheWay) {
        if (kind == 2) {
            if (mkdir(path.c_str(), 0775) != 0)
                err = errno;
        } else {
            // O_EXCL makes the call fail if something appeared under this name since the check,
            // instead of opening it. The mode 0660 is further limited by the umask.
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0660);
            if (fd < 0)
                err = errno;
            else
                close(fd);
        }
    }
    if (err)
        showError(window, systemError("creating", path.c_str(), err));
    return 1;
}
