// Desks: form dialogs polled one event at a time.
#include <X11/IntrinsicP.h>

#include "toolkit/desk.h"

#include "base/i18n.h"
#include "base/strpkg.h"
#include "toolkit/help.h"
#include "toolkit/init.h"
#include "toolkit/widgetutil.h"

#include <X11/Shell.h>
#include <X11/ShellP.h>
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/MwmUtil.h>
#include <Xm/PanedW.h>
#include <Xm/PushB.h>
#include <cctype>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>
#include <strings.h>
#include <unordered_set>

extern "C" {
// A program may set these before its first CreateDesk, which starts the toolkit with them when no
// top level shell exists yet.
int xargc = 0;
char **xargv = nullptr;
String *xjtFallbackResources = nullptr;
}

namespace {

// Labels follow one another, each ended by a null character, with & before the mnemonic letter.
// XjtCreateActionArea walks such a string by label count.
const char kDefaultLabels[] = "&OK\0&Cancel\0&Help\0";

// A missing widget counts as destroyed, so callers need only this one test before they use a
// widget.
bool beingDestroyed(Widget w) { return !w || w->core.being_destroyed; }

// Desks alive now: a handle is looked up here before it is read, so that a
// handle whose dialog (and record) went away is recognised as invalid.
std::unordered_set<const XjtDesk *> &liveDesks()
{
    static std::unordered_set<const XjtDesk *> live;
    return live;
}

// The set is asked before desk->self is read, because the pointer may refer to freed memory.
// Swapping the two tests would defeat the lookup.
bool validDesk(const XjtDesk *desk) { return desk && liveDesks().count(desk) && desk->self == desk; }

bool isOwnShell(Widget w)
{
    // True for the desk that started the toolkit: its dialog is the application shell itself, not
    // a form inside a shell.
    return w && (XtIsApplicationShell(w) || XtIsTopLevelShell(w));
}

// The shell holding the desk's dialog.
Widget deskShell(const XjtDesk *desk)
{
    return isOwnShell(desk->dialog) ? desk->dialog : XtParent(desk->dialog);
}

void closeFromDestroy(Widget, XtPointer closure, XtPointer);

// Used for the desk without a parent, whose form sits in a popup shell made by hand. Destroying
// the form alone would leave the empty shell behind.
void destroyShellWithForm(Widget form, XtPointer, XtPointer)
{
    Widget shell = XtParent(form);
    if (shell && !beingDestroyed(shell))
        XtDestroyWidget(shell);
}

void windowManagerClose(Widget, XtPointer closure, XtPointer callData)
{
    auto *desk = static_cast<XjtDesk *>(closure);
    if (!validDesk(desk) || beingDestroyed(desk->dialog))
        return;
    auto *cbs = static_cast<XmAnyCallbackStruct *>(callData);
    // Closing the window is passed on as Motif's cancel action, with the same effect as cancelling
    // from the keyboard. In the application shell case the action needs a manager widget, so the
    // work form receives it.
    XtCallActionProc(isOwnShell(desk->dialog) ? desk->work : desk->dialog, "ManagerParentCancel",
                     cbs ? cbs->event : nullptr, nullptr, 0);
}

// The button number comes as closure, and the desk comes from the button's userData, where
// XjtCreateActionArea put it. The number waits in desk->pressed until UseDesk collects it. User
// data that is no live desk is ignored.
void storeNumber(Widget w, XtPointer closure, XtPointer)
{
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, NULL);
    auto *desk = static_cast<XjtDesk *>(data);
    if (validDesk(desk))
        desk->pressed = static_cast<int>(reinterpret_cast<long>(closure));
}

// Passes the press on to the help callbacks of the paned window; for a desk CreateDesk has put
// XjtLoadHelp there.
void callHelp(Widget, XtPointer closure, XtPointer callData)
{
    Widget paned = static_cast<Widget>(closure);
    if (!beingDestroyed(paned))
        XtCallCallbacks(paned, XmNhelpCallback, callData);
}

// Frees the record only and leaves the widgets alone. The handle leaves the live set first, so
// from then on validDesk rejects it without reading the freed memory.
void releaseRecord(XjtDesk *desk)
{
    liveDesks().erase(desk);
    XtFree(reinterpret_cast<char *>(desk->buttons));
    XtFree(desk->helpReference);
    memset(desk, 0, sizeof *desk);
    XtFree(reinterpret_cast<char *>(desk));
}

void closeFromDestroy(Widget, XtPointer closure, XtPointer)
{
    // Covers a dialog shell destroyed by something other than CloseDesk, for instance along with
    // its parent. CloseDesk removes this callback before it frees the record, so the two do not
    // both release it.
    auto *desk = static_cast<XjtDesk *>(closure);
    if (validDesk(desk))
        releaseRecord(desk);
}

void markFlag(Widget, XtPointer closure, XtPointer) { *static_cast<bool *>(closure) = true; }

bool sameIgnoringCase(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

} // namespace

extern "C" {

void XjtSetParentWidget(Widget widget) { xjtParentWidget = widget; }

Boolean XjtDeskIsValid(const XjtDesk *desk) { return validDesk(desk); }

// Builds the shell, the pane and an empty work form, but shows nothing: the caller fills
// desk->work and then calls OpenDesk or OpenDeskExt. The shell is the application shell if the
// toolkit is not running yet, a modal dialog when there is a parent, and otherwise an independent
// popup shell.
XjtDesk **CreateDesk(Widget parent, float widthCm, float heightCm, const char *title, XjtDesk **deskOut)
{
    if (!deskOut)
        return deskOut;
    auto *desk = reinterpret_cast<XjtDesk *>(XtCalloc(1, sizeof(XjtDesk)));
    *deskOut = desk;
    if (!desk)
        return deskOut;
    desk->cancelNumber = 1;
    std::string full = title ? title : "";
    std::string shown;
    // The title may also carry the help reference. "#intro" shows "intro" and refers to "#intro";
    // "Colours|edit#pick" shows "Colours" and refers to "edit#pick"; any other title serves as
    // both. OpenDeskExt later splits the reference into page and anchor.
    if (!full.empty() && full[0] == '#') {
        desk->helpReference = XtNewString(full.c_str());
        shown = full.substr(1);
    } else if (full.find('|') != std::string::npos) {
        size_t bar = full.find('|');
        shown = full.substr(0, bar);
        desk->helpReference = XtNewString(full.substr(bar + 1).c_str());
    } else {
        shown = full;
        desk->helpReference = XtNewString(full.c_str());
    }
    // From here on the handle passes validDesk, which needs both the self pointer and the entry in
    // the live set.
    desk->self = desk;
    liveDesks().insert(desk);
    const char *translated = tvi18n_gettext(shown.c_str());

    Widget container;
    if (!xjtTopLevel) {
        static char defaultName[] = "Tarvel";
        static char *defaultArgv[] = {defaultName, nullptr};
        // Without arguments from the program a static list with one name is used; static, because
        // xargv goes on pointing to it.
        if (!xargv) {
            xargc = 1;
            xargv = defaultArgv;
        }
        Widget shell = XtVaAppInitialize(&xjtApp, xargv[0], nullptr, 0, &xargc, xargv,
                                         xjtFallbackResources, XmNiconName, translated,
                                         XmNtitle, translated, NULL);
        desk->dialog = shell;
        XjtInitialize(xjtApp, shell);
        container = XtVaCreateManagedWidget("", xmFormWidgetClass, shell, NULL);
    } else if (parent) {
        Arg args[8];
        Cardinal n = 0;
        XtSetArg(args[n], XmNmwmDecorations, MWM_DECOR_BORDER | MWM_DECOR_TITLE); n++;
        XtSetArg(args[n], XmNmwmFunctions, MWM_FUNC_MOVE | MWM_FUNC_CLOSE); n++;
        XtSetArg(args[n], XmNtitle, translated); n++;
        // Motif itself must do nothing on a close request, so that windowManagerClose alone
        // decides what happens.
        XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING); n++;
        XtSetArg(args[n], XmNdialogStyle, XmDIALOG_PRIMARY_APPLICATION_MODAL); n++;
        XtSetArg(args[n], XmNshadowThickness, 3); n++;
        // A bulletin board would otherwise unmanage itself when one of its buttons is pressed. A
        // desk stays up until the caller has read the button and calls CloseDesk.
        XtSetArg(args[n], XmNautoUnmanage, False); n++;
        desk->dialog = XmCreateFormDialog(XjtGetShell(parent), const_cast<char *>(""), args, n);
        container = desk->dialog;
    } else {
        Widget shell = XtVaCreatePopupShell("", topLevelShellWidgetClass, xjtTopLevel,
            XmNmwmDecorations, MWM_DECOR_BORDER | MWM_DECOR_TITLE,
            XmNmwmFunctions, MWM_FUNC_MOVE | MWM_FUNC_CLOSE, XmNtitle, translated,
            XmNallowShellResize, True, XmNdeleteResponse, XmDO_NOTHING, NULL);
        desk->dialog = XtVaCreateWidget("", xmFormWidgetClass, shell, XmNshadowThickness, 3, NULL);
        XtAddCallback(desk->dialog, XmNdestroyCallback, destroyShellWithForm, nullptr);
        container = desk->dialog;
    }
    Widget shell = deskShell(desk);
    if (!XtIsApplicationShell(shell) && !XtIsTopLevelShell(shell))
        XtAddCallback(shell, XmNdestroyCallback, closeFromDestroy, desk);
    XjtAddDeleteWindowCallback(shell, windowManagerClose, desk);

    Dimension pw = 0, ph = 0;
    cm_pix(widthCm, heightCm, &pw, &ph);
    desk->width = pw;
    desk->height = ph;
    XtVaSetValues(desk->dialog, XmNx, static_cast<Position>(pw), XmNy, static_cast<Position>(ph), NULL);

    // The sash is shrunk to one pixel, as the panes of a desk are not meant to be dragged.
    desk->pane = XtVaCreateManagedWidget("xjtPanedWindow", xmPanedWindowWidgetClass, container,
        XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
        XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
        XmNsashWidth, 1, XmNsashHeight, 1, XmNsashIndent, -1, NULL);
    XtAddCallback(desk->pane, XmNhelpCallback, XjtLoadHelp, nullptr);
    // Frame and work form stay unmanaged while the caller adds items, so their layout is done
    // once, in OpenDeskExt.
    Widget frame = XtVaCreateWidget("", xmFrameWidgetClass, desk->pane, XmNshadowThickness, 2, NULL);
    desk->work = XtVaCreateWidget("", xmFormWidgetClass, frame, NULL);
    desk->extentX = desk->extentY = 0;
    // When the desk is the application shell, its form is the bulletin board.
    (void)container;
    return deskOut;
}

Widget XjtCreateActionArea(XjtDesk *desk, Widget paned, const char *labels, XtCallbackRec *callbacks,
                           int count, XtPointer userData)
{
    Widget form = XtVaCreateWidget("xjtActionArea", xmFormWidgetClass, paned, XmNskipAdjust, True, NULL);
    // No labels, or an empty first one, selects OK, Cancel and Help, whatever count was passed.
    // Otherwise LABELS must hold as many null-terminated strings as count says, and CALLBACKS, if
    // given, as many entries.
    if (!labels || !*labels) {
        labels = kDefaultLabels;
        count = 3;
    }
    if (count < 0)
        count = -count;
    if (count == 0)
        count = 1;
    bool ownDesk = validDesk(desk);
    Widget *buttons = reinterpret_cast<Widget *>(XtCalloc(count, sizeof(Widget)));
    // A live desk keeps the array and frees it with its record; an array from an earlier call is
    // dropped here. Without a desk the array is only needed during this function and is freed
    // further down.
    if (ownDesk) {
        XtFree(reinterpret_cast<char *>(desk->buttons));
        desk->buttons = buttons;
        desk->buttonCount = count;
    }
    Widget bb = XtParent(paned);
    // Default and cancel buttons are resources of a bulletin board, so they are chosen only when
    // the pane sits directly in one. A form counts as one.
    bool onBoard = bb && XmIsBulletinBoard(bb);
    Widget defaultButton = nullptr, cancelButton = nullptr;
    Dimension widest = 0;
    size_t longest = 0;
    const char *p = labels;
    for (int i = 0; i < count; ++i) {
        std::string label = p ? p : "";
        if (p)
            p += strlen(p) + 1;
        char mnemonic = 0;
        size_t mark = label.find_first_of("&_");
        // The first & or _ with a letter after it marks the mnemonic and is taken out: "&OK"
        // becomes "OK" with mnemonic O and, below, the accelerator "<Key>o". A marker at the very
        // end stays in the label.
        if (mark != std::string::npos && mark + 1 < label.size()) {
            mnemonic = label[mark + 1];
            label.erase(mark, 1);
        }
        const char *shown = tvi18n_gettext(label.c_str());
        XmString xs = XmStringCreateLocalized(const_cast<char *>(shown));
        Arg args[20];
        Cardinal n = 0;
        XtSetArg(args[n], XmNlabelString, xs); n++;
        XtSetArg(args[n], XmNdefaultButtonShadowThickness, 1); n++;
        // The button must not return to its natural size, because all of them get a common width
        // at the end.
        XtSetArg(args[n], XmNrecomputeSize, False); n++;
        XtSetArg(args[n], XmNuserData, userData); n++;
        XtSetArg(args[n], XmNshowAsDefault, i == 0 ? 1 : 0); n++;
        XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
        char accel[16];
        if (mnemonic) {
            snprintf(accel, sizeof accel, "<Key>%c", static_cast<char>(tolower(static_cast<unsigned char>(mnemonic))));
            XtSetArg(args[n], XmNmnemonic, static_cast<KeySym>(static_cast<unsigned char>(mnemonic))); n++;
            XtSetArg(args[n], XmNaccelerator, accel); n++;
        }
        // The last button goes to the right edge, the first to the left, and each one between is
        // attached to its left neighbour. A single button goes to the left.
        if (count == 1) {
            XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
            XtSetArg(args[n], XmNleftOffset, 5); n++;
        } else if (i == count - 1) {
            XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
            XtSetArg(args[n], XmNrightOffset, 5); n++;
        } else if (i == 0) {
            XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
            XtSetArg(args[n], XmNleftOffset, 5); n++;
        } else {
            XtSetArg(args[n], XmNleftAttachment, XmATTACH_WIDGET); n++;
            XtSetArg(args[n], XmNleftWidget, buttons[i - 1]); n++;
            XtSetArg(args[n], XmNleftOffset, 5); n++;
        }
        Widget b = XtCreateWidget("", xmPushButtonWidgetClass, form, args, n);
        XmStringFree(xs);
        buttons[i] = b;
        if (onBoard) {
            // Compares the label before translation, so the choice does not depend on the
            // language. The first match is kept.
            if (!defaultButton && (sameIgnoringCase(label, "OK") || sameIgnoringCase(label, "Yes")))
                defaultButton = b;
            if (!cancelButton && (sameIgnoringCase(label, "Cancel") || sameIgnoringCase(label, "Close") ||
                                  sameIgnoringCase(label, "No"))) {
                cancelButton = b;
                if (ownDesk)
                    desk->cancelNumber = i + 1;
            }
        }
        // Without callbacks each button but the last stores its number, counted from 1, and the
        // last asks for help. With the default labels OK gives 1 and Cancel 2, while Help leaves
        // desk->pressed as it is.
        if (callbacks) {
            XtAddCallback(b, XmNactivateCallback, callbacks[i].callback, callbacks[i].closure);
        } else if (i < count - 1) {
            XtAddCallback(b, XmNactivateCallback, storeNumber, reinterpret_cast<XtPointer>(static_cast<long>(i + 1)));
        } else {
            XtAddCallback(b, XmNactivateCallback, callHelp, paned);
        }
        Dimension bw = 0;
        XtVaGetValues(b, XmNwidth, &bw, NULL);
        widest = std::max(widest, bw);
        longest = std::max(longest, strlen(shown));
    }
    if (onBoard) {
        // When no label was recognised, the first button is the default. The second becomes cancel
        // only if there are more than two, since the last one is for help; otherwise cancel falls
        // back to the default button.
        if (!defaultButton)
            defaultButton = buttons[0];
        if (!cancelButton && count > 2) {
            cancelButton = buttons[1];
            if (ownDesk)
                desk->cancelNumber = 2;
        }
        if (!cancelButton)
            cancelButton = defaultButton;
        XtVaSetValues(bb, XmNdefaultButton, defaultButton, XmNcancelButton, cancelButton, NULL);
    }
    // Adds about one average character to the widest button: 70 pixels with a longest text of 10
    // bytes gives 77. The test avoids a division by zero when all labels are empty.
    Dimension w = longest ? static_cast<Dimension>(widest + widest / longest) : widest;
    for (int i = 0; i < count; ++i)
        XtVaSetValues(buttons[i], XmNwidth, w, NULL);
    XtManageChildren(buttons, count);
    if (!ownDesk)
        XtFree(reinterpret_cast<char *>(buttons));
    if (!callbacks && validDesk(static_cast<XjtDesk *>(userData))) {
        auto *ud = static_cast<XjtDesk *>(userData);
        // The width of the row with gaps of 5 pixels: three buttons of 77 need (77 + 5) * 3 + 5 =
        // 251, and the shell's minimum width becomes 256. OpenDeskExt later widens the shell to
        // that minimum.
        int row = (w + 5) * count + 5;
        ud->extentX = static_cast<unsigned short>(std::max<int>(ud->extentX, row) + 5);
        XtVaSetValues(deskShell(ud), XmNminWidth, row + 5, NULL);
    }
    WidgetList kids = nullptr;
    Cardinal nk = 0;
    XtVaGetValues(form, XmNchildren, &kids, XmNnumChildren, &nk, NULL);
    if (nk)
        XmProcessTraversal(kids[0], XmTRAVERSE_CURRENT);
    return form;
}

int XjtGetActionButtons(Widget paned, WidgetList *buttons)
{
    if (buttons)
        *buttons = nullptr;
    if (!paned || !XmIsPanedWindow(paned))
        return 0;
    WidgetList kids = nullptr;
    Cardinal nk = 0;
    XtVaGetValues(paned, XmNchildren, &kids, XmNnumChildren, &nk, NULL);
    // Searches from the end, because the action area is created after the frame with the work
    // form. The frame is not a form and the sashes are not either, so they are passed over. The
    // list returned belongs to the widget and must not be freed.
    for (int i = static_cast<int>(nk) - 1; i >= 0; --i) {
        if (XmIsForm(kids[i])) {
            WidgetList b = nullptr;
            Cardinal nb = 0;
            XtVaGetValues(kids[i], XmNchildren, &b, XmNnumChildren, &nb, NULL);
            if (buttons)
                *buttons = b;
            return static_cast<int>(nb);
        }
    }
    return 0;
}

namespace {

// An item of the work form placed by offsets from its top left corner.
struct Placed {
    Widget w;
    int x, y, width, height;
    int nx, ny; // where it goes
};

// Moves the items of the desk's work form down where the fonts made those
// above them taller than their places (a row at a time, rows keeping their
// order and alignment), so that none covers another; the desk's extents,
// when it has them, grow to hold them. Hidden items count too: a desk that
// shows one set of items or another has room for each.
void spreadItems(XjtDesk *desk)
{
    const int gap = 4;
    WidgetList kids = nullptr;
    Cardinal count = 0;
    XtVaGetValues(desk->work, XmNchildren, &kids, XmNnumChildren, &count, NULL);
    std::vector<Placed> items;
    for (Cardinal i = 0; i < count; i++) {
        unsigned char top = 0, left = 0;
        int y = 0, x = 0;
        XtVaGetValues(kids[i], XmNtopAttachment, &top, XmNleftAttachment, &left, XmNtopOffset, &y, XmNleftOffset,
                      &x, NULL);
        // Only items placed by offsets from the top left corner can be moved by changing those
        // offsets; the others follow their own attachments.
        if (top != XmATTACH_FORM || left != XmATTACH_FORM || kids[i]->core.being_destroyed)
            continue;
        // Before the first layout a widget may not have its size yet: it
        // moves with its row, and moves nothing itself.
        int b = XtIsWidget(kids[i]) ? kids[i]->core.border_width : 0;
        int width = kids[i]->core.width + 2 * b, height = kids[i]->core.height + 2 * b;
        if (width <= 1 || height <= 1)
            width = height = 0;
        items.push_back({kids[i], x, y, width, height, x, y});
    }
    // Items with the same top offset become neighbours and form one row. The sort is stable, so
    // items at the same place keep their order of creation.
    std::stable_sort(items.begin(), items.end(),
                     [](const Placed &a, const Placed &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    // The shift only grows from row to row, so a row pushed down pushes all later ones at least as
    // far and the order of rows is kept.
    int shift = 0, right = 0, bottom = 0;
    for (size_t row = 0; row < items.size();) {
        size_t end = row;
        while (end < items.size() && items[end].y == items[row].y)
            end++;
        for (size_t i = row; i < end; i++)
            for (size_t j = 0; j < row; j++) {
                // Only items above that overlap this one horizontally count, at their new places.
                // An item at 10 with height 40 above one at 30 gives a shift of 10 + 40 + 4 - 30 =
                // 24, which moves the lower one to 54.
                const Placed &p = items[j];
                if (p.height > 0 && items[i].height > 0 && items[i].x < p.nx + p.width &&
                    p.nx < items[i].x + items[i].width)
                    shift = std::max(shift, p.ny + p.height + gap - items[i].y);
            }
        for (size_t i = row; i < end; i++) {
            Placed &it = items[i];
            it.ny = it.y + shift;
            right = std::max(right, it.nx + it.width);
            bottom = std::max(bottom, it.ny + it.height);
        }
        row = end;
    }
    bool moved = false;
    for (const Placed &it : items)
        if (it.nx != it.x || it.ny != it.y) {
            XtVaSetValues(it.w, XmNtopOffset, it.ny, XmNleftOffset, it.nx, NULL);
            moved = true;
        }
    if (!moved)
        return;
    // A desk without extents takes its natural size anyway.
    if (desk->extentX && desk->extentY) {
        desk->extentX = static_cast<unsigned short>(std::max<int>(desk->extentX, right + gap));
        // The old height grows by the final shift, which keeps the margin below the last row, or
        // more if an item would still stick out.
        desk->extentY = static_cast<unsigned short>(std::max<int>(desk->extentY + shift, bottom + gap));
    }
}

} // namespace

// Call it after the items are in desk->work. It adds the buttons, lays everything out while
// unmapped, corrects the sizes and only then shows the desk. Returns the dialog, or NULL for an
// invalid handle.
Widget OpenDeskExt(XjtDesk *desk, const char *labels, int count)
{
    if (!validDesk(desk))
        return nullptr;
    Widget shell = deskShell(desk);
    // The desk is passed twice: as the record that keeps the buttons, and as their userData, where
    // storeNumber looks for it.
    desk->actionArea = XjtCreateActionArea(desk, desk->pane, labels, nullptr, count, desk);
    XtManageChild(desk->actionArea);
    WidgetList kids = nullptr;
    Cardinal nk = 0;
    // The sashes are taken out of keyboard traversal, so that Tab moves between the items and the
    // buttons only.
    XtVaGetValues(desk->pane, XmNchildren, &kids, XmNnumChildren, &nk, NULL);
    for (Cardinal i = 0; i < nk; ++i)
        if (strcmp(XtClass(kids[i])->core_class.class_name, "XmSash") == 0)
            XtVaSetValues(kids[i], XmNtraversalOn, False, NULL);

    int decorations = 0;
    XtVaGetValues(shell, XmNmwmDecorations, &decorations, NULL);
    Widget frame = XtParent(desk->work);
    if (!(decorations & MWM_DECOR_RESIZEH) && desk->extentX && desk->extentY)
        XtVaSetValues(frame, XmNwidth, desk->extentX + 9, XmNheight, desk->extentY + 9, NULL);
    XtManageChild(desk->work);
    XtManageChild(frame);
    int minWidth = 0;
    Boolean mapped = True;
    XtVaGetValues(shell, XmNminWidth, &minWidth, XmNmappedWhenManaged, &mapped, NULL);
    // Realizing and managing would otherwise put the window on the screen before its size is
    // settled. The old setting is restored below, so a shell that was not to be mapped stays
    // hidden.
    XtVaSetValues(shell, XmNmappedWhenManaged, False, NULL);
    if (isOwnShell(desk->dialog)) {
        XtRealizeWidget(desk->dialog);
    } else {
        XtManageChild(desk->dialog);
        if (XtIsTopLevelShell(shell))
            XtRealizeWidget(shell);
    }
    // Laid out once, the items have their sizes in the default fonts.
    int oldX = desk->extentX, oldY = desk->extentY;
    if (desk->spreadRows)
        spreadItems(desk);
    // If spreadItems enlarged the desk, the frame gets its new size and the shell grows by the
    // same difference: an extent going from 200 to 224 makes the shell 24 pixels taller.
    if (!(decorations & MWM_DECOR_RESIZEH) && desk->extentX && (desk->extentX != oldX || desk->extentY != oldY)) {
        Dimension sw = 0, sh = 0;
        XtVaGetValues(shell, XmNwidth, &sw, XmNheight, &sh, NULL);
        XtVaSetValues(frame, XmNwidth, desk->extentX + 9, XmNheight, desk->extentY + 9, NULL);
        XtVaSetValues(shell, XmNwidth, sw + (desk->extentX - oldX), XmNheight, sh + (desk->extentY - oldY), NULL);
    }
    Dimension sw = 0;
    XtVaGetValues(shell, XmNwidth, &sw, NULL);
    Dimension w = static_cast<Dimension>(std::max<int>(sw, minWidth));
    XtVaSetValues(desk->dialog, XmNwidth, w, NULL);
    XtVaSetValues(shell, XmNwidth, w, XmNmappedWhenManaged, mapped, NULL);
    if (mapped) {
        // A top-level popup shell appears only when popped up.
        if (XtIsTopLevelShell(shell) && !XtIsApplicationShell(shell) && shell != desk->dialog)
            XtPopup(shell, XtGrabNone);
        else if (XtIsRealized(shell))
            XMapRaised(XtDisplay(shell), XtWindow(shell));
        ForceUpdate(desk->dialog);
    }
    XjtKeepMinimumSize(shell);
    // Splits the reference at the first #: "edit#pick" gives page "edit" and anchor "pick", and an
    // empty part is passed as NULL. The reference is then dropped, so opening the desk again does
    // not repeat this.
    if (desk->helpReference) {
        std::string ref = desk->helpReference;
        size_t hash = ref.find('#');
        std::string page = hash == std::string::npos ? ref : ref.substr(0, hash);
        std::string anchor = hash == std::string::npos ? std::string() : ref.substr(hash + 1);
        char *pg = page.empty() ? nullptr : XtNewString(page.c_str());
        char *an = anchor.empty() ? nullptr : XtNewString(anchor.c_str());
        if (pg)
            stpcvt(pg, STP_REMOVE_ALL_BLANKS);
        if (an)
            stpcvt(an, STP_REMOVE_ALL_BLANKS);
        XjtSetHelpData(desk->dialog, nullptr, pg, an);
        XtFree(pg);
        XtFree(an);
        XtFree(desk->helpReference);
        desk->helpReference = nullptr;
    }
    desk->pressed = 0;
    // The open desk becomes the current parent widget; CloseDesk sets it back to the parent of the
    // desk's shell.
    xjtParentWidget = desk->dialog;
    return desk->dialog;
}

Widget OpenDesk(XjtDesk *desk) { return OpenDeskExt(desk, nullptr, 0); }

// Meant to be called in a loop. Each call processes events once and returns the number of the
// button pressed, 0 if none was, or -1 when the desk is invalid or went away. The same value goes
// to CODE if it is given.
int UseDesk(XjtDesk *desk, int *code)
{
    int result = -1;
    if (validDesk(desk)) {
        Widget shell = deskShell(desk);
        if (!beingDestroyed(shell) && !(XtParent(shell) && beingDestroyed(XtParent(shell)))) {
            desk->pressed = 0;
            bool gone = false;
            // The record may be freed while the event is processed.
            XtAddCallback(shell, XmNdestroyCallback, markFlag, &gone);
            XjtAppProcessEvents(xjtApp);
            if (gone || !validDesk(desk) || beingDestroyed(shell) ||
                (XtParent(shell) && beingDestroyed(XtParent(shell)))) {
                result = -1;
            } else {
                result = desk->pressed;
                desk->pressed = 0;
            }
            // The callback holds the address of a local variable and must not outlive this call.
            if (!gone)
                XtRemoveCallback(shell, XmNdestroyCallback, markFlag, &gone);
        }
    }
    if (code)
        *code = result;
    return result;
}

void CloseDesk(XjtDesk *desk)
{
    if (!validDesk(desk))
        return;
    // Both widgets are copied out of the record, because releaseRecord frees it before they are
    // used for the last time.
    Widget dialog = desk->dialog;
    Widget shell = deskShell(desk);
    xjtParentWidget = XtParent(shell);
    // Otherwise destroying the shell below would call closeFromDestroy with the record already
    // freed.
    XtRemoveCallback(shell, XmNdestroyCallback, closeFromDestroy, desk);
    releaseRecord(desk);
    // When the shell or its parent is already being destroyed, Xt finishes the work, and only the
    // record had to be released here.
    if (beingDestroyed(shell) || (xjtParentWidget && beingDestroyed(xjtParentWidget)))
        return;
    if (!XtIsShell(dialog))
        XtUnmanageChild(dialog);
    XtDestroyWidget(shell);
}

void GetDeskItemSize(XjtDeskItem *item, float *widthCm, float *heightCm)
{
    // For a missing item or one whose desk is gone the results are left unchanged, so callers
    // should set them beforehand. Either result pointer may be NULL.
    if (!item || !validDesk(item->desk))
        return;
    float w = 0, h = 0;
    pix_cm(item->width, item->height, &w, &h);
    if (widthCm)
        *widthCm = w;
    if (heightCm)
        *heightCm = h;
}

// These entry points take each argument by reference, in the Fortran calling style, and turn a
// missing desk pointer into NULL, which the functions above accept. A missing width or height here
// means 5 cm.
XjtDesk **createdesk_(Widget *parent, float *w, float *h, const char *title, XjtDesk **desk)
{
    return CreateDesk(parent ? *parent : nullptr, w ? *w : 5.0f, h ? *h : 5.0f, title, desk);
}
Widget opendesk_(XjtDesk **desk) { return OpenDesk(desk ? *desk : nullptr); }
int usedesk_(XjtDesk **desk, int *code) { return UseDesk(desk ? *desk : nullptr, code); }
void closedesk_(XjtDesk **desk) { CloseDesk(desk ? *desk : nullptr); }
void getdeskitemsize_(XjtDeskItem **item, float *w, float *h) { GetDeskItemSize(item ? *item : nullptr, w, h); }

} // extern "C"
