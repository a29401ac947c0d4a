// The project's folder renamed from outside while the project is open, in
// the running program: a make cannot write the working makefile where the
// folder was and says so; Save says the folder is gone and offers another
// one; the user picks the renamed folder and the project is saved there.
// Renamed again, the quit asks the same, the user declines, and nothing is
// written: the old folder is never made again.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

using namespace tvprog;
using roadtest::shot;

namespace {

struct Leftovers {
    fs::path dir;
    ~Leftovers() { fs::remove_all(dir); }
};
struct EndsWithTheTest {
    Program &program;
    ~EndsWithTheTest()
    {
        if (program.pid > 0)
            kill(program.pid, SIGKILL);
    }
};

// Presses KEY in the window titled TITLE when it comes within MS.
bool press(Display *dpy, const char *title, const char *key, int ms = 20000)
{
    Window w = tvprog::findWindow(dpy, title, ms);
    if (w == None)
        return false;
    XRaiseWindow(dpy, w);
    XSync(dpy, False);
    usleep(200 * 1000);
    TvtMotion(dpy, w, 20, 20);
    TvtKey(dpy, key);
    return roadtest::gone(dpy, title);
}

} // namespace

TEST(MovedFolderRoad, SaveOffersAnotherFolderAndNeverMakesTheOldOne)
{
    char tmpl[] = "/tmp/tarvel-moved-XXXXXX";
    fs::path base = mkdtemp(tmpl);
    Leftovers leftovers{base};
    fs::copy(fs::path(TARVEL_TEST_SOURCE_DIR) / "fixtures/export", base / "proj", fs::copy_options::recursive);
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Server editor;
    ASSERT_TRUE(editor.start(0)) << editor.problem;
    Session session;
    Program prog = session.start({"-editor_server", std::to_string(editor.port), (base / "proj/prog.mak").string()},
                                 {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_ROWS=1"});
    EndsWithTheTest progEnds{prog};
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of rows\n", 40000)) << prog.text << ended(prog);
    Window win = tvprog::findWindow(d.dpy, "Tarvel [prog]", 15000);
    ASSERT_NE(win, None) << prog.text;

    // 1. The folder is renamed. Make Target (F5) on the program says the
    // working makefile cannot be written (and goes no further when asked
    // whether to); Ctrl+S says the folder is gone and offers another.
    fs::rename(base / "proj", base / "moved");
    auto rows = roadtest::treeRows(prog);
    ASSERT_TRUE(rows.count("prog")) << prog.text;
    XRaiseWindow(d.dpy, win);
    XSync(d.dpy, False);
    usleep(300 * 1000);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["prog"].first, rows["prog"].second);
    usleep(300 * 1000);
    TvtKey(d.dpy, "F5");
    Window error = tvprog::findWindow(d.dpy, "Error", 30000);
    shot(d.dpy, "moved_folder_0_make_error");
    ASSERT_NE(error, None) << (fs::exists(base / "proj") ? "the old folder made again" : "no error") << prog.text;
    XRaiseWindow(d.dpy, error);
    TvtMotion(d.dpy, error, 20, 20);
    TvtKey(d.dpy, "Return");
    Window goOn = None; // "Error while generating Makefile. Continue?"
    for (int i = 0; i < 200 && goOn == None; i++)
        if (Window w = tvprog::findWindow(d.dpy, "Error", 100); w != None && w != error)
            goOn = w;
    ASSERT_NE(goOn, None);
    ASSERT_TRUE(press(d.dpy, "Error", "Escape"));
    EXPECT_FALSE(fs::exists(base / "proj")) << "the old folder made again";
    XRaiseWindow(d.dpy, win);
    XSync(d.dpy, False);
    usleep(300 * 1000);
    TvtMotion(d.dpy, win, 100, 100);
    TvtKey(d.dpy, "s", "Control_L");
    Window question = tvprog::findWindow(d.dpy, "Question", 20000);
    shot(d.dpy, "moved_folder_1_question");
    ASSERT_NE(question, None) << prog.text << roadtest::shellOutput("xwininfo -root -tree | grep '\"'");
    ASSERT_TRUE(press(d.dpy, "Question", "Return")); // Yes

    // 2. The file selection starts beside the old folder: the renamed one
    // is typed after it.
    Window select = tvprog::findWindow(d.dpy, "Select a File", 20000);
    ASSERT_NE(select, None) << prog.text;
    roadtest::typeInFileSelection(d.dpy, select, "moved/prog.mak");
    shot(d.dpy, "moved_folder_2_select");
    TvtKey(d.dpy, "Return");
    // Saved when the project makefile carries its annotations (the first
    // rewrite of a plain makefile tells where its original is kept).
    for (int i = 0; i < 300 && slurp(base / "moved/prog.mak").find("# %IdeVersion") == std::string::npos; i++) {
        for (const char *title : {"Question", "Information"})
            if (tvprog::findWindow(d.dpy, title, 30) != None)
                press(d.dpy, title, "Return", 100);
        usleep(100 * 1000);
    }
    shot(d.dpy, "moved_folder_3_saved");
    ASSERT_NE(slurp(base / "moved/prog.mak").find("# %IdeVersion"), std::string::npos)
        << prog.text << roadtest::shellOutput("xwininfo -root -tree | grep '\"'");
    EXPECT_TRUE(fs::exists(base / "moved/.prog.tv_prj")) << prog.text;
    EXPECT_FALSE(fs::exists(base / "proj")) << "the old folder made again";
    EXPECT_EQ(roadtest::makePlan(base / "moved", "prog.mak", "prog"),
              roadtest::makePlan(fs::path(TARVEL_TEST_SOURCE_DIR) / "fixtures/export", "prog.mak", "prog"));

    // 3. Renamed again, the quit (Ctrl+Q in the projects manager) offers
    // another folder; No writes nothing.
    fs::rename(base / "moved", base / "again");
    Window manager = tvprog::findWindow(d.dpy, "Tarvel Projects Manager", 15000);
    ASSERT_NE(manager, None) << prog.text;
    for (int i = 0; i < 3 && tvprog::findWindow(d.dpy, "Question", i ? 5000 : 0) == None; i++) {
        XRaiseWindow(d.dpy, manager);
        XSync(d.dpy, False);
        TvtMotion(d.dpy, manager, 100, 100);
        TvtKey(d.dpy, "q", "Control_L");
    }
    ASSERT_NE(tvprog::findWindow(d.dpy, "Question", 20000), None) << prog.text;
    shot(d.dpy, "moved_folder_4_quit_question");
    ASSERT_TRUE(press(d.dpy, "Question", "Escape"));
    int status = waitEndAnswering(d.dpy, prog, 30000);
    if (status == -1)
        shot(d.dpy, "moved_folder_5_still_running");
    EXPECT_NE(status, -1) << prog.text << roadtest::shellOutput("xwininfo -root -tree | grep '\"'");
    EXPECT_FALSE(fs::exists(base / "moved")) << "the old folder made again";
    EXPECT_FALSE(fs::exists(base / "proj"));
}
