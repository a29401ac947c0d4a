// The exported makefile: File > Export into a new makefile and into one
// that is a node, re-export only after a change, the watch (a change of
// size or contents asks, a touch does not), the three-way merge with diff3
// of outside changes checked in with RCS, conflicts resolved in the merge
// tool over the socket pair, the tool's exit messages, and the failures
// that merge and export nothing.
#include "prj_window_fixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <deque>
#include <filesystem>

#include "prjcreate.h"
#include "toolkit/process.h"
#include "prjdlgutil.h"
#include "prjexport.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjtools.h"
#include "projectdb/pdb.h"

using namespace prjtest;

namespace {

// The questions and messages the project window showed ("title|text"),
// answered from REPLIES (1 when none is left).
std::vector<std::string> shown;
std::deque<int> replies;
int answer(Widget, const char *title, int, const char *text)
{
    shown.push_back(std::string(title) + "|" + text);
    if (replies.empty())
        return 1;
    int reply = replies.front();
    replies.pop_front();
    return reply;
}

bool wasShown(const std::string &text)
{
    for (const std::string &s : shown)
        if (s.find(text) != std::string::npos)
            return true;
    return false;
}

std::string exportChoice;
int chooseExportFile(Widget, const char *, int, const char *, char *, char *, char *result)
{
    snprintf(result, 4096, "%s", exportChoice.c_str());
    return 1;
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int sh(const std::string &command) { return system(command.c_str()); }

// Revision control of the exported makefile with the real RCS tools.
std::string stable(NodeItem *node)
{
    char buffer[PRJ_PATH_MAX];
    return PrjNodeStablePath(buffer, node);
}
std::string dirOf(const std::string &path) { return path.substr(0, path.rfind('/')); }
std::string rcs(NodeItem *node, const std::string &command)
{
    return "cd '" + dirOf(stable(node)) + "' && " + command + " '" + stable(node) + "'";
}
void installRcs()
{
    prjRcProcs.refreshStatus = [](NodeItem *) {};
    prjRcProcs.retrieveDefault = [](NodeItem *node, const char *target) {
        return sh(rcs(node, "co -q -p") + " > '" + target + "'") == 0 ? 0 : 1;
    };
    prjRcProcs.checkOut = [](ProjectWindow *, NodeItem **nodes, int) { return sh(rcs(nodes[0], "co -q -l")); };
    prjRcProcs.checkIn = [](ProjectWindow *, NodeItem **nodes, int) {
        return sh(rcs(nodes[0], "ci -q -u -mexport"));
    };
    prjRcProcs.undoCheckOut = [](ProjectWindow *, NodeItem **nodes, int) {
        return sh(rcs(nodes[0], "co -q -f -u"));
    };
}

// The prog project opened in a window, its makefile exported into
// Makefile (a new node) and, with UNDERRCS, checked in with RCS.
struct Exported : OpenedProject {
    std::string makefile, base;
    NodeItem *node = nullptr;
    explicit Exported(bool underRcs) : OpenedProject("export", "/tmp/prjexport.XXXXXX")
    {
        prjConditProc = answer;
        shown.clear();
        replies.clear();
        prjExportPollInterval = 100;
        prjFileSelectionProc = chooseExportFile;
        installRcs();
        open("prog.mak");
        makefile = dir + "/Makefile";
        base = dir + "/.Makefile.base";
        exportChoice = makefile;
        EXPECT_EQ(PrjExportMakefile(window), 1) << (shown.empty() ? "" : shown.back());
        node = find("Makefile");
        EXPECT_TRUE(node);
        if (underRcs && node) {
            EXPECT_EQ(sh("cd '" + dir + "' && mkdir RCS && ci -q -i -u -t-Makefile -minit Makefile"), 0);
            PrjNodeSetRcInfo(node, reinterpret_cast<NodeRcInfo *>(XtCalloc(1, sizeof(NodeRcInfo))));
            PrjExportWatchStart(window, makefile.c_str());
        }
    }
    ~Exported() { prjRcProcs = PrjRcProcs{}; }
    // Changes the exported makefile from outside with SED and checks it in.
    void changeOutside(const std::string &sed)
    {
        ASSERT_EQ(sh("cd '" + dir + "' && co -q -l Makefile && sed -i '" + sed + "' Makefile && ci -q -u -moutside Makefile"),
                  0);
    }
    bool asked(const char *text)
    {
        return pumpUntil([&] { return wasShown(text); });
    }
};

struct Timespec {
    long sec, nsec;
    bool operator==(const Timespec &o) const { return sec == o.sec && nsec == o.nsec; }
};
Timespec mtimeOf(const std::string &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// A stand-in merge tool in a private installation root (TARVEL points at
// it while the object lives).
struct FakeTool {
    std::string root, old;
    explicit FakeTool(const std::string &script)
    {
        char tmpl[] = "/tmp/prjtool.XXXXXX";
        root = mkdtemp(tmpl);
        std::ofstream(root + "/tarvel_diff") << "#!/bin/sh\n" << script;
        chmod((root + "/tarvel_diff").c_str(), 0755);
        old = getenv("TARVEL") ? getenv("TARVEL") : "";
        setenv("TARVEL", root.c_str(), 1);
    }
    ~FakeTool()
    {
        setenv("TARVEL", old.c_str(), 1);
        sh("rm -rf '" + root + "'");
    }
};

} // namespace

TEST(PrjExport, NewMakefileBuildsWithMakeAndGivesTheProjectsPlan)
{
    Exported p(false);
    ASSERT_TRUE(p.node);
    EXPECT_EQ(p.window->exportTarget, p.node->modelId);
    EXPECT_STREQ(p.window->exportPath, p.makefile.c_str());
    EXPECT_TRUE(p.window->exportTimer) << "the watch is on";
    EXPECT_EQ(sh("cmp -s '" + p.makefile + "' '" + p.base + "'"), 0) << "the base is the export";
    EXPECT_EQ(commandOutput("cd '" + p.dir + "' && make -n -f Makefile prog"),
              commandOutput("cd '" + p.dir + "' && make -n -f prog.mak prog"));
    EXPECT_EQ(sh("cd '" + p.dir + "' && make -s -f Makefile prog >/dev/null 2>&1 && test -x prog"), 0);
}

TEST(PrjExport, ReexportWritesOnlyAfterAChange)
{
    Exported p(false);
    Timespec first = mtimeOf(p.makefile);
    usleep(20000);
    EXPECT_EQ(PrjExportToPath(p.window, nullptr), 0);
    EXPECT_EQ(PrjExportMakefile(p.window), 0) << "File > Export into the same file";
    EXPECT_EQ(mtimeOf(p.makefile), first);
    ASSERT_GT(PdbSetMacro(p.window->model, "CFLAGS", "-O1"), 0);
    EXPECT_EQ(PrjExportToPath(p.window, nullptr), 1);
    EXPECT_NE(readAll(p.makefile).find("-O1"), std::string::npos);
    EXPECT_EQ(readAll(p.makefile), readAll(p.base));
}

TEST(PrjExport, ExportIntoAFileThatIsANode)
{
    Exported p(false);
    // A second export of another project state into the node's file.
    PrjExportWatchStart(p.window, nullptr);
    XtFree(p.window->exportPath);
    p.window->exportPath = nullptr;
    p.window->exportTarget = 0;
    ASSERT_GT(PdbSetMacro(p.window->model, "CFLAGS", "-O3"), 0);
    EXPECT_EQ(PrjExportMakefile(p.window), 1);
    EXPECT_EQ(p.window->exportTarget, p.node->modelId) << "the node found again, no new one";
    int makefiles = 0;
    for (NodeItem *n : p.all())
        makefiles += n->label && !strcmp(n->label, "Makefile");
    EXPECT_EQ(makefiles, 1);
    EXPECT_NE(readAll(p.makefile).find("-O3"), std::string::npos);
}

TEST(PrjExport, WatchAsksAfterAChangeNotAfterATouch)
{
    Exported p(true);
    // A touch: a new time, the same size and contents.
    struct timeval later[2] = {{time(nullptr) + 20, 0}, {time(nullptr) + 20, 0}};
    ASSERT_EQ(utimes(p.makefile.c_str(), later), 0);
    runWorkProcs();
    TvtPump(tvtApp(), 500);
    EXPECT_TRUE(shown.empty()) << shown.front();
    // Same size, other contents: asked.
    std::string text = readAll(p.makefile);
    size_t at = text.find("-O0");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 3, "-O2");
    replies = {2};
    chmod(p.makefile.c_str(), 0644);
    std::ofstream(p.makefile) << text;
    EXPECT_TRUE(p.asked("Exported Makefile was changed.\nDo you want to merge changes to project?"));
    EXPECT_TRUE(p.window->exportTimer) << "No goes on watching";
}

// The outside adds a target and turns the compiler's optimisation up: the
// tree shows the target, the CC tool's settings follow the merged macro.
TEST(PrjExport, OutsideChangeMergedWithoutConflicts)
{
    readToolConfig();
    Exported p(true);
    PrjAddTool(p.window, IDECfgGetToolByName(appConfig->tools, appConfig->toolCount, "CC"));
    IDECfgTool *cc = IDECfgGetToolByName(p.window->tools, p.window->toolCount, "CC");
    ASSERT_TRUE(cc);
    PrjSyncToolSettings(p.window);
    auto on = [&](const char *key) {
        XtPointer value = nullptr;
        return IDECfgGetValue(cc, key, &value) && value;
    };
    ASSERT_TRUE(on("-O0"));
    ASSERT_FALSE(on("-O2"));
    p.changeOutside("s/^CFLAGS = -O0/CFLAGS = -O2/; /^CFLAGS = /a\\\nextra: prog\\\n\techo extra");
    ASSERT_TRUE(p.asked("Exported Makefile was changed."));
    ASSERT_TRUE(pumpUntil([&] { return p.find("extra") != nullptr; }))
        << "the tree shows the new target";
    EXPECT_TRUE(on("-O2"));
    EXPECT_FALSE(on("-O0"));
    EXPECT_TRUE(p.window->state & PRJ_CHANGED);
    EXPECT_NE(readAll(p.base).find("\nextra"), std::string::npos) << "the base is the merged project";
    EXPECT_TRUE(p.window->exportTimer);
    TvtScreenshot(XtDisplay(p.window->w.shell), XtWindow(p.window->w.shell), "prj_export_merged");
}

TEST(PrjExport, ConflictsResolvedInTheMergeTool)
{
    // The tool takes the right side (the repository's), answers "merged"
    // and waits to be ended.
    FakeTool tool("cp \"$8\" \"$2\"\necho merged\nexec sleep 30\n");
    Exported p(true);
    ASSERT_GT(PdbSetMacro(p.window->model, "CFLAGS", "-O1"), 0);
    p.changeOutside("s/-O0/-O2/");
    ASSERT_TRUE(p.asked("Exported Makefile was changed."));
    ASSERT_TRUE(p.asked("Merge conflicts occurred.\nDo you want to resolve them?"));
    ASSERT_TRUE(p.asked("Do you want to merge resolved conflics to project?"));
    ASSERT_TRUE(pumpUntil([&] {
        char *value = PdbGetMacroValue(p.window->model, "CFLAGS", 0);
        bool merged = value && std::string(value).find("-O2") != std::string::npos;
        free(value);
        return merged && p.window->exportTimer;
    }));
    TvtPump(tvtApp(), 300);
    EXPECT_FALSE(wasShown("Error|")) << "the tool ended by us shows nothing";
}

TEST(PrjExport, MergeFailuresMergeAndExportNothing)
{
    Exported p(true);
    std::string before = readAll(p.base);
    ASSERT_GT(PdbSetMacro(p.window->model, "CFLAGS", "-O1"), 0);
    p.changeOutside("/^CFLAGS = /a\\\nextra: prog");
    std::string theirs = readAll(p.makefile);
    replies = {2};
    ASSERT_TRUE(p.asked("Exported Makefile was changed."));

    // No diff3 on the path. (The lookup tries the directory of the last
    // program it found first: that is made one without diff3.)
    std::string elsewhere = "PATH=" + p.dir;
    std::ofstream(p.dir + "/found") << "";
    chmod((p.dir + "/found").c_str(), 0755);
    char *lookup[] = {elsewhere.data(), nullptr};
    free(XjtFindExecPath("found", lookup));
    char *path[] = {const_cast<char *>("PATH=/nonexistent"), nullptr};
    char **saved = p.window->mergedEnvironment;
    p.window->mergedEnvironment = path;
    EXPECT_EQ(PrjMergeExportedMakefile(p.window), 0);
    p.window->mergedEnvironment = saved;
    EXPECT_TRUE(wasShown("Warning|Can't find diff/merge tool."));
    EXPECT_EQ(p.find("extra"), nullptr);
    EXPECT_EQ(readAll(p.base), before);
    EXPECT_EQ(readAll(p.makefile), theirs);

    // diff3 fails (no base): status 2.
    unlink(p.base.c_str());
    shown.clear();
    EXPECT_EQ(PrjMergeExportedMakefile(p.window), 0);
    EXPECT_TRUE(wasShown("Error|Can't merge changes:\n"));
    EXPECT_EQ(p.find("extra"), nullptr);
    EXPECT_EQ(readAll(p.makefile), theirs);
}

TEST(PrjExport, StateFilePathWatchedOnlyWhenItIsTheNodesFile)
{
    Exported p(false);
    PrjExportWatchStart(p.window, nullptr);
    p.window->exportPath = XtNewString((p.dir + "/prog.mak").c_str());
    PrjExportWatchAtOpen(p.window);
    EXPECT_EQ(p.window->exportPath, nullptr);
    EXPECT_FALSE(p.window->exportTimer);
    // The export node's own file, with no target named: found and watched.
    p.window->exportPath = XtNewString(p.makefile.c_str());
    p.window->exportTarget = 0;
    PrjExportWatchAtOpen(p.window);
    EXPECT_EQ(p.window->exportTarget, p.node->modelId);
    EXPECT_TRUE(p.window->exportTimer);
}

TEST(PrjMergeTool, ExitMessages)
{
    OpenedProject p("export", "/tmp/prjexport.XXXXXX");
    prjConditProc = answer;
    p.open("prog.mak");
    struct Case {
        const char *script, *message;
    } cases[] = {
        {"echo 'no such thing'\nexit 127\n", "Can't execute ^b`TOOL'^b:\nno such thing"},
        {"exit 127\n", "Can't execute ^b`TOOL'^b."},
        {"exit 13\n", "Can't execute ^b`TOOL'^b:\nPermission denied"},
        {"exit 3\n", "^b`TOOL'^b exited:\nNo such process"},
        {"kill -KILL $$\n", "^b`TOOL'^b terminated:\nKilled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        FakeTool tool(c.script);
        shown.clear();
        ASSERT_GT(PrjRunMergeTool(p.window, "/dev/null", "/dev/null", "/dev/null", nullptr, nullptr), 0);
        ASSERT_TRUE(pumpUntil([] { return !shown.empty(); }));
        std::string expected = c.message;
        expected.replace(expected.find("TOOL"), 4, tool.root + "/tarvel_diff");
        EXPECT_EQ(shown.front(), "Error|" + expected);
    }
    // Closing the project ends a running tool.
    FakeTool tool("exec sleep 30\n");
    int pid = PrjRunMergeTool(p.window, "/dev/null", "/dev/null", "/dev/null", nullptr, nullptr);
    ASSERT_GT(pid, 0);
    TvtPump(tvtApp(), 200);
    EXPECT_EQ(kill(pid, 0), 0);
    XtDestroyWidget(p.window->w.shell);
    TvtPump(tvtApp(), 200);
    p.window = nullptr;
    EXPECT_NE(kill(pid, 0), 0) << "the tool is gone";
}
