// XmBeditor redisplay: lines drawn through a line pixmap, exposures, the
// refresh after edits in every view of a document, the document extent.
#include "widget/BeditorP.h"
#include "widget/doc_private.h"

#include <Xm/DrawP.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <cstring>

namespace {

unsigned long linesDrawn;

XmBeditorWidget W(Widget w) { return (XmBeditorWidget)w; }

XFontStruct *slotFont(XmBeditorWidget w, int slot)
{
  XFontStruct *f = w->beditor.slots[slot].font;
  return f ? f : w->beditor.slots[0].font;
}

int fontCharWidth(XFontStruct *f, unsigned char c)
{
  if (!f)
    return 8;
  if (f->per_char && c >= f->min_char_or_byte2 && c <= f->max_char_or_byte2)
    return f->per_char[c - f->min_char_or_byte2].width;
  return f->max_bounds.width;
}

// Width of character c at document x in font f: tabs run to the next stop,
// control characters and 127 take a caret pair.
int charWidthIn(XmBeditorWidget w, XFontStruct *f, unsigned char c, int x)
{
  if (c == '\t') {
    const XmBeditorPart &b = w->beditor;
    int stop = 0, i = 0;
    while (stop <= x) {
      stop += b.tabstopList[i];
      if (i + 1 < b.tabCount)
        i++;
    }
    return stop - x;
  }
  if (c < 32 || c == 127)
    return fontCharWidth(f, '^') + fontCharWidth(f, (unsigned char)(c ^ 64));
  return fontCharWidth(f, c);
}

int textLeft(XmBeditorWidget w) { return w->beditor.leftSpace - w->beditor.minLbearing; }

enum Kind { PLAIN, TAB, CONTROL };
Kind kindOf(unsigned char c) { return c == '\t' ? TAB : (c < 32 || c == 127) ? CONTROL : PLAIN; }

} // namespace

extern "C" {

unsigned long _XmBeditorLinesDrawn(void) { return linesDrawn; }

int _XmBeditorSlotOf(XmBeditorWidget w, int cls) { return w->beditor.slotOf(w, cls); }

int BeditorCharWidth(Widget w, const unsigned char *c, int x)
{
  return charWidthIn(W(w), slotFont(W(w), 0), *c, x);
}

int _XmBeditorBaseline(XmBeditorWidget w, int v)
{
  return w->beditor.fontHeight + (v - 1) * w->beditor.lineHeight - w->beditor.maxDescent;
}

void _XmBeditorLayout(XmBeditorWidget w)
{
  XmBeditorPart &b = w->beditor;
  int frame = w->primitive.shadow_thickness + w->primitive.highlight_thickness;
  b.leftMargin = 0;
  if (b.showLineNumbers && b.slots[0].font)
    b.leftMargin = XTextWidth(b.slots[0].font, "9999999", 7);
  b.textX = frame + b.marginWidth + b.leftMargin;
  b.textY = frame + b.marginHeight;
  b.textWidth = w->core.width - b.textX - frame - b.marginWidth;
  b.textHeight = w->core.height - 2 * (frame + b.marginHeight);
  if (b.textWidth < 1)
    b.textWidth = 1;
  if (b.textHeight < 1)
    b.textHeight = 1;
  b.bottomRemainder = b.textHeight % b.lineHeight;
}

void _XmBeditorDrawShadow(Widget nw)
{
  XmBeditorWidget w = W(nw);
  if (!XtIsRealized(nw))
    return;
  int ht = w->primitive.highlight_thickness;
  XmeDrawShadows(XtDisplay(nw), XtWindow(nw), w->primitive.top_shadow_GC, w->primitive.bottom_shadow_GC,
                 (Position)ht, (Position)ht, (Dimension)(w->core.width - 2 * ht),
                 (Dimension)(w->core.height - 2 * ht), w->primitive.shadow_thickness, XmSHADOW_OUT);
  if (ht) {
    if (w->primitive.highlighted)
      XmeDrawHighlight(XtDisplay(nw), XtWindow(nw), w->primitive.highlight_GC, 0, 0, w->core.width,
                       w->core.height, (Dimension)ht);
    else
      XmeClearBorder(XtDisplay(nw), XtWindow(nw), 0, 0, w->core.width, w->core.height, (Dimension)ht);
  }
}

void BeditorDrawLineNumber(Widget nw, BeditorLine *, int number, int y)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  if (!b.showLineNumbers || !b.slots[0].font)
    return;
  char text[16];
  int n = snprintf(text, sizeof text, "%d", number > 999999 ? 999999 : number);
  int top = y + b.maxDescent - b.lineHeight - b.voffset;
  int x0 = b.textX - b.leftMargin;
  XRectangle clip = {(short)x0, (short)b.textY, (unsigned short)b.leftMargin, (unsigned short)b.textHeight};
  XSetClipRectangles(XtDisplay(nw), b.lineNumberGC, 0, 0, &clip, 1, Unsorted);
  XSetClipRectangles(XtDisplay(nw), b.backgroundGC, 0, 0, &clip, 1, Unsorted);
  XFillRectangle(XtDisplay(nw), XtWindow(nw), b.backgroundGC, x0, b.textY + top, (unsigned)b.leftMargin,
                 (unsigned)b.lineHeight);
  int tw = XTextWidth(b.slots[0].font, text, n);
  int cw = XTextWidth(b.slots[0].font, " ", 1);
  XDrawString(XtDisplay(nw), XtWindow(nw), b.lineNumberGC, x0 + b.leftMargin - cw - tw,
              b.textY + y - b.voffset, text, n);
  XSetClipMask(XtDisplay(nw), b.lineNumberGC, None);
  XSetClipMask(XtDisplay(nw), b.backgroundGC, None);
}

// Draws (or only measures, with target 0) the characters from..to of a
// line in one render slot, starting at document x; returns the end x.
// The relative luminance of PIXEL (0 black .. 1 white).
static double luminance(Widget w, Pixel pixel)
{
  XColor c;
  c.pixel = pixel;
  Colormap cmap = w->core.colormap;
  XQueryColor(XtDisplay(w), cmap, &c);
  auto channel = [](unsigned short v) {
    double x = v / 65535.0;
    return x <= 0.03928 ? x / 12.92 : pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
}

static Pixel foregroundOf(Display *dpy, GC gc)
{
  XGCValues v;
  XGetGCValues(dpy, gc, GCForeground, &v);
  return v.foreground;
}

// The text of a bookmarked line stands on the bookmark's fill: a colour
// class whose colour would vanish on it (red brackets on the red mark of
// the current error) is drawn in black or white there, whichever reads.
struct FillText {
  Pixel fill = 0;
  double fillLuminance = 0;
  bool on = false;
  GC scratch = nullptr;
  std::map<int, GC> bySlot; // slot -> the context to draw it with
};

static GC textGC(XmBeditorWidget w, int slot, FillText *onFill)
{
  XmBeditorPart &b = w->beditor;
  GC gc = b.slots[slot].normal ? b.slots[slot].normal : b.slots[0].normal;
  if (!onFill || !onFill->on)
    return gc;
  auto known = onFill->bySlot.find(slot);
  if (known != onFill->bySlot.end())
    return known->second;
  Widget nw = (Widget)w;
  Display *dpy = XtDisplay(nw);
  double fill = onFill->fillLuminance, text = luminance(nw, foregroundOf(dpy, gc));
  double ratio = (std::max(fill, text) + 0.05) / (std::min(fill, text) + 0.05);
  GC use = gc;
  if (ratio < 3.0) {
    if (!onFill->scratch)
      onFill->scratch = XCreateGC(dpy, b.linePixmap, 0, nullptr);
    // One scratch context serves the line: it is set again for each slot.
    use = onFill->scratch;
  }
  onFill->bySlot[slot] = use;
  return use;
}

static void prepareGC(XmBeditorWidget w, GC gc, int slot, FillText *onFill)
{
  if (!onFill || gc != onFill->scratch)
    return;
  XmBeditorPart &b = w->beditor;
  Display *dpy = XtDisplay((Widget)w);
  GC own = b.slots[slot].normal ? b.slots[slot].normal : b.slots[0].normal;
  XCopyGC(dpy, own, GCFont | GCFunction | GCPlaneMask, gc);
  double fill = onFill->fillLuminance;
  XSetForeground(dpy, gc, fill > 0.18 ? BlackPixelOfScreen(XtScreen((Widget)w))
                                      : WhitePixelOfScreen(XtScreen((Widget)w)));
}

static int BeditorDrawRun(XmBeditorWidget w, Drawable target, int slot, const unsigned char *text, int from,
                   int to, int x, int baseline, int left, int right, int selFrom, int selTo,
                   FillText *onFill = nullptr)
{
  XmBeditorPart &b = w->beditor;
  XFontStruct *f = slotFont(w, slot);
  GC gc = textGC(w, slot, onFill);
  prepareGC(w, gc, slot, onFill);
  Display *dpy = XtDisplay((Widget)w);
  int origin = textLeft(w) - b.hoffset;
  int pieceStart = -1, pieceX = 0;
  char buf[1024];
  auto flushPlain = [&](int end) {
    if (pieceStart < 0)
      return;
    int px = pieceX + origin;
    for (int i = pieceStart; i < end;) {
      int n = end - i < 1023 ? end - i : 1023;
      XDrawString(dpy, target, gc, px, baseline, (const char *)text + i, n);
      px += XTextWidth(f, (const char *)text + i, n);
      i += n;
    }
    pieceStart = -1;
  };
  for (int i = from; i < to; i++) {
    unsigned char c = text[i];
    int cw = charWidthIn(w, f, c, x);
    int vx = x + origin;
    bool visible = target && vx + cw > left && vx < right;
    Kind k = kindOf(c);
    bool selected = i >= selFrom && i < selTo;
    if (!visible || k != PLAIN || selected)
      flushPlain(i);
    if (visible && selected) {
      // Selected: the slot's inverse colours on the selection fill.
      GC inverse = b.slots[slot].inverse ? b.slots[slot].inverse : b.slots[0].inverse;
      XFillRectangle(dpy, target, b.selectionGC, vx, 0, (unsigned)cw, (unsigned)b.lineHeight);
      if (k != TAB) {
        buf[0] = k == CONTROL ? '^' : (char)c;
        buf[1] = (char)(c ^ 64);
        XDrawString(dpy, target, inverse, vx, baseline, buf, k == CONTROL ? 2 : 1);
      }
    } else if (visible) {
      if (k == PLAIN) {
        if (pieceStart < 0) {
          pieceStart = i;
          pieceX = x;
        }
      } else if (k == CONTROL) {
        buf[0] = '^';
        buf[1] = (char)(c ^ 64);
        XDrawString(dpy, target, gc, vx, baseline, buf, 2);
      }
    }
    x += cw;
    if (target && vx >= right) {
      // Past the right edge: only measure the rest.
      for (i++; i < to; i++)
        x += charWidthIn(w, f, text[i], x);
      break;
    }
  }
  flushPlain(to);
  if (x - (textLeft(w)) > 32767 && target)
    printf("Seg too wide!\n");
  return x;
}

// The bookmark of a line met on a walk: the walk's block hint finds the
// line's block without a search from the document's start.
static int walkBookmark(BeditorDoc *doc, BeditorLine *line, BeditorLineBlock **hint)
{
  if (!hint)
    return BeditorGetBookmark(doc, line);
  int index;
  BeditorLineBlock *block = BeditorBlockOf(doc, line, &index, hint);
  BeditorLineExtra *e = BeditorExtraAt(block, index, false);
  return e ? e->bookmark : 0;
}

// Lines a view has coloured beyond the one it is drawing, so that a scroll
// or a page does not stop the colouring for every line.
static int colourAhead(XmBeditorWidget w)
{
  int rows = w->beditor.lineHeight > 0 ? w->beditor.textHeight / w->beditor.lineHeight + 1 : 1;
  return rows * 2 > 2000 ? rows * 2 : 2000;
}

static int drawLine(Widget nw, BeditorLine *line, int y, int number, XRectangle *clip, BeditorLineBlock **hint);

// The difference display's frame beside a line, into the line pixmap: the
// outward shadow of a frame is drawn line by line (its top edge on a top
// or one-line mark, its bottom edge on a bottom or one-line mark, the left
// and right edges on every framed line), so that it stays whole whichever
// lines are redrawn or scrolled; unframed lines get edges in the hole
// colour.
static void drawFramePiece(XmBeditorWidget w, int mark)
{
  XmBeditorPart &b = w->beditor;
  int t = b.editorShadowThickness;
  if (t <= 0)
    return;
  Display *dpy = XtDisplay((Widget)w);
  unsigned width = (unsigned)b.textWidth, height = (unsigned)b.lineHeight, edge = (unsigned)t;
  GC left = mark ? b.frameTopGC : b.holeGC, right = mark ? b.frameBottomGC : b.holeGC;
  if (mark == 1 || mark == 3)
    XFillRectangle(dpy, b.linePixmap, b.frameTopGC, 0, 0, width, edge);
  if (mark == 2 || mark == 3)
    XFillRectangle(dpy, b.linePixmap, b.frameBottomGC, 0, b.lineHeight - t, width, edge);
  XFillRectangle(dpy, b.linePixmap, left, 0, 0, edge, height);
  XFillRectangle(dpy, b.linePixmap, right, b.textWidth - t, 0, edge, height);
}

// The marks of a block's head, into the line pixmap: in the left space an
// arrow two thirds of the line high in the shadow colours, pointing right
// while the block is collapsed and down while it is open; after the label
// of a collapsed block an etched line across the view. LABELEND is where
// the label ends in the pixmap.
static void drawBlockMarks(XmBeditorWidget w, bool collapsed, int labelEnd)
{
  XmBeditorPart &b = w->beditor;
  Display *dpy = XtDisplay((Widget)w);
  GC top = w->primitive.top_shadow_GC, bottom = w->primitive.bottom_shadow_GC;
  int size = b.lineHeight * 2 / 3;
  if (b.leftSpace >= size && size > 0)
    XmeDrawArrow(dpy, b.linePixmap, top, bottom, bottom, (Position)((b.leftSpace - size) / 2 - b.hoffset),
                 (Position)((b.lineHeight - size) / 2), (Dimension)size, (Dimension)size, 1,
                 collapsed ? XmARROW_RIGHT : XmARROW_DOWN);
  int from = labelEnd + b.charWidth / 2;
  if (collapsed && from < b.textWidth && b.editorShadowThickness > 0)
    XmeDrawSeparator(dpy, b.linePixmap, top, bottom, nullptr, (Position)from, 0, (Dimension)(b.textWidth - from),
                     (Dimension)b.lineHeight, (Dimension)b.editorShadowThickness, 0, XmHORIZONTAL, XmSHADOW_ETCHED_IN);
}

int BeditorDrawLine(Widget nw, BeditorLine *line, int y, int number, int, XRectangle *clip)
{
  return drawLine(nw, line, y, number, clip, nullptr);
}

static int drawLine(Widget nw, BeditorLine *line, int y, int number, XRectangle *clip, BeditorLineBlock **hint)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  if (b.suspended || !XtIsRealized(nw) || !line || (BeditorLineHidden(line) && !(line->flags & BEDITOR_LINE_HOLE)))
    return 0;
  int front = BeditorColourFront(b.doc);
  if (front && number >= front)
    BeditorEnsureColoured(b.doc, nw, number + colourAhead(w)); // colouring moves no line record
  linesDrawn++;
  Display *dpy = XtDisplay(nw);
  BeditorDrawLineNumber(nw, line, number, y);
  int bookmark = walkBookmark(b.doc, line, hint);
  GC fill = nullptr;
  if (bookmark)
    fill = number == b.cursorLine ? b.currentBookmarkGC : b.bookmarkGC;
  int left = clip ? clip->x : 0;
  int right = clip ? clip->x + clip->width : b.textWidth;
  FillText onFill;
  if (fill) {
    onFill.on = true;
    onFill.fill = foregroundOf(dpy, fill);
    onFill.fillLuminance = luminance(nw, onFill.fill);
  }
  // The line is drawn into the pixmap at its own top, then copied.
  int top = y + b.maxDescent - b.lineHeight;
  int pbase = b.lineHeight - b.maxDescent;
  XFillRectangle(dpy, b.linePixmap, (line->flags & BEDITOR_LINE_HOLE) ? b.holeGC : b.backgroundGC, 0, 0,
                 (unsigned)b.textWidth, (unsigned)b.lineHeight);
  // A bookmarked line's text stands on the bookmark fill.
  if (fill)
    XFillRectangle(dpy, b.linePixmap, fill, 0, 0, (unsigned)b.textWidth, (unsigned)b.lineHeight);
  // The frame goes under the text, which stays readable beside it.
  if (b.framesOrHoles && b.diffModeOn)
    drawFramePiece(w, BeditorGetLineFrame(b.doc, line));
  const unsigned char *text = (const unsigned char *)line->text;
  int len = BeditorGetLineLength(line);
  unsigned short selStart = 0;
  int selLength = BeditorSelectedSpan(nw, line, number, len, &selStart, 0);
  int selFrom = selLength ? selStart : 0, selTo = selLength ? selStart + selLength : 0;
  const BeditorSegment *segs = BeditorLineSegments(line);
  int nseg = BeditorLineSegCount(line) > 0 ? BeditorLineSegCount(line) - 1 : 0;
  int x = 0;
  if (line->blockState == 1) {
    // the head of a collapsed block shows the block's label, as a comment
    char *label = nullptr;
    for (auto *blk = (BeditorCollapsedBlock *)b.doc->collapsed; blk && !label; blk = blk->next)
      if (blk->first == number)
        label = BeditorBlockLabel(b.doc, blk, line);
    text = (const unsigned char *)(label ? label : "");
    len = (int)strlen((const char *)text);
    nseg = 0;
    if (len > 0)
      x = BeditorDrawRun(w, b.linePixmap, _XmBeditorSlotOf(w, 1), text, 0, len, 0, pbase, left, right, 0, 0, &onFill);
    free(label);
  } else if (nseg == 0 && len > 0)
    x = BeditorDrawRun(w, b.linePixmap, 0, text, 0, len, 0, pbase, left, right, selFrom, selTo, &onFill);
  for (int s = 0; s < nseg; s++) {
    int from = BeditorSegmentStart(segs[s]);
    int to = s + 1 < nseg ? BeditorSegmentStart(segs[s + 1]) : len;
    if (s + 1 < nseg && to <= from)
      to = len; // columns beyond the segments' range
    if (s == nseg - 1 || to > len)
      to = len;
    if (from >= to)
      continue;
    x = BeditorDrawRun(w, b.linePixmap, _XmBeditorSlotOf(w, BeditorSegmentClass(segs[s])), text, from, to, x,
                pbase, left, right, selFrom, selTo, &onFill);
    if (to == len)
      break;
  }
  int endX = x + textLeft(w) - b.hoffset;
  if (fill && endX < b.textWidth && selTo > len) {
    // A selected line end: the rest of the line is not the bookmark's.
    int from = endX > 0 ? endX : 0;
    XFillRectangle(dpy, b.linePixmap, b.backgroundGC, from, 0, (unsigned)(b.textWidth - from),
                   (unsigned)b.lineHeight);
  }
  if (line->blockState)
    drawBlockMarks(w, line->blockState == 1, x + textLeft(w) - b.hoffset);
  _XmBeditorDrawGridLines(nw, b.linePixmap, b.lineHeight);
  if (onFill.scratch)
    XFreeGC(dpy, onFill.scratch);
  int wy = top - b.voffset;
  XCopyArea(dpy, b.linePixmap, b.textWindow, b.backgroundGC, left, 0, (unsigned)(right - left),
            (unsigned)b.lineHeight, left, wy);
  return x;
}

int BeditorSelectedSpan(Widget nw, BeditorLine *line, int number, int length, unsigned short *start, int which)
{
  BeditorDoc *doc = W(nw)->beditor.doc;
  if (!(doc->flags & BEDITOR_DOC_SELECTION))
    return 0;
  const BeditorSelection &s = doc->selection[which ? 1 : 0];
  if (number < s.startLine || number > s.endLine)
    return 0;
  int from, to;
  if (doc->flags & BEDITOR_DOC_BLOCK_SELECTION) {
    from = std::min(BeditorColumnAtX(nw, line, s.leftX), length);
    to = std::min(BeditorColumnAtX(nw, line, s.rightX), length);
  } else if (s.startLine == s.endLine) {
    from = s.startColumn;
    to = s.endColumn;
  } else if (number == s.startLine) {
    from = s.startColumn;
    to = length + 1;
  } else if (number == s.endLine) {
    from = 0;
    to = s.endColumn;
  } else {
    from = 0;
    to = length + 1;
  }
  *start = (unsigned short)from;
  return to > from ? to - from : 0;
}

int BeditorLineVisible(Widget nw, BeditorLine *line)
{
  XmBeditorWidget w = W(nw);
  int v = BeditorLineVisibleNumber(w->beditor.doc, line);
  int bottom = _XmBeditorBaseline(w, v) + w->beditor.maxDescent;
  int top = bottom - w->beditor.lineHeight;
  return bottom > w->beditor.voffset && top < w->beditor.voffset + w->beditor.textHeight;
}

BeditorLine *BeditorFirstVisibleLine(Widget nw)
{
  XmBeditorWidget w = W(nw);
  BeditorLine *l = GetLineByVisibleNumber(w->beditor.doc, w->beditor.voffset / w->beditor.lineHeight + 1);
  return l ? l : BeditorLastVisibleLine(w->beditor.doc);
}

// Lines shown (not collapsed), at least 1: the visible number of the last
// line counts the shown lines up to it, whether it is shown or not.
static int visibleLineCount(BeditorDoc *doc)
{
  BeditorLine *last = BeditorLastLine(doc);
  int n = last ? BeditorLineVisibleNumber(doc, last) : 1;
  return n > 0 ? n : 1;
}

void CountDoc(Widget nw)
{
  XmBeditorWidget w = W(nw);
  BeditorSetExtent(nw, 0, visibleLineCount(w->beditor.doc) * w->beditor.lineHeight);
}

// Blocks a pass of the packing work procedure packs at a time.
const int PackSlice = 64;

// Packs up to `budget` blocks (0: all) of a long document that lie away
// from the views; returns whether some are left.  Only for work
// procedures: nothing holds a line then.
static bool packFarBlocks(XmBeditorWidget w, int budget)
{
  XmBeditorPart &b = w->beditor;
  int rows = b.lineHeight > 0 ? b.textHeight / b.lineHeight + 1 : 1;
  BeditorLine *top = GetLineByVisibleNumber(b.doc, b.voffset / (b.lineHeight > 0 ? b.lineHeight : 1) + 1);
  int first = top ? BeditorLineNumber(b.doc, top) : 1;
  return BeditorPackFarBlocks(b.doc, first, first + rows, budget) != 0;
}

// Gives the memory that packing left free back to the system: the module's
// of the states packed away, then the heap's free pages.
static void trimHeap(XmBeditorWidget w)
{
  const ServiceStatePackingRec *packing = w->beditor.doc->statePacking;
  if (packing && packing->trimStates)
    packing->trimStates(0);
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

// Packs the blocks of a long document that lie away from the views, a
// slice at a time while the application has nothing else to do.
static Boolean packInBackground(XtPointer client)
{
  XmBeditorWidget w = W((Widget)client);
  if (packFarBlocks(w, PackSlice))
    return False;
  w->beditor.packWork = 0;
  trimHeap(w);
  return True;
}

static void packWhenIdle(XmBeditorWidget w)
{
  XmBeditorPart &b = w->beditor;
  if (!b.packWork && BeditorPackingDue(b.doc))
    b.packWork = XtAppAddWorkProc(XtWidgetToApplicationContext((Widget)w), packInBackground, (XtPointer)w);
}

// Draws the lines of the view from the first visible one: all of them
// (mask 0) or those whose flags meet the mask, honouring redraw-following.
static int drawVisible(XmBeditorWidget w, unsigned char mask, bool clearFlags, XRectangle *clip, int clipTop,
                       int clipBottom)
{
  XmBeditorPart &b = w->beditor;
  BeditorDoc *doc = b.doc;
  int first = b.voffset / b.lineHeight + 1;
  if (clip)
    first = (clipTop + b.voffset) / b.lineHeight + 1;
  BeditorLine *l = GetLineByVisibleNumber(doc, first);
  int number = l ? BeditorLineNumber(doc, l) : 0;
  int v = first;
  int widest = 0;
  bool all = mask == 0;
  BeditorLineBlock *hint = nullptr;
  while (l) {
    int y = _XmBeditorBaseline(w, v);
    int top = y + b.maxDescent - b.lineHeight - b.voffset;
    if (top >= (clip ? clipBottom : b.textHeight))
      break;
    if (!all && (l->flags & BEDITOR_LINE_REDRAW_REST))
      all = true;
    if (all || (l->flags & mask)) {
      int x = drawLine((Widget)w, l, y, number, clip, &hint);
      if (x > widest)
        widest = x;
    }
    if (clearFlags)
      l->flags &= (unsigned char)~(BEDITOR_LINE_REDRAW | BEDITOR_LINE_REDRAW_REST);
    l = NextVisibleLine(doc, l, &number, &hint, nullptr, nullptr);
    v++;
  }
  packWhenIdle(w);
  return widest;
}

static void updateWidth(XmBeditorWidget w, int widest)
{
  int want = widest + w->beditor.charWidth + textLeft(w);
  if (want > w->beditor.wantedWidth)
    BeditorSetExtent((Widget)w, want, 0);
}

// Lines the work procedure colours at a time (some milliseconds).
const int BackgroundSlice = 20000;
// Documents with fewer lines below the first page are coloured at once.
const int LeastDeferredLines = 20000;

// Goes on with a full colouring that stopped after the first page, a slice
// at a time while the application has nothing else to do.
static Boolean colourInBackground(XtPointer client)
{
  Widget nw = (Widget)client;
  XmBeditorPart &b = W(nw)->beditor;
  bool more = BeditorColourSlice(b.doc, nw, BackgroundSlice);
  // the blocks coloured are packed as the run goes, so that the memory their
  // pools leave is taken again by the states of the next slices
  packFarBlocks(W(nw), 0);
  if (more)
    return False;
  trimHeap(W(nw));
  b.colourWork = 0;
  packWhenIdle(W(nw));
  return True;
}

static bool drawable(XmBeditorWidget w) { return XtIsRealized((Widget)w) && !w->beditor.suspended; }

int _XmBeditorRepaint(Widget nw)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  if (!drawable(w))
    return 0;
  XFillRectangle(XtDisplay(nw), b.textWindow, b.backgroundGC, 0, 0, (unsigned)b.textWidth,
                 (unsigned)b.textHeight);
  if (b.showLineNumbers)
    XFillRectangle(XtDisplay(nw), XtWindow(nw), b.backgroundGC, b.textX - b.leftMargin, b.textY,
                   (unsigned)b.leftMargin, (unsigned)b.textHeight);
  return drawVisible(w, 0, false, nullptr, 0, 0);
}

void DrawDocument(Widget nw)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  BeditorDoc *doc = b.doc;
  if (!drawable(w)) {
    CountDoc(nw);
    return;
  }
  doc->firstDirty = 0;
  // A long document shows its first page before the rest is coloured: the
  // full run stops below the view and goes on in a work procedure; what
  // reads or changes lines further down finishes it first.
  int rows = b.lineHeight > 0 ? b.textHeight / b.lineHeight + 1 : 1;
  BeditorLine *bottom = GetLineByVisibleNumber(doc, b.voffset / (b.lineHeight > 0 ? b.lineHeight : 1) + rows);
  int last = (bottom ? BeditorLineNumber(doc, bottom) : BeditorLineCount(doc)) + colourAhead(w);
  if (BeditorLineCount(doc) - last >= LeastDeferredLines)
    BeditorColourDocumentUpTo(doc, nw, last);
  else
    BeditorColourDocument(doc, nw);
  if (BeditorColourFront(doc) && !b.colourWork)
    b.colourWork = XtAppAddWorkProc(XtWidgetToApplicationContext(nw), colourInBackground, (XtPointer)nw);
  int widest = _XmBeditorRepaint(nw);
  if (doc->viewCount <= 1 || doc->views[doc->viewCount - 1] == nw)
    BeditorClearLineFlags(doc, BEDITOR_LINE_REDRAW | BEDITOR_LINE_REDRAW_REST | BEDITOR_LINE_RECOLOUR);
  CountDoc(nw);
  updateWidth(w, widest);
  b.fullRedrawDue = False;
  BeditorDrawCursor(nw);
}

void BeditorRedrawAllViews(Widget nw)
{
  BeditorDoc *doc = W(nw)->beditor.doc;
  for (int i = 0; i < doc->viewCount; i++)
    DrawDocument((Widget)doc->views[i]);
}

void RefreshViewPort(Widget nw)
{
  BeditorDoc *doc = W(nw)->beditor.doc;
  for (int i = 0; i < doc->viewCount; i++) {
    XmBeditorWidget v = W((Widget)doc->views[i]);
    if (!drawable(v)) {
      CountDoc((Widget)v);
      continue;
    }
    int widest = drawVisible(v, BEDITOR_LINE_REDRAW, i == doc->viewCount - 1, nullptr, 0, 0);
    updateWidth(v, widest);
    BeditorDrawCursor((Widget)v);
  }
}

void RefreshRectangle(Widget nw, int x, int y, int width, int height)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  if (b.suspended)
    return;
  if (b.fullRedrawDue || !(b.doc->flags & BEDITOR_DOC_COLOUR_VALID)) {
    DrawDocument(nw);
    return;
  }
  XRectangle clip = {(short)x, (short)y, (unsigned short)width, (unsigned short)height};
  int widest = drawVisible(w, 0, false, &clip, y, y + height);
  updateWidth(w, widest);
}

// Redraws from `start` (number n) the marked lines of one view; returns the
// wanted height.  The last view also clears the marks, down to line `reach`
// (the last one the edit and its colouring touched) or the view's bottom,
// whichever is lower.
static int BeditorDrawFrom(XmBeditorWidget w, BeditorLine *start, int n, bool last, int reach)
{
  XmBeditorPart &b = w->beditor;
  BeditorDoc *doc = b.doc;
  int widest = 0;
  bool all = false;
  int v = BeditorLineVisibleNumber(doc, start);
  BeditorLineBlock *hint = nullptr;
  for (BeditorLine *l = start; l;) {
    l->flags &= (unsigned char)~BEDITOR_LINE_RECOLOUR;
    if (l->flags & BEDITOR_LINE_REDRAW_REST)
      all = true;
    int bottom = _XmBeditorBaseline(w, v) + b.maxDescent;
    bool shown = bottom > b.voffset && bottom - b.lineHeight < b.voffset + b.textHeight;
    if ((all || (l->flags & BEDITOR_LINE_REDRAW)) && shown) {
      int x = drawLine((Widget)w, l, _XmBeditorBaseline(w, v), n, nullptr, &hint);
      if (x > widest)
        widest = x;
    }
    if (last)
      l->flags &= (unsigned char)~(BEDITOR_LINE_REDRAW | BEDITOR_LINE_REDRAW_REST);
    l = NextVisibleLine(doc, l, &n, &hint, nullptr, nullptr);
    v++;
    if (l && _XmBeditorBaseline(w, v) + b.maxDescent - b.lineHeight >= b.voffset + b.textHeight &&
        (!last || n > reach))
      break; // below the view and nothing more to clear
  }
  updateWidth(w, widest);
  int height = visibleLineCount(doc) * b.lineHeight;
  // Lines below the document's new end are cleared.
  int end = height - b.voffset;
  if (end < b.textHeight && drawable(w))
    XFillRectangle(XtDisplay((Widget)w), b.textWindow, b.backgroundGC, 0, end < 0 ? 0 : end,
                   (unsigned)b.textWidth, (unsigned)(b.textHeight - (end < 0 ? 0 : end)));
  return height;
}

void BeditorRefresh(Widget nw)
{
  XmBeditorWidget w = W(nw);
  XmBeditorPart &b = w->beditor;
  BeditorDoc *doc = b.doc;
  if (!drawable(w)) {
    CountDoc(nw);
    return;
  }
  // Colouring consumes the first dirty line (and may move it back).
  int dirty = doc->firstDirty;
  int scanned = BeditorColourDocument(doc, nw);
  if (doc->firstDirty && (!dirty || doc->firstDirty < dirty))
    dirty = doc->firstDirty;
  BeditorLine *start = dirty ? GetLineByNumber(doc, dirty) : nullptr;
  doc->firstDirty = 0;
  if (!start)
    start = GetLineByNumber(doc, 1);
  while (start && BeditorLineHidden(start)) {
    BeditorLine *p = PrevLine(doc, start, nullptr);
    if (!p)
      break;
    start = p;
  }
  int n = BeditorLineNumber(doc, start);
  // Marks lie on the lines the edit changed and those the colouring went
  // over after them.
  int reach = n + scanned + 1;
  b.keepPosition = False;
  int h0 = b.wantedHeight;
  int h1 = BeditorDrawFrom(w, start, n, doc->viewCount == 1, reach);
  BeditorSetExtent(nw, 0, h1);
  BeditorDrawCursor(nw);
  int startBottom = _XmBeditorBaseline(w, BeditorLineVisibleNumber(doc, start)) + b.maxDescent;
  int others = 0;
  for (int i = 0; i < doc->viewCount; i++)
    if (doc->views[i] != nw)
      others++;
  for (int i = 0; i < doc->viewCount; i++) {
    XmBeditorWidget v = W((Widget)doc->views[i]);
    if ((Widget)v == nw)
      continue;
    others--;
    // A change above what this view shows keeps its lines in place.
    v->beditor.keepPosition =
        v->beditor.wantedHeight == h0 && h1 != h0 && dirty && startBottom <= v->beditor.voffset;
    if (v->beditor.keepPosition) {
      SetupView((Widget)v, v->beditor.hoffset, v->beditor.voffset + (h1 - h0));
      v->beditor.keepPosition = False;
    }
    if (!drawable(v)) {
      CountDoc((Widget)v);
      continue;
    }
    int hv = BeditorDrawFrom(v, start, n, others == 0, reach);
    BeditorSetExtent((Widget)v, 0, hv);
    BeditorDrawCursor((Widget)v);
  }
}

} // extern "C"
