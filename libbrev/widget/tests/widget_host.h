// A small host for the editor widget tests: one application and display,
// editors made with XmCreateScrolledBrev and the Python module's procedures,
// and pixel counts of their text windows.
#pragma once
#include <gtest/gtest.h>

#include "widget/BeditorP.h"
#include "widget/doc_private.h"
#include "doc_test_support.h"
#include "xtest_support.h"

#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>
#include <vector>


// Shares one Xt application context and display connection between tests, gives each test its own
// top-level shell, and offers helpers that build an editor, fill it and measure what it has drawn.
// SetUpTestSuite opens the display and SetUp checks it before creating the shell. A test then
// builds editors with Make, fills them through Load and realizes the tree with Show. CountPixels
// reads the text window back from the X server, so it needs the window to be on screen, and
// LineTop supplies row positions for its rectangles.
inline XtAppContext app;
inline Display *dpy;

// The sample mixes tab and space indentation, a docstring, a blank line inside the text and the
// control bytes 0x01 and 0x7f within a string literal.
inline const char *kPython =
    "# a comment\n"
    "import os\n"
    "\n"
    "def walk(top, depth=2):\n"
    "\t\"\"\"Walk the tree.\"\"\"\n"
    "\tfor name in os.listdir(top):\n"
    "\t\tif name.startswith('.'):\n"
    "\t\t\tcontinue\n"
    "\t\tprint(\"%s\\t%d\" % (name, depth))\n"
    "ctl = \"\x01\x7f\"\n"
    "\n"
    "class Tree(object):\n"
    "    def __init__(self):\n"
    "        self.nodes = []\n";

struct WidgetHost : ::testing::Test {
  static XtAppContext App() { return app; }
  static Display *Dpy() { return dpy; }
  Widget shell = nullptr;

  static void SetUpTestSuite()
  {
    // Every suite built on this fixture shares the inline globals, so later suites keep the first
    // connection. A failed open is not retried; the check in SetUp reports it.
    if (app)
      return;
    XtToolkitInitialize();
    app = XtCreateApplicationContext();
    int argc = 1;
    // Xt takes a modifiable argv, hence a writable array instead of a string literal.
    static char name[] = "beditor_test";
    char *argv[] = {name, nullptr};
    dpy = XtOpenDisplay(app, nullptr, "beditor_test", "Tarvel", nullptr, 0, &argc, argv);
  }
  void SetUp() override
  {
    ASSERT_NE(dpy, nullptr) << "no display";
    ASSERT_NE(Language("python"), nullptr) << "brev_langs.so not loadable";
    shell = XtVaAppCreateShell("editor", "Tarvel", topLevelShellWidgetClass, dpy, XmNwidth, 420, XmNheight,
                               320, NULL);
  }
  void TearDown() override
  {
    // The shell stays null when an assertion stops SetUp early, because googletest still runs
    // TearDown then.
    if (shell)
      XtDestroyWidget(shell);
    TvtPump(app, 20);
  }

  // An editor in a scrolled window under `parent` with the language module
  // `py` (the Python module when NULL) and its parameter string.
  Widget Make(Widget parent, std::vector<Arg> args = {}, const char *name = "editor",
              const ParserDescription *py = nullptr, char *parameters = nullptr)
  {
    if (!py)
      py = Language("python");
    Arg a;
    XtSetArg(a, XmNoutliningProc, py->outliningProc); args.push_back(a);
    XtSetArg(a, XmNfreeStateProc, py->freeStateProc); args.push_back(a);
    XtSetArg(a, XmNcompareStateProc, py->compareStateProc); args.push_back(a);
    XtSetArg(a, XmNlineInfoProc, py->lineInfoProc); args.push_back(a);
    XtSetArg(a, XmNfuncListNavigateProc, py->funcListNavigateProc); args.push_back(a);
    XtSetArg(a, XmNinitParserProc, py->initParserProc); args.push_back(a);
    XtSetArg(a, XmNswitchParserProc, py->switchParserProc); args.push_back(a);
    XtSetArg(a, XmNparserParameters, parameters); args.push_back(a);
    Widget w = XmCreateScrolledBrev(parent, (String)name, args.data(), (Cardinal)args.size());
    XtManageChild(w);
    // The host knows the description: the document's parser context goes
    // with the document.
    XmBeditorGetDoc(w)->destroyParserProc = py->destroyParserProc;
    XmBeditorGetDoc(w)->statePacking = BeditorStatePackingOf(py);
    return w;
  }
  static void Load(Widget w, const std::string &text)
  {
    // Text goes in between start and stop of a loader, and the document is marked loaded before
    // the redraw.
    BeditorDoc *doc = XmBeditorGetDoc(w);
    BeditorLoader *ld = BeditorStartLoad(doc, w);
    BeditorLoadString(doc, text.data(), (int)text.size(), ld);
    BeditorStopLoad(doc, ld);
    doc->flags |= BEDITOR_DOC_LOADED;
    DrawDocument(w);
  }
  void Show()
  {
    XtRealizeWidget(shell);
    TvtPump(app, 150);
  }
};

inline XmBeditorPart &B(Widget w) { return ((XmBeditorWidget)w)->beditor; }

inline Pixel Named(Widget w, const char *name)
{
  // The pixel comes from c, the colour the screen really allocated; exact holds only the database
  // value.
  XColor c, exact;
  XAllocNamedColor(dpy, w->core.colormap, name, &c, &exact);
  return c.pixel;
}

// Pixels of the text window within a rectangle that have the colour.
inline int CountPixels(Widget w, int x, int y, int width, int height, Pixel colour)
{
  // XGetImage fails on a rectangle reaching outside the window, so it is clipped first: y = -3
  // with height 10 becomes y = 0 with height 7.
  if (y < 0) {
    height += y;
    y = 0;
  }
  if (x < 0) {
    width += x;
    x = 0;
  }
  if (x + width > B(w).textWidth)
    width = B(w).textWidth - x;
  if (y + height > B(w).textHeight)
    height = B(w).textHeight - y;
  if (width <= 0 || height <= 0)
    return 0;
  XImage *im = XGetImage(dpy, B(w).textWindow, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
  // A failed read gives -1, distinct from 0 for no matching pixels.
  if (!im)
    return -1;
  int n = 0;
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width; i++)
      if (XGetPixel(im, i, j) == colour)
        n++;
  XDestroyImage(im);
  return n;
}

inline int LineTop(Widget w, int v) { return (v - 1) * B(w).lineHeight - 1 - B(w).voffset; }

