/* Project side files beside the stable makefile: ".N.tv_fi" (how the user
 * presented single files) and ".N.tv_di" (entries removed from directory
 * and external folders). Both are written through a temporary file in the
 * same directory and renamed into place. */
#ifndef TARVEL_PROJECTDB_PDB_SIDEFILES_H
#define TARVEL_PROJECTDB_PDB_SIDEFILES_H

#include <stddef.h>

#include "projectdb/pdb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum PdbSideFileKind {
    PDB_SIDE_FILE_INFO = 0,   /* P "." N ".tv_fi" */
    PDB_SIDE_FOLDER_LISTS = 1,/* P "." N ".tv_di" */
    PDB_SIDE_FOLDER_NEW = 2   /* P "." N ".tv_di-new" */
};

/* The side file path of a kind in buffer: 0; -1 for an unknown kind; -2
 * when the path with its terminator does not fit size. */
int PdbSideFilePath(PdbProject *project, char *buffer, size_t size, int kind);

/* Writes the records whose side-file mark is set (only when the layout
 * flag for changed file information is set); no record marked: no file.
 * 0 or an errno value (also in pdbError). */
int PdbWriteFileInfo(PdbProject *project);
/* Reads ".tv_fi" into the file records. 0 or an errno value (also in
 * pdbError; a missing file gives ENOENT, which callers ignore). */
int PdbReadFileInfo(PdbProject *project);

/* Writes the removed entries of directory and external folders and the
 * remembered records no folder took. No block: neither file exists
 * afterwards. 0 or an errno value. */
int PdbWriteFolderLists(PdbProject *project);

/* A reading cursor over ".tv_di". */
typedef struct PdbFolderListCursor {
    char *text;
    size_t length;
    size_t position;
} PdbFolderListCursor;

/* NULL when the file is missing, empty or unreadable. */
PdbFolderListCursor *PdbOpenFolderLists(PdbProject *project);
/* 0 with *record filled (kind 'D' or 'E', name, for 'D' the path; texts
 * malloc'd, freed by PdbFreeFolderListRecord), or 521 when no further
 * block exists. */
typedef struct PdbFolderListRecord {
    int kind;
    char *name;
    char *path;
    char **removed;
    int removedCount;
} PdbFolderListRecord;
int PdbNextFolderList(PdbFolderListCursor *cursor, PdbFolderListRecord *record);
/* Appends the entry lines that follow the header to record->removed. */
void PdbReadRemovedEntries(PdbFolderListCursor *cursor, PdbFolderListRecord *record);
void PdbCloseFolderLists(PdbFolderListCursor *cursor);
void PdbFreeFolderListRecord(PdbFolderListRecord *record);
/* 0 when the record belongs to the folder (same kind, name, and for 'D'
 * path), else 1. */
int PdbFolderListMatches(PdbFolder *folder, const PdbFolderListRecord *record);

#ifdef __cplusplus
}
#endif

#endif
