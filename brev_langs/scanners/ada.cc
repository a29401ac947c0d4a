// Ada 95: packages, subprograms, tasks, protected units and entries with
// their line ranges; indentation from declarations, blocks and statements.
#include "lang_slots.h"
#include "services.h"

#include <string.h>

namespace {

// Scans Ada a token at a time, colouring it while a stack of open scopes tracks units and
// indentation. Ada_Lex hands each piece of text to unitNameToken while a unit keyword waits for
// its name, and to codeToken otherwise; m->condition holds which, and the token functions switch
// it. Keywords and punctuation push and pop scopes, whose values are the indentation of the lines
// inside them. adaBeginLine starts each line from the top value, and tokens then adjust
// m->lineIndent until the line ends. Scope changes must come before the token is emitted, since
// emitting clears m->lineStart, which several of them test.
enum { CodeCond = 1, UnitNameCond = 3 };

// One bit for each scope, so that a set of them can serve as a barrier mask for unwind. UnitScopes
// is the six kinds that own a function record: 0x20000 for protected units plus 0xf80 for
// function, procedure, package, task and entry (0x80 to 0x800). A new unit kind must be added
// there and to the literal masks below.
enum {
  RecordScope = 1,
  Declarations = 2,
  IfScope = 4,
  Statement = 8,
  Paren = 16,
  AssignScope = 32,
  TypeScope = 64,
  FunctionScope = 128,
  ProcedureScope = 256,
  PackageScope = 512,
  TaskScope = 1024,
  EntryScope = 2048,
  CaseScope = 4096,
  BeginScope = 8192,
  LoopScope = 32768,
  ProtectedScope = 131072,
  UnitScopes = 0x20f80,
};

// Classes for words and punctuation that can occur in a unit's heading, such as "return", "in",
// parentheses and commas: the plain class with TokenPrototype added.
enum { HeadWord = TokenReservedWord + TokenPrototype, HeadChars = TokenSpecialChars + TokenPrototype };

int Ada_Lex(LangModule *m);
void adaBeginLine(LangModule *m);

// Initialised by position, so the order must follow the fields of LangHooks.
const LangHooks adaHooks = {
  UnitScopes,
  LANG_STACK_MAX,
  CodeCond,
  Ada_Lex,
  adaBeginLine,
  LangReopenAtEnd,
  1, // exact compare
  1, // navigation passes over the line's own function
  0,
};

LangModule ada;

bool isUnit(int type) { return (type & UnitScopes) != 0; }

// Pops as LangPopTo; a unit popped on the way was never ended, whatever an
// earlier scan gave it.
int unwind(LangModule *m, int target, int barrier)
{
  // The depth before popping is kept because the removed entries are then named as the range from
  // the new depth up to the old one.
  const int depth = m->depth;
  int r = LangUnwind(m, target, barrier);
  LangUnendRemoved(m, m->depth, depth, nullptr);
  return r;
}

// Pops the top entry, a unit that ends without a body.
void dropTop(LangModule *m)
{
  // The entry must exist: callers check the depth or the top's kind first. m->current falls back
  // to the function of the entry beneath, or to none when the stack empties.
  m->depth--;
  LangUnendRemoved(m, m->depth, m->depth + 1, nullptr);
  m->current = m->depth > 0 ? LangTop(m)->function : nullptr;
}

// Value of the entry under the top, which is the indentation of the line that opened the top one;
// 0 when there are fewer than two entries.
int below(const LangModule *m) { return m->depth >= 2 ? m->stack[m->depth - 2].value : 0; }

// Blanks leave lineStart set, so it stays true up to and including the handling of a line's first
// visible token.
void emit(LangModule *m, int length, int cls)
{
  LangEmit(m, length, cls);
  if (cls != TokenWhiteSpace)
    m->lineStart = 0;
}

// Expects a single unit bit; whatever is not listed is taken as a protected unit.
int unitRecordType(int scope)
{
  switch (scope) {
  case FunctionScope:
    return FunctionTypeFunction;
  case ProcedureScope:
    return FunctionTypeProcedure;
  case PackageScope:
    return FunctionTypePackage;
  case TaskScope:
    return FunctionTypeTask;
  case EntryScope:
    return FunctionTypeEntry;
  default:
    return FunctionTypeProtected;
  }
}

// Opens a scope and, where the opening word belongs further out or in, corrects the current line's
// indentation. The pushed value is normally the top value plus one, so lines inside sit one level
// deeper.
void push(LangModule *m, int type)
{
  // Units, loop, begin, case, if and declarations stop the unwinding; unfinished records,
  // parentheses, assignments and types are dropped.
  const int blockBarrier = 0x2bf86;
  switch (type) {
  case Declarations:
    unwind(m, 0, blockBarrier);
    if (LangTopKind(m) == Declarations) {
      m->lineIndent = m->depth >= 2 && below(m) > 0 ? below(m) - 1 : 0;
      return; // the new entry takes the old one's place and value
    }
    // An "is" or "do" that begins its line lines up with its entry. With an entry value of 2 the
    // line gets 1 and the body 2; on the entry's own line the body would get 3 by the push below.
    if (m->lineStart && LangTopKind(m) == EntryScope) {
      m->lineIndent = LangTopValue(m) > 0 ? LangTopValue(m) - 1 : 0;
      LangPush(m, LangTopValue(m), type, m->current);
      return;
    }
    LangPush(m, LangTopValue(m) + 1, type, m->current);
    return;
  case BeginScope:
    unwind(m, 0, blockBarrier);
    // "begin" after declarations turns that entry into the statement part instead of nesting
    // another. For a procedure of value 0 with declarations at 1, the "begin" line moves back to 0
    // and the statements stay at 1, so one "end" closes both parts.
    if (LangTopKind(m) == Declarations) {
      LangTop(m)->type = BeginScope;
      m->lineIndent = below(m);
      return;
    }
    break;
  case CaseScope:
    LangPush(m, LangTopValue(m) + 1, type, m->current);
    return;
  default:
    // Units other than entries first drop everything down to the enclosing declarations. An
    // "accept" stands among statements, so the same unwinding would lose the begin block around
    // it; it is pushed on top instead, one level deeper.
    if (isUnit(type)) {
      if (type != EntryScope)
        unwind(m, 0, Declarations);
      FunctionRec *f = LangBeginFunction(m);
      // The range has no end yet; 0 stands in its place until the unit is closed.
      SetFunctionRange(f, m->lineNo, 0);
      f->type = unitRecordType(type);
      // The name token that follows names m->current, so the record must be in place before the
      // next token is read.
      m->current = f;
      LangAppendBegun(m, type, f);
      LangPush(m, LangTopValue(m) + (type == EntryScope ? 1 : 0), type, f);
      return;
    }
    break;
  }
  // RECORD, IF, PAREN, ASSIGN, TYPE, LOOP, and BEGIN in a statement part
  if (m->lineStart && (LangTopKind(m) == FunctionScope || LangTopKind(m) == ProcedureScope))
    m->lineIndent++;
  LangPush(m, LangTopValue(m) + 1, type, m->current);
}

// Ends a construct closed by a two-word phrase such as "end if", and sets the line to the
// indentation of what is then on top.
void closeTo(LangModule *m, int type, int barrier)
{
  unwind(m, type, barrier);
  m->lineIndent = LangTopValue(m);
}

// A semicolon ends assignments and types but not the blocks around them. Parentheses are in the
// mask too: in "(A : Integer := 1; B : Integer)" the first semicolon drops the assignment and
// leaves the parameter list open.
void closeStatement(LangModule *m)
{
  if (m->depth == 0)
    return;
  if (isUnit(LangTopKind(m)))
    dropTop(m); // a unit declared without a body
  else
    unwind(m, 0, 0xb017);
}

// Handles a bare "end": scopes such as if, case, loop and record left open are dropped until a
// unit, a begin or a declarative part is met.
void closeEnd(LangModule *m)
{
  unwind(m, 0, 0x22f82);
  if (LangTopKind(m) == Declarations || LangTopKind(m) == BeginScope)
    m->depth--;
  // Only the body of a unit has the unit directly beneath it. After a "declare" or "begin" block
  // some other scope is there, and the function stays open.
  if (m->depth > 0 && isUnit(LangTopKind(m)))
    LangPopFunction(m);
  m->lineIndent = LangTopValue(m);
}

// What a keyword does besides being coloured. Words with the same effect share an action: "case"
// and "select", "is" and "do", or "else", "elsif" and "or".
enum Action {
  Plain,
  Head,
  Return,
  Private,
  Unit,
  IsDo,
  New,
  If,
  Alternative,
  Case,
  When,
  Loop,
  Record,
  Declare,
  Begin,
  End,
  Exception,
  Type,
};

// The scope is read only for the Unit action and is 0 for the other words.
struct Keyword {
  const char *word;
  Action action;
  int scope;
};

// sorted for a binary search
constexpr Keyword keywords[] = {
  {"abort", Plain, 0},        {"abs", Plain, 0},         {"abstract", Plain, 0},
  {"accept", Unit, EntryScope}, {"access", Head, 0},      {"aliased", Plain, 0},
  {"all", Plain, 0},          {"and", Plain, 0},         {"array", Plain, 0},
  {"at", Plain, 0},           {"begin", Begin, 0},       {"body", Head, 0},
  {"case", Case, 0},          {"constant", Plain, 0},    {"declare", Declare, 0},
  {"delay", Plain, 0},        {"delta", Plain, 0},       {"digits", Plain, 0},
  {"do", IsDo, 0},            {"else", Alternative, 0},  {"elsif", Alternative, 0},
  {"end", End, 0},            {"entry", Unit, EntryScope}, {"exception", Exception, 0},
  {"exit", Plain, 0},         {"for", Plain, 0},         {"function", Unit, FunctionScope},
  {"generic", Plain, 0},      {"goto", Plain, 0},        {"if", If, 0},
  {"in", Head, 0},            {"is", IsDo, 0},           {"limited", Plain, 0},
  {"loop", Loop, 0},          {"mod", Plain, 0},         {"new", New, 0},
  {"not", Plain, 0},          {"null", Plain, 0},        {"of", Plain, 0},
  {"or", Alternative, 0},     {"others", Plain, 0},      {"out", Head, 0},
  {"package", Unit, PackageScope}, {"pragma", Plain, 0}, {"private", Private, 0},
  {"procedure", Unit, ProcedureScope}, {"protected", Unit, ProtectedScope},
  {"raise", Plain, 0},        {"range", Plain, 0},       {"record", Record, 0},
  {"rem", Plain, 0},          {"renames", Plain, 0},     {"requeue", Plain, 0},
  {"return", Return, 0},      {"reverse", Plain, 0},     {"select", Case, 0},
  {"separate", Plain, 0},     {"subtype", Type, 0},      {"tagged", Plain, 0},
  {"task", Unit, TaskScope},  {"terminate", Plain, 0},   {"then", Plain, 0},
  {"type", Type, 0},          {"until", Plain, 0},       {"use", Plain, 0},
  {"when", When, 0},          {"while", Plain, 0},       {"with", Plain, 0},
  {"xor", Plain, 0},
};

const Keyword *findKeyword(const char *p, int len) { return LangFindKeyword<keywords>(p, len, true); }

// Dots and apostrophes count, so "Ada.Text_IO" and "X'Range" are each one word and their parts are
// not looked up as keywords.
bool isNameChar(int c) { return ScanIsAlnum(c) || c == '.' || c == '\''; }
bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isBlank(int c) { return c == ' ' || c == '\t'; }

// "end" and blanks, then `word` and a character that cannot go on in a
// name (or the line end): the length up to the word's end, else 0.
int endPhrase(const char *p, const char *end, const char *word)
{
  // Relies on p pointing at "end". At least one blank must follow, on the same line; for "end  if"
  // the result is 3 + 2 + 2 = 7.
  int b = ScanSpan(p + 3, end, isBlank);
  if (b == 0)
    return 0;
  int n = LangMatchWords(p + 3 + b, end, word);
  if (n == 0)
    return 0;
  const char *after = p + 3 + b + n;
  if (after < end && (ScanIsAlnum((unsigned char)*after)))
    return 0;
  return 3 + b + n;
}

int keywordToken(LangModule *m, const Keyword &k, int len)
{
  int cls = TokenReservedWord;
  // The top is taken before the action changes the stack, so the tests below are about the scope
  // the keyword was found in.
  int top = LangTopKind(m);
  switch (k.action) {
  case Plain:
    break;
  case Head:
    cls = HeadWord;
    break;
  case Return:
    // A "return" on a line of its own continues the heading above it and goes one level further
    // in.
    if (m->lineStart && (top == FunctionScope || top == ProcedureScope))
      m->lineIndent++;
    cls = HeadWord;
    break;
  case Private:
    if (m->lineStart && m->lineIndent > 0)
      m->lineIndent--;
    break;
  case Unit:
    // The next word or quoted operator is then taken as this unit's name rather than as code.
    m->condition = UnitNameCond;
    push(m, k.scope);
    cls = HeadWord;
    break;
  case IsDo:
    // In "type T is" the top is a type scope, not a unit, so no declarative part is opened.
    if (isUnit(top))
      push(m, Declarations);
    break;
  case New:
    // In "package P is new Q" the "is" has already opened declarations over the package; both
    // entries go, since no "end" will follow.
    if (top == Declarations && m->depth >= 2 && isUnit(m->stack[m->depth - 2].type)) {
      m->depth--;
      dropTop(m); // a generic instantiation has no body
    }
    break;
  case If:
    push(m, IfScope);
    break;
  case Alternative:
    // These words line up with the line that opened the construct: an "if" entry of value 2 puts
    // its "else" at 1.
    if ((top == IfScope || top == CaseScope) && LangTopValue(m) > 0)
      m->lineIndent = LangTopValue(m) - 1;
    break;
  case Case:
    push(m, CaseScope);
    break;
  case When:
    if ((top == CaseScope || top == BeginScope) && LangTopValue(m) > 0)
      m->lineIndent = LangTopValue(m) - 1;
    break;
  case Loop:
    push(m, LoopScope);
    break;
  case Record:
    push(m, RecordScope);
    break;
  case Declare:
    push(m, Declarations);
    break;
  case Begin:
    push(m, BeginScope);
    break;
  case End:
    closeEnd(m);
    break;
  case Exception:
    // The handlers sit one level deeper than the statements did. With a begin value of 1 the
    // "exception" line gets 0 and the value becomes 2, so each "when" lands at 1 and its
    // statements at 2.
    if (top == BeginScope) {
      if (LangTopValue(m) > 0)
        m->lineIndent = LangTopValue(m) - 1;
      LangTop(m)->value++;
    }
    break;
  case Type:
    push(m, TypeScope);
    break;
  }
  emit(m, len, cls);
  return len;
}

// A word at p: keywords (with the two-word ones), or an identifier.
int wordToken(LangModule *m, const char *p, const char *end)
{
  const int w = ScanSpan(p, end, isNameChar);
  const int letters = ScanSpan(p, end, ScanIsAlnum);
  // Requiring both lengths to be 3 keeps names such as "end.x" or "end_x" out. A plain "end" falls
  // through to the keyword table and closeEnd.
  if (letters == 3 && LangMatchWords(p, end, "end") == 3 && w == 3) {
    // Each barrier leaves out the bit of its own scope so that the search can reach it: 0x2bf83
    // lacks 4 for "if", 0x2af83 lacks 0x1000 for "case" and "select". The one for "record" also
    // lets open if, case and loop entries be dropped.
    static const struct {
      const char *word;
      int scope, barrier;
    } closers[] = {{"if", IfScope, 0x2bf83},
                   {"select", CaseScope, 0x2af83},
                   {"case", CaseScope, 0x2af83},
                   {"loop", LoopScope, 0x23f87},
                   {"record", RecordScope, 0x22f82}};
    for (const auto &c : closers) {
      if (int n = endPhrase(p, end, c.word)) {
        closeTo(m, c.scope, c.barrier);
        emit(m, n, TokenReservedWord);
        return n;
      }
    }
  }
  // A word with a dot or apostrophe in it skips the keyword checks.
  if (w == letters) {
    // "is abstract" and "null record" are one keyword each
    int is = LangMatchWords(p, end, "is");
    if (is == 2 && w == 2) {
      int b = ScanSpan(p + 2, end, isBlank);
      int n = b > 0 ? LangMatchWords(p + 2 + b, end, "abstract") : 0;
      // Taken whole, so the "is" opens no declarative part and the semicolon then drops the unit
      // as one without a body.
      if (n && !(p + 2 + b + n < end && isNameChar((unsigned char)p[2 + b + n]))) {
        emit(m, 2 + b + n, TokenReservedWord);
        return 2 + b + n;
      }
    }
    if (w == 4 && LangMatchWords(p, end, "null") == 4) {
      int b = ScanSpan(p + 4, end, isBlank);
      int n = b > 0 ? LangMatchWords(p + 4 + b, end, "record") : 0;
      // Likewise no record scope is opened, as no "end record" follows a null record.
      if (n && !(p + 4 + b + n < end && isNameChar((unsigned char)p[4 + b + n]))) {
        emit(m, 4 + b + n, TokenReservedWord);
        return 4 + b + n;
      }
    }
    if (const Keyword *k = findKeyword(p, w))
      return keywordToken(m, *k, w);
  }
  emit(m, w, is_user_keyword(&m->heap, p, w) ? TokenReservedWord : TokenText);
  return w;
}

int numberLength(const char *p, const char *end)
{
  int n = ScanSpan(p, end, ScanIsDigit);
  // A digit must follow the dot, so in "1..5" the number is just "1" and the range dots remain for
  // codeToken.
  if (p + n + 1 < end && p[n] == '.' && ScanIsDigit((unsigned char)p[n + 1]))
    n += 1 + ScanSpan(p + n + 1, end, ScanIsDigit);
  if (p + n < end && (p[n] == 'e' || p[n] == 'E')) {
    int s = p + n + 1 < end && (p[n + 1] == '+' || p[n + 1] == '-') ? 1 : 0;
    int d = ScanSpan(p + n + 1 + s, end, ScanIsDigit);
    // An "e" with no digits after it, signed or not, is left out of the number.
    if (d > 0)
      n += 1 + s + d;
  }
  return n;
}

// Punctuation shared by the code and unit-name conditions; 0 when p holds
// none of it.
int punctuation(LangModule *m, const char *p, const char *end)
{
  const int c = (unsigned char)p[0];
  switch (c) {
  case '(':
    // Every mark but a blank ends the wait for a unit name; blanks leave the condition alone so
    // that they may precede the name.
    m->condition = CodeCond;
    push(m, Paren);
    emit(m, 1, HeadChars);
    return 1;
  case ')':
    m->condition = CodeCond;
    unwind(m, Paren, 0x2bf87);
    emit(m, 1, HeadChars);
    return 1;
  case ';':
    m->condition = CodeCond;
    closeStatement(m);
    emit(m, 1, HeadChars);
    return 1;
  case ' ':
  case '\t': {
    int n = ScanSpan(p, end, isBlank);
    emit(m, n, TokenWhiteSpace);
    return n;
  }
  }
  // The test for c comes first because strchr would find a zero byte at the end of the set.
  if (c && strchr("#&*/<@[]^{|}+-.=>", c)) {
    m->condition = CodeCond;
    emit(m, 1, TokenSpecialChars);
    return 1;
  }
  return 0;
}

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  int blanks = ScanSpan(p, end, isBlank);
  // Blanks before "--" are looked past, so they become part of the comment token. This must come
  // before the letter and punctuation rules, which would take the blanks or a single "-".
  if (blanks + 1 < avail && p[blanks] == '-' && p[blanks + 1] == '-') {
    if (m->bol)
      m->lineIndent = 0;
    emit(m, avail, TokenComment);
    LangRestIsComment(m, TokenComment, emit); // to the line's end, over every piece of it
    return avail;
  }
  if (isLetter(c))
    return wordToken(m, p, end);
  if (c == ':' && avail > 1 && p[1] == '=') {
    push(m, AssignScope);
    emit(m, 2, HeadChars);
    return 2;
  }
  if ((c == '.' && avail > 1 && p[1] == '.') || (c == '=' && avail > 1 && p[1] == '>')) {
    emit(m, 2, HeadChars);
    return 2;
  }
  if (c == ',' || c == ':') {
    emit(m, 1, HeadChars);
    return 1;
  }
  // A character literal is exactly three bytes, which also covers ''' itself.
  if (c == '\'' && avail >= 3 && p[2] == '\'') {
    emit(m, 3, TokenStringConstant);
    return 3;
  }
  if (c == '"') {
    // Without a closing quote the string takes the rest of the text shown. A doubled quote needs
    // no rule: "a""b" comes out as two adjacent strings.
    const char *q = (const char *)memchr(p + 1, '"', (size_t)(avail - 1));
    int n = q ? (int)(q - p) + 1 : avail;
    emit(m, n, TokenStringConstant);
    return n;
  }
  if (ScanIsDigit(c)) {
    int n = numberLength(p, end);
    emit(m, n, TokenPreprocessor);
    return n;
  }
  if (int n = punctuation(m, p, end))
    return n;
  emit(m, 1, TokenText);
  return 1;
}

// The head of the unit `f` ended without a name: the unit has none (a name
// an earlier pass gave its record goes).
void unnamed(FunctionRec *f)
{
  if (f)
    SetFunctionName(f, nullptr);
}

// Looks for the name of the unit just pushed. "body" is passed over; the first other word, or a
// quoted operator with its quotes, becomes the name, and any mark that ends the wait leaves the
// unit unnamed.
int unitNameToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  // Kept before any punctuation is handled: a semicolon drops the unit and changes m->current, and
  // the record to be cleared is still this one.
  FunctionRec *unit = m->current;
  if (isLetter(c)) {
    int w = ScanSpan(p, end, isNameChar);
    if (w == 4 && LangMatchWords(p, end, "body") == 4) {
      emit(m, 4, HeadWord);
      return 4;
    }
    char name[256];
    SetFunctionName(m->current, LangCopyName(name, sizeof name, p, w));
    m->condition = CodeCond;
    emit(m, w, TokenText);
    return w;
  }
  if (c == '"') {
    const char *q = (const char *)memchr(p + 1, '"', (size_t)(avail - 1));
    if (q) {
      int n = (int)(q - p) + 1;
      char name[256];
      SetFunctionName(m->current, LangCopyName(name, sizeof name, p, n));
      m->condition = CodeCond;
      emit(m, n, TokenStringConstant);
      return n;
    }
  }
  if (c == ',' || c == ':') {
    m->condition = CodeCond;
    unnamed(unit);
    emit(m, 1, TokenSpecialChars);
    return 1;
  }
  if (int n = punctuation(m, p, end)) {
    // Blanks also come through here but leave the condition as it was, so they do not clear the
    // name.
    if (m->condition != UnitNameCond)
      unnamed(unit);
    return n;
  }
  // digits, quotes, apostrophes and the like: no rule of the name
  // condition takes them; they are text
  emit(m, 1, TokenText);
  return 1;
}

int Ada_Lex(LangModule *m)
{
  return LangScanLine(
    m,
    [m](const char *p, const char *end, bool) {
      return m->condition == UnitNameCond ? unitNameToken(m, p, end) : codeToken(m, p, end);
    },
    [m]() {
      // The indentation is handed over only at the line's end, after every token has had its
      // chance to change it.
      LangEndLine(m, TokenText, m->lineIndent);
      return 1;
    });
}

// A line starts at the indentation of the innermost open scope.
void adaBeginLine(LangModule *m)
{
  m->lineIndent = LangTopValue(m);
  m->lineStart = 1;
}

LANG_SLOT_PROCEDURES(Ada, ada, adaHooks)

} // namespace

extern "C" {
// A const object at namespace scope has internal linkage in C++; this extern declaration ahead of
// the definition makes it visible outside.
BREV_EXPORT extern const ParserDescription Ada_parser_description;
const ParserDescription Ada_parser_description = {
  "ada",
  "Ada 95",
  Ada_InitParser,
  Ada_DestroyParser,
  LangFeaturesFor("ada"),
  Ada_LineInfo,
  Ada_FreeState,
  Ada_CompareState,
  Ada_NoOp,
  Ada_FuncListNavigate,
  Ada_Outlining,
  Ada_SwitchParser,
};
}
