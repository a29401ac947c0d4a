// Renaming a node of the project tree: the model renames the member (its
// file, the makefile's names) and replays the change into the tree.
#include <cstdlib>
#include <string>

#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "prjcreate.h"
#include "prjnodes.h"
#include "prjview.h"
#include "projectdb/pdb_ops.h"
#include "toolkit/stddialogs.h"

namespace {

// After the model copied the node's file to NEWPATH: its repository file
// follows (through the revision-control back end); 0 when it did.
int renameRepository(ProjectWindow *, int, const char *, const char *newPath, void *client)
{
    auto *node = static_cast<NodeItem *>(client);
    return prjRcProcs.renameRepository(node, newPath) == 0 ? 0 : -1;
}

} // namespace

int PrjRenameNode(Widget, NodeItem *node, const char *newName)
{
    if (!node || node->self != node || !node->window || !newName)
        return 0;
    ProjectWindow *window = node->window;
    const char *old = node->path ? node->path : node->label ? node->label : "";
    PdbProject *model = window->model;
    if (!model)
        return 0;
    NodeItem *parent = PrjNodeGetParent(node);
    int parentId = parent && parent->modelId != 0 ? parent->modelId : -1;
    int position = parentId >= 0 ? PdbMemberIndex(model, parentId, node->modelId, nullptr) : node->position;
    bool repository = PrjNodeGetRcInfo(node) && prjRcProcs.renameRepository;
    std::string oldPath = old;
    if (PdbRenameMember(model, parentId, position, newName, repository ? renameRepository : nullptr, node) != 0) {
        char *reason = PdbErrorText(pdbError);
        XjtShowPrintfDialog(PrjDialogParent(window), nullptr, XJT_STD_ERROR,
                            "Can't rename ^b`%s'^b to\n^b`%s'^b:\n%s", oldPath.c_str(), newName, reason);
        free(reason);
        return 0;
    }
    Widget tree = window->w.tree;
    Widget desk = PrjNodeGetDeskItem(node) ? window->w.desk : nullptr;
    if (tree)
        XmPrjTreeSetEditable(tree, False);
    if (desk)
        XmPrjDeskSetEditable(desk, False);
    PdbFlushChanges(model);
    if (PrjViewSorts(window, parent))
        PrjSortTree(window, parent);
    if (desk) {
        XmPrjDeskSortItems(desk);
        XmPrjDeskSetEditable(desk, True);
    }
    if (tree)
        XmPrjTreeSetEditable(tree, True);
    window->state |= PRJ_CHANGED;
    return 1;
}
