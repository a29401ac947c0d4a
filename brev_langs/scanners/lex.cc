// Lex and flex sources: definitions, rules with their C actions,
// code blocks and the user code section (C, with function records).
#include "cfamily.h"
#include "../services.h"

#include <string.h>

namespace {

// Splits Lex and flex text into classed tokens line by line and works out each line's indentation
// and the C functions in the user code section. LangScanLine hands the text to the token routine
// picked by m->condition, which emits one token and returns its length. The stack's bottom entry
// tells the section; entries above it follow C nesting in actions and code blocks, and in user
// code the stack starts empty. ls holds the candidate function name and line details; endLine
// packs what must outlive a line into moduleWord and lexBeginLine unpacks it.
enum {
  CodeCond = 1,
  StringCond = 2,
  CommentCond = 4,
  PreprocCond = 5,
  DefinitionsCond = 6,
  RulesCond = 7,
  SectionCommentCond = 8,
  NameRefCond = 9
};

// One bit per type, so masks can test several at once. The barriers used below are 0x1D00 (the
// three sections and FUNCTION), 0x1D01 (with BRACE), 0x1D23 (with BRACE, PAREN and CASE), 0x1D33
// (with IF too) and 0x1D3F (with FOR and WHILE too). A changed value here means changing those
// literals.
enum {
  BRACE = 0x0001,
  PAREN = 0x0002,
  FOR = 0x0004,
  WHILE = 0x0008,
  IF = 0x0010,
  CASE = 0x0020,
  CONTINUATION = 0x0040,
  IF_DONE = 0x0080,
  FUNCTION = 0x0100,
  HEAD = 0x0200,
  RULES = 0x0400,
  DEFINITIONS = 0x0800,
  CODE_BLOCK = 0x1000,
  SECTION_COMMENT = 0x2000,
  IDENTIFIER = 0x4000
};

enum { NameRoom = 256, StackRoom = 256, SectionMask = RULES | DEFINITIONS | CODE_BLOCK };

// Module word of a line state: the pending name, the action flag and the
// list counter (the last two carried so that a scan that starts on any
// line sees what a scan from the top would).
enum { ActionBit = 1 << 20, CounterShift = 21, CounterMax = 255 };

// Declared ahead because the hook table below takes their addresses.
int Lex_Lex(LangModule *m);
void lexBeginLine(LangModule *m);
void lexCloseScan(LangModule *m);

const LangHooks lexHooks = {
  FUNCTION, StackRoom, DefinitionsCond, Lex_Lex, lexBeginLine, lexCloseScan,
  1, // exact compare
  0, 0,
};

LangModule lm;

// Scan state outside the LangModule. cand, counter and action travel between lines in moduleWord;
// base, hold and ppContinued are set afresh by lexBeginLine. savedCond needs no storing, as
// NameRefCond never outlasts its line.
struct {
  char cand[NameRoom];
  int counter; // 0, or open parentheses plus one since the name was taken
  int base;    // base indentation of the line being scanned
  int action;  // 1: the next line belongs to an action
  // Set when a closing "}" turns IF into IF_DONE; CAfterToken gets it together with the unwinding
  // that would remove that entry.
  int hold;
  int savedCond;
  int ppContinued;
} ls;

bool topIs(LangModule *m, int type) { return CTopIs(m, type, 0); }
// Only the bottom entry counts. In user code it is no section entry, which is what lets push treat
// a "{" as a function body.
bool inSection(LangModule *m) { return m->depth > 0 && (m->stack[0].type & SectionMask); }

int unwind(LangModule *m, int target, int barrier)
{
  return CUnwind(m, target, barrier, FUNCTION);
}

// Name and counter go together: a counter left above 0 would keep codeToken from taking the next
// identifier as candidate.
void clearName()
{
  ls.cand[0] = '\0';
  ls.counter = 0;
}

// Runs after tokens that count as code, to drop a finished "if" that no "else" followed. Blanks
// and comments go through emitPlain instead, so the IF_DONE entry survives them and a later "else"
// still finds it.
void afterToken(LangModule *m)
{
  CAfterToken(m, topIs(m, IF_DONE), &ls.hold, [m] { unwind(m, 0, 0x1D23); });
}

void emitTok(LangModule *m, int len, int cls)
{
  CEmit(m, len, cls, 0);
  afterToken(m);
}

void emitPlain(LangModule *m, int len, int cls) { CEmit(m, len, cls, 0); }

// Ends the line-start state without afterToken, so a later brace on the line no longer changes the
// line's indentation.
void emitClears(LangModule *m, int len, int cls)
{
  CEmit(m, len, cls, 0);
  m->lineStart = 0;
}

// The "{" of a function body in the user code section.
void openBody(LangModule *m)
{
  // Functions do not nest here: one still on the stack ends on the line where the new body opens.
  for (int i = 0; i < m->depth; i++)
    if (m->stack[i].type == FUNCTION)
      CSetEnd(m->stack[i].function, m->lineNo);
  FunctionRec *f = LangOpenFunction(m, m->lineNo);
  SetFunctionRange(f, m->lineNo, 0);
  if (!f->name || strcmp(f->name, ls.cand) != 0)
    SetFunctionName(f, ls.cand);
  LangAppendToPrevious(m, CPreviousTopLevel(m), FUNCTION, f);
  m->current = f;
  // The header's entries are dropped and the body starts from a fixed base: FUNCTION at 0, BRACE
  // at 1. The line with the "{" is thus at level 0 and the lines in the body at 1.
  m->depth = 0;
  LangPush(m, 0, FUNCTION, f);
  LangPush(m, 1, BRACE, f);
  m->lineIndent = 0;
  clearName();
}

// Opens a scope of the given type, usually one level above the top entry. Some cases only alter
// the existing entry and return without pushing.
void push(LangModule *m, int type)
{
  // "(" and "{" must still see the entry below: closeParen turns IDENTIFIER into HEAD, and a
  // function body is recognised by HEAD. Other types end the pending name's entry.
  if (type != BRACE && type != PAREN)
    while (m->depth > 0 && (CTopType(m) & (IDENTIFIER | HEAD)))
      m->depth--;
  // Anything but "else" after a finished "if" ends that "if", so the line's level is taken again
  // from what remains.
  if (type != IF_DONE && topIs(m, IF_DONE)) {
    unwind(m, 0, 0x1D23);
    m->lineIndent = CLevel(m);
  }
  int value = CLevel(m);
  switch (type) {
  case IF:
  case FOR:
  case WHILE:
    value++;
    clearName();
    break;
  case PAREN:
    value++;
    // Counts only while a name is pending. For "f(g(x))" the counter goes 2, 3, 2, 1, and 1 means
    // that the list after f has closed.
    if (ls.cand[0])
      ls.counter = ls.counter == 0 ? 2 : ls.counter + 1;
    break;
  case BRACE: {
    // A function body needs a candidate name, a closed parameter list (counter 1), HEAD on top and
    // no section around it. In "foo(a) {" the "(" gives 2 and the ")" gives 1.
    if (ls.counter == 1 && ls.cand[0] && topIs(m, HEAD) && !inSection(m)) {
      openBody(m);
      return;
    }
    ScopeEntry *t = CTop(m);
    // 0x5C is FOR, WHILE, IF and CONTINUATION. The brace takes over the header's step instead of
    // adding one: an IF at 2 drops to 1 and BRACE gets 2, so the body is at 2, and a "{" that
    // begins its line is at 1.
    if (t && (t->type & 0x5C)) {
      if (t->value > 0)
        t->value--;
      if (m->lineStart)
        m->lineIndent = t->value;
    } else
      value++;
    clearName();
    break;
  }
  case IF_DONE: // "else"
    // The finished "if" is turned into a WHILE entry one level above its parent, so the "else"
    // branch closes like a loop body and cannot take a second "else". An "else" without IF_DONE on
    // top changes no level.
    if (topIs(m, IF_DONE)) {
      ScopeEntry *t = CTop(m);
      t->type = WHILE;
      t->value = (m->depth >= 2 ? m->stack[m->depth - 2].value : 0) + 1;
      clearName();
    }
    return;
  case CASE:
    while (topIs(m, IDENTIFIER))
      m->depth--;
    // A further label reuses the open CASE entry and stands one level below its statements: with
    // the switch body at 2, CASE is at 3 and the label's line goes back to 2.
    if (topIs(m, CASE)) {
      m->lineIndent = CLevel(m) - 1;
      return;
    }
    value = CLevel(m) + 1;
    clearName();
    break;
  case CONTINUATION:
    value++;
    break;
  case RULES:
  case DEFINITIONS:
    // A new section replaces the whole stack and belongs to no function, hence level 0 and a null
    // current record.
    while (m->depth > 0)
      CPop(m, FUNCTION, false);
    value = 0;
    m->current = nullptr;
    break;
  default: // code block, section comment, identifier
    break;
  }
  LangPush(m, value, type, m->current);
}

void closeBrace(LangModule *m)
{
  // The barrier is the section and function entries, so a surplus "}" does not remove the section
  // entry.
  unwind(m, BRACE, 0x1D00);
  if (topIs(m, FUNCTION)) {
    CSetEnd(CTop(m)->function, m->lineNo);
    m->depth--;
  }
  // Taken after the block's entries are gone but before its header is removed; push had lowered
  // that header, so the "}" lines up with it.
  if (m->lineStart)
    m->lineIndent = CLevel(m);
  // 0x424C is FOR, WHILE, CONTINUATION, HEAD and IDENTIFIER: what the block completes. IF is left
  // out, because it has to wait as IF_DONE for a possible "else".
  while (m->depth > 0 && (CTopType(m) & 0x424C))
    m->depth--;
  if (topIs(m, IF)) {
    CTop(m)->type = IF_DONE;
    ls.hold = 1;
  }
  clearName();
}

// Ends what a ";" completes. IF is in the barrier, so the unwinding stops there and CIfDone
// handles it; where a parenthesis entry is dropped instead, the loop runs again on the entries
// below.
void closeStatement(LangModule *m)
{
  for (;;) {
    unwind(m, 0, 0x1D33);
    if (topIs(m, IF)) {
      CIfDone(m, IF_DONE, &ls.hold);
      break;
    }
    if (CStatementParen(m, PAREN, FOR, 0)) {
      m->depth--;
      continue;
    }
    break;
  }
  clearName();
}

void closeParen(LangModule *m)
{
  unwind(m, PAREN, 0x1D01);
  // Going from 2 to 1 marks the parameter list as complete; with no pending name the counter stays
  // 0.
  if (ls.counter > 0)
    ls.counter--;
  // A name directly below the closed parentheses may head a function, and a "{" that comes next
  // tests for this type.
  if (topIs(m, IDENTIFIER))
    CTop(m)->type = HEAD;
}

// Stores what the next line needs: the name's id in the low bits, the action flag in bit 20 and
// the counter from bit 21, held at 255 so that it fits. Counter 2 in an action adds 4194304 +
// 1048576. A negative indentation is stored as 0.
int endLine(LangModule *m, int endClass, int value)
{
  unsigned w = CarriedNameId(ls.cand, (int)strlen(ls.cand));
  if (ls.action)
    w |= ActionBit;
  w |= (unsigned)(ls.counter < CounterMax ? ls.counter : CounterMax) << CounterShift;
  m->cur->moduleWord = (int)w;
  CEndLine(m, endClass, value < 0 ? 0 : value);
  return 1;
}

int lineValue(LangModule *m) { return ls.base + m->lineIndent; }

// Section lines and directives take only the base, while code, strings and comments add their
// nesting level. A directive returns to CodeCond here unless a trailing backslash continues it;
// strings and comments keep their condition for the next line.
int endOfLineRule(LangModule *m)
{
  switch (m->condition) {
  case DefinitionsCond:
  case RulesCond:
    m->lineIndent = 0;
    return endLine(m, TokenText, ls.base);
  case StringCond:
  case CommentCond:
  case SectionCommentCond:
    return endLine(m, TokenComment, lineValue(m));
  case PreprocCond:
    m->lineIndent = 0;
    if (ls.ppContinued)
      return endLine(m, TokenComment, ls.base);
    m->condition = CodeCond;
    return endLine(m, TokenPreprocessor, ls.base);
  default:
    if (m->condition == NameRefCond)
      m->condition = ls.savedCond;
    return endLine(m, TokenText, lineValue(m));
  }
}

int blanksAfter(const char *p, const char *end)
{
  return ScanSpan(p, end, [](int c) { return c == ' ' || c == '\t'; });
}

// A bracket expression: "[" up to its closing "]" on this line; 0 if none.
int bracketExpression(const char *p, const char *end)
{
  if (*p != '[')
    return 0;
  const char *q = p + 1;
  if (q < end && *q == '^')
    q++;
  if (q < end && *q == ']')
    return (int)(q + 1 - p); // "[]" (or "[^]")
  // An escape is skipped as a pair, so "\]" does not close the expression. A class such as
  // "[:alpha:]" is skipped whole, since its "]" is not the closing one either: "[[:alpha:]_]"
  // gives 12.
  while (q < end && *q != ']') {
    if (*q == '\\' && q + 1 < end)
      q += 2;
    else if (*q == '[' && q + 1 < end && q[1] == ':') {
      const char *r = q + 2;
      while (r < end && ScanIsAlpha((unsigned char)*r))
        r++;
      q = (end - r >= 2 && r[0] == ':' && r[1] == ']') ? r + 2 : q + 1;
    } else
      q++;
  }
  return q < end ? (int)(q + 1 - p) : 0;
}

// A quoted string with backslash escapes on this line; 0 if unclosed.
int quoted(const char *p, const char *end)
{
  const char *q = p + 1;
  // A backslash that is the last byte advances by one only, which keeps q from passing end.
  while (q < end && *q != '"')
    q += (*q == '\\' && q + 1 < end) ? 2 : 1;
  return q < end ? (int)(q + 1 - p) : 0;
}

// "<<EOF>>" or a start-condition prefix "<name,...>"; 0 if none.
int conditionPrefix(const char *p, const char *end)
{
  if (*p != '<')
    return 0;
  if (end - p >= 7 && !memcmp(p, "<<EOF>>", 7))
    return 7;
  // For "<A,B>" the span is 3 and the result 5. An empty list, or a byte outside the allowed set
  // before the ">", gives 0.
  int k = ScanSpan(p + 1, end, [](int c) { return ScanIsAlnum(c) || c == ',' || c == '*'; });
  return k > 0 && p + 1 + k < end && p[1 + k] == '>' ? k + 2 : 0;
}

// The test of c comes first because strchr also finds the terminating NUL.
bool isPatternOperator(int c) { return c && strchr("$()*+|.?^/[]{}", c) != nullptr; }

// "%%" with the blanks after it; 0 if p does not start one.
int sectionMark(const char *p, const char *end, char second)
{
  // `second` chooses between "%%", "%{" and "%}"; two trailing blanks make the result 4.
  if (end - p >= 2 && p[0] == '%' && p[1] == second)
    return 2 + blanksAfter(p + 2, end);
  return 0;
}

// Scans definitions and patterns. The order of the tests matters: section marks and directives
// come before single operators, and quoted strings and bracket expressions are taken whole so that
// a blank inside them does not start the action.
int sectionToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const unsigned char c = (unsigned char)p[0];
  const bool rules = m->condition == RulesCond;
  int k;
  if (!rules && m->bol && (c == ' ' || c == '\t')) {
    emitPlain(m, avail, TokenComment); // C text lex copies as it is
    LangRestIsComment(m, TokenComment, emitPlain);
    return avail;
  }
  if ((k = sectionMark(p, end, '%'))) {
    ls.base = ls.action = 0;
    m->lineIndent = 0;
    // Out of the rules the stack is emptied, so inSection turns false and functions are recognised
    // from here on.
    if (rules) {
      while (m->depth > 0)
        CPop(m, FUNCTION, false);
      m->condition = CodeCond; // the user code section
    } else {
      push(m, RULES);
      m->condition = RulesCond;
    }
    emitPlain(m, k, TokenPreprocessor);
    return k;
  }
  if ((k = sectionMark(p, end, '{'))) {
    ls.base = ls.action = 0;
    m->lineIndent = 0;
    // Keeps the section entry at the bottom with CODE_BLOCK above it; "%}" reads that entry to
    // know which section to return to.
    m->depth = m->depth > 1 ? 1 : m->depth;
    push(m, CODE_BLOCK);
    m->condition = CodeCond;
    emitPlain(m, k, TokenPreprocessor);
    return k;
  }
  if (c == '%' && avail > 1 && ScanIsAlpha((unsigned char)p[1])) {
    emitPlain(m, avail, TokenPreprocessor);
    LangRestIsComment(m, TokenPreprocessor, emitPlain);
    return avail;
  }
  bool lineComment;
  if ((k = CCommentOpener(p, end, &lineComment)) && !lineComment) {
    push(m, SECTION_COMMENT);
    m->condition = SectionCommentCond;
    emitPlain(m, k, TokenComment);
    return k;
  }
  // A letter after the brace means a reference such as "{name}"; "{2,3}" falls through to the
  // operators. savedCond restores the section once the name is read.
  if (c == '{' && avail > 1 && ScanIsAlpha((unsigned char)p[1])) {
    ls.savedCond = m->condition;
    m->condition = NameRefCond;
    emitTok(m, 1, TokenSpecialChars);
    return 1;
  }
  if (c == ' ' || c == '\t') {
    k = blanksAfter(p, end);
    // The first blank outside quotes and brackets ends the pattern. base stays 0 because this line
    // began as a rule; action makes the base 1 on following lines while the action has entries
    // open.
    if (rules) {
      m->condition = CodeCond; // the action begins
      ls.base = 0;
      ls.action = 1;
      m->lineIndent = 0;
    }
    emitPlain(m, k, TokenComment);
    return k;
  }
  if (!rules && m->bol && ScanIsAlpha(c)) {
    k = ScanSpan(p, end, ScanIsAlnum);
    emitTok(m, k, TokenText);
    return k;
  }
  if (rules && (k = conditionPrefix(p, end))) {
    emitTok(m, k, TokenText);
    return k;
  }
  if ((k = bracketExpression(p, end))) {
    emitTok(m, k, TokenSpecialChars);
    return k;
  }
  if (isPatternOperator(c)) {
    emitTok(m, 1, TokenSpecialChars);
    return 1;
  }
  // An escape is two bytes and a closed string is one token; an unclosed quote, like other plain
  // text, goes byte by byte.
  k = c == '\\' && avail >= 2 ? 2 : c == '"' ? quoted(p, end) : 0;
  emitClears(m, k > 0 ? k : 1, TokenStringConstant);
  return k > 0 ? k : 1;
}

// Lex's character literal: one character, an escape of one non-octal
// character, or an escape of octal digits.
int charLiteral(const char *p, const char *end)
{
  const int avail = (int)(end - p);
  if (avail < 3 || p[0] != '\'')
    return 0;
  if (p[1] != '\\')
    return p[1] != '\'' && p[2] == '\'' ? 3 : 0;
  // A non-octal escape such as '\n' is 4 bytes. Octal ones are measured by their digits: '\012'
  // has 3, which gives 6.
  if (avail >= 4 && !(p[2] >= '0' && p[2] <= '7') && p[3] == '\'')
    return 4;
  int d = ScanSpan(p + 2, end, [](int c) { return c >= '0' && c <= '7'; });
  return d > 0 && 2 + d < avail && p[2 + d] == '\'' ? 3 + d : 0;
}

// These also get the TokenPrototype class, unlike plainWords. Words of neither table become the
// candidate name or push an entry.
const char *const typeWords[] = {"inline",   "global", "volatile", "signed", "static", "extern",
                                 "unsigned", "register", "auto",   "const",  "double", "float",
                                 "char",     "void",   "int",      "short",  "long",   "struct",
                                 "union",    "typedef", "enum",    nullptr};
const char *const plainWords[] = {"do",   "switch", "break", "continue",
                                  "sizeof", "asm",  "goto",  "return", nullptr};

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const unsigned char c = (unsigned char)p[0];
  int k;
  if ((k = sectionMark(p, end, '%'))) {
    // Only at the start of a line inside a section does "%%" switch sections: from the rules to
    // user code with an empty stack, otherwise to a fresh RULES entry. Elsewhere it is ordinary
    // characters.
    if (m->lineStart && inSection(m)) {
      bool fromRules = m->stack[0].type == RULES;
      ls.action = 0;
      m->lineIndent = 0;
      while (m->depth > 0)
        CPop(m, FUNCTION, false);
      if (!fromRules)
        push(m, RULES);
      emitPlain(m, k, TokenPreprocessor);
    } else
      emitTok(m, k, TokenSpecialChars);
    return k;
  }
  if ((k = conditionPrefix(p, end))) {
    // A start condition that begins a line in the rules starts a new rule, even with scopes of the
    // last action open; those are cut off. Text like "a<b>c" in code has the same shape and stays
    // special characters.
    if (m->lineStart && m->depth > 0 && m->stack[0].type == RULES) {
      ls.action = 0;
      m->lineIndent = 0;
      m->depth = 1;
      m->condition = RulesCond;
      emitTok(m, k, TokenText);
    } else
      emitTok(m, k, TokenSpecialChars);
    return k;
  }
  if ((k = sectionMark(p, end, '}'))) {
    if (inSection(m)) {
      // Cuts the stack back to the section entry, dropping whatever the code block left open.
      m->condition = m->stack[0].type == DEFINITIONS ? DefinitionsCond : RulesCond;
      m->depth = 1;
      ls.base = ls.action = 0;
      m->lineIndent = 0;
    }
    emitPlain(m, k, TokenPreprocessor);
    return k;
  }
  bool lineComment;
  if ((k = CCommentOpener(p, end, &lineComment))) {
    if (lineComment)
      k = avail;
    else
      m->condition = CommentCond;
    emitPlain(m, k, TokenComment);
    if (lineComment)
      LangRestIsComment(m, TokenComment, emitPlain);
    return k;
  }
  if (c == '#') {
    if (m->lineStart) {
      m->condition = PreprocCond;
      emitPlain(m, 1, TokenPreprocessor);
    } else
      emitTok(m, 1, TokenSpecialChars);
    return 1;
  }
  if ((k = charLiteral(p, end))) {
    emitClears(m, k, TokenStringConstant);
    return k;
  }
  if (c == '"') {
    m->condition = StringCond;
    emitClears(m, 1, TokenStringConstant);
    return 1;
  }
  if (ScanIsAlpha(c)) {
    int w = ScanSpan(p, end, ScanIsAlnum);
    struct {
      const char *word;
      int scope;
    } const scoped[] = {{"case", CASE}, {"default", CASE}, {"if", IF},
                        {"else", IF_DONE}, {"while", WHILE}, {"for", FOR}};
    for (const auto &s : scoped)
      if ((int)strlen(s.word) == w && !memcmp(p, s.word, (size_t)w)) {
        // Pushed before the token is emitted: afterToken would remove the IF_DONE entry that
        // "else" needs.
        push(m, s.scope);
        emitTok(m, w, TokenReservedWord);
        return w;
      }
    if (CIsWord(p, w, plainWords)) {
      emitTok(m, w, TokenReservedWord);
      return w;
    }
    if (CIsWord(p, w, typeWords)) {
      emitTok(m, w, TokenReservedWord | TokenPrototype);
      return w;
    }
    if (is_user_keyword(&m->heap, p, w)) {
      emitTok(m, w, TokenReservedWord);
      return w;
    }
    // Inside and after a parameter list the counter is above 0, so in "foo(a, b)" the candidate
    // stays foo.
    if (ls.counter == 0)
      CopyName(ls.cand, NameRoom, p, w);
    push(m, IDENTIFIER);
    emitTok(m, w, TokenText);
    return w;
  }
  if (ScanIsDigit(c)) {
    k = ScanSpan(p, end, ScanIsDigit);
    emitTok(m, k, TokenText);
    return k;
  }
  if (c == ' ' || c == '\t') {
    k = blanksAfter(p, end);
    emitPlain(m, k, TokenWhiteSpace);
    return k;
  }
  k = 1;
  int cls = TokenSpecialChars;
  switch (c) {
  case '(':
    push(m, PAREN);
    cls |= TokenPrototype;
    break;
  case ')':
    closeParen(m);
    cls |= TokenPrototype;
    break;
  case '{':
    push(m, BRACE);
    break;
  case '}':
    closeBrace(m);
    break;
  case ';':
    closeStatement(m);
    break;
  case ',':
    unwind(m, CONTINUATION, 0x1D3F);
    cls |= TokenPrototype;
    break;
  case ':':
    clearName();
    cls |= TokenPrototype;
    break;
  default:
    // Comparisons are tested before assignments, so "==" does not open a continuation.
    if (avail >= 2 && p[1] == '=' && strchr("!<=>", c))
      k = 2;
    else if (CIsAssignment(p, avail)) {
      // The lines after an assignment sign are one level deeper until a "," or ";" removes the
      // entry.
      k = c == '=' ? 1 : 2;
      push(m, CONTINUATION);
    } else if (strchr("&~*[]", c) && c)
      cls |= TokenPrototype;
    else if (!(strchr("!%'+-.?^/<>`|", c) && c))
      cls = TokenText; // "$", "@", "\", bytes outside printable ASCII
    break;
  }
  emitTok(m, k, cls);
  return k;
}

int sectionCommentToken(LangModule *m, const char *p, const char *end)
{
  int k = ScanSpan(p, end, [](int c) { return c == '*'; });
  if (k > 0 && p + k < end && p[k] == '/') {
    k++;
    m->condition = CodeCond;
    // Back to the section entry alone: the rest of this line is scanned as code, and lexBeginLine
    // restores the section's own condition on the next line.
    m->depth = m->depth > 1 ? 1 : m->depth;
  } else if (k > 0)
    k = 1;
  else
    k = ScanSpan(p, end, [](int c) { return c != '*'; });
  emitPlain(m, k, TokenComment);
  return k;
}


int preprocToken(LangModule *m, const char *p, const char *end, bool nl)
{
  const int avail = (int)(end - p);
  if (avail >= 2 && p[0] == '/' && p[1] == '/') {
    // A "//" comment ends the directive, so a backslash at its end does not continue it.
    m->condition = CodeCond;
    m->lineIndent = 0;
    emitPlain(m, avail, TokenComment);
    LangRestIsComment(m, TokenComment, emitPlain);
    return avail;
  }
  if (avail >= 2 && p[0] == '/' && p[1] == '*') {
    // Only a comment closed on this line is taken whole; for an unclosed one the "/" is emitted by
    // itself below.
    const char *q = p + 2;
    while (end - q >= 2 && !(q[0] == '*' && q[1] == '/'))
      q++;
    if (end - q >= 2) {
      emitPlain(m, (int)(q + 2 - p), TokenComment);
      return (int)(q + 2 - p);
    }
  }
  if (p[0] == '\\') {
    int b = blanksAfter(p + 1, end);
    // A backslash continues the directive when only blanks follow it and the line has a newline.
    // endOfLineRule reads the flag.
    if (1 + b == avail && nl) {
      ls.ppContinued = 1;
      emitPlain(m, avail, TokenPreprocessor);
      return avail;
    }
  }
  // A "/" or "\" that was not handled above counts as one byte, so the scan always moves on.
  int k = p[0] == '/' || p[0] == '\\' ? 1 : ScanSpan(p, end, [](int c) { return c != '/' && c != '\\'; });
  emitPlain(m, k, TokenPreprocessor);
  return k;
}

int Lex_Lex(LangModule *m)
{
  return LangScanLine(m, [m](const char *p, const char *end, bool nl) -> int {
    switch (m->condition) {
    case DefinitionsCond:
    case RulesCond:
      return sectionToken(m, p, end);
    case SectionCommentCond:
      return sectionCommentToken(m, p, end);
    case NameRefCond:
      if (ScanIsAlpha((unsigned char)p[0])) {
        int k = ScanSpan(p, end, ScanIsAlnum);
        m->condition = ls.savedCond;
        emitTok(m, k, TokenText);
        return k;
      }
      m->condition = ls.savedCond; // cannot happen: "{" is taken only before a name
      emitPlain(m, 1, TokenText);
      return 1;
    case StringCond:
      return CStringToken(m, p, end, false, CodeCond, [] {});
    case CommentCond:
      return CCommentRun(m, p, end, CodeCond);
    case PreprocCond:
      return preprocToken(m, p, end, nl);
    default:
      m->condition = CodeCond;
      return codeToken(m, p, end);
    }
  }, [m] { return endOfLineRule(m); });
}

// Rebuilds the scan state from the stack and the stored word, so scanning can start on any line.
void lexBeginLine(LangModule *m)
{
  unsigned w = (unsigned)m->cur->moduleWord;
  if (m->lineNo == 1 && m->depth == 0) {
    // the document begins in its definitions section
    LangPush(m, 0, DEFINITIONS, nullptr);
    m->condition = DefinitionsCond;
    w = 0;
  }
  const char *name = (w & CARRIED_NAME_MASK) ? CarriedNameText(w) : "";
  CopyName(ls.cand, NameRoom, name, (int)strlen(name));
  ls.counter = (int)(w >> CounterShift);
  ls.action = (w & ActionBit) != 0;
  // With nothing open above the section entry the last action is over, and the line is read as a
  // new pattern or definition whatever condition was carried here.
  if (m->depth == 1 && (m->stack[0].type == RULES || m->stack[0].type == DEFINITIONS)) {
    m->condition = m->stack[0].type == RULES ? RulesCond : DefinitionsCond;
    ls.action = 0;
  }
  // Lines that continue an action are one level deeper than the rule.
  ls.base = ls.action;
  m->current = m->depth > 0 ? m->stack[m->depth - 1].function : nullptr;
  m->lineIndent = CLevel(m);
  m->lineStart = 1;
  ls.hold = 0;
  ls.ppContinued = 0;
}

void lexCloseScan(LangModule *m) { CCloseOpenRecords(m, FUNCTION); }

LANG_COMMON_SLOTS(Lex, lm, lexHooks)
int Lex_CompareState(void *s) { return LangCompareState(LANG_BIND(lm, lexHooks), s); }

// The function of the state's top entry; the type output is not written.
char *Lex_LineInfo(void *state, int *start, int *end, int *)
{
  // Returned instead of null when the state is empty or its top entry has no named function; start
  // and end are then left unwritten.
  static char empty[1];
  const ParserState *s = (const ParserState *)state;
  if (!s || s->depth <= 0)
    return empty;
  FunctionRec *f = s->entries[s->depth - 1].function;
  if (!f || !f->name)
    return empty;
  *start = f->start;
  *end = f->end;
  return f->name;
}

} // namespace

extern "C" {
// A const object at namespace scope has internal linkage unless declared extern first; this
// declaration makes the table visible outside.
BREV_EXPORT extern const ParserDescription Lex_parser_description;
const ParserDescription Lex_parser_description = {
  "lex",        "Lex",         Lex_InitParser, Lex_DestroyParser, &CFeatures,    Lex_LineInfo,
  Lex_FreeState, Lex_CompareState, Lex_NoOp,   nullptr,           Lex_Outlining, Lex_SwitchParser,
};
}
