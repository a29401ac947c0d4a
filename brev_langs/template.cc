// The procedures shared by all language modules (see template.h).
#include "template.h"

#include <assert.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

static bool isFunctionScope(const LangModule *m, int type)
{
  return (type & m->hooks->functionMask) != 0;
}

// IncrementFunctionCounter and DecrementFunctionCounter without the call
// through the plug-in's symbol table: states take and drop a reference for
// every function scope of every line.
static inline int takeReference(FunctionRec *f)
{
  return f ? ++f->refs : -1;
}

static inline int dropReference(FunctionRec *f)
{
  return f ? --f->refs : -1;
}

// Line states and their entry arrays come from pools of fixed-size nodes:
// every line of a document holds one, and a full run makes them all at once.
// Nodes go back to their pool; chunks all of whose nodes are back go to the
// system when the editor asks (LangTrimPools: it has just packed lines'
// states away, so most of the nodes a run made are free).
namespace {

struct PoolNode {
  PoolNode *next;
};

enum { PoolClasses = 16, PoolChunk = 65536 }; // entry capacities 1 .. 16

// A chunk starts with this header; its nodes follow, handed out in turn.
struct ChunkHeader {
  char *next;  // the chunk made before
  size_t used; // bytes of nodes handed out (kept once the chunk is full)
};
const size_t ChunkStart = (sizeof(ChunkHeader) + 15) & ~(size_t)15;

PoolNode *pools[PoolClasses + 1]; // the last one holds ParserState records
char *chunks, *chunkAt, *chunkEnd;
size_t freeBytes;        // bytes of the nodes on the pools' lists
size_t freeBytesTrimmed; // and after the last look for free chunks

// Bytes of a node of class cls: an entry array of cls + 1 entries after its
// header, or a state record.
size_t classBytes(int cls);

void *poolTake(int cls)
{
  size_t size = classBytes(cls);
  if (PoolNode *n = pools[cls]) {
    pools[cls] = n->next;
    freeBytes -= size;
    return n;
  }
  if ((size_t)(chunkEnd - chunkAt) < size) {
    char *chunk = (char *)malloc(PoolChunk);
    if (!chunk)
      abort();
    if (chunks)
      ((ChunkHeader *)(void *)chunks)->used = (size_t)(chunkAt - chunks) - ChunkStart;
    *(ChunkHeader *)(void *)chunk = ChunkHeader{chunks, 0};
    chunks = chunk;
    chunkAt = chunk + ChunkStart;
    chunkEnd = chunk + PoolChunk;
  }
  void *p = chunkAt;
  chunkAt += size;
  return p;
}

void poolGive(int cls, void *p)
{
  PoolNode *n = (PoolNode *)p;
  n->next = pools[cls];
  pools[cls] = n;
  freeBytes += classBytes(cls);
}

// Free bytes in the pools below which they are not looked through.
const size_t TrimAtLeast = (size_t)8 * PoolChunk;

} // namespace

void LangTrimPools(int all)
{
  // only when enough came back since the last look
  if (!all && (freeBytes < TrimAtLeast || freeBytes < freeBytesTrimmed + TrimAtLeast / 2)) {
    freeBytesTrimmed = std::min(freeBytesTrimmed, freeBytes);
    return;
  }
  if (!chunks)
    return;
  // the full chunks (all but the one being handed out) by address, the
  // bytes of free nodes in each, and whether it goes
  size_t count = 0;
  for (char *c = ((ChunkHeader *)(void *)chunks)->next; c; c = ((ChunkHeader *)(void *)c)->next)
    count++;
  if (!count) {
    freeBytesTrimmed = freeBytes;
    return;
  }
  char *room = (char *)malloc(count * (sizeof(char *) + sizeof(size_t) + 1));
  if (!room)
    return; // nothing trimmed this time
  char **full = (char **)(void *)room;
  size_t *freeIn = (size_t *)(void *)(room + count * sizeof(char *));
  bool *gone = (bool *)(void *)(room + count * (sizeof(char *) + sizeof(size_t)));
  count = 0;
  for (char *c = ((ChunkHeader *)(void *)chunks)->next; c; c = ((ChunkHeader *)(void *)c)->next)
    full[count++] = c;
  std::sort(full, full + count);
  auto chunkOf = [full, count](const void *node) -> long {
    char **it = std::upper_bound(full, full + count, (const char *)node);
    if (it == full || (const char *)node >= *(it - 1) + PoolChunk)
      return -1; // in the chunk still being handed out
    return it - full - 1;
  };
  memset(freeIn, 0, count * sizeof *freeIn);
  for (int cls = 0; cls <= PoolClasses; cls++)
    for (PoolNode *n = pools[cls]; n; n = n->next)
      if (long i = chunkOf(n); i >= 0)
        freeIn[(size_t)i] += classBytes(cls);
  bool any = false;
  for (size_t i = 0; i < count; i++)
    any |= gone[i] = freeIn[i] == ((ChunkHeader *)(void *)full[i])->used;
  if (any) {
    for (int cls = 0; cls <= PoolClasses; cls++)
      for (PoolNode **at = &pools[cls]; *at;) {
        long i = chunkOf(*at);
        if (i >= 0 && gone[(size_t)i]) {
          *at = (*at)->next;
          freeBytes -= classBytes(cls);
        } else {
          at = &(*at)->next;
        }
      }
    char **link = &((ChunkHeader *)(void *)chunks)->next;
    while (*link) {
      char *c = *link;
      long i = std::lower_bound(full, full + count, c) - full;
      if (gone[(size_t)i]) {
        *link = ((ChunkHeader *)(void *)c)->next;
        free(c);
      } else {
        link = &((ChunkHeader *)(void *)c)->next;
      }
    }
  }
  free(room);
  freeBytesTrimmed = freeBytes;
}

namespace {

// An entry array is preceded by an 8-byte header holding its capacity, the
// entries its states have claimed and the number of states that share it:
// lines mostly have the scope stacks of lines shortly before them, and
// their states share one array.  A state holds a prefix of the array (its
// depth), at most the claimed entries.  The claimed entries of a shared
// array are never written (LangOwnEntries makes a private copy first); an
// entry beyond them is written once, by the state that claims it.  So a
// line whose scopes are those of the line before plus the ones that line
// opened extends its array, and one after a line that closed scopes shares
// the deeper array.
struct EntriesHeader {
  int capacity;
  unsigned refs : 22;
  unsigned claimed : 10;
};
static_assert(sizeof(EntriesHeader) == 8, "the header is two words");
// Most states that share one array; one more gets an array of its own.
const unsigned ShareMax = (1u << 22) - 1;
// room of an array: the stack's, and LangOwnEntries' one more
static_assert(LANG_STACK_MAX + 8 < (1 << 10), "a claimed count fits its field");

// Whether one more state may share the array of e.
inline bool shareable(const ScopeEntry *e)
{
  return ((const EntriesHeader *)e - 1)->refs < ShareMax;
}

// Pool class of an array for n entries, of its exact size: pooled up to
// PoolClasses entries, from malloc beyond (deep stacks are kept by many
// lines, one array each run of lines).
int capacityClass(int n, int *capacity)
{
  *capacity = n;
  return n <= PoolClasses ? n - 1 : PoolClasses;
}

size_t classBytes(int cls)
{
  size_t size = cls < PoolClasses ? sizeof(EntriesHeader) + sizeof(ScopeEntry) * (size_t)(cls + 1) : sizeof(ParserState);
  return (size + 7) & ~(size_t)7;
}

} // namespace

// An entry array with room for `room` entries (at least 1), the first
// `claimed` of them claimed.
static ScopeEntry *newEntries(int room, int claimed)
{
  int capacity;
  int cls = capacityClass(room < 1 ? 1 : room, &capacity);
  size_t size = sizeof(EntriesHeader) + sizeof(ScopeEntry) * (size_t)capacity;
  EntriesHeader *h = (EntriesHeader *)(cls < PoolClasses ? poolTake(cls) : malloc(size));
  if (!h)
    abort();
  h->capacity = capacity;
  h->claimed = (unsigned)(claimed < capacity ? claimed : capacity) & 1023u;
  h->refs = 1;
  return (ScopeEntry *)(h + 1);
}

ScopeEntry *LangNewEntries(int n)
{
  return newEntries(n, n < 1 ? 1 : n);
}

void LangFreeEntries(ScopeEntry *e)
{
  if (!e)
    return;
  EntriesHeader *h = (EntriesHeader *)e - 1;
  if (--h->refs > 0)
    return;
  int capacity;
  int cls = capacityClass((int)h->capacity, &capacity);
  if (cls < PoolClasses)
    poolGive(cls, h);
  else
    free(h);
}

static int entriesCapacity(const ScopeEntry *e)
{
  return e ? (int)((const EntriesHeader *)e - 1)->capacity : 0;
}

void LangOwnEntries(ParserState *s, int room)
{
  ScopeEntry *e = s->entries;
  if (e && ((EntriesHeader *)e - 1)->refs == 1 && entriesCapacity(e) >= room) {
    // the state may write any entry now
    ((EntriesHeader *)e - 1)->claimed = (unsigned)((EntriesHeader *)e - 1)->capacity & 1023u;
    return;
  }
  ScopeEntry *n = LangNewEntries(room > s->depth ? room : s->depth);
  if (e && s->depth > 0)
    memcpy(n, e, sizeof(ScopeEntry) * (size_t)s->depth);
  LangFreeEntries(e);
  s->entries = n;
}

static ParserState *newState(void)
{
  ParserState *s = (ParserState *)poolTake(PoolClasses);
  memset(s, 0, sizeof *s);
  s->refs = 1;
  return s;
}

void LangFreeStateRecord(ParserState *s)
{
  if (!s)
    return;
  LangFreeEntries(s->entries);
  poolGive(PoolClasses, s);
}

namespace {

// A document's parser context: its function heap, and the scope types of
// the module that made it (packed states hold references for the entries
// of function scopes only, as live ones do).  A module without hooks keeps
// line states of its own kind: its states are not packed.
struct LangContext {
  FunctionsHeap heap; // first: the context handed out is its address
  int functionMask;
  bool parserStates; // the module's line states are ParserState records
  unsigned magic;
};

const unsigned LangContextMagic = 0x6c616e67;

const LangContext *contextOf(void *context)
{
  const LangContext *c = (const LangContext *)context;
  return c && c->magic == LangContextMagic && c->parserStates ? c : nullptr;
}

} // namespace

void *LangInitParser(LangModule *m, char *parameters)
{
  LangContext *c = (LangContext *)calloc(1, sizeof(LangContext));
  if (!c)
    abort();
  c->heap.userKeywords = parameters;
  c->parserStates = m->hooks != nullptr;
  c->functionMask = m->hooks ? m->hooks->functionMask : 0;
  c->magic = LangContextMagic;
  m->useCount++;
  return &c->heap;
}

void LangDestroyParser(LangModule *m, void *context)
{
  FunctionsHeap *h = (FunctionsHeap *)context;
  if (!h)
    return;
  if (m->heap.blocks == h->blocks && m->heap.usedList == h->usedList &&
      m->heap.freeList == h->freeList)
    memset(&m->heap, 0, sizeof m->heap); // the module held this context
  FreeFunctionsHeap(h);
  ((LangContext *)h)->magic = 0;
  free(h);
  if (--m->useCount <= 0) {
    m->useCount = 0;
    ScanRelease(&m->input);
  }
}

void LangSwitchParser(LangModule *m, int mode, void *context)
{
  FunctionsHeap *h = (FunctionsHeap *)context;
  if (!h)
    memset(&m->heap, 0, sizeof m->heap);
  else if (mode == 0)
    m->heap = *h;
  else
    *h = m->heap;
}

// Lists a record that may hold no reference for the sweep at the end of
// the pass.  A full list first drops the records that hold one now (or were
// freed): every record that loses its last reference later is listed again
// then, so the list keeps to the records in question instead of growing
// with every record a long pass opens.
static void noteUnreferenced(LangModule *m, FunctionRec *f)
{
  FunctionsHeap *h = &m->heap;
  if (h->unreferencedCount == h->unreferencedRoom && h->unreferencedCount >= 1024) {
    int n = 0;
    for (int i = 0; i < h->unreferencedCount; i++) {
      FunctionRec *r = h->unreferenced[i];
      if (r->inUse && r->refs <= 0)
        h->unreferenced[n++] = r;
    }
    h->unreferencedCount = n;
  }
  NoteUnreferencedFunction(h, f);
}

// Frees a record no state names any more.  During a pass the sweep at its
// end decides: the pass may begin the record again further down, and
// then it keeps what the lines below its stop gave it.  A record at line 1
// is also left to the sweep: line 1 has no state to name it.
static void releaseRecord(LangModule *m, FunctionRec *f)
{
  if (!f)
    return;
  if (!m->pass && f->start != 1)
    FreeFunction(&m->heap, f);
  else
    noteUnreferenced(m, f);
}

void LangReleaseFunction(LangModule *m, FunctionRec *f)
{
  if (dropReference(f) <= 0 && f)
    noteUnreferenced(m, f);
}

// Drops the references of a state's entries from `from` on.
static void dropReferencesFrom(LangModule *m, ParserState *s, int from)
{
  const int mask = m->hooks->functionMask;
  for (int i = from; i < s->depth; i++) {
    ScopeEntry *e = &s->entries[i];
    if ((e->type & mask) && dropReference(e->function) <= 0)
      releaseRecord(m, e->function);
  }
}

void LangDropReferences(LangModule *m, ParserState *s)
{
  dropReferencesFrom(m, s, 0);
}

FunctionRec *LangOpenFunction(LangModule *m, int line)
{
  return LangOpenFunctionAt(m, line, 0);
}

FunctionRec *LangOpenFunctionAt(LangModule *m, int line, int nth)
{
  FunctionRec *f = FindFunctionRecAt(&m->heap, line, nth);
  f->pass = m->pass;
  if (f->refs <= 0)
    noteUnreferenced(m, f);
  return f;
}

// Whether the end of this pass keeps a record that no stored state names:
// a record at line 1 (line 1 has no state) that this pass opened or, when
// the pass did not scan line 1, that an earlier pass opened there.
static bool keptUnnamed(const LangModule *m, const FunctionRec *r, bool scannedLine1)
{
  return r->start == 1 && (r->pass == m->pass || !scannedLine1);
}

// At the end of a pass: frees the records that no stored state names,
// except those keptUnnamed says.  Only records that lost a reference or
// were opened without one can be such records, and the heap lists those
// (NoteUnreferencedFunction): the sweep costs what the pass did, not what
// the document holds.  The records kept stay listed for the next pass.
static void sweepRecords(LangModule *m, bool scannedLine1)
{
  FunctionsHeap *h = &m->heap;
  int kept = 0;
  for (int i = 0; i < h->unreferencedCount; i++) {
    FunctionRec *r = h->unreferenced[i];
    if (!r->inUse || r->refs > 0)
      continue; // freed meanwhile, or named again
    if (!keptUnnamed(m, r, scannedLine1)) {
      FreeFunction(h, r);
      continue;
    }
    bool listed = false;
    for (int k = 0; k < kept && !listed; k++)
      listed = h->unreferenced[k] == r;
    if (!listed)
      h->unreferenced[kept++] = r;
  }
  KeepUnreferencedFunctions(h, kept);
#ifndef NDEBUG
  // every record that lost its last reference was listed
  for (FunctionRec *r = h->usedList; r; r = r->next)
    assert(r->refs > 0 || keptUnnamed(m, r, scannedLine1));
#endif
}

// Takes the references of a state's first n entries.
static void takeReferencesTo(LangModule *m, ParserState *s, int n)
{
  const int mask = m->hooks->functionMask;
  for (int i = 0; i < n && i < s->depth; i++)
    if (s->entries[i].type & mask)
      takeReference(s->entries[i].function);
}

static void takeReferences(LangModule *m, ParserState *s)
{
  takeReferencesTo(m, s, s->depth);
}

// Takes the references still owed for the state stored with the line
// being scanned (see lateReferences).
static void settleReferences(LangModule *m)
{
  if (m->pendingDepth > 0 && m->prev)
    takeReferencesTo(m, m->prev, m->pendingDepth);
  m->pendingDepth = 0;
}

void LangFreeState(LangModule *m, void *state, int line)
{
  ParserState *s = (ParserState *)state;
  if (!s)
    return;
  if (line > 0) {
    // The records of functions that started on the removed line go with
    // it: none may slide onto the line above and be taken for its own.
    FunctionRec *r = m->heap.usedList;
    while (r) {
      FunctionRec *next = r->next;
      if (r->start == line) {
        r->start = r->end = 0;
        if (r->refs <= 0)
          FreeFunction(&m->heap, r);
      }
      r = next;
    }
  }
  // a state shared by several lines holds its references once, until the
  // last of them lets it go
  if (--s->refs <= 0) {
    if (line > 0)
      LangDropReferences(m, s);
    LangFreeStateRecord(s);
  }
  if (line > 0)
    CorrectFunctionRange(&m->heap, line, -1);
}

int LangCompareState(LangModule *m, void *state)
{
  const ParserState *s = (const ParserState *)state;
  if (!s)
    return 1;
  // everything the scan of the following lines depends on
  if (s->depth != m->depth || s->startCondition != m->condition || (m->cur && s->moduleWord != m->cur->moduleWord))
    return 0;
  if (m->hooks->exactCompare) {
    if (m->hooks->exactCompare == 2 && m->depth == 0)
      return 0;
    for (int i = 0; i < s->depth; i++) {
      const ScopeEntry &a = s->entries[i], &b = m->stack[i];
      if (a.value != b.value || a.type != b.type || a.function != b.function)
        return 0;
    }
    return 1;
  }
  if (m->depth == 0)
    return 0;
  for (int i = 0; i < s->depth; i++)
    if (s->entries[i].type != m->stack[i].type)
      return 0;
  return m->stack[m->depth - 1].function == m->current;
}

char *LangLineInfo(LangModule *m, void *state, int *start, int *end, int *type)
{
  static char name[512];
  static char empty[1];
  const ParserState *s = (const ParserState *)state;
  empty[0] = '\0';
  if (!s || s->depth <= 0)
    return empty;
  FunctionRec *f = s->entries[s->depth - 1].function;
  if (!f)
    return empty;
  if (!m->hooks->dottedLineInfo) {
    if (!f->name)
      return empty;
    *start = f->start;
    *end = f->end;
    *type = f->type;
    return f->name;
  }
  size_t used = 0;
  name[0] = '\0';
  for (int i = 0; i < s->depth; i++) {
    const ScopeEntry *e = &s->entries[i];
    if (!isFunctionScope(m, e->type) || !e->function || !e->function->name)
      continue;
    const char *part = e->function->name;
    size_t want = strlen(part) + (used ? 1 : 0);
    if (used + want >= sizeof name)
      break; // deeper names do not fit: keep the outer ones
    if (used)
      name[used++] = '.';
    strcpy(name + used, part);
    used += strlen(part);
  }
  *start = f->start;
  *end = f->end;
  *type = f->type;
  return name;
}

int LangNavigate(LangModule *m, int direction, unsigned mask, void *state, int line)
{
  const ParserState *s = (const ParserState *)state;
  FunctionRec *skip = nullptr;
  if (m->hooks->navigationSkipsCurrent && s && s->depth > 0)
    skip = s->entries[s->depth - 1].function;
  return LangNearestFunction(m, direction, mask, skip, true, line);
}

int LangNearestFunction(LangModule *m, int direction, unsigned mask, FunctionRec *skip,
                        bool named, int line)
{
  if (direction != 1 && direction != -1)
    return 0;
  int best = 0;
  for (FunctionRec *r = m->heap.usedList; r; r = r->next) {
    if (r == skip || (named && !r->name) || r->end <= 0 || !((unsigned)r->type & mask))
      continue;
    if (direction == 1 && r->start > line && (best == 0 || r->start < best))
      best = r->start;
    if (direction == -1 && r->start < line && r->start > best)
      best = r->start;
  }
  return best;
}

int LangPush(LangModule *m, int value, int type, FunctionRec *function)
{
  int room = m->hooks->stackSize < LANG_STACK_MAX ? m->hooks->stackSize : LANG_STACK_MAX;
  if (m->depth >= room)
    return 0;
  ScopeEntry *e = &m->stack[m->depth++];
  e->value = value;
  e->type = type;
  e->function = function;
  return 1;
}

static ParserState *copyState(LangModule *m, const ParserState *s);
static ParserState *replaceLineState(LangModule *m, ParserState *s);

void LangAppendToPrevious(LangModule *m, int value, int type, FunctionRec *f)
{
  ParserState *p = m->prev;
  if (!p || p == m->cur || m->lineNo <= 1)
    return;
  // the entries on top that name records of this line: a second record
  // begun on the line stands above the first, and a scan of the line again
  // finds both
  for (int i = p->depth - 1; i >= 0; i--) {
    const FunctionRec *g = p->entries[i].function;
    if (g == f)
      return;
    if (!g || g->start != m->lineNo)
      break;
  }
  int room = m->hooks->stackSize < LANG_STACK_MAX ? m->hooks->stackSize : LANG_STACK_MAX;
  if (p->depth >= room)
    return;
  if (p->refs > 1) {
    // shared with other lines (shareEarly): this line gets its own copy
    ParserState *own = copyState(m, p);
    if (replaceLineState(m, own) != p) {
      LangDropReferences(m, own);
      LangFreeStateRecord(own);
      return;
    }
    p->refs--;
    m->prev = p = own;
  }
  LangOwnEntries(p, p->depth + 1);
  ScopeEntry *e = p->entries;
  e[p->depth].value = value;
  e[p->depth].type = type;
  e[p->depth].function = f;
  p->depth++;
  takeReference(f);
}

// Whether the first n entries of a and b are equal.  Stacks of nearby
// lines mostly differ at their top, so the entries are compared from the
// top, two words an entry; below the top few, a deep stack's rest as bytes
// (an entry has no padding) by the C library's memcmp, which takes many
// bytes a step.
static inline bool sameEntries(const ScopeEntry *a, const ScopeEntry *b, int n)
{
  static_assert(sizeof(ScopeEntry) == 2 * sizeof(uint64_t), "an entry is two words, no padding");
  auto same = [a, b](int i) {
    uint64_t x[2], y[2];
    memcpy(x, &a[i], sizeof x);
    memcpy(y, &b[i], sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
  };
  if (n > 8)
    return same(n - 1) && same(n - 2) && memcmp(a, b, sizeof(ScopeEntry) * (size_t)(n - 2)) == 0;
  for (int i = n - 1; i >= 0; i--)
    if (!same(i))
      return false;
  return true;
}

// Room of a new array for a working state of `depth` entries: two entries
// more, for the lines after it that open scopes.
static inline int roomFor(int depth)
{
  return depth + 2;
}

// The entries of a working state of depth > 0 (see fillState).
static __attribute__((noinline)) void fillEntries(LangModule *m, ParserState *s)
{
  // the scopes are mostly those of the line before (or the first of
  // them), or of one of the last few lines: share their array
  auto holds = [m, s](const ParserState *p, bool deeper) {
    return p && p != s && (p->depth == m->depth || (deeper && p->depth > m->depth)) && p->entries &&
           shareable(p->entries) && sameEntries(p->entries, m->stack, m->depth);
  };
  const ParserState *p = holds(m->prev, true) ? m->prev : nullptr;
  for (int i = 0; !p && i < m->recentCount; i++)
    if (holds(m->recent[i], false))
      p = m->recent[i];
  // or they are those of the line before with scopes it opened: extend its
  // array when no other state has claimed the entries beyond its own
  if (const ParserState *q = m->prev; !p && q && q != s && q->entries && q->depth > 0 && q->depth < m->depth) {
    const EntriesHeader *h = (const EntriesHeader *)q->entries - 1;
    if ((int)h->claimed == q->depth && h->capacity >= m->depth && h->refs < ShareMax &&
        sameEntries(q->entries, m->stack, q->depth))
      p = q;
  }
  if (p) {
    s->entries = p->entries;
    EntriesHeader *h = (EntriesHeader *)s->entries - 1;
    if (p->depth < m->depth) {
      memcpy(s->entries + p->depth, m->stack + p->depth, sizeof(ScopeEntry) * (size_t)(m->depth - p->depth));
      h->claimed = (unsigned)m->depth & 1023u;
    }
    h->refs++;
    assert((int)h->claimed >= m->depth && h->claimed <= (unsigned)h->capacity);
    return;
  }
  s->entries = newEntries(roomFor(m->depth), m->depth);
  memcpy(s->entries, m->stack, sizeof(ScopeEntry) * (size_t)m->depth);
}

// Fills the working state from the scanner and the scope stack.
static inline void fillState(LangModule *m, ParserState *s)
{
  s->startCondition = m->condition;
  s->depth = m->depth;
  s->entries = nullptr;
  if (m->depth > 0)
    fillEntries(m, s);
}

static void defaultCloseScan(LangModule *m)
{
  while (m->depth > 0) {
    ScopeEntry *e = &m->stack[--m->depth];
    if (isFunctionScope(m, e->type) && dropReference(e->function) <= 0)
      releaseRecord(m, e->function);
  }
}

static int passSerial; // process-wide: a record's stamp is never reused

static bool sameState(const ParserState *a, const ParserState *b)
{
  return a->startCondition == b->startCondition && a->moduleWord == b->moduleWord &&
         a->depth == b->depth &&
         (a->entries == b->entries || a->depth == 0 ||
          sameEntries(a->entries, b->entries, a->depth));
}

// Whether state s holds what the scan holds now (start condition, module
// word and scope stack).
static inline bool holdsScan(const LangModule *m, const ParserState *s)
{
  return s->startCondition == m->condition && s->moduleWord == m->cur->moduleWord && s->depth == m->depth &&
         sameEntries(s->entries, m->stack, m->depth);
}

// A state stored with the line just scanned (`stored`) or with one of the
// last few lines of this pass that holds what the scan holds now, or NULL.
// The working state need not be filled in for this.
static ParserState *equalRecentScan(LangModule *m, ParserState *stored)
{
  if (stored && stored != m->cur && holdsScan(m, stored))
    return stored;
  for (int i = 0; i < m->recentCount; i++) {
    ParserState *r = m->recent[(m->recentAt - 1 - i) & 7];
    if (r != m->cur && r != stored && holdsScan(m, r))
      return r;
  }
  return nullptr;
}

// Lets go of the state a line held before this pass stored another.
static void releaseReplaced(LangModule *m, ParserState *r)
{
  if (r->refs > 1) {
    r->refs--; // other lines keep it
    return;
  }
  LangDropReferences(m, r);
  LangFreeStateRecord(r);
}

// Asks the editor to store `s` with the line being scanned in place of
// what it holds; returns what it held, NULL when it would not.
static ParserState *replaceLineState(LangModule *m, ParserState *s)
{
  int mode = -1;
  void *old = m->lineProc(m->client, s, &mode);
  return old == PARSER_LINE_STOP ? nullptr : (ParserState *)old;
}

// Remembers a final state stored with a line of this pass.
static void rememberState(LangModule *m, ParserState *s)
{
  if (!s || (m->recentCount > 0 && m->recent[(m->recentAt - 1) & 7] == s))
    return; // (mostly the one remembered last: lines share it)
  for (int i = 0; i < m->recentCount; i++)
    if (m->recent[i] == s)
      return;
  m->recent[m->recentAt] = s;
  m->recentAt = (m->recentAt + 1) & 7;
  if (m->recentCount < 8)
    m->recentCount++;
}

void LangShareLineState(LangModule *m)
{
  ParserState *p = m->prev, *b = nullptr;
  if (p && p != m->cur && p->refs == 1)
    for (int i = 0; i < m->recentCount && !b; i++) {
      ParserState *r = m->recent[(m->recentAt - 1 - i) & 7];
      if (r != p && sameState(p, r))
        b = r;
    }
  if (!b || replaceLineState(m, b) != p) { // (the second cannot happen with the editor's line procedure)
    settleReferences(m);
    return;
  }
  b->refs++;
  // the references p took: those of the entries appended to it while the
  // line was scanned, and the others unless they are still owed
  dropReferencesFrom(m, p, m->pendingDepth);
  m->pendingDepth = 0;
  LangFreeStateRecord(p);
  m->prev = b;
}

// A private copy of a state with its own references.
static ParserState *copyState(LangModule *m, const ParserState *s)
{
  ParserState *c = newState();
  c->moduleWord = s->moduleWord;
  c->startCondition = s->startCondition;
  c->depth = s->depth;
  if (s->depth > 0) {
    c->entries = LangNewEntries(s->depth);
    memcpy(c->entries, s->entries, sizeof(ScopeEntry) * (size_t)s->depth);
  }
  takeReferences(m, c);
  return c;
}

void LangOutlining(LangModule *m, ParserReadProc read, ParserEmitProc emit,
                   ParserLineProc lineProc, void *client, int, int,
                   void *startState, int lineNo)
{
  m->read = read;
  m->emit = emit;
  m->lineProc = lineProc;
  m->client = client;
  ScanReset(&m->input);
  m->recentCount = m->recentAt = 0;

  ParserState *start = (ParserState *)startState;
  if (start && start->refs > 1) {
    // the scan may change the state stored with its first line: that line
    // gets a copy of its own first
    ParserState *own = copyState(m, start);
    if (replaceLineState(m, own) == start) {
      start->refs--;
      start = own;
    } else {
      LangDropReferences(m, own);
      LangFreeStateRecord(own);
    }
  }
  m->cur = newState();
  m->depth = 0;
  if (start) {
    m->cur->moduleWord = start->moduleWord;
    m->cur->startCondition = start->startCondition;
    // Entries a function head on this very line appended to its stored
    // state are made again when the head is scanned.
    int depth = start->depth;
    while (depth > 0 && isFunctionScope(m, start->entries[depth - 1].type) &&
           start->entries[depth - 1].function &&
           start->entries[depth - 1].function->start == lineNo)
      depth--;
    int room = m->hooks->stackSize < LANG_STACK_MAX ? m->hooks->stackSize : LANG_STACK_MAX;
    if (depth > room)
      depth = room;
    if (depth > 0)
      memcpy(m->stack, start->entries, sizeof(ScopeEntry) * (size_t)depth);
    m->depth = depth;
    m->prev = start;
  } else {
    m->cur->startCondition = m->hooks->initialCondition;
    m->prev = m->cur;
  }
  m->pendingDepth = 0;
  m->lineNo = lineNo;
  m->condition = m->cur->startCondition;
  m->stoppedEarly = 0;
  if (++passSerial <= 0)
    passSerial = 1;
  m->pass = passSerial;

  for (;;) {
    m->current = m->depth > 0 ? m->stack[m->depth - 1].function : nullptr;
    m->bol = 1;
    if (m->hooks->beginLine)
      m->hooks->beginLine(m);
    int more = m->hooks->lex(m);
    settleReferences(m); // (the line's end has settled them already)
    if (!more)
      break; // the reader ended before this line: nothing to store
    m->lineNo++;
    // the state stored with the scanned line (none for a first line
    // scanned without a start state)
    ParserState *stored = m->prev != m->cur ? m->prev : nullptr;
    // a recent state equal to the scan's spares filling the working state
    if (ParserState *same = m->shareEarly && !m->lateReferences ? equalRecentScan(m, stored) : nullptr) {
      // the next line takes that state; the working state stays, empty,
      // for the line after
      int inserted = 0;
      same->refs++;
      void *r = lineProc(client, same, &inserted);
      if (r == PARSER_LINE_STOP) {
        same->refs--;
        fillState(m, m->cur);
        takeReferences(m, m->cur);
        m->prev = m->cur;
        m->stoppedEarly = inserted == 1;
        break;
      }
      m->prev = same;
      m->cur->startCondition = m->condition; // as a filled state would start the next line
      rememberState(m, stored);
      if (r)
        releaseReplaced(m, (ParserState *)r);
      else if (inserted)
        CorrectFunctionRange(&m->heap, m->lineNo, +1);
      continue;
    }
    fillState(m, m->cur);
    if (m->lateReferences)
      m->pendingDepth = m->cur->depth;
    else
      takeReferences(m, m->cur);
    m->prev = m->cur;
    int inserted = 0;
    void *r = lineProc(client, m->cur, &inserted);
    if (r == PARSER_LINE_STOP) {
      m->stoppedEarly = inserted == 1;
      break;
    }
    rememberState(m, stored);
    ParserState *next;
    if (r && ((ParserState *)r)->refs > 1) {
      ((ParserState *)r)->refs--; // other lines keep it
      next = newState();
    } else if (r) {
      next = (ParserState *)r;
      LangDropReferences(m, next);
      LangFreeEntries(next->entries);
      next->entries = nullptr;
      next->depth = 0;
    } else {
      if (inserted)
        CorrectFunctionRange(&m->heap, m->lineNo, +1);
      next = newState();
    }
    next->moduleWord = m->prev->moduleWord;
    next->startCondition = m->prev->startCondition;
    m->cur = next;
  }

  settleReferences(m); // a refused state's too: the closing below drops them
  // m->cur is the state nobody took: refused by the line procedure, or the
  // unused working state when the reader ended before a line.  In the
  // second case a state of the open scopes stands in for the refused one,
  // so that the closing below works on the module's own state only.
  if (m->prev != m->cur) {
    LangFreeStateRecord(m->cur);
    ParserState *scratch = newState();
    fillState(m, scratch);
    takeReferences(m, scratch);
    m->cur = m->prev = scratch;
  }
  if (m->hooks->closeScan) {
    m->hooks->closeScan(m);
    LangDropReferences(m, m->cur);
  } else {
    defaultCloseScan(m);
  }
  LangFreeStateRecord(m->cur);
  m->cur = m->prev = nullptr;
  m->recentCount = m->recentAt = 0;
  m->depth = 0;
  m->current = nullptr;
  sweepRecords(m, lineNo == 1);
  m->pass = 0;
}

// ---- Packed line states ----
//
// The bytes of a group of states: their count, then per state its module
// word, start condition and depth and, for a state with entries, the
// 1-based place of an earlier state of the group, at least as deep, that
// shares its entry array (0 for none); without one, the number of entries it has in common
// with the state before it, then the others as value, type and function
// record.  Lines of a group mostly share their scope arrays, or differ from
// the line above in the top entries.

namespace {

// Bytes written one after another into a malloc'd buffer that grows as
// needed; the caller frees `bytes`.
struct StateWriter {
  unsigned char *bytes = nullptr;
  size_t size = 0, room = 0;
  void put(const void *p, size_t n)
  {
    if (room - size < n) {
      room = room * 2 > size + n ? room * 2 : size + n + 256;
      bytes = (unsigned char *)realloc(bytes, room);
      if (!bytes)
        abort();
    }
    memcpy(bytes + size, p, n);
    size += n;
  }
  void word(int v) { put(&v, sizeof v); }
};

struct StateReader {
  const unsigned char *at, *end;
  bool failed = false;
  void get(void *p, size_t n)
  {
    if ((size_t)(end - at) < n) {
      failed = true;
      memset(p, 0, n);
      return;
    }
    memcpy(p, at, n);
    at += n;
  }
  int word()
  {
    int v;
    get(&v, sizeof v);
    return v;
  }
};

// Entries a and b have in common from the start.
int commonEntries(const ParserState *a, const ParserState *b)
{
  int n = 0;
  while (n < a->depth && n < b->depth && !memcmp(&a->entries[n], &b->entries[n], sizeof(ScopeEntry)))
    n++;
  return n;
}

unsigned char *packStates(void *context, void *const *states, const int *holders, int count,
                          size_t *length)
{
  const LangContext *c = contextOf(context);
  if (!c || count < 0)
    return nullptr;
  for (int i = 0; i < count; i++)
    if (!states[i] || holders[i] < 1)
      return nullptr;
  StateWriter w;
  w.word(count);
  for (int i = 0; i < count; i++) {
    const ParserState *s = (const ParserState *)states[i];
    w.word(s->moduleWord);
    w.word(s->startCondition);
    w.word(s->depth);
    if (s->depth <= 0)
      continue;
    int same = 0;
    for (int k = 0; k < i && !same; k++) {
      const ParserState *o = (const ParserState *)states[k];
      if (o->entries == s->entries && o->depth >= s->depth) // (a shallower state may share a deeper one's)
        same = k + 1;
    }
    w.word(same);
    if (same)
      continue;
    int keep = i > 0 ? commonEntries(s, (const ParserState *)states[i - 1]) : 0;
    w.word(keep);
    for (int k = keep; k < s->depth; k++) {
      const ScopeEntry &e = s->entries[k];
      w.word(e.value);
      w.word(e.type);
      w.put(&e.function, sizeof e.function);
    }
  }
  unsigned char *out = w.bytes; // at least the count's word
  *length = w.size;
  // The bytes hold the references now: those of a state only these lines
  // held pass to them; a state other lines hold too keeps its own.
  for (int i = 0; i < count; i++) {
    ParserState *s = (ParserState *)states[i];
    if (s->refs <= holders[i]) {
      LangFreeStateRecord(s);
      continue;
    }
    for (int k = 0; k < s->depth; k++)
      if (s->entries[k].type & c->functionMask)
        takeReference(s->entries[k].function);
    s->refs -= holders[i];
  }
  return out;
}

int unpackStates(void *context, const unsigned char *bytes, size_t length, void **states,
                 const int *holders, int count)
{
  if (!contextOf(context) || !bytes)
    return -1;
  StateReader r{bytes, bytes + length};
  bool bad = r.word() != count;
  int made = 0;
  for (; made < count && !bad; made++) {
    ParserState *s = newState();
    states[made] = s;
    s->refs = holders[made];
    s->moduleWord = r.word();
    s->startCondition = r.word();
    s->depth = r.word();
    if (s->depth <= 0) {
      bad = s->depth < 0;
      s->depth = 0;
      continue;
    }
    int same = s->depth <= LANG_STACK_MAX ? r.word() : -1;
    if (same > 0 && same <= made && ((ParserState *)states[same - 1])->depth >= s->depth) {
      ScopeEntry *e = ((ParserState *)states[same - 1])->entries;
      if (shareable(e)) {
        s->entries = e;
        ((EntriesHeader *)e - 1)->refs++;
      } else {
        s->entries = LangNewEntries(s->depth);
        memcpy(s->entries, e, sizeof(ScopeEntry) * (size_t)s->depth);
      }
      continue;
    }
    const ParserState *above = made > 0 ? (const ParserState *)states[made - 1] : nullptr;
    int keep = same == 0 ? r.word() : -1;
    if (keep < 0 || keep > s->depth || (keep > 0 && (!above || keep > above->depth))) {
      s->depth = 0;
      bad = true;
      continue;
    }
    s->entries = LangNewEntries(s->depth);
    if (keep > 0)
      memcpy(s->entries, above->entries, sizeof(ScopeEntry) * (size_t)keep);
    for (int k = keep; k < s->depth; k++) {
      ScopeEntry &e = s->entries[k];
      e.value = r.word();
      e.type = r.word();
      r.get(&e.function, sizeof e.function);
    }
  }
  if (!bad && !r.failed && r.at == r.end)
    return 0;
  for (int i = 0; i < made; i++)
    LangFreeStateRecord((ParserState *)states[i]);
  return -1;
}

} // namespace

ServiceStatePackingRec LangStatePacking = {{ServiceStatePacking, nullptr}, packStates, unpackStates,
                                           LangTrimPools};

void LangEmitRestOfLine(LangModule *m)
{
  ScanInput *in = &m->input;
  for (;;) {
    int avail = ScanFill(in, m->read, m->client);
    if (avail > 0) {
      in->restEmit(m, avail, in->restClass);
      in->pos += avail;
    }
    if (avail == 0 || in->hasNewline)
      break;
  }
  in->restEmit = nullptr;
}

int ScanLine(LangModule *m, int (*token)(LangModule *m, const char *p, const char *end, bool nl))
{
  return ScanLine<decltype(token)>(m, token);
}
