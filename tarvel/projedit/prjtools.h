/* The project's tools and options (prjtools.cc): the tools' settings
 * written into the project's macros and read back, their build rules
 * defined as the project's conversions, and the project's "Tools Options"
 * window and options dialog.
 */
#ifndef TARVEL_PROJEDIT_PRJTOOLS_H
#define TARVEL_PROJEDIT_PRJTOOLS_H

#include "prjwin.h"
#include "tooloptions.h"

/* Writes every tool's make macros into the project (the blind option's
   text taken out of the values when that option is on, and written once
   in front of the hidden include and library lists instead), then the
   working makefile; a write error is shown. */
void PrjSyncToolMacros(ProjectWindow *window);
/* Reads each tool's settings back from the project: its options macro
   parsed into the tool, its standard macro's value as its command. */
void PrjSyncToolSettings(ProjectWindow *window);
/* Rebuilds the hidden include macro of every tool that has an options
   macro and an include-path prefix. */
void PrjSetToolIncludeMacros(ProjectWindow *window);
/* Defines in the project the conversion of every configured build rule of
   a project tool whose source and target types have a first suffix. */
void PrjSyncToolRules(ProjectWindow *window);

/* The project's "Tools Options" window (modeless); its OK writes the tools'
   macros and marks the project changed. 0 when not shown. */
int PrjToolsOptions(ProjectWindow *window);
/* The project options dialog: the IDE options' "Project", "Tags" and "Log"
   divisions over the project's options, on the "Project" page for PAGE 1,
   else on "Log". Nonzero when the user accepted. */
int PrjOptionsDialog(ProjectWindow *window, int page);

/* The program's windows these use (set by the program; tests put their
   own): the tools options window, the options desk of TOOL opened on the
   division PAGE (nonzero when accepted), and the IDE options applied. */
typedef int (*PrjShowToolsOptionsProc)(Widget parent, struct AppToolsOptionsWindow **holder, IDECfgTool **tools,
                                       int count, const AppToolsOptionsCallback *callback);
extern PrjShowToolsOptionsProc prjShowToolsOptionsProc;
typedef int (*PrjShowOptionsDeskProc)(Widget parent, IDECfgTool *tool, const char *page);
extern PrjShowOptionsDeskProc prjShowOptionsDeskProc;
extern void (*prjApplyIdeOptionsProc)(void);

#endif
