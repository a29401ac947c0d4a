// Embedded SQL/C: C++ with EXEC SQL statements (scanner and scopes in
// cxx.cc, SQL words in sqlwords.cc).
#include "cxx.h"
#include "../services.h"

namespace {

const LangHooks procHooks = {
  CXX_FUNCTION_MASK, CXX_STACK_ROOM, 1, CxxLex, CxxBeginLine, CxxCloseScan,
  1, // exact compare
  0, 0,
};

// The C++ module's record with EXEC SQL statements on (made by the
// compiler: nothing runs, and its pages stay untouched, while the module is
// not used).
struct ProcModule : CxxModule {
  constexpr ProcModule() : CxxModule() { sql = 1; }
};
constinit ProcModule proc;

LANG_COMMON_SLOTS(Proc, proc.m, procHooks)
int Proc_CompareState(void *s) { return CxxCompareState((LANG_BIND(proc.m, procHooks), &proc), s); }

} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Proc_parser_description;
const ParserDescription Proc_parser_description = {
  "proc", "Embedded SQL/C",            Proc_InitParser,
  Proc_DestroyParser, LangFeaturesFor("proc"), CLineInfoBelowHeads,
  Proc_FreeState, Proc_CompareState, Proc_NoOp,
  Proc_FuncListNavigate, Proc_Outlining, Proc_SwitchParser,
};
}
