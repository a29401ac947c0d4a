/* Makefile writers of the project database: the stable makefile (the
 * project file with every annotation), the working makefile that make runs,
 * and the exported makefile that stands without the system.
 *
 * Every file is written to a temporary file in the same directory and
 * renamed into place, so a failed write (full disk, quota) leaves the old
 * file as it was. The atomic-file helpers below are shared with the side
 * file writers.
 */
#ifndef TARVEL_PROJECTDB_PDB_WRITER_H
#define TARVEL_PROJECTDB_PDB_WRITER_H

#include <stdio.h>

#include "projectdb/pdb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes "N.mak" in the project directory, then the side files. 0 or an
 * errno value (also in pdbError), with the step in the error detail. */
int PdbWriteStable(PdbProject *project);
/* Writes "N.wrk" in the working directory. 0 or an errno value. */
int PdbWriteWorking(PdbProject *project);
/* PdbWriteWorking, then PdbWriteStable when that succeeded; the first error. */
int PdbSave(PdbProject *project);
/* Writes a makefile for use without the system at path. 0 or an errno
 * value; a read-only existing file is refused (EACCES) and left alone. */
int PdbExportMakefile(PdbProject *project, const char *path);

/* ---- atomic files ------------------------------------------------------ */

/* A file being written beside its final path. */
typedef struct PdbAtomicFile {
    FILE *fp;       /* the open temporary file */
    char *path;     /* final path (malloc) */
    char *tempPath; /* temporary path in the same directory (malloc) */
} PdbAtomicFile;

/* Removes from DIR the temporary files that atomic writes of the project
 * STEM's own files (STEM.mak, STEM.wrk, .STEM.tv_fi, .STEM.tv_di,
 * .STEM.tv_prj) left when their program was killed: a file named
 * FILE.tarvel-tmp-INODE, where INODE is its own inode number in
 * hexadecimal, a regular file of this user under no other name that no
 * program holds (an atomic write holds its file locked). Anything else
 * stays. */
void PdbRemoveLeftTemps(const char *dir, const char *stem);
/* Opens a new temporary file in the directory of path for writing. 0, or an
 * errno value (also in pdbError) with nothing opened. */
int PdbAtomicOpen(PdbAtomicFile *file, const char *path);
/* Flushes and closes the temporary file and renames it over the final path,
 * keeping the permission bits of a file it replaces. On any write, close or
 * rename error the temporary file is removed, the old file stays intact and
 * the errno value is returned (also in pdbError). Frees the paths. */
int PdbAtomicCommit(PdbAtomicFile *file);
/* Writes TEXT as a new file at PATH, which appears whole and only where
 * nothing (not even a link) stands yet. 0, or an errno value (also in
 * pdbError): EEXIST leaves what stands there alone. */
int PdbWriteNewFile(const char *path, const char *text);
/* Closes and removes the temporary file and frees the paths. */
void PdbAtomicAbort(PdbAtomicFile *file);

#ifdef __cplusplus
}
#endif

#endif
