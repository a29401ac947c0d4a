// TeX: control words and symbols, comments, math mode and verbatim
// environments; no functions.
#include "services.h"
#include "template.h"

#include <string.h>
#include <strings.h>

namespace {

// Splits TeX lines into classified tokens with a small state machine kept in m->condition. TeX_Lex
// lets LangScanLine call back for the next token, and the current condition picks the routine,
// which emits a token and returns its length. Text and math try sharedToken first; its backslash
// rule stores the condition in savedCondition before controlToken takes over. The end-of-line
// callback undoes a pending control state, while math and verbatim carry over to the next line.
enum {
  TextCond = 1,
  MathCond = 2,
  ControlCond = 3,     // after a backslash
  VerbBeginCond = 4,   // after \begin of a verbatim environment
  VerbatimCond = 5,    // the verbatim body
  VerbEndCond = 6      // after the backslash of its \end
};

int TeX_Lex(LangModule *m);

const LangHooks texHooks = {
  0, // no function scopes
  1, // no scopes
  TextCond,
  TeX_Lex,
  nullptr,
  nullptr,
  1, // states compare by start condition: math and verbatim lines differ
  0,
  0,
};

LangModule tx;
// 0 means nothing is saved; the conditions start at 1, so it cannot be mistaken for one, and
// readers then fall back to TextCond.
int savedCondition; // where a control sequence returns to (this line only)

int emitToken(LangModule *m, int length, int cls)
{
  LangEmit(m, length, cls);
  return length;
}

bool isControlLetter(int c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '@';
}

bool startsWith(const char *p, const char *end, const char *word)
{
  size_t n = strlen(word);
  return (size_t)(end - p) >= n && !strncasecmp(p, word, n);
}

// Rules shared by text and math mode; 0 when none applies.
int sharedToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  if ((c == '!' || c == '?') && avail >= 2 && p[1] == '`')
    return emitToken(m, 2, TokenSpecialChars);
  // The backslash is emitted alone and what follows is read in ControlCond, so \% opens no comment
  // and \$ does not switch math mode.
  if (c == '\\') {
    savedCondition = m->condition;
    m->condition = ControlCond;
    return emitToken(m, 1, TokenSpecialChars);
  }
  if (c == '&' || c == '~' || c == '{' || c == '}')
    return emitToken(m, 1, TokenSpecialChars);
  // #1 to #9 are one token; in ##1 the first # stands alone and #1 follows.
  if (c == '#')
    return emitToken(m, avail >= 2 && p[1] >= '1' && p[1] <= '9' ? 2 : 1, TokenSpecialChars);
  // A $$ pair is one switch: $$x$$ gives $$, x, $$ and ends back in text.
  if (c == '$') {
    m->condition = m->condition == TextCond ? MathCond : TextCond;
    return emitToken(m, avail >= 2 && p[1] == '$' ? 2 : 1, TokenSpecialChars);
  }
  return 0;
}

int textToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  if (c == '%') {
    LangRestIsComment(m, TokenComment, [](LangModule *lm, int n, int cls) { emitToken(lm, n, cls); }); // to the line's end, over every piece of it
    return emitToken(m, avail, TokenComment);
  }
  if (int n = sharedToken(m, p, end))
    return n;
  // Longest match first: ---- gives --- and then a lone -, which falls through to the plain text
  // below.
  if (c == '-' && avail >= 2 && p[1] == '-')
    return emitToken(m, avail >= 3 && p[2] == '-' ? 3 : 2, TokenSpecialChars);
  if ((c == '`' || c == '\'') && avail >= 2 && p[1] == c)
    return emitToken(m, 2, TokenSpecialChars);
  // strchr also finds the string's closing NUL, so the !ch test is what lets a NUL byte be plain
  // text.
  int n = ScanSpan(p, end, [](int ch) { return !strchr("%!?\\&~{}#$-`'", ch) || !ch; });
  // A lone special such as ! or - gives n = 0; taking one character keeps the scan moving.
  return emitToken(m, n > 0 ? n : 1, TokenText);
}

int mathToken(LangModule *m, const char *p, const char *end)
{
  if (int n = sharedToken(m, p, end))
    return n;
  int n = ScanSpan(p, end, [](int ch) { return !strchr("!?\\&~{}#$", ch) || !ch; });
  return emitToken(m, n > 0 ? n : 1, TokenStringConstant);
}

int controlToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int back = savedCondition ? savedCondition : TextCond;
  // Must come before the letter scan, which would take begin as an ordinary word. Just its 5
  // letters are emitted; {verbatim} is left to verbatimMarkToken.
  if (startsWith(p, end, "begin{verbatim}")) {
    m->condition = VerbBeginCond;
    return emitToken(m, 5, TokenReservedWord);
  }
  int n = ScanSpan(p, end, isControlLetter);
  if (n > 0) {
    if (n < avail && p[n] == '*')
      n++;
    m->condition = back;
    return emitToken(m, n, TokenReservedWord);
  }
  m->condition = back;
  return emitToken(m, p[0] == '\\' && avail >= 2 && p[1] == '*' ? 2 : 1, TokenSpecialChars);
}

// After \begin or the backslash of \end of a verbatim environment.
int verbatimMarkToken(LangModule *m, const char *p, const char *end)
{
  const int c = (unsigned char)p[0];
  if (c == '{')
    return emitToken(m, 1, TokenSpecialChars);
  if (c == '}') {
    m->condition = m->condition == VerbBeginCond ? VerbatimCond : TextCond;
    return emitToken(m, 1, TokenSpecialChars);
  }
  if (startsWith(p, end, "verbatim"))
    return emitToken(m, 8, TokenText);
  if (m->condition == VerbEndCond && startsWith(p, end, "end"))
    return emitToken(m, 3, TokenReservedWord);
  return emitToken(m, 1, TokenText);
}

int verbatimToken(LangModule *m, const char *p, const char *end)
{
  if (p[0] == '\\') {
    // The whole mark must be there before the body ends, yet one character is consumed; end, {,
    // verbatim and } follow in VerbEndCond.
    if (startsWith(p, end, "\\end{verbatim}")) {
      m->condition = VerbEndCond;
      return emitToken(m, 1, TokenSpecialChars);
    }
    return emitToken(m, 1, TokenStringConstant);
  }
  int n = ScanSpan(p, end, [](int ch) { return ch != '\\'; });
  return emitToken(m, n, TokenStringConstant);
}

int TeX_Lex(LangModule *m)
{
  return LangScanLine(
    m,
    [m](const char *p, const char *end, bool) {
      switch (m->condition) {
      case MathCond:
        return mathToken(m, p, end);
      case ControlCond:
        return controlToken(m, p, end);
      case VerbBeginCond:
      case VerbEndCond:
        return verbatimMarkToken(m, p, end);
      case VerbatimCond:
        return verbatimToken(m, p, end);
      default:
        // The $ switch in sharedToken relies on finding TextCond or MathCond, so an unexpected
        // value becomes TextCond here.
        m->condition = TextCond;
        return textToken(m, p, end);
      }
    },
    [m] {
      if (m->condition == ControlCond)
        m->condition = savedCondition ? savedCondition : TextCond;
      savedCondition = 0;
      int endClass = m->condition == MathCond || m->condition == VerbatimCond ? TokenStringConstant
                                                                               : TokenText;
      LangEndLine(m, endClass, 0);
      return 1;
    });
}

LANG_SLOT_PROCEDURES(TeX, tx, texHooks)


} // namespace

extern "C" {
// This extern declaration gives the const object external linkage; without it a namespace-scope
// const would be local to this unit.
BREV_EXPORT extern const ParserDescription TeX_parser_description;
const ParserDescription TeX_parser_description = {
  "tex",
  "TeX",
  TeX_InitParser,
  TeX_DestroyParser,
  LangFeaturesFor("tex"),
  TeX_LineInfo,
  TeX_FreeState,
  TeX_CompareState,
  TeX_NoOp,
  nullptr,
  TeX_Outlining,
  TeX_SwitchParser,
};
}
