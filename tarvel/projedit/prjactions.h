/* Action records of nodes (a target's own run action and debugger) made
 * from their command texts, and the tools a command text needs brought
 * into the project.
 */
#ifndef TARVEL_PROJEDIT_PRJACTIONS_H
#define TARVEL_PROJEDIT_PRJACTIONS_H

#include "prjwin.h"

struct AppFileTypeAction;

/* A new action record with one command, a copy of TEXT, whose builtin
   calls are parsed (errors shown over SHELL); NULL when TEXT is NULL or
   does not parse. Freed with AppFreeAction. */
struct AppFileTypeAction *PrjActionFromText(Widget shell, const char *text);

/* The text of the first command of ACTION (an AppFileTypeAction), or NULL;
   owned by the action. */
const char *PrjActionText(XtPointer action);

/* Brings into the project the configured tools whose make macros TEXT
   references (with the tools they depend on) and that the project has no
   tool for, defines their macros in the model and marks the project
   changed. Where several configured tools share a referenced macro the
   user chooses one (prjChooseAlternativeToolsProc). 0, or 2 when the user
   cancelled a choice (nothing is added then). */
int PrjAddToolsOfText(Widget shell, ProjectWindow *window, const char *text);

/* The choice among the configured tools TOOLS (COUNT of them, two or more)
   that share the make macro MACRO: the index of the chosen one, or -1 when
   cancelled. The default asks with a list. */
typedef int (*PrjChooseAlternativeToolsProc)(Widget parent, const char *macro, IDECfgTool **tools, int count);
extern PrjChooseAlternativeToolsProc prjChooseAlternativeToolsProc;

#endif
