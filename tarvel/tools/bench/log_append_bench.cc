// Benchmark: lines of a command's output appended to a log page, beside
// the same command on a pseudo terminal read to its end (what a terminal
// shows it on). The command prints N lines like a build's ("gcc -O2 -c -o
// src/sN.o src/sN.c"); for each size given (default 100,000 and 1,000,000)
// it prints both wall times, their ratio, and the program's own processor
// time for the log (total and per line). Then the same for a build: make
// -B of 100 and 300 small C files with cc (or the counts after --make).
// The log runs in the program's own event loop.
// Needs a display (e.g. under scripts/xvfb.sh):
//   bench/log_append_bench [LINES...] [--make FILES...]
// Input answered during a flood: `cat` of MB megabytes of such lines (200
// by default) in a log window while another client sends a key press to
// the page every 20 ms; the time from each send until the page's handler
// runs (median, 95th percentile, largest), the run's wall time and the
// program's peak resident memory:
//   bench/log_append_bench --latency [MB]
// One run as a whole process, for timing by an outside tool:
//   bench/log_append_bench --write FILE LINES   writes the lines
//   bench/log_append_bench --one log FILE       `cat FILE` in a log window
//   bench/log_append_bench --one pty FILE       `cat FILE` on a pty, read
// Log > Load Log of a file of LINES such lines, beside `cat` of it in a log
// window and on a pseudo terminal (wall and processor seconds):
//   bench/log_append_bench --load LINES...
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "../../../testsupport/bench_timing.h"
#include "../../../testsupport/bench_toolkit.h"
#include "log.h"
#include "toolkit/init.h"

namespace {

XtAppContext app;
Widget top;

// The command on a pseudo terminal, read until it ends: wall seconds.
double onPty(const std::string &command)
{
    auto t0 = std::chrono::steady_clock::now();
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return -1;
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), (char *)nullptr);
        _exit(127);
    }
    char buf[65536];
    while (read(master, buf, sizeof buf) > 0) {
    }
    close(master);
    waitpid(pid, nullptr, 0);
    return BenchSecondsSince(t0);
}

// The end of a run wakes the event loop, which waits for X events.
void runEnded(Widget, XtPointer, LogWindow *)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = XtWindow(top);
    ev.xclient.format = 32;
    XSendEvent(XtDisplay(top), XtWindow(top), False, NoEventMask, &ev);
    XFlush(XtDisplay(top));
}

LogCompletion ended{runEnded, nullptr};

// Starts COMMAND in a log window of its own; its page.
LogPage *startInLog(const std::string &command, LogWindow **w)
{
    *w = nullptr;
    LogRunCommandStandalone(top, w, command.c_str(), nullptr, &ended, False);
    return *w ? (*w)->currentPage : nullptr;
}

// Runs the program's event loop until PAGE's run has ended, then closes W.
void finishInLog(LogWindow *w, LogPage *page)
{
    while (page->runState != 0)
        XjtAppProcessEvents(app);
    LogWindowClose(w);
    while (XtAppPending(app))
        XtAppProcessEvent(app, XtIMAll);
}

// The command in a log window until its run has ended: wall seconds, and
// this program's processor seconds in CPU.
double inLog(const std::string &command, double &cpu)
{
    double cpu0 = BenchCpuSeconds(RUSAGE_SELF);
    auto t0 = std::chrono::steady_clock::now();
    LogWindow *w;
    LogPage *page = startInLog(command, &w);
    if (!page)
        return -1;
    while (page->runState != 0)
        XjtAppProcessEvents(app);
    double wall = BenchSecondsSince(t0);
    cpu = BenchCpuSeconds(RUSAGE_SELF) - cpu0;
    finishInLog(w, page);
    return wall;
}

void writeLines(const std::string &file, long n)
{
    std::ofstream out(file);
    for (long i = 0; i < n; i++)
        out << "gcc -O2 -Wall -c -o src/s" << i << ".o src/s" << i << ".c\n";
}

// ---- input answered during a flood

long monotonicMicroseconds()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// A key that no translation of the page takes: the first key code without
// a symbol.
KeyCode unusedKey(Display *dpy)
{
    int low, high, per;
    XDisplayKeycodes(dpy, &low, &high);
    KeySym *map = XGetKeyboardMapping(dpy, (KeyCode)low, high - low + 1, &per);
    KeyCode found = 0;
    for (int k = 0; k <= high - low && !found; k++) {
        bool none = true;
        for (int j = 0; j < per; j++)
            none = none && map[k * per + j] == NoSymbol;
        if (none)
            found = (KeyCode)(low + k);
    }
    XFree(map);
    return found ? found : (KeyCode)high;
}

KeyCode probeKey;
std::vector<double> answers;  // seconds from a send to its handling

// The sender writes the time of the send into the event: the monotonic
// clock's milliseconds (32 bits) in its time, the microseconds beyond them
// in x (the event's coordinates have 16 bits).
void probeHandled(Widget, XtPointer, XEvent *ev, Boolean *)
{
    if (ev->type != KeyPress || !ev->xkey.send_event || ev->xkey.keycode != probeKey)
        return;
    long now = monotonicMicroseconds();
    uint32_t ms = (uint32_t)(now / 1000) - (uint32_t)ev->xkey.time;
    answers.push_back((ms * 1000.0 + (double)(now % 1000 - ev->xkey.x)) / 1e6);
}

// A process of its own that sends a key press to WINDOW every 20 ms on a
// connection of its own, until the pipe STOP is closed.
pid_t startSender(Window window, const int stop[2])
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    close(stop[1]);
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        _exit(1);
    Window root = DefaultRootWindow(dpy);
    for (;;) {
        struct pollfd p = {stop[0], POLLIN, 0};
        if (poll(&p, 1, 20) != 0)
            break;
        XEvent ev{};
        ev.xkey.type = KeyPress;
        ev.xkey.display = dpy;
        ev.xkey.window = window;
        ev.xkey.root = root;
        ev.xkey.keycode = probeKey;
        ev.xkey.same_screen = True;
        long now = monotonicMicroseconds();
        ev.xkey.time = (Time)(uint32_t)(now / 1000);
        ev.xkey.x = (int)(now % 1000);
        XSendEvent(dpy, window, False, KeyPressMask, &ev);
        XFlush(dpy);
    }
    _exit(0);
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, (size_t)(p * (double)(v.size() - 1) + 0.5));
    return v[i];
}

int latency(const std::string &dir, long megabytes)
{
    std::string file = dir + "/flood.txt";
    long lines = megabytes * 1000000 / 46;  // the lines are about 46 bytes
    writeLines(file, lines);
    probeKey = unusedKey(XtDisplay(top));
    onPty("cat " + file);  // warm the caches
    double pty = onPty("cat " + file);
    double cpu0 = BenchCpuSeconds(RUSAGE_SELF);
    auto t0 = std::chrono::steady_clock::now();
    LogWindow *w;
    LogPage *page = startInLog("cat " + file, &w);
    if (!page)
        return 1;
    XtAddEventHandler(page->tree, KeyPressMask, False, probeHandled, nullptr);
    XSync(XtDisplay(top), False);
    int stop[2];
    if (pipe(stop) != 0)
        return 1;
    pid_t sender = startSender(XtWindow(page->tree), stop);
    close(stop[0]);
    while (page->runState != 0)
        XjtAppProcessEvents(app);
    double wall = BenchSecondsSince(t0);
    double cpu = BenchCpuSeconds(RUSAGE_SELF) - cpu0;
    close(stop[1]);
    waitpid(sender, nullptr, 0);
    // The presses sent before the sender stopped are all answered.
    XSync(XtDisplay(top), False);
    while (XtAppPending(app) & XtIMXEvent)
        XjtAppProcessEvents(app);
    finishInLog(w, page);
    unlink(file.c_str());
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    printf("flood of %ld MB (%ld lines): pty %.3f s, log %.3f s, ratio %.2f; log processor time %.3f s; "
           "%zu key presses answered in %.1f ms (median), %.1f ms (95%%), %.1f ms (largest); peak resident "
           "memory %ld MB\n",
           megabytes, lines, pty, wall, wall / pty, cpu, answers.size(), percentile(answers, 0.5) * 1e3,
           percentile(answers, 0.95) * 1e3, percentile(answers, 1) * 1e3, usage.ru_maxrss / 1024);
    return 0;
}

// Loads FILE into a page of a log window of its own until it is in: wall
// seconds, and this program's processor seconds in CPU.
double loadInLog(const std::string &file, double &cpu)
{
    double cpu0 = BenchCpuSeconds(RUSAGE_SELF);
    auto t0 = std::chrono::steady_clock::now();
    LogWindow *w = LogWindowCreate(top, nullptr, "Load bench");
    if (!w || !LogPageCreate(w, "Loaded", nullptr, nullptr, nullptr))
        return -1;
    int error = LogLoadPageFrom(w, file.c_str());
    double wall = BenchSecondsSince(t0);
    cpu = BenchCpuSeconds(RUSAGE_SELF) - cpu0;
    LogWindowClose(w);
    while (XtAppPending(app))
        XtAppProcessEvent(app, XtIMAll);
    return error ? -1 : wall;
}

int loads(const std::string &dir, int argc, char **argv)
{
    std::string file = dir + "/load.txt";
    for (int i = 2; i < argc; i++) {
        long n = atol(argv[i]);
        writeLines(file, n);
        onPty("cat " + file);  // warm the caches
        double pty = onPty("cat " + file);
        double catCpu = 0, loadCpu = 0;
        double cat = inLog("cat " + file, catCpu);
        double load = loadInLog(file, loadCpu);
        printf("%ld lines: pty %.3f s; cat in the log %.3f s (processor %.3f s); Load Log %.3f s (processor "
               "%.3f s, %.2f us a line); Load Log / cat %.2f, / pty %.2f\n",
               n, pty, cat, catCpu, load, loadCpu, loadCpu / n * 1e6, load / cat, load / pty);
        fflush(stdout);
    }
    unlink(file.c_str());
    return 0;
}

} // namespace

// A project of n small C files, each compiled with cc by make.
void generateBuild(const std::string &dir, long n)
{
    std::ofstream mk(dir + "/Makefile");
    mk << "OBJS =";
    for (long i = 0; i < n; i++) {
        mk << " s" << i << ".o";
        std::ofstream(dir + "/s" + std::to_string(i) + ".c") << "int s" << i << "(int x) { return x + " << i
                                                               << "; }\n";
    }
    mk << "\nall: $(OBJS)\n%.o: %.c\n\tcc -O2 -Wall -c -o $@ $<\n";
}

// The command on a pty and in the log; the processor time per line when
// LINES is known.
void compare(const std::string &what, const std::string &command, long lines)
{
    onPty(command); // warm the caches
    double pty = onPty(command);
    double cpu = 0;
    double log = inLog(command, cpu);
    printf("%s: pty %.3f s, log %.3f s, ratio %.2f; log processor time %.3f s", what.c_str(), pty, log, log / pty,
           cpu);
    if (lines)
        printf(" (%.2f us a line)", cpu / lines * 1e6);
    printf("\n");
    fflush(stdout);
}

int main(int argc, char **argv)
{
    if (argc == 4 && !strcmp(argv[1], "--write")) {
        writeLines(argv[2], atol(argv[3]));
        return 0;
    }
    if (argc == 4 && !strcmp(argv[1], "--one") && !strcmp(argv[2], "pty"))
        return onPty(std::string("cat ") + argv[3]) < 0;
    setenv("TARVEL", TARVEL_BENCH_ROOT, 0); // the build filters of the installation
    top = BenchInitToolkit(&app);
    if (argc == 4 && !strcmp(argv[1], "--one") && !strcmp(argv[2], "log")) {
        double cpu;
        return inLog(std::string("cat ") + argv[3], cpu) < 0;
    }
    char dir[] = "/tmp/log-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    if (argc >= 2 && !strcmp(argv[1], "--load")) {
        int failed = loads(dir, argc, argv);
        rmdir(dir);
        return failed;
    }
    if (argc >= 2 && !strcmp(argv[1], "--latency")) {
        int failed = latency(dir, argc > 2 ? atol(argv[2]) : 200);
        rmdir(dir);
        return failed;
    }
    std::vector<long> sizes, builds;
    for (int i = 1; i < argc; i++)
        if (!strcmp(argv[i], "--make"))
            for (i++; i < argc; i++)
                builds.push_back(atol(argv[i]));
        else
            sizes.push_back(atol(argv[i]));
    if (sizes.empty() && argc == 1)
        sizes = {100000, 1000000};
    if (builds.empty() && argc == 1)
        builds = {100, 300};
    std::string file = std::string(dir) + "/out.txt";
    for (long n : sizes) {
        writeLines(file, n);
        compare(std::to_string(n) + " lines", "cat " + file, n);
    }
    unlink(file.c_str());
    for (long n : builds) {
        std::string build = std::string(dir) + "/build";
        if (system(("rm -rf '" + build + "' && mkdir '" + build + "'").c_str()) != 0)
            return 1;
        generateBuild(build, n);
        compare("make of " + std::to_string(n) + " files", "make -B -C " + build, 0);
    }
    if (system(("rm -rf '" + std::string(dir) + "'").c_str()) != 0)
        return 1;
    return 0;
}
