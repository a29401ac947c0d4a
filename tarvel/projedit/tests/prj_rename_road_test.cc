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

    ASSERT_TRUE(road.start()) << road.problem;
    Display *dpy = road.d.dpy;
    Window win = tvprog::findWindow(dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    road.ctl = roadtest::controlLineOf(road.ctlDir, "tarvel");
    ASSERT_FALSE(road.ctl.base.empty());
    auto rows = treeRows(road.prog);
    ASSERT_TRUE(rows.count("main.o") && rows.count("clean")) << road.prog.text;
    shot(dpy, "rename_road_1_project");

    // 1. The phony clean, chosen, renamed distclean: no error, and no file
    // comes of it. (A row is chosen by a click, after a click on the box
    // at BOXX of the row above when given, which opens that row.)
    auto choose = [&](const std::string &needle, int x, int y, int boxX) {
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
    };
    ASSERT_TRUE(choose("/clean ", rows["clean"].first, rows["clean"].second, 0))
        << [&] {
               std::string all;
               for (const std::string &l : road.ctl.ask("labels " + hex(win)))
                   all += l + "\n";
               return all;
           }();
    ASSERT_TRUE(renameChosen(road, win, "distclean", "rename_road_2_target_prompt")) << road.prog.text;
    EXPECT_EQ(tvprog::findWindow(dpy, "Error", 1000, true), None);
    EXPECT_FALSE(fs::exists(dir / "distclean"));
    shot(dpy, "rename_road_3_target_renamed");

    // 2. main.o's box opens it; the row below it is main.cc, chosen and
    // renamed start.cc.
    ASSERT_TRUE(choose("/main.cc ", rows["main.o"].first, rows["main.o"].second + 24,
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
