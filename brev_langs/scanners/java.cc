// Java: scanner, statement-aware indentation, class and method records.
#include "cfamily.h"
#include "lang_slots.h"
#include "services.h"

#include <stdio.h>
#include <string.h>

namespace {

enum { CodeCond = 1, StringCond = 2, ClassNameCond = 3, CommentCond = 4 };

enum {
  Brace = 1,
  Paren = 2,
  ClassScope = 4,
  MethodScope = 8,
  ForScope = 16,
  WhileScope = 32,
  IfScope = 64,
  CaseScope = 128,
  Continuation = 256,
  ElseScope = 512,
  IfDone = 1024,
  DoScope = 2048,
  EnumConstants = 4096, // the constants of an enum body, up to its first ";"
  NewScope = 8192,
  MemberScope = 16384,
  EnumFlag = 32768, // or-ed into the class entry of an enum
  // A class entry counts the anonymous classes whose bodies opened in it
  // so far (at most AnonymousMax) in the bits from AnonymousShift up.
  AnonymousShift = 16,
  AnonymousMax = 1023,
  // unwinding barriers
  StatementBarrier = DoScope | ElseScope | CaseScope | IfScope | WhileScope | ForScope | Brace,
  BraceBarrier = StatementBarrier | Continuation | MethodScope | ClassScope | EnumConstants,
  StatementTypes = DoScope | ElseScope | Continuation | IfScope | WhileScope | ForScope,
};

enum { PendingRoom = 68 }; // 67 characters and the NUL

enum { BodyFlag = LangBodyFlag, NameSeen = LangNameSeen, TypeSeen = LangTypeSeen, BodySeen = LangBodySeen };

// sorted for ScanFindWord
const char *const memberWords[] = {
  "abstract", "boolean", "byte",      "char",     "double",       "final",     "float",
  "int",      "long",    "native",    "private",  "protected",    "public",    "short",
  "static",   "synchronized", "transient", "void", "volatile"};
const char *const otherWords[] = {
  "break",      "byvalue",  "cast",    "catch",  "class",   "const", "continue", "extends",
  "false",      "finally",  "future",  "generic", "goto",   "implements", "import", "inner",
  "instanceof", "interface", "null",   "outer",  "package", "rest",  "return",   "super",
  "switch",     "this",     "throw",   "throws", "true",    "try",   "var"};

// sorted for ScanFindWord: those of otherWords that are names
const char *const formerWords[] = {"byvalue", "cast", "future", "generic", "inner", "outer", "rest", "var"};

int Java_Lex(LangModule *m);
void javaBeginLine(LangModule *m);
void javaCloseScan(LangModule *m);

const LangHooks javaHooks = {
  ClassScope | MethodScope, // function scopes
  LANG_STACK_MAX,
  CodeCond,
  Java_Lex,
  javaBeginLine,
  javaCloseScan,
  1,       // exact compare
  1,       // navigation passes over the line's own function
  0,
};

LangModule jv;
char pending[PendingRoom]; // the last plain identifier
int skipCount;
bool enumName; // the class name being read follows "enum"
int begunLine, begunPass; // where the last record was begun

// The pending name goes from line to line in the state's moduleWord as a
// hash; the names themselves are kept in a small table of the module,
// looked up by that hash.  A name pushed out of the table by another with
// the same slot is lost: a method whose name and "(" stand on different
// lines is then not named.
enum { NameSlots = 1024 };
char nameTable[NameSlots][PendingRoom];

unsigned hashName(const char *s)
{
  unsigned h = 2166136261u;
  for (; *s; s++)
    h = (h ^ (unsigned char)*s) * 16777619u;
  return h | 1u;
}

int storePending()
{
  if (!pending[0])
    return 0;
  unsigned h = hashName(pending);
  strcpy(nameTable[h % NameSlots], pending);
  return (int)h;
}

void loadPending(int word)
{
  pending[0] = '\0';
  if (!word)
    return;
  const char *n = nameTable[(unsigned)word % NameSlots];
  if (n[0] && (int)hashName(n) == word)
    strcpy(pending, n);
}

// The record of an instantiation keeps the name of its first line in its
// scanner word above the template's bits, as a CarriedNameId number (0:
// none).  That name holds only once a body opens, and a run that finds the
// body below the first line (after an earlier run had dropped the name) names
// the record from it.
enum { HeadNameShift = 8 };
static_assert(1 << HeadNameShift == LangModuleBits, "the head name sits above the template's bits");

void setHeadName(FunctionRec *f, const char *name)
{
  int n = name ? (int)strlen(name) : 0;
  // (a name CarriedNameId would cut is not kept)
  unsigned id = n > 0 && n < 64 ? CarriedNameId(name, n) : 0;
  f->scanner = (f->scanner & (LangModuleBits - 1)) | (int)(id << HeadNameShift);
}

// The body of the record of entry e (a class or method entry) opens: an
// instantiation's record gets back the name and type of its first line.
void nameFromHead(LangModule *m, const ScopeEntry *e)
{
  FunctionRec *f = e->function;
  unsigned id = (unsigned)f->scanner >> HeadNameShift;
  if (!id || !(e->type & ClassScope))
    return;
  const char *name = CarriedNameText(id);
  if (*name && (!f->name || strcmp(f->name, name)))
    LangNameRecord(m, f, name);
  f->type = FunctionTypeClass;
}

// The index of the entry of the class an anonymous class at the top of the
// stack stands in: the nearest named class entry below `below`; -1 when
// there is none.
int enclosingClass(LangModule *m, int below)
{
  for (int i = below - 1; i >= 0; i--)
    if ((m->stack[i].type & ClassScope) && m->stack[i].function && m->stack[i].function->name)
      return i;
  return -1;
}

// The name the language gives the next anonymous class in the class of
// entry `at`: that class's name, "$" and its number there ("Outer$1",
// "Outer$1$1" for one inside that one).
const char *anonymousName(LangModule *m, int at, char *buf, size_t room)
{
  int count = (int)((unsigned)m->stack[at].type >> AnonymousShift) & AnonymousMax;
  snprintf(buf, room, "%s$%d", m->stack[at].function->name, count + 1);
  return buf;
}

// Runs after most tokens: a finished "if" that the token did not continue
// with "else" ends, and so does a "new" not followed by a class name.
void afterToken(LangModule *m)
{
  if (skipCount > 0)
    skipCount--;
  else if (m->depth > 0) {
    if (LangTopKind(m) == IfDone) {
      LangUnwind(m, 0, CaseScope | Paren | Brace);
      LangIndentToTop(m);
    }
    if (LangTopKind(m) == NewScope)
      m->depth--;
  }
  m->lineStart = 0;
}

// Begins the record of a class or member on this line (one per line).
FunctionRec *beginRecord(LangModule *m)
{
  bool again;
  begunLine = m->lineNo;
  begunPass = m->pass;
  FunctionRec *f = LangBeginFunction(m, &again);
  if (!again)
    LangBeginAgain(f);
  setHeadName(f, nullptr);
  m->current = f;
  SetFunctionRange(f, m->lineNo, 0);
  LangAppendBegun(m, MethodScope, f);
  return f;
}

// Whether the record of the current line was begun and named by this
// pass (a method head on it): a constructor call after it is no record of
// its own, since a line holds one record.
bool lineRecordNamed(LangModule *m)
{
  FunctionRec *f = m->current;
  return f && begunLine == m->lineNo && begunPass == m->pass && f->start == m->lineNo &&
         (f->scanner & NameSeen);
}

// The member entry on top declares a method named by the pending name:
// its record becomes the method, named after the class it stands in.
void memberIsMethod(LangModule *m)
{
  FunctionRec *f = LangTop(m)->function;
  if (f) {
    FunctionRec *outer = m->depth >= 2 ? m->stack[m->depth - 2].function : nullptr;
    // (a record begun twice on a line is not its own outer class)
    if (outer && outer != f && outer->name) {
      char name[512];
      size_t a = strlen(outer->name), b = strlen(pending);
      if (a + b + 2 > sizeof name)
        a = sizeof name - b - 2;
      memcpy(name, outer->name, a);
      name[a] = '.';
      memcpy(name + a + 1, pending, b + 1);
      LangNameRecord(m, f, name);
    } else {
      LangNameRecord(m, f, pending);
    }
    f->type = FunctionTypeMethod;
    f->scanner |= TypeSeen;
  }
  LangTop(m)->type = MethodScope;
  pending[0] = '\0';
}

void push(LangModule *m, int type)
{
  if (type != ElseScope && LangTopKind(m) == IfDone) {
    LangUnwind(m, 0, CaseScope | Brace);
    m->lineIndent = LangTopValue(m);
  }
  switch (type) {
  case IfScope:
  case ForScope:
  case DoScope:
  case WhileScope:
    LangUnwind(m, 0, StatementBarrier);
    if (type == WhileScope) {
      while (LangTopKind(m) == DoScope)
        m->depth--; // the "while" of a "do" loop
    } else if (!m->lineStart) {
      while (LangTopKind(m) == ElseScope)
        m->depth--; // "else if" continues the chain
    }
    pending[0] = '\0';
    LangPushHere(m, LangTopValue(m) + 1, type);
    return;
  case CaseScope:
    LangUnwind(m, CaseScope, Brace);
    pending[0] = '\0';
    LangPushHere(m, LangTopValue(m) + 1, type);
    return;
  case ElseScope:
    LangUnwind(m, IfDone | IfScope, CaseScope | Brace);
    pending[0] = '\0';
    LangPushHere(m, LangTopValue(m) + 1, type);
    return;
  case Continuation:
    LangUnwind(m, 0, StatementBarrier | Paren);
    pending[0] = '\0';
    LangPushHere(m, LangTopValue(m) + 1, type);
    return;
  case Brace: {
    LangUnwind(m, 0, BraceBarrier);
    pending[0] = '\0';
    int value;
    if (m->depth > 0 && (LangTop(m)->type & (ClassScope | MethodScope)) && LangTop(m)->function) {
      // an anonymous class: the next number of the class it stands in
      if (int at = m->depth >= 2 && m->stack[m->depth - 2].type == NewScope && (LangTop(m)->type & ClassScope)
                     ? enclosingClass(m, m->depth - 2)
                     : -1;
          at >= 0) {
        char name[PendingRoom + 16];
        setHeadName(LangTop(m)->function, anonymousName(m, at, name, sizeof name));
        if ((((unsigned)m->stack[at].type >> AnonymousShift) & AnonymousMax) < AnonymousMax)
          m->stack[at].type += 1 << AnonymousShift;
      }
      nameFromHead(m, LangTop(m));
      LangTop(m)->function->scanner |= BodyFlag | BodySeen | NameSeen | TypeSeen | // the body begins
        (m->lineNo == LangTop(m)->function->start ? LangBodyOnStart : 0);
    }
    if (m->depth > 0 && (LangTop(m)->type & StatementTypes)) {
      value = LangTop(m)->value;
      LangTop(m)->value--;
    } else {
      value = LangTopValue(m) + 1;
    }
    LangPushHere(m, value, type);
    // an enum's body begins with its constants: no members up to its ";"
    if (m->depth >= 2 && (m->stack[m->depth - 2].type & EnumFlag))
      LangPush(m, value, EnumConstants, m->current);
    return;
  }
  case Paren: {
    int value = LangTopValue(m) + 1;
    int below = LangTopKind(m);
    if (pending[0] && (below == MemberScope || below == NewScope) && m->current) {
      if (below == MemberScope) {
        // a method declaration: the member becomes the method
        memberIsMethod(m);
        LangPushHere(m, value, Paren);
        LangPushHere(m, value, Paren);
        return;
      }
      // an anonymous class or a constructor call
      if (lineRecordNamed(m)) {
        pending[0] = '\0';
        LangPushHere(m, value, Paren);
        return;
      }
      // the name and type hold once the class body opens: an
      // instantiation is no record
      int classValue = LangTop(m)->value;
      int at = enclosingClass(m, m->depth - 1);
      FunctionRec *f = beginRecord(m);
      f->type = FunctionTypeClass;
      // named as the language names an anonymous class, not after its
      // supertype (a class outside any other keeps the supertype's name)
      char name[PendingRoom + 16];
      const char *anonymous = at >= 0 ? anonymousName(m, at, name, sizeof name) : pending;
      LangNameRecord(m, f, anonymous);
      f->scanner &= ~NameSeen;
      setHeadName(f, anonymous);
      pending[0] = '\0';
      LangPushHere(m, classValue, ClassScope);
      LangPushHere(m, classValue, Paren);
      return;
    }
    LangPushHere(m, value, Paren);
    return;
  }
  case MemberScope:
    // a line holds one record: a second member on it is none of its own
    if (begunLine == m->lineNo && begunPass == m->pass)
      return;
    if (m->depth == 0 ||
        (LangTop(m)->type == Brace && m->depth >= 2 &&
         (m->stack[m->depth - 2].type & (ClassScope | MethodScope)))) {
      beginRecord(m);
      LangPushHere(m, LangTopValue(m), type);
    }
    return;
  default: // NewScope, ClassScope
    LangPushHere(m, LangTopValue(m), type);
    return;
  }
}

void closeParen(LangModule *m)
{
  LangUnwind(m, Paren, StatementBarrier);
  pending[0] = '\0';
  LangIndentToTop(m);
}

void closeBrace(LangModule *m)
{
  LangUnwind(m, 0, Brace);
  pending[0] = '\0';
  if (m->depth > 0)
    m->depth--; // the brace
  if (m->depth > 0) {
    if (LangTop(m)->type & (ClassScope | MethodScope))
      LangPopFunction(m);
    while (m->depth > 0 && (LangTop(m)->type & (NewScope | ElseScope | Continuation | WhileScope | ForScope)))
      m->depth--;
    if (LangTopKind(m) == IfScope) {
      LangTop(m)->type = IfDone;
      skipCount = 1;
    }
  }
  LangIndentToTop(m);
}

void closeStatement(LangModule *m)
{
  for (;;) {
    LangUnwind(m, 0, DoScope | CaseScope | IfScope | Paren | Brace);
    if (LangTopKind(m) == IfScope) {
      LangTop(m)->type = IfDone;
      LangTop(m)->value--;
      skipCount = 1;
    }
    if (LangTopKind(m) == DoScope)
      m->depth--;
    if (LangTopKind(m) == Paren && !(m->depth >= 2 && m->stack[m->depth - 2].type == ForScope)) {
      m->depth--;
      continue;
    }
    break;
  }
  pending[0] = '\0';
  LangIndentToTop(m);
}

// Class-name action: the name after "class" or "interface".
void className(LangModule *m, const char *p, int len)
{
  // a class is declared in any block: a local class inside an "if", a
  // lambda or a nested block stands in that block
  while (m->depth > 0 && LangTop(m)->type != Brace)
    m->depth--;
  FunctionRec *f = beginRecord(m);
  char name[PendingRoom];
  LangNameRecord(m, f, LangCopyName(name, sizeof name, p, len));
  f->type = FunctionTypeClass;
  f->scanner |= TypeSeen;
  push(m, ClassScope);
  if (enumName)
    LangTop(m)->type |= EnumFlag;
  enumName = false;
  m->condition = CodeCond;
  LangEmitExtra(m, len, TokenText, 0);
  afterToken(m);
}

int endLine(LangModule *m, int cls)
{
  m->cur->moduleWord = storePending();
  LangEndLine(m, cls, m->lineIndent);
  return -1;
}

int charLiteral(const char *p, const char *end)
{
  const char *q = p + 1;
  if (q >= end)
    return 0;
  if (*q == '\\') {
    q++;
    if (q >= end)
      return 0;
    if (*q >= '0' && *q <= '7')
      q += ScanSpan(q, end, [](int c) { return c >= '0' && c <= '7'; });
    else if (*q == 'u')
      q += 1 + ScanSpan(q + 1, end, [](int c) { return ScanIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
    else
      q++;
  } else if (*q == '\'') {
    return 0;
  } else {
    q++;
  }
  return q < end && *q == '\'' ? (int)(q - p) + 1 : 0;
}

bool isSpecial(int c)
{
  return c && strchr("!%&'*+,-./:<>?[]^`|~", c) != nullptr;
}

// Whether the text after a word goes on with a declaration: a name, a
// type's "<" or an annotation.
bool startsDeclaration(const char *p, const char *end)
{
  p += ScanSpan(p, end, [](int ch) { return ch == ' ' || ch == '\t'; });
  return p < end && (ScanIsAlpha((unsigned char)*p) || *p == '<' || *p == '@');
}

// Whether the word of length w at p is "record" beginning a record class:
// "record", a name, and its type parameters or components ("record P(",
// "record P<T>(").  Elsewhere "record" is a name like any other.
bool recordHead(const char *p, int w, const char *end)
{
  if (w != 6 || strncmp(p, "record", 6))
    return false;
  const char *q = p + w;
  int b = ScanSpan(q, end, [](int ch) { return ch == ' ' || ch == '\t'; });
  if (b == 0 || q + b >= end || !ScanIsAlpha((unsigned char)q[b]))
    return false;
  q += b;
  q += ScanSpan(q, end, ScanIsAlnum);
  q += ScanSpan(q, end, [](int ch) { return ch == ' ' || ch == '\t'; });
  return q < end && (*q == '(' || *q == '<');
}

// Whether the name of length w at p, followed by "{", is the compact
// constructor of the record whose body's brace is the entry `at` of the
// stack ("Point {" in "record Point(int x) { ... }").
bool compactConstructor(LangModule *m, int at, const char *p, int w, const char *end)
{
  if (at < 1 || m->stack[at].type != Brace || !(m->stack[at - 1].type & ClassScope) || !m->stack[at - 1].function)
    return false;
  const char *q = p + w;
  q += ScanSpan(q, end, [](int ch) { return ch == ' ' || ch == '\t'; });
  if (q >= end || *q != '{')
    return false;
  const char *name = m->stack[at - 1].function->name;
  if (!name)
    return false;
  const char *dot = strrchr(name, '.');
  name = dot ? dot + 1 : name;
  return (int)strlen(name) == w && !strncmp(name, p, (size_t)w);
}

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  const int c1 = avail > 1 ? (unsigned char)p[1] : 0;
  int blanks = m->bol ? ScanSpan(p, end, [](int ch) { return ch == ' ' || ch == '\t'; }) : 0;
  if (m->bol && blanks + 1 < avail && p[blanks] == '/' && (p[blanks + 1] == '/' || p[blanks + 1] == '*')) {
    m->lineIndent = 0;
    if (p[blanks + 1] == '/') {
      LangEmitExtra(m, avail, TokenComment, 0);
      LangRestIsComment(m, TokenComment, LangEmit); // to the line's end, over every piece of it
      return avail;
    }
    m->condition = CommentCond;
    LangEmitExtra(m, blanks + 2, TokenComment, 0);
    return blanks + 2;
  }
  if (c == '/' && c1 == '/') {
    LangEmitExtra(m, avail, TokenComment, 0);
    LangRestIsComment(m, TokenComment, LangEmit);
    return avail;
  }
  if (c == '/' && c1 == '*') {
    m->condition = CommentCond;
    LangEmitExtra(m, 2, TokenComment, 0);
    return 2;
  }
  if (c == '\'') {
    if (int n = charLiteral(p, end)) {
      LangEmitExtra(m, n, TokenStringConstant, 0);
      m->lineStart = 0;
      return n;
    }
  }
  if (c == '"') {
    m->condition = StringCond;
    LangEmitExtra(m, 1, TokenStringConstant, 0);
    m->lineStart = 0;
    return 1;
  }
  if (ScanIsAlpha(c)) {
    int w = ScanSpan(p, end, ScanIsAlnum);
    bool isEnum = w == 4 && !strncmp(p, "enum", 4);
    if ((w == 5 && !strncmp(p, "class", 5)) || (w == 9 && !strncmp(p, "interface", 9)) || isEnum ||
        recordHead(p, w, end)) {
      int b = ScanSpan(p + w, end, [](int ch) { return ch == ' ' || ch == '\t'; });
      if (b > 0 && w + b < avail && ScanIsAlpha((unsigned char)p[w + b])) {
        enumName = isEnum;
        m->condition = ClassNameCond;
        LangEmitExtra(m, w, TokenReservedWord, 0);
        afterToken(m);
        return w;
      }
    }
    static const struct {
      const char *word;
      int type;
    } statements[] = {{"case", CaseScope}, {"default", CaseScope}, {"if", IfScope},
                      {"else", ElseScope}, {"for", ForScope},      {"do", DoScope},
                      {"while", WhileScope}, {"new", NewScope}};
    // "default" before a declaration is the modifier of an interface's method
    bool modifier = w == 7 && !strncmp(p, "default", 7) && startsDeclaration(p + w, end);
    // "default" after the parameters of an annotation's element gives its
    // value ("int number() default 0;", "String[] tags() default {};"):
    // no "case" label, and the element has no body
    if (w == 7 && !strncmp(p, "default", 7) && LangTopKind(m) == Paren && m->depth >= 2 &&
        m->stack[m->depth - 2].type == MethodScope) {
      m->depth -= 2;
      LangEmitExtra(m, w, TokenReservedWord, 0);
      afterToken(m);
      return w;
    }
    for (const auto &s : statements) {
      if (!modifier && (int)strlen(s.word) == w && !strncmp(p, s.word, (size_t)w)) {
        push(m, s.type);
        if (s.type == NewScope)
          skipCount = 2;
        LangEmitExtra(m, w, TokenReservedWord, s.type == CaseScope ? 1 : 0);
        afterToken(m);
        return w;
      }
    }
    if (modifier || ScanFindWord(memberWords, (int)(sizeof memberWords / sizeof *memberWords), p, w) >= 0) {
      push(m, MemberScope);
      LangEmitExtra(m, w, TokenReservedWord, 0);
    } else if (ScanFindWord(otherWords, (int)(sizeof otherWords / sizeof *otherWords), p, w) >= 0) {
      if (LangTopKind(m) == NewScope)
        m->depth--;
      // words reserved once but no keywords of the language name methods
      // ("public T cast(Object obj)")
      if (ScanFindWord(formerWords, (int)(sizeof formerWords / sizeof *formerWords), p, w) >= 0)
        LangCopyName(pending, PendingRoom, p, w);
      LangEmitExtra(m, w, TokenReservedWord, 0);
    } else if (is_user_keyword(&m->heap, p, w)) {
      LangEmitExtra(m, w, TokenReservedWord, 0);
    } else {
      // a member that begins with a type name ("String name()", a
      // constructor); in an enum not among its constants
      if (LangTopKind(m) == Brace && m->depth >= 2 && (m->stack[m->depth - 2].type & ClassScope))
        push(m, MemberScope);
      LangCopyName(pending, PendingRoom, p, w);
      // a record's compact constructor: its name and the body, no parameters
      if (LangTopKind(m) == MemberScope && LangTop(m)->function && compactConstructor(m, m->depth - 2, p, w, end))
        memberIsMethod(m);
      LangEmitExtra(m, w, TokenText, 0);
    }
    afterToken(m);
    return w;
  }
  // an annotation: its (qualified) name begins no member and names nothing
  if (c == '@' && ScanIsAlpha(c1) && !(avail >= 10 && !strncmp(p + 1, "interface", 9) && !ScanIsAlnum(avail > 10 ? (unsigned char)p[10] : 0))) {
    int w = 1;
    LangEmitExtra(m, 1, TokenText, 0);
    afterToken(m);
    for (;;) {
      int n = ScanSpan(p + w, end, ScanIsAlnum);
      LangEmitExtra(m, n, TokenText, 0);
      afterToken(m);
      w += n;
      if (!(w + 1 < avail && p[w] == '.' && ScanIsAlpha((unsigned char)p[w + 1])))
        return w;
      LangEmitExtra(m, 1, TokenSpecialChars, 0);
      afterToken(m);
      w++;
    }
  }
  if (ScanIsDigit(c)) {
    int n = ScanSpan(p, end, ScanIsDigit);
    LangEmitExtra(m, n, TokenText, 0);
    afterToken(m);
    return n;
  }
  int len = 1, extra = 0, cls = TokenSpecialChars;
  switch (c) {
  case '(':
    push(m, Paren);
    break;
  case ')':
    closeParen(m);
    break;
  case '{':
    push(m, Brace);
    extra = 1;
    break;
  case '}':
    closeBrace(m);
    extra = 1;
    break;
  case ';':
    closeStatement(m);
    break;
  case '=':
    if (c1 == '=')
      len = 2;
    else
      push(m, Continuation);
    break;
  case '%':
  case '&':
  case '+':
  case '-':
  case '/':
  case '|':
    if (c1 == '=') {
      len = 2;
      push(m, Continuation);
    }
    break;
  case '!':
  case '<':
  case '>':
    if (c1 == '=')
      len = 2;
    break;
  case ' ':
  case '\t':
    LangEmitExtra(m, 1, TokenWhiteSpace, 0);
    return 1;
  default:
    if (!isSpecial(c))
      cls = TokenText;
    break;
  }
  LangEmitExtra(m, len, cls, extra);
  afterToken(m);
  return len;
}

int token(LangModule *m, const char *p, const char *end)
{
  switch (m->condition) {
  case CommentCond: {
    bool closes;
    int n = ScanCommentBody(p, end, &closes);
    if (closes)
      m->condition = CodeCond;
    LangEmitExtra(m, n, TokenComment, 0);
    return n;
  }
  case StringCond: {
    bool closes;
    int n = ScanStringBody(p, end, '"', &closes);
    if (closes)
      m->condition = CodeCond;
    LangEmitExtra(m, n, TokenStringConstant, 0);
    m->lineStart = 0;
    return n;
  }
  case ClassNameCond:
    if (p[0] == ' ' || p[0] == '\t') {
      int n = ScanSpan(p, end, [](int ch) { return ch == ' ' || ch == '\t'; });
      LangEmitExtra(m, n, TokenWhiteSpace, 0);
      return n;
    }
    if (ScanIsAlpha((unsigned char)p[0])) {
      int n = ScanSpan(p, end, ScanIsAlnum);
      className(m, p, n);
      return n;
    }
    m->condition = CodeCond; // cannot happen: the keyword saw the name
    LangEmitExtra(m, 1, TokenText, 0);
    return 1;
  default:
    m->condition = CodeCond;
    return codeToken(m, p, end);
  }
}

int Java_Lex(LangModule *m)
{
  return LangScanLine(
    m, [m](const char *p, const char *end, bool) { return token(m, p, end); },
    [m]() {
      switch (m->condition) {
      case CommentCond:
      case StringCond:
        endLine(m, TokenComment);
        break;
      default:
        m->condition = CodeCond;
        endLine(m, TokenText);
        break;
      }
      return 1;
    });
}

// At the first line of a pass, after LangReviewOpenRecords: the record of
// an instantiation ("new Name(", its class entry right above the "new"
// entry) whose body has not opened above the pass holds its name and type
// only once a body opens, so the pass confirms them only if one opens
// below.  They are kept when the pass stops early with the entry still
// open (the lines below are as before), so they are no longer marked as
// given by a first line this pass scanned.
void reviewInstantiations(LangModule *m)
{
  for (int i = 1; i < m->depth; i++) {
    FunctionRec *f = m->stack[i].function;
    if (f && (m->stack[i].type & ClassScope) && m->stack[i - 1].type == NewScope && f->pass == m->pass &&
        !(f->scanner & BodySeen))
      f->scanner &= ~(NameSeen | TypeSeen | LangNamedOnStart);
  }
}

void javaBeginLine(LangModule *m)
{
  static int lastPass;
  if (m->pass != lastPass) {
    lastPass = m->pass;
    LangReviewOpenRecords(m, ClassScope | MethodScope | MemberScope, ClassScope | MethodScope, Brace);
    reviewInstantiations(m);
  }
  m->lineIndent = LangTopValue(m);
  m->lineStart = 1;
  skipCount = 0;
  loadPending(m->cur->moduleWord);
}

// The pass stops early: an instantiation still open whose head line it
// scanned again keeps the name and type that line gave when its body had
// opened before (below the stop, as the lines there are unchanged).
void keepOpenInstantiations(LangModule *m)
{
  if (!m->stoppedEarly)
    return;
  for (int i = 0; i < m->depth; i++) {
    FunctionRec *f = m->stack[i].function;
    if (f && (m->stack[i].type & ClassScope) && f->pass == m->pass && f->name &&
        ((unsigned)f->scanner >> HeadNameShift) && (f->scanner & BodyFlag))
      f->scanner |= NameSeen | TypeSeen;
  }
}

void javaCloseScan(LangModule *m)
{
  LangReopenAtEnd(m);
  keepOpenInstantiations(m);
  LangSettleBegun(m);
}

LANG_COMMON_SLOTS(Java, jv, javaHooks)
// Equal states, and no class on the stack renamed: the names of its
// methods below are made from its name.
int Java_CompareState(void *s)
{
  return LangCompareState(LANG_BIND(jv, javaHooks), s) && !LangStackHoldsRenamed(&jv);
}

// The innermost class or method whose body has begun.
char *Java_LineInfo(void *state, int *start, int *end, int *type)
{
  static char empty[1];
  const ParserState *s = (const ParserState *)state;
  for (int i = s ? s->depth - 1 : -1; i >= 0; i--) {
    FunctionRec *f = s->entries[i].function;
    if (!f)
      break;
    if (f->name && (f->scanner & BodyFlag)) {
      *start = f->start;
      *end = f->end;
      *type = f->type;
      return f->name;
    }
  }
  empty[0] = '\0';
  return empty;
}

int Java_Navigate(int direction, unsigned mask, void *state, int line)
{
  const ParserState *s = (const ParserState *)state;
  FunctionRec *skip = s && s->depth > 0 ? s->entries[s->depth - 1].function : nullptr;
  return LangNearestFunction(LANG_BIND(jv, javaHooks), direction, mask, skip, false, line);
}

} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Java_parser_description;
const ParserDescription Java_parser_description = {
  "java",
  "Java",
  Java_InitParser,
  Java_DestroyParser,
  LangFeaturesFor("java"),
  Java_LineInfo,
  Java_FreeState,
  Java_CompareState,
  Java_NoOp,
  Java_Navigate,
  Java_Outlining,
  Java_SwitchParser,
};
}
