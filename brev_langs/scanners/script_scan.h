// Small helpers the script language scanners share (shells, Perl, PHP,
// Ruby, Tcl, SGML, ASP): character sets, word tests, sets of start
// conditions and the emissions of their token actions.
#ifndef BREV_LANGS_SCRIPT_SCAN_H
#define BREV_LANGS_SCRIPT_SCAN_H

#include "template.h"

#include <string.h>

// A literal as a template argument: ScanInSet<"+-*/">(c).
template <size_t N>
struct ScanSetLiteral {
  char text[N];
  constexpr ScanSetLiteral(const char (&set)[N])
  {
    for (size_t i = 0; i < N; i++)
      text[i] = set[i];
  }
};

// 1 when c (not NUL) is one of the characters of the set: one lookup in a
// table the compiler makes of the literal.
template <ScanSetLiteral set>
static inline bool ScanInSet(int c)
{
  static constexpr ScanByteSet bytes(set.text);
  return bytes(c);
}

// 1 when the n bytes at p are exactly `word`.
static inline bool ScanIsWord(const char *p, int n, const char *word)
{
  return (int)strlen(word) == n && !memcmp(p, word, (size_t)n);
}

// Case-blind tests: the text at p begins with the lower-case `word`; the n
// bytes at p are the lower-case `word`.
static inline char ScanLower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
static inline bool ScanStartsNoCase(const char *p, const char *end, const char *word)
{
  size_t n = strlen(word);
  if ((size_t)(end - p) < n)
    return false;
  for (size_t i = 0; i < n; i++)
    if (ScanLower(p[i]) != word[i])
      return false;
  return true;
}
static inline bool ScanIsWordNoCase(const char *p, int n, const char *word)
{
  return (int)strlen(word) == n && ScanStartsNoCase(p, p + n, word);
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

// The blanks at p after a loop's keyword (foreach, for, select): when more
// text follows them, the scanner goes on in condition `next` (the loop's
// variable) and the blanks' length is returned; 0 when p holds no blanks or
// nothing follows them.  At the start of a line the blanks before that
// variable (`bolBlanks`) are emitted alone.
static inline int ScriptLoopBlanks(LangModule *m, const char *p, const char *end, int next, bool bolBlanks)
{
  if (p >= end || !ScanIsBlank((unsigned char)*p) || (bolBlanks && !m->bol))
    return 0;
  int n = ScanSpan(p, end, ScanIsBlank);
  if (!bolBlanks) {
    if (n >= (int)(end - p))
      return 0;
    m->condition = next;
  }
  ScriptEmitKeep(m, n, TokenWhiteSpace);
  return n;
}

// Ends the line (the class the next line begins in, its level); the
// scanner's token procedure returns what this returns.
static inline int ScriptEndLine(LangModule *m, int endClass, int level)
{
  LangEndLine(m, endClass, level);
  return SCAN_LINE_DONE;
}

// Emits a token of `len` bytes in class `cls` and, when `next` is not
// negative, moves to start condition `next`; returns len.
static inline int ScanEmitTo(LangModule *m, int len, int cls, int next = -1)
{
  if (next >= 0)
    m->condition = next;
  LangEmit(m, len, cls);
  return len;
}

// Length of a markup name at p (a letter, then letters, digits, "-", "."
// and ":"), 0 when none starts there.
static inline int MarkupNameLength(const char *p, const char *end)
{
  return p < end && ScanIsAlpha((unsigned char)*p)
           ? ScanSpan(p, end, [](int c) { return ScanIsAlnum(c) || c == '-' || c == '.' || c == ':'; })
           : 0;
}

// The start conditions of a markup scanner's tags.
struct MarkupConds {
  int text, tag, dqValue, sqValue;
};

// Inside a tag, or after an attribute's name in it: ">" ends the tag (back
// to text), a quote opens a value.  The length, 0 for neither.
static inline int MarkupTagEdge(LangModule *m, int ch, const MarkupConds &c)
{
  if (ch == '>')
    return ScanEmitTo(m, 1, TokenSpecialChars, c.text);
  if (ch == '"' || ch == '\'')
    return ScanEmitTo(m, 1, TokenStringConstant, ch == '"' ? c.dqValue : c.sqValue);
  return 0;
}

// Inside a quoted value (condition `cond`): its closing quote, back to the
// tag.  The length, 0 when ch is none.
static inline int MarkupValueEnd(LangModule *m, int ch, int cond, const MarkupConds &c)
{
  return ch == (cond == c.dqValue ? '"' : '\'') ? ScanEmitTo(m, 1, TokenStringConstant, c.tag) : 0;
}

// 1 when an entry below `depth` whose type meets `mask` names `f`: several
// heads on one line share their line's record, which ends only when the
// last entry naming it leaves the stack.
static inline bool ScanStillNamed(const LangModule *m, const FunctionRec *f, int depth, int mask)
{
  for (int i = 0; i < depth; i++)
    if (m->stack[i].function == f && (m->stack[i].type & mask))
      return true;
  return false;
}

// Ends of records found during one line, set when the line is done: a head
// later on the same line that opens the same record (the records of a line
// are one record) takes its end back, so that the end is where the record's
// last entry leaves the stack, as a scan from any line finds it.
struct ScanPendingEnds {
  FunctionRec *rec[16];
  int line[16];
  int count;
};
static inline void ScanApplyEnds(ScanPendingEnds *p)
{
  for (int i = 0; i < p->count; i++)
    SetFunctionRange(p->rec[i], 0, p->line[i]);
  p->count = 0;
}
static inline void ScanEndLater(ScanPendingEnds *p, FunctionRec *f, int line)
{
  for (int i = 0; i < p->count; i++)
    if (p->rec[i] == f) {
      p->line[i] = line;
      return;
    }
  if (p->count == 16)
    ScanApplyEnds(p); // more records than that on one line: ends as they come
  p->rec[p->count] = f;
  p->line[p->count++] = line;
}
static inline void ScanKeepOpen(ScanPendingEnds *p, FunctionRec *f)
{
  for (int i = 0; i < p->count; i++)
    if (p->rec[i] == f) {
      p->rec[i] = p->rec[--p->count];
      p->line[i] = p->line[p->count];
      return;
    }
}

// The shell scanners keep in a scope entry's type, above the type proper
// (low 16 bits), the start condition in force when it was pushed: the type
// proper, that condition, the type word of a new entry, the top entry's
// type proper (0 for an empty stack).
static inline int ScanEntryType(const ScopeEntry &e) { return e.type & 0xffff; }
static inline int ScanEntryCondition(const ScopeEntry &e) { return (int)((unsigned)e.type >> 16); }
static inline int ScanEntryWord(int type, int condition) { return type | (condition << 16); }
static inline int ScanTopType(const LangModule *m) { return m->depth > 0 ? ScanEntryType(m->stack[m->depth - 1]) : 0; }

// The word after "<<" that ends a here-document: a quoted word (emitted
// with its quotes as a string) or a name `nameLength` long (text). Hands
// the interned terminator to `setId`, sets the condition `next` and
// returns the length; 0 when there is none.
template <typename SetId>
static inline int ScanHereTag(LangModule *m, const char *p, const char *end, int nameLength, int next, SetId setId)
{
  const int avail = (int)(end - p);
  int n = 0, cls = TokenText;
  const char *q = avail > 2 && (p[0] == '"' || p[0] == '\'') ? (const char *)memchr(p + 1, p[0], (size_t)(avail - 1))
                                                              : nullptr;
  if (q && q > p + 1) {
    setId(ScanInternTerminator(p + 1, (int)(q - p - 1)));
    n = (int)(q - p) + 1;
    cls = TokenStringConstant;
  } else if (nameLength > 0) {
    setId(ScanInternTerminator(p, nameLength));
    n = nameLength;
  } else {
    return 0;
  }
  m->condition = next;
  ScriptEmit(m, n, cls);
  return n;
}

// Emits a shell variable reference: its sigil (`sigil` characters of class
// `cls`) and its name (`name` characters of text), leaving the line-start
// flag as it was; in the command position (condition `command`) the
// arguments follow (condition `args`). Returns the length.
static inline int ScanShellVariable(LangModule *m, int sigil, int cls, int name, int command, int args)
{
  ScriptEmitKeep(m, sigil, cls);
  ScriptEmitKeep(m, name, TokenText);
  if (m->condition == command)
    m->condition = args;
  return sigil + name;
}

// Emits a backslash and the character it escapes as text; in the command
// position (condition `command`) the arguments follow (`args`). Returns 2.
static inline int ScanShellEscape(LangModule *m, int command, int args)
{
  if (m->condition == command)
    m->condition = args;
  ScriptEmit(m, 2, TokenText);
  return 2;
}

// Length of a shell redirection at p: digits and "<" or ">", or "&" and a
// descriptor 0, 1 or 2; 0 when there is none.
static inline int ScanRedirection(const char *p, const char *end)
{
  const int avail = (int)(end - p);
  int d = ScanSpan(p, end, ScanIsDigit);
  if (d < avail && (p[d] == '<' || p[d] == '>'))
    return d + 1;
  return avail > 1 && p[0] == '&' && ScanInSet<"012">((unsigned char)p[1]) ? 2 : 0;
}

// The last rule of the shell scanners, for the character `ch`: "(" and
// "{" are handed to `open`, ")" and "}" to `close` (each with the
// character) and emitted as special characters, anything else is one
// character of text. Returns 1.
template <typename Open, typename Close>
static inline int ScanShellBracket(LangModule *m, int ch, Open open, Close close)
{
  if (ch == '(' || ch == '{')
    open(ch);
  else if (ch == ')' || ch == '}')
    close(ch);
  ScriptEmit(m, 1, ScanInSet<"(){}">(ch) ? TokenSpecialChars : TokenText);
  return 1;
}

// The words of JavaScript (and JScript) painted as reserved words, sorted.
inline const char *const ScanJsKeywords[] = {
  "abstract", "boolean", "break",   "byte",      "case",      "catch",    "char",     "class",
  "const",    "continue", "debugger", "default", "delete",    "do",       "double",   "else",
  "enum",     "export",  "extends", "false",     "final",     "finally",  "float",    "for",
  "function", "goto",    "if",      "implements", "import",   "in",       "instanceof", "int",
  "interface", "long",   "native",  "new",       "null",      "package",  "private",  "protected",
  "public",   "return",  "short",   "static",    "super",     "switch",   "synchronized", "this",
  "throw",    "throws",  "transient", "true",    "try",       "typeof",   "undefined", "var",
  "void",     "volatile", "while",  "with"};

// Case-blind word look-up in a sorted table of lower-case words.
template <size_t N>
static inline bool ScanInTableNoCase(const char *const (&table)[N], const char *p, int n)
{
  char low[32];
  if (n <= 0 || n >= (int)sizeof low)
    return false;
  for (int i = 0; i < n; i++)
    low[i] = ScanLower(p[i]);
  return ScanFindWord(table, (int)N, low, n) >= 0;
}

#endif
