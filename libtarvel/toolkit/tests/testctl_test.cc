// The test control line as a dialog's own loop meets it: a button pressed
// through the line is seen by the loop at once, as a click would be, and
// not only with whatever X event happens to come next.
#include <gtest/gtest.h>

#include "dialogs_testutil.h"
#include "testctl.h"
#include "xtest_support.h"
#include "toolkit/desk.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Guard {
    Display *dpy;
    Window window;
    bool fired = false;
};

// The deadline of the loop: marks it passed and wakes the loop up.
void guardFired(XtPointer closure, XtIntervalId *)
{
    auto *g = static_cast<Guard *>(closure);
    g->fired = true;
    TvtWake(g->dpy, g->window);
}

std::string slurp(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts the control line of this process as NAME in a new folder (*DIR);
// returns the path of its files without their ".ctl" and ".out".
fs::path startControl(const char *name, fs::path *dir)
{
    char tmpl[] = "/tmp/tarvel-testctl-XXXXXX";
    *dir = mkdtemp(tmpl);
    setenv("TARVEL_TEST_CONTROL", dir->c_str(), 1);
    XtAppContext app = tvtApp();  // makes xjtTopLevel
    XjtStartTestControl(app, xjtTopLevel, name);
    return *dir / (std::string(name) + "-" + std::to_string(getpid()));
}

} // namespace

// A desk's loop (UseDesk, then a look at its Browse button, as the
// project dialogs run theirs) with Browse pressed through the line: the
// press is seen in the round it was made in. Were it seen only with the
// next event, a later press or key would open the Browse's dialog over
// whatever window is up by then.
TEST(TestControl, PressedButtonIsSeenByTheDesksLoopAtOnce)
{
    fs::path dir;
    fs::path base = startControl("probe", &dir);
    XtAppContext app = tvtApp();
    ASSERT_TRUE(fs::exists(base.string() + ".ctl"));

    XjtDesk *desk = nullptr;
    XjtDeskItem *browse = nullptr;
    CreateDesk(xjtTopLevel, 5, 5, "Browse Probe", &desk);
    ASSERT_NE(desk, nullptr);
    SetButton(desk, 0.3f, 0.3f, " Browse...", &browse);
    OpenDeskExt(desk, "&OK\0&Cancel\0&Help\0", 3);
    Widget shell = XtParent(desk->dialog);
    auto viewable = [&] {
        XWindowAttributes a;
        return XtIsRealized(shell) && XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &a) &&
               a.map_state == IsViewable;
    };
    for (int i = 0; i < 800 && !viewable(); i++)
        TvtPump(app, 25);
    ASSERT_TRUE(viewable());
    TvtPump(app, 300);

    int ctl = open((base.string() + ".ctl").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(ctl, 0);
    char line[128];
    snprintf(line, sizeof line, "press 0x%lx Browse...\n", (unsigned long)XtWindow(shell));
    ASSERT_EQ(write(ctl, line, strlen(line)), (ssize_t)strlen(line));
    close(ctl);

    Guard guard{XtDisplay(shell), XCreateSimpleWindow(XtDisplay(shell), DefaultRootWindow(XtDisplay(shell)), 0, 0,
                                                      1, 1, 0, 0, 0)};
    XtIntervalId timer = XtAppAddTimeOut(app, 20000, guardFired, &guard);
    int hit = 0, rounds = 0;
    while (!hit && !guard.fired && rounds++ < 10000) {
        EXPECT_EQ(UseDesk(desk, nullptr), 0);
        GetButton(browse, &hit);
    }
    if (!guard.fired)
        XtRemoveTimeOut(timer);
    EXPECT_EQ(hit, 1);
    EXPECT_FALSE(guard.fired) << "the press was seen only when the loop was woken by something else";
    EXPECT_NE(slurp(base.string() + ".out").find("activated"), std::string::npos) << slurp(base.string() + ".out");

    CloseDesk(desk);
    XDestroyWindow(guard.dpy, guard.window);
    XjtStopTestControl();
    unsetenv("TARVEL_TEST_CONTROL");
    fs::remove_all(dir);
}

namespace {

// The heap's figures through the line (after everything written so far):
// bytes in use and held, or -1.
std::pair<long, long> askHeap(XtAppContext app, const fs::path &base)
{
    size_t from = slurp(base.string() + ".out").size();
    int ctl = open((base.string() + ".ctl").c_str(), O_WRONLY | O_NONBLOCK);
    if (ctl < 0 || write(ctl, "heap\n", 5) != 5)
        return {-1, -1};
    close(ctl);
    for (int i = 0; i < 2000; i++) {
        std::string out = slurp(base.string() + ".out").substr(from);
        long used = -1, freeBytes = -1, held = -1;
        if (out.find("end\n") != std::string::npos &&
            sscanf(out.c_str(), "heap %ld %ld %ld", &used, &freeBytes, &held) == 3)
            return {used, held};
        // Waits as a program's loop does: the line answers from a work
        // procedure, run when the loop has nothing else to do.
        XtAppAddTimeOut(app, 25, [](XtPointer, XtIntervalId *) {}, nullptr);
        XtAppProcessEvent(app, XtIMAll);
    }
    return {-1, -1};
}

} // namespace

// "heap" tells the heap in use and held: a block kept between two asks
// is counted in both.
TEST(TestControl, HeapTellsWhatIsInUseAndHeld)
{
    fs::path dir;
    fs::path base = startControl("heap", &dir);
    XtAppContext app = tvtApp();
    auto before = askHeap(app, base);
    ASSERT_GT(before.first, 0) << slurp(base.string() + ".out");
    EXPECT_GE(before.second, before.first);
    const size_t block = 8 << 20;
    char *kept = static_cast<char *>(malloc(block));
    ASSERT_NE(kept, nullptr);
    memset(kept, 1, block);
    auto after = askHeap(app, base);
    EXPECT_GE(after.first - before.first, (long)block);
    EXPECT_GE(after.second, after.first);
    free(kept);
    XjtStopTestControl();
    unsetenv("TARVEL_TEST_CONTROL");
    fs::remove_all(dir);
}
