// Paths of a project window and of its nodes: the stable and working
// roots, user-given paths made absolute, the project file and missing
// directories, and the directory each node lives in.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "prjnodes.h"
#include "prjview.h"
#include "base/paths.h"
#include "projectdb/pdb_deps.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_workcopy.h"
#include "shell.h"
#include "toolkit/dialogs.h"

// The options live in the program itself; a library user without them
// (the tests) sees every option unset.
std::string AppOptionText(const char *name) __attribute__((weak));

// The text is kept in a static string, so the returned pointer stays valid until the next call
// replaces it. Callers copy it into a std::string before they ask for another option. An unset
// option comes back as an empty string, not as null.
static const char *programOption(const char *name)
{
    static std::string value;
    value = AppOptionText ? AppOptionText(name) : std::string();
    return value.c_str();
}
PrjOptionTextProc prjOptionTextProc = programOption;

// Kinds 1 and 2 are the modes this file uses for the directories and the file of a new project.
// The process umask still takes bits away when they reach mkdir and open. An unknown kind gives 0.
mode_t PrjCreationMode(int kind)
{
    switch (kind) {
    case 0:
        return 0700;
    case 1:
        return 0770;
    case 2:
        return 0660;
    default:
        return 0;
    }
}

namespace {

// Removes "./" components, each "../" with the component before it (at the
// root only itself) and repeated slashes from an absolute PATH, which ends
// with "/" afterwards.
std::string normalise(const std::string &path)
{
    // OUT starts and ends with "/" after every step, which is what the ".." case relies on.
    // "/a/./b//../c" grows to "/a/", then "/a/b/", falls back to "/a/" and ends as "/a/c/".
    std::string out = "/";
    size_t i = 0;
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // Dropping the final slash first lets rfind find the slash before the last component.
            // At the root nothing is left to remove, so "/../x" gives "/x/".
            if (out.size() > 1) {
                out.pop_back();
                out.erase(out.rfind('/') + 1);
            }
            continue;
        }
        out += part + "/";
    }
    return out;
}

// An empty USER means the current one: xjtHOME comes first, then $HOME, then an empty string. For
// a named user the password entry lies in storage that later lookups overwrite, hence the copy in
// the returned string.
std::string homeOf(const std::string &user)
{
    if (user.empty())
        return xjtHOME ? xjtHOME : (getenv("HOME") ? getenv("HOME") : "");
    struct passwd *pw = getpwnam(user.c_str());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

std::string trimEnds(const char *text)
{
    const char *start = text;
    while (*start && isspace(static_cast<unsigned char>(*start)))
        start++;
    const char *end = start + strlen(start);
    while (end > start && isspace(static_cast<unsigned char>(end[-1])))
        end--;
    return std::string(start, end);
}

// BUFFER must hold PRJ_PATH_MAX bytes; a longer text is cut to fit and still terminated. Blanks at
// both ends are dropped, so a path cannot keep a trailing space here.
char *copyInto(char *buffer, const std::string &text)
{
    snprintf(buffer, PRJ_PATH_MAX, "%s", trimEnds(text.c_str()).c_str());
    return buffer;
}

// Shows TEXT through the project editor's question procedure: the pressed
// button's number (1 Yes or OK).
int tell(Widget parent, const char *title, int icon, const std::string &text)
{
    return prjConditProc(parent, title, icon, text.c_str());
}

// The toolkit's system-error wording for ACTION on OBJECT with errno ERR.
void systemError(Widget parent, const char *action, const char *object, int err)
{
    tell(parent, "Error", XJT_CONDIT_ERROR,
         std::string("An error occurred while ") + action + " ^b`" + object + "'^b:\n" + strerror(err) + ".");
}

} // namespace

// Makes a path absolute from one of three starts: the root, a home directory or the project's
// directory. The result is never null, belongs to the caller and is released with XtFree. Apart
// from the empty path it ends with "/", even when it names a file, so callers can append a name
// directly. With the home directory "/home/u", "~/src" becomes "/home/u/src/".
char *PrjExpandPath(const char *path, ProjectWindow *window)
{
    if (!path || !*path)
        return XtNewString("");
    std::string full;
    if (path[0] == '/')
        full = path;
    else if (path[0] == '~') {
        const char *slash = strchr(path, '/');
        // The user name is what stands between "~" and the first slash. In "~/src" it is empty,
        // which homeOf takes as the current user.
        std::string user = slash ? std::string(path + 1, slash) : std::string(path + 1);
        if (user.size() > 255)
            user.resize(255);
        full = homeOf(user) + "/" + (slash ? slash + 1 : "");
    } else {
        char *dir = PrjGetProjectDir(window);
        if (!dir)
            return XtNewString("/");
        full = std::string(dir) + "/" + path;
        XtFree(dir);
    }
    return XtNewString(normalise(full).c_str());
}

// Takes the directory part of the window's project file: "/p/demo.prj" gives "/p", "/demo.prj"
// gives "/" and "demo.prj" gives ".". Without a window it is the current directory, and null if
// that cannot be read. The caller releases the result with XtFree.
char *PrjGetProjectDir(ProjectWindow *window)
{
    if (!window) {
        char cwd[PATH_MAX];
        return getcwd(cwd, sizeof cwd) ? XtNewString(cwd) : nullptr;
    }
    const char *slash = strrchr(window->file, '/');
    if (!slash)
        return XtNewString(".");
    if (slash == window->file)
        return XtNewString("/");
    return XtNewString(std::string(window->file, size_t(slash - window->file)).c_str());
}

char *PrjGetStableRoot(ProjectWindow *window)
{
    return PrjGetProjectDir(window);
}

// A loaded model decides the working root. Before that it is the -work option with the project's
// name below it, and without the option the project's own directory. The caller releases the
// result with XtFree.
char *PrjGetWorkingRoot(ProjectWindow *window)
{
    if (window && window->model) {
        char *dir = PdbGetWorkingDir(window->model);
        // The model's string is released with free, while callers of this function use XtFree, so
        // it is copied into toolkit memory.
        char *copy = XtNewString(dir ? dir : "");
        free(dir);
        return copy;
    }
    std::string option = prjOptionTextProc("-work");
    if (option.empty())
        return PrjGetProjectDir(window);
    char *expanded = PrjExpandPath(option.c_str(), window);
    // The expanded option already ends with "/", so the name follows without a separator: "/work"
    // and "demo" give "/work/demo".
    std::string root = std::string(expanded) + (window ? window->name : "");
    XtFree(expanded);
    return XtNewString(root.c_str());
}

// Works without a window, from the directory and name given. With the option "w", "/p" and "demo"
// give "/p/w/demo". Null means that no option is set or an argument is missing. Unlike the other
// path functions it returns memory from strdup, to be released with free.
char *PrjDefaultWorkingDir(const char *projectDir, const char *name)
{
    std::string option = prjOptionTextProc ? prjOptionTextProc("-work") : "";
    if (option.empty() || !projectDir || !name)
        return nullptr;
    // A relative option lies in the project's directory.
    if (option[0] != '/' && option[0] != '~')
        option = std::string(projectDir) + "/" + option;
    char *expanded = PrjExpandPath(option.c_str(), nullptr);
    std::string root = std::string(expanded) + name;
    XtFree(expanded);
    return strdup(root.c_str());
}

// The order matters: the file comes first, then the name cut from it, then the two roots, because
// PrjGetWorkingRoot and PrjGetStableRoot read the file and name just stored in the window.
void PrjSetPaths(const char *projectFile, ProjectWindow *window)
{
    if (!window || !projectFile)
        return;
    snprintf(window->file, sizeof window->file, "%.4095s", projectFile);
    const char *slash = strrchr(window->file, '/');
    std::string base = slash ? slash + 1 : window->file;
    size_t dot = base.rfind('.');
    // The last suffix goes, so "demo.v2.prj" is named "demo.v2". A dot in front is no suffix:
    // ".demo" keeps its whole name instead of becoming empty.
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    snprintf(window->name, sizeof window->name, "%s", base.c_str());
    char *working = PrjGetWorkingRoot(window);
    snprintf(window->workingRoot, sizeof window->workingRoot, "%s", working ? working : "");
    XtFree(working);
    char *stable = PrjGetStableRoot(window);
    snprintf(window->stableRoot, sizeof window->stableRoot, "%s", stable ? stable : "");
    XtFree(stable);
}

// Creates an empty file for a project still marked PRJ_NEW, after making its directory. Returns 0
// when that worked or there was nothing to do, and 1 on failure, with the errno value left in
// PrjLastError.
int PrjCreateProjectFile(Widget parent, ProjectWindow *window)
{
    PrjLastError = 0;
    if (!window || !(window->state & PRJ_NEW))
        return 0;
    char *dir = PrjGetProjectDir(window);
    if (dir)
        PrjMakeDirectories(parent, window, False, dir, PrjCreationMode(1));
    XtFree(dir);
    // O_EXCL makes open fail when the file already exists, so a project file that is already there
    // is reported and keeps its contents.
    int fd = open(window->file, O_WRONLY | O_CREAT | O_EXCL, PrjCreationMode(2));
    if (fd < 0) {
        PrjLastError = errno;
        tell(parent, "Warning", XJT_CONDIT_WARNING,
             std::string("Can't create project file.\n^b`") + window->file + "'^b: " + strerror(PrjLastError) + ".");
        return 1;
    }
    close(fd);
    return 0;
}

// Returns 0 when the directory exists or was made, 1 after an error that was shown, and 2 when the
// user declined. An empty path counts as done.
int PrjMakeDirectories(Widget parent, ProjectWindow *, Boolean ask, const char *path, mode_t mode)
{
    struct stat st;
    if (!path || !*path || (stat(path, &st) == 0 && S_ISDIR(st.st_mode)))
        return 0;
    std::string whole = path;
    Boolean asked = False;
    // Goes through the prefixes from the top down, since mkdir makes one level at a time. For
    // "/a/b" they are "/a" and "/a/b"; starting at 1 skips the leading slash, and running up to
    // the full length includes the last component.
    for (size_t end = 1; end <= whole.size(); end++) {
        if (end < whole.size() && whole[end] != '/')
            continue;
        std::string prefix = whole.substr(0, end);
        if (stat(prefix.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                tell(parent, "Error", XJT_CONDIT_ERROR,
                     "Can't create directory\n^b`" + whole + "'^b:\nSuch a file already exists.");
                return 1;
            }
            continue;
        }
        // The question comes at the first missing level and names the whole path, so one answer
        // covers the levels below it.
        if (ask && !asked) {
            asked = True;
            if (tell(parent, "Question", XJT_CONDIT_QUESTION,
                     "Directory \n^b`" + whole + "'^b\ndoesn't exist. Create it?") != 1)
                return 2;
        }
        // EEXIST is no failure: another process may have made the directory since the stat above.
        if (mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
            int err = errno;
            systemError(parent, "creating directory", whole.c_str(), err);
            return 1;
        }
    }
    return 0;
}

// Takes over DIR and frees it on both outcomes. A null DIR is reported as a missing file or
// directory. Returns 0 when the process now stands in DIR, else 1.
static int changeInto(Widget parent, char *dir)
{
    int result = 0;
    if (!dir || chdir(dir) != 0) {
        systemError(parent, "change directory", dir ? dir : "", dir ? errno : ENOENT);
        result = 1;
    }
    XtFree(dir);
    return result;
}

int PrjChdirStableRoot(Widget parent, ProjectWindow *window)
{
    return changeInto(parent, PrjGetStableRoot(window));
}

int PrjChdirWorkingRoot(Widget parent, ProjectWindow *window)
{
    return changeInto(parent, PrjGetWorkingRoot(window));
}

// ---- node paths ----------------------------------------------------------

// The node's own name: its macro name, path or label.
static const char *nodeName(NodeItem *node)
{
    if (node->kind == PRJ_NODE_MACRO && node->macroName)
        return node->macroName;
    return node->path ? node->path : node->label;
}

// BUFFER must hold PRJ_PATH_MAX bytes and is also the return value; it stays empty when the node
// has no window or no usable name. Nodes known to the model take the path recorded there, others
// their own name below the requested root.
static char *nodePath(char *buffer, NodeItem *node, Boolean working)
{
    buffer[0] = 0;
    if (!node || !node->window)
        return buffer;
    ProjectWindow *window = node->window;
    std::string trimmed = trimEnds(nodeName(node) ? nodeName(node) : "");
    const char *name = trimmed.c_str();
    if (node->modelId && window->model && node->kind != PRJ_NODE_MACRO) {
        // Of the model's nodes just targets have a separate working path. For other kinds the
        // working path equals the stable one, which PrjDiskEntryPage uses to tell whether there is
        // a second file to show.
        Boolean target = PdbIdKind(node->modelId) == PDB_KIND_TARGET;
        char *modelPath = working && target ? PdbGetWorkingPath(window->model, node->modelId)
                                            : PdbGetStablePath(window->model, node->modelId);
        std::string path = modelPath ? modelPath : name;
        free(modelPath);
        if (path.empty())
            return buffer;
        if (path[0] != '/') {
            char *dir = PrjGetProjectDir(window);
            path = std::string(dir ? dir : ".") + "/" + path;
            XtFree(dir);
        }
        return copyInto(buffer, path);
    }
    if (!*name)
        return buffer;
    if (name[0] == '/')
        return copyInto(buffer, name);
    char *root = working ? PrjGetWorkingRoot(window) : PrjGetStableRoot(window);
    std::string path = root ? root : "";
    XtFree(root);
    // Adds the separator unless the root brings its own, so "/" and "a.c" give "/a.c" rather than
    // "//a.c".
    if (path.empty() || path.back() != '/')
        path += "/";
    return copyInto(buffer, path + name);
}

char *PrjNodeWorkingPath(char *buffer, NodeItem *node)
{
    return nodePath(buffer, node, True);
}

char *PrjNodeStablePath(char *buffer, NodeItem *node)
{
    return nodePath(buffer, node, False);
}

// Climbs from the node to the nearest enclosing item that has a directory of its own: a folder of
// kind 'E' or an item that is no plain folder. Other folders are passed over, and at the top the
// stable root is the answer. The caller releases it with XtFree; null means no node or no window.
char *PrjNodeFolderPath(NodeItem *node)
{
    if (!node || !node->window)
        return nullptr;
    ProjectWindow *window = node->window;
    if (node == window->rootNode)
        return PrjGetStableRoot(window);
    for (NodeItem *folder = PrjNodeGetFolder(node); folder && folder != window->rootNode;
         folder = PrjNodeGetFolder(folder)) {
        if (folder->kind != PRJ_NODE_FOLDER || folder->folderKind == 'E')
            return XtNewString(folder->path ? folder->path : "");
    }
    return PrjGetStableRoot(window);
}

Boolean PrjNodeHasId(t_node *, NodeItem *node, int id)
{
    return node && node->modelId == id;
}

Boolean PrjNodeHasTreePath(t_node *, NodeItem *node, const char *text)
{
    if (!node || !text)
        return False;
    char buffer[PRJ_PATH_MAX];
    return strcmp(PrjNodeTreePath(node, buffer), text) == 0;
}

// Rebuilds one target's dependencies when NODE is a target, else those of the whole project. A
// failure is shown to the user and not returned: the result is 0 either way.
int PrjCollectDependencies(Widget w, ProjectWindow *window, NodeItem *node)
{
    if (!window || !window->model)
        return 0;
    // The earlier busy state is put back at the end, so a caller that was already busy stays so.
    unsigned char busy = window->busy;
    PrjSetStatusText("Creating dependencies...", window);
    PrjBusyOn(window);
    window->newRcNodeCount = 0;
    int target = node && PdbIdKind(node->modelId) == PDB_KIND_TARGET ? node->modelId : -1;
    // Rebuilding also resolves the new dependency lines and refills the
    // includes folder, which replays the new headers into the tree.
    int status = target >= 0 ? PdbRebuildTargetDependencies(window->model, target)
                             : PdbRebuildDependencies(window->model);
    if (status == 0 && window->includesNode)
        PrjSortTree(window, window->includesNode);
    PrjShowNodeInfo(PrjGetCurrentNode(window), False);
    // The busy state ends before the error dialog opens, since that dialog needs the user's
    // answer.
    PrjBusyOff(window);
    if (status != 0) {
        char *text = PdbErrorText(pdbError);
        tell(w, "Error", XJT_CONDIT_ERROR, std::string("Can't collect dependencies:\n") + (text ? text : ""));
        free(text);
    }
    window->busy = busy;
    return 0;
}
