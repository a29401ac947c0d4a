/* The "Templates Binding" dialog of a project window: chooses a template
 * for a file type and edits the templates of the window's template
 * directories (add, update, remove, default for a type, bind to further
 * types and copy between directories by drag and drop). */
#ifndef TARVEL_PROJEDIT_PRJTMPLDLG_H
#define TARVEL_PROJEDIT_PRJTMPLDLG_H

#include <X11/Intrinsic.h>
#include <stddef.h>

#include "prjwin.h"

struct AppFileType;
struct TemplatesDialog;
struct TemplateEntry;

/* Shows the window's dialog (made on the first call, hidden between
   uses) with TYPE chosen when given, and waits for the choice. Returns
   the chosen template's file and in *NAME (when NAME is given) its name,
   both XtNewString copies; NULL when cancelled or closed. */
char *PrjTemplatesDialog(Widget parent, ProjectWindow *window, struct AppFileType *type, char **name);

/* Shows the dialog without waiting (the first half of PrjTemplatesDialog):
   the record of the window's dialog, NULL when it cannot be made. */
struct TemplatesDialog *PrjOpenTemplatesDialog(Widget parent, ProjectWindow *window, struct AppFileType *type);

/* The editor's buttons: 0 Add, 1 Update, 2 Remove. */
void PrjTemplateButton(Widget button, XtPointer which, XtPointer call);
/* Shows ENTRY in the editor fields and in "Descr". */
void PrjShowTemplate(struct TemplatesDialog *dialog, struct TemplateEntry *entry);
/* Empties the editor fields. */
void PrjClearTemplateFields(struct TemplatesDialog *dialog);

/* A dropped _VARN_TEMPLATE text of LENGTH bytes on SITE, a directory list
   (copied into that directory) or the types list (bound to the type at
   Y, the list position given 1-based in POSITION). Returns 1 when the
   index changed. Drop procedures of the dialog call it from a work
   procedure. */
int PrjTemplateDropped(Widget site, const char *data, size_t length, int position);

#endif
