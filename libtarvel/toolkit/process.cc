// Child processes started from windows, and pseudo terminals.
#include <X11/IntrinsicP.h>

#include "toolkit/process.h"

#include "base/i18n.h"
#include "base/strpkg.h"
#include "toolkit/dialogs.h"
#include "toolkit/init.h"
#include "toolkit/winstate.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern "C" {
// Starts commands as child processes watched from the Xt event loop, looks programs up along PATH
// and opens pseudo terminals. XjtRunProcessDefaultProc forks; runChild execs in the child, while
// the parent fills a ProcessRecord and registers childInput on its end of a socket pair.
// childInput reads until the child's side is closed, then reaps the child, calls the exit
// procedure, shows a message if there is one and frees the record. The pseudo terminal functions
// stand apart: XjtPtyOpen gives the master, XjtPtyParentInit prepares it, and XjtPtyChildInit
// prepares the slave.
XjtRunProgramProcType xjtRunProgramProc = nullptr;
char **xjtEnviron = nullptr;
}

namespace {

constexpr int kChunk = 8191;

// One running child.
struct ProcessRecord {
    pid_t pid;
    char *program;
    // Set to null by widgetDestroyed, so a record can outlive its widget.
    Widget widget;
    XtInputId inputId;
    int descriptor;
    // The last chunk read, not the whole output.
    char *output;
    XjtProcessExitProc exitProc;
    XtPointer exitClosure;
    int execErrno;   // errno of a failed exec, 0 when the program ran
};

// Directory in which XjtFindExecPath found a program last.
char lastExecDir[4096];

bool isExecutableFile(const char *path, bool byOthers)
{
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The search along PATH asks access() for the current user; the shortcut through the
    // remembered directory asks for the execute bit of others.
    if (byOthers)
        return (st.st_mode & S_IXOTH) != 0;
    return access(path, X_OK) == 0;
}

void widgetDestroyed(Widget, XtPointer closure, XtPointer)
{
    static_cast<ProcessRecord *>(closure)->widget = nullptr;
}

// Builds the message for a child that ended with STATUS; empty for none.
std::string endMessage(const ProcessRecord *rec, int status)
{
    char buf[1200];
    const char *prog = rec->program ? rec->program : "";
    // Tested before STATUS: after a failed exec the child exits with the errno as its code, and
    // ENOENT would otherwise read as "exited with status 2".
    if (rec->execErrno != 0) {
        snprintf(buf, sizeof buf, tvi18n_gettext("Can't execute ^b`%s'^b:\n%s"), prog,
                 strerror(rec->execErrno));
        return buf;
    }
    if (WIFSIGNALED(status)) {
        const char *sig = strsignal(WTERMSIG(status));
        snprintf(buf, sizeof buf, tvi18n_gettext("^b`%s'^b terminated:\n%s"), prog, sig ? sig : "");
        return buf;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 0)
        return std::string();
    int code = WEXITSTATUS(status);
    // Shells exit with 127 when they can't find a command; the last output, less its final
    // newline, then serves as the reason.
    if (code == 127) {
        snprintf(buf, sizeof buf, tvi18n_gettext("Can't execute ^b`%s'^b"), prog);
        std::string msg = buf;
        if (rec->output && *rec->output) {
            std::string out = rec->output;
            if (!out.empty() && out.back() == '\n')
                out.pop_back();
            msg += ":\n";
            msg += out;
        } else {
            msg += ".";
        }
        return msg;
    }
    snprintf(buf, sizeof buf, tvi18n_gettext("^b`%s'^b exited with status %d"), prog, code);
    return buf;
}

void childInput(XtPointer closure, int *fd, XtInputId *)
{
    auto *rec = static_cast<ProcessRecord *>(closure);
    char *chunk = XtMalloc(kChunk + 1);
    ssize_t n;
    do {
        n = read(*fd, chunk, kChunk);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        chunk[n] = '\0';
        // Each chunk replaces the one before, so memory stays bounded and endMessage sees the
        // latest text.
        XtFree(rec->output);
        rec->output = chunk;
        return;
    }
    XtFree(chunk);
    if (n < 0 && errno == EAGAIN)
        return;

    close(rec->descriptor);
    // The input goes before the exit procedure and the dialog run, since events handled there must
    // not lead back here with the same record.
    XtRemoveInput(rec->inputId);
    // STATUS stays 0 if waitpid fails for another reason than EINTR; endMessage takes that for a
    // normal end unless the exec failed.
    int status = 0;
    while (waitpid(rec->pid, &status, 0) < 0 && errno == EINTR) {
    }
    // widgetDestroyed is still registered here, so the record follows if this procedure destroys
    // the widget.
    if (rec->exitProc)
        rec->exitProc(rec->widget, rec->exitClosure, rec->program);
    if (rec->widget && !rec->widget->core.being_destroyed) {
        std::string msg = endMessage(rec, status);
        Widget w = rec->widget;
        // The dialog's wait may see the widget go: stop watching it first.
        XtRemoveCallback(w, XtNdestroyCallback, widgetDestroyed, rec);
        rec->widget = nullptr;
        if (!msg.empty())
            condit(w, "Error", XJT_CONDIT_ERROR, msg.c_str(), nullptr, 0, 1, 2);
    } else if (rec->widget) {
        // A widget under destruction may not have run its callbacks yet; without this, one of them
        // would write into the freed record.
        XtRemoveCallback(rec->widget, XtNdestroyCallback, widgetDestroyed, rec);
    }
    XtFree(rec->output);
    XtFree(rec->program);
    XtFree(reinterpret_cast<char *>(rec));
}

void closeDescriptorsExcept(int keep1, int keep2)
{
    struct rlimit rl;
    long max = sysconf(_SC_OPEN_MAX);
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        max = static_cast<long>(rl.rlim_cur);
    // Caps the loop at 65536 closes when the limit is unknown or very large.
    if (max <= 0 || max > 65536)
        max = 65536;
    for (int fd = 0; fd < max; ++fd)
        if (fd != keep1 && fd != keep2)
            close(fd);
}

// Runs in the child after fork; never returns.
[[noreturn]] void runChild(int sock, int errPipe, char **argv, unsigned long window)
{
    // Drops what was inherited, such as the X connection; the socket and the error pipe have to
    // stay open until exec.
    closeDescriptorsExcept(sock, errPipe);
    dup2(sock, 0);
    dup2(sock, 1);
    dup2(sock, 2);
    // A socket that is itself 0, 1 or 2 must stay open as a standard stream.
    if (sock > 2)
        close(sock);
    // A process group of its own keeps signals sent to the parent's group away from the child.
    setpgid(0, 0);
    char entry[64];
    snprintf(entry, sizeof entry, "%s=%lu", "_XJT_PARENT_WINDOW", window);
    if (xjtEnviron) {
        char *own[] = {entry, nullptr};
        char **env = XjtMergeStrings(xjtEnviron, own, '=');
        // execve takes an explicit environment but does no PATH search, so argv[0] has to be a
        // path by now; execvp below can still search.
        execve(argv[0], argv, env);
    } else {
        setenv("_XJT_PARENT_WINDOW", entry + strlen("_XJT_PARENT_WINDOW="), 1);
        execvp(argv[0], argv);
    }
    int err = errno;
    // The parent waits on this pipe: it gets the errno from here, or end of file when exec closes
    // the pipe.
    ssize_t ignored = write(errPipe, &err, sizeof err);
    (void)ignored;
    // Goes through the socket, so childInput receives it as output.
    fprintf(stderr, tvi18n_gettext("Error: Can't run process `%s': %s"), argv[0], strerror(err));
    fflush(stderr);
    // _exit leaves out the exit handlers and stdio buffers copied from the parent.
    _exit(err & 0xff);
}

// Open the device and check it is read- and writable.
int openRW(const char *path) { return open(path, O_RDWR | O_NOCTTY); }

void report(XjtPtyReportProc proc, XtPointer arg, const char *fmt, const char *dev)
{
    if (proc)
        proc(arg, tvi18n_gettext(fmt), dev);
}

// Path of the pseudo-terminal multiplexer (a variable so that tests can
// point it at a missing device).
const char *ptmxPath = "/dev/ptmx";

} // namespace

extern "C" {

// Test hook: sets the multiplexer device XjtPtyOpen tries first.
void XjtPtySetMultiplexerPath(const char *path) { ptmxPath = path ? path : "/dev/ptmx"; }

void XjtForgetExecDir(void) { lastExecDir[0] = '\0'; }

char *XjtFindExecPath(const char *command, char **environ_)
{
    if (!command)
        return nullptr;
    // A command that starts with '.' or '/' is returned whole, arguments included; otherwise the
    // first word is searched for.
    if (command[0] == '.' || command[0] == '/')
        return strdup(command);
    size_t len = strcspn(command, " \t");
    std::string name(command, len);
    if (name.empty())
        return nullptr;
    // A hit here wins over directories that come earlier in PATH.
    if (lastExecDir[0]) {
        std::string p = std::string(lastExecDir) + "/" + name;
        if (isExecutableFile(p.c_str(), true))
            return strdup(p.c_str());
    }
    const char *path = environ_ ? XjtGetEnv(environ_, "PATH") : getenv("PATH");
    if (!path)
        return nullptr;
    const char *p = path;
    for (;;) {
        const char *colon = strchr(p, ':');
        std::string dir = colon ? std::string(p, colon - p) : std::string(p);
        // An empty part of PATH stands for the current directory, as in /bin::/usr/bin.
        if (dir.empty())
            dir = ".";
        std::string full = dir + "/" + name;
        if (isExecutableFile(full.c_str(), false)) {
            snprintf(lastExecDir, sizeof lastExecDir, "%s", dir.c_str());
            return strdup(full.c_str());
        }
        if (!colon)
            break;
        p = colon + 1;
    }
    return nullptr;
}

int XjtRunProcessDefaultProc(Widget widget, const char *commandLine, XjtProcessExit *exitPair)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        return -1;
    char **argv = XjtCreateArgList(commandLine);
    if (!argv || !argv[0] || !argv[0][0]) {
        XjtDestroyArgList(argv);
        close(sv[0]);
        close(sv[1]);
        return -1;
    }
    if (argv[0][0] != '.' && argv[0][0] != '/') {
        char *found = XjtFindExecPath(argv[0], xjtEnviron);
        // Without a match argv[0] stays a bare name, and the child's exec has to find it or fail.
        if (found) {
            free(argv[0]);
            argv[0] = found;
        }
    }
    // A close-on-exec pipe tells the parent whether exec failed and why.
    int ep[2];
    if (pipe2(ep, O_CLOEXEC) != 0) {
        XjtDestroyArgList(argv);
        close(sv[0]);
        close(sv[1]);
        return -1;
    }
    unsigned long window = (widget && XtIsWidget(widget)) ? XtWindow(widget) : 0;
    // Empties the stdio buffers so that the child gets no copy of unwritten output.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        XjtDestroyArgList(argv);
        close(sv[0]);
        close(sv[1]);
        close(ep[0]);
        close(ep[1]);
        return -1;
    }
    if (pid == 0) {
        close(sv[0]);
        close(ep[0]);
        runChild(sv[1], ep[1], argv, window);
    }
    // The parent must close its copies of the child's ends, or the reads on sv[0] and ep[0] would
    // never see end of file.
    close(sv[1]);
    close(ep[1]);
    int execErr = 0;
    ssize_t n;
    do {
        // Blocks until the child has run exec, which gives 0 bytes, or failed, which gives a whole
        // int.
        n = read(ep[0], &execErr, sizeof execErr);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof execErr))
        execErr = 0;
    close(ep[0]);

    // XtCalloc leaves OUTPUT and the exit fields null. Once the input is registered, the record
    // belongs to childInput, which frees it.
    auto *rec = reinterpret_cast<ProcessRecord *>(XtCalloc(1, sizeof(ProcessRecord)));
    rec->pid = pid;
    rec->program = XtNewString(argv[0]);
    rec->widget = widget;
    rec->descriptor = sv[0];
    rec->execErrno = execErr;
    if (exitPair) {
        rec->exitProc = exitPair->procedure;
        rec->exitClosure = exitPair->closure;
    }
    if (widget)
        XtAddCallback(widget, XtNdestroyCallback, widgetDestroyed, rec);
    XtAppContext app = widget ? XtWidgetToApplicationContext(widget) : xjtApp;
    rec->inputId = XtAppAddInput(app, sv[0], reinterpret_cast<XtPointer>(XtInputReadMask),
                                 childInput, rec);
    XjtDestroyArgList(argv);
    // A failed exec still returns the pid; the message comes later from childInput.
    return pid;
}

void XjtSetRunCommand(XjtRunProgramProcType procedure) { xjtRunProgramProc = procedure; }

int XjtRunProcess(Widget widget, const char *commandLine)
{
    XjtSetBusyStatus(widget, True);
    if (xjtRunProgramProc)
        return xjtRunProgramProc(widget, commandLine);
    return XjtRunProcessDefaultProc(widget, commandLine, nullptr);
}

int XjtPtyOpen(char **slaveName, XjtPtyReportProc reportProc, XtPointer arg)
{
    // Shared by all calls: the next one overwrites the name handed out before.
    static char name[64];
    int master = openRW(ptmxPath);
    if (master >= 0) {
        unsigned int num = 0;
        bool ok = false;
        if (!isatty(master)) {
            report(reportProc, arg, "Can't check the pty-multiplexer device `%s' as a 'real' tty.\n",
                   ptmxPath);
        } else if (!ttyname(master)) {
            report(reportProc, arg, "Can't get the name of the associated slave pty for `%s'.\n",
                   ptmxPath);
        } else if (ioctl(master, TIOCGPTN, &num) != 0) {
            report(reportProc, arg, "Can't get pty number of the pty-multiplexer device `%s'.\n",
                   ptmxPath);
            report(reportProc, arg, "Can't get the name of the associated slave pty for `%s'.\n",
                   ptmxPath);
        } else {
            snprintf(name, sizeof name, "/dev/pts/%u", num);
            // A new slave is locked; passing 0 to TIOCSPTLCK unlocks it so that it can be opened.
            // For number 5 it is /dev/pts/5.
            int unlock = 0;
            if (access(name, R_OK | W_OK) != 0) {
                if (num >= 256)
                    report(reportProc, arg, "Pty number of the pty-multiplexer device `%s' must be < 256.\n",
                           ptmxPath);
                report(reportProc, arg, "Can't get the name of the associated slave pty for `%s'.\n",
                       ptmxPath);
            } else if (ioctl(master, TIOCSPTLCK, &unlock) != 0) {
                report(reportProc, arg, "Can't lock slave pty `%s'.\n", name);
            } else {
                ok = true;
            }
        }
        if (ok) {
            if (slaveName)
                *slaveName = name;
            return master;
        }
        // The multiplexer gave no usable slave: close its master and try the old pairs.
        close(master);
    } else {
        report(reportProc, arg, "Can't open the pty-multiplexer device `%s'.\n", ptmxPath);
    }

    static const char letters[] = "pqrstuvwxyzPQRST";
    static const char digits[] = "0123456789abcdef";
    // Goes through 16 x 16 = 256 pairs, such as /dev/ptyp0 with /dev/ttyp0, and takes the first
    // whose slave is accessible and whose master opens.
    for (const char *x = letters; *x; ++x) {
        for (const char *y = digits; *y; ++y) {
            char mname[] = "/dev/ptyXY";
            mname[8] = *x;
            mname[9] = *y;
            snprintf(name, sizeof name, "/dev/tty%c%c", *x, *y);
            if (access(name, R_OK | W_OK) != 0)
                continue;
            int fd = openRW(mname);
            if (fd >= 0) {
                if (slaveName)
                    *slaveName = name;
                return fd;
            }
        }
    }
    if (reportProc)
        reportProc(arg, tvi18n_gettext("Can't open old style slave pty.\n"), "");
    return 0;
}

int XjtPtyParentInit(int master)
{
    int flags = fcntl(master, F_GETFL, 0);
    if (flags < 0)
        return flags;
    return fcntl(master, F_SETFL, flags | O_NONBLOCK);
}

void XjtPtyChildInit(int slave)
{
    struct termios t;
    // Gives T defined contents even if tcgetattr fails, as c_oflag is added to below.
    memset(&t, 0, sizeof t);
    tcgetattr(slave, &t);
    // Clears the status flags, so reads on the slave block again.
    fcntl(slave, F_SETFL, 0);
    t.c_iflag = ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR | TAB3;
    t.c_cflag = B9600 | CS8 | CREAD | PARENB | HUPCL;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK;
    t.c_line = 0;
    t.c_cc[VINTR] = 0x03;
    t.c_cc[VQUIT] = 0x1C;
    t.c_cc[VERASE] = 0x7F;
    t.c_cc[VKILL] = 0x15;
    t.c_cc[VEOF] = 0x04;
    if (tcsetattr(slave, TCSANOW, &t) != 0)
        perror("slave TCSETA");
    int disc = 0;
    if (ioctl(slave, TIOCSETD, &disc) != 0)
        perror("slave TIOCSETD");
    // putenv keeps the pointer itself, which a string literal allows.
    putenv(const_cast<char *>("TERM=dumb"));
}

} // extern "C"
