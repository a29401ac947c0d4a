// Python: scanner, indentation scopes, def and class records.
#include "services.h"
#include "template.h"

#include <stdlib.h>
#include <string.h>


namespace {

// Names record f with the `len` bytes at p.
void setName(FunctionRec *f, const char *p, int len)
{
  char small[256];
  char *name = len < (int)sizeof small ? small : (char *)malloc((size_t)len + 1);
  if (!name)
    return;
  memcpy(name, p, (size_t)len);
  name[len] = '\0';
  SetFunctionName(f, name);
  if (name != small)
    free(name);
}

enum {
  CodeCond = 1,
  DqCond = 2,   // "..."
  Dq3Cond = 3,  // """..."""
  SqCond = 4,   // '...'
  Sq3Cond = 5,  // '''...'''
  NameCond = 6  // after def or class
};

enum { DefScope = 2, ClassScope = 4 };

constexpr const char *reservedWords[] = {
  "as",     "assert", "break", "class",  "continue", "def",    "del",
  "elif",   "else",   "except", "exec",  "finally",  "for",    "from",
  "global", "if",     "import", "lambda", "pass",    "print",  "raise",
  "return", "try",    "while"};
constexpr const char *wordOperators[] = {"and", "in", "is", "not", "or"};

// The lengths of the words of both tables by first byte, as bits: most
// names (self, x, name) are no word of either, and this says so at once.
struct WordLengths {
  unsigned short bits[256];
  constexpr WordLengths() : bits()
  {
    for (const char *w : reservedWords)
      add(w);
    for (const char *w : wordOperators)
      add(w);
  }
  constexpr void add(const char *w)
  {
    int n = 0;
    while (w[n])
      n++;
    bits[(unsigned char)w[0]] |= (unsigned short)(1u << n);
  }
};
constexpr WordLengths wordLengths;

bool mayBeWord(const char *p, int length)
{
  return length < 16 && (wordLengths.bits[(unsigned char)p[0]] >> length & 1);
}

// Tokens of one class in a row go to the editor as one (it would join
// them into one segment anyway) while the line is narrower than this: well
// below the widest column the editor colours, past which it treats each
// token on its own.
enum { MergedColumn = 1000 };

// The tokens of the line held back, all of class pendingClass, and the
// bytes of the line scanned.
int pendingLength, pendingClass, lineColumn;

void flushPending(LangModule *m)
{
  if (pendingLength > 0)
    LangEmit(m, pendingLength, pendingClass);
  pendingLength = 0;
}

// Emits one token of the line, joined to those before it of its class.
[[gnu::always_inline]] inline void emitToken(LangModule *m, int length, int cls)
{
  m->bol = 0;
  if (length <= 0)
    return;
  if (lineColumn + length >= MergedColumn) {
    flushPending(m);
    LangEmit(m, length, cls);
  } else if (pendingLength > 0 && cls == pendingClass) {
    pendingLength += length;
  } else {
    flushPending(m);
    pendingLength = length;
    pendingClass = cls;
  }
  lineColumn += length;
}

int Python_Lex(LangModule *m);
void pythonBeginLine(LangModule *m);
void pythonCloseScan(LangModule *m);

const LangHooks pythonHooks = {
  DefScope | ClassScope, // function scopes
  256,                   // scope stack
  CodeCond,
  Python_Lex,
  pythonBeginLine,
  pythonCloseScan,
  1, // exact compare
  0, // navigation ignores the state
  1, // dotted names
};

LangModule py;

// Carried from line to line in the state's moduleWord: the depth of open
// brackets, whether the line ended in a backslash, and the number of lines
// without code (blank or comment) since the last line with code.
enum { BracketBits = 0xffff, ContinuedBit = 1 << 16, TrailingShift = 17, TrailingMax = 0x3fff };

void loadCarried(LangModule *m)
{
  unsigned w = (unsigned)m->cur->moduleWord;
  m->brackets = (int)(w & BracketBits);
  m->continued = (w & ContinuedBit) != 0;
  m->trailing = (int)(w >> TrailingShift);
}

void storeCarried(LangModule *m)
{
  if (!m->hasCode && m->trailing < TrailingMax)
    m->trailing++;
  else if (m->hasCode)
    m->trailing = 0;
  unsigned w = (unsigned)(m->brackets < BracketBits ? m->brackets : BracketBits) |
               (m->continued ? (unsigned)ContinuedBit : 0u) | ((unsigned)m->trailing << TrailingShift);
  m->cur->moduleWord = (int)w;
}

// A function's last line is its last line of code: the line before the one
// that closes it, less the blank and comment lines before that one.
void closeFunction(LangModule *m, FunctionRec *f)
{
  int last = m->lineNo - 1 - m->trailing;
  if (last < f->start)
    last = f->start;
  // When the editor stops early the scope goes on below the last scanned
  // line, where an earlier scan has already set its end.
  if (!(m->closing && f->end >= last))
    SetFunctionRange(f, 0, last);
  ParserState *p = m->prev;
  if (m->lineNo == 1 || !p)
    return;
  while (p->depth > 0 && p->entries[p->depth - 1].function == f) {
    ScopeEntry *e = &p->entries[--p->depth];
    if (e->type & (DefScope | ClassScope))
      LangReleaseFunction(m, f); // kept in the heap at 0, found again by line
  }
  if (p->depth == 0) {
    LangFreeEntries(p->entries);
    p->entries = nullptr;
  }
}

// Closes the scopes that the line's indentation leaves; acts once per line,
// and only on a line that begins a statement: never inside a string,
// brackets or after a backslash.  A deeper line opens no block entry: a
// def or class closes by its own column, so block entries would decide
// nothing and only make the states of neighbouring lines differ (more
// memory, longer incremental runs).
void Python_CheckIndent(LangModule *m)
{
  if (m->indentDone || !m->logicalStart)
    return;
  m->indentDone = 1;
  while (m->depth > 0 && m->indentCol <= m->stack[m->depth - 1].value) {
    ScopeEntry popped = m->stack[--m->depth];
    bool closes = m->depth > 0 ? popped.function != m->stack[m->depth - 1].function
                               : (popped.type & (DefScope | ClassScope)) != 0;
    if (closes && popped.function)
      closeFunction(m, popped.function);
  }
  m->current = m->depth > 0 ? m->stack[m->depth - 1].function : nullptr;
}

void Python_PushScope(LangModule *m, int kind)
{
  if (kind & (DefScope | ClassScope)) {
    FunctionRec *rec = LangOpenFunction(m, m->lineNo);
    SetFunctionRange(rec, m->lineNo, 0);
    rec->type = kind == ClassScope ? FunctionTypeClass : FunctionTypeFunction;
    m->current = rec;
    LangAppendToPrevious(m, m->indentCol, kind, rec);
  }
  LangPush(m, m->indentCol, kind, m->current);
}

// Counts as Python does: a tab to the next multiple of 8, a form feed back
// to the first column.
void Python_CountIndent(LangModule *m, const char *p, int n)
{
  for (int i = 0; i < n; i++)
    m->indentCol = p[i] == '\t' ? (m->indentCol / 8 + 1) * 8 : p[i] == '\f' ? 0 : m->indentCol + 1;
}

// The operator and bracket characters, as a table: every token start asks.
struct CharSet {
  bool has[256];
  constexpr explicit CharSet(const char *s, bool names = false) : has()
  {
    for (; *s; s++)
      has[(unsigned char)*s] = true;
    for (int c = 0; names && c < 256; c++)
      has[c] = has[c] || ScanIsAlnum(c) || c >= 0x80;
  }
};
constexpr CharSet specials("!%&()*+,-./:;<=>[]^{|}~\\");
// Names are letters, digits and underscores, and any non-ASCII byte: the
// UTF-8 bytes of identifiers such as café.  (A table: names are most of a
// text's bytes outside strings and comments.)
constexpr CharSet nameChars("", true);

bool isSpecial(int c)
{
  return specials.has[c & 0xff];
}

bool isNameStart(int c)
{
  return ScanIsAlpha(c) || c >= 0x80;
}

bool isNameChar(int c)
{
  return nameChars.has[c & 0xff];
}

// Ends the line; `endClass` is the class the next line starts in.
int endLine(LangModule *m, int endClass)
{
  flushPending(m);
  storeCarried(m);
  LangEndLine(m, endClass, m->colonFlag);
  return 1;
}

int endOfLineRule(LangModule *m)
{
  switch (m->condition) {
  case Dq3Cond:
  case Sq3Cond:
    return endLine(m, TokenStringConstant);
  case NameCond:
    if (m->continued) // the name of a "def \" head follows
      return endLine(m, TokenText);
    SetFunctionName(m->current, nullptr); // a head without a name
    m->condition = CodeCond;
    return endLine(m, TokenText);
  default:
    m->condition = CodeCond; // an unclosed one-line string ends here
    return endLine(m, TokenText);
  }
}

// Emits a later piece of a comment longer than a piece of the input; the
// CR of a CR LF line end is text, as on a shorter line.
void emitCommentPiece(LangModule *m, int length, int cls)
{
  const ScanInput &in = m->input;
  if (in.hasNewline && in.buf[in.pos + length - 1] == '\r') {
    emitToken(m, length - 1, cls);
    emitToken(m, 1, TokenText);
  } else {
    emitToken(m, length, cls);
  }
}

// One token in code; returns its length, having done its action.
int codeToken(LangModule *m, const char *p, const char *end, bool nl)
{
  const int avail = (int)(end - p);
  const bool bol = m->bol;
  int best = 1, rule = 63; // any single character

  auto offer = [&](int len, int r) {
    if (len > best || (len == best && r < rule)) {
      best = len;
      rule = r;
    }
  };
  int blanks = ScanSpan(p, end, ScanIsBlank);
  if (blanks < avail && p[blanks] == '#')
    offer(avail, 1);
  if (bol && blanks > 0 && blanks == avail && nl)
    offer(blanks, 2);
  if (bol && blanks > 0)
    offer(blanks, 3);
  if (!bol && blanks > 1 && lineColumn + blanks < MergedColumn)
    offer(blanks, 63); // one text token, as the blanks one at a time
  if (p[0] == '"')
    offer(avail >= 3 && p[1] == '"' && p[2] == '"' ? 3 : 1, avail >= 3 && p[1] == '"' && p[2] == '"' ? 4 : 10);
  if (p[0] == '\'')
    offer(avail >= 3 && p[1] == '\'' && p[2] == '\'' ? 3 : 1, avail >= 3 && p[1] == '\'' && p[2] == '\'' ? 16 : 22);
  if (isNameStart((unsigned char)p[0])) {
    int w = ScanSpan(p, end, isNameChar);
    bool word = mayBeWord(p, w);
    if (word && ScanFindWord(reservedWords, (int)(sizeof reservedWords / sizeof *reservedWords), p, w) >= 0)
      offer(w, 28);
    if ((w == 3 && !strncmp(p, "def", 3)) || (w == 5 && !strncmp(p, "class", 5))) {
      int b = ScanSpan(p + w, end, ScanIsBlank);
      // the name on this line, or on the next after a backslash
      bool named = b > 0 && w + b < avail && isNameStart((unsigned char)p[w + b]);
      bool joined = w + b + 1 == avail && p[w + b] == '\\' && nl;
      if ((named || joined) && m->logicalStart)
        offer(w + b, 52);
    }
    if (word && ScanFindWord(wordOperators, (int)(sizeof wordOperators / sizeof *wordOperators), p, w) >= 0)
      offer(w, 55);
    offer(w, 61);
  }
  if (p[0] == ':') {
    int b = ScanSpan(p + 1, end, ScanIsBlank);
    if (1 + b == avail && nl)
      offer(1 + b, 54);
  }
  if (isSpecial((unsigned char)p[0]))
    offer(1, 60);
  {
    int s = (p[0] == '+' || p[0] == '-') ? 1 : 0;
    int d = ScanSpan(p + s, end, ScanIsDigit);
    if (d > 0)
      offer(s + d, 62);
  }

  if (rule != 1 && rule != 2 && rule != 3)
    m->hasCode = 1;
  int cls = TokenText;
  switch (rule) {
  case 1:
    cls = TokenComment;
    LangRestIsComment(m, TokenComment, emitCommentPiece); // to the line's end, over every piece of it
    break;
  case 2:
    break;
  case 3:
    Python_CountIndent(m, p, best);
    break;
  case 4:
  case 10:
  case 16:
  case 22:
    Python_CheckIndent(m); // a statement may begin with a string
    m->condition = rule == 4 ? Dq3Cond : rule == 10 ? DqCond : rule == 16 ? Sq3Cond : SqCond;
    cls = TokenStringConstant;
    break;
  case 28:
    Python_CheckIndent(m);
    cls = TokenReservedWord;
    break;
  case 52:
    Python_CheckIndent(m);
    Python_PushScope(m, p[0] == 'c' ? ClassScope : DefScope);
    m->condition = NameCond;
    cls = TokenReservedWord;
    break;
  case 54:
    m->colonFlag = 1;
    Python_CheckIndent(m);
    cls = TokenSpecialChars;
    break;
  case 60:
    if (p[0] == '(' || p[0] == '[' || p[0] == '{')
      m->brackets++;
    else if ((p[0] == ')' || p[0] == ']' || p[0] == '}') && m->brackets > 0)
      m->brackets--;
    else if (p[0] == '\\' && best == avail && nl)
      m->continued = 1;
    Python_CheckIndent(m);
    cls = TokenSpecialChars;
    break;
  case 55:
    Python_CheckIndent(m);
    cls = TokenSpecialChars;
    break;
  case 61:
    Python_CheckIndent(m);
    cls = m->heap.userKeywords && is_user_keyword(&m->heap, p, best) ? TokenReservedWord : TokenText;
    break;
  case 62:
    Python_CheckIndent(m);
    break;
  default:
    break;
  }
  emitToken(m, best, cls);
  return best;
}

// One token inside a string of quote `q`, three quotes long when `triple`.
// Returns its length; -1 when the line ended in a backslash-newline (the
// backslash and the line end have been emitted).
int stringToken(LangModule *m, const char *p, const char *end, bool nl, char q, bool triple)
{
  const int avail = (int)(end - p);
  int len = 1, cls = TokenStringConstant;
  if (triple && avail >= 3 && p[0] == q && p[1] == q && p[2] == q) {
    len = 3;
    m->condition = CodeCond;
  } else if (p[0] == q) {
    if (!triple)
      m->condition = CodeCond; // else one quote inside the string
  } else if (p[0] == '\\') {
    if (avail >= 2)
      len = 2;
    else if (nl && !triple) {
      emitToken(m, 1, TokenSpecialChars);
      return -1;
    } else if (!triple)
      cls = TokenText; // a lone backslash where the buffer ends
  } else {
    len = ScanSpan(p, end, [q](int c) { return c != q && c != '\\'; });
  }
  emitToken(m, len, cls);
  return len;
}

int Python_Lex(LangModule *m)
{
  return LangScanLine(m, [m](const char *p, const char *end, bool nl) -> int {
    int len;
    switch (m->condition) {
    case DqCond:
    case SqCond:
    case Dq3Cond:
    case Sq3Cond: {
      m->hasCode = 1;
      char q = (m->condition == DqCond || m->condition == Dq3Cond) ? '"' : '\'';
      len = stringToken(m, p, end, nl, q, m->condition == Dq3Cond || m->condition == Sq3Cond);
      if (len < 0) {
        endLine(m, TokenStringConstant);
        return -1;
      }
      break;
    }
    case NameCond:
      m->hasCode = 1;
      if (isNameStart((unsigned char)p[0])) {
        len = ScanSpan(p, end, isNameChar);
        setName(m->current, p, len);
        m->condition = CodeCond;
        emitToken(m, len, TokenText);
      } else if (p[0] == '\\' && (p + 1 == end || (p + 2 == end && p[1] == '\r')) && nl) {
        len = (int)(end - p); // "def \": the name follows on the next line
        m->continued = 1;
        emitToken(m, len, TokenSpecialChars);
      } else {
        len = ScanIsBlank((unsigned char)p[0]) ? ScanSpan(p, end, ScanIsBlank) : 1;
        emitToken(m, len, TokenText);
      }
      break;
    default:
      m->condition = CodeCond;
      if (nl && p + 1 == end && p[0] == '\r') {
        len = 1; // the CR of a CR LF line end
        emitToken(m, len, TokenText);
      } else if (m->lineNo == 1 && m->bol && end - p >= 3 && !memcmp(p, "\xef\xbb\xbf", 3)) {
        len = 3; // the byte-order mark
        emitToken(m, len, TokenText);
      } else {
        len = codeToken(m, p, end > p + 1 && nl && end[-1] == '\r' ? end - 1 : end, nl);
      }
      break;
    }
    return len;
  }, [m] { return endOfLineRule(m); });
}

void pythonBeginLine(LangModule *m)
{
  m->indentCol = 0;
  m->indentDone = 0;
  lineColumn = 0;
  pendingLength = 0; // (the end of every line has emitted them)
  m->colonFlag = 0;
  m->closing = 0;
  loadCarried(m);
  m->logicalStart = m->condition == CodeCond && m->brackets == 0 && !m->continued;
  m->continued = 0;
  m->hasCode = m->condition != CodeCond; // a line of a string is code
}

void pythonCloseScan(LangModule *m)
{
  m->indentCol = -1;
  m->indentDone = 0;
  m->closing = m->stoppedEarly; // at the end of the text every end is set
  m->logicalStart = 1;
  Python_CheckIndent(m);
}


LANG_SLOT_PROCEDURES(Python, py, pythonHooks)

} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Python_parser_description;
const ParserDescription Python_parser_description = {
  "python",
  "Python",
  Python_InitParser,
  Python_DestroyParser,
  &PythonFeatures,
  Python_LineInfo,
  Python_FreeState,
  Python_CompareState,
  Python_NoOp,
  Python_FuncListNavigate,
  Python_Outlining,
  Python_SwitchParser,
};
}
