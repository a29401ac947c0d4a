// The string package: in-place conversions, environment arrays, splitting,
// number formatting and shell quoting.
#include "base/strpkg.h"

#include <X11/Intrinsic.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Blanks and character classes of the POSIX locale, independent of the
// process locale.
bool isBlank(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Tab to carriage return are both blanks and control characters, so stpcvt tests for blanks first.
bool isControl(unsigned c) { return c < 32 || c == 127; }
bool isAlnum(unsigned c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isPunct(unsigned c) { return c > 32 && c < 127 && !isAlnum(c); }
unsigned toUpper(unsigned c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
unsigned toLower(unsigned c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Case mapping of code page 866 letters (upper 0x80-0x9F, lower 0xA0-0xAF
// and 0xE0-0xEF).
unsigned cp866Upper(unsigned c) {
  // The lower-case letters lie in two separate runs, hence two offsets: 0xA0 maps to 0x80, and
  // 0xE0 to 0x90. Other codes stay unchanged.
  if (c >= 0xA0 && c <= 0xAF)
    return c - 0x20;
  if (c >= 0xE0 && c <= 0xEF)
    return c - 0x50;
  return c;
}
unsigned cp866Lower(unsigned c) {
  if (c >= 0x80 && c <= 0x8F)
    return c + 0x20;
  if (c >= 0x90 && c <= 0x9F)
    return c + 0x50;
  return c;
}

char *xtCopy(const char *s, size_t n) {
  char *r = XtMalloc(static_cast<Cardinal>(n + 1));
  memcpy(r, s, n);
  r[n] = '\0';
  return r;
}

// Without a separator, or when the entry lacks it, the whole string is the key.
size_t keyLength(const char *entry, int sep) {
  const char *p = sep ? strchr(entry, sep) : nullptr;
  return p ? static_cast<size_t>(p - entry) : strlen(entry);
}

size_t countEntries(char *const *a) {
  size_t n = 0;
  while (a && a[n])
    ++n;
  return n;
}

// Overwrites trailing blanks with terminators and returns the new end, never moving before start.
char *trimEnd(char *start, char *end) {
  while (end > start && isBlank(static_cast<unsigned char>(end[-1])))
    *--end = '\0';
  return end;
}

// Finishes a value of XjtExtractString: blanks and a closing quote cut off,
// an opening quote skipped.
char *finishValue(char *v) {
  // The order matters: blanks outside the quotes go first, so that the closing quote is last and
  // can be cut. Blanks inside the quotes survive.
  char *end = trimEnd(v, v + strlen(v));
  if (end > v && end[-1] == '"')
    *--end = '\0';
  if (*v == '"')
    ++v;
  return v;
}

char *skipBlanks(char *p) {
  while (isBlank(static_cast<unsigned char>(*p)))
    ++p;
  return p;
}

}  // namespace

extern "C" {

// Rewrites the string in place with a read and a write pointer. Each step writes at most one
// character for one read, so the writer can't overtake the reader.
char *stpcvt(char *s, int flags) {
  if (!s)
    return s;
  unsigned char *r = reinterpret_cast<unsigned char *>(s);
  unsigned char *w = r;
  unsigned char quote = 0;
  bool seenNonBlank = false, lastReduced = false;
  for (; *r; ++r) {
    unsigned c = *r;
    // Protected text is copied untouched up to the matching quote; without a match that is the
    // rest of the string.
    if (quote) {
      *w++ = static_cast<unsigned char>(c);
      if (c == quote)
        quote = 0;
      lastReduced = false;
      continue;
    }
    if ((flags & STP_PROTECT_QUOTES) && (c == '"' || c == '\'')) {
      quote = static_cast<unsigned char>(c);
      *w++ = static_cast<unsigned char>(c);
      seenNonBlank = true;
      lastReduced = false;
      continue;
    }
    if (isBlank(c)) {
      // The blank rules are tried in order and the first that applies wins: drop all blanks, drop
      // leading ones, reduce a run to one space, drop those that are control characters, else keep
      // or replace.
      if (flags & STP_REMOVE_ALL_BLANKS)
        continue;
      if ((flags & STP_REMOVE_LEADING) && !seenNonBlank)
        continue;
      if (flags & STP_REDUCE_BLANKS) {
        if (!lastReduced)
          *w++ = ' ';
        lastReduced = true;
        continue;
      }
      if ((flags & STP_REMOVE_CONTROL) && isControl(c))
        continue;
      *w++ = (flags & STP_IDENTIFIER) ? '_' : static_cast<unsigned char>(c);
      lastReduced = false;
      continue;
    }
    lastReduced = false;
    if (isControl(c)) {
      if (flags & STP_REMOVE_CONTROL)
        continue;
      *w++ = static_cast<unsigned char>(c);
      seenNonBlank = true;
      continue;
    }
    if (c < 128) {
      if (flags & STP_UPPER)
        c = toUpper(c);
      // Runs after the upper-case step, so with both flags set letters end in lower case.
      if (flags & STP_LOWER)
        c = toLower(c);
      // Punctuation outside this list becomes an underscore: "a-b*c" turns into "a-b_c".
      if ((flags & STP_IDENTIFIER) && isPunct(c) && !strchr("$(){}[].,~/-+", static_cast<int>(c)))
        c = '_';
    } else {
      if (flags & STP_UPPER)
        c = cp866Upper(c);
      if (flags & STP_LOWER)
        c = cp866Lower(c);
    }
    *w++ = static_cast<unsigned char>(c);
    seenNonBlank = true;
  }
  *w = '\0';
  if (flags & STP_REMOVE_TRAILING)
    trimEnd(s, reinterpret_cast<char *>(w));
  return s;
}

char *stpcvt_(char *s, const int *flags) { return stpcvt(s, flags ? *flags : 0); }

// Maps by position: with from "abc" and to "xy", "a" becomes "x", "b" becomes "y" and "c", having
// no partner, a space. If from repeats a character, its first position counts.
char *stpxlate(char *s, const char *from, const char *to) {
  if (!s || !from)
    return s;
  size_t toLen = to ? strlen(to) : 0;
  for (char *p = s; *p; ++p) {
    const char *hit = strchr(from, *p);
    if (!hit)
      continue;
    size_t i = static_cast<size_t>(hit - from);
    *p = i < toLen ? to[i] : ' ';
  }
  return s;
}

int stschind(int c, const char *s) {
  if (!s)
    return -1;
  // The cast lets a byte above 127 match whether passed as a signed or unsigned value. The
  // terminator is not searched, so looking for 0 gives -1.
  for (int i = 0; s[i]; ++i)
    if (s[i] == static_cast<char>(c))
      return i;
  return -1;
}

char *stptabfy(char *s, int width) {
  if (!s || width <= 0)
    return s;
  char *w = s;
  // Blanks are held back until a tab stop or another character shows whether they can be merged.
  int col = 0, held = 0;
  for (const char *r = s; *r; ++r) {
    if (*r == ' ') {
      ++held;
      ++col;
      // With width 4, "ab  c" reaches the stop with two held blanks and gets a tab; "abc d" holds
      // one, which stays a blank because a tab would save nothing.
      if (col % width == 0) {
        *w++ = held >= 2 ? '\t' : ' ';
        held = 0;
      }
    } else if (*r == '\t') {
      // The tab already reaches the next stop, so blanks held before it are redundant. Columns
      // matter modulo the width, so counting restarts at 0.
      held = 0;
      *w++ = '\t';
      col = 0;
    } else {
      for (; held > 0; --held)
        *w++ = ' ';
      *w++ = *r;
      ++col;
    }
  }
  for (; held > 0; --held)
    *w++ = ' ';
  *w = '\0';
  return s;
}

char *stpjust(char *dest, const char *src, int fill, int width, int mode) {
  if (!dest)
    return dest;
  // Working from a copy lets dest and src overlap. dest needs room for width + 1 bytes; a negative
  // width counts as 0.
  std::string source = src ? src : "";
  size_t n = source.size();
  size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  if (n < w) {
    // Mode 0 centres, 1 aligns right, others align left. Centring "abc" in width 6 gives one fill
    // character before it and two after.
    size_t left = mode == 0 ? (w - n) / 2 : mode == 1 ? w - n : 0;
    memset(dest, fill, left);
    memcpy(dest + left, source.data(), n);
    memset(dest + left + n, fill, w - n - left);
  } else {
    // Text that is too long is cut by the same modes: "abcdef" in width 3 gives "bcd" centred,
    // "def" right and "abc" left.
    size_t from = mode == 0 ? (n - w) / 2 : mode == 1 ? n - w : 0;
    memcpy(dest, source.data() + from, w);
  }
  dest[w] = '\0';
  return dest;
}

char *stpjust_(char *dest, const char *src, const char *fill, const int *width,
               const int *mode) {
  return stpjust(dest, src, fill ? *fill : ' ', width ? *width : 0, mode ? *mode : 2);
}

// Returns where reading stopped, so a caller can go on with the rest, or NULL once the source is
// used up. Each call counts columns from 0 again.
char *stpexpan(char *dest, const char *src, int width, int size) {
  if (!src)
    return nullptr;
  if (!dest || size < 1)
    return *src ? const_cast<char *>(src) : nullptr;
  int n = 0, col = 0;
  for (; *src; ++src) {
    if (n >= size - 1)
      break;
    if (*src == '\t' && width > 0) {
      // Fills up to the next multiple of width: at column 3 with width 8, five spaces.
      int spaces = width - col % width;
      if (n + spaces >= size - 1)
        break;
      memset(dest + n, ' ', static_cast<size_t>(spaces));
      n += spaces;
      col += spaces;
      continue;
    }
    dest[n++] = *src;
    col = *src == '\n' ? 0 : col + 1;
  }
  dest[n] = '\0';
  return *src ? const_cast<char *>(src) : nullptr;
}

char *concat(char *s, const char *add) {
  if (!add)
    return s;
  if (!s)
    return xtCopy(add, strlen(add));
  size_t a = strlen(s), b = strlen(add);
  // The block may move, so the caller must use the returned pointer. s has to come from the Xt
  // allocator, and add must not point into it.
  s = XtRealloc(s, static_cast<Cardinal>(a + b + 1));
  memcpy(s + a, add, b + 1);
  return s;
}

char *XjtGetEnv(char *const *env, const char *name) {
  if (!env || !name || !*name)
    return nullptr;
  size_t len = strlen(name);
  // Checking for "=" right after the name keeps "PATH" from matching "PATHEXT=...". The result
  // points into the entry and is not a copy.
  for (; *env; ++env)
    if (strncmp(*env, name, len) == 0 && (*env)[len] == '=')
      return *env + len + 1;
  return nullptr;
}

// Entries of second replace those of first with the same key and otherwise go at the end: {A=1,
// B=2} and {B=3, C=4} with "=" give {A=1, B=3, C=4}. Just the array is new; the strings stay
// shared with the inputs.
char **XjtMergeStrings(char *const *first, char *const *second, int sep) {
  if (!first && !second)
    return nullptr;
  size_t n1 = countEntries(first), n2 = countEntries(second);
  auto **result = reinterpret_cast<char **>(
      XtMalloc(static_cast<Cardinal>((n1 + n2 + 1) * sizeof(char *))));
  for (size_t i = 0; i < n1; ++i)
    result[i] = first[i];
  size_t n = n1;
  for (size_t j = 0; j < n2; ++j) {
    char *e = second[j];
    size_t klen = keyLength(e, sep);
    size_t i = 0;
    // The search covers the places taken from first, so keys repeated within second but absent
    // from first are both appended.
    for (; i < n1; ++i)
      if (keyLength(result[i], sep) == klen && strncmp(result[i], e, klen) == 0)
        break;
    if (i < n1)
      result[i] = e;
    else
      result[n++] = e;
  }
  result[n] = nullptr;
  return result;
}

// Cuts the string in place and moves the cursor past the delimiter. Adjacent delimiters give empty
// tokens: "a::b" split at ":" yields "a", "" and "b". The last token sets the cursor to NULL,
// which ends the next call.
char *XjtStrSep(char **cursor, const char *delims) {
  if (!cursor || !*cursor)
    return nullptr;
  char *token = *cursor;
  char *cut = delims ? strpbrk(token, delims) : nullptr;
  if (cut) {
    *cut = '\0';
    *cursor = cut + 1;
  } else {
    *cursor = nullptr;
  }
  return token;
}

// Splits text such as a = 1, b="x, y" in place into names a and b with values 1 and x, y. The
// stored pointers lead into text, which must outlive them; the two arrays come from XtRealloc.
int XjtExtractString(char *text, char ***names, char ***values) {
  if (names)
    *names = nullptr;
  if (values)
    *values = nullptr;
  if (!text || !names || !values)
    return 0;
  int count = 0;
  bool inValue = false, quoted = false;
  char *p = skipBlanks(text);
  char *segment = p;
  for (; *p; ++p) {
    // A quote after a backslash does not open or close a quoted part. Testing for the start of the
    // text avoids reading before it.
    if (*p == '"' && (p == text || p[-1] != '\\')) {
      quoted = !quoted;
      continue;
    }
    if (quoted)
      continue;
    // Only the first "=" of a segment separates, so "a=b=c" gives the value "b=c".
    if (*p == '=' && !inValue) {
      *p = '\0';
      trimEnd(segment, p);
      *names = reinterpret_cast<char **>(XtRealloc(
          reinterpret_cast<char *>(*names), static_cast<Cardinal>((count + 1) * sizeof(char *))));
      *values = reinterpret_cast<char **>(XtRealloc(
          reinterpret_cast<char *>(*values), static_cast<Cardinal>((count + 1) * sizeof(char *))));
      (*names)[count] = segment;
      p = skipBlanks(p + 1);
      segment = p;
      (*values)[count++] = segment;
      inValue = true;
      --p;  // the loop's increment steps onto the value's first character
    } else if (*p == ',') {
      *p = '\0';
      if (inValue)
        (*values)[count - 1] = finishValue(segment);
      // A segment without '=' is dropped.
      p = skipBlanks(p + 1);
      segment = p;
      inValue = false;
      --p;
    }
  }
  // The last value has no comma after it and is finished here.
  if (inValue)
    (*values)[count - 1] = finishValue(segment);
  return count;
}

char **XjtConvertStringToStringTable(const char *text, int sep, int *count) {
  int n = 0;
  char **table = nullptr;
  if (text && *text) {
    const char *start = text;
    for (const char *p = text;; ++p) {
      // An escaped separator does not split, and its backslash stays in the piece: splitting
      // a\,b,c at a comma gives a\,b and c.
      if (*p == '\\' && sep && p[1] == sep) {
        ++p;
        continue;
      }
      if (*p == '\0' || (sep && *p == sep)) {
        // Empty pieces are dropped. The table gets no NULL at its end, so callers need the count.
        if (p > start) {
          table = reinterpret_cast<char **>(XtRealloc(
              reinterpret_cast<char *>(table), static_cast<Cardinal>((n + 1) * sizeof(char *))));
          table[n++] = xtCopy(start, static_cast<size_t>(p - start));
        }
        if (*p == '\0')
          break;
        start = p + 1;
      }
    }
  }
  if (count)
    *count = n;
  return table;
}

char **XjtCreateArgList(const char *cmdline) {
  if (!cmdline)
    return nullptr;
  size_t cap = 8, n = 0;
  auto **argv = static_cast<char **>(malloc(cap * sizeof(char *)));
  if (!argv)
    return nullptr;
  argv[0] = nullptr;
  auto addWord = [&](const std::string &word) -> bool {
    char *copy = strdup(word.c_str());
    if (!copy)
      return false;
    argv[n++] = copy;
    argv[n] = nullptr;
    // Growing as soon as the terminator takes the last slot leaves room for the next word. If
    // realloc fails, the old array is still valid and terminated, so XjtDestroyArgList can free
    // it.
    if (n + 1 == cap) {
      auto **grown = static_cast<char **>(realloc(argv, 2 * cap * sizeof(char *)));
      if (!grown)
        return false;
      argv = grown;
      cap *= 2;
    }
    return true;
  };
  const char *p = cmdline;
  auto blank = [](char c) { return isBlank(static_cast<unsigned char>(c)); };
  while (blank(*p))
    ++p;
  bool ok = true;
  // A command line that is empty or blank yields one empty word, not an empty list.
  if (!*p)
    ok = addWord("");
  while (ok && *p) {
    std::string word;
    // Quoted and plain parts that touch form one word: a"b c"d becomes ab cd. An unclosed quote
    // runs to the end of the line.
    while (*p && !blank(*p)) {
      if (*p == '\\') {
        if (*++p)
          word += *p++;
      } else if (*p == '\'' || *p == '"') {
        char q = *p++;
        while (*p && *p != q) {
          // Unlike in a shell, a backslash also escapes inside single quotes.
          if (*p == '\\' && p[1])
            ++p;
          word += *p++;
        }
        if (*p)
          ++p;
      } else {
        word += *p++;
      }
    }
    ok = addWord(word);
    while (blank(*p))
      ++p;
  }
  if (!ok) {
    XjtDestroyArgList(argv);
    return nullptr;
  }
  return argv;
}

void XjtDestroyArgList(char **argv) {
  if (!argv)
    return;
  // Words and array come from strdup and malloc, so they are released with free, not XtFree.
  for (char **a = argv; *a; ++a)
    free(*a);
  free(argv);
}

void XjtSortStrings(char **strings, int count) {
  if (!strings || count < 2)
    return;
  qsort(strings, static_cast<size_t>(count), sizeof(char *), [](const void *a, const void *b) {
    return strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
  });
}

char *XjtReplaceString(const char *text, const char *pattern, const char *replacement) {
  if (!text)
    return nullptr;
  std::string out;
  size_t plen = pattern ? strlen(pattern) : 0;
  if (plen == 0) {
    out = text;
  } else {
    const char *p = text;
    // Goes on behind each hit, so inserted text is not searched again and hits don't overlap:
    // replacing "aa" in "aaa" by "b" gives "ba".
    while (const char *hit = strstr(p, pattern)) {
      out.append(p, static_cast<size_t>(hit - p));
      if (replacement)
        out += replacement;
      p = hit + plen;
    }
    out += p;
  }
  return xtCopy(out.data(), out.size());
}

char *XjtFtoA(double d) {
  static char buffer[400];
  // Infinity and NaN must leave here, because converting them to int below would be undefined.
  if (!std::isfinite(d)) {
    snprintf(buffer, sizeof buffer, "%f", d);
    return buffer;
  }
  double a = std::fabs(d);
  double whole = std::floor(a);
  // Digits past the sixth are cut off, not rounded. Printing the two halves as whole numbers keeps
  // the "." independent of the locale.
  int fraction = static_cast<int>((a - whole) * 1000000.0);
  if (fraction > 999999)
    fraction = 999999;
  snprintf(buffer, sizeof buffer, "%s%.0f.%06d", std::signbit(d) && d != 0 ? "-" : "", whole,
           fraction);
  return buffer;
}

// Reads sign, digits and fraction with "." in any locale. Exponents are not understood: "1.5e3"
// gives 1.5, and text without digits gives 0.
float XjtAtoF(const char *text) {
  if (!text)
    return 0.0f;
  const char *p = text;
  while (isBlank(static_cast<unsigned char>(*p)))
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-')
    negative = *p++ == '-';
  float value = 0.0f;
  for (; *p >= '0' && *p <= '9'; ++p)
    value = value * 10.0f + static_cast<float>(*p - '0');
  if (*p == '.') {
    float scale = 0.1f;
    for (++p; *p >= '0' && *p <= '9'; ++p, scale /= 10.0f)
      value += static_cast<float>(*p - '0') * scale;
  }
  return negative ? -value : value;
}

char *XjtShellQuote(const char *word) {
  if (!word)
    return nullptr;
  std::string out = "'";
  for (const char *p = word; *p; ++p) {
    // Nothing can be escaped within single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    if (*p == '\'')
      out += "'\\''";
    else
      out += *p;
  }
  out += '\'';
  return xtCopy(out.data(), out.size());
}

char *XjtArgQuote(const char *word) {
  if (!word)
    return nullptr;
  // Double quotes: the splitter takes a backslash before any character,
  // the shell before these four.
  std::string out = "\"";
  for (const char *p = word; *p; ++p) {
    // XjtCreateArgList takes these escapes back, so a word such as a"$b, written as "a\"\$b",
    // returns unchanged, and an empty word survives as "".
    if (*p == '\\' || *p == '"' || *p == '$' || *p == '`')
      out += '\\';
    out += *p;
  }
  out += '"';
  return xtCopy(out.data(), out.size());
}

}  // extern "C"
