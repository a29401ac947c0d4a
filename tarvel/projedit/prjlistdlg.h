/* The list window over a tree list that the project editor, the search
 * tool and the revision-control front end show: modal (OK and Cancel,
 * returning the chosen rows) or non-modal (a single Close button); and the
 * two lists of a project's deletion built on it.
 */
#ifndef TARVEL_PROJEDIT_PRJLISTDLG_H
#define TARVEL_PROJEDIT_PRJLISTDLG_H

#include <X11/Intrinsic.h>

/* Shows *ITEMS (*COUNT texts, each a row; with DELIMITER a row is split into
   COLUMNS columns whose titles COLUMNTITLES gives split the same way). TITLE
   may carry a help reference after "|"; HEADER and FOOTER (may be NULL) are
   shown above and below. POLICY: 0 single, 1 multiple selection (all rows
   start selected). PREFIX (may be NULL) is left out of the shown texts;
   unless DELIMITER is '|', a row shows only the part before its last "|".
   The array and its texts are malloc'ed and the dialog takes them: *ITEMS
   becomes NULL and *COUNT 0. Modal (VISIBLELINES > 0): True on OK, with
   *ITEMS a new malloc'ed array of the chosen rows' full texts (malloc'ed;
   the caller frees both) and *COUNT their number; False on Cancel or a
   closed window. Non-modal (VISIBLELINES < 0): returns False at once; the
   window stays up with one "Close" button and frees the texts when it
   goes. */
Boolean PrjListDialog(Widget parent, const char *title, const char *header, const char *footer,
                      const char *columnTitles, int columns, char delimiter, int policy, char ***items, int *count,
                      const char *prefix, int visibleLines, int width);

/* "Disk Entries List": the disk entries of a deletion, all selected, the
   user may leave some out. True on OK with *ITEMS and *COUNT the confirmed
   entries (as PrjListDialog). */
Boolean PrjConfirmDeleteList(Widget parent, char ***items, int *count);
/* "Error List": the non-empty ENTRIES ("path: reason") in two columns,
   modal. ENTRIES stay the caller's. */
void PrjShowNotDeletedList(Widget parent, char **entries, int count);

#endif
