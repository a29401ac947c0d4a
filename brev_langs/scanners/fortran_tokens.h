// Token shapes shared by the fixed-form and free-form Fortran scanners.
#ifndef BREV_LANGS_FORTRAN_TOKENS_H
#define BREV_LANGS_FORTRAN_TOKENS_H

#include "lang_slots.h"

#include <string.h>

static inline bool FortranLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static inline bool FortranNameChar(int c) { return ScanIsAlnum(c) || c == '$'; }
static inline bool FortranBlank(int c) { return c == ' ' || c == '\t'; }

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

// Length of the token at p inside a string closed by `quote` (the "&" at
// the line end is the caller's); *closes is set when it is the closing
// quote.
static inline int FortranStringToken(const char *p, const char *end, char quote, bool *closes)
{
  *closes = p[0] == quote;
  if (*closes || p[0] == '&')
    return 1;
  if (p[0] == '\\')
    return end - p > 1 ? 2 : 1;
  return ScanSpan(p, end, [quote](int ch) { return ch != quote && ch != '\\' && ch != '&'; });
}

#endif
