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

CxxModule proc;

LangModule *bind()
{
  proc.sql = 1;
  return LANG_BIND(proc.m, procHooks);
}

void *Proc_InitParser(char *p) { return LangInitParser(bind(), p); }
void Proc_DestroyParser(void *c) { LangDestroyParser(bind(), c); }
void Proc_SwitchParser(int s, void *c) { LangSwitchParser(bind(), s, c); }
void Proc_FreeState(void *s, int l) { LangFreeState(bind(), s, l); }
int Proc_CompareState(void *s) { return CxxCompareState((bind(), &proc), s); }
void Proc_NoOp(void) {}
int Proc_FuncListNavigate(int d, unsigned k, void *s, int l)
{
  return LangNavigate(bind(), d, k, s, l);
}
void Proc_Outlining(ParserReadProc r, ParserEmitProc e, ParserLineProc lp, void *c, int sc, int sl,
                   void *st, int n)
{
  LangOutlining(bind(), r, e, lp, c, sc, sl, st, n);
}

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
