// Informix 4GL: 4GL statements with their embedded SQL, comments, strings;
// a record for every FUNCTION definition, named by every line of its body.
#include "services.h"
#include "closed_ends.h"
#include "phrases.h"

#include <string.h>

namespace {

// Colours a line from left to right and keeps track of the one function it may lie in. i4gl_Lex
// passes the text to codeToken, which leaves words to wordToken; there the word "function"
// switches to NameCond, and the name that follows makes startFunction open a record and push it as
// the single stack entry. "end function" closes the record and empties the stack. The hooks for
// the start of a line and the end of a pass hand closedEnds on, and the condition returns to code
// at each line end, so strings and comments do not reach into the next line.
enum { CodeCond = 1, NameCond = 3 };

// The function in force is the one entry of a line's state; it holds the
// state's reference.
enum { FunctionScope = 1 };

int i4gl_Lex(LangModule *m);
void i4glBeginLine(LangModule *m);
void i4glCloseScan(LangModule *m);

const LangHooks i4glHooks = {
  FunctionScope,
  1, // the function in force, nothing else
  CodeCond,
  i4gl_Lex,
  i4glBeginLine,
  i4glCloseScan,
  1, // exact compare
  0,
  0,
};

LangModule fg;
ClosedEnds closedEnds;

// Entries are in lower case, because wordToken folds a word before it looks it up here.
const char *const keywords[] = {
  "absolute", "add", "after", "alter", "and", "ansi", "append", "array", "asc", "attribute",
  "attributes", "audit", "autonext", "before", "begin", "between", "black", "blink", "blue",
  "bold", "border", "buffered", "by", "byte", "call", "case", "char", "character", "check",
  "clear", "clipped", "close", "cluster", "color", "column", "comments", "commit", "committed",
  "compress", "constraint", "construct", "continue", "create", "current", "cursor", "cyan",
  "database", "date", "datetime", "day", "dba", "dec", "decimal", "declare", "default", "defer",
  "deferred", "defers", "define", "delete", "delimiter", "delimiters", "desc", "dim", "dirty",
  "display", "distinict", "double", "downshift", "drop", "elif", "else", "end", "error",
  "escape", "every", "exclusive", "execute", "exit", "explain", "extend", "extent", "external",
  "false", "fetch", "file", "finish", "first", "float", "flush", "for", "foreach", "foreign",
  "form", "format", "formonly", "found", "fraction", "free", "from", "fullfacor", "function",
  "globals", "goto", "grant", "green", "group", "header", "help", "hold", "hour", "if",
  "immediate", "in", "include", "index", "initialize", "input", "insert", "instructions", "int",
  "integer", "interval", "into", "invisible", "is", "isolation", "key", "label", "last", "let",
  "like", "line", "lineno", "lines", "load", "locate", "lock", "magenta", "main", "margin",
  "matches", "menu", "message", "minute", "modify", "money", "month", "need", "new", "next",
  "noentry", "normal", "not", "null", "numeric", "of", "old", "on", "open", "optimization",
  "option", "options", "or", "order", "otherwise", "output", "page", "pageno", "pause",
  "percent", "picture", "prepare", "previous", "primary", "print", "prior", "private",
  "procedure", "program", "prompt", "public", "put", "read", "real", "record", "recover", "red",
  "references", "referencing", "relative", "rename", "repair", "repeatable", "report",
  "required", "resume", "return", "returning", "reverse", "revoke", "right", "rollback",
  "rollforward", "row", "run", "screen", "scroll", "second", "select", "set", "share", "size",
  "skip", "sleep", "smallfloat", "smallint", "space", "spaces", "sqlerror", "sqlwarning",
  "stability", "start", "statistics", "stop", "synonym", "table", "tables", "text", "then",
  "through", "thru", "to", "today", "trailer", "trigger", "true", "type", "uncompress",
  "underline", "unique", "units", "unload", "unlock", "update", "upshift", "using", "validate",
  "varchar", "verify", "view", "waiting", "when", "whenever", "where", "while", "white",
  "window", "with", "without", "wordwrap", "work", "year", "yellow"};

// Some entries begin with another one, such as "set lock" and "set lock mode", so wordToken tries
// the whole list and keeps the longest match.
const char *const phrases[] = {"double precision", "go to", "new as", "on delete cascade",
                               "record like", "set constraints", "set lock", "set lock mode",
                               "set log", "temp table", "with no"};

bool isNameStart(int c)
{
  return ScanIsAlpha(c);
}

bool isNameChar(int c)
{
  return ScanIsAlnum(c);
}

bool isBlank(int c)
{
  return c == ' ' || c == '\t';
}

// Returns the length it was given, so that a branch can emit its text and report what it took in
// one statement.
int paint(LangModule *m, int length, int cls)
{
  LangEmit(m, length, cls);
  return length;
}

// The FUNCTION header's name on the line being scanned.
void startFunction(LangModule *m, const char *p, int n)
{
  char name[256];
  // A longer name is cut to 255 characters, which leaves room for the final zero; a name of 300
  // loses 45 in the record, while the text is still coloured in full.
  int len = n < (int)sizeof name - 1 ? n : (int)sizeof name - 1;
  memcpy(name, p, (size_t)len);
  name[len] = '\0';
  FunctionRec *rec = LangOpenFunction(m, m->lineNo);
  ClosedEndsReopen(m, rec);
  rec->type = FunctionTypeFunction;
  // The function starts here with 0 for its end, since the end is not known until "end function"
  // or the end of the pass.
  SetFunctionRange(rec, m->lineNo, 0);
  SetFunctionName(rec, name);
  m->current = rec;
  // The stack holds one entry at most, so a function that was never ended makes way for the new
  // one.
  m->depth = 0;
  LangPush(m, 0, FunctionScope, rec);
  // the header line belongs to the function
  LangAppendToPrevious(m, 0, FunctionScope, rec);
}

int wordToken(LangModule *m, const char *p, const char *end)
{
  const int n = ScanSpan(p, end, isNameChar);
  // Tried before single words, as "end" and "function" are keywords too and the second would start
  // a new definition.
  if (int e = LangMatchPhrase(p, end, "end function", isNameChar)) {
    // Without a function in force the words are coloured and nothing is closed.
    if (m->current)
      ClosedEndsClose(m, m->current);
    // Cleared after the close, which needs the record. With the stack emptied too, what follows
    // belongs to no function.
    m->current = nullptr;
    m->depth = 0;
    return paint(m, e, TokenReservedWord);
  }
  if (n == 8 && !strncasecmp(p, "function", 8)) {
    int b = ScanSpan(p + n, end, isBlank);
    // A definition needs blanks and then a name on the same line, starting with a letter and not
    // an underscore. Otherwise the word is coloured as a keyword and the condition stays as it is.
    if (b > 0 && p + n + b < end && ScanIsAlpha((unsigned char)p[n + b]) && p[n + b] != '_')
      m->condition = NameCond;
    return paint(m, n, TokenReservedWord);
  }
  int best = 0;
  for (const char *phrase : phrases) {
    int k = LangMatchPhrase(p, end, phrase, isNameChar);
    if (k > best)
      best = k;
  }
  // best is 0 if no phrase matched. For "set lock mode" with single blanks the matches are 8 and
  // 13 characters long, and 13 is taken.
  if (best > n)
    return paint(m, best, TokenReservedWord);
  char low[24];
  bool keyword = false;
  // No keyword comes near 24 characters, so a longer word is plain text and need not be copied.
  // The copy has no final zero; its length is passed along.
  if (n < (int)sizeof low) {
    for (int i = 0; i < n; i++)
      low[i] = (p[i] >= 'A' && p[i] <= 'Z') ? (char)(p[i] - 'A' + 'a') : p[i];
    keyword = ScanFindWord(keywords, (int)(sizeof keywords / sizeof *keywords), low, n) >= 0;
  }
  return paint(m, n, keyword ? TokenReservedWord : TokenText);
}

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  int b = ScanSpan(p, end, isBlank);
  // Blanks before a comment are taken with it, so this stands before the test for white space. One
  // "-" alone is an operator and is handled below.
  if (b < avail && (p[b] == '#' || (avail - b >= 2 && p[b] == '-' && p[b + 1] == '-'))) {
    LangRestIsComment(m, TokenComment, [](LangModule *lm, int n, int cls) { paint(lm, n, cls); }); // to the line's end, over every piece of it
    return paint(m, avail, TokenComment);
  }
  if (b > 0)
    return paint(m, b, TokenWhiteSpace);
  if (c == '"' || c == '\'') {
    // The string ends at the next quote of the same kind, or with the text at hand if there is
    // none. A backslash has no special meaning.
    const void *close = memchr(p + 1, c, (size_t)(avail - 1));
    return paint(m, close ? (int)((const char *)close - p) + 1 : avail, TokenStringConstant);
  }
  if (c == '(' || c == ')')
    return paint(m, 1, TokenSpecialChars);
  if (isNameStart(c))
    return wordToken(m, p, end);
  // The test of c comes first because strchr finds the final zero of its list, so a zero byte
  // would pass as an operator.
  if (c && strchr("!$%&*+,-./:<=>?@[]^{|}~", c))
    return paint(m, 1, TokenSpecialChars);
  return paint(m, 1, TokenText);
}

int i4gl_Lex(LangModule *m)
{
  return LangScanLine(
    m,
    [m](const char *p, const char *end, bool) {
      // After "function" the blanks are taken one by one as text until the name begins; the name
      // opens the record and the condition goes back to code.
      if (m->condition == NameCond) {
        if (isNameStart((unsigned char)p[0])) {
          int n = ScanSpan(p, end, isNameChar);
          startFunction(m, p, n);
          m->condition = CodeCond;
          return paint(m, n, TokenText);
        }
        return paint(m, 1, TokenText);
      }
      m->condition = CodeCond;
      return codeToken(m, p, end);
    },
    [m] {
      // Also ends a wait for a name, so the next line always starts as code.
      m->condition = CodeCond;
      LangEndLine(m, TokenText, 0);
      return 1;
    });
}

void i4glBeginLine(LangModule *m)
{
  ClosedEndsBeginLine(&closedEnds, m);
}

void i4glCloseScan(LangModule *m)
{
  ClosedEndsEndPass(&closedEnds, m);
  m->depth = 0; // the refused state's reference is dropped once, by the template
}

LANG_CLOSED_ENDS_SLOTS(i4gl, fg, i4glHooks)

int i4gl_CompareState(void *s) { return ClosedEndsCompare(LANG_BIND(fg, i4glHooks), s); }
char *i4gl_LineInfo(void *s, int *a, int *b, int *t)
{
  return LangLineInfo(LANG_BIND(fg, i4glHooks), s, a, b, t);
}


} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription i4gl_parser_description;
const ParserDescription i4gl_parser_description = {
  "informix4gl",
  "Informix 4GL",
  i4gl_InitParser,
  i4gl_DestroyParser,
  LangFeaturesFor("informix4gl"),
  i4gl_LineInfo,
  i4gl_FreeState,
  i4gl_CompareState,
  i4gl_NoOp,
  nullptr,
  i4gl_Outlining,
  i4gl_SwitchParser,
};
}
