// The directory chooser ("Select Path") and the editor of a list of
// directories ("Edit Paths"), both around the directory tree of a file
// selection desk. Each desk is made on its first call and kept, unmanaged
// between calls, for the life of the process.
#include <Xm/Xm.h>
#include <Xm/ArrowB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MwmUtil.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>

#include <cstring>
#include <string>
#include <vector>

#include "prjdialogs.h"
#include "prjdlgutil.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "itemviews/PrjTree.h"
#include "toolkit/desk.h"
#include "toolkit/dialogs.h"
#include "toolkit/init.h"
#include "toolkit/stddialogs.h"
#include "toolkit/widgetutil.h"
#include "widgets/FileSD.h"
#include "widgets/Paned.h"

namespace {

using BusyCursor = PrjBusyCursor;

// One trailing '/' removed unless the path is "/".
std::string withoutSlash(std::string path)
{
    // The size test keeps "/" whole and also protects back() from an empty string. "/usr/" becomes
    // "/usr", while "/usr//" loses one slash and becomes "/usr/".
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// When the expansion yields NULL the path is handed back unchanged. The expanded string is
// released here, so callers deal with std::string alone.
std::string expandedTilde(const std::string &path)
{
    char *expanded = XjtExpandTilde(path.c_str());
    std::string out = expanded ? expanded : path;
    XtFree(expanded);
    return out;
}

std::string textOf(Widget text) { return PrjTextOf(text); }

// Leaves a mark for answer(), which reads and clears it when the desk next reports OK. The closure
// is the address of a PathDesk's flag, so that PathDesk must outlive the text widget.
void returnPressed(Widget, XtPointer flag, XtPointer)
{
    *static_cast<Boolean *>(flag) = True;
}

// The kept desks.
struct PathDesk {
    // Tested with XjtDeskIsValid before reuse, since a desk can go away between or during calls; a
    // desk that is no longer valid is built anew.
    XjtDesk *desk = nullptr;
    Boolean returned = False;
    PrjPathDialogWidgets w{};
    // The directory icon of the chooser's tree, borrowed for the rows of the path list so that
    // both look alike.
    XjtIcon *dirIcon = nullptr;
    // The colours enableArrows switches between; both have to be read before its first call.
    Pixel arrowForeground = 0, disabledForeground = 0;
};
// Static storage matters here: the widgets' callbacks keep addresses inside these two records for
// as long as the desks exist.
PathDesk selectPath, editPaths;

// The dialog's parent is the shell that carries the window-manager resources and the transient-for
// link.
Widget deskShell(const PathDesk &d)
{
    return XtParent(d.w.dialog);
}

// The file selection desk with only its directory tree, opened on START,
// and under it "Selection:" with its text; the tree's choice fills the
// text, Return in it sets the desk's flag.
void makeChooser(PathDesk &d, Widget form, const char *start, int visibleLines)
{
    // Built from the bottom up: the label comes first, the text attaches to it, and the file
    // selection desk then attaches to the text, so each widget exists before another names it.
    Widget label = XtVaCreateManagedWidget("Selection:", xmLabelWidgetClass, form, XmNleftAttachment, XmATTACH_FORM,
                                           XmNleftOffset, 6, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10,
                                           NULL);
    d.w.text = XtVaCreateManagedWidget("fsdSelectionText", xmTextWidgetClass, form, XmNeditMode, XmSINGLE_LINE_EDIT,
                                       XmNrows, 1, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, label,
                                       XmNleftOffset, 4, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 6,
                                       XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 6, NULL);
    XtAddCallback(d.w.text, XmNactivateCallback, returnPressed, &d.returned);
    Arg args[8];
    Cardinal n = 0;
    XtSetArg(args[n], XmNuseFileDesk, False); n++;
    XtSetArg(args[n], XmNuseBusyCursor, True); n++;
    XtSetArg(args[n], XmNdirectoryTreeTitle, "Directories:"); n++;
    // A NULL or empty start opens the tree on the current directory.
    XtSetArg(args[n], XmNdirectory, start && *start ? start : "."); n++;
    XtSetArg(args[n], XmNselectionAppearance, XmAPPEARANCE_NONE); n++;
    XtSetArg(args[n], XmNfilterAppearance, XmAPPEARANCE_NONE); n++;
    d.w.fsd = XmCreateFileSelectionDesk(form, const_cast<char *>("fsd"), args, n);
    XtVaSetValues(d.w.fsd, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, d.w.text, XmNbottomOffset, 4,
                  NULL);
    Widget tree = nullptr;
    // Both values come from the finished file selection desk: the tree to hook the selection
    // callback on, and the icon makeEditPathsDesk needs for its list.
    XtVaGetValues(d.w.fsd, XmNdirectoryTree, &tree, XmNtreeDirIcon, &d.dirIcon, NULL);
    if (tree) {
        // Zero keeps the tree's own default height, as the Select Path desk does, whose size comes
        // from its work area.
        if (visibleLines > 0)
            XtVaSetValues(tree, XmNvisibleLines, visibleLines, NULL);
        XtAddCallback(tree, XmNselectionChanged, PrjShowTreeSelection, d.w.text);
    }
    XtManageChild(d.w.fsd);
}

// A new desk over the top-level shell with every window-manager decoration
// and function, shown only once it has been placed.
void makeDesk(PathDesk &d, const char *title)
{
    Widget top = xjtTopLevel;
    // On failure d.desk stays NULL and the rest of the record is left alone; callers test d.desk
    // before touching a widget.
    CreateDesk(top, 1, 1, title, &d.desk);
    if (!d.desk)
        return;
    d.w.dialog = d.desk->dialog;
    // With mappedWhenManaged off, opening the desk does not put it on the screen at a provisional
    // place; showDesk turns it on after the dialog has been managed.
    XtVaSetValues(deskShell(d), XmNmwmDecorations, MWM_DECOR_ALL, XmNmwmFunctions, MWM_FUNC_ALL,
                  XmNmappedWhenManaged, False, NULL);
}

// Shows the desk over PARENT's shell (centred, transient for it).
void showDesk(PathDesk &d, Widget parent)
{
    Widget shell = deskShell(d);
    if (parent)
        XjtSetTransientFor(XjtGetShell(parent), shell);
    // Managing comes before mapping so that the dialog gets its size and place while still
    // invisible. On later calls the shell is already set to map, and the XMapRaised below brings
    // it to the front.
    XtManageChild(d.w.dialog);
    XtVaSetValues(shell, XmNmappedWhenManaged, True, NULL);
    if (XtIsRealized(shell))
        XMapRaised(XtDisplay(shell), XtWindow(shell));
}

void hideDesk(PathDesk &d)
{
    // After an answer of -1 the dialog may already be destroyed or on its way there, so it is
    // unmanaged only while the desk is still valid.
    if (XjtDeskIsValid(d.desk) && !d.w.dialog->core.being_destroyed)
        XtUnmanageChild(d.w.dialog);
}

// The chosen directory as typed: "~" expanded, without a final '/'.
std::string chosenPath(const PathDesk &d)
{
    // The slash goes first, then the tilde is expanded: "~/src/" becomes "~/src" and then the home
    // directory's src. The Add path button uses the same order.
    return expandedTilde(withoutSlash(textOf(d.w.text)));
}

// Runs the desk until an answer: 1 OK, 0 Cancel, -1 the desk is gone. OK
// after Return in the text first shows the typed directory; when that
// changes the text, the desk stays open so the user sees it. A directory
// REFUSAL finds fault with is shown refused and the desk stays open.
int answer(PathDesk &d, PrjRefusalProc refusal = nullptr)
{
    // Any code other than 1, 2 and -1 simply waits again.
    for (;;) {
        int code = UseDesk(d.desk, nullptr);
        if (code == -1)
            return -1;
        if (code == 2)
            return 0;
        if (code != 1)
            continue;
        if (d.returned) {
            // Cleared before the directory is shown, so if the desk stays open, a following click
            // on OK is accepted without this detour.
            d.returned = False;
            std::string typed = textOf(d.w.text);
            XmFileSelectionDeskShowDirectory(d.w.fsd, typed.c_str());
            // For example, "/tmp" is typed and Return pressed. If showing it makes the tree's
            // selection rewrite the text as "/tmp/", the two differ and the loop waits again. A
            // second Return finds "/tmp/" unchanged and goes on.
            if (textOf(d.w.text) != typed)
                continue;
        }
        // An empty reason means accepted, and without a refusal procedure every directory is. The
        // procedure sees the same form of the path the dialog will return.
        if (std::string why = refusal ? refusal(chosenPath(d)) : ""; !why.empty()) {
            prjConditProc(d.w.dialog, "Error", XJT_CONDIT_ERROR, why.c_str());
            XmProcessTraversal(d.w.text, XmTRAVERSE_CURRENT);
            continue;
        }
        return 1;
    }
}

// ---- edit paths ------------------------------------------------------------

enum { ADD_PATH = 1, REMOVE_PATH, PATH_UP, PATH_DOWN };

int itemCount()
{
    // A NULL parent stands for the top level, and since the list is flat this is the number of
    // paths.
    return XmPrjTreeGetItemsCount(editPaths.w.paths, nullptr);
}

void enableArrows(Boolean on)
{
    // The foreground is changed along with the sensitivity, so a disabled arrow also looks
    // disabled.
    for (Widget arrow : {editPaths.w.up, editPaths.w.down})
        XtVaSetValues(arrow, XmNsensitive, on, XmNforeground,
                      on ? editPaths.arrowForeground : editPaths.disabledForeground, NULL);
}

void updateButtons()
{
    // Removing needs at least one path and moving at least two. Call this after each change in the
    // number of paths; a move alone does not need it.
    int count = itemCount();
    XtSetSensitive(editPaths.w.remove, count > 0);
    enableArrows(count > 1);
}

t_node *appendPath(const std::string &path)
{
    // Adds at the end without any check. Callers that take typed input test for empty, refused and
    // duplicate paths first.
    return XmPrjTreeAddSimpleItemToItem(editPaths.w.paths, nullptr, path.c_str(), editPaths.dirIcon, nullptr);
}

t_node *findPath(const std::string &path)
{
    Widget list = editPaths.w.paths;
    // The comparison is exact text. It finds "/usr" when the user typed "/usr/" because the final
    // slash was removed on both sides beforehand.
    for (t_node *n = XmPrjTreeGetFirstNode(list); n; n = XmPrjTreeGetNextNode(list, n))
        if (path == XmPrjTreeGetNameItem(list, n))
            return n;
    return nullptr;
}

// Why PATH cannot join a list of paths ("" when it can): a list separates
// its paths with these characters.
std::string listRefusal(const std::string &path)
{
    // Only the first separator is named: for "/a;b:c" the message shows ";". Letting such a path
    // in would make splitPaths read it back as several paths.
    size_t at = path.find_first_of(",;:");
    if (at == std::string::npos)
        return "";
    return "The path ^b`" + path + "'^b cannot be listed:\nthe character ^b`" + path.substr(at, 1) +
           "'^b is not allowed, as it separates the paths of a list.";
}

// One callback serves all four buttons. The list widget itself holds the paths, so each case edits
// it directly, and PrjEditPathsDialog reads the result from it after OK.
void PrjEditPathsButton(Widget, XtPointer closure, XtPointer)
{
    Widget list = editPaths.w.paths;
    t_node *selected = XmPrjTreeGetSelectedItem(list);
    switch (static_cast<int>(reinterpret_cast<long>(closure))) {
    case ADD_PATH: {
        char *typed = XmTextGetString(editPaths.w.text);
        // Blanks are trimmed in place first, because a trailing blank would hide the final slash
        // from withoutSlash.
        stpcvt(typed, STP_TRIM);
        std::string path = expandedTilde(withoutSlash(typed));
        XtFree(typed);
        if (path.empty()) {
            XjtBell(list);
            return;
        }
        if (std::string why = listRefusal(path); !why.empty()) {
            prjConditProc(editPaths.w.dialog, "Error", XJT_CONDIT_ERROR, why.c_str());
            return;
        }
        // A path already listed is not added twice; the bell sounds and the existing row is
        // selected instead.
        if (t_node *known = findPath(path)) {
            XjtBell(list);
            XmPrjTreeSetNode(list, known);
            return;
        }
        if (t_node *added = appendPath(path))
            XmPrjTreeSetNode(list, added);
        updateButtons();
        break;
    }
    case REMOVE_PATH: {
        if (!selected)
            return;
        // The position has to be read while the node still exists. Positions count from 1.
        int position = XmPrjTreeGetItemPositionFromParent(list, selected);
        XmPrjTreeDeleteItem(list, selected);
        int count = itemCount();
        // The selection stays at the same place, or moves to the new last row. Of three paths,
        // removing the first leaves count 2 and selects position 1; removing the third gives 3 >
        // 2, so position 2 is selected.
        if (count > 0)
            XmPrjTreeSetNode(list,
                             XmPrjTreeGetItemByPositionFromParent(list, nullptr, position <= count ? position : count));
        updateButtons();
        break;
    }
    case PATH_UP:
    case PATH_DOWN: {
        if (!selected)
            return;
        int position = XmPrjTreeGetItemPositionFromParent(list, selected);
        int to = position + (reinterpret_cast<long>(closure) == PATH_UP ? -1 : 1);
        // A move beyond either end is ignored: up from position 1 would give 0, down from the last
        // would give count + 1.
        if (to >= 1 && to <= itemCount())
            XmPrjTreeSetItemPosition(list, selected, to);
        break;
    }
    default:
        break;
    }
}

Widget pushButton(Widget form, const char *label, long code)
{
    // The horizontal attachments are left to the caller, as they depend on the neighbouring
    // button.
    Widget b = XtVaCreateManagedWidget(label, xmPushButtonWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                       XmNtopOffset, 4, NULL);
    XtAddCallback(b, XmNactivateCallback, PrjEditPathsButton, reinterpret_cast<XtPointer>(code));
    return b;
}

Widget arrowButton(Widget form, const char *name, unsigned char direction, long code)
{
    // Starts insensitive, since the list is empty when the desk is built.
    Widget a = XtVaCreateManagedWidget(name, xmArrowButtonWidgetClass, form, XmNarrowDirection, direction,
                                       XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 4, XmNwidth, 26, XmNheight, 26,
                                       XmNsensitive, False, NULL);
    XtAddCallback(a, XmNactivateCallback, PrjEditPathsButton, reinterpret_cast<XtPointer>(code));
    return a;
}

void makeEditPathsDesk(const char *start)
{
    makeDesk(editPaths, "Edit Paths|PathSelection#EditPaths");
    if (!editPaths.desk)
        return;
    Widget work = editPaths.desk->work;
    Screen *screen = XtScreen(work);
    // Sized in percent of the screen: at 1920 by 1080 the work area becomes 768 by 486 pixels, and
    // the chooser pane below is asked for 291.
    XtVaSetValues(work, XmNwidth, WidthOfScreen(screen) * 40 / 100, XmNheight, HeightOfScreen(screen) * 45 / 100,
                  NULL);
    Arg args[2];
    Cardinal n = 0;
    XtSetArg(args[n], XmNsashIndent, 0); n++;
    Widget paned = XjtCreatePanedWindow(work, const_cast<char *>("pathsPane"), args, n);
    XtVaSetValues(paned, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);

    int height = HeightOfScreen(screen);
    Widget chooser = XtVaCreateWidget("chooser", xmFormWidgetClass, paned, XmNheight, height * 27 / 100,
                                      XmNpaneMinimum, 120, NULL);
    // Has to run before the list is created: it fills in dirIcon, which the list takes as its
    // selected icon and appendPath gives to each row.
    makeChooser(editPaths, chooser, start, 8);
    XtManageChild(chooser);

    Widget listForm = XtVaCreateWidget("pathList", xmFormWidgetClass, paned, XmNpaneMinimum, 80, NULL);
    editPaths.w.add = pushButton(listForm, "Add path", ADD_PATH);
    XtVaSetValues(editPaths.w.add, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 4, NULL);
    editPaths.w.remove = pushButton(listForm, "Remove path", REMOVE_PATH);
    XtVaSetValues(editPaths.w.remove, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, editPaths.w.add,
                  XmNleftOffset, 4, XmNsensitive, False, NULL);
    editPaths.w.up = arrowButton(listForm, "up", XmARROW_UP, PATH_UP);
    XtVaSetValues(editPaths.w.up, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 4, NULL);
    editPaths.w.down = arrowButton(listForm, "down", XmARROW_DOWN, PATH_DOWN);
    XtVaSetValues(editPaths.w.down, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, editPaths.w.up,
                  XmNrightOffset, 2, NULL);
    // Disabled arrows are drawn in the form's top-shadow colour.
    Pixel background = 0;
    XtVaGetValues(listForm, XmNbackground, &background, NULL);
    // The arrow's normal colour is saved here, before enableArrows(False) overwrites it with the
    // disabled one.
    XtVaGetValues(editPaths.w.up, XmNforeground, &editPaths.arrowForeground, NULL);
    XmGetColors(screen, DefaultColormapOfScreen(screen), background, nullptr, &editPaths.disabledForeground,
                nullptr, nullptr);
    enableArrows(False);

    n = 0;
    Arg listArgs[8];
    XtSetArg(listArgs[n], XmNcanSlam, False); n++;
    XtSetArg(listArgs[n], XmNtreeTrunkDrawing, False); n++;
    XtSetArg(listArgs[n], XmNtraversalOn, True); n++;
    XtSetArg(listArgs[n], XmNselectedIcon, editPaths.dirIcon); n++;
    XtSetArg(listArgs[n], XmNvisibleLines, 4); n++;
    editPaths.w.paths = XmCreateScrolledTreeList(listForm, const_cast<char *>("paths"), listArgs, n);
    // The attachments go on the list's parent, the scrolled window, because that is the child the
    // form lays out.
    XtVaSetValues(XtParent(editPaths.w.paths), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, editPaths.w.add,
                  XmNtopOffset, 4, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_FORM, NULL);
    XtManageChild(editPaths.w.paths);
    XtManageChild(listForm);
    XtManageChild(paned);
    OpenDesk(editPaths.desk);
}

// Splits a list at newlines, ',', ';' and ':': an empty piece between two
// separators counts, an empty rest after the last one does not.
std::vector<std::string> splitPaths(const char *paths)
{
    std::vector<std::string> out;
    std::string piece;
    for (const char *p = paths ? paths : ""; *p; p++) {
        // For example "/a/:/b,,/c;" gives "/a", "/b", "" and "/c": the double comma yields an
        // empty piece, and nothing follows the last semicolon. The loop ends at the terminating
        // NUL, so strchr never gets to match it.
        if (strchr("\n,;:", *p)) {
            out.push_back(withoutSlash(piece));
            piece.clear();
        } else {
            piece += *p;
        }
    }
    if (!piece.empty())
        out.push_back(withoutSlash(piece));
    return out;
}

} // namespace

void PrjShowTreeSelection(Widget tree, XtPointer text, XtPointer)
{
    // Without a selection the text keeps what it has.
    t_node *item = XmPrjTreeGetSelectedItem(tree);
    if (!item || !text)
        return;
    std::vector<std::string> names;
    // Climbs from the selected node to the root, putting each label in front. The root's own "/"
    // is skipped because the path starts with one: "/", "usr", "lib" becomes "/usr/lib/".
    for (t_node *n = item; n; n = XmPrjTreeGetParent(tree, n)) {
        const char *label = XmPrjTreeGetNameItem(tree, n);
        if (label && strcmp(label, "/"))
            names.insert(names.begin(), label);
    }
    std::string path = "/";
    for (const std::string &name : names)
        path += name + "/";
    Widget field = static_cast<Widget>(text);
    XmTextSetString(field, const_cast<char *>(path.c_str()));
    // With the cursor at the end, the last part of a long path is in view.
    XmTextSetInsertionPosition(field, XmTextGetLastPosition(field));
}

// Returns a new string the caller releases with XtFree, or NULL when the user cancelled, the desk
// went away or it could not be made.
char *PrjSelectPathDialog(Widget parent, const char *start, PrjRefusalProc refusal)
{
    PathDesk &d = selectPath;
    {
        // The block ends the busy cursor before answer() starts to wait for the user.
        BusyCursor busy(parent);
        // A Return left over from an earlier call must not count for this one.
        d.returned = False;
        if (!XjtDeskIsValid(d.desk)) {
            makeDesk(d, "Select Path|PathSelection");
            if (!d.desk)
                return nullptr;
            Widget work = d.desk->work;
            Screen *screen = XtScreen(work);
            XtVaSetValues(work, XmNwidth, WidthOfScreen(screen) * 35 / 100, XmNheight,
                          HeightOfScreen(screen) * 33 / 100, NULL);
            makeChooser(d, work, start, 0);
            OpenDesk(d.desk);
        } else {
            // The kept desk just moves to the new start directory; its widgets and callbacks stay
            // as they were built.
            XtVaSetValues(d.w.fsd, XmNdirectory, start && *start ? start : ".", NULL);
        }
        showDesk(d, parent);
    }
    int result = answer(d, refusal);
    if (result != 1) {
        hideDesk(d);
        return nullptr;
    }
    // Read before the desk is hidden, while the text still holds the answer.
    std::string path = chosenPath(d);
    hideDesk(d);
    return XtNewString(path.c_str());
}

// Takes the separators splitPaths knows but returns the paths joined by newlines: "/a:/b" comes
// back as "/a\n/b". The caller frees the result with XtFree. An emptied list gives "", which
// differs from the NULL of a cancel.
char *PrjEditPathsDialog(Widget parent, const char *paths)
{
    PathDesk &d = editPaths;
    {
        BusyCursor busy(parent);
        d.returned = False;
        if (!XjtDeskIsValid(d.desk)) {
            makeEditPathsDesk(nullptr);
            if (!d.desk)
                return nullptr;
        } else {
            // The kept list still shows the rows of the last call, including those of a cancelled
            // one, so it is emptied before being filled.
            XmPrjTreeDeleteAllItems(d.w.paths);
        }
        for (const std::string &path : splitPaths(paths))
            appendPath(path);
        if (t_node *first = XmPrjTreeGetFirstNode(d.w.paths))
            XmPrjTreeSetNode(d.w.paths, first);
        // The rows were added without going through the Add path button, so the buttons have to be
        // brought in line here.
        updateButtons();
        showDesk(d, parent);
    }
    // No refusal procedure is passed: paths are checked as they are added. The text above the list
    // is not part of the result unless it was added.
    int result = answer(d);
    if (result != 1) {
        hideDesk(d);
        return nullptr;
    }
    std::string joined;
    Widget list = d.w.paths;
    for (t_node *n = XmPrjTreeGetFirstNode(list); n; n = XmPrjTreeGetNextNode(list, n)) {
        if (n != XmPrjTreeGetFirstNode(list))
            joined += "\n";
        joined += XmPrjTreeGetNameItem(list, n);
    }
    hideDesk(d);
    return XtNewString(joined.c_str());
}

// Points into the static record, so nothing is to be freed. NULL before the first call of the
// dialog and once its desk is no longer valid.
const PrjPathDialogWidgets *PrjSelectPathWidgets(void)
{
    return XjtDeskIsValid(selectPath.desk) ? &selectPath.w : nullptr;
}

const PrjPathDialogWidgets *PrjEditPathsWidgets(void)
{
    return XjtDeskIsValid(editPaths.desk) ? &editPaths.w : nullptr;
}
