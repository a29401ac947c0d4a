/* Include dependencies: the files each source of a project includes,
 * collected through the dependency services of the language modules
 * plug-in and written as dependency lines of the object files. */
#ifndef TARVEL_PROJECTDB_PDB_DEPS_H
#define TARVEL_PROJECTDB_PDB_DEPS_H

#include "projectdb/pdb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct DepRecord;
struct DepName;
struct ParserDescription;
struct ParserFeatures;
struct ParserService;

/* The database's data of a record made for a target. */
typedef struct PdbDepOwner {
    char *includeOptions; /* malloc */
    int targetId;
    const struct ParserService *service;
    int done;
    int makeResult;
} PdbDepOwner;

/* Sets the installation root the plug-in is loaded from (brev_langs.so in
 * it) and forgets a table loaded before; NULL goes back to $TARVEL as the
 * process found it at start-up. Project macros never choose this path. */
void PdbSetLanguageModulesRoot(const char *root);
/* Loads the plug-in once per process. 0, or 521 when it or its table is
 * missing (tried again at the next call). */
int PdbLoadLanguageModules(PdbProject *project);
/* Collects the include dependencies of one target, or of every target for
 * -1. 0, or 521 without the plug-in (nothing changed). */
int PdbCollectImplicitDependencies(PdbProject *project, int targetId);
/* Reads and resolves one module's record list and writes the results into
 * the project; returns the list (records may have been added). */
struct DepRecord *PdbCollectForModule(PdbProject *project, struct DepRecord *list);
/* The record constructor handed to CollectDeps: a read record for path. */
struct DepRecord *PdbNewDepRecordCallback(const char *path, void *client);
/* Appends to *text (malloc, may be replaced) the relative names of the
 * files the names resolve to, transitively, each once. */
void PdbDependencyWords(PdbProject *project, struct DepName *names, char **text);
/* The description of a key in a StartPoints table; *index its position. */
const struct ParserDescription *PdbFindModule(const struct ParserDescription *const *table, const char *key,
                                              int *index);
const struct ParserService *PdbFindService(const struct ParserFeatures *features, int kind);
struct DepRecord *PdbNewDepRecord(const char *path, PdbDepOwner *owner);
void PdbFreeDepRecord(struct DepRecord *record);
void PdbFreeDepList(struct DepRecord *list);
int PdbCountModules(const struct ParserDescription *const *table);

#ifdef __cplusplus
}
#endif

#endif
