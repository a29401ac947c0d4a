// The main road, end to end, driven as a person would: tarvel on a scratch
// C++ project with compile errors, our varn and editor servers as real
// processes; a source edited in the editor server, "Make Target" saving it
// first and running make and g++ in the log; the compiler's error lines
// reached with "Previous error"/"Next error" and chosen (double click,
// Return) open the file at their lines with bookmarks; "Correct error(s)"
// bookmarks them all; the source fixed in the editor, made again and run.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

#include <X11/XKBlib.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

using namespace tvprog;
using roadtest::shot;
using roadtest::makePlan;
using roadtest::treeRows;

namespace {

// The log lines printed since FROM.
std::string logSince(const Program &prog, size_t from)
{
    std::string out;
    std::istringstream in(prog.text.substr(from));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("log: ", 0) == 0)
            out += line.substr(5) + "\n";
    return out;
}

// Reads the program's output until TEXT shows after FROM.
bool waitOutput(Program &prog, size_t from, const std::string &text, int ms)
{
    for (int waited = 0; waited < ms; waited += 200) {
        if (prog.text.find(text, from) != std::string::npos)
            return true;
        readUntil(prog, "\x01", 200);
    }
    return prog.text.find(text, from) != std::string::npos;
}

bool waitMarks(Display *dpy, const std::string &title, const std::function<bool(const EditorMarks &)> &cond,
               int ms = 40000)
{
    for (int waited = 0; waited < ms; waited += 100) {
        if (cond(readEditorMarks(dpy, title)))
            return true;
        usleep(100 * 1000);
    }
    return false;
}

// Brings WIN up and gives it a moment.
void raise(Display *dpy, Window win)
{
    XRaiseWindow(dpy, win);
    XSync(dpy, False);
    usleep(300 * 1000);
}

// Clicks the row labelled LABEL.
void clickRow(Display *dpy, const std::map<std::string, std::pair<int, int>> &rows, const std::string &label)
{
    auto it = rows.find(label);
    ASSERT_NE(it, rows.end()) << "no row " << label;
    TvtClick(dpy, DefaultRootWindow(dpy), it->second.first, it->second.second);
    usleep(300 * 1000);
}

// The row whose label starts with TEXT, or none.
const std::pair<int, int> *rowStarting(const std::map<std::string, std::pair<int, int>> &rows, const std::string &text)
{
    for (auto &r : rows)
        if (r.first.rfind(text, 0) == 0)
            return &r.second;
    return nullptr;
}

// Presses KEY with Alt ("Next error" n, "Previous error" p) and returns the
// log line selected then; *ROWSAT is where its printed rows start.
std::string navigate(Display *dpy, Program &prog, const char *key, size_t *rowsAt)
{
    *rowsAt = prog.text.size();
    TvtKey(dpy, key, "Alt_L");
    if (!waitOutput(prog, *rowsAt, "end of log rows\n", 30000))
        return "";
    size_t at = prog.text.find("log selected: ", *rowsAt);
    if (at == std::string::npos)
        return "";
    at += 14;
    return prog.text.substr(at, prog.text.find('\n', at) - at);
}

// Selects the program target (TARGET) and presses F5 ("Make Target"); the save
// question that comes is answered Yes (Return), after SHOT when given.
// False when no question came.
bool makeTargetSaving(Display *dpy, Window win, const std::map<std::string, std::pair<int, int>> &rows,
                      const char *shotName, const char *target = "app")
{
    XRaiseWindow(dpy, win);
    XSync(dpy, False);
    clickRow(dpy, rows, target);
    TvtKey(dpy, "F5");
    Window question = tvprog::findWindow(dpy, "Question", 40000);
    if (question == None)
        return false;
    if (shotName)
        shot(dpy, shotName);
    TvtMotion(dpy, question, 20, 20);
    TvtKey(dpy, "Return");
    return true;
}

// The user's tool configuration runs programs as they are: Run (F6) then
// shows their output in the project's log window (the shipped one opens a
// terminal).
void runInTheLog(const fs::path &home)
{
    roadtest::ownToolConfig(home, {{".DefaultAction \"Run\", \"#TarvelTerminal(",
                                    ".DefaultAction \"Run\", \"#TarvelExecute\""}});
}

// The road on a scratch copy of the calc fixture (a plain Makefile), the
// log pane without its bars so that it shows every line of a make, which
// the program prints.
struct CalcRoad : roadtest::Road {
    const std::vector<std::string> env = {"TARVEL_PRINT_LOG=1", "LC_ALL=C.UTF-8"};
    Window win = None;
    std::map<std::string, std::pair<int, int>> rows;
    CalcRoad() : Road("/tmp/tarvel-croad-XXXXXX", "calc", "Makefile") {}
    // Starts the program and waits for its project window, raised.
    bool startCalc()
    {
        std::ofstream(dir / ".Makefile.tv_prj") << "[Project Options]\n1 = -le -rt2\n";
        if (!start(env))
            return false;
        win = ::findWindow(d.dpy, "Tarvel [", true);
        if (win == None) {
            problem = "no project window: " + prog.text;
            return false;
        }
        rows = treeRows(prog);
        raise(d.dpy, win);
        return true;
    }
};

} // namespace

TEST(MakeRoad, MakeTargetErrorsIntoTheEditorFixMakeAndRun)
{
    roadtest::Road road("/tmp/tarvel-road-XXXXXX");
    runInTheLog(road.session.home);
    // Without its bars, so that the log pane shows every line of the make.
    std::ofstream(road.dir / ".app.tv_prj") << "[Project Options]\n1 = -le -rt2\n";
    ASSERT_TRUE(road.start({"TARVEL_PRINT_LOG=1"})) << road.problem;
    Display1 &d = road.d;
    Program &prog = road.prog;
    const fs::path &dir = road.dir;
    // The C++ sources are nodes under their objects.
    ASSERT_NE(prog.text.find("\n  main.o\n    main.cc\n"), std::string::npos) << prog.text;
    ASSERT_NE(prog.text.find("\n  greet.o\n    greet.cc\n"), std::string::npos) << prog.text;
    Window win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    auto rows = treeRows(prog);
    XRaiseWindow(d.dpy, win);
    shot(d.dpy, "road_1_project");

    // 1. main.cc opened for editing (Edit Text) and changed in the editor:
    // main.o chosen and opened (space), its first child chosen (down).
    clickRow(d.dpy, rows, "main.o");
    TvtKey(d.dpy, "space");
    TvtKey(d.dpy, "Down");
    usleep(300 * 1000);
    TvtKey(d.dpy, "e", "Control_L");
    Window ed = tvprog::findWindow(d.dpy, "Editor [app]: main.cc ", 40000);
    ASSERT_NE(ed, None) << prog.text;
    raise(d.dpy, ed);
    TvtClick(d.dpy, ed, 200, 120);
    TvtKey(d.dpy, "End", "Control_L");
    typeText(d.dpy, "\n/* edited */\n");
    usleep(500 * 1000);
    shot(d.dpy, "road_2_edited");

    // 2. "Make Target" (F5) on the program: the question saves main.cc
    // first, then make runs in the log.
    size_t mark = prog.text.size();
    ASSERT_TRUE(makeTargetSaving(d.dpy, win, rows, "road_3_save_question")) << "no save question";
    ASSERT_TRUE(waitOutput(prog, mark, "log: Execution complete", 60000)) << logSince(prog, mark);
    EXPECT_NE(slurp(dir / "main.cc").find("/* edited */"), std::string::npos);
    std::string log = logSince(prog, mark);
    EXPECT_NE(log.find("g++"), std::string::npos) << log;
    EXPECT_NE(log.find("error \"main.cc\" 6 "), std::string::npos) << log;
    EXPECT_NE(log.find("error \"main.cc\" 7 "), std::string::npos) << log;
    EXPECT_NE(log.find("Exit status"), std::string::npos) << log;
    shot(d.dpy, "road_4_make_errors");

    // 3. The compiler's errors in the log. "Previous error" (Alt+P) from the
    // log's last line goes back over the message lines: make's own error
    // line first, then the errors at lines 7 and 6.
    const std::string editorTitle = "Editor [app]: main.cc";
    ASSERT_TRUE(waitOutput(prog, mark, "end of log rows\n", 30000)) << prog.text.substr(mark);
    auto logRows = treeRows(prog, prog.text.find("log: Execution complete", mark), "log row: ");
    raise(d.dpy, win);
    clickRow(d.dpy, logRows, "Execution complete");
    std::vector<std::string> visited;
    size_t rowsAt = 0;
    for (int i = 0; i < 5 && (visited.empty() || visited.back().rfind("error \"main.cc\" 6 ", 0) != 0); i++)
        visited.push_back(navigate(d.dpy, prog, "p", &rowsAt));
    ASSERT_GE(visited.size(), 3u) << prog.text.substr(mark);
    EXPECT_EQ(visited[0].find("main.cc"), std::string::npos) << visited[0];
    EXPECT_EQ(visited[visited.size() - 2].rfind("error \"main.cc\" 7 ", 0), 0u) << visited[visited.size() - 2];
    ASSERT_EQ(visited.back().rfind("error \"main.cc\" 6 ", 0), 0u) << visited.back();
    // A double click on the line-7 error, found by its label: main.cc at
    // line 7 with the error as bookmark.
    logRows = treeRows(prog, rowsAt, "log row: ");
    const std::pair<int, int> *seven = rowStarting(logRows, "error \"main.cc\" 7 ");
    ASSERT_TRUE(seven) << prog.text.substr(rowsAt);
    const std::pair<int, int> at7 = *seven;
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), at7.first, at7.second);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), at7.first, at7.second);
    ASSERT_TRUE(waitMarks(d.dpy, editorTitle, [](const EditorMarks &m) { return m.line == 7 && m.bookmarks.count(7); }))
        << readEditorMarks(d.dpy, editorTitle).line;
    EXPECT_NE(readEditorMarks(d.dpy, editorTitle).bookmarks[7].find("exit_code"), std::string::npos);
    shot(d.dpy, "road_5_error_opened");
    // "Previous error" (Alt+P) and Return (the log's default action) take
    // the editor to line 6; "Next error" (Alt+N) and Return back to line 7.
    struct Step {
        const char *key;
        int line;
        const char *bookmark;
    } steps[] = {{"p", 6, "missing_arg"}, {"n", 7, "exit_code"}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.key);
        raise(d.dpy, win);
        TvtMotion(d.dpy, DefaultRootWindow(d.dpy), at7.first, at7.second);
        std::string label = "error \"main.cc\" " + std::to_string(step.line) + " ";
        EXPECT_EQ(navigate(d.dpy, prog, step.key, &rowsAt).rfind(label, 0), 0u);
        TvtKey(d.dpy, "Return");
        int line = step.line;
        ASSERT_TRUE(waitMarks(d.dpy, editorTitle,
                              [line](const EditorMarks &m) { return m.line == line && m.bookmarks.count(line); }))
            << readEditorMarks(d.dpy, editorTitle).line;
        EXPECT_NE(readEditorMarks(d.dpy, editorTitle).bookmarks[line].find(step.bookmark), std::string::npos);
        if (line == 6)
            shot(d.dpy, "road_6_previous_error");
    }

    // "Correct error(s)" (Alt+E): every error line gets a bookmark, the
    // editor goes back to the first one.
    raise(d.dpy, win);
    TvtMotion(d.dpy, DefaultRootWindow(d.dpy), at7.first, at7.second);
    TvtKey(d.dpy, "e", "Alt_L");
    auto both = [](const EditorMarks &m) { return m.bookmarks.count(6) && m.bookmarks.count(7) && m.line == 6; };
    ASSERT_TRUE(waitMarks(d.dpy, "Editor [app]: main.cc", both))
        << readEditorMarks(d.dpy, "Editor [app]: main.cc").bookmarks.size();
    EditorMarks marks = readEditorMarks(d.dpy, "Editor [app]: main.cc");
    EXPECT_NE(marks.bookmarks[6].find("missing_arg"), std::string::npos);
    EXPECT_NE(marks.bookmarks[7].find("exit_code"), std::string::npos);
    shot(d.dpy, "road_7_correct_errors");

    // Fixed in the editor: line 6 and line 7 typed anew, saved with the next
    // make.
    raise(d.dpy, ed);
    TvtClick(d.dpy, ed, 200, 120);
    TvtKey(d.dpy, "Home", "Control_L");
    for (int i = 0; i < 5; i++)
        TvtKey(d.dpy, "Down");
    TvtKey(d.dpy, "End", "Shift_L");
    typeText(d.dpy, "    std::puts(greeting());");
    TvtKey(d.dpy, "Down");
    TvtKey(d.dpy, "Home");
    TvtKey(d.dpy, "End", "Shift_L");
    typeText(d.dpy, "    return 0;");
    usleep(500 * 1000);
    shot(d.dpy, "road_8_fixed_in_editor");

    // 4. Made again: saved first, no error, "Execution complete"; Run (F6)
    // shows the program's output.
    mark = prog.text.size();
    ASSERT_TRUE(makeTargetSaving(d.dpy, win, rows, nullptr)) << "no save question";
    ASSERT_TRUE(waitOutput(prog, mark, "log: Execution complete", 60000)) << logSince(prog, mark);
    log = logSince(prog, mark);
    EXPECT_EQ(log.find("error \""), std::string::npos) << log;
    EXPECT_EQ(log.find("Exit status"), std::string::npos) << log;
    EXPECT_NE(slurp(dir / "main.cc").find("return 0;"), std::string::npos);
    shot(d.dpy, "road_9_made");
    mark = prog.text.size();
    TvtKey(d.dpy, "F6");
    ASSERT_TRUE(waitOutput(prog, mark, "log: hello from app", 60000)) << logSince(prog, mark);
    ASSERT_TRUE(waitOutput(prog, mark, "log: Execution complete", 40000)) << logSince(prog, mark);
    shot(d.dpy, "road_10_run");
    stopAnswering(d.dpy, prog);
    EXPECT_EQ(prog.pid, -1) << "the program ended";
    fs::remove_all(dir);
}


// The road of a C programmer with a plain makefile of their own: `tarvel
// DIR/Makefile` from an empty home opens it as a project whose pattern
// rule's sources sit under their objects; make in the log shows gcc's two
// warnings and its error at their files and lines (read whatever command
// made them); the error opens in the editor, is fixed there, made and run;
// the makefile the IDE keeps gives make the user's plan, also after the
// header is touched; the project opened again brings its editor back.
TEST(MakeRoad, PlainCMakefileWarningsErrorFixRunAndReopen)
{
    CalcRoad road;
    const fs::path &dir = road.dir;
    Display1 &d = road.d;
    Program &prog = road.prog;
    const fs::path original = dir / "Makefile.user";
    fs::copy_file(dir / "Makefile", original);
    runInTheLog(road.session.home);
    ASSERT_TRUE(road.startCalc()) << road.problem;
    // OBJS names the objects: the pattern rule's sources under theirs.
    for (const char *pair : {"\n  OBJS\n    add.o\n      add.c\n    mul.o\n      mul.c\n    main.o\n",
                             "\n  main.o\n    main.c\n"})
        EXPECT_NE(prog.text.find(pair), std::string::npos) << pair << prog.text;
    const Window win = road.win;
    auto &rows = road.rows;
    shot(d.dpy, "croad_1_project");

    // 1. Make Target (F5) on the program: both warnings and the error.
    size_t mark = prog.text.size();
    clickRow(d.dpy, rows, "calc");
    TvtKey(d.dpy, "F5");
    bool made = waitOutput(prog, mark, "log: Execution complete", 60000);
    shot(d.dpy, "croad_2_make_errors");
    ASSERT_TRUE(made) << logSince(prog, mark);
    std::string log = logSince(prog, mark);
    EXPECT_NE(log.find("warning \"add.c\" 5 "), std::string::npos) << log;
    EXPECT_NE(log.find("warning \"mul.c\" 5 "), std::string::npos) << log;
    EXPECT_NE(log.find("error \"main.c\" 7 "), std::string::npos) << log;

    // 2. The error chosen in the log (a double click on its line): main.c
    // shows at line 7 with the error as its bookmark, in a viewer (the file
    // is not on the desk). "Edit Text" on main.c in the tree (main.o
    // opened, main.c below it) makes that viewer its editor, where
    // "missing" on line 7 becomes 5.
    ASSERT_TRUE(waitOutput(prog, mark, "end of log rows\n", 10000)) << prog.text.substr(mark);
    auto logRows = treeRows(prog, prog.text.find("log: Execution complete", mark), "log row: ");
    const std::pair<int, int> *errorRow = rowStarting(logRows, "error \"main.c\" 7 ");
    ASSERT_TRUE(errorRow) << prog.text.substr(mark);
    const std::pair<int, int> at7 = *errorRow;
    raise(d.dpy, win);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), at7.first, at7.second);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), at7.first, at7.second);
    std::string viewer;
    for (int i = 0; i < 100 && ::findWindow(d.dpy, "Viewer [", true, &viewer) == None; i++)
        usleep(100 * 1000);
    ASSERT_NE(viewer.find("main.c"), std::string::npos) << viewer << prog.text.substr(mark);
    ASSERT_TRUE(waitMarks(d.dpy, viewer, [](const EditorMarks &m) { return m.line == 7 && m.bookmarks.count(7); }))
        << readEditorMarks(d.dpy, viewer).line;
    EXPECT_NE(readEditorMarks(d.dpy, viewer).bookmarks[7].find("missing"), std::string::npos);
    shot(d.dpy, "croad_3_error_shown");
    // main.c's row is the one below main.o once it is open, a level in
    // (the steps between the printed rows).
    raise(d.dpy, win);
    clickRow(d.dpy, rows, "main.o");
    TvtKey(d.dpy, "space");
    usleep(300 * 1000);
    const int indent = rows["OBJS"].first - rows["Root of 'Makefile'"].first;
    const int step = rows["calc"].second - rows["OBJS"].second;
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["main.o"].first + indent, rows["main.o"].second + step);
    usleep(300 * 1000);
    TvtKey(d.dpy, "e", "Control_L");
    const std::string title = "Editor [Makefile]: main.c ";
    Window ed = tvprog::findWindow(d.dpy, title, 15000);
    ASSERT_NE(ed, None) << prog.text.substr(mark);
    EXPECT_EQ(::findWindow(d.dpy, "Editor [Makefile]: main.o ", false), None) << "only main.c is chosen";
    EXPECT_EQ(::findWindow(d.dpy, viewer, false), None) << "the viewer became the editor";
    raise(d.dpy, ed);
    TvtClick(d.dpy, ed, 200, 120);
    TvtKey(d.dpy, "Home", "Control_L");
    for (int i = 0; i < 6; i++)
        TvtKey(d.dpy, "Down");
    // "missing" before the line's closing "));" becomes 5.
    TvtKey(d.dpy, "End");
    for (int i = 0; i < 3; i++)
        TvtKey(d.dpy, "Left");
    for (int i = 0; i < 7; i++)
        TvtKey(d.dpy, "BackSpace");
    typeText(d.dpy, "5");
    usleep(500 * 1000);
    shot(d.dpy, "croad_4_fixed_in_editor");

    // 3. Made again (the question saves main.c first) and run (F6).
    mark = prog.text.size();
    ASSERT_TRUE(makeTargetSaving(d.dpy, win, rows, nullptr, "calc")) << "no save question";
    ASSERT_TRUE(waitOutput(prog, mark, "log: Execution complete", 60000)) << logSince(prog, mark);
    log = logSince(prog, mark);
    EXPECT_EQ(log.find("error \""), std::string::npos) << log;
    EXPECT_EQ(log.find("Exit status"), std::string::npos) << log;
    EXPECT_NE(slurp(dir / "main.c").find("printf(\"%d\\n\", mul(4, 5));"), std::string::npos) << slurp(dir / "main.c");
    mark = prog.text.size();
    TvtKey(d.dpy, "F6");
    ASSERT_TRUE(waitOutput(prog, mark, "log: 20", 60000)) << logSince(prog, mark);
    EXPECT_NE(logSince(prog, mark).find("5\n"), std::string::npos);
    shot(d.dpy, "croad_5_run");

    // 4. The user's makefile still gives make the user's plan: nothing to do
    // now, the three objects and the program after the header changed.
    EXPECT_EQ(makePlan(dir, "Makefile", "calc"), makePlan(dir, original.filename().string(), "calc"));
    fs::last_write_time(dir / "calc.h", fs::file_time_type::clock::now() + std::chrono::seconds(5));
    std::string plan = makePlan(dir, "Makefile", "calc");
    EXPECT_EQ(plan, makePlan(dir, original.filename().string(), "calc"));
    for (const char *c : {"-c add.c", "-c mul.c", "-c main.c", "-o calc"})
        EXPECT_NE(plan.find(c), std::string::npos) << c << "\n" << plan;

    // 5. The program ends (its projects closed and saved as at a log-out).
    // The editor server keeps the views of a program that went (a program
    // started later takes them over): the user closes the one left (as the
    // window manager's close does). The state file lists main.c as edited,
    // and the project opened again brings an editor of main.c back.
    stopAnswering(d.dpy, prog);
    ASSERT_EQ(prog.pid, -1) << "the program ended";
    EXPECT_NE(slurp(dir / ".Makefile.tv_prj").find("[Edited Nodes]\n1 = "), std::string::npos)
        << slurp(dir / ".Makefile.tv_prj");
    TvtCloseWindow(d.dpy, ed);
    bool gone = false;
    for (int i = 0; i < 400 && !gone; i++, usleep(100 * 1000))
        gone = ::findWindow(d.dpy, title) == None;
    ASSERT_TRUE(gone) << "the editor left by the program closes";
    std::vector<std::string> env = road.env;
    env.insert(env.end(), {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_ROWS=1"});
    Program again =
        road.session.start({"-editor_server", std::to_string(road.editor.port), (dir / road.makefile).string()}, env);
    ASSERT_TRUE(readUntilAnswering(d.dpy, again, "end of rows\n", 40000)) << again.text << ended(again);
    EXPECT_NE(tvprog::findWindow(d.dpy, title, 10000), None) << "the editor of main.c comes back";
    shot(d.dpy, "croad_6_reopened");
    stopAnswering(d.dpy, again);
}

// An error far down a file that no editor has open (line 40 of 60): the
// double click on it in the log shows that line in the viewer, selected;
// after the user went back to the top of the file, a second double click
// brings the line back into view.
TEST(MakeRoad, AnErrorFarDownShowsAtItsLineEachTimeItIsChosen)
{
    CalcRoad road;
    const fs::path &dir = road.dir;
    Display1 &d = road.d;
    Program &prog = road.prog;
    // main.c's error moves from line 7 to line 40, and the file runs to 60.
    std::string main = slurp(dir / "main.c");
    std::string padding;
    for (int i = 0; i < 33; i++)
        padding += "/* " + std::to_string(i + 1) + " */\n";
    std::string tail;
    for (int i = 0; i < 51; i++)
        tail += "/* end " + std::to_string(i + 1) + " */\n";
    std::ofstream(dir / "main.c") << padding << main << tail;
    ASSERT_TRUE(road.startCalc()) << road.problem;
    const Window win = road.win;
    auto &rows = road.rows;

    size_t mark = prog.text.size();
    clickRow(d.dpy, rows, "calc");
    TvtKey(d.dpy, "F5");
    ASSERT_TRUE(waitOutput(prog, mark, "log: Execution complete", 60000)) << logSince(prog, mark);
    ASSERT_TRUE(waitOutput(prog, mark, "end of log rows\n", 10000)) << prog.text.substr(mark);
    auto logRows = treeRows(prog, prog.text.find("log: Execution complete", mark), "log row: ");
    const std::pair<int, int> *errorRow = rowStarting(logRows, "error \"main.c\" 40 ");
    ASSERT_TRUE(errorRow) << logSince(prog, mark);
    const std::pair<int, int> at40 = *errorRow;
    // The lines the viewer shows ("shown F L" in its marks) hold line 40,
    // which is the one selected.
    auto shows40 = [](const EditorMarks &m) {
        std::pair<long, long> shown = shownLines(m);
        return m.line == 40 && shown.first <= 40 && 40 <= shown.second &&
               m.all.find("\nselection ") != std::string::npos;
    };
    std::string viewer;
    for (const char *time : {"first open", "open already, moved away"}) {
        SCOPED_TRACE(time);
        raise(d.dpy, win);
        TvtClick(d.dpy, DefaultRootWindow(d.dpy), at40.first, at40.second);
        TvtClick(d.dpy, DefaultRootWindow(d.dpy), at40.first, at40.second);
        for (int i = 0; i < 100 && ::findWindow(d.dpy, "Viewer [", true, &viewer) == None; i++)
            usleep(100 * 1000);
        ASSERT_NE(viewer.find("main.c"), std::string::npos) << viewer << prog.text.substr(mark);
        EXPECT_TRUE(waitMarks(d.dpy, viewer, shows40)) << readEditorMarks(d.dpy, viewer).all;
        shot(d.dpy, std::string(time) == "first open" ? "farerr_1_first" : "farerr_2_again");
        // Back to the top of the file with Ctrl+Home. (The viewer tells
        // what it shows only when told something: the next choice of the
        // error is what shows whether the line came back.)
        Window v = ::findWindow(d.dpy, viewer, false);
        ASSERT_NE(v, None);
        raise(d.dpy, v);
        TvtClick(d.dpy, v, 200, 150);
        TvtKey(d.dpy, "Home", "Control_L");
    }
    stopAnswering(d.dpy, prog);
}
