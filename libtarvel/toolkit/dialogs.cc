// Message dialogs with marked-up text.
#include <X11/IntrinsicP.h>

#include "toolkit/dialogs.h"

#include "base/i18n.h"
#include "base/strpkg.h"
#include "toolkit/colors.h"
#include "toolkit/icons.h"
#include "toolkit/init.h"
#include "toolkit/widgetutil.h"

#include "dialog_icons.h"

#include <X11/Shell.h>
#include <Xm/BulletinB.h>
#include <Xm/DialogS.h>
#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/XmP.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
// condit() records the form here, or the popup shell in the case of a splash, so del_condit() has
// to handle both. It is cleared when a wait ends, by del_condit(), and by formDestroyed() if the
// recorded form is destroyed.
Widget xjtConditWidget = nullptr;
Boolean xjtConditToStderr = False;
Boolean xjtConditUnanswered = False;
Widget xjtConditWorkWidget = nullptr;
XjtIcon *xjtConditIcon = nullptr;
Cursor xjtDeskTopCursor = None;
}

namespace {

struct KindInfo {
    const char *name;
    const char **xpm;
};

// Indexed by icon kind, so the order must match the XJT_CONDIT_ values. The name becomes the
// widget name of the dialog's form; entry 0 has no picture, and condit() also maps kinds outside 1
// to 4 to it.
const KindInfo kKinds[] = {
    {"xjtMessageDialog", nullptr},
    {"xjtError", errorIconXpm},
    {"xjtInformation", informationIconXpm},
    {"xjtQuestion", questionIconXpm},
    {"xjtWarning", warningIconXpm},
};

XjtIcon *kindIcons[5];

// Creates the icon with the widget of the first dialog that needs it and reuses it afterwards,
// whatever widget later calls pass. A creation that yields null is tried again on the next call.
XjtIcon *iconForKind(Widget w, int kind)
{
    if (kind < 1 || kind > 4)
        return nullptr;
    if (!kindIcons[kind])
        kindIcons[kind] = XjtIconCreateFromData(w, const_cast<char **>(kKinds[kind].xpm));
    return kindIcons[kind];
}

// Reads the private core record, hence IntrinsicP.h: Xt sets this mark when destruction is
// requested, while the widget may be freed later. A null widget counts as destroyed. The pointer
// must still refer to live memory, so this cannot be asked about a widget whose destruction has
// finished.
bool beingDestroyed(Widget w) { return !w || w->core.being_destroyed; }

// ---- markup ------------------------------------------------------------

const char *const kCharsets[4] = {"BOLD", "ITALIC", "FIXED", XmSTRING_DEFAULT_CHARSET};

// The result indexes kCharsets as well as the open and runStart arrays of
// XjtCreateCompoundLabels(), so these must keep the same order and size. -1 means that the letter
// starts no text run; it may still be a layout mark.
int runIndex(char c)
{
    switch (c) {
    case 'b': return 0;
    case 'i': return 1;
    case 'f': return 2;
    case 'd': return 3;
    default: return -1;
    }
}

// Collects styled pieces into one compound string with add(), then turns them into a label with
// makeLabel(). A new label or separator is attached below the previous one through last, which
// builds the stack from top to bottom; the parent must be a Motif form for the attachments to
// work.
struct LabelBuilder {
    Widget parent;
    Widget last = nullptr;
    XmString xms = nullptr;
    bool collected = false;
    unsigned char alignment = XmALIGNMENT_CENTER;

    // Empty pieces leave collected unchanged, so adjacent marks with nothing between them do not
    // produce a blank label.
    void add(const char *text, const char *charset)
    {
        if (!text || !*text)
            return;
        xms = AddStringToXmString(xms, text, const_cast<char *>(charset));
        collected = true;
    }

    // Appends three entries for the first widget and four for later ones, so the caller's array
    // needs that much room beyond its own entries.
    void attachBelowLast(Arg *args, Cardinal &n)
    {
        XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
        XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
        if (last) {
            XtSetArg(args[n], XmNtopAttachment, XmATTACH_WIDGET); n++;
            XtSetArg(args[n], XmNtopWidget, last); n++;
        } else {
            XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
        }
    }

    void makeLabel()
    {
        if (!collected)
            return;
        Arg args[10];
        Cardinal n = 0;
        XtSetArg(args[n], XmNtraversalOn, False); n++;
        XtSetArg(args[n], XmNalignment, alignment); n++;
        XtSetArg(args[n], XmNlabelString, xms); n++;
        attachBelowLast(args, n);
        last = XtCreateManagedWidget("xjtConditLabel", xmLabelWidgetClass, parent, args, n);
        // The label keeps its own copy of the string, so the builder's one is released and reset
        // for the next label. The alignment is not reset and carries over until another mark
        // changes it.
        XmStringFree(xms);
        xms = nullptr;
        collected = false;
    }

    void makeSeparator()
    {
        Arg args[8];
        Cardinal n = 0;
        XtSetArg(args[n], XmNseparatorType, XmSHADOW_ETCHED_IN); n++;
        attachBelowLast(args, n);
        last = XtCreateManagedWidget("", xmSeparatorWidgetClass, parent, args, n);
    }
};

// The text without its marks; a final lone caret is dropped.
std::string plainText(const char *text)
{
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p == '^') {
            if (p[1])
                ++p;
            continue;
        }
        out += *p;
    }
    return out;
}

// ---- condit ------------------------------------------------------------

struct WaitState {
    int *cell = nullptr;
    // Set by markGone() from a destroy callback. The structure lives on the stack of condit(), so
    // callbacks on widgets that still exist must be removed before it returns.
    bool dialogGone = false;
    bool parentGone = false;
};

// The answer cell is freed together with the form, so nothing may read it once this callback has
// run. A splash has no cell and does not register this.
void formDestroyed(Widget w, XtPointer closure, XtPointer)
{
    auto *cell = static_cast<int *>(closure);
    XtFree(reinterpret_cast<char *>(cell));
    if (xjtConditWidget == w)
        xjtConditWidget = nullptr;
}

void markGone(Widget, XtPointer closure, XtPointer) { *static_cast<bool *>(closure) = true; }

// 0 cannot come from a button, since their numbers start at 1. It also ends the wait, which lasts
// while the cell is negative.
void windowManagerClose(Widget, XtPointer closure, XtPointer)
{
    *static_cast<int *>(closure) = 0;
}

void buttonActivated(Widget w, XtPointer closure, XtPointer)
{
    int number = static_cast<int>(reinterpret_cast<long>(closure));
    // Climbs from the button to the form directly under the dialog shell, because that form
    // carries the answer cell as its user data. Forms nested deeper are passed over, as their
    // parent is not a dialog shell.
    for (Widget p = XtParent(w); p; p = XtParent(p)) {
        if (XmIsForm(p) && XtParent(p) && XmIsDialogShell(XtParent(p))) {
            XtPointer data = nullptr;
            XtVaGetValues(p, XmNuserData, &data, NULL);
            if (data)
                *static_cast<int *>(data) = number;
            return;
        }
    }
}

void focusDefault(Widget, XtPointer closure, XtPointer)
{
    XmProcessTraversal(static_cast<Widget>(closure), XmTRAVERSE_CURRENT);
}

// XtVaGetValues() writes a value of the resource's own type through the pointer, so the local must
// be a Dimension; an int would be filled only in part. Callers convert to int before subtracting,
// so that a negative difference can be seen and clamped to 0.
Dimension widthOf(Widget w)
{
    Dimension d = 0;
    XtVaGetValues(w, XmNwidth, &d, NULL);
    return d;
}

Dimension heightOf(Widget w)
{
    Dimension d = 0;
    XtVaGetValues(w, XmNheight, &d, NULL);
    return d;
}

// Centres the work area and the content of the text form.
void centreTextForm(Widget form)
{
    if (beingDestroyed(form))
        return;
    Dimension fw = widthOf(form), fh = heightOf(form);
    WidgetList kids = nullptr;
    Cardinal nkids = 0;
    XtVaGetValues(form, XmNchildren, &kids, XmNnumChildren, &nkids, NULL);
    // The work area is a global and may belong to another dialog, so its parent is compared with
    // this form. It is also skipped while unmanaged, which is the state condit() creates it in.
    if (xjtConditWorkWidget && XtParent(xjtConditWorkWidget) == form && XtIsManaged(xjtConditWorkWidget)) {
        int off = (static_cast<int>(fw) - static_cast<int>(widthOf(xjtConditWorkWidget))) / 2;
        XtVaSetValues(xjtConditWorkWidget, XmNleftOffset, off > 0 ? off : 0, NULL);
    }
    // A scrolled text is attached to all four sides and fills the form, so there is nothing to
    // centre.
    if (nkids == 0 || XmIsScrolledWindow(kids[0]))
        return;
    // The first child carries the offset and those attached below it move along. In a form 200
    // high with managed children of 90 and 30, sum is 120 and the offset becomes 40; content
    // taller than the form gets 0.
    int sum = 0;
    for (Cardinal i = 0; i < nkids; ++i)
        if (XtIsManaged(kids[i]))
            sum += heightOf(kids[i]);
    int off = (static_cast<int>(fh) - sum) / 2;
    XtVaSetValues(kids[0], XmNtopOffset, off > 0 ? off : 0, NULL);
}

void textFormStructure(Widget w, XtPointer, XEvent *event, Boolean *)
{
    if (event->type == ConfigureNotify || event->type == MapNotify)
        centreTextForm(w);
}

void centreRow(Widget form, Widget row)
{
    if (beingDestroyed(form) || beingDestroyed(row))
        return;
    int off = (static_cast<int>(widthOf(form)) - static_cast<int>(widthOf(row))) / 2;
    XtVaSetValues(row, XmNleftOffset, off > 0 ? off : 0, NULL);
}

void dialogStructure(Widget w, XtPointer closure, XEvent *event, Boolean *)
{
    if (event->type != ConfigureNotify && event->type != MapNotify)
        return;
    centreRow(w, static_cast<Widget>(closure));
    Widget shell = XtParent(w);
    // condit() creates a dialog's shell with mapping turned off, so that it does not appear before
    // its row is centred. The form's first configure or map event turns mapping on here, which
    // also serves a dialog that was built unshown and is managed later.
    if (shell && !beingDestroyed(shell))
        XtSetMappedWhenManaged(shell, True);
}

// Builds the button row; returns it and stores the default button.
Widget buildButtonRow(Widget form, const std::vector<std::string> &labels, int defaultButton,
                      Widget *defaultWidget)
{
    Widget row = XtVaCreateWidget("", xmRowColumnWidgetClass, form,
        XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
        XmNentryAlignment, XmALIGNMENT_CENTER, XmNadjustLast, False, XmNadjustMargin, False,
        XmNorientation, XmHORIZONTAL, XmNnumColumns, 1, XmNpacking, XmPACK_COLUMN,
        XmNmarginWidth, 5, XmNmarginHeight, 5, XmNspacing, 5, NULL);
    int count = static_cast<int>(labels.size());
    std::vector<Widget> buttons;
    Dimension widest = 0;
    size_t longest = 0;
    int cancel = 0;
    for (int i = 0; i < count; ++i) {
        const char *shown = tvi18n_gettext(labels[i].c_str());
        XmString s = XmStringCreateLocalized(const_cast<char *>(shown));
        Widget b = XtVaCreateManagedWidget("xjtActionAreaButton", xmPushButtonWidgetClass, row,
            XmNlabelString, s, XmNdefaultButtonShadowThickness, 1,
            XmNshowAsDefault, i == 0 ? 1 : 0, NULL);
        XmStringFree(s);
        // The button's number, 1 for the first, is packed into the closure pointer itself and
        // unpacked by buttonActivated(), so there is nothing to free.
        XtAddCallback(b, XmNactivateCallback, buttonActivated, reinterpret_cast<XtPointer>(static_cast<long>(i + 1)));
        buttons.push_back(b);
        widest = std::max(widest, widthOf(b));
        longest = std::max(longest, strlen(shown));
        // The search uses the untranslated label, so the cancel button does not depend on the
        // language. If no label matches, the second button takes that role, or the first when it
        // is alone.
        if (!cancel && (labels[i].find("Cancel") != std::string::npos || labels[i].find("No") != std::string::npos))
            cancel = i + 1;
    }
    if (!cancel)
        cancel = count > 1 ? 2 : 1;
    // Adds about one average character to the widest button: 80 pixels and a longest label of 10
    // characters give 88. If the shown labels are all empty, the division is skipped. Turning off
    // XmNrecomputeSize below keeps Motif from fitting the buttons to their labels again.
    Dimension w = longest ? static_cast<Dimension>(widest + widest / longest) : widest;
    for (Widget b : buttons)
        XtVaSetValues(b, XmNwidth, w, XmNrecomputeSize, False, NULL);
    // Clamps the default to the existing buttons: 0 becomes 1, and 5 with two buttons becomes 2.
    // The indexing that follows relies on this and on there being at least one label, which
    // buttonLabels() ensures.
    if (defaultButton < 1)
        defaultButton = 1;
    if (defaultButton > count)
        defaultButton = count;
    *defaultWidget = buttons[defaultButton - 1];
    XtVaSetValues(form, XmNcancelButton, buttons[cancel - 1], XmNdefaultButton, *defaultWidget, NULL);
    XtVaSetValues(row, XmNuserData, reinterpret_cast<XtPointer>(static_cast<long>(defaultButton)), NULL);
    XtManageChild(row);
    return row;
}

std::vector<std::string> buttonLabels(const char *labels, int count, int set)
{
    std::vector<std::string> out;
    switch (set) {
    case 0:
        out = {"  OK  ", "  Cancel  "};
        break;
    case 1:
        out = {"  Yes  ", "  No  "};
        break;
    case 3: {
        if (count < 0)
            count = -count;
        // The labels lie one after another, so the pointer steps over each terminating NUL. count
        // must not exceed the number of strings present, as nothing else ends the loop. A null
        // pointer or a count of 0 falls back to OK.
        const char *p = labels;
        for (int i = 0; p && i < count; ++i) {
            out.emplace_back(p);
            p += strlen(p) + 1;
        }
        if (out.empty())
            out = {"  OK  "};
        break;
    }
    default:
        out = {"  OK  "};
        break;
    }
    return out;
}

// Tries the shell of parent, then that of xjtParentWidget, then the top level. Null makes condit()
// return -1 without a dialog; this happens for a parent without a class, or when the chosen shell
// is missing or being destroyed.
Widget chooseParentShell(Widget parent)
{
    Widget shell = nullptr;
    if (parent) {
        if (!XtClass(parent))
            return nullptr;
        if (XtIsWidget(parent)) {
            Widget s = XjtGetWMShell(parent);
            // A shell without a window gives a dialog nothing to sit over, so the search moves up:
            // to the top level if it has no parent, to the window-manager shell around a realized
            // parent, else to the parent itself. The result is used only if it is a window-manager
            // shell.
            if (s && !XtWindow(s)) {
                Widget sp = XtParent(s);
                if (!sp)
                    s = xjtTopLevel;
                else if (XtIsWidget(sp) && XtIsRealized(sp))
                    s = XjtGetWMShell(sp);
                else
                    s = sp;
            }
            if (s && XtIsWMShell(s))
                shell = s;
        }
    }
    if (!shell) {
        if (xjtParentWidget && XtIsWidget(xjtParentWidget) && XtIsManaged(xjtParentWidget) &&
            XtIsRealized(xjtParentWidget))
            shell = XjtGetWMShell(xjtParentWidget);
        else
            shell = xjtTopLevel;
    }
    if (!shell || beingDestroyed(shell))
        return nullptr;
    return shell;
}

// For tests and scripts (TARVEL_PRINT_DIALOGS): "dialog: TITLE: TEXT" on
// standard output for each message dialog shown, the text on one line
// without its mark-up.
void printShown(const char *title, const char *text)
{
    // Looked up once, on the first call; later changes to the environment have no effect.
    static const bool print = getenv("TARVEL_PRINT_DIALOGS") != nullptr;
    if (!print)
        return;
    std::string line;
    for (const char *c = text; *c; c++) {
        if (*c == '^' && c[1]) // mark-up: ^b bold and the like
            c++;
        else
            line += *c == '\n' ? ' ' : *c;
    }
    printf("dialog: %s: %s\n", title ? title : "", line.c_str());
    // Flushed at once, so that a script reading through a pipe sees the line while condit() is
    // still waiting for an answer.
    fflush(stdout);
}

} // namespace

extern "C" {

// Consumes xmString: the joined string is new and both parts are freed, so a caller must go on
// with the returned value, as LabelBuilder::add() does. With a null xmString the new piece is
// returned alone.
XmString AddStringToXmString(XmString xmString, const char *text, XmStringCharSet charset)
{
    if (!text)
        text = "";
    size_t tabs = 0;
    for (const char *p = text; *p; ++p)
        tabs += *p == '\t';
    // Reserves eight extra bytes per tab and 20 spare: 10 characters of which two are tabs give 10
    // + 16 + 20 = 46.
    size_t size = strlen(text) + 8 * tabs + 20;
    std::vector<char> buf(size);
    stpexpan(buf.data(), text, 8, static_cast<int>(size));
    XmString s = XmStringCreateLtoR(buf.data(), charset ? charset : const_cast<char *>(XmSTRING_DEFAULT_CHARSET));
    if (!xmString)
        return s;
    XmString joined = XmStringConcat(xmString, s);
    XmStringFree(xmString);
    XmStringFree(s);
    return joined;
}

// Works on a private copy, since marks are overwritten with NUL to cut the text into C strings.
// plain is the start of the text not yet collected, and runStart is where a run's styled text
// begins. In "Disk ^bfull^b now" the first mark ends "Disk ", the second adds it in the default
// charset and "full" in BOLD, and " now" is added at the end.
Widget XjtCreateCompoundLabels(Widget parent, const char *text)
{
    if (!parent || !text)
        return nullptr;
    char *copy = XtNewString(text);
    LabelBuilder lb;
    lb.parent = parent;
    const char *current = kCharsets[3];
    const char *remembered = kCharsets[3];
    bool open[4] = {false, false, false, false};
    char *runStart[4] = {nullptr, nullptr, nullptr, nullptr};
    char *plain = copy;
    char *p = copy;
    while (*p) {
        if (*p != '^' || !p[1]) {
            ++p;
            continue;
        }
        // Setting bit 0x20 folds letters to lower case, so ^B and ^b are the same mark.
        char letter = static_cast<char>(p[1] | 0x20);
        int run = runIndex(letter);
        bool layout = letter == 'c' || letter == 'l' || letter == 'r' || letter == 's';
        if (run < 0 && !layout) {
            p += 2;   // not a mark: kept as text
            continue;
        }
        *p = '\0';
        char *after = p + 2;
        if (run >= 0) {
            if (!open[run]) {
                remembered = current;
                current = kCharsets[run];
                open[run] = true;
                runStart[run] = after;
            } else {
                lb.add(plain, remembered);
                lb.add(runStart[run], kCharsets[run]);
                current = remembered;
                open[run] = false;
                plain = after;
            }
        } else if (letter == 's') {
            lb.add(plain, current);
            lb.makeLabel();
            lb.makeSeparator();
            plain = after;
        } else {
            // The text before the mark still belongs to the old alignment, so its label must be
            // made before the alignment changes.
            if (*plain) {
                lb.add(plain, current);
                lb.makeLabel();
            }
            lb.alignment = letter == 'c' ? XmALIGNMENT_CENTER
                         : letter == 'l' ? XmALIGNMENT_BEGINNING : XmALIGNMENT_END;
            plain = after;
        }
        p = after;
    }
    // A run left open at the end keeps its text.
    int openRun = -1;
    for (int i = 0; i < 4; ++i)
        if (open[i])
            openRun = i;
    if (openRun >= 0) {
        lb.add(plain, remembered);
        lb.add(runStart[openRun], kCharsets[openRun]);
    } else {
        lb.add(plain, current);
    }
    lb.makeLabel();
    if (lb.xms)
        XmStringFree(lb.xms);
    XtFree(copy);
    return lb.last;
}

int condit(Widget parent, const char *title, int iconKind, const char *text, const char *labels,
           int count, int defaultButton, int buttonSet)
{
    Widget pshell = chooseParentShell(parent);
    if (!pshell)
        return -1;
    if (!text)
        text = "";
    printShown(title, text);
    // (a box with OK alone: one that asks waits for its answer)
    int shownSet = buttonSet < 0 ? -buttonSet : buttonSet;
    bool asks = shownSet == 0 || shownSet == 1 || (shownSet == 3 && count > 1);
    if ((xjtConditToStderr && !asks) || (xjtConditUnanswered && buttonSet >= 0)) {
        fprintf(stderr, "%s%s%s%s\n", title ? tvi18n_gettext(title) : "", title ? ": " : "", plainText(text).c_str(),
                asks ? " [not answered: the program is ending]" : "");
        fflush(stderr);
        // A question answers 0, so that the caller does not take it for Yes or OK. A plain message
        // answers as if its default button had been pressed, or -1 if the call would not have
        // waited.
        return asks ? 0 : defaultButton < 0 ? -1 : defaultButton;
    }
    Display *dpy = XtDisplay(pshell);
    // A grab this client still holds, from an open menu for example, could keep clicks and keys
    // from reaching the dialog, and the wait would get no answer.
    XUngrabServer(dpy);
    XUngrabPointer(dpy, CurrentTime);
    XUngrabKeyboard(dpy, CurrentTime);
    Boolean mapped = True;
    XtVaGetValues(pshell, XmNmappedWhenManaged, &mapped, NULL);
    if (!mapped)
        XtVaSetValues(pshell, XmNmappedWhenManaged, True, NULL);
    if (XtWindow(pshell)) {
        XWMHints *hints = XGetWMHints(dpy, XtWindow(pshell));
        if (hints) {
            XFree(hints);
            XMapRaised(dpy, XtWindow(pshell));
        }
    }

    int kind = (iconKind >= 1 && iconKind <= 4) ? iconKind : 0;
    XjtIcon *icon = xjtConditIcon ? xjtConditIcon : iconForKind(pshell, kind);
    // No title together with a negative default selects the splash: an override-redirect shell
    // without a window-manager frame and without an answer cell, since nothing waits for it.
    bool splash = !title && defaultButton < 0;
    int absSet = buttonSet < 0 ? -buttonSet : buttonSet;
    // The sign says whether to wait, the magnitude still names the default button: -2 marks the
    // second button and returns without waiting.
    int absDefault = defaultButton < 0 ? -defaultButton : defaultButton;

    Widget shell, form;
    int *cell = nullptr;
    if (splash) {
        shell = XtVaCreatePopupShell("xjtLogo", overrideShellWidgetClass, pshell,
                                     XmNallowShellResize, True, NULL);
        form = XtVaCreateManagedWidget("", xmBulletinBoardWidgetClass, shell,
            XmNmarginWidth, 5, XmNmarginHeight, 5, XmNshadowThickness, 5, NULL);
    } else {
        // The cell is on the heap because it can outlive this call: a dialog that is not waited
        // for stays up after condit() returns, and its buttons still write here. -1 means not
        // answered yet.
        cell = reinterpret_cast<int *>(XtMalloc(sizeof(int)));
        *cell = -1;
        const char *shownTitle = title ? tvi18n_gettext(title) : "";
        Arg args[16];
        Cardinal n = 0;
        XtSetArg(args[n], XmNmwmDecorations, 10); n++;
        XtSetArg(args[n], XmNmwmFunctions, 36); n++;
        XtSetArg(args[n], XmNtitle, shownTitle); n++;
        XtSetArg(args[n], XmNallowShellResize, True); n++;
        XtSetArg(args[n], XmNdialogStyle, defaultButton >= 0 ? XmDIALOG_FULL_APPLICATION_MODAL
                                                             : XmDIALOG_MODELESS); n++;
        // Keeps Motif from closing the dialog itself; the request goes to windowManagerClose(),
        // which records an answer instead.
        XtSetArg(args[n], XmNdeleteResponse, XmDO_NOTHING); n++;
        XtSetArg(args[n], XmNmarginWidth, 1); n++;
        XtSetArg(args[n], XmNmarginHeight, 1); n++;
        XtSetArg(args[n], XmNshadowThickness, 1); n++;
        XtSetArg(args[n], XmNresizePolicy, XmRESIZE_GROW); n++;
        XtSetArg(args[n], XmNuserData, cell); n++;
        // With the default setting the form would unmanage itself on a button press; condit()
        // takes the dialog down after reading the answer.
        XtSetArg(args[n], XmNautoUnmanage, False); n++;
        form = XmCreateFormDialog(pshell, const_cast<char *>(kKinds[kind].name), args, n);
        shell = XtParent(form);
        XtVaSetValues(shell, XmNmappedWhenManaged, False, NULL);
        XjtAddDeleteWindowCallback(shell, windowManagerClose, cell);
        XtAddCallback(form, XmNdestroyCallback, formDestroyed, cell);
    }

    Widget inner = XtVaCreateWidget(title ? title : "", xmFormWidgetClass, form,
        XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
        XmNrightAttachment, XmATTACH_FORM, NULL);
    Widget iconWidget = nullptr;
    if (icon) {
        iconWidget = XtVaCreateManagedWidget("", xmDrawnButtonWidgetClass, inner,
            XmNwidth, icon->attributes.width + 4, XmNheight, icon->attributes.height + 4,
            XmNleftOffset, 20, XmNleftAttachment, XmATTACH_FORM,
            XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
            XmNtraversalOn, False, XmNshadowThickness, 0, XmNmarginWidth, 0,
            XmNmarginHeight, 0, XmNrecomputeSize, False, NULL);
        XtAddCallback(iconWidget, XmNexposeCallback, XjtRedrawIcon, icon);
    }
    Widget textForm = XtVaCreateWidget("", xmFormWidgetClass, inner,
        XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
        XmNrightAttachment, XmATTACH_FORM, XmNtopOffset, 20, XmNbottomOffset, 20,
        XmNleftOffset, 10, XmNrightOffset, 20,
        XmNleftAttachment, iconWidget ? XmATTACH_WIDGET : XmATTACH_FORM,
        XmNleftWidget, iconWidget, NULL);

    // Measure the text with the label's default font.
    int widest = 0, longestLen = 0, lines = 0, height = 0;
    {
        XmRenderTable rt = XmeGetDefaultRenderTable(textForm, XmLABEL_FONTLIST);
        XFontStruct *fs = nullptr;
        if (rt && XmeRenderTableGetDefaultFont(rt, &fs) && fs) {
            // Measures the raw text line by line, marks included; a trailing newline counts as one
            // more, empty line. Without a usable font the sizes stay 0 and labels are used.
            const char *p = text;
            for (;;) {
                const char *nl = strchr(p, '\n');
                int len = nl ? static_cast<int>(nl - p) : static_cast<int>(strlen(p));
                widest = std::max(widest, XTextWidth(fs, p, len));
                longestLen = std::max(longestLen, len);
                ++lines;
                if (!nl)
                    break;
                p = nl + 1;
            }
            height = lines * (fs->max_bounds.ascent + fs->max_bounds.descent);
        }
    }
    Screen *scr = XtScreen(pshell);
    // Divides before multiplying, which rounds the screen down to whole hundreds: 1280 by 1024
    // gives 12 * 80 = 960 and 10 * 80 = 800. Text beyond either limit goes into a scrolled,
    // read-only text widget, without its marks.
    int maxW = WidthOfScreen(scr) / 100 * 80, maxH = HeightOfScreen(scr) / 100 * 80;
    Widget content;
    if (widest > maxW || height > maxH) {
        std::string plain = plainText(text);
        Pixel bg = 0;
        XtVaGetValues(textForm, XmNbackground, &bg, NULL);
        Arg args[20];
        Cardinal n = 0;
        XtSetArg(args[n], XmNrows, std::min(lines, 15)); n++;
        XtSetArg(args[n], XmNcolumns, std::min(longestLen, 60)); n++;
        XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
        XtSetArg(args[n], XmNscrollVertical, True); n++;
        XtSetArg(args[n], XmNscrollHorizontal, True); n++;
        XtSetArg(args[n], XmNscrollingPolicy, XmAPPLICATION_DEFINED); n++;
        XtSetArg(args[n], XmNscrollBarDisplayPolicy, XmAS_NEEDED); n++;
        XtSetArg(args[n], XmNspacing, 0); n++;
        XtSetArg(args[n], XmNeditable, False); n++;
        XtSetArg(args[n], XmNcursorPositionVisible, False); n++;
        XtSetArg(args[n], XmNtraversalOn, False); n++;
        XtSetArg(args[n], XmNhighlightThickness, 0); n++;
        XtSetArg(args[n], XmNbackground, bg); n++;
        XtSetArg(args[n], XmNvalue, plain.c_str()); n++;
        content = XmCreateScrolledText(textForm, const_cast<char *>(""), args, n);
        // XmCreateScrolledText() returns the text widget, but the child of textForm is its parent,
        // the scrolled window. The attachments go there, and content is switched to it so that the
        // work area can be attached below.
        XtVaSetValues(XtParent(content), XmNtopAttachment, XmATTACH_FORM,
            XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
            XmNrightAttachment, XmATTACH_FORM, NULL);
        XtManageChild(content);
        content = XtParent(content);
    } else {
        content = XjtCreateCompoundLabels(textForm, text);
    }

    Widget work = XtVaCreateWidget("xjtConditWorkWidget", xmRowColumnWidgetClass, textForm,
        XmNleftAttachment, XmATTACH_FORM,
        XmNtopAttachment, content ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, content, NULL);
    xjtConditWorkWidget = work;
    XtAddEventHandler(textForm, StructureNotifyMask, False, textFormStructure, nullptr);
    XtManageChild(textForm);
    XtManageChild(inner);
    Widget sep = XtVaCreateManagedWidget("", xmSeparatorWidgetClass, form,
        XmNorientation, XmHORIZONTAL, XmNseparatorType, XmSHADOW_ETCHED_IN,
        XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
    // The parts are chained from the bottom: the row sits on the form's lower edge, the separator
    // on the row, and inner reaches down to the separator, so extra height goes to the text.
    XtVaSetValues(inner, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, sep, NULL);

    Widget defaultWidget = nullptr;
    Widget row = buildButtonRow(form, buttonLabels(labels, count, absSet), absDefault, &defaultWidget);
    XtAddCallback(form, XmNmapCallback, focusDefault, defaultWidget);
    XtVaSetValues(form, XmNinitialFocus, defaultWidget, NULL);
    XtAddEventHandler(form, StructureNotifyMask, False, dialogStructure, row);
    XtVaSetValues(sep, XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, row, NULL);
    xjtConditWidget = splash ? shell : form;

    if (buttonSet >= 0) {
        if (splash) {
            XtPopup(shell, XtGrabNone);
        } else {
            // Managing the form lays it out while the shell is still unmapped, so the centring has
            // real sizes to work with before the dialog appears.
            XtManageChild(form);
            centreRow(form, row);
            centreTextForm(textForm);
            XtSetMappedWhenManaged(shell, True);
            if (XtIsRealized(shell))
                XMapRaised(XtDisplay(shell), XtWindow(shell));
            XmProcessTraversal(defaultWidget, XmTRAVERSE_CURRENT);
        }
        // The size just laid out becomes the minimum, so that the user cannot shrink the window
        // until text or buttons are cut off.
        Dimension sw = widthOf(shell), sh = heightOf(shell);
        XtVaSetValues(shell, XmNminWidth, sw, XmNminHeight, sh, NULL);
    }

    if (defaultButton >= 0 && !splash) {
        WaitState st;
        st.cell = cell;
        XtAddCallback(form, XmNdestroyCallback, markGone, &st.dialogGone);
        XtAddCallback(pshell, XmNdestroyCallback, markGone, &st.parentGone);
        ForceUpdate(shell);
        if (xjtDeskTopCursor != None)
            XjtAddSolidCursor(row, xmPushButtonWidgetClass, xjtDeskTopCursor);
        XtAppContext app = XtWidgetToApplicationContext(shell);
        // The flags come first because processing events may free the form or the parent; once a
        // flag is set, the short-circuit keeps the later tests from touching the widgets or the
        // cell. Otherwise the wait ends when a button or the close request stores 0 or more.
        while (!st.dialogGone && !st.parentGone && !beingDestroyed(form) && !beingDestroyed(pshell) &&
               *cell < 0)
            XjtAppProcessEvents(app);
        if (st.dialogGone || st.parentGone || beingDestroyed(form) || beingDestroyed(pshell)) {
            if (!st.dialogGone) {
                *cell = -1;
                XtRemoveCallback(form, XmNdestroyCallback, markGone, &st.dialogGone);
            }
            if (!st.parentGone)
                XtRemoveCallback(pshell, XmNdestroyCallback, markGone, &st.parentGone);
            xjtConditWidget = nullptr;
            return -1;
        }
        XtRemoveCallback(form, XmNdestroyCallback, markGone, &st.dialogGone);
        XtRemoveCallback(pshell, XmNdestroyCallback, markGone, &st.parentGone);
        // Copied before the shell is destroyed, because destruction runs formDestroyed(), which
        // frees the cell.
        int value = *cell;
        XtPopdown(shell);
        XtDestroyWidget(shell);
        ForceUpdate(pshell);
        xjtConditWidget = nullptr;
        return value;
    }
    if (buttonSet < 0)
        return -1;
    ForceUpdate(form);
    if (cell)
        *cell = 0;
    return -1;
}

int XjtShowMessage(Widget parent, const char *title, int iconKind, const char *text)
{
    // Set 2 has no case of its own in buttonLabels() and so gives OK alone. The default is button
    // 1, and being positive it makes condit() wait.
    return condit(parent, title, iconKind, text, nullptr, 0, 1, iconKind == XJT_CONDIT_QUESTION ? 1 : 2);
}

void del_condit(void)
{
    Widget w = xjtConditWidget;
    if (!w)
        return;
    // Cleared first, so that a second call finds nothing to do even while the destruction is
    // pending.
    xjtConditWidget = nullptr;
    if (beingDestroyed(w))
        return;
    Widget shell = XtIsShell(w) ? w : XtParent(w);
    XtPopdown(shell);
    XFlush(XtDisplay(shell));
    Widget sp = XtParent(shell);
    if (sp && XtWindow(sp))
        ForceUpdate(sp);
    // If condit() is still waiting on this dialog, its loop notices the destruction and returns
    // -1.
    XtDestroyWidget(shell);
}

} // extern "C"
