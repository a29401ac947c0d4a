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

LANG_COMMON_SLOTS(Cpp, cpp.m, cppHooks)
int Cpp_CompareState(void *s) { return CxxCompareState((LANG_BIND(cpp.m, cppHooks), &cpp), s); }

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
