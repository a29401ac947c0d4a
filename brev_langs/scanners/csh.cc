// Shell (csh, tcsh): scanner and block levels; no function records.
#include "script_scan.h"
#include "services.h"

#include <string.h>

namespace {

// Splits shell text into classified tokens line by line and works out an outline level for each
// line. The scanner is a state machine: m->condition selects the branches that apply, and a branch
// that matches emits its piece and returns the length it took. Block words and brackets go through
// openScope and closeScope, which push and pop typed entries on m->stack; an entry also holds the
// condition in force when it was opened. The level starts from the top entry at the beginning of
// the line, may be corrected by a case, a closing word or a bracket, and is handed over when the
// line ends.
enum {
  Command = 1,
  DQuote = 2,
  HereTag = 3,
  HereBody = 4,
  SQuote = 5,
  BQuote = 6,
  VarBrace = 7,
  Args = 8,
  LoopVar = 9,
  CasePat = 10,
  Foreach = 11,
  Expr = 12,
  CondStart = 13,
  Cond = 14,
  Label = 15,
  SetVar = 16
};

// Each type is a single bit, so that unwind can test an entry against a mask of several blockers
// at once.
enum {
  ParenScope = 1,
  BraceScope = 2,
  SwitchScope = 8,
  CaseScope = 16,
  IfScope = 32,
  QuoteScope = 64,
  LoopScope = 128,
  VarBraceScope = 512,
  ConditionScope = 1024
};

// An entry keeps the level of its lines as its value and the start
// condition in force when it was opened with its type (ScanEntryWord).

// moduleWord: the pending here-document terminator's number (bits 0-11) and
// the continuation count (bits 12-13).
enum : unsigned { HereMask = 0xfffu, ContShift = 12 };

int Tcsh_Lex(LangModule *m);
void tcshBeginLine(LangModule *m);

const LangHooks tcshHooks = {0, 256, Command, Tcsh_Lex, tcshBeginLine, nullptr, 1, 0, 0};

LangModule csh;
// lineLevel and startContinued hold only for the line being scanned: tcshBeginLine sets both again
// from the stack and moduleWord, so nothing in them has to survive from one line to the next.
int lineLevel;
int startContinued;

unsigned word(LangModule *m) { return (unsigned)m->cur->moduleWord; }
int hereId(LangModule *m) { return (int)(word(m) & HereMask); }
// Id 0 means that no here-document is pending, so only 1 to 4095 can be held. The mask keeps the
// continuation count in the bits above intact.
void setHereId(LangModule *m, int id) { m->cur->moduleWord = (int)((word(m) & ~HereMask) | ((unsigned)id & HereMask)); }
int continued(LangModule *m) { return (int)((word(m) >> ContShift) & 3); }
// n is not masked and must stay within 0 to 3; a 4 would set bit 14, outside the field.
void setContinued(LangModule *m, int n)
{
  m->cur->moduleWord = (int)((word(m) & ~(3u << ContShift)) | ((unsigned)n << ContShift));
}
void decrementContinued(LangModule *m)
{
  if (continued(m) > 0)
    setContinued(m, continued(m) - 1);
}

int topLevel(LangModule *m) { return m->depth > 0 ? m->stack[m->depth - 1].value : 0; }

// Call this before changing m->condition, because the entry saves the condition to return to. A
// quote gets level 0, so lines that begin inside a string or here-document are put at 0; once it
// is popped, the level of the enclosing block applies again.
void push(LangModule *m, int type)
{
  int level = type == QuoteScope ? 0 : topLevel(m) + 1;
  LangPush(m, level, ScanEntryWord(type, m->condition), nullptr);
}

void openScope(LangModule *m, int type)
{
  // A case ends the one before it. With a switch at level 1 and its case at 2, the next case pops
  // the old entry, puts its own line at 1 and pushes a new entry at 2. Outside a switch nothing is
  // opened.
  if (type == CaseScope) {
    if (ScanTopType(m) == CaseScope) {
      m->depth--;
      lineLevel = topLevel(m);
    } else if (ScanTopType(m) != SwitchScope) {
      return;
    }
  }
  push(m, type);
}

// 0: the stack emptied; 1: stopped at a blocker; 2: the target is on top.
int unwind(LangModule *m, int target, int blockers)
{
  while (m->depth > 0) {
    int t = ScanTopType(m);
    // Entries that are neither blocker nor target are dropped along with their saved conditions;
    // this is how endsw discards a case still open above its switch. The target must not be among
    // the blockers, which are tested first.
    if (t & blockers)
      return 1;
    if (t == target)
      return 2;
    m->depth--;
  }
  return 0;
}

void closeScope(LangModule *m, int type)
{
  bool popped = false;
  switch (type) {
  case BraceScope:
    unwind(m, BraceScope, 0);
    if (ScanTopType(m) == BraceScope)
      m->depth--;
    popped = true; // a brace close always corrects the level
    break;
  case ParenScope:
    unwind(m, ParenScope, ConditionScope | LoopScope | IfScope | CaseScope | SwitchScope | BraceScope);
    // The entry was pushed while CondStart was in force, so Command is set outright instead of the
    // saved condition. In "((a) && b)" the inner parenthesis has an entry of its own and is closed
    // first.
    if (ScanTopType(m) == ConditionScope) {
      m->depth--;
      m->condition = Command;
    } else if (ScanTopType(m) == ParenScope) {
      m->depth--;
      popped = true;
    }
    break;
  case IfScope:
    unwind(m, IfScope, LoopScope | CaseScope | SwitchScope | BraceScope | ParenScope);
    if (ScanTopType(m) == IfScope) {
      m->depth--;
      popped = true;
    }
    break;
  case SwitchScope:
  case LoopScope:
    unwind(m, type, type == SwitchScope ? (LoopScope | IfScope | BraceScope | ParenScope)
                                        : (IfScope | CaseScope | SwitchScope | BraceScope | ParenScope));
    if (ScanTopType(m) == type) {
      m->condition = ScanEntryCondition(m->stack[--m->depth]);
      popped = true;
    }
    break;
  case QuoteScope:
  case VarBraceScope:
    if (ScanTopType(m) == type)
      m->condition = ScanEntryCondition(m->stack[--m->depth]);
    break;
  case CaseScope:
    // Only the entry goes, not the condition: a case opened at its colon has saved CasePat, and
    // restoring that would resume pattern scanning. popped stays false, so a breaksw line keeps
    // the level of the case body.
    if (ScanTopType(m) == CaseScope)
      m->depth--;
    else if (ScanTopType(m) == SwitchScope)
      m->condition = ScanEntryCondition(m->stack[m->depth - 1]);
    break;
  default:
    break;
  }
  // A closer moves its own line out to the enclosing level only while lineStart is set, so an
  // endif that begins a line lines up with its if.
  if (popped && m->lineStart)
    lineLevel = topLevel(m);
}

const char *const builtins[] = {
  "alias",   "alloc",   "bg",      "bindkey", "break",    "builtins", "cd",       "chdir",   "complete",
  "continue", "dirs",   "echo",    "echotc",  "eval",     "exec",     "exit",     "fg",      "filetest",
  "glob",    "goto",    "hashstat", "history", "hup",     "jobs",     "kill",     "limit",   "log",
  "login",   "logout",  "ls-F",    "nice",    "nohup",    "notify",   "onintr",   "popd",    "printenv",
  "pushd",   "rehash",  "repeat",  "sched",   "setenv",   "settc",    "setty",    "shift",   "source",
  "stop",    "suspend", "telltc",  "time",    "umask",    "unalias",  "uncomplete", "unhash", "unlimit",
  "unset",   "unsetenv", "wait",   "where",   "which"};

struct Keyword {
  const char *word;
  int next;  // condition after it, 0 to stay
  int open;  // scope opened
  int close; // scope closed
};
// "then" opens the if scope, not "if", so a one-line if without then leaves nothing open. "case"
// opens nothing here either; its scope waits for the colon after the pattern.
const Keyword keywords[] = {
  {"set", SetVar, 0, 0},          {"foreach", Foreach, LoopScope, 0}, {"while", CondStart, LoopScope, 0},
  {"end", 0, 0, LoopScope},       {"if", CondStart, 0, 0},            {"then", 0, IfScope, 0},
  {"else", 0, IfScope, IfScope},  {"endif", 0, 0, IfScope},           {"switch", 0, SwitchScope, 0},
  {"endsw", 0, 0, SwitchScope},   {"case", CasePat, 0, 0},            {"breaksw", 0, 0, CaseScope}};

int wordLength(const char *p, const char *end)
{
  return p < end && ScanIsAlpha((unsigned char)*p) ? ScanSpan(p, end, ScanIsAlnum) : 0;
}


// Uses the count from the start of the line, so a backslash affects the next line and not its own.
// At level 0, the first line ends with 0 + 0, the line it continues onto with 1 + 0.
int normalEnd(LangModule *m, int endClass) { return ScriptEndLine(m, endClass, startContinued + lineLevel); }

int token(LangModule *m, const char *p, const char *end, bool nl)
{
  const int c = m->condition;
  const int avail = (int)(end - p);
  const int ch = avail > 0 ? (unsigned char)p[0] : '\n';
  const int next = avail > 1 ? (unsigned char)p[1] : 0;

  switch (c) {
  case SQuote:
    if (avail == 0)
      return normalEnd(m, TokenStringConstant);
    if (ch == '\'') {
      closeScope(m, QuoteScope);
      ScriptEmit(m, 1, TokenStringConstant);
      return 1;
    } else {
      int n = ScanSpan(p, end, [](int x) { return x != '\''; });
      ScriptEmit(m, n, TokenStringConstant);
      return n;
    }
  case DQuote:
  case BQuote:
    if (avail == 0)
      return normalEnd(m, TokenStringConstant);
    if (ch == (c == DQuote ? '"' : '`')) {
      closeScope(m, QuoteScope);
      ScriptEmit(m, 1, TokenStringConstant);
      return 1;
    }
    // The backslash and the character after it are taken together, so an escaped quote does not
    // close the string.
    if (ch == '\\') {
      if (avail == 1 && nl) {
        ScriptEmit(m, 1, TokenSpecialChars);
        return 1;
      }
      ScriptEmit(m, avail >= 2 ? 2 : 1, TokenStringConstant);
      return avail >= 2 ? 2 : 1;
    }
    ScriptEmit(m, 1, TokenStringConstant);
    return 1;
  case HereBody:
    // An empty line still at its beginning goes on to the terminator test below; only the end of a
    // line whose text has been taken returns here.
    if (avail == 0 && !m->bol)
      return ScriptEndLine(m, TokenComment, startContinued + lineLevel);
    if (nl && ScanIsTerminator(hereId(m), p, avail)) {
      closeScope(m, QuoteScope);
      // Without this reset the end of the terminator line would find the id still pending and open
      // the body again.
      setHereId(m, 0);
      ScriptEmit(m, avail, TokenText);
    } else {
      ScriptEmit(m, avail, TokenStringConstant);
    }
    if (avail == 0)
      return ScriptEndLine(m, TokenComment, startContinued + lineLevel);
    return avail;
  case VarBrace:
    if (avail == 0) {
      decrementContinued(m);
      // An unclosed variable brace ends with its line, unless a trailing backslash continues it.
      closeScope(m, VarBraceScope);
      return normalEnd(m, TokenText);
    }
    if (ch == '}') {
      closeScope(m, VarBraceScope);
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
    if (ch == '\\' && avail == 1 && nl)
      break; // a continued line
    if (ScanIsBlank(ch)) {
      int n = ScanSpan(p, end, ScanIsBlank);
      if (n >= 2) {
        ScriptEmitKeep(m, n, TokenWhiteSpace);
        return n;
      }
    }
    ScriptEmit(m, 1, ScanInSet<"#%*+-:=?[]">(ch) ? TokenSpecialChars : TokenText);
    return 1;
  default:
    break;
  }

  // line ends
  if (avail == 0) {
    if (c == Cond) {
      // the condition ends with its line
      while (ScanTopType(m) == ConditionScope || ScanTopType(m) == ParenScope)
        m->depth--;
      m->condition = Command;
      decrementContinued(m);
      return normalEnd(m, TokenText);
    }
    // The body starts on the line after the tag, so the pending id waits until here. Command is
    // set before the push so that the terminator, by closing the quote scope, returns to Command.
    if (hereId(m)) {
      m->condition = Command;
      push(m, QuoteScope);
      m->condition = HereBody;
    } else {
      m->condition = Command;
    }
    decrementContinued(m);
    return normalEnd(m, TokenText);
  }
  if (ch == '\\' && avail == 1 && nl && ScanInConds(c, ScanConds(Command, HereTag, VarBrace, Args, LoopVar, CasePat, Foreach, Expr, SetVar))) {
    // The count does not grow over a run of continued lines: each stays one level deeper until a
    // line without a backslash lowers it.
    if (continued(m) == 0)
      setContinued(m, 1);
    ScriptEmit(m, 1, TokenSpecialChars);
    return normalEnd(m, TokenText);
  }
  if (c == Label && ch == ':') {
    int n = 1 + ScanSpan(p + 1, end, ScanIsBlank);
    if (n < avail && p[n] == '\\')
      n++;
    if (n == avail && nl) {
      m->condition = Command;
      ScriptEmit(m, n, TokenSpecialChars);
      // lineLevel is left out, so a label stands at level 0 however deep its block is, or at 1 on
      // a continued line. The count is read before it is lowered because this line still belongs
      // to it.
      int level = continued(m);
      decrementContinued(m);
      return ScriptEndLine(m, TokenText, level); // a label line ends like any other
    }
  }

  const unsigned shellish = ScanConds(Command, Args, LoopVar, CasePat, Expr);
  if (ScanInConds(c, shellish)) {
    int b = ScanSpan(p, end, ScanIsBlank);
    if (p + b < end && p[b] == '#') {
      ScriptEmit(m, avail, TokenComment);
      LangRestIsComment(m, TokenComment, ScriptEmit);
      return avail;
    }
  }
  if (ScanInConds(c, shellish | ScanCond(Cond)) && (ch == '\'' || ch == '"' || ch == '`')) {
    push(m, QuoteScope);
    m->condition = ch == '\'' ? SQuote : ch == '"' ? DQuote : BQuote;
    ScriptEmit(m, 1, TokenStringConstant);
    return 1;
  }
  // A minus before a letter is left for the file test branch further down, which takes both
  // characters.
  if (c == Expr && ScanInSet<"!%&*+-/<=>^|~">(ch) && !(ch == '-' && ScanIsAlpha(next))) {
    ScriptEmit(m, 1, TokenSpecialChars);
    return 1;
  }
  if (ScanInConds(c, ScanConds(Command, Args, LoopVar, Expr)) && ch == '$' && next == '{') {
    push(m, VarBraceScope);
    m->condition = VarBrace;
    ScriptEmit(m, 2, TokenSpecialChars);
    return 2;
  }
  if (ScanInConds(c, ScanConds(Command, Args, Expr)) && ch == '<' && next == '<') {
    const char *q = p + 2;
    q += ScanSpan(q, end, ScanIsBlank);
    // Looks past blanks and one opening quote for a word without taking them; if there is none,
    // the signs are left to the redirection branch.
    if (q < end && (*q == '"' || *q == '\''))
      q++;
    if (wordLength(q, end) > 0) {
      m->condition = HereTag;
      ScriptEmit(m, 2, TokenSpecialChars);
      return 2;
    }
  }
  if (c == HereTag) {
    if (int n = ScanHereTag(m, p, end, wordLength(p, end), Command, [m](int id) { setHereId(m, id); }))
      return n;
  }
  if (c == Command) {
    int n = wordLength(p, end);
    // wordLength stops at the hyphen, so the builtin "ls-F" would otherwise be looked up as "ls".
    if (n == 2 && ScanIsWord(p, 2, "ls") && avail >= 4 && p[2] == '-' && p[3] == 'F')
      n = 4;
    if (n > 0) {
      if (n < avail && p[n] == ':') {
        if (ScanIsWord(p, n, "default")) {
          openScope(m, CaseScope);
          ScriptEmitKeep(m, n, TokenStringConstant);
          ScriptEmitKeep(m, 1, TokenSpecialChars);
          return n + 1;
        }
        m->condition = Label;
        ScriptEmit(m, n, TokenText);
        return n;
      }
      if (ScanFindWord(builtins, (int)(sizeof builtins / sizeof *builtins), p, n) >= 0) {
        m->condition = Args;
        ScriptEmit(m, n, TokenReservedWord);
        return n;
      }
      for (const Keyword &k : keywords)
        if (ScanIsWord(p, n, k.word)) {
          // "else" closes the old if scope before opening its own; in the other order it would pop
          // the new one. The next condition is set last, because closing a loop or switch restores
          // a condition and opening saves the current one.
          if (k.close)
            closeScope(m, k.close);
          if (k.open)
            openScope(m, k.open);
          if (k.next)
            m->condition = k.next;
          ScriptEmit(m, n, TokenReservedWord);
          return n;
        }
      m->condition = Args;
      ScriptEmit(m, n, is_user_keyword(&m->heap, p, n) ? TokenReservedWord : TokenText);
      return n;
    }
    if (ch == '%' && ScanIsDigit(next)) {
      m->condition = Args;
      ScriptEmit(m, 2, TokenSpecialChars);
      return 2;
    }
    if (ch == ':' || ch == '@') {
      m->condition = ch == ':' ? Args : Expr;
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
    if (ch == '!') {
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
  }
  if (c == SetVar && ch == '=') {
    m->condition = Args;
    ScriptEmit(m, 1, TokenSpecialChars);
    return 1;
  }
  if (((c == Args || c == SetVar) && (ch == '&' || ch == ';')) || (c == Expr && ch == ';')) {
    // An ampersand before 0, 1 or 2 does not end the command and falls through to the later
    // branches.
    if (!(ch == '&' && ScanInSet<"012">(next))) {
      m->condition = Command;
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
  }
  if (c == Foreach)
    if (int n = ScriptLoopBlanks(m, p, end, LoopVar, false))
      return n;
  if (c == LoopVar)
    if (int n = ScriptLoopBlanks(m, p, end, LoopVar, true))
      return n;
  // Stands before the Cond operators, which would take the slash. "/usr/local/bin" yields the 11
  // characters "/usr/local/", and "bin" is left for the next call; a slash with no component after
  // it does not match.
  if (ScanInConds(c, ScanConds(LoopVar, Expr, Cond))) {
    // a path prefix: components ending in "/"
    const char *q = p + ScanSpan(p, end, [](int x) { return x == '/'; });
    const char *last = nullptr;
    for (;;) {
      const char *r = q;
      if (r < end && *r == '$')
        r++;
      if (r < end && *r == '~')
        r++;
      int w = wordLength(r, end);
      if (w == 0)
        break;
      r += w;
      int s = ScanSpan(r, end, [](int x) { return x == '/'; });
      if (s == 0)
        break;
      q = last = r + s;
    }
    if (last) {
      ScriptEmit(m, (int)(last - p), TokenText);
      return (int)(last - p);
    }
  }
  if ((c == Command && ScanInSet<"&;[]|~">(ch)) || (c == Args && ScanInSet<"[]|~">(ch)) || (c == Expr && ScanInSet<"[]">(ch))) {
    ScriptEmit(m, 1, TokenSpecialChars);
    return 1;
  }
  if (ch == '$' && ScanInConds(c, ScanConds(Command, Args, LoopVar, Expr, Cond))) {
    // Takes the prefix as one piece: "$#argv" is a prefix of 2 and a name of 4.
    if (ScanInSet<"#?%">(next) && avail >= 3 && wordLength(p + 2, end) > 0)
      return ScanShellVariable(m, 2, TokenSpecialChars, wordLength(p + 2, end), Command, Args);
    if (int n = wordLength(p + 1, end))
      return ScanShellVariable(m, 1, TokenSpecialChars, n, Command, Args);
    if (ScanIsDigit(next) || ScanInSet<"!#$*-<?@">(next)) {
      ScriptEmit(m, 2, TokenSpecialChars);
      return 2;
    }
  }
  if (c == Args || c == Expr) {
    if (int n = ScanRedirection(p, end)) {
      ScriptEmit(m, n, TokenSpecialChars);
      return n;
    }
  }
  if (ScanIsBlank(ch) && ScanInConds(c, ScanConds(Command, HereTag, Args, LoopVar, CasePat, Expr, CondStart, Cond))) {
    int n = ScanSpan(p, end, ScanIsBlank);
    if (c == LoopVar)
      m->condition = Args;
    ScriptEmitKeep(m, n, TokenWhiteSpace);
    return n;
  }
  if (ch == '\\' && avail >= 2 && ScanInConds(c, ScanConds(Command, Args, LoopVar)))
    return ScanShellEscape(m, Command, Args);
  if (c == CasePat) {
    if (ch == ':') {
      openScope(m, CaseScope);
      m->condition = Command;
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
    if (ch == '*' || ch == '?') {
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
    if (ch == '[') {
      // The search starts at the second character after the bracket, so in "[]a]" the first
      // closing bracket is a member of the set and all 4 characters are taken.
      const char *q = avail > 2 ? (const char *)memchr(p + 2, ']', (size_t)(avail - 2)) : nullptr;
      if (q) {
        ScriptEmit(m, (int)(q - p) + 1, TokenSpecialChars);
        return (int)(q - p) + 1;
      }
    }
    ScriptEmit(m, 1, TokenStringConstant);
    return 1;
  }
  if (c == CondStart) {
    if (ch == '(') {
      openScope(m, ConditionScope);
      m->condition = Cond;
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
    // Without a parenthesis there is no condition to scan, so one character is taken as text and
    // scanning goes on as a command.
    m->condition = Command;
    ScriptEmit(m, 1, TokenText);
    return 1;
  }
  if (c == Cond) {
    // Must precede the operators, or the minus of a file test such as "-e" would be split off.
    if (ch == '-' && ScanIsAlpha(next)) {
      ScriptEmit(m, 2, TokenText);
      return 2;
    }
    if (ScanInSet<"!%&*+-/<=>^|~">(ch)) {
      ScriptEmit(m, 1, TokenSpecialChars);
      return 1;
    }
  }
  if (c == Expr && ch == '-' && ScanIsAlpha(next)) {
    ScriptEmit(m, 2, TokenText);
    return 2;
  }
  return ScanShellBracket(
    m, ch, [m](int open) { openScope(m, open == '(' ? ParenScope : BraceScope); },
    [m](int close) { closeScope(m, close == ')' ? ParenScope : BraceScope); });
}

int Tcsh_Lex(LangModule *m)
{
  return ScanLine(m, token);
}

// Runs before the tokens of the line, while the stack still shows the state left by the line
// before.
void tcshBeginLine(LangModule *m)
{
  lineLevel = topLevel(m);
  m->lineStart = 1;
  startContinued = continued(m);
}

LANG_SLOT_PROCEDURES(Tcsh, csh, tcshHooks)
[[maybe_unused]] const void *const tcshNoNavigation = (const void *)Tcsh_FuncListNavigate; // no list navigation


} // namespace

extern "C" {
// A const object at namespace scope has internal linkage in C++ unless it is declared extern
// first.
BREV_EXPORT extern const ParserDescription Tcsh_parser_description;
// The slots are filled by position. The null stands where the C++ description has its
// FuncListNavigate procedure.
const ParserDescription Tcsh_parser_description = {
  "csh",
  "Shell (csh,tcsh)",
  Tcsh_InitParser,
  Tcsh_DestroyParser,
  &TcshFeatures,
  Tcsh_LineInfo,
  Tcsh_FreeState,
  Tcsh_CompareState,
  Tcsh_NoOp,
  nullptr,
  Tcsh_Outlining,
  Tcsh_SwitchParser,
};
}
