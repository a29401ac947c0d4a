// Store internals shared by the widget's own sources (not exported).
#ifndef LIBBREV_WIDGET_DOC_PRIVATE_H
#define LIBBREV_WIDGET_DOC_PRIVATE_H

#include "widget/beditor_doc.h"

// A cleared block from the process-wide pool, else a new one.
BeditorLineBlock *BeditorTakeBlock();
// Puts an emptied block on the pool.
void BeditorPoolBlock(BeditorLineBlock *b);

// Old indentation that was made and is empty: shared, never freed.
extern char BeditorEmptyIndent[1];
// Frees a line's text, segments and old indentation, and its state through
// the document's freeStateProc (line 0); the pointers are cleared.
void BeditorFreeLineContents(BeditorDoc *doc, BeditorLine *l);
// A view's cursor (1-based line, 0-based column); 0 when it has none.
int BeditorGetViewCursor(void *view, int *line, int *column);
void BeditorSetViewCursor(void *view, int line, int column);

#endif
