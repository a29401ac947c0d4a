// View areas of a project window: tabbed folders with the dependency tree,
// the working-files desk and a disk view, created when their page is first
// shown; sorting of the tree; the bars switched by the project options.
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/Text.h>
#include <Xm/PanedW.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "prjdnd.h"
#include "prjview.h"
#include "prjeditor.h"
#include "shell/toolcnf.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "base/paths.h"
#include "toolkit/desk.h"
#include "toolkit/dialogs.h"
#include "toolkit/menus.h"
#include "toolkit/paned.h"
#include "toolkit/widgetutil.h"
#include "widgets/ComboBox.h"
#include "widgets/FileSD.h"
#include "widgets/Folder.h"
#include "widgets/Paned.h"

// Builds the view areas of a project window, one folder widget per area in a paned window, and
// keeps track of which view is current. A folder starts with three pages marked by number in their
// user data; creating a view clears the mark, so a page change can tell what is still to be made.
// The first tree and first desk are the mothers that later trees, desks and clones depend on,
// which is why area removal and unsplitting spare them. Focus and selection callbacks lead to
// PrjSetCurrentPane, which updates the current and previous view, the highlighted folder and the
// menu. A disk view carries its own heap record and a timer, both given up in its destroy
// callback. Code that destroys a view must first redirect the window's pointers to it.
Widget PrjFindFolderWidget(Widget w)
{
    for (; w; w = XtParent(w))
        if (XtIsSubclass(w, xmFolderWidgetClass))
            return w;
    return nullptr;
}

// 0-based index of the view area that holds W, or -1.
static int viewAreaIndex(ProjectWindow *window, Widget w)
{
    // The panes of the views pane are the folders themselves, so W is first raised to its
    // enclosing folder and that is what the panes are compared with. A widget outside a folder
    // gives a null folder, which matches no pane and leaves -1.
    Widget folder = PrjFindFolderWidget(w);
    WidgetList panes = nullptr;
    int count = window->w.viewsPane ? XjtGetPanedWindowPanes(window->w.viewsPane, &panes, True) : 0;
    int index = -1;
    for (int i = 0; i < count; i++)
        if (panes[i] == folder)
            index = i;
    // The pane list is an allocated array that the caller releases; it is still null when the
    // window has no views pane, which XtFree accepts.
    XtFree(reinterpret_cast<char *>(panes));
    return index;
}

// Takes the result of viewAreaIndex as it comes: -1, or an index past the saved areas, gives null,
// so an area added beyond the saved ones starts with defaults. With two saved areas, indices 0 and
// 1 find one and 2 does not.
static const ViewArea *savedArea(ProjectWindow *window, int index)
{
    return index >= 0 && index < window->view->viewAreaCount ? &window->view->viewAreas[index] : nullptr;
}

// ---- views ------------------------------------------------------------------

struct PopupMenuEntry {
    // The view is the key; the two popups are the menus PrjViewPopups hands back for it. The
    // record comes from XtCalloc and must be released with XtFree, not delete.
    Widget view, filePopup, folderPopup;
};

// Destroy callback of a registered view. It takes the view's entry out of the list so that a later
// lookup can't hand out popups for a widget that is gone.
static void removePopupEntry(Widget w, XtPointer closure, XtPointer)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!window->popupMenus)
        return;
    for (l_node *n = window->popupMenus->head; n; n = n->next)
        if (static_cast<PopupMenuEntry *>(n->data)->view == w) {
            // The record is released before its list node is removed, and the function returns at
            // once, because the loop must not step on from a deleted node.
            XtFree(static_cast<char *>(n->data));
            l_delete(window->popupMenus, n);
            return;
        }
}

// The list is made on the first registration, so a null popupMenus simply means that no view has
// registered yet. Registering the same view twice would append a second entry, while PrjViewPopups
// returns the first one it meets.
void PrjRegisterViewPopups(ProjectWindow *window, Widget view, Widget filePopup, Widget folderPopup)
{
    if (!window->popupMenus)
        window->popupMenus = l_create(nullptr, nullptr);
    auto *entry = reinterpret_cast<PopupMenuEntry *>(XtCalloc(1, sizeof(PopupMenuEntry)));
    *entry = {view, filePopup, folderPopup};
    l_append(window->popupMenus, entry);
    // Ties the entry's life to the view's: without this callback the list would keep the address
    // of a destroyed widget.
    XtAddCallback(view, XmNdestroyCallback, removePopupEntry, window);
}

// On False the two output arguments are left untouched, so a caller must test the result before
// using them.
Boolean PrjViewPopups(ProjectWindow *window, Widget view, Widget *filePopup, Widget *folderPopup)
{
    for (l_node *n = window->popupMenus ? window->popupMenus->head : nullptr; n; n = n->next) {
        auto *entry = static_cast<PopupMenuEntry *>(n->data);
        if (entry->view == view) {
            *filePopup = entry->filePopup;
            *folderPopup = entry->folderPopup;
            return True;
        }
    }
    return False;
}

void PrjCreateTreeView(Widget page, ProjectWindow *window)
{
    // The saved area is found by the position of the page's folder in the views pane, so the
    // folder has to be a pane there before its views are created.
    int index = viewAreaIndex(window, page);
    Widget tree = PrjCreateDependencyTree(page, window, "prjTree");
    PrjCreateTreePopups(window, tree);
    // The size goes to the tree's parent, the scrolling widget around it, since that is what the
    // page lays out.
    XtVaSetValues(XtParent(tree), XmNwidth, 300, XmNheight, 320, nullptr);
    if (const ViewArea *area = savedArea(window, index))
        XmPrjTreeSetOrigins(tree, area->treeOrigin[0], area->treeOrigin[1]);
}

// The desks' callbacks come from the mother desk: the desk acted in is
// the one (mother or clone) whose window the event came to.
static Widget deskActedIn(Widget mother, const XmPrjDeskCallbackStruct *cbs)
{
    // The event's window is mapped back to a widget. Without an event, or when the window belongs
    // to no desk of this mother, the mother herself is the answer.
    Widget w = cbs && cbs->event ? XtWindowToWidget(XtDisplay(mother), cbs->event->xany.window) : nullptr;
    Widget of = nullptr;
    if (w && XtIsSubclass(w, xmPrjDeskWidgetClass))
        XtVaGetValues(w, XmNmother, &of, nullptr);
    return of == mother ? w : mother;
}

static void PrjDeskFocusCallback(Widget w, XtPointer closure, XtPointer call)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!PrjCheckWindowRecord(window, False))
        return;
    // The selection is asked of the mother, on whom the callback is registered, while the pane
    // made current may be one of her clones.
    l_node *item = XmPrjDeskGetSelectedItem(w);
    // The client data counts as a node only if its self field points back to its own address.
    // Otherwise null is passed on, and the desk becomes current without a node to show.
    auto *node = static_cast<NodeItem *>(item ? XmPrjDeskGetClientDataFromItem(item) : nullptr);
    PrjSetCurrentPane(window, deskActedIn(w, static_cast<XmPrjDeskCallbackStruct *>(call)),
                      node && node->self == node ? node : nullptr);
}

// A double click or Return on a desk item opens its node in the editor.
static void PrjDeskDefaultAction(Widget, XtPointer closure, XtPointer call)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    auto *cbs = static_cast<XmPrjDeskCallbackStruct *>(call);
    auto *node = static_cast<NodeItem *>(cbs ? cbs->clientData : nullptr);
    // Besides the self test, the node must belong to the window the callback was registered for; a
    // null call structure or missing client data ends here too.
    if (PrjCheckWindowRecord(window, False) && node && node->self == node && node->window == window)
        PrjOpenNodeDefault(node);
}

void PrjCreateDeskView(Widget page, ProjectWindow *window)
{
    static XtTranslations translations = nullptr;
    // The action and the parsed translations are set up once for the program and shared by the
    // desks created later. The static pointer doubles as the flag that this was done.
    if (!translations) {
        static XtActionsRec actions[] = {{(String) "PrjDeskPopupMenu", PrjDeskPopupMenu}};
        XtAppAddActions(XtWidgetToApplicationContext(page), actions, 1);
        translations = XtParseTranslationTable("#override <Btn3Down>: PrjDeskPopupMenu()\n");
    }
    int index = viewAreaIndex(window, page);
    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNwidth, 200), n++;
    XtSetArg(args[n], XmNheight, 150), n++;
    XtSetArg(args[n], XmNuserData, window), n++;
    XtSetArg(args[n], XmNselectionPolicy, 1), n++;
    // A desk created while the window already has one is given that one as its mother and becomes
    // a clone. With this argument at most five of the six slots are used.
    if (window->w.desk)
        XtSetArg(args[n], XmNmother, window->w.desk), n++;
    Widget desk = XmCreatePrjDesk(page, (char *)"prjDesk", args, n);
    XtOverrideTranslations(desk, translations);
    PrjCreateDeskPopup(window, desk);
    // The first desk becomes the mother. She alone gets the callbacks and the drop site here, and
    // deskActedIn later finds out which clone an event really came from.
    if (!window->w.desk) {
        XmFontList fonts = nullptr;
        XtVaGetValues(desk, XmNfontList, &fonts, nullptr);
        if (fonts) {
            // Both icon sizes start with a copy of the desk's own font list. The window holds
            // these copies, so either slot can be set on the desk again when the icon size
            // changes.
            window->deskFonts[0] = XmFontListCopy(fonts);
            window->deskFonts[1] = XmFontListCopy(fonts);
        }
        window->w.desk = desk;
        XtAddCallback(desk, XmNselectionChanged, PrjDeskFocusCallback, window);
        XtAddCallback(desk, XmNfocusCallback, PrjDeskFocusCallback, window);
        XtAddCallback(desk, XmNdefaultActionCallback, PrjDeskDefaultAction, window);
        PrjRegisterDropSite(desk);
    }
    // Index 1 is the font for small icons and 0 the one for large icons. PrjResetDeskIcons uses
    // the same rule, and the two must agree.
    if (window->deskFonts[window->view->smallIcons ? 1 : 0])
        XtVaSetValues(desk, XmNfontList, window->deskFonts[window->view->smallIcons ? 1 : 0], nullptr);
    (void)savedArea(window, index); // the desk keeps no scrolled origin of its own yet
    XtManageChild(desk);
}

// Applies the current icon size to the mother desk: the items get the icon PrjNodeIcon picks for
// that size, and then the matching font is set. Items whose client data fails the self test are
// passed over.
void PrjResetDeskIcons(ProjectWindow *window)
{
    Widget desk = window->w.desk;
    l_node **items = nullptr;
    int count = XmPrjDeskGetIdList(desk, &items);
    for (int i = 0; i < count; i++) {
        auto *node = static_cast<NodeItem *>(XmPrjDeskGetClientDataFromItem(items[i]));
        if (node && node->self == node)
            XmPrjDeskRenameItem(desk, nullptr, PrjNodeIcon(node, window->view->smallIcons), items[i]);
    }
    // Frees just the array that carried the item pointers; the items stay in the desk.
    XtFree(reinterpret_cast<char *>(items));
    if (window->deskFonts[window->view->smallIcons ? 1 : 0])
        XtVaSetValues(desk, XmNfontList, window->deskFonts[window->view->smallIcons ? 1 : 0], nullptr);
}

// ---- the disk view ---------------------------------------------------------
//
// A file selection desk "Disk" with, under its panes, a combo box showing
// its directory ("Home/", "Project/" or the path) and the number of entries.

XmFileSDGetIconProc prjDiskIconProc = nullptr;
// When set, this and the icon procedure are passed to a disk view as it is created. Changing them
// later does not reach the views that already exist.
const char *prjDiskPatterns = nullptr;

static const char defaultDiskLayout[] =
    "Name:0,%30;User:1,%8;Group:2,%9;Size:3,%10;Date:4,%16;Permissions:5,%18;Link to:6,%10";

// Null until the first disk view is created. Kept at file level because diskListChanged has to
// apply the translations again to a new file pane.
static XtTranslations diskTranslations = nullptr;

// How often a shown disk view looks whether its directory changed on disk.
#define PRJ_DISK_WATCH_MS 1000

// State of one disk view. PrjCreateDiskView allocates it and stores it as user data of the
// "diskInfo" form, where diskOf finds it; freeDisk deletes it when the view is destroyed. It holds
// strings, so it needs new and delete rather than XtMalloc and XtFree.
struct DiskView {
    ProjectWindow *window;
    Widget desk, combo, label;
    // Empty until the first listing is reported, and kept without trailing slashes, as shownName
    // and the parent search in watchDisk expect.
    std::string directory;
    struct stat seen {};        /* the directory as it was when last listed */
    // Identifies the pending timeout, renewed at each tick, so that freeDisk can cancel it.
    XtIntervalId watch = 0;
    std::string told;           /* what the view last said on the status line */
};

// Says TEXT on the window's status line for the disk view.
static void tellStatus(DiskView *disk, const std::string &text)
{
    // The text is remembered so that clearStatus can later tell this view's own message from one
    // that something else has put there.
    disk->told = text;
    PrjSetStatusText(text.c_str(), disk->window);
}

// A folder is shown again: what the view said of a missing one goes.
static void clearStatus(DiskView *disk)
{
    if (disk->told.empty())
        return;
    // The line goes back to "Ready" just when it still shows what this view said; a newer message
    // from elsewhere is kept. The remembered text is dropped in both cases.
    char *now = disk->window->w.statusLine ? XjtGetShortHelp(disk->window->w.statusLine) : nullptr;
    if (now && disk->told == now)
        PrjSetStatusText("Ready", disk->window);
    XtFree(now);
    disk->told.clear();
}

// Doubles as the test for a usable disk view. Null, a widget of another class, or a desk whose
// "diskInfo" child does not exist yet all give null, and the public functions on disk views rely
// on that.
static DiskView *diskOf(Widget disk)
{
    XtPointer data = nullptr;
    Widget info = disk && XtIsSubclass(disk, xmFileSelectionDeskWidgetClass) ? XtNameToWidget(disk, "diskInfo")
                                                                             : nullptr;
    if (info)
        XtVaGetValues(info, XmNuserData, &data, nullptr);
    return static_cast<DiskView *>(data);
}

// Page 3 is the disk page in the order PrjCreateViewFolder makes them. The result is null while
// that page has not been shown, because its "Disk" child is created on demand.
Widget PrjFindDiskView(Widget folder)
{
    Widget page = folder ? XmFolderGetPageWidget(folder, XmFolderGetFolderIdByPageNumber(folder, 3)) : nullptr;
    return page ? XtNameToWidget(page, "Disk") : nullptr;
}

Widget PrjActiveView(Widget folder, Widget *focus)
{
    Widget page = folder ? XmFolderGetActivePageWidget(folder) : nullptr;
    int number = page ? XmFolderGetPageNumberByFolderId(folder, XmFolderGetActivePage(folder)) : 0;
    // The tree sits inside a scrolling widget below the page, hence the wildcard, while the desk
    // is a direct child. On a split page the lookup goes by "prjTree" and so does not name the
    // clone, which PrjSplitTree calls "depTreeClone".
    Widget view = number == 1 ? XtNameToWidget(page, "*prjTree")
                  : number == 2 ? XtNameToWidget(page, "prjDesk")
                  : number == 3 ? PrjFindDiskView(folder)
                                : nullptr;
    if (focus) {
        *focus = view;
        // The keyboard focus of a disk view belongs on its file pane, not on the compound widget,
        // so the focus differs from the returned view here.
        if (view && number == 3)
            XtVaGetValues(view, XmNfileDesk, focus, nullptr);
    }
    return view;
}

// Makes directory names comparable as text: "/work/src//" becomes "/work/src", but "/" stays "/"
// because the last character is not removed. Null gives an empty string.
static std::string withoutSlash(const char *path)
{
    std::string dir = path ? path : "";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// The home directory is tested first, so a project rooted there is shown as "Home/". diskChoice
// turns the two short names back into paths; a change to either name has to be made there and in
// the combo box's fixed items as well.
static std::string shownName(DiskView *disk, const std::string &directory)
{
    const char *home = xjtHOME ? xjtHOME : XjtGetHomeDir();
    if (home && directory == withoutSlash(home))
        return "Home/";
    if (directory == withoutSlash(disk->window->stableRoot))
        return "Project/";
    return directory;
}

// A directory may be asked for before the view is ready or on some other widget; the diskOf test
// makes that do nothing.
void PrjDiskViewShow(Widget disk, const char *directory)
{
    if (diskOf(disk) && directory)
        XmFileSelectionDeskShowDirectory(disk, directory);
}

// The file list changed: its directory goes into the combo box, the number
// of entries into the label; the popup translation onto the file pane,
// which changes with the representation.
static void diskListChanged(Widget desk, XtPointer closure, XtPointer call)
{
    auto *disk = static_cast<DiskView *>(closure);
    auto *cbs = static_cast<XmFileSelectionDeskCallbackStruct *>(call);
    if (!cbs || !cbs->directory)
        return;
    disk->directory = withoutSlash(cbs->directory);
    // Remembers the directory's times and inode at the moment of listing, as the base watchDisk
    // compares with. If stat fails the record is zeroed, so a directory that can be read again
    // counts as changed.
    if (stat(disk->directory.c_str(), &disk->seen) != 0)
        disk->seen = {};
    XmString shown = XmStringCreateLocalized(const_cast<char *>(shownName(disk, disk->directory).c_str()));
    XjtComboBoxAddItem(disk->combo, shown, 0, True);
    XjtComboBoxSelectItem(disk->combo, shown, False);
    XmStringFree(shown);
    int count = 0;
    XtVaGetValues(desk, XmNitemCount, &count, nullptr);
    char text[64];
    // The largest case fits easily: a 32-bit number takes at most 11 characters, " node(s)" adds 8
    // and the terminator makes 20 of the 64 bytes.
    snprintf(text, sizeof text, "%d node(s)", count);
    XmString label = XmStringCreateLocalized(text);
    XtVaSetValues(disk->label, XmNlabelString, label, nullptr);
    XmStringFree(label);
    Widget pane = nullptr;
    XtVaGetValues(desk, XmNfileDesk, &pane, nullptr);
    if (pane)
        XtOverrideTranslations(pane, diskTranslations);
}

// Serves both the selection and the activate callback of the combo box. A chosen item is taken
// from the call data; without one the text in the field is used, so a typed path works too.
static void diskChoice(Widget, XtPointer closure, XtPointer call)
{
    auto *disk = static_cast<DiskView *>(closure);
    auto *cbs = static_cast<XjtComboBoxCallbackStruct *>(call);
    char *text = nullptr;
    if (cbs && cbs->item)
        XmStringGetLtoR(cbs->item, XmFONTLIST_DEFAULT_TAG, &text);
    else if (Widget field = XjtComboBoxGetText(disk->combo))
        text = XmTextGetString(field);
    if (!text)
        return;
    std::string dir = text;
    XtFree(text);
    if (dir == "Home/")
        dir = "~";
    else if (dir == "Project/")
        dir = disk->window->stableRoot;
    if (dir.empty())
        return;
    // "Home/" has become "~" by now, so it is expanded by the same step as a typed "~/src". If the
    // expansion returns null, the text is used as it stands.
    char *expanded = XjtExpandTilde(dir.c_str());
    std::string path = expanded ? expanded : dir;
    XtFree(expanded);
    struct stat st;
    // Checked before the view is touched, so a bad entry leaves the present listing alone. The
    // message quotes the name before expansion: "~/none" is reported as "~/none".
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        XjtBell(disk->desk);
        tellStatus(disk, "No such folder: " + dir);
        return;
    }
    clearStatus(disk);
    XmFileSelectionDeskShowDirectory(disk->desk, path.c_str());
    // Fetched after the new directory is shown, as the pane can be a different widget then. The
    // focus moves from the combo box into the listing.
    Widget pane = nullptr;
    XtVaGetValues(disk->desk, XmNfileDesk, &pane, nullptr);
    if (pane)
        XmProcessTraversal(pane, XmTRAVERSE_CURRENT);
}

// Focus and selection make the disk view the window's current view; the
// status line names the entry and its kind.
static void PrjDiskFocusCallback(Widget desk, XtPointer closure, XtPointer call)
{
    auto *disk = static_cast<DiskView *>(closure);
    ProjectWindow *window = disk->window;
    if (!PrjCheckWindowRecord(window, False))
        return;
    auto *cbs = static_cast<XmFileSelectionDeskCallbackStruct *>(call);
    // The status line is written only once the shell and the view are realized and the view is
    // managed, so selections made while the window is being built do not overwrite it.
    if (cbs && cbs->stat && cbs->path && window->w.shell && XtIsRealized(window->w.shell) && XtIsRealized(desk) &&
        XtIsManaged(desk)) {
        std::string kind = "Unknown";
        if (S_ISDIR(cbs->stat->st_mode)) {
            kind = "Directory";
        } else if (S_ISREG(cbs->stat->st_mode)) {
            // A regular file without a known type or description keeps "Unknown", as do devices,
            // sockets and the like, which pass neither of the two tests.
            AppFileType *type = AppFileTypeOfPath(cbs->path);
            if (type && type->description && *type->description)
                kind = type->description;
        }
        std::string text;
        // Copies the path while folding runs of slashes into one: "//usr///lib" becomes
        // "/usr/lib". The first slash is kept because the text is still empty then.
        for (const char *c = cbs->path; *c; c++)
            if (*c != '/' || text.empty() || text.back() != '/')
                text += *c;
        text += "  (" + kind + ")";
        PrjSetStatusText(text.c_str(), window);
        // These two marks of the status area don't apply to a disk entry. They are unmapped rather
        // than unmanaged, so they keep their place and the status area is not laid out again.
        for (const char *mark : {"*rcs", "*edit"})
            if (Widget w = window->w.statusArea ? XtNameToWidget(window->w.statusArea, mark) : nullptr)
                XtSetMappedWhenManaged(w, False);
    }
    // A selection inside the view that is already current skips the call; a focus event goes
    // through regardless, so that the menu follows.
    if (window->w.currentView != desk || (cbs && cbs->reason == XmCR_FOCUS))
        PrjSetCurrentPane(window, desk, nullptr);
}

// Common point through which the focus callbacks and takeViewArea make a view current. A null node
// leaves the menu and node information as they are, except for a disk view, which has no nodes and
// sets the menu without one.
void PrjSetCurrentPane(ProjectWindow *window, Widget pane, NodeItem *node)
{
    if (!PrjCheckWindowRecord(window, False) || !pane || pane->core.being_destroyed)
        return;
    // The previous view changes only on a real switch. Focusing the same pane twice must not make
    // it its own predecessor.
    if (window->w.currentView != pane)
        window->w.previousView = window->w.currentView;
    window->w.currentView = pane;
    Widget folder = PrjFindFolderWidget(pane);
    // The highlight moves between folders just when the folder differs, and not before the shell
    // is realized. The old folder may be on its way out, so it is tested before its resource is
    // set.
    if (folder && window->w.shell && XtIsRealized(window->w.shell) && folder != window->w.lastHighlighted) {
        Widget last = window->w.lastHighlighted;
        if (last && !last->core.being_destroyed)
            XtVaSetValues(last, XmNuseHighlight, False, nullptr);
        XtVaSetValues(folder, XmNuseHighlight, True, nullptr);
        window->w.lastHighlighted = folder;
    }
    if (XtIsSubclass(pane, xmFileSelectionDeskWidgetClass)) {
        PrjUpdateRcMenu(window, nullptr);
    } else if (node && node->self == node) {
        PrjUpdateRcMenu(window, node);
        PrjShowNodeInfo(node, False);
    }
}

static void forgetFilterDisk(ProjectWindow *window, Widget disk);

// True when a subdirectory the directory tree shows under the current
// directory is gone from the disk.
static bool treeLost(DiskView *disk)
{
    Widget tree = nullptr;
    XtVaGetValues(disk->desk, XmNdirectoryTree, &tree, nullptr);
    t_node *current = tree ? XmPrjTreeGetSelectedItem(tree) : nullptr;
    // Looks at one level only, the direct children of the selected tree item, and joins their
    // names to the listed directory. stat follows links, so a link whose target has gone counts as
    // lost as well.
    for (t_node *child = current ? current->first_child : nullptr; child; child = child->next_sibling) {
        const char *name = XmPrjTreeGetNameItem(tree, child);
        struct stat st;
        if (name && stat((disk->directory + "/" + name).c_str(), &st) != 0)
            return true;
    }
    return false;
}

// While the view is on the screen, a change of its directory on disk lists
// it again; a directory removed from outside gives way to the nearest one
// that is left, and the status line says so.
static void watchDisk(XtPointer closure, XtIntervalId *)
{
    auto *disk = static_cast<DiskView *>(closure);
    // Xt timeouts fire once, so the next one is set first. Every early return below then keeps the
    // watch running, and disk->watch holds an id that freeDisk can cancel.
    disk->watch = XtAppAddTimeOut(XtWidgetToApplicationContext(disk->desk), PRJ_DISK_WATCH_MS, watchDisk, disk);
    Widget desk = disk->desk;
    XWindowAttributes a;
    // Nothing is checked before the first listing has set the directory, nor while the view's
    // window is not viewable, for example on a hidden page. The comparison below catches up once
    // it is shown again.
    if (disk->directory.empty() || !XtIsRealized(desk) || !XGetWindowAttributes(XtDisplay(desk), XtWindow(desk), &a) ||
        a.map_state != IsViewable)
        return;
    struct stat st;
    if (stat(disk->directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::string gone = disk->directory, left = gone;
        // Cuts off one component per turn until a directory is found. If "/a/b/c" and "/a/b" are
        // gone, left becomes "/a/b", then "/a", where stat succeeds. A name like "/a" has its
        // slash at 0 and turns into "/", which ends the loop without a test.
        do {
            size_t slash = left.rfind('/');
            left = slash == 0 || slash == std::string::npos ? "/" : left.substr(0, slash);
        } while (left != "/" && (stat(left.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)));
        XmFileSelectionDeskShowDirectory(desk, left.c_str());
        // Said after the new directory is shown, so that a status text set during that listing
        // does not hide the message.
        tellStatus(disk, "The folder " + gone + " no longer exists.");
        return;
    }
    // Seconds and nanoseconds are both compared, so two changes within a second are noticed where
    // the file system records them. The inode catches a directory that was replaced by another of
    // the same name.
    if (st.st_mtim.tv_sec == disk->seen.st_mtim.tv_sec && st.st_mtim.tv_nsec == disk->seen.st_mtim.tv_nsec &&
        st.st_ctim.tv_sec == disk->seen.st_ctim.tv_sec && st.st_ctim.tv_nsec == disk->seen.st_ctim.tv_nsec &&
        st.st_ino == disk->seen.st_ino)
        return;
    // Stored before the update, so the same change isn't acted on again at the next tick even if
    // the update reports no new list.
    disk->seen = st;
    XmFileSelectionDeskUpdate(desk, treeLost(disk) ? 0 : 1);
}

// Destroy callback of the disk view and the one place that deletes its record. The timer goes
// first, since it would otherwise fire with a deleted closure.
static void freeDisk(Widget, XtPointer closure, XtPointer)
{
    auto *disk = static_cast<DiskView *>(closure);
    if (disk->watch)
        XtRemoveTimeOut(disk->watch);
    // The window record may already be gone when the whole window is closed, so it is checked
    // before being written to. Pointers to this view are then replaced: the current view falls
    // back to the mother tree and the previous one to null.
    if (PrjCheckWindowRecord(disk->window, False)) {
        forgetFilterDisk(disk->window, disk->desk);
        if (disk->window->w.currentView == disk->desk)
            disk->window->w.currentView = disk->window->w.tree;
        if (disk->window->w.previousView == disk->desk)
            disk->window->w.previousView = nullptr;
    }
    delete disk;
}

// Forces the directory tree's pane of a restored disk view to its saved
// extent, then lets the user move the sash again.
static void restoreDirTreeSize(Widget desk, const ViewArea *area)
{
    Widget tree = nullptr;
    XtVaGetValues(desk, XmNdirectoryTree, &tree, nullptr);
    // The pane to size is two levels above the tree. The test that follows accepts it only if its
    // own parent is a paned window, and a saved extent of 0 means there is nothing to restore.
    Widget pane = tree && XtParent(tree) ? XtParent(XtParent(tree)) : nullptr;
    if (!pane || !area->dirTreeWidth || !XtParent(pane) || !XmIsPanedWindow(XtParent(pane)))
        return;
    XtUnmanageChild(pane);
    Dimension size = area->dirTreeWidth;
    // With equal minimum and maximum the paned window has no choice but the saved size. An area
    // with orientation 1 stacks its panes, so the extent is a height there and a width otherwise.
    XtVaSetValues(pane, XmNpaneMinimum, size, XmNpaneMaximum, size, area->orientation == 1 ? XmNheight : XmNwidth,
                  size, nullptr);
    XjtConfigureSash(XtParent(pane), False);
    XtManageChild(pane);
    // The limits are opened after the pane is managed again; opened earlier, they would not force
    // the size.
    XtVaSetValues(pane, XmNpaneMinimum, 1, XmNpaneMaximum, 10000, nullptr);
}

// Creates the file selection desk from the saved area, or from defaults when there is none, then
// hangs the directory combo box, the count label and the watch on it. The desk is managed last,
// when its parts and restored size are in place.
void PrjCreateDiskView(Widget page, ProjectWindow *window)
{
    if (!diskTranslations) {
        static XtActionsRec actions[] = {{(String) "PrjFileSDPopupMenu", PrjFileDeskPopupMenu}};
        XtAppAddActions(XtWidgetToApplicationContext(page), actions, 1);
        diskTranslations = XtParseTranslationTable("#override <Btn3Down>: PrjFileSDPopupMenu()\n");
    }
    int index = viewAreaIndex(window, page);
    const ViewArea *area = savedArea(window, index);
    // Created once and kept, because the desk holds it as a resource and later disk views share
    // it. It must not be freed after use like the cursor in PrjViewPageChanged.
    static Cursor busy = XCreateFontCursor(XtDisplay(page), 150 /* XC_watch */);
    // At most 20 of the 32 slots are filled when every optional argument is present: 12 up to the
    // icon procedure, 1 for the layout, 6 from the saved area and 1 for the directory.
    Arg args[32];
    int n = 0;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM), n++;
    XtSetArg(args[n], XmNbottomAttachment, XmATTACH_FORM), n++;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM), n++;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM), n++;
    XtSetArg(args[n], XmNuserData, window), n++;
    XtSetArg(args[n], XmNuseFileDesk, True), n++;
    XtSetArg(args[n], XmNuseBusyCursor, True), n++;
    XtSetArg(args[n], XmNbusyCursor, busy), n++;
    XtSetArg(args[n], XmNselectionPolicy, 1), n++;
    XtSetArg(args[n], XmNselectionDeskType, 0), n++;
    if (prjDiskPatterns)
        XtSetArg(args[n], XmNpatternsDescription, prjDiskPatterns), n++;
    if (prjDiskIconProc)
        XtSetArg(args[n], XmNgetIconProc, prjDiskIconProc), n++;
    const char *layout = area && area->fullInfoLayout && *area->fullInfoLayout ? area->fullInfoLayout
                                                                                : defaultDiskLayout;
    XtSetArg(args[n], XmNfullInfoLayoutString, layout), n++;
    if (area) {
        XtSetArg(args[n], XmNrepresentation, area->representation), n++;
        XtSetArg(args[n], XmNsortColumn, area->sortColumn), n++;
        XtSetArg(args[n], XmNsortDirection, area->sortDescending), n++;
        XtSetArg(args[n], XmNpatternPosition, area->filterPosition), n++;
        XtSetArg(args[n], XmNpaneOrientation, area->orientation == 1 ? XmVERTICAL : XmHORIZONTAL), n++;
        // Position 0 stands for a filter typed as text rather than picked from the list, so the
        // pattern itself must be passed; an empty one becomes "*". PrjDiskFilterDialog draws the
        // same line between 0 and higher positions.
        if (area->filterPosition == 0)
            XtSetArg(args[n], XmNpattern, area->filterPattern && *area->filterPattern ? area->filterPattern : "*"),
                n++;
    }
    // Without a saved directory the view opens at the project's root.
    const char *directory = area && area->directory && *area->directory ? area->directory : window->stableRoot;
    XtSetArg(args[n], XmNdirectory, directory), n++;
    Widget desk = XmCreateFileSelectionDesk(page, (char *)"Disk", args, n);
    XtOverrideTranslations(desk, diskTranslations);
    Widget tree = nullptr;
    XtVaGetValues(desk, XmNdirectoryTree, &tree, nullptr);
    if (tree)
        XtOverrideTranslations(tree, diskTranslations);

    auto *disk = new DiskView{};
    disk->window = window;
    disk->desk = desk;
    // Created unmanaged and managed once its children exist. Its user data makes the desk
    // recognisable: from here on diskOf returns the record.
    Widget info = XtVaCreateWidget("diskInfo", xmFormWidgetClass, desk, XmNuserData, disk, nullptr);
    XmString scanning = XmStringCreateLocalized(const_cast<char *>(" Scanning..."));
    // Made before the combo box, whose right edge is attached to it. The scanning text stands
    // until diskListChanged puts in the first count.
    disk->label = XtVaCreateManagedWidget("diskCount", xmLabelWidgetClass, info, XmNlabelString, scanning,
                                          XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                          XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 4, nullptr);
    XmStringFree(scanning);
    disk->combo = XtVaCreateManagedWidget("diskDirectory", xjtComboBoxWidgetClass, info, XmNcomboBoxType, 1,
                                          XmNshadowThickness, 7, XmNmarginHeight, 0, XmNuserData, window,
                                          XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                          XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_WIDGET,
                                          XmNrightWidget, disk->label, nullptr);
    for (const char *item : {"Home/", "Project/"}) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(item));
        XjtComboBoxAddItem(disk->combo, s, 0, True);
        XmStringFree(s);
    }
    XtAddCallback(disk->combo, XmNselectionCallback, diskChoice, disk);
    XtAddCallback(disk->combo, XmNactivateCallback, diskChoice, disk);
    XtManageChild(info);
    XtAddCallback(desk, XmNfocusCallback, PrjDiskFocusCallback, disk);
    XtAddCallback(desk, XmNsingleSelectionCallback, PrjDiskFocusCallback, disk);
    // Added after the label and combo box exist, because diskListChanged writes to both of them.
    XtAddCallback(desk, XmNfileListChangedCallback, diskListChanged, disk);
    XtAddCallback(desk, XmNdestroyCallback, freeDisk, disk);
    disk->watch = XtAppAddTimeOut(XtWidgetToApplicationContext(desk), PRJ_DISK_WATCH_MS, watchDisk, disk);
    PrjCreateDiskPopup(window, desk);
    if (area)
        restoreDirTreeSize(desk, area);
    XtManageChild(desk);
}

// ---- the disk filter dialog ---------------------------------------------------

// The disk view the filter dialog's combo box serves (its userData).
static Widget filterDisk(Widget w)
{
    XtPointer data = nullptr;
    // The dialog serves whichever disk view was set last, so the view is looked up at each event
    // instead of being fixed in a callback closure. Both the combo box and its text field carry
    // it, since callbacks start from the one and the action from the other.
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    auto *disk = static_cast<Widget>(data);
    return disk && !disk->core.being_destroyed && diskOf(disk) ? disk : nullptr;
}

// A click or a space in the filter text makes it editable and shows the
// patterns of the view's filter.
static void activateFilter(Widget text, XEvent *, String *, Cardinal *)
{
    Widget disk = filterDisk(text);
    // Once the text is editable the action does nothing more, so another click does not replace
    // what the user has typed.
    if (!disk || XmTextGetEditable(text))
        return;
    XmTextSetEditable(text, True);
    XtVaSetValues(text, XmNcursorPositionVisible, True, nullptr);
    int position = 0;
    const char *pattern = XmFileSDGetFilterPatternString(disk, &position);
    char *now = XmTextGetString(text);
    // The text is set only if it differs, which avoids needless change events and cursor movement.
    if (pattern && strcmp(now, pattern))
        XmTextSetString(text, const_cast<char *>(pattern));
    XtFree(now);
}

static void filterChosen(Widget combo, XtPointer, XtPointer call)
{
    auto *cbs = static_cast<XjtComboBoxCallbackStruct *>(call);
    if (Widget disk = filterDisk(combo)) {
        XmFileSDShowNewPattern(disk, combo, cbs && cbs->reason == XmCR_ACTIVATE, cbs ? cbs->event : nullptr);
        XmFileSDSetRealPattern(disk, XjtComboBoxGetText(combo));
    }
}

// Leaving the field hands its text to the view as well, so a typed pattern counts without a choice
// from the list.
static void filterLeft(Widget combo, XtPointer, XtPointer)
{
    if (Widget disk = filterDisk(combo))
        XmFileSDSetRealPattern(disk, XjtComboBoxGetText(combo));
}

// Hides the dialog without destroying it. The window keeps the widget in diskFilterDialog and
// PrjDiskFilterDialog fills and manages it again.
static void unmanageDialog(Widget, XtPointer dialog, XtPointer)
{
    XtUnmanageChild(static_cast<Widget>(dialog));
}

// A disk view that goes leaves the dialog without a view.
static void forgetFilterDisk(ProjectWindow *window, Widget disk)
{
    Widget combo = window->w.diskFilterDialog ? XtNameToWidget(window->w.diskFilterDialog, "*cb") : nullptr;
    XtPointer data = nullptr;
    if (combo)
        XtVaGetValues(combo, XmNuserData, &data, nullptr);
    // Acts only when the dialog serves the view that is going; a dialog opened for another disk
    // view stays up. Both user data fields are cleared, because filterDisk would otherwise read a
    // destroyed widget.
    if (combo && data == disk) {
        XtVaSetValues(combo, XmNuserData, nullptr, nullptr);
        XtVaSetValues(XjtComboBoxGetText(combo), XmNuserData, nullptr, nullptr);
        XtUnmanageChild(window->w.diskFilterDialog);
    }
}

// Builds the dialog without a view; PrjDiskFilterDialog assigns one afterwards. It returns null if
// the desk or its label can't be made, and the caller then stores null and tries again at the next
// request.
static Widget createFilterDialog(ProjectWindow *window)
{
    static XtTranslations translations = nullptr;
    if (!translations) {
        static XtActionsRec actions[] = {{(String) "ActivateFilter", activateFilter}};
        XtAppAddActions(XtWidgetToApplicationContext(window->w.shell), actions, 1);
        translations = XtParseTranslationTable("#override\n~c ~s ~m ~a <Btn1Down>:\tgrab-focus() ActivateFilter()\n"
                                               "~s ~m ~a <Key>space:\t\tActivateFilter()\n"
                                               "<Key>osfSelect:\t\t\tActivateFilter()\n");
    }
    XjtDesk *desk = nullptr;
    CreateDesk(window->w.shell, 5, 5, "Disk Filter|Interface#Filters", &desk);
    if (!desk)
        return nullptr;
    XtVaSetValues(desk->dialog, XmNdialogStyle, XmDIALOG_MODELESS, nullptr);
    XjtDeskItem *label = nullptr;
    SetLabel(desk, 0.5f, 0.2f, "Filter:", &label);
    // The combo box is attached to the label, so the dialog is of no use without it, and the
    // half-built desk is closed.
    if (!label) {
        CloseDesk(desk);
        return nullptr;
    }
    Widget combo = XtVaCreateManagedWidget("cb", xjtComboBoxWidgetClass, desk->work, XmNcomboBoxType, 2,
                                           XmNcolumns, 35, XmNvisibleItemCount, 6, XmNshadowType, 7,
                                           XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, label->widget,
                                           XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET, XmNleftWidget,
                                           label->widget, nullptr);
    XtOverrideTranslations(XjtComboBoxGetText(combo), translations);
    XtAddCallback(combo, XmNselectionCallback, filterChosen, window);
    XtAddCallback(combo, XmNlosingFocusCallback, filterLeft, window);
    // The desk sizes its work form by the extents of its items.
    XtWidgetGeometry size;
    XtQueryGeometry(combo, nullptr, &size);
    // The combo box is not one of the desk's items, so its preferred size has to be counted in by
    // hand. With the label at x 5 and a preferred width of 240 the extent is raised to at least
    // 255; a larger one is kept. This must precede OpenDeskExt.
    desk->extentX = std::max<int>(desk->extentX, label->widget->core.x + size.width + 10);
    desk->extentY = std::max<int>(desk->extentY, label->height + size.height + 20);
    OpenDeskExt(desk, "Close\0Help\0", 2);
    if (desk->buttonCount > 0)
        XtAddCallback(desk->buttons[0], XmNactivateCallback, unmanageDialog, desk->dialog);
    // Closing from the window manager is routed to the same hiding callback as the Close button,
    // so the widget stays available for reuse.
    XjtAddDeleteWindowCallback(XtParent(desk->dialog), unmanageDialog, desk->dialog);
    return desk->dialog;
}

// Opens the window's one filter dialog for DISK, or moves an open one over to it. The list is
// rebuilt at each call because the patterns come from the particular view.
void PrjDiskFilterDialog(ProjectWindow *window, Widget disk)
{
    if (!PrjCheckWindowRecord(window, True) || !diskOf(disk) || !window->w.shell)
        return;
    Widget shell = window->w.shell;
    static Cursor busy = XCreateFontCursor(XtDisplay(shell), 150 /* XC_watch */);
    if (XtIsRealized(shell))
        XDefineCursor(XtDisplay(shell), XtWindow(shell), busy);
    int position = 0;
    XtVaGetValues(disk, XmNpatternPosition, &position, nullptr);
    if (!window->w.diskFilterDialog)
        window->w.diskFilterDialog = createFilterDialog(window);
    Widget dialog = window->w.diskFilterDialog;
    Widget combo = dialog ? XtNameToWidget(dialog, "*cb") : nullptr;
    if (combo) {
        XjtComboBoxDeleteAllItems(combo);
        XmString *items = nullptr;
        int count = XmFileSDCreateFilterPatternsData(disk, &items);
        for (int i = 0; i < count; i++) {
            XjtComboBoxAddItem(combo, items[i], 0, False);
            XmStringFree(items[i]);
        }
        // The strings were released one by one in the loop, and now the array that held them.
        XtFree(reinterpret_cast<char *>(items));
        Widget text = XjtComboBoxGetText(combo);
        // Set before a pattern is selected and before the dialog appears, so that callbacks and
        // the text action already find the right view.
        XtVaSetValues(combo, XmNuserData, disk, nullptr);
        XtVaSetValues(text, XmNuserData, disk, nullptr);
        // A position above 0 names an entry of the list. At 0 the filter is free text, so the
        // view's pattern is put into the field and made editable at once, without waiting for
        // ActivateFilter.
        if (position > 0)
            XjtComboBoxSelectPos(combo, position, False);
        else {
            char *pattern = nullptr;
            XtVaGetValues(disk, XmNpattern, &pattern, nullptr);
            XmTextSetString(text, pattern ? pattern : const_cast<char *>(""));
            XtFree(pattern);
            XmTextSetEditable(text, True);
            XtVaSetValues(text, XmNcursorPositionVisible, True, nullptr);
        }
        XtManageChild(dialog);
    }
    if (XtIsRealized(shell))
        XUndefineCursor(XtDisplay(shell), XtWindow(shell));
}

// Gives 0 for a widget that is not a disk view, so a caller can't tell that case from
// representation 0.
int PrjDiskViewRepresentation(Widget disk)
{
    return diskOf(disk) ? XmFileSelectionDeskGetRepresentation(disk) : 0;
}

void PrjDiskViewSetRepresentation(Widget disk, int representation)
{
    if (diskOf(disk))
        XtVaSetValues(disk, XmNrepresentation, (unsigned char)representation, nullptr);
}

// The pointer leads into the view's own string: it holds until the next listing replaces the
// directory or the view is destroyed, so copy it to keep it. Null means no disk view or no listing
// yet.
const char *PrjDiskViewDirectory(Widget w)
{
    DiskView *disk = diskOf(w);
    return disk && !disk->directory.empty() ? disk->directory.c_str() : nullptr;
}

// ---- view areas ---------------------------------------------------------------

static Widget createPage(Widget folder, int number, ProjectWindow *window)
{
    static const char *const labels[] = {"Dependency Tree", "Working Area", "Disk"};
    XmString label = XmStringCreateLocalized(const_cast<char *>(labels[number - 1]));
    Pixel background = 0;
    // Pages take the colour of the mother tree once there is one; those of the first folder are
    // made before it and keep their default.
    if (window->w.tree)
        XtVaGetValues(window->w.tree, XmNbackground, &background, nullptr);
    Widget page;
    if (number == 1)
        page = XtVaCreateManagedWidget("treePage", xjtPanedWindowWidgetClass, folder, XmNfolderLabelString, label,
                                       XmNseparatorOn, False, XmNmarginWidth, 0, XmNmarginHeight, 0,
                                       XmNfolderMarginWidth, 2, XmNfolderMarginHeight, 2, nullptr);
    else if (number == 2)
        page = XtVaCreateManagedWidget("deskPage", xmScrolledWindowWidgetClass, folder, XmNfolderLabelString, label,
                                       XmNtraversalOn, True, XmNshadowThickness, 0, XmNfolderMarginWidth, 2,
                                       XmNfolderMarginHeight, 2, nullptr);
    else
        page = XtVaCreateManagedWidget("diskPage", xmFormWidgetClass, folder, XmNfolderLabelString, label,
                                       XmNfolderMarginWidth, 2, XmNfolderMarginHeight, 2, nullptr);
    XmStringFree(label);
    // The number in the user data means "view not created yet". createView resets it to 0, and
    // PrjViewPageChanged creates a view just when it finds a nonzero value.
    XtVaSetValues(page, XmNuserData, (XtPointer)(long)number, nullptr);
    if (window->w.tree)
        XtVaSetValues(page, XmNbackground, background, nullptr);
    return page;
}

static void createView(Widget page, int number, ProjectWindow *window)
{
    // Cleared before the view is built, so a page change arriving during the work does not build
    // it a second time.
    XtVaSetValues(page, XmNuserData, (XtPointer)0, nullptr);
    if (number == 1)
        PrjCreateTreeView(page, window);
    else if (number == 2)
        PrjCreateDeskView(page, window);
    else
        PrjCreateDiskView(page, window);
}

static void equalizePanes(Widget paned)
{
    WidgetList panes = nullptr;
    int count = XjtGetPanedWindowPanes(paned, &panes, True);
    if (count <= 0)
        return;
    unsigned char orientation = XmVERTICAL;
    Dimension width = 0, height = 0;
    XtVaGetValues(paned, XmNorientation, &orientation, XmNwidth, &width, XmNheight, &height, nullptr);
    int total = orientation == XmVERTICAL ? height : width;
    // Leaves 6 pixels per pane for sashes and spacing: three panes in a height of 612 get (612 -
    // 18) / 3 = 198 each. Before the paned window has a real extent the result is 1 or less, and
    // the panes are left alone.
    int size = (total - 6 * count) / count;
    if (size > 1) {
        for (int i = 0; i < count; i++)
            XtVaSetValues(panes[i], XmNpaneMinimum, size, XmNpaneMaximum, size, nullptr);
        // The paned window lays its panes out again from their sizes when
        // they are managed anew.
        XtUnmanageChildren(panes, count);
        XtManageChildren(panes, count);
        // Opens the limits again after the layout, otherwise the user could not move the sashes.
        for (int i = 0; i < count; i++)
            XtVaSetValues(panes[i], XmNpaneMinimum, 1, XmNpaneMaximum, 10000, nullptr);
    }
    XtFree(reinterpret_cast<char *>(panes));
}

// Adds one view area to PANED. The folder stays unmanaged until its three pages exist, so it is
// laid out once with them.
Widget PrjCreateViewFolder(ProjectWindow *window, Widget paned, int activePage, Boolean equalize)
{
    Widget folder = XtVaCreateWidget("desktopView", xmFolderWidgetClass, paned, XmNhighlightNonActive, False,
                                     XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
    Widget pages[3];
    for (int i = 0; i < 3; i++)
        pages[i] = createPage(folder, i + 1, window);
    XtAddCallback(folder, XmNchangePageCallback, PrjViewPageChanged, window);
    XtManageChild(folder);
    XmFolderSetActivePage(folder, XmFolderGetFolderIdByPageNumber(folder, activePage), False);
    // Tree and desk are created even on a page that is not active if the window has none yet,
    // since other code works on the mothers. Later folders create them just for the active page,
    // and the disk page is left to PrjViewPageChanged.
    if (!window->w.tree || activePage == 1)
        createView(pages[0], 1, window);
    if (!window->w.desk || activePage == 2)
        createView(pages[1], 2, window);
    XjtConfigureSash(paned, False);
    if (equalize)
        equalizePanes(paned);
    return folder;
}

// Raised by one for a view that is created because its page was turned to, right before the
// creation.
int prjViewsCreatedWithBusyCursor = 0;

void PrjViewPageChanged(Widget folder, XtPointer closure, XtPointer call)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    auto *cbs = static_cast<XmFolderCallbackStruct *>(call);
    // Other folder callbacks share this structure; only a page set by program or chosen by the
    // user matters here.
    if (!cbs || (cbs->reason != XmCR_FOLDER_SET_PAGE && cbs->reason != XmCR_FOLDER_USER_CHOICE))
        return;
    if (!PrjCheckWindowRecord(window, True))
        return;
    if (XtIsRealized(folder) && window->w.lastHighlighted != folder) {
        if (window->w.lastHighlighted)
            XtVaSetValues(window->w.lastHighlighted, XmNuseHighlight, False, nullptr);
        XtVaSetValues(folder, XmNuseHighlight, True, nullptr);
    }
    Widget page = XmFolderGetPageWidget(folder, cbs->new_folder_id);
    XtPointer number = nullptr;
    if (page)
        XtVaGetValues(page, XmNuserData, &number, nullptr);
    // A nonzero number means the page is still empty. Creating a view may take a while, so the
    // shell shows a busy cursor meanwhile; it is undefined before it is freed.
    if (page && number) {
        Widget shell = window->w.shell;
        Cursor busy = XCreateFontCursor(XtDisplay(folder), 150 /* XC_watch */);
        if (shell && XtIsRealized(shell))
            XDefineCursor(XtDisplay(shell), XtWindow(shell), busy);
        prjViewsCreatedWithBusyCursor++;
        createView(page, int((long)number), window);
        if (shell && XtIsRealized(shell))
            XUndefineCursor(XtDisplay(shell), XtWindow(shell));
        XFreeCursor(XtDisplay(folder), busy);
    }
    window->w.lastHighlighted = folder;
}

// The view on FOLDER's active page becomes the current pane, with the
// keyboard focus.
static void takeViewArea(ProjectWindow *window, Widget folder)
{
    Widget focus = nullptr;
    // A page whose view has not been created gives null, and the current view then stays as it
    // was.
    Widget view = folder ? PrjActiveView(folder, &focus) : nullptr;
    if (!view)
        return;
    PrjSetCurrentPane(window, view, nullptr);
    if (focus && XtIsRealized(focus))
        XmProcessTraversal(focus, XmTRAVERSE_CURRENT);
}

void PrjAddViewArea(ProjectWindow *window)
{
    if (!window->w.viewsPane)
        return;
    // The new area opens on page 1, and the existing areas are brought to equal size with it.
    Widget folder = PrjCreateViewFolder(window, window->w.viewsPane, 1, True);
    if (folder && XtIsRealized(folder))
        takeViewArea(window, folder);
}

void PrjRemoveCurrentViewArea(ProjectWindow *window)
{
    Widget folder = PrjFindFolderWidget(window->w.currentView);
    WidgetList panes = nullptr;
    int count = XjtGetPanedWindowPanes(window->w.viewsPane, &panes, True);
    // The first view area holds the mother tree and desk: it stays.
    if (folder && count > 1 && panes[0] != folder) {
        // The area before it takes over.
        Widget before = panes[0];
        // Finds the left or upper neighbour: with panes A, B, C, removing C gives B and removing B
        // gives A.
        for (int i = 1; i < count; i++)
            if (panes[i] == folder)
                before = panes[i - 1];
        // The window lets go of the area before it is destroyed. The highlighted folder must be
        // cleared as well, because PrjSetCurrentPane reads it when the neighbour takes over.
        window->w.currentView = window->w.tree;
        if (window->w.lastHighlighted == folder)
            window->w.lastHighlighted = nullptr;
        XtDestroyWidget(folder);
        takeViewArea(window, before);
    }
    XtFree(reinterpret_cast<char *>(panes));
}

// The tree of this window that is the current view, or NULL.
static Widget currentTree(ProjectWindow *window)
{
    Widget view = window->w.currentView;
    if (!view || !XtIsSubclass(view, xmPrjTreeWidgetClass) || view->core.being_destroyed)
        return nullptr;
    XtPointer data = nullptr;
    // A tree carries its window as user data; the comparison rejects a tree that belongs to
    // another project window.
    XtVaGetValues(view, XmNuserData, &data, nullptr);
    return data == window ? view : nullptr;
}

// For tests and scripts (TARVEL_PRINT_ROWS): once the split page is laid
// out, the rows of both trees ("row: " the tree split, "split row: " the
// clone).
struct SplitRows {
    Widget tree, clone;
    XtIntervalId timer;
};

static void dropSplitRows(Widget, XtPointer closure, XtPointer);

static void forgetSplitRows(SplitRows *rows)
{
    // Both callbacks are removed before the record is deleted, otherwise the later destruction of
    // either tree would use it after it is gone.
    for (Widget w : {rows->tree, rows->clone})
        XtRemoveCallback(w, XmNdestroyCallback, dropSplitRows, rows);
    delete rows;
}

static void printSplitRows(XtPointer closure, XtIntervalId *)
{
    auto *rows = static_cast<SplitRows *>(closure);
    printf("split tree\n");
    PrjPrintTreeRows(rows->tree, "row: ");
    PrjPrintTreeRows(rows->clone, "split row: ");
    printf("end of split rows\n");
    // Output to a pipe or file is buffered in blocks, so a waiting reader gets the rows only after
    // a flush.
    fflush(stdout);
    forgetSplitRows(rows);
}

// One of the two trees went before the rows were printed.
static void dropSplitRows(Widget, XtPointer closure, XtPointer)
{
    auto *rows = static_cast<SplitRows *>(closure);
    // The timer has not fired in this case and must be cancelled. In printSplitRows it has, so
    // nothing is cancelled there.
    XtRemoveTimeOut(rows->timer);
    forgetSplitRows(rows);
}

static void printSplitRowsLater(Widget tree, Widget clone)
{
    auto *rows = new SplitRows{tree, clone, 0};
    rows->timer = XtAppAddTimeOut(XtWidgetToApplicationContext(clone), 500, printSplitRows, rows);
    for (Widget w : {tree, clone})
        XtAddCallback(w, XmNdestroyCallback, dropSplitRows, rows);
}

Widget PrjSplitTree(ProjectWindow *window)
{
    // Splits the current tree, or the mother tree if the current view is something else.
    Widget tree = currentTree(window);
    if (!tree)
        tree = window->w.tree;
    Widget scrolled = tree ? XtParent(tree) : nullptr;
    Widget page = scrolled ? XtParent(scrolled) : nullptr;
    // The tree must sit in a pane of a paned page; a missing parent or a negative pane count ends
    // the split without a message.
    if (!page || XjtGetPanedWindowPanesCount(page, False) < 0)
        return nullptr;
    if (scrolled->core.height <= 20) {
        prjConditProc(window->w.shell, "Warning", XJT_CONDIT_WARNING, "Current view is too small to be split.");
        return nullptr;
    }
    // The selection is read from and cleared on the mother, even when a clone is being split, and
    // is set again on both halves at the end.
    t_node *selected = XmPrjTreeGetSelectedItem(window->w.tree);
    XmPrjTreeDeselectAllItems(window->w.tree);
    unsigned char orientation = XmVERTICAL;
    short index = 0;
    XtVaGetValues(page, XmNorientation, &orientation, nullptr);
    XtVaGetValues(scrolled, XmNpositionIndex, &index, nullptr);
    // Halves the pane's extent after taking off 6 pixels for the sash: a height of 406 gives two
    // panes of 200. A very narrow pane could give less than 1, which the next statement prevents,
    // since the value becomes a pane limit.
    int size = orientation == XmVERTICAL     ? (int(scrolled->core.height) - 6) / 2
               : orientation == XmHORIZONTAL ? (int(scrolled->core.width) - 6) / 2
                                             : 300;
    size = std::max(size, 1);
    XjtConfigureSash(page, False);
    Widget clone = PrjCreateDependencyTree(page, window, "depTreeClone");
    PrjCreateTreePopups(window, clone);
    // Both halves start at the same extent (the paned window lays panes
    // out from their limits when they are managed anew); then the user
    // shares the page.
    Widget halves[2] = {scrolled, XtParent(clone)};
    XtUnmanageChildren(halves, 2);
    // Puts the clone directly after the pane it was split from; other panes of the page follow it.
    XtVaSetValues(halves[1], XmNallowResize, True, XmNpositionIndex, short(index + 1), nullptr);
    for (Widget half : halves)
        XtVaSetValues(half, XmNpaneMinimum, size, XmNpaneMaximum, size, nullptr);
    XtManageChildren(halves, 2);
    for (Widget half : halves)
        XtVaSetValues(half, XmNpaneMinimum, 1, XmNpaneMaximum, 10000, nullptr);
    // Both show the node that was selected (each reports it, the clone
    // last); the clone takes the focus and is the current view.
    if (selected) {
        XmPrjTreeSetNode(tree, selected);
        XmPrjTreeSetNode(clone, selected);
    }
    XmProcessTraversal(clone, XmTRAVERSE_CURRENT);
    // Set directly, after the selection and focus calls, so callbacks run by those calls can't
    // leave another view as the current or previous one.
    window->w.previousView = tree;
    window->w.currentView = clone;
    if (getenv("TARVEL_PRINT_ROWS"))
        printSplitRowsLater(tree, clone);
    return clone;
}

// The tree in a pane of a tree page, or NULL.
static Widget treeOfPane(Widget pane)
{
    WidgetList children = nullptr;
    Cardinal count = 0;
    // The children array belongs to the widget and must not be freed. Scroll bars may be among the
    // children, hence the class test.
    XtVaGetValues(pane, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; i++)
        if (XtIsSubclass(children[i], xmPrjTreeWidgetClass))
            return children[i];
    return nullptr;
}

void PrjUnsplitTree(ProjectWindow *window)
{
    Widget tree = currentTree(window);
    Widget page = tree ? XtParent(XtParent(tree)) : nullptr;
    WidgetList panes = nullptr;
    int count = page ? XjtGetPanedWindowPanes(page, &panes, True) : 0;
    // A clone goes with its pane; the mother stays, and the first other
    // pane of her page goes instead.
    Widget gone = count > 1 ? XtParent(tree) : nullptr, kept = nullptr;
    // With panes M, C1, C2 and the mother M current, gone becomes C1; with C2 current it stays C2.
    for (int i = 0; gone && i < count; i++)
        if (tree == window->w.tree && panes[i] != gone) {
            gone = panes[i];
            break;
        }
    // Looks for a surviving pane that has a tree. Without one nothing is removed, so the page does
    // not lose its last tree.
    for (int i = 0; gone && i < count && !kept; i++)
        if (panes[i] != gone)
            kept = treeOfPane(panes[i]);
    XtFree(reinterpret_cast<char *>(panes));
    if (!gone || !kept)
        return;
    // The focus moves while both panes still exist, so it does not get lost with the pane that
    // goes.
    if (XtIsRealized(kept))
        XmProcessTraversal(kept, XmTRAVERSE_CURRENT);
    Widget goneTree = treeOfPane(gone);
    // Checked after the focus change, whose callbacks may already have altered both pointers.
    // Neither may still name the tree when it is destroyed.
    if (window->w.currentView == goneTree)
        window->w.currentView = kept;
    if (window->w.previousView == goneTree)
        window->w.previousView = nullptr;
    // Unmanaging gives the space to the remaining panes at once, whereas a destroy requested
    // during event dispatch is completed later.
    XtUnmanageChild(gone);
    XtDestroyWidget(gone);
}

void PrjChangeViewsOrientation(ProjectWindow *window)
{
    if (!window->w.viewsPane)
        return;
    XjtTogglePanedWindowOrientation(window->w.viewsPane);
    unsigned char orientation = XmVERTICAL;
    // Read back after the toggle, so the stored option reflects the state the widget really took:
    // 1 for vertical, 2 otherwise.
    XtVaGetValues(window->w.viewsPane, XmNorientation, &orientation, nullptr);
    window->view->viewsOrientation = orientation == XmVERTICAL ? 1 : 2;
}

// ---- sorting ---------------------------------------------------------------

static FolderProperties *physicalProperties(NodeItem *folder)
{
    if (!folder || folder->kind != PRJ_NODE_FOLDER || folder->folderKind != 'E')
        return nullptr;
    static FolderProperties byName = [] {
        FolderProperties p{};
        p.sortKind = 1;
        return p;
    }();
    return folder->properties ? folder->properties : &byName;
}

// Comparison function in the style of qsort over an array of t_node pointers. It is handed to the
// tree as XmNsortProc and relies on the items being siblings, since the parent's properties are
// taken from the first one.
int PrjCompareTreeNodes(const void *pa, const void *pb)
{
    t_node *ia = *static_cast<t_node *const *>(pa), *ib = *static_cast<t_node *const *>(pb);
    NodeItem *a = PrjNodeOfItem(ia), *b = PrjNodeOfItem(ib);
    // Items without a node go to the end, in either direction, and two of them count as equal.
    if (!a || !b)
        return !a && !b ? 0 : !a ? 1 : -1;
    ProjectWindow *window = a->window;
    NodeItem *parent = PrjNodeOfItem(ia->parent);
    FolderProperties *props = physicalProperties(parent);
    int kind = props ? props->sortKind : window->view->treeSortKind;
    int descending = props ? props->sortDescending : window->view->treeSortDescending;
    auto label = [](NodeItem *n) { return n->kind == PRJ_NODE_MACRO && n->macroName ? n->macroName : n->label ? n->label : ""; };
    auto ordered = [&](int result) { return descending == 1 ? -result : result; };
    // Inside such a folder, subfolders of kind 'D' come before the rest whatever the direction,
    // and are sorted by label whatever the sort kind. In descending order "src" still precedes
    // "a.c", but "src" also precedes "lib".
    if (props) {
        bool da = a->kind == PRJ_NODE_FOLDER && a->folderKind == 'D', db = b->kind == PRJ_NODE_FOLDER && b->folderKind == 'D';
        if (da != db)
            return da ? -1 : 1;
        if (da && db)
            return ordered(strcmp(label(a), label(b)));
    }
    switch (kind) {
    // Sorts by stored position and ignores the descending option.
    case 0:
        return a->position < b->position ? -1 : a->position > b->position;
    // Folders of kind 'M' come first in both directions. Two files are then ordered by type and,
    // within a type, by label; descending puts type "h" before "c". If a type is missing or one is
    // not a file, the label decides.
    case 2: {
        bool ma = a->kind == PRJ_NODE_FOLDER && a->folderKind == 'M', mb = b->kind == PRJ_NODE_FOLDER && b->folderKind == 'M';
        if (ma != mb)
            return ma ? -1 : 1;
        if (!ma && a->kind == PRJ_NODE_FILE && b->kind == PRJ_NODE_FILE && a->fileType && b->fileType) {
            int byType = strcmp(a->fileType, b->fileType);
            if (byType)
                return ordered(byType);
        }
        return ordered(strcmp(label(a), label(b)));
    }
    case 1:
        // strcmp compares bytes, so capitals come before small letters: "Makefile" precedes "a.c"
        // in ascending order.
        return ordered(strcmp(label(a), label(b)));
    default:
        return 0;
    }
}

// Sorts the children of NODE, or of the root if NODE is null, in the mother tree. The comparison
// procedure is installed just for this call.
void PrjSortTree(ProjectWindow *window, NodeItem *node)
{
    Widget tree = window->w.tree;
    if (!tree || tree->core.being_destroyed)
        return;
    if (!node)
        node = window->rootNode;
    Boolean editable = XmPrjTreeGetEditable(tree);
    // Editing is switched off during the sort and restored at the end only if it was on before.
    if (editable)
        XmPrjTreeSetEditable(tree, False);
    XtPointer oldProc = nullptr;
    Boolean oldUse = False;
    // The tree's own procedure and sort flag are saved here and put back afterwards, so items
    // added later are handled as the tree was set up.
    XtVaGetValues(tree, XmNsortProc, &oldProc, XmNuseSort, &oldUse, nullptr);
    XtVaSetValues(tree, XmNsortProc, PrjCompareTreeNodes, XmNuseSort, True, nullptr);
    XmPrjTreeSortChildren(tree, node ? node->treeItem : nullptr);
    // For a sort by position started at the root, the children of the includes node get a call of
    // their own.
    if (window->view->treeSortKind == 0 && node == window->rootNode && window->includesNode)
        XmPrjTreeSortChildren(tree, window->includesNode->treeItem);
    XtVaSetValues(tree, XmNsortProc, oldProc, XmNuseSort, oldUse, nullptr);
    if (editable)
        XmPrjTreeSetEditable(tree, True);
}

// ---- bars -----------------------------------------------------------------

void PrjApplyBarOptions(ProjectWindow *window)
{
    PrjWidgets &w = window->w;
    if (!w.form)
        return;
    Boolean tb = PrjOptionOn(window, "-tb"), sb = PrjOptionOn(window, "-sb"), db = PrjOptionOn(window, "-db");
    Widget tops[] = {w.outerPane};
    if (w.toolBar && XtIsManaged(w.toolBar) != tb) {
        if (tb) {
            XtManageChild(w.toolBar);
            // The outer pane's top edge follows the bar when it is shown and goes back to the form
            // when it is hidden, so the pane fills the space that is left.
            for (Widget t : tops)
                if (t)
                    XtVaSetValues(t, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, w.toolBar, nullptr);
        } else {
            XtUnmanageChild(w.toolBar);
            for (Widget t : tops)
                if (t)
                    XtVaSetValues(t, XmNtopAttachment, XmATTACH_FORM, nullptr);
        }
    }
    if (w.statusArea && XtIsManaged(w.statusArea) != sb) {
        if (sb) {
            XtManageChild(w.statusArea);
            for (Widget t : tops)
                if (t)
                    XtVaSetValues(t, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, w.statusArea, nullptr);
        } else {
            // The pane is detached from the status area before that is unmanaged, so its bottom
            // edge no longer depends on a widget that leaves the layout.
            for (Widget t : tops)
                if (t)
                    XtVaSetValues(t, XmNbottomAttachment, XmATTACH_FORM, nullptr);
            XtUnmanageChild(w.statusArea);
        }
    }
    Widget dropFrame = w.dropBar;
    Widget viewsForm = w.viewsPane ? XtParent(w.viewsPane) : nullptr;
    // The drop bar sits beside the views pane rather than the outer pane, so here it is the right
    // edge of the views pane that is attached anew.
    if (dropFrame && XtIsManaged(dropFrame) != db) {
        if (db) {
            XtManageChild(dropFrame);
            XtVaSetValues(w.viewsPane, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, dropFrame, nullptr);
        } else {
            XtUnmanageChild(dropFrame);
            XtVaSetValues(w.viewsPane, XmNrightAttachment, XmATTACH_FORM, nullptr);
        }
    }
    (void)viewsForm;
}
