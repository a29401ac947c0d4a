// Making nodes from a project window: a real C++ project with a compile
// error built by make and g++ in the log, the working makefile rewritten,
// unsaved editors (our editor server as a real process) saved first, saves
// that fail or never come, collected command lines and series.
#include <gtest/gtest.h>

#include <Xm/MessageB.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "log.h"
#include "prj_desk_driver.h"
#include "prj_editor_reports.h"
#include "prj_window_fixture.h"
#include "prjdialogs.h"
#include "prjhooks.h"
#include "prjmake.h"
#include "prjnodes.h"
#include "prjview.h"
#include "projectdb/pdb_lifecycle.h"
#include "protocol/originator.h"
#include "toolcnf.h"
#include "toolkit/init.h"
#include "xtest_support.h"

// The AddressSanitizer runtime looks this function up by its unmangled name at start, hence extern
// "C". With strict_memcmp=0 its memcmp check stops at the first differing byte and does not demand
// that all n bytes be readable. Without the sanitizer nothing in this test calls it.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

// One "title: text" entry per error, in the order shown. SetUp empties the list, and a test that
// provokes several errors clears it between steps so that dialogs[0] is the newest.
std::vector<std::string> dialogs;
// Errors shown; questions of the database are answered Yes.
int recordDialog(Widget, const char *title, int, const char *text)
{
    // Dialogs with other titles are answered but leave no trace, so an empty list means that no
    // "Error" was shown, not that no dialog came up.
    if (!strcmp(title, "Error"))
        dialogs.push_back(std::string(title) + ": " + text);
    return 1;
}

int saveAnswer = 1;
// Counts the save questions, so that a test can tell a question that was skipped from one that was
// answered Yes.
int questions = 0;
int answerSave(Widget, const char *)
{
    questions++;
    return saveAnswer;
}

std::string readFile(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, without an error.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Collects the log in the order in which the tree hands out its nodes. A node without a name
// becomes an empty line, since a std::string must not be built from a null pointer.
std::vector<std::string> pageLines(LogPage *page)
{
    std::vector<std::string> out;
    for (t_node *n = XmPrjTreeGetFirstNode(page->tree); n; n = XmPrjTreeGetNextNode(page->tree, n))
        out.push_back(XmPrjTreeGetNameItem(page->tree, n) ? XmPrjTreeGetNameItem(page->tree, n) : "");
    return out;
}

// Searching backwards from position 0 can match only at the start of the line, so this is a
// "starts with" test: "Exit status" is found whatever follows it on the line.
bool hasLine(LogPage *page, const std::string &prefix)
{
    for (const std::string &l : pageLines(page))
        if (l.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// The whole log as one text, for failure messages and for comparing the log before and after a
// step.
std::string joined(LogPage *page)
{
    std::string s;
    for (const std::string &l : pageLines(page))
        s += l + "\n";
    return s;
}

// Each test gets a project copy of its own in a temporary directory, with a window on it. The
// editor server belongs to the fixture too, but openModified() starts it, so tests without open
// editors run without one.
struct MakeProject : ::testing::Test {
    std::string dir;
    ProjectWindow *window = nullptr;
    Server server;
    // 0 means that no originator was made; TearDown then has none to destroy.
    int originator = 0;

    void SetUp() override
    {
        tvtApp();
        // The tool configuration of the installation root: file types,
        // suffixes, the build tools.
        static bool configured = false;
        // The configuration is read once per process, as the tests share xjtTopLevel. The flag is
        // set before the reads, so a failed read is not tried again by the next test.
        if (!configured) {
            configured = true;
            ASSERT_EQ(AppReadToolConfig(TARVEL_TEST_ROOT "/tarvel.cnf"), 0);
            ASSERT_EQ(AppSetupFileTypes(xjtTopLevel, TARVEL_TEST_ROOT), 0);
        }
        // mkdtemp writes the final name over the X's in place, so the template has to be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/prjmake.XXXXXX";
        dir = mkdtemp(tmpl);
        // The "/." copies what is inside the fixture directory, not the directory itself, so
        // app.mak and main.c end up directly in dir. Tests may then rewrite them without touching
        // the fixture.
        ASSERT_EQ(system(("cp -r " TARVEL_TEST_SOURCE_DIR "/fixtures/builderr/. '" + dir + "'").c_str()), 0);
        dialogs.clear();
        questions = 0;
        saveAnswer = 1;
        // The two procedures answer from the test instead of a user. They and the time-out are set
        // again for every test because some tests change them and the values outlive the fixture.
        prjConditProc = recordDialog;
        prjSaveQuestionProc = answerSave;
        prjEditorSaveTimeout = 20000;
        PrjInstallModelHooks();
        window = PrjNewWindowRecord(xjtTopLevel, False, (dir + "/app.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window);
        // The window record has to exist first: the database is opened from its file field. On
        // failure the assertion prints pdbError.
        window->model = PdbOpenProject(window->file, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window->model) << pdbError;
        window->modelCheck = window->model;
        PrjAllocNodeKeys(window);
        PrjCreateMainWindow(xjtTopLevel, window);
        XtVaSetValues(window->w.shell, XmNx, 20, XmNy, 20, XmNwidth, 640, XmNheight, 420, nullptr);
        // Realizing creates the X window; XtWindow() of the shell, which the screenshots need,
        // gives nothing usable before that.
        XtRealizeWidget(window->w.shell);
        ASSERT_EQ(PrjPopulateTree(window), 0);
        PrjSetVisibility(window, True);
        TvtPump(tvtApp(), 300);
    }
    void TearDown() override
    {
        // Taken down in order: the originator while the server still runs, then the window, and
        // the server process last.
        if (originator)
            DestroyEditorOriginator(originator);
        if (window && window->self == window && window->w.shell)
            XtDestroyWidget(window->w.shell);
        TvtPump(tvtApp(), 100);
        server.kill();
        // The lost connection is noticed in the event loop, so the loop runs until the client side
        // has dropped it, for at most 5 seconds. Otherwise the next test, which starts another
        // server, could still find the old connection.
        TvtPumpUntil(tvtApp(), 5000, [](void *) { return GetEditorServerConnection() == nullptr; }, nullptr);
        // The process must not be left standing in the directory that the next line deletes.
        EXPECT_EQ(chdir("/tmp"), 0);
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    NodeItem *node(const char *label) { return prjtest::nodeLabelled(window, label); }
    // Null until a make has opened the log window, which the tests use as proof that nothing was
    // started. It is looked up anew on each call, since a later make may have another current
    // page.
    LogPage *page() { return window->logWindow ? window->logWindow->currentPage : nullptr; }
    // Runs the event loop until the make on this page is over. An idle page is not enough, it must
    // also hold the "Execution complete" line. That line comes after a failed make too, so true
    // says nothing about success. A null page gives false at once.
    bool waitEnd(LogPage *p, int ms = 60000)
    {
        return p && TvtPumpUntil(
                        tvtApp(), ms,
                        [](void *d) {
                            auto *pg = static_cast<LogPage *>(d);
                            return pg->runState == 0 && hasLine(pg, "Execution complete");
                        },
                        p);
    }
    // Opens NODE's file in our editor server with a change not saved yet.
    int openModified(NodeItem *n, long flags = 0)
    {
        // The first call in a test starts the server and later calls reuse it. BrevPort takes the
        // server's port before the originator below is created.
        if (!server.pid || server.pid < 0) {
            EXPECT_TRUE(server.start(0)) << server.problem;
            BrevPort = (unsigned short)server.port;
        }
        if (!originator)
            originator = CreateEditorOriginator(tvtApp(), "me", DisplayString(XtDisplay(xjtTopLevel)), "maketest", 0,
                                                nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(originator, 0);
        char path[PRJ_PATH_MAX];
        PrjNodeWorkingPath(path, n);
        int editor = MbufClientRequestEdit(originator, 1, dir.c_str(), path, prjtest::nodeReport, n, flags, nullptr,
                                           nullptr, nullptr);
        EXPECT_NE(editor, 0);
        PrjNodeSetEditor(n, editor);
        // The flags are set, not added to, so a mark left from an earlier editor of this node does
        // not carry over.
        PrjNodeSetEditorFlags(n, PRJ_EDITOR_OPEN);
        // A viewer takes no change (the server answers a replace with its
        // reason): it is only marked modified, as a make would find it.
        if (!(flags & 2)) {
            // After this the editor holds "greeting()" while the file on disk still has
            // "greeting(missing_arg)". The request is not answered on the spot, so the loop runs
            // until the report has put the 0x10 flag on the node.
            ChangeEditorState(editor, "replace", 6, "greeting(missing_arg)", "greeting()", (char *)nullptr);
            EXPECT_TRUE(TvtPumpUntil(
                tvtApp(), 8000, [](void *d) { return (PrjNodeGetEditorFlags(static_cast<NodeItem *>(d)) & 0x10) != 0; },
                n));
        } else
            PrjNodeSetEditorFlags(n, PRJ_EDITOR_OPEN | PRJ_EDITOR_MODIFIED);
        return editor;
    }
};

} // namespace

TEST_F(MakeProject, MakeTargetShowsTheCompilerErrorsThenBuildsAndRuns)
{
    NodeItem *app = node("app");
    ASSERT_TRUE(app);
    // The project changed: the working makefile is written before make.
    window->state |= PRJ_WORKING_OUTDATED;
    std::string wrk = std::string(window->model->workingDir) + window->model->projectName + ".wrk";
    // Removed so that the stat below can succeed only if this make wrote the file. The result is
    // not checked: the file may not exist yet.
    unlink(wrk.c_str());
    // 0 says that the make was started, not that it went well; its output arrives while waitEnd()
    // runs the event loop. The refused makes in the tests below give 2.
    ASSERT_EQ(PrjMakeNode(nullptr, window->w.shell, app, window), 0);
    EXPECT_FALSE(window->state & PRJ_WORKING_OUTDATED);
    struct stat st;
    EXPECT_EQ(stat(wrk.c_str(), &st), 0);
    ASSERT_TRUE(waitEnd(page())) << (page() ? joined(page()) : "no page");
    LogPage *p = page();
    // Both errors of main.c are message lines; make failed.
    int errors = 0;
    for (const std::string &l : pageLines(p))
        if (l.rfind("error \"", 0) == 0 && l.find("main.c\" ") != std::string::npos)
            errors++;
    EXPECT_EQ(errors, 2) << joined(p);
    EXPECT_TRUE(hasLine(p, "Exit status")) << joined(p);
    TvtScreenshot(XtDisplay(window->w.shell), XtWindow(window->w.shell), "prj_make_error");
    // The target went to the recent makes of the File menu.
    EXPECT_TRUE(PrjFindMenuItem(window->w.fileMenu, "recentTarget"));

    // Fixed on disk and made again with "run after make": the log ends with
    // the program's output.
    std::string source = readFile(dir + "/main.c");
    // Takes out the 11 characters of "missing_arg", so "greeting(missing_arg)" becomes
    // "greeting()"; the next line puts "0" for the 9 characters of "exit_code". If the fixture
    // loses one of these words, find() gives npos and replace() throws.
    source.replace(source.find("missing_arg"), 11, "");
    source.replace(source.find("exit_code"), 9, "0");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // make reads it.
    std::ofstream(dir + "/main.c") << source;
    window->makeFlags |= PRJ_MAKE_RUN;
    ASSERT_EQ(PrjMakeNode(nullptr, window->w.shell, app, window), 0);
    // The flag can go while the make is still running: PrjMakeNode has already taken the request
    // to run the program.
    window->makeFlags &= ~PRJ_MAKE_RUN;
    // The fixture is passed, not the page, so that page() is asked again on every check in case
    // the second make shows another page.
    ASSERT_TRUE(TvtPumpUntil(
        tvtApp(), 60000, [](void *d) { return hasLine(static_cast<MakeProject *>(d)->page(), "hello from app"); },
        this))
        << joined(page());
    EXPECT_TRUE(waitEnd(page()));
    EXPECT_FALSE(hasLine(page(), "error \""));
    EXPECT_FALSE(hasLine(page(), "Exit status"));
    TvtScreenshot(XtDisplay(window->w.shell), XtWindow(window->w.shell), "prj_make_run");
}

TEST_F(MakeProject, UnsavedEditorsAreOfferedBeforeMake)
{
    NodeItem *app = node("app"), *main = node("main.c");
    ASSERT_TRUE(app && main);
    const std::string before = readFile(dir + "/main.c");
    // Cancel gives 2 and leaves the file alone, No makes from the old text on disk, Yes saves
    // first. In the last case the answer would be Cancel if anyone asked; result 0 with a saved
    // file shows that the option saves without the question.
    struct Case {
        int answer;      // save question: 1 Yes, 2 No, 3 Cancel
        bool noQuestion; // option -sch on
        int result;
        bool saved;
    } cases[] = {{3, false, 2, false}, {2, false, 0, false}, {1, false, 0, true}, {3, true, 0, true}};
    for (const Case &c : cases) {
        // Puts the original text back, as a case that saved has changed the file and the editor
        // must again differ from the disk.
        std::ofstream(dir + "/main.c") << before;
        int editor = openModified(main);
        saveAnswer = c.answer;
        questions = 0;
        unsigned char on = c.noQuestion;
        IDECfgSetValue(window->options, "-sch", &on);
        LogPage *old = page();
        EXPECT_EQ(PrjMakeNode(nullptr, window->w.shell, app, window), c.result) << c.answer;
        EXPECT_EQ(questions, c.noQuestion ? 0 : 1);
        // The editor's text differs from the original, so any difference on disk means that the
        // editor was saved.
        EXPECT_EQ(readFile(dir + "/main.c") != before, c.saved) << c.answer;
        if (c.result == 2)
            EXPECT_EQ(page(), old); // nothing was started
        else
            EXPECT_TRUE(waitEnd(page()));
        // Each case opens an editor of its own. The report of the closing normally resets the
        // node; the two calls after the wait do it in any case, so the next case does not start
        // with this editor.
        ChangeEditorState(editor, "kill", (char *)nullptr);
        TvtPumpUntil(tvtApp(), 3000, [](void *d) { return PrjNodeGetEditor(static_cast<NodeItem *>(d)) == 0; }, main);
        PrjNodeSetEditor(main, 0);
        PrjNodeSetEditorFlags(main, 0);
    }
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(MakeProject, SavesThatFailOrNeverComeStopTheMakeWithAMessage)
{
    NodeItem *app = node("app"), *main = node("main.c");
    ASSERT_TRUE(app && main);
    // A file the editor server cannot write (a FIFO took its place): its
    // failure stops the make.
    int editor = openModified(main);
    ASSERT_EQ(unlink((dir + "/main.c").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/main.c").c_str(), 0644), 0);
    EXPECT_EQ(PrjMakeNode(nullptr, window->w.shell, app, window), 2);
    EXPECT_EQ(page(), nullptr);
    ASSERT_EQ(dialogs.size(), 1u);
    // Only the start of the message is compared; the reason after the line break is left open.
    EXPECT_EQ(dialogs[0].rfind("Error: Can't save ^b`main.c'^b:\n", 0), 0u) << dialogs[0];
    ChangeEditorState(editor, "kill", (char *)nullptr);
    // The next open of the file must not find this editor still closing.
    static int killed;
    // The lambda captures nothing, so the editor number reaches it through a static variable.
    killed = editor;
    ASSERT_TRUE(TvtPumpUntil(tvtApp(), 5000, [](void *) { return GetNameByEditor(killed) == nullptr; }, nullptr));
    // The FIFO has to go before the copy: cp would open it for writing and wait for a reader that
    // never comes.
    unlink((dir + "/main.c").c_str());
    ASSERT_EQ(system(("cp " TARVEL_TEST_SOURCE_DIR "/fixtures/builderr/main.c '" + dir + "'").c_str()), 0);
    PrjNodeSetEditor(main, 0);
    PrjNodeSetEditorFlags(main, 0);

    // A viewer refuses to save, and says so: that stops the make too.
    dialogs.clear();
    // Flag 2 opens a viewer. openModified() then sends no change and just marks the node as
    // modified, which is enough for the make to try a save.
    editor = openModified(main, 2);
    EXPECT_EQ(PrjMakeNode(nullptr, window->w.shell, app, window), 2);
    ASSERT_EQ(dialogs.size(), 1u);
    // The message carries the path with symbolic links resolved, so the expected text is built
    // from the canonical directory and not from dir.
    EXPECT_EQ(dialogs[0], "Error: Can't save ^b`main.c'^b:\nCan't save " + std::filesystem::canonical(dir).string() +
                              "/main.c: the file was opened read-only");

    // A server that does not answer: the wait ends with its time-out.
    dialogs.clear();
    prjEditorSaveTimeout = 1500;
    // A stopped process keeps its connection open but answers nothing, so the wait is ended by the
    // 1.5 second time-out and not by a lost connection.
    ASSERT_EQ(::kill(server.pid, SIGSTOP), 0);
    EXPECT_EQ(PrjMakeNode(nullptr, window->w.shell, app, window), 2);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], "Error: The editor server did not save ^b`main.c'^b in time.");

    // The user stops waiting with the dialog's button.
    dialogs.clear();
    // Long enough that the button, not the time-out, ends the wait.
    prjEditorSaveTimeout = 30000;
    struct Stopper {
        Widget shell;
        bool pressed = false;
    } stopper{window->w.shell};
    // A timer that presses "Stop waiting" as soon as the dialog is up.
    static Stopper *current = nullptr;
    // PrjMakeNode does not return while it waits, so the button has to be pressed from a timer
    // inside its event loop. The timer procedure is a static function and finds the stopper
    // through this pointer.
    current = &stopper;
    struct Tick {
        static void proc(XtPointer, XtIntervalId *)
        {
            Widget box = XtNameToWidget(current->shell, "*editorSaveWait");
            if (box && XtIsManaged(box)) {
                TvtScreenshot(XtDisplay(box), XtWindow(XtParent(box)), "prj_make_save_wait");
                XtCallCallbacks(XmMessageBoxGetChild(box, XmDIALOG_CANCEL_BUTTON), XmNactivateCallback, nullptr);
                current->pressed = true;
                return;
            }
            // An Xt time-out fires once, so the procedure sets itself again every 100 ms until the
            // dialog is managed.
            XtAppAddTimeOut(tvtApp(), 100, proc, nullptr);
        }
    };
    XtAppAddTimeOut(tvtApp(), 100, Tick::proc, nullptr);
    EXPECT_EQ(PrjMakeNode(nullptr, window->w.shell, app, window), 2);
    EXPECT_TRUE(stopper.pressed);
    // Stopping by hand is the user's own choice: unlike the time-out it gives 2 without an error
    // message.
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(page(), nullptr);
    ::kill(server.pid, SIGCONT);
    // The server was woken by SIGCONT just before, so it can take this request again.
    ChangeEditorState(editor, "kill", (char *)nullptr);
}

TEST_F(MakeProject, CollectedCommandLinesAndSeries)
{
    NodeItem *app = node("app"), *greet = node("greet.o"), *clean = node("clean");
    ASSERT_TRUE(app && greet && clean);
    // PrjRunMake is called directly here, so the test writes the makefile that the command line
    // names.
    PrjWriteMakefile(window->w.shell, window);
    // Collected only: the command line is kept, nothing runs.
    window->makeFlags = PRJ_MAKE_COLLECT;
    ASSERT_EQ(PrjRunMake(window, greet, nullptr), 0);
    ASSERT_TRUE(window->makeCommand);
    EXPECT_NE(std::string(window->makeCommand).find("app.wrk"), std::string::npos) << window->makeCommand;
    EXPECT_EQ(window->logWindow, nullptr);
    // Collected and run: one make for both, in their order.
    window->makeFlags = PRJ_MAKE_COLLECT | PRJ_MAKE_COLLECT_RUN;
    ASSERT_EQ(PrjRunMake(window, clean, nullptr), 0);
    window->makeFlags = 0;
    EXPECT_TRUE(waitEnd(page()));
    std::string command = page()->command ? page()->command : "";
    // First and last position being equal means that the makefile is not named a second time: the
    // two targets share one make.
    EXPECT_EQ(command.find("app.wrk"), command.rfind("app.wrk")) << command;
    EXPECT_LT(command.find("'greet.o'"), command.find("'clean'")) << command;
    EXPECT_TRUE(hasLine(page(), "gcc -O0 -c greet.c")) << joined(page());
    EXPECT_TRUE(hasLine(page(), "rm -f app main.o greet.o")) << joined(page());
    // The line is freed and cleared so that nothing collected is left over when the series starts.
    XtFree(window->makeCommand);
    window->makeCommand = nullptr;

    // A series of two: the second make starts when the first ends, with
    // "clean" as make argument; the index goes down to 0.
    NodeItem *nodes[] = {app, clean};
    ASSERT_EQ(PrjMakeSeries(window, nodes, 2), 0);
    // The first make is running and one node is still to come. The index reaches 0 when the second
    // make starts, so its end is waited for separately below.
    EXPECT_EQ(window->makeSeriesIndex, 1);
    ASSERT_TRUE(TvtPumpUntil(
        tvtApp(), 60000, [](void *d) { return static_cast<ProjectWindow *>(d)->makeSeriesIndex == 0; }, window));
    EXPECT_TRUE(waitEnd(page()));
    EXPECT_TRUE(hasLine(page(), "rm -f app main.o greet.o")) << joined(page());
}

TEST_F(MakeProject, ChooserPicksTheTargetOfASourceAndCancelMakesNothing)
{
    NodeItem *source = node("greet.c");
    ASSERT_TRUE(source);
    // Static because the chooser lambda captures nothing; it is emptied below since statics keep
    // their contents.
    static std::vector<std::string> offered;
    static bool choose = false;
    offered.clear();
    // SetUp does not set this procedure, so the test puts the old one back itself.
    PrjChooseTargetProc saved = prjChooseTargetProc;
    // Stands in for the user: it notes the title and then each target offered, and gives back
    // greet.o or, while choose is false, null for Cancel.
    prjChooseTargetProc = [](ProjectWindow *, const char *title, const char *, NodeItem **nodes, int count) -> NodeItem * {
        offered.push_back(title);
        NodeItem *object = nullptr;
        for (int i = 0; i < count; i++) {
            offered.push_back(nodes[i]->label);
            if (!strcmp(nodes[i]->label, "greet.o"))
                object = nodes[i];
        }
        return choose ? object : nullptr;
    };
    // Made for an editor report, a source is made through a target that
    // needs it, chosen by the user.
    EXPECT_EQ(PrjMakeNodeForReport(nullptr, window->w.shell, source, window, nullptr), 2);
    EXPECT_EQ(page(), nullptr);
    // The title and at least two targets; this also guards offered[0] below.
    ASSERT_GE(offered.size(), 3u);
    EXPECT_EQ(offered[0], "Select target to make for `greet.c'");
    EXPECT_NE(std::find(offered.begin(), offered.end(), "greet.o"), offered.end());
    choose = true;
    EXPECT_EQ(PrjMakeNodeForReport(nullptr, window->w.shell, source, window, nullptr), 0);
    EXPECT_TRUE(waitEnd(page()));
    EXPECT_TRUE(hasLine(page(), "gcc -O0 -c greet.c")) << joined(page());
    // No link step: the chosen object is made and not the program above it.
    EXPECT_FALSE(hasLine(page(), "gcc -o app")) << joined(page());
    prjChooseTargetProc = saved;
}

TEST_F(MakeProject, MakeParametersAreAskedWhenTheProjectSaysSo)
{
    NodeItem *app = node("app");
    ASSERT_TRUE(app);
    unsigned char on = 1;
    IDECfgSetValue(window->options, "-amo", &on);
    // Typed into the "Make parameters" desk: a variable for make.
    {
        // The driver must exist before the make is called, because the dialog is up while
        // PrjMakeNode runs. Its steps go in order: the first types the text, the second presses
        // button 0.
        PrjDeskDriver driver(window->w.shell, "Make parameters",
                             {[](Widget dialog) {
                                  std::vector<Widget> texts;
                                  tvtCollectWidgets(dialog, texts, [](Widget w) { return XmIsText(w) != 0; });
                                  ASSERT_FALSE(texts.empty());
                                  prjFocusText(texts[0]);
                                  prjTypeText(texts[0], "CFLAGS");
                                  TvtKey(XtDisplay(dialog), "equal");
                                  prjTypeText(texts[0], "-DTYPED_FLAG");
                              },
                              [](Widget dialog) {
                                  TvtScreenshot(XtDisplay(dialog), XtWindow(XtParent(dialog)), "prj_make_parameters");
                                  prjClick(prjDeskButton(dialog, 0));
                              }});
        ASSERT_EQ(PrjMakeNode(nullptr, window->w.shell, app, window), 0);
        EXPECT_TRUE(driver.finished());
    }
    ASSERT_TRUE(waitEnd(page())) << (page() ? joined(page()) : "no page");
    std::string command = page()->command ? page()->command : "";
    EXPECT_NE(command.find("CFLAGS=-DTYPED_FLAG"), std::string::npos) << command;
    // The other tests see "gcc -O0": a variable on the command line of make overrides the one set
    // in the makefile.
    EXPECT_TRUE(hasLine(page(), "gcc -DTYPED_FLAG -c main.c")) << joined(page());
    // The typed line is kept at the node as the head of its history.
    l_list *history = PrjNodeGetMakeParams(app);
    ASSERT_TRUE(history && history->head);
    EXPECT_STREQ(static_cast<char *>(history->head->data), "CFLAGS=-DTYPED_FLAG");

    // Cancel makes nothing.
    std::string before = joined(page());
    {
        // Button 1 cancels. The log is compared after some more event handling, so that output
        // arriving late would show up too.
        PrjDeskDriver driver(window->w.shell, "Make parameters",
                             {[](Widget dialog) { prjClick(prjDeskButton(dialog, 1)); }});
        EXPECT_EQ(PrjMakeNode(nullptr, window->w.shell, app, window), 2);
        EXPECT_TRUE(driver.finished());
    }
    TvtPump(tvtApp(), 300);
    EXPECT_EQ(joined(page()), before);
    on = 0;
    IDECfgSetValue(window->options, "-amo", &on);
}

// Make Node of the menus over several selected nodes of the tree or the
// desk: one make for all of them, in tree order, stopping where one fails.
TEST_F(MakeProject, SeveralSelectedNodesAreMadeByOneMakeInTheirOrder)
{
    struct Case {
        bool desk;
        std::vector<const char *> selected;
        const char *first; // made first: the tree's order, the desk's (by label)
        // compiled is about greet.c and cleaned about the "clean" target. In the second case
        // main.o fails on the errors of main.c, so make stops and "clean", though selected, never
        // runs.
        bool compiled, cleaned, failed;
    } cases[] = {
        {false, {"greet.o", "clean"}, "greet.o", true, true, false},
        {false, {"main.o", "clean"}, "main.o", false, false, true},
        {true, {"greet.o", "clean"}, "clean", true, true, false},
    };
    Widget item = PrjFindMenuItem(window->w.buildMenu, "Make Node");
    ASSERT_TRUE(item);
    for (const Case &c : cases) {
        std::string label = std::string(c.desk ? "desk" : "tree") + ": " + c.selected[0] + " " + c.selected[1];
        std::vector<NodeItem *> nodes;
        for (const char *l : c.selected) {
            nodes.push_back(node(l));
            ASSERT_TRUE(nodes.back()) << l;
        }
        // A fresh page: its lines are this make's.
        if (window->logWindow)
            LogClearPage(window->logWindow);
        if (c.desk) {
            XmPrjDeskDeleteAllItems(window->w.desk);
            for (NodeItem *n : nodes) {
                // Node and desk item are tied both ways: the item carries the node as its data and
                // the node remembers the item.
                l_node *d = XmPrjDeskAddItem(window->w.desk, n->label, PrjNodeIcon(n, 0), n);
                PrjNodeSetDeskItem(n, d);
                XmPrjDeskSelectItem(window->w.desk, d);
            }
            window->w.currentView = window->w.desk;
            // The last node becomes the current item first and all nodes are selected after that,
            // so the final selection holds both of them.
            XmPrjDeskSetItem(window->w.desk, static_cast<l_node *>(PrjNodeGetDeskItem(nodes.back())));
            for (NodeItem *n : nodes)
                XmPrjDeskSelectItem(window->w.desk, static_cast<l_node *>(PrjNodeGetDeskItem(n)));
        } else {
            XmPrjTreeDeselectAllItems(window->w.tree);
            XmPrjTreeSetItem(window->w.tree, nodes.back()->treeItem, False);
            for (NodeItem *n : nodes)
                XmPrjTreeSelectItem(window->w.tree, n->treeItem);
            window->w.currentView = window->w.tree;
        }
        // The menu runs its command from a timer.
        XtCallCallbacks(item, XmNactivateCallback, nullptr);
        // In the first case there is no page yet when the callback returns, so wait until the
        // timer has opened one.
        TvtPumpUntil(tvtApp(), 5000, [](void *d) { return static_cast<MakeProject *>(d)->page() != nullptr; }, this);
        ASSERT_NE(page(), nullptr) << label;
        ASSERT_TRUE(waitEnd(page())) << label << "\n" << joined(page());
        std::string command = page()->command ? page()->command : "";
        EXPECT_EQ(command.find("app.wrk"), command.rfind("app.wrk")) << label << ": one make\n" << command;
        // The other one of the two. In the desk case "clean" is made first and differs from
        // selected[0], "greet.o", so "greet.o" is the second.
        const char *second = strcmp(c.first, c.selected[0]) ? c.selected[0] : c.selected[1];
        EXPECT_LT(command.find(std::string("'") + c.first + "'"), command.find(std::string("'") + second + "'"))
            << label << command;
        EXPECT_EQ(hasLine(page(), "gcc -O0 -c greet.c"), c.compiled) << label << "\n" << joined(page());
        EXPECT_EQ(hasLine(page(), "rm -f app main.o greet.o"), c.cleaned) << label << "\n" << joined(page());
        EXPECT_EQ(hasLine(page(), "Exit status"), c.failed) << label << "\n" << joined(page());
        for (NodeItem *n : nodes)
            if (PrjNodeGetDeskItem(n)) {
                // The node must forget its item when the item is deleted, or the next case would
                // find a pointer to an item that is gone.
                XmPrjDeskDeleteItem(window->w.desk, static_cast<l_node *>(PrjNodeGetDeskItem(n)));
                PrjNodeSetDeskItem(n, nullptr);
            }
    }
    // dialogs[0] is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(dialogs.empty()) << dialogs[0];
}

TEST_F(MakeProject, MakeTargetTakesTheNodeOrTheTargetItIsMadeFor)
{
    struct Case {
        const char *node, *made;
    } cases[] = {
        {"Root of 'app'", "Root of 'app'"}, // a folder
        {"app", "app"},                     // made into nothing else
        {"main.o", "app"},                  // the first main.o: the one below app, linked into it
        {"main.c", "main.o"},               // compiled into its parent
        {"clean", "clean"},
    };
    for (const Case &c : cases) {
        NodeItem *n = node(c.node);
        ASSERT_TRUE(n) << c.node;
        // Goes up one step, not to the top: main.c gives main.o and not app, while main.o gives
        // app.
        NodeItem *made = PrjMakeTargetNode(n);
        ASSERT_TRUE(made) << c.node;
        EXPECT_STREQ(made->label, c.made) << c.node;
    }
}

// Make Target over several rows of the tree makes the target of each row;
// rows that make cannot build drop out, and when nothing is left the user
// is told so instead of nothing happening.
TEST_F(MakeProject, MakeTargetOverSeveralTreeRowsMakesTheirTargetsOrSaysWhyNot)
{
    Widget item = PrjFindMenuItem(window->w.buildMenu, "Make Target");
    ASSERT_TRUE(item);
    // Makes each row current in turn, then selects them all, so the selection holds every label
    // given. Setting currentView to the tree makes the menu command work on the tree and not on
    // the desk.
    auto select = [&](std::vector<const char *> labels) {
        XmPrjTreeDeselectAllItems(window->w.tree);
        for (const char *l : labels) {
            NodeItem *n = node(l);
            ASSERT_TRUE(n) << l;
            XmPrjTreeSetItem(window->w.tree, n->treeItem, False);
        }
        for (const char *l : labels)
            XmPrjTreeSelectItem(window->w.tree, node(l)->treeItem);
        window->w.currentView = window->w.tree;
    };
    // Two sources: their objects are made by one make.
    if (window->logWindow)
        LogClearPage(window->logWindow);
    select({"greet.c", "main.c"});
    XtCallCallbacks(item, XmNactivateCallback, nullptr);
    TvtPumpUntil(tvtApp(), 5000, [](void *d) { return static_cast<MakeProject *>(d)->page() != nullptr; }, this);
    ASSERT_NE(page(), nullptr);
    // main.c still has its errors here, so this make ends with a failure; the test looks at the
    // targets on the command line and not at the outcome.
    ASSERT_TRUE(waitEnd(page())) << joined(page());
    std::string command = page()->command ? page()->command : "";
    EXPECT_NE(command.find("'greet.o'"), std::string::npos) << command;
    EXPECT_NE(command.find("'main.o'"), std::string::npos) << command;
    EXPECT_TRUE(dialogs.empty()) << dialogs[0];

    // Only rows make cannot build: a message, no make.
    static std::vector<std::string> shown;
    // Unlike recordDialog this keeps dialogs of every title, as the message wanted here need not
    // be an "Error".
    prjConditProc = [](Widget, const char *title, int, const char *text) {
        shown.push_back(std::string(title) + ": " + text);
        return 1;
    };
    LogPage *before = page();
    select({"Root of 'app'"});
    XtCallCallbacks(item, XmNactivateCallback, nullptr);
    // The menu command runs from a timer, so the message comes after the callback has returned.
    TvtPumpUntil(tvtApp(), 3000, [](void *) { return !shown.empty(); }, nullptr);
    prjConditProc = recordDialog;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Nothing to make"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("Root of 'app'"), std::string::npos) << shown[0];
    // The same page as before, and idle: no make was started on it or on a new one.
    EXPECT_EQ(page(), before);
    EXPECT_EQ(before->runState, 0);
}
