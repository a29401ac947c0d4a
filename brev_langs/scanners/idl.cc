// CORBA IDL: modules and interfaces as a tree of records, indentation from
// braces, parentheses and initialisers, preprocessor lines.
#include "lang_slots.h"
#include "services.h"

#include <string.h>

namespace {

// The lexer state that token switches on and that outlasts a line: an open comment or string, a
// head still without its name, or a directive continued by a backslash goes on below. Values start
// at 1, so a zero moduleWord can mean that nothing was stored.
enum { CodeCond = 1, StringCond = 2, NameCond = 3, CommentCond = 4, PreprocessorCond = 5 };

// Separate bits, so that several kinds can be or-ed into one barrier for popTo.
enum { Brace = 1, Paren = 2, ModuleScope = 4, Continuation = 256 };

// sorted for ScanFindWord
const char *const keywords[] = {
  "FALSE",  "TRUE",     "any",    "attribute", "boolean", "case",   "char",   "const",
  "context", "default", "double", "enum",      "exception", "float", "in",    "inout",
  "long",   "octet",    "oneway", "out",       "raises",  "readonly", "sequence", "short",
  "string", "struct",   "switch", "typedef",   "union",   "unsigned", "void"};

int IDL_Lex(LangModule *m);
void idlBeginLine(LangModule *m);
void idlCloseScan(LangModule *m);

// The initialisers are positional and must keep the order of the fields in LangHooks.
const LangHooks idlHooks = {
  ModuleScope,
  LANG_STACK_MAX,
  CodeCond,
  IDL_Lex,
  idlBeginLine,
  idlCloseScan,
  1, // exact compare
  0, // navigation does not look at the state
  0,
};

LangModule idl;
// Travels from line to line in moduleWord: endLine stores it and idlBeginLine loads it, so a scan
// that begins inside a comment still knows where to return.
int commentReturn; // the condition a block comment returns to

// Blanks, comments and directives leave lineStart set, so a "#" after them still counts as the
// first thing on its line.
void emit(LangModule *m, int length, int cls)
{
  LangEmit(m, length, cls);
  if (cls != TokenWhiteSpace && cls != TokenComment && cls != TokenPreprocessor)
    m->lineStart = 0;
}

// Pops as LangPopTo; a module popped on the way was not ended by a brace.
int popTo(LangModule *m, int target, int barrier)
{
  // Read before the unwind, since the removed entries are those from the new depth up to this one.
  const int depth = m->depth;
  int r = LangUnwind(m, target, barrier);
  LangUnendRemoved(m, m->depth, depth, nullptr);
  return r;
}

// Opens a brace one level deeper than the top. If a module entry lies directly under it, the brace
// is that module's body and the record is marked as having one; other braces, such as a struct's,
// stop there. A module opened inside an unclosed struct is then moved down to its enclosing
// module, and the entries between are dropped.
void pushBrace(LangModule *m)
{
  popTo(m, 0, Brace | ModuleScope);
  LangPush(m, LangTopValue(m) + 1, Brace, m->current);
  if (m->depth < 2 || m->stack[m->depth - 2].type != ModuleScope)
    return;
  int q = m->depth - 2; // the module entry; its body brace above it
  if (FunctionRec *f = m->stack[q].function)
    f->scanner |= LangBodyFlag | LangBodySeen | (m->lineNo == f->start ? LangBodyOnStart : 0);
  int p = 0;
  // Finds the slot just above the nearest enclosing module's body brace, or 0 without one. For
  // "module A { struct S { module B {" the stack is A, brace, brace, B, brace: q is 3, i = 3 fails
  // as entry 1 is no module, and i = 2 matches, so p is 2.
  for (int i = q; i >= 2 && p == 0; i--)
    if (m->stack[i - 1].type == Brace && m->stack[i - 2].type == ModuleScope)
      p = i;
  if (p == q)
    return;
  // the pair goes directly above the body of the enclosing module
  ScopeEntry module = m->stack[q], brace = m->stack[q + 1];
  ScopeEntry between[LANG_STACK_MAX];
  const int gone = q - p;
  // Must be copied before the pair is written to p and p + 1, which overwrites these entries.
  memcpy(between, m->stack + p, sizeof(ScopeEntry) * (size_t)gone);
  // Values are recomputed from the new neighbour: if A's brace has value 1, B drops from 2 to 1
  // and its brace from 3 to 2.
  module.value = p > 0 ? m->stack[p - 1].value : 0;
  brace.value = module.value + 1;
  m->stack[p] = module;
  m->stack[p + 1] = brace;
  m->depth = p + 2;
  for (int i = 0; i < gone; i++)
    if (between[i].type == ModuleScope && between[i].function) {
      bool held = false;
      // A record that a remaining module entry still holds keeps its end.
      for (int j = 0; j < m->depth; j++)
        held |= m->stack[j].function == between[i].function && m->stack[j].type == ModuleScope;
      if (!held)
        between[i].function->end = 0; // removed, not ended
    }
  // The brace has not been emitted yet, so lineStart still tells whether it comes first on the
  // line; if so, the line takes the module's corrected level.
  if (m->lineStart)
    m->lineIndent = module.value;
}

// "module" or "interface": begins the record of this line.
void beginModule(LangModule *m, int recordType)
{
  bool again;
  FunctionRec *f = LangBeginFunction(m, &again);
  if (!again)
    LangBeginAgain(f);
  m->current = f;
  SetFunctionRange(f, m->lineNo, 0);
  f->type = recordType;
  f->scanner |= LangTypeSeen;
  LangAppendBegun(m, ModuleScope, f);
  // Drops open parentheses and heads without a body down to the enclosing brace. The new entry
  // then takes the same value as the top, so a head adds no indentation; its brace does.
  popTo(m, 0, Brace);
  LangPush(m, LangTopValue(m), ModuleScope, f);
  m->condition = NameCond;
}

int endLine(LangModule *m, int cls, int level)
{
  m->cur->moduleWord = commentReturn;
  LangEndLine(m, cls, level);
  return -1;
}

// Punctuation of the code and name conditions; 0 when p holds none.
int punctuation(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  const int c1 = avail > 1 ? (unsigned char)p[1] : 0;
  int len = 1;
  switch (c) {
  case '(':
    LangPush(m, LangTopValue(m) + 1, Paren, m->current);
    break;
  case ')':
    // An unmatched ")" cannot unwind past a brace or a module.
    popTo(m, Paren, Brace | ModuleScope);
    LangIndentToTop(m);
    break;
  case '{':
    pushBrace(m);
    break;
  case '}':
    // No barrier here, so parentheses and unfinished heads above the brace go with it. If the
    // brace was a module's body, that module's entry is now on top and its record ends.
    popTo(m, Brace, 0);
    if (LangTopKind(m) == ModuleScope) {
      FunctionRec *f = LangTop(m)->function;
      m->depth--;
      LangEndFunction(m, f);
    }
    LangIndentToTop(m);
    break;
  case ';':
    // A module entry still on top at ";" never got its brace, as in "interface A;".
    if (LangTopKind(m) == ModuleScope && LangTop(m)->function) {
      FunctionRec *f = LangTop(m)->function;
      f->scanner = (f->scanner & ~LangBodyFlag) | LangBodySeen; // declared without a body
    }
    popTo(m, 0, Brace);
    break;
  case ',':
    popTo(m, Continuation, Brace | Paren | ModuleScope);
    break;
  case ':':
    break;
  case '!':
  case '<':
  case '>':
    if (c1 == '=')
      len = 2;
    break;
  case '=':
  case '%':
  case '&':
  case '*':
  case '+':
  case '-':
  case '/':
  case '~':
  case '|':
    if (c == '=' && c1 == '=') {
      len = 2;
      break;
    }
    // "=" is one character and "+=" two, and both open an initialiser; a lone "+" opens nothing.
    // The entry repeats the top's value, so it adds no level.
    if (c == '=' || c1 == '=') {
      len = c == '=' ? 1 : 2;
      LangPush(m, LangTopValue(m), Continuation, m->current);
    }
    break;
  default:
    // strchr also finds the terminating NUL, so a zero byte has to be ruled out first.
    if (!(c && strchr("'.?[]^`", c)))
      return 0;
  }
  m->condition = CodeCond;
  emit(m, len, TokenSpecialChars);
  return len;
}

// Returns the length with both quotes, or 0 for an empty or unclosed literal, whose quote the
// caller then takes as punctuation. For '\n' the escape moves q from 1 to 3, where the closing
// quote gives 4.
int charLiteral(const char *p, const char *end)
{
  const char *q = p + 1;
  int items = 0;
  while (q < end && *q != '\'') {
    if (*q == '\\') {
      if (q + 1 >= end)
        return 0;
      q += 2;
    } else {
      q++;
    }
    items++;
  }
  return q < end && items > 0 ? (int)(q - p) + 1 : 0;
}

// Also serves directives, which is why block comments are tested before the directive branch.
int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  if (c == '/' && avail > 1 && p[1] == '/') {
    emit(m, avail, TokenComment);
    LangRestIsComment(m, TokenComment, emit); // to the line's end, over every piece of it
    return avail;
  }
  int b = ScanSpan(p, end, ScanIsBlank);
  if (b + 1 < avail && p[b] == '/' && p[b + 1] == '*') {
    commentReturn = m->condition;
    if (m->lineStart)
      m->lineIndent = 0;
    m->condition = CommentCond;
    emit(m, b + 2, TokenComment);
    return b + 2;
  }
  if (m->condition == PreprocessorCond) {
    // Stops at "/" and a backslash so the next call can test them for a comment or a continued
    // line. One that begins neither is taken alone, so the scan still advances.
    int n = ScanSpan(p, end, [](int ch) { return ch != '/' && ch != '\\'; });
    if (n == 0)
      n = 1;
    emit(m, n, TokenPreprocessor);
    return n;
  }
  if (c == '#') {
    if (m->lineStart) {
      m->condition = PreprocessorCond;
      m->lineIndent = 0;
      emit(m, 1, TokenPreprocessor);
    } else {
      emit(m, 1, TokenSpecialChars);
    }
    return 1;
  }
  if (c == '\'') {
    if (int n = charLiteral(p, end)) {
      emit(m, n, TokenStringConstant);
      return n;
    }
  }
  if (c == '"') {
    m->condition = StringCond;
    emit(m, 1, TokenStringConstant);
    return 1;
  }
  if (ScanIsAlpha(c)) {
    int w = ScanSpan(p, end, ScanIsAlnum);
    // Both words are tested here because the keyword table does not hold them.
    if (w == 6 && !strncmp(p, "module", 6)) {
      beginModule(m, FunctionTypeClass);
      emit(m, w, TokenReservedWord);
    } else if (w == 9 && !strncmp(p, "interface", 9)) {
      beginModule(m, FunctionTypeMethod);
      emit(m, w, TokenReservedWord);
    } else if (ScanFindWord(keywords, (int)(sizeof keywords / sizeof *keywords), p, w) >= 0 ||
               is_user_keyword(&m->heap, p, w)) {
      emit(m, w, TokenReservedWord);
    } else {
      emit(m, w, TokenText);
    }
    return w;
  }
  if (c == ' ' || c == '\t') {
    int n = ScanSpan(p, end, [](int ch) { return ch == ' ' || ch == '\t'; });
    emit(m, n, TokenWhiteSpace);
    return n;
  }
  if (int n = punctuation(m, p, end))
    return n;
  emit(m, 1, TokenText);
  return 1;
}

// The head of the record `f` ended without a name: the record has none
// (a name an earlier pass gave it goes), as this pass has seen.
void unnamed(FunctionRec *f)
{
  if (!f)
    return;
  SetFunctionName(f, nullptr);
  f->scanner |= LangNameSeen;
}

int token(LangModule *m, const char *p, const char *end, bool nl)
{
  const int avail = (int)(end - p);
  switch (m->condition) {
  case CommentCond: {
    bool closes;
    int n = ScanCommentBody(p, end, &closes);
    if (closes)
      m->condition = commentReturn;
    emit(m, n, TokenComment);
    return n;
  }
  case StringCond: {
    bool closes;
    int n = ScanStringBody(p, end, '"', &closes);
    if (closes)
      m->condition = CodeCond;
    emit(m, n, TokenStringConstant);
    return n;
  }
  case PreprocessorCond:
    if (p[0] == '/' && avail > 1 && p[1] == '/') {
      m->condition = CodeCond;
      m->lineIndent = 0;
      emit(m, avail, TokenComment);
      LangRestIsComment(m, TokenComment, emit);
      return avail;
    }
    // Only a backslash with nothing but blanks up to the newline continues the directive. The line
    // is ended here with the condition kept, as the usual line end in IDL_Lex would reset it to
    // CodeCond.
    if (p[0] == '\\' && 1 + ScanSpan(p + 1, end, ScanIsBlank) == avail && nl) {
      m->lineIndent = 0;
      emit(m, avail, TokenPreprocessor);
      endLine(m, TokenPreprocessor, 0);
      return -1;
    }
    return codeToken(m, p, end);
  case NameCond:
    if (ScanIsAlpha((unsigned char)p[0])) {
      int w = ScanSpan(p, end, ScanIsAlnum);
      if (m->current) {
        char name[256];
        SetFunctionName(m->current, LangCopyName(name, sizeof name, p, w));
        m->current->scanner |= LangNameSeen;
      }
      m->condition = CodeCond;
      emit(m, w, TokenText);
      return w;
    }
    if (p[0] == ' ' || p[0] == '\t') {
      int n = ScanSpan(p, end, [](int ch) { return ch == ' ' || ch == '\t'; });
      emit(m, n, TokenWhiteSpace);
      return n;
    }
    // f is read before punctuation acts on the stack, so "module {" clears the name of the head's
    // own record.
    if (FunctionRec *f = m->current; int n = punctuation(m, p, end)) {
      if (m->condition != NameCond)
        unnamed(f);
      return n;
    }
    m->condition = CodeCond;
    unnamed(m->current);
    emit(m, 1, TokenText);
    return 1;
  default:
    return codeToken(m, p, end);
  }
}

int IDL_Lex(LangModule *m)
{
  return LangScanLine(
    m, [m](const char *p, const char *end, bool nl) { return token(m, p, end, nl); },
    [m]() {
      switch (m->condition) {
      case CommentCond:
        endLine(m, TokenComment, m->lineIndent);
        break;
      case StringCond:
        endLine(m, TokenStringConstant, m->lineIndent);
        break;
      case PreprocessorCond:
        m->condition = CodeCond;
        endLine(m, TokenPreprocessor, 0);
        break;
      // NameCond also ends here unchanged, so a name may stand on a line below its keyword.
      default:
        endLine(m, TokenText, m->lineIndent);
        break;
      }
      return 1;
    });
}

void idlBeginLine(LangModule *m)
{
  static int lastPass;
  // Open records are reviewed once per pass, at its first line.
  if (m->pass != lastPass) {
    lastPass = m->pass;
    LangReviewOpenRecords(m, ModuleScope, ModuleScope, Brace);
    if (m->condition == NameCond && LangTopKind(m) == ModuleScope && LangTop(m)->function)
      LangTop(m)->function->scanner &= ~LangNameSeen; // its name is still to come
  }
  commentReturn = m->cur->moduleWord ? m->cur->moduleWord : CodeCond;
  m->lineIndent = m->condition == StringCond ? 0 : LangTopValue(m);
  m->lineStart = 1;
}

void idlCloseScan(LangModule *m)
{
  LangReopenAtEnd(m);
  LangSettleBegun(m);
}

LANG_COMMON_SLOTS(IDL, idl, idlHooks)
int IDL_CompareState(void *s) { return LangCompareState(LANG_BIND(idl, idlHooks), s); }

// The innermost module or interface with a body.
char *IDL_LineInfo(void *state, int *start, int *end, int *type)
{
  static char empty[1];
  empty[0] = '\0';
  const ParserState *s = (const ParserState *)state;
  if (!s || s->depth < 1 || !s->entries[s->depth - 1].function)
    return empty;
  int i = s->depth - 1;
  FunctionRec *f = s->entries[i].function;
  // The top record has only its head so far. All entries sharing it are skipped, so inside the
  // head of an interface the enclosing module is reported.
  if (!(f->scanner & LangBodyFlag)) {
    while (i >= 0 && s->entries[i].function == f)
      i--;
    f = i >= 0 ? s->entries[i].function : nullptr;
  }
  if (!f)
    return empty;
  *start = f->start;
  *end = f->end;
  *type = f->type;
  // Points to the record's own name or a static buffer, so the caller does not own it.
  return f->name ? f->name : empty;
}

} // namespace

extern "C" {
// A const object at namespace scope has internal linkage in C++ unless first declared extern, so
// this declaration must stay before the definition.
BREV_EXPORT extern const ParserDescription IDL_parser_description;
const ParserDescription IDL_parser_description = {
  "idl",
  "CORBA IDL",
  IDL_InitParser,
  IDL_DestroyParser,
  LangFeaturesFor("idl"),
  IDL_LineInfo,
  IDL_FreeState,
  IDL_CompareState,
  IDL_NoOp,
  IDL_FuncListNavigate,
  IDL_Outlining,
  IDL_SwitchParser,
};
}
