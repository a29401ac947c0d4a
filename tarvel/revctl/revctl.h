/* The revision-control front end: the driver of the version-control
 * plug-in and its action calls, the host callback with the revision-control
 * log, node status and repository lookup, the log-message and options
 * dialogs, and the operations on project nodes.
 *
 * Strings handed back to callers are allocated with the Xt allocators
 * (XtFree) unless a comment says otherwise. Results of the action calls:
 * 0 done, 1 failed or no such action, 2 cancelled by the user, 3 refused
 * because another action is waited for, 5 login failed, 6 started and
 * handed to the caller.
 */
#ifndef TARVEL_REVCTL_REVCTL_H
#define TARVEL_REVCTL_REVCTL_H

#include <string>
#include <vector>

#include "vc_backend.h"
#include "prjnodes.h"
#include "toolkit/desk.h"
#include "toolkit/icons.h"

/* ---- driver (rcdriver.cc) ---------------------------------------------- */

/* The plug-in's table of back ends (NULL-terminated), NULL without one. */
extern RCSModuleDescription *const *RcBackendTable;
/* Interval of the prompt shown while an action's child runs (5 minutes). */
extern int rcWaitPromptMs;

/* Loads ROOT/vc_backends.so once (ROOT NULL: $TARVEL) and returns the new
   "Revision Control Options" tool (IDECfgFreeTool frees it), or NULL after
   a warning that says which step failed. */
IDECfgTool *RcLoadBackends(const char *root = nullptr);
void RcUnloadBackends(void);
RCSModuleDescription *RcFindBackendByName(RCSModuleDescription *const *table, const char *name);
const RCSAction *RcFindAction(RCSModuleDescription *module, int code);
Boolean RcActionHasFlag(RCSModuleDescription *module, int code, long mask);
IDECfgTool *RcGetOptionsTool(RCSModuleDescription *module);
// The command template ENTRY of MODULE runs with: the text its item holds
// in the back end's page of the "Revision Control Options" window (changed
// there by the user), else the action's own; an emptied item gives the own.
const char *RcActionTemplate(RCSModuleDescription *module, const RCSAction *entry);

/* Copy-back mask of RcRunFileAction. */
enum { RC_COPY_VERSION = 1, RC_COPY_REPOSITORY = 2, RC_COPY_MESSAGE = 4, RC_COPY_STATUS = 8 };

int RcRunFileAction(void *owner, RCSModuleDescription *module, const char *options, int code, char **environment,
                    const char *projectName, const char *directory, char **repository, const char *source,
                    const char *working, char **version, char **message, char **statusText, long *flags,
                    RCSRevision **tree, long *status, char **output, int mask);
int RcRunProjectAction(int code, void *owner, RCSModuleDescription *module, const char *options,
                       char **environment, const char *projectName, const char *directory, RCSFileEntry **list,
                       long *flags, char **output);
int RcWaitForAction(RCSRequest *request);
int RcActionDone(RCSRequest *request);
/* Frees a request of the driver; one whose child has not completed yet is
   freed once its completion has arrived. */
void RcFreeRequest(RCSRequest *request);

/* Where an action of a node works: owner, back end, options, environment,
   project name and directory, as the wrappers take them first. */
struct RcPlace {
    void *owner;
    RCSModuleDescription *module;
    const char *options;
    char **environment;
    const char *projectName;
    const char *directory;
};

int RcActionGetRepository(const RcPlace &p, char **repository, const char *source, char **version, char **message,
                          char **statusText, long *flags, char **output);
int RcActionCreate(const RcPlace &p, const char *repository, const char *source, long *flags, char **output);
int RcActionCreateInitial(const RcPlace &p, const char *repository, const char *source, long *flags, char **output);
int RcActionAddDirectory(const RcPlace &p, const char *source, char **output);
int RcActionCheckIn(const RcPlace &p, const char *repository, const char *source, const char *working,
                    char **version, const char *message, long *flags, char **output);
int RcActionCheckOut(const RcPlace &p, const char *repository, const char *source, const char *working,
                     const char *version, long *flags, char **output);
int RcActionEdit(const RcPlace &p, const char *repository, const char *source, long *flags, char **output);
int RcActionGet(const RcPlace &p, const char *repository, const char *path, const char *version, long *flags,
                char **output);
int RcActionGetDefault(const RcPlace &p, const char *repository, const char *path, Boolean keep, long *flags,
                       char **output);
int RcActionRemove(const RcPlace &p, const char *repository, const char *source, long *flags, char **output);
int RcActionUndo(const RcPlace &p, const char *repository, const char *source, const char *version, long *flags,
                 char **output);
int RcActionChangeLog(const RcPlace &p, const char *repository, const char *source, const char *version,
                      const char *message, long *flags, char **output);
int RcActionLock(const RcPlace &p, const char *repository, const char *source, const char *version, long *flags,
                 char **output);
int RcActionUnlock(const RcPlace &p, const char *repository, const char *source, const char *version, long *flags,
                   char **output);
int RcActionGetDefaultVersion(const RcPlace &p, const char *repository, const char *source, char **version,
                              char **statusText, long *flags, char **output);
int RcActionSetDefaultVersion(const RcPlace &p, const char *repository, const char *source, const char *version,
                              long *flags, char **output);
int RcActionBuildRevisionTree(const RcPlace &p, const char *repository, const char *source, RCSRevision **tree,
                              long *flags, char **output);
/* Frees a tree that RcActionBuildRevisionTree handed back, through the
   back end's free action. */
void RcActionFreeRevisionTree(RCSModuleDescription *module, RCSRevision *tree);
/* The back end's file state of SOURCE: a list of one entry, or NULL. */
RCSFileEntry *RcActionGetStatus(const RcPlace &p, const char *repository, const char *source, long *flags,
                                char **output);
RCSFileEntry *RcActionRepositoryContents(const RcPlace &p, long *flags, char **output);
void RcActionFreeRepositoryContents(RCSModuleDescription *module, RCSFileEntry *list);

RCSModuleDescription *RcDetectBackend(const char *directory);
char *RcConvertHeader(RCSModuleDescription *module, const char *text);
int RcSplitConflicts(RCSModuleDescription *module, const char *path, const char *version, char **first,
                     char **second);
Boolean RcCheckAction(RCSModuleDescription *module, int code, const char *options);
int RcRenameRepository(RCSModuleDescription *module, const char *repository, const char *oldSource,
                       const char *newSource);
char *RcGetProjectOptions(RCSModuleDescription *module, char **environment, const char *directory);
char *RcGetNewProjectOptions(RCSModuleDescription *module, char **environment);
/* Creates the repository of a new project (NAME below DIRECTORY); PATTERNS,
   ";"-joined, are the files to ignore. 0, 1, 2 or 5. */
int RcCreateProject(void *owner, RCSModuleDescription *module, const char *options, char **environment,
                    const char *projectName, const char *directory, const char *name, const char *patterns,
                    long *flags, char **output);
/* Imports SOURCE into DIRECTORY; 6 when a child was started: *REQUEST is
   then the caller's, completed through COMPLETION and freed with its free
   procedure. Otherwise 0, 1, 2 or 5 (the request is freed). */
int RcImportProject(RCSModuleDescription *module, const char *options, char **environment, const char *projectName,
                    const char *directory, const char *source, int (*completion)(RCSRequest *), void *owner,
                    RCSRequest **request, char **output);

/* ---- host callback and log (rchost.cc) --------------------------------- */

int RcHostCallback(int code, RCSRequest *request, void **argument);
/* The project window an owner belongs to (tag 1 itself, tag 2 the node's). */
ProjectWindow *RcOwnerWindow(void *owner);
/* The "Revision Control Log" window of imports: NULL until an import that
   shows its log has output, and again once it is closed. */
extern struct LogWindow *rcImportLog;
/* Ends an import's log: its page stays with the window, its log file is
   closed and removed. */
void RcCloseImportLog(PrjImportRecord *import);
/* Empties the project's conflict list. */
void RcClearConflicts(ProjectWindow *window);
/* Bytes kept of the log file before it is cut in half (32768). */
extern long rcLogLimit;

/* ---- node status (rcstatus.cc) ------------------------------------------ */

const char *RcErrorTitle(RCSModuleDescription *module);
RCSFileEntry *RcGetRepositoryContents(Widget parent, ProjectWindow *window, NodeItem *node,
                                      RCSModuleDescription *module, char **options, const char *directory,
                                      long *flags);
void RcRefreshNodeStatus(NodeItem *node);
void RcUpdateNodeInfo(NodeItem *node, NodeRcInfo *info, RCSFileEntry *entry);
XtPointer RcPlaceOnDesk(NodeItem *node, NodeRcInfo *info, Boolean refreshFirst);
void RcRefreshFolderStatus(ProjectWindow *window, NodeItem *folder);
int RcFileMd5(const char *path, unsigned char digest[16]);
int RcAskCreateRepository(NodeItem *node, const char *repository);
int RcCheckNodeRepository(NodeItem *node, char **statusText, char **message, Boolean doNotAsk);
/* Where NODE's actions work (paths into the caller's buffers; the options
   text stays owned by the folder or project). False without a back end. */
Boolean RcNodePlace(NodeItem *node, RcPlace *place, char *source, char *directory);
/* The back end serving the node (its own, its physical folder's or the
   project's) and the options that apply to it (NULL when not yet known). */
RCSModuleDescription *PrjNodeRcModule(NodeItem *node);
const char *PrjNodeRcOptions(NodeItem *node);
/* Sets or clears the node's revision-control mark (IDE flag 2, kept in
   the model). */
void RcMarkNode(NodeItem *node, Boolean on);
/* The state icon of a file locked by the user (BYUSER) or by somebody else. */
XjtIcon *RcLockMarkIcon(Widget w, Boolean byUser);
/* Puts the lock icons on the tree items of a node from its info. */
void RcShowNodeMarks(NodeItem *node);

/* ---- dialogs (rcdialogs.cc) --------------------------------------------- */

int RcAskLogMessage(XjtDesk **dialog, NodeItem *owner, char **message, int *useForAll);
/* The same, asking for the file NAME (shown in the prompt instead of the
   owner's name) when NAME is not NULL. */
int RcAskLogMessageFor(XjtDesk **dialog, NodeItem *owner, const char *name, char **message, int *useForAll);
char *RcEditModuleOptions(ProjectWindow *window, NodeItem *node);
/* Hides the log-message dialog when it is up. */
void RcHideLogMessageDialog(void);
/* The one log-message dialog of the program (NULL before its first use). */
extern XjtDesk *rcLogMessageDialog;
/* Shows a tool's options for editing: True when accepted. Tests and a
   program with its own tool dialog may replace it. */
typedef Boolean (*RcToolOptionsProc)(Widget parent, const char *title, IDECfgTool *tool);
extern RcToolOptionsProc rcToolOptionsProc;

/* ---- operations on nodes (rcnodeops.cc) --------------------------------- */

ProjectWindow *RcProjectOfNodes(NodeItem **nodes, int count);
int RcCheckInNodes(NodeItem **nodes, int count, Boolean force);
int RcCheckOutNodes(NodeItem **nodes, int count);
/* The window's own makefile PATH and its back end: with CHECK, 1 when the
   back end keeps the file (knows a revision of it), else 0; without,
   checks it out for editing: 0 when it is then writable, else 1 (the back
   end's error shown). */
int RcCheckOutProjectFile(ProjectWindow *window, const char *path, Boolean check);
int RcUnreserveNodes(NodeItem **nodes, int count);
int RcCreateRepositories(NodeItem **nodes, int count, Boolean initial);
int RcRemoveRepositories(NodeItem **nodes, int count);
int RcRenameNode(NodeItem *node, const char *newPath);
/* Whether the back end of NODE keeps a history for a file at PATH: its
   repository file (or, without one, PATH) goes to *HOLDER (XtFree). */
Boolean RcPathHasHistory(NodeItem *node, const char *path, char **holder);
int RcRetrieveDefaultRevision(NodeItem *node, const char *target);
/* Writes REVISION of NODE into TARGET, leaving the node's files as they
   were. 0 or 1. */
int RcRetrieveRevision(NodeItem *node, const char *revision, const char *target);
int RcFetchNodes(NodeItem **nodes, int count, Boolean fullRelease);
int RcSetRevisionLock(Widget parent, NodeItem *node, const char *revision, int code);
int RcLockNodeRevision(Widget parent, NodeItem *node, const char *revision);
int RcUnlockNodeRevision(Widget parent, NodeItem *node, const char *revision);
int RcSetDefaultRevision(Widget parent, NodeItem *node, const char *revision);
int RcChangeLogMessage(Widget parent, NodeItem *node, const char *revision, const char *message);
/* Releases a node from the working area: reserved entry, desk item and
   editor state, working copy; during an undone check-out the first two
   stay while the node is being reserved for editing. */
void RcReleaseNode(NodeItem *node, Boolean duringUndo);
/* Takes the node off the desk and clears its editor state and marks. */
void RcDropWorkState(NodeItem *node);

/* ---- whole folders and projects (rcsandbox.cc) --------------------------- */

/* Modal list of PATHS under TITLE ("title|page#anchor" of its help),
   HEADER and FOOTER, with COLUMN as the list's title (the project
   editor's list dialog); every path selected, CUT taken off the front of
   the shown paths; ROWS visible, WIDTH pixels wide. 1 on OK with PATHS
   replaced by the chosen ones in their given order, 0 on Cancel or close
   (PATHS unchanged). */
int RcListDialog(Widget parent, const char *title, const char *header, const char *footer, const char *column,
                 std::vector<std::string> *paths, const char *cut, int rows, int width);
/* The list dialog the operations use (tests may replace it). */
typedef int (*RcListDialogProc)(Widget parent, const char *title, const char *header, const char *footer,
                                const char *column, std::vector<std::string> *paths, const char *cut, int rows,
                                int width);
extern RcListDialogProc rcListDialogProc;
/* Brings the sandbox of FOLDER (NULL: the project) in line with the
   repository: MODE 1 fetches everything (the chosen files are deleted
   first, after a warning), 2 the missing files, 3 files older than the
   repository's. */
void RcSyncSandbox(ProjectWindow *window, NodeItem *folder, int mode);
/* Checks the changed files of FOLDER (NULL: the project) in with one log
   message, saving unsaved editors first (a refusal stops everything). */
void RcCheckInChanged(ProjectWindow *window, NodeItem *folder, Boolean askSelection, Boolean commitAll);
/* Offers to resolve the conflicts an action reported; empties the list. */
void RcResolveConflicts(ProjectWindow *window);
/* Runs the project action CODE for the folder of NODE or the project; 2
   when the user cancelled the save before an update. */
int RcProjectCommand(int code, ProjectWindow *window, NodeItem *node);
int RcUpdateAll(ProjectWindow *window, NodeItem *node);
/* 2 when the user did not confirm, else 0. */
int RcCheckInAllSources(ProjectWindow *window, NodeItem *node);
int RcLogin(ProjectWindow *window, NodeItem *node);
int RcLogout(ProjectWindow *window, NodeItem *node);
/* Adds the folder of NODE to the repository of the folder around it. */
int RcAddDirectory(NodeItem *node);

/* ---- Version Tool (rcvtool.cc) ------------------------------------------ */

/* Opens the project's Version Tool with NODE's file chosen, or brings the
   open one up to date and raises it. */
void RcOpenVersionTool(Widget w, NodeItem *node);
void RcVersionToolAddNodes(NodeItem **nodes, int count);
void RcVersionToolRemoveNodes(NodeItem **nodes, int count);
/* Frees the node's cached revision tree and builds it again when the
   Version Tool shows (or, MAKECURRENT, is to show) the node. */
void RcVersionToolRefreshNode(NodeItem *node, Boolean makeCurrent);
NodeItem *RcVersionToolGetNode(ProjectWindow *window);
void RcVersionToolSetEditable(ProjectWindow *window, Boolean on);
/* Frees the cached revision tree of INFO (a window showing it lets go). */
void RcFreeNodeRcInfo(NodeRcInfo *info);
/* Closes the project's Version Tool, saving its settings. */
void RcCloseVersionTool(ProjectWindow *window);
/* The revision tree of the project's Version Tool (NULL without one). */
Widget RcVersionToolTree(ProjectWindow *window);
/* Compares (or, MERGE, merges) the revisions DRAGGED and DROPPED of the
   current file as a drop of one on the other does. */
void RcVersionToolCompare(ProjectWindow *window, const char *dragged, const char *dropped, Boolean merge);
/* Where the Version Tool keeps its settings (the user's ini file). */
extern std::string rcVersionToolIniPath;
/* Marks W's window busy (ON) for a while, as the program's started tools
   are; NULL: no mark. */
extern void (*rcBusySelectionProc)(Widget w, Boolean on);

/* ---- project window (rcmenus.cc) ---------------------------------------- */

/* Fills the project editor's revision-control slots (menus, popups, node
   checks) with the front end's procedures. */
void RcInstallProjectProcs(void);
/* Fills the slots of the folder dialog and of attaching folders
   (rcfolders.cc). */
void RcInstallFolderProcs(void);
RCSModuleDescription *PrjSelectedBackend(Widget comboBox);
/* Checks the repository of NODE, collected at an open: a history there
   is read; without one a project that chose revision control asks
   whether to make it, any other loses the node's revision-control mark. */
void PrjEnsureNodeRepository(NodeItem *node);
NodeItem *PrjCreateRcModuleMenu(ProjectWindow *window, NodeItem *node);
/* Gives a project without a back end the one its makefile names (GNU RCS
   when it names none or an unknown one; none for "none"). */
void RcChooseProjectBackend(ProjectWindow *window);
/* Chooses the back end, builds its menu and refreshes the revision-control
   state of every node of the project. */
void RcRefreshProject(ProjectWindow *window);

#endif
