// The services of the language descriptions (function-type names, symbol
// completion, comment styles, prototype search, include dependencies) and
// the feature records that list them, one per description (shared where
// two descriptions have the same flags and list).
#ifndef BREV_LANGS_SERVICES_H
#define BREV_LANGS_SERVICES_H

#include "brev_langs.h"

extern "C" {
// Symbol completion (see CompleteSymbolProc).
void *CompleteSymbol_default(const char *file, const char *options, const char *text, int length,
                             int *prefixLength);
void *CompleteSymbol_c(const char *file, const char *options, const char *text, int length,
                       int *prefixLength);
void *CompleteSymbol_ada(const char *file, const char *options, const char *text, int length,
                         int *prefixLength);
void *CompleteSymbol_python(const char *file, const char *options, const char *text, int length,
                            int *prefixLength);
void *CompleteSymbol_perl(const char *file, const char *options, const char *text, int length,
                          int *prefixLength);
void *CompleteSymbol_html(const char *file, const char *options, const char *text, int length,
                          int *prefixLength);
// Ada file name of a unit name (at most 8 characters) in a static buffer
// that the next call overwrites.
const char *Krunch(const char *unitName);

// Comment service procedures, shared by every comment service.
const char *GetCommentName(const ServiceCommentsRec *service, int i);
int CommentLine(const ServiceCommentsRec *service, int i, const char **opener, const char **closer);
int UnCommentLine(const ServiceCommentsRec *service, int index, const char *text, int length,
                  int where, int *type);
extern const CommentStyle c_comments[1], cxx_comments[2], ada_comments[1], sh_comments[1],
  tex_comments[1], asp_comments[2], php_comments[4];

// Prototype search procedures.
int C_SearchStart(ServicePrototypesRec *service, int cls, const char *text, int length);
int C_BuildProto(ServicePrototypesRec *service, int cls, const char *text, int length);
int PERL_SearchStart(ServicePrototypesRec *service, int cls, const char *text, int length);
int PERL_BuildProto(ServicePrototypesRec *service, int cls, const char *text, int length);
int Ada_SearchStart(ServicePrototypesRec *service, int cls, const char *text, int length);
int Ada_BuildProto(ServicePrototypesRec *service, int cls, const char *text, int length);
}

// Feature records of the descriptions.
extern const ParserFeatures CFeatures, CLikeFeatures, CppFeatures, ObjcFeatures, AsmFeatures,
  JavaFeatures, AdaFeatures, FortranFeatures, Fortran95Features, ModulaFeatures, PascalFeatures,
  PerlFeatures, PythonFeatures, TclTkFeatures, PrologFeatures, HtmlFeatures, JsFeatures,
  VBscriptFeatures, SgmlFeatures, TeXFeatures, IDLFeatures, CamlFeatures, PROFeatures,
  ORexxFeatures, TcshFeatures, BashFeatures, RebolFeatures, RubyFeatures, PLSQLFeatures,
  I4glFeatures, MakefileFeatures, ConfFeatures;

// The feature record of the description with that key (constant, so it can
// initialise static descriptions); NULL for an unknown key.
constexpr const ParserFeatures *LangFeaturesFor(const char *key)
{
  struct Row {
    const char *key;
    const ParserFeatures *features;
  };
  const Row rows[] = {
    {"C", &CFeatures},           {"C-like", &CLikeFeatures},     {"C++", &CppFeatures},
    {"lex", &CFeatures},         {"objc", &ObjcFeatures},        {"proc", &CppFeatures},
    {"asm86", &AsmFeatures},     {"java", &JavaFeatures},        {"ada", &AdaFeatures},
    {"fortran", &FortranFeatures}, {"fortran95", &Fortran95Features}, {"modula", &ModulaFeatures},
    {"pascal", &PascalFeatures}, {"perl", &PerlFeatures},        {"python", &PythonFeatures},
    {"tcltk", &TclTkFeatures},   {"pl", &PrologFeatures},        {"html", &HtmlFeatures},
    {"js", &JsFeatures},         {"asp", &VBscriptFeatures},     {"sgml", &SgmlFeatures},
    {"tex", &TeXFeatures},       {"idl", &IDLFeatures},          {"caml", &CamlFeatures},
    {"pro", &PROFeatures},       {"rexx", &ORexxFeatures},       {"csh", &TcshFeatures},
    {"sh", &BashFeatures},       {"rebol", &RebolFeatures},      {"ruby", &RubyFeatures},
    {"eruby", &RubyFeatures},    {"plsql", &PLSQLFeatures},      {"informix4gl", &I4glFeatures},
    {"makefile", &MakefileFeatures}, {"conf", &ConfFeatures},
  };
  for (const Row &r : rows) {
    int i = 0;
    while (r.key[i] && r.key[i] == key[i])
      i++;
    if (r.key[i] == key[i])
      return r.features;
  }
  return nullptr;
}

#endif
