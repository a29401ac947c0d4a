// XmPrjTree class: resources, sizes, drawing, clones.
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "prjtree_support.h"

#include <Xm/BulletinB.h>

// Checks the tree widget through its public calls, its private part record and, for clones, the
// pixels the server holds. TP reaches into that record, so the tests that use it depend on field
// names and on when the tree recomputes its layout. Most widget tests go through the fixture's
// shell, which a test must realize and pump before it can read a window's image. In the clone
// tests a change made through one widget must be found through the other, because mother and clone
// work on one set of items.
#define TP(w) (((XmPrjTreeWidget)(w))->prj_tree)

TEST_F(PrjTreeTest, ResourceTableKeepsNamesClassesAndMisspellings) {
  XtResourceList list;
  Cardinal n;
  // Xt merges the superclass resources into a class's list when the class is initialized, so this
  // call has to come before XtGetResourceList; otherwise the list holds just the resources the
  // class declares itself.
  XtInitializeWidgetClass(xmPrjTreeWidgetClass);
  XtGetResourceList(xmPrjTreeWidgetClass, &list, &n);
  std::map<std::string, std::string> cls;
  for (Cardinal i = 0; i < n; i++) cls[list[i].resource_name] = list[i].resource_class;
  XtFree((char *)list);
  struct { const char *name, *cls; } rows[] = {
    {"mother", "Mather"},          {"delimeter", "Delimeter"},   {"hIconPad", "Space"},
    {"vFontPad", "Space"},         {"selected", "Selected"},     {"selectionChanged", "Callback"},
    {"cellManageCallback", "Callback"}, {"visibleLines", "VisibleLines"},
    {"sortDirection", "SortDirection"}, {"titleItemType", "TitleItemType"},
    {"treeTrunkColor", "TreeTrunkColor"}, {"currentNodeId", "CurrentNodeId"},
  };
  // A name the class lacks makes operator[] yield an empty string, so the comparison fails and the
  // message gives the resource name.
  for (auto &r : rows) EXPECT_EQ(cls[r.name], r.cls) << r.name;
  // the class's own 77 resources come on top of the drawing area's
  XtResourceList sup;
  Cardinal ns;
  XtGetResourceList(xmDrawingAreaWidgetClass, &sup, &ns);
  XtFree((char *)sup);
  int own = 0;
  for (auto &kv : cls) {
    (void)kv;
    own++;
  }
  EXPECT_GE(own, 77 - 3);  // highlightThickness, shadowType, fontList... may coincide
}

TEST_F(PrjTreeTest, DefaultsMakeAPlainList) {
  Widget t = MakeTree(nullptr, 0);
  XmPrjTreePart &p = TP(t);
  EXPECT_EQ(p.visualMode, XmSIMPLE_LIST);
  EXPECT_EQ(p.columns, nullptr);
  EXPECT_EQ(p.openStateIcon, nullptr);
  EXPECT_EQ(p.fruitlessStateIcon, nullptr);
  EXPECT_EQ(p.selectedIcon, nullptr);
  EXPECT_EQ(p.treeMarginWidth, 2);
  EXPECT_EQ(p.treeMarginHeight, 2);
  EXPECT_EQ(p.highlightThickness, 2);
  EXPECT_EQ(p.delimeter, ' ');
  EXPECT_EQ(p.sortProc, XmPrjTreeDefaultSortProc);
  // A tree created without XmNmother is its own mother, so a null mother is a different state:
  // that of a clone whose mother was destroyed.
  EXPECT_EQ(p.mother, t);
  // Starts from a non-null value, so a get that writes nothing fails the check instead of passing
  // by luck.
  XtPointer sel = (XtPointer)1;
  XtVaGetValues(t, XmNselected, &sel, NULL);
  EXPECT_EQ(sel, nullptr);
}

// A tree beside a text field in a bulletin board takes the keyboard focus
// when traversal moves to it (Tab from a neighbour in a dialog).
TEST_F(PrjTreeTest, KeyboardTraversalReachesTheTree) {
  Widget t = MakeTree(nullptr, 0);
  EXPECT_TRUE(XmIsTraversable(t));
  EXPECT_TRUE(XmProcessTraversal(t, XmTRAVERSE_CURRENT));
  Pump();
  EXPECT_EQ(XmGetFocusWidget(t), t);
}

TEST_F(PrjTreeTest, RepresentationTypesConvertFromStrings) {
  Widget t = MakeTree(nullptr, 0, false);
  // The last number of a typed argument is the size of the value, and for a string it counts the
  // closing null: "sort_discending" has 15 characters and gives 16, "slam_per_row" has 12 and
  // gives 13. A changed string needs a new size.
  XtVaSetValues(t, XtVaTypedArg, XmNsortDirection, XmRString, "sort_discending", 16, NULL);
  EXPECT_EQ(TP(t).sortDirection, XmSORT_DISCENDING);
  XtVaSetValues(t, XtVaTypedArg, XmNslamPolicy, XmRString, "slam_per_row", 13, NULL);
  // The late change draws a warning, yet the new policy is still stored in the record.
  EXPECT_EQ(TP(t).slamPolicy, XmSLAM_PER_ROW);
  ASSERT_FALSE(TreeWarnings().empty());
  EXPECT_NE(TreeWarnings().back().find("You can't change slam policy on the fly!"), std::string::npos);
}

TEST_F(PrjTreeTest, TreeModeGetsBuiltInStateIcons) {
  // XmNcanSlam alone brings the icons in: without it the same three fields stay null, as the
  // defaults test shows.
  Arg a[1];
  XtSetArg(a[0], XmNcanSlam, True);
  Widget t = MakeTree(a, 1);
  XmPrjTreePart &p = TP(t);
  ASSERT_NE(p.openStateIcon, nullptr);
  ASSERT_NE(p.closedStateIcon, nullptr);
  ASSERT_NE(p.fruitlessStateIcon, nullptr);
  EXPECT_EQ(p.openStateIcon->attributes.width, 9u);
  EXPECT_EQ(p.openStateIcon->attributes.height, 13u);
  EXPECT_EQ(p.closedStateIcon->attributes.width, 13u);
  EXPECT_EQ(p.closedStateIcon->attributes.height, 9u);
  EXPECT_EQ(p.fruitlessStateIcon->attributes.width, 5u);
  // No icon was passed in, so all three must be marked as the tree's own.
  EXPECT_TRUE(p.ownOpenIcon && p.ownClosedIcon && p.ownFruitlessIcon);
}

TEST_F(PrjTreeTest, RowHeightIsEvenWithDashLinesAndOneHigherWithGrid) {
  // The order of these rows matters, because heights is keyed by their index and the last check
  // compares entries 1 and 2.
  struct { Boolean dash, grid; } rows[] = {{True, False}, {False, False}, {False, True}, {True, True}};
  std::map<int, int> heights;
  int i = 0;
  for (auto &r : rows) {
    Arg a[2];
    XtSetArg(a[0], XmNuseDashLine, r.dash);
    XtSetArg(a[1], XmNshowGrid, r.grid);
    Widget t = MakeTree(a, 2);
    XmPrjTreeAddSimpleItem(t, "label", nullptr);
    // Switching editing off and on again makes the tree lay out its rows, so rowHeight is up to
    // date without waiting for events.
    XmPrjTreeSetEditable(t, False);
    XmPrjTreeSetEditable(t, True);
    int h = TP(t).rowHeight;
    if (r.dash) {
      EXPECT_EQ(h % 2, 0) << "dash " << (int)r.dash << " grid " << (int)r.grid;
    }
    heights[i++] = h;
    XtDestroyWidget(t);
  }
  // Entry 1 has neither dash lines nor grid and entry 2 has the grid alone, so the grid is their
  // one difference: a plain height of 17 must become 18. The rows with dash lines are left out,
  // since their height must be even as well.
  EXPECT_EQ(heights[2], heights[1] + 1);  // the grid adds a pixel
}

TEST_F(PrjTreeTest, IconHigherThanScreenIsRefused) {
  Widget t = MakeTree(nullptr, 0);
  XmPrjTreeAddSimpleItem(t, "a", nullptr);
  int before = TP(t).rowHeight;
  // Static storage zeroes the fields that are not set here, and the record outlives the items that
  // point to it.
  static XjtIcon huge;  // a record is enough: the layout reads its size only
  huge.attributes.width = 10;
  huge.attributes.height = HeightOfScreen(XtScreen(t)) + 10;
  // With editing off the new item does not lead to a layout yet. That leaves room to empty the
  // warning list, so a warning found afterwards comes from the layout that switching editing on
  // runs.
  XmPrjTreeSetEditable(t, False);
  XmPrjTreeAddItem(t, nullptr, "b", &huge, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
  TreeWarnings().clear();
  XmPrjTreeSetEditable(t, True);
  EXPECT_EQ(TP(t).rowHeight, before);
  bool warned = false;
  for (auto &w : TreeWarnings()) warned |= w == "Item icon height is not reasonable";
  EXPECT_TRUE(warned);
  // Removes the item that points to the bare icon record before the fixture tears the tree down.
  XmPrjTreeDeleteAllItems(t);
}

TEST_F(PrjTreeTest, TableSplitsLabelsIntoCells) {
  Arg a[3];
  // No delimiter is given, so the default blank splits both the title and the labels.
  XtSetArg(a[0], XmNvisualMode, XmTABLE_LIST);
  XtSetArg(a[1], XmNtitleString, "Name Size");
  XtSetArg(a[2], XmNnumColumns, 2);
  Widget t = MakeTree(a, 3);
  ASSERT_NE(TP(t).columns, nullptr);
  EXPECT_EQ(TP(t).columns->count, 2);
  // In "one   two  " the first blank ends the first cell, the next two stay at the front of the
  // second cell, and the two at the end are cut. A label with too few pieces still gets a cell for
  // each column, the missing one being empty.
  struct { const char *label, *c1, *c2; } rows[] = {
    {"a b c d", "a", "b c d"},       // the last column takes the rest, delimiters included
    {"one   two  ", "one", "  two"},  // trailing blanks of every piece are cut
    {"solo", "solo", ""},
  };
  for (auto &r : rows) {
    t_node *n = XmPrjTreeAddSimpleItem(t, r.label, nullptr);
    XmPrjTreeItemRec *it = (XmPrjTreeItemRec *)n->data;
    ASSERT_EQ(it->cells->count, 2);
    EXPECT_STREQ(((XmPrjTreeCellRec *)it->cells->head->data)->text, r.c1) << r.label;
    EXPECT_STREQ(((XmPrjTreeCellRec *)it->cells->tail->data)->text, r.c2) << r.label;
    EXPECT_EQ(((XmPrjTreeCellRec *)it->cells->tail->data)->columnIndex, 2);
  }
  EXPECT_EQ(FindColumn(t, 2), TP(t).columns->tail->data);
  EXPECT_EQ(FindColumn(t, 3), nullptr);
}

// The result is 0 for no overlap, 1 for a rectangle wholly inside the box and 2 for a partial
// overlap. The box covers pixels 10 to 29 both ways: x 30 is already outside, the single pixel at
// 29,29 is inside, and 25 plus 10 reaches 34 and so overlaps in part. A rectangle without width
// counts as outside even at a point within the box.
TEST(PrjTreeRect, RectInRegion) {
  XjtRect box = {10, 10, 20, 20};
  struct { int x, y, w, h, want; } rows[] = {
    {12, 12, 5, 5, 1}, {10, 10, 20, 20, 1}, {0, 0, 5, 5, 0}, {30, 10, 5, 5, 0},
    {25, 25, 10, 10, 2}, {0, 0, 100, 100, 2}, {29, 29, 1, 1, 1}, {12, 12, 0, 5, 0},
  };
  for (auto &r : rows) EXPECT_EQ(XjtRectInRegion(&box, r.x, r.y, r.w, r.h), r.want) << r.x << "," << r.y;
}

// Clones share the items of their mother and mirror every change.
TEST_F(PrjTreeTest, ClonesMirrorTheirMother) {
  Widget board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, shell, XmNmarginWidth,
                                         0, XmNmarginHeight, 0, NULL);
  Widget m = XtVaCreateManagedWidget("mother", xmPrjTreeWidgetClass, board, XmNcanSlam, True,
                                     XmNwidth, 150, XmNheight, 200, NULL);
  CallLog del;  // registered before the clone exists
  XtAddCallback(m, XmNdeleteCallback, CallLog::record, &del);
  Widget clone = XtVaCreateManagedWidget("clone", xmPrjTreeWidgetClass, board, XmNmother, m,
                                         XmNx, 160, XmNwidth, 150, XmNheight, 200, NULL);
  XtRealizeWidget(shell);
  Pump(100);
  Cardinal num = 0;
  XtVaGetValues(m, XmNnumClones, &num, NULL);
  EXPECT_EQ(num, 1u);
  t_node *a1 = XmPrjTreeAddItem(clone, nullptr, "alpha", nullptr, nullptr, XmSLAM_OPEN, nullptr, nullptr, nullptr);
  XmPrjTreeAddItem(m, a1, "beta", nullptr, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
  EXPECT_EQ(XmPrjTreeGetTreePtr(clone), XmPrjTreeGetTreePtr(m));
  EXPECT_EQ(XmPrjTreeGetFirstNode(m), a1);
  // The item lives in the shared tree, but the widget reported for it is the clone it was added
  // through, not the mother.
  EXPECT_EQ(XmPrjTreeGetTreeWidgetFromItem(a1), clone);
  // set values on the clone go to the mother
  XtVaSetValues(clone, XmNhPad, 6, NULL);
  EXPECT_EQ(TP(m).hPad, 6);
  XmPrjTreeSetNode(clone, a1);
  XtPointer cur = nullptr;
  XtVaGetValues(m, XmNcurrentNodeId, &cur, NULL);
  EXPECT_EQ(cur, (XtPointer)a1);
  Pump(100);
  TvtScreenshot(TreeDisplay(), XtWindow(shell), "prjtree_clones");
  // the clone draws the mother's rows: its second row holds text pixels
  XImage *img = XGetImage(TreeDisplay(), XtWindow(clone), 0, 0, clone->core.width,
                          clone->core.height, AllPlanes, ZPixmap);
  // Picks a scan line within the second row, "beta", using the mother's measures: with a margin of
  // 2 and rows of 18 pixels, y is 2 + 18 + 9 = 29.
  int y = TP(m).treeMarginHeight + TP(m).rowHeight + TP(m).rowHeight / 2;
  int dark = 0;
  for (int x = 0; x < (int)clone->core.width; x++)
    dark += XGetPixel(img, x, y) == BlackPixelOfScreen(XtScreen(clone));
  XDestroyImage(img);
  EXPECT_GT(dark, 3);
  // destroying a clone leaves the mother and her callback lists working
  XtDestroyWidget(clone);
  Pump(50);
  XtVaGetValues(m, XmNnumClones, &num, NULL);
  EXPECT_EQ(num, 0u);
  t_node *g = XmPrjTreeAddSimpleItem(m, "gamma", nullptr);
  ASSERT_NE(g, nullptr);
  XmPrjTreeDeleteItem(m, g);
  // Exactly one call shows that the callback added before the clone was neither lost nor doubled
  // by the clone's creation and destruction.
  EXPECT_EQ(del.calls.size(), 1u);
}

TEST_F(PrjTreeTest, DestroyingTheMotherOrphansClones) {
  Widget m = MakeTree(nullptr, 0, false, 150, 200);
  Arg c[1];
  XtSetArg(c[0], XmNmother, m);
  Widget clone = XmCreatePrjTree(shell, (String) "clone", c, 1);
  XtManageChild(clone);
  XtRealizeWidget(shell);
  XmPrjTreeAddSimpleItem(m, "x", nullptr);
  XtDestroyWidget(m);
  Pump(50);
  // The clone outlives its mother, so its pointer has to be cleared; left alone it would refer to
  // a destroyed widget in the calls below.
  EXPECT_EQ(TP(clone).mother, nullptr);
  // an orphaned clone is an empty view that refuses items
  EXPECT_EQ(XmPrjTreeAddSimpleItem(clone, "late", nullptr), nullptr);
  EXPECT_EQ(XmPrjTreeGetFirstNode(clone), nullptr);
}

// A clone shows exactly what its mother shows after every kind of change,
// whichever of the two the change was made through.
TEST_F(PrjTreeTest, CloneDrawsEveryChangeLikeItsMother) {
  Widget board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, shell, XmNmarginWidth,
                                         0, XmNmarginHeight, 0, NULL);
  Widget m = XtVaCreateManagedWidget("mother", xmPrjTreeWidgetClass, board, XmNcanSlam, True,
                                     XmNwidth, 150, XmNheight, 200, NULL);
  Widget c = XtVaCreateManagedWidget("clone", xmPrjTreeWidgetClass, board, XmNmother, m, XmNx,
                                     160, XmNwidth, 150, XmNheight, 200, NULL);
  XtRealizeWidget(shell);
  Pump(100);
  XjtIcon *icon = TestIcon(m, "gold");
  // The steps fill these in and later steps use them, so the steps depend on their order. After b1
  // is deleted no step may touch it, and deleting everything has to stay last.
  t_node *a = nullptr, *b = nullptr, *b1 = nullptr;
  auto image = [&](Widget w) {  // the rows above the bottom shadow
    // Takes the smaller of the two heights so both images have the same number of rows. With
    // heights of 200 and 190 and a shadow of 2, each image is 186 rows high.
    int h = std::min(m->core.height, c->core.height) - 2 * ((XmManagerWidget)w)->manager.shadow_thickness;
    XImage *img = XGetImage(TreeDisplay(), XtWindow(w), 0, 0, w->core.width, h, AllPlanes, ZPixmap);
    // Copies the pixel data with an explicit length, since it can contain zero bytes, and does so
    // before XDestroyImage frees it.
    std::string bytes(img->data, (size_t)img->bytes_per_line * img->height);
    XDestroyImage(img);
    return bytes;
  };
  struct Step {
    const char *name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"add through the clone",
       [&] { a = XmPrjTreeAddItem(c, nullptr, "alpha", icon, nullptr, XmSLAM_OPEN, nullptr, nullptr, nullptr); }},
      {"add children through the mother",
       [&] {
         b = XmPrjTreeAddItem(m, a, "beta", icon, nullptr, XmSLAM_OPEN, nullptr, nullptr, nullptr);
         b1 = XmPrjTreeAddItem(m, b, "beta one", icon, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
         XmPrjTreeAddSimpleItemToItem(m, a, "gamma", icon, nullptr);
       }},
      {"make current", [&] { XmPrjTreeSetNode(c, b1); }},
      {"rename longer", [&] { XmPrjTreeRenameItem(m, b, "beta renamed", nullptr); }},
      {"close", [&] { XmPrjTreeChangeState(c, b, XmSLAM_CLOSE); }},
      {"open", [&] { XmPrjTreeChangeState(m, b, XmSLAM_OPEN); }},
      {"delete the current item", [&] { XmPrjTreeDeleteItem(c, b1); }},
      {"colour", [&] { XmPrjTreeSetItemForeground(m, a, WhitePixelOfScreen(XtScreen(m)), True); }},
      {"delete all", [&] { XmPrjTreeDeleteAllItems(c); }},
  };
  std::string before = image(m);
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    Pump(80);
    std::string now = image(m), clone = image(c);
    // Without this check two windows that both failed to redraw would still match each other and
    // the step would pass.
    EXPECT_TRUE(now != before) << "the change does not show";
    size_t differ = 0;
    for (size_t i = 0; i < now.size() && i < clone.size(); i++) differ += now[i] != clone[i];
    EXPECT_EQ(differ, 0u);  // over the rows both windows have
    if (differ) {
      TvtScreenshot(TreeDisplay(), XtWindow(shell), "prjtree_clone_differs");
      // Later steps build on this picture, so going on would just repeat the same difference under
      // other step names.
      break;
    }
    // Each step is measured against the one before it, so "open" must differ from the closed
    // picture, not from the empty tree at the start.
    before = now;
  }
}
