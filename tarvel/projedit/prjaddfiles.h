/* The add-files dialog: the rows of new targets and sources, their file
 * types, names and layout, the destination, and the tools they need.
 */
#ifndef TARVEL_PROJEDIT_PRJADDFILES_H
#define TARVEL_PROJEDIT_PRJADDFILES_H

#include "prjcreate.h"

#include <string>
#include <vector>

struct AppFileType;

/* The Type column's entries for MODE (0 new targets, 1 new sources, 2
   dropped directories, 3 dropped files) and CALLERTYPE: the GIVEN types
   first, then the project's own types, the types related to CALLERTYPE,
   the editable types and every type with a default rule; NULL entries
   separate the groups. *PREFERRED (may be NULL) gets the first related
   type, or NULL. */
std::vector<AppFileType *> PrjAddFilesTypeList(ProjectWindow *window, int mode, AppFileType *callerType,
                                               const std::vector<AppFileType *> &given, AppFileType **preferred);
/* The 1-based position of TYPE in LIST, 0 when absent. */
int PrjAddFilesTypePosition(const std::vector<AppFileType *> &list, AppFileType *type);

/* The 1-based position of the entry of LIST that TYPED (letters typed in
   the Type box, any case) picks: a type of that name, else the first whose
   name begins with it, else the first whose description begins with it;
   0 when none does. */
int PrjAddFilesTypeAhead(const std::vector<AppFileType *> &list, const std::string &typed);

/* NAME with the suffix TYPE asks for: kept when it is one of the type's,
   removed when the first is empty, replaced by (or given) the first when
   that is no pattern; else NAME unchanged. */
std::string PrjAddFilesFollowSuffix(const std::string &name, const AppFileType *type);
/* Whether files of TYPE are sources the user writes (an editable type),
   as against what a build makes of them. */
bool PrjIsSourceType(const AppFileType *type);
/* *SLOT (owned) becomes a copy of TYPENAME unless that names a type that
   is no source type: the type a window offers for its next new source. */
void PrjSetLastSourceType(char **slot, const char *typeName);
/* The source type the suffix of NAME names when LIST offers it, else
   NULL: a typed name types its row until the user picks a type. */
AppFileType *PrjAddFilesTypeOfName(const std::string &name, const std::vector<AppFileType *> &list);
/* The type of a new source row: RELATED, else CALLERTYPE, else the first
   of LIST, whichever is first a source type LIST offers; NULL when LIST
   offers none. */
AppFileType *PrjAddFilesSourceRowType(const std::vector<AppFileType *> &list, AppFileType *related,
                                      AppFileType *callerType);
/* The type name a source PATH is added with: TYPENAME when it is a source
   type, else the source type PATH's name gives, else TYPENAME. */
const char *PrjSourceTypeName(const char *typeName, const char *path);
/* A layout text after the row's name changed from OLDNAME to NEWNAME: its
   beginning OLDNAME (any text while OLDNAME is empty) becomes NEWNAME. */
std::string PrjAddFilesRenameLayout(const std::string &text, const std::string &oldName, const std::string &newName);

/* TEXT with its first destination macro replaced ("$(TARGET_DIR)/Includes",
   "$(TARGET_DIR)/Sources", "$(TARGET_DIR)", "$(PROJECT_DIR)", in this
   order) and the project's macros expanded (XtFree). */
char *PrjExpandDestination(ProjectWindow *window, const char *text, const char *targetDir, const char *sourcesDir,
                           const char *includesDir);

/* Brings into the project, once each, the tools that the rows' actions
   (or their types' make commands) and their types' default, debugger and
   edit actions name. 1 when the project has them all, 0 when the user
   cancelled a choice between alternative tools (nothing is added). */
int PrjAddFilesAddTools(Widget shell, ProjectWindow *window, const std::vector<const AddFilesResult *> &rows);

/* The dialog: NODE receives the items (NULL: only names and types are
   asked); MODE as for PrjAddFilesTypeList; CALLERTYPE the type the items
   derive from, PREFERREDTYPE the first row's in mode 0; *MOVECOPYLINK (in
   and out, modes 2 and 3: 2 move, 0 copy, 1 link); NAMES the dropped or
   given names; *DESTINATION in the proposed directory, out the chosen one
   (XtFree); the three directories replace the destination macros. The
   number of records in *RESULTS (XtCalloc; each freed with
   PrjFreeAddFilesResult), 0 when cancelled. */
int PrjAddFilesDialog(ProjectWindow *window, NodeItem *node, const char *title, int mode, AppFileType *callerType,
                      AppFileType *preferredType, int *moveCopyLink, char **names, int nameCount, char **destination,
                      const char *targetDir, const char *sourcesDir, const char *includesDir,
                      AddFilesResult **results);

/* The dialog itself, in the form the new-target and new-source commands
   call (installed as prjAddFilesProc). */
AddFilesResult *PrjAddFilesDialogAsk(Widget parent, ProjectWindow *window, int mode, const char *title,
                                     const char *directory, const char *lastType, int *count, char **chosenDirectory);

#endif
