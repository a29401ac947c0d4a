/* Project lifecycle: open from a makefile or create empty, populate the
 * project editor's tree, keep up to date, free; and the generated macros
 * through which the build tools find the project's include and library
 * directories. */
#ifndef TARVEL_PROJECTDB_PDB_LIFECYCLE_H
#define TARVEL_PROJECTDB_PDB_LIFECYCLE_H

#include "projectdb/pdb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the project whose makefile is at the absolute path makefile.
 * workingDir may be NULL; definitions is NULL or a NULL-terminated array of
 * texts holding lines NAME=value (fixed macros). The interrupt procedure is
 * polled while the makefile is read. Returns a new project (freed with
 * PdbFreeProject), or NULL with pdbError set (errno, 512, 516 or 519). */
PdbProject *PdbOpenProject(const char *makefile, const char *workingDir, char **definitions,
                           PdbInterruptProc interrupt, void *interruptClient);
/* PdbOpenProject with the question procedure installed before the
 * makefile is read, so that what reading asks (whether the project may run
 * its $(shell ...) commands, a working directory outside the project)
 * reaches the user. */
PdbProject *PdbOpenProjectAsking(const char *makefile, const char *workingDir, char **definitions,
                                 PdbInterruptProc interrupt, void *interruptClient, PdbQuestionProc ask,
                                 void *askClient);
/* A new empty project for makefile (nothing written); NULL when the path
 * cannot be used. Freed with PdbFreeProject. */
PdbProject *PdbNewProject(const char *makefile, const char *workingDir);
/* Moves the project into the existing directory dir (its folder was
 * renamed or removed): the project makefile, the project directory, and a
 * working directory inside the project directory are named from dir on,
 * and the process enters the working directory. Nothing is written.
 * 0, or an errno (dir is no directory, or cannot be entered). */
int PdbMoveProject(PdbProject *project, const char *dir);
/* Completes the model after an open and hands it to the node procedure;
 * nothing is written to disk (no makefile, no directory).
 * 0, 517 (target loop in a plain makefile) or 519 (interrupted). */
int PdbPopulate(PdbProject *project, PdbNodeProc proc, ProjectWindow *window);
/* Flushes queued tree changes, refreshes working-copy states and rewrites
 * the working makefile: the result of PdbWriteWorking. */
int PdbUpdate(PdbProject *project);
/* What make needs before it runs: the directories of the targets' working
 * paths inside the project, then PdbUpdate; its result. */
int PdbUpdateForMake(PdbProject *project);
/* Regenerates the include macros, then PdbUpdate; returns 0. */
int PdbUpdateIncludes(PdbProject *project);
/* Regenerates ALLDEFINES, ALLINCLUDES, IDE_BLIND_LIBS, IDE_BLIND_INCLUDES
 * and DEPEND_INCLUDES (without clearing them first). */
void PdbMakeIncludeMacros(PdbProject *project);
/* Hands the children of a target or tree macro to proc with path as their
 * parent path. 0 or 514. */
int PdbWalkChildren(PdbProject *project, int id, PdbNodeProc proc, ProjectWindow *client, int *treePath);

/* Tool option macros: the hidden macro IDE_BLIND_<macro> collects the
 * options, and $(IDE_BLIND_<macro>) is put in front of the macro's value.
 * The macro id, or -1. */
int PdbSetToolIncludeMacro(PdbProject *project, const char *macro, const char *prefix, const char *extra);
int PdbSetToolLibraryMacro(PdbProject *project, const char *macro, const char *prefix, const char *extra);
void PdbDropToolMacro(PdbProject *project, const char *macro);
/* 0 when the hidden macro exists and its value contains text, else 521. */
int PdbToolMacroContains(PdbProject *project, const char *macro, const char *text);

#ifdef __cplusplus
}
#endif

#endif
