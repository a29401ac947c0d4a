// ObjectiveC: scanner, indentation scopes, class and method records.
#include "cfamily.h"
#include "../services.h"

#include <string.h>

namespace {

// Colours Objective-C text and derives indentation and records of classes and methods from a stack
// of scopes, leaning on the C-family helpers. Objc_Lex picks a token procedure by m->condition. A
// class word switches to ClassCond, where the next identifier opens the class record; inside a
// class a leading + or - switches to MethodCond, which looks for the method's name. Entries carry
// m->current, so a record is made before its entry is pushed. objcBeginLine has to run before a
// line is scanned, as it sets up os and the line's starting level.
enum {
  CodeCond = 1,
  StringCond = 2,
  ClassCond = 3,
  CommentCond = 4,
  PreprocCond = 5,
  MethodCond = 7
};

enum {
  BRACE = C_BRACE, PAREN = C_PAREN, FOR = C_FOR, WHILE = C_WHILE, IF = C_IF, CASE = C_CASE,
  CONTINUATION = C_CONTINUATION, ELSE = C_ELSE, IF_DONE = C_IF_DONE, DO = C_DO,
  CLASS = 0x0004,
  METHOD = 0x0008,
  BODY = C_BODY_FLAG // a method entry whose body has opened
};

enum { FunctionMask = CLASS | METHOD, StackRoom = 256 };

int Objc_Lex(LangModule *m);
void objcBeginLine(LangModule *m);
void objcCloseScan(LangModule *m);

const LangHooks objcHooks = {
  FunctionMask, StackRoom, CodeCond, Objc_Lex, objcBeginLine, objcCloseScan,
  1, // exact compare
  0, 0,
};

LangModule om;

// Scanner state kept beside the module's own. Only commentReturn outlives a line, through
// moduleWord; hold and ppContinued are cleared at a line's start, and pass remembers which pass
// has had its methods confirmed.
struct {
  int hold;
  int commentReturn;
  int ppContinued;
  int pass;
} os;

int kindOf(int type) { return type & ~BODY; }
bool topIs(LangModule *m, int type) { return CTopIs(m, type, BODY); }

int unwind(LangModule *m, int target, int barrier)
{
  return CUnwind(m, target, barrier, FunctionMask, true);
}

void pop(LangModule *m) { CPop(m, FunctionMask, true); }

// Runs after a token that counts as code. Comments and blanks go through emitPlain and skip it, so
// they leave a finished if on the stack alone.
void afterToken(LangModule *m)
{
  CAfterToken(m, topIs(m, IF_DONE), &os.hold, [m] { unwind(m, 0, 0x81); });
}

void emitTok(LangModule *m, int len, int cls)
{
  CEmit(m, len, cls, 0);
  afterToken(m);
}

void emitPlain(LangModule *m, int len, int cls) { CEmit(m, len, cls, 0); }

// A class or method record that starts on the current line.
FunctionRec *newRecord(LangModule *m, int type, const char *p, int len, int ftype)
{
  char name[256];
  CopyName(name, sizeof name, p, len);
  FunctionRec *f = LangOpenFunction(m, m->lineNo);
  SetFunctionRange(f, m->lineNo, 0);
  if (!f->name || strcmp(f->name, name) != 0)
    SetFunctionName(f, name);
  f->type = ftype;
  LangAppendToPrevious(m, CPreviousTopLevel(m), type, f);
  // push stores m->current in the new entry, so this must be set before the caller pushes.
  m->current = f;
  return f;
}

void push(LangModule *m, int type)
{
  // Only an else can go on from a finished if, so another scope closes it first, before the level
  // is read from the stack.
  if (type != ELSE)
    CCloseDoneIf(m, BODY, FunctionMask);
  int value = CLevel(m);
  switch (type) {
  case FOR:
  case WHILE:
  case IF:
  case ELSE:
  case CASE:
    value = CControlLevel(m, type, BODY, FunctionMask);
    if (value < 0)
      return;
    break;
  case CONTINUATION:
    value = CLevel(m) + 1;
    break;
  case BRACE: {
    unwind(m, 0, 0xAFD);
    ScopeEntry *t = CTop(m);
    value = CBraceLevel(m, t, t && kindOf(t->type) == METHOD, 0x370);
    break;
  }
  // These take the current level, so neither a class nor a method head indents by itself.
  default: // parenthesis, class, method, do
    break;
  }
  LangPush(m, value, type, m->current);
}

void endClass(LangModule *m)
{
  // Without a class at the bottom, @end changes nothing. Otherwise the class record ends on this
  // line, methods still open are popped, and the class entry goes by setting the depth to 0, as
  // its end is already written.
  if (m->depth > 0 && m->stack[0].type == CLASS) {
    CSetEnd(m->stack[0].function, m->lineNo);
    while (m->depth > 1)
      pop(m); // methods left open
    m->depth = 0;
    m->lineIndent = 0;
    m->current = nullptr;
  }
}

void closeBrace(LangModule *m)
{
  unwind(m, BRACE, CLASS | METHOD);
  // A method uncovered by the brace means that its body has just closed, so its record ends here.
  // The brace around instance variables uncovers the CLASS entry instead, which stays until @end.
  if (topIs(m, METHOD)) {
    FunctionRec *f = CTop(m)->function;
    CSetEnd(f, m->lineNo);
    m->depth--;
    CFollowEntries(m, f, FunctionMask);
  }
  CAfterBlock(m, BODY, &os.hold);
}

void closeStatement(LangModule *m)
{
  CCloseStatement(m, METHOD, BODY, FunctionMask, &os.hold); // a method head: a declaration in an interface
}

int endLine(LangModule *m, int endClass, int level)
{
  // Saves where a comment that crosses the line end must return to: one opened in a directive
  // stores 5, one opened in code 1. 0 stands for no open comment and is read back as CodeCond.
  m->cur->moduleWord = m->condition == CommentCond ? os.commentReturn : 0;
  CEndLine(m, endClass, level < 0 ? 0 : level);
  return 1;
}

int endOfLineRule(LangModule *m)
{
  // Strings, comments and ClassCond carry over, so a class name may stand on the next line. A
  // directive carries over only when continued, and a method head whose name has not come by the
  // line end is given up.
  switch (m->condition) {
  case StringCond:
  case CommentCond:
    return endLine(m, TokenComment, m->lineIndent);
  case PreprocCond:
    if (!os.ppContinued)
      m->condition = CodeCond;
    m->lineIndent = 0;
    return endLine(m, TokenPreprocessor, 0);
  case MethodCond:
    m->condition = CodeCond;
    return endLine(m, TokenText, m->lineIndent);
  default:
    return endLine(m, TokenText, m->lineIndent);
  }
}

const char *const controlWords[] = {"if", "else", "for", "while", "do", nullptr};
// Runs parallel to controlWords: the index found there selects the scope, so both must change
// together.
const int controlScopes[] = {IF, ELSE, FOR, WHILE, DO};
const char *const plainWords[] = {
  "switch", "break",  "continue", "sizeof", "asm",    "goto",    "return", "signed",  "unsigned",
  "double", "float",  "char",     "void",   "int",    "short",   "long",   "static",  "extern",
  "inline", "global", "volatile", "register", "auto", "const",   "typedef", "struct", "union",
  "enum",   "BOOL",   "Class",    "id",     "IMP",    "SEL",     "STR",    "nil",     "Nil",
  "self",   "super",  nullptr};
const char *const atPlainWords[] = {"@class", "@defs", "@encode", "@selector", nullptr};
const char *const accessWords[] = {"@protected", "@public", "@private", nullptr};
const char *const methodTypeWords[] = {"signed", "unsigned", "double", "float", "char",
                                       "void",   "int",      "short",  "long",  nullptr};

// Operators and punctuation of code; returns the length.
int punctuation(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const unsigned char c = (unsigned char)p[0];
  int k = 1;
  switch (c) {
  case '(':
    push(m, PAREN);
    break;
  case ')':
    unwind(m, PAREN, 0x000D);
    break;
  case '{':
    push(m, BRACE);
    break;
  case '}':
    closeBrace(m);
    break;
  case ';':
    closeStatement(m);
    break;
  case ',':
    unwind(m, CONTINUATION, 0xFF);
    break;
  default:
    // Comparisons are taken first: == and <= are one token of length 2 and push nothing, while =
    // opens a continuation.
    if (avail >= 2 && p[1] == '=' && strchr("!<>=", c))
      k = 2;
    else if (CIsAssignment(p, avail)) {
      k = c == '=' ? 1 : 2;
      push(m, CONTINUATION);
    }
    break;
  }
  emitTok(m, k, TokenSpecialChars);
  return k;
}

bool isPunctuation(int c) { return c && strchr("(){};,:!<>=%&|'*+-.?[]^`/~", c) != nullptr; }

// Comments, and blanks unless in a preprocessor line; 0 when p starts
// neither.
int commentOrBlanks(LangModule *m, const char *p, const char *end)
{
  bool lineComment;
  if (int k = CCommentOpener(p, end, &lineComment)) {
    if (lineComment) {
      // The rest of the line is comment, so the directive ends here and takes its level 0 now; the
      // end-of-line rule will only see code.
      if (m->condition == PreprocCond) {
        m->condition = CodeCond;
        m->lineIndent = 0;
      }
      emitPlain(m, (int)(end - p), TokenComment);
      LangRestIsComment(m, TokenComment, emitPlain); // to the line's end, over every piece of it
      return (int)(end - p);
    }
    os.commentReturn = m->condition;
    if (m->lineStart && m->condition != PreprocCond)
      m->lineIndent = 0;
    m->condition = CommentCond;
    emitPlain(m, k, TokenComment);
    return k;
  }
  if ((p[0] == ' ' || p[0] == '\t') && m->condition != PreprocCond) {
    int k = ScanSpan(p, end, [](int y) { return y == ' ' || y == '\t'; });
    emitPlain(m, k, TokenWhiteSpace);
    return k;
  }
  return 0;
}

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const unsigned char c = (unsigned char)p[0];
  if (int k = commentOrBlanks(m, p, end))
    return k;
  if (int k = CHashAndQuotes(m, p, end, TokenSpecialChars,
                             [m](int n, int cls) { emitTok(m, n, cls); }))
    return k;
  if (c == '@' && avail > 1 && ScanIsAlpha((unsigned char)p[1])) {
    int w = 1 + ScanSpan(p + 1, end, ScanIsAlnum);
    if (w == 4 && !memcmp(p, "@end", 4)) {
      endClass(m);
      emitTok(m, w, TokenReservedWord);
      return w;
    }
    if ((w == 9 && !memcmp(p, "@protocol", 9)) || (w == 15 && !memcmp(p, "@implementation", 15)) ||
        (w == 10 && !memcmp(p, "@interface", 10))) {
      int b = ScanSpan(p + w, end, [](int y) { return y == ' ' || y == '\t'; });
      // @protocol(Name) is a value in an expression, so a '(' after the word, with or without
      // blanks between, keeps the class rules out.
      bool expression = w == 9 && w + b < avail && p[w + b] == '(';
      if (!expression)
        m->condition = ClassCond;
      emitTok(m, w, TokenReservedWord);
      return w;
    }
    if (CIsWord(p, w, atPlainWords)) {
      emitTok(m, w, TokenReservedWord);
      return w;
    }
    if (CIsWord(p, w, accessWords)) {
      // An access word that starts a line stands one level out from the variables it governs, so 1
      // becomes 0.
      if (m->lineStart && m->lineIndent != 0)
        m->lineIndent--;
      emitTok(m, w, TokenReservedWord);
      return w;
    }
  }
  // A sign starts a method only at a line's start, with the class as the sole entry, before a '('
  // or a letter. In a method body the depth is at least 2, so a leading -x there stays an
  // operator.
  if ((c == '+' || c == '-') && !(avail >= 2 && p[1] == '=')) {
    int b = ScanSpan(p + 1, end, [](int y) { return y == ' ' || y == '\t'; });
    if (1 + b < avail && (p[1 + b] == '(' || ScanIsAlpha((unsigned char)p[1 + b])) && m->lineStart &&
        m->depth == 1 && m->stack[0].type == CLASS) {
      m->condition = MethodCond;
      emitTok(m, 1, TokenSpecialChars);
      return 1;
    }
  }
  if (int w = ScanIsAlpha(c) || c == '~' ? CIdentifierLength(p, end) : 0) {
    if ((w == 4 && !memcmp(p, "case", 4)) || (w == 7 && !memcmp(p, "default", 7))) {
      push(m, CASE);
      emitTok(m, w, TokenReservedWord);
      return w;
    }
    if (int i = CControlWord(p, w, controlWords); i >= 0) {
      push(m, controlScopes[i]);
      emitTok(m, w, TokenReservedWord);
      return w;
    }
    bool keyword = CIsWord(p, w, plainWords) || is_user_keyword(&m->heap, p, w);
    emitTok(m, w, keyword ? TokenReservedWord : TokenText);
    return w;
  }
  if (isPunctuation(c))
    return punctuation(m, p, end);
  emitTok(m, 1, TokenText); // digits (one each) and any other character
  return 1;
}

int classNameToken(LangModule *m, const char *p, const char *end)
{
  const unsigned char c = (unsigned char)p[0];
  if (int k = commentOrBlanks(m, p, end))
    return k;
  if (int w = ScanIsAlpha(c) || c == '~' ? CIdentifierLength(p, end) : 0) {
    // A class that lacks its @end does not enclose the next one: what is still open is popped
    // first.
    while (m->depth > 0)
      pop(m);
    m->lineIndent = 0;
    FunctionRec *f = newRecord(m, CLASS, p, w, FunctionTypeClass);
    // Confirmed at once, unlike a method, which has to wait until its body opens.
    CConfirm(f, true);
    push(m, CLASS);
    m->condition = CodeCond;
    emitTok(m, w, TokenText);
    return w;
  }
  m->condition = CodeCond;
  emitTok(m, 1, isPunctuation(c) ? TokenSpecialChars : TokenText);
  return 1;
}

int methodHeadToken(LangModule *m, const char *p, const char *end)
{
  const unsigned char c = (unsigned char)p[0];
  if (int k = commentOrBlanks(m, p, end))
    return k;
  if (int w = ScanIsAlpha(c) || c == '~' ? CIdentifierLength(p, end) : 0) {
    if (CIsWord(p, w, methodTypeWords)) {
      emitTok(m, w, TokenReservedWord);
      return w;
    }
    // Depth 1 means outside parentheses. In - (NSString *)title the '(' raises the depth to 2, so
    // NSString is plain text; ')' brings it back to 1 and title names the record. What follows the
    // name is scanned as code.
    if (m->depth == 1) {
      FunctionRec *f = newRecord(m, METHOD, p, w, FunctionTypeMethod);
      CConfirm(f, false);
      push(m, METHOD);
      m->condition = CodeCond;
    }
    emitTok(m, w, TokenText);
    return w;
  }
  if (c == '(') {
    push(m, PAREN);
    emitTok(m, 1, TokenSpecialChars);
  } else if (c == ')') {
    unwind(m, PAREN, 0x000D);
    emitTok(m, 1, TokenSpecialChars);
  } else
    emitTok(m, 1, isPunctuation(c) ? TokenSpecialChars : TokenText);
  return 1;
}


int Objc_Lex(LangModule *m)
{
  return LangScanLine(m, [m](const char *p, const char *end, bool nl) -> int {
    switch (m->condition) {
    case StringCond:
      return CStringToken(m, p, end, false, CodeCond, [] {});
    case CommentCond:
      return CCommentRun(m, p, end, os.commentReturn);
    case PreprocCond:
      // Comes first so that a comment can begin inside a directive.
      if (int k = commentOrBlanks(m, p, end))
        return k;
      return CPreprocText(m, p, end, nl, &os.ppContinued);
    case ClassCond:
      return classNameToken(m, p, end);
    case MethodCond:
      return methodHeadToken(m, p, end);
    default:
      m->condition = CodeCond;
      return codeToken(m, p, end);
    }
  }, [m] { return endOfLineRule(m); });
}

void objcBeginLine(LangModule *m)
{
  unsigned w = (unsigned)m->cur->moduleWord;
  os.commentReturn = w ? (int)w : CodeCond;
  os.hold = 0;
  os.ppContinued = 0;
  m->lineIndent = CLevel(m);
  m->lineStart = 1;
  if (os.pass != m->pass) {
    // a method is confirmed exactly when its entry says its body opened
    os.pass = m->pass;
    CConfirmFromEntries(m, METHOD);
  }
}

void objcCloseScan(LangModule *m) { CCloseOpenRecords(m, FunctionMask); }

LANG_COMMON_SLOTS(Objc, om, objcHooks)

int Objc_CompareState(void *state)
{
  if (!state)
    return 1;
  // A method head whose body has not opened may turn out to be a mere declaration, so the states
  // are reported as different until later lines settle it.
  if (om.current && !CConfirmed(om.current))
    return 0;
  return LangCompareState(LANG_BIND(om, objcHooks), state);
}

} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Objc_parser_description;
const ParserDescription Objc_parser_description = {
  "objc",         "ObjectiveC",      Objc_InitParser,       Objc_DestroyParser,
  &ObjcFeatures,  CLineInfoBelowHeads, Objc_FreeState,      Objc_CompareState,
  Objc_NoOp,      Objc_FuncListNavigate, Objc_Outlining,    Objc_SwitchParser,
};
}
