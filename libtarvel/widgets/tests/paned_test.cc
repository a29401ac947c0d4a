// XjtPanedWindow on the test display: vertical and horizontal layout,
// sashes dragged with the pointer and moved with the arrow keys, pane
// limits, refigure mode and the toolkit's paned-window functions.
#include <gtest/gtest.h>

#include <Xm/DrawingA.h>
#include <Xm/SashP.h>
#include <Xm/Separator.h>
#include <Xm/SeparatoG.h>
#include <Xm/XmP.h>
#include <X11/IntrinsicP.h>

#include <string>
#include <vector>

#include "../../toolkit/tests/dialogs_testutil.h"
#include "toolkit/paned.h"
#include "widgets/PanedP.h"

namespace {

std::vector<std::string> warnings;
void warningHandler(String msg) { warnings.push_back(msg ? msg : ""); }

class PanedTest : public ::testing::Test {
protected:
  Widget shell = nullptr, paned = nullptr;
  std::vector<Widget> panes;
  bool vertical = true;

  void SetUp() override
  {
    tvtApp();
    XtAppSetWarningHandler(tvtApp(), warningHandler);
    warnings.clear();
  }
  void TearDown() override
  {
    if (shell)
      XtDestroyWidget(shell);
    TvtPump(tvtApp(), 50);
  }
  // A paned window of the orientation with panes of the given major
  // extents, in a shell of w x h.
  void make(unsigned char orientation, std::vector<int> extents, int w = 300, int h = 300,
            std::vector<std::pair<int, int>> limits = {})
  {
    vertical = orientation == XmVERTICAL;
    shell = XtVaAppCreateShell("paned", "Tarvel", topLevelShellWidgetClass, XtDisplay(xjtTopLevel), XmNx, 40, XmNy,
                               40, XmNwidth, w, XmNheight, h, NULL);
    Arg a[1];
    XtSetArg(a[0], XmNorientation, orientation);
    paned = XjtCreatePanedWindow(shell, (String) "paned", a, 1);
    for (size_t i = 0; i < extents.size(); i++) {
      std::string name = "pane" + std::to_string(i);
      Arg b[4];
      Cardinal n = 0;
      XtSetArg(b[n], vertical ? XmNheight : XmNwidth, extents[i]); n++;
      XtSetArg(b[n], vertical ? XmNwidth : XmNheight, 100); n++;
      if (i < limits.size()) {
        XtSetArg(b[n], XmNpaneMinimum, limits[i].first); n++;
        XtSetArg(b[n], XmNpaneMaximum, limits[i].second); n++;
      }
      panes.push_back(XtCreateManagedWidget(name.c_str(), xmDrawingAreaWidgetClass, paned, b, n));
      XtVaSetValues(panes.back(), XmNbackground, i % 2 ? WhitePixelOfScreen(XtScreen(paned))
                                                        : BlackPixelOfScreen(XtScreen(paned)), NULL);
    }
    XtManageChild(paned);
    XtRealizeWidget(shell);
    TvtPump(tvtApp(), 150);
  }
  int major(Widget c) { return vertical ? c->core.height : c->core.width; }
  int majorPos(Widget c) { return vertical ? c->core.y : c->core.x; }
  int minor(Widget c) { return vertical ? c->core.width : c->core.height; }
  Widget sashOf(Widget pane) { return PANE(pane).sash; }
  Widget separatorOf(Widget pane) { return PANE(pane).separator; }
  // Checks the stacking invariants: panes in order along the major axis,
  // one spacing apart, filling the widget between the margins, and each
  // sash and separator centred in the gap after its pane.
  void checkStack()
  {
    XjtPanedWindowPart &p = PW(paned);
    int pos = p.margin_height;
    for (size_t i = 0; i < panes.size(); i++) {
      Widget pane = panes[i];
      EXPECT_EQ(majorPos(pane), pos) << "pane " << i;
      EXPECT_EQ(minor(pane), minor(paned) - 2 * p.margin_width) << "pane " << i;
      EXPECT_EQ(vertical ? pane->core.x : pane->core.y, p.margin_width) << "pane " << i;
      pos += major(pane) + p.spacing;
      bool last = i + 1 == panes.size();
      EXPECT_EQ(XtIsManaged(sashOf(pane)), !last && PANE(pane).min != PANE(pane).max) << "sash of pane " << i;
      EXPECT_EQ(XtIsManaged(separatorOf(pane)), !last) << "separator of pane " << i;
      if (!last) {
        int gap = majorPos(pane) + major(pane) + p.spacing / 2;
        Widget sash = sashOf(pane);
        EXPECT_NEAR(majorPos(sash) + major(sash) / 2, gap, 1) << "sash of pane " << i;
        EXPECT_NEAR(majorPos(separatorOf(pane)) + major(separatorOf(pane)) / 2, gap, 1);
      }
    }
    EXPECT_EQ(pos - (int)p.spacing + (int)p.margin_height, major(paned));
  }
  // Presses button 1 on the sash, moves by delta along the major axis and
  // releases, through XTest.
  void drag(Widget sash, int delta, const char *shot = nullptr)
  {
    Display *dpy = XtDisplay(sash);
    TvtDrag(tvtApp(), dpy, XtWindow(sash), sash->core.width / 2, sash->core.height / 2, vertical ? 0 : delta,
            vertical ? delta : 0, [&] {
              if (shot)
                TvtScreenshot(dpy, XtWindow(shell), shot);
            });
  }
  void keys(Widget sash, std::vector<std::pair<const char *, const char *>> presses)
  {
    tvtFocus(shell);
    XmProcessTraversal(sash, XmTRAVERSE_CURRENT);
    TvtPump(tvtApp(), 100);
    for (auto &k : presses)
      TvtKey(XtDisplay(sash), k.first, k.second);
    TvtPump(tvtApp(), XtGetMultiClickTime(XtDisplay(sash)) + 200);
  }
};

TEST_F(PanedTest, ClassPassesMotifsPanedWindowTests)
{
  make(XmVERTICAL, {50, 60});
  EXPECT_TRUE(XmIsPanedWindow(paned));
  EXPECT_TRUE(XmIsManager(paned));
  EXPECT_EQ(XjtGetPanedWindowPanesCount(paned, True), 2);
  // Panes stand ahead of the widget's own sashes and separators.
  CompositeWidget c = (CompositeWidget)paned;
  ASSERT_EQ(c->composite.num_children, 6u);
  EXPECT_EQ(c->composite.children[0], panes[0]);
  EXPECT_EQ(c->composite.children[1], panes[1]);
  for (Cardinal i = 2; i < 6; i++)
    EXPECT_TRUE(XmIsSash(c->composite.children[i]) || XmIsSeparatorGadget(c->composite.children[i]));
  EXPECT_STREQ(XtName(sashOf(panes[0])), "sash");
  EXPECT_STREQ(XtName(separatorOf(panes[0])), "separator");
  // The resource defaults.
  Dimension mw, mh, sp, sw, sh, sst;
  Position indent;
  unsigned char orientation;
  Boolean refigure, sepOn;
  XtVaGetValues(paned, XmNmarginWidth, &mw, XmNmarginHeight, &mh, XmNspacing, &sp, XmNsashWidth, &sw, XmNsashHeight,
                &sh, XmNsashShadowThickness, &sst, XmNsashIndent, &indent, XmNorientation, &orientation,
                XmNrefigureMode, &refigure, XmNseparatorOn, &sepOn, NULL);
  EXPECT_EQ(std::vector<int>({mw, mh, sp, sw, sh, sst, indent, orientation, refigure, sepOn}),
            std::vector<int>({3, 3, 8, 10, 10, 2, -10, XmVERTICAL, True, True}));
}

TEST_F(PanedTest, LaysOutVerticallyAndHorizontally)
{
  for (unsigned char orientation : {XmVERTICAL, XmHORIZONTAL}) {
    SCOPED_TRACE(orientation == XmVERTICAL ? "vertical" : "horizontal");
    make(orientation, {60, 80, 100}, 320, 300);
    checkStack();
    // The panes keep their extents; the widget fills the shell and the
    // last pane takes what is left over.
    EXPECT_EQ(major(panes[0]), 60);
    EXPECT_EQ(major(panes[1]), 80);
    EXPECT_EQ(major(panes[2]), (vertical ? 300 : 320) - 2 * 3 - 2 * 8 - 140);
    // The sash stands sashIndent from the far side of the minor axis.
    Widget sash = sashOf(panes[0]);
    EXPECT_EQ(vertical ? sash->core.x : sash->core.y, minor(paned) - 10 - minor(sash));
    TvtScreenshot(XtDisplay(paned), XtWindow(shell), vertical ? "paned_vertical" : "paned_horizontal");
    XtDestroyWidget(shell);
    shell = nullptr;
    panes.clear();
  }
}

TEST_F(PanedTest, SashesDraggedWithThePointer)
{
  for (unsigned char orientation : {XmVERTICAL, XmHORIZONTAL}) {
    SCOPED_TRACE(orientation == XmVERTICAL ? "vertical" : "horizontal");
    make(orientation, {60, 80, 100}, 320, 300);
    int before0 = major(panes[0]), before1 = major(panes[1]), before2 = major(panes[2]);
    drag(sashOf(panes[0]), 30, vertical ? "paned_drag_vertical" : "paned_drag_horizontal");
    EXPECT_EQ(major(panes[0]), before0 + 30);
    EXPECT_EQ(major(panes[1]), before1 - 30);
    EXPECT_EQ(major(panes[2]), before2);
    checkStack();
    // Dragged back beyond the top: the pane stops at 1 pixel.
    drag(sashOf(panes[0]), -200);
    EXPECT_EQ(major(panes[0]), 1);
    checkStack();
    XtDestroyWidget(shell);
    shell = nullptr;
    panes.clear();
  }
}

TEST_F(PanedTest, SashesMovedWithTheArrowKeys)
{
  struct Row {
    unsigned char orientation;
    std::vector<std::pair<const char *, const char *>> keys;
    int change;  // of the first pane
  } rows[] = {
      {XmVERTICAL, {{"Down", ""}, {"Down", ""}, {"Down", ""}}, 3},
      {XmVERTICAL, {{"Up", ""}, {"Down", "Control_L"}}, 9},
      {XmVERTICAL, {{"Left", ""}, {"Right", ""}}, 0},
      {XmHORIZONTAL, {{"Right", ""}, {"Right", "Control_L"}}, 11},
      {XmHORIZONTAL, {{"Left", ""}}, -1},
      {XmHORIZONTAL, {{"Up", ""}, {"Down", ""}}, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.orientation == XmVERTICAL ? "vertical" : "horizontal") + " row " +
                 std::to_string(&r - rows));
    make(r.orientation, {60, 80, 100}, 320, 300);
    int before0 = major(panes[0]), before1 = major(panes[1]);
    keys(sashOf(panes[0]), r.keys);
    EXPECT_EQ(major(panes[0]), before0 + r.change);
    EXPECT_EQ(major(panes[1]), before1 - r.change);
    checkStack();
    XtDestroyWidget(shell);
    shell = nullptr;
    panes.clear();
  }
}

TEST_F(PanedTest, PaneLimits)
{
  // The middle pane has a fixed size: no sash of its own, and dragging the
  // first sash changes the pane after it.
  make(XmVERTICAL, {60, 50, 100}, 320, 300, {{1, 1000}, {50, 50}, {1, 1000}});
  EXPECT_FALSE(XtIsManaged(sashOf(panes[1])));
  checkStack();
  int before2 = major(panes[2]);
  drag(sashOf(panes[0]), 20);
  EXPECT_EQ(major(panes[0]), 80);
  EXPECT_EQ(major(panes[1]), 50);
  EXPECT_EQ(major(panes[2]), before2 - 20);
  // A pane's maximum stops the drag.
  XtVaSetValues(panes[0], XmNpaneMaximum, 90, NULL);
  drag(sashOf(panes[0]), 40);
  EXPECT_EQ(major(panes[0]), 90);
  checkStack();

  struct Row {
    int min, max;
    const char *warning;
    int gotMin, gotMax;
  } rows[] = {
      {0, 100, "Invalid minimum value, must be > 0.", 1, 100},
      {20, 0, "Invalid maximum value, must be > 0.", 20, 21},
      {30, 10, "Invalid minimum/maximum value, minimum must be < maximum.", 30, 31},
  };
  for (const Row &r : rows) {
    warnings.clear();
    Widget extra = XtVaCreateWidget("extra", xmDrawingAreaWidgetClass, paned, XmNpaneMinimum, r.min,
                                    XmNpaneMaximum, r.max, XmNheight, 25, NULL);
    ASSERT_FALSE(warnings.empty()) << r.warning;
    EXPECT_NE(warnings[0].find(r.warning), std::string::npos) << warnings[0];
    EXPECT_EQ(PANE(extra).min, r.gotMin);
    EXPECT_EQ(PANE(extra).max, r.gotMax);
    XtDestroyWidget(extra);
  }
}

TEST_F(PanedTest, PositionIndexAndSashIndent)
{
  make(XmVERTICAL, {40, 50, 60}, 300, 300);
  // A pane created with a position index goes among the panes there.
  Widget first = XtVaCreateManagedWidget("first", xmDrawingAreaWidgetClass, paned, XmNpositionIndex, 0, XmNheight,
                                         30, XmNwidth, 100, NULL);
  TvtPump(tvtApp(), 100);
  CompositeWidget c = (CompositeWidget)paned;
  EXPECT_EQ(c->composite.children[0], first);
  EXPECT_EQ(c->composite.children[1], panes[0]);
  panes.insert(panes.begin(), first);
  checkStack();
  // Moved to the end through its position index.
  XtVaSetValues(first, XmNpositionIndex, -1, NULL);
  TvtPump(tvtApp(), 100);
  EXPECT_EQ(c->composite.children[3], first);
  panes.erase(panes.begin());
  panes.push_back(first);
  checkStack();

  struct Row {
    int indent, x;  // the sash's x in a 300 pixel wide widget (sash 10 wide)
  } rows[] = {{-10, 300 - 10 - 10}, {5, 5}, {0, 0}, {-400, 0}, {295, 0}};
  for (const Row &r : rows) {
    XtVaSetValues(paned, XmNsashIndent, r.indent, NULL);
    TvtPump(tvtApp(), 50);
    EXPECT_EQ(sashOf(panes[0])->core.x, r.x) << "indent " << r.indent;
  }
  // Without separators the gaps stay and the panes keep their places.
  XtVaSetValues(paned, XmNseparatorOn, False, NULL);
  TvtPump(tvtApp(), 50);
  EXPECT_FALSE(XtIsManaged(separatorOf(panes[0])));
}

TEST_F(PanedTest, RefigureModeAndOrientationSwitch)
{
  make(XmVERTICAL, {60, 80}, 300, 300);
  XtVaSetValues(paned, XmNrefigureMode, False, NULL);
  int before = major(panes[1]);
  XtResizeWidget(shell, 300, 360, 0);
  TvtPump(tvtApp(), 100);
  EXPECT_EQ(major(panes[1]), before) << "no layout while refigure mode is off";
  XtVaSetValues(paned, XmNrefigureMode, True, NULL);
  XtResizeWidget(shell, 300, 380, 0);
  TvtPump(tvtApp(), 100);
  checkStack();
  // The toolkit's switch lays the panes out the other way round.
  XjtTogglePanedWindowOrientation(paned);
  TvtPump(tvtApp(), 150);
  vertical = false;
  unsigned char o = 0;
  XtVaGetValues(paned, XmNorientation, &o, NULL);
  EXPECT_EQ(o, XmHORIZONTAL);
  EXPECT_LT(majorPos(panes[0]), majorPos(panes[1]));
  EXPECT_EQ(panes[0]->core.y, panes[1]->core.y);
  TvtScreenshot(XtDisplay(paned), XtWindow(shell), "paned_switched");
}

} // namespace
