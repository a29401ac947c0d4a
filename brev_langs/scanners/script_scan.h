// Small helpers the script language scanners share (shells, Perl, PHP,
// Ruby, Tcl, SGML, ASP): character sets, word tests, sets of start
// conditions and the emissions of their token actions.
#ifndef BREV_LANGS_SCRIPT_SCAN_H
#define BREV_LANGS_SCRIPT_SCAN_H

#include "template.h"

#include <string.h>

// 1 when c (not NUL) is one of the characters of `set`.
static inline bool ScanInSet(int c, const char *set) { return c && strchr(set, c) != nullptr; }

// 1 when the n bytes at p are exactly `word`.
static inline bool ScanIsWord(const char *p, int n, const char *word)
{
  return (int)strlen(word) == n && !memcmp(p, word, (size_t)n);
}

// Sets of start conditions as bit masks: ScanConds(Command, Args) holds both.
constexpr unsigned ScanCond(int c) { return 1u << c; }
template <typename... T>
constexpr unsigned ScanConds(T... conds) { return (ScanCond(conds) | ...); }
static inline bool ScanInConds(int c, unsigned set) { return (ScanCond(c) & set) != 0; }

// Emits a token and clears the line-start flag.
static inline void ScriptEmit(LangModule *m, int len, int cls)
{
  LangEmit(m, len, cls);
  m->lineStart = 0;
}

// Emits a token that leaves the line-start flag as it was (blanks, ...).
static inline void ScriptEmitKeep(LangModule *m, int len, int cls)
{
  int keep = m->lineStart;
  LangEmit(m, len, cls);
  m->lineStart = keep;
}

// Ends the line (the class the next line begins in, its level); the
// scanner's token procedure returns what this returns.
static inline int ScriptEndLine(LangModule *m, int endClass, int level)
{
  LangEndLine(m, endClass, level);
  return SCAN_LINE_DONE;
}

#endif
