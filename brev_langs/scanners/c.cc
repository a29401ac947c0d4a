// C (and yacc grammars): scanner, indentation scopes and function records.
// Serves the "C" and "C-like" descriptions.
#include "cfamily.h"
#include "../services.h"

#include <string.h>

namespace {

// InactiveCond: the lines of a branch the preprocessor leaves out ("#if 0").
enum { CodeCond = 1, StringCond = 2, CommentCond = 4, PreprocCond = 5, InactiveCond = 6 };

enum {
  BRACE = C_BRACE, PAREN = C_PAREN, FOR = C_FOR, WHILE = C_WHILE, IF = C_IF, CASE = C_CASE,
  CONTINUATION = C_CONTINUATION, ELSE = C_ELSE, IF_DONE = C_IF_DONE, DO = C_DO,
  FUNCTION = 0x0004,
  FUNCTION_TAIL = 0x0008,
  FUNCTION_REF = 0x2000,
  PREPROC_COMMENT = 0x4000,
  CONDITION_SEEN = 0x8000,
  // Flags of a function head entry, learnt after its name: its parameter
  // list holds only names (an old-style definition may follow with
  // declarations ended by ";"); one word, or more, came after the list.
  HEAD_BARE = 0x10000,
  HEAD_WORD = 0x20000,
  HEAD_WORDS = 0x40000,
  // A parenthesis that opened a head's parameter list and held only names
  // and commas so far.
  PAREN_BARE = 0x10000,
  // A parenthesis around a declarator ("int (*name(...))(...)"): the name
  // in it may be a function's that returns a pointer.
  PAREN_DECLARATOR = 0x80000,
  ENTRY_FLAGS = CONDITION_SEEN | HEAD_BARE | HEAD_WORD | HEAD_WORDS | PAREN_DECLARATOR
};

// The line state's module word: the pending name (CarriedNameId) and the
// "#if" lines open inside a branch left out (at most 255 counted).
enum { InactiveShift = CARRIED_NAME_BITS, InactiveMax = 255 };

enum { NameRoom = 32, FirstIdRoom = 33, StackRoom = 512 };

int C_Lex(LangModule *m);
void cBeginLine(LangModule *m);
void cCloseScan(LangModule *m);

const LangHooks cHooks = {
  FUNCTION | FUNCTION_REF, StackRoom, CodeCond, C_Lex, cBeginLine, cCloseScan,
  1, // exact compare
  0, 0,
};

LangModule cm;

// Scanner variables besides the template's.
struct {
  char cand[NameRoom];       // pending function name
  char firstId[FirstIdRoom]; // the line so far is this one identifier
  int hold;
  int ppContinued; // the preprocessor line ends in a backslash
  int ifZero;      // the preprocessor line is "#if 0": a branch left out follows
  int inactive;    // "#if" lines open inside the branch left out
  bool declaratorParen; // the "(" being pushed holds a declarator (CDeclaratorInside)
  CDeclaratorMacro macro;
} cs;

const int FunctionEntries = FUNCTION | FUNCTION_REF;

int kindOf(int type) { return type & ~ENTRY_FLAGS; }

int unwind(LangModule *m, int target, int barrier)
{
  return CUnwind(m, target, barrier, FunctionEntries);
}

// Whether a parenthesis whose inside begins at p opens with a number, a
// string, a character or another parenthesis: no parameter list does.
bool listOpensWithValue(const char *p, const char *end)
{
  while (p < end && (*p == ' ' || *p == '\t'))
    p++;
  return p < end && (ScanIsDigit((unsigned char)*p) || *p == '(' || *p == '"' || *p == '\'');
}

// Whether p (at a "#") begins the preprocessor directive `word`.
bool directiveIs(const char *p, const char *end, const char *word)
{
  if (p >= end || *p != '#')
    return false;
  p++;
  p += ScanSpan(p, end, [](int x) { return x == ' ' || x == '\t'; });
  int n = (int)strlen(word);
  return end - p >= n && !memcmp(p, word, (size_t)n) && (end - p == n || !ScanIsAlnum((unsigned char)p[n]));
}

// Whether the preprocessor line at p is "#if" with 0 alone ("#if 0", "# if
// (0) /* x */"): the preprocessor leaves its branch out.
[[gnu::noinline]] bool ifZeroLine(const char *p, const char *end)
{
  if (!directiveIs(p, end, "if"))
    return false;
  auto blanks = [end](const char *q) { return q + ScanSpan(q, end, [](int x) { return x == ' ' || x == '\t'; }); };
  p = blanks(blanks(p + 1) + 2);
  int parens = 0;
  while (p < end && *p == '(')
    p = blanks(p + 1), parens++;
  if (p >= end || *p != '0')
    return false;
  p = blanks(p + 1);
  while (parens > 0 && p < end && *p == ')')
    p = blanks(p + 1), parens--;
  return parens == 0 && (p == end || (end - p >= 2 && p[0] == '/' && (p[1] == '/' || p[1] == '*')));
}

// Pops the top entry.
void pop(LangModule *m)
{
  CPop(m, FunctionEntries, false);
}
bool topIs(LangModule *m, int type) { return CTopIs(m, type, ENTRY_FLAGS); }

void syncCurrent(LangModule *m)
{
  ScopeEntry *t = CTop(m);
  m->current = t ? t->function : nullptr;
}

void clearCand() { cs.cand[0] = '\0'; }

// The entry of a function head whose parameter list has closed, when it or
// its tail is on top; NULL otherwise.
ScopeEntry *closedHead(LangModule *m)
{
  int k = kindOf(CTopType(m));
  if (k == FUNCTION)
    return CTop(m);
  if (k == FUNCTION_TAIL && m->depth >= 2 && kindOf(m->stack[m->depth - 2].type) == FUNCTION)
    return &m->stack[m->depth - 2];
  return nullptr;
}

// Whether the parenthesis on top opened a head's list of bare names and
// still holds one: a token other than a name or a comma ends that.
void endBareNames(LangModule *m)
{
  if (m->depth > 0 && kindOf(CTopType(m)) == PAREN)
    CTop(m)->type &= ~PAREN_BARE;
}


void followTop(LangModule *m)
{
  if (m->lineStart)
    m->lineIndent = CLevel(m);
}

void dropFunctionHeads(LangModule *m)
{
  while (m->depth > 0 && (CTopType(m) & (FUNCTION | FUNCTION_TAIL | FUNCTION_REF))) {
    pop(m);
    followTop(m);
  }
  syncCurrent(m);
}

// The record of a function whose head starts on the current line; the
// line's stored state gets a reference entry for it.
FunctionRec *newFunctionRec(LangModule *m)
{
  FunctionRec *f = LangOpenFunction(m, m->lineNo);
  SetFunctionRange(f, m->lineNo, 0);
  LangAppendToPrevious(m, CPreviousTopLevel(m), FUNCTION_REF, f);
  return f;
}

void setName(FunctionRec *f, const char *name)
{
  if (!f->name || strcmp(f->name, name) != 0)
    SetFunctionName(f, name);
}

// The function head whose parameter list is the parenthesis on top, NULL
// when there is none.
ScopeEntry *openHeadList(LangModule *m)
{
  if (m->depth < 2 || !topIs(m, PAREN))
    return nullptr;
  ScopeEntry *h = &m->stack[m->depth - 2];
  return kindOf(h->type) == FUNCTION && h->function ? h : nullptr;
}

void push(LangModule *m, int type)
{
  if (type != ELSE && m->depth > 0) {
    int t = CTopType(m);
    if (t == IF_DONE || (t == FUNCTION_REF && m->depth >= 2 && m->stack[m->depth - 2].type == IF_DONE)) {
      unwind(m, 0, 0x81);
      m->lineIndent = CLevel(m);
    }
  }
  int value = CLevel(m);
  bool keepCand = false;
  switch (type) {
  case IF:
    unwind(m, 0, 0xAF1);
    if (topIs(m, ELSE))
      pop(m);
    value = CLevel(m) + 1;
    break;
  case PAREN: {
    ScopeEntry *t = CTop(m);
    // a macro around the declarator holds its name: "M (name (...))" and
    // "M(name)(...)"
    ScopeEntry *list = openHeadList(m);
    if (cs.macro.innerNamed(list != nullptr, cs.declaratorParen))
      setName(list->function, cs.macro.listName);
    else if (ScopeEntry *head = cs.macro.afterSoleName() ? closedHead(m) : nullptr)
      setName(head->function, cs.macro.listName);
    if (t && (t->type == FOR || t->type == WHILE || t->type == IF)) {
      t->type |= CONDITION_SEEN;
      value = t->value;
    } else
      value = CLevel(m) + 1;
    if (!cs.cand[0]) {
      keepCand = true;
      break;
    }
    if (ScopeEntry *h = closedHead(m)) {
      // after a list of names a name and "(" begin a declaration (old-style
      // parameters declare no functions); after another list, the second
      // word does, the first is a macro of the head such as an attribute
      if (!(h->type & (HEAD_WORDS | HEAD_BARE)) && !CMacroHeadBefore(h, HEAD_WORD, cs.cand))
        break;
      dropFunctionHeads(m); // the head was a macro call before a declaration
      t = CTop(m);
      value = CLevel(m) + 1;
    }
    if ((t && (t->type & (FUNCTION | FUNCTION_REF))) || CLineRecordOpen(m))
      break;
    FunctionRec *f = newFunctionRec(m);
    setName(f, cs.cand);
    CConfirm(f, false);
    cs.macro.headOpens();
    m->current = f;
    if (m->lineStart)
      m->lineIndent = CLevel(m);
    if (!LangPush(m, CLevel(m), FUNCTION, f))
      break;
    value = CLevel(m) + 1;
    type |= PAREN_BARE;
    break;
  }
  case FOR:
  case DO:
    unwind(m, 0, 0xAF1);
    if (!m->lineStart)
      while (topIs(m, ELSE))
        m->depth--;
    value = CLevel(m) + 1;
    break;
  case WHILE:
    unwind(m, 0, 0xAF1);
    while (topIs(m, DO))
      m->depth--;
    value = CLevel(m) + 1;
    break;
  case BRACE: {
    if (topIs(m, PAREN)) {
      value = CLevel(m) + 1; // a braced argument or a statement expression
      break;
    }
    unwind(m, 0, 0x2BF5);
    ScopeEntry *t = CTop(m);
    if (t && (t->type & (FUNCTION | FUNCTION_REF))) {
      // the function body opens
      FunctionRec *f = t->function;
      if (f)
        CConfirm(f, true);
      while (m->depth > 0) {
        if (CTop(m)->function == f)
          m->depth--; // the function that opens keeps its end
        else
          pop(m);
      }
      LangPush(m, 1, FUNCTION, f);
      LangPush(m, 1, BRACE, f);
      m->current = f;
      m->lineIndent = 0;
      m->lineStart = 0;
      clearCand();
      return;
    }
    value = CLevel(m);
    if (t && (t->type & 0xB70)) {
      if (t->value > 0)
        t->value--;
    } else
      value = CLevel(m) + 1;
    break;
  }
  case CASE:
    unwind(m, 0x80, 1);
    value = CLevel(m) + 1;
    break;
  case CONTINUATION:
    unwind(m, 0, 0xAF3);
    value = CLevel(m) + 1;
    break;
  case ELSE:
    unwind(m, 0x440, 0x81);
    value = CLevel(m) + 1;
    break;
  case PREPROC_COMMENT:
    keepCand = true;
    break;
  }
  if (!keepCand)
    clearCand();
  if (m->lineStart)
    m->lineIndent = CLevel(m);
  LangPush(m, value, type, m->current);
}

// Whether the parenthesis on top is a declarator's at the outer level or
// directly in braces: a name in it may name a function ("int (*getf(").
bool inDeclaratorParen(LangModule *m)
{
  return m->depth > 0 && (CTopType(m) & PAREN_DECLARATOR) &&
         (m->depth == 1 || kindOf(m->stack[m->depth - 2].type) == BRACE);
}

void closeParen(LangModule *m)
{
  // the declarator's parenthesis around a head closes: the function returns
  // a pointer to a function or an array, whose parameters or bounds follow
  // ("int (*getf(void))(int) {"); the head stands where the parenthesis did
  if (kindOf(CTopType(m)) == FUNCTION && m->depth >= 2 && (m->stack[m->depth - 2].type & PAREN_DECLARATOR)) {
    ScopeEntry head = m->stack[--m->depth];
    m->depth--;
    head.value = CLevel(m);
    LangPush(m, head.value, head.type, head.function);
    clearCand();
    followTop(m);
    return;
  }
  int bare = m->depth > 0 ? CTopType(m) & PAREN_BARE : 0;
  cs.macro.listCloses(openHeadList(m) != nullptr);
  unwind(m, PAREN, 0xAF1);
  if (bare && topIs(m, FUNCTION))
    CTop(m)->type |= HEAD_BARE;
  clearCand();
  followTop(m);
}

void closeComma(LangModule *m)
{
  unwind(m, 0, 0xAFB);
  followTop(m);
}

void closeBrace(LangModule *m)
{
  unwind(m, 0, BRACE);
  if (topIs(m, BRACE)) {
    m->depth--;
    ScopeEntry *t = CTop(m);
    if (t && (t->type & (FUNCTION | FUNCTION_REF))) {
      CSetEnd(t->function, m->lineNo);
      m->depth--;
    }
  }
  CAfterBlock(m, ENTRY_FLAGS, &cs.hold);
  clearCand();
  syncCurrent(m);
}

void closeStatement(LangModule *m)
{
  for (;;) {
    unwind(m, 0, 0x8CB);
    if (topIs(m, IF)) {
      CIfDone(m, IF_DONE, &cs.hold);
      break;
    }
    if (topIs(m, DO)) {
      m->depth--;
      continue;
    }
    // only an old-style definition declares its parameters after the list
    if (topIs(m, FUNCTION_TAIL) && closedHead(m) && !(closedHead(m)->type & HEAD_BARE)) {
      dropFunctionHeads(m);
      continue;
    }
    if (CStatementParen(m, PAREN, FOR, ENTRY_FLAGS)) {
      m->depth--;
      continue;
    }
    break;
  }
  clearCand();
  syncCurrent(m);
}

void afterToken(LangModule *m)
{
  if (!cs.hold && m->depth > 0) {
    ScopeEntry *t = CTop(m);
    if (kindOf(t->type) == FUNCTION) {
      int v = t->value + 1;
      if (LangPush(m, v, FUNCTION_TAIL, t->function) && m->lineStart)
        m->lineIndent = v;
    }
    if (topIs(m, IF_DONE)) {
      unwind(m, 0, 0x83);
      followTop(m);
    }
  }
  cs.hold = 0;
  m->lineStart = 0;
  cs.firstId[0] = '\0';
  cs.macro.next();
}

// "emit": the token with its indentation hint, then the after-token step.
void emitTok(LangModule *m, int len, int cls, int emphasis = 0)
{
  CEmit(m, len, cls, emphasis);
  afterToken(m);
}

void emitPlain(LangModule *m, int len, int cls)
{
  CEmit(m, len, cls, 0);
}

int endLine(LangModule *m, int endClass, int level)
{
  m->cur->moduleWord = (int)(CarriedNameId(cs.cand, (int)strlen(cs.cand)) |
                             (unsigned)(cs.inactive < InactiveMax ? cs.inactive : InactiveMax) << InactiveShift);
  CEndLine(m, endClass, level < 0 ? 0 : level);
  return 1;
}

int endOfLineRule(LangModule *m)
{
  switch (m->condition) {
  case StringCond:
    return endLine(m, TokenComment, m->lineIndent);
  case CommentCond:
    if (topIs(m, PREPROC_COMMENT))
      m->lineIndent = 0;
    return endLine(m, TokenComment, m->lineIndent);
  case PreprocCond:
    if (!cs.ppContinued) {
      m->condition = cs.ifZero ? InactiveCond : CodeCond;
      cs.inactive = 0;
    }
    m->lineIndent = 0;
    return endLine(m, TokenPreprocessor, 0);
  case InactiveCond:
    return endLine(m, TokenComment, m->lineIndent);
  default:
    return endLine(m, TokenText, m->lineIndent);
  }
}

constexpr const char *controlWords[] = {"if", "else", "while", "for", "do", "switch", nullptr};
const int controlScopes[] = {IF, ELSE, WHILE, FOR, DO, CONTINUATION};
constexpr const char *jumpWords[] = {"break", "continue", "sizeof", "asm", "goto", "return", nullptr};
constexpr const char *typeWords[] = {"inline", "global", "volatile", "signed", "unsigned", "register",
                                     "auto",   "const",  "double",   "float",  "char",     "void",
                                     "int",    "short",  "long",     "struct", "union",    "enum",
                                     nullptr};
constexpr const char *storageWords[] = {"static", "extern", "typedef", nullptr};
constexpr const char *labelWords[] = {"case", "default", nullptr};

// Which table a word of C comes from: the scopes and tokens it makes.
enum WordTable { NoWord, LabelWord, ControlWord, JumpWord, TypeWord, StorageWord };

// The words of all tables by first byte and length, with their table and
// place in it: a name is looked up once, and most names of a text are no
// word of C, which the lengths' bits say at once.
struct WordIndex {
  enum { PerByte = 6 };
  struct Entry {
    const char *text = nullptr;
    unsigned char length = 0, table = 0, index = 0;
  };
  unsigned short lengths[256];
  Entry entries[256][PerByte];
  constexpr WordIndex() : lengths(), entries()
  {
    const char *const *tables[] = {labelWords, controlWords, jumpWords, typeWords, storageWords};
    const int kinds[] = {LabelWord, ControlWord, JumpWord, TypeWord, StorageWord};
    for (int t = 0; t < 5; t++)
      for (int i = 0; tables[t][i]; i++) {
        const char *w = tables[t][i];
        int n = 0;
        while (w[n])
          n++;
        unsigned char c = (unsigned char)w[0];
        lengths[c] |= (unsigned short)(1u << n);
        int k = 0;
        while (entries[c][k].text)
          k++; // (a full row fails to compile: k runs past PerByte)
        entries[c][k] = {w, (unsigned char)n, (unsigned char)kinds[t], (unsigned char)i};
      }
  }
};
constexpr WordIndex wordIndex;

// The table of the word of `length` bytes at p (NoWord when it is a name);
// *index is its place in that table.
WordTable wordOf(const char *p, int length, int *index)
{
  unsigned char c = (unsigned char)p[0];
  if (length >= 16 || !(wordIndex.lengths[c] >> length & 1))
    return NoWord;
  for (const WordIndex::Entry &e : wordIndex.entries[c]) {
    if (!e.text)
      break;
    if (e.length == length && !memcmp(p, e.text, (size_t)length)) {
      *index = e.index;
      return (WordTable)e.table;
    }
  }
  return NoWord;
}

bool isUserKeyword(LangModule *m, const char *p, int w)
{
  return m->heap.userKeywords && is_user_keyword(&m->heap, p, w);
}

// A word of C (`table` and `index` from wordOf): its token and scopes.
int wordToken(LangModule *m, const char *p, int w, WordTable table, int index)
{
  switch (table) {
  case LabelWord:
    dropFunctionHeads(m);
    push(m, CASE);
    emitTok(m, w, TokenReservedWord, 1);
    return w;
  case ControlWord:
    dropFunctionHeads(m);
    push(m, controlScopes[index]);
    emitTok(m, w, TokenReservedWord);
    return w;
  case JumpWord:
    dropFunctionHeads(m);
    clearCand();
    emitTok(m, w, TokenReservedWord);
    return w;
  case TypeWord:
    // a type after a list of other than names: the head was a macro call
    if (ScopeEntry *h = closedHead(m); h && !(h->type & HEAD_BARE))
      dropFunctionHeads(m);
    CCountHeadWord(closedHead(m), p, w, HEAD_WORD, HEAD_WORDS);
    emitTok(m, w, TokenReservedWord | TokenPrototype);
    return w;
  case StorageWord:
    dropFunctionHeads(m);
    clearCand();
    emitTok(m, w, TokenReservedWord | TokenPrototype);
    return w;
  case NoWord:
    break;
  }
  return 0;
}

int identifierToken(LangModule *m, const char *p, int w)
{
  int index = 0;
  const WordTable table = wordOf(p, w, &index);
  // a keyword, C's or the user's, ends a head's list of bare names
  if (kindOf(CTopType(m)) == PAREN && (CTopType(m) & PAREN_BARE) && (table != NoWord || isUserKeyword(m, p, w)))
    endBareNames(m);
  if (table != NoWord)
    return wordToken(m, p, w, table, index);
  ScopeEntry *head = closedHead(m);
  if (((m->depth == 0 || topIs(m, BRACE) || head) && !CStackHas(m, PAREN)) || inDeclaratorParen(m))
    CopyName(cs.cand, NameRoom, p, w);
  cs.macro.name(p, w, NameRoom);
  CCountHeadWord(head, p, w, HEAD_WORD, HEAD_WORDS);
  if (isUserKeyword(m, p, w)) {
    clearCand();
    emitTok(m, w, TokenReservedWord);
    return w;
  }
  bool first = m->lineStart;
  emitTok(m, w, TokenText);
  if (first)
    CopyName(cs.firstId, FirstIdRoom, p, w);
  return w;
}

int codeToken(LangModule *m, const char *p, const char *end, bool nl)
{
  const int avail = (int)(end - p);
  const unsigned char c = (unsigned char)p[0];
  bool lineComment;
  if (int k = CCommentOpener(p, end, &lineComment)) {
    if (lineComment) {
      emitPlain(m, avail, TokenComment);
      LangRestIsComment(m, TokenComment, emitPlain);
      return avail;
    }
    if (m->condition == PreprocCond)
      push(m, PREPROC_COMMENT);
    m->condition = CommentCond;
    emitPlain(m, k, TokenComment);
    return k;
  }
  if (c == ' ' || c == '\t') {
    int k = ScanSpan(p, end, [](int x) { return x == ' ' || x == '\t'; });
    emitPlain(m, k, TokenWhiteSpace);
    return k;
  }
  if (!ScanIsAlpha(c) && c != ',' && c != ')')
    endBareNames(m);
  if (c == '%') {
    int k = 0;
    if (m->bol && avail >= 2 && (p[1] == '%' || p[1] == '{' || p[1] == '}'))
      k = 2;
    else if (m->bol && avail >= 2 && ScanIsAlpha((unsigned char)p[1]))
      k = 1 + ScanSpan(p + 1, end, ScanIsAlnum);
    else if (avail >= 5 && !memcmp(p, "%prec", 5))
      k = 5;
    if (k) {
      emitPlain(m, k, TokenPreprocessor);
      return k;
    }
  }
  if (c == '#' && m->lineStart)
    cs.ifZero = ifZeroLine(p, end);
  if (int k = CHashAndQuotes(m, p, end, TokenText, [m](int n, int cls) { emitTok(m, n, cls); }))
    return k;
  if (ScanIsAlpha(c))
    return identifierToken(m, p, ScanSpan(p, end, ScanIsAlnum));
  if (ScanIsDigit(c)) {
    int k = ScanSpan(p, end, ScanIsDigit);
    emitTok(m, k, TokenText);
    return k;
  }
  switch (c) {
  case '(': {
    if (listOpensWithValue(p + 1, end))
      clearCand(); // "M(1, 2)", "__attribute__ ((x))": a macro's arguments, no parameters
    // "(*": a pointer declarator's parenthesis
    const char *q = p + 1;
    while (q < end && (*q == ' ' || *q == '\t'))
      q++;
    cs.declaratorParen = q < end && *q == '*';
    // where a declaration begins, outside function bodies, a function's name
    // may stand in it
    const bool outer = cs.declaratorParen && (m->depth == 0 || topIs(m, BRACE)) && !CStackHas(m, FUNCTION | FUNCTION_TAIL);
    push(m, PAREN);
    if (outer && (m->depth == 1 || kindOf(m->stack[m->depth - 2].type) == BRACE))
      CTop(m)->type |= PAREN_DECLARATOR;
    cs.declaratorParen = false;
    emitTok(m, 1, TokenSpecialChars | TokenPrototype);
    return 1;
  }
  case ')':
    closeParen(m);
    if (topIs(m, FUNCTION))
      cs.hold = 1;
    emitTok(m, 1, TokenSpecialChars | TokenPrototype);
    return 1;
  case '{':
    push(m, BRACE);
    emitTok(m, 1, TokenSpecialChars, 1);
    return 1;
  case '}':
    closeBrace(m);
    emitTok(m, 1, TokenSpecialChars, 1);
    return 1;
  case ';':
    closeStatement(m);
    emitTok(m, 1, TokenSpecialChars);
    return 1;
  case ',':
    clearCand();
    closeComma(m);
    emitTok(m, 1, TokenSpecialChars | TokenPrototype);
    return 1;
  case ':': {
    clearCand();
    dropFunctionHeads(m);
    int b = ScanSpan(p + 1, end, [](int x) { return x == ' ' || x == '\t'; });
    if (1 + b == avail && nl) {
      if (cs.firstId[0] && (m->depth == 0 || topIs(m, BRACE) || topIs(m, CASE)) && m->lineIndent > 0)
        m->lineIndent--;
      emitTok(m, 1, TokenSpecialChars);
    } else
      emitTok(m, 1, TokenSpecialChars | TokenPrototype);
    return 1;
  }
  default:
    break;
  }
  if (avail >= 2) {
    static const char *const pairs[] = {"!=", "<=", "==", ">=", "->", "--", "++"};
    for (const char *s : pairs)
      if (p[0] == s[0] && p[1] == s[1]) {
        clearCand();
        dropFunctionHeads(m);
        emitTok(m, 2, TokenSpecialChars);
        return 2;
      }
  }
  if (CIsAssignment(p, avail)) {
    int k = p[0] == '=' ? 1 : 2;
    clearCand();
    dropFunctionHeads(m);
    push(m, CONTINUATION);
    emitTok(m, k, TokenSpecialChars);
    return k;
  }
  if (strchr("!%'+-.?^`/<>|~", c) && c) {
    clearCand();
    dropFunctionHeads(m);
    emitTok(m, 1, TokenSpecialChars);
    return 1;
  }
  if (c == '&' || c == '*' || c == '[' || c == ']') {
    emitTok(m, 1, TokenSpecialChars | TokenPrototype);
    return 1;
  }
  emitTok(m, 1, TokenText);
  return 1;
}

int stringToken(LangModule *m, const char *p, const char *end, bool nl)
{
  return CStringToken(m, p, end, nl, CodeCond, [m] { emitTok(m, 1, TokenSpecialChars); });
}

int commentToken(LangModule *m, const char *p, const char *end)
{
  bool closes;
  int k = ScanCommentBody(p, end, &closes);
  if (closes && topIs(m, PREPROC_COMMENT)) {
    m->depth--;
    m->condition = PreprocCond;
  } else if (closes) {
    m->condition = CodeCond;
  }
  emitPlain(m, k, TokenComment);
  return k;
}

int preprocToken(LangModule *m, const char *p, const char *end, bool nl)
{
  bool lineComment;
  int k = CCommentOpener(p, end, &lineComment);
  if (k && !lineComment) {
    push(m, PREPROC_COMMENT);
    m->condition = CommentCond;
    emitPlain(m, k, TokenComment);
    return k;
  }
  return CPreprocText(m, p, end, nl, &cs.ppContinued);
}

// The lines of a branch the preprocessor leaves out, each a comment: an
// "#if" in it opens a branch of its own, and the "#else", "#elif" or
// "#endif" of the branch brings the code back (its line a preprocessor
// line, scanned as code: the length returned is then 0).
[[gnu::noinline]] int inactiveToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  if (m->bol) {
    const char *h = p + ScanSpan(p, end, [](int x) { return x == ' ' || x == '\t'; });
    if (directiveIs(h, end, "if") || directiveIs(h, end, "ifdef") || directiveIs(h, end, "ifndef")) {
      cs.inactive++;
    } else if (directiveIs(h, end, "endif") && cs.inactive > 0) {
      cs.inactive--;
    } else if (cs.inactive == 0 && (directiveIs(h, end, "else") || directiveIs(h, end, "elif") || directiveIs(h, end, "endif"))) {
      m->condition = CodeCond;
      return 0;
    }
  }
  emitPlain(m, avail, TokenComment);
  LangRestIsComment(m, TokenComment, emitPlain);
  return avail;
}

int C_Lex(LangModule *m)
{
  return LangScanLine(m, [m](const char *p, const char *end, bool nl) -> int {
    if (int len = CConflictLine(m, p, end))
      return len;
    switch (m->condition) {
    case StringCond:
      return stringToken(m, p, end, nl);
    case CommentCond:
      return commentToken(m, p, end);
    case PreprocCond:
      return preprocToken(m, p, end, nl);
    case InactiveCond:
      if (int k = inactiveToken(m, p, end))
        return k;
      [[fallthrough]];
    default:
      m->condition = CodeCond;
      return codeToken(m, p, end, nl);
    }
  }, [m] { return endOfLineRule(m); });
}

// Marks the heads not yet followed by a body as unconfirmed again: the
// body's brace confirms them when it is scanned.
void unconfirmOpenHeads(LangModule *m)
{
  for (int i = m->depth - 1; i >= 0; i--)
    if (kindOf(m->stack[i].type) == FUNCTION && m->stack[i].function) {
      if (i + 1 < m->depth && m->stack[i + 1].type == BRACE)
        break;
      CConfirm(m->stack[i].function, false);
    }
}

void cBeginLine(LangModule *m)
{
  m->lineIndent = CLevel(m);
  m->lineStart = 1;
  cs.hold = 0;
  cs.firstId[0] = '\0';
  cs.ppContinued = 0;
  cs.ifZero = 0;
  cs.macro.beginLine();
  unsigned w = (unsigned)m->cur->moduleWord;
  cs.inactive = (int)(w >> InactiveShift);
  w &= CARRIED_NAME_MASK;
  const char *name = w ? CarriedNameText(w) : "";
  CopyName(cs.cand, NameRoom, name, (int)strlen(name));
  unconfirmOpenHeads(m);
}

// At the end of the text, functions whose body never closed have no end.
void cCloseScan(LangModule *m) { CCloseOpenRecords(m, FunctionEntries); }

LANG_COMMON_SLOTS(C, cm, cHooks)

// Equal when depth, start condition, pending name and every entry match,
// and the innermost function is not a head still waiting for its body.
int C_CompareState(void *state)
{
  const ParserState *s = (const ParserState *)state;
  if (!s)
    return 1;
  if (!LangCompareState(LANG_BIND(cm, cHooks), state))
    return 0;
  FunctionRec *f = cm.depth > 0 ? cm.stack[cm.depth - 1].function : nullptr;
  return !f || CConfirmed(f);
}

// The innermost function whose body has begun.
char *C_LineInfo(void *state, int *start, int *end, int *type)
{
  static char empty[1];
  const ParserState *s = (const ParserState *)state;
  if (!s || s->depth <= 0)
    return empty;
  for (int i = s->depth - 1; i >= 0; i--) {
    FunctionRec *f = s->entries[i].function;
    if (!f)
      return empty;
    if (CConfirmed(f) && f->name) {
      *start = f->start;
      *end = f->end;
      *type = f->type;
      return f->name;
    }
  }
  return empty;
}

} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription C_parser_description;
BREV_EXPORT extern const ParserDescription C_like_parser_description;
const ParserDescription C_parser_description = {
  "C",         "C",         C_InitParser, C_DestroyParser, &CFeatures,  C_LineInfo,
  C_FreeState, C_CompareState, C_NoOp,    nullptr,         C_Outlining, C_SwitchParser,
};
const ParserDescription C_like_parser_description = {
  "C-like",    "C (Smart indentation)", C_InitParser, C_DestroyParser, &CLikeFeatures, C_LineInfo,
  C_FreeState, C_CompareState,          C_NoOp,       nullptr,         C_Outlining,    C_SwitchParser,
};
}
