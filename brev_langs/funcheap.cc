// Function records of a document: blocks of ten records per heap, a free and
// a used list, reference counts held by stored line states.
#include "funcheap.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Records by start line, so that finding the record of a line costs the
// same however many records a document has.  A record is indexed under the
// start line it had when the index last saw it (its key); the index is
// rebuilt from the used list when records may have moved away from their
// keys: after range corrections, after records made outside
// FindFunctionRec, and after a start line was set to another value than
// the key (which any heap's records may do, hence a process-wide count).
struct FunctionIndex {
  FunctionRec **buckets;
  unsigned size;   // a power of two
  unsigned count;  // records indexed
  unsigned seen;   // value of keyChanges when last valid
  int stale;
  int maxKey;      // no key indexed is above it (a full run asks for new lines only)
};

namespace {

unsigned keyChanges;

// Lines near each other go to buckets near each other (records are mostly
// made line after line); the hash is one to one, so a bucket holds records
// of at most (lines / buckets) lines, whatever their pattern.
unsigned hashOf(int line)
{
  return (unsigned)line ^ ((unsigned)line >> 7);
}

unsigned bucketOf(const FunctionIndex *x, int line)
{
  return hashOf(line) & (x->size - 1);
}

void unindex(FunctionIndex *x, FunctionRec *rec)
{
  if (!x || !rec->key)
    return;
  for (FunctionRec **p = &x->buckets[bucketOf(x, rec->key)]; *p; p = &(*p)->hashNext)
    if (*p == rec) {
      *p = rec->hashNext;
      x->count--;
      break;
    }
  rec->key = 0;
  rec->hashNext = nullptr;
}

// Rebuilds the index from the used list; records of one start line keep the
// used list's order within their chain.
void rebuild(FunctionsHeap *heap)
{
  FunctionIndex *x = heap->index;
  unsigned n = 0;
  for (FunctionRec *r = heap->usedList; r; r = r->next)
    n++;
  // two records a bucket at most: small documents are many, and large ones
  // keep their lookups short
  unsigned size = 8;
  while (2 * size < n)
    size *= 2;
  if (size != x->size) {
    free(x->buckets);
    x->buckets = (FunctionRec **)malloc(sizeof(FunctionRec *) * size);
    if (!x->buckets)
      abort();
    x->size = size;
  }
  memset(x->buckets, 0, sizeof(FunctionRec *) * size);
  x->count = 0;
  x->maxKey = 0;
  // walk backwards so that pushing at chain fronts keeps the list order
  FunctionRec *last = heap->usedList;
  while (last && last->next)
    last = last->next;
  for (FunctionRec *r = last; r; r = r->prev) {
    r->key = r->start > 0 ? r->start : 0;
    r->hashNext = nullptr;
    if (!r->key)
      continue;
    FunctionRec **b = &x->buckets[bucketOf(x, r->key)];
    r->hashNext = *b;
    *b = r;
    x->count++;
    if (r->key > x->maxKey)
      x->maxKey = r->key;
  }
  x->stale = 0;
  x->seen = keyChanges;
}

// Doubles the buckets of an index that is right but too full: each chain
// splits into two, in its own order, so that records of one start line keep
// theirs.  Cheaper than a rebuild, which walks the used list three times.
void grow(FunctionIndex *x)
{
  unsigned size = 2 * x->size;
  FunctionRec **buckets = (FunctionRec **)calloc(size, sizeof(FunctionRec *));
  if (!buckets)
    abort();
  for (unsigned b = 0; b < x->size; b++) {
    FunctionRec **tail[2] = {&buckets[b], &buckets[b + x->size]};
    for (FunctionRec *r = x->buckets[b], *next; r; r = next) {
      next = r->hashNext;
      FunctionRec ***t = &tail[(hashOf(r->key) & x->size) ? 1 : 0];
      r->hashNext = nullptr;
      **t = r;
      *t = &r->hashNext;
    }
  }
  free(x->buckets);
  x->buckets = buckets;
  x->size = size;
}

FunctionIndex *validIndex(FunctionsHeap *heap)
{
  if (!heap->index) {
    heap->index = (FunctionIndex *)calloc(1, sizeof(FunctionIndex));
    if (!heap->index)
      abort();
    heap->index->stale = 1;
  }
  FunctionIndex *x = heap->index;
  if (x->stale || x->seen != keyChanges)
    rebuild(heap);
  while (x->count > 2 * x->size)
    grow(x);
  return x;
}

void markStale(FunctionsHeap *heap)
{
  if (heap->index)
    heap->index->stale = 1;
}

// Names are most of what records keep besides themselves, and mostly short:
// they are packed end to end in chunks shared by all heaps (the editor
// runs one thread), each name behind two bytes giving its distance from
// its chunk's start.  A chunk goes when its last name does.  Long names
// get a block of their own, marked by OwnBlock in those two bytes.
struct NameChunk {
  unsigned used; // bytes of `bytes` given out
  unsigned live; // names in it not freed yet
  char bytes[];
};

enum { NameChunkBytes = 16384, LongName = 256, OwnBlock = 0xffff };

NameChunk *nameChunk; // the chunk new names go to

char *copyName(const char *name)
{
  size_t n = strlen(name) + 1;
  char *at;
  uint16_t mark = OwnBlock;
  if (n > LongName) {
    at = (char *)malloc(2 + n);
    if (!at)
      abort();
  } else {
    const size_t room = NameChunkBytes - sizeof(NameChunk);
    if (!nameChunk || nameChunk->used + 2 + n > room) {
      if (!nameChunk || nameChunk->live > 0) { // a chunk with names is freed by its last one
        nameChunk = (NameChunk *)malloc(NameChunkBytes);
        if (!nameChunk)
          abort();
        nameChunk->live = 0;
      }
      nameChunk->used = 0;
    }
    at = nameChunk->bytes + nameChunk->used;
    nameChunk->used += (unsigned)(2 + n);
    nameChunk->live++;
    mark = (uint16_t)(at - (char *)nameChunk);
  }
  memcpy(at, &mark, 2);
  memcpy(at + 2, name, n);
  return at + 2;
}

void freeName(char *name)
{
  if (!name)
    return;
  uint16_t mark;
  memcpy(&mark, name - 2, 2);
  if (mark == OwnBlock) {
    free(name - 2);
    return;
  }
  NameChunk *c = (NameChunk *)(name - 2 - mark);
  if (--c->live == 0 && c != nameChunk)
    free(c);
}

} // namespace

extern "C" {

// Takes a zeroed record from the free list (allocating a block of ten when
// it is empty) and puts it at the front of the used list.  The record belongs
// to the heap; FreeFunction gives it back.
FunctionRec *EmptyFunctionRec(FunctionsHeap *heap)
{
  if (!heap->freeList) {
    // the block node and its records are one allocation
    FunctionBlock *node = (FunctionBlock *)calloc(1, sizeof(FunctionBlock) + 10 * sizeof(FunctionRec));
    if (!node)
      abort();
    FunctionRec *block = (FunctionRec *)(node + 1);
    for (int i = 0; i < 9; i++)
      block[i].next = &block[i + 1];
    block[9].next = heap->freeList;
    heap->freeList = block;
    node->block = block;
    node->next = heap->blocks;
    heap->blocks = node;
  }
  FunctionRec *rec = heap->freeList;
  heap->freeList = rec->next;
  rec->next = heap->usedList;
  rec->prev = nullptr;
  if (heap->usedList)
    heap->usedList->prev = rec;
  heap->usedList = rec;
  rec->inUse = 1;
  markStale(heap); // a record the index has not seen
  return rec;
}

// The first used record that starts at `line`, else a new empty record.
FunctionRec *FindFunctionRec(FunctionsHeap *heap, int line)
{
  return FindFunctionRecAt(heap, line, -1);
}

// (nth -1: any record of the line, the first the index holds)
FunctionRec *FindFunctionRecAt(FunctionsHeap *heap, int line, int nth)
{
  FunctionIndex *x = validIndex(heap);
  if (line > 0 && line <= x->maxKey)
    for (FunctionRec *r = x->buckets[bucketOf(x, line)]; r; r = r->hashNext)
      if (r->start == line && (nth < 0 || r->nth == nth))
        return r;
  FunctionRec *rec = EmptyFunctionRec(heap);
  rec->nth = nth > 0 ? nth : 0;
  // indexed under the line it is made for: its maker gives it that start
  x->stale = 0;
  if (line > 0) {
    FunctionRec **b = &x->buckets[bucketOf(x, line)];
    rec->key = line;
    rec->hashNext = *b;
    *b = rec;
    x->count++;
    if (line > x->maxKey)
      x->maxKey = line;
  }
  return rec;
}

// Unlinks a record from the used list, frees its name and puts it, cleared,
// on the free list; a record not in the used list only loses its name.
void FreeFunction(FunctionsHeap *heap, FunctionRec *rec)
{
  if (!rec)
    return;
  freeName(rec->name);
  rec->name = nullptr;
  if (!rec->inUse)
    return;
  unindex(heap->index, rec);
  if (rec->prev)
    rec->prev->next = rec->next;
  else if (heap->usedList == rec)
    heap->usedList = rec->next;
  if (rec->next)
    rec->next->prev = rec->prev;
  memset(rec, 0, sizeof *rec);
  rec->next = heap->freeList;
  heap->freeList = rec;
}

// Replaces the record's name with a copy of `name` (NULL clears it).
void SetFunctionName(FunctionRec *rec, const char *name)
{
  if (!rec || (name && rec->name && strcmp(name, rec->name) == 0))
    return;
  char *old = rec->name;
  rec->name = name ? copyName(name) : nullptr;
  freeName(old);
}

// Sets the start line when start > 0 and the end line when end > 0.
void SetFunctionRange(FunctionRec *rec, int start, int end)
{
  if (!rec)
    return;
  if (start > 0) {
    if (rec->key && start != rec->key)
      keyChanges++; // the index that holds it must be rebuilt
    rec->start = start;
  }
  if (end > 0)
    rec->end = end;
}

// Adds delta to every start and end line of the used records that is at
// least 1 and at least `line`.
void CorrectFunctionRange(FunctionsHeap *heap, int line, int delta)
{
  markStale(heap);
  for (FunctionRec *r = heap->usedList; r; r = r->next) {
    if (r->start >= 1 && r->start >= line)
      r->start += delta;
    if (r->end >= 1 && r->end >= line)
      r->end += delta;
  }
}

int IncrementFunctionCounter(FunctionRec *rec)
{
  return rec ? ++rec->refs : -1;
}

int DecrementFunctionCounter(FunctionRec *rec)
{
  return rec ? --rec->refs : -1;
}

int GetFunctionCounter(FunctionRec *rec)
{
  return rec ? rec->refs : -1;
}

FunctionRec *GetFunctions(FunctionsHeap *heap)
{
  return heap ? heap->usedList : nullptr;
}

// Reference-counted assignment of `rec` to `*slot` (see the header).
void SetFunc(FunctionsHeap *heap, FunctionRec **slot, FunctionRec *rec)
{
  if (slot && *slot == rec)
    return;
  if (rec)
    rec->refs++;
  if (slot) {
    FunctionRec *old = *slot;
    if (old && --old->refs == 0)
      FreeFunction(heap, old);
    *slot = rec;
  }
}

void PrintOutFunctions(void)
{
}

// Frees every name, every block and block node; the heap is left empty
// except for its user keyword string.
void FreeFunctionsHeap(FunctionsHeap *heap)
{
  if (!heap)
    return;
  FunctionBlock *n = heap->blocks;
  while (n) {
    FunctionBlock *next = n->next;
    for (int i = 0; i < 10; i++)
      freeName(n->block[i].name);
    free(n); // with its records
    n = next;
  }
  heap->blocks = nullptr;
  heap->freeList = heap->usedList = nullptr;
  free(heap->unreferenced);
  heap->unreferenced = nullptr;
  heap->unreferencedCount = heap->unreferencedRoom = 0;
  if (heap->index) {
    free(heap->index->buckets);
    free(heap->index);
    heap->index = nullptr;
  }
}

void NoteUnreferencedFunction(FunctionsHeap *heap, FunctionRec *rec)
{
  if (!heap || !rec)
    return;
  if (heap->unreferencedCount == heap->unreferencedRoom) {
    int room = heap->unreferencedRoom ? 2 * heap->unreferencedRoom : 16;
    FunctionRec **n = (FunctionRec **)realloc(heap->unreferenced, sizeof(FunctionRec *) * (size_t)room);
    if (!n)
      abort();
    heap->unreferenced = n;
    heap->unreferencedRoom = room;
  }
  heap->unreferenced[heap->unreferencedCount++] = rec;
}

void KeepUnreferencedFunctions(FunctionsHeap *heap, int count)
{
  if (count >= heap->unreferencedCount)
    return;
  heap->unreferencedCount = count;
  if (heap->unreferencedRoom <= 64 || count > heap->unreferencedRoom / 4)
    return;
  if (count == 0) {
    free(heap->unreferenced);
    heap->unreferenced = nullptr;
    heap->unreferencedRoom = 0;
    return;
  }
  FunctionRec **n = (FunctionRec **)realloc(heap->unreferenced, sizeof(FunctionRec *) * (size_t)count);
  if (n) {
    heap->unreferenced = n;
    heap->unreferencedRoom = count;
  }
}

// 1 when the word of `length` bytes stands between blanks in the heap's user
// keyword string, which must begin with a blank; else 0.
int is_user_keyword(FunctionsHeap *heap, const char *text, int length)
{
  const char *kw = heap ? heap->userKeywords : nullptr;
  if (!kw || kw[0] != ' ' || length <= 0)
    return 0;
  for (const char *p = kw; (p = strchr(p, ' ')) != nullptr; p++) {
    if (strncmp(p + 1, text, (size_t)length) == 0 && p[1 + length] == ' ')
      return 1;
  }
  return 0;
}

} // extern "C"
