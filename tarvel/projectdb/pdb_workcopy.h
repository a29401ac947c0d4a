/* Target files and working copies: where the file of a target lives in the
 * project directory (stable) and in the working directory, which copy is
 * current, and making, checking and dropping working copies. Every path
 * returned is a new text freed by the caller with free. */
#ifndef TARVEL_PROJECTDB_PDB_WORKCOPY_H
#define TARVEL_PROJECTDB_PDB_WORKCOPY_H

#include <sys/types.h>

#include "projectdb/pdb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Paths of a target, file object or folder; NULL (pdbError 514) for a bad
 * id. */
char *PdbGetStablePath(PdbProject *project, int id);
char *PdbGetWorkingPath(PdbProject *project, int id);
char *PdbGetCurrentPath(PdbProject *project, int id);
/* A special target: a copy of its name; working copy in use: the working
 * path; else the stable path. */
char *PdbTargetCurrentPath(PdbProject *project, PdbTarget *target);

/* Creates the directory of the target's working path (not for imported
 * targets). 0 or 514. */
int PdbMakeWorkingDir(PdbProject *project, int id);
/* Deletes the working file when it is another file than the stable one and
 * clears flag bit 0; for a source or object file also for the object files
 * compiled from it. 0 or 514. */
int PdbDropWorkingCopy(PdbProject *project, int id);
/* Separate paths: 0 and bit 0 set when the working file can be read and
 * written, else its errno value (also in pdbError) and bit 0 cleared. Same
 * path: 0 when bit 0 is set, 1 when it is clear. 514 for a bad id. */
int PdbCheckWorkingCopy(PdbProject *project, int id);
/* Same paths: bit 0 set. A working file that cannot be read and written is
 * created (mode 0664) when missing, else its permission bits widened by
 * 0664. 0 or 514. */
int PdbMakeWorkingWritable(PdbProject *project, int id);

/* Sets flag bit 2 (project file) of a source target from its directory
 * part and the source, include and object directories of the complex
 * targets. */
void PdbUpdateProjectFileFlag(PdbProject *project, PdbTarget *target);

/* Modes of bringing a file in: 0 copy into the project directory, 1 leave
 * it (not a project file), 2 move it in, 3 and 4 leave it (a project
 * file). Flags of adding a source: 1 not under revision control, 2 not a
 * project file. */

/* Adds the file at path as a target of the rule kind (0 or 1) to a logical
 * folder (the root folder for folderId < 1), copying or moving it first by
 * mode; a directory folder takes it as a file entry. The target id, or -1
 * with pdbError 513 (a rule of that name exists; its name in the error
 * detail), 521 (wrong folder, with the reason in the detail) or an errno
 * value. */
int PdbAddTarget(PdbProject *project, const char *path, int ruleKind, int folderId, int mode,
                 const char *destination, const char *typeName);
/* Adds a file to a macro, target or folder as a source (built into the
 * target through the conversion graph); copied to destination first when
 * one is given (not for mode 1). The source's id, or -1. */
int PdbAddFileToParent(PdbProject *project, int parentId, const char *path, const char *destination, int flags,
                       int mode, const char *typeName);
/* Adds a header: a prerequisite of ImplicitDependencies, a named-only
 * include-file target (its file created empty when missing), put into the
 * includes folder. The target id, or -1 (518 for a type that may not be a
 * header). */
int PdbAddIncludeFile(PdbProject *project, int parentId, const char *path, const char *destination, int flags,
                      int mode, const char *typeName);
/* The named-only source target of name; with create its stable file is
 * created empty when missing. NULL when none could be made. */
PdbTarget *PdbNewSourceTarget(PdbProject *project, const char *name, int flags, int create);
/* The first target (slot order) whose dependencies hold id, or -1. */
int PdbFirstListerOf(PdbProject *project, int id);
/* Mode 1: nothing. Otherwise copies source into destination, creating its
 * missing directories; mode 2 then deletes the source. 0, or -1 with errno. */
int PdbCopyFileInto(PdbProject *project, const char *destination, const char *source, int mode);
/* Creates the target's current file (mode 0666) or sets its times to now.
 * 0, an errno value or 514. */
int PdbTouch(PdbProject *project, int id);
/* Writes text into a new or empty file (a missing one is created with its
 * directories and given mode); a file with contents is left alone. 0, an
 * errno value, or 521 for a path that cannot be normalised. */
int PdbFillNewFile(PdbProject *project, const char *path, const char *text, int mode);
/* Writes all of text, retrying after EINTR and EAGAIN. The count, or -1
 * with the errno value in pdbError. */
ssize_t PdbWriteAll(PdbProject *project, int fd, const char *text);
/* 1 when the target's current file is missing or older than something it
 * needs (through prerequisites, and the dependency lines of its object
 * files). */
int PdbTargetIsOutdated(PdbProject *project, PdbTarget *target);
/* The same for the child at position of a target (the target itself for a
 * negative position), macro or logical folder; 0 and 514 when it is no
 * target. */
int PdbChildIsOutdated(PdbProject *project, int parentId, int position);
/* Lists the object files (with linked, each after the target it is linked
 * into) with their current paths and ids; the arrays (one entry per target
 * slot, malloc'd, paths freed one by one) are optional. The count. */
int PdbListObjectFiles(PdbProject *project, char ***paths, int **ids, int linked);
/* Deletes the listed object files last to first. 0. */
int PdbCleanObjectFiles(PdbProject *project);
/* Appends (malloc'd) the existing working and stable files of a project
 * file target to *list (NULL-terminated), counting in *count. */
void PdbListTargetFiles(PdbProject *project, PdbTarget *target, char ***list, int *count);
/* Gives the target the name of its moved file; its object files get names
 * derived anew and their files follow. 0 or 514. */
int PdbRenameTargetFile(PdbProject *project, int id, const char *newPath);

#ifdef __cplusplus
}
#endif

#endif
