// The log window's own menus: the menu bar of its own shell, its popup,
// the sensitivity of their items, new pages and several views of the
// same pages.
#include "log_internal.h"

#include "itemviews/PrjTree.h"
#include "toolkit/help.h"
#include "toolkit/menus.h"
#include "widgets/Folder.h"

#include <Xm/CascadeB.h>
#include <Xm/MainW.h>
#include <Xm/PanedW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <signal.h>
#include <string.h>

#include <map>
#include <memory>
#include <vector>

// Menu descriptions are constant tables, copied per window so that each activated item carries its
// window as closure. An item comes back through menuCommand to LogMenuCommand, which picks the
// action by comparing the widget's name with the table's label. LogMenuMapped uses the same names
// to set sensitivity when a menu appears. The pages' own trees sit in the first view, and every
// further view is another folder in the same paned window, filled with clones of those trees.
// LogPageFocus moves the highlight, status and Stop state to whichever view is used.
LogShowOptionsProc logShowOptionsProc;

namespace {

void menuCommand(Widget item, XtPointer closure, XtPointer);

// An entry with a submenu gets no procedure, so only leaf items end up in menuCommand. The closure
// stays null here and is filled in by MenuCopies::copy.
XjtMenuItem I(const char *label, long mnemonic, const char *accelerator, const char *acceleratorText,
              const char *help, XjtMenuItem *submenu = nullptr, WidgetClass *cls = nullptr)
{
    return XjtMenuItem{label,   cls,         mnemonic, accelerator, acceleratorText, help, 0, 0,
                       submenu ? nullptr : menuCommand, nullptr, nullptr, submenu, nullptr};
}
XjtMenuItem SEP()
{
    // The name is a non-null pointer, so loops that stop at a null name go on past a separator.
    XjtMenuItem separator = I("", 0, nullptr, nullptr, nullptr, nullptr, &xmSeparatorWidgetClass);
    // Without a procedure copy() leaves the closure alone, and the separator can't start a
    // command.
    separator.procedure = nullptr;
    return separator;
}
// Every field is null, and the null name is what ends a table.
XjtMenuItem END() { return XjtMenuItem{}; }

// The labels are also keys: LogMenuCommand and LogMenuMapped compare them with the item's widget
// name. Changing one here without changing it there leaves the item without its action or its
// sensitivity rule.
const XjtMenuItem fileItems[] = {
    I("Options", 'O', nullptr, nullptr, "Set log-window options"),
    I("Edit file", 'E', nullptr, nullptr, "Edit file whose name is in the message"),
    I("Correct error(s)", 't', "Alt <Key>e", "Alt+E", "Correct received error(s) or warning(s)"),
    I("Clear all editor bookmarks", 'b', nullptr, nullptr, "Clear all bookmarks on all edited files"), SEP(),
    I("Add new log", 'A', nullptr, nullptr, "Add new log-window panel"),
    I("Set as current", 'S', nullptr, nullptr, "Set current log panel as current for new process"), SEP(),
    I("Save Log As...", 'v', nullptr, nullptr, "Save contents of the log window to a disk file"),
    I("Load Log ...", 'L', nullptr, nullptr, "Load contents of the previously saved log window from a disk file"),
    SEP(),
    I("Retry execution", 'R', "Shift Ctrl<Key>r", "Ctrl+Shift+R", "Clear all lines and retry execution of last command"),
    I("Stop", 'p', "Ctrl <Key>C", "Ctrl+C", "Stop the executing operation"), SEP(),
    I("Close", 'C', nullptr, nullptr, "Close the log window"), END()};

// The prompt bar item is a toggle because LogTogglePromptBar reads the wanted state from the
// widget itself.
const XjtMenuItem viewItems[] = {
    I("Prompt bar", 'P', nullptr, nullptr, "Show or hide the Prompt bar", nullptr, &xmToggleButtonWidgetClass),
    I("Tearaway", 'T', nullptr, nullptr, "Change log-window state from separated/integrated to integrated/separated"),
    I("Add view", 'A', nullptr, nullptr, "Add new view area"),
    I("Remove view", 'R', nullptr, nullptr, "Remove current view area"),
    I("Clear lines", 'l', nullptr, nullptr, "Delete all lines from current panel"),
    I("Close panel", 'C', nullptr, nullptr, "Close current log panel"), END()};

// Each label here must be spelled as in the signals table below, which gives the number to send.
const XjtMenuItem signalItems[] = {
    I("Stop process", 'S', nullptr, nullptr, "Send \"Stop process\" (SIGSTOP) signal to current process"),
    I("Continue process", 'C', nullptr, nullptr,
      "Send \"Continue process if stopped\" (SIGCONT) signal to current process"),
    I("Interrupt process", 'I', nullptr, nullptr,
      "Send \"Interrupt process from keyboard\" (SIGINT) signal to current process"),
    I("Make Hangup detected", 'H', nullptr, nullptr, "Send \"Hangup detected\" (SIGHUP) signal to current process"),
    I("Terminate process", 'T', nullptr, nullptr, "Send \"Termination signal\" (SIGTERM) signal to current process"),
    I("Make Invalid memory reference", 'm', nullptr, nullptr,
      "Send \"Invalid memory reference\" (SIGSEGV) signal to current process"),
    END()};

const XjtMenuItem navigationItems[] = {
    I("Next error", 'N', "Mod1 <KeyPress>n", "Alt+N", "Go to the next error/warning line"),
    I("Previous error", 'P', "Mod1 <KeyPress>p", "Alt+P", "Go to the previous error/warning line"), END()};

const XjtMenuItem helpItems[] = {I("Overview...", 'O', nullptr, nullptr, "Log window overview"),
                                 I("Index...", 'I', nullptr, nullptr, "Log window index"), END()};

// Items shared with the menu bar use the same labels and so run the same branches. "Close log"
// differs from the bar's "Close panel", and LogMenuCommand accepts both.
const XjtMenuItem popupItems[] = {
    I("Edit file", 'E', nullptr, nullptr, "Edit file whose name is in the message"),
    I("Correct error(s)", 'o', "Alt <Key>e", "Alt+E", "Correct received error(s) or warning(s)"), SEP(),
    I("Add new log", 'A', nullptr, nullptr, "Add new log-window panel"),
    I("Set as current", 'S', nullptr, nullptr, "Set current log panel as current for new process"),
    I("Remove view", 'R', nullptr, nullptr, "Remove current view area"),
    I("Prompt bar", 'P', nullptr, nullptr, "Show or hide the Prompt bar", nullptr, &xmToggleButtonWidgetClass),
    I("Tearaway", 'T', nullptr, nullptr, "Change log-window state from separated/integrated to integrated/separated"),
    I("Clear lines", 'l', nullptr, nullptr, "Delete all lines from current panel"),
    I("Close log", 'C', nullptr, nullptr, "Close current log panel"), END()};

// LogMenuCommand searches this table before its other names, so a label added here would hide an
// ordinary command of the same name. Whole names are compared, which keeps "Stop process" apart
// from "Stop".
struct Signal {
    const char *label;
    int number;
} const signals[] = {{"Stop process", SIGSTOP},      {"Continue process", SIGCONT},
                     {"Interrupt process", SIGINT},  {"Make Hangup detected", SIGHUP},
                     {"Terminate process", SIGTERM}, {"Make Invalid memory reference", SIGSEGV}};

// The window's copies of the descriptions (a description keeps the widgets
// of its last creation), with the window as the closure of every item.
struct MenuCopies {
    // The outer vector may move its elements when it grows. The item arrays are on the heap, so
    // pointers already returned by copy() stay valid.
    std::vector<std::unique_ptr<std::vector<XjtMenuItem>>> arrays;

    // Returns an array owned by this object, valid until forgetWindow erases the window's entry.
    // It isn't resized after its address is given out.
    XjtMenuItem *copy(const XjtMenuItem *items, LogWindow *w)
    {
        auto array = std::make_unique<std::vector<XjtMenuItem>>();
        // The loop stops before the terminator, so END() has to be added again below.
        for (const XjtMenuItem *i = items; i->name; i++)
            array->push_back(*i);
        array->push_back(END());
        for (XjtMenuItem &i : *array)
            if (i.name && i.procedure)
                i.closure = w;
        arrays.push_back(std::move(array));
        return arrays.back()->data();
    }
};
// Besides owning the arrays, an entry tells LogWatchView that the window is already known.
// References to map values survive later insertions, so LogCreateMenuBar may hold one while it
// fills the menus.
std::map<LogWindow *, MenuCopies> menuCopies;
// Copying this gives an array with just the terminator, so the "Window" entry has a non-null
// submenu and no command of its own.
const XjtMenuItem noItems[] = {END()};

void forgetWindow(Widget, XtPointer closure, XtPointer);

// The window's copies; the first use ties them to the window's life.
MenuCopies &copiesOf(LogWindow *w)
{
    auto found = menuCopies.find(w);
    if (found != menuCopies.end())
        return found->second;
    // At least one of the two widgets must exist by now. The shell serves when the menu bar is
    // built before the paned window.
    Widget life = w->panedWindow ? w->panedWindow : w->ownShell;
    // Only the path that finds no entry gets here, so the callback is added once per entry.
    // Without it an entry would outlive its window, and a new LogWindow allocated at the same
    // address would find the old menus.
    XtAddCallback(life, XmNdestroyCallback, forgetWindow, w);
    return menuCopies[w];
}

// A page's own tree is found through the page list. A clone isn't in that list and carries its
// page in XmNuserData, set by addClone.
LogPage *pageOfTree(LogWindow *w, Widget tree)
{
    for (l_node *n = w->pages ? w->pages->head : nullptr; n; n = n->next) {
        auto *p = static_cast<LogPage *>(n->data);
        if (p->tree == tree)
            return p;
    }
    XtPointer data = nullptr;
    XtVaGetValues(tree, XmNuserData, &data, NULL);
    return static_cast<LogPage *>(data);
}

bool treeHasItems(LogPage *page)
{
    return page && page->tree && XmPrjTreeGetFirstNode(page->tree);
}

// Returns a copy in child order, so callers may create or destroy views while they hold it. The
// prompt bar drops out because it isn't a folder. Folders already marked for destruction are
// skipped, since Xt keeps them among the children until the second phase of destruction.
std::vector<Widget> viewFolders(LogWindow *w)
{
    std::vector<Widget> folders;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(w->panedWindow, XmNchildren, &children, XmNnumChildren, &count, NULL);
    for (Cardinal i = 0; i < count; i++)
        if (XtIsSubclass(children[i], xmFolderWidgetClass) && !children[i]->core.being_destroyed)
            folders.push_back(children[i]);
    return folders;
}

void setHighlight(LogWindow *w, Widget view)
{
    // Turning the old highlight off first keeps at most one view marked. Pressing again in the
    // current view skips this step.
    if (w->currentView && w->currentView != view && !w->currentView->core.being_destroyed)
        XtVaSetValues(w->currentView, XmNuseHighlight, False, NULL);
    XtVaSetValues(view, XmNuseHighlight, True, NULL);
    w->currentView = view;
}

void viewPressed(Widget widget, XtPointer closure, XEvent *event, Boolean *);

// A clone of the page's tree in VIEW, showing the same lines.
Widget addClone(LogWindow *w, LogPage *page, Widget view)
{
    XmString tab = XmFolderGetPageLabel(w->firstView, page->folderId);  // the folder's own
    Arg args[12];
    Cardinal n = 0;
    // The mother link is what makes the clone appear in the page tree's XmNclones, where
    // logPageClones finds it.
    XtSetArg(args[n], XmNmother, page->tree); n++;
    // pageOfTree reads this to get from a clone back to its page.
    XtSetArg(args[n], XmNuserData, page); n++;
    XtSetArg(args[n], XmNcanSlam, False); n++;
    XtSetArg(args[n], XmNtraversalOn, True); n++;
    XtSetArg(args[n], XmNtreeTrunkDrawing, False); n++;
    XtSetArg(args[n], XmNvisibleLines, 6); n++;
    XtSetArg(args[n], XmNfolderMarginWidth, 2); n++;
    XtSetArg(args[n], XmNfolderMarginHeight, 2); n++;
    // Eight arguments are set by now, and the label makes nine of the twelve slots.
    if (tab) {
        XtSetArg(args[n], XmNfolderLabelString, tab); n++;
    }
    Widget clone = XmCreateScrolledTreeList(view, (char *)"tarvelLogWindow", args, n);
    XtManageChild(clone);
    XtAddCallback(clone, XmNdefaultActionCallback, LogOpenSelected, page);
    XtAddEventHandler(clone, ButtonPressMask | FocusChangeMask, False, viewPressed, w);
    // The scrolled parent of the clone is the folder's page. Its id belongs to this view, while
    // page->folderId counts in the first view, so the two can't be exchanged.
    int id = XmFolderGetPageWidgetFolderId(XtParent(clone));
    XmFolderSetPageIcon(view, id, XmFolderGetPageIcon(w->firstView, page->folderId));
    return clone;
}

Widget createView(LogWindow *w)
{
    Widget view = XtVaCreateManagedWidget("desktopView", xmFolderWidgetClass, w->panedWindow, XmNhighlightNonActive,
                                          False, XmNuseHighlight, False, XmNmarginWidth, 0, XmNmarginHeight, 0,
                                          XmNspacing, 4, XmNuserData, w, NULL);
    return view;
}

// Gives every view the same height and lets the user resize them again.
void shareHeight(LogWindow *w)
{
    // For example, a paned window 400 high with a prompt bar of 30 and two views leaves 370, less
    // 6 per view makes 358, so each view gets 179.
    std::vector<Widget> views = viewFolders(w);
    Dimension height = 0;
    XtVaGetValues(w->panedWindow, XmNheight, &height, NULL);
    // Dimension is unsigned. An int lets the subtractions below go negative, so that the clamp to
    // 1 can catch them.
    int rest = height;
    if (w->promptBar && XtIsManaged(w->promptBar)) {
        Dimension prompt = 0;
        XtVaGetValues(w->promptBar, XmNheight, &prompt, NULL);
        rest -= prompt;
    }
    rest -= 6 * static_cast<int>(views.size());
    // The test for no views avoids a division by zero.
    int each = views.empty() ? 1 : rest / static_cast<int>(views.size());
    if (each < 1)
        each = 1;
    // Equal minimum and maximum force the paned window to give each view exactly this height.
    for (Widget v : views)
        XtVaSetValues(v, XmNpaneMinimum, each, XmNpaneMaximum, each, NULL);
    // A separate pass, so that every view has its height before any limit is loosened. Leaving the
    // limits equal would fix the sashes in place.
    for (Widget v : views)
        XtVaSetValues(v, XmNpaneMinimum, 1, XmNpaneMaximum, 10000, NULL);
}

void promptLast(LogWindow *w)
{
    if (w->promptBar && XtIsManaged(w->promptBar)) {
        // A new view is created after the bar and would lie below it. The bar is taken out, given
        // the last position and managed again. A hidden bar needs nothing here, because
        // LogTogglePromptBar sets the position when it shows it.
        XtUnmanageChild(w->promptBar);
        XtVaSetValues(w->promptBar, XmNpositionIndex, XmLAST_POSITION, NULL);
        XtManageChild(w->promptBar);
    }
}

void viewPressed(Widget widget, XtPointer closure, XEvent *event, Boolean *)
{
    auto *w = static_cast<LogWindow *>(closure);
    // The third button opens the popup and returns, so this handler doesn't change the focused
    // view for it.
    if (event->type == ButtonPress && event->xbutton.button == Button3) {
        LogPopupMenu(w, event);
        return;
    }
    // FocusChangeMask also delivers FocusOut, which is ignored: the view stays current until
    // another one is used.
    if (event->type == ButtonPress || event->type == FocusIn)
        LogPageFocus(widget, pageOfTree(w, widget));
}

void mapped(Widget menu, XtPointer closure, XtPointer) { LogMenuMapped(menu, static_cast<LogWindow *>(closure)); }
void LogMenuUnmapped(Widget, XtPointer closure, XtPointer) { static_cast<LogWindow *>(closure)->mappedMenu = nullptr; }

void watchMenus(Widget menu, LogWindow *w)
{
    XtAddCallback(menu, XmNmapCallback, mapped, w);
    XtAddCallback(menu, XmNunmapCallback, LogMenuUnmapped, w);
}

// Every pulldown under a menu bar gets the map and unmap callbacks.
void watchPulldowns(Widget bar, LogWindow *w)
{
    // A pulldown isn't a child of the bar but hangs from its cascade button through XmNsubMenuId.
    // The recursion reaches submenus at any depth, and other children leave sub null.
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(bar, XmNchildren, &children, XmNnumChildren, &count, NULL);
    for (Cardinal i = 0; i < count; i++) {
        Widget sub = nullptr;
        if (XmIsCascadeButton(children[i]))
            XtVaGetValues(children[i], XmNsubMenuId, &sub, NULL);
        if (sub) {
            watchMenus(sub, w);
            watchPulldowns(sub, w);
        }
    }
}

void menuCommand(Widget item, XtPointer closure, XtPointer)
{
    LogMenuCommand(static_cast<LogWindow *>(closure), item);
}

// This frees the item arrays, so pointers from copy() and references from copiesOf() are invalid
// afterwards.
void forgetWindow(Widget, XtPointer closure, XtPointer) { menuCopies.erase(static_cast<LogWindow *>(closure)); }

// The X action tarvel_log_menu: the popup of the log the widget is in.
void LogPopupMenuAction(Widget widget, XEvent *event, String *, Cardinal *)
{
    // The climb starts at the widget itself and ends at the first paned window named tarvelLog,
    // whose XmNuserData holds the log window.
    for (Widget p = widget; p; p = XtParent(p))
        if (XmIsPanedWindow(p) && strcmp(XtName(p), "tarvelLog") == 0) {
            XtPointer data = nullptr;
            XtVaGetValues(p, XmNuserData, &data, NULL);
            // LogPopupMenu reads the event as a button event, so other event types must not get
            // through.
            if (data && event->type == ButtonPress)
                LogPopupMenu(static_cast<LogWindow *>(data), event);
            return;
        }
}

}  // namespace

// The result leaves out the page's own tree and is empty for a null page or a tree under
// destruction. It is a copy, so the clone list may change while a caller walks it.
std::vector<Widget> logPageClones(LogPage *page)
{
    std::vector<Widget> clones;
    if (!page || !page->tree || page->tree->core.being_destroyed)
        return clones;
    WidgetList list = nullptr;
    Cardinal count = 0;
    XtVaGetValues(page->tree, XmNclones, &list, XmNnumClones, &count, NULL);
    for (Cardinal i = 0; i < count; i++)
        if (list[i] && !list[i]->core.being_destroyed)
            clones.push_back(list[i]);
    return clones;
}

// A null label leaves the tabs' text alone. The icon has a flag of its own, so a null icon can
// still be passed on to the folder.
void logSetCloneTabs(LogPage *page, XmString label, XjtIcon *icon, bool setIcon)
{
    for (Widget clone : logPageClones(page)) {
        // The clone's parent is its scrolled page, and the parent of that is the view's folder.
        Widget view = XtParent(XtParent(clone));
        int id = XmFolderGetPageWidgetFolderId(XtParent(clone));
        if (label)
            XmFolderSetPageLabel(view, id, label);
        if (setIcon)
            XmFolderSetPageIcon(view, id, icon);
    }
}

void LogMenuCommand(LogWindow *w, Widget item)
{
    // A command can arrive while the window is being torn down, and then nothing is done.
    if (!w || !w->panedWindow || w->panedWindow->core.being_destroyed)
        return;
    const char *name = XtName(item);
    auto is = [name](const char *label) { return strcmp(name, label) == 0; };
    for (const Signal &s : signals)
        if (is(s.label)) {
            LogSendSignal(w, s.number);
            return;
        }
    // Only the two close items need this page. With no page shown their test fails, the remaining
    // names don't match, and nothing happens.
    LogPage *shown = LogCurrentPage(w);
    if (is("Options")) {
        if (logShowOptionsProc)
            logShowOptionsProc(w);
        // The limits are read again even when no options procedure is installed.
        LogWindowReadLimits(w);
    } else if (is("Edit file"))
        LogGotoSelected(w);
    else if (is("Correct error(s)"))
        LogCorrectErrors(w);
    else if (is("Clear all editor bookmarks"))
        LogClearBookmarks(w);
    else if (is("Add new log"))
        LogNewPage(w);
    else if (is("Set as current"))
        LogSetCurrentFromShown(w);
    else if (is("Save Log As..."))
        LogSavePage(w);
    else if (is("Load Log ..."))
        LogLoadPage(w);
    else if (is("Retry execution"))
        LogRetryCommand(w);
    else if (is("Stop"))
        LogStopCurrent(w);
    else if (is("Close"))
        LogWindowClose(w);
    else if (is("Prompt bar"))
        LogTogglePromptBar(item, w);
    else if (is("Tearaway"))
        LogTearOff(w);
    else if (is("Add view"))
        LogAddView(w);
    else if (is("Remove view"))
        LogRemoveView(w);
    else if (is("Clear lines"))
        LogClearPage(w);
    else if ((is("Close panel") || is("Close log")) && shown)
        LogPageClose(shown);
    else if (is("Next error"))
        LogNavigate(w, 1);
    else if (is("Previous error"))
        LogNavigate(w, 2);
    else if (is("Overview...") || is("Index..."))
        LogShowHelp(item, is("Overview...") ? 'O' : 'I');
}

Widget LogCreateMenuBar(LogWindow *w, Widget mainWindow)
{
    MenuCopies &copies = copiesOf(w);
    // XjtCreateMenu writes the created widgets back into this local array. The order matters,
    // since entries 2 and 3 are read by index below.
    XjtMenuItem bar[] = {I("File", 'F', nullptr, nullptr, nullptr, copies.copy(fileItems, w)),
                         I("View", 'V', nullptr, nullptr, nullptr, copies.copy(viewItems, w)),
                         I("Signal", 'S', nullptr, nullptr, nullptr, copies.copy(signalItems, w)),
                         I("Navigation", 'a', nullptr, nullptr, nullptr, copies.copy(navigationItems, w)),
                         I("Window", 'W', nullptr, nullptr, nullptr, copies.copy(noItems, w)),
                         I("Help", 'H', nullptr, nullptr, nullptr, copies.copy(helpItems, w)),
                         END()};
    XjtMenu menu{XjtMENU_BAR, "logMenuBar", 0, 0, 0, 0, bar};
    Widget menuBar = XjtCreateMenu(mainWindow, &menu);
    XtManageChild(menuBar);
    XtVaSetValues(mainWindow, XmNmenuBar, menuBar, NULL);
    // Index 2 is "Signal" and index 3 is "Navigation", counted from 0. Inserting an entry before
    // them means changing both.
    w->ownSignalCascade = bar[2].widget;
    w->ownNavigationCascade = bar[3].widget;
    watchPulldowns(menuBar, w);
    return menuBar;
}

void LogWatchView(LogWindow *w, Widget tree)
{
    // This test must come before copiesOf below, which creates the entry. Otherwise the
    // translation would not be installed, and with the entry in place later trees of the window
    // skip it.
    if (menuCopies.find(w) == menuCopies.end()) {
        // The action is registered once for the whole program, on the application context of the
        // first tree that gets here.
        static bool added = false;
        if (!added) {
            static XtActionsRec actions[] = {{(String) "tarvel_log_menu", LogPopupMenuAction}};
            XtAppAddActions(XtWidgetToApplicationContext(tree), actions, 1);
            added = true;
        }
        XtOverrideTranslations(w->panedWindow, XtParseTranslationTable("<Btn3Down>: tarvel_log_menu()"));
    }
    copiesOf(w);
    // Outside the test above, because every tree needs its own handler.
    XtAddEventHandler(tree, ButtonPressMask | FocusChangeMask, False, viewPressed, w);
}

void LogPopupMenu(LogWindow *w, XEvent *event)
{
    // A reference, so the popup created below is stored in the field chosen here. The window keeps
    // one popup for its own shell and another for the embedded state, each built at first use.
    Widget &popup = w->ownShellMode ? w->ownPopup : w->embeddedPopup;
    if (!popup) {
        XjtMenu menu{XjtMENU_POPUP, "logPopup", 0, 0, 0, 0, copiesOf(w).copy(popupItems, w)};
        popup = XjtCreateMenu(w->panedWindow, &menu);
        watchMenus(popup, w);
    }
    // Positioning takes the pointer's place from the button event and has to come before managing,
    // which shows the menu.
    XmMenuPosition(popup, &event->xbutton);
    XtManageChild(popup);
}

void LogMenuMapped(Widget menu, LogWindow *w)
{
    w->mappedMenu = menu;
    LogPage *page = w->currentPage;
    // A page of the right kind still counts as unusable while its tree is empty. Both flags are
    // false without a current page.
    bool grouped = page && (page->kind & LOG_GROUPED_PAGE) && treeHasItems(page);
    bool command = page && (page->kind & LOG_COMMAND_PAGE) && treeHasItems(page);
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(menu, XmNchildren, &children, XmNnumChildren, &count, NULL);
    for (Cardinal i = 0; i < count; i++) {
        Widget item = children[i];
        const char *name = XtName(item);
        auto is = [name](const char *label) { return strcmp(name, label) == 0; };
        // The last False suppresses the toggle's callback. Otherwise bringing the mark up to date
        // would itself run the prompt bar command.
        if (is("Prompt bar"))
            XmToggleButtonSetState(item, w->promptBar && XtIsManaged(w->promptBar), False);
        else if (is("Correct error(s)") || is("Navigation") || is("Clear all editor bookmarks"))
            XtSetSensitive(item, grouped);
        else if (is("Edit file") || is("Set as current") || is("Retry execution"))
            XtSetSensitive(item, command);
        else if (is("Tearaway"))
            XtSetSensitive(item, w->project != nullptr);
        else if (is("Remove view"))
            XtSetSensitive(item, viewFolders(w).size() > 1);
    }
}

void LogPageFocus(Widget tree, LogPage *page)
{
    if (!page || !page->window)
        return;
    LogWindow *w = page->window;
    Widget view = XtParent(tree);
    // The climb works for a page's own tree and for a clone, since both lie inside a folder.
    while (view && !XtIsSubclass(view, xmFolderWidgetClass))
        view = XtParent(view);
    if (view)
        setHighlight(w, view);
    // Stop is offered only while the page has a process. LogPageEnded and LogPageKill turn it off
    // again.
    logSetStopSensitive(w, page->pid > 0);
    if (w->ownShellMode)
        logSetStatus(w, page, page->statusText ? page->statusText : "Ready");
    logPromptFollowShownPage(w);
}

void LogTogglePromptBar(Widget toggle, LogWindow *w)
{
    if (!w->promptBar || !LogCurrentPage(w))
        return;
    bool on = XmToggleButtonGetState(toggle);
    if (on) {
        XtVaSetValues(w->promptText, XmNeditable, True, NULL);
        // Views may have been added while the bar was hidden, so its place at the bottom is set
        // each time before it is shown.
        XtVaSetValues(w->promptBar, XmNpositionIndex, XmLAST_POSITION, NULL);
        XtManageChild(w->promptBar);
    } else {
        XtUnmanageChild(w->promptBar);
        XtVaSetValues(w->promptText, XmNeditable, False, NULL);
    }
    if (w->project)
        w->project->logShowPrompt = on;
    // Showing the bar doesn't make it usable: it is sensitive only while the shown page has an
    // open terminal.
    logPromptFollowShownPage(w);
}

void LogShowHelp(Widget widget, int letter)
{
    XjtSetHelpData(widget, nullptr, "ProjectLog", letter == 'O' ? "ProjectLogLook" : "ProjectLogWindow");
    XjtShowHelp(widget);
}

LogPage *LogNewPage(LogWindow *w)
{
    // Kept so that the old page's tab icon can be drawn again after currentPage has moved on. If
    // no page can be created, currentPage stays as it was.
    LogPage *previous = w->currentPage;
    LogPage *page = LogPageCreate(w, nullptr, nullptr, nullptr, nullptr);
    if (!page)
        return nullptr;
    w->currentPage = page;
    if (previous)
        logShowTabIcon(previous);
    // This kind lets LogPageAskBusy offer the page as an idle one for the next command.
    page->kind |= LOG_COMMAND_PAGE;
    LogPageSetLabel(page, "New");
    logShowTabIcon(page);
    if (w->ownShellMode)
        logSetStatus(w, page, nullptr);
    // The first view already holds the page's own tree, and the others need a clone to show the
    // page.
    for (Widget view : viewFolders(w))
        if (view != w->firstView)
            addClone(w, page, view);
    XmFolderSetActivePageWidget(XtParent(page->tree), True);
    return page;
}

void LogAddView(LogWindow *w)
{
    w->viewCount++;
    Widget view = createView(w);
    promptLast(w);
    // Clones are made in the order of the page list. The heights are shared out last, when the new
    // view and the moved prompt bar are in place.
    for (l_node *n = w->pages ? w->pages->head : nullptr; n; n = n->next)
        addClone(w, static_cast<LogPage *>(n->data), view);
    shareHeight(w);
}

void LogRemoveView(LogWindow *w)
{
    std::vector<Widget> views = viewFolders(w);
    if (views.size() < 2)
        return;
    // Falls back to the first view when the current one is unset or already being destroyed.
    Widget current = w->currentView && !w->currentView->core.being_destroyed ? w->currentView : w->firstView;
    size_t at = 0;
    while (at < views.size() && views[at] != current)
        at++;
    if (at == views.size() || at == 0)
        at = 1;  // the first view is never removed: its trees are the pages' own
    Widget removed = views[at];
    // The view after the removed one takes over, or the one before it if the removed view was
    // last. With three views, removing index 1 leaves index 2 current, and removing index 2 leaves
    // index 1. With two views and the first one current, index 1 goes and index 0 stays.
    Widget stays = at + 1 == views.size() ? views[at - 1] : views[at + 1];
    // Moving the highlight before the destruction keeps currentView from pointing at the removed
    // folder.
    setHighlight(w, stays);
    // Keyboard focus goes to the tree on the active page of the view that stays, so that it
    // doesn't remain in the one about to go.
    if (Widget shown = XmFolderGetActivePageWidget(stays)) {
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(shown, XmNchildren, &children, XmNnumChildren, &count, NULL);
        for (Cardinal i = 0; i < count; i++)
            if (XtIsSubclass(children[i], xmPrjTreeWidgetClass))
                XmProcessTraversal(children[i], XmTRAVERSE_CURRENT);
    }
    XtDestroyWidget(removed);
    w->viewCount--;
}
