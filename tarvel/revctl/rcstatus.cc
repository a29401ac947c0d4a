// Revision-control state of project nodes: where a node's actions work,
// the back end's file status of one node, the repository listing of a
// folder or the whole project, the repository of a node and the question
// whether to create it, the working-files desk, the lock marks of the tree
// and the titles of the error boxes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "revctl.h"
#include "prjeditor.h"
#include "prjview.h"
#include "base/checksum.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "toolkit/dialogs.h"
#include "toolkit/init.h"
#include "toolkit/stddialogs.h"

namespace {

// Lock marks of tree items: locked by the user, by somebody else, and a
// file kept under revision control without a lock.
char *lockedByUserXpm[] = {(char *)"11 11 3 1", (char *)"  c None", (char *)". c #006400", (char *)"o c #32CD32",
                           (char *)"   ...     ", (char *)"  .   .    ", (char *)"  .   .    ",
                           (char *)" ......... ", (char *)" .ooooooo. ", (char *)" .ooo.ooo. ",
                           (char *)" .ooo.ooo. ", (char *)" .ooooooo. ", (char *)" .ooooooo. ",
                           (char *)" ......... ", (char *)"           "};
char *lockedXpm[] = {(char *)"11 11 3 1", (char *)"  c None", (char *)". c #8B0000", (char *)"o c #FF4500",
                     (char *)"   ...     ", (char *)"  .   .    ", (char *)"  .   .    ", (char *)" ......... ",
                     (char *)" .ooooooo. ", (char *)" .ooo.ooo. ", (char *)" .ooo.ooo. ", (char *)" .ooooooo. ",
                     (char *)" .ooooooo. ", (char *)" ......... ", (char *)"           "};
char *controlledXpm[] = {(char *)"11 11 2 1", (char *)"  c None", (char *)". c #00008B", (char *)"           ",
                         (char *)"           ", (char *)"        .. ", (char *)"       ..  ", (char *)"      ..   ",
                         (char *)" ..   ..    ", (char *)"  .. ..     ", (char *)"   ...      ", (char *)"    .       ",
                         (char *)"           ", (char *)"           "};

// The index picks one of three icons: 0 locked by the user, 1 locked by somebody else, 2
// controlled without a lock. Other values would run past both arrays.
XjtIcon *markIcon(Widget w, int which)
{
    static XjtIcon *icons[3];
    static char **data[3] = {lockedByUserXpm, lockedXpm, controlledXpm};
    // An icon is built at its first use and then shared by later callers, whatever widget they
    // pass, so callers must not free it.
    if (!icons[which])
        icons[which] = XjtIconCreateFromData(w, data[which]);
    return icons[which];
}

char **environmentOf(ProjectWindow *window)
{
    return window->mergedEnvironment ? window->mergedEnvironment : window->environment;
}

// Accepts null, so the result of a folder lookup can be passed in without a check.
bool isPhysical(NodeItem *node)
{
    return node && node->kind == PRJ_NODE_FOLDER && node->folderKind == 'E';
}

// A module set on the folder itself wins over the module name in its properties, which is looked
// up in the back end table. The folder must not be null; the result is null when neither source is
// set.
RCSModuleDescription *folderModule(NodeItem *folder)
{
    if (void *module = PrjNodeGetRcModule(folder))
        return static_cast<RCSModuleDescription *>(module);
    if (folder->properties && folder->properties->rcModule)
        return RcFindBackendByName(RcBackendTable, folder->properties->rcModule);
    return nullptr;
}

// The nearest physical folder around NODE (NODE itself when it is one), or
// NULL at the root and the includes folder.
NodeItem *physicalFolderOf(NodeItem *node)
{
    for (NodeItem *n = node; n; n = PrjNodeGetParent(n)) {
        // This test comes before the kind test, so the project root and the includes folder end
        // the climb even if they are physical folders themselves.
        if (n == n->window->rootNode || n == n->window->includesNode)
            return nullptr;
        if (isPhysical(n))
            return n;
    }
    return nullptr;
}

void refreshItems(NodeItem *node)
{
    RcShowNodeMarks(node);
}

// Asks a yes/no question over the project window.
bool askYes(ProjectWindow *window, const char *text)
{
    Widget parent = window && window->w.shell ? window->w.shell : xjtTopLevel;
    return condit(parent, "Question", XJT_CONDIT_QUESTION, text, nullptr, 0, 1, 1) == 1;
}

} // namespace

XjtIcon *RcLockMarkIcon(Widget w, Boolean byUser)
{
    return markIcon(w, byUser ? 0 : 1);
}

// Changes the flag in memory and then passes the whole flag word on to the project model. A node
// without a window, a model or a nonzero model id is changed in memory only.
void RcMarkNode(NodeItem *node, Boolean on)
{
    if (on)
        node->flags |= PRJ_NODE_RC;
    else
        node->flags &= ~unsigned(PRJ_NODE_RC);
    if (node->window && node->window->model && node->modelId)
        PdbSetIdeFlags(node->window->model, node->modelId, int(node->flags));
}

// Looks for the module from the inside out: the node's own, then that of its physical folder, then
// that of the project. A node whose self pointer does not point back to itself is rejected as
// invalid.
RCSModuleDescription *PrjNodeRcModule(NodeItem *node)
{
    if (!node || node->self != node || !node->window)
        return nullptr;
    if (void *module = PrjNodeGetRcModule(node))
        return static_cast<RCSModuleDescription *>(module);
    // A physical folder answers for itself and for its nodes even when it has no module. The
    // result is then null and the project's module is not tried.
    if (isPhysical(node))
        return folderModule(node);
    NodeItem *folder = PrjNodeGetFolder(node);
    if (isPhysical(folder))
        return folderModule(folder);
    return static_cast<RCSModuleDescription *>(node->window->rcModule);
}

// Returns a borrowed string, or null while the options have not been fetched yet. RcNodePlace
// takes that null as its cue to fetch and store them.
const char *PrjNodeRcOptions(NodeItem *node)
{
    if (!node || node->self != node || !node->window)
        return nullptr;
    if (NodeItem *folder = physicalFolderOf(node))
        return folder->properties ? folder->properties->rcOptions : nullptr;
    return node->window->rcOptions;
}

// Both buffers must hold PRJ_PATH_MAX bytes. The place keeps a pointer to the directory buffer and
// borrows its other strings, so the buffer must live as long as the place is used. On False the
// place is zeroed and both strings are empty.
Boolean RcNodePlace(NodeItem *node, RcPlace *place, char *source, char *directory)
{
    memset(place, 0, sizeof *place);
    *source = *directory = 0;
    if (!node || node->self != node || !node->window)
        return False;
    ProjectWindow *window = node->window;
    RCSModuleDescription *module = PrjNodeRcModule(node);
    if (!module)
        return False;
    // A physical folder is its own working directory: for a folder with the path /p/lib, directory
    // becomes "/p/lib" and source ".". Other nodes get their stable path as source and the path of
    // their folder as directory.
    if (isPhysical(node)) {
        snprintf(directory, PRJ_PATH_MAX, "%s", node->path ? node->path : window->stableRoot);
        strcpy(source, ".");
    } else {
        PrjNodeStablePath(source, node);
        char *dir = PrjNodeFolderPath(node);
        snprintf(directory, PRJ_PATH_MAX, "%s", dir ? dir : window->stableRoot);
        XtFree(dir);
    }
    const char *options = PrjNodeRcOptions(node);
    if (!options) {
        NodeItem *folder = physicalFolderOf(node);
        // Fetched options are stored on the folder only if the folder uses the same module as the
        // node. Otherwise the options stay null, so that one back end's options are not kept for
        // another.
        if (folder && folderModule(folder) == module) {
            if (!folder->properties)
                folder->properties = reinterpret_cast<FolderProperties *>(XtCalloc(1, sizeof(FolderProperties)));
            char *fetched = RcGetProjectOptions(module, environmentOf(window), folder->path);
            // A failed fetch still stores a non-null string, which keeps later calls from asking
            // the back end again.
            folder->properties->rcOptions = fetched ? fetched : XtNewString("");
            options = folder->properties->rcOptions;
        } else if (!folder) {
            // With no physical folder around the node, the options belong to the whole project and
            // are kept on the window.
            char *fetched = RcGetProjectOptions(module, environmentOf(window), window->stableRoot);
            window->rcOptions = fetched ? fetched : XtNewString("");
            options = window->rcOptions;
        }
    }
    place->owner = node;
    place->module = module;
    place->options = options;
    place->environment = environmentOf(window);
    place->projectName = window->name;
    place->directory = directory;
    return True;
}

// The title lives in a static string, so the returned pointer holds only until the next call with
// a module. A module named "RCS" gives "RCS error"; a null module gives null.
const char *RcErrorTitle(RCSModuleDescription *module)
{
    static std::string title;
    if (!module)
        return nullptr;
    title = std::string(module->name ? module->name : "") + " error";
    return title.c_str();
}

// Returns 0 when the digest was computed and 1 when the path is null, the file can't be opened or
// reading fails. The digest may be used only after 0.
int RcFileMd5(const char *path, unsigned char digest[16])
{
    FILE *f = path ? fopen(path, "rb") : nullptr;
    if (!f)
        return 1;
    int result = md5_stream(f, digest) == 0 ? 0 : 1;
    fclose(f);
    return result;
}

// Redraws the mark on each tree item that shows the node. It reads the stored state and does not
// ask the back end, so the info record and the flag must be up to date first.
void RcShowNodeMarks(NodeItem *node)
{
    l_list *items = PrjNodeGetTreeItems(node);
    if (!items)
        return;
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    for (l_node *n = items->head; n; n = n->next) {
        auto *item = static_cast<t_node *>(n->data);
        Widget tree = XmPrjTreeGetTreeWidgetFromItem(item);
        if (!tree || tree->core.being_destroyed)
            continue;
        XjtIcon *icon = nullptr, *fruitless = nullptr, *open = nullptr, *closed = nullptr;
        // The attributes are read first because setting them replaces all four at once. The other
        // three are written back unchanged; the old mark is dropped.
        XmPrjTreeGetItemAttributes(tree, item, &icon, &fruitless, &open, &closed);
        XjtIcon *mark = nullptr;
        // Both the info record and the flag are needed for a mark. Without either one the mark
        // stays null, which removes an earlier mark from the item.
        if (info && (node->flags & PRJ_NODE_RC)) {
            if (info->status & RCS_FE_LOCKED)
                mark = markIcon(tree, (info->status & RCS_FE_CHANGED) ? 0 : 1);
            else
                mark = markIcon(tree, 2);
        }
        XmPrjTreeSetItemAttributes(tree, item, icon, mark, open, closed);
        XmPrjTreeUpdateItem(tree, item);
    }
}

// Repeats the listing until it succeeds or the user gives up. Null can mean an empty listing, a
// closing window, or Abort or Ignore in the error box; callers can't tell these apart. The
// caller's flags are read but not changed.
RCSFileEntry *RcGetRepositoryContents(Widget parent, ProjectWindow *window, NodeItem *node,
                                      RCSModuleDescription *module, char **options, const char *directory,
                                      long *flags)
{
    for (;;) {
        // Tested again in each round, because the project may have begun to close while a dialog
        // of the previous round was up.
        if (!window || (window->closing & PRJ_CLOSING))
            return nullptr;
        // Built anew in each round so that options edited in the error box take effect. A listing
        // of the whole project is made in the name of the root node.
        RcPlace place = {node ? static_cast<void *>(node) : static_cast<void *>(window->rootNode), module,
                         options ? *options : nullptr, environmentOf(window), window->name, directory};
        char *error = nullptr;
        long callFlags = flags ? *flags : 0;
        RCSFileEntry *list = RcActionRepositoryContents(place, &callFlags, &error);
        // A null list without an error text is a valid empty result. If there is a list, an error
        // text that came with it is freed without being shown.
        if (list || !error) {
            XtFree(error);
            return list;
        }
        std::string text = std::string("Can't get repository contents:\n") + error;
        XtFree(error);
        // The three labels are separated by null characters, and the answer is the label's
        // position counted from 1.
        static const char labels[] = "Customize\0Abort\0Ignore";
        int answer = condit(parent ? parent : xjtTopLevel, RcErrorTitle(module), XJT_CONDIT_ERROR, text.c_str(),
                            labels, 3, 1, 3);
        if (answer == 1) {
            char *edited = RcEditModuleOptions(window, node);
            // The edited options go back through the caller's pointer, from which the next round
            // reads them.
            if (options)
                *options = edited;
            continue;
        }
        if (answer == 2) {
            // The closing mark is set at once, so that further listings stop, while the shell is
            // destroyed only when the toolkit is idle. Callers still on the stack can thus return
            // before their widgets go away.
            window->closing |= PRJ_CLOSING;
            if (Widget shell = window->w.shell)
                XjtWidgetLater(shell, xjtWhenIdle, [shell] { XtDestroyWidget(shell); });
        }
        return nullptr;
    }
}

// Asks the back end for the state of one node and stores it, creating the info record on first
// use. A node that can't be placed is left untouched.
void RcRefreshNodeStatus(NodeItem *node)
{
    RcPlace place;
    char source[PRJ_PATH_MAX], directory[PRJ_PATH_MAX];
    if (!RcNodePlace(node, &place, source, directory))
        return;
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    if (!info) {
        info = reinterpret_cast<NodeRcInfo *>(XtCalloc(1, sizeof(NodeRcInfo)));
        info->module = place.module;
        PrjNodeSetRcInfo(node, info);
        // Read back after storing, so that the rest works on the record the node really holds.
        info = PrjNodeGetRcInfo(node);
        if (!info)
            return;
    }
    // Some back ends need the repository path before they can report a status. If it can't be
    // found, the node is taken to be uncontrolled: its record, flag and mark are removed, and the
    // error text is not shown.
    if (RcActionHasFlag(place.module, RCS_GET_STATUS, RCS_AF_NEEDS_REPOSITORY) && !info->repository) {
        long flags = 0;
        char *error = nullptr;
        int result = RcActionGetRepository(place, &info->repository, source, nullptr, nullptr, nullptr, &flags, &error);
        XtFree(error);
        if (result != 0) {
            PrjNodeSetRcInfo(node, nullptr);
            RcMarkNode(node, false);
            RcShowNodeMarks(node);
            return;
        }
    }
    long flags = RCS_RF_FULL_STATE;
    RCSFileEntry *entry = RcActionGetStatus(place, info->repository, source, &flags, nullptr);
    if (!entry)
        return;
    // The update must come before the entry is freed, since it copies the entry's strings.
    RcUpdateNodeInfo(node, info, entry);
    RcMarkNode(node, true);
    RcActionFreeRepositoryContents(place.module, entry);
    // Needed even though the update may already have redrawn the node: for a node just found to be
    // controlled, the flag was still off then and no mark was drawn.
    RcShowNodeMarks(node);
}

// Copies the entry into the record and acts on the change from the old state: a lost lock may lead
// to a question, a changed file without a lock goes on the desk. It can therefore open a dialog.
void RcUpdateNodeInfo(NodeItem *node, NodeRcInfo *info, RCSFileEntry *entry)
{
    if (!info || !entry)
        return;
    // Kept before the overwrite, because the tests below compare the old state with the new one.
    unsigned old = info->status;
    info->status = unsigned(entry->state);
    info->date = entry->date;
    struct {
        char **field;
        const char *value;
    } texts[] = {{&info->author, entry->author}, {&info->locker, entry->locker}, {&info->revision, entry->revision}};
    // A null value in the entry keeps the old text, and an equal text is not allocated again. The
    // record owns its strings, so an old one is freed before it is replaced.
    for (auto &t : texts)
        if (t.value && (!*t.field || strcmp(*t.field, t.value))) {
            XtFree(*t.field);
            *t.field = XtNewString(t.value);
        }
    ProjectWindow *window = node->window;
    bool lostLock = (old & RCS_FE_LOCKED) && !(info->status & RCS_FE_LOCKED);
    // A node that was locked and no longer is: during a running operation it is only redrawn,
    // without a question. Otherwise the user is asked if the node has a desk item.
    if (lostLock) {
        if (window && (window->rcFlags & PRJ_RC_BUSY))
            refreshItems(node);
        else if (PrjNodeGetDeskItem(node)) {
            char text[PRJ_PATH_MAX + 256];
            snprintf(text, sizeof text,
                     "Revision ^b%s^b is already unlocked.\nDo you want to remove node `^b%s^b' from desktop?",
                     info->revision ? info->revision : "", node->label ? node->label : "");
            if (askYes(window, text))
                RcDropWorkState(node);
            else
                refreshItems(node);
        } else
            refreshItems(node);
    } else if (old != info->status)
        refreshItems(node);
    // A changed file without a lock is put on the desk with its digest cleared and marked as not
    // recorded, so that an earlier digest is not taken for the present one.
    if ((info->status & RCS_FE_CHANGED) && !(info->status & RCS_FE_LOCKED) && !PrjNodeGetDeskItem(node)) {
        memset(info->digest, 0, sizeof info->digest);
        info->digestRecorded = False;
        // False matters here: a refresh would come back to this function while the node still has
        // no desk item, and the calls would go on nesting.
        RcPlaceOnDesk(node, info, False);
    }
}

// Returns the node's desk item, adding one if there is none. An existing item is returned before
// the refresh, so refreshFirst has no effect then. The result is null when the window has no desk
// or the item can't be added.
XtPointer RcPlaceOnDesk(NodeItem *node, NodeRcInfo *info, Boolean refreshFirst)
{
    if (XtPointer item = PrjNodeGetDeskItem(node))
        return item;
    if (refreshFirst)
        RcRefreshNodeStatus(node);
    (void)info;
    ProjectWindow *window = node->window;
    if (!window || !window->w.desk)
        return nullptr;
    int small = window->view ? window->view->smallIcons : 0;
    l_node *item = XmPrjDeskAddItem(window->w.desk, node->label ? node->label : "", PrjNodeIcon(node, small), node);
    if (!item)
        return nullptr;
    PrjNodeSetDeskItem(node, item);
    // Reserved now: a viewer of the node becomes its editor.
    PrjViewerBecomesEditor(node);
    return item;
}

// Lists the repository once and matches the result against the nodes in the tree, instead of
// asking for each node. A null folder stands for the whole project.
void RcRefreshFolderStatus(ProjectWindow *window, NodeItem *folder)
{
    if (!window || !window->model)
        return;
    // Module and options come from the nearest physical folder, while the listing itself is made
    // for the folder passed in. If that physical folder has no module, the project's is used.
    NodeItem *outer = folder;
    if (outer && !isPhysical(outer))
        outer = physicalFolderOf(outer);
    RCSModuleDescription *module = outer ? folderModule(outer) : nullptr;
    if (!module)
        module = static_cast<RCSModuleDescription *>(window->rcModule);
    if (!module)
        return;
    std::string directory = folder && folder->path ? folder->path : window->stableRoot;
    // A single folder is listed without its subfolders; the whole project is listed with them.
    long flags = folder ? RCS_RF_FULL_STATE | RCS_RF_NO_DESCEND : RCS_RF_FULL_STATE;
    char *options = outer && outer->properties && outer->properties->rcOptions ? outer->properties->rcOptions
                                                                               : window->rcOptions;
    if (!options && !outer) {
        char *fetched = RcGetProjectOptions(module, environmentOf(window), window->stableRoot);
        window->rcOptions = fetched ? fetched : XtNewString("");
        options = window->rcOptions;
    }
    RCSFileEntry *list =
        RcGetRepositoryContents(window->w.shell, window, folder, module, &options, directory.c_str(), &flags);
    // Without a list the nodes keep their present flags and marks.
    if (!list)
        return;
    XtPointer *data = nullptr;
    int count = 0;
    if (window->w.tree) {
        t_node *under = folder ? folder->treeItem : nullptr;
        count = XmPrjTreeGetChildrenUserList(window->w.tree, under, folder != nullptr, &data);
    }
    // A node can appear in the tree more than once. With the ids 7, 9, 7 the third item is
    // skipped; RcShowNodeMarks redraws all items of a node anyway.
    std::vector<int> seen;
    for (int i = 0; i < count; i++) {
        auto *node = static_cast<NodeItem *>(data[i]);
        if (!node || node->self != node)
            continue;
        bool dup = false;
        for (int id : seen)
            dup = dup || id == node->modelId;
        if (dup)
            continue;
        seen.push_back(node->modelId);
        bool directoryFolder = node->kind == PRJ_NODE_FOLDER && node->folderKind == 'D';
        // Only files and folders of the kinds 'D' and 'M' are matched against the listing.
        if (!(node->kind == PRJ_NODE_FILE || directoryFolder ||
              (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M')))
            continue;
        char path[PRJ_PATH_MAX];
        PrjNodeStablePath(path, node);
        RCSFileEntry *entry = list;
        // An entry matches by the node's stable path or by its own path, whichever form the back
        // end lists. The search leaves entry null if nothing fits.
        while (entry && strcmp(entry->path, path) && !(node->path && !strcmp(entry->path, node->path)))
            entry = entry->next;
        if (entry) {
            if (!directoryFolder && !node->fileType) {
                node->fileType = XtNewString("ANY");
                node->flags |= PRJ_NODE_EDITABLE;
            }
            // A fresh record is filled here instead of calling RcUpdateNodeInfo, so a listing of
            // many nodes neither asks about lost locks nor puts files on the desk. The strings are
            // copied because the list is freed at the end.
            auto *info = reinterpret_cast<NodeRcInfo *>(XtCalloc(1, sizeof(NodeRcInfo)));
            info->module = module;
            info->status = unsigned(entry->state);
            info->date = entry->date;
            info->author = entry->author ? XtNewString(entry->author) : nullptr;
            info->locker = entry->locker ? XtNewString(entry->locker) : nullptr;
            info->revision = entry->revision ? XtNewString(entry->revision) : nullptr;
            PrjNodeSetRcInfo(node, info);
            // A node missing from the listing loses its flag, and with it its mark. Folders of
            // kind 'D' are exempt and keep theirs.
            RcMarkNode(node, true);
        } else if (!directoryFolder && (node->flags & PRJ_NODE_RC))
            RcMarkNode(node, false);
        RcShowNodeMarks(node);
    }
    XtFree(reinterpret_cast<char *>(data));
    RcActionFreeRepositoryContents(module, list);
}

// Returns 0 to go ahead, 1 if a directory could not be reached or made, and 2 if the user
// declined. It prepares directories only and does not create the repository file. A new project is
// not asked.
int RcAskCreateRepository(NodeItem *node, const char *repository)
{
    ProjectWindow *window = node->window;
    if (!(window->state & PRJ_NEW)) {
        int answer;
        // The low byte says that the answer is to be reused, the next byte holds the answer. Yes
        // with the toggle set is stored as 0x101 and No as 0x001; Yes without it gives 0x100,
        // whose low byte is 0, so the question comes again.
        if (window->rcCreateQuestion & 0xff)
            answer = (window->rcCreateQuestion >> 8) & 0xff;
        else {
            char path[PRJ_PATH_MAX];
            PrjNodeStablePath(path, node);
            char text[PRJ_PATH_MAX + 128];
            snprintf(text, sizeof text,
                     "Revision Control repository for the node\n^b`%s'^b\ndoes not exist. Do you want to create it?",
                     path);
            Boolean toggle = False;
            if (window->w.tree)
                XmPrjTreeSetEditable(window->w.tree, True);
            answer = XjtShowDialogWithToggle(window->w.shell ? window->w.shell : xjtTopLevel, nullptr, text, nullptr,
                                             &toggle, XJT_STD_QUESTION)
                         ? 1
                         : 0;
            window->rcCreateQuestion = (toggle ? 1 : 0) | (answer << 8);
        }
        if (!answer)
            return 2;
    }
    // Without a repository path there are no directories to make, and the consent alone is the
    // result.
    if (!repository)
        return 0;
    Widget parent = window->w.shell ? window->w.shell : xjtTopLevel;
    // Relative paths below are meant from the stable root. Once this succeeds, the function must
    // reach the change back at its end, so later failures set result instead of returning.
    if (PrjChdirStableRoot(parent, window))
        return 1;
    std::string dir = repository;
    size_t slash = dir.rfind('/');
    int result = 0;
    // Makes the directory part of the path: "src/RCS/a.c,v" needs "src/RCS". A path without a
    // slash, or with its only slash in front, needs none.
    if (slash != std::string::npos && slash > 0 &&
        PrjMakeDirectories(parent, window, False, dir.substr(0, slash).c_str(), PrjCreationMode(1)) == 1)
        result = 1;
    char path[PRJ_PATH_MAX];
    PrjNodeStablePath(path, node);
    std::string file = path;
    slash = file.rfind('/');
    // The node's own directory is made only if its file does not exist yet and the first step
    // succeeded.
    if (!result && access(path, F_OK) != 0 && slash != std::string::npos && slash > 0 &&
        PrjMakeDirectories(parent, window, False, file.substr(0, slash).c_str(), PrjCreationMode(1)) == 1)
        result = 1;
    PrjChdirWorkingRoot(parent, window);
    return result;
}

// Returns 4 if the node is in a repository, 0 if one may be created, and 1 if revision control is
// off, the query failed, or creation was declined or not to be asked about. statusText must point
// to null or to a string that XtFree can release, as the old text is freed first.
int RcCheckNodeRepository(NodeItem *node, char **statusText, char **message, Boolean doNotAsk)
{
    if (statusText) {
        XtFree(*statusText);
        *statusText = nullptr;
    }
    if (!node || !node->window || node->window->rcMode == 1)
        return 1;
    RcPlace place;
    char source[PRJ_PATH_MAX], directory[PRJ_PATH_MAX];
    if (!RcNodePlace(node, &place, source, directory))
        return 1;
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    char *scratchRepository = nullptr, *scratchRevision = nullptr;
    // The back end writes straight into the record where the repository is still missing. If it is
    // known already, or there is no record, the path goes to a scratch variable that must be
    // stored or freed on each way out.
    char **repository = info && !info->repository ? &info->repository : &scratchRepository;
    char **revision = info ? &info->revision : &scratchRevision;
    bool exists = false;
    // Back ends that need no repository are asked for the plain status, unless the caller wants
    // the status text or message, which only the repository query delivers.
    if (RcActionHasFlag(place.module, RCS_GET_STATUS, RCS_AF_NEEDS_REPOSITORY) || statusText || message) {
        long flags = 0;
        char *error = nullptr;
        int result = RcActionGetRepository(place, repository, source, revision, message, statusText, &flags, &error);
        XtFree(error);
        if (result != 0) {
            XtFree(scratchRepository);
            XtFree(scratchRevision);
            return 1;
        }
        exists = (flags & RCS_RF_KNOWN) != 0;
    } else {
        long flags = 0;
        RCSFileEntry *entry = RcActionGetStatus(place, nullptr, source, &flags, nullptr);
        exists = entry != nullptr;
        RcActionFreeRepositoryContents(place.module, entry);
    }
    if (exists) {
        if (!info) {
            RcMarkNode(node, true);
            PrjNodeSetRepository(node, scratchRepository);
            PrjNodeSetRevision(node, scratchRevision);
            // Cleared because the strings were handed to the node; the frees further down must not
            // release them.
            scratchRepository = scratchRevision = nullptr;
            info = PrjNodeGetRcInfo(node);
            if (!info)
                return 4;
            info->module = place.module;
        }
        if (!info->revision) {
            char *status = nullptr;
            RcActionGetDefaultVersion(place, info->repository, source, &info->revision, &status, nullptr, nullptr);
            // The caller gets this status text only if the repository query left none; otherwise
            // it is freed here.
            if (statusText && !*statusText)
                *statusText = status;
            else
                XtFree(status);
        }
        XtFree(scratchRepository);
        XtFree(scratchRevision);
        return 4;
    }
    XtFree(scratchRevision);
    const char *path = *repository;
    if (!doNotAsk) {
        // With no path known there is nothing to ask about, and the result is 0 at once. Both a
        // refusal (2) and a failed directory (1) fall through to the final 1.
        if (!path || RcAskCreateRepository(node, path) == 0) {
            if (repository == &scratchRepository)
                PrjNodeSetRepository(node, scratchRepository);
            return 0;
        }
    }
    // Only the scratch path is freed; a path written into the record belongs to the record.
    if (repository == &scratchRepository)
        XtFree(scratchRepository);
    return 1;
}
