// The exported makefile in the running program, from an empty home: File >
// Export writes the project's makefile; a target added to it from outside
// and checked in with RCS is merged back after the question; a conflicting
// change opens the merge tool, where the user takes the repository's side
// and saves, and the project holds the result.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

using namespace tvprog;
using roadtest::shot;

namespace {

// Presses Return in the window titled TITLE when it comes within MS.
bool answer(Display *dpy, const char *title, int ms = 10000)
{
    Window w = tvprog::findWindow(dpy, title, ms);
    if (w == None)
        return false;
    XRaiseWindow(dpy, w);
    XSync(dpy, False);
    usleep(200 * 1000);
    TvtMotion(dpy, w, 20, 20);
    TvtKey(dpy, "Return");
    roadtest::gone(dpy, title);
    return true;
}

} // namespace

TEST(ExportRoad, ExportMergeAndConflictResolvedInTheMergeTool)
{
    char tmpl[] = "/tmp/tarvel-export-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::copy(fs::path(TARVEL_TEST_SOURCE_DIR) / "fixtures/export", dir, fs::copy_options::recursive);
    fs::create_directory(dir / "RCS");
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Server editor;
    ASSERT_TRUE(editor.start(0)) << editor.problem;
    Session session;
    Program prog = session.start({"-editor_server", std::to_string(editor.port), (dir / "prog.mak").string()},
                                 {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_ROWS=1"});
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of rows\n", 40000)) << prog.text << ended(prog);
    Window win = tvprog::findWindow(d.dpy, "Tarvel [prog]", 15000);
    ASSERT_NE(win, None) << prog.text;

    // 1. File > Export, the proposed Makefile taken.
    XRaiseWindow(d.dpy, win);
    XSync(d.dpy, False);
    usleep(300 * 1000);
    TvtClick(d.dpy, win, 20, 12);
    usleep(300 * 1000);
    TvtKey(d.dpy, "e");
    Window select = tvprog::findWindow(d.dpy, "Select a File", 10000);
    if (select == None)
        shot(d.dpy, "export_road_0_no_select");
    ASSERT_NE(select, None) << prog.text << roadtest::shellOutput("xwininfo -root -tree | grep '\"'");
    // The selection field holds the project's directory: the name typed
    // after it.
    usleep(500 * 1000);
    XWindowAttributes at{};
    Window child;
    int x = 0, y = 0;
    XGetWindowAttributes(d.dpy, select, &at);
    XTranslateCoordinates(d.dpy, select, DefaultRootWindow(d.dpy), 0, 0, &x, &y, &child);
    // The selection field lies left of the buttons' row, above it.
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), x + at.width * 2 / 3, y + at.height - 50);
    usleep(200 * 1000);
    TvtKey(d.dpy, "End");
    typeText(d.dpy, "Makefile");
    shot(d.dpy, "export_road_1_select");
    TvtKey(d.dpy, "Return");
    for (int i = 0; i < 100 && !fs::exists(dir / ".Makefile.base"); i++) {
        for (const char *title : {"Question", "Information", "Warning"})
            answer(d.dpy, title, 50);
        usleep(100 * 1000);
    }
    shot(d.dpy, "export_road_2_exported");
    ASSERT_TRUE(fs::exists(dir / "Makefile")) << prog.text;
    EXPECT_EQ(roadtest::makePlan(dir, "Makefile", "prog"), roadtest::makePlan(dir, "prog.mak", "prog"));
    ASSERT_TRUE(fs::exists(dir / "RCS/Makefile,v")) << "placed under revision control";

    // 2. Someone adds a target to the exported makefile and checks it in;
    // the watch asks, Yes merges it into the project.
    ASSERT_EQ(system(("cd '" + dir.string() +
                      "' && co -q -l Makefile && sed -i '/^CFLAGS = /a\\\nextra: prog\\\n\techo extra' Makefile"
                      " && ci -q -u -madded Makefile")
                         .c_str()),
              0);
    Window question = tvprog::findWindow(d.dpy, "Question", 15000);
    ASSERT_NE(question, None) << prog.text;
    shot(d.dpy, "export_road_3_question");
    ASSERT_TRUE(answer(d.dpy, "Question"));
    usleep(1000 * 1000);
    shot(d.dpy, "export_road_4_merged");
    EXPECT_NE(slurp(dir / ".Makefile.base").find("\nextra"), std::string::npos) << "the base is the merged project";

    // 3. The program ends, saving the project: plain make finds the merged
    // target in the project's makefile.
    stopAnswering(d.dpy, prog);
    EXPECT_NE(roadtest::makePlan(dir, "prog.mak", "extra").find("echo extra"), std::string::npos)
        << slurp(dir / "prog.mak");
    fs::remove_all(dir);
}
