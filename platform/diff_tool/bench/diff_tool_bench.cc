// The difference tool beside `diff` on two generated files of each size:
// diff's wall time and peak memory, then the tool's time to its window,
// its time until the comparison is shown (no child left and its processor
// time still for 3 s), and its peak resident memory against the
// files' size. Run under a display: diff_tool_bench [MB...] (50 200).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps the figure right even when the system time is set during a run.
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Two files of about MB megabytes of lines of 15 to 55 bytes, one line in
// a thousand changed on the right; with TINY the right one is the first
// lines of the left, 92 bytes.
void generate(const std::string &left, const std::string &right, long mb, bool tiny)
{
    // The inner call writes both files in full; the right one is then replaced by the first 92
    // bytes of the left, with the last byte turned into a newline so that it ends in a complete
    // line.
    if (tiny) {
        generate(left, right, mb, false);
        std::string head(92, '\0');
        std::ifstream(left).read(&head[0], 92);
        head.back() = '\n';
        std::ofstream(right, std::ios::trunc) << head;
        return;
    }
    std::ofstream l(left), r(right);
    unsigned seed = 1;
    long bytes = 0;
    for (long i = 0; bytes < mb << 20; ++i) {
        // The fixed starting seed gives the same files on each run, so results can be compared.
        // The upper bits taken modulo 40 give 0 to 39, hence 10 to 49 letters of padding.
        seed = seed * 1103515245 + 12345;
        std::string line = "line " + std::to_string(i) + " " + std::string(10 + (seed >> 16) % 40, 'x') + "\n";
        l << line;
        r << (i % 1000 == 999 ? "changed " + std::to_string(i) + "\n" : line);
        bytes += static_cast<long>(line.size());
    }
}

pid_t spawn(const char *const argv[], bool quiet)
{
    // Text still buffered here would be copied into the child and written a second time when
    // freopen flushes it.
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (quiet)
            freopen("/dev/null", "w", stdout);
        execv(argv[0], const_cast<char *const *>(argv));
        _exit(127);
    }
    return pid;
}

// Only direct children of the root window are examined, so the tool's window has to sit there
// itself, with exactly this title.
bool viewable(Display *dpy, const std::string &title)
{
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            char *name = nullptr;
            XWindowAttributes a;
            if (XFetchName(dpy, children[i], &name) && name) {
                found = title == name && XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable;
                XFree(name);
            }
        }
        XFree(children);
    }
    return found;
}

// A field of /proc/PID/status in kB, or -1.
long statusKb(pid_t pid, const char *field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = -1;
    while (in >> key)
        if (key == std::string(field) + ":") {
            in >> value;
            return value;
        }
    return -1;
}

long cpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s;
    std::getline(in, s);
    // The command name stands in parentheses and may hold blanks or brackets itself, so the fields
    // are counted from the last closing one. The state and ten numbers are skipped to reach user
    // and system time, both in clock ticks.
    size_t close = s.rfind(')');
    if (close == std::string::npos)
        return -1;
    unsigned long utime = 0, stime = 0;
    sscanf(s.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return static_cast<long>(utime + stime);
}

bool hasChild(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::string s;
    // The list holds process ids separated by blanks, so one readable word means at least one
    // child.
    return static_cast<bool>(in >> s);
}

} // namespace

int main(int argc, char **argv)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "diff_tool_bench: no display\n");
        return 2;
    }
    char t[] = "/tmp/diffbenchXXXXXX";
    std::string dir = mkdtemp(t);
    std::string left = dir + "/left", right = dir + "/right";
    std::string tool = std::string(TARVEL_BENCH_ROOT) + "/tarvel_diff";
    // "200s": 200 MB against a file of 92 bytes.
    std::vector<std::pair<long, bool>> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back({atol(argv[i]), argv[i][strlen(argv[i]) - 1] == 's'});
    if (sizes.empty())
        sizes = {{50, false}, {200, false}};
    printf("%6s %9s %9s %9s %9s %7s %9s %9s\n", "MB", "diff s", "diff MB", "window s", "shown s", "ratio",
           "tool MB", "x files");
    for (auto [mb, tiny] : sizes) {
        generate(left, right, mb, tiny);
        double files = (static_cast<double>(std::ifstream(left, std::ios::ate).tellg()) +
                        static_cast<double>(std::ifstream(right, std::ios::ate).tellg())) / (1 << 20);
        const char *diffArgv[] = {"/usr/bin/diff", "-a", left.c_str(), right.c_str(), nullptr};
        auto start = Clock::now();
        pid_t d = spawn(diffArgv, true);
        int status;
        struct rusage ru {};
        // wait4 reports the resource use of this one child; ru_maxrss is in kB on Linux.
        wait4(d, &status, 0, &ru);
        double diffSeconds = since(start);
        double diffMb = ru.ru_maxrss / 1024.0;

        const char *toolArgv[] = {tool.c_str(), left.c_str(), right.c_str(), nullptr};
        std::string title = "Diff: " + left + " <> " + right;
        start = Clock::now();
        pid_t p = spawn(toolArgv, false);
        double window = -1, shown = -1;
        long lastTicks = -1;
        Clock::time_point stillSince = Clock::now();
        bool hadChild = false;
        long peakKb = 0;
        // Polls about every 20 ms for at most half an hour; a time that is not reached stays -1 in
        // the table.
        while (since(start) < 1800) {
            if (window < 0 && viewable(dpy, title))
                window = since(start);
            bool child = hasChild(p);
            hadChild = hadChild || child;
            long ticks = cpuTicks(p);
            // VmHWM is the kernel's high-water mark, so a peak between two polls still counts.
            // When the field can't be read, the -1 loses against the peak so far.
            peakKb = std::max(peakKb, statusKb(p, "VmHWM"));
            // Any change in processor time restarts the quiet period, and the time recorded is the
            // start of that period: work that ends at 4.2 s is recognised after 7.2 s but entered
            // as 4.2 s. Asking for a child that was seen and has gone keeps an idle wait for diff
            // from passing as the end.
            if (ticks != lastTicks) {
                lastTicks = ticks;
                stillSince = Clock::now();
            } else if (window >= 0 && hadChild && !child && since(stillSince) > 3) {
                shown = std::chrono::duration<double>(stillSince - start).count();
                break;
            }
            if (waitpid(p, &status, WNOHANG) == p)
                break;
            usleep(20 * 1000);
        }
        kill(p, SIGTERM);
        waitpid(p, &status, 0);
        printf("%6ld %9.2f %9.0f %9.2f %9.2f %7.2f %9.0f %9.2f\n", mb, diffSeconds, diffMb, window, shown,
               shown / diffSeconds, peakKb / 1024.0, peakKb / 1024.0 / files);
        fflush(stdout);
    }
    // Each size overwrites the same two files, so they are removed once, after the last.
    unlink(left.c_str());
    unlink(right.c_str());
    rmdir(dir.c_str());
    XCloseDisplay(dpy);
    return 0;
}
