// Scanning helpers shared by every module scanner: the bounded input buffer
// fed through the editor's read callback, character classes and keyword
// look-up.
#ifndef BREV_LANGS_SCAN_SUPPORT_H
#define BREV_LANGS_SCAN_SUPPORT_H

#include "brev_langs.h"

#include <stdint.h>
#include <string.h>

enum {
  SCAN_BUFFER_SIZE = 16384, // most text of a line a token is shown
  SCAN_BUFFER_HELD = 65536, // input buffer of a scanner
  SCAN_READ_MAX = 8192      // most bytes asked of the reader at once
};

struct LangModule;

// Input of one scanner.  A reader that hands out its lines in place
// (PARSER_READ_LINE) is read so: buf is then the line's own text, nothing
// is copied.  Otherwise the text is copied into a buffer made on first use
// and kept until the module's last context goes.  A token is shown the
// rest of its line, or SCAN_BUFFER_SIZE bytes of a longer line: such a
// line is scanned in pieces (tokens may be cut where the piece ends, the
// scan goes on), the same pieces whichever way the line was read.  The
// buffer holds several pieces, so the text is moved down once a buffer
// rather than once a token of a long line.
struct ScanInput {
  char *buf;   // the text shown: the held buffer, or the line in place
  int pos;     // next unscanned byte
  int len;     // bytes held (in place: the line's length)
  int lineEnd; // index of the newline ending the current line, or len
  int hasNewline;
  int eof;     // the reader returned 0
  int searched; // bytes from pos up to here hold no newline
  int mode;    // ScanModeAsk, ScanModeInPlace or ScanModeCopy
  char *held;  // the buffer text is copied into (made on first use)
  // Set when a line comment took the rest of a piece of a long line (see
  // LangRestIsComment): the line loop emits the line's later pieces through
  // it, as class restClass.  NULL otherwise.
  void (*restEmit)(LangModule *m, int length, int cls);
  int restClass;
};
enum { ScanModeAsk = 0, ScanModeInPlace = 1, ScanModeCopy = 2 };

// Forgets held text (start of a pass).
void ScanReset(ScanInput *in);
// Frees the buffer.
void ScanRelease(ScanInput *in);
// Makes the rest of the current line available: reads until a newline is
// held, the buffer is full or the reader ends; sets lineEnd and hasNewline.
// Returns the bytes from pos to lineEnd.
int ScanFillLine(ScanInput *in, ParserReadProc read, void *client);
// ScanFillLine once the scan has passed the newline found last, or none
// was found (the next line, or more of this one).
int ScanFillNext(ScanInput *in, ParserReadProc read, void *client);
// ScanFillLine, answered at once while the scan has not passed the newline
// found last (tokens call this for every token of a line).
static inline int ScanFill(ScanInput *in, ParserReadProc read, void *client)
{
  if (in->buf && in->hasNewline && in->pos <= in->lineEnd)
    return in->lineEnd - in->pos;
  return ScanFillNext(in, read, client);
}

static constexpr bool ScanIsBlank(int c) { return c == ' ' || c == '\t' || c == '\f'; }
// Classes of a byte, one lookup each in the scanners' inner loops: a
// letter or underscore (1), a digit (2).
struct ScanByteClasses {
  unsigned char of[256];
  constexpr ScanByteClasses() : of()
  {
    for (int c = 0; c < 256; c++)
      of[c] = (unsigned char)(((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') |
                              (c >= '0' && c <= '9') << 1);
  }
};
inline constexpr ScanByteClasses scanByteClasses;
static constexpr bool ScanIsAlpha(int c) { return (unsigned)c < 256 && (scanByteClasses.of[c] & 1); }
static constexpr bool ScanIsDigit(int c) { return c >= '0' && c <= '9'; }
// A set of bytes made once from a literal, tested with one lookup:
//   static constexpr ScanByteSet specials("+-*/");
struct ScanByteSet {
  bool has[256];
  constexpr explicit ScanByteSet(const char *set, bool alnum = false) : has()
  {
    for (; *set; set++)
      has[(unsigned char)*set] = true;
    for (int c = 0; alnum && c < 256; c++)
      has[c] = has[c] || scanByteClasses.of[c];
  }
  constexpr bool operator()(int c) const { return (unsigned)c < 256 && has[c]; }
};
static constexpr bool ScanIsAlnum(int c) { return (unsigned)c < 256 && scanByteClasses.of[c]; }

// Length of a run of bytes from p (before end) that satisfy pred.
template <typename Pred>
static inline int ScanSpan(const char *p, const char *end, Pred pred)
{
  const char *q = p;
  while (q < end && pred((unsigned char)*q))
    q++;
  return (int)(q - p);
}

// Whether some byte of the eight in v is x: the lowest byte that is has its
// high bit set in the answer (bytes above it may too).
static inline uint64_t ScanWordHolds(uint64_t v, char x)
{
  constexpr uint64_t ones = 0x0101010101010101ull;
  const uint64_t t = v ^ (ones * (unsigned char)x);
  return (t - ones) & ~t & (ones * 0x80);
}

// Length of the run of bytes from p (before end) up to the first that is
// one of `stops` (chars, a few of them): eight bytes a time where eight
// remain (strings and comments are long runs).
template <typename... Stop>
static inline int ScanSpanUntil(const char *p, const char *end, Stop... stops)
{
  const char *q = p;
  while (end - q >= 8) {
    uint64_t v;
    memcpy(&v, q, 8);
    if (uint64_t hit = (ScanWordHolds(v, stops) | ...))
      return (int)(q - p) + (__builtin_ctzll(hit) >> 3);
    q += 8;
  }
  while (q < end && ((*q != stops) && ...))
    q++;
  return (int)(q - p);
}

// Length of the token at p inside a block comment that "*/" ends: "*/"
// (*closes is set), a lone "*", or the run up to the next "*".
static inline int ScanCommentBody(const char *p, const char *end, bool *closes)
{
  *closes = p[0] == '*' && end - p >= 2 && p[1] == '/';
  if (*closes)
    return 2;
  return p[0] == '*' ? 1 : ScanSpan(p, end, [](int c) { return c != '*'; });
}

// Length of the token at p inside a string that `quote` ends: the quote
// (*closes is set), a backslash and the character it escapes, or the run
// up to the next quote or backslash.
static inline int ScanStringBody(const char *p, const char *end, char quote, bool *closes)
{
  *closes = p[0] == quote;
  if (*closes)
    return 1;
  if (p[0] == '\\')
    return end - p > 1 ? 2 : 1;
  return ScanSpan(p, end, [quote](int c) { return c != quote && c != '\\'; });
}

// Index of the word of `length` bytes in a sorted table of `count` words,
// -1 when absent.
int ScanFindWord(const char *const *table, int count, const char *word, int length);

// Here-document terminators.  Every module hashes a terminator the same
// way: h = 4h + c over its bytes taken as signed, in unsigned arithmetic,
// with the top bit cleared.  A line state keeps the terminator's number in
// the process-wide table of terminator texts, so that a body ends at a line
// equal to the text, not at any line with the same hash.
unsigned ScanHereHash(const char *text, int length);
// Number (1 .. SCAN_TERMINATOR_MAX) of a terminator text, the same for equal
// texts.  When the table is full, SCAN_TERMINATOR_MAX, which ends no body:
// colouring degrades, nothing grows without bound.
int ScanInternTerminator(const char *text, int length);
// 1 when `text` is exactly the terminator numbered `id`.
int ScanIsTerminator(int id, const char *text, int length);
// The text of terminator number `id` (its first SCAN_TERMINATOR_TEXT bytes)
// and its length; "" for 0 or an unknown number.
const char *ScanTerminatorText(int id, int *length);
// Pending here-documents of a line, oldest first, kept as one terminator
// number: the texts joined by newlines (which no terminator holds).
// ScanPushTerminator appends a text to list `id` and returns the new list
// (0 is the empty list); ScanPopTerminator drops the oldest; ScanIsFirstTerminator
// says whether `text` is the oldest.
int ScanPushTerminator(int id, const char *text, int length);
int ScanPopTerminator(int id);
int ScanIsFirstTerminator(int id, const char *text, int length);
int ScanCountTerminators(int id);
enum { SCAN_TERMINATOR_MAX = 4095, SCAN_TERMINATOR_TEXT = 256 };

// Names a function record with `length` bytes of document text (at most 255
// of them are kept).
void ScanNameFunction(FunctionRec *rec, const char *text, int length);

#endif
