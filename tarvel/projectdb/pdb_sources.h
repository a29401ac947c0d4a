/* Adding a new source or header file to a target, macro or folder: the
 * project editor's entry for files the user brings into the project. */
#ifndef TARVEL_PROJECTDB_PDB_SOURCES_H
#define TARVEL_PROJECTDB_PDB_SOURCES_H

#include "projectdb/pdb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of PdbAddSource and PdbAddHeader. */
#define PDB_ADD_NO_REVCTL 1     /* not under revision control */
#define PDB_ADD_NOT_PROJECT 2   /* not a project file */
#define PDB_ADD_NO_HEADER 4     /* no version-control header (the editor's) */

/* Adds the file at PATH as a source of the target or macro PARENTID, built
   into it through the conversion graph, or as an entry of the folder
   PARENTID; copied (mode 0) or moved (mode 2) to DESTINATION first when
   one is given, else taken where it is. The new id, or -1 with pdbError:
   518 when the parent is the includes folder (headers only), 514 for a bad
   parent, 513 or 521 for a name make cannot hold. */
int PdbAddSource(PdbProject *project, int parentId, const char *path, const char *destination, int flags, int mode,
                 const char *typeName);
/* As PdbAddSource for a header file: it goes into the includes folder and
   the implicit dependencies. -1 with pdbError 518 when the type may not be
   a header (not editable). */
int PdbAddHeader(PdbProject *project, int parentId, const char *path, const char *destination, int flags, int mode,
                 const char *typeName);

#ifdef __cplusplus
}
#endif

#endif
