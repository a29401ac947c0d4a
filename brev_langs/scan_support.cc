// Scanning helpers shared by the module scanners.
#include "scan_support.h"

#include "funcheap.h"

#include <stdlib.h>
#include <stdint.h>
#include <string.h>

void ScanReset(ScanInput *in)
{
  in->pos = in->len = in->lineEnd = in->searched = 0;
  in->hasNewline = 0;
  in->eof = 0;
  in->mode = ScanModeAsk;
  in->buf = in->held;
  in->restEmit = nullptr;
}

void ScanRelease(ScanInput *in)
{
  free(in->held);
  in->held = nullptr;
  ScanReset(in);
}

static int findNewline(ScanInput *in, int from)
{
  const void *nl = memchr(in->buf + from, '\n', (size_t)(in->len - from));
  return nl ? (int)((const char *)nl - in->buf) : -1;
}

// Shows the rest of the line in place from pos, or SCAN_BUFFER_SIZE bytes
// of it when the newline lies further (as a copy of the line would show it).
static void showPiece(ScanInput *in)
{
  bool whole = in->len - in->pos < SCAN_BUFFER_SIZE;
  in->hasNewline = whole;
  in->lineEnd = whole ? in->len : in->pos + SCAN_BUFFER_SIZE;
}

// Takes what a reader in place answered for its next line (`got` bytes
// and the newline at `text`; none at the end); returns ScanFillLine's answer.
static __attribute__((noinline)) int fillRead(ScanInput *in, const char *text, int got)
{
  if (got <= 0 || !text) {
    static char none[1];
    in->buf = none;
    in->pos = in->len = in->lineEnd = 0;
    in->hasNewline = 0;
    in->eof = 1;
    return 0;
  }
  in->buf = const_cast<char *>(text);
  in->pos = 0;
  in->len = got - 1;
  showPiece(in);
  return in->lineEnd - in->pos;
}

// ScanFillLine for a reader that hands out its lines in place: the rest of
// the line, or SCAN_BUFFER_SIZE bytes of it when the newline lies further
// (as a copy of the line would show it).  False when the reader copies.
static bool fillInPlace(ScanInput *in, ParserReadProc read, void *client)
{
  if (in->mode == ScanModeAsk) {
    // the first read asks whether the reader can; one that cannot reads
    // over the question, which is then the first copy read
    if (!in->held) {
      in->held = (char *)malloc(SCAN_BUFFER_HELD);
      if (!in->held)
        abort();
    }
    static_assert(SCAN_READ_MAX >= PARSER_READ_ASK_BYTES && SCAN_READ_MAX <= SCAN_BUFFER_SIZE);
    in->buf = in->held; // no line in place yet
    memcpy(in->held, PARSER_READ_ASK, PARSER_READ_ASK_BYTES);
    int got = read(client, in->held, SCAN_READ_MAX);
    if (got != PARSER_READ_IN_PLACE) {
      in->mode = ScanModeCopy;
      in->buf = in->held;
      if (got <= 0)
        in->eof = 1;
      else
        in->len = got < SCAN_READ_MAX ? got : SCAN_READ_MAX;
      return false;
    }
    in->mode = ScanModeInPlace;
  }
  if (in->eof)
    return true;
  if (in->buf != in->held && in->pos <= in->len) {
    // within the line: its next piece
    showPiece(in);
    return true;
  }
  const char *text = nullptr;
  int got = read(client, (char *)&text, PARSER_READ_LINE);
  fillRead(in, text, got);
  return true;
}

// ScanFillLine past its first look, but for the next whole line of a
// reader in place.
static __attribute__((noinline)) int fillLine(ScanInput *in, ParserReadProc read, void *client)
{
  if (in->mode != ScanModeCopy && fillInPlace(in, read, client))
    return in->lineEnd - in->pos;
  if (in->searched < in->pos)
    in->searched = in->pos;
  int nl = findNewline(in, in->searched);
  in->searched = nl >= 0 ? nl : in->len;
  // more text up to the line's newline, its end or a piece's length
  while (nl < 0 && !in->eof && in->len - in->pos < SCAN_BUFFER_SIZE) {
    if (in->len == SCAN_BUFFER_HELD) {
      memmove(in->buf, in->buf + in->pos, (size_t)(in->len - in->pos));
      in->len -= in->pos;
      in->searched -= in->pos;
      in->pos = 0;
    }
    int want = SCAN_BUFFER_HELD - in->len;
    if (want > in->pos + SCAN_BUFFER_SIZE - in->len)
      want = in->pos + SCAN_BUFFER_SIZE - in->len;
    if (want > SCAN_READ_MAX)
      want = SCAN_READ_MAX;
    int got = read(client, in->buf + in->len, want);
    if (got <= 0) {
      in->eof = 1;
      break;
    }
    if (got > want)
      got = want;
    in->len += got;
    nl = findNewline(in, in->searched);
    in->searched = nl >= 0 ? nl : in->len;
  }
  in->hasNewline = nl >= 0;
  in->lineEnd = nl >= 0 ? nl : in->len;
  return in->lineEnd - in->pos;
}

int ScanFillLine(ScanInput *in, ParserReadProc read, void *client)
{
  // the newline found last is still the first one after pos while the
  // scan has not passed it (tokens call this for every token of a line)
  if (in->buf && in->hasNewline && in->pos <= in->lineEnd)
    return in->lineEnd - in->pos;
  return ScanFillNext(in, read, client);
}

int ScanFillNext(ScanInput *in, ParserReadProc read, void *client)
{
  // the next line of a reader in place, as fillInPlace takes it, when it
  // is shorter than a piece and there is one
  if (in->mode == ScanModeInPlace && !in->eof && (in->buf == in->held || in->pos > in->len)) {
    const char *text = nullptr;
    int got = read(client, (char *)&text, PARSER_READ_LINE);
    if (got > 0 && got <= SCAN_BUFFER_SIZE && text) {
      in->buf = const_cast<char *>(text);
      in->pos = 0;
      in->len = in->lineEnd = got - 1;
      in->hasNewline = 1;
      return got - 1;
    }
    return fillRead(in, text, got);
  }
  return fillLine(in, read, client);
}

// Orders a table entry against a word of `length` bytes: <0, 0 (the same
// word) or >0; an entry that is the word's beginning comes first.
static int compareEntry(const char *entry, const char *word, int length)
{
  for (int i = 0; i < length; i++) {
    unsigned char a = (unsigned char)entry[i], b = (unsigned char)word[i];
    if (a != b || a == '\0')
      return a < b ? -1 : a > b ? 1 : -1;
  }
  return entry[length] != '\0';
}

namespace {

// Where the words of each first byte begin in a table, so that a search
// looks at those few words only (most words of a text begin with a byte
// no keyword of that table begins with).  Kept for the last tables used,
// four to a set, so that the few tables one scanner looks up in turn for
// every word stay (tables that sit next to each other used to take each
// other's place and were measured anew for each word); a table that is not
// strictly sorted is searched whole, as before.
// A sorted table's words are also hashed (open addressing, a slot holds
// the entry's index plus one and its length): a word is then hashed once
// and compared with the one or two entries of its slot rather than
// searched for among the words of its first byte.
struct FirstBytes {
  const char *const *table = nullptr;
  int count = 0;
  bool sorted = false;
  unsigned mask = 0;              // slots - 1; 0: no hash (the range is searched)
  unsigned *slots = nullptr;      // index + 1 in the low 16 bits, the length above
  unsigned lengths[256] = {};     // of the words of each first byte: bit n, n bytes (31: 31 or more)
  unsigned short start[257] = {};
};

inline unsigned hashWord(const char *word, int length)
{
  unsigned h = (unsigned)length;
  for (int i = 0; i < length; i++)
    h = h * 31u + (unsigned char)word[i];
  return h ^ (h >> 7);
}

// Hashes the words of a sorted table (none longer than a slot keeps).
void hashWords(FirstBytes &f)
{
  free(f.slots);
  f.slots = nullptr;
  f.mask = 0;
  unsigned size = 16;
  while (size < 2u * (unsigned)f.count)
    size *= 2;
  for (int i = 0; i < f.count; i++)
    if (strlen(f.table[i]) > 0xffff)
      return;
  memset(f.lengths, 0, sizeof f.lengths);
  f.slots = (unsigned *)calloc(size, sizeof *f.slots);
  if (!f.slots)
    return; // the range is searched
  f.mask = size - 1;
  for (int i = 0; i < f.count; i++) {
    int n = (int)strlen(f.table[i]);
    f.lengths[(unsigned char)f.table[i][0]] |= 1u << (n < 31 ? n : 31);
    unsigned at = hashWord(f.table[i], n) & f.mask;
    while (f.slots[at])
      at = (at + 1) & f.mask;
    f.slots[at] = (unsigned)(i + 1) | (unsigned)n << 16;
  }
}

enum { FirstByteSets = 16, FirstByteWays = 4 };

constinit FirstBytes firstBytes[FirstByteSets][FirstByteWays];
unsigned char firstBytesNext[FirstByteSets]; // the way a new table takes

const FirstBytes &firstBytesOf(const char *const *table, int count)
{
  size_t set = (size_t)(((uintptr_t)table * 0x9E3779B97F4A7C15ull) >> 60);
  FirstBytes *ways = firstBytes[set];
  for (int w = 0; w < FirstByteWays; w++)
    if (ways[w].table == table && ways[w].count == count)
      return ways[w];
  FirstBytes &f = ways[firstBytesNext[set]];
  firstBytesNext[set] = (unsigned char)((firstBytesNext[set] + 1) % FirstByteWays);
  f.table = table;
  f.count = count;
  f.sorted = count < 65535;
  for (int i = 0; i + 1 < count && f.sorted; i++)
    f.sorted = compareEntry(table[i], table[i + 1], (int)strlen(table[i + 1])) < 0;
  int i = 0;
  for (int c = 0; c <= 256; c++) {
    while (i < count && (unsigned char)table[i][0] < c)
      i++;
    f.start[c] = (unsigned short)i;
  }
  if (f.sorted)
    hashWords(f);
  else {
    free(f.slots);
    f.slots = nullptr;
    f.mask = 0;
  }
  return f;
}

} // namespace

int ScanFindWord(const char *const *table, int count, const char *word, int length)
{
  int lo = 0, hi = count - 1;
  if (length > 0 && count > 0) {
    const FirstBytes &f = firstBytesOf(table, count);
    if (f.sorted) {
      unsigned char c = (unsigned char)word[0];
      lo = f.start[c];
      hi = f.start[c + 1] - 1;
      if (lo > hi)
        return -1;
      if (f.mask && length <= 0xffff) {
        if (!(f.lengths[c] & 1u << (length < 31 ? length : 31)))
          return -1;
        for (unsigned at = hashWord(word, length) & f.mask; f.slots[at]; at = (at + 1) & f.mask) {
          unsigned slot = f.slots[at];
          if ((int)(slot >> 16) != length)
            continue;
          int index = (int)(slot & 0xffff) - 1;
          const char *entry = table[index];
          int i = 0;
          while (i < length && entry[i] == word[i])
            i++;
          if (i == length)
            return index;
        }
        return -1;
      }
    }
  }
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = compareEntry(table[mid], word, length);
    if (c == 0)
      return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

unsigned ScanHereHash(const char *text, int length)
{
  unsigned h = 0;
  for (int i = 0; i < length; i++)
    h = h * 4u + (unsigned)(int)(signed char)text[i];
  return h & 0x7fffffffu;
}

namespace {

struct Terminator {
  unsigned hash;
  int length;
  char *text; // at most SCAN_TERMINATOR_TEXT bytes; longer ones by prefix, length and hash
};

Terminator terminators[SCAN_TERMINATOR_MAX + 1];
int terminatorCount;
int terminatorIndex[8192]; // open addressing by hash: number or 0

bool sameTerminator(const Terminator &t, unsigned hash, const char *text, int length)
{
  int n = length < SCAN_TERMINATOR_TEXT ? length : SCAN_TERMINATOR_TEXT;
  return t.hash == hash && t.length == length && !memcmp(t.text, text, (size_t)n);
}

} // namespace

int ScanInternTerminator(const char *text, int length)
{
  if (length < 0)
    length = 0;
  unsigned hash = ScanHereHash(text, length);
  unsigned slot = hash & 8191u;
  for (;; slot = (slot + 1) & 8191u) {
    int id = terminatorIndex[slot];
    if (id == 0)
      break;
    if (sameTerminator(terminators[id], hash, text, length))
      return id;
  }
  if (terminatorCount + 1 >= SCAN_TERMINATOR_MAX)
    return SCAN_TERMINATOR_MAX;
  int n = length < SCAN_TERMINATOR_TEXT ? length : SCAN_TERMINATOR_TEXT;
  char *copy = (char *)malloc((size_t)n + 1);
  if (!copy)
    abort();
  memcpy(copy, text, (size_t)n);
  copy[n] = '\0';
  int id = ++terminatorCount;
  terminators[id] = {hash, length, copy};
  terminatorIndex[slot] = id;
  return id;
}

int ScanIsTerminator(int id, const char *text, int length)
{
  if (id <= 0 || id > terminatorCount)
    return 0;
  return sameTerminator(terminators[id], ScanHereHash(text, length), text, length);
}

const char *ScanTerminatorText(int id, int *length)
{
  if (id <= 0 || id > terminatorCount) {
    *length = 0;
    return "";
  }
  const Terminator &t = terminators[id];
  *length = t.length < SCAN_TERMINATOR_TEXT ? t.length : SCAN_TERMINATOR_TEXT;
  return t.text;
}

int ScanPushTerminator(int id, const char *text, int length)
{
  if (id == 0)
    return ScanInternTerminator(text, length);
  int have;
  const char *old = ScanTerminatorText(id, &have);
  char joined[SCAN_TERMINATOR_TEXT];
  int n = have < SCAN_TERMINATOR_TEXT - 1 ? have : SCAN_TERMINATOR_TEXT - 1;
  memcpy(joined, old, (size_t)n);
  joined[n++] = '\n';
  int k = length < SCAN_TERMINATOR_TEXT - n ? length : SCAN_TERMINATOR_TEXT - n;
  memcpy(joined + n, text, (size_t)k);
  return ScanInternTerminator(joined, n + k);
}

int ScanPopTerminator(int id)
{
  int have;
  const char *t = ScanTerminatorText(id, &have);
  const char *nl = (const char *)memchr(t, '\n', (size_t)have);
  return nl ? ScanInternTerminator(nl + 1, (int)(t + have - nl - 1)) : 0;
}

int ScanIsFirstTerminator(int id, const char *text, int length)
{
  int have;
  const char *t = ScanTerminatorText(id, &have);
  const char *nl = (const char *)memchr(t, '\n', (size_t)have);
  if (!nl)
    return ScanIsTerminator(id, text, length);
  return (int)(nl - t) == length && !memcmp(t, text, (size_t)length);
}

int ScanCountTerminators(int id)
{
  int have;
  const char *t = ScanTerminatorText(id, &have);
  if (id <= 0)
    return 0;
  int n = 1;
  for (int i = 0; i < have; i++)
    n += t[i] == '\n';
  return n;
}

void ScanNameFunction(FunctionRec *rec, const char *text, int length)
{
  char name[256];
  int n = length < (int)sizeof name - 1 ? length : (int)sizeof name - 1;
  if (n < 0)
    n = 0;
  memcpy(name, text, (size_t)n);
  name[n] = '\0';
  SetFunctionName(rec, name);
}
