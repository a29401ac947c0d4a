// Renaming nodes, end to end, driven as a person would: tarvel on a scratch
// C++ project whose objects list a header make finds by itself; a source
// chosen in the tree and renamed from Actions > Rename, then the phony
// "clean"; the project saved. Plain make does with the saved makefile
// what it did with the original but for the new names, and the source's
// file moved.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

#include <fstream>
#include <map>
#include <sstream>

using namespace tvprog;
using roadtest::gone;
using roadtest::shot;
using roadtest::treeRows;

namespace {

const char *makefileText = "CXX = g++\nCXXFLAGS = -O0\n\n"
                           "app: main.o greet.o\n\t$(CXX) -o app main.o greet.o\n\n"
                           "main.o: main.cc greet.h\n\t$(CXX) $(CXXFLAGS) -c $< -o $@\n\n"
                           "greet.o: greet.cc greet.h\n\t$(CXX) $(CXXFLAGS) -c $< -o $@\n\n"
                           "clean:\n\trm -f app main.o greet.o\n";

// What make would do with the makefile in DIR: from nothing; once all is
// built and greet.h changed; for the goal CLEAN.
std::string makeWouldDo(const fs::path &dir, const std::string &clean)
{
    std::string in = "cd '" + dir.string() + "' && ";
    std::string out = roadtest::makePlan(dir, "app.mak");
    roadtest::shellOutput(in + "make -s -f app.mak >/dev/null 2>&1; sleep 1; touch greet.h");
    out += "--- after greet.h changed\n" + roadtest::makePlan(dir, "app.mak");
    roadtest::shellOutput(in + "rm -f app *.o");
    return out + "--- cleaning\n" + roadtest::makePlan(dir, "app.mak", clean);
}

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

std::string hex(Window w)
{
    char text[32];
    snprintf(text, sizeof text, "0x%lx", (unsigned long)w);
    return text;
}

// Whether the status line of the project window WIN names a node whose
// path ends with NEEDLE ("/main.cc ": the line adds the node's type).
bool chosen(roadtest::ControlLine &ctl, Window win, const std::string &needle)
{
    for (const std::string &l : ctl.ask("labels " + hex(win)))
        if (l.find(needle) != std::string::npos)
            return true;
    return false;
}

// Actions > Rename on the chosen node, the new name NAME typed into the
// "Rename" prompt and OK pressed; false when no prompt came.
bool renameChosen(roadtest::Road &road, Window win, const std::string &name, const char *shotName)
{
    Display *dpy = road.d.dpy;
    Window prompt = roadtest::openBy(dpy, "Rename", [&] { pickFromMenu(dpy, win, 108, 12, {"m"}); });
    if (prompt == None)
        return false;
    bool typed = false;
    for (const std::string &l : road.ctl.ask("items " + hex(prompt))) {
        std::istringstream in(l);
        std::string word, id, kind;
        if (in >> word >> id >> kind && word == "item" && kind == "text") {
            road.ctl.ask("set " + id + " " + name);
            typed = true;
        }
    }
    shot(dpy, shotName);
    roadtest::press(road.ctl, hex(prompt), "OK");
    return typed && gone(dpy, "Rename");
}

// Chooses the row at X, Y of the project window WIN by a click, after a
// click on the box at BOXX of the row above when given (which opens that
// row), until the status line names NEEDLE; whether it does.
bool chooseRow(roadtest::Road &road, Window win, const std::string &needle, int x, int y, int boxX)
{
    Display *dpy = road.d.dpy;
    for (int i = 0; i < 3 && !chosen(road.ctl, win, needle); i++) {
        XRaiseWindow(dpy, win);
        if (boxX && i == 0)
            TvtClick(dpy, DefaultRootWindow(dpy), boxX, y - 24);
        usleep(500 * 1000);
        TvtClick(dpy, DefaultRootWindow(dpy), x, y);
        for (int k = 0; k < 20 && !chosen(road.ctl, win, needle); k++)
            usleep(100 * 1000);
    }
    return chosen(road.ctl, win, needle);
}

// The status line's texts of the project window WIN, for a failure.
std::string statusLine(roadtest::ControlLine &ctl, Window win)
{
    std::string all;
    for (const std::string &l : ctl.ask("labels " + hex(win)))
        all += l + "\n";
    return all;
}

} // namespace

TEST(RenameRoad, SourceAndPhonyTargetKeepEveryPrerequisiteForMake)
{
    roadtest::Road road("/tmp/tarvel-rename-XXXXXX");
    const fs::path &dir = road.dir;
    std::ofstream(dir / "app.mak") << makefileText;
    std::ofstream(dir / "main.cc") << "#include \"greet.h\"\nint main() { return greeting() ? 0 : 1; }\n";
    std::string before = makeWouldDo(dir, "clean");
    ASSERT_NE(before.find("-c main.cc -o main.o"), std::string::npos) << before;
    ASSERT_NE(before.find("after greet.h changed\ng++ -O0 -c main.cc"), std::string::npos) << before;

    Window win = roadtest::startWindow(road, "Tarvel [app]");
    ASSERT_NE(win, None) << road.problem;
    Display *dpy = road.d.dpy;
    auto rows = treeRows(road.prog);
    ASSERT_TRUE(rows.count("main.o") && rows.count("clean")) << road.prog.text;
    shot(dpy, "rename_road_1_project");

    // 1. The phony clean, chosen, renamed distclean: no error, and no file
    // comes of it.
    ASSERT_TRUE(chooseRow(road, win, "/clean ", rows["clean"].first, rows["clean"].second, 0))
        << statusLine(road.ctl, win);
    ASSERT_TRUE(renameChosen(road, win, "distclean", "rename_road_2_target_prompt")) << road.prog.text;
    EXPECT_EQ(tvprog::findWindow(dpy, "Error", 1000, true), None);
    EXPECT_FALSE(fs::exists(dir / "distclean"));
    shot(dpy, "rename_road_3_target_renamed");

    // 2. main.o's box opens it; the row below it is main.cc, chosen and
    // renamed start.cc.
    ASSERT_TRUE(chooseRow(road, win, "/main.cc ", rows["main.o"].first, rows["main.o"].second + 24,
                          rows["main.o"].first - 50))
        << road.prog.text;
    ASSERT_TRUE(renameChosen(road, win, "start.cc", "rename_road_4_source_prompt")) << road.prog.text;
    for (int i = 0; i < 100 && !fs::exists(dir / "start.cc"); i++)
        usleep(100 * 1000);
    EXPECT_TRUE(fs::exists(dir / "start.cc"));
    EXPECT_FALSE(fs::exists(dir / "main.cc"));
    shot(dpy, "rename_road_5_source_renamed");

    // 3. Saved: make does what it did, with the new names; "clean" is gone.
    roadtest::saveUntil(dpy, win, dir / "app.mak", "distclean", "rename_road_6_save_notice");
    EXPECT_EQ(makeWouldDo(dir, "distclean"), replaced(before, "main.cc", "start.cc")) << tvprog::slurp(dir / "app.mak");
    EXPECT_NE(roadtest::makePlan(dir, "app.mak", "clean").find("No rule to make target"), std::string::npos);
}

// The shipped sample as a new user meets it. hello.c renamed hi.c
// carries the new name where make needs it: the object's recipe named
// hello.c and the compiler names the object after its source, so the
// object becomes hi.o, in the link rule and in clean too; the saved
// project builds the program with make. The phony clean renamed onto a
// name the project has (the program's, all's, the object's) is refused
// with the reason, and the next save loses no rule.
TEST(RenameRoad, SampleBuildsAfterItsSourceIsRenamedAndKeepsEveryRule)
{
    roadtest::Road road("/tmp/tarvel-rename-XXXXXX", "../../../../samples/hello", "hello.mak");
    const fs::path &dir = road.dir;
    Window win = roadtest::startWindow(road, "Tarvel [hello]");
    ASSERT_NE(win, None) << road.problem;
    Display *dpy = road.d.dpy;
    auto rows = treeRows(road.prog);
    ASSERT_TRUE(rows.count("hello.o") && rows.count("clean")) << road.prog.text;
    shot(dpy, "rename_sample_1_project");

    // 1. hello.o's box opens it; the row below it is hello.c, renamed hi.c.
    ASSERT_TRUE(chooseRow(road, win, "/hello.c ", rows["hello.o"].first, rows["hello.o"].second + 24,
                          rows["hello.o"].first - 50))
        << road.prog.text;
    ASSERT_TRUE(renameChosen(road, win, "hi.c", "rename_sample_2_prompt")) << road.prog.text;
    for (int i = 0; i < 100 && !fs::exists(dir / "hi.c"); i++)
        usleep(100 * 1000);
    EXPECT_EQ(tvprog::findWindow(dpy, "Error", 1000, true), None);
    EXPECT_TRUE(fs::exists(dir / "hi.c"));
    EXPECT_FALSE(fs::exists(dir / "hello.c"));
    shot(dpy, "rename_sample_3_renamed");
    roadtest::saveUntil(dpy, win, dir / "hello.mak", "hi.c", "rename_sample_4_save_notice");
    std::string in = "cd '" + dir.string() + "' && ";
    EXPECT_EQ(roadtest::shellOutput(in + "make -s -f hello.mak 2>&1 && ./hello"), "hello, world\n")
        << tvprog::slurp(dir / "hello.mak");
    EXPECT_EQ(roadtest::makePlan(dir, "hello.mak", "clean"), "rm -f hello hi.o\n");
    EXPECT_EQ(roadtest::shellOutput(in + "make -s -f hello.mak clean && ls"),
              "hello.h\nhello.mak\nhello.mak.orig\nhello.wrk\nhi.c\n");

    // 2. clean (a row lower now that hi.o is open) onto each taken name.
    for (const char *taken : {"hello", "all", "hi.o"}) {
        SCOPED_TRACE(taken);
        ASSERT_TRUE(chooseRow(road, win, "/clean ", rows["clean"].first, rows["clean"].second + 24, 0))
            << statusLine(road.ctl, win);
        ASSERT_TRUE(renameChosen(road, win, taken, "rename_sample_5_prompt")) << road.prog.text;
        Window error = tvprog::findWindow(dpy, "Error", 20000);
        ASSERT_NE(error, None) << "the rename onto " << taken << " was not refused";
        std::string said = statusLine(road.ctl, error);
        EXPECT_NE(said.find("The project already has " + std::string(taken) + "."), std::string::npos) << said;
        shot(dpy, "rename_sample_6_refused");
        roadtest::closeShown(dpy, error);
    }
    // Saved again (the working makefile, written first, comes back): make
    // still knows every rule.
    fs::remove(dir / "hello.wrk");
    roadtest::saveUntil(dpy, win, dir / "hello.wrk", "hi.o", "rename_sample_7_saved_again");
    for (int i = 0; i < 100 && roadtest::makePlan(dir, "hello.mak", "clean") != "rm -f hello hi.o\n"; i++)
        usleep(100 * 1000);
    EXPECT_EQ(roadtest::makePlan(dir, "hello.mak", "clean"), "rm -f hello hi.o\n");
    EXPECT_EQ(roadtest::makePlan(dir, "hello.mak", "hello"), "gcc -g -O2 -c hi.c\ngcc -g -O2 -o hello hi.o\n");
}
