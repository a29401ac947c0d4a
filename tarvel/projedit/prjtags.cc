// Tags collections of a project window and the "Tags" page of its log.
#include "prjtags.h"

#include "log.h"
#include "prjtypes.h"
#include "prjview.h"
#include "shell/toolcnf.h"
#include "tags.h"

#include <Xm/Xm.h>

#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace {

// Forgets the page when it is closed on its own, so that tagsPage creates a new one when next
// needed. While the whole window is closing the field is left alone.
void tagsPageClosed(LogPage *, XtPointer closure, int)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!(window->closing & PRJ_CLOSING))
        window->tagsLogPage = nullptr;
}

// The "Tags" page, created with the log window when missing.
LogPage *tagsPage(ProjectWindow *window)
{
    if (window->tagsLogPage)
        return window->tagsLogPage;
    LogWindow *log = PrjLogWindow(window);
    if (!log)
        return nullptr;
    window->tagsLogPage = LogPageCreate(log, "Tags", nullptr, nullptr, nullptr);
    if (window->tagsLogPage)
        LogPageSetCloseCallback(window->tagsLogPage, tagsPageClosed, window);
    return window->tagsLogPage;
}

// The runner's reports: into the "Tags" page with the project's option
// to show tags output in the log, else on the status line.
void tagsProgress(void *closure, const char *text, int kind, int pid)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    // Reports can arrive after the window has gone or while it is closing, so this check comes
    // before any other use of the window.
    if (!PrjCheckWindowRecord(window, False) || (window->closing & PRJ_CLOSING))
        return;
    // With the option off no page is created, but one that already exists is still used.
    LogPage *page = window->tagsLog ? tagsPage(window) : window->tagsLogPage;
    switch (kind) {
    case TAGS_REPORT_STARTED:
        if (page) {
            LogPageSetBusy(page, pid, "Collecting TAGS...");
            LogPageAppendText(page, text, False);
        } else {
            PrjSetStatusText("Collecting TAGS...", window);
        }
        break;
    case TAGS_REPORT_OUTPUT:
        if (page && text)
            LogPageAppendText(page, text, False);
        break;
    default:
        if (page) {
            // A process id of 0 ends the busy state that the start report set. A null text sets no
            // "Ready" and adds nothing.
            LogPageSetBusy(page, 0, text ? "Ready" : nullptr);
            if (text)
                LogPageAppendText(page, text, False);
        } else if (text) {
            // Forced, so that the node's information replaces "Collecting TAGS..." on the status
            // line.
            PrjShowNodeInfo(PrjGetCurrentNode(window), True);
        }
        break;
    }
}

void collect(NodeItem **nodes, int count, Boolean ask)
{
    // The first valid node decides the window. If there is none, nothing is collected.
    ProjectWindow *window = nullptr;
    for (int i = 0; i < count && !window; i++)
        if (nodes[i] && PrjCheckNodeRecord(nodes[i], False))
            window = nodes[i]->window;
    if (window)
        PrjCollectTagsLater(window, nodes, count, ask);
}

ProjectWindow *windowOf(XtPointer closure)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    return PrjCheckWindowRecord(window, True) ? window : nullptr;
}

int PrjTypeSearchesSymbols(PdbProject *, const char *typeName)
{
    AppFileType *type = PrjFileTypeOfName(typeName);
    return type && type->searchSymbols;
}

} // namespace

void PrjCollectTagsLater(ProjectWindow *window, NodeItem **nodes, int count, Boolean ask)
{
    if (!PrjCheckWindowRecord(window, False))
        return;
    // Model ids are copied instead of node pointers, because nodes may be freed before the idle
    // call runs.
    std::vector<int> ids;
    // The root node alone stands for the whole project, passed on as the single id -1. In a longer
    // list each node is judged by its own model id.
    if (count == 1 && nodes[0] == window->rootNode) {
        ids.push_back(-1);
    } else {
        for (int i = 0; i < count; i++)
            if (nodes[i] && PrjCheckNodeRecord(nodes[i], False) && nodes[i]->modelId != -1 &&
                nodes[i]->modelId != 0)
                ids.push_back(nodes[i]->modelId);
    }
    if (ids.empty())
        return;
    // The collection goes with the window when it closes first.
    PrjWindowLater(window, xjtWhenIdle, [window, ids, ask] {
        // The state is tested again here, since the model may have gone or closing may have begun
        // since the request.
        if (PrjCheckWindowRecord(window, False) && window->model && !(window->closing & PRJ_CLOSING))
            TagsCollect(window->model, ids.data(), static_cast<int>(ids.size()), tagsProgress, window, ask);
    });
}

void PrjCollectTags(NodeItem **nodes, int count)
{
    collect(nodes, count, False);
}

void PrjCollectTagsAsking(NodeItem **nodes, int count)
{
    collect(nodes, count, True);
}

Boolean PrjCollectNodeTagsWork(XtPointer node)
{
    auto *n = static_cast<NodeItem *>(node);
    if (PrjCheckNodeRecord(n, False))
        PrjCollectTags(&n, 1);
    // True tells Xt that the work procedure is finished and must not be called again.
    return True;
}

void PrjCollectTagsAfterRc(NodeItem *node)
{
    if (!PrjCheckNodeRecord(node, False) || !PrjCheckWindowRecord(node->window, False) || !node->window->model ||
        !PrjOptionOn(node->window, "-tags_on_ci_co"))
        return;
    char *tags = TagsProjectFile(node->window->model);
    bool exists = access(tags, F_OK) == 0;
    free(tags);
    // Only an existing tags file is refreshed; a check-in or check-out does not start one.
    if (!exists)
        return;
    PrjCollectTags(&node, 1);
}

void PrjMenuCollectTags(Widget w, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window)
        return;
    // PrjMenuTarget gets the pane's address and may change it, so the selection below is read from
    // pane and not from w.
    Widget pane = w;
    NodeItem *node = PrjMenuTarget(&pane, window);
    if (!node || node->kind == PRJ_NODE_MACRO || node->kind == PRJ_NODE_TRANSIENT)
        return;
    // Two or more selected nodes of the tree or desk are collected together.
    NodeItem **selected = nullptr;
    int count = PrjPaneSelection(window, pane, node, &selected);
    std::vector<NodeItem *> nodes;
    // Macros are dropped from a mixed selection. If nothing remains, collect finds no window and
    // does nothing.
    for (int i = 0; i < count; i++)
        if (selected[i]->kind != PRJ_NODE_MACRO)
            nodes.push_back(selected[i]);
    XtFree(reinterpret_cast<char *>(selected));
    PrjCollectTagsAsking(nodes.data(), int(nodes.size()));
}

void PrjCmdCollectAllTags(Widget, XtPointer closure, XtPointer)
{
    ProjectWindow *window = windowOf(closure);
    if (!window || !window->rootNode)
        return;
    NodeItem *root = window->rootNode;
    // Passing the address of a local is enough, as PrjCollectTagsLater takes what it needs before
    // it returns.
    PrjCollectTagsAsking(&root, 1);
}

void PrjInstallTagsHooks(void)
{
    TagsInstallHooks();
    tagsTypeSearchesSymbols = PrjTypeSearchesSymbols;
}
