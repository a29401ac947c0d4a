/* Whole-project operations: make command lines, descriptive texts, the
 * working directory, the files of a project, renaming a node's file,
 * rebuilding include dependencies and the database file names. Texts
 * returned as new are freed by the caller with free. */
#ifndef TARVEL_PROJECTDB_PDB_OPS_H
#define TARVEL_PROJECTDB_PDB_OPS_H

#include "projectdb/pdb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* New expanded make command for the child at index of parent (index -1:
 * a target parent itself). command NULL: "@cd W;; $(MAKE) $(MAKEFLAGS) -f
 * W/N.wrk extra item" with every name quoted for /bin/sh. NULL and 514
 * for a bad id or index. */
char *PdbMakeCommand(PdbProject *project, int parentId, int index, const char *command, const char *extra);

void PdbSetComment(PdbProject *project, const char *text);
char *PdbGetComment(PdbProject *project);
void PdbSetDescription(PdbProject *project, const char *text);
char *PdbGetDescription(PdbProject *project);
void PdbSetCreationTime(PdbProject *project, const char *text);
char *PdbGetCreationTime(PdbProject *project);
void PdbSetAuthor(PdbProject *project, const char *text);
char *PdbGetAuthor(PdbProject *project);
/* Returns the stored copy (owned by the project). */
const char *PdbSetImportedFrom(PdbProject *project, const char *text);
/* Keeps text up to its first newline; NULL clears. 0. */
int PdbSetVersion(PdbProject *project, const char *text);
/* The stored text itself (not copied), NULL when unset. */
const char *PdbGetVersion(PdbProject *project);
int PdbSetBaseDepth(PdbProject *project, int depth);
int PdbGetBaseDepth(PdbProject *project);
int PdbSetTagsMode(PdbProject *project, unsigned char mode, int flags);

/* Makes path (created with its parents, entered) the working directory.
 * 0, -1 for a missing path, or an errno value (nothing changed). */
int PdbSetWorkingDir(PdbProject *project, const char *path);
char *PdbGetWorkingDir(PdbProject *project);

/* New array of new paths of every file that belongs to the project (for
 * deleting it); NULL when none. */
char **PdbListProjectFiles(PdbProject *project, int *count);
/* Removes the paths last to first; each entry becomes "" when removed or
 * missing, or "path: reason" (new text) on failure. 0, or -1 when any
 * failed. */
int PdbRemoveFiles(char **paths, int count);
int PdbUnlink(const char *path);
/* Paths of the targets: mode low byte 0 all, 1 those with a source suffix;
 * bits 8-11: 1 working paths of targets using their working copy, 2
 * stable paths. New array of new paths, NULL when none. */
char **PdbCollectTargetPaths(PdbProject *project, int mode, int *count);
/* Appends a normalised copy of path unless listed. Returns the count. */
int PdbAddUniquePath(char ***paths, int *count, const char *path);

/* Procedure called after a renamed node's file was copied to its new
 * path (before the old one goes); nonzero fails the rename. */
typedef int (*PdbRenameProc)(ProjectWindow *window, int childId, const char *oldPath, const char *newPath,
                             void *client);
/* Renames the child at index of parent (a dependency of a target, a word
 * of a macro, a member of a folder) to newName: its file moves (a target
 * that has no file, like a phony one, is renamed in the model only), then
 * the model and the tree take the new name and the working makefile is
 * rewritten. 0 or an error number: 17 when the user refused to replace an
 * existing file (nothing changed then). */
int PdbRenameMember(PdbProject *project, int parentId, int index, const char *newName, PdbRenameProc callback,
                    void *client);
/* The child's position below the parent, or -1; *through gets the object
 * file through which a target child was found, else -1. */
int PdbMemberIndex(PdbProject *project, int parentId, int childId, int *through);

/* Collects the include dependencies of every target (of one target) again
 * and rewrites the working makefile. 0. */
int PdbRebuildDependencies(PdbProject *project);
int PdbRebuildTargetDependencies(PdbProject *project, int targetId);

/* New path N.makdb (kind 0), N.makdb-new (1) or N.makdb.bak (other) in the
 * project directory. */
char *PdbDatabasePath(PdbProject *project, int kind);

#ifdef __cplusplus
}
#endif

#endif
