// One search of a common identifier across a directory tree (Custom Path,
// recursive) in the search window, beside `grep -rn` with the same pattern
// over the same tree in the same run: wall time to the first and to the
// last result row shown, and the matching lines of both. Needs a display
// (run it under scripts/xvfb.sh).
//
//   grep_search_bench [PATTERN [DIR...]]
//       (default: size_t over /usr/include/x86_64-linux-gnu and /usr/include)
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "grep.h"
#include "toolkit/init.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Wall time and output lines of a shell command.
std::pair<double, long> runCommand(const std::string &command)
{
    auto start = Clock::now();
    FILE *p = popen(command.c_str(), "r");
    if (!p) {
        perror("popen");
        exit(1);
    }
    long lines = 0;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        for (size_t i = 0; i < n; i++)
            lines += buffer[i] == '\n';
    pclose(p);
    return {since(start), lines};
}

Clock::time_point searchStart;
double firstRow = -1;

void watchFirstRow(XtPointer closure, XtIntervalId *)
{
    auto *tool = static_cast<GrepTool *>(closure);
    if (firstRow < 0 && tool->matchCount > 0)
        firstRow = since(searchStart);
    if (firstRow < 0 && (tool->flags & GREP_RUNNING))
        XtAppAddTimeOut(XtWidgetToApplicationContext(tool->shell), 5, watchFirstRow, tool);
}

} // namespace

int main(int argc, char **argv)
{
    std::string pattern = argc > 1 ? argv[1] : "size_t";
    std::vector<std::string> dirs;
    for (int i = 2; i < argc; i++)
        dirs.push_back(argv[i]);
    if (dirs.empty())
        dirs = {"/usr/include/x86_64-linux-gnu", "/usr/include"};
    XtAppContext app;
    int xargc = 1;
    char *xargv[] = {argv[0], nullptr};
    String fallback[] = {const_cast<char *>("*fontList: fixed"), nullptr};
    Widget top = XtVaAppInitialize(&app, "Tarvel", nullptr, 0, &xargc, xargv, fallback, XmNwidth, 100, XmNheight,
                                   100, nullptr);
    XjtInitialize(app, top);
    XtRealizeWidget(top);
    GrepTool *tool = GrepOpenWindow(top, nullptr, nullptr);
    XmToggleButtonSetState(tool->stableToggle, False, True);
    XmToggleButtonSetState(tool->customToggle, True, True);
    XmToggleButtonSetState(tool->recursiveToggle, True, True);
    printf("%-32s %10s %10s %10s %10s %10s %6s\n", "tree", "files", "first(s)", "last(s)", "lines", "grep(s)",
           "ratio");
    for (const std::string &dir : dirs) {
        for (int round = 0; round < 2; round++) {   // the first round warms the page cache
            XmTextSetString(tool->pathField, const_cast<char *>(dir.c_str()));
            XmTextSetString(tool->patternField, const_cast<char *>(pattern.c_str()));
            firstRow = -1;
            searchStart = Clock::now();
            XtAppAddTimeOut(app, 5, watchFirstRow, tool);
            GrepStart(tool->start, tool);
            XmUpdateDisplay(tool->shell);
            double last = since(searchStart);
            auto grep = runCommand("grep -rn -e '" + pattern + "' '" + dir + "'");
            if (round == 1)
                printf("%-32s %10zu %10.3f %10.3f %10d %10.3f %6.2f\n%-32s %10s %10s %10s %10ld\n", dir.c_str(),
                       tool->names.size(), firstRow, last, tool->matchCount, grep.first, last / grep.first,
                       "  grep -rn", "", "", "", grep.second);
        }
    }
    GrepCloseWindow(tool);
    return 0;
}
