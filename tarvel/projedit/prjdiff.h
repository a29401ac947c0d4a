/* The difference and merge tool of a node, and the split of a file with
 * conflict markers into its two versions. */
#ifndef TARVEL_PROJEDIT_PRJDIFF_H
#define TARVEL_PROJEDIT_PRJDIFF_H

#include "prjwin.h"

/* Starts the outside difference and merge program for NODE (NULL: none)
   over W's display: conflicts split and merged, a revision-controlled
   file against its default revision, or the stable against the working
   copy. 0 when it started; 1 after a message ("Diff Tool not found."). */
int PrjDiffTool(Widget w, NodeItem *node);
/* Starts the difference program on the files LEFT and RIGHT over W's
   display. 0 when it started; 1 after a message. */
int PrjDiffFiles(Widget w, const char *left, const char *right);
/* When PATH holds conflict markers at line starts, writes its left and
   right versions into the per-user temporary directory and returns 1 with
   their names (XtFree) in *LEFT and *RIGHT; LABEL, the node's working
   revision, names the left file. 0 otherwise, nothing left behind. */
int PrjSplitConflicts(const char *path, char **left, char **right, const char *label);
/* The user's private temporary directory (~/.tarvel/tmp, mode 0700), made
   on the first call. */
const char *PrjPrivateTempDir(void);
/* Starts TOOL with the COUNT WORDS as its arguments, each one argument
   whatever it holds (an empty word stays an empty argument), on W's
   display with the project's environment; the child is killed when the
   project window (else W) is destroyed. Its pid, -1 when it did not start. */
int PrjStartDiffTool(Widget w, ProjectWindow *window, const char *tool, const char *const *words, int count);
/* Starts the merge program on PATH, whose conflicting versions are in FIRST
   and SECOND. 0 when it started; 1 after a message. */
int PrjRunMergeTool(ProjectWindow *window, const char *path, const char *first, const char *second);
/* Destroy callback: sends SIGTERM to the process id in PID when above 0. */
void PrjKillChild(Widget w, XtPointer pid, XtPointer call);

#endif
