// Search and replace end to end, driven as a person would: tarvel on a
// scratch copy of a small C++ project with our varn and editor servers as
// real processes; Alt+G opens the search window, an identifier typed and
// Return search the project's files, a double click opens a match at its
// line in the editor server, and a replace across two files with backup
// copies is checked against sed run by hand.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "../../projedit/tests/prj_road_support.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace tvprog;
using roadtest::shot;
namespace fs = std::filesystem;

namespace {

// The rows and widgets the search window printed after FROM: label -> x y.
std::map<std::string, std::pair<int, int>> printed(const Program &prog, size_t from, const std::string &prefix)
{
    std::map<std::string, std::pair<int, int>> out;
    std::istringstream in(prog.text.substr(from));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        line = line.substr(prefix.size());
        size_t y = line.rfind(' '), x = line.rfind(' ', y - 1);
        out.emplace(line.substr(0, x), std::make_pair(std::stoi(line.substr(x + 1)), std::stoi(line.substr(y + 1))));
    }
    return out;
}

bool waitOutput(Program &prog, size_t from, const std::string &text, int ms)
{
    for (int waited = 0; waited < ms && prog.text.find(text, from) == std::string::npos; waited += 200)
        readUntil(prog, "\x01", 200);
    return prog.text.find(text, from) != std::string::npos;
}

void click(Display *dpy, const std::pair<int, int> &at, int times = 1)
{
    for (int i = 0; i < times; i++)
        TvtClick(dpy, DefaultRootWindow(dpy), at.first, at.second);
    usleep(300 * 1000);
}

// Types TEXT into the pattern field and searches; true when the rows came,
// which the output shows after FROM.
bool searchFor(Display *dpy, Program &prog, std::map<std::string, std::pair<int, int>> &widgets, const char *text,
               size_t &from)
{
    click(dpy, widgets["Pattern:"]);
    typeText(dpy, text);
    from = prog.text.size();
    TvtKey(dpy, "Return");
    return waitOutput(prog, from, "end of search rows\n", 20000);
}

std::string sedByHand(const fs::path &file, const char *expression)
{
    return roadtest::shellOutput("sed -e '" + std::string(expression) + "' '" + file.string() + "'");
}

// The road project copied to a scratch directory (greet.cc there given
// GREET when not empty), tarvel started over it with our servers, and
// Actions > Search/Replace Tool (Alt+G) opening the search window.
struct SearchRun {
    fs::path dir;
    Display1 d;
    Server editor;
    Session session;
    Program prog;
    Window win = None, search = None;
    std::string problem;

    bool fail(const std::string &why)
    {
        problem = why;
        return false;
    }
    bool start(const char *name, const std::string &greet = "")
    {
        // The installation root's gnutools: sed for the replacement.
        fs::path gnutools = fs::path(TARVEL_TEST_ROOT) / "gnutools";
        if (!fs::exists(gnutools / "sed")) {
            fs::create_directories(gnutools);
            fs::create_symlink("/bin/sed", gnutools / "sed");
        }
        std::string tmpl = std::string("/tmp/") + name + "-XXXXXX";
        dir = mkdtemp(tmpl.data());
        fs::copy(fs::path(TARVEL_TEST_SOURCE_DIR) / "../../projedit/tests/fixtures/road", dir,
                 fs::copy_options::recursive);
        if (!greet.empty())
            std::ofstream(dir / "greet.cc") << greet;
        if (!d.dpy)
            return fail("no display");
        if (!editor.start(0))
            return fail("no editor server: " + editor.problem);
        prog = session.start({"-editor_server", std::to_string(editor.port), (dir / "app.mak").string()},
                             {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_ROWS=1", "TARVEL_PRINT_SEARCH=1"});
        if (!readUntilAnswering(d.dpy, prog, "end of rows\n", 40000))
            return fail(prog.text + ended(prog));
        win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
        if (win == None)
            return fail("no project window");
        XRaiseWindow(d.dpy, win);
        XSync(d.dpy, False);
        usleep(300 * 1000);
        TvtMotion(d.dpy, win, 100, 100);
        TvtKey(d.dpy, "g", "Alt_L");
        search = tvprog::findWindow(d.dpy, "Tarvel Search/Replace [app]", 15000);
        if (search == None)
            return fail("no search window: " + prog.text);
        usleep(500 * 1000);
        return true;
    }
};

} // namespace

TEST(SearchRoad, SearchOpenAndReplaceFromTheProjectWindow)
{
    SearchRun run;
    ASSERT_TRUE(run.start("tarvel-search-road")) << run.problem;
    fs::path dir = run.dir;
    Display1 &d = run.d;
    Program &prog = run.prog;
    Window win = run.win, search = run.search;
    TvtMotion(d.dpy, search, 200, 40);
    size_t from = prog.text.size();
    typeText(d.dpy, "greeting");
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(waitOutput(prog, from, "end of search rows\n", 20000)) << prog.text.substr(from);
    shot(d.dpy, "search_road_1_results");
    auto rows = printed(prog, from, "search row: ");
    std::string mainFile = (dir / "main.cc").string();
    EXPECT_EQ(rows.count((dir / "greet.cc").string() + " (1 match)"), 1u) << prog.text.substr(from);
    ASSERT_EQ(rows.count(mainFile + " (1 match)"), 1u);
    ASSERT_EQ(rows.count("    6:      std::puts(greeting(missing_arg));"), 1u);

    // A double click on the line opens main.cc at line 6 in the editor.
    click(d.dpy, rows["    6:      std::puts(greeting(missing_arg));"], 2);
    bool opened = false;
    for (int i = 0; i < 100 && !opened; i++) {
        opened = readEditorMarks(d.dpy, "main.cc").line == 6;
        if (!opened)
            usleep(100 * 1000);
    }
    EXPECT_TRUE(opened);
    shot(d.dpy, "search_road_2_editor");

    // A second search, "return" in two files, replaced by "give/back" with
    // backup copies; the files come out as sed run by hand makes them.
    fs::path greet = dir / "greet.cc", main = dir / "main.cc";
    std::string greetAfter = sedByHand(greet, "s/return/give\\/back/g");
    std::string mainAfter = sedByHand(main, "s/return/give\\/back/g");
    std::string greetOriginal = slurp(greet), mainOriginal = slurp(main);
    ASSERT_NE(greetAfter, greetOriginal);
    auto widgets = printed(prog, from, "search widget: ");
    XRaiseWindow(d.dpy, search);
    XSync(d.dpy, False);
    usleep(300 * 1000);
    click(d.dpy, widgets["Pattern:"]);
    typeText(d.dpy, "return");
    from = prog.text.size();
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(waitOutput(prog, from, "end of search rows\n", 20000)) << prog.text.substr(from);
    rows = printed(prog, from, "search row: ");
    EXPECT_EQ(rows.count(greet.string() + " (1 match)"), 1u) << prog.text.substr(from);
    EXPECT_EQ(rows.count(main.string() + " (1 match)"), 1u);
    click(d.dpy, widgets["Replace With:"]);
    typeText(d.dpy, "give/back");
    from = prog.text.size();
    click(d.dpy, widgets["Replace"]);
    ASSERT_TRUE(waitOutput(prog, from, "end of replace dialog\n", 20000)) << prog.text.substr(from);
    shot(d.dpy, "search_road_3_replace");
    widgets = printed(prog, from, "search widget: ");
    ASSERT_EQ(widgets.count("OK"), 1u);
    from = prog.text.size();
    click(d.dpy, widgets["OK"]);
    ASSERT_TRUE(waitOutput(prog, from, "end of replace run\n", 20000)) << prog.text.substr(from);
    rows = printed(prog, from, "search row: ");
    EXPECT_EQ(rows.count(greet.string() + " (1 match) - replaced"), 1u) << prog.text.substr(from);
    EXPECT_EQ(rows.count(main.string() + " (1 match) - replaced"), 1u);
    shot(d.dpy, "search_road_4_replaced");
    // The dialog stays up to say "Done" (the editor server raised its window
    // over it when it read the replaced files again).
    Window replaceDialog = findWindow(d.dpy, "Replace", 5000);
    ASSERT_NE(replaceDialog, None);
    XRaiseWindow(d.dpy, replaceDialog);
    XSync(d.dpy, False);
    usleep(300 * 1000);
    click(d.dpy, widgets["OK"]);   // "Done"
    EXPECT_EQ(findWindow(d.dpy, "Replace", 2000), None);
    EXPECT_EQ(slurp(greet), greetAfter);
    EXPECT_EQ(slurp(main), mainAfter);
    EXPECT_EQ(slurp(dir.string() + "/greet.cc.bak"), greetOriginal);
    EXPECT_EQ(slurp(dir.string() + "/main.cc.bak"), mainOriginal);

    // Actions > Collect All Tags (Ctrl+G) writes the project's tags file;
    // a search in the tag files then finds the definition, not the call.
    XRaiseWindow(d.dpy, win);
    XSync(d.dpy, False);
    usleep(300 * 1000);
    TvtMotion(d.dpy, win, 100, 100);
    TvtKey(d.dpy, "g", "Control_L");
    fs::path tags = dir / ".TAGS.tv";
    for (int i = 0; i < 100 && slurp(tags).find("greeting") == std::string::npos; i++)
        readUntil(prog, "\x01", 200);
    ASSERT_NE(slurp(tags).find("greeting"), std::string::npos) << prog.text;
    XRaiseWindow(d.dpy, search);
    XSync(d.dpy, False);
    usleep(300 * 1000);
    ASSERT_EQ(widgets.count("Search in Tag files"), 1u);
    click(d.dpy, widgets["Search in Tag files"]);
    bool searched = searchFor(d.dpy, prog, widgets, "greeting", from);
    shot(d.dpy, "search_road_5_tags");
    ASSERT_TRUE(searched) << prog.text.substr(from);
    rows = printed(prog, from, "search row: ");
    EXPECT_EQ(rows.count(greet.string() + " (1 match)"), 1u) << prog.text.substr(from);
    EXPECT_EQ(rows.count("    3:  const char *greeting()"), 1u) << prog.text.substr(from);
    EXPECT_EQ(rows.count(main.string() + " (1 match)"), 0u) << prog.text.substr(from);
    // A double click on the definition opens greet.cc at its line, as a
    // row of a plain search does.
    ASSERT_EQ(rows.count("    3:  const char *greeting()"), 1u);
    click(d.dpy, rows["    3:  const char *greeting()"], 2);
    long line = 0;
    for (int i = 0; i < 100 && line != 3; i++) {
        line = readEditorMarks(d.dpy, "greet.cc").line;
        if (line != 3)
            usleep(100 * 1000);
    }
    EXPECT_EQ(line, 3);
    shot(d.dpy, "search_road_6_tag_opened");
    EXPECT_EQ(ended(prog), "");
    stop(prog);
    fs::remove_all(dir);
}

// Replace with Match Words on changes the whole words the search listed and
// nothing else, and takes the replacement as typed ('&' and '\1' stay).
TEST(SearchRoad, ReplaceWholeWordsAsTyped)
{
    std::string original = slurp(fs::path(TARVEL_TEST_SOURCE_DIR) / "../../projedit/tests/fixtures/road/greet.cc") +
                           "// a counter, the counters, an encounter; counter_x and a-counter-b\n"
                           "int counter = 0; // Counter counter\n";
    SearchRun run;
    ASSERT_TRUE(run.start("tarvel-replace-road", original)) << run.problem;
    fs::path dir = run.dir, greet = dir / "greet.cc";
    Display1 &d = run.d;
    Program &prog = run.prog;
    // A first search prints where the controls are.
    TvtMotion(d.dpy, run.search, 200, 40);
    size_t from = prog.text.size();
    typeText(d.dpy, "greeting");
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(waitOutput(prog, from, "end of search rows\n", 20000)) << prog.text.substr(from);
    auto widgets = printed(prog, from, "search widget: ");
    ASSERT_EQ(widgets.count("Match Words"), 1u);
    click(d.dpy, widgets["Match Words"]);
    ASSERT_TRUE(searchFor(d.dpy, prog, widgets, "counter", from)) << prog.text.substr(from);
    auto rows = printed(prog, from, "search row: ");
    // The lines grep -w lists, and no others.
    EXPECT_EQ(rows.count(greet.string() + " (2 matches)"), 1u) << prog.text.substr(from);
    EXPECT_EQ(roadtest::shellOutput("grep -c -w counter '" + greet.string() + "'"), "2\n");
    click(d.dpy, widgets["Replace With:"]);
    typeText(d.dpy, "tally&\\1");
    from = prog.text.size();
    click(d.dpy, widgets["Replace"]);
    ASSERT_TRUE(waitOutput(prog, from, "end of replace dialog\n", 20000)) << prog.text.substr(from);
    widgets = printed(prog, from, "search widget: ");
    from = prog.text.size();
    click(d.dpy, widgets["OK"]);
    ASSERT_TRUE(waitOutput(prog, from, "end of replace run\n", 20000)) << prog.text.substr(from);
    shot(d.dpy, "replace_road_words");
    rows = printed(prog, from, "search row: ");
    EXPECT_EQ(rows.count(greet.string() + " (2 matches) - replaced"), 1u) << prog.text.substr(from);
    EXPECT_EQ(slurp(dir / "greet.cc.bak"), original);
    std::string expected = original.substr(0, original.find("// a counter")) +
                           "// a tally&\\1, the counters, an encounter; counter_x and a-tally&\\1-b\n"
                           "int tally&\\1 = 0; // Counter tally&\\1\n";
    EXPECT_EQ(slurp(greet), expected);
    EXPECT_EQ(ended(prog), "");
    stop(prog);
    fs::remove_all(dir);
}
