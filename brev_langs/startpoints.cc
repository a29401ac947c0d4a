// The plug-in's table of language descriptions, in menu order.  Every
// description carries its services (services.cc).
#include "funcheap.h"
#include "services.h"

namespace {

// Gathers the descriptions that the separate scanners define into one null-terminated array of
// pointers, StartPoints, which is the only object defined here for use from outside. Nothing runs:
// each description is declared, some get a short local reference, and the array takes their
// addresses. As the references are bound to objects with static storage, those addresses are
// constants, so the array is filled before any dynamic initialization and does not depend on its
// order. A new language needs both a declaration and an entry in the array.
extern "C" const ParserDescription Asm_parser_description; // scanners/asm86.cc
// The reference is another name for the same object, not a copy: &Asm_desc in the table equals
// &Asm_parser_description. The C linkage above matters because the declaration sits inside a
// namespace; with C++ linkage it would name a different, namespace-local symbol instead of the
// scanner's definition.
const ParserDescription &Asm_desc = Asm_parser_description;
extern "C" const ParserDescription Java_parser_description; // scanners/java.cc
const ParserDescription &Java_desc = Java_parser_description;
extern "C" const ParserDescription Ada_parser_description; // scanners/ada.cc
const ParserDescription &Ada_desc = Ada_parser_description;
extern "C" const ParserDescription Fortran_parser_description; // scanners/fortran.cc
const ParserDescription &Fortran_desc = Fortran_parser_description;
extern "C" const ParserDescription Fortran95_parser_description; // scanners/fortran95.cc
const ParserDescription &Fortran95_desc = Fortran95_parser_description;
extern "C" const ParserDescription Modula_parser_description; // scanners/modula.cc
const ParserDescription &Modula_desc = Modula_parser_description;
extern "C" const ParserDescription Pascal_parser_description; // scanners/pascal.cc
const ParserDescription &Pascal_desc = Pascal_parser_description;
extern "C" const ParserDescription Perl_parser_description; // scanners/perl.cc
const ParserDescription &Perl_desc = Perl_parser_description;
extern "C" const ParserDescription TclTk_parser_description; // scanners/tcl.cc
const ParserDescription &TclTk_desc = TclTk_parser_description;
extern "C" const ParserDescription Html_parser_description; // scanners/html.cc
const ParserDescription &Html_desc = Html_parser_description;
extern "C" const ParserDescription js_parser_description; // scanners/javascript.cc
const ParserDescription &js_desc = js_parser_description;
extern "C" const ParserDescription VBscript_parser_description; // scanners/asp.cc
const ParserDescription &VBscript_desc = VBscript_parser_description;
extern "C" const ParserDescription sgml_parser_description; // scanners/sgml.cc
const ParserDescription &sgml_desc = sgml_parser_description;
extern "C" const ParserDescription IDL_parser_description; // scanners/idl.cc
const ParserDescription &IDL_desc = IDL_parser_description;
extern "C" const ParserDescription Caml_parser_description; // scanners/caml.cc
const ParserDescription &Caml_desc = Caml_parser_description;
extern "C" const ParserDescription Tcsh_parser_description; // scanners/csh.cc
const ParserDescription &Tcsh_desc = Tcsh_parser_description;
extern "C" const ParserDescription Bash_parser_description; // scanners/bash.cc
const ParserDescription &Bash_desc = Bash_parser_description;
extern "C" const ParserDescription Ruby_parser_description; // scanners/ruby.cc
const ParserDescription &Ruby_desc = Ruby_parser_description;
// A second description from the scanner file that also supplies Ruby's: the two are separate
// objects and take separate places in the table.
extern "C" const ParserDescription eRuby_parser_description; // scanners/ruby.cc
const ParserDescription &eRuby_desc = eRuby_parser_description;

} // namespace

extern "C" {
// These go into the table under their full names, without a local reference. The order of the
// declarations has no effect: Objc is declared before Lex here, yet Lex comes first in the array.
extern const ParserDescription C_parser_description;
extern const ParserDescription C_like_parser_description;
extern const ParserDescription Cpp_parser_description;
extern const ParserDescription Objc_parser_description;
extern const ParserDescription Lex_parser_description;
extern const ParserDescription Proc_parser_description;
extern const ParserDescription Python_parser_description;
extern const ParserDescription Makefile_parser_description;
extern const ParserDescription conf_parser_description;
extern const ParserDescription PLSQL_parser_description;
extern const ParserDescription TeX_parser_description;
extern const ParserDescription ORexx_parser_description;
extern const ParserDescription Prolog_parser_description;
extern const ParserDescription PRO_parser_description;
extern const ParserDescription Rebol_parser_description;
extern const ParserDescription i4gl_parser_description;

// A const array at namespace scope has internal linkage by default, so this earlier extern
// declaration is what lets the definition below be seen outside. It gives no bound, so code that
// sees only such a declaration cannot use sizeof to count the entries.
BREV_EXPORT extern const ParserDescription *const StartPoints[];
// A reader walks from index 0 until it meets the null pointer: 35 descriptions at indexes 0 to 34,
// then nullptr at 35. New entries must go before that terminator, and inserting one shifts the
// index of each entry after it.
const ParserDescription *const StartPoints[] = {
  &C_parser_description, &C_like_parser_description, &Cpp_parser_description,    &Lex_parser_description, &Objc_parser_description,
  &Proc_parser_description, &Asm_desc,      &Java_desc,   &Ada_desc,     &Fortran_desc,
  &Fortran95_desc, &Modula_desc, &Pascal_desc, &Perl_desc,
  &Python_parser_description,
  &TclTk_desc,   &Prolog_parser_description,   &Html_desc,   &js_desc,      &VBscript_desc,
  &sgml_desc,    &TeX_parser_description,      &IDL_desc,    &Caml_desc,    &PRO_parser_description,
  &ORexx_parser_description,   &Tcsh_desc,     &Bash_desc,   &Rebol_parser_description,   &Ruby_desc,
  &eRuby_desc,   &PLSQL_parser_description,    &i4gl_parser_description,   &Makefile_parser_description, &conf_parser_description,
  nullptr};
}
