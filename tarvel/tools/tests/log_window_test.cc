// Log windows on the test display: own shells and panes of a project window
// stand-in, pages and their labels, the limits, lines with colours, groups
// and time stamps.
#include "log_test_support.h"

#include <algorithm>
#include <fstream>
#include <cstring>
#include <unistd.h>

#include "toolkit/winreg.h"

// Xlib compares resource quarks with memcmp over the new name's length,
// past the end of a shorter stored name, where the comparison has already
// found them different; only the bytes memcmp needs are checked here.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

struct ClosedWindow {
    int calls = 0;
    static void proc(LogWindow *, XtPointer data, int) { static_cast<ClosedWindow *>(data)->calls++; }
};

Pixel pixelOf(Widget w, const char *name) {
    Colormap cmap;
    XtVaGetValues(w, XmNcolormap, &cmap, NULL);
    XColor c, exact;
    XAllocNamedColor(XtDisplay(w), cmap, name, &c, &exact);
    return c.pixel;
}

std::string tab(LogPage *page) {
    char *t = LogPageTabText(page);
    std::string s = t;
    XtFree(t);
    return s;
}

}  // namespace

TEST(LogWindow, StandaloneWindowHasItsOwnShellAndNeverClassifies) {
    tvtApp();
    LogWindow *w = nullptr;
    ClosedWindow closed;
    ASSERT_EQ(LogRunCommandStandalone(xjtTopLevel, &w, "", nullptr, nullptr, False), 0);
    ASSERT_EQ(w, nullptr);
    ASSERT_EQ(LogRunCommandStandalone(xjtTopLevel, &w, "printf 'gcc x\\na.c:1:2: error: e\\n'", nullptr, nullptr,
                                      False),
              1);
    ASSERT_NE(w, nullptr);
    LogWindowSetCloseCallback(w, ClosedWindow::proc, &closed);
    ASSERT_TRUE(w->ownShellMode);
    String title = nullptr;
    XtVaGetValues(w->ownShell, XmNtitle, &title, NULL);
    EXPECT_STREQ(title, "Tarvel Log");
    LogPage *page = w->currentPage;
    // The own shell is listed in the window registry while it is open.
    Display *dpy = XtDisplay(w->ownShell);
    Atom atom = XjtGetWindowsInfoAtom(w->ownShell, getpid());
    auto registered = [dpy, atom]() {
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, 65536, False, AnyPropertyType, &type, &format, &n,
                           &after, &data);
        std::string text = data ? (char *)data : "";
        if (data)
            XFree(data);
        return text.find("Tarvel Log") != std::string::npos;
    };
    EXPECT_TRUE(registered());
    ASSERT_TRUE(logWaitFor(page, "Execution complete"));
    EXPECT_EQ(tab(page), "printf");
    // No project: the error line is plain, uncoloured and unmarked.
    EXPECT_EQ(logJoined(page->tree), "Connecting...\ngcc x\na.c:1:2: error: e\nExecution complete\n");
    t_node *err = XmPrjTreeGetItemByPositionFromParent(page->tree, nullptr, 3);
    EXPECT_EQ(XmPrjTreeGetClientData(page->tree, err), nullptr);
    String cs = nullptr;
    XmPrjTreeGetItemCharSet(page->tree, err, &cs);
    EXPECT_STRNE(cs ? cs : "", "BOLD");
    TvtScreenshot(XtDisplay(w->ownShell), XtWindow(w->ownShell), "log_standalone");
    // Closing the last page closes the window one main-loop turn later.
    LogPageClose(page);
    TvtPump(tvtApp(), 50);
    EXPECT_EQ(closed.calls, 0);
    EXPECT_TRUE(registered());
    logRunWorkProcs();
    EXPECT_EQ(closed.calls, 1);
    EXPECT_FALSE(registered());
}

TEST(LogWindow, PaneOfTheProjectWindowAndTornOffProjectLog) {
    tvtApp();
    {
        ProjectStandIn p;
        Dimension before = 0, after = 0;
        XtVaGetValues(p.shell, XmNheight, &before, NULL);
        p.log = LogWindowCreate(p.form, &p.project, nullptr);
        EXPECT_FALSE(p.log->ownShellMode);
        EXPECT_EQ(p.log->ownShell, nullptr);
        EXPECT_EQ(XtParent(p.log->panedWindow), p.outer);
        EXPECT_EQ(p.log->dialogParent, p.shell);
        TvtPump(tvtApp(), 150);
        XtVaGetValues(p.shell, XmNheight, &after, NULL);
        EXPECT_GT(p.project.logPaneHeight, 0);
        EXPECT_EQ(after, before + p.project.logPaneHeight);
        LogPage *page = LogPageCreate(p.log, "Tags", nullptr, nullptr, nullptr);
        EXPECT_EQ(tab(page), "Tags");
        TvtPump(tvtApp(), 100);
        TvtScreenshot(XtDisplay(p.shell), XtWindow(p.shell), "log_pane");
        // A command for a window whose current page is an idle "Tags" page
        // (not a command page) gets a page of its own.
        p.log->currentPage = page;
        LogRunCommand(p.form, &p.log, &p.project, "true", nullptr, nullptr, False);
        EXPECT_EQ(p.log->pages->count, 2);
        EXPECT_NE(p.log->currentPage, page);
        LogPage *run = p.log->currentPage;
        ASSERT_TRUE(logWaitFor(run, "Execution complete"));
        LogWindowClose(p.log);
        p.log = nullptr;
        TvtPump(tvtApp(), 100);
        XtVaGetValues(p.shell, XmNheight, &after, NULL);
        EXPECT_EQ(after, before);
    }
    {
        // A plain form as the parent: the log fills it.
        ProjectStandIn p;
        XtDestroyWidget(p.outer);
        p.project.outerPane = p.project.viewAreasPane = nullptr;
        Widget form = XtVaCreateManagedWidget("logHolder", xmFormWidgetClass, p.form, XmNtopAttachment,
                                              XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                                              XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
        p.log = LogWindowCreate(form, &p.project, nullptr);
        EXPECT_EQ(XtParent(p.log->panedWindow), form);
        LogRunCommand(form, &p.log, &p.project, "echo in a form", nullptr, nullptr, False);
        ASSERT_TRUE(logWaitFor(p.log->currentPage, "Execution complete"));
        Dimension fh = 0, lh = 0;
        XtVaGetValues(form, XmNheight, &fh, NULL);
        XtVaGetValues(p.log->panedWindow, XmNheight, &lh, NULL);
        EXPECT_EQ(lh, fh);
        // The pages take the form's width and all its height but the prompt.
        Dimension fw = 0, vw = 0, vh = 0;
        XtVaGetValues(form, XmNwidth, &fw, NULL);
        XtVaGetValues(p.log->firstView, XmNwidth, &vw, XmNheight, &vh, NULL);
        EXPECT_EQ(vw, fw);
        EXPECT_GT(vh, fh / 2);
        TvtScreenshot(XtDisplay(p.shell), XtWindow(p.shell), "log_in_form");
    }
    {
        ProjectStandIn p(true);
        p.log = LogWindowCreate(p.form, &p.project, nullptr);
        ASSERT_TRUE(p.log->ownShellMode);
        String title = nullptr;
        XtVaGetValues(p.log->ownShell, XmNtitle, &title, NULL);
        EXPECT_STREQ(title, "Project Log: demo");
    }
}

TEST(LogWindow, EqualLabelsAreNumberedAndRenumberedWhenTheCurrentPageCloses) {
    ProjectStandIn p;
    LogRunCommand(p.form, &p.log, &p.project, "make -v >/dev/null", nullptr, nullptr, False);
    LogPage *first = p.log->currentPage;
    LogPage *second = LogPageCreate(p.log, nullptr, "make -v >/dev/null", nullptr, nullptr);
    LogSetCurrentFromShown(p.log);
    EXPECT_EQ(p.log->currentPage, second);
    EXPECT_EQ(tab(first), "make <1>");
    EXPECT_EQ(tab(second), "make <2>");
    ASSERT_TRUE(logWaitFor(second, "Execution complete"));
    LogPageClose(second);
    EXPECT_EQ(tab(first), "make");
    EXPECT_EQ(p.log->currentPage, first);
}

TEST(LogWindow, LimitsAreClampedAndWrittenBack) {
    ProjectStandIn p;
    struct {
        const char *ll, *lnl;
        int limit, count;
        const char *kept;
    } cases[] = {{"40", "0", 80, 0, "80"}, {"5000", "100", 1024, 100, "1024"}, {"300", "7", 300, 7, "300"}};
    for (auto &c : cases) {
        OptionsTool options(c.ll, c.lnl);
        p.project.options = &options.tool;
        LogWindow *w = LogWindowCreate(p.form, &p.project, nullptr);
        EXPECT_EQ(w->lineLimit, c.limit) << c.ll;
        EXPECT_EQ(w->lineCountLimit, c.count) << c.lnl;
        EXPECT_STREQ(options.ll.text, c.kept);
        LogWindowClose(w);
        TvtPump(tvtApp(), 20);
    }
    // Options without the limits (as the project's own): the defaults.
    IDECfgTool none{};
    p.project.options = &none;
    LogWindow *w = LogWindowCreate(p.form, &p.project, nullptr);
    EXPECT_EQ(w->lineLimit, 300);
    EXPECT_EQ(w->lineCountLimit, LOG_DEFAULT_LINE_COUNT_LIMIT);
    LogWindowClose(w);
    TvtPump(tvtApp(), 20);
    p.project.options = nullptr;
}

// P with gcc among its tools, OPTIONS as its options and the build-output
// filters loaded.
void compilingProject(ProjectStandIn &p, OptionsTool &options) {
    p.addTool("gcc", "gcc -c");
    p.project.options = &options.tool;
    AppLoadBuildFilters(xjtTopLevel);
    ASSERT_GT(erlGroupCount, 0);
}

// A flood beyond "-lnl": the oldest lines go, a note at the top tells how
// many, and the error messages stay however old; a cleared page starts
// again without a note.
TEST(LogWindow, DroppedLinesAreToldAndMessagesKept) {
    ProjectStandIn p;
    OptionsTool options("300", "20");
    ASSERT_NO_FATAL_FAILURE(compilingProject(p, options));
    std::string cmd = "echo gcc -c a.c; echo 'a.c:3:1: error: early'; i=0; while [ $i -lt 200 ]; do echo l$i; "
                      "i=$((i+1)); done; echo 'a.c:9:1: error: late'";
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        LogRunCommand(p.form, &p.log, &p.project, cmd.c_str(), nullptr, nullptr, False);
        LogPage *page = p.log->currentPage;
        ASSERT_TRUE(logWaitFor(page, "Execution complete"));
        auto lines = logLabels(page->tree);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("[", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(" earlier lines dropped: the log keeps 20 lines"), std::string::npos) << lines[0];
        EXPECT_LE(lines.size(), 26u) << logJoined(page->tree);
        for (const char *kept : {"error \"a.c\" 3 early", "error \"a.c\" 9 late", "l199"})
            EXPECT_EQ(std::count(lines.begin(), lines.end(), kept), 1) << kept << "\n" << logJoined(page->tree);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "l100"), 0);
        // Counted: every line that went, and no more (the two lines before
        // l0 that are not messages went too).
        long dropped = atol(lines[0].c_str() + 1);
        auto firstKept = std::find_if(lines.begin(), lines.end(), [](const std::string &l) { return l[0] == 'l'; });
        ASSERT_NE(firstKept, lines.end());
        EXPECT_EQ(dropped - atol(firstKept->c_str() + 1), 2) << logJoined(page->tree);
        LogClearPage(p.log);
        EXPECT_EQ(page->droppedNote, nullptr);
    }
    LogWindowClose(p.log);
    p.log = nullptr;
    TvtPump(tvtApp(), 20);
    p.project.options = nullptr;
}

// Every label below PARENT in tree order, closed groups included.
static void allLabels(Widget tree, t_node *parent, std::string &out) {
    for (t_node *item = XmPrjTreeFindFirstChild(tree, parent); item; item = item->next_sibling) {
        char *s = XmPrjTreeGetNameItem(tree, item);
        out += out.empty() ? "" : "\n";
        out += s ? s : "";
        allLabels(tree, item, out);
    }
}

// "Save Log As" of a grouped page whose full log dropped its oldest lines:
// the file holds every group, closed or open, with the note of what went.
TEST(LogWindow, SavedGroupedLogHoldsEveryGroupAfterLinesWereDropped) {
    ProjectStandIn p;
    OptionsTool options("300", "20");
    ASSERT_NO_FATAL_FAILURE(compilingProject(p, options));
    p.project.busy |= LOG_SEPARATE_BUILD_MESSAGES;
    std::string cmd = "echo gcc -c a.c; echo 'a.c:3:1: error: early'; i=0; while [ $i -lt 200 ]; do echo l$i; "
                      "i=$((i+1)); done; echo 'a.c:9:1: warning: late'";
    LogRunCommand(p.form, &p.log, &p.project, cmd.c_str(), nullptr, nullptr, False);
    p.project.busy &= ~LOG_SEPARATE_BUILD_MESSAGES;
    LogPage *page = p.log->currentPage;
    ASSERT_TRUE(page->grouped);
    ASSERT_TRUE(logWaitFor(page, "Execution complete"));
    ASSERT_TRUE(page->droppedNote);
    char pattern[] = "/tmp/tarvel_savedlog_XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    std::string path = std::string(pattern) + "/make.log";
    ASSERT_EQ(LogSavePageTo(p.log, path.c_str()), 0);
    std::ifstream in(path);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected;
    allLabels(page->tree, nullptr, expected);
    EXPECT_EQ(saved, expected);
    for (const char *held : {"Errors: 1", "Warnings: 1", "Full log", "earlier lines dropped", "l199",
                             "warning \"a.c\" 9 late"})
        EXPECT_NE(saved.find(held), std::string::npos) << held << "\n" << saved;
    unlink(path.c_str());
    rmdir(pattern);
    LogWindowClose(p.log);
    p.log = nullptr;
    TvtPump(tvtApp(), 20);
    p.project.options = nullptr;
}

TEST(LogWindow, LongLinesAreCutIntoPiecesAndOldLinesDropped) {
    ProjectStandIn p;
    OptionsTool options("80", "100");
    ASSERT_NO_FATAL_FAILURE(compilingProject(p, options));
    // Plain page: 200 characters give items of 80, 80 and 40.
    std::string cmd = "printf '%0200d\\n' 0; i=0; while [ $i -lt 150 ]; do echo l$i; i=$((i+1)); done";
    LogRunCommand(p.form, &p.log, &p.project, cmd.c_str(), nullptr, nullptr, False);
    LogPage *page = p.log->currentPage;
    ASSERT_TRUE(logWaitFor(page, "Execution complete"));
    auto lines = logLabels(page->tree);
    // "-lnl" 100: the oldest lines went, the newest stay (a quarter more
    // at most, then back to 100 with the note that tells it).
    EXPECT_LE(lines.size(), 126u);
    EXPECT_GE(lines.size(), 99u);
    EXPECT_EQ(lines[lines.size() - 2], "l149");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "l0"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "l60"), 1);
    LogWindowClose(p.log);
    p.log = nullptr;
    TvtPump(tvtApp(), 20);

    // Grouped page: a normalised error of 200 characters is one message of
    // its file, whole, however many pieces the full log shows.
    p.project.busy |= LOG_SEPARATE_BUILD_MESSAGES;
    std::string text(186, 'x');
    std::string err = "a.c:7:1: error: " + text;
    cmd = "printf 'gcc -c a.c\\n" + err + "\\nb.c:1:1: warning: w\\nb.c:2:1: error: e\\n'";
    LogRunCommand(p.form, &p.log, &p.project, cmd.c_str(), nullptr, nullptr, False);
    p.project.busy &= ~LOG_SEPARATE_BUILD_MESSAGES;
    page = p.log->currentPage;
    ASSERT_TRUE(page->grouped);
    ASSERT_TRUE(logWaitFor(page, "Execution complete"));
    // The normalised line: error "a.c" 7 xxx...
    std::string normalised = "error \"a.c\" 7 " + text;
    ASSERT_EQ(normalised.size(), 200u);
    EXPECT_EQ(logLabels(page->tree)[0], "Errors: 2");
    EXPECT_EQ(logLabels(page->tree)[1], "Warnings: 1");
    t_node *errors = page->errorsItem;
    auto files = logLabels(page->tree, errors);
    ASSERT_EQ(files, (std::vector<std::string>{"a.c", "b.c"}));
    auto messages = logLabels(page->tree, XmPrjTreeGetItemByPositionFromParent(page->tree, errors, 1));
    EXPECT_EQ(messages, (std::vector<std::string>{"    7:  " + text}));
    // Lines of the full log: three pieces, bold and in the error colour;
    // navigation stops at the first.
    auto full = logLabels(page->tree, page->fullLogItem);
    EXPECT_EQ(full[2], normalised.substr(0, 80));
    t_node *piece = XmPrjTreeGetItemByPositionFromParent(page->tree, page->fullLogItem, 3);
    String cs = nullptr;
    Pixel fg = 0;
    XmPrjTreeGetItemCharSet(page->tree, piece, &cs);
    XmPrjTreeGetItemForeground(page->tree, piece, &fg);
    EXPECT_STREQ(cs, "BOLD");
    EXPECT_EQ(fg, pixelOf(page->tree, "brown"));
    EXPECT_EQ(XmPrjTreeGetClientData(page->tree, piece), LOG_MESSAGE_MARK);
    for (int next : {4, 5}) {
        t_node *rest = XmPrjTreeGetItemByPositionFromParent(page->tree, page->fullLogItem, next);
        XmPrjTreeGetItemForeground(page->tree, rest, &fg);
        EXPECT_EQ(fg, pixelOf(page->tree, "brown"));
        EXPECT_FALSE(XmPrjTreeGetClientData(page->tree, rest)) << next;
    }
    t_node *warning = XmPrjTreeGetItemByPositionFromParent(page->tree, page->fullLogItem, 6);
    XmPrjTreeGetItemForeground(page->tree, warning, &fg);
    EXPECT_EQ(fg, pixelOf(page->tree, "cyan4"));
    TvtPump(tvtApp(), 100);
    TvtScreenshot(XtDisplay(p.shell), XtWindow(p.shell), "log_grouped");
    p.project.options = nullptr;
}

// Real gcc and g++ output in a grouped page: each warning and error is one
// entry of its group, whole; the notes that go with them (gcc's note, g++'s
// chain of instantiations) are links of the full log but no entries.
TEST(LogWindow, CompilerMessagesAreListedOnceWithoutTheirNotes) {
    char tmpl[] = "/tmp/log_gcc_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    std::ofstream(dir + "/w.c") << "int g(int a)\n{\n    if (a)\n        a++;\n        a--;\n    return a;\n}\n"
                                   "int h(void) { int unused_variable_with_a_long_name_to_wrap; return 0; }\n";
    std::ofstream(dir + "/t.cpp") << "template <typename T> void f(T t) { t.nothing(); }\n"
                                     "template <typename T> void g(T t) { f(t); }\n"
                                     "int main()\n{\n    g<int>(1);\n    return 0;\n}\n";
    ProjectStandIn p;
    p.addTool("gcc", "gcc");
    p.addTool("g++", "g++");
    OptionsTool options("80", "0");
    p.project.options = &options.tool;
    AppLoadBuildFilters(xjtTopLevel);
    p.project.busy |= LOG_SEPARATE_BUILD_MESSAGES;
    std::string cmd = "cd '" + dir + "' && for c in 'gcc -Wall -c w.c' 'g++ -c t.cpp'; do echo $c; LC_ALL=C $c 2>&1; done";
    LogRunCommand(p.form, &p.log, &p.project, cmd.c_str(), nullptr, nullptr, False);
    p.project.busy &= ~LOG_SEPARATE_BUILD_MESSAGES;
    LogPage *page = p.log->currentPage;
    ASSERT_TRUE(page->grouped);
    ASSERT_TRUE(logWaitIdle(page));
    std::string full = logJoined(page->tree, page->fullLogItem);
    auto top = logLabels(page->tree);
    EXPECT_EQ(top[0], "Errors: 1") << full;
    EXPECT_EQ(top[1], "Warnings: 2") << full;

    auto messagesOf = [&](t_node *group, const char *file) {
        auto files = logLabels(page->tree, group);
        auto at = std::find(files.begin(), files.end(), file);
        if (at == files.end())
            return std::vector<std::string>{};
        return logLabels(page->tree, XmPrjTreeGetItemByPositionFromParent(page->tree, group, int(at - files.begin()) + 1));
    };
    EXPECT_EQ(logLabels(page->tree, page->warningsItem), (std::vector<std::string>{"w.c"}));
    auto warnings = messagesOf(page->warningsItem, "w.c");
    ASSERT_EQ(warnings.size(), 2u) << full;
    EXPECT_EQ(warnings[0], "    3:  this 'if' clause does not guard... [-Wmisleading-indentation]");
    EXPECT_EQ(warnings[1].substr(0, 26), "    8:  unused variable 'u");
    EXPECT_EQ(warnings[1].substr(warnings[1].size() - 19), "[-Wunused-variable]");
    EXPECT_EQ(logLabels(page->tree, page->errorsItem), (std::vector<std::string>{"t.cpp"}));
    auto errors = messagesOf(page->errorsItem, "t.cpp");
    ASSERT_EQ(errors.size(), 1u) << full;
    EXPECT_EQ(errors[0].substr(0, 24), "    1:  request for memb");

    // Every line of the chain is a link of the full log: the notes and
    // "required from" lines as much as the messages they lead to.
    int links = 0;
    std::vector<std::string> linked;
    for (int i = 1; i <= XmPrjTreeGetItemsCount(page->tree, page->fullLogItem); i++)
        if (t_node *item = XmPrjTreeGetItemByPositionFromParent(page->tree, page->fullLogItem, i);
            XmPrjTreeGetClientData(page->tree, item) == LOG_MESSAGE_MARK) {
            links++;
            linked.push_back(XmPrjTreeGetNameItem(page->tree, item));
        }
    EXPECT_EQ(links, 6) << full;
    for (std::string line : {"warning \"t.cpp\" 2 note: required from 'void g(T) [with T = int]'",
                             "warning \"t.cpp\" 5 note: required from here"})
        EXPECT_TRUE(std::any_of(linked.begin(), linked.end(),
                                [&](const std::string &l) { return !l.empty() && line.rfind(l, 0) == 0; }))
            << line << "\n" << full;
    TvtPump(tvtApp(), 100);
    TvtScreenshot(XtDisplay(p.shell), XtWindow(p.shell), "log_grouped_gcc");
    p.project.options = nullptr;
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

TEST(LogWindow, AppendedTextContinuesLinesAndStampsNewOnes) {
    ProjectStandIn p;
    p.log = LogWindowCreate(p.form, &p.project, nullptr);
    LogPage *page = LogPageCreate(p.log, "RC", nullptr, nullptr, nullptr);
    LogPageAppendText(page, "abc", False);
    LogPageAppendText(page, "def\nghi", False);
    EXPECT_EQ(logLabels(page->tree), (std::vector<std::string>{"abcdef", "ghi"}));
    LogPageAppendText(page, "\n\nstamped\n", True);
    auto l = logLabels(page->tree);
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[2], "");  // an empty line has no time stamp
    ASSERT_EQ(l[3].size(), strlen("hh:mm:ss: stamped"));
    EXPECT_EQ(l[3][2], ':');
    EXPECT_EQ(l[3].substr(8), ": stamped");
    // Tabs are expanded; a line of 9000 characters is split, not lost.
    LogPageAppendText(page, "\ta\tb\n", False);
    LogPageAppendText(page, (std::string(9000, 'z') + "\n").c_str(), False);
    l = logLabels(page->tree);
    EXPECT_EQ(l[4], "        a       b");
    EXPECT_EQ(l[5].size() + l[6].size(), 9000u);
}

// A line wider than the page is cut where the page ends, measured in the
// page's own font: each piece fits the page, the pieces make the line.
TEST(LogWindow, LinesWiderThanThePageAreCutAtItsWidth) {
    ProjectStandIn p;
    p.addTool("gcc", "gcc -c");
    OptionsTool options("1024", "0");
    p.project.options = &options.tool;
    AppLoadBuildFilters(xjtTopLevel);
    std::string wide;
    for (int i = 0; wide.size() < 900; i++)
        wide += "Wide" + std::to_string(i) + " ";
    std::string cmd = "echo first; echo '" + wide + "'; echo last";
    LogRunCommand(p.form, &p.log, &p.project, cmd.c_str(), nullptr, nullptr, False);
    LogPage *page = p.log->currentPage;
    ASSERT_TRUE(logWaitFor(page, "Execution complete"));
    XFontStruct *font = XmPrjTreeGetPlainFont(page->tree);
    ASSERT_TRUE(font) << "the log's font is no plain font";
    auto lines = logLabels(page->tree);
    auto first = std::find(lines.begin(), lines.end(), "first");
    auto last = std::find(lines.begin(), lines.end(), "last");
    ASSERT_NE(first, lines.end());
    ASSERT_NE(last, lines.end());
    ASSERT_GT(last - first, 2) << "the line was not cut";
    std::string joined;
    for (auto piece = first + 1; piece != last; ++piece) {
        EXPECT_LT(XTextWidth(font, piece->c_str(), (int)piece->size()), (int)page->tree->core.width) << *piece;
        joined += *piece;
    }
    while (!wide.empty() && wide.back() == ' ')
        wide.pop_back();
    EXPECT_EQ(joined, wide);
    LogWindowClose(p.log);
    p.log = nullptr;
    TvtPump(tvtApp(), 20);
}
