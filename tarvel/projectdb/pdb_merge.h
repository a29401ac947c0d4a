/* Folder lists of directory and external folders (entries the user
 * removed or asked to ignore, file patterns, adding entries) and the merge
 * of another makefile into an open project. */
#ifndef TARVEL_PROJECTDB_PDB_MERGE_H
#define TARVEL_PROJECTDB_PDB_MERGE_H

#include "projectdb/pdb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Appends every record of the ".tv_di" side file to the project's
 * remembered records. */
void PdbLoadFolderLists(PdbProject *project);
/* Gives the folder the remembered records of its kind and name (for 'D'
 * also its path); its removed entries (not copied) and their count, or
 * NULL and 514 for a bad folder. */
char **PdbTakeFolderList(PdbProject *project, int folderId, int *count);
/* New array (only the array is the caller's) of the ignore names followed
 * by the removed entries; NULL when both are empty or for a bad folder. */
char **PdbFolderSkipList(PdbProject *project, int folderId, int *count);
int PdbAddFolderIgnore(PdbProject *project, int folderId, const char *name);
int PdbRememberRemovedEntry(PdbProject *project, int folderId, int memberId);
void PdbUnremoveEntry(PdbProject *project, int folderId, const char *name);
int PdbClearRemovedEntries(PdbProject *project, int folderId);
int PdbSetFolderFilters(PdbProject *project, int folderId, char **include, int includeCount, char **exclude,
                        int excludeCount);
int PdbClearFolderMembers(PdbProject *project, int folderId);
/* Adds a file ('P') or directory ('D') to a directory folder, copying,
 * linking, moving or creating it by mode. The new member's id, or -1. */
int PdbAddFolderEntry(PdbProject *project, int folderId, const char *path, int entryKind, int mode,
                      const char *typeName);
/* Reads the makefile folder's makefile and lists its rule targets as file
 * objects. 0, 514, or 521 when it cannot be read. */
int PdbReadMakefileFolder(PdbProject *project, int folderId);

/* 1 when the two texts are equal once white space and backslash-newlines
 * are left out. */
int PdbSameText(const char *a, const char *b);
/* 1 when a macro of that name takes part in a merge. */
int PdbIsMergeableMacro(const char *name);
/* Merges the makefile at path into the project. *removed gets a new array
 * of new paths of files no longer used (count in *count). 0, 512 when the
 * makefile cannot be read, 521. */
int PdbMergeProject(PdbProject *project, const char *path, char ***removed, int *count);

#ifdef __cplusplus
}
#endif

#endif
