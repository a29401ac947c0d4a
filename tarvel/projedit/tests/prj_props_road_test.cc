// A first-day user's road through the add-files dialog, the properties
// notebook and the process status window: tarvel on a scratch C++ project
// with our servers as real processes, menus, keys and clicks only; the
// saved makefile checked with plain make, a sleep the test started killed
// from the process status window.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

#include <signal.h>
#include <sys/wait.h>

#include <fstream>

using namespace tvprog;
using roadtest::gone;
using roadtest::noRevisionControl;
using roadtest::shot;
using roadtest::treeRows;

namespace {

// The project window's menu bar item at X, then the items of MNEMONICS.
void menu(Display *dpy, Window win, int x, std::initializer_list<const char *> mnemonics)
{
    XRaiseWindow(dpy, win);
    XSync(dpy, False);
    usleep(200 * 1000);
    TvtClick(dpy, win, x, 12);
    for (const char *m : mnemonics) {
        usleep(300 * 1000);
        TvtKey(dpy, m);
    }
}

} // namespace

TEST(PropsRoad, NewSourceActionsSavedAndProcessKilled)
{
    roadtest::Road road("/tmp/tarvel-props-XXXXXX");
    ASSERT_TRUE(road.start()) << road.problem;
    Display1 &d = road.d;
    Program &prog = road.prog;
    const fs::path &dir = road.dir;
    Window win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    auto rows = treeRows(prog);
    ASSERT_TRUE(rows.count("main.o")) << prog.text;

    // 1. New Source of main.o through the add-files dialog: a header
    // "extra.h", its type picked by typing.
    XRaiseWindow(d.dpy, win);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["main.o"].first, rows["main.o"].second);
    usleep(300 * 1000);
    menu(d.dpy, win, 108, {"n", "s"});
    Window add = tvprog::findWindow(d.dpy, "Create new node(s) for `main.o'", 10000);
    ASSERT_NE(add, None) << prog.text;
    XRaiseWindow(d.dpy, add);
    usleep(300 * 1000);
    TvtMotion(d.dpy, add, 30, 30);
    typeText(d.dpy, "extra.h");
    TvtKey(d.dpy, "Tab");
    typeText(d.dpy, "INC");
    noRevisionControl(road, add);
    shot(d.dpy, "props_road_1_add_files");
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(gone(d.dpy, "Create new node(s) for `main.o'"));
    ASSERT_TRUE(fs::exists(dir / "extra.h"));

    // 2. app's build actions changed in the properties notebook (Actions >
    // Properties... > Build Actions...).
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["app"].first, rows["app"].second);
    usleep(300 * 1000);
    menu(d.dpy, win, 108, {"p", "b"});
    Window props = tvprog::findWindow(d.dpy, "Properties: app", 10000);
    ASSERT_NE(props, None) << prog.text;
    XRaiseWindow(d.dpy, props);
    usleep(300 * 1000);
    shot(d.dpy, "props_road_2_notebook");
    TvtClick(d.dpy, props, 216, 114); // the Build text, at the end of its line
    TvtKey(d.dpy, "End");
    typeText(d.dpy, " -lm");
    usleep(200 * 1000);
    shot(d.dpy, "props_road_3_build_changed");
    TvtKey(d.dpy, "Return", "Control_L"); // OK from the text
    ASSERT_TRUE(gone(d.dpy, "Properties: app"));

    // 3. Saved (Ctrl+S; the notice about the kept original answered), and
    // plain make agrees: the new link command, the header a prerequisite.
    roadtest::saveUntil(d.dpy, win, dir / "app.mak", "-lm", "props_road_3_save_notice");
    std::string plan = roadtest::makePlan(dir, "app.mak", "-B app");
    EXPECT_NE(plan.find("-o app main.o greet.o -lm"), std::string::npos) << plan << slurp(dir / "app.mak");
    std::string database = roadtest::shellOutput("cd '" + dir.string() + "' && make -pn -f app.mak main.o 2>&1");
    EXPECT_NE(database.find("\nmain.o: main.cc"), std::string::npos) << database;
    EXPECT_NE(database.substr(database.find("\nmain.o: main.cc")).find("extra.h"), std::string::npos)
        << slurp(dir / "app.mak");
    EXPECT_NE(database.substr(database.find("\nmain.o: main.cc")).find("greet.h"), std::string::npos)
        << slurp(dir / "app.mak");

    // 4. Process Status (the projects manager's Tools menu) lists a sleep the
    // test started; it is selected and killed from the window.
    pid_t sleeper = fork();
    if (sleeper == 0) {
        execlp("sleep", "sleep", "4711", static_cast<char *>(nullptr));
        _exit(127);
    }
    Window manager = tvprog::findWindow(d.dpy, "Tarvel Projects Manager", 10000);
    ASSERT_NE(manager, None);
    XRaiseWindow(d.dpy, manager);
    usleep(300 * 1000);
    TvtMotion(d.dpy, manager, 100, 100);
    TvtKey(d.dpy, "t", "Alt_L");
    usleep(300 * 1000);
    TvtKey(d.dpy, "p");
    Window ps = tvprog::findWindow(d.dpy, "Process Status", 10000);
    ASSERT_NE(ps, None);
    shot(d.dpy, "props_road_4_process_status");
    // Options: the command narrowed to the sleep, which is then the one
    // row; chosen, and Hangup (the signal shown first) sent to it.
    // (its buttons along the bottom edge)
    XWindowAttributes psSize;
    TvtWaitSettled(d.dpy, ps);
    XGetWindowAttributes(d.dpy, ps, &psSize);
    TvtClick(d.dpy, ps, 189, psSize.height - 22);
    Window command = tvprog::findWindow(d.dpy, "New command", 10000);
    ASSERT_NE(command, None);
    TvtMotion(d.dpy, command, 20, 20);
    TvtKey(d.dpy, "End");
    for (int i = 0; i < 12; i++)
        TvtKey(d.dpy, "BackSpace");
    typeText(d.dpy, "ps uw -p " + std::to_string(sleeper));
    shot(d.dpy, "props_road_5_command");
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(gone(d.dpy, "New command"));
    usleep(1500 * 1000);
    TvtClick(d.dpy, ps, 249, 49);
    usleep(300 * 1000);
    shot(d.dpy, "props_road_6_sleep_chosen");
    TvtClick(d.dpy, ps, 55, psSize.height - 80); // Send signal
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 400 && ended == 0; i++) {
        ended = waitpid(sleeper, &status, WNOHANG);
        usleep(100 * 1000);
    }
    if (ended == 0) {
        kill(sleeper, SIGKILL);
        waitpid(sleeper, nullptr, 0);
    }
    EXPECT_EQ(ended, sleeper) << "the sleep was not signalled";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;
    usleep(1500 * 1000);
    shot(d.dpy, "props_road_7_sleep_gone");
    stop(prog);
}
