// Keywords of several words: "signal on|off any|error" matches the words in
// any letter case, one or more blanks or tabs between them, "|" separating
// the alternatives of one word.
#ifndef BREV_LANGS_PHRASES_H
#define BREV_LANGS_PHRASES_H

#include "scan_support.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

// Length of the phrase `pattern` matched at p (each word a whole run of
// the bytes that `isWordChar` accepts), 0 when it does not match.
template <typename WordChar>
int LangMatchPhrase(const char *p, const char *end, const char *pattern, WordChar isWordChar)
{
  // the first letter settles most patterns at once: one of the first
  // word's alternatives begins with it
  if (p >= end)
    return 0;
  const int c0 = tolower((unsigned char)*p);
  bool may = false;
  for (const char *a = pattern; *a && *a != ' ' && !may; a++)
    may = (a == pattern || a[-1] == '|') && tolower((unsigned char)*a) == c0;
  if (!may)
    return 0;
  const char *q = p;
  const char *pat = pattern;
  bool first = true;
  while (*pat) {
    if (!first) {
      int b = ScanSpan(q, end, [](int c) { return c == ' ' || c == '\t'; });
      if (b == 0)
        return 0;
      q += b;
    }
    first = false;
    const char *stop = strchr(pat, ' ');
    const char *wordsEnd = stop ? stop : pat + strlen(pat);
    int n = ScanSpan(q, end, isWordChar);
    bool found = false;
    for (const char *alt = pat; alt < wordsEnd && !found;) {
      const char *bar = (const char *)memchr(alt, '|', (size_t)(wordsEnd - alt));
      const char *altEnd = bar ? bar : wordsEnd;
      if ((int)(altEnd - alt) == n && n > 0 && !strncasecmp(q, alt, (size_t)n))
        found = true;
      alt = altEnd + 1;
    }
    if (!found)
      return 0;
    q += n;
    pat = stop ? stop + 1 : wordsEnd;
  }
  return (int)(q - p);
}

#endif
