/* The project model's questions about file types, answered from the tool
 * configuration's file types, and the include-path flags of a file type.
 */
#ifndef TARVEL_PROJEDIT_PRJTYPES_H
#define TARVEL_PROJEDIT_PRJTYPES_H

#include "prjwin.h"

struct AppFileType;

/* Puts the language-module and include-flag questions below into the
   database's editor hooks. */
void PrjInstallTypeHooks(void);

/* The configuration's file type that NAME names: a type of that name, else
   the type listing NAME as its suffix (the model names the types of its
   suffix rules by their suffixes); NULL for none. */
struct AppFileType *PrjFileTypeOfName(const char *name);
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
