// A text dump of a project model, for comparing a read makefile with the
// expected model (fixtures/*.dump). One line per object, in slot order:
//
//   project <name> plain=<0|1> separate-working=<0|1> no-includes=<0|1>
//           base-depth=<n> next-unique=<hex>
//   header <field>="<text>"         (version, author, creation, imported,
//                                    comment, description; only when set)
//   macro <name> value="<value>" [shown] [simple] [uid=<hex>] [tree=<n>]
//         [mark=<insert|delete>:<user>] [member=<insert|delete>:<user>:<text>]...
//   suffix <.src.dst> commands="<text>"
//   target <name> kind=<single|double|named|depline> class=<complex|source|
//          object|plain|imported|special> prereq="<text>" [commands="<text>"]
//          [uid=<hex>] [tree=<n>] [type=<name>] [ide=<hex>] [flags=<hex>]
//          [dirs=<src>|<inc>|<obj>] [rules=<.a.b>:<cmd>,...]
//          [stable=<path>] [working=<path>] [source=<hex>] [parent=<hex>]
//          [mark=...] [member=...]...
//   vpath pattern="<p>" dirs="<d>"
//   folder "<name>" kind=<L|D|E|M> members="<text>" [uid=<hex>] [tree=<n>]
//          [ide=<hex>] [includes]
//   file <name> display="<d>" type="<t>" ide=<hex> [folder-uid=<hex>]
//
// Texts are quoted with \n, \t, \\ and \" escaped; deleted records and the
// root folder are left out; everything else is in the model's own order.
//
// The dumps of fixtures/*.mak are taken right after reading: a record from
// PdbCreateProjectRecord with the plain-makefile state flag set (as an open
// sets it), PdbReadMakefile, then PdbResolveFolderTexts; nothing of the
// later load steps (VPATH expansion, resolution, populating) has run.
#ifndef PDB_MODEL_DUMP_H
#define PDB_MODEL_DUMP_H

#include <string>

#include "projectdb/pdb.h"

void PdbDumpModel(PdbProject *project, std::string *out);

#endif
