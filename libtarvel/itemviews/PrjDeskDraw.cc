// XmPrjDesk: labels, cell size, grid layout, item geometry, drawing and
// scrolling.
#include <Xm/XmP.h>
#include <Xm/DrawP.h>
#include <Xm/ScrolledW.h>
#include <Xm/ScrollBar.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <cstdlib>

#include "itemviews/PrjDeskI.h"

// ---------------------------------------------------------------- labels

// Bytes of the character at TEXT (of LEFT bytes) in the current locale; a
// byte that starts no character of the locale counts as one.
static size_t charBytes(const char *text, size_t left) {
  // In a single-byte locale each byte is a character, so mblen is not needed.
  if (MB_CUR_MAX == 1) return 1;
  int n = mblen(text, left);
  return n > 0 ? (size_t)n : 1;
}

// Returns a new XmString on each path, and the caller owns it. With maxChars 5, a 10-character
// name breaks before index 6 into 6 and 4 characters. A 9-character name stays on one line, since
// only two characters follow index 6. A line opened by a break therefore has at least four
// characters.
XmString pdWrapLabel(const char *text, int maxChars) {
  size_t len = strlen(text);
  // Characters (not bytes) are counted, and none is split between lines.
  std::vector<std::string> chars;
  // Puts mblen back in its initial shift state, so that a stateful encoding does not carry over
  // from an earlier string.
  mblen(NULL, 0);
  for (size_t i = 0; i < len;) {
    // At least one byte is taken each time, so the loop moves on even through bytes that are
    // invalid in the locale.
    size_t n = std::min(charBytes(text + i, len - i), len - i);
    chars.emplace_back(text + i, n);
    i += n;
  }
  if (maxChars < 1 || chars.size() <= (size_t)maxChars) return XmStringCreateLocalized((String)text);
  // A newline goes before a character when more than maxChars characters
  // stand since the line start and at least three more follow it.
  std::vector<std::string> lines(1);
  size_t sinceStart = 0;
  for (size_t i = 0; i < chars.size(); i++) {
    if (sinceStart > (size_t)maxChars && chars.size() - i - 1 >= 3) {
      lines.emplace_back();
      sinceStart = 0;
    }
    lines.back() += chars[i];
    sinceStart++;
  }
  // A long name keeps its first lines and its end, so that one name does
  // not make every row of the desk as tall as itself.
  if (lines.size() > PD_LABEL_LINES) {
    // The dots take three places of a full line, which holds maxChars + 1 characters. With
    // maxChars 12 the tail is 10 characters, and "..." plus the tail makes 13, as wide as the
    // lines above it.
    size_t tail = std::max<size_t>(1, (size_t)maxChars + 1 - 3);
    std::string last = "...";
    for (size_t i = chars.size() - std::min(tail, chars.size()); i < chars.size(); i++) last += chars[i];
    // One place is left for the shortened last line, so the label ends up with exactly
    // PD_LABEL_LINES lines.
    lines.resize(PD_LABEL_LINES - 1);
    lines.push_back(last);
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); i++) out += (i ? "\n" : "") + lines[i];
  XmString result = NULL;
  size_t start = 0;
  // Each line becomes a segment of its own, with a separator between segments. A newline that was
  // already in the name splits the label here too.
  while (true) {
    size_t nl = out.find('\n', start);
    std::string line = out.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    XmString piece = XmStringCreate((String)line.c_str(), (String)XmFONTLIST_DEFAULT_TAG);
    if (result) {
      XmString sep = XmStringSeparatorCreate();
      // XmStringConcat builds a new string and leaves its arguments alone, so the old result, the
      // separator, the intermediate string and the piece are all freed below.
      XmString a = XmStringConcat(result, sep);
      XmString b = XmStringConcat(a, piece);
      XmStringFree(result);
      XmStringFree(sep);
      XmStringFree(a);
      XmStringFree(piece);
      result = b;
    } else {
      result = piece;
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return result;
}

// The extent is stored in the item, where pdComputeCellSize and pdLabelBox read it. It has to be
// measured again when the label or the font list changes. Without a label or a font list both
// sizes are 0.
void pdMeasureLabel(Widget w, XmPrjDeskItemRec *item) {
  Dimension lw = 0, lh = 0;
  XmPrjDeskPart *m = pdM(w);
  if (item->label && m->fontList) XmStringExtent(m->fontList, item->label, &lw, &lh);
  item->labelWidth = lw;
  item->labelHeight = lh;
}

// ---------------------------------------------------------------- sizes

static void innerExtent(Widget w, int *innerX, int *innerY) {
  *innerX = pdShadow(w) + pdHighlight(w) + PD(w).marginWidth;
  *innerY = pdShadow(w) + pdHighlight(w) + PD(w).marginHeight;
}

// The inverse of the column and row count in pdLayout: the gap after the last cell is taken off.
// With cellWidth 72, 3 columns, an inner offset of 5 and hPad 8, the width is 216 + 10 - 8 = 218,
// from which pdLayout gets (218 - 10 + 8) / 72 = 3 columns again.
void pdPreferredSize(Widget w, Dimension *width, Dimension *height) {
  XmPrjDeskPart *p = &PD(w);
  int ix, iy;
  innerExtent(w, &ix, &iy);
  int cw = p->cellWidth * std::max(1, p->columns) + 2 * ix - p->hPad;
  int ch = p->cellHeight * std::max(1, p->visibleRows) + 2 * iy - p->vPad;
  *width = (Dimension)std::max(1, cw);
  *height = (Dimension)std::max(1, ch);
}

// Cell size of one desk from the item extents of its mother.
static void cellSizeOf(Widget w, int iconW, int iconH, int labelW, int labelH) {
  XmPrjDeskPart *p = &PD(w);
  int sh = pdShadow(w), hl = pdHighlight(w);
  p->iconWidth = (Dimension)iconW;
  p->iconHeight = (Dimension)iconH;
  // The height stacks the icon with its shadow and padding, vFontPad, the label with its
  // highlight, and the gap to the next row. For icon 32, label 14, shadow, highlight and hIconPad
  // 2 each, vFontPad 2 and vPad 6 it is 12 + 32 + 14 + 2 + 6 = 66.
  p->cellHeight = (Dimension)(2 * (sh + hl + p->hIconPad) + iconH + labelH + p->vFontPad + p->vPad);
  // The wider of label and framed icon decides. With label 60, icon 32, shadow, highlight and
  // hIconPad 2 each and hPad 8 it is max(60, 40) + 4 + 8 = 72.
  p->cellWidth = (Dimension)(std::max(labelW, iconW + 2 * (sh + p->hIconPad)) + 2 * hl + p->hPad);
  p->flags |= PD_CELL_KNOWN;
  // PD_SIZE_ASKED is set before the request, so a nested or later call does not ask the parent
  // again.
  if (XtIsRealized(w) || (p->flags & PD_SIZE_ASKED)) return;
  if (w->core.width >= p->cellWidth && w->core.height >= p->cellHeight) return;
  // Not realized and smaller than one cell: ask the parent for room.
  p->flags |= PD_SIZE_ASKED;
  int ix, iy;
  innerExtent(w, &ix, &iy);
  Dimension rw = (Dimension)std::max(1, p->cellWidth * p->columns - p->hPad + 2 * ix);
  Dimension rh = (Dimension)std::max(1, p->cellHeight * p->totalRows - p->vPad + 2 * iy);
  Dimension gw, gh;
  XtGeometryResult r = XtMakeResizeRequest(w, rw, rh, &gw, &gh);
  // XtGeometryAlmost means that the parent offers gw by gh instead. The offer takes effect only
  // when it is requested in turn.
  if (r == XtGeometryAlmost) XtMakeResizeRequest(w, gw, gh, NULL, NULL);
  // Xt does not call a widget's own resize procedure when it grants that widget's request, so it
  // is called here, whatever the answer was.
  XtWidgetProc resize = XtClass(w)->core_class.resize;
  if (resize) resize(w);
}

// Takes the largest icon and label over all items, so that the cells of a desk are equal and any
// item fits any cell. The maxima are shared, but each desk adds its own shadow, highlight and
// padding. Labels must have been measured before.
void pdComputeCellSize(Widget w) {
  XmPrjDeskPart *m = pdM(w);
  int iconW = 0, iconH = 0, labelW = 0, labelH = 0;
  for (l_node *n = m->items ? m->items->head : NULL; n; n = n->next) {
    XmPrjDeskItemRec *it = pdItem(n);
    if (it->icon) {
      iconW = std::max(iconW, (int)it->icon->attributes.width);
      iconH = std::max(iconH, (int)it->icon->attributes.height);
    }
    labelW = std::max(labelW, (int)it->labelWidth);
    labelH = std::max(labelH, (int)it->labelHeight);
  }
  pdForAll(w, [&](Widget d) { cellSizeOf(d, iconW, iconH, labelW, labelH); });
}

// ---------------------------------------------------------------- grid

bool pdLayout(Widget w) {
  // Works out columns, rows and the scroll range from the current window and cell size. Returns
  // true when the top row, the columns or the visible rows changed; it does not redraw the items
  // itself.
  XmPrjDeskPart *p = &PD(w);
  // Managing or unmanaging the scroll bar can make the scrolled window resize this desk. A nested
  // call that results from it returns here instead of recursing.
  if (p->flags & PD_IN_LAYOUT) return false;
  int oldTop = p->topRow, oldCols = p->columns, oldRows = p->visibleRows;
  int count = pdItemCount(w);
  // Without a scroll bar the desk counts as a single column with one visible row, and topRow stays
  // as it is.
  if (!p->scrollBar) {
    p->columns = p->visibleRows = 1;
    p->totalRows = std::max(1, count);
    return oldCols != 1 || oldRows != 1;
  }
  p->flags |= PD_IN_LAYOUT;
  int ix, iy;
  innerExtent(w, &ix, &iy);
  int cw = std::max(1, (int)p->cellWidth), ch = std::max(1, (int)p->cellHeight);
  // The gap after the last column and below the last row is not needed.
  p->columns = std::max(1, ((int)w->core.width - 2 * ix + p->hPad) / cw);
  p->visibleRows = std::max(1, ((int)w->core.height - 2 * iy + p->vPad) / ch);
  // Rounded up: 7 items in 3 columns give 3 rows. For an empty desk totalRows is 0, while rows
  // below stays at least 1.
  p->totalRows = count / p->columns + (count % p->columns ? 1 : 0);
  int rows = std::max(1, (count - 1) / p->columns + 1);
  if (count == 0) rows = 1;
  // The last page is the lowest position: 10 rows with 4 visible give a maxTopRow of 6. The clamp
  // pulls topRow back after items were removed or the desk grew.
  p->maxTopRow = std::max(0, rows - p->visibleRows);
  p->topRow = std::clamp(p->topRow, 0, p->maxTopRow);
  if (rows > p->visibleRows) {
    if (p->scrollBar && !p->dontMove) {
      // Range, slider and value go in one call, because the scroll bar checks them against each
      // other: the value may not exceed maximum minus slider size, which the clamp above ensures.
      // A page is one row less than the view, so one row stays visible for orientation.
      XtVaSetValues(p->scrollBar, XmNminimum, 0, XmNmaximum, rows, XmNsliderSize, p->visibleRows,
                    XmNvalue, p->topRow, XmNincrement, 1, XmNpageIncrement,
                    p->visibleRows > 1 ? p->visibleRows - 1 : 1, NULL);
      // scrollBarProc ignores a value equal to lastTopRow, so the position just set is not taken
      // for a scroll by the user.
      p->lastTopRow = p->topRow;
      if (!XtIsManaged(p->scrollBar)) XtManageChild(p->scrollBar);
    }
  } else if (!p->dontMove) {
    p->topRow = 0;
    if (p->scrollBar && XtIsManaged(p->scrollBar)) XtUnmanageChild(p->scrollBar);
  }
  p->flags &= ~PD_IN_LAYOUT;
  if (p->columns != oldCols && XtIsRealized(w)) pdDrawFocus(w, false);
  return p->topRow != oldTop || p->columns != oldCols || p->visibleRows != oldRows;
}

void pdLayoutAll(Widget w) {
  pdForAll(w, [](Widget d) { pdLayout(d); });
}

// ---------------------------------------------------------------- geometry

bool pdRowOnScreen(Widget w, int position) {
  // A row that is only partly visible counts. With inner offset 4 and cellHeight 66, the third row
  // starts at 136: it is on screen in a desk 150 high (136 < 146) but not in one 140 high (136 <
  // 136 fails). The top row counts however low the desk is.
  XmPrjDeskPart *p = &PD(w);
  int row = position / std::max(1, p->columns) - p->topRow;
  if (row < 0) return false;
  int ix, iy;
  innerExtent(w, &ix, &iy);
  return iy + row * (int)p->cellHeight < (int)w->core.height - iy || row == 0;
}

// Position 7 in 3 columns with topRow 1 lies in column 1, one row below the top. Rows scrolled off
// the top get a y above the inner area, so callers that draw check pdRowOnScreen first.
static void cellOrigin(Widget w, int position, int *x, int *y) {
  XmPrjDeskPart *p = &PD(w);
  int cols = std::max(1, p->columns);
  int ix, iy;
  innerExtent(w, &ix, &iy);
  *x = ix + (position % cols) * p->cellWidth;
  *y = iy + (position / cols - p->topRow) * p->cellHeight;
}

// The box is sized for the largest icon, so it is the same for all items of a desk, and smaller
// icons are centred in it by drawItemIn. It is centred in the cell without the hPad gap.
void pdIconBox(Widget w, int position, XRectangle *box) {
  XmPrjDeskPart *p = &PD(w);
  int x, y;
  cellOrigin(w, position, &x, &y);
  int bw = 2 * (pdShadow(w) + p->hIconPad) + p->iconWidth;
  int bh = 2 * (pdShadow(w) + p->hIconPad) + p->iconHeight;
  box->x = (short)(x + ((int)p->cellWidth - p->hPad - bw) / 2);
  box->y = (short)y;
  box->width = (unsigned short)bw;
  box->height = (unsigned short)bh;
}

// Unlike the icon box, this one follows the item's own label size. Icon box, vFontPad and the
// tallest label with its highlight together fill cellHeight less vPad, so a label does not reach
// into the next row.
void pdLabelBox(Widget w, l_node *n, XRectangle *box) {
  XmPrjDeskPart *p = &PD(w);
  XmPrjDeskItemRec *it = pdItem(n);
  XRectangle icon;
  pdIconBox(w, n->position, &icon);
  int x, y;
  cellOrigin(w, n->position, &x, &y);
  int bw = 2 * pdHighlight(w) + it->labelWidth;
  int bh = 2 * pdHighlight(w) + it->labelHeight;
  box->x = (short)(x + ((int)p->cellWidth - p->hPad - bw) / 2);
  box->y = (short)(icon.y + icon.height + p->vFontPad);
  box->width = (unsigned short)bw;
  box->height = (unsigned short)bh;
}

// The right and bottom edges belong to the box: one at 10 with width 20 takes x from 10 to 30.
static bool inBox(const XRectangle &b, int x, int y) {
  return x >= b.x && x <= b.x + (int)b.width && y >= b.y && y <= b.y + (int)b.height;
}

// The rectangles must share some area; touching edges are not enough, and an empty redraw
// rectangle on a box's edge meets nothing.
static bool meets(const XRectangle &b, int x, int y, int width, int height) {
  return b.x < x + width && x < b.x + (int)b.width && b.y < y + height && y < b.y + (int)b.height;
}

l_node *pdHit(Widget w, int x, int y) {
  XmPrjDeskPart *p = &PD(w);
  // Until pdComputeCellSize has run the cell size may be 0, which the divisions below could not
  // take.
  if (!pdM(w)->items || !p->cellWidth || !p->cellHeight) return NULL;
  int ix, iy;
  innerExtent(w, &ix, &iy);
  // Must come before the division, which rounds towards zero and would put points just left of or
  // above the grid into its first column or row.
  if (x < ix || y < iy) return NULL;
  int col = (x - ix) / p->cellWidth, row = (y - iy) / p->cellHeight;
  // Row visibleRows itself is let through, because it may be partly visible below the last full
  // row.
  if (col >= p->columns || row > p->visibleRows) return NULL;
  l_node *n = l_find(pdM(w)->items, (row + p->topRow) * p->columns + col);
  if (!n) return NULL;
  XRectangle icon, label;
  pdIconBox(w, n->position, &icon);
  pdLabelBox(w, n, &label);
  // The cell is only a candidate: a point in the gap or beside a narrow label hits no item.
  return inBox(icon, x, y) || inBox(label, x, y) ? n : NULL;
}

// ---------------------------------------------------------------- graphics contexts

void pdFreeGCs(Widget w) {
  XmPrjDeskPart *p = &PD(w);
  // The entries are cleared as they are freed, so the function may be called again, as pdUpdateGCs
  // does on each run.
  for (int i = 0; i < PD_GC_COUNT; i++)
    if (p->gc[i]) XFreeGC(XtDisplay(w), p->gc[i]), p->gc[i] = NULL;
}

void pdUpdateGCs(Widget w) {
  XmPrjDeskPart *p = &PD(w);
  XmPrimitivePart *pp = &((XmPrjDeskWidget)w)->primitive;
  pdFreeGCs(w);
  Pixel bg = w->core.background_pixel;
  XFontStruct *fs = NULL;
  XmPrjDeskPart *m = pdM(w);
  if (m->fontList) XmeRenderTableGetDefaultFont(m->fontList, &fs);
  // Own contexts: each desk clips them to its own inner area.
  Display *dpy = XtDisplay(w);
  // A GC can be used only with drawables of the depth it was created for. A one-pixel pixmap
  // supplies the depth and screen, so this works before the desk has a window.
  Pixmap scratch = XCreatePixmap(dpy, RootWindowOfScreen(XtScreen(w)), 1, 1, w->core.depth);
  XGCValues v;
  // The helper reads v as it stands at the time of the call. Line width and function take effect
  // only where EXTRA names them, so setting them in v does not touch the other contexts.
  auto make = [&](Pixel fg, Pixel back, unsigned long extra = 0) {
    v.foreground = fg;
    v.background = back;
    // Otherwise each XCopyArea of an icon would send a NoExpose event back to the client.
    v.graphics_exposures = False;
    unsigned long mask = GCForeground | GCBackground | GCGraphicsExposures | extra;
    if (fs) {
      v.font = fs->fid;
      mask |= GCFont;
    }
    return XCreateGC(dpy, scratch, mask, &v);
  };
  v.line_width = pdHighlight(w);
  p->gc[PD_GC_BACKGROUND] = make(bg, bg);
  p->gc[PD_GC_TEXT] = make(pp->foreground, bg);
  p->gc[PD_GC_ACTIVE_FILL] = make(p->activeBackground, p->activeBackground);
  p->gc[PD_GC_ACTIVE_TEXT] = make(p->activeForeground, p->activeBackground);
  p->gc[PD_GC_INACTIVE_FILL] = make(p->inactiveBackground, p->inactiveBackground);
  p->gc[PD_GC_INACTIVE_TEXT] = make(p->inactiveForeground, p->inactiveBackground);
  p->gc[PD_GC_FOCUS] = make(pp->highlight_color, bg, GCLineWidth);
  p->gc[PD_GC_FOCUS_ERASE] = make(bg, bg, GCLineWidth);
  p->gc[PD_GC_TOP_SHADOW] = make(pp->top_shadow_color, bg);
  p->gc[PD_GC_BOTTOM_SHADOW] = make(pp->bottom_shadow_color, bg);
  // With exclusive or, drawing the same shape a second time restores what was below it.
  v.function = GXxor;
  v.line_width = 0;
  Screen *scr = XtScreen(w);
  p->gc[PD_GC_RUBBER] = make(BlackPixelOfScreen(scr) ^ WhitePixelOfScreen(scr), 0, GCFunction);
  XFreePixmap(dpy, scratch);
  // New contexts have no clip. For a desk not yet realized, pdExpose sets it before the items are
  // drawn.
  if (XtIsRealized(w)) pdSetClip(w);
}

void pdSetClip(Widget w) {
  XmPrjDeskPart *p = &PD(w);
  int edge = pdShadow(w) + pdHighlight(w);
  XRectangle r;
  r.x = (short)edge;
  r.y = (short)edge;
  r.width = (unsigned short)std::max(1, (int)w->core.width - 2 * edge);
  r.height = (unsigned short)std::max(1, (int)w->core.height - 2 * edge);
  // The PD_GC_RUBBER context is left without a clip.
  for (int i = 0; i < PD_GC_COUNT; i++)
    if (p->gc[i] && i != PD_GC_RUBBER) XSetClipRectangles(XtDisplay(w), p->gc[i], 0, 0, &r, 1, Unsorted);
}

// ---------------------------------------------------------------- drawing

static bool drawable(Widget w) { return XtIsRealized(w) && !pdDying(w) && pdM(w)->items; }

void pdDrawIconShadow(Widget w, l_node *n, unsigned char type) {
  if (!drawable(w) || !pdRowOnScreen(w, n->position)) return;
  XRectangle b;
  pdIconBox(w, n->position, &b);
  XmPrjDeskPart *p = &PD(w);
  int sh = pdShadow(w);
  if (!sh) return;
  // Any other type removes the shadow, by drawing both of its sides in the background colour.
  if (type == XmSHADOW_IN || type == XmSHADOW_OUT)
    XmeDrawShadows(XtDisplay(w), XtWindow(w), p->gc[PD_GC_TOP_SHADOW], p->gc[PD_GC_BOTTOM_SHADOW], b.x, b.y,
                   b.width, b.height, (Dimension)sh, type);
  else
    XmeDrawShadows(XtDisplay(w), XtWindow(w), p->gc[PD_GC_BACKGROUND], p->gc[PD_GC_BACKGROUND], b.x, b.y,
                   b.width, b.height, (Dimension)sh, XmSHADOW_OUT);
  // Recorded only when something was really drawn; a row off screen or a zero shadow thickness
  // leaves the old value.
  pdItem(n)->shadow = type;
}

void pdDrawIconShadowAll(Widget w, l_node *n, unsigned char type) {
  pdForAll(w, [&](Widget d) { pdDrawIconShadow(d, n, type); });
}

// The icon, with a mask composed once onto the desk's background.
static void drawIcon(Widget w, XjtIcon *icon, int x, int y) {
  Display *dpy = XtDisplay(w);
  int iw = icon->attributes.width, ih = icon->attributes.height;
  Pixmap source = icon->pixmap;
  if (icon->mask) {
    if (!icon->composed) {
      icon->composed = XCreatePixmap(dpy, XtWindow(w), iw, ih, w->core.depth);
      XFillRectangle(dpy, icon->composed, PD(w).gc[PD_GC_BACKGROUND], 0, 0, iw, ih);
      // A temporary context carries the mask, since setting it on one of the desk's own would
      // replace the clip rectangle from pdSetClip.
      GC gc = XCreateGC(dpy, icon->composed, 0, NULL);
      XSetClipMask(dpy, gc, icon->mask);
      XCopyArea(dpy, icon->pixmap, icon->composed, gc, 0, 0, iw, ih, 0, 0);
      XFreeGC(dpy, gc);
    }
    source = icon->composed;
  }
  // The text context is used for its clip, which keeps a partly visible icon off the desk's shadow
  // and highlight.
  if (source) XCopyArea(dpy, source, XtWindow(w), PD(w).gc[PD_GC_TEXT], 0, 0, iw, ih, x, y);
}

// Draws item n in desk w when it meets the redraw rectangle.
static void drawItemIn(Widget w, l_node *n) {
  XmPrjDeskPart *p = &PD(w);
  XmPrjDeskPart *m = pdM(w);
  XmPrjDeskItemRec *it = pdItem(n);
  if (!pdRowOnScreen(w, n->position)) return;
  if ((p->flags2 & PD_ONLY_SELECTED) && !(it->flags & XmPRJ_DESK_SELECTED)) return;
  const XmPrjDeskRect &r = p->redraw;
  XRectangle icon, label;
  pdIconBox(w, n->position, &icon);
  pdLabelBox(w, n, &label);
  Display *dpy = XtDisplay(w);
  Window win = XtWindow(w);
  if (it->icon && meets(icon, r.x, r.y, r.width, r.height)) {
    // The current item is left out, because pdDrawFocus at the end sets its shadow.
    bool raised = (it->flags & XmPRJ_DESK_SELECTED) && (it->flags & XmPRJ_DESK_SELECTABLE) && n != m->current;
    pdDrawIconShadow(w, n, raised ? XmSHADOW_OUT : 0);
    int sh = pdShadow(w);
    // Centres the icon in the common area: one 16 wide in an iconWidth of 32 starts 8 pixels
    // further in.
    drawIcon(w, it->icon, icon.x + sh + p->hIconPad + (p->iconWidth - it->icon->attributes.width) / 2,
             icon.y + sh + p->hIconPad + (p->iconHeight - it->icon->attributes.height) / 2);
  }
  if (meets(label, r.x, r.y, r.width, r.height)) {
    bool sel = it->flags & XmPRJ_DESK_SELECTED;
    // Selected labels change colour with the keyboard focus, so they need a redraw when hasFocus
    // changes.
    GC fill = sel ? p->gc[p->hasFocus ? PD_GC_ACTIVE_FILL : PD_GC_INACTIVE_FILL] : p->gc[PD_GC_BACKGROUND];
    GC text = sel ? p->gc[p->hasFocus ? PD_GC_ACTIVE_TEXT : PD_GC_INACTIVE_TEXT] : p->gc[PD_GC_TEXT];
    XFillRectangle(dpy, win, fill, label.x, label.y, label.width, label.height);
    if (it->label && m->fontList)
      XmStringDraw(dpy, win, m->fontList, it->label, text, label.x, label.y + pdHighlight(w), label.width,
                   XmALIGNMENT_CENTER, XmSTRING_DIRECTION_L_TO_R, NULL);
  }
  // Comes last, because the focus outline lies on the edge of the label box and the fill above
  // would cover it.
  if (n == m->current) pdDrawFocus(w, true);
}

void pdDrawItem(Widget w, l_node *n) {
  if (!drawable(w) || !n) return;
  XmPrjDeskPart *p = &PD(w);
  // drawItemIn tests against p->redraw, so it is set to the whole window for this one item and
  // then put back for a redraw that may be in progress.
  XmPrjDeskRect keep = p->redraw;
  p->redraw = {0, 0, w->core.width, w->core.height};
  drawItemIn(w, n);
  p->redraw = keep;
}

void pdDrawItemAll(Widget w, l_node *n) {
  if (PD(w).flags & PD_DRAW_ALONE) {
    pdDrawItem(w, n);
    return;
  }
  pdForAll(w, [&](Widget d) { pdDrawItem(d, n); });
}

static void borderHighlight(Widget w, bool on) {
  int hl = pdHighlight(w);
  if (!hl || !XtIsRealized(w)) return;
  XmPrimitivePart *pp = &((XmPrjDeskWidget)w)->primitive;
  GC gc = on ? pp->highlight_GC : PD(w).gc[PD_GC_BACKGROUND];
  if (!gc) return;
  XmeDrawHighlight(XtDisplay(w), XtWindow(w), gc, 0, 0, w->core.width, w->core.height, (Dimension)hl);
}

// Marks the current item when it is on screen, otherwise the border of the whole desk. It finds
// the outline from the present current item and topRow, so an old mark has to be erased before
// either of them changes.
void pdDrawFocus(Widget w, bool draw) {
  if (!drawable(w)) return;
  XmPrjDeskPart *p = &PD(w);
  XmPrjDeskPart *m = pdM(w);
  l_node *n = m->current;
  if (!n || !pdRowOnScreen(w, n->position)) {
    borderHighlight(w, draw && p->hasFocus);
    return;
  }
  borderHighlight(w, false);
  XRectangle a, b;
  pdIconBox(w, n->position, &a);
  pdLabelBox(w, n, &b);
  // A drop target is marked only in the desk it is dropped on, even without the focus. In all
  // other cases the same outline is drawn in the background colour, which erases it.
  bool mark = draw && ((m->dropItem == n && m->dropDesk == w) || p->hasFocus);
  GC gc = p->gc[mark ? PD_GC_FOCUS : PD_GC_FOCUS_ERASE];
  int hl = pdHighlight(w);
  if (hl) {
    // X centres a wide line on its path, so the path runs half a line inside the box. With
    // highlight 2, a box at 20 with width 40 gets its sides at 21 and 59.
    int d = hl / 2;
    int ax0 = a.x + d, ax1 = a.x + a.width - hl + d, ay0 = a.y + d, ay1 = a.y + a.height;
    int bx0 = b.x + d, bx1 = b.x + b.width - hl + d, by1 = b.y + b.height - hl + d;
    // One outline surrounds both boxes, with no line between icon and label. The two steps join
    // the sides whether the label is wider or narrower than the icon.
    XSegment s[8] = {
      {(short)ax0, (short)ay0, (short)ax1, (short)ay0}, // icon top
      {(short)ax0, (short)ay0, (short)ax0, (short)ay1}, // icon left
      {(short)ax1, (short)ay0, (short)ax1, (short)ay1}, // icon right
      {(short)ax0, (short)ay1, (short)bx0, (short)ay1}, // step left
      {(short)ax1, (short)ay1, (short)bx1, (short)ay1}, // step right
      {(short)bx0, (short)ay1, (short)bx0, (short)by1}, // label left
      {(short)bx1, (short)ay1, (short)bx1, (short)by1}, // label right
      {(short)bx0, (short)by1, (short)bx1, (short)by1}, // label bottom
    };
    XDrawSegments(XtDisplay(w), XtWindow(w), gc, s, 8);
  }
  // The current item's icon box shows its press state.
  if (pdItem(n)->icon)
    pdDrawIconShadow(w, n, draw && p->hasFocus && pdSelectable(n) ? XmSHADOW_OUT : 0);
}

void pdEraseFocusAll(Widget w) {
  pdForAll(w, [](Widget d) { pdDrawFocus(d, false); });
}

void pdDrawFocusAll(Widget w) {
  pdForAll(w, [](Widget d) { pdDrawFocus(d, true); });
}

void pdExpose(Widget w, int x, int y, int width, int height) {
  if (!drawable(w)) return;
  XmPrjDeskPart *p = &PD(w);
  XmPrjDeskPart *m = pdM(w);
  p->redraw = {(short)x, (short)y, (unsigned short)width, (unsigned short)height};
  p->flags |= PD_EXPOSING;
  p->flags &= ~PD_RESIZED;
  XmPrimitivePart *pp = &((XmPrjDeskWidget)w)->primitive;
  int hl = pdHighlight(w);
  if (pdShadow(w))
    XmeDrawShadows(XtDisplay(w), XtWindow(w), pp->top_shadow_GC, pp->bottom_shadow_GC, hl, hl,
                   w->core.width - 2 * hl, w->core.height - 2 * hl, (Dimension)pdShadow(w), m->shadowType);
  // While dontMove is set, pdRefresh returns without doing anything, so cell size and layout are
  // brought up to date here. pdLayout then leaves the scroll bar alone.
  if (p->dontMove) {
    pdComputeCellSize(w);
    pdLayout(w);
  }
  pdSetClip(w);
  if (m->current && pdRowOnScreen(w, m->current->position)) borderHighlight(w, false);
  else if (p->hasFocus) borderHighlight(w, true);
  // One row more than visibleRows, for the partly visible one. With 3 columns, topRow 2 and 4
  // visible rows the limit is 21, so positions 6 to 20 are drawn. Stopping at the limit relies on
  // the list being in order of position.
  int limit = p->columns * (p->topRow + p->visibleRows + 1);
  for (l_node *n = m->items->head; n && n->position < limit; n = n->next)
    if (n->position >= p->columns * p->topRow) drawItemIn(w, n);
  p->flags &= ~PD_EXPOSING;
}

void pdRedrawDesk(Widget w) {
  if (!drawable(w)) return;
  int edge = pdShadow(w) + pdHighlight(w);
  int iw = (int)w->core.width - 2 * edge, ih = (int)w->core.height - 2 * edge;
  // A width or height of 0 would make XClearArea clear up to the window's edge, hence the test. No
  // Expose event is asked for, as pdExpose is called directly.
  if (iw > 0 && ih > 0) XClearArea(XtDisplay(w), XtWindow(w), edge, edge, iw, ih, False);
  pdExpose(w, edge, edge, std::max(iw, 0), std::max(ih, 0));
}

void pdRedrawAll(Widget w) {
  if (PD(w).flags & PD_DRAW_ALONE) {
    pdRedrawDesk(w);
    return;
  }
  pdForAll(w, [](Widget d) { pdRedrawDesk(d); });
}

void pdRedrawSelected(Widget w) {
  if (!drawable(w)) return;
  XmPrjDeskPart *p = &PD(w);
  // Makes drawItemIn skip unselected items. It must be cleared again below, or later redraws would
  // leave them out. Nothing is cleared first, since each label fills its own box.
  p->flags2 |= PD_ONLY_SELECTED;
  p->redraw = {0, 0, w->core.width, w->core.height};
  for (l_node *n = pdM(w)->items->head; n; n = n->next) drawItemIn(w, n);
  p->flags2 &= ~PD_ONLY_SELECTED;
}

void pdRefresh(Widget w) {
  if (PD(w).dontMove || pdDying(w)) return;
  // Done even before the desk is realized, because cellSizeOf can ask the parent for room only
  // until then.
  pdComputeCellSize(w);
  if (!XtIsRealized(pdMotherW(w))) return;
  // The layout comes first, since drawing uses the new columns and top row.
  pdLayoutAll(w);
  pdRedrawAll(w);
}

// ---------------------------------------------------------------- scrolling

static void scrollBarProc(Widget bar, XtPointer, XtPointer) {
  // The desk is found through the scrolled window's work window, so the callback needs no client
  // data.
  Widget sw = XtParent(bar);
  Widget w = NULL;
  XtVaGetValues(sw, XmNworkWindow, &w, NULL);
  if (!w || !XtIsSubclass(w, xmPrjDeskWidgetClass)) return;
  int value = 0;
  XtVaGetValues(bar, XmNvalue, &value, NULL);
  // One action can arrive through more than one callback list; the repeats end here.
  if (value == PD(w).lastTopRow) return;
  XmPrjDeskPart *m = pdM(w);
  // Erased while topRow still has its old value, because the outline's place is computed from it.
  if (m->current && pdRowOnScreen(w, m->current->position)) pdDrawFocus(w, false);
  pdScrollTo(w, value);
  PD(w).lastTopRow = value;
}

void pdMakeScrollBar(Widget w) {
  Widget sw = XtParent(w);
  Arg args[12];
  Cardinal n = 0;
  XtSetArg(args[n], XmNorientation, XmVERTICAL); n++;
  XtSetArg(args[n], XmNminimum, 0); n++;
  // Only a valid starting range; pdLayout sets the real one and manages the bar when the rows do
  // not fit.
  XtSetArg(args[n], XmNmaximum, 1); n++;
  XtSetArg(args[n], XmNvalue, 0); n++;
  XtSetArg(args[n], XmNsliderSize, 1); n++;
  XtSetArg(args[n], XmNpageIncrement, 1); n++;
  XtSetArg(args[n], XmNincrement, 1); n++;
  // Keeps keyboard traversal from stopping at the bar.
  XtSetArg(args[n], XmNtraversalOn, False); n++;
  XtSetArg(args[n], XmNhighlightThickness, 0); n++;
  XtSetArg(args[n], XmNshadowThickness, pdShadow(w)); n++;
  Widget bar = XmCreateScrollBar(sw, (String) "prjDeskScrollBar", args, n);
  const char *lists[] = {XmNvalueChangedCallback, XmNincrementCallback, XmNdecrementCallback,
                         XmNpageIncrementCallback, XmNpageDecrementCallback, XmNtoTopCallback,
                         XmNtoBottomCallback, XmNdragCallback};
  // A Motif scroll bar calls the list for the specific action if it has callbacks, and the
  // value-changed list otherwise. One procedure serves them all, as it reads the value from the
  // bar.
  for (const char *l : lists) XtAddCallback(bar, l, scrollBarProc, NULL);
  // Stored before the scrolled window is told, since that may resize the desk and pdLayout
  // computes a grid only when scrollBar is set.
  PD(w).scrollBar = bar;
  XtVaSetValues(sw, XmNhorizontalScrollBar, NULL, XmNverticalScrollBar, bar, XmNworkWindow, w, NULL);
}

// Does not move the scroll bar; pdShowItem does that itself. The new top row is kept even when
// nothing can be drawn yet.
void pdScrollTo(Widget w, int top) {
  XmPrjDeskPart *p = &PD(w);
  top = std::clamp(top, 0, std::max(0, p->maxTopRow));
  if (top == p->topRow) return;
  p->topRow = top;
  if (!drawable(w) || p->dontMove) return;
  pdRedrawDesk(w);
  // Sends the drawing at once, so that the desk keeps up while the slider is dragged.
  XFlush(XtDisplay(w));
}

// Scrolls by as little as possible: with 4 visible rows from row 2, showing row 7 makes row 4 the
// top one. Returns true only when it went through pdScrollTo, and false when the item was already
// in view or only topRow was noted.
bool pdShowItem(Widget w, l_node *n) {
  XmPrjDeskPart *p = &PD(w);
  if (!n) return false;
  int row = n->position / std::max(1, p->columns);
  int top = p->topRow;
  if (row < top) top = row;
  else if (row >= top + p->visibleRows) top = row - p->visibleRows + 1;
  if (top == p->topRow) return false;
  if (p->dontMove || !XtIsRealized(w)) {
    p->topRow = top;
    return false;
  }
  pdScrollTo(w, top);
  if (p->scrollBar) {
    // Setting the value this way calls no callbacks, so lastTopRow is updated by hand.
    XtVaSetValues(p->scrollBar, XmNvalue, p->topRow, NULL);
    p->lastTopRow = p->topRow;
  }
  return true;
}
