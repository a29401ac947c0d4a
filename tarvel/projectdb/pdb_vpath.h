/* VPATH and prerequisite resolution: the project's vpath directives and
 * the search of prerequisite words along them and along $(VPATH). */
#ifndef TARVEL_PROJECTDB_PDB_VPATH_H
#define TARVEL_PROJECTDB_PDB_VPATH_H

#include "projectdb/pdb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of a project's vpath list, in directive order. */
typedef struct PdbVpath {
    char *pattern;     /* malloc'd, NULL once the entry was cleared */
    char *directories; /* malloc'd, NULL once the entry was cleared */
    struct PdbVpath *next;
} PdbVpathEntry;

/* One vpath directive. pattern and directories (malloc'd, may be NULL)
 * are handed over: kept or freed here. Neither: the list is emptied; a
 * pattern alone clears the entries of that pattern; both: a new entry is
 * appended. Returns 0. */
int PdbSetVpath(PdbProject *project, char *pattern, char *directories);
/* Expands the directories text of every entry in place. */
void PdbExpandVpath(PdbProject *project);
/* Frees the list (called when the project is freed). */
void PdbFreeVpath(PdbProject *project);
/* New text: ":"-joined directories of every entry whose pattern matches
 * name, then ":" and vpathText when given. */
char *PdbVpathSearchPath(const char *name, const char *vpathText, const PdbVpathEntry *list);
/* Resolves the prerequisite words of a target along vpath and VPATH while
 * the project needs its load-time normalisation, and lets the conversion
 * graph infer its intermediate targets. */
void PdbResolveTargetFiles(PdbProject *project, int targetId);
/* Gives every word of ImplicitDependencies its named-only target and marks
 * it as an include file. */
void PdbMarkIncludeFiles(PdbProject *project);

#ifdef __cplusplus
}
#endif

#endif
