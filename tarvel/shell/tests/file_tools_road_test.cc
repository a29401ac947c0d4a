// The main window's road in the running program, our varn and editor
// servers as real processes on private ports: a file edited through the
// shared file selection, a program run in xterm through our runner, the
// IDE options changed and applied, the Tools Binding window opened, quit,
// and a restart that reads every setting back.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "tarvel_program.h"
#include "xtest_support.h"

#include <fstream>

namespace fs = std::filesystem;
using namespace tvprog;

namespace {

const char *mainTitle = "Tarvel Projects Manager";

void shot(Display *dpy, Window win, const char *name)
{
    usleep(300 * 1000);
    TvtScreenshot(dpy, win, name);
}

// Opens the main window's pulldown RIGHTS places right of File and picks
// the item with mnemonic KEY; true once a window titled TITLE is up.
Window menuItem(Display *dpy, Window main, int rights, const char *key, const char *title)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        XRaiseWindow(dpy, main);
        XSync(dpy, False);
        usleep(300 * 1000);
        TvtClick(dpy, main, 18, 14);
        usleep(300 * 1000);
        for (int i = 0; i < rights; i++) {
            TvtKey(dpy, "Right");
            usleep(100 * 1000);
        }
        TvtKey(dpy, key);
        if (Window w = tvprog::findWindow(dpy, title, 20000))
            return w;
        TvtKey(dpy, "Escape");
    }
    return None;
}

TEST(FileToolsRoad, EditRunOptionsBindingQuitAndRestartReadsBack)
{
    char tmpl[] = "/tmp/tarvel-tools-road-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::copy(fs::path(TARVEL_TEST_SOURCE_DIR) / "../../samples/hello", dir, fs::copy_options::recursive);
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    ASSERT_EQ(system("command -v xterm >/dev/null"), 0) << "xterm is not installed (scripts/packages.txt)";
    Server editor;
    ASSERT_TRUE(editor.start(0)) << editor.problem;
    Session s;
    fs::create_directories(s.home / ".tarvel");
    std::ofstream(s.home / ".tarvel/tarvel.ini") << "[Geometry]\nWelcome = no\n";
    std::vector<std::string> args = {"-editor_server", std::to_string(editor.port), (dir / "hello.mak").string()};
    std::vector<std::string> env = {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_VARN=1"};
    Program prog = s.start(args, env);
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 40000)) << prog.text << ended(prog);
    Window main = tvprog::findWindow(d.dpy, mainTitle, 15000);
    ASSERT_NE(main, None);

    // 1. File > Edit File...: a new file typed into the selection, created
    // after the question, opened in our editor server.
    Window select = menuItem(d.dpy, main, 0, "e", "Edit a File");
    ASSERT_NE(select, None) << prog.text;
    shot(d.dpy, select, "tools_road_1_select");
    fs::path notes = dir / "notes.txt";
    // The name typed into the Selection field (above the buttons), all of
    // it replaced. The desk may still be reading the folder: when it is
    // done it hands the keyboard to its file pane, and keys typed
    // meanwhile go there; then the name is typed again.
    Window question = None;
    for (int attempt = 0; attempt < 3 && question == None; attempt++) {
        if (tvprog::findWindow(d.dpy, "Edit a File", 100) != select)
            break;
        XWindowAttributes a;
        XGetWindowAttributes(d.dpy, select, &a);
        XRaiseWindow(d.dpy, select);
        TvtClick(d.dpy, select, a.width - 300, a.height - 56);
        TvtKey(d.dpy, "Home");
        TvtKey(d.dpy, "End", "Shift_L");
        typeText(d.dpy, notes.string() + "\n");
        question = tvprog::findWindow(d.dpy, "Question", 20000);
    }
    ASSERT_NE(question, None) << "no question for the missing file";
    shot(d.dpy, question, "tools_road_2_create");
    TvtMotion(d.dpy, question, 20, 20);
    TvtKey(d.dpy, "Return");
    EditorMarks marks;
    for (int ms = 0; ms < 40000 && !(marks = readEditorMarks(d.dpy, "notes.txt")).found; ms += 100)
        usleep(100 * 1000);
    EXPECT_TRUE(marks.found) << "the editor server shows no notes.txt";
    EXPECT_TRUE(fs::exists(notes));

    // 2. File > Run Process...: a program in a terminal through our runner,
    // its argument one word with a blank and a ";".
    Window run = menuItem(d.dpy, main, 0, "r", "Run a Program");
    ASSERT_NE(run, None) << prog.text;
    fs::path made = dir / "ran in xterm;really";
    TvtWaitSettled(d.dpy, run);
    TvtClick(d.dpy, run, 43, 107); // "Use terminal emulator" of "Execution mode:"
    TvtClick(d.dpy, run, 91, 28);  // the command
    typeText(d.dpy, "touch '" + made.string() + "'");
    shot(d.dpy, run, "tools_road_3_run");
    TvtClick(d.dpy, run, 48, 184); // OK
    Window term = None;
    for (int ms = 0; ms < 40000 && (term == None || !fs::exists(made)); ms += 200) {
        usleep(200 * 1000);
        term = tvprog::findWindow(d.dpy, "Terminal: touch", 100);
    }
    ASSERT_NE(term, None) << "no xterm titled \"Terminal: touch\"";
    EXPECT_TRUE(fs::exists(made));
    shot(d.dpy, term, "tools_road_4_xterm");
    TvtMotion(d.dpy, term, 40, 40);
    TvtKey(d.dpy, "Return"); // the runner's "Press Return"

    // 3. Options > Tarvel Options...: on the Appearance page the tool bar
    // off and 12 saved projects, which is kept as 9.
    Window options = menuItem(d.dpy, main, 3, "t", "Tarvel Options");
    ASSERT_NE(options, None) << prog.text;
    shot(d.dpy, options, "tools_road_5_general");
    TvtWaitSettled(d.dpy, options);
    TvtClick(d.dpy, options, 110, 22); // the "Appearance" tab
    TvtWaitSettled(d.dpy, options);
    TvtClick(d.dpy, options, 40, 215); // "Show Toolbar"
    TvtClick(d.dpy, options, 232, 262); // "Maximum saved projects in menu:"
    for (int i = 0; i < 3; i++) {
        TvtKey(d.dpy, "BackSpace");
        TvtKey(d.dpy, "Delete");
    }
    typeText(d.dpy, "12");
    shot(d.dpy, options, "tools_road_6_appearance");
    TvtClick(d.dpy, options, 40, 367); // OK
    std::string ini;
    for (int ms = 0; ms < 40000 && (ini = slurp(s.home / ".tarvel/tarvel.ini")).find("Appearance = ") == std::string::npos;
         ms += 100)
        usleep(100 * 1000);
    EXPECT_NE(ini.find("Appearance = "), std::string::npos) << ini;
    EXPECT_NE(ini.find("Appearance = -logo -btn1_dnd -tips -mb -sb -sp9\n"), std::string::npos) << ini;
    shot(d.dpy, main, "tools_road_7_no_tool_bar");

    // 4. Options > Tools Binding... for the open project.
    size_t seen = prog.text.size();
    Window binding = menuItem(d.dpy, main, 3, "b", "Tools Binding");
    ASSERT_NE(binding, None) << prog.text;
    shot(d.dpy, binding, "tools_road_8_binding");
    TvtMotion(d.dpy, binding, 20, 20);
    TvtKey(d.dpy, "Escape");
    EXPECT_TRUE(readAfter(prog, seen, "tools binding: unchanged MAKE CC", 20000)) << prog.text.substr(seen);

    // 5. Quit (saving the project), then a restart reads everything back.
    tvprog::pickFromMenu(d.dpy, main, 18, 14, {"q"});
    if (Window close = tvprog::findWindow(d.dpy, "Close", 20000)) {
        TvtMotion(d.dpy, close, 20, 20);
        TvtKey(d.dpy, "Return");
    }
    // The first save of the plain makefile says where its original is kept.
    int status = waitEndAnswering(d.dpy, prog, 40000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    stop(prog);
    std::string before = prog.text.substr(prog.text.find("options: "));
    before = before.substr(0, before.find('\n'));

    Program again = s.start(args, env);
    ASSERT_TRUE(readUntilAnswering(d.dpy, again, "start-up complete", 40000)) << again.text << ended(again);
    size_t at = again.text.find("options: ");
    ASSERT_NE(at, std::string::npos);
    std::string after = again.text.substr(at, again.text.find('\n', at) - at);
    // The Appearance page as saved: menu bar on, tool bar off, 9 projects.
    EXPECT_NE(after.find(" -mb -sb -sp9"), std::string::npos) << after;
    EXPECT_NE(before, after) << "the first start had the defaults";
    Window main2 = tvprog::findWindow(d.dpy, mainTitle, 15000);
    ASSERT_NE(main2, None);
    shot(d.dpy, main2, "tools_road_9_restarted");
    kill(again.pid, SIGTERM);
    waitEnd(again, 15000);
    stop(again);
    fs::remove_all(dir);
}

} // namespace
