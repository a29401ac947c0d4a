// Shell (bash, ksh): scanner, block levels and shell function records.
#include "script_scan.h"
#include "services.h"

#include <assert.h>
#include <stdint.h>
#include <string.h>

namespace {

enum {
  Command = 1,
  DQuote = 2,
  HereTag = 3,
  HereBody = 4,
  SQuote = 5,
  BQuote = 6,
  ParamExp = 7,
  Args = 8,
  LoopWord = 9,
  Arith = 10,
  FuncName = 11,
  CasePats = 12,
  AfterFor = 13,
  DeclArgs = 14,
  AnsiQuote = 15 // $'...': a backslash quotes the next character
};

enum {
  ArithParen = 1,  // $((
  ArithBracket = 2, // $[
  Paren = 4,
  Brace = 8,
  CmdSubst = 16,
  Function = 32,
  DoLoop = 64,
  Case = 128,
  ThenElse = 256,
  Quote = 512,
  CaseList = 1024,
  CaseItem = 2048,
  ParamBrace = 4096
};

// A scope entry keeps the nesting value as its value and the start condition
// in force when it was pushed with its type (ScanEntryWord).

// moduleWord: number of the pending here-document terminator (low 12 bits),
// the continuation flag, and whether the body's lines lose their leading
// tabs ("<<-") before they are compared with the terminator.
enum { HereBits = 0xfff, ContinuedBit = 1 << 12, StripTabsBit = 1 << 13 };

int Bash_Lex(LangModule *m);
void bashCloseScan(LangModule *m);

const LangHooks bashHooks = {
  Function, // function scopes
  256,      // scope stack
  Command,
  Bash_Lex,
  nullptr, // the line's flags are reset where its scan begins
  bashCloseScan,
  1, // exact compare
  0,
  0,
};

LangModule sh;
int lineLevel;
int lineFunctions;  // functions whose definition began on the line so far
int startContinued; // continuation flag of the line's start state
bool splitLine;     // the line came in pieces: its columns are not known
// The editor keeps the colours of a line's first WideColumn columns; a token
// reaching past them recolours the line's last run instead.  So bytes of
// one class that the scanner emits one by one are emitted as one token only
// where that token ends before the column: the colours stay the same.
enum { WideColumn = 1999 };

// 1 when a token of the line shown whole to its newline that ends at
// `tokenEnd` ends within the line's first WideColumn columns.
bool withinColumns(const LangModule *m, const char *tokenEnd)
{
  return !splitLine && tokenEnd - (m->input.buf + m->input.pos) <= WideColumn;
}

// Columns of the line shown whole left from p to the WideColumn'th; 0 for a
// line that came in pieces.  Runs are looked at no further, so that past
// the columns each byte costs what it did alone.
int columnsLeft(const LangModule *m, const char *p)
{
  return splitLine ? 0 : WideColumn - (int)(p - (m->input.buf + m->input.pos));
}

int hereId(LangModule *m) { return m->cur->moduleWord & HereBits; }
void setHereId(LangModule *m, int id) { m->cur->moduleWord = (m->cur->moduleWord & ~HereBits) | (id & HereBits); }
void setContinued(LangModule *m, bool on)
{
  m->cur->moduleWord = on ? (m->cur->moduleWord | ContinuedBit) : (m->cur->moduleWord & ~ContinuedBit);
}


void correctLevel(LangModule *m)
{
  if (m->lineStart)
    lineLevel = m->depth > 0 ? m->stack[m->depth - 1].value : 0;
}

void Bash_PushScope(LangModule *m, int type)
{
  if (ScanTopType(m) == Case && type == CaseList)
    m->depth--;
  int value = m->depth > 0 ? m->stack[m->depth - 1].value : 0;
  if (type & 0xD5F)
    value++;
  else if (type == Quote)
    value = 0;
  LangPush(m, value, ScanEntryWord(type, m->condition), m->current);
}

// Pops until the top meets `find` (1) or `close` (2); 0 when the stack
// empties.  A function entry stops every unwind: only its "}" or the next
// definition ends a function.
int Bash_PopScopes(LangModule *m, int close, int find)
{
  if (m->depth == 0)
    return 0;
  for (;;) {
    int t = ScanTopType(m);
    if ((t & find) || t == Function)
      return 1;
    if (t & close)
      return 2;
    m->depth--;
    if (m->depth == 0)
      return 0;
  }
}

void popRestoring(LangModule *m)
{
  m->condition = ScanEntryCondition(m->stack[--m->depth]);
}

// Ends the current function at `line`; a second definition on the head
// line of the current one names the same record of that line, which stays
// open.
void endFunction(LangModule *m, int line)
{
  if (m->current && line >= m->current->start) {
    SetFunctionRange(m->current, 0, line);
    m->current = nullptr;
  }
}

void Bash_CloseScope(LangModule *m, int type)
{
  if (m->depth == 0)
    return;
  switch (type) {
  case ArithParen:
    if (ScanTopType(m) == ArithParen) {
      popRestoring(m);
      correctLevel(m);
    } else if (ScanTopType(m) == Paren) {
      if (m->depth >= 2 && ScanEntryType(m->stack[m->depth - 2]) == Paren) {
        m->depth -= 2;
        correctLevel(m);
      } else {
        Bash_PopScopes(m, ArithParen, 0);
        if (ScanTopType(m) == ArithParen) {
          popRestoring(m);
          correctLevel(m);
        }
      }
    }
    break;
  case ArithBracket:
    Bash_PopScopes(m, ArithBracket, Paren | Brace);
    if (ScanTopType(m) == ArithBracket) {
      popRestoring(m);
      correctLevel(m);
    }
    break;
  case 3: { // leaving arithmetic
    for (int i = 0; i < m->depth; i++) {
      int t = ScanEntryType(m->stack[i]);
      if (t == ArithParen || t == ArithBracket) {
        m->condition = ScanEntryCondition(m->stack[i]);
        m->depth = i;
        correctLevel(m);
        return;
      }
    }
    m->condition = Command; // no arithmetic entry left: back to a command
    break;
  }
  case Paren:
  case CmdSubst:
    // a stray ")" does not unwind the loops and branches around it
    Bash_PopScopes(m, CmdSubst, CaseList | Brace | Paren | DoLoop | ThenElse);
    if (ScanTopType(m) == CmdSubst) {
      popRestoring(m);
      correctLevel(m);
    } else if (ScanTopType(m) == Paren) {
      m->depth--;
      correctLevel(m);
    } else if (ScanTopType(m) == CaseList) {
      Bash_PushScope(m, CaseItem);
      m->condition = Command;
    }
    break;
  case Brace:
    Bash_PopScopes(m, Brace, CaseList);
    if (ScanTopType(m) == Brace) {
      m->depth--;
      if (ScanTopType(m) == Function && m->current) {
        endFunction(m, m->lineNo);
        m->depth--;
      }
    } else if (ScanTopType(m) == CaseList) {
      popRestoring(m);
    }
    correctLevel(m);
    break;
  case DoLoop:
  case ThenElse:
    Bash_PopScopes(m, ThenElse, Paren | Brace | DoLoop);
    if (ScanTopType(m) == type) {
      m->depth--;
      correctLevel(m);
    }
    break;
  case Quote:
  case ParamBrace:
    if (ScanTopType(m) == type)
      popRestoring(m);
    break;
  case CaseList:
    Bash_PopScopes(m, CaseList, Paren | Brace);
    if (ScanTopType(m) == CaseList) {
      popRestoring(m);
      correctLevel(m);
    }
    break;
  case CaseItem: {
    int r = Bash_PopScopes(m, CaseItem, CaseList | Brace | Paren);
    int old = ScanTopType(m);
    int saved = m->depth > 0 ? ScanEntryCondition(m->stack[m->depth - 1]) : m->condition;
    if (r && old == CaseItem && m->lineStart)
      lineLevel = m->stack[m->depth - 1].value;
    if (old == CaseItem)
      m->depth--;
    if (old == CaseItem || old == CaseList)
      m->condition = saved;
    break;
  }
  default:
    break;
  }
}

// A function definition named by `p`, `n` bytes.
void defineFunction(LangModule *m, const char *p, int n)
{
  m->depth = 0;
  lineLevel = 0;
  // a function defined earlier on this line ends with it (two functions on
  // one line, or one defined inside the other): each is a record of its own
  if (lineFunctions > 0 && m->current && m->current->start == m->lineNo) {
    SetFunctionRange(m->current, 0, m->lineNo);
    m->current = nullptr;
  } else {
    endFunction(m, m->lineNo - 1);
  }
  FunctionRec *rec = LangOpenFunctionAt(m, m->lineNo, lineFunctions++);
  SetFunctionRange(rec, m->lineNo, 0);
  ScanNameFunction(rec, p, n);
  m->current = rec;
  m->condition = Command;
  Bash_PushScope(m, Function);
  LangAppendToPrevious(m, 0, ScanEntryWord(Function, Command), rec);
}

// What a word in command position is: its row in the table below.
enum WordKind : unsigned char {
  PlainWord,    // a command name of the user's
  CommandWord,  // a built-in: its arguments follow; "name ()" defines a function
  CompoundWord, // a built-in that opens a compound command: never defines one
  DeclareWord,  // a declaration: its names follow
  ForWord,      // for, select: the loop's variable follows
  DoWord,
  DoneWord,
  FunctionWord,
  ThenWord,
  ElseWord,
  EndIfWord, // fi, elif
  CaseWord,
  EsacWord,
  InWord
};

struct ShellWord {
  const char *text;
  WordKind kind;
};

constexpr ShellWord shellWords[] = {
  {"bg", CommandWord},     {"bind", CommandWord},    {"break", CommandWord},   {"builtin", CommandWord},
  {"cd", CommandWord},     {"command", CommandWord}, {"continue", CommandWord}, {"dirs", CommandWord},
  {"echo", CommandWord},   {"enable", CommandWord},  {"eval", CommandWord},    {"exec", CommandWord},
  {"exit", CommandWord},   {"fc", CommandWord},      {"fg", CommandWord},      {"getopts", CommandWord},
  {"hash", CommandWord},   {"help", CommandWord},    {"history", CommandWord}, {"jobs", CommandWord},
  {"kill", CommandWord},   {"let", CommandWord},     {"logout", CommandWord},  {"popd", CommandWord},
  {"pushd", CommandWord},  {"pwd", CommandWord},     {"read", CommandWord},    {"readonly", CommandWord},
  {"return", CommandWord}, {"set", CommandWord},     {"shift", CommandWord},   {"source", CommandWord},
  {"suspend", CommandWord}, {"test", CommandWord},   {"times", CommandWord},   {"trap", CommandWord},
  {"type", CommandWord},   {"ulimit", CommandWord},  {"umask", CommandWord},   {"unalias", CommandWord},
  {"unset", CommandWord},  {"wait", CommandWord},    {"if", CompoundWord},     {"until", CompoundWord},
  {"while", CompoundWord}, {"alias", DeclareWord},   {"declare", DeclareWord}, {"export", DeclareWord},
  {"local", DeclareWord},  {"typeset", DeclareWord}, {"for", ForWord},         {"select", ForWord},
  {"do", DoWord},          {"done", DoneWord},       {"function", FunctionWord}, {"then", ThenWord},
  {"else", ElseWord},      {"fi", EndIfWord},        {"elif", EndIfWord},      {"case", CaseWord},
  {"esac", EsacWord},      {"in", InWord}};

constexpr int wordLengthMax = 8;
constexpr int wordSlots = 256;

constexpr int wordLength(const char *s)
{
  int n = 0;
  while (s[n])
    n++;
  return n;
}

// A word of at most 8 bytes packed into a machine word, its first byte
// lowest (the bytes past its end 0: a name holds no NUL, so two words
// pack alike only when they are the same).
constexpr uint64_t packWord(const char *p, int n)
{
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; i--)
    v = v << 8 | (unsigned char)p[i];
  return v;
}

// Slot of a packed word in the open table below.
constexpr unsigned wordHash(uint64_t v) { return (unsigned)((v * 0x9E3779B97F4A7C15ull) >> 56) & (wordSlots - 1); }

// The rows of shellWords by hash: each slot the packed word (0 empty) and
// its kind, later slots taking the rows whose own are full.
struct WordIndex {
  uint64_t word[wordSlots];
  WordKind kind[wordSlots];
  constexpr WordIndex() : word(), kind()
  {
    for (const ShellWord &w : shellWords) {
      uint64_t v = packWord(w.text, wordLength(w.text));
      unsigned at = wordHash(v);
      while (word[at])
        at = (at + 1) & (wordSlots - 1);
      word[at] = v;
      kind[at] = w.kind;
    }
  }
};
constexpr WordIndex wordIndex;

// The kind of the `n` bytes at p (before end) in command position.
WordKind wordKind(const char *p, const char *end, int n)
{
  assert(n > 0);
  if (n > wordLengthMax)
    return PlainWord;
  uint64_t v;
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a load packs the first byte lowest");
  if (end - p >= 8) { // one load, the bytes past the word cleared
    memcpy(&v, p, 8);
    v &= ~0ull >> (64 - 8 * n);
  } else {
    v = packWord(p, n);
  }
  for (unsigned at = wordHash(v); wordIndex.word[at]; at = (at + 1) & (wordSlots - 1))
    if (wordIndex.word[at] == v)
      return wordIndex.kind[at];
  return PlainWord;
}

bool isNameStart(int c) { return ScanIsAlpha(c); }
bool isNameChar(int c) { return ScanIsAlnum(c); }

// Characters of an argument that are text wherever they stand in it:
// letters, digits, underscore and these.
constexpr ScanByteSet argumentChars("/-.,:=+@%", true);
bool isArgumentChar(int c) { return argumentChars(c); }

int nameLength(const char *p, const char *end)
{
  return p < end && isNameStart((unsigned char)*p) ? ScanSpan(p, end, isNameChar) : 0;
}

// Bytes bash takes in a function's name beside a shell name's ("my-func",
// "a.b", "ns::fn"): any word without quotes or expansions names one.
constexpr ScanByteSet functionNameChars("-.:@%+/,~^", true);

// Length of a function's name at p (a shell name's first byte, then those
// bytes); 0 when there is none.
int functionNameLength(const char *p, const char *end)
{
  return p < end && isNameStart((unsigned char)*p) ? ScanSpan(p, end, functionNameChars) : 0;
}

// Whether "()" follows at q, blanks before it and between its parentheses
// allowed ("f ( ) {").
bool parensFollow(const char *q, const char *end)
{
  q += ScanSpan(q, end, ScanIsBlank);
  if (q >= end || *q != '(')
    return false;
  q++;
  q += ScanSpan(q, end, ScanIsBlank);
  return q < end && *q == ')';
}

// Length of the run of bytes from p (before end) that satisfy pred, four
// bytes a trip where four remain.
template <typename Pred>
[[gnu::always_inline]] inline int spanWhile(const char *p, const char *end, Pred pred)
{
  const char *q = p;
  for (; end - q >= 4; q += 4) {
    if (!pred((unsigned char)q[0]))
      return (int)(q - p);
    if (!pred((unsigned char)q[1]))
      return (int)(q - p) + 1;
    if (!pred((unsigned char)q[2]))
      return (int)(q - p) + 2;
    if (!pred((unsigned char)q[3]))
      return (int)(q - p) + 3;
  }
  while (q < end && pred((unsigned char)*q))
    q++;
  return (int)(q - p);
}



int lineEnd(LangModule *m, int endClass)
{
  LangEndLine(m, endClass, startContinued + lineLevel);
  return SCAN_LINE_DONE;
}

void decrementContinued(LangModule *m) { setContinued(m, false); }


// Ends a line whose end is among a command's words: a pending here-document's
// body follows, or the next command.  Returns SCAN_LINE_DONE.
int commandLineEnd(LangModule *m)
{
  if (hereId(m)) {
    m->condition = Command; // the body ends back in command position
    Bash_PushScope(m, Quote);
    m->condition = HereBody;
  } else {
    m->condition = Command;
  }
  decrementContinued(m);
  return lineEnd(m, TokenText);
}

// A comment, the rest of the line (`avail` bytes) among a command's words:
// emitted; when the line is shown to its newline (`nl`) its end as well.
// Returns avail or SCAN_LINE_DONE.
int wordsComment(LangModule *m, int avail, bool nl)
{
  ScriptEmit(m, avail, TokenComment);
  if (nl)
    return commandLineEnd(m);
  LangRestIsComment(m, TokenComment, ScriptEmit);
  return avail;
}

// Length of "<<" or "<<-" when a terminator follows, else 0.
int hereStart(const char *p, const char *end)
{
  if (end - p < 2 || p[0] != '<' || p[1] != '<')
    return 0;
  int n = 2;
  if (p + n < end && p[n] == '-')
    n++;
  const char *q = p + n;
  q += ScanSpan(q, end, ScanIsBlank);
  if (q < end && (*q == '"' || *q == '\''))
    q++;
  return nameLength(q, end) > 0 ? n : 0;
}

// The expansion at p, a "$" in condition `c` (one of the shell's words,
// arithmetic or case patterns): emitted, its length returned; 0 when it is
// none of them.
int dollarForm(LangModule *m, const char *p, const char *end, int c)
{
  const int avail = (int)(end - p);
  const int next = avail > 1 ? (unsigned char)p[1] : 0;
  if (c != CasePats && avail >= 3 && next == '(' && p[2] == '(') {
    Bash_PushScope(m, ArithParen);
    m->condition = Arith;
    ScriptEmit(m, 3, TokenSpecialChars);
    return 3;
  }
  if (c != CasePats && next == '[') {
    Bash_PushScope(m, ArithBracket);
    m->condition = Arith;
    ScriptEmit(m, 2, TokenSpecialChars);
    return 2;
  }
  if (c != Arith && next == '(' && avail >= 3) {
    Bash_PushScope(m, CmdSubst);
    m->condition = Command;
    ScriptEmit(m, 2, TokenSpecialChars);
    return 2;
  }
  if (c != CasePats) {
    if (int n = nameLength(p + 1, end))
      return ScanShellVariable(m, 1, c == Arith ? TokenText : TokenSpecialChars, n, Command, Args);
    if (ScanIsDigit(next) || ScanInSet<"!#$*-?@">(next)) {
      ScriptEmit(m, 2, c == Arith ? TokenText : TokenSpecialChars);
      return 2;
    }
  }
  return 0;
}

// The name of `n` bytes at p in command position (not an assignment): a
// keyword, a function definition or a command.  Emitted; returns n.
[[gnu::always_inline]] inline int commandName(LangModule *m, const char *p, const char *end, int n)
{
  // a name before "()" defines a function
  bool definition = parensFollow(p + n, end);
  // a built-in's name defines a function as well ("help () {"); the
  // words of compound commands never do
  int kw = 1;
  switch (wordKind(p, end, n)) {
  case CommandWord:
    if (definition) {
      defineFunction(m, p, n);
      ScriptEmit(m, n, TokenText);
      return n;
    }
    [[fallthrough]];
  case CompoundWord:
    m->condition = Args;
    break;
  case DeclareWord:
    m->condition = DeclArgs;
    break;
  case ForWord:
    m->condition = AfterFor;
    break;
  case DoWord:
    Bash_PushScope(m, DoLoop);
    break;
  case DoneWord:
    Bash_CloseScope(m, DoLoop);
    break;
  case FunctionWord:
    m->condition = FuncName;
    break;
  case ThenWord:
    Bash_PushScope(m, ThenElse);
    break;
  case ElseWord:
    Bash_CloseScope(m, ThenElse);
    Bash_PushScope(m, ThenElse);
    break;
  case EndIfWord:
    Bash_CloseScope(m, ThenElse);
    break;
  case CaseWord:
    Bash_PushScope(m, Case);
    m->condition = AfterFor;
    break;
  case EsacWord:
    Bash_CloseScope(m, CaseList);
    break;
  case InWord:
    if (ScanTopType(m) == Case) {
      Bash_PushScope(m, CaseList);
      m->condition = CasePats;
    } else {
      m->condition = Args;
    }
    break;
  case PlainWord:
    kw = 0;
    break;
  }
  if (kw) {
    ScriptEmit(m, n, TokenReservedWord);
    return n;
  }
  if (definition) {
    defineFunction(m, p, n);
    ScriptEmit(m, n, TokenText);
    return n;
  }
  m->condition = Args;
  ScriptEmit(m, n, is_user_keyword(&m->heap, p, n) ? TokenReservedWord : TokenText);
  return n;
}

// Opens the quote `ch` (a single, double or back quote): emitted; returns 1.
int openQuote(LangModule *m, int ch)
{
  Bash_PushScope(m, Quote);
  m->condition = ch == '\'' ? SQuote : ch == '"' ? DQuote : BQuote;
  ScriptEmit(m, 1, TokenStringConstant);
  return 1;
}

// A quoted string opened by `ch` (a single, double or back quote) at p
// among a command's words: when it closes before end, a double or back
// quote before any backslash, it is emitted whole (its scope would open and
// close at once): one token within the editor's columns, else the opening
// quote and the rest; else its opening quote is.  Returns the length.
[[gnu::always_inline]] inline int quotedString(LangModule *m, const char *p, const char *end, int ch)
{
  if (m->depth + 1 < bashHooks.stackSize) { // the scope would fit
    int n = ScanSpanUntil(p + 1, end, (char)ch, ch == '\'' ? '\'' : '\\');
    if (p + 1 + n < end && p[1 + n] == ch) {
      if (withinColumns(m, p + n + 2)) {
        ScriptEmit(m, n + 2, TokenStringConstant);
      } else {
        // past the columns: the opening quote alone, as its scope opened
        ScriptEmit(m, 1, TokenStringConstant);
        ScriptEmit(m, n + 1, TokenStringConstant);
      }
      return n + 2;
    }
  }
  return openQuote(m, ch);
}

// A string "$'...'" at p, in which a backslash quotes the next character
// ($'it\'s'): emitted whole when it closes on the line within the
// editor's columns, else its "$'" opens it.  Returns the length.
int ansiString(LangModule *m, const char *p, const char *end)
{
  const char *q = p + 2;
  while (q < end && *q != '\'') {
    q += ScanSpanUntil(q, end, '\'', '\\');
    if (q < end && *q == '\\')
      q += end - q >= 2 ? 2 : 1;
  }
  if (q < end && withinColumns(m, q + 1) && m->depth + 1 < bashHooks.stackSize) {
    ScriptEmit(m, (int)(q + 1 - p), TokenStringConstant);
    return (int)(q + 1 - p);
  }
  Bash_PushScope(m, Quote);
  m->condition = AnsiQuote;
  ScriptEmit(m, 2, TokenStringConstant);
  return 2;
}

// Opens a here-document, its "<<" or "<<-" `n` bytes long: emitted;
// returns n.
int openHere(LangModule *m, int n)
{
  if (n == 3)
    m->cur->moduleWord |= StripTabsBit;
  else
    m->cur->moduleWord &= ~StripTabsBit;
  m->condition = HereTag;
  ScriptEmit(m, n, TokenSpecialChars);
  return n;
}

// The last rule of every condition: a bracket opens or closes its scope, any
// other character is text.  Emitted; returns 1.
int bracketOrText(LangModule *m, int ch)
{
  return ScanShellBracket(
    m, ch,
    [m](int open) {
      if (open == '(') {
        Bash_PushScope(m, Paren);
      } else if (ScanTopType(m) == Case) {
        Bash_PushScope(m, CaseList);
        m->condition = CasePats;
      } else {
        Bash_PushScope(m, Brace);
      }
    },
    [m](int close) { Bash_CloseScope(m, close == ')' ? Paren : Brace); });
}

// A "$" among the words of a command (condition `c`): a parameter
// expansion, another expansion or text.  Emitted; returns the length.
int dollarToken(LangModule *m, const char *p, const char *end, int c, int next)
{
  if (next == '\'')
    return ansiString(m, p, end);
  if (next == '{') {
    Bash_PushScope(m, ParamBrace);
    m->condition = ParamExp;
    ScriptEmit(m, 2, TokenSpecialChars);
    return 2;
  }
  if (int n = dollarForm(m, p, end, c))
    return n;
  ScriptEmit(m, 1, TokenText);
  return 1;
}

// A token in command position (condition Command), among a command's
// arguments (Args) or a declaration's (DeclArgs), at ch, which is no
// backslash ending the line (nor a blank unless `blanks`); `nl` says
// whether the line is shown to its newline.  Emitted; returns the length,
// or SCAN_LINE_DONE after a comment ended the line.
template <bool blanks>
[[gnu::always_inline]] inline int wordToken(LangModule *m, const char *p, const char *end, bool nl, int c, int ch)
{
  const int avail = (int)(end - p);
  const int next = avail > 1 ? (unsigned char)p[1] : 0; // read where a rule needs it
  // blanks between words, or before a comment
  if (blanks && ScanIsBlank(ch)) {
    int n = ScanIsBlank(next) ? ScanSpan(p, end, ScanIsBlank) : 1; // mostly one blank
    if (p + n < end && p[n] == '#')
      return wordsComment(m, avail, nl);
    ScriptEmitKeep(m, n, TokenWhiteSpace);
    return n;
  }
  if (ScanIsAlnum(ch)) {
    if (c == Command && isNameStart(ch)) {
      // an assignment, or a keyword or command
      int n = spanWhile(p, end, isNameChar);
      if (p + n < end && p[n] == '=') {
        ScriptEmitKeep(m, n, TokenText);
        ScriptEmitKeep(m, 1, TokenSpecialChars);
        m->condition = Args;
        return n + 1;
      }
      // a word of a function's name before "()": "my-func()", "a.b ()"
      if (p + n < end && functionNameChars((unsigned char)p[n])) {
        int w = functionNameLength(p, end);
        if (parensFollow(p + w, end)) {
          defineFunction(m, p, w);
          ScriptEmit(m, w, TokenText);
          return w;
        }
      }
      return commandName(m, p, end, n);
    }
    if (c == Args) {
      // a run of an argument's word characters is text; digits before "<"
      // or ">" stay for the redirection
      int n = spanWhile(p, end, isArgumentChar);
      if (p + n < end && (p[n] == '<' || p[n] == '>'))
        while (n > 0 && ScanIsDigit((unsigned char)p[n - 1]))
          n--;
      if (n > 0) {
        ScriptEmit(m, n, TokenText);
        return n;
      }
    }
    if (c == DeclArgs && isNameStart(ch)) {
      int n = spanWhile(p, end, isNameChar);
      if (p + n < end && p[n] == '=') {
        ScriptEmitKeep(m, n, TokenText);
        ScriptEmitKeep(m, 1, TokenSpecialChars);
        return n + 1;
      }
      // a name without a value: text, each byte as it would be alone
      // (digits that end it before "<" or ">" stay for the redirection)
      if (p + n < end && (p[n] == '<' || p[n] == '>'))
        while (ScanIsDigit((unsigned char)p[n - 1]))
          n--;
      if (n > 1 && withinColumns(m, p + n)) {
        ScriptEmit(m, n, TokenText);
        return n;
      }
    }
  } else if (c == Args && argumentChars(ch)) {
    // an argument that begins with one of its signs: text, each byte as it
    // would be alone (digits that end it before "<" or ">" stay for the
    // redirection)
    const int left = columnsLeft(m, p);
    int n = 1;
    if (left > 1) {
      // the run when it ends within the columns (a byte past them is looked at)
      int r = spanWhile(p, end - p > left ? p + left + 1 : end, isArgumentChar);
      if (r <= left) {
        if (p + r < end && (p[r] == '<' || p[r] == '>'))
          while (ScanIsDigit((unsigned char)p[r - 1]))
            r--;
        n = r;
      }
    }
    ScriptEmit(m, n, TokenText);
    return n;
  }
  switch (ch) {
  case '$':
    return dollarToken(m, p, end, c, next);
  case '#':
    if (m->bol || c == Command)
      return wordsComment(m, avail, nl);
    break;
  case '\'':
  case '"':
  case '`':
    return quotedString(m, p, end, ch);
  case '<':
    if (int n = hereStart(p, end))
      return openHere(m, n);
    break;
  case '.':
  case ':':
    if (c == Command) {
      m->condition = Args;
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
    break;
  case '!':
    if (c == Command) {
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
    break;
  case ';':
  case '&':
    if (ch == ';' && next == ';') {
      Bash_CloseScope(m, CaseItem);
      ScriptEmit(m, 2, TokenSpecialChars);
      return 2;
    }
    if (c == Command) {
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
    if (!(ch == '&' && ScanInSet<"012">(next))) { // "&1" and the like redirect
      m->condition = Command;
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
    break;
  case '|':
  case '~':
  case '[':
  case ']':
    ScriptEmit(m, 1, TokenSpecialChars);
    return 1;
  case '\\':
    if (avail >= 2)
      return ScanShellEscape(m, Command, Args);
    break;
  default:
    break;
  }
  if (int n = ScanRedirection(p, end)) {
    ScriptEmit(m, n, TokenSpecialChars);
    return n;
  }
  return bracketOrText(m, ch);
}

// The token at p (the line's text runs to end; `nl` says whether the line
// is shown to its newline): emitted; returns its length, or SCAN_LINE_DONE
// after the line's end.
template <bool nl>
int token(LangModule *m, const char *p, const char *end)
{
  const int c = m->condition;
  const int avail = (int)(end - p);
  // most tokens are a command's words: those that follow each other on a
  // line shown to its newline are taken here at once, and the line's end
  // after them
  if (avail > 0 && ScanInConds(c, ScanConds(Command, Args, DeclArgs)) && !(p[0] == '\\' && avail == 1 && nl)) {
    if (!nl)
      return wordToken<true>(m, p, end, nl, c, (unsigned char)p[0]);
    const char *q = p;
    for (;;) {
      int ch = (unsigned char)q[0];
      if (ScanIsBlank(ch)) {
        // blanks between words, or before a comment: the condition stays
        int n = end - q > 1 && ScanIsBlank((unsigned char)q[1]) ? ScanSpan(q, end, ScanIsBlank) : 1; // mostly one
        if (q + n < end && q[n] == '#')
          return wordsComment(m, (int)(end - q), nl); // the line's end
        ScriptEmitKeep(m, n, TokenWhiteSpace);
        q += n;
        if (q >= end)
          return commandLineEnd(m);
        if (q[0] == '\\' && end - q == 1)
          return (int)(q - p);
        ch = (unsigned char)q[0];
      }
      int n = wordToken<false>(m, q, end, nl, m->condition, ch);
      if (n < 0)
        return n;
      q += n;
      if (!ScanInConds(m->condition, ScanConds(Command, Args, DeclArgs)))
        return (int)(q - p);
      if (q >= end)
        return commandLineEnd(m);
      if (q[0] == '\\' && end - q == 1)
        return (int)(q - p);
    }
  }
  const int ch = avail > 0 ? (unsigned char)p[0] : '\n';
  const int next = avail > 1 ? (unsigned char)p[1] : (avail == 1 && nl ? '\n' : 0);

  // ---- strings and bodies
  if (c == SQuote) {
    if (avail == 0)
      return lineEnd(m, TokenStringConstant);
    if (ch == '\'') {
      Bash_CloseScope(m, Quote);
      ScriptEmit(m, 1, TokenStringConstant);
      return 1;
    }
    // the run up to the closing quote, which goes with it (the colour is
    // the same: one token)
    int n = ScanSpanUntil(p, end, '\'');
    if (p + n < end) {
      Bash_CloseScope(m, Quote);
      n++;
    }
    ScriptEmit(m, n, TokenStringConstant);
    return n;
  }
  if (c == AnsiQuote) {
    if (avail == 0)
      return lineEnd(m, TokenStringConstant);
    if (ch == '\\') {
      int n = avail >= 2 ? 2 : 1;
      ScriptEmit(m, n, TokenStringConstant);
      return n;
    }
    int n = ScanSpanUntil(p, end, '\'', '\\');
    if (p + n < end && p[n] == '\'') {
      Bash_CloseScope(m, Quote);
      n++;
    }
    ScriptEmit(m, n, TokenStringConstant);
    return n;
  }
  if (c == DQuote || c == BQuote) {
    if (avail == 0)
      return lineEnd(m, TokenStringConstant);
    if (ch == (c == DQuote ? '"' : '`')) {
      Bash_CloseScope(m, Quote);
      ScriptEmit(m, 1, TokenStringConstant);
      return 1;
    }
    if (ch == '\\') {
      if (next == '\n' && avail == 1) {
        ScriptEmit(m, 1, TokenSpecialChars);
        return 1;
      }
      int n = avail >= 2 ? 2 : 1;
      ScriptEmit(m, n, TokenStringConstant);
      return n;
    }
    // the run up to the closing quote (with it) or a backslash is one
    // piece of string
    const char close = c == DQuote ? '"' : '`';
    int n = ScanSpanUntil(p, end, close, '\\');
    if (p + n < end && p[n] == close) {
      Bash_CloseScope(m, Quote);
      n++;
    }
    ScriptEmit(m, n, TokenStringConstant);
    return n;
  }
  if (c == HereBody) {
    if (avail == 0 && !m->bol)
      return lineEnd(m, TokenComment);
    int id = hereId(m);
    int tabs = (m->cur->moduleWord & StripTabsBit) ? ScanSpan(p, end, [](int x) { return x == '\t'; }) : 0;
    if (nl && ScanIsTerminator(id, p + tabs, avail - tabs)) {
      m->cur->moduleWord &= ~StripTabsBit;
      Bash_CloseScope(m, Quote);
      setHereId(m, 0);
      m->condition = Command;
      ScriptEmit(m, avail, TokenText);
    } else {
      ScriptEmit(m, avail, TokenStringConstant);
    }
    if (avail == 0)
      return lineEnd(m, TokenComment);
    return avail;
  }

  // ---- line ends
  if (avail == 0) {
    switch (c) {
    case ParamExp:
      decrementContinued(m);
      Bash_CloseScope(m, ParamBrace);
      return lineEnd(m, TokenText);
    case Arith:
      decrementContinued(m);
      return lineEnd(m, TokenText);
    case CasePats:
      decrementContinued(m);
      return lineEnd(m, TokenStringConstant);
    default:
      return commandLineEnd(m);
    }
  }
  if (ch == '\\' && avail == 1 && nl && c != ParamExp && c != Arith && c != CasePats) {
    setContinued(m, true);
    ScriptEmit(m, 1, TokenSpecialChars);
    return lineEnd(m, TokenText);
  }

  // blanks in case patterns and arithmetic (in patterns a comment may follow)
  if (ScanIsBlank(ch) && ScanInConds(c, ScanConds(CasePats, Arith))) {
    int n = ScanSpan(p, end, ScanIsBlank);
    if (c == CasePats && p + n < end && p[n] == '#') {
      ScriptEmit(m, avail, TokenComment);
      LangRestIsComment(m, TokenComment, ScriptEmit);
      return avail;
    }
    ScriptEmitKeep(m, n, TokenWhiteSpace);
    return n;
  }
  // expansions among a loop's words
  if (ch == '$' && c == LoopWord)
    return dollarToken(m, p, end, c, next);

  const bool shellish = ScanInConds(c, ScanConds(LoopWord, CasePats));

  // comments
  if (shellish) {
    int b = ScanSpan(p, end, ScanIsBlank);
    if (p + b < end && p[b] == '#') {
      ScriptEmit(m, avail, TokenComment);
      LangRestIsComment(m, TokenComment, ScriptEmit);
      return avail;
    }
  }
  // quotes
  if (shellish && (ch == '\'' || ch == '"' || ch == '`'))
    return openQuote(m, ch);
  if (c == ParamExp) {
    // a backslash quotes the next character ("${v//\'/x}", "${v%\}}")
    if (ch == '\\' && avail >= 2) {
      ScriptEmit(m, 2, TokenText);
      return 2;
    }
    // quotes and expansions inside a parameter expansion nest in it
    if (ch == '\'' || ch == '"' || ch == '`')
      return openQuote(m, ch);
    if (ch == '$' && next == '{') {
      Bash_PushScope(m, ParamBrace);
      ScriptEmit(m, 2, TokenSpecialChars);
      return 2;
    }
    if (ch == '}') {
      Bash_CloseScope(m, ParamBrace);
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
    if (ScanIsBlank(ch)) {
      int n = ScanSpan(p, end, ScanIsBlank);
      ScriptEmitKeep(m, n, TokenWhiteSpace);
      return n;
    }
    // a name's bytes are text each, taken at once within the columns
    if (ScanIsAlnum(ch)) {
      const int left = columnsLeft(m, p);
      int n = left > 1 ? spanWhile(p, end - p > left ? p + left : end, isNameChar) : 0;
      if (n > 1) {
        ScriptEmit(m, n, TokenText);
        return n;
      }
    }
    ScriptEmit(m, 1, ScanInSet<"#-:=?%+">(ch) ? TokenSpecialChars : TokenText);
    return 1;
  }
  // a here-document ends arithmetic
  if (c == Arith && ch == '<') {
    if (int n = hereStart(p, end)) {
      Bash_CloseScope(m, 3);
      return openHere(m, n);
    }
  }
  if (c == HereTag) {
    if (int n = ScanHereTag(m, p, end, nameLength(p, end), Command, [m](int id) { setHereId(m, id); }))
      return n;
  }
  if (c == CasePats && avail >= 4 && !memcmp(p, "esac", 4) && (avail == 4 || !isNameChar((unsigned char)p[4]))) {
    Bash_CloseScope(m, CaseList);
    ScriptEmit(m, 4, TokenReservedWord);
    return 4;
  }
  if (shellish && ch == ';' && next == ';') {
    Bash_CloseScope(m, CaseItem);
    ScriptEmit(m, 2, TokenSpecialChars);
    return 2;
  }
  if (c == FuncName) {
    int n = functionNameLength(p, end);
    if (n > 0) {
      defineFunction(m, p, n);
      ScriptEmit(m, n, TokenText);
      return n;
    }
  }
  if (c == AfterFor)
    if (int n = ScriptLoopBlanks(m, p, end, LoopWord, false))
      return n;
  if (c == LoopWord) {
    if (int n = ScriptLoopBlanks(m, p, end, LoopWord, true))
      return n;
    int n = ScanSpan(p, end, [](int x) { return ScanIsAlnum(x) || x == '/'; });
    if (n > 0) {
      ScriptEmit(m, n, TokenText);
      return n;
    }
  }
  // $ forms in arithmetic and case patterns
  if (ch == '$' && ScanInConds(c, ScanConds(Arith, CasePats)))
    if (int n = dollarForm(m, p, end, c))
      return n;
  if (c == Arith) {
    if (ch == ']') {
      Bash_CloseScope(m, ArithBracket);
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
    if (ch == ')' && next == ')') {
      Bash_CloseScope(m, ArithParen);
      ScriptEmit(m, 2, TokenSpecialChars);
      return 2;
    }
    if (ch == '$' && next == '{') {
      const char *q = (const char *)memchr(p, '}', (size_t)avail);
      if (q) {
        ScriptEmit(m, (int)(q - p) + 1, TokenText);
        return (int)(q - p) + 1;
      }
    }
    int n = ScanSpan(p, end, [](int x) { return x != 0 && ScanInSet<"!&*-/<=>^|~%+">(x); });
    if (n == 0 && ScanIsDigit(ch)) {
      n = ScanSpan(p, end, ScanIsDigit);
      if (p + n < end && p[n] == '#')
        n += 1 + ScanSpan(p + n + 1, end, ScanIsDigit);
    }
    if (n > 0) {
      ScriptEmit(m, n, TokenText);
      return n;
    }
    if (!ScanIsBlank(ch) && !ScanInSet<"(){}">(ch)) {
      Bash_CloseScope(m, 3);
      ScriptEmit(m, 1, TokenText);
      return 1;
    }
  }
  if (c == CasePats) {
    if (avail == 1 && nl && !ScanInSet<"()*|">(ch) && !ScanIsBlank(ch)) {
      Bash_CloseScope(m, CaseItem);
      ScriptEmit(m, 1, TokenText);
      return 1;
    }
    if (ScanInSet<"(*|">(ch)) {
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
    // a backslash quotes the next character of a pattern ("\')", "*\"*)")
    if (ch == '\\' && avail >= 2) {
      ScriptEmit(m, 2, TokenStringConstant);
      return 2;
    }
    int n = ScanSpan(p, end, [](int x) { return x != 0 && !ScanIsBlank(x) && !ScanInSet<"()|*\"'`$;\\">(x); });
    if (n > 0 && p + n < end && p[n] == ')') {
      ScriptEmit(m, n, TokenStringConstant);
      return n;
    }
    // else its bytes are text one by one below, up to a brace, a comment,
    // an "esac" or the line's last byte: those taken at once
    if (n > 1 && nl && p + n == end)
      n--;
    const int left = columnsLeft(m, p);
    if (n > left)
      n = left; // as far as the columns go
    int k = 0;
    while (k < n && !ScanInSet<"{}#">((unsigned char)p[k]) &&
           !(k > 0 && p[k] == 'e' && end - (p + k) >= 4 && !memcmp(p + k, "esac", 4) &&
             (end - (p + k) == 4 || !isNameChar((unsigned char)p[k + 4]))))
      k++;
    if (k > 1) {
      ScriptEmit(m, k, TokenText);
      return k;
    }
  }
  // blanks
  if (ScanIsBlank(ch) && c != FuncName && c != AfterFor) {
    int n = ScanSpan(p, end, ScanIsBlank);
    if (c == LoopWord)
      m->condition = Command;
    ScriptEmitKeep(m, n, TokenWhiteSpace);
    return n;
  }
  if (ch == '\\' && avail >= 2 && c == LoopWord)
    return ScanShellEscape(m, Command, Args);
  return bracketOrText(m, ch);
}

// The token at p in a piece of a long line (token<false>).
[[gnu::noinline]] int pieceToken(LangModule *m, const char *p, const char *end)
{
  splitLine = true;
  return token<false>(m, p, end);
}

// Resets the flags of the line about to be scanned.
void bashBeginLine(LangModule *m)
{
  lineLevel = m->depth > 0 ? m->stack[m->depth - 1].value : 0;
  lineFunctions = 0;
  m->lineStart = 1;
  splitLine = false;
  startContinued = (m->cur->moduleWord & ContinuedBit) != 0;
}

int Bash_Lex(LangModule *m)
{
  bashBeginLine(m);
  m->shareEarly = 1; // line states change only through LangAppendToPrevious
  // a lambda, so that the scan loop takes the token procedure in whole
  return ScanLine(m, [](LangModule *lm, const char *p, const char *end, bool nl) {
    return nl ? token<true>(lm, p, end) : pieceToken(lm, p, end);
  });
}


// A function still open at the end of the text has no end line; when the
// editor stops early, the lines below keep the end an earlier scan set.
void bashCloseScan(LangModule *m)
{
  if (!m->stoppedEarly)
    for (int i = 0; i < m->depth; i++)
      if (ScanEntryType(m->stack[i]) == Function && m->stack[i].function)
        m->stack[i].function->end = 0;
  m->depth = 0;
}

LANG_SLOT_PROCEDURES(Bash, sh, bashHooks)
[[maybe_unused]] const void *const bashNoNavigation = (const void *)Bash_FuncListNavigate; // no list navigation


} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Bash_parser_description;
const ParserDescription Bash_parser_description = {
  "sh",
  "Shell (bash,ksh)",
  Bash_InitParser,
  Bash_DestroyParser,
  &BashFeatures,
  Bash_LineInfo,
  Bash_FreeState,
  Bash_CompareState,
  Bash_NoOp,
  nullptr,
  Bash_Outlining,
  Bash_SwitchParser,
};
}
