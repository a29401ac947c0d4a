// Scope removal shared by the modules whose closing tokens leave several
// scopes at once.
#ifndef BREV_LANGS_SCOPE_UNWIND_H
#define BREV_LANGS_SCOPE_UNWIND_H

#include "template.h"

// Removes entries from the top of the scope stack: stops with 1 at an entry
// whose kind meets `barrier` (it stays), with 2 after removing one whose
// kind meets `target`, with 0 when the stack runs empty.
static inline int LangUnwind(LangModule *m, int target, int barrier)
{
  while (m->depth > 0) {
    int kind = m->stack[m->depth - 1].type;
    if (kind & barrier)
      return 1;
    m->depth--;
    if (kind & target)
      return 2;
  }
  return 0;
}

// The value (level) and the kind of the top entry; 0 on an empty stack.
static inline int LangTopValue(const LangModule *m)
{
  return m->depth > 0 ? m->stack[m->depth - 1].value : 0;
}

static inline int LangTopKind(const LangModule *m)
{
  return m->depth > 0 ? m->stack[m->depth - 1].type : 0;
}

#endif
