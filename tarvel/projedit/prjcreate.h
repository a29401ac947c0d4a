/* Adding objects to a project from its window: new targets, macros and
 * sources with their first contents, new disk entries, the order of new
 * nodes; folders; deleting nodes.
 *
 * Texts are allocated with the Xt allocators (XtFree) unless a comment
 * says otherwise.
 */
#ifndef TARVEL_PROJEDIT_PRJCREATE_H
#define TARVEL_PROJEDIT_PRJCREATE_H

#include "prjwin.h"

#include <string>

/* One file to add, as the add-files dialog hands it over. */
typedef struct AddFilesResult {
    char *path;
    char *fileType;
    char *sourceDir, *includeDir, *objectDir; /* with PRJ_ADD_LAYOUT only */
    char *actions;                            /* the target's commands */
    char *templatePath;                       /* NULL: none */
    unsigned flags;                           /* PRJ_ADD_ bits */
} AddFilesResult;

#define PRJ_ADD_LAYOUT 0x02     /* directory layout */
#define PRJ_ADD_RC 0x04         /* put under revision control */
#define PRJ_ADD_RC_HEADER 0x08  /* insert the version-control header */
#define PRJ_ADD_AS_HEADER 0x10  /* add as include (header) */
#define PRJ_ADD_PROJECT 0x20    /* a row of the new-target and new-source modes */

/* Frees the record's texts (not the record). */
void PrjFreeAddFilesResult(AddFilesResult *record);

/* The add-files question: MODE 0 new targets, 1 new sources; the records
   (XtMalloc'd array, *COUNT entries; NULL when cancelled) and, in
   *DIRECTORY (XtMalloc, may stay NULL), the directory the files were
   chosen in. The default is the add-files dialog. */
typedef AddFilesResult *(*PrjAddFilesProc)(Widget parent, ProjectWindow *window, int mode, const char *title,
                                           const char *directory, const char *lastType, int *count,
                                           char **chosenDirectory);
extern PrjAddFilesProc prjAddFilesProc;
/* The node New Source adds to while its question is open, else NULL. */
extern NodeItem *prjAddFilesReceiver;
/* A single-line prompt: the answer (XtMalloc), NULL when cancelled. */
typedef char *(*PrjPromptProc)(Widget parent, const char *title, const char *label);
extern PrjPromptProc prjPromptProc;

/* ---- creating (prjcreate.cc) ------------------------------------------- */

/* The widget the window's messages appear over. */
Widget PrjDialogParent(ProjectWindow *window);
/* The model's text for its last error, with its detail. */
std::string PrjModelErrorText(void);
/* The node of the last tree item that shows model object ID (NULL). */
NodeItem *PrjNewNodeOf(ProjectWindow *window, int id);
/* The configured file type of a node: its type's name, else its file's
   name; NULL for none. */
struct AppFileType *PrjNodeFileType(NodeItem *node);
/* Shows the current node's information (nothing without one). */
void PrjShowCurrentNodeInfo(ProjectWindow *window);
/* The node a command acts on: NODE, else the current node, else the root
   item (NULL when there is none). */
NodeItem *PrjCommandNode(ProjectWindow *window, NodeItem *node);

/* The folder new targets and macros go to for NODE (the current node when
   NULL): its enclosing folder, the root for the includes folder, a folder
   itself; the root item when nothing is found. */
NodeItem *PrjFolderForNew(ProjectWindow *window, NodeItem *node);
/* Asks for new targets and adds them to the virtual folder for NODE.
   1 when at least one was asked for. */
int PrjNewTargetsCommand(Widget shell, ProjectWindow *window, NodeItem *node);
/* Adds one target; the new node, or NULL after showing the model's error
   (nothing of it stays in the tree or the makefile). */
NodeItem *PrjNewTarget(ProjectWindow *window, NodeItem *folder, const char *fileType, const char *path,
                       const char *sourceDir, const char *includeDir, const char *objectDir, Boolean rc,
                       Boolean header, int addMode, const char *commands, const char *templatePath,
                       const char *destination);
/* Asks for a macro name and adds an empty macro; 1 when added. */
int PrjNewMacroCommand(Widget shell, ProjectWindow *window, NodeItem *node);
/* Asks for new sources of the target or physical folder NODE stands for;
   for a macro or a virtual folder, of the target it belongs to (asked
   with PrjChooseTarget when several may be meant). 1 when files were
   returned. */
int PrjAddSourcesCommand(Widget w, ProjectWindow *window, NodeItem *node);
/* Adds the records as sources or headers of RECEIVER and frees them (not
   the array). */
void PrjAddSources(NodeItem *receiver, int addMode, const char *destination, AddFilesResult *records, int count);
/* Asks for a name and creates a file or (KIND 2) a directory in
   DIRECTORY, asking before it writes over an entry. 1 when something was
   done, 0 when refused. */
int PrjCreateDiskEntry(ProjectWindow *window, const char *directory, int kind);
/* First contents of a new file: the template expanded, or the type's
   header texts; HEADER adds the version-control header. */
void PrjNewSourceFromTemplate(NodeItem *node, const char *templatePath, Boolean header);
void PrjFillNewSource(NodeItem *node, Boolean header);
/* Moves the NODES that share ANCHOR's parent, in the order given, to just
   before ANCHOR. */
void PrjPlaceNodesBefore(NodeItem *anchor, NodeItem **nodes, int count);
/* Normalises a typed macro name in place: blanks removed, punctuation
   other than "$(){}[].,~/-+" made '_'. False when nothing is left. */
Boolean PrjCheckMacroName(char *name);
/* Re-collects the include dependencies of an editable node; marks the
   project changed when the includes folder gained or lost members. 1 when
   it ran. */
int PrjRecollectNodeDeps(Widget shell, NodeItem *node);
/* True when the tree of the window sorts its items. */
Boolean PrjViewSorts(ProjectWindow *window, NodeItem *folder);
/* Renames NODE (a member of its parent in the project model) to NEWNAME
   (prjrename.cc): its file moves, with its repository file when it has
   one, the makefile and the tree take the new name; a failure is shown.
   1 when renamed, else 0. (Entries of the disk view are renamed by the
   Rename item itself.) */
int PrjRenameNode(Widget w, NodeItem *node, const char *newName);
/* Puts the nodes collected in the window's newRcNodes under revision
   control in one go when the project chose revision control, and empties
   the list. */
void PrjCreateCollectedRepositories(ProjectWindow *window);
/* The end of an open with nodes collected: an existing project opened by
   the create command places them under revision control; one opened by
   its path checks each node's repository (prjRcProcs.ensureRepository).
   The list is emptied; the record may be gone afterwards. */
void PrjCheckCollectedRepositories(ProjectWindow *window);

/* ---- folders (prjfolders.cc) ------------------------------------------- */

/* `loading` bit: a folder's members are being loaded. */
#define PRJ_LOADING_FOLDER 2

/* What the "Create new folder" dialog answers: the folder type (0 virtual,
   'E' physical; -1 on the way in: free choice), its label and path, the
   filters (';' between patterns) and flags: 1 move the selected nodes
   into it, 2 the dialog made the directory. */
struct PrjNewFolderAnswer {
    int type = -1;
    std::string label, path, include, exclude;
    unsigned flags = 0;
    /* A physical folder's back end ("" none) and its options; ATTACH:
       the folder is SUBDIRECTORY of the back end's repository, imported
       into PATH with IMPORTOPTIONS. */
    std::string backEnd, options;
    bool attach = false;
    std::string subdirectory, importOptions;
};
/* The dialog over SHELL for a folder in PARENT: 1 to create, 0 when
   cancelled. */
typedef int (*PrjNewFolderDialogProc)(Widget shell, ProjectWindow *window, NodeItem *parent,
                                      PrjNewFolderAnswer *answer);
extern PrjNewFolderDialogProc prjNewFolderDialogProc;
/* The dialog's OK: trims the label (an empty one is refused, for a
   physical folder filled from the path), refuses a name the parent holds
   already, normalises the path of a physical folder and makes the
   directory (asking first). True when the folder can be made. */
Boolean PrjCheckNewFolderAnswer(ProjectWindow *window, NodeItem *parent, PrjNewFolderAnswer *answer);
/* New folder in or near NODE (the current node when NULL): a directory in
   a physical folder, else what the dialog answers. TYPE -1 lets the user
   choose. 1 when a folder was made. */
int PrjNewFolderCommand(Widget shell, ProjectWindow *window, NodeItem *node, int type, const char *initialPath);
/* Makes the folder (type 0, 'D' or 'E') in PARENT, moving the selected
   nodes into it with flag 1. 1 when the model made it. */
int PrjCreateFolder(NodeItem *parent, int type, const char *name, const char *path, const char *backEnd,
                    const char *options, const char *include, const char *exclude, unsigned flags);
/* Imports the answer's repository directory into a new physical folder
   of PARENT (the folder is made when the import ends). 1 while it runs on
   in the background, else 0; *CREATED (may be NULL) is 1 when the folder
   was made at once. A failure shows "Attach Error". */
int PrjAttachFolder(NodeItem *parent, const PrjNewFolderAnswer *answer, int *created);
/* Hands the folder's names to skip and its filters to the model. */
void PrjApplyFolderFilters(NodeItem *node);

/* ---- deleting (prjdelete.cc) -------------------------------------------- */

/* The delete question over PARENT with COUNT button LABELS (consecutive
   NUL-terminated strings), with the toggle "for all" when TOGGLE is given
   (it gives and takes its state). The pressed button (1 first), 0 for a
   close, -1 when no dialog could be shown. */
typedef int (*PrjDeleteQuestionProc)(Widget parent, const char *text, const char *labels, int count,
                                     Boolean *toggle);
extern PrjDeleteQuestionProc prjDeleteQuestionProc;
/* A question asked for each of several things (SEVERAL) with the toggle
   that keeps the first answer for the rest, else a plain question. *STATE:
   0 before the first, then the remembered answer in the upper bits and
   the toggle in the lowest byte. The pressed button (1 first), 0 for a
   close. */
int PrjAskOnce(Widget parent, const char *text, const char *labels, int count, Boolean several, int *state);
/* Shows TITLE and the ENTRIES; True when approved. */
typedef Boolean (*PrjFileListProc)(Widget parent, const char *title, char **entries, int count);
extern PrjFileListProc prjConfirmFileListProc;
/* Shows TITLE and the entries that were not removed, with their reasons. */
typedef void (*PrjFileListReportProc)(Widget parent, const char *title, char **entries, int count);
extern PrjFileListReportProc prjReportNotDeletedProc;

/* "Delete the target `name'?" and its forms (XtFree); TREEITEM asks about
   the tree item only. "Move" while the window moves nodes. */
char *PrjDeleteQuestionText(NodeItem *node, Boolean treeItem);
/* Asks about NODE (the current node when NULL) or each selected node and
   deletes what the answers say. */
void PrjDeleteCommand(ProjectWindow *window, NodeItem *node);
/* Carries out ANSWER (1 the tree item, 2 the disk entries, 3 both) for
   NODE. NOW: ask about and remove the disk entries at once; else they are
   added to *LIST (XtMalloc'd array of XtMalloc'd texts, *COUNT entries),
   which the caller shows and frees. */
void PrjDeleteNodeFiles(Widget shell, NodeItem *node, int answer, Boolean now, char ***list, int *count);

/* ---- desk and node operations (prjdeskops.cc) -------------------------- */

/* Drops the node's reservation without copying anything back (a node
   under revision control has its check-out undone). 1. */
int PrjDiscardNode(NodeItem *node);
/* Ends the reservation, copying the working file over the stable one
   after saving the editor (asked). 0 done, 1 under revision control (the
   caller checks it in), -1 cancelled or failed. */
int PrjUnreserveNode(NodeItem *node);
/* Reserves NODE for editing (only an editable file or Makefile folder):
   its working copy is made and it gets a desk item. A node reserved
   already is asked about ("discard all changes"); with BATCH the question
   has the toggle and *BATCH keeps the answer (upper bits) and the toggle
   (lowest byte) for the next node. 1 when the node is under revision
   control and the caller checks it out, else 0. */
int PrjReserveNode(NodeItem *node, int *batch);
/* Reserves the tree's selected nodes (NODE alone when fewer than two are
   selected) and opens them for editing, asking first for several; the
   nodes under revision control are checked out together. */
void PrjReserveSelection(NodeItem *node);
/* Unreserves the desk's selected nodes (NODE alone when fewer than two
   are selected); the ones under revision control are checked in
   together. */
void PrjUnreserveDropped(NodeItem *node);
/* Files dropped on the desk (NODE NULL) or on NODE: *PATHS (XtMalloc'd
   array of XtMalloc'd paths, *COUNT entries) loses the paths that were
   handled or do not exist, and is freed when none are left. Dropped on
   the desk, a file goes over the working copy of the reserved node of its
   name (asked); dropped on a node, over the working or stable file of the
   child of its name (asked). The number of paths left for the caller. */
int PrjDropFilesOnDesk(ProjectWindow *window, NodeItem *node, char ***paths, int *count);
int PrjUpdateFilesOfNode(NodeItem *node, char ***paths, int *count);
/* A drop on the drop label named LABEL: its operation for NODE and the
   nodes selected in SOURCE (the tree, the desk or a disk view). 0 for a
   name that is no drop label. */
int PrjDropOnLabel(ProjectWindow *window, const char *label, Widget source, NodeItem *node);
/* Applies operation CODE to NODE or the nodes selected in PANE (the tree,
   the desk or a disk view): 0 remove, 1 version tool, 2 touch, 3 make,
   4 edit, 5 view, 6 print, 7 properties, 8 remove disk dependencies. 1. */
int PrjNodeOperation(ProjectWindow *window, Widget pane, int code, NodeItem *node);
/* The drop labels beside the desk, and the operation of a label's name
   (-1 for another name). */
extern const char *const prjDropLabelNames[6];
int PrjDropLabelOperation(const char *name);

#endif
