// tarvel_test_guard PROGRAM ARG...: runs one test program and makes sure
// that every program the test started (the IDE, our servers, the
// difference tool, a terminal, and whatever those started in turn) ends
// with the test, however the test ends.
//
// The guard adopts the test's orphans (a child subreaper), so a program
// whose parent went is still found among the guard's descendants. When the
// test program ends, its descendants get a short while to go by
// themselves; those still running are named, killed and make the test
// fail. With TARVEL_TEST_TIME_LIMIT=S in the environment (the limit CTest
// puts on the test), the guard ends the test and all its programs a little
// before that limit and says so; SIGTERM, SIGINT and SIGHUP do the same at
// once. Its exit status is the test program's, or 1 when it had to end
// the test or its programs.
//
// A test that drives windows (TARVEL_TEST_X11 set) has its display to
// itself: the display CTest handed it from its resource file
// (CTEST_RESOURCE_GROUP_0_DISPLAY, "id:N,slots:1"), or else the one of
// DISPLAY, which it takes turns on with the other tests through a lock.
//
// Every test has a home folder of its own: HOME (and TARVEL_TEST_HOME)
// point at a new empty folder, removed with all it holds when the test
// and its programs have ended; nothing a test does reaches the user's own
// home folder (~/.tarvel and the like).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_home.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t stopSignal = 0;

void noteSignal(int sig) { stopSignal = sig; }

struct ProcInfo {
    pid_t ppid = 0;
    char state = '?';
    std::string comm;
};

// Every process of the machine we may look at: pid -> parent, state, name.
std::map<pid_t, ProcInfo> listProcesses()
{
    std::map<pid_t, ProcInfo> procs;
    DIR *d = opendir("/proc");
    if (!d)
        return procs;
    while (dirent *e = readdir(d)) {
        char *end = nullptr;
        long pid = strtol(e->d_name, &end, 10);
        if (*end || pid <= 0)
            continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string stat;
        std::getline(in, stat);
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
            continue;
        ProcInfo p;
        p.comm = stat.substr(open + 1, close - open - 1);
        std::istringstream rest(stat.substr(close + 2));
        rest >> p.state >> p.ppid;
        procs[(pid_t)pid] = p;
    }
    closedir(d);
    return procs;
}

// The live processes descending from this one (zombies are only collected).
std::vector<pid_t> descendants(std::map<pid_t, ProcInfo> &procs)
{
    std::vector<pid_t> found;
    pid_t self = getpid();
    for (auto &[pid, p] : procs) {
        if (p.state == 'Z')
            continue;
        pid_t up = p.ppid;
        for (int depth = 0; up > 1 && up != self && depth < 64; depth++) {
            auto it = procs.find(up);
            up = it == procs.end() ? 0 : it->second.ppid;
        }
        if (up == self)
            found.push_back(pid);
    }
    return found;
}

std::string commandLine(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.size() > 200)
        text = text.substr(0, 200) + "...";
    return text;
}

// "NAME (pid N: COMMAND LINE)", one a line, for each of PIDS.
std::string describe(const std::vector<pid_t> &pids, std::map<pid_t, ProcInfo> &procs)
{
    std::string text;
    for (pid_t pid : pids)
        text += "  " + procs[pid].comm + " (pid " + std::to_string(pid) + ": " + commandLine(pid) + ")\n";
    return text;
}

void collectZombies()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Kills every descendant until none is left (a program may start another
// while it goes), and collects those that were the guard's own; gives up
// after a few seconds.
void killDescendants()
{
    for (int round = 0; round < 250; round++) {
        auto procs = listProcesses();
        std::vector<pid_t> left = descendants(procs);
        if (left.empty()) {
            collectZombies(); // one killed last may not have been collected yet
            return;
        }
        for (pid_t pid : left)
            kill(pid, SIGKILL);
        usleep(20 * 1000);
        collectZombies();
    }
}

// The test as CTest names it: the filter of a discovered test, otherwise
// the program.
// A test ended in the middle of a drag or a key held down (xdotool
// killed between its keydown and keyup) leaves them down on the shared
// display, and every click of the tests after it would carry them: they
// are let go.
void releaseInput()
{
    const char *display = getenv("DISPLAY");
    if (!display || !*display)
        return;
    pid_t pid = fork();
    if (pid == 0) {
        execlp("xdotool", "xdotool", "keyup", "Control_L", "keyup", "Control_R", "keyup", "Shift_L", "keyup",
               "Shift_R", "keyup", "Alt_L", "keyup", "Alt_R", "mouseup", "1", "mouseup", "2", "mouseup", "3",
               (char *)nullptr);
        _exit(127);
    }
    if (pid > 0)
        waitpid(pid, nullptr, 0);
}

// Points DISPLAY at the display CTest handed the test, or waits for the
// test's turn on the display of DISPLAY.
void takeDisplay()
{
    if (const char *given = getenv("CTEST_RESOURCE_GROUP_0_DISPLAY")) {
        std::string spec = given;
        if (spec.rfind("id:", 0) == 0) {
            std::string id = spec.substr(3);
            id = id.substr(0, id.find(','));
            setenv("DISPLAY", (":" + id).c_str(), 1);
            return;
        }
    }
    const char *display = getenv("DISPLAY");
    if (!display || !*display)
        return;
    std::string path = "/tmp/tarvel-x11-turn-" + std::to_string(getuid()) + "-";
    for (const char *c = display; *c; c++)
        path += isalnum((unsigned char)*c) ? *c : '_';
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        flock(fd, LOCK_EX); // held until the guard ends
}

std::string testName(int argc, char **argv)
{
    for (int i = 2; i < argc; i++)
        if (strncmp(argv[i], "--gtest_filter=", 15) == 0)
            return argv[i] + 15;
    return argv[1];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: tarvel_test_guard PROGRAM [ARG...]\n");
        return 2;
    }
    std::string name = testName(argc, argv);
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
        fprintf(stderr, "tarvel_test_guard: cannot adopt the test's orphans: %s\n", strerror(errno));
    struct sigaction sa {};
    sa.sa_handler = noteSignal; // no SA_RESTART: the wait below returns
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGALRM})
        sigaction(sig, &sa, nullptr);
    long limit = 0;
    if (const char *s = getenv("TARVEL_TEST_TIME_LIMIT"))
        limit = atol(s);
    setenv("TARVEL_TEST_GUARD", std::to_string(getpid()).c_str(), 1);
    // Whatever the test starts carries its name (scripts/test.sh names the
    // test of a program left running).
    setenv("TARVEL_TEST_NAME", name.c_str(), 1);
    if (getenv("TARVEL_TEST_X11"))
        takeDisplay();
    std::string home = TvtMakeTestHome();
    if (home.empty())
        fprintf(stderr, "tarvel_test_guard: cannot make a home folder for the test: %s\n", strerror(errno));

    pid_t test = fork();
    if (test < 0) {
        perror("tarvel_test_guard: fork");
        return 2;
    }
    if (test == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        signal(SIGALRM, SIG_DFL);
        execvp(argv[1], argv + 1);
        fprintf(stderr, "tarvel_test_guard: cannot run %s: %s\n", argv[1], strerror(errno));
        _exit(127);
    }
    // Ends the test before CTest's own limit does, so that its programs
    // end with it and the message says what ran.
    if (limit > 0)
        alarm((unsigned)(limit - std::max(3L, limit / 12)));

    int status = 0;
    bool ended = false;
    while (!ended && !stopSignal) {
        int st = 0;
        pid_t pid = waitpid(-1, &st, 0);
        if (pid == test) {
            status = st;
            ended = true;
        } else if (pid < 0 && errno == ECHILD) {
            break;
        }
    }
    alarm(0);
    if (!ended) {
        auto procs = listProcesses();
        std::string running = describe(descendants(procs), procs);
        if (stopSignal == SIGALRM)
            fprintf(stderr, "\ntarvel_test_guard: %s ran out of its time limit of %ld s; ending it and:\n%s", name.c_str(),
                    limit, running.c_str());
        else
            fprintf(stderr, "\ntarvel_test_guard: %s stopped by signal %d; ending it and:\n%s", name.c_str(),
                    (int)stopSignal, running.c_str());
        killDescendants();
        releaseInput();
        TvtRemoveTree(home);
        return 1;
    }

    // What the test started may still be on its way out.
    std::vector<pid_t> left;
    std::map<pid_t, ProcInfo> procs;
    for (int waited = 0; waited <= 5000; waited += 50) {
        collectZombies();
        procs = listProcesses();
        left = descendants(procs);
        if (left.empty())
            break;
        usleep(50 * 1000);
    }
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (!left.empty()) {
        fprintf(stderr, "\ntarvel_test_guard: %s left running (now killed):\n%s", name.c_str(),
                describe(left, procs).c_str());
        killDescendants();
        releaseInput();
        if (code == 0)
            code = 1;
    }
    TvtRemoveTree(home);
    return code;
}
