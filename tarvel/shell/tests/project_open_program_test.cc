// Opening projects in the running program: a plain makefile named on the
// command line opens, locked at our varn server, in a project window whose
// tree holds the targets and sources; a second open of the same project
// raises that window; Esc during a long open leaves nothing behind.
#include <gtest/gtest.h>

#include "tarvel_program.h"
#include "xtest_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fstream>
#include <map>
#include <set>
#include <pwd.h>
#include <sstream>

using namespace tvprog;

namespace {

const fs::path cprojDir = fs::path(TARVEL_TEST_SOURCE_DIR) / "../projedit/tests/fixtures/cproj";

std::string login()
{
    struct passwd *pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}

// True once the varn server's state file holds (or, with held false, no
// longer holds) this user's lock of project.
bool waitLock(const Session &session, const fs::path &project, bool held, int ms = 5000)
{
    std::string line = login() + "\t" + project.string();
    for (int waited = 0; waited <= ms; waited += 100) {
        if ((slurp(session.home / "varn.state").find(line) != std::string::npos) == held)
            return true;
        usleep(100 * 1000);
    }
    return false;
}

} // namespace

TEST(ProjectOpenProgram, CommandLineOpensAPlainMakefileInAProjectWindow)
{
    Scratch project(cprojDir);
    // Its state file keeps the program target and one object open.
    std::ofstream(project.dir / ".app.tv_prj") << "[Opened Items]\n1 = 1.1,1.1.3,1.1.5\n";
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session session;
    // Relative to the working directory, as a user types it.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(project.dir.parent_path().c_str()), 0);
    Program prog = session.start({(project.dir.filename() / "app.mak").string()}, {"TARVEL_PRINT_TREE=1"});
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 40000)) << prog.text << ended(prog);
    EXPECT_NE(prog.text.find("project window: " + (project.dir / "app.mak").string()), std::string::npos)
        << prog.text;
    std::string tree = printedTree(prog.text);
    // The root folder, the program and library targets with their objects
    // and sources, and clean.
    for (const char *name : {"app\n", "libutil.a\n", "src/main.o\n", "src/main.c\n", "lib/list.c\n", "clean\n"})
        EXPECT_NE(tree.find(name), std::string::npos) << name << " missing from\n" << tree;
    EXPECT_TRUE(waitLock(session, project.dir / "app.mak", true)) << slurp(session.home / "varn.state");

    Window win = findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    XRaiseWindow(d.dpy, win);
    XSync(d.dpy, False);
    usleep(500 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, win, "program_cproj_project_window"), "");
    // The state file is written when the program quits (the window closes).
    stopAnswering(d.dpy, prog);
    EXPECT_TRUE(fs::exists(project.dir / ".app.tv_prj"));
    EXPECT_TRUE(waitLock(session, project.dir / "app.mak", false)) << slurp(session.home / "varn.state");
}

// True when window a is stacked above window b (both children of the root).
bool above(Display *dpy, Window a, Window b)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    int at = -1, bt = -1;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; i++) {
            if (children[i] == a)
                at = (int)i;
            if (children[i] == b)
                bt = (int)i;
        }
        XFree(children);
    }
    return at > bt && bt >= 0;
}

// Lists MAKEFILE as the first recent project of SESSION's File menu.
void listAsRecent(const Session &session, const fs::path &makefile)
{
    fs::create_directories(session.home / ".tarvel");
    std::ofstream(session.home / ".tarvel/tarvel.ini") << "[Projects]\n1 = " << makefile.string() << "\n";
}

// The projects manager's window once the program PROG has listed its
// projects, or None.
Window managerShown(Display *dpy, Program &prog)
{
    if (!readUntil(prog, "end of projects\n", 30000))
        return None;
    Window manager = findWindow(dpy, "Tarvel Projects Manager", 15000);
    usleep(500 * 1000);
    return manager;
}

// Chooses the first recent project of the projects manager's File menu.
void chooseRecentProject(Display *dpy, Window manager)
{
    tvprog::pickFromMenu(dpy, manager, 18, 14, {"1"});
}

TEST(ProjectOpenProgram, FileMenuOpensAndASecondOpenRaisesTheWindow)
{
    Scratch project(cprojDir);
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    // The server knows the project; the File menu lists it as recent.
    Session session("-\t" + (project.dir / "app.mak").string() + "\n");
    listAsRecent(session, project.dir / "app.mak");
    Program prog = session.start({}, {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_PROJECTS=1"});
    Window manager = managerShown(d.dpy, prog);
    ASSERT_NE(manager, None) << prog.text << ended(prog);

    chooseRecentProject(d.dpy, manager);
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 30000)) << prog.text << ended(prog);
    Window win = findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    EXPECT_TRUE(waitLock(session, project.dir / "app.mak", true)) << slurp(session.home / "varn.state");

    // Chosen again: no second window, the one there comes to the top.
    chooseRecentProject(d.dpy, manager);
    usleep(800 * 1000);
    EXPECT_TRUE(above(d.dpy, win, manager));
    EXPECT_EQ(prog.text.find("project window: "), prog.text.rfind("project window: ")) << prog.text;
    readUntil(prog, "end of tree\n", 300);
    EXPECT_EQ(prog.text.find("end of tree"), prog.text.rfind("end of tree")) << "opened twice:\n" << prog.text;
    stop(prog);
}

// The labels of the buttons and toggles on the screen in the window WIN of
// the program whose test control line is in DIR ("xjtToolBarButton" for
// each button of the tool bar and the status area's open-mode selector,
// "prjLabelTrash" and the like for the drop-site bar).
std::multiset<std::string> shownButtons(const fs::path &dir, Window win)
{
    std::multiset<std::string> labels;
    fs::path base;
    for (int waited = 0; base.empty() && waited < 10000; waited += 100) {
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().extension() == ".ctl")
                base = e.path().parent_path() / e.path().stem();
        if (base.empty())
            usleep(100 * 1000);
    }
    std::ofstream(base.string() + ".ctl") << "shown " << win << "\n";
    // The answer ends with a line "end".
    std::string got;
    for (int waited = 0; waited < 30000; waited += 50) {
        got = slurp(base.string() + ".out");
        if (got.size() >= 4 && got.compare(got.size() - 4, 4, "end\n") == 0)
            break;
        usleep(50 * 1000);
    }
    std::istringstream in(got);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string item, n, kind, sensitive, label;
        words >> item >> n >> kind >> sensitive;
        std::getline(words >> std::ws, label);
        if (item == "item" && kind != "menu" && kind != "text")
            labels.insert(label.substr(0, label.find(" #")));
    }
    return labels;
}

// A project window has its tool bar, status area and drop-site bar however
// it was opened: named on the command line, or chosen from the projects
// manager's recent projects; a project without options of its own shows
// all three.
TEST(ProjectOpenProgram, ProjectWindowShowsItsBarsHoweverItOpens)
{
    std::map<std::string, std::multiset<std::string>> shown;
    for (std::string way : {"command line", "recent projects"}) {
        SCOPED_TRACE(way);
        Scratch project(cprojDir);
        Display1 d;
        ASSERT_NE(d.dpy, nullptr);
        Session session("-\t" + (project.dir / "app.mak").string() + "\n");
        listAsRecent(session, project.dir / "app.mak");
        fs::path control = session.home / "control";
        fs::create_directories(control);
        std::vector<std::string> env{"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_PROJECTS=1",
                                     "TARVEL_TEST_CONTROL=" + control.string()};
        Program prog;
        if (way == "command line") {
            prog = session.start({(project.dir / "app.mak").string()}, env);
        } else {
            prog = session.start({}, env);
            Window manager = managerShown(d.dpy, prog);
            ASSERT_NE(manager, None) << prog.text << ended(prog);
            chooseRecentProject(d.dpy, manager);
        }
        ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 40000)) << prog.text << ended(prog);
        Window win = findWindow(d.dpy, "Tarvel [app]", 15000);
        ASSERT_NE(win, None);
        XRaiseWindow(d.dpy, win);
        XSync(d.dpy, False);
        usleep(500 * 1000);
        TvtScreenshot(d.dpy, win, way == "command line" ? "program_bars_command_line" : "program_bars_recent");
        shown[way] = shownButtons(control, win);
        EXPECT_GE(shown[way].count("xjtToolBarButton"), 13u) << "tool bar and open-mode selector";
        for (const char *drop : {"prjLabelTrash", "prjLabelTouch", "prjLabelEdit", "prjLabelCompile", "prjLabelInfo"})
            EXPECT_EQ(shown[way].count(drop), 1u) << drop;
        stopAnswering(d.dpy, prog);
    }
    EXPECT_EQ(shown["command line"], shown["recent projects"]);
}

// Esc while a big project loads: the question, then nothing of the project
// stays (no window, no lock), and the program goes on.
TEST(ProjectOpenProgram, EscDuringALongOpenLeavesNothing)
{
    Scratch project;
    fs::path big = project.dir / "big.mak";
    {
        std::ofstream out(big);
        out << "all:";
        for (int i = 0; i < 8000; i++)
            out << " t" << i << ".o";
        out << "\n\n";
        for (int i = 0; i < 8000; i++)
            out << "t" << i << ".o: t" << i << ".c t" << (i % 50) << ".h\n\tcc -c t" << i << ".c\n\n";
    }
    fs::copy(big, big.string() + ".orig"); // no notice about the rewrite
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session session;
    Program prog = session.start({big.string()}, {"TARVEL_PRINT_TREE=1"});
    Window manager = findWindow(d.dpy, "Tarvel Projects Manager", 30000);
    ASSERT_NE(manager, None);
    Window question = None;
    for (int tries = 0; tries < 300 && question == None; tries++) {
        TvtMotion(d.dpy, manager, 100, 120);
        TvtKey(d.dpy, "Escape");
        question = findWindow(d.dpy, "Interrupt", 50);
    }
    ASSERT_NE(question, None) << "no interrupt question\n" << prog.text << ended(prog);
    TvtScreenshot(d.dpy, question, "program_interrupt_question");
    TvtMotion(d.dpy, question, 20, 20);
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(readUntil(prog, "project not opened: ", 30000)) << prog.text << ended(prog);
    EXPECT_EQ(prog.text.find("end of tree"), std::string::npos);
    EXPECT_EQ(findWindow(d.dpy, "Tarvel [big]", 500), None);
    EXPECT_TRUE(waitLock(session, big, false)) << slurp(session.home / "varn.state");
    EXPECT_EQ(waitEnd(prog, 300), -1) << "the program ended";
    stop(prog);
}
