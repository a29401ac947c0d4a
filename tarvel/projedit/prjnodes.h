/* Node paths, project files and directories; per-node state kept under the
 * node-attribute keys; the builtin tool-command handlers and the
 * synchronous shell runner.
 *
 * Texts returned here are allocated with the Xt allocators (XtFree) unless
 * they are written into a caller's buffer of PRJ_PATH_MAX bytes.
 */
#ifndef TARVEL_PROJEDIT_PRJNODES_H
#define TARVEL_PROJEDIT_PRJNODES_H

#include "prjwin.h"

/* ---- paths (prjpaths.cc) ----------------------------------------------- */

/* Status of the last builtin evaluation or project-file creation: 0 fine,
   2 cancelled by the user, else an errno value. */
extern int PrjLastError;

/* The program option NAME's text ("" when unset): the IDE's options when
   the program holds them, else empty; tests put their own here. */
typedef const char *(*PrjOptionTextProc)(const char *name);
extern PrjOptionTextProc prjOptionTextProc;

/* Permission bits for new entries: 0 -> 0700, 1 -> 0770, 2 -> 0660, else 0. */
mode_t PrjCreationMode(int kind);
/* Absolute, normalised path ending with "/" ("" for an empty path): "~",
   "~/rest" and "~user/rest" expanded, relative paths taken from the
   project's directory ("/" when that is unknown). */
char *PrjExpandPath(const char *path, ProjectWindow *window);
/* Directory of the project file; without a window the current directory
   (NULL when it cannot be determined). */
char *PrjGetProjectDir(ProjectWindow *window);
char *PrjGetStableRoot(ProjectWindow *window);
/* The model's working directory once the window has its model; else the
   option "-work" expanded and followed by the project name; the project's
   directory when that option is empty. */
char *PrjGetWorkingRoot(ProjectWindow *window);
/* The working root a new project NAME in PROJECTDIR gets with the separate
   layout: the option "-work" (relative to PROJECTDIR) expanded and
   followed by NAME; NULL when that option is empty. Freed with free. */
char *PrjDefaultWorkingDir(const char *projectDir, const char *name);
/* Stores the project file, name, working root and stable root. */
void PrjSetPaths(const char *projectFile, ProjectWindow *window);
/* For a new project: makes the file's directory (0770) and the file itself
   exclusively (0660). 0, or 1 with PrjLastError set and a warning shown. */
int PrjCreateProjectFile(Widget parent, ProjectWindow *window);
/* Makes PATH a directory, creating missing components with MODE (asking
   first when ASK). 0 done, 1 failed (after an error dialog), 2 declined. */
int PrjMakeDirectories(Widget parent, ProjectWindow *window, Boolean ask, const char *path, mode_t mode);
/* chdir to the stable or working root; 0, or 1 after an error dialog. */
int PrjChdirStableRoot(Widget parent, ProjectWindow *window);
int PrjChdirWorkingRoot(Widget parent, ProjectWindow *window);
/* The node's file in the working or stable tree, written into BUFFER
   (PRJ_PATH_MAX bytes) and returned; "" for no node or no name. Blanks
   inside the path are kept; only blanks at its ends are removed. */
char *PrjNodeWorkingPath(char *buffer, NodeItem *node);
char *PrjNodeStablePath(char *buffer, NodeItem *node);
/* The directory the node lives in (XtFree); NULL for no node. */
char *PrjNodeFolderPath(NodeItem *node);
/* Walk predicates: the node's model id equals ID; its tree path is TEXT. */
Boolean PrjNodeHasId(t_node *item, NodeItem *node, int id);
Boolean PrjNodeHasTreePath(t_node *item, NodeItem *node, const char *text);
/* Re-collects the include dependencies of the node's target or of every
   target (node NULL). 0. */
int PrjCollectDependencies(Widget w, ProjectWindow *window, NodeItem *node);

/* ---- node attributes (prjnodeattr.cc) --------------------------------- */

/* Revision-control state of one node (XtCalloc; strings XtMalloc). */
typedef struct NodeRcInfo {
    char *repository;
    void *module;               /* the back end's module description */
    char *revision;
    int frontEnd;
    unsigned char digest[16];
    Boolean digestRecorded;     /* the digest above holds a checked-out file's */
    void *revisionTree;
    char *author;
    char *locker;
    unsigned status;            /* the back end's file state flags below */
    long date;
} NodeRcInfo;

/* NodeRcInfo.status bits: the revision is locked; the working file is
   changed by the user (with the lock: locked by the user). */
#define PRJ_RC_LOCKED 0x400u
#define PRJ_RC_EDITED 0x800u

/* ReservedFile.flags bit: cksum holds the digest of the checked-out file
   (a digest may begin with a zero byte, or be all zero). */
#define PRJ_RESERVED_DIGEST 0x10000ul

int PrjNodeGetEditor(NodeItem *node);
void PrjNodeSetEditor(NodeItem *node, int editor);
int PrjNodeGetEditorFlags(NodeItem *node);
void PrjNodeSetEditorFlags(NodeItem *node, int flags);
XtPointer PrjNodeGetDeskItem(NodeItem *node);
/* Reserves the node on the desk (a desk item), or drops its reserved entry
   (0), or clears the desk item only (1). */
void PrjNodeSetDeskItem(NodeItem *node, XtPointer deskItem);
t_node *PrjFirstTreeItemOf(NodeItem *node);
t_node *PrjLastTreeItemOf(NodeItem *node);
/* The tree items that show the node's object (an l_list of t_node), NULL
   when none; the list belongs to the node's state. */
l_list *PrjNodeGetTreeItems(NodeItem *node);
void PrjNodeAddTreeItem(NodeItem *node, t_node *item);
/* Removes ITEM from the node's list; True when no item shows it any more
   (the list is then gone). */
Boolean PrjNodeRemoveTreeItem(NodeItem *node, t_node *item);
XtPointer PrjNodeGetDebugger(NodeItem *node);
void PrjNodeSetDebugger(NodeItem *node, XtPointer action);
XtPointer PrjNodeGetDefaultAction(NodeItem *node);
void PrjNodeSetDefaultAction(NodeItem *node, XtPointer action);
/* Parameter histories: l_list of strings, newest first, freeing them. */
l_list *PrjNodeGetRunParams(NodeItem *node);
l_list *PrjNodeGetMakeParams(NodeItem *node);
/* Pushes TEXT in front of a history (creating it), dropping an older copy. */
void PrjNodeAddParam(NodeItem *node, int key, const char *text);
NodeRcInfo *PrjNodeGetRcInfo(NodeItem *node);
/* Stores INFO (or clears), keeping a recorded digest of the old record,
   and frees the old record. */
void PrjNodeSetRcInfo(NodeItem *node, NodeRcInfo *info);
void PrjFreeRcInfo(NodeRcInfo *info);
/* Called by PrjFreeRcInfo first, for what the revision-control front end
   keeps in the record (its cached revision tree). */
extern void (*prjFreeRcInfoProc)(NodeRcInfo *info);
const char *PrjNodeGetRepository(NodeItem *node);
void PrjNodeSetRepository(NodeItem *node, char *path);
const char *PrjNodeGetRevision(NodeItem *node);
void PrjNodeSetRevision(NodeItem *node, char *revision);
void *PrjNodeGetRcModule(NodeItem *node);
void PrjNodeSetRcModule(NodeItem *node, void *module);
ReservedFile *PrjNodeGetReservedLink(NodeItem *node);
void PrjNodeSetReservedLink(NodeItem *node, ReservedFile *entry);
void PrjClearReservedEntry(ProjectWindow *window, ReservedFile *entry);
void PrjNodeDropReservedEntry(NodeItem *node);
/* Clears every reserved entry under a physical folder node. */
void PrjDropReservedUnder(NodeItem *node);
/* The node of the first tree item that shows model object ID. */
NodeItem *PrjFindNodeById(ProjectWindow *window, int id);
/* Drops the per-object state when the last tree item ITEM of the node goes
   (run from the tree item's delete callback before the record is freed). */
void PrjNodeReleaseState(NodeItem *node, t_node *item);

#define PRJ_EDITOR_OPEN 1
/* The editor shows the file read-only (a viewer). */
#define PRJ_EDITOR_VIEW 2
#define PRJ_EDITOR_MODIFIED 0x10
#define PRJ_EDITOR_SAVED 0x20

/* ---- builtins and the shell runner (prjbuiltins.cc) ------------------- */

/* The node's file name: form 1 directory/base without extension, 2 the base
   without extension, else the path; with prefix and suffix (XtFree). */
char *PrjNodeFileName(int form, const char *prefix, const char *suffix, NodeItem *node);
/* Terminal command line, ending with an opening double quote that the rest
   of the tool command closes; TITLE is quoted for the shell (XtFree). */
char *PrjTerminalCommand(const char *title, const char *command);

/* Starts /bin/sh -c COMMAND with standard output and error on a pipe whose
   read end goes to *PIPEOUT. The pid; -2 without a pipe; -1 when the fork
   failed. */
pid_t PrjForkShell(const char *command, char **environment, int *pipeOut);
/* Runs COMMAND, keeping the windows alive, and hands its whole output
   (both streams; NULL when empty; XtFree) to *RESULT. 1 when it ran; 0 for
   an empty command or when it could not start. *STATUS, when given, gets
   the wait status. */
int PrjRunShellSync(Widget w, const char *command, char **environment, char **result, int *status = nullptr);

#endif
