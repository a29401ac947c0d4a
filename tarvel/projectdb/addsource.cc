// New source and header files brought into a project by the user.
#include "projectdb/pdb_sources.h"

#include "projectdb/pdb.h"
#include "projectdb/pdb_workcopy.h"

// Refuses the project's includes folder with -1, an error detail and PDB_ERR_FILE_TYPE; a file for
// another parent goes on to PdbAddFileToParent.
int PdbAddSource(PdbProject *p, int parentId, const char *path, const char *destination, int flags, int mode,
                 const char *typeName)
{
    if (PdbIdKind(parentId) == PDB_KIND_FOLDER && parentId == PdbGetIncludesFolder(p)) {
        PdbAddErrorDetail("Only header files can be added to the includes folder.");
        pdbError = PDB_ERR_FILE_TYPE;
        return -1;
    }
    // The mask lets just these two flag bits through, so other bits a caller sets are dropped
    // here.
    return PdbAddFileToParent(p, parentId, path, destination, flags & (PDB_ADD_NO_REVCTL | PDB_ADD_NOT_PROJECT), mode,
                              typeName);
}

int PdbAddHeader(PdbProject *p, int parentId, const char *path, const char *destination, int flags, int mode,
                 const char *typeName)
{
    // The parent is not checked against the includes folder here.
    return PdbAddIncludeFile(p, parentId, path, destination, flags & (PDB_ADD_NO_REVCTL | PDB_ADD_NOT_PROJECT), mode,
                             typeName);
}
