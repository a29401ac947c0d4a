/* The project window's widgets: dependency tree, view areas and views,
 * menus and popups, status area, tool bar and drop-site bar, and the window
 * that holds them. Every procedure takes the window's ProjectWindow.
 */
#ifndef TARVEL_PROJEDIT_PRJVIEW_H
#define TARVEL_PROJEDIT_PRJVIEW_H

#include "prjwin.h"
#include "toolkit/icons.h"
#include "toolkit/menus.h"
#include "widgets/FileSD.h"

/* ---- dependency tree (prjtree.cc) ------------------------------------- */

/* _PRJ_NODE, _PRJ_XID, _PRJ_TYPE, _XJT_FILE_NAMES; interned by the first
   tree. */
extern Atom prjAtoms[4];
/* The icon of a file type (large or small), or NULL for the built-in file
   icon; set by the application shell from its file types. */
typedef XjtIcon *(*PrjFileTypeIconProc)(const char *typeName, int small);
extern PrjFileTypeIconProc prjFileTypeIconProc;

Widget PrjCreateDependencyTree(Widget parent, ProjectWindow *window, const char *name);
void PrjAddTreeItem(Widget tree, NodeItem *parent, NodeItem *node, int modelId);
NodeItem *PrjInsertFileNode(Widget tree, NodeItem *parent, int modelId, const char *label, const char *path,
                            const char *fileType);
NodeItem *PrjInsertFolderNode(Widget tree, NodeItem *parent, int modelId, const char *label, const char *path,
                              int folderKind);
/* A new macro item of NAME (not yet in a tree): its path and label are
   copies of the name. NULL when the name is no macro name (PrjCheckMacroName)
   or, without a PARENT, when the tree's top level shows the name already
   (a warning says so over SHELL). Freed with its tree item. */
NodeItem *PrjNewMacroItem(Widget shell, ProjectWindow *window, NodeItem *parent, const char *name);
NodeItem *PrjInsertMacroNode(Widget tree, NodeItem *parent, int modelId, const char *name);
/* The model's node procedure: adds object ID below the item at PARENTPATH. */
void PrjInsertModelNode(ProjectWindow *window, int id, int *parentPath);
void PrjToggleIconSize(ProjectWindow *window);
Boolean PrjDirectoryHasEntries(const char *path);
NodeItem *PrjNewNodeItem(ProjectWindow *window, int kind, int modelId);
void PrjFreeNode(NodeItem *node);
NodeItem *PrjNodeOfItem(t_node *item);
NodeItem *PrjNodeGetParent(NodeItem *node);
NodeItem *PrjNodeGetFolder(NodeItem *node);
XjtIcon *PrjNodeIcon(NodeItem *node, int small);
/* "/" and the labels below the root; written into BUFFER (4096 bytes). */
char *PrjNodeTreePath(NodeItem *node, char *buffer);
/* "1." and the 1-based positions from the top (XtMalloc). */
char *PrjNodePositionPath(NodeItem *node);
/* The "Target Conversions" dialog of a final target NODE (prjconvdlg.cc). */
void PrjEditTargetConversions(ProjectWindow *window, NodeItem *node);
void PrjRescanFolder(NodeItem *node, int mode);
void PrjDropProc(Widget w, XtPointer closure, XtPointer call);
void PrjSetFontLists(ProjectWindow *window, Widget tree);
/* The node of the file at PATH: same base name, and the same file when
   PATH exists; the desk's working copies first, then the tree. NULL when
   none. */
NodeItem *PrjFindNodeByPath(const char *path, ProjectWindow *window);
Boolean PrjHasPhysicalFolder(ProjectWindow *window);
/* Whether the project uses revision control: it has a back end, or a file
   or folder node of its tree has revision-control info. */
Boolean PrjUsesRevisionControl(ProjectWindow *window);
/* Manages the "Revision-Control" menu and the revision-control group of
   the tool bar when the project uses revision control, else unmanages
   them. */
void PrjShowRcControls(ProjectWindow *window);
/* qsort comparisons of string pointers and node pointers (by label); a
   NULL entry sorts last. */
int PrjCompareStrings(const void *a, const void *b);
int PrjCompareNodeLabels(const void *a, const void *b);
/* True with an editor server link; otherwise says so and is false. */
Boolean PrjCheckEditorConnection(ProjectWindow *window);

/* ---- view areas and views (prjviews.cc) ------------------------------- */

Widget PrjCreateViewFolder(ProjectWindow *window, Widget paned, int activePage, Boolean equalize);
void PrjViewPageChanged(Widget folder, XtPointer closure, XtPointer call);
void PrjCreateTreeView(Widget page, ProjectWindow *window);
void PrjCreateDeskView(Widget page, ProjectWindow *window);
void PrjCreateDiskView(Widget page, ProjectWindow *window);
void PrjSortTree(ProjectWindow *window, NodeItem *node);
int PrjCompareTreeNodes(const void *a, const void *b);
void PrjApplyBarOptions(ProjectWindow *window);
Widget PrjFindFolderWidget(Widget w);
void PrjResetDeskIcons(ProjectWindow *window);
/* What the application shell hands the disk views: the file icon procedure
   and the filter sets ("description|patterns" lines); NULL: the desk's
   own. */
extern XmFileSDGetIconProc prjDiskIconProc;
extern const char *prjDiskPatterns;
/* Shows DIRECTORY in a disk view; its combo box and entry count follow
   once the desk has read it. */
void PrjDiskViewShow(Widget disk, const char *directory);
/* The disk view of a view area's folder, or NULL. */
Widget PrjFindDiskView(Widget folder);
/* The view on the active page of a view area's folder (its tree, desk or
   disk view; NULL while the page has none), and in FOCUS (when not NULL)
   the widget that takes the keyboard focus for it. */
Widget PrjActiveView(Widget folder, Widget *focus);
/* The "Disk Filter" dialog of the window (made on first use, kept while
   the window lives) for the disk view DISK. */
void PrjDiskFilterDialog(ProjectWindow *window, Widget disk);
int PrjDiskViewRepresentation(Widget disk);
void PrjDiskViewSetRepresentation(Widget disk, int representation);
const char *PrjDiskViewDirectory(Widget disk);
/* The view's file-node and folder popups; False when VIEW has none. */
Boolean PrjViewPopups(ProjectWindow *window, Widget view, Widget *filePopup, Widget *folderPopup);
void PrjRegisterViewPopups(ProjectWindow *window, Widget view, Widget filePopup, Widget folderPopup);
/* Views made when their page was first shown (counted for the tests). */
extern int prjViewsCreatedWithBusyCursor;
void PrjAddViewArea(ProjectWindow *window);
void PrjRemoveCurrentViewArea(ProjectWindow *window);
void PrjChangeViewsOrientation(ProjectWindow *window);
/* Splits the current tree of the window (else the project tree) into two
   panes of its page, the new one a clone that becomes the current view;
   returns the clone, or NULL (with a warning when the tree is too small). */
Widget PrjSplitTree(ProjectWindow *window);
/* For tests and scripts (TARVEL_PRINT_ROWS): the rows TREE shows, PREFIX
   "label x y" a line, the middle of the label's left part in root window
   coordinates. */
void PrjPrintTreeRows(Widget tree, const char *prefix);
/* For tests and scripts (TARVEL_PRINT_ROWS): the middle of each drop-site
   label of the window, "drop site: name x y" a line. */
void PrjPrintDropSites(ProjectWindow *window);
/* Removes the current tree's pane from its page (for the project tree the
   first other pane of her page); nothing when the page has one pane. */
void PrjUnsplitTree(ProjectWindow *window);
/* Makes PANE (a tree, desk or disk view of the window) the current pane:
   its view area takes the highlight, the "Revision-Control" cascade and
   the status line follow its node. */
void PrjSetCurrentPane(ProjectWindow *window, Widget pane, NodeItem *node);
/* The terminal emulator in the directory that the "Terminal" item W gives
   for the command's node. */
void PrjMenuTerminal(Widget w, XtPointer window, XtPointer call);
/* The directory a "Terminal" item named LABEL opens in for NODE on PANE
   (XtFree); NULL when there is none. */
char *PrjTerminalDirectory(ProjectWindow *window, const char *label, Widget pane, NodeItem *node);
/* Starts PROGRAM (a full path) in DIRECTORY with ENVIRONMENT; the pid or
   -1. The application shell sets its program runner here. */
typedef int (*PrjStartProgramProc)(Widget w, const char *program, const char *directory, char **environment);
extern PrjStartProgramProc prjStartProgramProc;
/* The lines of an action record (an AppFileTypeAction) with their builtin
   calls evaluated for NODE and OTHER: 0 and in *LINES a new array of one
   string per command (a line that gave nothing stays NULL; PrjFreeStrings
   frees it), 1 on failure, 2 when the user cancelled a builtin and FLAGS
   asks to stop then. */
int PrjExpandActionCommands(Widget w, int flags, NodeItem *node, NodeItem *other, XtPointer action, char ***lines);
void PrjFreeStrings(char **strings, int count);

/* ---- menus and popups (prjmenus.cc) ------------------------------------- */

/* Sets WINDOW as the closure of the menu bar's items and makes the bar. */
Widget PrjCreateMenuBar(Widget parent, ProjectWindow *window);
void PrjMenuMapped(Widget menu, XtPointer window, XtPointer call);
void PrjSensitizeMenu(Widget menu, XtPointer closure, XtPointer call);
void PrjCreateTreePopups(ProjectWindow *window, Widget tree);
void PrjCreateDeskPopup(ProjectWindow *window, Widget desk);
Widget PrjCreateDiskPopup(ProjectWindow *window, Widget disk);
void PrjTreePopupMenu(Widget w, XEvent *event, String *params, Cardinal *count);
void PrjDeskPopupMenu(Widget w, XEvent *event, String *params, Cardinal *count);
void PrjFileDeskPopupMenu(Widget w, XEvent *event, String *params, Cardinal *count);
void PrjAddRecentTarget(NodeItem *node);
void PrjRemoveRecentTarget(NodeItem *node);
/* Forgets NODE in the menus that were posted for it (the node goes). */
void PrjForgetMenuNode(NodeItem *node);
void PrjRecentTargetsFill(ProjectWindow *window, NodeItem **nodes, int count);
void PrjSetIconsLabel(ProjectWindow *window);
void PrjSetInfoModeLabel(ProjectWindow *window, Widget menu, Widget disk);
/* The node the menus act on: the desk's current node when the current
   view is the desk, else the tree's. */
NodeItem *PrjGetCurrentNode(ProjectWindow *window);
/* The push button or toggle labelled LABEL in MENU (cascades searched). */
Widget PrjFindMenuItem(Widget menu, const char *label);
/* What the sensitivity rules asked for ITEM when its menu was last mapped,
   and whether its command is still missing (the item stays insensitive). */
Boolean PrjMenuItemWanted(Widget item);
Boolean PrjMenuItemPending(Widget item);
/* The node a command of ITEM acts on, and in *PANE (ITEM on the way in)
   the pane it acts in: the tree, the desk or a disk view. A posted popup
   gives the node under the pointer; the menu bar, accelerators and the
   tool bar the current pane's node. NULL when there is none. */
NodeItem *PrjMenuTarget(Widget *pane, ProjectWindow *window);
/* The node the project tree's selection names, or NULL. */
NodeItem *PrjTreeSelectedNode(ProjectWindow *window);
/* On a disk view PANE: a temporary disk-entry node for each selected entry
   in the window's disk-selection array; their count (0 for another pane
   or no selection). PrjFreeDiskNodes frees them. */
int PrjCollectDiskNodes(Widget pane, ProjectWindow *window);
void PrjFreeDiskNodes(ProjectWindow *window);
/* The nodes selected in PANE (the tree or the desk) when two or more are,
   once each, else NODE alone (none when NULL); *NODES gets a new array
   (XtFree). Their count. */
int PrjPaneSelection(ProjectWindow *window, Widget pane, NodeItem *node, NodeItem ***nodes);
/* Gives MENU's items NODE as the node to act on for the next command run
   from it (the editor's Actions menu). */
void PrjSetMenuNode(Widget menu, NodeItem *node);
/* Sets the "Revision-Control" cascade's submenu for NODE (none: no
   submenu, insensitive). */
void PrjUpdateRcMenu(ProjectWindow *window, NodeItem *node);
/* Adds the back end's own items of NODE at the end of POPUP (those of an
   earlier call go first). */
void PrjAddRcMenuItems(NodeItem *node, Widget popup);
/* The procedure of a back end's item; CALL is its action code. */
void PrjRcToolItem(Widget w, XtPointer window, XtPointer call);
/* The one-line prompt: a new text (XtFree) or NULL when cancelled. */
char *PrjPromptText(Widget parent, const char *title, const char *label, const char *text, int verify);
/* The rename prompt for NODE: the new name (XtFree), or NULL for none. */
char *PrjAskNewName(NodeItem *node);
/* Maximum of recent targets ("-sp" of the IDE options; at most 9). */
extern int prjRecentLimit;

/* Revision-control procedures of the project window, filled by the
   revision-control front end (all NULL without it). */
typedef struct PrjRcProcs {
    /* Runs the revision-control command LABEL (an item of the
       "Revision-Control" menu, or "Rename") on NODE. */
    void (*command)(ProjectWindow *window, NodeItem *node, const char *label);
    /* Sets the sensitivity of the items of the revision-control MENU. */
    void (*mapMenu)(ProjectWindow *window, Widget menu, NodeItem *node);
    /* Gives the project the back end its makefile names, before its tree
       is filled. */
    void (*chooseBackend)(ProjectWindow *window);
    /* A project window's tree is filled: its back end is chosen, its menu
       built and the state of its nodes read from the repository. */
    void (*opened)(ProjectWindow *window);
    /* Checks the repository of a node collected at the open
       (PrjEnsureNodeRepository). */
    void (*ensureRepository)(NodeItem *node);
    /* Puts the new NODES under revision control in one go. */
    void (*createRepositories)(ProjectWindow *window, NodeItem **nodes, int count);
    /* Removes the repository files of the NODES; 0 when all went. */
    int (*removeRepositories)(ProjectWindow *window, NodeItem **nodes, int count);
    /* The version-control header TEXT in the form of the node's back end
       (XtFree), NULL when it has none. */
    char *(*convertHeader)(NodeItem *node, const char *text);
    /* The back end's own items for NODE: those of file nodes and Makefile
       folders (FILENODE), else those of folders; NULL for none. */
    XjtMenuItem *(*moduleItems)(NodeItem *node, Boolean fileNode);
    /* Runs the back end's action CODE on the NODES (fetch, check-in) or,
       for other codes, on the project of the window. */
    void (*moduleAction)(ProjectWindow *window, NodeItem **nodes, int count, int code);
    /* Reads the node's state from its back end (asking for its repository
       when it has no revision yet). */
    void (*refreshStatus)(NodeItem *node);
    /* Writes the node's default revision into TARGET; 0 on success. */
    int (*retrieveDefault)(NodeItem *node, const char *target);
    /* Checks the NODES out together for editing, checks them in with one
       log message, or undoes their check-outs; 0 when all was done. */
    int (*checkOut)(ProjectWindow *window, NodeItem **nodes, int count);
    /* The project's own makefile PATH: with CHECK, 1 when the back end
       keeps it, else 0; without, checks it out for editing (0 done). */
    int (*checkOutProjectFile)(ProjectWindow *window, const char *path, Boolean check);
    int (*checkIn)(ProjectWindow *window, NodeItem **nodes, int count);
    int (*undoCheckOut)(ProjectWindow *window, NodeItem **nodes, int count);
    /* The back ends a physical folder can be kept with: the name of the
       INDEXth loaded one (NULL past the last), the one that keeps
       DIRECTORY (NULL: none). */
    const char *(*backendName)(int index);
    const char *(*detectBackend)(const char *directory);
    /* The label of the field that names the repository's subdirectory when
       BACKEND can import a directory, else NULL. */
    const char *(*importLabel)(const char *backend);
    /* Whether BACKEND's options have a page of their own to customize. */
    Boolean (*canCustomize)(const char *backend);
    /* Option texts (XtFree; NULL for none): those of DIRECTORY, those of a
       new import, and those the user chose for DIRECTORY (NULL when
       cancelled). */
    char *(*projectOptions)(const char *backend, const char *directory);
    char *(*importOptions)(const char *backend);
    char *(*customize)(ProjectWindow *window, const char *backend, const char *directory);
    /* Imports SUBDIRECTORY of BACKEND's repository into DIRECTORY; DONE
       runs when it ends (with the tool's output on failure), in the
       background when the result is 6. The result codes of the front
       end's actions; on 1 *OUTPUT tells why (XtFree). */
    int (*importDirectory)(ProjectWindow *window, const char *backend, const char *options, const char *directory,
                           const char *subdirectory, void (*done)(void *closure, Boolean ok, const char *output),
                           void *closure, char **output);
    /* The physical FOLDER is kept with BACKEND; ADD: its new directory is
       added to the repository first. A directory folder (BACKEND NULL) is
       added to its folder's back end. */
    void (*attachFolder)(NodeItem *folder, const char *backend, Boolean add);
    /* The name of the back end that keeps NODE, NULL for none. */
    const char *(*nodeBackend)(NodeItem *node);
    /* Reads NODE's state and checks its repository without asking; the
       back end's status text and extra text, each NULL or XtMalloced. */
    void (*checkRepository)(NodeItem *node, char **statusText, char **extraText);
    /* Fetches the repository's version of the NODES over their files. */
    void (*fetchNodes)(NodeItem **nodes, int count);
    /* Brings FOLDER's sandbox in line (MODE 1 all files, 2 the missing
       ones) and checks its changed files in. */
    void (*syncSandbox)(ProjectWindow *window, NodeItem *folder, int mode);
    void (*checkInChanged)(ProjectWindow *window, NodeItem *folder);
    /* Opens the Version Tool over the window of NODE. */
    void (*versionTool)(Widget w, NodeItem *node);
    /* NODE's file was copied to NEWPATH by a rename: its repository file
       follows; 0 when it did. */
    int (*renameRepository)(NodeItem *node, const char *newPath);
} PrjRcProcs;
extern PrjRcProcs prjRcProcs;
/* Opens the search and replace window of the project window for NODE (the
   search tool sets it; NULL without it). */
extern void (*prjSearchToolProc)(Widget w, ProjectWindow *window, NodeItem *node);

/* ---- status area, tool bar, drop-site bar (prjstatus.cc) -------------- */

Widget PrjCreateMessageArea(ProjectWindow *window, Widget parent);
void PrjSetStatusText(const char *text, ProjectWindow *window);
void PrjShowNodeInfo(NodeItem *node, Boolean force);
void PrjBusyOn(ProjectWindow *window);
void PrjBusyOff(ProjectWindow *window);
void PrjShowInputBlocker(ProjectWindow *window, Boolean on);
void PrjCreateToolBarIcons(Widget topLevel);
Widget PrjCreateToolBar(Widget parent, ProjectWindow *window);
Widget PrjCreateDropSiteBar(Widget parent, ProjectWindow *window);
/* The description of a file type for the status line; set by the
   application shell. NULL: the type's name. */
typedef const char *(*PrjFileTypeDescriptionProc)(const char *typeName);
extern PrjFileTypeDescriptionProc prjFileTypeDescriptionProc;
/* The resource useBusyLamp of the application (default on). */
extern Boolean PrjUseBusyLamp;
void PrjTouchNode(NodeItem *node);

/* ---- the window (prjwindow.cc) ----------------------------------------- */

void PrjCreateMainWindow(Widget parent, ProjectWindow *window);
void PrjSetVisibility(ProjectWindow *window, Boolean show);
/* The project's log window, created as a pane of the window when missing. */
struct LogWindow *PrjLogWindow(ProjectWindow *window);
/* The "RC" page of the log (only with the option -rc_log on): shown with
   the output collected before it; PrjSetRcLog switches it on and off. */
void PrjShowRcLog(ProjectWindow *window);
void PrjSetRcLog(ProjectWindow *window, Boolean on);
/* Opens the model's tree in a window built for it: populates the tree
   from the model and applies the state file's view state. */
int PrjPopulateTree(ProjectWindow *window);

#endif
