// Helpers of lang_slots.h.
#include "lang_slots.h"

#include <string.h>

// Entries of other types may carry the same record, so only those in the hooks' function mask
// count as holding it open.
static bool heldByStack(const LangModule *m, const FunctionRec *f)
{
  for (int i = 0; i < m->depth; i++)
    if (m->stack[i].function == f && (m->stack[i].type & m->hooks->functionMask))
      return true;
  return false;
}

// Copies at most room - 1 characters and ends them with a NUL: with room 256, a name of 300 is cut
// to 255. A negative length gives an empty string; room must be at least 1.
char *LangCopyName(char *buf, int room, const char *text, int length)
{
  int n = length < room - 1 ? length : room - 1;
  if (n < 0)
    n = 0;
  memcpy(buf, text, (size_t)n);
  buf[n] = '\0';
  return buf;
}

// Once the text has been scanned to its end, a function still on the stack has no closing line.
// After an early stop its end may lie further down, so it is kept.
void LangReopenAtEnd(LangModule *m)
{
  if (m->stoppedEarly)
    return;
  for (int i = 0; i < m->depth; i++)
    if ((m->stack[i].type & m->hooks->functionMask) && m->stack[i].function)
      m->stack[i].function->end = 0;
}

// In the phrase a space stands for optional blanks and "_" for at least one. "end_if" matches "end
// if(" with length 8; 0 means no match. What follows the match is not checked, so "end iffy"
// matches too.
int LangMatchWordsAt(const char *p, const char *end, const char *phrase)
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
    if (!LangSameLetter(q, end, *f))
      return 0;
    q++;
  }
  return (int)(q - p);
}

// The bytes must be digits. The value stops at cap: with cap 1000, "12345" reaches 1234 and
// returns 1000. Testing after every digit keeps long numbers from growing on.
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
    // a name from the first line, which this pass has scanned, goes with
    // the type it gave unless the pass confirmed them
    bool headScanned = !(f->scanner & LangNameSeen) && (f->scanner & LangNamedOnStart);
    // headScanned was worked out before LangNamedOnStart is cleared here, so the test of the type
    // below still judges by the same answer.
    if (!(f->scanner & LangNameSeen) && (!open || headScanned)) {
      SetFunctionName(f, nullptr);
      f->scanner &= ~LangNamedOnStart;
    }
    if (!(f->scanner & LangTypeSeen) && (!open || headScanned))
      f->type = 0;
    if (!open) {
      if (!(f->scanner & LangBodySeen))
        f->scanner &= ~(LangBodyFlag | LangBodyOnStart), f->end = 0;
    }
    // The seen flags hold for one pass; the body and start-line flags and the bits from
    // LangModuleBits upward are carried over.
    f->scanner &= LangBodyFlag | LangNamedOnStart | LangBodyOnStart | ~(LangModuleBits - 1);
  }
}

void LangNameRecord(LangModule *m, FunctionRec *f, const char *name)
{
  // Compared before SetFunctionName replaces the old name, which is needed for the test.
  if (!f->name || strcmp(f->name, name))
    f->scanner |= LangRenamed;
  SetFunctionName(f, name);
  f->scanner = (f->scanner & ~LangNamedOnStart) | LangNameSeen |
               (m->lineNo == f->start ? LangNamedOnStart : 0);
}

bool LangStackHoldsRenamed(const LangModule *m)
{
  for (int i = 0; i < m->depth; i++)
    if (m->stack[i].function && (m->stack[i].function->scanner & LangRenamed))
      return true;
  return false;
}

void LangReviewOpenRecords(LangModule *m, int records, int named, int body)
{
  // a record begun again on its line has several entries: the topmost
  // is the one that counts
  for (int i = m->depth - 1; i >= 0; i--) {
    FunctionRec *f = m->stack[i].function;
    if (!f || !(m->stack[i].type & records) || f->pass == m->pass)
      continue;
    // Marking the record with this pass makes the loop skip its lower entries.
    f->pass = m->pass;
    f->scanner &= LangBodyFlag | LangNamedOnStart | LangBodyOnStart | ~(LangModuleBits - 1);
    if ((m->stack[i].type & named) || (f->scanner & LangNamedOnStart))
      f->scanner |= LangNameSeen | LangTypeSeen;
    if ((i + 1 < m->depth && (m->stack[i + 1].type & body)) || (f->scanner & LangBodyOnStart))
      f->scanner |= LangBodySeen;
  }
}

namespace {
// The record begun on the line being scanned, with the end line it had
// before the line began it (records are one per start line: one is enough).
struct Begun {
  FunctionRec *f;
  int pass, line, end;
} begun;
} // namespace

void LangEndFunction(LangModule *m, FunctionRec *f)
{
  if (!f || heldByStack(m, f))
    return;
  SetFunctionRange(f, 0, m->lineNo);
}

// Goes through the slots from "from" up to but not including "to". A function that left the stack
// without being the one ended loses its end line, unless another entry still holds it.
void LangUnendRemoved(LangModule *m, int from, int to, FunctionRec *ended)
{
  for (int i = from; i < to; i++) {
    FunctionRec *f = m->stack[i].function;
    if (f && f != ended && (m->stack[i].type & m->hooks->functionMask) && !heldByStack(m, f))
      f->end = 0;
  }
}

FunctionRec *LangBeginFunction(LangModule *m, bool *again)
{
  FunctionRec *f = LangOpenFunction(m, m->lineNo);
  bool before = begun.f == f && begun.pass == m->pass && begun.line == m->lineNo;
  if (again)
    *again = before;
  if (before)
    f->end = begun.end; // ended on its line and open again
  else
    begun = {f, m->pass, m->lineNo, f->end == m->lineNo ? 0 : f->end};
  return f;
}
