// Makefile: scanner, target records.  A line state names the target whose
// commands the line belongs to; there is no scope stack.
#include "services.h"
#include "template.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

extern "C" {
void NewTarget(void);
void StopTarget(void);
}

namespace {

enum {
  TopCond = 0,     // start of a line, prerequisites
  NameCond = 1,    // after a target or variable name
  CommandCond = 2, // a line that began with a tab
  ValueCond = 3,   // a variable's value
  DqCond = 4,      // "..." in a command
  SqCond = 5,      // '...' in a command
  ContCond = 6     // a line that continues the one above outside commands
};

// The state stored with a line: the start condition of the line and the
// target it belongs to.  It begins as a ParserState without scopes, so that
// whatever reads the common part of a state reads it right.
struct MakefileState {
  ParserState base;
  FunctionRec *target; // holds one reference
};

LangModule mk;
MakefileState *cur;       // the state being built for the next line
MakefileState *prev;      // the state stored with the line being scanned
FunctionRec *target;      // the target in force
int commandLine;          // the line began with a tab
int continued;            // the line ends in a backslash
const char *tokenText;    // the token a target procedure works on
int tokenLength;
int passSerial;

const char *const shellWords[] = {
  "alias",   "bg",      "bind",     "break",   "builtin", "case",   "cd",     "command",
  "continue", "declare", "dirs",    "do",      "done",    "echo",   "elif",   "else",
  "enable",  "esac",    "eval",     "exec",    "exit",    "export", "fc",     "fg",
  "fi",      "for",     "getopts",  "hash",    "help",    "history", "if",    "in",
  "jobs",    "kill",    "let",      "local",   "logout",  "popd",   "pushd",  "pwd",
  "read",    "readonly", "return",  "select",  "set",     "shift",  "source", "suspend",
  "test",    "then",    "times",    "trap",    "type",    "typeset", "ulimit", "umask",
  "unalias", "unset",   "until",    "wait",    "while"};

bool isShellWord(const char *p, int n)
{
  char low[16];
  if (n >= (int)sizeof low)
    return false;
  for (int i = 0; i < n; i++)
    low[i] = (p[i] >= 'A' && p[i] <= 'Z') ? (char)(p[i] - 'A' + 'a') : p[i];
  return ScanFindWord(shellWords, (int)(sizeof shellWords / sizeof *shellWords), low, n) >= 0;
}

MakefileState *newState(void)
{
  MakefileState *s = (MakefileState *)calloc(1, sizeof(MakefileState));
  if (!s)
    abort();
  s->base.refs = 1;
  return s;
}

// Drops a state's target reference; the record goes at 0 unless this pass
// opened it (the sweep at the end of the pass sees to those).
void releaseTarget(MakefileState *s)
{
  FunctionRec *t = s->target;
  s->target = nullptr;
  if (t && DecrementFunctionCounter(t) <= 0 && t->pass != mk.pass)
    FreeFunction(&mk.heap, t);
}

// The target of the line's stored state loses its reference and ends at the
// line before (a target procedure's close: the record is not freed).
void closeStoredTarget(void)
{
  FunctionRec *t = prev->target;
  prev->target = nullptr;
  DecrementFunctionCounter(t);
  SetFunctionRange(t, 0, mk.lineNo - 1);
}

bool isWordChar(int c)
{
  return ScanIsAlnum(c) || c == '-' || c == '.' || c == '/';
}

bool isTopSpecial(int c)
{
  return c && strchr("$(),:>%*?&;<[]^|{}@\\", c) != nullptr;
}

bool isNameChar(int c)
{
  return c != '\t' && c != '\n' && c != '"' && c != '#' && c != '\'' && c != ':' && c != '=' &&
         c != '\\' && c != '`';
}

bool isVariableChar(int c)
{
  return ScanIsAlnum(c) || c == '-';
}

int emitToken(int length, int cls)
{
  LangEmit(&mk, length, cls);
  return length;
}

// A backslash with only blanks after it ends a continued line (the newline
// is scanned as usual); 0 when p does not start one.
int continuation(const char *p, const char *end, bool nl)
{
  if (p[0] != '\\' || !nl)
    return 0;
  int b = ScanSpan(p + 1, end, ScanIsBlank);
  if (p + 1 + b != end)
    return 0;
  if (!commandLine)
    mk.lineIndent = 1;
  continued = 1;
  return emitToken(1 + b, TokenSpecialChars);
}

// Length of an assignment operator at p ("=", ":=", "::=", ":::=", "?=",
// "+=", "!="), 0 when there is none.
int assignmentOperator(const char *p, const char *end)
{
  int n = p < end && strchr("?+!", *p) ? 1 : ScanSpan(p, end, [](int c) { return c == ':'; });
  if (n > 3 || p + n >= end || p[n] != '=')
    return 0;
  return n + 1;
}

int restOfLineComment(const char *p, const char *end)
{
  // to the line's end, over every piece of it (a backslash ending a long
  // comment continues nothing, as on a short one)
  LangRestIsComment(&mk, TokenComment, [](LangModule *, int n, int cls) { emitToken(n, cls); });
  return emitToken((int)(end - p), TokenComment);
}

int stringToken(const char *p, const char *end, bool nl)
{
  const char q = mk.condition == DqCond ? '"' : '\'';
  const int avail = (int)(end - p);
  if (p[0] == q) {
    mk.condition = CommandCond;
    return emitToken(1, TokenStringConstant);
  }
  if (p[0] == '\\' && avail == 1 && nl) {
    // the string goes on in the next line
    emitToken(1, TokenSpecialChars);
    LangEndLine(&mk, TokenStringConstant, mk.lineIndent);
    return -1; // the line has ended
  }
  if (q == '"' && p[0] == '\\')
    return emitToken(avail >= 2 && p[1] == '"' ? 2 : 1, TokenStringConstant);
  int n = ScanSpan(p, end, [q](int c) { return c != q && c != '\\'; });
  return emitToken(n > 0 ? n : 1, TokenStringConstant);
}

int commandToken(const char *p, const char *end, bool nl)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  if (c == '#')
    return restOfLineComment(p, end);
  if (c == '"' || c == '\'') {
    mk.condition = c == '"' ? DqCond : SqCond;
    return emitToken(1, TokenStringConstant);
  }
  if (c >= '0' && c <= '2' && avail >= 2 && p[1] == '>')
    return emitToken(2, TokenSpecialChars);
  if (int n = continuation(p, end, nl))
    return n;
  if (c == ',' || c == '=' || c == '`' || isTopSpecial(c))
    return emitToken(1, TokenSpecialChars);
  if (ScanIsAlpha(c)) {
    int n = ScanSpan(p, end, isWordChar);
    return emitToken(n, isShellWord(p, n) ? TokenReservedWord : TokenText);
  }
  return emitToken(1, TokenText);
}

int topToken(const char *p, const char *end, bool nl)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  if (mk.bol) {
    if (c == '#' && avail == 15 && nl && !strncasecmp(p, "# DO NOT DELETE", 15)) {
      StopTarget();
      return emitToken(15, TokenComment);
    }
    if (c == '\t') {
      int n = ScanSpan(p, end, [](int ch) { return ch == '\t'; });
      if (n < avail && p[n] == '-')
        n++;
      commandLine = 1;
      mk.condition = CommandCond;
      return emitToken(n, TokenSpecialChars);
    }
    // a variable: "X = v", "X := v", "X ::= v", "X += v" ...
    if (ScanIsAlpha(c)) {
      int v = ScanSpan(p, end, isVariableChar);
      int b = ScanSpan(p + v, end, ScanIsBlank);
      if (assignmentOperator(p + v + b, end)) {
        StopTarget();
        mk.condition = NameCond;
        return emitToken(v + b, TokenText);
      }
    }
    int n = ScanSpan(p, end, isNameChar);
    if (n > 0 && n < avail && p[n] == ':') {
      tokenText = p;
      tokenLength = n;
      NewTarget();
      mk.condition = NameCond;
      return emitToken(n, TokenPreprocessor);
    }
  }
  if (c == '#')
    return restOfLineComment(p, end);
  if (int n = continuation(p, end, nl))
    return n;
  if (isWordChar(c))
    return emitToken(ScanSpan(p, end, isWordChar), TokenText);
  if (isTopSpecial(c))
    return emitToken(1, TokenSpecialChars);
  return emitToken(1, TokenText);
}

int nameToken(const char *p, const char *end)
{
  if (int n = assignmentOperator(p, end)) {
    mk.condition = ValueCond;
    return emitToken(n, TokenSpecialChars);
  }
  switch (p[0]) {
  case '#':
    return restOfLineComment(p, end);
  case ':':
    mk.condition = TopCond;
    return emitToken(1, TokenSpecialChars);
  case '=':
    mk.condition = ValueCond;
    return emitToken(1, TokenSpecialChars);
  default:
    return emitToken(1, TokenText);
  }
}

bool isValueSpecial(int c)
{
  return c && strchr("$()%*?{}", c) != nullptr;
}

int valueToken(const char *p, const char *end, bool nl)
{
  if (int n = continuation(p, end, nl))
    return n;
  if (isValueSpecial((unsigned char)p[0]))
    return emitToken(1, TokenSpecialChars);
  int n = ScanSpan(p, end, [](int c) { return !isValueSpecial(c) && c != '\\'; });
  return emitToken(n > 0 ? n : 1, TokenText);
}

int Makefile_Lex(void)
{
  return LangScanLine(
    &mk,
    [](const char *p, const char *end, bool nl) {
      switch (mk.condition) {
      case DqCond:
      case SqCond:
        return stringToken(p, end, nl);
      case CommandCond:
        return commandToken(p, end, nl);
      case NameCond:
        return nameToken(p, end);
      case ValueCond:
        return valueToken(p, end, nl);
      default:
        if (mk.condition == ContCond)
          mk.bol = 0; // no target or variable begins here
        mk.condition = TopCond;
        return topToken(p, end, nl);
      }
    },
    [] {
      int endClass = TokenText;
      if (mk.condition == DqCond || mk.condition == SqCond)
        endClass = TokenStringConstant; // an unclosed string ends here
      // a continued command or value goes on; other lines go on without
      // the rules of a line start
      if (!continued)
        mk.condition = TopCond;
      else if (mk.condition != CommandCond && mk.condition != ValueCond)
        mk.condition = ContCond;
      LangEndLine(&mk, endClass, mk.lineIndent);
      return 1;
    });
}

// At the end of a pass: frees the records that no stored state names,
// except a target on line 1 (line 1 has no state to name it) that this pass
// opened or, when the pass did not scan line 1, that an earlier one did.
void sweepRecords(bool scannedLine1)
{
  FunctionRec *r = mk.heap.usedList;
  while (r) {
    FunctionRec *next = r->next;
    if (r->refs <= 0 && !(r->start == 1 && (r->pass == mk.pass || !scannedLine1)))
      FreeFunction(&mk.heap, r);
    r = next;
  }
}

void Makefile_Outlining(ParserReadProc read, ParserEmitProc emit, ParserLineProc lineProc,
                        void *client, int, int, void *startState, int lineNo)
{
  mk.read = read;
  mk.emit = emit;
  mk.lineProc = lineProc;
  mk.client = client;
  ScanReset(&mk.input);
  if (++passSerial <= 0)
    passSerial = 1;
  mk.pass = passSerial;
  mk.lineNo = lineNo;
  cur = newState();
  prev = startState ? (MakefileState *)startState : cur;
  int stoppedEarly = 0;

  for (;;) {
    mk.condition = prev->base.startCondition;
    commandLine = 0;
    continued = 0;
    mk.lineIndent = 0;
    mk.bol = 1;
    // a target whose line was removed names no line any more
    target = prev->target && prev->target->start > 0 ? prev->target : nullptr;
    if (!Makefile_Lex())
      break;
    mk.lineNo++;
    cur->base.startCondition = mk.condition;
    cur->target = target;
    if (target)
      IncrementFunctionCounter(target);
    prev = cur;
    int inserted = 0;
    void *r = lineProc(client, cur, &inserted);
    if (r == PARSER_LINE_STOP) {
      stoppedEarly = inserted == 1;
      break;
    }
    if (r) {
      cur = (MakefileState *)r;
      releaseTarget(cur);
      cur->base.startCondition = 0;
    } else {
      if (inserted)
        CorrectFunctionRange(&mk.heap, mk.lineNo, +1);
      cur = newState();
    }
  }

  // At the end of the text the target in force ends at the last line.
  if (!stoppedEarly && target)
    SetFunctionRange(target, 0, mk.lineNo - 1);
  // the state nobody took (refused, or never filled when the reader ended)
  if (cur->target)
    DecrementFunctionCounter(cur->target);
  free(cur);
  cur = prev = nullptr;
  target = nullptr;
  sweepRecords(lineNo == 1);
  mk.pass = 0;
}

int Makefile_CompareState(void *state)
{
  const MakefileState *s = (const MakefileState *)state;
  if (!s)
    return 1;
  return s->base.startCondition == mk.condition && s->target == target;
}

void Makefile_FreeState(void *state, int line)
{
  MakefileState *s = (MakefileState *)state;
  if (!s)
    return;
  if (line > 0) {
    // the target of the removed line goes with it
    for (FunctionRec *r = mk.heap.usedList, *next; r; r = next) {
      next = r->next;
      if (r->start == line) {
        r->start = r->end = 0;
        if (r->refs <= 0)
          FreeFunction(&mk.heap, r);
      }
    }
    releaseTarget(s);
  }
  free(s);
  if (line > 0)
    CorrectFunctionRange(&mk.heap, line, -1);
}

char *Makefile_LineInfo(void *state, int *start, int *end, int *type)
{
  static char empty[1];
  const MakefileState *s = (const MakefileState *)state;
  if (!s || !s->target || !s->target->name)
    return empty;
  *start = s->target->start;
  *end = s->target->end;
  *type = s->target->type;
  return s->target->name;
}

void *Makefile_InitParser(char *p) { return LangInitParser(&mk, p); }
void Makefile_DestroyParser(void *c) { LangDestroyParser(&mk, c); }
void Makefile_SwitchParser(int mode, void *c) { LangSwitchParser(&mk, mode, c); }
void Makefile_NoOp(void) {}


} // namespace

extern "C" {

// Opens the target whose name is the token before the colon, on the
// current line.
BREV_EXPORT void NewTarget(void)
{
  char name[4096];
  int n = tokenLength < (int)sizeof name - 1 ? tokenLength : (int)sizeof name - 1;
  memcpy(name, tokenText, (size_t)n);
  name[n] = '\0';
  FunctionRec *rec = LangOpenFunction(&mk, mk.lineNo);
  target = rec;
  rec->type = name[0] == '.' ? FunctionTypePackage : FunctionTypeFunction;
  SetFunctionRange(rec, mk.lineNo, 0);
  SetFunctionName(rec, name);
  if (mk.lineNo > 1 && prev != cur && prev->target != rec) {
    if (prev->target)
      closeStoredTarget();
    prev->target = rec;
    IncrementFunctionCounter(rec);
  }
  if (!commandLine)
    mk.lineIndent = 1;
}

// Ends the target in force at the line before the current one.
BREV_EXPORT void StopTarget(void)
{
  if (mk.lineNo > 1 && prev != cur && prev->target)
    closeStoredTarget();
  target = nullptr;
}

BREV_EXPORT extern const ParserDescription Makefile_parser_description;
const ParserDescription Makefile_parser_description = {
  "makefile",
  "Makefile",
  Makefile_InitParser,
  Makefile_DestroyParser,
  LangFeaturesFor("makefile"),
  Makefile_LineInfo,
  Makefile_FreeState,
  Makefile_CompareState,
  Makefile_NoOp,
  nullptr,
  Makefile_Outlining,
  Makefile_SwitchParser,
};
}
