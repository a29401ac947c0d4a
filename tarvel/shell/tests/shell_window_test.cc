// The tarvel program on the test display: its window, the project window
// of the sample project with its tree, File > Quit, and projects that
// cannot be opened.
#include <gtest/gtest.h>

#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "tarvel_program.h"
#include "xtest_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using namespace tvprog;

namespace {

const fs::path sampleDir = fs::path(TARVEL_TEST_SOURCE_DIR) / "../../samples/hello";

// Name and contents of every file in dir.
std::map<std::string, std::string> snapshot(const fs::path &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        files[entry.path().filename().string()] = s.str();
    }
    return files;
}

struct ScratchProject {
    fs::path dir;
    ScratchProject()
    {
        char tmpl[] = "/tmp/tarvel-shell-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::copy(sampleDir, dir, fs::copy_options::recursive);
    }
    ~ScratchProject() { fs::remove_all(dir); }
};

} // namespace

TEST(ShellWindow, OpensTheSampleProjectInAProjectWindowAndQuits)
{
    ScratchProject scratch;
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session session;
    Program prog = session.start({(scratch.dir / "hello.mak").string()}, {"TARVEL_PRINT_TREE=1"});
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 30000)) << prog.text << ended(prog);
    // Every rule target of the makefile, its prerequisites below it, under
    // the project's root folder.
    const char *expected = "Root of 'hello'\n"
                           "  all\n"
                           "    hello\n"
                           "  hello\n"
                           "    hello.o\n"
                           "  hello.o\n"
                           "    hello.c\n";
    size_t tree = prog.text.find("Root of");
    ASSERT_NE(tree, std::string::npos) << prog.text;
    EXPECT_EQ(prog.text.compare(tree, strlen(expected), expected), 0) << prog.text;

    Window win = findWindow(d.dpy, "Tarvel [hello]", 15000);
    ASSERT_NE(win, None);
    usleep(300 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, win, "shell_sample_project"), "");

    // File > Quit of the projects manager: open the File menu at its title,
    // choose Quit by mnemonic.
    Window manager = findWindow(d.dpy, "Tarvel Projects Manager", 15000);
    ASSERT_NE(manager, None);
    tvprog::pickFromMenu(d.dpy, manager, 18, 14, {"q"});
    // The open gave the project its tools' macros: closing it asks to save
    // them; Return answers Yes.
    Window question = findWindow(d.dpy, "Close", 10000);
    ASSERT_NE(question, None) << prog.text << ended(prog);
    EXPECT_NE(TvtScreenshot(d.dpy, question, "shell_close_question"), "");
    TvtMotion(d.dpy, question, 20, 20);
    TvtKey(d.dpy, "Return");
    // Saving rewrites the plain makefile: the notice says where its
    // original is kept.
    int status = waitEndAnswering(d.dpy, prog, 15000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    stop(prog);
    // The sources stay as they were; the project keeps its state file.
    auto after = snapshot(scratch.dir);
    for (const auto &[name, text] : snapshot(sampleDir)) {
        if (name != "hello.mak") {
            EXPECT_EQ(after[name], text) << name;
        }
    }
    EXPECT_TRUE(after.count(".hello.tv_prj")) << "no state file";
    EXPECT_NE(after["hello.mak"].find("IDE_PROJECT_TOOLS"), std::string::npos) << "not saved";
}

// The database's own filling for editing, recorded as the program prints
// its tree: one line a node, indented two blanks a level.
std::string populatedTree(const fs::path &makefile)
{
    static std::string lines;
    static PdbProject *project;
    lines.clear();
    // The database works in the project's folder; the test's stays.
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd))
        return "no working directory";
    project = PdbOpenProject(makefile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (!project)
        return chdir(cwd) == 0 ? "cannot open" : "cannot open, nor go back";
    PdbPopulate(project, [](ProjectWindow *, int id, int *path) {
        if (!path)
            return;
        char *name = PdbGetObjectName(project, id);
        lines += std::string(2 * path[0], ' ') + (name ? name : "?") + "\n";
        free(name);
    }, nullptr);
    PdbFreeProject(project);
    if (chdir(cwd) != 0)
        return "cannot go back to " + std::string(cwd);
    return lines;
}

// The project window shows what the database hands out when it fills it.
TEST(ShellWindow, TreeHoldsWhatTheDatabaseHandsToItsNodeProcedure)
{
    const char *rich = "CC = gcc\nSRCS = main.c util.c\nOBJS = $(SRCS:.c=.o)\nHDRS = util.h\n\n"
                       "all: prog lib.a\n\nprog: $(OBJS)\n\t$(CC) -o $@ $(OBJS)\n\n"
                       "lib.a:: util.o\n\tar rc $@ util.o\n\nmain.o: main.c $(HDRS)\n"
                       "util.o: util.c util.h\n\n.PHONY: all\n";
    struct Case {
        const char *makefile, *shows;
    } cases[] = {{nullptr, "    hello.c\n"}, {rich, "  OBJS\n    main.o\n"}};
    for (const Case &c : cases) {
        const char *text = c.makefile;
        ScratchProject shown, filled;
        for (ScratchProject *s : {&shown, &filled}) {
            std::ofstream(s->dir / "util.c") << "";
            if (text)
                std::ofstream(s->dir / "hello.mak") << text;
        }
        std::string expected = populatedTree(filled.dir / "hello.mak");
        Session session;
        Program prog = session.start({(shown.dir / "hello.mak").string()}, {"TARVEL_PRINT_TREE=1"});
        Display1 d;
        ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 30000)) << prog.text << ended(prog);
        stop(prog);
        size_t from = prog.text.find('\n', prog.text.find("project window: ")) + 1;
        EXPECT_EQ(prog.text.substr(from, prog.text.size() - from - strlen("end of tree\n")), expected);
        EXPECT_NE(expected.find(c.shows), std::string::npos) << expected;
    }
}

// A project named without its ".mak" (and relative to the working
// directory) is the project file with it.
TEST(ShellWindow, ProjectNamedWithoutItsSuffix)
{
    ScratchProject scratch;
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session session;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(scratch.dir.c_str()), 0);
    Program prog = session.start({"hello"}, {"TARVEL_PRINT_TREE=1"});
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 30000)) << prog.text << ended(prog);
    EXPECT_NE(prog.text.find("Root of"), std::string::npos) << prog.text;
    EXPECT_NE(findWindow(d.dpy, "Tarvel [hello]", 15000), None);
    stop(prog);
}

TEST(ShellWindow, ProjectsThatCannotBeOpenedShowTheErrorAndKeepRunning)
{
    ScratchProject scratch;
    {
        std::ofstream loop(scratch.dir / "loop.mak");
        loop << "A = $(B)\nB = $(A)\nall: $(A)\n";
    }
    // A missing project file, a directory and one the database cannot read
    // are not opened: the error says why.
    struct Case {
        std::string arg, title, shot;
    } cases[] = {
        {"/nonexistent-tarvel-dir/missing.mak", "Error", "shell_missing_project"},
        {scratch.dir.string(), "Error", ""},
        {(scratch.dir / "loop.mak").string(), "Error", "shell_unreadable_project"},
    };
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    auto before = snapshot(scratch.dir);
    for (const Case &c : cases) {
        Session session;
        Program prog = session.start({c.arg}, {"TARVEL_PRINT_TREE=1"});
        Window win = findWindow(d.dpy, c.title, 30000);
        EXPECT_NE(win, None) << c.arg;
        EXPECT_EQ(waitEnd(prog, 500), -1) << c.arg << ": the program ended";
        if (win != None && !c.shot.empty()) {
            EXPECT_NE(TvtScreenshot(d.dpy, win, c.shot.c_str()), "");
        }
        EXPECT_EQ(prog.text.find("end of tree"), std::string::npos) << c.arg;
        stop(prog);
    }
    EXPECT_EQ(snapshot(scratch.dir), before);
}

TEST(ShellWindow, HelpAndVersionNeedNoDisplay)
{
    for (const char *arg : {"-help", "-version"}) {
        std::string cmd = std::string("env -u DISPLAY '") + TARVEL_TEST_ROOT + "/tarvel' " + arg + " >/dev/null 2>&1";
        EXPECT_EQ(system(cmd.c_str()), 0) << arg;
    }
}

// Options > Tools Binding... opens the window for the open project, from
// the project window (Ctrl+B) and from the main window's Options menu.
TEST(ShellWindow, ToolsBindingOpensFromBothOptionsMenus)
{
    ScratchProject scratch;
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session session;
    Program prog = session.start({(scratch.dir / "hello.mak").string()}, {"TARVEL_PRINT_TREE=1"});
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 30000)) << prog.text << ended(prog);
    Window win = findWindow(d.dpy, "Tarvel [hello]", 15000);
    ASSERT_NE(win, None);
    usleep(300 * 1000);
    TvtMotion(d.dpy, win, 100, 100);
    TvtKey(d.dpy, "b", "Control_L");
    Window binding = findWindow(d.dpy, "Tools Binding", 10000);
    ASSERT_NE(binding, None) << prog.text;
    usleep(300 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, binding, "shell_tools_binding"), "");
    TvtMotion(d.dpy, binding, 20, 20);
    TvtKey(d.dpy, "Escape");
    EXPECT_TRUE(readUntil(prog, "tools binding: unchanged", 10000)) << prog.text;

    // The main window: Options is the fourth pulldown, Tools Binding its
    // item with mnemonic B.
    Window manager = findWindow(d.dpy, "Tarvel Projects Manager", 15000);
    ASSERT_NE(manager, None);
    usleep(500 * 1000);
    size_t seen = prog.text.size();
    for (int attempt = 0; attempt < 3 && prog.text.find("tools binding:", seen) == std::string::npos; attempt++) {
        XRaiseWindow(d.dpy, manager);
        XSync(d.dpy, False);
        usleep(300 * 1000);
        TvtClick(d.dpy, manager, 18, 14);
        usleep(300 * 1000);
        for (int i = 0; i < 3; i++) {
            TvtKey(d.dpy, "Right");
            usleep(100 * 1000);
        }
        TvtKey(d.dpy, "b");
        Window again = findWindow(d.dpy, "Tools Binding", 5000);
        if (again == None)
            continue;
        usleep(300 * 1000);
        TvtMotion(d.dpy, again, 20, 20);
        TvtKey(d.dpy, "Escape");
        readAfter(prog, seen, "tools binding:", 5000);
    }
    EXPECT_NE(prog.text.find("tools binding: unchanged", seen), std::string::npos) << prog.text;
    kill(prog.pid, SIGTERM);
    waitEnd(prog, 15000);
    stop(prog);
}
