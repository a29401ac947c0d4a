// Rebol: literals of every form, blocks with their levels, functions and
// objects named by the set-word before them on their line.
#include "services.h"
#include "closed_ends.h"
#include "scope_unwind.h"
#include "script_scan.h"

#include <string.h>
#include <strings.h>

namespace {

// The condition says which routine takes the next token: codeToken, braceToken or tagToken.
// BraceCond outlives the end of a line, while a tag still open there falls back to CodeCond.
enum { CodeCond = 1, BraceCond = 2, TagCond = 3 };

// Kinds are single bits, so a mask can test for several at once: DefinitionMask is 2 | 4 and
// matches a function or an object but never a plain block.
enum { BlockScope = 1, FunctionScope = 2, ObjectScope = 4, DefinitionMask = 6 };

int Rebol_Lex(LangModule *m);
void rebolBeginLine(LangModule *m);
void rebolCloseScan(LangModule *m);

const LangHooks rebolHooks = {
  DefinitionMask,
  256, // scope stack
  CodeCond,
  Rebol_Lex,
  rebolBeginLine,
  rebolCloseScan,
  1, // exact compare
  0,
  0,
};

LangModule rb;
ClosedEnds closedEnds;
// Filled by a set-word in codeToken and read by Rebol_PushScope. It is emptied at the start of
// each line, so a definition is named only by a set-word on its own line. The 33rd byte is for the
// terminator.
char pendingName[33]; // the set-word of the line, at most 32 characters

// Entries must be in lower case, because isBuiltin folds the word before the lookup, and shorter
// than 32 characters, because it refuses longer words.
const char *const builtins[] = {
  "about", "absolute", "add", "alias", "all", "any", "any-block!", "any-block?", "any-function!",
  "any-function?", "any-string!", "any-string?", "any-type!", "any-type?", "any-word!",
  "any-word?", "append", "arccosine", "arcsine", "arctangent", "array", "ask", "at", "back",
  "binary!", "binary?", "bind", "bitset!", "bitset?", "block!", "block?", "break", "catch",
  "change", "change-dir", "char!", "char?", "charset", "checksum", "clear", "close", "comment",
  "complement", "compress", "confirm", "copy", "cosine", "datatype!", "datatype?", "date!",
  "date?", "debase", "decimal!", "decimal?", "decompress", "dehex", "delete", "detab", "dir?",
  "disarm", "divide", "do", "echo", "either", "email!", "email?", "empty?", "enbase", "entab",
  "equal?", "error!", "error?", "even?", "exists?", "exit", "exp", "false", "fifth", "file!",
  "file?", "find", "first", "for", "forall", "foreach", "form", "forskip", "found?", "fourth",
  "function!", "function?", "get", "get-word!", "get-word?", "greater-or-equal?", "greater?",
  "halt", "hash!", "hash?", "head", "head?", "help", "if", "in", "index?", "info?", "input",
  "input?", "insert", "integer!", "integer?", "intersect", "issue!", "issue?", "join", "last",
  "length?", "lesser-or-equal?", "lesser?", "license", "list!", "list-dir", "list?", "lit-word!",
  "lit-word?", "load", "log-10", "log-2", "log-e", "logic!", "logic?", "loop", "lowercase",
  "make", "make-dir", "maximum", "minimum", "modified?", "mold", "money!", "money?", "multiply",
  "native!", "native?", "negate", "negative?", "newline", "next", "no", "none", "none!", "none?",
  "not-equal?", "now", "number!", "number?", "object!", "object?", "odd?", "off", "on", "op!",
  "op?", "open", "paren!", "paren?", "parse", "path!", "path?", "pick", "poke", "port!", "port?",
  "positive?", "power", "prin", "print", "probe", "query", "quit", "random", "read", "recycle",
  "reduce", "refinement!", "refinement?", "reform", "rejoin", "remainder", "remold", "remove",
  "rename", "repeat", "return", "same?", "save", "script?", "second", "secure", "select", "send",
  "series!", "series?", "set", "set-net", "set-path!", "set-path?", "set-word!", "set-word?",
  "sine", "size", "size?", "skip", "sort", "source", "square-root", "strict-equal",
  "strict-equal?", "strict-not-equal", "strict-not-equal?", "string!", "string?", "subtract",
  "switch", "symbol!", "symbol?", "system", "tag!", "tag?", "tail", "tail?", "tangent", "third",
  "throw", "time!", "time?", "to-binary", "to-bitset", "to-block", "to-char", "to-date",
  "to-decimal", "to-email", "to-file", "to-get-word", "to-hash", "to-hex", "to-idate",
  "to-integer", "to-issue", "to-list", "to-lit-word", "to-logic", "to-money", "to-none",
  "to-paren", "to-refinement", "to-set-path", "to-set-word", "to-string", "to-tag", "to-time",
  "to-tuple", "to-url", "to-word", "trace", "trim", "true", "try", "tuple!", "tuple?", "type",
  "union", "unset", "unset?", "until", "update", "uppercase", "url!", "url?", "usage", "use",
  "value?", "wait", "what", "what-dir", "while", "word!", "word?", "write", "yes", "zero?"};

int Rebol_PopScopes(LangModule *m, int close, int find)
{
  return LangUnwind(m, close, find);
}

void Rebol_PushScope(LangModule *m, int type)
{
  // The value is the nesting level. A block lies one deeper than the scope around it and a
  // definition adds nothing itself: with the top at 2, a definition gets 2 and the block after it
  // 3.
  int value = LangTopValue(m) + (type == BlockScope ? 1 : 0);
  if (type & DefinitionMask) {
    FunctionRec *rec = LangOpenFunction(m, m->lineNo);
    ClosedEndsReopen(m, rec);
    m->current = rec;
    // The end is passed as 0 because the last line is not known until the definition closes.
    SetFunctionRange(rec, m->lineNo, 0);
    LangAppendToPrevious(m, value, type, rec);
    SetFunctionName(rec, pendingName);
    rec->type = type == ObjectScope ? FunctionTypeObject : FunctionTypeFunction;
  }
  // A plain block is pushed with the record that is current, so blocks inside a definition carry
  // that definition's record.
  LangPush(m, value, type, m->current);
}

// Called with BlockScope for each "]" and with FunctionScope at the end of a line outside a brace
// string. A definition outlives its line only if a block opened after it is still on top of the
// stack: "f: func [x] [" stays open, but "f: func [x]" ends on that line even if its body block
// follows on the next.
void Rebol_CloseScope(LangModule *m, int type)
{
  if (type == BlockScope) {
    Rebol_PopScopes(m, BlockScope, 0);
    // A "]" that comes first on its line puts the line at the level outside the block: a line that
    // began at level 2 is reported at 1. Later brackets leave the level alone.
    if (m->lineStart)
      m->lineIndent = LangTopValue(m);
    return;
  }
  // a newline in code: a definition whose blocks have all closed ends here
  // ("make object! func [...]" opens the line's one record twice: it ends
  // when its last entry leaves)
  if (LangTopKind(m) & DefinitionMask) {
    // The depth given is one less than the present one, which leaves out the entry about to go.
    if (m->current && !ScanStillNamed(m, m->current, m->depth - 1, DefinitionMask))
      ClosedEndsClose(m, m->current);
    m->depth--;
  }
}

// Returns the length so that callers can paint and return in one step. The first token that is
// neither white space nor comment clears lineStart, so anything that depends on lineStart must run
// before its token is painted.
int paint(LangModule *m, int length, int cls)
{
  LangEmit(m, length, cls);
  if (cls != TokenWhiteSpace && cls != TokenComment)
    m->lineStart = 0;
  return length;
}

bool isWordChar(int c)
{
  // The test of c comes first because strchr also finds the terminating zero. "/", ":" and "@" are
  // not word characters, which lets codeToken see them right after a word.
  return ScanIsAlnum(c) || (c && strchr("!&'+-.=?|~`", c));
}

bool isBlank(int c)
{
  return c == ' ' || c == '\t';
}

// Paints a word that may end in "!" or "?": the mark apart in class 3.
int paintMarked(LangModule *m, int n, int cls, const char *p)
{
  // A lone "!" or "?" is painted whole, in the caller's class.
  if (n > 1 && (p[n - 1] == '!' || p[n - 1] == '?')) {
    paint(m, n - 1, cls);
    paint(m, 1, TokenSpecialChars);
    return n;
  }
  return paint(m, n, cls);
}

bool sameWord(const char *p, int n, const char *word)
{
  // Lengths are compared first, so a prefix does not match: "func" is not "function". Case is
  // ignored.
  return (int)strlen(word) == n && !strncasecmp(p, word, (size_t)n);
}

bool isBuiltin(const char *p, int n)
{
  char low[32];
  if (n >= (int)sizeof low)
    return false;
  // The copy has no terminator; its length goes with it to the lookup.
  for (int i = 0; i < n; i++)
    low[i] = (p[i] >= 'A' && p[i] <= 'Z') ? (char)(p[i] - 'A' + 'a') : p[i];
  return ScanFindWord(builtins, (int)(sizeof builtins / sizeof *builtins), low, n) >= 0;
}

// "make object!", "make function!", "function" or "func": its length, else 0.
int definitionWord(const char *p, const char *end, int w)
{
  // The result covers both words and the blanks between, which are then painted as one token:
  // "make object!" gives 4 + 1 + 7 = 12. Any other "make" gives 0 and is left to the builtin
  // table.
  if (sameWord(p, w, "make")) {
    int b = ScanSpan(p + w, end, isBlank);
    if (b == 0)
      return 0;
    const char *q = p + w + b;
    int v = ScanSpan(q, end, isWordChar);
    if (sameWord(q, v, "object!") || sameWord(q, v, "function!"))
      return w + b + v;
    return 0;
  }
  return sameWord(p, w, "function") || sameWord(p, w, "func") ? w : 0;
}

// An e-mail address or a URL at p: its length, else 0.
int addressLength(const char *p, const char *end, int w)
{
  const char *q = p + w;
  if (w > 0 && q < end && *q == '@') {
    // At least one word character must follow the "@"; a word of 2, the "@" and a word of 8 give
    // 11.
    int v = ScanSpan(q + 1, end, isWordChar);
    if (v > 0)
      return w + 1 + v;
  }
  // One slash after the colon is enough; a second is taken by the span, which runs to a blank, a
  // bracket, a parenthesis or a quote.
  if (w > 0 && end - q >= 2 && q[0] == ':' && q[1] == '/')
    return w + 2 + ScanSpan(q + 2, end, [](int c) {
             return c && !isBlank(c) && !strchr("[]()\"", c);
           });
  return 0;
}

// The first test that fits wins, so the order of the tests is their priority. Scope changes and
// switches of condition happen here, along with the painting.
int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  int b = ScanSpan(p, end, isBlank);
  // Blanks before the ";" become part of the comment.
  if (b < avail && p[b] == ';') {
    LangRestIsComment(m, TokenComment, [](LangModule *lm, int n, int cls) { paint(lm, n, cls); }); // to the line's end, over every piece of it
    return paint(m, avail, TokenComment);
  }
  if (b > 0)
    return paint(m, b, TokenWhiteSpace);
  if (m->bol && avail >= 2 && c == '#' && p[1] == '!')
    return paint(m, avail, TokenComment);
  // Only a literal of exactly one character fits here. In one with an escape, such as #"^/", the
  // fourth byte is no quote, so "#" is painted alone and a string follows.
  if (c == '#' && avail >= 4 && p[1] == '"' && p[3] == '"')
    return paint(m, 4, TokenStringConstant);
  if (c == '"') {
    // Without a closing quote the string takes all the input at hand. The condition stays
    // CodeCond, so the next line starts in code.
    const void *close = memchr(p + 1, '"', (size_t)(avail - 1));
    return paint(m, close ? (int)((const char *)close - p) + 1 : avail, TokenStringConstant);
  }
  if (c == '{' || (c == '#' && avail >= 2 && p[1] == '{')) {
    m->condition = BraceCond;
    return paint(m, c == '{' ? 1 : 2, TokenSpecialChars);
  }
  if (c == '[') {
    Rebol_PushScope(m, BlockScope);
    return paint(m, 1, TokenSpecialChars);
  }
  if (c == ']') {
    // Must come before paint, which would clear the lineStart that Rebol_CloseScope reads.
    Rebol_CloseScope(m, BlockScope);
    return paint(m, 1, TokenSpecialChars);
  }
  if (c == '%') {
    if (avail >= 2 && p[1] == '"') {
      const void *close = memchr(p + 2, '"', (size_t)(avail - 2));
      // n counts the "%" too: for %"a b" the closing quote is at 5, n is 6, and the two tokens are
      // 1 and 5 long.
      int n = close ? (int)((const char *)close - p) + 1 : avail;
      paint(m, 1, TokenSpecialChars);
      return 1 + paint(m, n - 1, TokenStringConstant);
    }
    int n = ScanSpan(p + 1, end, [](int ch) { return ch && !isBlank(ch) && !strchr("[]()\"", ch); });
    if (n > 0) {
      paint(m, 1, TokenSpecialChars);
      return 1 + paint(m, n, TokenText);
    }
    return paint(m, 1, TokenPreprocessor);
  }
  if (c == '<' && avail >= 2) {
    int d = (unsigned char)p[1];
    // What follows "<" decides between tag and operator: "<a" and "</" open a tag, while "<=",
    // "<>" and "<" before a space go on to the operators.
    if (ScanIsAlnum(d) || d >= 127 || d < 32 || (d && strchr("!'+-./?|&~", d))) {
      m->condition = TagCond;
      return paint(m, 1, TokenStringConstant);
    }
  }
  // operators (a longer word of the same characters is a word)
  static const char *const operators[] = {"**", "//", "==", "=?", "<>", "<=", ">=", "*", "+", "-",
                                          "(",  ")",  "/",  "=",  "<",  ">"};
  const int w = ScanSpan(p, end, isWordChar);
  if (ScanIsDigit(c) || (c == '#' && avail >= 2 && ScanIsDigit((unsigned char)p[1]))) {
    int n = (c == '#' ? 1 : 0);
    n += ScanSpan(p + n, end, [](int ch) { return ScanIsDigit(ch) || ch == '.' || ch == ',' || ch == ':'; });
    // A number must reach at least as far as the word at the same place. "10:30" has n = 5 and w =
    // 2 and is a number; "3rd" has n = 1 and w = 3 and is a word.
    if (n >= w || c == '#')
      return paint(m, n, TokenText);
  }
  if (c == '$' && avail >= 2 && ScanIsDigit((unsigned char)p[1]))
    return paint(m, 1 + ScanSpan(p + 1, end, [](int ch) { return ScanIsDigit(ch) || ch == ',' || ch == '.'; }),
                 TokenText);
  // Has to precede the word branch: the apostrophe is itself a word character and would be
  // swallowed into the word.
  if ((c == '\'' || c == '/') && avail >= 2 && isWordChar((unsigned char)p[1]) && p[1] != '/') {
    int n = ScanSpan(p + 1, end, isWordChar);
    paint(m, 1, TokenSpecialChars);
    return 1 + paint(m, n, c == '\'' ? TokenStringConstant : TokenText);
  }
  if (w > 0) {
    // Tested before the set-word, since a URL's scheme is also a word followed by a colon.
    if (int n = addressLength(p, end, w))
      return paint(m, n, TokenStringConstant);
    if (int n = definitionWord(p, end, w)) {
      // Without a set-word earlier on the line the word is still painted as reserved, but no scope
      // opens.
      if (pendingName[0]) {
        // The last letter but one tells the forms apart: "object!" has "t", while "function!",
        // "function" and "func" have "n", "o" and "n". The bit 0x20 folds upper case.
        char beforeLast = (char)(p[n - 2] | 0x20);
        Rebol_PushScope(m, beforeLast == 't' ? ObjectScope : FunctionScope);
      }
      return paintMarked(m, n, TokenReservedWord, p);
    }
    if (w < avail && p[w] == ':') {
      // A name of 40 characters is cut to 32, with the terminator in the last byte. A later
      // set-word on the line replaces an earlier one.
      int len = w < 32 ? w : 32;
      memcpy(pendingName, p, (size_t)len);
      pendingName[len] = '\0';
      paint(m, w, TokenText);
      return w + paint(m, 1, TokenSpecialChars);
    }
    for (const char *op : operators)
      if (sameWord(p, w, op))
        return paint(m, w, TokenSpecialChars);
    if (isBuiltin(p, w))
      return paintMarked(m, w, TokenReservedWord, p);
    if (sameWord(p, w, "not") || sameWord(p, w, "xor") || sameWord(p, w, "and") || sameWord(p, w, "or"))
      return paint(m, w, TokenSpecialChars);
    return paint(m, w, TokenText);
  }
  // Reached only when no word starts here, so this finds operators such as "<=" or "**".
  // Two-character operators stand first in the table, or "<=" would be split into "<" and "=".
  for (const char *op : operators) {
    int n = (int)strlen(op);
    if (avail >= n && !strncmp(p, op, (size_t)n))
      return paint(m, n, TokenSpecialChars);
  }
  if (c == ':' || c == '|')
    return paint(m, 1, TokenSpecialChars);
  if (c && strchr("#$%,@\\^}", c))
    return paint(m, 1, TokenPreprocessor);
  // Any other byte is taken alone, so the scan still moves on.
  return paint(m, 1, TokenText);
}

int braceToken(LangModule *m, const char *p, const char *end)
{
  if (p[0] == '}') {
    m->condition = CodeCond;
    return paint(m, 1, TokenSpecialChars);
  }
  // The escaped character goes with its "^", so "^}" does not end the string.
  if (p[0] == '^')
    return paint(m, end - p >= 2 ? 2 : 1, TokenStringConstant);
  return paint(m, ScanSpan(p, end, [](int c) { return c != '^' && c != '}'; }), TokenStringConstant);
}

int tagToken(LangModule *m, const char *p, const char *end)
{
  // A quoted value is taken whole, so a ">" inside it does not end the tag.
  if (p[0] == '"') {
    const void *close = memchr(p + 1, '"', (size_t)(end - p - 1));
    return paint(m, close ? (int)((const char *)close - p) + 1 : (int)(end - p), TokenStringConstant);
  }
  if (p[0] == '>')
    m->condition = CodeCond;
  return paint(m, 1, TokenStringConstant);
}

int Rebol_Lex(LangModule *m)
{
  return LangScanLine(
    m,
    [m](const char *p, const char *end, bool) {
      switch (m->condition) {
      case BraceCond:
        return braceToken(m, p, end);
      case TagCond:
        return tagToken(m, p, end);
      default:
        // Any other condition is treated as code.
        m->condition = CodeCond;
        return codeToken(m, p, end);
      }
    },
    [m] {
      int endClass = TokenText;
      // Inside a brace string the line end closes nothing, and the next line starts in the string
      // class. Otherwise an open tag is dropped and a definition with no open block ends here.
      if (m->condition == BraceCond) {
        endClass = TokenStringConstant;
      } else {
        m->condition = CodeCond;
        Rebol_CloseScope(m, FunctionScope);
      }
      LangEndLine(m, endClass, m->lineIndent);
      return 1;
    });
}

void rebolBeginLine(LangModule *m)
{
  ClosedEndsBeginLine(&closedEnds, m);
  // The level is taken before any token of the line, so a "[" on this line counts only from the
  // next. Lines that begin inside a brace string get 0.
  m->lineIndent = m->condition == BraceCond ? 0 : LangTopValue(m);
  pendingName[0] = '\0';
  m->lineStart = 1;
}

void rebolCloseScan(LangModule *m)
{
  ClosedEndsEndPass(&closedEnds, m);
  m->depth = 0; // the refused state's references are dropped once, by the template
}

LANG_CLOSED_ENDS_SLOTS(Rebol, rb, rebolHooks)

int Rebol_CompareState(void *s) { return ClosedEndsCompare(LANG_BIND(rb, rebolHooks), s); }
char *Rebol_LineInfo(void *s, int *a, int *b, int *t)
{
  return LangLineInfo(LANG_BIND(rb, rebolHooks), s, a, b, t);
}


} // namespace

extern "C" {
// A const object at namespace scope has internal linkage in C++, even in an extern "C" block; this
// prior extern declaration makes it visible outside.
BREV_EXPORT extern const ParserDescription Rebol_parser_description;
// The initializers go by position, so their order must follow the fields of ParserDescription.
const ParserDescription Rebol_parser_description = {
  "rebol",
  "Rebol",
  Rebol_InitParser,
  Rebol_DestroyParser,
  LangFeaturesFor("rebol"),
  Rebol_LineInfo,
  Rebol_FreeState,
  Rebol_CompareState,
  Rebol_NoOp,
  Rebol_FuncListNavigate,
  Rebol_Outlining,
  Rebol_SwitchParser,
};
}
