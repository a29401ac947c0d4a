/*
 * Opens one X display and application context for the whole test program on first use, then gives
 * each test a fresh shell on them. TreeApp, TreeDisplay and SetUp all go through openDisplay, so
 * whichever runs first does the set-up. Xt warnings collect in one shared list, which SetUp
 * empties before each test. Trees are created under the current shell, so destroying it in
 * TearDown takes them along.
 */
#include "prjtree_support.h"

#include <Xm/Form.h>
#include <cstdio>
#include <cstring>

static XtAppContext app;
static Display *dpy;

static void warningHandler(String msg) { TreeWarnings().push_back(msg ? msg : ""); }

std::vector<std::string> &TreeWarnings() {
  static std::vector<std::string> w;
  return w;
}

static void openDisplay() {
  // A set context means the set-up has already run, even if the display failed to open; dpy then
  // stays null and SetUp stops at its assertion.
  if (app) return;
  XtToolkitInitialize();
  app = XtCreateApplicationContext();
  int argc = 1;
  static char name[] = "prjtree_test";
  char *argv[] = {name, nullptr};
  dpy = XtOpenDisplay(app, nullptr, "prjtree_test", "Tarvel", nullptr, 0, &argc, argv);
  XtAppSetWarningHandler(app, warningHandler);
}

XtAppContext TreeApp() {
  openDisplay();
  return app;
}
Display *TreeDisplay() {
  openDisplay();
  return dpy;
}

XjtIcon *TestIcon(Widget w, const char *colour) {
  static char line0[] = "16 16 3 1";
  static char lineN[] = "  c None";
  static char lineB[] = "# c black";
  char colourLine[64];
  snprintf(colourLine, sizeof colourLine, ". c %s", colour);
  std::vector<char *> data = {line0, lineN, lineB, colourLine};
  static char rows[16][17];
  // Row 5, for example, is a blank, '#', twelve '.', '#' and a blank: a coloured square in a black
  // frame with a transparent margin.
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++)
      rows[y][x] = (y < 2 || y > 13 || x < 1 || x > 14) ? ' ' : (y == 2 || y == 13 || x == 1 || x == 14) ? '#' : '.';
    rows[y][16] = 0;
    data.push_back(rows[y]);
  }
  return XjtIconCreateFromData(w, data.data());
}

void PrjTreeTest::SetUp() {
  openDisplay();
  ASSERT_NE(dpy, nullptr) << "no display";
  TreeWarnings().clear();
  shell = XtVaAppCreateShell("tree", "Tarvel", topLevelShellWidgetClass, dpy, XmNwidth, 320,
                             XmNheight, 240, NULL);
}

void PrjTreeTest::TearDown() {
  // Null when a test has destroyed the shell itself.
  if (shell) XtDestroyWidget(shell);
  shell = nullptr;
  Pump(20);
}

Widget PrjTreeTest::MakeTree(ArgList args, Cardinal n, bool realize, int width, int height) {
  std::vector<Arg> all(args, args + n);
  Arg a;
  XtSetArg(a, XmNwidth, width); all.push_back(a);
  XtSetArg(a, XmNheight, height); all.push_back(a);
  Widget t = XmCreatePrjTree(shell, (String) "tree", all.data(), all.size());
  XtManageChild(t);
  if (realize) {
    XtRealizeWidget(shell);
    Pump(100);
  }
  return t;
}

Widget PrjTreeTest::MakeScrolledTree(ArgList args, Cardinal n, int width, int height) {
  XtVaSetValues(shell, XmNwidth, width, XmNheight, height, NULL);
  Widget t = XmCreateScrolledTreeList(shell, (String) "files", args, n);
  XtManageChild(t);
  XtRealizeWidget(shell);
  Pump(150);
  return t;
}
