// JavaScript: scanner with regular expressions after "(", indentation from
// a statement-aware scope stack that also ends statements at line breaks,
// and a record per named function.
#include "lang_slots.h"
#include "services.h"
#include "template.h"

#include <string.h>

namespace {

// The condition is kept in m->condition and can outlast a line: a block comment runs on until it
// closes, and a string runs on after a trailing backslash.
enum {
  CodeCond = 0,
  SingleCond = 1,   // '...'
  DoubleCond = 2,   // "..."
  CommentCond = 3,
  NameCond = 4,     // after "function"
  RegexCond = 5
};

// Each scope has a bit of its own, so a mask can name the set of scopes at which unwinding stops.
// ConditionSeen shares the type field: mask tests still match with it set, but a comparison with
// == has to go through base() to ignore it.
enum {
  FunctionScope = 1,
  Brace = 2,
  Paren = 4,
  ForScope = 8,
  WhileScope = 16,
  IfScope = 32,
  SwitchScope = 64,
  CaseScope = 128,
  Continuation = 256,
  ElseScope = 512,
  IfDone = 1024,
  WithScope = 2048,
  DoScope = 4096,
  ConditionSeen = 8192, // or-ed into for, while and if
  // The end of a statement unwinds to one of these and keeps it; loops, "else", "with", "do" and
  // continuations above it are dropped on the way.
  ClosingBarrier = CaseScope | IfScope | Paren | Brace | FunctionScope,
  // The entries a new statement or brace may nest in. Paren, SwitchScope and Continuation are left
  // out, so those lying above the nearest barrier are dropped.
  StatementBarrier = DoScope | WithScope | ElseScope | CaseScope | IfScope | WhileScope | ForScope | Brace,
  BraceStatements = DoScope | WithScope | ElseScope | IfScope | WhileScope | ForScope,
};

enum { NameRoom = 256 }; // 255 characters and the NUL

// The keywords of rules 7 to 49, sorted: what each does (a statement
// keyword, the scope it opens); the plain ones are only coloured
// ("function" is one when no name follows).
enum WordKind { PlainWord, FunctionWord, ThisWord, VarWord, ReturnWord, LiteralWord, JumpWord, StatementWord };

struct Keyword {
  const char *word;
  WordKind kind;
  int type;
};

constexpr Keyword keywords[] = {
  {"abstract", PlainWord, 0}, {"boolean", PlainWord, 0}, {"break", JumpWord, 0}, {"byte", PlainWord, 0},
  {"case", StatementWord, CaseScope}, {"catch", PlainWord, 0}, {"char", PlainWord, 0},
  {"class", PlainWord, 0}, {"const", PlainWord, 0}, {"continue", JumpWord, 0}, {"debugger", PlainWord, 0},
  {"default", StatementWord, CaseScope}, {"delete", PlainWord, 0}, {"do", StatementWord, DoScope},
  {"double", PlainWord, 0}, {"else", StatementWord, ElseScope}, {"enum", PlainWord, 0},
  {"export", PlainWord, 0}, {"extends", PlainWord, 0}, {"false", LiteralWord, 0}, {"final", PlainWord, 0},
  {"finally", PlainWord, 0}, {"float", PlainWord, 0}, {"for", StatementWord, ForScope},
  {"function", FunctionWord, 0}, {"goto", PlainWord, 0}, {"if", StatementWord, IfScope},
  {"implements", PlainWord, 0}, {"import", PlainWord, 0}, {"in", PlainWord, 0}, {"instanceof", PlainWord, 0},
  {"int", PlainWord, 0}, {"interface", PlainWord, 0}, {"long", PlainWord, 0}, {"native", PlainWord, 0},
  {"new", PlainWord, 0}, {"null", LiteralWord, 0}, {"package", PlainWord, 0}, {"private", PlainWord, 0},
  {"protected", PlainWord, 0}, {"public", PlainWord, 0}, {"return", ReturnWord, 0}, {"short", PlainWord, 0},
  {"static", PlainWord, 0}, {"super", PlainWord, 0}, {"switch", StatementWord, SwitchScope},
  {"synchronized", PlainWord, 0}, {"this", ThisWord, 0}, {"throw", PlainWord, 0}, {"throws", PlainWord, 0},
  {"transient", PlainWord, 0}, {"true", LiteralWord, 0}, {"try", PlainWord, 0}, {"typeof", PlainWord, 0},
  {"undefined", PlainWord, 0}, {"var", VarWord, 0}, {"void", PlainWord, 0}, {"volatile", PlainWord, 0},
  {"while", StatementWord, WhileScope}, {"with", StatementWord, WithScope}
};

// The lengths of the keywords by first byte (bit n: one of n bytes), so
// that most names are passed over without a look-up.
struct KeywordShapes {
  unsigned lengths[256];
  constexpr KeywordShapes() : lengths()
  {
    for (const Keyword &k : keywords) {
      int n = 0;
      while (k.word[n])
        n++;
      // For 'd' the words debugger, default, delete, do and double set bits 8, 7, 6 and 2, which
      // makes 452. The name "data" finds bit 4 clear and skips the look-up; "dd" passes and is
      // looked up in vain.
      lengths[(unsigned char)k.word[0]] |= 1u << n;
    }
  }
  constexpr bool mayBeKeyword(const char *p, int n) const
  {
    // The length test comes first because shifting a 32-bit value by 32 or more is undefined. The
    // first byte is read, so n must be at least 1.
    return n < 32 && (lengths[(unsigned char)p[0]] & 1u << n);
  }
};
constexpr KeywordShapes keywordShapes;

int js_Lex(LangModule *m);
void jsBeginLine(LangModule *m);
void jsCloseScan(LangModule *m);

const LangHooks jsHooks = {
  FunctionScope,
  LANG_STACK_MAX,
  CodeCond,
  js_Lex,
  jsBeginLine,
  jsCloseScan,
  1, // exact compare
  0,
  0,
};

LangModule js;
// Set to 1 by a token that itself finishes an "if", so that afterToken leaves the IfDone entry in
// place for that one token.
int skipCount;
int statementEnd; // the last code token can end an expression statement

int base(int type) { return type & ~ConditionSeen; }
int topBase(const LangModule *m) { return base(LangTopKind(m)); }

// Runs after a code token is emitted. A waiting IfDone is dropped here unless the token was
// "else", for which push has already replaced the entry. Comments and blanks do not come through
// here, so they may stand between "}" and "else".
void afterToken(LangModule *m)
{
  if (skipCount == 0 && m->depth > 0 && LangTopKind(m) == IfDone) {
    LangUnwind(m, 0, CaseScope | Brace);
    LangIndentToTop(m);
  }
  skipCount = 0;
  m->lineStart = 0;
}

// An "if" whose statement ended waits for a possible "else".
void finishIf(LangModule *m, bool lower)
{
  if (topBase(m) == IfScope) {
    LangTop(m)->type = IfDone;
    // An "if" pushed on level 0 holds 1 for its body; back at 0, it puts a following "else" on the
    // level of the "if".
    if (lower)
      LangTop(m)->value--;
  }
}

// Called before a word that may start a statement. Unlike closeStatement it leaves skipCount
// alone, so an "if" finished here waits only until the afterToken of that same word, unless push
// removes the entry first.
void closing(LangModule *m, bool ended)
{
  if (ended) {
    LangUnwind(m, 0, ClosingBarrier);
    finishIf(m, true);
  }
  LangIndentToTop(m);
}

// Opens a scope in two steps: unwind to the entry it nests in, then add an entry whose value is
// its indentation level, mostly one more than the entry below. On level 0, "if" gets 1 and its "("
// gets 2.
void push(LangModule *m, int type, const char *name = nullptr, int nameLength = 0)
{
  // Another scope than "else" ends the wait of a finished "if". Everything down to the nearest
  // case or brace goes, outer statements included, since they ended with it.
  if (type != ElseScope && LangTopKind(m) == IfDone) {
    LangUnwind(m, 0, CaseScope | Brace);
    m->lineIndent = LangTopValue(m);
  }
  switch (type) {
  case IfScope:
  case ForScope:
  case WhileScope:
  case SwitchScope:
  case WithScope:
  case DoScope:
    LangUnwind(m, 0, StatementBarrier);
    LangPushHere(m, LangTopValue(m) + 1, type);
    return;
  case Paren:
    LangPushHere(m, LangTopValue(m) + 1, type);
    return;
  case FunctionScope: {
    // A named function nests in the nearest brace, so parentheses, continuations and statements
    // opened above that brace are dropped.
    LangUnwind(m, 0, Brace);
    FunctionRec *f = LangBeginFunction(m);
    m->current = f;
    f->scanner = 0; // not closed by this pass yet
    SetFunctionRange(f, m->lineNo, 0);
    char buf[NameRoom];
    SetFunctionName(f, LangCopyName(buf, sizeof buf, name, nameLength));
    LangAppendBegun(m, FunctionScope, f);
    m->lineIndent = LangTopValue(m);
    // The function takes the value of its surroundings without a step, because its brace adds one:
    // on level 0 the function holds 0 and its body 1.
    LangPushHere(m, LangTopValue(m), type);
    return;
  }
  case Brace: {
    LangUnwind(m, 0, StatementBarrier | FunctionScope);
    int value;
    // After "if (a)" on level 0 the "if" holds 1. The brace takes that 1 and the "if" falls to 0,
    // so the body stands at 1 and the closing brace, which uncovers the "if", at 0. Other braces,
    // such as a function body, go one deeper than the top entry.
    if (m->depth > 0 && (LangTop(m)->type & BraceStatements)) {
      value = LangTop(m)->value;
      LangTop(m)->value--;
    } else {
      value = LangTopValue(m) + 1;
    }
    LangPushHere(m, value, type);
    return;
  }
  case CaseScope:
    // A label ends the case before it, so labels do not nest: with the brace of the switch at 1,
    // the second case gets 2 just like the first.
    LangUnwind(m, CaseScope, SwitchScope | Brace);
    LangPushHere(m, LangTopValue(m) + 1, type);
    return;
  case ElseScope:
    // Unwinding through IfDone removes the "if" this "else" answers. An outer "if" that is still
    // open stays below and can be finished after the body of the "else".
    LangUnwind(m, IfDone | IfScope, CaseScope | Brace);
    LangPushHere(m, LangTopValue(m) + 1, type);
    return;
  case Continuation:
    // In "a = b = c" the second "=" finds the entry of the first and adds none, so the statement
    // is indented by one step and not two.
    if (LangTopKind(m) != Continuation)
      LangPushHere(m, LangTopValue(m) + 1, type);
    return;
  }
}

void closeBrace(LangModule *m)
{
  LangUnwind(m, Brace, 0);
  // The brace was the body of these statements, so they end with it. In "if (a) while (b) {}" the
  // "while" goes here, and the "if" below it is finished next.
  while (m->depth > 0 && (LangTop(m)->type & (DoScope | WithScope | ElseScope | WhileScope | ForScope)))
    m->depth--;
  if (topBase(m) == IfScope) {
    LangTop(m)->type = IfDone;
    // The "}" has yet to pass afterToken, which would otherwise drop the entry before an "else"
    // could be read.
    skipCount = 1;
  }
  if (LangTopKind(m) == FunctionScope) {
    FunctionRec *f = LangTop(m)->function;
    // jsCloseScan takes a nonzero value as the sign that this pass saw the body close, and leaves
    // the end line alone.
    if (f)
      f->scanner = 1;
    // The entry has to leave the stack before LangEndFunction is called, which sets no end line
    // while the stack still holds the record.
    m->depth--;
    LangEndFunction(m, f);
    m->current = m->depth > 0 ? LangTop(m)->function : nullptr;
  }
  LangIndentToTop(m);
}

void closeParen(LangModule *m)
{
  // The barriers keep an unmatched ")" from removing the statement, brace or function around it. A
  // continuation opened inside the parentheses goes with them.
  LangUnwind(m, Paren, StatementBarrier | SwitchScope | FunctionScope);
  LangIndentToTop(m);
}

// Ends a statement at ";" or where a name follows a token that can end one. It loops because
// removing an entry may uncover another that ends as well.
void closeStatement(LangModule *m)
{
  for (;;) {
    LangUnwind(m, 0, ClosingBarrier);
    if (topBase(m) == IfScope) {
      finishIf(m, true);
      skipCount = 1;
    }
    // The semicolons in "for (i = 0; i < n; i++)" must not end the header, so a Paren lying on
    // ForScope stays. The depth test keeps the index of the entry below in range.
    if (m->depth >= 2 && LangTopKind(m) == Paren && base(m->stack[m->depth - 2].type) != ForScope) {
      m->depth--;
      continue;
    }
    // The record keeps scanner at 0, so jsCloseScan clears its end line.
    if (LangTopKind(m) == FunctionScope) {
      m->depth--; // a function without body
      m->current = m->depth > 0 ? LangTop(m)->function : nullptr;
      continue;
    }
    break;
  }
  LangIndentToTop(m);
}

int endLine(LangModule *m, int cls)
{
  // Saved with the line and read back by jsBeginLine, so that the first word of the next line can
  // tell whether the statement above it is complete.
  m->cur->moduleWord = statementEnd;
  LangEndLine(m, cls, m->lineIndent);
  return -1;
}

bool isBlankTab(int c) { return c == ' ' || c == '\t'; }

bool isSpecial(int c)
{
  static constexpr ScanByteSet specials("!%&*+,-./:<>?@[^`|~");
  return specials(c);
}

// Length of an assignment operator at p (rules 90 to 93), 0 when none:
// ">>>=", "<<=", ">>=", or one of "%&*+-/^|" and "=".
int assignment(const char *p, const char *end)
{
  const long avail = end - p;
  if (avail < 2)
    return 0;
  switch (p[0]) {
  case '>':
    if (avail >= 4 && p[1] == '>' && p[2] == '>' && p[3] == '=')
      return 4;
    // For ">=" this gives 0, and codeToken then takes it as a comparison, which opens no
    // continuation.
    return avail >= 3 && p[1] == '>' && p[2] == '=' ? 3 : 0;
  case '<':
    return avail >= 3 && p[1] == '<' && p[2] == '=' ? 3 : 0;
  case '%':
  case '&':
  case '*':
  case '+':
  case '-':
  case '/':
  case '^':
  case '|':
    return p[1] == '=' ? 2 : 0;
  default:
    return 0;
  }
}

// Emits a keyword span and runs the after-token step; `ends` is the
// statement-end flag afterwards.
int keyword(LangModule *m, int len, int extra, int ends)
{
  LangEmitExtra(m, len, TokenReservedWord, extra);
  afterToken(m);
  statementEnd = ends;
  return len;
}

int wordToken(LangModule *m, const char *p, const char *end, int w)
{
  const int avail = (int)(end - p);
  const Keyword *k = keywordShapes.mayBeKeyword(p, w) ? LangFindKeyword<keywords>(p, w, false) : nullptr;
  if (!k)
    return -1;
  switch (k->kind) {
  case FunctionWord: {
    // The name has to follow on the same line after at least one blank. "function (" stays a plain
    // keyword without record or function scope, and its brace is handled like an ordinary one.
    int b = ScanSpan(p + w, end, isBlankTab);
    if (b > 0 && w + b < avail && ScanIsAlpha((unsigned char)p[w + b])) {
      m->condition = NameCond;
      return keyword(m, w, 0, 0);
    }
    break; // a plain keyword
  }
  case ThisWord:
    closing(m, statementEnd);
    return keyword(m, w, 0, 1);
  case VarWord:
    // "var" starts a statement whatever came before it. In "for (var i" the unwinding stops at the
    // Paren, so the header stays open.
    closing(m, true);
    return keyword(m, w, 0, 0);
  case ReturnWord:
    closing(m, statementEnd);
    push(m, Continuation);
    return keyword(m, w, 0, 0);
  case LiteralWord:
    LangUnwind(m, 0, ClosingBarrier);
    finishIf(m, true);
    return keyword(m, w, 0, 0);
  case JumpWord:
    closing(m, statementEnd);
    return keyword(m, w, 0, 0);
  case StatementWord:
    // The old statement is closed before push, which computes the new value from the entry then on
    // top.
    closing(m, statementEnd);
    push(m, k->type);
    return keyword(m, w, k->type == CaseScope ? 1 : 0, 0);
  case PlainWord:
    break;
  }
  return keyword(m, w, 0, 0);
}

// "$", a number or an identifier that is not a keyword.
int nameToken(LangModule *m, const char *p, int len)
{
  // Built-in words have been taken by wordToken before this. A user keyword neither closes the
  // statement before it nor counts as the end of one.
  if (m->heap.userKeywords && is_user_keyword(&m->heap, p, len)) {
    LangEmitExtra(m, len, TokenReservedWord, 0);
    afterToken(m);
    statementEnd = 0;
    return len;
  }
  // Two operands in a row cannot belong to one expression. With "a = b" on one line and "c" on the
  // next, b leaves the flag set and c closes the assignment. The line break itself is not tested.
  if (statementEnd)
    closeStatement(m);
  LangEmitExtra(m, len, TokenText, 0);
  afterToken(m);
  statementEnd = 1;
  return len;
}

int special(LangModule *m, int len, int extra, int ends)
{
  LangEmitExtra(m, len, TokenSpecialChars, extra);
  afterToken(m);
  statementEnd = ends;
  return len;
}

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  int blanks = 0;
  // Blanks before a comment become part of its token, so they are looked past first. Comments
  // leave statementEnd as it is, and a statement can still end at the line break after one.
  if (isBlankTab(c) || c == '/') {
    blanks = isBlankTab(c) ? ScanSpan(p, end, isBlankTab) : 0;
    if (blanks + 1 < avail && p[blanks] == '/' && p[blanks + 1] == '/') {
      LangEmitExtra(m, avail, TokenComment, 0);
      return avail;
    }
    if (blanks + 1 < avail && p[blanks] == '/' && p[blanks + 1] == '*') {
      m->condition = CommentCond;
      LangEmitExtra(m, blanks + 2, TokenComment, 0);
      return blanks + 2;
    }
  }
  if (ScanIsAlpha(c)) {
    int w = ScanSpan(p, end, ScanIsAlnum);
    int n = wordToken(m, p, end, w);
    return n >= 0 ? n : nameToken(m, p, w);
  }
  if (ScanIsDigit(c))
    return nameToken(m, p, ScanSpan(p, end, ScanIsDigit));
  if (c == '$')
    return nameToken(m, p, 1);
  if (c == '(') {
    // A "/" opens a regular expression here, after "(" and optional blanks; other slashes that
    // start no comment are operators. The "(" and the blanks form one span and the "/" starts the
    // next, so "( /" returns 3.
    int b = ScanSpan(p + 1, end, isBlankTab);
    if (1 + b < avail && p[1 + b] == '/') {
      push(m, Paren);
      m->condition = RegexCond;
      LangEmitExtra(m, 1 + b, TokenSpecialChars, 0);
      LangEmitExtra(m, 1, TokenStringConstant, 0);
      return 2 + b;
    }
    push(m, Paren);
    return special(m, 1, 0, 0);
  }
  if (c == '\'' || c == '"') {
    m->condition = c == '\'' ? SingleCond : DoubleCond;
    LangEmitExtra(m, 1, TokenStringConstant, 0);
    m->lineStart = 0;
    statementEnd = 1;
    return 1;
  }
  switch (c) {
  case ']':
    return special(m, 1, 0, 1);
  case '{':
    push(m, Brace);
    return special(m, 1, 1, 0);
  case '}':
    closeBrace(m);
    return special(m, 1, 1, 0);
  case ')': {
    closeParen(m);
    special(m, 1, 0, 1);
    int t = LangTopKind(m);
    // This exact comparison fails once ConditionSeen is set. In "if (a) f()" the first ")" closes
    // the condition and clears statementEnd, so f does not end the statement. The second ")"
    // leaves it at 1, so a name on the next line does.
    if ((t == ForScope || t == WhileScope || t == IfScope)) {
      LangTop(m)->type |= ConditionSeen;
      statementEnd = 0;
    }
    return 1;
  }
  case ';':
    closeStatement(m);
    return special(m, 1, 0, 0);
  case ' ':
  case '\t':
    // each blank is a token of its own; no comment follows these
    for (int i = 0; i < blanks; i++)
      LangEmitExtra(m, 1, TokenWhiteSpace, 0);
    return blanks;
  }
  if (int n = assignment(p, end)) {
    push(m, Continuation);
    return special(m, n, 0, 0);
  }
  // Has to come before the single "=", or "a == b" would open a continuation.
  if ((c == '!' || c == '<' || c == '=' || c == '>') && avail > 1 && p[1] == '=')
    return special(m, avail > 2 && p[2] == '=' ? 3 : 2, 0, 0);
  if (c == '=') {
    push(m, Continuation);
    return special(m, 1, 0, 0);
  }
  if (isSpecial(c))
    return special(m, 1, 0, 0);
  LangEmitExtra(m, 1, TokenText, 0);
  afterToken(m);
  statementEnd = 0;
  return 1;
}

int stringToken(LangModule *m, const char *p, const char *end, bool nl)
{
  const int avail = (int)(end - p);
  const char q = m->condition == SingleCond ? '\'' : '"';
  int len = 1, cls = TokenStringConstant;
  if (p[0] == '\\') {
    int b = ScanSpan(p + 1, end, isBlankTab);
    // The line is ended here with the string condition kept; the line end in js_Lex would put it
    // back to CodeCond.
    if (1 + b == avail && nl) {
      // the string goes on in the next line
      LangEmitExtra(m, avail, TokenStringConstant, 0);
      endLine(m, TokenStringConstant);
      return -1;
    }
    // The backslash takes the next byte along, so an escaped quote does not close the string.
    if (avail > 1)
      len = 2;
    else
      cls = TokenText; // a lone backslash
  } else if (p[0] == q) {
    m->condition = CodeCond;
  } else {
    len = ScanSpan(p, end, [q](int ch) { return ch != q && ch != '\\'; });
  }
  LangEmitExtra(m, len, cls, 0);
  if (cls == TokenText) {
    afterToken(m);
    statementEnd = 0;
  } else {
    m->lineStart = 0;
    statementEnd = 1;
  }
  return len;
}

int token(LangModule *m, const char *p, const char *end, bool nl)
{
  const int avail = (int)(end - p);
  switch (m->condition) {
  case CommentCond: {
    bool closes;
    int n = ScanCommentBody(p, end, &closes);
    if (closes)
      m->condition = CodeCond;
    LangEmitExtra(m, n, TokenComment, 0);
    return n;
  }
  case SingleCond:
  case DoubleCond:
    return stringToken(m, p, end, nl);
  // Goes on byte by byte until an unescaped "/"; a backslash and the byte after it are taken
  // together, so "\/" does not end the expression.
  case RegexCond: {
    int n = 1;
    if (p[0] == '/')
      m->condition = CodeCond;
    else if (p[0] == '\\' && avail > 1)
      n = 2;
    LangEmitExtra(m, n, TokenStringConstant, 0);
    m->lineStart = 0;
    statementEnd = 1;
    return n;
  }
  case NameCond: {
    if (isBlankTab((unsigned char)p[0])) {
      int n = ScanSpan(p, end, isBlankTab);
      LangEmitExtra(m, n, TokenWhiteSpace, 0);
      return n;
    }
    if (ScanIsAlpha((unsigned char)p[0])) {
      int n = ScanSpan(p, end, ScanIsAlnum);
      push(m, FunctionScope, p, n);
      m->condition = CodeCond;
      LangEmitExtra(m, n, TokenText, 0);
      afterToken(m);
      statementEnd = 0;
      return n;
    }
    LangEmitExtra(m, 1, TokenText, 0);
    afterToken(m);
    statementEnd = 0;
    return 1;
  }
  default:
    m->condition = CodeCond;
    return codeToken(m, p, end);
  }
}

int js_Lex(LangModule *m)
{
  return LangScanLine(
    m, [m](const char *p, const char *end, bool nl) { return token(m, p, end, nl); },
    [m]() {
      switch (m->condition) {
      case CommentCond:
        endLine(m, TokenComment);
        break;
      case SingleCond:
      case DoubleCond:
      case RegexCond:
        // An unclosed string or regular expression ends with its line, so a stray quote does not
        // colour the lines below as text constants.
        m->condition = CodeCond;
        endLine(m, TokenText);
        break;
      default:
        endLine(m, TokenText);
        break;
      }
      return 1;
    });
}

void jsBeginLine(LangModule *m)
{
  // the lines change the state stored with the line being scanned through
  // LangAppendToPrevious alone (LangAppendBegun: a function's head), so a
  // line whose scopes equal those of a line shortly before takes that
  // line's state at once (deep stacks are then neither compared twice nor
  // counted again)
  m->shareEarly = 1;
  statementEnd = m->cur->moduleWord;
  m->lineStart = 1;
  skipCount = 0;
  // Blanks at the start of a continued string line belong to the string, so no scope indentation
  // applies there.
  m->lineIndent = m->condition == SingleCond || m->condition == DoubleCond ? 0 : LangTopValue(m);
}

// A function begun again in this pass keeps the end an earlier pass gave
// it while its body may still close below the last scanned line; one that
// this pass ended without body, or that stays open at the end of the
// text, has none.
void jsCloseScan(LangModule *m)
{
  LangReopenAtEnd(m);
  for (FunctionRec *f = m->heap.usedList; f; f = f->next) {
    // Records of other passes are left untouched, as are functions that closeBrace ended in this
    // one.
    if (f->pass != m->pass || f->scanner)
      continue;
    bool open = false;
    // When the scan reached the end of the text, stoppedEarly is 0, the loop does not run and no
    // function counts as open.
    for (int i = 0; i < m->depth && !open && m->stoppedEarly; i++)
      open = m->stack[i].function == f;
    if (!open)
      f->end = 0;
  }
}

LANG_SLOT_PROCEDURES(js, js, jsHooks)

} // namespace

extern "C" {
// A const object at namespace scope has internal linkage in C++ unless an extern declaration
// precedes it.
BREV_EXPORT extern const ParserDescription js_parser_description;
const ParserDescription js_parser_description = {
  "js",
  "JavaScript",
  js_InitParser,
  js_DestroyParser,
  LangFeaturesFor("js"),
  js_LineInfo,
  js_FreeState,
  js_CompareState,
  js_NoOp,
  nullptr,
  js_Outlining,
  js_SwitchParser,
};
}
