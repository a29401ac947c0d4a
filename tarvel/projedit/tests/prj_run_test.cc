// Running and debugging nodes from a project window: run actions in the
// three run modes (without a shell, xterm with our terminal runner, the
// log window), a file named as shell code run as itself, make before the
// run, gdb started on the target, and children ended with the window.
#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <csignal>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "prj_window_fixture.h"
#include "prjactions.h"
#include "prjcreate.h"
#include "prjhooks.h"
#include "prjnodes.h"
#include "prjrun.h"
#include "projectdb/pdb_workcopy.h"
#include "toolcnf.h"
#include "toolcnf_internal.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::vector<std::string> shown; // "TITLE: TEXT" of every dialog
int answer = 2;                  // 1 Yes, 2 No
int recordDialog(Widget, const char *title, int, const char *text)
{
    shown.push_back(std::string(title) + ": " + text);
    return answer;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool waitFor(const std::function<bool()> &cond, int ms)
{
    for (int waited = 0; waited < ms && !cond(); waited += 20)
        TvtPump(tvtApp(), 20);
    return cond();
}

const char *extDebug = "";
const char *debugOption(const char *name) { return !strcmp(name, "-ext_debug") ? extDebug : ""; }

// The project "builderr" with its compile errors fixed, in a directory
// whose name holds a blank and a semicolon.
struct RunProject : ::testing::Test {
    prjtest::OpenedProject project{"builderr", "/tmp/prj run;x.XXXXXX"};
    ProjectWindow *window = nullptr;
    PrjOptionTextProc savedOption = prjOptionTextProc;

    void SetUp() override
    {
        static bool configured = false;
        if (!configured) {
            configured = true;
            ASSERT_EQ(AppReadToolConfig(TARVEL_TEST_ROOT "/tarvel.cnf"), 0);
            ASSERT_EQ(AppSetupFileTypes(xjtTopLevel, TARVEL_TEST_ROOT), 0);
        }
        std::string source = readFile(project.dir + "/main.c");
        source.replace(source.find("missing_arg"), 11, "");
        source.replace(source.find("exit_code"), 9, "0");
        std::ofstream(project.dir + "/main.c") << source;
        PrjInstallModelHooks();
        project.open("app.mak");
        window = project.window;
        prjConditProc = recordDialog;
        shown.clear();
        answer = 2;
        prjOptionTextProc = debugOption;
    }
    void TearDown() override { prjOptionTextProc = savedOption; }

    void setMode(int mode)
    {
        const char *keys[] = {"-rt0", "-rt1", "-rt2"};
        for (int i = 0; i < 3; i++) {
            unsigned char on = i == mode;
            IDECfgSetValue(window->options, keys[i], &on);
        }
    }
    // An action whose command lines are LINES.
    AppFileTypeAction *action(const std::vector<std::string> &lines)
    {
        auto *a = reinterpret_cast<AppFileTypeAction *>(XtCalloc(1, sizeof(AppFileTypeAction)));
        a->commandCount = int(lines.size());
        a->commands = reinterpret_cast<BuiltinCommand *>(XtCalloc(lines.size(), sizeof(BuiltinCommand)));
        for (size_t i = 0; i < lines.size(); i++)
            a->commands[i].text = XtNewString(lines[i].c_str());
        EXPECT_EQ(BuiltinParseList(window->w.shell, a->commands, a->commandCount), 0);
        return a;
    }
    // A source NAME of the target app; its path holds a quote, blanks and a
    // semicolon (the directory's).
    NodeItem *addFile(const std::string &name)
    {
        std::ofstream(project.dir + "/" + name) << "int odd(void) { return 1; }\n";
        PdbTarget *app = PdbFindRuleTarget(window->model, "app");
        int id = app ? PdbAddFileToParent(window->model, app->id, (project.dir + "/" + name).c_str(), nullptr, 0, 1,
                                          "C")
                     : -1;
        EXPECT_GE(id, 0);
        NodeItem *target = project.find("app");
        return id >= 0 && target ? PrjInsertFileNode(window->w.tree, target, id, name.c_str(),
                                                     (project.dir + "/" + name).c_str(), "C")
                                 : nullptr;
    }
    bool exists(const std::string &name)
    {
        struct stat st;
        return stat((project.dir + "/" + name).c_str(), &st) == 0;
    }
};

} // namespace

// Each command line of the action is one child started in the file's
// directory; the file's path, full of shell syntax, reaches each of them as
// one word in every mode; a line with an odd double quote is closed.
TEST_F(RunProject, EveryLineRunsInTheFilesDirectoryWithTheFileAsOneWord)
{
    NodeItem *node = addFile("it's a.c");
    ASSERT_TRUE(node);
    AppFileTypeAction *copy = action({"cp %f one", "cp %f \"two", "cp %f three"});
    // xterm runs our runner, which waits for Return before it closes.
    const char *modes[] = {"without a shell", "terminal", "log window"};
    for (int mode = 0; mode < 3; mode++) {
        SCOPED_TRACE(modes[mode]);
        setMode(mode);
        for (const char *f : {"one", "two", "three"})
            unlink((project.dir + "/" + f).c_str());
        ASSERT_EQ(chdir("/"), 0);
        EXPECT_EQ(PrjRunTargetAction(window->w.shell, copy, node), 0);
        char cwd[4096];
        EXPECT_STREQ(getcwd(cwd, sizeof cwd), "/"); // given back
        // A copy is there as soon as cp opens it; wait until each is whole.
        const std::string text = "int odd(void) { return 1; }\n";
        EXPECT_TRUE(waitFor([&] {
            for (const char *f : {"one", "two", "three"})
                if (readFile(project.dir + "/" + f) != text)
                    return false;
            return true;
        }, 20000)) << readFile(project.dir + "/one");
        for (const char *f : {"one", "two", "three"})
            EXPECT_EQ(readFile(project.dir + "/" + f), text) << f;
        if (mode == 1)
            TvtScreenshot(XtDisplay(window->w.shell), DefaultRootWindow(XtDisplay(window->w.shell)), "prj_run_xterm");
    }
    // With none of the modes on nothing runs.
    setMode(-1);
    unlink((project.dir + "/one").c_str());
    PrjRunTargetAction(window->w.shell, copy, node);
    TvtPump(tvtApp(), 300);
    EXPECT_FALSE(exists("one"));
    AppFreeAction(copy);
    EXPECT_TRUE(shown.empty()) << shown.front();
}

// A missing target is built after asking, and the make's end runs it; an
// outdated one asks again, and No runs the old file; a declined build
// runs nothing.
TEST_F(RunProject, MissingOrOutdatedTargetsAreBuiltFirstWhenTheUserSaysSo)
{
    NodeItem *app = project.find("app");
    ASSERT_TRUE(app);
    setMode(0);
    AppFileTypeAction *copy = action({"cp %f copied"});
    EXPECT_EQ(PrjRunTargetAction(window->w.shell, copy, app), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Target\n^b`" + project.dir + "/app'^b\nisn't built or\npermission denied.\n\nDo you want to build it?"),
              std::string::npos)
        << shown[0];
    TvtPump(tvtApp(), 300);
    EXPECT_FALSE(exists("app") || exists("copied"));

    answer = 1;
    shown.clear();
    PrjNodeSetDefaultAction(app, copy);
    EXPECT_EQ(PrjRunTargetAction(window->w.shell, copy, app), 0);
    // The copy is whole once it has the program's bytes.
    EXPECT_TRUE(waitFor([&] {
        std::string copied = readFile(project.dir + "/copied");
        return !copied.empty() && copied == readFile(project.dir + "/app");
    }, 60000)) << (shown.empty() ? "" : shown.back());

    // A prerequisite changed: No runs the old file.
    unlink((project.dir + "/copied").c_str());
    ASSERT_EQ(system(("touch -d '+1 hour' '" + project.dir + "/main.o'").c_str()), 0);
    answer = 2;
    shown.clear();
    EXPECT_EQ(PrjRunTargetAction(window->w.shell, copy, app), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Question: Dependencies changed - rebuild?");
    EXPECT_TRUE(waitFor([&] { return exists("copied"); }, 10000));
    // Still outdated right after a make for the run: only the bell.
    window->builtForRun = True;
    shown.clear();
    EXPECT_EQ(PrjRunTargetAction(window->w.shell, copy, app), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(window->builtForRun);
    PrjNodeSetDefaultAction(app, nullptr);
    AppFreeAction(copy);
}

// Debug with the global debugger: none configured says so without any
// question; a missing target is built first, then gdb stops at main.
TEST_F(RunProject, DebugBuildsThenStartsTheGlobalDebuggerOnTheTarget)
{
    NodeItem *app = project.find("app");
    ASSERT_TRUE(app);
    AppFileType *type = PrjNodeFileType(app);
    ASSERT_TRUE(type);
    AppFileTypeAction *typeDebugger = type->debugger;
    type->debugger = nullptr;

    extDebug = "";
    EXPECT_EQ(PrjDebugNode(window->w.shell, app), 1);
    EXPECT_EQ(shown, std::vector<std::string>{"Warning: Debugger not specified."});

    extDebug = "gdb -nx -batch -ex 'break main' -ex run -ex bt %f > gdb.out 2>&1";
    shown.clear();
    answer = 1;
    EXPECT_EQ(PrjDebugNode(window->w.shell, app), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("isn't built"), std::string::npos);
    EXPECT_TRUE(waitFor([&] { return readFile(project.dir + "/gdb.out").find("Breakpoint 1, ") != std::string::npos &&
                                     readFile(project.dir + "/gdb.out").find("main") != std::string::npos; },
                        60000))
        << readFile(project.dir + "/gdb.out");
    type->debugger = typeDebugger;
}

// Closing the window ends what it started.
TEST_F(RunProject, ChildrenEndWithTheWindow)
{
    NodeItem *main = addFile("it's a.c");
    ASSERT_TRUE(main);
    setMode(0);
    AppFileTypeAction *wait = action({"sh -c 'echo $$ > pid; exec sleep 60'"});
    EXPECT_EQ(PrjRunTargetAction(window->w.shell, wait, main), 0);
    ASSERT_TRUE(waitFor([&] { return !readFile(project.dir + "/pid").empty(); }, 10000));
    pid_t pid = atoi(readFile(project.dir + "/pid").c_str());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), 0);
    AppFreeAction(wait);
    XtDestroyWidget(window->w.shell);
    project.window = nullptr;
    auto ended = [&] {
        std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        size_t close = stat.rfind(')');
        return stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z");
    };
    EXPECT_TRUE(waitFor(ended, 5000)) << readFile("/proc/" + std::to_string(pid) + "/stat");
}
