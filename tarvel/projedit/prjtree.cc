// The dependency tree of a project window: an XmPrjTree whose items carry
// the window's NodeItem records, the items of new nodes, the node paths
// kept in the state file, and the switch between large and small icons.
#include <Xm/DragDrop.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "prjwin.h"
#include "prjnodes.h"
#include "prjdnd.h"
#include "prjview.h"
#include "prjhooks.h"
#include "prjopen.h"
#include "prjnodes.h"
#include "prjeditor.h"
#include "prjcreate.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "base/paths.h"
#include "toolkit/icons.h"
#include "toolkit/dialogs.h"
#include "projectdb/pdb_workcopy.h"

// Tree items are bound to NodeItem records: each insert function builds a record, hands it to
// PrjAddTreeItem as the item's client data, and the item's delete callback frees it again.
// PrjInsertModelNode feeds the inserts from the project model, while callbacks and lookups go from
// an item back to its record through PrjNodeOfItem. The icons, atoms and translations are shared
// by the windows and set up by the first PrjCreateDependencyTree call, so a tree has to be created
// before items are added or icons asked for. The record's self pointer marks it as valid, and most
// entry points check it or the window record before acting.
Atom prjAtoms[4];
// Optional source of icons by file type name. While it is null, or when it returns null for a
// type, PrjNodeIcon falls back on the built-in images.
PrjFileTypeIconProc prjFileTypeIconProc = nullptr;

// This tag ties two places together: PrjSetFontLists registers the folder font under it and
// PrjAddTreeItem names it as the charset of folder items. Different strings there would lose the
// folders their font.
static const char *const boldItalic = "BOLD_ITALIC";

// ---- built-in images --------------------------------------------------------

namespace {

// The images are XPM data. The first string gives width, height, number of colours and characters
// per pixel, so "24 20 3 1" is 24 by 20 with three colour lines before the pixel rows. A change of
// size or colours has to be made in that string too.
char *folderLarge[] = {
    (char *)"24 20 3 1", (char *)"  c None", (char *)". c #000000", (char *)"o c #e8c860",
    (char *)"                        ", (char *)"  ......                ", (char *)" .oooooo.               ",
    (char *)".oooooooo..........     ", (char *)".ooooooooooooooooooo.    ", (char *)".ooooooooooooooooooo.    ",
    (char *)".ooooooooooooooooooo.    ", (char *)".ooooooooooooooooooo.    ", (char *)".ooooooooooooooooooo.    ",
    (char *)".ooooooooooooooooooo.    ", (char *)".ooooooooooooooooooo.    ", (char *)".ooooooooooooooooooo.    ",
    (char *)".ooooooooooooooooooo.    ", (char *)".ooooooooooooooooooo.    ", (char *)".ooooooooooooooooooo.    ",
    (char *)".ooooooooooooooooooo.    ", (char *)" ...................     ", (char *)"                        ",
    (char *)"                        ", (char *)"                        "};
char *folderSmall[] = {(char *)"12 10 3 1", (char *)"  c None", (char *)". c #000000", (char *)"o c #e8c860",
                       (char *)" ...        ", (char *)".ooo......  ", (char *)".ooooooooo. ", (char *)".ooooooooo. ",
                       (char *)".ooooooooo. ", (char *)".ooooooooo. ", (char *)".ooooooooo. ", (char *)".ooooooooo. ",
                       (char *)" .........  ", (char *)"            "};
// The folder shape in blue with ruled lines, used for folders whose kind is neither 0 nor 'M'.
char *directoryLarge[] = {
    (char *)"24 20 3 1", (char *)"  c None", (char *)". c #000000", (char *)"o c #7fa8d8",
    (char *)"                        ", (char *)"  ......                ", (char *)" .oooooo.               ",
    (char *)".oooooooo..........     ", (char *)".ooooooooooooooooooo.    ", (char *)".ooooooooooooooooooo.    ",
    (char *)".oo...............o.    ", (char *)".ooooooooooooooooooo.    ", (char *)".oo...............o.    ",
    (char *)".ooooooooooooooooooo.    ", (char *)".oo...............o.    ", (char *)".ooooooooooooooooooo.    ",
    (char *)".ooooooooooooooooooo.    ", (char *)".ooooooooooooooooooo.    ", (char *)".ooooooooooooooooooo.    ",
    (char *)".ooooooooooooooooooo.    ", (char *)" ...................     ", (char *)"                        ",
    (char *)"                        ", (char *)"                        "};
char *directorySmall[] = {(char *)"12 10 3 1", (char *)"  c None", (char *)". c #000000", (char *)"o c #7fa8d8",
                          (char *)" ...        ", (char *)".ooo......  ", (char *)".ooooooooo. ", (char *)".o.......o. ",
                          (char *)".ooooooooo. ", (char *)".o.......o. ", (char *)".ooooooooo. ", (char *)".ooooooooo. ",
                          (char *)" .........  ", (char *)"            "};
char *macroLarge[] = {
    (char *)"20 20 3 1", (char *)"  c None", (char *)". c #000000", (char *)"o c #b0e0b0",
    (char *)"                    ", (char *)" .................. ", (char *)" .oooooooooooooooo. ",
    (char *)" .oooooooooooooooo. ", (char *)" .oo.oooooooooo.oo. ", (char *)" .oo..oooooooo..oo. ",
    (char *)" .oo.o.oooooo.o.oo. ", (char *)" .oo.oo.oooo.oo.oo. ", (char *)" .oo.ooo.oo.ooo.oo. ",
    (char *)" .oo.oooo..oooo.oo. ", (char *)" .oo.oooooooooo.oo. ", (char *)" .oo.oooooooooo.oo. ",
    (char *)" .oo.oooooooooo.oo. ", (char *)" .oooooooooooooooo. ", (char *)" .oooooooooooooooo. ",
    (char *)" .................. ", (char *)"                    ", (char *)"                    ",
    (char *)"                    ", (char *)"                    "};
char *macroSmall[] = {(char *)"10 10 3 1", (char *)"  c None", (char *)". c #000000", (char *)"o c #b0e0b0",
                      (char *)"..........", (char *)".oooooooo.", (char *)".o.oooo.o.", (char *)".o..oo..o.",
                      (char *)".o.o..o.o.", (char *)".o.oooo.o.", (char *)".o.oooo.o.", (char *)".oooooooo.",
                      (char *)"..........", (char *)"          "};
char *fileLarge[] = {
    (char *)"18 22 3 1", (char *)"  c None", (char *)". c #000000", (char *)"o c #ffffff",
    (char *)"  ..........      ", (char *)"  .oooooooo..     ", (char *)"  .oooooooo.o.    ", (char *)"  .oooooooo....   ",
    (char *)"  .ooooooooooo.   ", (char *)"  .o.......ooo.   ", (char *)"  .ooooooooooo.   ", (char *)"  .o........oo.   ",
    (char *)"  .ooooooooooo.   ", (char *)"  .o.....ooooo.   ", (char *)"  .ooooooooooo.   ", (char *)"  .o.........o.   ",
    (char *)"  .ooooooooooo.   ", (char *)"  .o......oooo.   ", (char *)"  .ooooooooooo.   ", (char *)"  .o........oo.   ",
    (char *)"  .ooooooooooo.   ", (char *)"  .ooooooooooo.   ", (char *)"  .............   ", (char *)"                  ",
    (char *)"                  ", (char *)"                  "};
char *fileSmall[] = {(char *)"10 12 3 1", (char *)"  c None", (char *)". c #000000", (char *)"o c #ffffff",
                     (char *)" ......   ", (char *)" .oooo..  ", (char *)" .oooo.o. ", (char *)" .oooo....",
                     (char *)" .o....oo.", (char *)" .ooooooo.", (char *)" .o.....o.", (char *)" .ooooooo.",
                     (char *)" .o....oo.", (char *)" .ooooooo.", (char *)" .........", (char *)"          "};
// A box with a horizontal bar, a minus, marks an open item and the next image, a plus, a closed
// one. These exist in the large size only; with small icons the tree's own default pair is used.
char *stateOpenLarge[] = {(char *)"11 11 2 1", (char *)"  c None", (char *)". c #000000",
                          (char *)"...........", (char *)".         .", (char *)".         .", (char *)".         .",
                          (char *)".         .", (char *)". ....... .", (char *)".         .", (char *)".         .",
                          (char *)".         .", (char *)".         .", (char *)"..........."};
char *stateClosedLarge[] = {(char *)"11 11 2 1", (char *)"  c None", (char *)". c #000000",
                            (char *)"...........", (char *)".         .", (char *)".    .    .", (char *)".    .    .",
                            (char *)".    .    .", (char *)". ....... .", (char *)".    .    .", (char *)".    .    .",
                            (char *)".    .    .", (char *)".         .", (char *)"..........."};

// In the paired arrays index 0 is the large icon and 1 the small one, which is why the smallIcons
// flag can select between them. makeIcons fills everything but the default pair, which
// PrjCreateDependencyTree reads from a window's main tree.
struct Icons {
    XjtIcon *folder[2], *directory[2], *macro[2], *file[2];
    XjtIcon *stateOpen, *stateClosed;       // the large state icons
    XjtIcon *defaultOpen, *defaultClosed;   // the tree's own pair
} icons;

// Builds the shared icons from the first widget it is given; later windows reuse them.
void makeIcons(Widget w)
{
    // The first icon doubles as the "already made" flag, so it must stay among those created here.
    if (icons.folder[0])
        return;
    icons.folder[0] = XjtIconCreateFromData(w, folderLarge);
    icons.folder[1] = XjtIconCreateFromData(w, folderSmall);
    icons.directory[0] = XjtIconCreateFromData(w, directoryLarge);
    icons.directory[1] = XjtIconCreateFromData(w, directorySmall);
    icons.macro[0] = XjtIconCreateFromData(w, macroLarge);
    icons.macro[1] = XjtIconCreateFromData(w, macroSmall);
    icons.file[0] = XjtIconCreateFromData(w, fileLarge);
    icons.file[1] = XjtIconCreateFromData(w, fileSmall);
    icons.stateOpen = XjtIconCreateFromData(w, stateOpenLarge);
    icons.stateClosed = XjtIconCreateFromData(w, stateClosedLarge);
}

} // namespace

// Chooses by node kind first, then by folder kind or file type. The result belongs to the shared
// set or to the icon hook, so callers must not free it. Before makeIcons has run the built-in
// icons are null.
XjtIcon *PrjNodeIcon(NodeItem *node, int small)
{
    int s = small ? 1 : 0;
    switch (node->kind) {
    case PRJ_NODE_MACRO:
        return icons.macro[s];
    case PRJ_NODE_FOLDER:
        if (node->folderKind == 'M') {
            // A makefile folder is drawn by its file type like a file, with "MAKEFILE" standing in
            // when the node has no type yet. Without an icon from the hook it looks like a plain
            // folder.
            XjtIcon *icon = prjFileTypeIconProc ? prjFileTypeIconProc(node->fileType ? node->fileType : "MAKEFILE", small)
                                                : nullptr;
            return icon ? icon : icons.folder[s];
        }
        return node->folderKind == 0 ? icons.folder[s] : icons.directory[s];
    default: {
        // The hook is asked only when the node has a type; an untyped file gets the built-in page.
        XjtIcon *icon = prjFileTypeIconProc && node->fileType ? prjFileTypeIconProc(node->fileType, small) : nullptr;
        return icon ? icon : icons.file[s];
    }
    }
}

// ---- node items -------------------------------------------------------------

NodeItem *PrjNewNodeItem(ProjectWindow *window, int kind, int modelId)
{
    // The zeroed memory matters: the strings not set by the caller stay null, and PrjFreeNode can
    // pass them to XtFree, which accepts null. No constructor runs, so NodeItem must stay a plain
    // record.
    auto *node = reinterpret_cast<NodeItem *>(XtCalloc(1, sizeof(NodeItem)));
    node->tag = 2;
    // A record that points to itself counts as live. PrjNodeOfItem, PrjFreeNode and the path
    // lookup test this before they use client data as a node.
    node->self = node;
    node->kind = kind;
    node->window = window;
    node->modelId = modelId;
    return node;
}

// Takes a node out of the window's own pointers, the recent targets and the menus before its
// memory goes. It also serves for a record whose item could not be created; treeItem is null then.
// A null node is ignored.
void PrjFreeNode(NodeItem *node)
{
    if (!node || node->self != node)
        return;
    ProjectWindow *window = node->window;
    // The object's state (editor, desk item, parameters, revision control)
    // goes with its last tree item.
    PrjNodeReleaseState(node, node->treeItem);
    if (window) {
        // The window keeps direct pointers to these nodes, and each is cleared so that later
        // callbacks don't follow a freed record.
        if (window->rootNode == node)
            window->rootNode = nullptr;
        if (window->includesNode == node)
            window->includesNode = nullptr;
        if (window->currentNode == node)
            window->currentNode = nullptr;
        // While the window goes, its menus may be gone already.
        if (!window->w.shell || !window->w.shell->core.being_destroyed) {
            PrjRemoveRecentTarget(node);
            PrjForgetMenuNode(node);
        }
    }
    XtFree(node->positionPath);
    XtFree(node->path);
    XtFree(node->macroName);
    XtFree(node->label);
    XtFree(node->fileType);
    PrjFreeFolderProperties(node->properties);
    node->self = nullptr;
    node->tag = 0;
    XtFree(reinterpret_cast<char *>(node));
}

// The tree calls this when an item goes, and it is what frees the node in normal operation. Code
// that removes an item must therefore not free the node as well.
static void PrjTreeItemDeleted(t_node *item, XtPointer data)
{
    auto *node = static_cast<NodeItem *>(data);
    // With the window's model already gone there is nothing to take the item out of, and the work
    // is left to PrjFreeNode.
    if (node && node->self == node && node->window && node->window->model) {
        // Macro and transient nodes go through PrjNodeRemoveTreeItem, other kinds through
        // PrjNodeReleaseState.
        if (node->kind == PRJ_NODE_MACRO || node->kind == PRJ_NODE_TRANSIENT)
            PrjNodeRemoveTreeItem(node, item);
        else if (node->window && node->window->model)
            PrjNodeReleaseState(node, item);
    }
    PrjFreeNode(node);
}

// Stops at the first entry other than "." and "..", so a large directory costs no full read.
// Hidden files count as entries; a null path or a directory that can't be opened gives False.
Boolean PrjDirectoryHasEntries(const char *path)
{
    DIR *dir = path ? opendir(path) : nullptr;
    if (!dir)
        return False;
    Boolean found = False;
    while (struct dirent *entry = readdir(dir))
        if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, "..")) {
            found = True;
            break;
        }
    closedir(dir);
    return found;
}

// The way back from a tree item to its node. It returns null for a null item, for an item without
// client data and for data whose self pointer doesn't match, so callers need just one null test.
NodeItem *PrjNodeOfItem(t_node *item)
{
    auto *node = static_cast<NodeItem *>(item ? XmPrjTreeGetClientDataFromNode(item) : nullptr);
    return node && node->self == node ? node : nullptr;
}

// Follows the tree rather than the node's folder field, so it works only once the node has an
// item. The top item has no parent and gives null.
NodeItem *PrjNodeGetParent(NodeItem *node)
{
    return node && node->treeItem ? PrjNodeOfItem(node->treeItem->parent) : nullptr;
}

// Creates the tree item and ties it to the node in both directions. Failure is reported by leaving
// node->treeItem null: the caller still owns the node then and must free it. After success the
// delete callback frees it.
void PrjAddTreeItem(Widget tree, NodeItem *parent, NodeItem *node, int modelId)
{
    ProjectWindow *window = node->window;
    // The starting state is closed while the tree isn't realized yet or a node command is running,
    // and open otherwise. Folders may override it below.
    int state = (!XtIsRealized(tree) || (window->busy & PRJ_BUSY_NODE_COMMAND)) ? XmSLAM_CLOSE : XmSLAM_OPEN;
    if (node->kind == PRJ_NODE_FOLDER) {
        if (node->folderKind == 'M') {
            // A makefile folder needs a type for its icon, so this must happen before PrjNodeIcon
            // is called for the new item.
            if (!node->fileType)
                node->fileType = XtNewString("MAKEFILE");
            // The state is left undefined without looking at the contents, unlike a directory
            // folder, which is undefined only when the directory has entries and open when it is
            // empty or unreadable.
            state = XmSLAM_UNDEFINED;
        } else if (node->folderKind == 'D' || node->folderKind == 'E')
            state = PrjDirectoryHasEntries(node->path) ? XmSLAM_UNDEFINED : XmSLAM_OPEN;
    }
    // A macro shows its macro name when it has one, since that and the label are separate strings.
    const char *label = node->kind == PRJ_NODE_MACRO && node->macroName ? node->macroName : node->label;
    // With small icons no state icons are given for the item; resetItemIcon puts the default pair
    // on items when the size is switched.
    int small = window->view->smallIcons;
    XjtIcon *open = small ? nullptr : icons.stateOpen, *closed = small ? nullptr : icons.stateClosed;
    // A name's bytes that are no character show as \xHH, as everywhere.
    char *shown = XjtShownFileName(label ? label : "");
    t_node *item = XmPrjTreeAddItem(tree, parent ? parent->treeItem : nullptr, shown,
                                    PrjNodeIcon(node, small), node, state, nullptr, open, closed);
    XtFree(shown);
    if (!item)
        return;
    // Folders are labelled in bold italic.
    if (node->kind == PRJ_NODE_FOLDER)
        XmPrjTreeSetItemCharset(tree, item, const_cast<String>(boldItalic), False);
    // From here PrjNodeGetParent and the path functions work for the node, and the insert
    // functions see that the item exists.
    node->treeItem = item;
    PrjNodeAddTreeItem(node, item);
    // Registered with the node as data, which hands the ownership of the record to the tree.
    XmPrjTreeAddDeleteItemCallback(tree, item, PrjTreeItemDeleted, node);
    node->serial = window->nodeSerial++;
    // The new item is already counted, hence the minus one: the third child of a folder gets
    // position 2. Items without a parent are counted from the top of the tree.
    node->position = (item->parent ? int(item->parent->nchildren) : XmPrjTreeGetItemsCount(tree, nullptr)) - 1;
    // While the window is adding nodes, the arrival order is recorded as a dotted path. The third
    // child of a node with path "1.2" gets "1.2.3"; a parent without a path counts as "1". It uses
    // the 1-based count, unlike position just above.
    if (window->busy & PRJ_BUSY_ADDING) {
        char path[64];
        int count = item->parent ? int(item->parent->nchildren) : XmPrjTreeGetItemsCount(tree, nullptr);
        snprintf(path, sizeof path, "%s.%d", parent && parent->positionPath ? parent->positionPath : "1", count);
        XtFree(node->positionPath);
        node->positionPath = XtNewString(path);
    }
    // PrjNewMacroItem creates its record with model id 0, so a macro gets its real id here.
    node->modelId = modelId;
    // Every tree item of one model object shares the object's state.
    PrjNodeAddTreeItem(node, item);
    // A makefile folder has text of its own, and this flag is what lets the activate and default
    // actions open it in the editor.
    if (node->folderKind == 'M')
        node->flags |= PRJ_NODE_HAS_TEXT;
}

// Copies the three strings, so the caller keeps its own and may free them at once. Returns null
// when the widget belongs to no project window or the tree made no item; the record has been freed
// in the latter case.
NodeItem *PrjInsertFileNode(Widget tree, NodeItem *parent, int modelId, const char *label, const char *path,
                            const char *fileType)
{
    ProjectWindow *window = PrjWindowOfWidget(tree);
    if (!window)
        return nullptr;
    NodeItem *node = PrjNewNodeItem(window, PRJ_NODE_FILE, modelId);
    node->label = XtNewString(label ? label : "");
    node->path = path ? XtNewString(path) : nullptr;
    node->fileType = fileType ? XtNewString(fileType) : nullptr;
    node->folder = parent;
    node->flags |= PRJ_NODE_HAS_TEXT | PRJ_NODE_IN_PROJECT;
    PrjAddTreeItem(tree, parent, node, modelId);
    // No item means no delete callback, so the record has to be freed by hand.
    if (!node->treeItem) {
        PrjFreeNode(node);
        return nullptr;
    }
    return node;
}

// Works as PrjInsertFileNode does, but the folder kind must be set before PrjAddTreeItem, which
// picks the icon, the starting state and the text flag from it.
NodeItem *PrjInsertFolderNode(Widget tree, NodeItem *parent, int modelId, const char *label, const char *path,
                              int folderKind)
{
    ProjectWindow *window = PrjWindowOfWidget(tree);
    if (!window)
        return nullptr;
    NodeItem *node = PrjNewNodeItem(window, PRJ_NODE_FOLDER, modelId);
    node->label = XtNewString(label ? label : "");
    node->path = path ? XtNewString(path) : nullptr;
    node->folderKind = folderKind;
    node->folder = parent;
    PrjAddTreeItem(tree, parent, node, modelId);
    if (!node->treeItem) {
        PrjFreeNode(node);
        return nullptr;
    }
    return node;
}

// Looks upwards from the parent, so a folder yields the folder around it and not itself. Macros
// and files on the way are passed over. With no folder above, the window's root node is the
// answer, which may be null.
NodeItem *PrjNodeGetFolder(NodeItem *node)
{
    for (NodeItem *p = PrjNodeGetParent(node); p; p = PrjNodeGetParent(p))
        if (p->kind == PRJ_NODE_FOLDER)
            return p;
    return node && node->window ? node->window->rootNode : nullptr;
}

// Makes the record without putting it into the tree; until it is inserted the caller owns it. A
// null name skips both checks and gives a macro with empty strings. Null comes back for a refused
// name or a duplicate at the top level.
NodeItem *PrjNewMacroItem(Widget shell, ProjectWindow *window, NodeItem *parent, const char *name)
{
    if (!window)
        return nullptr;
    // The check is given a copy, so the name stored below is the caller's text whatever the check
    // does to its argument.
    std::string checked = name ? name : "";
    if (name && !PrjCheckMacroName(checked.data()))
        return nullptr;
    // A macro of the top level is there once.
    if (!parent && name && window->w.tree)
        for (t_node *item = XmPrjTreeFindFirstChild(window->w.tree, nullptr); item; item = item->next_sibling)
            if (!strcmp(XmPrjTreeGetNameItem(window->w.tree, item), name)) {
                std::string text = std::string("The project already has\nthe macro ^b`") + name + "'^b.";
                prjConditProc(shell ? shell : window->w.shell, "Warning", XJT_CONDIT_WARNING, text.c_str());
                return nullptr;
            }
    NodeItem *node = PrjNewNodeItem(window, PRJ_NODE_MACRO, 0);
    node->path = name ? XtNewString(name) : nullptr;
    node->label = XtNewString(name ? name : "");
    node->macroName = XtNewString(name ? name : "");
    return node;
}

// The tree widget serves as the parent of the duplicate warning. A widget outside any project
// window needs no test here, as PrjNewMacroItem refuses a null window.
NodeItem *PrjInsertMacroNode(Widget tree, NodeItem *parent, int modelId, const char *name)
{
    ProjectWindow *window = PrjWindowOfWidget(tree);
    NodeItem *node = PrjNewMacroItem(tree, window, parent, name);
    if (!node)
        return nullptr;
    PrjAddTreeItem(tree, parent, node, modelId);
    if (!node->treeItem) {
        PrjFreeNode(node);
        return nullptr;
    }
    // This has to follow PrjAddTreeItem, because the search for the folder goes through the tree
    // item. The parent may be a file or another macro, so it can't simply be taken as the folder.
    node->folder = PrjNodeGetFolder(node);
    return node;
}

// ---- filling from the model ------------------------------------------------

// The tree item at the parent path the model hands over (count, then
// 0-based positions from the top), NULL for the top of the tree. The
// positions are the model's, which a sorted folder shows in another order.
static t_node *itemAtPath(ProjectWindow *window, const int *path)
{
    // A count of zero means the top of the tree, and null is also the answer for a path that leads
    // nowhere. PrjInsertModelNode tells the two apart by looking at the count again.
    if (!path || path[0] <= 0)
        return nullptr;
    NodeItem *node = PrjNodeAtPositionPath(window, path);
    return node ? node->treeItem : nullptr;
}

// Called by the model for each object to show. It finds the parent item, picks an insert function
// by the kind of the id and lets the insert hooks run around it.
void PrjInsertModelNode(ProjectWindow *window, int id, int *parentPath)
{
    if (!PrjCheckWindowRecord(window, False) || !window->w.tree)
        return;
    // Id 0 without a parent path is no object but a sign of progress.
    if (id == 0 && !parentPath) {
        // The model checks the working files now.
        XjtSetShortHelp(window->w.shell, "Checking working files...");
        return;
    }
    if (!parentPath || id <= 0)
        return;
    Widget tree = window->w.tree;
    PdbProject *p = window->model;
    t_node *parentItem = itemAtPath(window, parentPath);
    // The path named a parent that isn't in the tree; going on would put the node at the top
    // instead.
    if (parentPath[0] > 0 && !parentItem)
        return;
    // The early returns lie before this point, so that each begin is matched by the end call at
    // the bottom.
    PrjInsertHookBegin(window);
    NodeItem *parent = PrjNodeOfItem(parentItem);
    char *name = PdbGetObjectName(p, id);
    NodeItem *node = nullptr;
    // A target named like its makefile folder stands for the folder.
    int nodeId = parent && parent->folderKind == 'M' && parent->label && name && !strcmp(parent->label, name)
                     ? parent->modelId
                     : id;
    // The switch goes by the object's own id even when nodeId is that of the makefile folder. For
    // a folder with id 7 labelled "prog.mk", a child target "prog.mk" is still looked up as
    // itself, but its node carries id 7.
    switch (PdbIdKind(id)) {
    case PDB_KIND_FOLDER: {
        PdbFolder *folder = PdbGetFolder(p, id);
        int kind = folder ? PdbGetFolderKind(p, id) : 0;
        // Only folders of kind 'D' and 'E' have a directory path; others get a null path, which
        // the insert accepts.
        char *path = (kind == 'D' || kind == 'E') ? PdbGetFolderPath(p, id) : nullptr;
        node = PrjInsertFolderNode(tree, parent, id, name, path, kind);
        free(path);
        // The window's pointers to its root and includes folders are set as those folders arrive;
        // PrjFreeNode clears them again.
        if (node && id == PdbGetRootFolder(p))
            window->rootNode = node;
        if (node && id == PdbGetIncludesFolder(p))
            window->includesNode = node;
        break;
    }
    case PDB_KIND_MACRO:
        node = PrjInsertMacroNode(tree, parent, id, name);
        break;
    case PDB_KIND_TARGET: {
        PdbTarget *target = PdbGetTarget(p, id);
        char *path = PdbGetStablePath(p, id);
        // A target the model can't find gets no type and so the plain file icon.
        node = PrjInsertFileNode(tree, parent, nodeId, name, path, target ? PdbTypeName(p, target->type) : nullptr);
        free(path);
        break;
    }
    default: {
        char *path = PdbGetFileStablePath(p, id);
        node = PrjInsertFileNode(tree, parent, nodeId, name, path, PdbGetFileTypeName(p, id));
        free(path);
        break;
    }
    }
    free(name);
    // The node may be null here, when the insert was refused or failed.
    PrjInsertHookEnd(window, node, id);
}

// ---- paths ------------------------------------------------------------------

char *PrjNodeTreePath(NodeItem *node, char *buffer)
{
    // The labels are gathered from the node upwards and joined in reverse. For "a.c" in "src"
    // below the root this gives "/src/a.c". With an outside file "/usr/x.h" in a folder "inc" it
    // gives "/inc/usr/x.h", without a doubled slash.
    std::vector<std::string> labels;
    for (NodeItem *n = node; n; n = PrjNodeGetParent(n)) {
        if (!PrjNodeGetParent(n))
            break; // the root node itself is "/"
        labels.push_back(n->kind == PRJ_NODE_MACRO && n->macroName ? n->macroName : n->label ? n->label : "");
    }
    std::string path;
    // A node outside the project is labelled with its absolute path: it
    // brings its own slash.
    for (auto it = labels.rbegin(); it != labels.rend(); ++it)
        path += (it->empty() || (*it)[0] != '/' ? "/" : "") + *it;
    // The buffer must hold PRJ_PATH_MAX bytes; a longer path is cut. The root, or a null node,
    // gives "/".
    snprintf(buffer, PRJ_PATH_MAX, "%s", path.empty() ? "/" : path.c_str());
    return buffer;
}

// Built from the positions the tree reports now, whereas the node's stored positionPath keeps the
// order of arrival. An item at position 3 below one at position 2 of the top item gives "1.2.3"; a
// top item gives just "1". The caller frees the result with XtFree.
char *PrjNodePositionPath(NodeItem *node)
{
    std::vector<int> positions;
    Widget tree = node && node->treeItem ? XmPrjTreeGetTreeWidgetFromItem(node->treeItem) : nullptr;
    for (t_node *item = node ? node->treeItem : nullptr; item && item->parent && tree; item = item->parent)
        positions.push_back(XmPrjTreeGetItemPositionFromParent(tree, item));
    std::string path = "1";
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        path += "." + std::to_string(*it);
    return XtNewString(path.c_str());
}

// ---- the tree widget -------------------------------------------------------

static void PrjSetTargetConversionsAction(Widget w, XEvent *, String *, Cardinal *)
{
    // The key acts on the window's current node, which PrjTreeFocusCallback keeps in step with the
    // selection.
    ProjectWindow *window = PrjWindowOfWidget(w);
    if (window)
        PrjEditTargetConversions(window, window->currentNode);
}

static void PrjTreeActivate(Widget w, XtPointer closure, XtPointer call)
{
    auto *cbs = static_cast<XmPrjTreeCallbackStruct *>(call);
    auto *window = static_cast<ProjectWindow *>(closure);
    NodeItem *node = PrjNodeOfItem(cbs ? cbs->item : nullptr);
    (void)w;
    if (!node || !PrjCheckWindowRecord(window, True))
        return;
    // A folder is rescanned, except a makefile folder, which falls through to the text test and
    // opens. Nodes standing for model targets are left alone here; PrjTreeDefaultAction decides
    // about those by their class.
    if (node->kind == PRJ_NODE_FOLDER && node->folderKind != 'M')
        PrjRescanFolder(node, -1);
    else if (node->flags & PRJ_NODE_HAS_TEXT && PdbIdKind(node->modelId) != PDB_KIND_TARGET)
        PrjOpenNodeDefault(node); // a source or makefile opens in the editor
}

// The tree's default action (a double click, Return): a source or a
// makefile opens in the editor as the desk's default action opens it (to
// edit, or to view when not editable); any other item opens or closes, as
// the tree does without this callback.
static void PrjTreeDefaultAction(Widget w, XtPointer closure, XtPointer call)
{
    auto *cbs = static_cast<XmPrjTreeCallbackStruct *>(call);
    auto *window = static_cast<ProjectWindow *>(closure);
    t_node *item = cbs ? cbs->item : nullptr;
    NodeItem *node = PrjNodeOfItem(item);
    if (!item || !PrjCheckWindowRecord(window, True))
        return;
    // A file the model keeps as a source, not one that is made.
    PdbTarget *t = node && node->kind == PRJ_NODE_FILE && PdbIdKind(node->modelId) == PDB_KIND_TARGET
                       ? PdbGetTarget(window->model, node->modelId)
                       : nullptr;
    // Both sources and made files are targets in the model, and just the class tells them apart.
    bool source = t && t->targetClass == PDB_CLASS_SOURCE;
    bool makefile = node && node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M';
    bool text = (source || makefile) && (node->flags & PRJ_NODE_HAS_TEXT);
    if (text) {
        window->currentNode = node;
        PrjOpenNodeDefault(node);
        return;
    }
    // States 0 and 1 are swapped; an item in another state is left as it is.
    int state = XmPrjTreeGetState(w, item);
    if (state == 0 || state == 1)
        XmPrjTreeChangeState(w, item, state == 0 ? 1 : 0);
}

// Serves both the selection and the focus callback. With nothing selected the current node stays
// the last one, while the pane is told that there is no node.
static void PrjTreeFocusCallback(Widget w, XtPointer closure, XtPointer)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!PrjCheckWindowRecord(window, False))
        return;
    NodeItem *node = PrjNodeOfItem(XmPrjTreeGetSelectedItem(w));
    if (node)
        window->currentNode = node;
    PrjSetCurrentPane(window, w, node);
}

// Builds the tree's two font lists, index 0 for large icons with a 12 pixel folder font and index
// 1 for small ones with 10 pixels. It must run before the tree is given one of these lists,
// because it starts from the tree's original fonts.
void PrjSetFontLists(ProjectWindow *window, Widget tree)
{
    XmFontList base = nullptr;
    XtVaGetValues(tree, XmNfontList, &base, nullptr);
    if (!base)
        return;
    for (int i = 0; i < 2; i++) {
        // Each list needs its own copy: XmFontListAppendEntry frees the list it is given and
        // returns a new one, and the list read from the widget is not ours to free.
        XmFontList copy = XmFontListCopy(base);
        XmFontListEntry entry = XmFontListEntryLoad(XtDisplay(tree),
                                                    (char *)(i ? "-*-helvetica-bold-o-normal--10-*-*-*-*-*-*-*"
                                                               : "-*-helvetica-bold-o-normal--12-*-*-*-*-*-*-*"),
                                                    XmFONT_IS_FONT, (char *)boldItalic);
        // If the Helvetica font is missing, "fixed" is loaded under the same tag, so folder labels
        // still find an entry.
        if (!entry)
            entry = XmFontListEntryLoad(XtDisplay(tree), (char *)"fixed", XmFONT_IS_FONT, (char *)boldItalic);
        if (entry) {
            copy = XmFontListAppendEntry(copy, entry);
            XmFontListEntryFree(&entry);
        }
        window->treeFonts[i] = copy;
    }
}

// The first tree made for a window becomes its main tree and gets the callbacks. Later calls make
// further trees, tied to the main one by XmNmother, which share its font lists but get none of
// those callbacks here.
Widget PrjCreateDependencyTree(Widget parent, ProjectWindow *window, const char *name)
{
    static XtTranslations translations = nullptr;
    // Atoms, actions and translations are set up once for the whole program; the parsed table
    // shows that this is done.
    if (!translations) {
        static const char *const names[] = {"_PRJ_NODE", "_PRJ_XID", "_PRJ_TYPE", "_XJT_FILE_NAMES"};
        // The order of the names fixes the meaning of each index in prjAtoms, so a new name
        // belongs at the end, with the array and the count enlarged.
        XInternAtoms(XtDisplay(parent), const_cast<char **>(names), 4, False, prjAtoms);
        static XtActionsRec actions[] = {{(String) "PrjPopupMenu", PrjTreePopupMenu},
                                         {(String) "SetTargetConversions", PrjSetTargetConversionsAction}};
        XtAppAddActions(XtWidgetToApplicationContext(parent), actions, XtNumber(actions));
        translations = XtParseTranslationTable("#override Ctrl Alt<Key>T: SetTargetConversions()\n"
                                               "<Btn3Down>: PrjPopupMenu()");
    }
    makeIcons(parent);
    Widget scrolled = XtVaCreateWidget("prjTreeScroll", xmScrolledWindowWidgetClass, parent, XmNtraversalOn, True,
                                       XmNuserData, window, XmNshadowThickness, 0, XmNscrollingPolicy,
                                       XmAPPLICATION_DEFINED, nullptr);
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNtraversalOn, True), n++;
    XtSetArg(args[n], XmNselectionPolicy, 1), n++;
    XtSetArg(args[n], XmNslamPolicy, 1), n++;
    XtSetArg(args[n], XmNcanSlam, True), n++;
    XtSetArg(args[n], XmNuserData, window), n++;
    if (window->w.tree)
        XtSetArg(args[n], XmNmother, window->w.tree), n++;
    Widget tree = XmCreatePrjTree(scrolled, const_cast<char *>(name), args, n);
    XtOverrideTranslations(tree, translations);
    if (!window->w.tree) {
        // The font lists are read from the tree first and one of them set on it below; the other
        // order would add the folder font on top of itself.
        PrjSetFontLists(window, tree);
        XjtIcon *fruitless = nullptr;
        // The tree's own open and closed icons are kept for the small size. This has to happen
        // before PrjToggleIconSize replaces them; the first icon returned is not needed.
        XmPrjTreeGetDefaultItemAttributes(tree, &fruitless, &icons.defaultOpen, &icons.defaultClosed);
        XtVaSetValues(tree, XmNfontList, window->treeFonts[window->view->smallIcons ? 1 : 0], nullptr);
        window->w.tree = tree;
        XtAddCallback(tree, XmNselectionChanged, PrjTreeFocusCallback, window);
        XtAddCallback(tree, XmNfocusCallback, PrjTreeFocusCallback, window);
        XtAddCallback(tree, XmNactivateCallback, PrjTreeActivate, window);
        XtAddCallback(tree, XmNdefaultActionCallback, PrjTreeDefaultAction, window);
    } else
        XtVaSetValues(tree, XmNfontList, window->treeFonts[window->view->smallIcons ? 1 : 0], nullptr);
    PrjRegisterDropSite(tree);
    // The tree is managed before its scrolled window, so the container is laid out with its child
    // in place.
    XtManageChild(tree);
    XtManageChild(scrolled);
    return tree;
}

// ---- icon size ---------------------------------------------------------------

static Boolean resetItemIcon(t_node *item, XtPointer, XtPointer closure)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    NodeItem *node = PrjNodeOfItem(item);
    if (node) {
        int small = window->view->smallIcons;
        XjtIcon *icon = nullptr, *mark = nullptr, *open = nullptr, *closed = nullptr;
        // The current attributes are read just to keep the item's mark, which must be passed back
        // along with the new icons.
        XmPrjTreeGetItemAttributes(window->w.tree, item, &icon, &mark, &open, &closed);
        XmPrjTreeSetItemAttributes(window->w.tree, item, PrjNodeIcon(node, small), mark,
                                   small ? icons.defaultOpen : icons.stateOpen,
                                   small ? icons.defaultClosed : icons.stateClosed);
    }
    return False;
}

void PrjToggleIconSize(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, True) || !window->w.tree)
        return;
    // The flag is flipped and its new value, 0 or 1, serves as index into treeFonts.
    int small = window->view->smallIcons = !window->view->smallIcons;
    Widget tree = window->w.tree, desk = window->w.desk;
    XmPrjTreeSetEditable(tree, False);
    // These resources set the tree's own font and state icons. The existing items carry icons of
    // their own, so the tour that follows has to change them one by one.
    XtVaSetValues(tree, XmNfontList, window->treeFonts[small], XmNopenStateIcon,
                  small ? icons.defaultOpen : icons.stateOpen, XmNclosedStateIcon,
                  small ? icons.defaultClosed : icons.stateClosed, nullptr);
    XmPrjTreeTourTree(tree, resetItemIcon, window);
    if (desk)
        PrjResetDeskIcons(window);
    XmPrjTreeSetEditable(tree, True);
    PrjSetIconsLabel(window);
}

// ---- lookups shared by the project editor ---------------------------------

namespace {

// One search by path: base points into the caller's string and is valid as long as that is. The
// status has meaning only when onDisk is set.
struct PathSearch {
    const char *base;
    bool onDisk;
    struct stat status;
    NodeItem *found;
};

// Compares the last name first, which spares a stat for most files, then device and inode, so
// "src/a.c" and an absolute path to the same file match. If the sought path isn't on disk, the
// name alone decides.
bool sameFile(PathSearch *s, const char *file)
{
    if (!file)
        return false;
    const char *slash = strrchr(file, '/');
    if (strcmp(slash ? slash + 1 : file, s->base))
        return false;
    struct stat st;
    return !s->onDisk || (stat(file, &st) == 0 && st.st_dev == s->status.st_dev && st.st_ino == s->status.st_ino);
}

// The tour goes on after a match, so the test of found keeps the first hit. Folders and macros are
// skipped, since a macro's path holds its name.
Boolean matchTreeNode(t_node *item, XtPointer, XtPointer closure)
{
    auto *s = static_cast<PathSearch *>(closure);
    NodeItem *node = PrjNodeOfItem(item);
    if (!s->found && node && node->kind == PRJ_NODE_FILE && sameFile(s, node->path))
        s->found = node;
    return False;
}

} // namespace

// Searches the desk by working path, then the tree by stored path, and returns the first match or
// null. The result belongs to its tree or desk item.
NodeItem *PrjFindNodeByPath(const char *path, ProjectWindow *window)
{
    if (!path || !PrjCheckWindowRecord(window, False))
        return nullptr;
    const char *slash = strrchr(path, '/');
    PathSearch search{slash ? slash + 1 : path, false, {}, nullptr};
    search.onDisk = stat(path, &search.status) == 0;
    // The working-files desk first: its items stand for working copies.
    if (window->w.desk) {
        // The list of items is freed with XtFree, the working paths from the model with free; the
        // two must not be mixed up.
        l_node **items = nullptr;
        int count = XmPrjDeskGetIdList(window->w.desk, &items);
        for (int i = 0; i < count && !search.found; i++) {
            auto *node = static_cast<NodeItem *>(XmPrjDeskGetClientDataFromItem(items[i]));
            // Desk items whose client data is no live node, or whose node has no model object, are
            // passed over.
            if (node && node->self == node && node->modelId > 0 && window->model) {
                char *working = PdbGetFileWorkingPath(window->model, node->modelId);
                if (sameFile(&search, working))
                    search.found = node;
                free(working);
            }
        }
        XtFree(reinterpret_cast<char *>(items));
    }
    if (!search.found && window->w.tree)
        XmPrjTreeTourTree(window->w.tree, matchTreeNode, &search);
    return search.found;
}

namespace {

// Whether a node of the window's tree passes TEST.
bool anyTreeNode(ProjectWindow *window, bool (*test)(NodeItem *node))
{
    if (!window->w.tree)
        return false;
    struct Look {
        bool (*test)(NodeItem *);
        bool found;
    } look{test, false};
    // A lambda without captures can be passed as a plain function pointer, so the test and its
    // result travel through the closure argument. The tour goes on after a hit, but the test isn't
    // called again.
    XmPrjTreeTourTree(
        window->w.tree,
        [](t_node *item, XtPointer, XtPointer closure) -> Boolean {
            auto *l = static_cast<Look *>(closure);
            NodeItem *node = PrjNodeOfItem(item);
            if (node && !l->found && l->test(node))
                l->found = true;
            return False;
        },
        &look);
    return look.found;
}

} // namespace

Boolean PrjHasPhysicalFolder(ProjectWindow *window)
{
    return anyTreeNode(window, [](NodeItem *node) { return node->kind == PRJ_NODE_FOLDER && node->folderKind == 'E'; });
}

Boolean PrjUsesRevisionControl(ProjectWindow *window)
{
    if (!window)
        return False;
    // A revision control module on the window settles the question without a tour. Otherwise one
    // node with revision control information is enough; the kinds from PRJ_NODE_MACRO upwards are
    // not asked.
    return window->rcModule ||
           anyTreeNode(window, [](NodeItem *node) { return node->kind < PRJ_NODE_MACRO && PrjNodeGetRcInfo(node); });
}

// A qsort comparison: the arguments point to array elements, which are themselves string pointers.
// Null elements sort to the end and the rest go by byte value, so "Z" comes before "a".
int PrjCompareStrings(const void *a, const void *b)
{
    const char *x = *static_cast<const char *const *>(a), *y = *static_cast<const char *const *>(b);
    if (!x || !y)
        return !x && !y ? 0 : !x ? 1 : -1;
    return strcmp(x, y);
}

// Null nodes sort to the end, while a node without a label counts as an empty string and comes
// before the labelled ones.
int PrjCompareNodeLabels(const void *a, const void *b)
{
    const NodeItem *x = *static_cast<const NodeItem *const *>(a), *y = *static_cast<const NodeItem *const *>(b);
    if (!x || !y)
        return !x && !y ? 0 : !x ? 1 : -1;
    return strcmp(x->label ? x->label : "", y->label ? y->label : "");
}

// Tests for an existing connection and makes no attempt to open one; without it the user sees the
// error and the caller gets False.
Boolean PrjCheckEditorConnection(ProjectWindow *window)
{
    if (window->originator)
        return True;
    prjConditProc(window->w.shell, "Error", XJT_CONDIT_ERROR, "Can't connect to Editor Server.\nCheck port number setting.");
    return False;
}

static void printRows(Widget tree, t_node *node, const char *prefix)
{
    for (t_node *item = XmPrjTreeFindFirstChild(tree, node); item; item = item->next_sibling) {
        XRectangle box;
        Window child;
        int x = 0, y = 0;
        // An item without a box, or one whose point can't be translated, prints no line, but its
        // children are still visited below.
        if (XmPrjTreeGetItemBox(tree, item, &box) &&
            XTranslateCoordinates(XtDisplay(tree), XtWindow(tree), RootWindowOfScreen(XtScreen(tree)),
                                  box.x + 12, box.y + box.height / 2, &x, &y, &child)) {
            const char *label = XmPrjTreeGetNameItem(tree, item);
            printf("%s%s %d %d\n", prefix, label ? label : "", x, y);
        }
        // Children follow their parent directly, with the same prefix, so the output shows the
        // order but not the depth.
        printRows(tree, item, prefix);
    }
}

void PrjPrintTreeRows(Widget tree, const char *prefix)
{
    // The coordinates need the tree's window, which exists only once the widget is realized;
    // before that nothing is printed.
    if (tree && XtIsRealized(tree))
        printRows(tree, nullptr, prefix);
}
