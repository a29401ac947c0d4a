// A C programmer's day with a makefile of their own, end to end in the
// running program from an empty home, through keys, menus and dialogs
// only: the program made in the log window (F5), run in xterm through our
// terminal runner (F6, its parameters asked first), debugged with gdb
// stopping at main (F7), its source opened in the Diff/Merge tool (Alt+D),
// the project's tool options and options applied (Ctrl+T, Ctrl+O), closed
// with the save
// question, and deleted from the projects manager through the confirmed
// list of its disk entries.
#include <gtest/gtest.h>

#include "prj_road_support.h"

#include <fstream>
#include <vector>

using namespace tvprog;
using roadtest::shot;
using roadtest::treeRows;

namespace {

bool waitOutput(Program &prog, size_t from, const std::string &text, int ms)
{
    return readAfter(prog, from, text, ms);
}

bool waitFile(const fs::path &path, int ms)
{
    for (int waited = 0; waited < ms && !fs::exists(path); waited += 100)
        usleep(100 * 1000);
    return fs::exists(path);
}

// Clicks the middle of the window's lower left button row (a desk's OK).
void clickOk(Display *dpy, Window win)
{
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, win, &a));
    TvtClick(dpy, win, 45, a.height - 22);
}

// Chooses the tree row at ROW again with the keyboard focus in the tree:
// a click on empty space below it first (a click on the chosen row would
// start renaming it).
void chooseAgain(Display *dpy, Window win, std::pair<int, int> row)
{
    XRaiseWindow(dpy, win);
    TvtClick(dpy, DefaultRootWindow(dpy), row.first, row.second + 150);
    usleep(300 * 1000);
    TvtClick(dpy, DefaultRootWindow(dpy), row.first, row.second);
    usleep(300 * 1000);
}

} // namespace

TEST(RunRoad, MakeRunDebugDiffCloseAndDeleteAProject)
{
    for (const char *tool : {"make", "gcc", "gdb", "xterm"})
        ASSERT_EQ(system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0) << tool << " is missing";
    char tmpl[] = "/tmp/tarvel-runroad-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    std::ofstream(dir / "hello.c") << "#include <stdio.h>\n"
                                      "int main(void)\n"
                                      "{\n"
                                      "    FILE *f = fopen(\"ran.txt\", \"w\");\n"
                                      "    fputs(\"ran\\n\", f);\n"
                                      "    fclose(f);\n"
                                      "    puts(\"hello from the road\");\n"
                                      "    return 0;\n"
                                      "}\n";
    std::ofstream(dir / "Makefile") << "hello: hello.o\n\tgcc -g -o hello hello.o\n\n"
                                       "hello.o: hello.c\n\tgcc -g -O0 -c hello.c\n";
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Server editor;
    ASSERT_TRUE(editor.start(0)) << editor.problem;
    Session session;
    // The user's tool configuration names no debugger of executables, so
    // the IDE options' one is used: gdb in batch mode, stopping at main.
    roadtest::ownToolConfig(session.home, {{".Debugger \"#TarvelTerminal(#TarvelNodeName(*), gdb)", ""}});
    const std::string debugger = "-ext_debug\"gdb -nx -batch -ex 'break main' -ex run %f >gdb.out 2>&1\"";
    Program prog = session.start({"-editor_server", std::to_string(editor.port), (dir / "Makefile").string()},
                                 {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_ROWS=1", "TARVEL_PRINT_LOG=1",
                                  "TARVEL_PRINT_PROJECTS=1", "TARVEL_DEFAULT_OPTIONS=" + debugger});
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of rows\n", 40000)) << prog.text << ended(prog);
    Window win = tvprog::findWindow(d.dpy, "Tarvel [Makefile]", 15000);
    ASSERT_NE(win, None) << prog.text;
    auto rows = treeRows(prog);
    ASSERT_TRUE(rows.count("hello")) << prog.text;
    shot(d.dpy, "runroad_1_project");

    // 1. Make Target (F5): make and gcc in the log window.
    XRaiseWindow(d.dpy, win);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["hello"].first, rows["hello"].second);
    usleep(300 * 1000);
    size_t mark = prog.text.size();
    TvtKey(d.dpy, "F5");
    ASSERT_TRUE(waitOutput(prog, mark, "log: Execution complete", 60000)) << prog.text.substr(mark);
    EXPECT_NE(prog.text.find("gcc -g -O0 -c hello.c", mark), std::string::npos) << prog.text.substr(mark);
    ASSERT_TRUE(fs::exists(dir / "hello"));
    shot(d.dpy, "runroad_2_made");

    // 2. Run (F6): the run parameters first, then xterm with our runner
    // runs the program in its directory and waits for Return.
    TvtKey(d.dpy, "F6");
    Window params = tvprog::findWindow(d.dpy, "Run parameters", 15000);
    ASSERT_NE(params, None) << prog.text.substr(mark);
    TvtMotion(d.dpy, params, 30, 30);
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(waitFile(dir / "ran.txt", 20000)) << prog.text.substr(mark);
    Window term = tvprog::findWindow(d.dpy, "hello", 15000);
    ASSERT_NE(term, None) << "no terminal window";
    shot(d.dpy, "runroad_3_run_in_xterm");
    TvtMotion(d.dpy, term, 40, 40);
    TvtKey(d.dpy, "Return");
    EXPECT_TRUE(roadtest::gone(d.dpy, "hello")) << "the terminal closes after Return";

    // 3. Debug (F7): gdb stops at main.
    mark = prog.text.size();
    chooseAgain(d.dpy, win, rows["hello"]);
    TvtKey(d.dpy, "F7");
    bool stopped = false;
    for (int i = 0; i < 300 && !stopped; i++, usleep(100 * 1000))
        stopped = fs::exists(dir / "gdb.out") && slurp(dir / "gdb.out").find("Breakpoint 1, main") != std::string::npos;
    ASSERT_TRUE(stopped) << (fs::exists(dir / "gdb.out") ? slurp(dir / "gdb.out") : "gdb did not start");

    // 4. The source changed on disk, opened in the Diff/Merge tool (Alt+D).
    std::ofstream(dir / "hello.c", std::ios::app) << "/* changed */\n";
    ASSERT_TRUE(rows.count("hello.o")) << prog.text;
    chooseAgain(d.dpy, win, rows["hello.o"]);
    TvtKey(d.dpy, "space");
    usleep(300 * 1000);
    TvtKey(d.dpy, "Down");
    usleep(300 * 1000);
    TvtKey(d.dpy, "d", "Alt_L");
    std::string diffTitle;
    Window diff = None;
    for (int i = 0; i < 150 && diff == None; i++) {
        diff = ::findWindow(d.dpy, "Diff: ", true, &diffTitle);
        usleep(100 * 1000);
    }
    ASSERT_NE(diff, None) << "no Diff/Merge window";
    EXPECT_NE(diffTitle.find("hello.c"), std::string::npos) << diffTitle;
    shot(d.dpy, "runroad_4_diff");
    TvtCloseWindow(d.dpy, diff);
    EXPECT_TRUE(roadtest::gone(d.dpy, diffTitle));

    // 5. Tools Options (Ctrl+T) accepted: the tools' macros go into the
    // project, which is changed now. Project Options (Ctrl+O): the IDE's
    // project pages over the project's own options, accepted as they are.
    for (const char *key : {"t", "o"}) {
        std::string title = *key == 't' ? "Tools Options" : "Project Options";
        XRaiseWindow(d.dpy, win);
        TvtMotion(d.dpy, win, 200, 200);
        TvtKey(d.dpy, key, "Control_L");
        Window dialog = tvprog::findWindow(d.dpy, title, 15000);
        ASSERT_NE(dialog, None) << title;
        shot(d.dpy, *key == 't' ? "runroad_5_tools_options" : "runroad_5_project_options");
        clickOk(d.dpy, dialog);
        EXPECT_TRUE(roadtest::gone(d.dpy, title));
    }

    // 6. Closed by the window manager: the save question, Yes saves.
    TvtCloseWindow(d.dpy, win);
    Window question = tvprog::findWindow(d.dpy, "Close", 15000);
    ASSERT_NE(question, None) << "no save question";
    shot(d.dpy, "runroad_6_close_question");
    TvtMotion(d.dpy, question, 20, 20);
    TvtKey(d.dpy, "Return");
    for (int i = 0; i < 30 && tvprog::findWindow(d.dpy, "Information", 300) != None; i++) {
        Window notice = tvprog::findWindow(d.dpy, "Information", 100);
        TvtMotion(d.dpy, notice, 20, 20);
        TvtKey(d.dpy, "Return");
    }
    EXPECT_TRUE(roadtest::gone(d.dpy, "Tarvel [Makefile]"));
    // The project's makefile beside the user's holds the project's tools.
    EXPECT_NE(slurp(dir / "Makefile.mak").find("IDE_PROJECT_TOOLS"), std::string::npos)
        << roadtest::shellOutput("ls -la '" + dir.string() + "'");
    ASSERT_TRUE(fs::exists(dir / ".Makefile.tv_prj"));

    // 7. Deleted from the projects manager (Project > Delete Project): the
    // question, then the list of its disk entries, confirmed.
    Window manager = tvprog::findWindow(d.dpy, "Tarvel Projects Manager", 5000);
    ASSERT_NE(manager, None);
    XRaiseWindow(d.dpy, manager);
    TvtMotion(d.dpy, manager, 100, 120);
    TvtKey(d.dpy, "p", "Alt_L");
    usleep(300 * 1000);
    TvtKey(d.dpy, "d");
    Window sure = tvprog::findWindow(d.dpy, "Question", 10000);
    ASSERT_NE(sure, None) << "no delete question";
    TvtMotion(d.dpy, sure, 20, 20);
    TvtKey(d.dpy, "Return");
    Window list = tvprog::findWindow(d.dpy, "Disk Entries List", 15000);
    ASSERT_NE(list, None) << prog.text;
    shot(d.dpy, "runroad_7_delete_list");
    clickOk(d.dpy, list);
    EXPECT_TRUE(roadtest::gone(d.dpy, "Disk Entries List"));
    for (int i = 0; i < 400 && fs::exists(dir / "Makefile.mak"); i++)
        usleep(100 * 1000);
    EXPECT_FALSE(fs::exists(dir / "Makefile.mak"));
    EXPECT_FALSE(fs::exists(dir / "Makefile.wrk"));
    EXPECT_FALSE(fs::exists(dir / ".Makefile.tv_prj"));
    EXPECT_TRUE(fs::exists(dir / "hello.c")) << "the sources stay";
    shot(d.dpy, "runroad_8_deleted");
    stopAnswering(d.dpy, prog);
    fs::remove_all(dir);
}

// A project whose makefile is gone: Delete Project reports that it cannot
// be read and deletes nothing; asked "Delete project anyway?", Yes drops
// it from the varn server's list.
TEST(RunRoad, UnreadableProjectLeavesTheListOnlyWhenTheUserSaysSo)
{
    char tmpl[] = "/tmp/tarvel-delroad-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::path gone = dir / "gone.mak";
    std::ofstream(dir / "kept.c") << "int kept;\n";
    std::ofstream(gone) << "all:\n";
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session session("-\t" + gone.string() + "\n");
    Program prog = session.start({}, {"TARVEL_PRINT_PROJECTS=1"});
    ASSERT_TRUE(readUntil(prog, "end of projects\n", 30000)) << prog.text << ended(prog);
    if (prog.text.find("\ngone|") == std::string::npos)
        stop(prog);
    ASSERT_NE(prog.text.find("\ngone|"), std::string::npos) << prog.text;
    fs::remove(gone);
    Window manager = tvprog::findWindow(d.dpy, "Tarvel Projects Manager", 15000);
    ASSERT_NE(manager, None);
    usleep(500 * 1000);
    XRaiseWindow(d.dpy, manager);
    TvtMotion(d.dpy, manager, 100, 120);
    TvtKey(d.dpy, "p", "Alt_L");
    usleep(300 * 1000);
    TvtKey(d.dpy, "d");
    // The question, the error, then the question whether to drop it.
    std::vector<std::string> seen;
    for (const char *title : {"Question", "Error", "Question"}) {
        Window w = tvprog::findWindow(d.dpy, title, 10000);
        ASSERT_NE(w, None) << "no " << title << " after " << seen.size() << " dialogs";
        seen.push_back(title);
        if (seen.size() == 3)
            shot(d.dpy, "delroad_anyway");
        TvtMotion(d.dpy, w, 20, 20);
        TvtKey(d.dpy, "Return");
        usleep(500 * 1000);
    }
    bool dropped = false;
    for (int i = 0; i < 400 && !dropped; i++, usleep(100 * 1000))
        dropped = slurp(session.home / "varn.state").find(gone.string()) == std::string::npos;
    EXPECT_TRUE(dropped) << slurp(session.home / "varn.state");
    EXPECT_TRUE(fs::exists(dir / "kept.c"));
    stopAnswering(d.dpy, prog);
    fs::remove_all(dir);
}
