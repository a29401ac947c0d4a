// A search of the search window: the pattern prepared, the files collected
// from the project and the Custom Path directories, `grep` run over them in
// batches as a child process, its output made into a tree of files and
// lines; opening a match in the editor server; the child runner that the
// replacement uses too.
#include <Xm/TextF.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "grep.h"
#include "prjeditor.h"
#include "prjnodes.h"
#include "prjview.h"
#include "prjwin.h"
#include "prjmanager.h"
#include "revctl.h"
#include "shell.h"
#include "toolcnf.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_ops.h"
#include "protocol/originator.h"
#include "toolkit/dialogs.h"
#include "toolkit/process.h"
#include "toolkit/widgetutil.h"
#include "widgets/ComboBox.h"

namespace {

// Counts a nested event loop on the record, so that its freeing waits.
struct Nest {
    GrepTool *tool;
    explicit Nest(GrepTool *t) : tool(t) { tool->nesting++; }
    ~Nest() { tool->nesting--; }
    Nest(const Nest &) = delete;
    Nest &operator=(const Nest &) = delete;
};

bool toggled(Widget w) { return w && XmToggleButtonGetState(w); }

void setCounter(Widget field, int value)
{
    char text[16];
    snprintf(text, sizeof text, "%5d", value);
    XmTextFieldSetString(field, text);
}

void showCounters(GrepTool *tool)
{
    setCounter(tool->matchesField, tool->matchCount);
    setCounter(tool->filesField, static_cast<int>(tool->names.size()));
}

bool running(GrepTool *tool) { return (tool->flags & GREP_RUNNING) && GrepAlive(tool); }

// True when MS milliseconds passed since LAST (then LAST is now).
bool due(std::chrono::steady_clock::time_point &last, int ms)
{
    auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(ms))
        return false;
    last = now;
    return true;
}

// Processes one pending event, if any. A walk asks at every entry, but
// looks at most every few milliseconds: each look is a round trip to the
// display.
void processPending(GrepTool *tool)
{
    if (!due(tool->walkEvents, 5))
        return;
    XtAppContext app = XtWidgetToApplicationContext(tool->tree ? tool->tree : tool->shell);
    if (XtAppPending(app))
        XtAppProcessEvent(app, XtIMAll);
}

// The status line of a walk, "Search in DIR ...": shown when the last one
// stood long enough to be read (setting a label costs its relayout).
void walkStatus(GrepTool *tool, const std::string &text)
{
    if (due(tool->walkShown, GREP_REFRESH_MS / 2))
        GrepSetStatus(tool, text.c_str());
}

// Tabs of TEXT expanded to 8 columns.
std::string expandTabs(const char *text, size_t length)
{
    if (!memchr(text, '\t', length))
        return std::string(text, length);
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; i++) {
        if (text[i] == '\t')
            out.append(8 - out.size() % 8, ' ');
        else
            out += text[i];
    }
    return out;
}

bool excluded(GrepTool *tool, const char *name)
{
    if (!tool->excludeFlag)
        return false;
    for (const std::string &p : tool->excludePatterns)
        if (fnmatch(p.c_str(), name, FNM_NOESCAPE) == 0)
            return true;
    return false;
}

void loadExcludePatterns(GrepTool *tool)
{
    if (tool->excludeLoaded || !RcBackendTable)
        return;
    tool->excludeLoaded = true;
    for (RCSModuleDescription *const *m = RcBackendTable; *m; m++) {
        const char *text = (*m)->ignore_patterns;
        if (!text)
            continue;
        std::string all = text;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find(';', pos);
            std::string part = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            if (!part.empty())
                tool->excludePatterns.push_back(part);
            if (end == std::string::npos)
                break;
            pos = end + 1;
        }
    }
}

// Adds PATH when it is a file not reached before; false when it was.
bool firstVisit(GrepTool *tool, const struct stat &st)
{
    return tool->seen.insert({st.st_dev, st.st_ino}).second;
}

void walkDirectory(GrepTool *tool, std::vector<std::string> &names, const std::string &directory, bool recursive);

void errorInput(XtPointer closure, int *fd, XtInputId *id)
{
    auto *tool = static_cast<GrepTool *>(closure);
    char buffer[512];
    ssize_t n = read(*fd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        XtRemoveInput(*id);
        if (tool->errorId == *id)
            tool->errorId = 0;
    }
}

void childInput(XtPointer closure, int *fd, XtInputId *)
{
    auto *tool = static_cast<GrepTool *>(closure);
    // Read in big blocks straight behind what is pending, a few blocks at a
    // time, so that the window still gets its events between them.
    static char block[65536];
    size_t had = tool->pending.size();
    for (int round = 0; round < 4; round++) {
        ssize_t n = read(*fd, block, sizeof block);
        if (n > 0)
            tool->pending.append(block, static_cast<size_t>(n));
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        if (n <= 0) {
            if (tool->inputId)
                XtRemoveInput(tool->inputId);
            tool->inputId = 0;
            tool->outputEnded = true;
            break;
        }
        if (static_cast<size_t>(n) < sizeof block)
            break;
    }
    if (tool->pending.size() == had)
        return;
    size_t start = 0, end;
    while ((end = tool->pending.find('\n', start)) != std::string::npos) {
        GrepAddResultLine(tool, std::string_view(tool->pending).substr(start, end - start));
        start = end + 1;
        if (!GrepAlive(tool))
            break;
    }
    tool->pending.erase(0, start);
}

void closeChildFds(GrepTool *tool)
{
    if (tool->inputId)
        XtRemoveInput(tool->inputId);
    if (tool->errorId)
        XtRemoveInput(tool->errorId);
    tool->inputId = tool->errorId = 0;
    if (tool->outputFd >= 0)
        close(tool->outputFd);
    if (tool->errorFd >= 0)
        close(tool->errorFd);
    tool->outputFd = tool->errorFd = -1;
}

// Hands an unfinished last line of the output on as a line of its own.
void flushPending(GrepTool *tool)
{
    if (tool->pending.empty())
        return;
    std::string last;
    last.swap(tool->pending);
    if (GrepAlive(tool))
        GrepAddResultLine(tool, last);
}

t_node *fileItemOf(GrepTool *tool, const std::string &name)
{
    auto it = tool->fileItems.find(name);
    return it == tool->fileItems.end() ? nullptr : it->second;
}

std::string fileLabel(const std::string &name, int count)
{
    return name + " (" + std::to_string(count) + " matches)";
}

// The file nodes of the project window's tree.
std::vector<NodeItem *> projectFileNodes(ProjectWindow *window)
{
    std::vector<NodeItem *> nodes;
    if (!window->w.tree)
        return nodes;
    XmPrjTreeTourTree(
        window->w.tree,
        [](t_node *item, XtPointer, XtPointer closure) -> Boolean {
            NodeItem *node = PrjNodeOfItem(item);
            if (node && node->kind == PRJ_NODE_FILE && node->path)
                static_cast<std::vector<NodeItem *> *>(closure)->push_back(node);
            return False;
        },
        &nodes);
    return nodes;
}

void walkDirectory(GrepTool *tool, std::vector<std::string> &names, const std::string &directory, bool recursive)
{
    if (!running(tool))
        return;
    DIR *dir = opendir(directory.c_str());
    if (!dir)
        return;
    std::string status = "Search in " + directory + " ...";
    walkStatus(tool, status);
    std::string prefix = directory == "/" ? "/" : directory + "/";
    while (struct dirent *entry = readdir(dir)) {
        processPending(tool);
        if (!running(tool))
            break;
        const char *name = entry->d_name;
        if (!strcmp(name, ".") || !strcmp(name, ".."))
            continue;
        std::string path = prefix + name;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (!recursive || excluded(tool, name) || !firstVisit(tool, st))
                continue;
            walkDirectory(tool, names, path, true);
            if (!running(tool))
                break;
            walkStatus(tool, status);
        } else if (S_ISREG(st.st_mode)) {
            if (excluded(tool, name) || !GrepFilterMatches(tool, name) || !firstVisit(tool, st))
                continue;
            names.push_back(path);
            // While a batch runs the walk goes on, and the next batch
            // takes what came meanwhile.
            if (names.size() > 19)
                GrepQueueBatch(tool, names);
        }
    }
    closedir(dir);
}

} // namespace

std::string GrepWrapPattern(const std::string &pattern, unsigned flags)
{
    const char *before = "", *after = "";
    if (flags & GREP_MATCH_WORDS) {
        before = "\\(^\\|[^0-9A-Za-z_]\\)\\(";
        after = flags & GREP_EXACT_MATCH ? "\\)$" : "\\)\\([^0-9A-Za-z_]\\|$\\)";
    } else if (flags & GREP_EXACT_MATCH) {
        before = "^\\(";
        after = "\\)$";
    }
    return before + pattern + after;
}

std::string GrepAbsoluteDir(const char *entry, const char *base)
{
    std::string dir = entry;
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir[0] == '~') {
        char *expanded = XjtExpandTilde(dir.c_str());
        if (expanded) {
            dir = expanded;
            XtFree(expanded);
        }
    }
    if (dir[0] != '/' && base && *base)
        dir = std::string(base) + (dir == "." ? "" : "/" + dir);
    return dir;
}

std::vector<std::string> GrepCustomDirectories(GrepTool *tool)
{
    std::vector<std::string> out;
    char *text = XmTextGetString(tool->pathField);
    const char *base = tool->window ? tool->window->stableRoot : nullptr;
    std::string part;
    for (const char *p = text;; p++) {
        if (!*p || strchr("\n,;:", *p)) {
            if (part.empty())
                break;
            out.push_back(GrepAbsoluteDir(part.c_str(), base));
            part.clear();
            if (!*p)
                break;
        } else {
            part += *p;
        }
    }
    XtFree(text);
    return out;
}

int GrepAskInterrupt(Widget w, GrepTool *tool)
{
    if (!(tool->flags & GREP_RUNNING))
        return 0;
    if (xjtConditWidget) {
        XRaiseWindow(XtDisplay(xjtConditWidget), XtWindow(XtIsShell(xjtConditWidget) ? xjtConditWidget
                                                                                    : XtParent(xjtConditWidget)));
        return 1;
    }
    Nest nest(tool);
    int answer = prjConditProc(tool->shell ? tool->shell : w, "Warning", 2, "Interrupt the current operation?");
    if (!GrepAlive(tool))
        return 1;
    if (answer == 1) {
        GrepStop(w, tool);
        return 0;
    }
    return 1;
}

namespace {

void refreshResults(XtPointer closure, XtIntervalId *)
{
    auto *tool = static_cast<GrepTool *>(closure);
    tool->refreshTimer = 0;
    if (!GrepAlive(tool))
        return;
    GrepUpdateFileLabels(tool);
    showCounters(tool);
    XmPrjTreeSetEditable(tool->tree, True);
    XmPrjTreeSetEditable(tool->tree, False);
    tool->refreshTimer =
        XtAppAddTimeOut(XtWidgetToApplicationContext(tool->tree), GREP_REFRESH_MS, refreshResults, tool);
}

} // namespace

void GrepFreezeResults(GrepTool *tool)
{
    XmPrjTreeSetEditable(tool->tree, False);
    if (!tool->refreshTimer)
        tool->refreshTimer =
            XtAppAddTimeOut(XtWidgetToApplicationContext(tool->tree), GREP_REFRESH_MS, refreshResults, tool);
}

void GrepThawResults(GrepTool *tool)
{
    if (tool->refreshTimer)
        XtRemoveTimeOut(tool->refreshTimer);
    tool->refreshTimer = 0;
    if (GrepAlive(tool) && tool->tree) {
        GrepUpdateFileLabels(tool);
        XmPrjTreeSetEditable(tool->tree, True);
        showCounters(tool);
    }
}

void GrepResetResults(GrepTool *tool)
{
    tool->names.clear();
    tool->fileItems.clear();
    tool->fileMatches.clear();
    tool->staleLabels.clear();
    tool->lastFile = nullptr;
    tool->walkShown = {};
    tool->seen.clear();
    tool->pending.clear();
    XmPrjTreeDeleteAllItems(tool->tree);
    XtVaSetValues(tool->tree, XmNsortDirection, 0, nullptr);
    tool->viewState = 0;
    XmToggleButtonSetState(tool->collapseToggle, False, False);
    XmToggleButtonSetState(tool->expandToggle, True, False);
    tool->flags |= GREP_RUNNING | GREP_SELECT_FIRST;
    tool->matchCount = 0;
    setCounter(tool->matchesField, 0);
    setCounter(tool->filesField, 0);
}

void GrepStart(Widget w, GrepTool *tool)
{
    if (!GrepAlive(tool))
        return;
    char *text = XmTextGetString(tool->patternField);
    GrepCheckInReplaced(tool);
    stpcvt(text, STP_REMOVE_LEADING | STP_REMOVE_TRAILING | STP_PROTECT_QUOTES);
    std::string pattern = text;
    XtFree(text);
    if (pattern.empty()) {
        XjtBell(tool->patternField);
        return;
    }
    if (GrepAskInterrupt(w, tool))
        return;
    Nest nest(tool);
    GrepBusy(tool, true);
    GrepHistoryAdd(tool, pattern.c_str());
    tool->flags &= ~(GREP_IGNORE_CASE | GREP_MATCH_WORDS | GREP_EXACT_MATCH);
    if (toggled(tool->ignoreCaseToggle))
        tool->flags |= GREP_IGNORE_CASE;
    if (toggled(tool->matchWordsToggle))
        tool->flags |= GREP_MATCH_WORDS;
    if (toggled(tool->exactMatchToggle))
        tool->flags |= GREP_EXACT_MATCH;
    std::string prepared = GrepWrapPattern(pattern, tool->flags);
    if (!tool->inTags) {
        char *grep = XjtFindExecPath("grep", xjtEnviron);
        if (!grep) {
            std::string message = std::string("Can't launch ^b`grep'^b: ") + strerror(errno ? errno : ENOENT);
            condit(tool->shell, "Error", 1, message.c_str(), nullptr, 0, 1, 0);
            GrepBusy(tool, false);
            return;
        }
        GrepSetStatus(tool, "Find and print lines matching a pattern");
        tool->fixedArgs = {grep, "-n", "-Z"};
        free(grep);
        if (tool->flags & GREP_IGNORE_CASE)
            tool->fixedArgs.push_back("-i");
        tool->fixedArgs.push_back("-e");
        tool->fixedArgs.push_back(prepared);
        tool->fixedArgs.push_back("--");
        tool->fixedLength = sizeof(char *);   // (the pointer that ends the list)
        for (const std::string &a : tool->fixedArgs)
            tool->fixedLength += static_cast<int>(a.size() + 1 + sizeof(char *));
        tool->argsLimit = GrepArgsLimit();
        tool->excludeFlag = !toggled(tool->rcToggle);
        if (tool->excludeFlag)
            loadExcludePatterns(tool);
        XtSetSensitive(tool->filterBox, False);
        XtSetSensitive(tool->rcToggle, False);
    }
    GrepResetResults(tool);
    XtSetSensitive(tool->start, False);
    XtSetSensitive(tool->replace, False);
    XtSetSensitive(tool->optionsForm, False);
    XtSetSensitive(tool->stop, True);
    GrepLampStart(tool);
    XmProcessTraversal(tool->stop, XmTRAVERSE_CURRENT);
    GrepFreezeResults(tool);
    if (tool->inTags)
        GrepSearchTags(tool, prepared.c_str());
    else
        GrepSearchFiles(tool);
    if (!GrepAlive(tool))
        return;
    GrepStop(w, tool);
    GrepSetStatus(tool, "Ready");
    t_node *root = XmPrjTreeGetRoot(tool->tree);
    XtSetSensitive(tool->replace, root && root->first_child);
    GrepBusy(tool, false);
    GrepPrintForTests(tool, "end of search rows");
}

int GrepSearchFiles(GrepTool *tool)
{
    std::vector<std::string> names;
    ProjectWindow *window = tool->window;

    if (window && window->model) {
        PdbProject *model = window->model;
        auto take = [&](char *path) {
            struct stat st;
            if (path && stat(path, &st) == 0 && S_ISREG(st.st_mode) && GrepFilterMatches(tool, path) &&
                firstVisit(tool, st))
                names.push_back(path);
            free(path);
        };
        for (int kind = 0; kind < 2; kind++) {
            // (the options form is insensitive while the search runs)
            Widget toggle = kind ? tool->workingToggle : tool->stableToggle;
            if (!toggled(toggle) || !toggle->core.sensitive)
                continue;
            // The source targets, then the files under the targets.
            int count = 0;
            char **paths = PdbCollectTargetPaths(model, 1 | ((kind ? 1 : 2) << 8), &count);
            for (int i = 0; i < count; i++)
                take(paths[i]);
            free(paths);
            for (int i = 0; i < model->fileCount; i++) {
                int id = PdbMakeId(PDB_KIND_FILE, i);
                take(kind ? PdbGetFileWorkingPath(model, id) : PdbGetFileStablePath(model, id));
            }
            // and the sources the tree shows under their objects
            for (NodeItem *node : projectFileNodes(window)) {
                char working[PRJ_PATH_MAX];
                if (!kind)
                    take(strdup(node->path));
                else if (PrjNodeUsesWorkingDir(node) && PrjNodeWorkingPath(working, node))
                    take(strdup(working));
            }
        }
    }
    if (toggled(tool->customToggle)) {
        bool recursive = toggled(tool->recursiveToggle);
        for (const std::string &dir : GrepCustomDirectories(tool)) {
            struct stat st;
            if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !firstVisit(tool, st))
                continue;
            walkDirectory(tool, names, dir, recursive);
            if (!running(tool))
                break;
        }
    }
    if (names.empty() && tool->childPid <= 0 && tool->names.empty()) {
        GrepBusy(tool, false);
        return 0;
    }
    GrepRunBatch(tool, names);
    return 1;
}

long GrepArgsLimit()
{
    long room = sysconf(_SC_ARG_MAX);
    if (room <= 0)
        room = GREP_ARGS_LIMIT;
    // The child gets our environment; a page stays free for good measure.
    for (char **e = environ; e && *e; e++)
        room -= static_cast<long>(strlen(*e) + 1 + sizeof(char *));
    room -= static_cast<long>(sizeof(char *)) + 4096;
    return room > GREP_ARGS_LIMIT ? room : GREP_ARGS_LIMIT;
}

size_t GrepBatchSize(const std::vector<std::string> &names, size_t from, long fixedLength, long limit)
{
    size_t taken = 0;
    long length = fixedLength;
    for (size_t i = from; i < names.size(); i++) {
        long next = length + static_cast<long>(names[i].size() + 1 + sizeof(char *));
        if (next > limit && taken > 0)
            break;
        length = next;
        taken++;
    }
    return taken;
}

namespace {

// Starts grep over the next batch of NAMES (taken from the front).
void startBatch(GrepTool *tool, std::vector<std::string> &names)
{
    if (tool->argsLimit <= 0)
        tool->argsLimit = GrepArgsLimit();
    size_t count;
    bool started;
    for (;;) {
        count = GrepBatchSize(names, 0, tool->fixedLength, tool->argsLimit);
        tool->childArgs = tool->fixedArgs;
        tool->childArgs.insert(tool->childArgs.end(), names.begin(), names.begin() + static_cast<long>(count));
        if (count == 1)
            tool->childArgs.push_back("/dev/null");
        started = GrepStartChild(tool);
        // A system that takes less than it says: smaller batches then.
        if (started || tool->childError != E2BIG || count == 1)
            break;
        tool->argsLimit /= 2;
    }
    names.erase(names.begin(), names.begin() + static_cast<long>(count));
    if (!started) {
        // Said in the results, so that no batch goes unnoticed.
        std::string label = "Can't run grep: " + std::string(strerror(tool->childError)) + " (" +
                            std::to_string(count) + " files not searched)";
        XmPrjTreeAddItem(tool->tree, nullptr, label.c_str(), nullptr, nullptr, XmSLAM_NONE, nullptr, nullptr,
                         nullptr);
    }
}

} // namespace

void GrepQueueBatch(GrepTool *tool, std::vector<std::string> &names)
{
    // What the batch wrote so far is read here, not only when the walk
    // looks at its events: so the walk learns at once that a batch ended and
    // the next one starts while the walk goes on.
    if (tool->childPid > 0 && !tool->outputEnded && tool->outputFd >= 0) {
        int fd = tool->outputFd;
        childInput(tool, &fd, nullptr);
    }
    if (tool->childPid > 0 && tool->outputEnded)
        GrepFinishChild(tool);
    if (tool->childPid <= 0 && running(tool) && !names.empty())
        startBatch(tool, names);
}

void GrepRunBatch(GrepTool *tool, std::vector<std::string> &names)
{
    while (running(tool) && (tool->childPid > 0 || !names.empty())) {
        if (tool->childPid > 0)
            GrepWaitChild(tool);
        else
            startBatch(tool, names);
    }
}

bool GrepStartChild(GrepTool *tool)
{
    if (!tool->shell || tool->shell->core.being_destroyed || tool->childArgs.empty() || tool->childPid > 0)
        return false;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        tool->childError = errno;
        return false;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        tool->childError = errno;
        close(out[0]);
        close(out[1]);
        return false;
    }
    std::vector<char *> argv;
    for (std::string &a : tool->childArgs)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn: no copy of the program's memory for each batch.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, ConnectionNumber(XtDisplay(tool->shell)));
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGHUP, SIGQUIT, SIGPIPE})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(out[1]);
    close(err[1]);
    if (failed) {
        tool->childError = failed;
        close(out[0]);
        close(err[0]);
        return false;
    }
    signal(SIGPIPE, SIG_IGN);
    tool->childPid = pid;
    tool->childStatus = -1;
    tool->outputFd = out[0];
    tool->errorFd = err[0];
    tool->outputEnded = false;
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    XtAppContext app = XtWidgetToApplicationContext(tool->shell);
    tool->inputId = XtAppAddInput(app, out[0], reinterpret_cast<XtPointer>(XtInputReadMask), childInput, tool);
    tool->errorId = XtAppAddInput(app, err[0], reinterpret_cast<XtPointer>(XtInputReadMask), errorInput, tool);
    return true;
}

int GrepFinishChild(GrepTool *tool)
{
    pid_t pid = tool->childPid;
    int result = -1;
    if (pid > 0) {
        // The output ended (or the search stops): the child is waited for by
        // its own id; one that has not ended by itself is ended first.
        if (!tool->outputEnded)
            killpg(pid, SIGTERM);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        tool->childPid = -1;
        tool->childStatus = status;
        if (tool->outputEnded && WIFEXITED(status))
            result = WEXITSTATUS(status);
    }
    closeChildFds(tool);
    flushPending(tool);
    return result;
}

int GrepWaitChild(GrepTool *tool)
{
    pid_t pid = tool->childPid;
    if (pid <= 0)
        return -1;
    XtAppContext app = XtWidgetToApplicationContext(tool->shell);
    {
        Nest nest(tool);
        while (tool->childPid == pid && !tool->outputEnded && GrepAlive(tool))
            XtAppProcessEvent(app, XtIMAll);
    }
    return tool->childPid == pid ? GrepFinishChild(tool) : -1;
}

int GrepRunChild(GrepTool *tool)
{
    if (!GrepStartChild(tool))
        return -1;
    return GrepWaitChild(tool);
}

void GrepEndChild(GrepTool *tool)
{
    GrepFinishChild(tool);
}

void GrepAddResultLine(GrepTool *tool, std::string_view line)
{
    if (line.empty() || !line.compare(0, 5, "grep:") || !GrepAlive(tool))
        return;
    size_t nameEnd = line.find('\0');
    if (nameEnd == std::string::npos)
        nameEnd = line.find(':');
    if (nameEnd == std::string::npos)
        return;
    // (a file's lines come one after the other)
    std::string_view nameView = line.substr(0, nameEnd);
    t_node *file = tool->lastFile && nameView == tool->lastName ? tool->lastFile : nullptr;
    if (!file) {
        std::string name(nameView);
        file = fileItemOf(tool, name);
        if (!file) {
            tool->names.push_back(name);
            AppFileType *type = AppFileTypeOfPath(name.c_str());
            XjtIcon *icon = type ? (type->miniIcon ? type->miniIcon : type->icon) : nullptr;
            file = XmPrjTreeAddItem(tool->tree, nullptr, fileLabel(name, 1).c_str(), icon,
                                    reinterpret_cast<XtPointer>(tool->names.size()), XmSLAM_OPEN, icon, icon, icon);
            if (!file)
                return;
            XmPrjTreeSetItemCharset(tool->tree, file, const_cast<char *>("BOLD"), False);
            tool->fileItems[name] = file;
        }
        tool->lastName = name;
        tool->lastFile = file;
    }
    // The label follows at once when the tree is shown, else at its next
    // refresh: a row measured again for every match costs as much as a row.
    if (++tool->fileMatches[file] > 1) {
        if (tool->staleLabels.empty() || tool->staleLabels.back() != file)
            tool->staleLabels.push_back(file);
        if (XmPrjTreeGetEditable(tool->tree))
            GrepUpdateFileLabels(tool);
    }
    size_t numberEnd = line.find(':', nameEnd + 1);
    if (numberEnd == std::string::npos)
        return;
    long number = strtol(line.data() + nameEnd + 1, nullptr, 10);
    std::string text = expandTabs(line.data() + numberEnd + 1, line.size() - numberEnd - 1);
    char prefix[32];
    snprintf(prefix, sizeof prefix, "%5ld:  ", number);
    size_t pos = 0;
    do {
        std::string label = prefix + text.substr(pos, GREP_ITEM_TEXT);
        if (tool->inTags) {
            for (t_node *c = file->first_child; c; c = c->next_sibling) {
                char *existing = XmPrjTreeGetNameItem(tool->tree, c);
                if (existing && label == existing)
                    return;
            }
        }
        XmPrjTreeAddItem(tool->tree, file, label.c_str(), nullptr, reinterpret_cast<XtPointer>(number),
                         XmSLAM_NONE, nullptr, nullptr, nullptr);
        pos += GREP_ITEM_TEXT;
    } while (pos < text.size());
    tool->matchCount++;
    if (tool->flags & GREP_SELECT_FIRST) {
        tool->flags &= ~GREP_SELECT_FIRST;
        if (!XmPrjTreeGetEditable(tool->tree)) {
            XmPrjTreeSetEditable(tool->tree, True);   // the first row at once
            XmPrjTreeSetEditable(tool->tree, False);
        }
        XmPrjTreeSetItem(tool->tree, file, False);
        XmProcessTraversal(tool->tree, XmTRAVERSE_CURRENT);
        showCounters(tool);
    } else if (XmPrjTreeGetEditable(tool->tree)) {
        // (while the tree is frozen the counters follow at its refreshes)
        showCounters(tool);
    }
}

void GrepUpdateFileLabels(GrepTool *tool)
{
    std::vector<t_node *> stale;
    stale.swap(tool->staleLabels);
    for (t_node *file : stale) {
        size_t index = reinterpret_cast<size_t>(XmPrjTreeGetClientData(tool->tree, file));
        if (index > 0 && index <= tool->names.size())
            XmPrjTreeRenameItem(tool->tree, file, fileLabel(tool->names[index - 1], tool->fileMatches[file]).c_str(),
                                nullptr);
    }
}

void GrepOpenMatch(GrepTool *tool, t_node *item)
{
    if (!item || !GrepAlive(tool))
        return;
    t_node *root = XmPrjTreeGetRoot(tool->tree);
    t_node *file = item;
    long line = 1;
    if (XmPrjTreeGetParent(tool->tree, item) != root) {
        file = XmPrjTreeGetParent(tool->tree, item);
        line = reinterpret_cast<long>(XmPrjTreeGetClientData(tool->tree, item));
    }
    size_t index = reinterpret_cast<size_t>(XmPrjTreeGetClientData(tool->tree, file));
    if (index == 0 || index > tool->names.size() || !tool->window)
        return;
    std::string path = tool->names[index - 1];
    ProjectWindow *window = tool->window;
    if (!PrjCheckWindowRecord(window, False))
        return;
    int editor = 0;
    NodeItem *node = PrjFindNodeByPath(path.c_str(), window);
    if (node) {
        editor = PrjNodeGetEditor(node);
        if (!editor) {
            if (PrjNodeGetDeskItem(node))
                PrjEditNode(tool->tree, node);
            else
                PrjViewNode(tool->tree, node);
            editor = PrjNodeGetEditor(node);
        }
    }
    if (!editor)
        editor = PrjViewFile(window, path.c_str());
    if (!editor)
        return;
    ChangeEditorState(editor, "line", static_cast<int>(line), "up", (char *)nullptr);
}

int GrepTagMatches(const char *candidate, GrepTool *tool, int length)
{
    if (!tool->tagPattern)
        return 1;
    std::string text(candidate, static_cast<size_t>(length));
    return regexec(tool->tagPattern, text.c_str(), 0, nullptr, 0) == 0 ? 0 : 1;
}


