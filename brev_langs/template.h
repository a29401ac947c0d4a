// The procedures every language module shares: parser contexts, the
// outlining driver, line states with their function references, scope stack,
// line information and navigation.  A module owns one LangModule record
// (its statics) and a LangHooks table that says where it differs; its slot
// procedures are thin wrappers that pass its record in.
#ifndef BREV_LANGS_TEMPLATE_H
#define BREV_LANGS_TEMPLATE_H

#include "funcheap.h"
#include "scan_support.h"

struct LangModule;

struct LangHooks {
  int functionMask;     // scope types that are function scopes
  int stackSize;        // room of the scope stack (at most LANG_STACK_MAX)
  int initialCondition; // start condition of a document's first line
  // Scans one line: 1 after the end of the line was emitted, 0 when the
  // reader had nothing more.
  int (*lex)(LangModule *m);
  // Resets the module's per-line flags before a line is scanned.
  void (*beginLine)(LangModule *m);
  // Closes what is still open when the editor stops the scan; NULL closes
  // every scope and releases the refused state's references.
  void (*closeScan)(LangModule *m);
  // 1: states compare equal when depth and every entry match exactly
  // (also at depth 0); 2: the same, but depth 0 never compares equal (a
  // change at the outermost level never stops a run early); 0: depth 0
  // never compares equal, entries compare by
  // type and the top entry must still name the current function.
  int exactCompare;
  // 1: navigation skips the function named by the state's top entry.
  int navigationSkipsCurrent;
  // 1: line information joins the names of all function scopes with ".".
  int dottedLineInfo;
};

enum { LANG_STACK_MAX = 512 };

struct LangModule {
  const LangHooks *hooks;
  FunctionsHeap heap;
  int useCount;
  ParserReadProc read;
  ParserEmitProc emit;
  ParserLineProc lineProc;
  void *client;
  int lineNo;                 // line being scanned
  ScopeEntry stack[LANG_STACK_MAX];
  int depth;
  FunctionRec *current;       // function of the innermost scope
  ParserState *cur;           // state being built for the next line
  ParserState *prev;          // state stored with the line being scanned
  // final states stored with the lines this pass scanned, newest at
  // recent[(recentAt - 1) & 7]: lines share equal states and scope arrays
  ParserState *recent[8];
  int recentCount, recentAt;
  int condition;              // scanner start condition
  ScanInput input;
  int bol;                    // at the start of a line (no token yet)
  // per-line flags
  int lineIndent;
  int lineStart;
  int pendingType;
  int indentCol;
  int indentDone;
  int colonFlag;
  int closing;                // the scan has stopped; closing what is open
  int stoppedEarly;           // ... before the end of the text
  // values a module carries from line to line (kept in the state's
  // moduleWord) and flags of the line being scanned, for the module's use
  int brackets, continued, trailing;
  int logicalStart, hasCode;
  int pass;                   // serial of the running outlining pass, 0 between passes
  // Set by a module whose lines change the state stored with the line
  // being scanned only through LangAppendToPrevious: the references of a
  // line's state are then taken once the scan of that line has shown that
  // it does not share an equal state of a line before (deep scope stacks
  // are mostly shared).  pendingDepth: entries of m->prev whose references
  // are still to be taken.
  int lateReferences;
  int pendingDepth;
  // Set by a module that changes the state stored with the line being
  // scanned only through LangAppendToPrevious (and keeps no late
  // references): a line whose state equals one stored with a line shortly
  // before is then given that state at once, instead of a new one replaced
  // at its end; LangAppendToPrevious gives it a copy of its own first.
  int shareEarly;
};

// Slot procedures with the module record first.
void *LangInitParser(LangModule *m, char *parameters);
void LangDestroyParser(LangModule *m, void *context);
void LangSwitchParser(LangModule *m, int mode, void *context);
void LangFreeState(LangModule *m, void *state, int line);
int LangCompareState(LangModule *m, void *state);
char *LangLineInfo(LangModule *m, void *state, int *start, int *end, int *type);
int LangNavigate(LangModule *m, int direction, unsigned mask, void *state, int line);
// Start line of the nearest record after (direction 1) or before (-1)
// `line` whose type meets `mask` and whose end line is set, passing over
// `skip` and, when `named`, records without a name.  0 when there is none.
int LangNearestFunction(LangModule *m, int direction, unsigned mask, FunctionRec *skip,
                        bool named, int line);
void LangOutlining(LangModule *m, ParserReadProc read, ParserEmitProc emit,
                   ParserLineProc lineProc, void *client, int startClass,
                   int startLevel, void *startState, int lineNo);

// Finds or makes the function record that starts at `line` (as
// FindFunctionRec) and notes that this pass opened it.  Modules open their
// records through it: a record that no stored state names any more is
// freed at the end of the pass unless the pass opened it at line 1 (the
// first line has no state to name it).
FunctionRec *LangOpenFunction(LangModule *m, int line);
// The same for the record that stands `nth` among those of the line (0 is
// the one LangOpenFunction opens): a module that finds a second function
// beginning on a line whose first must stay opens it as the line's next.
FunctionRec *LangOpenFunctionAt(LangModule *m, int line, int nth);
// Scope stack: pushes an entry when there is room and returns 1, else 0
// (deeper nesting is not recorded; colouring degrades, nothing overflows).
int LangPush(LangModule *m, int value, int type, FunctionRec *function);
// Gives the line's stored state (the previous state) an entry for a
// function that starts on this line, unless an entry of it names it already
// (among those on its top that name records of this line); the entry takes
// a reference.
void LangAppendToPrevious(LangModule *m, int value, int type, FunctionRec *f);
// A module's own release of a reference to f (a scope it closed, an entry
// it replaced): f is kept at 0 references, to be found again by its line,
// until the sweep at the end of the pass.  Modules lower counts only
// through here, so that the sweep sees the record.
void LangReleaseFunction(LangModule *m, FunctionRec *f);
// Drops the references a state's function entries hold, freeing records
// that reach 0 (during a pass the sweep at its end frees them; a record at
// line 1 is always left to a sweep).
void LangDropReferences(LangModule *m, ParserState *s);
// Entry arrays of line states (pooled): room for n entries; freed with
// LangFreeEntries (NULL is ignored).
ScopeEntry *LangNewEntries(int n);
void LangFreeEntries(ScopeEntry *e);
// Gives the pools' chunks all of whose nodes are free back to the system,
// when enough came back since the last look (or, with `all`, at once).
void LangTrimPools(int all);
// Makes a state's entry array its own (unshared) with room for `room`
// entries, before the state is changed in place.
void LangOwnEntries(ParserState *s, int room);
// Frees a state and its entry array.
void LangFreeStateRecord(ParserState *s);

// The packing of line states (see ServiceStatePackingRec): one service for
// every module, as every module keeps ParserState records; it finds the
// module's function scopes through the parser context, which
// LangInitParser makes.  Each description's service list ends in it.
extern ServiceStatePackingRec LangStatePacking;

// Emits one token of the current line.
static inline void LangEmit(LangModule *m, int length, int cls)
{
  if (length > 0)
    m->emit(m->client, length, cls, 0);
  m->bol = 0;
}

// Lets the line being scanned share the state of the line before it when
// the two are equal (called at the end of a line, when its state is final).
void LangShareLineState(LangModule *m);

// Emits the end of the current line.
static inline void LangEndLine(LangModule *m, int endClass, int level)
{
  // LangShareLineState, when its line holds a state of its own or owes
  // references (it has nothing else to do)
  const ParserState *p = m->prev;
  if ((p && p != m->cur && p->refs == 1) || m->pendingDepth > 0)
    LangShareLineState(m);
  else
    m->pendingDepth = 0;
  m->emit(m->client, 0, endClass, level);
}

// Says that the token just emitted, which took the rest of its piece of the
// line, is a comment to the line's end: when the line goes on past the
// piece, the line loop (ScanLine, LangScanLine) emits every later piece of
// it whole through `emit` as class `cls`, without showing it to the token
// procedure.  Nothing to do for a piece that ends at the line's newline.
static inline void LangRestIsComment(LangModule *m, int cls, void (*emit)(LangModule *m, int length, int cls))
{
  if (!m->input.hasNewline) {
    m->input.restEmit = emit;
    m->input.restClass = cls;
  }
}
// Emits the rest of the line as LangRestIsComment asked, piece by piece up
// to its newline or the end of the text, and clears the request.
void LangEmitRestOfLine(LangModule *m);

// Scans one line of the module's input: `token`(m, p, end, nl) gets the
// rest of the line (p == end at the newline, `nl` saying whether the
// newline is in the buffer) and returns the bytes it took, or
// SCAN_LINE_DONE after it has emitted the end of the line.  Returns 1 after
// a line, 0 at the end of the text.  Text after the last newline is a line
// of its own.  A token procedure passed as a lambda is inlined here; one
// passed as a function is called through the pointer (the entry below).
enum { SCAN_LINE_DONE = -1 };
template <typename Token>
int ScanLine(LangModule *m, Token token)
{
  ScanInput *in = &m->input;
  bool seen = false;
  for (;;) {
    int avail = ScanFill(in, m->read, m->client);
    const char *p = in->buf + in->pos, *end = in->buf + in->lineEnd;
    const bool nl = in->hasNewline != 0;
    bool last = false;
    if (avail == 0 && !nl) {
      if (!in->eof)
        continue; // cannot happen: a full buffer always holds text
      if (!seen)
        return 0;
      last = true; // text without a final newline ends here (p == end)
    }
    seen = true;
    // the tokens of the line up to its newline, one after another (tokens
    // read the input, they never move it; pos moves once the line is done);
    // of a longer line's piece, one token.  `token` is called from this one
    // place, so that it is inlined whole.
    for (;;) {
      int len = token(m, p, end, nl || last);
      if (last)
        return 1;
      if (len == SCAN_LINE_DONE) {
        in->pos = nl ? in->lineEnd + 1 : in->lineEnd;
        return 1;
      }
      if (len < 1)
        len = 1;
      if (len > (int)(end - p))
        len = (int)(end - p);
      if (!nl) {
        in->pos += len;
        if (in->restEmit)
          LangEmitRestOfLine(m);
        break; // a piece of a long line: shown again from pos
      }
      p += len;
    }
  }
}
int ScanLine(LangModule *m, int (*token)(LangModule *m, const char *p, const char *end, bool nl));

// Scans one line of the module's input: `token`(p, end, nl) scans and
// emits the token at p (the line's text runs to end; nl tells whether a
// newline follows end) and returns its length, or -1 when it has ended the
// line itself (the newline is then skipped); `endOfLine`() emits the end of
// the line.  Returns 1 after the end of a line, 0 when the reader had
// nothing more.
template <typename Token, typename EndOfLine>
int LangScanLine(LangModule *m, Token token, EndOfLine endOfLine)
{
  ScanInput *in = &m->input;
  bool seen = false;
  for (;;) {
    int avail = ScanFill(in, m->read, m->client);
    if (avail == 0) {
      if (!in->hasNewline && !in->eof)
        continue; // cannot happen: a full buffer always holds text
      if (!in->hasNewline && !seen)
        return 0;
      if (in->hasNewline)
        in->pos++;
      return endOfLine(); // the newline, or text without a final newline
    }
    seen = true;
    // the tokens of the line up to its newline, one after another (tokens
    // read the input, they never move it; pos moves once the line is done);
    // of a longer line's piece, one token.  `token` and `endOfLine` are each
    // called from one place, so that they are inlined whole.
    const bool nl = in->hasNewline != 0;
    const char *p = in->buf + in->pos, *end = in->buf + in->lineEnd;
    for (;;) {
      int len = token(p, end, nl);
      if (len < 0) {
        in->pos = nl ? in->lineEnd + 1 : in->lineEnd;
        return 1;
      }
      p += len;
      if (!nl) { // a piece of a long line
        in->pos = (int)(p - in->buf);
        if (in->restEmit)
          LangEmitRestOfLine(m);
        break;
      }
      if (p >= end) {
        in->pos = (int)(p - in->buf);
        break;
      }
    }
  }
}

// Defines the nine slot procedures of a module whose statics are `mod` and
// whose differences are `hooks`; `prefix` names them (Python_InitParser...).
#define LANG_BIND(mod, hk) ((mod).hooks = &(hk), &(mod))
// The slots every module takes from the template as they are (a module
// without navigation leaves prefix_FuncListNavigate unused).
#define LANG_COMMON_SLOTS(prefix, mod, hk)                                      \
  static void *prefix##_InitParser(char *p) { return LangInitParser(LANG_BIND(mod, hk), p); } \
  static void prefix##_DestroyParser(void *c) { LangDestroyParser(LANG_BIND(mod, hk), c); } \
  static void prefix##_SwitchParser(int s, void *c) { LangSwitchParser(LANG_BIND(mod, hk), s, c); } \
  static void prefix##_FreeState(void *s, int l) { LangFreeState(LANG_BIND(mod, hk), s, l); } \
  static void prefix##_NoOp(void) {}                                            \
  [[maybe_unused]] static int prefix##_FuncListNavigate(int d, unsigned k, void *s, int l) \
  { return LangNavigate(LANG_BIND(mod, hk), d, k, s, l); }                      \
  static void prefix##_Outlining(ParserReadProc r, ParserEmitProc e,           \
                                 ParserLineProc lp, void *c, int sc, int sl,    \
                                 void *st, int n)                               \
  { LangOutlining(LANG_BIND(mod, hk), r, e, lp, c, sc, sl, st, n); }
#define LANG_SLOT_PROCEDURES(prefix, mod, hk)                                   \
  LANG_COMMON_SLOTS(prefix, mod, hk)                                            \
  static int prefix##_CompareState(void *s) { return LangCompareState(LANG_BIND(mod, hk), s); } \
  static char *prefix##_LineInfo(void *s, int *a, int *b, int *t)               \
  { return LangLineInfo(LANG_BIND(mod, hk), s, a, b, t); }

#endif
