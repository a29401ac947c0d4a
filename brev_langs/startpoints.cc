// The plug-in's table of language descriptions, in menu order.  Modules that
// are not written yet have a key, a title and features, and no procedures:
// a host treats them as text without colouring.  Every description carries
// its services (services.cc).
#include "funcheap.h"
#include "services.h"

namespace {

#define PLAIN(sym, key, title, feat) \
  const ParserDescription sym = {key, title, nullptr, nullptr, LangFeaturesFor(key), nullptr, \
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}

PLAIN(Asm_desc, "asm86", "x86 Assembler", c111);
PLAIN(Java_desc, "java", "Java", f111);
PLAIN(Ada_desc, "ada", "Ada 95", f111);
PLAIN(Fortran_desc, "fortran", "Fortran Fixed Form", fortran100);
PLAIN(Fortran95_desc, "fortran95", "Fortran Free Form", fortran111);
PLAIN(Modula_desc, "modula", "Modula-2", f111);
PLAIN(Pascal_desc, "pascal", "Pascal", f111);
extern "C" const ParserDescription Perl_parser_description; // scanners/perl.cc
const ParserDescription &Perl_desc = Perl_parser_description;
extern "C" const ParserDescription TclTk_parser_description; // scanners/tcl.cc
const ParserDescription &TclTk_desc = TclTk_parser_description;
PLAIN(Prolog_desc, "pl", "Prolog", f111);
extern "C" const ParserDescription Html_parser_description; // scanners/html.cc
const ParserDescription &Html_desc = Html_parser_description;
PLAIN(js_desc, "js", "JavaScript", f111);
extern "C" const ParserDescription VBscript_parser_description; // scanners/asp.cc
const ParserDescription &VBscript_desc = VBscript_parser_description;
extern "C" const ParserDescription sgml_parser_description; // scanners/sgml.cc
const ParserDescription &sgml_desc = sgml_parser_description;
PLAIN(TeX_desc, "tex", "TeX", f100);
PLAIN(IDL_desc, "idl", "CORBA IDL", f111);
PLAIN(Caml_desc, "caml", "Caml", f100);
PLAIN(PRO_desc, "pro", "Interactive Data Language", f111);
PLAIN(ORexx_desc, "rexx", "Rexx", f111);
extern "C" const ParserDescription Tcsh_parser_description; // scanners/csh.cc
const ParserDescription &Tcsh_desc = Tcsh_parser_description;
extern "C" const ParserDescription Bash_parser_description; // scanners/bash.cc
const ParserDescription &Bash_desc = Bash_parser_description;
PLAIN(Rebol_desc, "rebol", "Rebol", f111);
extern "C" const ParserDescription Ruby_parser_description; // scanners/ruby.cc
const ParserDescription &Ruby_desc = Ruby_parser_description;
extern "C" const ParserDescription eRuby_parser_description; // scanners/ruby.cc
const ParserDescription &eRuby_desc = eRuby_parser_description;
PLAIN(PLSQL_desc, "plsql", "PL/SQL", f111);
PLAIN(i4gl_desc, "informix4gl", "Informix 4GL", f100);
PLAIN(Makefile_desc, "makefile", "Makefile", f100);
PLAIN(conf_desc, "conf", "Config", f100);

} // namespace

extern "C" {
extern const ParserDescription C_parser_description;
extern const ParserDescription C_like_parser_description;
extern const ParserDescription Cpp_parser_description;
extern const ParserDescription Objc_parser_description;
extern const ParserDescription Lex_parser_description;
extern const ParserDescription Proc_parser_description;
extern const ParserDescription Python_parser_description;

BREV_EXPORT extern const ParserDescription *const StartPoints[];
const ParserDescription *const StartPoints[] = {
  &C_parser_description, &C_like_parser_description, &Cpp_parser_description,    &Lex_parser_description, &Objc_parser_description,
  &Proc_parser_description, &Asm_desc,      &Java_desc,   &Ada_desc,     &Fortran_desc,
  &Fortran95_desc, &Modula_desc, &Pascal_desc, &Perl_desc,
  &Python_parser_description,
  &TclTk_desc,   &Prolog_desc,   &Html_desc,   &js_desc,      &VBscript_desc,
  &sgml_desc,    &TeX_desc,      &IDL_desc,    &Caml_desc,    &PRO_desc,
  &ORexx_desc,   &Tcsh_desc,     &Bash_desc,   &Rebol_desc,   &Ruby_desc,
  &eRuby_desc,   &PLSQL_desc,    &i4gl_desc,   &Makefile_desc, &conf_desc,
  nullptr};
}
