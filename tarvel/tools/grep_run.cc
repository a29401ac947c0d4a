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

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits>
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

// OUT becomes TEXT with its tabs expanded to 8 columns.
void expandTabs(std::string &out, const char *text, size_t length)
{
    out.clear();
    const char *end = text + length;
    for (const char *tab; (tab = static_cast<const char *>(memchr(text, '\t', static_cast<size_t>(end - text))));) {
        out.append(text, tab);
        out.append(8 - out.size() % 8, ' ');
        text = tab + 1;
    }
    out.append(text, end);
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

// Bytes of the files queued (0 when not known).
off_t queuedBytes(GrepTool *tool, const std::vector<std::string> &names)
{
    return tool->nameBytes.size() == names.size() ? tool->queuedBytes : 0;
}

// The room NAME takes on a command line: its NUL and its pointer.
long argRoom(const std::string &name)
{
    return static_cast<long>(name.size() + 1 + sizeof(char *));
}

// Queues a file of the search with its size.
void queueName(GrepTool *tool, std::vector<std::string> &names, std::string name, off_t bytes)
{
    tool->queuedArgs += argRoom(name);
    names.push_back(std::move(name));
    tool->nameBytes.push_back(bytes);
    tool->queuedBytes += bytes;
}

t_node *fileItemOf(GrepTool *tool, const std::string &name)
{
    auto it = tool->fileItems.find(name);
    return it == tool->fileItems.end() ? nullptr : it->second;
}

std::string fileLabel(const std::string &name, int count)
{
    return GrepShownName(name) + " (" + std::to_string(count) + (count == 1 ? " match)" : " matches)");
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

// Keeps REASON (a line of grep's error output, or one in its words) for a
// row at the end of the search; each reason once.
void noteNotSearched(GrepTool *tool, const std::string &reason)
{
    if (!reason.empty() && tool->notSearchedSeen.insert(reason).second)
        tool->notSearched.push_back(reason);
}

// PATH was not searched for the error ERROR, said as grep says it.
void notSearched(GrepTool *tool, const std::string &path, int error)
{
    noteNotSearched(tool, "grep: " + GrepShownName(path) + ": " + strerror(error));
}

void GrepWalkDirectory(GrepTool *tool, std::vector<std::string> &names, const std::string &directory, bool recursive)
{
    if (!running(tool))
        return;
    DIR *dir = opendir(directory.c_str());
    if (!dir) {
        notSearched(tool, directory, errno);
        return;
    }
    std::string status = "Search in " + GrepShownName(directory) + " ...";
    walkStatus(tool, status);
    std::string prefix = directory == "/" ? "/" : directory + "/";
    while (struct dirent *entry = readdir(dir)) {
        processPending(tool);
        if (!running(tool))
            break;
        const char *name = entry->d_name;
        if (!strcmp(name, ".") || !strcmp(name, ".."))
            continue;
        // (links followed; looked up from the directory read, not again
        // from the root)
        struct stat st;
        std::string path = prefix + name;
        if (fstatat(dirfd(dir), name, &st, 0) != 0) {
            // (a link that leads nowhere or round in a loop)
            if (!excluded(tool, name) && GrepFilterMatches(tool, name))
                notSearched(tool, path, errno);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!recursive || excluded(tool, name) || !firstVisit(tool, st))
                continue;
            GrepWalkDirectory(tool, names, path, true);
            if (!running(tool))
                break;
            walkStatus(tool, status);
        } else if (S_ISREG(st.st_mode)) {
            if (excluded(tool, name) || !GrepFilterMatches(tool, name) || !firstVisit(tool, st))
                continue;
            queueName(tool, names, std::move(path), st.st_size);
            // Batches start while the walk goes on.
            if (names.size() >= 20)
                GrepQueueBatch(tool, names);
        }
    }
    closedir(dir);
}

} // namespace

std::string GrepShownName(const std::string &name)
{
    char *shown = XjtShownFileName(name.c_str());
    std::string r = shown;
    XtFree(shown);
    return r;
}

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
    int answer = prjConditProc(tool->shell ? tool->shell : w, "Warning", XJT_CONDIT_QUESTION,
                               "Interrupt the current operation?");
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
    tool->lastMatches = nullptr;
    tool->walkShown = {};
    tool->walkIdle = {};
    tool->seen.clear();
    tool->notSearched.clear();
    tool->notSearchedSeen.clear();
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
    tool->searchedPattern = pattern;
    std::string prepared = GrepWrapPattern(pattern, tool->flags);
    if (!tool->inTags) {
        char *grep = XjtFindExecPath("grep", xjtEnviron);
        if (!grep) {
            std::string message = std::string("Can't launch ^b`grep'^b: ") + strerror(errno ? errno : ENOENT);
            XjtShowMessage(tool->shell, "Error", XJT_CONDIT_ERROR, message.c_str());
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
        tool->argsSure = GrepArgsSure();
        tool->batches = 0;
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
    // What could not be searched, after the files found.
    for (const std::string &reason : tool->notSearched)
        XmPrjTreeAddItem(tool->tree, nullptr, reason.c_str(), nullptr, nullptr, XmSLAM_NONE, nullptr, nullptr,
                         nullptr);
    XtSetSensitive(tool->replace, !tool->names.empty());
    GrepBusy(tool, false);
    GrepPrintForTests(tool, "end of search rows");
}

int GrepSearchFiles(GrepTool *tool)
{
    std::vector<std::string> names;
    tool->nameBytes.clear();
    tool->queuedBytes = 0;
    tool->queuedArgs = 0;
    ProjectWindow *window = tool->window;

    if (window && window->model) {
        PdbProject *model = window->model;
        auto take = [&](char *path) {
            struct stat st;
            if (path && stat(path, &st) == 0 && S_ISREG(st.st_mode) && GrepFilterMatches(tool, path) &&
                firstVisit(tool, st)) {
                queueName(tool, names, path, st.st_size);
            }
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
            GrepWalkDirectory(tool, names, dir, recursive);
            if (!running(tool))
                break;
        }
    }
    if (names.empty() && tool->children.empty() && tool->names.empty()) {
        GrepBusy(tool, false);
        return 0;
    }
    GrepRunBatch(tool, names);
    return 1;
}

namespace {

// ROOM less what the environment the child gets takes, and a page for good
// measure.
long roomBesideEnvironment(long room)
{
    for (char **e = environ; e && *e; e++)
        room -= static_cast<long>(strlen(*e) + 1 + sizeof(char *));
    return room - static_cast<long>(sizeof(char *)) - 4096;
}

} // namespace

long GrepArgsLimit()
{
    long room = sysconf(_SC_ARG_MAX);
    room = roomBesideEnvironment(room > 0 ? room : GREP_ARGS_LIMIT);
    return room > GREP_ARGS_LIMIT ? room : GREP_ARGS_LIMIT;
}

long GrepArgsSure()
{
    // (Linux takes 32 pages of arguments and environment whatever the
    // stack limit)
    return std::max(roomBesideEnvironment(32 * 4096), 0L);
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

// The first batch is small, so that the first rows come early. Each later
// batch of a walk starts once tool->shareBytes bytes of files are queued,
// twice as many as the one before, up to sixteen times that; and no batch
// takes more names than the system lets one command line hold. What is left
// when the walk ends is shared among the children that may run,
// tool->shareBytes bytes at least each. So few children start: a start
// costs as much as grep's reading megabytes, far more on a busy machine.
constexpr size_t kFirstBatch = 20;
constexpr int kMostDoublings = 4;
constexpr int kIdleMs = 200;   // (a walk's queue goes to grep when it idled so long)
constexpr size_t kMinShareNames = 2000;   // (sizes not known)
// Output handed on as rows in one go before events are looked at again.
constexpr size_t kShowStep = 256 << 10;

void GrepChildInput(XtPointer closure, int *, XtInputId *);
bool startChild(GrepTool *tool, bool beside, size_t names);

bool isFirst(const GrepChild &c) { return !c.tool->children.empty() && &c.tool->children.front() == &c; }

int runningChildren(GrepTool *tool)
{
    int n = 0;
    for (const GrepChild &c : tool->children)
        n += !c.outputEnded;
    return n;
}

void listen(GrepChild &c)
{
    c.inputId = XtAppAddInput(XtWidgetToApplicationContext(c.tool->shell), c.outputFd,
                              reinterpret_cast<XtPointer>(XtInputReadMask), GrepChildInput, &c);
}

// Reads what the child wrote to its error output so far.
void readErrors(GrepChild &c)
{
    char buffer[4096];
    ssize_t n;
    while (c.errorFd >= 0 && (n = read(c.errorFd, buffer, sizeof buffer)) > 0)
        c.errors.append(buffer, static_cast<size_t>(n));
}

void closeChildFds(GrepChild &c)
{
    readErrors(c);
    if (c.inputId)
        XtRemoveInput(c.inputId);
    if (c.errorId)
        XtRemoveInput(c.errorId);
    c.inputId = c.errorId = 0;
    if (c.outputFd >= 0)
        close(c.outputFd);
    if (c.errorFd >= 0)
        close(c.errorFd);
    c.outputFd = c.errorFd = -1;
}

// Reads what the child wrote, in big blocks, a few at a time so that the
// window still gets its events between them. A child whose turn has not
// come is no longer listened to once it is far ahead.
void readChild(GrepChild &c)
{
    static char block[65536];
    for (int round = 0; round < 4 && c.outputFd >= 0; round++) {
        ssize_t n = read(c.outputFd, block, sizeof block);
        if (n > 0)
            c.output.append(block, static_cast<size_t>(n));
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            break;
        if (n <= 0) {
            c.outputEnded = true;
            closeChildFds(c);
            break;
        }
        if (static_cast<size_t>(n) < sizeof block)
            break;
    }
    if (c.inputId && c.output.size() - c.shown > c.tool->readAhead && !isFirst(c)) {
        XtRemoveInput(c.inputId);
        c.inputId = 0;
    }
}

// Hands the complete lines of the first child's output on as rows, about
// STEP bytes; true when complete lines remain.
bool showFirst(GrepTool *tool, size_t step)
{
    if (tool->children.empty())
        return false;
    GrepChild &c = tool->children.front();
    size_t start = c.shown, end;
    bool more = false;
    // (a line ends at the first newline after its file name)
    auto lineEnd = [&c](size_t from) {
        size_t name = c.named ? c.output.find('\0', from) : from;
        return name == std::string::npos ? name : c.output.find('\n', name);
    };
    while ((end = lineEnd(start)) != std::string::npos) {
        if (start - c.shown >= step) {
            more = true;
            break;
        }
        GrepAddResultLine(tool, std::string_view(c.output).substr(start, end - start));
        start = end + 1;
        if (!GrepAlive(tool))
            break;
    }
    if (start > kShowStep && start > c.output.size() / 2) {
        c.output.erase(0, start);
        start = 0;
    }
    c.shown = start;
    return more;
}

// Error output is read as it comes, so that the child never waits on it;
// its lines say which files grep could not search, or why it searched none.
void errorInput(XtPointer closure, int *fd, XtInputId *id)
{
    auto *c = static_cast<GrepChild *>(closure);
    char buffer[4096];
    ssize_t n = read(*fd, buffer, sizeof buffer);
    if (n > 0)
        c->errors.append(buffer, static_cast<size_t>(n));
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        XtRemoveInput(*id);
        if (c->errorId == *id)
            c->errorId = 0;
    }
}

void GrepChildInput(XtPointer closure, int *, XtInputId *)
{
    auto *c = static_cast<GrepChild *>(closure);
    readChild(*c);
    if (isFirst(*c))
        showFirst(c->tool, kShowStep);
}

// Reads what every child wrote so far, shows the first one's rows and
// finishes the children whose output ended, in their order.
void pollChildren(GrepTool *tool)
{
    for (GrepChild &c : tool->children)
        if (c.inputId)
            readChild(c);
    showFirst(tool, kShowStep);
    while (!tool->children.empty() && tool->children.front().outputEnded && GrepAlive(tool))
        GrepFinishChild(tool);
}

// The row of a batch of NAMES names that could not start for ERROR.
std::string cantRun(int error, size_t names)
{
    return "Can't run grep: " + std::string(strerror(error)) + " (" + std::to_string(names) + " files not searched)";
}

// Waits until a child started beside the window runs (or could not start).
void settle(GrepChild &c)
{
    if (!c.spawner.joinable())
        return;
    c.spawner.join();
    c.pid = c.spawnedPid;
    if (c.spawnError) {
        c.tool->childError = c.spawnError;
        c.failure = cantRun(c.spawnError, c.nameCount);
    }
}

// Reaps a child, ended first unless its output ended; its exit status, or
// -1 when it did not end by itself.
int reapChild(GrepTool *tool, GrepChild &c)
{
    settle(c);
    int result = -1;
    if (c.pid > 0) {
        if (!c.outputEnded)
            killpg(c.pid, SIGTERM);
        int status = 0;
        while (waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
        }
        tool->childStatus = status;
        if (c.outputEnded && WIFEXITED(status))
            result = WEXITSTATUS(status);
        c.pid = -1;
    }
    closeChildFds(c);
    return result;
}

// Names from the front of NAMES that hold BYTES bytes of files, at least one.
size_t namesOfBytes(GrepTool *tool, const std::vector<std::string> &names, off_t bytes)
{
    if (tool->nameBytes.size() != names.size())
        return names.size();
    size_t count = 0;
    for (off_t sum = 0; count < names.size() && (count == 0 || sum + tool->nameBytes[count] <= bytes); count++)
        sum += tool->nameBytes[count];
    return count;
}

// Bytes of files of the next batch of a walk.
off_t batchBytes(GrepTool *tool)
{
    return tool->shareBytes << std::clamp(tool->batches - 1, 0, kMostDoublings);
}

// True when the names queued by a walk fill a command line.
bool argsFull(GrepTool *tool)
{
    if (tool->argsLimit <= 0)
        tool->argsLimit = GrepArgsLimit();
    return tool->fixedLength + tool->queuedArgs > tool->argsLimit;
}

// Starts grep over the next batch of NAMES (at most MOST names and BYTES
// bytes of files, taken from the front). A batch that cannot start takes
// its place in the results.
void startBatch(GrepTool *tool, std::vector<std::string> &names, size_t most, off_t bytes)
{
    bool sized = tool->nameBytes.size() == names.size();
    most = std::min(most, namesOfBytes(tool, names, bytes));
    if (tool->argsLimit <= 0)
        tool->argsLimit = GrepArgsLimit();
    size_t count;
    bool started;
    for (;;) {
        count = std::min(GrepBatchSize(names, 0, tool->fixedLength, tool->argsLimit), std::max<size_t>(most, 1));
        tool->childArgs = tool->fixedArgs;
        tool->childArgs.insert(tool->childArgs.end(), names.begin(), names.begin() + static_cast<long>(count));
        if (count == 1)
            tool->childArgs.push_back("/dev/null");
        // A command line that every system takes starts beside the window;
        // a larger one is started here, so that a refusal is known at once.
        long length = static_cast<long>(sizeof(char *));
        for (const std::string &a : tool->childArgs)
            length += static_cast<long>(a.size() + 1 + sizeof(char *));
        started = startChild(tool, length <= tool->argsSure, count);
        // A system that takes less than it says: smaller batches then.
        if (started || tool->childError != E2BIG || count == 1)
            break;
        tool->argsLimit /= 2;
    }
    if (sized) {
        for (size_t i = 0; i < count; i++) {
            tool->queuedBytes -= tool->nameBytes[i];
            tool->queuedArgs -= argRoom(names[i]);
        }
        tool->nameBytes.erase(tool->nameBytes.begin(), tool->nameBytes.begin() + static_cast<long>(count));
    }
    names.erase(names.begin(), names.begin() + static_cast<long>(count));
    if (started)
        tool->children.back().named = true;
    if (!started) {
        GrepChild &c = tool->children.emplace_back();
        c.tool = tool;
        c.outputEnded = true;
        c.failure = cantRun(tool->childError, count);
    }
}

} // namespace

int GrepChildSlots()
{
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<int>(std::clamp(cpus - 1, 1L, 4L));
}

void GrepQueueBatch(GrepTool *tool, std::vector<std::string> &names)
{
    // The walk looks at the children at once when the next batch may
    // start, else every millisecond: so it learns soon that a batch ended.
    // A slow walk (a remote file system) does not keep grep idle: what is
    // queued goes once no child ran for a while.
    auto idle = [&] {
        if (runningChildren(tool))
            tool->walkIdle = {};
        else if (tool->walkIdle == std::chrono::steady_clock::time_point())
            tool->walkIdle = std::chrono::steady_clock::now();
        else
            return std::chrono::steady_clock::now() - tool->walkIdle >= std::chrono::milliseconds(kIdleMs);
        return false;
    };
    auto ready = [&] {
        if (!tool->batches)
            return names.size() >= kFirstBatch;
        return queuedBytes(tool, names) >= batchBytes(tool) || argsFull(tool) || idle();
    };
    if ((runningChildren(tool) >= tool->childSlots || !ready()) && !due(tool->walkPolled, 1))
        return;
    pollChildren(tool);
    while (running(tool) && runningChildren(tool) < tool->childSlots && ready()) {
        if (tool->batches)
            startBatch(tool, names, names.size(), batchBytes(tool));
        else
            startBatch(tool, names, kFirstBatch, std::numeric_limits<off_t>::max());
        tool->batches++;
    }
}

void GrepRunBatch(GrepTool *tool, std::vector<std::string> &names)
{
    XtAppContext app = XtWidgetToApplicationContext(tool->shell);
    Nest nest(tool);
    while (running(tool) && (!tool->children.empty() || !names.empty())) {
        // The names left are shared among the children that may run.
        while (!names.empty() && runningChildren(tool) < tool->childSlots && running(tool)) {
            off_t bytes = queuedBytes(tool, names);
            if (bytes > 0) {
                off_t parts = std::clamp<off_t>(bytes / tool->shareBytes, 1, tool->childSlots);
                startBatch(tool, names, names.size(),
                           std::min((bytes + parts - 1) / parts, tool->shareBytes << kMostDoublings));
            } else {
                size_t parts = std::clamp<size_t>(names.size() / kMinShareNames, 1, tool->childSlots);
                startBatch(tool, names, (names.size() + parts - 1) / parts, std::numeric_limits<off_t>::max());
            }
        }
        if (tool->children.empty())
            continue;
        GrepChild &first = tool->children.front();
        if (first.outputEnded) {
            GrepFinishChild(tool);
        } else if (showFirst(tool, kShowStep)) {
            if (XtAppPending(app))
                XtAppProcessEvent(app, XtIMAll);
        } else {
            XtAppProcessEvent(app, XtIMAll);
        }
    }
}

namespace {

// Starts grep over tool->childArgs with /dev/null as standard input, its
// output and error output to the pipes OUTPUT and ERRORS, in a session of
// its own; 0 or the error number.
int spawnChild(pid_t *pid, std::vector<std::string> &args, char *const *env, int output, int errors, int display)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn: no copy of the program's memory for each batch.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
    posix_spawn_file_actions_addclose(&actions, display);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGHUP, SIGQUIT, SIGPIPE})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    int failed = posix_spawn(pid, argv[0], &actions, &attributes, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed;
}

// Starts a child of tool->childArgs (for a batch of NAMES names) behind the
// others. BESIDE: a helper thread starts it and the window goes on; a child
// that could not start then ends its output at once and says why when its
// turn comes. Else false when it could not start, the reason in childError.
bool startChild(GrepTool *tool, bool beside, size_t names)
{
    if (!tool->shell || tool->shell->core.being_destroyed || tool->childArgs.empty())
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
    signal(SIGPIPE, SIG_IGN);
    int display = ConnectionNumber(XtDisplay(tool->shell));
    pid_t pid = -1;
    if (!beside) {
        int failed = spawnChild(&pid, tool->childArgs, environ, out[1], err[1], display);
        close(out[1]);
        close(err[1]);
        if (failed) {
            tool->childError = failed;
            close(out[0]);
            close(err[0]);
            return false;
        }
    }
    GrepChild &c = tool->children.emplace_back();
    c.tool = tool;
    c.pid = pid;
    c.nameCount = names;
    c.outputFd = out[0];
    c.errorFd = err[0];
    if (beside) {
        // (the thread has the record's arguments and its own copy of the
        // environment's list until it is joined)
        c.args = tool->childArgs;
        for (char **e = environ; e && *e; e++)
            c.env.push_back(*e);
        c.env.push_back(nullptr);
        c.spawner = std::thread([&c, output = out[1], errors = err[1], display] {
            c.spawnError = spawnChild(&c.spawnedPid, c.args, c.env.data(), output, errors, display);
            close(output);
            close(errors);
        });
    }
    tool->childStatus = -1;
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    listen(c);
    c.errorId = XtAppAddInput(XtWidgetToApplicationContext(tool->shell), err[0],
                              reinterpret_cast<XtPointer>(XtInputReadMask), errorInput, &c);
    return true;
}

} // namespace

bool GrepStartChild(GrepTool *tool)
{
    return startChild(tool, false, 0);
}

int GrepFinishChild(GrepTool *tool)
{
    if (tool->children.empty())
        return -1;
    GrepChild &c = tool->children.front();
    // The output ended (or the search stops): the child is waited for by
    // its own id; one that has not ended by itself is ended first.
    int result = reapChild(tool, c);
    // The rest of its output, an unfinished last line as a line of its own.
    showFirst(tool, SIZE_MAX);
    if (c.shown < c.output.size() && GrepAlive(tool))
        GrepAddResultLine(tool, std::string_view(c.output).substr(c.shown));
    if (!c.failure.empty() && GrepAlive(tool) && tool->tree)
        XmPrjTreeAddItem(tool->tree, nullptr, c.failure.c_str(), nullptr, nullptr, XmSLAM_NONE, nullptr, nullptr,
                         nullptr);
    // grep names itself by the path it was started with: "grep" is shown.
    readErrors(c);
    std::string self = tool->fixedArgs.empty() ? std::string() : tool->fixedArgs[0] + ":";
    for (size_t start = 0, end; start < c.errors.size(); start = end + 1) {
        end = c.errors.find('\n', start);
        if (end == std::string::npos)
            end = c.errors.size();
        std::string line = c.errors.substr(start, end - start);
        if (!self.empty() && !line.compare(0, self.size(), self))
            line.replace(0, self.size() - 1, "grep");
        noteNotSearched(tool, line);
    }
    tool->children.pop_front();
    // The next child's turn: it is listened to again when it was far ahead.
    if (!tool->children.empty()) {
        GrepChild &next = tool->children.front();
        if (!next.inputId && next.outputFd >= 0)
            listen(next);
    }
    return result;
}

int GrepWaitChild(GrepTool *tool)
{
    if (tool->children.empty())
        return -1;
    GrepChild *first = &tool->children.front();
    pid_t pid = first->pid;
    auto stillFirst = [&] {
        return !tool->children.empty() && &tool->children.front() == first && first->pid == pid;
    };
    XtAppContext app = XtWidgetToApplicationContext(tool->shell);
    {
        Nest nest(tool);
        while (stillFirst() && !first->outputEnded && GrepAlive(tool))
            XtAppProcessEvent(app, XtIMAll);
    }
    return stillFirst() ? GrepFinishChild(tool) : -1;
}

int GrepRunChild(GrepTool *tool)
{
    if (!GrepStartChild(tool))
        return -1;
    return GrepWaitChild(tool);
}

void GrepEndChild(GrepTool *tool)
{
    // All are told to end at once; only the first one's output is shown.
    for (GrepChild &c : tool->children)
        settle(c);
    for (GrepChild &c : tool->children)
        if (c.pid > 0 && !c.outputEnded)
            killpg(c.pid, SIGTERM);
    if (!tool->children.empty())
        GrepFinishChild(tool);
    for (GrepChild &c : tool->children)
        reapChild(tool, c);
    tool->children.clear();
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
        tool->lastMatches = &tool->fileMatches[file];
    }
    // The label follows at once when the tree is shown, else at its next
    // refresh: a row measured again for every match costs as much as a row.
    if (++*tool->lastMatches > 1) {
        if (tool->staleLabels.empty() || tool->staleLabels.back() != file)
            tool->staleLabels.push_back(file);
        if (XmPrjTreeGetEditable(tool->tree))
            GrepUpdateFileLabels(tool);
    }
    size_t numberEnd = line.find(':', nameEnd + 1);
    if (numberEnd == std::string::npos)
        return;
    long number = strtol(line.data() + nameEnd + 1, nullptr, 10);
    // (one text and one label for every row: no allocation per row)
    static std::string text, label;
    expandTabs(text, line.data() + numberEnd + 1, line.size() - numberEnd - 1);
    char prefix[32];
    int prefixLength = snprintf(prefix, sizeof prefix, "%5ld:  ", number);
    size_t pos = 0;
    do {
        label.assign(prefix, static_cast<size_t>(prefixLength));
        label.append(text, pos, GREP_ITEM_TEXT);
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


