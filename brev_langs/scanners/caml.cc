// Caml: colouring with nested comments and a bracket depth per line as its
// level; no function records.
#include "lang_slots.h"
#include "services.h"

#include <string.h>

namespace {

// Colours Caml source one line at a time. Caml_Lex hands the text to a token function chosen by
// m->condition (code, comment or string); that function emits one token, returns its length and
// may switch the condition for the next one. Brackets and comments also push entries on the
// module's stack, and the top entry's value is the level a line begins with. Condition and stack
// have to change together: CommentCond holds while a CommentScope entry is on top.
enum { CodeCond = 1, CommentCond = 2, StringCond = 3 };

enum { Paren = 1, Bracket = 2, Brace = 4, CommentScope = 16 };

// sorted for ScanFindWord
const char *const keywords[] = {
  "and",     "as",       "assert",  "asr",     "begin",   "class",  "closed", "constraint",
  "do",      "done",     "downto",  "else",    "end",     "exception", "external", "false",
  "for",     "fun",      "function", "functor", "if",     "in",     "include", "inherit",
  "land",    "lazy",     "let",     "lor",     "lsl",     "lsr",    "lxor",   "match",
  "method",  "mod",      "module",  "mutable", "new",     "of",     "open",   "or",
  "parser",  "private",  "rec",     "sig",     "struct",  "then",   "to",     "true",
  "try",     "type",     "val",     "virtual", "when",    "while",  "with"};

const char *const directives[] = {"%left", "%nonassoc", "%prec", "%right", "%start", "%token", "%type"};

int Caml_Lex(LangModule *m);
void camlBeginLine(LangModule *m);

const LangHooks camlHooks = {
  0, // no function scopes
  LANG_STACK_MAX,
  CodeCond,
  Caml_Lex,
  camlBeginLine,
  nullptr,
  1, // exact compare
  0,
  0,
};

LangModule caml;

// A bracket lies one level deeper than the entry below it, and its own line keeps its level: with
// 1 on top, "(" pushes 2, which camlBeginLine then gives to the next line. A comment puts its line
// and the lines begun inside it at level 0.
void push(LangModule *m, int type)
{
  if (type == CommentScope) {
    m->condition = CommentCond;
    m->lineIndent = 0;
    LangPush(m, 0, type, nullptr);
    return;
  }
  LangPush(m, LangTopValue(m) + 1, type, nullptr);
}

// The line takes the level left after its latest closer, so a line holding just ")" lines up with
// the one that opened the bracket.
void closeBracket(LangModule *m, int type, int stop)
{
  LangUnwind(m, type, stop);
  m->lineIndent = LangTopValue(m); // the line-start flag stays set all line
}

bool isNameChar(int c) { return ScanIsAlnum(c) || c == '\''; }

// p is at the opening quote, and the length counts both quotes. An escape is skipped as a pair, so
// the middle quote of '\'' does not close the literal: the length is 4.
int charLiteral(const char *p, const char *end)
{
  const char *q = p + 1;
  while (q < end && *q != '\'') {
    if (*q == '\\') {
      if (q + 1 >= end) {
        q++; // a backslash at the end of the line is taken too
        break;
      }
      q += 2;
    } else {
      q++;
    }
  }
  if (q < end && *q == '\'')
    q++;
  return (int)(q - p);
}

// Optional blanks, then "(*" or "/*": the length, else 0.
int commentOpener(const char *p, const char *end)
{
  int b = ScanSpan(p, end, ScanIsBlank);
  // Both opener characters must lie inside the line. With two blanks before "(*", b is 2 and the
  // result 4: the blanks are coloured with the comment.
  if (b + 1 < (int)(end - p) && (p[b] == '(' || p[b] == '/') && p[b + 1] == '*')
    return b + 2;
  return 0;
}

int commentToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  if (int n = commentOpener(p, end)) {
    push(m, CommentScope);
    LangEmit(m, n, TokenComment);
    return n;
  }
  if (p[0] == '*' && avail > 1 && (p[1] == ')' || p[1] == '/')) {
    LangUnwind(m, CommentScope, 0);
    // An outer comment goes on when its entry is on top again; code resumes only when none is.
    if (LangTopKind(m) != CommentScope)
      m->condition = CodeCond;
    LangEmit(m, 2, TokenComment);
    return 2;
  }
  // The run stops before a star so that the next call can test it for a closer; a star that closes
  // nothing goes out alone. "ab**)" gives 2, 1 and 2.
  int n = p[0] == '*' ? 1 : ScanSpan(p, end, [](int ch) { return ch != '*'; });
  LangEmit(m, n, TokenComment);
  return n;
}

int stringToken(LangModule *m, const char *p, const char *end, bool nl)
{
  const int avail = (int)(end - p);
  int n = 1;
  if (p[0] == '"') {
    m->condition = CodeCond;
  } else if (p[0] == '\\') {
    // A backslash right before the newline carries the string on: the line is ended here with
    // StringCond still set, whereas the end callback in Caml_Lex sets it back to CodeCond.
    if (avail == 1 && nl) {
      LangEmit(m, 1, TokenSpecialChars);
      LangEndLine(m, TokenStringConstant, m->lineIndent);
      return -1;
    }
    n = avail > 1 ? 2 : 1;
  } else {
    n = ScanSpan(p, end, [](int ch) { return ch != '"' && ch != '\\'; });
  }
  LangEmit(m, n, TokenStringConstant);
  return n;
}

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  if (m->bol && c == '#') {
    LangEmit(m, avail, TokenPreprocessor);
    return avail;
  }
  if (c == '%') {
    for (const char *d : directives) {
      int n = (int)strlen(d);
      if (avail >= n && !memcmp(p, d, (size_t)n)) {
        LangEmit(m, n, TokenPreprocessor);
        return n;
      }
    }
    if (avail > 1 && (p[1] == '%' || p[1] == '{' || p[1] == '}')) {
      LangEmit(m, 2, TokenPreprocessor);
      return 2;
    }
  }
  // Has to come before the switch, which would push "(" as a bracket and emit the blanks on their
  // own.
  if (int n = commentOpener(p, end)) {
    push(m, CommentScope);
    LangEmit(m, n, TokenComment);
    return n;
  }
  if (c == '\'') {
    int n = charLiteral(p, end);
    LangEmit(m, n, TokenStringConstant);
    return n;
  }
  if (c == '"') {
    m->condition = StringCond;
    LangEmit(m, 1, TokenStringConstant);
    return 1;
  }
  if (ScanIsAlpha(c)) {
    int w = ScanSpan(p, end, isNameChar);
    bool reserved = ScanFindWord(keywords, (int)(sizeof keywords / sizeof *keywords), p, w) >= 0 ||
                    is_user_keyword(&m->heap, p, w);
    LangEmit(m, w, reserved ? TokenReservedWord : TokenText);
    return w;
  }
  switch (c) {
  case '(':
    push(m, Paren);
    break;
  case ')':
    closeBracket(m, Paren, 8);
    break;
  case '[':
    push(m, Bracket);
    break;
  case ']':
    closeBracket(m, Bracket, 9);
    break;
  case '{':
    push(m, Brace);
    break;
  case '}':
    closeBracket(m, Brace, 9);
    break;
  case ';':
    if (avail > 1 && p[1] == ';') {
      LangEmit(m, 2, TokenSpecialChars);
      return 2;
    }
    break;
  case ' ':
  case '\t':
    LangEmit(m, 1, TokenWhiteSpace);
    return 1;
  case '\\':
    LangEmit(m, avail > 1 ? 2 : 1, TokenText);
    return avail > 1 ? 2 : 1;
  default:
    // strchr also finds the terminating NUL, so a zero byte is ruled out first and coloured as
    // text.
    if (!(c && strchr("!$%&*+,-./:<=>?@^|~", c))) {
      LangEmit(m, 1, TokenText);
      return 1;
    }
  }
  LangEmit(m, 1, TokenSpecialChars);
  return 1;
}

int Caml_Lex(LangModule *m)
{
  return LangScanLine(
    m,
    [m](const char *p, const char *end, bool nl) {
      switch (m->condition) {
      case CommentCond:
        return commentToken(m, p, end);
      case StringCond:
        return stringToken(m, p, end, nl);
      default:
        m->condition = CodeCond;
        return codeToken(m, p, end);
      }
    },
    [m]() {
      int cls = m->condition == CommentCond ? TokenComment : TokenText;
      if (m->condition == StringCond)
        m->condition = CodeCond;
      LangEndLine(m, cls, m->lineIndent);
      return 1;
    });
}

void camlBeginLine(LangModule *m)
{
  m->lineIndent = LangTopValue(m);
}

LANG_COMMON_SLOTS(Caml, caml, camlHooks)
int Caml_CompareState(void *s) { return LangCompareState(LANG_BIND(caml, camlHooks), s); }

// No function records: every line answers an empty name.
char *Caml_LineInfo(void *, int *, int *, int *)
{
  static char empty[1];
  empty[0] = '\0';
  return empty;
}

} // namespace

extern "C" {
// A const at namespace scope has internal linkage unless declared extern first; without this line
// the description could not be linked from outside.
BREV_EXPORT extern const ParserDescription Caml_parser_description;
const ParserDescription Caml_parser_description = {
  "caml",
  "Caml",
  Caml_InitParser,
  Caml_DestroyParser,
  LangFeaturesFor("caml"),
  Caml_LineInfo,
  Caml_FreeState,
  Caml_CompareState,
  Caml_NoOp,
  nullptr,
  Caml_Outlining,
  Caml_SwitchParser,
};
}
