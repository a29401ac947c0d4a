// The process runner of log pages: commands on a pseudo terminal under
// /bin/sh -c, the output stream that cuts their output into classified
// lines, the end of a run with the child's real status, Stop, signals,
// the busy question, Retry, the blinking tab and the prompt bar.
#include "log.h"
#include "log_internal.h"

#include <Xm/Text.h>
#include <Xm/Xm.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <vector>

#include "base/strpkg.h"
#include "itemviews/PrjTree.h"
#include "toolkit/dialogs.h"
#include "toolkit/process.h"
#include "toolkit/stddialogs.h"
#include "widgets/ComboBox.h"
#include "widgets/Folder.h"

pid_t (*logForkProc)(void) = fork;

namespace {

constexpr int reapInterval = 20;  // ms between looks for a child whose output ended

// Children of pages that went away, still waited for by their pid so that
// none is left a zombie; no other child of the program is touched.
std::vector<pid_t> orphans;
XtIntervalId orphanTimer = 0;
XtAppContext orphanApp = nullptr;

void reapOrphans(XtPointer, XtIntervalId *) {
    orphanTimer = 0;
    for (size_t i = 0; i < orphans.size();) {
        int status;
        pid_t r = waitpid(orphans[i], &status, WNOHANG);
        if (r == orphans[i] || (r < 0 && errno == ECHILD))
            orphans.erase(orphans.begin() + (long)i);
        else
            i++;
    }
    if (!orphans.empty() && orphanApp)
        orphanTimer = XtAppAddTimeOut(orphanApp, 200, reapOrphans, nullptr);
}

// Collects the page's child without waiting; true once its status is known.
bool collect(LogPage *page) {
    if (page->statusKnown)
        return true;
    if (page->child <= 0)
        return false;
    int status = 0;
    pid_t r;
    while ((r = waitpid(page->child, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (r == page->child) {
        page->waitStatus = status;
        page->statusKnown = True;
        page->child = 0;
        return true;
    }
    if (r < 0) {  // not ours any more: nothing to report
        page->child = 0;
        return false;
    }
    return false;
}

bool processExists(pid_t pid) {
    if (pid <= 0)
        return false;
    return kill(pid, 0) == 0;
}

XtAppContext appOf(LogPage *page) {
    Widget w = page->tree ? page->tree : page->window ? page->window->panedWindow : nullptr;
    return w ? XtWidgetToApplicationContext(w) : nullptr;
}

void blink(XtPointer closure, XtIntervalId *) {
    auto *page = static_cast<LogPage *>(closure);
    page->blinkTimer = 0;
    XtAppContext app = appOf(page);
    if (!app)
        return;
    page->blinkTimer = XtAppAddTimeOut(app, 400, blink, page);
    logShowTabIcon(page);
    page->blinkPhase = !page->blinkPhase;
}

void ptyReport(XtPointer argument, const char *format, const char *device) {
    auto *page = static_cast<LogPage *>(argument);
    char msg[8192];
    snprintf(msg, sizeof msg, format, device ? device : "");
    size_t n = strlen(msg);
    while (n > 0 && msg[n - 1] == '\n')
        msg[--n] = '\0';
    char line[8200];
    snprintf(line, sizeof line, "Error: %.8180s", msg);
    page->ptyMessages = (char **)XtRealloc((char *)page->ptyMessages, sizeof(char *) * (page->ptyMessageCount + 1));
    page->ptyMessages[page->ptyMessageCount++] = XtNewString(line);
}

void freePtyMessages(LogPage *page) {
    for (int i = 0; i < page->ptyMessageCount; i++)
        XtFree(page->ptyMessages[i]);
    XtFree((char *)page->ptyMessages);
    page->ptyMessages = nullptr;
    page->ptyMessageCount = 0;
}

// The child side: a session of its own on the terminal's slave, then the
// shell. Never returns.
[[noreturn]] void runChild(const char *slaveName, const char *command, char **environment) {
    static char term[] = "TERM=dumb";
    char *extra[] = {term, nullptr};
    char **env = XjtMergeStrings(environment, extra, '=');
    setsid();
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    int tty = open("/dev/tty", O_RDWR);
    if (tty > 0) {
        ioctl(tty, TIOCNOTTY, 0);
        close(tty);
    }
    int slave = open(slaveName, O_RDWR);
    if (slave < 0) {
        perror(slaveName);
        _exit(127);
    }
    XjtPtyChildInit(slave);
    for (int fd = 0; fd <= 2; fd++)
        if (fd != slave)
            dup2(slave, fd);
    if (slave > 2)
        close(slave);
    // Every other descriptor of the program is closed.
    if (syscall(SYS_close_range, 3, ~0U, 0) != 0) {
        long max = sysconf(_SC_OPEN_MAX);
        for (long fd = 3; fd < (max > 0 && max < 65536 ? max : 65536); fd++)
            close((int)fd);
    }
    execle("/bin/sh", "sh", "-c", command, (char *)nullptr, env);
    std::string msg = std::string("Error: Can't run process ") + command + "\n";
    ssize_t ignored = write(1, msg.data(), msg.size());
    (void)ignored;
    _exit(127);
}

// Status, end line and completion once the child's status is known (or
// the page is closing).
void finishEnded(LogPage *page);

void waitForChild(XtPointer closure, XtIntervalId *) {
    auto *page = static_cast<LogPage *>(closure);
    page->reapTimer = 0;
    if (!collect(page) && page->child > 0) {
        XtAppContext app = appOf(page);
        if (app) {
            page->reapTimer = XtAppAddTimeOut(app, reapInterval, waitForChild, page);
            return;
        }
    }
    finishEnded(page);
}

void finishEnded(LogPage *page) {
    LogWindow *w = page->window;
    bool treeAlive = page->tree && !page->dead && !page->tree->core.being_destroyed;
    if (treeAlive) {
        bool closing = (page->runState & LOG_CLOSING) && !(page->runState & LOG_USER_SIGNAL);
        if (!closing && page->statusKnown) {
            int st = page->waitStatus;
            char buf[256];
            buf[0] = '\0';
            if (WIFEXITED(st) && WEXITSTATUS(st) != 0)
                snprintf(buf, sizeof buf, "Exit status %d", WEXITSTATUS(st));
            else if (WIFSIGNALED(st))
                snprintf(buf, sizeof buf, "Terminated with signal %d (%s)", WTERMSIG(st), strsignal(WTERMSIG(st)));
            if (buf[0])
                LogPageSetText(page, buf);
        }
        LogPageStopBlink(page);
        t_node *last = logPageSetText(page, page->runState & LOG_STOP_REQUESTED ? "Stop invoked..."
                                                                                : "Execution complete");
        if (page->grouped) {
            if (page->errorsItem)
                LogPageShowGroupCount(page, page->errorsItem);
            if (page->warningsItem)
                LogPageShowGroupCount(page, page->warningsItem);
        } else if (last) {
            XmPrjTreeSetItemCharset(page->tree, last, (String) "ITALIC", True);
        }
        logPrintRows(page);
        if (page->statusText && strncmp(page->statusText, "Running", 7) == 0) {
            std::string finished = std::string("Finished") + (page->statusText + 7);
            XtFree(page->statusText);
            page->statusText = XtNewString(finished.c_str());
        }
        if (w && LogCurrentPage(w) == page) {
            logSetStatus(w, page, page->statusText);
            if (w->ownShell && XtIsRealized(w->ownShell))
                XRaiseWindow(XtDisplay(w->ownShell), XtWindow(w->ownShell));
        }
    }
    LogPageKill(page, SIGTERM);
    logCloseTerminal(page);
    if (w && w->currentPage == page && w->promptText && !w->promptText->core.being_destroyed) {
        XmTextSetString(w->promptText, (char *)"");
        XtSetSensitive(w->promptBar, False);
    }
    page->terminal = 0;
    page->stream = nullptr;
    page->pid = 0;
    page->runState = 0;
    page->guard = 0;
    if (page->completion && page->completion->procedure && w)
        page->completion->procedure(w->dialogParent, page->completion->data, w);
}

}  // namespace

void logCloseTerminal(LogPage *page) {
    if (page->terminal > 0)
        close(page->terminal);
    page->terminal = 0;
}

void logForgetChild(LogPage *page) {
    if (page->child > 0 && !collect(page)) {
        orphans.push_back(page->child);
        page->child = 0;
        XtAppContext app = appOf(page);
        if (app && !orphanTimer) {
            orphanApp = app;
            orphanTimer = XtAppAddTimeOut(app, 200, reapOrphans, nullptr);
        }
    }
}

namespace {

// The shell word that starts at TEXT[*AT], without its quotes and
// backslashes, up to a blank or an operator; *AT moves past it.
std::string shellWordAt(const std::string &text, size_t *at)
{
    std::string word;
    size_t i = *at;
    char quote = 0;
    for (; i < text.size(); i++) {
        char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else if (quote == '"' && c == '\\' && i + 1 < text.size())
                word += text[++i];
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
        } else if (strchr(" \t\n;&|<>", c)) {
            break;
        } else {
            word += c;
        }
    }
    *at = i;
    return word;
}

// Where the program of TEXT starts: past the "cd DIR &&" (or ";") that runs
// it in its folder, and past the "{" and "exec" that may follow.
size_t programStart(const std::string &text)
{
    size_t at = text.find_first_not_of(" \t\n");
    if (at == std::string::npos || text.compare(at, 3, "cd ") != 0)
        return 0;
    while (at != std::string::npos) {
        if (text.compare(at, 3, "cd ") == 0) {
            size_t after = at + 3;
            after = text.find_first_not_of(" \t", after);
            if (after == std::string::npos)
                return at;
            shellWordAt(text, &after);
            after = text.find_first_not_of(" \t", after);
            if (after != std::string::npos && text.compare(after, 2, "&&") == 0)
                after += 2;
            else if (after != std::string::npos && text[after] == ';')
                after += 1;
            else
                return at;
            at = text.find_first_not_of(" \t\n", after);
        } else if (text.compare(at, 1, "{") == 0) {
            at = text.find_first_not_of(" \t\n", at + 1);
        } else if (text.compare(at, 5, "exec ") == 0) {
            at = text.find_first_not_of(" \t\n", at + 5);
        } else {
            return at;
        }
    }
    return 0;
}

} // namespace

char *LogPageSetTitle(LogPage *page, char *command, Boolean setLabel) {
    char *run = command;
    std::string text = command;
    if (*command == '@') {
        // Hidden prefix: "@" then the part not shown up to ";;". Only that
        // prefix is rewritten (its "@" marks and the first ";" of the
        // ";;" become blanks); the command proper stays as written.
        run = command + 1;
        char *sep = strstr(run, ";;");
        text = sep ? sep + 2 : run;
        if (sep) {
            for (char *c = run; c < sep; c++)
                if (*c == '@')
                    *c = ' ';
            *sep = ' ';
        }
    }
    // A program run in its folder is named by the program, not by "cd".
    text.erase(0, programStart(text));
    if (text.rfind("echo ", 0) == 0)
        text.erase(0, 5);
    size_t cut = text.find(" 2>&1");
    if (cut == std::string::npos)
        cut = text.find(" 1>&2");
    if (cut == std::string::npos)
        cut = text.find_first_of("\n;|><&");
    if (cut != std::string::npos)
        text.erase(cut);
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    stpcvt(buf.data(), STP_TRIM | STP_REDUCE_BLANKS);
    text = buf.data();
    XtFree(page->statusText);
    page->statusText = XtNewString(("Running process \"" + text + " ...\"").c_str());
    if (setLabel) {
        size_t end = 0;
        std::string word = shellWordAt(text, &end);
        size_t slash = word.rfind('/');
        LogPageSetLabel(page, (slash == std::string::npos ? word : word.substr(slash + 1)).c_str());
    }
    if (page->window && LogCurrentPage(page->window) == page)
        logSetStatus(page->window, page, page->statusText);
    return run;
}

void LogPageRunProcess(LogPage *page, const char *command, char **environment, Boolean setLabel) {
    LogWindow *w = page->window;
    page->kind |= LOG_COMMAND_PAGE;
    LogPageKill(page, SIGTERM);
    logSetSignalSensitive(w, True);
    char *slaveName = nullptr;
    int master = XjtPtyOpen(&slaveName, ptyReport, page);
    if (master <= 0) {
        for (int i = 0; i < page->ptyMessageCount; i++)
            LogPageSetText(page, page->ptyMessages[i]);
        freePtyMessages(page);
        XjtShowStdDialog(w->dialogParent, nullptr, "Can't open pseudo terminal to run process.", XJT_STD_ERROR);
        return;
    }
    freePtyMessages(page);
    std::string slave = slaveName;
    char *copy = XtNewString(command);
    char *run = LogPageSetTitle(page, copy, setLabel);
    extern char **environ;
    page->runState |= LOG_RUNNING;
    page->statusKnown = False;
    pid_t pid = logForkProc();
    if (pid == 0)
        runChild(slave.c_str(), run, environment ? environment : environ);
    if (pid < 0) {
        // Reported at once: no output and no end would ever come.
        char buf[512];
        snprintf(buf, sizeof buf, "Error: Can't start process (%s)", strerror(errno));
        close(master);
        XtFree(copy);
        LogPageSetText(page, buf);
        page->runState = 0;
        page->pid = 0;
        if (page->completion && page->completion->procedure)
            page->completion->procedure(w->dialogParent, page->completion->data, w);
        return;
    }
    page->pid = pid;
    page->child = pid;
    XjtPtyParentInit(master);
    signal(SIGPIPE, SIG_IGN);
    logSetStopSensitive(w, True);
    if (!page->blinkTimer)
        LogPageStartBlink(page);
    page->terminal = master;
    page->stream = ErlStreamCreate(XtWidgetToApplicationContext(page->tree), master, page);
    if (w->promptBar && XtIsManaged(w->promptBar) && w->currentPage == page) {
        XmTextSetString(w->promptText, (char *)"");
        XtSetSensitive(w->promptBar, True);
    }
    logPromptFollowShownPage(w);
    XtFree(copy);
}

ErlStream *ErlStreamCreate(XtAppContext app, int fd, LogPage *page) {
    auto *s = static_cast<ErlStream *>(calloc(1, sizeof(ErlStream)));
    s->terminal = fd;
    s->page = page;
    s->erl.page = page;
    // In a project's window every message line is read, whatever command
    // made it; a window of its own shows the output as it is.
    s->erl.anyOutput = page && page->window && page->window->project;
    s->app = app;
    s->reader = logReaderStart(fd);
    s->inputId = XtAppAddInput(app, logReaderInputFd(s->reader), (XtPointer)XtInputReadMask, ErlStreamInput, s);
    return s;
}

static void streamDelete(ErlStream *s) {
    ErlStateRelease(&s->erl);
    free(s->pending);
    free(s->line);
    free(s);
}

// Stops reading. The descriptor of a page's pseudo terminal stays open
// with the page until its child has been collected: closing the master
// would hang up the terminal and kill a shell that is still finishing.
static void streamClose(ErlStream *s) {
    if (s->inputId) {
        XtRemoveInput(s->inputId);
        s->inputId = 0;
    }
    if (s->turnTimer) {
        XtRemoveTimeOut(s->turnTimer);
        s->turnTimer = 0;
    }
    logReaderStop(s->reader);
    s->reader = nullptr;
    if (s->terminal >= 0 && !(s->page && s->page->terminal == s->terminal))
        close(s->terminal);
    s->terminal = -1;
}

// Classifies LINE (LENGTH bytes) and hands it to the page. False when the
// page stopped reading.
static bool handLine(ErlStream *s, const char *line, size_t length) {
    if (s->lineSize < length + 1) {
        free(s->line);
        s->lineSize = std::max<size_t>(length + 1, 256);
        s->line = static_cast<char *>(malloc(s->lineSize));
    }
    memcpy(s->line, line, length);
    s->line[length] = '\0';
    char *text = s->line;
    int cls = ErlClassifyLine(&text, &s->erl);
    // An error or a warning is rewritten into a block of its own length,
    // which realloc may leave where it was: the block is then only as
    // large as its text, wherever it stands.
    if (text != s->line || cls > 0) {
        s->line = text;
        s->lineSize = strlen(text) + 1;
    }
    bool reading = true;
    if (cls != -1 && s->page)
        reading = LogPageAddLine(s->page, text, cls) == 0;
    return reading && !s->freed && s->page && !s->page->dead;
}

namespace {

constexpr long turnMicroseconds = 10000;    // lines added in one turn at most
constexpr long eventsMicroseconds = 10000;  // the X events' turn at most
constexpr unsigned long eventsWaitMs = 2;   // a turn waits while events wait

long nowMicroseconds() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

void streamTurn(ErlStream *s);

void nextTurn(XtPointer closure, XtIntervalId *) {
    auto *s = static_cast<ErlStream *>(closure);
    s->turnTimer = 0;
    streamTurn(s);
}

// Another turn in MS ms (0: as soon as the event loop comes round).
void armTurn(ErlStream *s, unsigned long ms = 0) {
    if (!s->turnTimer)
        s->turnTimer = XtAppAddTimeOut(s->app, ms, nextTurn, s);
}

// Whether the X events that wait (a key, a click, an exposure, another
// program's request) go first: for up to 10 ms the turn waits while there
// are any, then the lines have a turn, and so on.
bool eventsFirst(ErlStream *s, Display *dpy) {
    if (!XEventsQueued(dpy, QueuedAfterReading)) {
        s->eventsSince = 0;
        return false;
    }
    long now = nowMicroseconds();
    if (!s->eventsSince)
        s->eventsSince = now;
    if (now - s->eventsSince < eventsMicroseconds)
        return true;
    s->eventsSince = 0;
    return false;
}

bool wholeLineWaits(ErlStream *s) {
    return s->pending && memchr(s->pending + s->pendingStart, '\n', s->pendingLength - s->pendingStart);
}

// One turn: the lines of what the reader took, for at most 10 ms, shown
// once at the end; then the unfinished line, or the end of the output.
void streamTurn(ErlStream *s) {
    if (s->freed)
        return;
    if (s->holds)  // an event handled during a turn came back here
        return;
    LogPage *page = s->page;
    if (page && !page->dead && page->tree && !page->tree->core.being_destroyed &&
        eventsFirst(s, XtDisplay(page->tree))) {
        armTurn(s, eventsWaitMs);  // a timer not due yet: every loop handles the events
        return;
    }
    // More output once all whole lines taken before are handed over.
    bool took = false;
    if (!wholeLineWaits(s) && !s->outputEnded) {
        if (s->pendingStart) {
            memmove(s->pending, s->pending + s->pendingStart, s->pendingLength - s->pendingStart + 1);
            s->pendingLength -= s->pendingStart;
            s->pendingStart = 0;
        }
        size_t before = s->pendingLength;
        bool ended = false;
        s->woken = 0;
        logReaderTake(s->reader, &s->pending, &s->pendingLength, &s->pendingSize, &ended);
        s->outputEnded = ended;
        took = s->pendingLength > before;
        if (!took && !ended)
            return;  // woken for nothing
    }
    bool end = s->outputEnded;
    s->holds++;
    if (page)
        LogPageHold(page);
    bool stopped = false;
    long until = nowMicroseconds() + turnMicroseconds;
    if (page)
        LogPageBeginLines(page);
    for (int lines = 1; !stopped; lines++) {
        char *start = s->pending + s->pendingStart;
        char *nl = static_cast<char *>(memchr(start, '\n', s->pendingLength - s->pendingStart));
        if (!nl)
            break;
        s->pendingStart = (size_t)(nl + 1 - s->pending);
        if (!handLine(s, start, (size_t)(nl - start)) && !end)
            stopped = true;
        if (s->freed || (lines % 16 == 0 && nowMicroseconds() >= until))
            break;
    }
    if (page)
        LogPageEndLines(page);
    bool more = !s->freed && wholeLineWaits(s);
    if (!stopped && !s->freed && !more && !end && s->page) {
        if (LogPageShowPartialLine(s->page, s->pending + s->pendingStart) != 0)
            stopped = true;
    }
    bool freed = s->freed;
    if (end && !more && !freed) {
        ErlClearCaptures(&s->erl);
        if (s->pendingLength > s->pendingStart && s->page) {
            std::string last(s->pending + s->pendingStart, s->pendingLength - s->pendingStart);
            s->pendingStart = s->pendingLength;
            handLine(s, last.data(), last.size());
        }
        free(s->pending);
        s->pending = nullptr;
        s->pendingLength = s->pendingSize = s->pendingStart = 0;
        streamClose(s);
        LogPage *p = s->page;
        s->page = nullptr;
        if (p && !p->dead)
            LogPageEnded(p);
        s->freed = 1;  // the stream's work is done: freed below
    } else if (!freed && !stopped && (more || s->woken)) {
        armTurn(s);
    }
    if (page)
        LogPageRelease(page);
    if (--s->holds == 0 && s->freed)
        streamDelete(s);
}

}  // namespace

void ErlStreamInput(XtPointer closure, int *, XtInputId *) {
    auto *s = static_cast<ErlStream *>(closure);
    // Once the whole lines taken before are handed over, a turn takes what
    // was read: the next one, from a timer (one turn a round of the loop).
    logReaderQuiet(s->reader);
    s->woken = 1;
    armTurn(s);
}

void ErlStreamFree(ErlStream *s) {
    if (!s || s->freed)
        return;
    ErlClearCaptures(&s->erl);
    streamClose(s);
    LogPage *p = s->page;
    s->page = nullptr;
    s->freed = 1;
    if (p && !p->dead && p->stream == s)
        p->stream = nullptr;
    if (p)
        LogPageEnded(p);
    if (s->holds == 0)
        streamDelete(s);
}

void LogPageEnded(LogPage *page) {
    if (!(page->kind & LOG_COMMAND_PAGE) || (page->runState & LOG_END_HANDLED))
        return;
    LogWindow *w = page->window;
    if (w)
        logSetStopSensitive(w, False);
    page->runState |= LOG_END_HANDLED;
    page->stream = nullptr;
    // The output has ended; the status shown is the child's own, so wait
    // for it (by its pid, from a timer: the window stays responsive)
    // unless the page is closing.
    bool closing = page->dead || ((page->runState & LOG_CLOSING) && !(page->runState & LOG_USER_SIGNAL));
    if (!collect(page) && page->child > 0 && !closing && appOf(page)) {
        page->reapTimer = XtAppAddTimeOut(appOf(page), 1, waitForChild, page);
        return;
    }
    finishEnded(page);
}

void LogPageKill(LogPage *page, int sig) {
    LogWindow *w = page->window;
    if (!(page->kind & LOG_COMMAND_PAGE)) {
        if (w)
            logSetStopSensitive(w, False);
        LogPageStopBlink(page);
        if (processExists(page->pid))
            kill(page->pid, SIGTERM);
        page->pid = 0;
        return;
    }
    if (page->pid <= 0 || (page->guard & LOG_KILLING))
        return;
    page->guard |= LOG_KILLING;
    bool userSignal = page->runState & LOG_USER_SIGNAL;
    if (!userSignal) {
        LogPageStopBlink(page);
        if (w)
            logSetSignalSensitive(w, False);
    }
    bool alive = !page->statusKnown && processExists(page->pid);
    if (alive) {
        if (page->terminal > 0) {
            ssize_t ignored = write(page->terminal, "\4", 1);
            (void)ignored;
        }
        killpg(page->pid, sig);
        if (!userSignal)
            collect(page);
    }
    if (w) {
        logSetStopSensitive(w, False);
        if (page->tree)
            XSync(XtDisplay(page->tree), False);
    }
    bool gone = page->statusKnown || !processExists(page->pid);
    if (userSignal && gone) {
        collect(page);
        page->runState |= LOG_CLOSING;
    }
    if ((gone || (page->runState & LOG_CLOSING)) && page->stream) {
        ErlStream *s = page->stream;
        page->stream = nullptr;
        ErlStreamFree(s);
    }
    page->guard &= ~LOG_KILLING;
}

void LogPageStop(LogPage *page) {
    if (!page)
        return;
    if (page->kind & LOG_COMMAND_PAGE) {
        page->runState |= LOG_CLOSING | LOG_STOP_REQUESTED;
        if (page->pid <= 0) {
            LogPageKill(page, SIGTERM);
        } else {
            if (page->terminal > 0) {
                ssize_t ignored = write(page->terminal, "\4", 1);
                (void)ignored;
            }
            killpg(page->pid, SIGTERM);
        }
        page->runState &= ~LOG_RUNNING;
        return;
    }
    LogPageStopBlink(page);
    if (processExists(page->pid))
        kill(page->pid, SIGTERM);
    page->pid = 0;
    if (page->window)
        logSetStopSensitive(page->window, False);
}

void LogStopCurrent(LogWindow *w) {
    LogPage *page = LogCurrentPage(w);
    if (page)
        LogPageStop(page);
    if (w->ownShell && XtIsRealized(w->ownShell))
        XRaiseWindow(XtDisplay(w->ownShell), XtWindow(w->ownShell));
}

void LogSendSignal(LogWindow *w, int sig) {
    LogPage *page = LogCurrentPage(w);
    if (!page || page->pid <= 0)
        return;
    page->runState |= LOG_USER_SIGNAL;
    LogPageKill(page, sig);
    page->runState &= ~LOG_USER_SIGNAL;
}

LogPage *LogPageAskBusy(LogPage *page) {
    if (!page || !(page->kind & LOG_COMMAND_PAGE) || (page->guard & LOG_ASKING))
        return nullptr;
    if (!(page->runState & LOG_RUNNING))
        return page;
    LogWindow *w = page->window;
    page->guard |= LOG_ASKING;
    LogPage *idle = nullptr;
    for (l_node *n = w->pages->head; n; n = n->next) {
        auto *p = static_cast<LogPage *>(n->data);
        if (p != page && (p->kind & LOG_COMMAND_PAGE) && !(p->runState & LOG_RUNNING)) {
            idle = p;
            break;
        }
    }
    static const char useLabels[] = "Yes\0Use available\0Cancel";
    static const char newLabels[] = "Yes\0Create new\0Cancel";
    LogPageHold(page);
    int answer = condit(w->dialogParent, "Question", XJT_CONDIT_QUESTION, "Process busy. Terminate it?",
                        idle ? useLabels : newLabels, 3, 1, 3);
    bool gone = page->dead;
    LogPageRelease(page);
    if (gone)
        return nullptr;
    LogPage *result = nullptr;
    if (answer == 1) {
        page->runState |= LOG_CLOSING;
        LogPageKill(page, SIGTERM);
        result = page;
    } else if (answer == 2) {
        if (idle && !idle->dead) {
            XmFolderSetActivePageWidget(XtParent(idle->tree), False);
            LogSetCurrentFromShown(w);
            w->currentPage = idle;
            XtFree(idle->command);
            idle->command = nullptr;
            if (page->completion) {
                if (!idle->completion)
                    idle->completion = (LogCompletion *)XtMalloc(sizeof(LogCompletion));
                *idle->completion = *page->completion;
            }
            result = idle;
        } else {
            result = LogPageCreate(w, nullptr, nullptr, nullptr, nullptr);
            result->kind |= LOG_COMMAND_PAGE;
            w->currentPage = result;
            logShowTabIcon(result);
        }
        XtFree((char *)result->environment);
        result->environment = logCopyEnvironment(page->environment);
        XtFree(result->command);
        result->command = page->command ? XtNewString(page->command) : nullptr;
    }
    page->guard &= ~LOG_ASKING;
    return result;
}

void LogRetryCommand(LogWindow *w) {
    LogPage *shown = LogCurrentPage(w);
    if (!shown || !(shown->kind & LOG_COMMAND_PAGE) || (shown->guard & LOG_ASKING) || !shown->command)
        return;
    LogPage *run = LogPageAskBusy(shown);
    if (!run || run->dead)
        return;
    std::string command = shown->command;
    LogClearPage(w);
    LogPageShowConnecting(run);
    XtFree((char *)shown->completion);
    shown->completion = nullptr;
    LogPageRunProcess(run, command.c_str(), run->environment, run != shown);
}

void LogPageSetBusy(LogPage *page, pid_t pid, const char *text) {
    LogWindow *w = page->window;
    page->pid = pid;
    if (pid > 0) {
        if (!page->blinkTimer)
            LogPageStartBlink(page);
        logSetStopSensitive(w, page->busyCount == 0 && processExists(pid));
        page->busyCount++;
    } else {
        if (page->busyCount == 1) {
            LogPageStopBlink(page);
            logSetStopSensitive(w, False);
        }
        if (page->busyCount > 0)
            page->busyCount--;
    }
    if (text) {
        XtFree(page->statusText);
        page->statusText = XtNewString(text);
        logSetStatus(w, page, page->statusText);
    }
}

void LogPageStartBlink(LogPage *page) {
    page->blinkPhase = 1;
    blink(page, nullptr);
}

void LogPageStopBlink(LogPage *page) {
    if (page->blinkTimer) {
        XtRemoveTimeOut(page->blinkTimer);
        page->blinkTimer = 0;
    }
    page->blinkPhase = 0;
    if (page->window && !page->dead)
        logShowTabIcon(page);
}

// ---- Prompt bar ----

static LogPage *shownWithTerminal(LogWindow *w) {
    LogPage *page = LogCurrentPage(w);
    return page && page->terminal > 0 ? page : nullptr;
}

static void writeAll(int fd, const char *s, size_t n) {
    while (n > 0) {
        ssize_t r = write(fd, s, n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return;
        s += r;
        n -= (size_t)r;
    }
}

void logPromptFollowShownPage(LogWindow *w) {
    if (w->promptBar)
        XtSetSensitive(w->promptBar, shownWithTerminal(w) != nullptr);
}

void LogPromptActivate(Widget, XtPointer closure, XtPointer) {
    auto *w = static_cast<LogWindow *>(closure);
    LogPage *page = shownWithTerminal(w);
    if (!page)
        return;
    char *text = XmTextGetString(w->promptText);
    if (text && *text) {
        writeAll(page->terminal, text, strlen(text));
        XmString item = XmStringCreateLocalized(text);
        Widget list = XjtComboBoxGetList(w->promptCombo);
        int count = 0;
        if (list)
            XtVaGetValues(list, XmNitemCount, &count, NULL);
        if (count == 0) {
            XmString empty = XmStringCreateLocalized((char *)"");
            XjtComboBoxAddItem(w->promptCombo, empty, 0, False);
            XmStringFree(empty);
        }
        XjtComboBoxAddItem(w->promptCombo, item, 0, False);
        XmStringFree(item);
        XjtComboBoxSelectPos(w->promptCombo, 1, False);
    }
    XtFree(text);
    writeAll(page->terminal, "\n", 1);
    XmTextSetString(w->promptText, (char *)"");
}

void LogPromptKey(XtPointer closure, XEvent *event, Boolean *cont) {
    auto *w = static_cast<LogWindow *>(closure);
    if (event->type != KeyPress || !(event->xkey.state & ControlMask))
        return;
    char buf[17];
    KeySym sym;
    int n = XLookupString(&event->xkey, buf, 16, &sym, nullptr);
    if (n < 1)
        return;
    LogPage *page = shownWithTerminal(w);
    if (page)
        writeAll(page->terminal, buf, 1);
    XmTextSetString(w->promptText, (char *)"");
    *cont = False;
}

void LogPromptFocus(Widget text, XtPointer closure, XtPointer call) {
    auto *w = static_cast<LogWindow *>(closure);
    auto *cbs = static_cast<XmAnyCallbackStruct *>(call);
    if (!shownWithTerminal(w))
        return;
    if (cbs->reason == XmCR_FOCUS)
        XtGrabKeyboard(text, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    else
        XtUngrabKeyboard(text, CurrentTime);
}
