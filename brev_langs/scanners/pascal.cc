// Pascal and Object Pascal: routines with their line ranges, indentation
// from sections, blocks and statements.
#include "lang_slots.h"
#include "services.h"

#include <string.h>
#include <strings.h>

#include <initializer_list>

namespace {

enum { CodeCond = 1, BraceComment = 2, ParenComment = 3, RoutineName = 4 };

enum {
  Declarations = 1,
  FunctionScope = 2,
  RecordScope = 4,
  BeginScope = 8,
  RepeatScope = 16,
  IfScope = 32,
  ElseScope = 64,
  Statement = 128,
  LoopScope = 256,
  CaseScope = 512,
  InterfaceScope = 1024,
  Paren = 2048,
  TryScope = 4096,
  ClassScope = 8192,
  AllScopes = 16383,
};

int Pascal_Lex(LangModule *m);
void pascalBeginLine(LangModule *m);

const LangHooks pascalHooks = {
  FunctionScope,
  LANG_STACK_MAX,
  CodeCond,
  Pascal_Lex,
  pascalBeginLine,
  LangReopenAtEnd,
  1, // exact compare
  1, // navigation passes over the line's own function
  0,
};

LangModule pas;

// The last token of the line other than blanks when it was a ".", "="
// or ":", else 0: the word after a "." names a member, even when it is
// spelt like a keyword ("Module.InterfaceSection"); "interface" after a "="
// begins an interface type ("IFoo = interface"), not a unit's section; a
// routine keyword after "=" or ":" begins a procedural type
// ("TNotify = procedure(Sender: TObject) of object;"), not a routine.
int previousSign;

// Unwinds as LangPopTo, but an unwind that empties the stack without
// meeting its target or a barrier leaves the stack as it was.
int unwind(LangModule *m, int target, int barrier)
{
  int depth = m->depth;
  int r = LangUnwind(m, target, barrier);
  if (r == 0)
    m->depth = depth;
  return r;
}

int below(const LangModule *m) { return m->depth >= 2 ? m->stack[m->depth - 2].value : 0; }

// Empties the stack: functions still open lose the end an earlier scan
// may have given them.
void emptyStack(LangModule *m)
{
  for (int i = 0; i < m->depth; i++)
    if (m->stack[i].type == FunctionScope && m->stack[i].function)
      m->stack[i].function->end = 0;
  m->depth = 0;
}

void push(LangModule *m, int type, int recordType = 0)
{
  int top = LangTopKind(m);
  int value = LangTopValue(m);
  switch (type) {
  case InterfaceScope:
    emptyStack(m);
    m->lineIndent = 0;
    LangPush(m, 0, type, m->current);
    return;
  case Declarations:
    // a parameter section ("(var x: integer)"), or a section of a type's
    // body ("private type", "class var", "const" in a record): the body
    // stays open
    if (top == Paren || top == ClassScope || top == RecordScope)
      return;
    if (top == Declarations) {
      m->lineIndent = below(m);
      return;
    }
    if (m->depth > 0 && top != FunctionScope && top != InterfaceScope) {
      LangTop(m)->type = Declarations;
      m->lineIndent = below(m);
      return;
    }
    LangPush(m, value + 1, type, m->current);
    return;
  case FunctionScope: {
    unwind(m, Declarations, FunctionScope);
    value = LangTopValue(m);
    m->lineIndent = value;
    FunctionRec *f = LangBeginFunction(m);
    SetFunctionRange(f, m->lineNo, 0);
    f->type = recordType;
    m->current = f;
    LangAppendBegun(m, FunctionScope, f);
    LangPush(m, value, type, f);
    return;
  }
  case CaseScope:
    if (top == RecordScope) {
      LangTop(m)->type = CaseScope;
      m->lineIndent = below(m);
      LangTop(m)->value++;
      return;
    }
    break;
  case IfScope:
    if (top == ElseScope) {
      LangTop(m)->type = IfScope;
      return;
    }
    break;
  case BeginScope: {
    if (top == Declarations) {
      m->depth--;
      value = LangTopValue(m);
      m->lineIndent = value;
    }
    int t = LangTopKind(m);
    if (m->depth > 0 && (t == IfScope || t == ElseScope || t == LoopScope)) {
      value = LangTop(m)->value--;
      m->lineIndent = LangTop(m)->value;
      LangPush(m, value, type, m->current);
    } else {
      LangPush(m, value + 1, type, m->current);
    }
    return;
  }
  default:
    break;
  }
  LangPush(m, value + 1, type, m->current);
}

void closeEnd(LangModule *m)
{
  unwind(m, RecordScope | BeginScope | CaseScope | TryScope | ClassScope, FunctionScope | InterfaceScope);
  m->lineIndent = LangTopValue(m);
  if (LangTopKind(m) == FunctionScope)
    LangPopFunction(m);
}

void closeElse(LangModule *m)
{
  unwind(m, IfScope,
         FunctionScope | RecordScope | BeginScope | CaseScope | InterfaceScope | TryScope | ClassScope);
  m->lineIndent = LangTopValue(m);
}

void routineStart(LangModule *m, const char *word)
{
  if (LangTopKind(m) == ClassScope)
    return; // a method declared in a class type
  if (LangTopKind(m) == Declarations) {
    m->depth--;
    m->lineIndent = LangTopValue(m);
  }
  if (m->depth > 0 && m->stack[0].type == InterfaceScope)
    return; // the interface of a unit declares, it opens nothing
  int first = word[0] | 0x20;
  int type = first == 'c'   ? FunctionTypeConstructor
             : first == 'd' ? FunctionTypeDestructor
             : first == 'f' ? FunctionTypeFunction
             : first == 'o' ? FunctionTypeOperator
                            : FunctionTypeProcedure;
  push(m, FunctionScope, type);
  m->condition = RoutineName;
}

enum Action {
  Section,
  Routine,
  Block,
  Visibility,
  Accessor,
  End,
  Until,
  Implementation,
  Alternative,
  Handler,
  On,
  Directive,
  Other,
  WordOperator,
};

struct Keyword {
  const char *word;
  Action action;
  int scope;
};

// sorted for a binary search
constexpr Keyword keywords[] = {
  {"absolute", Other, 0},        {"and", WordOperator, 0},     {"array", Other, 0},
  {"asm", Block, BeginScope},    {"begin", Block, BeginScope}, {"break", Other, 0},
  {"c_decl", Other, 0},          {"c_language", Other, 0},     {"case", Block, CaseScope},
  {"cdecl", Other, 0},           {"class", Block, ClassScope}, {"const", Section, 0},
  {"constructor", Routine, 0},   {"continue", Other, 0},       {"default", Alternative, 0},
  {"destructor", Routine, 0},    {"div", WordOperator, 0},     {"do", Other, 0},
  {"downto", Other, 0},          {"else", Alternative, 0},     {"end", End, 0},
  {"except", Handler, 0},        {"export", Section, 0},       {"extern", Directive, 0},
  {"external", Directive, 0},    {"file", Other, 0},           {"finally", Handler, 0},
  {"for", Block, LoopScope},     {"forward", Directive, 0},    {"function", Routine, 0},
  {"goto", Other, 0},            {"if", Block, IfScope},       {"implementation", Implementation, 0},
  {"import", Section, 0},        {"in", Other, 0},             {"inline", Other, 0},
  {"interface", Block, InterfaceScope}, {"interrupt", Other, 0}, {"label", Section, 0},
  {"mod", WordOperator, 0},      {"module", Block, RecordScope}, {"nil", Other, 0},
  {"not", WordOperator, 0},      {"object", Block, RecordScope}, {"of", Other, 0},
  {"on", On, 0},                 {"operator", Routine, 0},     {"or", WordOperator, 0},
  {"otherwise", Alternative, 0}, {"override", Directive, 0},   {"packed", Other, 0},
  {"pow", WordOperator, 0},      {"private", Visibility, 0},   {"procedure", Routine, 0},
  {"program", Other, 0},         {"property", Other, 0},       {"protected", Visibility, 0},
  {"public", Visibility, 0},     {"read", Accessor, 0},        {"record", Block, RecordScope},
  {"repeat", Block, RepeatScope}, {"restricted", Other, 0},    {"return", Other, 0},
  {"set", Other, 0},             {"shl", WordOperator, 0},     {"shr", WordOperator, 0},
  {"string", Other, 0},          {"then", Other, 0},           {"to", Other, 0},
  {"try", Block, TryScope},      {"type", Section, 0},         {"unit", Other, 0},
  {"until", Until, 0},           {"uses", Other, 0},           {"value", Other, 0},
  {"var", Section, 0},           {"virtual", Directive, 0},    {"while", Block, LoopScope},
  {"with", Block, LoopScope},    {"write", Accessor, 0},       {"xor", WordOperator, 0},
};

// The keyword of `len` letters at p in any letter case, NULL when none.
const Keyword *findKeyword(const char *p, int len) { return LangFindKeyword<keywords>(p, len, true); }

// Whether "class" or "object" (whose text ends at p) opens the body of a
// type that its "end" closes.  "class" does not when it qualifies a member
// ("class function", "class var", "class property"), names a class
// reference type ("class of T"), or is the whole declaration: a forward one
// ("T = class;") or a descendant that adds nothing ("E = class(Exception);").
// "object" does not in a method pointer type ("procedure of object;").
bool opensTypeBody(const Keyword &k, const char *p, const char *end)
{
  p += ScanSpan(p, end, ScanIsBlank);
  if (k.scope == ClassScope && p < end && *p == '(') {
    const char *close = (const char *)memchr(p, ')', (size_t)(end - p));
    if (!close)
      return true;
    p = close + 1;
    p += ScanSpan(p, end, ScanIsBlank);
  }
  if (p < end && *p == ';')
    return false;
  if (k.scope != ClassScope)
    return true;
  int w = ScanSpan(p, end, ScanIsAlnum);
  for (const char *qualified : {"constructor", "destructor", "function", "of", "operator", "procedure", "property",
                                "threadvar", "var"})
    if ((size_t)w == strlen(qualified) && strncasecmp(p, qualified, (size_t)w) == 0)
      return false;
  return true;
}

int keywordToken(LangModule *m, const Keyword &k, int len)
{
  int cls = TokenReservedWord;
  int top = LangTopKind(m);
  switch (k.action) {
  case Section:
    push(m, Declarations);
    break;
  case Routine:
    routineStart(m, k.word);
    break;
  case Block:
    push(m, k.scope);
    break;
  case Visibility:
    if (top == ClassScope && m->lineIndent > 0)
      m->lineIndent--;
    break;
  case Accessor:
    if (top != ClassScope)
      cls = TokenText;
    break;
  case End:
    closeEnd(m);
    break;
  case Until:
    unwind(m, RepeatScope, FunctionScope | BeginScope | InterfaceScope);
    m->lineIndent = LangTopValue(m);
    break;
  case Implementation:
    emptyStack(m);
    m->lineIndent = 0;
    m->current = nullptr;
    break;
  case Alternative:
    if ((top == TryScope || top == CaseScope) && m->lineIndent > 0) {
      m->lineIndent--;
    } else if (top != TryScope && top != CaseScope) {
      closeElse(m);
      push(m, ElseScope);
    }
    break;
  case Handler:
    if (top == TryScope && m->lineIndent > 0)
      m->lineIndent--;
    break;
  case On:
    if (top != TryScope)
      cls = TokenText;
    break;
  case Directive:
    if (top == FunctionScope) {
      unwind(m, FunctionScope, InterfaceScope);
      LangEndFunction(m, m->current);
      m->current = m->depth > 0 ? LangTop(m)->function : nullptr;
    }
    break;
  case Other:
    break;
  case WordOperator:
    cls = TokenSpecialChars;
    break;
  }
  LangEmit(m, len, cls);
  return len;
}

bool isHex(int c) { return ScanIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Length of a directive at p (after the line's leading blanks), 0 when none.
int directive(const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const char *close = nullptr;
  if (avail >= 2 && p[0] == '{' && p[1] == '$')
    close = (const char *)memchr(p + 2, '}', (size_t)(avail - 2));
  else if (avail >= 3 && p[0] == '(' && p[1] == '*' && p[2] == '$') {
    for (const char *q = p + 3; q + 1 < end && !close; q++)
      if (q[0] == '*' && q[1] == ')')
        close = q + 1;
  } else if (avail >= 2 && p[0] == '$')
    close = (const char *)memchr(p + 1, '$', (size_t)(avail - 1));
  else if (p[0] == '#')
    return avail;
  return close ? (int)(close - p) + 1 : 0;
}

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  if (m->bol) {
    int b = ScanSpan(p, end, ScanIsBlank);
    if (b < avail) {
      int n = directive(p + b, end);
      if (n) {
        m->lineIndent = 0;
        LangEmit(m, b + n, TokenPreprocessor);
        return b + n;
      }
      if (p[b] == '{' || (p[b] == '(' && b + 1 < avail && p[b + 1] == '*')) {
        m->lineIndent = 0;
        m->condition = p[b] == '{' ? BraceComment : ParenComment;
        LangEmit(m, b + (p[b] == '{' ? 1 : 2), TokenComment);
        return b + (p[b] == '{' ? 1 : 2);
      }
    }
  }
  if (c == '{' || (c == '(' && avail > 1 && p[1] == '*')) {
    m->condition = c == '{' ? BraceComment : ParenComment;
    LangEmit(m, c == '{' ? 1 : 2, TokenComment);
    return c == '{' ? 1 : 2;
  }
  if (c == '\'') {
    const char *q = (const char *)memchr(p + 1, '\'', (size_t)(avail - 1));
    int n = q ? (int)(q - p) + 1 : avail;
    LangEmit(m, n, TokenStringConstant);
    return n;
  }
  const int previous = previousSign;
  if (c != ' ' && c != '\t')
    previousSign = c == '.' || c == '=' || c == ':' ? c : 0;
  if (c == '/' && avail > 1 && p[1] == '/') { // a comment to the end of the line
    LangEmit(m, avail, TokenComment);
    LangRestIsComment(m, TokenComment, LangEmit); // over every piece of it
    return avail;
  }
  if (ScanIsAlpha(c)) {
    int w = ScanSpan(p, end, ScanIsAlnum);
    // a member's name ("a.record"), or a unit's or record's before its
    // member ("Module.Name"; but "end." ends the program)
    bool qualified = previous == '.' || (p + w < end && p[w] == '.' && !(w == 3 && strncasecmp(p, "end", 3) == 0));
    const Keyword *k = qualified ? nullptr : findKeyword(p, w);
    static const Keyword interfaceType = {"interface", Block, ClassScope};
    if (k && k->scope == InterfaceScope && previous == '=')
      k = &interfaceType;
    if (k && k->action == Routine && (previous == '=' || previous == ':')) {
      LangEmit(m, w, TokenReservedWord);
      return w;
    }
    if (k) {
      if ((k->scope == ClassScope || (k->scope == RecordScope && (c | 0x20) == 'o')) &&
          !opensTypeBody(*k, p + w, end)) {
        LangEmit(m, w, TokenReservedWord);
        return w;
      }
      return keywordToken(m, *k, w);
    }
    LangEmit(m, w, is_user_keyword(&m->heap, p, w) ? TokenReservedWord : TokenText);
    return w;
  }
  switch (c) {
  case ';':
    unwind(m, 0,
           Declarations | FunctionScope | RecordScope | BeginScope | RepeatScope | CaseScope |
             InterfaceScope | Paren | TryScope | ClassScope);
    LangEmit(m, 1, TokenSpecialChars);
    return 1;
  case '(':
    m->condition = CodeCond;
    push(m, Paren);
    LangEmit(m, 1, TokenSpecialChars);
    return 1;
  case ')':
    m->condition = CodeCond;
    unwind(m, Paren, AllScopes & ~(Statement | Paren));
    LangEmit(m, 1, TokenSpecialChars);
    return 1;
  case ' ':
  case '\t': {
    int n = ScanSpan(p, end, [](int ch) { return ch == ' ' || ch == '\t'; });
    LangEmit(m, n, TokenWhiteSpace);
    return n;
  }
  }
  m->condition = CodeCond;
  if ((c == '#' || c == '$') && avail > 1 && isHex((unsigned char)p[1])) {
    int n = 1 + ScanSpan(p + 1, end, isHex);
    LangEmit(m, n, TokenText);
    return n;
  }
  static constexpr ScanByteSet specials("$&+,-./<=>@[]^|*:}");
  if (specials(c)) {
    LangEmit(m, 1, TokenSpecialChars);
    return 1;
  }
  LangEmit(m, 1, TokenText);
  return 1;
}

int token(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  switch (m->condition) {
  case BraceComment:
  case ParenComment: {
    bool brace = m->condition == BraceComment;
    const char *close = nullptr;
    if (brace)
      close = (const char *)memchr(p, '}', (size_t)avail);
    else
      for (const char *q = p; !close && (q = (const char *)memchr(q, '*', (size_t)(end - q))) && q + 1 < end; q++)
        if (q[1] == ')')
          close = q + 1;
    if (close) {
      m->condition = CodeCond;
      int n = (int)(close - p) + 1;
      LangEmit(m, n, TokenComment);
      return n;
    }
    LangEmit(m, avail, TokenComment);
    return avail;
  }
  case RoutineName: {
    // up to a blank, "(", ":" or ";" outside the parameters of a generic
    // type ("TPair<K, V>.Swap")
    int n = 0, generic = 0;
    for (; p + n < end; n++) {
      int ch = (unsigned char)p[n];
      if (ch == '<' && n > 0 && ScanIsAlnum((unsigned char)p[n - 1])) // not the operator "<"
        generic++;
      else if (ch == '>' && generic > 0)
        generic--;
      else if (ch == '(' || ch == ':' || ch == ';' || (generic == 0 && (ch == ' ' || ch == '\t')))
        break;
    }
    if (n > 0) {
      char name[256];
      SetFunctionName(m->current, LangCopyName(name, sizeof name, p, n));
      m->condition = CodeCond;
      LangEmit(m, n, TokenText);
      return n;
    }
    return codeToken(m, p, end);
  }
  default:
    return codeToken(m, p, end);
  }
}

int Pascal_Lex(LangModule *m)
{
  return LangScanLine(
    m, [m](const char *p, const char *end, bool) { return token(m, p, end); },
    [m]() {
      bool comment = m->condition == BraceComment || m->condition == ParenComment;
      LangEndLine(m, comment ? TokenComment : TokenText, m->lineIndent);
      return 1;
    });
}

void pascalBeginLine(LangModule *m)
{
  previousSign = 0;
  m->lineIndent = LangTopValue(m);
}

LANG_SLOT_PROCEDURES(Pascal, pas, pascalHooks)

} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Pascal_parser_description;
const ParserDescription Pascal_parser_description = {
  "pascal",
  "Pascal",
  Pascal_InitParser,
  Pascal_DestroyParser,
  LangFeaturesFor("pascal"),
  Pascal_LineInfo,
  Pascal_FreeState,
  Pascal_CompareState,
  Pascal_NoOp,
  Pascal_FuncListNavigate,
  Pascal_Outlining,
  Pascal_SwitchParser,
};
}
