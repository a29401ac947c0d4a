// What the log window asks of a project window about editors: the node of
// a file with its editor, the project's originator and open mode, and the
// texts an editor the log window opens itself is given.
#include "prjeditor.h"
#include "prjmake.h"
#include "prjview.h"
#include "log.h"
#include "toolcnf.h"

#include <string>

namespace {

ProjectWindow *windowOf(void *data)
{
    auto *window = static_cast<ProjectWindow *>(data);
    return PrjCheckWindowRecord(window, False) ? window : nullptr;
}

int nodeEditor(void *data, const char *path, Boolean open, Boolean *found)
{
    *found = False;
    ProjectWindow *window = windowOf(data);
    NodeItem *node = window ? PrjFindNodeByPath(path, window) : nullptr;
    if (!node)
        return 0;
    *found = True;
    return open ? PrjNodeEditorOfPath(window, path) : PrjNodeGetEditor(node);
}

int originator(void *data)
{
    ProjectWindow *window = windowOf(data);
    if (!window)
        return 0;
    return window->originator ? window->originator : PrjCreateEditorOriginator(window);
}

int openMode(void *data)
{
    ProjectWindow *window = windowOf(data);
    return window ? window->editorOpenMode : 1;
}

char *stableRoot(void *data)
{
    ProjectWindow *window = windowOf(data);
    return window ? XtNewString(window->stableRoot) : nullptr;
}

char *includeFlags(void *data, const char *path)
{
    ProjectWindow *window = windowOf(data);
    return window ? PrjGetIncludeFlags(window, path, nullptr) : nullptr;
}

char *editAction(void *data, const char *path)
{
    ProjectWindow *window = windowOf(data);
    AppFileType *type = window ? AppFileTypeOfPath(path) : nullptr;
    return type && type->name ? PrjGetEditAction(window, type->name) : nullptr;
}

char *printCommand(void *)
{
    return PrjGetPrintCommand();
}

// The working makefile is made from the project's makefile.
char *sourceOfGenerated(void *data, const char *path, int *line, Boolean *view, char **note)
{
    ProjectWindow *window = windowOf(data);
    PdbProject *model = window ? window->model : nullptr;
    if (!model || !model->workingDir || !model->projectName || !model->makefilePath)
        return nullptr;
    std::string working = std::string(model->workingDir) + model->projectName + ".wrk";
    return LogSourceOfGenerated(path, working.c_str(), model->makefilePath, line, view, note);
}

void dropEditor(LogWindow *log, int editor, const char *file, long reason)
{
    LogDropEditor(log, editor, file, reason);
}

} // namespace

void PrjFillLogEditorLink(ProjectWindow *window, LogEditorLink *link)
{
    // The log window hears of the editors that close.
    prjLogDropEditorProc = dropEditor;
    link->data = window;
    link->nodeEditor = nodeEditor;
    link->originator = originator;
    link->openMode = openMode;
    link->stableRoot = stableRoot;
    link->includeFlags = includeFlags;
    link->editAction = editAction;
    link->printCommand = printCommand;
    link->sourceOfGenerated = sourceOfGenerated;
}
