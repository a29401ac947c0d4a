// HTML+PHP: one scanner for HTML markup, embedded PHP and JavaScript; PHP
// block levels and function and class records.
#include "script_scan.h"
#include "services.h"

#include <string.h>

namespace {

// Colours a line token by token: the condition picks the procedure that reads the next text, and
// that procedure emits the text with a class and may switch the condition. Embedded PHP or script
// and comments save the condition they interrupt in the state's moduleWord and go back to it when
// they end. PHP tokens also push and pop entries on the scope stack, whose values give the level
// of a line and whose function entries carry the record in force. A token changes the stack first
// and is emitted afterwards, because emitting settles finished ifs and ends the line start.
// htmlBeginLine resets the per-line variables before a line is read, and htmlCloseScan ends what
// is still open after the last one.
enum {
  HtmlText = 0,
  HtmlTag = 1,
  HtmlComment = 2,
  AttrDq = 3,
  AttrSq = 4,
  AttrValue = 5,
  HtmlDecl = 6,
  PhpCode = 7,
  PhpSq = 8,
  PhpBq = 9,
  PhpDq = 10,
  PhpComment = 11,
  PhpDeclName = 12,
  JsCode = 13,
  JsSq = 14,
  JsDq = 15,
  JsComment = 16,
  JsLineComment = 17,
  PhpHereDoc = 18,
  PhpHereTag = 19
};

// Each type is a bit of its own, so that unwind and the tests of the top entry can take a set of
// types as one mask.
enum {
  FunctionScope = 1,
  BraceScope = 2,
  ParenScope = 4,
  ForScope = 8,
  WhileScope = 16,
  IfScope = 32,
  SwitchScope = 64,
  CaseScope = 128,
  StatementScope = 256,
  ElseScope = 512,
  DoneIfScope = 1024,
  ElseIfScope = 2048, // stored as IfScope
  DoScope = 4096,
  AltBlockScope = 8192,
  ForeachScope = 16384,
  HereDocScope = 32768
};

// moduleWord: the comment return (bits 0-6), the script return (7-13) and
// the number of the here-document identifier in force (14-25).
enum : unsigned { CommentShift = 0, ScriptShift = 7, HereShift = 14, HereMask = 0xfffu << HereShift };

int Html_Lex(LangModule *m);
void htmlBeginLine(LangModule *m);
void htmlCloseScan(LangModule *m);

const LangHooks htmlHooks = {
  FunctionScope, // function scopes
  LANG_STACK_MAX,
  HtmlText,
  Html_Lex,
  htmlBeginLine,
  htmlCloseScan,
  1, // exact compare
  0, // navigation ignores the state
  0,
};

LangModule html;
// Ends are queued here by popTo and applied when the next line begins or the scan closes, not in
// the middle of a line.
ScanPendingEnds pendingEnds;
// Level reported when a line ends in PHP code, a PHP string or a here-document. It follows the
// stack while lineStart is set and then stays, so that a scope opened later in the line counts
// from the next line on.
int lineLevel;
// Set by phpToken at the word function or class and read by openScope when the name arrives, since
// the record is opened at the name.
int declaredKind;
// Tells afterToken that the current token has just finished an if, so that the DoneIfScope entry
// outlives that token and an else can still find it.
int scopeChanged;
// Passed on with the next token emitted as After. Each emit clears it, so it has to be set right
// before the token it is meant for.
int reindent;

unsigned word(LangModule *m) { return (unsigned)m->cur->moduleWord; }
// Replaces one field and keeps the others. With shift 7, mask 0x7f and v 7, bits 7 to 13 are
// cleared and 896 is put in; the comment return below and the here-document number above stay.
// Masking v keeps a large value from spilling into the next field.
void setField(LangModule *m, int shift, unsigned mask, unsigned v)
{
  m->cur->moduleWord = (int)((word(m) & ~(mask << shift)) | ((v & mask) << shift));
}
// Saves the condition as it is now, so this and setScriptReturn must run before the new condition
// is set.
void setCommentReturn(LangModule *m) { setField(m, CommentShift, 0x7f, (unsigned)m->condition); }
void resumeComment(LangModule *m) { m->condition = (int)((word(m) >> CommentShift) & 0x7f); }
void setScriptReturn(LangModule *m) { setField(m, ScriptShift, 0x7f, (unsigned)m->condition); }
void resumeScript(LangModule *m) { m->condition = (int)((word(m) >> ScriptShift) & 0x7f); }
int hereTag(LangModule *m) { return (int)((word(m) & HereMask) >> HereShift); }
void setHereTag(LangModule *m, int id) { setField(m, HereShift, 0xfff, (unsigned)id); }

// An empty stack gives 0, which matches no mask, so callers need no test of the depth.
int topType(LangModule *m) { return m->depth > 0 ? m->stack[m->depth - 1].type : 0; }
int topLevel(LangModule *m) { return m->depth > 0 ? m->stack[m->depth - 1].value : 0; }

// Pops down to `depth`; a function or class ends on the line where its
// entry leaves the stack.
void popTo(LangModule *m, int depth)
{
  while (m->depth > depth) {
    ScopeEntry *e = &m->stack[--m->depth];
    // The depth is already lowered here, so the check is given the stack without the entry that
    // leaves.
    if (e->type == FunctionScope && e->function && !ScanStillNamed(m, e->function, m->depth, FunctionScope))
      ScanEndLater(&pendingEnds, e->function, m->lineNo);
  }
  // Entries of other types carry the record that was in force when they were pushed, so the new
  // top alone tells the current function or class.
  m->current = m->depth > 0 ? m->stack[m->depth - 1].function : nullptr;
}

// 0: the stack emptied; 1: stopped at a blocker; 2: popped the target.
int unwind(LangModule *m, int target, int blockers)
{
  while (m->depth > 0) {
    int t = topType(m);
    // The blocker is tested before anything is popped and stays on the stack, so callers can read
    // its type and level. With a brace, an if and a parenthesis on the stack, target 0 and
    // BraceScope as blocker, two entries go and the brace is left on top.
    if (t & blockers)
      return 1;
    popTo(m, m->depth - 1);
    if (t & target)
      return 2;
  }
  return 0;
}

// Until the first token that counts has been emitted, the line takes its level from the stack. A
// line that begins with "}" therefore gets the level outside the block.
void followTop(LangModule *m)
{
  if (m->lineStart)
    lineLevel = topLevel(m);
}

// Removes the entries that the new scope ends or replaces, works out its level from what is left,
// and pushes it. The name and its length matter for FunctionScope alone.
void openScope(LangModule *m, int type, const char *name = nullptr, int nameLength = 0)
{
  // A finished if waits on the stack for an else. Any other scope shows that none came, so the if
  // goes, with the headers it was the body of, down to the nearest brace or case. This cannot wait
  // for afterToken, which runs when the new entry already covers the old one.
  if (topType(m) == DoneIfScope && type != ElseScope && type != ElseIfScope) {
    unwind(m, 0, BraceScope | CaseScope);
    lineLevel = topLevel(m);
  }
  int level = topLevel(m);
  switch (type) {
  case FunctionScope: {
    unwind(m, 0, BraceScope);
    FunctionRec *rec = LangOpenFunction(m, m->lineNo);
    // The range starts with 0 as its end; popTo queues the real end when the entry leaves the
    // stack.
    SetFunctionRange(rec, m->lineNo, 0);
    ScanKeepOpen(&pendingEnds, rec);
    ScanNameFunction(rec, name, nameLength);
    rec->type = declaredKind;
    // Has to be set before the push at the end of this function, which stores m->current in the
    // new entry.
    m->current = rec;
    LangAppendToPrevious(m, topLevel(m), FunctionScope, rec);
    lineLevel = topLevel(m);
    level = topLevel(m);
    break;
  }
  case BraceScope:
    // A switch header is not among the blockers, so its brace takes its place on the stack, while
    // an if or a loop header stays below its brace.
    unwind(m, 0, FunctionScope | BraceScope | ForScope | WhileScope | IfScope | CaseScope | ElseScope |
                   DoScope | ForeachScope);
    level = topLevel(m);
    // A header has already added a level for its body, so the brace takes that level over and the
    // header falls back by one. For an if at level 0 the entry holds 1; after "{" the if holds 0
    // and the brace 1, so the body is indented once and "}" returns to 0.
    if (topType(m) & (ForScope | WhileScope | IfScope | StatementScope | ElseScope | DoScope | ForeachScope))
      m->stack[m->depth - 1].value--;
    else
      level++;
    break;
  case ParenScope:
    level++;
    break;
  case ForScope:
  case WhileScope:
  case IfScope:
  case SwitchScope:
  case DoScope:
  case ForeachScope:
    // Headers stop the unwinding, so nested ones without braces add up: an if at level 0 holds 1
    // and a while directly under it holds 2.
    unwind(m, 0, BraceScope | ForScope | WhileScope | IfScope | CaseScope | ElseScope | DoScope |
                   AltBlockScope | ForeachScope);
    level = topLevel(m) + 1;
    break;
  case CaseScope:
    // The case before is popped and the search ends there, which leaves the switch on top and puts
    // all its labels at one level. Under a brace of level 1, the line of the label is at 1 and the
    // statements below it at 2.
    unwind(m, CaseScope, BraceScope | SwitchScope);
    level = topLevel(m) + 1;
    break;
  case StatementScope:
    // Opened by an assignment, so that its continuation lines stand one level deeper until the
    // ";". An open statement is no blocker: in "$a = $b = 1" the second "=" replaces the entry of
    // the first and the depth does not grow.
    unwind(m, 0, BraceScope | ParenScope | ForScope | WhileScope | IfScope | CaseScope | ElseScope |
                   DoScope | AltBlockScope | ForeachScope);
    level = topLevel(m) + 1;
    break;
  case ElseScope:
  case ElseIfScope:
    // Pops the if that this branch belongs to, finished or not, and the branch then takes the
    // level the if had. A brace or case stops the search, so an if outside the block is not
    // touched.
    unwind(m, IfScope | DoneIfScope, BraceScope | CaseScope);
    level = topLevel(m) + 1;
    // A later else or endif looks for an if, and has to find this branch.
    if (type == ElseIfScope)
      type = IfScope;
    break;
  default: // alternative block, here-document
    // The header has already added the level, so its alternative block must not add another.
    level = topLevel(m);
    break;
  }
  // The line that opens a scope keeps the level of the surrounding one; the new level shows from
  // the next line on.
  if (m->lineStart)
    lineLevel = topLevel(m);
  LangPush(m, level, type, m->current);
}

// Counterpart of openScope, called before the closing token is emitted, so that followTop can
// still give a line that starts with that token the outer level.
void closeScope(LangModule *m, int type)
{
  switch (type) {
  case BraceScope:
    // Nothing blocks a "}": parentheses and statements left open inside the block go with it, and
    // without an open brace the stack is emptied.
    unwind(m, BraceScope, 0);
    // The block was the body of these headers, so they end with it, several at once for a while
    // directly under a for.
    while (topType(m) & (ForScope | WhileScope | StatementScope | ElseScope | DoScope | ForeachScope))
      popTo(m, m->depth - 1);
    // The if is kept as finished, because an else may follow. Its level was lowered when the brace
    // opened and needs no change here.
    if (topType(m) == IfScope) {
      m->stack[m->depth - 1].type = DoneIfScope;
      scopeChanged = 1;
    }
    // The brace was the body of a function or class; popping its entry queues the end of the
    // record for this line.
    if (topType(m) == FunctionScope)
      popTo(m, m->depth - 1);
    break;
  case ParenScope:
    // Blocks and control headers stop the search, so a ")" without its "(" cannot close the code
    // around it.
    unwind(m, ParenScope, FunctionScope | BraceScope | ForScope | WhileScope | IfScope | SwitchScope |
                            CaseScope | ElseScope | DoScope | ForeachScope);
    break;
  case StatementScope:
    for (;;) {
      // Drops the open statement and the loop headers it was the body of. Entries that go on after
      // a ";", such as a brace, a case or an alternative block, stop it.
      unwind(m, 0, FunctionScope | BraceScope | ParenScope | IfScope | CaseScope | AltBlockScope);
      int t = topType(m);
      // An if without braces ends with this statement. In "if ($a) $b = 1;" at level 0 the stack
      // holds the if with 1 and the assignment with 2; the assignment is popped and the if becomes
      // finished with 0. No brace has lowered it, so that is done here.
      if (t == IfScope) {
        m->stack[m->depth - 1].type = DoneIfScope;
        m->stack[m->depth - 1].value--;
        scopeChanged = 1;
        break;
      }
      // The semicolons inside the header of a for belong to it and leave its parenthesis open. Any
      // other parenthesis still open at a ";" is dropped and the search goes on below it.
      if (t == ParenScope && !(m->depth >= 2 && m->stack[m->depth - 2].type == ForScope)) {
        popTo(m, m->depth - 1);
        continue;
      }
      // A function or class with no brace above it has no body to wait for, so it ends at the ";".
      if (t == FunctionScope) {
        popTo(m, m->depth - 1);
        continue;
      }
      break;
    }
    break;
  default:
    // Serves endif, endwhile and the like, and the end of a here-document: the innermost entry of
    // that type is popped with what lies above it, but not past a brace.
    unwind(m, type, BraceScope);
    break;
  }
  followTop(m);
}

// After a token of the rows that take part in PHP's block rules.
void afterToken(LangModule *m)
{
  // A finished if that is still on top after another token has no else, so it and the headers
  // above the nearest brace or case are done. Comments and white space do not come here, so they
  // may stand between "}" and else.
  if (!scopeChanged && topType(m) == DoneIfScope) {
    unwind(m, 0, BraceScope | CaseScope);
    followTop(m);
  }
  scopeChanged = 0;
  m->lineStart = 0;
}

// How a token affects the block rules: After settles finished ifs and ends the line start, Start
// ends the line start alone, and Plain changes neither, as for comments and PHP's white space.
enum Mark { Plain, After, Start };

// The one way a token is handed to the client within a line. Scope changes and reindent must be
// made before the call; an extra of 0 or more takes the place of reindent. A length of 0 emits
// nothing but still has the effects of its mark.
void emit(LangModule *m, int len, int cls, Mark mark = After, int extra = -1)
{
  if (len > 0)
    m->emit(m->client, len, cls, extra >= 0 ? extra : mark == After ? reindent : 0);
  // From here on in the line, conflict markers and the end of a here-document are no longer looked
  // for.
  m->bol = 0;
  if (mark == After)
    afterToken(m);
  else if (mark == Start)
    m->lineStart = 0;
  reindent = 0;
}




bool isNameStart(int c) { return ScanIsAlpha(c); }
// Lets names such as "http-equiv" and "xml:lang" be taken as one token.
bool isNameChar(int c) { return ScanIsAlnum(c) || c == '-' || c == '.' || c == ':'; }
// Bytes from 127 up count as letters, so a char has to be passed as unsigned; a negative value
// would fail the test.
bool isPhpStart(int c) { return ScanIsAlpha(c) || c >= 127; }
bool isPhpChar(int c) { return ScanIsAlnum(c) || c >= 127; }
// Returns 0 at the end of the text as well as for a wrong first character, so callers may pass the
// position after the last character they tested.
int nameLength(const char *p, const char *end)
{
  return p < end && isNameStart((unsigned char)*p) ? ScanSpan(p, end, isNameChar) : 0;
}
int phpIdent(const char *p, const char *end)
{
  return p < end && isPhpStart((unsigned char)*p) ? ScanSpan(p, end, isPhpChar) : 0;
}

const char *const phpKeywords[] = {
  "array",  "as",     "break",   "cfunction", "class",   "const", "continue", "die",   "double",
  "echo",   "empty",  "eval",    "exit",      "extends", "float", "function", "global",
  "highlight_file", "highlight_string", "include", "int", "integer", "isset", "list", "new",
  "object", "old_function", "print", "real", "require", "return", "show_source", "static",
  "string", "unset", "var"};

struct ControlWord {
  const char *word;
  int open;  // scope opened, 0 none
  int close; // scope closed, 0 none
  int reindent;
};
// Each row opens or closes, not both. else and elseif have no scope to close, because openScope
// itself pops the if they belong to.
const ControlWord controlWords[] = {
  {"if", IfScope, 0, 0},           {"elseif", ElseIfScope, 0, 1},    {"else", ElseScope, 0, 1},
  {"endif", 0, IfScope, 1},        {"do", DoScope, 0, 0},            {"while", WhileScope, 0, 0},
  {"endwhile", 0, WhileScope, 1},  {"foreach", ForeachScope, 0, 0},  {"endforeach", 0, ForeachScope, 1},
  {"for", ForScope, 0, 0},         {"endfor", 0, ForScope, 1},       {"switch", SwitchScope, 0, 0},
  {"endswitch", 0, SwitchScope, 1}, {"case", CaseScope, 0, 1},       {"default", CaseScope, 0, 1}};

// The tokens that open or leave embedded code, valid in HTML conditions;
// returns the length taken, 0 for none.
int embedded(LangModule *m, const char *p, const char *end)
{
  const int c = m->condition;
  // In comments and declarations "<?" and "<%" stay ordinary text; in tags and attribute values
  // they open PHP.
  if (c != HtmlText && c != HtmlTag && c != AttrDq && c != AttrSq && c != AttrValue)
    return 0;
  if (*p != '<')
    return 0;
  if (c == HtmlText && ScanStartsNoCase(p, end, "<script")) {
    const char *q = p + 7;
    int b = ScanSpan(q, end, ScanIsBlank);
    if (b > 0) {
      q += b;
      // This form is matched as a whole, from the attribute name to the ">", which makes the 15
      // characters added to the length.
      if (ScanStartsNoCase(q, end, "language=\"php\">")) {
        setScriptReturn(m);
        m->condition = PhpCode;
        int n = (int)(q - p) + 15;
        emit(m, n, TokenSpecialChars);
        return n;
      }
      int l = ScanStartsNoCase(q, end, "language") ? 8 : ScanStartsNoCase(q, end, "lang") ? 4 : 0;
      if (l) {
        q += l;
        q += ScanSpan(q, end, ScanIsBlank);
        if (q < end && *q == '=') {
          q++;
          q += ScanSpan(q, end, ScanIsBlank);
          if (q < end && (*q == '"' || *q == '\''))
            q++;
          if (ScanStartsNoCase(q, end, "javascript") || ScanStartsNoCase(q, end, "jscript")) {
            // The ">" has to be in the text at hand. Without it the element is read as an ordinary
            // tag and the condition does not change to script.
            const char *gt = (const char *)memchr(q, '>', (size_t)(end - q));
            if (gt) {
              setScriptReturn(m);
              m->condition = JsCode;
              emit(m, (int)(gt - p) + 1, TokenSpecialChars);
              return (int)(gt - p) + 1;
            }
          }
        }
      }
    }
  }
  // Taken whole before the tests below, where its "<?" would open PHP.
  if (ScanStartsNoCase(p, end, "<?php_track_vars?>")) {
    emit(m, 18, TokenSpecialChars);
    return 18;
  }
  int n = 0;
  // The longer openers are tried first. "<?php" needs a blank, a carriage return or the end of the
  // text after it; in "<?phpx" just "<?" is taken and "phpx" is then read as PHP.
  if (ScanStartsNoCase(p, end, "<?php") && (end - p == 5 || ScanInSet<" \t\r">(p[5])))
    n = 5;
  else if (ScanStartsNoCase(p, end, "<%=") || ScanStartsNoCase(p, end, "<?="))
    n = 3;
  else if (ScanStartsNoCase(p, end, "<%") || ScanStartsNoCase(p, end, "<?"))
    n = 2;
  if (!n)
    return 0;
  // Keeps the condition around the PHP code, so that code inside a quoted attribute value returns
  // into that value.
  setScriptReturn(m);
  m->condition = PhpCode;
  emit(m, n, TokenSpecialChars);
  return n;
}

// "?>", "%>" or "</script>" leaving PHP.
int leavePhp(LangModule *m, const char *p, const char *end)
{
  // Tried at the start of tokens in PHP code, strings and comments. The two-character forms leave
  // from each of these, "</script>" from code alone.
  int n = 0;
  if (end - p >= 2 && (p[0] == '?' || p[0] == '%') && p[1] == '>')
    n = 2;
  else if (m->condition == PhpCode && ScanStartsNoCase(p, end, "</script>"))
    n = 9;
  if (!n)
    return 0;
  // A line that begins by leaving PHP is set to level 0. Open braces stay on the stack, so a block
  // can go on in the next piece of PHP.
  if (m->lineStart)
    lineLevel = 0;
  resumeScript(m);
  emit(m, n, TokenSpecialChars);
  return n;
}

// "--" opening an SGML comment or ">" ending a tag or declaration.
int tagEndOrComment(LangModule *m, const char *p, const char *end)
{
  // For "<!-- a -->", "<!" starts a declaration, the first "--" a comment inside it, the second
  // "--" returns to the declaration, and ">" ends that.
  if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
    setCommentReturn(m);
    m->condition = HtmlComment;
    emit(m, 2, TokenComment, Plain);
    return 2;
  }
  if (p < end && *p == '>') {
    m->condition = HtmlText;
    emit(m, 1, TokenSpecialChars);
    return 1;
  }
  return 0;
}

int htmlToken(LangModule *m, const char *p, const char *end)
{
  const int c = m->condition;
  const int avail = (int)(end - p);
  if (avail == 0) {
    // No text left means the end of the line. A quoted value and a comment go on in the next line,
    // while an unquoted value ends and leaves the tag open.
    switch (c) {
    case HtmlComment:
      return ScriptEndLine(m, TokenComment, 0);
    case HtmlTag:
    case AttrValue:
      m->condition = HtmlTag;
      return ScriptEndLine(m, TokenText, 0);
    case AttrDq:
    case AttrSq:
      return ScriptEndLine(m, TokenStringConstant, 0);
    default:
      return ScriptEndLine(m, TokenText, 0);
    }
  }
  const int ch = (unsigned char)p[0];
  if (int n = embedded(m, p, end))
    return n;
  // A directive is one token if its "-->" is in the text at hand; otherwise "<!" is handled below
  // like any declaration.
  if (ch == '<' && avail >= 5 && !memcmp(p, "<!--#", 5) && c != HtmlComment && c != HtmlDecl) {
    const char *q = p + 5;
    for (; q + 3 <= end; q++)
      if (!memcmp(q, "-->", 3)) {
        int n = (int)(q - p) + 3;
        emit(m, n, TokenPreprocessor, Plain);
        return n;
      }
  }
  // In "&#x41;" the hexadecimal branch gives 5 and the semicolon makes 6. In "&amp;" the name
  // gives 4 and the semicolon makes 5. The semicolon may be absent, and an "&" that starts no
  // reference goes on to the switch.
  if (ch == '&' && (c == HtmlText || c == HtmlTag || c == AttrDq)) {
    int n = 0;
    if (avail >= 3 && p[1] == '#' && (p[2] == 'x' || p[2] == 'X') && avail >= 5 && ScanIsAlnum((unsigned char)p[3]) &&
        ScanIsAlnum((unsigned char)p[4]))
      n = 5;
    else if (avail >= 3 && p[1] == '#' && ScanIsDigit((unsigned char)p[2])) {
      n = 2 + ScanSpan(p + 2, end, ScanIsDigit);
      if (n > 5)
        n = 5;
    } else if (int k = nameLength(p + 1, end))
      n = 1 + k;
    if (n) {
      if (n < avail && p[n] == ';')
        n++;
      emit(m, n, TokenPreprocessor, Plain);
      return n;
    }
  }
  switch (c) {
  case HtmlComment:
    if (ch == '-' && avail >= 2 && p[1] == '-') {
      resumeComment(m);
      emit(m, 2, TokenComment, Plain);
      return 2;
    }
    emit(m, 1, TokenComment, Plain);
    return 1;
  case HtmlDecl:
    if (int n = tagEndOrComment(m, p, end))
      return n;
    emit(m, 1, TokenText);
    return 1;
  case AttrDq:
  case AttrSq:
    if (ch == (c == AttrDq ? '"' : '\'')) {
      m->condition = HtmlTag;
      emit(m, 1, TokenStringConstant, Start);
      return 1;
    }
    if (ch == '\\' && avail >= 2) {
      emit(m, 2, TokenStringConstant, Start);
      return 2;
    }
    // One character at a time, so that embedded PHP is looked for at each position of the value.
    emit(m, 1, TokenStringConstant, Start);
    return 1;
  case HtmlTag:
  case AttrValue:
    if (int n = tagEndOrComment(m, p, end))
      return n;
    if (ch == '"' || ch == '\'') {
      m->condition = ch == '"' ? AttrDq : AttrSq;
      emit(m, 1, TokenStringConstant, Start);
      return 1;
    }
    // For "<a href=x>" the condition is HtmlTag after "<a", becomes AttrValue after "href", keeps
    // that over "=" and "x", and ">" returns to text. A blank in AttrValue goes back to looking
    // for an attribute name.
    if (c == HtmlTag) {
      if (ch == '<' && (nameLength(p + 1, end) || (avail > 2 && p[1] == '/' && nameLength(p + 2, end)))) {
        int n = p[1] == '/' ? 2 + nameLength(p + 2, end) : 1 + nameLength(p + 1, end);
        emit(m, n, TokenSpecialChars);
        return n;
      }
      if (int n = nameLength(p, end)) {
        m->condition = AttrValue;
        emit(m, n, TokenReservedWord);
        return n;
      }
    } else {
      if (ch == '=') {
        emit(m, 1, TokenSpecialChars);
        return 1;
      }
      if (ScanIsBlank(ch)) {
        m->condition = HtmlTag;
        emit(m, 1, TokenText);
        return 1;
      }
      int n = ScanSpan(p, end, [](int x) { return !ScanIsBlank(x) && !ScanInSet<"\"'<>=">(x); });
      if (n >= 2 && p[0] == '-' && p[1] == '-')
        n = 0;
      if (n > 0) {
        emit(m, n, TokenStringConstant, Start);
        return n;
      }
    }
    emit(m, 1, TokenText);
    return 1;
  default: // HtmlText
    if (ch == '<' && avail >= 2 && p[1] == '!') {
      int n = 2 + nameLength(p + 2, end);
      m->condition = HtmlDecl;
      emit(m, n, TokenSpecialChars);
      return n;
    }
    if (ch == '<' && (nameLength(p + 1, end) || (avail > 2 && p[1] == '/' && nameLength(p + 2, end)))) {
      int n = p[1] == '/' ? 2 + nameLength(p + 2, end) : 1 + nameLength(p + 1, end);
      m->condition = HtmlTag;
      emit(m, n, TokenSpecialChars);
      return n;
    }
    {
      // A "<" or "&" that started nothing above is taken alone; a run would stop at it with length
      // 0.
      int n = ch == '<' || ch == '&' ? 1 : ScanSpan(p, end, [](int x) { return x != '<' && x != '&'; });
      emit(m, n, TokenText);
      return n;
    }
  }
}

int phpStringToken(LangModule *m, const char *p, const char *end)
{
  const int c = m->condition;
  const int avail = (int)(end - p);
  if (avail == 0)
    return ScriptEndLine(m, TokenStringConstant, lineLevel);
  if (int n = leavePhp(m, p, end))
    return n;
  const char q = c == PhpSq ? '\'' : c == PhpBq ? '`' : '"';
  if (p[0] == q) {
    m->condition = PhpCode;
    emit(m, 1, TokenStringConstant, Start);
    return 1;
  }
  if (p[0] == '\\') {
    int n = avail >= 2 ? 2 : 1;
    emit(m, n, TokenStringConstant, Start);
    return n;
  }
  // The first character is neither the quote nor a backslash at this point, so the run has at
  // least one character.
  int n = ScanSpan(p, end, [q](int x) { return x != q && x != '\\'; });
  emit(m, n, TokenStringConstant, Start);
  return n;
}

int phpToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  if (avail == 0)
    return ScriptEndLine(m, TokenText, lineLevel);
  const int ch = (unsigned char)p[0];
  if (int n = leavePhp(m, p, end))
    return n;
  int b = ScanSpan(p, end, ScanIsBlank);
  // Tested before white space, so that the blanks in front of a comment become part of its token.
  if (p + b < end && (p[b] == '#' || (p[b] == '/' && b + 1 < avail && p[b + 1] == '/'))) {
    int n = b + ScanSpan(p + b, end, [](int x) { return x != '\r'; });
    emit(m, n, TokenComment, Plain);
    if (n == avail) // to the line's end, over every piece of it
      LangRestIsComment(m, TokenComment, [](LangModule *lm, int len, int cls) { emit(lm, len, cls, Plain); });
    return n;
  }
  if (p + b + 1 < end && p[b] == '/' && p[b + 1] == '*') {
    m->condition = PhpComment;
    emit(m, b + 2, TokenComment, Plain);
    return b + 2;
  }
  if (b > 0) {
    emit(m, b, TokenWhiteSpace, Plain);
    return b;
  }
  if (ch == '<' && avail >= 3 && p[1] == '<' && p[2] == '<') {
    int k = 3 + ScanSpan(p + 3, end, ScanIsBlank);
    // Without a name after "<<<" this is no here-document and the characters are read as
    // operators. The name itself is left to PhpHereTag, which stores it.
    if (k < avail && isPhpStart((unsigned char)p[k])) {
      m->condition = PhpHereTag;
      emit(m, k, TokenSpecialChars);
      return k;
    }
  }
  if (isPhpStart(ch)) {
    int n = phpIdent(p, end);
    bool fn = ScanIsWordNoCase(p, n, "function") || ScanIsWordNoCase(p, n, "cfunction") || ScanIsWordNoCase(p, n, "old_function");
    bool cls = ScanIsWordNoCase(p, n, "class");
    if (fn || cls) {
      int bl = ScanSpan(p + n, end, ScanIsBlank);
      // The name must follow on the same line. If it does not, the word is coloured by the tables
      // below and opens no record.
      if (bl > 0 && phpIdent(p + n + bl, end) > 0) {
        declaredKind = cls ? FunctionTypeClass : ScanLower(p[0]) == 'o' ? FunctionTypeMethod : FunctionTypeFunction;
        m->condition = PhpDeclName;
        emit(m, n, TokenReservedWord | TokenPrototype);
        return n;
      }
    }
    // The scope is changed before the word is emitted, so afterToken sees the new top. The while
    // that ends a do loop opens a scope as well, which the ";" after its condition removes.
    for (const ControlWord &w : controlWords)
      if (ScanIsWordNoCase(p, n, w.word)) {
        if (w.open)
          openScope(m, w.open);
        if (w.close)
          closeScope(m, w.close);
        reindent = w.reindent;
        emit(m, n, TokenReservedWord);
        return n;
      }
    if (ScanIsWordNoCase(p, n, "and") || ScanIsWordNoCase(p, n, "or") || ScanIsWordNoCase(p, n, "xor")) {
      emit(m, n, TokenSpecialChars);
      return n;
    }
    if (ScanInTableNoCase(phpKeywords, p, n)) {
      emit(m, n, TokenReservedWord);
      return n;
    }
    emit(m, n, is_user_keyword(&m->heap, p, n) ? TokenReservedWord : TokenText);
    return n;
  }
  if (ScanIsDigit(ch)) {
    int n = ScanSpan(p, end, ScanIsDigit);
    emit(m, n, is_user_keyword(&m->heap, p, n) ? TokenReservedWord : TokenText);
    return n;
  }
  if (ch == '$' && avail >= 2 && isPhpStart((unsigned char)p[1])) {
    int n = 1 + phpIdent(p + 1, end);
    emit(m, n, TokenPreprocessor);
    return n;
  }
  switch (ch) {
  case '\'':
  case '`':
  case '"':
    m->condition = ch == '\'' ? PhpSq : ch == '`' ? PhpBq : PhpDq;
    emit(m, 1, TokenStringConstant, Start);
    return 1;
  case '{':
    openScope(m, BraceScope);
    reindent = 1;
    emit(m, 1, TokenSpecialChars);
    return 1;
  case '}':
    closeScope(m, BraceScope);
    reindent = 1;
    emit(m, 1, TokenSpecialChars);
    return 1;
  case '(':
    openScope(m, ParenScope);
    emit(m, 1, TokenSpecialChars | TokenPrototype);
    return 1;
  case ')':
    closeScope(m, ParenScope);
    emit(m, 1, TokenSpecialChars | TokenPrototype);
    return 1;
  case ';':
    closeScope(m, StatementScope);
    emit(m, 1, TokenSpecialChars);
    return 1;
  case ':':
    // The top entry tells the uses of ":" apart. After "if ($a)" the header is on top and a block
    // opens; in a case label, or in "$b = $c ? 1 : 2", a case or a statement is on top and nothing
    // opens.
    if (topType(m) & (ForScope | WhileScope | IfScope | SwitchScope | ForeachScope))
      openScope(m, AltBlockScope);
    emit(m, 1, TokenSpecialChars);
    return 1;
  case ',':
  case '[':
  case ']':
    emit(m, 1, TokenSpecialChars | TokenPrototype);
    return 1;
  default:
    break;
  }
  // operators: two-character ones first, then assignments, then the others
  static const char *const two[] = {"<>", ">>", "->", "=>", "!=", "<=", "==", ">="};
  // Tried before the two-character operators, where ">>" would split ">>=" and the assignment
  // would not be seen.
  if (avail >= 3 && (!memcmp(p, "<<=", 3) || !memcmp(p, ">>=", 3))) {
    openScope(m, StatementScope);
    emit(m, 3, TokenSpecialChars);
    return 3;
  }
  // Comes before the test for assignments, so that the "=" in "==", "=>" or "<=" opens no
  // statement.
  for (const char *op : two)
    if (avail >= 2 && p[0] == op[0] && p[1] == op[1]) {
      emit(m, 2, TokenSpecialChars);
      return 2;
    }
  if ((avail >= 2 && ScanInSet<"%&*-./+^|~">(ch) && p[1] == '=') || ch == '=') {
    int n = ch == '=' ? 1 : 2;
    openScope(m, StatementScope);
    emit(m, n, TokenSpecialChars);
    return n;
  }
  // ">" is a comparison wherever it stands: PHP ends at "?>", "%>" or
  // "</script>" only
  if (ScanInSet<"!%&*-./<>?@+^|~">(ch)) {
    emit(m, 1, TokenSpecialChars);
    return 1;
  }
  emit(m, 1, TokenText);
  return 1;
}

int jsToken(LangModule *m, const char *p, const char *end)
{
  const int c = m->condition;
  const int avail = (int)(end - p);
  // Looked for in each script condition, even in strings and comments. That is why the runs below
  // stop at "<", and why a "<" that does not close the script is taken as one character.
  if (avail >= 9 && ScanStartsNoCase(p, end, "</script>")) {
    resumeScript(m);
    emit(m, 9, TokenSpecialChars);
    return 9;
  }
  switch (c) {
  case JsLineComment: {
    if (avail == 0) {
      m->condition = JsCode;
      return ScriptEndLine(m, TokenText, 0);
    }
    int n = p[0] == '<' ? 1 : ScanSpan(p, end, [](int x) { return x != '<'; });
    emit(m, n, TokenComment, Plain);
    return n;
  }
  case JsComment: {
    if (avail == 0)
      return ScriptEndLine(m, TokenComment, 0);
    if (avail >= 2 && p[0] == '*' && p[1] == '/') {
      m->condition = JsCode;
      emit(m, 2, TokenComment, Plain);
      return 2;
    }
    int n = p[0] == '*' ? 1 : ScanSpan(p, end, [](int x) { return x != '*' && x != '<'; });
    emit(m, n ? n : 1, TokenComment, Plain);
    return n ? n : 1;
  }
  case JsSq:
  case JsDq: {
    if (avail == 0) {
      m->condition = JsCode; // an unclosed string ends with its line
      return ScriptEndLine(m, TokenText, 0);
    }
    const char q = c == JsSq ? '\'' : '"';
    if (p[0] == '\\') {
      int bl = ScanSpan(p + 1, end, ScanIsBlank);
      // A backslash with nothing but blanks after it continues the string: the line is ended here
      // with the condition kept, whereas the end of a line above returns to code.
      if (1 + bl == avail) {
        emit(m, avail, TokenStringConstant, Plain);
        return ScriptEndLine(m, TokenStringConstant, 0);
      }
      emit(m, 2, TokenStringConstant, Start);
      return 2;
    }
    if (p[0] == q) {
      m->condition = JsCode;
      emit(m, 1, TokenStringConstant, Start);
      return 1;
    }
    int n = ScanSpan(p, end, [q](int x) { return x != q && x != '\\' && x != '<'; });
    emit(m, n ? n : 1, TokenStringConstant, Start);
    return n ? n : 1;
  }
  default: {
    if (avail == 0)
      return ScriptEndLine(m, TokenText, 0);
    const int ch = (unsigned char)p[0];
    if (ch == '/' && avail >= 2 && p[1] == '/') {
      m->condition = JsLineComment;
      emit(m, 2, TokenComment, Plain);
      return 2;
    }
    if (ch == '/' && avail >= 2 && p[1] == '*') {
      m->condition = JsComment;
      emit(m, 2, TokenComment, Plain);
      return 2;
    }
    if (ch == '\'' || ch == '"') {
      m->condition = ch == '\'' ? JsSq : JsDq;
      emit(m, 1, TokenStringConstant, Start);
      return 1;
    }
    if (ScanIsAlpha(ch)) {
      int n = ScanSpan(p, end, ScanIsAlnum);
      emit(m, n, ScanInTableNoCase(ScanJsKeywords, p, n) ? TokenReservedWord : TokenText);
      return n;
    }
    if (ScanIsDigit(ch)) {
      int n = ScanSpan(p, end, ScanIsDigit);
      emit(m, n, TokenText);
      return n;
    }
    if (ScanInSet<"!%&()*+,-./:;<=>?[\\]^{|}@">(ch)) {
      emit(m, 1, TokenSpecialChars);
      return 1;
    }
    emit(m, 1, TokenText);
    return 1;
  }
  }
}

int token(LangModule *m, const char *p, const char *end, bool)
{
  const int avail = (int)(end - p);
  // conflict markers at a line start, in every condition
  if (m->bol && avail >= 7 && (p[0] == '>' || p[0] == '=' || p[0] == '<')) {
    int k = ScanSpan(p, end, [c = p[0]](int x) { return x == c; });
    if (k >= 7) {
      const void *again = memchr(p + 7, p[0], (size_t)(avail - 7));
      int n = again ? (int)((const char *)again - p) : avail;
      lineLevel = 0;
      emit(m, n, TokenComment, Plain);
      return n;
    }
  }
  switch (m->condition) {
  case PhpCode:
    return phpToken(m, p, end);
  case PhpSq:
  case PhpBq:
  case PhpDq:
    return phpStringToken(m, p, end);
  case PhpComment:
    if (avail == 0)
      return ScriptEndLine(m, TokenComment, 0);
    if (int n = leavePhp(m, p, end))
      return n;
    if (avail >= 2 && p[0] == '*' && p[1] == '/') {
      m->condition = PhpCode;
      emit(m, 2, TokenComment, Plain);
      return 2;
    }
    if (p[0] == '*' || p[0] == '\r') {
      emit(m, 1, TokenComment, Plain);
      return 1;
    }
    {
      int n = ScanSpan(p, end, [](int x) { return x != '*' && x != '\r'; });
      emit(m, n, TokenComment, Plain);
      return n;
    }
  case PhpDeclName: {
    if (avail == 0)
      return ScriptEndLine(m, TokenText, 0);
    int b = ScanSpan(p, end, ScanIsBlank);
    if (b > 0) {
      emit(m, b, TokenWhiteSpace, Plain);
      return b;
    }
    int n = phpIdent(p, end);
    if (n > 0) {
      // p points into the text being scanned, so the scope is opened while the name is still at
      // hand. The record starts on this line.
      openScope(m, FunctionScope, p, n);
      m->condition = PhpCode;
      emit(m, n, TokenText);
      return n;
    }
    emit(m, 1, TokenText);
    return 1;
  }
  case PhpHereTag: {
    if (avail == 0)
      return ScriptEndLine(m, TokenText, 0);
    int n = phpIdent(p, end);
    if (n > 0) {
      // Stored as a number in the state's word, where the lines of the here-document find it until
      // the terminator sets it back to 0.
      setHereTag(m, ScanInternTerminator(p, n));
      m->condition = PhpHereDoc;
      openScope(m, HereDocScope);
      emit(m, n, TokenText);
      return n;
    }
    emit(m, 1, TokenText);
    return 1;
  }
  case PhpHereDoc: {
    if (avail == 0)
      return ScriptEndLine(m, TokenText, lineLevel);
    // The terminator counts at the start of a line alone, with blanks allowed before it. A first
    // word that is not the terminator is emitted as string text, and the rest of the line follows
    // below.
    if (m->bol) {
      int b = ScanSpan(p, end, ScanIsBlank);
      int n = phpIdent(p + b, end);
      if (n > 0 || b > 0) {
        if (n > 0 && ScanIsTerminator(hereTag(m), p + b, n)) {
          setHereTag(m, 0);
          lineLevel = 0;
          if (b > 0)
            emit(m, b, TokenWhiteSpace);
          emit(m, n, TokenText);
          // Closed after the terminator is emitted: the line start is over by then, so followTop
          // leaves the level at the 0 set above.
          closeScope(m, HereDocScope);
          m->condition = PhpCode;
        } else {
          emit(m, b + n, TokenStringConstant);
        }
        return b + n;
      }
    }
    int n = ScanSpan(p, end, [](int) { return true; });
    emit(m, n, TokenStringConstant);
    return n;
  }
  case JsCode:
  case JsSq:
  case JsDq:
  case JsComment:
  case JsLineComment:
    return jsToken(m, p, end);
  default:
    return htmlToken(m, p, end);
  }
}

int Html_Lex(LangModule *m)
{
  return ScanLine(m, token);
}

void htmlBeginLine(LangModule *m)
{
  ScanApplyEnds(&pendingEnds); // the line before is done
  m->lineStart = 1;
  scopeChanged = 0;
  reindent = 0;
  // A line that starts in PHP code has the level of the innermost scope. One that starts inside a
  // string, comment, here-document or HTML has 0.
  lineLevel = m->condition == PhpCode ? topLevel(m) : 0;
}

// A function or class still open at the end of the text ends at its last
// line; when the editor stops early the lines below keep their ends.
void htmlCloseScan(LangModule *m)
{
  // lineNo is lowered so that popTo queues the last line as the end. After an early stop the
  // entries are dropped without queuing any end.
  if (!m->stoppedEarly) {
    m->lineNo--;
    popTo(m, 0);
  }
  // Has to follow popTo, whose ends would otherwise stay queued.
  ScanApplyEnds(&pendingEnds);
  m->depth = 0;
}

LANG_SLOT_PROCEDURES(Html, html, htmlHooks)


} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Html_parser_description;
const ParserDescription Html_parser_description = {
  "html",
  "HTML+PHP",
  Html_InitParser,
  Html_DestroyParser,
  &HtmlFeatures,
  Html_LineInfo,
  Html_FreeState,
  Html_CompareState,
  Html_NoOp,
  Html_FuncListNavigate,
  Html_Outlining,
  Html_SwitchParser,
};
}
