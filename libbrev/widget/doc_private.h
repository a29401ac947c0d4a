// Store internals shared by the widget's own sources (not exported).
#ifndef LIBBREV_WIDGET_DOC_PRIVATE_H
#define LIBBREV_WIDGET_DOC_PRIVATE_H

#include "widget/beditor_doc.h"

#include <string.h>

#include <functional>
#include <vector>

// Calls sink for each line's text (line given) and each line end (line
// NULL) as the document is written: line ends as loaded, hole and spread
// lines left out.  Stops at the first non-zero result and returns it.
// Packed blocks stay packed and the line given is a copy of the record,
// unless `storeLines` asks for the store's own lines (the sink then asks
// the store about them): their blocks are unpacked.
int BeditorWalkText(BeditorDoc *doc, const std::function<int(BeditorLine *, const char *, size_t)> &sink,
                    bool storeLines = false);

// Bytes of a block's header and records (none while packed).
inline size_t BeditorBlockBytes(const BeditorLineBlock *b)
{
  return sizeof(BeditorLineBlock) + (b->lines ? sizeof(BeditorLine) * b->capacity : 0);
}
// Zeroed records for a block of `capacity` lines; those of a full block
// come from slabs of their own (doc_records.cc).
BeditorLine *BeditorNewRecords(int capacity);
// Gives back records BeditorNewRecords made for `capacity` lines (NULL: none).
void BeditorDropRecords(BeditorLine *records, int capacity);
// The store is about to take some `bytes` more of the heap: the pages the
// heap holds already but nobody touched yet, up to that many, are made in
// one step (a fault for each page as it is first written costs more).
// The heap's memory in use does not grow by it.  Once large texts were
// loaded (BeditorExpectLargeText) and the system has huge pages, what the
// heap grew by is marked for them instead and nothing is made ahead.
void BeditorWarmHeap(size_t bytes);
// A text of `bytes` is about to be loaded: once the process has loaded
// BeditorLargeTextBytes in all, the heap is made to grow in huge pages for
// the rest of the process, in steps of twice the largest text being loaded
// (see doc_records.cc); less changes nothing.
void BeditorExpectLargeText(size_t bytes);
// A document that held text was freed: the heap no longer grows (and
// keeps free at its end) as much as for the large text loaded last.
void BeditorLargeTextGone();
// Whether the heap grows in huge pages (that much text was loaded).
bool BeditorLargeTextHeap();
const size_t BeditorHugePage = (size_t)2 << 20;
const size_t BeditorLargeTextBytes = (size_t)4 << 20;
// A cleared full block from the process-wide pool, else a new one.
BeditorLineBlock *BeditorTakeBlock();
// Puts an emptied block on the pool (a cut one is freed); its text pool
// and side arrays are freed.
void BeditorPoolBlock(BeditorLineBlock *b);
// Cuts the block's records to those it holds (the block stays where it
// is).  Returns the block.
BeditorLineBlock *BeditorFitBlock(BeditorDoc *doc, BeditorLineBlock *b);

// Forgets the line index after the blocks were changed behind the store's
// back (loading); the next look-up rebuilds it.
void BeditorDropLineIndex(BeditorDoc *doc);

// Lines kept unpacked on either side of the lines a view shows and of each
// view's cursor (BeditorPackFarBlocks); a loaded text is packed as it comes
// from this line on (BeditorDoc.packAway).
const int BeditorPackMargin = 2000;
// The compact form of `count` records whose pieces fill `pool` of
// `poolSize` bytes end to end, in the order of the records, in `out`;
// false, with `out` undefined, when the pieces lie otherwise.
bool BeditorRecordsForm(const BeditorLine *lines, int count, const char *pool, size_t poolSize,
                        std::vector<unsigned char> *out);
// A malloc'd deflated copy of a pool of `size` bytes followed by
// `recordBytes` of its records' compact form (the deflated length and
// recordBytes in the first eight bytes), NULL where packing is not worth it.
unsigned char *BeditorDeflatePool(const char *pool, size_t size, const unsigned char *records,
                                  size_t recordBytes);
// Packs a block of doc (packing its pieces together first): its pool and
// records are deflated and their memory given back, and where the
// document's module packs states, its lines' states go to the module's
// bytes; false when it stays.
bool BeditorPackBlockAway(BeditorDoc *doc, BeditorLineBlock *b);
// Inflates a packed block's pool into `pool` and its records into `lines`,
// their texts pointing into `pool` (the block stays packed).
void BeditorInflateBlock(const BeditorLineBlock *b, std::vector<char> *pool, std::vector<BeditorLine> *lines);
// Inflates a packed block of doc: its pool and records are its own again,
// and the module makes its states again.
void BeditorUnpackBlock(BeditorDoc *doc, BeditorLineBlock *b);
// The block, unpacked first when it is packed.
inline BeditorLineBlock *BeditorPlainBlock(BeditorDoc *doc, BeditorLineBlock *b)
{
  if (b->packed)
    BeditorUnpackBlock(doc, b);
  return b;
}

// The packing of line states of a description's module, NULL for none.
inline const ServiceStatePackingRec *BeditorStatePackingOf(const ParserDescription *d)
{
  return (const ServiceStatePackingRec *)FindParserService(d, ServiceStatePacking);
}

// The block holding `line` and its index there; aborts for a foreign line.
BeditorLineBlock *BeditorFindBlock(BeditorDoc *doc, const BeditorLine *line, int *index,
                                   BeditorLineBlock **hint);
// The same, at once when `hint` holds the line (a walk over the lines).
inline BeditorLineBlock *BeditorBlockOf(BeditorDoc *doc, const BeditorLine *line, int *index,
                                        BeditorLineBlock **hint)
{
  BeditorLineBlock *b = hint ? *hint : nullptr;
  if (b && b->lines && line >= b->lines && line < b->lines + b->count) {
    *index = (int)(line - b->lines);
    return BeditorPlainBlock(doc, b);
  }
  return BeditorFindBlock(doc, line, index, hint);
}
// NextLine for a walk over the lines: at once when `hint` holds the line
// and the one after it.
inline BeditorLine *BeditorNextLineOf(BeditorDoc *doc, BeditorLine *line, BeditorLineBlock **hint)
{
  BeditorLineBlock *b = *hint;
  if (b && b->lines && line >= b->lines && line + 1 < b->lines + b->count)
    return line + 1;
  return NextLine(doc, line, hint);
}
// The language state of the line at `index` of block b, NULL for none.
inline void *BeditorStateAt(const BeditorLineBlock *b, int index)
{
  unsigned at = b->stateAt[index];
  return at ? b->states[at - 1] : nullptr;
}
// Stores `state` with the line at `index` of block b; returns the state it
// held (the caller frees that, if it is to go).
void *BeditorPutStateAnyAt(BeditorLineBlock *b, int index, void *state);
// The same, at once for a line without a state that takes the state of
// the line above (most lines of a full colouring).
inline void *BeditorPutStateAt(BeditorLineBlock *b, int index, void *state)
{
  unsigned above;
  if (!b->stateAt[index] && state && index > 0 && (above = b->stateAt[index - 1]) &&
      b->states[above - 1] == state) {
    if (above == b->stateCount)
      b->stateOwner = 0; // held by another line as well now
    b->stateAt[index] = (unsigned char)above;
    return nullptr;
  }
  return BeditorPutStateAnyAt(b, index, state);
}
// Cuts the block's table of states to the states its lines hold.
void BeditorFitStates(BeditorLineBlock *b);
// Frees the block's text pool, packed data and side arrays (its lines'
// pieces outside the pool and their states are the caller's) and clears the
// lines' states; a packed block gets zeroed records again.
void BeditorFreeBlockSides(BeditorLineBlock *b);
// Whether `text` lies in the block's text pool.
inline bool BeditorPooledText(const BeditorLineBlock *b, const char *text)
{
  return b->textPool && text >= b->textPool && text < b->textPool + b->poolSize;
}
// The extra fields of a line (block and index known), made zeroed when
// `make` is set and the block has none yet; else NULL when it has none.
BeditorLineExtra *BeditorExtraAt(BeditorLineBlock *b, int index, bool make);
// A line's piece: its segments (or, without any, a zero word), then its
// text and a NUL, padded to an even size (pieces follow each other in a
// pool, segments 2-aligned).  The end marker's start holds the count.
inline size_t BeditorPieceSlots(int segCount)
{
  return segCount > 0 ? (size_t)segCount : 1;
}
inline size_t BeditorPieceSize(int segCount, size_t length)
{
  return (2 * BeditorPieceSlots(segCount) + length + 2) & ~(size_t)1;
}
inline char *BeditorPieceStart(const BeditorLine *l)
{
  return l->text - 2 * BeditorPieceSlots(BeditorLineSegCount(l));
}
// The number of segments a line keeps of `count` given.
inline int BeditorKeptSegments(int count)
{
  return count < 0 ? 0 : count > BEDITOR_LINE_MAX_SEGMENTS ? BEDITOR_LINE_MAX_SEGMENTS : count;
}
// Copies `count` segments to `to` (which may overlap `from`) as a line
// keeps them: at most BEDITOR_LINE_MAX_SEGMENTS, the end marker last and
// holding their count.
inline void BeditorCopySegments(BeditorSegment *to, const BeditorSegment *from, int count)
{
  int kept = BeditorKeptSegments(count);
  if (kept == 0)
    return;
  BeditorSegment end = from[count - 1];
  memmove(to, from, 2 * (size_t)(kept - 1));
  to[kept - 1] = (BeditorSegment)((end & 0xf800) | (kept & 0x7ff));
}
// Writes the segments of a new piece at `to` (apart from `segs`): `count`
// segments as a line keeps them (BeditorCopySegments), or the zero word of
// a piece without any.
inline void BeditorPutPieceSegments(char *to, const BeditorSegment *segs, int count)
{
  BeditorSegment *out = (BeditorSegment *)(void *)to;
  int kept = BeditorKeptSegments(count);
  if (kept == 0) {
    out[0] = 0;
    return;
  }
  BeditorSegment end = (BeditorSegment)((segs[count - 1] & 0xf800) | (kept & 0x7ff));
  memcpy(out, segs, 2 * (size_t)kept);
  out[kept - 1] = end;
}
// Ends a piece's text of `length` bytes at t: its NUL, and for an even
// length the padding byte.
inline void BeditorEndPieceText(char *t, size_t length)
{
  t[length] = '\0';
  if ((length & 1) == 0)
    t[length + 1] = '\0';
}
// Gives the line of block b a new malloc'd piece of `count` segments and
// `length` bytes of text (either may lie in its old piece); the old piece
// is freed unless pooled.  Segments NULL: `count` zeroed ones.
void BeditorSetPiece(BeditorLineBlock *b, BeditorLine *l, const BeditorSegment *segs, int count,
                     const char *text, size_t length);
// Frees a line's piece unless pooled; text and segment count are cleared.
void BeditorFreePiece(BeditorLineBlock *b, BeditorLine *l);
// Repacks the block's pieces into a new pool of their exact size once
// loose (malloc'd) pieces or dead pool bytes have grown; text pointers of
// the block's lines change then.
void BeditorTidyBlock(BeditorLineBlock *b);
// The same, but looks only after enough pieces were made outside the pool.
void BeditorTidySometimes(BeditorLineBlock *b);
// Repacks the block whenever any piece lies outside its pool or the pool
// holds dead bytes (after a full colouring, when every line changed).
void BeditorPackBlock(BeditorLineBlock *b);

// Gives lines of block b new segments and packs the block into one new
// pool of its exact size: line i takes count[i] segments from segs +
// from[i] where from[i] >= 0 and keeps its piece where from[i] < 0 (b->count
// entries each).  Text pointers of the block's lines change.  `segs` lie
// outside the block's pieces.
void BeditorPackWithSegments(BeditorLineBlock *b, const BeditorSegment *segs, const int *from,
                             const int *count);

// Gives every line of block b a new piece from `pieces`, `size` bytes
// that hold the pieces end to end in the order of the lines (outside the
// block), line i's text at pieces + textAt[i]: the block's pool becomes a
// copy of them (its texts' pointers change) and its old pieces are freed.
void BeditorTakePieces(BeditorLineBlock *b, const char *pieces, size_t size, const long *textAt);

// Old indentation that was made and is empty: shared, never freed.
extern char BeditorEmptyIndent[1];
// Whether the old indentation of the line at `index` of block b is its own
// leading blanks: an unchanged line's first indentation is kept in its
// text until the text changes (BeditorSetPiece copies it then).
inline bool BeditorOwnIndentAt(const BeditorLineBlock *b, int index)
{
  return (b->ownIndent[index >> 3] >> (index & 7)) & 1;
}
inline void BeditorSetOwnIndentAt(BeditorLineBlock *b, int index, bool own)
{
  unsigned char bit = (unsigned char)(1u << (index & 7));
  if (own)
    b->ownIndent[index >> 3] |= bit;
  else
    b->ownIndent[index >> 3] &= (unsigned char)~bit;
}
// Notes that the old indentation of the line at `index` of block b is its
// own leading blanks (nothing is copied while its text stays).
void BeditorKeepOwnIndentAt(BeditorLineBlock *b, int index);
// BeditorSaveOldIndent for the line at `index` of block b.
void BeditorSaveOldIndentAt(BeditorLineBlock *b, int index);

// What the leading white space of a text's lines shows of its indentation,
// gathered line by line as the text loads.
struct BeditorIndentSurvey {
  int previous;       // column of the last line with text
  int steps[17];      // changes of column from one line with text to the next, by size
  int tabLines;       // indented lines with a tab in their indentation
  int wideBlankLines; // lines indented a tab stop or more by blanks alone
};
// Adds one line (its text without the line end) to the survey.
void BeditorSurveyIndent(BeditorIndentSurvey *s, const char *text, size_t length);
// Sets the document's indentStep and indentTabs from the survey (a step of
// 0 where the text shows none).
void BeditorSetIndentStyle(BeditorDoc *doc, const BeditorIndentSurvey *s);
// Frees a line's text, segments and old indentation, and its state through
// the document's freeStateProc (line 0); the pointers are cleared.
void BeditorFreeLineContents(BeditorDoc *doc, BeditorLineBlock *b, int index);
// A view's cursor (1-based line, 0-based column); 0 when it has none.
int BeditorGetViewCursor(void *view, int *line, int *column);
void BeditorSetViewCursor(void *view, int line, int column);

#endif
