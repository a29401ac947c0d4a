// Colouring driver: feeds the document's lines to the language module and
// stores the segments, states and levels it reports.
#include "widget/doc_private.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>


namespace {

// A full run gives every line of a block new segments: each line's new
// piece (its segments as the line keeps them, its text, NUL and padding)
// is written here as the line ends, end to end as in a pool, and at the
// block's last line the pieces become the block's pool at once, instead
// of each line getting a piece of its own and the block being repacked
// again and again.
struct BlockPieces {
  BeditorLineBlock *block = nullptr; // the block whose pieces are kept
  long textAt[BEDITOR_BLOCK_LINES];  // where a line's text starts in pieces, -1: none kept
  int count[BEDITOR_BLOCK_LINES];    // the segments a kept line keeps
  int kept = 0;                      // lines kept
  char *pieces = nullptr;            // malloc'd, freed by dropPieces
  size_t used = 0, room = 0;
};

struct BeditorColourContext {
  unsigned char done;
  unsigned char full;
  BeditorLine *emitLine;
  BeditorLine *readLine;
  int readOffset;
  int column;
  void *view;
  int segCount;
  BeditorLineBlock *emitHint, *readHint;
  unsigned char tooWide;
  BeditorDoc *doc;
  BeditorViewSettings vs;
  int linesEnded; // line ends received in this run
  BlockPieces *pending; // full runs: pieces not stored yet
  int emitNumber;   // number of the emit line
  int pauseAfter;   // full runs: stop once this line is coloured (0: never)
  unsigned char paused;
  // What BeditorEmitProc takes at once, kept by takeFast: a token ending at
  // or before fastLimit that continues a segment of class lastClass, or
  // opens one below segRoom in segs.
  int fastLimit;  // -1: every token goes to emitAny
  int lastClass;  // class of the line's last segment, -1 for none
  int segRoom;    // 0 with smart indentation (a new segment may re-indent)
  BeditorSegment *segs;
};

const unsigned char IndentMask = BEDITOR_LINE_RECOLOUR | BEDITOR_LINE_CHANGED |
                                 BEDITOR_LINE_INDENT_PENDING | BEDITOR_LINE_INDENTED;

bool colouringOn(const BeditorViewSettings &vs)
{
  return vs.contextOutlining || vs.smartIndent || vs.autoIndent || vs.incrementalIndent;
}

// The view's indentation settings, each kept only where the language module
// declares it: a module without smart indentation reports no levels worth
// indenting to.
void gateIndentation(BeditorDoc *doc, BeditorViewSettings *vs)
{
  if (!(doc->moduleIndent & BEDITOR_MODULE_SMART_INDENT))
    vs->smartIndent = vs->incrementalIndent = 0;
  if (!(doc->moduleIndent & BEDITOR_MODULE_AUTO_INDENT))
    vs->autoIndent = 0;
}

// Only text the user has typed is ever re-indented; colouring by itself
// never changes a line's text.
bool typed(const BeditorLine *l)
{
  return (l->flags & BEDITOR_LINE_TYPED) != 0;
}

// Keeps the first indentation of an unchanged line, for putting it back when
// indentation is switched off; only kept while indentation can change it.
void takeOldIndent(BeditorDoc *doc, BeditorLine *l, BeditorLineBlock **hint,
                   const BeditorViewSettings &vs)
{
  if ((l->flags & BEDITOR_LINE_CHANGED) || !(vs.smartIndent || vs.autoIndent))
    return;
  int i;
  BeditorLineBlock *b = BeditorBlockOf(doc, l, &i, hint);
  BeditorLineExtra *e = BeditorExtraAt(b, i, false);
  if ((!e || !e->oldIndent) && !BeditorOwnIndentAt(b, i))
    BeditorKeepOwnIndentAt(b, i);
}

// The state stored with a line, and a new one in its place (returning the
// old), for a walk that remembers its block.
void *stateOf(BeditorDoc *doc, BeditorLine *l, BeditorLineBlock **hint)
{
  int i;
  BeditorLineBlock *b = BeditorBlockOf(doc, l, &i, hint);
  return BeditorStateAt(b, i);
}

void *swapState(BeditorDoc *doc, BeditorLine *l, void *state, BeditorLineBlock **hint)
{
  int i;
  BeditorLineBlock *b = BeditorBlockOf(doc, l, &i, hint);
  return BeditorPutStateAt(b, i, state);
}

// Stores the pieces kept for a block: they become its pool when every
// line has one, else the block is packed with the segments of those kept.
void flushPieces(BlockPieces *p)
{
  BeditorLineBlock *b = p->block;
  if (!b)
    return;
  if (p->kept == b->count) {
    BeditorTakePieces(b, p->pieces, p->used, p->textAt);
  } else {
    // a run that began or stopped inside the block: the pieces' segments
    // are kept as a line keeps them, the lines not kept keep theirs
    int from[BEDITOR_BLOCK_LINES];
    for (int i = 0; i < b->count; i++)
      from[i] = p->textAt[i] < 0 ? -1 : (int)(p->textAt[i] >> 1) - (int)BeditorPieceSlots(p->count[i]);
    BeditorPackWithSegments(b, (const BeditorSegment *)(void *)p->pieces, from, p->count);
  }
  p->block = nullptr;
  p->used = 0;
  p->kept = 0;
}

// Stores what is kept and frees the room.
void dropPieces(BlockPieces *p)
{
  flushPieces(p);
  free(p->pieces);
  p->pieces = nullptr;
  p->room = 0;
}

__attribute__((noinline)) void growPieces(BlockPieces *p, size_t n)
{
  size_t room = p->room ? p->room : 4096;
  while (room < p->used + n)
    room *= 2;
  p->pieces = (char *)realloc(p->pieces, room);
  if (!p->pieces)
    abort();
  p->room = room;
}

// Keeps the new piece of the line at `index` of block b: `count` segments
// and its text; the block takes the pieces at its last line.
void keepPiece(BlockPieces *p, BeditorLineBlock *b, int index, const BeditorLine *line,
               const BeditorSegment *segs, int count)
{
  if (p->block != b || p->textAt[index] >= 0) {
    flushPieces(p);
    p->block = b;
    for (int i = 0; i < BEDITOR_BLOCK_LINES; i++)
      p->textAt[i] = -1;
  }
  int kept = BeditorKeptSegments(count);
  size_t len = line->text ? line->length : 0;
  size_t size = BeditorPieceSize(kept, len);
  if (p->used + size > (size_t)INT_MAX) {
    // no pool of that size: the line gets a piece of its own
    flushPieces(p);
    BeditorSetPiece(b, (BeditorLine *)line, segs, count, line->text, line->length);
    return;
  }
  if (p->used + size > p->room)
    growPieces(p, size);
  char *to = p->pieces + p->used;
  BeditorPutPieceSegments(to, segs, count);
  char *t = to + 2 * BeditorPieceSlots(kept);
  if (len)
    memcpy(t, line->text, len);
  BeditorEndPieceText(t, len);
  p->kept++;
  p->textAt[index] = t - p->pieces;
  p->count[index] = kept;
  p->used += size;
  if (index == b->count - 1)
    flushPieces(p);
}

// BeditorSetLineSegments for a walk that remembers its block; in a full run
// a block whose every line has new segments is packed again.  With
// `pending`, the new pieces are kept there for the block's pool (only
// lines that colouring never re-indents: other code reads a line's
// segments from the line itself).
void storeSegments(BeditorDoc *doc, BeditorLine *line, const BeditorSegment *segs, int count,
                   BeditorLineBlock **hint, bool full, BlockPieces *pending = nullptr)
{
  int index;
  BeditorLineBlock *b = BeditorBlockOf(doc, line, &index, hint);
  if (pending && !typed(line)) {
    keepPiece(pending, b, index, line, segs, count);
    return;
  }
  if (pending)
    flushPieces(pending); // a re-indentation may read the lines above
  if (BeditorLineSegCount(line) == BeditorKeptSegments(count) && line->text)
    BeditorCopySegments(BeditorLineSegments(line), segs, count);
  else
    BeditorSetPiece(b, line, segs, count, line->text, line->length);
  if (full && index == b->count - 1)
    BeditorPackBlock(b);
  else
    BeditorTidySometimes(b);
}

__attribute__((noinline)) void growBuffer(BeditorDoc *doc)
{
  int cap = doc->segCapacity ? doc->segCapacity * 2 : 128;
  doc->segBuffer = (BeditorSegment *)realloc(doc->segBuffer, sizeof(BeditorSegment) * (size_t)cap);
  if (!doc->segBuffer)
    abort();
  doc->segCapacity = cap;
}

void appendSegment(BeditorColourContext *c, int start, int cls)
{
  BeditorDoc *doc = c->doc;
  if (c->segCount >= doc->segCapacity)
    growBuffer(doc);
  doc->segBuffer[c->segCount++] = BeditorMakeSegment(start, cls);
}

// Hands the module the document's text: copies of up to `size` bytes, at
// most to the end of a line (its newline included), or with
// PARSER_READ_LINE the rest of the line in place (PARSER_READ_ASK is
// answered yes).
int BeditorReadProc(void *client, char *buffer, int size)
{
  BeditorColourContext *c = (BeditorColourContext *)client;
  BeditorLine *line = c->readLine;
  if (size == PARSER_READ_LINE) {
    if (c->done || !line)
      return 0;
    int rest = line->text ? (int)line->length - c->readOffset : 0;
    *(const char **)(void *)buffer = line->text ? line->text + c->readOffset : "";
    c->readLine = BeditorNextLineOf(c->doc, line, &c->readHint);
    c->readOffset = 0;
    return (rest < 0 ? 0 : rest) + 1;
  }
  if (size >= PARSER_READ_ASK_BYTES && !memcmp(buffer, PARSER_READ_ASK, PARSER_READ_ASK_BYTES))
    return PARSER_READ_IN_PLACE;
  if (c->done || !line || size <= 0)
    return 0;
  const char *text = line->text ? line->text : "";
  int rest = (line->text ? (int)line->length : 0) - c->readOffset;
  if (rest < 0)
    rest = 0;
  if (rest + 1 <= size) {
    memcpy(buffer, text + c->readOffset, (size_t)rest);
    buffer[rest] = '\n';
    c->readLine = BeditorNextLineOf(c->doc, c->readLine, &c->readHint);
    c->readOffset = 0;
    return rest + 1;
  }
  memcpy(buffer, text + c->readOffset, (size_t)size);
  c->readOffset += size;
  return size;
}

// The end of the emit line: its segments, state and level are stored and
// the next line becomes the emit line.
__attribute__((noinline)) void endEmitLine(BeditorColourContext *c, BeditorLine *line, int cls, int level)
{
  BeditorDoc *doc = c->doc;
  // end of the line: the end marker carries the class in force there
  appendSegment(c, c->tooWide ? 0 : c->column, cls);
  line->flags |= BEDITOR_LINE_REDRAW;
  c->linesEnded++;
  int first = BeditorSegmentClass(doc->segBuffer[0]) & 7; // as the line keeps it
  storeSegments(doc, line, doc->segBuffer, c->segCount, &c->emitHint, c->full, c->pending);
  c->segCount = 0;
  if (c->full)
    takeOldIndent(doc, line, &c->emitHint, c->vs);

  BeditorLine *next = nullptr;
  bool looked = false;
  BeditorLineBlock *h = c->emitHint; // next's block, once looked at
  if (!(line->flags & BEDITOR_LINE_RECOLOUR)) {
    next = BeditorNextLineOf(doc, line, &h);
    looked = true;
    if (!c->full && next && !(next->flags & BEDITOR_LINE_RECOLOUR) &&
        (BeditorSegmentClass(BeditorLineSegments(line)[0]) & 7) != TokenPreprocessor &&
        line->level == level && next->startClass == (unsigned)cls) {
      void *state = stateOf(doc, next, &h);
      if (state && (!doc->compareStateProc || doc->compareStateProc(state)))
        c->done = 1;
    }
  }
  if (typed(line) &&
      (c->vs.autoIndent ||
       (c->vs.smartIndent && (line->flags & IndentMask) == (BEDITOR_LINE_RECOLOUR | BEDITOR_LINE_CHANGED |
                                                            BEDITOR_LINE_INDENT_PENDING))) &&
      line->startClass != TokenComment && first != TokenComment && first != TokenModule) {
    BeditorIndentLine(doc, line, level, c->vs.expandLeadingTabs);
    line->flags |= BEDITOR_LINE_INDENTED;
    line->flags &= (unsigned char)~BEDITOR_LINE_INDENT_PENDING;
  }
  line->flags &= (unsigned char)~BEDITOR_LINE_TYPED;
  line->level = (unsigned short)(level < 0 ? 0 : level);
  if (!c->done) {
    if (!looked)
      next = BeditorNextLineOf(doc, line, &c->emitHint);
    else if (next)
      c->emitHint = h; // the hint goes on with next's block
  }
  line->flags &= (unsigned char)~BEDITOR_LINE_RECOLOUR;
  if (!c->done) {
    c->emitLine = next;
    c->emitNumber++;
    if (!next) {
      c->done = 1;
    } else {
      c->column = 0;
      c->readOffset = 0;
      next->startClass = (unsigned)cls;
    }
  }
  c->tooWide = 0;
}

// BeditorEmitProc, every case.
__attribute__((noinline)) void emitAny(BeditorColourContext *c, int length, int cls, int level)
{
  BeditorLine *line = c->emitLine;
  if (c->done || !line)
    return;
  cls &= 31;
  if (length <= 0) {
    endEmitLine(c, line, cls, level);
    return;
  }
  BeditorDoc *doc = c->doc;
  if (c->column + length > BEDITOR_SEGMENT_MAX_COLUMN - 1)
    c->tooWide = 1;
  if (c->tooWide) {
    if (c->segCount > 0)
      doc->segBuffer[c->segCount - 1] = BeditorMakeSegment(BeditorSegmentStart(doc->segBuffer[c->segCount - 1]), cls);
    else {
      appendSegment(c, c->column, cls);
      line->flags |= BEDITOR_LINE_REDRAW;
    }
    return;
  }
  if (c->segCount > 0 && BeditorSegmentClass(doc->segBuffer[c->segCount - 1]) == cls) {
    c->column += length;
    return;
  }
  appendSegment(c, c->column, cls);
  c->column += length;
  line->flags |= BEDITOR_LINE_REDRAW;
  if (c->vs.smartIndent && typed(line) &&
      (line->flags & IndentMask) == (BEDITOR_LINE_RECOLOUR | BEDITOR_LINE_CHANGED) &&
      level > 0 && level - 1 != line->level) {
    line->flags |= BEDITOR_LINE_INDENT_PENDING;
    line->flags &= (unsigned char)~BEDITOR_LINE_INDENTED;
  }
}

// Sets what BeditorEmitProc takes at once from the context's state (after
// anything but the fast path changed it).
void takeFast(BeditorColourContext *c)
{
  c->fastLimit = c->emitLine && !c->done && !c->tooWide ? BEDITOR_SEGMENT_MAX_COLUMN - 1 : -1;
  c->segs = c->doc->segBuffer;
  c->lastClass = c->segCount > 0 ? BeditorSegmentClass(c->segs[c->segCount - 1]) : -1;
  c->segRoom = c->vs.smartIndent ? 0 : c->doc->segCapacity;
}

// emitAny, and the fast path set again after it.
__attribute__((noinline)) void emitSlowly(BeditorColourContext *c, int length, int cls, int level)
{
  emitAny(c, length, cls, level);
  takeFast(c);
}

// A token of the line being coloured, or (length 0) the end of the line.
// Most tokens continue the segment before them or open one in the
// scratch buffer's room: they are taken here, the rest in emitAny.
void BeditorEmitProc(void *client, int length, int cls, int level)
{
  BeditorColourContext *c = (BeditorColourContext *)client;
  const int column = c->column;
  if (length <= 0 && c->fastLimit >= 0) { // the end of a line being coloured
    endEmitLine(c, c->emitLine, cls & 31, level);
    takeFast(c);
    return;
  }
  if (length > 0 && column + length <= c->fastLimit) {
    cls &= 31;
    if (cls == c->lastClass) {
      c->column = column + length;
      return;
    }
    const int n = c->segCount;
    if (n < c->segRoom) {
      c->segs[n] = BeditorMakeSegment(column, cls);
      c->segCount = n + 1;
      c->lastClass = cls;
      c->column = column + length;
      c->emitLine->flags |= BEDITOR_LINE_REDRAW;
      return;
    }
  }
  emitSlowly(c, length, cls, level);
}

void *BeditorLineProc(void *client, void *state, int *shift)
{
  BeditorColourContext *c = (BeditorColourContext *)client;
  if (shift && *shift == -1) { // the module shares a state: replace the line's
    if (!c->emitLine || c->done)
      return PARSER_LINE_STOP;
    *shift = 0;
    return swapState(c->doc, c->emitLine, state, &c->emitHint);
  }
  if (c->emitLine && !c->done && c->pauseAfter > 0 && c->emitNumber > c->pauseAfter) {
    // A long full run stops here and goes on later from the line before
    // (the one that has a state): the module takes it for an early stop.
    c->done = 1;
    c->paused = 1;
    takeFast(c);
    if (shift)
      *shift = 1;
    return PARSER_LINE_STOP;
  }
  if (!c->emitLine || c->done) {
    if (shift) // text follows when the run stopped early at a line
      *shift = c->emitLine && NextLine(c->doc, c->emitLine, &c->emitHint) ? 1 : 0;
    return PARSER_LINE_STOP;
  }
  if (shift)
    *shift = c->full ? 0 : 1;
  return swapState(c->doc, c->emitLine, state, &c->emitHint);
}

void plainColour(BeditorDoc *doc, BeditorLine *start, bool full, const BeditorViewSettings &vs)
{
  BeditorLineBlock *hint = nullptr;
  for (BeditorLine *l = start; l && (full || (l->flags & BEDITOR_LINE_RECOLOUR));
       l = NextLine(doc, l, &hint)) {
    l->flags |= BEDITOR_LINE_REDRAW;
    void *state = swapState(doc, l, nullptr, &hint);
    if (state && doc->freeStateProc)
      doc->freeStateProc(state, 0);
    int len = BeditorGetLineLength(l);
    BeditorSegment segs[2] = {BeditorMakeSegment(0, 0), BeditorMakeSegment(len, 0)};
    storeSegments(doc, l, segs, len > 0 ? 2 : 1, &hint, full);
    if (full)
      takeOldIndent(doc, l, &hint, vs);
    l->flags &= (unsigned char)~BEDITOR_LINE_RECOLOUR;
  }
}

void switchContext(BeditorDoc *doc, int mode)
{
  if (!doc->switchParserProc)
    return;
  if (mode == 2)
    doc->switchParserProc(2, nullptr);
  else if (doc->parserContext)
    doc->switchParserProc(mode, doc->parserContext);
}

// A full run that stopped after the lines a view needed goes on from its
// front (doc->colourFront, the first line not coloured yet) while the
// colouring state says valid but not done; clearing the valid flag (a
// new full run from the first line) drops it.
bool colourPending(const BeditorDoc *doc)
{
  return doc->colourFront > 1 && (doc->flags & BEDITOR_DOC_COLOUR_VALID);
}

// One run of the driver.  `pauseAfter` > 0 lets a full run (or the rest
// of a stopped one) stop once that line is coloured; `resumeOnly` runs
// only the rest of a stopped full run.  Returns the lines scanned.
int colourRun(BeditorDoc *doc, void *view, int pauseAfter, bool resumeOnly)
{
  BeditorColourContext c;
  memset(&c, 0, sizeof c);
  c.doc = doc;
  c.view = view;
  BeditorGetViewSettings(doc->viewCount > 0 ? doc->views[0] : view, &c.vs);
  if (view)
    BeditorGetViewSettings(view, &c.vs);
  gateIndentation(doc, &c.vs);
  const bool withModule = colouringOn(c.vs) && doc->outliningProc;
  bool resume = colourPending(doc);
  if (resume && !withModule) {
    // colouring was switched off meanwhile: a plain full run instead
    doc->flags &= (unsigned char)~(BEDITOR_DOC_COLOUR_VALID | BEDITOR_DOC_COLOUR_DONE);
    resume = false;
  }
  if (!resume)
    doc->colourFront = 0;
  if (resumeOnly && !resume)
    return 0;
  const unsigned char F = doc->flags;
  BeditorLine *start = nullptr;

  if (resume) {
    if (pauseAfter > 0 && pauseAfter < doc->colourFront)
      return 0; // coloured that far already
    start = GetLineByNumber(doc, doc->colourFront - 1);
    if (!start) {
      doc->colourFront = 0;
      return 0;
    }
    c.emitNumber = doc->colourFront - 1;
    c.full = 1;
  } else if ((F & BEDITOR_DOC_COLOUR_VALID) && (F & BEDITOR_DOC_COLOUR_DONE)) {
    return 0;
  } else if (F & BEDITOR_DOC_COLOUR_VALID) {
    pauseAfter = 0; // only full runs stop part way
    start = doc->firstDirty ? GetLineByNumber(doc, doc->firstDirty) : nullptr;
    if (!start) {
      BeditorLineBlock *h = nullptr;
      for (BeditorLine *l = doc->first && doc->first->count ? &doc->first->lines[0] : nullptr; l;
           l = NextLine(doc, l, &h))
        if (l->flags & BEDITOR_LINE_RECOLOUR) {
          start = l;
          break;
        }
    }
    if (!start) {
      doc->flags |= BEDITOR_DOC_COLOUR_DONE;
      return 0;
    }
    if (withModule) {
      start->flags |= BEDITOR_LINE_RECOLOUR;
      BeditorLine *p = PrevLine(doc, start, nullptr);
      if (p) {
        start = p;
        start->flags |= BEDITOR_LINE_RECOLOUR;
        while (!stateOf(doc, start, nullptr) && (p = PrevLine(doc, start, nullptr)) != nullptr) {
          start = p;
          start->flags |= BEDITOR_LINE_RECOLOUR;
        }
      }
      doc->firstDirty = BeditorLineNumber(doc, start);
    }
    start->flags |= BEDITOR_LINE_RECOLOUR;
    c.emitNumber = start ? BeditorLineNumber(doc, start) : 0;
    c.full = 0;
  } else {
    start = doc->first && doc->first->count ? &doc->first->lines[0] : nullptr;
    doc->firstDirty = 0;
    c.emitNumber = 1;
    c.full = 1;
  }
  if (!withModule)
    pauseAfter = 0;
  c.pauseAfter = pauseAfter;

  if (start && !withModule) {
    plainColour(doc, start, c.full, c.vs);
  } else if (start) {
    c.emitLine = c.readLine = start;
    if (!doc->segBuffer)
      growBuffer(doc);
    bool isFirst = start == &doc->first->lines[0];
    BlockPieces pending;
    if (c.full)
      c.pending = &pending;
    switchContext(doc, 0);
    while (!c.done && c.emitLine) {
      BeditorLine *before = c.emitLine;
      int linesBefore = c.linesEnded;
      int startClass = isFirst ? 0 : c.emitLine->startClass;
      void *state = isFirst ? nullptr : stateOf(doc, c.emitLine, &c.emitHint);
      c.readLine = c.emitLine;
      c.readOffset = 0;
      c.column = 0;
      c.segCount = 0;
      takeFast(&c);
      doc->outliningProc(BeditorReadProc, BeditorEmitProc, BeditorLineProc, &c, startClass, c.emitLine->level, state,
                         c.emitNumber);
      isFirst = false;
      if (c.emitLine == before && c.linesEnded == linesBefore)
        break; // the module made no progress
    }
    dropPieces(&pending);
    switchContext(doc, 1);
    switchContext(doc, 2);
    // the scratch buffer is made again by the next run: documents are many
    free(doc->segBuffer);
    doc->segBuffer = nullptr;
    doc->segCapacity = 0;
  }
  if (c.paused) {
    // valid up to the front, not done: the rest is coloured before any
    // change of the lines and before anything reads them (BeditorFinishColouring)
    doc->colourFront = c.emitNumber;
    doc->flags |= BEDITOR_DOC_COLOUR_VALID;
    doc->flags &= (unsigned char)~BEDITOR_DOC_COLOUR_DONE;
    if (!resume)
      doc->firstDirty = 0;
    return c.linesEnded;
  }
  if (resume) {
    // the stopped run is complete; the done flag stays clear, so that the
    // next run still looks for lines changed meanwhile
    doc->colourFront = 0;
    return c.linesEnded;
  }
  if (c.full)
    doc->flags |= BEDITOR_DOC_COLOUR_VALID | BEDITOR_DOC_COLOUR_DONE;
  else
    doc->flags |= BEDITOR_DOC_COLOUR_DONE;
  doc->firstDirty = 0;
  return c.linesEnded;
}

} // namespace

extern "C" {

void BeditorSwitchParserContext(BeditorDoc *doc, int mode)
{
  if (mode == 0)
    BeditorFinishColouring(doc, nullptr); // whoever asks the module sees every line
  switchContext(doc, mode);
}

int BeditorColourDocument(BeditorDoc *doc, void *view)
{
  int scanned = colourRun(doc, view, 0, true);
  return scanned + colourRun(doc, view, 0, false);
}

int BeditorColourDocumentUpTo(BeditorDoc *doc, void *view, int last)
{
  if (last < 1)
    last = 1;
  if (!colourPending(doc) && (doc->flags & BEDITOR_DOC_COLOUR_VALID))
    return BeditorColourDocument(doc, view); // no full run due
  return colourRun(doc, view, last, false);
}

int BeditorColourSlice(BeditorDoc *doc, void *view, int lines)
{
  if (!colourPending(doc))
    return 0;
  int from = doc->colourFront;
  colourRun(doc, view, from - 1 + (lines > 0 ? lines : 1), true);
  // As after a whole run and the first page: the marks of lines that no
  // view shows yet are cleared.
  BeditorLineBlock *h = nullptr;
  int n = from;
  int to = colourPending(doc) ? doc->colourFront : BeditorLineCount(doc) + 1;
  for (BeditorLine *l = GetLineByNumber(doc, from); l && n < to; l = NextLine(doc, l, &h), n++)
    l->flags &= (unsigned char)~(BEDITOR_LINE_REDRAW | BEDITOR_LINE_REDRAW_REST | BEDITOR_LINE_RECOLOUR);
  return colourPending(doc) ? 1 : 0;
}

void BeditorFinishColouring(BeditorDoc *doc, void *view)
{
  if (colourPending(doc))
    colourRun(doc, view, 0, true);
}

void BeditorEnsureColoured(BeditorDoc *doc, void *view, int number)
{
  if (colourPending(doc) && number >= doc->colourFront)
    colourRun(doc, view, number + 1000, true); // the lines after are usually next
}

int BeditorColourFront(BeditorDoc *doc)
{
  return colourPending(doc) ? doc->colourFront : 0;
}

void BeditorRestartColouring(BeditorDoc *doc)
{
  doc->flags &= (unsigned char)~(BEDITOR_DOC_COLOUR_VALID | BEDITOR_DOC_COLOUR_DONE);
  doc->colourFront = 0;
}

void *_XmBeditorGetParserState(void *client)
{
  BeditorColourContext *c = (BeditorColourContext *)client;
  return c && !c->done && c->emitLine ? stateOf(c->doc, c->emitLine, &c->emitHint) : nullptr;
}

int BeditorParseDoc(BeditorDoc *doc, void *view)
{
  BeditorRestartColouring(doc);
  return BeditorColourDocument(doc, view);
}

} // extern "C"
