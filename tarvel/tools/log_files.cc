// Log files: a page saved to a disk file (its lines in tree order) and
// loaded back.
#include "log_internal.h"

#include "itemviews/PrjTree.h"
#include "projectdb/pdb_writer.h"
#include "toolkit/init.h"
#include "toolkit/stddialogs.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

LogSelectFileProc logSelectFileProc;
const char *(*logProjectsHome)(void);

namespace {

Widget parentOf(LogWindow *w)
{
    return w->dialogParent ? w->dialogParent : w->parentShell;
}

std::string startDirectory;

// The items of TREE in tree order, closed groups' items included: the
// first one, and the one after N (NULL after the last).
t_node *firstItem(Widget tree) { return XmPrjTreeGetRoot(tree)->first_child; }

t_node *nextItem(Widget tree, t_node *n) {
    if (n->first_child)
        return n->first_child;
    for (t_node *root = XmPrjTreeGetRoot(tree); n && n != root; n = n->parent)
        if (n->next_sibling)
            return n->next_sibling;
    return nullptr;
}

long nowMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return (long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

char *LogSelectFile(Widget widget)
{
    if (!logSelectFileProc)
        return nullptr;
    if (startDirectory.empty()) {
        const char *home = logProjectsHome ? logProjectsHome() : nullptr;
        startDirectory = home && *home ? home : "/";
    }
    char directory[PATH_MAX + 1], pattern[PATH_MAX + 1], result[PATH_MAX + 1];
    snprintf(directory, sizeof directory, "%s", startDirectory.c_str());
    snprintf(pattern, sizeof pattern, "*.log");
    result[0] = '\0';
    if (!logSelectFileProc(widget, "Select a file", "Log files|*.log", directory, pattern, result) || !result[0])
        return nullptr;
    startDirectory = directory;
    return XtNewString(result);
}

int LogSavePageTo(LogWindow *w, const char *path)
{
    LogPage *page = LogCurrentPage(w);
    if (!page)
        return 0;
    PdbAtomicFile file;
    int error = PdbAtomicOpen(&file, path);
    if (!error) {
        bool first = true;
        for (t_node *n = firstItem(page->tree); n; n = nextItem(page->tree, n)) {
            const char *label = XmPrjTreeGetNameItem(page->tree, n);
            if (!first)
                fputc('\n', file.fp);
            fputs(label ? label : "", file.fp);
            first = false;
        }
        error = PdbAtomicCommit(&file);
    }
    if (error) {
        errno = error;
        XjtShowErrStrDialog(parentOf(w), "Save Log", "writing", path, XJT_STD_ERROR);
    }
    return error;
}

namespace {

// Runs USE with a log file the user chose for the shown page.
template <class Use>
void withChosenFile(LogWindow *w, Use use)
{
    if (!LogCurrentPage(w))
        return;
    if (char *path = LogSelectFile(parentOf(w))) {
        use(path);
        XtFree(path);
    }
}

}  // namespace

void LogSavePage(LogWindow *w)
{
    withChosenFile(w, [w](const char *path) {
        struct stat st;
        if (stat(path, &st) != 0 || XjtShowPrintfDialog(parentOf(w), "Save Log", XJT_STD_QUESTION,
                                                        "File ^b`%s'^b exists.\nOverwrite it?", path) == 1)
            LogSavePageTo(w, path);
    });
}

int LogLoadPageFrom(LogWindow *w, const char *path)
{
    LogPage *page = LogCurrentPage(w);
    if (page && (page->kind & LOG_COMMAND_PAGE))
        page = LogPageAskBusy(page);
    if (!page)
        return -1;
    FILE *in = fopen(path, "r");
    if (!in) {
        XjtShowErrStrDialog(parentOf(w), "Load Log", "opening", path, XJT_STD_ERROR);
        return errno;
    }
    Widget tree = page->tree;
    XtAppContext app = XtWidgetToApplicationContext(tree);
    page->runState |= LOG_RUNNING;
    LogPageStartBlink(page);
    LogClearPage(w);
    // The file goes in turns of some 20 ms of reading and adding lines,
    // each shown once at its end; between turns the events that wait
    // (keys, clicks, exposures, timers, signals) are handled for up to
    // 10 ms. The page keeps the window's number of lines, as a command's.
    std::vector<char> block(1 << 16);
    int error = 0;
    bool more = true, gone = false;
    LogPageHold(page);
    while (more) {
        XmPrjTreeHoldScrollBars(tree, True);
        long turnEnd = nowMs() + 20;
        do {
            size_t n = fread(block.data(), 1, block.size(), in);
            if (n == 0) {
                more = false;
                break;
            }
            logAppendLines(page, block.data(), n, False, true);
        } while (nowMs() < turnEnd);
        logShowAppended(page);
        if (!more)
            break;
        long eventsEnd = nowMs() + 10;
        for (XtInputMask pending; !gone && (pending = XtAppPending(app)) && nowMs() < eventsEnd;) {
            XtAppProcessEvent(app, pending);
            gone = page->dead || page->tree != tree || tree->core.being_destroyed || XtAppGetExitFlag(app);
        }
        if (gone)
            break;
    }
    if (ferror(in)) {
        error = errno ? errno : EIO;
        XjtShowErrStrDialog(parentOf(w), "Load Log", "reading", path, XJT_STD_ERROR);
    }
    fclose(in);
    // (A page whose tree was a clone of a view removed meanwhile has
    // another tree now.)
    gone = page->dead || (page->tree == tree && tree->core.being_destroyed);
    LogPageRelease(page);
    if (gone)
        return error;
    LogPageStopBlink(page);
    page->runState &= (unsigned char)~LOG_RUNNING;
    if (w->ownShell && w->ownShellMode)
        logSetStatus(w, page, "Ready");
    return error;
}

void LogLoadPage(LogWindow *w)
{
    withChosenFile(w, [w](const char *path) { LogLoadPageFrom(w, path); });
}
