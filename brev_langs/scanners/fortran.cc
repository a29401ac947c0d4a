// Fortran in fixed form: comment letters in the first column, continuation
// marks, Hollerith constants, and a record per program unit (function,
// subroutine, program, block data) and per entry point.  No scope stack: a
// line state names the unit in force as the first entry of its scope array
// (its type the unit's kind), and the last entry point of the unit passed
// so far as the second.
#include "fortran_tokens.h"
#include "services.h"

#include <string.h>

namespace {

enum {
  StatementCond = FortranStatementCond,
  HollerithCond = FortranHollerithCond,
  DoubleCond = FortranDoubleCond,
  SingleCond = FortranSingleCond,
  DeclCond = FortranDeclCond,
  NameCond = FortranUnitNameCond, // after FUNCTION or SUBROUTINE
  MarkCond = FortranMarkCond      // blanks before a continuation or preprocessor mark
};

enum {
  FunctionEntry = FunctionTypeFunction,
  SubroutineEntry = FunctionTypeSubroutine,
  ProgramEntry = FunctionTypeProgram,
  BlockDataEntry = FunctionTypeModule, // named "Block Data" in this language's types
  EntryPoint = FunctionTypeEntry,
  UnitEntries = FunctionEntry | SubroutineEntry | ProgramEntry | BlockDataEntry | EntryPoint
};
enum { AssignWaits = 256, UseWaits = 512, DepthMax = 1 << 20 };

enum Action {
  Decl,      // declaration keyword: declaration condition, class 2 at depth 0
  Reserved,  // class 2 at depth 0
  Closing,   // at depth 0: the function in force ends on the line before, class 2
  EndUnit,   // at depth 0: the function in force ends on this line, class 2
  Assign,
  To,
  Use,
  Only,
};

struct Keyword {
  const char *phrase; // lower case; blank: optional blanks, "_": at least one
  int rule;
  Action action;
};

const Keyword keywords[] = {
  {"double precision", 29, Decl}, {"implicit", 29, Decl},     {"implicit_none", 29, Decl},
  {"logical", 29, Decl},          {"character", 29, Decl},    {"complex", 29, Decl},
  {"double complex", 29, Decl},   {"recursive", 29, Decl},    {"equivalence", 29, Decl},
  {"parameter", 29, Decl},        {"intent", 29, Decl},       {"integer", 29, Decl},
  {"private", 29, Decl},          {"pointer", 29, Decl},      {"real", 29, Decl},
  {"byte", 29, Decl},             {"public", 29, Decl},       {"external", 29, Decl},
  {"allocatable", 29, Decl},      {"dimension", 29, Decl},    {"common", 29, Decl},
  {"intrinsic", 29, Decl},        {"pure", 29, Decl},         {"sequence", 29, Decl},
  {"optional", 29, Decl},         {"accept", 29, Decl},       {"allocate", 29, Decl},
  {"deallocate", 29, Decl},       {"decode", 29, Decl},       {"encode", 29, Decl},
  {"namelist", 29, Decl},         {"options", 29, Decl},      {"record", 29, Decl},
  {"redimension", 29, Decl},      {"volatile", 29, Decl},     {"target", 29, Decl},
  {"module", 67, Closing},        {"program", 67, Closing},
  {"select case", 68, Reserved},  {"forall", 68, Reserved},   {"structure", 68, Reserved},
  {"union", 68, Reserved},        {"map", 68, Reserved},      {"type", 68, Reserved},
  {"do", 68, Reserved},           {"where", 68, Reserved},    {"then", 68, Reserved},
  {"interface", 68, Reserved},
  {"end module", 78, EndUnit},    {"end program", 78, EndUnit},
  {"end function", 79, EndUnit},  {"end interface", 79, Reserved},
  {"end subroutine", 79, EndUnit}, {"end block data", 79, EndUnit},
  {"else if", 80, Reserved},      {"end do", 80, Reserved},   {"end file", 80, Reserved},
  {"end forall", 80, Reserved},   {"end if", 80, Reserved},   {"end map", 80, Reserved},
  {"end select", 80, Reserved},   {"end structure", 80, Reserved},
  {"end type", 80, Reserved},     {"end union", 80, Reserved}, {"end where", 80, Reserved},
  {"end", 80, EndUnit},           {"case", 80, Reserved},     {"case default", 80, Reserved},
  {"else", 80, Reserved},         {"else where", 80, Reserved}, {"contains", 80, Reserved},
  {"if", 80, Reserved},
  {"assign", 87, Assign},         {"to", 88, To},             {"use", 89, Use},
  {"only", 90, Only},
  {"array", 97, Reserved},        {"extrinsic", 97, Reserved}, {"nullify", 97, Reserved},
  {"function", 97, Reserved},     {"subroutine", 97, Reserved}, {"backspace", 97, Reserved},
  {"block data", 97, Reserved},   {"continue", 97, Reserved}, {"call", 97, Reserved},
  {"close", 97, Reserved},        {"cycle", 97, Reserved},    {"data", 97, Reserved},
  {"exit", 97, Reserved},         {"entry", 97, Reserved},    {"format", 97, Reserved},
  {"go to", 97, Reserved},        {"inquire", 97, Reserved},  {"include", 97, Reserved},
  {"open", 97, Reserved},         {"pause", 97, Reserved},    {"print", 97, Reserved},
  {"return", 97, Reserved},       {"read", 97, Reserved},     {"rewind", 97, Reserved},
  {"save", 97, Reserved},         {"stop", 97, Reserved},     {"write", 97, Reserved},
};

const char *const directives[] = {"$doacross", "pgi$", "$omp", "hpf$"};
const char *const percentWords[] = {"%list", "%nolist", "%eject", "%loc", "%ref", "%val"};

int Fortran_Lex(LangModule *m);
void fortranBeginLine(LangModule *m);
void fortranCloseScan(LangModule *m);

const LangHooks fortranHooks = {
  UnitEntries,
  2, // the unit in force and its last entry point
  StatementCond,
  Fortran_Lex,
  fortranBeginLine,
  fortranCloseScan,
  1, // exact compare: depth, start condition, type and function
  0,
  0,
};

LangModule fx;
int depth;             // parentheses of the statement, or a waiting ASSIGN or USE
int previousDepth;     // at the end of the line before
int previousCondition; // start condition at the end of the line before
int hollerith;
int pendingType;       // set by FUNCTION or SUBROUTINE

void emit(LangModule *m, int length, int cls)
{
  LangEmit(m, length, cls);
}

// The unit in force and its entry point end on line `last`; none is in
// force after it.
void closeFunction(LangModule *m, int last)
{
  for (int i = 0; i < m->depth; i++)
    if (m->stack[i].function)
      SetFunctionRange(m->stack[i].function, 0, last);
  m->depth = 0;
  m->current = nullptr;
}

// Makes `f` entry `i` (0 the unit, 1 its entry point) of the state stored
// with this line, which keeps i entries before it.
void nameInLineState(LangModule *m, int i, int type, FunctionRec *f)
{
  ParserState *p = m->prev;
  if (!p || p == m->cur || m->lineNo <= 1 || p->depth < i)
    return;
  if (p->depth == i + 1 && p->entries[i].function == f && p->entries[i].type == type)
    return;
  LangOwnEntries(p, i + 1);
  for (int k = i; k < p->depth; k++)
    LangReleaseFunction(m, p->entries[k].function); // kept in the heap; swept when unnamed
  p->entries[i].value = 0;
  p->entries[i].type = type;
  p->entries[i].function = f;
  p->depth = i + 1;
  IncrementFunctionCounter(f);
}

// Rule 66: the name after FUNCTION, SUBROUTINE, PROGRAM, BLOCK DATA or
// ENTRY.  An entry point is listed beside the unit it belongs to (none
// outside a unit); an earlier entry point of the unit ends on the line
// before.
void newFunction(LangModule *m, const char *p, int len)
{
  static int lastLine, lastPass; // a line holds one record: the first named on it
  char name[256];
  if ((pendingType == EntryPoint && !m->current) || (lastLine == m->lineNo && lastPass == m->pass))
    return;
  lastLine = m->lineNo;
  lastPass = m->pass;
  FunctionRec *f = LangBeginFunction(m);
  if (pendingType == EntryPoint) {
    if (m->depth > 1 && m->stack[1].function != f)
      SetFunctionRange(m->stack[1].function, 0, m->lineNo - 1);
  } else if (m->current && m->current != f) {
    closeFunction(m, m->lineNo - 1);
  }
  SetFunctionRange(f, m->lineNo, 0);
  SetFunctionName(f, LangCopyName(name, sizeof name, p, len));
  int i = pendingType == EntryPoint ? 1 : 0;
  nameInLineState(m, i, pendingType, f);
  m->depth = i;
  LangPush(m, 0, pendingType, f);
  if (i == 0)
    m->current = f;
}

void continuation(LangModule *m)
{
  m->condition = previousCondition;
  depth = previousDepth;
  emit(m, 1, TokenSpecialChars);
}

int endLine(LangModule *m)
{
  if (m->condition == HollerithCond)
    m->condition = StatementCond;
  m->cur->moduleWord = depth;
  LangEndLine(m, TokenText, 0);
  return -1;
}

int keywordAction(LangModule *m, const Keyword &k, int len)
{
  int cls = depth == 0 ? TokenReservedWord : TokenText;
  switch (k.action) {
  case Decl:
    m->condition = DeclCond;
    break;
  case Reserved:
    break;
  case Closing:
  case EndUnit:
    if (depth == 0)
      closeFunction(m, k.action == EndUnit ? m->lineNo : m->lineNo - 1);
    break;
  case Assign:
  case Use:
    if (depth == 0)
      depth = k.action == Assign ? AssignWaits : UseWaits;
    break;
  case To:
  case Only:
    cls = TokenText;
    if (depth == (k.action == To ? AssignWaits : UseWaits)) {
      depth = 0;
      cls = TokenReservedWord;
    }
    break;
  }
  emit(m, len, cls);
  return len;
}

// The longest of the rules that begin with a letter (the earlier on a tie).
int wordToken(LangModule *m, const char *p, const char *end, bool decl)
{
  const int avail = (int)(end - p);
  const int w = ScanSpan(p, end, FortranNameChar);
  FortranLongestRule<Keyword> r(w, 131);
  auto offer = [&r](int eff, int rule, int take, const Keyword *k) { r.offer(eff, rule, take, k); };
  if (!decl) {
    if (int n = FortranAssignment(p, w, end))
      offer(n, 27, w, nullptr);
    if (int n = LangMatchWords(p, end, "type")) {
      int t = ScanSpan(p + n, end, FortranBlank);
      if (n + t < avail && p[n + t] == ',')
        offer(n + t + 1, 28, n, nullptr);
      if (n + t < avail && p[n + t] == '(')
        offer(n + t + 1, 63, n, nullptr);
    }
  }
  static const struct {
    const char *word;
    int type;
  } unitWords[] = {{"function", FunctionEntry}, {"subroutine", SubroutineEntry}, {"program", ProgramEntry},
                   {"block data", BlockDataEntry}, {"entry", EntryPoint}};
  int unitType = 0;
  for (const auto &u : unitWords) {
    int n = LangMatchWords(p, end, u.word);
    int b = n ? ScanSpan(p + n, end, FortranBlank) : 0;
    // (block data's name may follow without blanks: "BLOCKDATAINIT")
    if (n > 0 && (b > 0 || u.type == BlockDataEntry) && n + b < avail && FortranLetter((unsigned char)p[n + b]) &&
        (n + b + 1 > r.best || (n + b + 1 == r.best && 64 < r.rule))) {
      unitType = u.type;
      offer(n + b + 1, 64, n, nullptr);
    }
  }
  for (const Keyword &k : keywords) {
    if (decl && k.action != Decl)
      continue;
    if (int n = LangMatchWords(p, end, k.phrase))
      offer(n, k.rule, n, &k);
  }
  switch (r.rule) {
  case 27:
  case 63:
    emit(m, r.consumed, TokenText);
    return r.consumed;
  case 28:
    m->condition = DeclCond;
    emit(m, r.consumed, TokenText);
    return r.consumed;
  case 64:
    if (depth == 0) {
      pendingType = unitType;
      m->condition = NameCond;
      emit(m, r.consumed, TokenReservedWord);
    } else {
      emit(m, r.consumed, TokenText);
    }
    return r.consumed;
  case 131:
    emit(m, w, is_user_keyword(&m->heap, p, w) ? TokenReservedWord : TokenText);
    return w;
  default:
    return keywordAction(m, *r.kw, r.consumed);
  }
}

// Rules that hold only from the first column of a statement line.
int firstColumnToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  if (c == '#') {
    emit(m, avail, TokenPreprocessor);
    return avail;
  }
  if ((c == 'c' || c == 'C' || c == '*' || c == '!') &&
      FortranDirective(p, end, directives, (int)(sizeof directives / sizeof *directives))) {
    emit(m, avail, TokenPreprocessor);
    return avail;
  }
  if (c == 'c' || c == 'C') {
    if (avail == 1 || !FortranLetter((unsigned char)p[1]) || p[1] == 'c' || p[1] == 'C') {
      emit(m, avail, TokenComment);
      LangRestIsComment(m, TokenComment, emit); // to the line's end, over every piece of it
      return avail;
    }
  }
  if (c == '*') {
    emit(m, avail, TokenComment);
    LangRestIsComment(m, TokenComment, emit);
    return avail;
  }
  int b = ScanSpan(p, end, FortranBlank);
  if (b > 0 && b < avail && (p[b] == '&' || p[b] == '+' || p[b] == '#')) {
    m->condition = MarkCond;
    emit(m, b, TokenWhiteSpace);
    return b;
  }
  if (FortranContinuationMark(p, end)) {
    continuation(m);
    return 1;
  }
  return 0;
}

int statementToken(LangModule *m, const char *p, const char *end, bool decl)
{
  if (int n = FortranStatementToken(
        m, p, end, decl, percentWords, (int)(sizeof percentWords / sizeof *percentWords), &hollerith,
        [m](int length, int cls) { emit(m, length, cls); }, [&] { return wordToken(m, p, end, decl); },
        [] {}, emit))
    return n;
  const int c = (unsigned char)p[0];
  if (c == '(') {
    if (depth < DepthMax)
      depth++;
  } else if (c == ')') {
    if (depth > 0)
      depth--;
  } else if (!(c && strchr("$%,-.:=/;<>?&*+", c))) {
    emit(m, 1, TokenText);
    return 1;
  }
  emit(m, 1, TokenSpecialChars);
  return 1;
}

// The token after the blanks of the mark condition.
int afterMark(LangModule *m, const char *p, const char *end)
{
  if (p[0] == '#') {
    m->condition = StatementCond;
    emit(m, (int)(end - p), TokenPreprocessor);
    return (int)(end - p);
  }
  if (p[0] == '&' || p[0] == '+') {
    continuation(m);
    return 1;
  }
  emit(m, 1, TokenText);
  return 1;
}

int token(LangModule *m, const char *p, const char *end)
{
  return FortranToken(m, p, end, &hollerith,
                      FortranTokenRules{[m](int length, int cls) { emit(m, length, cls); }, [] {}, TokenText,
                                        [m, p](int length) { newFunction(m, p, length); },
                                        [m, p, end] { return afterMark(m, p, end); },
                                        [m, p, end] { return firstColumnToken(m, p, end); },
                                        [m, p, end](bool decl) { return statementToken(m, p, end, decl); }});
}

int Fortran_Lex(LangModule *m) { return FortranScanLine(m, token, endLine); }

void fortranBeginLine(LangModule *m)
{
  previousCondition = m->cur->startCondition;
  previousDepth = m->cur->moduleWord;
  depth = 0;
  hollerith = 0;
  m->condition = StatementCond;
}

// At the end of the text the function in force ends at the last line.
void fortranCloseScan(LangModule *m)
{
  if (!m->stoppedEarly)
    for (int i = 0; i < m->depth; i++)
      if (m->stack[i].function)
        m->stack[i].function->end = m->lineNo - 1;
}

LANG_COMMON_SLOTS(Fortran, fx, fortranHooks)
int Fortran_CompareState(void *s) { return LangCompareState(LANG_BIND(fx, fortranHooks), s); }

// The function the state names, with the type the state gives it.
char *Fortran_LineInfo(void *state, int *start, int *end, int *type)
{
  static char empty[1];
  const ParserState *s = (const ParserState *)state;
  if (!s || s->depth < 1 || !s->entries[0].function || !s->entries[0].function->name) {
    empty[0] = '\0';
    return empty;
  }
  const FunctionRec *f = s->entries[0].function;
  *start = f->start;
  *end = f->end;
  *type = s->entries[0].type;
  return f->name;
}

} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Fortran_parser_description;
const ParserDescription Fortran_parser_description = {
  "fortran",
  "Fortran Fixed Form",
  Fortran_InitParser,
  Fortran_DestroyParser,
  LangFeaturesFor("fortran"),
  Fortran_LineInfo,
  Fortran_FreeState,
  Fortran_CompareState,
  Fortran_NoOp,
  nullptr,
  Fortran_Outlining,
  Fortran_SwitchParser,
};
}
