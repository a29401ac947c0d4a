// Paned windows with full-width bar sashes, pane queries and the switch
// between vertical and horizontal layout.
#include "toolkit/paned.h"

#include "toolkit/init.h"
#include "toolkit/later.h"

#include <Xm/XmP.h>
#include <Xm/PanedWP.h>
#include <Xm/SashP.h>
#include <Xm/Separator.h>
#include <Xm/SeparatoG.h>

// Turns the small square sashes of a Motif paned window into six-pixel bars that span the whole
// window, and offers queries and an orientation switch on top. XjtConfigureSash writes a
// recognisable set of resources on the paned window; XjtSashRealizeClassProc looks for that set
// when a sash is realized and picks the bar or the original procedure. After that an event handler
// keeps the bars as long as the window. The queries and the switch walk the composite's child
// list, where panes, sashes and separators are mixed, so they sort children by class first. Both
// resize cursors are made once and shared.
enum { kBar = 6 };

// Resize cursors: left-right double arrow (24 x 16, hot 11,7) and up-down
// double arrow (16 x 24, hot 7,11), each with a double bar in its middle.
static const unsigned char lrBits[] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x24, 0x00, 0x10, 0x24, 0x08, 0x18, 0x24, 0x18,
    0xfc, 0xe7, 0x3f, 0xfe, 0xe7, 0x7f, 0xfc, 0xe7, 0x3f, 0x18, 0x24, 0x18,
    0x10, 0x24, 0x08, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
static const unsigned char lrMask[] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x7e, 0x00, 0x30, 0x7e, 0x0c, 0x38, 0x7e, 0x1c, 0xfc, 0xff, 0x3f,
    0xfe, 0xff, 0x7f, 0xff, 0xff, 0xff, 0xfe, 0xff, 0x7f, 0xfc, 0xff, 0x3f,
    0x38, 0x7e, 0x1c, 0x30, 0x7e, 0x0c, 0x00, 0x7e, 0x00, 0x00, 0x00, 0x00,
};
static const unsigned char udBits[] = {
    0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0xc0, 0x01, 0xe0, 0x03, 0xf0, 0x07,
    0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0xfc, 0x1f,
    0x00, 0x00, 0xfc, 0x1f, 0x00, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00,
    0x80, 0x00, 0xf0, 0x07, 0xe0, 0x03, 0xc0, 0x01, 0x80, 0x00, 0x00, 0x00,
};
static const unsigned char udMask[] = {
    0x00, 0x00, 0x80, 0x00, 0xc0, 0x01, 0xe0, 0x03, 0xf0, 0x07, 0xf8, 0x0f,
    0xf8, 0x0f, 0xc0, 0x01, 0xc0, 0x01, 0xc0, 0x01, 0xfe, 0x3f, 0xfe, 0x3f,
    0xfe, 0x3f, 0xfe, 0x3f, 0xfe, 0x3f, 0xc0, 0x01, 0xc0, 0x01, 0xc0, 0x01,
    0xf8, 0x0f, 0xf8, 0x0f, 0xf0, 0x07, 0xe0, 0x03, 0xc0, 0x01, 0x80, 0x00,
};

// None means not made yet or refused by makeCursor, so users of these test for None before setting
// a cursor.
static Cursor lrCursor = None, udCursor = None;
static bool cursorsMade = false;

static Cursor makeCursor(Widget w, const unsigned char *bits, const unsigned char *mask,
                         unsigned width, unsigned height, int hx, int hy)
{
    Display *dpy = XtDisplay(w);
    Window root = RootWindowOfScreen(XtScreen(w));
    unsigned bw = 0, bh = 0;
    // The server reports the closest cursor size it supports. If that is smaller than the image in
    // either direction, say 16 x 16 for the 24 x 16 arrow, no cursor is made rather than a cropped
    // one.
    if (!XQueryBestCursor(dpy, root, width, height, &bw, &bh) || bw < width || bh < height)
        return None;
    Pixmap src = XCreateBitmapFromData(dpy, root, (const char *)bits, width, height);
    Pixmap msk = XCreateBitmapFromData(dpy, root, (const char *)mask, width, height);
    XColor fg, bg;
    fg.pixel = BlackPixelOfScreen(XtScreen(w));
    bg.pixel = WhitePixelOfScreen(XtScreen(w));
    Colormap cmap = DefaultColormapOfScreen(XtScreen(w));
    // XCreatePixmapCursor takes its colours from the RGB fields, not from the pixel, so the black
    // and white pixels must be looked up first.
    XQueryColor(dpy, cmap, &fg);
    XQueryColor(dpy, cmap, &bg);
    Cursor c = XCreatePixmapCursor(dpy, src, msk, &fg, &bg, hx, hy);
    XFreePixmap(dpy, src);
    XFreePixmap(dpy, msk);
    return c;
}

static void makeCursors(Widget w)
{
    if (cursorsMade)
        return;
    // Set before the attempts, so a refused cursor is not tried again for later sashes.
    cursorsMade = true;
    lrCursor = makeCursor(w, lrBits, lrMask, 24, 16, 11, 7);
    udCursor = makeCursor(w, udBits, udMask, 16, 24, 7, 11);
}

// Reads Motif's private instance record, so the caller must already know that the widget is an
// XmPanedWindow. Any value other than XmHORIZONTAL counts as vertical, meaning panes stacked with
// bars running across.
static bool isVertical(Widget paned)
{
    return ((XmPanedWindowWidget)paned)->paned_window.orientation != XmHORIZONTAL;
}

static bool isSashOrSeparator(Widget w)
{
    return XmIsSash(w) || XmIsSeparator(w) || XmIsSeparatorGadget(w);
}

// Realizes a sash as a bar. The parent must be a paned window; XjtSashRealizeClassProc checks that
// before calling.
void _XjtSashRealizeClassProc(Widget sash, XtValueMask *mask, XSetWindowAttributes *attrs)
{
    Widget paned = XtParent(sash);
    makeCursors(sash);
    bool vertical = isVertical(paned);
    Dimension w = vertical ? paned->core.width : (Dimension)kBar;
    Dimension h = vertical ? (Dimension)kBar : paned->core.height;
    // X rejects windows of zero width or height, and the paned window may not have a size yet.
    if (w == 0)
        w = 1;
    if (h == 0)
        h = 1;
    // Has to come before XtCreateWindow, which takes the window's size from the core fields set
    // here.
    XtResizeWidget(sash, w, h, sash->core.border_width);
    GC flip = ((XmPanedWindowWidget)paned)->paned_window.flipgc;
    if (flip) {
        XGCValues v;
        // The line drawn while dragging uses this GC, so it gets the thickness of the bar: the
        // height when vertical, the width otherwise.
        v.line_width = vertical ? h : w;
        XChangeGC(XtDisplay(sash), flip, GCLineWidth, &v);
    }
    Cursor c = vertical ? udCursor : lrCursor;
    if (c != None) {
        attrs->cursor = c;
        *mask |= CWCursor;
    }
    XtCreateWindow(sash, InputOutput, CopyFromParent, *mask, attrs);
    if (c != None)
        XDefineCursor(XtDisplay(sash), XtWindow(sash), c);
}

void XjtSashRealizeClassProc(Widget sash, XtValueMask *mask, XSetWindowAttributes *attrs)
{
    Widget paned = XtParent(sash);
    Dimension indentAbs = 0, sw = 0, sh = 0, spacing = 0;
    Position indent = 0;
    Boolean sepOn = True;
    if (paned && XmIsPanedWindow(paned)) {
        XtVaGetValues(paned, XmNsashIndent, &indent, XmNsashWidth, &sw, XmNsashHeight, &sh,
                      XmNseparatorOn, &sepOn, XmNspacing, &spacing, NULL);
        (void)indentAbs;
        // Matches what XjtConfigureSash sets: on a vertical window and a 1920-pixel-wide screen,
        // sash width 1920, height 6, indent 0, no separator, spacing 6. The test is made only at
        // realization, so the configuring must happen before the sashes are realized.
        if (indent == 0 && sw != sh && !sepOn && spacing == kBar) {
            _XjtSashRealizeClassProc(sash, mask, attrs);
            return;
        }
    }
    XjtSashRealizeClassOriginalProc(sash, mask, attrs);
}

static void resizeSashes(Widget paned, XtPointer, XEvent *event, Boolean *)
{
    if (event->type != ConfigureNotify && event->type != MapNotify)
        return;
    CompositeWidget cw = (CompositeWidget)paned;
    // Read anew for each event, so the bars stay right after XjtTogglePanedWindowOrientation.
    bool vertical = isVertical(paned);
    for (Cardinal i = 0; i < cw->composite.num_children; i++) {
        Widget c = cw->composite.children[i];
        if (!XmIsSash(c))
            continue;
        Dimension w = vertical ? paned->core.width : (Dimension)kBar;
        Dimension h = vertical ? (Dimension)kBar : paned->core.height;
        if (w && h)
            XtResizeWidget(c, w, h, c->core.border_width);
        XFlush(XtDisplay(paned));
    }
}

static void setSashTraversal(Widget paned, Boolean traversal)
{
    CompositeWidget cw = (CompositeWidget)paned;
    for (Cardinal i = 0; i < cw->composite.num_children; i++)
        if (XmIsSash(cw->composite.children[i]))
            XtVaSetValues(cw->composite.children[i], XmNtraversalOn, traversal, NULL);
}

void XjtConfigureSash(Widget paned, Boolean traversal)
{
    if (!paned || !XmIsPanedWindow(paned))
        return;
    bool vertical = isVertical(paned);
    Screen *scr = XtScreen(paned);
    // The sash length is the full screen extent, so it is not shorter than a window that fits on
    // the screen; resizeSashes later trims it to the real size.
    XtVaSetValues(paned, XmNsashIndent, 0,
                  XmNsashWidth, (Dimension)(vertical ? WidthOfScreen(scr) : kBar),
                  XmNsashHeight, (Dimension)(vertical ? kBar : HeightOfScreen(scr)),
                  XmNseparatorOn, False, XmNspacing, kBar, NULL);
    // Removing first keeps a single registration when the same window is configured again.
    XtRemoveEventHandler(paned, StructureNotifyMask, False, resizeSashes, nullptr);
    XtAddEventHandler(paned, StructureNotifyMask, False, resizeSashes, nullptr);
    // The sashes exist once the panes are managed; a paned window that goes
    // first takes the call with it.
    XjtWidgetLater(paned, 0, [paned, traversal] { setSashTraversal(paned, traversal); });
}

// Counts the panes in child order, or returns -1 without touching *panes if the widget is no paned
// window. When panes is given it receives an array the caller frees with XtFree, or NULL if there
// are no panes.
int XjtGetPanedWindowPanes(Widget paned, WidgetList *panes, Boolean managedOnly)
{
    if (!paned || !XmIsPanedWindow(paned))
        return -1;
    CompositeWidget cw = (CompositeWidget)paned;
    int n = 0;
    WidgetList list = nullptr;
    for (Cardinal i = 0; i < cw->composite.num_children; i++) {
        Widget c = cw->composite.children[i];
        if (isSashOrSeparator(c) || (managedOnly && !XtIsManaged(c)))
            continue;
        if (panes) {
            // XtRealloc on a null pointer allocates, so the first pane needs no special case.
            list = (WidgetList)XtRealloc((char *)list, (n + 1) * sizeof(Widget));
            list[n] = c;
        }
        n++;
    }
    if (panes)
        *panes = list;
    return n;
}

int XjtGetPanedWindowPanesCount(Widget paned, Boolean managedOnly)
{
    return XjtGetPanedWindowPanes(paned, nullptr, managedOnly);
}

// Thickness of the thickest sash or separator, measured along the direction in which panes follow
// each other; a 2-pixel separator and a 6-pixel sash give 6. Without either it is 0.
static Dimension sashExtent(Widget paned)
{
    bool vertical = isVertical(paned);
    CompositeWidget cw = (CompositeWidget)paned;
    Dimension best = 0;
    for (Cardinal i = 0; i < cw->composite.num_children; i++) {
        Widget c = cw->composite.children[i];
        if (!isSashOrSeparator(c))
            continue;
        Dimension d = vertical ? c->core.height : c->core.width;
        if (d > best)
            best = d;
    }
    return best;
}

// 65535, the largest Dimension, reports that the parent is no paned window. Unmanaged panes count
// too, so 0 comes back only for a lone pane or when no divider has any thickness.
Dimension XjtGetPaneSashSize(Widget pane)
{
    Widget paned = pane ? XtParent(pane) : nullptr;
    if (!paned || !XmIsPanedWindow(paned))
        return 65535;
    if (XjtGetPanedWindowPanesCount(paned, False) == 1)
        return 0;
    return sashExtent(paned);
}

Dimension XjtGetPaneChildSize(Widget pane)
{
    Widget paned = pane ? XtParent(pane) : nullptr;
    if (!paned || !XmIsPanedWindow(paned))
        return 65535;
    XtWidgetGeometry pref;
    // With no proposed geometry this asks for the preferred size; Xt fills fields the widget
    // leaves open from its current size. A preferred height of 120 with 6-pixel bars yields 126.
    XtQueryGeometry(pane, nullptr, &pref);
    Dimension size = isVertical(paned) ? pref.height : pref.width;
    if (XjtGetPanedWindowPanesCount(paned, False) > 1)
        size += sashExtent(paned);
    return size;
}

void XjtTogglePanedWindowOrientation(Widget paned)
{
    if (!paned || !XmIsPanedWindow(paned) || XjtGetPanedWindowPanesCount(paned, False) < 2)
        return;
    // The old orientation of the paned window, which is also the new one for its separators, since
    // they lie across the direction of the panes.
    unsigned char orientation = isVertical(paned) ? XmVERTICAL : XmHORIZONTAL;
    bool vertical = orientation != XmHORIZONTAL;
    CompositeWidget cw = (CompositeWidget)paned;
    Cardinal num = cw->composite.num_children;
    WidgetList children = (WidgetList)XtMalloc((num ? num : 1) * sizeof(Widget));
    Cardinal nmanaged = 0;
    for (Cardinal i = 0; i < num; i++)
        if (XtIsManaged(cw->composite.children[i]))
            children[nmanaged++] = cw->composite.children[i];
    // Managed children are taken out while sizes and orientation change, and the saved list brings
    // back exactly those; children that were unmanaged stay so.
    XtUnmanageChildren(children, nmanaged);
    double W = paned->core.width, H = paned->core.height;
    makeCursors(paned);
    for (Cardinal i = 0; i < nmanaged; i++) {
        Widget c = children[i];
        if (!isSashOrSeparator(c)) {
            double w = c->core.width, h = c->core.height;
            int nw, nh;
            if (vertical) {
                // Keeps the pane's share of the window along the new direction. With W 600, H 400
                // and a pane 100 high, 400 / 100 is 4, so the pane becomes 600 / 4 = 150 wide and
                // 400 high.
                nw = h > 0 ? (int)(W / (H / h)) : 0;
                nh = (int)H;
            } else {
                nw = (int)W;
                nh = w > 0 ? (int)(H / (W / w)) : 0;
            }
            if (nw <= 0)
                nw = 1;
            if (nh <= 0)
                nh = 1;
            XtResizeWidget(c, (Dimension)nw, (Dimension)nh, c->core.border_width);
            continue;
        }
        if (!XmIsSash(c))
            XtVaSetValues(c, XmNorientation, orientation, NULL);
        // The thickness moves to the other axis and the length becomes the window's other side: a
        // 600 x 6 bar in a window 400 high turns into 6 x 400.
        Dimension nw = vertical ? c->core.height : (Dimension)W;
        Dimension nh = vertical ? (Dimension)H : c->core.width;
        XtResizeWidget(c, nw ? nw : 1, nh ? nh : 1, c->core.border_width);
        // An unrealized sash has no window to carry a cursor.
        if (XmIsSash(c) && XtIsRealized(c)) {
            Cursor cur = vertical ? lrCursor : udCursor;
            if (cur != None) {
                XSetWindowAttributes a;
                a.cursor = cur;
                XChangeWindowAttributes(XtDisplay(c), XtWindow(c), CWCursor, &a);
                XDefineCursor(XtDisplay(c), XtWindow(c), cur);
            }
        }
    }
    XtVaSetValues(paned, XmNorientation, vertical ? XmHORIZONTAL : XmVERTICAL, NULL);
    XtManageChildren(children, nmanaged);
    XtFree((char *)children);
    XSync(XtDisplay(paned), False);
}
