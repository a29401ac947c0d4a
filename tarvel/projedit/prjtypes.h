/* The project model's questions about file types, answered from the tool
 * configuration's file types, and the include-path flags of a file type.
 */
#ifndef TARVEL_PROJEDIT_PRJTYPES_H
#define TARVEL_PROJEDIT_PRJTYPES_H

#include "prjwin.h"

#include <string>
#include <vector>

struct AppFileType;

/* Puts the file-type questions below into the database's editor hooks:
   type of a name, types of a suffix rule, language module, include flags. */
void PrjInstallTypeHooks(void);

/* A conversion of the project: files of the source type are made into
   files of the target type by the command; the rule name is ".%s.%s" of
   the two types' first suffixes (empty when either has none). */
struct PrjConversion {
    struct AppFileType *sourceType, *targetType;
    int sourceId, targetId; /* the types' ids in the project model */
    std::string command;
    bool hasCommand;
    std::string ruleName;
};
/* The conversions the configured build rules give a project, with every
   configured file type's name and flag word (5 editable, 2 more when made
   automatically). */
struct PrjConversionList {
    ProjectWindow *window;
    std::vector<PrjConversion> conversions;
    std::vector<std::string> typeNames;
    std::vector<int> typeFlags;
};
/* Collects into LIST the conversions of the window's project: for each
   configured file type the rule of its tools (the first rule whose tool the
   project uses, else its first rule), then every rule whose tool the
   project uses or that names none; a pair keeps the first command given.
   Returns their number. */
int PrjCollectConversions(ProjectWindow *window, PrjConversionList *list);
/* Builds the project model's conversion graph from the collected
   conversions and gives it the types' flag words; the number of
   conversions (0: the model keeps what it had). */
int PrjSetConversions(ProjectWindow *window);
/* Non-interactive: each name's type is the configuration's file type of
   the name (its rules, then its patterns); a name of no type keeps its
   entry. Interactive asks the same (no type dialog). Returns 0. */
int PrjChooseTargetTypes(ProjectWindow *window, char **names, const char **types, int count, int nonInteractive);
/* For each rule name such as ".cc.o": the file type listing the source
   suffix and, when there is one, its conversion target type when that
   lists the target suffix, else the type listing the target suffix; NULL
   where none. Returns 0. */
int PrjSuffixRuleTypes(ProjectWindow *window, char **names, const char **sourceTypes, const char **targetTypes,
                       int count);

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
