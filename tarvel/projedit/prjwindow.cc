// The project window: an application shell titled "Tarvel [NAME]" with the
// menu bar, the tool bar, the status area, and between them the outer paned
// window that holds the view areas (with the drop-site bar beside them) and
// later the log pane. Shown and hidden with the project's visibility.
#include <Xm/Form.h>
#include <Xm/MainW.h>
#include <Xm/PanedW.h>
#include <Xm/Protocols.h>
#include <Xm/Xm.h>
#include <X11/Shell.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "prjview.h"
#include "prjopen.h"
#include "prjmake.h"
#include "prjeditor.h"
#include "log.h"
#include "itemviews/PrjTree.h"
#include "toolkit/paned.h"
#include "toolkit/winstate.h"
#include "projectdb/pdb_lifecycle.h"
#include "widgets/FileSD.h"
#include "widgets/Folder.h"
#include "widgets/Paned.h"

namespace {

// Changes the directory of the whole process, not of one window, so relative names resolve against
// the project whose window the pointer entered last. The handler is registered for enter and leave
// events, but a leave changes nothing. The closure is a plain pointer, so the record is checked
// before workingRoot is read from it.
void enterWindow(Widget, XtPointer closure, XEvent *event, Boolean *)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (event->type == EnterNotify && PrjCheckWindowRecord(window, False))
        if (chdir(window->workingRoot) != 0) {
            // A working root that went away leaves the directory as it was.
        }
}

void deleteWindow(Widget shell, XtPointer closure, XtPointer)
{
    // The window manager's close is the project's close (which asks about
    // unsaved changes).
    auto *window = static_cast<ProjectWindow *>(closure);
    if (PrjCheckWindowRecord(window, True) && window->w.shell == shell)
        PrjCloseProject(window);
}

// The log window is going away by itself, so its pointer must be forgotten here. PrjLogWindow
// takes a null logWindow as the sign to create a new one, and PrjSetVisibility and
// PrjCollectViewState skip the log while it is null.
void logClosed(LogWindow *, XtPointer closure, int)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    window->logWindow = nullptr;
}

// Fills the record the log window keeps of this window.
void fillLogProject(ProjectWindow *window)
{
    // The record is allocated zeroed on the first call and reused afterwards, so the log window
    // can go on holding its address. A later call overwrites the fields below in place.
    if (!window->logProject)
        window->logProject = reinterpret_cast<LogProject *>(XtCalloc(1, sizeof(LogProject)));
    LogProject *p = window->logProject;
    p->name = window->name;
    p->shell = window->w.shell;
    p->outerPane = window->w.outerPane;
    // The log is given the form around the view areas, not the paned window inside it, because
    // that form is the direct child of outerPane and so the pane beside which a log pane is
    // placed.
    p->viewAreasPane = window->w.viewsPane ? XtParent(window->w.viewsPane) : nullptr;
    p->logCascade = window->w.logCascade;
    p->statusLine = window->w.statusLine;
    p->tools = window->tools;
    p->toolCount = window->toolCount;
    p->options = window->options;
    p->busy = window->busy;
    p->logAsTearOff = window->logAsTearOff;
    p->logShowPrompt = window->view->logShowPrompt;
    p->logPaneHeight = window->view->logPaneHeight;
    // The geometry is copied from the view state just once, while the record has none. A later
    // fill therefore keeps the string already in the record, unlike the plain values above, which
    // are taken from the view state again.
    if (!p->logGeometry && window->view->logGeometry[0])
        p->logGeometry = XtNewString(window->view->logGeometry);
    for (int i = 0; i < 3; i++)
        p->logFoldersState[i] = window->view->logFoldersState[i];
    PrjFillLogEditorLink(window, &p->editorLink);
}

// The view areas restored at their saved extents may be resized again
// once the paned window is shown.
void releaseAreaSizes(Widget paned, XtPointer, XEvent *event, Boolean *)
{
    // StructureNotify also reports moves, resizes and unmapping. The limits must stay until the
    // map event, or the first layout would be free to ignore the saved extents.
    if (event->type != MapNotify)
        return;
    // Xt removes a handler only when procedure and closure both match the registration, so the
    // nullptr here has to stay the same as in PrjCreateMainWindow. Once removed, the handler does
    // not lift limits again at a later mapping.
    XtRemoveEventHandler(paned, StructureNotifyMask, False, releaseAreaSizes, nullptr);
    WidgetList panes = nullptr;
    int count = XjtGetPanedWindowPanes(paned, &panes, True);
    for (int i = 0; i < count; i++)
        XtVaSetValues(panes[i], XmNpaneMinimum, 1, XmNpaneMaximum, 10000, nullptr);
    XtFree(reinterpret_cast<char *>(panes));
}

} // namespace

// Returns the project's log window and creates it on first use, or again after logClosed has
// cleared it. The result is null for a record that fails its check and when creation fails, so
// callers must test it.
LogWindow *PrjLogWindow(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, True))
        return nullptr;
    if (!window->logWindow) {
        fillLogProject(window);
        // A shell without a window yet cannot take a pane: the log gets its
        // own shell then.
        unsigned char tearOff = window->logProject->logAsTearOff;
        if (!window->w.shell || !XtIsRealized(window->w.shell))
            window->logProject->logAsTearOff = 1;
        window->logWindow = LogWindowCreate(window->w.shell, window->logProject, nullptr);
        // The forced value is meant for this one creation. Putting the old one back keeps a log
        // that had to open in its own shell from being saved as the user's choice, since
        // PrjCollectViewState writes settings from this same record.
        window->logProject->logAsTearOff = tearOff;
        if (window->logWindow)
            LogWindowSetCloseCallback(window->logWindow, logClosed, window);
    }
    return window->logWindow;
}

// Builds the widgets from the shell inwards but leaves the shell unmapped; PrjSetVisibility shows
// it later. The view state must already be filled, because orientation, number of areas, tabs and
// extents are read from it during creation. The handles in window->w are set as soon as each
// widget exists, since the helpers called further down receive just the window record.
void PrjCreateMainWindow(Widget parent, ProjectWindow *window)
{
    ProjectViewState *view = window->view;
    // The project's registration with the editor server (0 without one).
    PrjCreateEditorOriginator(window);
    std::string title = std::string("Tarvel [") + window->name + "]";
    // Climbs to the root of the parent's widget tree. The new shell has no parent of its own, so
    // this is how the record gets its topLevel, unless one was set before.
    Widget top = parent;
    while (top && XtParent(top))
        top = XtParent(top);
    // XmDO_NOTHING leaves the answer to a window manager's close to deleteWindow; with Motif's
    // default the shell would be destroyed without asking. With XmNmappedWhenManaged off,
    // realizing the shell does not yet put it on the screen.
    Widget shell = XtVaAppCreateShell("Tarvel", "Tarvel", applicationShellWidgetClass, XtDisplay(parent),
                                      XmNdeleteResponse, XmDO_NOTHING, XmNmappedWhenManaged, False,
                                      XmNallowShellResize, True, XmNtitle, title.c_str(), XmNiconName, window->name,
                                      XmNuserData, window, nullptr);
    window->w.shell = shell;
    if (!window->topLevel)
        window->topLevel = top;
    Atom deleteAtom = XmInternAtom(XtDisplay(shell), (char *)"WM_DELETE_WINDOW", False);
    XmAddWMProtocolCallback(shell, deleteAtom, deleteWindow, window);
    PrjWatchDestroy(window);
    XtAddEventHandler(shell, EnterWindowMask | LeaveWindowMask, False, enterWindow, window);

    Widget main = XtVaCreateManagedWidget("tarvelMainWindow", xmMainWindowWidgetClass, shell, nullptr);
    Widget bar = PrjCreateMenuBar(main, window);
    XtManageChild(bar);

    Widget form = XtVaCreateWidget("workForm", xmFormWidgetClass, main, nullptr);
    window->w.form = form;
    Widget toolBar = PrjCreateToolBar(form, window);
    Widget status = PrjCreateMessageArea(window, form);
    if (toolBar)
        XjtSetStatusBarForToolBar(toolBar, window->w.statusLine);
    // The pane is first attached to the form on all four sides, because the bars are not managed
    // yet. The attachments to the tool bar and the status area replace the top and bottom ones
    // near the end of this method.
    Widget outer = XtVaCreateWidget("outerPane", xjtPanedWindowWidgetClass, form, XmNorientation, XmVERTICAL,
                                    XmNspacing, 4, XmNmarginWidth, 0, XmNmarginHeight, 0, XmNseparatorOn, False,
                                    XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                    XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    window->w.outerPane = outer;
    XjtConfigureSash(outer, False);
    Widget viewsForm = XtVaCreateWidget("viewsForm", xmFormWidgetClass, outer, nullptr);
    Widget drop = PrjCreateDropSiteBar(viewsForm, window);
    XtVaSetValues(drop, XmNtopAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    // Orientation is 1 for areas stacked vertically and 2 for areas side by side. Without a state
    // that was read it is 1, with one that lists no areas it is 2, and with listed areas the saved
    // value wins. The choice is written back to the view state below, so both agree from here on.
    int orientation = 1;
    if (view->geometryRead)
        orientation = 2;
    if (view->viewAreaCount)
        orientation = view->viewsOrientation;
    Widget views = XtVaCreateWidget("viewAreas", xjtPanedWindowWidgetClass, viewsForm, XmNorientation,
                                    orientation == 2 ? XmHORIZONTAL : XmVERTICAL, XmNspacing, 4, XmNmarginWidth, 1,
                                    XmNmarginHeight, 0, XmNseparatorOn, False, XmNleftAttachment, XmATTACH_FORM,
                                    XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                    XmNrightAttachment, XmATTACH_FORM, nullptr);
    window->w.viewsPane = views;
    view->viewsOrientation = (unsigned char)orientation;
    // At least one area is created, even when the state lists none. A saved tab outside 1 to 3
    // falls back to 1, so a tab of 7 in the state opens the first page instead of asking for a
    // page that does not exist.
    int areas = view->viewAreaCount > 0 ? view->viewAreaCount : 1;
    for (int i = 0; i < areas; i++) {
        int tab = i < view->viewAreaCount ? view->viewAreas[i].currentTab : 1;
        Widget folder = PrjCreateViewFolder(window, views, tab >= 1 && tab <= 3 ? tab : 1, False);
        // Each area but the last starts at its saved extent; the limits go
        // once the window is shown.
        if (i + 1 < areas && i < view->viewAreaCount && view->viewAreas[i].size) {
            // Equal minimum and maximum pin the pane to its saved extent during the first layout.
            // With three saved areas the first two are pinned and the last takes what is left. Xt
            // merges repeated registrations of the same procedure and closure, so several pinned
            // areas still give one handler.
            Dimension size = view->viewAreas[i].size;
            XtVaSetValues(folder, XmNpaneMinimum, size, XmNpaneMaximum, size, nullptr);
            XtAddEventHandler(views, StructureNotifyMask, False, releaseAreaSizes, nullptr);
        }
        // The saved current area's view when its page has one already.
        if (i == 0 || i + 1 == view->currentView)
            if (Widget current = PrjActiveView(folder, nullptr))
                window->w.currentView = current;
    }
    if (!window->w.currentView)
        window->w.currentView = window->w.tree;
    // Children are managed before their parents, and the form last of all, so that each container
    // is laid out with its contents known instead of once per added child.
    XtManageChild(views);
    XtManageChild(viewsForm);
    XtManageChild(outer);
    if (toolBar)
        XtManageChild(toolBar);
    XtManageChild(status);
    XtManageChild(drop);
    // Attach to the bars as they are shown now, then let the options decide.
    XtVaSetValues(outer, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, toolBar, XmNbottomAttachment,
                  XmATTACH_WIDGET, XmNbottomWidget, status, nullptr);
    XtVaSetValues(views, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, drop, nullptr);
    XmMainWindowSetAreas(main, bar, nullptr, nullptr, nullptr, form);
    XtManageChild(form);
    PrjSetIconsLabel(window);
    PrjApplyBarOptions(window);
    if (view->geometry[0])
        XtVaSetValues(shell, XmNgeometry, view->geometry, nullptr); // kept by the view state
    // Done last because the record copies handles such as outerPane, viewsPane and statusLine,
    // which have to exist by now.
    fillLogProject(window);
}

// ---- visibility -------------------------------------------------------------

void PrjSetVisibility(ProjectWindow *window, Boolean show)
{
    if (!PrjCheckWindowRecord(window, True) || !window->w.shell)
        return;
    Widget shell = window->w.shell;
    Display *dpy = XtDisplay(shell);
    if (XtIsRealized(shell)) {
        Atom property = XInternAtom(dpy, "_VARN_VISIBILITY", False);
        // Xlib expects data of format 32 as an array of long, even where long has 64 bits; an
        // array of 32-bit integers would be read wrongly there. The pair holds the shell's window
        // and 1 or 0, and it replaces whatever the root window's property held before.
        long values[2] = {(long)XtWindow(shell), show ? 1 : 0};
        XChangeProperty(dpy, RootWindowOfScreen(XtScreen(shell)), property, property, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(values), 2);
        if (show)
            XtMapWidget(shell);
        else
            XtUnmapWidget(shell);
        // Sends the buffered requests now. Otherwise they would wait until Xlib next flushes its
        // buffer, and the window could appear or vanish late.
        XFlush(dpy);
    }
    // The editor server's windows of the project's files and the log
    // window with its own shell follow.
    PrjShowNodeEditors(window, show);
    if (window->logWindow)
        LogWindowSetVisibility(window->logWindow, show);
    window->visible = show ? 1 : 0;
}

// ---- view state -------------------------------------------------------------

namespace {

// Called for each item of the tree tour in PrjCollectViewState and appends one path per open
// folder. Items without a node, without children or not open are passed over. The list grows by
// one pointer at a time, so openedItems and openedCount must be consistent, or null and zero,
// before the tour starts.
Boolean collectOpened(t_node *item, XtPointer, XtPointer closure)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    NodeItem *node = PrjNodeOfItem(item);
    if (!node || !item->first_child || XmPrjTreeGetState(window->w.tree, item) != XmSLAM_OPEN)
        return False;
    // By tree path, which names the node whatever was added before it.
    char path[PRJ_PATH_MAX];
    char *text = XtNewString(PrjNodeTreePath(node, path));
    ProjectViewState *view = window->view;
    view->openedItems = reinterpret_cast<char **>(
        XtRealloc(reinterpret_cast<char *>(view->openedItems), (view->openedCount + 1) * sizeof(char *)));
    view->openedItems[view->openedCount++] = text;
    return False;
}

// The values of a disk view the state file keeps: its directory, listing,
// filter, the orientation of its panes and the directory tree's extent.
void collectDiskView(Widget disk, ViewArea &a)
{
    char *directory = nullptr, *layout = nullptr;
    int sortColumn = 0, position = 0;
    unsigned char sortDirection = 0;
    Widget tree = nullptr;
    XtVaGetValues(disk, XmNdirectory, &directory, XmNfullInfoLayoutString, &layout, XmNsortColumn, &sortColumn,
                  XmNsortDirection, &sortDirection, XmNpatternPosition, &position, XmNdirectoryTree, &tree, nullptr);
    if (directory) {
        // A trailing slash is cut off in place, so "/usr/src/" becomes "/usr/src". The length test
        // keeps the root directory "/" from turning into an empty string.
        size_t n = strlen(directory);
        if (n > 1 && directory[n - 1] == '/')
            directory[n - 1] = 0;
    }
    a.directory = directory;
    a.fullInfoLayout = layout;
    a.representation = XmFileSelectionDeskGetRepresentation(disk);
    a.sortColumn = sortColumn;
    a.sortDescending = sortDirection ? 1 : 0;
    a.filterPosition = position;
    char *pattern = nullptr;
    // The pattern is asked for just when the filter position is 0. For another position, or an
    // empty pattern, "*" is stored, so filterPattern is a string of its own in either case.
    if (position == 0)
        XtVaGetValues(disk, XmNpattern, &pattern, nullptr);
    if (!pattern || !*pattern) {
        XtFree(pattern);
        pattern = XtNewString("*");
    }
    a.filterPattern = pattern;
    a.orientation = 2;
    // The directory tree's pane is its grandparent, and the pane's parent should be the paned
    // window. When the widgets are nested otherwise, the orientation stays 2 and the extent stays
    // 0. For stacked panes (1) the height is the extent that matters, for panes side by side (2)
    // the width.
    Widget pane = tree && XtParent(tree) ? XtParent(XtParent(tree)) : nullptr;
    if (pane && XtParent(pane) && XmIsPanedWindow(XtParent(pane))) {
        unsigned char orientation = XmHORIZONTAL;
        XtVaGetValues(XtParent(pane), XmNorientation, &orientation, nullptr);
        a.orientation = orientation == XmVERTICAL ? 1 : 2;
        Dimension width = 0, height = 0;
        XtVaGetValues(pane, XmNwidth, &width, XmNheight, &height, nullptr);
        a.dirTreeWidth = a.orientation == 1 ? height : width;
    }
}

} // namespace

// Copies what the widgets show into the view state, part by part. A part whose widget is missing
// keeps its earlier value: an unrealized shell leaves the geometry, and a window without panes
// leaves the saved areas.
void PrjCollectViewState(ProjectWindow *window)
{
    ProjectViewState *view = window->view;
    Widget shell = window->w.shell;
    if (shell && XtIsRealized(shell)) {
        Dimension width = 0, height = 0;
        Position x = 0, y = 0;
        XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, XmNx, &x, XmNy, &y, nullptr);
        // The place of the window manager's frame, which a geometry asks
        // for: the shell's own place lies inside the decoration, and saving
        // it would move the window by the decoration at every reopen.
        short fx = x, fy = y;
        XjtGetWMCoords(shell, &fx, &fy);
        Screen *screen = XtScreen(shell);
        // Keeps the window on the screen when it is reopened. On a screen 1920 wide, a window 800
        // wide at 1500 is saved at 1120, and one at -10 is saved at 0. The inner max covers a
        // window larger than the screen, where the upper limit would fall below 0 and std::clamp
        // would be undefined. The format writes the sign itself, as in "800x600+1120+0".
        int sx = std::clamp<int>(fx, 0, std::max(0, WidthOfScreen(screen) - int(width)));
        int sy = std::clamp<int>(fy, 0, std::max(0, HeightOfScreen(screen) - int(height)));
        snprintf(view->geometry, sizeof view->geometry, "%dx%d%+d%+d", width, height, sx, sy);
    }
    if (window->logWindow && window->logProject) {
        // The returned string is not needed and is freed at once. What is saved comes from the
        // log's record, which is read after this call.
        XtFree(LogSaveGeometry(window->logWindow));
        LogProject *p = window->logProject;
        snprintf(view->logGeometry, sizeof view->logGeometry, "%s", p->logGeometry ? p->logGeometry : "");
        view->logPaneHeight = (unsigned short)p->logPaneHeight;
        view->logShowPrompt = p->logShowPrompt;
        for (int i = 0; i < 3; i++)
            view->logFoldersState[i] = p->logFoldersState[i];
    }
    Widget tree = window->w.tree;
    if (tree) {
        int x = 0, top = 0;
        XmPrjTreeGetOrigins(tree, &x, &top);
        view->treeOrigin[0] = (short)x;
        view->treeOrigin[1] = (short)top;
        for (int i = 0; i < view->openedCount; i++)
            XtFree(view->openedItems[i]);
        XtFree(reinterpret_cast<char *>(view->openedItems));
        // The pointer and the count must be reset before the tour, since collectOpened reallocates
        // from them and would otherwise work on the memory just freed.
        view->openedItems = nullptr;
        view->openedCount = 0;
        XmPrjTreeTourTree(tree, collectOpened, window);
        XtFree(view->treeSelected);
        view->treeSelected = nullptr;
        if (NodeItem *selected = PrjNodeOfItem(XmPrjTreeGetSelectedItem(tree))) {
            char path[PRJ_PATH_MAX];
            view->treeSelected = XtNewString(PrjNodeTreePath(selected, path));
        }
    }
    // View areas, pane by pane.
    WidgetList panes = nullptr;
    int count = window->w.viewsPane ? XjtGetPanedWindowPanes(window->w.viewsPane, &panes, True) : 0;
    if (count > 0) {
        auto *areas = reinterpret_cast<ViewArea *>(XtCalloc(count, sizeof(ViewArea)));
        unsigned char orientation = XmVERTICAL;
        XtVaGetValues(window->w.viewsPane, XmNorientation, &orientation, nullptr);
        for (int i = 0; i < count; i++) {
            ViewArea &a = areas[i];
            // The old area is matched by position. It supplies the disk view values for an area
            // whose disk view does not exist, so that settings from an earlier session survive a
            // session in which that page was not used.
            const ViewArea *old = i < view->viewAreaCount ? &view->viewAreas[i] : nullptr;
            a.currentTab = XmFolderGetPageNumberByFolderId(panes[i], XmFolderGetActivePage(panes[i]));
            Dimension w = 0, h = 0;
            XtVaGetValues(panes[i], XmNwidth, &w, XmNheight, &h, nullptr);
            a.size = orientation == XmVERTICAL ? h : w;
            Widget folderTree = XtNameToWidget(panes[i], "*prjTree");
            if (folderTree) {
                int x = 0, top = 0;
                XmPrjTreeGetOrigins(folderTree, &x, &top);
                a.treeOrigin[0] = (short)x;
                a.treeOrigin[1] = (short)top;
            }
            if (Widget disk = PrjFindDiskView(panes[i]))
                collectDiskView(disk, a);
            else {
                // Strings are duplicated, not moved, because the old areas are freed as a whole
                // after the loop.
                a.directory = old && old->directory ? XtNewString(old->directory) : nullptr;
                a.representation = old ? old->representation : 1;
                a.fullInfoLayout = old && old->fullInfoLayout ? XtNewString(old->fullInfoLayout) : nullptr;
                a.sortColumn = old ? old->sortColumn : 0;
                a.sortDescending = old ? old->sortDescending : 0;
                a.filterPosition = old ? old->filterPosition : 0;
                a.filterPattern = XtNewString(old && old->filterPattern ? old->filterPattern : "*");
                a.orientation = old ? old->orientation : 2;
                a.dirTreeWidth = old ? old->dirTreeWidth : 0;
            }
            // Stored counting from 1, as PrjCreateMainWindow reads it. If no pane holds the
            // current view, the earlier number stays.
            if (window->w.currentView && PrjFindFolderWidget(window->w.currentView) == panes[i])
                view->currentView = i + 1;
        }
        // The old areas can be released only now, because the loop above still copies from them.
        // Their strings go first, then the array.
        for (int i = 0; i < view->viewAreaCount; i++) {
            XtFree(view->viewAreas[i].directory);
            XtFree(view->viewAreas[i].fullInfoLayout);
            XtFree(view->viewAreas[i].filterPattern);
        }
        XtFree(reinterpret_cast<char *>(view->viewAreas));
        view->viewAreas = areas;
        view->viewAreaCount = count;
        view->viewsOrientation = orientation == XmVERTICAL ? 1 : 2;
    }
    XtFree(reinterpret_cast<char *>(panes));
}

// ---- filling the tree -------------------------------------------------------

static Boolean openSaved(t_node *item, XtPointer, XtPointer closure)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    NodeItem *node = PrjNodeOfItem(item);
    if (!node || !item->first_child)
        return False;
    // Entries are tree paths; a state file of an earlier version names
    // the nodes by position.
    char path[PRJ_PATH_MAX];
    PrjNodeTreePath(node, path);
    bool open = false;
    for (int i = 0; i < window->view->openedCount; i++) {
        const char *entry = window->view->openedItems[i];
        open = open || (entry && (entry[0] == '/' ? !strcmp(entry, path)
                                                  : node->positionPath && !strcmp(entry, node->positionPath)));
    }
    XmPrjTreeChangeState(window->w.tree, item, open ? XmSLAM_OPEN : XmSLAM_CLOSE);
    return False;
}

// Fills the tree from the model and returns the result of PdbPopulate, or -1 when the record, the
// model or the tree is missing. The busy bit covers the insertion, and the tree stays uneditable
// until folders and sorting are settled as well.
int PrjPopulateTree(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, True) || !window->model || !window->w.tree)
        return -1;
    window->busy |= PRJ_BUSY_ADDING;
    XmPrjTreeSetEditable(window->w.tree, False);
    int result = PdbPopulate(window->model, PrjInsertModelNode, window);
    window->busy &= ~PRJ_BUSY_ADDING;
    // Open folders as the state file left them; without a state the upper
    // two levels are open.
    if (window->view->openedCount)
        XmPrjTreeTourTree(window->w.tree, openSaved, window);
    else if (window->rootNode && window->rootNode->treeItem) {
        XmPrjTreeChangeState(window->w.tree, window->rootNode->treeItem, XmSLAM_OPEN);
    }
    if (window->view->treeSortKind)
        PrjSortTree(window, nullptr);
    XmPrjTreeSetEditable(window->w.tree, True);
    // The root becomes the current item in the tree and in the record together, so that the two do
    // not name different nodes after filling.
    if (window->rootNode && window->rootNode->treeItem) {
        XmPrjTreeSetNode(window->w.tree, window->rootNode->treeItem);
        window->currentNode = window->rootNode;
    }
    return result;
}

// ---- the "RC" page of the log ---------------------------------------------------

static void rcPageClosed(LogPage *, XtPointer closure, int)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!(window->closing & PRJ_CLOSING))
        window->rcLogPage = nullptr;
}

// Does nothing unless rcLog is set, which is why PrjSetRcLog sets the flag before calling. An
// existing page also ends the call, so the collected output is not appended twice.
void PrjShowRcLog(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, True) || !window->rcLog)
        return;
    LogWindow *log = PrjLogWindow(window);
    if (!log || window->rcLogPage)
        return;
    window->rcLogPage = LogPageCreate(log, "RC", nullptr, nullptr, nullptr);
    if (!window->rcLogPage)
        return;
    LogPageSetCloseCallback(window->rcLogPage, rcPageClosed, window);
    // Output collected while no page was there comes first.
    if (window->rcLogFile) {
        // The file is read back through a second stream, which sees just what has reached the
        // file. Without the flush, the latest output would still sit in the writer's buffer and be
        // missing from the page.
        fflush(window->rcLogFile);
        if (FILE *in = window->rcLogFileName ? fopen(window->rcLogFileName, "r") : nullptr) {
            std::string text;
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
                text.append(buffer, n);
            fclose(in);
            if (!text.empty())
                LogPageAppendText(window->rcLogPage, text.c_str(), False);
        }
    }
}

void PrjSetRcLog(ProjectWindow *window, Boolean on)
{
    if (!PrjCheckWindowRecord(window, True) || (on && window->rcLogPage))
        return;
    window->rcLog = on ? 1 : 0;
    if (on)
        PrjShowRcLog(window);
    else if (window->rcLogPage) {
        // The pointer is cleared before the page is closed, so code running during the close,
        // rcPageClosed included, no longer finds the page in the record.
        LogPage *page = window->rcLogPage;
        window->rcLogPage = nullptr;
        LogPageClose(page);
    }
}
