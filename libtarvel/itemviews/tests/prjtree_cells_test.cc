// XmPrjTree columns and layout strings, pointer selection in multiple
// selection, and the in-cell editors driven by pointer and keys.
#include "prjtree_support.h"

#include <Xm/Text.h>
#include <Xm/Display.h>
#include <X11/extensions/XTest.h>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "widgets/ComboBox.h"

#define TP(w) (((XmPrjTreeWidget)(w))->prj_tree)

static t_node *add(Widget t, const char *label, t_node *parent = nullptr) {
  return XmPrjTreeAddItem(t, parent, label, nullptr, nullptr, XmSLAM_UNDEFINED, nullptr, nullptr, nullptr);
}

static std::vector<std::string> columnNames(Widget t) {
  std::vector<std::string> out;
  for (l_node *n = TP(t).columns->head; n; n = n->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    if (c->number > 0) out.push_back(c->name ? c->name : "");
  }
  return out;
}

// The column record that item N's cell for COLUMN points to.
static XmPrjTreeColumnRec *ptCellColumnOf(t_node *n, int column) {
  for (l_node *c = ((XmPrjTreeItemRec *)n->data)->cells->head; c; c = c->next)
    if (((XmPrjTreeCellRec *)c->data)->columnIndex == column) return ((XmPrjTreeCellRec *)c->data)->column;
  return nullptr;
}

static bool haveCalls(void *log) { return !((CallLog *)log)->calls.empty(); }

// A row's vertical middle in the tree.
static int rowY(Widget t, int row) {
  return ((XmManagerWidget)t)->manager.shadow_thickness + TP(t).treeMarginHeight +
         (row - TP(t).topRow) * TP(t).rowHeight + TP(t).rowHeight / 2;
}
// A column's horizontal middle in the tree.
static int columnX(Widget t, int column) {
  XmPrjTreeColumnRec *c = FindColumn(t, column);
  return ((XmManagerWidget)t)->manager.shadow_thickness + TP(t).treeMarginWidth + c->x + c->width / 2;
}

class PrjTreeRevisionTable : public PrjTreeTest {
 protected:
  Widget t = nullptr;
  void Make(int width = 400) {
    Arg a[4];
    XtSetArg(a[0], XmNvisualMode, XmTABLE_LIST);
    XtSetArg(a[1], XmNtitleString, "Revision|Date|User|Log");
    XtSetArg(a[2], XmNdelimeter, '|');
    XtSetArg(a[3], XmNnumColumns, 4);
    t = MakeTree(a, 4, false, width, 200);
    XtVaSetValues(t, XmNuseAverageColumnWidth, False, NULL);
    struct { int column, width; } widths[] = {{1, 100}, {2, 80}, {3, 40}, {4, 200}};
    for (auto &w : widths) XmPrjTreeSetTitleItemWidth(t, w.column, w.width);
  }
};

TEST_F(PrjTreeRevisionTable, LayoutStringsRoundTrip) {
  Make();
  char *s = XmPrjTreeGetColumnsLayoutString(t);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "Revision:0,100;Date:1,80;User:2,40;Log:3,200");
  // read back into new widths and order: every width comes back, the last one too
  struct { const char *layout; int read; std::vector<std::string> order; int widths[4]; } rows[] = {
      {"Revision:0,%25;Date:1,%20;User:2,%10;Log:3,%50", 4, {"Revision", "Date", "User", "Log"}, {100, 80, 40, 200}},
      {"User:0,30;Revision:1,90;Date:2,70;Log:3,150", 4, {"User", "Revision", "Date", "Log"}, {90, 70, 30, 150}},
      {"Log:0,60;Nothing:1,10;Revision:2,55", 3, {"Log", "Revision"}, {55, 80, 40, 60}},
  };
  for (auto &r : rows) {
    XmPrjTreeSetColumnsLayoutString(t, s);  // back to the first layout
    for (int c = 1; c <= 4; c++) XmPrjTreeShowColumn(t, c);
    EXPECT_EQ(XmPrjTreeSetColumnsLayoutString(t, r.layout), r.read) << r.layout;
    EXPECT_EQ(columnNames(t), r.order) << r.layout;
    for (int c = 1; c <= 4; c++) EXPECT_EQ(FindColumn(t, c)->width, r.widths[c - 1]) << r.layout << " column " << c;
  }
  XtFree(s);
  // a string written after reading restores the same layout
  XmPrjTreeSetColumnsLayoutString(t, "User:0,30;Revision:1,90;Date:2,70;Log:3,150");
  char *again = XmPrjTreeGetColumnsLayoutString(t);
  EXPECT_STREQ(again, "User:0,30;Revision:1,90;Date:2,70;Log:3,150");
  XtFree(again);
  // checking stops at the first unknown name and leaves the string as it was
  char check[] = "User:0,30;Nothing:1,5;Log:2,9";
  EXPECT_EQ(XmPrjTreeCheckLayoutString(t, check), 1);
  EXPECT_STREQ(check, "User:0,30;Nothing:1,5;Log:2,9");
  // a plain list has no layout
  Widget plain = XmCreatePrjTree(shell, (String) "plain", nullptr, 0);
  EXPECT_EQ(XmPrjTreeGetColumnsLayoutString(plain), nullptr);
  EXPECT_EQ(XmPrjTreeSetColumnsLayoutString(plain, "A:0,1"), 0);
}

// A layout in hundredths given while the tree has no width yet (as a file
// desk gives it to the list it makes): every column takes its share once
// the tree is laid out, and follows the tree's width until a width is set.
TEST_F(PrjTreeTest, PercentLayoutFollowsTheWidthOnceKnown) {
  Arg a[4];
  XtSetArg(a[0], XmNvisualMode, XmTABLE_LIST);
  XtSetArg(a[1], XmNtitleString, "Name|Size|Date|Link to");
  XtSetArg(a[2], XmNdelimeter, '|');
  XtSetArg(a[3], XmNnumColumns, 4);
  Widget t = XmCreateScrolledTreeList(shell, (String) "files", a, 4);
  ASSERT_LT(t->core.width, 100) << "no width of its own yet";
  EXPECT_EQ(XmPrjTreeSetColumnsLayoutString(t, "Name:0,%40;Size:1,%20;Date:2,%20;Link to:3,%20"), 4);
  for (const char *s : {"main.c|1204|Mon|", "util.c|88|Tue|lib.c"}) add(t, s);
  XtVaSetValues(shell, XmNwidth, 420, XmNheight, 200, NULL);
  XtManageChild(t);
  XtRealizeWidget(shell);
  Pump(150);
  auto expectShares = [&](const char *when, std::vector<int> shares) {
    int unit = t->core.width / 100;
    ASSERT_GT(unit, 1) << when;
    for (int c = 1; c <= 4; c++) {
      if (shares[c - 1]) {
        EXPECT_EQ(XmPrjTreeGetTitleItemWidth(t, c), shares[c - 1] * unit) << when << " column " << c;
      }
    }
    // every header starts inside the title, left of the next one
    for (int c = 2; c <= 4; c++) EXPECT_GT(FindColumn(t, c)->x, FindColumn(t, c - 1)->x) << when;
    EXPECT_LT(FindColumn(t, 4)->x, (int)t->core.width) << when;
  };
  expectShares("shown", {40, 20, 20, 0});
  EXPECT_FALSE(TvtScreenshot(TreeDisplay(), XtWindow(shell), "prjtree_percent_layout").empty());
  XtVaSetValues(shell, XmNwidth, 620, NULL);
  Pump(150);
  expectShares("wider", {40, 20, 20, 0});
  // a width set by hand stays; the other columns still follow
  XmPrjTreeSetTitleItemWidth(t, 1, 90);
  XtVaSetValues(shell, XmNwidth, 520, NULL);
  Pump(150);
  EXPECT_EQ(XmPrjTreeGetTitleItemWidth(t, 1), 90);
  expectShares("narrower", {0, 20, 20, 0});
}

TEST_F(PrjTreeRevisionTable, HeaderAndCellCalls) {
  Make();
  // widths never go below the widest character; hidden columns report 0
  XmPrjTreeSetTitleItemWidth(t, 2, 1);
  EXPECT_EQ(XmPrjTreeGetTitleItemWidth(t, 2), TP(t).charWidth);
  XmPrjTreeSetTitleItemWidth(t, 2, 80);
  XmPrjTreeHideColumn(t, 2);
  EXPECT_EQ(XmPrjTreeGetTitleItemWidth(t, 2), 0);
  XmPrjTreeShowColumn(t, 2);
  EXPECT_EQ(XmPrjTreeGetTitleItemWidth(t, 2), 80);
  EXPECT_EQ(XmPrjTreeSetTitleItem(t, 9, 0, 0, (XtPointer) "x"), 0);
  EXPECT_EQ(XmPrjTreeSetTitleItem(t, 1, 2, 0, (XtPointer) "x"), 0);
  EXPECT_EQ(XmPrjTreeSetTitleItemLabel(t, 1, "Rev"), 1);
  EXPECT_STREQ(XmPrjTreeGetTitleItemLabel(t, 1), "Rev");
  // combo cells show the chosen entry of the column's choices
  XmString choices[3] = {XmStringCreateLocalized((char *)"low"), XmStringCreateLocalized((char *)"mid"),
                         XmStringCreateLocalized((char *)"high")};
  EXPECT_EQ(XmPrjTreeSetComboBoxItems(t, 3, choices, 3), 1);
  EXPECT_EQ(XmPrjTreeGetColumnType(t, 3), XmCELL_DROP_DOWN_COMBO_BOX);
  EXPECT_NE(TP(t).cellComboBox, nullptr);
  t_node *n = add(t, "1.2|Mon|x|first");
  EXPECT_EQ(XmPrjTreeSetColumnComboBoxPosition(t, n, 3, 2), 1);
  EXPECT_STREQ(XmPrjTreeGetColumnLabel(t, n, 3), "mid");
  EXPECT_EQ(XmPrjTreeGetColumnComboBoxPosition(t, n, 3), 2);
  EXPECT_STREQ(XmPrjTreeGetColumnLabel(t, n, 4), "first");
  EXPECT_EQ(XmPrjTreeSetColumnLabel(t, n, 9, "x"), 0);
  EXPECT_EQ(XmPrjTreeSetColumnItem(t, n, 2, 99, 0, nullptr), 0);
  EXPECT_EQ(XmPrjTreeGetCellType(t, n, 1), XmCELL_LABEL);
  for (XmString s : choices) XmStringFree(s);
}

// ---------------------------------------------------------------- pointer selection

TEST_F(PrjTreeTest, ControlAndShiftClicksSelectInMultipleSelection) {
  Arg a[1];
  XtSetArg(a[0], XmNselectionPolicy, 1);
  Widget t = MakeTree(a, 1, true, 300, 220);
  std::vector<t_node *> n;
  for (const char *s : {"a", "b", "c", "d", "e"}) n.push_back(add(t, s));
  Pump(100);
  CallLog multi, def, sel;
  XtAddCallback(t, XmNmultipleSelectionCallback, CallLog::record, &multi);
  XtAddCallback(t, XmNdefaultActionCallback, CallLog::record, &def);
  XtAddCallback(t, XmNselectionChanged, CallLog::record, &sel);
  Display *dpy = TreeDisplay();
  Window win = XtWindow(t);
  TvtClick(dpy, win, 40, rowY(t, 0));
  Pump(600);
  TvtMotion(dpy, win, 40, rowY(t, 2));
  TvtKey(dpy, "Control_L", "");  // let the key state settle
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), True, CurrentTime);
  TvtClick(dpy, win, 40, rowY(t, 2));
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Control_L), False, CurrentTime);
  XFlush(dpy);
  TvtPumpUntil(TreeApp(), 1000, haveCalls, &multi);
  Pump(600);
  EXPECT_EQ(XmPrjTreeGetSelectedItemCount(t), 2u);
  ASSERT_FALSE(multi.calls.empty());
  EXPECT_EQ(multi.calls.back().item, n[2]);
  EXPECT_TRUE(multi.calls.back().selected);
  // Shift + click from the selected anchor (c) selects the range to e
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Shift_L), True, CurrentTime);
  TvtClick(dpy, win, 40, rowY(t, 4));
  XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XK_Shift_L), False, CurrentTime);
  XFlush(dpy);
  Pump(300);
  EXPECT_EQ(XmPrjTreeGetSelectedItemCount(t), 4u);
  EXPECT_TRUE(((XmPrjTreeItemRec *)n[3]->data)->flags & XmPRJ_ITEM_SELECTED);
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(shell), "prjtree_multiple").empty());
  // a plain click on one of several selected items leaves only it selected
  Pump(600);
  TvtClick(dpy, win, 40, rowY(t, 3));
  Pump(200);
  EXPECT_EQ(XmPrjTreeGetSelectedItemCount(t), 1u);
  EXPECT_EQ(XmPrjTreeGetSelectedItem(t), n[3]);
  // a double click on the current item is the default action, not a new selection
  Pump(600);
  sel.calls.clear();
  TvtClick(dpy, win, 40, rowY(t, 3));
  TvtClick(dpy, win, 40, rowY(t, 3));
  TvtPumpUntil(TreeApp(), 1000, haveCalls, &def);
  ASSERT_EQ(def.calls.size(), 1u);
  EXPECT_EQ(def.calls[0].reason, XmCR_DEFAULT_ACTION);
  EXPECT_EQ(def.calls[0].item, n[3]);
  EXPECT_TRUE(sel.calls.empty());
}

// ---------------------------------------------------------------- cell editors

class PrjTreeSheetTest : public PrjTreeTest {
 protected:
  Widget t = nullptr;
  XmString choices[3];
  std::vector<t_node *> rows;
  void SetUp() override {
    PrjTreeTest::SetUp();
    Arg a[4];
    XtSetArg(a[0], XmNvisualMode, XmSPREADSHEET);
    XtSetArg(a[1], XmNtitleString, "Name|Value|Kind|Act");
    XtSetArg(a[2], XmNdelimeter, '|');
    XtSetArg(a[3], XmNnumColumns, 4);
    t = XmCreateScrolledTreeList(shell, (String) "sheet", a, 4);
    XmPrjTreeSetColumnType(t, 2, XmCELL_EDIT_TEXT, 0);
    const char *names[3] = {"low", "mid", "high"};
    for (int i = 0; i < 3; i++) choices[i] = XmStringCreateLocalized((char *)names[i]);
    XmPrjTreeSetComboBoxItems(t, 3, choices, 3);
    XmPrjTreeSetColumnType(t, 3, XmCELL_DROP_DOWN_LIST, 0);
    XmPrjTreeSetColumnType(t, 4, XmCELL_PUSH_BUTTON, 1);
    for (const char *s : {"alpha|1||run", "beta|2||run", "gamma|3||run"})
      rows.push_back(XmPrjTreeAddItem(t, nullptr, s, nullptr, nullptr, 0, nullptr, nullptr, nullptr));
    XtVaSetValues(shell, XmNwidth, 420, XmNheight, 200, NULL);
    XtManageChild(t);
    XtRealizeWidget(shell);
    Pump(200);
  }
  void TearDown() override {
    PrjTreeTest::TearDown();
    for (XmString s : choices) XmStringFree(s);
  }
};

TEST_F(PrjTreeSheetTest, EditorsOpenOnCellsAndKeysMoveThem) {
  XmPrjTreePart &p = TP(t);
  // the spreadsheet opens an editor on the current item's first editable cell
  EXPECT_EQ(p.cellActive, p.cellTextField);
  EXPECT_EQ(p.cellNodeId, rows[0]);
  EXPECT_EQ(p.cellColumn, 2);
  EXPECT_TRUE(XtIsManaged(p.cellTextField));
  Display *dpy = TreeDisplay();
  // a click into the second row's text cell moves the editor there
  CallLog manage;
  XtAddCallback(t, XmNcellManageCallback, CallLog::record, &manage);
  TvtClick(dpy, XtWindow(t), columnX(t, 2), rowY(t, 1));
  Pump(200);
  EXPECT_EQ(p.cellNodeId, rows[1]);
  EXPECT_EQ(p.cellActive, p.cellTextField);
  // typing changes the text; reading the cell commits it
  XmTextSetInsertionPosition(p.cellTextField, XmTextGetLastPosition(p.cellTextField));
  TvtKey(dpy, "7");
  TvtKey(dpy, "5");
  Pump(100);
  EXPECT_STREQ(XmPrjTreeGetColumnLabel(t, rows[1], 2), "275");
  // Tab moves to the combo cell and opens the combo box with the column's choices
  TvtKey(dpy, "Tab");
  Pump(150);
  EXPECT_EQ(p.cellColumn, 3);
  ASSERT_EQ(p.cellActive, p.cellComboBox);
  int count = 0, pos = 0;
  unsigned char type = 0;
  XtVaGetValues(p.cellComboBox, XmNitemCount, &count, XmNselectedPosition, &pos, XmNcomboBoxType, &type, NULL);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(type, XjtDROP_DOWN_LIST);
  EXPECT_EQ(p.topRow, 0);
  EXPECT_EQ(t->core.y, p.titleWidget->core.y + (int)p.titleWidget->core.height);
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(shell), "prjtree_sheet_combo").empty());
  // a choice in the box goes into the cell when the editor moves on
  XjtComboBoxSelectPos(p.cellComboBox, 3, False);
  TvtKey(dpy, "Tab");
  Pump(150);
  EXPECT_EQ(p.cellColumn, 4);
  EXPECT_EQ(p.cellActive, p.cellPushButton);
  EXPECT_EQ(XmPrjTreeGetColumnComboBoxPosition(t, rows[1], 3), 3);
  EXPECT_STREQ(XmPrjTreeGetColumnLabel(t, rows[1], 3), "high");
  // Down keeps the column; Shift-Tab goes back
  TvtKey(dpy, "Down");
  Pump(150);
  EXPECT_EQ(p.cellNodeId, rows[2]);
  EXPECT_EQ(p.cellColumn, 4);
  EXPECT_FALSE(manage.calls.empty());
  EXPECT_EQ(XmPrjTreeProcessTraversalCell(t, 2), 1);
  EXPECT_EQ(p.cellColumn, 3);
  EXPECT_EQ(XmPrjTreeGotoColumn(t, rows[0], 2), True);
  EXPECT_EQ(p.cellNodeId, rows[0]);
  EXPECT_EQ(XmPrjTreeGotoColumn(t, rows[0], 1), False);  // a label cell has no editor
}

TEST_F(PrjTreeSheetTest, TextSetByProgramDoesNotCallTheEditorsCallbacks) {
  XmPrjTreePart &p = TP(t);
  ASSERT_EQ(p.cellNodeId, rows[0]);
  int changed = 0;
  XtAddCallback(p.cellTextField, XmNvalueChangedCallback, [](Widget, XtPointer n, XtPointer) { ++*(int *)n; },
                &changed);
  XmPrjTreeSetColumnLabel(t, rows[0], 2, "42");
  char *shown = XmTextGetString(p.cellTextField);
  EXPECT_STREQ(shown, "42");
  XtFree(shown);
  EXPECT_EQ(changed, 0);
}

TEST_F(PrjTreeSheetTest, BackSpaceInAnEmptyCellDeletesTheRow) {
  XmPrjTreePart &p = TP(t);
  CallLog del;
  XtAddCallback(t, XmNdeleteCallback, CallLog::record, &del);
  XmPrjTreeGotoColumn(t, rows[1], 2);
  XmPrjTreeSetColumnLabel(t, rows[1], 2, "");
  Pump(100);
  XmProcessTraversal(p.cellTextField, XmTRAVERSE_CURRENT);
  // without a window manager the keys go to the window under the pointer
  TvtMotion(TreeDisplay(), XtWindow(p.cellTextField), 2, 2);
  Pump(50);
  TvtKey(TreeDisplay(), "BackSpace");
  TvtPumpUntil(TreeApp(), 1000, haveCalls, &del);
  Pump(100);
  ASSERT_EQ(del.calls.size(), 2u);
  EXPECT_EQ(del.calls[0].reason, XmCR_PRJ_DELETE_ITEM);
  EXPECT_NE(del.calls[0].event, nullptr);
  EXPECT_EQ(del.calls[0].column, 2);
  EXPECT_EQ(del.calls[1].event, nullptr);
  EXPECT_EQ(XmPrjTreeGetItemsCount(t, nullptr), 2);
  EXPECT_EQ(p.cellNodeId, rows[0]);  // the editor went to the cell above
}

// Drags with button 2 from (fx, fy) in window FROM to (tx, ty) in window TO,
// queued as one gesture (the drag runs its own event loop).
static void dragWithButton2(Display *dpy, Window from, int fx, int fy, Window to, int tx, int ty) {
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

static bool cellIs(void *closure) {
  auto *c = (std::pair<Widget, t_node *> *)closure;
  const char *s = XmPrjTreeGetColumnLabel(c->first, c->second, 2);
  return s && !strcmp(s, "dropped");
}

TEST_F(PrjTreeSheetTest, TextDroppedOnATextCellBecomesItsLabel) {
  Widget other = XtVaAppCreateShell("source", "Tarvel", topLevelShellWidgetClass, TreeDisplay(), XmNx, 0,
                                    XmNy, 400, NULL);
  Widget text = XtVaCreateManagedWidget("text", xmTextWidgetClass, other, XmNvalue, "dropped", NULL);
  XtRealizeWidget(other);
  Pump(200);
  XmTextSetSelection(text, 0, 7, CurrentTime);
  Pump(50);
  // a drop on a label cell is refused, one on a text cell is taken
  dragWithButton2(TreeDisplay(), XtWindow(text), 10, text->core.height / 2, XtWindow(t), columnX(t, 1), rowY(t, 2));
  Pump(1500);
  EXPECT_STREQ(XmPrjTreeGetColumnLabel(t, rows[2], 1), "gamma");
  XmTextSetSelection(text, 0, 7, CurrentTime);
  Pump(50);
  dragWithButton2(TreeDisplay(), XtWindow(text), 10, text->core.height / 2, XtWindow(t), columnX(t, 2), rowY(t, 2));
  std::pair<Widget, t_node *> want(t, rows[2]);
  EXPECT_TRUE(TvtPumpUntil(TreeApp(), 3000, cellIs, &want));
  XtDestroyWidget(other);
}

TEST_F(PrjTreeSheetTest, EditorBringsItsColumnIntoTheTitleAndFollowsScrolling) {
  XmPrjTreePart &p = TP(t);
  for (int c = 1; c <= 4; c++) XmPrjTreeSetTitleItemWidth(t, c, 150);
  Pump(100);
  XmPrjTreeTitleBar *bar = (XmPrjTreeTitleBar *)p.columns->user_data;
  ASSERT_EQ(XmPrjTreeGotoColumn(t, rows[0], 4), True);
  Pump(150);
  EXPECT_EQ(((XmPrjTreeColumnRec *)bar->firstShown->data)->number, 3);
  EXPECT_TRUE(XtIsManaged(p.cellPushButton));
  // the left arrow twice: column 4 leaves the title, the editor moves to the
  // last editable cell still shown
  Widget title = p.titleWidget;
  for (int i = 0; i < 2; i++) {
    TvtClick(TreeDisplay(), XtWindow(title), bar->leftArrowX + bar->arrowBox / 2, bar->arrowY + bar->arrowBox / 2);
    Pump(600);
  }
  EXPECT_EQ(bar->firstShown, p.columns->head);
  EXPECT_EQ(p.cellColumn, 3);
  EXPECT_EQ(p.cellActive, p.cellComboBox);
  EXPECT_TRUE(XtIsManaged(p.cellComboBox));
  EXPECT_FALSE(XtIsManaged(p.cellPushButton));
}

// ---------------------------------------------------------------- drags, keys and wheel

TEST_F(PrjTreeTest, DragsStartFromButtonTwoAndFromPressAndHold) {
  Widget t = MakeTree(nullptr, 0, true, 300, 220);
  std::vector<t_node *> n;
  for (const char *s : {"a", "b", "c"}) n.push_back(add(t, s));
  Pump(100);
  CallLog drag;
  XtAddCallback(t, XmNstartDragCallback, CallLog::record, &drag);
  Display *dpy = TreeDisplay();
  Window win = XtWindow(t);
  TvtClick(dpy, win, 40, rowY(t, 1), 2);
  TvtPumpUntil(TreeApp(), 1000, haveCalls, &drag);
  ASSERT_EQ(drag.calls.size(), 1u);
  EXPECT_EQ(drag.calls[0].reason, XmCR_PRJ_START_DRAG);
  EXPECT_EQ(drag.calls[0].item, n[1]);
  EXPECT_EQ(drag.calls[0].part, XmPRJ_PART_LABEL);
  // with button-1 transfer a press on the current item that moves 4 pixels
  // starts the drag at once; 3 pixels do not
  XtVaSetValues(XmGetXmDisplay(dpy), XmNenableBtn1Transfer, 1, NULL);
  XmPrjTreeSetItem(t, n[2], False);
  Pump(100);
  struct { int dx; size_t calls; } moves[] = {{3, 1}, {4, 2}};
  for (auto &mv : moves) {
    Pump(600);
    TvtMotion(dpy, win, 40, rowY(t, 2));
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XFlush(dpy);
    Pump(30);
    TvtMotion(dpy, win, 40 + mv.dx, rowY(t, 2));
    Pump(60);
    EXPECT_EQ(drag.calls.size(), mv.calls) << mv.dx;
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XFlush(dpy);
    Pump(100);
  }
  EXPECT_EQ(drag.calls.back().item, n[2]);
  XtVaSetValues(XmGetXmDisplay(dpy), XmNenableBtn1Transfer, 0, NULL);
}

TEST_F(PrjTreeTest, KeysOpenAndCloseItemsAndTheWheelScrolls) {
  Arg a[1];
  XtSetArg(a[0], XmNcanSlam, True);
  Widget t = MakeScrolledTree(a, 1, 260, 200);
  t_node *top = add(t, "top");
  XtVaSetValues(t, XmNselectionPolicy, 0, NULL);
  t_node *leaf = nullptr;
  CallLog act;
  XtAddCallback(t, XmNactivateCallback, CallLog::record, &act);
  Pump(100);
  XmPrjTreeSetItem(t, top, False);
  XmProcessTraversal(t, XmTRAVERSE_CURRENT);
  XSetInputFocus(TreeDisplay(), XtWindow(t), RevertToParent, CurrentTime);
  Pump(50);
  // Control+Down on a leaf asks the application for children (part 16)
  TvtKey(TreeDisplay(), "Down", "Control_L");
  TvtPumpUntil(TreeApp(), 1000, haveCalls, &act);
  ASSERT_EQ(act.calls.size(), 1u);
  EXPECT_EQ(act.calls[0].part, XmPRJ_PART_INDENT);
  EXPECT_EQ(act.calls[0].item, top);
  // with children, space opens; Control+Up on the child closes its parent
  leaf = add(t, "leaf", top);
  for (int i = 0; i < 40; i++) add(t, "more", top);
  TvtKey(TreeDisplay(), "space");
  Pump(150);
  EXPECT_EQ(XmPrjTreeGetState(t, top), XmSLAM_OPEN);
  TvtKey(TreeDisplay(), "Down");
  Pump(100);
  EXPECT_EQ(XmPrjTreeGetSelectedItem(t), leaf);
  // the wheel scrolls half a page, with Shift one row
  XmPrjTreePart &p = TP(t);
  int page = p.numVisibleRows;
  ASSERT_GT(page, 2);
  TvtClick(TreeDisplay(), XtWindow(t), 40, rowY(t, 1), 5);
  Pump(100);
  EXPECT_EQ(p.topRow, page - page / 2);
  String up[1] = {(String) "Up"};
  XtCallActionProc(t, "TreeScroll", nullptr, up, 1);
  Pump(50);
  EXPECT_EQ(p.topRow, page - page / 2 - 1);
  TvtKey(TreeDisplay(), "Up", "Control_L");
  Pump(150);
  EXPECT_EQ(XmPrjTreeGetState(t, top), XmSLAM_CLOSE);
  EXPECT_EQ(XmPrjTreeGetSelectedItem(t), top);
}

TEST_F(PrjTreeRevisionTable, NewTitlesKeepTheItemsSplitOverTheNewColumns) {
  Make();
  t_node *n = add(t, "1.4|Tue|ann|fix the reader");
  XtVaSetValues(t, XmNtitleString, "Rev|When|Who|Why", NULL);
  ASSERT_EQ(XmPrjTreeGetItemsCount(t, nullptr), 1);
  EXPECT_STREQ(XmPrjTreeGetTitleItemLabel(t, 4), "Why");
  EXPECT_STREQ(XmPrjTreeGetColumnLabel(t, n, 4), "fix the reader");
  EXPECT_EQ(ptCellColumnOf(n, 4), FindColumn(t, 4));
}
