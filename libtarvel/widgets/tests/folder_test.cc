// XmFolder on the test display: many pages with scrolled tabs, the pointer,
// the keys and the page menu choosing pages, pages added and removed while
// shown, and the answers of the geometry manager.
#include <gtest/gtest.h>
#include <Xm/Xm.h>
#include <Xm/Label.h>
#include <Xm/Text.h>
#include <Xm/Form.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <string>
#include <vector>

#include "widgets/ComboBox.h"
#include "widgets/FolderP.h"
#include "xtest_support.h"

static XtAppContext app;
static Display *dpy;

// Calls of changePageCallback; those that say a page child is managed
// again (reason 547) are kept apart.
struct Calls {
  std::vector<XmFolderCallbackStruct> calls, managed;
  static void record(Widget, XtPointer self, XtPointer call) {
    auto *cbs = (XmFolderCallbackStruct *)call;
    XmFolderCallbackStruct copy = *cbs;
    copy.event = cbs->event ? (XEvent *)1 : nullptr;  // only whether there was one
    (cbs->reason == XmCR_FOLDER_PAGE_MANAGED ? ((Calls *)self)->managed : ((Calls *)self)->calls)
        .push_back(copy);
  }
  void clear() {
    calls.clear();
    managed.clear();
  }
};

static void pump(int ms) { TvtPump(app, ms); }

class FolderTest : public ::testing::Test {
 protected:
  Widget shell = nullptr, folder = nullptr;
  Calls calls;
  std::vector<Widget> pages;

  void SetUp() override {
    if (!app) {
      XtToolkitInitialize();
      app = XtCreateApplicationContext();
      int argc = 1;
      static char name[] = "folder_test";
      char *argv[] = {name, nullptr};
      dpy = XtOpenDisplay(app, nullptr, "folder_test", "Tarvel", nullptr, 0, &argc, argv);
    }
    ASSERT_NE(dpy, nullptr) << "no display";
  }
  void TearDown() override {
    if (shell) XtDestroyWidget(shell);
    pump(20);
  }
  // A folder of N pages, each a label child ("page1" ...), in a shell of WIDTH.
  void build(int n, int width, bool useMenu = false, bool allowResize = false) {
    shell = XtVaAppCreateShell("folder", "Tarvel", topLevelShellWidgetClass, dpy, XmNx, 50, XmNy, 50,
                               XmNallowShellResize, allowResize, NULL);
    folder = XtVaCreateWidget("folder", xmFolderWidgetClass, shell, XmNuseMenu, useMenu, XmNwidth, width,
                              XmNheight, 200, NULL);
    XtAddCallback(folder, XmNchangePageCallback, Calls::record, &calls);
    for (int i = 1; i <= n; i++) {
      std::string name = "page" + std::to_string(i);
      XmString label = XmStringCreateLocalized((char *)("Tab " + std::to_string(i)).c_str());
      Widget c = i == 1 ? XtVaCreateManagedWidget(name.c_str(), xmTextWidgetClass, folder, XmNfolderLabelString,
                                                  label, NULL)
                        : XtVaCreateManagedWidget(name.c_str(), xmLabelWidgetClass, folder,
                                                  XmNfolderLabelString, label, NULL);
      XmStringFree(label);
      pages.push_back(c);
    }
    XtManageChild(folder);
    XtRealizeWidget(shell);
    XtVaSetValues(shell, XmNwidth, width, NULL);
    pump(150);
  }
  int activeNumber() { return XmFolderGetPageNumberByFolderId(folder, XmFolderGetActivePage(folder)); }
  void clickTab(int page) {
    XmFolderPageRec &p = FOLDER(folder).pages[page - 1];
    TvtClick(dpy, XtWindow(folder), p.tabX + p.tabWidth / 2, p.tabY + p.tabHeight / 2);
    pump(80);
  }
};

TEST_F(FolderTest, ManyPagesScrollTheTabRowAndTheShownPageFollowsTheChoice) {
  build(12, 300);
  XmFolderPart &f = FOLDER(folder);
  ASSERT_EQ(XmFolderGetNumPages(folder), 12);
  EXPECT_EQ(activeNumber(), 1);
  EXPECT_TRUE(f.rightArrowShown);
  EXPECT_FALSE(f.leftArrowShown);
  EXPECT_LT(f.visibleTabCount, 12);
  // Only the shown page's child is managed; the others wait off the screen.
  EXPECT_TRUE(XtIsManaged(pages[0]));
  for (int i = 1; i < 12; i++) EXPECT_FALSE(XtIsManaged(pages[i])) << i;
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(shell), "folder_many_pages").empty());

  // A click on the right arrow scrolls the tabs by one.
  int visible = f.visibleTabCount;
  TvtClick(dpy, XtWindow(folder), f.rightArrow.x + 2, f.rightArrow.y + 2);
  pump(80);
  EXPECT_EQ(f.topTab, 2);
  EXPECT_TRUE(f.leftArrowShown);
  EXPECT_EQ(activeNumber(), 1);
  EXPECT_TRUE(calls.calls.empty());

  // A tab click chooses its page (reason 10, with the event); the child is shown.
  int page = f.topTab + visible - 2;
  clickTab(page);
  EXPECT_EQ(activeNumber(), page);
  ASSERT_EQ(calls.calls.size(), 1u);
  EXPECT_EQ(calls.calls[0].reason, XmCR_FOLDER_USER_CHOICE);
  EXPECT_EQ(calls.calls[0].old_folder_id, XmFolderGetFolderIdByPageNumber(folder, 1));
  EXPECT_EQ(calls.calls[0].new_folder_id, XmFolderGetFolderIdByPageNumber(folder, page));
  EXPECT_NE(calls.calls[0].event, nullptr);
  ASSERT_EQ(calls.managed.size(), 1u);
  EXPECT_EQ(calls.managed[0].new_folder_id, calls.calls[0].new_folder_id);
  EXPECT_TRUE(XtIsManaged(pages[page - 1]));
  EXPECT_FALSE(XtIsManaged(pages[0]));
  EXPECT_EQ(XmFolderGetActivePageWidget(folder), pages[page - 1]);
  // The page child fills the frame under the tabs.
  EXPECT_EQ(pages[page - 1]->core.y, (Position)(f.tabRowHeight + 2));
  EXPECT_EQ(pages[page - 1]->core.width, (Dimension)(folder->core.width - 2 * (2 + 2)));

  // Clicking the shown tab calls again with reason 10.
  calls.clear();
  clickTab(page);
  ASSERT_EQ(calls.calls.size(), 1u);
  EXPECT_EQ(calls.calls[0].reason, XmCR_FOLDER_USER_CHOICE);
  EXPECT_EQ(calls.calls[0].old_folder_id, calls.calls[0].new_folder_id);

  // Showing the last page by program brings its tab into view.
  int last = XmFolderGetFolderIdByPageNumber(folder, 12);
  EXPECT_TRUE(XmFolderSetActivePage(folder, last, False));
  pump(50);
  EXPECT_EQ(activeNumber(), 12);
  EXPECT_LE(f.topTab, 12);
  EXPECT_GE(f.topTab + f.visibleTabCount - 1, 12);
  EXPECT_FALSE(f.rightArrowShown);
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(shell), "folder_last_page").empty());
  EXPECT_FALSE(XmFolderSetActivePage(folder, 0, True));
  EXPECT_FALSE(XmFolderSetActivePage(folder, 999, True));
}

TEST_F(FolderTest, HeldArrowRepeatsAndShiftArrowChangesThePage) {
  build(12, 300);
  XmFolderPart &f = FOLDER(folder);
  ASSERT_TRUE(f.rightArrowShown);
  // Held for about 0.6 s: the first step after 250 ms, then every 100 ms.
  TvtMotion(dpy, XtWindow(folder), f.rightArrow.x + 2, f.rightArrow.y + 2);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XFlush(dpy);
  pump(620);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XFlush(dpy);
  pump(80);
  int top = f.topTab;
  EXPECT_GE(top, 3);
  EXPECT_LE(top, 6);
  EXPECT_EQ(f.pressedArrow, 0);
  EXPECT_EQ(activeNumber(), 1);
  EXPECT_TRUE(calls.calls.empty());
  // Shift with an arrow steps the page instead.
  XmFolderBox left = f.leftArrow;
  ASSERT_TRUE(f.leftArrowShown);
  XmFolderSetActivePage(folder, XmFolderGetFolderIdByPageNumber(folder, 5), False);
  pump(50);
  TvtMotion(dpy, XtWindow(folder), left.x + 2, left.y + 2);
  KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
  XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
  XFlush(dpy);
  pump(100);
  EXPECT_EQ(activeNumber(), 4);
  ASSERT_EQ(calls.calls.size(), 1u);
  EXPECT_EQ(calls.calls[0].reason, XmCR_FOLDER_USER_CHOICE);
}

TEST_F(FolderTest, KeysChoosePagesAlsoWhileTheFocusIsInAPage) {
  build(4, 500);
  pump(100);
  XSetInputFocus(dpy, XtWindow(shell), RevertToParent, CurrentTime);
  XmProcessTraversal(pages[0], XmTRAVERSE_CURRENT);
  pump(100);
  struct Row {
    const char *key, *mods;
    int expectPage, reason;  // reason 0: no call
  } rows[] = {
    {"equal", "Control_L", 2, XmCR_FOLDER_USER_CHOICE},
    {"equal", "Control_L", 3, XmCR_FOLDER_USER_CHOICE},
    {"minus", "Control_L", 2, XmCR_FOLDER_USER_CHOICE},
    {"Next", "Control_L", 3, XmCR_FOLDER_USER_CHOICE},
    {"Next", "Control_L", 4, XmCR_FOLDER_USER_CHOICE},
    {"Next", "Control_L", 4, 0},  // nothing after the last page
    {"1", "Control_L", 1, XmCR_FOLDER_SET_PAGE},
    {"Prior", "Control_L", 1, 0},  // nothing before the first
    {"3", "Control_L", 3, XmCR_FOLDER_SET_PAGE},
    {"5", "Control_L", 3, 0},      // no fifth page
    {"0", "Control_L", 3, 0},      // no page menu
  };
  for (const Row &r : rows) {
    calls.clear();
    TvtKey(dpy, r.key, r.mods);
    pump(80);
    EXPECT_EQ(activeNumber(), r.expectPage) << r.key;
    if (r.reason) {
      ASSERT_EQ(calls.calls.size(), 1u) << r.key;
      EXPECT_EQ(calls.calls[0].reason, r.reason) << r.key;
      EXPECT_EQ(calls.calls[0].new_folder_id, XmFolderGetActivePage(folder)) << r.key;
    } else {
      EXPECT_TRUE(calls.calls.empty()) << r.key;
    }
  }
}

TEST_F(FolderTest, PageMenuListsEqualLabelsOnceAndShowsTheFirstOfThem) {
  build(3, 400, true);
  XmFolderPart &f = FOLDER(folder);
  ASSERT_NE(f.pageMenu, nullptr);
  int twin = XmFolderAddPage(folder, (char *)"Tab 2", NULL);
  EXPECT_EQ(XmFolderGetNumPages(folder), 4);
  int items = 0;
  XtVaGetValues(f.pageMenu, XmNitemCount, &items, NULL);
  EXPECT_EQ(items, 3);
  XmFolderSetActivePage(folder, twin, False);
  pump(50);
  calls.clear();
  // Button 3 on the tab row pops the list up.
  TvtClick(dpy, XtWindow(folder), 10, 4, 3);
  pump(150);
  EXPECT_TRUE(XtIsRealized(XjtComboBoxGetShell(f.pageMenu)));
  XmString tab2 = XmStringCreateLocalized((char *)"Tab 2");
  EXPECT_EQ(XjtComboBoxSelectItem(f.pageMenu, tab2, True), 2);
  XmStringFree(tab2);
  pump(100);
  EXPECT_EQ(activeNumber(), 2);
  ASSERT_FALSE(calls.calls.empty());
  EXPECT_EQ(calls.calls.back().reason, XmCR_FOLDER_SET_PAGE);
  // Renaming the page keeps the menu in step.
  XmString renamed = XmStringCreateLocalized((char *)"Renamed");
  EXPECT_TRUE(XmFolderSetPageLabel(folder, XmFolderGetFolderIdByPageNumber(folder, 1), renamed));
  EXPECT_TRUE(XmStringCompare(XmFolderGetPageLabel(folder, XmFolderGetFolderIdByPageNumber(folder, 1)), renamed));
  XtVaGetValues(f.pageMenu, XmNitemCount, &items, NULL);
  EXPECT_EQ(items, 3);
  XmStringFree(renamed);
}

TEST_F(FolderTest, PagesAddedAndRemovedWhileShown) {
  build(4, 500);
  XmFolderPart &f = FOLDER(folder);
  // A child created in the realized folder gets a tab labelled with its name.
  Widget late = XtVaCreateManagedWidget("lateChild", xmLabelWidgetClass, folder, NULL);
  pump(50);
  ASSERT_EQ(XmFolderGetNumPages(folder), 5);
  int lateId = XmFolderGetPageWidgetFolderId(late);
  XmString name = XmStringCreateLocalized((char *)"lateChild");
  EXPECT_TRUE(XmStringCompare(XmFolderGetPageLabel(folder, lateId), name));
  XmStringFree(name);
  EXPECT_FALSE(XtIsManaged(late));  // not the shown page
  // Ids are never reused.
  int added = XmFolderAddPage(folder, (char *)"Added", NULL);
  EXPECT_EQ(added, lateId + 1);

  // Deleting a page before the shown one keeps the same page shown.
  XmFolderSetActivePage(folder, XmFolderGetFolderIdByPageNumber(folder, 3), False);
  int shownId = XmFolderGetActivePage(folder);
  calls.clear();
  EXPECT_TRUE(XmFolderDeletePage(folder, XmFolderGetFolderIdByPageNumber(folder, 1)));
  pump(50);
  EXPECT_EQ(XmFolderGetActivePage(folder), shownId);
  ASSERT_EQ(calls.calls.size(), 1u);
  EXPECT_EQ(calls.calls[0].reason, XmCR_FOLDER_PAGE_DELETED);
  EXPECT_EQ(calls.calls[0].old_folder_id, 0);
  EXPECT_EQ(FOLDER_CONS(pages[0]).folderId, 0);
  EXPECT_FALSE(XtIsManaged(pages[0]));

  // Deleting the shown last page shows the new last one.
  XmFolderSetActivePage(folder, added, False);
  EXPECT_TRUE(XmFolderDeletePage(folder, added));
  pump(50);
  EXPECT_EQ(activeNumber(), XmFolderGetNumPages(folder));
  EXPECT_EQ(XmFolderGetActivePageWidget(folder), late);
  EXPECT_TRUE(XtIsManaged(late));

  // Destroying the shown child removes its page; the page at its number follows.
  XmFolderSetActivePage(folder, XmFolderGetPageWidgetFolderId(pages[2]), False);
  int n = XmFolderGetNumPages(folder);
  XtDestroyWidget(pages[2]);
  pump(50);
  EXPECT_EQ(XmFolderGetNumPages(folder), n - 1);
  EXPECT_EQ(XmFolderGetActivePageWidget(folder), pages[3]);
  EXPECT_TRUE(XtIsManaged(pages[3]));
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(shell), "folder_after_deletes").empty());

  // Deleting down to no pages: no tabs, active page 0.
  while (XmFolderGetNumPages(folder) > 0)
    XmFolderDeletePage(folder, XmFolderGetFolderIdByPageNumber(folder, 1));
  pump(50);
  EXPECT_EQ(XmFolderGetActivePage(folder), 0);
  EXPECT_EQ(XmFolderGetActivePageWidget(folder), nullptr);
  calls.clear();
  TvtClick(dpy, XtWindow(folder), 10, 5);
  pump(50);
  EXPECT_TRUE(calls.calls.empty());
  (void)f;
}

TEST_F(FolderTest, FunctionsRefuseOtherWidgets) {
  build(1, 300);
  Widget label = pages[0];
  EXPECT_EQ(XmFolderGetNumPages(label), -1);
  EXPECT_EQ(XmFolderGetTabsHeight(label), 65535);
  EXPECT_EQ(XmFolderGetActivePage(label), 0);
  EXPECT_FALSE(XmFolderSetActivePage(label, 1, True));
  EXPECT_EQ(XmFolderAddPage(shell, (char *)"x", NULL), 0);
  EXPECT_FALSE(XmFolderBindWidgetToFolderId(folder, 1));  // parent is no folder
  EXPECT_FALSE(XmFolderBindWidgetToFolderId(label, 0));
  EXPECT_FALSE(XmFolderBindWidgetToFolderId(label, 77));
  EXPECT_GT(XmFolderGetTabsHeight(folder), 0);
  XtVaSetValues(folder, XmNuseTabs, False, NULL);
  EXPECT_EQ(XmFolderGetTabsHeight(folder), 0);
  // Unbinding and binding again.
  int id = XmFolderGetPageWidgetFolderId(label);
  EXPECT_EQ(XmFolderUnbindWidget(label), 1);
  EXPECT_EQ(XmFolderGetPageWidget(folder, id), nullptr);
  EXPECT_TRUE(XmFolderBindWidgetToFolderId(label, id));
  EXPECT_EQ(XmFolderGetPageWidget(folder, id), label);
}

TEST_F(FolderTest, GeometryManagerAnswersAsTheProtocolMeans) {
  build(2, 300, false, false);
  ASSERT_EQ(folder->core.width, 300);
  Widget child = pages[0];
  Dimension boxW = child->core.width, boxH = child->core.height;
  XtWidgetGeometry req = {}, reply = {};

  // The size the folder gives: granted as asked.
  req.request_mode = CWWidth | CWHeight;
  req.width = boxW;
  req.height = boxH;
  EXPECT_EQ(XtMakeGeometryRequest(child, &req, &reply), XtGeometryYes);

  // Another size in a shell that may not grow: the box is offered, and
  // asking for the offer is granted.
  req.width = boxW + 80;
  XtGeometryResult r = XtMakeGeometryRequest(child, &req, &reply);
  EXPECT_EQ(r, XtGeometryAlmost);
  EXPECT_EQ(reply.width, boxW);
  EXPECT_EQ(reply.height, boxH);
  EXPECT_EQ(child->core.width, boxW);  // nothing changed
  XtWidgetGeometry again = reply;
  again.request_mode = CWWidth | CWHeight;
  EXPECT_EQ(XtMakeGeometryRequest(child, &again, &reply), XtGeometryYes);

  // Stacking cannot be granted in any form.
  req.request_mode = CWStackMode;
  req.stack_mode = Above;
  EXPECT_EQ(XtMakeGeometryRequest(child, &req, &reply), XtGeometryNo);

  // A move alone: the folder could offer only what the child has.
  req.request_mode = CWX;
  req.x = child->core.x + 7;
  EXPECT_EQ(XtMakeGeometryRequest(child, &req, &reply), XtGeometryNo);
  // A move with a new size: the box is offered.
  req.request_mode = CWX | CWWidth;
  req.width = boxW - 10;
  EXPECT_EQ(XtMakeGeometryRequest(child, &req, &reply), XtGeometryAlmost);
  EXPECT_EQ(reply.x, child->core.x);
  EXPECT_EQ(reply.width, boxW);

  // Query geometry of the folder itself.
  XtWidgetGeometry pref = {};
  XtQueryGeometry(folder, NULL, &pref);
  EXPECT_TRUE(pref.request_mode & CWWidth);
  XtWidgetGeometry ask = {};
  ask.request_mode = CWWidth | CWHeight;
  ask.width = pref.width;
  ask.height = pref.height;
  EXPECT_EQ(XtQueryGeometry(folder, &ask, &pref), XtGeometryYes);
}

TEST_F(FolderTest, GeometryManagerGrowsTheFolderWhenItsParentAllows) {
  build(2, 300, false, true);
  Widget child = pages[0];
  Dimension boxW = child->core.width, boxH = child->core.height;
  Dimension folderW = folder->core.width;
  XtWidgetGeometry req = {}, reply = {};
  req.request_mode = CWWidth | CWHeight;
  req.width = boxW + 100;
  req.height = boxH + 20;
  XtGeometryResult r = XtMakeGeometryRequest(child, &req, &reply);
  EXPECT_EQ(r, XtGeometryYes);
  EXPECT_EQ(child->core.width, boxW + 100);
  EXPECT_EQ(child->core.height, boxH + 20);
  EXPECT_EQ(folder->core.width, folderW + 100);
  pump(50);
}
