// Printing a node's file or a plain file with the configured print
// command, and the entry point of a node's properties.
#include <Xm/Xm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "prjcreate.h"
#include "prjeditor.h"
#include "prjnodes.h"
#include "prjprint.h"
#include "prjprops.h"
#include "base/strpkg.h"
#include "projectdb/pdb_workcopy.h"
#include "toolkit/dialogs.h"

namespace {

void showMessage(ProjectWindow *window, const char *title, int kind, const std::string &text)
{
    prjConditProc(PrjDialogParent(window), title, kind, text.c_str());
}

// Runs the print command for PATH, which the caller checked; what the
// command printed is shown as a warning.
void printPath(ProjectWindow *window, const char *path)
{
    // Without a configured command nothing runs and nothing is shown, though both callers still
    // return 1.
    char *command = PrjGetPrintCommand();
    if (!command)
        return;
    std::string line = command;
    XtFree(command);
    char *quoted = XjtShellQuote(path);
    // The search goes on behind the inserted name, so a "%f" inside the file name itself is not
    // replaced again. A command without "%f" runs unchanged.
    for (size_t at = line.find("%f"); at != std::string::npos; at = line.find("%f", at + strlen(quoted)))
        line.replace(at, 2, quoted);
    XtFree(quoted);
    char *output = nullptr;
    Widget w = window->w.shell ? window->w.shell : window->topLevel;
    PrjRunShellSync(w, line.c_str(), window->mergedEnvironment, &output);
    if (output && *output)
        showMessage(window, "Print", XJT_CONDIT_WARNING, output);
    XtFree(output);
}

} // namespace

int PrjPrintNode(Widget, NodeItem *node)
{
    // Nodes whose self pointer does not point back to them are refused along with macros and nodes
    // without text, all without a message.
    if (!node || node->self != node || node->kind == PRJ_NODE_MACRO || !(node->flags & PRJ_NODE_HAS_TEXT))
        return 0;
    ProjectWindow *window = node->window;
    // The model's current path comes first and the node's own path is the fallback. With neither,
    // the empty path is reported below as ENOENT.
    char *current = window->model && node->modelId ? PdbGetCurrentPath(window->model, node->modelId) : nullptr;
    std::string path;
    if (current)
        path = current;
    else if (node->path)
        path = node->path;
    free(current);
    // Readability is tested before the command starts, so the user sees the system's reason under
    // the node's label instead of output from the print command.
    int error = path.empty() ? ENOENT : access(path.c_str(), R_OK) == 0 ? 0 : errno;
    if (error) {
        showMessage(window, "Error", XJT_CONDIT_ERROR,
                    std::string("Can't print file for node ^b`") + (node->label ? node->label : "") + "'^b\n" +
                        strerror(error) + ".");
        return 0;
    }
    printPath(window, path.c_str());
    return 1;
}

int PrjPrintFile(ProjectWindow *window, const char *path)
{
    struct stat st;
    // stat follows links, so a link to a regular file can be printed, while directories, devices
    // and missing files end in the same message.
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        showMessage(window, "Error", XJT_CONDIT_ERROR,
                    std::string("Can't print non regular file\n^b`") + (path ? path : "") + "'^b.");
        return 0;
    }
    printPath(window, path);
    return 1;
}

// The notebook is the default; another procedure can be put here, and null turns the dialog off.
PrjNodePropertiesProc prjNodePropertiesProc = PrjNodePropertiesNotebook;

// Filters out nodes without properties before the procedure is called, so a replacement procedure
// need not repeat these tests.
int PrjNodePropertiesDialog(NodeItem *node, int pages)
{
    if (!node || node->self != node || node->kind == PRJ_NODE_MACRO ||
        (node->kind == PRJ_NODE_FOLDER && node->folderKind == 0))
        return 0;
    return prjNodePropertiesProc ? prjNodePropertiesProc(node, pages) : 0;
}
