// Scope, record and keyword helpers of the block-structured modules (Ada,
// Pascal, Modula-2, Java, JavaScript, CORBA IDL, Caml, Fortran, assembler).
#ifndef BREV_LANGS_LANG_SLOTS_H
#define BREV_LANGS_LANG_SLOTS_H

#include "scope_unwind.h"

#include <string.h>

#include <type_traits>

// The top entry (the stack must not be empty).
static inline ScopeEntry *LangTop(LangModule *m)
{
  return &m->stack[m->depth - 1];
}

// Emits a token with an extra word (the token level).
static inline void LangEmitExtra(LangModule *m, int length, int cls, int extra)
{
  if (length > 0)
    m->emit(m->client, length, cls, extra);
  m->bol = 0;
}

// While the line-start flag is set the line takes the top entry's level.
static inline void LangIndentToTop(LangModule *m)
{
  if (m->lineStart)
    m->lineIndent = LangTopValue(m);
}

// Pushes an entry for the current function; a line that has not begun
// yet takes the level of the entry below.
static inline void LangPushHere(LangModule *m, int value, int type)
{
  LangIndentToTop(m);
  LangPush(m, value, type, m->current);
}

// A function whose own scope entry was just removed ends on the line being
// scanned, unless another function entry still holds it (the records
// begun on one line are one record).
void LangEndFunction(LangModule *m, FunctionRec *f);

// Removes the top entry, a function's, and ends its record on the line
// being scanned (LangEndFunction); the function in force is then the new
// top entry's.
static inline void LangPopFunction(LangModule *m)
{
  FunctionRec *f = LangTop(m)->function;
  m->depth--;
  LangEndFunction(m, f);
  m->current = m->depth > 0 ? LangTop(m)->function : nullptr;
}

// Function records of the entries just popped (stack[from] to stack[to - 1],
// still in the array) that no entry left on the stack holds lose their end
// line, except `ended`: they were removed, not ended.
void LangUnendRemoved(LangModule *m, int from, int to, FunctionRec *ended);

// Opens the record of a function that begins on the line being scanned (as
// LangOpenFunction).  `again` (when given) tells whether the line has begun it before
// (records are one per start line): it goes on as one record, and when
// the line ended it, it is open again with the end line it had before the
// line began it (an earlier pass may have ended it below, where a run that
// stops early does not look); an end on this line is none, since it came
// from the line's old text.
FunctionRec *LangBeginFunction(LangModule *m, bool *again = nullptr);

// Appends an entry for `f` (a function begun on the line being scanned) to
// the line's stored state with the value of that state's top entry.
static inline void LangAppendBegun(LangModule *m, int type, FunctionRec *f)
{
  const ParserState *p = m->prev;
  int value = p && p->depth > 0 && p->entries ? p->entries[p->depth - 1].value : 0;
  LangAppendToPrevious(m, value, type, f);
}

// Closing hook of modules that set end lines only when a scope closes:
// at the end of the text the functions still open have no end line (an
// earlier pass may have closed them at a line that closes something else
// now); when the editor stopped early, the lines below close them as
// before.
void LangReopenAtEnd(LangModule *m);

// Length of the keyword phrase `phrase` (lower case) matched at p in any
// letter case, 0 when it does not match.  A blank in the phrase matches
// any run of blanks and tabs, also none; a "_" matches a run of at least
// one.
int LangMatchWordsAt(const char *p, const char *end, const char *phrase);
// Whether the byte at p (before end) is the phrase's letter `f` in any case.
static inline bool LangSameLetter(const char *p, const char *end, char f)
{
  if (p >= end)
    return false;
  int c = (unsigned char)*p;
  if (c >= 'A' && c <= 'Z')
    c += 'a' - 'A';
  return c == (unsigned char)f;
}
static inline int LangMatchWords(const char *p, const char *end, const char *phrase)
{
  // the first letter settles most phrases at once, without a call
  if (*phrase && *phrase != ' ' && *phrase != '_' && !LangSameLetter(p, end, *phrase))
    return 0;
  return LangMatchWordsAt(p, end, phrase);
}

// Decimal value of the digits at p (n of them), held at `cap` when larger.
int LangDigitsValue(const char *p, int n, int cap);

// A record's scanner word in modules whose records are named, typed and
// given a body after the line that begins them: the body flag, and what
// the running pass has confirmed of what an earlier pass gave the record.
// LangNamedOnStart, LangBodyOnStart: the name, the body came from the
// record's first line;
// LangRenamed: the running pass gave it another name.
// The bits from LangModuleBits up are the module's own: the helpers below
// keep them.
enum {
  LangBodyFlag = 1,
  LangNameSeen = 2,
  LangTypeSeen = 4,
  LangBodySeen = 8,
  LangNamedOnStart = 16,
  LangRenamed = 32,
  LangBodyOnStart = 64,
  LangModuleBits = 256
};

// Names a record on the line being scanned (and confirms the name).
void LangNameRecord(LangModule *m, FunctionRec *f, const char *name);

// Whether an entry of the live stack names a record the running pass has
// renamed: names built from it below may change, so a run goes on.
bool LangStackHoldsRenamed(const LangModule *m);

// Marks a record begun (again) on the line being scanned: nothing of it is
// confirmed yet; whether its name came from this line is kept, and so are
// the module's own bits.
static inline void LangBeginAgain(FunctionRec *f)
{
  f->scanner &= LangBodyFlag | LangNamedOnStart | ~(LangModuleBits - 1);
}

// At the end of a pass: a record begun again in this pass keeps what an
// earlier pass gave it (name, type, body and end) while its declaration
// may still go on below the last scanned line (the editor stopped early
// and the record is still on the scope stack), except a name that came
// from its first line, which this pass has scanned; otherwise what this
// pass did not confirm is dropped.
void LangSettleBegun(LangModule *m);

// At the first line of a pass: the records named by the entries of the
// start stack may have been named, typed, given a body or ended by lines
// this pass scans again.  Each is marked begun again, with what the lines
// above the pass gave it confirmed: name and type when its entry's type
// meets `named` or the name came from its first line, the body when an
// entry of a `body` type stands above its entry or it began on its first
// line.  LangSettleBegun then
// drops what the pass does not confirm.  `records` are the entry types
// that name records in this way.
void LangReviewOpenRecords(LangModule *m, int records, int named, int body);

// Where the words of a keyword table begin by first byte (lower case when
// the look-up folds case), and their lengths: a look-up compares the word
// with the few entries of its first byte, and with those of its length only.
// Built by the compiler from a constexpr table: it is read-only data of the
// module, with nothing to make or relocate when the module is loaded.
template <typename Entry, size_t N>
struct LangKeywordIndex {
  unsigned short start[257]; // entries of byte c: order[start[c]] to order[start[c + 1] - 1]
  unsigned short order[N];
  unsigned char length[N]; // 255: the word is longer than any look-up
  constexpr explicit LangKeywordIndex(const Entry (&table)[N]) : start(), order(), length()
  {
    for (size_t i = 0; i < N; i++) {
      size_t n = 0;
      while (n < 255 && table[i].word[n])
        n++;
      length[i] = (unsigned char)n;
      start[(unsigned char)table[i].word[0] + 1]++;
    }
    for (int c = 0; c < 256; c++)
      start[c + 1] += start[c];
    unsigned short next[256] = {};
    for (int c = 0; c < 256; c++)
      next[c] = start[c];
    for (size_t i = 0; i < N; i++)
      order[next[(unsigned char)table[i].word[0]]++] = (unsigned short)i;
  }
};

// The entry of `table` (a constexpr array) whose word is the `len` bytes at
// p, NULL when there is none; with `foldCase` the words of the table are
// lower case (and shorter than 16 bytes) and the text may be in any letter
// case.
template <const auto &table>
static inline const auto *LangFindKeyword(const char *p, int len, bool foldCase)
{
  using Entry = std::remove_cvref_t<decltype(table[0])>;
  constexpr size_t N = sizeof table / sizeof table[0];
  static constexpr LangKeywordIndex<Entry, N> index(table);
  if (len <= 0 || len >= 255 || (foldCase && len >= 16))
    return (const Entry *)nullptr;
  auto fold = [foldCase](unsigned char c) {
    return foldCase && c >= 'A' && c <= 'Z' ? (unsigned char)(c + ('a' - 'A')) : c;
  };
  unsigned char first = fold((unsigned char)p[0]);
  for (int k = index.start[first]; k < index.start[first + 1]; k++) {
    int i = index.order[k];
    if (index.length[i] != len)
      continue;
    const char *word = table[i].word;
    int j = 1;
    while (j < len && fold((unsigned char)p[j]) == (unsigned char)word[j])
      j++;
    if (j == len)
      return &table[i];
  }
  return (const Entry *)nullptr;
}

// Copies at most room-1 bytes of a token into buf with a NUL; returns buf.
char *LangCopyName(char *buf, int room, const char *text, int length);

#endif
