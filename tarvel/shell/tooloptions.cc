// The option pages of a tool's divisions, their refresh and read-back, the
// modal options desk of one tool, and the IDE's own options dialog and the
// back ends' options dialog on top of it.
#include "tooloptions.h"

#include <X11/IntrinsicP.h>
#include <Xm/BulletinB.h>
#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MwmUtil.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/i18n.h"
#include "base/ini.h"
#include "base/strpkg.h"
#include "prjdialogs.h"
#include "prjnodes.h"
#include "protocol/originator.h"
#include "shell.h"
#include "toolcnf.h"
#include "toolkit/dialogs.h"
#include "toolkit/help.h"
#include "toolkit/icons.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/stddialogs.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winstate.h"
#include "varn.h"
#include "widgets/Folder.h"

// The kept desk of the IDE options dialog. AppShowToolOptions fills it, hides it between uses and
// sets it to null when the desk has gone.
XjtDesk *appOptionsDesk;

namespace {

// The types whose item is an IDECfgChoiceItem. The casts to that type rely on this list.
bool isChoice(int type)
{
    return type == IDECfgCheckBox || type == IDECfgList || type == IDECfgMenu || type == IDECfgRadioBox;
}

// A division may borrow the items of another one. Pages are built from and registered under the
// lender, so both divisions lead to the same page.
IDECfgDivision *resolve(IDECfgDivision *d) { return d && d->shared ? d->shared : d; }

// The pages that exist, by the division whose items they show.
std::unordered_map<IDECfgDivision *, AppDivisionPage *> &pages()
{
    // Allocated once and never deleted, so a destroy callback that runs late in the program's exit
    // still finds a live map.
    static auto *map = new std::unordered_map<IDECfgDivision *, AppDivisionPage *>;
    return *map;
}

// ---------------------------------------------------------------- busy cursor

struct BusyCursor {
    // Null means that no cursor is set, so release may be called early and the destructor then
    // does nothing.
    Widget shell = nullptr;
    explicit BusyCursor(Widget w)
    {
        shell = w ? XjtGetWMShell(w) : nullptr;
        // An unrealized shell has no window to set a cursor on.
        if (shell && XtIsRealized(shell) && xjtWaitCursor) {
            XDefineCursor(XtDisplay(shell), XtWindow(shell), xjtWaitCursor);
            // Sends the request at once; the slow work that follows may not reach the event loop
            // for a while.
            XFlush(XtDisplay(shell));
        } else {
            shell = nullptr;
        }
    }
    void release()
    {
        // The shell may have been destroyed or unrealized while the cursor was up, and its window
        // must not be used then.
        if (shell && !shell->core.being_destroyed && XtIsRealized(shell))
            XUndefineCursor(XtDisplay(shell), XtWindow(shell));
        shell = nullptr;
    }
    ~BusyCursor() { release(); }
};

// ---------------------------------------------------------------- item widgets

// The record a desk item of each kind keeps its widgets in.
Widget *togglesOf(XjtDeskItem *w) { return reinterpret_cast<XjtDeskToggles *>(w)->toggles; }
// These accessors are unchecked casts: the caller must have chosen the right one by the item's
// type.
int toggleCountOf(XjtDeskItem *w) { return reinterpret_cast<XjtDeskToggles *>(w)->count; }
XjtDeskOptionMenu *menuOf(XjtDeskItem *w) { return reinterpret_cast<XjtDeskOptionMenu *>(w); }
Widget listOf(XjtDeskItem *w) { return reinterpret_cast<XjtDeskList *>(w)->list; }
Widget textOf(XjtDeskItem *w) { return reinterpret_cast<XjtDeskEditField *>(w)->text; }

XtTranslations emptyTranslations()
{
    // Parsed once and shared by the toggles that get locked.
    static XtTranslations none = XtParseTranslationTable("");
    return none;
}

void cfgTextActivate(Widget w, XEvent *event, String *, Cardinal *)
{
    // Runs the field's activate callbacks as Motif would, then moves the focus on, so that Return
    // acts like leaving the field.
    XmAnyCallbackStruct cbs{XmCR_ACTIVATE, event};
    XtCallCallbacks(w, XmNactivateCallback, &cbs);
    XmProcessTraversal(w, XmTRAVERSE_NEXT_TAB_GROUP);
}

} // namespace

XtTranslations AppTextActivateTranslations(Widget w)
{
    static XtTranslations table = nullptr;
    if (!table) {
        // The action is registered once, in the application context of the first widget passed in,
        // and must be known before a table naming it is used. The second binding takes Return only
        // without Shift, Control, Meta or Alt. Used for one-row fields, since a field of several
        // rows needs Return for line breaks.
        static XtActionsRec actions[] = {{const_cast<char *>("cfg_text_activate"), cfgTextActivate}};
        XtAppAddActions(XtWidgetToApplicationContext(w), actions, XtNumber(actions));
        table = XtParseTranslationTable("#override :<Key>osfActivate:\t\t\tcfg_text_activate()\n"
                                        "~s ~c ~m ~a <Key>Return:\tcfg_text_activate()");
    }
    return table;
}

namespace {

// The choice a radio box or option menu shows: the last (radio box) or
// first (menu) set choice; with none set, the choice whose option text is
// empty, which stands for "none of the others"; else 0.
int shownChoice(const IDECfgChoiceItem *c, bool last)
{
    // Results count from 1, as the desk calls do. With the states 1, 0, 1 the search from the end
    // gives 3 and the search from the start gives 1.
    if (last) {
        for (int k = c->choiceCount - 1; k >= 0; k--)
            if (c->choices[k].state)
                return k + 1;
    } else {
        for (int k = 0; k < c->choiceCount; k++)
            if (c->choices[k].state)
                return k + 1;
    }
    // Reached only with no choice set: if the second of three choices has no option text, the
    // result is 2. The caller must handle 0.
    for (int k = 0; k < c->choiceCount; k++)
        if (!c->choices[k].option || !*c->choices[k].option)
            return k + 1;
    return 0;
}

// ---------------------------------------------------------------- tool tips

void tipEnter(Widget w, XtPointer text, XEvent *, Boolean *) { XjtShowTipLabel(w, static_cast<const char *>(text)); }
void tipLeave(Widget, XtPointer, XEvent *, Boolean *) { XjtHideTipLabel(); }
void freeTip(Widget, XtPointer text, XtPointer) { XtFree(static_cast<char *>(text)); }

void addTipText(Widget w, const char *text)
{
    // The translated text is copied because the enter handler needs it as long as the widget
    // lives. The destroy callback frees that same copy, so no one else may.
    char *copy = XtNewString(tvi18n_gettext(text));
    XtAddEventHandler(w, EnterWindowMask, False, tipEnter, copy);
    // A button press hides the tip as well, so it does not stay over whatever the click brings up.
    XtAddEventHandler(w, LeaveWindowMask | ButtonPressMask, False, tipLeave, nullptr);
    XtAddCallback(w, XmNdestroyCallback, freeTip, copy);
}

// "TOOL flag: `OPTION'" over a widget that sets OPTION.
void addTip(Widget w, const char *toolName, const char *option)
{
    // A widget without an option gets no tip. For the tool "cc" and the option "-g" the text
    // reads: cc flag: `-g'.
    if (w && option && *option)
        addTipText(w, (std::string(toolName ? toolName : "") + " flag: `" + option + "'").c_str());
}

// ---------------------------------------------------------------- browse buttons

struct Browse {
    // The item is borrowed from the model and must outlive the button. The record itself is
    // deleted by the button's destroy callback.
    IDECfgTextItem *item;
    Widget text;
};

void freeBrowse(Widget, XtPointer closure, XtPointer) { delete static_cast<Browse *>(closure); }

std::string widgetText(Widget text)
{
    // Motif returns an allocated copy, which is freed here so that callers need not care.
    char *s = XmTextGetString(text);
    std::string out = s ? s : "";
    XtFree(s);
    return out;
}

// The file chosen in a "Select a File" box over PARENT (pattern "*" in the
// projects home), or "" after Cancel.
std::string selectFile(Widget parent)
{
    std::string dir = appProjectsHome.empty() ? appHomeDir : appProjectsHome;
    XmString title = XmStringCreateLocalized(const_cast<char *>(tvi18n_gettext("Select a File")));
    XmString pattern = XmStringCreateLocalized(const_cast<char *>("*"));
    XmString directory = XmStringCreateLocalized(const_cast<char *>(dir.c_str()));
    Arg args[6];
    Cardinal n = 0;
    XtSetArg(args[n], XmNdialogTitle, title); n++;
    XtSetArg(args[n], XmNpattern, pattern); n++;
    XtSetArg(args[n], XmNdirectory, directory); n++;
    XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL); n++;
    // The box is created under its own dialog shell. The widget copies the strings passed to it,
    // so they can be freed straight after.
    Widget box = XmCreateFileSelectionDialog(XjtGetShell(parent), const_cast<char *>("selectFile"), args, n);
    XmStringFree(title);
    XmStringFree(pattern);
    XmStringFree(directory);
    // Lives on this function's stack and is written by the callbacks. That works because the
    // function does not return before the event loop below has ended.
    struct Answer {
        int done = 0;
        std::string file;
    } answer;
    XtAddCallback(box, XmNokCallback, [](Widget, XtPointer a, XtPointer data) {
        auto *cbs = static_cast<XmFileSelectionBoxCallbackStruct *>(data);
        char *file = nullptr;
        // The string conversion allocates the file name, so it is copied into the answer and
        // freed.
        if (cbs && XmStringGetLtoR(cbs->value, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &file) && file) {
            static_cast<Answer *>(a)->file = file;
            XtFree(file);
        }
        static_cast<Answer *>(a)->done = 1;
    }, &answer);
    XtAddCallback(box, XmNcancelCallback, [](Widget, XtPointer a, XtPointer) { static_cast<Answer *>(a)->done = 1; },
                  &answer);
    XtUnmanageChild(XmFileSelectionBoxGetChild(box, XmDIALOG_HELP_BUTTON));
    XtManageChild(box);
    XtAppContext app = XtWidgetToApplicationContext(box);
    // A nested event loop makes the call wait for the user. It also ends when the box is unmanaged
    // without an answer, and the result is then empty, as after Cancel.
    while (!answer.done && XtIsManaged(box))
        XtAppProcessEvent(app, XtIMAll);
    // The parent is the dialog shell made with the box; destroying it takes the box along.
    XtDestroyWidget(XtParent(box));
    return answer.file;
}

void browseActivated(Widget button, XtPointer closure, XtPointer)
{
    auto *b = static_cast<Browse *>(closure);
    IDECfgTextItem *t = b->item;
    std::string chosen;
    // The field picks the dialog: two or more rows edit a list of paths, kind 5 asks for a folder,
    // anything else for a file. A cancelled dialog returns from here with field and item
    // unchanged.
    if (t->rows >= 2) {
        char *paths = PrjEditPathsDialog(button, widgetText(b->text).c_str());
        if (!paths)
            return;
        chosen = paths;
        XtFree(paths);
    } else if (t->kind == 5) {
        // The folder dialog starts at what the field shows, or at the projects home when the field
        // is empty.
        std::string start = widgetText(b->text);
        char *dir = PrjSelectPathDialog(button, start.empty() ? appProjectsHome.c_str() : start.c_str());
        if (!dir)
            return;
        chosen = dir;
        XtFree(dir);
    } else {
        chosen = selectFile(button);
        if (chosen.empty())
            return;
    }
    XmTextSetString(b->text, const_cast<char *>(chosen.c_str()));
    // The item takes the new value at once, without waiting for the pages to be read. The chosen
    // text is a separate copy, so freeing the old value cannot touch it.
    XtFree(t->text);
    t->text = XtNewString(chosen.c_str());
    if (t->rows <= 1)
        XmTextSetInsertionPosition(b->text, XmTextGetLastPosition(b->text));
}

// The " Browse..." button of a file or folder field (desk item FIELD).
Widget addBrowseButton(Widget form, IDECfgTextItem *t, XjtDeskItem *field)
{
    Widget text = textOf(field);
    Dimension gap = 0;
    cm_pix(0.2f, 0, &gap, nullptr);
    XmString s = XmStringCreateLocalized(const_cast<char *>(tvi18n_gettext(" Browse...")));
    Arg args[16];
    Cardinal n = 0;
    XtSetArg(args[n], XmNlabelString, s); n++;
    // Beside a one-row field the button takes the field's top and bottom edges, so both are
    // equally high. With a negative layout the button sits at the form's right edge, otherwise it
    // follows the field after the gap. For a field of several rows it goes below, at the right.
    if (t->rows < 2) {
        Dimension h = 0;
        XtVaGetValues(field->widget, XmNheight, &h, NULL);
        XtSetArg(args[n], XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET); n++;
        XtSetArg(args[n], XmNtopWidget, field->widget); n++;
        XtSetArg(args[n], XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET); n++;
        XtSetArg(args[n], XmNbottomWidget, field->widget); n++;
        if (t->layout < 0) {
            XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
        } else {
            XtSetArg(args[n], XmNleftAttachment, XmATTACH_WIDGET); n++;
            XtSetArg(args[n], XmNleftWidget, field->widget); n++;
            XtSetArg(args[n], XmNleftOffset, gap); n++;
        }
    } else {
        XtSetArg(args[n], XmNtopAttachment, XmATTACH_WIDGET); n++;
        XtSetArg(args[n], XmNtopWidget, field->widget); n++;
        XtSetArg(args[n], XmNtopOffset, 2); n++;
        XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
    }
    Widget button = XtCreateManagedWidget("browseButton", xmPushButtonWidgetClass, form, args, n);
    XmStringFree(s);
    // The stretching field can be attached only now, since it ends at the button, which had to
    // exist first.
    if (t->rows < 2 && t->layout < 0)
        XtVaSetValues(field->widget, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, button, XmNrightOffset,
                      gap, NULL);
    if (t->rows >= 2)
        addTipText(button, "Show Edit Paths dialog");
    // The desk's extents make room for the button.
    XjtDesk *desk = field->desk;
    Dimension bw = 0, bh = 0;
    int left = 0, top = 0;
    XtVaGetValues(button, XmNwidth, &bw, XmNheight, &bh, NULL);
    XtVaGetValues(field->widget, XmNleftOffset, &left, XmNtopOffset, &top, NULL);
    // A field at 10 with width 200, a gap of 8 and a button of 70 needs 288, so an extent of 250
    // grows to 288 and one of 300 stays. Below a tall field the height grows in the same way, with
    // the 2 pixels of the top offset.
    if (t->rows < 2)
        desk->extentX = static_cast<unsigned short>(std::max<int>(desk->extentX, left + field->width + gap + bw));
    else
        desk->extentY = static_cast<unsigned short>(std::max<int>(desk->extentY, top + field->height + 2 + bh));
    // The callback needs both the item and the text widget. The destroy callback owns the record
    // from here on.
    auto *b = new Browse{t, text};
    XtAddCallback(button, XmNactivateCallback, browseActivated, b);
    XtAddCallback(button, XmNdestroyCallback, freeBrowse, b);
    return button;
}


// ---------------------------------------------------------------- pages

// Consecutive NUL-terminated labels of a choice item's choices.
std::string choiceLabels(const IDECfgChoiceItem *c)
{
    std::string out;
    // A choice without a label still adds its NUL, so label and choice numbers stay in step: "A",
    // none, "B" becomes A, NUL, NUL, B, NUL. The embedded NULs are why the callers pass the count
    // along.
    for (int k = 0; k < c->choiceCount; k++) {
        out += c->choices[k].label ? c->choices[k].label : "";
        out += '\0';
    }
    return out;
}

// The dialog record the model keeps in an item while its widgets exist:
// the container, the widgets that set it and their translations.
IDECfgItemDialog *newDialogRecord(Widget container, XtTranslations translations, const Widget *widgets, int count,
                                  const Widget *buttons, int buttonCount)
{
    // The record starts zeroed, so absent arrays stay null with a count of 0. The widget arrays
    // are copied because callers pass the address of a local variable or an array the desk item
    // holds.
    auto *d = reinterpret_cast<IDECfgItemDialog *>(XtCalloc(1, sizeof(IDECfgItemDialog)));
    d->container = container;
    d->translations = translations;
    if (count > 0) {
        d->widgets = reinterpret_cast<Widget *>(XtCalloc(static_cast<Cardinal>(count), sizeof(Widget)));
        std::copy(widgets, widgets + count, d->widgets);
        d->widgetCount = count;
    }
    if (buttonCount > 0) {
        d->buttons = reinterpret_cast<Widget *>(XtCalloc(static_cast<Cardinal>(buttonCount), sizeof(Widget)));
        std::copy(buttons, buttons + buttonCount, d->buttons);
        d->buttonCount = buttonCount;
    }
    return d;
}

void freeDialogRecord(IDECfgItem *it)
{
    IDECfgItemDialog *d = it->dialog;
    // Labels and separators never got a record, and a second call finds none, so both end here.
    if (!d)
        return;
    XtFree(reinterpret_cast<char *>(d->widgets));
    XtFree(reinterpret_cast<char *>(d->buttons));
    XtFree(reinterpret_cast<char *>(d));
    it->dialog = nullptr;
    // Only an edit box is a text item, so the type is checked before the cast. The button widget
    // itself is not destroyed here.
    if (it->type == IDECfgEditBox)
        reinterpret_cast<IDECfgTextItem *>(it)->browse = nullptr;
}

// Cuts the page off its items and the registry; the widgets stay.
void detach(AppDivisionPage *page)
{
    // Must run while the items still exist, because their records are reached through them.
    // Afterwards the page has a count of 0, so a second call has nothing to free.
    for (int i = 0; i < page->count; i++)
        freeDialogRecord(page->items[i].item);
    XtFree(reinterpret_cast<char *>(page->items));
    page->items = nullptr;
    page->count = 0;
    auto found = pages().find(page->division);
    // The registry entry is removed only if it still names this page. A newer page of the same
    // division may have taken the place and must stay registered.
    if (found != pages().end() && found->second == page)
        pages().erase(found);
}

// Runs when the page's form is destroyed, by whatever way, and is the place where a finished
// page's record is freed.
void pageDestroyed(Widget, XtPointer closure, XtPointer)
{
    auto *page = static_cast<AppDivisionPage *>(closure);
    detach(page);
    XtFree(reinterpret_cast<char *>(page));
}

// A text field that cannot be changed: not editable, no cursor, no
// keyboard traversal, on the page's background.
void lockTextField(Widget text)
{
    Pixel bg = 0;
    // The colour comes from the text widget's grandparent, so the field looks like plain text on
    // the page.
    XtVaGetValues(XtParent(XtParent(text)), XmNbackground, &bg, NULL);
    XtVaSetValues(text, XmNtraversalOn, False, XmNeditable, False, XmNcursorPositionVisible, False, XmNbackground,
                  bg, NULL);
}

void lockToggle(Widget w)
{
    // The toggle's translations are replaced and its sensitivity is left alone, so it is not drawn
    // greyed out.
    XtVaSetValues(w, XtNtranslations, emptyTranslations(), NULL);
}

// A list made before its frame had a size asks for its rows again, and
// its frame for the list's scrolled window; the item's size follows.
void fitList(XjtDeskItem *w, int rows)
{
    Widget list = listOf(w), scrolled = XtParent(list), title = reinterpret_cast<XjtDeskList *>(w)->title;
    XtVaSetValues(list, XmNvisibleItemCount, rows, NULL);
    XtWidgetGeometry want{};
    // Asks the scrolled window what size it would like now that the row count is set.
    XtQueryGeometry(scrolled, nullptr, &want);
    Dimension shadow = 0, titleHeight = 0;
    XtVaGetValues(w->widget, XmNshadowThickness, &shadow, NULL);
    if (title)
        XtVaGetValues(title, XmNheight, &titleHeight, NULL);
    // The width never shrinks below what the item already had. With a wish of 120 by 80, a shadow
    // of 2 and a title of 15, the frame gets 124 by 84, or keeps its 150 if it was that wide.
    Dimension width = std::max<Dimension>(want.width + 2 * shadow, w->width);
    Dimension height = want.height + 2 * shadow;
    XtVaSetValues(w->widget, XmNwidth, width, XmNheight, height, NULL);
    w->width = width;
    // The frame's height leaves out the title, but the item's height includes it, 99 in that
    // example, because the next item is placed by the item's size.
    w->height = height + titleHeight;
}

// Makes the widgets of item IT at X, Y (centimetres) in the desk's work
// form; returns the desk item, NULL for an unknown type.
XjtDeskItem *makeItem(XjtDesk *desk, IDECfgItem *it, float x, float y, bool tips, const char *toolName)
{
    // Each branch hands the address of this pointer to a desk call that fills it in. It stays null
    // on failure, which the caller takes as a reason to drop the whole page.
    XjtDeskItem *w = nullptr;
    if (isChoice(it->type)) {
        auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
        // Must stay alive through the desk call below, which gets a pointer into it.
        std::string labels = choiceLabels(c);
        int initial = 1;
        // No break: the last set choice wins, so the states 0, 1, 1 give 3. With none set it stays
        // 1.
        for (int k = 0; k < c->choiceCount; k++)
            if (c->choices[k].state)
                initial = k + 1;
        const char *label = it->label ? it->label : "";
        if (it->type == IDECfgList) {
            SetScrolledList(desk, x, y, label, labels.data(), c->choiceCount, c->visibleRows, initial, &w);
            if (!w)
                return nullptr;
            Widget list = listOf(w);
            // The visible row count may be 0 in the model, but the list needs at least one row.
            fitList(w, std::max(c->visibleRows, 1));
            it->dialog = newDialogRecord(w->widget, reinterpret_cast<XjtDeskList *>(w)->translations, &list, 1,
                                         nullptr, 0);
            // The choices of a list are not widgets of their own, so the whole list gets one tip
            // with the prefix.
            if (tips && c->prefix)
                addTip(list, toolName, c->prefix);
            return w;
        }
        if (it->type == IDECfgCheckBox) {
            // Holds at least one element, so that the pointer passed on is usable even without
            // choices.
            std::vector<int> states(static_cast<size_t>(std::max(c->choiceCount, 1)));
            for (int k = 0; k < c->choiceCount; k++)
                states[static_cast<size_t>(k)] = c->choices[k].state;
            SetCheckBox(desk, x, y, label, labels.data(), c->choiceCount, states.data(), &w);
        } else if (it->type == IDECfgMenu) {
            int shown = shownChoice(c, true);
            SetOptionMenu(desk, x, y, label, nullptr, labels.data(), c->choiceCount, shown ? shown : 1, &w);
        } else {
            // The radio box counts from 1, so a result of 0 falls back to the first button.
            int shown = shownChoice(c, true);
            SetRadioBox(desk, x, y, label, labels.data(), c->choiceCount, shown ? shown : 1, &w);
        }
        if (!w)
            return nullptr;
        Widget *setters;
        int count;
        XtTranslations translations;
        if (it->type == IDECfgMenu) {
            XjtDeskOptionMenu *m = menuOf(w);
            Widget menu = w->widget;
            // For a menu the record names the menu as the one widget and its entries as buttons.
            // In a check box or radio box the toggles themselves are the widgets.
            it->dialog = newDialogRecord(w->widget, m->translations, &menu, 1, m->entries, m->count);
            setters = m->entries;
            count = m->count;
            translations = m->translations;
        } else {
            setters = togglesOf(w);
            count = toggleCountOf(w);
            translations = reinterpret_cast<XjtDeskToggles *>(w)->translations;
            it->dialog = newDialogRecord(w->widget, translations, setters, count, nullptr, 0);
        }
        // Bounded by both counts, since the desk item may hold fewer widgets than the model has
        // choices.
        for (int k = 0; k < c->choiceCount && k < count; k++) {
            if (!c->choices[k].sensitive)
                lockToggle(setters[k]);
            // A choice's tip shows the flag as it is put together: the prefix "-O" and the option
            // "2" give "-O2". A choice without option text gets none.
            if (tips && c->choices[k].option && *c->choices[k].option)
                addTip(setters[k], toolName,
                       (std::string(c->prefix ? c->prefix : "") + c->choices[k].option).c_str());
        }
        return w;
    }
    switch (it->type) {
    case IDECfgCheckButton: {
        auto *t = reinterpret_cast<IDECfgToggleItem *>(it);
        int state = t->state;
        std::string label = it->label ? it->label : "";
        // A single toggle is made as a check box of one choice. The item's label goes to the
        // toggle, and the box has no title.
        SetCheckBox(desk, x, y, nullptr, label.c_str(), 1, &state, &w);
        if (!w)
            return nullptr;
        Widget toggle = togglesOf(w)[0];
        it->dialog = newDialogRecord(w->widget, reinterpret_cast<XjtDeskToggles *>(w)->translations, &toggle, 1,
                                     nullptr, 0);
        if (!t->sensitive)
            lockToggle(toggle);
        if (tips)
            addTip(toggle, toolName, t->option);
        return w;
    }
    case IDECfgEditBox: {
        auto *t = reinterpret_cast<IDECfgTextItem *>(it);
        // A row count of 0 or less is treated as a one-row field.
        int rows = std::max(t->rows, 1);
        std::string value;
        // A one-row folder field shows the expanded path, and the text as stored when the
        // expansion gives nothing. With no text at all, kind 1 starts at "0" and kind 2 at "0.".
        if (t->text && t->kind == 5 && rows == 1) {
            char *absolute = PrjExpandPath(t->text, nullptr);
            value = absolute ? absolute : t->text;
            XtFree(absolute);
        } else if (t->text) {
            value = t->text;
        } else if (t->kind == 1) {
            value = "0";
        } else if (t->kind == 2) {
            value = "0.";
        }
        // No columns would make a display-only field; whether the item can
        // be changed is its sensitivity.
        int columns = t->layout ? t->layout : 20;
        SetEditMultiField(desk, x, y, it->label ? it->label : "", t->width, const_cast<char *>(value.c_str()), 0,
                          rows * 10000, rows, columns, &w);
        if (!w)
            return nullptr;
        Widget text = textOf(w);
        // Kinds 1 and 2 have their input checked while it is typed, each with its own mode. Server
        // port options are exempt from the check for kind 1; AppCheckServerPorts looks at them
        // when the dialog is answered with OK.
        if (t->kind == 1 && !AppIsServerPortOption(t->prefix))
            XtAddCallback(text, XmNmodifyVerifyCallback, XjtTextVerifyCallback, reinterpret_cast<XtPointer>(2));
        else if (t->kind == 2)
            XtAddCallback(text, XmNmodifyVerifyCallback, XjtTextVerifyCallback, reinterpret_cast<XtPointer>(4));
        // A file or folder field takes what is typed or pasted as it is: the
        // option string quotes a value with blanks.
        if (rows == 1)
            XtOverrideTranslations(text, AppTextActivateTranslations(text));
        it->dialog = newDialogRecord(w->widget, reinterpret_cast<XjtDeskEditField *>(w)->translations, &text, 1,
                                     nullptr, 0);
        it->dialog->background = reinterpret_cast<XjtDeskEditField *>(w)->background;
        // The button is made in the desk's work form, which is the page's form while
        // AppCreateDivisionPage runs.
        if (t->kind == 4 || t->kind == 5)
            t->browse = addBrowseButton(desk->work, t, w);
        // A locked field must not be changed through its Browse button either, so both are closed
        // off.
        if (!t->sensitive) {
            lockTextField(text);
            if (t->browse)
                XtSetSensitive(t->browse, False);
        }
        if (tips)
            addTip(text, toolName, t->prefix);
        return w;
    }
    // Labels and separators set nothing, so they get neither a dialog record nor a tip.
    case IDECfgLabel:
        return SetLabel(desk, x, y, it->label ? it->label : "", &w);
    case IDECfgSeparator: {
        // A separator keeps its style as a number in the label: "3" gives style 3. No label, 0 or
        // text that is not a number gives 1.
        int style = it->label ? atoi(it->label) : 1;
        return SetSeparator(desk, x, y, reinterpret_cast<IDECfgSeparatorItem *>(it)->length, style ? style : 1, &w);
    }
    default:
        return nullptr;
    }
}

bool alignableField(const IDECfgItem *it)
{
    // The type must be checked before the cast. After that, only one-row fields of the kinds 0 to
    // 3 with a label width of 0 qualify.
    if (it->type != IDECfgEditBox)
        return false;
    auto *t = reinterpret_cast<const IDECfgTextItem *>(it);
    return t->rows <= 1 && t->kind >= 0 && t->kind <= 3 && t->width == 0;
}

// Single-line fields with labels of their natural width line up: every
// label gets the width of the widest, its text at the end.
void alignLabels(AppDivisionPage *page)
{
    Dimension widest = 0;
    std::vector<XjtDeskEditField *> fields;
    for (int i = 0; i < page->count; i++) {
        // All or nothing: one other item on the page, such as a separator, leaves the labels as
        // they are. Since widths are only measured in this loop, nothing has changed yet at that
        // point.
        if (!alignableField(page->items[i].item))
            return;
        auto *f = reinterpret_cast<XjtDeskEditField *>(page->items[i].widgets);
        fields.push_back(f);
        if (f->label) {
            Dimension w = 0;
            XtVaGetValues(f->label, XmNwidth, &w, NULL);
            widest = std::max(widest, w);
        }
    }
    for (XjtDeskEditField *f : fields) {
        // Without turning recomputeSize off, the label would shrink back to its text. Labels 40,
        // 75 and 60 wide all end up 75 wide.
        if (f->label)
            XtVaSetValues(f->label, XmNrecomputeSize, False, XmNwidth, widest, XmNalignment, XmALIGNMENT_END, NULL);
        // Long values show their beginning here.
        XmTextSetInsertionPosition(f->text, 0);
        XmTextShowPosition(f->text, 0);
    }
}

// Called when the keyboard focus moves to a widget outside the visible part of the page. It
// scrolls that widget into view with a margin of 20 pixels.
void traverseObscured(Widget sw, XtPointer, XtPointer data)
{
    auto *cbs = static_cast<XmTraverseObscuredCallbackStruct *>(data);
    if (cbs && cbs->traversal_destination)
        XmScrollVisible(sw, cbs->traversal_destination, 20, 20);
}

} // namespace

// ---------------------------------------------------------------- pages

AppDivisionPage *AppCreateDivisionPage(XjtDesk *desk, Widget parent, IDECfgDivision *division, Boolean tips)
{
    // Items, tool name and registration come from the resolved division, while the macro name
    // below is taken from the division that was asked for.
    IDECfgDivision *div = resolve(division);
    if (!XjtDeskIsValid(desk) || !parent || !div)
        return nullptr;
    const char *toolName = div->tool && div->tool->name ? div->tool->name : "";
    auto *page = reinterpret_cast<AppDivisionPage *>(XtCalloc(1, sizeof(AppDivisionPage)));
    page->division = div;
    Widget itemsForm = parent;
    if (tips) {
        // Only a page with tips gets its own form, macro label and scrolled window. The form is
        // created unmanaged and managed when its items are complete, so it is laid out once.
        page->form = XtVaCreateWidget("divisionPage", xmFormWidgetClass, parent, XmNmarginWidth, 15, XmNmarginHeight,
                                      2, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                      XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
        if (division->macro && *division->macro) {
            std::string text = std::string("Makefile macro - ") + division->macro;
            XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
            page->macroLabel = XtVaCreateManagedWidget("macroLabel", xmLabelWidgetClass, page->form, XmNlabelString,
                                                       s, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                                                       XmATTACH_FORM, NULL);
            XmStringFree(s);
        }
        page->scrolled = XtVaCreateManagedWidget(
            "divisionScroll", xmScrolledWindowWidgetClass, page->form, XmNscrollingPolicy, XmAUTOMATIC,
            XmNtopAttachment, page->macroLabel ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, page->macroLabel,
            XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
            XmATTACH_FORM, NULL);
        Widget hsb = nullptr, vsb = nullptr;
        // The scroll bars are taken out of keyboard traversal, so that Tab goes from item to item.
        XtVaGetValues(page->scrolled, XmNhorizontalScrollBar, &hsb, XmNverticalScrollBar, &vsb, NULL);
        if (hsb)
            XtVaSetValues(hsb, XmNtraversalOn, False, NULL);
        if (vsb)
            XtVaSetValues(vsb, XmNtraversalOn, False, NULL);
        XtAddCallback(page->scrolled, XmNtraverseObscuredCallback, traverseObscured, nullptr);
        itemsForm = XtVaCreateManagedWidget("divisionItems", xmFormWidgetClass, page->scrolled, NULL);
    } else {
        page->form = parent;
    }

    // The desk calls create their widgets in the desk's work form. It is pointed at this page
    // while the items are made and must be put back on success and on failure.
    Widget work = desk->work;
    // The desk's extents grow by the page (relative to its own form).
    unsigned short extentX = desk->extentX, extentY = desk->extentY;
    desk->work = itemsForm;
    // Room for as many items as the division names. Empty slots are skipped, so the page's count
    // may end up lower and is the one to loop by.
    page->items = reinterpret_cast<AppPageItem *>(
        XtCalloc(static_cast<Cardinal>(std::max(div->itemCount, 1)), sizeof(AppPageItem)));
    float px = 0, py = 0, pw = 0, ph = 0;
    bool failed = false;
    for (int i = 0; i < div->itemCount && !failed; i++) {
        IDECfgItem *it = div->items[i];
        if (!it)
            continue;
        float x = it->x, y = it->y;
        // Negative coordinates are distances from the item before. With both negative the item
        // goes on the same row: after an item at x 1 with width 3, an x of -0.5 gives 4.5, and y
        // is that item's own.
        if (x < 0 && y < 0) {
            y = py;
            x = px + pw - x;
        } else {
            if (x < 0)
                x = px + pw - x;
            // A negative y alone starts below the item before: at y 2 with height 1, a y of -0.5
            // gives 3.5. For the first item the remembered position and size are 0, so -1 means 1.
            if (y < 0)
                y = py + ph - y;
        }
        XjtDeskItem *w = makeItem(desk, it, x, y, tips, toolName);
        if (!w) {
            failed = true;
            break;
        }
        // Recorded as soon as it is made, so that detach also frees its dialog record if a later
        // item fails.
        page->items[page->count++] = AppPageItem{it, w};
        GetDeskItemSize(w, &pw, &ph);
        px = x;
        py = y;
        // A hidden item is unmanaged only after its size was taken, so it keeps its place and the
        // items after it do not move up.
        if (it->flags)
            XtUnmanageChild(w->widget);
    }
    desk->work = work;
    // One item that cannot be made undoes the whole page: extents back, records freed, own form
    // destroyed. Without tips the widgets made so far stay in the caller's form.
    if (failed) {
        desk->extentX = extentX;
        desk->extentY = extentY;
        detach(page);
        if (tips)
            XtDestroyWidget(page->form);
        // Freed directly, because the destroy callback that otherwise frees the page has not been
        // added yet.
        XtFree(reinterpret_cast<char *>(page));
        condit(XtIsRealized(parent) ? parent : nullptr, "Error", XJT_CONDIT_ERROR, "Internal error:\nInvalid type of division object!", nullptr, 0, 1,
               2);
        return nullptr;
    }
    alignLabels(page);
    if (AppDivisionPage *old = AppDivisionPageOf(div))
        detach(old);
    pages()[div] = page;
    // From here the form's destruction frees the page. Without tips the form is the caller's, so
    // the page record lives as long as that form.
    XtAddCallback(page->form, XmNdestroyCallback, pageDestroyed, page);
    if (tips)
        XtManageChild(page->form);
    return page;
}

AppDivisionPage *AppDivisionPageOf(IDECfgDivision *division)
{
    // Looked up under the lending division, as it was registered. A null division finds nothing.
    auto found = pages().find(resolve(division));
    return found == pages().end() ? nullptr : found->second;
}

void AppDestroyDivisionPage(AppDivisionPage *page)
{
    if (!page)
        return;
    // Destroying the form runs pageDestroyed, which frees the record. Without a form of its own
    // the record stays, emptied, until the caller's form is destroyed. Either way the caller
    // should not use the page after this.
    detach(page);
    // A page without tips lives in its caller's form, which stays.
    if (page->scrolled)
        XtDestroyWidget(page->form);
}

void AppRefreshDivisionWidgets(IDECfgDivision *division)
{
    AppDivisionPage *page = AppDivisionPageOf(division);
    if (!page)
        return;
    // The way from the model to the widgets; readPage is the way back. Items are shown or hidden
    // by their flags first, then set from their values.
    for (int i = 0; i < page->count; i++) {
        IDECfgItem *it = page->items[i].item;
        XjtDeskItem *w = page->items[i].widgets;
        if (it->flags)
            XtUnmanageChild(w->widget);
        else
            XtManageChild(w->widget);
        // Cast before the type is known, so it may be used only in the cases for choice items.
        auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
        switch (it->type) {
        case IDECfgCheckBox:
            // The last argument is False, so setting a toggle from the program does not run its
            // value-changed callbacks.
            for (int k = 0; k < c->choiceCount && k < toggleCountOf(w); k++)
                XmToggleButtonSetState(togglesOf(w)[k], c->choices[k].state != 0, False);
            break;
        case IDECfgCheckButton:
            XmToggleButtonSetState(togglesOf(w)[0], reinterpret_cast<IDECfgToggleItem *>(it)->state != 0, False);
            break;
        case IDECfgEditBox: {
            auto *t = reinterpret_cast<IDECfgTextItem *>(it);
            Widget text = textOf(w);
            XmTextSetString(text, t->text ? t->text : const_cast<char *>(""));
            if (t->rows <= 1)
                XmTextSetInsertionPosition(text, XmTextGetLastPosition(text));
            break;
        }
        case IDECfgList: {
            Widget list = listOf(w);
            // The old selection is cleared first, since the loop below only adds the set choices.
            XmListDeselectAllItems(list);
            for (int k = 0; k < c->choiceCount; k++)
                if (c->choices[k].state)
                    XmListSelectPos(list, k + 1, False);
            break;
        }
        case IDECfgMenu: {
            XjtDeskOptionMenu *m = menuOf(w);
            int shown = shownChoice(c, false);
            // Choices count from 1 and entries from 0. The widget's history and the item's own
            // record are both set, because changing the resource does not activate a button.
            if (shown > 0 && shown <= m->count) {
                XtVaSetValues(w->widget, XmNmenuHistory, m->entries[shown - 1], NULL);
                m->chosen = shown;
            }
            break;
        }
        case IDECfgRadioBox:
            // With nothing to show, the radio box keeps the button it has.
            if (int shown = shownChoice(c, true))
                ChangeRadioBox(w, shown);
            break;
        default:
            break;
        }
    }
}

void AppRefreshToolWidgets(IDECfgTool *tool)
{
    // A null tool ends the loop before it starts, and divisions without a page are passed over.
    for (int d = 0; tool && d < tool->divisionCount; d++)
        AppRefreshDivisionWidgets(tool->divisions[d]);
}

namespace {

// Reads the widgets of PAGE into its items.
void readPage(AppDivisionPage *page)
{
    for (int i = 0; i < page->count; i++) {
        IDECfgItem *it = page->items[i].item;
        XjtDeskItem *w = page->items[i].widgets;
        auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
        // The chosen position, counted from 1, for the types where one choice holds. It stays 0
        // when nothing is chosen.
        int selected = 0;
        switch (it->type) {
        case IDECfgCheckBox: {
            // Sized by the toggles, not by the choices, because the call fills in one state for
            // each toggle.
            std::vector<int> states(static_cast<size_t>(std::max(toggleCountOf(w), 1)));
            GetCheckBox(w, states.data());
            for (int k = 0; k < c->choiceCount && k < toggleCountOf(w); k++)
                c->choices[k].state = states[static_cast<size_t>(k)] ? 1 : 0;
            // The continue matters: the loop at the end would otherwise set the choices as if just
            // one could be on.
            continue;
        }
        case IDECfgCheckButton:
            reinterpret_cast<IDECfgToggleItem *>(it)->state = XmToggleButtonGetState(togglesOf(w)[0]) ? 1 : 0;
            continue;
        case IDECfgEditBox: {
            auto *t = reinterpret_cast<IDECfgTextItem *>(it);
            std::string text = widgetText(textOf(w));
            // An unchanged text keeps its old string. An emptied field is stored as null, not as
            // an empty string, and a null text compares as empty.
            if (text != (t->text ? t->text : "")) {
                XtFree(t->text);
                t->text = text.empty() ? nullptr : XtNewString(text.c_str());
            }
            continue;
        }
        case IDECfgList:
            GetScrolledList(w, &selected);
            break;
        case IDECfgMenu: {
            // The shown button, also when the program set it.
            XjtDeskOptionMenu *m = menuOf(w);
            Widget history = nullptr;
            XtVaGetValues(w->widget, XmNmenuHistory, &history, NULL);
            for (int k = 0; k < m->count; k++)
                if (m->entries[k] == history)
                    selected = k + 1;
            break;
        }
        case IDECfgRadioBox:
            GetRadioBox(w, &selected);
            break;
        default:
            // Labels and separators must not reach the loop below, since they are not choice
            // items.
            continue;
        }
        // Sets the chosen one and clears the rest: position 2 of three gives 0, 1, 0, and position
        // 0 clears them all.
        for (int k = 0; k < c->choiceCount; k++)
            c->choices[k].state = k + 1 == selected;
    }
}

} // namespace

const char *AppReadToolWidgets(IDECfgTool *tool, std::string &buffer)
{
    // The result points into the caller's buffer and is valid until that is changed or goes away.
    buffer.clear();
    if (!tool)
        return buffer.c_str();
    // The string is the model's own, built from the settings just read.
    auto append = [&buffer](const char *piece) {
        // Empty pieces add no blank: "-g", nothing and "-O2" become "-g -O2".
        if (!piece || !*piece)
            return;
        if (!buffer.empty())
            buffer += ' ';
        buffer += piece;
    };
    for (int d = 0; d < tool->divisionCount; d++) {
        IDECfgDivision *division = tool->divisions[d];
        if (!division)
            continue;
        // A division whose page is not built keeps its settings from the model, but still adds its
        // part to the string.
        if (AppDivisionPage *page = AppDivisionPageOf(division))
            readPage(page);
        char *text = IDECfgDivisionToString(division);
        append(text);
        XtFree(text);
    }
    append(tool->extraOptions);
    // The conversion works in place on a C string, so it gets a writable copy with its own
    // terminator.
    std::vector<char> normal(buffer.begin(), buffer.end());
    normal.push_back('\0');
    stpcvt(normal.data(), STP_STANDARD);
    buffer = normal.data();
    return buffer.c_str();
}

char *AppCollectToolOptions(IDECfgTool *tool)
{
    std::string buffer;
    AppReadToolWidgets(tool, buffer);
    // No options at all are given as null, not as an empty string. Otherwise the caller owns the
    // copy and frees it with XtFree.
    return buffer.empty() ? nullptr : XtNewString(buffer.c_str());
}

// ---------------------------------------------------------------- options desk

namespace {

const char *divisionLabel(const IDECfgDivision *d)
{
    // An empty label counts as none, and the result is never null.
    return d->label && *d->label ? d->label : d->name ? d->name : "";
}

// The help page and the description of the folder's shown page.
void showPageTitle(XjtDesk *desk, Widget page)
{
    if (!page)
        return;
    XtPointer title = nullptr;
    // The user data is the text that makeOptionsDesk stored in the page's frame. The widget holds
    // only the pointer, so the division must keep its strings as long as the desk exists.
    XtVaGetValues(page, XmNuserData, &title, NULL);
    XjtSetShortHelp(desk->dialog, title ? static_cast<const char *>(title) : "");
    if (XtIsRealized(desk->dialog))
        XjtSetHelpData(desk->dialog, nullptr, XtName(page), nullptr);
}

void pageChanged(Widget folder, XtPointer closure, XtPointer)
{
    auto *desk = static_cast<XjtDesk *>(closure);
    // The callback may come while the desk is going away, so the desk is checked before use.
    if (XjtDeskIsValid(desk))
        showPageTitle(desk, XmFolderGetActivePageWidget(folder));
}

void setFolderPage(Widget folder, int page)
{
    // A desk with a single division has no folder, and then there is no page to change.
    if (folder)
        XmFolderSetActivePage(folder, XmFolderGetFolderIdByPageNumber(folder, page), False);
}

// The desk of TOOL's pages; NULL when it cannot be made.
XjtDesk *makeOptionsDesk(Widget parent, const char *title, IDECfgTool *tool, int page)
{
    // The title is the one passed in, else the label of the only division, else "Options".
    std::string shown = title && *title ? title
                        : tool->divisionCount == 1 && tool->divisions[0] ? divisionLabel(tool->divisions[0])
                                                                         : "Options";
    XjtDesk *desk = nullptr;
    CreateDesk(parent, 2.0f, 2.0f, shown.c_str(), &desk);
    if (!desk)
        return nullptr;
    Widget shell = XtParent(desk->dialog);
    // The window manager's close button does not take the dialog down by itself.
    XtVaSetValues(shell, XmNmwmDecorations, MWM_DECOR_ALL, XmNmwmFunctions, MWM_FUNC_ALL, XmNdeleteResponse,
                  XmDO_NOTHING, NULL);
    // Starts from nothing, so that after the pages are made the extents tell the size of the
    // largest.
    desk->extentX = desk->extentY = 0;
    if (tool->divisionCount == 1) {
        XtVaSetValues(desk->work, XmNmarginWidth, 10, XmNmarginHeight, 10, NULL);
        // A single division is laid straight into the desk, without a folder or tabs.
        AppCreateDivisionPage(desk, desk->work, tool->divisions[0], False);
        return desk;
    }
    Arg args[10];
    Cardinal n = 0;
    XtSetArg(args[n], XmNdoTraversal, False); n++;
    XtSetArg(args[n], XmNmarginWidth, 5); n++;
    XtSetArg(args[n], XmNmarginHeight, 5); n++;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNbottomAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
    Widget folder = XmCreateFolder(desk->work, const_cast<char *>("Tab"), args, n);
    std::vector<Widget> forms;
    for (int d = 0; d < tool->divisionCount; d++) {
        IDECfgDivision *division = tool->divisions[d];
        if (!division)
            continue;
        const char *label = tvi18n_gettext(divisionLabel(division));
        // The IDE's own pages have long titles: their tabs show the short
        // names, so that every tab fits, and the title goes to the status
        // line when the page is shown.
        const char *tab = tool->optionsTool && division->name && *division->name ? tvi18n_gettext(division->name)
                                                                                   : label;
        XmString s = XmStringCreateLocalized(const_cast<char *>(tab));
        // The frame is the folder's page. Its widget name is the translated label, which
        // showPageTitle passes on as the help page, and its user data is the text for the status
        // line.
        Widget frame = XtVaCreateManagedWidget(
            label, xmFrameWidgetClass, folder, XmNfolderLabelString, s, XmNshadowThickness, 2, XmNshadowType,
            XmSHADOW_ETCHED_IN, XmNfolderMarginWidth, 5, XmNfolderMarginHeight, 5, XmNmarginWidth, 10,
            XmNmarginHeight, 10, XmNuserData, division->second ? division->second : division->label, NULL);
        XmStringFree(s);
        // The page keeps its own size inside a board that the folder may
        // size as it likes.
        Widget board = XtVaCreateManagedWidget("pageBoard", xmBulletinBoardWidgetClass, frame, XmNmarginWidth, 0,
                                               XmNmarginHeight, 0, XmNshadowThickness, 0, NULL);
        // Left unmanaged until the final size is known, which depends on the pages still to come.
        Widget form = XtVaCreateWidget("page", xmFormWidgetClass, board, NULL);
        AppCreateDivisionPage(desk, form, division, False);
        forms.push_back(form);
    }
    // The folder asks for its largest page with the folder and page
    // margins, frame shadows and margins around it and the tabs above.
    int around = 2 * (5 + 5 + 2 + 10);
    // The sum above is 44. The tab height is used below only if it is under 1000; otherwise 30
    // stands in for it.
    Dimension tabs = XmFolderGetTabsHeight(folder);
    // Every page gets the size of the largest (fields that stretch to the
    // right edge and their browse buttons fill what is left).
    Dimension browse = 0;
    cm_pix(2.0f, 0, &browse, nullptr);
    // The width has 2 cm to spare for Browse buttons.
    Dimension width = desk->extentX + browse, height = desk->extentY + 10;
    for (Widget form : forms) {
        // With the resize policy off, the form keeps this size whatever its children ask for.
        XtVaSetValues(form, XmNwidth, width, XmNheight, height, XmNresizePolicy, XmRESIZE_NONE, NULL);
        XtManageChild(form);
    }
    // Pages of 500 by 300 with tabs of 28 make a folder of 544 by 372, and the dialog then asks
    // for 564 by 442.
    Dimension folderWidth = width + around, folderHeight = height + around + (tabs < 1000 ? tabs : 30);
    XtVaSetValues(folder, XmNwidth, folderWidth, XmNheight, folderHeight, NULL);
    // The dialog asks for the folder and the button row below it.
    XtVaSetValues(desk->dialog, XmNwidth, folderWidth + 20, XmNheight, folderHeight + 70, NULL);
    XtManageChild(folder);
    // The page is chosen before the callback is added, so pageChanged does not run for it. The
    // caller sets the first title itself.
    setFolderPage(folder, page);
    XtAddCallback(folder, XmNchangePageCallback, pageChanged, desk);
    return desk;
}

} // namespace

Widget AppToolOptionsFolder(XjtDesk *desk)
{
    // Finds the folder by the name it was created with, so the two must agree. The result is null
    // for an invalid desk and for one without a folder.
    return XjtDeskIsValid(desk) ? XtNameToWidget(desk->work, "Tab") : nullptr;
}

int AppShowToolOptions(Widget parent, Widget transient, XjtDesk **holder, const char *title, IDECfgTool *tool,
                       int page)
{
    if (!tool || !parent)
        return 0;
    // Covers building or refreshing the desk. The destructor takes the cursor back if the function
    // returns early.
    BusyCursor busy(parent);
    // Keeps the page number within the tool's divisions: with four of them, 9 becomes 4 and 0
    // becomes 1. A tool without divisions gives 1.
    page = std::max(1, std::min(page, std::max(tool->divisionCount, 1)));
    Widget transientShell = XjtGetWMShell(transient ? transient : parent);
    // A caller with a holder gets its desk back from the last time if that is still valid;
    // otherwise a new one is built.
    XjtDesk *desk = holder && XjtDeskIsValid(*holder) ? *holder : nullptr;
    // What the desk shows is what Cancel comes back to.
    IDECfgUpdateSettings(tool, IDECfgCommit);
    if (desk) {
        // A kept desk may come up for another menu item under its title.
        if (title && *title)
            XtVaSetValues(XtParent(desk->dialog), XmNtitle, tvi18n_gettext(title), NULL);
        XtVaSetValues(XtParent(desk->dialog), XmNtransientFor, transientShell, NULL);
        setFolderPage(AppToolOptionsFolder(desk), page);
        // The hidden desk may show values from a cancelled session or from before the model
        // changed, so the widgets are set again.
        AppRefreshToolWidgets(tool);
        XtManageChild(desk->dialog);
    } else {
        desk = makeOptionsDesk(parent, title, tool, page);
        if (!desk)
            return 0;
        XtVaSetValues(XtParent(desk->dialog), XmNtransientFor, transientShell, NULL);
        OpenDesk(desk);
    }
    if (holder)
        *holder = desk;
    showPageTitle(desk, XmFolderGetActivePageWidget(AppToolOptionsFolder(desk)));
    // Puts the focus on the first button that can take it.
    for (int i = 0; i < desk->buttonCount; i++)
        if (XmIsTraversable(desk->buttons[i])) {
            XmProcessTraversal(desk->buttons[i], XmTRAVERSE_CURRENT);
            break;
        }
    // The wait is over before the dialog takes input, so the cursor must not last through the loop
    // below.
    busy.release();

    int answer;
    do {
        // Only -1, 1 and 2 end the loop; other answers leave the dialog up.
        answer = UseDesk(desk, nullptr);
        // OK with a server port that is no port keeps the dialog up.
        if (answer == 1 && appConfig && tool == appConfig->optionsTool) {
            std::string read;
            // Called for its effect on the model: the port check gets the tool, so the typed
            // values must be in its settings first. The string itself is not used.
            AppReadToolWidgets(tool, read);
            if (!AppCheckServerPorts(desk->dialog, tool))
                answer = 0;
        }
    } while (answer != -1 && answer != 1 && answer != 2);
    // The desk has gone, so none of its widgets may be touched. The holder is cleared so that the
    // next call builds a new one.
    if (answer == -1) {
        if (holder)
            *holder = nullptr;
        IDECfgUpdateSettings(tool, IDECfgRevert);
        return 0;
    }
    int result = 0;
    if (answer == 1) {
        // The pages are read while they still exist, before the desk is closed below. The tool
        // takes over the new string, which is null when there are no options.
        char *options = AppCollectToolOptions(tool);
        XtFree(tool->explicitOptions);
        tool->explicitOptions = options;
        IDECfgUpdateSettings(tool, IDECfgCommit);
        result = 2;
    } else {
        // The port check may already have read typed values into the model, so Cancel has to bring
        // back the settings committed at the start.
        IDECfgUpdateSettings(tool, IDECfgRevert);
    }
    // A desk with a holder is only hidden and serves the next call, while one without is closed
    // for good. The result is 2 after OK and 0 otherwise.
    if (holder)
        XtUnmanageChild(desk->dialog);
    else
        CloseDesk(desk);
    return result;
}

// ---------------------------------------------------------------- IDE options

int AppShowOptionsDialog(int page)
{
    IDECfgTool *tool = appConfig ? appConfig->optionsTool : nullptr;
    if (!tool)
        return 0;
    // The project options dialog hides the note at the top of these pages.
    for (const char *name : {"Project", "Tags"}) {
        // The first two items of these pages are made visible again, as the dialog shares their
        // flags. The refresh, or the building of the page, then follows the flags, so this must
        // come before the dialog is shown.
        IDECfgDivision *d = resolve(IDECfgGetDivisionByName(tool, name, nullptr));
        for (int i = 0; d && i < 2 && i < d->itemCount; i++)
            if (d->items[i])
                d->items[i]->flags = 0;
    }
    // Must come before the dialog is up, since the options may be changed there.
    if (!AppOptionsDialogShown())
        AppStoreServerOptions();
    Widget parent = appMainWindow ? appMainWindow : xjtTopLevel;
    // One dialog, titled for the item that shows it: the project defaults
    // are its "Project" page.
    const char *title = page == 4                                 ? "Project Defaults"
                        : !tool->name || !strcmp(tool->name, "Options") ? "Tarvel Options"
                                                                        : tool->name;
    // The holder keeps the desk between calls, so later calls for any page show the same dialog.
    int answer = AppShowToolOptions(parent, parent, &appOptionsDesk, title, tool, page);
    AppSetOptionsDialogShown();
    // After Cancel the settings are already reverted, so nothing is applied or written.
    if (!answer)
        return 0;
    AppApplyOptions();
    AppSyncProjectDefaults();
    AppWriteOptions();
    return answer;
}

// ---------------------------------------------------------------- back ends

Boolean AppRcToolOptions(Widget parent, const char *title, IDECfgTool *tool)
{
    // Without a holder the desk is built for this call and closed at its end, so no widgets stay
    // tied to the shared tool.
    int answer = AppShowToolOptions(parent, parent, nullptr, title, tool, 1);
    // The back ends' tool is shared by every folder and project: it keeps
    // no option string of its own, only the settings its caller loads.
    XtFree(tool->explicitOptions);
    tool->explicitOptions = nullptr;
    // The answer is 2 after OK, which the caller gets as true; Cancel and a desk that could not be
    // made both give false.
    return answer != 0;
}
