// Token shapes shared by the fixed-form and free-form Fortran scanners.
#ifndef BREV_LANGS_FORTRAN_TOKENS_H
#define BREV_LANGS_FORTRAN_TOKENS_H

#include "lang_slots.h"

#include <string.h>

static inline bool FortranLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static inline bool FortranNameChar(int c) { return ScanIsAlnum(c) || c == '$'; }
static inline bool FortranBlank(int c) { return c == ' ' || c == '\t'; }

// Start conditions both forms use with these numbers; each form adds its
// own from 6 on.
enum {
  FortranStatementCond = 1,
  FortranHollerithCond = 2,
  FortranDoubleCond = 3,
  FortranSingleCond = 4,
  FortranDeclCond = 5,
  FortranUnitNameCond = 6, // after a unit keyword (FUNCTION, SUBROUTINE, ...)
  FortranMarkCond = 7      // blanks before a continuation mark
};

enum { FortranHollerithMax = 1 << 20 };

// Length of digits followed by "h" (a Hollerith count) at p, 0 when none;
// *count receives the count, held at FortranHollerithMax.
static inline int FortranHollerith(const char *p, const char *end, int *count)
{
  int d = ScanSpan(p, end, ScanIsDigit);
  if (d == 0 || d >= (int)(end - p) || (p[d] != 'h' && p[d] != 'H'))
    return 0;
  *count = LangDigitsValue(p, d, FortranHollerithMax);
  return d + 1;
}

// Length of the "%" word at p (".eq." style operator when `dotted`), 0
// when none of the table matches.
static inline int FortranTableWord(const char *p, const char *end, const char *const *words,
                                   int count, bool dotted)
{
  for (int i = 0; i < count; i++) {
    int n = LangMatchWords(p, end, words[i]);
    if (n && (dotted || !(n < (int)(end - p) && FortranNameChar((unsigned char)p[n]))))
      return n;
  }
  return 0;
}

static const char *const FortranDottedOperators[] = {
  ".eq.", ".ne.", ".lt.", ".le.", ".gt.", ".ge.", ".and.", ".or.", ".not.", ".eqv.", ".neqv.",
  ".xor.", ".true.", ".false."};

// Length of a number at p: [digits] "." digits (the character after it is
// not taken), or digits with an optional sign; 0 when none.
static inline int FortranNumber(const char *p, const char *end)
{
  int d = ScanSpan(p, end, ScanIsDigit);
  if (d < (int)(end - p) && p[d] == '.') {
    int f = ScanSpan(p + d + 1, end, ScanIsDigit);
    if (f > 0)
      return d + 1 + f;
  }
  int s = (p[0] == '+' || p[0] == '-') ? 1 : 0;
  int n = ScanSpan(p + s, end, ScanIsDigit);
  return n > 0 ? s + n : 0;
}

// Length of the token at p inside a string closed by `quote`; *closes is
// set when it is the closing quote, *mark when it is the "&" that ends the
// line (a continuation mark, not part of the string).
static inline int FortranStringToken(const char *p, const char *end, char quote, bool *closes, bool *mark)
{
  *closes = p[0] == quote;
  *mark = p[0] == '&' && end - p == 1;
  if (*closes || p[0] == '&')
    return 1;
  if (p[0] == '\\')
    return end - p > 1 ? 2 : 1;
  return ScanSpan(p, end, [quote](int ch) { return ch != quote && ch != '\\' && ch != '&'; });
}

// Whether the comment line at p (its comment character first) is one of
// the compiler `directives` (lower case, any letter case in the text).
static inline bool FortranDirective(const char *p, const char *end, const char *const *directives, int count)
{
  for (int i = 0; i < count; i++)
    if (LangMatchWords(p + 1, end, directives[i]) == (int)strlen(directives[i]))
      return true;
  return false;
}

// Whether the "&" or "+" at the start of a line is a continuation mark:
// not an "&" alone (the end of a continued line) nor the sign of a number.
static inline bool FortranContinuationMark(const char *p, const char *end)
{
  const bool number = p[0] == '+' && end - p > 1 && ScanIsDigit((unsigned char)p[1]);
  return (p[0] == '&' || p[0] == '+') && !number && !(p[0] == '&' && end - p == 1);
}

// The statement tokens both forms share: a "!" comment, the "&" that ends
// the line, the opening of a string, a name (handed to `name`, which
// returns the length it took), a Hollerith count, a "%" word of `percent`
// or a dotted operator (neither in a declaration), a number. Emits the
// token through `emit` (length, class) and returns its length, setting the
// string and Hollerith conditions and *hollerith; `mark` is called before
// an "&" that ends the line is emitted; a comment's later pieces of a long
// line are emitted through `restEmit`. 0 when the token at p is none of
// these (parentheses, operators and the rest are the form's own).
template <typename Emit, typename Name, typename Mark>
static inline int FortranStatementToken(LangModule *m, const char *p, const char *end, bool decl,
                                        const char *const *percent, int percentCount, int *hollerith,
                                        Emit emit, Name name, Mark mark,
                                        void (*restEmit)(LangModule *m, int length, int cls))
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  int n, cls;
  if (c == '!') {
    n = avail;
    cls = TokenComment;
    LangRestIsComment(m, TokenComment, restEmit); // to the line's end, over every piece of it
  } else if (c == '&' && avail == 1) {
    mark();
    n = 1;
    cls = TokenSpecialChars;
  } else if (c == '"' || c == '\'' || (c && strchr("bozBOZ", c) && avail > 1 && p[1] == '\'')) {
    n = c == '"' || c == '\'' ? 1 : 2;
    cls = TokenStringConstant;
    m->condition = c == '"' ? FortranDoubleCond : FortranSingleCond;
  } else if (FortranLetter(c)) {
    return name();
  } else if ((n = FortranHollerith(p, end, hollerith)) > 0) {
    cls = *hollerith > 0 ? TokenStringConstant : TokenText;
    if (*hollerith > 0)
      m->condition = FortranHollerithCond;
  } else if (c == '%' && !decl && (n = FortranTableWord(p, end, percent, percentCount, false)) > 0) {
    cls = TokenPreprocessor;
  } else if (c == '.' && !decl && (n = FortranTableWord(p, end, FortranDottedOperators, 14, true)) > 0) {
    cls = TokenSpecialChars;
  } else if ((n = FortranNumber(p, end)) > 0) {
    cls = TokenText;
  } else {
    return 0;
  }
  emit(n, cls);
  return n;
}

// A token of a Hollerith constant (one character) or of a string: emitted
// through `emit` (length, class); the constant's end goes back to the
// statement condition. `mark` is called before the "&" that ends the line
// inside a string (a continuation mark) is emitted.
template <typename Emit, typename Mark>
static inline int FortranConstantToken(LangModule *m, const char *p, const char *end, int *hollerith, Emit emit,
                                       Mark mark)
{
  if (m->condition == FortranHollerithCond) {
    if (--*hollerith <= 0)
      m->condition = FortranStatementCond;
    emit(1, TokenStringConstant);
    return 1;
  }
  bool closes, lineMark;
  int n = FortranStringToken(p, end, m->condition == FortranDoubleCond ? '"' : '\'', &closes, &lineMark);
  if (lineMark)
    mark();
  if (closes)
    m->condition = FortranStatementCond;
  emit(n, lineMark ? TokenSpecialChars : TokenStringConstant);
  return n;
}

// A token after a unit keyword (FUNCTION, SUBROUTINE, ...): blanks (class
// `blankClass`), the unit's name (handed to `named` with its length before
// it is emitted; the declaration condition follows) or any one character.
template <typename Emit, typename Named>
static inline int FortranUnitNameToken(LangModule *m, const char *p, const char *end, int blankClass, Emit emit,
                                       Named named)
{
  int n = 1, cls = TokenText;
  if (FortranBlank((unsigned char)p[0])) {
    n = ScanSpan(p, end, FortranBlank);
    cls = blankClass;
  } else if (FortranLetter((unsigned char)p[0])) {
    n = ScanSpan(p, end, FortranNameChar);
    named(n);
    m->condition = FortranDeclCond;
  }
  emit(n, cls);
  return n;
}

// The rules that begin with a letter compete for the longest match (its
// effective length `best`), the earlier rule (lower number) on a tie; the
// winner's span to take, keyword (NULL: none) and special case stay.
template <typename Keyword>
struct FortranLongestRule {
  int best, rule, consumed;
  const Keyword *kw;
  int special;

  FortranLongestRule(int w, int lastRule) : best(w), rule(lastRule), consumed(w), kw(nullptr), special(0) {}
  void offer(int eff, int r, int take, const Keyword *k, int sp = 0)
  {
    if (eff > best || (eff == best && r < rule)) {
      best = eff;
      rule = r;
      consumed = take;
      kw = k;
      special = sp;
    }
  }
};

// The span of a name of `w` bytes at p, blanks and the "=" of an
// assignment to it; 0 when no "=" follows.
static inline int FortranAssignment(const char *p, int w, const char *end)
{
  int b = ScanSpan(p + w, end, FortranBlank);
  return w + b < (int)(end - p) && p[w + b] == '=' ? w + b + 1 : 0;
}

// The form's procedures a token of either form goes through (see
// FortranToken).
template <typename Emit, typename Mark, typename Named, typename AfterMark, typename LineStart,
          typename Statement>
struct FortranTokenRules {
  Emit emit;           // (length, class)
  Mark mark;           // before an "&" that ends the line inside a string
  int unitBlankClass;  // blanks after a unit keyword
  Named named;         // (length): the unit's name at p
  AfterMark afterMark; // (): a token in the mark condition
  LineStart lineStart; // (): a rule of the line's first column, 0 when none
  Statement statement; // (decl): a statement token
};
template <typename Emit, typename Mark, typename Named, typename AfterMark, typename LineStart,
          typename Statement>
FortranTokenRules(Emit, Mark, int, Named, AfterMark, LineStart, Statement)
    -> FortranTokenRules<Emit, Mark, Named, AfterMark, LineStart, Statement>;

// One token at p by the start condition: a constant's, a unit's name, the
// mark condition's, and the statement's (from the first column, its
// first-column rules first); the form's rules do the rest.
template <typename Rules>
static inline int FortranToken(LangModule *m, const char *p, const char *end, int *hollerith, const Rules &r)
{
  switch (m->condition) {
  case FortranHollerithCond:
  case FortranDoubleCond:
  case FortranSingleCond:
    return FortranConstantToken(m, p, end, hollerith, r.emit, r.mark);
  case FortranUnitNameCond:
    return FortranUnitNameToken(m, p, end, r.unitBlankClass, r.emit, r.named);
  case FortranMarkCond:
    return r.afterMark();
  case FortranDeclCond:
    return r.statement(true);
  default:
    m->condition = FortranStatementCond;
    if (m->bol)
      if (int n = r.lineStart())
        return n;
    return r.statement(false);
  }
}

// Scans one line of either form: token(m, p, end) for each token, then
// endLine(m).
static inline int FortranScanLine(LangModule *m, int (*token)(LangModule *, const char *, const char *),
                                  int (*endLine)(LangModule *))
{
  return LangScanLine(
    m, [m, token](const char *p, const char *end, bool) { return token(m, p, end); },
    [m, endLine]() {
      endLine(m);
      return 1;
    });
}

#endif
