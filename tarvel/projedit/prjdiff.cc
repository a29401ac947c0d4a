// The difference and merge tool for a node: a file with conflict markers
// is split into its two versions and merged, a file under revision control
// whose working and stable copies are one is compared with its default
// revision, any other with its stable copy.
#include "prjdiff.h"

#include "prjnodes.h"
#include "prjtypes.h"
#include "prjview.h"
#include "prjwin.h"

#include "base/paths.h"
#include "base/strpkg.h"
#include "toolkit/init.h"
#include "toolkit/process.h"
#include "toolkit/stddialogs.h"

#include <Xm/Xm.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Declared by hand for the POSIX process environment, which PrjStartDiffTool uses as its base
// while xjtEnviron is null.
extern char **environ;

namespace {

// Only the first seven bytes of a line are compared, so a line of eight or more equals signs
// counts as a middle marker too. kMarker must stay equal to the length of all three strings.
const char kOpen[] = "<<<<<<<", kMiddle[] = "=======", kClose[] = ">>>>>>>";
const size_t kMarker = 7;

// The per-user temporary directory, made (private) when missing.
const std::string &tempDir()
{
    // Computed on the first call and kept, so a later change of HOME has no effect.
    static const std::string dir = std::string(xjtHOME ? xjtHOME : getenv("HOME") ? getenv("HOME") : "") +
                                   "/.tarvel/tmp";
    static bool made = false;
    if (!made) {
        // mkdir creates one level at a time, so the parent comes first. The results are ignored
        // because an existing directory also makes mkdir fail; a real failure shows up when a file
        // is created there.
        std::string parent = dir.substr(0, dir.rfind('/'));
        mkdir(parent.c_str(), 0700);
        mkdir(dir.c_str(), 0700);
        made = true;
    }
    return dir;
}

// Which marker line starts at P (N bytes left): 1 open, 2 middle, 3 close.
int markerAt(const char *p, size_t n)
{
    // The data is a file mapping without a terminating zero, so a short last line must be turned
    // away before memcmp reads seven bytes.
    if (n < kMarker)
        return 0;
    if (!memcmp(p, kOpen, kMarker))
        return 1;
    if (!memcmp(p, kMiddle, kMarker))
        return 2;
    if (!memcmp(p, kClose, kMarker))
        return 3;
    return 0;
}

// Tests line starts only; a marker in the middle of a line does not count. This lets
// PrjSplitConflicts give up before it creates any file.
bool hasMarkers(const char *data, size_t size)
{
    for (size_t at = 0; at < size;) {
        if (markerAt(data + at, size - at))
            return true;
        const char *nl = static_cast<const char *>(memchr(data + at, '\n', size - at));
        if (!nl)
            break;
        at = static_cast<size_t>(nl - data) + 1;
    }
    return false;
}

// A new file for one side (truncated when it exists; the directory is the
// user's own).
FILE *createSide(const std::string &path)
{
    // O_NOFOLLOW makes the open fail when the final name is a symbolic link, so the link's target
    // is not truncated. Mode 0600 applies only when the file is created.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, "w");
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours.
    if (!f)
        close(fd);
    return f;
}

std::string trimmed(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Writes the two sides of DATA; the right label goes to RIGHTLABEL.
// False when nothing was split or a write failed.
bool writeSides(const char *data, size_t size, FILE *left, FILE *right, std::string &rightLabel)
{
    // The value is a bit mask: bit 1 writes to the left file, bit 2 to the right. For the lines A,
    // open, B, middle, C, close, D it goes 3, 1, 2, 3, so the left file gets A B D and the right
    // one A C D. The marker lines themselves go to neither.
    int side = 3; // 1 left, 2 right, 3 both
    bool sawMarker = false;
    for (size_t at = 0; at < size;) {
        const char *nl = static_cast<const char *>(memchr(data + at, '\n', size - at));
        // The end includes the newline, so lines are copied byte for byte; a last line without one
        // ends at the file's size.
        size_t end = nl ? static_cast<size_t>(nl - data) + 1 : size;
        int marker = markerAt(data + at, end - at);
        if (marker) {
            sawMarker = true;
            side = marker == 1 ? 1 : marker == 2 ? 2 : 3;
            // Takes the rest of the close line, including blank and newline: ">>>>>>> 1.4" gives "
            // 1.4" plus the newline, which the caller trims. With several conflicts the last one's
            // label wins.
            if (marker == 3)
                rightLabel.assign(data + at + kMarker, end - at - kMarker);
        } else {
            if ((side & 1) && fwrite(data + at, 1, end - at, left) != end - at)
                return false;
            if ((side & 2) && fwrite(data + at, 1, end - at, right) != end - at)
                return false;
        }
        at = end;
    }
    return sawMarker;
}

} // namespace

// Returns 1 and two new path strings, which the caller releases with XtFree, or 0 with both
// outputs null. The files stay in the temporary directory, and a later split of a file with the
// same base name and labels overwrites them.
int PrjSplitConflicts(const char *path, char **leftOut, char **rightOut, const char *label)
{
    *leftOut = *rightOut = nullptr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    // An empty file is turned away here because mmap refuses a length of zero.
    if (fstat(fd, &st) < 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        close(fd);
        return 0;
    }
    size_t size = static_cast<size_t>(st.st_size);
    void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (map == MAP_FAILED)
        return 0;
    const char *data = static_cast<const char *>(map);
    if (!hasMarkers(data, size)) {
        munmap(map, size);
        return 0;
    }
    const char *slash = strrchr(path, '/');
    std::string base = slash ? slash + 1 : path;
    const std::string &dir = tempDir();
    // For a.c with label 1.3 the sides start out as "a.c[1.3]" and "a.c[right]". The right one's
    // final name is known only after the whole file has been read.
    std::string leftName = label && *label ? dir + "/" + base + "[" + label + "]" : dir + "/" + base;
    std::string rightName = dir + "/" + base + "[right]";
    FILE *left = createSide(leftName);
    FILE *right = left ? createSide(rightName) : nullptr;
    std::string rightLabel;
    bool ok = left && right && writeSides(data, size, left, right, rightLabel);
    munmap(map, size);
    // Output is buffered, so a full disk may be reported only by fclose; its result decides
    // success as much as the writes do.
    if (left && fclose(left) != 0)
        ok = false;
    if (right && fclose(right) != 0)
        ok = false;
    if (!ok) {
        // Only files that were really opened here are removed.
        if (left)
            unlink(leftName.c_str());
        if (right)
            unlink(rightName.c_str());
        return 0;
    }
    bool swap = false;
    rightLabel = trimmed(rightLabel);
    // Only a label that starts with a digit, such as a revision number, goes into the file name;
    // with any other the file keeps "[right]". A rename that fails leaves the earlier name in use.
    if (!rightLabel.empty() && rightLabel[0] >= '0' && rightLabel[0] <= '9') {
        // The right side bears the caller's own label, so both files would be called "a.c[1.3]".
        // The left file must move to plain "a.c" first, or the next rename would replace it. The
        // outputs are then exchanged, so that the labelled side is still returned as the left one.
        if (label && rightLabel == label) {
            std::string plain = dir + "/" + base;
            if (rename(leftName.c_str(), plain.c_str()) == 0)
                leftName = plain;
            swap = true;
        }
        std::string named = dir + "/" + base + "[" + rightLabel + "]";
        if (rename(rightName.c_str(), named.c_str()) == 0)
            rightName = named;
    }
    *leftOut = XtNewString((swap ? rightName : leftName).c_str());
    *rightOut = XtNewString((swap ? leftName : rightName).c_str());
    return 1;
}

namespace {

bool existingFile(const char *path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0;
}

std::string lastComponent(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One word for the argument splitter of the process runner.
std::string word(const std::string &text)
{
    char *q = XjtShellQuote(text.c_str());
    std::string out = q ? q : "''";
    XtFree(q);
    return out;
}

// Starts the difference program with WORDS and the language MODULE; 0
// when it started, 1 after a message.
int startDiff(Widget w, ProjectWindow *window, std::vector<std::string> words, const std::string &module)
{
    char *tool = XjtFindPath("$(TARVEL)/tarvel_diff", ".:..");
    if (!tool) {
        XjtShowStdDialog(w, nullptr, "Diff Tool not found.", XJT_STD_ERROR);
        return 1;
    }
    words.push_back("-module");
    words.push_back(module);
    std::vector<const char *> argv;
    for (const std::string &word : words)
        argv.push_back(word.c_str());
    int pid = PrjStartDiffTool(w, window, tool, argv.data(), int(argv.size()));
    return pid > 0 ? 0 : 1;
}

} // namespace

const char *PrjPrivateTempDir(void) { return tempDir().c_str(); }

void PrjKillChild(Widget, XtPointer pid, XtPointer)
{
    // A child that leads its own process group takes what it started along.
    auto child = static_cast<pid_t>(reinterpret_cast<long>(pid));
    // The test for a positive number matters: kill with 0 would signal this program's own process
    // group. A negative number addresses the whole group.
    if (child > 0)
        kill(getpgid(child) == child ? -child : child, SIGTERM);
}

// Tries the sources in order: conflict markers in the working file (or the stable one when there
// is no working file), then the default revision, then stable against working. Returns 0 when the
// tool started and 1 otherwise.
int PrjDiffTool(Widget w, NodeItem *node)
{
    ProjectWindow *window = node ? node->window : nullptr;
    std::string module, left, right, leftLabel, rightLabel, merged;
    bool merge = false;
    if (node && node->kind == PRJ_NODE_FILE && window) {
        const char *m = PrjLanguageModuleForType(window, node->fileType);
        module = m ? m : "";
    }
    if (node && (node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M'))) {
        NodeRcInfo *info = PrjNodeGetRcInfo(node);
        if (info && prjRcProcs.refreshStatus)
            prjRcProcs.refreshStatus(node);
        // Fetched again because the refresh may have changed the node's information.
        info = PrjNodeGetRcInfo(node);
        char stableBuf[PRJ_PATH_MAX], workingBuf[PRJ_PATH_MAX];
        std::string stable = PrjNodeStablePath(stableBuf, node), working = PrjNodeWorkingPath(workingBuf, node);
        if (!existingFile(stable.c_str()))
            stable.clear();
        if (!existingFile(working.c_str()))
            working.clear();
        std::string split = !working.empty() ? working : stable;
        const char *revision = info && info->revision ? info->revision : "";
        char *first = nullptr, *second = nullptr;
        if (!split.empty() && PrjSplitConflicts(split.c_str(), &first, &second, revision)) {
            merge = true;
            merged = split;
            left = first;
            right = second;
            leftLabel = lastComponent(left);
            rightLabel = lastComponent(right);
            XtFree(first);
            XtFree(second);
        } else if ((stable.empty() || stable == working) && info && prjRcProcs.retrieveDefault) {
            // mkstemp replaces the X's in place, so tmpl afterwards holds the real name. The
            // descriptor is closed at once, as the retrieval procedure gets the file by name.
            std::string tmpl = tempDir() + "/rcs-XXXXXX";
            int fd = mkstemp(tmpl.data());
            if (fd >= 0) {
                close(fd);
                if (prjRcProcs.retrieveDefault(node, tmpl.c_str()) == 0) {
                    left = tmpl;
                    leftLabel = (working.empty() ? stable : working) + "[" + revision + "]";
                    right = working.empty() ? stable : working;
                } else
                    unlink(tmpl.c_str());
            }
            // Reached when no temporary file could be made or the retrieval failed, since only
            // success sets the left name.
            if (left.empty()) {
                left = stable;
                right = working;
            }
        } else {
            left = stable;
            right = working;
        }
    }
    // A lone working file moves to the left, and the right side is then passed as "-".
    if (left.empty()) {
        left = right;
        right.clear();
    }
    std::vector<std::string> words;
    if (merge)
        words = {"-merge", merged, "-l", left, "-l_label", leftLabel, "-r", right, "-r_label", rightLabel};
    else if (!leftLabel.empty())
        words = {"-l", left, "-l_label", leftLabel, "-r", right};
    else
        words = {left.empty() ? "-" : left, right.empty() ? "-" : right};
    return startDiff(w, window, words, module);
}

int PrjDiffFiles(Widget w, const char *left, const char *right)
{
    return startDiff(w, nullptr, {left && *left ? left : "-", right && *right ? right : "-"}, "");
}

// Returns the child's process id, or -1 when it did not start. WINDOW may be null; then W supplies
// the shell and owns the child.
int PrjStartDiffTool(Widget w, ProjectWindow *window, const char *tool, const char *const *words, int count)
{
    std::string line = word(tool);
    for (int i = 0; i < count; i++)
        line += " " + word(words[i] ? words[i] : "");
    std::string display = std::string("DISPLAY=") + DisplayString(XtDisplay(w));
    // The tool's window stays above the project's.
    Widget shell = window && window->w.shell ? window->w.shell : w;
    // The window id must be that of a shell, so a widget inside one is followed upwards. An
    // unrealized shell has no window yet and gives 0.
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    std::string parent = "_XJT_PARENT_WINDOW=" +
                         std::to_string(shell && XtIsRealized(shell) ? (unsigned long)XtWindow(shell) : 0UL);
    char *vars[] = {display.data(), parent.data(), nullptr};
    // The environment is built in two layers: the project's settings are merged into the base,
    // then the display and parent window into that result.
    char **project = XjtMergeStrings(xjtEnviron ? xjtEnviron : environ, window ? window->environment : nullptr, '=');
    char **env = XjtMergeStrings(project, vars, '=');
    char **saved = xjtEnviron;
    // The runner takes no environment argument, so the global is replaced just for this call. It
    // must be restored before env is freed, or it would point to released memory.
    xjtEnviron = env;
    int pid = XjtRunProcess(w, line.c_str());
    xjtEnviron = saved;
    XtFree(reinterpret_cast<char *>(env));
    XtFree(reinterpret_cast<char *>(project));
    if (pid > 0) {
        Widget owner = window && window->w.shell ? window->w.shell : w;
        // Ties the tool's life to the window: destroying the owner makes PrjKillChild terminate
        // it. The process id travels inside the pointer argument and is cast back there.
        XtAddCallback(owner, XmNdestroyCallback, PrjKillChild, reinterpret_cast<XtPointer>(static_cast<long>(pid)));
    }
    return pid > 0 ? pid : -1;
}

// Merges FIRST and SECOND for the file PATH, with their last path components as labels. Returns 0
// when the tool started, else 1.
int PrjRunMergeTool(ProjectWindow *window, const char *path, const char *first, const char *second)
{
    // A shell already being destroyed cannot carry a message or a new callback, so the top-level
    // widget stands in for it.
    Widget w = window && window->w.shell && !window->w.shell->core.being_destroyed ? window->w.shell : xjtTopLevel;
    char *tool = XjtFindPath("$(TARVEL)/tarvel_diff", ".:..");
    if (!tool) {
        XjtShowStdDialog(w, nullptr, "Diff Tool not found.", XJT_STD_ERROR);
        return 1;
    }
    std::string program = tool; // the finder's buffer is reused
    std::string module;
    if (NodeItem *node = window ? PrjFindNodeByPath(path, window) : nullptr)
        if (node->kind == PRJ_NODE_FILE) {
            const char *m = PrjLanguageModuleForType(window, node->fileType);
            module = m ? m : "";
        }
    std::string leftLabel = lastComponent(first), rightLabel = lastComponent(second);
    // The array only borrows its strings, so the labels, program and module must live until the
    // call below returns.
    const char *words[] = {"-merge", path, "-l", first, "-l_label", leftLabel.c_str(), "-r", second,
                           "-r_label", rightLabel.c_str(), "-module", module.c_str()};
    int pid = PrjStartDiffTool(w, window, program.c_str(), words, int(sizeof words / sizeof *words));
    return pid > 0 ? 0 : 1;
}
