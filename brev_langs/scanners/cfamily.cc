// The table of names carried in line states (see cfamily.h).
#include "cfamily.h"

#include <stdlib.h>
#include <string.h>

namespace {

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
  return h ? h : 1;
}

} // namespace

namespace {

enum { DroppedRoom = 16 };
struct {
  FunctionRec *rec;
  int end;
} dropped[DroppedRoom];
int droppedCount;

} // namespace

void CDropOpen(ScopeEntry *e, int openMask)
{
  if (!(e->type & openMask) || !e->function || e->function->end == 0)
    return;
  if (droppedCount < DroppedRoom)
    dropped[droppedCount++] = {e->function, e->function->end};
  e->function->end = 0;
}

void CReopen(FunctionRec *f)
{
  for (int i = 0; i < droppedCount; i++)
    if (dropped[i].rec == f) {
      if (f->end == 0)
        f->end = dropped[i].end;
      dropped[i] = dropped[--droppedCount];
      return;
    }
}

void CForgetDropped() { droppedCount = 0; }

void CCloseOpenRecords(LangModule *m, int mask)
{
  if (m->stoppedEarly)
    return;
  for (int i = 0; i < m->depth; i++)
    CDropOpen(&m->stack[i], mask);
}

unsigned CarriedNameId(const char *name, int length)
{
  if (length <= 0)
    return 0;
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
  if (f && !f->scanner) {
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
