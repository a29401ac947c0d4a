// Child processes started from a window and pseudo terminals.
#include <gtest/gtest.h>

#include "dialogs_testutil.h"
#include "toolkit/process.h"

#include <Xm/Form.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Filled in by onExit and polled by exitCalled. An instance lives on a test's stack and its
// address is the callback's closure, so the test has to see called turn true before it returns.
struct ExitSeen {
    bool called = false;
    Widget widget = nullptr;
    std::string program;
};

void onExit(Widget w, XtPointer closure, const char *program)
{
    auto *seen = static_cast<ExitSeen *>(closure);
    seen->called = true;
    seen->widget = w;
    // Assigning a null pointer to a std::string is undefined, so a missing program name is stored
    // as "".
    seen->program = program ? program : "";
}

bool exitCalled(void *c) { return static_cast<ExitSeen *>(c)->called; }

// Realizing the shell creates its X window, so XtWindow() on it gives a real id. The caller
// destroys the shell.
Widget makeWindow()
{
    Widget shell = XtVaAppCreateShell("proc", "Tarvel", topLevelShellWidgetClass,
                                      XtDisplay(xjtTopLevel), XmNwidth, 160, XmNheight, 80, NULL);
    XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, XmNwidth, 160, XmNheight, 80, NULL);
    XtRealizeWidget(shell);
    return shell;
}

// Runs COMMAND over a fresh window, answers the failure dialog (if any) by
// pressing OK, and returns the dialog's text ("" when none appeared).
std::string runAndReport(const char *command, const char *shot = nullptr)
{
    XtAppContext app = tvtApp();
    Widget win = makeWindow();
    ExitSeen seen;
    std::string shown = tvtDialogDuring([&] {
        XjtProcessExit pair{onExit, &seen};
        int pid = XjtRunProcessDefaultProc(win, command, &pair);
        EXPECT_GT(pid, 0) << command;
        // The wait for the child happens inside this lambda, where pair is still in scope and
        // tvtDialogDuring can answer a dialog.
        EXPECT_TRUE(TvtPumpUntil(app, 10000, exitCalled, &seen)) << command;
        TvtPump(app, 100);
    }, 1, shot);
    // While the window lives, the callback gets that same widget; once it is destroyed it gets
    // null, as WidgetDestroyedBeforeTheEndShowsNothing checks.
    EXPECT_EQ(seen.widget, win);
    XtDestroyWidget(win);
    TvtPump(app, 50);
    return shown;
}

TEST(ChildProcess, FailuresAreReportedByHowTheChildEnded)
{
    tvtApp();
    EXPECT_EQ(runAndReport("/bin/true"), "");
    std::string status2 = runAndReport("/bin/sh -c 'exit 2'", "proc_exit_status");
    EXPECT_NE(status2.find("exited with status 2"), std::string::npos) << status2;
    // On Linux ENOENT is also 2, so an exit status wrongly taken for an errno value would show up
    // here as "No such file or directory".
    EXPECT_EQ(status2.find(strerror(ENOENT)), std::string::npos) << status2;

    std::string missing = runAndReport("/no/such/program arg");
    EXPECT_NE(missing.find("Can't execute"), std::string::npos) << missing;
    EXPECT_NE(missing.find("/no/such/program"), std::string::npos) << missing;
    EXPECT_NE(missing.find(strerror(ENOENT)), std::string::npos) << missing;

    // $$ is the shell's own pid, so the child ends by a signal and has no exit status to report.
    std::string killed = runAndReport("/bin/sh -c 'kill -TERM $$'");
    EXPECT_NE(killed.find("terminated"), std::string::npos) << killed;
    EXPECT_NE(killed.find(strsignal(SIGTERM)), std::string::npos) << killed;

    // Shells exit with 127 when a command isn't found. That status is reported like a failed
    // start, together with what the child printed.
    std::string notFound = runAndReport("/bin/sh -c 'echo sorry, no such command; exit 127'");
    EXPECT_NE(notFound.find("Can't execute"), std::string::npos) << notFound;
    EXPECT_NE(notFound.find("sorry, no such command"), std::string::npos) << notFound;
}

TEST(ChildProcess, WidgetDestroyedBeforeTheEndShowsNothing)
{
    XtAppContext app = tvtApp();
    Widget win = makeWindow();
    ExitSeen seen;
    XjtProcessExit pair{onExit, &seen};
    // The sleep keeps the child running until the window is gone. Status 3 would otherwise bring
    // up a failure dialog.
    ASSERT_GT(XjtRunProcessDefaultProc(win, "/bin/sh -c 'sleep 0.3; exit 3'", &pair), 0);
    XtDestroyWidget(win);
    TvtPump(app, 20);
    ASSERT_TRUE(TvtPumpUntil(app, 10000, exitCalled, &seen));
    // The callback still comes after the window's end, but with a null widget in place of a
    // dangling one.
    EXPECT_EQ(seen.widget, nullptr);
    TvtPump(app, 200);
    EXPECT_EQ(xjtConditWidget, nullptr);
}

TEST(ChildProcess, ChildGetsParentWindowAndEnvironment)
{
    XtAppContext app = tvtApp();
    Widget win = makeWindow();
    // mkstemp writes the real name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tvproc.XXXXXX";
    int fd = mkstemp(tmpl);
    close(fd);
    static char path[] = "PATH=/usr/bin:/bin";
    static char mine[] = "TVT_MARK=yes";
    char *env[] = {path, mine, nullptr};
    xjtEnviron = env;
    // The single quotes leave both variables to the started sh, which expands them from the
    // environment it was given.
    std::string cmd = std::string("sh -c 'echo $TVT_MARK $_XJT_PARENT_WINDOW > ") + tmpl + "'";
    ExitSeen seen;
    XjtProcessExit pair{onExit, &seen};
    ASSERT_GT(XjtRunProcessDefaultProc(win, cmd.c_str(), &pair), 0);
    // Reset as soon as the child is started: env is a local array, and later tests must not start
    // programs with a pointer to it.
    xjtEnviron = nullptr;
    ASSERT_TRUE(TvtPumpUntil(app, 10000, exitCalled, &seen));
    // The command names plain "sh", yet the callback reports a path that ends in "/sh".
    EXPECT_EQ(seen.program.substr(seen.program.size() - 3), "/sh");
    char buf[128] = "";
    FILE *f = fopen(tmpl, "r");
    ASSERT_TRUE(f);
    ASSERT_TRUE(fgets(buf, sizeof buf, f));
    fclose(f);
    unlink(tmpl);
    // The window id is passed in decimal: for window 0x400006 the line reads "yes 4194310".
    EXPECT_EQ(std::string(buf), "yes " + std::to_string(XtWindow(win)) + "\n");
    XtDestroyWidget(win);
    TvtPump(app, 50);
}

// The hook is a plain function without a closure argument, so what it sees is kept in globals.
int hookCalls = 0;
std::string hookCommand;
int runHook(Widget, const char *command)
{
    ++hookCalls;
    hookCommand = command;
    return 4242;
}

TEST(ChildProcess, RunProcessUsesTheSetProcedure)
{
    XtAppContext app = tvtApp();
    Widget win = makeWindow();
    XjtSetRunCommand(runHook);
    EXPECT_EQ(XjtRunProcess(win, "editor file.c"), 4242);
    XjtSetRunCommand(nullptr);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(hookCommand, "editor file.c");
    // Without a procedure the default one starts the command.
    int pid = XjtRunProcess(win, "/bin/true");
    EXPECT_GT(pid, 0);
    TvtPump(app, 300);
    // With WNOHANG, 0 would mean that the child still runs and its pid that it was a zombie until
    // now. -1 means there is no such child left to wait for.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);   // reaped by the watcher
    XtDestroyWidget(win);
    TvtPump(app, 50);
}

TEST(ChildProcess, FindExecPath)
{
    // Only the first word is looked up and the arguments are dropped: "ls -l" gives a path such as
    // /usr/bin/ls. The caller releases it with free().
    char *ls = XjtFindExecPath("ls -l", nullptr);
    ASSERT_NE(ls, nullptr);
    EXPECT_EQ(access(ls, X_OK), 0);
    EXPECT_EQ(std::string(ls).substr(std::string(ls).rfind('/')), "/ls");
    free(ls);
    char *rel = XjtFindExecPath("./x y", nullptr);
    // A command with a slash in it comes back unchanged, here even with its argument.
    EXPECT_STREQ(rel, "./x y");
    free(rel);
    static char noPath[] = "HOME=/";
    char *env[] = {noPath, nullptr};
    EXPECT_EQ(XjtFindExecPath("no-such-program-tv", nullptr), nullptr);
    // The directory of the last hit is tried first, even without PATH.
    char *again = XjtFindExecPath("ls", env);
    ASSERT_NE(again, nullptr);
    free(again);
    EXPECT_EQ(XjtFindExecPath("surely-not-here-tv", env), nullptr);
}

TEST(PseudoTerminal, OpenWriteReadAndExitStatus)
{
    char *slave = nullptr;
    std::string reports;
    // The lambda captures nothing so that it converts to a C function pointer; the string to
    // append to comes in through arg.
    auto report = [](XtPointer arg, const char *fmt, const char *dev) {
        char buf[256];
        snprintf(buf, sizeof buf, fmt, dev);
        *static_cast<std::string *>(arg) += buf;
    };
    int master = XjtPtyOpen(&slave, report, &reports);
    ASSERT_GT(master, 0) << reports;
    ASSERT_NE(slave, nullptr);
    EXPECT_EQ(std::string(slave).rfind("/dev/pts/", 0), 0u);
    EXPECT_GE(XjtPtyParentInit(master), 0);
    EXPECT_TRUE(fcntl(master, F_GETFL) & O_NONBLOCK);

    std::string slaveName = slave;
    pid_t pid = fork();
    if (pid == 0) {
        // Only the leader of a new session without a terminal can take the pty as its controlling
        // terminal.
        setsid();
        int s = open(slaveName.c_str(), O_RDWR);
        if (s < 0)
            _exit(99);
        XjtPtyChildInit(s);
        dup2(s, 0);
        dup2(s, 1);
        dup2(s, 2);
        execl("/bin/sh", "sh", "-c", "read line; echo \"got:$line:$TERM\"; exit 2", (char *)nullptr);
        // Reached only if execl fails. _exit skips the exit handlers and buffers copied from the
        // test process, and 98 and 99 tell the failed step apart from the expected 2.
        _exit(98);
    }
    ASSERT_GT(pid, 0);
    const char input[] = "hello\n";
    ASSERT_EQ(write(master, input, strlen(input)), (ssize_t)strlen(input));
    std::string out;
    // The master doesn't block, so read fails while there is no output yet. 500 tries with 10 ms
    // sleeps give the shell about five seconds.
    for (int i = 0; i < 500 && out.find("got:hello:dumb") == std::string::npos; ++i) {
        char buf[256];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0)
            out.append(buf, n);
        else
            usleep(10000);
    }
    // The terminal's output processing turns the "\n" of echo into "\r\n".
    EXPECT_NE(out.find("got:hello:dumb\r\n"), std::string::npos) << out;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    close(master);
}

TEST(PseudoTerminal, MissingMultiplexerIsReported)
{
    std::string reports;
    auto report = [](XtPointer arg, const char *fmt, const char *dev) {
        char buf[256];
        snprintf(buf, sizeof buf, fmt, dev);
        *static_cast<std::string *>(arg) += buf;
    };
    XjtPtySetMultiplexerPath("/nonexistent/ptmx");
    char *slave = nullptr;
    int fd = XjtPtyOpen(&slave, report, &reports);
    // The path is a global setting, so it is put back before the checks.
    XjtPtySetMultiplexerPath(nullptr);
    EXPECT_NE(reports.find("Can't open the pty-multiplexer device `/nonexistent/ptmx'.\n"),
              std::string::npos);
    // Both outcomes are accepted, since the fallback depends on the system. The first report has
    // to come in either case.
    if (fd > 0)
        close(fd);   // an old-style pair exists on this system
    else
        EXPECT_NE(reports.find("Can't open old style slave pty.\n"), std::string::npos);
}

} // namespace
