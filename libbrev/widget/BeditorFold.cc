// XmBeditor collapsed blocks: labelled ranges of lines that fold away to
// their first line, kept by the document in order of their first line.
#include "widget/BeditorP.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Keeps a document's folds in one linked list, sorted by first line and shared by the document's
// views. BeditorSetBlockCollapsed does the folding: it hides or shows the lines below the first
// one and records the result in that line's blockState, 0 for no block, 1 for collapsed, 2 for
// open. The entry points that take a widget check it, find or define blocks, change their state,
// and then redraw all views, since hidden lines belong to the document. Lines are looked up again
// by number after a fold instead of being held across it.
XmBeditorWidget W(Widget w) { return (XmBeditorWidget)w; }
XmBeditorPart &P(Widget w) { return W(w)->beditor; }

// Returns the list head by reference, so that inserting and unlinking can rewrite it like any
// other next link.
BeditorCollapsedBlock *&blocksOf(BeditorDoc *doc) { return *(BeditorCollapsedBlock **)&doc->collapsed; }

// Matches the first line only: for a block 5..9, asking for 7 gives null. BeditorDefineBlock
// relies on this to keep one block per first line.
BeditorCollapsedBlock *blockAt(BeditorDoc *doc, int first)
{
  for (BeditorCollapsedBlock *b = blocksOf(doc); b; b = b->next)
    if (b->first == first)
      return b;
  return nullptr;
}

// Frees the block, so callers must be done with its fields, the line number included.
void unlinkBlock(BeditorDoc *doc, BeditorCollapsedBlock *gone)
{
  for (BeditorCollapsedBlock **p = &blocksOf(doc); *p; p = &(*p)->next)
    if (*p == gone) {
      *p = gone->next;
      free(gone);
      return;
    }
}

void redrawViews(BeditorDoc *doc)
{
  for (int i = 0; i < doc->viewCount; i++)
    DrawDocument((Widget)doc->views[i]);
}

// After the last block went: one-line margins go back to 0.
void dropMargins(BeditorDoc *doc)
{
  if (!blocksOf(doc))
    BeditorCollapseMargins(doc, 0);
}

bool isBeditor(Widget w) { return _XmBeditorWhole(w); }

} // namespace

extern "C" {

// Needs at least two lines, numbered from 1: 5..5 is refused, 5..6 accepted. A block that already
// starts at this line is changed in place and keeps its collapsed flag; no line is hidden or shown
// here.
BeditorCollapsedBlock *BeditorDefineBlock(BeditorDoc *doc, int first, int last, const char *label)
{
  if (last <= first || first < 1)
    return nullptr;
  BeditorCollapsedBlock *b = blockAt(doc, first);
  if (!b) {
    b = (BeditorCollapsedBlock *)calloc(1, sizeof *b);
    BeditorCollapsedBlock **p = &blocksOf(doc);
    // Stops at the first link whose block starts later: with blocks at 3 and 9, a new 5 goes in
    // before 9.
    while (*p && (*p)->first < first)
      p = &(*p)->next;
    b->next = *p;
    *p = b;
    b->first = first;
  }
  b->last = last;
  memset(b->label, 0, sizeof b->label);
  if (label)
    strncpy(b->label, label, sizeof b->label - 1);
  // Only an unmarked line becomes an open head. A head that is already collapsed keeps state 1,
  // because its lines are still hidden.
  if (BeditorLine *head = GetLineByNumber(doc, first))
    if (head->blockState == 0)
      head->blockState = 2;
  return b;
}

// Expands the label: "%f to %t" on block 3..9 gives "3 to 9", and "%%" gives "%". The caller owns
// the strdup'd result and releases it with free.
char *BeditorBlockLabel(BeditorDoc *doc, const BeditorCollapsedBlock *block, BeditorLine *line)
{
  std::string out;
  for (const char *p = block->label; *p; p++) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    char c = *++p;
    // A lone % at the end is dropped; leaving here also keeps the loop's p++ from stepping past
    // the terminator.
    if (!c)
      break;
    if (c == 'f')
      out += std::to_string(block->first);
    else if (c == 't')
      out += std::to_string(block->last);
    else if (c == 'i') {
      if (doc->lineInfoProc && line) {
        BeditorSwitchParserContext(doc, 0);
        int start = 0, end = 0, type = 0;
        if (const char *info = doc->lineInfoProc(BeditorGetLineState(doc, line), &start, &end, &type))
          out += info;
      }
    } else
      out += c;
  }
  return strdup(out.c_str());
}

void BeditorSetBlockCollapsed(BeditorDoc *doc, BeditorCollapsedBlock *block, int collapse)
{
  if (collapse && (doc->flags & BEDITOR_DOC_SELECTION)) {
    const BeditorSelection &s = doc->selection[0];
    // Either range may start inside the other. Block 5..9 with selection 8..12 fails the first
    // test but passes the second, as 8 lies in 5..9.
    bool overlaps = (block->first >= s.startLine && block->first <= s.endLine) ||
                    (s.startLine >= block->first && s.startLine <= block->last);
    if (overlaps) {
      BeditorMarkSelection(doc);
      doc->flags &= (unsigned char)~(BEDITOR_DOC_SELECTION | BEDITOR_DOC_BLOCK_SELECTION);
    }
  }
  BeditorLine *head = GetLineByNumber(doc, block->first);
  int last = block->last;
  // Only the local copy is clipped: block 5..20 in a 12-line document folds 6..12 and keeps its
  // stored end.
  if (last > BeditorLineCount(doc))
    last = BeditorLineCount(doc);
  if (!head || last <= block->first)
    return;
  block->collapsed = collapse ? 1 : 0;
  int mark = collapse ? 1 : 2;
  // Stops when the line already shows the wanted state, so the same range isn't collapsed or
  // opened twice.
  if (head->blockState == mark)
    return;
  head->blockState = (unsigned char)mark;
  head->flags |= BEDITOR_LINE_REDRAW;
  BeditorCollapseLines(doc, GetLineByNumber(doc, block->first + 1), GetLineByNumber(doc, last), collapse);
  if (collapse)
    BeditorCollapseMargins(doc, 1);
}

// Widens only margins narrower than a line, and resets only those exactly one line wide. With a
// line height of 16, a margin of 0 becomes 16 and later 0 again, while one of 20 stays. Unchanged
// views aren't redrawn.
void BeditorCollapseMargins(BeditorDoc *doc, int on)
{
  for (int i = 0; i < doc->viewCount; i++) {
    Widget v = (Widget)doc->views[i];
    XmBeditorPart &b = P(v);
    if (on && b.leftSpace < b.lineHeight)
      b.leftSpace = (Dimension)b.lineHeight;
    else if (!on && b.leftSpace == b.lineHeight)
      b.leftSpace = 0;
    else
      continue;
    BeditorSetCursorOffset(v, b.cursorColumn);
    _XmBeditorMoveGrid(v); // the tab stops start at the text
    DrawDocument(v);
  }
}

void BeditorExpandBlockAt(BeditorDoc *doc, BeditorLine *line)
{
  int n = BeditorLineNumber(doc, line);
  if (BeditorCollapsedBlock *b = blockAt(doc, n))
    BeditorSetBlockCollapsed(doc, b, 0);
  if (BeditorLine *l = GetLineByNumber(doc, n))
    l->flags |= BEDITOR_LINE_REDRAW;
}

Boolean UncollapseLine(BeditorDoc *doc, BeditorLine *line)
{
  int n = BeditorLineNumber(doc, line);
  if (!BeditorLineHidden(line) && line->blockState != 1)
    return False;
  // Blocks may nest, so collapsed ones around the line open in list order until the line shows.
  for (BeditorCollapsedBlock *b = blocksOf(doc); b; b = b->next) {
    BeditorLine *l = GetLineByNumber(doc, n);
    if (!l || (!BeditorLineHidden(l) && l->blockState != 1))
      break;
    if (b->collapsed && b->first <= n && n <= b->last)
      BeditorSetBlockCollapsed(doc, b, 0);
  }
  return True;
}

// A click on the arrow of the block that starts on line NUMBER: an open
// block collapses (the selection goes), a collapsed one opens, and every
// view is drawn again. Returns -1 when no block starts there, else 1 when
// the block is collapsed now and 0 when it is open.
int BeditorToggleBlockAt(Widget w, int number)
{
  BeditorDoc *doc = P(w).doc;
  BeditorCollapsedBlock *b = blockAt(doc, number);
  BeditorLine *head = GetLineByNumber(doc, number);
  if (!b || !head)
    return -1;
  bool collapse = head->blockState != 1;
  BeditorSetBlockCollapsed(doc, b, collapse);
  if (collapse) {
    // Clears a selection anywhere in the document, whereas BeditorSetBlockCollapsed drops only an
    // overlapping one.
    BeditorMarkSelection(doc);
    doc->flags &= (unsigned char)~(BEDITOR_DOC_SELECTION | BEDITOR_DOC_BLOCK_SELECTION);
  }
  BeditorSetCursorOffset(w, P(w).cursorColumn);
  redrawViews(doc);
  head = GetLineByNumber(doc, number);
  return head && head->blockState == 1 ? 1 : 0;
}

// Returns 1 when the block was found or defined, else 0. When expanding, last and label are
// ignored.
int XmBeditorCollapseBlock(Widget w, int first, int last, const char *label, Boolean collapse)
{
  if (!isBeditor(w))
    return 0;
  XmBeditorPart &p = P(w);
  BeditorDoc *doc = p.doc;
  BeditorCollapsedBlock *b;
  if (collapse) {
    // a collapsed block given a new range opens first, so that its lines
    // are hidden once, by the new range
    BeditorCollapsedBlock *old = last > first ? blockAt(doc, first) : nullptr;
    if (old && old->collapsed && old->last != last)
      BeditorSetBlockCollapsed(doc, old, 0);
    b = BeditorDefineBlock(doc, first, last, label);
    if (!b)
      return 0;
  } else if (!(b = blockAt(doc, first)))
    return 0;
  // The cursor is erased while the old layout still holds, and drawn again once the views are
  // redrawn.
  BeditorEraseCursor(w);
  BeditorSetBlockCollapsed(doc, b, collapse);
  if (collapse) {
    BeditorLine *cur = GetLineByNumber(doc, p.cursorLine);
    // A cursor on a line that just vanished moves to the block's first line, which stays visible:
    // from 7 to 4 for block 4..10.
    if (cur && BeditorLineHidden(cur)) {
      _BeditorSetCursorLine(w, GetLineByNumber(doc, b->first), 0);
      BeditorCallMotion(w, nullptr);
    }
    BeditorMarkSelection(doc);
    doc->flags &= (unsigned char)~(BEDITOR_DOC_SELECTION | BEDITOR_DOC_BLOCK_SELECTION);
  }
  BeditorSetCursorOffset(w, p.cursorColumn);
  redrawViews(doc);
  XmBeditorMakeCursorVisible(w, 6);
  BeditorDrawCursor(w);
  return 1;
}

void XmBeditorCollapseSelection(Widget w, const char *label)
{
  if (!isBeditor(w))
    return;
  BeditorDoc *doc = P(w).doc;
  if (doc->flags & BEDITOR_DOC_SELECTION)
    XmBeditorCollapseBlock(w, doc->selection[0].startLine, doc->selection[0].endLine, label, True);
}

void XmBeditorExpandBlock(Widget w, int first)
{
  if (isBeditor(w))
    XmBeditorCollapseBlock(w, first, 0, nullptr, False);
}

void XmBeditorExpandAll(Widget w)
{
  if (!isBeditor(w))
    return;
  BeditorDoc *doc = P(w).doc;
  for (BeditorCollapsedBlock *b = blocksOf(doc); b; b = b->next)
    BeditorSetBlockCollapsed(doc, b, 0);
  BeditorSetCursorOffset(w, P(w).cursorColumn);
  redrawViews(doc);
}

void XmBeditorRemoveBlock(Widget w, int first)
{
  if (!isBeditor(w))
    return;
  BeditorDoc *doc = P(w).doc;
  BeditorCollapsedBlock *b = blockAt(doc, first);
  if (!b)
    return;
  // Opens the block before its record is freed; afterwards nothing would know which lines to show
  // again.
  BeditorSetBlockCollapsed(doc, b, 0);
  if (BeditorLine *head = GetLineByNumber(doc, first))
    head->blockState = 0;
  unlinkBlock(doc, b);
  dropMargins(doc);
  redrawViews(doc);
}

void XmBeditorRemoveAllBlocks(Widget w)
{
  if (!isBeditor(w))
    return;
  BeditorDoc *doc = P(w).doc;
  if (!blocksOf(doc))
    return;
  while (BeditorCollapsedBlock *b = blocksOf(doc)) {
    BeditorSetBlockCollapsed(doc, b, 0);
    if (BeditorLine *head = GetLineByNumber(doc, b->first))
      head->blockState = 0;
    unlinkBlock(doc, b);
  }
  dropMargins(doc);
  redrawViews(doc);
}

// With a null array this just counts. Otherwise the caller receives an XtMalloc'd array to release
// with XtFree, or null when there are no blocks.
int XmBeditorGetCollapsedBlocks(Widget w, XmBeditorCollapsedBlockRec **array)
{
  if (array)
    *array = nullptr;
  if (!isBeditor(w))
    return 0;
  BeditorDoc *doc = P(w).doc;
  int n = 0;
  for (BeditorCollapsedBlock *b = blocksOf(doc); b; b = b->next)
    n++;
  if (n == 0 || !array)
    return n;
  auto *out = (XmBeditorCollapsedBlockRec *)XtMalloc((Cardinal)(sizeof(XmBeditorCollapsedBlockRec) * (size_t)n));
  int i = 0;
  for (BeditorCollapsedBlock *b = blocksOf(doc); b; b = b->next, i++) {
    out[i].first = b->first;
    out[i].last = b->last;
    memcpy(out[i].label, b->label, sizeof out[i].label);
    out[i].collapsed = b->collapsed;
  }
  *array = out;
  return n;
}

// Adds or updates blocks; those already defined but not listed stay.
void XmBeditorSetCollapsedBlocks(Widget w, XmBeditorCollapsedBlockRec *array, int count)
{
  if (!isBeditor(w) || !array)
    return;
  BeditorDoc *doc = P(w).doc;
  for (int i = 0; i < count; i++) {
    char label[sizeof array[i].label];
    memcpy(label, array[i].label, sizeof label);
    label[sizeof label - 1] = 0;
    if (BeditorCollapsedBlock *b = BeditorDefineBlock(doc, array[i].first, array[i].last, label))
      BeditorSetBlockCollapsed(doc, b, array[i].collapsed);
  }
  if (count > 0)
    BeditorCollapseMargins(doc, 1);
  BeditorSetCursorOffset(w, P(w).cursorColumn);
  redrawViews(doc);
}

// Hides lines without making a block, so the block functions can't list or open them. First 10
// with count 3 hides 10..12.
int XmBeditorHideLines(Widget w, int first, int count)
{
  if (!isBeditor(w) || count < 1)
    return -1;
  BeditorDoc *doc = P(w).doc;
  BeditorLine *a = GetLineByNumber(doc, first);
  BeditorLine *z = GetLineByNumber(doc, first + count - 1);
  if (!a || !z)
    return -1;
  BeditorCollapseLines(doc, a, z, 1);
  static char edge; // the mark of a hidden range's first and last line
  BeditorSetHideWord(doc, GetLineByNumber(doc, first), &edge);
  BeditorSetHideWord(doc, GetLineByNumber(doc, first + count - 1), &edge);
  redrawViews(doc);
  return count;
}

} // extern "C"
