/* Making nodes from the project window: saving the editors of a node's
 * prerequisites first, rewriting the working makefile, the make command
 * line, the run in the log window and what follows when make ends (refresh
 * of the working-files desk, run, errors shown in the editors, the next
 * node of a series).
 *
 * Texts returned here come from the Xt allocators (XtFree).
 */
#ifndef TARVEL_PROJEDIT_PRJMAKE_H
#define TARVEL_PROJEDIT_PRJMAKE_H

#include "prjwin.h"

/* Makes NODE (a target, or a file through the targets that need it) in the
   project's log window. CHOOSER: when the node has no target parent in the
   tree, the user picks one of the targets that depend on it; KEEPPARENT:
   a source that converts into another type keeps its tree parent. OTHER:
   the node whose editor shows the errors (make flag PRJ_MAKE_SHOW_ERRORS).
   0 when make was started or its command collected; 1 when nothing was
   made; 2 when the user cancelled. */
int PrjMakeNodeExt(Widget w, Widget parent, NodeItem *node, ProjectWindow *window, NodeItem *other,
                   Boolean chooser, Boolean keepParent);
int PrjMakeNode(Widget w, Widget parent, NodeItem *node, ProjectWindow *window);
int PrjMakeNodeForReport(Widget w, Widget parent, NodeItem *node, ProjectWindow *window, NodeItem *other);
int PrjMakeNodeFromDesk(Widget w, Widget parent, NodeItem *node, ProjectWindow *window);

/* Builds the command line and starts make in the log window (or, with
   PRJ_MAKE_COLLECT, adds the node to the collected command line); 0, 1
   when there is no command line, 2 when the user cancelled the make
   parameters. */
int PrjRunMake(ProjectWindow *window, NodeItem *node, NodeItem *other);
/* The make command line of NODE: EXTRA (a command line collected so far,
   or NULL) with the node appended, after the make arguments ("clean" for a
   series; with the project option -amo the node's make parameters, asked
   in the "Make parameters" dialog). A copy of EXTRA ("" for NULL) when the
   node cannot be made; NULL when the user cancelled the parameters. */
char *PrjMakeCommandLine(ProjectWindow *window, NodeItem *node, const char *extra);
/* Over the node's prerequisites (every node when NULL): MODE 0 offers to
   save each editor with unsaved changes, MODE 1 clears each open editor's
   bookmarks. 2 when the user stopped it (or a save failed), else 0. */
int PrjPrepareEditors(ProjectWindow *window, NodeItem *node, int mode);
/* Rewrites the working makefile: 0, or 1 after showing the error. */
int PrjWriteMakefile(Widget parent, ProjectWindow *window);
/* Refreshes what a build may have changed: rescans of external folders
   that ask for it, new working files on the desk. */
void PrjAfterMake(NodeItem *node);

/* Saves the node's editor when it has unsaved changes, asking first
   ("Save changes in `LABEL' before ACTION?") unless the option -sch is
   on. 1 to go on; 0 when the user cancelled, the save failed or the editor
   server did not save within prjEditorSaveTimeout (each said in a dialog). */
int PrjAskSaveBefore(NodeItem *node, const char *action);
/* Saves the node's editor when it has unsaved changes, without asking:
   1 saved (or nothing to save), 0 after a dialog that says why not. */
int PrjSaveNodeEditor(NodeItem *node);
/* How long a save of the editor server is waited for (ms); while it is
   waited for, a dialog lets the user stop waiting. */
extern int prjEditorSaveTimeout;
/* The save question: 1 Yes, 2 No, anything else Cancel (tests replace it). */
typedef int (*PrjSaveQuestionProc)(Widget parent, const char *text);
extern PrjSaveQuestionProc prjSaveQuestionProc;

/* One of NODES chosen by the user under TITLE, in a list whose Help and
   F1 show the help page HELPPAGE; the only node at once; NULL when none or
   cancelled. */
NodeItem *PrjChooseTarget(ProjectWindow *window, const char *title, const char *helpPage, NodeItem **nodes,
                          int count);
typedef NodeItem *(*PrjChooseTargetProc)(ProjectWindow *window, const char *title, const char *helpPage,
                                         NodeItem **nodes, int count);
extern PrjChooseTargetProc prjChooseTargetProc;

/* The node "Make Target" makes for NODE: a folder, or a target or file
   that is made into nothing else (nothing is built from it in the
   model, and it is a target and no source), itself; otherwise its tree
   parent when that is a folder, target or file; otherwise NODE. */
NodeItem *PrjMakeTargetNode(NodeItem *node);
/* The make of a command given on NODE in PANE (the window's tree, its
   desk, or NULL): the desk's selected items when NODE's own desk item is
   among them (each made with the target chooser, keeping its parent), the
   tree's selected folders, targets and files (once each) when two or more
   are selected, else NODE alone. The command lines of several nodes are
   collected and one make runs them all, in their order. 0 when make was
   started, 1 when nothing was made, 2 when the user cancelled. */
int PrjMakeNodes(ProjectWindow *window, Widget pane, NodeItem *node);
/* "Make Node" (TARGET False) or "Make Target" of the menus and the tool
   bar on NODE, given in VIEW (the view the command came from; NULL: NODE
   alone). Result as PrjMakeNodes. */
int PrjMakeCommand(ProjectWindow *window, Widget view, NodeItem *node, Boolean target);

/* Makes each node of NODES (COUNT of them) with the make argument
   "clean", one after the other in their order. 0 when the first make
   started. */
int PrjMakeSeries(ProjectWindow *window, NodeItem **nodes, int count);

/* The target a node belongs to: the node itself when it is a target (not
   a source), else the nearest target above it in the tree; NULL when none. */
NodeItem *PrjTargetOfNode(NodeItem *node);

/* "Run" of the Build menu for NODE's target: made first (make does nothing
   when it is up to date), then run in the log window when make ends. 1
   when the node has no target. */
int PrjMakeAndRun(ProjectWindow *window, NodeItem *node);

/* Runs the target NODE's file in the log window (the program's output
   shows there); 1 when there is no file to run. */
int PrjRunTargetInLog(ProjectWindow *window, NodeItem *node);

/* Fills what the log window asks of WINDOW about editors (prjloglink.cc). */
void PrjFillLogEditorLink(ProjectWindow *window, struct LogEditorLink *link);

#endif
