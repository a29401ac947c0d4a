/* Dialogs of the project editor that other parts of the program call: the
 * directory chooser, the editor of a list of directories, and the run and
 * make parameters of a node. Each desk is built on its first use and kept
 * (unmanaged between uses) for the life of the process.
 */
#ifndef TARVEL_PROJEDIT_PRJDIALOGS_H
#define TARVEL_PROJEDIT_PRJDIALOGS_H

#include <string>

#include "prjwin.h"

/* ---- path dialogs (prjpathdlg.cc) -------------------------------------- */

/* The reason a name cannot be used ("" when it can), as a message. */
typedef std::string (*PrjRefusalProc)(const std::string &name);
/* Lets the user choose one directory, starting at START. Returns it as
   typed or chosen, "~" expanded, without a final "/" (but "/" itself), in
   a new string (XtFree); NULL when the user cancelled or closed the
   window. OK on a directory REFUSAL finds fault with shows its message
   and leaves the dialog open; the text is never changed. */
char *PrjSelectPathDialog(Widget parent, const char *start, PrjRefusalProc refusal = nullptr);
/* Edits an ordered list of directories; PATHS separates them by newlines,
   ',', ';' or ':' and is not changed. Returns the edited list joined by
   "\n" (an empty string for an empty list; XtFree), or NULL when the user
   cancelled or closed the window. */
char *PrjEditPathsDialog(Widget parent, const char *paths);
/* "selectionChanged" callback of a file selection desk's directory tree:
   writes the chosen directory's path into the text widget TEXT and puts
   the cursor at its end. */
void PrjShowTreeSelection(Widget tree, XtPointer text, XtPointer callData);

/* The widgets of the kept desks, for tests and for callers that place
   them; NULL before the first call. */
typedef struct PrjPathDialogWidgets {
    Widget dialog;              /* the desk's dialog form */
    Widget fsd;                 /* the file selection desk */
    Widget text;                /* "Selection:" */
    Widget add, remove, up, down, paths; /* the edit-paths desk only */
} PrjPathDialogWidgets;
const PrjPathDialogWidgets *PrjSelectPathWidgets(void);
const PrjPathDialogWidgets *PrjEditPathsWidgets(void);

/* ---- run and make parameters (prjparams.cc) ---------------------------- */

enum { PRJ_PARAMS_MAKE = 0, PRJ_PARAMS_RUN = 5 };

/* Asks for NODE's run (KIND 5) or make parameters, offering the node's
   history; the answer becomes the history's head. Returns the text
   trimmed (XtFree; "" for an empty answer), or NULL when cancelled. */
char *PrjParamsDialog(NodeItem *node, int kind);

#endif
