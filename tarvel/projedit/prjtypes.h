/* The project model's questions about file types, answered from the tool
 * configuration's file types, and the include-path flags of a file type.
 */
#ifndef TARVEL_PROJEDIT_PRJTYPES_H
#define TARVEL_PROJEDIT_PRJTYPES_H

#include "prjwin.h"

struct AppFileType;

/* Puts the procedures below into the database's editor hooks. */
void PrjInstallTypeHooks(void);

/* The type of each name in TYPES (the configuration's type names, not
   copied): the file type of the name as a path. The type dialog is not
   built: NODIALOG is not looked at. 0. */
int PrjChooseTargetTypes(ProjectWindow *window, char **names, const char **types, int count, int noDialog);
/* Source and target types of suffix rules ".c.o" (a rule without its
   leading dot reads the same): the type listing the source suffix, and its
   conversion's target type when that lists the target suffix, else the
   type listing the target suffix; NULL where there is none. 0. */
int PrjSuffixRuleTypes(ProjectWindow *window, char **names, const char **sources, const char **targets, int count);
/* The language module of a file type (not copied), NULL for an unknown
   type or one without a module. */
const char *PrjLanguageModuleForType(ProjectWindow *window, const char *typeName);
/* The include-path flags of a file type for the model (malloc; free);
   NULL for an unknown type. */
char *PrjIncludeFlagsForType(ProjectWindow *window, const char *typeName);
/* The include-path flags of a file (TYPE, else the type of PATH): the
   project's blind options of the type's compiler, its parsers' option
   macros, $(DEPEND_INCLUDES) and the compiler's option macro, expanded
   with the project's macros. New text (XtFree). */
char *PrjGetIncludeFlags(ProjectWindow *window, const char *path, struct AppFileType *type);

#endif
