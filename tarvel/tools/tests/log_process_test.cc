// The process runner on the test display: commands on a pseudo terminal
// under /bin/sh -c, lines as they arrive, the end texts with the child's
// real status, Stop, Retry, the busy question, the prompt bar, failures to
// start, and pages closed while their output is being added.
#include "log_test_support.h"
#include "log_internal.h"
#include "toolkit/process.h"

#include <X11/IntrinsicP.h>
#include <Xm/Text.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Completed {
    int calls = 0;
    static void proc(Widget, XtPointer data, LogWindow *) { static_cast<Completed *>(data)->calls++; }
};

// Runs COMMAND in a fresh standalone window; returns the window.
LogWindow *runAlone(const char *command, const LogCompletion *completion = nullptr) {
    tvtApp();
    LogWindow *w = nullptr;
    LogRunCommandStandalone(xjtTopLevel, &w, command, nullptr, completion, False);
    return w;
}

std::vector<std::string> runToEnd(const char *command) {
    LogWindow *w = runAlone(command);
    LogPage *page = w->currentPage;
    EXPECT_TRUE(logWaitIdle(page)) << command;
    auto lines = logLabels(page->tree);
    LogWindowClose(w);
    TvtPump(tvtApp(), 20);
    return lines;
}

}  // namespace

TEST(LogProcess, EndTextsCarryTheChildsRealStatus) {
    struct Case {
        const char *command;
        std::vector<std::string> lines;
    } cases[] = {
        {"echo $TERM; exit 2", {"Connecting...", "dumb", "Exit status 2", "Execution complete"}},
        {"echo ok", {"Connecting...", "ok", "Execution complete"}},
        {"kill -SEGV $$", {"Connecting...", "Terminated with signal 11 (Segmentation fault)", "Execution complete"}},
        // The output ends long before the shell does: the status is still
        // the shell's own, never a success.
        {"exec >/dev/null 2>&1 </dev/null; sleep 0.3; exit 4", {"Connecting...", "Exit status 4", "Execution complete"}},
        // A last line without a newline is still handed over.
        {"printf abc", {"Connecting...", "abc", "Execution complete"}},
        {"tty | grep -c /dev/pts/", {"Connecting...", "1", "Execution complete"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runToEnd(c.command), c.lines) << c.command;
}

TEST(LogProcess, OtherChildrenOfTheProgramAreLeftAlone) {
    pid_t mine = fork();
    if (mine == 0)
        _exit(7);
    ASSERT_GT(mine, 0);
    usleep(100000);  // ours has ended and waits to be collected
    EXPECT_EQ(runToEnd("sleep 0.1; echo done").back(), "Execution complete");
    int status = 0;
    ASSERT_EQ(waitpid(mine, &status, WNOHANG), mine);
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(LogProcess, OutputIsCutIntoLinesAsItArrives) {
    LogWindow *w = runAlone("echo one; sleep 0.4; printf two; sleep 0.4; echo three");
    LogPage *page = w->currentPage;
    ASSERT_TRUE(logWaitFor(page, "one"));
    EXPECT_EQ(logLabels(page->tree).back(), "");
    ASSERT_TRUE(logWaitFor(page, "two"));
    EXPECT_EQ(logLabels(page->tree).back(), "two");  // the unfinished line
    ASSERT_TRUE(logWaitFor(page, "twothree"));
    ASSERT_TRUE(logWaitIdle(page));
    EXPECT_EQ(logLabels(page->tree), (std::vector<std::string>{"Connecting...", "one", "twothree", "Execution complete"}));
    LogWindowClose(w);
}

// Lines that come many to a read are added together and the last one is
// shown: every line is there in order, one line alone is selected, the
// last is on the screen, and a selection the user made meanwhile goes at
// the next line.
TEST(LogProcess, ManyLinesOfOneReadAreAllAddedAndTheLastIsShown) {
    LogWindow *w = runAlone("seq 1 3000; sleep 1; echo after");
    LogPage *page = w->currentPage;
    Widget tree = page->tree;
    ASSERT_TRUE(logWaitFor(page, "3000", 30000));
    XmPrjTreeSelectAllItems(tree);
    EXPECT_GT(XmPrjTreeGetSelectedItemCount(tree), 1u);
    ASSERT_TRUE(logWaitIdle(page, 30000));
    auto lines = logLabels(tree);
    ASSERT_EQ(lines.size(), 3003u);  // "Connecting...", the lines, "after", the end text
    for (int i : {1, 2, 1500, 3000})
        EXPECT_EQ(lines[i], std::to_string(i));
    EXPECT_EQ(lines[3001], "after");
    EXPECT_EQ(XmPrjTreeGetSelectedItemCount(tree), 1u);
    t_node *last = XmPrjTreeGetLastNode(tree);
    EXPECT_EQ(XmPrjTreeGetSelectedItem(tree), last);
    EXPECT_TRUE(XmPrjTreeItemVisible(tree, last));
    TvtPump(tvtApp(), 200);
    TvtScreenshot(XtDisplay(w->ownShell), XtWindow(w->ownShell), "log_many_lines");
    LogWindowClose(w);
}

TEST(LogProcess, TabsOfLongOutputAreExpandedWithoutLoss) {
    // The output is read by a thread of the page's own, or, where none can
    // be had, by the page in the event loop: the same lines either way.
    for (bool threads : {true, false}) {
        logReaderThreads = threads;
        LogWindow *w = runAlone("true");
        LogPage *page = w->currentPage;
        ASSERT_TRUE(logWaitIdle(page));
        // Output read from a pipe: 100 tabs in one read expand far beyond
        // the read; a tab in the second read of a line counts from that
        // read's start.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        page->kind |= LOG_COMMAND_PAGE;
        page->runState = LOG_RUNNING;
        page->stream = ErlStreamCreate(tvtApp(), fds[0], page);
        std::string tabs(100, '\t');
        ASSERT_EQ(write(fds[1], (tabs + "end\n").data(), 104), 104);
        TvtPump(tvtApp(), 200);
        ASSERT_EQ(write(fds[1], "ab", 2), 2);
        TvtPump(tvtApp(), 200);
        ASSERT_EQ(write(fds[1], "\tc\n", 3), 3);
        TvtPump(tvtApp(), 200);
        close(fds[1]);
        ASSERT_TRUE(logWaitFor(page, "Execution complete"));
        logReaderThreads = true;
        auto lines = logLabels(page->tree);
        // 803 characters, shown in pieces of the line limit (300).
        auto end = std::find_if(lines.begin(), lines.end(), [](const std::string &l) {
            return l.size() > 3 && l.compare(l.size() - 3, 3, "end") == 0;
        });
        ASSERT_NE(end, lines.end()) << threads;
        ASSERT_GE(end - lines.begin(), 2);
        EXPECT_EQ(end[-2] + end[-1] + end[0], std::string(800, ' ') + "end") << threads;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "ab        c"), lines.end()) << threads;
        LogWindowClose(w);
    }
}

TEST(LogProcess, HiddenPrefixOnlyIsRewrittenAndPagesAreNamedByTheirProgram) {
    tvtApp();
    LogWindow *w = runAlone("true");
    LogPage *page = w->currentPage;
    ASSERT_TRUE(logWaitIdle(page));
    struct Case {
        const char *command, *run, *status, *label;
    } cases[] = {
        {"@cd /x ;; make all", "cd /x  ; make all", "Running process \"make all ...\"", "make"},
        {"/usr/bin/gcc -c a.c 2>&1", "/usr/bin/gcc -c a.c 2>&1", "Running process \"/usr/bin/gcc -c a.c ...\"", "gcc"},
        {"@A@B;;C", "A B ;C", "Running process \"C ...\"", "C"},
        {"echo 'a@b;;c' | cat", "echo 'a@b;;c' | cat", "Running process \"'a@b ...\"", "a@b"},
        {"@cd /x;; echo 'm@n;;o'", "cd /x ; echo 'm@n;;o'", "Running process \"echo 'm@n ...\"", "echo"},
        // A program run in its folder is named after the program.
        {"cd '/home/a b' && {\n./app -v\n}", "cd '/home/a b' && {\n./app -v\n}", "Running process \"./app -v ...\"",
         "app"},
        {"cd '/p' && exec '/p/my prog'", "cd '/p' && exec '/p/my prog'", "Running process \"'/p/my prog' ...\"",
         "my prog"},
        {"cd /tmp; make", "cd /tmp; make", "Running process \"make ...\"", "make"},
        {"cd", "cd", "Running process \"cd ...\"", "cd"},
    };
    for (const Case &c : cases) {
        char *copy = XtNewString(c.command);
        EXPECT_STREQ(LogPageSetTitle(page, copy, True), c.run) << c.command;
        EXPECT_STREQ(page->statusText, c.status) << c.command;
        EXPECT_STREQ(page->label, c.label) << c.command;
        XtFree(copy);
    }
    LogWindowClose(w);
    // The "@" and ";;" of the command proper reach the shell as written.
    EXPECT_EQ(runToEnd("@cd / ;; echo 'a@b;;c'; pwd")[1], "a@b;;c");
}

TEST(LogProcess, StopEndsTheRunWithoutAnExitLine) {
    Completed done;
    LogCompletion completion{Completed::proc, &done};
    LogWindow *w = runAlone("echo started; sleep 30", &completion);
    LogPage *page = w->currentPage;
    ASSERT_TRUE(logWaitFor(page, "started"));
    EXPECT_TRUE(XtIsSensitive(w->stopButton));
    // The Stop button of the message area, clicked.
    TvtClick(XtDisplay(w->stopButton), XtWindow(w->stopButton), 5, 5);
    ASSERT_TRUE(logWaitFor(page, "Stop invoked...", 5000));
    ASSERT_TRUE(logWaitIdle(page));
    auto lines = logLabels(page->tree);
    for (auto &l : lines)
        EXPECT_EQ(l.rfind("Exit status", 0), std::string::npos) << l;
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(XtIsSensitive(w->stopButton));
    LogWindowClose(w);
}

TEST(LogProcess, FloodOfOutputKeepsTheWindowResponsive) {
    LogWindow *w = runAlone("while :; do echo flood; done");
    LogPage *page = w->currentPage;
    ASSERT_TRUE(logWaitFor(page, "flood"));
    TvtPump(tvtApp(), 300);
    TvtScreenshot(XtDisplay(w->ownShell), XtWindow(w->ownShell), "log_flood");
    TvtClick(XtDisplay(w->stopButton), XtWindow(w->stopButton), 5, 5);
    ASSERT_TRUE(logWaitFor(page, "Stop invoked...", 10000));
    LogWindowClose(w);
}

TEST(LogProcess, RetryRunsTheCommandAgainOnTheSamePage) {
    LogWindow *w = runAlone("echo run $$");
    LogPage *page = w->currentPage;
    ASSERT_TRUE(logWaitIdle(page));
    std::string first = logLabels(page->tree)[1];
    LogRetryCommand(w);
    EXPECT_EQ(w->pages->count, 1);
    ASSERT_TRUE(logWaitIdle(page));
    auto lines = logLabels(page->tree);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Connecting...");
    EXPECT_NE(lines[1], first);  // another shell ran
    EXPECT_EQ(lines[1].rfind("run ", 0), 0u);
    LogWindowClose(w);
}

TEST(LogProcess, BusyPageAsksAndCreatesOrReuses) {
    tvtApp();
    LogWindow *w = runAlone("echo first; sleep 30");
    LogPage *first = w->currentPage;
    ASSERT_TRUE(logWaitFor(first, "first"));
    {
        // "Create new": the new command runs in a new page of its own name.
        LogDialogPress press(2);
        LogRunCommandStandalone(xjtTopLevel, &w, "echo second", nullptr, nullptr, False);
        EXPECT_TRUE(press.pressed);
        EXPECT_EQ(press.text, "Process busy. Terminate it?");
    }
    ASSERT_EQ(w->pages->count, 2);
    LogPage *second = w->currentPage;
    ASSERT_NE(second, first);
    ASSERT_TRUE(logWaitIdle(second));
    EXPECT_STREQ(second->label, "second");  // a leading "echo " is not shown
    EXPECT_TRUE(first->runState & LOG_RUNNING) << logJoined(first->tree);
    {
        // "Yes" on the busy first page: it is stopped and runs the new one.
        w->currentPage = first;
        XmFolderSetActivePageWidget(XtParent(first->tree), False);
        LogDialogPress press(1);
        LogRunCommandStandalone(xjtTopLevel, &w, "echo third", nullptr, nullptr, False);
    }
    ASSERT_TRUE(logWaitFor(first, "third"));
    ASSERT_TRUE(logWaitIdle(first));
    EXPECT_EQ(w->pages->count, 2);
    LogWindowClose(w);
}

TEST(LogProcess, PromptBarTypesIntoTheCommand) {
    LogWindow *w = runAlone("read x; echo got:$x; sleep 30");
    LogPage *page = w->currentPage;
    TvtPump(tvtApp(), 300);
    ASSERT_TRUE(XtIsManaged(w->promptBar));
    ASSERT_TRUE(XtIsSensitive(w->promptBar));
    Display *dpy = XtDisplay(w->promptText);
    // a loaded machine may not have mapped the bar yet: the click must land on it
    ASSERT_TRUE(TvtPumpUntil(
        tvtApp(), 10000,
        [](void *t) {
            XWindowAttributes a;
            return XGetWindowAttributes(XtDisplay((Widget)t), XtWindow((Widget)t), &a) && a.map_state == IsViewable;
        },
        w->promptText));
    TvtClick(dpy, XtWindow(w->promptText), 10, 5);
    TvtPump(tvtApp(), 100);
    for (const char *k : {"h", "i"})
        TvtKey(dpy, k);
    TvtKey(dpy, "Return");
    ASSERT_TRUE(logWaitFor(page, "got:hi", 15000)) << logJoined(page->tree);
    char *left = XmTextGetString(w->promptText);
    EXPECT_STREQ(left, "");
    XtFree(left);
    // Ctrl+C reaches the program through the terminal. On a loaded
    // display the first press can come before the bar has the keyboard
    // back after Return: it is pressed again until the program ends.
    bool ended = false;
    for (int i = 0; i < 3 && !ended; i++) {
        TvtKey(dpy, "c", "Control_L");
        ended = logWaitIdle(page, 10000);
    }
    ASSERT_TRUE(ended) << logJoined(page->tree);
    EXPECT_NE(logJoined(page->tree).find("Terminated with signal 2 (Interrupt)"), std::string::npos)
        << logJoined(page->tree);
    EXPECT_FALSE(XtIsSensitive(w->promptBar));
    LogWindowClose(w);
}

TEST(LogProcess, FailedForkIsReportedAtOnce) {
    Completed done;
    LogCompletion completion{Completed::proc, &done};
    logForkProc = []() -> pid_t {
        errno = EAGAIN;
        return -1;
    };
    LogWindow *w = runAlone("echo never", &completion);
    logForkProc = fork;
    LogPage *page = w->currentPage;
    EXPECT_EQ(logLabels(page->tree).back(), std::string("Error: Can't start process (") + strerror(EAGAIN) + ")");
    EXPECT_EQ(page->runState, 0);
    EXPECT_EQ(done.calls, 1);
    // No pseudo terminal: its errors are shown in the page and a dialog
    // says that nothing runs.
    XjtPtySetMultiplexerPath("/nonexistent/ptmx");
    {
        LogDialogPress press(1);
        LogRunCommandStandalone(xjtTopLevel, &w, "echo never", nullptr, nullptr, False);
        EXPECT_EQ(press.text, "Can't open pseudo terminal to run process.");
    }
    XjtPtySetMultiplexerPath(nullptr);
    std::string shown = logJoined(page->tree);
    EXPECT_NE(shown.find("Error: Can't open the pty-multiplexer device `/nonexistent/ptmx'."), std::string::npos)
        << shown;
    EXPECT_EQ(page->runState, 0);
    LogWindowClose(w);
}

TEST(LogProcess, PageClosedByAnEventWhileItsLineIsAdded) {
    // A click on the page closes it (as the page's Close would) while the
    // flood of output is being added line by line.
    for (bool wholeWindow : {false, true}) {
        LogWindow *w = runAlone("while :; do echo flood; done");
        LogPage *page = w->currentPage;
        ASSERT_TRUE(logWaitFor(page, "flood"));
        static bool closeWindow;
        closeWindow = wholeWindow;
        XtAddEventHandler(page->tree, ButtonPressMask, False,
                          [](Widget, XtPointer p, XEvent *, Boolean *) {
                              auto *pg = static_cast<LogPage *>(p);
                              if (closeWindow)
                                  LogWindowClose(pg->window);
                              else
                                  LogPageClose(pg);
                          },
                          page);
        static int closed;
        closed = 0;
        LogWindowSetCloseCallback(w, [](LogWindow *, XtPointer, int) { closed++; }, nullptr);
        Widget tree = page->tree;
        TvtClick(XtDisplay(tree), XtWindow(tree), 20, 20);
        // The window goes with its last page; nothing of it is touched after.
        for (int i = 0; i < 50 && closed == 0; i++) {
            TvtPump(tvtApp(), 50);
            logRunWorkProcs();
        }
        ASSERT_EQ(closed, 1) << wholeWindow;
        TvtPump(tvtApp(), 100);
    }
}

TEST(LogProcess, OutsideProcessesRegisteredOnAPageCanBeStopped) {
    tvtApp();
    LogWindow *w = nullptr;
    LogRunCommandStandalone(xjtTopLevel, &w, "true", nullptr, nullptr, False);
    ASSERT_TRUE(logWaitIdle(w->currentPage));
    LogPage *tags = LogPageCreate(w, "Tags", nullptr, nullptr, nullptr);
    LogSetCurrentFromShown(w);
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sleep", "sleep", "30", (char *)nullptr);
        _exit(127);
    }
    LogPageSetBusy(tags, pid, "Collecting tags");
    EXPECT_TRUE(XtIsSensitive(w->stopButton));
    EXPECT_NE(tags->blinkTimer, 0u);
    EXPECT_EQ(tags->busyCount, 1);
    TvtClick(XtDisplay(w->stopButton), XtWindow(w->stopButton), 5, 5);
    TvtPump(tvtApp(), 200);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_FALSE(XtIsSensitive(w->stopButton));
    EXPECT_EQ(tags->blinkTimer, 0u);
    LogPageSetBusy(tags, 0, nullptr);
    EXPECT_EQ(tags->busyCount, 0);
    LogWindowClose(w);
}

TEST(LogProcess, SignalsChosenByTheUserAreReportedWithTheirEnd) {
    LogWindow *w = runAlone("echo waiting; sleep 30");
    LogPage *page = w->currentPage;
    ASSERT_TRUE(logWaitFor(page, "waiting"));
    LogSendSignal(w, SIGSTOP);
    TvtPump(tvtApp(), 100);
    EXPECT_TRUE(page->runState & LOG_RUNNING);
    LogSendSignal(w, SIGCONT);
    LogSendSignal(w, SIGHUP);
    ASSERT_TRUE(logWaitIdle(page, 5000));
    auto lines = logLabels(page->tree);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Terminated with signal 1 (Hangup)");
    EXPECT_EQ(lines.back(), "Execution complete");
    LogWindowClose(w);
}
