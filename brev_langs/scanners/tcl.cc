// Tcl/Tk: command words, strings, comments, brace and bracket levels, and
// records of top-level procedures.
#include "script_scan.h"
#include "services.h"

#include <assert.h>
#include <stdint.h>
#include <string.h>

namespace {

enum { CommandStart = 1, CommandWord = 2, Arguments = 3, String = 4, ProcName = 5, Comment = 6 };

enum { Brace = 1, Bracket = 2, Continued = 4, Quote = 8, ProcScope = 16 };

// moduleWord: what the brace tests need of the command being scanned, so
// that a scan from any line decides as a scan from the top: bit 0 is set
// when a brace at the argument being scanned opens parameters (a condition,
// a loop's variables, a procedure's arguments: the first argument of if,
// for and foreach, the second of proc, for and foreach), bit 1 when one at
// the argument after it does.  Commands alike in this keep the same value,
// so that the lines after them can share a state.
enum : unsigned { BracesHere = 1, BracesNext = 2 };

int TclTk_Lex(LangModule *m);
void tclBeginLine(LangModule *m);
void tclCloseScan(LangModule *m);

const LangHooks tclHooks = {ProcScope, LANG_STACK_MAX, CommandStart, TclTk_Lex, tclBeginLine, tclCloseScan, 1, 0, 0};

LangModule tcl;
char commandWord[16]; // enough for the words the brace tests look for
int commandLength;    // bytes of the command word, more than the buffer holds when long
int commentBraces;    // braces opened in a comment inside braces on this line, still open
// The entries of the scope stack that count for the level (braces and
// continued lines), kept as they are pushed and popped: now, when the line
// began, and the pass they were counted in (a pass begins with the stack
// of its first line's state).
int liveNesting;
int lineNesting;
int nestingPass;
// Bytes of the line emitted so far: the column of the next token.
int lineColumn;

// The scan moves on to the next argument of the command.
void nextArgument(LangModule *m) { m->cur->moduleWord = (int)((unsigned)m->cur->moduleWord >> 1); }

// Which of its first two arguments a command word of n bytes at w opens
// parameters at with a brace.
unsigned bracesOf(const char *w, int n)
{
  switch (n) {
  case 2:
    return !memcmp(w, "if", 2) ? BracesHere : 0u;
  case 3:
    return !memcmp(w, "for", 3) ? BracesHere | BracesNext : 0u;
  case 4:
    return !memcmp(w, "proc", 4) ? BracesNext : 0u;
  case 7:
    return !memcmp(w, "foreach", 7) ? BracesHere | BracesNext : 0u;
  default:
    return 0;
  }
}

// The command word so far decides which of its first two arguments open
// parameters with a brace.
void storeWordKind(LangModule *m)
{
  m->cur->moduleWord = commandLength < (int)sizeof commandWord ? (int)bracesOf(commandWord, commandLength) : 0;
}

// (p has n bytes before end.)
void setCommandWord(LangModule *m, const char *p, const char *end, int n)
{
  commandLength = n;
  if (end - p >= (int)sizeof commandWord)
    memcpy(commandWord, p, sizeof commandWord); // (what lies past n is never read)
  else if (n < (int)sizeof commandWord)
    memcpy(commandWord, p, (size_t)n);
  m->cur->moduleWord = (int)bracesOf(p, n);
}

// (The scan is still at the command word: no argument has begun.)
void appendCommandWord(LangModule *m, const char *p, int n)
{
  if (commandLength + n < (int)sizeof commandWord)
    memcpy(commandWord + commandLength, p, (size_t)n);
  commandLength += n;
  if (commandLength > (int)sizeof commandWord)
    commandLength = (int)sizeof commandWord; // too long for any test word
  storeWordKind(m);
}

bool TclTk_IsParameterBrace(LangModule *m) { return (unsigned)m->cur->moduleWord & BracesHere; }

int topType(LangModule *m) { return m->depth > 0 ? m->stack[m->depth - 1].type : 0; }

bool countsForLevel(int type) { return type == Brace || type == Continued; }

// Pops the top entry.
void pop(LangModule *m)
{
  if (countsForLevel(m->stack[--m->depth].type))
    liveNesting--;
}

// Index of the entry of the innermost open procedure in entries e, -1 when
// none is open (a procedure may define another in its body).
int procIndex(const ScopeEntry *e, int depth)
{
  for (int i = depth - 1; i >= 0; i--)
    if (e[i].type == ProcScope)
      return i;
  return -1;
}
bool hasBrace(LangModule *m)
{
  for (int i = m->depth - 1; i >= 0; i--)
    if (m->stack[i].type == Brace)
      return true;
  return false;
}

// The procedure on top has all its words: it ends at the current line.
void endProcedure(LangModule *m)
{
  SetFunctionRange(m->stack[m->depth - 1].function, 0, m->lineNo);
  pop(m);
  int i = procIndex(m->stack, m->depth);
  m->current = i >= 0 ? m->stack[i].function : nullptr;
}

void push(LangModule *m, int kind)
{
  if (LangPush(m, 0, kind, m->current) && countsForLevel(kind))
    liveNesting++;
}

void TclTk_CloseScope(LangModule *m, int kind)
{
  switch (kind) {
  case 0:
    if (topType(m) == ProcScope)
      endProcedure(m);
    break;
  case Brace:
    // a brace around a procedure (a namespace or an "if" body) ends the
    // procedure first
    while (m->depth > 0) {
      if (topType(m) == ProcScope) {
        endProcedure(m);
        continue;
      }
      int type = m->stack[m->depth - 1].type;
      pop(m);
      if (type == Brace)
        break;
    }
    break;
  case Bracket:
    if (topType(m) == Bracket)
      pop(m);
    else if (topType(m) == Continued && m->depth >= 2 && m->stack[m->depth - 2].type == Bracket) {
      m->stack[m->depth - 2] = m->stack[m->depth - 1]; // the bracket goes, the line stays continued
      m->depth--;
    }
    break;
  default:
    if (topType(m) == kind && kind != ProcScope)
      pop(m);
    break;
  }
}

int nestingOf(const ScopeEntry *e, int depth)
{
  int n = 0;
  for (int i = 0; i < depth; i++)
    n += e[i].type == Brace || e[i].type == Continued;
  return n;
}

int TclTk_IndentLevel(LangModule *m)
{
  const ParserState *before = m->prev;
  int startCondition = before ? before->startCondition : CommandStart;
  if (startCondition == String)
    return 0;
  // the line's stored state holds the stack the line began with, and the
  // procedure entries its heads appended
  assert(liveNesting == nestingOf(m->stack, m->depth));
  assert(lineNesting == (before ? nestingOf(before->entries, before->depth) : 0));
  return liveNesting < lineNesting ? liveNesting : lineNesting;
}

constexpr bool isWordByte(int c)
{
  return ScanIsAlpha(c) || c == ':' || c == '%' || c == '?' || c == '\'' || c == '`' ||
         (c < 32 && c != '\t' && c != '\n') || c >= 127;
}
// The bytes of a word and those of a word or number, one lookup each.
struct WordBytes {
  bool word[256], wordOrDigit[256];
  constexpr WordBytes() : word(), wordOrDigit()
  {
    for (int c = 0; c < 256; c++) {
      word[c] = isWordByte(c);
      wordOrDigit[c] = word[c] || ScanIsDigit(c);
    }
  }
};
constexpr WordBytes wordBytes;
bool isWordChar(int c) { return wordBytes.word[c & 255]; }
bool isWordOrDigit(int c) { return wordBytes.wordOrDigit[c & 255]; }
constexpr bool inText(int c, const char *set)
{
  for (; *set; set++)
    if (c == (unsigned char)*set)
      return true;
  return false;
}
constexpr const char specials[] = "!$&()*+,-./<=>^|~@\\";
bool isSpecial(int c) { return ScanInSet<"!$&()*+,-./<=>^|~@\\">(c); }

void emit(LangModule *m, int len, int cls)
{
  lineColumn += len;
  ScriptEmit(m, len, cls);
}

// Tokens of one class that follow each other are handed over as one, as
// the editor joins them into one coloured run anyway: it does so for any
// line's first 2000 columns (past them a token recolours the run before
// it), and this scanner joins tokens within the first JoinColumns.
enum { JoinColumns = 1000 };
bool joinable(int n) { return lineColumn + n < JoinColumns; }


// Length of the run of blanks at p (before end): eight spaces at a time
// while eight remain (indentation is long runs of spaces).
int blankSpan(const char *p, const char *end)
{
  const char *q = p;
  for (uint64_t v; end - q >= 8; q += 8) {
    memcpy(&v, q, 8);
    if (v != 0x2020202020202020u)
      break;
  }
  return (int)(q - p) + ScanSpan(q, end, ScanIsBlank);
}

// Length of the run of blanks at p, whose first byte is a blank: one
// byte, mostly (between words).
int blanksAt(const char *p, const char *end)
{
  return end - p < 2 || (unsigned char)p[1] > ' ' || !ScanIsBlank(p[1]) ? 1 : blankSpan(p, end);
}

// Length of the run of word bytes and digits at p (before end): four bytes
// a trip while four remain.
inline __attribute__((always_inline)) int wordSpan(const char *p, const char *end)
{
  const char *q = p;
  for (; end - q >= 4; q += 4) {
    if (!isWordOrDigit(q[0]))
      return (int)(q - p);
    if (!isWordOrDigit(q[1]))
      return (int)(q - p) + 1;
    if (!isWordOrDigit(q[2]))
      return (int)(q - p) + 2;
    if (!isWordOrDigit(q[3]))
      return (int)(q - p) + 3;
  }
  while (q < end && isWordOrDigit(*q))
    q++;
  return (int)(q - p);
}

// What a byte at a token's start is to plainRun: a word's byte, a digit, a
// blank, a sign (one byte of its own), a brace, bracket or semicolon,
// another byte ('#': text among the arguments, a comment at a command's
// start), or one the token procedure takes (a quote, a backslash, and a
// form feed, a blank at a command's start but a word's byte after it).
// (Bits, tested one by one: a jump table over them would be mispredicted
// at every token.)
enum : unsigned short {
  PlainStop = 0, PlainWord = 1, PlainDigit = 2, PlainBlank = 4, PlainSign = 8, PlainOther = 16,
  PlainOpenBrace = 32, PlainCloseBrace = 64, PlainOpenBracket = 128, PlainCloseBracket = 256, PlainSemicolon = 512
};
struct PlainKinds {
  unsigned short of[256];
  constexpr PlainKinds() : of()
  {
    for (int c = 0; c < 256; c++)
      of[c] = inText(c, "\\\f\"")     ? PlainStop
              : c == '{'              ? PlainOpenBrace
              : c == '}'              ? PlainCloseBrace
              : c == '['              ? PlainOpenBracket
              : c == ']'              ? PlainCloseBracket
              : c == ';'              ? PlainSemicolon
              : wordBytes.word[c]     ? PlainWord
              : ScanIsDigit(c)        ? PlainDigit
              : ScanIsBlank(c)        ? PlainBlank
              : inText(c, specials)   ? PlainSign
                                      : PlainOther;
  }
};
constexpr PlainKinds plainKinds;

int commandLineEnd(LangModule *m);

// The tokens from p on of a line whose newline is in the buffer, at a
// command's start, in its word or among its arguments: blanks, words,
// signs, braces, brackets and semicolons, each emitted as the token
// procedure below would emit it, a comment at a command's start and the
// line's end.  Stops before any other token (a string, a backslash, a
// comment's text after a backslash or inside braces, a procedure's head) and
// returns the bytes taken (0 for none), or SCAN_LINE_DONE after the line's
// end.
int plainRun(LangModule *m, const char *p, const char *end)
{
  const char *q = p;
  int c = m->condition; // where the scan stops
  int column = lineColumn;
  int kind = PlainStop;
  auto put = [&](int n, int cls) {
    m->emit(m->client, n, cls, 0);
    column += n;
    q += n;
  };
  // A comment after b blanks at q: the blanks and its # or, when no brace
  // is open (whose braces the comment's own would close), its text up to a
  // backslash (a newline escaped by the last ends the line's comment
  // alone); the rest of the comment is the token procedure's.
  auto takeComment = [&](int b) {
    const int avail = (int)(end - q);
    int n = b + 1;
    if (n < avail && !(q[n] == '\\' && n + 1 == avail) && !hasBrace(m)) {
      const char *bs = n + 1 < avail ? (const char *)memchr(q + n + 1, '\\', (size_t)(avail - n - 1)) : nullptr;
      int rest = bs ? (int)(bs - q) : avail;
      if (column + rest < JoinColumns)
        n = rest;
    }
    c = Comment;
    commentBraces = 0;
    put(n, TokenComment);
  };
  // One loop for each condition, so that where the scan is needs no test
  // at each token; the signs alike in the three are taken after them.
  if (c == CommandWord)
    goto commandWord;
  if (c == Arguments)
    goto arguments;
commandStart:
  c = CommandStart;
  for (;;) {
    if (q == end)
      goto lineDone;
    kind = plainKinds.of[(unsigned char)*q];
    if (kind & PlainBlank) {
      int b = blankSpan(q, end);
      if (q + b < end && q[b] == '#') {
        takeComment(b);
        if (q == end)
          goto lineDone; // the comment's end is the line's
        goto stop;
      }
      put(b, TokenWhiteSpace);
      continue;
    }
    if (kind & (PlainWord | PlainCloseBracket)) {
      int n = 1 + wordSpan(q + 1, end); // the whole word
      if (n == 4 && !memcmp(q, "proc", 4) && q + 4 < end && ScanIsBlank(q[4]))
        goto stop; // a procedure's head
      if (column + n >= JoinColumns)
        n = 1; // (see joinable)
      setCommandWord(m, q, end, n);
      put(n, TokenReservedWord);
      goto commandWord;
    }
    if (kind & PlainDigit) {
      put(1, TokenText);
      goto arguments;
    }
    if (kind & PlainSign) {
      put(1, TokenSpecialChars);
      goto arguments;
    }
    if (*q == '#') {
      takeComment(0);
      if (q == end)
        goto lineDone;
      goto stop;
    }
    goto signs;
  }
commandWord:
  c = CommandWord;
  for (;;) {
    if (q == end)
      goto lineDone;
    kind = plainKinds.of[(unsigned char)*q];
    if (kind & (PlainWord | PlainDigit)) {
      int n = wordSpan(q, end);
      appendCommandWord(m, q, n);
      put(n, TokenReservedWord);
      continue;
    }
    if (kind & PlainBlank) {
      put(blanksAt(q, end), TokenWhiteSpace);
      goto arguments;
    }
    if (kind & PlainSign) {
      put(1, TokenSpecialChars);
      goto arguments;
    }
    if (kind & PlainOther) {
      put(1, TokenText);
      continue;
    }
    goto signs;
  }
arguments:
  c = Arguments;
  for (;;) {
    if (q == end)
      goto lineDone;
    kind = plainKinds.of[(unsigned char)*q];
    if (kind & (PlainWord | PlainDigit)) {
      put(wordSpan(q, end), TokenText);
      continue;
    }
    if (kind & PlainBlank) {
      nextArgument(m);
      put(blanksAt(q, end), TokenWhiteSpace);
      continue;
    }
    if (kind & PlainSign) {
      put(1, TokenSpecialChars);
      continue;
    }
    if (kind & PlainOther) {
      put(1, TokenText);
      continue;
    }
    goto signs;
  }
signs:
  // the same in the three conditions
  if (kind & PlainOpenBrace) {
    bool parameters = TclTk_IsParameterBrace(m);
    push(m, Brace);
    put(1, TokenSpecialChars);
    if (parameters)
      goto arguments;
    goto commandStart;
  }
  if (kind & PlainCloseBrace) {
    TclTk_CloseScope(m, Brace);
    put(1, TokenSpecialChars);
    goto arguments;
  }
  if (kind & PlainOpenBracket) {
    push(m, Bracket);
    put(1, TokenSpecialChars);
    goto commandStart;
  }
  if (kind & PlainCloseBracket) { // (after a command's start: its condition stays)
    TclTk_CloseScope(m, Bracket);
    put(1, TokenSpecialChars);
    if (c == CommandWord)
      goto commandWord;
    goto arguments;
  }
  if (kind & PlainSemicolon) {
    put(1, TokenSpecialChars);
    goto commandStart;
  }
stop:
  m->condition = c;
  if (q > p) {
    lineColumn = column;
    m->bol = 0;
    m->lineStart = 0;
  }
  return (int)(q - p);
lineDone:
  m->condition = c;
  if (q > p) {
    lineColumn = column;
    m->bol = 0;
    m->lineStart = 0;
  }
  return commandLineEnd(m);
}

int lineEnd(LangModule *m, int endClass) { return ScriptEndLine(m, endClass, TclTk_IndentLevel(m)); }

// The newline of a command line: a procedure whose braces have all closed
// ends here.
int commandLineEnd(LangModule *m)
{
  m->condition = CommandStart;
  if (topType(m) == ProcScope)
    endProcedure(m);
  lineEnd(m, TokenText);
  if (topType(m) == Continued)
    pop(m);
  return SCAN_LINE_DONE;
}

void openProcedure(LangModule *m, const char *p, int n)
{
  FunctionRec *rec = LangOpenFunction(m, m->lineNo);
  SetFunctionRange(rec, m->lineNo, 0);
  ScanNameFunction(rec, p, n);
  m->current = rec;
  LangPush(m, 0, ProcScope, rec);
  LangAppendToPrevious(m, 0, ProcScope, rec);
}

int token(LangModule *m, const char *p, const char *end, bool nl)
{
  const int c = m->condition;
  const int avail = (int)(end - p);
  const int ch = avail > 0 ? (unsigned char)p[0] : '\n';

  if (nl && (c == CommandStart || c == CommandWord || c == Arguments)) {
    int n = plainRun(m, p, end);
    if (n != 0)
      return n;
  }
  // The commonest tokens first: a word among the arguments or the rest of
  // a command word, and blanks (a newline, ch at the line's end, is neither).
  if (c == Arguments || c == CommandWord) {
    if (isWordOrDigit(ch)) {
      int n = ScanSpan(p, end, isWordOrDigit);
      if (c == CommandWord)
        appendCommandWord(m, p, n);
      emit(m, n, c == CommandWord ? TokenReservedWord : TokenText);
      return n;
    }
    if (ScanIsBlank(ch)) {
      int n = blankSpan(p, end);
      if (c == Arguments)
        nextArgument(m);
      m->condition = Arguments;
      emit(m, n, TokenWhiteSpace);
      return n;
    }
  }
  if (c == Comment) {
    if (avail == 0)
      return commandLineEnd(m); // a procedure closed before the comment ends here too
    if (ch == '\\' && avail == 1 && nl) {
      emit(m, 1, TokenSpecialChars);
      return ScriptEndLine(m, TokenComment, TclTk_IndentLevel(m));
    }
    // Inside braces the braces of a comment still count, as Tcl matches
    // them before it reads the commands: a "}" that no brace of the comment
    // opened ends the comment and the braced word.
    if (hasBrace(m)) {
      if (ch == '\\') {
        emit(m, avail >= 2 ? 2 : 1, TokenComment);
        return avail >= 2 ? 2 : 1;
      }
      if (ch == '{') {
        push(m, Brace);
        commentBraces++;
        emit(m, 1, TokenComment);
        return 1;
      }
      if (ch == '}' && commentBraces == 0) {
        TclTk_CloseScope(m, Brace);
        m->condition = Arguments;
        emit(m, 1, TokenSpecialChars);
        return 1;
      }
      if (ch == '}') {
        TclTk_CloseScope(m, Brace);
        commentBraces--;
        emit(m, 1, TokenComment);
        return 1;
      }
      int n = ScanSpanUntil(p, end, '\\', '{', '}');
      emit(m, n, TokenComment);
      return n;
    }
    const char *q = avail > 1 ? (const char *)memchr(p + 1, '\\', (size_t)(avail - 1)) : nullptr;
    int n = q ? (int)(q - p) : avail;
    emit(m, n, TokenComment);
    return n;
  }
  if (c == String) {
    if (avail == 0)
      return lineEnd(m, TokenStringConstant);
    if (ch == '"') {
      TclTk_CloseScope(m, Quote);
      m->condition = Arguments;
      emit(m, 1, TokenStringConstant);
      return 1;
    }
    int n = ch == '\\' ? (avail >= 2 ? 2 : 1) : ScanSpanUntil(p, end, '"', '\\');
    if (ch != '\\' && n < avail && p[n] == '"' && joinable(n + 1)) {
      TclTk_CloseScope(m, Quote); // with the closing quote
      m->condition = Arguments;
      n++;
    }
    emit(m, n, TokenStringConstant);
    return n;
  }
  if (avail == 0)
    return commandLineEnd(m);
  // Blanks and a comment at a command's start (none of the signs below is a
  // blank or a word's byte).
  if (c == CommandStart) {
    int b = blankSpan(p, end);
    if (p + b < end && p[b] == '#') {
      m->condition = Comment;
      commentBraces = 0;
      // with the comment's text up to a backslash, when no brace is open
      // (whose braces the comment's own would close)
      int n = b + 1;
      if (n < avail && !(p[n] == '\\' && n + 1 == avail && nl) && !hasBrace(m)) {
        const char *q = n + 1 < avail ? (const char *)memchr(p + n + 1, '\\', (size_t)(avail - n - 1)) : nullptr;
        int rest = q ? (int)(q - p) : avail;
        if (joinable(rest))
          n = rest;
      }
      emit(m, n, TokenComment);
      return n;
    }
    if (b > 0) {
      emit(m, b, TokenWhiteSpace);
      return b;
    }
  }
  if (ch == '"') {
    push(m, Quote);
    m->condition = String;
    // with the string's text up to a backslash or its end, and its closing
    // quote
    int n = 1;
    if (avail > 1 && p[1] != '\\') {
      int body = 1 + ScanSpanUntil(p + 1, end, '"', '\\');
      if (body < avail && p[body] == '"')
        body++;
      if (joinable(body)) {
        n = body;
        if (p[n - 1] == '"' && n > 1) {
          TclTk_CloseScope(m, Quote);
          m->condition = Arguments;
        }
      }
    }
    emit(m, n, TokenStringConstant);
    return n;
  }
  if (ch == '\\' && avail == 1 && nl) {
    if (topType(m) != Continued)
      push(m, Continued);
    emit(m, 1, TokenSpecialChars);
    return lineEnd(m, TokenText);
  }
  switch (ch) {
  case '{':
    m->condition = TclTk_IsParameterBrace(m) ? Arguments : CommandStart;
    push(m, Brace);
    emit(m, 1, TokenSpecialChars);
    return 1;
  case '}':
    TclTk_CloseScope(m, Brace);
    m->condition = Arguments;
    emit(m, 1, TokenSpecialChars);
    return 1;
  case '[':
    push(m, Bracket);
    m->condition = CommandStart;
    emit(m, 1, TokenSpecialChars);
    return 1;
  case ';':
    m->condition = CommandStart;
    emit(m, 1, TokenSpecialChars);
    return 1;
  default:
    break;
  }
  if (ch == ']' && c != CommandStart) {
    TclTk_CloseScope(m, Bracket);
    emit(m, 1, TokenSpecialChars);
    return 1;
  }
  switch (c) {
  case CommandStart:
    if (avail >= 5 && !memcmp(p, "proc", 4) && ScanIsBlank(p[4])) {
      int n = 4 + ScanSpan(p + 4, end, ScanIsBlank);
      setCommandWord(m, p, end, 4);
      m->condition = ProcName;
      emit(m, n, TokenReservedWord);
      return n;
    }
    if (ch == '\\' && avail >= 2) {
      setCommandWord(m, p, end, 2);
      m->condition = CommandWord;
      emit(m, 2, TokenReservedWord);
      return 2;
    }
    if (isWordChar(ch) || ch == ']') {
      int n = 1 + ScanSpan(p + 1, end, isWordOrDigit); // the whole word
      if (!joinable(n))
        n = 1;
      setCommandWord(m, p, end, n);
      m->condition = CommandWord;
      emit(m, n, TokenReservedWord);
      return n;
    }
    if (ScanIsDigit(ch)) {
      m->condition = Arguments;
      emit(m, 1, TokenText);
      return 1;
    }
    break;
  case ProcName: {
    // the name is the whole word, as Tcl reads it ("select.choose", "IsOK?")
    int n = ScanIsAlpha(ch) || ch == ':'
              ? ScanSpan(p, end, [](int x) { return !ScanIsBlank(x) && !ScanInSet<"{}[];\"$\\">(x); })
              : 0;
    if (n > 0) {
      m->condition = Arguments;
      openProcedure(m, p, n);
      emit(m, n, TokenText);
      return n;
    }
    if (!isSpecial(ch) && !ScanIsDigit(ch)) {
      m->condition = Arguments;
      emit(m, 1, TokenText);
      return 1;
    }
    break;
  }
  case Arguments:
    if (ch == '\\' && avail >= 2) {
      emit(m, 2, TokenSpecialChars);
      return 2;
    }
    if (isSpecial(ch)) {
      emit(m, 1, TokenSpecialChars);
      return 1;
    }
    emit(m, 1, TokenText); // (words and blanks are taken above)
    return 1;
  case CommandWord:
    // an escaped byte is part of the word: an escaped brace opens nothing
    if (ch == '\\' && avail >= 2) {
      appendCommandWord(m, p, 2);
      emit(m, 2, TokenReservedWord);
      return 2;
    }
    break;
  default:
    break;
  }
  if (isSpecial(ch)) {
    m->condition = Arguments;
    emit(m, 1, TokenSpecialChars);
    return 1;
  }
  if (ScanIsDigit(ch)) {
    m->condition = Arguments;
    emit(m, 1, TokenText);
    return 1;
  }
  emit(m, 1, TokenText);
  return 1;
}

int TclTk_Lex(LangModule *m)
{
  return ScanLine(m, [](LangModule *mod, const char *p, const char *end, bool nl) { return token(mod, p, end, nl); });
}

// A comment continued from the line above counts its braces afresh; the
// level count starts from the stack at a pass's first line.
void tclBeginLine(LangModule *m)
{
  commentBraces = 0;
  lineColumn = 0;
  // the lines change the state stored with the line being scanned through
  // LangAppendToPrevious alone (a procedure's head)
  m->shareEarly = 1;
  if (nestingPass != m->pass) {
    nestingPass = m->pass;
    liveNesting = nestingOf(m->stack, m->depth);
  }
  lineNesting = liveNesting;
}

// Procedures whose braces never close end at the last line; when the
// editor stops early the lines below keep the end an earlier scan set.
void tclCloseScan(LangModule *m)
{
  for (int i = 0; i < m->depth && !m->stoppedEarly; i++)
    if (m->stack[i].type == ProcScope)
      SetFunctionRange(m->stack[i].function, 0, m->lineNo - 1);
  m->depth = 0;
}

// Line information names the procedure the line belongs to.
LANG_SLOT_PROCEDURES(TclTk, tcl, tclHooks)
[[maybe_unused]] const void *const tclNoNavigation = (const void *)TclTk_FuncListNavigate; // no list navigation

char *tclLineInfo(void *state, int *start, int *end, int *type)
{
  static char empty[1];
  const ParserState *s = (const ParserState *)state;
  int i = s ? procIndex(s->entries, s->depth) : -1;
  if (i < 0 || !s->entries[i].function) {
    empty[0] = '\0';
    return empty;
  }
  FunctionRec *f = s->entries[i].function;
  *start = f->start;
  *end = f->end;
  *type = FunctionTypeProcedure;
  if (!f->name) {
    empty[0] = '\0';
    return empty;
  }
  return f->name;
}

[[maybe_unused]] const void *const tclTemplateLineInfo = (const void *)TclTk_LineInfo; // replaced by tclLineInfo

} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription TclTk_parser_description;
const ParserDescription TclTk_parser_description = {
  "tcltk",
  "Tcl/Tk",
  TclTk_InitParser,
  TclTk_DestroyParser,
  &TclTkFeatures,
  tclLineInfo,
  TclTk_FreeState,
  TclTk_CompareState,
  TclTk_NoOp,
  nullptr,
  TclTk_Outlining,
  TclTk_SwitchParser,
};
}
