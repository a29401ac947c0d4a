/* The project information dialog: a project's name, file and dates, and
 * its author, description and comments, which the user may change. */
#ifndef TARVEL_PROJEDIT_PRJINFO_H
#define TARVEL_PROJEDIT_PRJINFO_H

#include "prjwin.h"

/* Shows WINDOW's project information over SHELL. On OK each of author,
   description and comments that differs from the project's (a missing
   one counts as empty) replaces it and the project is marked changed.
   Returns 1 for OK, 0 for Cancel, a closed dialog or a project file that
   cannot be examined. */
int PrjInfoDialog(Widget shell, ProjectWindow *window);

#endif
