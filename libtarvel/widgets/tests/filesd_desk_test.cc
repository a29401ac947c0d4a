// XmFileSelectionDesk on the test display over a scratch directory tree:
// tree and panes, filters, detail lines, the action area and its
// callbacks, the keys of the panes and the file dialog.
#include <gtest/gtest.h>
#include <Xm/Xm.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/Text.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "itemviews/PrjDeskP.h"
#include "itemviews/PrjTree.h"
#include "widgets/ComboBox.h"
#include "widgets/FileSDP.h"
#include "xtest_support.h"

// The tests drive a real desk widget with synthetic clicks, keys and resource changes, then
// compare its private fields, queried resources and recorded callback data with what the scratch
// tree should give. DeskTest holds the shared state: build() makes the shell and the desk, hook()
// ties the callback lists to recorders, and TearDown() destroys the shell before the tree is
// removed. The application context and the display are opened by the first SetUp() and serve the
// whole process. Input takes effect only when events are dispatched, so checks on its results come
// after a pump().
static XtAppContext app;
static Display *dpy;

namespace {

// Seen from the desk, root holds four directories (one of them a link) and four files; with ".."
// that makes the 9 entries the tests count. Changing this tree changes counts and orders expected
// throughout.
struct Scratch {
  std::string root;
  Scratch() {
    // mkdtemp writes the final name into the template itself, so it must be a writable array. The
    // resulting root has no trailing slash, while the desk's directory paths end in one.
    char tmpl[] = "/tmp/fsd_desk_XXXXXX";
    root = mkdtemp(tmpl);
    // mkdir makes no missing parents, so "alpha" has to come before "alpha/inner".
    for (const char *d : {"alpha", "alpha/inner", "beta", "empty"}) mkdir((root + "/" + d).c_str(), 0755);
    for (const char *f : {"a.c", "b.h", "readme.txt", "run.sh", "alpha/in.c"}) {
      // The detail test reads this mode back as -rw-r--r--, which holds as long as the umask
      // clears no further bits.
      int fd = open((root + "/" + f).c_str(), O_CREAT | O_WRONLY, 0644);
      close(fd);
    }
    chmod((root + "/run.sh").c_str(), 0755);
    // Extends the empty file to 1234567 bytes without writing data. The detail test relies on the
    // digits of this size and on readme.txt being the largest file.
    truncate((root + "/readme.txt").c_str(), 1234567);
    // A relative target is resolved from the link's own directory, so this one leads to root/alpha
    // and the next one, "nowhere", to nothing.
    symlink("alpha", (root + "/linkdir").c_str());
    symlink("nowhere", (root + "/dangling").c_str());
  }
  // Runs after TearDown(), as part of destroying the fixture, so the desk is gone before its
  // directories are. rm removes the links themselves, not what they point to.
  ~Scratch() { std::system(("rm -rf '" + root + "'").c_str()); }
};

// Holds copies of the callback's strings, so a test can look at them long after the callback has
// returned.
struct Call {
  int reason;
  std::string path, directory, name;
};

// Keeps calls in order of arrival, so back() is the latest. Counts add up over a whole test unless
// clear() separates its phases.
struct Recorder {
  std::vector<Call> calls;
  // Static because Xt takes a plain function pointer; the recorder comes in as the client data
  // given in hook(). Null strings are stored as "", so a check for an empty string also accepts
  // null.
  static void record(Widget, XtPointer self, XtPointer data) {
    auto *cbs = (XmFileSelectionDeskCallbackStruct *)data;
    ((Recorder *)self)->calls.push_back({cbs->reason, cbs->path ? cbs->path : "",
                                         cbs->directory ? cbs->directory : "", cbs->name ? cbs->name : ""});
  }
  void clear() { calls.clear(); }
};

void pump(int ms) { TvtPump(app, ms); }

// A position outside the list gives false before ids is read, so the -1 of positionOf() does no
// harm. Only the array is freed here, not the nodes it points to.
bool selectable(Widget desk, int position) {
  l_node **ids = nullptr;
  int n = XmPrjDeskGetIdList(desk, &ids);
  bool r = position >= 0 && position < n && (((XmPrjDeskItemRec *)ids[position]->data)->flags & XmPRJ_DESK_SELECTABLE);
  XtFree((char *)ids);
  return r;
}

}  // namespace

// Google Test makes a new fixture for each test, so tree and recorders start fresh. The desk keeps
// raw pointers to the recorders as client data, so it must not outlive the fixture.
class DeskTest : public ::testing::Test {
 protected:
  Scratch dir;
  Widget shell = nullptr, desk = nullptr;
  Recorder ok, noMatch, cancel, changed, single, info, filter, defaultAction;

  void SetUp() override {
    // The toolkit is initialized once per process. If the display cannot be opened, app is set but
    // dpy stays null, so later tests do not try again and stop at the assertion below.
    if (!app) {
      XtToolkitInitialize();
      app = XtCreateApplicationContext();
      int argc = 1;
      static char name[] = "filesd_desk_test";
      char *argv[] = {name, nullptr};
      dpy = XtOpenDisplay(app, nullptr, "filesd_desk_test", "Tarvel", nullptr, 0, &argc, argv);
    }
    ASSERT_NE(dpy, nullptr) << "no display";
  }
  void TearDown() override {
    // Destroying the shell destroys the desk below it. A test that destroys the shell itself must
    // set it to null first, as the test with two desks does.
    if (shell) XtDestroyWidget(shell);
    pump(30);
  }
  // Callback lists belong to one widget, so this is needed again for a second desk; the recorders
  // then still hold the calls of the first.
  void hook() {
    XtAddCallback(desk, XmNokCallback, Recorder::record, &ok);
    XtAddCallback(desk, XmNnoMatchCallback, Recorder::record, &noMatch);
    XtAddCallback(desk, XmNcancelCallback, Recorder::record, &cancel);
    XtAddCallback(desk, XmNfileListChangedCallback, Recorder::record, &changed);
    XtAddCallback(desk, XmNsingleSelectionCallback, Recorder::record, &single);
    XtAddCallback(desk, XmNinfoCallback, Recorder::record, &info);
    XtAddCallback(desk, XmNfilterCallback, Recorder::record, &filter);
    XtAddCallback(desk, XmNdefaultActionCallback, Recorder::record, &defaultAction);
  }
  // A desk with the action area, the selection and filter rows under the desk.
  void build(const std::string &directory, std::vector<Arg> extra = {}) {
    // The shell is kept in the fixture for TearDown(), so a test that builds twice destroys the
    // first shell itself.
    shell = XtVaAppCreateShell("desk", "Tarvel", topLevelShellWidgetClass, dpy, XmNx, 20, XmNy, 20, XmNwidth,
                               640, XmNheight, 420, NULL);
    std::vector<Arg> args(4);
    // Only the pointer is stored. The string lives until the create call returns, also when the
    // caller passed a temporary.
    XtSetArg(args[0], XmNdirectory, directory.c_str());
    XtSetArg(args[1], XmNstyle, XmFILE_SELECTION_USE_ACTION_AREA);
    XtSetArg(args[2], XmNselectionAppearance, XmAPPEARANCE_UNDER_DESK);
    XtSetArg(args[3], XmNfilterAppearance, XmAPPEARANCE_UNDER_DESK);
    // The extra arguments come last so that they win over the defaults: the update test names
    // XmNfilterAppearance again and expects its own value to count.
    args.insert(args.end(), extra.begin(), extra.end());
    desk = XmCreateFileSelectionDesk(shell, (String) "desk", args.data(), args.size());
    // Hooked before the desk is managed and realized, so that the callbacks of the first scan are
    // recorded too; the first test depends on this.
    hook();
    XtManageChild(desk);
    XtRealizeWidget(shell);
    // The first scan makes the icon pane, so P().fileDesk can be used only after this wait.
    pump(400);
  }
  // A reference into the live widget record: checks see current values, and it must not be used
  // once the desk is destroyed.
  XmFileSelectionDeskPart &P() { return FSD(desk); }
  // Names shown in the icon desk, in order.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    char **labels = nullptr;
    // The array is freed but not the labels in it, hence the copies. The icon pane is asked even
    // when the detail table is the one on display.
    int n = XmPrjDeskGetLabelList(P().fileDesk, &labels);
    for (int i = 0; i < n; i++) out.push_back(labels[i]);
    XtFree((char *)labels);
    return out;
  }
  // Compares with the label as displayed, so a name with bad bytes has to be given in its escaped
  // form. Returns -1 if the name is not listed.
  int positionOf(const std::string &name) {
    auto names = shown();
    for (size_t i = 0; i < names.size(); i++)
      if (names[i] == name) return (int)i;
    return -1;
  }
  void clickItem(const std::string &name, bool twice = false) {
    Widget d = P().fileDesk;
    int position = positionOf(name);
    // A fatal assertion leaves only this helper; the calling test goes on and fails again at its
    // own checks.
    ASSERT_GE(position, 0) << name;
    XmPrjDeskPart &p = ((XmPrjDeskWidget)d)->prj_desk;
    int edge = ((XmPrjDeskWidget)d)->primitive.shadow_thickness + ((XmPrjDeskWidget)d)->primitive.highlight_thickness;
    // Items fill the grid row by row. With 4 columns, position 6 is column 6 % 4 = 2 and row 6 / 4
    // = 1, less the rows scrolled off at the top. The point is halfway across the cell without its
    // padding and a quarter of the way down. Nothing scrolls here, so the item must be in view.
    int x = edge + p.marginWidth + (position % p.columns) * p.cellWidth + (p.cellWidth - p.hPad) / 2;
    int y = edge + p.marginHeight + (position / p.columns - p.topRow) * p.cellHeight + p.cellHeight / 4;
    TvtClick(dpy, XtWindow(d), x, y);
    // No pump between the two clicks: the second has to follow at once to count as a double click.
    if (twice) TvtClick(dpy, XtWindow(d), x, y);
    pump(250);
  }
  std::string currentDir() { return P().currentDir ? P().currentDir->path : ""; }
  std::string selectionText() {
    // XmTextGetString returns an allocated copy that the caller frees.
    char *s = XmTextGetString(P().selectionText);
    std::string r = s;
    XtFree(s);
    return r;
  }
  std::string labelOf(Widget w) {
    XmString s = nullptr;
    // XmNlabelString is handed out as a copy, so both the compound string and the text made from
    // it are freed here.
    XtVaGetValues(w, XmNlabelString, &s, NULL);
    char *t = (char *)XmStringUnparse(s, NULL, XmCHARSET_TEXT, XmCHARSET_TEXT, NULL, 0, XmOUTPUT_ALL);
    std::string r = t;
    XtFree(t);
    XmStringFree(s);
    return r;
  }
  void press(Widget button) {
    // The coordinates are relative to the button's window, so the button must be realized and not
    // covered at its middle.
    TvtClick(dpy, XtWindow(button), button->core.width / 2, button->core.height / 2);
    pump(250);
  }
};

TEST_F(DeskTest, TreeAndIconPaneShowTheDirectoryInTheirOrder) {
  build(dir.root);
  std::string root = dir.root + "/";
  EXPECT_EQ(currentDir(), root);
  ASSERT_NE(P().fileDesk, nullptr);
  // Directories first (".." leading), then the other entries by name; the
  // dangling link is not shown, the link to a directory is a directory.
  std::vector<std::string> want = {"..", "alpha", "beta", "empty", "linkdir", "a.c", "b.h", "readme.txt", "run.sh"};
  EXPECT_EQ(shown(), want);
  int count = 0;
  XtVaGetValues(desk, XmNitemCount, &count, NULL);
  EXPECT_EQ(count, 9);
  // The tree holds the way down from "/" and the directory's subdirectories.
  t_node *cur = P().currentDir->node;
  EXPECT_EQ(XmPrjTreeGetSelectedItem(P().dirTree), cur);
  // The four are alpha, beta, empty and linkdir; ".." is an entry of the icon pane only.
  EXPECT_EQ(XmPrjTreeGetItemsCount(P().dirTree, cur), 4);
  EXPECT_NE(XmPrjTreeFindItemOneLevel(P().dirTree, cur, "linkdir"), nullptr);
  EXPECT_STREQ(XmPrjTreeGetNameItem(P().dirTree, XmPrjTreeGetFirstNode(P().dirTree)), "/");
  // fileListChangedCallback and the title and selection text of the action-area style.
  ASSERT_FALSE(changed.calls.empty());
  EXPECT_EQ(changed.calls.back().reason, XmCR_OK);
  EXPECT_EQ(changed.calls.back().directory, root);
  // The number in the title counts ".." as well, like XmNitemCount.
  EXPECT_EQ(labelOf(P().title), root + "   (9) Nodes");
  EXPECT_EQ(selectionText(), root);
  char *d = nullptr;
  XtVaGetValues(desk, XmNdirectory, &d, NULL);
  EXPECT_EQ(std::string(d), root);
  XtFree(d);
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(shell), "filesd_desk_icons").empty());
}

TEST_F(DeskTest, FilterSetsChooseTheFilesShown) {
  std::vector<Arg> extra(2);
  // A set is written as description, bar, and patterns parted by semicolons. Positions count from
  // 1, and position 0 stands for a pattern that belongs to no set.
  XtSetArg(extra[0], XmNpatternsDescription, "Sources|*.c;*.h");
  XtSetArg(extra[1], XmNpatternPosition, 1);
  build(dir.root, extra);
  // The patterns are applied to files only; directories stay whatever the filter is.
  std::vector<std::string> want = {"..", "alpha", "beta", "empty", "linkdir", "a.c", "b.h"};
  EXPECT_EQ(shown(), want);
  // One set was given but there are two: the desk adds "All files" after it, at index 2.
  ASSERT_EQ(P().sets.count, 2);
  EXPECT_STREQ(P().sets.sets[2].description, "All files");
  char *pattern = nullptr;
  XtVaGetValues(desk, XmNpattern, &pattern, NULL);
  // The pattern reads back in the desk's own spelling, with a blank after the semicolon, not as it
  // was passed in.
  EXPECT_STREQ(pattern, "*.c; *.h");
  XtFree(pattern);
  // "All files" from the filter box, then the Filter button.
  XjtComboBoxSelectPos(P().filterComboBox, 2, True);
  pump(200);
  EXPECT_EQ(shown().size(), 9u);
  // A user pattern given as resource.
  XtVaSetValues(desk, XmNpattern, "*.sh", NULL);
  pump(200);
  want = {"..", "alpha", "beta", "empty", "linkdir", "run.sh"};
  EXPECT_EQ(shown(), want);
  EXPECT_EQ(P().patternPosition, 0);
  // The button reports through filterCallback and applies the pattern in force again, so the list
  // stays the same.
  press(P().filterButton);
  EXPECT_EQ(filter.calls.size(), 1u);
  EXPECT_EQ(filter.calls[0].reason, XmCR_FSD_FILTER);
  EXPECT_EQ(shown(), want);
}

TEST_F(DeskTest, ChoosingAndOpeningEntriesAndTheOkButton) {
  build(dir.root);
  std::string root = dir.root + "/";
  clickItem("b.h");
  ASSERT_EQ(single.calls.size(), 1u);
  EXPECT_EQ(single.calls[0].reason, XmCR_SINGLE_SELECT);
  EXPECT_EQ(single.calls[0].path, root + "b.h");
  EXPECT_EQ(single.calls[0].directory, root);
  EXPECT_EQ(single.calls[0].name, "b.h");
  EXPECT_EQ(selectionText(), root + "b.h");
  // The click put the full path into the selection text, and OK answers with that same path and
  // name.
  press(P().okButton);
  ASSERT_EQ(ok.calls.size(), 1u);
  EXPECT_EQ(ok.calls[0].reason, XmCR_OK);
  EXPECT_EQ(ok.calls[0].path, root + "b.h");
  EXPECT_EQ(ok.calls[0].name, "b.h");

  // A double click on a directory moves into it; ".." goes back up.
  clickItem("alpha", true);
  // Time for the scan of the new directory, on top of the wait in clickItem().
  pump(200);
  EXPECT_EQ(currentDir(), root + "alpha/");
  std::vector<std::string> want = {"..", "inner", "in.c"};
  EXPECT_EQ(shown(), want);
  // Opening a directory is navigation, so defaultActionCallback stays silent; it is for files.
  EXPECT_TRUE(defaultAction.calls.empty());
  clickItem("..", true);
  pump(200);
  EXPECT_EQ(currentDir(), root);
  // A double click on a file: defaultActionCallback, then OK.
  ok.clear();
  clickItem("a.c", true);
  ASSERT_EQ(defaultAction.calls.size(), 1u);
  EXPECT_EQ(defaultAction.calls[0].reason, XmCR_DEFAULT_ACTION);
  EXPECT_EQ(defaultAction.calls[0].path, root + "a.c");
  ASSERT_EQ(ok.calls.size(), 1u);
  EXPECT_EQ(ok.calls[0].path, root + "a.c");

  char **paths = nullptr;
  // The caller gets both the array and the strings in it and frees both.
  int n = XmFileSelectionDeskGetSelectedItems(desk, &paths);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(std::string(paths[0]), root + "a.c");
  XtFree(paths[0]);
  XtFree((char *)paths);
}

TEST_F(DeskTest, OkWithEmptySelectionTextAndOnlyFilesDesks) {
  build(dir.root + "/empty");
  std::string empty = dir.root + "/empty/";
  EXPECT_EQ(shown(), std::vector<std::string>{".."});
  XmTextSetString(P().selectionText, (char *)"");
  press(P().okButton);
  // With nothing but ".." in the directory, an empty name matches nothing: noMatchCallback answers
  // instead of okCallback.
  EXPECT_TRUE(ok.calls.empty());
  ASSERT_EQ(noMatch.calls.size(), 1u);
  EXPECT_EQ(noMatch.calls[0].reason, XmCR_NO_MATCH);
  // In a directory with entries an empty name is the directory itself.
  XmFileSelectionDeskShowDirectory(desk, dir.root.c_str());
  pump(300);
  XmTextSetString(P().selectionText, (char *)"");
  press(P().okButton);
  ASSERT_EQ(ok.calls.size(), 1u);
  // The directory path already ends in a slash and the answer carries one more, so the comparison
  // is with exactly that string.
  EXPECT_EQ(ok.calls[0].path, dir.root + "//");
  XtDestroyWidget(shell);
  shell = nullptr;

  // Only files: OK on a directory name moves there instead of answering.
  std::vector<Arg> extra(1);
  XtSetArg(extra[0], XmNselectionDeskType, XmSELECT_ONLY_FILES);
  // The recorder outlives the first desk and still holds its one OK call.
  ok.clear();
  build(dir.root, extra);
  // Directories cannot be chosen in the pane.
  EXPECT_FALSE(selectable(P().fileDesk, positionOf("alpha")));
  EXPECT_TRUE(selectable(P().fileDesk, positionOf("a.c")));
  XmTextSetString(P().selectionText, (char *)(dir.root + "/beta").c_str());
  press(P().okButton);
  pump(200);
  EXPECT_TRUE(ok.calls.empty());
  EXPECT_EQ(currentDir(), dir.root + "/beta/");
}

TEST_F(DeskTest, DetailTableAndTheInfoButton) {
  build(dir.root);
  // The label names the view the button leads to, not the one on display.
  EXPECT_EQ(labelOf(P().infoButton), "Full Info");
  XtVaSetValues(desk, XmNrepresentation, XmREPRESENTATION_DETAIL, NULL);
  pump(250);
  ASSERT_NE(P().fileList, nullptr);
  // filePane points to whichever of the two panes is in use. The icon pane is not destroyed; only
  // its parent is unmanaged.
  EXPECT_EQ(P().filePane, P().fileList);
  EXPECT_EQ(labelOf(P().infoButton), "Brief Info");
  EXPECT_FALSE(XtIsManaged(XtParent(P().fileDesk)));
  // Lines of the table: name|user|group|size|date|mode|link.
  char **labels = nullptr;
  int n = XmPrjTreeGetLabelList(P().fileList, &labels);
  ASSERT_EQ(n, 9);
  // Copied into strings because the array is freed before the checks.
  std::string first = labels[0], readme;
  for (int i = 0; i < n; i++)
    if (strncmp(labels[i], "readme.txt|", 11) == 0) readme = labels[i];
  XtFree((char *)labels);
  EXPECT_EQ(first.substr(0, 3), "..|");
  // The size is grouped with a comma for millions and a point for thousands: 1234567 becomes
  // 1,234.567.
  EXPECT_NE(readme.find("|1,234.567|"), std::string::npos) << readme;
  EXPECT_NE(readme.find("|-rw-r--r--| "), std::string::npos) << readme;
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(shell), "filesd_desk_detail").empty());
  // Sorted by the Size column, descending: directories (".." first) stay
  // ahead, the files follow by their own sizes; the desk learns the column.
  XtVaSetValues(P().fileList, XmNsortColumn, 4, XmNsortDirection, 1, NULL);
  XmPrjTreeSortItems(P().fileList, False);
  n = XmPrjTreeGetLabelList(P().fileList, &labels);
  std::vector<std::string> order;
  for (int i = 0; i < n; i++) order.push_back(std::string(labels[i]).substr(0, std::string(labels[i]).find('|')));
  XtFree((char *)labels);
  ASSERT_EQ(order.size(), 9u);
  EXPECT_EQ(order[0], "..");
  // Places 0 to 4 are ".." and the four directories, so 5 is the first file. readme.txt leads
  // because the other files are empty.
  EXPECT_EQ(order[5], "readme.txt");
  EXPECT_EQ(P().sortColumn, 4);
  EXPECT_EQ(P().sortDirection, 1);
  // The Info button goes back to large icons.
  press(P().infoButton);
  EXPECT_EQ(info.calls.size(), 1u);
  EXPECT_EQ(P().representation, XmREPRESENTATION_LARGE_ICONS);
  EXPECT_EQ(P().filePane, P().fileDesk);
  EXPECT_EQ(labelOf(P().infoButton), "Full Info");
  EXPECT_EQ(shown().size(), 9u);
}

TEST_F(DeskTest, DialogKeysSwapAndTurnThePanesAndCloseCancels) {
  // This shell is never mapped; it only serves as the parent from which the dialog pops up.
  Widget top = XtVaAppCreateShell("top", "Tarvel", topLevelShellWidgetClass, dpy, XmNwidth, 10, XmNheight, 10,
                                  XmNmappedWhenManaged, False, NULL);
  XtRealizeWidget(top);
  Arg a[3];
  XtSetArg(a[0], XmNdirectory, dir.root.c_str());
  XtSetArg(a[1], XmNwidth, 600);
  XtSetArg(a[2], XmNheight, 300);
  desk = XmCreateFileSelectionDeskDialog(top, (String) "fsd", a, 3);
  // TearDown() gets the parent shell, since the test destroys the desk itself further down.
  shell = top;
  hook();
  // Motif names a dialog shell after its child with "_popup" added.
  EXPECT_STREQ(XtName(XtParent(desk)), "fsd_popup");
  XtManageChild(desk);
  pump(400);
  // Sets the X focus by hand, so the keys arrive without a window manager. The window must be
  // viewable by then, or the server answers with an error, hence the wait before it.
  XSetInputFocus(dpy, XtWindow(XtParent(desk)), RevertToParent, CurrentTime);
  pump(50);
  Widget pane = P().fileDesk;
  ASSERT_NE(pane, nullptr);
  XmProcessTraversal(pane, XmTRAVERSE_CURRENT);
  pump(100);
  EXPECT_EQ(XmGetFocusWidget(desk), pane);
  EXPECT_FALSE(TvtScreenshot(dpy, XtWindow(XtParent(desk)), "filesd_dialog").empty());
  // Both start at -1, so a query that set nothing would leave them equal and fail the check.
  short before = -1;
  XtVaGetValues(P().leftForm, XmNpositionIndex, &before, NULL);
  // Control-U swaps the two panes of the paned window, and the file pane must keep the focus,
  // since the next key is sent to it too.
  TvtKey(dpy, "u", "Control_L");
  pump(100);
  short after = -1;
  XtVaGetValues(P().leftForm, XmNpositionIndex, &after, NULL);
  EXPECT_NE(before, after);
  EXPECT_EQ(XmGetFocusWidget(desk), pane);
  unsigned char o1 = 0, o2 = 0;
  XtVaGetValues(P().panedWindow, XmNorientation, &o1, NULL);
  TvtKey(dpy, "o", "Control_L");
  pump(100);
  XtVaGetValues(P().panedWindow, XmNorientation, &o2, NULL);
  EXPECT_NE(o1, o2);
  // The window manager's close acts as Cancel.
  Widget dshell = XtParent(desk);
  // Built as a window manager would send it: format 32, the protocol atom first and a timestamp
  // second. With NoEventMask the event goes to the client that created the window.
  XClientMessageEvent ev = {};
  ev.type = ClientMessage;
  ev.window = XtWindow(dshell);
  ev.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  ev.format = 32;
  ev.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
  ev.data.l[1] = CurrentTime;
  XSendEvent(dpy, XtWindow(dshell), False, NoEventMask, (XEvent *)&ev);
  pump(200);
  ASSERT_EQ(cancel.calls.size(), 1u);
  EXPECT_EQ(cancel.calls[0].reason, XmCR_CANCEL);
  // Destroying the desk takes its shell with it.
  XtDestroyWidget(desk);
  pump(50);
  // A shell that is destroyed leaves its parent's popup list, so zero shows that the dialog shell
  // went with the desk.
  Cardinal popups = top->core.num_popups;
  EXPECT_EQ(popups, 0u);
}

TEST_F(DeskTest, UpdateKeepsTheCurrentEntryAndPointLookupsFindPaths) {
  std::vector<Arg> extra(2);
  XtSetArg(extra[0], XmNfilterAppearance, XmAPPEARANCE_ABOVE_FILE_DESK);
  XtSetArg(extra[1], XmNselectionAppearance, XmAPPEARANCE_ABOVE_FILE_DESK);
  build(dir.root, extra);
  // Both rows above the file pane, the filter row between the selection
  // row and the pane.
  EXPECT_EQ(XtParent(P().filterComboBox), P().rightForm);
  EXPECT_EQ(XtParent(P().selectionText), P().rightForm);
  Widget below = nullptr;
  // The attachments are followed upwards from the pane: its form hangs below the filter box, and
  // that hangs below the selection text.
  XtVaGetValues(P().rightSWForm, XmNtopWidget, &below, NULL);
  EXPECT_EQ(below, P().filterComboBox);
  XtVaGetValues(P().filterComboBox, XmNtopWidget, &below, NULL);
  EXPECT_EQ(below, P().selectionText);
  EXPECT_LT(P().selectionText->core.y, P().filterComboBox->core.y);

  clickItem("run.sh");
  // A file made meanwhile appears on an update; the current entry stays.
  close(open((dir.root + "/new.c").c_str(), O_CREAT | O_WRONLY, 0644));
  XmFileSelectionDeskUpdate(desk, 1);
  pump(100);
  EXPECT_NE(positionOf("new.c"), -1);
  l_node *cur = XmPrjDeskGetSelectedItem(P().fileDesk);
  ASSERT_NE(cur, nullptr);
  // Compared by name, because new.c sorts before readme.txt and moves run.sh one position on.
  EXPECT_STREQ(((XmFileSDItem *)XmPrjDeskGetClientDataFromItem(cur))->name, "run.sh");

  // The path under a point of the desk, in the pane and in the tree.
  Widget pane = P().fileDesk;
  Position px = 0, py = 0;
  // Adds up the offsets from the pane to the desk. core.x gives the outer corner in the parent, so
  // the border is added to reach the inside, where the pane's own coordinates start.
  for (Widget c = pane; c != desk; c = XtParent(c)) {
    px += c->core.x + c->core.border_width;
    py += c->core.y + c->core.border_width;
  }
  XmPrjDeskPart &p = ((XmPrjDeskWidget)pane)->prj_desk;
  int position = positionOf("b.h");
  int edge = ((XmPrjDeskWidget)pane)->primitive.shadow_thickness + ((XmPrjDeskWidget)pane)->primitive.highlight_thickness;
  int x = edge + p.marginWidth + (position % p.columns) * p.cellWidth + (p.cellWidth - p.hPad) / 2;
  int y = edge + p.marginHeight + (position / p.columns - p.topRow) * p.cellHeight + p.cellHeight / 4;
  Widget where = nullptr;
  // Takes a point relative to the desk and returns an allocated path; the widget that was hit
  // comes back through the last argument.
  char *path = XmFileSelectionDeskGetItemByXY(desk, px + x, py + y, True, &where);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), dir.root + "/b.h");
  EXPECT_EQ(where, pane);
  XtFree(path);
  EXPECT_EQ(XmFileSelectionDeskUnhighlight(pane), 1);
  EXPECT_EQ(XmFileSelectionDeskUnhighlight(shell), 0);
  // This point lies outside the desk. where still holds the pane from the call before, so the
  // check for null shows that it is reset on a miss.
  path = XmFileSelectionDeskGetItemByXY(desk, -5, -5, False, &where);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(where, nullptr);
}

TEST_F(DeskTest, TheFirstOtherChildIsTheUserAreaAboveTheActionArea) {
  build(dir.root);
  Widget extra = XtVaCreateManagedWidget("extra", xmLabelWidgetClass, desk, NULL);
  Widget area = nullptr;
  XtVaGetValues(desk, XmNuserArea, &area, NULL);
  EXPECT_EQ(area, extra);
  // A second foreign child does not replace the first as the user area.
  Widget second = XtVaCreateWidget("second", xmTextWidgetClass, desk, NULL);
  XtVaGetValues(desk, XmNuserArea, &area, NULL);
  EXPECT_EQ(area, extra);
  XtDestroyWidget(second);
  unsigned char type = 0;
  Widget sep = nullptr;
  XtVaGetValues(desk, XmNseparator, &sep, NULL);
  XtVaGetValues(sep, XmNseparatorType, &type, NULL);
  EXPECT_EQ(type, XmSHADOW_ETCHED_IN);
  pump(100);
  EXPECT_LT(extra->core.y, P().actionArea->core.y);
  EXPECT_GT(extra->core.y, P().panedWindow->core.y);
  // The action buttons share one width, also the last (Help), which
  // stands at the right edge of a desk wider than the row.
  ASSERT_GE(P().actionButtonCount, 3);
  for (int i = 0; i < P().actionButtonCount; i++)
    EXPECT_EQ(P().actionButtons[i]->core.width, P().okButton->core.width) << XtName(P().actionButtons[i]);
  Widget help = P().helpButton;
  ASSERT_NE(help, nullptr);
  // The button with its borders ends 5 pixels before the right edge: in an area 640 wide, a button
  // 80 wide without border stands at x = 555.
  EXPECT_EQ(help->core.x + help->core.width + 2 * help->core.border_width + 5, P().actionArea->core.width);
  // Read-only resources answer with the children and their labels.
  char *label = nullptr;
  XtVaGetValues(desk, XmNokButtonLabelString, &label, NULL);
  EXPECT_STREQ(label, "OK");
  XtFree(label);
  // The local ok is a widget and hides the recorder of the same name.
  Widget tree = nullptr, ok = nullptr;
  XtVaGetValues(desk, XmNdirectoryTree, &tree, XmNokButton, &ok, NULL);
  EXPECT_EQ(tree, P().dirTree);
  EXPECT_EQ(ok, P().okButton);
  EXPECT_EQ(XmFindFileSelectionDeskByChild(tree), desk);
  // The desk does not count as its own child, so the lookup gives null.
  EXPECT_EQ(XmFindFileSelectionDeskByChild(desk), nullptr);
}

TEST_F(DeskTest, AClickOpensTheFilterTextAndReturnAppliesTheTypedPattern) {
  std::vector<Arg> extra(2);
  XtSetArg(extra[0], XmNpatternsDescription, "Sources|*.c;*.h");
  XtSetArg(extra[1], XmNpatternPosition, 1);
  build(dir.root, extra);
  Widget text = P().filterText;
  ASSERT_NE(text, nullptr);
  char *s = XmTextGetString(text);
  // While it is closed the field shows the set's description; opened for typing it shows the
  // patterns instead.
  EXPECT_STREQ(s, "Sources");
  XtFree(s);
  EXPECT_FALSE(XmTextGetEditable(text));
  // The shell needs the X focus, or the Return sent later would not reach the text field.
  XSetInputFocus(dpy, XtWindow(shell), RevertToParent, CurrentTime);
  TvtClick(dpy, XtWindow(text), 10, text->core.height / 2);
  pump(150);
  EXPECT_TRUE(XmTextGetEditable(text));
  s = XmTextGetString(text);
  EXPECT_STREQ(s, "*.c; *.h");
  XtFree(s);
  XmTextSetString(text, (char *)"*.txt");
  XmProcessTraversal(text, XmTRAVERSE_CURRENT);
  pump(50);
  TvtKey(dpy, "Return");
  pump(250);
  std::vector<std::string> want = {"..", "alpha", "beta", "empty", "linkdir", "readme.txt"};
  EXPECT_EQ(shown(), want);
  EXPECT_EQ(P().patternPosition, 0);
  EXPECT_STREQ(P().pattern, "*.txt");
  // Return closes the field again, which is why the second round has to make it editable first.
  EXPECT_FALSE(XmTextGetEditable(text));
  // Typing a set's own patterns chooses that set.
  XmTextSetEditable(text, True);
  XmTextSetString(text, (char *)"*.c; *.h");
  XmProcessTraversal(text, XmTRAVERSE_CURRENT);
  pump(50);
  TvtKey(dpy, "Return");
  pump(250);
  EXPECT_EQ(P().patternPosition, 1);
  // The seven are "..", the four directories, a.c and b.h.
  EXPECT_EQ(shown().size(), 7u);
}

TEST_F(DeskTest, AnInvalidDirectoryAnswersNoMatchAndTheWorkingDirectoryIsShown) {
  build(dir.root);
  // The pane has the keyboard focus once the first scan made it.
  EXPECT_EQ(XmGetFocusWidget(desk), P().fileDesk);
  XtVaSetValues(desk, XmNdirectory, "/no/such/directory/here", NULL);
  pump(300);
  ASSERT_EQ(noMatch.calls.size(), 1u);
  EXPECT_EQ(noMatch.calls[0].reason, XmCR_NO_MATCH);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // When the directory cannot be used, the desk falls back to the working directory of the
  // process.
  EXPECT_EQ(currentDir(), std::string(cwd) + "/");
  // Showing a file instead of a directory leaves the desk where it is.
  XmFileSelectionDeskShowDirectory(desk, (dir.root + "/a.c").c_str());
  pump(200);
  EXPECT_EQ(currentDir(), std::string(cwd) + "/");
  // The shell is not a file selection desk, so the call answers 0.
  EXPECT_EQ(XmFileSelectionDeskShowDirectory(shell, "/"), 0);
  // The path is resolved before it is shown: alpha/../beta/ becomes beta/.
  XmFileSelectionDeskShowDirectory(desk, (dir.root + "/alpha/../beta/").c_str());
  pump(300);
  EXPECT_EQ(currentDir(), dir.root + "/beta/");
}

// Names that are not valid UTF-8 in a UTF-8 locale: every entry is listed
// and passes the filter as the others do, its bad bytes shown escaped.
TEST_F(DeskTest, NamesOfAnyBytesAreListedWithTheirBadBytesEscaped) {
  // The string returned by setlocale may be overwritten by the next call, so it is copied before
  // the locale is changed.
  std::string saved = setlocale(LC_ALL, nullptr);
  ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
  // The first and last names hold bytes that cannot occur in UTF-8; the middle one is valid UTF-8
  // and must come out unescaped.
  for (const char *f : {"/bad\xff\xfename.c", "/\xc3\xbcn\xc3\xaf.c", "/bad\xff.txt"})
    close(open((dir.root + f).c_str(), O_CREAT | O_WRONLY, 0644));
  mkdir((dir.root + "/dir\xff").c_str(), 0755);
  std::vector<Arg> extra(2);
  XtSetArg(extra[0], XmNpatternsDescription, "Sources|*.c;*.h");
  XtSetArg(extra[1], XmNpatternPosition, 1);
  build(dir.root, extra);
  std::vector<std::string> want = {"..",  "alpha", "beta", "dir\\xFF", "empty", "linkdir", "a.c",
                                   "b.h", "bad\\xFF\\xFEname.c", "\xc3\xbcn\xc3\xaf.c"};
  EXPECT_EQ(shown(), want);
  EXPECT_NE(XmPrjTreeFindItemOneLevel(P().dirTree, P().currentDir->node, "dir\\xFF"), nullptr);
  // Its path is the name's own bytes.
  clickItem("bad\\xFF\\xFEname.c");
  ASSERT_EQ(single.calls.size(), 1u);
  EXPECT_EQ(single.calls[0].path, dir.root + "/bad\xff\xfename.c");
  // The detail table shows the same.
  XtVaSetValues(desk, XmNrepresentation, XmREPRESENTATION_DETAIL, NULL);
  pump(200);
  ASSERT_NE(P().fileList, nullptr);
  bool found = false;
  // Walks the table's nodes; rfind with position 0 tests whether a line starts with the name and
  // the bar that ends its column.
  for (t_node *n = XmPrjTreeGetFirstNode(P().fileList); n; n = XmPrjTreeGetNextNode(P().fileList, n))
    found = found || std::string(XmPrjTreeGetNameItem(P().fileList, n)).rfind("bad\\xFF\\xFEname.c|", 0) == 0;
  EXPECT_TRUE(found);
  // The locale belongs to the process, so later tests would otherwise run in this one.
  setlocale(LC_ALL, saved.c_str());
}
