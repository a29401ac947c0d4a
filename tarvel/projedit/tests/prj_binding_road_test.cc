// The Tools Binding window of the project window in the running program
// (Ctrl+B), our varn and editor servers as real processes: cancelled twice
// on a plain makefile project whose tools the window has to add, the
// project keeps working with the tools it then has.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

#include <fstream>

using namespace tvprog;
using roadtest::shot;

namespace {

// Clicks the Cancel button of the Tools Binding window and waits for the
// window to go.
bool cancelBinding(Display *dpy, Window binding)
{
    XRaiseWindow(dpy, binding);
    XSync(dpy, False);
    usleep(300 * 1000);
    TvtClick(dpy, binding, 112, 192); // Cancel
    return roadtest::gone(dpy, "Tools Binding");
}

} // namespace

TEST(BindingRoad, CancelledTwiceLeavesTheProjectsToolsWhole)
{
    roadtest::Road road("/tmp/tarvel-binding-road-XXXXXX");
    // The makefile does not set CXX: the window finds the compiler the
    // sources need among the configured ones and adds it to the project.
    std::string mak = slurp(road.dir / "app.mak");
    ASSERT_NE(mak.find("CXX = g++\n"), std::string::npos);
    mak.erase(mak.find("CXX = g++\n"), 10);
    std::ofstream(road.dir / "app.mak") << mak;
    ASSERT_TRUE(road.start()) << road.problem;
    Display1 &d = road.d;
    Window win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    for (int round = 1; round <= 2; round++) {
        size_t seen = road.prog.text.size();
        XRaiseWindow(d.dpy, win);
        XSync(d.dpy, False);
        usleep(300 * 1000);
        TvtMotion(d.dpy, win, 200, 200);
        TvtKey(d.dpy, "b", "Control_L");
        Window binding = tvprog::findWindow(d.dpy, "Tools Binding", 15000);
        ASSERT_NE(binding, None) << "round " << round << "\n" << road.prog.text.substr(seen) << ended(road.prog);
        if (round == 1)
            shot(d.dpy, "binding_road_1_window");
        ASSERT_TRUE(cancelBinding(d.dpy, binding)) << "round " << round;
        ASSERT_TRUE(readAfter(road.prog, seen, "tools binding: unchanged MAKE CXX\n", 15000))
            << "round " << round << "\n" << road.prog.text.substr(seen) << ended(road.prog);
    }
    stopAnswering(d.dpy, road.prog);
}
