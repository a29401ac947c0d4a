// XmPrjDesk: label wrapping, grid layout, sorting and freezing, items and
// selection calls, pointer and keyboard selection, rubber band, drags and
// clones, all on real widgets of the test display.
#include "prjtree_support.h"

#include <X11/extensions/XTest.h>
#include <Xm/Display.h>
#include <Xm/Form.h>
#include <Xm/ScrolledW.h>
#include <Xm/ScrollBar.h>
#include <cstring>
#include <string>
#include <vector>

#include "itemviews/PrjDeskI.h"
#include "itemviews/PrjDeskP.h"
#include <clocale>

namespace {

// Drives desk widgets with public calls, direct action calls and faked X input, then compares
// labels, grid fields and callback data. MakeDesk realizes the shell and creates the shared icon,
// so a test calls it before adding items. DeskLog copies what a callback receives, and Centre
// turns an item position into window coordinates from the widget's own cell fields, read through
// PDP. Faked input arrives through the X server, so events are pumped before a result is checked.
#define PDP(w) (((XmPrjDeskWidget)(w))->prj_desk)

// Records calls for one or more checks later on. Entry i of selected belongs to entry i of calls,
// so a test that reads both after a reset must clear both. The structs in calls are shallow copies
// whose pointers still refer to the widget's data.
struct DeskLog {
  std::vector<XmPrjDeskCallbackStruct> calls;
  std::vector<std::vector<std::string>> selected; // labels of the selected items per call
  static void record(Widget, XtPointer self, XtPointer data) {
    auto *log = (DeskLog *)self;
    auto *cbs = (XmPrjDeskCallbackStruct *)data;
    log->calls.push_back(*cbs);
    std::vector<std::string> labels;
    // The labels are copied into strings during the call, so the log does not depend on how long
    // the widget keeps its array.
    for (int i = 0; i < cbs->selectedCount; i++) labels.push_back(cbs->selectedLabels[i]);
    log->selected.push_back(labels);
  }
  std::vector<int> reasons() const {
    std::vector<int> r;
    for (auto &c : calls) r.push_back(c.reason);
    return r;
  }
};

class PrjDeskTest : public PrjTreeTest {
 protected:
  // Null until MakeDesk has run.
  XjtIcon *icon = nullptr;
  // A desk in a scrolled window under a form, realized, WIDTH x HEIGHT.
  Widget MakeDesk(ArgList args, Cardinal n, int width = 320, int height = 240) {
    // The shell gets its size before it is realized. The attachments below go on the desk's
    // parent, the scrolled window, since that is the form's child.
    XtVaSetValues(shell, XmNwidth, width, XmNheight, height, NULL);
    Widget form = XmCreateForm(shell, (String) "form", nullptr, 0);
    XtManageChild(form);
    Widget desk = XmCreateScrolledDeskList(form, (String) "files", args, n);
    XtVaSetValues(XtParent(desk), XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
    XtManageChild(desk);
    XtRealizeWidget(shell);
    icon = TestIcon(desk, "steelblue");
    Pump(150);
    return desk;
  }
  std::vector<std::string> Labels(Widget desk) {
    std::vector<std::string> out;
    char **labels = nullptr;
    int n = XmPrjDeskGetLabelList(desk, &labels);
    // The labels are copied before the list is released with a single XtFree.
    for (int i = 0; i < n; i++) out.push_back(labels[i]);
    XtFree((char *)labels);
    return out;
  }
  // Centre of the icon box of the item at POSITION in DESK.
  void Centre(Widget desk, int position, int *x, int *y) {
    XmPrjDeskPart &p = PDP(desk);
    int edge = ((XmPrjDeskWidget)desk)->primitive.shadow_thickness +
               ((XmPrjDeskWidget)desk)->primitive.highlight_thickness;
    // Position 4 in a desk of 3 columns is column 1, row 1; with topRow 1 that is the first
    // visible row. The point lies a quarter of the cell height down, which keeps it on the icon
    // and off the label.
    int cols = p.columns;
    *x = edge + p.marginWidth + (position % cols) * p.cellWidth + (p.cellWidth - p.hPad) / 2;
    *y = edge + p.marginHeight + (position / cols - p.topRow) * p.cellHeight + p.cellHeight / 4;
  }
  // The item must be in a visible row, because Centre computes a point without scrolling.
  void ClickItem(Widget desk, int position, unsigned button = 1) {
    int x, y;
    Centre(desk, position, &x, &y);
    TvtClick(XtDisplay(desk), XtWindow(desk), x, y, button);
    Pump(30);
  }
};

TEST_F(PrjDeskTest, LabelsWrapAfterMaxCharsAtFixedPlaces) {
  Widget desk = MakeDesk(nullptr, 0);
  struct {
    const char *label;
    int lines;
    const char *first;
  } rows[] = {
      {"abcdefghijkl", 1, "abcdefghijkl"},        // exactly 12
      {"abcdefghijklmno", 1, "abcdefghijklmno"},  // 15: the last three stay
      {"abcdefghijklmnopq", 2, "abcdefghijklm"},  // 17: breaks after the 13th
      {"abcdefghijklmnopqrstuvwxyz0123", 3, "abcdefghijklm"},
  };
  // The 30-character label fills lines of 13, 13 and 4 characters. The first line is compared
  // separately from the line count, so a break at the wrong place is caught as well.
  for (auto &row : rows) {
    l_node *n = XmPrjDeskAddItem(desk, row.label, icon, nullptr);
    XmPrjDeskItemRec *it = (XmPrjDeskItemRec *)n->data;
    EXPECT_EQ(XmStringLineCount(it->label), row.lines) << row.label;
    char *text = nullptr;
    XmStringGetLtoR(it->label, (String)XmFONTLIST_DEFAULT_TAG, &text);
    ASSERT_NE(text, nullptr);
    // Without a newline find returns npos, and substr then keeps the whole text, so one-line
    // labels pass through the same check.
    EXPECT_EQ(std::string(text).substr(0, std::string(text).find('\n')), row.first) << row.label;
    XtFree(text);
    // Wrapping affects only the drawn label; the item's text keeps the full name.
    EXPECT_STREQ(it->text, row.label);
  }
}

// The lines of LABEL joined by newlines.
std::string LabelText(XmString label) {
  std::string out;
  XmStringContext context;
  // A label that cannot be read gives an empty string.
  if (!XmStringInitContext(&context, label)) return out;
  char *text = nullptr;
  XmStringCharSet tag = nullptr;
  XmStringDirection direction;
  Boolean separator = False;
  while (XmStringGetNextSegment(context, &text, &tag, &direction, &separator)) {
    out += text;
    // The separator flag is set when a line break follows the segment, so the last line gets no
    // trailing newline. Text and tag are allocated for the caller and freed in each round.
    if (separator) out += '\n';
    XtFree(text);
    XtFree(tag);
  }
  XmStringFreeContext(context);
  return out;
}

// A name of 253 bytes keeps three lines (its start and its end), so the
// rows of the desk stay low; a UTF-8 name breaks between characters.
TEST_F(PrjDeskTest, LongAndMultibyteLabelsStayShortAndWhole) {
  Widget desk = MakeDesk(nullptr, 0);
  XmPrjDeskAddItem(desk, "short.c", icon, nullptr);
  // The row height with a one-line label is the base for the height check below.
  Dimension lowRow = PDP(desk).cellHeight;
  std::string longName = std::string(249, 'n') + ".c.x";
  l_node *n = XmPrjDeskAddItem(desk, longName.c_str(), icon, nullptr);
  XmPrjDeskItemRec *it = (XmPrjDeskItemRec *)n->data;
  EXPECT_EQ(XmStringLineCount(it->label), 3);
  // All three lines are 13 characters long: two runs of 13, then 3 dots, 6 letters and the 4
  // characters of the ending. The middle of the name is dropped.
  EXPECT_EQ(LabelText(it->label), std::string(13, 'n') + "\n" + std::string(13, 'n') + "\n..." + std::string(6, 'n') +
                                   ".c.x");
  EXPECT_STREQ(it->text, longName.c_str());
  // A third of the three-line label's height is one line, so the row may grow by two lines plus 2
  // pixels. A label height of 39 would allow 28 pixels.
  EXPECT_LE(PDP(desk).cellHeight, lowRow + 2 * it->labelHeight / 3 + 2);

  // The name is copied because a later setlocale call may overwrite the returned string.
  std::string saved = setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  std::string word;
  for (int i = 0; i < 20; i++) word += "\xc3\xbc";  // 20 characters, 40 bytes
  XmString label = pdWrapLabel(word.c_str(), 12);
  EXPECT_EQ(XmStringLineCount(label), 2);
  std::string lines = LabelText(label);
  // The offset counts bytes: 13 characters of 2 bytes each put the newline at 26. Breaking by
  // bytes would give a different offset or split a character.
  EXPECT_EQ(lines.find('\n'), 26u) << lines;  // after the 13th character
  XmStringFree(label);
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  setlocale(LC_CTYPE, saved.c_str());
}

TEST_F(PrjDeskTest, GridColumnsRowsAndScrollBar) {
  Arg args[4];
  Cardinal n = 0;
  // Cell width: 16 + 2 * (2 + 17) + 2 * 2 + 2 = 60 with narrow labels.
  XtSetArg(args[n], XmNhIconPad, 17); n++;
  XtSetArg(args[n], XmNshadowThickness, 2); n++;
  XtSetArg(args[n], XmNhighlightThickness, 2); n++;
  XtSetArg(args[n], XmNmaxChars, 2); n++;
  Widget desk = MakeDesk(args, n);
  Widget sw = XtParent(desk);
  EXPECT_STREQ(XtName(sw), "filesSW");
  Widget bar = XtNameToWidget(sw, "prjDeskScrollBar");
  ASSERT_NE(bar, nullptr);
  const char *names[] = {"a", "b", "c", "d", "e", "f", "g"};
  for (const char *name : names) XmPrjDeskAddItem(desk, name, icon, nullptr);
  XmPrjDeskPart &p = PDP(desk);
  EXPECT_EQ(p.cellWidth, 60);
  // Three 60-pixel cells fit in a width of 200 and a fourth does not, so seven items take three
  // rows, of which the height shows two.
  XtResizeWidget(desk, 200, p.cellHeight * 2 + 12 - 2, 0);
  EXPECT_EQ(p.columns, 3);
  EXPECT_EQ(p.totalRows, 3);
  EXPECT_EQ(p.visibleRows, 2);
  Pump(50);
  EXPECT_TRUE(XtIsManaged(bar));
  int max = 0, slider = 0;
  XtVaGetValues(bar, XmNmaximum, &max, XmNsliderSize, &slider, NULL);
  // The bar counts rows, not pixels: its maximum is the total and its slider the visible rows. Its
  // highest value is 3 - 2 = 1, which is where the scroll below must stop.
  EXPECT_EQ(max, 3);
  EXPECT_EQ(slider, 2);
  // Scrolling through the bar moves the top row; SetOrigins brings it back.
  XmPrjDeskScroll(desk, 2);
  EXPECT_EQ(p.topRow, 1);
  short x = -1, top = -1;
  EXPECT_EQ(XmPrjDeskGetOrigins(desk, &x, &top), 1);
  EXPECT_EQ(top, 1);
  EXPECT_EQ(XmPrjDeskSetOrigins(desk, 0, 0), 1);
  EXPECT_EQ(p.topRow, 0);
  // When every row fits, the bar goes and the top row is 0.
  XmPrjDeskScroll(desk, 2);
  // The desk has just been scrolled down, so the 0 below shows that the resize itself resets the
  // top row.
  XtResizeWidget(desk, 300, 400, 0);
  EXPECT_FALSE(XtIsManaged(bar));
  EXPECT_EQ(p.topRow, 0);
  // Hit tests by the grid: the item's boxes, nothing between them.
  int cx, cy;
  Centre(desk, 4, &cx, &cy);
  l_node **ids = nullptr;
  ASSERT_EQ(XmPrjDeskGetIdList(desk, &ids), 7);
  l_node *fifth = ids[4];
  // The list has one more entry than the count, a null end mark.
  EXPECT_EQ(ids[7], nullptr);
  XtFree((char *)ids);
  // XmPrjDeskWhichItem returns client data rather than a node, so the item needs some that can be
  // recognized. Position 4 is the fifth item.
  XmPrjDeskSetClientData(desk, fifth, (XtPointer)"fifth");
  EXPECT_STREQ((char *)XmPrjDeskWhichItem(desk, cx, cy), "fifth");
  // Pixel (1, 1) lies within the 4 pixels of shadow and highlight, where no item can be.
  EXPECT_EQ(XmPrjDeskWhichItem(desk, 1, 1), nullptr);
  TvtScreenshot(XtDisplay(desk), XtWindow(shell), "prjdesk_grid");
}

TEST_F(PrjDeskTest, SortingFreezingAndDeletingTheCurrentItem) {
  Widget desk = MakeDesk(nullptr, 0);
  for (const char *s : {"b", "c", "a"}) XmPrjDeskAddItem(desk, s, icon, nullptr);
  EXPECT_EQ(Labels(desk), (std::vector<std::string>{"a", "b", "c"}));

  // Sorting is turned off and the desk emptied, so the next list shows plain insertion order.
  // Turning it on again must sort the items already there.
  XtVaSetValues(desk, XmNsortItems, False, NULL);
  XmPrjDeskDeleteAllItems(desk);
  EXPECT_EQ(XmPrjDeskGetItemsCount(desk), 0);
  for (const char *s : {"b", "c", "a"}) XmPrjDeskAddItem(desk, s, icon, nullptr);
  EXPECT_EQ(Labels(desk), (std::vector<std::string>{"b", "c", "a"}));
  XtVaSetValues(desk, XmNsortItems, True, NULL);
  EXPECT_EQ(Labels(desk), (std::vector<std::string>{"a", "b", "c"}));

  // Frozen: no sorting until redisplay resumes.
  XmPrjDeskSetEditable(desk, False);
  EXPECT_FALSE(XmPrjDeskGetEditable(desk));
  XmPrjDeskAddItem(desk, "0", icon, nullptr);
  // While frozen, the new item stays at the end, although it sorts before the others.
  EXPECT_EQ(Labels(desk).back(), "0");
  XmPrjDeskSetEditable(desk, True);
  EXPECT_EQ(Labels(desk), (std::vector<std::string>{"0", "a", "b", "c"}));

  // Renaming re-sorts.
  l_node **ids = nullptr;
  XmPrjDeskGetIdList(desk, &ids);
  // ids[0] is the item "0", which moves to the end as "z". A null label is refused with 0 and
  // changes nothing.
  EXPECT_EQ(XmPrjDeskRenameItem(desk, "z", nullptr, ids[0]), 1);
  EXPECT_EQ(XmPrjDeskRenameItem(desk, nullptr, nullptr, ids[1]), 0);
  XtFree((char *)ids);
  EXPECT_EQ(Labels(desk), (std::vector<std::string>{"a", "b", "c", "z"}));

  // Deleting the current item makes the previous one current, or the next
  // one for the first item; the delete procedure runs once.
  XmPrjDeskGetIdList(desk, &ids);
  // The list is now a, b, c, z. Deleting c makes b current, and deleting a, the first item, makes
  // b current too, so both checks expect ids[1]. The array is a copy, and its entry for b stays
  // valid because b is never deleted.
  XmPrjDeskSetItem(desk, ids[2]);
  int deleted = 0;
  XmPrjDeskAddDeleteItemCallback(desk, ids[2], [](l_node *, XtPointer n) { ++*(int *)n; }, &deleted);
  XmPrjDeskDeleteItem(desk, ids[2]);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(XmPrjDeskGetSelectedItem(desk), ids[1]);
  XmPrjDeskSetItem(desk, ids[0]);
  XmPrjDeskDeleteItem(desk, ids[0]);
  EXPECT_EQ(XmPrjDeskGetSelectedItem(desk), ids[1]);
  XtFree((char *)ids);
  EXPECT_EQ(Labels(desk), (std::vector<std::string>{"b", "z"}));
}

// Returns 0 for a match, in the manner of strcmp, as XmPrjDeskFindItem expects; the tour function
// below returns True for a match instead.
static int sameData(XtPointer clientData, XtPointer data) { return clientData == data ? 0 : 1; }
static Boolean labelIsC(l_node *n, XtPointer, XtPointer) { return !strcmp(((XmPrjDeskItemRec *)n->data)->text, "c"); }

TEST_F(PrjDeskTest, SelectionCallsListsAndFinding) {
  Widget desk = MakeDesk(nullptr, 0);
  DeskLog changed;
  XtAddCallback(desk, XmNselectionChanged, DeskLog::record, &changed);
  int data[3];
  l_node *a = XmPrjDeskAddItem(desk, "a", icon, &data[0]);
  l_node *b = XmPrjDeskAddItem(desk, "b", icon, &data[1]);
  XmPrjDeskAddItem(desk, "c", icon, &data[2]);

  // Leaves no item selected, so the counts that follow start from 0.
  EXPECT_TRUE(XmPrjDeskDeselectItem(desk, a));
  EXPECT_EQ(XmPrjDeskGetSelectedItemCount(desk), 0);
  // A value other than null shows that the call itself clears the pointer when nothing is
  // selected.
  l_node **sel = (l_node **)1;
  EXPECT_EQ(XmPrjDeskGetSelectedItems(desk, &sel), 0);
  EXPECT_EQ(sel, nullptr);
  EXPECT_TRUE(XmPrjDeskSelectItem(desk, a));
  EXPECT_TRUE(XmPrjDeskSelectItem(desk, b));
  ASSERT_EQ(XmPrjDeskGetSelectedItems(desk, &sel), 2);
  EXPECT_EQ(sel[0], a);
  EXPECT_EQ(sel[1], b);
  EXPECT_EQ(sel[2], nullptr);
  XtFree((char *)sel);
  EXPECT_EQ(XmPrjDeskGetSelectedItemsCount(desk), 2);

  EXPECT_EQ(XmPrjDeskFindItem(desk, sameData, &data[1]), b);
  // No item here has null client data, so nothing matches.
  EXPECT_EQ(XmPrjDeskFindItem(desk, sameData, nullptr), nullptr);
  l_node *c = XmPrjDeskTourDesk(desk, labelIsC, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(XmPrjDeskGetClientDataFromItem(c), &data[2]);
  EXPECT_EQ(XmPrjDeskGetDeskWidgetFromItem(c), desk);
  XtPointer *users = nullptr;
  ASSERT_EQ(XmPrjDeskGetUserList(desk, &users), 3);
  EXPECT_EQ(users[1], &data[1]);
  XtFree((char *)users);

  // Drops the calls made so far, so that exactly one is expected from the next step. Setting a
  // null item makes the first one current and reports it.
  changed.calls.clear();
  XmPrjDeskSetItem(desk, nullptr);
  EXPECT_EQ(XmPrjDeskGetSelectedItem(desk), a);
  ASSERT_EQ(changed.calls.size(), 1u);
  EXPECT_EQ(changed.calls[0].reason, XmCR_SINGLE_SELECT);
  EXPECT_EQ(changed.calls[0].clientData, &data[0]);
  XtPointer selected = nullptr;
  // The resource gives the client data of the current item, not its node.
  XtVaGetValues(desk, XmNselected, &selected, NULL);
  EXPECT_EQ(selected, &data[0]);

  // Not a desk: refused quietly.
  Widget form = XtParent(XtParent(desk));
  // The count is -1 for a widget that is no desk, which differs from the 0 of an empty one.
  EXPECT_EQ(XmPrjDeskGetItemsCount(form), -1);
  EXPECT_EQ(XmPrjDeskAddItem(form, "x", icon, nullptr), nullptr);
  EXPECT_FALSE(XmPrjDeskSelectItem(form, a));
}

TEST_F(PrjDeskTest, PointerClicksDoubleClicksAndControlToggles) {
  Arg args[1];
  // Under policy 1 the desk reports clicks through the multiple selection callback, and Ctrl+click
  // can extend the selection.
  XtSetArg(args[0], XmNselectionPolicy, 1);
  Widget desk = MakeDesk(args, 1);
  for (const char *s : {"alpha", "beta", "gamma", "delta"}) XmPrjDeskAddItem(desk, s, icon, (XtPointer)s);
  DeskLog multi, def;
  XtAddCallback(desk, XmNmultipleSelectionCallback, DeskLog::record, &multi);
  XtAddCallback(desk, XmNdefaultActionCallback, DeskLog::record, &def);
  // Sorted: alpha beta delta gamma.
  ClickItem(desk, 1);
  ASSERT_EQ(multi.calls.size(), 1u);
  EXPECT_EQ(multi.calls[0].reason, XmCR_MULTIPLE_SELECT);
  EXPECT_STREQ(multi.calls[0].label, "beta");
  // Callback positions count from 1, so the item at index 1 is reported as 2. The position field
  // of a node counts from 0.
  EXPECT_EQ(multi.calls[0].position, 2);
  EXPECT_STREQ((char *)XmPrjDeskGetClientDataFromItem(XmPrjDeskGetSelectedItem(desk)), "beta");
  // Another item within the multi-click time: a second selection call.
  ClickItem(desk, 2);
  EXPECT_EQ(multi.calls.size(), 2u);
  EXPECT_TRUE(def.calls.empty());
  EXPECT_EQ(XmPrjDeskGetSelectedItemCount(desk), 1);
  // The same item again: the default action.
  ClickItem(desk, 2);
  ASSERT_EQ(def.calls.size(), 1u);
  EXPECT_EQ(def.calls[0].reason, XmCR_DEFAULT_ACTION);
  EXPECT_STREQ(def.calls[0].label, "delta");
  // Waits until the multi-click time has passed, so that the next click on the same item is not
  // taken as part of a double click.
  Pump(XtGetMultiClickTime(XtDisplay(desk)) + 50);

  // Ctrl+click adds and removes items of the selection.
  multi.calls.clear();
  multi.selected.clear();
  Display *dpy = XtDisplay(desk);
  KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L);
  // The server holds the key down until the release below, so nothing in between may leave the
  // test.
  XTestFakeKeyEvent(dpy, ctrl, True, CurrentTime);
  ClickItem(desk, 0);
  ClickItem(desk, 2);
  XTestFakeKeyEvent(dpy, ctrl, False, CurrentTime);
  Pump(30);
  ASSERT_EQ(multi.calls.size(), 2u);
  // delta was still selected from the clicks before, so the first Ctrl+click adds alpha to it. The
  // second one lands on delta and removes it, which is reported with selected 0.
  EXPECT_EQ(multi.selected[0], (std::vector<std::string>{"alpha", "delta"}));
  EXPECT_EQ(multi.calls[1].reason, XmCR_MULTIPLE_SELECT);
  EXPECT_EQ(multi.calls[1].selected, 0);
  EXPECT_EQ(multi.selected[1], (std::vector<std::string>{"alpha"}));
  EXPECT_EQ(XmPrjDeskGetSelectedItemCount(desk), 1);
  TvtScreenshot(dpy, XtWindow(shell), "prjdesk_selection");
}

TEST_F(PrjDeskTest, RubberBandSelectsTheItemsItMeets) {
  Arg args[1];
  XtSetArg(args[0], XmNselectionPolicy, 1);
  Widget desk = MakeDesk(args, 1, 400, 300);
  // Numbers from 10 to 29 have two digits each, so sorting keeps the order in which the items are
  // added.
  for (int i = 0; i < 20; i++) XmPrjDeskAddItem(desk, ("a" + std::to_string(10 + i)).c_str(), icon, nullptr);
  XmPrjDeskPart &p = PDP(desk);
  // With three or more columns the band leaves at least one column out, and with fewer than 20
  // there is a second row to reach.
  ASSERT_GE(p.columns, 3);
  ASSERT_LT(p.columns, 20);
  Display *dpy = XtDisplay(desk);
  // From the margin above the first item down over the first two columns
  // of rows 0 and 1.
  int x0, y0, x1, y1;
  Centre(desk, 0, &x0, &y0);
  // Position columns + 1 is the second item of the second row, the corner where the band ends.
  Centre(desk, p.columns + 1, &x1, &y1);
  int startX = x0 - p.cellWidth / 2 + 1, startY = 3; // above the icons, on no item
  TvtMotion(dpy, XtWindow(desk), startX, startY);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  Pump(20);
  // The pointer moves in quarters of the way, with events handled after each, as in a real drag;
  // step 4 lands exactly on (x1, y1).
  for (int step = 1; step <= 4; step++) {
    TvtMotion(dpy, XtWindow(desk), startX + (x1 - startX) * step / 4, startY + (y1 - startY) * step / 4);
    Pump(20);
  }
  TvtScreenshot(dpy, XtWindow(shell), "prjdesk_rubber_band");
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  Pump(40);
  l_node **sel = nullptr;
  int n = XmPrjDeskGetSelectedItems(desk, &sel);
  std::vector<std::string> got;
  for (int i = 0; i < n; i++) got.push_back(((XmPrjDeskItemRec *)sel[i]->data)->text);
  XtFree((char *)sel);
  std::vector<std::string> want = {"a10", "a11"};
  // The second row's labels depend on the number of columns, so they are looked up: with 5 columns
  // they would be a15 and a16.
  want.push_back(((XmPrjDeskItemRec *)l_find(p.items, p.columns)->data)->text);
  want.push_back(((XmPrjDeskItemRec *)l_find(p.items, p.columns + 1)->data)->text);
  EXPECT_EQ(got, want);
  // No corner is stored once the button is up, so no band counts as drawn.
  EXPECT_EQ(p.drawnX, PD_NO_CORNER);
}

TEST_F(PrjDeskTest, KeyboardMovesTheCurrentItem) {
  Widget desk = MakeDesk(nullptr, 0, 300, 300);
  for (int i = 0; i < 20; i++) XmPrjDeskAddItem(desk, ("k" + std::to_string(10 + i)).c_str(), icon, nullptr);
  XmPrjDeskPart &p = PDP(desk);
  ASSERT_GE(p.columns, 2);
  // The table uses index 1 + columns, which must not pass 19, the last item.
  ASSERT_LT(p.columns, 19);
  DeskLog changed;
  XtAddCallback(desk, XmNselectionChanged, DeskLog::record, &changed);
  // Calls the action directly with a bare KeyPress event, so the table tests movement without
  // focus or translations.
  auto key = [&](const char *param) {
    String params[] = {(String)param};
    XEvent ev{};
    ev.type = KeyPress;
    XtCallActionProc(desk, (String) "DeskKbdKey", &ev, params, 1);
  };
  auto current = [&] { return XmPrjDeskGetSelectedItem(desk)->position; };
  XmPrjDeskSetItem(desk, nullptr);
  changed.calls.clear();
  // Index 1 is in the first row, so with 3 columns "2" goes from 1 to 4 and "1" goes back. "5" and
  // "6" go to the first and last item.
  struct {
    const char *key;
    int from, to;
  } rows[] = {
      {"1", 0, 0},                     // first row: nothing above
      {"r", 0, 1},
      {"2", 1, 1 + p.columns},
      {"1", 1 + p.columns, 1},
      {"l", 1, 0},
      {"6", 0, 19},
      {"r", 19, 19},                   // last item: nothing after
      {"2", 19, 19},                   // last row: nothing below
      {"5", 19, 0},
  };
  for (auto &row : rows) {
    // Sets the start anew for each row, so one failure does not shift the rows after it.
    XmPrjDeskSetItem(desk, l_find(p.items, row.from));
    key(row.key);
    EXPECT_EQ(current(), row.to) << row.key << " from " << row.from;
    EXPECT_EQ(XmPrjDeskGetSelectedItemCount(desk), 1) << row.key;
    EXPECT_TRUE(((XmPrjDeskItemRec *)l_find(p.items, row.to)->data)->flags & XmPRJ_DESK_SELECTED);
  }
  // Real keys reach the actions through the translations.
  XSetInputFocus(XtDisplay(desk), XtWindow(shell), RevertToParent, CurrentTime);
  Pump(50);
  // The X focus is on the shell, and Motif then hands it on to the desk; without both steps the
  // faked key would not reach it.
  XmProcessTraversal(desk, XmTRAVERSE_CURRENT);
  Pump(50);
  XmPrjDeskSetItem(desk, l_find(p.items, 0));
  TvtKey(XtDisplay(desk), "Right");
  Pump(50);
  EXPECT_EQ(current(), 1);
}

TEST_F(PrjDeskTest, ButtonOneDragStartsAfterFourPixels) {
  Widget desk = MakeDesk(nullptr, 0);
  Widget xmDisplay = XmGetXmDisplay(XtDisplay(desk));
  // The setting sits on the display object shared by the widgets of the display, so the old value
  // is kept and put back at the end.
  unsigned char old = XmOFF;
  XtVaGetValues(xmDisplay, XmNenableBtn1Transfer, &old, NULL);
  XtVaSetValues(xmDisplay, XmNenableBtn1Transfer, XmBUTTON2_TRANSFER, NULL);
  for (const char *s : {"d1", "d2", "d3"}) XmPrjDeskAddItem(desk, s, icon, nullptr);
  DeskLog drags, single;
  XtAddCallback(desk, XmNstartDragCallback, DeskLog::record, &drags);
  XtAddCallback(desk, XmNsingleSelectionCallback, DeskLog::record, &single);
  // The drag starts on an item that is already current and selected.
  XmPrjDeskSetItem(desk, l_find(PDP(desk).items, 1));
  Display *dpy = XtDisplay(desk);
  int x, y;
  Centre(desk, 1, &x, &y);
  TvtMotion(dpy, XtWindow(desk), x, y);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  Pump(20);
  TvtMotion(dpy, XtWindow(desk), x + 4, y);
  Pump(20);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  Pump(30);
  ASSERT_EQ(drags.calls.size(), 1u);
  EXPECT_EQ(drags.calls[0].reason, XmCR_PRJ_START_DRAG);
  EXPECT_STREQ(drags.calls[0].label, "d2");
  // A press that turned into a drag must not also count as a click.
  EXPECT_TRUE(single.calls.empty());
  Pump(XtGetMultiClickTime(dpy) + 50);
  // Released in place: a normal click.
  ClickItem(desk, 1);
  EXPECT_EQ(drags.calls.size(), 1u);
  ASSERT_EQ(single.calls.size(), 1u);
  EXPECT_STREQ(single.calls[0].label, "d2");
  XtVaSetValues(xmDisplay, XmNenableBtn1Transfer, old, NULL);
}

TEST_F(PrjDeskTest, ClonesMirrorTheMothersItems) {
  Widget mother = MakeDesk(nullptr, 0, 420, 240);
  Widget form = XtParent(XtParent(mother));
  // The mother is confined to the left half of the form, which leaves the right half for the
  // clone.
  XtVaSetValues(XtParent(mother), XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, 50, NULL);
  Arg args[1];
  XtSetArg(args[0], XmNmother, mother);
  Widget clone = XmCreateScrolledDeskList(form, (String) "clone", args, 1);
  XtVaSetValues(XtParent(clone), XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 50, XmNrightAttachment, XmATTACH_FORM,
                NULL);
  XtManageChild(clone);
  Pump(100);
  WidgetList clones = nullptr;
  Cardinal numClones = 0;
  XtVaGetValues(clone, XmNclones, &clones, XmNnumClones, &numClones, NULL);
  // The list is asked for through the clone, yet it names the clone itself: it is the mother's
  // list.
  ASSERT_EQ(numClones, 1u);
  EXPECT_EQ(clones[0], clone);

  XtVaSetValues(clone, XmNsortItems, False, NULL);
  // Items added through the clone go to the mother, in insertion order because sorting was just
  // turned off.
  for (const char *s : {"m3", "m1", "m2"}) XmPrjDeskAddItem(clone, s, icon, nullptr);
  EXPECT_EQ(XmPrjDeskGetItemsCount(mother), 3);
  EXPECT_EQ(Labels(mother), (std::vector<std::string>{"m3", "m1", "m2"}));
  // Setting sortItems on the clone sorts the mother's items.
  XtVaSetValues(clone, XmNsortItems, True, NULL);
  EXPECT_TRUE(PDP(mother).sortItems);
  EXPECT_EQ(Labels(clone), (std::vector<std::string>{"m1", "m2", "m3"}));
  // The current item and the selection are the mother's.
  l_node *second = l_find(PDP(mother).items, 1);
  XmPrjDeskSetItem(clone, second);
  EXPECT_EQ(XmPrjDeskGetSelectedItem(mother), second);
  // A click in the clone's own window must change the mother's current item and leave one item
  // selected.
  ClickItem(clone, 2);
  EXPECT_EQ(XmPrjDeskGetSelectedItem(mother)->position, 2);
  EXPECT_EQ(XmPrjDeskGetSelectedItemCount(mother), 1);
  TvtScreenshot(XtDisplay(mother), XtWindow(shell), "prjdesk_clone");
  // A clone goes; the mother keeps her items.
  XtDestroyWidget(XtParent(clone));
  Pump(30);
  XtVaGetValues(mother, XmNnumClones, &numClones, NULL);
  // The mother has dropped the destroyed clone from her list.
  EXPECT_EQ(numClones, 0u);
  EXPECT_EQ(XmPrjDeskGetItemsCount(mother), 3);
}

} // namespace
