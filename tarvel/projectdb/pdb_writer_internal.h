// Helpers shared by the writers, lifecycle, operations and merge; not for
// callers outside the project database.
#ifndef TARVEL_PROJECTDB_PDB_WRITER_INTERNAL_H
#define TARVEL_PROJECTDB_PDB_WRITER_INTERNAL_H

#include <string>

#include "projectdb/pdb_types.h"

// The form the makefiles give a path: relative to the project directory
// within the project's base depth, else as it is.
std::string pdbRelativeForm(PdbProject *project, const char *path);
// The working path of a target (imported: its own; relative name: below the
// working directory; absolute: its last component below a separate working
// directory, else itself).
std::string pdbTargetWorkingPath(PdbProject *project, PdbTarget *target);
// The current path: a special target's name, the working path while the
// working copy is in use, else the stable path.
std::string pdbTargetCurrent(PdbProject *project, PdbTarget *target);
// Makes dir (normalised, ending in "/") the working directory and sets the
// separate-working-directory flag when it differs from the project
// directory, clears it otherwise.
void pdbSetWorkingDir(PdbProject *project, const std::string &dir);
// Writes the side files that go with the stable makefile; failures are
// not reported.
void pdbWriteSideFiles(PdbProject *project);
// Reads the side files of a project being opened; a missing file is no
// error.
void pdbReadSideFilesAtOpen(PdbProject *project);

#endif
