// Benchmark: lines of a command's output appended to a log page, beside
// the same command on a pseudo terminal read to its end (what a terminal
// shows it on). The command prints N lines like a build's ("gcc -O2 -c -o
// src/sN.o src/sN.c"); for each size given (default 100,000 and 1,000,000)
// it prints both wall times, their ratio, and the program's own processor
// time for the log (total and per line). Then the same for a build: make
// -B of 100 and 300 small C files with cc (or the counts after --make).
// Needs a display (e.g. under scripts/xvfb.sh):
// bench/log_append_bench [LINES...] [--make FILES...]
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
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

// The command in a log window until its run has ended: wall seconds, and
// this program's processor seconds in CPU.
double inLog(const std::string &command, double &cpu)
{
    double cpu0 = BenchCpuSeconds(RUSAGE_SELF);
    auto t0 = std::chrono::steady_clock::now();
    LogWindow *w = nullptr;
    LogRunCommandStandalone(top, &w, command.c_str(), nullptr, nullptr, False);
    if (!w)
        return -1;
    LogPage *page = w->currentPage;
    while (page->runState != 0)
        XtAppProcessEvent(app, XtIMAll);
    double wall = BenchSecondsSince(t0);
    cpu = BenchCpuSeconds(RUSAGE_SELF) - cpu0;
    LogWindowClose(w);
    while (XtAppPending(app))
        XtAppProcessEvent(app, XtIMAll);
    return wall;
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
    setenv("TARVEL", TARVEL_BENCH_ROOT, 0); // the build filters of the installation
    top = BenchInitToolkit(&app);
    char dir[] = "/tmp/log-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    std::string file = std::string(dir) + "/out.txt";
    for (long n : sizes) {
        {
            std::ofstream out(file);
            for (long i = 0; i < n; i++)
                out << "gcc -O2 -Wall -c -o src/s" << i << ".o src/s" << i << ".c\n";
        }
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
