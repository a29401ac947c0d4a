// End lines set by a closing token (END, a full stop): a record remembers
// the pass that last closed it (in its own-use word, above bit 0, which
// stays the module's), so that an end whose closing token a later scan no
// longer finds on its line is forgotten instead of kept from the old text.
#ifndef BREV_LANGS_CLOSED_ENDS_H
#define BREV_LANGS_CLOSED_ENDS_H

#include "template.h"

struct ClosedEnds {
  int pass;      // the pass whose first line is noted
  int firstLine; // first line that pass scanned
};

// Notes the first line of the running pass (call before each line).
static inline void ClosedEndsBeginLine(ClosedEnds *c, const LangModule *m)
{
  if (c->pass != m->pass) {
    c->pass = m->pass;
    c->firstLine = m->lineNo;
  }
}

static inline unsigned ClosedEndsStamp(const LangModule *m)
{
  return (unsigned)m->pass & 0x3fffffffu;
}

// Ends f at the line being scanned.
static inline void ClosedEndsClose(const LangModule *m, FunctionRec *f)
{
  SetFunctionRange(f, 0, m->lineNo);
  f->scanner = (f->scanner & 1) | (int)(ClosedEndsStamp(m) << 1);
}

// At the end of a pass: ends within the lines it scanned that it did not
// set again go back to 0 (the function is open).
static inline void ClosedEndsEndPass(ClosedEnds *c, LangModule *m)
{
  for (FunctionRec *r = m->heap.usedList; r; r = r->next)
    if (r->end >= c->firstLine && r->end < m->lineNo && ((unsigned)r->scanner >> 1) != ClosedEndsStamp(m))
      r->end = 0;
  c->pass = 0;
}

// A removed line takes its closing token along.
static inline void ClosedEndsRemoveLine(LangModule *m, int line)
{
  for (FunctionRec *r = m->heap.usedList; r; r = r->next)
    if (r->end == line)
      r->end = 0;
}

// The slot procedures of a module with closed ends: the template's, with a
// free-state procedure that forgets the ends on a removed line; the module
// adds prefix_CompareState and prefix_LineInfo.
#define LANG_CLOSED_ENDS_SLOTS(prefix, mod, hk)                                 \
  static void *prefix##_InitParser(char *p) { return LangInitParser(LANG_BIND(mod, hk), p); } \
  static void prefix##_DestroyParser(void *c) { LangDestroyParser(LANG_BIND(mod, hk), c); } \
  static void prefix##_SwitchParser(int s, void *c) { LangSwitchParser(LANG_BIND(mod, hk), s, c); } \
  static void prefix##_NoOp(void) {}                                            \
  static int prefix##_FuncListNavigate(int d, unsigned k, void *s, int l)       \
  { return LangNavigate(LANG_BIND(mod, hk), d, k, s, l); }                      \
  static void prefix##_Outlining(ParserReadProc r, ParserEmitProc e,           \
                                 ParserLineProc lp, void *c, int sc, int sl,    \
                                 void *st, int n)                               \
  { LangOutlining(LANG_BIND(mod, hk), r, e, lp, c, sc, sl, st, n); }            \
  static void prefix##_FreeState(void *s, int line)                             \
  {                                                                             \
    LangModule *m_ = LANG_BIND(mod, hk);                                        \
    if (s && line > 0)                                                          \
      ClosedEndsRemoveLine(m_, line);                                           \
    LangFreeState(m_, s, line);                                                 \
  }

#endif
