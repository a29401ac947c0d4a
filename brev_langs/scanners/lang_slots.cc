// Helpers of lang_slots.h.
#include "lang_slots.h"

#include <string.h>

static bool heldByStack(const LangModule *m, const FunctionRec *f)
{
  for (int i = 0; i < m->depth; i++)
    if (m->stack[i].function == f && (m->stack[i].type & m->hooks->functionMask))
      return true;
  return false;
}

char *LangCopyName(char *buf, int room, const char *text, int length)
{
  int n = length < room - 1 ? length : room - 1;
  if (n < 0)
    n = 0;
  memcpy(buf, text, (size_t)n);
  buf[n] = '\0';
  return buf;
}

void LangReopenAtEnd(LangModule *m)
{
  if (m->stoppedEarly)
    return;
  for (int i = 0; i < m->depth; i++)
    if ((m->stack[i].type & m->hooks->functionMask) && m->stack[i].function)
      m->stack[i].function->end = 0;
}

int LangMatchWords(const char *p, const char *end, const char *phrase)
{
  const char *q = p;
  for (const char *f = phrase; *f; f++) {
    if (*f == ' ' || *f == '_') {
      const char *b = q;
      while (q < end && (*q == ' ' || *q == '\t'))
        q++;
      if (*f == '_' && q == b)
        return 0;
      continue;
    }
    if (q >= end)
      return 0;
    int c = (unsigned char)*q;
    if (c >= 'A' && c <= 'Z')
      c += 'a' - 'A';
    if (c != (unsigned char)*f)
      return 0;
    q++;
  }
  return (int)(q - p);
}

int LangDigitsValue(const char *p, int n, int cap)
{
  unsigned v = 0;
  for (int i = 0; i < n; i++) {
    v = v * 10u + (unsigned)(p[i] - '0');
    if (v >= (unsigned)cap)
      return cap;
  }
  return (int)v;
}

void LangSettleBegun(LangModule *m)
{
  for (FunctionRec *f = m->heap.usedList; f; f = f->next) {
    if (f->pass != m->pass)
      continue;
    bool open = false;
    for (int i = 0; i < m->depth && !open && m->stoppedEarly; i++)
      open = m->stack[i].function == f;
    if (!open) {
      if (!(f->scanner & LangNameSeen))
        SetFunctionName(f, nullptr);
      if (!(f->scanner & LangTypeSeen))
        f->type = 0;
      if (!(f->scanner & LangBodySeen))
        f->scanner = 0, f->end = 0;
    }
    f->scanner &= LangBodyFlag;
  }
}

namespace {
// the last records ended, with the pass and line that ended them
struct Ended {
  FunctionRec *f;
  int pass, line;
} ended[4];
int endedAt;
} // namespace

void LangEndFunction(LangModule *m, FunctionRec *f)
{
  if (!f || heldByStack(m, f))
    return;
  SetFunctionRange(f, 0, m->lineNo);
  ended[endedAt] = {f, m->pass, m->lineNo};
  endedAt = (endedAt + 1) & 3;
}

void LangUnendRemoved(LangModule *m, int from, int to, FunctionRec *ended)
{
  for (int i = from; i < to; i++) {
    FunctionRec *f = m->stack[i].function;
    if (f && f != ended && (m->stack[i].type & m->hooks->functionMask) && !heldByStack(m, f))
      f->end = 0;
  }
}

FunctionRec *LangBeginFunction(LangModule *m)
{
  FunctionRec *f = LangOpenFunction(m, m->lineNo);
  for (const Ended &e : ended)
    if (e.f == f && e.pass == m->pass && e.line == m->lineNo && f->end == m->lineNo)
      f->end = 0;
  return f;
}
