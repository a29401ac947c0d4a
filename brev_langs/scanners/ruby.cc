// Ruby, and HTML with embedded Ruby: one code scanner with its block levels
// and class, module and method records; the HTML module adds the markup and
// the switches between markup and code.
#include "script_scan.h"
#include "services.h"

#include <string.h>

namespace {

// Conditions as the scanner sees them.  Ruby stores the code conditions as
// they are; HTML+Ruby stores them one higher (but code itself as 1) and the
// markup conditions as their number less Markup.
enum {
  // The code conditions use 1 to 8 and the markup ones 100 and up, so that one comparison with
  // Markup tells them apart. Less 100, the markup numbers become 0, 2 and 10 to 14, which leaves 1
  // and 3 to 9 free for code. Every stored value is below 16 and fits the 4-bit return fields of
  // moduleWord.
  Code = 1,
  StringBody = 2,
  Comment = 3,
  EmbDoc = 4,
  HereBody = 5,
  MethodName = 6,
  AfterReceiver = 7,
  DataSection = 8,
  Markup = 100, // stored 0
  AttrDq = 102,
  InTag = 110,
  InDecl = 111,
  AfterAttr = 112,
  MarkupComment = 113,
  AttrSq = 114
};

enum {
  // The kinds are bits for the close and find masks. SingletonScope is 512 + 2, so it matches both
  // the class and the block bits; code that means it alone has to compare the whole value.
  // FunctionMask covers 256, 512 and 1024.
  BlockScope = 2,
  BraceScope = 4,
  ParenScope = 8,
  BracketScope = 16,
  EmbDocScope = 32,
  StringScope = 128,
  MethodScope = 256,
  ClassScope = 512,
  SingletonScope = 514,
  ModuleScope = 1024,
  DataScope = 2048,
  WhenScope = 4096,
  FunctionMask = 0x700
};

// moduleWord: pending here-documents (terminator list number, bits 0-11),
// the closing delimiter (12-19); HTML+Ruby adds the comment return (20-23)
// and the code return (24-27) as stored conditions.
enum : unsigned { HereMask = 0xfffu, DelimShift = 12, CommentShift = 20, CodeShift = 24 };

int Ruby_Lex(LangModule *m);
int eRuby_Lex(LangModule *m);
void rubyBeginLine(LangModule *m);
void rubyCloseScan(LangModule *m);

// The third field is the starting condition in stored form: Code for Ruby, and for HTML+Ruby 0,
// which logical reads as Markup.
const LangHooks rubyHooks = {FunctionMask, LANG_STACK_MAX, Code, Ruby_Lex, rubyBeginLine, rubyCloseScan, 1, 1, 0};
const LangHooks eRubyHooks = {FunctionMask, LANG_STACK_MAX, 0, eRuby_Lex, rubyBeginLine, rubyCloseScan, 1, 1, 0};

LangModule ruby, eruby;
// These variables are shared by both modules and hold the state of the line being scanned. The two
// Lex procedures set `embedded` on entry, and rubyBeginLine resets the level and the statement
// flag.
ScanPendingEnds pendingEnds;
bool embedded; // the module scanning now is HTML+Ruby
int lineLevel;
int statementStart;

// Stored 4 in HTML+Ruby gives 3, Comment, and stored 10 gives 110, InTag. The function stored() is
// the exact reverse, and the two have to be changed together.
int logical(int stored)
{
  if (!embedded)
    return stored;
  if (stored == 1)
    return Code;
  if (stored >= 3 && stored <= 9)
    return stored - 1;
  return Markup + stored;
}
int stored(int cond)
{
  if (!embedded)
    return cond;
  if (cond == Code)
    return 1;
  if (cond >= Markup)
    return cond - Markup;
  return cond + 1;
}
int cond(LangModule *m) { return logical(m->condition); }
void setCond(LangModule *m, int c) { m->condition = stored(c); }

unsigned word(LangModule *m) { return (unsigned)m->cur->moduleWord; }
// Replaces one field of moduleWord and leaves its neighbours alone; a value too wide for the mask
// is cut. A closing ")" is 0x29 and is kept as 0x29000.
void setField(LangModule *m, int shift, unsigned mask, unsigned v)
{
  m->cur->moduleWord = (int)((word(m) & ~(mask << shift)) | ((v & mask) << shift));
}
int hereList(LangModule *m) { return (int)(word(m) & HereMask); }
void setHereList(LangModule *m, int id) { setField(m, 0, HereMask, (unsigned)id); }
int closeDelim(LangModule *m) { return (int)((word(m) >> DelimShift) & 0xff); }

int topType(LangModule *m) { return m->depth > 0 ? m->stack[m->depth - 1].type : 0; }
int topValue(LangModule *m) { return m->depth > 0 ? m->stack[m->depth - 1].value : 0; }

// Pops down to `depth`; a function entry that leaves the stack ends its
// record at `endLine`.
void popTo(LangModule *m, int depth, int endLine)
{
  while (m->depth > depth) {
    ScopeEntry *e = &m->stack[--m->depth];
    // The end is queued, not written, and takes effect when the next line begins or the scan
    // closes. Nothing is queued if the end would lie before the start, as when a line reopens what
    // began on it, or if ScanStillNamed finds the record still in use. A singleton class opens no
    // record of its own, so it is not in the list.
    if ((e->type == MethodScope || e->type == ClassScope || e->type == ModuleScope) && e->function &&
        endLine >= e->function->start && !ScanStillNamed(m, e->function, m->depth, FunctionMask))
      ScanEndLater(&pendingEnds, e->function, endLine);
  }
  // The function in force follows the new top entry, so leaving a method puts its class back in
  // force.
  m->current = m->depth > 0 ? m->stack[m->depth - 1].function : nullptr;
}

// Pops until it meets an entry of findMask, which stays on top (answer 1), or has removed one of
// closeMask (answer 2); an emptied stack answers 0. findMask is tested first, so an entry that
// matches both masks is kept.
int Ruby_PopScopes(LangModule *m, int closeMask, int findMask)
{
  if (m->depth == 0)
    return 0;
  for (;;) {
    int t = topType(m);
    if (t & findMask)
      return 1;
    popTo(m, m->depth - 1, m->lineNo);
    if (t & closeMask)
      return 2;
    if (m->depth == 0)
      return 0;
  }
}

// A closing bracket that comes first on its line moves the line out to the level of what encloses
// it. After other tokens the level of the line stays as it was.
void followTop(LangModule *m)
{
  if (statementStart)
    lineLevel = topValue(m);
}

void Ruby_CloseScope(LangModule *m, int type)
{
  switch (type) {
  case 1:
    // Called at a semicolon and at the end of a line. The mask covers blocks, all brackets,
    // functions and WHEN, so these stay open and just other leftovers above them are dropped.
    Ruby_PopScopes(m, 0, 0x171E);
    break;
  case BlockScope: {
    // An "end" closes the nearest block and whatever lies above it. A class or method stands on
    // the stack as its own entry with a block on top, so the function entry has to go as well,
    // unless the entry below names the same function. With a class body at 1 and a method body at
    // 2, the "end" of the method brings its line to level 1.
    Ruby_PopScopes(m, BlockScope, 0);
    if (topType(m) == SingletonScope) {
      popTo(m, m->depth - 1, m->lineNo); // the singleton class ends with its block
    } else if (topType(m) & FunctionMask) {
      if (!(m->depth >= 2 && m->stack[m->depth - 2].function == m->stack[m->depth - 1].function))
        popTo(m, m->depth - 1, m->lineNo);
    }
    if (!embedded || statementStart)
      lineLevel = topValue(m);
    break;
  }
  case BraceScope:
    // A block between the brace and the top stops the search, so an unmatched "}" cannot close an
    // enclosing "do" or "def".
    Ruby_PopScopes(m, BraceScope, BlockScope);
    followTop(m);
    break;
  case ParenScope:
  case BracketScope:
    Ruby_PopScopes(m, type, BlockScope | BraceScope);
    followTop(m);
    break;
  case EmbDocScope:
    Ruby_PopScopes(m, EmbDocScope, 0);
    break;
  case StringScope:
    Ruby_PopScopes(m, StringScope, BlockScope | BraceScope);
    break;
  default:
    break;
  }
}

void Ruby_PushScope(LangModule *m, int type, const char *name = nullptr, int nameLength = 0)
{
  if (type & FunctionMask) {
    // Afterwards the top is the body of a class or module, or the stack is empty. If a "def" meets
    // an unclosed method in a class, that method's block and entry are removed and its record ends
    // on the line before; the class body stays.
    for (;;) {
      // unclosed blocks above the class or module body are dropped
      while (m->depth > 0 && !(topType(m) & BlockScope))
        popTo(m, m->depth - 1, m->lineNo - 1);
      if (m->depth == 1) {
        popTo(m, 0, m->lineNo - 1);
        break;
      }
      if (m->depth >= 2 && !(m->stack[m->depth - 2].type & 0x600)) {
        popTo(m, m->depth - 1, m->lineNo - 1);
        continue;
      }
      break;
    }
    if (!embedded || statementStart)
      lineLevel = topValue(m);
  }
  if (type == WhenScope) {
    // A new "when" removes the previous branch down to the block of its "case". With the "case" at
    // level 0, its block has 1, so each "when" line is shown at 1 and the lines below it at 2.
    if (Ruby_PopScopes(m, 0, BlockScope) == 1) {
      if (statementStart)
        lineLevel = topValue(m);
    }
  }
  int value = topValue(m);
  // Function entries keep the level of their surroundings; the BlockScope pushed right after them
  // adds the level for the body.
  if (type == BlockScope || type == BraceScope || type == ParenScope || type == BracketScope || type == WhenScope)
    value++;
  if (type == MethodScope || type == ClassScope || type == ModuleScope) {
    FunctionRec *rec = LangOpenFunction(m, m->lineNo);
    SetFunctionRange(rec, m->lineNo, 0);
    ScanKeepOpen(&pendingEnds, rec);
    rec->type = type == MethodScope ? FunctionTypeMethod : type == ClassScope ? FunctionTypeClass : FunctionTypeModule;
    // a method's name follows the keyword: until then the record has none,
    // not the one an earlier text of the line gave it
    if (name)
      ScanNameFunction(rec, name, nameLength);
    else
      SetFunctionName(rec, nullptr);
    m->current = rec;
    LangAppendToPrevious(m, value, type, rec);
  }
  LangPush(m, value, type, m->current);
}

void Ruby_SetDelimiters(LangModule *m, int c)
{
  // The four opening brackets close with their partner, and any other character closes with
  // itself.
  int close = c == '(' ? ')' : c == '<' ? '>' : c == '[' ? ']' : c == '{' ? '}' : c;
  setField(m, DelimShift, 0xff, (unsigned)close);
}

// 1 while the text goes on; at its closing delimiter the string ends and
// the answer is 1 for a quote character, 0 for any other delimiter.
int Ruby_StringEnd(LangModule *m, int c, bool *ended)
{
  *ended = false;
  if (c != closeDelim(m))
    return 1;
  *ended = true;
  // The closing character is compared first and the field cleared last, so no delimiter remains
  // set once code resumes.
  Ruby_CloseScope(m, StringScope);
  setCond(m, Code);
  setField(m, DelimShift, 0xff, 0);
  return c == '"' || c == '\'' || c == '`';
}

bool isNameStart(int c) { return ScanIsAlpha(c); }
int nameLength(const char *p, const char *end)
{
  return p < end && isNameStart((unsigned char)*p) ? ScanSpan(p, end, ScanIsAlnum) : 0;
}

const char *const builtins[] = {
  "Array",  "Float",   "Integer", "String", "at_exit", "autoload", "binding", "caller",
  "catch",  "chomp",   "chop",    "eval",   "exec",    "exit",     "fork",    "format",
  "gets",   "global_variables",   "gsub",   "lambda",  "load",     "local_variables", "loop",
  "open",   "p",       "print",   "printf", "proc",    "raise",    "rand",    "readline",
  "readlines", "require", "select", "sleep", "split",  "sprintf",  "srand",   "sub",
  "syscall", "system", "test",    "trace_var", "trap", "untrace_var"};
const char *const bangBuiltins[] = {"chomp", "chop", "exit", "gsub", "sub"}; // also with "!"
const char *const keywords[] = {"BEGIN", "END",   "__FILE__", "__LINE__", "alias", "and",    "break",
                                "class", "defined", "false",  "in",       "module", "next",  "nil",
                                "not",   "or",    "redo",     "retry",    "return", "self",  "super",
                                "then",  "true",  "undef",    "yield"};
// operatorLength takes the first entry that fits, so a longer operator must stand before those it
// begins with: "<=>" before "<=", and "**=" before "**".
const char *const operators[] = {"<=>", "...", "<<=", ">>=", "&&=", "**=", "||=", "+@", "-@", "=>", "!=",
                                 "<=",  "==",  ">=",  "!~",  "=~",  "++",  "*-",  "--", "..", "%=", "&=",
                                 "*=",  "+=",  "-=",  "/=",  "^=",  "|=",  "<<",  ">>", "&&", "**", "||"};
// The first match wins here too, so "[]=" must come before "[]" and "===" before "==".
const char *const operatorMethods[] = {"<=>", "===", "[]=", "**", "+@", "-@", "!@", "~@", "..", "<<", "<=",
                                       "==",  "=~",  "!=",  "!~", ">=", ">>", "[]", "%",  "&",  "*",  "+",
                                       "-",   "/",   "<",   ">",  "^",  "|",  "~",  "!",  "`"};

template <size_t N>
bool inTable(const char *const (&t)[N], const char *p, int n)
{
  return ScanFindWord(t, (int)N, p, n) >= 0;
}

// Every token but blanks goes through here and ends the start of the line and of the statement.
// Code that depends on statementStart has to run before its token is emitted, which is why scopes
// are pushed and closed first.
void emit(LangModule *m, int len, int cls)
{
  if (len > 0)
    m->emit(m->client, len, cls, 0);
  m->bol = 0;
  statementStart = 0;
}

// Blanks: the statement-start flag stays.
int blanks(LangModule *m, const char *p, const char *end)
{
  int n = ScanSpan(p, end, ScanIsBlank);
  if (n > 0) {
    m->emit(m->client, n, TokenWhiteSpace, 0);
    m->bol = 0;
  }
  return n;
}

int operatorLength(const char *p, const char *end)
{
  for (const char *op : operators) {
    int n = (int)strlen(op);
    if (end - p >= n && !memcmp(p, op, (size_t)n))
      return n;
  }
  // A single "=" is left out of the set, because codeToken treats it separately as the start of a
  // new statement.
  return ScanInSet<"!%&*+,-./:<>?@\\^|~">((unsigned char)*p) ? 1 : 0;
}

// "%>" leaving embedded code.
int leaveCode(LangModule *m, const char *p, const char *end)
{
  if (!embedded || end - p < 2 || p[0] != '%' || p[1] != '>')
    return 0;
  if (statementStart)
    lineLevel = 0;
  // The return condition was saved in stored form, so it is assigned directly and must not pass
  // through setCond.
  m->condition = (int)((word(m) >> CodeShift) & 0xf);
  emit(m, 2, TokenSpecialChars);
  return 2;
}

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  if (avail == 0) {
    Ruby_CloseScope(m, 1);
    // The bodies of here-documents begin on the line after the one that announced them, so the
    // switch waits until the rest of this line has been read as code.
    if (hereList(m))
      setCond(m, HereBody);
    return ScriptEndLine(m, TokenText, lineLevel);
  }
  if (int n = leaveCode(m, p, end))
    return n;
  const int ch = (unsigned char)p[0];
  int b = ScanSpan(p, end, ScanIsBlank);
  // Blanks before a "#" join the comment token, so this test has to come before the one for plain
  // blanks.
  if (p + b < end && p[b] == '#') {
    setCond(m, Comment);
    emit(m, b + 1, TokenComment);
    return b + 1;
  }
  if (b > 0)
    return blanks(m, p, end);
  if (m->bol && avail >= 6 && !memcmp(p, "=begin", 6)) {
    lineLevel = 0;
    Ruby_PushScope(m, EmbDocScope);
    setCond(m, EmbDoc);
    emit(m, 6, TokenComment);
    return 6;
  }
  if (ch == '<' && avail >= 3 && p[1] == '<') {
    // A here-document needs its name or quoted word directly behind "<<" or "<<-"; in "a << b" the
    // blank makes it an operator. For <<-"EOS" k is 3, r is 3 and n is 5, so 8 characters are
    // consumed while the terminator is just EOS.
    int k = p[2] == '-' ? 3 : 2;
    int n = nameLength(p + k, end);
    const char *text = p + k;
    int tlen = n, cls = TokenText;
    if (n == 0 && p + k < end && (p[k] == '"' || p[k] == '\'')) {
      int r = ScanSpan(p + k + 1, end, [](int x) { return !ScanIsBlank(x) && x != '"' && x != '\''; });
      if (r > 0 && p + k + 1 + r < end && (p[k + 1 + r] == '"' || p[k + 1 + r] == '\'')) {
        text = p + k + 1;
        tlen = r;
        n = r + 2;
        cls = TokenStringConstant;
      }
    }
    if (n > 0) {
      // At most four terminators can wait at once. A further one is still coloured but not
      // remembered.
      if (ScanCountTerminators(hereList(m)) < 4)
        setHereList(m, ScanPushTerminator(hereList(m), text, tlen));
      emit(m, k, TokenSpecialChars);
      emit(m, n, cls);
      return k + n;
    }
  }
  if (ch == '%' && avail >= 2) {
    if (p[1] == '!' || p[1] == '|') {
      Ruby_SetDelimiters(m, p[1]);
      Ruby_PushScope(m, StringScope);
      setCond(m, StringBody);
      emit(m, 2, TokenSpecialChars);
      return 2;
    }
    // The character after the letter is the delimiter, and a letter, digit or blank there rules
    // the literal out. "%w[" goes out as three tokens and will end at "]".
    if (avail >= 3 && ScanInSet<"!Qqrwx">(p[1]) && !ScanIsAlnum((unsigned char)p[2]) && !ScanIsBlank(p[2])) {
      Ruby_SetDelimiters(m, p[2]);
      Ruby_PushScope(m, StringScope);
      setCond(m, StringBody);
      emit(m, 1, TokenSpecialChars);
      emit(m, 1, TokenReservedWord);
      emit(m, 1, TokenSpecialChars);
      return 3;
    }
  }
  // A slash opens a pattern if another slash follows later on the line, but not directly behind
  // it. Otherwise it is left to operatorLength as a division.
  if (ch == '/' && avail >= 2 && p[1] != '/' && memchr(p + 1, '/', (size_t)(avail - 1))) {
    Ruby_SetDelimiters(m, '/');
    Ruby_PushScope(m, StringScope);
    setCond(m, StringBody);
    emit(m, 1, TokenSpecialChars);
    return 1;
  }
  if (ch == '"' || ch == '\'' || ch == '`') {
    Ruby_SetDelimiters(m, ch);
    Ruby_PushScope(m, StringScope);
    setCond(m, StringBody);
    emit(m, 1, TokenStringConstant);
    return 1;
  }
  if (isNameStart(ch)) {
    int n = nameLength(p, end);
    if (n < avail && (p[n] == '!' || p[n] == '?') &&
        ((p[n] == '!' && inTable(bangBuiltins, p, n)) || (p[n] == '?' && ScanIsWord(p, n, "iterator")))) {
      emit(m, n, TokenReservedWord);
      emit(m, 1, TokenSpecialChars);
      return n + 1;
    }
    if (inTable(builtins, p, n)) {
      emit(m, n, TokenReservedWord);
      return n;
    }
    // after "a." a word names a method ("other.class", "range.end"): it
    // opens and closes nothing
    if (p - m->input.buf >= 1 && p[-1] == '.' && !(p - m->input.buf >= 2 && p[-2] == '.')) {
      emit(m, n, inTable(keywords, p, n) ? TokenReservedWord : TokenText);
      return n;
    }
    if ((ScanIsWord(p, n, "class") || ScanIsWord(p, n, "module"))) {
      int bl = ScanSpan(p + n, end, ScanIsBlank);
      // "class << self" pushes a SingletonScope and a block, so that a "def" inside finds a class
      // body below it. It is tested before the named form, since "<<" is not a name.
      if (bl > 0 && ScanIsWord(p, n, "class") && end - (p + n + bl) >= 2 && p[n + bl] == '<' && p[n + bl + 1] == '<') {
        Ruby_PushScope(m, SingletonScope);
        Ruby_PushScope(m, BlockScope);
        emit(m, n + bl, TokenReservedWord);
        emit(m, 2, TokenSpecialChars);
        return n + bl + 2;
      }
      int k = bl > 0 ? nameLength(p + n + bl, end) : 0;
      if (k > 0) {
        // the first six characters are the keyword's, the rest the name's
        Ruby_PushScope(m, p[0] == 'c' ? ClassScope : ModuleScope, p + n + bl, k);
        Ruby_PushScope(m, BlockScope);
        // "module Foo" gives 6 characters as keyword and 4 as text, the blank included. Without a
        // name on the line no scope is pushed, and the word is coloured by the keyword table
        // further down.
        int six = n + bl < 6 ? n + bl : 6;
        emit(m, six, TokenReservedWord);
        emit(m, n + bl + k - six, TokenText);
        return n + bl + k;
      }
    }
    if (ScanIsWord(p, n, "def")) {
      // The record is opened without a name; MethodName makes methodNameToken read the words that
      // follow and fill it in.
      Ruby_PushScope(m, MethodScope);
      Ruby_PushScope(m, BlockScope);
      setCond(m, MethodName);
      emit(m, n, TokenReservedWord);
      return n;
    }
    if (ScanIsWord(p, n, "__END__")) {
      // All open records end on this line, and DataSection then takes every following line as
      // comment.
      popTo(m, 0, m->lineNo);
      Ruby_PushScope(m, DataScope);
      setCond(m, DataSection);
      emit(m, n, TokenReservedWord);
      return n;
    }
    if (inTable(keywords, p, n)) {
      emit(m, n, TokenReservedWord);
      return n;
    }
    if (ScanIsWord(p, n, "when")) {
      Ruby_PushScope(m, WhenScope);
      emit(m, n, TokenReservedWord);
      return n;
    }
    if (ScanIsWord(p, n, "ensure") || ScanIsWord(p, n, "else") || ScanIsWord(p, n, "elsif") || ScanIsWord(p, n, "rescue")) {
      // These words stand one level out from the body they divide. Just this line moves; the stack
      // keeps its level for the lines that follow.
      if (lineLevel > 0 && (topType(m) & (BlockScope | WhenScope)))
        lineLevel--;
      emit(m, n, TokenReservedWord);
      return n;
    }
    if (ScanIsWord(p, n, "do") || ScanIsWord(p, n, "begin") || ScanIsWord(p, n, "for") || ScanIsWord(p, n, "while") || ScanIsWord(p, n, "case")) {
      Ruby_PushScope(m, BlockScope);
      emit(m, n, TokenReservedWord);
      return n;
    }
    if (ScanIsWord(p, n, "until") || ScanIsWord(p, n, "unless") || ScanIsWord(p, n, "if")) {
      // At the start of a statement these words open a block that needs an "end". In "return if
      // done" the word is a modifier and must not push anything.
      if (statementStart)
        Ruby_PushScope(m, BlockScope);
      emit(m, n, TokenReservedWord);
      return n;
    }
    if (ScanIsWord(p, n, "end")) {
      Ruby_CloseScope(m, BlockScope);
      emit(m, n, TokenReservedWord);
      return n;
    }
    emit(m, n, TokenText);
    return n;
  }
  switch (ch) {
  case '[':
    Ruby_PushScope(m, BracketScope);
    emit(m, 1, TokenSpecialChars);
    return 1;
  case ']':
    Ruby_CloseScope(m, BracketScope);
    emit(m, 1, TokenSpecialChars);
    return 1;
  case '(':
  case '{':
    Ruby_PushScope(m, ch == '(' ? ParenScope : BraceScope);
    emit(m, 1, TokenSpecialChars);
    // What follows an opening parenthesis or brace can begin a statement, so an "if" there opens a
    // block. In HTML+Ruby the flag stays off.
    statementStart = !embedded;
    return 1;
  case ')':
    Ruby_CloseScope(m, ParenScope);
    emit(m, 1, TokenSpecialChars);
    return 1;
  case '}':
    Ruby_CloseScope(m, BraceScope);
    emit(m, 1, TokenSpecialChars);
    return 1;
  case ';':
    Ruby_CloseScope(m, 1);
    emit(m, 1, TokenSpecialChars);
    return 1;
  default:
    break;
  }
  if ((ch == '$' || ch == '@') && avail >= 2) {
    int n = nameLength(p + 1, end);
    if (n > 0) {
      emit(m, 1, TokenSpecialChars);
      emit(m, n, TokenText);
      return 1 + n;
    }
    if (ch == '$' && ScanInSet<"!$&*+,./0:;<=>?@\\~`'\"123456789">(p[1])) {
      emit(m, 2, TokenSpecialChars);
      return 2;
    }
    if (ch == '$' && p[1] == '-' && avail >= 3 && ScanInSet<"0FIadilpv">(p[2])) {
      emit(m, 3, TokenSpecialChars);
      return 3;
    }
  }
  if (int n = operatorLength(p, end)) {
    emit(m, n, TokenSpecialChars);
    return n;
  }
  if (ch == '=') {
    emit(m, 1, TokenSpecialChars);
    // In "x = if ready" the "if" has its own "end", so it must count as the start of a statement.
    // Blanks in between keep the flag.
    statementStart = 1;
    return 1;
  }
  emit(m, 1, TokenText);
  return 1;
}

int methodNameToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = cond(m);
  if (avail == 0) {
    setCond(m, Code);
    return ScriptEndLine(m, TokenText, lineLevel);
  }
  if (c == AfterReceiver && avail >= 1 && (p[0] == '.' || (avail >= 2 && p[0] == ':' && p[1] == ':'))) {
    int n = p[0] == '.' ? 1 : 2;
    emit(m, n, TokenSpecialChars);
    return n;
  }
  if (int n = blanks(m, p, end))
    return n;
  if (c == MethodName) {
    int at = p[0] == '@' ? 1 : 0;
    int n = nameLength(p + at, end);
    if (n > 0) {
      const char *q = p + at + n;
      // In "def self.open" the word "self" is a receiver because a dot follows. AfterReceiver then
      // passes over the dot, and "open" becomes the name of the record. A "::" works in the same
      // way.
      if (q < end && (*q == '.' || (end - q >= 2 && q[0] == ':' && q[1] == ':'))) {
        setCond(m, AfterReceiver);
        emit(m, at + n, TokenText);
        return at + n;
      }
    }
  }
  int n = 0;
  int at = c == MethodName && p[0] == '@' ? 1 : 0;
  if (int k = nameLength(p + at, end)) {
    n = at + k;
    // "empty?", "save!", a setter "name=" (not "name ==", nor an endless
    // method's "name = value")
    if (n < avail && (p[n] == '?' || p[n] == '!'))
      n++;
    else if (n < avail && p[n] == '=' && !(n + 1 < avail && strchr("=~>", p[n + 1])))
      n++;
  } else
    for (const char *op : operatorMethods) {
      // No word was found, so the method may be an operator such as "<=>" or "[]=", which then
      // names the record.
      int k2 = (int)strlen(op);
      if (avail >= k2 && !memcmp(p, op, (size_t)k2)) {
        n = k2;
        break;
      }
    }
  setCond(m, Code);
  if (n > 0) {
    ScanNameFunction(m->current, p, n);
    emit(m, n, isNameStart((unsigned char)p[0]) || p[0] == '@' ? TokenText : TokenSpecialChars);
    return n;
  }
  if (embedded && c == AfterReceiver) {
    setCond(m, Markup);
    emit(m, 1, TokenText);
    return 1;
  }
  emit(m, 1, TokenSpecialChars);
  return 1;
}

int rubyToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  switch (cond(m)) {
  case Comment: {
    if (avail == 0) {
      setCond(m, Code);
      return ScriptEndLine(m, TokenText, lineLevel);
    }
    if (int n = leaveCode(m, p, end))
      return n;
    if (p[0] == '\\') {
      if (avail == 1) {
        emit(m, 1, TokenSpecialChars);
        return ScriptEndLine(m, TokenComment, lineLevel);
      }
      emit(m, 1, TokenComment);
      return 1;
    }
    // In embedded code the run also stops at "%", so that leaveCode gets to see a "%>" inside a
    // comment. A character that stops the run without meaning anything is consumed alone.
    int n = ScanSpan(p, end, [](int x) { return x != '\\' && !(embedded && x == '%'); });
    emit(m, n ? n : 1, TokenComment);
    return n ? n : 1;
  }
  case EmbDoc:
    if (avail == 0) {
      lineLevel = 0;
      return ScriptEndLine(m, TokenComment, 0);
    }
    if (m->bol && avail >= 4 && !memcmp(p, "=end", 4)) {
      // The condition changes before the line is emitted, so the text after "=end" is still
      // comment while the end of the line is already handled as code.
      lineLevel = 0;
      Ruby_CloseScope(m, EmbDocScope);
      setCond(m, Code);
    }
    emit(m, avail, TokenComment);
    return avail;
  case HereBody: {
    // bol tells an empty line of the body from the end of a line already consumed. An empty line
    // goes on to the code below, which ends it there.
    if (avail == 0 && !m->bol) {
      lineLevel = 0;
      return ScriptEndLine(m, TokenComment, 0);
    }
    if (embedded && m->bol && avail == 2 && p[0] == '%' && p[1] == '>')
      return leaveCode(m, p, end);
    int b = ScanSpan(p, end, ScanIsBlank);
    // Bodies are matched in the order they were announced. With two waiting, the first terminator
    // switches to Code, and the end of that same line finds the second still in the list and
    // returns to HereBody.
    if (b < avail && ScanIsFirstTerminator(hereList(m), p + b, avail - b)) {
      setHereList(m, ScanPopTerminator(hereList(m)));
      setCond(m, Code);
      emit(m, avail, TokenSpecialChars);
    } else {
      emit(m, avail, TokenStringConstant);
    }
    if (avail == 0) {
      lineLevel = 0;
      return ScriptEndLine(m, TokenComment, 0);
    }
    return avail;
  }
  case StringBody: {
    if (avail == 0)
      return ScriptEndLine(m, TokenComment, lineLevel);
    // The backslash takes the next character with it, so an escaped delimiter does not end the
    // string.
    if (p[0] == '\\' && avail >= 2) {
      emit(m, 2, TokenStringConstant);
      return 2;
    }
    // A "(?#...)" remark is coloured as a comment inside the string. For "(?#ab)" close is 5
    // characters on, which gives tokens of 2, 3 and 1.
    if (avail >= 3 && p[0] == '(' && p[1] == '?' && p[2] == '#') {
      const char *close = (const char *)memchr(p + 3, ')', (size_t)(avail - 3));
      if (close) {
        emit(m, 2, TokenStringConstant);
        emit(m, (int)(close - p) - 2, TokenComment);
        emit(m, 1, TokenStringConstant);
        return (int)(close - p) + 1;
      }
    }
    bool ended;
    int r = Ruby_StringEnd(m, (unsigned char)p[0], &ended);
    emit(m, 1, !ended || r ? TokenStringConstant : TokenSpecialChars);
    return 1;
  }
  case MethodName:
  case AfterReceiver:
    return methodNameToken(m, p, end);
  case DataSection:
    if (avail == 0)
      return ScriptEndLine(m, TokenComment, lineLevel);
    emit(m, avail, TokenComment);
    return avail;
  default:
    return codeToken(m, p, end);
  }
}

// ---- markup of HTML+Ruby

bool isEntityChar(int c) { return ScanIsAlnum(c); }

int markupToken(LangModule *m, const char *p, const char *end)
{
  const int c = cond(m);
  const int avail = (int)(end - p);
  if (avail == 0) {
    switch (c) {
    case MarkupComment:
      return ScriptEndLine(m, TokenComment, lineLevel);
    case InDecl:
      return ScriptEndLine(m, TokenText, lineLevel);
    case InTag:
    case AfterAttr:
      // A line break after an attribute name or value separates like a blank, so the next line may
      // start a new attribute.
      setCond(m, InTag);
      return ScriptEndLine(m, TokenText, lineLevel);
    case AttrDq:
    case AttrSq:
      return ScriptEndLine(m, TokenStringConstant, lineLevel);
    default:
      lineLevel = 0;
      return ScriptEndLine(m, TokenText, 0);
    }
  }
  const int ch = (unsigned char)p[0];
  if (ch == '<' && avail >= 2 && p[1] == '%' && c != InDecl && c != MarkupComment) {
    int n = avail >= 3 && p[2] == '=' ? 3 : 2;
    // Saving the condition lets code stand inside an attribute: from AttrDq, stored as 2, "%>"
    // brings back 2 and the quoted value goes on. Declarations and markup comments do not enter
    // code.
    setField(m, CodeShift, 0xf, (unsigned)m->condition);
    setCond(m, Code);
    emit(m, n, TokenSpecialChars);
    statementStart = 1; // "<%" begins a statement
    return n;
  }
  if (ch == '&' && (c == Markup || c == AttrDq || c == InTag)) {
    int n = 0;
    // The branches cover hexadecimal, decimal and named entities; a semicolon is taken along if
    // present. "&#65;" counts 2 + 2 + 1 = 5, and "&amp;" counts 1 + 3 + 1 = 5.
    if (avail >= 5 && p[1] == '#' && p[2] == 'x' && isEntityChar((unsigned char)p[3]) && isEntityChar((unsigned char)p[4]))
      n = 5;
    else if (avail >= 3 && p[1] == '#' && ScanIsDigit((unsigned char)p[2]))
      n = 2 + ScanSpan(p + 2, end, ScanIsDigit);
    else if (int k = nameLength(p + 1, end))
      n = 1 + k;
    if (n) {
      if (n < avail && p[n] == ';')
        n++;
      emit(m, n, TokenPreprocessor);
      return n;
    }
  }
  if (ch == '<' && avail >= 5 && !memcmp(p, "<!--#", 5) && c != InDecl && c != MarkupComment) {
    // The directive must close on the same line. If the end is missing, or another "--" comes
    // first, the text is read as an ordinary declaration below.
    for (const char *q = p + 5; q + 3 <= end; q++) {
      if (q[0] == '-' && q[1] == '-' && q[2] != '>')
        break;
      if (!memcmp(q, "-->", 3)) {
        emit(m, (int)(q - p) + 3, TokenPreprocessor);
        return (int)(q - p) + 3;
      }
    }
  }
  switch (c) {
  case MarkupComment:
    if (ch == '-' && avail >= 2 && p[1] == '-') {
      // The return has its own field because a comment can open from InDecl, InTag or AfterAttr.
      // "<!-- a -->" runs from InDecl to MarkupComment at the first "--", back to InDecl at the
      // second, and to Markup at ">".
      m->condition = (int)((word(m) >> CommentShift) & 0xf);
      emit(m, 2, TokenComment);
      return 2;
    }
    emit(m, 1, TokenComment);
    return 1;
  case AttrDq:
  case AttrSq:
    if (ch == (c == AttrDq ? '"' : '\'')) {
      setCond(m, InTag);
      emit(m, 1, TokenStringConstant);
      return 1;
    }
    if (ch == '\\' && avail >= 2) {
      emit(m, 2, TokenStringConstant);
      return 2;
    }
    emit(m, 1, TokenStringConstant);
    return 1;
  case InDecl:
  case InTag:
  case AfterAttr:
    if (ch == '-' && avail >= 2 && p[1] == '-') {
      setField(m, CommentShift, 0xf, (unsigned)m->condition);
      setCond(m, MarkupComment);
      emit(m, 2, TokenComment);
      return 2;
    }
    if (ch == '>') {
      setCond(m, Markup);
      emit(m, 1, TokenSpecialChars);
      return 1;
    }
    if (c == InDecl) {
      emit(m, 1, TokenText);
      return 1;
    }
    if (ch == '"' || ch == '\'') {
      setCond(m, ch == '"' ? AttrDq : AttrSq);
      emit(m, 1, TokenStringConstant);
      return 1;
    }
    if (c == InTag) {
      if (ch == '<' && (nameLength(p + 1, end) || (avail > 2 && p[1] == '/' && nameLength(p + 2, end)))) {
        int n = p[1] == '/' ? 2 + nameLength(p + 2, end) : 1 + nameLength(p + 1, end);
        emit(m, n, TokenSpecialChars);
        return n;
      }
      if (int n = nameLength(p, end)) {
        // After a name, AfterAttr lets "=" and an unquoted value follow. In "<a href=x>" the
        // "href" is the attribute, "x" a string and ">" ends the tag; a blank would return to
        // InTag for the next attribute.
        setCond(m, AfterAttr);
        emit(m, n, TokenReservedWord);
        return n;
      }
      emit(m, 1, TokenText);
      return 1;
    }
    if (ch == '=') {
      emit(m, 1, TokenSpecialChars);
      return 1;
    }
    if (ScanIsBlank(ch)) {
      setCond(m, InTag);
      emit(m, 1, TokenText);
      return 1;
    }
    {
      int n = ScanSpan(p, end, [](int x) { return !ScanIsBlank(x) && !ScanInSet<"\"'<=>">(x); });
      emit(m, n ? n : 1, n ? TokenStringConstant : TokenText);
      return n ? n : 1;
    }
  default: // markup text
    if (ch == '<' && avail >= 2 && p[1] == '!') {
      int n = 2 + nameLength(p + 2, end);
      setCond(m, InDecl);
      emit(m, n, TokenSpecialChars);
      return n;
    }
    if (ch == '<' && (nameLength(p + 1, end) || (avail > 2 && p[1] == '/' && nameLength(p + 2, end)))) {
      int n = p[1] == '/' ? 2 + nameLength(p + 2, end) : 1 + nameLength(p + 1, end);
      setCond(m, InTag);
      emit(m, n, TokenSpecialChars);
      return n;
    }
    {
      // A "<" or "&" that began nothing above is consumed alone; any other text runs up to the
      // next of them.
      int n = ch == '<' || ch == '&' ? 1 : ScanSpan(p, end, [](int x) { return x != '<' && x != '&'; });
      emit(m, n, TokenText);
      return n;
    }
  }
}

int token(LangModule *m, const char *p, const char *end, bool)
{
  const int avail = (int)(end - p);
  // In HTML+Ruby a line that begins with seven or more of the same character "<", "=" or ">" is a
  // comment as a whole. The test comes before any condition is looked at and changes none, so the
  // next line goes on as if this one were absent.
  if (embedded && m->bol && avail >= 7 && (p[0] == '>' || p[0] == '=' || p[0] == '<') &&
      ScanSpan(p, end, [c = p[0]](int x) { return x == c; }) >= 7) {
    lineLevel = 0;
    emit(m, avail, TokenComment);
    return avail;
  }
  if (embedded && cond(m) >= Markup)
    return markupToken(m, p, end);
  return rubyToken(m, p, end);
}

int Ruby_Lex(LangModule *m)
{
  embedded = false;
  return ScanLine(m, token);
}

int eRuby_Lex(LangModule *m)
{
  embedded = true;
  return ScanLine(m, token);
}

void rubyBeginLine(LangModule *m)
{
  // Ends queued on the line before are written now, when no later token of that line can reopen
  // the record.
  ScanApplyEnds(&pendingEnds); // the line before is done
  lineLevel = topValue(m);
  statementStart = 1;
}

// Classes, modules and methods still open at the end of the text end at its
// last line; when the editor stops early the lines below keep their ends.
void rubyCloseScan(LangModule *m)
{
  if (!m->stoppedEarly)
    popTo(m, 0, m->lineNo - 1);
  // The queue is emptied even after an early stop, since the ends in it come from lines that were
  // scanned.
  ScanApplyEnds(&pendingEnds);
  m->depth = 0;
}

LANG_SLOT_PROCEDURES(Ruby, ruby, rubyHooks)
LANG_SLOT_PROCEDURES(eRuby, eruby, eRubyHooks)


} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Ruby_parser_description;
const ParserDescription Ruby_parser_description = {
  "ruby",
  "Ruby",
  Ruby_InitParser,
  Ruby_DestroyParser,
  &RubyFeatures,
  Ruby_LineInfo,
  Ruby_FreeState,
  Ruby_CompareState,
  Ruby_NoOp,
  Ruby_FuncListNavigate,
  Ruby_Outlining,
  Ruby_SwitchParser,
};
BREV_EXPORT extern const ParserDescription eRuby_parser_description;
const ParserDescription eRuby_parser_description = {
  "eruby",
  "HTML+Ruby",
  eRuby_InitParser,
  eRuby_DestroyParser,
  &RubyFeatures,
  eRuby_LineInfo,
  eRuby_FreeState,
  eRuby_CompareState,
  eRuby_NoOp,
  eRuby_FuncListNavigate,
  eRuby_Outlining,
  eRuby_SwitchParser,
};
}
