// XmBeditor cursor: setting it with the bookmark notifications, measuring
// columns, drawing and blinking, the motions of cursorMove and the motion
// and change callbacks.
#include "widget/BeditorP.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Places, measures and draws the text cursor of an editor view. Each view keeps its own cursor as
// line number, column and document pixel position, while the goal x, the anchor and the selection
// belong to the document its views share. _XmBeditorCursorMove runs the sequence: erase, one
// BeditorMoveCursor per motion word, update the selection or anchor, scroll, draw, then report the
// motion. Columns and pixels are converted both ways by walkLine. Line pointers may go stale when
// callbacks or block toggles change the document, so lines are found again by number.
XmBeditorWidget W(Widget w) { return (XmBeditorWidget)w; }
XmBeditorPart &P(Widget w) { return W(w)->beditor; }

// The index of a word is its BEDITOR_MOVE_ code, so this order must match those constants.
const char *const keywords[] = {
    "left", "right", "up", "down", "pointer", "pageUp", "pageDown", "halfPageUp", "halfPageDown",
    "pageLeft", "pageRight", "lineBegining", "lineBeginingFC", "lineEnd", "fileBegining",
    "fileBeginingFC", "fileEnd", "fileEndFC", "forwardWord", "backwardWord", "select", "block", "native"};

// Tells whether the cursor may rest on a line: not on a hidden one nor on a hole. Null counts as
// unusable, which lets callers pass a failed lookup.
bool usable(BeditorLine *l) { return l && !BeditorLineHidden(l) && !(l->flags & BEDITOR_LINE_HOLE); }

// A slot without a font of its own is measured with the font of slot 0.
XFontStruct *fontOf(XmBeditorWidget w, int slot)
{
  XFontStruct *f = w->beditor.slots[slot].font;
  return f ? f : w->beditor.slots[0].font;
}

// Walks the characters of a line with their render slots and widths from
// the text origin; `visit` returns false to stop.
template <class F> int walkLine(XmBeditorWidget w, BeditorLine *line, F visit)
{
  if (BeditorColourFront(w->beditor.doc)) // widths follow the colour classes
    BeditorEnsureColoured(w->beditor.doc, (Widget)w, BeditorLineNumber(w->beditor.doc, line));
  const unsigned char *text = (const unsigned char *)line->text;
  int len = BeditorGetLineLength(line);
  const BeditorSegment *segs = BeditorLineSegments(line);
  // The last segment entry is left out and its class is never used for a character.
  int nseg = BeditorLineSegCount(line) > 0 ? BeditorLineSegCount(line) - 1 : 0;
  // The text origin in document pixels. With leftSpace 10 and minLbearing -2 the first character
  // starts at 12.
  int x = w->beditor.leftSpace - w->beditor.minLbearing;
  int s = 0;
  for (int i = 0; i < len; i++) {
    // Moves on to the segment holding character i. With starts 0, 4 and 9 the first two count, and
    // i = 4 steps to the second. A start that does not grow ends the search, so such entries are
    // not entered.
    while (s + 1 < nseg && BeditorSegmentStart(segs[s + 1]) > BeditorSegmentStart(segs[s]) &&
           BeditorSegmentStart(segs[s + 1]) <= i)
      s++;
    int slot = nseg ? _XmBeditorSlotOf(w, BeditorSegmentClass(segs[s])) : 0;
    // The position is passed relative to the text origin. A tab keeps this width in every slot, as
    // the measuring by font below leaves tabs out.
    int cw = BeditorCharWidth((Widget)w, text + i, x - (w->beditor.leftSpace - w->beditor.minLbearing));
    if (slot != 0 && text[i] != '\t') {
      XFontStruct *f = fontOf(w, slot);
      unsigned char c = text[i];
      auto one = [&](unsigned char ch) {
        // A font without per_char has one width for all characters; a character outside the font's
        // range is also given the maximum width.
        if (f->per_char && ch >= f->min_char_or_byte2 && ch <= f->max_char_or_byte2)
          return (int)f->per_char[ch - f->min_char_or_byte2].width;
        return (int)f->max_bounds.width;
      };
      // Control characters are measured as two, a caret and the character with bit 64 flipped:
      // code 1 as ^A, code 127 as ^?.
      cw = (c < 32 || c == 127) ? one('^') + one((unsigned char)(c ^ 64)) : one(c);
    }
    if (!visit(i, x, cw, slot))
      return x;
    x += cw;
  }
  // One more visit at the line's length, with width 0, gives callers the x just after the last
  // character, also on an empty line.
  visit(len, x, 0, 0);
  return x;
}

// The last column the cursor may take: for a line of 5 characters it is 5, but 4 in vi mode, where
// the cursor stays on a character. An empty line gives 0 in both.
int lineEnd(BeditorDoc *doc, BeditorLine *l)
{
  int len = BeditorGetLineLength(l);
  return doc->viMoving && len > 0 ? len - 1 : len;
}

// A line of blanks alone gives its length.
int firstNonBlank(BeditorLine *l)
{
  int len = BeditorGetLineLength(l), i = 0;
  while (i < len && (l->text[i] == ' ' || l->text[i] == '\t'))
    i++;
  return i;
}

// Takes an unsigned char because isalnum is undefined for negative values, which bytes above 127
// could otherwise become.
bool wordChar(unsigned char c) { return isalnum(c) || c == '_'; }

// Starts with the line before l, never l itself, and returns null when no usable line is left on
// that side.
BeditorLine *prevUsable(BeditorDoc *doc, BeditorLine *l)
{
  for (l = PrevLine(doc, l, nullptr); l && !usable(l); l = PrevLine(doc, l, nullptr)) {
  }
  return l;
}
BeditorLine *nextUsable(BeditorDoc *doc, BeditorLine *l)
{
  for (l = NextLine(doc, l, nullptr); l && !usable(l); l = NextLine(doc, l, nullptr)) {
  }
  return l;
}

// The text given to the callback is a copy released right after the call, so a callback must
// neither free it nor keep the pointer. A removal passes null instead.
void callBookmark(Widget w, int reason, BeditorLine *line, int number)
{
  XmBeditorPart &b = P(w);
  if (!b.bookmarkCallback)
    return;
  XmBeditorBookmarkCallbackStruct cb;
  cb.reason = reason;
  cb.event = nullptr;
  cb.bookmark = BeditorGetBookmark(b.doc, line);
  cb.line = number;
  std::string copy(line->text, (size_t)BeditorGetLineLength(line));
  cb.text = reason == XmBEDITOR_BOOKMARK_REMOVED ? nullptr : strdup(copy.c_str());
  XtCallCallbackList(w, b.bookmarkCallback, &cb);
  free(cb.text);
}

// The x that vertical motions aim for. A goalX of 0 means none is remembered, and the cursor's
// present x is used.
int goalX(Widget w)
{
  BeditorDoc *doc = P(w).doc;
  return doc->goalX ? doc->goalX : P(w).cursorX;
}

} // namespace

extern "C" {

// Exact, case-sensitive match; the misspelt words are the ones callers have to give.
int BeditorMotionKeyword(const char *text)
{
  for (int i = 0; i < (int)(sizeof keywords / sizeof *keywords); i++)
    if (strcmp(text, keywords[i]) == 0)
      return i;
  return BEDITOR_MOVE_UNKNOWN;
}

// The visitor stores x before deciding to stop, so the walk ends with the left edge of the wanted
// column. For column 3 it passes 0, 1 and 2 and stops at 3; a column past the end gives the line's
// end.
int BeditorColumnX(Widget w, BeditorLine *line, int column)
{
  int result = 0;
  walkLine(W(w), line, [&](int i, int x, int, int) {
    result = x;
    return i < column;
  });
  return result;
}

// Finds the boundary between characters nearest to x. For a character 8 pixels wide starting at
// 20, x = 24 gives its own column and x = 25 the next one. Right of the text the result is the
// line's length.
int BeditorColumnAtX(Widget w, BeditorLine *line, int x)
{
  int result = BeditorGetLineLength(line);
  if (x <= P(w).leftSpace - P(w).minLbearing)
    return 0;
  walkLine(W(w), line, [&](int i, int cx, int cw, int) {
    // The zero width test passes over the closing visit at the line's end.
    if (cw && x < cx + cw) {
      result = x > cx + cw / 2 ? i + 1 : i;
      return false;
    }
    return true;
  });
  return result;
}

BeditorLine *BeditorPositionAt(Widget w, int x, int y, int *number, int *column)
{
  XmBeditorPart &b = P(w);
  // Turns a pixel into a visible line counted from 1: voffset 100, y 30 and line height 20 give
  // 130 / 20 + 1 = 7.
  int v = (b.voffset + y) / b.lineHeight + 1;
  if (v < 1)
    v = 1;
  BeditorLine *l = GetLineByVisibleNumber(b.doc, v);
  // Below the text the last visible line is taken, and v is corrected so that the baseline test
  // below uses that line.
  if (!l) {
    l = BeditorLastVisibleLine(b.doc);
    v = BeditorLineVisibleNumber(b.doc, l);
  }
  int docY = b.voffset + y;
  // A point under the bottom of the line found, as below the last line, selects the line's end
  // whatever its x.
  if (docY > _XmBeditorBaseline(W(w), v) + b.maxDescent)
    *column = BeditorGetLineLength(l);
  else
    *column = BeditorColumnAtX(w, l, x + b.hoffset);
  *number = BeditorLineNumber(b.doc, l);
  return l;
}

// Returns 3 for an empty line, 0 for its start, 1 for a column inside it and 2 for its end; the
// empty test comes first because column 0 would otherwise hide it.
int BeditorPositionKind(BeditorLine *line, int column)
{
  int len = BeditorGetLineLength(line);
  if (len == 0)
    return 3;
  if (column == 0)
    return 0;
  return column < len ? 1 : 2;
}

// Stores the position only, without drawing or callbacks. The column is limited to 0 up to the
// line's length before it is measured, so callers may pass one taken from a longer line.
void _BeditorSetCursorLine(Widget w, BeditorLine *line, int column)
{
  XmBeditorPart &b = P(w);
  b.cursorLine = BeditorLineNumber(b.doc, line);
  int len = BeditorGetLineLength(line);
  b.cursorColumn = column < len ? column : len;
  if (b.cursorColumn < 0)
    b.cursorColumn = 0;
  b.cursorX = BeditorColumnX(w, line, b.cursorColumn);
  // The top of the font's box within the line, in document pixels: baseline 30, descent 4 and font
  // height 16 give 18.
  b.cursorY = _XmBeditorBaseline(W(w), BeditorLineVisibleNumber(b.doc, line)) + b.maxDescent - b.fontHeight;
}

void BeditorSetCursorOffset(Widget w, int column)
{
  BeditorLine *l = GetLineByNumber(P(w).doc, P(w).cursorLine);
  if (l)
    _BeditorSetCursorLine(w, l, column);
}

// Moves the cursor and tells the bookmark callbacks first about the marked line being left, then
// about the marked line being entered. Both run before the new position is stored, so during them
// the widget still reports the old cursor.
void BeditorMoveCursorTo(Widget w, BeditorLine *line, int column)
{
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  int oldNumber = b.cursorLine;
  // Taken before any callback runs, as the number is what finds the target again afterwards.
  int newNumber = BeditorLineNumber(doc, line);
  BeditorLine *old = GetLineByNumber(doc, oldNumber);
  bool notified = false;
  if (old && old != line && BeditorGetBookmark(doc, old)) {
    // Marked before the callback, since the line might no longer exist after it.
    old->flags |= BEDITOR_LINE_REDRAW;
    callBookmark(w, XmBEDITOR_BOOKMARK_LEFT, old, oldNumber);
    notified = true;
  }
  // The callbacks may have changed the document: find the target again.
  line = GetLineByNumber(doc, newNumber);
  if (!line)
    return;
  if (old && line != old && BeditorGetBookmark(doc, line)) {
    line->flags |= BEDITOR_LINE_REDRAW;
    callBookmark(w, XmBEDITOR_BOOKMARK_CURRENT, line, newNumber);
    notified = true;
  }
  // The second callback may change the document too, so the pointer is refreshed once more.
  line = GetLineByNumber(doc, newNumber);
  if (!line)
    return;
  _BeditorSetCursorLine(w, line, column);
  // Only a bookmark change affects how the lines look, so an ordinary move skips the repaint.
  // Colouring goes first because the refresh draws from it.
  if (notified) {
    BeditorColourDocument(doc, w);
    RefreshViewPort(w);
  }
}

void BeditorSetAnchor(Widget w, int line, int column)
{
  P(w).doc->anchorLine = line;
  P(w).doc->anchorColumn = (unsigned short)column;
}

// Reports a change to all views of the document, except that a view-only one hears of it only when
// it is w itself.
void BeditorCallChanged(Widget w, XEvent *event, int reason)
{
  BeditorDoc *doc = P(w).doc;
  for (int i = 0; i < doc->viewCount; i++) {
    Widget v = (Widget)doc->views[i];
    XmBeditorPart &vb = P(v);
    if (!vb.changedCallback || (vb.viewOnly && v != w))
      continue;
    XmBeditorChangedCallbackStruct cb;
    cb.reason = reason;
    cb.event = event;
    // A view-only view reports -1, neither modified nor unmodified.
    cb.modified = vb.viewOnly ? -1 : (doc->flags & BEDITOR_DOC_MODIFIED) ? 1 : 0;
    XtCallCallbackList(v, vb.changedCallback, &cb);
  }
}

void BeditorFillPosition(Widget w, XmBeditorPosition *pos)
{
  XmBeditorWidget ew = W(w);
  XmBeditorPart &b = ew->beditor;
  BeditorLine *l = GetLineByNumber(b.doc, b.cursorLine);
  int frame = ew->primitive.shadow_thickness + ew->primitive.highlight_thickness;
  pos->line = b.cursorLine;
  int origin = b.leftSpace - b.minLbearing;
  // With a fixed-width font the column is counted on screen, so a tab counts for all the cells it
  // covers: origin 10, width 8 and cursorX 74 give 64 / 8 + 1 = 9. Otherwise it is the character
  // index plus 1.
  pos->column = b.fixedWidth && b.slots[0].font
                    ? (b.cursorX - origin) / b.slots[0].font->max_bounds.width + 1
                    : b.cursorColumn + 1;
  pos->voffset = b.voffset;
  pos->hoffset = b.hoffset;
  // Document pixels become widget pixels: the scroll offset is taken off, the margin and frame are
  // added.
  pos->x = b.cursorX - b.hoffset + b.marginWidth + frame;
  pos->y = b.cursorY - b.voffset + b.marginHeight + frame;
  pos->visible = b.cursorX >= b.hoffset && b.cursorX < b.hoffset + b.textWidth && b.cursorY >= b.voffset &&
                 b.cursorY + b.lineHeight <= b.voffset + b.textHeight;
  pos->colourClass = 0;
  if (l && BeditorColourFront(b.doc))
    BeditorEnsureColoured(b.doc, w, b.cursorLine);
  if (l) {
    const BeditorSegment *segs = BeditorLineSegments(l);
    int nseg = BeditorLineSegCount(l) > 0 ? BeditorLineSegCount(l) - 1 : 0;
    // Later segments overwrite earlier ones, so the last one starting at or before the cursor
    // decides the class.
    for (int s = 0; s < nseg; s++)
      if (BeditorSegmentStart(segs[s]) <= b.cursorColumn)
        pos->colourClass = BeditorSegmentClass(segs[s]) & 7;
  }
}

void BeditorCallMotion(Widget w, XEvent *event)
{
  XmBeditorPart &b = P(w);
  BeditorLine *l = GetLineByNumber(b.doc, b.cursorLine);
  // Colouring must precede the test below, which drops the report for a line that has no segments.
  if (b.motionCallback && l && BeditorColourFront(b.doc))
    BeditorEnsureColoured(b.doc, w, b.cursorLine);
  if (!b.motionCallback || !l || BeditorLineSegCount(l) == 0)
    return;
  XmBeditorMotionCallbackStruct cb;
  cb.reason = XmBEDITOR_MOTION;
  cb.event = event;
  BeditorFillPosition(w, &cb.position);
  XtCallCallbackList(w, b.motionCallback, &cb);
}

void BeditorDrawCursor(Widget w)
{
  XmBeditorWidget ew = W(w);
  XmBeditorPart &b = ew->beditor;
  BeditorLine *l = GetLineByNumber(b.doc, b.cursorLine);
  if (b.suspended || !XtIsRealized(w) || !l || BeditorLineHidden(l))
    return;
  // Measured again at each drawing, since the text, fonts or hidden lines may have changed since
  // the position was stored.
  _BeditorSetCursorLine(w, l, b.cursorColumn);
  // After a motion that cleared the goal, the first drawing fixes it at the new x. This comes
  // before the visibility test, so it also works with the cursor scrolled out of sight.
  if (b.doc->goalX == 0)
    b.doc->goalX = b.cursorX;
  int x = b.cursorX - b.hoffset, y = b.cursorY - b.voffset;
  if (x < 0 || x >= b.textWidth || y + b.lineHeight <= 0 || y >= b.textHeight)
    return;
  Display *dpy = XtDisplay(w);
  unsigned short selStart = 0;
  int selLength = BeditorSelectedSpan(w, l, b.cursorLine, BeditorGetLineLength(l), &selStart, 0);
  if (selLength > 0 && b.cursorColumn >= selStart && b.cursorColumn < selStart + selLength) {
    // Inside the selection a gap in its fill shows the cursor: right of
    // it at the selection's first column, left of it elsewhere.
    int top = y - (b.lineHeight - b.fontHeight);
    XFillRectangle(dpy, b.textWindow, b.backgroundGC, b.cursorColumn == selStart ? x + 1 : x - 1, top, 2,
                   (unsigned)b.lineHeight);
  } else if (b.overstrike) {
    // The overstrike cursor covers one character and redraws it inverted. Tabs, control characters
    // and the line's end are treated as a space.
    int len = BeditorGetLineLength(l);
    unsigned char c = b.cursorColumn < len ? (unsigned char)l->text[b.cursorColumn] : ' ';
    if (c == '\t' || c < 32 || c == 127)
      c = ' ';
    XFontStruct *f = b.slots[0].font;
    int cw = f ? XTextWidth(f, (const char *)&c, 1) : b.charWidth;
    XFillRectangle(dpy, b.textWindow, b.cursorGC, x, y + 1, (unsigned)cw, (unsigned)b.fontHeight);
    if (b.slots[0].inverse)
      XDrawString(dpy, b.textWindow, b.slots[0].inverse, x, y + b.lineHeight - b.maxDescent,
                  (const char *)&c, 1);
  } else if (b.focusLost) {
    XDrawRectangle(dpy, b.textWindow, b.cursorGC, x, y + 1, 1, (unsigned)(b.fontHeight - 2));
  } else {
    XFillRectangle(dpy, b.textWindow, b.cursorGC, x, y + 1, 2, (unsigned)(b.fontHeight - 2));
  }
}

// Draws the cursor's line again without the cursor. It relies on cursorLine still being the old
// line, so it has to run before the cursor is moved.
void BeditorEraseCursor(Widget w)
{
  XmBeditorPart &b = P(w);
  BeditorLine *l = GetLineByNumber(b.doc, b.cursorLine);
  if (!l || b.suspended || !XtIsRealized(w) || BeditorLineHidden(l))
    return;
  BeditorDrawLine(w, l, _XmBeditorBaseline(W(w), BeditorLineVisibleNumber(b.doc, l)), b.cursorLine, 1,
                  nullptr);
}

// Timer function that keeps itself going: the cursor is shown for 1000 ms, then hidden for 200 ms.
// The timer that called it has expired, so its id is cleared first to keep BeditorStopBlink from
// removing it.
void FlashCursor(XtPointer client, XtIntervalId *)
{
  Widget w = (Widget)client;
  XmBeditorPart &b = P(w);
  b.blinkTimer = 0;
  if (b.blinkPhase)
    BeditorDrawCursor(w);
  else
    BeditorEraseCursor(w);
  // The delay is chosen from the phase just shown, so the phase is flipped only after this.
  b.blinkTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), b.blinkPhase ? 1000 : 200, FlashCursor, w);
  b.blinkPhase = !b.blinkPhase;
}

// Any running timer is stopped first, or two would blink against each other. Phase 1 makes the
// direct call draw the cursor at once.
void BeditorStartBlink(Widget w)
{
  BeditorStopBlink(w);
  P(w).blinkPhase = 1;
  FlashCursor(w, nullptr);
}

// Leaves the cursor shown or hidden as it was. The pending timer holds the widget pointer, so
// blinking has to stop before the widget is destroyed.
void BeditorStopBlink(Widget w)
{
  if (P(w).blinkTimer)
    XtRemoveTimeOut(P(w).blinkTimer);
  P(w).blinkTimer = 0;
}

// Moves over one run of characters of the same kind, word or other. In "foo bar" forward goes from
// 0 to 3 and from 3 to 4, and backward from 7 to 4. With sameLine set it stops at the line's edge.
BeditorLine *BeditorWordMotion(BeditorDoc *doc, BeditorLine *line, int motion, int sameLine,
                               unsigned short *column)
{
  int col = *column;
  if (motion == BEDITOR_MOVE_FORWARD_WORD) {
    int len = BeditorGetLineLength(line);
    // The line's end counts as not a word character. The kind is kept when the run goes on into
    // the next line, so a word touching the line's end is continued there.
    bool kind = col < len && wordChar((unsigned char)line->text[col]);
    for (;;) {
      while (col < len && wordChar((unsigned char)line->text[col]) == kind)
        col++;
      if (col < len || sameLine)
        break;
      BeditorLine *next = NextLine(doc, line, nullptr);
      if (!next)
        break;
      line = next;
      col = 0;
      len = BeditorGetLineLength(line);
    }
  } else {
    // Backward motion is judged by the character left of the cursor, not the one under it.
    int at = col > 0 ? col - 1 : 0;
    int len = BeditorGetLineLength(line);
    bool kind = at < len && wordChar((unsigned char)line->text[at]);
    col = at;
    for (;;) {
      // The length test guards against a column past the end of the line.
      while (col > 0 && col - 1 < len && wordChar((unsigned char)line->text[col - 1]) == kind)
        col--;
      if (col > 0 || sameLine || (len > 0 && wordChar((unsigned char)line->text[0]) != kind))
        break;
      BeditorLine *prev = PrevLine(doc, line, nullptr);
      if (!prev)
        break;
      line = prev;
      len = BeditorGetLineLength(line);
      col = len;
    }
  }
  *column = (unsigned short)col;
  return line;
}

// Works out the target of one motion and moves there. Null means the cursor did not move, which
// makes _XmBeditorCursorMove stop. The placement tells XmBeditorMakeCursorVisible how to scroll: 0
// puts the line at the top, 1 at the bottom, 6 scrolls as little as possible.
BeditorLine *BeditorMoveCursor(Widget w, int *placement, int motion, XEvent *event)
{
  XmBeditorWidget ew = W(w);
  XmBeditorPart &b = ew->beditor;
  BeditorDoc *doc = b.doc;
  BeditorLine *cur = GetLineByNumber(doc, b.cursorLine);
  if (!cur)
    return nullptr;
  int col = b.cursorColumn;
  BeditorLine *target = nullptr;
  int tcol = 0;
  *placement = 6;
  auto bell = [&] { XBell(XtDisplay(w), 100); };
  switch (motion) {
  case BEDITOR_MOVE_LEFT:
    doc->goalX = 0;
    if (col == 0 || BeditorGetLineLength(cur) == 0 || !usable(cur)) {
      if (doc->viMoving) {
        bell();
        return nullptr;
      }
      target = prevUsable(doc, cur);
      if (!target)
        return nullptr;
      tcol = lineEnd(doc, target);
    } else {
      target = cur;
      tcol = col - 1;
    }
    break;
  case BEDITOR_MOVE_RIGHT:
    doc->goalX = 0;
    // A line whose blockState is 1 sends the cursor to the next line from any column.
    if (col < lineEnd(doc, cur) && usable(cur) && cur->blockState != 1) {
      target = cur;
      tcol = col + 1;
    } else {
      if (doc->viMoving) {
        bell();
        return nullptr;
      }
      target = nextUsable(doc, cur);
      if (!target)
        return nullptr;
      tcol = 0;
    }
    break;
  case BEDITOR_MOVE_UP: {
    // Read before the move and stored after it, so going through a short line does not lose the x
    // the motion started from.
    int gx = goalX(w);
    *placement = 0;
    // On the first line, up goes to its start; down on the last line goes to its end.
    if (!PrevLine(doc, cur, nullptr)) {
      target = cur;
      tcol = 0;
      break;
    }
    target = prevUsable(doc, cur);
    if (!target)
      return nullptr;
    tcol = BeditorColumnAtX(w, target, gx);
    doc->goalX = gx;
    break;
  }
  case BEDITOR_MOVE_DOWN: {
    int gx = goalX(w);
    *placement = 1;
    target = nextUsable(doc, cur);
    if (!target) {
      // Lines do follow, but none is usable: the cursor stays where it is.
      if (NextLine(doc, cur, nullptr))
        return nullptr;
      target = cur;
      tcol = lineEnd(doc, cur);
      break;
    }
    tcol = BeditorColumnAtX(w, target, gx);
    doc->goalX = gx;
    break;
  }
  case BEDITOR_MOVE_POINTER: {
    // The xbutton fields are read for motion events as well, because both X event structures have
    // window, x and y in the same places.
    if (!event || (event->type != ButtonPress && event->type != ButtonRelease && event->type != MotionNotify))
      return nullptr;
    Window win = event->xbutton.window;
    int x = event->xbutton.x, y = event->xbutton.y;
    if (win == XtWindow(w)) {
      x -= b.textX;
      y -= b.textY;
    } else if (win != b.textWindow)
      return nullptr;
    if (x < 0)
      x = 0;
    if (y < 0)
      y = 0;
    int number, column;
    target = BeditorPositionAt(w, x, y, &number, &column);
    if (target && x + b.hoffset < b.leftSpace) {
      // On the arrow of a block's head: the block opens or collapses.
      int collapsed = BeditorToggleBlockAt(w, number);
      // After a collapse the cursor stays if its line is still shown; otherwise it goes to the
      // start of the block's head. Its line is looked up again since the toggle changed the lines.
      if (collapsed == 1) {
        cur = GetLineByNumber(doc, b.cursorLine);
        if (cur && !BeditorLineHidden(cur))
          return nullptr;
        target = GetLineByNumber(doc, number);
        tcol = 0;
        break;
      }
      // The toggle moved the lines below, so the point is resolved again. Any other result leaves
      // this an ordinary click.
      if (collapsed == 0)
        target = BeditorPositionAt(w, x, y, &number, &column);
    }
    doc->goalX = 0;
    if (!target || (target->flags & BEDITOR_LINE_HOLE))
      return nullptr;
    if (!usable(target)) {
      // a spread line: the line it belongs to
      target = prevUsable(doc, target);
      if (!target)
        return nullptr;
      column = BeditorColumnAtX(w, target, x + b.hoffset);
    }
    tcol = column;
    break;
  }
  case BEDITOR_MOVE_PAGE_UP:
  case BEDITOR_MOVE_PAGE_DOWN:
  case BEDITOR_MOVE_HALF_PAGE_UP:
  case BEDITOR_MOVE_HALF_PAGE_DOWN: {
    // The part of a line showing at the bottom is not counted, so a page is made of whole lines.
    int page = b.textHeight - b.bottomRemainder;
    // Relies on both half-page codes being greater than the two full-page ones.
    if (motion >= BEDITOR_MOVE_HALF_PAGE_UP)
      page /= 2;
    bool up = motion == BEDITOR_MOVE_PAGE_UP || motion == BEDITOR_MOVE_HALF_PAGE_UP;
    int y = b.cursorY + (up ? -page : page);
    int v = y / b.lineHeight + 1;
    if (v < 1)
      v = 1;
    target = GetLineByVisibleNumber(doc, v);
    if (!target)
      target = BeditorLastVisibleLine(doc);
    // Already on the last line that can be reached, a further page goes to the start or end of
    // that line.
    if (target == cur) {
      tcol = up ? 0 : BeditorGetLineLength(cur);
      break;
    }
    if (usable(target)) {
      tcol = BeditorColumnAtX(w, target, goalX(w));
      *placement = up ? 0 : 1;
      // The view follows by the same page.
      int delta = up ? -page : page;
      SetupView(w, b.hoffset, b.voffset + delta < 0 ? 0 : b.voffset + delta);
    } else {
      // From an unusable line the search goes on in the direction of travel. The view is not moved
      // here, so the placement leaves it to XmBeditorMakeCursorVisible.
      target = up ? prevUsable(doc, target) : nextUsable(doc, target);
      if (!target)
        return nullptr;
      tcol = 0;
      *placement = up ? 1 : 0;
    }
    break;
  }
  case BEDITOR_MOVE_PAGE_LEFT:
  case BEDITOR_MOVE_PAGE_RIGHT:
    // Pages move vertically only: the horizontal ones leave the cursor.
    return cur;
  case BEDITOR_MOVE_LINE_BEGIN:
  case BEDITOR_MOVE_LINE_BEGIN_FC:
  case BEDITOR_MOVE_LINE_END:
    // From an unusable line, the end motion goes back to the line before and the begin motions on
    // to the line after.
    target = usable(cur) ? cur : motion == BEDITOR_MOVE_LINE_END ? prevUsable(doc, cur) : nextUsable(doc, cur);
    if (!target)
      return nullptr;
    tcol = motion == BEDITOR_MOVE_LINE_BEGIN ? 0
           : motion == BEDITOR_MOVE_LINE_END ? lineEnd(doc, target)
                                             : firstNonBlank(target);
    // The FC motions keep the goal x, so a later up or down still aims for the earlier column.
    if (motion != BEDITOR_MOVE_LINE_BEGIN_FC)
      doc->goalX = 0;
    break;
  case BEDITOR_MOVE_FILE_BEGIN:
  case BEDITOR_MOVE_FILE_BEGIN_FC:
    target = GetLineByNumber(doc, 1);
    if (target && !usable(target))
      target = nextUsable(doc, target);
    if (!target)
      return nullptr;
    tcol = motion == BEDITOR_MOVE_FILE_BEGIN ? 0 : firstNonBlank(target);
    if (motion == BEDITOR_MOVE_FILE_BEGIN)
      doc->goalX = 0;
    break;
  case BEDITOR_MOVE_FILE_END:
  case BEDITOR_MOVE_FILE_END_FC:
    target = BeditorLastLine(doc);
    if (target && !usable(target))
      target = prevUsable(doc, target);
    if (!target)
      return nullptr;
    tcol = motion == BEDITOR_MOVE_FILE_END ? lineEnd(doc, target) : firstNonBlank(target);
    if (motion == BEDITOR_MOVE_FILE_END)
      doc->goalX = 0;
    break;
  case BEDITOR_MOVE_FORWARD_WORD:
  case BEDITOR_MOVE_BACKWARD_WORD: {
    unsigned short c = (unsigned short)col;
    target = BeditorWordMotion(doc, cur, motion, 0, &c);
    int len = BeditorGetLineLength(target);
    // In vi mode a stop on punctuation leads to a second step: in "foo, bar" from 0 the first
    // lands on the comma at 3, the second on b at 5. A stop on a space stays.
    if (doc->viMoving && c < len && !wordChar((unsigned char)target->text[c]) && target->text[c] != ' ')
      target = BeditorWordMotion(doc, target, motion, 0, &c);
    // The column is kept while the line changes; _BeditorSetCursorLine limits it to the new line's
    // length.
    while (target && !usable(target))
      target = motion == BEDITOR_MOVE_FORWARD_WORD ? nextUsable(doc, target) : prevUsable(doc, target);
    if (!target)
      return nullptr;
    tcol = c;
    doc->goalX = 0;
    break;
  }
  default:
    return nullptr;
  }
  if (target == cur && tcol == col && motion != BEDITOR_MOVE_PAGE_LEFT)
    return nullptr;
  BeditorMoveCursorTo(w, target, tcol);
  return target;
}

void XmBeditorScroll(Widget w, int mode, int line)
{
  XmBeditorPart &b = P(w);
  int number = mode >= 2 && mode <= 4 ? line : b.cursorLine;
  BeditorLine *l = GetLineByNumber(b.doc, number);
  if (!l)
    return;
  int v = BeditorLineVisibleNumber(b.doc, l);
  int top = (v - 1) * b.lineHeight, bottom = top + b.lineHeight;
  int y;
  if (mode == 1 || mode == 3)
    y = bottom - b.textHeight;
  else if (mode == 4 || mode == 5)
    y = bottom - b.textHeight / 2;
  else
    y = top;
  // An extent not counted since it was last given up is counted now.
  if (!b.wantedHeight)
    CountDoc(w);
  // Keeps the view from passing the end of the text. The test for 0 must follow, as a text shorter
  // than the view makes this limit negative.
  if (y > b.wantedHeight - b.textHeight)
    y = b.wantedHeight - b.textHeight;
  if (y < 0)
    y = 0;
  if (b.verticalScrollBar) {
    // Marks the change of the scroll bar as the widget's own while its value is set.
    b.inScrollBarUpdate = True;
    XtVaSetValues(b.verticalScrollBar, XmNvalue, y, NULL);
    b.inScrollBarUpdate = False;
  }
  SetupView(w, b.hoffset, y);
}

// Scrolls sideways first, then vertically, each only if the cursor is outside the view. It uses
// the stored position, so the cursor must have been moved already.
void XmBeditorMakeCursorVisible(Widget w, int mode)
{
  XmBeditorPart &b = P(w);
  if (!XtIsRealized(w))
    return;
  int X = b.cursorX, W_ = b.textWidth;
  int h = b.hoffset;
  if (!(h < X && X < h + W_)) {
    // At least 1, or the loop below would not end in a very narrow view.
    int half = W_ / 2 > 0 ? W_ / 2 : 1;
    int n = 0;
    // Scrolls in steps of half the width, which leaves text visible on both sides: for width 400
    // and X 650, n goes 200, 400, 600 and the cursor appears 50 pixels in.
    if (X > half) {
      n = half;
      while (n + half < X)
        n += half;
    }
    if (n > b.wantedWidth - W_)
      n = b.wantedWidth - W_;
    if (n < 0)
      n = 0;
    if (n != h) {
      if (b.horizontalScrollBar) {
        b.inScrollBarUpdate = True;
        XtVaSetValues(b.horizontalScrollBar, XmNvalue, n, NULL);
        b.inScrollBarUpdate = False;
      }
      SetupView(w, n, b.voffset);
    }
  }
  int top = b.cursorY, bottom = top + b.lineHeight;
  int V = b.textHeight;
  if (top >= b.voffset && bottom <= b.voffset + V)
    return;
  // The smallest scroll that shows the whole line: to its top when it lies above the view, to its
  // bottom when below.
  int want = top < b.voffset ? top : bottom - V;
  if (want < 0)
    want = 0;
  if (want == b.voffset)
    return;
  if (mode == 6 || !b.verticalScrollBar) {
    if (b.verticalScrollBar) {
      b.inScrollBarUpdate = True;
      XtVaSetValues(b.verticalScrollBar, XmNvalue, want, NULL);
      b.inScrollBarUpdate = False;
    }
    SetupView(w, b.hoffset, want);
  } else
    XmBeditorScroll(w, mode, 1);
}

// Flags the lines of the first selection for redrawing. It does nothing once the selection flag is
// cleared, so callers mark first and clear afterwards.
void BeditorMarkSelection(BeditorDoc *doc)
{
  if (!(doc->flags & BEDITOR_DOC_SELECTION))
    return;
  BeditorLineBlock *h = nullptr;
  const BeditorSelection &s = doc->selection[0];
  BeditorLine *l = GetLineByNumber(doc, s.startLine);
  for (int n = s.startLine; l && n <= s.endLine; n++, l = NextLine(doc, l, &h))
    l->flags |= BEDITOR_LINE_REDRAW;
}

// Words act from left to right, except that select and block take effect after all motions
// wherever they stand. Unknown words are ignored.
void _XmBeditorCursorMove(Widget w, XEvent *event, String *params, Cardinal *count)
{
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  if (!count || *count == 0)
    return;
  BeditorEraseCursor(w);
  // The word native turns vi mode off for the motions after it; the saved value is put back on
  // both ways out of the loop.
  unsigned char vi = doc->viMoving;
  bool select = false, block = false;
  int placement = 6;
  for (Cardinal i = 0; i < *count; i++) {
    int code = BeditorMotionKeyword(params[i]);
    if (code == BEDITOR_MOVE_SELECT)
      select = true;
    else if (code == BEDITOR_MOVE_BLOCK)
      block = true;
    else if (code == BEDITOR_MOVE_NATIVE)
      doc->viMoving = 0;
    else if (code != BEDITOR_MOVE_UNKNOWN) {
      // A motion that fails ends the action: earlier motions stay done, but the selection, anchor,
      // scrolling and motion callback are skipped.
      if (!BeditorMoveCursor(w, &placement, code, event)) {
        doc->viMoving = vi;
        BeditorDrawCursor(w);
        return;
      }
    }
  }
  doc->viMoving = vi;
  if (select)
    BeditorSelectToCursor(w, block);
  else {
    if (doc->flags & BEDITOR_DOC_SELECTION) {
      BeditorMarkSelection(doc);
      doc->flags &= (unsigned char)~(BEDITOR_DOC_SELECTION | BEDITOR_DOC_BLOCK_SELECTION);
      BeditorSetAnchor(w, 0, 0);
      RefreshViewPort(w);
    }
    // Without select the anchor follows the cursor, so a later move with select extends from here.
    BeditorSetAnchor(w, b.cursorLine, b.cursorColumn);
  }
  XmBeditorMakeCursorVisible(w, placement);
  BeditorDrawCursor(w);
  // Called last, when the view has scrolled and the reported pixel position is final.
  BeditorCallMotion(w, event);
  // A click into one of several views gives it the keys.
  if (XmGetFocusWidget(w) != w)
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
}

} // extern "C"
