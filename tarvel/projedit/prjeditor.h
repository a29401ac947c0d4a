/* The project's link to the editor server: its editor originator, opening
 * nodes and plain files in editors (titles, session, print command, the
 * "&Actions" menu), the editor id and state of nodes with their desk items
 * and reserved marks, reopening editors when a project is loaded, and the
 * reports the editor server sends back about node editors.
 *
 * Texts returned here are allocated with the Xt allocators (XtFree).
 */
#ifndef TARVEL_PROJEDIT_PRJEDITOR_H
#define TARVEL_PROJEDIT_PRJEDITOR_H

#include "prjnodes.h"

/* `loading` bit: editors are being reopened after the project was loaded. */
#define PRJ_LOADING_EDITORS 1

/* What the editor is told about a file type: its language module and its
   edit action text (NULL when none). */
typedef struct PrjFileTypeEditInfo {
    const char *languageModule;
    const char *editAction;
    Boolean editable;           /* the type's "Editable" flag */
} PrjFileTypeEditInfo;
/* Fills INFO for the file type named TYPENAME, or the type of PATH when
   TYPENAME is NULL; False when there is no such type. The default looks
   the type up in the tool configuration when the program has one. */
typedef Boolean (*PrjFileTypeEditProc)(const char *typeName, const char *path, PrjFileTypeEditInfo *info);
extern PrjFileTypeEditProc prjFileTypeEditProc;
/* The dialog with a "Disable this message for next time" toggle that
   shows editor errors; tests put their own here. True for the first
   button; *SET gives and takes the toggle. */
typedef Boolean (*PrjToggleDialogProc)(Widget parent, const char *title, const char *text, Boolean *set);
extern PrjToggleDialogProc prjToggleDialogProc;

/* ---- originator (prjeditor.cc) ---------------------------------------- */

/* Registers the project with the editor server (user, display, project
   name, the "-crisp" option as mode, the merged environment); stores and
   returns the originator, 0 when the server cannot be reached. */
int PrjCreateEditorOriginator(ProjectWindow *window);
/* Frees the editor data of a window that goes and destroys its originator
   (its editors stay open in the editor server). */
void PrjCloseEditorLink(ProjectWindow *window);

/* ---- opening nodes and files (prjeditor.cc) --------------------------- */

/* Opens the node's working file for editing (reserving the node on the
   desk), raises it when it is open already. */
void PrjEditNode(Widget w, NodeItem *node);
/* The edit path of a node under revision control (called by PrjEditNode). */
void PrjEditCheckedOutNode(Widget w, NodeItem *node);
/* After a check-out: a viewer of NODE becomes its editor, reloaded from the
   writable working file (as Edit Text makes it). */
void PrjViewerBecomesEditor(NodeItem *node);
/* Opens the node's file read-only: the working file when readable, else
   the stable one. */
void PrjViewNode(Widget w, NodeItem *node);
/* Opens a plain file that is no node; the editor id or 0. */
int PrjOpenFileInEditor(ProjectWindow *window, const char *path, Boolean edit, Boolean fullTitle);
int PrjEditFile(ProjectWindow *window, const char *path);
int PrjViewFile(ProjectWindow *window, const char *path);
/* Closes the node's editor and ends its reservation. */
void PrjNodeDropWorkState(NodeItem *node);
/* Sets the tree mark of every tree item of the node's object: the check
   mark when reserved, the locked mark when its revision-control info says
   locked, none otherwise. */
void PrjMarkNodeReserved(NodeItem *node);
/* Adds the node's item on the working-files desk when it has none and
   records it on the node (all tree items of the object get their mark). */
void PrjAddDeskItem(NodeItem *node);
Boolean PrjNodeUsesWorkingDir(NodeItem *node);
Boolean PrjNodeWorkingCopyWritable(NodeItem *node);
/* Creates the node's working copy: the stable file copied (an empty file
   when there is none) when the working path is another file. 0, or 1
   after an error dialog. */
int PrjCreateWorkingFile(NodeItem *node);
/* Drops later entries that show the same object as an earlier one
   (folders and files only); the new count, also stored in *COUNT. */
int PrjUniqueNodes(NodeItem **nodes, int *count);
/* Include-path text handed to the editor with an open request. */
char *PrjGetIncludeFlags(ProjectWindow *window, const char *path, const char *fileType);
/* The file type's edit action expanded with the project macros; NULL when
   the type has none. */
char *PrjGetEditAction(ProjectWindow *window, const char *fileType);
/* The "-printer" option when set and not empty, else NULL. */
char *PrjGetPrintCommand(void);
/* Asks the editor server to "show" or "hide" the editors of the project's
   file nodes (with the project's visibility). */
void PrjShowNodeEditors(ProjectWindow *window, Boolean show);
/* Sets the editor id and state of every tree item of the node's object
   and refreshes the status line when it is the current node. */
void PrjNodeSetEditorState(NodeItem *node, int editor, int flags);

/* Opens PATH through the project for the log and search windows: the
   project node of the file is edited when it is reserved, viewed
   otherwise (an open node is left as it is); without a node the plain file
   is viewed. Then, with LINE above 0, the editor goes to LINE and gets a
   bookmark there with TEXT (none: an empty one). The editor id, 0 when
   nothing could be opened. *FROMNODE, when given, tells whether the editor
   is a node's. */
int PrjOpenPathInEditor(ProjectWindow *window, const char *path, int line, const char *text,
                        Boolean *fromNode = nullptr);
/* The editor of the node of PATH, opening the node first (edit when
   reserved, else view) when it is not open; 0 when no node has the file
   or it could not be opened. */
int PrjNodeEditorOfPath(ProjectWindow *window, const char *path);

/* ---- reopening editors at load (prjeditor.cc) ------------------------- */

/* For one node while the tree is restored: when the view state lists it
   as edited or viewed (by tree path, or unique id for targets), clears
   that entry and schedules its reopening (edit or view) from a zero-delay
   timer; sets the `loading` bit PRJ_LOADING_EDITORS and counts it in
   `pendingEditors`. Nothing without an editor originator. */
void PrjRestoreNodeEditors(NodeItem *node);
/* Processes events until every scheduled editor was reopened, then ends
   the burst with the flags 12 and clears PRJ_LOADING_EDITORS. */
void PrjWaitForReopenedEditors(ProjectWindow *window);
/* Both over the whole tree: schedules every listed node and waits. The
   number of editors scheduled. Called once the project is loaded and its
   window shown. */
int PrjReopenEditors(ProjectWindow *window);

/* ---- editor reports and the Actions menu (prjeditreport.cc) ---------- */

/* Sends the "&Actions" menu to a node editor (edit or view variant). */
void PrjSendActionsMenu(NodeItem *node, int editor, Boolean edit);
/* The number (1..12) of an Actions item text as the editor reports it, or
   -1. */
int PrjActionItemIndex(const char *text);
/* Callback of every node editor; CLIENT is the {window, model id} pair
   given with the open. */
void PrjNodeEditorReport(XtPointer client, long reason, int editor, char *data);
/* Callback of plain-file editors; CLIENT is the window. */
void PrjPlainFileEditorReport(XtPointer client, long reason, int editor, char *data);
/* "open PATH [LINE [TEXT]]" from an editor. */
void PrjOpenFromEditor(ProjectWindow *window, const char *text);
/* What an Actions pick runs for a node (the editor report calls it; tests
   may put their own in a slot). Number 1..12 as PrjActionItemIndex. */
typedef void (*PrjActionProc)(NodeItem *node, int number);
extern PrjActionProc prjActionProcs[13];
/* The log window's end of an editor (LogDropEditor); NULL until the log
   window has one. */
typedef void (*PrjLogDropEditorProc)(struct LogWindow *log, int editor, const char *file, long reason);
extern PrjLogDropEditorProc prjLogDropEditorProc;

/* ---- menu and tool bar commands ---------------------------------------- */

/* Edit Text and View Text of the menus and the tool bar: the menu's node
   (or the selected nodes of the tree or desk). */
void PrjCmdEditText(Widget w, XtPointer window, XtPointer call);
void PrjCmdViewText(Widget w, XtPointer window, XtPointer call);
/* Default action of the desk and of file nodes in the tree: edit an
   editable node, view others. */
void PrjOpenNodeDefault(NodeItem *node);

#endif
