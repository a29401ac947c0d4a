// One search of a common identifier across a directory tree (Custom Path,
// recursive) in the search window, beside `grep -rn` with the same pattern
// over the same tree and `grep -n` over the same files, taking turns in the
// same run: medians of five of the wall time to the first and to the last
// result row shown, and the matching lines of each. Needs a display
// (run it under scripts/xvfb.sh).
//
//   grep_search_bench [-i] [PATTERN [DIR...]]
//       (default: size_t over /usr/include/x86_64-linux-gnu and /usr/include;
//       -i: Ignore Case, and grep -i)
// Also printed: the program's resident memory after the search, in MiB.
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "grep.h"
#include "itemviews/PrjTree.h"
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Resident memory of this process in MiB.
double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

Clock::time_point searchStart;
double firstRow = -1;

void watchFirstRow(XtPointer closure, XtIntervalId *)
{
    auto *tool = static_cast<GrepTool *>(closure);
    if (firstRow < 0 && tool->matchCount > 0)
        firstRow = since(searchStart);
    if (firstRow < 0 && (tool->flags & GREP_RUNNING))
        XtAppAddTimeOut(XtWidgetToApplicationContext(tool->shell), 1, watchFirstRow, tool);
}

} // namespace

int main(int argc, char **argv)
{
    int first = 1;
    bool ignoreCase = argc > 1 && std::string(argv[1]) == "-i";
    first += ignoreCase;
    std::string pattern = argc > first ? argv[first] : "size_t";
    std::string grepOptions = ignoreCase ? " -i" : "";
    std::vector<std::string> dirs;
    for (int i = first + 1; i < argc; i++)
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
    XmToggleButtonSetState(tool->ignoreCaseToggle, ignoreCase, True);
    // Our walk follows symbolic links and searches each file once; `grep -rn`
    // does not follow them. So grep also runs over the very files we search
    // (`find -L`, each real file once), through xargs.
    const int turns = 5;
    printf("%-30s %7s %8s %8s %8s %8s %7s %8s %7s %6s %6s %6s %7s\n", "tree", "lines", "first(s)", "last(s)",
           "clear(s)", "grep-rn", "lines", "grep-n", "lines", "files", "x-rn", "x-n", "RSS-MiB");
    for (const std::string &dir : dirs) {
        std::string list = "/tmp/grep_search_bench." + std::to_string(getpid());
        std::string make = "find -L '" + dir + "' -type f -print0 2>/dev/null | xargs -0 realpath -z -- | sort -zu > " + list;
        if (system(make.c_str()) != 0)
            fprintf(stderr, "could not list %s\n", dir.c_str());
        long files = runCommand("tr '\\0' '\\n' < " + list).second;
        std::vector<double> ours, firsts, clears, rn, n;
        long rnLines = 0, nLines = 0;
        int ourLines = 0;
        double resident = 0;
        for (int turn = -1; turn <= turns; turn++) {   // turns -1 and 0 warm the page cache and the program
            XmTextSetString(tool->pathField, const_cast<char *>(dir.c_str()));
            XmTextSetString(tool->patternField, const_cast<char *>(pattern.c_str()));
            // Replacing the previous results (freeing their rows) is timed
            // on its own: "last" is a search into an empty window.
            auto clearStart = Clock::now();
            XmPrjTreeDeleteAllItems(tool->tree);
            malloc_trim(0);
            double clear = since(clearStart);
            firstRow = -1;
            searchStart = Clock::now();
            XtAppAddTimeOut(app, 1, watchFirstRow, tool);
            GrepStart(tool->start, tool);
            XmUpdateDisplay(tool->shell);
            double last = since(searchStart);
            if (firstRow < 0)   // (no look at the rows before the search ended)
                firstRow = last;
            resident = std::max(resident, residentMiB());
            auto grep = runCommand("grep -rn" + grepOptions + " -e '" + pattern + "' '" + dir + "'");
            auto same = runCommand("xargs -0 -a " + list + " grep -n" + grepOptions + " -e '" + pattern + "' --");
            if (turn <= 0)
                continue;
            ours.push_back(last);
            firsts.push_back(firstRow);
            clears.push_back(clear);
            rn.push_back(grep.first);
            n.push_back(same.first);
            ourLines = tool->matchCount;
            rnLines = grep.second;
            nLines = same.second;
        }
        unlink(list.c_str());
        double o = median(ours), r = median(rn), s = median(n);
        printf("%-30s %7d %8.3f %8.3f %8.3f %8.3f %7ld %8.3f %7ld %6ld %6.2f %6.2f %7.0f\n", dir.c_str(), ourLines,
               median(firsts), o, median(clears), r, rnLines, s, nLines, files, o / r, o / s, resident);
    }
    GrepCloseWindow(tool);
    return 0;
}
