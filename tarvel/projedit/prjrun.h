/* Running and debugging nodes: a node's run action (its own, its file
 * type's, or the EXE type's) built first when the target is missing or
 * outdated, each command line started in the target's directory without a
 * shell (-rt0), in a terminal (-rt1) or in the project's log window
 * (-rt2); the debugger (the node's, its type's, or -ext_debug) likewise.
 * Every detached child is ended with the project window.
 */
#ifndef TARVEL_PROJEDIT_PRJRUN_H
#define TARVEL_PROJEDIT_PRJRUN_H

#include "prjwin.h"

/* "Run" of NODE: macros nothing; a makefile folder is made, other folders
   toggle open in the tree (directory folders rescanned first); a file
   inside a makefile folder is made; any other file runs its run action,
   or without one is viewed when it has text. */
int PrjRunNode(Widget w, NodeItem *node);
/* Runs the file node NODE with ACTION (an AppFileTypeAction): builds it
   first after asking when it is missing or outdated (the make's end comes
   back here). 0 when done or handed to make, 1 when nothing was run, other
   values from the command evaluation. */
int PrjRunTargetAction(Widget w, XtPointer action, NodeItem *node);
/* Runs one command line (PROGRAM and ARGUMENTS, "%f" standing for the
   node's file) as the project's -rt option says; 0 when started. */
int PrjRunCommand(Widget w, NodeItem *node, const char *program, const char *arguments);
/* "Debug" of NODE: its debugger, its type's, or the global -ext_debug
   ("%f" standing for the file), built first after asking when needed.
   0 when started or handed to make, 1 otherwise. */
int PrjDebugNode(Widget w, NodeItem *node);

/* Starts LINE (split into words with the command-line quoting rules, no
   shell) with the project's environment plus EXTRA ("NAME=value", NULL
   ended; may be NULL) and registers it with PrjKillChild on the project's
   shell (W without one). The pid, or -1. */
int PrjStartChild(Widget w, ProjectWindow *window, const char *line, char **extra);

/* The run action of NODE (not copied): the node's own, its file type's
   DefaultAction, or the EXE type's; NULL when none. */
XtPointer PrjRunActionOfNode(NodeItem *node);

#endif
