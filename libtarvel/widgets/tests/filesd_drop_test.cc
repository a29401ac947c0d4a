// File names dragged with the pointer out of one file selection desk and
// dropped on another desk's pane and tree, on the same pane, and on a plain
// drop site of another window.
#include <gtest/gtest.h>
#include <Xm/XmP.h>
#include <Xm/DragDrop.h>
#include <Xm/Display.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "itemviews/PrjDeskP.h"
#include "itemviews/PrjTree.h"
#include "widgets/FileSDP.h"
#include "xtest_support.h"

// Plays pointer drags with synthetic X events between two file selection desks and a plain window,
// then compares what the receivers recorded. The fixture builds the windows on fresh scratch
// directories, and drag() lets timers move and release the pointer while the toolkit dispatches
// events. Results reach the tests through callbacks that append to dropsA, dropsB, plainValues and
// source.asked. The application context and display are shared by the tests, while widgets,
// directories and records start anew for each one. Points must be taken after the layout has
// settled, since they are computed from the live widgets.
static XtAppContext app;
static Display *dpy;

namespace {

// mkdtemp() fills in the X's of tmpl, so the whole template must fit: 9 characters before the
// name, 7 after it and the NUL leave 47 for the name. Directories are made before files, so a file
// may be listed inside one of them. The caller has to remove the returned root.
std::string scratch(const char *name, std::vector<const char *> files, std::vector<const char *> dirs) {
  char tmpl[64];
  snprintf(tmpl, sizeof tmpl, "/tmp/fsd_%s_XXXXXX", name);
  std::string root = mkdtemp(tmpl);
  for (const char *d : dirs) mkdir((root + "/" + d).c_str(), 0755);
  for (const char *f : files) close(open((root + "/" + f).c_str(), O_CREAT | O_WRONLY, 0644));
  return root;
}

// One call of the transfer callback, copied into strings of its own so that it can be compared
// after the callback has returned.
struct Drop {
  int operation;
  std::string directory;
  std::vector<std::string> names;
};

// The client data is the vector given to XtAddCallback, a different one for each desk, which is
// how a test tells the receiving desk from the other.
void recordDrop(Widget, XtPointer self, XtPointer call) {
  auto *cbs = (XmFileSDTransferCallbackStruct *)call;
  Drop d{cbs->operation, cbs->directory, {}};
  for (int i = 0; i < cbs->count; i++) d.names.push_back(cbs->names[i]);
  ((std::vector<Drop> *)self)->push_back(d);
}

// A plain drop site of another kind of window: it asks for the list.
std::vector<std::string> plainValues;

// The string is built from the length because selection data need not end in NUL. The receiver has
// to free the value, and XtFree accepts the NULL of a failed transfer.
void plainTransfer(Widget, XtPointer, Atom *, Atom *, XtPointer value, unsigned long *length, int *) {
  if (value) plainValues.push_back(std::string((char *)value, *length));
  XtFree((char *)value);
}

// Asks for the name list whatever operation the drop carries; the answer arrives later in
// plainTransfer.
void plainDrop(Widget w, XtPointer, XtPointer call) {
  auto *cbs = (XmDropProcCallbackStruct *)call;
  XmDropTransferEntryRec entry = {NULL, XInternAtom(XtDisplay(w), "_XJT_FILE_NAMES", False)};
  Arg a[3];
  XtSetArg(a[0], XmNdropTransfers, &entry);
  XtSetArg(a[1], XmNnumDropTransfers, 1);
  XtSetArg(a[2], XmNtransferProc, plainTransfer);
  XmDropTransferStart(cbs->dragContext, a, 3);
}

void pump(int ms) { TvtPump(app, ms); }

// A drag source of another kind of window: it offers file names and notes
// the targets it is asked for.
struct Source {
  // Target names in the order of the requests, refused ones included.
  std::vector<std::string> asked;
  // Read when button 2 goes down, so a test has to set it before calling drag().
  unsigned char operations;
  std::string value;
} source;

Boolean sourceConvert(Widget, Atom *, Atom *target, Atom *type, XtPointer *value, unsigned long *length,
                      int *format) {
  char *name = XGetAtomName(dpy, *target);
  std::string t = name;
  XFree(name);
  source.asked.push_back(t);
  if (t == "FILE_NAME" || t == "_XJT_FILE_NAMES") {
    *value = XtNewString(source.value.c_str());
    *length = source.value.size();
    *type = *target;
    *format = 8;
    return True;
  }
  // These targets ask for an action, not for data, so the answer is an empty value of type NULL.
  // True reports success although no file is touched here.
  if (t == "DELETE" || t == "MOVE") {
    *value = NULL;
    *length = 0;
    *type = XInternAtom(dpy, "NULL", False);
    *format = 8;
    return True;
  }
  return False;
}

void sourcePress(Widget w, XtPointer, XEvent *ev, Boolean *) {
  if (ev->xbutton.button != 2) return;
  Atom targets[2] = {XInternAtom(dpy, "FILE_NAME", False), XInternAtom(dpy, "_XJT_FILE_NAMES", False)};
  Arg a[4];
  XtSetArg(a[0], XmNexportTargets, targets);
  XtSetArg(a[1], XmNnumExportTargets, 2);
  XtSetArg(a[2], XmNdragOperations, source.operations);
  XtSetArg(a[3], XmNconvertProc, sourceConvert);
  XmDragStart(w, ev, a, 4);
}

}  // namespace

// Desk a shows the directory from and allows several selected names, desk b shows to and allows
// one. The widget plain is both a drop site and, through sourcePress, a drag source.
class DropTest : public ::testing::Test {
 protected:
  std::string from, to;
  Widget shellA = nullptr, shellB = nullptr, shellC = nullptr, a = nullptr, b = nullptr, plain = nullptr;
  std::vector<Drop> dropsA, dropsB;

  void SetUp() override {
    // Runs for the first test alone. If the display cannot be opened, app is set all the same, so
    // later tests stop at the assertion too instead of trying again.
    if (!app) {
      XtToolkitInitialize();
      app = XtCreateApplicationContext();
      int argc = 1;
      static char name[] = "filesd_drop_test";
      char *argv[] = {name, nullptr};
      dpy = XtOpenDisplay(app, nullptr, "filesd_drop_test", "Tarvel", nullptr, 0, &argc, argv);
      // The drag protocol the toolkit sets up for the program: the sites'
      // drag procedures take part.
      if (dpy)
        XtVaSetValues(XmGetXmDisplay(dpy), XmNdragInitiatorProtocolStyle, XmDRAG_PREFER_RECEIVER,
                      XmNdragReceiverProtocolStyle, XmDRAG_DYNAMIC, NULL);
    }
    ASSERT_NE(dpy, nullptr) << "no display";
    from = scratch("from", {"a.c", "b.h", "run.sh"}, {});
    to = scratch("to", {"x.txt"}, {"sub"});
    // The requested places keep the windows apart: desk a spans x 10 to 430 and desk b starts at
    // 450, while both end at y 340, above the plain shell at 380. An overlap would send a press or
    // drop to the wrong window.
    a = makeDesk(&shellA, from, 10, true);
    b = makeDesk(&shellB, to, 450, false);
    XtAddCallback(a, XmNtransferDoneCallback, recordDrop, &dropsA);
    XtAddCallback(b, XmNtransferDoneCallback, recordDrop, &dropsB);
    shellC = XtVaAppCreateShell("plain", "Tarvel", topLevelShellWidgetClass, dpy, XmNx, 10, XmNy, 380, XmNwidth,
                                200, XmNheight, 100, NULL);
    plain = XtVaCreateManagedWidget("site", xmDrawingAreaWidgetClass, shellC, NULL);
    Atom targets[1] = {XInternAtom(dpy, "_XJT_FILE_NAMES", False)};
    Arg args[4];
    XtSetArg(args[0], XmNimportTargets, targets);
    XtSetArg(args[1], XmNnumImportTargets, 1);
    XtSetArg(args[2], XmNdropSiteOperations, XmDROP_COPY | XmDROP_MOVE);
    XtSetArg(args[3], XmNdropProc, plainDrop);
    XmDropSiteRegister(plain, args, 4);
    XtAddEventHandler(plain, ButtonPressMask, False, sourcePress, NULL);
    // This global outlives a test; without the reset the requests noted in one test would show up
    // in the next.
    source = Source{{}, XmDROP_MOVE | XmDROP_COPY, ""};
    XtRealizeWidget(shellC);
    plainValues.clear();
    pump(500);
  }
  // The widgets go first, so that no desk still shows from or to when they are removed.
  void TearDown() override {
    for (Widget s : {shellA, shellB, shellC})
      if (s) XtDestroyWidget(s);
    pump(50);
    std::system(("rm -rf '" + from + "' '" + to + "'").c_str());
  }
  Widget makeDesk(Widget *shell, const std::string &dir, int x, bool multiple) {
    *shell = XtVaAppCreateShell("desk", "Tarvel", topLevelShellWidgetClass, dpy, XmNx, x, XmNy, 10, XmNwidth, 420,
                                XmNheight, 330, NULL);
    Arg args[2];
    XtSetArg(args[0], XmNdirectory, dir.c_str());
    XtSetArg(args[1], XmNselectionPolicy, multiple ? XmMULTIPLE_SELECT : XmSINGLE_SELECT);
    Widget d = XmCreateFileSelectionDesk(*shell, (String) "desk", args, 2);
    XtManageChild(d);
    XtRealizeWidget(*shell);
    return d;
  }
  // Root coordinates of the centre of the entry NAME's icon in DESK's pane.
  void entryPoint(Widget desk, const char *name, int *rx, int *ry) {
    Widget pane = FSD(desk).fileDesk;
    char **labels = nullptr;
    int n = XmPrjDeskGetLabelList(pane, &labels), position = -1;
    for (int i = 0; i < n; i++)
      if (std::string(labels[i]) == name) position = i;
    XtFree((char *)labels);
    ASSERT_GE(position, 0) << name;
    XmPrjDeskPart &p = ((XmPrjDeskWidget)pane)->prj_desk;
    int edge = ((XmPrjDeskWidget)pane)->primitive.shadow_thickness + ((XmPrjDeskWidget)pane)->primitive.highlight_thickness;
    // The remainder gives the column and the quotient the row, less the rows scrolled away.
    // Position 5 with 3 columns and topRow 1 is column 2 of row 1, the first visible row.
    int x = edge + p.marginWidth + (position % p.columns) * p.cellWidth + (p.cellWidth - p.hPad) / 2;
    int y = edge + p.marginHeight + (position / p.columns - p.topRow) * p.cellHeight + p.cellHeight / 4;
    toRoot(pane, x, y, rx, ry);
  }
  void toRoot(Widget w, int x, int y, int *rx, int *ry) {
    Window child;
    XTranslateCoordinates(dpy, XtWindow(w), DefaultRootWindow(dpy), x, y, rx, ry, &child);
  }
  // Presses button 2 at (X0, Y0) of the root, moves in steps to (X1, Y1)
  // and releases there. The toolkit runs its own event loop while a drag
  // lasts, so the steps come from timers that loop dispatches.
  struct DragSteps {
    // step counts the timer calls: 1 to 12 move the pointer, 13 goes to the hold point, and 14 +
    // hold releases the button.
    int x0, y0, x1, y1, step;
    bool done;
    int hold;    // steps of 40 ms held at the end before the release
    int x2, y2;  // where the pointer goes for the hold (-1: stays)
  };
  // Does one step and sets the timer for the next, 40 ms later, until the button is released.
  static void dragStep(XtPointer closure, XtIntervalId *) {
    DragSteps *d = (DragSteps *)closure;
    Window root = DefaultRootWindow(dpy);
    d->step++;
    if (d->step <= 12) {
      // Multiplying before dividing keeps the steps even and ends exactly on the target: from 100
      // to 340, step 1 gives 120 and step 12 gives 340.
      TvtMotion(dpy, root, d->x0 + (d->x1 - d->x0) * d->step / 12, d->y0 + (d->y1 - d->y0) * d->step / 12);
    } else if (d->step == 13 && d->x2 >= 0) {
      TvtMotion(dpy, root, d->x2, d->y2);
    } else if (d->step >= 14 + d->hold) {
      // A hold of 0 releases at step 14; 2500 ms make 2500 / 40 = 62 steps, so the release comes
      // at step 76.
      XTestFakeButtonEvent(dpy, 2, False, CurrentTime);
      XFlush(dpy);
      d->done = true;
      // No further timer may be set here, because the DragSteps record lives on the stack of
      // drag(), which returns once done is seen.
      return;
    }
    XtAppAddTimeOut(app, 40, dragStep, d);
  }
  static bool dragDone(void *closure) { return ((DragSteps *)closure)->done; }
  void drag(int x0, int y0, int x1, int y1, int holdMs = 0, int x2 = -1, int y2 = -1) {
    Window root = DefaultRootWindow(dpy);
    TvtMotion(dpy, root, x0, y0);
    pump(50);
    DragSteps d = {x0, y0, x1, y1, 0, false, holdMs / 40, x2, y2};
    // Set before the press, since the toolkit's own loop takes over when the press starts a drag
    // and drag() could not feed it motions from then on.
    XtAppAddTimeOut(app, 80, dragStep, &d);
    XTestFakeButtonEvent(dpy, 2, True, CurrentTime);
    XFlush(dpy);
    // Without a hold the release is due about 80 + 13 * 40 = 600 ms after the timer was set, well
    // inside this limit.
    TvtPumpUntil(app, 5000 + holdMs, dragDone, &d);
    // The names are transferred after the release, so the callbacks need this time to run.
    pump(600);
  }
};

TEST_F(DropTest, NamesDraggedToAnotherDeskArriveWithTheTargetDirectory) {
  int x0, y0, x1, y1;
  // Beside the items of the other pane: the directory shown.
  entryPoint(a, "a.c", &x0, &y0);
  Widget paneB = FSD(b).fileDesk;
  toRoot(paneB, paneB->core.width - 20, paneB->core.height - 20, &x1, &y1);
  drag(x0, y0, x1, y1);
  ASSERT_EQ(dropsB.size(), 1u);
  EXPECT_EQ(dropsB[0].directory, to);
  EXPECT_EQ(dropsB[0].names, std::vector<std::string>{from + "/a.c"});
  // No modifier key was held, and the drag came out as a move.
  EXPECT_EQ(dropsB[0].operation, XmDROP_MOVE);
  EXPECT_TRUE(dropsA.empty());

  // On a subdirectory of the other desk's tree: that directory.
  dropsB.clear();
  Widget tree = FSD(b).dirTree;
  t_node *sub = XmPrjTreeFindItemOneLevel(tree, FSD(b).currentDir->node, "sub");
  ASSERT_NE(sub, nullptr);
  // A node can be found by position only while it is shown, so its parent is opened and the node
  // scrolled into view before the search below.
  XmPrjTreeChangeState(tree, FSD(b).currentDir->node, 0);  // shows its subdirectories
  XmPrjTreeSetTopItem(tree, sub);
  pump(100);
  int x = 0, y = 0;
  bool found = false;
  for (y = 2; y < (int)tree->core.height && !found; y += 2)
    for (x = 10; x < (int)tree->core.width && !found; x += 8)
      if (XmPrjTreeWhichNode(XmPRJ_PART_ANY, x, y, tree) == sub) found = true;
  ASSERT_TRUE(found);
  toRoot(tree, x, y, &x1, &y1);
  entryPoint(a, "run.sh", &x0, &y0);
  drag(x0, y0, x1, y1);
  ASSERT_EQ(dropsB.size(), 1u);
  EXPECT_EQ(dropsB[0].directory, to + "/sub");
  EXPECT_EQ(dropsB[0].names, std::vector<std::string>{from + "/run.sh"});

  // Dropped on the pane it came from: refused.
  entryPoint(a, "a.c", &x0, &y0);
  Widget paneA = FSD(a).fileDesk;
  toRoot(paneA, paneA->core.width - 20, paneA->core.height - 20, &x1, &y1);
  drag(x0, y0, x1, y1);
  EXPECT_TRUE(dropsA.empty());
}

TEST_F(DropTest, SelectedNamesGoAsOneListToAPlainDropSite) {
  int x, y;
  Widget paneA = FSD(a).fileDesk;
  for (const char *name : {"a.c", "b.h", "run.sh"}) {
    entryPoint(a, name, &x, &y);
    TvtMotion(dpy, DefaultRootWindow(dpy), x, y);
    // Ctrl+click adds to the selection.
    Window child;
    int wx, wy;
    // entryPoint gives root coordinates, but TvtClick wants them relative to the pane's window.
    XTranslateCoordinates(dpy, DefaultRootWindow(dpy), XtWindow(paneA), x, y, &wx, &wy, &child);
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XStringToKeysym("Control_L")), True, CurrentTime);
    TvtClick(dpy, XtWindow(paneA), wx, wy);
    // Control must be up again before the drag, where it would choose a copy.
    XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, XStringToKeysym("Control_L")), False, CurrentTime);
    pump(150);
  }
  ASSERT_EQ(XmFileSelectionDeskGetSelectedItemsCount(a), 3);
  int x1, y1;
  // The drag starts on one selected entry, yet the whole selection is expected to travel.
  entryPoint(a, "b.h", &x, &y);
  toRoot(plain, 100, 50, &x1, &y1);
  drag(x, y, x1, y1);
  ASSERT_EQ(plainValues.size(), 1u);
  EXPECT_EQ(plainValues[0], from + "/a.c|" + from + "/b.h|" + from + "/run.sh");
}

TEST_F(DropTest, AMoveFromAnotherWindowAsksTheSourceToDeleteAfterTheNames) {
  // One existing file, one missing name and one existing file with a final slash; the slash is
  // gone from the delivered name.
  source.value = from + "/b.h|" + from + "/nothere|" + from + "/run.sh/";
  int x0, y0, x1, y1;
  toRoot(plain, 100, 50, &x0, &y0);
  Widget paneB = FSD(b).fileDesk;
  toRoot(paneB, paneB->core.width - 20, paneB->core.height - 20, &x1, &y1);
  drag(x0, y0, x1, y1);
  // The list replaces the single name; names that do not exist are dropped.
  ASSERT_EQ(dropsB.size(), 1u);
  EXPECT_EQ(dropsB[0].operation, XmDROP_MOVE);
  EXPECT_EQ(dropsB[0].names, (std::vector<std::string>{from + "/b.h", from + "/run.sh"}));
  // The order matters: a source told to delete before the names have arrived could lose them.
  std::vector<std::string> want = {"FILE_NAME", "_XJT_FILE_NAMES", "DELETE", "MOVE"};
  EXPECT_EQ(source.asked, want);
}

TEST_F(DropTest, ACopyDragHeldBelowThePaneScrollsItToTheEnd) {
  std::vector<std::string> many;
  // Gives file100 to file179; numbers of equal length sort the same as text and as numbers.
  for (int i = 0; i < 80; i++) many.push_back("file" + std::to_string(100 + i));
  std::vector<const char *> names;
  // These pointers refer to the strings in many, which must not change while they are in use.
  for (auto &m : many) names.push_back(m.c_str());
  std::string full = scratch("many", names, {});
  XtVaSetValues(b, XmNdirectory, full.c_str(), NULL);
  pump(400);
  Widget paneB = FSD(b).fileDesk;
  short x = 0, top = 0;
  XmPrjDeskGetOrigins(paneB, &x, &top);
  EXPECT_EQ(top, 0);
  source.operations = XmDROP_COPY;
  source.value = from + "/a.c";
  // Into the pane, then held just below it.
  XtVaSetValues(shellB, XmNheight, 200, NULL);
  // The shell has just become lower, so the pane's size and place are read only after the new
  // layout is done.
  pump(200);
  int x0, y0, x1, y1, x2, y2;
  toRoot(plain, 100, 50, &x0, &y0);
  toRoot(paneB, paneB->core.width / 2, paneB->core.height / 2, &x1, &y1);
  toRoot(paneB, paneB->core.width / 2, paneB->core.height + 8, &x2, &y2);
  drag(x0, y0, x1, y1, 2500, x2, y2);
  XmPrjDeskGetOrigins(paneB, &x, &top);
  XmPrjDeskPart &p = ((XmPrjDeskWidget)paneB)->prj_desk;
  EXPECT_GT(top, 0);
  // Scrolling has to stop at the last top row however long the pointer is held.
  EXPECT_EQ(top, p.maxTopRow);
  // The release happens 8 pixels below the pane, so nothing is delivered.
  EXPECT_TRUE(dropsB.empty());
  // TearDown knows only from and to, so this directory is removed here.
  std::system(("rm -rf '" + full + "'").c_str());
}
