// Benchmark: opening a generated project into its project window until the
// window is mapped, beside GNU make's own parse of the same makefile
// (make -pn), for each size given (default 1,000 and 10,000 sources; the
// project is the one of pdb_project_bench: an object rule per source and a
// library of all; a size ending in "t" gives that many programs instead,
// each a target with its own source and recipe, beside make -n too). Prints
// both wall times and processor times, and their ratios. Needs a display
// (e.g. under scripts/xvfb.sh):
// bench/prj_open_bench [SOURCES...|TARGETSt...]
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/MainW.h>
#include <Xm/Xm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "../../../testsupport/bench_timing.h"
#include "../../../testsupport/bench_toolkit.h"
#include "prjopen.h"
#include "prjtypes.h"
#include "toolcnf.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"

namespace {

XtAppContext app;
Widget top;

int answerYes(Widget, const char *, int, const char *) { return 1; }

void pump()
{
    while (XtAppPending(app))
        XtAppProcessEvent(app, XtIMAll);
}

// A main window with a message area, the parent the IDE gives an open.
Widget parentWindow()
{
    top = BenchInitToolkit(&app);
    if (AppReadToolConfig(TARVEL_BENCH_ROOT "/tarvel.cnf") != 0 || AppSetupFileTypes(top, TARVEL_BENCH_ROOT) != 0)
        fprintf(stderr, "no tool configuration in %s\n", TARVEL_BENCH_ROOT);
    Widget shell = XtVaAppCreateShell("opener", "Tarvel", topLevelShellWidgetClass, XtDisplay(top), XmNwidth, 300,
                                      XmNheight, 80, nullptr);
    Widget main = XmCreateMainWindow(shell, (char *)"main", nullptr, 0);
    XtVaSetValues(main, XmNmessageWindow, XjtCreateMessageArea(main), nullptr);
    XtManageChild(main);
    XtRealizeWidget(shell);
    pump();
    return main;
}

// Whether the shell's window is mapped on the display.
bool mapped(Widget shell)
{
    XWindowAttributes a;
    return XtIsRealized(shell) && XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &a) &&
           a.map_state != IsUnmapped;
}

// Wall and processor time of the shell command COMMAND, run twice: the
// first warms the page cache.
void timeCommand(const std::string &command, double &wall, double &cpu)
{
    if (system(command.c_str()) == -1)
        return;
    cpu = BenchCpuSeconds(RUSAGE_CHILDREN);
    auto t0 = std::chrono::steady_clock::now();
    if (system(command.c_str()) == -1)
        return;
    wall = BenchSecondsSince(t0);
    cpu = BenchCpuSeconds(RUSAGE_CHILDREN) - cpu;
}

void benchSize(Widget parent, int n, bool targets)
{
    char templ[] = "/tmp/prj-open-bench-XXXXXX";
    if (!mkdtemp(templ))
        return;
    std::string dir = templ;
    if (system(("mkdir -p '" + dir + "/src'").c_str()) != 0)
        return;
    if (targets)
        BenchGenerateTargets(dir, n);
    else
        BenchGenerateProject(dir, n);
    double makeTime = 0, makeCpu = 0, planTime = 0, planCpu = 0;
    timeCommand("cd '" + dir + "' && make -pn -f big.mak >/dev/null 2>&1", makeTime, makeCpu);
    if (targets)
        timeCommand("cd '" + dir + "' && make -n -f big.mak >/dev/null 2>&1", planTime, planCpu);

    double cpu0 = BenchCpuSeconds(RUSAGE_SELF);
    auto t0 = std::chrono::steady_clock::now();
    ProjectWindow *window = PrjOpenProject(parent, (dir + "/big.mak").c_str(), nullptr, nullptr, nullptr, False,
                                           nullptr, nullptr, PRJ_OPEN_PATH, nullptr, nullptr, False);
    if (window) {
        XSync(XtDisplay(parent), False);
        while (!mapped(window->w.shell)) {
            XtAppProcessEvent(app, XtIMAll);
            XSync(XtDisplay(parent), False);
        }
    }
    double openTime = BenchSecondsSince(t0);
    double cpu = BenchCpuSeconds(RUSAGE_SELF) - cpu0;
    const char *what = targets ? "targets" : "sources";
    if (window)
        printf("%d %s: make -pn %.3f s, window mapped %.3f s, ratio %.2f; processor time: make -pn %.3f s, "
               "open %.3f s, ratio %.2f\n",
               n, what, makeTime, openTime, openTime / makeTime, makeCpu, cpu, cpu / makeCpu);
    else
        printf("%d %s: the project did not open\n", n, what);
    if (window && targets)
        printf("%d targets: make -n %.3f s, ratio %.2f; processor time %.3f s, ratio %.2f\n", n, planTime,
               openTime / planTime, planCpu, cpu / planCpu);
    fflush(stdout);
    if (window && PrjCheckWindowRecord(window, False))
        PrjCloseProject(window);
    pump();
    if (chdir("/") != 0 || system(("rm -rf '" + dir + "'").c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", dir.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::pair<int, bool>> sizes;
    for (int i = 1; i < argc; i++)
        sizes.push_back({atoi(argv[i]), argv[i][0] && argv[i][strlen(argv[i]) - 1] == 't'});
    if (sizes.empty())
        sizes = {{1000, false}, {10000, false}};
    setenv("TARVEL", TARVEL_BENCH_ROOT, 0); // the installation's templates
    prjConditProc = answerYes;
    prjMessageProc = answerYes;
    Widget parent = parentWindow();
    for (auto [n, targets] : sizes)
        benchSize(parent, n, targets);
    return 0;
}
