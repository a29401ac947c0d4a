// XmFolder: graphics contexts, tab measures, the fit of the tab row, and
// drawing of tabs, arrows and the frame.
#include <Xm/XmP.h>
#include <Xm/DrawP.h>
#include <algorithm>

#include "widgets/FolderP.h"

static Dimension shadowOf(Widget w) { return ((XmManagerWidget)w)->manager.shadow_thickness; }

// With an existing GC, only the fields in MASK change and the handle stays the same. A new GC
// works only with drawables of the depth it was created for, so an unrealized widget, which has no
// window yet, borrows the root window when the depths match and otherwise a 1x1 pixmap of its own
// depth.
static GC makeOrChange(Widget w, GC gc, XtGCMask mask, XGCValues *v) {
  Display *dpy = XtDisplay(w);
  if (gc) {
    XChangeGC(dpy, gc, mask, v);
    return gc;
  }
  Drawable d;
  Pixmap tmp = None;
  if (XtIsRealized(w)) {
    d = XtWindow(w);
  } else if (w->core.depth == (Cardinal)DefaultDepthOfScreen(XtScreen(w))) {
    d = RootWindowOfScreen(XtScreen(w));
  } else {
    tmp = XCreatePixmap(dpy, RootWindowOfScreen(XtScreen(w)), 1, 1, w->core.depth);
    d = tmp;
  }
  gc = XCreateGC(dpy, d, mask, v);
  // The pixmap only supplied the depth; the GC stays valid once it is gone.
  if (tmp) XFreePixmap(dpy, tmp);
  return gc;
}

// Returns None when there is no usable default font. Callers then leave GCFont out of the mask, so
// the GC keeps the font it already has.
static Font fontOf(XmFontList rt) {
  XFontStruct *fs = NULL;
  if (rt && XmeRenderTableGetDefaultFont(rt, &fs) && fs) return fs->fid;
  return None;
}

// Can run again after a colour or font change, since existing GCs are updated in place. V is
// reused from call to call, so each block sets only the fields that differ from the one before.
void _XmFolderMakeGCs(Widget w) {
  XmFolderPart *f = &FOLDER(w);
  Pixel bg = w->core.background_pixel, fg = ((XmManagerWidget)w)->manager.foreground;
  Pixel selFg, top, bottom, select;
  XmGetColors(XtScreen(w), w->core.colormap, bg, &selFg, &top, &bottom, &select);
  XGCValues v;
  v.foreground = bg;
  v.graphics_exposures = False;
  f->gc[FGC_BACKGROUND] = makeOrChange(w, f->gc[FGC_BACKGROUND], GCForeground | GCGraphicsExposures, &v);
  XtGCMask fmask = GCForeground | GCBackground | GCGraphicsExposures;
  v.foreground = fg;
  v.background = bg;
  v.font = fontOf(f->activeTabFontList);
  f->gc[FGC_ACTIVE_LABEL] =
      makeOrChange(w, f->gc[FGC_ACTIVE_LABEL], fmask | (v.font ? GCFont : 0), &v);
  v.background = f->highlightNonActive ? select : bg;
  v.font = fontOf(f->tabFontList);
  f->gc[FGC_INACTIVE_LABEL] =
      makeOrChange(w, f->gc[FGC_INACTIVE_LABEL], fmask | (v.font ? GCFont : 0), &v);
  // The highlight GCs are made only while their option is on, and they are not freed when it goes
  // off. Drawing code therefore tests the option as well as the GC.
  if (f->highlightNonActive) {
    Pixel hlFg;
    XmGetColors(XtScreen(w), w->core.colormap, select, &hlFg, NULL, NULL, NULL);
    v.foreground = select;
    f->gc[FGC_INACTIVE_FILL] = makeOrChange(w, f->gc[FGC_INACTIVE_FILL], GCForeground | GCGraphicsExposures, &v);
    v.foreground = hlFg;
    v.background = select;
    f->gc[FGC_INACTIVE_HL_LABEL] =
        makeOrChange(w, f->gc[FGC_INACTIVE_HL_LABEL], fmask | (v.font ? GCFont : 0), &v);
  }
  if (f->useHighlight) {
    Pixel hl = f->folderHighlightColor, hlFg;
    XmGetColors(XtScreen(w), w->core.colormap, hl, &hlFg, NULL, NULL, NULL);
    v.foreground = hl;
    f->gc[FGC_ACTIVE_FILL] = makeOrChange(w, f->gc[FGC_ACTIVE_FILL], GCForeground | GCGraphicsExposures, &v);
    v.foreground = hlFg;
    v.background = hl;
    // V still holds the inactive tabs' font here, so the active one must be put back.
    v.font = fontOf(f->activeTabFontList);
    f->gc[FGC_ACTIVE_HL_LABEL] =
        makeOrChange(w, f->gc[FGC_ACTIVE_HL_LABEL], fmask | (v.font ? GCFont : 0), &v);
  }
}

void _XmFolderFreeGCs(Widget w) {
  XmFolderPart *f = &FOLDER(w);
  for (GC &gc : f->gc) {
    if (gc) XFreeGC(XtDisplay(w), gc);
    // Clearing the slot makes a second call harmless and lets _XmFolderMakeGCs create the GC anew.
    gc = NULL;
  }
}

// Takes the larger extent of the two fonts, so a tab keeps its size when it becomes active or
// inactive. A label 40 wide in the active font and 36 in the other counts as 40; with spacing 4
// and an icon 16 wide, contentWidth is 60.
void _XmFolderMeasurePage(Widget w, XmFolderPageRec *page) {
  XmFolderPart *f = &FOLDER(w);
  Dimension aw = 0, ah = 0, iw = 0, ih = 0;
  if (page->label) {
    XmStringExtent(f->activeTabFontList, page->label, &aw, &ah);
    XmStringExtent(f->tabFontList, page->label, &iw, &ih);
  }
  page->labelWidth = std::max(aw, iw);
  page->labelHeight = std::max(ah, ih);
  if (page->icon) {
    Dimension icw = page->icon->attributes.width, ich = page->icon->attributes.height;
    page->contentWidth = page->labelWidth + f->spacing + icw;
    page->contentHeight = std::max(page->labelHeight, ich);
  } else {
    page->contentWidth = page->labelWidth;
    page->contentHeight = page->labelHeight;
  }
}

// Content plus shadow, highlight and margin on both sides: content 60 with 2, 1 and 3 gives 60 + 2
// * 6 = 72.
Dimension _XmFolderTabWidth(Widget w, const XmFolderPageRec *page) {
  XmFolderPart *f = &FOLDER(w);
  return page->contentWidth + 2 * (shadowOf(w) + f->tabHighlightThickness + f->tabMarginWidth);
}

Dimension _XmFolderArrowSide(Widget w) {
  XmFolderPart *f = &FOLDER(w);
  int side = (int)f->tabRowHeight - f->marginHeight - 2 * f->activeTabOffset - f->tabMarginHeight;
  // A very low tab row would give a negative side, which would wrap to a huge Dimension.
  return (Dimension)std::max(side, 1);
}

// Counts the tabs from topTab that end before LIMIT.
static int countTabs(Widget w, int limit) {
  XmFolderPart *f = &FOLDER(w);
  int x = f->marginWidth, count = 0;
  for (int i = f->topTab - 1; i < f->pageCount; i++) {
    x += _XmFolderTabWidth(w, &f->pages[i]);
    // A tab whose right edge falls exactly on LIMIT still counts.
    if (x > limit) break;
    count++;
  }
  return count;
}

// Counts first against the full width, then, if arrows are needed, against the space left of them.
// Five tabs of 72 in a width of 300, with no margin, shadow 2 and arrow side 20: 4 fit at first,
// so the limit becomes 282 - 4 = 278 and 3 remain, with a right arrow. From topTab 3 the limit is
// 260 - 4 = 256, the last 3 tabs fit, and only the left arrow shows.
void _XmFolderFitTabs(Widget w) {
  XmFolderPart *f = &FOLDER(w);
  Dimension sh = shadowOf(w);
  f->leftArrowShown = f->rightArrowShown = False;
  if (f->pageCount == 0 || !f->useTabs) {
    f->visibleTabCount = 1;
    return;
  }
  f->topTab = std::clamp(f->topTab, 1, f->pageCount);
  Dimension side = _XmFolderArrowSide(w);
  Position ay = f->marginHeight + f->activeTabOffset;
  f->leftArrow = {(Position)((int)w->core.width - f->marginWidth - 2 * side), ay, side, side};
  f->rightArrow = {(Position)(f->leftArrow.x + side + sh), ay, side, side};
  int count = countTabs(w, (int)w->core.width - f->marginWidth);
  f->leftArrowShown = f->topTab > 1;
  if (f->leftArrowShown || f->topTab - 1 + count < f->pageCount) {
    // At the first tab there is no left arrow, so tabs may use its place.
    int limit = (f->topTab == 1 ? f->rightArrow.x : f->leftArrow.x) - 2 * sh;
    count = countTabs(w, limit);
    f->rightArrowShown = f->topTab - 1 + count < f->pageCount;
  }
  // At least one tab is shown, even if it is wider than the row.
  f->visibleTabCount = std::clamp(count, 1, f->pageCount);
}

// A NULL box means a full redraw and meets everything. Areas that only share an edge do not meet.
static bool meets(const XRectangle *box, int x, int y, int width, int height) {
  if (!box) return true;
  return x < box->x + box->width && box->x < x + width && y < box->y + box->height &&
         box->y < y + height;
}

static void drawArrow(Widget w, const XmFolderBox &b, unsigned char direction, bool pressed) {
  XmManagerWidget m = (XmManagerWidget)w;
  // Swapping the two shadow GCs makes the pressed arrow look sunken.
  GC top = pressed ? m->manager.bottom_shadow_GC : m->manager.top_shadow_GC;
  GC bottom = pressed ? m->manager.top_shadow_GC : m->manager.bottom_shadow_GC;
  XFillRectangle(XtDisplay(w), XtWindow(w), FOLDER(w).gc[FGC_BACKGROUND], b.x, b.y, b.width, b.height);
  XmeDrawArrow(XtDisplay(w), XtWindow(w), top, bottom, FOLDER(w).gc[FGC_BACKGROUND], b.x, b.y,
               b.width, b.height, shadowOf(w), direction);
}

void _XmFolderDrawTabs(Widget w, const XRectangle *box) {
  XmFolderPart *f = &FOLDER(w);
  if (!XtIsRealized(w) || !f->useTabs || f->pageCount == 0) return;
  _XmFolderFitTabs(w);
  Display *dpy = XtDisplay(w);
  Window win = XtWindow(w);
  XmManagerWidget m = (XmManagerWidget)w;
  Dimension sh = shadowOf(w), hl = f->tabHighlightThickness;
  // The shadow is counted once because a tab has no bottom edge. The active tab starts
  // activeTabOffset higher and is that much taller, so all tabs end at the same y.
  int inactiveH = 2 * hl + f->contentHeight + sh + 2 * f->tabMarginHeight;
  int x = f->marginWidth;
  // An activePage of 0 is drawn as page 1; the field itself is not changed.
  int active = std::clamp(f->activePage, 1, f->pageCount);
  for (int n = f->topTab; n < f->topTab + f->visibleTabCount && n <= f->pageCount; n++) {
    XmFolderPageRec *p = &f->pages[n - 1];
    bool isActive = n == active;
    int width = _XmFolderTabWidth(w, p);
    int y = isActive ? f->marginHeight : f->marginHeight + f->activeTabOffset;
    int height = isActive ? inactiveH + f->activeTabOffset : inactiveH;
    // Stored even for tabs outside BOX, because _XmFolderDrawFrame reads the active tab's
    // position. Pages scrolled out of the row keep their old values.
    p->tabX = x;
    p->tabY = y;
    p->tabWidth = width;
    p->tabHeight = height;
    // The extra shadow height covers the active tab's right edge, which runs that far below the
    // tab.
    if (meets(box, x, y, width, height + sh)) {
      GC fill = f->gc[FGC_BACKGROUND], label = f->gc[FGC_INACTIVE_LABEL];
      XmFontList rt = f->tabFontList;
      if (isActive) {
        rt = f->activeTabFontList;
        label = f->gc[FGC_ACTIVE_LABEL];
        if (f->useHighlight && f->gc[FGC_ACTIVE_FILL]) {
          fill = f->gc[FGC_ACTIVE_FILL];
          label = f->gc[FGC_ACTIVE_HL_LABEL];
        }
      } else if (f->highlightNonActive && f->gc[FGC_INACTIVE_FILL]) {
        fill = f->gc[FGC_INACTIVE_FILL];
        label = f->gc[FGC_INACTIVE_HL_LABEL];
      }
      XFillRectangle(dpy, win, fill, x + sh, y + sh, std::max(width - 2 * sh, 1), height - sh);
      XFillRectangle(dpy, win, m->manager.top_shadow_GC, x, y, width, sh);
      XFillRectangle(dpy, win, m->manager.top_shadow_GC, x, y, sh, height);
      XFillRectangle(dpy, win, m->manager.bottom_shadow_GC, x + width - sh, y + sh, sh,
                     height - sh + (isActive ? sh : 0));
      int cx = x + sh + hl + f->tabMarginWidth;
      int cy = y + sh + hl + f->tabMarginHeight;
      if (p->icon && p->icon->pixmap) {
        int iw = p->icon->attributes.width, ih = p->icon->attributes.height;
        int iy = cy + ((int)p->contentHeight - ih) / 2;
        GC gc = f->gc[FGC_BACKGROUND];
        if (p->icon->mask) {
          // The mask is placed at the icon's position. This GC also does the background fills, so
          // the mask must come off after the copy or later fills would be clipped to the icon's
          // shape.
          XSetClipMask(dpy, gc, p->icon->mask);
          XSetClipOrigin(dpy, gc, cx, iy);
        }
        XCopyArea(dpy, p->icon->pixmap, win, gc, 0, 0, iw, ih, cx, iy);
        if (p->icon->mask) XSetClipMask(dpy, gc, None);
        cx += iw + f->spacing;
      }
      if (p->label)
        XmStringDraw(dpy, win, rt, p->label, label, cx, cy + ((int)p->contentHeight - p->labelHeight) / 2,
                     p->labelWidth, XmALIGNMENT_CENTER, XmSTRING_DIRECTION_L_TO_R, NULL);
    }
    x += width;
  }
  // A full redraw also clears the row to the right of the last tab. The arrows lie in that area,
  // so they are drawn afterwards.
  if (!box) {
    int rest = (int)w->core.width - x;
    if (rest > 0) XFillRectangle(dpy, win, f->gc[FGC_BACKGROUND], x, 0, rest, f->tabRowHeight);
  }
  if (f->leftArrowShown) drawArrow(w, f->leftArrow, XmARROW_LEFT, f->pressedArrow == 1);
  if (f->rightArrowShown) drawArrow(w, f->rightArrow, XmARROW_RIGHT, f->pressedArrow == 2);
}

// Relies on the fit and tab positions left by _XmFolderDrawTabs, so it runs after it.
void _XmFolderDrawFrame(Widget w) {
  XmFolderPart *f = &FOLDER(w);
  if (!XtIsRealized(w)) return;
  XmManagerWidget m = (XmManagerWidget)w;
  Display *dpy = XtDisplay(w);
  Dimension sh = shadowOf(w);
  int y = f->useTabs ? f->tabRowHeight : f->marginHeight;
  int height = f->useTabs ? (int)f->folderHeight - f->tabRowHeight - f->marginHeight
                          : (int)f->folderHeight - 2 * f->marginHeight;
  int width = (int)f->folderWidth - 2 * f->marginWidth;
  if (width <= 0 || height <= 0) return;
  XmeDrawShadows(dpy, XtWindow(w), m->manager.top_shadow_GC, m->manager.bottom_shadow_GC,
                 f->marginWidth, y, width, height, sh, XmSHADOW_OUT);
  if (f->pageCount == 0) return;
  int active = std::clamp(f->activePage, 1, f->pageCount);
  XmFolderPageRec *p = &f->pages[active - 1];
  GC fill = f->useHighlight && f->gc[FGC_ACTIVE_FILL] ? f->gc[FGC_ACTIVE_FILL] : f->gc[FGC_BACKGROUND];
  // Paints over the frame's top shadow below the active tab, between the tab's side edges, so that
  // tab and page look joined. The range test skips an active tab that is scrolled out, whose
  // stored position is stale.
  if (f->useTabs && active >= f->topTab && active < f->topTab + f->visibleTabCount && p->tabWidth > sh)
    XFillRectangle(dpy, XtWindow(w), fill, p->tabX + sh, y, p->tabWidth - 2 * sh, sh);
  if (f->gc[FGC_ACTIVE_FILL] && p->widget) {
    Dimension mw = FOLDER_CONS(p->widget).folderMarginWidth, mh = FOLDER_CONS(p->widget).folderMarginHeight;
    if (mw || mh) {
      // The fill GC outlives a switched-off useHighlight; the bands are then painted in the
      // background colour, covering the old highlight.
      GC band = f->useHighlight ? f->gc[FGC_ACTIVE_FILL] : f->gc[FGC_BACKGROUND];
      int ix = f->marginWidth + sh, iy = y + sh, iw = width - 2 * sh, ih = height - 2 * sh;
      if (iw > 0 && ih > 0) {
        XFillRectangle(dpy, XtWindow(w), band, ix, iy, iw, mh);
        XFillRectangle(dpy, XtWindow(w), band, ix, iy + ih - mh, iw, mh);
        XFillRectangle(dpy, XtWindow(w), band, ix, iy, mw, ih);
        XFillRectangle(dpy, XtWindow(w), band, ix + iw - mw, iy, mw, ih);
      }
    }
  }
}

// CLEAR wipes the whole row first, including the strip above the inactive tabs, which
// _XmFolderDrawTabs does not paint. The flush sends the drawing at once instead of at the next
// event read.
void _XmFolderRedraw(Widget w, bool clear) {
  if (!XtIsRealized(w)) return;
  XmFolderPart *f = &FOLDER(w);
  if (clear && f->tabRowHeight)
    XFillRectangle(XtDisplay(w), XtWindow(w), f->gc[FGC_BACKGROUND], 0, 0, w->core.width, f->tabRowHeight);
  _XmFolderDrawTabs(w, NULL);
  _XmFolderDrawFrame(w);
  XFlush(XtDisplay(w));
}
