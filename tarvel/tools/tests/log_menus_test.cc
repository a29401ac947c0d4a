// The log window's own commands: log files saved and loaded back through
// the file selection, menus and their sensitivity, views, new pages and
// Tearaway.
#include "log_test_support.h"

#include <X11/CompositeP.h>
#include <Xm/PushB.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>


namespace fs = std::filesystem;

namespace {

std::string chosenFile;
int selectFile(Widget, const char *, const char *, char *, char *, char *result)
{
    snprintf(result, 4096, "%s", chosenFile.c_str());
    return !chosenFile.empty();
}

std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Scratch {
    fs::path dir;
    Scratch()
    {
        char pattern[] = "/tmp/tarvel_logfiles_XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Scratch() { fs::remove_all(dir); }
};

TEST(LogFiles, PageSavedAndLoadedBackAndAnEmptyLog)
{
    Scratch s;
    ProjectStandIn p;
    p.log = LogWindowCreate(p.form, &p.project, nullptr);
    LogPage *page = LogPageCreate(p.log, "RC", nullptr, nullptr, nullptr);
    LogPageAppendText(page, "one\ntwo words\nthree", False);
    logSelectFileProc = selectFile;

    // Saved: three labels, two newlines, none at the end; an existing file
    // is replaced only after the question.
    chosenFile = (s.dir / "page.log").string();
    std::ofstream(chosenFile) << "old";
    std::string asked = tvtDialogDuring([&] { LogSavePage(p.log); }, 2);  // No
    EXPECT_NE(asked.find("Overwrite"), std::string::npos) << asked;
    EXPECT_EQ(readFile(chosenFile), "old");
    tvtDialogDuring([&] { LogSavePage(p.log); }, 1);  // Yes
    EXPECT_EQ(readFile(chosenFile), "one\ntwo words\nthree");

    // Loaded back into a cleared page.
    LogPageAppendText(page, "\nextra", False);
    LogLoadPage(p.log);
    EXPECT_EQ(logLabels(page->tree), (std::vector<std::string>{"one", "two words", "three"}));
    EXPECT_EQ(page->runState & LOG_RUNNING, 0);

    // An empty log gives an empty page and no message.
    fs::path empty = s.dir / "empty.log";
    std::ofstream(empty.string()).close();
    EXPECT_EQ(tvtDialogDuring([&] { EXPECT_EQ(LogLoadPageFrom(p.log, empty.c_str()), 0); }), "");
    EXPECT_TRUE(logLabels(page->tree).empty());

    // A file that cannot be written leaves the old one as it was.
    fs::path locked = s.dir / "sub";
    fs::create_directory(locked);
    std::ofstream((locked / "kept.log").string()) << "kept";
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (access(locked.c_str(), W_OK) != 0) {  // root writes anyway
        std::string error = tvtDialogDuring([&] { EXPECT_NE(LogSavePageTo(p.log, (locked / "kept.log").c_str()), 0); });
        EXPECT_NE(error.find("writing"), std::string::npos) << error;
        EXPECT_EQ(readFile(locked / "kept.log"), "kept");
    }
    fs::permissions(locked, fs::perms::owner_all);
    logSelectFileProc = nullptr;
}

// A long log loaded: the page keeps "Maximum number of lines" of it, the
// newest, under the note of how many went, and the program handles what
// waits (here a timer) while the file is still going in.
TEST(LogFiles, LoadedLogKeepsTheNewestLinesAndTheProgramAnswersMeanwhile)
{
    Scratch s;
    ProjectStandIn p;
    OptionsTool options("300", "100");
    p.project.options = &options.tool;
    p.log = LogWindowCreate(p.form, &p.project, nullptr);
    LogPage *page = LogPageCreate(p.log, "RC", nullptr, nullptr, nullptr);
    const int total = 100000;
    fs::path big = s.dir / "big.log";
    {
        std::ofstream out(big.string());
        for (int i = 0; i < total; i++)
            out << "line " << i << " of a long log\n";
    }
    struct Seen {
        LogPage *page;
        bool fired = false, loading = false;
    } seen{page};
    XtAppAddTimeOut(tvtApp(), 0,
                    [](XtPointer data, XtIntervalId *) {
                        auto *seen = static_cast<Seen *>(data);
                        seen->fired = true;
                        seen->loading = seen->page->runState & LOG_RUNNING;
                    },
                    &seen);
    EXPECT_EQ(tvtDialogDuring([&] { EXPECT_EQ(LogLoadPageFrom(p.log, big.c_str()), 0); }), "");
    EXPECT_TRUE(seen.fired && seen.loading);
    EXPECT_EQ(page->runState & LOG_RUNNING, 0);

    auto lines = logLabels(page->tree);
    ASSERT_GE(lines.size(), 100u);
    EXPECT_LE(lines.size(), 127u);
    EXPECT_NE(lines[0].find(" earlier lines dropped: the log keeps 100 lines"), std::string::npos) << lines[0];
    // Every line that went is counted: the first kept is the one after them.
    long dropped = atol(lines[0].c_str() + 1);
    EXPECT_EQ(lines[1], "line " + std::to_string(dropped) + " of a long log");
    EXPECT_EQ(lines[lines.size() - 2], "line " + std::to_string(total - 1) + " of a long log");
    EXPECT_EQ(lines.back(), "");
    LogWindowClose(p.log);
    p.log = nullptr;
    TvtPump(tvtApp(), 20);
    p.project.options = nullptr;
}

// The item LABEL of the pulldown TITLE in the own shell's menu bar.
Widget barItem(LogWindow *w, const char *title, const char *label)
{
    Widget main = XtNameToWidget(w->ownShell, "logMain");
    Widget bar = nullptr;
    XtVaGetValues(main, XmNmenuBar, &bar, NULL);
    if (!bar)
        return nullptr;
    Widget cascade = XtNameToWidget(bar, title);
    Widget menu = nullptr;
    if (cascade)
        XtVaGetValues(cascade, XmNsubMenuId, &menu, NULL);
    return menu ? XtNameToWidget(menu, label) : nullptr;
}

// Maps the item's menu as the toolkit does when it is posted.
void mapMenuOf(LogWindow *w, Widget item) { LogMenuMapped(XtParent(item), w); }

// Activates a menu item; its command runs from the loop, as after a pick.
void activate(Widget item)
{
    ASSERT_TRUE(item);
    XmPushButtonCallbackStruct cbs{XmCR_ACTIVATE, nullptr, 1};
    XtCallCallbacks(item, XmNactivateCallback, &cbs);
    TvtPump(tvtApp(), 60);
}

// The view areas (folders) of the log, in pane order.
std::vector<Widget> views(LogWindow *w)
{
    auto *paned = reinterpret_cast<CompositeWidget>(w->panedWindow);
    std::vector<Widget> all(paned->composite.children, paned->composite.children + paned->composite.num_children);
    std::erase_if(all, [](Widget c) { return !XtIsSubclass(c, xmFolderWidgetClass) || c->core.being_destroyed; });
    return all;
}

TEST(LogMenus, SensitivityFollowsTheCurrentPage)
{
    tvtApp();
    LogWindow *log = LogWindowCreate(xjtTopLevel, nullptr, "Menus");
    LogPage *plain = LogPageCreate(log, "RC", nullptr, nullptr, nullptr);
    log->currentPage = plain;
    for (const char *title : {"File", "View", "Signal", "Navigation", "Window", "Help"})
        EXPECT_TRUE(XtNameToWidget(XtNameToWidget(log->ownShell, "logMain"), ("*" + std::string(title)).c_str()))
            << title;
    Widget correct = barItem(log, "File", "Correct error(s)");
    Widget edit = barItem(log, "File", "Edit file");
    Widget retry = barItem(log, "File", "Retry execution");
    Widget tear = barItem(log, "View", "Tearaway");
    ASSERT_TRUE(correct && edit && retry && tear);
    struct Row {
        const char *what;
        unsigned char kind;
        bool lines;
        bool grouped, command;
    } rows[] = {
        {"plain page with lines", 0, true, false, false},
        {"command page without lines", LOG_COMMAND_PAGE, false, false, false},
        {"command page with lines", LOG_COMMAND_PAGE, true, false, true},
        {"grouped page with lines", LOG_GROUPED_PAGE | LOG_COMMAND_PAGE, true, true, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        LogClearPage(log);
        XmPrjTreeDeleteAllItems(plain->tree);
        if (r.lines)
            LogPageAppendText(plain, "a line", False);
        plain->kind = r.kind;
        mapMenuOf(log, correct);
        EXPECT_EQ(XtIsSensitive(correct), r.grouped);
        EXPECT_EQ(XtIsSensitive(edit), r.command);
        EXPECT_EQ(XtIsSensitive(retry), r.command);
        mapMenuOf(log, tear);
        EXPECT_FALSE(XtIsSensitive(tear)) << "a log without project stays in its shell";
    }
    // Button 3 on a page brings the popup up; its items are the same commands.
    TvtPump(tvtApp(), 100);
    TvtClick(XtDisplay(plain->tree), XtWindow(plain->tree), 20, 10, 3);
    ASSERT_TRUE(TvtPumpUntil(
        tvtApp(), 3000, [](void *l) { auto *w = static_cast<LogWindow *>(l); return w->ownPopup && XtIsManaged(w->ownPopup); },
        log));
    TvtScreenshot(XtDisplay(log->ownShell), XtWindow(log->ownShell), "log_popup");
    activate(XtNameToWidget(log->ownPopup, "Add new log"));
    XtUnmanageChild(log->ownPopup);
    EXPECT_EQ(log->pages->count, 2);
    EXPECT_STREQ(log->currentPage->label, "New");
    EXPECT_TRUE(log->currentPage->kind & LOG_COMMAND_PAGE);
    LogWindowClose(log);
    TvtPump(tvtApp(), 50);
}

TEST(LogMenus, ViewsAddedAndRemovedShowEveryPage)
{
    tvtApp();
    LogWindow *log = LogWindowCreate(xjtTopLevel, nullptr, "Views");
    LogPage *first = LogPageCreate(log, "RC", nullptr, nullptr, nullptr);
    LogPageAppendText(first, "first page", False);
    activate(barItem(log, "View", "Add view"));
    TvtPump(tvtApp(), 100);
    ASSERT_EQ(views(log).size(), 2u);
    EXPECT_EQ(XmFolderGetNumPages(views(log)[1]), 1);
    // A new page shows in both views; the lines are the mother tree's.
    activate(barItem(log, "File", "Add new log"));
    LogPage *added = log->currentPage;
    LogPageAppendText(added, "second page", False);
    EXPECT_EQ(XmFolderGetNumPages(views(log)[1]), 2);
    // Tabs follow the page's label in every view; a closed page leaves them all.
    LogPageSetLabel(added, "Renamed");
    Widget cloneView = views(log)[1];
    auto tabs = [&](Widget view) {
        std::vector<std::string> out;
        for (int i = 0; i < XmFolderGetNumPages(view); i++) {
            char *text = nullptr;
            XmStringGetLtoR(XmFolderGetPageLabel(view, XmFolderGetFolderIdByPageNumber(view, i + 1)),
                            XmFONTLIST_DEFAULT_TAG, &text);
            out.push_back(text ? text : "");
            XtFree(text);
        }
        return out;
    };
    EXPECT_EQ(tabs(cloneView), (std::vector<std::string>{"RC", "Renamed"}));
    LogPage *extra = LogNewPage(log);
    EXPECT_EQ(tabs(cloneView).size(), 3u);
    LogPageClose(extra);
    TvtPump(tvtApp(), 50);
    EXPECT_EQ(tabs(cloneView), (std::vector<std::string>{"RC", "Renamed"}));
    activate(barItem(log, "View", "Add view"));
    TvtPump(tvtApp(), 100);
    ASSERT_EQ(views(log).size(), 3u);
    TvtScreenshot(XtDisplay(log->ownShell), XtWindow(log->ownShell), "log_three_views");

    // With the first view current, "Remove view" removes the second one.
    Widget second = views(log)[1], third = views(log)[2];
    log->currentView = log->firstView;
    activate(barItem(log, "View", "Remove view"));
    TvtPump(tvtApp(), 100);
    EXPECT_EQ(views(log), (std::vector<Widget>{log->firstView, third}));
    (void)second;
    // The last view current: it goes, and the one before becomes current.
    log->currentView = third;
    activate(barItem(log, "View", "Remove view"));
    TvtPump(tvtApp(), 100);
    EXPECT_EQ(views(log), std::vector<Widget>{log->firstView});
    EXPECT_EQ(log->currentView, log->firstView);
    // One view left: nothing happens; every page keeps a live tree of its own.
    activate(barItem(log, "View", "Remove view"));
    EXPECT_EQ(views(log).size(), 1u);
    for (LogPage *page : {first, added}) {
        ASSERT_TRUE(page->tree);
        EXPECT_FALSE(page->tree->core.being_destroyed);
        LogPageAppendText(page, "\nstill here", False);
    }
    EXPECT_EQ(logLabels(first->tree), (std::vector<std::string>{"first page", "still here"}));
    LogWindowClose(log);
    TvtPump(tvtApp(), 50);
}

TEST(LogMenus, TearawayTwiceReturnsTheLogWithItsHeight)
{
    ProjectStandIn p;
    p.log = LogWindowCreate(p.form, &p.project, nullptr);
    LogPage *page = LogPageCreate(p.log, "Tags", nullptr, nullptr, nullptr);
    LogPageAppendText(page, "kept line", False);
    TvtPump(tvtApp(), 150);
    Dimension pane = 0, shellBefore = 0;
    XtVaGetValues(p.log->panedWindow, XmNheight, &pane, NULL);
    XtVaGetValues(p.shell, XmNheight, &shellBefore, NULL);

    LogTearOff(p.log);
    TvtPump(tvtApp(), 200);
    ASSERT_TRUE(p.log->ownShell);
    EXPECT_TRUE(p.log->ownShellMode);
    EXPECT_TRUE(p.project.logAsTearOff);
    EXPECT_EQ(p.log->dialogParent, p.log->ownShell);
    EXPECT_EQ(XtParent(p.log->panedWindow), p.log->ownWorkWindow);
    EXPECT_EQ(p.project.logPaneHeight, pane);
    Dimension shellOut = 0;
    XtVaGetValues(p.shell, XmNheight, &shellOut, NULL);
    EXPECT_EQ(shellOut + pane, shellBefore) << "the project window gives the pane back";
    TvtScreenshot(XtDisplay(p.log->ownShell), XtWindow(p.log->ownShell), "log_torn_off");
    mapMenuOf(p.log, barItem(p.log, "View", "Tearaway"));
    EXPECT_TRUE(XtIsSensitive(barItem(p.log, "View", "Tearaway")));

    activate(barItem(p.log, "View", "Tearaway"));
    TvtPump(tvtApp(), 200);
    EXPECT_FALSE(p.log->ownShellMode);
    EXPECT_FALSE(p.project.logAsTearOff);
    EXPECT_EQ(XtParent(p.log->panedWindow), p.outer);
    EXPECT_EQ(p.log->dialogParent, p.shell);
    Dimension paneBack = 0, shellBack = 0;
    XtVaGetValues(p.log->panedWindow, XmNheight, &paneBack, NULL);
    XtVaGetValues(p.shell, XmNheight, &shellBack, NULL);
    EXPECT_EQ(paneBack, pane);
    EXPECT_EQ(shellBack, shellBefore);
    EXPECT_EQ(logLabels(page->tree), std::vector<std::string>{"kept line"});
    TvtScreenshot(XtDisplay(p.shell), XtWindow(p.shell), "log_back_in_project");
}

}  // namespace

// The log pane opening in a project window that already fills most of
// the screen: the window stays where it is (a window manager would put it
// back below its title bar) and ends at the screen's bottom at most.
TEST(LogMenus, OpeningInATallProjectWindowKeepsItOnTheScreen)
{
    ProjectStandIn p;
    int sh = HeightOfScreen(XtScreen(p.shell));
    XtVaSetValues(p.shell, XmNy, 42, XmNheight, sh - 60, NULL);
    TvtPump(tvtApp(), 150);
    p.log = LogWindowCreate(p.form, &p.project, nullptr);
    LogPageCreate(p.log, "Make", nullptr, nullptr, nullptr);
    TvtPump(tvtApp(), 200);
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(XtDisplay(p.shell), XtWindow(p.shell), DefaultRootWindow(XtDisplay(p.shell)), 0, 0, &x,
                          &y, &child);
    Dimension height = 0;
    XtVaGetValues(p.shell, XmNheight, &height, NULL);
    EXPECT_EQ(y, 42);
    EXPECT_LE(y + height, sh) << "the window is " << height << " high at " << y;
    EXPECT_TRUE(XtIsManaged(p.log->panedWindow));
}
