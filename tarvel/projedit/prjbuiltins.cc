// The builtin calls of tool commands as a project gives them meaning (node
// names, compiled names, the project's directories, opening the node, the
// terminal command line, the run parameters), and the
// synchronous shell runner that captures a command's whole output while
// the windows stay alive.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "prjbuiltins.h"
#include "prjdialogs.h"
#include "prjnodes.h"
#include "prjtypes.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "projectdb/pdb_workcopy.h"
#include "shell.h"
#include "toolcnf.h"
#include "toolkit/init.h"

namespace {

// Turns the node a tool command runs for into the text that its builtin calls stand for, and runs
// shell commands with their output captured. The handlers in the table receive the node as an
// untyped pointer, pass it through nodeOf, build their text from paths of the node or its window,
// and return Xt-allocated text or NULL. The runner forks a shell whose output goes into a pipe. A
// Capture on the runner's stack then collects that output, from an Xt input callback when there is
// a widget or from a poll loop otherwise. Both ways end in finish, which closes the pipe, reaps
// the child and sets the flag the loops wait for.
std::string trim(const std::string &text)
{
    size_t start = text.find_first_not_of(" \t\n\r\f\v");
    if (start == std::string::npos)
        return "";
    size_t end = text.find_last_not_of(" \t\n\r\f\v");
    return text.substr(start, end - start + 1);
}

// True when the node's working copy is the file in use.
Boolean workingCopyInUse(NodeItem *node)
{
    // The kind of modelId is checked before PdbGetTarget, so a node that stands for something
    // other than a target counts as not in use, as does one without a window or model.
    PdbProject *model = node->window ? node->window->model : nullptr;
    if (!model || PdbIdKind(node->modelId) != PDB_KIND_TARGET)
        return False;
    PdbTarget *target = PdbGetTarget(model, node->modelId);
    return target && (target->flags & PDB_TARGET_WORKING);
}

char *newText(const std::string &text)
{
    // The copy lives on the Xt heap because the callers release handler text with XtFree.
    return XtNewString(text.c_str());
}

// The base name of PATH without its extension.
std::string withoutExtension(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    // Only the last extension goes: "a.tar.gz" becomes "a.tar". A leading dot is part of the name,
    // so ".profile" stays whole.
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    return base;
}

// The type the node's file type converts to, NULL when it converts to none.
AppFileType *conversionTarget(NodeItem *node)
{
    AppFileType *type = PrjFileTypeOfName(node->fileType);
    return type ? type->targetType : nullptr;
}

const char *firstSuffix(const AppFileType *type)
{
    // Patterns without a suffix are passed over. The pointer returned still belongs to the type,
    // so it must not be freed.
    for (int i = 0; type->patterns && i < type->patternCount; i++)
        if (type->patterns[i].suffix && *type->patterns[i].suffix)
            return type->patterns[i].suffix;
    return nullptr;
}

} // namespace

// For "/p/src/main.c", form 1 gives "/p/src/main", form 2 gives "main" and any other form gives
// the whole path. The trim runs after prefix and suffix are joined on, so blanks at their outer
// ends are lost too.
char *PrjNodeFileName(int form, const char *prefix, const char *suffix, NodeItem *node)
{
    if (!node)
        return nullptr;
    char buffer[PRJ_PATH_MAX];
    if (workingCopyInUse(node))
        PrjNodeWorkingPath(buffer, node);
    else
        PrjNodeStablePath(buffer, node);
    std::string path = buffer;
    size_t slash = path.rfind('/');
    // A path without a slash gets ".", so form 1 yields "./main". For "/main.c" the directory is
    // empty and the join below still yields "/main".
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string base = withoutExtension(path);
    std::string text = prefix ? prefix : "";
    if (form == 1)
        text += dir + "/" + base;
    else if (form == 2)
        text += base;
    else
        text += path;
    text += suffix ? suffix : "";
    return newText(trim(text));
}

char *PrjCompiledNodeName(const char *prefix, const char *strip, const char *suffix, NodeItem *node)
{
    if (!node)
        return nullptr;
    std::string dir = ".";
    if (!workingCopyInUse(node)) {
        // The root is the caller's to free. It is copied into dir first, and XtFree accepts the
        // NULL that led to ".".
        char *root = PrjGetStableRoot(node->window);
        dir = root ? root : ".";
        XtFree(root);
        // Trailing slashes go so that the join below adds the single separator: "/p/obj//" becomes
        // "/p/obj". The size test keeps the root directory "/" from becoming empty.
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
    }
    char buffer[PRJ_PATH_MAX];
    // The base name comes from the stable path even when the working copy is in use; that case
    // changes only the directory.
    std::string name = withoutExtension(PrjNodeStablePath(buffer, node));
    // With STRIP "lib" the name "libfoo" becomes "foo", while "mylib" stays, because only the
    // start is compared.
    if (strip && *strip && name.compare(0, strlen(strip), strip) == 0)
        name.erase(0, strlen(strip));
    AppFileType *target = conversionTarget(node);
    const char *extension = target ? firstSuffix(target) : nullptr;
    std::string text = std::string(prefix ? prefix : "") + dir + "/" + name + "." + (extension ? extension : "out") +
                       (suffix ? suffix : "");
    return newText(trim(text));
}

char *PrjTerminalCommand(const char *title, const char *command)
{
    // The option's text goes into the line unquoted, unlike the title and the loader path, so the
    // shell splits it at blanks and it may carry arguments of its own.
    std::string terminal = prjOptionTextProc("-terminal");
    if (terminal.empty())
        terminal = "xterm";
    char *found = XjtFindPath("$(TARVEL)/tarvelloadpgm", nullptr);
    std::string loader = found ? found : "$(TARVEL)/tarvelloadpgm";
    // The title is one word for the shell whatever it holds; the loader
    // path is a name too. The command is the tool's own text.
    char *quotedTitle = XjtShellQuote(title ? title : "");
    char *quotedLoader = XjtShellQuote(loader.c_str());
    std::string line = terminal + " -title " + quotedTitle + " -e " + quotedLoader + " " + (command ? command : "") +
                       " \"";
    XtFree(quotedTitle);
    XtFree(quotedLoader);
    return newText(line);
}

// ---- builtin handlers ------------------------------------------------------

namespace {

// Accepts the pointer only when its self field points back at it; anything else counts as no node.
// The test reads through the pointer, so the memory must still be readable.
NodeItem *nodeOf(void *node)
{
    auto *n = static_cast<NodeItem *>(node);
    return n && n->self == n ? n : nullptr;
}

char *nodeNameHandler(Widget, int, BuiltinNode *call, void *node, void *)
{
    const char *form = BuiltinArgument(call, 0);
    // "<" asks for the path without extension and "*" for the bare base name; any other argument
    // gives the full path.
    int kind = !strcmp(form, "<") ? 1 : !strcmp(form, "*") ? 2 : 0;
    return PrjNodeFileName(kind, "", "", nodeOf(node));
}

// For the shell only the file name is quoted: prefix and suffix are the
// tool's own text ("-o ").
char *compiledNameHandler(Widget, int flags, BuiltinNode *call, void *node, void *)
{
    NodeItem *n = nodeOf(node);
    if (!n)
        return nullptr;
    // A type that converts to nothing gives one blank rather than NULL, which is kept for a
    // missing node.
    if (!conversionTarget(n))
        return newText(" ");
    // The strip argument is used here, but prefix and suffix are held back so that the quoting
    // below encloses the file name alone. The result cannot be NULL, since n was checked above.
    char *name = PrjCompiledNodeName("", BuiltinArgument(call, 1), "", n);
    std::string file = name;
    XtFree(name);
    if (flags & BUILTIN_FOR_SHELL) {
        char *quoted = XjtShellQuote(file.c_str());
        file = quoted;
        XtFree(quoted);
    }
    // The blanks at both ends keep the text apart from its neighbours in the command: prefix "-o "
    // and file "./main.o" give " -o ./main.o ".
    return newText(" " + trim(BuiltinArgument(call, 0) + file + BuiltinArgument(call, 2)) + " ");
}

char *srcDirHandler(Widget, int, BuiltinNode *, void *node, void *)
{
    NodeItem *n = nodeOf(node);
    // PrjGetStableRoot hands over text to be released with XtFree, so it can be returned without
    // another copy.
    return n ? PrjGetStableRoot(n->window) : nullptr;
}

char *wrkDirHandler(Widget, int, BuiltinNode *, void *node, void *)
{
    NodeItem *n = nodeOf(node);
    return n ? PrjGetWorkingRoot(n->window) : nullptr;
}

// Works by its side effect and returns NULL, so the call adds no text to the command. The widget
// passed on is the window's shell, or NULL when there is none.
char *openHandler(PrjNodeOpenProc proc, void *node)
{
    NodeItem *n = nodeOf(node);
    if (n && proc)
        proc(n->window && n->window->w.shell ? n->window->w.shell : nullptr, n);
    return nullptr;
}

char *editHandler(Widget, int, BuiltinNode *, void *node, void *) { return openHandler(prjEditNodeProc, node); }

char *viewHandler(Widget, int, BuiltinNode *, void *node, void *) { return openHandler(prjViewNodeProc, node); }

char *executeHandler(Widget, int, BuiltinNode *, void *node, void *)
{
    NodeItem *n = nodeOf(node);
    if (!n)
        return nullptr;
    char buffer[PRJ_PATH_MAX];
    PdbProject *model = n->window ? n->window->model : nullptr;
    // The model's current path wins over the stable path. It is released with free, not XtFree,
    // and only after it has been copied into path.
    char *current = model && n->modelId ? PdbGetCurrentPath(model, n->modelId) : nullptr;
    std::string path = current ? current : PrjNodeStablePath(buffer, n);
    free(current);
    // A relative path is taken from the project directory: "bin/app" in "/proj" becomes
    // "/proj/bin/app". The blank added at the end separates it from arguments that follow.
    if (!path.empty() && path[0] != '/') {
        char *dir = PrjGetProjectDir(n->window);
        path = std::string(dir ? dir : ".") + "/" + path;
        XtFree(dir);
    }
    return newText(trim(path) + " ");
}

// The command goes after the loader as the tool wrote it; a file name that
// a nested call gave is made one word for the shell.
char *terminalHandler(Widget, int, BuiltinNode *call, void *, void *)
{
    std::string command = BuiltinArgument(call, 1);
    const BuiltinNode *arg = call && call->argCount > 1 ? call->args[1] : nullptr;
    // Only a nested call whose entry is marked as giving a file name is quoted; literal text such
    // as "make all" must stay two words. The trim keeps the blanks that such calls put around a
    // name out of the quotes, and a blank result is left alone rather than turned into an empty
    // quoted word.
    if (arg && arg->kind == BUILTIN_CALL && arg->entry && arg->entry->fileName && !trim(command).empty()) {
        char *quoted = XjtShellQuote(trim(command).c_str());
        command = quoted;
        XtFree(quoted);
    }
    return PrjTerminalCommand(BuiltinArgument(call, 0), command.c_str());
}

char *runParamsHandler(Widget, int, BuiltinNode *, void *node, void *)
{
    NodeItem *n = nodeOf(node);
    if (!n)
        return nullptr;
    char *text = PrjParamsDialog(n, PRJ_PARAMS_RUN);
    // Other handlers also return NULL when they merely have no text, so the error code is what
    // tells a cancel apart.
    if (!text)
        PrjLastError = 2;
    return text;
}

} // namespace

// Lookup and installation both walk this table up to the NULL name, so a new builtin needs one row
// above that end.
const PrjBuiltinHandler prjBuiltinHandlers[] = {
    {"TarvelNodeName", nodeNameHandler},
    {"TarvelCompiledNodeName", compiledNameHandler},
    {"TarvelPrjSrcDir", srcDirHandler},
    {"TarvelPrjWrkDir", wrkDirHandler},
    {"TarvelEdit", editHandler},
    {"TarvelView", viewHandler},
    {"TarvelExecute", executeHandler},
    {"TarvelTerminal", terminalHandler},
    {"TarvelRunParams", runParamsHandler},
    {nullptr, nullptr},
};

PrjNodeOpenProc prjEditNodeProc = nullptr;
PrjNodeOpenProc prjViewNodeProc = nullptr;

const PrjBuiltinHandler *PrjFindBuiltinHandler(const char *name)
{
    for (const PrjBuiltinHandler *h = prjBuiltinHandlers; name && h->name; h++)
        if (!strcmp(h->name, name))
            return h;
    return nullptr;
}

void PrjInstallBuiltinHandlers(void)
{
    for (const PrjBuiltinHandler *h = prjBuiltinHandlers; h->name; h++)
        BuiltinSetHandler(h->name, h->handler);
}

// ---- synchronous shell runner ----------------------------------------------

pid_t PrjForkShell(const char *command, char **environment, int *pipeOut)
{
    // Failure gives a negative result, -2 for the pipe and -1 for the fork, and leaves *pipeOut
    // unset. On success the caller must close the read end and wait for the child.
    int fds[2];
    if (pipe(fds) != 0)
        return -2;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        // Ignored signals stay ignored across exec, so the command would inherit the parent's
        // settings, among them the ignored SIGPIPE set below.
        signal(SIGINT, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        int writeEnd = fds[1];
        // Drops what the child inherited below 256, such as the pipe's read end and an X
        // connection, so that the command cannot hold them open.
        for (int fd = 0; fd < 256; fd++)
            if (fd != writeEnd)
                close(fd);
        // Standard input reads nothing rather than a closed descriptor.
        int input = open("/dev/null", O_RDONLY);
        // Descriptor 0 is normally free after the loop, so open returns 0 itself and nothing has
        // to be moved.
        if (input > 0) {
            dup2(input, 0);
            close(input);
        }
        dup2(writeEnd, 1);
        dup2(writeEnd, 2);
        // A write end that already is 1 or 2 is in its place; closing it would cut off the
        // command's output.
        if (writeEnd > 2)
            close(writeEnd);
        // A session of its own takes the command away from the controlling terminal, so keyboard
        // signals there do not reach it.
        setsid();
        const char *argv[] = {"sh", "-c", command, nullptr};
        if (environment)
            execve("/bin/sh", const_cast<char **>(argv), environment);
        else
            execv("/bin/sh", const_cast<char **>(argv));
        // _exit skips the exit handlers and stdio buffers copied from the parent; 127 is what
        // shells report for a command that cannot be run.
        _exit(127);
    }
    // While the parent holds a write end, read never reports the end of output and the capture
    // would not finish.
    close(fds[1]);
    // This holds for the whole process and is not undone after the run.
    signal(SIGPIPE, SIG_IGN);
    *pipeOut = fds[0];
    return pid;
}

namespace {

// One run's capture: the text read so far in fixed-size reads, the end
// state and the caller's done flag.
struct Capture {
    pid_t pid = 0;
    int fd = -1;
    XtInputId input = 0;
    std::string text;
    int end = 0; // -1 end of output, -2 read error
    int status = 0;
    Boolean done = False;
};

// Reads what the pipe holds; True when the output has ended.
Boolean readChunks(Capture *capture)
{
    char chunk[4096];
    for (;;) {
        ssize_t n = read(capture->fd, chunk, sizeof chunk);
        if (n > 0) {
            capture->text.append(chunk, size_t(n));
            continue;
        }
        if (n == 0) {
            capture->end = -1;
            return True;
        }
        if (errno == EINTR)
            continue;
        // Depends on the non-blocking mode that PrjRunShellSync sets. An empty pipe then returns
        // control to the event loop, where a blocking read would freeze the windows.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return False;
        // An error ends the capture as end of output does, and the text read so far is kept.
        capture->end = -2;
        return True;
    }
}

// The input goes before the descriptor is closed, otherwise Xt would go on watching a closed
// number. The wait is restarted after signals, and done is set last, once the status is in place.
void finish(Capture *capture)
{
    if (capture->input)
        XtRemoveInput(capture->input);
    capture->input = 0;
    close(capture->fd);
    capture->fd = -1;
    while (waitpid(capture->pid, &capture->status, 0) < 0 && errno == EINTR) {
    }
    capture->done = True;
}

void captureInput(XtPointer closure, int *, XtInputId *)
{
    auto *capture = static_cast<Capture *>(closure);
    if (readChunks(capture))
        finish(capture);
}

} // namespace

// Returns 1 when the shell was started, whatever its exit code, and 0 for an empty command or a
// failed fork, which leaves *result and *status untouched. The status is the raw waitpid value, so
// WIFEXITED and WEXITSTATUS are needed to read it. Standard error arrives mixed into the same text
// as standard output.
int PrjRunShellSync(Widget w, const char *command, char **environment, char **result, int *status)
{
    if (!command || !*command)
        return 0;
    int fd = -1;
    pid_t pid = PrjForkShell(command, environment, &fd);
    if (pid < 0) {
        fputs("\nInternal error: _PrForkAndPipe (): Can't create pipes or fork another process!\n", stderr);
        return 0;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Handlers run by the event loop below may start other programs; they must not inherit this
    // pipe.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (result)
        *result = nullptr;
    // Lives on this stack frame while Xt holds its address, so the function must not return before
    // finish has removed the input.
    Capture capture;
    capture.pid = pid;
    capture.fd = fd;
    XtAppContext app = w ? XtWidgetToApplicationContext(w) : nullptr;
    if (app) {
        capture.input = XtAppAddInput(app, fd, reinterpret_cast<XtPointer>(XtInputReadMask), captureInput, &capture);
        while (!capture.done) {
            // Pending X events go through the toolkit's own dispatcher. Otherwise
            // XtAppProcessEvent blocks until something arrives, be it a timer, an X event or the
            // pipe, and from there captureInput is called.
            if (XtAppPending(app) & XtIMXEvent)
                XjtAppProcessEvents(app);
            else
                XtAppProcessEvent(app, XtIMAll);
        }
    } else {
        // Without windows there is nothing to keep alive: wait on the pipe.
        while (!capture.done) {
            struct pollfd p = {fd, POLLIN, 0};
            // The result of poll can be ignored: after an early wakeup readChunks finds the pipe
            // empty and the loop waits again.
            poll(&p, 1, -1);
            if (readChunks(&capture))
                finish(&capture);
        }
    }
    // Without output *result stays NULL rather than an empty string. Otherwise it is Xt-allocated
    // with one byte for the terminator, and output holding zero bytes looks shorter to string
    // functions.
    if (result && !capture.text.empty()) {
        *result = XtMalloc(capture.text.size() + 1);
        memcpy(*result, capture.text.data(), capture.text.size());
        (*result)[capture.text.size()] = 0;
    }
    if (status)
        *status = capture.status;
    return 1;
}
