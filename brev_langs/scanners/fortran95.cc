// Fortran in free form: program units and block constructs on a scope
// stack, smart indentation levels, "&" continuation lines, Hollerith
// constants.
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
  UnitNameCond = FortranUnitNameCond,
  ContinueCond = FortranMarkCond
};

enum {
  ProgramScope = 1,
  ModuleScope = 2,
  SubroutineScope = 4,
  FunctionScope = 8,
  InterfaceScope = 16,
  StructureScope = 32,
  SelectScope = 64,
  IfScope = 128,
  DoScope = 256,
  BlockDataScope = 512,
  BareEnd = 1024,
  ForallScope = 2048,
  TypeScope = 4096,
  UnionScope = 8192,
  MapScope = 16384,
  WhereScope = 32768,
  UnitScopes = 0x1F
};

enum { StackRoom = 256, ParenMax = 0xFFFF };

// moduleWord: the paren word in the low 16 bits, the continuation mark above
enum { ParenBits = 0xFFFF, ContinuedBit = 1 << 16 };

// The scope stack of the closers: what each removes and where it stops.
struct Closer {
  int closer, closes, stopsAt, endsRecord;
};
const Closer closers[] = {
  {ProgramScope, ProgramScope, 0, 1},
  {ModuleScope, ModuleScope, ProgramScope, 1},
  {SubroutineScope, SubroutineScope, ProgramScope | ModuleScope, 1},
  {FunctionScope, FunctionScope, ProgramScope | ModuleScope, 1},
  {InterfaceScope, InterfaceScope, ProgramScope | ModuleScope, 0},
  {StructureScope, StructureScope, 0xFBDF, 0},
  {SelectScope, SelectScope, 0x899F, 0},
  {IfScope, IfScope, 0x895F, 0},
  {DoScope, DoScope, 0x88DF, 0},
  {BlockDataScope, BlockDataScope, 0xF9FF, 0},
  {BareEnd, UnitScopes, 0, 1},
  {ForallScope, ForallScope, 0x81DF, 0},
  {TypeScope, TypeScope, 0xEBFF, 0},
  {UnionScope, 0, 0xDBFF, 0},
  {MapScope, 0, 0xBBFF, 0},
  {WhereScope, WhereScope, 0x09DF, 0},
};

// What a keyword does (see wordToken).
enum Action {
  Decl,        // declaration keyword: class 2 at paren 0, declaration condition
  Interface,   // push an interface block
  Close,       // keyword rule: indent mark, close arg
  CloseMarked, // indent mark even inside parentheses, then close arg
  Contains,
  SelectCase,
  Case,
  Do,
  Then,
  Outdent,     // "else", "else where": outdent when the top is arg
  Push,        // keyword rule: push arg
  PushFirst,   // push arg only first on the line
  Alone,       // class 2 at paren 0, nothing else
  Assign,
  To,
  Use,
  Only,
  Statement,   // class 2 at paren 0
};

struct Keyword {
  const char *phrase;
  int rule;
  Action action;
  int arg;
};

// Phrases in lower case; a blank stands for optional blanks, "_" for at
// least one.
constexpr Keyword keywords[] = {
  {"double precision", 14, Decl, 0},   {"implicit_none", 14, Decl, 0},
  {"implicit", 14, Decl, 0},           {"logical", 14, Decl, 0},
  {"character", 14, Decl, 0},          {"complex", 14, Decl, 0},
  {"double complex", 14, Decl, 0},     {"recursive", 14, Decl, 0},
  {"equivalence", 14, Decl, 0},        {"parameter", 14, Decl, 0},
  {"intent", 14, Decl, 0},             {"integer", 14, Decl, 0},
  {"private", 14, Decl, 0},            {"pointer", 14, Decl, 0},
  {"real", 14, Decl, 0},               {"byte", 14, Decl, 0},
  {"public", 14, Decl, 0},             {"external", 14, Decl, 0},
  {"allocatable", 14, Decl, 0},        {"dimension", 14, Decl, 0},
  {"virtual", 14, Decl, 0},            {"common", 14, Decl, 0},
  {"intrinsic", 14, Decl, 0},          {"elemental", 14, Decl, 0},
  {"pure", 14, Decl, 0},               {"sequence", 14, Decl, 0},
  {"optional", 14, Decl, 0},           {"accept", 14, Decl, 0},
  {"allocate", 14, Decl, 0},           {"deallocate", 14, Decl, 0},
  {"decode", 14, Decl, 0},             {"encode", 14, Decl, 0},
  {"namelist", 14, Decl, 0},           {"options", 14, Decl, 0},
  {"record", 14, Decl, 0},             {"redimension", 14, Decl, 0},
  {"volatile", 14, Decl, 0},           {"target", 14, Decl, 0},
  {"interface", 16, Interface, 0},     {"interface assignment", 16, Interface, 0},
  {"interface operator", 16, Interface, 0},
  {"end function", 19, CloseMarked, FunctionScope},
  {"end interface", 19, CloseMarked, InterfaceScope},
  {"end module", 19, CloseMarked, ModuleScope},
  {"end program", 19, CloseMarked, ProgramScope},
  {"end subroutine", 19, CloseMarked, SubroutineScope},
  {"contains", 20, Contains, 0},
  {"select case", 21, SelectCase, 0},
  {"case", 22, Case, 0},               {"case default", 22, Case, 0},
  {"end select", 23, Close, SelectScope},
  {"do_while", 24, Do, 0},
  {"end do", 25, Close, DoScope},
  {"then", 26, Then, 0},
  {"end if", 27, CloseMarked, IfScope}, {"else if", 27, CloseMarked, IfScope},
  {"else", 28, Outdent, IfScope},
  {"block data", 29, Push, BlockDataScope}, {"end block data", 29, Close, BlockDataScope},
  {"forall", 30, Push, ForallScope},   {"end forall", 30, Close, ForallScope},
  {"end type", 31, Close, TypeScope},
  {"structure", 32, PushFirst, StructureScope}, {"union", 32, PushFirst, UnionScope},
  {"map", 32, PushFirst, MapScope},    {"end structure", 32, Close, StructureScope},
  {"end union", 32, Close, UnionScope}, {"end map", 32, Close, MapScope},
  {"where", 33, Push, WhereScope},     {"else where", 33, Outdent, WhereScope},
  {"end where", 33, Close, WhereScope},
  {"end", 34, Close, BareEnd},
  {"type", 35, Alone, 0},              {"do", 35, Alone, 0},
  {"program", 35, Alone, 0},           {"module", 35, Alone, 0},
  {"if", 35, Alone, 0},
  {"assign", 36, Assign, 0},           {"to", 36, To, 0},
  {"use", 36, Use, 0},                 {"only", 36, Only, 0},
  {"array", 38, Statement, 0},         {"extrinsic", 38, Statement, 0},
  {"nullify", 38, Statement, 0},       {"function", 38, Statement, 0},
  {"subroutine", 38, Statement, 0},    {"backspace", 38, Statement, 0},
  {"continue", 38, Statement, 0},      {"call", 38, Statement, 0},
  {"close", 38, Statement, 0},         {"cycle", 38, Statement, 0},
  {"data", 38, Statement, 0},          {"endfile", 38, Statement, 0},
  {"exit", 38, Statement, 0},          {"entry", 38, Statement, 0},
  {"format", 38, Statement, 0},        {"define_file", 38, Statement, 0},
  {"goto", 38, Statement, 0},          {"inquire", 38, Statement, 0},
  {"include", 38, Statement, 0},       {"open", 38, Statement, 0},
  {"pause", 38, Statement, 0},         {"print", 38, Statement, 0},
  {"return", 38, Statement, 0},        {"read", 38, Statement, 0},
  {"rewind", 38, Statement, 0},        {"save", 38, Statement, 0},
  {"stop", 38, Statement, 0},          {"delete", 38, Statement, 0},
  {"unlock", 38, Statement, 0},        {"rewrite", 38, Statement, 0},
  {"find", 38, Statement, 0},          {"write", 38, Statement, 0},
};

// Program unit headers (rule 17): keyword, scope type, record type.
const struct {
  const char *word;
  int scope, record;
} units[] = {{"function", FunctionScope, FunctionTypeFunction},
             {"module", ModuleScope, FunctionTypeModule},
             {"program", ProgramScope, FunctionTypeProgram},
             {"subroutine", SubroutineScope, FunctionTypeSubroutine}};

const char *const directives[] = {"$doacross", "$omp", "$par", "dec$", "pgi$", "hpf$"};
const char *const percentWords[] = {"%descr", "%list", "%nolist", "%eject", "%loc", "%fill",
                                    "%ref", "%val"};

int Fortran95_Lex(LangModule *m);
void f95BeginLine(LangModule *m);
void f95CloseScan(LangModule *m);

const LangHooks f95Hooks = {
  UnitScopes,
  StackRoom,
  StatementCond,
  Fortran95_Lex,
  f95BeginLine,
  f95CloseScan,
  1, // exact compare
  0,
  0,
};

LangModule f95;
int paren;          // parenthesis depth or statement marker of the line
int previousWord;   // moduleWord of the state at the start of the line
int continued;      // the line ends in "&"
int indentMark;
int hollerith;
FunctionRec *named; // the record a unit header on this line began

// Emits a span; blanks (class 7) carry level 0 and keep the line start.
void emit(LangModule *m, int length, int cls)
{
  LangEmitExtra(m, length, cls, cls == TokenWhiteSpace ? 0 : indentMark);
  if (cls != TokenWhiteSpace)
    m->lineStart = 0;
}

void pushScope(LangModule *m, int type)
{
  LangPush(m, LangTopValue(m) + 1, type, m->current);
}

void closeScope(LangModule *m, int closer)
{
  for (const Closer &c : closers) {
    if (c.closer != closer)
      continue;
    // The last removed entry's record ends here when that entry is the
    // unit's own: an interface entry holds the enclosing unit, which stays
    // open.  Units removed on the way have no end line, whatever an earlier
    // scan gave them.
    const ScopeEntry *last = nullptr;
    const int depth = m->depth;
    int r = 0;
    while (m->depth > 0) {
      const ScopeEntry *t = LangTop(m);
      if (t->type & c.stopsAt) {
        r = 1;
        break;
      }
      last = t;
      m->depth--;
      if (t->type & c.closes) {
        r = 2;
        break;
      }
    }
    FunctionRec *ended = c.endsRecord && r != 0 && last && (last->type & UnitScopes & ~InterfaceScope)
                           ? last->function
                           : nullptr;
    LangUnendRemoved(m, m->depth, depth, ended);
    LangEndFunction(m, ended);
    break;
  }
  m->lineIndent = LangTopValue(m);
  m->current = m->depth > 0 ? LangTop(m)->function : nullptr;
}

// Opens the record of a program unit whose header is on this line.
void newFunction(LangModule *m, int scope, int recordType)
{
  FunctionRec *f = LangBeginFunction(m);
  m->current = f;
  SetFunctionRange(f, m->lineNo, 0);
  f->type = recordType;
  LangAppendBegun(m, scope, f);
  // a run that starts at this header finds the entry its earlier scan
  // gave the line's state: it is not pushed twice
  if (!(m->depth > 0 && LangTop(m)->function == f && LangTop(m)->type == scope))
    pushScope(m, scope);
  named = f;
}

bool outdentable(LangModule *m, int mask)
{
  return m->lineStart && m->lineIndent != 0 && m->depth > 0 && (LangTop(m)->type & mask);
}

void outdent(LangModule *m)
{
  indentMark = 1;
  m->lineIndent--;
}

int endLine(LangModule *m)
{
  m->condition = StatementCond;
  m->cur->moduleWord = (paren & ParenBits) | (continued ? ContinuedBit : 0);
  LangEndLine(m, TokenText, m->lineIndent);
  return -1;
}

// Carries out a keyword's action and emits it; `len` is the span.
int keywordAction(LangModule *m, const Keyword &k, int len)
{
  const bool kw = paren == 0; // the keyword rule: only outside parentheses
  int cls = kw ? TokenReservedWord : TokenText;
  switch (k.action) {
  case Decl:
    m->condition = DeclCond;
    break;
  case Interface:
    if (kw)
      pushScope(m, InterfaceScope);
    break;
  case CloseMarked:
    indentMark = 1;
    if (kw)
      closeScope(m, k.arg);
    break;
  case Close:
    if (kw) {
      indentMark = 1;
      closeScope(m, k.arg);
    }
    break;
  case Contains:
    if (kw && outdentable(m, UnitScopes))
      outdent(m);
    break;
  case SelectCase:
    emit(m, len, cls);
    if (kw)
      pushScope(m, SelectScope);
    return len;
  case Case:
    if (kw && outdentable(m, SelectScope))
      outdent(m);
    break;
  case Do:
  case Push:
  case Then:
    if (kw)
      pushScope(m, k.action == Do ? DoScope : k.action == Then ? IfScope : k.arg);
    break;
  case PushFirst:
    if (kw && m->lineStart)
      pushScope(m, k.arg);
    break;
  case Outdent:
    if (kw && outdentable(m, k.arg))
      outdent(m);
    break;
  case Assign:
    if (kw)
      paren = 100;
    break;
  case Use:
    if (kw)
      paren = 200;
    break;
  case To:
  case Only:
    cls = paren == (k.action == To ? 100 : 200) ? TokenReservedWord : TokenText;
    if (cls == TokenReservedWord)
      paren = 0;
    break;
  case Alone:
  case Statement:
    break;
  }
  emit(m, len, cls);
  return len;
}

// The keywords whose phrase begins with each letter, by their place in
// the table and in its order, each list ended by KeywordCount (the only
// ones a word of that letter in any case can match); the last list is
// empty, for a word of any other byte.  Made by the compiler.
enum { KeywordCount = sizeof keywords / sizeof *keywords };
struct KeywordsByLetter {
  unsigned short of[27][KeywordCount + 1];
  constexpr KeywordsByLetter() : of()
  {
    int n[27] = {};
    for (int i = 0; i < KeywordCount; i++)
      if (keywords[i].phrase[0] >= 'a' && keywords[i].phrase[0] <= 'z') {
        int l = keywords[i].phrase[0] - 'a';
        of[l][n[l]++] = (unsigned short)i;
      }
    for (int l = 0; l < 27; l++)
      of[l][n[l]] = KeywordCount;
  }
};
constexpr KeywordsByLetter keywordsByLetter;

// The places of the keywords a word that begins with `c` may match, ended
// by KeywordCount.
const unsigned short *keywordsStartingWith(char c)
{
  int l = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' : 26;
  return keywordsByLetter.of[l];
}

// The longest of the rules that begin with a letter, the earlier rule on a
// tie; returns the span length after its action.
int wordToken(LangModule *m, const char *p, const char *end, bool decl)
{
  const int avail = (int)(end - p);
  const int w = ScanSpan(p, end, FortranNameChar);
  // specials: 13 assignment, 15 type(, 17 unit, 22 case(, 24 do, 31 type name, 35 where
  FortranLongestRule<Keyword> r(w, 42);
  int unit = -1;
  auto offer = [&r](int eff, int rule, int take, const Keyword *k, int sp) { r.offer(eff, rule, take, k, sp); };
  if (!decl) {
    if (int n = FortranAssignment(p, w, end))
      offer(n, 13, w, nullptr, 13);
  }
  for (const unsigned short *at = keywordsStartingWith(avail > 0 ? p[0] : 0); *at != KeywordCount; at++) {
    const Keyword &k = keywords[*at];
    if (decl && k.rule != 14 && k.rule != 16)
      continue;
    int n = LangMatchWords(p, end, k.phrase);
    if (n > 0)
      offer(n, k.rule, n, &k, 0);
  }
  for (int i = 0; i < 4; i++) {
    int n = LangMatchWords(p, end, units[i].word);
    if (!n)
      continue;
    int b = ScanSpan(p + n, end, FortranBlank);
    // "module procedure x" in an interface block, "module function f" in a
    // submodule: no module
    if (units[i].scope == ModuleScope) {
      const char *q = p + n + b;
      int w2 = ScanSpan(q, end, FortranNameChar);
      if (w2 > 0 && (LangMatchWords(q, end, "procedure") == w2 || LangMatchWords(q, end, "function") == w2 ||
                     LangMatchWords(q, end, "subroutine") == w2))
        continue;
    }
    if (b > 0 && n + b < avail && FortranLetter((unsigned char)p[n + b])) {
      if (n + b + 1 > r.best || (n + b + 1 == r.best && 17 < r.rule))
        unit = i;
      offer(n + b + 1, 17, n, nullptr, 17);
    }
  }
  if (!decl) {
    if (int n = LangMatchWords(p, end, "type")) {
      int b = ScanSpan(p + n, end, FortranBlank);
      if (n + b < avail && p[n + b] && strchr("(,:", p[n + b]))
        offer(n + b + 1, 15, n, nullptr, 15);
      if (b > 0 && n + b < avail && FortranLetter((unsigned char)p[n + b]))
        offer(n + b + 1, 31, n, nullptr, 31);
    }
    if (int n = LangMatchWords(p, end, "case")) {
      int b = ScanSpan(p + n, end, FortranBlank);
      if (n + b < avail && p[n + b] == '(')
        offer(n + b + 1, 22, n, nullptr, 22);
    }
    if (int n = LangMatchWords(p, end, "do")) {
      int b = ScanSpan(p + n, end, FortranBlank);
      if (b > 0 && n + b < avail && FortranLetter((unsigned char)p[n + b]))
        offer(n + b + 1, 24, n + b, nullptr, 24);
      if (n + b == avail)
        offer(n, 24, n, nullptr, 24);
    }
    if (int n = LangMatchWords(p, end, "where")) {
      const char *q = p + n + ScanSpan(p + n, end, FortranBlank);
      if (q < end && *q == '(') {
        const char *close = (const char *)memchr(q, ')', (size_t)(end - q));
        if (close) {
          const char *r = close + 1 + ScanSpan(close + 1, end, FortranBlank);
          if (r < end && !FortranBlank((unsigned char)*r))
            offer((int)(r + 1 - p), 35, n, nullptr, 35);
        }
      }
    }
  }

  switch (r.special) {
  case 13:
    emit(m, r.consumed, TokenText);
    return r.consumed;
  case 15:
    m->condition = DeclCond;
    emit(m, r.consumed, TokenText);
    return r.consumed;
  case 17:
    m->condition = UnitNameCond;
    named = nullptr;
    if (paren == 0)
      newFunction(m, units[unit].scope, units[unit].record);
    emit(m, r.consumed, paren == 0 ? TokenReservedWord : TokenText);
    return r.consumed;
  case 22: {
    static const Keyword caseWord = {"case", 22, Case, 0};
    return keywordAction(m, caseWord, r.consumed);
  }
  case 24: {
    static const Keyword doWord = {"do", 24, Do, 0};
    return keywordAction(m, doWord, r.consumed);
  }
  case 31: {
    static const Keyword typeWord = {"type", 31, PushFirst, TypeScope};
    return keywordAction(m, typeWord, r.consumed);
  }
  case 35:
    emit(m, r.consumed, paren == 0 ? TokenReservedWord : TokenText);
    return r.consumed;
  }
  if (r.kw)
    return keywordAction(m, *r.kw, r.consumed);
  emit(m, w, is_user_keyword(&m->heap, p, w) ? TokenReservedWord : TokenText);
  return w;
}

// Rules 1 to 4 and 7, 8: only from the first column.
int lineStartToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  int b = ScanSpan(p, end, FortranBlank);
  if (b < avail && p[b] == '#') {
    m->lineIndent = 0;
    emit(m, avail, TokenPreprocessor);
    return avail;
  }
  if (b < avail && p[b] && strchr("!*cC", p[b]) &&
      FortranDirective(p + b, end, directives, (int)(sizeof directives / sizeof *directives))) {
    m->lineIndent = 0;
    emit(m, avail, TokenPreprocessor);
    return avail;
  }
  if (b < avail && p[b] == '!') {
    m->lineIndent = 0;
    emit(m, avail, TokenComment);
    LangRestIsComment(m, TokenComment, emit); // to the line's end, over every piece of it
    return avail;
  }
  if (p[0] == '*') {
    emit(m, avail, TokenComment);
    LangRestIsComment(m, TokenComment, emit);
    return avail;
  }
  if (p[0] == '&' && avail == 1)
    return 0; // rule 6 wins the tie
  if (b > 0 && b < avail && p[b] == '&') {
    m->condition = ContinueCond;
    emit(m, b, TokenWhiteSpace);
    return b;
  }
  return 0;
}

// Rule 8: a continuation mark.
int continuationMark(LangModule *m)
{
  m->condition = StatementCond;
  paren = previousWord & ParenBits;
  if (!(previousWord & ContinuedBit))
    m->lineIndent++;
  emit(m, 1, TokenSpecialChars);
  return 1;
}

int statementToken(LangModule *m, const char *p, const char *end, bool decl)
{
  if (int n = FortranStatementToken(
        m, p, end, decl, percentWords, (int)(sizeof percentWords / sizeof *percentWords), &hollerith,
        [m](int length, int cls) { emit(m, length, cls); }, [&] { return wordToken(m, p, end, decl); },
        [] { continued = 1; }, emit))
    return n;
  const int c = (unsigned char)p[0];
  if (c == '(') {
    if (paren < ParenMax)
      paren++;
    emit(m, 1, TokenSpecialChars);
    return 1;
  }
  if (c == ')') {
    if (paren > 0)
      paren--;
    emit(m, 1, TokenSpecialChars);
    return 1;
  }
  if (c && strchr("$%&*+-.=,:/;<>?", c)) {
    emit(m, 1, TokenSpecialChars);
    return 1;
  }
  emit(m, 1, FortranBlank(c) ? TokenWhiteSpace : TokenText);
  return 1;
}

int token(LangModule *m, const char *p, const char *end)
{
  auto emitter = [m](int length, int cls) { emit(m, length, cls); };
  auto unitName = [p](int length) {
    char name[256];
    if (named)
      SetFunctionName(named, LangCopyName(name, sizeof name, p, length));
  };
  auto afterMark = [m, p] {
    if (p[0] == '&' || p[0] == '+')
      return continuationMark(m);
    emit(m, 1, TokenText);
    return 1;
  };
  auto firstColumn = [m, p, end] {
    if (int n = lineStartToken(m, p, end))
      return n;
    // "&" alone is rule 6's, "+" and digits a number
    return FortranContinuationMark(p, end) ? continuationMark(m) : 0;
  };
  return FortranToken(m, p, end, &hollerith,
                      FortranTokenRules{emitter, [] { continued = 1; }, TokenWhiteSpace, unitName, afterMark,
                                        firstColumn,
                                        [m, p, end](bool decl) { return statementToken(m, p, end, decl); }});
}

int Fortran95_Lex(LangModule *m) { return FortranScanLine(m, token, endLine); }

void f95BeginLine(LangModule *m)
{
  previousWord = m->cur->moduleWord;
  paren = 0;
  continued = 0;
  hollerith = 0;
  indentMark = 0;
  named = nullptr;
  m->lineStart = 1;
  m->condition = StatementCond;
  m->lineIndent = LangTopValue(m) + ((previousWord & ContinuedBit) ? 1 : 0);
}

// At the end of the text the unit in force ends at the last line; units
// still open around it have no end.
void f95CloseScan(LangModule *m)
{
  if (m->stoppedEarly)
    return;
  LangReopenAtEnd(m);
  if (m->current)
    m->current->end = m->lineNo - 1;
}

LANG_SLOT_PROCEDURES(Fortran95, f95, f95Hooks)

} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Fortran95_parser_description;
const ParserDescription Fortran95_parser_description = {
  "fortran95",
  "Fortran Free Form",
  Fortran95_InitParser,
  Fortran95_DestroyParser,
  LangFeaturesFor("fortran95"),
  Fortran95_LineInfo,
  Fortran95_FreeState,
  Fortran95_CompareState,
  Fortran95_NoOp,
  Fortran95_FuncListNavigate,
  Fortran95_Outlining,
  Fortran95_SwitchParser,
};
}
