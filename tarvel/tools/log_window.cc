// Log windows and pages: creation in an own shell or as a pane of the
// project window, tab labels and icons, the current page, the limits,
// and closing.
#include "log.h"
#include "log_internal.h"
#include "toolcnf.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/PanedW.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>
#include <X11/Shell.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "base/paths.h"
#include "base/strpkg.h"
#include "itemviews/PrjTree.h"
#include "toolkit/help.h"
#include "toolkit/stddialogs.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winreg.h"
#include "widgets/ComboBox.h"
#include "widgets/Folder.h"

namespace {

// Set by LogSetGlobalTools and kept as a bare pointer. While it is null, LogFindToolByCommand
// falls back to the tools of appConfig.
IDECfgTool **globalTools = nullptr;
int globalToolCount = 0;
// Read by LogWindowReadLimits for windows without a project, or whose project has no options of
// its own.
IDECfgTool *globalOptions = nullptr;
// Set before the filter file is read, so a failed read is reported once and not tried again for
// later commands.
bool filtersLoaded = false;

// Tab icons, made once per process.
char *markerXpm[] = {(char *)"8 9 2 1", (char *)"  c None", (char *)". c #000000",
                     (char *)"        ", (char *)"..      ", (char *)"....    ", (char *)"......  ",
                     (char *)"........", (char *)"......  ", (char *)"....    ", (char *)"..      ",
                     (char *)"        "};
// The bright phase comes first, the darker one second. Each XPM is a header, its colours and its
// rows: "12 5 3 1" means 12 wide, 5 high, 3 colours, 1 character per pixel, hence 1 + 3 + 5 = 9
// strings. A change of height or colours must change the array bound too.
char *lampXpm[2][9] = {
    {(char *)"12 5 3 1", (char *)"  c None", (char *)". c #000000", (char *)"o c #ffff00",
     (char *)" .......... ", (char *)".oooooooooo.", (char *)".oooooooooo.", (char *)".oooooooooo.",
     (char *)" .......... "},
    {(char *)"12 5 3 1", (char *)"  c None", (char *)". c #000000", (char *)"o c #cdad00",
     (char *)" .......... ", (char *)".oooooooooo.", (char *)".oooooooooo.", (char *)".oooooooooo.",
     (char *)" .......... "}};
// Marker and lamp drawn side by side, because a tab is given a single icon and the current page
// may blink as well. Here 1 + 3 + 9 = 13 strings, and the phases are in the same order as in
// lampXpm.
char *markerLampXpm[2][13] = {
    {(char *)"22 9 3 1", (char *)"  c None", (char *)". c #000000", (char *)"o c #ffff00",
     (char *)"                      ", (char *)"..                    ", (char *)"....       .......... ",
     (char *)"......    .oooooooooo.", (char *)"........  .oooooooooo.", (char *)"......     .......... ",
     (char *)"....                  ", (char *)"..                    ", (char *)"                      "},
    {(char *)"22 9 3 1", (char *)"  c None", (char *)". c #000000", (char *)"o c #cdad00",
     (char *)"                      ", (char *)"..                    ", (char *)"....       .......... ",
     (char *)"......    .oooooooooo.", (char *)"........  .oooooooooo.", (char *)"......     .......... ",
     (char *)"....                  ", (char *)"..                    ", (char *)"                      "}};
char *openXpm[] = {(char *)"13 9 2 1", (char *)"  c None", (char *)". c #000000",
                   (char *)"             ", (char *)"             ", (char *)" ........... ",
                   (char *)"  .........  ", (char *)"   .......   ", (char *)"    .....    ",
                   (char *)"     ...     ", (char *)"      .      ", (char *)"             "};
char *closedXpm[] = {(char *)"9 13 2 1", (char *)"  c None", (char *)". c #000000",
                     (char *)"         ", (char *)"  .      ", (char *)"  ..     ", (char *)"  ...    ",
                     (char *)"  ....   ", (char *)"  .....  ", (char *)"  ...... ", (char *)"  .....  ",
                     (char *)"  ....   ", (char *)"  ...    ", (char *)"  ..     ", (char *)"  .      ",
                     (char *)"         "};

// The marker doubles as the sign that the icons exist, so later windows share the set made for the
// first one.
void createIcons(Widget w) {
    if (logIcons.marker)
        return;
    logIcons.marker = XjtIconCreateFromData(w, markerXpm);
    for (int i = 0; i < 2; i++) {
        logIcons.lamp[i] = XjtIconCreateFromData(w, lampXpm[i]);
        logIcons.markerLamp[i] = XjtIconCreateFromData(w, markerLampXpm[i]);
    }
    logIcons.open = XjtIconCreateFromData(w, openXpm);
    logIcons.closed = XjtIconCreateFromData(w, closedXpm);
}

// Gives W itself when it is a shell already, and null when no ancestor is one.
Widget shellOf(Widget w) {
    while (w && !XtIsShell(w))
        w = XtParent(w);
    return w;
}

// Accepts null, so callers can pass the menu entries of the own shell and of the project without
// asking which of them exist.
void setSensitive(Widget w, Boolean on) {
    if (w)
        XtSetSensitive(w, on);
}

void windowDestroyed(Widget, XtPointer closure, XtPointer);
void pageTreeDestroyed(Widget, XtPointer closure, XtPointer);
void pageFree(l_node *node);

// Serves both the Close button and the window manager's close request, which createShell registers
// with the same closure.
void closeFromButton(Widget, XtPointer closure, XtPointer) { LogWindowClose(static_cast<LogWindow *>(closure)); }
void stopFromButton(Widget, XtPointer closure, XtPointer) { LogStopCurrent(static_cast<LogWindow *>(closure)); }

// The order matters: the current page is brought in line with the folder before the prompt is told
// to follow the page now shown.
void folderChanged(Widget, XtPointer closure, XtPointer) {
    auto *window = static_cast<LogWindow *>(closure);
    LogSetCurrentFromShown(window);
    logPromptFollowShownPage(window);
}

// The own shell with its main window, message area and work window.
void createShell(LogWindow *w, Widget parent, const char *title) {
    Widget parentShell = w->parentShell;
    // A given title wins, then the project's name, then the plain default. The string must live
    // until the shell is created, as the argument list points into it.
    std::string text = title ? title
                             : w->project && w->project->name ? std::string("Project Log: ") + w->project->name
                                                              : "Tarvel Log";
    Dimension width = 0;
    Position x = 0, y = 0;
    // These stay None or null where the parent has nothing to give, and are then left out of the
    // argument list instead of being passed on empty.
    Pixmap iconPixmap = None, iconMask = None;
    Colormap colormap;
    Visual *visual = nullptr;
    XtVaGetValues(parentShell, XmNwidth, &width, XmNx, &x, XmNy, &y, XmNiconPixmap, &iconPixmap, XmNiconMask,
                  &iconMask, XmNcolormap, &colormap, NULL);
    if (XtIsSubclass(parentShell, wmShellWidgetClass) || XtIsSubclass(parentShell, applicationShellWidgetClass))
        XtVaGetValues(parentShell, XmNvisual, &visual, NULL);
    Screen *screen = XtScreen(parent);
    // At most 11 entries are used: eight fixed ones plus visual, icon pixmap and icon mask. Adding
    // more than five needs a larger array.
    Arg args[16];
    Cardinal n = 0;
    XtSetArg(args[n], XmNtitle, text.c_str()); n++;
    XtSetArg(args[n], XmNiconName, text.c_str()); n++;
    // The toolkit must not destroy the shell by itself on a close request. The protocol callback
    // below runs LogWindowClose, which saves the geometry and frees the pages first.
    XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING); n++;
    // The parent's width is taken over unless it is too small to be useful: 900 gives 900, while a
    // shell 10 wide gives 500.
    XtSetArg(args[n], XmNwidth, width > 50 ? width : 500); n++;
    // About a quarter of the screen, rounded down to steps of 25 because the division comes first:
    // 1080 / 100 = 10, times 25 gives 250.
    XtSetArg(args[n], XmNheight, HeightOfScreen(screen) / 100 * 25); n++;
    XtSetArg(args[n], XmNx, x); n++;
    XtSetArg(args[n], XmNy, y); n++;
    XtSetArg(args[n], XmNcolormap, colormap); n++;
    if (visual) {
        XtSetArg(args[n], XmNvisual, visual); n++;
    }
    if (iconPixmap) {
        XtSetArg(args[n], XmNiconPixmap, iconPixmap); n++;
    }
    if (iconMask) {
        XtSetArg(args[n], XmNiconMask, iconMask); n++;
    }
    // An application shell made this way is the root of its own widget tree, so it does not go
    // away with the project's shell and has to be destroyed explicitly in LogWindowClose.
    w->ownShell = XtAppCreateShell("tarvelLog", "Tarvel", applicationShellWidgetClass, XtDisplay(parent), args, n);
    Atom deleteWindow = XmInternAtom(XtDisplay(parent), (char *)"WM_DELETE_WINDOW", False);
    XmAddWMProtocolCallback(w->ownShell, deleteWindow, closeFromButton, w);
    Widget main = XtVaCreateManagedWidget("logMain", xmMainWindowWidgetClass, w->ownShell, NULL);
    // Message area: status text, Close and Stop.
    w->messageArea = XtVaCreateManagedWidget("xjtMessageArea", xmFormWidgetClass, main, NULL);
    // The message area is built from right to left: Stop hangs on the form, Close on Stop, and the
    // status text takes what is left. Each widget must exist before the next one names it as its
    // neighbour. Stop starts insensitive, and logSetStopSensitive switches it.
    w->stopButton = XtVaCreateManagedWidget("Stop", xmPushButtonWidgetClass, w->messageArea, XmNrightAttachment,
                                            XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                            XmATTACH_FORM, XmNsensitive, False, NULL);
    XtAddCallback(w->stopButton, XmNactivateCallback, stopFromButton, w);
    w->closeButton = XtVaCreateManagedWidget("Close", xmPushButtonWidgetClass, w->messageArea, XmNrightAttachment,
                                             XmATTACH_WIDGET, XmNrightWidget, w->stopButton, XmNtopAttachment,
                                             XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, NULL);
    XtAddCallback(w->closeButton, XmNactivateCallback, closeFromButton, w);
    XmString ready = XmStringCreateLocalized((char *)"Ready");
    w->statusLabel = XtVaCreateManagedWidget("status", xmLabelWidgetClass, w->messageArea, XmNlabelString, ready,
                                             XmNalignment, XmALIGNMENT_BEGINNING, XmNleftAttachment, XmATTACH_FORM,
                                             XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, w->closeButton,
                                             XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                             NULL);
    // The label keeps a copy of its own, so the string is released here.
    XmStringFree(ready);
    // This paned window is the parent that LogWindowCreate and LogTearOff put the log's own paned
    // window into.
    w->ownWorkWindow = XtVaCreateManagedWidget("logWork", xmPanedWindowWidgetClass, main, XmNsashWidth, 1,
                                               XmNsashHeight, 1, XmNseparatorOn, False, XmNmarginWidth, 0,
                                               XmNmarginHeight, 0, NULL);
    XtVaSetValues(main, XmNworkWindow, w->ownWorkWindow, XmNmessageWindow, w->messageArea, NULL);
    LogCreateMenuBar(w, main);
    w->dialogParent = w->ownShell;
}

// First page in an unrealized own shell: place, realize and map it.
void realizeShell(LogWindow *w) {
    // A geometry saved by LogSaveGeometry is used as it stands. It has to be set before the shell
    // is realized to count for the first placement.
    if (w->project && w->project->logGeometry)
        XtVaSetValues(w->ownShell, XmNgeometry, w->project->logGeometry, NULL);
    else {
        // Otherwise the shell starts at the parent's left edge with its vertical middle on the
        // parent's middle. With the parent at y 100 and 600 high and the log 250 high, y becomes
        // 100 + 300 - 125 = 275.
        Position x = 0, y = 0;
        Dimension ph = 0, h = 0;
        XtVaGetValues(w->parentShell, XmNx, &x, XmNy, &y, XmNheight, &ph, NULL);
        XtVaGetValues(w->ownShell, XmNheight, &h, NULL);
        XtVaSetValues(w->ownShell, XmNx, x, XmNy, y + (int)ph / 2 - (int)h / 2, NULL);
    }
    XtRealizeWidget(w->ownShell);
    XtMapWidget(w->ownShell);
    // Listed in the window registry (under the project window for a
    // project log), with the log's help.
    String title = nullptr;
    // Read back from the shell, since the string createShell built for it is gone by now.
    XtVaGetValues(w->ownShell, XmNtitle, &title, NULL);
    // XtWindow is meaningful only for a realized shell, so a missing or unrealized project window
    // is given as 0.
    Window parent = w->project && w->project->shell && XtIsRealized(w->project->shell) ? XtWindow(w->project->shell)
                                                                                       : 0;
    // Needs the shell's X window, so it can only follow the realization. LogWindowClose and
    // LogTearOff take the entry out again.
    XjtAddWindowProperty(w->ownShell, getpid(), title ? title : "", XtWindow(w->ownShell), parent);
    XjtSetHelpData(w->ownShell, nullptr, "ProjectLog", nullptr);
}

// Makes the project window taller by the log pane (integrated log), down
// to the screen's bottom at most: the window stays where it is (a window
// manager keeps it below its title bar) and the views give up what the
// screen has no room for.
void placeInProject(LogWindow *w) {
    // Called with the log's paned window already a child of the outer pane but not managed. The
    // project must have an outer pane and a shell.
    LogProject *p = w->project;
    Dimension outer = 0;
    XtVaGetValues(p->outerPane, XmNheight, &outer, NULL);
    // A height of 0 means that the project has no log pane height yet. Half the outer pane is
    // taken if that is more than 40: 600 gives 300, while 80 gives only 40 and so the default of
    // 150. The prompt's first setting is made at the same moment and is left alone once a height
    // is known.
    if (p->logPaneHeight == 0) {
        p->logPaneHeight = outer / 2 > 40 ? outer / 2 : 150;
        p->logShowPrompt = !(p->busy & LOG_SEPARATE_BUILD_MESSAGES);
    }
    int pane = p->logPaneHeight;
    Dimension viewHeight = 0;
    if (p->viewAreasPane)
        XtVaGetValues(p->viewAreasPane, XmNheight, &viewHeight, NULL);
    // Stays 0 when there is no views pane or it has no height; the limits below then leave it
    // free.
    int views = viewHeight;
    if (XtIsRealized(p->shell)) {
        Dimension sh = 0;
        Position sy = 0;
        XtVaGetValues(p->shell, XmNheight, &sh, XmNy, &sy, NULL);
        // What the screen offers from the window's top edge down. A top edge above the screen
        // counts as 0, so it adds no room.
        int room = HeightOfScreen(XtScreen(p->shell)) - std::max<int>(sy, 0);
        // The window grows by the pane but not past the room, and it is never made smaller than it
        // is. With a height of 600, a pane of 300 and room for 880 it becomes 880 instead of 900.
        int height = std::max<int>(sh, std::min<int>(sh + pane, room));
        // The views lose exactly what the window could not grow, here 900 - 880 = 20, so 500
        // becomes 480. They keep at least 40.
        if (views)
            views = std::max(40, views - (sh + pane - height));
        XtVaSetValues(p->shell, XmNheight, height, NULL);
        // Tells LogWindowClose and LogTearOff to take the pane's height off the project window
        // again.
        w->grewProject = 1;
    }
    // Equal minimum and maximum pin a pane to one height. Views and log are both pinned while the
    // log is managed, so that the paned window's layout has to use the heights worked out above.
    if (p->viewAreasPane)
        XtVaSetValues(p->viewAreasPane, XmNpaneMinimum, views ? views : 1, XmNpaneMaximum, views ? views : 10000,
                      NULL);
    XtVaSetValues(w->panedWindow, XmNpaneMinimum, pane, XmNpaneMaximum, pane, NULL);
    XtManageChild(w->panedWindow);
    // With the layout done, both panes get their wide range back; otherwise the sash between them
    // could not be moved.
    if (p->viewAreasPane)
        XtVaSetValues(p->viewAreasPane, XmNpaneMinimum, 1, XmNpaneMaximum, 10000, NULL);
    XtVaSetValues(w->panedWindow, XmNpaneMinimum, 1, XmNpaneMaximum, 10000, NULL);
    // The pane's own request may have grown the window again.
    XjtKeepOnScreen(p->shell);
}

void promptKey(Widget, XtPointer closure, XEvent *event, Boolean *cont) { LogPromptKey(closure, event, cont); }

// The bar is created unmanaged with a provisional height of 20, filled, and then fixed at the
// height its contents ask for. The prompt's fields in the window are set here, so this must run
// before a page is created.
void createPromptBar(LogWindow *w) {
    w->promptBar = XtVaCreateWidget("promptBar", xmFormWidgetClass, w->panedWindow, XmNpaneMinimum, 20,
                                    XmNpaneMaximum, 20, XmNskipAdjust, True, XmNmarginWidth, 2, XmNmarginHeight, 2,
                                    NULL);
    XmString gt = XmStringCreateLocalized((char *)" > ");
    Widget label = XtVaCreateManagedWidget("promptLabel", xmLabelWidgetClass, w->promptBar, XmNlabelString, gt,
                                           XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM,
                                           XmNbottomAttachment, XmATTACH_FORM, NULL);
    XmStringFree(gt);
    Arg a[1];
    XtSetArg(a[0], XmNcomboBoxType, XjtDROP_DOWN_COMBO_BOX);
    w->promptCombo = XjtCreateComboBox(w->promptBar, (char *)"promptCombo", a, 1);
    XtVaSetValues(w->promptCombo, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, label, XmNrightAttachment,
                  XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, NULL);
    XtManageChild(w->promptCombo);
    w->promptText = XjtComboBoxGetText(w->promptCombo);
    // Put at the head of the handler list, so LogPromptKey sees a key before the handlers behind
    // it and can hold the event back from them through its continue flag.
    XtInsertEventHandler(w->promptText, KeyPressMask, False, promptKey, w, XtListHead);
    XtAddCallback(w->promptCombo, XmNselectionCallback, LogPromptActivate, w);
    XtAddCallback(w->promptText, XmNfocusCallback, LogPromptFocus, w);
    XtAddCallback(w->promptText, XmNlosingFocusCallback, LogPromptFocus, w);
    Dimension h = 0;
    // Only the height the form really names is used, as request_mode tells which fields of the
    // answer are valid; without one the bar gets 30. Minimum and maximum are then equal, which
    // keeps the bar from being resized with the panes.
    XtWidgetGeometry pref;
    XtQueryGeometry(w->promptBar, nullptr, &pref);
    h = pref.request_mode & CWHeight ? pref.height : 30;
    XtVaSetValues(w->promptBar, XmNpaneMinimum, h, XmNpaneMaximum, h, NULL);
    // Starts insensitive, whether it is shown or not; what is typed needs a page to go to.
    XtSetSensitive(w->promptBar, False);
    // A window without a project starts with the prompt shown. LogPageCreate takes it away again
    // there when the page has no command.
    if (!w->project || w->project->logShowPrompt)
        XtManageChild(w->promptBar);
}

// Value of the options tool's text item KEY, 0 when missing.
// The option KEY of TOOL as a number; FALLBACK without the tool or the
// option (the project's options have no line limits of their own: lines
// then follow the page's width up to the default limit).
int optionValue(IDECfgTool *tool, const char *key, int fallback) {
    if (!tool)
        return fallback;
    XtPointer v = nullptr;
    if (!IDECfgGetValue(tool, key, &v))
        return fallback;
    // The option's number is carried in the pointer value itself, so it is converted through long
    // and not dereferenced.
    return (int)(long)v;
}

// Numbering of equal labels.
void showTab(LogPage *page, const char *text) {
    // A page whose tree is gone, or whose record is only held, has no tab left to write to.
    if (!page->tree || page->dead)
        return;
    XmString s = XmStringCreateLocalized((char *)text);
    XmFolderSetPageLabel(page->window->firstView, page->folderId, s);
    // The clones of the page in other views carry the same text. The last argument is false
    // because only the label changes; logShowTabIcon passes true for the icon.
    logSetCloneTabs(page, s, nullptr, false);
    XmStringFree(s);
}

// Number 0 shows the plain label, 1 and above add the number, as in "make <2>". A label too long
// for the buffer is cut in the tab only; page->label keeps its full text.
void showNumbered(LogPage *page) {
    char buf[1100];
    if (page->duplicateNumber >= 2 || (page->duplicateNumber == 1))
        snprintf(buf, sizeof buf, "%s <%d>", page->label, page->duplicateNumber);
    else
        snprintf(buf, sizeof buf, "%s", page->label);
    showTab(page, buf);
}

// The relabelling when the current page goes away.
void unlinkPage(LogPage *page) {
    // Works only for the current page, and must run while the page is still in the list and has
    // its label, since both are read below.
    LogWindow *w = page->window;
    if (!w || w->currentPage != page)
        return;
    // Closes the gap in the numbers of equal labels. With pages 1, 2 and 3, closing 2 turns 3 into
    // "<2>" and leaves 1 alone; closing 1 turns 3 into "<2>" and 2 into 1, which is shown as the
    // plain label.
    if (page->label && w->pages) {
        int same = 0;
        LogPage *other = nullptr;
        for (l_node *n = w->pages->head; n; n = n->next) {
            auto *p = static_cast<LogPage *>(n->data);
            if (p == page || !p->label || strcmp(p->label, page->label) != 0)
                continue;
            same++;
            other = p;
            if (p->duplicateNumber > page->duplicateNumber) {
                p->duplicateNumber--;
                if (p->duplicateNumber >= 2)
                    showNumbered(p);
                else
                    showTab(p, p->label);
            }
        }
        // A single page left with this label needs no number to tell it apart, so its tab goes
        // back to the plain text.
        if (same == 1)
            showTab(other, other->label);
    }
    // The neighbour before the page follows as current, or the one after it when the page was
    // first. Null is left when it was the only one.
    l_node *next = page->listNode ? (page->listNode->prev ? page->listNode->prev : page->listNode->next) : nullptr;
    w->currentPage = next ? static_cast<LogPage *>(next->data) : nullptr;
    if (w->currentPage)
        logShowTabIcon(w->currentPage);
}

// Work procedure set up by LogPageClose once the last page is gone. The id is cleared first
// because the close may free the window, and windowDestroyed must not remove a procedure that is
// just running. Returning True makes the toolkit drop it.
Boolean closeWindowLater(XtPointer closure) {
    auto *w = static_cast<LogWindow *>(closure);
    w->closeWork = 0;
    LogWindowClose(w);
    return True;
}

// Frees a page's own texts and records; the record itself unless held.
void pageFree(l_node *node) {
    // The list calls this for each node it deletes, as LogWindowCreate hands it to l_create.
    // Deleting the node is therefore what closes a page's process, terminal and timers.
    auto *page = static_cast<LogPage *>(node->data);
    LogWindow *w = page->window;
    if (w && w->currentPage == page)
        w->currentPage = nullptr;
    // Cleared first: pageTreeDestroyed returns at once for a page without a node, so the page
    // cannot be deleted from the list a second time.
    page->listNode = nullptr;
    page->runState |= LOG_CLOSING;
    LogPageKill(page, SIGTERM);
    LogPageStopBlink(page);
    // Taken off the page before it is freed, so code reached from the page meanwhile finds no
    // stream rather than one half gone.
    if (page->stream) {
        ErlStream *s = page->stream;
        page->stream = nullptr;
        ErlStreamFree(s);
    }
    logForgetChild(page);
    logCloseTerminal(page);
    // A timer still pending would fire with a page whose record may be freed below.
    if (page->reapTimer) {
        XtRemoveTimeOut(page->reapTimer);
        page->reapTimer = 0;
    }
    // Runs while the page still has its window, label and command. The tree may be null already,
    // when the page goes because its tree was destroyed.
    if (page->closeCallback)
        page->closeCallback(page, page->closeData, 0);
    page->closeCallback = nullptr;
    // The tree outlives the record when a page is closed by hand, as LogPageClose destroys it
    // afterwards. Its destroy callback would then be called with a freed page, so it is removed,
    // unless the tree is being destroyed at this moment.
    if (page->tree && !page->tree->core.being_destroyed) {
        XtRemoveCallback(page->tree, XmNdestroyCallback, pageTreeDestroyed, page);
    }
    page->tree = nullptr;
    XtFree(page->command);
    XtFree(page->label);
    XtFree(page->statusText);
    // Frees the array alone. Its strings were never copied, see logCopyEnvironment.
    XtFree((char *)page->environment);
    XtFree((char *)page->completion);
    page->command = page->label = page->statusText = nullptr;
    page->environment = nullptr;
    page->completion = nullptr;
    for (int i = 0; i < page->ptyMessageCount; i++)
        XtFree(page->ptyMessages[i]);
    XtFree((char *)page->ptyMessages);
    page->ptyMessages = nullptr;
    page->ptyMessageCount = 0;
    // A held record stays in memory after this. The null window and the dead mark show its holder
    // that nothing else of the page is left, as LogRunCommand checks after its question.
    page->window = nullptr;
    page->dead = True;
    // With a hold outstanding the record is left in place, and freeing it is up to the holder.
    if (page->holds == 0)
        XtFree((char *)page);
}

// The mother tree went with its view or window.
void pageTreeDestroyed(Widget, XtPointer closure, XtPointer) {
    // The tree is forgotten before anything else, so neither unlinkPage nor pageFree touches a
    // widget on its way out. When the window is closing its list is null already, and the page is
    // freed from there instead.
    auto *page = static_cast<LogPage *>(closure);
    LogWindow *w = page->window;
    page->tree = nullptr;
    if (!w || !w->pages || !page->listNode)
        return;
    // Must come before the deletion, since it looks at the node's neighbours and the page's label.
    unlinkPage(page);
    l_delete(w->pages, page->listNode);
}

void windowDestroyed(Widget, XtPointer closure, XtPointer) {
    // Hangs on the log's paned window and frees the window record, so no pointer to the window may
    // be used after that widget is destroyed.
    auto *w = static_cast<LogWindow *>(closure);
    // The list is still there when the widget goes without LogWindowClose, for example with its
    // parent. It is detached from the window before it is destroyed, so a tree callback during
    // that time finds no list to delete from.
    if (w->pages) {
        l_list *pages = w->pages;
        w->pages = nullptr;
        l_destroy(pages);
    }
    // A close still waiting to run would be called with the freed window.
    if (w->closeWork)
        XtRemoveWorkProc(w->closeWork);
    // The owner is told while the record is still valid, but its pages are gone. It should drop
    // its pointer here, as the record is freed a few steps below.
    if (w->closeCallback)
        w->closeCallback(w, w->closeData, 0);
    if (w->project && w->project->logCascade)
        XtSetSensitive(w->project->logCascade, False);
    LogDetachEditors(w);
    XtFree((char *)w->editors);
    XtFree((char *)w);
}

}  // namespace

LogIcons logIcons;

// Copies the array with its closing null but not the strings: for two entries three pointers are
// copied. The strings stay the caller's and must live as long as the copy is used. Null gives
// null.
char **logCopyEnvironment(char **environment) {
    if (!environment)
        return nullptr;
    int n = 0;
    while (environment[n])
        n++;
    auto **copy = (char **)XtMalloc(sizeof(char *) * (n + 1));
    memcpy(copy, environment, sizeof(char *) * (n + 1));
    return copy;
}

// In an own shell each message is shown. In the project window, whose status line is shared, it is
// shown only if the page's tree has the keyboard focus, so a page in the background cannot
// overwrite it; without a page nothing is shown there.
void logSetStatus(LogWindow *w, LogPage *page, const char *text) {
    if (!text)
        return;
    XmString s = XmStringCreateLocalized((char *)text);
    if (w->ownShellMode && w->statusLabel)
        XtVaSetValues(w->statusLabel, XmNlabelString, s, NULL);
    else if (w->project && w->project->statusLine && page && page->tree &&
             XmGetFocusWidget(page->tree) == page->tree)
        XtVaSetValues(w->project->statusLine, XmNlabelString, s, NULL);
    XmStringFree(s);
}

void logSetSignalSensitive(LogWindow *w, Boolean on) {
    setSensitive(w->ownSignalCascade, on);
    setSensitive(w->projectSignalCascade, on);
}

void logSetNavigationSensitive(LogWindow *w, Boolean on) {
    setSensitive(w->ownNavigationCascade, on);
    setSensitive(w->projectNavigationCascade, on);
}

// The button exists only once an own shell was made; in a log that has stayed in the project
// window this does nothing.
void logSetStopSensitive(LogWindow *w, Boolean on) { setSensitive(w->stopButton, on); }

// Tab icon of PAGE: marker for the current command page, a lamp phase
// while it blinks.
void logShowTabIcon(LogPage *page) {
    // Four outcomes: a blinking current command page gets marker and lamp, another blinking page
    // the lamp, a quiet current command page the marker, and the rest null, which clears the icon.
    // A nonzero phase picks index 0, the bright lamp.
    if (!page || page->dead || !page->tree)
        return;
    LogWindow *w = page->window;
    bool current = w->currentPage == page && (page->kind & LOG_COMMAND_PAGE);
    XjtIcon *icon = nullptr;
    if (page->blinkTimer)
        icon = current ? logIcons.markerLamp[page->blinkPhase ? 0 : 1] : logIcons.lamp[page->blinkPhase ? 0 : 1];
    else if (current)
        icon = logIcons.marker;
    XmFolderSetPageIcon(w->firstView, page->folderId, icon);
    logSetCloneTabs(page, nullptr, icon, true);
}

LogWindow *LogWindowCreate(Widget parent, LogProject *project, const char *title) {
    // Without a project there is no window to be a pane of, so such a log gets a shell in any
    // case.
    bool own = !project || project->logAsTearOff;
    Widget pshell = shellOf(parent);
    // An unrealized shell gives no useful position to start from, so the search goes on from shell
    // to shell up to the outermost one.
    if (!pshell || !XtIsRealized(pshell)) {
        Widget top = pshell;
        while (top && XtParent(top))
            top = shellOf(XtParent(top));
        pshell = top ? top : pshell;
    }
    createIcons(pshell ? pshell : parent);
    // The zeroed record matters: missing buttons, menus and a pending close are all recognized by
    // null or 0.
    auto *w = (LogWindow *)XtCalloc(1, sizeof(LogWindow));
    w->parentShell = pshell;
    w->project = project;
    if (project) {
        if (project->logCascade)
            XtSetSensitive(project->logCascade, True);
        w->projectSignalCascade = project->signalCascade;
        w->projectNavigationCascade = project->navigationCascade;
    }
    // Makes pageFree the list's way of freeing a node, so pages must be removed through the list
    // and not freed directly.
    w->pages = l_create(pageFree, w);
    LogWindowReadLimits(w);
    Widget logParent;
    if (own) {
        createShell(w, parent, title);
        logParent = w->ownWorkWindow;
        w->ownShellMode = 1;
    } else {
        w->dialogParent = project->shell;
        // The project window's outer paned window; without one the log
        // fills the given parent (a form) as its only pane.
        logParent = project->outerPane ? project->outerPane : parent;
        w->ownShellMode = 0;
    }
    // In a form (no outer pane) the log fills it and is managed at once, so
    // that its panes are laid out in the size the form gives.
    bool inForm = !own && !project->outerPane;
    // Created unmanaged, so the folder and prompt bar can be added before the first layout. It is
    // managed further down, in its own shell here or by placeInProject.
    w->panedWindow = XtVaCreateWidget("tarvelLog", xmPanedWindowWidgetClass, logParent, XmNorientation, XmVERTICAL,
                                      XmNmarginWidth, 0, XmNmarginHeight, 0, XmNseparatorOn, False, XmNuserData,
                                      w, NULL);
    if (inForm) {
        if (XmIsForm(logParent))
            XtVaSetValues(w->panedWindow, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                          XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
        XtManageChild(w->panedWindow);
    }
    // From here on the window record belongs to this widget and is freed when the widget is
    // destroyed.
    XtAddCallback(w->panedWindow, XmNdestroyCallback, windowDestroyed, w);
    w->firstView = XtVaCreateManagedWidget("desktopView", xmFolderWidgetClass, w->panedWindow, XmNhighlightNonActive,
                                           False, XmNuseHighlight, True, XmNmarginWidth, 0, XmNmarginHeight, 0,
                                           XmNspacing, 4, XmNuserData, w, NULL);
    XtAddCallback(w->firstView, XmNchangePageCallback, folderChanged, w);
    w->currentView = w->firstView;
    w->viewCount = 1;
    createPromptBar(w);
    if (own)
        XtManageChild(w->panedWindow);
    else if (!inForm)
        placeInProject(w);
    if (project && project->logCascade)
        XtSetSensitive(project->logCascade, True);
    return w;
}

// Called when the window is created and again before each later command, so changed options count
// from the next run on.
void LogWindowReadLimits(LogWindow *w) {
    IDECfgTool *options = w->project && w->project->options ? w->project->options : globalOptions;
    w->lineCountLimit = optionValue(options, "-lnl", LOG_DEFAULT_LINE_COUNT_LIMIT);
    int limit = optionValue(options, "-ll", 300);
    // Kept within 80 to 1024: 50 becomes 80, 2000 becomes 1024. A corrected value is also written
    // back, so that the options hold the number in use.
    int clamped = limit < 80 ? 80 : limit > 1024 ? 1024 : limit;
    if (options && clamped != limit)
        IDECfgSetValue(options, "-ll", &clamped);
    w->lineLimit = clamped;
}

LogPage *LogPageCreate(LogWindow *w, const char *label, const char *command, char **environment,
                       const LogCompletion *completion) {
    auto *page = (LogPage *)XtCalloc(1, sizeof(LogPage));
    page->window = w;
    // No child process yet; 0 would not do, as it has a meaning of its own to kill.
    page->pid = -1;
    // The page joins the list before it has a label or a process, because LogPageSetLabel goes
    // through the window's list to count equal labels.
    page->listNode = l_append(w->pages, page);
    page->environment = logCopyEnvironment(environment);
    if (command)
        page->command = XtNewString(command);
    if (completion) {
        page->completion = (LogCompletion *)XtMalloc(sizeof(LogCompletion));
        *page->completion = *completion;
    }
    // Grouping is fixed per page at its creation, while following new lines is a setting of the
    // window, so the newest page decides it for all.
    bool grouped = w->project && (w->project->busy & LOG_SEPARATE_BUILD_MESSAGES);
    page->grouped = grouped;
    w->followNewLines = !grouped;
    XmString tab = XmStringCreateLocalized((char *)"New");
    Arg args[12];
    Cardinal n = 0;
    // Nine of the twelve entries are used. The user data lets code that only has the tree find its
    // page.
    XtSetArg(args[n], XmNcanSlam, grouped); n++;
    XtSetArg(args[n], XmNtreeTrunkDrawing, False); n++;
    XtSetArg(args[n], XmNtraversalOn, True); n++;
    XtSetArg(args[n], XmNvisibleLines, 6); n++;
    XtSetArg(args[n], XmNuserData, page); n++;
    XtSetArg(args[n], XmNfolderLabelString, tab); n++;
    XtSetArg(args[n], XmNfolderMarginWidth, 2); n++;
    XtSetArg(args[n], XmNfolderMarginHeight, 2); n++;
    XtSetArg(args[n], XmNvFontPad, 1); n++;
    // This returns the tree, not the scrolled window around it. The folder's page is that scrolled
    // window, which is why XtParent of the tree is used in calls to the folder.
    page->tree = XmCreateScrolledTreeList(w->firstView, (char *)"tarvelLogWindow", args, n);
    XmStringFree(tab);
    XtManageChild(page->tree);
    page->folderId = XmFolderGetPageWidgetFolderId(XtParent(page->tree));
    // Covers a tree that is destroyed from outside, such as with its view; pageFree removes this
    // callback when the page goes first.
    XtAddCallback(page->tree, XmNdestroyCallback, pageTreeDestroyed, page);
    XtAddCallback(page->tree, XmNdefaultActionCallback, LogOpenSelected, page);
    LogWatchView(w, page->tree);
    logAttachTree(page);
    if (!w->colorsSet) {
        logAllocColors(w, page->tree);
    }
    LogPageCreateGroupItems(page);
    // Brought to the front before any output arrives; LogRunCommand relies on it when it reads the
    // current page back from the folder.
    XmFolderSetActivePageWidget(XtParent(page->tree), False);
    // The label counts only for a page without a command. The process is given the page's own copy
    // of the environment array, not the caller's.
    if (command) {
        LogPageShowConnecting(page);
        LogPageRunProcess(page, command, page->environment, True);
    } else {
        if (label)
            LogPageSetLabel(page, label);
        if (!w->project && w->promptBar)
            XtUnmanageChild(w->promptBar);
    }
    // Only now is the shell shown, so that it appears with its first page in place. Later pages
    // find it realized.
    if (w->ownShell && !XtIsRealized(w->ownShell))
        realizeShell(w);
    if (grouped)
        page->kind |= LOG_GROUPED_PAGE;
    return page;
}

// Gives 0 only for a missing or empty command. A 1 means the request was handled, which includes a
// question the user cancelled. SLOT holds the caller's window and is filled on the first run.
int LogRunCommand(Widget parent, LogWindow **slot, LogProject *project, const char *command, char **environment,
                  const LogCompletion *completion, Boolean clear) {
    if (!command || !*command)
        return 0;
    extern char **environ;
    if (!environment)
        environment = environ;
    // Does its work once per process and must come before the first page starts, as output is
    // classified with these filters.
    AppLoadBuildFilters(parent);
    LogWindow *w = *slot;
    if (!w) {
        w = LogWindowCreate(parent, project, nullptr);
        *slot = w;
        w->currentPage = LogPageCreate(w, nullptr, command, environment, completion);
        logShowTabIcon(w->currentPage);
        return 1;
    }
    LogWindowReadLimits(w);
    if (w->ownShell) {
        XRaiseWindow(XtDisplay(w->ownShell), XtWindow(w->ownShell));
        logSetSignalSensitive(w, False);
    }
    // A page that shows output without a command is not reused: the command gets a page of its
    // own, which is then made current from what the folder shows.
    LogPage *cur = w->currentPage;
    if (!cur || !(cur->kind & LOG_COMMAND_PAGE)) {
        LogPageCreate(w, nullptr, command, environment, completion);
        LogSetCurrentFromShown(w);
        return 1;
    }
    XmFolderSetActivePageWidget(XtParent(cur->tree), False);
    // A page whose process still runs is left untouched here; what happens to it is settled by
    // LogPageAskBusy.
    if (!(cur->runState & LOG_RUNNING)) {
        if (clear)
            logSetNavigationSensitive(w, False);
        else
            LogPageSetText(cur, " ");
    }
    // The answer may be the same page, another one or null. On null nothing is started, and a dead
    // page has neither window nor tree to run in.
    LogPage *run = LogPageAskBusy(cur);
    if (run && !run->dead) {
        // The old texts are freed before the new ones are copied, so COMMAND and ENVIRONMENT must
        // not be the page's own copies.
        XtFree(run->command);
        run->command = XtNewString(command);
        XtFree((char *)run->environment);
        run->environment = logCopyEnvironment(environment);
        if (clear)
            LogPageReset(run);
        LogPageRunProcess(run, command, run->environment, True);
    }
    // The completion goes to the current page (a cancelled question
    // leaves the running page's own completion as it was).
    cur = w->currentPage;
    if (cur && run) {
        if (completion) {
            if (!cur->completion)
                cur->completion = (LogCompletion *)XtMalloc(sizeof(LogCompletion));
            *cur->completion = *completion;
        } else {
            // A run without a completion also removes the one left from an earlier command, so
            // that it cannot be applied to this run.
            XtFree((char *)cur->completion);
            cur->completion = nullptr;
        }
    }
    return 1;
}

// The null project makes LogWindowCreate choose an own shell.
int LogRunCommandStandalone(Widget parent, LogWindow **slot, const char *command, char **environment,
                            const LogCompletion *completion, Boolean clear) {
    return LogRunCommand(parent, slot, nullptr, command, environment, completion, clear);
}

// Asks the folder which page it shows instead of using w->currentPage, so the two can differ until
// LogSetCurrentFromShown is called. Null when the window has no pages or nothing matches.
LogPage *LogCurrentPage(LogWindow *w) {
    if (!w || !w->currentView || !w->pages)
        return nullptr;
    Widget shown = XmFolderGetActivePageWidget(w->currentView);
    if (!shown)
        return nullptr;
    for (l_node *n = w->pages->head; n; n = n->next) {
        auto *p = static_cast<LogPage *>(n->data);
        if (p->tree && XtParent(p->tree) == shown)
            return p;
    }
    return nullptr;
}

void LogSetCurrentFromShown(LogWindow *w) {
    LogPage *shown = LogCurrentPage(w);
    if (!shown || shown == w->currentPage)
        return;
    LogPage *previous = w->currentPage;
    // Changed before the icons are drawn: logShowTabIcon compares with the current page, so the
    // old page loses its marker and the new one gains it.
    w->currentPage = shown;
    if (previous)
        logShowTabIcon(previous);
    logShowTabIcon(shown);
}

void LogPageSetLabel(LogPage *page, const char *text) {
    LogWindow *w = page->window;
    // TEXT must not be the page's own label, since that is freed before the copy is made.
    XtFree(page->label);
    page->label = XtNewString(text);
    int n = 0;
    LogPage *other = nullptr;
    for (l_node *node = w->pages->head; node; node = node->next) {
        auto *p = static_cast<LogPage *>(node->data);
        if (p != page && p->label && strcmp(p->label, text) == 0) {
            n++;
            other = p;
        }
    }
    // The first "make" has number 0 and shows plain. A second one finds one equal label, turns the
    // first into "make <1>" and becomes "make <2>". A third finds two and becomes "make <3>".
    if (n == 0) {
        page->duplicateNumber = 0;
        showTab(page, text);
        return;
    }
    // Only the second page of a name has to renumber the other; with more of them the others have
    // their numbers already.
    if (n == 1) {
        other->duplicateNumber = 1;
        showNumbered(other);
    }
    page->duplicateNumber = n + 1;
    showNumbered(page);
}

// The text belongs to the caller, to be freed with XtFree. An empty string is allocated as well,
// so callers need not tell the cases apart.
char *LogPageTabText(LogPage *page) {
    XmString s = XmFolderGetPageLabel(page->window->firstView, page->folderId);
    char *text = nullptr;
    if (!s || !XmStringGetLtoR(s, (char *)XmFONTLIST_DEFAULT_TAG, &text))
        return XtNewString("");
    return text;
}

void LogPageClose(LogPage *page) {
    if (!page || page->dead)
        return;
    LogWindow *w = page->window;
    // The order of the steps below matters: the page is unlinked while it is still in the list,
    // and its tree is remembered because pageFree clears the field and may free the record.
    LogPageStopBlink(page);
    unlinkPage(page);
    Widget tree = page->tree;
    // Asked before any widget goes, since the focus cannot be traced to this page afterwards.
    bool hadFocus = tree && XmGetFocusWidget(tree) == tree;
    // Its clones in the other views go with it.
    for (Widget clone : logPageClones(page))
        XtDestroyWidget(XtParent(clone));
    if (page->listNode)
        l_delete(w->pages, page->listNode);  // frees the page (pageFree)
    // The window closes later from a work procedure, because the caller may be inside a callback
    // of one of its widgets. The check on closeWork keeps it to one pending close.
    if (w->pages && w->pages->count == 0 && !w->closeWork)
        w->closeWork = XtAppAddWorkProc(XtWidgetToApplicationContext(w->panedWindow), closeWindowLater, w);
    // The page is gone by now and its destroy callback removed, so this does not lead back into
    // pageTreeDestroyed.
    if (tree)
        XtDestroyWidget(XtParent(tree));  // the folder drops the tab with it
    if (hadFocus && w->currentView)
        XmProcessTraversal(w->currentView, XmTRAVERSE_CURRENT);
}

// Stores the state in the project and returns the geometry as a new string that the caller frees
// with XtFree, or null when there is no realized own shell.
char *LogSaveGeometry(LogWindow *w) {
    if (w->project) {
        if (w->currentPage)
            LogPageSaveGroupStates(w->currentPage);
        w->project->logShowPrompt = w->promptBar && XtIsManaged(w->promptBar);
    }
    if (!w->ownShell || !XtIsRealized(w->ownShell))
        return nullptr;
    Dimension width = 0, height = 0;
    Position x = 0, y = 0;
    XtVaGetValues(w->ownShell, XmNwidth, &width, XmNheight, &height, XmNx, &x, XmNy, &y, NULL);
    char buf[64];
    // The sign is printed for both offsets, as the X geometry format needs it: 800 by 250 at x 100
    // and y -20 gives "800x250+100-20".
    snprintf(buf, sizeof buf, "%dx%d%+d%+d", width, height, x, y);
    if (w->project) {
        XtFree(w->project->logGeometry);
        w->project->logGeometry = XtNewString(buf);
        // The own shell can exist while the log sits in the project window, after LogTearOff
        // brought it back; then the pane's height is the size worth keeping.
        if (!w->ownShellMode) {
            Dimension pane = 0;
            XtVaGetValues(w->panedWindow, XmNheight, &pane, NULL);
            w->project->logPaneHeight = pane;
        }
    }
    return XtNewString(buf);
}

// Applies to a log in its own shell. One that is a pane of the project window is left as it is.
void LogWindowSetVisibility(LogWindow *w, Boolean visible) {
    if (!w->ownShellMode || !w->ownShell || !XtIsRealized(w->ownShell))
        return;
    if (visible)
        XtMapWidget(w->ownShell);
    else
        XtUnmapWidget(w->ownShell);
}

// One callback per window, a later call replacing the earlier one. It runs from windowDestroyed,
// just before the record is freed.
void LogWindowSetCloseCallback(LogWindow *w, LogWindowCloseProc proc, XtPointer data) {
    w->closeCallback = proc;
    w->closeData = data;
}

// Runs once from pageFree, however the page goes: closed by hand, with its tree or with the
// window.
void LogPageSetCloseCallback(LogPage *page, LogPageCloseProc proc, XtPointer data) {
    page->closeCallback = proc;
    page->closeData = data;
}

void LogWindowClose(LogWindow *w) {
    // A second call while the widgets are on their way out does nothing.
    if (!w || !w->panedWindow || w->panedWindow->core.being_destroyed)
        return;
    char *geometry = LogSaveGeometry(w);
    XtFree(geometry);
    // The processes and page records go before the widgets. As in windowDestroyed the list is
    // detached first, and that function then finds nothing left to free.
    if (w->pages) {
        l_list *pages = w->pages;
        w->pages = nullptr;
        l_destroy(pages);
    }
    LogProject *p = w->project;
    if (p && !w->ownShellMode) {
        // Read while the pane is still managed, so the next log of the project can open at this
        // height.
        Dimension pane = 0;
        XtVaGetValues(w->panedWindow, XmNheight, &pane, NULL);
        p->logPaneHeight = pane;
        if (p->logCascade)
            XtSetSensitive(p->logCascade, False);
    }
    XtUnmanageChild(w->panedWindow);
    // Undoes the growth made by placeInProject: a window of 880 with a pane of 300 goes back to
    // 580. It is left alone if no more than 20 would remain.
    if (p && !w->ownShellMode && w->grewProject && XtIsRealized(p->shell)) {
        Dimension sh = 0;
        XtVaGetValues(p->shell, XmNheight, &sh, NULL);
        if (sh > p->logPaneHeight + 20)
            XtVaSetValues(p->shell, XmNheight, sh - p->logPaneHeight, NULL);
    }
    // Kept in a local variable, since destroying the paned window can run windowDestroyed at once
    // and free W.
    Widget own = w->ownShell;
    if (own && XtIsRealized(own)) {
        XtUnmapWidget(own);
        // Needs the X window, so it comes before the shell is destroyed.
        XjtDeleteWindowProperty(own, getpid(), XtWindow(own));
    }
    XtDestroyWidget(w->panedWindow);
    if (own)
        XtDestroyWidget(own);
}

void LogSetGlobalTools(IDECfgTool **tools, int count, IDECfgTool *options) {
    // The array is not copied: the caller keeps it, and it must stay valid as long as commands are
    // looked up.
    globalTools = tools;
    globalToolCount = count;
    globalOptions = options;
}

// Gives 1 only for the call that read the filters. 0 means either that they had been asked for
// before or that reading failed.
int AppLoadBuildFilters(Widget parent) {
    if (filtersLoaded)
        return 0;
    filtersLoaded = true;
    erlToolLookup = [](void *page, const char *word) { return LogFindToolByCommand((LogPage *)page, word); };
    std::string path;
    const char *home = XjtGetHomeDir();
    struct stat st;
    // The user's own file comes first, then the one of the installation, and last a plain name
    // relative to the working directory.
    if (home && stat((std::string(home) + "/.tarvel/tarvel.filters").c_str(), &st) == 0)
        path = std::string(home) + "/.tarvel/tarvel.filters";
    else if (const char *found = XjtFindPath("$(TARVEL)/tarvel.filters", nullptr))
        path = found;
    else
        path = "tarvel.filters";
    // Null means success; otherwise it is an error text that has to be freed here.
    char *msg = ErlReadFilters(path.c_str());
    if (!msg)
        return 1;
    if (parent)
        XjtShowStdDialog(parent, "Error", msg, XJT_STD_ERROR);
    else
        fprintf(stderr, "%s\n", msg);
    free(msg);
    return 0;
}

static const char *findTool(IDECfgTool **tools, int count, const char *word) {
    // The word must be the whole first word of the tool's command: "make" matches "make" and "make
    // -k" but not "makefile". The first match in the array wins.
    size_t n = strlen(word);
    for (int i = 0; i < count; i++) {
        const char *c = tools[i] ? tools[i]->command : nullptr;
        if (c && strncmp(c, word, n) == 0 && (c[n] == '\0' || c[n] == ' ' || c[n] == '\t'))
            return tools[i]->name;
    }
    return nullptr;
}

const char *LogFindToolByCommand(LogPage *page, const char *word) {
    if (!page || !page->window || !page->window->project || !word || !*word)
        return nullptr;
    // The project's tools come before the global ones, so a project can give a command another
    // name. The result points into the tool and is not the caller's to free.
    LogProject *p = page->window->project;
    const char *name = findTool(p->tools, p->toolCount, word);
    if (!name)
        name = findTool(globalTools, globalToolCount, word);
    // Without tools handed over, the tools of the configuration root.
    if (!name && !globalTools && appConfig)
        name = findTool(appConfig->tools, appConfig->toolCount, word);
    return name;
}

// ---- Tearaway ----

namespace {

// Moves the log's paned window W (unmanaged) from one paned window into
// another: the old parent drops it with its sash, the new one takes it and
// makes its own, and the X window follows.
void movePane(Widget w, Widget to) {
    // Xt has no call to give a widget a new parent, so the parents' class methods are called
    // directly. The parent field changes between the two, because the old parent must still see
    // its child and the new one reads itself from the field.
    Widget from = XtParent(w);
    if (from == to)
        return;
    if (XtIsManaged(w))
        XtUnmanageChild(w);
    ((CompositeWidgetClass)XtClass(from))->composite_class.delete_child(w);
    w->core.parent = to;
    ((CompositeWidgetClass)XtClass(to))->composite_class.insert_child(w);
    // A realized widget keeps its X window, which must be moved as well, and that needs a window
    // in the new parent. An unrealized one has nothing to move.
    if (XtIsRealized(w)) {
        if (!XtIsRealized(to))
            XtRealizeWidget(to);
        XReparentWindow(XtDisplay(w), XtWindow(w), XtWindow(to), 0, 0);
    }
}

} // namespace

void LogTearOff(LogWindow *w) {
    // Switches between the two places each time it is called. A log without a project, or in one
    // without an outer pane, stays where it is.
    LogProject *p = w->project;
    if (!p || !p->outerPane || !w->panedWindow || w->panedWindow->core.being_destroyed)
        return;
    // The prompt takes no typing while its window moves; its earlier state is put back at the end.
    Boolean editable = False;
    if (w->promptText) {
        XtVaGetValues(w->promptText, XmNeditable, &editable, NULL);
        XtVaSetValues(w->promptText, XmNeditable, False, NULL);
    }
    if (w->ownShellMode && w->ownShell) {
        // Back into the project window.
        if (XtIsRealized(w->ownShell)) {
            // The own shell is only taken off the screen and kept, so the next tear-off can use it
            // again.
            XjtDeleteWindowProperty(w->ownShell, getpid(), XtWindow(w->ownShell));
            XtUnmapWidget(w->ownShell);
        }
        movePane(w->panedWindow, p->outerPane);
        // Puts the pane last, below the project's views.
        XtVaSetValues(w->panedWindow, XmNpositionIndex, XmLAST_POSITION, NULL);
        w->embeddedPane = w->panedWindow;
        if (p->logPaneHeight <= 0)
            p->logPaneHeight = 150;
        // Manages the pane and grows the project window, so it must follow the move into the outer
        // pane.
        placeInProject(w);
        p->logAsTearOff = 0;
        w->ownShellMode = 0;
        w->dialogParent = p->shell;
    } else {
        // Out into the own shell.
        Dimension pane = 0;
        // Taken before the pane is unmanaged. The height is used to shrink the project window and,
        // for a new shell, to size it.
        XtVaGetValues(w->panedWindow, XmNheight, &pane, NULL);
        p->logPaneHeight = pane;
        w->embeddedPane = nullptr;
        XtUnmanageChild(w->panedWindow);
        if (w->grewProject && XtIsRealized(p->shell)) {
            Dimension sh = 0;
            XtVaGetValues(p->shell, XmNheight, &sh, NULL);
            if (sh > pane + 20)
                XtVaSetValues(p->shell, XmNheight, sh - pane, NULL);
            // The growth is undone, so LogWindowClose must not take it off a second time.
            w->grewProject = 0;
        }
        if (!w->ownShell) {
            createShell(w, p->shell, nullptr);
            // With no saved geometry the shell is sized after the pane, 300 giving 360. This comes
            // before realizeShell, which places the shell by its height.
            if (!p->logGeometry)
                XtVaSetValues(w->ownShell, XmNheight, p->logPaneHeight + 60, NULL);
            realizeShell(w);
            movePane(w->panedWindow, w->ownWorkWindow);
            XtManageChild(w->panedWindow);
        } else {
            // A shell that exists already does not go through realizeShell again, so it is mapped
            // and put back into the window registry here.
            movePane(w->panedWindow, w->ownWorkWindow);
            XtManageChild(w->panedWindow);
            XtMapWidget(w->ownShell);
            String title = nullptr;
            XtVaGetValues(w->ownShell, XmNtitle, &title, NULL);
            XjtAddWindowProperty(w->ownShell, getpid(), title ? title : "", XtWindow(w->ownShell),
                                 XtIsRealized(p->shell) ? XtWindow(p->shell) : 0);
        }
        // Kept in the project, where LogWindowCreate reads it: the project's next log opens in the
        // same place.
        p->logAsTearOff = 1;
        w->ownShellMode = 1;
        w->dialogParent = w->ownShell;
    }
    if (p->viewAreasPane)
        XtVaSetValues(p->viewAreasPane, XmNpaneMinimum, 1, XmNpaneMaximum, 10000, NULL);
    if (w->promptText)
        XtVaSetValues(w->promptText, XmNeditable, editable, NULL);
    // Waits until the server has carried out the move, so the caller finds the windows in their
    // new place.
    XSync(XtDisplay(w->panedWindow), False);
}
