/* The "Find / Select node(s)" dialog of a project window, and the path
 * search the project model uses to find files along a path list. */
#ifndef TARVEL_PROJEDIT_PRJFIND_H
#define TARVEL_PROJEDIT_PRJFIND_H

#include "prjwin.h"

/* Shows the window's find dialog (window->w.findDialog), making it on the
   first call; later calls show it again with its last pattern and choices. 1 when shown. */
int PrjFindDialog(ProjectWindow *window);
/* The dialog's buttons: WHICH 1 moves the tree's current node to the next
   (or previous) node whose name matches the pattern, 2 selects or
   deselects every matching node, 3 hides the dialog. No match rings the
   bell. BUTTON is any widget of the dialog. */
void PrjFindNodes(Widget button, int which);
/* The first place along the ':'-list PATHS where NAME exists, after
   expansion of "~/" and environment references: a new path (XtFree), or
   NULL. */
char *PrjFindPath(const char *name, const char *paths);

#endif
