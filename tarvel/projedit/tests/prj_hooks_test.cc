// A real C project (program, static library, sources, headers) opened from
// its plain makefile in a project window: its node records against what
// make itself sees, and the database's reorder, delete and rename requests
// carried out on the tree.
#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prj_desk_driver.h"
#include "base/strpkg.h"
#include "toolkit/widgetutil.h"
#include "prjbuiltins.h"
#include "prjdialogs.h"
#include "prjhooks.h"
#include "prjnodes.h"
#include "prjtypes.h"
#include "prjview.h"
#include "toolcnf.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "toolkit/init.h"
#include "xtest_support.h"
#include "prj_window_fixture.h"
#include "prj_cproject.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

struct CProject : ConfiguredProject {
    explicit CProject(const char *fixture = "cproj", const char *makefile = "app.mak")
        : ConfiguredProject(fixture, makefile)
    {
    }
    NodeItem *nodeLabelled(const char *label)
    {
        for (NodeItem *n : all())
            if (n->kind == PRJ_NODE_FILE && n->label && !strcmp(n->label, label))
                return n;
        return nullptr;
    }
    // The position path of a node: levels, then positions from the top.
    std::vector<int> positionPath(NodeItem *node)
    {
        std::vector<int> path;
        for (NodeItem *n = node; n; n = PrjNodeGetParent(n))
            path.insert(path.begin(), n->position);
        path.insert(path.begin(), int(path.size()));
        return path;
    }
    // The folder (root or below) with the most file children.
    NodeItem *busiestFolder()
    {
        NodeItem *best = nullptr;
        for (NodeItem *n : all())
            if (n->kind == PRJ_NODE_FOLDER && (!best || children(n).size() > children(best).size()))
                best = n;
        return best;
    }
};

std::vector<std::string> labelsOf(const std::vector<NodeItem *> &nodes)
{
    std::vector<std::string> out;
    for (NodeItem *n : nodes)
        out.push_back(n->label ? n->label : "");
    return out;
}

} // namespace

TEST(CProjectTree, NodesMatchWhatMakeSees)
{
    CProject project;
    ASSERT_TRUE(project.window->rootNode);
    std::set<std::string> make = makeSees(project.dir, "app.mak");
    ASSERT_TRUE(make.count("app") && make.count("libutil.a") && make.count("include/util.h")) << "make -pnrR output";

    std::set<std::string> shown;
    char buffer[PRJ_PATH_MAX];
    std::string prefix = project.dir + "/";
    for (NodeItem *node : project.all()) {
        if (node->kind != PRJ_NODE_FILE)
            continue;
        std::string path = PrjNodeStablePath(buffer, node);
        ASSERT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
        shown.insert(path.substr(prefix.size()));
    }
    // Headers enter the tree's includes folder when the include
    // dependencies are collected (HeadersAreThoseTheCompilerReads).
    for (const std::string &name : make) {
        if (name.size() < 2 || name.compare(name.size() - 2, 2, ".h") != 0) {
            EXPECT_TRUE(shown.count(name)) << name << " is known to make but not shown";
        }
    }
    for (const std::string &name : shown)
        EXPECT_TRUE(make.count(name)) << name << " is shown but unknown to make";
    TvtScreenshot(XtDisplay(project.window->w.shell), XtWindow(project.window->w.shell), "prj_cproject_tree");
}

// The project's own headers that the compiler reads for the sources, as
// `g++ -MM` lists them (system headers left out), relative to DIR.
std::set<std::string> compilerReads(const std::string &dir, const std::vector<std::string> &sources)
{
    std::string command = "cd '" + dir + "' && g++ -MM -Iinclude";
    for (const std::string &s : sources)
        command += " " + s;
    std::string text = run(command);
    for (char &c : text)
        if (c == '\\' || c == '\n')
            c = ' ';
    std::set<std::string> headers;
    std::istringstream words(text);
    std::string word;
    while (words >> word)
        if (word.size() > 2 && word.compare(word.size() - 2, 2, ".h") == 0)
            headers.insert(word);
    return headers;
}

// A plain makefile's prerequisite that make finds along its vpath is
// known to the project by the path where make finds it.
TEST(CProjectTree, PrerequisiteFoundAlongTheVpath)
{
    char tmpl[] = "/tmp/prj vpath.XXXXXX";
    std::string src = mkdtemp(tmpl);
    run("mkdir '" + src + "/src' && echo 'int main(void) { return 0; }' > '" + src + "/src/main.c'");
    std::ofstream(src + "/app.mak") << "vpath %.c src\napp: main.o\n\tcc -o app main.o\n"
                                       "main.o: main.c\n\tcc -c $< -o $@\n";
    ConfiguredProject project(src.c_str());
    run("rm -rf '" + src + "'");
    PdbTarget *object = PdbFindRuleTarget(project.window->model, "main.o");
    ASSERT_TRUE(object);
    EXPECT_STREQ(object->prerequisites, "src/main.c");
    EXPECT_NE(run("cd '" + project.dir + "' && make -n -f app.mak main.o").find("cc -c src/main.c"),
              std::string::npos);
}

TEST(CProjectTree, HeadersAreThoseTheCompilerReads)
{
    CProject project;
    ASSERT_TRUE(project.window->includesNode);
    EXPECT_TRUE(project.children(project.window->includesNode).empty());
    std::set<std::string> make = makeSees(project.dir, "app.mak");
    std::set<std::string> compiler =
        compilerReads(project.dir, {"src/main.c", "src/opts.c", "lib/strutil.c", "lib/list.c"});
    ASSERT_EQ(compiler, (std::set<std::string>{"include/opts.h", "include/util.h"})) << "g++ -MM output";

    EXPECT_EQ(PrjCollectDependencies(project.window->w.tree, project.window, nullptr), 0);
    TvtPump(tvtApp(), 100);
    std::set<std::string> shown;
    char buffer[PRJ_PATH_MAX];
    std::string prefix = project.dir + "/";
    for (NodeItem *header : project.children(project.window->includesNode)) {
        std::string path = PrjNodeStablePath(buffer, header);
        ASSERT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
        shown.insert(path.substr(prefix.size()));
    }
    EXPECT_EQ(shown, compiler);
    for (const std::string &name : shown)
        EXPECT_TRUE(make.count(name)) << name << " is in the includes folder but unknown to make";
    TvtScreenshot(XtDisplay(project.window->w.shell), XtWindow(project.window->w.shell), "prj_cproject_headers");
}

bool endsWith(const std::string &text, const char *end)
{
    size_t n = strlen(end);
    return text.size() > n && text.compare(text.size() - n, n, end) == 0;
}

// What make compiles for MAKEFILE in DIR, as `make -n -B` prints it: each
// object file with the C++ source (ending in SUFFIX) of its compile line.
std::map<std::string, std::string> makeCompiles(const std::string &dir, const char *makefile,
                                                const std::string &suffix)
{
    std::map<std::string, std::string> compiles;
    std::istringstream in(run("cd '" + dir + "' && make -n -B -f " + makefile + " 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(" -c ") == std::string::npos)
            continue;
        std::istringstream words(line);
        std::string word, object, source;
        while (words >> word)
            if (endsWith(word, ".o"))
                object = word;
            else if (endsWith(word, suffix.c_str()))
                source = word;
        if (!object.empty() && !source.empty())
            compiles[object] = source;
    }
    return compiles;
}

// The prerequisites of TARGET in make's database (`make -pnrR`).
std::set<std::string> makePrerequisites(const std::string &dir, const char *makefile, const std::string &target)
{
    std::istringstream in(run("cd '" + dir + "' && make -pnrR -f " + makefile + " 2>/dev/null"));
    std::string line;
    bool inFiles = false;
    while (std::getline(in, line)) {
        inFiles = inFiles || line == "# Files";
        if (inFiles && line.compare(0, target.size() + 1, target + ":") == 0) {
            std::istringstream words(line.substr(target.size() + 1));
            std::set<std::string> names;
            for (std::string word; words >> word;)
                names.insert(word);
            return names;
        }
    }
    return {};
}

std::set<std::string> wordsOf(const char *text)
{
    std::istringstream words(text ? text : "");
    std::set<std::string> out;
    for (std::string word; words >> word;)
        out.insert(word);
    return out;
}

// A C++ program from plain makefiles of every style and with every suffix
// of C++ sources: each source make compiles is a C++ node, under its object
// where the object has a rule of its own, else in the object's place under
// the program.
TEST(CxxProjectTree, EverySourceMakeCompilesIsANode)
{
    struct Case {
        const char *makefile;
        const char *suffix;
        bool objectRules;  // main.o and greet.o have rules of their own
        bool sameAsMakeDb; // make -pnrR knows each object's sources too
    } cases[] = {
        {"explicit.mak", ".cc", true, true},   {"suffix.mak", ".cc", true, true},
        {"builtin.mak", ".cc", true, false},   {"bare.mak", ".cc", false, false},
        {"explicit.mak", ".cpp", true, true},  {"suffix.mak", ".cpp", true, true},
        {"builtin.mak", ".cpp", true, false},  {"bare.mak", ".cpp", false, false},
        {"explicit.mak", ".cxx", true, true},  {"suffix.mak", ".cxx", true, true},
        {"explicit.mak", ".C", true, true},    {"suffix.mak", ".C", true, true},
        {"builtin.mak", ".C", true, false},    {"bare.mak", ".C", false, false},
    }; // make has no built-in rule for ".cxx"
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.makefile) + " " + c.suffix);
        // The fixture with its sources and makefiles moved to the suffix.
        char tmpl[] = "/tmp/cxxsuffix.XXXXXX";
        const std::string original = mkdtemp(tmpl);
        std::string copy = "cp -r '" TARVEL_TEST_SOURCE_DIR "/fixtures/cxxproj/.' '" + original + "'";
        if (strcmp(c.suffix, ".cc") != 0)
            copy += " && cd '" + original + "' && for f in main greet; do mv $f.cc $f" + c.suffix +
                    "; done && sed -i 's/\\.cc\\b/" + c.suffix + "/g' *.mak";
        ASSERT_EQ(system(copy.c_str()), 0) << copy;
        std::map<std::string, std::string> compiles = makeCompiles(original, c.makefile, c.suffix);
        ASSERT_EQ(compiles, (std::map<std::string, std::string>{{"greet.o", std::string("greet") + c.suffix},
                                                               {"main.o", std::string("main") + c.suffix}}))
            << "make -n output";
        CProject project(original.c_str(), c.makefile);
        ASSERT_TRUE(project.window && project.window->rootNode);
        NodeItem *app = nullptr;
        for (NodeItem *n : project.children(project.window->rootNode))
            if (n->label && !strcmp(n->label, "app"))
                app = n;
        ASSERT_TRUE(app);
        std::vector<std::string> under = project.labels(app);
        char buffer[PRJ_PATH_MAX];
        for (const auto &[object, source] : compiles) {
            NodeItem *parent = app;
            if (c.objectRules) {
                EXPECT_NE(std::find(under.begin(), under.end(), object), under.end()) << object;
                parent = nullptr;
                for (NodeItem *n : project.children(project.window->rootNode))
                    if (n->label && object == n->label)
                        parent = n;
                ASSERT_TRUE(parent) << object << " has no node of its own";
            }
            NodeItem *node = nullptr;
            for (NodeItem *n : project.children(parent))
                if (n->label && source == n->label)
                    node = n;
            std::string shown;
            for (const std::string &l : project.labels(parent))
                shown += " " + l;
            ASSERT_TRUE(node) << source << " is not under " << parent->label << ", which has" << shown;
            EXPECT_EQ(node->kind, PRJ_NODE_FILE);
            EXPECT_STREQ(node->fileType, "CXX");
            EXPECT_EQ(PrjNodeStablePath(buffer, node), project.dir + "/" + source);
            if (c.sameAsMakeDb) {
                PdbTarget *target = PdbFindRuleTarget(project.window->model, object.c_str());
                ASSERT_TRUE(target) << object;
                EXPECT_EQ(wordsOf(target->prerequisites), makePrerequisites(original, c.makefile, object));
            }
        }
        if (!strcmp(c.makefile, "builtin.mak") && !strcmp(c.suffix, ".cc"))
            TvtScreenshot(XtDisplay(project.window->w.shell), XtWindow(project.window->w.shell),
                          "prj_cxxproject_tree");
        std::filesystem::remove_all(original);
    }
}

TEST(CProjectTree, ReorderDeleteAndRenameFollowTheDatabase)
{
    CProject project;
    NodeItem *folder = project.busiestFolder();
    ASSERT_TRUE(folder);
    std::vector<NodeItem *> before = project.children(folder);
    ASSERT_GE(before.size(), 3u);
    std::vector<int> path = project.positionPath(folder);
    EXPECT_EQ(PrjNodeAtPositionPath(project.window, path.data()), folder);

    // Reverse the children.
    std::vector<int> order;
    for (int i = int(before.size()) - 1; i >= 0; i--)
        order.push_back(i);
    PrjTreeReorderChildren(project.window, path.data(), order.data(), int(order.size()));
    std::vector<NodeItem *> reversed(before.rbegin(), before.rend());
    EXPECT_EQ(project.children(folder), reversed);
    for (size_t i = 0; i < reversed.size(); i++)
        EXPECT_EQ(reversed[i]->position, int(i));

    // Delete the children at 0 and 2: exactly those go, the rest renumber.
    std::vector<NodeItem *> now = project.children(folder);
    std::vector<std::string> expect = labelsOf(now);
    expect.erase(expect.begin() + 2);
    expect.erase(expect.begin());
    int positions[] = {0, 2};
    PrjTreeDeleteChildren(project.window, path.data(), positions, 2, 1);
    std::vector<NodeItem *> after = project.children(folder);
    EXPECT_EQ(labelsOf(after), expect);
    for (size_t i = 0; i < after.size(); i++)
        EXPECT_EQ(after[i]->position, int(i));
    EXPECT_TRUE(project.window->state & PRJ_CHANGED);

    // Rename: the node takes its object's new name as label and path.
    NodeItem *target = nullptr;
    for (NodeItem *n : project.all())
        if (n->kind == PRJ_NODE_FILE && n->label && !strcmp(n->label, "app"))
            target = n;
    ASSERT_TRUE(target);
    ASSERT_EQ(PdbRenameObject(project.window->model, target->modelId, "my app"), 0);
    std::vector<int> targetPath = project.positionPath(target);
    PrjTreeRenameNode(project.window, target->modelId, targetPath.data());
    EXPECT_STREQ(target->label, "my app");
    EXPECT_EQ(std::string(XmPrjTreeGetNameItem(project.window->w.tree, target->treeItem)), "my app");
    char buffer[PRJ_PATH_MAX];
    EXPECT_EQ(std::string(PrjNodeStablePath(buffer, target)), project.dir + "/my app");
    TvtScreenshot(XtDisplay(project.window->w.shell), XtWindow(project.window->w.shell), "prj_cproject_after_hooks");
}

TEST(CProjectTree, DeleteQueueKeepsOneParentPerBatch)
{
    CProject project;
    NodeItem *root = project.window->rootNode;
    ASSERT_TRUE(root);
    EXPECT_EQ(PrjQueueNodeDelete(root), 0) << "the root is never deleted";
    EXPECT_EQ(PrjQueueNodeDelete(nullptr), 0);
    NodeItem *folder = project.busiestFolder();
    std::vector<NodeItem *> kids = project.children(folder);
    ASSERT_GE(kids.size(), 2u);
    std::vector<std::string> survivors = labelsOf(kids);
    survivors.erase(survivors.begin(), survivors.begin() + 2);
    EXPECT_EQ(PrjQueueNodeDelete(kids[0]), 1);
    EXPECT_EQ(PrjQueueNodeDelete(kids[1]), 2);
    // A node of another parent starts a new batch after flushing this one.
    NodeItem *other = nullptr;
    for (NodeItem *n : project.all())
        if (PrjNodeGetParent(n) && PrjNodeGetParent(n) != folder && n != folder)
            other = n;
    ASSERT_TRUE(other);
    EXPECT_EQ(PrjQueueNodeDelete(other), 1);
    // Flushing the second batch; the database replays both into the tree.
    PrjFlushDeleteQueue(project.window);
    PdbFlushChanges(project.window->model);
    TvtPump(tvtApp(), 100);
    EXPECT_EQ(labelsOf(project.children(folder)), survivors);
}

// ---- tool commands with builtins, expanded for nodes of the project ------

// The command line of TEXT (or of a parsed COMMAND) for NODE as it goes to
// the shell; "NULL" when the expansion failed.
std::string shellLine(BuiltinCommand *command, NodeItem *node)
{
    char *line = BuiltinExpand(node->window->w.shell, BUILTIN_FOR_SHELL, command, node, nullptr);
    std::string out = line ? line : "NULL";
    XtFree(line);
    return out;
}

std::string shellLine(const char *text, NodeItem *node)
{
    BuiltinCommand command{nullptr, 0, XtNewString(text)};
    EXPECT_EQ(BuiltinParse(nullptr, &command), 0) << text;
    std::string out = shellLine(&command, node);
    BuiltinFreeNodes(&command);
    XtFree(command.text);
    return out;
}

// What the synchronous runner captures of LINE.
std::string runSync(ProjectWindow *window, const std::string &line)
{
    char *out = nullptr;
    EXPECT_EQ(PrjRunShellSync(window->w.shell, line.c_str(), nullptr, &out), 1) << line;
    std::string text = out ? out : "";
    XtFree(out);
    return text;
}

TEST(CProjectTools, CompiledNamesFollowTheFileTypesConversions)
{
    CProject project;
    PrjInstallBuiltinHandlers();
    auto quoted = [&](const char *name) {
        char *q = XjtShellQuote((project.dir + "/" + name).c_str());
        std::string out = q;
        XtFree(q);
        return out;
    };
    // The name is one word for the shell; prefix and suffix stay the tool's.
    struct {
        const char *node, *call;
        std::string expected;
    } rows[] = {
        {"src/main.c", "#TarvelCompiledNodeName(,lib,\" \")", " " + quoted("main.o") + " "},
        {"lib/strutil.c", "#TarvelCompiledNodeName(\"-o \",str,.x)", " -o " + quoted("util.o") + ".x "},
        {"clean", "#TarvelCompiledNodeName(a,b,c)", " "}, // its type converts to nothing
    };
    for (const auto &row : rows) {
        NodeItem *node = project.nodeLabelled(row.node);
        ASSERT_TRUE(node) << row.node;
        EXPECT_EQ(shellLine(row.call, node), row.expected) << row.node;
    }
}

TEST(CProjectTools, MakeCommandForANodeRunsAsTypedByHand)
{
    CProject project;
    PrjInstallBuiltinHandlers();
    NodeItem *app = project.nodeLabelled("app");
    ASSERT_TRUE(app);
    std::string line = shellLine("make -C #TarvelPrjSrcDir() -f app.mak -n #TarvelNodeName(*)", app);
    std::string byHand = run("make -C '" + project.dir + "' -f app.mak -n app 2>&1");
    ASSERT_NE(byHand.find("gcc -o app"), std::string::npos) << byHand;
    EXPECT_EQ(runSync(project.window, line + " 2>&1"), byHand) << line;
}

// The configuration's Run action of a program: a terminal command line
// with the program's path and the run parameters asked in their dialog.
// With printf as the terminal, the shell shows each word it got.
TEST(CProjectTools, RunActionAsksForParametersAndKeepsThem)
{
    CProject project;
    PrjInstallBuiltinHandlers();
    static const char *terminal = "printf '<%s>\\n'";
    PrjOptionTextProc saved = prjOptionTextProc;
    prjOptionTextProc = [](const char *name) -> const char * { return !strcmp(name, "-terminal") ? terminal : ""; };
    AppFileType *binary = AppFileTypeByName("BINARY");
    ASSERT_TRUE(binary && binary->defaultAction && binary->defaultAction->commandCount == 1);
    BuiltinCommand *action = &binary->defaultAction->commands[0];
    ASSERT_NE(std::string(action->text).find("#TarvelRunParams"), std::string::npos) << action->text;
    NodeItem *app = project.nodeLabelled("app");
    ASSERT_TRUE(app);
    std::string words = "<-title>\n<app>\n<-e>\n<" + std::string(TARVEL_TEST_ROOT) + "/tarvelloadpgm>\n<" + project.dir + "/app>\n";

    std::string line;
    {
        PrjDeskDriver driver(XjtGetShell(project.window->w.shell), "Run parameters", {
            [](Widget dialog) {
                std::vector<Widget> texts;
                tvtCollectWidgets(dialog, texts, [](Widget w) { return XmIsText(w) != 0; });
                ASSERT_EQ(texts.size(), 1u);
                prjFocusText(texts[0]);
            },
            [](Widget dialog) { prjTypeText(dialog, "-v x"); },
            [](Widget dialog) {
                TvtScreenshot(XtDisplay(dialog), XtWindow(XtParent(dialog)), "prj_run_parameters");
                TvtKey(XtDisplay(dialog), "Return");
            },
        });
        line = shellLine(action, app);
        EXPECT_TRUE(driver.finished());
    }
    EXPECT_EQ(runSync(project.window, line), words + "<-v x>\n") << line;
    l_list *history = PrjNodeGetRunParams(app);
    ASSERT_TRUE(history && history->head);
    EXPECT_STREQ(static_cast<char *>(history->head->data), "-v x");

    // Cancelled, the parameters are left out and the command still runs.
    {
        PrjDeskDriver driver(XjtGetShell(project.window->w.shell), "Run parameters", {[](Widget dialog) { prjClick(prjDeskButton(dialog, 1)); }});
        line = shellLine(action, app);
        EXPECT_TRUE(driver.finished());
    }
    EXPECT_EQ(runSync(project.window, line), words + "<>\n") << line;
    EXPECT_EQ(PrjNodeGetRunParams(app)->count, 1);
    prjOptionTextProc = saved;
}

// Run parameters typed in their dialog (an empty answer, then a, b and a
// again): the history keeps one copy of each, newest first, and an empty
// answer starts none.
TEST(CProjectTools, ParameterHistoryKeepsOneCopyNewestFirst)
{
    CProject project;
    NodeItem *clean = project.nodeLabelled("clean");
    ASSERT_TRUE(clean);
    auto history = [clean]() {
        std::vector<std::string> out;
        for (l_node *n = PrjNodeGetRunParams(clean) ? PrjNodeGetRunParams(clean)->head : nullptr; n; n = n->next)
            out.push_back(static_cast<char *>(n->data));
        return out;
    };
    struct {
        std::string typed;
        std::vector<std::string> after;
    } rows[] = {{"", {}}, {"a", {"a"}}, {" b ", {"b", "a"}}, {"a", {"a", "b"}}};
    for (const auto &row : rows) {
        std::string typed = row.typed;
        PrjDeskDriver driver(XjtGetShell(project.window->w.shell), "Run parameters",
                             {[](Widget dialog) {
                                  std::vector<Widget> texts;
                                  tvtCollectWidgets(dialog, texts, [](Widget w) { return XmIsText(w) != 0; });
                                  ASSERT_EQ(texts.size(), 1u);
                                  XmTextSetString(texts[0], const_cast<char *>(""));
                                  prjFocusText(texts[0]);
                              },
                              [typed](Widget dialog) { prjTypeText(dialog, typed); },
                              [](Widget dialog) { TvtKey(XtDisplay(dialog), "Return"); }});
        char *answer = PrjParamsDialog(clean, PRJ_PARAMS_RUN);
        ASSERT_TRUE(answer) << row.typed;
        EXPECT_EQ(std::string(answer), row.after.empty() ? "" : row.after.front());
        XtFree(answer);
        EXPECT_EQ(history(), row.after) << "after " << row.typed;
        EXPECT_TRUE(driver.finished());
    }
}
