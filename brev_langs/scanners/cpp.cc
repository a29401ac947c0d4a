// C++: the description of the C++ module (scanner and scopes in cxx.cc).
#include "cxx.h"
#include "../services.h"

namespace {

const LangHooks cppHooks = {
  CXX_FUNCTION_MASK, CXX_STACK_ROOM, 1, CxxLex, CxxBeginLine, CxxCloseScan,
  1, // exact compare
  0, 0,
};

CxxModule cpp;

void *Cpp_InitParser(char *p) { return LangInitParser(LANG_BIND(cpp.m, cppHooks), p); }
void Cpp_DestroyParser(void *c) { LangDestroyParser(LANG_BIND(cpp.m, cppHooks), c); }
void Cpp_SwitchParser(int s, void *c) { LangSwitchParser(LANG_BIND(cpp.m, cppHooks), s, c); }
void Cpp_FreeState(void *s, int l) { LangFreeState(LANG_BIND(cpp.m, cppHooks), s, l); }
int Cpp_CompareState(void *s) { return CxxCompareState((LANG_BIND(cpp.m, cppHooks), &cpp), s); }
void Cpp_NoOp(void) {}
int Cpp_FuncListNavigate(int d, unsigned k, void *s, int l)
{
  return LangNavigate(LANG_BIND(cpp.m, cppHooks), d, k, s, l);
}
void Cpp_Outlining(ParserReadProc r, ParserEmitProc e, ParserLineProc lp, void *c, int sc, int sl,
                   void *st, int n)
{
  LangOutlining(LANG_BIND(cpp.m, cppHooks), r, e, lp, c, sc, sl, st, n);
}

} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Cpp_parser_description;
const ParserDescription Cpp_parser_description = {
  "C++",         "C++",            Cpp_InitParser,
  Cpp_DestroyParser, &CppFeatures, CLineInfoBelowHeads,
  Cpp_FreeState, Cpp_CompareState, Cpp_NoOp,
  Cpp_FuncListNavigate, Cpp_Outlining, Cpp_SwitchParser,
};
}
