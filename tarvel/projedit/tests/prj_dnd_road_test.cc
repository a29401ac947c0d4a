// Drag and drop in a project window, end to end: tarvel on a scratch C++
// project with our editor and varn servers as real processes, driven with
// synthesised pointer events. Two sources dragged onto the Make drop label
// make their objects in the log; the tree split from the View menu and a
// target dragged from one pane onto its sibling in the other changes
// places with it; the makefile saved then still builds with plain make,
// and make -n gives the plan of the original.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

using namespace tvprog;
using roadtest::makePlan;
using roadtest::shellOutput;
using roadtest::shot;
using roadtest::treeRows;

namespace {

using Rows = std::map<std::string, std::pair<int, int>>;
using Point = std::pair<int, int>;

// Button 2 pressed at FROM, the pointer moved to TO in steps as a hand
// does (a little to and fro there so that the drop site's feedback runs),
// and released; all in root window coordinates, MODS held throughout.
void drag(Display *dpy, Point from, Point to, const char *mods = "")
{
    std::vector<KeyCode> held;
    std::istringstream names(mods);
    for (std::string name; std::getline(names, name, '+');)
        if (!name.empty())
            held.push_back(XKeysymToKeycode(dpy, XStringToKeysym(name.c_str())));
    Window root = DefaultRootWindow(dpy);
    TvtMotion(dpy, root, from.first, from.second);
    usleep(200 * 1000);
    for (KeyCode k : held)
        XTestFakeKeyEvent(dpy, k, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 2, True, CurrentTime);
    XFlush(dpy);
    usleep(150 * 1000);
    for (int i = 1; i <= 12; i++) {
        TvtMotion(dpy, root, from.first + (to.first - from.first) * i / 12, from.second + (to.second - from.second) * i / 12);
        usleep(60 * 1000);
    }
    for (int i = 0; i < 6; i++) {
        TvtMotion(dpy, root, to.first + (i & 1), to.second);
        usleep(80 * 1000);
    }
    XTestFakeButtonEvent(dpy, 2, False, CurrentTime);
    for (KeyCode k : held)
        XTestFakeKeyEvent(dpy, k, False, CurrentTime);
    XFlush(dpy);
    usleep(600 * 1000);
}

// The row labelled LABEL of ROWS, shifted by (DX, DY).
Point at(const Rows &rows, const std::string &label, int dx = 0, int dy = 0)
{
    auto it = rows.find(label);
    if (it == rows.end())
        return {-1, -1};
    return {it->second.first + dx, it->second.second + dy};
}

void click(Display *dpy, Point p, const char *mods = "")
{
    TvtClick(dpy, DefaultRootWindow(dpy), p.first, p.second, 1, mods);
    usleep(300 * 1000);
}

// The log lines printed since FROM.
std::string logSince(const Program &prog, size_t from)
{
    std::string out;
    std::istringstream in(prog.text.substr(from));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("log: ", 0) == 0)
            out += line.substr(5) + "\n";
    return out;
}

// The tree index the makefile text MAK keeps for the rule of TARGET (the
// node's place among its siblings), or -1.
long treeIndex(const std::string &mak, const std::string &target)
{
    size_t rule = mak.find("\n" + target + " :");
    size_t at = rule == std::string::npos ? rule : mak.rfind("# %TreeIndex:\t", rule);
    return at == std::string::npos ? -1 : std::stol(mak.substr(at + 14), nullptr, 16);
}

} // namespace

TEST(DragAndDropRoad, SourcesOntoMakeAndReorderAcrossTheSplitTree)
{
    roadtest::Road road("/tmp/tarvel-dndroad-XXXXXX");
    const fs::path &dir = road.dir;
    // main.cc compiles here: make, the IDE's and the user's, builds all.
    {
        std::ofstream(dir / "main.cc") << "#include <cstdio>\n#include \"greet.h\"\n\nint main()\n{\n"
                                          "    std::puts(greeting());\n    return 0;\n}\n";
    }
    fs::copy_file(dir / "app.mak", dir / "app.mak.orig");
    // The project shows its drop-site bar.
    std::ofstream(dir / ".app.tv_prj") << "[Project Options]\n1 = -le -rt2 -db\n";
    ASSERT_TRUE(road.start({"TARVEL_PRINT_LOG=1"})) << road.problem;
    Display1 &d = road.d;
    Program &prog = road.prog;
    struct Ending {
        Display *dpy;
        Program &prog;
        ~Ending() { stopAnswering(dpy, prog); }
    } ending{d.dpy, prog};
    Window win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    if (Window welcome = tvprog::findWindow(d.dpy, "Tarvel: Welcome", 3000); welcome != None)
        TvtCloseWindow(d.dpy, welcome);
    Rows rows = treeRows(prog);
    Rows sites = treeRows(prog, 0, "drop site: ");
    ASSERT_TRUE(rows.count("main.o") && rows.count("greet.o") && rows.count("app")) << prog.text;
    ASSERT_TRUE(sites.count("prjLabelCompile")) << "the drop-site bar is shown\n" << prog.text;
    XRaiseWindow(d.dpy, win);
    XSync(d.dpy, False);
    usleep(300 * 1000);

    // 1. main.o and greet.o opened (chosen, space): each shows its source a
    // row below it, a level in.
    const int step = rows["greet.o"].second - rows["main.o"].second;
    const int indent = rows["main.o"].first - rows["Root of 'app'"].first;
    ASSERT_GT(step, 0);
    click(d.dpy, at(rows, "main.o"));
    TvtKey(d.dpy, "space");
    usleep(300 * 1000);
    click(d.dpy, at(rows, "greet.o", 0, step));
    TvtKey(d.dpy, "space");
    usleep(300 * 1000);
    const Point mainSource = at(rows, "main.o", indent, step);
    const Point greetSource = at(rows, "greet.o", indent, 2 * step);

    // 2. Both sources chosen (the second with Ctrl) and dragged onto the
    // Make label: one make in the log compiles both, each through its object.
    click(d.dpy, mainSource);
    click(d.dpy, greetSource, "Control_L");
    shot(d.dpy, "dnd_road_1_two_sources");
    size_t mark = prog.text.size();
    drag(d.dpy, greetSource, sites["prjLabelCompile"]);
    bool made = readAfter(prog, mark, "log: Execution complete", 30000);
    shot(d.dpy, "dnd_road_2_made");
    std::string log = logSince(prog, mark);
    ASSERT_TRUE(made) << log << prog.text.substr(mark);
    EXPECT_NE(log.find("-c main.cc -o main.o"), std::string::npos) << log;
    EXPECT_NE(log.find("-c greet.cc -o greet.o"), std::string::npos) << log;
    EXPECT_EQ(log.find("Nothing to be done"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exit status"), std::string::npos) << log;
    EXPECT_EQ(log.find("Connecting..."), log.rfind("Connecting...")) << "one make\n" << log;

    // 3. The tree split from the View menu (a click on View in the menu bar
    // posts it, S is Split Dependency Tree): both panes print their rows
    // once laid out.
    XRaiseWindow(d.dpy, win);
    click(d.dpy, at(rows, "app"));
    mark = prog.text.size();
    TvtClick(d.dpy, win, 60, 13);
    usleep(500 * 1000);
    shot(d.dpy, "dnd_road_3_view_menu");
    TvtKey(d.dpy, "s");
    ASSERT_TRUE(readAfter(prog, mark, "end of split rows\n", 10000)) << prog.text.substr(mark);
    size_t split = prog.text.find("split tree\n", mark);
    Rows top = treeRows(prog, split), bottom = treeRows(prog, split, "split row: ");
    ASSERT_TRUE(top.count("greet.o") && bottom.count("main.o")) << prog.text.substr(split);
    EXPECT_GT(bottom["main.o"].second, top["greet.o"].second) << "the clone is the lower pane";
    shot(d.dpy, "dnd_road_4_split");

    // 4. greet.o dragged from the upper pane onto its sibling main.o in the
    // lower one: greet.o, right after main.o, changes places with it.
    drag(d.dpy, at(top, "greet.o"), at(bottom, "main.o"));
    shot(d.dpy, "dnd_road_5_reordered");

    // 5. Saved (Ctrl+S): the makefile keeps greet.o's place before main.o's.
    const fs::path makefile = dir / "app.mak";
    XRaiseWindow(d.dpy, win);
    TvtMotion(d.dpy, win, 100, 100);
    TvtKey(d.dpy, "s", "Control_L");
    std::string mak;
    for (int i = 0; i < 100; i++) {
        mak = slurp(makefile);
        if (treeIndex(mak, "greet.o") >= 0 && treeIndex(mak, "greet.o") < treeIndex(mak, "main.o"))
            break;
        for (const char *title : {"Question", "Information"})
            if (Window notice = tvprog::findWindow(d.dpy, title, 50); notice != None) {
                shot(d.dpy, "dnd_road_6_save_notice");
                TvtMotion(d.dpy, notice, 20, 20);
                TvtKey(d.dpy, "Return");
            }
        usleep(100 * 1000);
    }
    ASSERT_GE(treeIndex(mak, "greet.o"), 0) << mak;
    EXPECT_LT(treeIndex(mak, "greet.o"), treeIndex(mak, "main.o")) << mak;

    // 6. The saved makefile gives make the original's plan (here, where the
    // objects are made, and from a clean copy) and plain make builds the
    // program with it.
    EXPECT_EQ(makePlan(dir, "app.mak"), makePlan(dir, "app.mak.orig"));
    EXPECT_NE(makePlan(dir, "app.mak").find("-o app main.o greet.o"), std::string::npos) << makePlan(dir, "app.mak");
    const fs::path clean = dir / "clean-copy";
    fs::create_directory(clean);
    for (const char *f : {"app.mak", "app.mak.orig", "main.cc", "greet.cc", "greet.h"})
        fs::copy_file(dir / f, clean / f);
    std::string plan = makePlan(clean, "app.mak");
    EXPECT_EQ(plan, makePlan(clean, "app.mak.orig"));
    for (const char *c : {"-c main.cc -o main.o", "-c greet.cc -o greet.o", "-o app main.o greet.o"})
        EXPECT_NE(plan.find(c), std::string::npos) << c << "\n" << plan;
    std::string built = shellOutput("cd '" + clean.string() + "' && make -f app.mak 2>&1 && ./app");
    EXPECT_NE(built.find("hello from app"), std::string::npos) << built;

}
