// Paths of projects and nodes, the directories and the project file made
// for them, the per-object node state kept in the model, the builtin
// handlers and the synchronous shell runner (without a display).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "prjbuiltins.h"
#include "prjhooks.h"
#include "prjnodes.h"
#include "prjview.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_workcopy.h"
#include "shell.h"

namespace {

// Checks the path, node state, builtin and shell runner functions against a scratch copy of the
// demo project. The fixture makes a new directory and window record for each test, and tests that
// need model objects call openModel first. Two hooks are pointed at the globals below: questions
// and errors land in messages and get answer as their reply, and option lookups read options. As
// these globals outlive a test, SetUp resets them before the window record is made. Nodes made
// through the fixture are freed by TearDown, ahead of the window and the model.
std::vector<std::string> messages;
int answer = 1;

// Errors arrive here as well as questions, so a test counts both through messages. The return
// value stands for the button pressed: 1 agrees, 2 is No. The text must not be null, since it is
// stored as a std::string.
int recordCondit(Widget, const char *, int, const char *text)
{
    messages.push_back(text);
    return answer;
}

bool isDir(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::map<std::string, std::string> options;

const char *testOption(const char *name)
{
    // Indexing inserts an empty string for an option not yet set, so the caller gets "" and not a
    // null pointer. The pointer holds until that entry changes or the map is cleared.
    return options[name].c_str();
}

std::string home()
{
    return xjtHOME ? xjtHOME : getenv("HOME");
}

class ProjectPaths : public ::testing::Test {
protected:
    std::string dir;
    ProjectWindow *window = nullptr;
    std::vector<NodeItem *> nodes;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/prjnodes.XXXXXX";
        dir = mkdtemp(tmpl);
        messages.clear();
        answer = 1;
        prjConditProc = recordCondit;
        prjOptionTextProc = testOption;
        options.clear();
        // The asterisk stays outside the quotes so that the shell expands it; hidden files do not
        // match it and are not copied.
        std::string copy = "cp " TARVEL_DEMO_DIR "/* '" + dir + "'";
        ASSERT_EQ(system(copy.c_str()), 0);
        // The name demo.mak matters later: working roots expected by the tests end in "/demo".
        window = PrjNewWindowRecord(nullptr, False, (dir + "/demo.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window);
    }
    // Nodes go first, while their window still exists. The model is taken out of the record before
    // that is freed and is then freed here, once; it is null in tests that opened none. Leaving
    // the directory before removing it keeps the next test's getcwd from failing in a deleted
    // directory.
    void TearDown() override
    {
        for (NodeItem *node : nodes)
            PrjFreeNode(node);
        if (window) {
            PdbProject *model = window->model;
            window->model = nullptr;
            PrjFreeWindowRecord(window);
            if (model)
                PdbFreeProject(model);
        }
        EXPECT_EQ(chdir("/tmp"), 0); // opening a project enters its directory
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    void openModel()
    {
        window->model = PdbOpenProject(window->file, nullptr, nullptr, nullptr, nullptr);
        // A failed assertion returns from this helper only: the keys are then not allocated, but
        // the calling test goes on.
        ASSERT_TRUE(window->model);
        PrjAllocNodeKeys(window);
    }
    // The path is copied and the node is recorded for TearDown, so tests must not free it. A
    // modelId of 0 is used for nodes without a model object.
    NodeItem *node(int kind, int modelId, const char *path)
    {
        NodeItem *n = PrjNewNodeItem(window, kind, modelId);
        n->path = path ? XtNewString(path) : nullptr;
        nodes.push_back(n);
        return n;
    }
    int idOf(const char *name)
    {
        int id = PdbFindTargetOrFile(window->model, name);
        // This check does not stop the test, so after a failed lookup the caller still gets the id
        // that was returned.
        EXPECT_GT(id, 0) << name;
        return id;
    }
};

std::string expand(const char *path, ProjectWindow *window)
{
    char *text = PrjExpandPath(path, window);
    std::string result = text;
    XtFree(text);
    return result;
}

TEST_F(ProjectPaths, ExpandPathNormalises)
{
    // Relative paths start from the directory of this file, here "/p". So "a/./b/../c" drops the
    // dot, lets ".." cancel "b" and gains a final slash, giving "/p/a/c/". Climbing above the root
    // stays at "/", and an empty path stays empty instead of becoming the project directory. The
    // "~root" case expects root's home to be /root.
    snprintf(window->file, sizeof window->file, "/p/x.mak");
    struct Case {
        const char *path;
        std::string want;
    } cases[] = {
        {"a/./b/../c", "/p/a/c/"},
        {"/usr//lib///x", "/usr/lib/x/"},
        {"../../../..", "/"},
        {"", ""},
        {"~", home() + "/"},
        {"~/src/./x", home() + "/src/x/"},
        {"~root/y", "/root/y/"},
        {"with blank/d", "/p/with blank/d/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expand(c.path, window), c.want) << c.path;
    // Without a window, the process's current directory is the base for relative paths.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(expand("q", nullptr), std::string(cwd) + "/q/");
}

TEST_F(ProjectPaths, WorkingRootFollowsOptionUntilTheModelHasOne)
{
    // With the option empty the working root is the project's own directory. The returned string
    // belongs to the caller.
    char *root = PrjGetWorkingRoot(window);
    EXPECT_EQ(std::string(root), dir);
    XtFree(root);
    // A set option gets the project name appended, so "~/w" and demo.mak give "w/demo" under the
    // home directory.
    options["-work"] = "~/w";
    root = PrjGetWorkingRoot(window);
    EXPECT_EQ(std::string(root), home() + "/w/demo");
    XtFree(root);
    // Renaming the project changes the name at the end of the working root, while the stable root
    // is the bare directory without a name.
    PrjSetPaths((dir + "/other.mak").c_str(), window);
    EXPECT_STREQ(window->name, "other");
    EXPECT_EQ(std::string(window->workingRoot), home() + "/w/other");
    EXPECT_EQ(std::string(window->stableRoot), dir);
}

TEST_F(ProjectPaths, ProjectFileIsMadeOnceWithItsDirectories)
{
    snprintf(window->file, sizeof window->file, "%s/new/sub/n.mak", dir.c_str());
    EXPECT_EQ(PrjCreateProjectFile(nullptr, window), 0) << "not new: nothing done";
    EXPECT_FALSE(isDir(dir + "/new"));
    // The same call returned 0 above without making anything; this flag is what lets it create the
    // directories and the file.
    window->state |= PRJ_NEW;
    EXPECT_EQ(PrjCreateProjectFile(nullptr, window), 0);
    struct stat st;
    ASSERT_EQ(stat(window->file, &st), 0);
    // Only read and write for owner and group may be set, less whatever the umask removes: 0640
    // leaves 0 here, but 0644 would leave 0004 and fail.
    EXPECT_EQ(st.st_mode & 0777 & ~0660u, 0u);
    EXPECT_TRUE(messages.empty());
    // The flag is still set, so this call tries again and must refuse to replace the existing
    // file.
    EXPECT_EQ(PrjCreateProjectFile(nullptr, window), 1);
    EXPECT_EQ(PrjLastError, EEXIST);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Can't create project file."), std::string::npos);
}

TEST_F(ProjectPaths, MakeDirectoriesAsksOnceAndStopsAtFiles)
{
    ASSERT_EQ(mkdir((dir + "/a").c_str(), 0700), 0);
    std::string path = dir + "/a/b/c";
    answer = 2; // No
    // A refusal comes back as the answer itself, 2, and not even the first missing component is
    // made.
    EXPECT_EQ(PrjMakeDirectories(nullptr, window, True, path.c_str(), 0700), 2);
    EXPECT_FALSE(isDir(dir + "/a/b"));
    answer = 1;
    messages.clear();
    EXPECT_EQ(PrjMakeDirectories(nullptr, window, True, path.c_str(), 0700), 0);
    EXPECT_TRUE(isDir(path));
    ASSERT_EQ(messages.size(), 1u) << "one question for both missing components";
    EXPECT_NE(messages[0].find(path), std::string::npos);
    // With the whole path present there is nothing to ask, so the count of messages stays at 1.
    EXPECT_EQ(PrjMakeDirectories(nullptr, window, True, path.c_str(), 0700), 0);
    EXPECT_EQ(messages.size(), 1u);

    messages.clear();
    // A regular file from the demo copy stands where a directory is needed. Even with asking
    // turned off, the error is reported.
    std::string blocked = dir + "/main.c/x";
    EXPECT_EQ(PrjMakeDirectories(nullptr, window, False, blocked.c_str(), 0700), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Such a file already exists."), std::string::npos);
}

TEST_F(ProjectPaths, NodePathsKeepInnerBlanks)
{
    char buffer[PRJ_PATH_MAX];
    struct Case {
        const char *name;
        std::string stable;
    } cases[] = {
        {"a b.c", dir + "/a b.c"},
        {"  sub dir/x y.c \t", dir + "/sub dir/x y.c"},
        {"/abs/p q.c", "/abs/p q.c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(std::string(PrjNodeStablePath(buffer, node(1, 0, c.name))), c.stable) << c.name;
    // The option is set after the window record was made and must still take effect on the working
    // path.
    options["-work"] = dir + "/w";
    EXPECT_EQ(std::string(PrjNodeWorkingPath(buffer, node(1, 0, "a b.c"))), dir + "/w/demo/a b.c");
    EXPECT_STREQ(PrjNodeStablePath(buffer, nullptr), "");
    EXPECT_STREQ(PrjNodeStablePath(buffer, node(1, 0, nullptr)), "");
}

TEST_F(ProjectPaths, NodePathsOfModelObjects)
{
    openModel();
    char buffer[PRJ_PATH_MAX];
    NodeItem *source = node(1, idOf("main.o"), "main.o");
    EXPECT_EQ(std::string(PrjNodeStablePath(buffer, source)), dir + "/main.o");
    char *working = PdbGetWorkingPath(window->model, source->modelId);
    ASSERT_TRUE(working);
    // The model may give a path relative to the project directory, so it is made absolute before
    // comparing. It is released with free, unlike the XtFree used for strings from the Prj
    // functions.
    std::string want = working[0] == '/' ? working : dir + "/" + working;
    free(working);
    EXPECT_EQ(std::string(PrjNodeWorkingPath(buffer, source)), want);

    // Mode 1 keeps the directory and mode 2 only the base name. Both drop the node's suffix before
    // adding the given prefix and suffix, so "main.o" with "-I" and ".h" becomes "-Imain.h".
    char *name = PrjNodeFileName(1, "", "", source);
    EXPECT_EQ(std::string(name), dir + "/main");
    XtFree(name);
    name = PrjNodeFileName(2, "-I", ".h", source);
    EXPECT_STREQ(name, "-Imain.h");
    XtFree(name);
}

TEST_F(ProjectPaths, LabelsShortenPathsUnderTheProjectAndHome)
{
    // A file anywhere below this root is labelled by its base name alone, "y.c" and not "sub/y.c".
    // Relative names are shortened only when baseName is set, and the node's path keeps the full
    // name in each case.
    snprintf(window->stableRoot, sizeof window->stableRoot, "/p/dir");
    struct Case {
        std::string name;
        Boolean baseName;
        std::string label;
    } cases[] = {
        {"/p/dir/x.c", False, "x.c"},
        {"/p/dir/sub/y.c", False, "y.c"},
        {home() + "/other/z.c", False, "~/other/z.c"},
        {"/usr/include/w.h", False, "/usr/include/w.h"},
        {"lib/a b.c", True, "a b.c"},
        {"lib/a.c", False, "lib/a.c"},
    };
    for (const Case &c : cases) {
        NodeItem *n = node(1, 0, nullptr);
        PrjNodeSetNameAndLabel(c.name.c_str(), nullptr, n, c.baseName);
        EXPECT_EQ(std::string(n->label), c.label) << c.name;
        EXPECT_EQ(std::string(n->path), c.name);
    }
}

TEST_F(ProjectPaths, RecordedDigestSurvivesReplacementEvenWhenItStartsWithZero)
{
    openModel();
    NodeItem *app = node(1, idOf("app"), "app");
    auto *first = reinterpret_cast<NodeRcInfo *>(XtCalloc(1, sizeof(NodeRcInfo)));
    first->digest[5] = 7; // first byte 0
    first->digestRecorded = True;
    first->revision = XtNewString("1.4");
    // A non-null module sets PRJ_NODE_RC on the node; the second record has none, so replacing the
    // first clears the flag again.
    first->module = reinterpret_cast<void *>(0x10);
    PrjNodeSetRcInfo(app, first);
    EXPECT_TRUE(app->flags & PRJ_NODE_RC);

    auto *second = reinterpret_cast<NodeRcInfo *>(XtCalloc(1, sizeof(NodeRcInfo)));
    second->revision = XtNewString("1.5");
    // The node keeps the very record it is given and releases the old one's role to it, so first
    // must not be used from here on. The digest is carried over because second has none of its
    // own, while its revision "1.5" stands.
    PrjNodeSetRcInfo(app, second);
    EXPECT_FALSE(app->flags & PRJ_NODE_RC);
    ASSERT_EQ(PrjNodeGetRcInfo(app), second);
    EXPECT_TRUE(second->digestRecorded);
    EXPECT_EQ(second->digest[5], 7);

    // Reserving copies revision and digest, with the digest's own flag.
    PrjNodeSetDeskItem(app, reinterpret_cast<XtPointer>(0x100));
    ReservedFile *entry = PrjNodeGetReservedLink(app);
    ASSERT_TRUE(entry);
    EXPECT_STREQ(entry->version, "1.5");
    EXPECT_TRUE(entry->flags & PRJ_RESERVED_DIGEST);
    EXPECT_EQ(entry->cksum[0], 0);
    EXPECT_EQ(entry->cksum[5], 7);
    EXPECT_EQ(entry->uniqueId, PdbGetUniqueId(window->model, app->modelId));
    EXPECT_EQ(entry->objectId, app->modelId);

    // A digest never recorded is not copied.
    NodeItem *util = node(1, idOf("util.o"), "util.o");
    PrjNodeSetRevision(util, XtNewString("2.1"));
    PrjNodeSetDeskItem(util, reinterpret_cast<XtPointer>(0x200));
    ASSERT_TRUE(PrjNodeGetReservedLink(util));
    EXPECT_FALSE(PrjNodeGetReservedLink(util)->flags & PRJ_RESERVED_DIGEST);
    PrjNodeSetRcInfo(util, nullptr);
    PrjNodeSetRcInfo(app, nullptr);
}

TEST_F(ProjectPaths, ReservingReusesStateFileEntriesAndFreeSlots)
{
    openModel();
    NodeItem *app = node(1, idOf("app"), "app");
    int uid = PdbGetUniqueId(window->model, app->modelId);
    // A uniqueId of 0 marks a free slot, so an object with that id could not be told from the
    // empty entry 0.
    ASSERT_NE(uid, 0);
    ProjectViewState *view = window->view;
    view->reservedCount = 2;
    view->reserved = reinterpret_cast<ReservedFile *>(XtCalloc(2, sizeof(ReservedFile)));
    view->reserved[1].uniqueId = uid; // as read from the state file
    view->reserved[1].version = XtNewString("3.0");

    PrjNodeSetDeskItem(app, reinterpret_cast<XtPointer>(0x100));
    // The entry is found by unique id, so slot 1 is reused though slot 0 is free, and the array
    // does not grow.
    EXPECT_EQ(PrjNodeGetReservedLink(app), &view->reserved[1]);
    EXPECT_EQ(view->reservedCount, 2);
    EXPECT_EQ(view->reserved[1].objectId, app->modelId);

    NodeItem *main = node(1, idOf("main.o"), "main.o");
    PrjNodeSetDeskItem(main, reinterpret_cast<XtPointer>(0x200));
    EXPECT_EQ(PrjNodeGetReservedLink(main), &view->reserved[0]) << "the free slot is taken first";

    // Taking the node off the desk empties its slot for reuse without moving the others.
    PrjNodeSetDeskItem(app, nullptr);
    EXPECT_EQ(PrjNodeGetReservedLink(app), nullptr);
    EXPECT_EQ(PrjNodeGetDeskItem(app), nullptr);
    EXPECT_EQ(view->reserved[1].uniqueId, 0);
    EXPECT_EQ(view->reserved[1].version, nullptr);
    EXPECT_EQ(view->reserved[0].objectId, main->modelId) << "other entries stay";
}

TEST_F(ProjectPaths, StateStaysUntilTheLastTreeItemGoes)
{
    openModel();
    NodeItem *app = node(1, idOf("app"), "app");
    // Both nodes name the same model object and so share one state: what is set through either is
    // read through the other.
    NodeItem *clone = node(1, app->modelId, "app");
    // These addresses are only stored and compared; they must not be dereferenced.
    auto *mainItem = reinterpret_cast<t_node *>(0x1000);
    auto *cloneItem = reinterpret_cast<t_node *>(0x2000);
    PrjNodeAddTreeItem(app, mainItem);
    PrjNodeAddTreeItem(clone, cloneItem);
    PrjNodeAddTreeItem(clone, cloneItem);
    EXPECT_EQ(PrjFirstTreeItemOf(clone), mainItem);
    EXPECT_EQ(PrjLastTreeItemOf(app), cloneItem);

    PrjNodeAddParam(app, PRJ_KEY_RUN_PARAMS, "-a");
    PrjNodeAddParam(app, PRJ_KEY_RUN_PARAMS, "-b");
    // With the newest first, the list goes from "-a" to "-b, -a"; the repeated "-a" then moves to
    // the front, and the count stays 2.
    PrjNodeAddParam(clone, PRJ_KEY_RUN_PARAMS, "-a");
    l_list *params = PrjNodeGetRunParams(app);
    ASSERT_TRUE(params);
    ASSERT_EQ(params->count, 2);
    EXPECT_STREQ(static_cast<char *>(params->head->data), "-a") << "newest first, no duplicate";
    PrjNodeSetEditor(app, 42);
    PrjNodeSetRevision(app, XtNewString("1.1"));

    PrjNodeReleaseState(app, mainItem);
    EXPECT_EQ(PrjNodeGetEditor(clone), 42);
    EXPECT_TRUE(PrjNodeGetRunParams(clone));
    EXPECT_STREQ(PrjNodeGetRevision(clone), "1.1");
    // One release is enough for cloneItem although it was added twice, and as the last item it
    // takes the shared state with it.
    PrjNodeReleaseState(clone, cloneItem);
    EXPECT_EQ(PrjNodeGetEditor(clone), 0);
    EXPECT_FALSE(PrjNodeGetRunParams(clone));
    EXPECT_FALSE(PrjNodeGetRcInfo(clone));
    EXPECT_FALSE(PrjFirstTreeItemOf(clone));
}

TEST_F(ProjectPaths, GettersAndSettersIgnoreNodesWithoutState)
{
    NodeItem *loose = node(1, 0, "x.c"); // no model
    PrjNodeSetEditor(loose, 5);
    PrjNodeSetRepository(loose, XtNewString("RCS/x.c,v"));
    EXPECT_EQ(PrjNodeGetEditor(loose), 0);
    EXPECT_EQ(PrjNodeGetRepository(loose), nullptr);
    EXPECT_EQ(PrjNodeGetRcInfo(nullptr), nullptr);
}

// ---- builtins and the shell runner -----------------------------------------

// The command line of TEXT for NODE through the tool commands' expander
// with the project's handlers; "NULL" when the expansion failed.
std::string expandFor(const char *text, NodeItem *node, int flags = BUILTIN_FOR_SHELL)
{
    PrjInstallBuiltinHandlers();
    BuiltinCommand command{nullptr, 0, XtNewString(text)};
    EXPECT_EQ(BuiltinParse(nullptr, &command), 0) << text;
    // A null result means failure and is turned into "NULL", to keep it apart from an expansion
    // that is merely empty. XtFree accepts the null pointer.
    char *line = BuiltinExpand(nullptr, flags, &command, node, nullptr);
    std::string out = line ? line : "NULL";
    XtFree(line);
    BuiltinFreeNodes(&command);
    XtFree(command.text);
    return out;
}

TEST_F(ProjectPaths, BuiltinsGiveDirectoriesAndQuotedNames)
{
    NodeItem *n = node(1, 0, "my prog");
    EXPECT_EQ(expandFor("#TarvelPrjSrcDir", n, 0), dir);
    EXPECT_EQ(expandFor("cd #TarvelPrjSrcDir", nullptr), "cd ") << "no node, no directory";
    char *quoted = XjtShellQuote((dir + "/my prog").c_str());
    EXPECT_EQ(expandFor("run #TarvelExecute", n), "run " + std::string(quoted) + " ");
    XtFree(quoted);
    struct {
        const char *form, *expected;
    } forms[] = {{"<", "/d/x"}, {"*", "x"}, {"@", "/d/x.c"}};
    NodeItem *x = node(1, 0, "d/x.c");
    for (const auto &f : forms) {
        // Expectations starting with a slash are relative to the scratch directory: for "d/x.c",
        // "<" gives the full path without suffix, "*" the base name without suffix and "@" the
        // full path.
        std::string expected = f.expected[0] == '/' ? dir + f.expected : f.expected;
        EXPECT_EQ(expandFor((std::string("#TarvelNodeName(") + f.form + ")").c_str(), x, 0), expected) << f.form;
    }
    EXPECT_EQ(PrjFindBuiltinHandler("NoSuchBuiltin"), nullptr);
    EXPECT_TRUE(PrjFindBuiltinHandler("TarvelRunParams"));
}

// Edit and view go to the editor link's procedures with the node.
TEST_F(ProjectPaths, EditAndViewOpenTheNodeThroughTheEditorLink)
{
    // The hooks are plain function pointers, so the lambdas cannot capture anything and need a
    // static list, which is cleared in case the test runs again.
    static std::vector<std::pair<std::string, NodeItem *>> opened;
    opened.clear();
    prjEditNodeProc = [](Widget, NodeItem *n) { opened.push_back({"edit", n}); };
    prjViewNodeProc = [](Widget, NodeItem *n) { opened.push_back({"view", n}); };
    NodeItem *n = node(1, 0, "x.c");
    EXPECT_EQ(expandFor("#TarvelEdit#TarvelView", n), "");
    prjEditNodeProc = prjViewNodeProc = nullptr;
    EXPECT_EQ(expandFor("#TarvelEdit", n), "") << "without the editor link nothing opens";
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::make_pair(std::string("edit"), n));
    EXPECT_EQ(opened[1], std::make_pair(std::string("view"), n));
}

TEST_F(ProjectPaths, TerminalTitleCannotEscapeItsQuotes)
{
    std::string marker = dir + "/escaped";
    // The single quote and the command substitution would both take effect in a badly quoted
    // title; the marker file then shows that touch ran.
    std::string title = "it's $(touch " + marker + ")";
    char *line = PrjTerminalCommand(title.c_str(), "make");
    std::string text = line;
    XtFree(line);
    EXPECT_EQ(text.rfind("xterm -title ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), " \"");
    // Let the shell read the line up to the loader: echo the title back.
    std::string title_part = text.substr(strlen("xterm -title "));
    // The title itself holds no " -e ", so the first one found ends the quoted title.
    title_part = title_part.substr(0, title_part.find(" -e "));
    char *out = nullptr;
    ASSERT_EQ(PrjRunShellSync(nullptr, ("printf %s " + title_part).c_str(), nullptr, &out), 1);
    ASSERT_TRUE(out);
    EXPECT_EQ(std::string(out), title);
    XtFree(out);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST_F(ProjectPaths, ShellRunnerCapturesWholeOutput)
{
    struct Case {
        const char *command;
        const char *want; // NULL: no text
        int exit;
    } cases[] = {
        {"true", nullptr, 0},
        {"echo out; echo err >&2; exit 3", "out\nerr\n", 3},
        {"echo only-error >&2", "only-error\n", 0},
        {"read x; echo \"[$x]\"", "[]\n", 0}, // standard input is empty
    };
    for (const Case &c : cases) {
        // A non-null start value shows that the runner itself stores null when a command prints
        // nothing.
        char *out = reinterpret_cast<char *>(1);
        int status = -1;
        ASSERT_EQ(PrjRunShellSync(nullptr, c.command, nullptr, &out, &status), 1) << c.command;
        if (c.want)
            EXPECT_STREQ(out, c.want) << c.command;
        else
            EXPECT_EQ(out, nullptr) << c.command;
        // The status is in the form wait gives, so the exit code is valid only after this check.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.command;
        XtFree(out);
    }
    char *out = nullptr;
    EXPECT_EQ(PrjRunShellSync(nullptr, "", nullptr, &out), 0);

    // Far more than a pipe holds, written in one go: all of it arrives.
    ASSERT_EQ(PrjRunShellSync(nullptr, "head -c 3000000 /dev/zero | tr '\\0' x; echo end", nullptr, &out), 1);
    ASSERT_TRUE(out);
    // 3,000,000 characters plus the four of "end\n". The zero bytes are turned into x because
    // strlen would stop at the first of them.
    EXPECT_EQ(strlen(out), 3000004u);
    EXPECT_EQ(std::string(out + 3000000), "end\n");
    XtFree(out);

    // The list replaces the whole environment instead of adding to it, so HOME expands to nothing.
    char *env[] = {const_cast<char *>("ONLY=here"), nullptr};
    ASSERT_EQ(PrjRunShellSync(nullptr, "echo \"$ONLY:$HOME\"", env, &out), 1);
    EXPECT_STREQ(out, "here:\n");
    XtFree(out);
}

} // namespace
