// Paned windows with bar sashes, pane queries and the orientation switch.
#include <gtest/gtest.h>

#include "core_support.h"
#include "toolkit/init.h"
#include "toolkit/paned.h"
#include "xtest_support.h"

#include <Xm/XmP.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/SashP.h>
#include <X11/Shell.h>

#include <vector>

namespace {

struct Paned {
    Widget shell, paned;
    // Holds the panes in creation order, so panes[0] is the topmost one while the window is
    // vertical. Sashes are not included; sashes() finds those.
    std::vector<Widget> panes;
};

// Builds and shows a paned window with one label per entry in heights. The paned window stays
// unmanaged until its panes exist, so its first layout sees the complete set. Waiting for the
// shell and then pumping another 200 ms lets the geometry settle, because the tests read core
// sizes directly. The caller destroys the shell, which takes the paned window and panes with it.
Paned makePaned(const char *name, int w, int h, std::vector<int> heights, bool bars, Position indent = 0)
{
    CoreEnv &env = coreEnv();
    Paned p;
    p.shell = XtVaAppCreateShell(name, "Tarvel", topLevelShellWidgetClass, env.dpy, NULL);
    p.paned = XtVaCreateWidget("paned", xmPanedWindowWidgetClass, p.shell, XmNwidth, w, XmNheight, h, NULL);
    if (bars)
        XjtConfigureSash(p.paned, False);
    // Zero means that no sash resources are set here, so only a nonzero indent such as -10 takes
    // this path.
    if (indent) // the bar look except for the indent
        XtVaSetValues(p.paned, XmNsashIndent, indent, XmNsashWidth, 200, XmNsashHeight, 6,
                      XmNseparatorOn, False, XmNspacing, 6, NULL);
    for (size_t i = 0; i < heights.size(); i++) {
        char label[32];
        snprintf(label, sizeof label, "Pane %zu", i + 1);
        p.panes.push_back(XtVaCreateManagedWidget(label, xmLabelWidgetClass, p.paned, XmNheight,
                                                  heights[i], XmNwidth, w, NULL));
    }
    XtManageChild(p.paned);
    XtRealizeWidget(p.shell);
    coreWaitViewable(p.shell);
    corePump(200);
    return p;
}

// Motif keeps the sashes among the paned window's own children, next to the panes, so they have to
// be picked out by class. Unmanaged sashes are skipped because they are not on screen; two panes
// should give one entry.
std::vector<Widget> sashes(Widget paned)
{
    std::vector<Widget> out;
    CompositeWidget cw = (CompositeWidget)paned;
    for (Cardinal i = 0; i < cw->composite.num_children; i++)
        if (XmIsSash(cw->composite.children[i]) && XtIsManaged(cw->composite.children[i]))
            out.push_back(cw->composite.children[i]);
    return out;
}

TEST(CorePaned, ConfiguredPanedWindowShowsFullWidthBars)
{
    Paned p = makePaned("bars", 300, 300, {100, 150}, true);
    std::vector<Widget> s = sashes(p.paned);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]->core.width, p.paned->core.width);
    EXPECT_EQ(s[0]->core.height, 6);
    EXPECT_EQ(XjtGetPaneSashSize(p.panes[0]), 6);
    TvtScreenshot(XtDisplay(p.shell), XtWindow(p.shell), "core_paned_bars");

    Paned motif = makePaned("motifSashes", 300, 300, {100, 150}, false, -10);
    std::vector<Widget> ms = sashes(motif.paned);
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_EQ(ms[0]->core.width, 200) << "a nonzero indent keeps Motif's sash";
    TvtScreenshot(XtDisplay(motif.shell), XtWindow(motif.shell), "core_paned_motif_sash");
    XtDestroyWidget(p.shell);
    XtDestroyWidget(motif.shell);
    corePump(50);
}

TEST(CorePaned, PaneCountsAndSizes)
{
    Paned p = makePaned("counts", 200, 300, {80, 80, 80}, true);
    // With the middle pane unmanaged the two modes differ: False still counts all three panes,
    // True only panes 0 and 2.
    XtUnmanageChild(p.panes[1]);
    corePump(50);
    EXPECT_EQ(XjtGetPanedWindowPanesCount(p.paned, False), 3);
    EXPECT_EQ(XjtGetPanedWindowPanesCount(p.paned, True), 2);
    WidgetList list = nullptr;
    ASSERT_EQ(XjtGetPanedWindowPanes(p.paned, &list, True), 2);
    EXPECT_EQ(list[0], p.panes[0]);
    EXPECT_EQ(list[1], p.panes[2]);
    // The array belongs to the caller, but the widgets in it do not, so only the array is freed.
    XtFree((char *)list);

    // A marker address that is compared but never dereferenced. It shows that a call on something
    // other than a paned window returns -1 and does not write to the output.
    WidgetList untouched = (WidgetList)0x1;
    EXPECT_EQ(XjtGetPanedWindowPanes(p.shell, &untouched, False), -1);
    EXPECT_EQ(untouched, (WidgetList)0x1);
    EXPECT_EQ(XjtGetPanedWindowPanesCount(p.shell, False), -1);
    // The paned window is itself no pane, since its parent is the shell. The size queries answer
    // that with 65535, the largest 16-bit unsigned value.
    EXPECT_EQ(XjtGetPaneSashSize(p.paned), 65535);
    EXPECT_EQ(XjtGetPaneChildSize(p.paned), 65535);
    XtWidgetGeometry pref;
    XtQueryGeometry(p.panes[0], nullptr, &pref);
    // The size of a pane is its preferred height plus the 6 pixels of its bar.
    EXPECT_EQ(XjtGetPaneChildSize(p.panes[0]), pref.height + 6);

    Paned one = makePaned("single", 200, 200, {100}, true);
    // A lone pane has no neighbour to be dragged against, hence no sash and size 0.
    EXPECT_EQ(XjtGetPaneSashSize(one.panes[0]), 0);
    XtDestroyWidget(p.shell);
    XtDestroyWidget(one.shell);
    corePump(50);
}

TEST(CorePaned, ToggleKeepsProportions)
{
    // The requested heights give a ratio of 100/288, about 0.35. With a tolerance of 0.15 an even
    // split after the toggle, ratio 1.0, would fail.
    Paned p = makePaned("toggle", 300, 400, {100, 288}, true);
    double before = (double)p.panes[0]->core.height / p.panes[1]->core.height;
    XjtTogglePanedWindowOrientation(p.paned);
    corePump(300);
    unsigned char orientation = 0;
    XtVaGetValues(p.paned, XmNorientation, &orientation, NULL);
    EXPECT_EQ(orientation, XmHORIZONTAL);
    double after = (double)p.panes[0]->core.width / p.panes[1]->core.width;
    EXPECT_NEAR(after, before, 0.15);
    // Side by side, the panes share one height, and the bar's 6 pixels are now its width.
    EXPECT_EQ(p.panes[0]->core.height, p.panes[1]->core.height);
    std::vector<Widget> s = sashes(p.paned);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0]->core.width, 6);
    TvtScreenshot(XtDisplay(p.shell), XtWindow(p.shell), "core_paned_toggled");

    XjtTogglePanedWindowOrientation(p.paned);
    corePump(200);
    XtVaGetValues(p.paned, XmNorientation, &orientation, NULL);
    EXPECT_EQ(orientation, XmVERTICAL);

    // With a single pane the toggle is expected to do nothing, so the orientation still reads
    // vertical.
    Paned one = makePaned("toggleOne", 200, 200, {100}, true);
    XjtTogglePanedWindowOrientation(one.paned);
    XtVaGetValues(one.paned, XmNorientation, &orientation, NULL);
    EXPECT_EQ(orientation, XmVERTICAL);
    XtDestroyWidget(p.shell);
    XtDestroyWidget(one.shell);
    corePump(50);
}

} // namespace
