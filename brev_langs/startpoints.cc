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
PLAIN(Perl_desc, "perl", "Perl", f111);
PLAIN(TclTk_desc, "tcltk", "Tcl/Tk", f111);
PLAIN(Prolog_desc, "pl", "Prolog", f111);
PLAIN(Html_desc, "html", "HTML+PHP", f111);
PLAIN(js_desc, "js", "JavaScript", f111);
PLAIN(VBscript_desc, "asp", "ASP/VBscript", f100);
PLAIN(sgml_desc, "sgml", "SGML", f100);
PLAIN(TeX_desc, "tex", "TeX", f100);
PLAIN(IDL_desc, "idl", "CORBA IDL", f111);
PLAIN(Caml_desc, "caml", "Caml", f100);
PLAIN(PRO_desc, "pro", "Interactive Data Language", f111);
PLAIN(ORexx_desc, "rexx", "Rexx", f111);
PLAIN(Tcsh_desc, "csh", "Shell (csh,tcsh)", f111);
PLAIN(Bash_desc, "sh", "Shell (bash,ksh)", f111);
PLAIN(Rebol_desc, "rebol", "Rebol", f111);
PLAIN(Ruby_desc, "ruby", "Ruby", f111);
PLAIN(eRuby_desc, "eruby", "HTML+Ruby", f111);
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
