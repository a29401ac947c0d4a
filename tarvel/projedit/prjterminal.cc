// The "Terminal" items of a project window: the terminal emulator started
// in the project's roots, in a node's directory or in a disk entry's.
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "prjcreate.h"
#include "prjenv.h"
#include "prjnodes.h"
#include "prjview.h"
#include "base/strpkg.h"
#include "toolkit/dialogs.h"
#include "toolkit/process.h"
#include "toolkit/stddialogs.h"

namespace {

// Starts PROGRAM in DIRECTORY through the toolkit's program runner with
// ENVIRONMENT as its environment.
int startProgram(Widget w, const char *program, const char *directory, char **environment)
{
    char *old = getcwd(nullptr, 0);
    if (chdir(directory) != 0) {
        free(old);
        return -1;
    }
    char **saved = xjtEnviron;
    if (environment)
        xjtEnviron = environment;
    char *line = XjtShellQuote(program);
    int pid = XjtRunProcess(w, line);
    XtFree(line);
    xjtEnviron = saved;
    if (old && chdir(old) != 0) { /* the process stays where it is */
    }
    free(old);
    return pid;
}

// The terminal goes with the project window.
void killTerminal(Widget, XtPointer closure, XtPointer)
{
    pid_t pid = pid_t(reinterpret_cast<long>(closure));
    if (pid > 0)
        kill(pid, SIGTERM);
}

// The value of NAME in ENVIRONMENT ("" when missing).
std::string environmentValue(char **environment, const char *name)
{
    size_t length = strlen(name);
    for (char **e = environment; e && *e; e++)
        if (!strncmp(*e, name, length) && (*e)[length] == '=')
            return *e + length + 1;
    return "";
}

// PATH without its last "/" part.
std::string directoryPart(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isDirectory(const std::string &path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The node's stable or working path; a node that is no folder (or is a
// Makefile folder) gives its file's directory.
std::string nodeDirectory(NodeItem *node, bool working)
{
    char buffer[PRJ_PATH_MAX];
    std::string path = working ? PrjNodeWorkingPath(buffer, node) : PrjNodeStablePath(buffer, node);
    if (node->kind != PRJ_NODE_FOLDER || node->folderKind == 'M')
        path = directoryPart(path);
    // A folder without a directory of its own opens where it lives.
    if (!isDirectory(path)) {
        char *folder = PrjNodeFolderPath(node);
        path = folder ? folder : "";
        XtFree(folder);
    }
    return path;
}

std::string takeText(char *text)
{
    std::string s = text ? text : "";
    XtFree(text);
    return s;
}

} // namespace

PrjStartProgramProc prjStartProgramProc = startProgram;

char *PrjTerminalDirectory(ProjectWindow *window, const char *label, Widget pane, NodeItem *node)
{
    std::string directory;
    std::string name = label ? label : "";
    if (name == "Stable Root") {
        directory = takeText(PrjGetStableRoot(window));
    } else if (name == "Working Root") {
        directory = takeText(PrjGetWorkingRoot(window));
    } else if (name == "Stable Node" || name == "Working Node") {
        if (node)
            directory = nodeDirectory(node, name == "Working Node");
    } else if (pane && XtIsSubclass(pane, xmFileSelectionDeskWidgetClass)) {
        int count = PrjCollectDiskNodes(pane, window);
        for (int i = 0; i < count && directory.empty(); i++) {
            struct stat st;
            const char *path = window->diskNodes[i]->path;
            if (path && stat(path, &st) == 0)
                directory = S_ISDIR(st.st_mode) ? path : directoryPart(path);
        }
        PrjFreeDiskNodes(window);
        if (directory.empty())
            directory = PrjDiskViewDirectory(pane) ? PrjDiskViewDirectory(pane) : "";
    } else if (node) {
        directory = nodeDirectory(node, pane && pane == window->w.desk);
    }
    return directory.empty() ? nullptr : XtNewString(directory.c_str());
}

void PrjMenuTerminal(Widget w, XtPointer closure, XtPointer)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!PrjCheckWindowRecord(window, True))
        return;
    // The option -terminal, else TERM of the project's environment, else
    // xterm.
    char **environment = window->mergedEnvironment ? window->mergedEnvironment : PrjProgramEnvironment();
    std::string program = prjOptionTextProc ? prjOptionTextProc("-terminal") : "";
    if (program.empty())
        program = environmentValue(environment, "TERM");
    if (program.empty())
        program = "xterm";
    errno = 0;
    char *found = XjtFindExecPath(program.c_str(), environment);
    if (!found) {
        XjtShowPrintfDialog(PrjDialogParent(window), nullptr, XJT_STD_ERROR, "Can't launch ^b`%s'^b: %s",
                            program.c_str(), strerror(errno ? errno : ENOENT));
        return;
    }
    Widget pane = w;
    NodeItem *node = PrjMenuTarget(&pane, window);
    if (!node)
        node = window->rootNode;
    char *directory = PrjTerminalDirectory(window, XtName(w), pane, node);
    if (!directory)
        directory = PrjGetStableRoot(window);
    // The terminal shows on this display.
    std::string display = std::string("DISPLAY=") + DisplayString(XtDisplay(window->w.shell));
    char *extra[] = {display.data(), nullptr};
    char **merged = XjtMergeStrings(environment, extra, '=');
    int pid = prjStartProgramProc(window->w.shell, found, directory, merged);
    XtFree(reinterpret_cast<char *>(merged));
    free(found);
    XtFree(directory);
    if (pid > 0)
        XtAddCallback(window->w.shell, XmNdestroyCallback, killTerminal, reinterpret_cast<XtPointer>(long(pid)));
}
