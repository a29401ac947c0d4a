/* File templates of a project: the template directories with their
 * Templates.index files, the macros the project adds to the template
 * expander, the default template of a file type, and templates dragged
 * between directories and onto file types.
 *
 * Records and texts are allocated with the Xt allocators (XtMalloc,
 * XtFree).
 */
#ifndef TARVEL_PROJEDIT_PRJTEMPLATES_H
#define TARVEL_PROJEDIT_PRJTEMPLATES_H

#include <time.h>

#include "base/tree.h"
#include "prjwin.h"
#include "toolkit/templ.h"

struct AppFileType;
struct TemplatesIndex;
struct TemplatesDialog;

/* One file type a template serves. */
typedef struct TemplateType {
    struct AppFileType *type;
    int isDefault;
} TemplateType;

typedef struct TemplateEntry {
    struct TemplatesIndex *index; /* owner */
    t_node *item;                 /* its item in the directory's tree */
    char *file;                   /* absolute path */
    char *name;
    char *description;            /* NULL when none */
    TemplateType *types;
    int typeCount;
} TemplateEntry;

typedef struct TemplatesIndex {
    struct TemplatesDialog *dialog; /* NULL until the dialog exists */
    char *label;                  /* "Global", "System", "Project", "User" */
    char *path;                   /* the directory */
    time_t modified;              /* of Templates.index at the last read */
    Widget tree;
    TemplateEntry **entries;
    int entryCount;
    TemplateEntry *defaultEntry;  /* default for the type chosen in the dialog */
} TemplatesIndex;

/* The window's template directories ("Global", "System" when
   TARVEL_SYSTEM_TEMPLATES is set, "Project", "User"), made on the first
   call and kept with the window; registers the project's macros. Returns
   their number with the array in *DIRS. */
int PrjTemplatesDirs(ProjectWindow *window, TemplatesIndex ***dirs);
/* The value of TARVEL_SYSTEM_TEMPLATES from the project's environment,
   else the program's; NULL when unset (not a copy). */
const char *PrjSystemTemplatesDir(ProjectWindow *window);
/* Reads the index at PATH into DIR, whose entries were freed. */
void PrjReadTemplatesIndex(const char *path, TemplatesIndex *dir);
/* Reads DIR's index again when its modification time changed since the
   last read; a missing index keeps the entries. */
void PrjRefreshTemplatesIndex(TemplatesIndex *dir);
/* Writes DIR's Templates.index (atomically); False after an error, which
   is shown over DIR's tree with the words "creating file". */
Boolean PrjWriteTemplatesIndex(TemplatesIndex *dir);
/* The text of DIR's index as PrjWriteTemplatesIndex writes it (XtFree). */
char *PrjTemplatesIndexText(const TemplatesIndex *dir);
/* Writes TEXT into ENTRY's file; False after an error (shown over PARENT). */
Boolean PrjWriteTemplateFile(Widget parent, TemplateEntry *entry, const char *text);
/* The default template of TYPE: the last directory (User) first; its file
   (not a copy) and in *NAME its name. NULL when no directory has one. */
const char *PrjDefaultTemplate(ProjectWindow *window, struct AppFileType *type, const char **name);
void PrjFreeTemplateEntry(TemplateEntry *entry);
/* Takes ENTRY out of its directory and frees it; with DELETEITEM its tree
   item goes first. */
void PrjRemoveTemplateEntry(TemplateEntry *entry, Boolean deleteItem);
/* Frees all entries of DIR. */
void PrjClearTemplatesIndex(TemplatesIndex *dir);
/* Frees a directory record with its entries. */
void PrjFreeTemplatesIndex(TemplatesIndex *dir);
/* Forgets the window's directory records (the window goes); they are
   freed here unless the templates dialog owns them. */
void PrjDropTemplatesDirs(ProjectWindow *window);
/* The template expander's macros: the built-in ones and RCS_HEADER,
   PROJECT_AUTHOR and PROJECT_NAME, whose procedures take the project
   window as the expander's user argument. Made once per process. */
templ_macro *PrjTemplateMacros(void);

#ifdef __cplusplus
#include <string>
#include <vector>
/* The fields of a dragged template (_VARN_TEMPLATE): "DIRECTORY|FILE|NAME|
   DESCRIPTION" and, when it has types, "|TYPE,TYPE...". */
struct PrjTemplateDrag {
    std::string directory, file, name, description;
    std::vector<struct AppFileType *> types; /* the known ones */
};
/* The drag text of ENTRY. */
std::string PrjTemplateDragText(const TemplateEntry *entry);
/* Checks a dropped text field by field: four or five fields of printable
   text, an absolute directory, an absolute file whose last component is a
   plain name, a name; unknown types are left out. False for anything else. */
bool PrjParseTemplateDrag(const char *data, size_t length, PrjTemplateDrag *drag);
/* Copies the dragged template into DIR (made when missing) under the last
   component of its file: only a regular file, asked before an existing
   file is overwritten; the template (name, description, known types, none
   default) replaces the entry of that file or is added, and the index is
   written. 1 when copied; nothing for a drop on its own directory. */
int PrjTemplateDropCopy(Widget parent, ProjectWindow *window, TemplatesIndex *dir, const PrjTemplateDrag &drag);
/* Binds the dragged template, found by its directory and file among DIRS,
   to TYPE (not default) and writes its index; 0 when it lists the type
   already or is not found. */
int PrjTemplateDropBind(TemplatesIndex **dirs, int count, const PrjTemplateDrag &drag, struct AppFileType *type);
#endif

#endif
