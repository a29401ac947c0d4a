// The exported makefile in the running program, from an empty home: File >
// Export writes the project's makefile (a project kept with GNU RCS: it
// is checked in); a target added to it from outside
// and checked in with RCS is merged back after the question; then the
// project and the repository change the same line, the conflict opens the
// merge tool, where the user clicks Take Right and Save, and the project
// holds the repository's side: in its tree, its saved makefile and plain
// make's plan.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"
#include "../../../platform/diff_tool/tests/diff_tool_clicks.h"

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

// What a failed step leaves behind goes at the end of the test: the
// scratch directory, and each program still running (a question of its own
// would wait for ever), ended by a guard declared after it, so that the
// guard goes first.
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

// The fixture's prog project copied into a scratch folder (FIRST_LINE put
// at the top of its makefile) and opened in the running program.
struct OpenedProg {
    fs::path dir;
    Leftovers leftovers;
    Display1 d;
    Server editor;
    Session session;
    Program prog;
    EndsWithTheTest progEnds{prog};
    Window win = None;
    explicit OpenedProg(const std::string &firstLine = "")
        : dir([] {
              char tmpl[] = "/tmp/tarvel-export-XXXXXX";
              return fs::path(mkdtemp(tmpl));
          }()),
          leftovers{dir}
    {
        fs::copy(fs::path(TARVEL_TEST_SOURCE_DIR) / "fixtures/export", dir, fs::copy_options::recursive);
        std::string plain = slurp(dir / "prog.mak");
        std::ofstream(dir / "prog.mak") << firstLine << plain;
    }
    void start()
    {
        ASSERT_NE(d.dpy, nullptr);
        ASSERT_TRUE(editor.start(0)) << editor.problem;
        prog = session.start({"-editor_server", std::to_string(editor.port), (dir / "prog.mak").string()},
                             {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_ROWS=1"});
        ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of rows\n", 40000)) << prog.text << ended(prog);
        win = tvprog::findWindow(d.dpy, "Tarvel [prog]", 15000);
        ASSERT_NE(win, None) << prog.text;
    }
    // File > Export, NAME typed after the project's folder and taken.
    void exportInto(const std::string &name, const char *shotName)
    {
        Window select = roadtest::fileMenuItem(d.dpy, win, "e", "Select a File");
        ASSERT_NE(select, None) << prog.text;
        roadtest::typeInFileSelection(d.dpy, select, name.c_str());
        shot(d.dpy, shotName);
        TvtKey(d.dpy, "Return");
    }
    // Answers what the export asks until its base is written: NAME then
    // gives the project's plan.
    void awaitExport(const std::string &name, const char *shotName)
    {
        for (int i = 0; i < 100 && !fs::exists(dir / ("." + name + ".base")); i++) {
            for (const char *title : {"Question", "Information", "Warning"})
                answer(d.dpy, title, 50);
            usleep(100 * 1000);
        }
        shot(d.dpy, shotName);
        ASSERT_TRUE(fs::exists(dir / name)) << prog.text;
        EXPECT_EQ(roadtest::makePlan(dir, name, "prog"), roadtest::makePlan(dir, "prog.mak", "prog"));
    }
};

} // namespace

TEST(ExportRoad, ExportMergeAndConflictResolvedInTheMergeTool)
{
    // The project keeps its files with GNU RCS: its makefile says so.
    OpenedProg p("IDE_RCS_TYPE = GNU RCS\n");
    const fs::path &dir = p.dir;
    fs::create_directory(dir / "RCS");
    ASSERT_NO_FATAL_FAILURE(p.start());
    Display1 &d = p.d;
    Server &editor = p.editor;
    Session &session = p.session;
    Program &prog = p.prog;
    Window win = p.win;

    // 1. File > Export, the proposed Makefile taken.
    tvprog::pickFromMenu(d.dpy, win, 20, 12, {"e"});
    Window select = tvprog::findWindow(d.dpy, "Select a File", 10000);
    if (select == None)
        shot(d.dpy, "export_road_0_no_select");
    ASSERT_NE(select, None) << prog.text << roadtest::shellOutput("xwininfo -root -tree | grep '\"'");
    // The selection field holds the project's directory: the name typed
    // after it.
    roadtest::typeInFileSelection(d.dpy, select, "Makefile");
    shot(d.dpy, "export_road_1_select");
    TvtKey(d.dpy, "Return");
    ASSERT_NO_FATAL_FAILURE(p.awaitExport("Makefile", "export_road_2_exported"));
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
    // The merge writes the base when it is through.
    for (int i = 0; i < 300 && slurp(dir / ".Makefile.base").find("\nextra") == std::string::npos; i++)
        usleep(100 * 1000);
    shot(d.dpy, "export_road_4_merged");
    EXPECT_NE(slurp(dir / ".Makefile.base").find("\nextra"), std::string::npos) << "the base is the merged project";

    // 3. The project drops monday.txt from its NOTES (found with Actions >
    // Find..., removed as a tree item with Delete) while someone puts
    // wednesday.txt in its place in the exported makefile and checks it in.
    auto rows = roadtest::treeRows(prog);
    ASSERT_TRUE(rows.count("Root of 'prog'")) << prog.text;
    XRaiseWindow(d.dpy, win);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["Root of 'prog'"].first, rows["Root of 'prog'"].second);
    usleep(300 * 1000);
    TvtKey(d.dpy, "f", "Control_L");
    Window find = tvprog::findWindow(d.dpy, "Find / Select node(s)", 10000);
    ASSERT_NE(find, None) << prog.text;
    usleep(300 * 1000);
    TvtMotion(d.dpy, find, 60, 40);
    typeText(d.dpy, "monday.txt");
    TvtKey(d.dpy, "Return"); // Find Next
    usleep(300 * 1000);
    shot(d.dpy, "export_road_5_found");
    TvtCloseWindow(d.dpy, find);
    ASSERT_TRUE(roadtest::gone(d.dpy, "Find / Select node(s)"));
    XRaiseWindow(d.dpy, win);
    TvtMotion(d.dpy, win, 100, 100);
    TvtKey(d.dpy, "Delete");
    Window removeQuestion = tvprog::findWindow(d.dpy, "Question", 10000);
    ASSERT_NE(removeQuestion, None) << prog.text;
    shot(d.dpy, "export_road_6_remove_question");
    ASSERT_TRUE(answer(d.dpy, "Question")); // the tree item only
    ASSERT_EQ(system(("cd '" + dir.string() +
                      "' && co -q -l Makefile && sed -i 's/monday[.]txt/wednesday.txt/' Makefile"
                      " && ci -q -u -mwednesday Makefile")
                         .c_str()),
              0);
    ASSERT_TRUE(answer(d.dpy, "Question", 15000)) << "the watch's question";
    ASSERT_TRUE(answer(d.dpy, "Question", 10000)) << "the conflicts' question";

    // 4. The merge tool shows the project's line on the left and the
    // repository's on the right: Take Right, Save.
    Window merge = tvprog::findWindow(d.dpy, "Merge: ", 15000, true);
    ASSERT_NE(merge, None) << prog.text;
    XRaiseWindow(d.dpy, merge);
    shot(d.dpy, "export_road_7_merge_tool");
    difftool::clickButton(d.dpy, merge, difftool::TAKE_RIGHT);
    shot(d.dpy, "export_road_8_merge_decided");
    difftool::clickButton(d.dpy, merge, difftool::SAVE);
    shot(d.dpy, "export_road_9_merge_saved");
    Window resolved = tvprog::findWindow(d.dpy, "Question", 10000);
    ASSERT_NE(resolved, None) << "Do you want to merge resolved conflics to project?";
    ASSERT_TRUE(answer(d.dpy, "Question"));
    bool toolEnded = false;
    for (int i = 0; i < 400 && !toolEnded; i++) {
        toolEnded = tvprog::findWindow(d.dpy, "Merge: ", 50, true) == None;
        usleep(100 * 1000);
    }
    EXPECT_TRUE(toolEnded) << "the merge tool ended";
    shot(d.dpy, "export_road_10_resolved");
    EXPECT_NE(slurp(dir / ".Makefile.base").find("wednesday.txt"), std::string::npos);

    // 5. The program ends, saving the project: plain make finds the merged
    // target and the repository's notes in the project's makefile, as in
    // the exported one.
    stopAnswering(d.dpy, prog);
    EXPECT_NE(roadtest::makePlan(dir, "prog.mak", "extra").find("echo extra"), std::string::npos)
        << slurp(dir / "prog.mak");
    EXPECT_EQ(roadtest::makePlan(dir, "prog.mak", "notes"), "cat wednesday.txt tuesday.txt\n") << slurp(dir / "prog.mak");
    EXPECT_EQ(roadtest::makePlan(dir, "Makefile", "notes"), "cat wednesday.txt tuesday.txt\n")
        << "the exported makefile agrees";

    // 6. Opened again, the project's tree holds the repository's side.
    Program again = session.start({"-editor_server", std::to_string(editor.port), (dir / "prog.mak").string()},
                                  {"TARVEL_PRINT_TREE=1"});
    EndsWithTheTest againEnds{again};
    ASSERT_TRUE(readUntilAnswering(d.dpy, again, "end of tree\n", 40000)) << again.text << ended(again);
    std::string tree = printedTree(again.text);
    EXPECT_NE(tree.find("  NOTES\n    wednesday.txt\n    tuesday.txt\n"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("monday.txt"), std::string::npos) << tree;
    stopAnswering(d.dpy, again);
}

// File > Export into a folder nobody can write (/sys): one message says why,
// and the project gains nothing: no node for the unwritten file, in the
// tree or in the makefiles saved when the program ends.
TEST(ExportRoad, ExportIntoAnUnwritableFolderAddsNothing)
{
    OpenedProg p;
    ASSERT_NO_FATAL_FAILURE(p.start());
    const fs::path &dir = p.dir;
    Display1 &d = p.d;
    // (after the project's folder below /tmp)
    ASSERT_NO_FATAL_FAILURE(p.exportInto("../../sys/exported.mak", "export_unwritable_1_select"));

    // Every message box that comes, until none came for a while after the
    // first.
    int messages = 0;
    for (int quiet = 0; quiet < (messages ? 30 : 150); quiet++) {
        for (const char *title : {"Error", "Warning"}) {
            Window box = tvprog::findWindow(d.dpy, title, 50);
            if (box == None)
                continue;
            if (++messages == 1)
                shot(d.dpy, "export_unwritable_2_message");
            ASSERT_TRUE(answer(d.dpy, title));
            quiet = 0;
        }
        usleep(100 * 1000);
    }
    EXPECT_EQ(messages, 1);
    EXPECT_FALSE(fs::exists("/sys/exported.mak"));

    stopAnswering(d.dpy, p.prog);
    for (const char *saved : {"prog.mak", "prog.wrk"})
        EXPECT_EQ(slurp(dir / saved).find("exported.mak"), std::string::npos) << saved << ":\n" << slurp(dir / saved);
}

// File > Export of a plain makefile's project (no revision control named)
// into its own folder: the exported makefile is the user's, writable, and
// no repository is made for it; the makefile saved when the program ends
// names no revision control either.
TEST(ExportRoad, PlainProjectsExportIsNoCheckIn)
{
    OpenedProg p;
    ASSERT_NO_FATAL_FAILURE(p.start());
    const fs::path &dir = p.dir;
    Display1 &d = p.d;
    Program &prog = p.prog;
    ASSERT_NO_FATAL_FAILURE(p.exportInto("exported.mak", "export_plain_1_select"));
    ASSERT_NO_FATAL_FAILURE(p.awaitExport("exported.mak", "export_plain_2_exported"));
    EXPECT_FALSE(fs::exists(dir / "RCS")) << "a repository was made";
    EXPECT_FALSE(fs::exists(dir / "exported.mak,v")) << "a repository was made";
    EXPECT_NE(fs::status(dir / "exported.mak").permissions() & fs::perms::owner_write, fs::perms::none)
        << "the exported makefile is not writable";

    stopAnswering(d.dpy, prog);
    EXPECT_FALSE(fs::exists(dir / "RCS"));
    EXPECT_NE(slurp(dir / "prog.mak").find("exported.mak"), std::string::npos) << slurp(dir / "prog.mak");
    EXPECT_EQ(slurp(dir / "prog.mak").find("IDE_RCS_TYPE"), std::string::npos) << slurp(dir / "prog.mak");
}
