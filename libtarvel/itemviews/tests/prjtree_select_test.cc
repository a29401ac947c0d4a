// XmPrjTree selection, view and creation calls, and sorting.
#include "prjtree_support.h"

#include <Xm/ScrolledW.h>
#include <cstring>
#include <string>
#include <vector>

// Checks the tree widget's selection, current item, hit testing, scrolling, creation, sizing and
// sorting through its public calls, then compares the results with the widget's own record, read
// through TP. Each test builds its own tree from the fixture, adds items, makes the calls and,
// where callbacks matter, collects them in a CallLog. Client data is mostly the address of a local
// array element: it serves as an identity and is never dereferenced. Tests that depend on layout
// or drawing run Pump between the change and the check.
#define TP(w) (((XmPrjTreeWidget)(w))->prj_tree)

// The default state is undefined, so a parent that must show its children in tree mode needs
// XmSLAM_OPEN passed explicitly; adding a child to an undefined item leaves it closed.
static t_node *add(Widget t, t_node *parent, const char *label, int state = XmSLAM_UNDEFINED,
                   XtPointer data = nullptr, XjtIcon *icon = nullptr) {
  return XmPrjTreeAddItem(t, parent, label, icon, data, state, nullptr, nullptr, nullptr);
}

// Walks the nodes themselves rather than the rows, so children of closed items are listed too. It
// goes to the first child if there is one, otherwise to t_next, which also leads from a last child
// back up to the item after its parent. An item without a label appears as "(null)".
static std::vector<std::string> labelsInOrder(Widget t) {
  std::vector<std::string> out;
  t_node *root = XmPrjTreeGetRoot(t);
  for (t_node *n = root->first_child; n; n = n->first_child ? n->first_child : t_next(n))
    out.push_back(XmPrjTreeGetNameItem(t, n) ? XmPrjTreeGetNameItem(t, n) : "(null)");
  return out;
}

TEST_F(PrjTreeTest, SelectionCountFollowsTheSelectedItems) {
  Widget t = MakeTree(nullptr, 0);
  int d[4];
  t_node *a = add(t, nullptr, "a", XmSLAM_UNDEFINED, &d[0]);
  t_node *b = add(t, nullptr, "b", XmSLAM_UNDEFINED, &d[1]);
  t_node *c = add(t, b, "c", XmSLAM_UNDEFINED, &d[2]);
  XmPrjTreeDeselectAllItems(t);
  EXPECT_EQ(XmPrjTreeGetSelectedItemCount(t), 0u);
  // Starts as a non-null value so that the null check below proves the call wrote to it, even with
  // nothing selected.
  XtPointer *list = (XtPointer *)1;
  EXPECT_EQ(XmPrjTreeGetSelectedUserList(t, &list), 0);
  EXPECT_EQ(list, nullptr);
  // selecting twice, or deselecting an unselected item, leaves the count
  EXPECT_TRUE(XmPrjTreeSelectItem(t, a));
  EXPECT_TRUE(XmPrjTreeSelectItem(t, a));
  EXPECT_EQ(XmPrjTreeGetSelectedItemsCount(t), 1u);
  EXPECT_TRUE(XmPrjTreeDeselectItem(t, b));
  EXPECT_EQ(XmPrjTreeGetSelectedItemCount(t), 1u);
  XmPrjTreeSelectItem(t, c);
  // The list holds client data in display order and ends with a null entry beyond the returned
  // count; the caller frees it with XtFree. Here a and c are selected but b, the parent of c, is
  // not, so b is skipped.
  ASSERT_EQ(XmPrjTreeGetSelectedUserList(t, &list), 2);
  EXPECT_EQ(list[0], &d[0]);
  EXPECT_EQ(list[1], &d[2]);
  EXPECT_EQ(list[2], nullptr);
  XtFree((char *)list);
  t_node **ids = nullptr;
  ASSERT_EQ(XmPrjTreeGetSelectedIdList(t, &ids), 2);
  EXPECT_EQ(ids[1], c);
  XtFree((char *)ids);
  // the tour finds the selected grandchild, not its top-level ancestor
  auto isC = [](t_node *, XtPointer cd, XtPointer want) -> Boolean { return cd == want; };
  EXPECT_EQ(XmPrjTreeTourSelected(t, isC, &d[2]), c);
  // b matches d[1] but is not selected, so a selected child does not bring its parent into the
  // tour.
  EXPECT_EQ(XmPrjTreeTourSelected(t, isC, &d[1]), nullptr);
  // an item that cannot be selected drops out of the selection and the count
  XmPrjTreeSetSelectable(t, c, False);
  EXPECT_EQ(XmPrjTreeGetSelectedItemCount(t), 1u);
  // Selecting an unselectable item has no effect: the count went from 2 to 1 above and stays
  // there.
  XmPrjTreeSelectItem(t, c);
  EXPECT_EQ(XmPrjTreeGetSelectedItemCount(t), 1u);
  EXPECT_FALSE(XmPrjTreeSelectItem(t, nullptr));
  EXPECT_FALSE(XmPrjTreeSelectItem(shell, a));
}

TEST_F(PrjTreeTest, SetItemOpensAncestorsSelectsAndReports) {
  Arg a[1];
  XtSetArg(a[0], XmNcanSlam, True);
  Widget t = MakeTree(a, 1);
  t_node *top = add(t, nullptr, "top", XmSLAM_CLOSE);
  t_node *mid = add(t, top, "mid", XmSLAM_CLOSE);
  t_node *leaf = add(t, mid, "leaf");
  t_node *other = add(t, nullptr, "other");
  Pump(50);
  CallLog sel;
  XtAddCallback(t, XmNselectionChanged, CallLog::record, &sel);
  // False suppresses the selectionChanged callback, but the ancestors are still opened and the
  // item selected.
  XmPrjTreeSetItem(t, leaf, False);
  EXPECT_TRUE(sel.calls.empty());
  EXPECT_EQ(XmPrjTreeGetState(t, top), XmSLAM_OPEN);
  EXPECT_EQ(XmPrjTreeGetState(t, mid), XmSLAM_OPEN);
  EXPECT_EQ(XmPrjTreeGetSelectedItem(t), leaf);
  EXPECT_TRUE(((XmPrjTreeItemRec *)leaf->data)->flags & XmPRJ_ITEM_SELECTED);
  EXPECT_TRUE(XmPrjTreeItemVisible(t, leaf));
  // single selection: the previous item is deselected
  XmPrjTreeSetNode(t, other);
  ASSERT_EQ(sel.calls.size(), 1u);
  EXPECT_EQ(sel.calls[0].reason, XmCR_PRJ_SET_ITEM);
  EXPECT_EQ(sel.calls[0].part, XmPRJ_PART_ANY);
  EXPECT_EQ(sel.calls[0].cellType, XmCELL_NONE);
  EXPECT_FALSE(((XmPrjTreeItemRec *)leaf->data)->flags & XmPRJ_ITEM_SELECTED);
  EXPECT_EQ(XmPrjTreeGetSelectedItemCount(t), 1u);
  // the current, selected item again: nothing is reported
  XmPrjTreeSetNode(t, other);
  EXPECT_EQ(sel.calls.size(), 1u);
  // multiple selection keeps the previous item selected
  XtVaSetValues(t, XmNselectionPolicy, 1, NULL);
  XmPrjTreeSetNode(t, leaf);
  EXPECT_TRUE(((XmPrjTreeItemRec *)other->data)->flags & XmPRJ_ITEM_SELECTED);
  EXPECT_EQ(XmPrjTreeGetSelectedItemCount(t), 2u);
  // the root stands for the first item
  XmPrjTreeSetItem(t, XmPrjTreeGetRoot(t), False);
  EXPECT_EQ(XmPrjTreeGetSelectedItem(t), top);
}

TEST_F(PrjTreeTest, SelectAllAndDeselectAllReportEveryItem) {
  Widget t = MakeTree(nullptr, 0);
  add(t, nullptr, "a");
  t_node *b = add(t, nullptr, "b");
  add(t, nullptr, "c");
  XmPrjTreeSetSelectable(t, b, False);
  CallLog multi;
  XtAddCallback(t, XmNmultipleSelectionCallback, CallLog::record, &multi);
  XmPrjTreeSelectAllItems(t);
  // One call per item, including the unselectable b, whose selected flag is false; the count below
  // is therefore 2, not 3.
  ASSERT_EQ(multi.calls.size(), 3u);
  EXPECT_EQ(multi.calls[0].reason, 24);
  EXPECT_TRUE(multi.calls[0].selected);
  EXPECT_FALSE(multi.calls[1].selected);  // not selectable
  EXPECT_EQ(XmPrjTreeGetSelectedItemCount(t), 2u);
  // a clone reports the deselection too
  Arg ca[1];
  XtSetArg(ca[0], XmNmother, t);
  Widget clone = XmCreatePrjTree(shell, (String) "clone", ca, 1);
  multi.calls.clear();
  XmPrjTreeDeselectAllItems(clone);
  // Three items, reported once for each of the two widgets, make 6 calls. The count read through t
  // drops to 0 although the clone was asked, because both share one selection.
  EXPECT_EQ(multi.calls.size(), 6u);
  EXPECT_EQ(XmPrjTreeGetSelectedItemCount(t), 0u);
  for (auto &c : multi.calls) EXPECT_FALSE(c.selected);
}

TEST_F(PrjTreeTest, HitTestsHighlightAndOrigins) {
  Widget t = MakeScrolledTree(nullptr, 0, 260, 200);
  XmPrjTreeSetEditable(t, False);
  // Disabling twice shows that the calls do not nest: the single True below makes the tree
  // editable again.
  XmPrjTreeSetEditable(t, False);
  EXPECT_FALSE(XmPrjTreeGetEditable(t));
  int data[40];
  char buf[16];
  std::vector<t_node *> items;
  for (int i = 0; i < 40; i++) {
    snprintf(buf, sizeof buf, "row %d", i);
    items.push_back(XmPrjTreeAddSimpleItem(t, buf, &data[i]));
  }
  XmPrjTreeSetEditable(t, True);
  EXPECT_TRUE(XmPrjTreeGetEditable(t));
  Pump(100);
  // A reference, so p.topRow further down is read after the scrolling calls have changed it.
  XmPrjTreePart &p = TP(t);
  int s = ((XmManagerWidget)t)->manager.shadow_thickness;
  // The middle of the second row: the top border and margin, one full row and half of another. The
  // same y therefore hits items[1] at first, and items[6] once row 5 is on top.
  int y1 = s + p.treeMarginHeight + p.rowHeight + p.rowHeight / 2;
  EXPECT_EQ(XmPrjTreeWhichNode(XmPRJ_PART_ANY, 40, y1, t), items[1]);
  EXPECT_EQ(XmPrjTreeWhichItem(XmPRJ_PART_ANY, 40, y1, t), &data[1]);
  EXPECT_EQ(XmPrjTreeWhichNode(XmPRJ_PART_ICON, 40, y1, t), nullptr);
  // scrolled to row 5 with the horizontal origin kept
  EXPECT_EQ(XmPrjTreeSetOrigins(t, -1, 5), 1);
  int x = -1, top = -1;
  XmPrjTreeGetOrigins(t, &x, &top);
  EXPECT_EQ(top, 5);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(XmPrjTreeWhichNode(XmPRJ_PART_ANY, 40, y1, t), items[6]);
  EXPECT_FALSE(XmPrjTreeItemVisible(t, items[0]));
  EXPECT_TRUE(XmPrjTreeItemVisible(t, items[5]));
  // the last item on top: as many rows as fit stay shown
  XmPrjTreeSetTopItem(t, items[39]);
  // The top row is limited so that the last page stays full: if 12 rows fit, asking for row 39
  // gives 28.
  EXPECT_EQ(p.topRow, 40 - p.numVisibleRows);
  // below the last row there is no item
  XmPrjTreeDeleteChildren(t, nullptr);
  t_node *only = XmPrjTreeAddSimpleItem(t, "only", &data[0]);
  Pump(80);
  EXPECT_EQ(XmPrjTreeWhichNode(XmPRJ_PART_ANY, 40, t->core.height - 5, t), nullptr);
  // drop-target highlight
  XmPrjTreeHighlight(t, only);
  // The highlighted item is returned as its client data, not as its node.
  EXPECT_EQ(XmPrjTreeGetHighlighted(t), &data[0]);
  EXPECT_EQ(XmPrjTreeGetHighlightedWidget(t), t);
  XmPrjTreeShadowHighlight(t);
  Pump(50);
  EXPECT_FALSE(TvtScreenshot(TreeDisplay(), XtWindow(shell), "prjtree_highlight").empty());
  XmPrjTreeUnhighlight(t);
  XmPrjTreeShadowUnhighlight(t);
  EXPECT_EQ(XmPrjTreeGetHighlighted(t), nullptr);
  EXPECT_EQ(XmPrjTreeGetHighlightedWidget(t), nullptr);
  // the origin calls refuse a tree outside a scrolled window
  Widget plain = XmCreatePrjTree(shell, (String) "plain", nullptr, 0);
  EXPECT_EQ(XmPrjTreeSetOrigins(plain, 0, 0), 0);
  // Reading the origins still succeeds here and gives a top row of 0; only setting them returns 0.
  EXPECT_EQ(XmPrjTreeGetOrigins(plain, &x, &top), 1);
  EXPECT_EQ(top, 0);
}

TEST_F(PrjTreeTest, ScrolledTreeGoesWithItsScrolledWindow) {
  Widget t = XmCreateScrolledTreeList(shell, (String) "files", nullptr, 0);
  Widget sw = XtParent(t);
  // The scrolled window takes the given name with "SW" added. The call returns the inner tree,
  // which the caller still has to manage, while the window is already managed.
  EXPECT_STREQ(XtName(sw), "filesSW");
  EXPECT_TRUE(XtIsManaged(sw));
  EXPECT_FALSE(XtIsManaged(t));
  unsigned char policy = 0;
  XtVaGetValues(sw, XmNscrollingPolicy, &policy, NULL);
  EXPECT_EQ(policy, XmAPPLICATION_DEFINED);
  bool gone = false;
  XtAddCallback(sw, XmNdestroyCallback, [](Widget, XtPointer f, XtPointer) { *(bool *)f = true; }, &gone);
  // Only the tree is destroyed here; the callback on its parent shows that the scrolled window
  // goes with it.
  XtDestroyWidget(t);
  Pump(20);
  EXPECT_TRUE(gone);
}

TEST_F(PrjTreeTest, PreferredSizeFollowsRowsAndVisibleLines) {
  Arg a[1];
  XtSetArg(a[0], XmNvisibleLines, 4);
  Widget t = MakeTree(a, 1, false);
  for (const char *s : {"a", "b", "c", "d", "e", "f"}) XmPrjTreeAddSimpleItem(t, s, nullptr);
  Dimension pw = 0, ph = 0;
  XmPrjTreeGetPreferedSize(t, &pw, &ph);
  XmPrjTreePart &p = TP(t);
  int s = ((XmManagerWidget)t)->manager.shadow_thickness;
  // The height comes from the 4 visible lines, not the 6 items. With rows of 15, a shadow,
  // highlight and margin of 2 each and no vPad, it is 60 + 12 = 72.
  EXPECT_EQ(ph, 4 * p.rowHeight + 2 * (s + p.highlightThickness + p.treeMarginHeight) + p.vPad);
  EXPECT_GT(pw, 0);
  XmPrjTreeResizeWindow(t, False);
  EXPECT_EQ(t->core.height, ph);
}

// ---------------------------------------------------------------- sorting

TEST_F(PrjTreeTest, SortsLabelsLevelByLevel) {
  Arg a[1];
  XtSetArg(a[0], XmNcanSlam, True);
  Widget t = MakeTree(a, 1);
  t_node *b = add(t, nullptr, "b", XmSLAM_OPEN);
  add(t, b, "z");
  add(t, b, "x");
  add(t, b, "y");
  add(t, nullptr, "c");
  add(t, nullptr, nullptr);  // no label: greater than every labelled item
  t_node *a1 = add(t, nullptr, "a", XmSLAM_CLOSE);
  add(t, a1, "only");
  // Makes b current before sorting, so the check below can show that the current item stays with
  // its node and not with its old row.
  XmPrjTreeSetItem(t, b, False);
  XmPrjTreeSortItems(t, True);
  EXPECT_EQ(labelsInOrder(t), (std::vector<std::string>{"a", "only", "b", "x", "y", "z", "c", "(null)"}));
  EXPECT_TRUE(TP(t).sortShown);
  EXPECT_EQ(XmPrjTreeGetSelectedItem(t), b);
  // rows and numbers follow the new order
  EXPECT_EQ(((XmPrjTreeItemRec *)b->data)->visibleNode->position, 1);
  // Numbers start at 1 and count hidden items, while row positions start at 0 and skip them. With
  // a closed, "only" has number 2 but no row, so b has number 3 and position 1.
  EXPECT_EQ(XmPrjTreeGetNodeNumber(b), 3);
  // descending, one subtree only
  XtVaSetValues(t, XmNsortColumn, 0, XmNsortDirection, XmSORT_DISCENDING, NULL);
  XmPrjTreeSortChildren(t, b);
  // Only the children of b are reversed; the top level keeps its ascending order.
  EXPECT_EQ(labelsInOrder(t), (std::vector<std::string>{"a", "only", "b", "z", "y", "x", "c", "(null)"}));
}

TEST_F(PrjTreeTest, FirstSortWithTwoChildrenShowsTheArrow) {
  Widget t = MakeTree(nullptr, 0);
  add(t, nullptr, "only");
  XmPrjTreeSortItems(t, False);
  // With a single item there is nothing to order, so the sort leaves the arrow off until a second
  // sibling exists.
  EXPECT_FALSE(TP(t).sortShown);
  add(t, nullptr, "another");
  XmPrjTreeSortItems(t, False);
  EXPECT_TRUE(TP(t).sortShown);
}
