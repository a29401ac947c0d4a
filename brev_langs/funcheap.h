// Function records shared by every language module (exported by the plug-in
// under these names).
#ifndef BREV_LANGS_FUNCHEAP_H
#define BREV_LANGS_FUNCHEAP_H

#include "brev_langs.h"

#define BREV_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

BREV_EXPORT FunctionRec *EmptyFunctionRec(FunctionsHeap *heap);
BREV_EXPORT FunctionRec *FindFunctionRec(FunctionsHeap *heap, int line);
BREV_EXPORT void FreeFunction(FunctionsHeap *heap, FunctionRec *rec);
BREV_EXPORT void SetFunctionName(FunctionRec *rec, const char *name);
BREV_EXPORT void SetFunctionRange(FunctionRec *rec, int start, int end);
BREV_EXPORT void CorrectFunctionRange(FunctionsHeap *heap, int line, int delta);
BREV_EXPORT int IncrementFunctionCounter(FunctionRec *rec);
BREV_EXPORT int DecrementFunctionCounter(FunctionRec *rec);
BREV_EXPORT int GetFunctionCounter(FunctionRec *rec);
BREV_EXPORT FunctionRec *GetFunctions(FunctionsHeap *heap);
/* Reference-counted assignment: nothing when *slot already holds rec; else
 * rec gains a reference, the slot's old record loses one and is freed at 0. */
BREV_EXPORT void SetFunc(FunctionsHeap *heap, FunctionRec **slot, FunctionRec *rec);
BREV_EXPORT void PrintOutFunctions(void);
BREV_EXPORT void FreeFunctionsHeap(FunctionsHeap *heap);
BREV_EXPORT int is_user_keyword(FunctionsHeap *heap, const char *text, int length);
/* The used record that starts at `line` and stands `nth` among the records
 * of that line (0 first), else a new empty record that will: a line may
 * hold several records (two functions written on one line), each found
 * again by its place. */
FunctionRec *FindFunctionRecAt(FunctionsHeap *heap, int line, int nth);
/* Adds a record that may hold no reference to the heap's list of such
 * records (kept until FreeFunctionsHeap; a record may stand in it twice). */
void NoteUnreferencedFunction(FunctionsHeap *heap, FunctionRec *rec);
/* Cuts that list to its first `count` entries; memory a long list held is
 * given back. */
void KeepUnreferencedFunctions(FunctionsHeap *heap, int count);

#ifdef __cplusplus
}
#endif
#endif
