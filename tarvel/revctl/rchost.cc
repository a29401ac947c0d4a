// The host callback of the back ends: answers for passwords, log messages
// and texts, routes status texts, output, conflicts and the start and end of
// their children to the owner of the request (a project window, one of its
// nodes, or an import in progress), and keeps the revision-control logs:
// the "RC" page of the project's log with the log file behind it, and the
// pages of imports in the shared "Revision Control Log" window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "revctl.h"
#include "prjview.h"
#include "log.h"
#include "itemviews/PrjDesk.h"
#include "toolkit/init.h"
#include "toolkit/stddialogs.h"

long rcLogLimit = 0x8000;
LogWindow *rcImportLog;

namespace {

const char *truncatedLine = "*** Tarvel: half of log file was truncated ***";

// The parent of the callback's dialogs.
Widget parentOf(ProjectWindow *window)
{
    if (window && window->w.shell && !window->w.shell->core.being_destroyed)
        return window->w.shell;
    return xjtTopLevel;
}

const char *actionLabel(RCSRequest *req)
{
    return req->entry && req->entry->label ? req->entry->label : "Revision Control";
}

Display *displayOf()
{
    return xjtTopLevel && XtIsRealized(xjtTopLevel) ? XtDisplay(xjtTopLevel) : nullptr;
}

void dispatchOneExpose()
{
    Display *dpy = displayOf();
    XEvent event;
    if (dpy && XCheckTypedEvent(dpy, Expose, &event))
        XtDispatchEvent(&event);
}

// Where an owner's log goes: its page (NULL when none is shown), its log
// file and the file's name, and whether lines get time stamps.
struct LogSink {
    LogPage **page = nullptr;
    FILE **file = nullptr;
    char **fileName = nullptr;
    bool timeStamps = false;
};

void rcImportLogClosed(LogWindow *, XtPointer, int)
{
    rcImportLog = nullptr;
}

void importPageClosed(LogPage *, XtPointer closure, int)
{
    static_cast<PrjImportRecord *>(closure)->logPage = nullptr;
}

PrjImportRecord *importOf(void *owner)
{
    return owner && *static_cast<unsigned *>(owner) == 3 ? static_cast<PrjImportRecord *>(owner) : nullptr;
}

// The import's page in the "Revision Control Log" window, made with the
// window when missing.
void showImportPage(PrjImportRecord *import)
{
    if (!import->showLog || import->logPage)
        return;
    if (!rcImportLog) {
        rcImportLog = LogWindowCreate(xjtTopLevel, nullptr, "Revision Control Log");
        if (!rcImportLog)
            return;
        LogWindowSetCloseCallback(rcImportLog, rcImportLogClosed, nullptr);
    }
    std::string label = std::string(import->fetch ? "Fetch" : "Import") + ": " + (import->path ? import->path : "");
    import->logPage = LogPageCreate(rcImportLog, label.c_str(), nullptr, nullptr, nullptr);
    if (import->logPage)
        LogPageSetCloseCallback(import->logPage, importPageClosed, import);
}

// The log of the request's owner: a project window's "RC" page (shown now
// when the project asks for it) and file, or an import's page and file.
// With SHOW false, pages are only looked up.
LogSink sinkOf(RCSRequest *req, bool show)
{
    if (PrjImportRecord *import = importOf(req->owner)) {
        if (show)
            showImportPage(import);
        return {&import->logPage, &import->logFile, &import->logFileName, import->timeLog != 0};
    }
    if (ProjectWindow *window = RcOwnerWindow(req->owner)) {
        if (show)
            PrjShowRcLog(window);
        return {&window->rcLogPage, &window->rcLogFile, &window->rcLogFileName, window->timeLog != 0};
    }
    return {};
}

// Opens the log file at the first text: a new file in the per-user
// temporary directory, made exclusively.
void openLogFile(const LogSink &sink)
{
    const char *home = getenv("HOME");
    std::string dir = std::string(home ? home : "/tmp") + "/.tarvel/tmp";
    std::string name = dir + "/log.XXXXXX";
    std::string buffer = name;
    int fd = mkstemp(&buffer[0]);
    if (fd < 0) {
        buffer = "/tmp/log.XXXXXX";
        fd = mkstemp(&buffer[0]);
    }
    if (fd < 0)
        return;
    *sink.file = fdopen(fd, "w+");
    if (!*sink.file) {
        close(fd);
        unlink(buffer.c_str());
        return;
    }
    *sink.fileName = strdup(buffer.c_str());
}

// Keeps the log file small: beyond the limit, its last half stays, from
// the line that begins after the first newline in it.
void cutLogFile(const LogSink &sink)
{
    FILE *f = *sink.file;
    long position = ftell(f);
    if (position <= rcLogLimit)
        return;
    long keep = rcLogLimit / 2;
    std::string kept(size_t(keep), '\0');
    if (fseek(f, -keep, SEEK_END) != 0)
        return;
    size_t n = fread(&kept[0], 1, size_t(keep), f);
    kept.resize(n);
    size_t newline = kept.find('\n');
    if (newline != std::string::npos)
        kept.erase(0, newline + 1);
    // The file is rewritten in place: the same name, so a page shown later
    // reads it.
    FILE *again = freopen(*sink.fileName, "w+", f);
    *sink.file = again;
    if (!again)
        return;
    fprintf(again, "%s\n\n", truncatedLine);
    fwrite(kept.data(), 1, kept.size(), again);
}

void logText(RCSRequest *req, const char *text)
{
    dispatchOneExpose();
    LogSink sink = sinkOf(req, true);
    if (!sink.file)
        return;
    if (LogPage *page = *sink.page) {
        if (page->pid > 0 && page->pid != req->pid)
            RcHostCallback(req->pid > 0 ? RCS_HOST_STARTED : RCS_HOST_FINISHED, req, nullptr);
        // The switch may have ended in the page's close.
        if ((page = *sink.page))
            LogPageAppendText(page, text, sink.timeStamps);
    }
    if (!*sink.file)
        openLogFile(sink);
    if (!*sink.file)
        return;
    fseek(*sink.file, 0, SEEK_END);
    cutLogFile(sink);
    if (*sink.file) {
        fputs(text, *sink.file);
        fflush(*sink.file);
    }
}

void pageState(RCSRequest *req, bool started)
{
    LogSink sink = sinkOf(req, false);
    LogPage *page = sink.page ? *sink.page : nullptr;
    if (!page)
        return;
    if (!started) {
        LogPageSetBusy(page, 0, "Ready");
        return;
    }
    std::string text = "Running Revision Control action";
    if (req->entry && req->entry->label) {
        text += ": ";
        text += req->entry->label;
        while (!text.empty() && (text.back() == ':' || isspace(static_cast<unsigned char>(text.back()))))
            text.pop_back();
    }
    text += " ...";
    LogPageSetBusy(page, req->pid > 0 ? pid_t(req->pid) : INT_MAX, text.c_str());
}

int processEvents()
{
    XtAppContext app = xjtApp;
    if (!app)
        return 4;
    if (Display *dpy = displayOf()) {
        XEvent event;
        if (XCheckTypedEvent(dpy, Expose, &event)) {
            XtDispatchEvent(&event);
            return 0;
        }
        if (!XtAppPending(app))
            return 4;
        // Keys and buttons are kept away from synchronous back-end work.
        if (XCheckMaskEvent(dpy, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask, &event))
            return 0;
    } else if (!XtAppPending(app))
        return 4;
    XtAppProcessEvent(app, XtIMAll);
    return 0;
}

int workingPath(RCSRequest *req, void **argument)
{
    ProjectWindow *window = RcOwnerWindow(req->owner);
    const char *path = argument ? static_cast<const char *>(*argument) : nullptr;
    if (!window || !window->model || !PdbUsesWorkingDir(window->model) || !path || !*path || !window->w.desk)
        return 4;
    l_node **items = nullptr;
    int count = XmPrjDeskGetIdList(window->w.desk, &items);
    int result = 4;
    for (int i = 0; i < count && result == 4; i++) {
        auto *node = static_cast<NodeItem *>(XmPrjDeskGetClientDataFromItem(items[i]));
        if (!node || node->self != node)
            continue;
        char stable[PRJ_PATH_MAX], working[PRJ_PATH_MAX];
        if (strcmp(PrjNodeStablePath(stable, node), path) && (!node->path || strcmp(node->path, path)))
            continue;
        if (*PrjNodeWorkingPath(working, node)) {
            *argument = XtNewString(working);
            result = 0;
        }
    }
    XtFree(reinterpret_cast<char *>(items));
    return result;
}

} // namespace

ProjectWindow *RcOwnerWindow(void *owner)
{
    if (!owner)
        return nullptr;
    unsigned tag = *static_cast<unsigned *>(owner);
    if (tag == 1) {
        auto *window = static_cast<ProjectWindow *>(owner);
        return window->self == window ? window : nullptr;
    }
    if (tag == 2) {
        auto *node = static_cast<NodeItem *>(owner);
        if (node->self != node || !node->window || node->window->self != node->window)
            return nullptr;
        return node->window;
    }
    return nullptr;
}

void RcCloseImportLog(PrjImportRecord *import)
{
    if (!import)
        return;
    if (import->logPage)
        LogPageSetCloseCallback(import->logPage, nullptr, nullptr);
    import->logPage = nullptr;
    if (import->logFile)
        fclose(import->logFile);
    import->logFile = nullptr;
    if (import->logFileName) {
        unlink(import->logFileName);
        free(import->logFileName);
    }
    import->logFileName = nullptr;
}

void RcClearConflicts(ProjectWindow *window)
{
    if (!window)
        return;
    for (int i = 0; i < window->rcConflictCount; i++)
        XtFree(window->rcConflicts[i]);
    XtFree(reinterpret_cast<char *>(window->rcConflicts));
    XtFree(reinterpret_cast<char *>(window->rcConflictModules));
    window->rcConflicts = nullptr;
    window->rcConflictModules = nullptr;
    window->rcConflictCount = 0;
}

int RcHostCallback(int code, RCSRequest *request, void **argument)
{
    if (!request)
        return 4;
    ProjectWindow *window = RcOwnerWindow(request->owner);
    switch (code) {
    case RCS_HOST_ASK_PASSWORD:
    case RCS_HOST_ASK_TEXT: {
        const char *prompt = code == RCS_HOST_ASK_PASSWORD
                                 ? "Enter the login password:"
                                 : (argument && *argument ? static_cast<const char *>(*argument) : "");
        Widget parent = parentOf(window);
        PrjImportRecord *import = importOf(request->owner);
        if (code == RCS_HOST_ASK_PASSWORD && import && import->logPage && rcImportLog && rcImportLog->ownShell)
            parent = rcImportLog->ownShell;
        char *answer = XjtGetUserText(code == RCS_HOST_ASK_PASSWORD ? 1001 : 1, parent, nullptr, prompt,
                                      actionLabel(request));
        if (!answer)
            return 4;
        if (argument)
            *argument = answer;
        else
            XtFree(answer);
        return 0;
    }
    case RCS_HOST_STATUS: {
        const char *text = argument ? static_cast<const char *>(*argument) : nullptr;
        if (!text || !*text)
            return 4;
        Widget w = window && window->w.statusLine ? window->w.statusLine : nullptr;
        if (request->entry && request->entry->code == RCS_BUILD_REVISION_TREE && window && window->versionTool &&
            XtIsRealized(window->versionTool))
            w = window->versionTool;
        if (w && XtIsRealized(w))
            XjtSetShortHelp(w, text);
        return 4;
    }
    case RCS_HOST_ASK_MESSAGE: {
        // A back end that checks in a whole directory names the file it
        // asks for in the argument; otherwise the source is that file.
        const char *file = argument && *argument ? static_cast<const char *>(*argument) : nullptr;
        if (argument)
            *argument = nullptr;
        if (request->owner && window && window->rcUseForAll <= 0) {
            auto *node = static_cast<NodeItem *>(request->owner);
            NodeItem *owner = node->tag == 2 ? node : window->rootNode;
            struct stat st;
            if (!file && request->src && stat(request->src, &st) == 0 && S_ISREG(st.st_mode))
                file = request->src;
            std::string name, full;
            if (file && *file != '/') { // below the directory the action runs in
                bool inDirectory = request->src && stat(request->src, &st) == 0 && S_ISDIR(st.st_mode);
                full = std::string(inDirectory ? request->src : window->stableRoot) + "/" + file;
                file = full.c_str();
            }
            if (file && owner->kind != PRJ_NODE_FILE) {
                // The prompt names the file being checked in, not the
                // project or folder the action runs for.
                if (NodeItem *found = PrjFindNodeByPath(file, window)) {
                    owner = found;
                } else {
                    size_t rootLength = strlen(window->stableRoot);
                    name = file;
                    if (rootLength && !strncmp(file, window->stableRoot, rootLength) && file[rootLength] == '/')
                        name = file + rootLength + 1;
                }
            }
            if (!RcAskLogMessageFor(&rcLogMessageDialog, owner, name.empty() ? nullptr : name.c_str(),
                                    &window->checkInMessage, &window->rcUseForAll))
                return 4;
        }
        if (argument && window && window->checkInMessage)
            *argument = XtNewString(window->checkInMessage);
        return window ? 0 : 4;
    }
    case RCS_HOST_PROCESS_EVENTS:
        return processEvents();
    case RCS_HOST_LOG_TEXT:
        if (argument && *argument)
            logText(request, static_cast<const char *>(*argument));
        return 4;
    case RCS_HOST_CONFLICT: {
        const char *path = argument ? static_cast<const char *>(*argument) : nullptr;
        if (!window || !path)
            return 4;
        int n = window->rcConflictCount;
        window->rcConflicts =
            reinterpret_cast<char **>(XtRealloc(reinterpret_cast<char *>(window->rcConflicts), (n + 1) * sizeof(char *)));
        window->rcConflictModules = reinterpret_cast<void **>(
            XtRealloc(reinterpret_cast<char *>(window->rcConflictModules), (n + 1) * sizeof(void *)));
        window->rcConflicts[n] = XtNewString(path);
        window->rcConflictModules[n] = request->module;
        window->rcConflictCount = n + 1;
        return 4;
    }
    case RCS_HOST_STARTED:
    case RCS_HOST_FINISHED:
        pageState(request, code == RCS_HOST_STARTED);
        return 4;
    case RCS_HOST_WORKING_PATH:
        return workingPath(request, argument);
    default:
        return 4;
    }
}
