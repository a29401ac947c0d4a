// The table of names carried in line states (see cfamily.h).
#include "cfamily.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Holds two file-wide stores for the C-family scanners, plus helpers for preprocessor text and
// line information. CarriedNameId enters a name in a hash table and CarriedNameText turns its
// number back into text; nodes are not freed or changed, so text pointers stay valid. CSetEnd
// keeps a record's old end during a pass, and CCloseOpenRecords has to run when the pass is over,
// since it puts ends back and empties that list.
enum { BucketCount = 4096, NameRoom = 64, MaxNames = 1 << 16 };

struct NameNode {
  NameNode *next;
  unsigned id;
  char text[NameRoom];
};

NameNode *buckets[BucketCount];
int nameCount;

unsigned hashName(const char *s, int n)
{
  unsigned h = 2166136261u;
  for (int i = 0; i < n; i++)
    h = (h ^ (unsigned char)s[i]) * 16777619u;
  h = (h ^ (h >> CARRIED_NAME_BITS)) & CARRIED_NAME_MASK;
  // The line above folds the high 12 bits into the low 20; a result of 0 becomes 1 because 0
  // stands for the empty name.
  return h ? h : 1;
}

} // namespace

namespace {

// Old ends of the records whose end the running pass changed.
struct SavedEnd {
  FunctionRec *rec;
  int end;
};
SavedEnd *saved;
int savedCount, savedRoom;

enum { SavedBit = 2 };

} // namespace

void CSetEnd(FunctionRec *f, int end)
{
  if (!f || f->end == end)
    return;
  // Only the first change in a pass is saved: when the end goes from 40 to 0 to 55, the list keeps
  // 40.
  if (!(f->scanner & SavedBit)) {
    if (savedCount == savedRoom) {
      int room = savedRoom ? 2 * savedRoom : 64;
      SavedEnd *n = (SavedEnd *)realloc(saved, sizeof(SavedEnd) * (size_t)room);
      if (!n)
        abort();
      saved = n;
      savedRoom = room;
    }
    saved[savedCount++] = {f, f->end};
    f->scanner |= SavedBit;
  }
  f->end = end;
}

void CCloseOpenRecords(LangModule *m, int mask)
{
  for (int i = 0; i < m->depth; i++) {
    FunctionRec *f = m->stack[i].function;
    if (!(m->stack[i].type & mask) || !f)
      continue;
    if (!m->stoppedEarly)
      f->end = 0;
    else if (f->scanner & SavedBit) {
      // the newest entry of a record is the one that holds its old end (a
      // record freed and taken again in this pass was saved again)
      for (int k = savedCount - 1; k >= 0; k--)
        if (saved[k].rec == f) {
          f->end = saved[k].end;
          break;
        }
    }
  }
  // A bit left set would keep CSetEnd from saving this record's end in the next pass.
  for (int k = 0; k < savedCount; k++)
    saved[k].rec->scanner &= ~SavedBit;
  savedCount = 0;
}

unsigned CarriedNameId(const char *name, int length)
{
  if (length <= 0)
    return 0;
  // Cut before hashing, so names that agree in their first 63 bytes share one number.
  if (length > NameRoom - 1)
    length = NameRoom - 1;
  unsigned id = hashName(name, length);
  for (NameNode *n = buckets[id % BucketCount]; n; n = n->next)
    if (n->id == id)
      return strncmp(n->text, name, (size_t)length) == 0 && n->text[length] == '\0' ? id : 0;
  if (nameCount >= MaxNames)
    return 0;
  NameNode *n = (NameNode *)malloc(sizeof(NameNode));
  if (!n)
    return 0;
  n->id = id;
  CopyName(n->text, NameRoom, name, length);
  n->next = buckets[id % BucketCount];
  buckets[id % BucketCount] = n;
  nameCount++;
  return id;
}

const char *CarriedNameText(unsigned id)
{
  id &= CARRIED_NAME_MASK;
  if (id)
    for (NameNode *n = buckets[id % BucketCount]; n; n = n->next)
      if (n->id == id)
        return n->text;
  return "";
}

int CPreprocText(LangModule *m, const char *p, const char *end, bool nl, int *continued)
{
  const int avail = (int)(end - p);
  int k = 1;
  if (p[0] == '\\') {
    int b = ScanSpan(p + 1, end, [](int y) { return y == ' ' || y == '\t'; });
    // For a backslash and two blanks, b is 2 and avail 3: all three bytes go out as one token.
    // *continued is set here but not cleared.
    if (1 + b == avail && nl) {
      k = avail;
      *continued = 1;
    }
  } else if (p[0] == '"') {
    const char *q = (const char *)memchr(p + 1, '"', (size_t)(avail - 1));
    if (q)
      k = (int)(q + 1 - p);
  } else if (p[0] != '/')
    k = ScanSpan(p, end, [](int y) { return y != '"' && y != '/' && y != '\\'; });
  CEmit(m, k, TokenPreprocessor, 0);
  return k;
}

char *CLineInfoBelowHeads(void *state, int *start, int *end, int *type)
{
  static char empty[1];
  const ParserState *s = (const ParserState *)state;
  if (!s || s->depth <= 0)
    return empty;
  int i = s->depth - 1;
  FunctionRec *f = s->entries[i].function;
  if (f && !CConfirmed(f)) {
    // Several entries in a row may name the unconfirmed record, so the whole run is skipped.
    while (i >= 0 && s->entries[i].function == f)
      i--;
    f = i >= 0 ? s->entries[i].function : nullptr;
  }
  if (!f || !f->name)
    return empty;
  *start = f->start;
  *end = f->end;
  *type = f->type;
  return f->name;
}
