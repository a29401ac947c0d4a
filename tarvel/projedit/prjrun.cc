// Running and debugging nodes: run actions and debuggers started as
// children in the target's directory, built first when needed.
#include <Xm/Xm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "log.h"
#include "prjactions.h"
#include "prjcreate.h"
#include "prjdiff.h"
#include "prjeditor.h"
#include "prjmake.h"
#include "prjnodes.h"
#include "prjrun.h"
#include "prjview.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_workcopy.h"
#include "toolcnf.h"
#include "toolcnf_internal.h"
#include "toolkit/dialogs.h"
#include "toolkit/process.h"

namespace {

std::string shellWord(const std::string &text)
{
    // A null result from the quoting becomes a pair of single quotes, so the command keeps a word
    // at that place. XtFree accepts null.
    char *q = XjtShellQuote(text.c_str());
    std::string out = q ? q : "''";
    XtFree(q);
    return out;
}

// One word for the command-line splitter that starts children (no shell):
// double quotes, inside which a backslash takes the next character as it is.
std::string splitterWord(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        // For example, the text a"b\c comes out as "a\"b\\c", which the splitter reads back as the
        // five characters given.
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// TEXT with every "%f" replaced by WORD.
std::string withFile(std::string text, const std::string &word)
{
    // The search goes on behind the inserted word, so a path that itself contains "%f" is not
    // replaced again and the loop ends. With "ls %f" and the word "/a%fb", the match is at 3 and
    // the next search starts at 8, the end of the text.
    for (size_t at = text.find("%f"); at != std::string::npos; at = text.find("%f", at + word.size()))
        text.replace(at, 2, word);
    return text;
}

std::string directoryOf(const std::string &path)
{
    // "/a/b/prog" gives "/a/b", "/prog" gives "/", and a bare "prog" gives ".".
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The current directory changed for a while and given back at the end.
struct InDirectory {
    // Stays -1 unless the directory was really changed; the destructor then has nothing to undo.
    int saved = -1;
    explicit InDirectory(const std::string &dir)
    {
        if (dir.empty())
            return;
        // A descriptor, unlike a stored name, still leads back if the old directory is renamed
        // meanwhile. O_CLOEXEC keeps it out of programs started while it is open.
        saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // When the old directory can't be opened, chdir isn't tried, since there would be no way
        // back. If chdir fails, the caller simply goes on in the old directory.
        if (saved >= 0 && chdir(dir.c_str()) != 0) {
            close(saved);
            saved = -1;
        }
    }
    ~InDirectory()
    {
        if (saved >= 0) {
            if (fchdir(saved) != 0) {
                // Nothing to go back to; the next command names its own.
            }
            close(saved);
        }
    }
    // A copy would own the same descriptor, and both destructors would change back and close it.
    InDirectory(const InDirectory &) = delete;
    InDirectory &operator=(const InDirectory &) = delete;
};

std::string currentPath(NodeItem *node)
{
    ProjectWindow *window = node->window;
    // Without a model or a positive model id the path is empty, which the callers take as a node
    // with no file to check. The model's string belongs to this function and is freed here.
    char *path = window->model && node->modelId > 0 ? PdbGetCurrentPath(window->model, node->modelId) : nullptr;
    std::string out = path ? path : "";
    free(path);
    return out;
}

bool isTarget(NodeItem *node) { return node->modelId > 0 && PdbIdKind(node->modelId) == PDB_KIND_TARGET; }

// Whether the target file PATH of NODE is missing or older than what it is
// made from (the model's rule for it).
bool outdated(NodeItem *node, const std::string &path)
{
    PdbProject *model = node->window->model;
    if (!isTarget(node) || !model)
        return false;
    // Two rules are asked: the node's own place in the model first, then a rule found by the
    // path's name relative to the project. An answer other than 1 does not count as outdated.
    if (PdbChildIsOutdated(model, node->modelId, -1) == 1)
        return true;
    PdbTarget *target = PdbFindRuleTarget(model, PdbRelativeName(model, path.c_str()));
    return target && PdbTargetIsOutdated(model, target) == 1;
}

bool ask(ProjectWindow *window, const std::string &text)
{
    // Any answer other than 1 is taken as a no.
    return prjConditProc(PrjDialogParent(window), "Question", XJT_CONDIT_QUESTION, text.c_str()) == 1;
}

bool askBuild(NodeItem *node, const std::string &path)
{
    return ask(node->window, std::string(isTarget(node) ? "Target" : "Node") + "\n^b`" + path +
                                 "'^b\nisn't built or\npermission denied.\n\nDo you want to build it?");
}

// Makes NODE with FLAG (run or debug) so that the make's end comes back.
void buildFor(NodeItem *node, unsigned long flag)
{
    ProjectWindow *window = node->window;
    // Tells the run that follows the make that a build was just done; PrjRunTargetAction reads it
    // so as not to offer the same build again. It has to be set before the make starts.
    window->builtForRun = True;
    // The added flag is meant for this one make. The old flags come back right after the call, so
    // a later make doesn't carry a run or debug request.
    unsigned long flags = window->makeFlags;
    window->makeFlags |= flag;
    PrjMakeNode(nullptr, window->w.shell, node, window);
    window->makeFlags = flags;
}

std::string expandMacros(ProjectWindow *window, const std::string &line)
{
    // Lines without "$(" skip the model. When the expansion yields null, the line is used as it
    // was written.
    if (!window->model || line.find("$(") == std::string::npos)
        return line;
    char *expanded = PdbExpand(window->model, line.c_str());
    std::string out = expanded ? expanded : line;
    free(expanded);
    return out;
}

void closeQuote(std::string &line)
{
    // An odd number of double quotes means one was left open: ed "a b has one and gets another at
    // its end, while ed "a" "b" has four and stays as it is.
    size_t quotes = 0;
    for (char c : line)
        quotes += c == '"';
    if (quotes % 2)
        line += '"';
}

// The terminal's command line: every word quoted for the command-line
// splitter, so the terminal and our runner get exactly the texts given.
std::string terminalLine(const char *program, const char *title, const std::string &arguments)
{
    const char *option = prjOptionTextProc ? prjOptionTextProc("-terminal") : nullptr;
    // The terminal text is not quoted, so an option such as "xterm -bg black" can bring arguments
    // of its own.
    std::string terminal = option && *option ? option : "xterm";
    const char *runner = XjtFindPath("$(TARVEL)/tarvelloadpgm", nullptr);
    // The empty line tells PrjRunCommand that the runner can't be executed, and the error is shown
    // there.
    if (!runner || access(runner, X_OK) != 0)
        return "";
    // After -e come three words: the runner, the program and all arguments together. The arguments
    // stay one word however many blanks they hold.
    std::string line = terminal + " -title " + splitterWord(std::string("Terminal: ") + (title ? title : "")) +
                       " -e " + splitterWord(runner) + " " + splitterWord(program ? program : "") + " " +
                       splitterWord(arguments);
    return line;
}

// Prefers the project's shell, so that dialogs and destroy callbacks belong to the project window
// and not to whatever widget asked for the run.
Widget ownerOf(Widget w, ProjectWindow *window) { return window && window->w.shell ? window->w.shell : w; }

} // namespace

int PrjStartChild(Widget w, ProjectWindow *window, const char *line, char **extra)
{
    // A replaced environment in xjtEnviron takes the place of the process's own as the base of the
    // merge.
    char **project = XjtMergeStrings(xjtEnviron ? xjtEnviron : environ, window ? window->environment : nullptr, '=');
    char **env = extra ? XjtMergeStrings(project, extra, '=') : project;
    char **saved = xjtEnviron;
    // The merged environment is in force for this one start. The old pointer is put back before
    // the arrays are freed, so xjtEnviron isn't left pointing at freed memory.
    xjtEnviron = env;
    int pid = XjtRunProcess(w, line);
    xjtEnviron = saved;
    // Without EXTRA both names mean the same array, which must be freed just once.
    if (env != project)
        XtFree(reinterpret_cast<char *>(env));
    XtFree(reinterpret_cast<char *>(project));
    // The pid travels as the callback's client data; it is widened to long first to fit the
    // pointer's size.
    if (pid > 0)
        XtAddCallback(ownerOf(w, window), XmNdestroyCallback, PrjKillChild,
                      reinterpret_cast<XtPointer>(static_cast<long>(pid)));
    return pid > 0 ? pid : -1;
}

XtPointer PrjRunActionOfNode(NodeItem *node)
{
    if (XtPointer own = PrjNodeGetDefaultAction(node))
        return own;
    AppFileType *type = PrjNodeFileType(node);
    if (type && type->defaultAction)
        return type->defaultAction;
    AppFileType *exe = AppFileTypeByName("EXE");
    return exe ? exe->defaultAction : nullptr;
}

int PrjRunNode(Widget w, NodeItem *node)
{
    if (!node || !PrjCheckNodeRecord(node, False) || node->kind == PRJ_NODE_MACRO || node->modelId <= 0)
        return 1;
    ProjectWindow *window = node->window;
    // Makefile folders return make's result; for the others 1 says that nothing was run.
    if (node->kind == PRJ_NODE_FOLDER) {
        if (node->folderKind == 'D' || node->folderKind == 'E')
            PrjRescanFolder(node, -1);
        if (node->folderKind == 'M')
            return PrjMakeNode(w, window->w.shell, node, window);
        return 1;
    }
    if (node->kind != PRJ_NODE_FILE)
        return 1;
    // This is checked before any action is looked up, so a run action set on such a file isn't
    // used here.
    NodeItem *folder = PrjNodeGetFolder(node);
    if (folder && folder->folderKind == 'M')
        return PrjMakeNode(w, window->w.shell, node, window);
    XtPointer action = PrjRunActionOfNode(node);
    if (!action) {
        if (node->flags & PRJ_NODE_HAS_TEXT)
            PrjViewNode(w, node);
        return 1;
    }
    return PrjRunTargetAction(w, action, node);
}

int PrjRunTargetAction(Widget w, XtPointer action, NodeItem *node)
{
    if (!node || !PrjCheckNodeRecord(node, False))
        return 1;
    ProjectWindow *window = node->window;
    // Read and cleared before the early returns, so that a mark left by one build can't reach a
    // later, unrelated run.
    bool built = window->builtForRun;
    window->builtForRun = False;
    if (node->kind != PRJ_NODE_FILE || !action)
        return 1;
    std::string path = currentPath(node);
    // A node without a path skips the checks for a missing or outdated file, and its commands run
    // in the present directory.
    if (!path.empty()) {
        if (access(path.c_str(), F_OK) != 0) {
            if (!askBuild(node, path))
                return 0;
            // The make is only started here. Returning at once keeps the commands from running
            // before the target exists; the end of the make brings the run back.
            buildFor(node, PRJ_MAKE_RUN_ACTION);
            return 0;
        }
        if (outdated(node, path)) {
            // Still outdated right after a build: asking again could go round in circles between
            // build and question, so it rings the bell and stops.
            if (built) {
                XBell(XtDisplay(window->w.shell ? window->w.shell : w), 0);
                return 1;
            }
            // A no falls through and runs the target as it is.
            if (ask(window, "Dependencies changed - rebuild?")) {
                buildFor(node, PRJ_MAKE_RUN_ACTION);
                return 0;
            }
        }
    }
    auto *run = static_cast<AppFileTypeAction *>(action);
    Widget shell = ownerOf(w, window);
    char **expanded = nullptr;
    if (int status = PrjExpandActionCommands(shell, BUILTIN_STOP_ON_CANCEL, node, nullptr, action, &expanded))
        return status;
    // The lines are copied so that the expanded array can be freed before anything starts; a null
    // entry becomes an empty line.
    std::vector<std::string> lines;
    for (int i = 0; i < run->commandCount; i++)
        lines.emplace_back(expanded[i] ? expanded[i] : "");
    PrjFreeStrings(expanded, run->commandCount);
    // Children inherit the working directory, so it is changed in this process and given back when
    // the function returns.
    InDirectory in(path.empty() ? std::string() : directoryOf(path));
    // The log window runs one process at a time: there the lines go to one
    // shell, one after the other.
    bool inLog = !PrjOptionOn(window, "-rt0") && !PrjOptionOn(window, "-rt1") && PrjOptionOn(window, "-rt2");
    std::string script;
    for (std::string line : lines) {
        // Tools are looked for in the line before its macros are expanded.
        PrjAddToolsOfText(shell, window, line.c_str());
        line = expandMacros(window, line);
        closeQuote(line);
        if (inLog) {
            script += (script.empty() ? "" : "\n") + line;
            continue;
        }
        // Splits at the first white space: "gdb -q core" becomes the program "gdb" and the
        // arguments "-q core". A line without any is all program.
        size_t cut = line.find_first_of(" \t\n\r\f\v");
        std::string program = line.substr(0, cut);
        std::string arguments = cut == std::string::npos ? std::string() : line.substr(cut + 1);
        PrjRunCommand(w, node, program.c_str(), arguments.c_str());
    }
    if (!script.empty())
        PrjRunCommand(w, node, script.c_str(), "");
    return 0;
}

int PrjRunCommand(Widget w, NodeItem *node, const char *program, const char *arguments)
{
    if (!node || !PrjCheckNodeRecord(node, False))
        return 1;
    ProjectWindow *window = node->window;
    PrjAskSaveBefore(node, "run default action");
    std::string path = currentPath(node);
    std::string args = arguments ? arguments : "";
    // The file is always one word: quoted for the shell, which the
    // terminal runner's splitter reads the same way.
    std::string file = shellWord(path);
    std::string command = withFile(std::string(program ? program : "") + " " + args, file);
    // The options are tried in the order -rt0, -rt1, -rt2, and the first one that is on decides.
    // Here the whole command is one splitter word, so sh gets it as the single argument of -c.
    if (PrjOptionOn(window, "-rt0"))
        return PrjStartChild(w, window, ("/bin/sh -c " + splitterWord(command)).c_str(), nullptr) > 0 ? 0 : 1;
    if (PrjOptionOn(window, "-rt1")) {
        std::string line = terminalLine(program, node->label, withFile(args, file));
        if (line.empty()) {
            prjConditProc(PrjDialogParent(window), "Error", XJT_CONDIT_ERROR, "Can't execute script ^b`tarvelloadpgm'^b.");
            return 1;
        }
        return PrjStartChild(w, window, line.c_str(), nullptr) > 0 ? 0 : 1;
    }
    if (PrjOptionOn(window, "-rt2")) {
        char cwd[PRJ_PATH_MAX];
        std::string line = command;
        // The braces tie all lines of a script to the cd. Without them a failed cd would skip the
        // first line and still run the rest.
        if (getcwd(cwd, sizeof cwd))
            line = "cd " + shellWord(cwd) + " && {\n" + command + "\n}";
        if (window->w.logCascade)
            XtSetSensitive(window->w.logCascade, True);
        char **environment = XjtMergeStrings(environ, window->environment, '=');
        PrjLogWindow(window);
        LogRunCommand(window->w.shell, &window->logWindow, window->logProject, line.c_str(), environment, nullptr,
                      True);
        XtFree(reinterpret_cast<char *>(environment));
        return 0;
    }
    return 1;
}

int PrjDebugNode(Widget w, NodeItem *node)
{
    if (!node || !PrjCheckNodeRecord(node, False))
        return 1;
    ProjectWindow *window = node->window;
    // A debug start isn't a run after a build, so the mark is dropped here as well.
    window->builtForRun = False;
    AppFileType *type = PrjNodeFileType(node);
    if (node->kind == PRJ_NODE_MACRO || !type)
        return 1;
    std::string path = currentPath(node);
    if (path.empty())
        return 1;
    PrjAskSaveBefore(node, "debug");
    // With no debugger for the type, a file that isn't executable is turned away, but a target
    // passes because it may not have been built yet.
    if (!type->debugger && access(path.c_str(), X_OK) != 0 && !isTarget(node))
        return 1;
    XtPointer own = PrjNodeGetDebugger(node);
    const char *text = own ? PrjActionText(own) : type->debugger ? PrjActionText(type->debugger) : nullptr;
    std::string command;
    // An action text from the node or its type comes before the global option, even when that text
    // is empty; the empty command then ends in the warning below.
    if (text)
        command = text;
    else if (const char *global = prjOptionTextProc ? prjOptionTextProc("-ext_debug") : nullptr)
        command = global;
    if (command.empty()) {
        prjConditProc(PrjDialogParent(window), "Warning", XJT_CONDIT_WARNING, "Debugger not specified.");
        return 1;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (!askBuild(node, path))
            return 1;
        buildFor(node, PRJ_MAKE_DEBUG);
        return 0;
    }
    if (outdated(node, path) && ask(window, "Dependencies are newer than the target.\nDo you want to rebuild it?")) {
        buildFor(node, PRJ_MAKE_DEBUG);
        return 0;
    }
    InDirectory in(directoryOf(path));
    bool oddQuotes = false;
    // "#Tarvel" marks the text of an action, whose first command has to be expanded before use.
    // Other text is taken as a command line directly.
    if (command.find("#Tarvel") != std::string::npos) {
        Widget shell = ownerOf(w, window);
        // The node's own action is used in place and not freed. One parsed from text is temporary
        // and is freed once its command has been expanded.
        AppFileTypeAction *made = own ? nullptr : PrjActionFromText(shell, command.c_str());
        auto *tool = own ? static_cast<AppFileTypeAction *>(own) : made;
        char *line = tool && tool->commandCount > 0
                         ? BuiltinExpand(shell, BUILTIN_STOP_ON_CANCEL, &tool->commands[0], node, nullptr)
                         : nullptr;
        if (made)
            AppFreeAction(made);
        if (!line)
            return 1;
        command = line;
        XtFree(line);
        // Just the first line of the expansion is kept as the debugger's command.
        if (size_t end = command.find('\n'); end != std::string::npos)
            command.erase(end);
        // Counted before the path goes in, so that a quote character in the file's name can't
        // change the result. The missing quote is added after the replacement, at the very end of
        // the line.
        size_t quotes = 0;
        for (char c : command)
            quotes += c == '"';
        oddQuotes = quotes % 2;
    }
    command = withFile(command, shellWord(path));
    if (oddQuotes)
        command += '"';
    command = expandMacros(window, command);
    return PrjStartChild(w, window, ("/bin/sh -c " + splitterWord(command)).c_str(), nullptr) > 0 ? 0 : 1;
}
