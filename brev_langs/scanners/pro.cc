// Interactive Data Language: comments, strings, reserved words, operators;
// a record for every procedure and function, from its head to its end;
// block levels for smart indentation.
#include "services.h"
#include "closed_ends.h"
#include "scope_unwind.h"

#include <string.h>
#include <strings.h>

namespace {

// Breaks each line of Interactive Data Language into painted tokens while a stack of open routines
// and blocks supplies the indent level. PRO_Lex passes tokens to codeToken, which sends names to
// wordToken; there block words push or close scopes before the word is painted, because paint
// emits the line's level. A routine head spans several tokens: wordToken sets HeadCond and
// headLetter, and the name that follows opens the record in PRO_PushScope. The end of a line
// unwinds one-line blocks unless a trailing $ continues it, and proBeginLine reads the next line's
// level from the stack.
enum { CodeCond = 1, HeadCond = 2 };

// Scope kinds (bits).  Every entry names the routine in force; the routine
// level holds the state's reference on it.
enum {
  RoutineScope = 1,
  ContinuationScope = 2,
  BeginScope = 4,
  IfScope = 8,
  ElseScope = 16,
  ForScope = 32,
  WhileScope = 64,
  RepeatScope = 128,
  CaseScope = 256,
  // CaseScope is left out because a case is pushed with BeginScope already set and needs no begin
  // to merge into it.
  BlockWords = IfScope | ElseScope | ForScope | WhileScope | RepeatScope,
  // Used as the stop when block words are unwound, so that neither a routine nor a block with a
  // begin is dropped by the end of a line.
  BlockBarrier = RoutineScope | BeginScope
};

int PRO_Lex(LangModule *m);
void proBeginLine(LangModule *m);
void proCloseScan(LangModule *m);

const LangHooks proHooks = {
  RoutineScope,
  256, // scope stack
  CodeCond,
  PRO_Lex,
  proBeginLine,
  proCloseScan,
  1, // exact compare
  0,
  0,
};

LangModule idl;
ClosedEnds closedEnds;
int headLetter; // first letter of the last routine head word

int PRO_PopScope(LangModule *m, int pop, int stop)
{
  return LangUnwind(m, pop, stop);
}

// Takes effect only until the first code token is painted. An endif that opens its line thus gets
// the outer level, while one later in the line leaves the level as it was.
void relevel(LangModule *m)
{
  if (m->lineStart)
    m->lineIndent = LangTopValue(m);
}

void PRO_PushScope(LangModule *m, int kind, const char *name = "", int length = 0)
{
  int level = LangTopValue(m);
  switch (kind) {
  case RoutineScope: {
    if (m->current)
      ClosedEndsClose(m, m->current, true);
    // A new head discards blocks left open by the routine before it, so its body starts at level
    // 1.
    m->depth = 0;
    level = 1;
    char copy[256];
    // Names longer than 255 bytes are cut to leave room for the terminator.
    int n = length < (int)sizeof copy - 1 ? length : (int)sizeof copy - 1;
    memcpy(copy, name, (size_t)n);
    copy[n] = '\0';
    FunctionRec *rec = LangOpenFunction(m, m->lineNo);
    ClosedEndsReopen(m, rec);
    // The bit 0x20 folds ASCII case: 'P' and 'p' both compare as 'p', and the other possible
    // letter is the f of function.
    rec->type = (headLetter | 0x20) == 'p' ? FunctionTypeProcedure : FunctionTypeFunction;
    SetFunctionRange(rec, m->lineNo, 0);
    SetFunctionName(rec, copy);
    m->current = rec;
    // the head line belongs to the routine
    LangAppendToPrevious(m, level, RoutineScope, rec);
    break;
  }
  case ElseScope:
    PRO_PopScope(m, IfScope, BlockBarrier);
    level = LangTopValue(m);
    break;
  case CaseScope:
    kind = CaseScope | BeginScope;
    level++;
    break;
  case BeginScope:
    if (m->depth > 0 && (LangTopKind(m) & BlockWords)) {
      // In a routine at level 1, "if" pushes type 8 with value 1; its begin turns that same entry
      // into type 12 with value 2. One entry for both lets a single endif or end close them
      // together.
      ScopeEntry &top = m->stack[m->depth - 1];
      top.type |= BeginScope; // the begin merges into its block word
      top.value++;
      return;
    }
    if (LangTopKind(m) & CaseScope)
      kind |= CaseScope;
    level++;
    break;
  default:
    break;
  }
  LangPush(m, level, kind, m->current);
}

void PRO_CloseScope(LangModule *m, int kind)
{
  switch (kind) {
  case 0: // end of line: one-line block words and continuations
    PRO_PopScope(m, 0, BlockBarrier);
    return;
  case BeginScope:
    PRO_PopScope(m, 0, BlockBarrier);
    // A plain end closes the innermost block that has a begin. With none left it ends the routine,
    // whose record must be closed before the pointer is cleared.
    if (LangTopKind(m) & BeginScope) {
      m->depth--;
    } else if (m->current) {
      ClosedEndsClose(m, m->current);
      m->current = nullptr;
      m->depth = 0;
    }
    break;
  default: {
    // The match is exact: endif looks for 8 | 4 = 12, so an if without a begin, type 8, is passed
    // over. A match also drops everything above it; no match leaves the stack alone.
    int want = kind | BeginScope;
    for (int i = m->depth - 1; i >= 0; i--)
      if (m->stack[i].type == want) {
        m->depth = i;
        break;
      }
    break;
  }
  }
  relevel(m);
}

int paint(LangModule *m, int length, int cls, bool code = true)
{
  m->emit(m->client, length, cls, code ? m->lineIndent : 0);
  m->bol = 0;
  if (code)
    m->lineStart = 0;
  return length;
}

bool isNameStart(int c)
{
  return ScanIsAlpha(c);
}

bool isNameChar(int c)
{
  return ScanIsAlnum(c) || c == '$';
}

struct BlockWord {
  const char *word;
  int kind;
  bool opens;
};

const BlockWord blockWords[] = {
  {"begin", BeginScope, true},  {"end", BeginScope, false},      {"if", IfScope, true},
  {"endif", IfScope, false},    {"else", ElseScope, true},       {"endelse", ElseScope, false},
  {"for", ForScope, true},      {"endfor", ForScope, false},     {"while", WhileScope, true},
  {"endwhile", WhileScope, false}, {"case", CaseScope, true},    {"endcase", CaseScope, false},
  {"repeat", RepeatScope, true}, {"endrep", RepeatScope, false},
};

const char *const plainWords[] = {"common", "do", "forward_function", "function", "goto",
                                  "inherits", "of", "on_ioerror", "pro", "return", "then", "until"};
const char *const wordOperators[] = {"eq", "ge", "gt", "le", "lt", "mod", "ne"};

// Words are folded to lower case to suit the tables. One of 24 characters or more does not fit the
// buffer and counts as not found.
int findWord(const char *const *table, int count, const char *p, int n)
{
  char low[24];
  if (n >= (int)sizeof low)
    return -1;
  for (int i = 0; i < n; i++)
    low[i] = (p[i] >= 'A' && p[i] <= 'Z') ? (char)(p[i] - 'A' + 'a') : p[i];
  return ScanFindWord(table, count, low, n);
}

int wordToken(LangModule *m, const char *p, const char *end)
{
  const int n = ScanSpan(p, end, isNameChar);
  // The length test keeps end from matching the start of endif.
  for (const BlockWord &b : blockWords)
    if ((int)strlen(b.word) == n && !strncasecmp(p, b.word, (size_t)n)) {
      if (b.opens)
        PRO_PushScope(m, b.kind);
      else
        PRO_CloseScope(m, b.kind);
      return paint(m, n, TokenReservedWord);
    }
  if ((n == 3 && !strncasecmp(p, "pro", 3)) || (n == 8 && !strncasecmp(p, "function", 8))) {
    int b = ScanSpan(p + n, end, [](int c) { return c == ' ' || c == '\t'; });
    if (b > 0 && p + n + b < end && isNameStart((unsigned char)p[n + b])) {
      // The name arrives as a later token, when this word is already behind, so its first letter
      // is kept for PRO_PushScope to choose the record type.
      headLetter = (unsigned char)p[0];
      m->condition = HeadCond;
    }
    return paint(m, n, TokenReservedWord);
  }
  if (findWord(plainWords, (int)(sizeof plainWords / sizeof *plainWords), p, n) >= 0)
    return paint(m, n, TokenReservedWord);
  if (findWord(wordOperators, (int)(sizeof wordOperators / sizeof *wordOperators), p, n) >= 0)
    return paint(m, n, TokenSpecialChars);
  return paint(m, n, is_user_keyword(&m->heap, p, n) ? TokenReservedWord : TokenText);
}

bool isSpecial(int c)
{
  // strchr also finds the terminating zero, hence the test of c first.
  return c && strchr("$!#&()*+,-./:<=>?[\\]^{|}~@", c) != nullptr;
}

int codeToken(LangModule *m, const char *p, const char *end, bool nl)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  // Blanks ahead of a ';' join the comment token instead of being painted one by one.
  int b = ScanSpan(p, end, [](int ch) { return ch == ' ' || ch == '\t'; });
  if (b < avail && p[b] == ';') {
    LangRestIsComment(m, TokenComment, [](LangModule *lm, int n, int cls) { paint(lm, n, cls, false); });
    return paint(m, avail, TokenComment, false);
  }
  if (c == ' ' || c == '\t')
    return paint(m, 1, TokenWhiteSpace, false);
  if (c == '"' || c == '\'') {
    // A doubled quote needs no special case: 'it''s' is painted as two adjacent strings. An
    // unclosed string runs to the end of the line.
    const void *close = memchr(p + 1, c, (size_t)(avail - 1));
    return paint(m, close ? (int)((const char *)close - p) + 1 : avail, TokenStringConstant, false);
  }
  if (c == '$' && nl) {
    int rest = ScanSpan(p + 1, end, [](int ch) { return ch == ' ' || ch == '\t'; });
    if (1 + rest == avail) {
      paint(m, avail, TokenSpecialChars);
      // This path does not run PRO_CloseScope(m, 0), so a one-line if or for stays open across the
      // continuation. The entry pushed here is the mark that proBeginLine looks for.
      PRO_PushScope(m, ContinuationScope);
      LangEndLine(m, TokenText, m->lineIndent);
      return -1; // the line has ended
    }
  }
  if (isNameStart(c))
    return wordToken(m, p, end);
  if (isSpecial(c))
    return paint(m, 1, TokenSpecialChars);
  return paint(m, 1, TokenText);
}

int PRO_Lex(LangModule *m)
{
  return LangScanLine(
    m,
    [m](const char *p, const char *end, bool nl) {
      if (m->condition == HeadCond) {
        if (p[0] == ' ' || p[0] == '\t')
          return paint(m, 1, TokenWhiteSpace, false);
        m->condition = CodeCond;
        if (isNameStart((unsigned char)p[0])) {
          int n = ScanSpan(p, end, isNameChar);
          PRO_PushScope(m, RoutineScope, p, n);
          return paint(m, n, TokenText);
        }
      }
      m->condition = CodeCond;
      return codeToken(m, p, end, nl);
    },
    [m] {
      PRO_CloseScope(m, 0);
      m->condition = CodeCond;
      LangEndLine(m, TokenText, m->lineIndent);
      return 1;
    });
}

void proBeginLine(LangModule *m)
{
  ClosedEndsBeginLine(&closedEnds, m);
  m->lineIndent = LangTopValue(m);
  if (LangTopKind(m) & ContinuationScope) {
    // The mark serves one line only. Within a routine at level 1 the continued line gets level 2,
    // and the line after it falls back unless it is continued too.
    m->depth--;
    m->lineIndent++; // a continued line is one level deeper
  }
  m->lineStart = 1;
}

void proCloseScan(LangModule *m)
{
  ClosedEndsEndPass(&closedEnds, m);
  m->depth = 0; // nothing else closes
}

LANG_CLOSED_ENDS_SLOTS(PRO, idl, proHooks)

int PRO_CompareState(void *s) { return ClosedEndsCompare(LANG_BIND(idl, proHooks), s); }
char *PRO_LineInfo(void *s, int *a, int *b, int *t)
{
  return LangLineInfo(LANG_BIND(idl, proHooks), s, a, b, t);
}


} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription PRO_parser_description;
const ParserDescription PRO_parser_description = {
  "pro",
  "Interactive Data Language",
  PRO_InitParser,
  PRO_DestroyParser,
  LangFeaturesFor("pro"),
  PRO_LineInfo,
  PRO_FreeState,
  PRO_CompareState,
  PRO_NoOp,
  nullptr,
  PRO_Outlining,
  PRO_SwitchParser,
};
}
