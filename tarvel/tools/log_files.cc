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
#include <unistd.h>

#include <string>

LogSelectFileProc logSelectFileProc;
const char *(*logProjectsHome)(void);

namespace {

Widget parentOf(LogWindow *w)
{
    return w->dialogParent ? w->dialogParent : w->parentShell;
}

std::string startDirectory;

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
        for (t_node *n = XmPrjTreeGetFirstNode(page->tree); n; n = XmPrjTreeGetNextNode(page->tree, n)) {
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
    page->runState |= LOG_RUNNING;
    LogPageStartBlink(page);
    LogClearPage(w);
    char block[8192];
    size_t n;
    int error = 0;
    LogPageHold(page);
    while ((n = fread(block, 1, sizeof block - 1, in)) > 0) {
        block[n] = '\0';
        XtAppContext app = XtWidgetToApplicationContext(tree);
        if (XtAppPending(app))
            XtAppProcessEvent(app, XtAppPending(app));
        if (page->dead || tree->core.being_destroyed)
            break;
        LogPageAppendText(page, block, False);
    }
    if (ferror(in)) {
        error = errno ? errno : EIO;
        XjtShowErrStrDialog(parentOf(w), "Load Log", "reading", path, XJT_STD_ERROR);
    }
    fclose(in);
    bool gone = page->dead || tree->core.being_destroyed;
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
