/*
 * Starts helper programs for tests and puts into words why one is no longer running. A TvtHelper
 * carries the state between calls: starting sets the pid and the error file, a check collects an
 * ended process and keeps its wait status, and stopping signals the process group and closes the
 * file. The window manager functions build on these with one static helper, and read the root
 * window's event mask to learn when twm has taken over or left.
 */
#include "helper_proc.h"
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The program exits with this status when it cannot be executed.
constexpr int kExecFailed = 127;

std::string baseName(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string describeStatus(const std::string &name, int status)
{
    char buf[128];
    if (WIFEXITED(status))
        snprintf(buf, sizeof buf, "%s exited with status %d", name.c_str(), WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        snprintf(buf, sizeof buf, "%s was killed by signal %d", name.c_str(), WTERMSIG(status));
    else
        snprintf(buf, sizeof buf, "%s stopped (wait status %d)", name.c_str(), status);
    return buf;
}

} // namespace

bool TvtStartHelper(TvtHelper &h, const std::vector<std::string> &argv, int outFd)
{
    if (argv.empty())
        return false;
    h.name = baseName(argv[0]);
    h.ended = false;
    h.status = 0;
    // The file goes from the folder at once: nothing is left behind when a
    // test never stops the helper.
    char path[] = "/tmp/tarvel-helper-err-XXXXXX";
    // Close-on-exec covers this descriptor only; the copies dup2 makes as 1 and 2 in the child
    // stay open across execvp.
    int err = mkostemp(path, O_CLOEXEC);
    if (err < 0)
        return false;
    unlink(path);
    // H may be started again after an earlier run, whose error file would otherwise stay open.
    if (h.errFd >= 0)
        close(h.errFd);
    h.errFd = err;
    // The pointers lead into ARGV's own strings, so ARGV must stay unchanged until the fork.
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    h.pid = fork();
    if (h.pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Parent and child both set the group, so it exists whichever runs first; the kill of -pid
        // in TvtStopHelper relies on it.
        setpgid(0, 0);
        dup2(err, 2);
        if (outFd >= 0) {
            dup2(outFd, 1);
            close(outFd);
        } else {
            // Works only after descriptor 2 has been redirected; before that, output would go to
            // the test's own standard error.
            dup2(2, 1);
        }
        execvp(args[0], args.data());
        dprintf(2, "cannot execute %s: %s\n", args[0], strerror(errno));
        // _exit skips the exit handlers inherited from the test, which in the child could stop the
        // window manager.
        _exit(kExecFailed);
    }
    if (h.pid > 0)
        setpgid(h.pid, h.pid);
    return h.pid > 0;
}

std::string TvtHelperErrors(const TvtHelper &h)
{
    std::string text;
    char buf[4096];
    ssize_t n;
    // pread leaves the file offset alone. The helper shares that offset through its inherited
    // descriptors, so an ordinary read or seek here would move where it writes next.
    for (off_t at = 0; h.errFd >= 0 && (n = pread(h.errFd, buf, sizeof buf, at)) > 0; at += n)
        text.append(buf, (size_t)n);
    // 5000 bytes become "..." and the last 2000, 2003 in all.
    if (text.size() > 2000)
        text = "..." + text.substr(text.size() - 2000);
    return text;
}

std::string TvtHelperGone(TvtHelper &h)
{
    if (h.pid <= 0 && !h.ended)
        return h.name + " was not started";
    // A process can be collected only once, so the status is kept and later calls answer from it.
    if (!h.ended) {
        int status = 0;
        pid_t r = waitpid(h.pid, &status, WNOHANG);
        if (r == 0)
            return "";
        h.ended = true;
        h.status = status;
        h.pid = -1;
    }
    std::string why = describeStatus(h.name, h.status);
    std::string errors = TvtHelperErrors(h);
    // A program may itself exit with 127, so the message written after a failed execvp must be
    // there too.
    if (WIFEXITED(h.status) && WEXITSTATUS(h.status) == kExecFailed &&
        errors.find("cannot execute") != std::string::npos)
        why = h.name + " is not installed or cannot be run";
    if (!errors.empty())
        why += "; its error output:\n" + errors;
    else
        why += " without error output";
    return why;
}

void TvtStopHelper(TvtHelper &h, int sig)
{
    if (h.pid > 0) {
        kill(h.pid, sig);
        kill(-h.pid, sig); // and what it started, in its group
        waitpid(h.pid, &h.status, 0);
        h.ended = true;
        h.pid = -1;
    }
    if (h.errFd >= 0)
        close(h.errFd);
    h.errFd = -1;
}

std::string TvtEndedChild()
{
    // Zeroed because waitid also returns 0 when no child has ended; si_pid still 0 tells that
    // case.
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return "";
    std::string name = "child";
    // The uncollected child keeps its /proc entry; if the file cannot be opened, the name stays
    // "child".
    std::ifstream comm("/proc/" + std::to_string(info.si_pid) + "/comm");
    std::getline(comm, name);
    char buf[160];
    if (info.si_code == CLD_EXITED)
        snprintf(buf, sizeof buf, "%s (pid %d) exited with status %d", name.c_str(), (int)info.si_pid,
                 info.si_status);
    else
        snprintf(buf, sizeof buf, "%s (pid %d) was killed by signal %d", name.c_str(), (int)info.si_pid,
                 info.si_status);
    return buf;
}

// ---- the tests' window manager ---------------------------------------------

static TvtHelper windowManager;
static std::string wmRc;

// X lets one client at a time select SubstructureRedirect on a window, so the combined mask of all
// clients shows whether a window manager is there.
static bool rootRedirected(Display *dpy)
{
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &a) && (a.all_event_masks & SubstructureRedirectMask);
}

// Takes no display, so it can also serve as the exit handler.
static void stopWindowManager()
{
    TvtStopHelper(windowManager);
    if (!wmRc.empty())
        unlink(wmRc.c_str());
    wmRc.clear();
}

void TvtStopWindowManager(Display *dpy)
{
    if (windowManager.pid <= 0)
        return;
    stopWindowManager();
    windowManager = TvtHelper();
    // Gone when the root window is free again.
    for (int i = 0; i < 250 && rootRedirected(dpy); i++)
        usleep(20000);
}


std::string TvtStartWindowManager(Display *dpy)
{
    if (windowManager.pid > 0) {
        std::string gone = TvtHelperGone(windowManager);
        return gone.empty() ? "" : "the window manager stopped: " + gone;
    }
    if (rootRedirected(dpy))
        return "another window manager already runs on " + std::string(DisplayString(dpy)) +
               "; the test needs its own";
    // Windows are placed without asking the user.
    char rc[] = "/tmp/tarvel-twmrc-XXXXXX";
    int fd = mkstemp(rc);
    if (fd < 0)
        return "cannot write the window manager's start-up file";
    const char text[] = "RandomPlacement\nUsePPosition \"on\"\nNoGrabServer\n";
    bool written = write(fd, text, sizeof text - 1) == (ssize_t)(sizeof text - 1);
    close(fd);
    wmRc = rc;
    if (!written)
        return "cannot write the window manager's start-up file";
    if (!TvtStartHelper(windowManager, {"twm", "-display", DisplayString(dpy), "-f", rc}))
        return "cannot start twm";
    // One registration is enough for the process, even when the window manager is stopped and
    // started again.
    static bool registered = false;
    if (!registered)
        atexit(stopWindowManager);
    registered = true;
    // It has taken over when it selects SubstructureRedirect on the root
    // window; it fails at once when it cannot load its fonts.
    for (int i = 0; i < 250; i++) {
        // Checked before the root window, so a twm that fails early is reported without waiting
        // out the 250 rounds of 20 ms.
        std::string gone = TvtHelperGone(windowManager);
        if (!gone.empty())
            return gone;
        if (rootRedirected(dpy)) {
            // Ended meanwhile (another window manager took the root)?
            usleep(100000);
            return TvtHelperGone(windowManager);
        }
        usleep(20000);
    }
    return "twm did not take over the root window within 5 s; its error output:\n" + TvtHelperErrors(windowManager);
}
