// XmPrjTree on screen: drawing in the three modes, scrolling with its own
// scroll bars, pointer and keyboard.
#include "prjtree_support.h"

#include <Xm/ScrollBar.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstring>
#include <string>

#define TP(w) (((XmPrjTreeWidget)(w))->prj_tree)

// Compares the window's present pixels byte for byte with REF. A failed grab or a different row
// stride counts as unequal, and REF stays with the caller.
static bool same(Display *dpy, Window win, int w, int h, XImage *ref) {
  XImage *img = XGetImage(dpy, win, 0, 0, w, h, AllPlanes, ZPixmap);
  bool eq = img && ref && img->bytes_per_line == ref->bytes_per_line &&
            !memcmp(img->data, ref->data, (size_t)img->bytes_per_line * h);
  if (img) XDestroyImage(img);
  return eq;
}

TEST_F(PrjTreeTest, DrawsTreeListAndTable) {
  // tree with icons, state icons and tree lines
  Arg a[1];
  XtSetArg(a[0], XmNcanSlam, True);
  Widget t = MakeTree(a, 1, true, 300, 220);
  XjtIcon *folder = TestIcon(t, "gold"), *file = TestIcon(t, "light sky blue");
  t_node *p = XmPrjTreeAddItem(t, nullptr, "project", folder, nullptr, XmSLAM_OPEN, nullptr, nullptr, nullptr);
  t_node *src = XmPrjTreeAddItem(t, p, "sources", folder, nullptr, XmSLAM_OPEN, nullptr, nullptr, nullptr);
  XmPrjTreeAddItem(t, src, "main.c", file, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
  XmPrjTreeAddItem(t, src, "util.c", file, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
  t_node *hdr = XmPrjTreeAddItem(t, p, "headers", folder, nullptr, XmSLAM_CLOSE, nullptr, nullptr, nullptr);
  XmPrjTreeAddItem(t, hdr, "util.h", file, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
  XmPrjTreeAddItem(t, p, "Makefile", file, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
  // Makes "sources" the current item, so that its row has the fill looked for below.
  XmPrjTreeSetItem(t, src, False);
  Pump(150);
  EXPECT_FALSE(TvtScreenshot(TreeDisplay(), XtWindow(shell), "prjtree_tree").empty());
  // the current row is filled with the select colour
  XmPrjTreePart &tp = TP(t);
  // The row index comes from the visible node, since items under a closed parent take no row. Here
  // "project" is row 0 and "sources" row 1, so y falls one and a half row heights below the first
  // row's top.
  int row = ((XmPrjTreeItemRec *)src->data)->visibleNode->position;
  int y = tp.treeMarginHeight + 2 + row * tp.rowHeight + tp.rowHeight / 2;
  XImage *img = XGetImage(TreeDisplay(), XtWindow(t), 0, 0, t->core.width, t->core.height, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  bool filled = false;
  // One matching pixel on the row's middle line is enough, because icon, text and tree lines may
  // cover the fill elsewhere.
  for (int x = 0; x < (int)t->core.width; x++) filled |= XGetPixel(img, x, y) == tp.inactiveBackground;
  EXPECT_TRUE(filled);
  XDestroyImage(img);
  // The first tree must go before the next MakeTree call puts another child into the same shell.
  XtDestroyWidget(t);

  // plain list
  Widget l = MakeTree(nullptr, 0, true, 300, 220);
  for (const char *s : {"alpha", "beta", "gamma", "delta"}) XmPrjTreeAddSimpleItem(l, s, nullptr);
  Pump(150);
  EXPECT_FALSE(TvtScreenshot(TreeDisplay(), XtWindow(shell), "prjtree_list").empty());
}

TEST_F(PrjTreeTest, DrawsATableWithGridAndCells) {
  // The icon is made from the shell because the table does not exist yet.
  XjtIcon *file = TestIcon(shell, "light sky blue");
  Arg ta[4];
  XtSetArg(ta[0], XmNvisualMode, XmTABLE_LIST);
  XtSetArg(ta[1], XmNtitleString, "Name|Size|Kind");
  XtSetArg(ta[2], XmNdelimeter, '|');
  XtSetArg(ta[3], XmNshowGrid, True);
  // Created unrealized, so that the cell type and the rows are in place before realizing works out
  // the column widths.
  Widget tb = MakeTree(ta, 4, false, 300, 220);
  ((XmPrjTreeColumnRec *)FindColumn(tb, 3))->cellType = XmCELL_DROP_DOWN_LIST;
  XmPrjTreeAddItem(tb, nullptr, "main.c|1204|source", file, nullptr, 0, nullptr, nullptr, nullptr);
  XmPrjTreeAddItem(tb, nullptr, "util.c|88| ", file, nullptr, 0, nullptr, nullptr, nullptr);
  XmPrjTreeAddItem(tb, nullptr, "README|5000|text", nullptr, nullptr, 0, nullptr, nullptr, nullptr);
  XtRealizeWidget(shell);  // column widths grow to the average cell width at realize
  Pump(150);
  EXPECT_GT(FindColumn(tb, 1)->width, 40);
  EXPECT_FALSE(TvtScreenshot(TreeDisplay(), XtWindow(shell), "prjtree_table").empty());
  // Names of average length show whole in the averaged first column (the
  // column leaves room for the icons of every row): README's row holds as
  // many columns of text pixels as the name drawn alone.
  XmPrjTreePart &tp = TP(tb);
  Display *dpy = TreeDisplay();
  Pixel fg = ((XmManagerWidget)tb)->manager.foreground;
  int shadow = ((XmManagerWidget)tb)->manager.shadow_thickness;
  XmPrjTreeColumnRec *c1 = FindColumn(tb, 1);
  // README is the third item, so its row starts two row heights below the top margin.
  int rh = tp.rowHeight, top = shadow + tp.treeMarginHeight + 2 * rh;
  int x0 = shadow + tp.treeMarginWidth + c1->x, x1 = x0 + c1->width - 1;  // grid line excluded
  // Counts the pixel columns in [xa, xb) that hold at least one foreground pixel in [ya, yb). The
  // count does not depend on where the text starts, so a name drawn after an icon gap can be
  // compared with one drawn at x = 0.
  auto darkColumns = [&](XImage *img, int xa, int xb, int ya, int yb) {
    int n = 0;
    for (int x = xa; x < xb; x++) {
      bool dark = false;
      for (int y = ya; y < yb && !dark; y++) dark = XGetPixel(img, x, y) == fg;
      n += dark;
    }
    return n;
  };
  XImage *row = XGetImage(dpy, XtWindow(tb), 0, 0, tb->core.width, tb->core.height, AllPlanes, ZPixmap);
  ASSERT_NE(row, nullptr);
  // The last pixel line of the row is left out too: a grid line in the foreground colour there
  // would make every column count as text.
  int shown = darkColumns(row, x0, x1, top, top + rh - 1);
  XDestroyImage(row);
  // The pixmap has the depth of the table, so that its pixel values can be compared with the same
  // foreground value.
  Pixmap pm = XCreatePixmap(dpy, XtWindow(tb), 200, rh, tb->core.depth);
  XGCValues v;
  v.foreground = tb->core.background_pixel;
  GC gc = XCreateGC(dpy, pm, GCForeground, &v);
  // A new pixmap has undefined contents; without this fill, stray pixels could count as text.
  XFillRectangle(dpy, pm, gc, 0, 0, 200, rh);
  XSetForeground(dpy, gc, fg);
  XmString name = XmStringCreateLocalized((char *)"README");
  XmStringDraw(dpy, pm, tp.fontList, name, gc, 0, 0, 200, XmALIGNMENT_BEGINNING,
               XmSTRING_DIRECTION_L_TO_R, nullptr);
  XmStringFree(name);
  XImage *ref = XGetImage(dpy, pm, 0, 0, 200, rh, AllPlanes, ZPixmap);
  ASSERT_NE(ref, nullptr);
  int whole = darkColumns(ref, 0, 200, 0, rh);
  XDestroyImage(ref);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, pm);
  // Guards the comparison below, which would also hold if neither image had any text.
  EXPECT_GT(whole, 10);
  EXPECT_EQ(shown, whole);
}

TEST_F(PrjTreeTest, ScrollBarsFollowTheContent) {
  Arg a[1];
  XtSetArg(a[0], XmNcanSlam, True);
  Widget t = MakeScrolledTree(a, 1, 260, 200);
  Widget sw = XtParent(t);
  EXPECT_STREQ(XtName(sw), "filesSW");
  XmPrjTreePart &p = TP(t);
  ASSERT_NE(p.vScrollBar, nullptr);
  ASSERT_NE(p.hScrollBar, nullptr);
  EXPECT_STREQ(XtName(p.vScrollBar), "treeVertScrollBar");
  XmPrjTreeAddItem(t, nullptr, "only", nullptr, nullptr, XmSLAM_OPEN, nullptr, nullptr, nullptr);
  Pump(100);
  EXPECT_FALSE(XtIsManaged(p.vScrollBar));
  EXPECT_FALSE(XtIsManaged(p.hScrollBar));
  // 10,000 items outgrow the window
  XmPrjTreeSetEditable(t, False);
  char buf[32];
  // Adds 9,999 items to the one already there. Each goes under the last node until that node is
  // deeper than level 3, then a new top-level item starts, as it also does at every tenth item.
  // All are open, so each of the 10,000 takes a visible row.
  for (int i = 1; i < 10000; i++) {
    snprintf(buf, sizeof buf, "item %05d", i);
    t_node *parent = i % 10 ? XmPrjTreeGetLastNode(t) : nullptr;
    if (parent && parent->level > 3) parent = nullptr;
    XmPrjTreeAddItem(t, parent, buf, nullptr, nullptr, XmSLAM_OPEN, nullptr, nullptr, nullptr);
  }
  XmPrjTreeSetEditable(t, True);
  Pump(150);
  EXPECT_EQ(p.visibleItems->count, 10000);
  EXPECT_TRUE(XtIsManaged(p.vScrollBar));
  EXPECT_FALSE(XtIsManaged(p.hScrollBar));
  int max = 0, slider = 0;
  XtVaGetValues(p.vScrollBar, XmNmaximum, &max, XmNsliderSize, &slider, NULL);
  // The bar counts in rows, not pixels: its maximum is the number of visible items and its slider
  // the rows that fit the window.
  EXPECT_EQ(max, 10000);
  EXPECT_EQ(slider, p.numVisibleRows);
  int visibleLines = 0;
  XtVaGetValues(t, XmNvisibleLines, &visibleLines, NULL);
  EXPECT_EQ(visibleLines, p.numVisibleRows);
  EXPECT_GT(visibleLines, 3);
  // the tree fills the scrolled window less the bar
  EXPECT_EQ((int)t->core.width + (int)p.vScrollBar->core.width, (int)sw->core.width);
  // page down through the scroll bar
  XmPrjTreeScroll(t, 2);
  Pump(50);
  // The top row was 0, so one page down puts it exactly one screenful further.
  EXPECT_EQ(p.topRow, p.numVisibleRows);
  // a wide label makes the horizontal bar appear, deleting it makes it go
  t_node *wide = XmPrjTreeAddItem(t, nullptr,
      "a very very very very very very very long label that does not fit", nullptr, nullptr,
      XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
  Pump(100);
  EXPECT_TRUE(XtIsManaged(p.hScrollBar));
  XmPrjTreeScroll(t, 8);
  Pump(50);
  EXPECT_GT(p.xOrigin, 0);
  XmPrjTreeSetOrigins(t, 0, -1);
  Pump(50);
  EXPECT_FALSE(TvtScreenshot(TreeDisplay(), XtWindow(shell), "prjtree_scrolled").empty());
  XmPrjTreeDeleteItem(t, wide);
  Pump(100);
  EXPECT_FALSE(XtIsManaged(p.hScrollBar));
  EXPECT_EQ(p.xOrigin, 0);
  // an item below the screen scrolled into view ends on the last row
  t_node *target = XmPrjTreeFindItemByNodeNumber(t, 5000);
  XmPrjTreeSetItem(t, target, False);
  Pump(50);
  int row = ((XmPrjTreeItemRec *)target->data)->visibleNode->position;
  // The tree scrolls no further than needed. With 10 rows on screen, a target at row 50 gives a
  // top row of 41, which leaves the target on the tenth line.
  EXPECT_EQ(p.topRow, row - p.numVisibleRows + 1);
  int value = 0;
  XtVaGetValues(p.vScrollBar, XmNvalue, &value, NULL);
  EXPECT_EQ(value, p.topRow);
  // all rows fit again: the vertical bar goes and the top row is 0
  XmPrjTreeDeleteChildren(t, nullptr);
  XmPrjTreeAddItem(t, nullptr, "alone", nullptr, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
  Pump(100);
  EXPECT_FALSE(XtIsManaged(p.vScrollBar));
  EXPECT_EQ(p.topRow, 0);
}

TEST_F(PrjTreeTest, ScrollingByCopyDrawsWhatAFullRedrawDraws) {
  Widget t = MakeScrolledTree(nullptr, 0, 260, 200);
  XmPrjTreeSetEditable(t, False);
  char buf[32];
  for (int i = 0; i < 200; i++) {
    snprintf(buf, sizeof buf, "row %d", i);
    XmPrjTreeAddSimpleItem(t, buf, nullptr);
  }
  XmPrjTreeSetEditable(t, True);
  Pump(150);
  XmPrjTreePart &p = TP(t);
  Display *dpy = TreeDisplay();
  // The steps are small, so most rows stay on screen and can be copied, and they go both ways. The
  // top row runs 0, 3, 1, 2, 1, which is why the test ends on 1.
  for (int step : {3, -2, 1, -1}) {
    // The final True makes the bar call its callbacks, through which the tree learns of the new
    // value; without it only the slider would move.
    XmScrollBarSetValues(p.vScrollBar, p.topRow + step, p.numVisibleRows, 1, p.numVisibleRows, True);
    Pump(40);
    XImage *copied = XGetImage(dpy, XtWindow(t), 0, 0, t->core.width, t->core.height, AllPlanes, ZPixmap);
    // Zero width and height reach to the window's far edges, and True asks for Expose events. The
    // grab above has to come first, while the window still shows the result of the scroll.
    XClearArea(dpy, XtWindow(t), 0, 0, 0, 0, True);  // full redraw through exposure
    Pump(60);
    EXPECT_TRUE(same(dpy, XtWindow(t), t->core.width, t->core.height, copied)) << "step " << step;
    XDestroyImage(copied);
  }
  EXPECT_EQ(p.topRow, 1);
}

// In tree mode the horizontal bar exists and is merely unmanaged while not needed; a table has
// none at all, and its columns scroll by the arrows in the title bar.
TEST_F(PrjTreeTest, TableHasNoHorizontalScrollBar) {
  Arg a[3];
  XtSetArg(a[0], XmNvisualMode, XmTABLE_LIST);
  XtSetArg(a[1], XmNtitleString, "A B");
  XtSetArg(a[2], XmNnumColumns, 2);
  Widget t = MakeScrolledTree(a, 3);
  EXPECT_NE(TP(t).vScrollBar, nullptr);
  EXPECT_EQ(TP(t).hScrollBar, nullptr);
}

// Stop condition for TvtPumpUntil: true once the log holds a call. A log used before must be
// cleared first, or the wait ends at once on an old entry.
static bool haveCalls(void *log) { return !((CallLog *)log)->calls.empty(); }

TEST_F(PrjTreeTest, ClicksAndKeysMoveTheCurrentItem) {
  Arg a[1];
  XtSetArg(a[0], XmNcanSlam, True);
  Widget t = MakeTree(a, 1, true, 300, 220);
  t_node *first = XmPrjTreeAddItem(t, nullptr, "first", nullptr, nullptr, XmSLAM_CLOSE, nullptr, nullptr, nullptr);
  XmPrjTreeAddItem(t, first, "child", nullptr, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
  XmPrjTreeAddItem(t, nullptr, "second", nullptr, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
  t_node *third = XmPrjTreeAddItem(t, nullptr, "third", nullptr, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
  Pump(100);
  CallLog act, sel;
  XtAddCallback(t, XmNactivateCallback, CallLog::record, &act);
  XtAddCallback(t, XmNselectionChanged, CallLog::record, &sel);
  XmPrjTreePart &p = TP(t);
  // While "first" is closed its child takes no row, so "third" is row 2. The y is the middle of
  // that row.
  int rowY = [&](int row) { return p.treeMarginHeight + 2 + row * p.rowHeight + p.rowHeight / 2; }(2);
  TvtClick(TreeDisplay(), XtWindow(t), 80, rowY);
  TvtPumpUntil(TreeApp(), 1000, haveCalls, &act);
  ASSERT_EQ(act.calls.size(), 1u);
  EXPECT_EQ(act.calls[0].reason, 10);
  EXPECT_EQ(act.calls[0].item, third);
  EXPECT_EQ(p.currentItem, third);
  ASSERT_FALSE(sel.calls.empty());
  EXPECT_EQ(sel.calls.back().reason, 10);
  // a click on the state icon opens the item
  int y0 = p.treeMarginHeight + 2 + p.rowHeight / 2;
  // Adds up what lies left of the state icon, then half the icon's width, to hit its centre.
  int sx = p.treeMarginWidth + 2 + p.highlightThickness + p.hPad + p.stateIconWidth / 2;
  TvtClick(TreeDisplay(), XtWindow(t), sx, y0);
  Pump(150);
  EXPECT_EQ(XmPrjTreeGetState(t, first), XmSLAM_OPEN);
  // Opening "first" shows its child: first, child, second and third.
  EXPECT_EQ(p.visibleItems->count, 4);
  // the click on the state icon made that item current; Down moves to the row below
  EXPECT_EQ(p.currentItem, first);
  // Drops the records of the clicks, so that the wait below ends on the key's own selection
  // change.
  sel.calls.clear();
  // Key events go to the window with the input focus, which the test sets itself instead of
  // relying on a window manager.
  XSetInputFocus(TreeDisplay(), XtWindow(t), RevertToParent, CurrentTime);
  Pump(50);
  TvtKey(TreeDisplay(), "Down");
  TvtPumpUntil(TreeApp(), 1000, haveCalls, &sel);
  ASSERT_FALSE(sel.calls.empty());
  EXPECT_EQ(sel.calls.back().reason, 23);
  // The row below "first" is now its child; with the item still closed it would have been
  // "second".
  EXPECT_STREQ(XmPrjTreeGetNameItem(t, p.currentItem), "child");
}

// In multiple selection a plain click replaces the selection, Control adds
// to it and Shift extends it from the current item.
TEST_F(PrjTreeTest, PlainClickReplacesAMultipleSelection) {
  Arg a[1];
  XtSetArg(a[0], XmNselectionPolicy, 1);
  Widget t = MakeTree(a, 1, true, 300, 220);
  const char *labels[] = {"a", "b", "c", "d", "e"};
  for (const char *l : labels)
    XmPrjTreeAddItem(t, nullptr, l, nullptr, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
  Pump(100);
  XmPrjTreePart &p = TP(t);
  // Clicks the middle of the given row while the keys in MODS are held, then lets the tree handle
  // the events before the selection is read.
  auto click = [&](int row, const char *mods) {
    TvtClick(TreeDisplay(), XtWindow(t), 80, p.treeMarginHeight + 2 + row * p.rowHeight + p.rowHeight / 2, 1, mods);
    Pump(120);
  };
  // Joins the selected labels and the selected count, such as "ac/2", so that one comparison
  // checks both the list and the counter.
  auto selected = [&] {
    std::string s;
    char **list = nullptr;
    int n = XmPrjTreeGetSelectedLabelList(t, &list);
    for (int i = 0; i < n; i++) s += list[i];
    // XtFree accepts null, so an empty selection that leaves the list unset needs no branch.
    XtFree((char *)list);
    return s + "/" + std::to_string(XmPrjTreeGetSelectedItemCount(t));
  };
  // Each step starts from the selection the one before left, so the order matters. After a plain
  // click on row 1, Shift on row 3 takes rows 1 to 3, "bcd". Control on row 1 after "e" gives
  // "be": labels come in row order, not in the order of the clicks.
  struct Step { int row; const char *mods; const char *want; } steps[] = {
      {0, "", "a/1"},          {2, "Control_L", "ac/2"}, {4, "", "e/1"},
      {0, "", "a/1"},          {2, "Control_L", "ac/2"}, {3, "Control_L", "acd/3"},
      {1, "", "b/1"},          {3, "Shift_L", "bcd/3"},  {4, "", "e/1"},
      {1, "Control_L", "be/2"}, {4, "", "e/1"},
  };
  for (const Step &s : steps) {
    click(s.row, s.mods);
    EXPECT_EQ(selected(), s.want) << "after a click on row " << s.row << " with '" << s.mods << "'";
  }
}
