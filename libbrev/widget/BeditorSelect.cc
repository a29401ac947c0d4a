// XmBeditor selections: pointer selections with auto-scroll, the PRIMARY
// selection, the Motif clipboard and the selection functions of the host.
#include "widget/BeditorP.h"

#include <Xm/CutPaste.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <cctype>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

XmBeditorWidget W(Widget w) { return (XmBeditorWidget)w; }
XmBeditorPart &P(Widget w) { return W(w)->beditor; }

// The two bits are cleared together, since a block bit without a selection has no meaning;
// BeditorDeleteSelected tidies up that state as well.
const unsigned char SelFlags = BEDITOR_DOC_SELECTION | BEDITOR_DOC_BLOCK_SELECTION;

std::string textOf(BeditorLine *l) { return std::string(l->text, (size_t)BeditorGetLineLength(l)); }

// Such lines bound a selection: text extraction stops at them, selectRegion does not start on them
// and BeditorExtendSelection halts before them.
bool holeOrSpread(BeditorDoc *doc, BeditorLine *l)
{
  return (l->flags & BEDITOR_LINE_HOLE) || (BeditorGetLineFlags2(doc, l) & 0x01);
}

// Whether the line starts or ends a range hidden without a block.
bool hiddenRangeEdge(BeditorDoc *doc, BeditorLine *l) { return BeditorGetHideWord(doc, l) != nullptr; }

// The lines are marked while the flags and selection[0] still describe the old selection. The
// anchor is not touched: ownPrimary resets it to 0 and XmBeditorUnselect moves it to the cursor.
// Redrawing is left to the caller.
void BeditorClearSelection(BeditorDoc *doc)
{
  BeditorMarkSelection(doc);
  doc->flags &= (unsigned char)~SelFlags;
}

// The process-wide auto-scroll state: the view whose timer runs and the
// block mode of its selection.
bool autoBlock;
Widget primaryOwner; // the view that asked for PRIMARY last

// The columns of a line inside a block selection.
void blockColumns(Widget w, BeditorLine *l, int *from, int *to)
{
  // A block is kept as two x positions rather than columns, so its columns are worked out anew for
  // each line. They are not limited to the line's length here; selectedPart and deleteBlock do
  // that.
  const BeditorSelection &s = P(w).doc->selection[0];
  *from = BeditorColumnAtX(w, l, s.leftX);
  *to = BeditorColumnAtX(w, l, s.rightX);
  if (*to < *from)
    std::swap(*from, *to);
}

// The selected part of line n: [from, to) and whether the line end is in.
void selectedPart(Widget w, BeditorLine *l, int n, int *from, int *to, bool *eol)
{
  BeditorDoc *doc = P(w).doc;
  const BeditorSelection &s = doc->selection[0];
  int len = BeditorGetLineLength(l);
  if (doc->flags & BEDITOR_DOC_BLOCK_SELECTION) {
    blockColumns(w, l, from, to);
    *from = std::min(*from, len);
    *to = std::min(*to, len);
    *eol = true;
    return;
  }
  int a = n == s.startLine ? s.startColumn : 0;
  int b = n == s.endLine ? s.endColumn : len + 1;
  *eol = b > len;
  *from = std::min(a, len);
  *to = std::min(b, len);
}

// The result is in the document's own bytes, with '\n' after each line whose end is selected. A
// hole or spread cuts the text off there, and without a selection it is empty.
std::string selectionText(Widget w)
{
  BeditorDoc *doc = P(w).doc;
  std::string out;
  if (!(doc->flags & BEDITOR_DOC_SELECTION))
    return out;
  const BeditorSelection &s = doc->selection[0];
  BeditorLineBlock *h = nullptr;
  BeditorLine *l = GetLineByNumber(doc, s.startLine);
  for (int n = s.startLine; l && n <= s.endLine; n++, l = NextLine(doc, l, &h)) {
    if (holeOrSpread(doc, l))
      break;
    int from, to;
    bool eol;
    selectedPart(w, l, n, &from, &to, &eol);
    out.append(l->text + from, (size_t)(to - from));
    if (eol)
      out += '\n';
  }
  return out;
}

void BeditorCallSelection(Widget w, bool exists)
{
  if (!P(w).selectionCallback)
    return;
  XmBeditorSelectionCallbackStruct cb = {XmBEDITOR_SELECTION, exists ? 1 : 0};
  XtCallCallbackList(w, P(w).selectionCallback, &cb);
}

// The text as a property of the style in the locale's encoding; false when
// it cannot be converted.
bool toProperty(Display *dpy, const std::string &text, XICCEncodingStyle style, XTextProperty *prop)
{
  char *list[] = {(char *)text.c_str()};
  *prop = XTextProperty{};
  // Xlib returns a negative code on failure and a positive count when some characters had no
  // equivalent, so a partly converted text is accepted. On success the caller releases
  // `prop->value` with XFree.
  return XmbTextListToTextProperty(dpy, list, 1, style, prop) >= Success && prop->value;
}

Boolean convertPrimary(Widget w, Atom *selection, Atom *target, Atom *type, XtPointer *value,
                       unsigned long *length, int *format)
{
  Display *dpy = XtDisplay(w);
  BeditorDoc *doc = P(w).doc;
  // Returning False refuses the request. This covers a selection that was cleared while the view
  // still owns PRIMARY, as after XmBeditorUnselect.
  if (*selection != XA_PRIMARY || !(doc->flags & BEDITOR_DOC_SELECTION))
    return False;
  Atom targets = XInternAtom(dpy, "TARGETS", False), text = XInternAtom(dpy, "TEXT", False);
  Atom ct = XInternAtom(dpy, "COMPOUND_TEXT", False);
  Atom blockAtom = XInternAtom(dpy, "BEDITOR_BLOCK_SELECTION", False);
  bool block = doc->flags & BEDITOR_DOC_BLOCK_SELECTION;
  if (*target == targets) {
    Atom *list = (Atom *)XtMalloc(4 * sizeof(Atom));
    list[0] = XA_STRING;
    list[1] = text;
    list[2] = ct;
    list[3] = blockAtom;
    *value = (XtPointer)list;
    *length = block ? 4 : 3;
    *type = XA_ATOM;
    *format = 32;
    return True;
  }
  if (*target != XA_STRING && *target != text && *target != ct && *target != blockAtom)
    return False;
  std::string sel = selectionText(w);
  // STRING and COMPOUND_TEXT are answered in their own encodings, made from
  // the locale's, so that text other than ASCII arrives as typed.
  XTextProperty prop;
  Atom answer = *target == blockAtom ? blockAtom : *target == ct ? ct : XA_STRING;
  bool converted = false;
  // `prop` is filled only when `converted` is true, and the lines below read it only then.
  // Otherwise the document's bytes go out unchanged.
  if (P(w).localeSupported && (*target == XA_STRING || *target == ct))
    converted = toProperty(dpy, sel, *target == ct ? XCompoundTextStyle : XStringStyle, &prop);
  // XtOwnSelection was given no done procedure, so Xt frees this buffer itself with XtFree; it
  // must come from XtMalloc. The extra byte holds a closing NUL that `length` does not count.
  char *bytes = XtMalloc((Cardinal)(converted ? prop.nitems : sel.size()) + 1);
  size_t n = converted ? prop.nitems : sel.size();
  memcpy(bytes, converted ? (const char *)prop.value : sel.data(), n);
  bytes[n] = 0;
  if (converted)
    XFree(prop.value);
  *value = bytes;
  *length = n;
  *type = answer;
  *format = 8;
  return True;
}

// Only pointers are compared and `v` is never followed, so a remembered widget can be tested
// without touching it.
bool viewOf(BeditorDoc *doc, Widget v)
{
  for (int i = 0; i < doc->viewCount; i++)
    if ((Widget)doc->views[i] == v)
      return true;
  return false;
}

void losePrimary(Widget w, Atom *)
{
  if (W(w)->core.being_destroyed)
    return;
  BeditorDoc *doc = P(w).doc;
  // Views of one document share its selection. When a sibling view takes PRIMARY over, the former
  // owner is told that it lost, but the selection is still in use and must stay.
  if (primaryOwner && primaryOwner != w && viewOf(doc, primaryOwner))
    return;
  if (primaryOwner == w)
    primaryOwner = nullptr;
  if (!(doc->flags & BEDITOR_DOC_SELECTION))
    return;
  BeditorClearSelection(doc);
  // The selection was visible in all views of the document, so all of them are refreshed.
  for (int i = 0; i < doc->viewCount; i++)
    BeditorRefresh((Widget)doc->views[i]);
}

void stopAutoScroll(Widget w)
{
  // A timer id of 0 means that none is running, which makes the call harmless when repeated.
  if (P(w).selectionTimer) {
    XtRemoveTimeOut(P(w).selectionTimer);
    P(w).selectionTimer = 0;
  }
}

void autoScrollTick(XtPointer client, XtIntervalId *, bool up);
void autoScrollUp(XtPointer client, XtIntervalId *id) { autoScrollTick(client, id, true); }
void autoScrollDown(XtPointer client, XtIntervalId *id) { autoScrollTick(client, id, false); }

// One step of the pointer selection outside the view.
void autoScrollTick(XtPointer client, XtIntervalId *, bool up)
{
  Widget w = (Widget)client;
  XmBeditorPart &b = P(w);
  // Xt drops a timeout once it has fired. The id is forgotten at once, so that stopAutoScroll does
  // not remove a dead timer.
  b.selectionTimer = 0;
  BeditorDoc *doc = b.doc;
  Window root, child;
  int rx, ry, wx, wy;
  unsigned int mask;
  XQueryPointer(XtDisplay(w), XtWindow(w), &root, &child, &rx, &ry, &wx, &wy, &mask);
  Position ox, oy;
  XtTranslateCoords(w, 0, 0, &ox, &oy);
  int d = up ? oy - ry : ry - (oy + W(w)->core.height);
  int h = W(w)->core.height / 2 > 0 ? W(w)->core.height / 2 : 1;
  // The farther the pointer is outside, the faster the steps. With a height of 400, h is 200: 20
  // pixels outside give 80 - 2 * 10 = 60 ms, and 70 pixels give 10 ms, the shortest interval.
  // Below 20 ms each tick also moves two lines instead of one.
  unsigned long interval = (unsigned long)std::max(10, 80 - 2 * (100 * std::max(d, 0) / h));
  int steps = interval < 20 ? 2 : 1;
  int placement = 6;
  bool moved = false;
  BeditorEraseCursor(w);
  for (int i = 0; i < steps; i++)
    if (BeditorMoveCursor(w, &placement, up ? BEDITOR_MOVE_UP : BEDITOR_MOVE_DOWN, nullptr))
      moved = true;
  // The cursor could not move any further, so no new timer is set and the scrolling ends by
  // itself.
  if (!moved) {
    BeditorDrawCursor(w);
    return;
  }
  // The cursor has moved and the anchor has not, so extending to the cursor makes the selection
  // grow by the lines just passed.
  BeditorExtendSelection(w, autoBlock);
  XmBeditorMakeCursorVisible(w, 6);
  BeditorRefresh(w);
  BeditorDrawCursor(w);
  b.selectionTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), interval,
                                     up ? autoScrollUp : autoScrollDown, w);
  (void)doc;
}

// Makes the selection the primary selection of the view (telling the
// host when `notify`); on refusal the selection goes.
void ownPrimary(Widget w, Time time, bool notify = true)
{
  BeditorDoc *doc = P(w).doc;
  if (!(doc->flags & BEDITOR_DOC_SELECTION) || !XtIsRealized(w))
    return;
  // Recorded before the call because Xt may run the previous owner's losePrimary inside it. That
  // function must already see the new owner, or it would clear the selection of a shared document.
  primaryOwner = w;
  if (XtOwnSelection(w, XA_PRIMARY, time, convertPrimary, losePrimary, nullptr)) {
    if (notify)
      BeditorCallSelection(w, true);
    return;
  }
  primaryOwner = nullptr;
  BeditorClearSelection(doc);
  // An anchor line of 0 means "no anchor"; the next BeditorExtendSelection then starts at the
  // cursor.
  doc->anchorLine = 0;
  BeditorRefresh(w);
}

// The event's position in the text window.
bool eventPoint(Widget w, XEvent *ev, int *x, int *y)
{
  XmBeditorPart &b = P(w);
  int ex, ey;
  Window win;
  switch (ev->type) {
  case ButtonPress:
  case ButtonRelease:
    ex = ev->xbutton.x, ey = ev->xbutton.y, win = ev->xbutton.window;
    break;
  case MotionNotify:
    ex = ev->xmotion.x, ey = ev->xmotion.y, win = ev->xmotion.window;
    break;
  default:
    return false;
  }
  // Events may come from the widget's window or from the text window inside it; the former are
  // shifted by the text window's origin. For other windows the result is false and the outputs
  // stay untouched. A point left of or above the text is negative, and callers limit it where they
  // need a position.
  if (win == XtWindow(w)) {
    ex -= b.textX;
    ey -= b.textY;
  } else if (win != b.textWindow)
    return false;
  *x = ex;
  *y = ey;
  return true;
}

// A button event that belongs to a multiple click but lies at another spot
// than its first click: a release is compared with the older of the two
// recorded presses, a press with the older recorded release.
bool strayMultiClick(Widget w, XEvent *ev)
{
  if (ev->type != ButtonPress && ev->type != ButtonRelease)
    return false;
  XmBeditorPart &b = P(w);
  bool release = ev->type == ButtonRelease;
  const Time *times = release ? b.pressTime : b.releaseTime;
  const short *xs = release ? b.pressX : b.releaseX, *ys = release ? b.pressY : b.releaseY;
  int older = times[0] <= times[1] ? 0 : 1;
  Time first = times[older], second = times[1 - older];
  unsigned long multi = (unsigned long)XtGetMultiClickTime(XtDisplay(w));
  // The two recorded times must lie within the multi-click time of each other, and the event
  // within that time of the later one. With a limit of 200 ms, presses at 1000 and 1150 and a
  // release at 1200 qualify. A zero time means that fewer than two were recorded.
  if (!first || second - first > multi || ev->xbutton.time - second > multi)
    return false;
  // Up to 4 pixels of movement on either axis still count as the same spot.
  return abs(xs[older] - ev->xbutton.x) > 4 || abs(ys[older] - ev->xbutton.y) > 4;
}

// The common end of an edit by paste, cut or delete. The anchor goes to the cursor so that a later
// extension starts there, and the host's callbacks run last, when text, view and cursor agree.
void finishInsert(Widget w, XEvent *event)
{
  XmBeditorPart &b = P(w);
  b.doc->flags |= BEDITOR_DOC_MODIFIED;
  b.doc->flags &= (unsigned char)~BEDITOR_DOC_COLOUR_DONE;
  BeditorRefresh(w);
  XmBeditorMakeCursorVisible(w, 6);
  BeditorDrawCursor(w);
  BeditorSetAnchor(w, b.cursorLine, b.cursorColumn);
  BeditorCallChanged(w, event, XmBEDITOR_CHANGED);
  BeditorCallMotion(w, event);
}

bool propertyTexts(Widget w, Atom encoding, const char *bytes, unsigned long n, std::vector<std::string> *out);

// The selection's text arrives after the action has returned, so the event is kept as a copy.
// pasteSelection allocates the request and primaryArrived deletes it on each of its paths.
struct PasteRequest {
  Widget w;
  XEvent event;
  bool block;
};

void primaryArrived(Widget w, XtPointer client, Atom *, Atom *type, XtPointer value, unsigned long *length,
                    int *format)
{
  auto *req = (PasteRequest *)client;
  Display *dpy = XtDisplay(w);
  // An owner that refuses or does not answer yields no usable value. Xt hands the buffer over to
  // this callback, so it is freed here as well as after use; XtFree accepts a null pointer.
  bool usable = value && *format == 8 && *length > 0 &&
                (*type == XA_STRING || *type == XInternAtom(dpy, "TEXT", False));
  if (!usable) {
    XtFree((char *)value);
    delete req;
    return;
  }
  // STRING is Latin-1: the text goes into the document in the locale's
  // encoding, as typed.
  std::string text;
  std::vector<std::string> texts;
  if (propertyTexts(w, *type, (const char *)value, *length, &texts))
    for (const std::string &t : texts)
      text += t;
  else
    text.assign((const char *)value, *length);
  XtFree((char *)value);
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  int x = 0, y = 0;
  eventPoint(w, &req->event, &x, &y);
  int number = 0, column = 0;
  BeditorLine *line = BeditorPositionAt(w, std::max(0, x), std::max(0, y), &number, &column);
  bool block = req->block;
  delete req;
  // Whether the document may be edited is asked again, since that can change between the request
  // and the arrival of the text.
  if (!line || BeditorRefusesEdit(w, nullptr))
    return;
  if (doc->flags & BEDITOR_DOC_SELECTION) {
    const BeditorSelection &s = doc->selection[0];
    auto before = [](int l1, int c1, int l2, int c2) { return l1 < l2 || (l1 == l2 && c1 < c2); };
    // A paste that lands inside the document's own selection does nothing. The start counts as
    // inside and the end does not, so text can still be pasted directly behind the selection.
    if (!before(number, column, s.startLine, s.startColumn) && before(number, column, s.endLine, s.endColumn))
      return;
  }
  XmProcessTraversal(w, XmTRAVERSE_CURRENT);
  BeditorEraseCursor(w);
  // A click on a collapsed or hidden line opens it and inserts nothing; the text would otherwise
  // go to a place the user cannot see.
  if (line->blockState == 1 || BeditorLineHidden(line)) {
    UncollapseLine(doc, line);
    DrawDocument(w);
    BeditorDrawCursor(w);
    return;
  }
  BeditorMoveCursorTo(w, line, column);
  if (block)
    BeditorInsertBlock(w, text.data(), (int)text.size(), column);
  else {
    // `firstDirty` is the lowest changed line, with 0 for none, so it may only be lowered.
    // BeditorInsertBlock does this itself, hence only the plain insertion needs it here.
    if (!doc->firstDirty || b.cursorLine < doc->firstDirty)
      doc->firstDirty = b.cursorLine;
    BeditorInsertString(w, text.data(), (int)text.size(), 0);
  }
  finishInsert(w, nullptr);
}

// The texts of a property in the locale; false when it does not convert.
bool propertyTexts(Widget w, Atom encoding, const char *bytes, unsigned long n, std::vector<std::string> *out)
{
  // Without locale support the bytes are taken as they are and form a single text, whatever the
  // encoding.
  if (!P(w).localeSupported) {
    out->push_back(std::string(bytes, n));
    return true;
  }
  XTextProperty prop;
  // The property only borrows `bytes`; just the list that Xlib returns has to be freed. A property
  // may hold several strings separated by NULs, which is why the result is a vector. On false,
  // primaryArrived falls back to the raw bytes, while XmBeditorPaste gives up.
  prop.value = (unsigned char *)bytes;
  prop.encoding = encoding;
  prop.format = 8;
  prop.nitems = n;
  char **list = nullptr;
  int count = 0;
  if (XmbTextPropertyToTextList(XtDisplay(w), &prop, &list, &count) < Success || !list)
    return false;
  for (int i = 0; i < count; i++)
    out->push_back(list[i]);
  XFreeStringList(list);
  return !out->empty();
}

// Removes the characters of a block selection from its lines (one undo step).
void deleteBlock(Widget w)
{
  BeditorDoc *doc = P(w).doc;
  // A copy, so that the range stays fixed while the lines and flags of the document change below.
  // The number of lines does not change, hence the two equal counts for the undo step.
  BeditorSelection s = doc->selection[0];
  BeditorRecordUndo(w, GetLineByNumber(doc, s.startLine), s.endLine - s.startLine + 1,
                    s.endLine - s.startLine + 1);
  int firstColumn = 0;
  for (int n = s.startLine; n <= s.endLine; n++) {
    BeditorLine *l = GetLineByNumber(doc, n);
    if (!l)
      break;
    int from, to;
    blockColumns(w, l, &from, &to);
    std::string t = textOf(l);
    // Lines ending left of the block give from == to and are skipped. In "abcdef" the columns 2 to
    // 4 leave "abef".
    from = std::min(from, (int)t.size());
    to = std::min(to, (int)t.size());
    if (n == s.startLine)
      firstColumn = from;
    if (to > from) {
      t.erase((size_t)from, (size_t)(to - from));
      BeditorSetLineText(doc, l, t.data(), t.size());
      // The line is looked up again instead of reusing the pointer from before its text was
      // replaced.
      l = GetLineByNumber(doc, n);
      l->flags |= BEDITOR_LINE_REDRAW | BEDITOR_LINE_RECOLOUR | BEDITOR_LINE_CHANGED;
    }
  }
  if (!doc->firstDirty || s.startLine < doc->firstDirty)
    doc->firstDirty = s.startLine;
  doc->flags &= (unsigned char)~SelFlags;
  // The cursor goes to the block's left edge in its first line, or to that line's end if it is
  // shorter.
  _BeditorSetCursorLine(w, GetLineByNumber(doc, s.startLine), firstColumn);
}

void selectRegion(Widget w, XEvent *event, String *params, Cardinal *count)
{
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  bool word = count && *count > 0 && strcmp(params[0], "word") == 0;
  bool block = count && *count > 0 && strcmp(params[0], "block") == 0;
  int number = b.cursorLine, column = b.cursorColumn;
  BeditorLine *line = GetLineByNumber(doc, number);
  int sash = _XmBeditorGridSash(w, event);
  // A grid sash under the pointer takes the event before any text selection is considered.
  if (sash >= 0) {
    _XmBeditorDragSash(w, sash, event);
    return;
  }
  if (event) {
    int x, y;
    if (!eventPoint(w, event, &x, &y) || strayMultiClick(w, event))
      return;
    // Above or below the text a timer takes over, since no more motion events come while the
    // pointer rests. Further motion outside leaves the running timer alone; the first event back
    // inside stops it.
    if (event->type == MotionNotify && (y < 0 || y >= b.textHeight)) {
      if (!b.selectionTimer) {
        autoBlock = block;
        b.selectionTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), 33,
                                           y < 0 ? autoScrollUp : autoScrollDown, w);
      }
      return;
    }
    stopAutoScroll(w);
    line = BeditorPositionAt(w, std::max(0, x), std::max(0, y), &number, &column);
  }
  if (!line || holeOrSpread(doc, line))
    return;
  BeditorEraseCursor(w);
  // A click on a collapsed or hidden line opens it and drops the selection instead of starting a
  // new one.
  if (line->blockState == 1 || BeditorLineHidden(line)) {
    if (line->blockState == 1)
      BeditorExpandBlockAt(doc, line);
    BeditorClearSelection(doc);
    DrawDocument(w);
    BeditorDrawCursor(w);
    return;
  }
  // The anchor goes to the word's start and the cursor to its end. Otherwise only a press without
  // Shift sets a new anchor; a Shift press or a motion keeps the old one, so that the selection
  // extends from there.
  if (word) {
    int start, end;
    BeditorWordBounds(line->text, BeditorGetLineLength(line), column, &start, &end);
    BeditorSetAnchor(w, number, start);
    column = end;
  } else if (event && event->type == ButtonPress && !(event->xbutton.state & ShiftMask))
    BeditorSetAnchor(w, number, column);
  else if (!doc->anchorLine)
    BeditorSetAnchor(w, b.cursorLine, b.cursorColumn); // where the cursor stood
  _BeditorSetCursorLine(w, GetLineByNumber(doc, number), column);
  // PRIMARY is not claimed here, during the drag, but once in endSelection.
  BeditorExtendSelection(w, block);
  XmBeditorMakeCursorVisible(w, 6);
  BeditorRefresh(w);
  BeditorDrawCursor(w);
  BeditorCallMotion(w, event);
}

void endSelection(Widget w, XEvent *event, String *, Cardinal *)
{
  // The timer goes first, before the sash test can return, so that no tick runs on after the
  // button is up.
  stopAutoScroll(w);
  if (_XmBeditorGridSash(w, event) >= 0) {
    _XmBeditorEndSashDrag(w, event);
    return;
  }
  XmBeditorPart &b = P(w);
  if (BeditorLine *l = GetLineByNumber(b.doc, b.cursorLine))
    l->flags |= BEDITOR_LINE_REDRAW;
  // The X selection protocol orders owners by time, so the time of the button event is used where
  // there is one, else the last time Xt has seen.
  Time t = event && (event->type == ButtonRelease || event->type == ButtonPress) ? event->xbutton.time
                                                                              : XtLastTimestampProcessed(XtDisplay(w));
  ownPrimary(w, t);
  BeditorRefresh(w);
}

void pasteSelection(Widget w, XEvent *event, String *params, Cardinal *count)
{
  if (BeditorRefusesEdit(w, event) || !event)
    return;
  int x, y;
  if (!eventPoint(w, event, &x, &y))
    return;
  // The paste position is that of the pointer, not the cursor. It is only checked here;
  // primaryArrived works it out from the copied event, against the document as it is then.
  auto *req = new PasteRequest{w, *event, count && *count > 0 && strcmp(params[0], "block") == 0};
  Time t = event->type == ButtonPress || event->type == ButtonRelease ? event->xbutton.time
                                                                     : XtLastTimestampProcessed(XtDisplay(w));
  XtGetSelectionValue(w, XA_PRIMARY, XA_STRING, primaryArrived, req, t);
}

void unselect(Widget w, XEvent *, String *, Cardinal *) { XmBeditorUnselect(w); }
void copyToClipboard(Widget w, XEvent *, String *, Cardinal *) { XmBeditorCopy(w); }
void cutToClipboard(Widget w, XEvent *, String *, Cardinal *) { XmBeditorCut(w); }
void pasteFromClipboard(Widget w, XEvent *, String *, Cardinal *) { XmBeditorPaste(w); }

} // namespace

extern "C" {

void _XmBeditorSelectRegion(Widget w, XEvent *e, String *p, Cardinal *n) { selectRegion(w, e, p, n); }
void _XmBeditorEndSelection(Widget w, XEvent *e, String *p, Cardinal *n) { endSelection(w, e, p, n); }
void _XmBeditorPasteSelection(Widget w, XEvent *e, String *p, Cardinal *n) { pasteSelection(w, e, p, n); }
void _XmBeditorUnselect(Widget w, XEvent *e, String *p, Cardinal *n) { unselect(w, e, p, n); }
void _XmBeditorCopyToClipboard(Widget w, XEvent *e, String *p, Cardinal *n) { copyToClipboard(w, e, p, n); }
void _XmBeditorCutToClipboard(Widget w, XEvent *e, String *p, Cardinal *n) { cutToClipboard(w, e, p, n); }
void _XmBeditorPasteFromClipboard(Widget w, XEvent *e, String *p, Cardinal *n) { pasteFromClipboard(w, e, p, n); }

void BeditorWordBounds(const char *text, int length, int column, int *start, int *end)
{
  // A column outside the text gives an empty range at the nearer end of the line.
  if (column < 0 || column >= length) {
    *start = *end = column < 0 ? 0 : length;
    return;
  }
  // Characters fall into spaces, word characters and the rest, and the range is the run of one
  // kind around the column. In "foo_1 += bar" column 2 gives 0 to 5 and column 6 gives 6 to 8. The
  // unsigned char matters because isspace and isalnum are undefined for negative values.
  auto kind = [](unsigned char c) { return isspace(c) ? 0 : (isalnum(c) || c == '_') ? 1 : 2; };
  int k = kind((unsigned char)text[column]);
  int a = column, b = column + 1;
  while (a > 0 && kind((unsigned char)text[a - 1]) == k)
    a--;
  while (b < length && kind((unsigned char)text[b]) == k)
    b++;
  *start = a;
  *end = b;
}

void _XmBeditorShowBusy(Widget w, int on)
{
  if (!XtIsRealized(w))
    return;
  if (on)
    XDefineCursor(XtDisplay(w), XtWindow(w), _XmBeditorBusyCursor(w));
  else
    XUndefineCursor(XtDisplay(w), XtWindow(w));
}

Cursor _XmBeditorBusyCursor(Widget w)
{
  static Cursor busy;
  static Display *on;
  // A cursor id is valid only on the display that made it, so the cached one is replaced when
  // another display asks.
  if (!busy || on != XtDisplay(w)) {
    busy = XCreateFontCursor(XtDisplay(w), XC_watch);
    on = XtDisplay(w);
  }
  return busy;
}

void BeditorInsertBlock(Widget w, const char *text, int length, int column)
{
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  int n = b.cursorLine;
  BeditorLine *first = GetLineByNumber(doc, n);
  if (!first || length <= 0)
    return;
  std::vector<std::string> rows;
  for (int at = 0; at <= length;) {
    const char *nl = (const char *)memchr(text + at, '\n', (size_t)(length - at));
    int end = nl ? (int)(nl - text) : length;
    // A newline at the end closes the last row and does not add an empty one: "ab\ncd\n" gives two
    // rows. Empty rows between others are kept, so that the following ones stay on their lines.
    if (end > at || nl)
      rows.push_back(std::string(text + at, (size_t)(end - at)));
    if (!nl)
      break;
    at = end + 1;
  }
  if (rows.empty())
    return;
  if (!doc->firstDirty || n < doc->firstDirty)
    doc->firstDirty = n;
  // The column becomes an x position, so that the rows line up on screen even where the same x
  // falls on different columns.
  int x = BeditorColumnX(w, first, column);
  int existing = std::min((int)rows.size(), BeditorLineCount(doc) - n + 1);
  BeditorRecordUndo(w, first, existing, existing);
  int added = 0, endColumn = column;
  for (size_t i = 0; i < rows.size(); i++) {
    int number = n + (int)i;
    BeditorLine *l = GetLineByNumber(doc, number);
    if (!l) {
      l = BeditorNewLine(doc, "", GetLineByNumber(doc, number - 1));
      added++;
    }
    int c = BeditorColumnAtX(w, l, x);
    std::string t(l->text, (size_t)BeditorGetLineLength(l));
    // A line too short to reach x gets the row at its end; no spaces are filled in.
    c = std::min(c, (int)t.size());
    t.insert((size_t)c, rows[i]);
    BeditorSetLineText(doc, l, t.data(), t.size());
    GetLineByNumber(doc, number)->flags |= BEDITOR_LINE_REDRAW | BEDITOR_LINE_RECOLOUR | BEDITOR_LINE_CHANGED;
    BeditorShiftColumns(doc, number, c, (int)rows[i].size());
    // The cursor ends behind the inserted part of the first row, on the line where the block
    // began.
    if (i == 0)
      endColumn = c + (int)rows[i].size();
  }
  BeditorGrowUndo(doc, added);
  doc->flags |= BEDITOR_DOC_MODIFIED;
  doc->flags &= (unsigned char)~BEDITOR_DOC_COLOUR_DONE;
  if (added)
    for (int i = 0; i < doc->viewCount; i++) {
      Widget v = (Widget)doc->views[i];
      if (!P(v).lineCallback)
        continue;
      XmBeditorLineCallbackStruct cb = {XmBEDITOR_LINES_INSERTED, n + (int)rows.size() - added, added, 0};
      XtCallCallbackList(v, P(v).lineCallback, &cb);
    }
  _BeditorSetCursorLine(w, GetLineByNumber(doc, n), endColumn);
}

void BeditorSelectToCursor(Widget w, int block)
{
  if (!XtIsRealized(w))
    return;
  // PRIMARY is claimed before the selection changes, and a refusal leaves the selection as it was,
  // unlike in ownPrimary. The owner is recorded beforehand for the sake of losePrimary and put
  // back on refusal.
  Widget before = primaryOwner;
  primaryOwner = w;
  if (!XtOwnSelection(w, XA_PRIMARY, XtLastTimestampProcessed(XtDisplay(w)), convertPrimary, losePrimary,
                      nullptr)) {
    primaryOwner = before;
    return;
  }
  BeditorExtendSelection(w, block);
  RefreshViewPort(w);
  BeditorCallSelection(w, P(w).doc->flags & BEDITOR_DOC_SELECTION);
}

// Builds selection[0] from the document's anchor and the view's cursor, in either order, and opens
// collapsed blocks inside it. It neither claims PRIMARY nor calls the host; the callers see to
// that where needed.
void BeditorExtendSelection(Widget w, int block)
{
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  int cl = b.cursorLine, cc = b.cursorColumn;
  if (!doc->anchorLine)
    BeditorSetAnchor(w, cl, cc);
  int al = doc->anchorLine, ac = doc->anchorColumn;
  // A selection stays inside a frame, and off holes, spreads and the edges
  // of hidden ranges.
  BeditorLineBlock *h = nullptr;
  if (al < cl) {
    BeditorLine *l = GetLineByNumber(doc, al);
    for (int n = al; l && n < cl; n++) {
      BeditorLine *next = NextLine(doc, l, &h);
      // Going down, a line with frame value 2 is the last one that may be taken, unless the anchor
      // stands on it. The selection then ends at that line's end, and the cursor is moved back
      // there after the loop.
      if (BeditorGetLineFrame(doc, l) == 2 && n != al) {
        cl = n;
        cc = BeditorGetLineLength(l);
        break;
      }
      // An edge of a hidden range stops the selection only when the cursor lies beyond it; the
      // cursor's own line may be such an edge.
      if (next && (holeOrSpread(doc, next) || (hiddenRangeEdge(doc, next) && n + 1 < cl))) {
        cl = n;
        cc = BeditorGetLineLength(l);
        break;
      }
      l = next;
    }
    if (cl != b.cursorLine)
      _BeditorSetCursorLine(w, GetLineByNumber(doc, cl), cc);
  } else if (al > cl) {
    BeditorLine *l = GetLineByNumber(doc, cl);
    for (int n = cl; l && n < al; n++) {
      BeditorLine *next = NextLine(doc, l, &h);
      if (next && (BeditorGetLineFrame(doc, next) == 1 || holeOrSpread(doc, next))) {
        al = n;
        ac = BeditorGetLineLength(l);
        BeditorSetAnchor(w, al, ac);
        break;
      }
      l = next;
    }
  }
  // Called here for the old range and once more at the end for the new one, so that lines leaving
  // the selection are marked too. The old range is kept in selection[1].
  BeditorMarkSelection(doc);
  doc->selection[1] = doc->selection[0];
  if (al == cl && ac == cc) {
    doc->flags &= (unsigned char)~SelFlags;
    BeditorRefresh(w);
    return;
  }
  BeditorSelection &s = doc->selection[0];
  bool forward = al < cl || (al == cl && ac < cc);
  s.startLine = forward ? al : cl;
  s.startColumn = (unsigned short)(forward ? ac : cc);
  s.endLine = forward ? cl : al;
  s.endColumn = (unsigned short)(forward ? cc : ac);
  doc->flags |= BEDITOR_DOC_SELECTION;
  // A block within one line is the same as a plain selection and is treated as one. `leftX` and
  // `rightX` count only while the block flag is set.
  if (block && s.startLine != s.endLine) {
    int x1 = BeditorColumnX(w, GetLineByNumber(doc, s.startLine), s.startColumn);
    int x2 = BeditorColumnX(w, GetLineByNumber(doc, s.endLine), s.endColumn);
    s.leftX = std::min(x1, x2);
    s.rightX = std::max(x1, x2);
    doc->flags |= BEDITOR_DOC_BLOCK_SELECTION;
  } else
    doc->flags &= (unsigned char)~BEDITOR_DOC_BLOCK_SELECTION;
  // Collapsed blocks the selection reaches open.
  bool opened = false;
  h = nullptr;
  BeditorLine *l = GetLineByNumber(doc, s.startLine);
  for (int n = s.startLine; l && n <= s.endLine; n++) {
    if (l->blockState == 1 || BeditorLineHidden(l)) {
      UncollapseLine(doc, l);
      opened = true;
      // Opening a block can change the lines, so line n is looked up again before the walk goes on
      // from it.
      l = GetLineByNumber(doc, n);
    }
    l = NextLine(doc, l, &h);
  }
  if (BeditorLine *end = GetLineByNumber(doc, s.endLine))
    if (holeOrSpread(doc, end) && s.endLine > s.startLine) {
      s.endLine--;
      s.endColumn = 0;
    }
  if (!(doc->flags & BEDITOR_DOC_BLOCK_SELECTION) && s.endColumn == 0 && s.endLine > s.startLine) {
    s.endLine--;
    s.endColumn = (unsigned short)(BeditorGetLineLength(GetLineByNumber(doc, s.endLine)) + 1);
  }
  BeditorMarkSelection(doc);
  // An opened block shifts the lines below it in all views of the document, so a refresh of this
  // one would not do.
  if (opened)
    for (int i = 0; i < doc->viewCount; i++)
      DrawDocument((Widget)doc->views[i]);
}

Boolean XmBeditorCopy(Widget w)
{
  if (!XtIsSubclass(w, xmBeditorWidgetClass))
    return False;
  BeditorDoc *doc = P(w).doc;
  // Having nothing to copy counts as success and leaves the clipboard as it is. XmBeditorCut
  // therefore tests for a selection again.
  if (!(doc->flags & BEDITOR_DOC_SELECTION))
    return True;
  Display *dpy = XtDisplay(w);
  _XmBeditorShowBusy(w, true);
  std::string text = selectionText(w);
  long item = 0;
  XmString label = XmStringCreateLocalized((char *)"XM_TEXT");
  int r = XmClipboardStartCopy(dpy, XtWindow(w), label, 0, w, nullptr, &item);
  XmStringFree(label);
  bool ok = r == XmClipboardSuccess;
  XTextProperty prop{};
  // Once the copy has been started it must be ended or cancelled, so a failed conversion cancels
  // it too. The style used here gives STRING where the text fits into it and COMPOUND_TEXT
  // otherwise; these are the two formats XmBeditorPaste asks for.
  if (ok && !toProperty(dpy, text, XStdICCTextStyle, &prop)) {
    XmClipboardCancelCopy(dpy, XtWindow(w), item);
    ok = false;
  }
  if (ok) {
    // The clipboard names its formats by string, so the name is taken from the encoding that the
    // conversion chose.
    char *name = XGetAtomName(dpy, prop.encoding);
    r = XmClipboardCopy(dpy, XtWindow(w), item, name, (XtPointer)prop.value, prop.nitems, 0, nullptr);
    XFree(name);
    XFree(prop.value);
    if (r != XmClipboardSuccess) {
      XmClipboardCancelCopy(dpy, XtWindow(w), item);
      ok = false;
    } else
      XmClipboardEndCopy(dpy, XtWindow(w), item);
  }
  _XmBeditorShowBusy(w, false);
  return ok;
}

Boolean XmBeditorCut(Widget w)
{
  // The order matters: a document that refuses edits leaves the clipboard alone, and the text is
  // deleted only after the copy has succeeded.
  if (!XtIsSubclass(w, xmBeditorWidgetClass) || BeditorRefusesEdit(w, nullptr) || !XmBeditorCopy(w))
    return False;
  XmBeditorPart &b = P(w);
  if (!(b.doc->flags & BEDITOR_DOC_SELECTION))
    return True;
  BeditorEraseCursor(w);
  BeditorDeleteSelected(w);
  finishInsert(w, nullptr);
  return True;
}

Boolean XmBeditorPaste(Widget w)
{
  if (!XtIsSubclass(w, xmBeditorWidgetClass) || BeditorRefusesEdit(w, nullptr))
    return False;
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  Display *dpy = XtDisplay(w);
  Window win = XtWindow(w);
  _XmBeditorShowBusy(w, true);
  const char *format = "STRING";
  unsigned long length = 0;
  // STRING is tried first. A length of 0 counts as missing, so an empty STRING item still lets
  // COMPOUND_TEXT have its turn.
  if (XmClipboardInquireLength(dpy, win, (char *)format, &length) != XmClipboardSuccess || length == 0) {
    format = "COMPOUND_TEXT";
    if (XmClipboardInquireLength(dpy, win, (char *)format, &length) != XmClipboardSuccess || length == 0) {
      _XmBeditorShowBusy(w, false);
      return False;
    }
  }
  std::vector<char> buf(length + 1);
  unsigned long got = 0;
  long id = 0;
  if (XmClipboardRetrieve(dpy, win, (char *)format, buf.data(), length + 1, &got, &id) != XmClipboardSuccess) {
    XmClipboardEndRetrieve(dpy, win);
    _XmBeditorShowBusy(w, false);
    return False;
  }
  std::vector<std::string> texts;
  // The text is fetched and converted before the document is touched, so up to this point a
  // failure leaves the selection in place.
  if (!propertyTexts(w, XInternAtom(dpy, format, False), buf.data(), got, &texts)) {
    _XmBeditorShowBusy(w, false);
    return False;
  }
  BeditorEraseCursor(w);
  bool deleted = false;
  if (doc->flags & BEDITOR_DOC_SELECTION) {
    BeditorDeleteSelected(w);
    deleted = true;
  }
  BeditorLine *line = GetLineByNumber(doc, b.cursorLine);
  if (line && (line->blockState == 1 || BeditorLineHidden(line))) {
    UncollapseLine(doc, line);
    DrawDocument(w);
    BeditorDrawCursor(w);
    _XmBeditorShowBusy(w, false);
    return False;
  }
  if (!doc->firstDirty || b.cursorLine < doc->firstDirty)
    doc->firstDirty = b.cursorLine;
  for (size_t i = 0; i < texts.size(); i++) {
    BeditorInsertString(w, texts[i].data(), (int)texts[i].size(), 0);
    // Deletion and insertions belong to one paste. Each insertion that follows another step is
    // chained to it: after a deletion all of them, otherwise those from the second on.
    if (i > 0 || deleted)
      BeditorChainUndo(doc);
  }
  finishInsert(w, nullptr);
  _XmBeditorShowBusy(w, false);
  return True;
}

// Selects `count` characters from the cursor, forward if positive and backward if negative,
// without moving the cursor; a line end counts as one character. A count of 0 only clears the
// selection.
void XmBeditorSelect(Widget w, int count, int notify)
{
  if (!XtIsSubclass(w, xmBeditorWidgetClass))
    return;
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  BeditorClearSelection(doc);
  if (count == 0) {
    BeditorRefresh(w);
    return;
  }
  BeditorSelection &s = doc->selection[0];
  int n = b.cursorLine, col = b.cursorColumn;
  if (count > 0) {
    s.startLine = n;
    s.startColumn = (unsigned short)col;
    int left = count;
    BeditorLine *l = GetLineByNumber(doc, n);
    int c = col;
    for (;;) {
      int len = BeditorGetLineLength(l);
      BeditorLine *next = NextLine(doc, l, nullptr);
      // From column 7 of a line of length 10, a count of 5 does not fit: 3 characters and the line
      // end use up 4, and the last one ends the selection at column 1 of the next line. On the
      // last line the end is cut to length + 1.
      if (c + left <= len) {
        s.endLine = n;
        s.endColumn = (unsigned short)(c + left);
        break;
      }
      if (!next) {
        s.endLine = n;
        s.endColumn = (unsigned short)(len + 1);
        break;
      }
      left -= len - c + 1; // the line's rest and its line end
      l = next;
      n++;
      c = 0;
      if (left == 0) {
        s.endLine = n;
        s.endColumn = 0;
        break;
      }
    }
  } else {
    s.endLine = n;
    s.endColumn = (unsigned short)col;
    int left = -count;
    while (left > col) {
      BeditorLine *prev = n > 1 ? GetLineByNumber(doc, n - 1) : nullptr;
      if (!prev) {
        left = col;
        break;
      }
      left -= col + 1;
      n--;
      col = BeditorGetLineLength(prev);
    }
    s.startLine = n;
    s.startColumn = (unsigned short)(col - left);
  }
  doc->flags |= BEDITOR_DOC_SELECTION;
  BeditorMarkSelection(doc);
  // Notification is off here because the host is told below, after the refresh. If PRIMARY was
  // refused, the selection is gone by then and the host hears that none exists.
  ownPrimary(w, XtLastTimestampProcessed(XtDisplay(w)), false);
  BeditorRefresh(w);
  if (notify)
    BeditorCallSelection(w, (doc->flags & BEDITOR_DOC_SELECTION) != 0);
}

void XmBeditorUnselect(Widget w)
{
  if (!XtIsSubclass(w, xmBeditorWidgetClass))
    return;
  XmBeditorPart &b = P(w);
  // Ownership of PRIMARY is not given up; with the flags cleared, convertPrimary simply refuses
  // further requests.
  BeditorClearSelection(b.doc);
  BeditorSetAnchor(w, b.cursorLine, b.cursorColumn);
  BeditorRefresh(w);
}

void XmBeditorSpreadSelection(Widget w, XmBeditorPosition *position, int block)
{
  if (!XtIsSubclass(w, xmBeditorWidgetClass) || !position)
    return;
  BeditorDoc *doc = P(w).doc;
  BeditorLine *l = GetLineByNumber(doc, position->line);
  if (!l)
    return;
  BeditorEraseCursor(w);
  // The position's column counts from 1 and the cursor's from 0; 0 and below are taken as the
  // line's start. The selection then runs from the existing anchor to this point.
  _BeditorSetCursorLine(w, l, position->column > 0 ? position->column - 1 : 0);
  BeditorExtendSelection(w, block);
  ownPrimary(w, XtLastTimestampProcessed(XtDisplay(w)));
  BeditorRefresh(w);
  BeditorDrawCursor(w);
  BeditorCallMotion(w, nullptr);
}

// Returns the first line of the deleted selection, or 0 if there was none. Erasing the cursor
// beforehand and calling finishInsert afterwards, which sets the modified flag, is the caller's
// part.
int BeditorDeleteSelected(Widget w)
{
  BeditorDoc *doc = P(w).doc;
  if (!(doc->flags & BEDITOR_DOC_SELECTION)) {
    doc->flags &= (unsigned char)~SelFlags;
    return 0;
  }
  int first = doc->selection[0].startLine;
  BeditorMarkSelection(doc);
  if (doc->flags & BEDITOR_DOC_BLOCK_SELECTION)
    deleteBlock(w);
  else
    BeditorDeleteSelection(w);
  doc->flags &= (unsigned char)~BEDITOR_DOC_COLOUR_DONE;
  return first;
}

void XmBeditorDeleteSelection(Widget w)
{
  if (!XtIsSubclass(w, xmBeditorWidgetClass) || BeditorRefusesEdit(w, nullptr))
    return;
  if (!(P(w).doc->flags & BEDITOR_DOC_SELECTION))
    return;
  BeditorEraseCursor(w);
  BeditorDeleteSelected(w);
  finishInsert(w, nullptr);
}

// Line ends are counted but a closing NUL is not, so XmBeditorGetSelection needs a buffer one byte
// larger to return the whole text.
int XmBeditorGetSelectionLength(Widget w)
{
  if (!XtIsSubclass(w, xmBeditorWidgetClass))
    return 0;
  return (int)selectionText(w).size();
}

int XmBeditorGetSelection(Widget w, char *buffer, int size, Boolean *block)
{
  if (!XtIsSubclass(w, xmBeditorWidgetClass) || !buffer || size <= 0)
    return 0;
  BeditorDoc *doc = P(w).doc;
  buffer[0] = 0;
  if (block)
    *block = (doc->flags & BEDITOR_DOC_BLOCK_SELECTION) ? True : False;
  if (!(doc->flags & BEDITOR_DOC_SELECTION))
    return 0;
  const BeditorSelection &s = doc->selection[0];
  int used = 0;
  BeditorLineBlock *h = nullptr;
  BeditorLine *l = GetLineByNumber(doc, s.startLine);
  for (int n = s.startLine; l && n <= s.endLine; n++, l = NextLine(doc, l, &h)) {
    if (holeOrSpread(doc, l))
      break;
    int from, to;
    bool eol;
    selectedPart(w, l, n, &from, &to, &eol);
    // Only whole line parts are copied. With size 8 and the lines "abc" and "defgh" selected with
    // their ends, the first uses 4 bytes and the second would need 10 of the 7 available, so the
    // result is "abc\n". One byte is kept back for the NUL.
    int part = to - from + (eol ? 1 : 0);
    if (used + part > size - 1)
      break;
    memcpy(buffer + used, l->text + from, (size_t)(to - from));
    used += to - from;
    if (eol)
      buffer[used++] = '\n';
  }
  buffer[used] = 0;
  return used;
}

} // extern "C"
