/* Opening a project: the makefile read into a model (interruptible with
 * Esc), the project window built and filled through the model's insert
 * hook, and what the state file remembers restored (open folders, the
 * selection, the working-files desk, view areas, editors).
 */
#ifndef TARVEL_PROJEDIT_PRJOPEN_H
#define TARVEL_PROJEDIT_PRJOPEN_H

#include <string>

#include "prjwin.h"

/* One open runs at a time. While prjLoadInterruptible is set the input-only
   window is mapped and Esc on it asks whether to interrupt; a confirmed
   interrupt sets prjLoadInterrupted. */
extern unsigned char prjLoadInterruptible;
extern unsigned char prjLoadInterrupted;
/* Path of the makefile an import copies (set by the projects manager for
   the duration of an import), else NULL. */
extern const char *prjCopiedFrom;
/* The application's screen-covering input-only window; 0: the open makes
   one of its own on the first need. */
extern Window prjAppInputBlocker;

/* Shows the open's error messages (an OK button, as prjConditProc shows
   them); tests put their own here. Questions go through prjConditProc. */
extern PrjConditProc prjMessageProc;
/* The model's working directory (without a trailing '/') becomes the
   window's working root. */
void PrjTakeWorkingDir(ProjectWindow *window);
/* The shell of a project window's record, or NULL. */
ProjectWindow *PrjWindowOfShell(Widget shell);

/* The configured tools (the tool configuration file's), for picking a
   project's tools; NULL: none. */
typedef IDECfgTool **(*PrjConfiguredToolsProc)(int *count);
extern PrjConfiguredToolsProc prjConfiguredToolsProc;
/* Gives the project a copy of the configured tool TMPL unless it has a tool
   of that name; WITHMACROS defines the tool's macro definitions (NAME=VALUE)
   in the project too. 1 when the tool was added. */
int PrjAddTool(ProjectWindow *window, IDECfgTool *tmpl, Boolean withMacros = False);
/* Defines in the model the make macros of the project's tools that it
   lacks (those it has stay the user's); the project is marked changed when
   any was defined. */
void PrjAddMissingToolMacros(ProjectWindow *window);

/* Open types. */
enum { PRJ_OPEN_IMPORT = 1, PRJ_OPEN_PATH = 2, PRJ_OPEN_EXISTING = 4, PRJ_OPEN_COLLECT_ALL = 8 };

/* Makes the record and reads the makefile into its model, with tools and
   texts set up, but builds no widgets. NULL when the read failed (the
   error is shown unless the user interrupted) or was refused; the record
   is released then. The texts are copied. */
ProjectWindow *PrjLoadProject(Widget parent, const char *file, const char *author, const char *description,
                              const char *comment, Boolean separateWorking, const char *extraMacro,
                              IDECfgTool *optionsTemplate, Boolean import);
/* Opens the project file in a new project window, filled from the model
   and restored from the state file, mapped and registered. NULL on
   failure or interrupt: nothing of the project stays (no window, no
   record). */
ProjectWindow *PrjOpenProject(Widget parent, const char *file, const char *author, const char *description,
                              const char *comment, Boolean separateWorking, const char *extraMacro,
                              IDECfgTool *optionsTemplate, int openType, void *backEnd, const char *backEndOptions,
                              Boolean import);
/* Event filter of key presses on the input-only window: Esc asks whether
   to interrupt. */
void PrjLoadKeyHandler(Widget w, XtPointer closure, XEvent *event);
/* The reader's interrupt procedure (closure: a widget): handles pending
   events; nonzero when the load is to stop. */
int PrjLoadInterruptCheck(void *widget);
/* The model's interrupt procedure after the open: repaints; always 0. */
int PrjModelIdle(void *window);
/* Takes the window down: a changed project asks "The project was
   changed. Do you want to save changes?" first (Yes saves, No drops the
   changes, Cancel keeps the window); then writes the state file and
   destroys the shell in a work procedure (which releases the record). 1
   when it closes, 0 when it stays open (cancelled, the save failed, a
   close or a message dialog is running already). */
int PrjCloseProject(ProjectWindow *window);
/* Closes the project whatever is up (a SIGTERM's shut-down): nothing is
   asked and nothing refuses, not even a close or a save under way. With
   SAVE a changed project is saved first; a change that stays unsaved is
   said on standard error. A revision-control command running is stopped. */
void PrjCloseProjectNow(ProjectWindow *window, Boolean save);
/* Deletes the project FILE (prjdelproject.cc): loads it without a window,
   lists its files and directories with the state file, lets the user
   confirm them and removes the confirmed ones (failures are listed). True
   when the user confirmed: the project then leaves the current group
   (prjGroupRemoveProc) and the varn server's list. False when the project
   cannot be loaded, its file list cannot be made (reported; nothing is
   deleted) or the user cancelled. */
Boolean PrjDeleteProject(Widget parent, const char *file);
/* Removes a project from the projects manager's current group; set by the
   program. */
extern void (*prjGroupRemoveProc)(const char *path);
/* The close's question (prjsave.cc): 1 Yes, 2 No, anything else Cancel
   (tests put their own here). */
extern int (*prjCloseQuestionProc)(Widget parent, const char *text);
/* The revision-control back end the project's makefile names in
   IDE_RCS_TYPE, its blanks removed: "" when it names none (a plain
   makefile), "none" (in any case) when it says the project has none. */
std::string PrjNamedRcType(ProjectWindow *window);
/* Whether the project keeps its files under revision control by choice:
   it has a back end and its makefile names one. A project opened from a
   makefile that names none is given GNU RCS only to show the files that
   happen to be kept under it. */
bool PrjChoseRevisionControl(ProjectWindow *window);
/* Saves the project (prjsave.cc): state file, the model's texts, its
   IDE_PROJECT_TOOLS and IDE_RCS_TYPE (not where the back end was only
   given for want of one named), its makefiles; clears the changed
   and new marks. 0, or 1 after the error was shown (the project stays
   marked changed). */
int PrjSaveProject(ProjectWindow *window);
/* Whether the folder of a project read from disk is gone (renamed or
   removed from outside while the project is open). */
bool PrjProjectFolderGone(ProjectWindow *window);
/* Says that the project's folder is gone and offers to save the project
   in another folder, which the user chooses: 1 when the project now lives
   there (nothing written yet), 0 when the user declined. */
int PrjOfferOtherFolder(ProjectWindow *window);

/* ---- the insert hook's share of opening (prjopen.cc) -------------------- */

/* Before a model object gets its node: pumps events while loading, marks
   the hook busy. */
void PrjInsertHookBegin(ProjectWindow *window);
/* After: the node's IDE flags, physical folder properties, nodes collected
   for repositories; clears the busy mark. NODE may be NULL. */
void PrjInsertHookEnd(ProjectWindow *window, NodeItem *node, int id);

/* ---- restoring the tree (prjrestore.cc) -------------------------------- */

/* Tree-tour procedure: applies the state file's lists to the node of ITEM;
   DATA nonzero reopens editors. Always False (the tour goes on). */
Boolean PrjRestoreNodeState(t_node *item, XtPointer clientData, XtPointer data);
/* Matches a file node against the reserved files; a reserved one gets its
   desk item. */
void PrjCheckWorkingFile(NodeItem *node, const char *treePath);
/* Opens the tree down to the folder of every reserved file with a path. */
void PrjOpenReservedFolders(ProjectWindow *window);
/* Opens the tree from the root node along the labels of PATH ("/"
   separated). */
void PrjOpenTreePath(ProjectWindow *window, const char *path);
/* The child folder node of NODE labelled LABEL (loaded when still empty),
   or NULL. */
NodeItem *PrjOpenTreeChild(ProjectWindow *window, NodeItem *node, const char *label);
/* Takes the run and make parameters and the own run actions and debuggers
   (where they are not the file type's) of the nodes back into the view
   state for the state file (entries no node took yet are kept). */
void PrjCollectNodeParams(ProjectWindow *window);
/* The model's renumber hook: the node at PATH gets model object ID. */
void PrjTreeRenumberNode(ProjectWindow *window, int id, const int *path);
/* Puts the renumber and path-opening hooks into the database's editor
   hooks. */
void PrjInstallOpenHooks(void);
/* Applies the remembered view areas (pages, sizes, focus) to a shown
   window; without any, focuses the tree. */
void PrjRestoreViewAreas(ProjectWindow *window);

#endif
