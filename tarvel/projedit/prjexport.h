/* The project exported as a plain makefile, the watch over that file, the
 * three-way merge of outside changes back into the project, and the
 * outside merge tool that resolves conflicts. */
#ifndef TARVEL_PROJEDIT_PRJEXPORT_H
#define TARVEL_PROJEDIT_PRJEXPORT_H

#include <string>

#include "prjwin.h"

/* Milliseconds between two looks at the exported makefile. */
extern unsigned long prjExportPollInterval;

/* The hidden base copy beside the exported makefile PATH: "DIR/.NAME.base"
   (".PATH.base" for a path without directory). */
std::string PrjExportBaseName(const char *path);
/* Records PATH (size, modification time, MD5) and looks at it every
   prjExportPollInterval ms; nothing when it cannot be read. */
void PrjExportWatchStart(ProjectWindow *window, const char *path);
/* One look: a change of size or contents asks whether to merge. */
void PrjExportWatchPoll(ProjectWindow *window);
/* At the open: the export path of the state file is watched only when it
   is the file of the export node (found among the root's children when the
   state file named none); a file that differs from its base copy is asked
   about at the first look. */
void PrjExportWatchAtOpen(ProjectWindow *window);
/* Exports into PATH and watches it; with PATH NULL or the watched file, a
   re-export that writes only when the project changed. 1 when written. */
int PrjExportToPath(ProjectWindow *window, const char *path);
/* File > Export. 1 when exported. */
int PrjExportMakefile(ProjectWindow *window);
/* File > Merge and the watch's answer: the repository's version of the
   exported makefile merged into the project. 1 on success. */
int PrjMergeExportedMakefile(ProjectWindow *window);
/* Merges the makefile PATH into the project; 1 on success. */
int PrjMergeMakefile(ProjectWindow *window, const char *path);

struct PrjMergeTool;
/* Called when the merge tool answers "merged". */
typedef void (*PrjMergeToolDoneProc)(ProjectWindow *window, void *closure, struct PrjMergeTool *tool);
/* Starts "$(TARVEL)/tarvel_diff" in merge mode over a socket pair: MERGED
   takes the result of LEFT and RIGHT. The process id, or -1. */
int PrjRunMergeTool(ProjectWindow *window, const char *merged, const char *left, const char *right,
                    PrjMergeToolDoneProc done, void *closure);
/* Splits the conflicts of MERGED and lets the user resolve them in the
   merge tool; a resolved text is merged into the project when the user
   agrees. */
void PrjResolveMergeConflicts(ProjectWindow *window, const char *merged);
/* Sends SIGTERM to TOOL's process. */
void PrjMergeToolTerminate(struct PrjMergeTool *tool);

#endif
