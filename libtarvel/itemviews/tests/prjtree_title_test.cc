// XmPrjTree title bar driven with the pointer: sorting by a header click,
// resizing a column by its edge, scrolling by column and moving a column by
// dragging its header.
#include "prjtree_support.h"

#include <X11/extensions/XTest.h>
#include <string>
#include <vector>

#define TP(w) (((XmPrjTreeWidget)(w))->prj_tree)

// Freed memory is overwritten, so that a widget used after it was freed
// (also inside the uninstrumented X libraries) shows at once.
extern "C" const char *__asan_default_options() { return "max_free_fill_size=4096:free_fill_byte=165"; }

static void press(Display *dpy, Window win, int x, int y, unsigned button = 1) {
  TvtMotion(dpy, win, x, y);
  XTestFakeButtonEvent(dpy, button, True, CurrentTime);
  XFlush(dpy);
}
static void release(Display *dpy, unsigned button = 1) {
  XTestFakeButtonEvent(dpy, button, False, CurrentTime);
  XFlush(dpy);
}

static std::vector<std::string> firstCells(Widget t) {
  std::vector<std::string> out;
  for (t_node *n = XmPrjTreeGetFirstNode(t); n; n = XmPrjTreeGetNextNode(t, n)) {
    const char *s = XmPrjTreeGetColumnLabel(t, n, 1);
    out.push_back(s ? s : "");
  }
  return out;
}

class PrjTreeTitleTest : public PrjTreeTest {
 protected:
  Widget t = nullptr, title = nullptr;
  void MakeTable(int width = 420, Boolean sort = True) {
    Arg a[5];
    XtSetArg(a[0], XmNvisualMode, XmTABLE_LIST);
    XtSetArg(a[1], XmNtitleString, "Name|Size|Date|Kind");
    XtSetArg(a[2], XmNdelimeter, '|');
    XtSetArg(a[3], XmNnumColumns, 4);
    XtSetArg(a[4], XmNuseSort, sort);
    t = MakeScrolledTree(a, 5, width, 200);
    for (const char *s : {"main.c|1204|Mon|source", "util.c|88|Tue|source", "README|5000|Wed|text",
                          "Makefile|310|Thu|make"})
      XmPrjTreeAddItem(t, nullptr, s, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
    XmPrjTreeSetAllColumnsSortable(t, True);
    Pump(150);
    title = TP(t).titleWidget;
  }
  int HeaderX(int column) {  // middle of a column's header in the title
    XmPrjTreeColumnRec *c = FindColumn(t, column);
    return ((XmManagerWidget)t)->manager.shadow_thickness + TP(t).treeMarginWidth + c->x + c->width / 2;
  }
  int EdgeX(int column) {
    XmPrjTreeColumnRec *c = FindColumn(t, column);
    return ((XmManagerWidget)t)->manager.shadow_thickness + TP(t).treeMarginWidth + c->x;
  }
};

TEST_F(PrjTreeTitleTest, TitleBarSitsAboveTheRows) {
  MakeTable();
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(XtName(title), "tableTitle");
  EXPECT_EQ(XtParent(title), XtParent(t));
  EXPECT_EQ(title->core.y + (int)title->core.height, t->core.y);
  EXPECT_EQ(TP(t).titleHeight, title->core.height);
  EXPECT_FALSE(TvtScreenshot(TreeDisplay(), XtWindow(shell), "prjtree_title").empty());
}

TEST_F(PrjTreeTitleTest, HeaderClicksSortBothWays) {
  MakeTable();
  Display *dpy = TreeDisplay();
  TvtClick(dpy, XtWindow(title), HeaderX(1), title->core.height / 2);
  Pump(150);
  EXPECT_EQ(firstCells(t), (std::vector<std::string>{"Makefile", "README", "main.c", "util.c"}));
  EXPECT_EQ(TP(t).sortDirection, XmSORT_ASCENDING);
  Pump(600);  // no double click
  TvtClick(dpy, XtWindow(title), HeaderX(1), title->core.height / 2);
  Pump(150);
  EXPECT_EQ(TP(t).sortDirection, XmSORT_DISCENDING);
  EXPECT_EQ(firstCells(t), (std::vector<std::string>{"util.c", "main.c", "README", "Makefile"}));
  // another header sorts by its column, ascending
  Pump(600);
  TvtClick(dpy, XtWindow(title), HeaderX(4), title->core.height / 2);
  Pump(150);
  EXPECT_EQ(TP(t).sortColumn, 4);
  EXPECT_EQ(TP(t).sortDirection, XmSORT_ASCENDING);
  EXPECT_EQ(firstCells(t).front(), "Makefile");  // make < source < text
  int dir = -1;
  EXPECT_EQ(XmPrjTreeGetSortColumn(t, &dir), 4);
  EXPECT_EQ(dir, XmSORT_ASCENDING);
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(shell), "prjtree_title_sorted").empty());
}

TEST_F(PrjTreeTitleTest, DraggingAnEdgeResizesTheColumnLeftOfIt) {
  MakeTable(600, False);
  Display *dpy = TreeDisplay();
  XmPrjTreeColumnRec *name = FindColumn(t, 1);
  int before = name->width, edge = EdgeX(2), y = title->core.height / 2;
  press(dpy, XtWindow(title), edge, y);
  Pump(60);
  for (int dx = 10; dx <= 40; dx += 10) {
    TvtMotion(dpy, XtWindow(title), edge + dx, y);
    Pump(30);
  }
  release(dpy);
  Pump(150);
  EXPECT_EQ(name->width, before + 40);
  EXPECT_EQ(FindColumn(t, 2)->x, name->width);
  // never narrower than twice the padding
  edge = EdgeX(2);
  press(dpy, XtWindow(title), edge, y);
  Pump(60);
  TvtMotion(dpy, XtWindow(title), 1, y);
  Pump(60);
  release(dpy);
  Pump(150);
  EXPECT_EQ(name->width, 2 * TP(t).hPad);
}

TEST_F(PrjTreeTitleTest, ArrowsScrollTheTableByColumns) {
  MakeTable(300, False);
  for (int c = 1; c <= 4; c++) XmPrjTreeSetTitleItemWidth(t, c, 120);
  Pump(100);
  Display *dpy = TreeDisplay();
  XmPrjTreeTitleBar *bar = (XmPrjTreeTitleBar *)TP(t).columns->user_data;
  EXPECT_TRUE(bar->rightActive);
  EXPECT_FALSE(bar->leftActive);
  int ay = bar->arrowY + bar->arrowBox / 2;
  TvtClick(dpy, XtWindow(title), bar->rightArrowX + bar->arrowBox / 2, ay);
  Pump(150);
  EXPECT_EQ(((XmPrjTreeColumnRec *)bar->firstShown->data)->number, 2);
  EXPECT_TRUE(bar->leftActive);
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(shell), "prjtree_title_scrolled").empty());
  // the layout string counts positions from the first shown column
  char *layout = XmPrjTreeGetColumnsLayoutString(t);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(std::string(layout).substr(0, 7), "Name:-1");
  XtFree(layout);
  Pump(600);
  TvtClick(dpy, XtWindow(title), bar->leftArrowX + bar->arrowBox / 2, ay);
  Pump(150);
  EXPECT_EQ(bar->firstShown, TP(t).columns->head);
}

// Drags with button 2 from (fx, fy) in window FROM to (tx, ty) in window TO.
// The drag runs its own event loop until the drop, so the whole gesture is
// queued at once, the server spacing the events out.
static void dragHeader(Display *dpy, Window from, int fx, int fy, Window to, int tx, int ty) {
  int ax, ay, bx, by;
  Window child;
  XTranslateCoordinates(dpy, from, DefaultRootWindow(dpy), fx, fy, &ax, &ay, &child);
  XTranslateCoordinates(dpy, to, DefaultRootWindow(dpy), tx, ty, &bx, &by, &child);
  int screen = DefaultScreen(dpy);
  XTestFakeMotionEvent(dpy, screen, ax, ay, CurrentTime);
  XTestFakeButtonEvent(dpy, 2, True, 50);
  for (int k = 1; k <= 10; k++)
    XTestFakeMotionEvent(dpy, screen, ax + (bx - ax) * k / 10, ay + (by - ay) * k / 10, 30);
  XTestFakeMotionEvent(dpy, screen, bx + 1, by, 100);
  XTestFakeMotionEvent(dpy, screen, bx, by, 100);
  XTestFakeButtonEvent(dpy, 2, False, 150);
  XFlush(dpy);
}

static bool moved(void *w) { return TP((Widget)w).columnsMoved; }

TEST_F(PrjTreeTitleTest, DraggingAHeaderOntoAnotherMovesTheColumn) {
  MakeTable(600, False);
  Display *dpy = TreeDisplay();
  int y = title->core.height / 2;
  dragHeader(dpy, XtWindow(title), HeaderX(1), y, XtWindow(title), HeaderX(3), y);
  TvtPumpUntil(TreeApp(), 4000, moved, t);
  Pump(100);
  std::vector<int> order;
  for (l_node *n = TP(t).columns->head; n; n = n->next) order.push_back(((XmPrjTreeColumnRec *)n->data)->number);
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3, 4}));
  EXPECT_TRUE(TP(t).columnsMoved);
}

TEST_F(PrjTreeTitleTest, HeadersOfAnotherTreeAreNotTaken) {
  MakeTable(600, False);
  Widget other = XtVaAppCreateShell("other", "Tarvel", topLevelShellWidgetClass, TreeDisplay(), XmNx, 0,
                                    XmNy, 400, XmNwidth, 600, XmNheight, 150, NULL);
  Arg a[4];
  XtSetArg(a[0], XmNvisualMode, XmTABLE_LIST);
  XtSetArg(a[1], XmNtitleString, "Name|Size|Date|Kind");
  XtSetArg(a[2], XmNdelimeter, '|');
  XtSetArg(a[3], XmNnumColumns, 4);
  Widget t2 = XmCreateScrolledTreeList(other, (String) "other", a, 4);
  XtManageChild(t2);
  XtRealizeWidget(other);
  Pump(200);
  Widget title2 = TP(t2).titleWidget;
  int y = title->core.height / 2;
  dragHeader(TreeDisplay(), XtWindow(title2), HeaderX(1), y, XtWindow(title), HeaderX(3), y);
  TvtPumpUntil(TreeApp(), 2500, moved, t);
  EXPECT_FALSE(TP(t).columnsMoved);
  EXPECT_FALSE(TP(t2).columnsMoved);
  EXPECT_EQ(((XmPrjTreeColumnRec *)TP(t).columns->head->data)->number, 1);
  XtDestroyWidget(other);
}

TEST_F(PrjTreeTitleTest, HeaderButtonCallsItsProcedure) {
  MakeTable(600, True);
  XjtIcon *icon = TestIcon(t, "orange");
  struct Got { int calls = 0, column = 0, reason = 0; Widget tree = nullptr; } got;
  auto proc = [](Widget tree, XtPointer data, XmPrjTreeCallbackStruct *cbs) {
    Got *g = (Got *)data;
    g->calls++;
    g->column = cbs->column;
    g->reason = cbs->reason;
    g->tree = tree;
  };
  ASSERT_EQ(XmPrjTreeSetTitleItemButton(t, 2, icon, proc, &got), 1);
  EXPECT_EQ(XmPrjTreeGetTitleItemButtonIcon(t, 2), icon);
  Pump(150);
  XmPrjTreeColumnRec *c = FindColumn(t, 2);
  int bx = EdgeX(2) + 2 + icon->attributes.width / 2, by = title->core.height / 2;
  TvtMotion(TreeDisplay(), XtWindow(title), bx, by);
  Pump(80);
  EXPECT_FALSE(TvtScreenshot(TreeDisplay(), XtWindow(shell), "prjtree_title_button").empty());
  TvtClick(TreeDisplay(), XtWindow(title), bx, by);
  Pump(150);
  EXPECT_EQ(got.calls, 1);
  EXPECT_EQ(got.reason, XmCR_PRJ_HEADER_BUTTON);
  EXPECT_EQ(got.column, 2);
  EXPECT_EQ(got.tree, t);
  // the click on the button does not sort
  EXPECT_FALSE(TP(t).sortShown);
  // a click on the header beside the button sorts by that column
  Pump(600);
  TvtClick(TreeDisplay(), XtWindow(title), EdgeX(2) + c->width - 6, by);
  Pump(150);
  EXPECT_EQ(TP(t).sortColumn, 2);
  EXPECT_EQ(got.calls, 1);
}

// The title bar is a sibling of the tree in the scrolled window, so it may
// be destroyed first (its own destroy, or the window's children in order):
// the tree's own end then touches nothing of it.
TEST_F(PrjTreeTitleTest, TitleDestroyedBeforeTheTree) {
  MakeTable();
  ASSERT_NE(title, nullptr);
  XtDestroyWidget(title);
  Pump(50);
  EXPECT_EQ(TP(t).titleWidget, nullptr);
  XmPrjTreeAddItem(t, nullptr, "late.c|1|Fri|source", nullptr, nullptr, 0, nullptr, nullptr, nullptr);
  XtVaSetValues(shell, XmNwidth, 380, NULL);
  Pump(100);
  XtDestroyWidget(shell);
  shell = nullptr;
  Pump(50);
}
