// New and imported projects in the running program, driven by a first-day
// user from an empty home through menus and dialogs: File > Import Project
// on a directory holding a plain Makefile of a small C program shows every
// source in the tree, Make builds it, and the makefile the IDE writes
// gives plain make the original plan while the original stays as it was;
// File > New Project with a first target through the add-files dialog
// saves a makefile plain make reads; File > Import Project attaches an
// existing directory as a folder of a new project.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

using namespace tvprog;
using roadtest::gone;
using roadtest::shot;
using roadtest::clickOk;
using roadtest::fileMenuItem;

namespace {

const char *const kMainTitle = "Tarvel Projects Manager";

// Replaces the text of the field with the focus by TEXT.
void replaceField(Display *dpy, const std::string &text)
{
    TvtKey(dpy, "Home");
    TvtKey(dpy, "End", "Shift_L");
    typeText(dpy, text);
}

// Answers what the save may ask or tell (the rewrite notice) with Return.
void answerNotices(Display *dpy)
{
    for (const char *title : {"Question", "Information", "Warning", "Select a tool"})
        if (Window notice = tvprog::findWindow(dpy, title, 50); notice != None) {
            TvtMotion(dpy, notice, 20, 20);
            TvtKey(dpy, "Return");
        }
}

// The first target of a new project as its dialog proposes it (the C
// program's compiler, the first of its alternatives), then the project
// saved to MAKEFILE with WANTED in it. False, with the reason added, when
// the dialog did not come or go. PICTURE starts the screenshots' names.
bool firstTargetSaved(Display *dpy, Program &prog, size_t mark, const std::string &picture, const fs::path &makefile,
                      const std::string &wanted)
{
    Window targets = tvprog::findWindow(dpy, "Create new target(s)", 20000);
    if (targets == None) {
        shot(dpy, (picture + "_no_target_dialog").c_str());
        ADD_FAILURE() << "no first-target dialog: " << prog.text.substr(mark);
        return false;
    }
    shot(dpy, (picture + "_first_target").c_str());
    clickOk(dpy, targets);
    for (int i = 0; i < 100 && tvprog::findWindow(dpy, "Create new target(s)", 50) != None; i++)
        answerNotices(dpy);
    if (!gone(dpy, "Create new target(s)")) {
        ADD_FAILURE() << "the first-target dialog stayed";
        return false;
    }
    for (int i = 0; i < 100 && tvprog::slurp(makefile).find(wanted) == std::string::npos; i++) {
        answerNotices(dpy);
        usleep(100 * 1000);
    }
    return true;
}

// A small C program with a plain makefile: a pattern rule, a header.
void writeCalc(const fs::path &dir)
{
    fs::create_directories(dir);
    std::ofstream(dir / "Makefile") << "# A small calculator, built by plain make.\n"
                                       "CC = gcc\nCFLAGS = -Wall -O0\nOBJS = add.o mul.o main.o\n\n"
                                       "calc: $(OBJS)\n\t$(CC) -o calc $(OBJS)\n\n"
                                       "%.o: %.c calc.h\n\t$(CC) $(CFLAGS) -c $<\n\n"
                                       "clean:\n\trm -f calc $(OBJS)\n";
    std::ofstream(dir / "calc.h") << "int add(int, int);\nint mul(int, int);\n";
    std::ofstream(dir / "add.c") << "#include \"calc.h\"\nint add(int a, int b) { return a + b; }\n";
    std::ofstream(dir / "mul.c") << "#include \"calc.h\"\nint mul(int a, int b) { return a * b; }\n";
    std::ofstream(dir / "version.h") << "#define VERSION 1\n";
    std::ofstream(dir / "main.c") << "#include <stdio.h>\n#include \"calc.h\"\n#include \"version.h\"\n"
                                     "int main(void) { printf(\"%d\\n\", add(2, mul(3, 4))); return 0; }\n";
}

// The program on an empty home with our editor server, past the first
// day's welcome window. False, with the reason added, when it is not.
struct FirstDay {
    Display1 d;
    Server editor;
    Session session;
    Program prog;
    Window main = None;
    bool start(std::vector<std::string> env, const char *welcomeShot)
    {
        if (!d.dpy || !editor.start(0)) {
            ADD_FAILURE() << "no display or no editor server: " << editor.problem;
            return false;
        }
        env.push_back("LC_ALL=C.UTF-8");
        prog = session.start({"-editor_server", std::to_string(editor.port)}, env);
        if (!readUntilAnswering(d.dpy, prog, "start-up complete\n", 40000) ||
            (main = tvprog::findWindow(d.dpy, kMainTitle, 15000)) == None) {
            ADD_FAILURE() << prog.text << ended(prog);
            return false;
        }
        // The first day's welcome window goes with its Close button.
        EXPECT_TRUE(roadtest::closeWelcome(d.dpy, welcomeShot));
        return true;
    }
};

} // namespace

TEST(NewProjectRoad, ImportAPlainMakefileThenANewProject)
{
    char tmpl[] = "/tmp/tarvel-newprj-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::path src = dir / "calc", pristine = dir / "pristine";
    writeCalc(src);
    writeCalc(pristine);
    // Under revision control the makefile is read-only; the project's
    // copy of it is not.
    fs::permissions(src / "Makefile", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    FirstDay day;
    ASSERT_TRUE(day.start({"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_ROWS=1", "TARVEL_PRINT_VARN=1", "TARVEL_PRINT_LOG=1",
                           "TARVEL_PRINT_STATUS=1"},
                          "newprj_road_0_welcome"));
    Display1 &d = day.d;
    Session &session = day.session;
    Program &prog = day.prog;
    Window main = day.main;

    // 1. File > Import Project...: the name, the makefile; the root, left
    // as it is, follows the makefile's folder; OK.
    Window import = fileMenuItem(d.dpy, main, "i", "Import Project");
    ASSERT_NE(import, None) << prog.text;
    TvtWaitSettled(d.dpy, import);
    TvtMotion(d.dpy, import, 60, 20);
    typeText(d.dpy, "calc");
    TvtKey(d.dpy, "Return");
    TvtKey(d.dpy, "Return"); // the root, as it is
    typeText(d.dpy, (src / "Makefile").string());
    shot(d.dpy, "newprj_road_1_import");
    size_t mark = prog.text.size();
    clickOk(d.dpy, import);
    ASSERT_TRUE(gone(d.dpy, "Import Project")) << prog.text.substr(mark);
    ASSERT_TRUE(readAfter(prog, mark, "end of rows\n", 40000)) << prog.text.substr(mark) << ended(prog);
    std::string opened = prog.text.substr(mark);
    EXPECT_NE(opened.find("project window: " + (src / "calc.mak").string()), std::string::npos) << opened;
    // The status line says where the project's makefile is, and that plain
    // make in the folder still reads the user's own Makefile.
    ASSERT_TRUE(readAfter(prog, mark,
                          "status: Project makefile written: " + (src / "calc.mak").string() +
                              " (make -f calc.mak; plain make in its folder reads Makefile)",
                          10000))
        << prog.text.substr(mark);
    for (const char *source : {"\n      add.c\n", "\n      mul.c\n", "\n      main.c\n", "calc.h\n"})
        EXPECT_NE(opened.find(source), std::string::npos) << source << opened;
    // A header only a source names comes in with the include collection.
    EXPECT_NE(opened.find("version.h\n"), std::string::npos) << opened;
    Window win = tvprog::findWindow(d.dpy, "Tarvel [calc]", 15000);
    ASSERT_NE(win, None) << prog.text;
    shot(d.dpy, "newprj_road_2_imported");
    mode_t mask = umask(0);
    umask(mask);
    struct stat copied;
    ASSERT_EQ(stat((src / "calc.mak").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mode & 07777, 0666 & ~mask) << "the copy keeps the original's read-only mode";

    // 2. Make Target (F5) on the program builds it.
    auto rows = roadtest::treeRows(prog, mark);
    ASSERT_TRUE(rows.count("calc")) << opened;
    XRaiseWindow(d.dpy, win);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["calc"].first, rows["calc"].second);
    size_t made = prog.text.size();
    TvtKey(d.dpy, "F5");
    bool complete = false;
    for (int i = 0; i < 600 && !complete; i++) {
        answerNotices(d.dpy);
        complete = prog.text.find("log: Execution complete", made) != std::string::npos;
        if (!complete)
            readUntil(prog, "log: Execution complete", 100);
    }
    shot(d.dpy, "newprj_road_3_made");
    ASSERT_TRUE(complete) << prog.text.substr(made);
    EXPECT_EQ(roadtest::shellOutput("'" + (src / "calc").string() + "'"), "14\n");

    // 3. Saved (Ctrl+S): the written makefile gives plain make the
    // original's plan; the original is untouched and its bytes are kept.
    XRaiseWindow(d.dpy, win);
    TvtMotion(d.dpy, win, 100, 100);
    TvtKey(d.dpy, "s", "Control_L");
    for (int i = 0; i < 100 && tvprog::slurp(src / "calc.mak").find("# %Ide") == std::string::npos; i++) {
        answerNotices(d.dpy);
        usleep(100 * 1000);
    }
    std::string written = tvprog::slurp(src / "calc.mak");
    ASSERT_NE(written.find("# %Ide"), std::string::npos) << written;
    EXPECT_NE(written.find("# %IdeImportedFrom:\t" + (src / "Makefile").string()), std::string::npos) << written;
    EXPECT_EQ(tvprog::slurp(src / "Makefile"), tvprog::slurp(pristine / "Makefile"));
    EXPECT_EQ(tvprog::slurp(src / "calc.mak.orig"), tvprog::slurp(pristine / "Makefile"));
    fs::copy_file(src / "calc.mak", pristine / "calc.mak");
    std::string plan = roadtest::makePlan(pristine, "Makefile");
    EXPECT_NE(plan.find("gcc -Wall -O0 -c add.c"), std::string::npos) << plan;
    EXPECT_EQ(roadtest::makePlan(pristine, "calc.mak"), plan);

    // 4. File > New Project...: the name typed over "noname" (the
    // subdirectory follows) with a blank, refused, then with a quote, kept
    // as typed; OK;
    // one first target through the add-files dialog; the project is
    // saved and plain make reads it.
    Window fresh = fileMenuItem(d.dpy, main, "n", "New Project");
    ASSERT_NE(fresh, None) << prog.text;
    TvtWaitSettled(d.dpy, fresh);
    TvtMotion(d.dpy, fresh, 60, 20);
    typeText(d.dpy, "my proj's");
    shot(d.dpy, "newprj_road_4_new_project");
    mark = prog.text.size();
    clickOk(d.dpy, fresh);
    // A blank is refused (the projects list is blank-separated), with the
    // dialog left open; the quote is kept.
    Window refused = tvprog::findWindow(d.dpy, "Error", 10000);
    ASSERT_NE(refused, None) << "the blank was taken or changed: " << prog.text.substr(mark);
    shot(d.dpy, "newprj_road_4_refused");
    TvtMotion(d.dpy, refused, 20, 20);
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(gone(d.dpy, "Error"));
    TvtMotion(d.dpy, fresh, 60, 20); // back to the name, which has the focus again
    replaceField(d.dpy, "proj's");
    clickOk(d.dpy, fresh);
    ASSERT_TRUE(gone(d.dpy, "New Project"));
    fs::path made2 = session.home / "proj's-prj" / "proj's.mak";
    ASSERT_TRUE(firstTargetSaved(d.dpy, prog, mark, "newprj_road_5", made2, "proj"));
    std::string makefile = tvprog::slurp(made2);
    EXPECT_NE(makefile.find("2013"), std::string::npos) << makefile;
    EXPECT_NE(makefile.find("\nproj's :"), std::string::npos) << makefile;
    EXPECT_NE(makefile.find("# %TargetType:\tC_EXE"), std::string::npos) << makefile;
    ASSERT_NE(tvprog::findWindow(d.dpy, "Tarvel [proj's]", 10000), None);
    shot(d.dpy, "newprj_road_6_new_project_window");
    auto quoted = [](const std::string &s) {
        std::string out = "'";
        for (char c : s)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    std::string newPlan = roadtest::withoutClockSkew(roadtest::shellOutput(
        "cd " + quoted(made2.parent_path().string()) + " && make -n -f " + quoted(made2.filename().string()) + " 2>&1"));
    EXPECT_EQ(newPlan.find("***"), std::string::npos) << newPlan;
    // Plain make in the folder reads it through the Makefile written there.
    EXPECT_EQ(roadtest::withoutClockSkew(
                  roadtest::shellOutput("cd " + quoted(made2.parent_path().string()) + " && make -n 2>&1")),
              newPlan);

    // 5. File > Import Project... again, attaching the program's directory
    // as a folder of a new project in the projects home.
    import = fileMenuItem(d.dpy, main, "i", "Import Project");
    ASSERT_NE(import, None) << prog.text;
    TvtWaitSettled(d.dpy, import);
    TvtClick(d.dpy, import, 60, 157); // "Attach to existing Directory"
    TvtWaitSettled(d.dpy, import);
    TvtClick(d.dpy, import, 200, 28); // the name
    replaceField(d.dpy, "calcdir");
    TvtKey(d.dpy, "Return"); // the root, as it is
    TvtKey(d.dpy, "Return"); // the folder label
    typeText(d.dpy, "sources");
    TvtKey(d.dpy, "Return"); // the folder path
    typeText(d.dpy, src.string());
    shot(d.dpy, "newprj_road_7_attach");
    mark = prog.text.size();
    clickOk(d.dpy, import);
    ASSERT_TRUE(gone(d.dpy, "Import Project")) << prog.text.substr(mark);
    // The window of the project left open may print its tree first.
    const std::string calcdirWindow = "project window: " + (session.home / "calcdir.mak").string();
    ASSERT_TRUE(readAfter(prog, mark, calcdirWindow, 40000)) << prog.text.substr(mark) << ended(prog);
    size_t calcdirAt = prog.text.find(calcdirWindow, mark);
    ASSERT_TRUE(readAfter(prog, calcdirAt, "end of tree\n", 40000)) << prog.text.substr(mark) << ended(prog);
    opened = prog.text.substr(calcdirAt);
    EXPECT_NE(opened.find(calcdirWindow), std::string::npos) << opened;
    EXPECT_NE(opened.find("  sources\n"), std::string::npos) << opened;
    ASSERT_NE(tvprog::findWindow(d.dpy, "Tarvel [calcdir]", 10000), None);
    shot(d.dpy, "newprj_road_8_attached");
    std::string attached = tvprog::slurp(session.home / "calcdir.mak");
    EXPECT_NE(attached.find("sources"), std::string::npos) << attached;
    EXPECT_NE(attached.find(src.string()), std::string::npos) << attached;

    stop(prog);
    fs::remove_all(dir);
}

// File > New Project with the layout it proposes (stable and working
// trees): the working tree lies under the working-trees root of the
// options, and the project opens again from its makefile without asking
// about that folder.
TEST(NewProjectRoad, TheDefaultLayoutOpensAgainWithoutAQuestion)
{
    FirstDay day;
    ASSERT_TRUE(
        day.start({"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_DIALOGS=1", "TARVEL_PRINT_VARN=1"}, "newprj_layout_0_welcome"));
    Display1 &d = day.d;
    Session &session = day.session;
    Program &prog = day.prog;

    // File > New Project...: the name typed over "noname", all else as
    // proposed; OK; the first target as proposed.
    Window fresh = fileMenuItem(d.dpy, day.main, "n", "New Project");
    ASSERT_NE(fresh, None) << prog.text;
    TvtWaitSettled(d.dpy, fresh);
    TvtMotion(d.dpy, fresh, 60, 20);
    replaceField(d.dpy, "hello");
    size_t mark = prog.text.size();
    clickOk(d.dpy, fresh);
    ASSERT_TRUE(gone(d.dpy, "New Project")) << prog.text.substr(mark);
    fs::path makefile = session.home / "hello-prj" / "hello.mak";
    fs::path working = session.home / "TarvelWork" / "hello";
    ASSERT_TRUE(firstTargetSaved(d.dpy, prog, mark, "newprj_layout_1", makefile, "hello"));
    std::string written = tvprog::slurp(makefile);
    EXPECT_NE(written.find("# %UseWorkingDir:\t" + working.string()), std::string::npos) << written;
    ASSERT_NE(tvprog::findWindow(d.dpy, "Tarvel [hello]", 10000), None) << prog.text.substr(mark);
    shot(d.dpy, "newprj_layout_2_window");
    stopAnswering(d.dpy, prog);

    // Opened again from its makefile: no question, and its working tree is
    // the one it was made with.
    prog = session.start({makefile.string()}, {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_DIALOGS=1", "TARVEL_PRINT_VARN=1"});
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 40000)) << prog.text << ended(prog);
    EXPECT_EQ(prog.text.find("lies outside"), std::string::npos) << prog.text;
    EXPECT_EQ(prog.text.find("dialog: Question"), std::string::npos) << prog.text;
    stopAnswering(d.dpy, prog);
    EXPECT_TRUE(fs::exists(working / ".hello.tv_prj"));
    EXPECT_FALSE(fs::exists(makefile.parent_path() / ".hello.tv_prj"));
}

// File > Import Project from a CVS repository on this machine: the module
// is checked out into the project's subdirectory in the background, the
// new project attaches to it and shows its sources, and the import's log
// goes to the project window.
TEST(NewProjectRoad, ImportACvsModuleAndAttachToIt)
{
    char tmpl[] = "/tmp/tarvel-cvsimport-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::path repository = dir / "cvsroot", module = dir / "calc", work = dir / "work";
    writeCalc(module);
    fs::create_directories(work);
    std::string imported = roadtest::shellOutput("cvs -d '" + repository.string() + "' init && cd '" +
                                                 module.string() + "' && cvs -Q -d '" + repository.string() +
                                                 "' import -m start calc vendor start 2>&1 && echo imported");
    ASSERT_NE(imported.find("imported"), std::string::npos) << imported;
    FirstDay day;
    ASSERT_TRUE(day.start({"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_VARN=1", "TARVEL_PRINT_STATUS=1",
                           "CVSROOT=" + repository.string()},
                          "newprj_road_cvs_0_welcome"));
    Display1 &d = day.d;
    Program &prog = day.prog;
    Window main = day.main;

    Window import = fileMenuItem(d.dpy, main, "i", "Import Project");
    ASSERT_NE(import, None) << prog.text;
    TvtWaitSettled(d.dpy, import);
    TvtClick(d.dpy, import, 60, 182); // "Import from existing Revision Control Repository"
    TvtWaitSettled(d.dpy, import);
    shot(d.dpy, "newprj_road_cvs_1_repository");
    TvtClick(d.dpy, import, 200, 28); // the name
    replaceField(d.dpy, "calcrepo");
    TvtKey(d.dpy, "Return"); // the root
    replaceField(d.dpy, work.string());
    TvtClick(d.dpy, import, 165, 245); // the back ends that import
    TvtWaitSettled(d.dpy, import);
    shot(d.dpy, "newprj_road_cvs_2_backends");
    TvtClick(d.dpy, import, 142, 289); // CVS
    TvtWaitSettled(d.dpy, import);
    TvtClick(d.dpy, import, 260, 312); // the module name
    typeText(d.dpy, "calc");
    shot(d.dpy, "newprj_road_cvs_3_filled");
    size_t mark = prog.text.size();
    clickOk(d.dpy, import);
    ASSERT_TRUE(gone(d.dpy, "Import Project")) << prog.text.substr(mark);
    const std::string window = "project window: " + (work / "calc" / "calcrepo.mak").string();
    bool opened = false;
    for (int i = 0; i < 600 && !opened; i++) {
        answerNotices(d.dpy);
        opened = prog.text.find(window, mark) != std::string::npos;
        if (!opened)
            readUntil(prog, window.c_str(), 100);
    }
    shot(d.dpy, "newprj_road_cvs_4_imported");
    ASSERT_TRUE(opened) << prog.text.substr(mark) << ended(prog);
    ASSERT_TRUE(readAfter(prog, prog.text.find(window, mark), "end of tree\n", 40000)) << prog.text.substr(mark);
    EXPECT_TRUE(fs::exists(work / "calc" / "CVS" / "Root"));
    EXPECT_EQ(tvprog::slurp(work / "calc" / "add.c"), tvprog::slurp(module / "add.c"));
    ASSERT_NE(tvprog::findWindow(d.dpy, "Tarvel [calcrepo]", 15000), None);
    std::string tree = prog.text.substr(prog.text.find(window, mark));
    EXPECT_NE(tree.find("  calc\n"), std::string::npos) << tree;
    // The import's log page went with the import.
    EXPECT_EQ(tvprog::findWindow(d.dpy, "Revision Control Log", 500), None);
    stop(prog);
    fs::remove_all(dir);
}
