// XmBeditor difference display: hole lines, spread lines and frames with
// which the host lines two versions of a file up side by side, and the
// replacing and reading back of ranges.  Holes and spreads are not text:
// they are never written, and undo records keep to the text's lines.
#include "widget/BeditorP.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Changes a document by line number and then redraws all its views. The extern "C" functions check
// the widget, and those that edit look up the first line; insertLines and setKind give lines their
// kind, and textChanged marks where colouring must resume. Adding or removing lines must be
// followed by BeditorShiftPositions and BeditorShiftUndo, so that stored positions and undo
// records match the new numbering. Replacing a block keeps the number of lines and needs an undo
// record instead, taken before the first line changes.
XmBeditorWidget W(Widget w) { return (XmBeditorWidget)w; }
XmBeditorPart &P(Widget w) { return W(w)->beditor; }

bool isBeditor(Widget w) { return _XmBeditorWhole(w); }

enum Kind { HOLE = 1, SPREAD = 2 };

// Returns 0 for an ordinary text line. A hole is a bit in the line's own flags, a spread bit 0 of
// its second flags; the hole bit wins if both are set.
int kindOf(BeditorDoc *doc, BeditorLine *l)
{
  if (l->flags & BEDITOR_LINE_HOLE)
    return HOLE;
  return (BeditorGetLineFlags2(doc, l) & 0x01) ? SPREAD : 0;
}

// Writes both bits, so a line is never left as hole and spread at once; kind 0 turns it back into
// text.
void setKind(BeditorDoc *doc, BeditorLine *l, int kind)
{
  if (kind == HOLE)
    l->flags |= BEDITOR_LINE_HOLE;
  else
    l->flags &= (unsigned char)~BEDITOR_LINE_HOLE;
  int f2 = BeditorGetLineFlags2(doc, l);
  BeditorSetLineFlags2(doc, l, kind == SPREAD ? (f2 | 0x01) : (f2 & ~0x01));
  l->flags |= BEDITOR_LINE_REDRAW;
}

void textChanged(BeditorDoc *doc, int from)
{
  doc->flags |= BEDITOR_DOC_MODIFIED;
  doc->flags &= (unsigned char)~BEDITOR_DOC_COLOUR_DONE;
  // Zero means that nothing is dirty, so a start below 1 is stored as 1. Otherwise the lowest line
  // wins: with 12 stored, 8 replaces it and 20 does not.
  if (!doc->firstDirty || from < doc->firstDirty)
    doc->firstDirty = from > 0 ? from : 1;
}

void redraw(Widget w)
{
  BeditorDoc *doc = P(w).doc;
  for (int i = 0; i < doc->viewCount; i++) {
    Widget v = (Widget)doc->views[i];
    P(v).wantedHeight = 0;
    BeditorSetCursorOffset(v, P(v).cursorColumn);
    DrawDocument(v);
  }
}

// Inserts `count` empty lines of the kind after line `after` (0: at the
// top); the text's positions and undo records below move with them.
void insertLines(Widget w, int after, int count, int kind)
{
  BeditorDoc *doc = P(w).doc;
  BeditorLine *prev = after > 0 ? GetLineByNumber(doc, after) : nullptr;
  for (int i = 0; i < count; i++) {
    // Read before the insertion, because the mark of the line above decides those of both lines.
    // Marks are 1 top, 2 bottom, 3 one-line frame, 4 between.
    int frame = prev ? BeditorGetLineFrame(doc, prev) : 0;
    BeditorLine *l = BeditorNewLine(doc, "", prev);
    setKind(doc, l, kind);
    // a line added inside a frame stays inside it
    int n = after + i + 1;
    if (frame == 1 || frame == 4)
      BeditorSetLineFrame(doc, GetLineByNumber(doc, n), 4);
    else if (frame == 2 || frame == 3) {
      BeditorSetLineFrame(doc, GetLineByNumber(doc, n - 1), frame == 2 ? 4 : 1);
      BeditorSetLineFrame(doc, GetLineByNumber(doc, n), 2);
    }
    prev = GetLineByNumber(doc, n);
  }
  BeditorShiftPositions(doc, after + 1, count, -1, 0);
  BeditorShiftUndo(doc, after + 1, count);
  textChanged(doc, after > 0 ? after : 1);
  if (BeditorLine *l = GetLineByNumber(doc, after > 0 ? after : 1))
    l->flags |= BEDITOR_LINE_REDRAW_REST;
}

} // namespace

extern "C" {

// Adds the hole below `line`, or at the top for a line below 1. A line past the end gives -1; a
// count of 0 or less changes nothing and returns 0.
int XmBeditorMakeHole(Widget w, int line, int count)
{
  if (!isBeditor(w))
    return -1;
  BeditorDoc *doc = P(w).doc;
  if (line >= 1 && !GetLineByNumber(doc, line))
    return -1;
  if (count > 0) {
    insertLines(w, line < 1 ? 0 : line, count, HOLE);
    // Must be set before redraw, since drawing a line leaves out the frame edges without it.
    P(w).framesOrHoles = True;
    redraw(w);
  }
  return 0;
}

int XmBeditorSpreadLine(Widget w, int line, int count)
{
  if (!isBeditor(w))
    return -1;
  BeditorDoc *doc = P(w).doc;
  if (line >= 1 && !GetLineByNumber(doc, line))
    return -1;
  // The count includes the line itself: 3 adds two spread lines below it, and 1 adds none.
  if (count > 1) {
    insertLines(w, line < 1 ? 0 : line, count - 1, SPREAD);
    P(w).framesOrHoles = True;
    redraw(w);
  }
  return 0;
}

// A positive delta adds lines of the same kind below `line`; a negative one removes lines from
// `line` downwards. Returns -1 if the line is missing or is ordinary text.
int XmBeditorResizeHoleOrSpread(Widget w, int line, int delta)
{
  if (!isBeditor(w))
    return -1;
  BeditorDoc *doc = P(w).doc;
  BeditorLine *l = GetLineByNumber(doc, line);
  int kind = l ? kindOf(doc, l) : 0;
  if (!kind)
    return -1;
  if (BeditorLine *above = GetLineByNumber(doc, line > 1 ? line - 1 : line))
    above->flags |= BEDITOR_LINE_REDRAW;
  if (delta > 0)
    insertLines(w, line, delta, kind);
  else if (delta < 0) {
    int removed = 0;
    // The number stays the same because the following lines move up. Removal stops at another kind
    // of line or when one line is left, so -5 on the first line of a three-line hole followed by
    // text removes 3, and the shifts below use that 3.
    while (removed < -delta && BeditorLineCount(doc) > 1) {
      BeditorLine *gone = GetLineByNumber(doc, line);
      if (!gone || kindOf(doc, gone) != kind)
        break;
      BeditorFreeLine(doc, gone);
      removed++;
    }
    if (removed) {
      BeditorShiftPositions(doc, line, -removed, -1, 0);
      BeditorShiftUndo(doc, line, -removed);
      textChanged(doc, line);
    }
  }
  if (BeditorLine *above = GetLineByNumber(doc, line > 1 ? line - 1 : line))
    above->flags |= BEDITOR_LINE_REDRAW | BEDITOR_LINE_REDRAW_REST;
  redraw(w);
  return 0;
}

void XmBeditorDrawFrame(Widget w, int first, int count)
{
  if (!isBeditor(w) || count < 1)
    return;
  BeditorDoc *doc = P(w).doc;
  BeditorLine *a = GetLineByNumber(doc, first), *z = GetLineByNumber(doc, first + count - 1);
  if (!a || !z || BeditorGetLineFrame(doc, a) || BeditorGetLineFrame(doc, z))
    return;
  for (int n = first; n < first + count; n++) {
    BeditorLine *l = GetLineByNumber(doc, n);
    // Three lines from 10 get the marks 1, 4, 2; a single line gets 3.
    BeditorSetLineFrame(doc, l, count == 1 ? 3 : n == first ? 1 : n == first + count - 1 ? 2 : 4);
    l->flags |= BEDITOR_LINE_REDRAW;
  }
  P(w).framesOrHoles = True;
  redraw(w);
}

// Puts the text's lines over existing ones and returns how many of `count` lay past the document's
// end. In a document of 10 lines, first 8 and count 5 fill 3 lines and return 2.
int XmBeditorReplaceBlock(Widget w, int first, int count, const char *text)
{
  if (!isBeditor(w))
    return -1;
  BeditorDoc *doc = P(w).doc;
  BeditorLine *l = GetLineByNumber(doc, first);
  if (!l)
    return -1;
  int exist = BeditorLineCount(doc) - first + 1;
  int fill = count < exist ? count : exist;
  BeditorRecordUndo(w, l, fill, fill);
  const char *p = text;
  for (int i = 0; i < fill; i++) {
    BeditorLine *line = GetLineByNumber(doc, first + i);
    if (p) {
      const char *nl = strchr(p, '\n');
      size_t n = nl ? (size_t)(nl - p) : strlen(p);
      BeditorSetLineText(doc, line, p, n);
      line = GetLineByNumber(doc, first + i);
      setKind(doc, line, 0);
      // A newline at the end still leaves an empty string, which makes one more text line: "a\n"
      // over three lines gives "a", an empty text line and a spread. Null means the text has run
      // out.
      p = nl ? nl + 1 : nullptr;
    } else {
      BeditorSetLineText(doc, line, "", 0);
      line = GetLineByNumber(doc, first + i);
      setKind(doc, line, SPREAD);
    }
    line->flags |= BEDITOR_LINE_REDRAW | BEDITOR_LINE_RECOLOUR | BEDITOR_LINE_CHANGED;
  }
  textChanged(doc, first);
  BeditorSetCursorOffset(w, P(w).cursorColumn);
  redraw(w);
  return count - fill;
}

// Empties existing lines and turns them into holes, so nothing below moves. Lines past the end are
// ignored and the result is still 0.
int XmBeditorHoleBlock(Widget w, int first, int count)
{
  if (!isBeditor(w))
    return -1;
  BeditorDoc *doc = P(w).doc;
  BeditorLine *l = GetLineByNumber(doc, first);
  if (!l)
    return -1;
  int exist = BeditorLineCount(doc) - first + 1;
  int fill = count < exist ? count : exist;
  BeditorRecordUndo(w, l, fill, fill);
  for (int i = 0; i < fill; i++) {
    BeditorLine *line = GetLineByNumber(doc, first + i);
    BeditorSetLineText(doc, line, "", 0);
    line = GetLineByNumber(doc, first + i);
    setKind(doc, line, HOLE);
    line->flags |= BEDITOR_LINE_RECOLOUR | BEDITOR_LINE_CHANGED;
  }
  textChanged(doc, first);
  redraw(w);
  return 0;
}

// Joins text lines with newlines, none after the last, into a malloc'd string that the caller must
// free. It stops early at a hole, a spread or the document's end, and returns null if the first
// line is missing or not text.
char *XmBeditorGetLines(Widget w, int first, int count)
{
  if (!isBeditor(w))
    return nullptr;
  BeditorDoc *doc = P(w).doc;
  BeditorLine *l = GetLineByNumber(doc, first);
  if (!l || kindOf(doc, l))
    return nullptr;
  std::string out;
  BeditorLineBlock *h = nullptr;
  for (int i = 0; l && i < count && !kindOf(doc, l); i++, l = NextLine(doc, l, &h)) {
    if (i)
      out += '\n';
    out.append(l->text, (size_t)BeditorGetLineLength(l));
  }
  char *r = (char *)malloc(out.size() + 1);
  memcpy(r, out.c_str(), out.size() + 1);
  return r;
}

int XmBeditorGetLineStatus(Widget w, int line)
{
  if (!isBeditor(w))
    return -1;
  BeditorDoc *doc = P(w).doc;
  BeditorLine *l = GetLineByNumber(doc, line);
  if (!l)
    return -1;
  int kind = kindOf(doc, l);
  // The bits add up: a framed, bookmarked hole that is not hidden gives 1 + 4 + 8 = 13.
  return (kind == HOLE ? 1 : 0) | (kind == SPREAD ? 2 : 0) | (BeditorGetLineFrame(doc, l) ? 4 : 0) |
         (BeditorGetBookmark(doc, l) ? 8 : 0) | (BeditorLineHidden(l) ? 16 : 0);
}

} // extern "C"
