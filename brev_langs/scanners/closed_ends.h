// End lines set by a closing token (END, a full stop) or by the head of the
// next function: a record remembers the pass that last closed it and
// whether the next head did (in its own-use word, above bit 0, which stays
// the module's), so that an end whose closing line a later scan no longer
// finds closing it is forgotten instead of kept from the old text.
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

enum { CLOSED_BY_NEXT_HEAD = 2, CLOSED_REOPENED = 4, CLOSED_STAMP_SHIFT = 3 };

// Ends f at the line being scanned, or at the line before when the head of
// the next function on this line ends it.
static inline void ClosedEndsClose(const LangModule *m, FunctionRec *f, bool byNextHead = false)
{
  SetFunctionRange(f, 0, byNextHead ? m->lineNo - 1 : m->lineNo);
  f->scanner = (f->scanner & 1) | (byNextHead ? CLOSED_BY_NEXT_HEAD : 0) |
               (int)(ClosedEndsStamp(m) << CLOSED_STAMP_SHIFT);
}

// A function opened again on the line where this pass has just closed it
// (several on one line share the record of that line): its end lies
// further down, where the scan must now go on to find it.
static inline void ClosedEndsReopen(const LangModule *m, FunctionRec *f)
{
  if (f->end == m->lineNo && !(f->scanner & CLOSED_BY_NEXT_HEAD) &&
      ((unsigned)f->scanner >> CLOSED_STAMP_SHIFT) == ClosedEndsStamp(m))
    f->scanner |= CLOSED_REOPENED;
}

// The module's compare procedure: never equal while the current function
// was opened again in this pass and has not found its end yet.
static inline int ClosedEndsCompare(LangModule *m, void *state)
{
  if (state && m->current && (m->current->scanner & CLOSED_REOPENED))
    return 0;
  return LangCompareState(m, state);
}

// The line whose scan set f's end.
static inline int ClosedEndsLine(const FunctionRec *f)
{
  return f->end + ((f->scanner & CLOSED_BY_NEXT_HEAD) ? 1 : 0);
}

// At the end of a pass: ends within the lines it scanned that it did not
// set again go back to 0 (the function is open).
static inline void ClosedEndsEndPass(ClosedEnds *c, LangModule *m)
{
  for (FunctionRec *r = m->heap.usedList; r; r = r->next) {
    int line = ClosedEndsLine(r);
    if (r->end > 0 && line >= c->firstLine && line < m->lineNo &&
        ((unsigned)r->scanner >> CLOSED_STAMP_SHIFT) != ClosedEndsStamp(m))
      r->end = 0;
    r->scanner &= ~CLOSED_REOPENED;
  }
  c->pass = 0;
}

// A removed line takes its closing token along.
static inline void ClosedEndsRemoveLine(LangModule *m, int line)
{
  for (FunctionRec *r = m->heap.usedList; r; r = r->next)
    if (r->end > 0 && ClosedEndsLine(r) == line)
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
  [[maybe_unused]] static int prefix##_FuncListNavigate(int d, unsigned k, void *s, int l) \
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
