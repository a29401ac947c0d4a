// The Version Tool: a top-level window per project with the project's
// revision-controlled files on the left and the revision tree of the
// chosen file with its details on the right. From it revisions are locked,
// unlocked, made the default, given a new log message, viewed in the
// editor, and compared or merged by dragging one onto another, which
// starts the difference and merge program.
#include <Xm/DragDrop.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <X11/Shell.h>
#include <X11/cursorfont.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "revctl.h"
#include "rcwork.h"
#include "prjdiff.h"
#include "prjdlgutil.h"
#include "prjdnd.h"
#include "prjeditor.h"
#include "prjtypes.h"
#include "prjview.h"
#include "base/ini.h"
#include "base/paths.h"
#include "itemviews/PrjTree.h"
#include "protocol/originator.h"
#include "toolkit/help.h"
#include "toolkit/icons.h"
#include "toolkit/menus.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winreg.h"
#include "widgets/Paned.h"

using namespace rcwork;

// When this path is empty, nothing is kept between sessions: readSettings hands back its computed
// defaults and saveSettings returns before it asks the window for anything.
std::string rcVersionToolIniPath;
// May stay null; markBusy tests it before the call.
void (*rcBusySelectionProc)(Widget w, Boolean on);

namespace {

// XPM data: the first string gives width, height, number of colours and characters per pixel, so
// "11 11 2 1" must be followed by two colour lines and eleven rows of eleven characters. A change
// to a picture has to keep these counts in step with its header.
char *revisionXpm[] = {(char *)"11 11 2 1", (char *)"  c None", (char *)". c #00008B", (char *)"           ",
                       (char *)"   .....   ", (char *)"  .     .  ", (char *)" .       . ", (char *)" .       . ",
                       (char *)" .       . ", (char *)" .       . ", (char *)" .       . ", (char *)"  .     .  ",
                       (char *)"   .....   ", (char *)"           "};
char *lockedRevisionXpm[] = {(char *)"11 11 2 1", (char *)"  c None", (char *)". c #8B0000", (char *)"           ",
                             (char *)"   .....   ", (char *)"  .......  ", (char *)" ......... ", (char *)" ......... ",
                             (char *)" ......... ", (char *)" ......... ", (char *)" ......... ", (char *)"  .......  ",
                             (char *)"   .....   ", (char *)"           "};
char *defaultXpm[] = {(char *)"11 11 3 1", (char *)"  c None", (char *)". c #00008B", (char *)"o c #32CD32",
                      (char *)"           ", (char *)"   .....   ", (char *)"  .ooooo.  ", (char *)" .ooooooo. ",
                      (char *)" .ooooooo. ", (char *)" .ooooooo. ", (char *)" .ooooooo. ", (char *)" .ooooooo. ",
                      (char *)"  .ooooo.  ", (char *)"   .....   ", (char *)"           "};
char *lockedDefaultXpm[] = {(char *)"11 11 3 1", (char *)"  c None", (char *)". c #8B0000", (char *)"o c #32CD32",
                            (char *)"           ", (char *)"   .....   ", (char *)"  .ooooo.  ", (char *)" .oo...oo. ",
                            (char *)" .o.....o. ", (char *)" .o.....o. ", (char *)" .o.....o. ", (char *)" .oo...oo. ",
                            (char *)"  .ooooo.  ", (char *)"   .....   ", (char *)"           "};
char *branchXpm[] = {(char *)"11 11 2 1", (char *)"  c None", (char *)". c #006400", (char *)"  .        ",
                     (char *)"  .     .  ", (char *)"  .    .   ", (char *)"  .   .    ", (char *)"  .  .     ",
                     (char *)"  . .      ", (char *)"  ..       ", (char *)"  .        ", (char *)"  .        ",
                     (char *)"  .        ", (char *)"  .        "};
char *folderXpm[] = {(char *)"11 11 3 1", (char *)"  c None", (char *)". c #8B6914", (char *)"o c #FFD700",
                     (char *)"           ", (char *)" ....      ", (char *)" .oo.....  ", (char *)" .ooooooo. ",
                     (char *)" .ooooooo. ", (char *)" .ooooooo. ", (char *)" .ooooooo. ", (char *)" .ooooooo. ",
                     (char *)" ......... ", (char *)"           ", (char *)"           "};

// A tree item, open, with the tree's own state icons.
t_node *addItem(Widget w, t_node *parent, const char *label, XjtIcon *icon, XtPointer data)
{
    return XmPrjTreeAddItem(w, parent, label, icon, data, XmSLAM_OPEN, nullptr, nullptr, nullptr);
}

// The order is shared with the data table in icon(), which is indexed by these values; ICON_COUNT
// sizes both the table and the cache, so a new icon goes before it and gets a table entry in the
// same place.
enum { ICON_REVISION, ICON_LOCKED, ICON_DEFAULT, ICON_LOCKED_DEFAULT, ICON_BRANCH, ICON_FOLDER, ICON_COUNT };

// Icons are made on first request and then kept in a static cache, so later calls get the icon
// made with the first widget, whichever window they come from. WHICH is used as an index unchecked
// and must be below ICON_COUNT.
XjtIcon *icon(Widget w, int which)
{
    static XjtIcon *icons[ICON_COUNT];
    static char **data[ICON_COUNT] = {revisionXpm, lockedRevisionXpm, defaultXpm, lockedDefaultXpm, branchXpm, folderXpm};
    if (!icons[which])
        icons[which] = XjtIconCreateFromData(w, data[which]);
    return icons[which];
}

} // namespace

// One revision item of the tree.
struct RcRevisionItem {
    t_node *item;
    NodeRcInfo *info;
    struct RcVersionTool *tool;
    // Points into the tree held by info->revisionTree, which the item does not own.
    // RcFreeNodeRcInfo and RcVersionToolRefreshNode therefore clear the items of a window showing
    // that tree before they free it.
    RCSRevision *revision;
    bool isDefault;
};

// One record per open window. createTool makes it and enters it in liveTools; shellDestroyed takes
// it out and deletes it. Callbacks, timers and drag jobs hold it as a bare pointer, so whatever
// may run after the shell is destroyed has to look it up in liveTools first. The revision items
// and the tree widget's client data refer to each other, and clearTree is the place where both are
// dropped together.
struct RcVersionTool {
    ProjectWindow *window;
    Widget callerShell;
    Widget shell;
    Window blocker; // input-only, with the watch cursor, over the shell while a tree is built
    Widget files;
    t_node *filesRoot;
    Widget tree;
    Widget repository, type, author, created, locker, log;
    Widget popup, menuBar, message;
    // The file whose revisions the tree shows, null when there is none. Setting it does not redraw
    // anything; buildTree reads it.
    NodeItem *current;
    RCSModuleDescription *module;
    // Set by dropProc and taken by transferDone, which runs later; clearTree resets it, so a
    // rebuild in between cancels the drop.
    RcRevisionItem *dropTarget;
    RcRevisionItem *defaultItem;
    unsigned flags;
    unsigned serial;       // tells this window's drags from others'
    unsigned generation;   // grows whenever the revision items are rebuilt
    // Owns the items. They are held by pointer because the tree keeps their addresses as client
    // data, and those must not move when the vector grows. The position in the vector is what a
    // drag carries as its index.
    std::vector<std::unique_ptr<RcRevisionItem>> items;
    Atom deltaAtom, diffAtom, textAtom;
    // The revision under the pointer when the popup menu was posted; commandItem uses it up, and
    // null means that the tree's selection counts.
    RcRevisionItem *popupItem;
    // Zero when no print is pending, which is what printStateLater and shellDestroyed test before
    // removing it.
    XtIntervalId printTimer;
    unsigned char dragOperation; // of the drag over the tree, as last seen
    t_node *underItem;           // the item highlighted under a drag
    std::vector<std::string> fetched; // revisions retrieved for viewing and drags, removed with the window
};

// VT_LIST_CHANGING makes fileSelected ignore selections that the program itself causes in the file
// list. VT_BUILDING keeps buildTree from being entered twice and closeTool from destroying the
// window under it. VT_MERGE carries the choice made in dropProc over to transferDone.
enum { VT_LIST_CHANGING = 1, VT_BUILDING = 2, VT_MERGE = 4 };

namespace {

// Being in this list is the test for a pointer that outlived its window: the comparison job and
// the end of revisionCommand search it before they touch the record.
std::vector<RcVersionTool *> liveTools;

// Serials start at 1, so the zero serial of a dragHandle that was never set matches no window.
unsigned nextSerial = 1;

// The record must agree with the project on both sides, its shell and its window, before it is
// returned. A null project, or one without a window, gives null, which the public functions take
// as nothing to do.
RcVersionTool *toolOf(ProjectWindow *window)
{
    if (!window || !window->versionTool)
        return nullptr;
    for (RcVersionTool *vt : liveTools)
        if (vt->shell == window->versionTool && vt->window == window)
            return vt;
    return nullptr;
}

// Gives local time in one of two forms: the long one for the Created field, the short one for the
// Date column. In UTC a date of 0 gives "Thursday January 01 00:00:00 1970" or "01/01/1970
// 00:00:00". The short form starts with the month and so does not sort by time as text, which is
// why sortRevisions compares the numbers.
std::string dateText(long date, bool longForm)
{
    static char buffer[256];
    time_t t = time_t(date);
    struct tm tm;
    localtime_r(&t, &tm);
    strftime(buffer, sizeof buffer, longForm ? "%A %B %d %H:%M:%S %Y" : "%m/%d/%Y %H:%M:%S", &tm);
    return buffer;
}

// The first line of a log message as the Log column shows it.
std::string logColumn(const char *log)
{
    std::string line = log ? log : "";
    // Without a line break find returns npos, and substr then takes the whole text.
    line = line.substr(0, line.find('\n'));
    // A line of 250 bytes is shown whole; one of 251 is cut to 250 and gets " ..." added, 254 in
    // all.
    if (line.size() > 250)
        line = line.substr(0, 250) + " ...";
    return line;
}

// Cells are separated by "|", so a text that holds one keeps it out of
// the way of the columns.
std::string cell(const std::string &text)
{
    std::string out = text;
    // Only the copy for the tree is changed: "fix|add" is listed as "fix!add", while the detail
    // field still shows the revision's own text. Left in, the bar would push the rest into the
    // next column.
    std::replace(out.begin(), out.end(), '|', '!');
    return out;
}

// Revision "1.4" with symbols "REL_1" becomes "1.4 [REL_1]"; with no symbols the brackets are left
// out. Branch items use the same form. The result may still hold a "|", so callers pass it through
// cell.
std::string revisionLabel(RCSRevision *r)
{
    std::string text = r->revision ? r->revision : "";
    if (r->symbols && *r->symbols)
        text += std::string(" [") + r->symbols + "]";
    return text;
}

// The details are single-line fields except the log, which is a multi-line text and needs the
// other family of calls. A null field is skipped.
void setField(Widget field, const std::string &text)
{
    if (!field)
        return;
    if (XmIsTextField(field)) {
        XmTextFieldSetString(field, const_cast<char *>(text.c_str()));
        // Moving the insertion position to the end brings the tail of a long text into view, which
        // for a path is the file name.
        XmTextFieldSetInsertionPosition(field, XmTextFieldGetLastPosition(field));
    } else
        XmTextSetString(field, const_cast<char *>(text.c_str()));
}

// Fills the fields that depend on the revision, and empties them when RI is null. Repository and
// type belong to the file and are set in buildTree.
void showDetails(RcVersionTool *vt, RcRevisionItem *ri)
{
    RCSRevision *r = ri ? ri->revision : nullptr;
    setField(vt->author, r && r->author ? r->author : "");
    setField(vt->created, r ? dateText(r->date, true) : "");
    setField(vt->locker, r && r->locker ? r->locker : "");
    setField(vt->log, r && r->log ? r->log : "");
}

// Null is an ordinary result: the file's root item and the branch items are added without client
// data, so selecting one of them counts as having no revision.
RcRevisionItem *selectedItem(RcVersionTool *vt)
{
    t_node *item = vt->tree ? XmPrjTreeGetSelectedItem(vt->tree) : nullptr;
    return item ? static_cast<RcRevisionItem *>(XmPrjTreeGetClientData(vt->tree, item)) : nullptr;
}

// Locked means a locker that is present and not empty; the revision's kind is not consulted.
// Together with isDefault this gives four cases, for example a default revision held by someone
// gets ICON_LOCKED_DEFAULT.
int iconFor(RcRevisionItem *ri)
{
    bool locked = ri->revision->locker && *ri->revision->locker;
    return ri->isDefault ? (locked ? ICON_LOCKED_DEFAULT : ICON_DEFAULT) : (locked ? ICON_LOCKED : ICON_REVISION);
}

// To be called after isDefault or the locker has changed, since the tree keeps the icon it was
// given and does not follow the record.
void refreshIcon(RcVersionTool *vt, RcRevisionItem *ri)
{
    XmPrjTreeSetItemAttributes(vt->tree, ri->item, icon(vt->tree, iconFor(ri)), nullptr, nullptr, nullptr);
    XmPrjTreeUpdateItem(vt->tree, ri->item);
}

// Walks a chain of successors in a loop, all under the same parent, and goes into first_child by
// recursion. The depth of the recursion is thus that of the nested branches and not the length of
// the history. Branch entries become plain items without a record; the others get an
// RcRevisionItem that the tree knows as client data.
void addRevisions(RcVersionTool *vt, t_node *parent, RCSRevision *r, NodeRcInfo *info)
{
    for (; r; r = r->successor) {
        t_node *item;
        if (r->kind == RCS_REV_BRANCH) {
            item = addItem(vt->tree, parent, cell(revisionLabel(r)).c_str(), icon(vt->tree, ICON_BRANCH),
                                    nullptr);
        } else {
            auto ri = std::make_unique<RcRevisionItem>();
            ri->info = info;
            ri->tool = vt;
            ri->revision = r;
            // The default is found by comparing the number with the one in the node's info, so
            // info->revision must be up to date before the items are built.
            ri->isDefault = info && info->revision && r->revision && !strcmp(info->revision, r->revision);
            std::string label = cell(revisionLabel(r)) + "|" + dateText(r->date, false) + "|" +
                                cell(r->author ? r->author : "") + "|" + cell(logColumn(r->log));
            // The icon is worked out from the record, so revision and isDefault are set before
            // this call. The item field can be filled only afterwards, as the tree item does not
            // exist until then.
            item = addItem(vt->tree, parent, label.c_str(), icon(vt->tree, iconFor(ri.get())), ri.get());
            ri->item = item;
            if (ri->isDefault)
                vt->defaultItem = ri.get();
            // Moving the pointer into the vector leaves the record where it is, so the addresses
            // given to the tree and to defaultItem stay good.
            vt->items.push_back(std::move(ri));
        }
        if (r->first_child)
            addRevisions(vt, item, r->first_child, info);
    }
}

// The tree items go first, because their client data points at the records that items.clear()
// frees. The pointers into either set are then reset, and the new generation makes drag handles
// and waiting comparison jobs from the earlier build fail their check. Call it before freeing a
// revision tree that the window shows.
void clearTree(RcVersionTool *vt)
{
    XmPrjTreeDeleteAllItems(vt->tree);
    vt->items.clear();
    vt->defaultItem = nullptr;
    vt->dropTarget = nullptr;
    vt->popupItem = nullptr;
    vt->underItem = nullptr;
    vt->generation++;
}

void setMessage(RcVersionTool *vt, const char *text)
{
    if (!vt->message)
        return;
    // The label keeps its own copy of the string, so this one is freed straight after the call.
    XmString s = XmStringCreateLocalized(const_cast<char *>(text ? text : ""));
    XtVaSetValues(vt->message, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// For the program's tests (TARVEL_PRINT_ROWS): a little after each build,
// click, key, move or resize of the window, the revision rows with where they are on the
// screen, the middle of the first two column titles and the border
// between them, the columns' layout, the panes' sizes, the sort and the
// detail fields, ended by "end of vtool".
void printStateLater(RcVersionTool *vt);

void printState(XtPointer closure, XtIntervalId *)
{
    auto *vt = static_cast<RcVersionTool *>(closure);
    // The timer has fired and its id is spent; cleared here, it is not passed to XtRemoveTimeOut
    // by the next printStateLater.
    vt->printTimer = 0;
    XWindowAttributes a;
    if (!XtIsRealized(vt->tree) || !XGetWindowAttributes(XtDisplay(vt->tree), XtWindow(vt->tree), &a) ||
        a.map_state != IsViewable) {
        printStateLater(vt); // once it is on the screen
        return;
    }
    // Every row, in tree order; one out of sight is at "- -".
    XmPrjTreeTourTree(
        vt->tree,
        [](t_node *item, XtPointer, XtPointer closure) -> Boolean {
            Widget tree = static_cast<Widget>(closure);
            XRectangle box;
            Window child;
            int x = 0, y = 0;
            // The row as it is shown: its cells joined with "|".
            std::string label;
            // The first column is put in even when it has no text, so the row keeps its place; the
            // others are left out when the tree returns null for them.
            for (int column = 1; column <= 4; column++)
                if (const char *text = XmPrjTreeGetColumnLabel(tree, item, column); text || column == 1)
                    label += (column > 1 ? "|" : "") + std::string(text ? text : "");
            // A row counts as in sight when its middle lies inside the tree's height. With a
            // height of 16, a row at y -8 has its middle at 0 and is printed as "- -", while one
            // at y -7 has it at 1 and gets screen coordinates.
            if (XmPrjTreeGetItemBox(tree, item, &box) && box.y + box.height / 2 > 0 && box.y + box.height / 2 < tree->core.height &&
                XTranslateCoordinates(XtDisplay(tree), XtWindow(tree), RootWindowOfScreen(XtScreen(tree)),
                                      box.x + 12, box.y + box.height / 2, &x, &y, &child))
                printf("vtool row: %s %d %d\n", label.c_str(), x, y);
            else
                printf("vtool row: %s - -\n", label.c_str());
            return False;
        },
        vt->tree);
    Widget title = nullptr;
    XtVaGetValues(vt->tree, XmNtitleWidget, &title, nullptr);
    if (title && XtIsRealized(title)) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(XtDisplay(title), XtWindow(title), RootWindowOfScreen(XtScreen(title)), 0,
                              title->core.height / 2, &x, &y, &child);
        int first = XmPrjTreeGetTitleItemWidth(vt->tree, 1), second = XmPrjTreeGetTitleItemWidth(vt->tree, 2);
        // With the title starting at screen x 10 and columns 100 and 60 wide, the middles are 10 +
        // 50 = 60 and 10 + 100 + 30 = 140, and the border between them is at 110.
        printf("vtool title: %d %d %d %d %d\n", x + first / 2, y, x + first + second / 2, y, x + first);
    }
    char *layout = XmPrjTreeGetColumnsLayoutString(vt->tree);
    printf("vtool layout: %s\n", layout ? layout : "");
    XtFree(layout);
    Dimension listWidth = 0, treeHeight = 0;
    // The parents are the scrolled windows around the two lists; these are the sizes that
    // saveSettings stores and createTool sets.
    XtVaGetValues(XtParent(vt->files), XmNwidth, &listWidth, nullptr);
    XtVaGetValues(XtParent(vt->tree), XmNheight, &treeHeight, nullptr);
    printf("vtool panes: %d %d\n", listWidth, treeHeight);
    int direction = 0;
    int column = XmPrjTreeGetSortColumn(vt->tree, &direction);
    printf("vtool sort: %d %s\n", column, direction == XmSORT_DISCENDING ? "descending" : "ascending");
    XmString message = nullptr;
    char *messageText = nullptr;
    if (vt->message)
        XtVaGetValues(vt->message, XmNlabelString, &message, nullptr);
    if (message)
        messageText = static_cast<char *>(
            XmStringUnparse(message, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    printf("vtool message: %s\n", messageText ? messageText : "");
    XtFree(messageText);
    // Asking a label for its string yields a copy that belongs to the caller, so it is freed here;
    // the unparsed text is a separate allocation.
    XmStringFree(message);
    for (Widget field : {vt->repository, vt->type, vt->author, vt->created, vt->locker, vt->log}) {
        char *text = XmIsTextField(field) ? XmTextFieldGetString(field) : XmTextGetString(field);
        printf("vtool field: %s %s\n", XtName(field), text ? text : "");
        XtFree(text);
    }
    printf("end of vtool\n");
    // Standard output is buffered in blocks when it goes to a pipe, so without the flush a reading
    // program could wait for the end line.
    fflush(stdout);
}

// Each call puts off a print that is still waiting, so a burst of events, such as a resize by
// dragging, gives one report 400 milliseconds after the last of them. The environment is looked at
// once, on the first call. A shell that is being destroyed gets no new timer.
void printStateLater(RcVersionTool *vt)
{
    static const bool print = getenv("TARVEL_PRINT_ROWS") != nullptr;
    if (!print || !vt->shell || vt->shell->core.being_destroyed)
        return;
    if (vt->printTimer)
        XtRemoveTimeOut(vt->printTimer);
    vt->printTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(vt->shell), 400, printState, vt);
}

void printOnInput(Widget, XtPointer closure, XEvent *, Boolean *)
{
    printStateLater(static_cast<RcVersionTool *>(closure));
}

// Maps (ON) or unmaps the input-only window over the shell that takes the
// pointer and keys away from the window while it works and shows the
// watch cursor; made on first need.
void blockInput(RcVersionTool *vt, bool on)
{
    // Without a realized shell there is no X window to put the blocker in, so the call does
    // nothing.
    if (!vt->shell || !XtIsRealized(vt->shell))
        return;
    Display *dpy = XtDisplay(vt->shell);
    if (on && !vt->blocker) {
        XSetWindowAttributes a{};
        a.cursor = XCreateFontCursor(dpy, XC_watch);
        // The size is far beyond that of a shell, so the blocker need not follow resizes; the part
        // outside the shell is clipped. An InputOnly window has depth 0 and draws nothing, which
        // leaves the contents visible beneath it.
        vt->blocker = XCreateWindow(dpy, XtWindow(vt->shell), 0, 0, 32767, 32767, 0, 0, InputOnly, CopyFromParent,
                                    CWCursor, &a);
        // The server keeps the cursor as long as a window uses it, so the id can be given up at
        // once.
        XFreeCursor(dpy, a.cursor);
    }
    if (!vt->blocker)
        return;
    if (on)
        XMapRaised(dpy, vt->blocker);
    else
        XUnmapWindow(dpy, vt->blocker);
    // The caller goes on working without returning to the event loop, so the request has to be
    // pushed out now for the watch cursor to appear in time.
    XFlush(dpy);
}

// Shows the revisions of vt->current. It clears the old items, refreshes the file's status, finds
// its repository, gets the revision tree, adds and sorts the items, and selects the default
// revision. A tree already held in the node's info is used again without asking the back end, so
// whoever needs fresh data frees it first, as RcVersionToolRefreshNode does. With no current file,
// or one that has no place, the fields are emptied.
void buildTree(RcVersionTool *vt)
{
    if (vt->flags & VT_BUILDING)
        return;
    vt->flags |= VT_BUILDING;
    blockInput(vt, true);
    setMessage(vt, "Building revisions tree...");
    NodeItem *node = vt->current;
    NodeRcInfo *info = node ? PrjNodeGetRcInfo(node) : nullptr;
    XmPrjTreeSetEditable(vt->tree, False);
    // Done before the status refresh and before a new tree is fetched, so no item is left that
    // points into data about to change.
    clearTree(vt);
    if (node && info) {
        RcRefreshNodeStatus(node);
        // The record is asked for again because the refresh has run since the first read.
        info = PrjNodeGetRcInfo(node);
    }
    RcPlace place{};
    char source[PRJ_PATH_MAX], directory[PRJ_PATH_MAX];
    if (node && info && RcNodePlace(node, &place, source, directory)) {
        // A module already recorded for the node takes precedence over the one RcNodePlace put in.
        if (info->module)
            place.module = static_cast<RCSModuleDescription *>(info->module);
        vt->module = place.module;
        struct stat st;
        // The back end is asked for the repository only when a tree has to be built and the known
        // path is missing or no longer exists. A cached tree needs no path, which spares the call.
        if (!info->revisionTree && (!info->repository || stat(info->repository, &st) != 0)) {
            char *repository = nullptr;
            if (RcActionGetRepository(place, &repository, source, nullptr, nullptr, nullptr, nullptr, nullptr) == 0 &&
                repository) {
                XtFree(info->repository);
                // The string now belongs to the node's info, whose former one was freed just
                // above; on failure the old value is kept.
                info->repository = repository;
            } else
                XtFree(repository);
        }
        setField(vt->type, place.module->long_name ? place.module->long_name : "");
        setField(vt->repository, info->repository ? info->repository : "Unknown");
        char *error = nullptr;
        if (!info->revisionTree) {
            RCSRevision *tree = nullptr;
            RcActionBuildRevisionTree(place, info->repository, source, &tree, nullptr, &error);
            // Stored with the node and not with the window, so coming back to this file shows it
            // without another call to the back end. It stays null on failure, and the next build
            // tries again.
            info->revisionTree = tree;
        }
        if (auto *tree = static_cast<RCSRevision *>(info->revisionTree)) {
            XjtIcon *fileIcon = PrjNodeIcon(node, 1);
            t_node *root = addItem(vt->tree, nullptr, node->label ? node->label : "", fileIcon, nullptr);
            // The revisions hang below one root item that bears the file's label and has no record
            // of its own.
            addRevisions(vt, root, tree, info);
            XmPrjTreeSortItems(vt->tree, False);
            // The default revision is selected after the sort, when the rows have their final
            // order. When no entry matches info->revision, defaultItem is still null from
            // clearTree and nothing is selected here.
            if (vt->defaultItem) {
                XmPrjTreeSetItem(vt->tree, vt->defaultItem->item, False);
                XmPrjTreeSelectItem(vt->tree, vt->defaultItem->item);
            }
        } else {
            // The window shows no revision and is no longer busy while the
            // box is up; a back end that says nothing is explained by the
            // history file when that has gone.
            showDetails(vt, nullptr);
            setMessage(vt, "");
            printStateLater(vt);
            std::string why = error && *error ? error : "";
            if (why.empty() && info->repository && *info->repository && stat(info->repository, &st) != 0)
                why = std::string(info->repository) + ": " + strerror(errno);
            XjtShowPrintfDialog(vt->shell, RcErrorTitle(place.module), XJT_STD_ERROR,
                                "Can't collect revisions info for the node ^b`%s'^b:\n%s", node->label ? node->label : "",
                                why.empty() ? "Unknown error" : why.c_str());
        }
        XtFree(error);
    } else {
        setField(vt->type, "");
        setField(vt->repository, "");
    }
    showDetails(vt, selectedItem(vt));
    XmPrjTreeSetEditable(vt->tree, True);
    setMessage(vt, "");
    blockInput(vt, false);
    // Until this point closeTool returns without doing anything, so VT is still there for the
    // lines above; projectGone is the one that lifts the flag early.
    vt->flags &= ~VT_BUILDING;
    printStateLater(vt);
}

// Choosing the file already shown costs nothing. A caller that wants it built again sets
// vt->current to null first, as RcOpenVersionTool does.
void chooseNode(RcVersionTool *vt, NodeItem *node)
{
    if (node == vt->current)
        return;
    vt->current = node;
    buildTree(vt);
}

// ---- file list --------------------------------------------------------------------

t_node *listItemOf(RcVersionTool *vt, NodeItem *node)
{
    // File items have their NodeItem as client data and folder items have null, so this finds
    // files only.
    return XmPrjTreeFindItemByClientData(vt->files, node);
}

// Adds a file once, under items for the folders that lead to it. It leaves out nodes whose self
// pointer does not name them, nodes without revision control info, nodes already listed, and the
// members of an 'M' folder, since collectNodes lists such a folder as an entry itself. Files in
// 'E' and 'D' folders get the folder path; others go directly below the root.
void addFile(RcVersionTool *vt, NodeItem *node)
{
    if (!node || node->self != node || !PrjNodeGetRcInfo(node) || listItemOf(vt, node))
        return;
    NodeItem *folder = PrjNodeGetFolder(node);
    if (folder && folder->kind == PRJ_NODE_FOLDER && folder->folderKind == 'M')
        return;
    t_node *parent = vt->filesRoot;
    if (folder && folder->kind == PRJ_NODE_FOLDER && (folder->folderKind == 'E' || folder->folderKind == 'D')) {
        char buffer[PRJ_PATH_MAX];
        std::string path = PrjNodeTreePath(folder, buffer) ? buffer : "";
        // Starting at 1 passes over the leading slash. For "/src/lib" the first round finds the
        // slash at 4 and takes "src", then start is 5, no slash is left, "lib" is taken and start
        // becomes 8, the length, which ends the loop.
        size_t start = 1;
        while (start < path.size()) {
            size_t slash = path.find('/', start);
            std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            start = slash == std::string::npos ? path.size() : slash + 1;
            if (part.empty())
                continue;
            // Only the children of the current parent are searched, so folders of the same name in
            // different places stay apart, and a folder added for an earlier file is used again.
            t_node *found = XmPrjTreeFindItemOneLevel(vt->files, parent, part.c_str());
            parent = found ? found : addItem(vt->files, parent, part.c_str(), icon(vt->files, ICON_FOLDER), nullptr);
        }
    }
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    XjtIcon *fileIcon = PrjNodeIcon(node, 1);
    t_node *item = addItem(vt->files, parent, node->label ? node->label : "", fileIcon, node);
    // Locked is tested first, so a file that is both locked and changed shows the mark for locked;
    // one that is neither keeps the tree's own state icon.
    XjtIcon *state = (info->status & RCS_FE_LOCKED)    ? RcLockMarkIcon(vt->files, False)
                     : (info->status & RCS_FE_CHANGED) ? RcLockMarkIcon(vt->files, True)
                                                       : nullptr;
    if (state)
        XmPrjTreeSetItemAttributes(vt->files, item, fileIcon, state, nullptr, nullptr);
    XmPrjTreeSortItems(vt->files, False);
}

// Takes the file off the list and frees its cached revision tree; a file that is not listed is
// left untouched. When it was the current one the right side is emptied and current becomes null,
// by which RcVersionToolRemoveNodes knows that it has to choose another.
void removeFile(RcVersionTool *vt, NodeItem *node)
{
    t_node *item = listItemOf(vt, node);
    if (!item)
        return;
    // Deleting the item can change the selection; with the flag set, fileSelected does not take
    // that for a choice of the user.
    vt->flags |= VT_LIST_CHANGING;
    XmPrjTreeDeleteItem(vt->files, item);
    vt->flags &= ~VT_LIST_CHANGING;
    if (NodeRcInfo *info = PrjNodeGetRcInfo(node); info && info->revisionTree) {
        RcActionFreeRevisionTree(static_cast<RCSModuleDescription *>(info->module), static_cast<RCSRevision *>(info->revisionTree));
        info->revisionTree = nullptr;
    }
    if (vt->current == node) {
        vt->current = nullptr;
        clearTree(vt);
        showDetails(vt, nullptr);
    }
}

// The project's files under revision control that have a file type.
std::vector<NodeItem *> collectNodes(ProjectWindow *window)
{
    return projectNodes(window, [](NodeItem *node) {
        // An 'M' folder counts as one file here, in place of the files inside it.
        bool fileLike = node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M');
        return fileLike && node->fileType && PrjNodeGetRcInfo(node);
    });
}

void fileSelected(Widget, XtPointer closure, XtPointer)
{
    auto *vt = static_cast<RcVersionTool *>(closure);
    if (vt->flags & VT_LIST_CHANGING)
        return;
    t_node *item = XmPrjTreeGetSelectedItem(vt->files);
    auto *node = item ? static_cast<NodeItem *>(XmPrjTreeGetClientData(vt->files, item)) : nullptr;
    // Folder items and the root carry no node, so a click on them leaves the revisions of the last
    // chosen file on show.
    if (node && node->self == node)
        chooseNode(vt, node);
}

void revisionSelected(Widget, XtPointer closure, XtPointer)
{
    auto *vt = static_cast<RcVersionTool *>(closure);
    showDetails(vt, selectedItem(vt));
}

// ---- sorting ------------------------------------------------------------------------

long lastNumber(const char *revision)
{
    // Takes the digits after the last dot: "1.10" gives 10, "7" without a dot gives 7, and null
    // gives 0.
    const char *dot = revision ? strrchr(revision, '.') : nullptr;
    return atol(dot ? dot + 1 : revision ? revision : "0");
}

// Revision and Date are compared as numbers, so 1.9 comes before 1.10, which a comparison as text
// would turn round. Other columns, items without a record, and equal values go to the tree's
// default procedure, whose result is returned as it is. The arguments point at tree item pointers,
// as with qsort.
int sortRevisions(const void *a, const void *b)
{
    t_node *na = *static_cast<t_node *const *>(a), *nb = *static_cast<t_node *const *>(b);
    Widget tree = XmPrjTreeGetTreeWidgetFromItem(na);
    auto *ra = static_cast<RcRevisionItem *>(XmPrjTreeGetClientDataFromNode(na));
    auto *rb = static_cast<RcRevisionItem *>(XmPrjTreeGetClientDataFromNode(nb));
    int direction = 0;
    int column = tree ? XmPrjTreeGetSortColumn(tree, &direction) : 0;
    if (!ra || !rb || (column != 1 && column != 2))
        return XmPrjTreeDefaultSortProc(a, b);
    long va = column == 1 ? lastNumber(ra->revision->revision) : ra->revision->date;
    long vb = column == 1 ? lastNumber(rb->revision->revision) : rb->revision->date;
    if (va == vb)
        return XmPrjTreeDefaultSortProc(a, b);
    // The sign comes from a comparison and not from va - vb, since a difference of two longs may
    // not fit an int. For 9 and 10 it is -1, and descending order makes it 1.
    int r = va < vb ? -1 : 1;
    return direction == XmSORT_DISCENDING ? -r : r;
}

// ---- settings ------------------------------------------------------------------------

struct Settings {
    int width, height, x, y, treeHeight, listWidth, sortColumn = 1;
    bool descending = false;
    // Passed to the tree as it stands and saved from the tree in the same form; it is not parsed
    // here.
    std::string layout = "Revision:0,%25;Date:1,%20;User:2,%10;Log:3,%50";
};

// Works out defaults from the screen and lets the stored values replace them one by one, so a
// missing or malformed entry costs only that setting. The numeric members have no value before the
// assignments here, apart from sortColumn.
Settings readSettings(Widget w)
{
    Screen *screen = XtScreen(w);
    Settings s;
    int sw = WidthOfScreen(screen), sh = HeightOfScreen(screen);
    // The division comes first and drops the remainder. On a screen of 1920 by 1080 the width is
    // 19 * 65 = 1235 and the height 10 * 65 = 650, placed at 342, 215; the tree is 6 * 45 = 270
    // high and the list 12 * 25 = 300 wide.
    s.width = sw / 100 * 65;
    s.height = sh / 100 * 65;
    s.x = (sw - s.width) / 2;
    s.y = (sh - s.height) / 2;
    s.treeHeight = s.height / 100 * 45;
    s.listWidth = s.width / 100 * 25;
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    if (rcVersionToolIniPath.empty() || !XjtReadIni(rcVersionToolIniPath.c_str(), "Version Tool", &keys, &values, &count))
        return s;
    for (int i = 0; i < count; i++) {
        const char *k = keys[i], *v = values[i] ? values[i] : "";
        int a, b, c, d;
        char direction;
        // %d reads a sign, so "800x600+10-5" yields 800, 600, 10 and -5. All four numbers and a
        // positive size are required, otherwise the default geometry stays.
        if (!strcasecmp(k, "geometry") && sscanf(v, "%dx%d%d%d", &a, &b, &c, &d) == 4 && a > 0 && b > 0)
            s.width = a, s.height = b, s.x = c, s.y = d;
        else if (!strcasecmp(k, "tree height") && sscanf(v, "%d", &a) == 1 && a > 0)
            s.treeHeight = a;
        else if (!strcasecmp(k, "layout") && *v)
            s.layout = v;
        else if (!strcasecmp(k, "sorting") && sscanf(v, "%d,%c", &a, &direction) == 2 && a >= 0 && a <= 4)
            s.sortColumn = a, s.descending = direction == '^';
        else if (!strcasecmp(k, "list width") && sscanf(v, "%d", &a) == 1 && a > 0)
            s.listWidth = a;
    }
    // The values may be freed now because the layout was copied into a std::string and the rest
    // were converted to numbers.
    for (int i = 0; i < count; i++) {
        free(keys[i]);
        free(values[i]);
    }
    free(keys);
    free(values);
    return s;
}

// Must run while the shell still has its window, which is why closeTool calls it before destroying
// the widget. An unrealized shell is not saved, as its sizes would mean nothing yet.
void saveSettings(RcVersionTool *vt)
{
    if (rcVersionToolIniPath.empty() || !vt->shell || !XtIsRealized(vt->shell))
        return;
    Dimension width = 0, height = 0, treeHeight = 0, listWidth = 0;
    Position x = 0, y = 0;
    XtVaGetValues(vt->shell, XmNwidth, &width, XmNheight, &height, nullptr);
    Window child;
    int rx = 0, ry = 0;
    // The server is asked where the shell's window lies on the root window, as the position must
    // be relative to the screen.
    XTranslateCoordinates(XtDisplay(vt->shell), XtWindow(vt->shell), RootWindowOfScreen(XtScreen(vt->shell)), 0, 0,
                          &rx, &ry, &child);
    x = Position(rx), y = Position(ry);
    XtVaGetValues(XtParent(vt->tree), XmNheight, &treeHeight, nullptr);
    XtVaGetValues(XtParent(vt->files), XmNwidth, &listWidth, nullptr);
    char geometry[64], tree[16], list[16], sorting[16];
    // The sign is always written, so 800 by 600 at 10, -5 gives "800x600+10-5". Without it the
    // height and the position would run together and readSettings could not take them apart.
    snprintf(geometry, sizeof geometry, "%dx%d%+d%+d", width, height, x, y);
    snprintf(tree, sizeof tree, "%d", treeHeight);
    snprintf(list, sizeof list, "%d", listWidth);
    int direction = 0;
    int column = XmPrjTreeGetSortColumn(vt->tree, &direction);
    snprintf(sorting, sizeof sorting, "%d,%c", column, direction == XmSORT_DISCENDING ? '^' : 'v');
    char *layout = XmPrjTreeGetColumnsLayoutString(vt->tree);
    const char *keys[] = {"geometry", "tree height", "layout", "sorting", "list width"};
    const char *values[] = {geometry, tree, layout ? layout : "", sorting, list};
    XjtWriteIni(rcVersionToolIniPath.c_str(), "Version Tool", keys, values, 5);
    // The values array points into this string, so it is freed only after the file has been
    // written.
    XtFree(layout);
}

// ---- revisions into files ------------------------------------------------------------------

// Marks the window busy for a while, as a started tool does (ON), or
// takes the mark away.
void markBusy(RcVersionTool *vt, bool on)
{
    if (rcBusySelectionProc)
        rcBusySelectionProc(vt->shell, on ? True : False);
}

std::string tempDir()
{
    // Creates each directory of the path in turn. For "/home/u/.tarvel/tmp" the loop makes
    // "/home", "/home/u" and "/home/u/.tarvel", and when no slash is left substr takes the whole
    // path for the last one. Results are ignored since most parts exist already; if the directory
    // cannot be made, fetching a revision into it fails and retrieveRevision reports that.
    std::string dir = std::string(xjtHOME ? xjtHOME : "~") + "/.tarvel/tmp";
    std::string made;
    for (size_t slash = 1; slash != std::string::npos;) {
        slash = dir.find('/', slash + 1);
        made = dir.substr(0, slash);
        mkdir(made.c_str(), 0700);
    }
    return dir;
}

// The revision of the node in a temporary file; "" when it could not be
// retrieved. KEEP: the file is the window's, removed when it closes;
// otherwise whoever it is handed to removes it.
std::string retrieveRevision(RcVersionTool *vt, RcRevisionItem *ri, bool keep)
{
    char stable[PRJ_PATH_MAX];
    std::string base = PrjNodeStablePath(stable, vt->current) ? stable : "";
    base = base.substr(base.rfind('/') + 1);
    // The name is made of the file and the revision, such as "main.c[1.4]". The same revision gets
    // the same path every time, so a later retrieval replaces the earlier file.
    std::string target = tempDir() + "/" + base + "[" + (ri->revision->revision ? ri->revision->revision : "") + "]";
    // An old copy goes first, so that the stat at the end proves that this retrieval produced the
    // file.
    unlink(target.c_str());
    auto listed = std::find(vt->fetched.begin(), vt->fetched.end(), target);
    // Since a path can be fetched for both uses, the latest call decides who removes it. With KEEP
    // it is listed once; without, it is struck off, so that closing the window does not delete a
    // file the difference program is using. Listing it before the retrieval means that a partly
    // written file is removed too.
    if (keep && listed == vt->fetched.end())
        vt->fetched.push_back(target);
    else if (!keep && listed != vt->fetched.end())
        vt->fetched.erase(listed);
    if (RcRetrieveRevision(vt->current, ri->revision->revision, target.c_str()) != 0)
        return "";
    struct stat st;
    return stat(target.c_str(), &st) == 0 ? target : "";
}

bool onDeskOrInEditor(NodeItem *node)
{
    // Guards the two operations that would change the file under its user, the merge and the
    // change of the default revision.
    return PrjNodeGetDeskItem(node) || PrjNodeGetEditor(node);
}

// Starts the difference program on the dragged revision and the one it
// was dropped on; for a merge the node's file is checked out first and
// the result goes into its working file.
void compareRevisions(RcVersionTool *vt, RcRevisionItem *dragged, RcRevisionItem *dropped, bool merge)
{
    NodeItem *node = vt->current;
    if (!node)
        return;
    char *tool = XjtFindPath("$(TARVEL)/tarvel_diff", ".:..");
    if (!tool) {
        XjtShowStdDialog(vt->shell, nullptr, "Diff Tool not found.", XJT_STD_ERROR);
        return;
    }
    std::string program = tool; // the finder's buffer is reused
    if (access(program.c_str(), X_OK) != 0) {
        XjtShowErrStrDialog(vt->shell, nullptr, "executing", program.c_str(), XJT_STD_ERROR);
        return;
    }
    markBusy(vt, true);
    // The difference program removes both files when it ends (-delete).
    std::string left = retrieveRevision(vt, dragged, false), right = retrieveRevision(vt, dropped, false);
    // One of the two may have been retrieved when the other failed; nothing has been started that
    // would remove it, so it is deleted here. The node is checked again because both retrievals
    // have run since it was read.
    if (left.empty() || right.empty() || !PrjCheckNodeRecord(node, False)) {
        if (!left.empty())
            unlink(left.c_str());
        if (!right.empty())
            unlink(right.c_str());
        markBusy(vt, false);
        return;
    }
    std::string working;
    if (merge) {
        NodeItem *nodes[] = {node};
        // A null left in the array counts as failure just as a nonzero result does, and ends the
        // merge before the program is started.
        if (RcCheckOutNodes(nodes, 1) != 0 || !nodes[0]) {
            unlink(left.c_str());
            unlink(right.c_str());
            markBusy(vt, false);
            return;
        }
        char buffer[PRJ_PATH_MAX];
        working = PrjNodeWorkingPath(buffer, node) ? buffer : "";
    }
    std::string leftLabel = left.substr(left.rfind('/') + 1), rightLabel = right.substr(right.rfind('/') + 1);
    // For anything but a plain file node no language module is looked up, and an empty word
    // follows "-module".
    const char *module = node->kind == PRJ_NODE_FILE ? PrjLanguageModuleForType(node->window, node->fileType) : nullptr;
    std::vector<const char *> words = {"-delete"};
    if (merge) {
        words.push_back("-merge");
        words.push_back(working.c_str());
    } else {
        // Two empty words stand where a merge names its file.
        words.push_back("");
        words.push_back("");
    }
    for (const char *w : {"-l", left.c_str(), "-l_label", leftLabel.c_str(), "-r", right.c_str(), "-r_label",
                          rightLabel.c_str(), "-module", module ? module : ""})
        words.push_back(w);
    // The words are bare pointers into program-local strings such as left, leftLabel and working,
    // so these have to live until this call. The busy mark is left on here; this function takes it
    // away only when it gives up.
    PrjStartDiffTool(vt->shell, vt->window, program.c_str(), words.data(), int(words.size()));
}

// ---- drag and drop ---------------------------------------------------------------

// What "_VARN_RC_DELTA" carries: which window, which build of its tree,
// which item; nothing of it is used before it is checked.
struct DeltaHandle {
    // The index means something only for one build of one window. A handle taken in generation 3
    // is refused once a reload has made it 4, even if the index is still in range.
    unsigned serial, generation, index;
};

// Set when a drag starts and cleared only when its window is destroyed, so after a drag it still
// names the last source. It does not tell whether a drag is going on.
RcVersionTool *dragSource;
DeltaHandle dragHandle;

// Serial and generation are compared before the index is used, so an old or foreign handle gives
// null and never another revision that now has the same position.
RcRevisionItem *checkedItem(RcVersionTool *vt, const DeltaHandle &h)
{
    if (h.serial != vt->serial || h.generation != vt->generation || h.index >= vt->items.size())
        return nullptr;
    return vt->items[h.index].get();
}

// Called when the receiver asks for the data, which may be after the tree was rebuilt, so the item
// is looked up again through the handle. Three targets are served: the handle itself, a retrieved
// file as "path|name", and the name with the revision as text. The values are allocated with the
// toolkit's allocator because, with no done procedure, the toolkit frees them.
Boolean convertDrag(Widget w, Atom *selection, Atom *target, Atom *type, XtPointer *value, unsigned long *length,
                    int *format)
{
    RcVersionTool *vt = dragSource;
    if (!vt || *selection != XInternAtom(XtDisplay(w), "_MOTIF_DROP", False))
        return False;
    RcRevisionItem *ri = checkedItem(vt, dragHandle);
    if (!ri)
        return False;
    if (*target == vt->deltaAtom) {
        // Data of format 32 is passed as an array of long in the client, even where long has 64
        // bits, so the three numbers are widened.
        auto *data = reinterpret_cast<long *>(XtMalloc(3 * sizeof(long)));
        data[0] = long(dragHandle.serial);
        data[1] = long(dragHandle.generation);
        data[2] = long(dragHandle.index);
        *value = data;
        *length = 3;
        *format = 32;
        *type = vt->deltaAtom;
        return True;
    }
    std::string text;
    char stable[PRJ_PATH_MAX];
    std::string base = vt->current && PrjNodeStablePath(stable, vt->current) ? stable : "";
    base = base.substr(base.rfind('/') + 1);
    if (*target == vt->diffAtom) {
        // The revision is fetched at this moment and not when the drag starts, so a drag that asks
        // only for the other targets costs no retrieval. The file belongs to this window and goes
        // when it closes.
        std::string file = retrieveRevision(vt, ri, true);
        if (file.empty())
            return False;
        text = file + "|" + file.substr(file.rfind('/') + 1);
    } else if (*target == vt->textAtom)
        text = base + "[" + (ri->revision->revision ? ri->revision->revision : "") + "]";
    else
        return False;
    *value = XtNewString(text.c_str());
    *length = text.size();
    *format = 8;
    *type = *target;
    return True;
}

void startDrag(Widget w, XtPointer closure, XtPointer call)
{
    auto *vt = static_cast<RcVersionTool *>(closure);
    auto *cbs = static_cast<XmPrjTreeCallbackStruct *>(call);
    auto *ri = cbs && cbs->item ? static_cast<RcRevisionItem *>(XmPrjTreeGetClientData(w, cbs->item)) : nullptr;
    if (!ri || !cbs->event)
        return;
    // The client data is turned into an index, the form that checkedItem can verify later; a
    // pointer could not be checked once the items have been freed.
    size_t index = 0;
    while (index < vt->items.size() && vt->items[index].get() != ri)
        index++;
    if (index == vt->items.size())
        return;
    // Both are set before the drag starts, because convertDrag and dropProc rely on them.
    dragSource = vt;
    dragHandle = {vt->serial, vt->generation, unsigned(index)};
    Atom targets[] = {vt->deltaAtom, vt->diffAtom, vt->textAtom};
    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNexportTargets, targets), n++;
    XtSetArg(args[n], XmNnumExportTargets, 3), n++;
    XtSetArg(args[n], XmNdragOperations, XmDROP_MOVE | XmDROP_COPY | XmDROP_LINK), n++;
    XtSetArg(args[n], XmNconvertProc, convertDrag), n++;
    XtSetArg(args[n], XmNclientData, vt), n++;
    // Leaving the tree during a copy drag starts automatic scrolling, and the drag may end
    // elsewhere without dropProc being called, so the end of the drag stops it.
    if (Widget context = XmDragStart(w, cbs->event, args, n))
        XtAddCallback(context, XmNdragDropFinishCallback, [](Widget, XtPointer, XtPointer) { PrjStopAutoScroll(); },
                      nullptr);
}

void transferDone(Widget, XtPointer closure, Atom *, Atom *type, XtPointer value, unsigned long *length, int *format)
{
    auto *vt = static_cast<RcVersionTool *>(closure);
    RcRevisionItem *dropped = vt->dropTarget;
    // The target and the merge flag are taken and reset before the data is looked at, so a failed
    // transfer leaves nothing behind for the next drop.
    vt->dropTarget = nullptr;
    bool merge = vt->flags & VT_MERGE;
    vt->flags &= ~VT_MERGE;
    // The data comes from outside, so type, format and length are checked before the three numbers
    // are read; the target is null when the tree was rebuilt since the drop.
    if (value && *type == vt->deltaAtom && *format == 32 && *length == 3 && dropped) {
        const long *data = static_cast<const long *>(value);
        DeltaHandle h = {unsigned(data[0]), unsigned(data[1]), unsigned(data[2])};
        RcRevisionItem *dragged = checkedItem(vt, h);
        if (dragged && dragged != dropped && checkedItem(vt, {vt->serial, vt->generation, 0}) != nullptr) {
            // The comparison runs once the drag's own events are over.
            struct Job {
                RcVersionTool *vt;
                unsigned generation;
                RcRevisionItem *dragged, *dropped;
                bool merge;
            };
            auto *job = new Job{vt, vt->generation, dragged, dropped, merge};
            XtAppAddTimeOut(XtWidgetToApplicationContext(vt->shell), 0,
                            [](XtPointer closure, XtIntervalId *) {
                                std::unique_ptr<Job> job(static_cast<Job *>(closure));
                                // The window may have been closed or its tree rebuilt before the
                                // timer runs. The record is looked for in liveTools first and its
                                // generation read only if found; either failure drops the job,
                                // which the unique_ptr frees.
                                bool live = std::find(liveTools.begin(), liveTools.end(), job->vt) != liveTools.end();
                                if (live && job->vt->generation == job->generation)
                                    compareRevisions(job->vt, job->dragged, job->dropped, job->merge);
                            },
                            job);
        }
    }
    // The value belongs to the receiver, whether it was used or not; a null one is accepted by
    // XtFree.
    XtFree(static_cast<char *>(value));
}

// The item under a drag marked (NULL: none).
void markUnder(RcVersionTool *vt, t_node *item)
{
    // Motion within one row ends here, which spares the redrawing and keeps the test output to one
    // line per change.
    if (item == vt->underItem)
        return;
    vt->underItem = item;
    if (item)
        XmPrjTreeHighlight(vt->tree, item);
    else
        XmPrjTreeUnhighlight(vt->tree);
    static const bool print = getenv("TARVEL_PRINT_ROWS") != nullptr;
    if (print) {
        const char *label = item ? XmPrjTreeGetColumnLabel(vt->tree, item, 1) : nullptr;
        printf("vtool drag under: %s\n", item ? (label ? label : "") : "-");
        fflush(stdout);
    }
}

// Whether the drag of CONTEXT offers a revision of a Version Tool.
bool offersDelta(RcVersionTool *vt, Widget context)
{
    Atom *targets = nullptr;
    Cardinal count = 0;
    XtVaGetValues(context, XmNexportTargets, &targets, XmNnumExportTargets, &count, nullptr);
    return targets && std::find(targets, targets + count, vt->deltaAtom) != targets + count;
}

// Scrolls the tree towards the pointer while a copy drag is outside it;
// only a tree with a vertical scroll bar scrolls.
void scrollAfterLeave(RcVersionTool *vt)
{
    Widget vertical = nullptr, scrolled = XtParent(vt->tree);
    if (XmIsScrolledWindow(scrolled))
        XtVaGetValues(scrolled, XmNverticalScrollBar, &vertical, nullptr);
    if (vt->dragOperation == XmDROP_COPY && vertical && XtIsManaged(vertical))
        PrjStartAutoScroll(vt->tree);
}

// Feedback while a drag is over the revision tree: the revision under the
// pointer is marked when the drag offers one of ours; the operation is
// move when the drag allows it, else copy, else link.
void dragUnder(Widget w, XtPointer, XtPointer call)
{
    auto *cb = static_cast<XmDragProcCallbackStruct *>(call);
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    auto *vt = static_cast<RcVersionTool *>(data);
    if (!vt)
        return;
    // Motif's own drag-under effect is turned off, as markUnder does the marking.
    cb->animate = False;
    // On leaving there is no row under the pointer, so the mark is removed and the rest, which
    // needs a position, is skipped.
    if (cb->reason == XmCR_DROP_SITE_LEAVE_MESSAGE) {
        markUnder(vt, nullptr);
        scrollAfterLeave(vt);
        return;
    }
    if (cb->reason == XmCR_DROP_SITE_ENTER_MESSAGE)
        PrjStopAutoScroll();
    unsigned char operation = XmDROP_NOOP;
    // The first allowed operation in this order wins: when the drag offers copy and link, move is
    // passed over, copy is taken, and link is skipped because the operation is no longer
    // XmDROP_NOOP.
    for (unsigned char op : {XmDROP_MOVE, XmDROP_COPY, XmDROP_LINK})
        if (operation == XmDROP_NOOP && (cb->operations & op))
            operation = op;
    cb->operation = operation;
    vt->dragOperation = operation;
    t_node *item = XmPrjTreeWhichNode(XmPRJ_PART_ANY, cb->x, cb->y, w);
    // The file's root and the branch items have no client data and are thus no valid place for a
    // drop.
    bool revision = item && XmPrjTreeGetClientData(w, item) && offersDelta(vt, cb->dragContext);
    markUnder(vt, revision && operation != XmDROP_NOOP ? item : nullptr);
    cb->dropSiteStatus = revision && operation != XmDROP_NOOP ? XmVALID_DROP_SITE : XmINVALID_DROP_SITE;
}

// Accepts a drop on a revision and asks for the drag's handle; the work follows in transferDone. A
// drop that is refused still has to be answered with XmDropTransferStart, with the failure status
// and no transfers, as this is how the drag is brought to its end.
void dropProc(Widget w, XtPointer, XtPointer call)
{
    auto *drop = static_cast<XmDropProcCallbackStruct *>(call);
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    auto *vt = static_cast<RcVersionTool *>(data);
    PrjStopAutoScroll();
    if (vt)
        markUnder(vt, nullptr);
    Arg args[4];
    int n = 0;
    t_node *item = vt ? XmPrjTreeWhichNode(XmPRJ_PART_ANY, drop->x, drop->y, w) : nullptr;
    auto *target = item ? static_cast<RcRevisionItem *>(XmPrjTreeGetClientData(w, item)) : nullptr;
    // Comparing works on the window's current file, so both revisions must come from this window.
    bool sameWindow = vt && dragSource == vt;
    if (!target || !sameWindow || drop->dropAction != XmDROP) {
        XtSetArg(args[n], XmNtransferStatus, XmTRANSFER_FAILURE), n++;
        XtSetArg(args[n], XmNnumDropTransfers, 0), n++;
        XmDropTransferStart(drop->dragContext, args, n);
        return;
    }
    // The operation tells the two uses apart: a copy drop merges, a move or link drop only
    // compares.
    bool merge = drop->operation == XmDROP_COPY;
    if (merge && onDeskOrInEditor(vt->current)) {
        XtSetArg(args[n], XmNtransferStatus, XmTRANSFER_FAILURE), n++;
        XtSetArg(args[n], XmNnumDropTransfers, 0), n++;
        XmDropTransferStart(drop->dragContext, args, n);
        // Shown after the drop has been answered, so the drag is already finished when the box
        // comes up.
        XjtShowStdDialog(vt->shell, nullptr, "You can't merge revisions while\nthis file is on the working area or in the editor.",
                         XJT_STD_ERROR);
        return;
    }
    if (merge)
        vt->flags |= VT_MERGE;
    vt->dropTarget = target;
    // Static, so the pointer given to the transfer is still good after this function has returned;
    // transferDone is called later.
    static XmDropTransferEntryRec entry;
    entry.client_data = reinterpret_cast<XtPointer>(vt);
    entry.target = vt->deltaAtom;
    XtSetArg(args[n], XmNdropTransfers, &entry), n++;
    XtSetArg(args[n], XmNnumDropTransfers, 1), n++;
    XtSetArg(args[n], XmNtransferProc, transferDone), n++;
    XmDropTransferStart(drop->dragContext, args, n);
}

// ---- revision commands ------------------------------------------------------------

RcRevisionItem *commandItem(RcVersionTool *vt)
{
    // The revision under the popup goes before the selected one. Reading it clears it, so a
    // following command from the menu bar works on the selection again.
    RcRevisionItem *ri = vt->popupItem ? vt->popupItem : selectedItem(vt);
    vt->popupItem = nullptr;
    return ri;
}

// Climbs from a menu item or the tree to the shell that a live window owns. The menu tables are
// shared by the windows, so the widget's place in the hierarchy tells which one was meant.
RcVersionTool *toolOfWidget(Widget w)
{
    for (Widget s = w; s; s = XtParent(s))
        for (RcVersionTool *vt : liveTools)
            if (vt->shell == s)
                return vt;
    return nullptr;
}

// Goes by the real user id and gives "" when that user has no password entry.
const char *loginName()
{
    struct passwd *pw = getpwuid(getuid());
    return pw && pw->pw_name ? pw->pw_name : "";
}

// Keeps locker and kind in step: a name makes the revision locked, null makes it plain. The
// strings of the revision tree are handled with malloc and free. LOCKER must not be the revision's
// own string, which is freed first.
void setLocker(RCSRevision *r, const char *locker)
{
    free(r->locker);
    r->locker = locker ? strdup(locker) : nullptr;
    r->kind = locker ? RCS_REV_LOCKED : RCS_REV_PLAIN;
}

void closeTool(RcVersionTool *vt);

// One callback for the File and Revision commands, told apart by the widget's name, so the strings
// here must match the labels in the menu tables. Close and Reload need no revision; the others
// return without one. After the back end reports success the record, the icon and the fields are
// changed in place, without building the tree again, so the selection is kept.
void revisionCommand(Widget w, XtPointer, XtPointer)
{
    RcVersionTool *vt = toolOfWidget(w);
    if (!vt)
        return;
    // Its destructor runs on whichever return is taken. Close may have deleted the record by then,
    // so it is searched for in liveTools before use.
    struct PrintAfter {
        RcVersionTool *vt;
        ~PrintAfter()
        {
            if (std::find(liveTools.begin(), liveTools.end(), vt) != liveTools.end())
                printStateLater(vt);
        }
    } printAfter{vt};
    std::string label = XtName(w);
    if (label == "Close") {
        closeTool(vt);
        return;
    }
    if (label == "Reload") {
        if (vt->current)
            RcVersionToolRefreshNode(vt->current, True);
        return;
    }
    RcRevisionItem *ri = commandItem(vt);
    NodeItem *node = vt->current;
    if (!ri || !node)
        return;
    const char *revision = ri->revision->revision;
    if (label == "Lock") {
        if (RcLockNodeRevision(vt->shell, node, revision) == 0) {
            setLocker(ri->revision, loginName());
            refreshIcon(vt, ri);
            showDetails(vt, ri);
        }
    } else if (label == "Unlock") {
        if (RcUnlockNodeRevision(vt->shell, node, revision) == 0) {
            setLocker(ri->revision, nullptr);
            refreshIcon(vt, ri);
            showDetails(vt, ri);
        }
    } else if (label == "Set as default") {
        if (onDeskOrInEditor(node)) {
            XjtShowStdDialog(vt->shell, nullptr,
                             "You can't change the default revision while\nthis file is on the working area or in the editor.",
                             XJT_STD_ERROR);
        } else if (RcSetDefaultRevision(vt->shell, node, revision) == 0) {
            RcRevisionItem *old = vt->defaultItem;
            if (old) {
                // The former default loses its mark before the new one gets it, so at most one
                // item is shown as default; defaultItem has to follow for the next change.
                old->isDefault = false;
                refreshIcon(vt, old);
            }
            ri->isDefault = true;
            vt->defaultItem = ri;
            refreshIcon(vt, ri);
            // The node gets a copy, because REVISION points into the revision tree and would
            // dangle once that is freed.
            PrjNodeSetRevision(node, XtNewString(revision));
        }
    } else if (label == "Message log") {
        char *answer = XjtGetUserText(0, vt->shell, ri->revision->log ? ri->revision->log : "", "Enter new log message:",
                                      "Enter text");
        std::string text = answer ? answer : "";
        XtFree(answer);
        // Blanks and line breaks at both ends are cut: in "  fix \n" first is 2 and last is 4,
        // which leaves "fix". A cancelled box, blanks alone, or the unchanged message all mean
        // that the back end is not called.
        size_t first = text.find_first_not_of(" \t\n"), last = text.find_last_not_of(" \t\n");
        text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
        if (!text.empty() && text != (ri->revision->log ? ri->revision->log : "") &&
            RcChangeLogMessage(vt->shell, node, revision, text.c_str()) == 0) {
            free(ri->revision->log);
            ri->revision->log = strdup(text.c_str());
            // Column 4 is Log; it gets the short form without bars, while the record keeps the
            // full message for the detail field.
            XmPrjTreeSetColumnLabel(vt->tree, ri->item, 4, cell(logColumn(ri->revision->log)).c_str());
            XmPrjTreeUpdateItem(vt->tree, ri->item);
            showDetails(vt, ri);
        }
    } else if (label == "View text") {
        markBusy(vt, true);
        // Kept by the window, since the editor goes on using the file after this function returns.
        std::string file = retrieveRevision(vt, ri, true);
        int editor = file.empty() ? 0 : PrjOpenFileInEditor(vt->window, file.c_str(), False, False);
        if (editor) {
            const char *module = PrjLanguageModuleForType(vt->window, node->fileType);
            if (module && *module)
                ChangeEditorState(editor, "module", module, (char *)nullptr);
        } else
            markBusy(vt, false);
    }
}

// Sets which commands can be chosen: there must be a revision, the module must have the action,
// and the revision's state must fit, so Lock and Unlock are never both available. It serves the
// menu bar as a map callback, and popupAction calls it directly before posting.
void revisionMenuMapped(Widget menu, XtPointer closure, XtPointer)
{
    auto *vt = static_cast<RcVersionTool *>(closure);
    RcRevisionItem *ri = vt->popupItem ? vt->popupItem : selectedItem(vt);
    RCSModuleDescription *m = vt->module;
    bool locked = ri && ri->revision->locker && *ri->revision->locker;
    struct {
        const char *label;
        bool on;
    } rules[] = {{"Lock", ri && RcFindAction(m, RCS_LOCK) && !locked},
                 {"Unlock", ri && RcFindAction(m, RCS_UNLOCK) && locked},
                 {"Set as default", ri && RcFindAction(m, RCS_SET_DEFAULT_VERSION) && !ri->isDefault},
                 {"Message log", ri && RcFindAction(m, RCS_CHANGE_LOG)},
                 {"View text", ri && RcFindAction(m, RCS_GET)}};
    for (auto &rule : rules)
        if (Widget item = PrjFindMenuItem(menu, rule.label))
            XtSetSensitive(item, rule.on);
}

void popupAction(Widget w, XEvent *event, String *, Cardinal *)
{
    RcVersionTool *vt = toolOfWidget(w);
    if (!vt || !vt->popup || event->type != ButtonPress)
        return;
    t_node *item = XmPrjTreeWhichNode(XmPRJ_PART_ANY, event->xbutton.x, event->xbutton.y, vt->tree);
    // A press on the file's root or a branch gives null here, and the commands then apply to the
    // selected revision.
    vt->popupItem = item ? static_cast<RcRevisionItem *>(XmPrjTreeGetClientData(vt->tree, item)) : nullptr;
    revisionMenuMapped(vt->popup, vt, nullptr);
    // The position has to be set before the menu is managed, as managing it is what posts it.
    XmMenuPosition(vt->popup, &event->xbutton);
    XtManageChild(vt->popup);
}

// The label is also the name by which revisionCommand recognises the command, so renaming one
// means changing both.
XjtMenuItem item(const char *label, long mnemonic, const char *accelerator, const char *text, const char *help)
{
    return XjtMenuItem{label, nullptr, mnemonic, accelerator, text, help, 0, 0, revisionCommand, nullptr, nullptr,
                       nullptr, nullptr};
}
// The name is empty but not null, since a null name ends a menu table.
XjtMenuItem separator()
{
    return XjtMenuItem{"", &xmSeparatorWidgetClass, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                       nullptr, nullptr};
}
XjtMenuItem cascade(const char *label, XjtMenuItem *items)
{
    return XjtMenuItem{label, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, items, nullptr};
}

// An entry with all members empty ends each table; the loop in createTool stops at its null name,
// so it has to stay last.
XjtMenuItem fileItems[] = {item("Reload", 'R', "Alt<Key>R", "Alt+R", "Reload the current version tree"), separator(),
                           item("Close", 'C', "<Key>osfCancel", "Esc", "Close the current window"), XjtMenuItem{}};
XjtMenuItem revisionItems[] = {
    item("Set as default", 'd', "Ctrl<Key>D", "Ctrl+D", "Set the default branch to current revision"),
    item("Message log", 'g', "Ctrl<Key>G", "Ctrl+G", "Set message log to the current revision"),
    item("Lock", 'L', "Ctrl<Key>L", "Ctrl+L", "Lock the current revision"),
    item("Unlock", 'U', "Ctrl<Key>U", "Ctrl+U", "Unlock the current revision"), separator(),
    item("View text", 'V', "Ctrl<Key>V", "Ctrl+V", "View text of the current revision"), XjtMenuItem{}};
// Holds nothing but the end entry; createTool has XjtListWindowsInMenu look after this menu.
XjtMenuItem windowItems[] = {XjtMenuItem{}};
XjtMenuItem helpItems[] = {XjtMenuItem{"On Window...", nullptr, 'W', "<Key>F1", "F1", "Load help on current window", 0, 0,
                                       XjtLoadHelp, nullptr, nullptr, nullptr, nullptr},
                           XjtMenuItem{}};
// createTool reaches the Revision and Window menus as entries 1 and 2, so the order is fixed
// unless those indexes change too.
XjtMenuItem barItems[] = {cascade("File", fileItems), cascade("Revision", revisionItems),
                          cascade("Window", windowItems), cascade("Help", helpItems), XjtMenuItem{}};

// Makes one row of the details: a label at the left and a read-only field filling the rest, placed
// below ABOVE or at the top of the form when that is null. The field's widget name is the label
// text, which printState prints. The label is handed back so that createTool can give all of them
// one width.
Widget detailField(Widget form, const char *label, Widget above, Widget *labelOut)
{
    XmString s = XmStringCreateLocalized(const_cast<char *>(label));
    Widget l = XtVaCreateManagedWidget("detailLabel", xmLabelWidgetClass, form, XmNlabelString, s, XmNalignment,
                                       XmALIGNMENT_END, XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment,
                                       above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above, XmNtopOffset, 4,
                                       nullptr);
    XmStringFree(s);
    Widget t = XtVaCreateManagedWidget(label, xmTextFieldWidgetClass, form, XmNcolumns, 40, XmNeditable, False,
                                       XmNcursorPositionVisible, False, XmNleftAttachment, XmATTACH_WIDGET,
                                       XmNleftWidget, l, XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment,
                                       above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above, nullptr);
    *labelOut = l;
    return t;
}

// Does nothing while a tree is being built, because buildTree still uses the record. Otherwise the
// settings and the window property, which need the live window, are dealt with first. Destroying
// the shell leads to shellDestroyed, which deletes VT, so callers must not use it afterwards.
void closeTool(RcVersionTool *vt)
{
    if (vt->flags & VT_BUILDING)
        return;
    saveSettings(vt);
    if (vt->shell && XtIsRealized(vt->shell))
        XjtDeleteWindowProperty(vt->shell, getpid(), XtWindow(vt->shell));
    XtDestroyWidget(vt->shell);
}

void projectGone(Widget, XtPointer closure, XtPointer);

// The last use of the record, reached however the shell is destroyed. Everything that could still
// call back with it or find it is undone before the delete: the drag source, the print timer, the
// entry in liveTools and the callback on the project's shell. The files fetched for viewing and
// drags are removed as well.
void shellDestroyed(Widget, XtPointer closure, XtPointer)
{
    auto *vt = static_cast<RcVersionTool *>(closure);
    if (dragSource == vt)
        dragSource = nullptr;
    if (vt->printTimer)
        XtRemoveTimeOut(vt->printTimer);
    if (PrjAutoScrolling())
        PrjStopAutoScroll(); // it may be this tree's
    liveTools.erase(std::remove(liveTools.begin(), liveTools.end(), vt), liveTools.end());
    for (const std::string &file : vt->fetched)
        unlink(file.c_str());
    // The project may be gone already, so its record is checked before its fields are read.
    if (PrjCheckWindowRecord(vt->window, False)) {
        if (vt->window->versionTool == vt->shell)
            vt->window->versionTool = nullptr;
        // Otherwise closing the project later would call projectGone with a deleted record. The
        // removal works only with the same procedure and closure as in createTool.
        if (vt->window->w.shell)
            XtRemoveCallback(vt->window->w.shell, XmNdestroyCallback, projectGone, vt);
    }
    delete vt;
}

// Runs when the project's shell is destroyed. The items are cleared first, as they point into the
// revision trees freed in the loop, and the window is closed last, since the loop still needs its
// file list.
void projectGone(Widget, XtPointer closure, XtPointer)
{
    auto *vt = static_cast<RcVersionTool *>(closure);
    // With the flag set closeTool would refuse, and the window would outlive its project.
    vt->flags &= ~VT_BUILDING;
    // The nodes go with their project: so do the revision trees they keep.
    clearTree(vt);
    XtPointer *listed = nullptr;
    int count = XmPrjTreeGetUserList(vt->files, &listed);
    for (int i = 0; i < count; i++) {
        auto *node = static_cast<NodeItem *>(listed[i]);
        // Folder items come as null, and a node may no longer be valid; both are passed over.
        NodeRcInfo *info = node && PrjCheckNodeRecord(node, False) ? PrjNodeGetRcInfo(node) : nullptr;
        if (info && info->revisionTree) {
            RcActionFreeRevisionTree(static_cast<RCSModuleDescription *>(info->module),
                                     static_cast<RCSRevision *>(info->revisionTree));
            info->revisionTree = nullptr;
        }
    }
    XtFree(reinterpret_cast<char *>(listed));
    closeTool(vt);
}

// Builds the window and returns it unrealized, so that RcOpenVersionTool can fill the file list
// before it appears. The stored settings are read first, because sizes, layout and sorting are
// given to the widgets as they are made.
RcVersionTool *createTool(Widget w, ProjectWindow *window)
{
    Widget caller = w;
    while (caller && !XtIsShell(caller))
        caller = XtParent(caller);
    Settings s = readSettings(caller);
    // The braces zero every plain member, which the null tests elsewhere depend on.
    auto *vt = new RcVersionTool{};
    liveTools.push_back(vt);
    vt->window = window;
    vt->callerShell = caller;
    vt->serial = nextSerial++;
    Display *display = XtDisplay(caller);
    vt->deltaAtom = XInternAtom(display, "_VARN_RC_DELTA", False);
    vt->diffAtom = XInternAtom(display, "_VARN_DIFF", False);
    vt->textAtom = XInternAtom(display, "COMPOUND_TEXT", False);
    std::string title = std::string("Tarvel Revision Control [") + window->name + "]";
    static char geometry[64]; // the shell keeps the pointer
    snprintf(geometry, sizeof geometry, "%dx%d%+d%+d", s.width, s.height, s.x, s.y);
    Visual *visual = nullptr;
    Colormap colormap = 0;
    int depth = 0;
    // Visual, colormap and depth are taken together from the calling shell; X refuses a window
    // whose three do not fit each other.
    XtVaGetValues(caller, XmNvisual, &visual, XmNcolormap, &colormap, XmNdepth, &depth, nullptr);
    Arg args[12];
    int n = 0;
    XtSetArg(args[n], XmNtitle, title.c_str()), n++;
    XtSetArg(args[n], XmNiconName, title.c_str()), n++;
    XtSetArg(args[n], XmNgeometry, geometry), n++;
    // The window manager's close request does not destroy the shell by itself but goes through
    // closeTool, so settings are saved and a build in progress is respected.
    XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING), n++;
    XtSetArg(args[n], XmNcolormap, colormap), n++;
    XtSetArg(args[n], XmNdepth, depth), n++;
    if (visual)
        XtSetArg(args[n], XmNvisual, visual), n++;
    vt->shell = XtAppCreateShell("versionTool", "Tarvel", applicationShellWidgetClass, display, args, n);
    window->versionTool = vt->shell;
    XjtAddDeleteWindowCallback(vt->shell, [](Widget, XtPointer c, XtPointer) { closeTool(static_cast<RcVersionTool *>(c)); },
                               vt);
    XtAddCallback(vt->shell, XmNdestroyCallback, shellDestroyed, vt);
    if (window->w.shell)
        XtAddCallback(window->w.shell, XmNdestroyCallback, projectGone, vt);

    Widget main = XtVaCreateManagedWidget("main", xmMainWindowWidgetClass, vt->shell, nullptr);
    for (XjtMenuItem *items : {fileItems, revisionItems, helpItems})
        for (XjtMenuItem *i = items; i->name; i++)
            i->closure = vt;
    XjtMenu bar = {XjtMENU_BAR, "rcMenuBar", 0, 0, 0, 0, barItems};
    vt->menuBar = XjtCreateMenu(main, &bar);
    Widget revisionMenu = nullptr;
    XtVaGetValues(barItems[1].widget, XmNsubMenuId, &revisionMenu, nullptr);
    if (revisionMenu)
        XtAddCallback(revisionMenu, XmNmapCallback, revisionMenuMapped, vt);
    XjtListWindowsInMenu(barItems[2].widget);
    Widget work = XtVaCreateManagedWidget("work", xmFormWidgetClass, main, nullptr);
    XtManageChild(vt->menuBar);
    XmMainWindowSetAreas(main, vt->menuBar, nullptr, nullptr, nullptr, work);
    // Made before the panes, because their lower edge is attached to it.
    vt->message = XtVaCreateManagedWidget("message", xmLabelWidgetClass, work, XmNalignment, XmALIGNMENT_BEGINNING,
                                          XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                          XmNbottomAttachment, XmATTACH_FORM, nullptr);
    setMessage(vt, "");
    Widget paned = XtVaCreateManagedWidget("panes", xjtPanedWindowWidgetClass, work, XmNorientation, XmHORIZONTAL,
                                           XmNmarginWidth, 2, XmNmarginHeight, 2, XmNspacing, 4, XmNtopAttachment,
                                           XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                           XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget,
                                           vt->message, nullptr);
    n = 0;
    XtSetArg(args[n], XmNvisualMode, XmTABLE_LIST), n++;
    XtSetArg(args[n], XmNtitleString, "Files:"), n++;
    XtSetArg(args[n], XmNnumColumns, 1), n++;
    XtSetArg(args[n], XmNuseSort, True), n++;
    // The drag and drop procedures are not given the record as closure; they read it from the user
    // data, which the revision tree gets in the same way.
    XtSetArg(args[n], XmNuserData, vt), n++;
    vt->files = XmCreateScrolledTreeList(paned, const_cast<char *>("rcFiles"), args, n);
    XmPrjTreeSetAllColumnsSortable(vt->files, True);
    XtVaSetValues(XtParent(vt->files), XmNwidth, s.listWidth, nullptr);
    vt->filesRoot = addItem(vt->files, nullptr, window->name, icon(vt->files, ICON_FOLDER), nullptr);
    XtAddCallback(vt->files, XmNselectionChanged, fileSelected, vt);
    XtManageChild(vt->files);

    Widget right = XtVaCreateManagedWidget("right", xjtPanedWindowWidgetClass, paned, XmNorientation, XmVERTICAL, nullptr);
    n = 0;
    XtSetArg(args[n], XmNvisualMode, XmTABLE_LIST), n++;
    XtSetArg(args[n], XmNtitleString, "Revision|Date|User|Log"), n++;
    XtSetArg(args[n], XmNdelimeter, '|'), n++;
    XtSetArg(args[n], XmNnumColumns, 4), n++;
    XtSetArg(args[n], XmNuseSort, True), n++;
    XtSetArg(args[n], XmNsortProc, sortRevisions), n++;
    XtSetArg(args[n], XmNuserData, vt), n++;
    vt->tree = XmCreateScrolledTreeList(right, const_cast<char *>("rcTree"), args, n);
    XmPrjTreeSetAllColumnsSortable(vt->tree, True);
    XmPrjTreeSetColumnsLayoutString(vt->tree, s.layout.c_str());
    XtVaSetValues(vt->tree, XmNsortColumn, s.sortColumn, XmNsortDirection,
                  s.descending ? XmSORT_DISCENDING : XmSORT_ASCENDING, nullptr);
    // With the default sizes above this is 1235 - 300 - 6 = 929; a list wider than the window
    // leaves at least 50.
    int treeWidth = std::max(50, s.width - s.listWidth - 6);
    XtVaSetValues(XtParent(vt->tree), XmNheight, s.treeHeight, XmNwidth, treeWidth, nullptr);
    XtAddCallback(vt->tree, XmNselectionChanged, revisionSelected, vt);
    XtAddCallback(vt->tree, XmNstartDragCallback, startDrag, vt);
    Widget titleBar = nullptr;
    XtVaGetValues(vt->tree, XmNtitleWidget, &titleBar, nullptr);
    for (Widget w : {vt->tree, vt->files, titleBar})
        if (w)
            XtAddEventHandler(w, ButtonReleaseMask | KeyReleaseMask, False, printOnInput, vt);
    XtAddEventHandler(vt->shell, StructureNotifyMask, False, printOnInput, vt);
    static XtActionsRec actions[] = {{const_cast<char *>("RCPopupMenu"), popupAction}};
    XtAppAddActions(XtWidgetToApplicationContext(vt->tree), actions, 1);
    // The override replaces only the action of the third button and keeps the tree's other
    // bindings.
    XtOverrideTranslations(vt->tree, XtParseTranslationTable("#override\n<Btn3Down>: RCPopupMenu()\n"));
    XjtMenu popup = {XjtMENU_POPUP, "rcPopupMenu", 0, 0, 0, 0, revisionItems};
    vt->popup = XjtCreateMenu(vt->tree, &popup);
    Atom imports[] = {vt->deltaAtom, vt->diffAtom, vt->textAtom};
    n = 0;
    XtSetArg(args[n], XmNdropSiteOperations, XmDROP_MOVE | XmDROP_COPY | XmDROP_LINK), n++;
    XtSetArg(args[n], XmNimportTargets, imports), n++;
    XtSetArg(args[n], XmNnumImportTargets, 3), n++;
    XtSetArg(args[n], XmNdropProc, dropProc), n++;
    XtSetArg(args[n], XmNdragProc, dragUnder), n++;
    XtSetArg(args[n], XmNanimationStyle, XmDRAG_UNDER_NONE), n++;
    XmDropSiteRegister(vt->tree, args, n);
    XtManageChild(vt->tree);

    Widget details = XtVaCreateManagedWidget("details", xmFormWidgetClass, right, nullptr);
    Widget labels[5];
    vt->repository = detailField(details, "Repository:", nullptr, &labels[0]);
    vt->type = detailField(details, "Type:", vt->repository, &labels[1]);
    vt->author = detailField(details, "Author:", vt->type, &labels[2]);
    vt->created = detailField(details, "Created:", vt->author, &labels[3]);
    vt->locker = detailField(details, "Locked by:", vt->created, &labels[4]);
    // The labels are aligned at their right ends, so giving them all the width of the widest makes
    // the fields start at the same place. Turning off XmNrecomputeSize keeps a label from
    // shrinking back to its text.
    Dimension widest = 0;
    for (Widget l : labels) {
        Dimension width = 0;
        XtVaGetValues(l, XmNwidth, &width, nullptr);
        widest = std::max(widest, width);
    }
    for (Widget l : labels)
        XtVaSetValues(l, XmNwidth, widest, XmNrecomputeSize, False, nullptr);
    XmString s2 = XmStringCreateLocalized(const_cast<char *>("Log message:"));
    Widget logLabel = XtVaCreateManagedWidget("logLabel", xmLabelWidgetClass, details, XmNlabelString, s2,
                                              XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, vt->locker,
                                              XmNleftAttachment, XmATTACH_FORM, nullptr);
    XmStringFree(s2);
    n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT), n++;
    XtSetArg(args[n], XmNeditable, False), n++;
    XtSetArg(args[n], XmNrows, 5), n++;
    vt->log = XmCreateScrolledText(details, const_cast<char *>("Log message:"), args, n);
    XtVaSetValues(XtParent(vt->log), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, logLabel, XmNleftAttachment,
                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(vt->log);
    return vt;
}

} // namespace

// ---- public ---------------------------------------------------------------------------

void RcFreeNodeRcInfo(NodeRcInfo *info)
{
    // Only the revision tree is released; the info record itself and its other members stay as
    // they are.
    if (!info || !info->revisionTree)
        return;
    // A window that shows the tree lets go of it first.
    for (RcVersionTool *vt : liveTools)
        if (std::any_of(vt->items.begin(), vt->items.end(), [&](auto &ri) { return ri->info == info; })) {
            clearTree(vt);
            showDetails(vt, nullptr);
        }
    RcActionFreeRevisionTree(static_cast<RCSModuleDescription *>(info->module),
                             static_cast<RCSRevision *>(info->revisionTree));
    info->revisionTree = nullptr;
}

// Opens the project's window on NODE, or brings the existing one up to date: files no longer in
// the project are removed and new ones added, while addFile passes over those already listed. A
// new window is filled before it is realized. NODE is then selected and its revisions built anew.
void RcOpenVersionTool(Widget w, NodeItem *node)
{
    if (!node || node->self != node || !node->window)
        return;
    ProjectWindow *window = node->window;
    Widget caller = w ? w : window->w.shell ? window->w.shell : xjtTopLevel;
    PrjBusyCursor busy(caller);
    std::vector<NodeItem *> nodes = collectNodes(window);
    RcVersionTool *vt = toolOf(window);
    if (vt) {
        XtPointer *listed = nullptr;
        int count = XmPrjTreeGetUserList(vt->files, &listed);
        // Gathered first and removed after the walk, so the list is not changed while it is being
        // read.
        std::vector<NodeItem *> gone;
        for (int i = 0; i < count; i++) {
            auto *n = static_cast<NodeItem *>(listed[i]);
            if (n && std::find(nodes.begin(), nodes.end(), n) == nodes.end())
                gone.push_back(n);
        }
        XtFree(reinterpret_cast<char *>(listed));
        for (NodeItem *n : gone)
            removeFile(vt, n);
        for (NodeItem *n : nodes)
            addFile(vt, n);
    } else {
        vt = createTool(caller, window);
        for (NodeItem *n : nodes)
            addFile(vt, n);
        // The calls that follow need the shell's X window, which exists only from here on.
        XtRealizeWidget(vt->shell);
        XjtSetHelpData(vt->shell, nullptr, "RCS", nullptr); // kept for realized widgets only
        XjtAddWindowProperty(vt->shell, getpid(), XtName(vt->shell), XtWindow(vt->shell), XtWindow(vt->callerShell));
        std::string title = std::string("Tarvel Revision Control [") + window->name + "]";
        XjtAddWindowProperty(vt->shell, getpid(), title.c_str(), XtWindow(vt->shell), XtWindow(vt->callerShell));
    }
    if (t_node *item = listItemOf(vt, node)) {
        // The flag keeps the selection from building the tree through fileSelected; clearing
        // current below makes chooseNode build it exactly once, even when NODE was already shown.
        vt->flags |= VT_LIST_CHANGING;
        XmPrjTreeSetItem(vt->files, item, False);
        XmPrjTreeSelectItem(vt->files, item);
        vt->flags &= ~VT_LIST_CHANGING;
        vt->current = nullptr;
        chooseNode(vt, node);
    }
    XtPopup(vt->shell, XtGrabNone);
    // A window that was already open may lie beneath others, so it is raised.
    XMapRaised(XtDisplay(vt->shell), XtWindow(vt->shell));
}

void RcVersionToolAddNodes(NodeItem **nodes, int count)
{
    ProjectWindow *window = RcProjectOfNodes(nodes, count);
    RcVersionTool *vt = toolOf(window);
    if (!vt)
        return;
    // Taken before anything is added. Only a window that had no files and shows none goes on to
    // choose one; otherwise the user's choice is left alone.
    bool wasEmpty = XmPrjTreeGetItemsCount(vt->files, vt->filesRoot) == 0;
    for (int i = 0; i < count; i++)
        if (nodes[i] && nodes[i]->self == nodes[i] && nodes[i]->fileType)
            addFile(vt, nodes[i]);
    if (wasEmpty && !vt->current)
        for (int i = 0; i < count; i++)
            if (nodes[i] && listItemOf(vt, nodes[i])) {
                chooseNode(vt, nodes[i]);
                break;
            }
}

void RcVersionToolRemoveNodes(NodeItem **nodes, int count)
{
    ProjectWindow *window = RcProjectOfNodes(nodes, count);
    RcVersionTool *vt = toolOf(window);
    if (!vt)
        return;
    NodeItem *before = vt->current;
    for (int i = 0; i < count; i++)
        if (nodes[i])
            removeFile(vt, nodes[i]);
    // True only when this call removed the file on show. The first valid node left in the list
    // then takes its place; folder entries come as null and are skipped.
    if (before && !vt->current) {
        XtPointer *listed = nullptr;
        int n = XmPrjTreeGetUserList(vt->files, &listed);
        for (int i = 0; i < n; i++)
            if (auto *next = static_cast<NodeItem *>(listed[i]); next && next->self == next) {
                RcVersionToolRefreshNode(next, True);
                break;
            }
        XtFree(reinterpret_cast<char *>(listed));
    }
}

// Drops the cached revision tree so that the next build asks the back end again, which also holds
// for a node whose project has no window open. The window is rebuilt only if NODE is its current
// file, becomes it through MAKECURRENT, or fills an empty place.
void RcVersionToolRefreshNode(NodeItem *node, Boolean makeCurrent)
{
    if (!node || node->self != node)
        return;
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    if (info && info->revisionTree) {
        RcVersionTool *vt = toolOf(node->window);
        // The items point into the tree that is freed next, so they go first.
        if (vt && vt->current == node)
            clearTree(vt);
        RcActionFreeRevisionTree(static_cast<RCSModuleDescription *>(info->module), static_cast<RCSRevision *>(info->revisionTree));
        info->revisionTree = nullptr;
    }
    RcVersionTool *vt = toolOf(node->window);
    if (!vt)
        return;
    if (!listItemOf(vt, node))
        addFile(vt, node);
    if (makeCurrent && listItemOf(vt, node)) {
        vt->current = node;
        // current is set directly and the selection callback is held off, since buildTree is
        // called once further down.
        vt->flags |= VT_LIST_CHANGING;
        XmPrjTreeSetItem(vt->files, listItemOf(vt, node), False);
        XmPrjTreeSelectItem(vt->files, listItemOf(vt, node));
        vt->flags &= ~VT_LIST_CHANGING;
    } else if (!vt->current)
        vt->current = node;
    if (vt->current != node)
        return;
    RcRevisionItem *selected = selectedItem(vt);
    std::string revision = selected && selected->revision->revision ? selected->revision->revision : "";
    bool wasDefault = selected && selected->isDefault;
    int x = 0, top = 0;
    XmPrjTreeGetOrigins(vt->tree, &x, &top);
    buildTree(vt);
    if (!wasDefault && !revision.empty()) {
        for (auto &ri : vt->items)
            if (ri->revision->revision && revision == ri->revision->revision) {
                XmPrjTreeSetItem(vt->tree, ri->item, False);
                XmPrjTreeSelectItem(vt->tree, ri->item);
                showDetails(vt, ri.get());
                break;
            }
        XmPrjTreeSetOrigins(vt->tree, x, top);
    }
}

NodeItem *RcVersionToolGetNode(ProjectWindow *window)
{
    RcVersionTool *vt = toolOf(window);
    return vt ? vt->current : nullptr;
}

void RcVersionToolSetEditable(ProjectWindow *window, Boolean on)
{
    if (RcVersionTool *vt = toolOf(window))
        XmPrjTreeSetEditable(vt->files, on);
}

void RcCloseVersionTool(ProjectWindow *window)
{
    // Has no effect while a tree is being built, since closeTool then returns at once.
    if (RcVersionTool *vt = toolOf(window))
        closeTool(vt);
}

Widget RcVersionToolTree(ProjectWindow *window)
{
    RcVersionTool *vt = toolOf(window);
    return vt ? vt->tree : nullptr;
}

// Starts a comparison or merge by revision numbers, without a drag. Both strings must be non-null
// and match the numbers exactly, and they are looked up among the items now in the tree; if either
// is not there, nothing happens.
void RcVersionToolCompare(ProjectWindow *window, const char *dragged, const char *dropped, Boolean merge)
{
    RcVersionTool *vt = toolOf(window);
    if (!vt)
        return;
    RcRevisionItem *a = nullptr, *b = nullptr;
    for (auto &ri : vt->items) {
        if (ri->revision->revision && !strcmp(ri->revision->revision, dragged))
            a = ri.get();
        if (ri->revision->revision && !strcmp(ri->revision->revision, dropped))
            b = ri.get();
    }
    if (a && b)
        compareRevisions(vt, a, b, merge);
}
