// Loading texts into a document in chunks, and writing them back with the
// same bytes.
#include "widget/doc_private.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

struct BeditorLoader {
  BeditorDoc *doc;
  void *view;
  BeditorLineBlock *block; // current block
  int used;                // records used in it
  long lines;              // lines loaded
  int partial;             // the last line has had no newline yet
  BeditorLine *last;       // last record made
  long crlfEnds, lfEnds;   // line ends seen, with and without a CR before
  // Pieces of the current block's lines (no segments yet: a zero count,
  // the text and its NUL, padded to an even size), end to end as in a text
  // pool, until the block is full and they move to its pool.
  char *texts;
  size_t length, capacity;
  size_t start[BEDITOR_BLOCK_LINES]; // where each record's piece begins
  BeditorIndentSurvey indent;        // the indentation of the lines loaded
};

namespace {

// Memory a load ends with and the next one takes again, so that loading
// file after file writes into pages already made instead of fresh ones
// (a fault for each page first touched): the pieces buffer of the last
// load when it stayed small, and the chunk BeditorLoadFile reads into.  The
// editor loads on one thread; a load begun while another runs makes its
// own.
enum { SpareTextsMax = 1 << 20, ReadChunk = 65536 };
char *spareTexts;
size_t spareCapacity;
char *readChunk;
bool readChunkBusy;

// Grows the loader's texts to hold `n` bytes more.
__attribute__((noinline)) void growTexts(BeditorLoader *ld, size_t n)
{
  size_t cap = ld->capacity ? ld->capacity : 4096;
  while (cap < ld->length + n)
    cap *= 2;
  ld->texts = (char *)realloc(ld->texts, cap);
  if (!ld->texts)
    abort();
  ld->capacity = cap;
}

// Room in the loader's texts for `n` bytes more.
inline void roomFor(BeditorLoader *ld, size_t n)
{
  if (ld->length + n > ld->capacity)
    growTexts(ld, n);
}

void appendBytes(BeditorLoader *ld, const char *p, size_t n)
{
  if (n == 0)
    return;
  roomFor(ld, n);
  memcpy(ld->texts + ld->length, p, n);
  ld->length += n;
}

// Points the current block's records at their texts in the loader (their
// lengths are kept as the bytes come).
void pointTexts(BeditorLoader *ld)
{
  for (int i = 0; i < ld->used; i++)
    ld->block->lines[i].text = ld->texts + ld->start[i] + 2;
}

// Ends the last piece on an even size.
void padPiece(BeditorLoader *ld)
{
  if (ld->length & 1)
    appendBytes(ld, "", 1);
}

// Gives the current block a packed copy of its pieces where its document
// packs what is loaded far from the start and the block is not the last;
// false when it gets none.
bool packLoaded(BeditorLoader *ld, bool last)
{
  BeditorLineBlock *b = ld->block;
  if (last || !ld->doc->packAway || ld->lines - ld->used < 2 * BeditorPackMargin)
    return false;
  static std::vector<unsigned char> records;
  if (!BeditorRecordsForm(b->lines, ld->used, ld->texts, ld->length, &records))
    abort(); // the loader's pieces lie in line order
  b->packed = BeditorDeflatePool(ld->texts, ld->length, records.data(), records.size());
  if (!b->packed)
    return false;
  BeditorDropRecords(b->lines, b->capacity); // kept packed with the pool
  b->lines = nullptr;
  b->poolSize = (unsigned int)ld->length;
  return true;
}

// Gives the current block a text pool holding its pieces (or their packed
// copy, see packLoaded).
void sealBlock(BeditorLoader *ld, bool last)
{
  BeditorLineBlock *b = ld->block;
  padPiece(ld);
  if (ld->length > 0xffffffffu) { // texts that large stay on their own
    for (int i = 0; i < ld->used; i++) {
      b->lines[i].text = nullptr; // not the store's yet
      BeditorSetPiece(b, &b->lines[i], nullptr, 0, ld->texts + ld->start[i] + 2, b->lines[i].length);
    }
    b->looseSince = 0;
  } else if (ld->length > 0 && !packLoaded(ld, last)) {
    // The pool holds the pieces alone: the first colouring puts each line's
    // segments before its text in a new pool of its own size, and the pools
    // of the blocks coloured before free the memory it takes.
    BeditorWarmHeap(4 * ld->length);
    if (!last) {
      // The pieces buffer itself becomes the pool, cut to its size, and the
      // next block's pieces go to a new one of twice the size this block
      // took (a long line before does not make every later one as large):
      // no copy.
      b->textPool = (char *)realloc(ld->texts, ld->length);
      size_t next = 4096;
      while (next < 2 * ld->length && next < ld->capacity)
        next *= 2;
      ld->texts = (char *)malloc(next);
      if (!ld->texts)
        abort();
      ld->capacity = next;
    } else {
      b->textPool = (char *)malloc(ld->length);
      if (b->textPool)
        memcpy(b->textPool, ld->texts, ld->length);
    }
    if (!b->textPool)
      abort();
    for (int i = 0; i < ld->used; i++)
      b->lines[i].text = b->textPool + ld->start[i] + 2;
    b->poolSize = (unsigned int)ld->length;
  }
  ld->length = 0;
}

// Seals the loader's full block and links a new one after it.
__attribute__((noinline)) void nextBlock(BeditorLoader *ld)
{
  pointTexts(ld);
  sealBlock(ld, false);
  ld->block->count = BEDITOR_BLOCK_LINES;
  BeditorLineBlock *n = BeditorTakeBlock();
  n->prev = ld->block;
  ld->block->next = n;
  ld->block = n;
  ld->used = 0;
}

// The next record, cleared, its piece starting at the end of the texts
// with a count of no segments.
inline BeditorLine *nextRecord(BeditorLoader *ld)
{
  if (ld->used == BEDITOR_BLOCK_LINES)
    nextBlock(ld);
  roomFor(ld, 3);
  // through locals: a store into the text may alias the loader's fields
  char *texts = ld->texts;
  size_t at = ld->length;
  if (at & 1) // the last piece ends on an even size
    texts[at++] = '\0';
  texts[at] = texts[at + 1] = '\0'; // no segments yet
  int used = ld->used;
  ld->start[used] = at;
  ld->length = at + 2;
  BeditorLineBlock *b = ld->block;
  ld->used = used + 1;
  b->count = (unsigned short)(used + 1);
  ld->lines++;
  return &b->lines[used];
}

// BeditorSurveyIndent, at once for a line that begins with text (column 0).
inline void surveyLine(BeditorIndentSurvey *s, const char *text, size_t length)
{
  if (length == 0 || text[0] == ' ' || text[0] == '\t') {
    BeditorSurveyIndent(s, text, length);
    return;
  }
  int change = s->previous;
  if (change >= 2 && change < (int)(sizeof s->steps / sizeof s->steps[0]))
    s->steps[change]++;
  s->previous = 0;
}

// Frees every line of the document and pools all blocks but the first,
// which is left without records (a full block takes the place of a cut one).
void clearDoc(BeditorDoc *doc)
{
  for (BeditorLineBlock *b = doc->first; b; b = b->next) {
    for (int i = 0; i < b->count; i++)
      BeditorFreeLineContents(doc, b, i);
    BeditorFreeBlockSides(b);
    memset(b->lines, 0, sizeof(BeditorLine) * b->capacity);
    b->count = b->hidden = 0;
  }
  BeditorLineBlock *rest = doc->first->next;
  doc->first->next = nullptr;
  if (doc->first->capacity < BEDITOR_BLOCK_LINES) {
    BeditorPoolBlock(doc->first);
    doc->first = BeditorTakeBlock();
  }
  while (rest) {
    BeditorLineBlock *next = rest->next;
    BeditorPoolBlock(rest);
    rest = next;
  }
}

} // namespace

extern "C" {

BeditorLoader *BeditorStartLoad(BeditorDoc *doc, void *view)
{
  doc->colourFront = 0; // a stopped colouring of the old lines ends with them
  if (!doc->first)
    doc->first = BeditorTakeBlock();
  else
    clearDoc(doc);
  BeditorLoader *ld = (BeditorLoader *)calloc(1, sizeof *ld);
  if (!ld)
    abort();
  ld->doc = doc;
  ld->view = view;
  ld->texts = spareTexts;
  ld->capacity = spareCapacity;
  spareTexts = nullptr;
  spareCapacity = 0;
  ld->block = doc->first;
  BeditorDropLineIndex(doc); // the loader links blocks itself
  doc->loadTail = 0;
  doc->firstDirty = 0;
  doc->flags &= (unsigned char)~BEDITOR_DOC_CRLF; // the new text says again
  return ld;
}

void BeditorLoadString(BeditorDoc *doc, const char *text, int length, BeditorLoader *ld)
{
  BeditorDropLineIndex(doc);
  int i = 0;
  while (i < length) {
    const char *nl = (const char *)memchr(text + i, '\n', (size_t)(length - i));
    int pieceEnd = nl ? (int)(nl - text) : length;
    size_t n = (size_t)(pieceEnd - i);
    if (ld->partial)
      ld->length--; // the open line's NUL
    else
      ld->last = nextRecord(ld);
    roomFor(ld, n + 1);
    char *to = ld->texts + ld->length;
    BeditorLine *last = ld->last;
    memcpy(to, text + i, n);
    to[n] = '\0';
    ld->length += n + 1;
    unsigned int lineLength = last->length + (unsigned int)n;
    last->length = lineLength;
    ld->partial = nl == nullptr;
    if (nl) {
      const char *line = to + n - lineLength; // the line's text, parts of earlier chunks included
      surveyLine(&ld->indent, line, lineLength);
      // The CR before this newline may have ended the previous chunk.
      if (lineLength > 0 && line[lineLength - 1] == '\r')
        ld->crlfEnds++;
      else
        ld->lfEnds++;
    }
    i = nl ? pieceEnd + 1 : length;
  }
  pointTexts(ld);
}

void BeditorStopLoad(BeditorDoc *doc, BeditorLoader *ld)
{
  BeditorViewSettings vs;
  BeditorGetViewSettings(ld->view, &vs);
  if (ld->partial)
    BeditorSurveyIndent(&ld->indent, ld->texts + ld->start[ld->used - 1] + 2, ld->last->length);
  BeditorSetIndentStyle(doc, &ld->indent);
  if (ld->lines == 0) {
    nextRecord(ld);
    appendBytes(ld, "", 1);
  } else if (vs.diffModeOn) {
    if (!ld->partial)
      doc->loadTail = BEDITOR_TAIL_EOL_AFTER_LAST;
  } else {
    // The line after the last newline is a line of its own, also when the
    // text ends in empty lines; a text without a final newline gets the
    // same empty last line, which writing then leaves out.
    nextRecord(ld);
    appendBytes(ld, "", 1);
    if (ld->partial)
      doc->loadTail = BEDITOR_TAIL_NO_FINAL_EOL;
  }
  pointTexts(ld);
  sealBlock(ld, true);
  // A text whose every line end is CR LF is kept as lines without the CR and
  // written back with CR LF. Where both kinds occur, each CR stays in its
  // line's text, so that writing gives back the same bytes.
  if (ld->crlfEnds > 0 && ld->lfEnds == 0) {
    doc->flags |= BEDITOR_DOC_CRLF;
    long left = ld->crlfEnds; // the first lines are the ones a newline ended
    for (BeditorLineBlock *b = doc->first; b && left > 0; b = b->next) {
      bool packed = b->packed;
      BeditorPlainBlock(doc, b);
      for (int i = 0; i < b->count && left > 0; i++, left--) {
        BeditorLine *l = &b->lines[i];
        if (l->length > 0 && l->text[l->length - 1] == '\r')
          l->text[--l->length] = '\0';
      }
      if (packed)
        BeditorPackBlockAway(doc, b);
    }
  }
  BeditorFitBlock(doc, ld->block); // no room kept for lines not loaded
  BeditorDropLineIndex(doc);
  // the new lines have no colouring yet: the next run is a full one
  doc->flags &= (unsigned char)~(BEDITOR_DOC_COLOUR_VALID | BEDITOR_DOC_COLOUR_DONE);
  doc->unpackedBlocks = INT_MAX; // every block: a long text is due for packing once coloured
  if (!spareTexts && ld->capacity <= SpareTextsMax) {
    spareTexts = ld->texts;
    spareCapacity = ld->capacity;
  } else
    free(ld->texts);
  free(ld);
}

int BeditorLoadFile(BeditorDoc *doc, void *view, const char *path, size_t chunk)
{
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  if (chunk == 0)
    chunk = ReadChunk;
  bool shared = chunk == ReadChunk && !readChunkBusy;
  if (shared && !readChunk)
    readChunk = (char *)malloc(ReadChunk); // kept for the process's next loads
  char *buf = shared ? readChunk : (char *)malloc(chunk);
  if (!buf) {
    close(fd);
    return ENOMEM;
  }
  if (shared)
    readChunkBusy = true;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    BeditorExpectLargeText((size_t)st.st_size);
  BeditorLoader *ld = BeditorStartLoad(doc, view);
  int err = 0;
  for (;;) {
    ssize_t got = read(fd, buf, chunk);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      err = errno;
      break;
    }
    if (got == 0)
      break;
    BeditorLoadString(doc, buf, (int)got, ld);
  }
  BeditorStopLoad(doc, ld);
  doc->flags |= BEDITOR_DOC_LOADED;
  if (shared)
    readChunkBusy = false;
  else
    free(buf);
  close(fd);
  return err;
}

} // extern "C"

namespace {

// Calls sink for every piece of the document's text, in order; stops at the
// first non-zero result and returns it.
template <typename Sink>
int walkText(BeditorDoc *doc, Sink sink)
{
  return BeditorWalkText(doc, [&](BeditorLine *, const char *p, size_t n) { return sink(p, n); });
}

int writeAll(int fd, const char *p, size_t n)
{
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

} // namespace

int BeditorWalkText(BeditorDoc *doc, const std::function<int(BeditorLine *, const char *, size_t)> &sink,
                    bool storeLines)
{
  const char *eol = (doc->flags & BEDITOR_DOC_CRLF) ? "\r\n" : "\n";
  size_t eolLen = strlen(eol);
  BeditorLine *last = BeditorLastLine(doc);
  bool dropLastEol = (doc->loadTail & BEDITOR_TAIL_NO_FINAL_EOL) && last && last->length == 0;
  // A line's end is written once the line after it is known. Packed blocks
  // are read from a copy inflated here and stay packed. The last line has
  // none when it is empty, nor when it is the text loaded after its last
  // line end; a last line changed since (typed into, joined) has one, so
  // that a file edited at its end keeps ending in a line end.
  BeditorLine *open = nullptr;
  auto endOpenLine = [&](BeditorLine *next) {
    bool changedLast = !next && open && open->length > 0 && (open->flags & BEDITOR_LINE_CHANGED);
    bool eolHere = next ? !(next == last && dropLastEol)
                        : (doc->loadTail & BEDITOR_TAIL_EOL_AFTER_LAST) != 0 || changedLast;
    BeditorLine *was = open;
    open = nullptr;
    return was && eolHere ? sink(nullptr, eol, eolLen) : 0;
  };
  std::vector<char> pool;
  std::vector<BeditorLine> copy;
  for (BeditorLineBlock *b = doc->first; b; b = b->next) {
    if (b->packed && storeLines)
      BeditorUnpackBlock(doc, b);
    BeditorLine *lines = b->lines;
    if (b->packed) {
      BeditorInflateBlock(b, &pool, &copy);
      lines = copy.data();
    }
    for (int i = 0; i < b->count; i++) {
      BeditorLine *l = &lines[i];
      int r = endOpenLine(l);
      if (r)
        return r;
      // hole and spread lines of the difference display are no text
      if ((l->flags & BEDITOR_LINE_HOLE) || (b->extra && (b->extra[i].flags2 & 0x01)))
        continue;
      const char *text = l->text ? l->text : "";
      if ((r = sink(l, text, l->text ? (size_t)l->length : 0)) != 0)
        return r;
      open = l;
    }
  }
  return endOpenLine(nullptr);
}

extern "C" {

int BeditorWriteDoc(BeditorDoc *doc, int fd)
{
  enum { Size = 65536 };
  char *buf = (char *)malloc(Size);
  if (!buf)
    return ENOMEM;
  size_t used = 0;
  int r = walkText(doc, [&](const char *p, size_t n) {
    if (used + n > Size) {
      int e = writeAll(fd, buf, used);
      used = 0;
      if (e)
        return e;
      if (n > Size)
        return writeAll(fd, p, n);
    }
    memcpy(buf + used, p, n);
    used += n;
    return 0;
  });
  if (!r)
    r = writeAll(fd, buf, used);
  free(buf);
  return r;
}

char *BeditorDocText(BeditorDoc *doc, size_t *length)
{
  size_t total = 0;
  walkText(doc, [&](const char *, size_t n) { total += n; return 0; });
  char *out = (char *)malloc(total + 1);
  if (!out)
    abort();
  size_t at = 0;
  walkText(doc, [&](const char *p, size_t n) { memcpy(out + at, p, n); at += n; return 0; });
  out[at] = '\0';
  if (length)
    *length = at;
  return out;
}

} // extern "C"
