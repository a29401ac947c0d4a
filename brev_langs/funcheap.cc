// Function records of a document: blocks of ten records per heap, a free and
// a used list, reference counts held by stored line states.
#include "funcheap.h"

#include <stdlib.h>
#include <string.h>

extern "C" {

// Takes a zeroed record from the free list (allocating a block of ten when
// it is empty) and puts it at the front of the used list.  The record belongs
// to the heap; FreeFunction gives it back.
FunctionRec *EmptyFunctionRec(FunctionsHeap *heap)
{
  if (!heap->freeList) {
    FunctionRec *block = (FunctionRec *)calloc(10, sizeof(FunctionRec));
    FunctionBlock *node = (FunctionBlock *)malloc(sizeof(FunctionBlock));
    if (!block || !node)
      abort();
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
  heap->usedList = rec;
  return rec;
}

// The first used record that starts at `line`, else a new empty record.
FunctionRec *FindFunctionRec(FunctionsHeap *heap, int line)
{
  for (FunctionRec *r = heap->usedList; r; r = r->next)
    if (r->start == line)
      return r;
  return EmptyFunctionRec(heap);
}

// Unlinks a record from the used list, frees its name and puts it, cleared,
// on the free list; a record not in the used list only loses its name.
void FreeFunction(FunctionsHeap *heap, FunctionRec *rec)
{
  if (!rec)
    return;
  free(rec->name);
  rec->name = nullptr;
  for (FunctionRec **p = &heap->usedList; *p; p = &(*p)->next) {
    if (*p == rec) {
      *p = rec->next;
      memset(rec, 0, sizeof *rec);
      rec->next = heap->freeList;
      heap->freeList = rec;
      return;
    }
  }
}

// Replaces the record's name with a malloc'd copy of `name` (NULL clears it).
void SetFunctionName(FunctionRec *rec, const char *name)
{
  if (!rec)
    return;
  free(rec->name);
  rec->name = name ? strdup(name) : nullptr;
}

// Sets the start line when start > 0 and the end line when end > 0.
void SetFunctionRange(FunctionRec *rec, int start, int end)
{
  if (!rec)
    return;
  if (start > 0)
    rec->start = start;
  if (end > 0)
    rec->end = end;
}

// Adds delta to every start and end line of the used records that is at
// least 1 and at least `line`.
void CorrectFunctionRange(FunctionsHeap *heap, int line, int delta)
{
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
      free(n->block[i].name);
    free(n->block);
    free(n);
    n = next;
  }
  heap->blocks = nullptr;
  heap->freeList = heap->usedList = nullptr;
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
