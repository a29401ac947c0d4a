// XmBeditor document access for the host: loading (whole and from a
// descriptor as it reads), writing, inserting, moving the cursor, words,
// colours, the language module's line information, walking, bookmarks,
// line and pixel mapping, and the document's life with its views.
#include "widget/BeditorP.h"
#include "widget/doc_private.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The cast is unchecked, so w must already be known to be an editor; the public functions test
// with isBeditor or whole first.
XmBeditorWidget W(Widget w) { return (XmBeditorWidget)w; }
XmBeditorPart &P(Widget w) { return W(w)->beditor; }
// Accepts a null widget, which makes it the guard in front of W and P.
bool isBeditor(Widget w) { return w && XtIsSubclass(w, xmBeditorWidgetClass); }
// Finishing a load in parts replaces P(w).doc, so a document or line pointer fetched before this
// call may be stale after it. Callers ask whole() first and fetch the document afterwards.
bool whole(Widget w) { return _XmBeditorWhole(w); }

// Copies by length, so NUL bytes inside the text survive, and adds a closing NUL. The result comes
// from malloc and belongs to the caller.
char *dupBytes(const char *p, size_t n)
{
  char *r = (char *)malloc(n + 1);
  memcpy(r, p, n);
  r[n] = 0;
  return r;
}

// Inserts bytes at the cursor as the host's insertion does: the selection
// goes first; the caller redraws.
void insertAtCursor(Widget w, const char *text, size_t length)
{
  // Works on the document as it stands, without finishing a load in parts; XmBeditorInsertString
  // does that before calling.
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  BeditorEraseCursor(w);
  if ((doc->flags & BEDITOR_DOC_SELECTION) && (doc->flags & BEDITOR_DOC_BLOCK_SELECTION)) {
    // each selected line gets the next line of the text at the block's column
    BeditorSelection s = doc->selection[0];
    BeditorDeleteSelected(w); // its undo record holds the lines as they were
    std::string t(text, length);
    size_t at = 0;
    // The start position may equal the text's size, so a text ending in a line end yields one last
    // empty row. "ab\ncd" (5 bytes) gives "ab", then "cd", and then the position is 6 and the loop
    // stops. Selected lines beyond the rows stay as the deletion left them.
    for (int n = s.startLine; n <= s.endLine && at <= t.size(); n++) {
      size_t nl = t.find('\n', at);
      std::string row = t.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      at = nl == std::string::npos ? t.size() + 1 : nl + 1;
      BeditorLine *l = GetLineByNumber(doc, n);
      if (!l)
        break;
      // A line too short to reach the block's left edge takes its row at its end, which keeps the
      // insert within the string.
      int col = std::min(BeditorColumnAtX(w, l, s.leftX), BeditorGetLineLength(l));
      std::string lt(l->text, (size_t)BeditorGetLineLength(l));
      lt.insert((size_t)col, row);
      BeditorSetLineText(doc, l, lt.data(), lt.size());
      // The line is looked up again by number instead of going through l, because its text has
      // just been replaced.
      GetLineByNumber(doc, n)->flags |= BEDITOR_LINE_REDRAW | BEDITOR_LINE_RECOLOUR | BEDITOR_LINE_CHANGED;
    }
    if (P(w).selectionCallback) {
      XmBeditorSelectionCallbackStruct cb = {XmBEDITOR_SELECTION, 0};
      XtCallCallbackList(w, P(w).selectionCallback, &cb);
    }
    // The block case ends here: it neither moves the anchor nor touches firstDirty, which belong
    // to the plain insertion below.
    return;
  }
  bool deleted = false;
  if (doc->flags & BEDITOR_DOC_SELECTION) {
    BeditorDeleteSelected(w);
    // The deletion can move the cursor, so the anchor is put back on it before the text goes in.
    BeditorSetAnchor(w, b.cursorLine, b.cursorColumn);
    deleted = true;
  }
  if (!doc->firstDirty || b.cursorLine < doc->firstDirty)
    doc->firstDirty = b.cursorLine;
  BeditorInsertString(w, text, (int)length, 0);
  // Needed just when a deletion came first, as one insertion then consists of two edits.
  if (deleted)
    BeditorChainUndo(doc);
}

// Settles the modified flag and the display after insertAtCursor. wasModified must be read before
// the insertion, because the insertion itself may set the flag.
void afterInsert(Widget w, bool wasModified)
{
  XmBeditorPart &b = P(w);
  if (b.suspended)
    return;
  // In an editor that is unrealized or view-only the insertion does not count as a change by the
  // user: the flag goes back to what it was and the changed callback is not called.
  if (XtIsRealized(w) && !b.viewOnly) {
    b.doc->flags |= BEDITOR_DOC_MODIFIED;
    BeditorCallChanged(w, nullptr, XmBEDITOR_CHANGED);
  } else if (wasModified)
    b.doc->flags |= BEDITOR_DOC_MODIFIED;
  else
    b.doc->flags &= (unsigned char)~BEDITOR_DOC_MODIFIED;
  if (XtIsRealized(w)) {
    BeditorRefresh(w);
    BeditorDrawCursor(w);
    BeditorCallMotion(w, nullptr);
  }
}

// An asynchronous load: the widget, the descriptor and a carriage return
// held back from the end of the last read (its line feed may begin the
// next one).
struct FileLoad {
  Widget w;
  // Borrowed from the host: neither the end of the load nor its cancelling closes it.
  int fd;
  bool heldCR;
  // Null when the document already held text; the chunks are then inserted at the cursor, and
  // heldCR is used in that case alone.
  BeditorLoader *loader; // into an empty document: the loader takes the chunks
};

// The host hears nothing without a loadCallback list; the load itself goes on the same way.
void callLoad(Widget w, bool failed, int error, int bytes, int fd, XtInputId id, bool finished)
{
  if (!P(w).loadCallback)
    return;
  XmBeditorLoadCallbackStruct cb = {XmBEDITOR_LOAD, failed, error, bytes, fd, id, finished};
  XtCallCallbackList(w, P(w).loadCallback, &cb);
}

// Xt calls this when the descriptor can be read. It makes one read of up to 8192 bytes per call,
// so the event loop runs between chunks, and it removes its own input at the end of the file or on
// an error.
void readChunk(XtPointer client, int *, XtInputId *id)
{
  auto *ld = (FileLoad *)client;
  Widget w = ld->w;
  // The spare byte in front of data leaves room to put a held carriage return before the next read
  // without moving the bytes.
  char buf[8192 + 1];
  char *data = buf + 1;
  ssize_t got;
  do
    got = read(ld->fd, data, 8192);
  while (got < 0 && errno == EINTR);
  // errno is saved at once, since the calls below may overwrite it before the host is told.
  int error = got < 0 ? errno : 0;
  bool finished = got <= 0;
  size_t n = got > 0 ? (size_t)got : 0;
  bool wasModified = P(w).doc->flags & BEDITOR_DOC_MODIFIED;
  if (ld->loader) {
    // the loader keeps a CR LF across reads and the end of the text as read
    if (n > 0)
      BeditorLoadString(P(w).doc, data, (int)n, ld->loader);
    if (finished) {
      XmBeditorStopLoad(w, ld->loader);
      ld->loader = nullptr;
      // Loading through the loader ends with the cursor at the start of its line, unlike the
      // insertions below, which go in at the cursor.
      BeditorSetCursorOffset(w, 0);
      DrawDocument(w);
    }
  } else if (ld->heldCR) {
    *--data = '\r';
    // After "ab\r" the first call inserts "ab" and holds the return; if "\ncd" comes next, n grows
    // from 3 to 4 and "\r\ncd" goes in together. At the end of the file n goes from 0 to 1 and the
    // lone return is inserted.
    n++;
    ld->heldCR = false;
  }
  // Not done on the finishing call, as no later read could bring the held byte back.
  if (!ld->loader && !finished && n > 0 && data[n - 1] == '\r') {
    ld->heldCR = true;
    n--;
  }
  if (!ld->loader && n > 0) {
    insertAtCursor(w, data, n);
    afterInsert(w, wasModified);
  }
  // Copied before XtRemoveInput, because the callback below still reports the id.
  XtInputId input = *id;
  if (finished) {
    XtRemoveInput(input);
    // The widget forgets the load before the host is called. A callback that starts another load
    // then finds nothing to cancel, and ld is freed once, at the end of this function.
    P(w).loadInput = 0;
    P(w).loadState = nullptr;
    _XmBeditorShowBusy(w, false);
    P(w).wantedHeight = 0;
    CountDoc(w);
  }
  // The byte count is that of the read, not of the insertion: a chunk "ab\r" reports 3 although 2
  // bytes went in and one is held.
  callLoad(w, got < 0, error, got > 0 ? (int)got : 0, ld->fd, input, finished);
  if (finished)
    delete ld;
}

// An empty text counts as blanks too.
bool blanksOnly(const char *p, size_t n)
{
  for (size_t i = 0; i < n; i++)
    if (p[i] != ' ' && p[i] != '\t')
      return false;
  return true;
}

// Tabs as blanks: every tab to the next multiple of `width` (all), or only
// the leading ones, each as `width` blanks.
std::string expandTabs(const char *p, size_t n, int width, bool all)
{
  // width must be above 0, because it is a divisor below. With width 4, "a\tb" under `all` has one
  // byte out before the tab and gets 3 blanks. Without `all`, " \tb" gets 1 + 4 = 5 blanks, since
  // a leading tab does not round to a stop.
  std::string out;
  size_t i = 0;
  if (!all) {
    for (; i < n && (p[i] == '\t' || p[i] == ' '); i++)
      if (p[i] == '\t')
        out.append((size_t)width, ' ');
      else
        out += ' ';
    // Tabs behind the first other character stay tabs in this mode.
    out.append(p + i, n - i);
    return out;
  }
  for (; i < n; i++)
    if (p[i] == '\t')
      out.append((size_t)(width - (int)(out.size() % (size_t)width)), ' ');
    else
      out += p[i];
  return out;
}

// An id wins over a line number: if some line has the id 7, asking for 7 gives that line even when
// it is not the seventh.
BeditorLine *lineByIdOrNumber(BeditorDoc *doc, int id)
{
  BeditorLine *l = BeditorFindLineById(doc, id);
  return l ? l : GetLineByNumber(doc, id);
}

// Clears *type before the checks, so it is defined even when the answer is null; start and end are
// left alone in that case.
char *lineInfo(Widget w, BeditorLine *l, int *start, int *end, int *type)
{
  if (type)
    *type = 0;
  BeditorDoc *doc = P(w).doc;
  if (!l || !doc->lineInfoProc)
    return nullptr;
  // The module has to work with this document's parser context before it is asked about one of its
  // states.
  BeditorSwitchParserContext(doc, 0);
  // Locals take the place of pointers the caller left null, so the module can write through all
  // three.
  int s = 0, e = 0, t = 0;
  char *r = doc->lineInfoProc(BeditorGetLineState(doc, l), start ? start : &s, end ? end : &e, type ? type : &t);
  return r;
}

// Text-window coordinates from widget-window ones.
void toText(Widget w, int *x, int *y)
{
  *x = std::max(0, *x - P(w).textX);
  *y = std::max(0, *y - P(w).textY);
}

// A new document with the editor's language procedures, shown by it or
// not yet shown (then it has no lines).
BeditorDoc *newDocFor(Widget w, bool shown)
{
  // Reads the editor's current document for the settings that BeditorSetProcs does not carry, so
  // b.doc must still be the old one when this runs.
  XmBeditorPart &b = P(w);
  BeditorDoc *old = b.doc;
  BeditorDoc *doc = shown ? BeditorCreateDocForView(w) : XmBeditorCreateDoc();
  BeditorSetProcs(doc, b.outliningProc, b.freeStateProc, b.compareStateProc, b.lineInfoProc,
                  b.funcListNavigateProc, b.initParserProc, b.switchParserProc, b.parserParameters);
  doc->destroyParserProc = old->destroyParserProc;
  doc->statePacking = old->statePacking;
  doc->moduleIndent = old->moduleIndent;
  doc->packAway = 1;
  // The document gets a parser context of its own instead of sharing the old document's, which can
  // be freed separately.
  if (b.initParserProc)
    doc->parserContext = b.initParserProc(b.parserParameters);
  doc->viMoving = b.viMoving;
  return doc;
}

// Shows doc (made by newDocFor) in place of the editor's document, which
// goes with, unless others share it, its undo (its parser information was
// freed before).
void takeDoc(Widget w, BeditorDoc *doc)
{
  XmBeditorPart &b = P(w);
  BeditorDoc *old = b.doc;
  // The counts still include this view, so 1 or less means nobody else needs the undo lists.
  if (old->viewCount <= 1 && old->refCount <= 1)
    BeditorFreeUndoLists(old);
  // Switched before the detaching, which may release the old document: b.doc then does not point
  // to freed memory.
  b.doc = doc;
  BeditorDetachView(old, w);
}

// A file loaded in parts: the editor shows its first part while the whole
// text loads into a document of its own.
struct PartLoad {
  Widget w;
  // Owned by the load; freePartLoad closes it.
  int fd;
  BeditorDoc *doc; // the whole text as far as read
  // Writes into doc, so it has to be stopped before doc is destroyed or shown.
  BeditorLoader *loader;
  // 0 while the work procedure itself runs, so that freePartLoad does not remove it as well.
  XtWorkProcId work;
};

// Shown at once: the first part, to its last line end; then a part per
// pass of the work procedure (small enough to keep the view answering).
const size_t kFirstPart = 1 << 20;
// Also the limit of the read buffer when the whole rest is loaded in one go.
const size_t kLoadSlice = 1 << 20;

// Reads up to n bytes, fewer only at the end of the file; -1 on an error.
ssize_t readUpTo(int fd, char *buf, size_t n)
{
  // read may return less than asked, as from a pipe, so it is repeated until n bytes or the end.
  // After an error the bytes gathered in this call are dropped, and errno is still that of the
  // failed read.
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, buf + got, n - got);
    if (r < 0 && errno == EINTR)
      continue;
    if (r < 0)
      return -1;
    if (r == 0)
      break;
    got += (size_t)r;
  }
  return (ssize_t)got;
}

// Serves both a cancelled and a completed load. Members already set to null or 0 are skipped,
// which is how endPartLoad keeps the finished document; the descriptor is closed in both cases. pl
// is gone afterwards.
void freePartLoad(PartLoad *pl)
{
  if (pl->work)
    XtRemoveWorkProc(pl->work);
  if (pl->loader)
    BeditorStopLoad(pl->doc, pl->loader);
  if (pl->doc)
    XmBeditorDestroyDoc(pl->doc);
  close(pl->fd);
  P(pl->w).partLoad = nullptr;
  delete pl;
}

// The language and the undo depth the editor took while the text loaded
// (its host sets them up on the part shown) go with the whole text, which
// has no colouring yet.
void takeSettings(Widget w, const BeditorDoc *shown, BeditorDoc *doc)
{
  XmBeditorPart &b = P(w);
  // The context depends on the init procedure and its parameters, so it is rebuilt if either
  // changed during the load. The old one must go through the document's former destroyParserProc,
  // hence before the assignments below.
  if (doc->initParserProc != b.initParserProc || doc->parserParameters != b.parserParameters) {
    if (doc->parserContext && doc->destroyParserProc)
      doc->destroyParserProc(doc->parserContext);
    doc->parserContext = b.initParserProc ? b.initParserProc(b.parserParameters) : nullptr;
  }
  BeditorSetProcs(doc, b.outliningProc, b.freeStateProc, b.compareStateProc, b.lineInfoProc,
                  b.funcListNavigateProc, b.initParserProc, b.switchParserProc, b.parserParameters);
  doc->destroyParserProc = shown->destroyParserProc;
  doc->statePacking = shown->statePacking;
  doc->moduleIndent = shown->moduleIndent;
  doc->undoDepth = shown->undoDepth;
  doc->viMoving = b.viMoving;
}

// The whole text takes the first part's place, the cursor and the view
// where they were.
void endPartLoad(PartLoad *pl, int error)
{
  Widget w = pl->w;
  XmBeditorPart &b = P(w);
  b.partLoad = nullptr; // nothing from here on finishes it again
  BeditorStopLoad(pl->doc, pl->loader);
  pl->loader = nullptr;
  BeditorDoc *doc = pl->doc;
  // Ownership leaves pl here; otherwise freePartLoad would destroy the document about to be shown.
  pl->doc = nullptr;
  doc->flags |= BEDITOR_DOC_LOADED;
  // Must come before takeDoc, while b.doc is still the part shown and holds the host's settings.
  takeSettings(w, b.doc, doc);
  // Saved before the documents change places, because the switch can move the cursor and the view.
  int line = b.cursorLine, column = b.cursorColumn, y = XmBeditorGetYOffset(w);
  // The view's reference is taken before the creator's is given up in the next line; the other way
  // round the document could be released in between.
  BeditorAttachView(doc, w);
  XmBeditorDestroyDoc(doc); // the view's reference holds it
  // takeDoc expects the parser information of the old document to be freed already.
  XmBeditorFreeParserInfo(b.doc);
  takeDoc(w, doc);
  freePartLoad(pl);
  b.wantedWidth = b.wantedHeight = 0;
  // A line number that the whole text does not have leaves the cursor as it is.
  if (BeditorLine *l = GetLineByNumber(doc, line))
    BeditorMoveCursorTo(w, l, column);
  XmBeditorSetYOffset(w, y);
  DrawDocument(w);
  CountDoc(w);
  _XmBeditorShowBusy(w, false);
  // Called last, when the editor is complete again. There is no input and no descriptor to report,
  // hence id 0 and fd -1.
  callLoad(w, error != 0, error, 0, -1, 0, true);
}

// Loads up to `bytes` more; true once the load has ended.
bool loadMore(PartLoad *pl, size_t bytes)
{
  // One buffer serves the loads of all editors and keeps its memory between slices. True from this
  // function means that pl has been freed.
  static std::vector<char> buf;
  buf.resize(std::min(bytes, kLoadSlice));
  // A file of 2.5 MiB shows 1 MiB first; one slice reads the next 1 MiB, and the following slice
  // reads 0.5 MiB, still has room, reads 0 and ends the load in the same pass. With (size_t)-1 as
  // the limit the loop runs to the end of the file.
  for (size_t done = 0; done < bytes;) {
    ssize_t got = readUpTo(pl->fd, buf.data(), buf.size());
    if (got <= 0) {
      endPartLoad(pl, got < 0 ? errno : 0);
      return true;
    }
    // Tested for each buffer, as the text may hold a NUL byte far behind the first part.
    if (memchr(buf.data(), 0, (size_t)got))
      P(pl->w).partNul = True;
    BeditorLoadString(pl->doc, buf.data(), (int)got, pl->loader);
    done += (size_t)got;
  }
  return false;
}

// An Xt work procedure: False keeps it registered for another pass, True removes it.
Boolean loadSlice(XtPointer closure)
{
  auto *pl = (PartLoad *)closure;
  XtWorkProcId self = pl->work;
  pl->work = 0; // a load that ends here leaves the removing to True
  if (loadMore(pl, kLoadSlice))
    return True;
  // Put back only while pl still exists, so that a cancel can remove the work procedure.
  pl->work = self;
  return False;
}

// Every action of an editor works on the whole text: one hook per
// application, never removed (hooks may not go while they are called).
void finishBeforeAction(Widget w, XtPointer, String, XEvent *, String *, Cardinal *)
{
  // The hook sees the actions of every widget in the application, so other classes and editors
  // without a load are passed over.
  if (isBeditor(w) && P(w).partLoad)
    XmBeditorFinishLoad(w);
}

void hookActions(XtAppContext app)
{
  // Remembers the application contexts already served; without it each load in parts would add one
  // more hook.
  static std::vector<XtAppContext> hooked;
  if (std::find(hooked.begin(), hooked.end(), app) != hooked.end())
    return;
  XtAppAddActionHook(app, finishBeforeAction, nullptr);
  hooked.push_back(app);
}

} // namespace

struct BeditorBrowseCursor {
  // A number, not a pointer: inserting or removing lines above it while browsing shifts what the
  // cursor stands on.
  int line;
  // The segment returned last. -1 means before the line's first segment; -2 means behind its last,
  // turned into an index once the line is known.
  int segment;
  // Borrowed, so the cursor must not be used after the document has been released.
  BeditorDoc *doc;
};

extern "C" {

// Tests with isBeditor instead of whole(), because a load in parts is to be dropped here, not
// finished. The loader returned has to be ended with XmBeditorStopLoad.
BeditorLoader *XmBeditorStartLoad(Widget w)
{
  if (!isBeditor(w))
    return nullptr;
  _XmBeditorCancelPartLoad(w); // the host's text takes its place
  return BeditorStartLoad(P(w).doc, w);
}

void XmBeditorLoadString(Widget w, BeditorLoader *loader, const char *text, int length)
{
  if (whole(w) && loader)
    BeditorLoadString(P(w).doc, text, length, loader);
}

void XmBeditorStopLoad(Widget w, BeditorLoader *loader)
{
  if (!whole(w) || !loader)
    return;
  BeditorStopLoad(P(w).doc, loader);
  P(w).doc->flags |= BEDITOR_DOC_LOADED;
}

// Returns 0 for a widget of another class or a negative descriptor. Cancelling a load in parts
// leaves its first part on display, and the new text is then inserted into that.
XtInputId XmBeditorStartLoadFile(Widget w, int fd)
{
  if (!isBeditor(w) || fd < 0)
    return 0;
  _XmBeditorCancelLoad(w); // one load at a time
  _XmBeditorCancelPartLoad(w);
  BeditorDoc *doc = P(w).doc;
  BeditorLine *only = GetLineByNumber(doc, 1);
  // An empty document still has one line, of length 0. Just that case uses the loader; any other
  // text is kept and the chunks go in at the cursor.
  bool empty = BeditorLineCount(doc) == 1 && only && only->length == 0;
  auto *ld = new FileLoad{w, fd, false, empty ? XmBeditorStartLoad(w) : nullptr};
  _XmBeditorShowBusy(w, true);
  P(w).loadInput = XtAppAddInput(XtWidgetToApplicationContext(w), fd, (XtPointer)XtInputReadMask, readChunk, ld);
  P(w).loadState = ld;
  return P(w).loadInput;
}

// The descriptor opened here passes to XmBeditorLoadFdInParts, which closes it on each of its
// paths, so it must not be closed again here.
int XmBeditorLoadFileInParts(Widget w, const char *path)
{
  if (!isBeditor(w) || !path)
    return EINVAL;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  return XmBeditorLoadFdInParts(w, fd);
}

int XmBeditorLoadFdInParts(Widget w, int fd)
{
  if (!isBeditor(w)) {
    // The descriptor was handed over even if the widget is no editor.
    close(fd);
    return EINVAL;
  }
  std::vector<char> buf(kFirstPart);
  ssize_t got = readUpTo(fd, buf.data(), buf.size());
  if (got < 0) {
    // close may change errno, so the read's error is kept first. The old text has not been touched
    // yet and stays when this read fails.
    int e = errno;
    close(fd);
    return e;
  }
  _XmBeditorCancelLoad(w);
  // Also cancels an earlier load in parts and clears partNul, so partNul is set after it.
  XmBeditorEmptyDoc(w);
  P(w).partNul = memchr(buf.data(), 0, (size_t)got) != nullptr;
  // A text no longer than the first part is all there is.
  size_t first = (size_t)got;
  // A full buffer means there may be more. A file of exactly 1048576 bytes takes this path too;
  // its next read returns 0 and ends the load.
  bool more = first == kFirstPart;
  // Cut after the last line end, so that no half line is shown; a first part without a line end is
  // shown in full.
  if (more)
    if (const char *end = (const char *)memrchr(buf.data(), '\n', first))
      first = (size_t)(end - buf.data()) + 1;
  BeditorLoader *ld = XmBeditorStartLoad(w);
  BeditorLoadString(P(w).doc, buf.data(), (int)first, ld);
  XmBeditorStopLoad(w, ld);
  BeditorSetCursorOffset(w, 0);
  if (!more) {
    close(fd);
    DrawDocument(w);
    return 0;
  }
  auto *pl = new PartLoad{w, fd, newDocFor(w, false), nullptr, 0};
  pl->loader = BeditorStartLoad(pl->doc, nullptr);
  // All the bytes read go in here, including the half line left out of the view, because the next
  // read continues behind them.
  BeditorLoadString(pl->doc, buf.data(), (int)got, pl->loader);
  // Set after the first part is in place: XmBeditorStopLoad above goes through whole(), which
  // would otherwise run the entire load at once.
  P(w).partLoad = pl;
  XtAppContext app = XtWidgetToApplicationContext(w);
  hookActions(app);
  pl->work = XtAppAddWorkProc(app, loadSlice, pl);
  _XmBeditorShowBusy(w, true);
  DrawDocument(w);
  return 0;
}

// While a load in parts is going the answer covers just what has been read so far.
Boolean XmBeditorLoadedNul(Widget w) { return isBeditor(w) && P(w).partNul ? True : False; }

// Asks isBeditor, since whole() would finish the load being asked about.
Boolean XmBeditorLoadingParts(Widget w) { return isBeditor(w) && P(w).partLoad ? True : False; }

// Blocks until the end of the file and calls the load callback before returning. Without a load in
// parts it does nothing.
void XmBeditorFinishLoad(Widget w)
{
  if (isBeditor(w) && P(w).partLoad)
    loadMore((PartLoad *)P(w).partLoad, (size_t)-1);
}

bool _XmBeditorWhole(Widget w)
{
  if (!isBeditor(w))
    return false;
  XmBeditorFinishLoad(w);
  return true;
}

// Drops the text loaded so far and keeps the first part on display; the host gets no load
// callback. A widget being destroyed is not asked to change its busy display.
void _XmBeditorCancelPartLoad(Widget w)
{
  if (auto *pl = (PartLoad *)P(w).partLoad) {
    freePartLoad(pl);
    if (!w->core.being_destroyed)
      _XmBeditorShowBusy(w, false);
  }
}

// Frees the load without telling the host. The descriptor stays open, and a loader is stopped
// directly, so the document is not marked as loaded.
void _XmBeditorCancelLoad(Widget w)
{
  XmBeditorPart &b = P(w);
  if (b.loadInput)
    XtRemoveInput(b.loadInput);
  if (auto *ld = (FileLoad *)b.loadState) {
    if (ld->loader)
      BeditorStopLoad(b.doc, ld->loader);
    delete ld;
  }
  b.loadInput = 0;
  b.loadState = nullptr;
}

int XmBeditorWriteFile(Widget w, FILE *stream)
{
  if (!whole(w) || !stream)
    return 1;
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  _XmBeditorShowBusy(w, true);
  // Used as the tab width; 0 turns the expansion off.
  int n = b.expandLeadingTabs;
  // only keeping old lines asks the store about them
  bool storeLines = b.autoIndent && b.preserveOldLines;
  BeditorWalkText(doc, [&](BeditorLine *l, const char *p, size_t len) {
    if (!l) {
      fwrite(p, 1, len, stream);
      return ferror(stream);
    }
    // Lines the user changed may be rewritten on the way out; what happens to unchanged ones
    // depends on autoIndent and preserveOldLines.
    bool changed = l->flags & BEDITOR_LINE_CHANGED;
    // (an old indentation that is the line's own leading blanks gives the line as it is)
    char *old = storeLines && !changed && !BeditorHasOwnOldIndent(doc, l)
                    ? BeditorGetOldIndent(doc, l)
                    : nullptr;
    if (b.autoIndent && changed && blanksOnly(p, len)) {
      // a line left as nothing but indentation
    } else if (old) {
      // The stored indentation replaces the line's present leading blanks: with "\t" stored, "
      // x" is written as "\tx".
      size_t i = 0;
      while (i < len && (p[i] == ' ' || p[i] == '\t'))
        i++;
      fputs(old, stream);
      fwrite(p + i, 1, len - i, stream);
    } else if (n > 0 && (changed || (b.autoIndent && !b.preserveOldLines))) {
      // Reached with a tab width for changed lines, and for unchanged ones too if autoIndent is on
      // and old lines are not preserved.
      std::string t = expandTabs(p, len, n, b.globalExpandTabs);
      fwrite(t.data(), 1, t.size(), stream);
    } else
      fwrite(p, 1, len, stream);
    return ferror(stream);
  }, storeLines);
  // Flushed before the error is asked for, as a full disk may show up only when the buffered bytes
  // are written. The stream stays open for the caller.
  fflush(stream);
  _XmBeditorShowBusy(w, false);
  return ferror(stream);
}

void XmBeditorInsertString(Widget w, const char *text)
{
  if (!whole(w) || !text)
    return;
  bool wasModified = P(w).doc->flags & BEDITOR_DOC_MODIFIED;
  insertAtCursor(w, text, strlen(text));
  afterInsert(w, wasModified);
}

// Acts on every view of the document, though just w's own callback is called. Calls do not nest: a
// second one returns at once, and one XmBeditorResumeDrawing ends them all.
void XmBeditorStopDrawing(Widget w)
{
  if (!whole(w) || P(w).suspended)
    return;
  BeditorDoc *doc = P(w).doc;
  for (int i = 0; i < doc->viewCount; i++) {
    Widget v = (Widget)doc->views[i];
    P(v).suspended = True;
    _XmBeditorShowBusy(v, true);
  }
  if (P(w).drawingCallback) {
    XmBeditorDrawingCallbackStruct cb = {XmBEDITOR_DRAWING, nullptr, 0, (char)P(w).overstrike};
    XtCallCallbackList(w, P(w).drawingCallback, &cb);
  }
}

void XmBeditorResumeDrawing(Widget w, Boolean recolour)
{
  if (!whole(w) || !P(w).suspended)
    return;
  BeditorDoc *doc = P(w).doc;
  for (int i = 0; i < doc->viewCount; i++) {
    Widget v = (Widget)doc->views[i];
    P(v).suspended = False;
    _XmBeditorShowBusy(v, false);
  }
  // Cleared before the first DrawDocument, so that the views are drawn from fresh colouring.
  if (recolour)
    doc->flags &= (unsigned char)~(BEDITOR_DOC_COLOUR_DONE | BEDITOR_DOC_COLOUR_VALID);
  // A second pass, so that no view is drawn while another one of the same document is still
  // suspended.
  for (int i = 0; i < doc->viewCount; i++) {
    Widget v = (Widget)doc->views[i];
    P(v).wantedHeight = 0;
    BeditorSetCursorOffset(v, P(v).cursorColumn);
    DrawDocument(v);
  }
  if (P(w).drawingCallback) {
    XmBeditorDrawingCallbackStruct cb = {XmBEDITOR_DRAWING, nullptr, 1, (char)P(w).overstrike};
    XtCallCallbackList(w, P(w).drawingCallback, &cb);
  }
}

int XmBeditorDrawDocument(Widget w)
{
  if (whole(w))
    DrawDocument(w);
  return 0;
}

// The list comes from XtMalloc and is the caller's to free with XtFree. *count is set to 0 first,
// so it is valid even when the answer is null.
Widget *XmBeditorGetAllEditors(Widget w, int *count)
{
  if (count)
    *count = 0;
  if (!whole(w))
    return nullptr;
  BeditorDoc *doc = P(w).doc;
  if (count)
    *count = doc->viewCount;
  if (doc->viewCount == 0)
    return nullptr;
  Widget *list = (Widget *)XtMalloc((Cardinal)(sizeof(Widget) * (size_t)doc->viewCount));
  for (int i = 0; i < doc->viewCount; i++)
    list[i] = (Widget)doc->views[i];
  return list;
}

Boolean XmBeditorGoto(Widget w, int column, int line, int mode)
{
  if (!whole(w))
    return False;
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  // A line below 1 means the cursor's line. Past the end of the text, mode 0 fails and the other
  // modes take the last line.
  BeditorLine *target = line >= 1 ? GetLineByNumber(doc, line) : GetLineByNumber(doc, b.cursorLine);
  if (!target) {
    if (mode == 0)
      return False;
    target = BeditorLastLine(doc);
  }
  int number = BeditorLineNumber(doc, target);
  // Mode 0 just places the cursor: nothing is scrolled, the anchor stays and no motion is reported
  // from here. A column below 1 leaves the cursor alone if it is already in that line.
  if (mode == 0) {
    if (column < 1) {
      if (number != b.cursorLine)
        _BeditorSetCursorLine(w, target, 0);
    } else
      _BeditorSetCursorLine(w, target, target->blockState == 1 ? 0 : column - 1);
    return True;
  }
  if ((column >= 1 || line >= 1) && (BeditorLineHidden(target) || target->blockState == 1)) {
    if (mode == 2) {
      UncollapseLine(doc, target);
      // Fetched again by number after the block was opened, as in XmBeditorGotoLineId.
      target = GetLineByNumber(doc, number);
      DrawDocument(w);
    } else {
      while (number > 1 && BeditorLineHidden(target))
        target = GetLineByNumber(doc, --number);
      if (target->blockState == 1 && column >= 1)
        column = 1;
    }
  }
  BeditorEraseCursor(w);
  if (BeditorLine *old = GetLineByNumber(doc, b.cursorLine))
    old->flags |= BEDITOR_LINE_REDRAW;
  // Only a column of 1 or more moves the cursor here. In the head of a collapsed block it goes to
  // column 0.
  if (column >= 1) {
    doc->goalX = 0;
    BeditorMoveCursorTo(w, GetLineByNumber(doc, number), target->blockState == 1 ? 0 : column - 1);
  }
  BeditorSetAnchor(w, b.cursorLine, b.cursorColumn);
  BeditorCallMotion(w, nullptr);
  if (column >= 1 || line >= 1)
    XmBeditorMakeCursorVisible(w, 5);
  BeditorRefresh(w);
  BeditorDrawCursor(w);
  return True;
}

// x and y count from the text window, unlike those of XmBeditorGetWordByXY, which converts them.
// Negative values are taken as 0.
void XmBeditorGotoXY(Widget w, int x, int y)
{
  if (!whole(w))
    return;
  int number, column;
  BeditorLine *l = BeditorPositionAt(w, std::max(0, x), std::max(0, y), &number, &column);
  if (!l)
    return;
  BeditorEraseCursor(w);
  BeditorMoveCursorTo(w, l, column);
  BeditorSetAnchor(w, P(w).cursorLine, P(w).cursorColumn);
  BeditorDrawCursor(w);
}

void XmBeditorDropAnchor(Widget w, int column, int line)
{
  if (!whole(w))
    return;
  BeditorLine *l = GetLineByNumber(P(w).doc, line);
  if (!l)
    return;
  int len = BeditorGetLineLength(l);
  // The column given is 1-based and the anchor 0-based: in a line of 10 characters, 4 becomes 3, 0
  // stays 0 and 25 becomes 10, the line's end.
  BeditorSetAnchor(w, line, column < len ? std::max(0, column - 1) : len);
}

XmBeditorPosition *XmBeditorGetPosition(Widget w)
{
  // One static record for all editors: the caller must not free it, and the next call overwrites
  // it.
  static XmBeditorPosition pos;
  if (!whole(w) || !GetLineByNumber(P(w).doc, P(w).cursorLine))
    return nullptr;
  BeditorFillPosition(w, &pos);
  return &pos;
}

// The line is a malloc'd copy for the caller to free; *column is the 0-based cursor column.
char *XmBeditorGetCurrentLine(Widget w, int *column)
{
  if (!whole(w))
    return nullptr;
  BeditorLine *l = GetLineByNumber(P(w).doc, P(w).cursorLine);
  if (column)
    *column = P(w).cursorColumn;
  return l ? dupBytes(l->text, (size_t)BeditorGetLineLength(l)) : nullptr;
}

// True means a line has this id. If none has, the value is tried as a line number, and the cursor
// moves there although the answer is False.
Boolean XmBeditorGotoLineId(Widget w, int id)
{
  if (!whole(w))
    return False;
  BeditorDoc *doc = P(w).doc;
  BeditorLine *l = BeditorFindLineById(doc, id);
  bool found = l != nullptr;
  if (!l)
    l = GetLineByNumber(doc, id);
  if (!l)
    return False;
  int number = BeditorLineNumber(doc, l);
  UncollapseLine(doc, l);
  BeditorEraseCursor(w);
  BeditorMoveCursorTo(w, GetLineByNumber(doc, number), 0);
  BeditorSetAnchor(w, P(w).cursorLine, 0);
  BeditorCallMotion(w, nullptr);
  XmBeditorScroll(w, 5, 1);
  DrawDocument(w);
  BeditorDrawCursor(w);
  return found;
}

// A null line or a place without a word gives an empty string, not null; the caller frees it.
char *BeditorGetWord(BeditorLine *line, int column, int *start)
{
  int len = BeditorGetLineLength(line);
  int a, b;
  BeditorWordBounds(line ? line->text : "", len, column, &a, &b);
  if (start)
    *start = a;
  return dupBytes(line && b > a ? line->text + a : "", (size_t)(b - a));
}

char *XmBeditorGetWordByXY(Widget w, int x, int y, XmBeditorPosition *position)
{
  if (!whole(w))
    return nullptr;
  toText(w, &x, &y);
  int number, column;
  BeditorLine *l = BeditorPositionAt(w, x, y, &number, &column);
  // Hidden lines and heads of collapsed blocks give an empty word and leave *position unset.
  if (!l || BeditorLineHidden(l) || l->blockState == 1)
    return dupBytes("", 0);
  if (position) {
    position->line = number;
    position->column = column + 1;
  }
  return BeditorGetWord(l, column, nullptr);
}

char *XmBeditorGetCurrentWord(Widget w, int *offset)
{
  if (!whole(w))
    return nullptr;
  BeditorLine *l = GetLineByNumber(P(w).doc, P(w).cursorLine);
  if (!l)
    return dupBytes("", 0);
  int start;
  char *word = BeditorGetWord(l, P(w).cursorColumn, &start);
  // *offset is the cursor's distance from the start of the word: column 7 in a word starting at 5
  // gives 2. Without a word it is not written.
  if (*word && offset)
    *offset = P(w).cursorColumn - start;
  return word;
}

int XmBeditorGetContext(Widget w, int line, int column)
{
  if (!whole(w))
    return 0;
  BeditorDoc *doc = P(w).doc;
  BeditorLine *l = GetLineByNumber(doc, line);
  if (!l)
    return 0;
  // Segments exist for coloured lines, so the colouring is brought up to this line first.
  BeditorEnsureColoured(doc, w, line);
  int col = column > 0 ? column - 1 : 0;
  const BeditorSegment *segs = BeditorLineSegments(l);
  // The last segment entry is not a stretch of text, so one less is searched. With starts 0, 4 and
  // a line of 12, columns 1 to 4 are in the first segment and 5 to 12 in the second; beyond that
  // the answer is 0.
  int nseg = BeditorLineSegCount(l) - 1;
  for (int s = 0; s < nseg; s++) {
    int from = BeditorSegmentStart(segs[s]);
    int to = s + 1 < nseg ? BeditorSegmentStart(segs[s + 1]) : BeditorGetLineLength(l);
    if (col >= from && col < to)
      return BeditorSegmentClass(segs[s]) & 7;
  }
  return 0;
}

BeditorBrowseCursor *XmBeditorStartBrowsing(Widget w, int line)
{
  if (!whole(w) || !GetLineByNumber(P(w).doc, line))
    return nullptr;
  // browse reads the segments without colouring anything itself, so the whole document is coloured
  // beforehand.
  BeditorFinishColouring(P(w).doc, w);
  return new BeditorBrowseCursor{line, -1, P(w).doc};
}

void XmBeditorStopBrowsing(Widget, BeditorBrowseCursor *cursor) { delete cursor; }

static char *browse(BeditorBrowseCursor *c, int step, int *cls, int *start, int *length)
{
  if (!c)
    return nullptr;
  BeditorDoc *doc = c->doc;
  BeditorBrowseCursor saved = *c; // an end stays where the last segment was
  for (;;) {
    BeditorLine *l = GetLineByNumber(doc, c->line);
    if (!l) {
      *c = saved;
      return nullptr;
    }
    int nseg = BeditorLineSegCount(l) - 1;
    // The index becomes the segment count, and the step of -1 below lands on the last one. In a
    // line without segments it lands on -1 and the search goes on to the line above.
    if (c->segment == -2) // coming up from the line below
      c->segment = nseg;
    c->segment += step;
    if (c->segment < 0 || c->segment >= nseg) {
      c->line += step;
      c->segment = step > 0 ? -1 : -2;
      continue;
    }
    const BeditorSegment *segs = BeditorLineSegments(l);
    int k = BeditorSegmentClass(segs[c->segment]);
    // Segments whose low three class bits are 1 or 6 are passed over in both directions.
    if ((k & 7) == 1 || (k & 7) == 6)
      continue;
    int from = BeditorSegmentStart(segs[c->segment]);
    int to = c->segment + 1 < nseg ? BeditorSegmentStart(segs[c->segment + 1]) : BeditorGetLineLength(l);
    if (to < from)
      to = BeditorGetLineLength(l);
    // The full class value is given, whereas XmBeditorGetContext returns its low three bits.
    if (cls)
      *cls = k;
    if (start)
      *start = from;
    if (length)
      *length = to - from;
    // The line's own text, not a copy: it must not be freed, and *start and *length mark the
    // segment in it.
    return l->text;
  }
}

char *XmBeditorBrowseDown(Widget, BeditorBrowseCursor *cursor, int *cls, int *start, int *length)
{
  return browse(cursor, 1, cls, start, length);
}

char *XmBeditorBrowseUp(Widget, BeditorBrowseCursor *cursor, int *cls, int *start, int *length)
{
  if (cursor && cursor->segment == -1)
    cursor->segment = -2; // a fresh cursor starts after the line's last segment
  return browse(cursor, -1, cls, start, length);
}

char *XmBeditorGetCurrentLineInfo(Widget w, int *start, int *end, int *type)
{
  if (!whole(w))
    return nullptr;
  return lineInfo(w, GetLineByNumber(P(w).doc, P(w).cursorLine), start, end, type);
}

char *XmBeditorGetLineInfo(Widget w, int line, int *start, int *end, int *type)
{
  if (!whole(w))
    return nullptr;
  // The answer comes from the line's parser state, so the colouring is completed first.
  BeditorFinishColouring(P(w).doc, w);
  return lineInfo(w, GetLineByNumber(P(w).doc, line), start, end, type);
}

char *XmBeditorGetLineInfoById(Widget w, int id, int *start, int *end, int *type)
{
  if (!whole(w))
    return nullptr;
  return lineInfo(w, BeditorFindLineById(P(w).doc, id), start, end, type);
}

int XmBeditorFuncListNavigate(Widget w, int direction, unsigned typeMask)
{
  if (!whole(w))
    return -1;
  BeditorDoc *doc = P(w).doc;
  if (!doc->funcListNavigateProc)
    return -1;
  BeditorLine *l = GetLineByNumber(doc, P(w).cursorLine);
  if (!l)
    return 0;
  // As in lineInfo, the module must hold this document's context before it is given one of its
  // states.
  BeditorSwitchParserContext(doc, 0);
  return doc->funcListNavigateProc(direction, typeMask, BeditorGetLineState(doc, l), P(w).cursorLine);
}

// Visits the lines from the start position in the chosen direction until the visitor returns
// nonzero, which becomes the result, or the lines run out, which gives 0. The text passed is a
// copy freed after the call, so the visitor must not keep it.
int XmBeditorWalk(Widget w, BeditorWalkProc visitor, XtPointer client, int backward,
                  XmBeditorPosition *position)
{
  if (!whole(w) || !visitor)
    return 0;
  XmBeditorPart &b = P(w);
  BeditorDoc *doc = b.doc;
  int n = b.cursorLine, col = b.cursorColumn;
  if (position) {
    n = position->line;
    col = position->column > 0 ? position->column - 1 : 0;
    // A line that does not exist starts the walk at the last one.
    if (!GetLineByNumber(doc, n))
      n = BeditorLineCount(doc);
  }
  BeditorLine *l = GetLineByNumber(doc, n);
  if (!l)
    return 0;
  int len = BeditorGetLineLength(l);
  col = std::min(col, len);
  std::string first;
  int reported;
  // The first line is handed over in part: for "hello" at column 2, backward gives "he" reported
  // as column 1, and forward gives "llo" as column 3.
  if (backward) {
    first = col >= len ? std::string(l->text, (size_t)len) : std::string(l->text, (size_t)col);
    reported = 1;
  } else {
    first = std::string(l->text + col, (size_t)(len - col));
    reported = col + 1;
  }
  // True when the start is on or behind the last character of the last line; passed on for the
  // first line visited only.
  bool atEnd = !NextLine(doc, l, nullptr) && col >= len - 1;
  for (bool firstLine = true;; firstLine = false) {
    const std::string &t = firstLine ? first : std::string(l->text, (size_t)BeditorGetLineLength(l));
    char *copy = dupBytes(t.data(), t.size());
    int r = visitor(copy, client, backward, n, firstLine ? reported : 1, firstLine && atEnd,
                    BeditorLineVisible(w, l));
    free(copy);
    if (r)
      return r;
    n += backward ? -1 : 1;
    l = GetLineByNumber(doc, n);
    if (!l)
      return 0;
  }
}

void XmBeditorSetBookmark(Widget w, int line, int number)
{
  if (!whole(w))
    return;
  BeditorDoc *doc = P(w).doc;
  // The argument may be a line id or a line number, and the id is tried first.
  BeditorLine *l = lineByIdOrNumber(doc, line);
  if (!l)
    return;
  // Numbers are cut to 16 bits; 0 removes the bookmark, as it stands for none in the searches
  // below.
  BeditorSetBookmark(doc, l, number & 0xffff);
  l->flags |= BEDITOR_LINE_REDRAW;
  int at = BeditorLineNumber(doc, l);
  std::string text(l->text, (size_t)BeditorGetLineLength(l));
  BeditorRefresh(w);
  // w's callback list is called with the document's first view as the widget, whichever view set
  // the bookmark.
  Widget first = doc->viewCount ? (Widget)doc->views[0] : w;
  if (P(w).bookmarkCallback) {
    XmBeditorBookmarkCallbackStruct cb = {XmBEDITOR_BOOKMARK_CURRENT, nullptr, number & 0xffff, at,
                                          strdup(text.c_str())};
    // The text lives for the length of this call; a callback that needs it later must copy it.
    XtCallCallbackList(first, P(w).bookmarkCallback, &cb);
    free(cb.text);
  }
}

int XmBeditorGetBookmarkLine(Widget w, int number)
{
  if (!whole(w) || number == 0)
    return 0;
  BeditorDoc *doc = P(w).doc;
  BeditorLineBlock *h = nullptr;
  int n = 1;
  // Searches from the top, so the first of several lines with the same number is found; 0 means
  // there is none.
  for (BeditorLine *l = GetLineByNumber(doc, 1); l; l = NextLine(doc, l, &h), n++)
    if (BeditorGetBookmark(doc, l) == number)
      return n;
  return 0;
}

void XmBeditorClearAllBookmarks(Widget w)
{
  if (!whole(w))
    return;
  BeditorDoc *doc = P(w).doc;
  BeditorLineBlock *h = nullptr;
  for (BeditorLine *l = GetLineByNumber(doc, 1); l; l = NextLine(doc, l, &h))
    if (BeditorGetBookmark(doc, l)) {
      BeditorSetBookmark(doc, l, 0);
      l->flags |= BEDITOR_LINE_REDRAW;
    }
  BeditorRefresh(w);
}

int XmBeditorGetLineCount(Widget w) { return whole(w) ? BeditorLineCount(P(w).doc) : 0; }

int XmBeditorGetVisibleLineCount(Widget w)
{
  if (!whole(w))
    return -1;
  // The visible number of the last visible line equals the count of visible lines.
  BeditorLine *l = BeditorLastVisibleLine(P(w).doc);
  return l ? BeditorLineVisibleNumber(P(w).doc, l) : -1;
}

int XmBeditorGetLineNumberByDocY(Widget w, int y)
{
  if (!whole(w))
    return -1;
  // With a line height of 15, y 32 gives 32 / 15 + 1 = 3, the third visible line. Hidden lines
  // take no height, so the result is turned back into a line number.
  BeditorLine *l = GetLineByVisibleNumber(P(w).doc, std::max(0, y) / P(w).lineHeight + 1);
  return l ? BeditorLineNumber(P(w).doc, l) : -1;
}

int XmBeditorGetLineNumberByY(Widget w, int y)
{
  if (!whole(w))
    return -1;
  // From widget to document pixels: with textY 4 and voffset 30, y 10 becomes 36.
  return XmBeditorGetLineNumberByDocY(w, std::max(0, y - P(w).textY + P(w).voffset));
}

int XmBeditorGetLineVisibleNumberByY(Widget w, int)
{
  if (!whole(w))
    return -1;
  BeditorLine *l = GetLineByVisibleNumber(P(w).doc, P(w).voffset / P(w).lineHeight + 1);
  return l ? BeditorLineVisibleNumber(P(w).doc, l) : -1;
}

int XmBeditorGetLineDocY(Widget w, int line)
{
  if (!whole(w))
    return -1;
  BeditorLine *l = GetLineByNumber(P(w).doc, line);
  // The top edge of the line: at a height of 15 the third visible line starts at 30.
  return l ? (BeditorLineVisibleNumber(P(w).doc, l) - 1) * P(w).lineHeight : -1;
}

int XmBeditorVisibleNumberToLineNumber(Widget w, int visible)
{
  if (!whole(w))
    return -1;
  BeditorLine *l = GetLineByVisibleNumber(P(w).doc, visible);
  return l ? BeditorLineNumber(P(w).doc, l) : -1;
}

int XmBeditorLineNumberToVisibleNumber(Widget w, int line)
{
  if (!whole(w))
    return -1;
  BeditorLine *l = GetLineByNumber(P(w).doc, line);
  return l ? BeditorLineVisibleNumber(P(w).doc, l) : -1;
}

void XmBeditorEmptyDoc(Widget w)
{
  if (!isBeditor(w))
    return;
  // The load is dropped instead of finished, since its text would be thrown away.
  _XmBeditorCancelPartLoad(w);
  XmBeditorPart &b = P(w);
  b.partNul = False;
  // The selected text goes with the old document, so PRIMARY can no longer be answered from it.
  if (XtIsRealized(w))
    XtDisownSelection(w, XA_PRIMARY, XtLastTimestampProcessed(XtDisplay(w)));
  XmBeditorFreeParserInfo(b.doc);
  // newDocFor runs while b.doc is still the old document and copies its settings; takeDoc then
  // makes the change.
  takeDoc(w, newDocFor(w, true));
  // Positions from the old text could lie outside the new one, so the cursor and the scroll
  // offsets are reset before the drawing.
  b.cursorLine = 1;
  b.cursorColumn = 0;
  b.leftSpace = 0;
  b.cursorX = b.cursorY = 0;
  b.hoffset = b.voffset = 0;
  b.wantedWidth = b.wantedHeight = 0;
  SetupView(w, 0, 0);
  DrawDocument(w);
}

Widget XmBeditorGetNextEditor(Widget w)
{
  return whole(w) ? (Widget)BeditorNextView(P(w).doc, w) : nullptr;
}

int XmBeditorGetRefCount(Widget w) { return whole(w) ? P(w).doc->refCount : 0; }

void XmBeditorParseDocument(Widget w)
{
  if (!whole(w))
    return;
  BeditorParseDoc(P(w).doc, w);
  DrawDocument(w);
}

void XmBeditorLoadParserContext(Widget w)
{
  if (whole(w))
    BeditorSwitchParserContext(P(w).doc, 0);
}

} // extern "C"
