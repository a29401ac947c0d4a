// The search and replace window over a copy of a small C project: file
// filters and history, real grep over a fixture tree, stopping and closing
// while grep runs, replacing with sed, and a match opened in our editor
// server (a real process on a private port).
#include <gtest/gtest.h>

#include <Xm/TextF.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "toolkit/help.h"
#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../projedit/tests/prj_window_fixture.h"
#include "grep.h"
#include "prjeditor.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjwin.h"
#include "tags.h"
#include "toolcnf.h"
#include "itemviews/PrjTree.h"
#include "protocol/originator.h"
#include "toolkit/process.h"
#include "xtest_support.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// ---- filters and history, without a window -------------------------------------

struct FilterCase {
    const char *filters;     // the file-filters text
    const char *user;        // User Pattern text, or NULL
    int current;             // filter in use
    const char *name;        // file name tried
    bool matches;
};

TEST(GrepFilters, TableOfFilterCases)
{
    const FilterCase cases[] = {
        {"A|*.c;*.h|B|*.txt", nullptr, 1, "x.c", true},
        {"A|*.c;*.h|B|*.txt", nullptr, 1, "x.h", true},
        {"A|*.c;*.h|B|*.txt", nullptr, 1, "x.txt", false},
        {"A|*.c;*.h|B|*.txt", nullptr, 2, "x.txt", true},
        {"A|*.c;*.h|B|*.txt", "*.c;;*.h", 0, "x.c", true},   // splitting stops at the empty part
        {"A|*.c;*.h|B|*.txt", "*.c;;*.h", 0, "x.h", false},
        {"A|*.c;*.h|B|*.txt", "* .c", 0, "y.c", true},       // blanks dropped
        {"A|*.c;*.h|B|*.txt", "*", 0, "anything", true},
        {"A|*.c;*.h|B|*.txt", "[", 0, "[", false},           // does not compile: matches nothing
    };
    for (const FilterCase &c : cases) {
        GrepTool tool{};
        if (c.user)
            tool.filterText = XtNewString(c.user);
        char **names = nullptr;
        ASSERT_EQ(GrepLoadFilters(&tool, c.filters, &names), 2);
        EXPECT_STREQ(names[0], "A");
        EXPECT_STREQ(names[1], "B");
        EXPECT_STREQ(tool.filters[1].patternText, "*.c; *.h");
        EXPECT_EQ(tool.filters[1].patternCount, 2);
        EXPECT_EQ(tool.filters[2].patternCount, 1);
        for (int i = 0; i < 2; i++)
            XtFree(names[i]);
        XtFree(reinterpret_cast<char *>(names));
        tool.currentFilter = c.current;
        EXPECT_EQ(GrepFilterMatches(&tool, c.name), c.matches ? 1 : 0)
            << c.filters << " user " << (c.user ? c.user : "-") << " name " << c.name;
        GrepFreeFilters(&tool);
        XtFree(tool.filterText);
    }
    // The same text again changes nothing; another text does.
    GrepTool tool{};
    GrepFilter filter{};
    EXPECT_EQ(GrepSetFilterPatterns(&tool, &filter, "*.c"), 1);
    EXPECT_EQ(GrepSetFilterPatterns(&tool, &filter, "*.c"), 0);
    EXPECT_EQ(GrepSetFilterPatterns(&tool, &filter, "*.c;*.h"), 1);
    EXPECT_EQ(filter.patternCount, 2);
    tool.filters = static_cast<GrepFilter *>(static_cast<void *>(XtCalloc(1, sizeof(GrepFilter))));
    tool.filters[0] = filter;
    tool.filters[0].name = XtNewString("User Pattern");
    GrepFreeFilters(&tool);
}

TEST(GrepFilters, HistoryText)
{
    struct Case {
        std::vector<std::string> entries;
        const char *text;
    } cases[] = {
        {{"a;b", "c"}, "a\\;b;c"},
        {{"x\\y"}, "x\\y"},
        {{}, nullptr},
    };
    for (const Case &c : cases) {
        l_list *list = l_create(nullptr, nullptr);
        for (const std::string &e : c.entries)
            l_append(list, XtNewString(e.c_str()));
        char *text = GrepHistoryToText(list);
        if (c.text)
            EXPECT_STREQ(text, c.text);
        else
            EXPECT_EQ(text, nullptr);
        l_list *back = GrepHistoryFromText(text);
        std::vector<std::string> got;
        for (l_node *n = back ? back->head : nullptr; n; n = n->next)
            got.push_back(static_cast<char *>(n->data));
        EXPECT_EQ(got, c.entries);
        XtFree(text);
        GrepFreeHistory(back);
        GrepFreeHistory(list);
    }
    EXPECT_EQ(GrepHistoryFromText(""), nullptr);
    // Eleven entries are written as ten.
    l_list *list = l_create(nullptr, nullptr);
    for (int i = 0; i < 11; i++)
        l_append(list, XtNewString(std::to_string(i).c_str()));
    char *text = GrepHistoryToText(list);
    EXPECT_STREQ(text, "0;1;2;3;4;5;6;7;8;9");
    XtFree(text);
    GrepFreeHistory(list);
}

TEST(GrepCommand, PatternsBatchesAndSedWords)
{
    EXPECT_EQ(GrepWrapPattern("x", GREP_MATCH_WORDS), "\\(^\\|[^0-9A-Za-z_]\\)\\(x\\)\\([^0-9A-Za-z_]\\|$\\)");
    EXPECT_EQ(GrepWrapPattern("x", GREP_EXACT_MATCH), "^\\(x\\)$");
    EXPECT_EQ(GrepWrapPattern("x", GREP_MATCH_WORDS | GREP_EXACT_MATCH), "\\(^\\|[^0-9A-Za-z_]\\)\\(x\\)$");
    // Batches stay within the limit; a name too long for any batch goes
    // alone, never an empty batch.
    // Each name takes its NUL and its pointer.
    std::vector<std::string> names(100, std::string(98, 'n'));
    EXPECT_EQ(GrepBatchSize(names, 0, 100, 4094), (4094u - 100u) / (99u + sizeof(char *)));
    std::vector<std::string> huge = {std::string(5000, 'h'), "b"};
    EXPECT_EQ(GrepBatchSize(huge, 0, 100, 4094), 1u);
    EXPECT_EQ(GrepBatchSize(huge, 1, 100, 4094), 1u);
    // The system's room, not a page: a thousand long names go in one.
    std::vector<std::string> many(1000, std::string(80, 'm'));
    EXPECT_EQ(GrepBatchSize(many, 0, 100, GrepArgsLimit()), 1000u);
}

// ---- the window over a project ------------------------------------------------------

const char *kDemo = TARVEL_TEST_SOURCE_DIR "/../../projedit/tests/fixtures/demo";

struct GrepWindow : ::testing::Test {
    prjtest::OpenedProject project{kDemo, "/tmp/grepwin.XXXXXX"};
    GrepTool *tool = nullptr;
    std::string savedIni;

    void SetUp() override
    {
        // The tool configuration of the installation root: file types,
        // suffixes, the file filters.
        static bool configured = false;
        if (!configured) {
            configured = true;
            ASSERT_EQ(AppReadToolConfig(TARVEL_TEST_ROOT "/tarvel.cnf"), 0);
            ASSERT_EQ(AppSetupFileTypes(xjtTopLevel, TARVEL_TEST_ROOT), 0);
        }
        savedIni = grepIniPath;
        grepIniPath = project.dir + "/tarvel.ini";
        // Each test looks grep up along its own PATH, whatever a test
        // before it found.
        XjtForgetExecDir();
        project.open("demo.mak");
        ASSERT_TRUE(project.window);
        tool = GrepOpenWindow(project.window->w.shell, project.window, nullptr);
        ASSERT_TRUE(tool);
        ASSERT_TRUE(tool->filters);
        EXPECT_GT(tool->namedCount, 1);
        // Every file: the User Pattern "*".
        GrepSetFilterPatterns(tool, &tool->filters[0], "*");
        tool->currentFilter = 0;
        TvtPump(tvtApp(), 200);
        std::string tree = project.dir + "/tree";
        mkdir(tree.c_str(), 0755);
        mkdir((tree + "/sub").c_str(), 0755);
        mkdir((tree + "/one").c_str(), 0755);
        writeFile(tree + "/words.txt", "int x\n(int)\nprint\nint\n");
        writeFile(tree + "/sub/long.txt", "short needle\n" + std::string(4994, 'a') + "needle" + "\n");
        writeFile(tree + "/one/only.txt", "alone here\n");
        symlink("sub", (tree + "/link").c_str());
    }
    void TearDown() override
    {
        if (project.window && project.window->w.searchWindow && tool)
            GrepCloseWindow(tool);
        prjtest::runWorkProcs();
        grepIniPath = savedIni;
        grepGnuToolsDir = nullptr; // (useSed's folder goes with the test)
        XjtForgetExecDir();
    }
    void options(bool stable, const char *custom, bool words = false, bool exact = false)
    {
        XmToggleButtonSetState(tool->stableToggle, stable, True);
        XmToggleButtonSetState(tool->customToggle, custom != nullptr, True);
        XmTextSetString(tool->pathField, const_cast<char *>(custom ? custom : ""));
        XmToggleButtonSetState(tool->matchWordsToggle, words, True);
        XmToggleButtonSetState(tool->exactMatchToggle, exact, True);
    }
    // Runs a search and returns file -> line item labels.
    std::map<std::string, std::vector<std::string>> search(const char *pattern)
    {
        XmTextSetString(tool->patternField, const_cast<char *>(pattern));
        GrepStart(tool->start, tool);
        return results();
    }
    std::map<std::string, std::vector<std::string>> results()
    {
        std::map<std::string, std::vector<std::string>> out;
        t_node *root = XmPrjTreeGetRoot(tool->tree);
        for (t_node *file = root ? root->first_child : nullptr; file; file = file->next_sibling) {
            std::string label = XmPrjTreeGetNameItem(tool->tree, file);
            auto &lines = out[label];
            for (t_node *l = file->first_child; l; l = l->next_sibling)
                lines.push_back(XmPrjTreeGetNameItem(tool->tree, l));
        }
        return out;
    }
    // The installation's gnutools/sed: the system's. Its path.
    std::string sedDir;
    std::string useSed()
    {
        sedDir = project.dir + "/gnutools";
        mkdir(sedDir.c_str(), 0755);
        symlink("/bin/sed", (sedDir + "/sed").c_str());
        grepGnuToolsDir = sedDir.c_str();
        return GrepGnuTool("sed");
    }
    std::string counter(Widget field)
    {
        char *t = XmTextFieldGetString(field);
        std::string s = t;
        XtFree(t);
        return s;
    }
};

// A grep that never ends by itself, for stopping and closing, or another
// shell SCRIPT in its place. (The look-up tries the directory of its last
// find first: the fixture has it forget that at each test's start and end.)
struct SlowGrep {
    std::string dir;
    std::vector<std::string> env;
    std::vector<char *> envp;
    char **saved = xjtEnviron;
    explicit SlowGrep(const std::string &base, const char *script = "echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 30\n")
    {
        dir = base + "/slowbin";
        mkdir(dir.c_str(), 0755);
        writeFile(dir + "/grep", std::string("#!/bin/sh\n") + script);
        chmod((dir + "/grep").c_str(), 0755);
        env = {"PATH=" + dir + ":/usr/bin:/bin"};
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        xjtEnviron = envp.data();
    }
    ~SlowGrep() { xjtEnviron = saved; }
    pid_t pid() { return static_cast<pid_t>(atol(readFile(dir + "/pid").c_str())); }
};

// ACTION after MS milliseconds of the event loop (inside a search's wait).
struct Later {
    std::function<void()> action;
    XtIntervalId id = 0;
    static void fire(XtPointer closure, XtIntervalId *)
    {
        auto *self = static_cast<Later *>(closure);
        self->id = 0;
        self->action();
    }
    Later(int ms, std::function<void()> a) : action(std::move(a)) { id = XtAppAddTimeOut(tvtApp(), ms, fire, this); }
    ~Later()
    {
        if (id)
            XtRemoveTimeOut(id);
    }
    Later(const Later &) = delete;
    Later &operator=(const Later &) = delete;
};

int answerNo(Widget, const char *, int, const char *) { return 2; }
int answerYes(Widget, const char *, int, const char *) { return 1; }

TEST_F(GrepWindow, StopCtrlPAndCloseWhileGrepRuns)
{
    SlowGrep slow(project.dir);
    options(false, "tree/one");
    pid_t child = 0;
    // Stop ends the child, which is reaped.
    Later stop(900, [&] {
        child = slow.pid();
        EXPECT_EQ(kill(child, 0), 0);
        XtCallCallbacks(tool->stop, XmNactivateCallback, nullptr);
    });
    // A click on the blinking lamp pauses it in the message area's colour;
    // a second one lets it blink again.
    Pixel area = 0, paused = 1, shadow = 1;
    XtIntervalId pausedTimer = 1, resumedTimer = 0;
    Later lamp(300, [&] {
        ASSERT_TRUE(tool->lamp);
        Display *dpy = XtDisplay(tool->lamp);
        XRaiseWindow(dpy, XtWindow(tool->shell));
        TvtClick(dpy, XtWindow(tool->lamp), 7, 7);
        TvtPump(tvtApp(), 150);
        area = XtParent(tool->lamp)->core.background_pixel;
        XtVaGetValues(tool->lamp, XmNbackground, &paused, XmNtopShadowColor, &shadow, nullptr);
        pausedTimer = tool->lampRecord.timer;
        TvtClick(dpy, XtWindow(tool->lamp), 7, 7);
        TvtPump(tvtApp(), 150);
        resumedTimer = tool->lampRecord.timer;
    });
    search("x");
    EXPECT_EQ(paused, area);
    EXPECT_EQ(shadow, area);
    EXPECT_EQ(pausedTimer, 0u);
    EXPECT_NE(resumedTimer, 0u);
    EXPECT_GT(child, 0);
    EXPECT_NE(kill(child, 0), 0);
    EXPECT_FALSE(tool->flags & GREP_RUNNING);
    EXPECT_TRUE(XtIsSensitive(tool->start));
    EXPECT_EQ(tool->lampRecord.timer, 0u);

    // Ctrl+P while it runs asks; No leaves it, Yes stops it and starts anew.
    int asked = 0;
    Later again(600, [&] {
        prjConditProc = answerNo;
        TvtKey(XtDisplay(tool->shell), "p", "ctrl");
        TvtPump(tvtApp(), 300);
        EXPECT_TRUE(tool->flags & GREP_RUNNING);
        asked++;
        prjConditProc = answerYes;
        child = slow.pid();
        GrepStop(tool->stop, tool);
    });
    XmProcessTraversal(tool->patternField, XmTRAVERSE_CURRENT);
    search("y");
    EXPECT_EQ(asked, 1);
    EXPECT_NE(kill(child, 0), 0);

    // The shell's destruction while grep runs (its project window goes):
    // the child ends and the freed window is left alone.
    Later close(600, [&] {
        child = slow.pid();
        XtDestroyWidget(tool->shell);
    });
    XmTextSetString(tool->patternField, const_cast<char *>("z"));
    GrepStart(tool->start, tool);
    tool = nullptr;
    EXPECT_FALSE(project.window->w.searchWindow);
    prjtest::runWorkProcs();
    EXPECT_NE(kill(child, 0), 0);
}

// The window manager's close during a search started from the window's own
// Start button (its push button goes on using itself after the search
// returns) stops the search and closes the window once the search returned.
TEST_F(GrepWindow, WindowManagerCloseDuringASearchStopsItAndClosesTheWindow)
{
    SlowGrep slow(project.dir);
    options(false, "tree/one");
    XmTextSetString(tool->patternField, const_cast<char *>("z"));
    Display *dpy = XtDisplay(tool->shell);
    Widget shell = tool->shell;
    XRaiseWindow(dpy, XtWindow(shell));
    ASSERT_TRUE(TvtWaitSettled(dpy, XtWindow(shell)));
    pid_t child = 0;
    bool wasRunning = false;
    Later close(1000, [&] {
        child = slow.pid();
        wasRunning = tool->flags & GREP_RUNNING;
        TvtCloseWindow(dpy, XtWindow(shell));
    });
    // The search runs inside the Start button's callback; the window must
    // outlive it and go once it has returned.
    TvtClick(dpy, XtWindow(tool->start), 5, 5);
    ASSERT_TRUE(TvtPumpUntil(
        tvtApp(), 30000, [](void *w) { return !static_cast<ProjectWindow *>(w)->w.searchWindow; },
        project.window));
    EXPECT_TRUE(wasRunning);
    ASSERT_GT(child, 0);
    EXPECT_NE(kill(child, 0), 0);
    tool = nullptr;
    prjtest::runWorkProcs();
}

TEST_F(GrepWindow, SearchesProjectFilesAndCustomPaths)
{
    // The project directory (".") as a Custom Path, not recursive.
    options(true, ".");
    XmToggleButtonSetState(tool->recursiveToggle, False, True);
    GrepSetFilterPatterns(tool, &tool->filters[0], "*.c");
    auto r = search("util");
    GrepSetFilterPatterns(tool, &tool->filters[0], "*");
    std::string mainc = project.dir + "/main.c", utilc = project.dir + "/util.c";
    ASSERT_EQ(r.size(), 2u) << ::testing::PrintToString(r);
    EXPECT_EQ(r[mainc + " (2 matches)"].size(), 2u);
    EXPECT_EQ(r[utilc + " (1 match)"], std::vector<std::string>{"    1:  int util(void) { return 0; }"});
    EXPECT_EQ(counter(tool->filesField), "    2");
    EXPECT_TRUE(XtIsSensitive(tool->replace));
    XmToggleButtonSetState(tool->recursiveToggle, True, True);

    // A relative Custom Path is taken from the project directory; a single
    // file is still named on its line.
    options(false, "tree/one");
    r = search("alone");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r.begin()->first, project.dir + "/tree/one/only.txt (1 match)");

    // A name with a blank, a comma and ':' stays one name.
    mkdir((project.dir + "/odd").c_str(), 0755);
    writeFile(project.dir + "/odd/a b,c:d.txt", "x\noddword: here\n");
    options(false, "odd");
    r = search("oddword");
    EXPECT_EQ(r, (std::map<std::string, std::vector<std::string>>{
                     {project.dir + "/odd/a b,c:d.txt (1 match)", {"    2:  oddword: here"}}}));

    // Match Words and Exact Match.
    options(false, "tree", true);
    r = search("int");
    EXPECT_EQ(r[project.dir + "/tree/words.txt (3 matches)"],
              (std::vector<std::string>{"    1:  int x", "    2:  (int)", "    4:  int"}));
    options(false, "tree", false, true);
    r = search("int");
    EXPECT_EQ(r[project.dir + "/tree/words.txt (1 match)"], std::vector<std::string>{"    4:  int"});

    // The long line gives three items of one line; the linked directory is
    // walked once.
    options(false, "tree");
    r = search("needle");
    ASSERT_EQ(r.size(), 1u) << ::testing::PrintToString(r);
    const auto &lines = r.begin()->second;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].size(), 8u + 2048u);
    EXPECT_EQ(lines[2].size(), 8u + 2048u);
    EXPECT_EQ(lines[3].size(), 8u + 904u);
    EXPECT_EQ(lines[3].substr(0, 8), "    2:  ");
    EXPECT_EQ(counter(tool->matchesField), "    2");
    TvtScreenshot(XtDisplay(tool->shell), XtWindow(tool->shell), "grep_results");

    // Collapse All closes the file items, Expand All opens them, a second
    // Expand All changes nothing.
    t_node *file = XmPrjTreeGetRoot(tool->tree)->first_child;
    XmToggleButtonSetState(tool->collapseToggle, True, True);
    EXPECT_EQ(XmPrjTreeGetState(tool->tree, file), XmSLAM_CLOSE);
    XmToggleButtonSetState(tool->expandToggle, True, True);
    EXPECT_EQ(XmPrjTreeGetState(tool->tree, file), XmSLAM_OPEN);
    XmPrjTreeChangeState(tool->tree, file, XmSLAM_CLOSE);
    XmToggleButtonSetState(tool->expandToggle, True, True);
    EXPECT_EQ(XmPrjTreeGetState(tool->tree, file), XmSLAM_CLOSE);

    // The history holds the patterns, newest first.
    char *history = GrepHistoryToText(tool->history);
    EXPECT_STREQ(history, "needle;int;oddword;alone;util");
    XtFree(history);
}

// What the search could not look into is listed with the reason, as grep
// gives it: a symbolic link that leads round in a loop, a file grep could
// not read, and a pattern grep refuses.
TEST_F(GrepWindow, FilesNotSearchedAndBadPatternsAreListedWithTheReason)
{
    std::string tree = project.dir + "/tree";
    ASSERT_EQ(symlink("loop", (tree + "/loop").c_str()), 0);
    std::string loop = "grep: " + tree + "/loop: Too many levels of symbolic links";
    std::string closed = "grep: " + tree + "/one/closed.txt: Permission denied";
    bool root = geteuid() == 0;   // (root reads every file)
    if (!root) {
        writeFile(tree + "/one/closed.txt", "alone\n");
        chmod((tree + "/one/closed.txt").c_str(), 0);
    }
    auto rows = [](const std::map<std::string, std::vector<std::string>> &r) {
        std::set<std::string> out;
        for (auto &[label, lines] : r)
            out.insert(label);
        return out;
    };
    options(false, "tree");
    std::set<std::string> want = {tree + "/one/only.txt (1 match)", loop};
    if (!root)
        want.insert(closed);
    EXPECT_EQ(rows(search("alone")), want);
    EXPECT_TRUE(XtIsSensitive(tool->replace));

    // grep's own word on a pattern it cannot read, once, and nothing to
    // replace.
    auto r = rows(search("[a-"));
    EXPECT_EQ(r.erase(loop), 1u);
    if (!root) {
        EXPECT_EQ(r.erase(closed), 1u);
    }
    ASSERT_EQ(r.size(), 1u) << ::testing::PrintToString(r);
    EXPECT_EQ(r.begin()->rfind("grep: Unmatched [", 0), 0u) << *r.begin();
    EXPECT_FALSE(XtIsSensitive(tool->replace));
    EXPECT_EQ(counter(tool->filesField), "    0");
    TvtScreenshot(XtDisplay(tool->shell), XtWindow(tool->shell), "grep_not_searched");
}

TEST_F(GrepWindow, CustomPathPresets)
{
    struct Case {
        const char *before, *added, *after;
    } cases[] = {
        {"", "/a/b", "/a/b"},
        {"/a/b", "/a/b", "/a/b"},
        {"/x\n/a/b", "/a/b", "/x\n/a/b"},
        {"/a/bc", "/a/b", "/a/bc"},          // begins with it, another character follows
        {"/a/b/c", "/a/b", "/a/b/c\n/a/b"},  // a subdirectory is not the directory
        {"x /a/b", "/a/b", "x /a/b\n/a/b"},   // only the start of a line counts
    };
    for (const Case &c : cases) {
        XmToggleButtonSetState(tool->customToggle, False, True);
        XmTextSetString(tool->pathField, const_cast<char *>(c.before));
        GrepAddCustomPath(tool, c.added);
        char *text = XmTextGetString(tool->pathField);
        EXPECT_STREQ(text, c.after) << c.before;
        XtFree(text);
        EXPECT_TRUE(XmToggleButtonGetState(tool->customToggle));
        EXPECT_TRUE(XtIsSensitive(tool->pathField));
    }
}

// A grep that cannot be started: each batch says so in the results
// rather than going unnoticed.
TEST_F(GrepWindow, BatchThatCannotStartIsReported)
{
    std::string bin = project.dir + "/badbin";
    mkdir(bin.c_str(), 0755);
    writeFile(bin + "/grep", "#!/nonexistent/interpreter\n");
    chmod((bin + "/grep").c_str(), 0755);
    std::string path = "PATH=" + bin;
    char *env[] = {path.data(), nullptr};
    char **saved = xjtEnviron;
    xjtEnviron = env;
    options(false, "tree/one");
    auto r = search("x");
    xjtEnviron = saved;
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r.begin()->first, "Can't run grep: No such file or directory (1 files not searched)");
    EXPECT_FALSE(tool->flags & GREP_RUNNING);
}

// Batches as large as the system takes: a batch filled up to the computed
// room starts; a room the system does not grant gives smaller batches, no
// names lost.
TEST_F(GrepWindow, BatchesFillTheSystemsRoom)
{
    options(false, "tree/one");
    search("alone");   // (sets up grep's fixed arguments)
    ASSERT_GT(tool->argsLimit, 100000);
    long full = tool->argsLimit;
    tool->childSlots = 1;   // (one child at a time: each batch as large as the room)
    for (long limit : {full, 4 * sysconf(_SC_ARG_MAX)}) {
        tool->argsLimit = limit;
        std::vector<std::string> names(2 * static_cast<size_t>(full) / (10 + sizeof(char *)), "/dev/null");
        ASSERT_LT(GrepBatchSize(names, 0, tool->fixedLength, full), names.size());
        XmPrjTreeDeleteAllItems(tool->tree);
        tool->flags |= GREP_RUNNING;
        GrepRunBatch(tool, names);
        tool->flags &= ~GREP_RUNNING;
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(results().size(), 0u) << ::testing::PrintToString(results());
        if (limit == full)
            EXPECT_EQ(tool->argsLimit, full);
        else
            EXPECT_LE(tool->argsLimit, sysconf(_SC_ARG_MAX));
    }
}

// A tree of 48 files of about 100 KB in three directories, two lines of
// each holding "hit": batches of several children.
std::string makeManyFiles(const std::string &base)
{
    std::string many = base + "/many";
    mkdir(many.c_str(), 0755);
    std::string filler;
    for (int i = 0; i < 8000; i++)
        filler += "filler line\n";
    for (int i = 0; i < 48; i++) {
        std::string dir = many + "/" + std::string(1, static_cast<char>('a' + i % 3));
        mkdir(dir.c_str(), 0755);
        std::string n = std::to_string(i);
        writeFile(dir + "/f" + n + ".txt", "hit " + n + " one\n" + filler + "\thit " + n + " two\n");
    }
    return many;
}

// OUT becomes the output of the shell COMMAND; true when it succeeded.
bool commandOutput(const std::string &command, std::string &out)
{
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    return pclose(p) == 0;
}

// The rows in their order: file label, then its line labels.
std::vector<std::string> rowsInOrder(GrepTool *tool)
{
    std::vector<std::string> rows;
    t_node *root = XmPrjTreeGetRoot(tool->tree);
    for (t_node *file = root ? root->first_child : nullptr; file; file = file->next_sibling) {
        rows.push_back(XmPrjTreeGetNameItem(tool->tree, file));
        for (t_node *l = file->first_child; l; l = l->next_sibling)
            rows.push_back(XmPrjTreeGetNameItem(tool->tree, l));
    }
    return rows;
}

// Several children at once: the first batch ends last, the later ones wait
// with their output (read ahead only a little) for their turn, and the rows
// come in the order of the walk, as grep prints them over the files in the
// order find walks them.
TEST_F(GrepWindow, SeveralChildrenShowTheirRowsInWalkOrder)
{
    // The first batch holds its slot until another has started (at most
    // half a minute), however slowly the machine starts them.
    SlowGrep wrapped(project.dir, "log=\"$(dirname \"$0\")/log\"\necho + >> \"$log\"\n"
                                  "if mkdir \"$(dirname \"$0\")/first\" 2>/dev/null; then\n"
                                  "  i=0\n"
                                  "  while [ \"$(/bin/grep -c + \"$log\")\" -lt 2 ] && [ $i -lt 600 ]; do\n"
                                  "    sleep 0.05; i=$((i + 1))\n"
                                  "  done\n"
                                  "fi\n"
                                  "/bin/grep \"$@\"\nstatus=$?\necho - >> \"$log\"\n"
                                  "exit $status\n");
    std::string many = makeManyFiles(project.dir);
    tool->childSlots = 4;
    tool->readAhead = 16;
    tool->shareBytes = 256 << 10;   // (a few files a batch)
    options(false, "many");
    XmTextSetString(tool->patternField, const_cast<char *>("hit"));
    GrepStart(tool->start, tool);
    std::vector<std::string> rows = rowsInOrder(tool);

    std::string out;
    ASSERT_TRUE(commandOutput("find -L '" + many + "' -type f -print0 | xargs -0 /bin/grep -n -H -Z -e hit --", out));
    std::vector<std::string> expected;
    std::string file;
    int count = 0;
    size_t fileRow = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::string name = line.substr(0, line.find('\0'));
        std::string rest = line.substr(name.size() + 1);
        if (name != file) {
            file = name;
            count = 0;
            fileRow = expected.size();
            expected.push_back("");
        }
        ++count;
        expected[fileRow] = name + " (" + std::to_string(count) + (count == 1 ? " match)" : " matches)");
        char label[32];
        snprintf(label, sizeof label, "%5d:  ", atoi(rest.c_str()));
        std::string text = rest.substr(rest.find(':') + 1);
        if (text[0] == '\t')
            text = "        " + text.substr(1);
        expected.push_back(label + text);
    }
    EXPECT_EQ(expected.size(), 48u * 3);
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(counter(tool->matchesField), "   96");
    EXPECT_EQ(counter(tool->filesField), "   48");
    EXPECT_TRUE(tool->children.empty());

    // Several batches, and several of them ran at the same time.
    std::string log = readFile(wrapped.dir + "/log");
    int runningNow = 0, most = 0, starts = 0;
    for (char c : log) {
        starts += c == '+';
        runningNow += c == '+' ? 1 : c == '-' ? -1 : 0;
        most = std::max(most, runningNow);
    }
    EXPECT_GE(starts, 3) << log;
    EXPECT_GE(most, 2) << log;
}

// A tree of three thousand small files, some with names that break a
// careless parser (blanks, a newline, colons, a leading dash, a name like
// grep's own messages): the rows equal what `grep -rn` prints over the same
// tree, and few greps started for it, however many files it holds.
TEST_F(GrepWindow, HitsEqualGrepRnOnHostileNamesWithFewChildren)
{
    SlowGrep logged(project.dir, "echo + >> \"$(dirname \"$0\")/log\"\nexec /bin/grep \"$@\"\n");
    std::string hostile = project.dir + "/hostile";
    mkdir(hostile.c_str(), 0755);
    for (const char *dir : {"/a b", "/-d", "/c:1"})
        mkdir((hostile + dir).c_str(), 0755);
    for (int i = 0; i < 3000; i++)
        writeFile(hostile + "/" + std::string(i % 2 ? "a b" : "-d") + "/f" + std::to_string(i),
                  i % 7 ? "nothing here\n" : "x\n\tneedle " + std::to_string(i) + "\n");
    for (const char *name : {"/new\nline", "/c:1/x:2:3", "/-e", "/grep: x", "/a b/ lead and trail ", "/c:1/\\"})
        writeFile(hostile + name, "needle:1:2\nno\nneedle\tend\n");
    options(false, "hostile");
    auto rows = search("needle");

    std::string out;
    ASSERT_TRUE(commandOutput("/bin/grep -rnZ -e needle '" + hostile + "'", out));
    std::map<std::string, std::vector<std::string>> lines;
    for (size_t pos = 0; pos < out.size();) {
        size_t nul = out.find('\0', pos), end = out.find('\n', nul);
        std::string rest = out.substr(nul + 1, end - nul - 1), text = rest.substr(rest.find(':') + 1);
        char label[32];
        snprintf(label, sizeof label, "%5d:  ", atoi(rest.c_str()));
        for (size_t tab; (tab = text.find('\t')) != std::string::npos;)
            text.replace(tab, 1, std::string(8 - tab % 8, ' '));
        lines[out.substr(pos, nul - pos)].push_back(label + text);
        pos = end + 1;
    }
    std::map<std::string, std::vector<std::string>> expected;
    for (auto &[name, hits] : lines)
        expected[name + " (" + std::to_string(hits.size()) + (hits.size() == 1 ? " match)" : " matches)")] = hits;
    EXPECT_EQ(expected.size(), 3000u / 7 + 1 + 6);
    EXPECT_EQ(rows, expected);
    // The first batch is small, so that rows come early; the rest fit one
    // command line.
    std::string log = readFile(logged.dir + "/log");
    EXPECT_LE(std::count(log.begin(), log.end(), '+'), 2) << log;
}

// Stop ends every child that runs, and each one is reaped.
TEST_F(GrepWindow, StopEndsEveryChild)
{
    SlowGrep slow(project.dir, "echo $$ >> \"$(dirname \"$0\")/pids\"\nexec sleep 30\n");
    makeManyFiles(project.dir);
    tool->childSlots = 4;
    options(false, "many");
    // Stop once two children run (looked at every 50 ms, for at most half
    // a minute).
    struct Watch {
        std::string pids;
        GrepTool *tool;
        std::vector<pid_t> children;
        int looks = 0;
        XtIntervalId id = 0;
        static void look(XtPointer closure, XtIntervalId *)
        {
            auto *w = static_cast<Watch *>(closure);
            w->id = 0;
            std::istringstream in(readFile(w->pids));
            w->children.clear();
            for (pid_t pid; in >> pid;)
                w->children.push_back(pid);
            if (w->children.size() >= 2 || ++w->looks >= 600)
                XtCallCallbacks(w->tool->stop, XmNactivateCallback, nullptr);
            else
                w->id = XtAppAddTimeOut(tvtApp(), 50, look, w);
        }
    } watch{slow.dir + "/pids", tool, {}};
    watch.id = XtAppAddTimeOut(tvtApp(), 50, Watch::look, &watch);
    search("hit");
    if (watch.id)
        XtRemoveTimeOut(watch.id);
    std::vector<pid_t> &children = watch.children;
    EXPECT_GE(children.size(), 2u);
    for (pid_t pid : children)
        EXPECT_NE(kill(pid, 0), 0) << pid;
    EXPECT_TRUE(tool->children.empty());
    EXPECT_FALSE(tool->flags & GREP_RUNNING);
}

TEST_F(GrepWindow, SettingsComeBackCustomPathDoesNot)
{
    XmToggleButtonSetState(tool->ignoreCaseToggle, True, True);
    options(false, "tree", true);
    search("int");
    GrepCloseWindow(tool);
    prjtest::runWorkProcs();
    tool = GrepOpenWindow(project.window->w.shell, project.window, nullptr);
    EXPECT_TRUE(XmToggleButtonGetState(tool->ignoreCaseToggle));
    EXPECT_TRUE(XmToggleButtonGetState(tool->matchWordsToggle));
    EXPECT_FALSE(XmToggleButtonGetState(tool->customToggle));
    EXPECT_FALSE(XtIsSensitive(tool->workingToggle));   // no separate working directory
    char *history = GrepHistoryToText(tool->history);
    EXPECT_STREQ(history, "int");
    XtFree(history);
    // The Window menu lists the registered windows, this one too.
    Widget cascade = XtNameToWidget(tool->mainWindow, "*Window");
    ASSERT_TRUE(cascade);
    auto listed = [&] {
        Widget pane = nullptr;
        XtVaGetValues(cascade, XmNsubMenuId, &pane, nullptr);
        WidgetList items = nullptr;
        Cardinal n = 0;
        XtVaGetValues(pane, XmNchildren, &items, XmNnumChildren, &n, nullptr);
        for (Cardinal i = 0; i < n; i++) {
            XmString label = nullptr;
            char *text = nullptr;
            XtVaGetValues(items[i], XmNlabelString, &label, nullptr);
            if (label && XmStringGetLtoR(label, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text &&
                !strcmp(text, "Tarvel Search/Replace [demo]")) {
                XtFree(text);
                XmStringFree(label);
                return true;
            }
            XtFree(text);
            XmStringFree(label);
        }
        return false;
    };
    for (int i = 0; i < 300 && !listed(); i++) {
        while (XtInputMask m = XtAppPending(tvtApp()))
            (m & XtIMXEvent) ? XjtAppProcessEvents(tvtApp()) : XtAppProcessEvent(tvtApp(), m);
        usleep(10000);
    }
    EXPECT_TRUE(listed());
    // Opening again raises the same window.
    EXPECT_EQ(GrepOpenWindow(project.window->w.shell, project.window, nullptr), tool);
    // Tags mode turns the scope toggles off and back.
    XmToggleButtonSetState(tool->tagsToggle, True, True);
    EXPECT_FALSE(XtIsSensitive(tool->stableToggle));
    EXPECT_FALSE(XtIsSensitive(tool->rcToggle));
    XmToggleButtonSetState(tool->tagsToggle, False, True);
    EXPECT_TRUE(XtIsSensitive(tool->stableToggle));
    EXPECT_FALSE(XtIsSensitive(tool->workingToggle));
    EXPECT_FALSE(XmToggleButtonGetState(tool->rcToggle));
}

TEST_F(GrepWindow, TagsModeSearchesTheTagsFiles)
{
    // The project's tags by etags, twice under two names: each definition
    // shows once.
    std::string command = "cd '" + project.dir + "' && etags -o .TAGS.tv main.c util.c && cp .TAGS.tv TAGS";
    ASSERT_EQ(system(command.c_str()), 0);
    options(false, nullptr);
    XmToggleButtonSetState(tool->tagsToggle, True, True);
    auto r = search("^util$");
    EXPECT_EQ(r, (std::map<std::string, std::vector<std::string>>{
                     {project.dir + "/util.c (2 matches)", {"    1:  int util(void) { return 0; }"}}}));
    r = search("ma");
    EXPECT_EQ(r.size(), 1u);
    EXPECT_EQ(r.count(project.dir + "/main.c (2 matches)"), 1u) << ::testing::PrintToString(r);
    // A pattern that does not compile leaves the tree empty.
    r = search("\\(");
    EXPECT_TRUE(r.empty());

    // The directories that the project's tools name in their include
    // option bring their tags files too.
    for (int i = 0; i < appConfig->toolCount; i++)
        if (appConfig->tools[i]->stdMacro && !strcmp(appConfig->tools[i]->stdMacro, "CC"))
            PrjAddTool(project.window, appConfig->tools[i]);
    IDECfgTool *cc = nullptr;
    for (int i = 0; i < project.window->toolCount && !cc; i++)
        if (project.window->tools[i]->includeFlag && !strcmp(project.window->tools[i]->includeFlag, "-I"))
            cc = project.window->tools[i];
    ASSERT_TRUE(cc);
    std::string inc = project.dir + "/inc";
    mkdir(inc.c_str(), 0755);
    command = "cd '" + inc + "' && printf 'int shared_helper(void) { return 1; }\\n' > helper.c && etags helper.c";
    ASSERT_EQ(system(command.c_str()), 0);
    auto savedFiles = grepTagsFilesProc;
    grepTagsFilesProc = TagsFilesForSearch;   // the project's list, as the program has it
    EXPECT_TRUE(search("shared_helper").empty());
    std::string value = inc + "/:/nowhere,other";
    ASSERT_TRUE(IDECfgSetValue(cc, "-I", value.c_str()));
    EXPECT_EQ(GrepToolIncludeOptions(project.window), " -I" + inc + " -I/nowhere -Iother");
    r = search("shared_helper");
    grepTagsFilesProc = savedFiles;
    EXPECT_EQ(r.count(inc + "/helper.c (1 match)"), 1u) << ::testing::PrintToString(r);
}

TEST_F(GrepWindow, SedReplacesLiterallyAndSafely)
{
    std::string sed = useSed();
    std::string dir = project.dir + "/r";
    mkdir(dir.c_str(), 0755);
    struct Case {
        const char *name, *text, *pattern, *replacement;
        bool backup;
        int result;
        const char *after;
    } cases[] = {
        {"blank name.txt", "a/b x\n", "a/b", "$(touch HIT)'q\"", true, 1, "$(touch HIT)'q\" x\n"},
        {"semi;colon", "one\n", "one", "`touch HIT`", false, 1, "`touch HIT`\n"},
        {"bad.txt", "keep me\n", "\\(", "z", false, 0, "keep me\n"},
    };
    for (const Case &c : cases) {
        std::string path = dir + "/" + c.name;
        writeFile(path, c.text);
        chmod(path.c_str(), 0640);
        std::string why;
        std::string expression = GrepSedScript(c.pattern, c.replacement, 0);
        EXPECT_EQ(GrepSedFile(tool, sed.c_str(), expression.c_str(), path.c_str(), c.backup, &why), c.result)
            << c.name << ": " << why;
        EXPECT_EQ(readFile(path), c.after) << c.name;
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u) << c.name;
        EXPECT_EQ(access((path + ".bak").c_str(), F_OK) == 0, c.backup) << c.name;
        if (c.backup) {
            EXPECT_EQ(readFile(path + ".bak"), c.text);
        }
        if (!c.result) {
            EXPECT_NE(why.find("exit status"), std::string::npos) << why;
        }
    }
    EXPECT_NE(access((project.dir + "/HIT").c_str(), F_OK), 0);
    EXPECT_NE(access((dir + "/HIT").c_str(), F_OK), 0);
    // No temporary file is left beside the files.
    EXPECT_EQ(prjtest::commandOutput("ls -A '" + dir + "' | grep -c replace || true"), "0\n");

    // A read-only file says why and stays; a link stays a link.
    std::string ro = dir + "/ro.txt";
    writeFile(ro, "abc\n");
    chmod(ro.c_str(), 0444);
    std::string why;
    EXPECT_EQ(GrepSedFile(tool, sed.c_str(), "s/a/b/g", ro.c_str(), false, &why), 0);
    EXPECT_EQ(why, strerror(EACCES));
    EXPECT_EQ(readFile(ro), "abc\n");
    writeFile(dir + "/target.txt", "abc\n");
    symlink("target.txt", (dir + "/link.txt").c_str());
    EXPECT_EQ(GrepSedFile(tool, sed.c_str(), "s/a/b/g", (dir + "/link.txt").c_str(), false, &why), 1) << why;
    struct stat st;
    ASSERT_EQ(lstat((dir + "/link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(dir + "/target.txt"), "bbc\n");
    grepGnuToolsDir = nullptr;
}

// Replace changes exactly the hits that the search lists, as typed text:
// each row runs the real sed over a small file and the result is compared
// whole; the lines it changed must be the lines the search (real grep)
// lists.
TEST_F(GrepWindow, SedChangesExactlyTheHitsTheSearchLists)
{
    std::string sed = useSed();
    const std::string text = "encounter counter counters counter_x a-counter-b\n"
                             "Counter COUNTER counter,counter\n"
                             "sum = $a + $a - $ab\n"
                             "a -x -x--x\n"
                             "no hit here\n";
    const unsigned W = GREP_MATCH_WORDS, I = GREP_IGNORE_CASE, X = GREP_EXACT_MATCH, P = GREP_REPLACE_PATTERN;
    struct Case {
        unsigned flags;
        const char *pattern, *replacement, *after;
    } cases[] = {
        {W, "counter", "tally",
         "encounter tally counters counter_x a-tally-b\nCounter COUNTER tally,tally\n"},
        {W | I, "counter", "tally",
         "encounter tally counters counter_x a-tally-b\ntally tally tally,tally\n"},
        // Hits that begin or end with a non-word character, next to each other.
        {W, "\\$a", "$b", "sum = $b + $b - $ab\n"},
        {W, "-x", "Y", "a Y Y-Y\n"},
        {W, "c[a-z]*", "C", "encounter C C counter_x a-C-b\nCounter COUNTER C,C\n"},
        // The replacement as typed: '&', '\1', '/' and '\' stay as they are.
        {0, "counter", "a&b\\1/c\\",
         "ena&b\\1/c\\ a&b\\1/c\\ a&b\\1/c\\s a&b\\1/c\\_x a-a&b\\1/c\\-b\n"
         "Counter COUNTER a&b\\1/c\\,a&b\\1/c\\\n"},
        {I, "COUNTER", "n\nl",
         "enn\nl n\nl n\nls n\nl_x a-n\nl-b\nn\nl n\nl n\nl,n\nl\n"},
        {X, "no hit here", "x&y", "x&y\n"},
        {W | X, "counter", "tally", "Counter COUNTER counter,tally\n"},
        // Marked as a pattern, '&' is the hit and '\1' the pattern's group.
        {P, "\\(count\\)er", "<\\1|&>",
         "en<count|counter> <count|counter> <count|counter>s <count|counter>_x a-<count|counter>-b\n"
         "Counter COUNTER <count|counter>,<count|counter>\n"},
        {W | P, "\\(c\\)ounter", "[\\1&]",
         "encounter [ccounter] counters counter_x a-[ccounter]-b\nCounter COUNTER [ccounter],[ccounter]\n"},
        {X | P, "\\(no\\) hit.*", "\\1 &", "no no hit here\n"},
    };
    std::string dir = project.dir + "/exact";
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/hits.txt";
    auto quote = [](const std::string &word) {
        std::string q = "'";
        for (char ch : word)
            q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        return q + "'";
    };
    auto lines = [](const std::string &t) {
        std::vector<std::string> out;
        std::istringstream in(t);
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    };
    for (const Case &c : cases) {
        std::string label = std::string(c.pattern) + " -> " + c.replacement + " flags " + std::to_string(c.flags);
        writeFile(path, text);
        // The lines the search lists.
        std::string listed = prjtest::commandOutput(
            "grep -n " + std::string(c.flags & I ? "-i " : "") + "-e " +
            quote(GrepWrapPattern(c.pattern, c.flags & (W | X))) + " " + path + " | cut -d: -f1");
        std::string script = GrepSedScript(c.pattern, c.replacement, c.flags);
        std::string why;
        ASSERT_EQ(GrepSedFile(tool, sed.c_str(), script.c_str(), path.c_str(), false, &why), 1) << label << why;
        // The expected text lists the changed lines only; the others stay.
        std::vector<std::string> before = lines(text), after = lines(readFile(path)), changed = lines(c.after);
        std::string expected, changedText;
        size_t next = 0;
        for (size_t i = 0; i < before.size() && i < after.size(); i++)
            if (before[i] != after[i])
                changedText += std::to_string(i + 1) + "\n";
        if (!strchr(c.replacement, '\n')) {
            for (const std::string &l : before) {
                bool hit = listed.find(std::to_string(&l - &before[0] + 1) + "\n") != std::string::npos;
                expected += (hit && next < changed.size() ? changed[next++] : l) + "\n";
            }
            EXPECT_EQ(readFile(path), expected) << label;
            EXPECT_EQ(changedText, listed) << label;
        } else {
            EXPECT_EQ(readFile(path), c.after + text.substr(text.find("sum"))) << label;
        }
    }
    grepGnuToolsDir = nullptr;
}

// A pattern that backtracks without end: sed over the file ends at the
// time limit and the file is left unchanged and named; Stop ends it too.
TEST_F(GrepWindow, RunawayReplaceEndsAtTheTimeLimitOrStop)
{
    std::string sed = useSed();
    std::string dir = project.dir + "/runaway";
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/a.txt";
    std::string text = std::string(40, 'a') + "b\n";
    writeFile(path, text);
    std::string script = GrepSedScript("\\(a*\\)*\\1\\1\\1\\1b", "x", 0);
    tool->replaceLimitMs = 300;
    std::string why;
    EXPECT_EQ(GrepSedFile(tool, sed.c_str(), script.c_str(), path.c_str(), false, &why), 0);
    EXPECT_EQ(why, "sed did not finish within 300 ms");
    EXPECT_EQ(readFile(path), text);
    EXPECT_TRUE(tool->children.empty());

    // Stop while it runs (no time limit that could come first).
    tool->replaceLimitMs = 0;
    tool->replacing = true;
    Later stop(300, [&] { GrepStop(tool->stop, tool); });
    EXPECT_EQ(GrepSedFile(tool, sed.c_str(), script.c_str(), path.c_str(), false, &why), 0);
    EXPECT_EQ(why, "stopped");
    EXPECT_EQ(readFile(path), text);
    tool->replacing = false;
    EXPECT_EQ(prjtest::commandOutput("ls -A '" + dir + "'"), "a.txt\n");

    // Through the Replace dialog: Cancel while the run goes on stops it;
    // the file under way is named and stays, the other one is not touched;
    // then Done.
    writeFile(dir + "/b.txt", text);
    options(false, "runaway");
    auto r = search("aaaa");
    ASSERT_EQ(r.size(), 2u) << ::testing::PrintToString(r);
    tool->searchedPattern = "\\(a*\\)*\\1\\1\\1\\1b";
    XmTextFieldSetString(tool->replacementField, const_cast<char *>("x"));
    bool pressedOk = false, pressedCancel = false;
    // (a step every 50 ms until Done; the run goes on inside the press of OK)
    XtTimerCallbackProc again = [](XtPointer f, XtIntervalId *) { (*static_cast<std::function<void()> *>(f))(); };
    std::function<void()> step = [&] {
        if (tool->replaceRan && pressedCancel) {
            XtCallCallbacks(tool->replaceOk, XmNactivateCallback, nullptr);   // "Done"
            return;
        }
        XtAppAddTimeOut(tvtApp(), 50, again, &step);
        if (!tool->replaceShell || !XtIsRealized(tool->replaceShell)) {
        } else if (!pressedOk) {
            pressedOk = true;
            XtCallCallbacks(tool->replaceOk, XmNactivateCallback, nullptr);
        } else if (tool->replacing && !tool->children.empty() && !pressedCancel) {
            pressedCancel = true;
            XtCallCallbacks(tool->replaceCancel, XmNactivateCallback, nullptr);
        }
    };
    XtAppAddTimeOut(tvtApp(), 50, again, &step);
    tool->replaceLimitMs = 60000;
    XtCallCallbacks(tool->replace, XmNactivateCallback, nullptr);
    EXPECT_TRUE(pressedCancel);
    EXPECT_EQ(readFile(path), text);
    EXPECT_EQ(readFile(dir + "/b.txt"), text);
    r = results();
    std::vector<std::string> labels;
    for (auto &file : r)
        labels.push_back(file.first.substr(dir.size() + 7));   // (after "/x.txt ")
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"(1 match)", "(1 match) - not replaced: stopped"}))
        << ::testing::PrintToString(r);
    grepGnuToolsDir = nullptr;
}

TEST_F(GrepWindow, ReplaceDialogOverTheResults)
{
    useSed();
    std::string dir = project.dir + "/two";
    mkdir(dir.c_str(), 0755);
    writeFile(dir + "/a b.c", "int old_name;\n");
    writeFile(dir + "/c.c", "old_name = 1;\nold_name++;\n");
    options(false, "two");
    auto r = search("old_name");
    ASSERT_EQ(r.size(), 2u);
    XmTextFieldSetString(tool->replacementField, const_cast<char *>("new/name"));
    std::vector<std::string> rows;
    std::string interactiveCell;
    Later ok(500, [&] {
        for (auto &row : tool->rows)
            rows.push_back(row.name + "|" + row.directory);
        // A click on a check cell toggles it; twice, back.
        XmPrjTreeCallbackStruct click{};
        click.item = tool->rows[0].item;
        click.column = 6;
        XtCallCallbacks(tool->replaceList, XmNactivateCallback, &click);
        interactiveCell = XmPrjTreeGetColumnLabel(tool->replaceList, click.item, 6);
        EXPECT_TRUE(tool->rows[0].interactive);
        XtCallCallbacks(tool->replaceList, XmNactivateCallback, &click);
        EXPECT_FALSE(tool->rows[0].interactive);
        TvtScreenshot(XtDisplay(tool->replaceShell), XtWindow(tool->replaceShell), "grep_replace_dialog");
        // Help and F1 load the tool's help page.
        Widget form = XtNameToWidget(tool->replaceShell, "replaceForm");
        Widget help = form ? XtNameToWidget(form, "Help") : nullptr;
        ASSERT_TRUE(help);
        EXPECT_EQ(XtHasCallbacks(help, XmNactivateCallback), XtCallbackHasSome);
        EXPECT_EQ(XtHasCallbacks(form, XmNhelpCallback), XtCallbackHasSome);
        char *file = nullptr, *page = nullptr, *anchor = nullptr;
        XjtGetHelpData(help, &file, &page, &anchor);
        EXPECT_STREQ(page, "Grep");
        XtCallCallbacks(tool->replaceOk, XmNactivateCallback, nullptr);
    });
    // "Done" ends the dialog after the run.
    Later done(2500, [&] { XtCallCallbacks(tool->replaceOk, XmNactivateCallback, nullptr); });
    XtCallCallbacks(tool->replace, XmNactivateCallback, nullptr);
    EXPECT_EQ(interactiveCell, "Yes");
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"a b.c|" + dir, "c.c|" + dir}));
    EXPECT_EQ(readFile(dir + "/a b.c"), "int new/name;\n");
    EXPECT_EQ(readFile(dir + "/c.c"), "new/name = 1;\nnew/name++;\n");
    EXPECT_EQ(readFile(dir + "/c.c.bak"), "old_name = 1;\nold_name++;\n");
    r = results();
    EXPECT_EQ(r.count(dir + "/c.c (2 matches) - replaced"), 1u) << ::testing::PrintToString(r);
    EXPECT_FALSE(XtIsSensitive(tool->replace));
    grepGnuToolsDir = nullptr;
}

// Rows of the Replace dialog: a node under revision control that nobody
// locked is checked out and in; a node open in the editor with unsaved
// changes is replaced there, with a bookmark on each line, not by sed.
TEST_F(GrepWindow, ReplaceRowsForRevisionControlAndUnsavedEditors)
{
    Server server;
    ASSERT_TRUE(server.start(0)) << server.problem;
    BrevPort = static_cast<unsigned short>(server.port);
    ASSERT_NE(PrjCreateEditorOriginator(project.window), 0);
    NodeItem *edited = project.find("main.o"), *controlled = project.find("util.o"), *locked = project.find("app");
    ASSERT_TRUE(edited && controlled && locked);
    writeFile(edited->path, "one\nold_name here\nold_name there\n");
    writeFile(controlled->path, "old_name\n");
    writeFile(locked->path, "old_name\n");
    int editor = PrjEditFile(project.window, edited->path);
    ASSERT_NE(editor, 0);
    PrjNodeSetEditor(edited, editor);
    PrjNodeSetEditorFlags(edited, PRJ_EDITOR_OPEN | PRJ_EDITOR_MODIFIED);
    auto rcInfo = [](unsigned status) {
        auto *info = reinterpret_cast<NodeRcInfo *>(XtCalloc(1, sizeof(NodeRcInfo)));
        info->status = status;
        return info;
    };
    PrjNodeSetRcInfo(controlled, rcInfo(0));
    PrjNodeSetRcInfo(locked, rcInfo(PRJ_RC_LOCKED));
    // Files that are no nodes, open in the editor server: one with unsaved
    // changes, one without.
    std::string notes = project.dir + "/notes.txt", clean = project.dir + "/clean.txt";
    writeFile(notes, "old_name in notes\n");
    writeFile(clean, "old_name in clean\n");
    int notesEditor = PrjEditFile(project.window, notes.c_str());
    ASSERT_NE(notesEditor, 0);
    ASSERT_NE(PrjEditFile(project.window, clean.c_str()), 0);
    ChangeEditorState(notesEditor, "replace", 1, "notes", "Notes", (char *)nullptr);
    ASSERT_TRUE(TvtPumpUntil(
        tvtApp(), 8000,
        [](void *path) {
            int changed = 0;
            return GetEditorOfFile(static_cast<const char *>(path), &changed) && changed;
        },
        const_cast<char *>(notes.c_str())));
    options(false, ".");
    XmToggleButtonSetState(tool->recursiveToggle, False, True);
    auto r = search("old_name");
    ASSERT_EQ(r.size(), 5u) << ::testing::PrintToString(r);
    XtFree(tool->pattern);
    XtFree(tool->replacement);
    tool->pattern = XtNewString("old_name");
    tool->replacement = XtNewString("new_name");
    GrepFillReplaceList(tool);
    std::map<std::string, std::string> cells;
    for (const GrepReplaceRow &row : tool->rows)
        cells[row.name] = std::string(row.inProject ? "P" : "-") + (row.checkOut ? "O" : "-") +
                          (row.checkIn ? "I" : "-") + (row.interactive ? "E" : "-");
    EXPECT_EQ(cells, (std::map<std::string, std::string>{{"main.o", "P--E"},
                                                         {"util.o", "POI-"},
                                                         {"app", "P---"},
                                                         {"notes.txt", "---E"},
                                                         {"clean.txt", "----"}}));

    // The interactive row alone: the editor gets the bookmarks and the
    // file on disk stays as it was.
    std::vector<GrepReplaceRow> all = tool->rows;
    tool->rows.clear();
    for (const GrepReplaceRow &row : all)
        if (row.interactive)
            tool->rows.push_back(row);
    GrepReplaceRun(tool);
    EXPECT_EQ(readFile(edited->path), "one\nold_name here\nold_name there\n");
    EXPECT_EQ(readFile(notes), "old_name in notes\n");
    Display *dpy = XtDisplay(tool->shell);
    EXPECT_TRUE(TvtPumpUntil(
        tvtApp(), 8000, [](void *d) { return readEditorMarks(static_cast<Display *>(d), "main.o").bookmarks.size() == 2; },
        dpy));
    EditorMarks marks = readEditorMarks(dpy, "main.o");
    EXPECT_EQ(marks.bookmarks[2], "Replace \"old_name\" with \"new_name\".");
    EXPECT_TRUE(TvtPumpUntil(
        tvtApp(), 8000,
        [](void *d) { return readEditorMarks(static_cast<Display *>(d), "notes.txt").bookmarks.size() == 1; }, dpy));
    EXPECT_EQ(readEditorMarks(dpy, "notes.txt").bookmarks[1], "Replace \"old_name\" with \"new_name\".");
    r = results();
    EXPECT_EQ(r.count(std::string(edited->path) + " (2 matches) - in interactive replacing"), 1u)
        << ::testing::PrintToString(r);
}

// A row of a plain search and a row of a tags search open their file at
// the row's line, whether the file is of the project or not.
TEST_F(GrepWindow, MatchOpensInEditorServerAtItsLine)
{
    Server server;
    ASSERT_TRUE(server.start(0)) << server.problem;
    BrevPort = static_cast<unsigned short>(server.port);
    ASSERT_NE(PrjCreateEditorOriginator(project.window), 0);
    writeFile(project.dir + "/tree/lines.txt", "one\ntwo\nthree target\nfour\n");
    writeFile(project.dir + "/util.c", "/* helpers */\n\nint util(void)\n{\n    return 0;\n}\n");
    writeFile(project.dir + "/two.c", "#include <stdio.h>\n\nint main(void) {\n    return 0;\n}\n");
    std::string command = "cd '" + project.dir + "' && etags -o .TAGS.tv main.c util.c two.c";
    ASSERT_EQ(system(command.c_str()), 0);
    Display *dpy = XtDisplay(tool->shell);
    struct {
        bool tags;
        const char *path, *pattern, *title;
        long line;
    } cases[] = {{false, "tree", "target", "lines.txt", 3},
                 {true, ".", "^util$", "util.c", 3},
                 {false, ".", "return 0;$", "util.c", 5},
                 {true, ".", "^main$", "two.c", 3}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        options(false, c.path);
        XmToggleButtonSetState(tool->recursiveToggle, False, True);
        XmToggleButtonSetState(tool->tagsToggle, c.tags, True);
        auto r = search(c.pattern);
        t_node *file = XmPrjTreeGetRoot(tool->tree)->first_child;
        while (file && std::string(XmPrjTreeGetNameItem(tool->tree, file)).find(c.title) == std::string::npos)
            file = file->next_sibling;
        ASSERT_TRUE(file && file->first_child) << ::testing::PrintToString(r);
        GrepOpenMatch(tool, file->first_child);
        static long want;
        static const char *title;
        want = c.line;
        title = c.title;
        EXPECT_TRUE(TvtPumpUntil(
            tvtApp(), 8000, [](void *d) { return readEditorMarks(static_cast<Display *>(d), title).line == want; },
            dpy))
            << readEditorMarks(dpy, c.title).line;
    }
}

} // namespace

// In a UTF-8 locale, a file whose name is not valid UTF-8 is found by the
// filter as the others are, shown with its bad bytes escaped, and replaced;
// UTF-8 names are shown as they are. The status line says "Ready" after the
// run, while its dialog still shows Done.
TEST_F(GrepWindow, NamesOfAnyBytesAreSearchedShownAndReplaced)
{
    std::string saved = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    useSed();
    GrepSetFilterPatterns(tool, &tool->filters[0], "*.c");
    std::string dir = project.dir + "/names";
    mkdir(dir.c_str(), 0755);
    const std::string bad = "bad\xff\xfename.c", utf8 = "\xc3\xbcn\xc3\xaf c\xc3\xb8" "d\xc3\xa9.c";
    for (const std::string &name : {bad, utf8, std::string("plain.c")})
        writeFile(dir + "/" + name, "int old_name;\n");
    options(false, "names");
    auto r = search("old_name");
    std::map<std::string, std::vector<std::string>> want = {
        {dir + "/bad\\xFF\\xFEname.c (1 match)", {"    1:  int old_name;"}},
        {dir + "/" + utf8 + " (1 match)", {"    1:  int old_name;"}},
        {dir + "/plain.c (1 match)", {"    1:  int old_name;"}},
    };
    EXPECT_EQ(r, want);
    auto statusText = [&] {
        XmString s = nullptr;
        XtVaGetValues(tool->status, XmNlabelString, &s, nullptr);
        char *t = static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                      XmOUTPUT_ALL));
        std::string text = t ? t : "";
        XtFree(t);
        XmStringFree(s);
        return text;
    };
    std::vector<std::string> rows;
    std::string during, afterRun;
    Later ok(500, [&] {
        for (auto &row : tool->rows)
            rows.push_back(std::string(XmPrjTreeGetColumnLabel(tool->replaceList, row.item, 1)) + "|" +
                           XmPrjTreeGetColumnLabel(tool->replaceList, row.item, 7));
        during = statusText();
        XtCallCallbacks(tool->replaceOk, XmNactivateCallback, nullptr);
    });
    Later done(2500, [&] {
        afterRun = statusText();
        XtCallCallbacks(tool->replaceOk, XmNactivateCallback, nullptr);
    });
    XmTextFieldSetString(tool->replacementField, const_cast<char *>("new_name"));
    XtCallCallbacks(tool->replace, XmNactivateCallback, nullptr);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"bad\\xFF\\xFEname.c|" + dir, "plain.c|" + dir, utf8 + "|" + dir}));
    for (const std::string &name : {bad, utf8, std::string("plain.c")})
        EXPECT_EQ(readFile(dir + "/" + name), "int new_name;\n") << name;
    EXPECT_EQ(during, "Replacing found lines matching a pattern");
    EXPECT_EQ(afterRun, "Ready");
    grepGnuToolsDir = nullptr;
    setlocale(LC_ALL, saved.c_str());
}

// The recursion toggle shows what a search will do: off while Custom Path
// is off (only the project's own files are searched, no directory walked),
// and the user's own choice, kept meanwhile, while it is on. (Last: its
// searches make the system's grep the last one found, which the tests of
// a grep that cannot start must not meet.)
TEST_F(GrepWindow, RecursionToggleShowsWhatTheSearchDoes)
{
    auto recursive = [&] { return (bool)XmToggleButtonGetState(tool->recursiveToggle); };
    // It says that the walk follows symbolic links, as grep -R does.
    XmString label = nullptr;
    XtVaGetValues(tool->recursiveToggle, XmNlabelString, &label, nullptr);
    char *text = static_cast<char *>(XmStringUnparse(label, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                     XmOUTPUT_ALL));
    EXPECT_STREQ(text, "Search directories recursively (links followed)");
    XtFree(text);
    XmStringFree(label);
    ASSERT_FALSE(XmToggleButtonGetState(tool->customToggle));
    EXPECT_FALSE(recursive()) << "Custom Path off: no directory is walked";
    XmToggleButtonSetState(tool->customToggle, True, True);
    EXPECT_TRUE(recursive()) << "Custom Path on: recursive unless the user says otherwise";
    TvtPump(tvtApp(), 100);
    TvtScreenshot(XtDisplay(tool->shell), XtWindow(tool->shell), "grep_recursive_custom");

    // The choice, made in Custom Path, comes back with it; a search over the
    // tree then keeps to its top.
    XmToggleButtonSetState(tool->recursiveToggle, False, True);
    XmToggleButtonSetState(tool->customToggle, False, True);
    EXPECT_FALSE(recursive());
    XmToggleButtonSetState(tool->customToggle, False, True); // (no change: the choice stays)
    options(false, "tree");
    EXPECT_FALSE(recursive());
    EXPECT_EQ(search("alone").size(), 0u) << "tree/one walked though not recursive";
    XmToggleButtonSetState(tool->recursiveToggle, True, True);
    EXPECT_EQ(search("alone").size(), 1u);

    // A directory the project window adds turns both on; tags mode keeps
    // what the toggle shows.
    XmToggleButtonSetState(tool->customToggle, False, True);
    EXPECT_FALSE(recursive());
    GrepAddCustomPath(tool, "/tmp");
    EXPECT_TRUE(recursive());
    XmToggleButtonSetState(tool->tagsToggle, True, True);
    EXPECT_TRUE(recursive());
    XmToggleButtonSetState(tool->customToggle, False, True);
    EXPECT_FALSE(recursive());
    TvtPump(tvtApp(), 100);
    TvtScreenshot(XtDisplay(tool->shell), XtWindow(tool->shell), "grep_recursive_project");
    XmToggleButtonSetState(tool->tagsToggle, False, True);
}

