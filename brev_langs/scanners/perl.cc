// Perl: scanner, quote-like operators, POD, formats, here-documents, block
// levels and sub records.
#include "script_scan.h"
#include "services.h"
#include "word_index.h"

#include <assert.h>
#include <string.h>

namespace {

enum {
  Code = 1,
  Quoted = 2,
  Delim = 3,
  Format = 4,
  FormatHead = 5,
  Pod = 6,
  Tail = 7,
  HereDoc = 8,
  HereTag = 9,
  HereEnd = 10,
  ReComment = 11,
  SubName = 12
};

enum {
  Statement = 1,
  Block = 2,
  Brace = 4,
  Paren = 8,
  Bracket = 16,
  Doc = 32,
  QuoteScope = 64,
  SubHead = 128,
  ListCall = 256
};

// moduleWord: pending here-documents (a terminator list number), the opening
// delimiter of the quoted text (the tail's class after __END__/__DATA__),
// the delimiter nesting count and the operand-expected flag.
enum : unsigned {
  HereMask = 0xfffu,
  DelimShift = 12,
  DelimMask = 0xffu << DelimShift,
  NestShift = 20,
  NestMask = 0x3ffu << NestShift,
  OperandBit = 1u << 30
};

int Perl_Lex(LangModule *m);
void perlBeginLine(LangModule *m);
void perlEndLine(LangModule *m);
void perlCloseScan(LangModule *m);

const LangHooks perlHooks = {
  SubHead, // function scopes
  LANG_STACK_MAX,
  Code,
  Perl_Lex,
  perlBeginLine,
  perlCloseScan,
  1, // exact compare
  0,
  0,
};

LangModule pl;
ScanPendingEnds pendingEnds;
int lineLevel;
int nestRequest; // a quote-like operator's delimiter follows: a bracket nests
bool declaredSub; // the name after "sub" is a declaration's: it names no record
// Bytes of the line emitted so far.  The editor keeps the colours of a
// line's first WideColumn columns; a token reaching past them recolours the
// line's last run instead.  So a run of bytes of one class that the scanner
// once emitted byte by byte is emitted as one token only where it ends
// before that column: the editor's colours stay those of the single bytes.
int lineColumn;
enum { WideColumn = 1999 };

unsigned word(LangModule *m) { return (unsigned)m->cur->moduleWord; }
void setWord(LangModule *m, unsigned w) { m->cur->moduleWord = (int)w; }
int hereList(LangModule *m) { return (int)(word(m) & HereMask); }
void setHereList(LangModule *m, int id) { setWord(m, (word(m) & ~HereMask) | ((unsigned)id & HereMask)); }
int openDelim(LangModule *m) { return (int)((word(m) & DelimMask) >> DelimShift); }
int nesting(LangModule *m) { return (int)((word(m) & NestMask) >> NestShift); }
void setNesting(LangModule *m, int n)
{
  if (n < 0)
    n = 0;
  if (n > 0x3ff)
    n = 0x3ff; // deeper nesting than this is not told apart
  setWord(m, (word(m) & ~NestMask) | ((unsigned)n << NestShift));
}
void setOpenDelim(LangModule *m, int c) { setWord(m, (word(m) & ~DelimMask) | ((unsigned)(c & 0xff) << DelimShift)); }
bool operand(LangModule *m) { return (word(m) & OperandBit) != 0; }
void setOperand(LangModule *m, bool on) { setWord(m, on ? word(m) | OperandBit : word(m) & ~OperandBit); }

int closingOf(int c)
{
  switch (c) {
  case '(':
    return ')';
  case '[':
    return ']';
  case '{':
    return '}';
  case '<':
    return '>';
  default:
    return c;
  }
}

// A sub's head entry `e` left the stack: the sub ends on this line unless
// an entry below still names it.
void endSubHead(LangModule *m, const ScopeEntry *e)
{
  if (!ScanStillNamed(m, e->function, m->depth, SubHead))
    ScanEndLater(&pendingEnds, e->function, m->lineNo);
}

// Pops the stack down to `depth`.  A sub ends on the line where its head
// entry leaves the stack, whatever takes it off.
[[gnu::always_inline]] inline void popTo(LangModule *m, int depth)
{
  while (m->depth > depth) {
    ScopeEntry *e = &m->stack[--m->depth];
    if (e->type == SubHead && e->function)
      endSubHead(m, e);
  }
  m->current = m->depth > 0 ? m->stack[m->depth - 1].function : nullptr;
}

int topKind(LangModule *m) { return m->depth > 0 ? m->stack[m->depth - 1].type : 0; }
int topLevel(LangModule *m) { return m->depth > 0 ? m->stack[m->depth - 1].value : 0; }

void followTop(LangModule *m)
{
  if (m->lineStart)
    lineLevel = topLevel(m);
}

void Perl_PushScope(LangModule *m, int kind)
{
  int below = topLevel(m);
  int level = below;
  if (kind == Statement || kind == Paren || kind == Bracket || kind == ListCall)
    level = below + 1;
  else if (kind == Brace) {
    int t = topKind(m);
    if (m->depth > 0 && t != Statement && t != SubHead) {
      level = below + 1;
    } else {
      kind = Block;
      if (t == Statement) {
        if (m->lineStart)
          lineLevel = below - 1;
      } else {
        level = below + 1;
      }
    }
  }
  LangPush(m, level, kind, m->current);
}

int Perl_PopScope(LangModule *m, int mask)
{
  for (int i = m->depth - 1; i >= 0; i--)
    if (m->stack[i].type & mask) {
      popTo(m, i);
      return 1;
    }
  return 0;
}

void closeStatement(LangModule *m)
{
  if (topKind(m) == SubHead)
    popTo(m, m->depth - 1);
  while (topKind(m) == Statement || topKind(m) == ListCall)
    popTo(m, m->depth - 1);
}

void Perl_CloseScope(LangModule *m, int kind)
{
  switch (kind) {
  case Doc:
  case QuoteScope:
    Perl_PopScope(m, kind);
    break;
  case Paren:
  case Bracket:
    Perl_PopScope(m, kind);
    followTop(m);
    break;
  case Brace: {
    int i = m->depth - 1;
    while (i >= 0 && !(m->stack[i].type & (Brace | Block)))
      i--;
    if (i >= 0) {
      int was = m->stack[i].type;
      popTo(m, i);
      if (was == Brace)
        break;
    }
    closeStatement(m);
    followTop(m);
    break;
  }
  case Statement:
    closeStatement(m);
    break;
  default:
    break;
  }
}

void dropStatement(LangModule *m)
{
  if (topKind(m) == ListCall)
    popTo(m, m->depth - 1);
}

void Perl_SetDelimiters(LangModule *m, int c)
{
  setOpenDelim(m, c);
  int close = closingOf(c);
  setNesting(m, close != c && nestRequest ? 1 : 0);
  nestRequest = 0;
}

// 1: the character belongs to the quoted text; 0: it ended a part.
int Perl_MatchDelimiter(LangModule *m, int c)
{
  int open = openDelim(m), close = closingOf(open);
  int n = nesting(m);
  if (n != 0 && c == open && open != close)
    setNesting(m, ++n);
  if (c != close)
    return 1;
  if (n > 1) {
    setNesting(m, n - 1);
    return 1;
  }
  Perl_CloseScope(m, QuoteScope);
  if (topKind(m) == QuoteScope) {
    if (open == close)
      return 0; // the replacement part follows at once
    Perl_CloseScope(m, QuoteScope);
    m->condition = Delim;
    // the replacement part is still to come: one entry stands for it
    Perl_PushScope(m, QuoteScope);
    return 0;
  }
  m->condition = Code;
  setOpenDelim(m, 0);
  setNesting(m, 0);
  return c == '"' || c == '\'' || c == '`';
}

// Byte tests, each one look-up; as lambdas they are inlined into ScanSpan.
constexpr ScanByteSet identBytes("':", true);
constexpr auto isWordChar = [](int c) { return ScanIsAlnum(c); };
constexpr auto isIdentChar = [](int c) { return identBytes(c); };
constexpr auto isBlank = [](int c) { return ScanIsBlank(c); };
int identLength(const char *p, const char *end)
{
  return p < end && ScanIsAlpha((unsigned char)*p) ? ScanSpan(p, end, isIdentChar) : 0;
}

constexpr const char *const controlWords[] = {"continue", "else", "elsif", "for", "foreach",
                                    "if",       "switch", "unless", "until", "while"};
constexpr const char *const listA[] = {
  "AUTOLOAD", "BEGIN",   "CORE",    "DESTROY",  "END",     "__FILE__", "__LINE__", "__PACKAGE__",
  "abs",      "accept",  "alarm",   "atan2",    "caller",  "chr",      "cos",      "crypt",
  "dbmclose", "dbmopen", "defined", "eof",      "exp",     "formline", "grep",     "hex",
  "log",      "oct",     "ord",     "sin",      "sort",    "split"};
constexpr const char *const listB[] = {
  "bind", "binmode", "bless", "chdir", "chmod", "chomp", "chop", "chown", "chroot", "close",
  "closedir", "connect", "define", "delete", "diagnostics", "die", "do", "dump", "each",
  "endgrent", "endhostent", "endnetent", "endprotoent", "endpwent", "endservent", "eval", "exec",
  "exists", "exit", "fcntl", "fileno", "flock", "fock", "fork", "getc", "getgrent", "getgrgid",
  "getgrid", "getgrnam", "gethostbyaddr", "gethostbyname", "gethostent", "getlogin",
  "getnamebyname", "getnetbyaddr", "getnetbyname", "getnetent", "getpeername", "getpgrp",
  "getppid", "getpriority", "getprotobyname", "getprotobynumber", "getprotoent", "getpwent",
  "getpwnam", "getpwuid", "getservbyname", "getservbyport", "getservent", "getsockname",
  "getsockopt", "glob", "gmtime", "goto", "import", "index", "int", "integer", "ioctl", "join",
  "keys", "kill", "last", "lc", "lcfirst", "length", "less", "link", "listen", "local",
  "localtime", "lstat", "map", "mkdir", "msgctl", "msgget", "msgrcv", "msgsnd", "my", "new",
  "next", "no", "open", "opendir", "overload", "pack", "package", "pipe", "pop", "pos", "print",
  "printf", "prototype", "push", "quotemeta", "rand", "read", "readdir", "readline", "readlink",
  "readpipe", "recv", "redo", "ref", "rename", "require", "reset", "return", "reverse",
  "rewinddir", "rewindir", "rindex", "rmdir", "scalar", "seek", "seekdir", "select", "semctl",
  "semget", "semop", "send", "setgrent", "sethostent", "setnetent", "setpgrp", "setpriority",
  "setprotoent", "setpwent", "setservent", "setsockopt", "shift", "shmctl", "shmget", "shmread",
  "shmwrite", "shutdown", "sigtrap", "sleep", "socket", "socketpair", "splice", "sprintf", "sqrt",
  "srand", "stat", "strict", "study", "sub", "subs", "substr", "symlink", "syscall", "sysopen",
  "sysread", "system", "syswrite", "tell", "telldir", "tie", "tied", "time", "times", "truncate",
  "uc", "ucfirst", "umask", "undef", "unlink", "unpack", "unshift", "untie", "use", "utime",
  "values", "vec", "wait", "waitpid", "wantarray", "warn", "write"};
constexpr const char *const wordOperators[] = {"and", "cmp", "eq", "ge", "gt", "le", "lt", "ne", "not", "or", "xor"};
constexpr const char *operators2[] = {"<=>", "**", "++", "--", "->", "=>", "&&", ">>",
                                      "||",  "!=", "<<", "<=", "==", ">="};
constexpr const char *assignments[] = {"*=", "+=", ",=", "-=", ".=", "!~", "=~", "="};
constexpr int operatorCount = (int)(sizeof operators2 / sizeof *operators2);
constexpr int assignmentCount = (int)(sizeof assignments / sizeof *assignments);
// For each byte, the operators and assignments that begin with it, in the
// order they are tried (the operators first, each table in its order):
// numbers below operatorCount name an operator, the rest an assignment.
struct OperatorsOfByte {
  unsigned char count = 0;
  unsigned char number[4] = {};
};
constexpr struct OperatorStarts {
  OperatorsOfByte of[256];
  bool complete = true; // every byte's operators fitted
  constexpr OperatorStarts() : of()
  {
    for (int i = 0; i < operatorCount + assignmentCount; i++) {
      const char *op = i < operatorCount ? operators2[i] : assignments[i - operatorCount];
      OperatorsOfByte &b = of[(unsigned char)op[0]];
      if (b.count == sizeof b.number)
        complete = false;
      else
        b.number[b.count++] = (unsigned char)i;
    }
  }
} operatorStarts;
static_assert(operatorStarts.complete, "more operators begin with one byte than a byte's list holds");

// Length of the operator `op` when the `avail` bytes at p begin with it, else 0.
int operatorAt(const char *p, int avail, const char *op)
{
  int n = 0;
  for (; op[n]; n++)
    if (n >= avail || p[n] != op[n])
      return 0;
  return n;
}

// What a word of code is, by the tables above and the words handled
// on their own.
enum WordKind { PlainWord = -1, ControlWord, ListAWord, ListBWord, OperatorWord, SubWord, FormatWord, EndWord, DataWord };
constexpr auto perlWords = [] {
  WordIndex<512> index;
  for (const char *w : controlWords)
    index.add(w, ControlWord);
  for (const char *w : listA)
    index.add(w, ListAWord);
  for (const char *w : listB)
    index.add(w, ListBWord);
  for (const char *w : wordOperators)
    index.add(w, OperatorWord);
  index.add("sub", SubWord); // a list B word too when no sub follows
  index.add("format", FormatWord);
  index.add("__END__", EndWord);
  index.add("__DATA__", DataWord);
  return index;
}();
static_assert(perlWords.complete, "a Perl word is too long for the index");

// Whether the text before p on its line (blanks aside) ends in a number
// or a closing bracket: a "<<" there shifts, it begins no here-document.
bool afterTerm(LangModule *m, const char *p)
{
  const char *q = p;
  while (q > m->input.buf && ScanIsBlank((unsigned char)q[-1]))
    q--;
  if (q > m->input.buf && (q[-1] == ')' || q[-1] == ']'))
    return true;
  const char *digits = q;
  while (q > m->input.buf && ScanIsDigit((unsigned char)q[-1]))
    q--;
  // digits that end a name ("foo2", "$x1") are no number
  return q < digits && !(q > m->input.buf && (ScanIsAlpha((unsigned char)q[-1]) || ScanInSet<"$@%&">(q[-1])));
}

// Whether what follows a sub's name at p (its prototype, its attributes)
// ends the statement on the line: "sub name;", "sub name ($$;$);", "sub
// name : lvalue;" declare the sub, whose body comes elsewhere.
bool subDeclaration(const char *p, const char *end)
{
  auto blanks = [end](const char *q) { return q + ScanSpan(q, end, ScanIsBlank); };
  auto parenthesis = [end](const char *q) {
    const char *c = (const char *)memchr(q, ')', (size_t)(end - q));
    return c ? c + 1 : nullptr;
  };
  p = blanks(p);
  if (p < end && *p == '(' && !(p = parenthesis(p)))
    return false;
  p = blanks(p);
  if (p < end && *p == ':' && !(end - p >= 2 && p[1] == ':')) {
    // attributes, each with its arguments: ": lvalue method", ":a :b(x)"
    for (p++;;) {
      p = blanks(p);
      if (p < end && *p == ':') {
        p++;
        continue;
      }
      int n = identLength(p, end);
      if (n == 0)
        break;
      p += n;
      if (p < end && *p == '(' && !(p = parenthesis(p)))
        return false;
    }
  }
  return p < end && *p == ';';
}

// Emits a token: it clears the line-start and operand flags, and sets the
// operand flag again when `op` says so.
void emit(LangModule *m, int len, int cls, bool op = false, int reindent = 0)
{
  if (len > 0) {
    m->emit(m->client, len, cls, reindent);
    lineColumn += len;
  }
  m->bol = 0;
  m->lineStart = 0;
  setOperand(m, op);
}

// ScanIsFirstTerminator, with the lines that cannot be the terminator told
// at once: the first terminator of the list last asked about is kept here
// (its length, -1 when its text was cut, and its first byte).
int firstTerminatorList, firstTerminatorLength = -1, firstTerminatorByte;
bool isFirstTerminatorSlowly(int list, const char *text, int length);
inline bool isFirstTerminator(int list, const char *text, int length)
{
  if (list == firstTerminatorList && firstTerminatorLength >= 0 &&
      (length != firstTerminatorLength || (length > 0 && (unsigned char)text[0] != firstTerminatorByte)))
    return false;
  return isFirstTerminatorSlowly(list, text, length);
}
bool isFirstTerminatorSlowly(int list, const char *text, int length)
{
  if (list != firstTerminatorList) {
    int have;
    const char *t = ScanTerminatorText(list, &have);
    const char *nl = (const char *)memchr(t, '\n', (size_t)have);
    firstTerminatorList = list;
    firstTerminatorLength = nl ? (int)(nl - t) : have < SCAN_TERMINATOR_TEXT ? have : -1;
    firstTerminatorByte = firstTerminatorLength > 0 ? (unsigned char)t[0] : -1;
  }
  if (firstTerminatorLength >= 0 &&
      (length != firstTerminatorLength || (length > 0 && (unsigned char)text[0] != firstTerminatorByte)))
    return false;
  return ScanIsFirstTerminator(list, text, length);
}

int lineEnd(LangModule *m, int endClass, int level)
{
  perlEndLine(m);
  LangEndLine(m, endClass, level);
  return SCAN_LINE_DONE;
}

// Length of a quote-like operator with its delimiter at p (the delimiter not
// counted), 0 when there is none; `ops` 1: q qq qw, 2: m qx, 3: s tr y.
int quoteOperator(const char *p, const char *end, int *ops, bool afterArrow)
{
  if (afterArrow)
    return 0; // a method of that name
  int n = ScanSpan(p, end, isWordChar);
  if (n == 0 || n > 2)
    return 0;
  if (ScanIsWord(p, n, "q") || ScanIsWord(p, n, "qq") || ScanIsWord(p, n, "qw"))
    *ops = 1;
  else if (ScanIsWord(p, n, "m") || ScanIsWord(p, n, "qx") || ScanIsWord(p, n, "qr"))
    *ops = 2;
  else if (ScanIsWord(p, n, "s") || ScanIsWord(p, n, "tr") || ScanIsWord(p, n, "y"))
    *ops = 3;
  else
    return 0;
  int b = ScanSpan(p + n, end, isBlank);
  const char *d = p + n + b;
  if (d >= end || isWordChar((unsigned char)*d) || ScanIsBlank((unsigned char)*d))
    return 0;
  if (end - d >= 2 && d[0] == '=' && d[1] == '>')
    return 0; // a hash key before "=>"
  if (b > 0 && *d == '=')
    return 0; // an assignment to a bareword-like name is code
  if (*d == '}' || *d == ';' || *d == ')')
    return 0; // a hash key or a bare word
  // a "," right after the operator is its delimiter ("s,::,/,g"), as
  // anything else but a word character or blank; after blanks it ends a
  // list item ("(q , x)")
  if (*d == ',' && b > 0)
    return 0;
  return n + b;
}

// The end of a line of code: the bodies of its here-documents follow.
int codeLineEnd(LangModule *m)
{
  if (hereList(m))
    m->condition = HereDoc;
  return lineEnd(m, TokenText, lineLevel);
}

// Scans the token of code at p and returns its length.  A token that takes
// the rest of the line ends the line at once when its newline follows, as
// the empty rest after it would (so do the lines of a here-document's body
// and of POD).
[[gnu::always_inline]] inline int codeStep(LangModule *m, const char *p, const char *end, bool nl)
{
  const int avail = (int)(end - p);
  if (avail == 0)
    return codeLineEnd(m);
  const int ch = (unsigned char)p[0];
  const int next = avail > 1 ? (unsigned char)p[1] : (nl ? '\n' : 0);

  if (ScanIsBlank(ch) || ch == '#') {
    int b = ScanSpan(p, end, isBlank);
    if (p + b < end && p[b] == '#') {
      emit(m, avail, TokenComment);
      if (nl)
        return codeLineEnd(m);
      LangRestIsComment(m, TokenComment, [](LangModule *m, int len, int cls) { emit(m, len, cls); });
      return avail;
    }
    if (b > 0) {
      m->emit(m->client, b, TokenWhiteSpace, 0); // the line-start and operand flags stay
      lineColumn += b;
      m->bol = 0;
      return b;
    }
  }
  if (ch == '=' && m->bol) {
    Perl_PushScope(m, Doc);
    m->condition = Pod;
    emit(m, 1, TokenComment);
    return 1;
  }
  if (ch == '<' && next == '<' && !afterTerm(m, p)) {
    // "<<~" indents the body and its terminator
    const int op = avail > 2 && p[2] == '~' ? 3 : 2;
    const char *q = p + op;
    q += ScanSpan(q, end, isBlank);
    if (q < end && (identLength(q, end) > 0 || *q == '"' || *q == '\'')) {
      m->condition = HereTag;
      emit(m, op, TokenSpecialChars);
      return op;
    }
  }
  if (ScanIsAlpha(ch)) {
    int ops = 0;
    int q = 0;
    const bool afterArrow = p - m->input.buf >= 2 && p[-1] == '>' && p[-2] == '-';
    if (ScanInSet<"mqsty">(ch))
      q = quoteOperator(p, end, &ops, afterArrow);
    int n = identLength(p, end);
    // "s:a:b:" and "q'a'" quote: a single ":" or a quote after the
    // operator is its delimiter, not a part of a package name
    bool delimInName = q > 0 && q < avail &&
                       ((p[q] == ':' && !(q + 1 < avail && p[q + 1] == ':')) || p[q] == '\'');
    if (q > 0 && (q + 1 > n || delimInName)) {
      Perl_PushScope(m, QuoteScope);
      if (ops == 3)
        Perl_PushScope(m, QuoteScope);
      m->condition = Delim;
      emit(m, q, TokenReservedWord);
      return q;
    }
    // a method's name after "->" is no keyword: an operator follows it
    // ("$this->last / 10" divides)
    if (afterArrow) {
      emit(m, n, TokenText);
      return n;
    }
    const int kind = perlWords.find(p, n, false);
    // a format only where a statement begins, not as a hash key before "=>"
    if (kind == FormatWord && n < avail && ScanIsBlank((unsigned char)p[n]) && m->lineStart) {
      const char *after = p + n + ScanSpan(p + n, end, isBlank);
      if (!(end - after >= 2 && after[0] == '=' && after[1] == '>')) {
        m->condition = FormatHead;
        emit(m, n + 1, TokenReservedWord);
        return n + 1;
      }
    }
    if (kind == ControlWord) {
      dropStatement(m);
      emit(m, n, TokenReservedWord, true);
      Perl_PushScope(m, Statement);
      return n;
    }
    if (kind == EndWord || kind == DataWord) {
      popTo(m, 0);
      lineLevel = 0;
      Perl_PushScope(m, Doc);
      m->condition = Tail;
      setOpenDelim(m, p[2] == 'E' ? TokenComment : TokenStringConstant);
      emit(m, n, TokenReservedWord);
      return n;
    }
    if (kind == SubWord) {
      const char *q2 = p + 3;
      int bl = ScanSpan(q2, end, isBlank);
      int name = bl > 0 ? identLength(q2 + bl, end) : 0;
      if (name > 0 && subDeclaration(q2 + bl + name, end)) {
        // "sub name;": perl defines the sub where its body is
        declaredSub = true;
        m->condition = SubName;
        emit(m, 3, TokenReservedWord | TokenPrototype);
        return 3;
      }
      if (name > 0) {
        FunctionRec *rec = LangOpenFunction(m, m->lineNo);
        SetFunctionRange(rec, m->lineNo, 0);
        ScanKeepOpen(&pendingEnds, rec);
        rec->type = FunctionTypeSubroutine;
        m->current = rec;
        LangAppendToPrevious(m, topLevel(m), SubHead, rec);
        Perl_PushScope(m, SubHead);
        m->condition = SubName;
        emit(m, 3, TokenReservedWord | TokenPrototype);
        return 3;
      }
    }
    if (kind == OperatorWord || (n == 1 && ch == 'x')) {
      emit(m, n, TokenSpecialChars, true);
      return n;
    }
    if (kind == ListAWord) {
      emit(m, n, TokenReservedWord, true);
      return n;
    }
    if (kind == ListBWord || kind == SubWord) {
      bool open = m->lineStart && topKind(m) != ListCall;
      emit(m, n, TokenReservedWord, true);
      if (open)
        Perl_PushScope(m, ListCall);
      return n;
    }
    emit(m, n, is_user_keyword(&m->heap, p, n) ? TokenReservedWord : TokenText);
    return n;
  }
  if (ch == '/') {
    if (operand(m)) {
      Perl_PushScope(m, QuoteScope);
      nestRequest = 0;
      Perl_SetDelimiters(m, '/');
      m->condition = Quoted;
    }
    emit(m, 1, TokenSpecialChars);
    return 1;
  }
  if (ch == '"' || ch == '\'' || ch == '`') {
    Perl_PushScope(m, QuoteScope);
    nestRequest = 0;
    Perl_SetDelimiters(m, ch);
    m->condition = Quoted;
    emit(m, 1, TokenStringConstant);
    return 1;
  }
  if (ch == '-' && ScanInSet<"ABCMORSTWXbcdefgkloprstuwxyz">(next) &&
      (avail == 2 || !isWordChar((unsigned char)p[2]))) {
    emit(m, 2, topKind(m) == Paren ? TokenText : TokenReservedWord);
    return 2;
  }
  switch (ch) {
  case '[':
    emit(m, 1, TokenSpecialChars, true);
    Perl_PushScope(m, Bracket);
    return 1;
  case ']':
    Perl_CloseScope(m, Bracket);
    emit(m, 1, TokenSpecialChars);
    return 1;
  case '(': {
    int k = 1 + ScanSpan(p + 1, end, [](int c) { return ScanIsBlank(c) || ScanInSet<"$@%;\\">(c); });
    if (k < avail && p[k] == ')') {
      emit(m, k + 1, TokenSpecialChars, true);
      return k + 1;
    }
    emit(m, 1, TokenSpecialChars | TokenPrototype, true);
    Perl_PushScope(m, Paren);
    return 1;
  }
  case ')':
    Perl_CloseScope(m, Paren);
    emit(m, 1, TokenSpecialChars | TokenPrototype);
    return 1;
  case '{':
    Perl_PushScope(m, Brace);
    emit(m, 1, TokenSpecialChars, true, 1);
    return 1;
  case '}':
    Perl_CloseScope(m, Brace);
    emit(m, 1, TokenSpecialChars, false, 1);
    return 1;
  case ';':
    dropStatement(m);
    Perl_CloseScope(m, Statement);
    emit(m, 1, TokenSpecialChars, true);
    return 1;
  default:
    break;
  }
  // operators, longest first (only those that begin with the byte are tried)
  const OperatorsOfByte &starting = operatorStarts.of[ch];
  for (int i = 0; i < starting.count; i++) {
    int number = starting.number[i];
    if (number < operatorCount) {
      if (int n = operatorAt(p, avail, operators2[number])) {
        emit(m, n, TokenSpecialChars, true);
        return n;
      }
    } else if (int n = operatorAt(p, avail, assignments[number - operatorCount])) {
      dropStatement(m);
      emit(m, n, TokenSpecialChars, true);
      Perl_PushScope(m, Statement);
      return n;
    }
  }
  if (ch == '$' || ch == '@' || ch == '%') {
    if (avail >= 4 && p[1] == ':' && p[2] == ':' && identLength(p + 3, end) > 0) {
      int n = identLength(p + 3, end);
      emit(m, 1, TokenText);
      emit(m, 2, TokenSpecialChars);
      emit(m, n, TokenText);
      return 3 + n;
    }
  }
  if (ch == '$' && avail >= 2 && !ScanIsBlank(next) && !ScanInSet<":{}">(next)) {
    int n = 2 + ScanSpan(p + 2, end, isIdentChar);
    emit(m, n, TokenText);
    return n;
  }
  if (ch == '$' && next == ':') {
    int n = 2 + ScanSpan(p + 2, end, isIdentChar);
    emit(m, n, TokenText);
    return n;
  }
  if ((ch == '@' || ch == '%' || ch == '&') && avail >= 2 && isIdentChar(next) && !(ch == '&' && next == '&')) {
    int n = 1 + ScanSpan(p + 1, end, isIdentChar);
    emit(m, n, TokenText);
    return n;
  }
  if (ScanInSet<"!&*+,-.:<>?%@\\^|~">(ch)) {
    emit(m, 1, TokenSpecialChars, true);
    return 1;
  }
  emit(m, 1, TokenText);
  return 1;
}

// The bytes that end a run of plain quoted text opened by `open`: a
// backslash, "(" (it may begin a comment) and the delimiters.  The table of
// the delimiter last asked about is kept.
struct RunStops {
  int open = -1;
  bool stop[256];
} runStopsKept;
const bool *runStops(int open)
{
  if (open != runStopsKept.open) {
    memset(runStopsKept.stop, 0, sizeof runStopsKept.stop);
    runStopsKept.stop[(unsigned char)'\\'] = runStopsKept.stop[(unsigned char)'('] = true;
    runStopsKept.stop[open & 0xff] = runStopsKept.stop[closingOf(open) & 0xff] = true;
    runStopsKept.open = open;
  }
  return runStopsKept.stop;
}

// Scans the token of quoted text at p and returns its length.
[[gnu::always_inline]] inline int quotedStep(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  if (avail == 0)
    return lineEnd(m, TokenComment, lineLevel);
  const int ch = (unsigned char)p[0];
  if (ch == '\\' && avail >= 2) {
    emit(m, 2, TokenStringConstant);
    return 2;
  }
  if (ch == '(' && avail >= 3 && p[1] == '?' && p[2] == '#') {
    const char *close = (const char *)memchr(p + 3, ')', (size_t)(avail - 3));
    if (close) {
      m->condition = ReComment;
      emit(m, 2, TokenStringConstant);
      return 2;
    }
  }
  const int open = openDelim(m);
  const bool *stop = runStops(open);
  if (!stop[ch] && lineColumn < WideColumn) {
    // a run of bytes that neither escape, delimit nor begin a comment
    const int most = avail < WideColumn - lineColumn ? avail : WideColumn - lineColumn;
    int n = 1;
    while (n < most && !stop[(unsigned char)p[n]])
      n++;
    emit(m, n, TokenStringConstant);
    return n;
  }
  int r = Perl_MatchDelimiter(m, ch);
  if (m->condition != Quoted && m->condition != Delim) {
    // the text ended: the modifier letters after it go with the delimiter
    // ("/x/xs", "s/a/b/gr"); after a quote character only one of "imsx"
    // ("'a'eq" is a string and an operator)
    int n = 1;
    if (!r && avail >= 2 && (ch == '"' || ch == '\'' || ch == '`')) {
      if (ScanInSet<"imsx">(p[1]))
        n = 2;
    } else if (!r) {
      int k = ScanSpan(p + 1, end, [](int c) { return c != 0 && ScanInSet<"msixpodualngcer">(c); });
      if (k > 0 && !(1 + k < avail && isWordChar((unsigned char)p[1 + k])))
        n = 1 + k;
      else if (avail >= 2 && ScanInSet<"imsx">(p[1]))
        n = 2;
    }
    emit(m, n, r ? TokenStringConstant : TokenSpecialChars);
    return n;
  }
  emit(m, 1, r ? TokenStringConstant : TokenSpecialChars);
  return 1;
}

// Scans the tokens of code and quoted text from p on and returns the bytes
// they took, or SCAN_LINE_DONE after the end of the line: while the line's
// newline is in the buffer, the tokens after one that leaves the scan in
// code or quoted text are taken here, without a turn of the line loop each.
int codeToken(LangModule *m, const char *p, const char *end, bool nl)
{
  const char *const start = p;
  for (;;) {
    const int n = m->condition == Quoted ? quotedStep(m, p, end) : codeStep(m, p, end, nl);
    if (n == SCAN_LINE_DONE)
      return n;
    assert(n >= 1 && n <= end - p);
    if (!nl || (m->condition != Code && m->condition != Quoted))
      return (int)(p - start) + n;
    p += n;
  }
}
int quotedToken(LangModule *m, const char *p, const char *end, bool nl) { return codeToken(m, p, end, nl); }

// Emits the blanks at p, if any, and returns their length.
int blankRun(LangModule *m, const char *p, const char *end)
{
  int n = ScanSpan(p, end, isBlank);
  if (n > 0)
    emit(m, n, TokenWhiteSpace);
  return n;
}

int token(LangModule *m, const char *p, const char *end, bool nl)
{
  const int avail = (int)(end - p);
  const int ch = avail > 0 ? (unsigned char)p[0] : '\n';
  switch (m->condition) {
  case Quoted:
    return quotedToken(m, p, end, nl);
  case Delim:
    if (avail == 0)
      return lineEnd(m, TokenText, lineLevel);
    if (int n = blankRun(m, p, end))
      return n;
    if (isWordChar(ch)) {
      Perl_CloseScope(m, QuoteScope);
      if (topKind(m) == QuoteScope)
        Perl_CloseScope(m, QuoteScope);
      m->condition = Code;
      nestRequest = 0;
      return codeToken(m, p, end, nl);
    }
    // every quote-like operator nests its bracket delimiters ("qr{a{2}}",
    // "s{\\Q$h->{k}\\E}{x}")
    nestRequest = 1;
    Perl_SetDelimiters(m, ch);
    m->condition = Quoted;
    emit(m, 1, TokenSpecialChars);
    return 1;
  case ReComment: {
    if (avail == 0)
      return lineEnd(m, TokenComment, lineLevel);
    int n = ScanSpan(p, end, [](int c) { return c != ')'; });
    m->condition = Quoted;
    if (n == 0)
      return quotedToken(m, p, end, nl);
    emit(m, n, TokenComment);
    return n;
  }
  case Pod:
    if (avail == 0)
      return lineEnd(m, TokenComment, lineLevel);
    if (m->bol && avail >= 4 && !memcmp(p, "=cut", 4)) {
      Perl_CloseScope(m, Doc);
      m->condition = Code;
    }
    emit(m, avail, TokenComment);
    return nl && m->condition == Pod ? lineEnd(m, TokenComment, lineLevel) : avail;
  case FormatHead: {
    if (avail == 0)
      return lineEnd(m, TokenComment, lineLevel);
    int n = identLength(p, end);
    if (n > 0) {
      emit(m, n, TokenText);
      return n;
    }
    if (ch == '=') {
      m->condition = Format;
      emit(m, 1, TokenSpecialChars);
      return 1;
    }
    emit(m, 1, TokenText);
    return 1;
  }
  case Format:
    if (avail == 0)
      return lineEnd(m, TokenComment, lineLevel);
    if (m->bol && avail == 1 && ch == '.' && nl) {
      lineLevel = 0;
      m->condition = Code;
      emit(m, 1, TokenSpecialChars);
      return 1;
    }
    emit(m, avail, TokenStringConstant);
    return avail;
  case Tail:
    if (avail == 0)
      return lineEnd(m, TokenComment, lineLevel);
    emit(m, avail, openDelim(m) == TokenComment ? TokenComment : TokenStringConstant);
    return avail;
  case HereTag: {
    if (avail == 0) {
      m->condition = Code;
      return codeToken(m, p, end, nl);
    }
    if (int n = blankRun(m, p, end))
      return n;
    int n = 0, cls = TokenText;
    const char *text = p;
    int tlen = 0;
    if (ch == '"' || ch == '\'') {
      const char *q = avail > 1 ? (const char *)memchr(p + 1, ch, (size_t)(avail - 1)) : nullptr;
      if (q) {
        text = p + 1;
        tlen = (int)(q - p - 1);
        n = tlen + 2;
        cls = TokenStringConstant;
      }
    } else {
      n = tlen = identLength(p, end);
    }
    m->condition = Code;
    if (n == 0) // an unclosed quote: no here-document
      return codeToken(m, p, end, nl);
    if (ScanCountTerminators(hereList(m)) < 4)
      setHereList(m, ScanPushTerminator(hereList(m), text, tlen));
    emit(m, n, cls);
    return n;
  }
  case HereDoc: {
    if (avail == 0 && !m->bol) {
      lineLevel = 0;
      return lineEnd(m, TokenStringConstant, 0);
    }
    // the terminator after blanks, or the whole line: a quoted terminator
    // may begin with blanks of its own ("<<\"    EOT\"")
    int b = ScanSpan(p, end, isBlank);
    if (nl && b > 0 && isFirstTerminator(hereList(m), p, avail))
      b = 0;
    else if (!nl || !isFirstTerminator(hereList(m), p + b, avail - b))
      b = -1;
    if (b >= 0) {
      setHereList(m, ScanPopTerminator(hereList(m)));
      m->condition = HereEnd;
      if (b > 0) {
        m->emit(m->client, b, TokenWhiteSpace, 0);
        lineColumn += b;
      }
      emit(m, avail - b, TokenText);
    } else {
      emit(m, avail, TokenStringConstant);
      if (nl && avail > 0) { // the body line ends here
        lineLevel = 0;
        return lineEnd(m, TokenStringConstant, 0);
      }
    }
    if (avail == 0) {
      lineLevel = 0;
      return lineEnd(m, TokenStringConstant, 0);
    }
    return avail;
  }
  case HereEnd:
    // the bodies of further pending here-documents follow at once
    m->condition = hereList(m) ? HereDoc : Code;
    lineLevel = 0;
    return lineEnd(m, TokenComment, 0);
  case SubName: {
    if (avail == 0)
      return lineEnd(m, TokenText, lineLevel);
    if (int n = blankRun(m, p, end))
      return n;
    int n = identLength(p, end);
    m->condition = Code;
    if (n == 0)
      return codeToken(m, p, end, nl);
    if (!declaredSub)
      ScanNameFunction(m->current, p, n);
    declaredSub = false;
    emit(m, n, TokenText);
    return n;
  }
  default:
    m->condition = Code;
    return codeToken(m, p, end, nl);
  }
}

int Perl_Lex(LangModule *m)
{
  m->shareEarly = 1; // line states change only through LangAppendToPrevious
  return ScanLine(m, [](LangModule *mod, const char *p, const char *end, bool nl) { return token(mod, p, end, nl); });
}

void perlBeginLine(LangModule *m)
{
  ScanApplyEnds(&pendingEnds); // the line before is done
  lineLevel = topLevel(m);
  m->lineStart = 1;
  nestRequest = 0;
  declaredSub = false;
  lineColumn = 0;
}

// Outside quoted text no delimiter is kept, so that equal lines get equal states.
void perlEndLine(LangModule *m)
{
  if (m->condition != Quoted && m->condition != Delim && m->condition != ReComment &&
      m->condition != Tail) {
    setOpenDelim(m, 0);
    setNesting(m, 0);
  }
}

// A sub whose block is still open at the end of the text ends at its last
// line; when the editor stops early the lines below keep their ends.
void perlCloseScan(LangModule *m)
{
  if (!m->stoppedEarly) {
    m->lineNo--; // the line after the last one
    popTo(m, 0);
  }
  ScanApplyEnds(&pendingEnds);
  m->depth = 0;
}

LANG_SLOT_PROCEDURES(Perl, pl, perlHooks)
[[maybe_unused]] const void *const perlNoNavigation = (const void *)Perl_FuncListNavigate; // no list navigation


} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Perl_parser_description;
const ParserDescription Perl_parser_description = {
  "perl",
  "Perl",
  Perl_InitParser,
  Perl_DestroyParser,
  &PerlFeatures,
  Perl_LineInfo,
  Perl_FreeState,
  Perl_CompareState,
  Perl_NoOp,
  nullptr,
  Perl_Outlining,
  Perl_SwitchParser,
};
}
