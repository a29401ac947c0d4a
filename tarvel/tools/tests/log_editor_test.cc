// From log lines to the editor: file names found in lines, a message line
// opened in our editor server (a real process on loopback) at its line
// with a bookmark, "Correct error(s)" over a real compiler's errors, and
// moving between message lines.
#include "log_test_support.h"

#include <X11/Xatom.h>
#include <fstream>
#include <algorithm>
#include <map>
#include <sstream>
#include <unistd.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_writer.h"
#include "protocol/originator.h"
#include "toolcnf.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

// The tool configuration of the installation root: the editable types.
void loadFileTypes() {
    static bool done = false;
    if (done)
        return;
    done = true;
    tvtApp();
    ASSERT_EQ(AppReadToolConfig(TARVEL_TEST_ROOT "/tarvel.cnf"), 0);
    ASSERT_EQ(AppSetupFileTypes(xjtTopLevel, TARVEL_TEST_ROOT), 0);
}

EditorMarks marksOf(const std::string &path) { return readEditorMarks(XtDisplay(xjtTopLevel), path); }

// Pumps until the editor of PATH shows what COND wants.
bool waitMarks(const std::string &path, const std::function<bool(const EditorMarks &)> &cond, int ms = 8000) {
    struct C {
        std::string path;
        const std::function<bool(const EditorMarks &)> *cond;
    } c{path, &cond};
    return TvtPumpUntil(
        tvtApp(), ms, [](void *p) {
            auto *c = static_cast<C *>(p);
            return (*c->cond)(marksOf(c->path));
        },
        &c);
}

struct EditorServerFixture : ::testing::Test {
    Server server;
    std::string dir;
    void SetUp() override {
        loadFileTypes();
        ASSERT_TRUE(server.start(0)) << server.problem;
        BrevPort = (unsigned short)server.port;
        char tmpl[] = "/tmp/logedit.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    void TearDown() override {
        server.kill();
        TvtPumpUntil(tvtApp(), 5000, [](void *) { return GetEditorServerConnection() == nullptr; }, nullptr);
        EXPECT_EQ(chdir("/tmp"), 0);
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    std::string write(const char *name, const std::string &text) {
        std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
};

// The page's item whose label is TEXT.
t_node *itemLabelled(LogPage *page, const std::string &text) {
    for (t_node *n = XmPrjTreeGetFirstNode(page->tree); n; n = XmPrjTreeGetNextNode(page->tree, n))
        if (const char *l = XmPrjTreeGetNameItem(page->tree, n))
            if (text == l)
                return n;
    return nullptr;
}

// What the project gives the log window: its originator and stable root;
// no node has any file.
struct TestProject {
    int originator = 0;
    std::string root;
    std::string working, makefile;  // the working makefile and its source
    static char *sourceOfGenerated(void *data, const char *path, int *line, Boolean *view, char **note) {
        auto *p = static_cast<TestProject *>(data);
        return LogSourceOfGenerated(path, p->working.c_str(), p->makefile.c_str(), line, view, note);
    }
    static int nodeEditor(void *, const char *, Boolean, Boolean *found) {
        *found = False;
        return 0;
    }
    static int originatorOf(void *data) { return static_cast<TestProject *>(data)->originator; }
    static char *stableRoot(void *data) { return XtNewString(static_cast<TestProject *>(data)->root.c_str()); }
    void link(LogProject &project) {
        project.editorLink.data = this;
        project.editorLink.nodeEditor = nodeEditor;
        project.editorLink.originator = originatorOf;
        project.editorLink.stableRoot = stableRoot;
        if (!working.empty())
            project.editorLink.sourceOfGenerated = sourceOfGenerated;
    }
    // Registers with the editor server, hands the link to PROJECT with
    // STABLEROOT as the stable root, and loads the build-output filters.
    void open(LogProject &project, const std::string &stableRoot) {
        root = stableRoot;
        originator = CreateEditorOriginator(tvtApp(), "me", DisplayString(XtDisplay(xjtTopLevel)), "logtest", 0,
                                            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(originator, 0);
        link(project);
        AppLoadBuildFilters(xjtTopLevel);
        ASSERT_GT(erlGroupCount, 0);
    }
};

}  // namespace

TEST(LogEditorLinks, FileNamesWithEditableSuffixesAreFoundInLines) {
    loadFileTypes();
    struct Case {
        const char *line;
        bool found;
        const char *file;
        int number;
        const char *text;  // nullptr: none
    } cases[] = {
        {"a.c:7: undefined", true, "a.c", 7, "undefined"},
        {"In file src/util.cc:12: 'x' was not declared", true, "src/util.cc", 12, "'x' was not declared"},
        {"\"lib/list.h(30): missing", true, "lib/list.h", 30, "missing"},
        {"see 'main.cpp' for details", true, "main.cpp", 0, nullptr},
        {"make: *** [all] Error 1", false, nullptr, 0, nullptr},
        {"program.o: linked", false, nullptr, 0, nullptr},   // object files are no editable type
        {"notes.cabbage: here", false, nullptr, 0, nullptr},  // ".c" must end the name
        {"ends with a.c", false, nullptr, 0, nullptr},         // nothing after the name
    };
    for (const Case &c : cases) {
        std::vector<char> buffer(strlen(c.line) + 1);
        char *file = nullptr, *text = nullptr;
        int number = -1;
        Boolean found = LogFindFileInLine(buffer.data(), c.line, &file, &text, &number);
        EXPECT_EQ(bool(found), c.found) << c.line;
        if (!found || !c.found)
            continue;
        EXPECT_STREQ(file, c.file) << c.line;
        EXPECT_EQ(number, c.number) << c.line;
        EXPECT_STREQ(text ? text : "(none)", c.text ? c.text : "(none)") << c.line;
    }
}

TEST_F(EditorServerFixture, StandaloneLineOpensTheFileAtItsLineWithABookmark) {
    std::string a = write("a.c", "int a;\nint b;\nint c;\nint d;\nint e;\nint f;\nint g;\nint h;\n");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    LogWindow *w = nullptr;
    LogRunCommandStandalone(xjtTopLevel, &w, "printf 'make: Error 1\\na.c:7: undefined\\n'", nullptr, nullptr,
                            False);
    ASSERT_TRUE(w);
    LogPage *page = w->currentPage;
    ASSERT_TRUE(logWaitFor(page, "Execution complete"));
    // A line without an editable file name opens nothing.
    t_node *plain = itemLabelled(page, "make: Error 1");
    ASSERT_TRUE(plain);
    XmPrjTreeSetItem(page->tree, plain, False);
    LogGotoSelected(w);
    TvtPump(tvtApp(), 300);
    EXPECT_FALSE(marksOf(a).found);
    EXPECT_EQ(w->editorCount, 0);
    // "a.c:7: undefined": a.c at line 7 with the bookmark "undefined".
    XmPrjTreeSetItem(page->tree, itemLabelled(page, "a.c:7: undefined"), False);
    LogGotoSelected(w);
    ASSERT_TRUE(waitMarks(a, [](const EditorMarks &m) { return m.line == 7 && m.bookmarks.size() == 1; }));
    EXPECT_EQ(marksOf(a).bookmarks[7], "undefined");
    ASSERT_EQ(w->editorCount, 1);
    EXPECT_EQ(w->editors[0].openedHere, 1);
    TvtScreenshot(XtDisplay(xjtTopLevel), DefaultRootWindow(XtDisplay(xjtTopLevel)), "log_editor_standalone");
    // The editor's close reaches the window: it leaves the list.
    ChangeEditorState(w->editors[0].editor, "close", (char *)nullptr);
    ASSERT_TRUE(TvtPumpUntil(tvtApp(), 5000, [](void *p) { return static_cast<LogWindow *>(p)->editorCount == 0; },
                             w));
    LogWindowClose(w);
    TvtPump(tvtApp(), 50);
}

TEST_F(EditorServerFixture, CorrectErrorsBookmarksEveryMessageAndNavigationWalksThem) {
    write("one.cc", "int f() {\n  return undeclared_a;\n}\nint g() { return undeclared_b; }\n");
    write("two.cc", "void h() {\n  missing_call();\n}\n");
    ProjectStandIn p;
    p.addTool("g++", "g++");
    TestProject project;
    ASSERT_NO_FATAL_FAILURE(project.open(p.project, dir));
    std::string cmd = "cd '" + dir + "' && echo g++ -c one.cc two.cc && g++ -c one.cc two.cc";
    LogRunCommand(p.form, &p.log, &p.project, cmd.c_str(), nullptr, nullptr, False);
    LogPage *page = p.log->currentPage;
    ASSERT_TRUE(logWaitIdle(page, 30000));
    // Three errors in two files, each a message line.
    std::vector<std::string> messages;
    for (auto &l : logLabels(page->tree))
        if (l.rfind("error \"", 0) == 0)
            messages.push_back(l);
    ASSERT_EQ(messages.size(), 3u) << logJoined(page->tree);

    LogCorrectErrors(p.log);
    std::string one = dir + "/one.cc", two = dir + "/two.cc";
    ASSERT_TRUE(waitMarks(one, [](const EditorMarks &m) { return m.bookmarks.size() == 2 && m.line == 2; }))
        << "one.cc: " << marksOf(one).bookmarks.size() << " bookmarks, line " << marksOf(one).line;
    ASSERT_TRUE(waitMarks(two, [](const EditorMarks &m) { return m.bookmarks.size() == 1; }));
    EXPECT_NE(marksOf(one).bookmarks[2].find("undeclared_a"), std::string::npos);
    EXPECT_NE(marksOf(one).bookmarks[4].find("undeclared_b"), std::string::npos);
    EXPECT_NE(marksOf(two).bookmarks[2].find("missing_call"), std::string::npos);
    EXPECT_EQ(p.log->editorCount, 2);
    for (int i = 0; i < p.log->editorCount; i++)
        EXPECT_EQ(p.log->editors[i].bookmarkCount, 0);
    TvtScreenshot(XtDisplay(xjtTopLevel), DefaultRootWindow(XtDisplay(xjtTopLevel)), "log_editor_correct_errors");

    // "Correct error(s)" again does not pile bookmarks up.
    LogCorrectErrors(p.log);
    TvtPump(tvtApp(), 300);
    EXPECT_EQ(marksOf(one).bookmarks.size(), 2u);

    // Next error from the first line visits the three messages in order,
    // then stays on the last; previous goes back.
    XmPrjTreeSetItem(page->tree, XmPrjTreeGetFirstNode(page->tree), False);
    std::vector<std::string> visited;
    for (int i = 0; i < 4; i++) {
        LogNavigate(p.log, 1);
        visited.push_back(XmPrjTreeGetNameItem(page->tree, XmPrjTreeGetSelectedItem(page->tree)));
    }
    EXPECT_EQ(visited, (std::vector<std::string>{messages[0], messages[1], messages[2], messages[2]}));
    LogNavigate(p.log, 2);
    EXPECT_EQ(XmPrjTreeGetNameItem(page->tree, XmPrjTreeGetSelectedItem(page->tree)), messages[1]);

    // Choosing a message opens its file at its line.
    ChangeEditorState(p.log->editors[1].editor, "line", 1, (char *)nullptr);
    LogGotoSelected(p.log);
    ASSERT_TRUE(waitMarks(one, [](const EditorMarks &m) { return m.line == 4; })) << marksOf(one).line;

    // "Clear all editor bookmarks" empties both editors.
    LogClearBookmarks(p.log);
    ASSERT_TRUE(waitMarks(one, [](const EditorMarks &m) { return m.bookmarks.empty(); }));
    ASSERT_TRUE(waitMarks(two, [](const EditorMarks &m) { return m.bookmarks.empty(); }));
    DestroyEditorOriginator(project.originator);
}

// The project shows a file that no editor has read-only, as it does for a
// node not on the desk: the log's "line" goes to that viewer.
struct ViewingProject : TestProject {
    std::map<std::string, int> viewers;
    static int nodeEditor(void *data, const char *path, Boolean open, Boolean *found) {
        auto *p = static_cast<ViewingProject *>(data);
        *found = True;
        int &editor = p->viewers[path];
        if (!editor && open) {
            editor = MbufClientRequestEdit(p->originator, 1, p->root.c_str(), path, nullptr, nullptr, 2, nullptr,
                                           "C", nullptr);
            // Dressed as the project dresses its viewers.
            CreateExternalMenu(editor, "&Actions", "&Compile", "&Make", (char *)nullptr);
            ChangeEditorState(editor, "title", "Viewer [test]: sixty.c ", "file_selection_dir", p->root.c_str(),
                              (char *)nullptr);
        }
        return editor;
    }
};

// An error at line 40 of 60 chosen twice (the second time after the user
// went back to the top): its viewer shows and selects line 40 each time.
void errorFarDownShownEachTime(EditorServerFixture &f, const std::string &picture) {
    const std::string &dir = f.dir;
    std::string text;
    for (int i = 1; i <= 60; i++)
        text += "int v" + std::to_string(i) + ";\n";
    f.write("sixty.c", text);
    ProjectStandIn p;
    ViewingProject project;
    ASSERT_NO_FATAL_FAILURE(project.open(p.project, dir));
    p.project.editorLink.nodeEditor = ViewingProject::nodeEditor;
    std::string cmd = "cd '" + dir + "' && printf 'sixty.c:40:5: error: boom\\n'";
    LogRunCommand(p.form, &p.log, &p.project, cmd.c_str(), nullptr, nullptr, False);
    LogPage *page = p.log->currentPage;
    ASSERT_TRUE(logWaitIdle(page, 30000));
    t_node *error = nullptr;
    for (t_node *n = XmPrjTreeGetFirstNode(page->tree); n && !error; n = XmPrjTreeGetNextNode(page->tree, n))
        if (const char *l = XmPrjTreeGetNameItem(page->tree, n))
            if (std::string(l).rfind("error \"", 0) == 0)
                error = n;
    ASSERT_TRUE(error) << logJoined(page->tree);
    const std::string title = "Viewer [test]: sixty.c ";
    auto shows40 = [](const EditorMarks &m) {
        std::pair<long, long> shown = shownLines(m);
        return m.line == 40 && shown.first <= 40 && 40 <= shown.second &&
               m.all.find("\nselection int v40;") != std::string::npos;
    };
    int round = 1;
    for (const char *time : {"first open", "open already, moved away"}) {
        SCOPED_TRACE(time);
        XmPrjTreeSetItem(page->tree, error, False);
        LogGotoSelected(p.log);
        EXPECT_TRUE(waitMarks(title, shows40)) << marksOf(title).all;
        TvtScreenshot(XtDisplay(xjtTopLevel), DefaultRootWindow(XtDisplay(xjtTopLevel)),
                      (picture + "_" + std::to_string(round++)).c_str());
        ASSERT_EQ(project.viewers.size(), 1u);
        // The user goes back to the top of the file.
        ChangeEditorState(project.viewers.begin()->second, "line", 1, (char *)nullptr);
        ASSERT_TRUE(waitMarks(title, [](const EditorMarks &m) { return shownLines(m).first == 1; }))
            << marksOf(title).all;
    }
    DestroyEditorOriginator(project.originator);
}

TEST_F(EditorServerFixture, AnErrorFarDownIsShownAndSelectedInItsViewerEachTime) {
    errorFarDownShownEachTime(*this, "log_editor_far_error");
}

// The same under a window manager, which places and sizes the viewer
// after it asked for its size.
TEST_F(EditorServerFixture, AnErrorFarDownIsShownUnderAWindowManagerToo) {
    std::string wm = TvtStartWindowManager(XtDisplay(xjtTopLevel));
    ASSERT_TRUE(wm.empty()) << wm;
    errorFarDownShownEachTime(*this, "log_editor_far_error_wm");
    TvtStopWindowManager(XtDisplay(xjtTopLevel));
}

// make's messages about the working makefile the project writes lead to
// the line of the project's makefile that holds the same text; a line only
// the working makefile has opens it read-only at that line.
TEST_F(EditorServerFixture, WorkingMakefileMessagesLeadToTheProjectMakefile) {
    for (const char *name : {"hello.mak", "hello.h"}) {
        std::ifstream in(std::string(TARVEL_TEST_SOURCE_DIR) + "/../../../samples/hello/" + name);
        ASSERT_TRUE(in) << name;
        std::stringstream text;
        text << in.rdbuf();
        write(name, text.str());
    }
    write("hello.c", "#include \"hello.h\"\nint main(void) { return missing; }\n");
    // The project database opens the makefile as a project and writes its
    // working makefile, as the project window does before a make.
    std::string mak = dir + "/hello.mak", wrk = dir + "/hello.wrk";
    PdbProject *model = PdbOpenProject(mak.c_str(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(model);
    PdbSetQuestionProc(model, [](const char *, unsigned, void *) { return 0; }, nullptr);
    PdbPopulate(model, [](ProjectWindow *, int, int *) {}, nullptr);
    ASSERT_EQ(PdbWriteWorking(model), 0);
    PdbFreeProject(model);

    ProjectStandIn p;
    p.addTool("make", "make");
    TestProject project;
    project.working = wrk;
    project.makefile = mak;
    ASSERT_NO_FATAL_FAILURE(project.open(p.project, dir));
    std::string cmd = "cd '" + dir + "' && make -f '" + wrk + "' hello.o";
    LogRunCommand(p.form, &p.log, &p.project, cmd.c_str(), nullptr, nullptr, False);
    LogPage *page = p.log->currentPage;
    ASSERT_TRUE(logWaitIdle(page, 30000));
    // make's own message names the recipe's line in the working makefile.
    std::string prefix = "error \"" + wrk + "\" ";
    t_node *item = nullptr;
    for (t_node *n = XmPrjTreeGetFirstNode(page->tree); n && !item; n = XmPrjTreeGetNextNode(page->tree, n))
        if (std::string(XmPrjTreeGetNameItem(page->tree, n)).rfind(prefix, 0) == 0)
            item = n;
    ASSERT_TRUE(item) << logJoined(page->tree);
    int wrkLine = atoi(XmPrjTreeGetNameItem(page->tree, item) + prefix.size());
    // That line's text, and where the project's makefile has it.
    auto lines = [](const std::string &path) {
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    };
    std::vector<std::string> made = lines(wrk), from = lines(mak);
    ASSERT_GE((int)made.size(), wrkLine);
    ASSERT_GT(wrkLine, 0);
    EXPECT_EQ(made[wrkLine - 1], "\t$(CC) $(CFLAGS) -c hello.c");
    int makLine = int(std::find(from.begin(), from.end(), made[wrkLine - 1]) - from.begin()) + 1;
    ASSERT_LE(makLine, (int)from.size());
    ASSERT_NE(makLine, wrkLine);  // the same number would be another line

    XmPrjTreeSetItem(page->tree, item, False);
    LogGotoSelected(p.log);
    ASSERT_TRUE(waitMarks("hello.mak", [makLine](const EditorMarks &m) { return m.line == makLine; }))
        << "hello.mak at " << marksOf("hello.mak").line << ", not " << makLine;
    EXPECT_NE(marksOf("hello.mak").bookmarks[makLine].find("Error"), std::string::npos);
    EXPECT_FALSE(marksOf("hello.wrk").found);
    TvtScreenshot(XtDisplay(xjtTopLevel), DefaultRootWindow(XtDisplay(xjtTopLevel)), "log_editor_working_makefile");

    // A line only the working makefile has (its absolute project
    // directory), named from the project's directory: the working
    // makefile, read-only, at that line.
    int only = int(std::find_if(made.begin(), made.end(), [](const std::string &l) {
                       return l.rfind("PROJECT_DIR = /", 0) == 0;
                   }) - made.begin()) + 1;
    ASSERT_LE(only, (int)made.size());
    ASSERT_EQ(std::find(from.begin(), from.end(), made[only - 1]), from.end());
    int editor = 0;
    std::string odd = "error \"hello.wrk\" " + std::to_string(only) + " odd";
    EXPECT_EQ(LogShowInEditor(page->tree, page, odd.c_str(), nullptr, nullptr, -1, &editor), only);
    ASSERT_NE(editor, 0);
    ChangeEditorState(editor, "line", only, (char *)nullptr);
    ASSERT_TRUE(waitMarks("hello.wrk", [only](const EditorMarks &m) { return m.line == only; }));
    EXPECT_EQ(marksOf("hello.wrk").bookmarks[only], "odd");
    // Read-only: a replacement sent to it changes nothing on disk.
    ChangeEditorState(editor, "replace", only, "PROJECT_DIR", "CHANGED", "dosave", (char *)nullptr);
    TvtPump(tvtApp(), 500);
    EXPECT_EQ(lines(wrk), made);
    TvtScreenshot(XtDisplay(xjtTopLevel), DefaultRootWindow(XtDisplay(xjtTopLevel)), "log_editor_working_view");
    DestroyEditorOriginator(project.originator);
}
