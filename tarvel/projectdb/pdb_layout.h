// The makefile's own text in file order, kept for the writers: the lines
// the model cannot hold (conditionals, $(eval) lines, pattern rules,
// target-specific variables, export lines, includes, comments...) as the
// user wrote them, and the places of the definitions the model holds.
// Not for callers outside the project database.
#ifndef TARVEL_PROJECTDB_PDB_LAYOUT_H
#define TARVEL_PROJECTDB_PDB_LAYOUT_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "projectdb/pdb_types.h"

enum PdbLayoutKind {
    PDB_LAYOUT_KEPT,  // lines written back as they were read
    PDB_LAYOUT_MACRO, // the place of a macro the model holds
    PDB_LAYOUT_RULE,  // the place of a rule the model holds
    PDB_LAYOUT_SUFFIXES // the place of the suffix rules (the conversions)
};

struct PdbLayoutItem {
    PdbLayoutKind kind;
    std::string text; // kept: the lines with their newlines; else the name
    // Kept lines that are one assignment (PDB_LAYOUT_MACRO) or one rule of
    // one target (PDB_LAYOUT_RULE), and that name, so that the annotations
    // of what they define can stand before them. (Other rule targets that
    // kept lines define carry theirs on a "# %TargetInfo" line.)
    PdbLayoutKind defines = PDB_LAYOUT_KEPT;
    std::string name{};
};

struct PdbLayout {
    std::vector<PdbLayoutItem> items;
    // Macros and rule targets that kept lines define: the writers leave
    // them to those lines. Beside each, what the model held after reading,
    // so that a later change can be told.
    std::map<std::string, std::string> keptMacros;
    std::map<std::string, std::string> keptTargets;
    // Read from a plain makefile and not yet written as a project.
    bool fromPlain = false;
    // Names the project defines for itself (its directories, its include
    // and library options) that the makefile defines with a value of its
    // own: the user's definitions stand, the project writes none of its own.
    std::set<std::string> userMacros;
    // Names the project made an (empty) macro of only because the makefile
    // refers to them: no definition of the user's, so none is written
    // while they stay empty.
    std::set<std::string> referredOnly;
    // The source the project inferred for a rule target of the makefile
    // (by target id) and added to its prerequisites for the project tree:
    // the rule as the user wrote it names none, so none is written.
    std::map<int, std::string> inferredSources;
};

// Reads the makefile at path again (the reader has read it already) and
// records its layout in the project, replacing an earlier one. Also
// replaces what the project lists as lost in a rewrite: kept lines lose
// nothing. Failures leave the project without a layout.
void pdbScanLayout(PdbProject *project, const char *path);
void pdbFreeLayout(PdbProject *project);

// Whether the project makefile carries the annotations of the macro
// (its tree place, its unique id): false for a macro that only kept lines
// define, unless they are its one assignment.
bool pdbMacroAnnotated(PdbProject *project, const char *name);

// Whether the makefile defines the macro of the project's own (see
// PdbLayout::userMacros) itself.
bool pdbUserMacro(PdbProject *project, const char *name);

// Whether m is an empty macro made only because the makefile refers to
// its name (see PdbLayout::referredOnly).
bool pdbMacroReferredOnly(PdbProject *project, const PdbMacro *m);

// Whether make can read name as the name of a macro definition: not empty,
// and without blanks, newlines, '#', '=', ':' or an unbalanced reference.
bool pdbIsDefinableName(const char *name);

// The changes since reading that the layout cannot keep: rules defined by
// kept lines whose prerequisites or commands were changed, one line each.
std::string pdbLayoutLosses(PdbProject *project);
// The same changes told in plain words for the user: per rule, what the
// saved makefile will not change and what the user can do about it;
// empty when there are none.
std::string pdbLayoutLossAdvice(PdbProject *project);
// Takes what the model holds now as the state read, once the user has
// accepted the losses.
void pdbAcceptLayoutLosses(PdbProject *project);

#endif
