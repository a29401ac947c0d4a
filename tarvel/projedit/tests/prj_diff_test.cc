// The difference tool of a node: conflict files split into their two
// versions, and the command line the tool gets in each case, read back
// word by word as the process runner splits it.
#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/paths.h"
#include "base/strpkg.h"
#include "prjdiff.h"
#include "prjnodes.h"
#include "toolkit/process.h"
#include "xtest_support.h"
#include "prj_window_fixture.h"
#include "prj_cproject.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string baseOf(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// The per-user temporary directory the split files go to, in the test's
// own home folder.
struct Home {
    std::string dir;
    Home()
    {
        const char *home = xjtHOME ? xjtHOME : getenv("HOME");
        dir = std::string(home ? home : "") + "/.tarvel/tmp";
    }
};

struct SplitCase {
    const char *what;
    std::string text;
    const char *label;
    bool split;
    std::string leftName, rightName; // as returned, after base "f.c"
    std::string left, right;
};

TEST(SplitConflicts, SplitsAtLineStartsAndNamesTheSides)
{
    Home home;
    const std::string conflict = "a\n<<<<<<< f.c\nmine\n=======\ntheirs\n>>>>>>> 1.7\nz\n";
    const SplitCase cases[] = {
        {"right label equal to the working revision: the sides swap", conflict, "1.7", true, "f.c[1.7]", "f.c",
         "a\ntheirs\nz\n", "a\nmine\nz\n"},
        {"another revision names the right side", conflict, "1.6", true, "f.c[1.6]", "f.c[1.7]", "a\nmine\nz\n",
         "a\ntheirs\nz\n"},
        {"no working revision", conflict, "", true, "f.c", "f.c[1.7]", "a\nmine\nz\n", "a\ntheirs\nz\n"},
        {"a branch name keeps the plain names", "<<<<<<< f.c\nx\n=======\ny\n>>>>>>> feature\n", "1.7", true,
         "f.c[1.7]", "f.c[right]", "x\n", "y\n"},
        {"markers inside lines are no conflict", "a = b; // =======\nc <<<<<<< d\n", "1.7", false, "", "", "", ""},
        {"a marker cut short at the end", "a\n<<<<", "1.7", false, "", "", "", ""},
        {"no newline after the last line", "<<<<<<< x\nl\n=======\nr\n>>>>>>> 2.1\nend", "", true, "f.c",
         "f.c[2.1]", "l\nend", "r\nend"},
    };
    char t[] = "/tmp/prjdiffXXXXXX";
    std::string dir = mkdtemp(t);
    for (const SplitCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("rm -rf '" + home.dir + "'/*").c_str());
        std::string path = dir + "/f.c";
        std::ofstream(path, std::ios::binary) << c.text;
        char *left = nullptr, *right = nullptr;
        ASSERT_EQ(PrjSplitConflicts(path.c_str(), &left, &right, c.label), c.split ? 1 : 0);
        if (!c.split) {
            EXPECT_FALSE(left || right);
            EXPECT_EQ(std::system(("test -z \"$(ls -A '" + home.dir + "')\"").c_str()), 0)
                << "files left behind";
            continue;
        }
        EXPECT_EQ(baseOf(left), c.leftName);
        EXPECT_EQ(baseOf(right), c.rightName);
        EXPECT_EQ(std::string(left).substr(0, home.dir.size()), home.dir);
        EXPECT_EQ(readAll(left), c.left);
        EXPECT_EQ(readAll(right), c.right);
        XtFree(left);
        XtFree(right);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

std::vector<std::string> started;
pid_t stand_in = -1; // a child of ours standing for the tool

int captureStart(Widget, const char *line)
{
    started.clear();
    char **args = XjtCreateArgList(line);
    for (char **a = args; a && *a; ++a)
        started.push_back(*a);
    XjtDestroyArgList(args);
    return stand_in;
}

struct DiffProject : ConfiguredProject {
    Home home;
    DiffProject()
    {
        xjtRunProgramProc = captureStart;
        started.clear();
        stand_in = fork();
        if (stand_in == 0) {
            execlp("sleep", "sleep", "60", static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~DiffProject()
    {
        xjtRunProgramProc = nullptr;
        XtDestroyWidget(window->w.shell);
        window = nullptr;
        TvtPump(tvtApp(), 50);
        // Closing the project ended the tool.
        int status = 0;
        EXPECT_EQ(waitpid(stand_in, &status, 0), stand_in);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    }
};

std::string tool() { return std::string(TARVEL_TEST_ROOT) + "/tarvel_diff"; }

// The command lines of the three cases and of a window without a node.
TEST(DiffTool, CommandLinesKeepEveryPathOneWord)
{
    DiffProject project;
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    ASSERT_TRUE(main);
    std::string path = project.dir + "/src/main.c";

    // Working and stable copy are one file without revision control.
    ASSERT_EQ(PrjDiffTool(project.window->w.shell, main), 0);
    EXPECT_EQ(started, (std::vector<std::string>{tool(), path, path, "-module", "C"}));

    // Conflict markers: merge mode over the split versions.
    std::string text = readAll(path);
    std::ofstream(path, std::ios::binary) << "<<<<<<< main.c\nint a;\n=======\nint b;\n>>>>>>> 1.3\n" << text;
    ASSERT_EQ(PrjDiffTool(project.window->w.shell, main), 0);
    std::string tmp = project.home.dir;
    EXPECT_EQ(started, (std::vector<std::string>{tool(), "-merge", path, "-l", tmp + "/main.c", "-l_label", "main.c",
                                                 "-r", tmp + "/main.c[1.3]", "-r_label", "main.c[1.3]", "-module",
                                                 "C"}));
    EXPECT_EQ(readAll(tmp + "/main.c[1.3]"), "int b;\n" + text);

    // No node: both sides missing, the module an empty word.
    ASSERT_EQ(PrjDiffTool(project.window->w.shell, nullptr), 0);
    EXPECT_EQ(started, (std::vector<std::string>{tool(), "-", "-", "-module", ""}));
}

} // namespace
