// Store internals shared by the widget's own sources (not exported).
#ifndef LIBBREV_WIDGET_DOC_PRIVATE_H
#define LIBBREV_WIDGET_DOC_PRIVATE_H

#include "widget/beditor_doc.h"

// A cleared block from the process-wide pool, else a new one.
BeditorLineBlock *BeditorTakeBlock();
// Puts an emptied block on the pool; its text pool and extra array are freed.
void BeditorPoolBlock(BeditorLineBlock *b);

// The block holding `line` and its index there; aborts for a foreign line.
BeditorLineBlock *BeditorBlockOf(BeditorDoc *doc, const BeditorLine *line, int *index,
                                 BeditorLineBlock **hint);
// Whether `text` lies in the block's text pool.
inline bool BeditorPooledText(const BeditorLineBlock *b, const char *text)
{
  return b->textPool && text >= b->textPool && text < b->textPool + b->poolSize;
}
// The extra fields of a line (block and index known), made zeroed when
// `make` is set and the block has none yet; else NULL when it has none.
BeditorLineExtra *BeditorExtraAt(BeditorLineBlock *b, int index, bool make);
// Repacks the block's texts into a new pool of their exact size once loose
// (malloc'd) texts or dead pool bytes have grown; text pointers of the
// block's lines change then.
void BeditorTidyBlock(BeditorLineBlock *b);

// Old indentation that was made and is empty: shared, never freed.
extern char BeditorEmptyIndent[1];
// BeditorSaveOldIndent for the line at `index` of block b.
void BeditorSaveOldIndentAt(BeditorLineBlock *b, int index);
// Frees a line's text, segments and old indentation, and its state through
// the document's freeStateProc (line 0); the pointers are cleared.
void BeditorFreeLineContents(BeditorDoc *doc, BeditorLineBlock *b, int index);
// A view's cursor (1-based line, 0-based column); 0 when it has none.
int BeditorGetViewCursor(void *view, int *line, int *column);
void BeditorSetViewCursor(void *view, int line, int column);

#endif
