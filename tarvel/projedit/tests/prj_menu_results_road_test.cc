// Menu items of the main window that used to leave no visible result, as a
// first-day user meets them from an empty home: Tools > Ping Varn Server
// says in the status line whether the server answered, Options > Revision
// Control... opens its window, File > Open Project... with nothing selected
// says so or offers the known project files, and Tools > Difference
// Tool... asks for the two files before it compares them.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace tvprog;
using roadtest::press;
using roadtest::shellTitled;
using roadtest::shot;

namespace {

const char *mainTitle = "Tarvel Projects Manager";

// The texts of the plain labels the shell WIN of LINE's program shows.
std::string labels(roadtest::ControlLine &line, const std::string &win)
{
    std::string out;
    for (const std::string &l : line.ask("labels " + win))
        if (l.rfind("label ", 0) == 0)
            out += l.substr(6) + "\n";
    return out;
}

// Waits up to MS until the labels of WIN hold TEXT; the labels last seen.
std::string waitLabel(roadtest::ControlLine &line, const std::string &win, const std::string &text, int ms = 20000)
{
    std::string seen;
    for (int waited = 0; waited < ms; waited += 200) {
        seen = labels(line, win);
        if (seen.find(text) != std::string::npos)
            break;
        usleep(200 * 1000);
    }
    return seen;
}

// The number of the first text field of WIN in the control line's listing.
std::string firstTextField(roadtest::ControlLine &line, const std::string &win)
{
    for (const std::string &l : line.ask("items " + win)) {
        std::istringstream in(l);
        std::string word, n, kind;
        in >> word >> n >> kind;
        if (word == "item" && kind == "text")
            return n;
    }
    return "";
}

// The control line's answer to "shells", for messages.
std::string shells(roadtest::ControlLine &line)
{
    std::string out;
    for (const std::string &l : line.ask("shells"))
        out += l + "\n";
    return out;
}

// Waits up to MS until no shell of LINE's program is titled TITLE.
bool shellGone(roadtest::ControlLine &line, const std::string &title, int ms = 20000)
{
    for (int waited = 0; waited < ms; waited += 200) {
        if (shellTitled(line, title, 1).empty())
            return true;
        usleep(200 * 1000);
    }
    return false;
}

// Presses KEY with the pointer over the window titled TITLE, as a user
// answers a dialog.
void closeWith(Display *dpy, const char *title, const char *key)
{
    Window w = tvprog::findWindow(dpy, title, 10000);
    if (w == None)
        return;
    XRaiseWindow(dpy, w);
    TvtMotion(dpy, w, 30, 30);
    usleep(200 * 1000);
    TvtKey(dpy, key);
}

// Types PATH into the Selection field of the file selection titled TITLE
// and presses Return; the desk may still be reading its folder and take
// the keys for its file pane, so the typing is repeated while the dialog
// stays.
void chooseFile(Display *dpy, const std::string &title, const std::string &path)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        Window w = tvprog::findWindow(dpy, title, attempt ? 2000 : 20000);
        if (w == None)
            return;
        TvtWaitSettled(dpy, w);
        XWindowAttributes a;
        XGetWindowAttributes(dpy, w, &a);
        XRaiseWindow(dpy, w);
        TvtClick(dpy, w, a.width - 300, a.height - 56);
        TvtKey(dpy, "Home");
        TvtKey(dpy, "End", "Shift_L");
        typeText(dpy, path + "\n");
        for (int i = 0; i < 300 && tvprog::findWindow(dpy, title, 100) == w; i++)
            usleep(100 * 1000);
    }
}

struct MenuResultsRoad : ::testing::Test {
    fs::path ctlDir;
    Display1 d;
    Server editor;
    std::unique_ptr<Session> session;
    Program prog;
    roadtest::ControlLine tarvel;
    std::string main;
    std::string asanBefore;
    void SetUp() override
    {
        char tmpl[] = "/tmp/tarvel-results-ctl-XXXXXX";
        ctlDir = mkdtemp(tmpl);
        setenv("TARVEL_TEST_CONTROL", ctlDir.c_str(), 1);
        // The programs' sanitizer reports go to the control folder.
        asanBefore = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        std::string san = "log_path=" + (ctlDir / "san").string();
        setenv("ASAN_OPTIONS", (asanBefore.empty() ? san : asanBefore + ":" + san).c_str(), 1);
    }
    void TearDown() override
    {
        stopAnswering(d.dpy, prog);
        for (const auto &e : fs::directory_iterator(ctlDir))
            if (e.path().filename().string().rfind("san.", 0) == 0 && fs::file_size(e.path()) > 0)
                ADD_FAILURE() << "sanitizer report:\n" << slurp(e.path());
        setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
        unsetenv("TARVEL_TEST_CONTROL");
        fs::remove_all(ctlDir);
    }
    // tarvel from an empty home with its varn server knowing the projects
    // of STATE, past the first day's welcome window.
    void start(const std::string &state = "")
    {
        ASSERT_NE(d.dpy, nullptr);
        ASSERT_TRUE(editor.start(0)) << editor.problem;
        session = std::make_unique<Session>(state);
        prog = session->start({"-editor_server", std::to_string(editor.port)});
        ASSERT_NE(tvprog::findWindow(d.dpy, mainTitle, 40000), None) << prog.text << ended(prog);
        EXPECT_TRUE(roadtest::closeWelcome(d.dpy));
        tarvel = roadtest::controlLineOf(ctlDir, "tarvel");
        ASSERT_FALSE(tarvel.base.empty()) << "tarvel opened no control line";
        main = shellTitled(tarvel, mainTitle);
        ASSERT_NE(main, "");
    }
};

TEST_F(MenuResultsRoad, PingSaysWhetherTheVarnServerAnswered)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::string port = std::to_string(session->varn.port);
    EXPECT_NE(press(tarvel, main, "Tools > Ping Varn Server").find("activated"), std::string::npos);
    std::string seen = waitLabel(tarvel, main, "Varn Server answered on port " + port + ".");
    EXPECT_NE(seen.find("Varn Server answered on port " + port + "."), std::string::npos) << seen;
    shot(d.dpy, "results_ping_answered");

    // The server gone: the same item says so.
    stop(session->varn.proc);
    press(tarvel, main, "Tools > Ping Varn Server");
    seen = waitLabel(tarvel, main, "Varn Server doesn't answer on port " + port + ".");
    EXPECT_NE(seen.find("Varn Server doesn't answer on port " + port + "."), std::string::npos) << seen;
    shot(d.dpy, "results_ping_no_answer");
}

TEST_F(MenuResultsRoad, RevisionControlOptionsOpensItsWindow)
{
    ASSERT_NO_FATAL_FAILURE(start());
    press(tarvel, main, "Options > Revision Control...");
    std::string options = shellTitled(tarvel, "Revision Control Options");
    ASSERT_NE(options, "") << "no window after Options > Revision Control...";
    // A page of command templates per back end, the first one's shown.
    EXPECT_NE(firstTextField(tarvel, options), "");
    std::string text = labels(tarvel, options);
    EXPECT_NE(text.find("Check in:"), std::string::npos) << text;
    shot(d.dpy, "results_rc_options");
    closeWith(d.dpy, "Revision Control Options", "Escape");
    EXPECT_TRUE(shellGone(tarvel, "Revision Control Options")) << shells(tarvel);

    // Opened again and left up while the program quits: it goes with the
    // program, whose sanitizer has nothing to say (TearDown).
    press(tarvel, main, "Options > Revision Control...");
    ASSERT_NE(shellTitled(tarvel, "Revision Control Options"), "");
    stopAnswering(d.dpy, prog);
}

TEST_F(MenuResultsRoad, OpenProjectWithAnEmptyListSaysSo)
{
    // An empty list: a notice that says so.
    ASSERT_NO_FATAL_FAILURE(start());
    press(tarvel, main, "File > Open Project...");
    std::string notice = shellTitled(tarvel, "Open Project");
    ASSERT_NE(notice, "") << "nothing after File > Open Project... with an empty list";
    std::string text = labels(tarvel, notice);
    EXPECT_NE(text.find("No project is selected, and the projects list is empty."), std::string::npos) << text;
    shot(d.dpy, "results_open_empty_list");
    closeWith(d.dpy, "Open Project", "Return");
    EXPECT_TRUE(shellGone(tarvel, "Open Project")) << shells(tarvel);
}

// With projects in the list, the list's current one opens.
TEST_F(MenuResultsRoad, OpenProjectOpensTheListsCurrentProject)
{
    char tmpl[] = "/tmp/tarvel-results-prj-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    std::ofstream(dir / "demo.mak") << "all: demo\n\ndemo: demo.c\n\tcc -o demo demo.c\n";
    std::ofstream(dir / "demo.c") << "int main(void) { return 0; }\n";
    ASSERT_NO_FATAL_FAILURE(start("-\t" + (dir / "demo.mak").string() + "\n"));
    press(tarvel, main, "File > Open Project...");
    Window project = tvprog::findWindow(d.dpy, "Tarvel [demo]", 30000);
    EXPECT_NE(project, None) << prog.text << shells(tarvel);
    shot(d.dpy, "results_open_current");
    stopAnswering(d.dpy, prog);
    fs::remove_all(dir);
}

TEST_F(MenuResultsRoad, DifferenceToolAsksForBothFilesFirst)
{
    char tmpl[] = "/tmp/tarvel-results-diff-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    std::ofstream(dir / "old.txt") << "one\ntwo\nthree\n";
    std::ofstream(dir / "new.txt") << "one\n2\nthree\n";
    ASSERT_NO_FATAL_FAILURE(start());
    press(tarvel, main, "Tools > Difference Tool...");
    struct Step {
        const char *title;
        fs::path file;
        const char *picture;
    } steps[] = {{"Difference Tool: First File", dir / "old.txt", "results_diff_first"},
                 {"Difference Tool: Second File", dir / "new.txt", "results_diff_second"}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.title);
        ASSERT_NE(tvprog::findWindow(d.dpy, s.title, 20000), None) << "no question for the file" << shells(tarvel);
        shot(d.dpy, s.picture);
        chooseFile(d.dpy, s.title, s.file.string());
        EXPECT_TRUE(shellGone(tarvel, s.title));
    }
    Window diff = tvprog::findWindow(d.dpy, "Diff: " + (dir / "old.txt").string() + " <> " + (dir / "new.txt").string(), 30000);
    ASSERT_NE(diff, None) << prog.text;
    XRaiseWindow(d.dpy, diff);
    shot(d.dpy, "results_diff_window");
    TvtCloseWindow(d.dpy, diff);
    for (int i = 0; i < 100 && tvprog::findWindow(d.dpy, "Diff: ", 50, true) != None; i++)
        usleep(100 * 1000);
    fs::remove_all(dir);
}

} // namespace
