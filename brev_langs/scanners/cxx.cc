// C++ and Embedded SQL/C: scanner, indentation scopes, class, function and
// method records (see cxx.h).
#include "cxx.h"

#include "../sqlwords.h"
#include "word_index.h"

#include <string.h>

namespace {

enum { CodeCond = 1, StringCond = 2, ClassCond = 3, CommentCond = 4, PreprocCond = 5, SqlCond = 7 };

enum {
  BRACE = C_BRACE, PAREN = C_PAREN, FOR = C_FOR, WHILE = C_WHILE, IF = C_IF, CASE = C_CASE,
  CONTINUATION = C_CONTINUATION, ELSE = C_ELSE, IF_DONE = C_IF_DONE, DO = C_DO,
  CLASS = 0x0004,
  FUNCTION = 0x0008,
  COMMENT = 0x1000,
  INITIALIZERS = 0x2000,
  EXECUTE_BLOCK = 0x4000, // Embedded SQL/C only
  PLSQL_BLOCK = 0x8000,
  EXEC_SQL = 0x20000,
  SQL_CLAUSE = 0x40000,
  BODY = C_BODY_FLAG, // a class or function entry whose body has opened
  // A function head whose parameter list has closed saw one word, or more,
  // after the list.
  HEAD_WORD = 0x200000,
  HEAD_WORDS = 0x400000
};

// The module word of a line state: pending name, continuation flag,
// comment-return condition, open angle brackets of a template's parameter
// list (at most 7 counted) and open parentheses (at most 31 counted).
enum {
  ContinuationBit = 1 << 20, ReturnShift = 21, AngleShift = 24, AngleMax = 7, ParenShift = 27, ParenMax = 31
};

CxxModule *X(LangModule *m) { return (CxxModule *)m; }

const int EntryFlags = BODY | HEAD_WORD | HEAD_WORDS;

int kindOf(int type) { return type & ~EntryFlags; }

bool topIs(LangModule *m, int type) { return CTopIs(m, type, EntryFlags); }

int unwind(LangModule *m, int target, int barrier)
{
  return CUnwind(m, target, barrier, CXX_FUNCTION_MASK, true);
}

void pop(LangModule *m) { CPop(m, CXX_FUNCTION_MASK, true); }

void clearCand(CxxModule *x)
{
  x->cand[0] = '\0';
  x->declared = 0;
}

void setContinuationAfterWord(CxxModule *x)
{
  if (x->m.depth == 0 || (CTopType(&x->m) & 0xAD1))
    x->continuation = 1;
}

void afterToken(CxxModule *x)
{
  LangModule *m = &x->m;
  if (!x->hold && topIs(m, IF_DONE)) {
    unwind(m, 0, 0x83);
    if (m->lineStart)
      m->lineIndent = CLevel(m) + x->continuation;
  }
  x->hold = 0;
  m->lineStart = 0;
  x->firstId[0] = '\0';
  x->macro.next();
}

void emitTok(CxxModule *x, int len, int cls, int emphasis = 0)
{
  CEmit(&x->m, len, cls, emphasis);
  afterToken(x);
}

void emitPlain(CxxModule *x, int len, int cls) { CEmit(&x->m, len, cls, 0); }
// The later pieces of a line comment longer than a piece of the input.
void emitComment(LangModule *m, int len, int cls) { CEmit(m, len, cls, 0); }

// The function head on top whose parameter list has closed and whose body
// has not begun; NULL when there is none.
ScopeEntry *closedHead(CxxModule *x)
{
  ScopeEntry *t = CTop(&x->m);
  return t && kindOf(t->type) == FUNCTION && !(t->type & BODY) && x->parens == 0 ? t : nullptr;
}

void dropFunctionHeads(CxxModule *x)
{
  LangModule *m = &x->m;
  while (m->depth > 0 && (CTopType(m) & (CLASS | FUNCTION))) {
    pop(m);
    if (m->lineStart)
      m->lineIndent = CLevel(m) + x->continuation;
  }
  clearCand(x);
}

// The record of a class or function that starts on the current line; the
// line's stored state gets an entry of `type` for it.  Records of the line
// whose bodies have opened stay theirs ("struct A { int f() {} };" is two
// records): the new one stands after them.
FunctionRec *newRecord(LangModule *m, int type)
{
  FunctionRec *f = LangOpenFunctionAt(m, m->lineNo, X(m)->lineRecords);
  SetFunctionRange(f, m->lineNo, 0);
  LangAppendToPrevious(m, CPreviousTopLevel(m), type, f);
  return f;
}

void setName(FunctionRec *f, const char *name)
{
  if (!f->name || strcmp(f->name, name) != 0)
    SetFunctionName(f, name);
}

// Names the record of a head entry standing at stack[at]: inside a class
// body by the class's name, "::" and the name, typed Method; elsewhere by
// the name, a Method when it is qualified.
void nameHead(LangModule *m, int at, const char *cand, FunctionRec *f)
{
  char name[2 * CXX_NAME_ROOM + 2];
  int ftype = strchr(cand, ':') ? FunctionTypeMethod : FunctionTypeFunction;
  const ScopeEntry *cls = at >= 2 && kindOf(m->stack[at - 1].type) == BRACE ? &m->stack[at - 2] : nullptr;
  if (cls && kindOf(cls->type) == CLASS && cls->function && cls->function->name) {
    size_t a = strlen(cls->function->name), b = strlen(cand);
    if (a > CXX_NAME_ROOM)
      a = CXX_NAME_ROOM;
    memcpy(name, cls->function->name, a);
    memcpy(name + a, "::", 2);
    memcpy(name + a + 2, cand, b + 1);
    ftype = FunctionTypeMethod;
  } else
    strcpy(name, cand);
  setName(f, name);
  f->type = ftype;
}

// Whether the innermost class or function around the top is a function
// whose body has opened: a call there is no head, only a declaration is.
bool inFunctionBody(LangModule *m)
{
  for (int i = m->depth - 1; i >= 0; i--) {
    int t = m->stack[i].type;
    if (kindOf(t) == CLASS)
      return false;
    if (kindOf(t) == FUNCTION && (t & BODY))
      return true;
  }
  return false;
}

// The index of the head entry whose parameter list is the only parenthesis
// open on top, -1 when there is none.
int openHeadList(CxxModule *x)
{
  LangModule *m = &x->m;
  if (x->parens != 1 || m->depth < 2 || !topIs(m, PAREN))
    return -1;
  const ScopeEntry *h = &m->stack[m->depth - 2];
  return kindOf(h->type) == FUNCTION && !(h->type & BODY) && h->function ? m->depth - 2 : -1;
}

// Words after which a name and "(" are an expression, not a declaration.
const char *const expressionWords[] = {"throw", "co_return", "co_yield", "co_await", "emit", "Q_EMIT", nullptr};
// Casts, which name no function before their "(" ("static_cast<int>(x)").
const char *const castWords[] = {"static_cast", "dynamic_cast", "reinterpret_cast", "const_cast", nullptr};

// The brace of a function body: a head found inside braces that are not a
// class body is moved out to the nearest class body or the outer level.
void moveHeadDown(LangModule *m)
{
  ScopeEntry head = m->stack[--m->depth];
  while (m->depth >= 2 && kindOf(m->stack[m->depth - 2].type) != CLASS)
    if (unwind(m, BRACE, 0) == 0)
      break;
  head.value = CLevel(m);
  LangPush(m, head.value, head.type, head.function);
}

// A head whose name is written like a macro's, and a name that begins a
// later line before "(": the head was a macro call on a line of its own
// ("DEF(int)" then "DEF(long)" on the next line).
bool macroCallBefore(const CxxModule *x, const ScopeEntry *h)
{
  const FunctionRec *f = h->function;
  if (!f || !f->name || f->start == x->m.lineNo || !x->firstId[0] || strcmp(x->firstId, x->cand) != 0)
    return false;
  const char *colon = strrchr(f->name, ':');
  return CIsMacroName(colon ? colon + 1 : f->name);
}

void push(CxxModule *x, int type)
{
  LangModule *m = &x->m;
  if (type != COMMENT && type != ELSE)
    CCloseDoneIf(m, EntryFlags, CXX_FUNCTION_MASK);
  int value = CLevel(m);
  switch (type) {
  case FOR:
  case WHILE:
  case IF:
  case ELSE:
  case CASE:
    value = CControlLevel(m, type, EntryFlags, CXX_FUNCTION_MASK);
    if (value < 0)
      return;
    x->parens = 0;
    clearCand(x);
    break;
  case CONTINUATION:
    unwind(m, 0, 0x8F3);
    value = CLevel(m) + 1;
    break;
  case BRACE: {
    if (topIs(m, PAREN)) {
      value = CLevel(m) + 1; // a braced argument or a lambda's body
      break;
    }
    unwind(m, 0, 0xAFD);
    if (topIs(m, FUNCTION))
      moveHeadDown(m);
    ScopeEntry *t = CTop(m);
    const bool head = t && (t->type & (CLASS | FUNCTION));
    value = CBraceLevel(m, t, head, 0x370);
    if (head && t->function && t->function->start == m->lineNo && t->function->nth >= x->lineRecords)
      x->lineRecords = t->function->nth + 1;
    x->parens = 0;
    x->angles = 0;
    clearCand(x);
    if (m->lineStart)
      m->lineIndent = CLevel(m);
    break;
  }
  case PAREN: {
    ScopeEntry *t = CTop(m);
    if (x->macro.afterSoleName() && closedHead(x)) {
      // "M(name)(...)": a macro around the declarator, whose name it holds
      nameHead(m, m->depth - 1, x->macro.listName, t->function);
      value = CLevel(m) + 1;
      x->parens++;
      break;
    }
    if (int at = openHeadList(x);
        x->macro.innerNamed(at >= 0, x->macro.innerMayName(at >= 0) && CDeclaratorInside(x->parenInside, x->parenEnd)))
      // the same: "M (name (...))"
      nameHead(m, at, x->macro.listName, m->stack[at].function);
    ScopeEntry *h = x->cand[0] && x->angles == 0 ? closedHead(x) : nullptr;
    if (h && ((h->type & HEAD_WORDS) || CMacroHeadBefore(h, HEAD_WORD, x->cand) || macroCallBefore(x, h))) {
      // the head was a macro call before a declaration
      char cand[CXX_NAME_ROOM];
      memcpy(cand, x->cand, sizeof cand);
      dropFunctionHeads(x);
      memcpy(x->cand, cand, sizeof cand);
      t = CTop(m);
      value = CLevel(m);
    }
    // a call in a body begun on this line is no head; a member of a class
    // begun on it is
    const bool member = t && kindOf(t->type) == BRACE && m->depth >= 2 && kindOf(m->stack[m->depth - 2].type) == CLASS;
    bool startsHead = x->cand[0] && x->parens == 0 && x->angles == 0 && (!t || kindOf(t->type) == BRACE) &&
                      (member || !CLineRecordOpen(m)) && (x->declared || !inFunctionBody(m)) &&
                      !CIsWord(x->cand, (int)strlen(x->cand), castWords);
    if (!startsHead) {
      if (x->sql && !x->cand[0])
        break; // Embedded SQL/C: no pending name, the level and count stay
      value = CLevel(m) + 1;
      x->parens++;
      break;
    }
    // a function head
    FunctionRec *f = newRecord(m, FUNCTION);
    nameHead(m, m->depth, x->cand, f);
    CConfirm(f, false);
    x->macro.headOpens();
    m->current = f;
    if (!LangPush(m, CLevel(m), FUNCTION, f))
      break;
    value = CLevel(m) + 1;
    x->parens++;
    break;
  }
  case EXECUTE_BLOCK:
  case EXEC_SQL:
    x->continuation = 0;
    value = CLevel(m) + 1;
    break;
  case PLSQL_BLOCK:
    if (topIs(m, EXECUTE_BLOCK)) {
      if (m->lineStart && m->lineIndent > 0)
        m->lineIndent--;
    } else
      value = CLevel(m) + 1;
    break;
  case SQL_CLAUSE:
    if (!m->lineStart)
      return;
    if (topIs(m, SQL_CLAUSE))
      m->depth--;
    m->lineIndent = CLevel(m);
    value = CLevel(m) + 1;
    break;
  default: // class, do, comment, initializer list
    break;
  }
  LangPush(m, value, type, m->current);
}

void closeParen(CxxModule *x)
{
  LangModule *m = &x->m;
  x->macro.listCloses(openHeadList(x) >= 0);
  unwind(m, PAREN, BRACE);
  if (x->parens == 0)
    clearCand(x);
  else
    x->parens--;
  if (m->lineStart)
    m->lineIndent = CLevel(m);
}

void closeBrace(CxxModule *x)
{
  LangModule *m = &x->m;
  unwind(m, BRACE, 0);
  if (topIs(m, PAREN)) { // a braced argument: the call goes on
    if (m->lineStart)
      m->lineIndent = CLevel(m);
    clearCand(x);
    return;
  }
  ScopeEntry *t = CTop(m);
  if (t && (t->type & (CLASS | FUNCTION))) {
    CSetEnd(t->function, m->lineNo);
    m->depth--;
    CFollowEntries(m, t->function, CXX_FUNCTION_MASK);
  }
  CAfterBlock(m, EntryFlags, &x->hold);
  x->parens = 0;
  x->angles = 0;
  clearCand(x);
}

void closeStatement(CxxModule *x)
{
  LangModule *m = &x->m;
  CCloseStatement(m, CLASS | FUNCTION, EntryFlags, CXX_FUNCTION_MASK, &x->hold);
  x->parens = 0;
  x->angles = 0;
  clearCand(x);
  if (m->lineStart)
    m->lineIndent = CLevel(m) + x->continuation;
}

// (a comma between template arguments ends nothing)
void closeComma(CxxModule *x)
{
  if (x->angles == 0)
    unwind(&x->m, CONTINUATION, 0x20F7);
}

int endLine(CxxModule *x, int endClass, int level)
{
  LangModule *m = &x->m;
  unsigned w = CarriedNameId(x->cand, (int)strlen(x->cand));
  if (x->continuation)
    w |= ContinuationBit;
  w |= (unsigned)(x->commentReturn & 7) << ReturnShift;
  w |= (unsigned)(x->angles < AngleMax ? x->angles : AngleMax) << AngleShift;
  w |= (unsigned)(x->parens < ParenMax ? x->parens : ParenMax) << ParenShift;
  m->cur->moduleWord = (int)w;
  CEndLine(m, endClass, level < 0 ? 0 : level);
  return 1;
}

int endOfLineRule(CxxModule *x)
{
  LangModule *m = &x->m;
  switch (m->condition) {
  case StringCond:
  case CommentCond:
    return endLine(x, TokenComment, m->lineIndent);
  case PreprocCond:
    if (!x->ppContinued)
      m->condition = CodeCond;
    m->lineIndent = 0;
    return endLine(x, TokenPreprocessor, 0);
  default:
    return endLine(x, TokenText, m->lineIndent);
  }
}

constexpr const char *const controlWords[] = {"if", "else", "for", "while", "do", nullptr};
const int controlScopes[] = {IF, ELSE, FOR, WHILE, DO};
constexpr const char *const plainWordsCpp[] = {"explicit", "using",  "namespace", "switch", "break",
                                     "continue", "sizeof", "asm",       "goto",   "return", nullptr};
constexpr const char *const plainWordsProc[] = {"explicit", "namespace", "switch", "break",  "continue",
                                      "sizeof",   "asm",       "goto",   "return", nullptr};
constexpr const char *const typeWords[] = {"bool",     "wchar_t", "inline", "global", "volatile", "signed",
                                 "unsigned", "register", "auto",  "const",  "double",   "float",
                                 "char",     "void",    "int",    "short",  "long",     nullptr};
constexpr const char *const storageWords[] = {"extern", "static", "typedef", nullptr};
const char *const atWords[] = {"@end",   "@protocol", "@implementation", "@interface",
                               "@class", "@defs",     "@encode",         "@selector", nullptr};
constexpr const char *const libraryWordsCpp[] = {"Q_OBJECT", "try",      "catch",    "delete", "friend",   "typename",
                                       "new",      "operator", "template", "this",   "virtual",  "requires",
                                       "decltype", "noexcept", "alignas",  "static_assert", nullptr};
constexpr const char *const libraryWordsProc[] = {"catch", "delete",   "friend", "typename", "new",
                                        "operator", "template", "this", "virtual", nullptr};
constexpr const char *const accessWords[] = {"private", "protected", "public", "slots", "signals", nullptr};
const char *const atAccessWords[] = {"@protected", "@public", "@private", nullptr};
constexpr const char *const altOperators[] = {"and", "and_eq", "bitand", "bitor",  "compl", "not",
                                    "not_eq", "or",  "or_eq",  "xor",    "xor_eq", nullptr};

// Emits a name in pieces: runs of letters, digits and underscores in class
// 0 (or 10 for the words of an operator name), other characters alone in
// class 11; then the after-token step.
void emitQualified(CxxModule *x, const char *p, int len, bool operatorName)
{
  int i = 0;
  while (i < len) {
    int k = ScanSpan(p + i, p + len, ScanIsAlnum);
    if (k > 0) {
      bool opWord = operatorName && ((k == 8 && !memcmp(p + i, "operator", 8)) ||
                                     (k == 3 && !memcmp(p + i, "new", 3)) ||
                                     (k == 6 && !memcmp(p + i, "delete", 6)) ||
                                     CIsWord(p + i, k, typeWords));
      CEmit(&x->m, k, opWord ? TokenReservedWord | TokenPrototype : TokenText, 0);
      i += k;
    } else {
      CEmit(&x->m, 1, TokenSpecialChars | TokenPrototype, 0);
      i++;
    }
  }
  afterToken(x);
}

// Length of an operator name at p ("operator" and a symbol, or a name,
// "::" and such), 0 when there is none.
int operatorNameLength(const char *p, const char *end)
{
  const char *q = p;
  if (!(end - q >= 8 && !memcmp(q, "operator", 8))) {
    int w = ScanSpan(q, end, ScanIsAlnum);
    if (w == 0 || !ScanIsAlpha((unsigned char)*q) || end - q < w + 2 || q[w] != ':' || q[w + 1] != ':')
      return 0;
    q += w + 2;
    if (!(end - q >= 8 && !memcmp(q, "operator", 8)))
      return 0;
  }
  q += 8;
  int blanks = ScanSpan(q, end, [](int c) { return c == ' ' || c == '\t'; });
  if (!blanks && q < end && ScanIsAlnum((unsigned char)*q))
    return 0; // a longer word ("operators")
  q += blanks;
  static const char *const symbols[] = {
    "new[]", "delete[]", "new", "delete", "co_await", "<=>", "<<=", ">>=", "->*", "()", "?:", "[]",
    "!=", "%=", "*=", "/=", "==", "^=", "&&", "&=", "++", "+=", "--", "-=", "->", "<<", "<=", ">=",
    ">>", "|=", "||", "!", "%", "*", "/", "=", "^", "&", "+", "-", "<", ">", ",", "~", "|"};
  if (end - q >= 2 && q[0] == '"' && q[1] == '"') // a literal's suffix: operator""_km
    return (int)(q + 2 + ScanSpan(q + 2, end, ScanIsAlnum) - p);
  int best = 0;
  for (const char *s : symbols) {
    int n = (int)strlen(s);
    if (n > best && end - q >= n && !memcmp(q, s, (size_t)n)) {
      // "new"/"delete" are whole words
      if (ScanIsAlpha((unsigned char)s[0]) && end - q > n && ScanIsAlnum((unsigned char)q[n]))
        continue;
      best = n;
    }
  }
  if (best)
    return (int)(q + best - p);
  if (!blanks || q == end || !ScanIsAlpha((unsigned char)*q))
    return 0;
  // a conversion: "operator int", "operator const char *", "operator _Fp",
  // the type's words up to the "(" of the list
  const char *r = q;
  while (r < end && (ScanIsAlnum((unsigned char)*r) || strchr(":*&<>, \t", *r)))
    r++;
  if (r == end || *r != '(')
    return 0;
  while (r[-1] == ' ' || r[-1] == '\t')
    r--;
  return (int)(r - p);
}

bool wordIs(const char *p, int w, const char *word)
{
  return (int)strlen(word) == w && !memcmp(p, word, (size_t)w);
}

bool wordIsCaseless(const char *p, int w, const char *upper)
{
  if ((int)strlen(upper) != w)
    return false;
  for (int i = 0; i < w; i++) {
    char c = p[i];
    if (c >= 'a' && c <= 'z')
      c = (char)(c - 32);
    if (c != upper[i])
      return false;
  }
  return true;
}

// What a word of code is: one index of the tables above for C++, one for
// Embedded SQL/C (which has no "using", no alternative operators and
// fewer library words).  A control word keeps its place in controlWords
// above KindBits.
enum WordKind {
  EnumWord, ClassKeyWord, CaseWord, DefaultWord, ControlWord, PlainWord, StorageWord, TypeWord, LibraryWord,
  AccessWord, AltOperatorWord, KindBits = 4, KindMask = (1 << KindBits) - 1
};

constexpr WordIndex<256> codeWords(bool sql)
{
  WordIndex<256> index;
  index.add("enum", EnumWord);
  index.add("struct", ClassKeyWord);
  index.add("union", ClassKeyWord);
  index.add("class", ClassKeyWord);
  index.add("case", CaseWord);
  index.add("default", DefaultWord);
  for (int i = 0; controlWords[i]; i++)
    index.add(controlWords[i], ControlWord | i << KindBits);
  for (const char *const *w = sql ? plainWordsProc : plainWordsCpp; *w; w++)
    index.add(*w, PlainWord);
  for (const char *const *w = storageWords; *w; w++)
    index.add(*w, StorageWord);
  for (const char *const *w = typeWords; *w; w++)
    index.add(*w, TypeWord);
  for (const char *const *w = sql ? libraryWordsProc : libraryWordsCpp; *w; w++)
    index.add(*w, LibraryWord);
  for (const char *const *w = accessWords; *w; w++)
    index.add(*w, AccessWord);
  if (!sql)
    for (const char *const *w = altOperators; *w; w++)
      index.add(*w, AltOperatorWord);
  return index;
}
constexpr WordIndex<256> cppWords = codeWords(false), procWords = codeWords(true);
static_assert(cppWords.complete && procWords.complete, "a C++ word is too long for the index");

// The class name after "struct", "union" or "class".
void className(CxxModule *x, const char *p, int w)
{
  LangModule *m = &x->m;
  char name[CXX_NAME_ROOM];
  CopyName(name, CXX_NAME_ROOM, p, w);
  FunctionRec *f = newRecord(m, CLASS);
  if (f->name && strcmp(f->name, name) != 0)
    x->renamed = f; // its methods' names change: scan its body again
  setName(f, name);
  f->type = FunctionTypeClass;
  CConfirm(f, false);
  m->current = f;
  push(x, CLASS);
  x->parens = 1;
  clearCand(x);
  m->condition = CodeCond;
  CEmit(m, w, TokenText, 0);
  afterToken(x);
  x->continuation = 0;
}

// Whether what follows a name after "class" or "typename" ends a template
// parameter: ",", ">" or a default ("= int", not "==").
bool templateParameter(const char *p, const char *end)
{
  p += ScanSpan(p, end, [](int y) { return y == ' ' || y == '\t'; });
  if (p == end)
    return false;
  return *p == ',' || *p == '>' || (*p == '=' && !(end - p >= 2 && p[1] == '='));
}

// Length of an attribute at p, all on the line: "[[...]]", or
// "__attribute__", "__declspec" or "alignas" with its parenthesized
// arguments; 0 when there is none.  It names nothing: a class's or a
// function's name stands before or after it.
[[gnu::noinline]] int attributeLength(const char *p, const char *end)
{
  const char *q = p;
  char open = '[', close = ']';
  if (!(end - p >= 2 && p[0] == '[' && p[1] == '[')) {
    int w = ScanSpan(p, end, ScanIsAlnum);
    if (!(wordIs(p, w, "__attribute__") || wordIs(p, w, "__attribute") || wordIs(p, w, "__declspec") ||
          wordIs(p, w, "alignas") || wordIs(p, w, "_Alignas")))
      return 0;
    q = p + w;
    q += ScanSpan(q, end, [](int y) { return y == ' ' || y == '\t'; });
    open = '(';
    close = ')';
  }
  // to the bracket that closes the first, strings passed over
  for (int depth = 0; q < end; q++) {
    if (*q == '"') {
      const char *e = q + 1;
      while (e < end && *e != '"')
        e += *e == '\\' ? 2 : 1;
      if (e >= end)
        return 0;
      q = e;
    } else if (*q == open) {
      depth++;
    } else if (*q == close && --depth == 0) {
      return (int)(q + 1 - p);
    } else if (depth == 0) {
      return 0;
    }
  }
  return 0;
}

// Whether p may begin an attribute (attributeLength): "[[", "__at",
// "__de", "_Ali", "alig".
inline bool attributeStart(const char *p, const char *end)
{
  if (end - p >= 2 && p[0] == '[' && p[1] == '[')
    return true;
  if (end - p < 4)
    return false;
  if (p[0] == '_')
    return (p[1] == '_' && ((p[2] == 'a' && p[3] == 't') || (p[2] == 'd' && p[3] == 'e'))) ||
           (p[1] == 'A' && p[2] == 'l' && p[3] == 'i');
  return p[0] == 'a' && p[1] == 'l' && p[2] == 'i' && p[3] == 'g';
}

// Emits an attribute of `len` bytes at p, piece by piece in the classes
// its tokens have elsewhere ("alignas" a keyword), touching no pending
// name or scope; then the after-token step.
void emitAttribute(CxxModule *x, const char *p, int len)
{
  const bool declarator = x->macro.serial == x->declAt;
  for (int i = 0, k; i < len; i += k) {
    const unsigned char c = (unsigned char)p[i];
    int cls = TokenSpecialChars;
    k = 1;
    if (ScanIsAlpha(c)) {
      k = ScanSpan(p + i, p + len, ScanIsAlnum);
      cls = wordIs(p + i, k, "alignas") ? TokenReservedWord : TokenText;
    } else if (ScanIsDigit(c)) {
      cls = TokenText;
    } else if (c == ' ' || c == '\t') {
      k = ScanSpan(p + i, p + len, [](int y) { return y == ' ' || y == '\t'; });
      cls = TokenWhiteSpace;
    } else if (c == '"') {
      while (i + k < len && p[i + k] != '"')
        k += p[i + k] == '\\' ? 2 : 1;
      k = k + 1 < len - i ? k + 1 : len - i;
      cls = TokenStringConstant;
    } else if (strchr("&*.<>[]~,:()", c)) {
      cls = TokenSpecialChars | TokenPrototype;
    }
    CEmit(&x->m, k, cls, 0);
  }
  afterToken(x);
  if (declarator)
    x->declAt = x->macro.serial;
  setContinuationAfterWord(x);
}

// Words and names in code; returns the token's length.
int wordToken(CxxModule *x, const char *p, const char *end)
{
  LangModule *m = &x->m;
  if (int k = operatorNameLength(p, end)) {
    CopyName(x->cand, CXX_NAME_ROOM, p, k);
    emitQualified(x, p, k, true);
    return k;
  }
  int w = CIdentifierLength(p, end);
  bool plainWord = w > 0 && p[0] != '~' && !memchr(p, ':', (size_t)w);
  if (plainWord) {
    switch (int kind = (x->sql ? procWords : cppWords).find(p, w, false); kind < 0 ? -1 : kind & KindMask) {
    case EnumWord:
      emitTok(x, w, TokenReservedWord | TokenPrototype);
      return w;
    case ClassKeyWord:
      if (closedHead(x))
        dropFunctionHeads(x); // a macro call before the class ("DEF(int)" then "struct")
      if ((m->depth == 0 || topIs(m, BRACE)) && x->angles == 0) // not "template <class T>"
        m->condition = ClassCond;
      emitTok(x, w, TokenReservedWord | TokenPrototype);
      return w;
    case DefaultWord:
      if (!CLabelColonFollows(p + w, end)) // "= default;" is no label
        break;
      [[fallthrough]];
    case CaseWord:
      dropFunctionHeads(x);
      push(x, CASE);
      emitTok(x, w, TokenReservedWord, 1);
      return w;
    case ControlWord:
      dropFunctionHeads(x);
      push(x, controlScopes[kind >> KindBits]);
      emitTok(x, w, TokenReservedWord);
      return w;
    case PlainWord:
      dropFunctionHeads(x);
      emitTok(x, w, TokenReservedWord);
      // no head up to the namespace's "{" or ";": a macro may stand
      // between its name and its brace ("namespace std M(default) {")
      if (wordIs(p, w, "namespace"))
        x->parens = 1;
      return w;
    case StorageWord:
    case TypeWord:
      // a type right after a head's list: the head was a macro call
      if ((kind & KindMask) == StorageWord ||
          (x->cand[0] && closedHead(x) && !wordIs(p, w, "const") && !wordIs(p, w, "volatile")))
        dropFunctionHeads(x);
      if (x->angles == 0) { // template arguments after a name keep it ("id<int>(")
        clearCand(x);
        x->declared = 1;
      }
      emitTok(x, w, TokenReservedWord | TokenPrototype);
      x->declAt = x->macro.serial;
      setContinuationAfterWord(x);
      return w;
    case LibraryWord:
      if (x->angles == 0)
        clearCand(x);
      emitTok(x, w, TokenReservedWord);
      if (wordIs(p, w, "template"))
        x->templateAt = x->macro.serial; // a "<" right after opens its parameters
      setContinuationAfterWord(x);
      return w;
    case AccessWord:
      if (m->lineStart) {
        if (x->sql)
          m->lineIndent = m->lineIndent > 0 ? m->lineIndent - 1 : 0;
        else
          m->lineIndent = CLevel(m) > 0 ? CLevel(m) - 1 : 0;
        emitTok(x, w, TokenReservedWord, 1);
      } else
        emitTok(x, w, TokenReservedWord);
      return w;
    case AltOperatorWord:
      emitTok(x, w, TokenSpecialChars);
      return w;
    default:
      break;
    }
    if (x->sql && wordIsCaseless(p, w, "EXEC")) {
      m->condition = SqlCond;
      push(x, EXEC_SQL);
      emitTok(x, w, TokenPreprocessor);
      return w;
    }
    if (x->sql && wordIsCaseless(p, w, "VARCHAR")) {
      emitTok(x, w, TokenReservedWord);
      return w;
    }
  }
  if (w == 0) { // a lone "~"
    emitTok(x, 1, TokenSpecialChars | TokenPrototype);
    return 1;
  }
  // names (those of template arguments are no words after a head)
  if (x->angles == 0)
    CCountHeadWord(closedHead(x), p, w, HEAD_WORD, HEAD_WORDS);
  x->macro.name(p, w, CXX_NAME_ROOM);
  if (x->parens == 0 && x->angles == 0 && !topIs(m, INITIALIZERS)) {
    // a name right after a type or another name declares ("Foo bar(",
    // "Foo<T> *bar("; not "a.bar(", "out << bar(", "throw bar(")
    if (x->cand[0] && x->macro.serial == x->declAt && !CIsWord(x->cand, (int)strlen(x->cand), expressionWords))
      x->declared = 1;
    CopyName(x->cand, CXX_NAME_ROOM, p, w);
    if (is_user_keyword(&m->heap, p, w)) {
      clearCand(x);
      emitTok(x, w, TokenReservedWord);
      return w;
    }
  }
  bool first = m->lineStart;
  emitQualified(x, p, w, false);
  x->declAt = x->nameAt = x->macro.serial;
  setContinuationAfterWord(x);
  if (first)
    CopyName(x->firstId, CXX_FIRST_ID_ROOM, p, w);
  return w;
}

// Punctuation and operators (code and class-name conditions; in EXEC SQL
// only what its rules keep); returns the length, 0 when p starts none.
int punctuation(CxxModule *x, const char *p, const char *end, bool nl)
{
  LangModule *m = &x->m;
  const int avail = (int)(end - p);
  const unsigned char c = (unsigned char)p[0];
  const bool inSql = m->condition == SqlCond;
  auto toCode = [&] {
    if (!inSql)
      m->condition = CodeCond;
  };
  if (c == '(') {
    toCode();
    x->parenInside = p + 1;
    x->parenEnd = end;
    push(x, PAREN);
    emitTok(x, 1, TokenSpecialChars | TokenPrototype);
    return 1;
  }
  if (c == ')') {
    toCode();
    closeParen(x);
    emitTok(x, 1, TokenSpecialChars | TokenPrototype);
    return 1;
  }
  bool openAlt = avail >= 2 && p[0] == '<' && p[1] == '%';
  bool closeAlt = avail >= 2 && p[0] == '%' && p[1] == '>';
  if (c == '{' || openAlt) {
    toCode();
    push(x, BRACE);
    emitTok(x, openAlt ? 2 : 1, TokenSpecialChars, 1);
    x->continuation = 0;
    return openAlt ? 2 : 1;
  }
  if (c == '}' || closeAlt) {
    toCode();
    closeBrace(x);
    emitTok(x, closeAlt ? 2 : 1, TokenSpecialChars, 1);
    x->continuation = 0;
    return closeAlt ? 2 : 1;
  }
  if (c == ';') {
    m->condition = CodeCond;
    x->continuation = 0;
    closeStatement(x);
    emitTok(x, 1, TokenSpecialChars);
    return 1;
  }
  if (!inSql && c == ',') {
    m->condition = CodeCond;
    closeComma(x);
    emitTok(x, 1, TokenSpecialChars | TokenPrototype);
    if (!(CTopType(m) & (INITIALIZERS | FUNCTION)))
      x->continuation = 0;
    return 1;
  }
  if (!inSql && c == ':' && !(avail >= 2 && p[1] == ':')) {
    m->condition = CodeCond;
    int b = ScanSpan(p + 1, end, [](int y) { return y == ' ' || y == '\t'; });
    bool classOrFunction = (CTopType(m) & (CLASS | FUNCTION)) != 0;
    if (1 + b == avail && nl) {
      if (!classOrFunction)
        x->parens = 0;
      if (x->firstId[0] && (m->depth == 0 || topIs(m, BRACE) || topIs(m, CASE)) && m->lineIndent > 0)
        m->lineIndent--;
      emitTok(x, 1, TokenSpecialChars | TokenPrototype);
      x->continuation = 0;
    } else {
      if (classOrFunction)
        push(x, INITIALIZERS);
      else
        x->parens = 0;
      emitTok(x, 1, TokenSpecialChars | TokenPrototype);
    }
    return 1;
  }
  if (!inSql && avail >= 2 && p[1] == '=' && strchr("!<=>", c)) {
    m->condition = CodeCond;
    clearCand(x);
    emitTok(x, 2, TokenSpecialChars);
    return 2;
  }
  if (!inSql && c == '=' && x->angles > 0 && !topIs(m, PAREN)) { // a template parameter's default
    clearCand(x);
    emitTok(x, 1, TokenSpecialChars);
    return 1;
  }
  if (!inSql && CIsAssignment(p, avail)) {
    int k = c == '=' ? 1 : 2;
    m->condition = CodeCond;
    clearCand(x);
    push(x, CONTINUATION);
    emitTok(x, k, TokenSpecialChars);
    x->continuation = 0;
    return k;
  }
  if (c && strchr("&*.<>[]~,:", c)) {
    bool declarator = x->macro.serial == x->declAt && strchr("&*>", c);
    // a template's parameters, or the arguments after a name ("id<int>(",
    // "std::bitset<sz()> to_bits(")
    if (c == '<' && !inSql &&
        (x->macro.serial == x->templateAt || (x->angles > 0 && !topIs(m, PAREN)) ||
         (x->macro.serial == x->nameAt && x->cand[0] && x->parens == 0 && !topIs(m, PAREN))))
      x->angles++;
    else if (c == '>' && x->angles > 0 && !topIs(m, PAREN))
      x->angles--;
    toCode();
    emitTok(x, 1, TokenSpecialChars | TokenPrototype);
    if (declarator)
      x->declAt = x->macro.serial;
    return 1;
  }
  if (c && strchr("!%'+-/?^`|=", c)) {
    toCode();
    clearCand(x);
    emitTok(x, 1, TokenSpecialChars);
    return 1;
  }
  return 0;
}

bool commentStart(CxxModule *x, const char *p, const char *end, int *len)
{
  bool lineComment;
  int k = CCommentOpener(p, end, &lineComment);
  if (!k)
    return false;
  LangModule *m = &x->m;
  if (lineComment) {
    *len = (int)(end - p);
    if (m->condition == PreprocCond) {
      m->condition = CodeCond;
      m->lineIndent = 0;
    }
    emitPlain(x, *len, TokenComment);
    LangRestIsComment(m, TokenComment, emitComment); // to the line's end, over every piece of it
    return true;
  }
  push(x, COMMENT);
  if (m->condition != CommentCond) {
    x->commentReturn = m->condition;
    if (m->lineStart && m->condition != PreprocCond)
      m->lineIndent = 0;
    m->condition = CommentCond;
  }
  *len = k;
  emitPlain(x, k, TokenComment);
  return true;
}

int sqlToken(CxxModule *x, const char *p, const char *end, bool nl)
{
  LangModule *m = &x->m;
  const unsigned char c = (unsigned char)p[0];
  const int avail = (int)(end - p);
  if (c == '\'' || c == '"') {
    const char *q = (const char *)memchr(p + 1, c, (size_t)(avail - 1));
    int k = q ? (int)(q + 1 - p) : avail;
    emitPlain(x, k, TokenStringConstant);
    m->lineStart = 0;
    return k;
  }
  if (c == '-' && avail >= 2 && p[1] == '-') {
    emitTok(x, avail, TokenComment);
    LangRestIsComment(&x->m, TokenComment, emitComment);
    return avail;
  }
  if (c == ' ' || c == '\t') {
    int k = ScanSpan(p, end, [](int y) { return y == ' ' || y == '\t'; });
    emitPlain(x, k, TokenWhiteSpace);
    return k;
  }
  if (ScanIsAlpha(c)) {
    int w = ScanSpan(p, end, ScanIsAlnum);
    if (wordIsCaseless(p, w, "END") && avail > w && p[w] == '-' &&
        wordIsCaseless(p + w + 1, ScanSpan(p + w + 1, end, ScanIsAlnum), "EXEC")) {
      int k = w + 1 + 4;
      emitTok(x, k, TokenPreprocessor);
      return k;
    }
    if (wordIsCaseless(p, w, "SQL")) {
      emitTok(x, w, TokenPreprocessor);
      return w;
    }
    if (wordIsCaseless(p, w, "EXECUTE")) {
      int b = ScanSpan(p + w, end, [](int y) { return y == ' ' || y == '\t'; });
      if (b > 0 && w + b < avail && ScanIsAlpha((unsigned char)p[w + b]))
        emitTok(x, w, TokenReservedWord);
      else {
        push(x, EXECUTE_BLOCK);
        emitTok(x, w, TokenPreprocessor);
      }
      return w;
    }
    if (wordIsCaseless(p, w, "IF") || wordIsCaseless(p, w, "BEGIN")) {
      if (topIs(m, EXECUTE_BLOCK) || topIs(m, PLSQL_BLOCK)) {
        push(x, PLSQL_BLOCK);
        x->continuation = 0;
      }
      emitTok(x, w, TokenReservedWord);
      return w;
    }
    if (wordIsCaseless(p, w, "END")) {
      emitTok(x, w, TokenReservedWord);
      return w;
    }
    if (wordIsCaseless(p, w, "ELSE") || wordIsCaseless(p, w, "ELSIF")) {
      if (topIs(m, PLSQL_BLOCK) && m->lineStart && m->lineIndent > 0)
        m->lineIndent--;
      emitTok(x, w, TokenReservedWord);
      return w;
    }
    if (wordIsCaseless(p, w, "DECLARE") || wordIsCaseless(p, w, "EXCEPTION")) {
      if ((topIs(m, EXECUTE_BLOCK) || topIs(m, PLSQL_BLOCK)) && m->lineStart && m->lineIndent > 0)
        m->lineIndent--;
      emitTok(x, w, TokenReservedWord);
      return w;
    }
    static const char *const clauses[] = {"HAVING", "WHERE", "ORDER", "GROUP", "INTO", "FROM"};
    for (const char *cl : clauses)
      if (wordIsCaseless(p, w, cl)) {
        push(x, SQL_CLAUSE);
        emitTok(x, w, TokenReservedWord, 1);
        return w;
      }
    char upper[20];
    const SqlWord *sw = nullptr;
    if (w <= 18) {
      for (int i = 0; i < w; i++)
        upper[i] = (char)(p[i] >= 'a' && p[i] <= 'z' ? p[i] - 32 : p[i]);
      sw = is_sql_word(upper, w);
    }
    if (sw && sw->code == 1)
      push(x, SQL_CLAUSE);
    emitTok(x, w, sw ? TokenReservedWord : TokenText);
    return w;
  }
  if (int k = punctuation(x, p, end, nl))
    return k;
  emitTok(x, 1, TokenText);
  return 1;
}

int codeToken(CxxModule *x, const char *p, const char *end, bool nl)
{
  LangModule *m = &x->m;
  const int avail = (int)(end - p);
  const unsigned char c = (unsigned char)p[0];
  int len;
  if (commentStart(x, p, end, &len))
    return len;
  if (m->condition == SqlCond)
    return sqlToken(x, p, end, nl);
  if (c == ' ' || c == '\t') {
    int k = ScanSpan(p, end, [](int y) { return y == ' ' || y == '\t'; });
    emitPlain(x, k, TokenWhiteSpace);
    return k;
  }
  // an attribute or an alignment names nothing, also between "struct" and
  // the class's name
  if (attributeStart(p, end))
    if (int k = attributeLength(p, end)) {
      emitAttribute(x, p, k);
      return k;
    }
  if (m->condition == ClassCond) {
    int w = ScanIsAlpha(c) ? CIdentifierLength(p, end) : 0;
    if (w > 0 && templateParameter(p + w, end)) {
      m->condition = CodeCond; // "template <class T>": no class
      return wordToken(x, p, end);
    }
    if (w > 0) {
      className(x, p, w);
      return w;
    }
    if (int k = punctuation(x, p, end, nl))
      return k;
    m->condition = CodeCond;
    emitTok(x, 1, TokenText);
    return 1;
  }
  if (int k = CHashAndQuotes(m, p, end, TokenSpecialChars,
                             [x](int n, int cls) { emitTok(x, n, cls); }))
    return k;
  if (!x->sql && c == '@' && avail > 1 && ScanIsAlpha((unsigned char)p[1])) {
    int w = 1 + ScanSpan(p + 1, end, ScanIsAlnum);
    if (CIsWord(p, w, atWords)) {
      emitTok(x, w, TokenReservedWord);
      return w;
    }
    if (CIsWord(p, w, atAccessWords)) {
      if (m->lineStart) {
        m->lineIndent = CLevel(m) > 0 ? CLevel(m) - 1 : 0;
        emitTok(x, w, TokenReservedWord, 1);
      } else
        emitTok(x, w, TokenReservedWord);
      return w;
    }
  }
  if (ScanIsAlpha(c) || (c == '~' && avail > 1 && ScanIsAlpha((unsigned char)p[1])))
    return wordToken(x, p, end);
  if (int k = punctuation(x, p, end, nl))
    return k;
  emitTok(x, 1, TokenText); // digits (one each) and any other character
  return 1;
}

int stringToken(CxxModule *x, const char *p, const char *end, bool nl)
{
  return CStringToken(&x->m, p, end, nl, CodeCond, [x] { emitTok(x, 1, TokenSpecialChars); });
}

int commentToken(CxxModule *x, const char *p, const char *end)
{
  LangModule *m = &x->m;
  int len;
  if (p[0] == '/' && end - p >= 2 && p[1] == '*' && commentStart(x, p, end, &len))
    return len;
  int k = 1;
  if (p[0] == '*' && end - p >= 2 && p[1] == '/') {
    k = 2;
    if (topIs(m, COMMENT))
      m->depth--;
    if (!topIs(m, COMMENT))
      m->condition = x->commentReturn >= CodeCond ? x->commentReturn : CodeCond;
  } else if (p[0] != '*')
    k = ScanSpan(p, end, [](int y) { return y != '*' && y != '/'; });
  if (k == 0)
    k = 1;
  emitPlain(x, k, TokenComment);
  return k;
}

int preprocToken(CxxModule *x, const char *p, const char *end, bool nl)
{
  int len;
  if (commentStart(x, p, end, &len))
    return len;
  return CPreprocText(&x->m, p, end, nl, &x->ppContinued);
}

} // namespace

int CxxLex(LangModule *m)
{
  CxxModule *x = X(m);
  return LangScanLine(m, [x, m](const char *p, const char *end, bool nl) -> int {
    if (int len = CConflictLine(m, p, end))
      return len;
    switch (m->condition) {
    case StringCond:
      return stringToken(x, p, end, nl);
    case CommentCond:
      return commentToken(x, p, end);
    case PreprocCond:
      return preprocToken(x, p, end, nl);
    case ClassCond:
    case SqlCond:
      return codeToken(x, p, end, nl);
    default:
      m->condition = CodeCond;
      return codeToken(x, p, end, nl);
    }
  }, [x] { return endOfLineRule(x); });
}

void CxxBeginLine(LangModule *m)
{
  CxxModule *x = X(m);
  unsigned w = (unsigned)m->cur->moduleWord;
  const char *name = (w & CARRIED_NAME_MASK) ? CarriedNameText(w) : "";
  CopyName(x->cand, CXX_NAME_ROOM, name, (int)strlen(name));
  x->continuation = (w & ContinuationBit) != 0;
  x->commentReturn = (int)((w >> ReturnShift) & 7);
  if (!x->commentReturn)
    x->commentReturn = CodeCond;
  x->angles = (int)((w >> AngleShift) & AngleMax);
  x->parens = (int)(w >> ParenShift);
  x->hold = 0;
  x->firstId[0] = '\0';
  x->ppContinued = 0;
  x->declared = 0;
  x->macro.beginLine();
  x->declAt = 0;
  x->nameAt = 0;
  x->lineRecords = 0;
  x->parenInside = x->parenEnd = nullptr;
  x->templateAt = 0;
  m->lineIndent = CLevel(m) + x->continuation;
  m->lineStart = 1;
  // at the start of a pass, a record is confirmed exactly when its entry
  // says that its body has opened (an earlier pass may have seen a brace
  // that is gone now)
  if (x->pass != m->pass) {
    x->pass = m->pass;
    x->renamed = nullptr;
    CConfirmFromEntries(m, CLASS | FUNCTION);
  }
}

void CxxCloseScan(LangModule *m) { CCloseOpenRecords(m, CXX_FUNCTION_MASK); }

int CxxCompareState(CxxModule *x, void *state)
{
  const ParserState *s = (const ParserState *)state;
  if (!s)
    return 1;
  if ((unsigned)s->moduleWord >> AngleShift)
    return 0; // stored inside parentheses or a template's parameter list
  if (!LangCompareState(&x->m, state))
    return 0;
  if (x->renamed)
    for (int i = 0; i < x->m.depth; i++)
      if (x->m.stack[i].function == x->renamed)
        return 0; // inside a class renamed by this pass
  return !x->m.current || CConfirmed(x->m.current);
}
