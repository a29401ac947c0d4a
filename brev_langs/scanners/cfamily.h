// Helpers the C-family scanners share (C, C++, ObjectiveC, Lex, Embedded
// SQL/C): scope stack walking, token emission with an indentation hint, and
// the names carried from line to line in a state's module word.
#ifndef BREV_LANGS_CFAMILY_H
#define BREV_LANGS_CFAMILY_H

#include "../template.h"

#include <string.h>

// Names carried from one line to the next (a pending function name) are
// kept in a module-wide table and stand in a line state as a 20-bit number
// derived from the text, so equal names give equal states.  0 is the empty
// name; a name whose number another name holds already, or one met when the
// table is full, also gets 0 (the pending name is lost; only the outline
// suffers).
enum { CARRIED_NAME_BITS = 20, CARRIED_NAME_MASK = (1 << CARRIED_NAME_BITS) - 1 };
unsigned CarriedNameId(const char *name, int length);
// The text of a number from CarriedNameId ("" for 0 or an unknown number).
const char *CarriedNameText(unsigned id);

// Bounded copy of a token into a name buffer of `room` bytes (NUL included).
static inline void CopyName(char *dst, int room, const char *src, int length)
{
  int n = length < room - 1 ? length : room - 1;
  for (int i = 0; i < n; i++)
    dst[i] = src[i];
  dst[n] = '\0';
}

// Whether the operator at p (avail bytes) is an assignment: "=" but not
// "==", or one of "%&*+-/|~" followed by "=".
static inline bool CIsAssignment(const char *p, int avail)
{
  if (p[0] == '=')
    return avail < 2 || p[1] != '=';
  return avail >= 2 && p[1] == '=' && strchr("%&*+-/|~", p[0]);
}

// Length of an identifier at p, with an optional leading "~" and one
// optional "::" qualification; 0 when there is none.
static inline int CIdentifierLength(const char *p, const char *end)
{
  const char *q = p;
  if (q < end && *q == '~')
    q++;
  if (q >= end || !ScanIsAlpha((unsigned char)*q))
    return 0;
  q += ScanSpan(q, end, ScanIsAlnum);
  if (end - q >= 3 && q[0] == ':' && q[1] == ':') {
    const char *r = q + 2;
    if (r < end && *r == '~')
      r++;
    if (r < end && ScanIsAlpha((unsigned char)*r))
      q = r + ScanSpan(r, end, ScanIsAlnum);
  }
  return (int)(q - p);
}

static inline ScopeEntry *CTop(LangModule *m)
{
  return m->depth > 0 ? &m->stack[m->depth - 1] : nullptr;
}

// Indentation level of the top entry, 0 for an empty stack.
static inline int CLevel(LangModule *m)
{
  return m->depth > 0 ? m->stack[m->depth - 1].value : 0;
}

static inline int CTopType(LangModule *m)
{
  return m->depth > 0 ? m->stack[m->depth - 1].type : 0;
}

// A record's scanner word: bit 0 says that its body has begun (the record
// is confirmed); bit 1 that the running pass keeps its old end aside.
static inline bool CConfirmed(const FunctionRec *f) { return (f->scanner & 1) != 0; }
static inline void CConfirm(FunctionRec *f, bool on)
{
  f->scanner = (f->scanner & ~1) | (on ? 1 : 0);
}

// Sets a record's end line (0: it has none).  The end the record had when
// the pass began is kept aside: when the editor stops the pass early, the
// records still open there get it back (the text below is unchanged, and
// the earlier scan of it set their end).
void CSetEnd(FunctionRec *f, int end);
// A function or class entry leaves the stack without its body closing: the
// record has no end.
static inline void CDropOpen(ScopeEntry *e, int openMask)
{
  if ((e->type & openMask) && e->function)
    CSetEnd(e->function, 0);
}
// At the end of a pass: after an early stop the records of `mask` entries
// still open get their old end back; at the end of the text they have
// none.
void CCloseOpenRecords(LangModule *m, int mask);

// Flag a module ors into the type of a function or class entry whose body
// has opened (C++, Embedded SQL/C, ObjectiveC).
enum { C_BODY_FLAG = 0x100000 };

// After an entry of record f left the stack: when other entries still name
// f, its confirmation follows the topmost of them (as at the start of a
// pass, which reads it from the entries).
static inline void CFollowEntries(LangModule *m, FunctionRec *f, int openMask)
{
  for (int i = m->depth - 1; i >= 0; i--)
    if (m->stack[i].function == f && (m->stack[i].type & openMask)) {
      CConfirm(f, (m->stack[i].type & C_BODY_FLAG) != 0);
      return;
    }
}

// Pops the top entry: a function or class entry (`openMask`) that leaves
// without its body closing loses its record's end; with `bodies`, the
// record's confirmation follows the entries left (CFollowEntries).
static inline void CPop(LangModule *m, int openMask, bool bodies)
{
  ScopeEntry *e = &m->stack[--m->depth];
  CDropOpen(e, openMask);
  if (bodies && (e->type & openMask) && e->function)
    CFollowEntries(m, e->function, openMask);
}

// Pops entries until one of type `barrier` is on top (1), one of type
// `target` was popped (2) or the stack is empty (0); popped entries as CPop.
static inline int CUnwind(LangModule *m, int target, int barrier, int openMask = 0,
                          bool bodies = false)
{
  for (;;) {
    if (m->depth == 0)
      return 0;
    int t = m->stack[m->depth - 1].type;
    if (t & barrier)
      return 1;
    CPop(m, openMask, bodies);
    if (t & target)
      return 2;
  }
}

// A word after the parameter list of the head entry h (NULL: none): the
// first sets the flag `word`, a later one `words` (it starts another
// declaration: the head was a macro call).  Words beginning with "__"
// (attributes, assembler names, library markers) do not count.
static inline void CCountHeadWord(ScopeEntry *h, const char *p, int w, int word, int words)
{
  if (h && !(w >= 2 && p[0] == '_' && p[1] == '_'))
    h->type |= (h->type & word) ? words : word;
}

// Whether a name is written like a macro: capitals, digits and
// underscores, with a capital.
static inline bool CIsMacroName(const char *name)
{
  bool capital = false;
  for (const char *q = name; *q; q++) {
    if (*q >= 'A' && *q <= 'Z')
      capital = true;
    else if (!(*q == '_' || (*q >= '0' && *q <= '9')))
      return false;
  }
  return capital;
}

// A macro around a declarator holds the function's name: "M (name (...))"
// and "M(name)(...)".  The tokens of a line are counted (the after-token
// step calls next()), so that a scanner can tell what stands right before
// a token: the "(" of a head, the first name in its list, the ")" that
// closes a list of that one name.
struct CDeclaratorMacro {
  enum { NameRoom = 64 };
  int serial, headOpened, listNamed, listClosed;
  char listName[NameRoom];

  void beginLine()
  {
    serial = 1;
    headOpened = listNamed = listClosed = 0;
  }
  void next() { serial++; }
  // A head's "(" is being pushed (before its after-token step).
  void headOpens() { headOpened = serial + 1; }
  // A name of `w` bytes at p (cut to room - 1): the first of a head's list?
  void name(const char *p, int w, int room)
  {
    if (serial == headOpened) {
      CopyName(listName, room < NameRoom ? room : NameRoom, p, w);
      listNamed = serial + 1;
    }
  }
  // The "(" being pushed follows the first name of a head's list, which is
  // open on top ("M (name ("): the name is the declarator's, and a macro
  // around that one may follow.  Not when the parenthesis holds a
  // declarator itself (`declarator`): "f(R (T::*pf)())", "f(T (&a)[N])"
  // name a parameter of type R or T.
  bool innerNamed(bool headListOnTop, bool declarator)
  {
    if (!innerMayName(headListOnTop) || declarator)
      return false;
    headOpened = serial + 1;
    return true;
  }
  // Whether innerNamed may name the head (declarator aside).
  bool innerMayName(bool headListOnTop) const { return headListOnTop && serial == listNamed; }
  // A ")" is closing the list of the head on top.
  void listCloses(bool headListOnTop)
  {
    if (headListOnTop && serial == listNamed)
      listClosed = serial + 1;
  }
  // The "(" being pushed follows at once a head's list of one name.
  bool afterSoleName() const { return serial == listClosed; }
};

// One name after the list of the head entry h, whose name is written like
// a macro, and another name (not so written) before "(": the head was a
// macro (an attribute, a linkage) before the declarator.  A head whose name
// begins with "__" (a library's attribute: `__nonnull ((1, 2)) __wur
// ssize_t`) is such a macro whatever the next name is written like.
static inline bool CMacroHeadBefore(const ScopeEntry *h, int wordFlag, const char *cand)
{
  if (!(h && (h->type & wordFlag) && h->function && h->function->name))
    return false;
  // the head's own name, not its class's ("__vector::size" is no macro)
  const char *name = h->function->name;
  if (const char *colon = strrchr(name, ':'))
    name = colon + 1;
  return (name[0] == '_' && name[1] == '_') || (CIsMacroName(name) && !CIsMacroName(cand));
}

// Whether the parenthesis whose inside begins at p holds a declarator: a
// pointer, a reference or a pointer to a member ("(*f)", "(&a)",
// "(T::*pf)").
static inline bool CDeclaratorInside(const char *p, const char *end)
{
  auto blanks = [end](const char *q) { return q + ScanSpan(q, end, [](int c) { return c == ' ' || c == '\t'; }); };
  p = blanks(p);
  if (p < end && (*p == '*' || *p == '&' || *p == '^'))
    return true;
  // a qualified name and "::*"
  while (p < end && ScanIsAlpha((unsigned char)*p)) {
    p = blanks(p + ScanSpan(p, end, ScanIsAlnum));
    if (!(end - p >= 2 && p[0] == ':' && p[1] == ':'))
      return false;
    p = blanks(p + 2);
    if (p < end && *p == '*')
      return true;
  }
  return false;
}

// Whether blanks and a ":" (not "::") follow at p: the word before is a
// label ("default:"), not "= default".
static inline bool CLabelColonFollows(const char *p, const char *end)
{
  while (p < end && (*p == ' ' || *p == '\t'))
    p++;
  return p < end && *p == ':' && !(end - p >= 2 && p[1] == ':');
}

// Whether a record that starts on the current line has its body open
// around the scanner: a call in a one-line body is no head of its own,
// since a line holds the start of one record only.
static inline bool CLineRecordOpen(LangModule *m)
{
  for (int i = m->depth - 1; i >= 0; i--) {
    FunctionRec *f = m->stack[i].function;
    if (f && f->start == m->lineNo && CConfirmed(f))
      return true;
  }
  return false;
}

// Whether any entry of the stack has a bit of `mask`.
static inline bool CStackHas(LangModule *m, int mask)
{
  for (int i = 0; i < m->depth; i++)
    if (m->stack[i].type & mask)
      return true;
  return false;
}

// Level of the top entry of the state stored with the line being scanned.
static inline int CPreviousTopLevel(LangModule *m)
{
  ParserState *p = m->prev;
  return p && p != m->cur && p->depth > 0 ? p->entries[p->depth - 1].value : 0;
}

// Tokens of one class in a row go to the editor as one call (it joins
// them into one segment anyway, and looks at a token's indentation hint
// only when the token begins a segment) while the line is narrower than
// CMergedColumn: well below the widest column the editor colours, past
// which it treats each token on its own.  The run held back belongs to the
// line being scanned; CEndLine sends it before the line's end.  (One run
// serves every C-family module: a scan runs to the end of its line before
// another module scans.)
enum { CMergedColumn = 1000 };
struct CTokenRun {
  int length, cls, level; // the tokens held back (length 0: none)
  int column;             // bytes of the line emitted or held so far
};
inline CTokenRun cTokenRun;

static inline void CFlushRun(LangModule *m)
{
  if (cTokenRun.length > 0)
    m->emit(m->client, cTokenRun.length, cTokenRun.cls, cTokenRun.level);
  cTokenRun.length = 0;
}

// Emits one token with the given indentation hint (the fourth argument of
// the emit callback).
static inline void CEmit(LangModule *m, int length, int cls, int level)
{
  CTokenRun &r = cTokenRun;
  if (m->bol) // the line's first token: nothing of an earlier line is held
    r.length = r.column = 0;
  m->bol = 0;
  if (length <= 0)
    return;
  if (r.column + length >= CMergedColumn) {
    CFlushRun(m);
    m->emit(m->client, length, cls, level);
  } else if (r.length > 0 && cls == r.cls) {
    r.length += length;
  } else {
    CFlushRun(m);
    r.length = length;
    r.cls = cls;
    r.level = level;
  }
  r.column += length;
}

// Whether the top entry, its flag bits `flags` left out, is of `type`.
static inline bool CTopIs(LangModule *m, int type, int flags)
{
  return m->depth > 0 && (CTopType(m) & ~flags) == type;
}

// At a statement end: the parenthesis on top (of type `paren`) goes unless
// it is a for header's (the entry below of type `forType`) or the only
// entry.
static inline bool CStatementParen(LangModule *m, int paren, int forType, int flags)
{
  return m->depth > 1 && CTopIs(m, paren, flags) && (m->stack[m->depth - 2].type & ~flags) != forType;
}

// A run of a block comment's text in class 1; the "*/" that closes the
// comment returns the scanner to condition `after`.
static inline int CCommentRun(LangModule *m, const char *p, const char *end, int after)
{
  bool closes;
  int k = ScanCommentBody(p, end, &closes);
  if (closes)
    m->condition = after;
  CEmit(m, k, TokenComment, 0);
  return k;
}

// Emits the end of the line (LangEndLine) after the tokens held back.
static inline void CEndLine(LangModule *m, int endClass, int level)
{
  CFlushRun(m);
  cTokenRun.column = 0;
  LangEndLine(m, endClass, level);
}

// Length of a conflict marker line at p: seven '>', '=' or '<' at the start
// of a line and the rest of it; 0 when p holds none.
static inline int CConflictMarker(const char *p, const char *end)
{
  if (end - p < 7 || (p[0] != '>' && p[0] != '=' && p[0] != '<'))
    return 0;
  for (int i = 1; i < 7; i++)
    if (p[i] != p[0])
      return 0;
  return (int)(end - p);
}

// Length of a character literal at p (quote, characters or escapes,
// quote, all on this line; at least one character), 0 when there is none.
static inline int CCharLiteral(const char *p, const char *end)
{
  if (p >= end || *p != '\'')
    return 0;
  const char *q = p + 1;
  int n = 0;
  while (q < end && *q != '\'') {
    if (*q == '\\') {
      if (q + 1 >= end)
        return 0;
      q += 2;
    } else
      q++;
    n++;
  }
  return q < end && n > 0 ? (int)(q + 1 - p) : 0;
}

// Blanks before "//" or "/*": the length of the blanks plus the opener
// when one follows, else 0; *line tells which.
static inline int CCommentOpener(const char *p, const char *end, bool *line)
{
  int b = ScanSpan(p, end, [](int c) { return c == ' ' || c == '\t'; });
  if (end - p >= b + 2 && p[b] == '/' && (p[b + 1] == '/' || p[b + 1] == '*')) {
    *line = p[b + 1] == '/';
    return b + 2;
  }
  return 0;
}

// Whether the word of `length` bytes at p is one of a table of words.
static inline bool CIsWord(const char *p, int length, const char *const *words)
{
  for (; *words; words++) {
    const char *w = *words;
    int i = 0;
    while (i < length && w[i] && w[i] == p[i])
      i++;
    if (i == length && !w[i])
      return true;
  }
  return false;
}

// Line information of the C++ family: the record of the top entry when its
// body has begun (scanner word set), else the record of the first entry
// below that names another record; "" when there is none.
char *CLineInfoBelowHeads(void *state, int *start, int *end, int *type);

// Text inside a string in double quotes: the closing quote (back to
// `codeCond`), runs of text, a backslash with the next character and a lone
// backslash are emitted in class 4 and clear the line-start flag; a
// backslash before the line end goes to `backslashAtEnd` instead.
template <typename Emit>
int CStringToken(LangModule *m, const char *p, const char *end, bool nl, int codeCond,
                 Emit backslashAtEnd)
{
  const int avail = (int)(end - p);
  int k = 1;
  if (p[0] == '"')
    m->condition = codeCond;
  else if (p[0] == '\\') {
    if (avail >= 2)
      k = 2;
    else if (nl) {
      backslashAtEnd();
      return 1;
    }
  } else
    k = ScanSpan(p, end, [](int y) { return y != '"' && y != '\\'; });
  CEmit(m, k, TokenStringConstant, 0);
  m->lineStart = 0;
  return k;
}

// The code rules every C-family scanner shares: "#" (a preprocessor line,
// condition 5, when only blanks and comments came before it on the line;
// else a token of `hashClass` passed to `emitTok`), a character literal and
// the double quote that opens a string (condition 2).  Returns the length,
// 0 when p starts none of them.
template <typename EmitTok>
int CHashAndQuotes(LangModule *m, const char *p, const char *end, int hashClass, EmitTok emitTok)
{
  int k = 0;
  if (p[0] == '#') {
    if (m->lineStart) {
      m->condition = 5;
      m->lineIndent = 0;
      CEmit(m, 1, TokenPreprocessor, 0);
    } else
      emitTok(1, hashClass);
    return 1;
  }
  if (p[0] == '\'')
    k = CCharLiteral(p, end);
  else if (p[0] == '"') {
    m->condition = 2;
    k = 1;
  }
  if (k) {
    CEmit(m, k, TokenStringConstant, 0);
    m->lineStart = 0;
  }
  return k;
}

// Text of a preprocessor line other than comments, emitted in class 5:
// runs of text, a string in double quotes, single quotes, slashes and
// backslashes; a backslash with blanks up to the line end sets *continued.
int CPreprocText(LangModule *m, const char *p, const char *end, bool nl, int *continued);

// The statement of the "if" entry on top has ended: the entry becomes
// `ifDone` (it closes after the next token unless an "else" follows), its
// level drops by one, and *hold keeps it over the current token.
static inline void CIfDone(LangModule *m, int ifDone, int *hold)
{
  ScopeEntry *t = &m->stack[m->depth - 1];
  t->type = ifDone;
  if (t->value > 0)
    t->value--;
  *hold = 1;
}

// After a token: a done "if" entry on top (`doneOnTop`) that the token did
// not hold closes through `close`, and a line not begun yet takes the
// level of the new top; then the hold and the line-start flag are cleared.
template <typename Close>
static inline void CAfterToken(LangModule *m, bool doneOnTop, int *hold, Close close)
{
  if (!*hold && doneOnTop) {
    close();
    if (m->lineStart)
      m->lineIndent = CLevel(m);
  }
  *hold = 0;
  m->lineStart = 0;
}

// The level of a "{" entry pushed over the top entry `t` (NULL for an
// empty stack): a record head (`head`) gets its body (confirmed, body flag
// set, the line at its level); over a control statement entry (a type of
// `controlTypes`) the brace takes that entry's level, which drops by one;
// otherwise the brace is one level deeper.
static inline int CBraceLevel(LangModule *m, ScopeEntry *t, bool head, int controlTypes)
{
  if (head) {
    if (t->function)
      CConfirm(t->function, true);
    t->type |= C_BODY_FLAG;
    m->lineIndent = t->value;
  }
  const int level = CLevel(m);
  if (t && (t->type & controlTypes)) {
    if (t->value > 0)
      t->value--;
    if (m->lineStart)
      m->lineIndent = t->value;
    return level;
  }
  return level + 1;
}

// The entry types of control statements, numbered alike in the C, C++ and
// ObjectiveC scanners (bits 0x4 and 0x8 are each module's own record
// heads), so that the masks below mean the same in each.
enum {
  C_BRACE = 0x0001,
  C_PAREN = 0x0002,
  C_FOR = 0x0010,
  C_WHILE = 0x0020,
  C_IF = 0x0040,
  C_CASE = 0x0080,
  C_CONTINUATION = 0x0100,
  C_ELSE = 0x0200,
  C_IF_DONE = 0x0400,
  C_DO = 0x0800,
  C_HEADS = 0x000C // the record heads' bits
};

// Before a "{" or another entry (not an "else") is pushed: a done "if" on
// top closes, and the line takes the level left.  Entries leave as CPop
// with its body rule.
static inline void CCloseDoneIf(LangModule *m, int flags, int openMask)
{
  if (CTopIs(m, C_IF_DONE, flags)) {
    CUnwind(m, 0, C_BRACE | C_CASE, openMask, true);
    m->lineIndent = CLevel(m);
  }
}

// The control entry of `type` (C_FOR, C_WHILE, C_IF, C_ELSE or C_CASE) of
// C++ and ObjectiveC is about to be pushed: the entries its statement ends
// leave (as CPop with the body rule), and its level is returned; -1 when
// no entry is pushed (a label right after another: the line goes one level
// out).
static inline int CControlLevel(LangModule *m, int type, int flags, int openMask)
{
  auto unwind = [m, openMask](int target, int barrier) { CUnwind(m, target, barrier, openMask, true); };
  const int statements = C_BRACE | C_FOR | C_WHILE | C_IF | C_CASE;
  switch (type) {
  case C_FOR:
    unwind(0, statements | C_ELSE);
    break;
  case C_WHILE:
    unwind(0, statements | C_DO); // a "do" keeps the "while" that ends it
    break;
  case C_IF:
    unwind(0, statements | C_ELSE);
    if (CTopIs(m, C_ELSE, flags) && !m->lineStart)
      CPop(m, openMask, true);
    break;
  case C_ELSE:
    unwind(C_IF | C_IF_DONE, C_BRACE | C_CASE);
    if (m->lineStart)
      m->lineIndent = CLevel(m);
    break;
  case C_CASE:
    if (CTopIs(m, C_CASE, flags)) {
      m->lineIndent = CLevel(m) > 0 ? CLevel(m) - 1 : 0;
      return -1;
    }
    unwind(0, C_BRACE | C_CASE);
    break;
  }
  return CLevel(m) + 1;
}

// A block has closed and its entries left: a line not begun yet takes the
// level of the new top, the loops, continuations and "else"s whose body the
// block was end, and an "if" whose body it was is done (*hold keeps it
// over the "}").  `flags` are the bits left out when comparing types.
static inline void CAfterBlock(LangModule *m, int flags, int *hold)
{
  if (m->lineStart)
    m->lineIndent = CLevel(m);
  while (m->depth > 0 && (CTopType(m) & (C_FOR | C_WHILE | C_CONTINUATION | C_ELSE)))
    m->depth--;
  if (CTopIs(m, C_IF, flags)) {
    CTop(m)->type = C_IF_DONE;
    *hold = 1;
  }
}

// A ";" of C++ or ObjectiveC: the statement's entries leave (as CPop with
// the body rule), a parenthesis left open by it too unless it is a for
// header's, and record heads (`heads`) that were only declarations; an "if"
// whose statement it was is done (CIfDone).
static inline void CCloseStatement(LangModule *m, int heads, int flags, int openMask, int *hold)
{
  for (;;) {
    CUnwind(m, 0, C_BRACE | C_PAREN | C_IF | C_CASE | C_HEADS, openMask, true);
    if (CTopIs(m, C_IF, flags)) {
      CIfDone(m, C_IF_DONE, hold);
      break;
    }
    if (CStatementParen(m, C_PAREN, C_FOR, flags)) {
      m->depth--;
      continue;
    }
    if (m->depth > 0 && (CTopType(m) & heads)) {
      CPop(m, openMask, true);
      continue;
    }
    break;
  }
}

// At the start of a pass a record of a `heads` entry is confirmed exactly
// when the entry says that its body has opened (an earlier pass may have
// seen a brace that is gone now).
static inline void CConfirmFromEntries(LangModule *m, int heads)
{
  for (int i = 0; i < m->depth; i++) {
    ScopeEntry *e = &m->stack[i];
    if ((e->type & heads) && e->function)
      CConfirm(e->function, (e->type & C_BODY_FLAG) != 0);
  }
}

// The index of the control word of `length` bytes at p in `words`, -1 when
// it is none of them.
static inline int CControlWord(const char *p, int length, const char *const *words)
{
  for (int i = 0; words[i]; i++)
    if ((int)strlen(words[i]) == length && !memcmp(p, words[i], (size_t)length))
      return i;
  return -1;
}

// A conflict marker of a merge ("<<<<<<<", "=======", ">>>>>>>") at the
// start of a line: the whole line is a comment at level 0. Its length, 0
// when there is none.
static inline int CConflictLine(LangModule *m, const char *p, const char *end)
{
  int len = m->bol ? CConflictMarker(p, end) : 0;
  if (len > 0) {
    m->lineIndent = 0;
    CEmit(m, len, TokenComment, 0);
  }
  return len;
}

#endif
