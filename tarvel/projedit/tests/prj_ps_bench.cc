// Benchmark: the process status window opened until its shell is mapped,
// beside its command ("ps axuw", as the window runs it) on its own, at the
// machine's process count and with extra sleeping processes started by the
// bench (default: none and 1,000 extra). Medians of five turns, each a
// window made anew and then closed and opened again (refreshed in place);
// PRJ_PS_BENCH_TURNS set prints every turn. The program's own resources
// (its fonts) are in force. Needs a display (e.g. under scripts/xvfb.sh):
// bench/prj_ps_bench [EXTRA-PROCESSES...]
#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "../../../testsupport/bench_timing.h"
#include "cmdline.h"
#include "prjps.h"
#include "toolkit/colors.h"
#include "toolkit/init.h"

namespace {

XtAppContext app;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool mapped(Widget shell)
{
    XWindowAttributes a;
    return XtIsRealized(shell) && XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &a) &&
           a.map_state != IsUnmapped;
}

// The shell of the process status window among TOP's popups.
Widget statusShell(Widget top)
{
    for (Cardinal i = 0; i < top->core.num_popups; i++) {
        Widget shell = top->core.popup_list[i];
        char *title = nullptr;
        XtVaGetValues(shell, XmNtitle, &title, nullptr);
        if (title && std::string(title).find("Process Status") != std::string::npos && !shell->core.being_destroyed)
            return shell;
    }
    return nullptr;
}

// Wall time of the window's command run by itself, its output read.
double commandTime()
{
    auto t0 = std::chrono::steady_clock::now();
    FILE *p = popen("COLUMNS=2048 ps axuw 2>/dev/null", "r");
    if (!p)
        return 0;
    char buffer[65536];
    while (fread(buffer, 1, sizeof buffer, p) > 0) {
    }
    pclose(p);
    return BenchSecondsSince(t0);
}

int processCount()
{
    FILE *p = popen("ps ax --no-headers | wc -l", "r");
    int n = 0;
    if (p) {
        if (fscanf(p, "%d", &n) != 1)
            n = 0;
        pclose(p);
    }
    return n;
}

void benchCount(Widget top, int extra)
{
    std::vector<pid_t> sleepers;
    for (int i = 0; i < extra; i++) {
        pid_t pid = fork();
        if (pid == 0) {
            execlp("sleep", "sleep", "600", static_cast<char *>(nullptr));
            _exit(127);
        }
        if (pid > 0)
            sleepers.push_back(pid);
    }
    int processes = processCount();
    std::vector<double> opens, agains, commands;
    for (int turn = 0; turn <= 5; turn++) { // turn 0 warms the caches
        double command = commandTime();
        auto t0 = std::chrono::steady_clock::now();
        PrjProcessStatusWindow(top);
        Widget shell = statusShell(top);
        if (!shell) {
            printf("%d processes: the window did not open\n", processes);
            break;
        }
        XSync(XtDisplay(top), False);
        while (!mapped(shell)) {
            XtAppProcessEvent(app, XtIMAll);
            XSync(XtDisplay(top), False);
        }
        double open = BenchSecondsSince(t0);
        // Closed (as by its Close button) and opened again: refreshed in place.
        XtUnmanageChild(reinterpret_cast<CompositeWidget>(shell)->composite.children[0]);
        while (XtAppPending(app))
            XtAppProcessEvent(app, XtIMAll);
        t0 = std::chrono::steady_clock::now();
        PrjProcessStatusWindow(top);
        XSync(XtDisplay(top), False);
        while (!mapped(shell)) {
            XtAppProcessEvent(app, XtIMAll);
            XSync(XtDisplay(top), False);
        }
        double again = BenchSecondsSince(t0);
        XtDestroyWidget(shell);
        while (XtAppPending(app))
            XtAppProcessEvent(app, XtIMAll);
        if (getenv("PRJ_PS_BENCH_TURNS"))
            printf("  turn %d: %.3f s, again %.3f s\n", turn, open, again);
        if (turn == 0)
            continue;
        opens.push_back(open);
        agains.push_back(again);
        commands.push_back(command);
    }
    if (!opens.empty())
        printf("%d processes: ps axuw %.3f s, window made and mapped %.3f s (ratio %.2f), opened again %.3f s "
               "(ratio %.2f)\n",
               processes, median(commands), median(opens), median(opens) / median(commands), median(agains),
               median(agains) / median(commands));
    fflush(stdout);
    for (pid_t pid : sleepers)
        kill(pid, SIGTERM);
    for (pid_t pid : sleepers)
        waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> extras;
    for (int i = 1; i < argc; i++)
        extras.push_back(atoi(argv[i]));
    if (extras.empty())
        extras = {0, 1000};
    char dir[] = "/tmp/prj-ps-bench-XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    // (the window keeps its settings there; closing it saves them)
    prjPsIniPath = std::string(dir) + "/tarvel.ini";
    // The program's own resources (its fonts): the table measures its texts.
    int xargc = 1;
    char *xargv[] = {argv[0], nullptr};
    XtSetLanguageProc(nullptr, nullptr, nullptr);
    XjtSetConverters();
    Widget top = XtVaOpenApplication(&app, "Tarvel", nullptr, 0, &xargc, xargv, appFallbackResources,
                                     applicationShellWidgetClass, XmNwidth, 200, XmNheight, 100, nullptr);
    XjtInitialize(app, top);
    XtRealizeWidget(top);
    for (int extra : extras)
        benchCount(top, extra);
    unlink(prjPsIniPath.c_str());
    rmdir(dir);
    return 0;
}
