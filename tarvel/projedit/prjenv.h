/* The environment and project macros dialogs: one kept desk that edits a
 * NULL-terminated array of "name=value" strings (Xt allocated) as a sorted
 * list of names beside a value editor. */
#ifndef TARVEL_PROJEDIT_PRJENV_H
#define TARVEL_PROJEDIT_PRJENV_H

#include "prjwin.h"

/* Shows the variables of *ARRAY under TITLE. Entries whose names begin
   with "_Tarvel", "_XJT" or "_VARN" are not shown and come back unchanged
   at the end of the new array. Returns 1 on OK (*ARRAY then points to a
   new array and the old one with its strings is freed), 0 otherwise (the
   array is left alone). */
int PrjEditVariables(Widget parent, const char *title, char ***array);
/* Adds one item per shown entry of ARRAY to LIST (the name; a copy of the
   value as client data, freed with the item), sorts the list when
   something was added; returns the number of items added. */
int PrjFillVariableList(Widget list, char **array);

/* The program's private environment and its replacement (copies of the
   given entries), set by the program; without them the program's
   environment is the toolkit's process environment and not editable. */
extern char **(*prjEnvironmentProc)(void);
extern void (*prjSetEnvironmentProc)(char *const *entries);
/* The program's environment as the procedures above give it. */
char **PrjProgramEnvironment(void);
/* Rebuilds WINDOW's merged environment: the program's, each entry of the
   project's replacing the program's entry of the same name. */
void PrjMergeEnvironment(ProjectWindow *window);

/* Edits WINDOW's environment ("Project Environment"; the merged one is
   rebuilt on OK) or, with WINDOW NULL, the program's ("Tarvel
   Environment"). Returns what PrjEditVariables returned. */
int PrjEditEnvironment(Widget parent, ProjectWindow *window);
/* Edits the project's macros ("Project Macros") but those its tools make.
   Returns 1 when the change was applied; a definition that refers back to
   itself refuses the whole change with the database's error text. */
int PrjEditMacros(Widget parent, ProjectWindow *window);

/* The kept desk's widgets, for tests: NULL before the first call. */
typedef struct PrjVariablesWidgets {
    Widget dialog, list, editor;
} PrjVariablesWidgets;
const PrjVariablesWidgets *PrjVariablesDialogWidgets(void);

#endif
