// Menus of a project window: the menu bar, the popups of tree, desk and
// disk views, their sensitivity each time they are mapped, and the list of
// recently made targets at the end of the "File" menu. Items whose
// commands the project window does not have yet exist and stay
// insensitive.
#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <Xm/SeparatoG.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <strings.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "prjdiff.h"
#include "prjconvdlg.h"
#include "prjenv.h"
#include "prjexport.h"
#include "prjfind.h"
#include "prjinfo.h"
#include "prjview.h"
#include "prjmake.h"
#include "prjrun.h"
#include "prjtools.h"
#include "prjopen.h"
#include "prjnodes.h"
#include "prjcreate.h"
#include "prjprint.h"
#include "prjprops.h"
#include "prjeditor.h"
#include "prjtags.h"
#include "log.h"
#include "base/strpkg.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_workcopy.h"
#include "toolkit/dialogs.h"
#include "toolkit/help.h"
#include "toolkit/stddialogs.h"
#include "toolkit/init.h"
#include "toolkit/paned.h"
#include "toolkit/winreg.h"
#include "widgets/FileSD.h"
#include "widgets/Folder.h"

// Builds the menu bar and the popups from static item tables and carries a chosen item to a
// command on a project node. Showing a menu runs PrjMenuMapped, which records the node for a
// pulldown and sets sensitivities from it; unmapping makes the items sensitive again. A command
// takes its window from the callback closure and its node from the menu's user data or the current
// view, mostly through PrjMenuTarget. Popups keep their node until a work procedure runs after the
// unmap, since the item's command can come later than the unmap. Entries of disk views have no
// project node, so transient nodes stand for them and are handed to the window as its disk nodes.
// The last buttons of the "File" menu hold their node in the same kind of user data.
int prjRecentLimit = 9;
PrjRcProcs prjRcProcs;

// The popup posted at the moment (cleared by a work procedure after it
// unmaps, so that the command of its item still finds it) and the pane it
// was posted for.
static Widget postedPopup = nullptr;
// Set by post() to the original tree or desk, not to a clone, so that it compares equal with the
// window's own panes. It is not reset after the popup; PrjMenuTarget reads it just while
// postedPopup still names the menu of the command.
static Widget postedPane = nullptr;
// Compared with the window of the command before postedPane is used, so a pane of one project
// window is not taken for a command of another.
static ProjectWindow *postedWindow = nullptr;


// A slot that may stay null: cmdToolsBinding then does nothing, though its item counts as one with
// a command and is not pending.
int (*prjToolsBindingProc)(ProjectWindow *window) = nullptr;
// Also a slot that may stay null. The node handed to it can be null too, when neither the menu nor
// a view names one.
void (*prjSearchToolProc)(Widget w, ProjectWindow *window, NodeItem *node) = nullptr;

namespace {

// Items made from a description without procedure: their commands are not
// there yet, so they stay insensitive whatever the node.
std::set<Widget> pendingItems;
// What the sensitivity rules asked for each item when its menu was last
// mapped (pending items included).
std::map<Widget, bool> wantedSensitivity;
// Menus whose user data names the node they were posted for.
std::set<Widget> nodeMenus;
// Menus given a node for their next command (PrjSetMenuNode).
std::set<Widget> givenNodeMenus;

// The sets are keyed by widget address. Without this a destroyed menu would still be read by
// PrjForgetMenuNode, and a new menu that got the same address would look registered already and
// miss its destroy callback.
void forgetNodeMenu(Widget w, XtPointer, XtPointer)
{
    nodeMenus.erase(w);
    givenNodeMenus.erase(w);
}

// Records NODE as the node MENU acts on.
void setMenuNode(Widget menu, NodeItem *node)
{
    XtVaSetValues(menu, XmNuserData, node, nullptr);
    // insert() reports true just for the first node of a menu, so the destroy callback is added
    // once however often the menu is posted.
    if (nodeMenus.insert(menu).second)
        XtAddCallback(menu, XmNdestroyCallback, forgetNodeMenu, nullptr);
}

ProjectWindow *windowOf(XtPointer closure)
{
    // Callbacks get the window as plain closure data. The record is checked before any field is
    // read, and a null result tells the command to do nothing.
    auto *window = static_cast<ProjectWindow *>(closure);
    return PrjCheckWindowRecord(window, True) ? window : nullptr;
}

// ---- the target of a command ---------------------------------------------

NodeItem *validNode(XtPointer data, ProjectWindow *window)
{
    // A node counts when its self field holds its own address and it belongs to WINDOW; everything
    // else, null included, becomes null. This lets callers pass raw user data of menus, trees and
    // desks.
    auto *node = static_cast<NodeItem *>(data);
    return node && node->self == node && node->window == window ? node : nullptr;
}

// The three tests accept null because XtIsSubclass does not; callers pass current views and
// looked-up panes without checking them first.
bool isDisk(Widget w) { return w && XtIsSubclass(w, xmFileSelectionDeskWidgetClass); }
bool isTree(Widget w) { return w && XtIsSubclass(w, xmPrjTreeWidgetClass); }
bool isDesk(Widget w) { return w && XtIsSubclass(w, xmPrjDeskWidgetClass); }

// The mother of a tree or desk clone (the widget itself otherwise).
Widget motherOf(Widget w)
{
    // An original view has no mother, so the null preset stands and the widget itself is returned.
    // Code that compares a pane with w.tree or w.desk relies on this step, or commands given in a
    // clone would not match.
    Widget mother = nullptr;
    if (isTree(w) || isDesk(w))
        XtVaGetValues(w, XmNmother, &mother, nullptr);
    return mother ? mother : w;
}

// The pane a widget of the window stands for: a disk view (or a widget in
// one), a tree or desk (clones give their mother).
Widget paneOf(Widget w)
{
    if (!w)
        return nullptr;
    // The disk view itself is tested before its children are looked up. A widget that lies in no
    // disk view and is no tree or desk comes back unchanged, so the result is not proof of being a
    // pane.
    if (isDisk(w))
        return w;
    if (Widget disk = XmFindFileSelectionDeskByChild(w))
        return disk;
    return motherOf(w);
}

// The node a desk's selection names.
NodeItem *PrjGetDeskCurrentNode(ProjectWindow *window)
{
    // The desk stores the node as client data of its item. No desk, no selection and a node of
    // another window all give null.
    l_node *item = window->w.desk ? XmPrjDeskGetSelectedItem(window->w.desk) : nullptr;
    return validNode(item ? XmPrjDeskGetClientDataFromItem(item) : nullptr, window);
}

bool isPopupMenu(Widget menu)
{
    unsigned char type = 0;
    XtVaGetValues(menu, XmNrowColumnType, &type, nullptr);
    return type == XmMENU_POPUP;
}

// Lets the posted popup go away before its command runs.
void waitForPopdown(Widget popup)
{
    // Events are handled until the popup is unmanaged, at most 200 of them. XtAppPending is asked
    // each time because XtAppProcessEvent would block when nothing is waiting, and the command
    // would hang with a menu still on the screen.
    XtAppContext app = XtWidgetToApplicationContext(popup);
    for (int i = 0; i < 200 && !popup->core.being_destroyed && XtIsManaged(popup) && XtAppPending(app); i++)
        XtAppProcessEvent(app, XtIMAll);
}

// ---- node operations --------------------------------------------------------

// Runs operation CODE of the node-operation dispatcher for the command of
// W: on every disk entry of a disk view's selection, else on the command's
// node (its tree item highlighted meanwhile).
void nodeOperation(Widget w, ProjectWindow *window, int code)
{
    // PrjMenuTarget replaces the menu item in pane by the view the command belongs to, so the
    // tests below are about the view and no longer about the item.
    Widget pane = w;
    NodeItem *node = PrjMenuTarget(&pane, window);
    if (PrjCollectDiskNodes(pane, window)) {
        // The operation takes every entry of the selection at once.
        PrjNodeOperation(window, pane, code, window->diskNodes[0]);
        // The operation may have ended the window. Its record is checked again before the
        // collected nodes, which hang on it, are freed.
        if (PrjCheckWindowRecord(window, False))
            PrjFreeDiskNodes(window);
        return;
    }
    // A disk view reaching this point had no entry to work on. Code 2 is the one behind the Touch
    // items, and a macro is left out of it.
    if (!node || isDisk(pane) || (code == 2 && node->kind == PRJ_NODE_MACRO))
        return;
    // The condition is kept from before the operation so that highlight and unhighlight stay
    // paired, even when the operation removes the node or its tree item.
    bool tree = pane == window->w.tree && node->treeItem;
    if (tree)
        XmPrjTreeHighlight(window->w.tree, node->treeItem);
    PrjNodeOperation(window, pane, code, node);
    // The node is not read here, since a remove may have freed it; the window and its tree are
    // asked for again for the same reason.
    if (tree && PrjCheckWindowRecord(window, False) && window->w.tree)
        XmPrjTreeUnhighlight(window->w.tree);
}

// The callback closure is taken by the window, so the operation code is built into the function:
// the tables use 0 to remove, 2 to touch, 4 to edit, 5 to view, 6 to print and 8 to remove disk
// dependencies. cmdPrint and cmdProperties pass 6 and 7 directly.
template <int Code> void cmdOperation(Widget w, XtPointer closure, XtPointer)
{
    if (ProjectWindow *window = windowOf(closure))
        nodeOperation(w, window, Code);
}

// ---- commands -------------------------------------------------------------

void cmdToolsBinding(Widget, XtPointer closure, XtPointer)
{
    if (ProjectWindow *window = windowOf(closure); window && prjToolsBindingProc)
        prjToolsBindingProc(window);
}

void cmdSearchTool(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window || !prjSearchToolProc)
        return;
    Widget pane = w;
    NodeItem *node = PrjMenuTarget(&pane, window);
    prjSearchToolProc(w, window, node);
}

// A command that hands the window to PROC ("Save", "Close").
template <int (*Proc)(ProjectWindow *)> void windowCommand(Widget, XtPointer closure, XtPointer)
{
    // PROC's result is dropped and the window is not touched after the call, which matters for
    // PrjCloseProject, since the record may be gone when it returns.
    if (ProjectWindow *window = windowOf(closure))
        Proc(window);
}

// The window's own environment and macros dialogs.
int editEnvironment(ProjectWindow *window) { return PrjEditEnvironment(window->w.shell, window); }
int editMacros(ProjectWindow *window) { return PrjEditMacros(window->w.shell, window); }
int showInfo(ProjectWindow *window) { return PrjInfoDialog(window->w.shell, window); }

void cmdHide(Widget, XtPointer closure, XtPointer)
{
    if (ProjectWindow *window = windowOf(closure))
        PrjSetVisibility(window, False);
}

// The sort of the physical folder of the tree's node (the node or its
// folder), else of the whole window; the toggle's mnemonic tells what
// changes.
void PrjMenuSort(Widget w, XtPointer closure, XtPointer)
{
    // A toggle reports turning off as well as on; just turning on is a choice. Clicking the toggle
    // that is already on changes nothing in the sort, and its mark is put back by setToggle when
    // the menu is next shown.
    ProjectWindow *window = windowOf(closure);
    if (!window || !XmToggleButtonGetState(w))
        return;
    NodeItem *node = PrjTreeSelectedNode(window);
    if (!node)
        node = window->rootNode;
    NodeItem *physical = nullptr;
    // The node itself is tried before its folder, and the first folder of kind 'E' wins. With none
    // of them physical stays null and the order of the whole view is changed.
    for (NodeItem *n : {node, PrjNodeGetFolder(node)})
        if (!physical && n && n->kind == PRJ_NODE_FOLDER && n->folderKind == 'E')
            physical = n;
    // One toggle of the submenu is on.
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(XtParent(w), XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // The last False keeps the other toggles' callbacks from running, or each would come back into
    // this function. Kind and direction share the submenu, so the marks of both are cleared here;
    // mapViewMenu sets both again from the stored values.
    for (Cardinal i = 0; i < count; i++)
        if (children[i] != w && XmIsToggleButton(children[i]))
            XmToggleButtonSetState(children[i], False, False);
    KeySym mnemonic = 0;
    XtVaGetValues(w, XmNmnemonic, &mnemonic, nullptr);
    // The two pointers choose where the answer is stored: in the view, or below in the folder's
    // own properties. The switch then needs no knowledge of which it is.
    int *kind = &window->view->treeSortKind, *descending = &window->view->treeSortDescending;
    if (physical) {
        // XtCalloc leaves sortKind at 0, which means unsorted, a state the menu does not offer for
        // such a folder. It is set to 1, by name, the same value mapViewMenu assumes for a folder
        // without properties.
        if (!physical->properties) {
            physical->properties = reinterpret_cast<FolderProperties *>(XtCalloc(1, sizeof(FolderProperties)));
            physical->properties->sortKind = 1;
        }
        kind = &physical->properties->sortKind;
        descending = &physical->properties->sortDescending;
    }
    // Kind and direction are independent: with kind 1 and descending 1, choosing "By Type" gives
    // kind 2 and leaves descending at 1. The letters are the mnemonics in sortItems, so the two
    // have to be changed together.
    switch (mnemonic) {
    case 'A': *descending = 0; break;
    case 'D': *descending = 1; break;
    case 'N': *kind = 1; break;
    case 'T': *kind = 2; break;
    case 'U': *kind = 0; break;
    default: return;
    }
    PrjSortTree(window, physical);
}

void cmdIcons(Widget, XtPointer closure, XtPointer)
{
    if (ProjectWindow *window = windowOf(closure))
        PrjToggleIconSize(window);
}

void PrjMenuAddView(Widget, XtPointer closure, XtPointer)
{
    if (ProjectWindow *window = windowOf(closure))
        PrjAddViewArea(window);
}

void PrjMenuRemoveView(Widget, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window)
        return;
    // A clone is one that is a tree but not the window's own. Its parent is the pane child and the
    // parent above that the paned window, which must hold more than one pane for the clone to go
    // alone.
    Widget view = window->w.currentView;
    // A clone tree of a split pane goes first; otherwise the whole area.
    int clones = 0;
    if (view && XtIsSubclass(view, xmPrjTreeWidgetClass) && view != window->w.tree) {
        XtVaGetValues(XtParent(XtParent(view)), XmNnumChildren, &clones, nullptr);
        if (XjtGetPanedWindowPanesCount(XtParent(XtParent(view)), True) > 1) {
            // The current view is moved to the window's tree before the clone is destroyed;
            // otherwise it would point to a dead widget for the next command.
            window->w.currentView = window->w.tree;
            XtDestroyWidget(XtParent(view));
            return;
        }
    }
    PrjRemoveCurrentViewArea(window);
}

void PrjMenuViewOrientation(Widget, XtPointer closure, XtPointer)
{
    if (ProjectWindow *window = windowOf(closure))
        PrjChangeViewsOrientation(window);
}

void cmdSplit(Widget, XtPointer closure, XtPointer)
{
    if (ProjectWindow *window = windowOf(closure))
        PrjSplitTree(window);
}

void cmdUnsplit(Widget, XtPointer closure, XtPointer)
{
    if (ProjectWindow *window = windowOf(closure))
        PrjUnsplitTree(window);
}

Widget currentDisk(ProjectWindow *window)
{
    // Null when the current view is a tree or desk, so the disk commands do nothing when their
    // accelerator is used there.
    Widget v = window->w.currentView;
    return v && XtIsSubclass(v, xmFileSelectionDeskWidgetClass) ? v : nullptr;
}

// Detail listing becomes large icons, anything else the detail listing.
void PrjMenuDiskInfoMode(Widget, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    Widget disk = window ? currentDisk(window) : nullptr;
    if (disk)
        PrjDiskViewSetRepresentation(disk, PrjDiskViewRepresentation(disk) == XmREPRESENTATION_DETAIL
                                               ? XmREPRESENTATION_LARGE_ICONS
                                               : XmREPRESENTATION_DETAIL);
}

// Rebuilds the directory tree when it has the focus, else rescans the
// file pane.
void PrjMenuDiskUpdate(Widget, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    Widget disk = window ? currentDisk(window) : nullptr;
    if (!disk)
        return;
    // tree stays null when the view has no directory tree. The test on it keeps a missing focus
    // widget, null as well, from counting as focus in the tree, so the file pane is rescanned.
    Widget tree = nullptr;
    XtVaGetValues(disk, XmNdirectoryTree, &tree, nullptr);
    XmFileSelectionDeskUpdate(disk, tree && XmGetFocusWidget(disk) == tree ? 0 : 1);
}

// Create > Directory and File of a disk view; Project Source adds a new
// source from the view's directory.
void cmdDiskCreate(Widget w, XtPointer closure, XtPointer)
{
    // The items are told apart by widget name. "Project Source" goes through the command of the
    // project tree with no node, because a disk entry does not say where in the tree the source
    // belongs.
    ProjectWindow *window = windowOf(closure);
    Widget disk = window ? currentDisk(window) : nullptr;
    if (!disk)
        return;
    if (!strcmp(XtName(w), "Project Source")) {
        PrjAddSourcesCommand(w, window, nullptr);
        return;
    }
    // Directory passes 2 and the remaining item, File, passes 1. The view is rescanned just when
    // something was created.
    if (PrjCreateDiskEntry(window, PrjDiskViewDirectory(disk), strcmp(XtName(w), "Directory") ? 1 : 2))
        XmFileSelectionDeskUpdate(disk, 1);
}

void PrjMenuDiskFilter(Widget, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (Widget disk = window ? currentDisk(window) : nullptr)
        PrjDiskFilterDialog(window, disk);
}

// Switches the disk view's own panes between side by side and stacked.
void PrjMenuDiskOrientation(Widget, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    Widget disk = window ? currentDisk(window) : nullptr;
    Widget tree = nullptr;
    if (disk)
        XtVaGetValues(disk, XmNdirectoryTree, &tree, nullptr);
    // The paned window is found by walking up from the directory tree: its scrolled window, the
    // pane child around that, then the paned window. Each step may fail, and then nothing is
    // switched.
    Widget scrolled = tree ? XtParent(tree) : nullptr;
    Widget paned = scrolled && XtParent(scrolled) ? XtParent(XtParent(scrolled)) : nullptr;
    if (!paned)
        return;
    // The focus widget is noted before the switch and given the focus again afterwards, so that
    // the keyboard stays in the pane the user was working in.
    Widget focus = XmGetFocusWidget(disk);
    XjtTogglePanedWindowOrientation(paned);
    if (focus)
        XmProcessTraversal(focus, XmTRAVERSE_CURRENT);
}


NodeItem *nodeOfMenu(Widget w, ProjectWindow *window)
{
    // Looks at the menu that directly holds the item. A node there that still holds its own
    // address in self is taken, otherwise the current node. Unlike PrjMenuTarget it tells no pane,
    // does not wait for the popup and leaves a node given by PrjSetMenuNode marked as given.
    XtPointer data = nullptr;
    XtVaGetValues(XtParent(w), XmNuserData, &data, nullptr);
    auto *node = static_cast<NodeItem *>(data);
    return node && node->self == node ? node : PrjGetCurrentNode(window);
}

// Actions > New: the item's mnemonic tells which ("New Target" and
// "Target" alike).
void cmdNew(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window)
        return;
    Widget pane = w;
    NodeItem *node = PrjMenuTarget(&pane, window);
    // Only a node of the project tree says where the new one goes.
    bool tree = pane == window->w.tree && node && node->treeItem;
    // A node picked in the desk or a disk view is dropped, and the commands below get null as the
    // place.
    if (!tree)
        node = nullptr;
    else
        XmPrjTreeHighlight(window->w.tree, node->treeItem);
    // The branch is chosen by a part of the widget's name, so "Folder" and "New Folder" meet in
    // the same one. A label changed in newItems or folderPopupItems changes what the item does.
    const char *name = XtName(w);
    if (strstr(name, "Folder"))
        PrjNewFolderCommand(window->w.shell, window, node, -1, nullptr);
    else if (strstr(name, "Target"))
        PrjNewTargetsCommand(window->w.shell, window, node);
    else if (strstr(name, "Macro"))
        PrjNewMacroCommand(window->w.shell, window, node);
    else if (strstr(name, "Source"))
        PrjAddSourcesCommand(w, window, node);
    // The dialogs above can outlast the window, so the record and the tree are asked for again
    // before the highlight is removed.
    if (tree && PrjCheckWindowRecord(window, False) && window->w.tree)
        XmPrjTreeUnhighlight(window->w.tree);
}

// Make Node and Make Target work in the window's current view (a popup
// makes its view current when posted).
void PrjMakeNodeOnly(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window)
        return;
    // A disk view is handed on as null, which makes PrjMakeCommand work on the node alone instead
    // of looking for a selection in a pane that has no project nodes.
    Widget pane = w;
    if (NodeItem *node = PrjMenuTarget(&pane, window))
        PrjMakeCommand(window, isDisk(pane) ? nullptr : pane, node, False);
}

// The tree's selected node, else the command's.
void PrjMakeTargetOf(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window)
        return;
    Widget pane = w;
    NodeItem *node = PrjMenuTarget(&pane, window);
    // In the tree the selected node replaces the one found by PrjMenuTarget, also when a popup was
    // posted over another node. For the desk and disk views the command's own node stays.
    if (NodeItem *selected = PrjTreeSelectedNode(window); selected && pane == window->w.tree)
        node = selected;
    if (node)
        PrjMakeCommand(window, isDisk(pane) ? nullptr : pane, node, True);
}

void cmdRun(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (NodeItem *node = window ? nodeOfMenu(w, window) : nullptr)
        PrjRunNode(window->w.shell, node);
}

void cmdProjectOptions(Widget, XtPointer closure, XtPointer)
{
    if (ProjectWindow *window = windowOf(closure))
        PrjOptionsDialog(window, 1);
}

void cmdDebug(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    NodeItem *node = window ? nodeOfMenu(w, window) : nullptr;
    NodeItem *target = PrjTargetOfNode(node);
    // The target above the node is preferred, so debugging a source debugs the program it belongs
    // to; a node without a target is passed as it is.
    if (target || node)
        PrjDebugNode(window->w.shell, target ? target : node);
}

// Makes the project's "clean" target.
// "make clean" in the directories of the folders the command names, one
// after the other; virtual folders have their object files removed by the
// model.
void PrjMenuMakeClean(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window || !window->model)
        return;
    Widget pane = w;
    NodeItem *node = PrjMenuTarget(&pane, window);
    // Macros and missing nodes end here, before the selection is read. A selection of several
    // nodes can still contain macros, which the loop below leaves out.
    if (!node || (node->kind != PRJ_NODE_FOLDER && node->kind != PRJ_NODE_FILE))
        return;
    NodeItem **selected = nullptr;
    // The selection is read from the tree whatever pane the command came from. With fewer than two
    // nodes selected there, NODE alone is returned. The array is owned here and copied so that it
    // can be freed at once.
    int count = PrjPaneSelection(window, window->w.tree, node, &selected);
    std::vector<NodeItem *> nodes(selected, selected + count);
    XtFree(reinterpret_cast<char *>(selected));
    // Each file stands for its folder, and a folder is kept once in the order first met. With a.c
    // and b.c of one external folder E and a folder V of kind 0 selected, folders becomes {E} and
    // objects becomes true, so make runs once and the model cleans the rest.
    std::vector<NodeItem *> folders;
    bool objects = false;
    for (NodeItem *n : nodes) {
        NodeItem *folder = n->kind == PRJ_NODE_FOLDER ? n : PrjNodeGetFolder(n);
        if (folder && folder->kind == PRJ_NODE_FOLDER && folder->folderKind != 0) {
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
        } else if (n->kind != PRJ_NODE_MACRO) {
            // One flag is enough for all nodes of virtual folders, because PdbCleanObjectFiles
            // takes the whole model and is called a single time.
            objects = true;
        }
    }
    if (!folders.empty())
        PrjMakeSeries(window, folders.data(), int(folders.size()));
    if (objects && PdbCleanObjectFiles(window->model) != 0) {
        char *reason = PdbErrorText(pdbError);
        XjtShowPrintfDialog(PrjDialogParent(window), nullptr, XJT_STD_ERROR, "Can't clean object files:\n%s",
                            reason ? reason : "");
        // This text is released with free, not XtFree, unlike the strings that come from the Xt
        // allocators.
        free(reason);
    }
}

// The Log menu's items work on the project's log window, when there is
// one; they are told apart by their names.
void cmdLog(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (LogWindow *log = window ? window->logWindow : nullptr)
        LogMenuCommand(log, w);
}

void logMenuMapped(Widget menu, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (LogWindow *log = window ? window->logWindow : nullptr)
        LogMenuMapped(menu, log);
}

// Revision-control items (and Rename) run through the front end's slot.
void PrjRcMenuCommand(Widget w, XtPointer closure, XtPointer)
{
    // The widget's name is the command: the front end receives the label from rcItems, such as
    // "Check-Out", and must know it in exactly that spelling. The node may be null when nothing is
    // selected.
    ProjectWindow *window = windowOf(closure);
    NodeItem *node = window ? nodeOfMenu(w, window) : nullptr;
    if (window && prjRcProcs.command)
        prjRcProcs.command(window, node, XtName(w));
}

void cmdDiffTool(Widget w, XtPointer closure, XtPointer)
{
    if (ProjectWindow *window = windowOf(closure))
        PrjDiffTool(window->w.shell, nodeOfMenu(w, window));
}

// Rescan Folder for New keeps the entries removed from the folder out;
// for All brings them back.
void cmdRescan(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window)
        return;
    Widget pane = w;
    // The pane has to be checked as well as the node, because the popup of a disk view can carry a
    // transient node that is no part of any folder in the tree.
    if (NodeItem *node = PrjMenuTarget(&pane, window); node && !isDisk(pane))
        PrjRescanFolder(node, strstr(XtName(w), "All") ? 1 : 0);
}

// Rename: the first selected entry of a disk view, else the node (not
// while it is reserved), renamed by the revision-control front end.
void PrjMenuRename(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window)
        return;
    Widget pane = w;
    NodeItem *node = PrjMenuTarget(&pane, window);
    // For a disk view this turns the selection, or the entry under the pointer, into transient
    // nodes owned by the window. Both ways out of this block have to free them.
    if (PrjCollectDiskNodes(pane, window)) {
        NodeItem *entry = window->diskNodes[0];
        if (char *name = PrjAskNewName(entry)) {
            std::string path = entry->path;
            size_t slash = path.rfind('/');
            // The directory part is kept with its slash: for "/a/b.c" the last slash is at 2, so
            // substr(0, 3) gives "/a/" and the new name "c.c" makes "/a/c.c". A path without slash
            // is replaced by the name alone.
            std::string target = slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
            // Nothing is written over: an entry of the new name stays.
            if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
                XjtShowErrStrDialog(PrjDialogParent(window), nullptr, "renaming", path.c_str(), XJT_STD_ERROR);
            XtFree(name);
            XmFileSelectionDeskUpdate(pane, 1);
        }
        PrjFreeDiskNodes(window);
        return;
    }
    if (!node || isDisk(pane))
        return;
    // A node with a desk item is a working file; renaming it would leave the desk and the reserved
    // copy under the old name, so the command stops with a message.
    if (PrjNodeGetDeskItem(node)) {
        XjtShowStdDialog(PrjDialogParent(window), nullptr, "Can't rename node while it reserved.", XJT_STD_ERROR);
        return;
    }
    if (prjRcProcs.command)
        prjRcProcs.command(window, node, "Rename");
    // The front end may have changed the node or ended the window, so the info is refreshed from
    // the current node after a new check instead of from the old pointer.
    if (PrjCheckWindowRecord(window, False))
        PrjShowCurrentNodeInfo(window);
}

// Fetch Source: the node's default revision over its file, asked first
// when the file is there.
void PrjMenuRcFetch(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window || !prjRcProcs.command)
        return;
    Widget pane = w;
    if (NodeItem *node = PrjMenuTarget(&pane, window); node && !isDisk(pane))
        prjRcProcs.command(window, node, "Fetch Source");
}

// Collect Includes: the include dependencies of the node's target again.
void PrjMenuCollectIncludes(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window)
        return;
    Widget pane = w;
    NodeItem *node = PrjMenuTarget(&pane, window);
    if (!node || isDisk(pane))
        return;
    // XmProcessTraversal needs a realized widget, hence the test. The focus goes to the tree
    // before the dependencies are collected.
    if (window->w.tree && XtIsRealized(window->w.tree))
        XmProcessTraversal(window->w.tree, XmTRAVERSE_CURRENT);
    PrjRecollectNodeDeps(window->w.shell, node);
}

int includeCount(ProjectWindow *window)
{
    // Counts the direct children of the includes node's tree item. A window without that node, or
    // without an item for it, counts as 0, so collecting the first includes shows up as a
    // difference.
    int count = 0;
    if (window->includesNode && window->includesNode->treeItem)
        for (t_node *item = window->includesNode->treeItem->first_child; item; item = item->next_sibling)
            count++;
    return count;
}

// Collect All Includes: the dependencies of the whole project; the project
// changes when the includes folder did.
void PrjMenuCollectAllIncludes(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window)
        return;
    // The count is taken before the collection because the tree is changed in place; afterwards
    // there is nothing left to compare with. The window is checked again before its state is
    // written.
    int before = includeCount(window);
    PrjCollectDependencies(w, window, nullptr);
    if (PrjCheckWindowRecord(window, False) && includeCount(window) != before)
        window->state |= PRJ_CHANGED;
}

// The Help items, told apart by the first letter of their names: the
// window's page, the features page, the manual page.
void PrjMenuHelp(Widget w, XtPointer closure, XtPointer)
{
    if (!windowOf(closure) || !XtIsRealized(w))
        return;
    // The letter is the first of the widget's name, not the mnemonic: "On Window..." has the
    // mnemonic W but is found under 'O'. A relabelled item would fall to the default and show
    // nothing.
    switch (XtName(w)[0]) {
    case 'O':
        XjtSetHelpData(w, nullptr, "ProjectWindow", nullptr);
        break;
    case 'F':
        XjtSetHelpData(w, nullptr, "WorkingWithPrj", nullptr);
        break;
    case 'M':
        XjtSetHelpData(w, "-man", "-nm", nullptr);
        break;
    default:
        return;
    }
    XjtShowHelp(w);
}

// Print Text: the node's file, or the files of the selected nodes.
void cmdPrint(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window)
        return;
    NodeItem *node = nodeOfMenu(w, window);
    PrjNodeOperation(window, window->w.currentView ? window->w.currentView : window->w.tree, 6, node);
}

// The Properties items: "Node..." is the node operation, the others open
// the notebook on their page (the desk's working file first).
void cmdProperties(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window)
        return;
    // The node is read before the branches because both need it; for a posted popup it comes from
    // that menu's user data, which is cleared shortly after the unmap.
    NodeItem *node = nodeOfMenu(w, window);
    Widget pane = window->w.currentView ? window->w.currentView : window->w.tree;
    const char *name = XtName(w);
    // "Properties..." stands in several menus. In the revision-control menu it means the revision
    // page and falls through to the pages below; in the others, such as the disk popup, it is the
    // same operation as "Node...".
    if (!strcmp(name, "Node...") || (!strcmp(name, "Properties...") && XtParent(w) != window->w.rcMenu)) {
        PrjNodeOperation(window, pane, 7, node);
        return;
    }
    // Names not listed end at the revision-control page. That covers both "Revision Control..." of
    // the cascade and "Properties..." of the revision-control menu.
    int pages = !strcmp(name, "Build Actions...")  ? PRJ_PROPS_BUILD
                : !strcmp(name, "Exec Actions...") ? PRJ_PROPS_EXEC
                : !strcmp(name, "Debug Actions...") ? PRJ_PROPS_DEBUG
                : !strcmp(name, "Disk Entry...")   ? PRJ_PROPS_DISK
                                                   : PRJ_PROPS_RC;
    if (pages == PRJ_PROPS_DISK && pane == window->w.desk)
        pages |= PRJ_PROPS_WORKING;
    if (node)
        PrjNodePropertiesDialog(node, pages);
}

// ---- descriptions ---------------------------------------------------------

XjtMenuItem I(const char *label, long mnemonic, const char *accelerator, const char *acceleratorText, const char *help,
              XtCallbackProc procedure, XjtMenuItem *submenu = nullptr, WidgetClass *cls = nullptr)
{
    // The arguments are put into the record's own order. The closure stays null here and is filled
    // with the window by XjtMenuItemsSetClosure just before a menu is made from the table.
    return XjtMenuItem{label, cls, mnemonic, accelerator, acceleratorText, help, 0, 0, procedure, nullptr,
                       nullptr, submenu, nullptr};
}
// The label is empty but not null: loops over a table end at a null name, so a separator must have
// one, and markPending skips it by its empty text.
XjtMenuItem SEP() { return I("", 0, nullptr, nullptr, nullptr, nullptr, nullptr, &xmSeparatorWidgetClass); }
// A record with all fields zero. Its null name ends a table; leaving it out would let markPending
// and the other loops run past the array.
XjtMenuItem END() { return XjtMenuItem{}; }
XjtMenuItem T(const char *label, long mnemonic, const char *help)
{
    return I(label, mnemonic, nullptr, nullptr, help, PrjMenuSort, nullptr, &xmToggleButtonWidgetClass);
}

// Labels also serve as widget names. PrjMenuMapped and PrjFindMenuItem compare XtName with texts
// such as "Merge", so changing a label here means changing the places that look it up. The buttons
// of recent targets are added behind the last of these items.
XjtMenuItem fileItems[] = {
    I("Save", 'S', "Ctrl<Key>s", "Ctrl+S", "Save project", windowCommand<PrjSaveProject>), SEP(),
    I("Export", 'E', nullptr, nullptr, "Export project", windowCommand<PrjExportMakefile>),
    I("Merge", 'M', nullptr, nullptr, "Merge project", windowCommand<PrjMergeExportedMakefile>), SEP(),
    I("Info...", 'I', nullptr, nullptr, "Information about project", windowCommand<showInfo>),
    I("Hide Project", 'H', "Ctrl<Key>h", "Ctrl+H", "Show/hide all project windows", cmdHide), SEP(),
    I("Close", 'C', nullptr, nullptr, "Close project", windowCommand<PrjCloseProject>), END()};

// The mnemonics are read back by PrjMenuSort to decide what to change, so the letters U, N, T, A
// and D are part of the command and not just a keyboard aid.
XjtMenuItem sortItems[] = {T("Unsort", 'U', "Unsort all nodes"), T("By Name", 'N', "Sort all nodes by name"),
                           T("By Type", 'T', "Sort all nodes by type"), SEP(),
                           T("Ascending", 'A', "Sort all nodes ascending"),
                           T("Descending", 'D', "Sort all nodes descending"), END()};

XjtMenuItem viewItems[] = {
    I("Sort", 't', nullptr, nullptr, nullptr, nullptr, sortItems),
    I("Icons", 'I', "Ctrl Alt<Key>v", "Ctrl+Alt+V", "Switch icon size", cmdIcons), SEP(),
    I("Add New View", 'A', "Ctrl Alt<Key>a", "Ctrl+Alt+A", "Add new view area", PrjMenuAddView),
    I("Remove Current View", 'R', "Ctrl Alt<Key>r", "Ctrl+Alt+R", "Remove current view area", PrjMenuRemoveView),
    I("Change Orientation", 'C', "Ctrl Alt<Key>o", "Ctrl+Alt+O", "Change view areas orientation",
      PrjMenuViewOrientation),
    SEP(),
    I("Split Dependency Tree", 'S', "Ctrl Alt<Key>s", "Ctrl+Alt+S", "Split current dependency tree", cmdSplit),
    I("Unsplit Dependency Tree", 'U', "Ctrl Alt<Key>u", "Ctrl+Alt+U", "Unsplit current dependency tree",
      cmdUnsplit),
    SEP(),
    I("Disk Info Mode", 'M', nullptr, nullptr, "Change disk current directory view mode", PrjMenuDiskInfoMode),
    I("Disk Filter", 'F', nullptr, nullptr, "Change disk filter pattern", PrjMenuDiskFilter),
    I("Disk Panels Orientation", 'O', nullptr, nullptr, "Change disk panels orientation", PrjMenuDiskOrientation),
    END()};

XjtMenuItem newItems[] = {
    I("Folder", 'F', "Alt<Key>osfInsert", "Alt+Insert", "Create new folder", cmdNew),
    I("Target", 'T', "Shift<Key>osfInsert", "Shift+Insert", "Create new target", cmdNew),
    I("Macro", 'M', "Shift Ctrl<Key>osfInsert", "Ctrl+Shift+Insert", "Create new macro", cmdNew),
    I("Source", 'S', "<Key>osfInsert", "Insert", "Add source or include file to project", cmdNew), END()};

// Shared by the Actions menu and the file popup. Its records hold the widgets of the menu created
// last, so code that needs the widgets must read them right after creation, as markPending does.
XjtMenuItem removeItems[] = {
    I("Remove Node", 'N', "<Key>osfDelete", "Delete", "Remove node from project / Unreserving ...", cmdOperation<0>),
    I("Remove Disk Dependency(s)", 'D', "Ctrl<Key>osfDelete", "Ctrl+Delete", "Remove dependency(s) disk file(s)",
      cmdOperation<8>),
    END()};

XjtMenuItem terminalItems[] = {
    I("Stable Root", 'S', nullptr, nullptr, "Launch Terminal Emulator in the stable project root directory", PrjMenuTerminal),
    I("Working Root", 'W', nullptr, nullptr, "Launch Terminal Emulator in the working project root directory",
      PrjMenuTerminal),
    I("Stable Node", 'N', nullptr, nullptr, "Launch Terminal Emulator in the current node stable directory",
      PrjMenuTerminal),
    I("Working Node", 'o', nullptr, nullptr, "Launch Terminal Emulator in the current node working directory",
      PrjMenuTerminal),
    END()};

// The properties cascade; one copy per menu that holds it (a description
// keeps the widget of its last creation).
XjtMenuItem propertiesTemplate[] = {
    I("Node...", 'N', "Alt<Key>Return", "Alt+Enter", "Edit/view node/folder properties", cmdProperties), SEP(),
    I("Build Actions...", 'B', "Alt<Key>t", "Alt+T", "Edit/view target build actions", cmdProperties),
    I("Exec Actions...", 'E', "Shift<Key>Return", "Shift+Enter", "Edit/view target executable actions",
      cmdProperties),
    I("Debug Actions...", 'D', "Shift Ctrl<Key>d", "Ctrl+Shift+D", "Edit/view target debugger actions",
      cmdProperties),
    SEP(), I("Disk Entry...", 'i', "Alt<Key>i", "Alt+I", "Edit/view disk entry properties", cmdProperties),
    I("Revision Control...", 'R', nullptr, nullptr, "Edit/view revision control properties", cmdProperties), END()};
// Nine records each: eight items and separators and the end record of propertiesTemplate. They are
// empty until copyProperties runs, and the same number stands in its loop, so an added item means
// changing both.
XjtMenuItem propsActions[9], propsFile[9], propsFolder[9], propsDesk[9];

XjtMenuItem actionsItems[] = {
    I("New...", 'N', nullptr, nullptr, nullptr, nullptr, newItems),
    I("Remove...", 'R', nullptr, nullptr, nullptr, nullptr, removeItems),
    I("Rename", 'm', nullptr, nullptr, "Rename node", PrjMenuRename),
    I("Touch", 'T', nullptr, nullptr, "Touch project node", cmdOperation<2>),
    I("Find...", 'F', "Ctrl<Key>f", "Ctrl+F", "Find project node", windowCommand<PrjFindDialog>), SEP(),
    I("Edit Text", 'd', "Ctrl<Key>e", "Ctrl+E", "Place node into editor", PrjCmdEditText),
    I("View Text", 'w', "Ctrl<Key>v", "Ctrl+V", "View node", PrjCmdViewText),
    I("Print Text", 'i', nullptr, nullptr, "Print text", cmdPrint), SEP(),
    I("Diff/Merge Tool", 'o', "Alt<Key>d", "Alt+D", "Run Diff/Merge tool for current node", cmdDiffTool),
    I("Search/Replace Tool", 'S', "Alt<Key>g", "Alt+G", "Run Search/Replace tool", cmdSearchTool),
    I("Terminal", 'e', nullptr, nullptr, nullptr, nullptr, terminalItems), SEP(),
    I("Properties...", 'P', nullptr, nullptr, nullptr, nullptr, propsActions), SEP(),
    I("Collect All Includes", 'A', "Ctrl<Key>a", "Ctrl+A", "Check implicit dependencies for all sources",
      PrjMenuCollectAllIncludes),
    I("Collect All Tags", 'g', "Ctrl<Key>g", "Ctrl+G", "Collect tags for all sources", PrjCmdCollectAllTags), SEP(),
    I("Rescan Folder for New", 'c', nullptr, nullptr, "Add new files to physical folder", cmdRescan),
    I("Rescan Folder for All", 'l', nullptr, nullptr, "Add all files to physical folder", cmdRescan), END()};

XjtMenuItem buildItems[] = {
    I("Make Node", 'M', "<Key>F4", "F4", "Make current node", PrjMakeNodeOnly),
    I("Make Target", 'T', "<Key>F5", "F5", "Make current target (Dependency Tree)", PrjMakeTargetOf),
    I("Make Clean", 'C', nullptr, nullptr, "Make clean", PrjMenuMakeClean), SEP(),
    I("Run", 'R', "<Key>F6", "F6", "Execute default action for current node (Dependency Tree)", cmdRun), SEP(),
    I("Debug", 'D', "<Key>F7", "F7", "Debug current target (Dependency Tree)", cmdDebug), END()};

XjtMenuItem rcItems[] = {
    I("Options", 't', nullptr, nullptr, "Set the revision control options of the node", PrjRcMenuCommand), SEP(),
    I("Place Into", 'n', nullptr, nullptr, "Place node into Revision Control", PrjRcMenuCommand),
    I("Check-Out", 'O', "Shift<Key>F9", "Shift+F9", "Checking out revision", PrjRcMenuCommand),
    I("Check-In", 'I', "<Key>F9", "F9", "Checking in revision", PrjRcMenuCommand),
    I("Fetch Source", 'u', nullptr, nullptr, "Retrieve default version from repository", PrjMenuRcFetch),
    I("Unreserve", 'e', nullptr, nullptr, "Undo the check-out of the node", PrjRcMenuCommand),
    I("Remove From", 'R', nullptr, nullptr, "Remove node from Revision Control", PrjRcMenuCommand),
    I("Lock", 'L', nullptr, nullptr, "Lock the node's revision", PrjRcMenuCommand),
    I("Unlock", 'k', nullptr, nullptr, "Unlock the node's revision", PrjRcMenuCommand), SEP(),
    I("Version Tool", 'V', "Shift Ctrl<Key>v", "Ctrl+Shift+V", "Run Version tool for current node", PrjRcMenuCommand),
    I("Properties...", 'P', nullptr, nullptr, "Edit/view revision control properties", cmdProperties), END()};

XjtMenuItem optionsItems[] = {
    I("Project Options...", 'O', "Ctrl<Key>o", "Ctrl+O", "Set default options for project", cmdProjectOptions),
    I("Tools Options...", 'T', "Ctrl<Key>t", "Ctrl+T", "Set default options for project tools",
      windowCommand<PrjToolsOptions>),
    I("Tools Binding...", 'B', "Ctrl<Key>b", "Ctrl+B", "Bind project tools", cmdToolsBinding), SEP(),
    I("Environment", 'E', nullptr, nullptr, "Edit project environment", windowCommand<editEnvironment>),
    I("Macros", 'M', "Ctrl<Key>m", "Ctrl+M", "Edit project macros", windowCommand<editMacros>), SEP(),
    I("Conversions", 'C', nullptr, nullptr, "Edit file types conversions", windowCommand<PrjEditProjectConversions>),
    END()};

XjtMenuItem logNavigationItems[] = {
    I("Next error", 'N', "Mod1 <KeyPress>n", "Alt+N", "Go to the next error/warning line", cmdLog),
    I("Previous error", 'P', "Mod1 <KeyPress>p", "Alt+P", "Go to the previous error/warning line", cmdLog),
    END()};

XjtMenuItem logViewItems[] = {
    I("Prompt bar", 'P', nullptr, nullptr, "Show or hide the Prompt bar", cmdLog, nullptr, &xmToggleButtonWidgetClass),
    I("Tearaway", 'T', nullptr, nullptr, "Change log-window state from separated/integrated to integrated/separated",
      cmdLog),
    I("Add view", 'A', nullptr, nullptr, "Add new view area", cmdLog),
    I("Remove view", 'R', nullptr, nullptr, "Remove current view area", cmdLog),
    I("Clear lines", 'l', nullptr, nullptr, "Delete all lines from current panel", cmdLog),
    I("Close panel", 'C', nullptr, nullptr, "Close current log panel", cmdLog), END()};

XjtMenuItem logSignalItems[] = {
    I("Stop process", 'S', nullptr, nullptr, "Send \"Stop process\" (SIGSTOP) signal to current process", cmdLog),
    I("Continue process", 'C', nullptr, nullptr,
      "Send \"Continue process if stopped\" (SIGCONT) signal to current process", cmdLog),
    I("Interrupt process", 'I', nullptr, nullptr,
      "Send \"Interrupt process from keyboard\" (SIGINT) signal to current process", cmdLog),
    I("Make Hangup detected", 'H', nullptr, nullptr, "Send \"Hangup detected\" (SIGHUP) signal to current process",
      cmdLog),
    I("Terminate process", 'T', nullptr, nullptr, "Send \"Termination signal\" (SIGTERM) signal to current process",
      cmdLog),
    I("Make Invalid memory reference", 'm', nullptr, nullptr,
      "Send \"Invalid memory reference\" (SIGSEGV) signal to current process", cmdLog),
    END()};

XjtMenuItem logItems[] = {
    I("Options", 'O', nullptr, nullptr, "Set log-window options", cmdLog),
    I("Edit file", 'E', nullptr, nullptr, "Edit file whose name is in the message", cmdLog),
    I("Correct error(s)", 't', "Alt <Key>e", "Alt+E", "Correct received error(s) or warning(s)", cmdLog),
    I("Clear all editor bookmarks", 'b', nullptr, nullptr, "Clear all bookmarks on all edited files",
      cmdLog),
    SEP(), I("Add new log", 'A', nullptr, nullptr, "Add new log-window panel", cmdLog),
    I("Set as current", 'S', nullptr, nullptr, "Set current log panel as current for new process", cmdLog),
    I("View", 'i', nullptr, nullptr, nullptr, nullptr, logViewItems),
    I("Signal", 'g', nullptr, nullptr, nullptr, nullptr, logSignalItems),
    I("Navigation", 'N', nullptr, nullptr, nullptr, nullptr, logNavigationItems), SEP(),
    I("Save Log As...", 'v', nullptr, nullptr, "Save contents of the log window to a disk file", cmdLog),
    I("Load Log ...", 'L', nullptr, nullptr, "Load contents of the previously saved log window from a disk file",
      cmdLog),
    SEP(),
    I("Retry execution", 'R', "Shift Ctrl<Key>r", "Ctrl+Shift+R", "Clear all lines and retry execution of last command",
      cmdLog),
    I("Stop", 'p', "Ctrl <Key>C", "Ctrl+C", "Stop the executing operation", cmdLog), SEP(),
    I("Close", 'C', nullptr, nullptr, "Close the log window", cmdLog), END()};
// Starts with the end record alone; XjtListWindowsInMenu fills the pulldown after the bar is made.
XjtMenuItem windowItems[] = {END()};

XjtMenuItem helpItems[] = {
    I("On Window...", 'W', "<Key>F1", "F1", "Load help on current window", PrjMenuHelp),
    I("Features...", 'F', nullptr, nullptr, "View working with projects features", PrjMenuHelp),
    I("Man page...", 'M', nullptr, nullptr, "Show manual page", PrjMenuHelp), END()};

// The order is fixed: PrjCreateMenuBar takes the cascades by index, 0 to 3 for File, View, Actions
// and Build, 4 for Revision-Control, 6 for Log and 7 for Window. An entry put in between would
// shift them.
XjtMenuItem barItems[] = {I("File", 'F', nullptr, nullptr, nullptr, nullptr, fileItems),
                          I("View", 'V', nullptr, nullptr, nullptr, nullptr, viewItems),
                          I("Actions", 'A', nullptr, nullptr, nullptr, nullptr, actionsItems),
                          I("Build", 'B', nullptr, nullptr, nullptr, nullptr, buildItems),
                          I("Revision-Control", 'R', nullptr, nullptr, nullptr, nullptr, rcItems),
                          I("Options", 'O', nullptr, nullptr, nullptr, nullptr, optionsItems),
                          I("Log", 'L', nullptr, nullptr, nullptr, nullptr, logItems),
                          I("Window", 'W', nullptr, nullptr, nullptr, nullptr, windowItems),
                          I("Help", 'H', nullptr, nullptr, nullptr, nullptr, helpItems),
                          END()};


XjtMenuItem filePopupItems[] = {
    I("Edit Text", 'E', "Ctrl<Key>e", "Ctrl+E", "Edit text", PrjCmdEditText),
    I("View Text", 'w', "Ctrl<Key>v", "Ctrl+V", "View text", PrjCmdViewText),
    I("Print Text", 'n', nullptr, nullptr, "Print text", cmdPrint),
    I("Make Node", 'k', "<Key>F4", "F4", "Make current node", PrjMakeNodeOnly), SEP(),
    I("Remove...", 'R', nullptr, nullptr, nullptr, nullptr, removeItems),
    I("Rename", 'm', nullptr, nullptr, "Rename node", PrjMenuRename), SEP(),
    I("Collect Includes", 'I', "Ctrl<Key>i", "Ctrl+I", "Collect includes for current node", PrjMenuCollectIncludes),
    I("Collect Tags", 'g', nullptr, nullptr, "Collect tags for current source", PrjMenuCollectTags),
    I("Touch", 'T', nullptr, nullptr, "Touch project node", cmdOperation<2>),
    I("Diff/Merge Tool", 'D', "Alt<Key>d", "Alt+D", "Run Diff/Merge tool for current node", cmdDiffTool),
    I("Terminal", 'a', nullptr, nullptr, "Launch Terminal Emulator in the current node directory", PrjMenuTerminal), SEP(),
    I("Rescan Folder for New", 'c', nullptr, nullptr, "Add new files to physical folder", cmdRescan),
    I("Rescan Folder for All", 'l', nullptr, nullptr, "Add all files to physical folder", cmdRescan), SEP(),
    I("Properties...", 'P', nullptr, nullptr, nullptr, nullptr, propsFile), END()};

XjtMenuItem folderPopupItems[] = {
    I("New Folder", 'F', "Alt<Key>osfInsert", "Alt+Insert", "Create new folder", cmdNew),
    I("New Target", 'T', "Shift<Key>osfInsert", "Shift+Insert", "Create new target", cmdNew),
    I("New Macro", 'M', "Shift Ctrl<Key>osfInsert", "Ctrl+Shift+Insert", "Create new macro", cmdNew),
    I("New Source", 'S', "<Key>osfInsert", "Insert", "Add source or include file to project", cmdNew), SEP(),
    I("Remove", 'R', "<Key>osfDelete", "Delete", "Remove source or target from project", cmdOperation<0>), SEP(),
    I("Rescan Folder for New", 'w', nullptr, nullptr, "Add new files to physical folder", cmdRescan),
    I("Rescan Folder for All", 'l', nullptr, nullptr, "Add all files to physical folder", cmdRescan),
    I("Collect Tags", 'g', nullptr, nullptr, "Collect tags for current folder", PrjMenuCollectTags),
    I("Terminal", 'e', nullptr, nullptr, "Launch Terminal Emulator in the current node directory", PrjMenuTerminal), SEP(),
    I("Properties...", 'P', nullptr, nullptr, nullptr, nullptr, propsFolder), END()};

XjtMenuItem deskPopupItems[] = {
    I("Edit Text", 'E', "Ctrl<Key>e", "Ctrl+E", "Place node into editor", PrjCmdEditText),
    I("Print Text", 'n', nullptr, nullptr, "Print text", cmdPrint),
    I("Make Node", 'k', "<Key>F4", "F4", "Make current node", PrjMakeNodeOnly), SEP(),
    I("Remove", 'R', "<Key>osfDelete", "Delete", "Remove nodes from working files desktop", cmdOperation<0>),
    I("Rename", 'm', nullptr, nullptr, "Rename node", PrjMenuRename), SEP(),
    I("Collect Includes", 'I', "Ctrl<Key>i", "Ctrl+I", "Collect includes for current node", PrjMenuCollectIncludes),
    I("Collect Tags", 'g', nullptr, nullptr, "Collect tags for current source", PrjMenuCollectTags),
    I("Touch", 'T', nullptr, nullptr, "Touch project node", cmdOperation<2>),
    I("Diff/Merge Tool", 'D', "Alt<Key>d", "Alt+D", "Run Diff/Merge tool for current node", cmdDiffTool),
    I("Terminal", 'a', nullptr, nullptr, "Launch Terminal Emulator in the current node directory", PrjMenuTerminal), SEP(),
    I("Properties...", 'P', nullptr, nullptr, nullptr, nullptr, propsDesk), END()};

XjtMenuItem diskCreateItems[] = {
    I("Project Source", 'S', "<Key>osfInsert", "Insert",
      "Create source or include file in the current directory and add it to dependency tree", cmdDiskCreate),
    I("Directory", 'D', nullptr, nullptr, "Create directory in the current directory", cmdDiskCreate),
    I("File", 'F', nullptr, nullptr, "Create regular file in the current directory", cmdDiskCreate), END()};

// PrjMenuMapped leaves these items alone except for the Info Mode label, because its rules need a
// project node. The commands themselves therefore cope with a view that has nothing selected.
XjtMenuItem diskPopupItems[] = {
    I("Create...", 'C', nullptr, nullptr, nullptr, nullptr, diskCreateItems), SEP(),
    I("Update", 'U', nullptr, nullptr, "Rescan current directory", PrjMenuDiskUpdate),
    I("Info Mode", 'I', nullptr, nullptr, "Change current directory view mode", PrjMenuDiskInfoMode),
    I("Filter", 'F', nullptr, nullptr, "Change filter pattern", PrjMenuDiskFilter),
    I("Orientation", 'O', nullptr, nullptr, "Change panels orientation", PrjMenuDiskOrientation), SEP(),
    I("Edit...", 'E', "Ctrl<Key>e", "Ctrl+E", "Edit file", cmdOperation<4>),
    I("View...", 'V', "Ctrl<Key>v", "Ctrl+V", "View file", cmdOperation<5>),
    I("Print...", 'n', nullptr, nullptr, "Print file", cmdOperation<6>),
    I("Touch...", 'T', nullptr, nullptr, "Touch file", cmdOperation<2>),
    I("Rename...", 'm', nullptr, nullptr, "Rename file", PrjMenuRename),
    I("Remove...", 'R', "<Key>osfDelete", "Delete", "Remove disk entry", cmdOperation<0>),
    I("Terminal", 'a', nullptr, nullptr, "Launch Terminal Emulator in the current node directory", PrjMenuTerminal), SEP(),
    I("Properties...", 'P', "Alt<Key>i", "Alt+I", "Edit/view disk entry properties", cmdProperties), END()};

XjtMenu menuBar = {XjtMENU_BAR, nullptr, 0, 0, 0, 0, barItems};

void copyProperties()
{
    // The copying is done once for the process. A second run would overwrite the widgets and
    // closures already stored in the four copies with the template's empty fields.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (XjtMenuItem *copy : {propsActions, propsFile, propsFolder, propsDesk})
        for (int i = 0; i < 9; i++)
            copy[i] = propertiesTemplate[i];
}

void forgetPending(Widget w, XtPointer, XtPointer)
{
    // Both records go with the widget, or an item created later at the same address would be taken
    // for one without command and stay insensitive.
    pendingItems.erase(w);
    wantedSensitivity.erase(w);
}

// Marks the items made from ITEMS that have no command yet.
void markPending(XjtMenuItem *items)
{
    for (int i = 0; items && items[i].name; i++) {
        XjtMenuItem &item = items[i];
        // Items of a submenu that was not created have no widget. The function has to run directly
        // after XjtCreateMenu, while the records still hold the widgets of that menu.
        if (!item.widget)
            continue;
        // A cascade has no procedure of its own, so it is not pending; its items are looked at
        // instead.
        if (item.submenu) {
            markPending(item.submenu);
            continue;
        }
        if (!*item.name || item.procedure)
            continue;
        // Pulldown items without procedure are made insensitive at once and remembered, so that
        // PrjSensitizeMenu, which enables the rest after each unmap, passes them over.
        XtSetSensitive(item.widget, False);
        pendingItems.insert(item.widget);
        XtAddCallback(item.widget, XmNdestroyCallback, forgetPending, nullptr);
    }
}

Widget submenuOf(Widget cascade)
{
    // Handles both the widget and the gadget form of a cascade, and gives null for null or for any
    // other item. Callers can therefore nest it with PrjFindMenuItem without a test in between.
    Widget sub = nullptr;
    if (cascade && (XmIsCascadeButton(cascade) || XmIsCascadeButtonGadget(cascade)))
        XtVaGetValues(cascade, XmNsubMenuId, &sub, nullptr);
    return sub;
}

// Sets W's sensitivity as the rules want it; items without command stay
// insensitive.
void setSensitive(Widget w, bool on)
{
    // The wish is stored apart from the result, because a pending item stays grey even when the
    // rules would allow it. W must be a widget: callers pass what PrjFindMenuItem returns without
    // a test, so the labels they ask for have to remain in the tables.
    wantedSensitivity[w] = on;
    XtSetSensitive(w, on && !pendingItems.count(w));
}

Widget popupMenuOf(Widget created)
{
    // XjtCreateMenu returns the row column of a popup.
    return created;
}

Widget createPopup(ProjectWindow *window, Widget parent, XjtMenuItem *items)
{
    copyProperties();
    // The tables are static and serve the popups of every window, so the closure is set to this
    // window right before the widgets are made from them.
    XjtMenuItemsSetClosure(items, window);
    XjtMenu popup = {XjtMENU_POPUP, nullptr, 0, 0, 0, 0, items};
    Widget menu = popupMenuOf(XjtCreateMenu(parent, &popup));
    markPending(items);
    XtAddCallback(menu, XmNmapCallback, PrjMenuMapped, window);
    // The items are enabled again when the popup closes, so that their accelerators are not held
    // back by the rules for the last node.
    XtAddCallback(menu, XmNunmapCallback, PrjSensitizeMenu, nullptr);
    // A view can be destroyed between the unmap and the work procedure; postedPopup must not keep
    // the dead menu, since clearPosted looks into that widget.
    XtAddCallback(menu, XmNdestroyCallback, [](Widget m, XtPointer, XtPointer) {
        if (postedPopup == m)
            postedPopup = nullptr;
    }, nullptr);
    return menu;
}

bool startsWith(const char *text, const char *prefix)
{
    return !strncmp(text, prefix, strlen(prefix));
}

} // namespace

// ---- public -----------------------------------------------------------------

Widget PrjFindMenuItem(Widget menu, const char *label)
{
    // Null is accepted because the menu often comes straight from submenuOf. The direct children
    // are all compared before any cascade is entered, so an item of the menu itself wins over one
    // with the same name deeper down.
    if (!menu)
        return nullptr;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; i++)
        if (!strcmp(XtName(children[i]), label))
            return children[i];
    for (Cardinal i = 0; i < count; i++)
        if (Widget found = PrjFindMenuItem(submenuOf(children[i]), label))
            return found;
    return nullptr;
}

Boolean PrjMenuItemWanted(Widget item)
{
    // An item the rules have not judged yet reports its present sensitivity. For a pending item
    // the answer may be true although the widget is grey.
    auto it = wantedSensitivity.find(item);
    return it == wantedSensitivity.end() ? XtIsSensitive(item) : it->second;
}

Boolean PrjMenuItemPending(Widget item)
{
    return pendingItems.count(item) != 0;
}

NodeItem *PrjGetCurrentNode(ProjectWindow *window)
{
    Widget view = window->w.currentView;
    // While the desk is the current view, its selection alone counts: with nothing selected the
    // result is null and the tree is not asked. In other views the tree's selection comes first
    // and the window's last current node serves when there is none.
    if (view && view == window->w.desk) {
        l_node *item = XmPrjDeskGetSelectedItem(view);
        auto *node = static_cast<NodeItem *>(item ? XmPrjDeskGetClientDataFromItem(item) : nullptr);
        return node && node->self == node ? node : nullptr;
    }
    if (window->w.tree) {
        NodeItem *node = PrjNodeOfItem(XmPrjTreeGetSelectedItem(window->w.tree));
        if (node)
            return node;
    }
    return window->currentNode && window->currentNode->self == window->currentNode ? window->currentNode : nullptr;
}

Widget PrjCreateMenuBar(Widget parent, ProjectWindow *window)
{
    copyProperties();
    XjtMenuItemsSetClosure(barItems, window);
    // Each table of a submenu is listed, since the records of barItems refer to them only by
    // pointer. propsActions must have been filled by copyProperties before this.
    for (XjtMenuItem *items : {fileItems, sortItems, viewItems, newItems, removeItems, terminalItems, propsActions,
                               actionsItems, buildItems, rcItems, optionsItems, logItems, logViewItems,
                               logSignalItems, logNavigationItems, helpItems})
        XjtMenuItemsSetClosure(items, window);
    Widget bar = XjtCreateMenu(parent, &menuBar);
    // Done before any popup is made, because removeItems is used again there and its records then
    // hold the popup's widgets.
    markPending(barItems);
    window->w.menuBar = bar;
    window->w.fileMenu = submenuOf(barItems[0].widget);
    window->w.viewMenu = submenuOf(barItems[1].widget);
    window->w.actionsMenu = submenuOf(barItems[2].widget);
    window->w.buildMenu = submenuOf(barItems[3].widget);
    window->w.rcCascade = barItems[4].widget;
    window->w.rcMenu = submenuOf(barItems[4].widget);
    window->w.logCascade = barItems[6].widget;
    // The log's own sensitivity rules for its pulldown and the View cascade.
    Widget logMenu = submenuOf(window->w.logCascade);
    for (Widget menu : {logMenu, submenuOf(PrjFindMenuItem(logMenu, "View"))})
        XtAddCallback(menu, XmNmapCallback, logMenuMapped, window);
    // The number of built-in children is noted before recent targets are added. It is the index of
    // the separator in front of them, and the buttons begin one after it; with nine built-in
    // children the separator is child 9 and the first button child 10.
    XtVaGetValues(window->w.fileMenu, XmNnumChildren, &window->w.fileMenuChildren, nullptr);
    for (Widget menu : {window->w.fileMenu, window->w.viewMenu, window->w.actionsMenu, window->w.rcMenu}) {
        XtAddCallback(menu, XmNmapCallback, PrjMenuMapped, window);
        // The two unmap callbacks work together: this one makes the accelerators usable again, the
        // next one removes the node, so that a later accelerator acts on the node current at that
        // time. A node given by PrjSetMenuNode is left for the command it was meant for.
        XtAddCallback(menu, XmNunmapCallback, PrjSensitizeMenu, nullptr);
        // The node the menu was shown for is no command's node later on.
        XtAddCallback(menu, XmNunmapCallback, [](Widget m, XtPointer, XtPointer) {
            if (!givenNodeMenus.count(m))
                XtVaSetValues(m, XmNuserData, nullptr, nullptr);
        }, nullptr);
    }
    // Without a back end the revision-control menu has nothing to act on.
    XtVaSetValues(window->w.rcCascade, XmNsubMenuId, nullptr, nullptr);
    // The pulldown detached above is still known as w.rcMenu. PrjUpdateRcMenu attaches it again
    // and sets the sensitivity when the node shown has a back end.
    XtSetSensitive(window->w.rcCascade, False);
    // The log's own menu comes with the log window's menus.
    XtSetSensitive(window->w.logCascade, False);
    // The Window menu lists the registry of this process's windows and is
    // rebuilt whenever the registry's property on the root window changes.
    XjtListWindowsInMenu(barItems[7].widget);
    return bar;
}

void PrjSensitizeMenu(Widget menu, XtPointer, XtPointer)
{
    WidgetList children = nullptr;
    Cardinal count = 0;
    // An insensitive Motif button ignores its accelerator too. If the rules for the last node
    // stayed in force after the menu closed, they would block the shortcuts for the next node. The
    // wishes in wantedSensitivity are left as they were.
    XtSetSensitive(menu, True);
    XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; i++) {
        XtSetSensitive(children[i], !pendingItems.count(children[i]));
        // Submenus are included, since the rules also switch items inside cascades, such as those
        // for sorting and build actions.
        if (Widget sub = submenuOf(children[i]))
            PrjSensitizeMenu(sub, nullptr, nullptr);
    }
}

void PrjSetInfoModeLabel(ProjectWindow *, Widget menu, Widget disk)
{
    // The two menus use different names for this item, and the one that is found also tells which
    // wording fits. Just the label string is changed; the widget keeps its name, so the search
    // works again at the next mapping.
    Widget item = PrjFindMenuItem(menu, "Disk Info Mode");
    bool viewMenu = item != nullptr;
    if (!item)
        item = PrjFindMenuItem(menu, "Info Mode");
    if (!item || !disk)
        return;
    bool full = PrjDiskViewRepresentation(disk) == 3;
    // The text names the mode the command would switch to, not the present one: a view in full
    // mode offers "Brief Info".
    const char *text = viewMenu ? (full ? "Disk Brief Info" : "Disk Full Info") : (full ? "Brief Info" : "Full Info");
    XmString label = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(item, XmNlabelString, label, nullptr);
    XmStringFree(label);
    setSensitive(item, true);
}

void PrjSetIconsLabel(ProjectWindow *window)
{
    Widget item = PrjFindMenuItem(window->w.viewMenu, "Icons");
    if (!item)
        return;
    // As with the info mode, the label offers the other state: small icons now give "Large Icons".
    // The widget's name stays "Icons".
    XmString label = XmStringCreateLocalized(
        const_cast<char *>(window->view->smallIcons ? "Large Icons" : "Small Icons"));
    XtVaSetValues(item, XmNlabelString, label, nullptr);
    XmStringFree(label);
}

static void setToggle(Widget menu, const char *label, bool sensitive, bool on)
{
    Widget w = PrjFindMenuItem(menu, label);
    if (!w)
        return;
    setSensitive(w, sensitive);
    XtVaSetValues(w, XmNindicatorType, XmONE_OF_MANY, XmNvisibleWhenOff, False, nullptr);
    // The False for notification matters: with True, showing the menu would run PrjMenuSort and
    // sort the tree again.
    XmToggleButtonSetState(w, on, False);
}

static void mapViewMenu(ProjectWindow *window, Widget menu, NodeItem *node)
{
    Widget view = window->w.currentView;
    if (!view)
        return;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // Everything but "Icons" and the separators is switched off first, and the branches below turn
    // on what the kind of view allows. A desk as current view therefore leaves "Icons" alone
    // available.
    for (Cardinal i = 0; i < count; i++)
        if (strcmp(XtName(children[i]), "Icons") && !XmIsSeparator(children[i]) &&
            !XmIsSeparatorGadget(children[i]))
            setSensitive(children[i], false);
    bool isTree = XtIsSubclass(view, xmPrjTreeWidgetClass) && PrjWindowOfWidget(view) == window;
    bool isDisk = XtIsSubclass(view, xmFileSelectionDeskWidgetClass);
    if (isTree) {
        int clones = 0;
        XtVaGetValues(window->w.tree, XmNnumClones, &clones, nullptr);
        // Here the item is allowed for a clone. The block on view areas further down can still
        // allow it for the window's own tree, when that lies in an area other than the first.
        setSensitive(PrjFindMenuItem(menu, "Remove Current View"), clones > 0 && view != window->w.tree);
        Widget sort = PrjFindMenuItem(menu, "Sort");
        setSensitive(sort, true);
        Widget sortMenu = submenuOf(sort);
        NodeItem *physical = nullptr;
        for (NodeItem *n : {node, PrjNodeGetParent(node)})
            if (n && n->kind == PRJ_NODE_FOLDER && n->folderKind == 'E' && !physical)
                physical = n;
        int kind = window->view->treeSortKind, descending = window->view->treeSortDescending;
        if (physical) {
            // A folder without properties of its own shows by name and ascending, the same
            // defaults PrjMenuSort starts from when it creates them.
            kind = physical->properties ? physical->properties->sortKind : 1;
            descending = physical->properties ? physical->properties->sortDescending : 0;
        }
        // With kind 2 and descending 1, "By Type" and "Descending" are marked. Kind 0 makes both
        // directions insensitive, as an unsorted tree has none, and a physical folder cannot be
        // unsorted.
        setToggle(sortMenu, "Unsort", !physical, kind == 0);
        setToggle(sortMenu, "By Name", true, kind == 1);
        setToggle(sortMenu, "By Type", true, kind == 2);
        setToggle(sortMenu, "Ascending", kind != 0, descending == 0);
        setToggle(sortMenu, "Descending", kind != 0, descending == 1);
        setSensitive(PrjFindMenuItem(menu, "Split Dependency Tree"), true);
        Widget page = XtParent(XtParent(view));
        setSensitive(PrjFindMenuItem(menu, "Unsplit Dependency Tree"), XjtGetPanedWindowPanesCount(page, True) > 1);
    } else if (isDisk) {
        PrjSetInfoModeLabel(window, menu, view);
        setSensitive(PrjFindMenuItem(menu, "Disk Filter"), true);
        setSensitive(PrjFindMenuItem(menu, "Disk Panels Orientation"), true);
    }
    if (isTree || isDisk) {
        setSensitive(PrjFindMenuItem(menu, "Add New View"), true);
        WidgetList panes = nullptr;
        int paneCount = XjtGetPanedWindowPanes(window->w.viewsPane, &panes, True);
        if (paneCount > 1) {
            Widget folder = PrjFindFolderWidget(view);
            // The first view area is not offered for removal. The widget compared is the folder
            // around the view, because the panes are those folders and not the views in them.
            if (folder && folder != panes[0])
                setSensitive(PrjFindMenuItem(menu, "Remove Current View"), true);
            setSensitive(PrjFindMenuItem(menu, "Change Orientation"), true);
        }
        XtFree(reinterpret_cast<char *>(panes));
    }
}

void PrjMenuMapped(Widget menu, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window)
        return;
    XtPointer data = nullptr;
    XtVaGetValues(menu, XmNuserData, &data, nullptr);
    auto *node = static_cast<NodeItem *>(data);
    bool popup = false;
    {
        unsigned char type = 0;
        XtVaGetValues(menu, XmNrowColumnType, &type, nullptr);
        popup = type == XmMENU_POPUP;
    }
    // A popup keeps the node post() gave it. A pulldown takes the current node each time and
    // stores it as its user data, so a command chosen from it acts on the very node its
    // sensitivities were set for.
    if (!popup || !node || node->self != node) {
        node = popup && node && node->self == node ? node : PrjGetCurrentNode(window);
        if (!popup)
            setMenuNode(menu, node);
    }
    // A disk popup: its menu shell's parent is the disk view.
    Widget owner = popup && XtParent(menu) ? XtParent(XtParent(menu)) : nullptr;
    // The entry in a disk popup is a transient node or none at all, and the rules below are about
    // nodes of the project, so they are skipped.
    if (owner && XtIsSubclass(owner, xmFileSelectionDeskWidgetClass)) {
        PrjSetInfoModeLabel(window, menu, owner);
        return;
    }
    bool isFile = node && node->kind == PRJ_NODE_FILE;
    bool isMakefileFolder = node && node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M';
    // Having text is asked only of files and folders of kind 'M', which behave like a file here;
    // the same pair gets the file popup in PrjTreePopupMenu.
    bool textNode = (isFile || isMakefileFolder) && (node->flags & PRJ_NODE_HAS_TEXT);
    NodeItem *parent = PrjNodeGetParent(node);
    // A folder of any kind but 0 counts, and so does a node directly below one, since a rescan
    // started there has a folder to work on.
    bool inPhysical = node && ((node->kind == PRJ_NODE_FOLDER && node->folderKind != 0) ||
                               (parent && parent->kind == PRJ_NODE_FOLDER && parent->folderKind != 0));
    bool special = node && (node == window->rootNode || node == window->includesNode);
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // As an example, a macro in a folder of kind 0 keeps the Remove and Touch items, while the
    // text items, the rescans and Properties go grey, because textNode and inPhysical are false
    // and macros are excluded from Properties.
    for (Cardinal i = 0; i < count; i++) {
        Widget item = children[i];
        if (XmIsSeparator(item) || XmIsSeparatorGadget(item))
            continue;
        const char *label = XtName(item);
        // In the "File" menu one item depends on the project: "Merge" needs an exported makefile.
        // The buttons of recent targets pass through here untouched.
        if (menu == window->w.fileMenu) {
            if (!strcmp(label, "Merge"))
                setSensitive(item, window->exportTarget > 0);
            continue;
        }
        if (menu == window->w.actionsMenu && !strcasecmp(label, "Terminal")) {
            setSensitive(item, true);
            // The terminal items are allowed without a node; those for the working directories
            // need a model that uses them. This is the one rule in the loop placed before the node
            // test for that reason.
            bool working = window->model && PdbUsesWorkingDir(window->model);
            Widget sub = submenuOf(item);
            setSensitive(PrjFindMenuItem(sub, "Working Root"), working);
            setSensitive(PrjFindMenuItem(sub, "Working Node"), working);
            continue;
        }
        if (menu == window->w.rcMenu)
            continue; // set by the front end below
        if (!node)
            continue;
        // Prefixes are compared, so "Remove", "Remove..." and "Touch..." need no entries of their
        // own. The root and the includes folder are part of each project's frame and cannot be
        // removed or touched.
        if (startsWith(label, "Remove") || startsWith(label, "Touch"))
            setSensitive(item, !special);
        else if (!strcmp(label, "Edit Text") || !strcmp(label, "View Text") || !strcmp(label, "Print Text") ||
                 !strcmp(label, "Collect Includes") || !strcmp(label, "Diff/Merge Tool"))
            setSensitive(item, textNode);
        else if (startsWith(label, "Rescan Folder"))
            setSensitive(item, inPhysical);
        else if (startsWith(label, "Collect Tags"))
            setSensitive(item, node->kind == PRJ_NODE_FOLDER || node->kind == PRJ_NODE_FILE);
        else if (startsWith(label, "Properties")) {
            bool on = !((node->kind == PRJ_NODE_FOLDER && node->folderKind == 0) || node->kind == PRJ_NODE_MACRO);
            setSensitive(item, on);
            // The submenu's items are judged only when the cascade itself can be opened. Build,
            // exec and debug pages belong to files, and the revision page needs revision
            // information on the node.
            if (Widget sub = on ? submenuOf(item) : nullptr) {
                for (const char *name : {"Build Actions...", "Exec Actions...", "Debug Actions..."})
                    setSensitive(PrjFindMenuItem(sub, name), isFile);
                setSensitive(PrjFindMenuItem(sub, "Revision Control..."), PrjNodeGetRcInfo(node) != nullptr);
            }
        }
    }
    if (node && menu == window->w.viewMenu)
        mapViewMenu(window, menu, node);
    if (menu == window->w.rcMenu && prjRcProcs.mapMenu)
        prjRcProcs.mapMenu(window, menu, node);
    // Runs after the loop, and also without a node, so that Rename goes grey when there is no
    // front end to carry it out.
    if (menu == window->w.actionsMenu)
        setSensitive(PrjFindMenuItem(menu, "Rename"), node && node->kind == PRJ_NODE_FILE && prjRcProcs.command);
}

// ---- popups -----------------------------------------------------------------

// The popup's node served its command: later commands of its items (their
// accelerators) act on the current pane's node.
static Boolean clearPosted(XtPointer)
{
    // Runs when the event queue is empty, by which time the item's command has read the node. The
    // menu may have been destroyed meanwhile, so its state is tested before the user data is
    // cleared.
    if (postedPopup && !postedPopup->core.being_destroyed)
        XtVaSetValues(postedPopup, XmNuserData, nullptr, nullptr);
    postedPopup = nullptr;
    // True removes the work procedure; it would otherwise run again and again while the program is
    // idle.
    return True;
}

static void popupUnmapped(Widget menu, XtPointer closure, XtPointer)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    PrjSensitizeMenu(menu, nullptr, nullptr);
    if (PrjCheckWindowRecord(window, False) && window->w.tree)
        XmPrjTreeUnhighlight(window->w.tree);
    // The node is not cleared here, because the unmap comes before the item's activate callback;
    // clearing it now would make the command act on the current node instead of the one under the
    // pointer.
    XtAppAddWorkProc(XtWidgetToApplicationContext(menu), clearPosted, nullptr);
}

void PrjCreateTreePopups(ProjectWindow *window, Widget tree)
{
    Widget file = createPopup(window, tree, filePopupItems);
    Widget folder = createPopup(window, tree, folderPopupItems);
    for (Widget menu : {file, folder})
        XtAddCallback(menu, XmNunmapCallback, popupUnmapped, window);
    // The menus are registered for this tree, clone or original, and PrjTreePopupMenu finds them
    // there by the view it was called in. The window remembers just the first file popup.
    PrjRegisterViewPopups(window, tree, file, folder);
    if (!window->w.treePopup)
        window->w.treePopup = file;
}

void PrjCreateDeskPopup(ProjectWindow *window, Widget desk)
{
    Widget menu = createPopup(window, desk, deskPopupItems);
    XtAddCallback(menu, XmNunmapCallback, popupUnmapped, window);
    PrjRegisterViewPopups(window, desk, menu, nullptr);
    if (!window->w.deskPopup)
        window->w.deskPopup = menu;
}

// The disk entry under the pointer when a disk popup was posted: a
// transient node, freed one main-loop turn after the popup unmapped (its
// commands run after the unmap).
static struct {
    // The menu this entry was posted with, and the pane where it is highlighted. Both are dropped
    // when the menu is destroyed, while the node stays until it is freed.
    Widget menu, pane;
    // Owned here until a command takes it through PrjCollectDiskNodes, which sets it to null so
    // that it is not freed twice.
    NodeItem *node;
} diskTransient;

static void dropDiskTransient()
{
    // The menu's user data still names the node, so it is cleared before the node is freed; a
    // later command of the menu would otherwise read a dead record.
    if (diskTransient.menu && !diskTransient.menu->core.being_destroyed)
        XtVaSetValues(diskTransient.menu, XmNuserData, nullptr, nullptr);
    PrjFreeNode(diskTransient.node);
    diskTransient = {};
}

static Boolean freeDiskTransient(XtPointer)
{
    // The window is reached through the node. When a command has taken the node over, there is no
    // window here and the remaining state is simply reset.
    ProjectWindow *window = diskTransient.node ? diskTransient.node->window : nullptr;
    if (window && PrjCheckWindowRecord(window, False) && window->w.diskPopup == diskTransient.menu)
        window->w.diskPopup = nullptr;
    dropDiskTransient();
    postedPopup = nullptr;
    return True;
}

static void diskPopupUnmapped(Widget menu, XtPointer, XtPointer)
{
    // Another disk popup may have been posted since; its entry must survive, so an unmap of any
    // other menu is ignored.
    if (diskTransient.menu != menu)
        return;
    if (diskTransient.pane && !diskTransient.pane->core.being_destroyed)
        XmFileSelectionDeskUnhighlight(diskTransient.pane);
    diskTransient.pane = nullptr;
    XtAppAddWorkProc(XtWidgetToApplicationContext(menu), freeDiskTransient, nullptr);
}

static void diskPopupDestroyed(Widget menu, XtPointer, XtPointer)
{
    // The node is left for the work procedure or for the next posting to free. Just the widget
    // pointers go, as they are dead from now on.
    if (diskTransient.menu == menu) {
        diskTransient.menu = nullptr;
        diskTransient.pane = nullptr;
    }
}

Widget PrjCreateDiskPopup(ProjectWindow *window, Widget disk)
{
    Widget menu = createPopup(window, disk, diskPopupItems);
    XtAddCallback(menu, XmNunmapCallback, diskPopupUnmapped, nullptr);
    XtAddCallback(menu, XmNdestroyCallback, diskPopupDestroyed, nullptr);
    PrjRegisterViewPopups(window, disk, menu, nullptr);
    window->w.diskPopup = menu;
    return menu;
}

static void post(Widget menu, NodeItem *node, XEvent *event, Widget pane)
{
    // The node has to be in place before XtManageChild, because showing the popup runs
    // PrjMenuMapped, which reads it to set the sensitivities. A null node is stored as well, to
    // replace one from an earlier posting.
    setMenuNode(menu, node);
    // A mark left by PrjSetMenuNode would send PrjMenuTarget into the branch for given nodes, and
    // the pane of this posting would be lost.
    givenNodeMenus.erase(menu);
    postedPopup = menu;
    postedPane = pane;
    postedWindow = PrjWindowOfWidget(pane);
    // The event holds a place for a button press alone; when a key posts the popup, the menu keeps
    // its own position.
    if (event && event->type == ButtonPress)
        XmMenuPosition(menu, &event->xbutton);
    XtManageChild(menu);
}

void PrjTreePopupMenu(Widget w, XEvent *event, String *, Cardinal *)
{
    ProjectWindow *window = PrjWindowOfWidget(w);
    if (!window)
        return;
    NodeItem *node = nullptr;
    if (event && event->type == ButtonPress)
        node = PrjNodeOfItem(XmPrjTreeWhichNode(62, event->xbutton.x, event->xbutton.y, w));
    // Reached for a key, or for a press beside every node: the selected node then gets the popup.
    if (!node)
        node = PrjNodeOfItem(XmPrjTreeGetSelectedItem(w));
    if (!node)
        return;
    Widget filePopup = nullptr, folderPopup = nullptr;
    if (!PrjViewPopups(window, w, &filePopup, &folderPopup))
        return;
    bool fileLike = node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M');
    window->w.previousView = window->w.currentView;
    // The view itself, possibly a clone, becomes current, while post() is given the mother.
    // Commands about views thus see the clone, and commands about nodes see the window's tree.
    window->w.currentView = w;
    XmPrjTreeHighlight(w, node->treeItem);
    Widget menu = fileLike ? filePopup : folderPopup;
    // The back end's items depend on the node and are exchanged before the popup is shown, so that
    // PrjMenuMapped finds the final set of children.
    PrjAddRcMenuItems(node, menu);
    post(menu, node, event, motherOf(w));
}

void PrjDeskPopupMenu(Widget w, XEvent *event, String *, Cardinal *)
{
    ProjectWindow *window = PrjWindowOfWidget(w);
    if (!window)
        return;
    NodeItem *node = nullptr;
    if (event && event->type == ButtonPress)
        node = static_cast<NodeItem *>(XmPrjDeskWhichItem(w, event->xbutton.x, event->xbutton.y));
    if (!node) {
        l_node *item = XmPrjDeskGetSelectedItem(w);
        node = static_cast<NodeItem *>(item ? XmPrjDeskGetClientDataFromItem(item) : nullptr);
    }
    Widget menu = nullptr, unused = nullptr;
    // The test on self comes before the popup lookup since the client data is not checked by the
    // desk. An invalid node posts nothing and leaves the current view as it was.
    if (!node || node->self != node || !PrjViewPopups(window, w, &menu, &unused))
        return;
    window->w.currentView = w;
    PrjAddRcMenuItems(node, menu);
    post(menu, node, event, window->w.desk);
}

void PrjFileDeskPopupMenu(Widget w, XEvent *event, String *, Cardinal *)
{
    Widget disk = XtIsSubclass(w, xmFileSelectionDeskWidgetClass) ? w : XmFindFileSelectionDeskByChild(w);
    ProjectWindow *window = disk ? PrjWindowOfWidget(disk) : nullptr;
    Widget menu = nullptr, unused = nullptr;
    if (!window || !PrjViewPopups(window, disk, &menu, &unused) || !menu)
        return;
    // The entry of an earlier posting may still wait for its work procedure. It is freed now,
    // because the single record is about to be filled again.
    dropDiskTransient();
    window->w.diskPopup = menu;
    if (window->w.currentView != disk)
        window->w.previousView = window->w.currentView;
    window->w.currentView = disk;
    NodeItem *node = nullptr;
    Widget pane = nullptr;
    if (event && event->type == ButtonPress) {
        Position x = 0, y = 0;
        // The event's own x and y are relative to the widget that got the press, which may be a
        // child of the view. The view's root position is subtracted instead: with the view at
        // (100, 50) and a press at root (130, 90) the entry is looked up at (30, 40).
        XtTranslateCoords(disk, 0, 0, &x, &y);
        if (char *path = XmFileSelectionDeskGetItemByXY(disk, Position(event->xbutton.x_root - x),
                                                        Position(event->xbutton.y_root - y), True, &pane)) {
            node = PrjNewNodeItem(window, PRJ_NODE_TRANSIENT, 0);
            // The node takes over the returned path, which is therefore not freed here. Over an
            // empty place there is no node, and the popup is posted with null.
            node->path = path;
        }
    }
    diskTransient = {menu, node ? pane : nullptr, node};
    post(menu, node, event, disk);
}

// ---- recent make targets ----------------------------------------------------

static std::vector<Widget> recentButtons(ProjectWindow *window)
{
    std::vector<Widget> buttons;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(window->w.fileMenu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // Starts one behind the separator. Widgets already marked for destruction are passed over,
    // since XtDestroyWidget called during event handling leaves them among the children until the
    // handling is done.
    for (Cardinal i = Cardinal(window->w.fileMenuChildren) + 1; i < count; i++)
        if (!children[i]->core.being_destroyed)
            buttons.push_back(children[i]);
    return buttons;
}

static Widget recentSeparator(ProjectWindow *window)
{
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(window->w.fileMenu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // The separator is the first child after the built-in ones. The count is tested first, because
    // without recent targets that index lies behind the end of the list.
    return count > Cardinal(window->w.fileMenuChildren) && !children[window->w.fileMenuChildren]->core.being_destroyed
               ? children[window->w.fileMenuChildren]
               : nullptr;
}

static NodeItem *buttonNode(Widget button)
{
    XtPointer data = nullptr;
    XtVaGetValues(button, XmNuserData, &data, nullptr);
    return static_cast<NodeItem *>(data);
}

static void recentActivate(Widget button, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    NodeItem *node = buttonNode(button);
    if (window && PrjCheckNodeRecord(node, True)) {
        // While this flag is set PrjAddRecentTarget returns at once. Without it the make would
        // rebuild the list and destroy this button during its own callback; it also keeps the
        // order of the list when a target is made from it.
        window->closing |= PRJ_FROM_RECENT_LIST;
        PrjMakeNode(nullptr, window->w.shell, node, window);
        window->closing &= ~PRJ_FROM_RECENT_LIST;
    }
}

static void recentArm(Widget button, XtPointer closure, XtPointer)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    NodeItem *node = buttonNode(button);
    if (!node || node->self != node)
        return;
    char text[PRJ_PATH_MAX + 32];
    snprintf(text, sizeof text, "Make %s `%s'.", PdbIdKind(node->modelId) == PDB_KIND_TARGET ? "target" : "node",
             node->label ? node->label : "");
    PrjSetStatusText(text, window);
}

static void recentDisarm(Widget, XtPointer closure, XtPointer)
{
    PrjSetStatusText(nullptr, static_cast<ProjectWindow *>(closure));
}

void PrjRecentTargetsFill(ProjectWindow *window, NodeItem **nodes, int count)
{
    // Nine is the upper bound because the number doubles as the mnemonic, a single key from '1' to
    // '9'. A larger prjRecentLimit has no further effect.
    int limit = prjRecentLimit > 9 ? 9 : prjRecentLimit;
    int number = 0;
    std::vector<std::string> labels;
    // Numbers are given to the labels that remain, not to the positions: nodes labelled a, b, a, c
    // become "1. a", "2. b" and "3. c". Buttons already in the menu are not removed here, so the
    // caller clears them first.
    for (int i = 0; i < count && number < limit; i++) {
        std::string label = nodes[i]->label ? nodes[i]->label : "";
        bool seen = false;
        for (const std::string &l : labels)
            seen = seen || l == label;
        if (seen)
            continue;
        labels.push_back(label);
        number++;
        char text[PRJ_PATH_MAX + 16];
        snprintf(text, sizeof text, "%d. %s", number, label.c_str());
        XmString s = XmStringCreateLocalized(text);
        Widget button = XtVaCreateManagedWidget("recentTarget", xmPushButtonWidgetClass, window->w.fileMenu,
                                                XmNlabelString, s, XmNmnemonic, (KeySym)('0' + number), XmNuserData,
                                                nodes[i], nullptr);
        XmStringFree(s);
        XtAddCallback(button, XmNactivateCallback, recentActivate, window);
        XtAddCallback(button, XmNarmCallback, recentArm, window);
        XtAddCallback(button, XmNdisarmCallback, recentDisarm, window);
    }
}

void PrjAddRecentTarget(NodeItem *node)
{
    ProjectWindow *window = node ? node->window : nullptr;
    if (!window || !window->w.fileMenu || (window->closing & PRJ_FROM_RECENT_LIST))
        return;
    // The nodes live in the buttons' user data and nowhere else, so they are collected before the
    // buttons are destroyed below.
    std::vector<Widget> buttons = recentButtons(window);
    if (buttons.empty() && !recentSeparator(window))
        XtVaCreateManagedWidget("recentSeparator", xmSeparatorWidgetClass, window->w.fileMenu, nullptr);
    // The new node goes first and the others keep their order, so the list runs from the latest to
    // the oldest and the limit in PrjRecentTargetsFill cuts off the oldest.
    std::vector<NodeItem *> nodes = {node};
    for (Widget b : buttons) {
        NodeItem *n = buttonNode(b);
        if (n != node && n && n->self == n)
            nodes.push_back(n);
    }
    for (Widget b : buttons)
        XtDestroyWidget(b);
    // The older entry with the same label goes.
    std::vector<NodeItem *> unique;
    // Since the new node is at the front, an older node of the same label is the one dropped.
    // Adding a second node labelled "app" to app, lib gives the new app followed by lib.
    for (NodeItem *n : nodes) {
        bool dup = false;
        for (NodeItem *u : unique)
            dup = dup || (u->label && n->label && !strcmp(u->label, n->label));
        if (!dup)
            unique.push_back(n);
    }
    PrjRecentTargetsFill(window, unique.data(), int(unique.size()));
}

void PrjForgetMenuNode(NodeItem *node)
{
    // Goes over the menus that ever had a node and clears those naming NODE, so that no menu hands
    // out a freed record. The menus stay in the set, as they will get other nodes. The buttons of
    // recent targets are not in it; PrjRemoveRecentTarget deals with them.
    for (Widget menu : nodeMenus) {
        XtPointer data = nullptr;
        XtVaGetValues(menu, XmNuserData, &data, nullptr);
        if (data == node)
            XtVaSetValues(menu, XmNuserData, nullptr, nullptr);
    }
}

void PrjRemoveRecentTarget(NodeItem *node)
{
    ProjectWindow *window = node ? node->window : nullptr;
    if (!window || !window->w.fileMenu || window->w.fileMenu->core.being_destroyed)
        return;
    // A copy of the button list, so that destroying one of them does not disturb the loop.
    std::vector<Widget> buttons = recentButtons(window);
    bool found = false;
    int number = 0;
    for (Widget b : buttons) {
        if (buttonNode(b) == node) {
            XtDestroyWidget(b);
            found = true;
            continue;
        }
        // Counts the buttons that stay. Those in front of the removed one already have the right
        // number, so relabelling starts after it: removing a from "1. a", "2. b", "3. c" leaves
        // "1. b" and "2. c".
        number++;
        if (found) {
            XmString old = nullptr;
            XtVaGetValues(b, XmNlabelString, &old, nullptr);
            char *text = nullptr;
            XmStringGetLtoR(old, XmFONTLIST_DEFAULT_TAG, &text);
            XmStringFree(old);
            // The first dot is the one after the number, so dots in the target's own label are
            // kept: from "3. lib.a" the rest is ". lib.a". The mnemonic is renewed with the
            // number, or the key would no longer match the text.
            const char *rest = text ? strchr(text, '.') : nullptr;
            char label[PRJ_PATH_MAX + 16];
            snprintf(label, sizeof label, "%d%s", number, rest ? rest : "");
            XtFree(text);
            XmString s = XmStringCreateLocalized(label);
            XtVaSetValues(b, XmNlabelString, s, XmNmnemonic, (KeySym)('0' + number), nullptr);
            XmStringFree(s);
        }
    }
    // The separator goes with the last button. PrjAddRecentTarget makes a new one when the list
    // starts again.
    if (found && number == 0)
        if (Widget separator = recentSeparator(window))
            XtDestroyWidget(separator);
}

// ---- the target of a command ----------------------------------------------------

void PrjSetMenuNode(Widget menu, NodeItem *node)
{
    if (!menu)
        return;
    // The node holds for one command: PrjMenuTarget removes the mark when it uses it. A null node
    // may be given too, and the command then falls back to the current node.
    setMenuNode(menu, node);
    givenNodeMenus.insert(menu);
}

NodeItem *PrjTreeSelectedNode(ProjectWindow *window)
{
    return window && window->w.tree ? validNode(PrjNodeOfItem(XmPrjTreeGetSelectedItem(window->w.tree)), window)
                                    : nullptr;
}

NodeItem *PrjMenuTarget(Widget *pane, ProjectWindow *window)
{
    Widget item = pane ? *pane : nullptr;
    // The caller's pane starts out as the menu item. Any widget whose parent is no row column, or
    // no widget at all, is treated as a command without a menu and answered from the current view.
    Widget menu = item && XtParent(item) && XmIsRowColumn(XtParent(item)) ? XtParent(item) : nullptr;
    NodeItem *node = nullptr;
    Widget where = nullptr;
    // erase() returns 1 just when the mark was there, so testing and using it up are one step. The
    // next command of the same menu goes by the rules below.
    if (menu && givenNodeMenus.erase(menu)) {
        // A node handed over with the command (the editor's Actions menu).
        XtPointer data = nullptr;
        XtVaGetValues(menu, XmNuserData, &data, nullptr);
        node = validNode(data, window);
        where = window->w.currentView ? paneOf(window->w.currentView) : window->w.tree;
    } else if (menu && isPopupMenu(menu)) {
        // The node under the pointer when the popup was posted.
        XtPointer data = nullptr;
        // An accelerator can reach a popup's item while the popup is not shown. Its user data has
        // been cleared by then, so the node comes out null and the fallback further down takes the
        // current one; the pane is found from the parent of the menu's shell.
        XtVaGetValues(menu, XmNuserData, &data, nullptr);
        node = validNode(data, window);
        where = menu == postedPopup && postedWindow == window ? postedPane : paneOf(XtParent(XtParent(menu)));
        // The node is read before waiting, because the events handled meanwhile include the unmap,
        // after which the menu's user data may be cleared.
        if (menu == postedPopup)
            waitForPopdown(menu);
    } else {
        where = window->w.currentView;
        // Without a current view the widget with the focus tells the pane. It may be a child of a
        // disk view, which paneOf turns into the view.
        if (!where && window->w.shell)
            where = XmGetFocusWidget(window->w.shell);
        where = paneOf(where);
        if (where && where == window->w.tree)
            node = PrjTreeSelectedNode(window);
        else if (where && where == window->w.desk)
            node = PrjGetDeskCurrentNode(window);
    }
    // A disk view gets no fallback: the current node belongs to the project tree, and an operation
    // meant for a disk entry must not act on it. Null with a disk pane thus means that the caller
    // has to ask PrjCollectDiskNodes.
    if (!node && !isDisk(where))
        node = PrjGetCurrentNode(window);
    // On return the item has been replaced by a view, the window's tree when none was found, so
    // callers may compare it with their panes directly.
    if (pane)
        *pane = where ? where : window->w.tree;
    return node;
}

int PrjCollectDiskNodes(Widget pane, ProjectWindow *window)
{
    // Zero for any pane that is no disk view, so callers can use the call itself as the test for
    // which kind of command they have. After a result above zero the nodes stay with the window
    // until PrjFreeDiskNodes.
    if (!isDisk(pane) || !PrjCheckWindowRecord(window, False))
        return 0;
    PrjFreeDiskNodes(window);
    char **paths = nullptr;
    int count = XmFileSelectionDeskGetSelectedItems(pane, &paths);
    // The entry under the pointer stands for a selection of one, or for
    // none at all.
    NodeItem *posted = diskTransient.node && diskTransient.node->window == window ? diskTransient.node : nullptr;
    // With no more than one entry selected, the one under the pointer is taken even if another is
    // selected. With three selected the selection wins, and the posted entry is left for its work
    // procedure to free.
    if (posted && count <= 1) {
        window->diskNodes = reinterpret_cast<NodeItem **>(XtMalloc(sizeof(NodeItem *)));
        window->diskNodes[0] = posted;
        window->diskNodeCount = 1;
        if (diskTransient.menu && !diskTransient.menu->core.being_destroyed)
            XtVaSetValues(diskTransient.menu, XmNuserData, nullptr, nullptr);
        // The node now belongs to the window's array. Clearing it here, and the menu's user data
        // before it, keeps freeDiskTransient from freeing it a second time.
        diskTransient.node = nullptr;
    } else if (count > 0) {
        window->diskNodes = reinterpret_cast<NodeItem **>(XtMalloc(sizeof(NodeItem *) * count));
        for (int i = 0; i < count; i++) {
            NodeItem *entry = PrjNewNodeItem(window, PRJ_NODE_TRANSIENT, 0);
            // The path is copied because the list from the view is freed below, while the node
            // lives until the operation is over.
            entry->path = XtNewString(paths[i]);
            window->diskNodes[i] = entry;
        }
        window->diskNodeCount = count;
    }
    for (int i = 0; i < count; i++)
        XtFree(paths[i]);
    XtFree(reinterpret_cast<char *>(paths));
    return window->diskNodeCount;
}

void PrjFreeDiskNodes(ProjectWindow *window)
{
    // Just transient nodes are freed; a project node found in the array would still belong to the
    // tree. Null pointer and zero count afterwards make a second call harmless, as
    // PrjCollectDiskNodes makes one each time before it fills the array.
    for (int i = 0; i < window->diskNodeCount; i++)
        if (window->diskNodes[i] && window->diskNodes[i]->kind == PRJ_NODE_TRANSIENT)
            PrjFreeNode(window->diskNodes[i]);
    XtFree(reinterpret_cast<char *>(window->diskNodes));
    window->diskNodes = nullptr;
    window->diskNodeCount = 0;
}

// ---- revision control ---------------------------------------------------------------

void PrjUpdateRcMenu(ProjectWindow *window, NodeItem *node)
{
    if (!PrjCheckWindowRecord(window, False) || !window->w.rcCascade || window->w.rcCascade->core.being_destroyed)
        return;
    Widget menu = nullptr;
    bool sensitive = false;
    if (node && node->self == node) {
        // The node's physical folder is asked instead of the node itself, because the back end is
        // kept with the folder. Without one the node's own properties count.
        NodeItem *taken = node;
        if (NodeItem *folder = node->kind <= PRJ_NODE_FILE ? PrjNodeGetFolder(node) : nullptr;
            folder && folder->kind == PRJ_NODE_FOLDER && folder->folderKind == 'E')
            taken = folder;
        FolderProperties *props = taken->kind <= PRJ_NODE_FILE ? taken->properties : nullptr;
        // A menu of the folder's own comes first. Otherwise the window's menu is used, sensitive
        // when the window or the folder has a back end. For a null or dead node the cascade loses
        // its menu and goes grey.
        if (props && props->rcMenu) {
            menu = props->rcMenu;
            sensitive = true;
        } else {
            // A physical folder kept with a back end of its own uses the
            // window's menu too, its items acting through the node's back end.
            menu = window->w.rcMenu;
            sensitive = window->rcModule || (props && props->rcModule);
        }
    }
    Widget now = nullptr;
    XtVaGetValues(window->w.rcCascade, XmNsubMenuId, &now, nullptr);
    if (now != menu)
        XtVaSetValues(window->w.rcCascade, XmNsubMenuId, menu, nullptr);
    XtSetSensitive(window->w.rcCascade, sensitive);
    // A folder given a back end of its own after the open brings the menu.
    if (sensitive && !XtIsManaged(window->w.rcCascade)) {
        XtManageChild(window->w.rcCascade);
        if (window->w.rcToolGroup)
            XtManageChild(window->w.rcToolGroup);
    }
}

void PrjShowRcControls(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, False))
        return;
    // The cascade and the tool group are shown or hidden together. Either may be missing, or on
    // its way to destruction, and is then passed over.
    Boolean uses = PrjUsesRevisionControl(window);
    for (Widget w : {window->w.rcCascade, window->w.rcToolGroup}) {
        if (!w || w->core.being_destroyed)
            continue;
        if (uses)
            XtManageChild(w);
        else
            XtUnmanageChild(w);
    }
}

namespace {

// The back end's items added to each popup, and the copies of their
// records (the toolkit keeps the widget in the record it was made from).
struct AddedRcItems {
    // The widgets made from the records, the separator included; they are destroyed when the popup
    // is posted for the next node.
    std::vector<Widget> widgets;
    // One inner vector for each menu level. Growing the outer vector moves the inner ones without
    // moving their elements, so the submenu pointers taken from data() stay valid while further
    // levels are added.
    std::vector<std::vector<XjtMenuItem>> records;
};
std::map<Widget, AddedRcItems> addedRcItems;

// Keyed by widget address, so the entry goes with the popup; the records must last as long as the
// widgets made from them.
void forgetAddedRcItems(Widget popup, XtPointer, XtPointer) { addedRcItems.erase(popup); }

// A copy of ITEMS whose procedures are PrjRcToolItem with WINDOW as closure
// and each record's action code as call data; submenus copied alike.
XjtMenuItem *copyRcItems(AddedRcItems &added, const XjtMenuItem *items, ProjectWindow *window)
{
    std::vector<XjtMenuItem> copy;
    for (int i = 0; items[i].name; i++) {
        XjtMenuItem item = items[i];
        item.widget = nullptr;
        if (item.submenu) {
            // The submenu is copied first, and its pointer replaces the one to the back end's own
            // table, which is const and shared by all popups.
            item.submenu = copyRcItems(added, item.submenu, window);
        } else if (*item.name) {
            // The action code sits in the closure of the back end's record. It has to be saved as
            // call data before the closure is overwritten by the window two lines below.
            item.callData = item.closure;
            item.procedure = PrjRcToolItem;
            item.closure = window;
        }
        copy.push_back(item);
    }
    // The loop stops at the null name without copying it, so the copy needs an end record of its
    // own.
    copy.push_back(XjtMenuItem{});
    added.records.push_back(std::move(copy));
    return added.records.back().data();
}

} // namespace

void PrjAddRcMenuItems(NodeItem *node, Widget popup)
{
    if (!popup)
        return;
    auto found = addedRcItems.find(popup);
    // The entry is made once for each popup, and with it the destroy callback; later postings
    // reuse both.
    if (found == addedRcItems.end()) {
        found = addedRcItems.emplace(popup, AddedRcItems{}).first;
        XtAddCallback(popup, XmNdestroyCallback, forgetAddedRcItems, nullptr);
    }
    AddedRcItems &added = found->second;
    // The items of the previous node are removed before anything else is decided, so a node
    // without back end shows none of them.
    for (Widget w : added.widgets)
        XtDestroyWidget(w);
    added.widgets.clear();
    added.records.clear();
    if (!node || node->self != node || !prjRcProcs.moduleItems)
        return;
    bool fileNode = node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M');
    const XjtMenuItem *items = prjRcProcs.moduleItems(node, fileNode);
    if (!items || !items[0].name)
        return;
    // The separator is counted among the added widgets, or one more would pile up with every
    // posting.
    added.widgets.push_back(XtVaCreateManagedWidget("rcSeparator", xmSeparatorWidgetClass, popup, nullptr));
    XjtMenuItem *copy = copyRcItems(added, items, node->window);
    for (int i = 0; copy[i].name; i++)
        if (Widget w = XjtCreateMenuItem(popup, &copy[i]))
            added.widgets.push_back(w);
    XjtGiveMnemonics(popup);
}

void PrjRcToolItem(Widget w, XtPointer closure, XtPointer call)
{
    ProjectWindow *window = windowOf(closure);
    if (!window || !prjRcProcs.moduleAction)
        return;
    // The code comes through the call data, where copyRcItems put it, as a number in place of a
    // pointer.
    int code = int(reinterpret_cast<long>(call));
    Widget pane = w;
    NodeItem *node = PrjMenuTarget(&pane, window);
    // In a disk view, or with no node, the action is meant for the whole project, and the root
    // stands for it.
    if (!node || isDisk(pane))
        node = window->rootNode;
    if (!node)
        return;
    // On the root the whole project is fetched or checked in; on the
    // exported makefile's node the fetch updates everything too.
    if (node == window->rootNode && code == 9)
        code = 26;
    else if (node == window->rootNode && code == 10)
        code = 25;
    else if (code == 9 && window->exportTarget > 0 && node->modelId == window->exportTarget)
        code = 26;
    // All but fetch (9) and check-in (10) act on the one node. The codes replaced above end here
    // too: 9 on the root has become 26, so the whole project is handled in one call and no
    // selection is read.
    if (code != 9 && code != 10) {
        prjRcProcs.moduleAction(window, &node, 1, code);
        return;
    }
    // The tree's or the desk's selection of two or more, else the node.
    NodeItem **selected = nullptr;
    int count = PrjPaneSelection(window, pane, node, &selected);
    std::vector<NodeItem *> nodes(selected, selected + count);
    XtFree(reinterpret_cast<char *>(selected));
    // Folders (but Makefile folders) go one by one; a fetched folder is
    // rescanned for the files that came with it.
    std::vector<NodeItem *> rest;
    // With a.c, a folder F and b.c selected and code 9, F is fetched alone and rescanned, and then
    // a.c and b.c go together in one call. The order within each group is that of the selection.
    for (NodeItem *n : nodes) {
        if (n->kind == PRJ_NODE_FOLDER && n->folderKind != 'M') {
            prjRcProcs.moduleAction(window, &n, 1, code);
            // The action may have removed the folder's node, so its record is checked before the
            // rescan uses it.
            if (code == 9 && PrjCheckNodeRecord(n, False))
                PrjRescanFolder(n, 0);
        } else {
            rest.push_back(n);
        }
    }
    if (!rest.empty() && PrjCheckWindowRecord(window, False))
        prjRcProcs.moduleAction(window, rest.data(), int(rest.size()), code);
}

// ---- prompts ----------------------------------------------------------------------------

char *PrjPromptText(Widget parent, const char *title, const char *label, const char *text, int)
{
    return XjtGetUserText(1, parent, text ? text : "", label, title ? title : "Prompt|Interface#Prompt");
}

char *PrjAskNewName(NodeItem *node)
{
    if (!node || !node->path || !node->window)
        return nullptr;
    // Just the last part of the path is offered for editing; the caller puts the directory back in
    // front.
    const char *slash = strrchr(node->path, '/');
    std::string old = slash ? slash + 1 : node->path;
    char *answer = PrjPromptText(PrjDialogParent(node->window), "Rename", "New name:", old.c_str(), 32);
    if (!answer)
        return nullptr;
    std::string name = answer;
    XtFree(answer);
    // Blanks at both ends are cut: in "  new.c " the first other character is at 2 and the last at
    // 6, so five characters from 2 are kept. For blanks alone both are npos, which the next line
    // turns into an empty name.
    size_t first = name.find_first_not_of(" \t"), last = name.find_last_not_of(" \t");
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    // An unchanged name counts as cancelled. A slash is refused because the entry would leave its
    // directory. The text returned otherwise is the caller's, to be released with XtFree.
    if (name.empty() || name == old || name.find('/') != std::string::npos)
        return nullptr;
    return XtNewString(name.c_str());
}

int PrjPaneSelection(ProjectWindow *window, Widget pane, NodeItem *node, NodeItem ***out)
{
    std::vector<NodeItem *> nodes;
    // Keeps the selection's order, drops what is no live node of this window, and takes a node
    // once even if several tree items stand for it.
    auto add = [&](XtPointer data) {
        NodeItem *n = validNode(data, window);
        if (n && std::find(nodes.begin(), nodes.end(), n) == nodes.end())
            nodes.push_back(n);
    };
    // A selection counts from two entries on. A single selected entry is ignored in favour of
    // NODE, which may be another one, the node under the pointer for example.
    if (pane && pane == window->w.tree && XmPrjTreeGetSelectedItemsCount(pane) > 1) {
        XtPointer *data = nullptr;
        int count = XmPrjTreeGetSelectedUserList(pane, &data);
        for (int i = 0; i < count; i++)
            add(data[i]);
        XtFree(reinterpret_cast<char *>(data));
    } else if (pane && pane == window->w.desk && XmPrjDeskGetSelectedItemsCount(pane) > 1) {
        l_node **items = nullptr;
        int count = XmPrjDeskGetSelectedItems(pane, &items);
        for (int i = 0; i < count; i++)
            add(XmPrjDeskGetClientDataFromItem(items[i]));
        XtFree(reinterpret_cast<char *>(items));
    }
    // Also reached when a larger selection held no valid node. With NODE null as well the count is
    // 0, but the array is still allocated, one element larger than needed, so callers can copy
    // from it and free it in every case.
    if (nodes.empty() && node)
        nodes.push_back(node);
    *out = reinterpret_cast<NodeItem **>(XtMalloc(sizeof(NodeItem *) * (nodes.size() + 1)));
    std::copy(nodes.begin(), nodes.end(), *out);
    return int(nodes.size());
}
