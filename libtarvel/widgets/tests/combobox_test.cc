// XjtComboBox on the test display: the three types, the popup list driven
// with the pointer and the keyboard, and the list functions.
#include <gtest/gtest.h>
#include <Xm/Xm.h>
#include <Xm/RowColumn.h>
#include <Xm/List.h>
#include <Xm/Text.h>
#include <Xm/ScrollBar.h>
#include <X11/extensions/XTest.h>
#include <string>
#include <vector>

#include "widgets/ComboBoxP.h"
#include "xtest_support.h"

// Drives real combo boxes on an X display and checks what their callbacks report as well as their
// private record, read through this macro. The first SetUp opens the application context and
// display, which later tests reuse, while the shell, the box and the strings are made anew for
// each test. A test creates a combo box with Make, realizes it with Show, then sends input or
// calls the list functions. Input takes effect only while events are processed, so pumpUntil runs
// the event loop until the expected state or callback is seen.
#define CB(w) (((XjtComboBoxWidget)(w))->combo_box)

static XtAppContext app;
static Display *dpy;
// Emptied by each SetUp, so a test sees only the warnings raised since its own start.
static std::vector<std::string> warnings;

static void warningHandler(String msg) { warnings.push_back(msg ? msg : ""); }

// Records callbacks for later checks; the object is passed as client data and must outlive the
// events that can reach it.
struct Calls {
  std::vector<XjtComboBoxCallbackStruct> calls;
  std::vector<std::string> texts;
  std::vector<std::string> lists;  // which list each call came from
  static void record(Widget, XtPointer self, XtPointer call) {
    Calls *c = (Calls *)self;
    XjtComboBoxCallbackStruct *cbs = (XjtComboBoxCallbackStruct *)call;
    c->calls.push_back(*cbs);
    // The text is made during the callback, so that later checks need not follow the item pointer
    // in the copied structure.
    char *t = cbs->item ? (char *)XmStringUnparse(cbs->item, NULL, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                                  NULL, 0, XmOUTPUT_ALL)
                        : nullptr;
    // A call without an item adds an empty text, which keeps calls and texts at matching indexes.
    c->texts.push_back(t ? t : "");
    XtFree(t);
  }
};

// Does nothing itself: its timeout only wakes XtAppProcessEvent, which would otherwise block when
// no event comes.
static void tick(XtPointer, XtIntervalId *) {}

// Processes events, timers and work procedures (the popup's grabs are set
// up by one) until COND holds or MS milliseconds passed.
static bool pumpUntil(int ms, bool (*cond)(void *), void *closure) {
  // Counts timer steps of 2 ms and not clock time, so slow handlers can make the real wait longer
  // than asked.
  for (int waited = 0;; waited += 2) {
    if (cond && cond(closure)) return true;
    // Without a condition the function is a plain delay and returns false.
    if (waited >= ms) return cond ? cond(closure) : false;
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
    XtAppAddTimeOut(app, 2, tick, nullptr);
    XtAppProcessEvent(app, XtIMAll);
  }
}

// Both conditions read the widget's own state flag and not whether the popup window is visible.
static bool poppedDown(void *w) { return !(CB((Widget)w).state & CB_POPPED_UP); }
static bool poppedUp(void *w) { return (CB((Widget)w).state & CB_POPPED_UP) != 0; }
static bool haveCalls(void *c) { return !((Calls *)c)->calls.empty(); }

class ComboBoxTest : public ::testing::Test {
 protected:
  Widget shell = nullptr, box = nullptr;
  std::vector<XmString> strings;
  void SetUp() override {
    if (!app) {
      XtToolkitInitialize();
      app = XtCreateApplicationContext();
      int argc = 1;
      static char name[] = "combobox_test";
      char *argv[] = {name, nullptr};
      dpy = XtOpenDisplay(app, nullptr, "combobox_test", "Tarvel", nullptr, 0, &argc, argv);
      XtAppSetWarningHandler(app, warningHandler);
    }
    // Stands outside the block above because a failed opening leaves dpy null for the later tests
    // too, and each of them must stop here.
    ASSERT_NE(dpy, nullptr) << "no display";
    warnings.clear();
    shell = XtVaAppCreateShell("combo", "Tarvel", topLevelShellWidgetClass, dpy, XmNx, 100, XmNy, 100,
                               NULL);
    box = XtVaCreateManagedWidget("box", xmRowColumnWidgetClass, shell, NULL);
    for (const char *s : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta",
                          "iota", "kappa", "lambda", "mu"})
      strings.push_back(XmStringCreateLocalized((char *)s));
  }
  // Also runs after a SetUp that stopped early, hence the test of shell. The strings go after the
  // widgets that were given them, and the last pump handles leftover events before the next test.
  void TearDown() override {
    if (shell) XtDestroyWidget(shell);
    for (XmString s : strings) XmStringFree(s);
    Pump(30);
  }
  void Pump(int ms = 60) { pumpUntil(ms, nullptr, nullptr); }
  // Uses the first count of the twelve strings. Positions count from 1, so selected 3 shows
  // "gamma". The widget is managed but has no window until Show.
  Widget Make(int type, int count = 5, int selected = 1) {
    Arg a[4];
    XtSetArg(a[0], XmNcomboBoxType, type);
    XtSetArg(a[1], XmNitems, strings.data());
    XtSetArg(a[2], XmNitemCount, count);
    XtSetArg(a[3], XmNselectedPosition, selected);
    Widget c = XjtCreateComboBox(box, (String) "combo", a, 4);
    XtManageChild(c);
    return c;
  }
  void Show() {
    XtRealizeWidget(shell);
    // The shell must be viewable before it can take the focus, or the X server answers with an
    // error.
    Pump(150);
    XSetInputFocus(dpy, XtWindow(shell), RevertToParent, CurrentTime);
    Pump(50);
  }
  // Motif returns an allocated copy of the text, which is freed here once it is in the
  // std::string.
  static std::string Text(Widget c) {
    char *s = XmTextGetString(XjtComboBoxGetText(c));
    std::string r = s ? s : "";
    XtFree(s);
    return r;
  }
};

TEST_F(ComboBoxTest, ThreeTypesEditableAndReadOnly) {
  Widget edit = Make(XjtDROP_DOWN_COMBO_BOX);
  Widget choice = Make(XjtDROP_DOWN_LIST, 5, 3);
  Widget popup = Make(XjtPOPUP_LIST);
  // The fourth box is given the type that the widget does not keep; its effect is checked further
  // down.
  Widget zero = Make(XjtCOMBO_BOX);
  Show();
  Boolean editable = False;
  XtVaGetValues(XjtComboBoxGetText(edit), XmNeditable, &editable, NULL);
  EXPECT_TRUE(editable);
  XtVaGetValues(XjtComboBoxGetText(choice), XmNeditable, &editable, NULL);
  EXPECT_FALSE(editable);
  EXPECT_EQ(Text(edit), "alpha");
  EXPECT_EQ(Text(choice), "gamma");
  // the list-only type has neither text nor arrow
  EXPECT_EQ(XjtComboBoxGetText(popup), nullptr);
  EXPECT_EQ(XjtComboBoxGetArrow(popup), nullptr);
  EXPECT_NE(XjtComboBoxGetList(popup), nullptr);
  // type 0 becomes a drop-down list, with a warning
  EXPECT_EQ(CB(zero).comboBoxType, XjtDROP_DOWN_LIST);
  bool warned = false;
  for (auto &w : warnings) warned |= w.find("XmCOMBO_BOX") != std::string::npos;
  EXPECT_TRUE(warned);
  // the synthetic resources report the children
  int count = 0;
  Dimension arrowSize = 0;
  XtVaGetValues(choice, XmNitemCount, &count, XmNarrowSize, &arrowSize, NULL);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(arrowSize, XjtComboBoxGetArrow(choice)->core.height);
  // the arrow sits right of the text, at least 15 pixels wide
  Widget arrow = XjtComboBoxGetArrow(choice), text = XjtComboBoxGetText(choice);
  EXPECT_GE(arrow->core.width, 15);
  EXPECT_GE(arrow->core.x, text->core.x + (int)text->core.width);
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(shell), "combobox_types").empty());
  // the class's functions refuse other widgets
  EXPECT_EQ(XjtComboBoxGetText(box), nullptr);
  EXPECT_EQ(XjtComboBoxSelectPos(box, 1, False), -1);
  EXPECT_EQ(XjtComboBoxProcessXY(box, 0, 0), 0);
}

TEST_F(ComboBoxTest, ArrowClickLeavesTheListUpAndAClickChooses) {
  Widget c = Make(XjtDROP_DOWN_LIST, 5, 1);
  Show();
  Calls sel;
  XtAddCallback(c, XmNselectionCallback, Calls::record, &sel);
  Widget arrow = XjtComboBoxGetArrow(c);
  TvtClick(dpy, XtWindow(arrow), arrow->core.width / 2, arrow->core.height / 2);
  ASSERT_TRUE(pumpUntil(1000, poppedUp, c));
  // Gives the button release time to arrive: the list has to stay up after a complete click, not
  // just while the button is held.
  Pump(150);
  EXPECT_TRUE(poppedUp(c));
  Widget shellW = XjtComboBoxGetShell(c), list = XjtComboBoxGetList(c);
  EXPECT_TRUE(XtIsRealized(shellW));
  // the list opens below the box
  Position bx, by, lx, ly;
  XtTranslateCoords(c, 0, 0, &bx, &by);
  XtTranslateCoords(list, 0, 0, &lx, &ly);
  // Allows the list to overlap the lower edge of the box by up to 4 pixels.
  EXPECT_GE(ly, by + (int)c->core.height - 4);
  EXPECT_FALSE(TvtScreenshot(dpy, RootWindow(dpy, DefaultScreen(dpy)), "combobox_popped").empty());
  // a click on the third entry chooses it
  Dimension itemH = 0;
  XmListPosToBounds(list, 3, nullptr, nullptr, nullptr, &itemH);
  Position ix, iy;
  Dimension iw, ih;
  ASSERT_TRUE(XmListPosToBounds(list, 3, &ix, &iy, &iw, &ih));
  // Aims at the middle of the row's height, a little in from its left edge.
  TvtClick(dpy, XtWindow(list), ix + 5, iy + ih / 2);
  ASSERT_TRUE(pumpUntil(1000, haveCalls, &sel));
  EXPECT_TRUE(pumpUntil(500, poppedDown, c));
  ASSERT_EQ(sel.calls.size(), 1u);
  EXPECT_EQ(sel.calls[0].reason, XjtCR_COMBO_SELECT);
  EXPECT_EQ(sel.calls[0].item_position, 3);
  EXPECT_EQ(sel.texts[0], "gamma");
  EXPECT_EQ(Text(c), "gamma");
  EXPECT_EQ(CB(c).selectedPosition, 3);
  // a press outside the list takes it down without a choice
  TvtClick(dpy, XtWindow(arrow), 2, 2);
  ASSERT_TRUE(pumpUntil(1000, poppedUp, c));
  Pump(100);
  // The shell was asked to stand at 100,100, so this point of the root window is meant to miss
  // both the box and its list.
  TvtClick(dpy, RootWindow(dpy, DefaultScreen(dpy)), 5, 5);
  EXPECT_TRUE(pumpUntil(1000, poppedDown, c));
  // Still the one call from the choice of "gamma": taking the list down this way must not notify.
  EXPECT_EQ(sel.calls.size(), 1u);
}

TEST_F(ComboBoxTest, ReturnHandsTheTypedStringAndKeysStep) {
  Widget c = Make(XjtDROP_DOWN_COMBO_BOX, 5, 2);
  Show();
  Calls sel, act;
  XtAddCallback(c, XmNselectionCallback, Calls::record, &sel);
  XtAddCallback(c, XmNactivateCallback, Calls::record, &act);
  Widget text = XjtComboBoxGetText(c);
  XmProcessTraversal(text, XmTRAVERSE_CURRENT);
  Pump(50);
  XmTextSetString(text, (char *)"omega");
  TvtKey(dpy, "Return");
  ASSERT_TRUE(pumpUntil(1000, haveCalls, &act));
  // Only the activate callback was waited for, so the selection callback must have been called by
  // then as well.
  ASSERT_EQ(sel.calls.size(), 1u);
  EXPECT_EQ(sel.calls[0].reason, XmCR_ACTIVATE);
  // "omega" is not in the list, so the position is 0 while the item still carries the typed text.
  EXPECT_EQ(sel.calls[0].item_position, 0);
  EXPECT_EQ(sel.texts[0], "omega");
  EXPECT_EQ(act.texts[0], "omega");
  EXPECT_EQ(CB(c).selectedPosition, 0);
  // a string of the list selects its position
  XmTextSetString(text, (char *)"delta");
  // Without this the earlier call would satisfy haveCalls at once and the key would not be waited
  // for.
  sel.calls.clear();
  TvtKey(dpy, "Return");
  ASSERT_TRUE(pumpUntil(1000, haveCalls, &sel));
  EXPECT_EQ(sel.calls[0].item_position, 4);
  // Up with nothing selected selects the first; Up on the first does nothing
  XmListDeselectAllItems(XjtComboBoxGetList(c));
  TvtKey(dpy, "Up");
  Pump(80);
  EXPECT_EQ(CB(c).selectedPosition, 1);
  EXPECT_EQ(Text(c), "alpha");
  TvtKey(dpy, "Up");
  Pump(80);
  EXPECT_EQ(CB(c).selectedPosition, 1);
  TvtKey(dpy, "Down");
  Pump(80);
  EXPECT_EQ(Text(c), "beta");
  // Escape in the popped list takes it down
  TvtKey(dpy, "Down", "Control_L");
  ASSERT_TRUE(pumpUntil(1000, poppedUp, c));
  Pump(100);
  TvtKey(dpy, "Escape");
  EXPECT_TRUE(pumpUntil(1000, poppedDown, c));
}

TEST_F(ComboBoxTest, ListFunctionsKeepTheSelection) {
  Widget c = Make(XjtDROP_DOWN_LIST, 4, 1);
  Show();
  Calls sel;
  XtAddCallback(c, XmNselectionCallback, Calls::record, &sel);
  int count = 0;
  XjtComboBoxAddItem(c, strings[0], 0, True);  // present: unchanged
  XtVaGetValues(c, XmNitemCount, &count, NULL);
  EXPECT_EQ(count, 4);
  XjtComboBoxAddItem(c, strings[0], 0, False);  // duplicate allowed
  XtVaGetValues(c, XmNitemCount, &count, NULL);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(XjtComboBoxSetItem(c, strings[8]), 0);
  // The list is now alpha, beta, gamma, delta, alpha: "gamma" is still third, so position 0 did
  // not put the duplicate at the front.
  EXPECT_EQ(XjtComboBoxSelectItem(c, strings[2], False), 3);
  EXPECT_EQ(Text(c), "gamma");
  EXPECT_TRUE(sel.calls.empty());
  // deleting the selected item selects the one above, notifying on request
  XjtComboBoxDeletePos(c, 3, False);
  EXPECT_EQ(Text(c), "beta");
  EXPECT_TRUE(sel.calls.empty());
  XjtComboBoxSelectPos(c, 1, False);
  // Before this the list is alpha, beta, delta, alpha; afterwards "beta" is first, so the position
  // stays 1 but the text changes.
  XjtComboBoxDeletePos(c, 1, True);  // the first: the second moves up into place
  EXPECT_EQ(Text(c), "beta");
  EXPECT_EQ(CB(c).selectedPosition, 1);
  ASSERT_EQ(sel.calls.size(), 1u);
  // The change came from a function call and not from user input, so there is no event to pass on.
  EXPECT_EQ(sel.calls[0].event, nullptr);
  EXPECT_EQ(sel.calls[0].reason, XjtCR_COMBO_SELECT);
  // Replacing an item by itself returns 0; the next call finds "beta" at position 1 and returns
  // that, and the text follows because the item is selected.
  EXPECT_EQ(XjtComboBoxReplaceItem(c, strings[1], strings[1]), 0);
  EXPECT_EQ(XjtComboBoxReplaceItem(c, strings[1], strings[9]), 1);
  EXPECT_EQ(Text(c), "kappa");
  XjtComboBoxDeleteAllItems(c);
  EXPECT_EQ(Text(c), "");
}

TEST_F(ComboBoxTest, BoxAtTheBottomOpensItsListAbove) {
  int sh = HeightOfScreen(DefaultScreenOfDisplay(dpy));
  XtVaSetValues(shell, XmNy, sh - 60, NULL);
  Widget c = Make(XjtDROP_DOWN_LIST, 8, 1);
  Show();
  XtVaSetValues(shell, XmNy, sh - 60, NULL);
  // Moves the window directly too, in case the position set through the resources was not taken
  // over; at most 60 pixels then remain below the top of the shell.
  XMoveWindow(dpy, XtWindow(shell), 100, sh - 60);
  Pump(100);
  // A point inside the box opens the list without any pointer event.
  XjtComboBoxProcessXY(c, c->core.width / 2, c->core.height / 2);
  ASSERT_TRUE(pumpUntil(1000, poppedUp, c));
  Widget s = XjtComboBoxGetShell(c);
  Position bx, by;
  XtTranslateCoords(c, 0, 0, &bx, &by);
  // The lower edge of the popup may touch the top of the box but not pass it.
  EXPECT_LE(s->core.y + (int)s->core.height, by);
  XtCallActionProc(XjtComboBoxGetList(c), "CBCancel", nullptr, nullptr, 0);
  // Checked without pumping, so the action must clear the flag before it returns.
  EXPECT_TRUE(poppedDown(c));
}

TEST_F(ComboBoxTest, WheelScrollsTheListWithinItsEnds) {
  Arg a[1];
  // Four visible rows out of twelve items leave something to scroll.
  XtSetArg(a[0], XmNvisibleItemCount, 4);
  Widget c = Make(XjtDROP_DOWN_LIST, 12, 1);
  XtSetValues(c, a, 1);
  Show();
  Widget list = XjtComboBoxGetList(c), bar = nullptr;
  XtVaGetValues(XtParent(list), XmNverticalScrollBar, &bar, NULL);
  ASSERT_NE(bar, nullptr);
  XtManageChild(bar);
  int value, slider, max, inc, page;
  auto read = [&] {
    XtVaGetValues(bar, XmNvalue, &value, XmNsliderSize, &slider, XmNmaximum, &max, XmNincrement, &inc,
                  XmNpageIncrement, &page, NULL);
  };
  read();
  ASSERT_GT(max - slider, 0);
  // The steps call the scroll action directly. The second parameter "2" asks for part of a page: a
  // page increment of 3 then moves 3 - 3 / 2 = 2.
  struct { const char *p0, *p1; } steps[] = {{"PageDown", "2"}, {"Down", nullptr}, {"PageDown", nullptr}};
  for (auto &s : steps) {
    read();
    int before = value;
    String params[2] = {(String)s.p0, (String)s.p1};
    XtCallActionProc(list, "CBListScroll", nullptr, params, s.p1 ? 2 : 1);
    read();
    int want = std::string(s.p0) == "Down" ? before + inc : s.p1 ? before + page - page / 2 : before + page;
    // The largest value of a scroll bar is its maximum less the slider: 12 and 4 would end at 8,
    // and a step beyond stops there.
    EXPECT_EQ(value, std::min(want, max - slider)) << s.p0;
  }
  String up[1] = {(String) "PageUp"};
  // Repeats the step to run into the upper end, where the value must stop at 0.
  for (int i = 0; i < 5; i++) XtCallActionProc(list, "CBListScroll", nullptr, up, 1);
  read();
  EXPECT_EQ(value, 0);
}
