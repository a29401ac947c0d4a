// XmBeditor editing: the line primitives, position keeping, the editing
// and bookmark actions, and undo and redo.
#include "widget/BeditorP.h"

#include <Xm/VirtKeys.h>
#include <Xm/XmIm.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

XmBeditorWidget W(Widget w) { return (XmBeditorWidget)w; }
XmBeditorPart &P(Widget w) { return W(w)->beditor; }

// The length comes from BeditorGetLineLength, not from a closing NUL. The result is a copy, so it
// stays valid after the line is changed or freed, which the joining and splitting code below
// relies on.
std::string textOf(BeditorLine *l) { return std::string(l->text, (size_t)BeditorGetLineLength(l)); }

// Changes a line's text and flags it for drawing and colouring again. It neither records undo nor
// moves positions nor marks the document modified; the callers do that. `typed` adds
// BEDITOR_LINE_TYPED, which asks for indentation.
void setText(BeditorDoc *doc, BeditorLine *l, const std::string &t, bool typed)
{
  BeditorSetLineText(doc, l, t.data(), t.size());
  l->flags |= BEDITOR_LINE_REDRAW | BEDITOR_LINE_RECOLOUR | BEDITOR_LINE_CHANGED;
  if (typed)
    l->flags |= BEDITOR_LINE_TYPED;
}

// Returns the line length when there is nothing but blanks and tabs, and 0 for an empty line.
// mayIndent depends on this: both cases compare equal to the length and count as blank.
int firstNonBlankOf(BeditorLine *l)
{
  int len = BeditorGetLineLength(l), i = 0;
  while (i < len && (l->text[i] == ' ' || l->text[i] == '\t'))
    i++;
  return i;
}

// A key typed into a line that holds text leaves its indentation as it is:
// only a line of blanks and tabs (a new line, the indentation the widget
// gave it) takes its level's indentation from the colouring.  Tab, the
// brace block and a line split ask for indentation themselves.
bool mayIndent(BeditorLine *l) { return firstNonBlankOf(l) == BeditorGetLineLength(l); }

// firstDirty is the lowest line number touched, with 0 meaning none. With firstDirty at 7, marking
// 4 lowers it to 4 and marking 9 leaves it at 7. A number below 1 is stored as 1, since 0 would
// read as nothing dirty.
void markDirty(BeditorDoc *doc, int number)
{
  if (!doc->firstDirty || number < doc->firstDirty)
    doc->firstDirty = number > 0 ? number : 1;
}

// Clearing the colour-done bit goes with each change of text, because the earlier colouring no
// longer matches.
void modified(BeditorDoc *doc)
{
  doc->flags |= BEDITOR_DOC_MODIFIED;
  doc->flags &= (unsigned char)~(BEDITOR_DOC_COLOUR_DONE);
}

// Undo records.
struct UndoRec {
  int first, count;
  std::vector<std::string> texts;
  // Runs parallel to `texts`, with 0 for a line without a bookmark.
  std::vector<int> bookmarks; // bookmark numbers the saved lines carried
  // The cursor before the edit. The column is stored one higher than the real one, and a
  // cursorLine of 0 or less means that the cursor is not to be restored.
  int cursorLine, cursorColumn1;
  // Whether the document counted as modified before the edit; replaying the record puts this state
  // back.
  int modified;
  // When set, replaying goes straight on to the next older record, so that both make one step for
  // the user.
  int chained;
  UndoRec *next;
};

// Returns a reference to the document's own list head, so an assignment through undoList or
// redoList changes the document.
UndoRec *&undoList(BeditorDoc *doc) { return *(UndoRec **)&doc->undo; }
UndoRec *&redoList(BeditorDoc *doc) { return *(UndoRec **)&doc->redo; }

// Frees the given record and all older ones linked behind it; a null list is fine. The link is
// read before the delete because it lives in the record.
void BeditorFreeUndo(UndoRec *r)
{
  while (r) {
    UndoRec *n = r->next;
    delete r;
    r = n;
  }
}

// Calls the line callbacks of each view that has them, until one sets `stop`; views after that one
// are not called. For removals the answer counts. For insertions the callers use this purely as a
// notification and ignore the result.
bool stopped(BeditorDoc *doc, int reason, int first, int count)
{
  for (int i = 0; i < doc->viewCount; i++) {
    Widget v = (Widget)doc->views[i];
    if (!P(v).lineCallback)
      continue;
    XmBeditorLineCallbackStruct cb = {reason, first, count, 0};
    XtCallCallbackList(v, P(v).lineCallback, &cb);
    if (cb.stop)
      return true;
  }
  return false;
}

void notifyBookmark(Widget w, int reason, int number, int line, BeditorLine *l)
{
  BeditorDoc *doc = P(w).doc;
  Widget first = doc->viewCount ? (Widget)doc->views[0] : w;
  if (!P(first).bookmarkCallback)
    return;
  XmBeditorBookmarkCallbackStruct cb;
  cb.reason = reason;
  cb.event = nullptr;
  cb.bookmark = number;
  cb.line = line;
  // A removed bookmark is reported without text. Otherwise the callbacks get a private copy that
  // is freed as soon as they return, so a callback that wants to keep the text must copy it.
  std::string t = l && reason != XmBEDITOR_BOOKMARK_REMOVED ? textOf(l) : std::string();
  cb.text = l && reason != XmBEDITOR_BOOKMARK_REMOVED ? strdup(t.c_str()) : nullptr;
  XtCallCallbackList(first, P(w).bookmarkCallback, &cb);
  free(cb.text);
}

// Gives one more than the highest number in use, so gaps are not filled: with bookmarks 1 and 5
// the next is 6, and with none it is 1. Walks the whole document.
int nextFreeBookmark(BeditorDoc *doc)
{
  int top = 0;
  BeditorLineBlock *h = nullptr;
  for (BeditorLine *l = GetLineByNumber(doc, 1); l; l = NextLine(doc, l, &h)) {
    int b = BeditorGetBookmark(doc, l);
    if (b > top)
      top = b;
  }
  return top + 1;
}

// Searches from the top, so the first of several equal numbers wins. `*at` is written only when a
// line is found; callers must not read it after a null result.
BeditorLine *lineWithBookmark(BeditorDoc *doc, int number, int *at)
{
  BeditorLineBlock *h = nullptr;
  int n = 1;
  for (BeditorLine *l = GetLineByNumber(doc, 1); l; l = NextLine(doc, l, &h), n++)
    if (BeditorGetBookmark(doc, l) == number) {
      *at = n;
      return l;
    }
  return nullptr;
}

bool refused(Widget w, XEvent *event) { return BeditorRefusesEdit(w, event); }

// The shared ending of the editing actions. The cursor was erased before the edit, so it is drawn
// again only after the text has been refreshed. The anchor moves to the cursor, and the callbacks
// run once text, cursor and anchor agree.
void commonTail(Widget w, XEvent *event, int reason)
{
  XmBeditorPart &b = P(w);
  BeditorRefresh(w);
  BeditorDrawCursor(w);
  BeditorSetAnchor(w, b.cursorLine, b.cursorColumn);
  BeditorCallChanged(w, event, reason);
  BeditorCallMotion(w, event);
  XmBeditorMakeCursorVisible(w, 6);
}

// Where an editing action at the cursor starts.
struct EditStart {
  BeditorDoc *doc = nullptr;
  BeditorLine *line = nullptr; // the cursor's line
  int n = 0, col = 0;          // the cursor's line number and column
};

// Starts an editing action at the cursor: false when the widget refuses
// edits; else the cursor is erased and `at` says where it stood.
bool startEdit(Widget w, XEvent *event, EditStart *at)
{
  if (refused(w, event))
    return false;
  XmBeditorPart &b = P(w);
  BeditorEraseCursor(w);
  // The position is copied because the edit itself may move b.cursorLine and b.cursorColumn
  // through BeditorShiftPositions, while the action still needs to know where it began.
  at->doc = b.doc;
  at->n = b.cursorLine;
  at->col = b.cursorColumn;
  at->line = GetLineByNumber(b.doc, b.cursorLine);
  return true;
}

// Asks the line callbacks whether line `first` may go: when one stops the
// removal, the cursor is drawn again and true returned.
bool removalStopped(Widget w, int first)
{
  // Must be asked before anything is recorded or changed, as there is nothing here to take an edit
  // back.
  if (!stopped(P(w).doc, XmBEDITOR_LINES_REMOVED, first, 1))
    return false;
  BeditorDrawCursor(w);
  return true;
}

// Ends an editing action that changed the text: the document is modified,
// the cursor goes to column `col` of line n (of the last line when n is
// past the end) and the views follow.
void finishEdit(Widget w, XEvent *event, int n, int col)
{
  BeditorDoc *doc = P(w).doc;
  modified(doc);
  if (n > BeditorLineCount(doc))
    n = BeditorLineCount(doc);
  _BeditorSetCursorLine(w, GetLineByNumber(doc, n), col);
  commonTail(w, event, XmBEDITOR_CHANGED);
}

} // namespace

extern "C" {

// A suspended widget refuses silently. A view-only one also calls the changed callbacks, although
// no text has changed, so the application hears of the attempt.
int BeditorRefusesEdit(Widget w, XEvent *event)
{
  if (P(w).suspended)
    return 1;
  if (P(w).viewOnly) {
    BeditorCallChanged(w, event, XmBEDITOR_CHANGED);
    return 1;
  }
  return 0;
}

int BeditorAdjustPosition(int L, int line, int dl, unsigned short *column, int limit, int dc)
{
  if (line < L)
    return line;
  if (line > L)
    return line + dl;
  if (*column <= limit)
    return line;
  // A negative dc is subtracted and stops at 0. Otherwise, if the line stays (dl 0), dc is the new
  // column itself: cutting a line at column 5 brings column 12 back to 5. If the line moves, dc is
  // added: joining onto a line of 20 characters turns column 3 into 23.
  if (dc < 0)
    *column = (unsigned short)(*column < -dc ? 0 : *column + dc);
  else
    *column = (unsigned short)(dl == 0 ? dc : *column + dc);
  return line + dl;
}

// Carries everything that points into the text across a change of lines: the anchor, both ends of
// the selection and the cursor of each view on the document. It works on numbers alone, so callers
// may run it before or after the lines themselves change, but exactly once for each change.
void BeditorShiftPositions(BeditorDoc *doc, int L, int dl, int limit, int dc)
{
  doc->anchorLine = BeditorAdjustPosition(L, doc->anchorLine, dl, &doc->anchorColumn, limit, dc);
  BeditorSelection &s = doc->selection[0];
  s.startLine = BeditorAdjustPosition(L, s.startLine, dl, &s.startColumn, limit, dc);
  s.endLine = BeditorAdjustPosition(L, s.endLine, dl, &s.endColumn, limit, dc);
  for (int i = 0; i < doc->viewCount; i++) {
    XmBeditorPart &v = P((Widget)doc->views[i]);
    // BeditorAdjustPosition works on an unsigned short, so the column goes through a local copy
    // and back.
    unsigned short c = (unsigned short)v.cursorColumn;
    v.cursorLine = BeditorAdjustPosition(L, v.cursorLine, dl, &c, limit, dc);
    v.cursorColumn = c;
  }
}

// Shifts positions within a single line. The anchor and selection ends move when they are at
// `column` or after it, a cursor only when it is after it. Inserting 3 characters at column 5
// takes an anchor at 5 to 8, leaves a cursor at 5 alone, and takes a cursor at 6 to 9. The
// inserting view sets its own cursor afterwards.
void BeditorShiftColumns(BeditorDoc *doc, int L, int column, int delta)
{
  if (doc->anchorLine == L && doc->anchorColumn >= column)
    doc->anchorColumn = (unsigned short)(doc->anchorColumn + delta);
  BeditorSelection &s = doc->selection[0];
  if (s.startLine == L && s.startColumn >= column)
    s.startColumn = (unsigned short)(s.startColumn + delta);
  if (s.endLine == L && s.endColumn >= column)
    s.endColumn = (unsigned short)(s.endColumn + delta);
  for (int i = 0; i < doc->viewCount; i++) {
    XmBeditorPart &v = P((Widget)doc->views[i]);
    if (v.cursorLine == L && v.cursorColumn > column)
      v.cursorColumn += delta;
  }
}

// Saves `saved` lines from `line` on, as they are now, and notes that the edit will leave `count`
// lines in their place. It must run before the text or the cursor changes, or undo would restore
// the wrong state. With undo switched off (depth 0) nothing is recorded, so callers must not
// assume that a new record exists.
void BeditorRecordUndo(Widget w, BeditorLine *line, int saved, int count)
{
  BeditorDoc *doc = P(w).doc;
  if (doc->undoDepth <= 0 || !line)
    return;
  BeditorTrimUndo(doc);
  UndoRec *r = new UndoRec();
  r->modified = (doc->flags & BEDITOR_DOC_MODIFIED) ? 1 : 0;
  r->first = BeditorLineNumber(doc, line);
  r->count = count;
  BeditorLineBlock *h = nullptr;
  for (BeditorLine *l = line; l && saved > 0; l = NextLine(doc, l, &h), saved--) {
    r->texts.push_back(textOf(l));
    r->bookmarks.push_back(BeditorGetBookmark(doc, l));
  }
  r->cursorLine = P(w).cursorLine;
  r->cursorColumn1 = P(w).cursorColumn + 1;
  r->next = undoList(doc);
  undoList(doc) = r;
  // A new edit ends the chance to redo: the redo records name line numbers of a text that no
  // longer exists once this edit is made.
  BeditorFreeUndo(redoList(doc));
  redoList(doc) = nullptr;
}

// Widens the range of the newest record when its edit left more lines than were announced to
// BeditorRecordUndo.
void BeditorGrowUndo(BeditorDoc *doc, int lines)
{
  if (UndoRec *r = undoList(doc))
    r->count += lines;
}

void BeditorShiftUndo(BeditorDoc *doc, int number, int delta)
{
  for (UndoRec *list : {undoList(doc), redoList(doc)})
    for (UndoRec *r = list; r; r = r->next) {
      if (r->first >= number)
        r->first += delta;
      else if (r->first + r->count > number)
        r->count += delta; // lines added or taken inside the record's range
      if (r->cursorLine >= number)
        r->cursorLine += delta;
    }
}

// Ties the newest record to the one before it. Call it after the second edit has been recorded;
// with fewer than two records it does nothing.
void BeditorChainUndo(BeditorDoc *doc)
{
  if (undoList(doc) && undoList(doc)->next)
    undoList(doc)->chained = 1;
}

// A depth of 0 empties the undo list. Otherwise the walk takes undoDepth steps from the newest
// record and frees what lies behind the one it reaches: with depth 2 it ends on the third record,
// and the fourth and older go.
void BeditorTrimUndo(BeditorDoc *doc)
{
  if (doc->undoDepth <= 0) {
    BeditorFreeUndo(undoList(doc));
    undoList(doc) = nullptr;
    return;
  }
  UndoRec *r = undoList(doc);
  for (int kept = 1; r && kept < doc->undoDepth + 1; kept++)
    r = r->next;
  if (r) {
    BeditorFreeUndo(r->next);
    r->next = nullptr;
  }
}

int BeditorUndoCount(BeditorDoc *doc, int redo)
{
  int n = 0;
  for (UndoRec *r = redo ? redoList(doc) : undoList(doc); r; r = r->next)
    n++;
  return n;
}

void BeditorFreeUndoLists(BeditorDoc *doc)
{
  BeditorFreeUndo(undoList(doc));
  BeditorFreeUndo(redoList(doc));
  undoList(doc) = redoList(doc) = nullptr;
}

int XmBeditorGetUndoDepth(Widget w) { return P(w).doc->undoDepth; }

// Returns the old depth so the caller can put it back. A negative depth counts as 0, which
// discards the undo records at once.
int XmBeditorSetUndoDepth(Widget w, int depth)
{
  BeditorDoc *doc = P(w).doc;
  int old = doc->undoDepth;
  doc->undoDepth = depth < 0 ? 0 : depth;
  BeditorTrimUndo(doc);
  return old;
}

// After a save: taking changes back leaves the document modified.
void XmBeditorSetState(Widget w, int modifiedFlag, int notify)
{
  BeditorDoc *doc = P(w).doc;
  if (modifiedFlag)
    doc->flags |= BEDITOR_DOC_MODIFIED;
  else {
    doc->flags &= (unsigned char)~BEDITOR_DOC_MODIFIED;
    // The saved text is the current one, so replaying a record from either list leads away from
    // it. Without this, undoing past the save could show the document as unmodified.
    for (UndoRec *r = undoList(doc); r; r = r->next)
      r->modified = 1;
    for (UndoRec *r = redoList(doc); r; r = r->next)
      r->modified = 1;
  }
  if (notify)
    BeditorCallChanged(w, nullptr, XmBEDITOR_CHANGED);
}

void BeditorUndoRedo(Widget w, int undo)
{
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  // Both are references to the list heads in the document, so assigning to them below pops from
  // one list and pushes onto the other.
  UndoRec *&source = undo ? undoList(doc) : redoList(doc);
  UndoRec *&target = undo ? redoList(doc) : undoList(doc);
  if (!source)
    return;
  BeditorEraseCursor(w);
  doc->flags &= (unsigned char)~(BEDITOR_DOC_SELECTION | BEDITOR_DOC_BLOCK_SELECTION);
  int net = 0, chained = 0, lastFirst = 0;
  for (;;) {
    UndoRec *r = source;
    if (!r)
      break;
    UndoRec *o = new UndoRec();
    // The first inverse of a step is unchained and later ones are chained. As the target list is a
    // stack, the last one pushed is replayed first and leads back to the unchained one, where the
    // opposite step ends.
    o->chained = chained;
    // Undo hands on the position from before the edit. Redo notes the present cursor, which has to
    // be read here because the cursor is moved just below.
    o->cursorLine = undo ? r->cursorLine : b.cursorLine;
    o->cursorColumn1 = undo ? r->cursorColumn1 : b.cursorColumn + 1;
    doc->firstDirty = 0;
    int total = BeditorLineCount(doc);
    // The last line of the recorded range, held within the document; with count 0 it is the place
    // where the saved lines belong.
    int lNumber = r->count > 0 ? r->first + r->count - 1 : r->first;
    if (lNumber > total)
      lNumber = total;
    BeditorLine *L = GetLineByNumber(doc, lNumber);
    BeditorMoveCursorTo(w, L, 0);
    BeditorLine *after;
    if (r->count > 0)
      after = GetLineByNumber(doc, lNumber);
    else if (r->first > total)
      after = BeditorLastLine(doc);
    else
      after = lNumber > 1 ? GetLineByNumber(doc, lNumber - 1) : nullptr;
    o->first = r->first;
    for (size_t i = 0; i < r->texts.size(); i++) {
      after = BeditorNewLineBytes(doc, r->texts[i].data(), r->texts[i].size(), after);
      after->flags |= BEDITOR_LINE_REDRAW | BEDITOR_LINE_RECOLOUR | BEDITOR_LINE_CHANGED;
      int mark = r->bookmarks[i];
      if (mark) {
        // The line takes back its own number unless another line holds it.
        int at;
        if (lineWithBookmark(doc, mark, &at))
          mark = nextFreeBookmark(doc);
        BeditorSetBookmark(doc, after, mark);
      }
      // The lines put in now are the ones the inverse will have to take out.
      o->count++;
      net++;
    }
    for (int i = 0; i < r->count; i++) {
      // Always fetches line r->first, because the rest moves up after each removal. The restored
      // lines lie behind the range and so slide into its place.
      BeditorLine *gone = GetLineByNumber(doc, r->first);
      if (!gone)
        break;
      o->texts.push_back(textOf(gone));
      o->bookmarks.push_back(BeditorGetBookmark(doc, gone));
      if (BeditorLineCount(doc) == 1) {
        // The document keeps one line.
        BeditorNewLine(doc, "", gone);
        gone = GetLineByNumber(doc, r->first);
      }
      BeditorFreeLine(doc, gone);
      net--;
    }
    if (BeditorLine *at = GetLineByNumber(doc, r->first))
      at->flags |= BEDITOR_LINE_REDRAW_REST;
    // The cursor goes to the recorded place, held to the lines that are left. The stored column is
    // one too high, hence the - 1.
    if (r->cursorLine > 0) {
      int cl = r->cursorLine;
      if (cl > BeditorLineCount(doc))
        cl = BeditorLineCount(doc);
      b.cursorLine = cl > 0 ? cl : 1;
      BeditorMoveCursorTo(w, GetLineByNumber(doc, b.cursorLine), r->cursorColumn1 - 1);
    }
    // The inverse keeps the present modified state before the document takes over the record's, so
    // undo followed by redo returns to the same flag.
    o->modified = (doc->flags & BEDITOR_DOC_MODIFIED) ? 1 : 0;
    if (r->modified)
      doc->flags |= BEDITOR_DOC_MODIFIED;
    else
      doc->flags &= (unsigned char)~BEDITOR_DOC_MODIFIED;
    o->next = target;
    target = o;
    lastFirst = r->first;
    // The list head moves on, and r's chain flag is read, before r is deleted.
    source = r->next;
    bool more = r->chained && source;
    delete r;
    if (!more)
      break;
    chained = 1;
  }
  // The views hear once of the net change of the whole step: a replay that puts in 1 line and
  // takes out 2 reports 1 line removed. The change is already made, so `stop` is not looked at.
  if (net != 0)
    for (int i = 0; i < doc->viewCount; i++) {
      Widget v = (Widget)doc->views[i];
      if (!P(v).lineCallback)
        continue;
      XmBeditorLineCallbackStruct cb = {net > 0 ? XmBEDITOR_LINES_INSERTED : XmBEDITOR_LINES_REMOVED,
                                        lastFirst, net > 0 ? net : -net, 0};
      XtCallCallbackList(v, P(v).lineCallback, &cb);
    }
  BeditorCallChanged(w, nullptr, XmBEDITOR_CHANGED);
  // Colouring and parser state belong to the text before the replay; both are dropped before the
  // views are drawn again.
  doc->flags &= (unsigned char)~(BEDITOR_DOC_COLOUR_DONE);
  doc->firstDirty = 0;
  XmBeditorFreeParserInfo(doc);
  for (int i = 0; i < doc->viewCount; i++) {
    P((Widget)doc->views[i]).wantedHeight = 0;
    DrawDocument((Widget)doc->views[i]);
  }
  BeditorSetAnchor(w, b.cursorLine, b.cursorColumn);
  BeditorCallMotion(w, nullptr);
  XmBeditorMakeCursorVisible(w, 5);
}

void XmBeditorUndo(Widget w) { BeditorUndoRedo(w, 1); }
void XmBeditorRedo(Widget w) { BeditorUndoRedo(w, 0); }

// Puts text without newlines into one line and leaves the cursor behind it. Into "abcdef" at
// column 4, "XYZ" gives "abcdXYZef" when inserting and "abcdXYZ" when overstriking: only the 2
// characters left are replaced and the line grows by the rest. A column past the end is taken as
// the end.
void BeditorInsertInLine(Widget w, BeditorLine *line, int number, int column, const char *text, int length,
                         int overstrike)
{
  BeditorDoc *doc = P(w).doc;
  std::string t = textOf(line);
  if (column > (int)t.size())
    column = (int)t.size();
  if (!overstrike) {
    t.insert((size_t)column, text, (size_t)length);
    // A number of 0 leaves the stored positions alone. Overstriking does not shift them either, as
    // the characters after the new text keep their columns.
    if (number > 0)
      BeditorShiftColumns(doc, number, column, length);
  } else {
    t.replace((size_t)column, std::min((size_t)length, t.size() - (size_t)column), text, (size_t)length);
  }
  // mayIndent looks at the line before setText replaces its text, so what counts is whether the
  // line was blank before this insertion.
  setText(doc, line, t, mayIndent(line));
  P(w).cursorColumn = column + length;
}

// Breaks line n at `column` and returns the lower line, which is line n + 1. Stored positions are
// shifted here, but the undo record and the modified flag are left to the caller. `line` may no
// longer be used afterwards; go on with the returned one.
BeditorLine *BeditorSplitLine(BeditorDoc *doc, BeditorLine *line, int n, int column)
{
  int len = BeditorGetLineLength(line);
  if (column > len)
    column = len;
  if (column == 0 || len == 0) {
    // With nothing before the break, an empty line goes in above and the line itself moves down
    // whole, keeping whatever is attached to it. Limit -1 with dc 0 takes each position on it down
    // one line in the same column.
    BeditorShiftPositions(doc, n, 1, -1, 0);
    BeditorLine *prev = PrevLine(doc, line, nullptr);
    BeditorLine *fresh = BeditorNewLine(doc, "", prev);
    fresh->flags |= BEDITOR_LINE_REDRAW | BEDITOR_LINE_REDRAW_REST | BEDITOR_LINE_RECOLOUR;
    line = GetLineByNumber(doc, n + 1);
    line->flags |= BEDITOR_LINE_RECOLOUR | BEDITOR_LINE_CHANGED;
    stopped(doc, XmBEDITOR_LINES_INSERTED, n, 1);
    return line;
  }
  std::string t = textOf(line);
  std::string tail = t.substr((size_t)column);
  BeditorLine *fresh = BeditorNewLineBytes(doc, tail.data(), tail.size(), line);
  line = GetLineByNumber(doc, n);
  // Positions after the break go to the new line, counted from its start. One exactly at the break
  // stays at the end of the upper line, so a caller that wants its cursor below must move it
  // there.
  BeditorShiftPositions(doc, n, 1, column, -column);
  std::string head = t.substr(0, (size_t)column);
  bool blankHead = head.find_first_not_of(" \t") == std::string::npos;
  // When just indentation is left above, the real content has moved down, so the line's id and
  // bookmark go with it. The bookmark is taken off the old line first, so that no two lines hold
  // the same number.
  if (blankHead) {
    BeditorSetLineId(doc, fresh, BeditorGetLineId(doc, line));
    BeditorSetLineId(doc, line, 0);
    int mark = BeditorGetBookmark(doc, line);
    if (mark) {
      BeditorSetBookmark(doc, line, 0);
      BeditorSetBookmark(doc, fresh, mark);
    }
  }
  setText(doc, line, head, false);
  line->flags |= BEDITOR_LINE_REDRAW_REST;
  fresh = GetLineByNumber(doc, n + 1);
  fresh->flags |= BEDITOR_LINE_REDRAW | BEDITOR_LINE_REDRAW_REST | BEDITOR_LINE_RECOLOUR;
  stopped(doc, XmBEDITOR_LINES_INSERTED, n, 1);
  return fresh;
}

// Inserts text of any number of lines at the cursor as one undo record. Pieces between newlines go
// in through BeditorInsertInLine, and each newline splits the line. "a\nb\nc" saves 1 line and
// adds 2, so the record ends with count 3 and undo turns three lines back into one. Refreshing and
// the callbacks are left to the caller.
void BeditorInsertString(Widget w, const char *text, int length, int overstrike)
{
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  BeditorLine *line = GetLineByNumber(doc, b.cursorLine);
  if (!line)
    return;
  BeditorRecordUndo(w, line, 1, 1);
  int added = 0;
  int n = b.cursorLine, col = b.cursorColumn;
  markDirty(doc, n);
  int i = 0;
  while (i < length) {
    int j = i;
    while (j < length && text[j] != '\n')
      j++;
    int pieceEnd = j;
    // A carriage return directly before a newline is dropped and the document is marked as using
    // CRLF. For a bare "\r\n" the piece becomes empty and just the split remains. A carriage
    // return elsewhere stays in the text.
    if (j < length && pieceEnd > i && text[pieceEnd - 1] == '\r') {
      pieceEnd--;
      doc->flags |= BEDITOR_DOC_CRLF;
    }
    if (pieceEnd > i) {
      BeditorInsertInLine(w, line, n, col, text + i, pieceEnd - i, overstrike);
      // BeditorInsertInLine has set the cursor behind the piece; that column is where the next
      // split or piece starts.
      col = b.cursorColumn;
      line = GetLineByNumber(doc, n);
    }
    if (j >= length)
      break;
    line = BeditorSplitLine(doc, line, n, col);
    line->flags |= BEDITOR_LINE_TYPED;
    n++;
    col = 0;
    added++;
    i = j + 1;
    // A NUL right after a newline ends the insertion, even if `length` reaches further.
    if (i < length && text[i] == '\0')
      break;
  }
  _BeditorSetCursorLine(w, GetLineByNumber(doc, n), col);
  // The record was made with count 1 before the number of new lines was known. The depth test
  // makes sure there is a record from this call to correct.
  if (UndoRec *r = undoList(doc))
    if (doc->undoDepth > 0)
      r->count += added;
  modified(doc);
}

// Removes a line and returns the one now at its number, or the last line if it was the last. It
// neither records undo nor shifts positions, so callers do both first. With `notify` set, a
// bookmark on the line is reported as removed while the line still exists.
BeditorLine *BeditorDeleteLine(Widget w, BeditorLine *line, int notify, int)
{
  BeditorDoc *doc = P(w).doc;
  int n = BeditorLineNumber(doc, line);
  int mark = BeditorGetBookmark(doc, line);
  if (mark && notify)
    notifyBookmark(w, XmBEDITOR_BOOKMARK_REMOVED, mark, n, nullptr);
  // A document never drops to zero lines: an empty line is added before its only line goes.
  if (BeditorLineCount(doc) == 1) {
    BeditorNewLine(doc, "", line);
    line = GetLineByNumber(doc, n);
  }
  BeditorFreeLine(doc, line); // loads, saves and clears the parser context itself
  BeditorLine *now = GetLineByNumber(doc, n);
  if (!now)
    now = BeditorLastLine(doc);
  now->flags |= BEDITOR_LINE_REDRAW | BEDITOR_LINE_REDRAW_REST | BEDITOR_LINE_RECOLOUR | BEDITOR_LINE_CHANGED;
  // Marking starts one line above the gap, because that line now has a new neighbour.
  markDirty(doc, n > 1 ? n - 1 : 1);
  return now;
}

// Deletes from `column` on, according to BeditorPositionKind: kinds 0 and 1 cut the text there,
// kind 0 also dropping the line's bookmark; kind 2 joins the next line on; any other kind removes
// the whole line. Returns the line now at that place, or null when kind 2 finds no next line. The
// undo record must exist before the call.
BeditorLine *BeditorDeleteToEnd(Widget w, BeditorLine *line, int column)
{
  BeditorDoc *doc = P(w).doc;
  int n = BeditorLineNumber(doc, line);
  markDirty(doc, n);
  int kind = BeditorPositionKind(line, column);
  if (kind == 0) {
    if (int mark = BeditorGetBookmark(doc, line)) {
      notifyBookmark(w, XmBEDITOR_BOOKMARK_REMOVED, mark, n, nullptr);
      BeditorSetBookmark(doc, line, 0);
    }
    kind = 1;
  }
  if (kind == 1) {
    BeditorShiftPositions(doc, n, 0, column, column);
    setText(doc, line, textOf(line).substr(0, (size_t)column), false);
    return line;
  }
  if (kind == 2) {
    BeditorLine *next = NextLine(doc, line, nullptr);
    if (!next)
      return nullptr;
    std::string t = textOf(next);
    int len = BeditorGetLineLength(line);
    // Positions on the next line move to the end of this one before the lines are joined: with 20
    // characters here, (n + 1, 3) becomes (n, 23). `len` must therefore be taken while this line
    // still has its old text.
    BeditorShiftPositions(doc, n + 1, -1, -1, len);
    std::string joined = textOf(line) + t;
    setText(doc, line, joined, false);
    BeditorDeleteLine(w, GetLineByNumber(doc, n + 1), 1, 1);
    return GetLineByNumber(doc, n);
  }
  BeditorShiftPositions(doc, n, -1, 0, 0);
  BeditorLine *after = BeditorDeleteLine(w, line, 1, 1);
  markDirty(doc, n);
  return after;
}

// Returns 1 and puts the cursor and the anchor at the start of the line, or returns 0 and leaves
// everything as it was when no line has the number.
int XmBeditorGotoBookmark(Widget w, int number)
{
  BeditorDoc *doc = P(w).doc;
  int at;
  BeditorLine *l = lineWithBookmark(doc, number, &at);
  if (!l)
    return 0;
  BeditorEraseCursor(w);
  BeditorMoveCursorTo(w, l, 0);
  BeditorSetAnchor(w, P(w).cursorLine, 0);
  BeditorCallMotion(w, nullptr);
  XmBeditorMakeCursorVisible(w, 5);
  RefreshViewPort(w);
  BeditorDrawCursor(w);
  return 1;
}

int XmBeditorClearBookmark(Widget w, int number)
{
  BeditorDoc *doc = P(w).doc;
  int at = 0;
  BeditorLine *l = lineWithBookmark(doc, number, &at);
  if (!l) {
    notifyBookmark(w, XmBEDITOR_BOOKMARK_REMOVED, number, 0, nullptr);
    return 0;
  }
  BeditorEraseCursor(w);
  notifyBookmark(w, XmBEDITOR_BOOKMARK_REMOVED, number, at, nullptr);
  BeditorSetBookmark(doc, l, 0);
  l->flags |= BEDITOR_LINE_REDRAW;
  RefreshViewPort(w);
  BeditorDrawCursor(w);
  return 1;
}

// Re-indents lines first..last to their stored levels as one undo step:
// the lines whose text changed are saved in one record and the document
// becomes modified (and says so); nothing is recorded when no text changed.
// Returns whether any text changed.
static bool indentLines(Widget w, int first, int last, XEvent *event)
{
  BeditorDoc *doc = P(w).doc;
  std::vector<std::string> before;
  std::vector<int> marks;
  // Copies texts and bookmarks before the indentation runs. Numbers past the end of the document
  // are skipped, so `before` may be shorter than the range asked for.
  for (int i = first; i <= last; i++)
    if (BeditorLine *l = GetLineByNumber(doc, i)) {
      before.push_back(textOf(l));
      marks.push_back(BeditorGetBookmark(doc, l));
    }
  BeditorIndentLines(doc, w, first, first + (int)before.size() - 1);
  int lo = -1, hi = -1;
  for (int i = 0; i < (int)before.size(); i++)
    if (textOf(GetLineByNumber(doc, first + i)) != before[(size_t)i]) {
      if (lo < 0)
        lo = i;
      hi = i;
    }
  if (lo < 0)
    return false;
  if (doc->undoDepth > 0) {
    // The text has already changed, so BeditorRecordUndo is told to save no lines, and the earlier
    // copies are put into the record instead. It is only safe to take the list head as that record
    // because the depth was tested.
    BeditorRecordUndo(w, GetLineByNumber(doc, first + lo), 0, hi - lo + 1);
    UndoRec *r = undoList(doc);
    r->texts.assign(before.begin() + lo, before.begin() + hi + 1);
    r->bookmarks.assign(marks.begin() + lo, marks.begin() + hi + 1);
  }
  markDirty(doc, first + lo);
  modified(doc);
  BeditorCallChanged(w, event, XmBEDITOR_CHANGED);
  return true;
}

// Deletes the text of the ordinary selection as one undoable step; the
// cursor goes to where the selection began.
void BeditorDeleteSelection(Widget w)
{
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  if (!(doc->flags & BEDITOR_DOC_SELECTION))
    return;
  // A copy, because BeditorShiftPositions changes the document's selection while the lines are
  // being removed.
  BeditorSelection s = doc->selection[0];
  doc->flags &= (unsigned char)~(BEDITOR_DOC_SELECTION | BEDITOR_DOC_BLOCK_SELECTION);
  BeditorLine *first = GetLineByNumber(doc, s.startLine);
  BeditorLine *last = GetLineByNumber(doc, s.endLine);
  if (!first || !last)
    return;
  if (s.endColumn > last->length && NextLine(doc, last, nullptr)) {
    // the selection takes the line end: the next line joins
    s.endLine++;
    s.endColumn = 0;
    last = GetLineByNumber(doc, s.endLine);
    first = GetLineByNumber(doc, s.startLine);
  }
  BeditorRecordUndo(w, first, s.endLine - s.startLine + 1, 1);
  // What survives is the text before the start and the text after the end, and both are copied
  // before any line goes. Within one line, "abcdef" selected from 1 to 4 leaves "a" and "ef", and
  // the loop below does not run.
  std::string head = textOf(first).substr(0, std::min<size_t>(s.startColumn, first->length));
  std::string lastText = textOf(last);
  std::string tail = lastText.substr(std::min<size_t>(s.endColumn, lastText.size()));
  // Goes from the bottom up, so the numbers of the lines still to be removed stay right. The first
  // line is kept and receives the joined text.
  for (int n = s.endLine; n > s.startLine; n--) {
    BeditorShiftPositions(doc, n, -1, -1, 0);
    BeditorDeleteLine(w, GetLineByNumber(doc, n), 1, 1);
  }
  first = GetLineByNumber(doc, s.startLine);
  setText(doc, first, head + tail, false);
  first->flags |= BEDITOR_LINE_REDRAW_REST;
  markDirty(doc, s.startLine);
  modified(doc);
  _BeditorSetCursorLine(w, first, (int)head.size());
}

// Decides whether an edit at the cursor replaces the selection. With the cursor inside, the
// selected text is deleted and 1 returned, and the callers then chain their own insertion to that
// deletion. Otherwise the selection is merely dropped and 0 returned. With `strict`, a cursor on
// either end of the selection counts as outside.
int BeditorReplaceSelection(Widget w, int strict)
{
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  const BeditorSelection &s = doc->selection[0];
  auto before = [](int l1, int c1, int l2, int c2) { return l1 < l2 || (l1 == l2 && c1 < c2); };
  bool inside = strict ? before(s.startLine, s.startColumn, b.cursorLine, b.cursorColumn) &&
                             before(b.cursorLine, b.cursorColumn, s.endLine, s.endColumn)
                       : !before(b.cursorLine, b.cursorColumn, s.startLine, s.startColumn) &&
                             !before(s.endLine, s.endColumn, b.cursorLine, b.cursorColumn);
  if ((doc->flags & BEDITOR_DOC_SELECTION) && inside) {
    BeditorEraseCursor(w);
    BeditorDeleteSelected(w);
    return 1;
  }
  BeditorMarkSelection(doc);
  doc->flags &= (unsigned char)~(BEDITOR_DOC_SELECTION | BEDITOR_DOC_BLOCK_SELECTION);
  return 0;
}

// Actions.

// Removes the character at `at` of line n (an undoable step); positions
// from column `shiftFrom` on move one left.
static void BeditorDeleteCharAt(Widget w, BeditorLine *line, int n, int at, int shiftFrom)
{
  BeditorDoc *doc = P(w).doc;
  BeditorRecordUndo(w, line, 1, 1);
  std::string t = textOf(line);
  // Judged before the character goes: deleting the only letter of a line must not make it count as
  // a blank line that asks for indentation.
  bool blank = mayIndent(line);
  t.erase((size_t)at, 1);
  setText(doc, line, t, blank);
  BeditorShiftColumns(doc, n, shiftFrom, -1);
  markDirty(doc, n);
}

// Inserts several texts one after another at the cursor. Each gets its own record, chained to the
// one before, so a single undo takes all of them back. Overstrike mode does not apply here.
void BeditorInsertTexts(Widget w, XEvent *event, const char *const *texts, const int *lengths, int count)
{
  if (refused(w, event) || count <= 0)
    return;
  XmBeditorPart &b = P(w);
  BeditorEraseCursor(w);
  markDirty(b.doc, b.cursorLine);
  for (int i = 0; i < count; i++) {
    BeditorInsertString(w, texts[i], lengths[i], 0);
    if (i > 0)
      BeditorChainUndo(b.doc);
  }
  commonTail(w, event, XmBEDITOR_CHANGED);
}

// Inserts either the action's parameters or, without any, the characters of the key pressed. A
// selection around the cursor is replaced first, and the insertion is chained to that deletion so
// one undo restores both.
void _XmBeditorInsertString(Widget w, XEvent *event, String *params, Cardinal *count)
{
  if (refused(w, event))
    return;
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  int reason = XmBEDITOR_CHANGED;
  BeditorEraseCursor(w);
  bool hadSelection = doc->flags & BEDITOR_DOC_SELECTION;
  if (count && *count > 0) {
    bool replaced = hadSelection && BeditorReplaceSelection(w, 0);
    markDirty(doc, b.cursorLine);
    for (Cardinal i = 0; i < *count; i++) {
      // These two key names stand for the quote characters themselves; any other parameter is
      // inserted as written.
      const char *s = strcmp(params[i], "quotedbl") == 0    ? "\""
                      : strcmp(params[i], "apostrophe") == 0 ? "'"
                                                             : params[i];
      bool block = strcmp(s, "{\n\t\n}") == 0;
      int firstLine = b.cursorLine;
      BeditorInsertString(w, s, (int)strlen(s), b.overstrike);
      // The brace block covers exactly three lines, and all of them are marked to take their
      // indentation from their level.
      if (block && b.smartIndent)
        for (int n = firstLine; n <= firstLine + 2; n++)
          if (BeditorLine *l = GetLineByNumber(doc, n))
            l->flags |= BEDITOR_LINE_TYPED | BEDITOR_LINE_RECOLOUR;
      if (i > 0 || replaced)
        BeditorChainUndo(doc);
    }
  } else {
    if (!event || event->type != KeyPress)
      return;
    reason = 9;
    KeySym sym = NoSymbol;
    char buf[512];
    // The lookup gets a copy with its own window and coordinates, so the original event reaches
    // the callbacks unchanged.
    XKeyEvent key = event->xkey;
    key.window = XtWindow(w);
    key.x = key.y = 0;
    int n;
    if (b.localeSupported) {
      // The input method composes; without one Motif looks the key up.
      int status = XLookupNone;
      n = XmImMbLookupString(w, &key, buf, 511, &sym, &status);
      // In any other state, such as an unfinished composition, the buffer holds nothing to insert.
      if (status != XLookupChars && status != XLookupBoth)
        n = 0;
    } else
      n = XLookupString(&key, buf, 511, &sym, nullptr);
    // Escape and Cancel drop the selection but leave the text alone, and their control character
    // is never inserted.
    if (sym == XK_Escape || sym == XK_Cancel || sym == osfXK_Escape || sym == osfXK_Cancel) {
      if (hadSelection) {
        doc->flags &= (unsigned char)~(BEDITOR_DOC_SELECTION | BEDITOR_DOC_BLOCK_SELECTION);
        BeditorRefresh(w);
      }
      BeditorDrawCursor(w);
      return;
    }
    if (n <= 0)
      return;
    if (hadSelection && BeditorReplaceSelection(w, 0)) {
      markDirty(doc, b.cursorLine);
      BeditorInsertString(w, buf, n, b.overstrike);
      BeditorChainUndo(doc);
      commonTail(w, event, reason);
      return;
    }
    markDirty(doc, b.cursorLine);
    BeditorLine *line = GetLineByNumber(doc, b.cursorLine);
    if (n == 1 && buf[0] == '\t' && b.smartIndent && line) {
      int len = BeditorGetLineLength(line);
      bool blankBefore = firstNonBlankOf(line) >= b.cursorColumn;
      if (b.cursorColumn == 0 && len > 0) {
        // Tab at the start of a line: the line takes its level's indentation.
        int number = b.cursorLine;
        indentLines(w, number, number, event);
        BeditorLine *l = GetLineByNumber(doc, number);
        l->flags = (unsigned char)((l->flags | BEDITOR_LINE_REDRAW | BEDITOR_LINE_INDENTED) &
                                   ~BEDITOR_LINE_INDENT_PENDING);
        if (GetLineByNumber(doc, number + 1))
          _BeditorSetCursorLine(w, GetLineByNumber(doc, number + 1), 0);
        commonTail(w, event, reason);
        return;
      }
      // Within the leading white space, Tab becomes blanks: with expandLeadingTabs at 4, four of
      // them. With a setting of 0, or after other text, a real tab character is inserted below.
      if ((len == 0 || blankBefore) && b.expandLeadingTabs > 0) {
        std::string blanks((size_t)b.expandLeadingTabs, ' ');
        BeditorInsertString(w, blanks.data(), (int)blanks.size(), b.overstrike);
        commonTail(w, event, reason);
        return;
      }
    }
    BeditorInsertString(w, buf, n, b.overstrike);
  }
  commonTail(w, event, reason);
}

void _XmBeditorSplitLine(Widget w, XEvent *event, String *, Cardinal *)
{
  EditStart at;
  if (!startEdit(w, event, &at))
    return;
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = at.doc;
  bool replaced = (doc->flags & BEDITOR_DOC_SELECTION) && BeditorReplaceSelection(w, 0);
  doc->firstDirty = 0;
  // Fetched again rather than taken from `at`, because replacing the selection may have removed
  // that line and moved the cursor.
  BeditorLine *line = GetLineByNumber(doc, b.cursorLine);
  if (line && !BeditorLineHidden(line)) {
    int n = b.cursorLine;
    // One line is saved and two will stand in its place. The record also covers the indentation
    // added to the new line further down.
    BeditorRecordUndo(w, line, 1, 2);
    if (replaced)
      BeditorChainUndo(doc);
    BeditorLine *fresh = BeditorSplitLine(doc, line, n, b.cursorColumn);
    int below = BeditorLineNumber(doc, fresh);
    markDirty(doc, below > 1 ? below - 1 : 1);
    if (b.smartIndent)
      fresh->flags |= BEDITOR_LINE_TYPED | BEDITOR_LINE_RECOLOUR;
    // Set by hand, because BeditorSplitLine leaves a position exactly at the break on the upper
    // line.
    b.cursorLine = n + 1;
    b.cursorColumn = 0;
    if (b.dumbIndent) {
      // The new line takes the white space that leads the line above.
      BeditorLine *above = GetLineByNumber(doc, n);
      // Splitting "    foobar" after "foo" gives the new line "    bar" with the cursor at column
      // 4. Split at column 0, the line above is empty and nothing is added.
      std::string lead = textOf(above).substr(0, (size_t)firstNonBlankOf(above));
      BeditorLine *nl = GetLineByNumber(doc, n + 1);
      setText(doc, nl, lead + textOf(nl), true);
      b.cursorColumn = (int)lead.size();
    }
    modified(doc);
  }
  commonTail(w, event, XmBEDITOR_CHANGED);
}

void _XmBeditorDeleteLine(Widget w, XEvent *event, String *, Cardinal *)
{
  EditStart at;
  if (!startEdit(w, event, &at))
    return;
  BeditorDoc *doc = at.doc;
  int n = at.n;
  if (!at.line) {
    BeditorDrawCursor(w);
    return;
  }
  if (removalStopped(w, n))
    return;
  // Count 0 means nothing stands in the line's place, so undo puts the line back without removing
  // another.
  BeditorRecordUndo(w, at.line, 1, 0);
  BeditorShiftPositions(doc, n, 0, 0, 0);
  BeditorShiftPositions(doc, n, -1, 0, 0);
  BeditorDeleteLine(w, at.line, 1, 1);
  modified(doc);
  if (n > BeditorLineCount(doc))
    n = BeditorLineCount(doc);
  P(w).cursorLine = 0;
  BeditorMoveCursorTo(w, GetLineByNumber(doc, n), 0);
  commonTail(w, event, XmBEDITOR_CHANGED);
}

void _XmBeditorDeleteToEOL(Widget w, XEvent *event, String *, Cardinal *)
{
  EditStart at;
  if (!startEdit(w, event, &at))
    return;
  // Kind 2 takes away the next line by joining it, kind 3 the cursor's own line. This decides
  // which line number the callbacks are asked about, and in both cases two lines are saved where
  // one will remain.
  int kind = BeditorPositionKind(at.line, at.col);
  if (kind == 2 && !NextLine(at.doc, at.line, nullptr)) {
    BeditorDrawCursor(w);
    return;
  }
  if ((kind == 2 && removalStopped(w, at.n + 1)) || (kind == 3 && removalStopped(w, at.n)))
    return;
  BeditorRecordUndo(w, at.line, kind == 2 || kind == 3 ? 2 : 1, 1);
  BeditorDeleteToEnd(w, GetLineByNumber(at.doc, at.n), at.col);
  finishEdit(w, event, at.n, at.col);
}

void _XmBeditorDeleteChar(Widget w, XEvent *event, String *, Cardinal *)
{
  EditStart at;
  if (!startEdit(w, event, &at))
    return;
  int len = BeditorGetLineLength(at.line);
  // At or past the end of the text there is no character to take, so the next line joins this one.
  // On an empty line the callbacks are asked about the line itself, since it is the one that seems
  // to go; otherwise about the next.
  if (at.col >= len) {
    if (!NextLine(at.doc, at.line, nullptr)) {
      BeditorDrawCursor(w);
      return;
    }
    if (removalStopped(w, len ? at.n + 1 : at.n))
      return;
    BeditorRecordUndo(w, at.line, 2, 1);
    BeditorDeleteToEnd(w, at.line, at.col);
  } else {
    BeditorDeleteCharAt(w, at.line, at.n, at.col, at.col);
  }
  finishEdit(w, event, at.n, at.col);
}

void _XmBeditorDeleteLeftChar(Widget w, XEvent *event, String *, Cardinal *)
{
  EditStart at;
  if (!startEdit(w, event, &at))
    return;
  if (at.col > 0) {
    // Deletes the character before the cursor; positions from the old cursor column on follow it
    // to the left.
    BeditorDeleteCharAt(w, at.line, at.n, at.col - 1, at.col);
    finishEdit(w, event, at.n, at.col - 1);
    return;
  }
  BeditorLine *prev = PrevLine(at.doc, at.line, nullptr);
  if (!prev || stopped(at.doc, XmBEDITOR_LINES_REMOVED, at.n, 1)) {
    _BeditorSetCursorLine(w, at.line, 0);
    commonTail(w, event, XmBEDITOR_CHANGED);
    return;
  }
  BeditorRecordUndo(w, prev, 2, 1);
  // Measured before the join, as this is the column where the two texts meet: "abc" and "def"
  // become "abcdef" with the cursor at 3.
  int end = BeditorGetLineLength(prev);
  BeditorDeleteToEnd(w, prev, end);
  finishEdit(w, event, at.n - 1, end);
}

// The parameter "True" switches overstriking on, any other parameter switches it off, and no
// parameter flips it.
void _XmBeditorToggleOverstrike(Widget w, XEvent *event, String *params, Cardinal *count)
{
  XmBeditorPart &b = P(w);
  if (count && *count > 0)
    b.overstrike = strcmp(params[0], "True") == 0;
  else
    b.overstrike = !b.overstrike;
  XmBeditorDrawingCallbackStruct cb = {XmBEDITOR_DRAWING, event, (char)!b.suspended, (char)b.overstrike};
  XtCallCallbackList(w, b.drawingCallback, &cb);
  BeditorEraseCursor(w);
  BeditorDrawCursor(w);
}

// Prints the line's text from the pointer position on to stderr and leaves the document as it is.
// Other events are ignored because the position is read from the button event.
void _XmBeditorMarkChanged(Widget w, XEvent *event, String *, Cardinal *)
{
  if (!event || (event->type != ButtonPress && event->type != ButtonRelease))
    return;
  int number, column;
  BeditorLine *l = BeditorPositionAt(w, event->xbutton.x, event->xbutton.y, &number, &column);
  if (l)
    fprintf(stderr, "MarkChanged \"%s\"\n", textOf(l).substr((size_t)column).c_str());
}

// A line that already has a bookmark keeps it, so repeating the action does nothing. Setting one
// makes no undo record and does not mark the document modified.
void _XmBeditorSetBookmark(Widget w, XEvent *, String *, Cardinal *)
{
  XmBeditorPart &b = P(w);
  BeditorLine *l = GetLineByNumber(b.doc, b.cursorLine);
  if (!l || BeditorGetBookmark(b.doc, l))
    return;
  int mark = nextFreeBookmark(b.doc);
  BeditorSetBookmark(b.doc, l, mark);
  notifyBookmark(w, XmBEDITOR_BOOKMARK_CURRENT, mark, b.cursorLine, l);
  l->flags |= BEDITOR_LINE_REDRAW;
  RefreshViewPort(w);
}

void _XmBeditorClearBookmark(Widget w, XEvent *, String *, Cardinal *)
{
  XmBeditorPart &b = P(w);
  BeditorLine *l = GetLineByNumber(b.doc, b.cursorLine);
  int mark = l ? BeditorGetBookmark(b.doc, l) : 0;
  if (!mark)
    return;
  notifyBookmark(w, XmBEDITOR_BOOKMARK_REMOVED, mark, b.cursorLine, nullptr);
  BeditorSetBookmark(b.doc, l, 0);
  l->flags |= BEDITOR_LINE_REDRAW;
  RefreshViewPort(w);
}

// The search starts at the neighbouring line, so a bookmark on the cursor's own line is passed
// over. It does not wrap around: if the end of the document is reached, the cursor stays where it
// is.
static void gotoNeighbourBookmark(Widget w, XEvent *event, bool forward)
{
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  BeditorLine *l = GetLineByNumber(doc, b.cursorLine);
  while (l) {
    l = forward ? NextLine(doc, l, nullptr) : PrevLine(doc, l, nullptr);
    if (l && BeditorGetBookmark(doc, l))
      break;
  }
  if (!l)
    return;
  BeditorEraseCursor(w);
  BeditorMoveCursorTo(w, l, 0);
  BeditorSetAnchor(w, b.cursorLine, 0);
  BeditorCallMotion(w, event);
  XmBeditorMakeCursorVisible(w, 5);
  RefreshViewPort(w);
  BeditorDrawCursor(w);
}

void _XmBeditorNextBookmark(Widget w, XEvent *event, String *, Cardinal *)
{
  gotoNeighbourBookmark(w, event, true);
}
void _XmBeditorPrevBookmark(Widget w, XEvent *event, String *, Cardinal *)
{
  gotoNeighbourBookmark(w, event, false);
}

void _XmBeditorIndentSelection(Widget w, XEvent *event, String *, Cardinal *)
{
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  // Smart indentation has to be on, whatever the other settings. refused is asked last, so its
  // changed callbacks are not run when indenting is switched off anyway.
  if (!(b.contextOutlining || b.smartIndent || b.autoIndent || b.incrementalIndent) || !b.smartIndent ||
      refused(w, event))
    return;
  BeditorEraseCursor(w);
  // indentLines works from the stored levels, so colouring has to bring them up to date first.
  BeditorColourDocument(doc, w);
  if (doc->flags & BEDITOR_DOC_SELECTION) {
    indentLines(w, doc->selection[0].startLine, doc->selection[0].endLine, event);
    doc->flags &= (unsigned char)~(BEDITOR_DOC_SELECTION | BEDITOR_DOC_BLOCK_SELECTION);
  } else {
    int number = b.cursorLine;
    indentLines(w, number, number, event);
    // Without a selection the cursor steps to the next line, so repeating the action works down
    // the document. On the last line it stays.
    if (BeditorLine *next = GetLineByNumber(doc, number + 1))
      _BeditorSetCursorLine(w, next, 0);
  }
  BeditorRefresh(w);
  BeditorDrawCursor(w);
  XmBeditorMakeCursorVisible(w, 6);
}

void _XmBeditorUndo(Widget w, XEvent *, String *, Cardinal *)
{
  // A view-only widget ignores the action silently, without the changed callbacks that
  // BeditorRefusesEdit would run.
  if (!P(w).viewOnly)
    XmBeditorUndo(w);
}

} // extern "C"
