// Shared set-up of the XmPrjTree tests: one application context on the test
// display, a shell per test, small icons and callback recorders.
#pragma once
#include <gtest/gtest.h>
#include <Xm/Xm.h>
#include <string>
#include <vector>

#include "itemviews/PrjTreeP.h"
#include "xtest_support.h"

XtAppContext TreeApp();
Display *TreeDisplay();

// A 16x16 icon of the given colour (cached by the toolkit).
XjtIcon *TestIcon(Widget w, const char *colour);

// Records every call data a callback list delivers.
struct CallLog {
  std::vector<XmPrjTreeCallbackStruct> calls;
  std::vector<std::string> order;  // "proc" / "callback" for delete order checks
  static void record(Widget, XtPointer self, XtPointer cbs) {
    ((CallLog *)self)->calls.push_back(*(XmPrjTreeCallbackStruct *)cbs);
    ((CallLog *)self)->order.push_back("callback");
  }
};

// Warnings issued through Xt while a test runs.
std::vector<std::string> &TreeWarnings();

class PrjTreeTest : public ::testing::Test {
 protected:
  Widget shell = nullptr;
  void SetUp() override;
  void TearDown() override;
  // A tree in the shell (managed, realized when REALIZE) with extra args.
  Widget MakeTree(ArgList args, Cardinal n, bool realize = true, int width = 300, int height = 200);
  // A tree inside a scrolled window.
  Widget MakeScrolledTree(ArgList args, Cardinal n, int width = 300, int height = 200);
  void Pump(int ms = 60) { TvtPump(TreeApp(), ms); }
};
