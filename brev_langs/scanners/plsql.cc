// PL/SQL: scanner, block scopes with indentation levels, records of
// packages, procedures, functions and type bodies.
#include "services.h"
#include "closed_ends.h"
#include "lang_slots.h"
#include "scope_unwind.h"
#include "sqlwords.h"

#include <string.h>

namespace {

enum { CodeCond = 1, CommentCond = 2, NameCond = 3 };
// A line that ends before the name its unit keyword awaits hands the next
// one the name condition with the unit's type: NameOnLaterLine plus the
// type's index in unitTypes (the line state keeps the condition alone).
enum { NameOnLaterLine = 4 };
const int unitTypes[] = {FunctionTypePackage, FunctionTypeProcedure, FunctionTypeFunction, FunctionTypeObject};

// Scope kinds.
enum {
  ParenScope = 1,
  BeginScope = 8,
  IfScope = 16,
  ExceptionScope = 64,
  StatementScope = 128,
  LoopScope = 256,
  DeclareScope = 512,
  WhenScope = 1024,
  UnitBodyScope = 65536, // a function scope whose IS or AS has been read
  UnitScope = 131072     // a function scope while its head is read
};
enum {
  UnitMask = 0x38000,           // function scopes
  UnitOrDeclareMask = 0x38200,  // a function scope or DECLARE
  BlockBarrierMask = 0x38448,   // what END IF, END LOOP, ELSE and ELSIF do not leave
  ParenBarrierMask = 0x38558,   // what ")" does not leave
  HandlerMask = 0x440,          // EXCEPTION or WHEN
  BeginOrDeclareMask = 0x208,
  ExceptionOrBeginMask = 0x48,
  AllButStatement = ~StatementScope
};

int PLSQL_Lex(LangModule *m);
void plsqlBeginLine(LangModule *m);
void plsqlCloseScan(LangModule *m);

const LangHooks plsqlHooks = {
  UnitMask, // function scopes
  256,      // scope stack
  CodeCond,
  PLSQL_Lex,
  plsqlBeginLine,
  plsqlCloseScan,
  1,       // exact compare
  0,
  0,
};

LangModule pl;

void closeUnit(LangModule *m, FunctionRec *f);

// Whether a unit's body has been reached is kept twice: in the kind of its
// scope entry, which the line states hold and the scan goes by, and in its
// record's own-use word (bit 0), which line information reads for every
// line of the unit, its head included.
bool bodyReached(const FunctionRec *f)
{
  return (f->scanner & 1) != 0;
}

// At the end of a line each record named by a function scope on the stack
// takes the word from the topmost entry naming it, so that an IS or AS
// taken away below the head is forgotten.  Only what the line changed is
// walked: entries from the lowest one it pushed, removed or changed
// (syncLow) up, bottom first so that the topmost entry writes last, and
// the records whose entries it removed or renamed (left), from their
// topmost entry below that.  The first line of a pass walks the stack.
int syncLow;
FunctionRec *left[16];
int leftCount;

void changedFrom(const LangModule *m, int index)
{
  if (index < syncLow)
    syncLow = index < 0 ? 0 : index;
  (void)m;
}

// Entries [from, to) leave the stack or are renamed.
void leaving(const LangModule *m, int from, int to)
{
  for (int i = from; i < to; i++) {
    const ScopeEntry *e = &m->stack[i];
    if (!(e->type & UnitMask) || !e->function)
      continue;
    if (leftCount < (int)(sizeof left / sizeof *left))
      left[leftCount++] = e->function;
    else
      syncLow = 0; // too many: the whole stack is walked
  }
  changedFrom(m, from);
}

void setBodyWord(const ScopeEntry *e)
{
  e->function->scanner = (e->function->scanner & ~1) | (e->type == UnitBodyScope ? 1 : 0);
}

void syncBodyWords(LangModule *m)
{
  int low = syncLow < m->depth ? syncLow : m->depth;
  for (int k = 0; k < leftCount; k++)
    for (int i = low - 1; i >= 0; i--) {
      const ScopeEntry *e = &m->stack[i];
      if ((e->type & UnitMask) && e->function == left[k]) {
        setBodyWord(e);
        break;
      }
    }
  for (int i = low; i < m->depth; i++) {
    const ScopeEntry *e = &m->stack[i];
    if ((e->type & UnitMask) && e->function)
      setBodyWord(e);
  }
  syncLow = m->depth;
  leftCount = 0;
}

// 1 while a function scope on the stack is still reading its head.
bool headOpen(const LangModule *m)
{
  for (int i = 0; i < m->depth; i++)
    if (m->stack[i].type == UnitScope)
      return true;
  return false;
}

// What a word (in any case) does when it is not part of a unit keyword or
// of a phrase: type words and plain keywords are only coloured.
enum WordKind { PlainWord, IfWord, LoopWord, BeginWord, EndWord, ElseWord, DeclareWord, ExceptionWord,
                WhenWord, BodyWord };

struct KindWord {
  const char *word;
  WordKind kind;
};

constexpr KindWord kindWords[] = {
  {"as", BodyWord},        {"auto_increment", PlainWord}, {"begin", BeginWord},     {"datetime", PlainWord},
  {"declare", DeclareWord}, {"defintion", PlainWord},     {"else", ElseWord},       {"elsif", ElseWord},
  {"end", EndWord},        {"exception", ExceptionWord},   {"from", PlainWord},      {"if", IfWord},
  {"interface", PlainWord}, {"is", BodyWord},             {"library", PlainWord},   {"longtext", PlainWord},
  {"loop", LoopWord},      {"map", PlainWord},             {"member", PlainWord},    {"name", PlainWord},
  {"naturaln", PlainWord}, {"nchar", PlainWord},           {"nclob", PlainWord},     {"number_base", PlainWord},
  {"nvarchar2", PlainWord}, {"object", PlainWord},         {"others", PlainWord},    {"pls_integer", PlainWord},
  {"positiven", PlainWord}, {"ref", PlainWord},            {"returning", PlainWord}, {"signtype", PlainWord},
  {"string", PlainWord},   {"then", PlainWord},            {"unsigned", PlainWord},  {"varray", PlainWord},
  {"when", WhenWord},
};

void relevel(LangModule *m)
{
  if (m->lineStart)
    m->lineIndent = LangTopValue(m);
}

void refreshCurrent(LangModule *m)
{
  m->current = m->depth > 0 ? m->stack[m->depth - 1].function : nullptr;
}

// Removes entries down to one whose kind meets `find` (1, left in place) or
// one whose kind meets `stop` (2, removed); 0 when the stack runs empty.
int PLSQL_PopScopes(LangModule *m, int stop, int find)
{
  int depth = m->depth;
  int r = LangUnwind(m, stop, find);
  if (m->depth < depth)
    leaving(m, m->depth, depth);
  return r;
}

void popTop(LangModule *m)
{
  leaving(m, m->depth - 1, m->depth);
  m->depth--;
}

void PLSQL_PushScope(LangModule *m, int kind)
{
  int level = LangTopValue(m) + 1;
  switch (kind) {
  case StatementScope:
  case ParenScope:
    break;
  case BeginScope:
    PLSQL_PopScopes(m, 0, AllButStatement);
    relevel(m);
    if (LangTopKind(m) & UnitOrDeclareMask) {
      if (m->lineIndent > 0)
        m->lineIndent--;
      level = LangTopValue(m);
    } else {
      level = LangTopValue(m) + 1;
    }
    break;
  case ExceptionScope:
    PLSQL_PopScopes(m, 0, BeginScope);
    relevel(m);
    if (m->lineIndent > 0)
      m->lineIndent--;
    level = LangTopValue(m);
    break;
  case WhenScope:
    PLSQL_PopScopes(m, WhenScope, ExceptionOrBeginMask);
    relevel(m);
    level = LangTopValue(m) + 1;
    break;
  default: // IF, ELSE, LOOP, DECLARE and subprograms
    PLSQL_PopScopes(m, 0, AllButStatement);
    relevel(m);
    level = LangTopValue(m) + 1;
    break;
  }
  changedFrom(m, m->depth);
  LangPush(m, level, kind, m->current);
}

void PLSQL_CloseScope(LangModule *m, int kind)
{
  switch (kind) {
  case IfScope:
  case LoopScope:
    PLSQL_PopScopes(m, kind, BlockBarrierMask);
    break;
  case ParenScope:
    PLSQL_PopScopes(m, ParenScope, ParenBarrierMask);
    break;
  case BeginScope:
    PLSQL_PopScopes(m, BeginOrDeclareMask, UnitMask);
    if (LangTopKind(m) & UnitOrDeclareMask) {
      ScopeEntry *top = &m->stack[m->depth - 1];
      // only a unit's own entry names it; DECLARE names the unit around it
      if ((top->type & UnitMask) && top->function) {
        m->current = top->function;
        closeUnit(m, top->function);
      }
      popTop(m);
    }
    break;
  case StatementScope:
    PLSQL_PopScopes(m, 0, AllButStatement);
    if (LangTopKind(m) == UnitScope && m->stack[m->depth - 1].function) {
      popTop(m); // a declaration ends at its semicolon
      refreshCurrent(m);
    }
    return;
  }
  relevel(m);
}

// Rule 56: the name after a subprogram keyword.
void openUnit(LangModule *m, const char *p, int n)
{
  char name[256];
  int len = n < (int)sizeof name - 1 ? n : (int)sizeof name - 1;
  memcpy(name, p, (size_t)len);
  name[len] = '\0';
  FunctionRec *rec = LangOpenFunction(m, m->lineNo);
  ClosedEndsReopen(m, rec);
  m->current = rec;
  SetFunctionRange(rec, m->lineNo, 0);
  SetFunctionName(rec, name);
  rec->type = m->pendingType;
  rec->scanner &= ~1; // the body is not reached yet
  const ParserState *prev = m->prev;
  int below = prev && prev->depth > 0 ? prev->entries[prev->depth - 1].value : 0;
  LangAppendToPrevious(m, below, UnitScope, rec);
  if (m->depth > 0 && m->stack[m->depth - 1].type == UnitScope) {
    leaving(m, m->depth - 1, m->depth); // the entry names rec instead
    m->stack[m->depth - 1].function = rec;
  }
}

bool isWordChar(int c)
{
  return ScanIsAlnum(c) || c == '#' || c == '$';
}

// Length of "first blanks second" at p, where the word `first` of n bytes
// is, when the lower-case `second` (in any case) follows it, else 0.
int phrase(const char *p, const char *end, int n, const char *second)
{
  int b = ScanSpan(p + n, end, ScanIsBlank);
  int w = (int)strlen(second);
  if (b == 0 || end - (p + n + b) < w)
    return 0;
  const char *q = p + n + b;
  for (int i = 0; i < w; i++) {
    int c = (unsigned char)q[i];
    if (c >= 'A' && c <= 'Z')
      c += 'a' - 'A';
    if (c != second[i])
      return 0;
  }
  return n + b + w;
}

// Blanks and a name (a letter, "_" or a double quote) follow p, or nothing
// more on its line (the trailing context of a unit keyword).
bool nameFollows(const char *p, const char *end)
{
  int b = ScanSpan(p, end, ScanIsBlank);
  if (p + b == end)
    return true; // the name begins a later line ("CREATE FUNCTION" alone on its line)
  return b > 0 && (ScanIsAlpha((unsigned char)p[b]) || p[b] == '"');
}

int emitToken(LangModule *m, int length, int cls)
{
  LangEmit(m, length, cls);
  if (cls != TokenWhiteSpace)
    m->lineStart = 0;
  return length;
}

// The word before this one on the line was ALTER, DROP, ADD or ON: a unit
// keyword after it names a unit that exists ("ALTER FUNCTION f(int)",
// "GRANT EXECUTE ON FUNCTION f", "ALTER EXTENSION e ADD FUNCTION f"), it
// defines none.
bool afterNamingWord;

// A word in code and the keywords made of words.
int wordToken(LangModule *m, const char *p, const char *end)
{
  const int w = ScanSpan(p, end, isWordChar);
  const bool namesExisting = afterNamingWord;
  // the word in lower and in upper case, once: longer words are none of
  // those below
  char low[32], upper[32];
  if (w >= (int)sizeof low) {
    afterNamingWord = false;
    return emitToken(m, w, TokenText);
  }
  for (int i = 0; i < w; i++) {
    char c = p[i];
    low[i] = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
    upper[i] = c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
  }
  auto is = [&](const char *word) { return (int)strlen(word) == w && !memcmp(low, word, (size_t)w); };
  afterNamingWord = is("alter") || is("drop") || is("add") || is("on");
  // unit keywords: the longest of "package body", "type body", "package",
  // "procedure", "function" that a name follows
  int unit = 0;
  const int first = p[0] | 0x20; // a letter: the checks of other letters are passed over
  if (first != 'p' && first != 't' && first != 'f')
    ;
  else if (int n = is("package") ? phrase(p, end, w, "body") : 0; n && nameFollows(p + n, end))
    unit = n;
  else if (int n2 = is("type") ? phrase(p, end, w, "body") : 0; n2 && nameFollows(p + n2, end))
    unit = n2;
  else if ((is("package") || is("procedure") || is("function")) && nameFollows(p + w, end))
    unit = w;
  if (unit) {
    if (LangTopKind(m) != ParenScope && !namesExisting) {
      int second = p[1] | 0x20;
      m->pendingType = second == 'a' ? FunctionTypePackage : second == 'r' ? FunctionTypeProcedure
                       : second == 'u' ? FunctionTypeFunction : FunctionTypeObject;
      PLSQL_PushScope(m, UnitScope);
      m->condition = NameCond;
    }
    return emitToken(m, unit, TokenReservedWord);
  }
  if (int n = is("end") ? phrase(p, end, w, "if") : 0) {
    PLSQL_CloseScope(m, IfScope);
    return emitToken(m, n, TokenReservedWord);
  }
  if (int n = is("end") ? phrase(p, end, w, "loop") : 0) {
    PLSQL_CloseScope(m, LoopScope);
    return emitToken(m, n, TokenReservedWord);
  }
  if (int n = is("if") ? phrase(p, end, w, "exists") : 0)
    return emitToken(m, n, TokenReservedWord);
  if (int n = is("or") ? phrase(p, end, w, "replace") : 0)
    return emitToken(m, n, TokenReservedWord);
  if (int n = is("as") ? phrase(p, end, w, "external") : 0)
    return emitToken(m, n, TokenReservedWord);
  const KindWord *kw = LangFindKeyword<kindWords>(low, w, false);
  if (kw && kw->kind == PlainWord)
    return emitToken(m, w, TokenReservedWord);
  const bool atStart = m->lineStart != 0;
  switch (kw ? kw->kind : PlainWord) {
  case IfWord:
    if (atStart)
      PLSQL_PushScope(m, IfScope);
    break;
  case LoopWord:
    PLSQL_PushScope(m, LoopScope);
    break;
  case BeginWord:
    PLSQL_PushScope(m, BeginScope);
    break;
  case EndWord:
    PLSQL_CloseScope(m, BeginScope);
    break;
  case ElseWord:
    PLSQL_CloseScope(m, IfScope);
    PLSQL_PushScope(m, IfScope);
    break;
  case DeclareWord:
    PLSQL_PushScope(m, DeclareScope);
    break;
  case ExceptionWord:
    if (atStart)
      PLSQL_PushScope(m, ExceptionScope);
    break;
  case WhenWord:
    if (atStart && (LangTopKind(m) & HandlerMask))
      PLSQL_PushScope(m, WhenScope);
    break;
  case BodyWord:
    if (LangTopKind(m) & UnitMask) { // the body is reached
      changedFrom(m, m->depth - 1);
      ScopeEntry *top = &m->stack[m->depth - 1];
      top->type = UnitBodyScope;
      if (top->function)
        top->function->scanner |= 1;
    }
    break;
  case PlainWord: { // no keyword of this module: an SQL word or text
    const SqlWord *sql = w <= 18 ? is_sql_word(upper, w) : nullptr;
    if (!sql)
      return emitToken(m, w, TokenText);
    // no unit holds a CREATE statement: one that begins a line ends what
    // is still open (units another dialect closes otherwise, such as
    // "AS $$ ... $$;"), so that open units do not pile up
    if (atStart && m->depth > 0 && is("create")) {
      PLSQL_PopScopes(m, 0, 0);
      refreshCurrent(m);
      relevel(m);
    }
    if (atStart && sql->code)
      PLSQL_PushScope(m, StatementScope);
    break;
  }
  }
  return emitToken(m, w, TokenReservedWord);
}

bool isSpecial(int c)
{
  static constexpr ScanByteSet specials("#$*-/:=!%&+,.<>?[]^{|}~@");
  return specials(c);
}

// The later pieces of a line comment longer than a piece of the input.
void restOfComment(LangModule *m, int length, int cls) { emitToken(m, length, cls); }

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  if (m->bol) {
    // a comment that begins the line: level 0
    int b = ScanSpan(p, end, ScanIsBlank);
    const char *q = p + b;
    if (q < end && (*q == '#' || (end - q >= 2 && q[0] == '-' && q[1] == '-'))) {
      m->lineIndent = 0;
      emitToken(m, avail, TokenComment);
      LangRestIsComment(m, TokenComment, restOfComment); // to the line's end, over every piece of it
      return avail;
    }
    if (end - q >= 2 && q[0] == '/' && q[1] == '*') {
      m->lineIndent = 0;
      m->condition = CommentCond;
      return emitToken(m, b + 2, TokenComment);
    }
  }
  if (avail >= 2 && c == '-' && p[1] == '-') {
    emitToken(m, avail, TokenComment);
    LangRestIsComment(m, TokenComment, restOfComment);
    return avail;
  }
  if (avail >= 2 && c == '/' && p[1] == '*') {
    m->condition = CommentCond;
    return emitToken(m, 2, TokenComment);
  }
  if (c == '"' || c == '\'' || c == '`') {
    const void *close = memchr(p + 1, c, (size_t)(avail - 1));
    return emitToken(m, close ? (int)((const char *)close - p) + 1 : avail, TokenStringConstant);
  }
  if (c == '(') {
    PLSQL_PushScope(m, ParenScope);
    return emitToken(m, 1, TokenSpecialChars);
  }
  if (c == ')') {
    PLSQL_CloseScope(m, ParenScope);
    return emitToken(m, 1, TokenSpecialChars);
  }
  if (ScanIsAlpha(c))
    return wordToken(m, p, end);
  if (c == ';') {
    PLSQL_CloseScope(m, StatementScope);
    return emitToken(m, 1, TokenSpecialChars);
  }
  if (c == ':' && avail >= 2 && p[1] == '=') {
    PLSQL_PushScope(m, StatementScope);
    return emitToken(m, 2, TokenSpecialChars);
  }
  if (isSpecial(c))
    return emitToken(m, 1, TokenSpecialChars);
  if (ScanIsDigit(c))
    return emitToken(m, ScanSpan(p, end, ScanIsDigit), TokenText);
  if (c == ' ' || c == '\t')
    return emitToken(m, ScanSpan(p, end, [](int ch) { return ch == ' ' || ch == '\t'; }), TokenWhiteSpace);
  return emitToken(m, 1, TokenText);
}

int commentToken(LangModule *m, const char *p, const char *end)
{
  if (end - p >= 2 && p[0] == '*' && p[1] == '/') {
    m->condition = CodeCond;
    return emitToken(m, 2, TokenComment);
  }
  if (p[0] == '*')
    return emitToken(m, 1, TokenComment);
  int n = ScanSpan(p, end, [](int c) { return c != '*'; });
  return emitToken(m, n, TokenComment);
}

int PLSQL_Lex(LangModule *m)
{
  return LangScanLine(
    m,
    [m](const char *p, const char *end, bool) {
      if (m->condition >= NameOnLaterLine) {
        m->pendingType = unitTypes[(m->condition - NameOnLaterLine) & 3];
        m->condition = NameCond;
      }
      switch (m->condition) {
      case CommentCond:
        return commentToken(m, p, end);
      case NameCond:
        if (ScanIsAlpha((unsigned char)p[0])) {
          // the name with its schema or package before it ("pg_catalog.f")
          int n = ScanSpan(p, end, isWordChar);
          while (p + n + 1 < end && p[n] == '.' && ScanIsAlpha((unsigned char)p[n + 1]))
            n += 1 + ScanSpan(p + n + 1, end, isWordChar);
          openUnit(m, p, n);
          m->condition = CodeCond;
          return emitToken(m, n, TokenText);
        }
        if (p[0] == '"') { // a quoted name, recorded without its quotes
          const char *close = (const char *)memchr(p + 1, '"', (size_t)(end - p - 1));
          if (close && close > p + 1) {
            openUnit(m, p + 1, (int)(close - p - 1));
            m->condition = CodeCond;
            return emitToken(m, (int)(close - p) + 1, TokenText);
          }
        }
        if (p[0] == ' ' || p[0] == '\t')
          return emitToken(m, ScanSpan(p, end, [](int c) { return c == ' ' || c == '\t'; }),
                           TokenWhiteSpace);
        if (end - p >= 2 && p[0] == '-' && p[1] == '-') // a comment before the name
          return emitToken(m, (int)(end - p), TokenComment);
        [[fallthrough]]; // no name came after the keyword's line
      default:
        m->condition = CodeCond;
        return codeToken(m, p, end);
      }
    },
    [m] {
      if (m->condition == NameCond)
        for (int i = 0; i < 4; i++)
          if (unitTypes[i] == m->pendingType)
            m->condition = NameOnLaterLine + i;
      syncBodyWords(m);
      LangEndLine(m, m->condition == CommentCond ? TokenComment : TokenText, m->lineIndent);
      return 1;
    });
}

ClosedEnds closedEnds;

void closeUnit(LangModule *m, FunctionRec *f)
{
  ClosedEndsClose(m, f);
}

void plsqlBeginLine(LangModule *m)
{
  if (closedEnds.pass != m->pass) { // a pass begins: the stack is new
    syncLow = 0;
    leftCount = 0;
  }
  // the lines change the state stored with the line being scanned through
  // LangAppendToPrevious alone
  m->lateReferences = 1;
  m->lineIndent = LangTopValue(m);
  m->lineStart = 1;
  afterNamingWord = false;
  ClosedEndsBeginLine(&closedEnds, m);
}

void plsqlCloseScan(LangModule *m)
{
  ClosedEndsEndPass(&closedEnds, m);
  m->depth = 0; // the stack's entries hold no references of their own
}

LANG_CLOSED_ENDS_SLOTS(PLSQL, pl, plsqlHooks)

int PLSQL_CompareState(void *state)
{
  LangModule *m = LANG_BIND(pl, plsqlHooks);
  if (state && ((m->current && !bodyReached(m->current)) || headOpen(m)))
    return 0; // a unit head still open: its body decides what the lines hold
  return ClosedEndsCompare(m, state);
}

// The innermost unit of a state; while a unit's body is not reached (its
// head is being read) the unit around it.
char *PLSQL_LineInfo(void *state, int *start, int *end, int *type)
{
  static char empty[1];
  const ParserState *s = (const ParserState *)state;
  if (!s || s->depth <= 0)
    return empty;
  FunctionRec *f = s->entries[s->depth - 1].function;
  if (f && !bodyReached(f)) {
    FunctionRec *head = f;
    f = nullptr;
    for (int i = s->depth - 2; i >= 0 && !f; i--)
      if (s->entries[i].function && s->entries[i].function != head)
        f = s->entries[i].function;
  }
  if (!f || !f->name)
    return empty;
  *start = f->start;
  *end = f->end;
  *type = f->type;
  return f->name;
}


} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription PLSQL_parser_description;
const ParserDescription PLSQL_parser_description = {
  "plsql",
  "PL/SQL",
  PLSQL_InitParser,
  PLSQL_DestroyParser,
  LangFeaturesFor("plsql"),
  PLSQL_LineInfo,
  PLSQL_FreeState,
  PLSQL_CompareState,
  PLSQL_NoOp,
  PLSQL_FuncListNavigate,
  PLSQL_Outlining,
  PLSQL_SwitchParser,
};
}
