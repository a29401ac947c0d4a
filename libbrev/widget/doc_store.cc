// Document and line store: blocks of line records, numbering, segments and
// strings, documents and their views.
#include "widget/doc_private.h"

#include <assert.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <vector>

// Records are most of a document's memory besides its text: keep them small.
static_assert(sizeof(BeditorLine) == 16, "a line record is 16 bytes");

namespace {

const BeditorViewAccess *viewAccess;
BeditorLineBlock *freeBlocks; // process-wide pool, linked through next
int freeBlockCount;
// Blocks kept in the pool at most: a long document closed gives the rest
// back, so that memory returns to its level once its views are gone.
const int kPooledBlocks = 256;

} // namespace

// Line numbers of the blocks, so that numbers and lines are found without
// walking the document: the blocks in order, the lines (and visible lines)
// before each, and the blocks not packed sorted by the address of their
// records to find the block of a record.  The starts are kept lazily:
// those of blocks[0, clean) are right (and so is the ordinal in each of
// these blocks); a change of counts only lowers `clean`, and a look-up
// further down brings them up to date from there.  The totals are always
// right.  Costs a few words per block.
struct BeditorLineIndex {
  bool valid = false;
  std::vector<BeditorLineBlock *> blocks;
  std::vector<int> start, visibleStart;
  size_t clean = 0;
  std::vector<BeditorLineBlock *> byAddress;
  int lines = 0, hidden = 0;
};

namespace {

bool byRecords(const BeditorLineBlock *a, const BeditorLineBlock *b)
{
  return std::less<const BeditorLine *>()(a->lines, b->lines);
}

// Block b's records came (back): it is found by their address.
void recordsAdded(BeditorLineIndex &x, BeditorLineBlock *b)
{
  x.byAddress.insert(std::upper_bound(x.byAddress.begin(), x.byAddress.end(), b, byRecords), b);
}

// Block b's records go (b->lines still their address).
void recordsGone(BeditorLineIndex &x, BeditorLineBlock *b)
{
  auto it = std::lower_bound(x.byAddress.begin(), x.byAddress.end(), b, byRecords);
  if (it != x.byAddress.end() && *it == b)
    x.byAddress.erase(it);
}

void rebuildIndex(BeditorDoc *doc, BeditorLineIndex &x)
{
  x.blocks.clear();
  x.lines = x.hidden = 0;
  for (BeditorLineBlock *b = doc->first; b; b = b->next) {
    x.blocks.push_back(b);
    x.lines += b->count;
    x.hidden += b->hidden;
  }
  x.start.assign(x.blocks.size(), 0);
  x.visibleStart.assign(x.blocks.size(), 0);
  x.clean = 0;
  x.byAddress.clear();
  for (BeditorLineBlock *b : x.blocks)
    if (b->lines)
      x.byAddress.push_back(b);
  std::sort(x.byAddress.begin(), x.byAddress.end(), byRecords);
  x.valid = true;
}

BeditorLineIndex &lineIndex(BeditorDoc *doc)
{
  if (!doc->lineIndex)
    doc->lineIndex = new BeditorLineIndex;
  if (!doc->lineIndex->valid)
    rebuildIndex(doc, *doc->lineIndex);
  return *doc->lineIndex;
}

// Brings one more block's ordinal and starts up to date.
void refreshNext(BeditorLineIndex &x)
{
  size_t j = x.clean++;
  x.blocks[j]->ordinal = (unsigned int)j;
  if (j == 0) {
    x.start[0] = x.visibleStart[0] = 0;
    return;
  }
  const BeditorLineBlock *p = x.blocks[j - 1];
  x.start[j] = x.start[j - 1] + p->count;
  x.visibleStart[j] = x.visibleStart[j - 1] + p->count - p->hidden;
}

bool placed(const BeditorLineIndex &x, const BeditorLineBlock *b)
{
  return b->ordinal < x.clean && x.blocks[b->ordinal] == b;
}

size_t ordinalOf(BeditorLineIndex &x, const BeditorLineBlock *b)
{
  if (placed(x, b))
    return b->ordinal;
  while (x.clean < x.blocks.size()) {
    refreshNext(x);
    if (x.blocks[x.clean - 1] == b)
      return x.clean - 1;
  }
  abort(); // not a block of the document
}

// The counts of block b changed: the starts of the blocks after it are stale.
void countsChanged(BeditorLineIndex &x, const BeditorLineBlock *b)
{
  if (placed(x, b))
    x.clean = std::min(x.clean, (size_t)b->ordinal + 1);
}

// Block b was linked in after `after` (first when NULL).
void blockAdded(BeditorLineIndex &x, BeditorLineBlock *b, const BeditorLineBlock *after)
{
  size_t at = after ? ordinalOf(x, after) + 1 : 0;
  x.blocks.insert(x.blocks.begin() + (long)at, b);
  x.start.push_back(0);
  x.visibleStart.push_back(0);
  x.clean = std::min(x.clean, at);
  if (b->lines)
    recordsAdded(x, b);
}

// Block b is being unlinked.
void blockRemoved(BeditorLineIndex &x, BeditorLineBlock *b)
{
  size_t at = ordinalOf(x, b);
  x.blocks.erase(x.blocks.begin() + (long)at);
  x.start.pop_back();
  x.visibleStart.pop_back();
  x.clean = std::min(x.clean, at);
  if (b->lines)
    recordsGone(x, b);
}

// The block whose records hold `line`, NULL when none does.
BeditorLineBlock *blockAt(BeditorLineIndex &x, const BeditorLine *line)
{
  uintptr_t at = (uintptr_t)line;
  auto it = std::upper_bound(x.byAddress.begin(), x.byAddress.end(), at,
                             [](uintptr_t a, const BeditorLineBlock *b) { return a < (uintptr_t)b->lines; });
  if (it == x.byAddress.begin())
    return nullptr;
  BeditorLineBlock *b = *--it;
  return line >= b->lines && line < b->lines + b->count ? b : nullptr;
}

} // namespace

void BeditorDropLineIndex(BeditorDoc *doc)
{
  if (doc->lineIndex)
    doc->lineIndex->valid = false;
}

BeditorLineBlock *BeditorTakeBlock()
{
  BeditorLineBlock *b = freeBlocks;
  if (b) {
    freeBlocks = b->next;
    freeBlockCount--;
    BeditorLine *lines = b->lines;
    memset(b, 0, sizeof *b);
    memset(lines, 0, sizeof(BeditorLine) * BEDITOR_BLOCK_LINES);
    b->lines = lines;
  } else {
    b = (BeditorLineBlock *)calloc(1, sizeof *b);
    if (!b)
      abort();
    b->lines = BeditorNewRecords(BEDITOR_BLOCK_LINES);
  }
  b->capacity = BEDITOR_BLOCK_LINES;
  return b;
}

char BeditorEmptyIndent[1];

namespace {

// Frees the old indentation of the line at `index` of block b.
void dropOldIndent(BeditorLineBlock *b, int index)
{
  if (!b->extra)
    return;
  if (b->extra[index].oldIndent != BeditorEmptyIndent)
    free(b->extra[index].oldIndent);
  b->extra[index].oldIndent = nullptr;
}

// Forgets the packed states of block b, whose lines are freed or lose their
// states: as live states freed with line 0, they leave the function records'
// counts to the parser context, which goes with them.
void dropPackedStates(BeditorLineBlock *b)
{
  free(b->packedStates);
  b->packedStates = nullptr;
  b->stateCount = b->stateOwner = 0;
  memset(b->stateAt, 0, sizeof b->stateAt);
}

} // namespace

void BeditorKeepOwnIndentAt(BeditorLineBlock *b, int index)
{
  dropOldIndent(b, index);
  BeditorSetOwnIndentAt(b, index, true);
}

void BeditorFreeLineContents(BeditorDoc *doc, BeditorLineBlock *b, int index)
{
  if (b->packedStates)
    dropPackedStates(b);
  void *state = BeditorPutStateAt(b, index, nullptr);
  if (state && doc->freeStateProc)
    doc->freeStateProc(state, 0);
  BeditorSetOwnIndentAt(b, index, false);
  if (b->lines) // a packed block's pieces go with its packed data
    BeditorFreePiece(b, &b->lines[index]);
  dropOldIndent(b, index);
}

namespace {

// Keeps in the table of block b only the states its lines hold, each
// once, in the order of the lines.
void compactStates(BeditorLineBlock *b)
{
  void *kept[256];
  unsigned char to[256] = {}, entryOf[256] = {}; // by entry; by state, open addressing
  int n = 0;
  for (int i = 0; i < b->count; i++) {
    unsigned at = b->stateAt[i];
    if (!at)
      continue;
    if (!to[at]) {
      void *state = b->states[at - 1];
      unsigned h = (unsigned)((uintptr_t)state >> 3) & 255;
      while (entryOf[h] && kept[entryOf[h] - 1] != state)
        h = (h + 1) & 255;
      if (!entryOf[h]) {
        kept[n] = state;
        entryOf[h] = (unsigned char)++n;
      }
      to[at] = entryOf[h];
    }
    b->stateAt[i] = to[at];
  }
  b->stateOwner = 0;
  if (n > 0)
    memcpy(b->states, kept, sizeof(void *) * (size_t)n);
  b->stateCount = (unsigned char)n;
}

// Gives block b's table room for `room` states in new memory: a table
// is made once with room for the states of most blocks and cut at the
// block's packing, so that the block coloured next reuses the memory given
// back (growing and cutting in place would leave holes).
void resizeStates(BeditorLineBlock *b, int room)
{
  void **n = nullptr;
  if (room > 0) {
    n = (void **)malloc(sizeof(void *) * (size_t)room);
    if (!n)
      abort();
    if (b->stateCount > 0)
      memcpy(n, b->states, sizeof(void *) * (size_t)b->stateCount);
  }
  free(b->states);
  b->states = n;
  b->stateRoom = (unsigned char)room;
}

// Makes room for one more entry in the table of block b, whose line at
// `index` is being given a new state: the entries no line holds go, and the
// table grows when that leaves it mostly full (a block's lines hold at most
// BEDITOR_BLOCK_LINES states, so 128 entries always do).
__attribute__((noinline)) void makeRoom(BeditorLineBlock *b, int index)
{
  b->stateAt[index] = 0;
  compactStates(b);
  if (4 * (b->stateCount + 1) > 3 * b->stateRoom)
    resizeStates(b, b->stateRoom ? std::min(2 * b->stateRoom, 128) : 32);
}

} // namespace

// Lines mostly share the state of a line just above: only the two lines
// above are looked at, and a state found with neither gets a new entry (an
// entry it may have further back goes at the next compaction).  The entry
// made last for one line alone goes when that line is given another state
// (a module that finds an equal state for a line replaces the new one).
void *BeditorPutStateAnyAt(BeditorLineBlock *b, int index, void *state)
{
  unsigned was = b->stateAt[index];
  void *old = was ? b->states[was - 1] : nullptr;
  if (old == state)
    return old;
  if (was && was == b->stateCount && b->stateOwner == index + 1) {
    b->stateCount--;
    b->stateOwner = 0;
  }
  unsigned slot = 0;
  if (state) {
    unsigned above;
    if (index > 0 && (above = b->stateAt[index - 1]) && b->states[above - 1] == state)
      slot = above;
    else if (index > 1 && (above = b->stateAt[index - 2]) && b->states[above - 1] == state)
      slot = above;
    if (slot) {
      if (slot == b->stateCount)
        b->stateOwner = 0; // held by another line as well now
    } else {
      if (b->stateCount == b->stateRoom)
        makeRoom(b, index);
      b->states[b->stateCount++] = state;
      slot = b->stateCount;
      b->stateOwner = (unsigned char)(index + 1);
    }
  }
  b->stateAt[index] = (unsigned char)slot;
  return old;
}

void BeditorFitStates(BeditorLineBlock *b)
{
  compactStates(b);
  if (b->stateRoom != b->stateCount)
    resizeStates(b, b->stateCount);
}

void BeditorFreeBlockSides(BeditorLineBlock *b)
{
  free(b->textPool);
  free(b->packed);
  b->packed = nullptr;
  free(b->packedStates);
  b->packedStates = nullptr;
  free(b->extra);
  free(b->ids);
  free(b->states);
  b->textPool = nullptr;
  b->poolSize = 0;
  b->extra = nullptr;
  b->ids = nullptr;
  b->states = nullptr;
  b->stateCount = b->stateRoom = b->stateOwner = 0;
  memset(b->stateAt, 0, sizeof b->stateAt);
  memset(b->ownIndent, 0, sizeof b->ownIndent);
  b->clearedFlags = 0;
  if (!b->lines)
    b->lines = BeditorNewRecords(b->capacity);
}

void BeditorFreePiece(BeditorLineBlock *b, BeditorLine *l)
{
  if (l->text && !b->packed && !BeditorPooledText(b, l->text))
    free(BeditorPieceStart(l));
  l->text = nullptr;
  l->length = 0;
}

void BeditorSetPiece(BeditorLineBlock *b, BeditorLine *l, const BeditorSegment *segs, int count,
                     const char *text, size_t length)
{
  int index = (int)(l - b->lines);
  if (BeditorOwnIndentAt(b, index) &&
      (length != l->length || (length && text != l->text && memcmp(text, l->text, length) != 0)))
    BeditorSaveOldIndentAt(b, index); // the text that holds it changes
  int kept = BeditorKeptSegments(count);
  char *piece = (char *)malloc(BeditorPieceSize(kept, length));
  if (!piece)
    abort();
  BeditorSegment *to = (BeditorSegment *)(void *)piece;
  char *t = piece + 2 * BeditorPieceSlots(kept);
  memset(piece, 0, 2 * BeditorPieceSlots(kept));
  if (segs)
    BeditorCopySegments(to, segs, count);
  else if (kept > 0)
    to[kept - 1] = (BeditorSegment)kept;
  if (length)
    memcpy(t, text, length);
  BeditorEndPieceText(t, length);
  BeditorFreePiece(b, l);
  l->text = t;
  l->length = (unsigned int)length;
  b->unpackable = 0;
  if (b->looseSince < 0xffff)
    b->looseSince++;
}

BeditorLineExtra *BeditorExtraAt(BeditorLineBlock *b, int index, bool make)
{
  if (!b->extra) {
    if (!make)
      return nullptr;
    b->extra = (BeditorLineExtra *)calloc(BEDITOR_BLOCK_LINES, sizeof(BeditorLineExtra));
    if (!b->extra)
      abort();
  }
  return &b->extra[index];
}

namespace {

// A block is repacked once this many of its pieces are malloc'd on their own.
const int LooseTextsBeforeRepack = 16;

size_t pieceOf(const BeditorLine *l)
{
  return BeditorPieceSize(BeditorLineSegCount(l), l->length);
}

// Copies line l's piece to `to` (which may overlap it) and points l
// there; the old piece is freed unless `pooled`.  Returns the bytes copied.
size_t movePiece(BeditorLine *l, char *to, bool pooled)
{
  size_t n = pieceOf(l);
  char *from = BeditorPieceStart(l);
  memmove(to, from, n);
  l->text = to + (l->text - from);
  if (!pooled)
    free(from);
  return n;
}

// Writes line l of block b at `to` with `count` segments from `segs` (as a
// line keeps them) and its own text, and points l there; the old piece is
// freed unless it lies in b's pool.  The text moves first: `to` may lie
// over the start of the old piece.  Returns the bytes written.
size_t placeWithSegments(BeditorLineBlock *b, BeditorLine *l, char *to, const BeditorSegment *segs,
                         int count)
{
  int kept = BeditorKeptSegments(count);
  size_t len = l->text ? l->length : 0;
  char *t = to + 2 * BeditorPieceSlots(kept);
  if (len)
    memmove(t, l->text, len);
  BeditorEndPieceText(t, len);
  BeditorPutPieceSegments(to, segs, count); // segments never lie in the pool
  if (l->text && !BeditorPooledText(b, l->text))
    free(BeditorPieceStart(l));
  l->text = t;
  l->length = (unsigned int)len;
  return BeditorPieceSize(kept, len);
}

// Copies the block's pieces end to end into one new pool and frees what
// held them before: malloc'd pieces, and the old pool.  Pieces in the pool
// of `shared` (the block the records came from) are copied but left to it.
void repack(BeditorLineBlock *b, size_t live, const BeditorLineBlock *shared)
{
  bool huge = live > 0xffffffffu; // then every piece stays on its own
  char *pool = live && !huge ? (char *)malloc(live) : nullptr;
  if (live && !huge && !pool)
    abort();
  size_t at = 0;
  for (int i = 0; i < b->count; i++) {
    BeditorLine *l = &b->lines[i];
    if (!l->text)
      continue;
    bool pooled = BeditorPooledText(b, l->text) || (shared && BeditorPooledText(shared, l->text));
    if (huge && !pooled)
      continue;
    at += movePiece(l, huge ? BeditorGetString(nullptr, pieceOf(l)) : pool + at, pooled);
  }
  free(b->textPool);
  b->textPool = pool;
  b->poolSize = pool ? (unsigned int)live : 0;
  b->looseSince = 0;
}

} // namespace

void BeditorTidyBlock(BeditorLineBlock *b)
{
  size_t live = 0, pooled = 0;
  int loose = 0;
  for (int i = 0; i < b->count; i++) {
    const BeditorLine *l = &b->lines[i];
    if (!l->text)
      continue;
    size_t n = pieceOf(l);
    live += n;
    if (BeditorPooledText(b, l->text))
      pooled += n;
    else
      loose++;
  }
  size_t dead = pooled < b->poolSize ? b->poolSize - pooled : 0;
  if (loose >= LooseTextsBeforeRepack || dead > b->poolSize / 2)
    repack(b, live, nullptr);
  else
    b->looseSince = (unsigned short)loose;
}

void BeditorPackBlock(BeditorLineBlock *b)
{
  BeditorFitStates(b);
  size_t live = 0;
  bool loose = false;
  for (int i = 0; i < b->count; i++) {
    const BeditorLine *l = &b->lines[i];
    if (!l->text)
      continue;
    live += pieceOf(l);
    loose = loose || !BeditorPooledText(b, l->text);
  }
  if (loose || live != b->poolSize)
    repack(b, live, nullptr);
}

namespace {

// The pieces of block b with the segments given to some of its lines
// (BeditorPackWithSegments), moved up in its own pool from the last: the
// pool holds the old pieces end to end from its start in the order of the
// lines and each new piece begins no earlier than the old one, so that a
// piece is written only over its own old bytes and those of the pieces
// after it, which have moved already.  No other memory is touched.
void moveUpWithSegments(BeditorLineBlock *b, size_t live, const BeditorSegment *segs, const int *from,
                        const int *count)
{
  size_t at = live;
  for (int i = b->count - 1; i >= 0; i--) {
    BeditorLine *l = &b->lines[i];
    if (from[i] >= 0) {
      at -= BeditorPieceSize(BeditorKeptSegments(count[i]), l->text ? l->length : 0);
      placeWithSegments(b, l, b->textPool + at, segs + from[i], count[i]);
    } else if (l->text) {
      at -= pieceOf(l);
      movePiece(l, b->textPool + at, true);
    }
  }
  assert(at == 0);
}

} // namespace

void BeditorPackWithSegments(BeditorLineBlock *b, const BeditorSegment *segs, const int *from,
                             const int *count)
{
  BeditorFitStates(b);
  size_t live = 0, old = 0;
  bool upward = b->textPool != nullptr; // the pieces can move up in place (moveUpWithSegments)
  for (int i = 0; i < b->count; i++) {
    const BeditorLine *l = &b->lines[i];
    size_t was = 0;
    if (l->text) {
      was = pieceOf(l);
      upward = upward && BeditorPieceStart(l) == b->textPool + old;
    }
    if (from[i] >= 0)
      live += BeditorPieceSize(BeditorKeptSegments(count[i]), l->text ? l->length : 0);
    else
      live += was;
    old += was;
    upward = upward && live >= old;
  }
  if (live > 0xffffffffu) { // pieces that large stay on their own
    for (int i = 0; i < b->count; i++)
      if (from[i] >= 0)
        BeditorSetPiece(b, &b->lines[i], segs + from[i], count[i], b->lines[i].text, b->lines[i].length);
    BeditorTidyBlock(b);
    return;
  }
  BeditorWarmHeap(2 * live); // the segments' and the states' memory of the blocks coloured next
  // Where the old pool has the room (the line's segments are as many as
  // before, or fewer), the pieces are put together in it: no new memory is
  // touched.
  static std::vector<char> aside;
  bool inPlace = live > 0 && live <= b->poolSize;
  upward = upward && inPlace;
  char *pool = nullptr;
  if (upward) {
    moveUpWithSegments(b, live, segs, from, count);
    pool = b->textPool;
  } else if (inPlace) {
    aside.resize(live);
    pool = aside.data();
  } else if (live) {
    pool = (char *)malloc(live);
    if (!pool)
      abort();
  }
  size_t at = 0;
  for (int i = 0; i < b->count && !upward; i++) {
    BeditorLine *l = &b->lines[i];
    if (from[i] >= 0)
      at += placeWithSegments(b, l, pool + at, segs + from[i], count[i]);
    else if (l->text)
      at += movePiece(l, pool + at, BeditorPooledText(b, l->text));
  }
  if (inPlace) {
    if (!upward)
      memcpy(b->textPool, pool, live);
    char *cut = (char *)realloc(b->textPool, live); // the room not used goes back
    if (!cut)
      abort();
    for (int i = 0; i < b->count && cut != pool; i++)
      if (b->lines[i].text)
        b->lines[i].text = cut + (b->lines[i].text - pool);
    pool = cut;
    if (aside.capacity() > 65536) { // kept for the next block, unless a long line made it large
      aside.clear();
      aside.shrink_to_fit();
    }
  } else {
    free(b->textPool);
  }
  b->textPool = pool;
  b->poolSize = (unsigned int)live;
  b->looseSince = 0;
  b->unpackable = 0;
}

void BeditorTakePieces(BeditorLineBlock *b, const char *pieces, size_t size, const long *textAt)
{
  assert(size > 0 && size <= 0xffffffffu);
  BeditorFitStates(b);
  BeditorWarmHeap(2 * size); // the segments' and the states' memory of the blocks coloured next
  for (int i = 0; i < b->count; i++) {
    BeditorLine *l = &b->lines[i];
    if (l->text && !BeditorPooledText(b, l->text))
      free(BeditorPieceStart(l));
  }
  char *pool;
  if (b->textPool && size <= b->poolSize) {
    // the old pool has the room: no new memory is touched, the room not
    // used goes back
    memcpy(b->textPool, pieces, size);
    pool = (char *)realloc(b->textPool, size);
  } else {
    pool = (char *)malloc(size);
    if (pool)
      memcpy(pool, pieces, size);
    free(b->textPool);
  }
  if (!pool)
    abort();
  for (int i = 0; i < b->count; i++)
    b->lines[i].text = pool + textAt[i];
  b->textPool = pool;
  b->poolSize = (unsigned int)size;
  b->looseSince = 0;
  b->unpackable = 0;
}

void BeditorTidySometimes(BeditorLineBlock *b)
{
  if (b->looseSince >= LooseTextsBeforeRepack)
    BeditorTidyBlock(b);
}

namespace {

// Pools smaller than this are not worth packing, nor are those that do
// not shrink to three quarters; larger ones than the second are left
// alone (one long line, which the view shows anyway).
const size_t LeastPackedPool = 512;
const size_t MostPackedPool = (size_t)1 << 20;
// Lines of a document below which nothing is packed, and the unpacked
// blocks after which a document is due for another pass.
const int LeastPackedLines = 20000;
const int PackDueBlocks = 64;

} // namespace

namespace {

// The streams that deflate pools and states: each made once and reset for
// every block.  zlib's default level packs a text about a tenth smaller
// than its fastest, and a block is packed far more seldom than it is read.
// A block's states are about a kilobyte: a small window and hash do for
// them, and a small hash is cleared faster at each reset.
enum DeflateKind { PoolBytes, StateBytes };

z_stream *deflateStream(DeflateKind kind)
{
  static z_stream streams[2];
  static bool ready[2];
  z_stream *z = &streams[kind];
  if (!ready[kind]) {
    if (deflateInit2(z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kind == PoolBytes ? 15 : 12,
                     kind == PoolBytes ? 9 : 5, Z_DEFAULT_STRATEGY) != Z_OK)
      abort();
    ready[kind] = true;
  }
  return z;
}

// Deflates `size` bytes followed by `moreSize` bytes at `more` as one
// stream into a scratch buffer that the next call reuses; its length goes
// to *length (0 when deflate failed).
const unsigned char *deflateBytes(const void *data, size_t size, size_t *length, DeflateKind kind,
                                  const void *more = nullptr, size_t moreSize = 0)
{
  z_stream &z = *deflateStream(kind);
  static std::vector<unsigned char> out;
  out.resize(deflateBound(&z, size + moreSize));
  z.next_in = (Bytef *)data;
  z.avail_in = (uInt)size;
  z.next_out = out.data();
  z.avail_out = (uInt)out.size();
  int done = deflate(&z, Z_NO_FLUSH);
  if (done == Z_OK) {
    z.next_in = (Bytef *)more;
    z.avail_in = (uInt)moreSize;
    done = deflate(&z, Z_FINISH);
  }
  *length = done == Z_STREAM_END ? z.total_out : 0;
  deflateReset(&z);
  return out.data();
}

// The compact form of records: four columns of `count` entries each, for
// deflate to find their likenesses: the length + 1 (0 for no text) and the
// level, as varints; the flags and the byte of start class, hidden bit and
// block state, as they are.  The pieces lie end to end in line order, so
// the texts' places follow from the lengths, read from the pool's end: a
// piece ends with its text, NUL and padding, and the word before its text
// holds its segment count.
static_assert(offsetof(BeditorLine, flags) == 14, "the flags and the bit fields end a record");
const size_t BitsByte = offsetof(BeditorLine, flags) + 1;

void putVarint(std::vector<unsigned char> *out, unsigned long v)
{
  while (v >= 0x80) {
    out->push_back((unsigned char)(v | 0x80));
    v >>= 7;
  }
  out->push_back((unsigned char)v);
}

// Reads a varint at `*at` of `n` bytes; aborts past the end (the data
// inflated to its recorded size, so it is ours and whole).
unsigned long getVarint(const unsigned char *p, size_t n, size_t *at)
{
  unsigned long v = 0;
  for (int shift = 0;; shift += 7) {
    if (*at >= n || shift > 63)
      abort();
    unsigned char c = p[(*at)++];
    v |= (unsigned long)(c & 0x7f) << shift;
    if (!(c & 0x80))
      return v;
  }
}

// Makes `count` records from their compact form `rec` (`n` bytes) with
// their texts' offsets in `pool` of `poolSize` bytes, taking the flags in
// `cleared` off; aborts where they do not fit.
void recordsFromForm(BeditorLine *lines, int count, const unsigned char *rec, size_t n, const char *pool,
                     size_t poolSize, unsigned char cleared)
{
  size_t at = 0;
  for (int i = 0; i < count; i++) {
    memset(&lines[i], 0, sizeof lines[i]);
    unsigned long length = getVarint(rec, n, &at);
    if (length > 0xffffffffUL)
      abort();
    lines[i].length = (unsigned int)(length ? length - 1 : 0);
    lines[i].text = (char *)(uintptr_t)(length != 0); // 1: has text, placed below
  }
  size_t end = poolSize; // of the piece of the line below, going up
  for (int i = count; i-- > 0;) {
    BeditorLine *l = &lines[i];
    if (!l->text)
      continue;
    size_t tail = (size_t)l->length + 1 + (l->length % 2 == 0); // text, NUL, padding
    if (end < tail + 2)
      abort();
    size_t text = end - tail;
    BeditorSegment word;
    memcpy(&word, pool + text - 2, 2);
    size_t slots = BeditorPieceSlots(word & 0x7ff);
    if (text < 2 * slots)
      abort();
    l->text = (char *)(uintptr_t)text;
    end = text - 2 * slots;
  }
  if (end != 0)
    abort();
  for (int i = 0; i < count; i++)
    lines[i].level = (unsigned short)getVarint(rec, n, &at);
  if (n - at != 2 * (size_t)count)
    abort();
  for (int i = 0; i < count; i++) {
    lines[i].flags = rec[at + (size_t)i] & (unsigned char)~cleared;
    ((unsigned char *)&lines[i])[BitsByte] = rec[at + (size_t)count + (size_t)i];
  }
}

// Inflates block b's packed data into `to` (poolSize + its records' bytes).
void inflateBlock(const BeditorLineBlock *b, char *to, size_t size)
{
  uint32_t n;
  memcpy(&n, b->packed, 4);
  uLongf got = size;
  if (uncompress((Bytef *)to, &got, b->packed + 8, n) != Z_OK || got != size)
    abort();
}

size_t recordBytes(const BeditorLineBlock *b)
{
  uint32_t n;
  memcpy(&n, b->packed + 4, 4);
  return n;
}

// Makes block b's records from its packed data inflated at `data`, their
// texts' offsets then made pointers into `pool`.
void restoreRecords(const BeditorLineBlock *b, BeditorLine *lines, const char *data)
{
  recordsFromForm(lines, b->count, (const unsigned char *)data + b->poolSize, recordBytes(b), data, b->poolSize,
                  b->clearedFlags);
}

void pointRecords(BeditorLine *lines, int count, char *pool)
{
  for (int i = 0; i < count; i++)
    if (lines[i].text) // an offset (a text never starts a piece)
      lines[i].text = pool + (uintptr_t)lines[i].text;
}

} // namespace

bool BeditorRecordsForm(const BeditorLine *lines, int count, const char *pool, size_t poolSize,
                        std::vector<unsigned char> *out)
{
  out->clear();
  size_t piece = 0;
  for (int i = 0; i < count; i++)
    putVarint(out, lines[i].text ? (unsigned long)lines[i].length + 1 : 0);
  for (int i = 0; i < count; i++) {
    const BeditorLine *l = &lines[i];
    if (!l->text)
      continue;
    if (BeditorPieceStart(l) != pool + piece)
      return false;
    piece += pieceOf(l);
  }
  if (piece != poolSize)
    return false;
  for (int i = 0; i < count; i++)
    putVarint(out, lines[i].level);
  for (int i = 0; i < count; i++)
    out->push_back(lines[i].flags);
  for (int i = 0; i < count; i++)
    out->push_back(((const unsigned char *)&lines[i])[BitsByte]);
  return true;
}

unsigned char *BeditorDeflatePool(const char *pool, size_t size, const unsigned char *records,
                                  size_t recordBytes)
{
  if (size < LeastPackedPool || size > MostPackedPool)
    return nullptr;
  size_t total = size + recordBytes, n;
  const unsigned char *deflated = deflateBytes(pool, size, &n, PoolBytes, records, recordBytes);
  if (n == 0 || n + 8 > total / 4 * 3)
    return nullptr;
  unsigned char *packed = (unsigned char *)malloc(n + 8);
  if (!packed)
    abort();
  uint32_t length = (uint32_t)n, rec = (uint32_t)recordBytes;
  memcpy(packed, &length, 4);
  memcpy(packed + 4, &rec, 4);
  memcpy(packed + 8, deflated, n);
  return packed;
}

namespace {

// How many lines of block b hold each entry of its table of states.
void countHolders(const BeditorLineBlock *b, int holders[256])
{
  memset(holders, 0, sizeof(int) * 256);
  for (int i = 0; i < b->count; i++)
    if (b->stateAt[i])
      holders[b->stateAt[i] - 1]++;
}

// The states of block b, which is being packed, go to the module as bytes
// (deflated where that makes them smaller; the raw and the kept length
// first): the lines keep their entries in the table, the table goes.
void packStates(BeditorDoc *doc, BeditorLineBlock *b)
{
  if (!doc || !doc->statePacking || !doc->parserContext || b->packedStates)
    return;
  compactStates(b);
  if (b->stateCount == 0)
    return;
  int holders[256];
  countHolders(b, holders);
  size_t raw = 0;
  unsigned char *bytes =
    doc->statePacking->packStates(doc->parserContext, b->states, holders, b->stateCount, &raw);
  if (!bytes)
    return; // not the module's context: the states stay as they are
  size_t n = 0;
  const unsigned char *deflated = deflateBytes(bytes, raw, &n, StateBytes);
  bool smaller = n > 0 && n < raw;
  uint32_t lengths[2] = {(uint32_t)raw, (uint32_t)(smaller ? n : raw)};
  unsigned char *packed = (unsigned char *)malloc(sizeof lengths + lengths[1]);
  if (!packed)
    abort();
  memcpy(packed, lengths, sizeof lengths);
  memcpy(packed + sizeof lengths, smaller ? deflated : bytes, lengths[1]);
  free(bytes);
  free(b->states);
  b->states = nullptr;
  b->stateRoom = 0;
  b->packedStates = packed;
}

// The module makes the states of block b again from its packed bytes.
void unpackStates(BeditorDoc *doc, BeditorLineBlock *b)
{
  if (!b->packedStates)
    return;
  if (!doc || !doc->statePacking)
    abort(); // packed by a document's module, so unpacked with it
  uint32_t lengths[2];
  memcpy(lengths, b->packedStates, sizeof lengths);
  const unsigned char *bytes = b->packedStates + sizeof lengths;
  static std::vector<unsigned char> inflated;
  if (lengths[1] != lengths[0]) {
    inflated.resize(lengths[0]);
    uLongf size = lengths[0];
    if (uncompress(inflated.data(), &size, bytes, lengths[1]) != Z_OK || size != lengths[0])
      abort();
    bytes = inflated.data();
  }
  int holders[256];
  countHolders(b, holders);
  void **states = (void **)malloc(sizeof(void *) * b->stateCount);
  if (!states)
    abort();
  if (doc->statePacking->unpackStates(doc->parserContext, bytes, lengths[0], states, holders,
                                      b->stateCount) != 0)
    abort();
  b->states = states;
  b->stateRoom = b->stateCount;
  free(b->packedStates);
  b->packedStates = nullptr;
}

} // namespace

bool BeditorPackBlockAway(BeditorDoc *doc, BeditorLineBlock *b)
{
  if (b->packed || b->unpackable)
    return false;
  b->unpackable = 1; // until packed, or changed
  size_t live = 0;
  bool loose = false;
  for (int i = 0; i < b->count; i++) {
    const BeditorLine *l = &b->lines[i];
    if (l->text) {
      live += pieceOf(l);
      loose = loose || !BeditorPooledText(b, l->text);
    }
  }
  if (live < LeastPackedPool || live > MostPackedPool)
    return false;
  if (loose || live != b->poolSize)
    BeditorPackBlock(b);
  static std::vector<unsigned char> records;
  if (!BeditorRecordsForm(b->lines, b->count, b->textPool, b->poolSize, &records)) {
    repack(b, live, nullptr); // the pieces in the order of the lines
    if (!BeditorRecordsForm(b->lines, b->count, b->textPool, b->poolSize, &records))
      abort();
  }
  unsigned char *packed =
      b->textPool ? BeditorDeflatePool(b->textPool, b->poolSize, records.data(), records.size()) : nullptr;
  if (!packed)
    return false;
  if (doc->lineIndex && doc->lineIndex->valid)
    recordsGone(*doc->lineIndex, b);
  free(b->textPool);
  b->textPool = nullptr;
  BeditorDropRecords(b->lines, b->capacity);
  b->lines = nullptr;
  b->packed = packed;
  b->unpackable = 0;
  packStates(doc, b);
  return true;
}

void BeditorInflateBlock(const BeditorLineBlock *b, std::vector<char> *pool, std::vector<BeditorLine> *lines)
{
  pool->resize(b->poolSize + recordBytes(b));
  inflateBlock(b, pool->data(), pool->size());
  lines->resize(b->count);
  restoreRecords(b, lines->data(), pool->data());
  pointRecords(lines->data(), b->count, pool->data());
  pool->resize(b->poolSize);
}

void BeditorUnpackBlock(BeditorDoc *doc, BeditorLineBlock *b)
{
  size_t size = b->poolSize + recordBytes(b);
  char *pool = (char *)malloc(size);
  BeditorLine *lines = BeditorNewRecords(b->capacity);
  if (!pool)
    abort();
  inflateBlock(b, pool, size);
  restoreRecords(b, lines, pool);
  char *cut = (char *)realloc(pool, b->poolSize); // the records' form goes
  if (!cut)
    abort();
  pointRecords(lines, b->count, cut);
  free(b->packed);
  b->packed = nullptr;
  b->textPool = cut;
  b->lines = lines;
  b->clearedFlags = 0;
  if (doc->lineIndex && doc->lineIndex->valid)
    recordsAdded(*doc->lineIndex, b);
  unpackStates(doc, b);
  if (doc->unpackedBlocks < INT_MAX)
    doc->unpackedBlocks++;
}

int BeditorGetViewCursor(void *view, int *line, int *column)
{
  if (!view || !viewAccess || !viewAccess->getCursor)
    return 0;
  viewAccess->getCursor(view, line, column);
  return 1;
}

void BeditorSetViewCursor(void *view, int line, int column)
{
  if (view && viewAccess && viewAccess->setCursor)
    viewAccess->setCursor(view, line, column);
}

void BeditorPoolBlock(BeditorLineBlock *b)
{
  BeditorFreeBlockSides(b);
  if (b->capacity < BEDITOR_BLOCK_LINES || freeBlockCount >= kPooledBlocks) {
    BeditorDropRecords(b->lines, b->capacity);
    free(b);
    return;
  }
  b->prev = nullptr;
  b->next = freeBlocks;
  freeBlocks = b;
  freeBlockCount++;
}

BeditorLineBlock *BeditorFitBlock(BeditorDoc *doc, BeditorLineBlock *b)
{
  if (b->count == 0 || b->count >= b->capacity)
    return b;
  if (b->lines) {
    BeditorLine *cut = BeditorNewRecords(b->count);
    memcpy(cut, b->lines, sizeof(BeditorLine) * b->count);
    BeditorDropRecords(b->lines, b->capacity);
    b->lines = cut;
  }
  b->capacity = b->count; // a packed block's records come back at this size
  BeditorDropLineIndex(doc);
  return b;
}

namespace {

// The block holding `line` and its index there; aborts for a foreign line.
// Lines are given out only of blocks that are not packed, and a packed
// block keeps no records: the block found is a plain one.
BeditorLineBlock *blockOf(BeditorDoc *doc, const BeditorLine *line, int *index, BeditorLineBlock **hint)
{
  BeditorLineBlock *b;
  if (hint && *hint && (*hint)->lines && line >= (*hint)->lines && line < (*hint)->lines + (*hint)->count) {
    b = *hint;
  } else {
    b = blockAt(lineIndex(doc), line);
    if (!b)
      abort();
    if (hint)
      *hint = b;
  }
  *index = (int)(line - b->lines);
  return b;
}

// The fields kept beside a line: made when `make` is set and the block has
// none yet, else NULL when it has none.
BeditorLineExtra *extraOf(BeditorDoc *doc, const BeditorLine *line, bool make)
{
  int i;
  BeditorLineBlock *b = blockOf(doc, line, &i, nullptr);
  return BeditorExtraAt(b, i, make);
}

// Moves `count` records (and what is kept beside them) of a block from
// index `from` to index `to`, as one overlapping move.
void moveRecords(BeditorLineBlock *b, int to, int from, int count)
{
  if (count <= 0)
    return;
  memmove(&b->lines[to], &b->lines[from], sizeof(BeditorLine) * (size_t)count);
  if (b->extra)
    memmove(&b->extra[to], &b->extra[from], sizeof(BeditorLineExtra) * (size_t)count);
  if (b->ids)
    memmove(&b->ids[to], &b->ids[from], sizeof(unsigned int) * (size_t)count);
  memmove(&b->stateAt[to], &b->stateAt[from], (size_t)count);
  b->stateOwner = 0;
  b->unpackable = 0;
  // the bits one at a time, in the order an overlapping move needs
  for (int k = 0; k < count; k++) {
    int at = to < from ? k : count - 1 - k;
    BeditorSetOwnIndentAt(b, to + at, BeditorOwnIndentAt(b, from + at));
  }
}

void clearRecord(BeditorLineBlock *b, int index)
{
  memset(&b->lines[index], 0, sizeof(BeditorLine));
  if (b->extra)
    memset(&b->extra[index], 0, sizeof(BeditorLineExtra));
  if (b->ids)
    b->ids[index] = 0;
  b->stateAt[index] = 0;
  b->stateOwner = 0;
  BeditorSetOwnIndentAt(b, index, false);
}

// The id array of a block, made zeroed when `make` is set; else NULL when
// the block has none.
unsigned int *idsOf(BeditorLineBlock *b, bool make)
{
  if (!b->ids && make) {
    b->ids = (unsigned int *)calloc(BEDITOR_BLOCK_LINES, sizeof(unsigned int));
    if (!b->ids)
      abort();
  }
  return b->ids;
}

// The block holding the pooled text `text`, NULL when it is not pooled.
BeditorLineBlock *poolOf(BeditorDoc *doc, const char *text)
{
  if (doc && text)
    for (BeditorLineBlock *b = doc->first; b; b = b->next)
      if (BeditorPooledText(b, text))
        return b;
  return nullptr;
}

void countHidden(BeditorLineBlock *b)
{
  b->hidden = 0;
  for (int i = 0; i < b->count; i++)
    if (b->lines[i].hidden)
      b->hidden++;
}

void freeDoc(BeditorDoc *doc)
{
  BeditorLargeTextGone(); // what the text frees is given back beyond the ordinary pad
  free(doc->views);
  BeditorFreeBlocks(doc);
  FreeDocHeaps(doc);
  free(doc->segBuffer);
  delete doc->lineIndex;
  if (doc->parserContext && doc->destroyParserProc)
    doc->destroyParserProc(doc->parserContext);
  // The language module's pools give back what the line states held.
  if (doc->statePacking && doc->statePacking->trimStates)
    doc->statePacking->trimStates(0);
  free(doc);
}

} // namespace

BeditorLineBlock *BeditorFindBlock(BeditorDoc *doc, const BeditorLine *line, int *index,
                                   BeditorLineBlock **hint)
{
  return blockOf(doc, line, index, hint);
}

extern "C" {

void BeditorSetViewAccess(const BeditorViewAccess *access)
{
  viewAccess = access;
}

void BeditorGetViewSettings(void *view, BeditorViewSettings *out)
{
  memset(out, 0, sizeof *out);
  if (view && viewAccess && viewAccess->getSettings)
    viewAccess->getSettings(view, out);
}

int BeditorFreeBlockCount(void)
{
  int n = 0;
  for (BeditorLineBlock *b = freeBlocks; b; b = b->next)
    n++;
  return n;
}

BeditorLine *NextLine(BeditorDoc *doc, BeditorLine *line, BeditorLineBlock **hint)
{
  int i;
  BeditorLineBlock *b = blockOf(doc, line, &i, hint);
  if (i + 1 < b->count)
    return &b->lines[i + 1];
  for (b = b->next; b; b = b->next) {
    if (b->count > 0) {
      if (hint)
        *hint = b;
      return &BeditorPlainBlock(doc, b)->lines[0];
    }
  }
  return nullptr;
}

BeditorLine *PrevLine(BeditorDoc *doc, BeditorLine *line, BeditorLineBlock **hint)
{
  int i;
  BeditorLineBlock *b = blockOf(doc, line, &i, hint);
  if (i > 0)
    return &b->lines[i - 1];
  for (b = b->prev; b; b = b->prev) {
    if (b->count > 0) {
      if (hint)
        *hint = b;
      return &BeditorPlainBlock(doc, b)->lines[b->count - 1];
    }
  }
  return nullptr;
}

BeditorLine *GetLineByNumber(BeditorDoc *doc, int number)
{
  BeditorLineIndex &x = lineIndex(doc);
  if (number < 1 || number > x.lines)
    return nullptr;
  while (x.clean < x.blocks.size() &&
         (x.clean == 0 || x.start[x.clean - 1] + x.blocks[x.clean - 1]->count < number))
    refreshNext(x);
  // the last block starting before the line
  size_t k = (size_t)(std::upper_bound(x.start.begin(), x.start.begin() + (long)x.clean, number - 1) -
                      x.start.begin()) - 1;
  BeditorLineBlock *b = x.blocks[k];
  int i = number - x.start[k] - 1;
  return i < b->count ? &BeditorPlainBlock(doc, b)->lines[i] : nullptr;
}

BeditorLine *GetLineByVisibleNumber(BeditorDoc *doc, int number)
{
  BeditorLineIndex &x = lineIndex(doc);
  if (number < 1 || number > x.lines - x.hidden)
    return nullptr;
  while (x.clean < x.blocks.size() &&
         (x.clean == 0 || x.visibleStart[x.clean - 1] + x.blocks[x.clean - 1]->count -
                                  x.blocks[x.clean - 1]->hidden < number))
    refreshNext(x);
  size_t k = (size_t)(std::upper_bound(x.visibleStart.begin(), x.visibleStart.begin() + (long)x.clean,
                                       number - 1) - x.visibleStart.begin()) - 1;
  BeditorLineBlock *b = BeditorPlainBlock(doc, x.blocks[k]);
  number -= x.visibleStart[k];
  for (int i = 0; i < b->count; i++)
    if (!b->lines[i].hidden && --number == 0)
      return &b->lines[i];
  return nullptr; // hidden count out of step
}

BeditorLine *NextVisibleLine(BeditorDoc *doc, BeditorLine *line, int *number,
                             BeditorLineBlock **hint, BeditorHiddenVisitor visitor, void *arg)
{
  int n = *number;
  BeditorLineBlock *h = hint ? *hint : nullptr;
  for (BeditorLine *l = NextLine(doc, line, &h); l; l = NextLine(doc, l, &h)) {
    n++;
    if (!l->hidden) {
      *number = n;
      if (hint)
        *hint = h;
      return l;
    }
    if (visitor)
      visitor(doc, l, n, arg);
  }
  return nullptr;
}

BeditorLine *BeditorLastLine(BeditorDoc *doc)
{
  BeditorLineIndex &x = lineIndex(doc);
  for (size_t k = x.blocks.size(); k-- > 0;) {
    BeditorLineBlock *b = x.blocks[k];
    if (b->count > 0)
      return &BeditorPlainBlock(doc, b)->lines[b->count - 1];
  }
  return nullptr;
}

BeditorLine *BeditorLastVisibleLine(BeditorDoc *doc)
{
  BeditorLineIndex &x = lineIndex(doc);
  for (size_t k = x.blocks.size(); k-- > 0;) {
    BeditorLineBlock *b = x.blocks[k];
    if (b->hidden >= b->count)
      continue; // all hidden (a packed block stays so)
    BeditorPlainBlock(doc, b);
    for (int i = b->count; i-- > 0;)
      if (!b->lines[i].hidden)
        return &b->lines[i];
  }
  return nullptr;
}

int BeditorLineNumber(BeditorDoc *doc, BeditorLine *line)
{
  int i;
  BeditorLineBlock *b = blockOf(doc, line, &i, nullptr);
  BeditorLineIndex &x = lineIndex(doc);
  return x.start[ordinalOf(x, b)] + i + 1;
}

int BeditorLineVisibleNumber(BeditorDoc *doc, BeditorLine *line)
{
  int i;
  BeditorLineBlock *b = blockOf(doc, line, &i, nullptr);
  BeditorLineIndex &x = lineIndex(doc);
  int n = x.visibleStart[ordinalOf(x, b)];
  for (int k = 0; k <= i; k++)
    if (!b->lines[k].hidden)
      n++;
  return n;
}

int BeditorLineCount(BeditorDoc *doc)
{
  return lineIndex(doc).lines;
}

int BeditorGetLineLength(BeditorLine *line)
{
  return line && line->text ? (int)line->length : 0;
}

BeditorLine *BeditorFindLineById(BeditorDoc *doc, int id)
{
  unsigned want = (unsigned)id & 0xffffff;
  for (BeditorLineBlock *b = doc->first; b; b = b->next)
    for (int i = 0; i < b->count; i++)
      if ((b->ids ? b->ids[i] : 0) == want)
        return &BeditorPlainBlock(doc, b)->lines[i];
  return nullptr;
}

int BeditorPackFarBlocks(BeditorDoc *doc, int first, int last, int budget)
{
  if (BeditorLineCount(doc) < LeastPackedLines)
    return 0;
  // a stopped full run goes on from the line before its front: only the
  // blocks it has coloured are packed
  int front = BeditorColourFront(doc);
  std::vector<std::pair<int, int>> keep{{first - BeditorPackMargin, last + BeditorPackMargin}};
  for (int v = 0; v < doc->viewCount; v++) {
    int line, column;
    if (BeditorGetViewCursor(doc->views[v], &line, &column) && line > 0)
      keep.push_back({line - BeditorPackMargin, line + BeditorPackMargin});
  }
  int tried = 0, start = 1;
  for (BeditorLineBlock *b = doc->first; b; start += b->count, b = b->next) {
    if (b == doc->first || !b->next || b->packed || b->unpackable)
      continue;
    int end = start + b->count - 1;
    if (front && end >= front - 1)
      break;
    bool near = false;
    for (const auto &k : keep)
      near = near || (start <= k.second && end >= k.first);
    if (near)
      continue;
    if (budget > 0 && tried >= budget)
      return 1;
    tried++;
    BeditorPackBlockAway(doc, b);
  }
  if (!front)
    doc->unpackedBlocks = 0;
  return 0;
}

void BeditorClearLineFlags(BeditorDoc *doc, unsigned char flags)
{
  for (BeditorLineBlock *b = doc->first; b; b = b->next)
    if (b->packed)
      b->clearedFlags |= flags;
    else
      for (int i = 0; i < b->count; i++)
        b->lines[i].flags &= (unsigned char)~flags;
}

int BeditorPackingDue(BeditorDoc *doc)
{
  return doc->unpackedBlocks >= PackDueBlocks && BeditorLineCount(doc) >= LeastPackedLines &&
         !BeditorColourFront(doc);
}

int BeditorPackedBlockCount(BeditorDoc *doc)
{
  int n = 0;
  for (BeditorLineBlock *b = doc->first; b; b = b->next)
    n += b->packed != nullptr;
  return n;
}

void XmBeditorRefreshLineIds(BeditorDoc *doc)
{
  unsigned id = 1;
  for (BeditorLineBlock *b = doc->first; b; b = b->next)
    for (int i = 0; i < b->count; i++)
      idsOf(b, true)[i] = id++ & 0xffffff;
}

int BeditorGetLineId(BeditorDoc *doc, BeditorLine *line)
{
  int i;
  BeditorLineBlock *b = blockOf(doc, line, &i, nullptr);
  return b->ids ? (int)b->ids[i] : 0;
}

void BeditorSetLineId(BeditorDoc *doc, BeditorLine *line, int id)
{
  int i;
  BeditorLineBlock *b = blockOf(doc, line, &i, nullptr);
  if (id || b->ids)
    idsOf(b, true)[i] = (unsigned)id & 0xffffff;
}

// Inserts the record; GetFreeLine below adds what follows the numbers.
static BeditorLine *insertRecord(BeditorDoc *doc, BeditorLine *after)
{
  BeditorFinishColouring(doc, nullptr); // the module learns of the line by its number
  if (!doc->first) {
    doc->first = BeditorTakeBlock();
    BeditorDropLineIndex(doc);
  }
  int newNumber = after ? BeditorLineNumber(doc, after) + 1 : 1;
  if (doc->firstDirty >= newNumber)
    doc->firstDirty++;
  BeditorLineIndex &x = lineIndex(doc);
  x.lines++;
  if (!after) {
    BeditorLineBlock *b = doc->first;
    if (b->count < b->capacity) {
      moveRecords(b, 1, 0, b->count);
      clearRecord(b, 0);
      b->count++;
      countsChanged(x, b);
      return &b->lines[0];
    }
    BeditorLineBlock *n = BeditorTakeBlock();
    n->next = b;
    b->prev = n;
    n->count = 1;
    doc->first = n;
    blockAdded(x, n, nullptr);
    return &n->lines[0];
  }
  int i;
  BeditorLineBlock *b = blockOf(doc, after, &i, nullptr);
  if (b->count < b->capacity) {
    moveRecords(b, i + 2, i + 1, b->count - i - 1);
    clearRecord(b, i + 1);
    b->count++;
    countsChanged(x, b);
    return &b->lines[i + 1];
  }
  BeditorLineBlock *n = BeditorTakeBlock();
  blockAdded(x, n, b); // also covers the records moved out of b
  n->prev = b;
  n->next = b->next;
  if (b->next)
    b->next->prev = n;
  b->next = n;
  if (i == b->capacity - 1) {
    n->count = 1;
    return &n->lines[0];
  }
  int moved = b->capacity - 1 - i;
  memcpy(&n->lines[0], &b->lines[i + 1], sizeof(BeditorLine) * (size_t)moved);
  if (b->extra) {
    BeditorExtraAt(n, 0, true);
    memcpy(&n->extra[0], &b->extra[i + 1], sizeof(BeditorLineExtra) * (size_t)moved);
  }
  if (b->ids)
    memcpy(idsOf(n, true), &b->ids[i + 1], sizeof(unsigned int) * (size_t)moved);
  n->count = (unsigned short)moved;
  for (int k = 0; k < moved; k++) {
    BeditorPutStateAt(n, k, BeditorStateAt(b, i + 1 + k));
    BeditorSetOwnIndentAt(n, k, BeditorOwnIndentAt(b, i + 1 + k));
  }
  for (int k = i + 1; k < b->capacity; k++)
    clearRecord(b, k);
  b->count = (unsigned short)(i + 2);
  countHidden(b);
  countHidden(n);
  // the moved texts get a pool of their own block
  size_t live = 0;
  for (int k = 0; k < n->count; k++)
    live += n->lines[k].text ? pieceOf(&n->lines[k]) : 0;
  repack(n, live, b);
  BeditorTidyBlock(b);
  return &b->lines[i + 1];
}

BeditorLine *GetFreeLine(BeditorDoc *doc, BeditorLine *after)
{
  int number = after ? BeditorLineNumber(doc, after) + 1 : 1;
  BeditorLine *l = insertRecord(doc, after);
  if (doc->collapsed) {
    BeditorShiftBlocks(doc, number, 1);
    l = GetLineByNumber(doc, number);
  }
  return l;
}

void BeditorReleaseLine(BeditorDoc *doc, BeditorLine *line)
{
  if (doc->collapsed) {
    int number = BeditorLineNumber(doc, line);
    BeditorShiftBlocks(doc, number, -1);
  }
  BeditorFinishColouring(doc, nullptr);
  int i;
  BeditorLineBlock *b = blockOf(doc, line, &i, nullptr);
  int number = BeditorLineNumber(doc, line);
  if (doc->firstDirty > number)
    doc->firstDirty--;
  BeditorLineIndex &x = lineIndex(doc);
  x.lines--;
  if (line->hidden && b->hidden > 0) {
    b->hidden--;
    x.hidden--;
  }
  countsChanged(x, b);
  dropOldIndent(b, i); // the store's own
  moveRecords(b, i, i + 1, b->count - i - 1);
  b->count--;
  clearRecord(b, b->count);
  if (b->count > 0)
    return;
  if (b == doc->first && !b->next)
    return; // the document's only, empty block stays
  blockRemoved(x, b);
  if (b == doc->first) {
    doc->first = b->next;
    doc->first->prev = nullptr;
    BeditorPlainBlock(doc, doc->first); // the first block is never packed: it is read directly
  } else {
    b->prev->next = b->next;
    if (b->next)
      b->next->prev = b->prev;
  }
  BeditorPoolBlock(b);
}

void BeditorCollapseLines(BeditorDoc *doc, BeditorLine *first, BeditorLine *last, int hide)
{
  int i;
  BeditorLineBlock *b = blockOf(doc, first, &i, nullptr);
  BeditorLineIndex &x = lineIndex(doc);
  for (;;) {
    countsChanged(x, b);
    for (; i < b->count; i++) {
      BeditorLine *l = &b->lines[i];
      BeditorLineExtra *e = BeditorExtraAt(b, i, hide != 0);
      if (hide) {
        if (e->collapse < 0xff && e->collapse++ == 0) {
          l->hidden = 1;
          b->hidden++;
          x.hidden++;
        }
      } else if (e && e->collapse > 0 && --e->collapse == 0) {
        l->hidden = 0;
        b->hidden--;
        x.hidden--;
      }
      if (l == last)
        return;
    }
    b = b->next ? BeditorPlainBlock(doc, b->next) : nullptr;
    i = 0;
    if (!b)
      return;
  }
}

int check_blocks(BeditorDoc *doc)
{
  int n = 0;
  for (BeditorLineBlock *b = doc->first; b; b = b->next)
    if (b->count == 1)
      n++;
  return n;
}

void BeditorMarkDirty(BeditorDoc *doc, BeditorLine *line)
{
  if (!line) {
    doc->firstDirty = 0;
    return;
  }
  int n = BeditorLineNumber(doc, line);
  if (doc->firstDirty == 0 || n < doc->firstDirty)
    doc->firstDirty = n;
}

void BeditorSetLineText(BeditorDoc *doc, BeditorLine *line, const char *text, size_t length)
{
  if (!text)
    length = 0;
  BeditorSegment segs[2] = {BeditorMakeSegment(0, 0), BeditorMakeSegment((int)length, 0)};
  BeditorSetLineContent(doc, line, segs, 2, text, length);
  line->flags |= BEDITOR_LINE_REDRAW | BEDITOR_LINE_RECOLOUR;
  if (doc->flags & BEDITOR_DOC_LOADED)
    line->flags |= BEDITOR_LINE_CHANGED;
}

void BeditorSetLineContent(BeditorDoc *doc, BeditorLine *line, const BeditorSegment *segments,
                           int count, const char *text, size_t length)
{
  if (BeditorColourFront(doc)) {
    // finishing the colouring repacks pools, where the new content may lie
    std::vector<BeditorSegment> s(segments, segments + (segments && count > 0 ? count : 0));
    std::vector<char> t(text, text + (text ? length : 0));
    BeditorFinishColouring(doc, nullptr);
    BeditorSetLineContent(doc, line, segments ? s.data() : nullptr, count, text ? t.data() : nullptr, length);
    return;
  }
  int index;
  BeditorLineBlock *b = blockOf(doc, line, &index, nullptr);
  BeditorSetPiece(b, line, segments, count, text, length);
  BeditorTidyBlock(b);
}

void BeditorSetLineSegments(BeditorDoc *doc, BeditorLine *line, const BeditorSegment *segments, int count)
{
  if (BeditorColourFront(doc)) {
    std::vector<BeditorSegment> s(segments, segments + (segments && count > 0 ? count : 0));
    BeditorFinishColouring(doc, nullptr);
    BeditorSetLineSegments(doc, line, segments ? s.data() : nullptr, count);
    return;
  }
  if (BeditorKeptSegments(count) == BeditorLineSegCount(line) && line->text) {
    BeditorCopySegments(BeditorLineSegments(line), segments, count);
    return;
  }
  int index;
  BeditorLineBlock *b = blockOf(doc, line, &index, nullptr);
  BeditorSetPiece(b, line, segments, count, line->text, line->length);
  BeditorTidySometimes(b);
}

void *BeditorGetLineState(BeditorDoc *doc, BeditorLine *line)
{
  int i;
  BeditorLineBlock *b = blockOf(doc, line, &i, nullptr);
  return BeditorStateAt(b, i);
}

void BeditorSetLineState(BeditorDoc *doc, BeditorLine *line, void *state)
{
  int i;
  BeditorLineBlock *b = blockOf(doc, line, &i, nullptr);
  BeditorPutStateAt(b, i, state);
}

int BeditorGetBookmark(BeditorDoc *doc, BeditorLine *line)
{
  BeditorLineExtra *e = extraOf(doc, line, false);
  return e ? e->bookmark : 0;
}

void BeditorSetBookmark(BeditorDoc *doc, BeditorLine *line, int bookmark)
{
  if (BeditorLineExtra *e = extraOf(doc, line, bookmark != 0))
    e->bookmark = (unsigned short)bookmark;
}

int BeditorGetCollapseDepth(BeditorDoc *doc, BeditorLine *line)
{
  BeditorLineExtra *e = extraOf(doc, line, false);
  return e ? e->collapse : 0;
}

int BeditorGetLineFlags2(BeditorDoc *doc, BeditorLine *line)
{
  BeditorLineExtra *e = extraOf(doc, line, false);
  return e ? e->flags2 : 0;
}

void BeditorSetLineFlags2(BeditorDoc *doc, BeditorLine *line, int flags2)
{
  if (BeditorLineExtra *e = extraOf(doc, line, flags2 != 0))
    e->flags2 = (unsigned char)flags2;
}

int BeditorGetLineFrame(BeditorDoc *doc, BeditorLine *line)
{
  BeditorLineExtra *e = extraOf(doc, line, false);
  return e ? e->frame : 0;
}

void BeditorSetLineFrame(BeditorDoc *doc, BeditorLine *line, int frame)
{
  if (BeditorLineExtra *e = extraOf(doc, line, frame != 0))
    e->frame = (unsigned char)(frame & 7);
}

BeditorLine *BeditorNewLine(BeditorDoc *doc, const char *text, BeditorLine *after)
{
  size_t len = 0;
  if (text) {
    const char *nl = strchr(text, '\n');
    len = nl ? (size_t)(nl - text) : strlen(text);
  }
  return BeditorNewLineBytes(doc, text, len, after);
}

BeditorLine *BeditorNewLineBytes(BeditorDoc *doc, const char *text, size_t length, BeditorLine *after)
{
  if (BeditorColourFront(doc)) {
    std::vector<char> t(text, text + (text ? length : 0));
    BeditorFinishColouring(doc, nullptr);
    return BeditorNewLineBytes(doc, text ? t.data() : nullptr, length, after);
  }
  BeditorLine *l = GetFreeLine(doc, after);
  BeditorSetLineText(doc, l, text, length);
  return l;
}

void BeditorFreeLine(BeditorDoc *doc, BeditorLine *line)
{
  if (doc->freeStateProc) {
    int number = BeditorLineNumber(doc, line);
    BeditorSwitchParserContext(doc, 0);
    void *state = BeditorGetLineState(doc, line);
    BeditorSetLineState(doc, line, nullptr);
    doc->freeStateProc(state, number);
    // The first line never has a state, so its removal would go unseen by
    // the module: the line that becomes first gives up its state instead,
    // which moves the function ranges and drops that state's references.
    BeditorLine *next = number == 1 ? NextLine(doc, line, nullptr) : nullptr;
    if (void *first = next ? BeditorGetLineState(doc, next) : nullptr) {
      BeditorSetLineState(doc, next, nullptr);
      doc->freeStateProc(first, 1);
    }
    BeditorSwitchParserContext(doc, 1);
    BeditorSwitchParserContext(doc, 2);
  }
  int index;
  BeditorLineBlock *b = blockOf(doc, line, &index, nullptr);
  BeditorFreeLineContents(doc, b, index);
  BeditorTidyBlock(b);
  BeditorReleaseLine(doc, line);
}

BeditorSegment *AllocateSegments(BeditorDoc *, BeditorSegment *segments, int count, int oldCount)
{
  BeditorSegment *s = (BeditorSegment *)realloc(segments, sizeof(BeditorSegment) * (size_t)(count > 0 ? count : 1));
  if (!s)
    abort();
  if (count > oldCount)
    memset(s + oldCount, 0, sizeof(BeditorSegment) * (size_t)(count - oldCount));
  return s;
}

void ShiftSegments(BeditorDoc *, BeditorSegment *segments, int by, int count)
{
  if (count > 0)
    memmove(segments + by, segments, sizeof(BeditorSegment) * (size_t)count);
}

void ReleaseSegments(BeditorDoc *, BeditorSegment *segments)
{
  free(segments);
}

char *BeditorGetString(BeditorDoc *, size_t size)
{
  char *s = (char *)malloc(size ? size : 1);
  if (!s)
    abort();
  return s;
}

char *BeditorDupString(BeditorDoc *doc, const char *text, size_t length)
{
  if (!text)
    return nullptr;
  size_t n = length;
  char *s = BeditorGetString(doc, n + 1);
  memcpy(s, text, n);
  s[n] = '\0';
  return s;
}

char *BeditorReallocString(BeditorDoc *doc, char *text, size_t size)
{
  if (BeditorLineBlock *b = poolOf(doc, text)) {
    char *s = BeditorGetString(doc, size);
    size_t n = (size_t)(b->textPool + b->poolSize - text); // what the pool holds from there
    memcpy(s, text, n < size ? n : size);
    return s;
  }
  char *s = (char *)realloc(text, size ? size : 1);
  if (!s)
    abort();
  return s;
}

void BeditorFreeString(BeditorDoc *doc, char *text)
{
  if (!poolOf(doc, text))
    free(text);
}

char *BeditorGetOldIndent(BeditorDoc *doc, BeditorLine *line)
{
  int i;
  BeditorLineBlock *b = blockOf(doc, line, &i, nullptr);
  if (BeditorOwnIndentAt(b, i))
    BeditorSaveOldIndentAt(b, i); // asked for: a copy of its own
  BeditorLineExtra *e = BeditorExtraAt(b, i, false);
  return e ? e->oldIndent : nullptr;
}

int BeditorHasOwnOldIndent(BeditorDoc *doc, BeditorLine *line)
{
  int i;
  BeditorLineBlock *b = blockOf(doc, line, &i, nullptr);
  return BeditorOwnIndentAt(b, i);
}

void *BeditorGetHideWord(BeditorDoc *doc, BeditorLine *line)
{
  BeditorLineExtra *e = extraOf(doc, line, false);
  return e ? e->hideWord : nullptr;
}

void BeditorSetHideWord(BeditorDoc *doc, BeditorLine *line, void *word)
{
  if (BeditorLineExtra *e = extraOf(doc, line, word != nullptr))
    e->hideWord = word;
}

void FreeDocHeaps(BeditorDoc *doc)
{
  BeditorLineBlock *b = doc->first;
  while (b) {
    BeditorLineBlock *next = b->next;
    for (int i = 0; i < b->count; i++)
      BeditorFreeLineContents(doc, b, i);
    BeditorPoolBlock(b);
    b = next;
  }
  doc->first = nullptr;
  doc->firstDirty = 0;
  doc->colourFront = 0;
  BeditorDropLineIndex(doc);
}

static size_t allocatedBytes;
static long reallocations, frees;

void *BeditorMalloc(void *, size_t size)
{
  allocatedBytes += size;
  void *p = malloc(size ? size : 1);
  if (!p)
    abort();
  return p;
}

void *BeditorCalloc(void *, size_t count, size_t size)
{
  allocatedBytes += count * size;
  void *p = calloc(count ? count : 1, size ? size : 1);
  if (!p)
    abort();
  return p;
}

void *BeditorRealloc(void *, void *p, size_t size)
{
  allocatedBytes += size;
  reallocations++;
  void *n = realloc(p, size ? size : 1);
  if (!n)
    abort();
  return n;
}

void BeditorFree(void *, void *p)
{
  if (p)
    frees++;
  free(p);
}

char *BeditorStrdup(void *context, const char *text)
{
  if (!text)
    return nullptr;
  size_t n = strlen(text) + 1;
  return (char *)memcpy(BeditorMalloc(context, n), text, n);
}

int PrintHeapStatistic(void)
{
  return 0;
}

BeditorDoc *XmBeditorCreateDoc(void)
{
  BeditorDoc *doc = (BeditorDoc *)calloc(1, sizeof(BeditorDoc));
  if (!doc)
    abort();
  doc->refCount = 1;
  doc->flags = BEDITOR_DOC_COLOUR_VALID | BEDITOR_DOC_COLOUR_DONE;
  return doc;
}

BeditorDoc *BeditorCreateDocForView(void *view)
{
  BeditorDoc *doc = XmBeditorCreateDoc();
  doc->views = (void **)malloc(sizeof(void *));
  if (!doc->views)
    abort();
  doc->views[0] = view;
  doc->viewCount = 1;
  BeditorEnsureLine(doc, view, "");
  return doc;
}

int XmBeditorDestroyDoc(BeditorDoc *doc)
{
  int n = --doc->refCount;
  if (n <= 0 && doc->viewCount == 0)
    freeDoc(doc);
  return n;
}

void BeditorEnsureLine(BeditorDoc *doc, void *view, const char *text)
{
  if (!doc->first || doc->first->count == 0)
    BeditorNewLine(doc, text, nullptr);
  if (view && viewAccess && viewAccess->setCursor)
    viewAccess->setCursor(view, 1, 0);
}

void BeditorAttachView(BeditorDoc *doc, void *view)
{
  for (int i = 0; i < doc->viewCount; i++)
    if (doc->views[i] == view)
      return;
  void **v = (void **)realloc(doc->views, sizeof(void *) * (size_t)(doc->viewCount + 1));
  if (!v)
    abort();
  doc->views = v;
  doc->views[doc->viewCount++] = view;
  doc->refCount++;
  BeditorEnsureLine(doc, view, "");
}

void BeditorDetachView(BeditorDoc *doc, void *view)
{
  int at = -1;
  for (int i = 0; i < doc->viewCount; i++)
    if (doc->views[i] == view)
      at = i;
  if (at < 0)
    return;
  memmove(&doc->views[at], &doc->views[at + 1], sizeof(void *) * (size_t)(doc->viewCount - at - 1));
  doc->viewCount--;
  doc->refCount--;
  if (doc->viewCount == 0 && doc->refCount <= 0)
    freeDoc(doc);
}

void *BeditorNextView(BeditorDoc *doc, void *view)
{
  if (doc->viewCount == 0)
    return nullptr;
  for (int i = 0; i < doc->viewCount; i++)
    if (doc->views[i] == view)
      return doc->views[(i + 1) % doc->viewCount];
  return doc->views[0];
}

void BeditorSetProcs(BeditorDoc *doc, ParserOutliningProc outlining,
                     ParserFreeStateProc freeState, ParserCompareStateProc compare,
                     ParserLineInfoProc lineInfo, ParserNavigateProc navigate,
                     ParserInitProc init, ParserSwitchProc switchParser, char *parameters)
{
  doc->outliningProc = outlining;
  doc->freeStateProc = freeState;
  doc->compareStateProc = compare;
  doc->lineInfoProc = lineInfo;
  doc->funcListNavigateProc = navigate;
  doc->initParserProc = init;
  doc->switchParserProc = switchParser;
  doc->parserParameters = parameters;
}

void BeditorSetLanguage(BeditorDoc *doc, const ParserDescription *d, char *parameters)
{
  XmBeditorFreeParserInfo(doc);
  if (doc->parserContext && doc->destroyParserProc)
    doc->destroyParserProc(doc->parserContext);
  doc->parserContext = nullptr;
  doc->moduleIndent = 0;
  doc->statePacking = BeditorStatePackingOf(d);
  if (!d) {
    BeditorSetProcs(doc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    doc->destroyParserProc = nullptr;
    return;
  }
  if (d->features && d->features->smartIndent)
    doc->moduleIndent |= BEDITOR_MODULE_SMART_INDENT;
  if (d->features && d->features->autoIndent)
    doc->moduleIndent |= BEDITOR_MODULE_AUTO_INDENT;
  BeditorSetProcs(doc, d->outliningProc, d->freeStateProc, d->compareStateProc,
                  d->lineInfoProc, d->funcListNavigateProc, d->initParserProc,
                  d->switchParserProc, parameters);
  doc->destroyParserProc = d->destroyParserProc;
  if (doc->initParserProc)
    doc->parserContext = doc->initParserProc(parameters);
}

void XmBeditorFreeParserInfo(BeditorDoc *doc)
{
  // states come from a module's runs: a document that never had one (a
  // file loaded before its language is set) has none to walk for
  if (doc->outliningProc || doc->freeStateProc)
    for (BeditorLineBlock *b = doc->first; b; b = b->next) {
      if (b->packedStates)
        dropPackedStates(b);
      for (int i = 0; i < b->count; i++) {
        void *state = BeditorPutStateAt(b, i, nullptr);
        if (state && doc->freeStateProc)
          doc->freeStateProc(state, 0);
      }
    }
  // Freed states keep their references on the function records; the heap
  // is started afresh so that the next full run does not find stale ones.
  if (doc->parserContext && doc->destroyParserProc && doc->initParserProc) {
    doc->destroyParserProc(doc->parserContext);
    doc->parserContext = doc->initParserProc(doc->parserParameters);
  }
  doc->flags &= (unsigned char)~(BEDITOR_DOC_COLOUR_VALID | BEDITOR_DOC_COLOUR_DONE);
}

// The document's list of collapsed blocks is the store's (the widget
// folds and draws them): lines inserted or removed move them, a block left
// with no lines goes.
void BeditorShiftBlocks(BeditorDoc *doc, int number, int delta)
{
  for (BeditorCollapsedBlock **p = (BeditorCollapsedBlock **)&doc->collapsed; *p;) {
    BeditorCollapsedBlock *b = *p;
    if (b->first > number || (delta > 0 && b->first == number))
      b->first += delta;
    if (b->last >= number)
      b->last += delta;
    if (b->last <= b->first) {
      *p = b->next;
      free(b);
    } else
      p = &b->next;
  }
}

void BeditorFreeBlocks(BeditorDoc *doc)
{
  while (BeditorCollapsedBlock *b = (BeditorCollapsedBlock *)doc->collapsed) {
    doc->collapsed = b->next;
    free(b);
  }
}

} // extern "C"
