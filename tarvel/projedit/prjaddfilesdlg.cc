// The add-files dialog: one line per new target or source (name, type and
// the flag columns), the destination, the Move/Copy/Link choice for
// dropped files, the target actions and the directory layout.
#include <Xm/Xm.h>
#include <Xm/ComboBox.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "prjopen.h"
#include "prjtemplates.h"
#include "prjtmpldlg.h"
#include "prjaddfiles.h"
#include "prjdialogs.h"
#include "prjdlgutil.h"
#include "prjnodes.h"
#include "prjview.h"
#include "projectdb/pdb.h"
#include "base/strpkg.h"
#include "shell/toolcnf.h"
#include "toolkit/dialogs.h"
#include "toolkit/desk.h"
#include "toolkit/init.h"
#include "toolkit/widgetutil.h"

namespace {

// Runs a table in which a filled-in row becomes one AddFilesResult record. PrjAddFilesDialog keeps
// a Dialog on its own stack, has build and addRowWidgets make the widgets, then loops on UseDesk
// until OK succeeds or the dialog is given up. The actions text and the layout fields exist once
// and show the current row, so enterRow stores them in the old row before it loads the new one.
// Widget callbacks get the Dialog and find their row through rowOf. A change of type spreads to
// flags, name, actions and template in updateRow, and the filling flag quiets the handlers while
// code writes into the widgets.
const char *const kLayoutLabels[3] = {"Sources Path:", "Includes Path:", "Objects Path:"};
const char *const kLayoutTexts[3] = {"-dir/Sources", "-dir/Includes", "-dir/Objects"};
// The two lists of macros here and in setDestinationChoice's callers must agree letter for letter,
// because an entry is selected by comparing its text.
const char *const kDestinations[4] = {"$(PROJECT_DIR)", "$(TARGET_DIR)", "$(TARGET_DIR)/Sources",
                                      "$(TARGET_DIR)/Includes"};
// Entry order matters: the position in this list also indexes kExplanations and
// kMoveCopyLinkCodes, and moveCopyLinkChosen treats position 0 as Move and 2 as Link.
const char *const kMoveCopyLink[3] = {"Move", "Copy", "Link"};
const char *const kExplanations[3] = {"File(s) will be copied to destination path and REMOVED.",
                                      "File(s) will be copied to destination path.",
                                      "Project will be use original file(s)."};
// Turns a list position into the caller's code: Move at 0 gives 2, Copy at 1 gives 0, Link at 2
// gives 1. The nested conditional in build is the inverse, so both have to change together.
const int kMoveCopyLinkCodes[3] = {2, 0, 1};

// UseDesk's button numbers, counted from 1 in the order of the label string given to OpenDeskExt.
// The desk's buttons array counts from 0, hence ADD - 1 and REMOVE - 1.
enum { OK = 1, CANCEL, ADD, REMOVE };

// One flag column: its heading and the PRJ_ADD_ bit that its toggles set in a row's flags.
struct Column {
    const char *title;
    unsigned flag;
};

// The flag columns of each mode, in their order.
std::vector<Column> flagColumns(int mode, bool backEnd)
{
    std::vector<Column> out;
    if (backEnd)
        out.push_back({"Revision\nControl", PRJ_ADD_RC});
    if (backEnd && mode < 2)
        out.push_back({"RC\nHeader", PRJ_ADD_RC_HEADER});
    if (mode == 0)
        out.push_back({"Directory\nLayout", PRJ_ADD_LAYOUT});
    if (mode == 1 || mode == 3)
        out.push_back({"Add as\nInclude", PRJ_ADD_AS_HEADER});
    return out;
}

// One line of the table with its widgets. Rows live in a vector and move when it grows or shrinks,
// so widget callbacks are given the Dialog and look the row up again instead of keeping a pointer
// to it.
struct Row {
    AppFileType *type = nullptr;
    unsigned flags = 0;
    // For the current row, layout and actions can lag behind what the shared fields show until
    // storeCurrent copies the fields back.
    std::string name, layout[3], actions;
    // Stays false for a row whose name was never edited. With no names given by the caller, OK
    // leaves such rows out in modes 0 and 1, so a name holding just a copied suffix makes no file.
    bool typed = false; // the name was typed (modes 0 and 1)
    bool typeChosen = false; // the user picked the row's type
    // Kept so that updateRow can compare it with the row's actions when the type changes.
    std::string typeActions; // the commands the row's type gave it
    Widget line = nullptr, nameField = nullptr, typeBox = nullptr, templateLabel = nullptr;
    std::string templatePath; // the type's default template, "" for none
    std::vector<Widget> toggles;
};

// The state of one open dialog. It lives on the stack of PrjAddFilesDialog, and callbacks, event
// handlers and the blink timer hold its address.
struct Dialog {
    ProjectWindow *window = nullptr;
    // Modes 0 and 1 name new targets and new sources. Modes 2 and 3 are the same pair for files
    // brought in from elsewhere, with the Move/Copy/Link choice. Tests such as mode < 2 rely on
    // this numbering.
    int mode = 0;
    bool backEnd = false, includeCaller = false;
    std::string targetDir, sourcesDir, includesDir;
    // Null entries are the separators of the Type list, so code that walks this vector has to test
    // for them.
    std::vector<AppFileType *> types;
    std::vector<Column> columns;
    std::vector<Row> rows;
    std::vector<Widget> titleToggles; // one per flag column
    // Index of the row shown in the shared fields; -1 for the moment between removing a row and
    // entering the next.
    int current = 0;
    // Set while code fills the widgets. It makes PrjAddFilesNameChanged ignore the writes and lets
    // updateRow skip the column alignment, which is then done once at the end.
    bool filling = false;
    XjtDesk *desk = nullptr;
    Widget titles = nullptr, rowsBox = nullptr, destination = nullptr, destinationBox = nullptr, moveCopyLink = nullptr,
           explanation = nullptr, actions = nullptr, layoutToggle = nullptr, layoutFields[3] = {},
           destinationBrowse = nullptr;
    // The pending blink timer, 0 when there is none.
    XtIntervalId blink = 0;
    bool lit = false;
    std::string typedAhead; // letters typed in a Type box
    Time typedAt = 0;
};

// The innermost open dialog, for the DisableHighlight action, since Xt actions get no closure.
// PrjAddFilesDialog saves and restores the outer value, so one dialog may open over another.
Dialog *active = nullptr;

// Reads a Text or a TextField, which need different Motif calls. The string Motif returns is a
// copy for the caller to free.
std::string textOf(Widget w)
{
    char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
    std::string out = t ? t : "";
    XtFree(t);
    return out;
}

void setText(Widget w, const std::string &text)
{
    if (XmIsTextField(w))
        XmTextFieldSetString(w, const_cast<char *>(text.c_str()));
    else
        XmTextSetString(w, const_cast<char *>(text.c_str()));
}

// The type's first default rule, or null for a type that is missing, not set up, or without rules.
AppBuildRule *defaultRuleOf(const AppFileType *type)
{
    return type && type->setUp && type->defaultRuleCount > 0 ? static_cast<AppBuildRule *>(type->defaultRules[0])
                                                              : nullptr;
}

// ---- the blinking "REMOVED" ----------------------------------------------

void stopBlink(Dialog &d)
{
    if (d.blink)
        XtRemoveTimeOut(d.blink);
    d.blink = 0;
    if (d.explanation) {
        std::string text = textOf(d.explanation);
        XmTextSetHighlight(d.explanation, 0, XmTextPosition(text.size()), XmHIGHLIGHT_NORMAL);
    }
    d.lit = false;
}

void blinkTick(XtPointer closure, XtIntervalId *)
{
    auto *d = static_cast<Dialog *>(closure);
    // A timer that has fired is gone and its id must not be removed later, so the field is cleared
    // before anything can return early.
    d->blink = 0;
    std::string text = textOf(d->explanation);
    // Only the Move explanation holds the word, so after a switch to Copy or Link the blinking
    // dies out here. In the Move text the word starts at 47, and positions 47 up to but not
    // including 54 are lit.
    size_t at = text.find("REMOVED");
    if (at == std::string::npos)
        return;
    d->lit = !d->lit;
    XmTextSetHighlight(d->explanation, XmTextPosition(at), XmTextPosition(at + 7),
                       d->lit ? XmHIGHLIGHT_SELECTED : XmHIGHLIGHT_NORMAL);
    // Xt timers fire once, so each tick books the next one, 400 milliseconds on.
    d->blink = XtAppAddTimeOut(XtWidgetToApplicationContext(d->explanation), 400, blinkTick, d);
}

void DisableHighlight(Widget, XEvent *, String *, Cardinal *)
{
    if (active)
        stopBlink(*active);
}

// Shows the explanation for list position 0 to 2 and ignores any other. The explanation widget
// must exist by now, which is why build calls this after creating it.
void moveCopyLinkChosen(Dialog &d, int position)
{
    if (position < 0 || position > 2)
        return;
    setText(d.explanation, kExplanations[position]);
    // Drops the timer of an earlier Move before a new one may start below; otherwise picking Move
    // twice would leave two timers running with one id to remove them by.
    stopBlink(d);
    if (position == 0)
        d.blink = XtAppAddTimeOut(XtWidgetToApplicationContext(d.explanation), 400, blinkTick, &d);
    // A linked file stays where it is, so the destination is greyed out. A dialog has either the
    // text field or the combo box, and perhaps no Browse button, hence the null test.
    Boolean destinationOn = position != 2;
    for (Widget w : {d.destination, d.destinationBox, d.destinationBrowse})
        if (w)
            XtSetSensitive(w, destinationOn);
}

void PrjAddFilesModeSelected(Widget, XtPointer closure, XtPointer data)
{
    moveCopyLinkChosen(*static_cast<Dialog *>(closure), static_cast<XmComboBoxCallbackStruct *>(data)->item_position);
}

// ---- rows -------------------------------------------------------------------

void showLayout(Dialog &d, const Row &row)
{
    if (d.mode != 0 || !d.layoutToggle)
        return;
    bool on = row.flags & PRJ_ADD_LAYOUT;
    // The last argument, False, sets the toggle without running PrjAddFilesLayoutToggled.
    XmToggleButtonSetState(d.layoutToggle, on, False);
    for (int i = 0; i < 3; i++) {
        setText(d.layoutFields[i], row.layout[i]);
        XtSetSensitive(XtParent(d.layoutFields[i]), on); // the field and its Browse
    }
}

// Copies the shared fields into the current row. It must run before the current index moves and
// before a row's layout or actions are read for use, as in PrjAddFilesAddRow and on OK. An index
// outside the rows, such as -1 after a removal, stores nothing.
void storeCurrent(Dialog &d)
{
    if (d.current < 0 || d.current >= int(d.rows.size()))
        return;
    Row &row = d.rows[size_t(d.current)];
    if (d.mode == 0 && d.layoutFields[0])
        for (int i = 0; i < 3; i++)
            row.layout[i] = textOf(d.layoutFields[i]);
    if (d.actions)
        row.actions = textOf(d.actions);
}

// Makes INDEX, which must be a valid row, the current one: old fields are stored first, then the
// new row's values are shown. For the row that is already current it does nothing, so the handlers
// can call it freely.
void enterRow(Dialog &d, int index)
{
    if (index == d.current)
        return;
    storeCurrent(d);
    d.current = index;
    Row &row = d.rows[size_t(index)];
    showLayout(d, row);
    if (d.actions)
        setText(d.actions, row.actions);
}

// The row's flags, name and actions after its type changed.
// The default template of the row's type in its column ("None" without).
void alignColumns(Dialog &d);

void showTemplate(Dialog &d, Row &row)
{
    const char *name = nullptr;
    // The call hands back the template's file as its result and its display name through the last
    // argument. Without a type or a window the row counts as having no template.
    const char *file = row.type && d.window ? PrjDefaultTemplate(d.window, row.type, &name) : nullptr;
    // The path is set before the label is looked at, because rows of modes 2 and 3 have no
    // template button.
    row.templatePath = file ? file : "";
    if (!row.templateLabel)
        return;
    XmString label = XmStringCreateLocalized(const_cast<char *>(file && name ? name : "None"));
    XtVaSetValues(row.templateLabel, XmNlabelString, label, NULL);
    XmStringFree(label);
}

// Applies the row's type to everything that follows from it. It runs for each row when the dialog
// is filled, and later when a row's type really changes.
void updateRow(Dialog &d, Row &row)
{
    // These three bits are derived afresh from the type and the caller, so cells set by hand in
    // those columns are reset by a change of type. The layout bit is not touched.
    row.flags &= ~unsigned(PRJ_ADD_RC | PRJ_ADD_RC_HEADER | PRJ_ADD_AS_HEADER);
    if (d.backEnd && row.type && (row.type->flags & APP_FT_VERSIONCONTROL)) {
        row.flags |= PRJ_ADD_RC;
        if (!row.type->noVcHeader)
            row.flags |= PRJ_ADD_RC_HEADER;
    }
    // With a caller type of INC, all rows start out marked as includes.
    if (d.includeCaller)
        row.flags |= PRJ_ADD_AS_HEADER;
    if (d.mode < 2)
        row.flags |= PRJ_ADD_PROJECT;
    // False keeps PrjAddFilesToggleCell from running; it would enter the row and could change the
    // destination as if the user had clicked.
    for (size_t i = 0; i < d.columns.size() && i < row.toggles.size(); i++)
        XmToggleButtonSetState(row.toggles[i], (row.flags & d.columns[i].flag) != 0, False);
    if (d.mode < 2 && !row.name.empty()) {
        std::string renamed = PrjAddFilesFollowSuffix(row.name, row.type);
        if (renamed != row.name) {
            row.name = renamed;
            // The old value is put back rather than plain false, since this also runs while
            // PrjAddFilesDialog is still filling and has the flag set.
            bool was = d.filling;
            d.filling = true;
            setText(row.nameField, renamed);
            d.filling = was;
        }
    }
    // A new target takes its type's commands, also where the dialog shows
    // no actions (the first targets of a new project); commands the user
    // has not changed follow the type.
    if (d.actions || d.mode == 0) {
        AppBuildRule *rule = defaultRuleOf(row.type);
        // A default rule that names its own target, or has no commands, counts as giving none.
        std::string commands = rule && !rule->targetName && rule->makeCommands ? rule->makeCommands : "";
        if (row.actions.empty() || row.actions == row.typeActions)
            row.actions = commands;
        row.typeActions = commands;
        if (d.actions && !d.filling && &row == &d.rows[size_t(d.current)])
            setText(d.actions, row.actions);
    }
    showTemplate(d, row);
    if (!d.filling)
        alignColumns(d);
    if (&row == &d.rows[size_t(d.current)])
        showLayout(d, row);
}

// Finds the row a widget belongs to, or -1. The direct matches come first; then it climbs the
// parents, which covers widgets inside the combo box and the template button, whose parent is the
// row's line.
int rowOf(Dialog &d, Widget w)
{
    for (size_t i = 0; i < d.rows.size(); i++) {
        Row &r = d.rows[i];
        if (w == r.nameField || w == r.typeBox || w == r.line)
            return int(i);
        for (Widget t : r.toggles)
            if (t == w)
                return int(i);
    }
    for (Widget p = w; p; p = XtParent(p))
        for (size_t i = 0; i < d.rows.size(); i++)
            if (p == d.rows[i].typeBox || p == d.rows[i].line)
                return int(i);
    return -1;
}

void PrjAddFilesFocus(Widget w, XtPointer closure, XtPointer)
{
    auto *d = static_cast<Dialog *>(closure);
    int index = rowOf(*d, w);
    if (index >= 0)
        enterRow(*d, index);
}

// Shows the entry at POSITION (from 1) of a Type box as chosen.
void showTypeEntry(Widget box, int position)
{
    Widget list = nullptr;
    XtVaGetValues(box, XmNlist, &list, NULL);
    XmStringTable items = nullptr;
    int count = 0;
    if (list)
        XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, NULL);
    if (position >= 1 && position <= count)
        XmComboBoxSelectItem(box, items[position - 1]);
}

void PrjAddFilesNameChanged(Widget w, XtPointer closure, XtPointer)
{
    auto *d = static_cast<Dialog *>(closure);
    if (d->filling)
        return;
    int index = rowOf(*d, w);
    if (index < 0)
        return;
    enterRow(*d, index);
    Row &row = d->rows[size_t(index)];
    std::string name = textOf(w);
    // The layout paths follow the name in mode 0. The old name is still needed for that, so
    // row.name may be overwritten only after this loop.
    if (d->mode == 0 && d->layoutFields[0])
        for (int i = 0; i < 3; i++) {
            row.layout[i] = PrjAddFilesRenameLayout(textOf(d->layoutFields[i]), row.name, name);
            setText(d->layoutFields[i], row.layout[i]);
        }
    row.name = name;
    row.typed = true;
    // A new source is typed by its suffix until the user picks a type.
    if (d->mode == 1 && !row.typeChosen)
        if (AppFileType *named = PrjAddFilesTypeOfName(name, d->types); named && named != row.type) {
            row.type = named;
            showTypeEntry(row.typeBox, PrjAddFilesTypePosition(d->types, named));
            updateRow(*d, row);
        }
}

// Choosing a separator takes the entry above it.
void PrjAddFilesTypeSelected(Widget w, XtPointer closure, XtPointer data)
{
    auto *d = static_cast<Dialog *>(closure);
    int index = rowOf(*d, w);
    // The combo box counts from 0, the type list from 1.
    auto *cb = static_cast<XmComboBoxCallbackStruct *>(data);
    int position = cb->item_position + 1;
    if (index < 0 || position < 1)
        return;
    // Calls without an event do not count as the user's choice. Type-ahead passes its key event
    // along, so a typed pick also ends the typing by suffix.
    if (cb->event)
        d->rows[size_t(index)].typeChosen = true;
    enterRow(*d, index);
    // Null entries are separators. Choosing entry 5 when types[4] is null steps back to entry 4;
    // if even the first entry were null, the test below gives up.
    while (position > 1 && !d->types[size_t(position - 1)])
        position--;
    if (!d->types[size_t(position - 1)])
        return;
    showTypeEntry(w, position);
    Row &row = d->rows[size_t(index)];
    // Picking the same type again stops here, so the flags and the template chosen for the row
    // survive.
    if (row.type == d->types[size_t(position - 1)])
        return;
    row.type = d->types[size_t(position - 1)];
    updateRow(*d, row);
}

// Letters typed in a Type box pick the type they name (a pause of a second
// starts a new word).
void PrjAddFilesTypeAheadKey(Widget w, XtPointer closure, XEvent *event, Boolean *)
{
    auto *d = static_cast<Dialog *>(closure);
    char text[8] = "";
    KeySym sym = NoSymbol;
    int n = XLookupString(&event->xkey, text, sizeof text - 1, &sym, nullptr);
    // Takes single visible characters only; blanks, control keys and function keys neither extend
    // the word nor clear it.
    if (n != 1 || !isgraph((unsigned char)text[0]))
        return;
    int index = rowOf(*d, w);
    if (index < 0)
        return;
    // X event times are in milliseconds. Keys at 5000 and 5600 make one word; a next key at 6700
    // comes 1100 later and starts afresh.
    if (event->xkey.time - d->typedAt > 1000)
        d->typedAhead.clear();
    d->typedAt = event->xkey.time;
    d->typedAhead += text[0];
    int position = PrjAddFilesTypeAhead(d->types, d->typedAhead);
    if (!position)
        return;
    Widget box = d->rows[size_t(index)].typeBox;
    XmComboBoxCallbackStruct cb{};
    cb.reason = XmCR_SELECT;
    cb.event = event;
    // The list position counts from 1 and the callback field from 0: a match at 3 is sent as 2,
    // and the handler adds the 1 back.
    cb.item_position = position - 1;
    XtCallCallbacks(box, XmNselectionCallback, &cb);
}

// Selects an entry by its exact text, so the text has to be in the list already. Does nothing in
// dialogs that use the plain destination field.
void setDestinationChoice(Dialog &d, const char *choice)
{
    if (!d.destinationBox)
        return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(choice));
    XmComboBoxSelectItem(d.destinationBox, s);
    XmStringFree(s);
}

void PrjAddFilesToggleCell(Widget w, XtPointer closure, XtPointer data)
{
    auto *d = static_cast<Dialog *>(closure);
    int index = rowOf(*d, w);
    if (index < 0)
        return;
    enterRow(*d, index);
    Row &row = d->rows[size_t(index)];
    Boolean on = static_cast<XmToggleButtonCallbackStruct *>(data)->set;
    for (size_t i = 0; i < row.toggles.size(); i++) {
        if (row.toggles[i] != w)
            continue;
        unsigned flag = d->columns[i].flag;
        // The bit is changed in the row as well as on the screen because OK reads row.flags, not
        // the toggles.
        row.flags = on ? row.flags | flag : row.flags & ~flag;
        if (flag == PRJ_ADD_LAYOUT)
            showLayout(*d, row);
        // An include goes to the target's includes directory when it has one, else to the project
        // directory. A source goes to the sources directory, else to the target's own. The
        // destination is shared by the dialog, so the cell changed last decides it.
        if (flag == PRJ_ADD_AS_HEADER)
            setDestinationChoice(*d, on && !d->includesDir.empty()   ? "$(TARGET_DIR)/Includes"
                                     : !on && !d->sourcesDir.empty() ? "$(TARGET_DIR)/Sources"
                                     : !on                           ? "$(TARGET_DIR)"
                                                                     : "$(PROJECT_DIR)");
    }
}

void PrjAddFilesLayoutToggled(Widget, XtPointer closure, XtPointer data)
{
    auto *d = static_cast<Dialog *>(closure);
    Row &row = d->rows[size_t(d->current)];
    Boolean on = static_cast<XmToggleButtonCallbackStruct *>(data)->set;
    row.flags = on ? row.flags | PRJ_ADD_LAYOUT : row.flags & ~unsigned(PRJ_ADD_LAYOUT);
    // Keeps the cell in the row's Directory Layout column in step with the big toggle, without
    // running the cell's callback.
    for (size_t i = 0; i < d->columns.size(); i++)
        if (d->columns[i].flag == PRJ_ADD_LAYOUT)
            XmToggleButtonSetState(row.toggles[i], on, False);
    for (Widget f : d->layoutFields)
        XtSetSensitive(f, on);
}

void PrjAddFilesColumnToggled(Widget w, XtPointer closure, XtPointer data)
{
    auto *d = static_cast<Dialog *>(closure);
    Boolean on = static_cast<XmToggleButtonCallbackStruct *>(data)->set;
    for (size_t i = 0; i < d->titleToggles.size(); i++) {
        if (d->titleToggles[i] != w)
            continue;
        unsigned flag = d->columns[i].flag;
        // Writes the bit and the toggle of each row directly. The cells' callbacks are not run, so
        // the current row stays current and the destination is left alone.
        for (Row &row : d->rows) {
            row.flags = on ? row.flags | flag : row.flags & ~flag;
            XmToggleButtonSetState(row.toggles[i], on, False);
        }
        if (flag == PRJ_ADD_LAYOUT)
            showLayout(*d, d->rows[size_t(d->current)]);
    }
}

// Column 3's button: the templates chooser for the row's type; a chosen
// template is kept in the row and its name shown.
void chooseTemplate(Widget w, XtPointer closure, XtPointer)
{
    Dialog &d = *static_cast<Dialog *>(closure);
    int i = rowOf(d, w);
    if (i < 0 || !d.window)
        return;
    char *name = nullptr;
    char *file = PrjTemplatesDialog(w, d.window, d.rows[i].type, &name);
    // The row is looked up again because the chooser runs its own dialog in between, and an index
    // found before it need not still fit.
    i = rowOf(d, w);
    if (file && i >= 0) {
        d.rows[i].templatePath = file;
        XmString label = XmStringCreateLocalized(name);
        XtVaSetValues(w, XmNlabelString, label, NULL);
        XmStringFree(label);
    }
    // Both strings are owned here; the row has its own copy of the path and the label its own
    // string. XtFree accepts null, as after a cancelled choice.
    XtFree(file);
    XtFree(name);
}

// Creates the widgets of one row. Their order, name, type, template in modes 0 and 1, then flags,
// must match the order of the titles in build, because alignColumns pairs them by child number.
Widget addRowWidgets(Dialog &d, Row &row, int index)
{
    char name[32];
    snprintf(name, sizeof name, "row%d", index);
    row.line = XtVaCreateManagedWidget(name, xmRowColumnWidgetClass, d.rowsBox, XmNorientation, XmHORIZONTAL,
                                       XmNmarginHeight, 0, NULL);
    row.nameField = XtVaCreateManagedWidget("name", xmTextFieldWidgetClass, row.line, XmNcolumns, 24, NULL);
    // The text is set before the callback is added, so the initial name does not count as typed.
    setText(row.nameField, row.name);
    XtAddCallback(row.nameField, XmNvalueChangedCallback, PrjAddFilesNameChanged, &d);
    XtAddCallback(row.nameField, XmNfocusCallback, PrjAddFilesFocus, &d);
    std::vector<XmString> items;
    // Separators are drawn as a row of equals signs as long as the longest type text, and at least
    // 4 characters.
    size_t widest = 4;
    for (AppFileType *t : d.types)
        if (t)
            widest = std::max(widest, strlen(t->description ? t->description : t->name));
    for (AppFileType *t : d.types)
        items.push_back(XmStringCreateLocalized(
            const_cast<char *>(t ? (t->description ? t->description : t->name) : std::string(widest, '=').c_str())));
    // Motif's own matching is switched off with XmNONE, leaving the letters to
    // PrjAddFilesTypeAheadKey.
    row.typeBox = XtVaCreateManagedWidget("type", xmComboBoxWidgetClass, row.line, XmNcomboBoxType, XmDROP_DOWN_LIST,
                                          XmNitems, items.data(), XmNitemCount, int(items.size()),
                                          XmNvisibleItemCount, 12, XmNmatchBehavior, XmNONE, NULL);
    for (XmString s : items)
        XmStringFree(s);
    int position = PrjAddFilesTypePosition(d.types, row.type);
    if (position)
        showTypeEntry(row.typeBox, position);
    XtAddCallback(row.typeBox, XmNselectionCallback, PrjAddFilesTypeSelected, &d);
    XtAddEventHandler(row.typeBox, KeyPressMask, False, PrjAddFilesTypeAheadKey, &d);
    WidgetList children = nullptr;
    Cardinal childCount = 0;
    XtVaGetValues(row.typeBox, XmNchildren, &children, XmNnumChildren, &childCount, NULL);
    // Keys go to the part of the combo box that has the focus, so its children need the handler
    // too.
    for (Cardinal i = 0; i < childCount; i++)
        XtAddEventHandler(children[i], KeyPressMask, False, PrjAddFilesTypeAheadKey, &d);
    if (d.mode < 2) {
        row.templateLabel = XtVaCreateManagedWidget("None", xmPushButtonWidgetClass, row.line, NULL);
        XtAddCallback(row.templateLabel, XmNactivateCallback, chooseTemplate, &d);
        showTemplate(d, row);
    }
    for (size_t i = 0; i < d.columns.size(); i++) {
        XmString empty = XmStringCreateLocalized(const_cast<char *>(""));
        // An empty label would draw a tiny indicator: the column title's size.
        Dimension indicator = 0;
        if (i < d.titleToggles.size())
            XtVaGetValues(d.titleToggles[i], XmNindicatorSize, &indicator, NULL);
        Widget t = XtVaCreateManagedWidget(i == 0 ? "flag0" : i == 1 ? "flag1" : "flag2", xmToggleButtonWidgetClass,
                                           row.line, XmNlabelString, empty, NULL);
        if (indicator)
            XtVaSetValues(t, XmNindicatorSize, indicator, NULL);
        XmStringFree(empty);
        XtAddCallback(t, XmNvalueChangedCallback, PrjAddFilesToggleCell, &d);
        row.toggles.push_back(t);
    }
    return row.line;
}

// Each column title stands over its column: the title and the column's
// cells get the width of the widest of them, and the titles' row starts
// where the rows do inside their frame.
void alignColumns(Dialog &d)
{
    if (!d.titles || d.rows.empty())
        return;
    WidgetList heads = nullptr;
    Cardinal headCount = 0;
    XtVaGetValues(d.titles, XmNchildren, &heads, XmNnumChildren, &headCount, NULL);
    // The child arrays returned by Xt belong to the widgets, so they are copied before any
    // geometry changes.
    std::vector<Widget> titles(heads, heads + headCount);
    std::vector<std::vector<Widget>> lines{titles};
    for (const Row &row : d.rows) {
        WidgetList kids = nullptr;
        Cardinal n = 0;
        XtVaGetValues(row.line, XmNchildren, &kids, XmNnumChildren, &n, NULL);
        lines.emplace_back(kids, kids + n);
    }
    std::vector<Dimension> widths(titles.size(), 0);
    for (const auto &line : lines)
        for (size_t i = 0; i < line.size() && i < widths.size(); i++) {
            // Labels, push buttons and toggles had their size frozen by an earlier pass; they must
            // be free again to report the width they really want.
            if (XmIsLabel(line[i]))
                XtVaSetValues(line[i], XmNrecomputeSize, True, NULL);
            XtWidgetGeometry want{};
            XtQueryGeometry(line[i], nullptr, &want);
            // With a title that wants 60 pixels and cells that want 150 and 140, the whole column
            // becomes 150.
            widths[i] = std::max(widths[i], want.width);
        }
    for (const auto &line : lines)
        for (size_t i = 0; i < line.size() && i < widths.size(); i++) {
            // Freezes the size again, so that a new label, such as another template name, does not
            // by itself shift the columns.
            if (XmIsLabel(line[i]))
                XtVaSetValues(line[i], XmNrecomputeSize, False, XmNalignment, XmALIGNMENT_BEGINNING, NULL);
            XtVaSetValues(line[i], XmNwidth, widths[i], NULL);
        }
    Dimension shadow = 0, boxMargin = 0, lineMargin = 0, spacing = 0;
    XtVaGetValues(XtParent(d.rowsBox), XmNshadowThickness, &shadow, NULL);
    XtVaGetValues(d.rowsBox, XmNmarginWidth, &boxMargin, NULL);
    XtVaGetValues(d.rows.front().line, XmNmarginWidth, &lineMargin, XmNspacing, &spacing, NULL);
    // The titles lie outside the frame, so their margin makes up for what surrounds a row: a
    // shadow of 2, a box margin of 3 and a line margin of 3 give 8.
    XtVaSetValues(d.titles, XmNmarginWidth, Dimension(shadow + boxMargin + lineMargin), XmNspacing, spacing, NULL);
}

// Appends a row modelled on the current one and enters it. Type, flags and actions are copied,
// while the layout paths start from the defaults.
void PrjAddFilesAddRow(Dialog &d)
{
    if (d.rows.empty() || !d.rows.back().type)
        return;
    // The actions may have been edited since the row was entered, and the copy below reads them
    // from the row.
    storeCurrent(d);
    Row copy;
    const Row &from = d.rows[size_t(d.current)];
    copy.type = from.type;
    copy.flags = from.flags;
    copy.actions = from.actions;
    for (int i = 0; i < 3; i++)
        copy.layout[i] = kLayoutTexts[i];
    // The new name starts with the suffix alone: main.c gives .c, and Makefile gives an empty
    // name.
    size_t dot = from.name.rfind('.');
    copy.name = dot == std::string::npos ? "" : from.name.substr(dot);
    d.rows.push_back(copy);
    // Growing the vector may have moved the rows, so the reference from above must not be used
    // after this point.
    Row &row = d.rows.back();
    d.filling = true;
    addRowWidgets(d, row, int(d.rows.size()) - 1);
    for (size_t i = 0; i < row.toggles.size(); i++)
        XmToggleButtonSetState(row.toggles[i], (row.flags & d.columns[i].flag) != 0, False);
    alignColumns(d);
    d.filling = false;
    XmProcessTraversal(row.nameField, XmTRAVERSE_CURRENT);
    enterRow(d, int(d.rows.size()) - 1);
}

void PrjAddFilesRemoveRow(Dialog &d)
{
    // The last row stays, since much of the code relies on there being a current row.
    if (d.rows.size() < 2)
        return;
    int index = d.current;
    XtDestroyWidget(d.rows[size_t(index)].line);
    d.rows.erase(d.rows.begin() + index);
    // Without this, storeCurrent would write the removed row's fields into the row that slid into
    // its place, and enterRow would return early when the next index equals the old one.
    d.current = -1;
    // The row that followed takes over, or the new last one: of three rows, removing index 0
    // enters 0 and removing index 2 enters 1.
    int next = index < int(d.rows.size()) ? index : int(d.rows.size()) - 1;
    enterRow(d, next);
    XmProcessTraversal(d.rows[size_t(next)].nameField, XmTRAVERSE_CURRENT);
}

// ---- building ----------------------------------------------------------------

Widget label(Widget parent, const char *name, const char *text)
{
    // This call turns a newline in the text into a line break.
    XmString s = XmStringCreateLtoR(const_cast<char *>(text), const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
    Widget w = XtVaCreateManagedWidget(name, xmLabelWidgetClass, parent, XmNlabelString, s, NULL);
    XmStringFree(s);
    return w;
}

// The destination as shown, from the combo box's inner text field or the plain field; empty when
// the dialog was built without a node.
std::string destinationText(Dialog &d)
{
    if (d.destinationBox) {
        Widget field = nullptr;
        XtVaGetValues(d.destinationBox, XmNtextField, &field, NULL);
        return field ? textOf(field) : std::string();
    }
    return d.destination ? textOf(d.destination) : std::string();
}

// Destination " Browse...": the chooser starts at the expanded destination;
// the chosen directory replaces the text (and joins the combo box's list).
void PrjAddFilesBrowseDestination(Widget, XtPointer closure, XtPointer)
{
    auto *d = static_cast<Dialog *>(closure);
    char *start = PrjExpandDestination(d->window, destinationText(*d).c_str(), d->targetDir.c_str(),
                                       d->sourcesDir.c_str(), d->includesDir.c_str());
    char *chosen = PrjSelectPathDialog(d->desk->dialog, start, PrjNameRefusal);
    XtFree(start);
    if (!chosen)
        return;
    if (d->destinationBox) {
        XmString s = XmStringCreateLocalized(chosen);
        // Position 0 appends at the end and True avoids a second copy. The entry has to be in the
        // list before setDestinationChoice can select it.
        XmComboBoxAddItem(d->destinationBox, s, 0, True);
        XmStringFree(s);
        setDestinationChoice(*d, chosen);
    } else if (d->destination) {
        setText(d->destination, chosen);
    }
    XtFree(chosen);
}

// Layout " Browse...": a directory chosen from the project directory, given
// relative to it when it lies inside.
void PrjAddFilesBrowseLayout(Widget w, XtPointer closure, XtPointer)
{
    auto *d = static_cast<Dialog *>(closure);
    Widget field = nullptr;
    // The button and its path field share one line widget, so the common parent tells which of the
    // three fields is meant.
    for (Widget f : d->layoutFields)
        if (f && XtParent(f) == XtParent(w))
            field = f;
    char *projectDir = PrjGetProjectDir(d->window);
    std::string start = projectDir ? projectDir : "/";
    XtFree(projectDir);
    while (start.size() > 1 && start.back() == '/')
        start.pop_back();
    char *chosen = field ? PrjSelectPathDialog(d->desk->dialog, start.c_str(), PrjNameRefusal) : nullptr;
    if (!chosen)
        return;
    std::string path = chosen;
    XtFree(chosen);
    // With the project in /proj/app, choosing /proj/app/src gives src and choosing the project
    // directory itself gives an empty path. The slash in the comparison keeps /proj/application
    // absolute.
    if (path == start)
        path.clear();
    else if (path.compare(0, start.size() + 1, start == "/" ? start : start + "/") == 0)
        path.erase(0, start == "/" ? 1 : start.size() + 1);
    setText(field, path);
}

Widget browseButton(Widget parent)
{
    XmString s = XmStringCreateLocalized(const_cast<char *>(" Browse..."));
    Widget w = XtVaCreateManagedWidget("browse", xmPushButtonWidgetClass, parent, XmNlabelString, s, NULL);
    XmStringFree(s);
    return w;
}

// Creates the desk and all widgets except the rows. Without a node it makes just the titles and
// the table. If the desk cannot be made, d.desk stays null, which the caller takes as the sign to
// give up.
void build(Dialog &d, const char *title, bool withNode, bool external, int moveCopyLinkCode,
           const std::string &proposed)
{
    // The title names the node the files go to; the help page is always
    // the one of this dialog.
    std::string full = title ? title : "";
    if (full.find('|') == std::string::npos)
        full += "|AddFiles";
    CreateDesk(xjtTopLevel, 5, 5, full.c_str(), &d.desk);
    if (!d.desk)
        return;
    // One registration serves the whole application context, so later dialogs skip it.
    static bool actionAdded = false;
    if (!actionAdded) {
        static XtActionsRec actions[] = {{const_cast<char *>("DisableHighlight"), DisableHighlight}};
        XtAppAddActions(XtWidgetToApplicationContext(xjtTopLevel), actions, 1);
        actionAdded = true;
    }
    Widget box = XtVaCreateManagedWidget("addFiles", xmRowColumnWidgetClass, d.desk->work, XmNorientation,
                                         XmVERTICAL, NULL);
    if (withNode) {
        Widget top = XtVaCreateManagedWidget("top", xmRowColumnWidgetClass, box, XmNorientation, XmHORIZONTAL, NULL);
        if (d.mode >= 2) {
            std::vector<XmString> items;
            for (const char *e : kMoveCopyLink)
                items.push_back(XmStringCreateLocalized(const_cast<char *>(e)));
            d.moveCopyLink = XtVaCreateManagedWidget("moveCopyLink", xmComboBoxWidgetClass, top, XmNcomboBoxType,
                                                     XmDROP_DOWN_LIST, XmNitems, items.data(), XmNitemCount, 3,
                                                     XmNcolumns, 5, NULL);
            for (XmString s : items)
                XmStringFree(s);
            XtAddCallback(d.moveCopyLink, XmNselectionCallback, PrjAddFilesModeSelected, &d);
        }
        label(top, "destinationLabel", d.mode >= 2 ? "to Destination path:" : "Destination path:");
        // The macros are offered where sources are added to an ordinary node. Targets and external
        // folders get a plain field, which for an external folder is also read-only.
        if ((d.mode == 1 || d.mode == 3) && !external) {
            std::vector<XmString> items;
            for (const char *e : kDestinations)
                items.push_back(XmStringCreateLocalized(const_cast<char *>(e)));
            d.destinationBox = XtVaCreateManagedWidget("destination", xmComboBoxWidgetClass, top, XmNcomboBoxType,
                                                       XmDROP_DOWN_COMBO_BOX, XmNitems,
                                                       items.data(), XmNitemCount, 4, XmNvisibleItemCount, 6,
                                                       XmNcolumns, 30, NULL);
            for (XmString s : items)
                XmStringFree(s);
            const char *choice = nullptr;
            char *projectDir = PrjGetProjectDir(d.window);
            // A proposed directory is shown as its macro when it equals one of the known
            // directories. An empty one means the project directory, so empty source or include
            // directories cannot match further down.
            if (proposed.empty() || (projectDir && proposed == projectDir))
                choice = "$(PROJECT_DIR)";
            else if (proposed == d.includesDir)
                choice = "$(TARGET_DIR)/Includes";
            else if (proposed == d.sourcesDir)
                choice = "$(TARGET_DIR)/Sources";
            else if (proposed == d.targetDir)
                choice = "$(TARGET_DIR)";
            XtFree(projectDir);
            // A directory without a macro becomes an entry of its own, since selection works by
            // entry text.
            if (!choice) {
                XmString s = XmStringCreateLocalized(const_cast<char *>(proposed.c_str()));
                XmComboBoxAddItem(d.destinationBox, s, 0, True);
                XmStringFree(s);
                choice = proposed.c_str();
            }
            setDestinationChoice(d, choice);
        } else {
            d.destination = XtVaCreateManagedWidget("destination", xmTextFieldWidgetClass, top, XmNcolumns, 30,
                                                    XmNeditable, !external, NULL);
            char *projectDir = PrjGetProjectDir(d.window);
            setText(d.destination, projectDir && proposed == projectDir ? "$(PROJECT_DIR)" : proposed);
            XtFree(projectDir);
        }
        if (!external) {
            d.destinationBrowse = browseButton(top);
            XtAddCallback(d.destinationBrowse, XmNactivateCallback, PrjAddFilesBrowseDestination, &d);
        }
        if (d.mode >= 2) {
            d.explanation = XtVaCreateManagedWidget("explanation", xmTextWidgetClass, box, XmNeditable, False,
                                                    XmNcursorPositionVisible, False, XmNcolumns, 60, NULL);
            // A click on the text stops the blinking through the action registered above.
            XtOverrideTranslations(d.explanation, XtParseTranslationTable("<Btn1Down>:DisableHighlight()\n"));
            // Finds the list position from the caller's code, counted from 1: Link (1) gives 3,
            // Copy (0) gives 2, anything else gives Move. One is subtracted because
            // XmNselectedPosition counts from 0.
            int position = moveCopyLinkCode == 1 ? 3 : moveCopyLinkCode == 0 ? 2 : 1;
            XtVaSetValues(d.moveCopyLink, XmNselectedPosition, position - 1, NULL);
            moveCopyLinkChosen(d, position - 1);
        }
    }
    // Column titles, then the rows.
    Widget titles = d.titles =
        XtVaCreateManagedWidget("titles", xmRowColumnWidgetClass, box, XmNorientation, XmHORIZONTAL, NULL);
    label(titles, "nameTitle", d.mode == 2 ? "Target Name" : d.mode == 3 ? "Source File Name" : "File Name");
    label(titles, "typeTitle", "Type");
    if (d.mode < 2)
        label(titles, "templateTitle", "Template");
    // Each flag column's title sets or clears that column in every row.
    for (const Column &c : d.columns) {
        XmString s = XmStringCreateLtoR(const_cast<char *>(c.title), const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
        Widget t = XtVaCreateManagedWidget("flagTitle", xmToggleButtonWidgetClass, titles, XmNlabelString, s, NULL);
        XmStringFree(s);
        XtAddCallback(t, XmNvalueChangedCallback, PrjAddFilesColumnToggled, &d);
        // Stored in the order of d.columns, because PrjAddFilesColumnToggled uses one index for
        // both.
        d.titleToggles.push_back(t);
    }
    Widget frame = XtVaCreateManagedWidget("addFilesTable", xmFrameWidgetClass, box, NULL);
    d.rowsBox = XtVaCreateManagedWidget("rows", xmRowColumnWidgetClass, frame, XmNorientation, XmVERTICAL, NULL);
    // Commands belong to targets, so modes 1 and 3 have no actions field.
    if (withNode && (d.mode == 0 || d.mode == 2)) {
        label(box, "actionsTitle", "Target actions (GNU make format):");
        d.actions = XtVaCreateManagedWidget("xjtFixedText", xmTextWidgetClass, box, XmNeditMode, XmMULTI_LINE_EDIT,
                                            XmNrows, 5, XmNcolumns, 60, NULL);
    }
    if (withNode && d.mode == 0) {
        d.layoutToggle = XtVaCreateManagedWidget("Directory Layout:", xmToggleButtonWidgetClass, box, NULL);
        XtAddCallback(d.layoutToggle, XmNvalueChangedCallback, PrjAddFilesLayoutToggled, &d);
        for (int i = 0; i < 3; i++) {
            Widget line = XtVaCreateManagedWidget("layout", xmRowColumnWidgetClass, box, XmNorientation,
                                                  XmHORIZONTAL, NULL);
            label(line, "layoutLabel", kLayoutLabels[i]);
            d.layoutFields[i] = XtVaCreateManagedWidget("layoutPath", xmTextFieldWidgetClass, line, XmNcolumns, 30,
                                                        NULL);
            XtAddCallback(browseButton(line), XmNactivateCallback, PrjAddFilesBrowseLayout, &d);
        }
    }
}

// OK's destination: the directory made absolute and created (asked); false
// keeps the dialog open.
bool resolveDestination(Dialog &d, int moveCopyLink, std::string *out)
{
    std::string text = destinationText(d);
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    // Only the ends are trimmed: a project directory may hold blanks.
    stpcvt(buffer.data(), STP_TRIM);
    text = buffer.data();
    // For Link the trimmed text is returned as it stands: macros are not expanded and no directory
    // is made, since nothing is put there.
    if (moveCopyLink == 1) {
        *out = text;
        return true;
    }
    if (!text.empty()) {
        char *expanded = PrjExpandDestination(d.window, text.c_str(), d.targetDir.c_str(), d.sourcesDir.c_str(),
                                              d.includesDir.c_str());
        text = expanded;
        XtFree(expanded);
    }
    char *projectDir = PrjGetProjectDir(d.window);
    std::string project = projectDir ? projectDir : "";
    XtFree(projectDir);
    // In project /home/p an empty text gives /home/p and src gives /home/p/src; an absolute path
    // is left alone.
    if (text.empty())
        text = project;
    else if (text[0] != '/')
        text = project + "/" + text;
    if (PrjMakeDirectories(d.desk->dialog, d.window, True, text.c_str(), PrjCreationMode(1)) != 0)
        return false;
    *out = text;
    return true;
}

} // namespace

// Returns the number of records and hands their array to the caller, who owns the strings in it.
// Zero can mean a cancel, a desk that could not be made, or an OK with no usable row; *results is
// null in all these cases. NODE may be null, which gives the small dialog with just OK and Help.
int PrjAddFilesDialog(ProjectWindow *window, NodeItem *node, const char *title, int mode, AppFileType *callerType,
                      AppFileType *preferredType, int *moveCopyLink, char **names, int nameCount, char **destination,
                      const char *targetDir, const char *sourcesDir, const char *includesDir,
                      AddFilesResult **results)
{
    *results = nullptr;
    Dialog d;
    d.window = window;
    d.mode = mode;
    // Only a project that chose revision control offers it for new files.
    d.backEnd = window && PrjChoseRevisionControl(window);
    d.targetDir = targetDir ? targetDir : "";
    d.sourcesDir = sourcesDir ? sourcesDir : "";
    d.includesDir = includesDir ? includesDir : "";
    d.includeCaller = callerType && callerType->name && !strcmp(callerType->name, "INC");
    // Without a node there are no flag columns at all.
    d.columns = node ? flagColumns(mode, d.backEnd) : std::vector<Column>{};
    bool external = node && node->kind == PRJ_NODE_FOLDER && PdbGetFolderKind(window->model, node->modelId) == 'E';
    if (external)
        for (size_t i = 0; i < d.columns.size(); i++)
            if (d.columns[i].flag == PRJ_ADD_AS_HEADER)
                d.columns.erase(d.columns.begin() + long(i));
    // Types of the given names come first.
    std::vector<AppFileType *> given;
    for (int i = 0; i < nameCount; i++)
        given.push_back(mode == 0 && preferredType ? preferredType : AppFileTypeOfPath(names[i]));
    AppFileType *related = nullptr;
    d.types = PrjAddFilesTypeList(window, mode, callerType, given, &related);
    // Rows.
    auto startRow = [&d](AppFileType *type, const std::string &name) {
        Row row;
        row.type = type;
        row.name = name;
        for (int i = 0; i < 3; i++)
            row.layout[i] = kLayoutTexts[i];
        d.rows.push_back(row);
    };
    if (nameCount > 0) {
        for (int i = 0; i < nameCount; i++)
            startRow(given[size_t(i)], names[i]);
    } else {
        // The starting type is found by falling back step by step: the preferred type or the
        // source type, then the related type, the caller's type, C_EXE, and last the head of the
        // list.
        AppFileType *type = mode == 0 && preferredType ? preferredType : nullptr;
        // A new source starts as a source type, never as what its target is.
        if (mode == 1)
            type = PrjAddFilesSourceRowType(d.types, related, callerType);
        if (!type && !d.types.empty())
            type = related ? related : callerType;
        if (!type)
            type = AppFileTypeByName("C_EXE");
        if (!type && !d.types.empty())
            type = d.types.front();
        startRow(type, "");
    }
    // A caller that passes no choice gets Move as the preset.
    int code = moveCopyLink ? *moveCopyLink : 2;
    build(d, title, node != nullptr, external, code, destination && *destination ? *destination : "");
    if (!d.desk)
        return 0;
    // Keeps the name handler quiet and puts off alignment and writing the actions field until all
    // rows exist.
    d.filling = true;
    for (size_t i = 0; i < d.rows.size(); i++)
        addRowWidgets(d, d.rows[i], int(i));
    // Has to be set before updateRow, which compares its row with the current one.
    d.current = 0;
    for (Row &row : d.rows)
        updateRow(d, row);
    alignColumns(d);
    d.filling = false;
    showLayout(d, d.rows[0]);
    if (d.actions)
        setText(d.actions, d.rows[0].actions);
    Dialog *outer = active;
    active = &d;
    // The labels are separated by null characters, and their order fixes the numbers in the enum
    // above.
    OpenDeskExt(d.desk, node ? "OK\0Cancel\0Add\0Remove\0Help\0" : "OK\0Help\0", node ? 5 : 2);
    if (node) {
        // Dropped files arrive with their names, so rows can be added only in modes 0 and 1.
        XtSetSensitive(d.desk->buttons[ADD - 1], mode < 2);
        XtSetSensitive(d.desk->buttons[REMOVE - 1], d.rows.size() > 1);
    }
    XmProcessTraversal(d.rows[0].nameField, XmTRAVERSE_CURRENT);
    int count = 0;
    for (;;) {
        int pressed = UseDesk(d.desk, nullptr);
        if (pressed == -1) {
            // The desk is treated as gone, and the null pointer keeps CloseDesk below from being
            // called on it.
            d.desk = nullptr;
            break;
        }
        // Without a node the second button is Help, so number 2 means Cancel only when there is a
        // node.
        if (pressed == CANCEL && node)
            break;
        if (node && pressed == ADD) {
            PrjAddFilesAddRow(d);
            XtSetSensitive(d.desk->buttons[REMOVE - 1], d.rows.size() > 1);
            continue;
        }
        if (node && pressed == REMOVE) {
            PrjAddFilesRemoveRow(d);
            XtSetSensitive(d.desk->buttons[REMOVE - 1], d.rows.size() > 1);
            continue;
        }
        if (pressed != OK)
            continue;
        // The fields of the current row have not been stored yet if the user presses OK without
        // leaving it.
        storeCurrent(d);
        int chosenCode = code;
        if (d.moveCopyLink) {
            int position = 0;
            XtVaGetValues(d.moveCopyLink, XmNselectedPosition, &position, NULL);
            chosenCode = kMoveCopyLinkCodes[position >= 0 && position < 3 ? position : 0];
        }
        std::string chosen;
        if (node && !resolveDestination(d, chosenCode, &chosen))
            continue;
        // The rows as records, then the tools they need.
        std::vector<AddFilesResult> made;
        // Holds the first refused name's message. The loop still runs to its end, and the records
        // are then freed together.
        std::string refusal;
        for (Row &row : d.rows) {
            std::string name = textOf(row.nameField);
            std::vector<char> buffer(name.begin(), name.end());
            buffer.push_back('\0');
            // The name as typed or dropped, less the blanks around it.
            stpcvt(buffer.data(), STP_TRIM);
            name = buffer.data();
            if (name.empty() || (mode < 2 && !row.typed && nameCount == 0))
                continue;
            if (refusal.empty())
                refusal = PrjNameRefusal(name);
            // A relative name in modes 0 and 1 is placed under the destination: main.c with
            // /home/p becomes /home/p/main.c. In modes 2 and 3 the name is passed on unchanged.
            if (mode < 2 && name[0] != '/' && !chosen.empty())
                name = chosen + "/" + name;
            AddFilesResult r{};
            // The record's strings are separate Xt allocations. They are released with
            // PrjFreeAddFilesResult when the dialog stays open, and pass to the caller when it
            // ends.
            r.path = XtNewString(name.c_str());
            r.fileType = row.type && row.type->name ? XtNewString(row.type->name) : nullptr;
            r.actions = row.actions.empty() ? nullptr : XtNewString(row.actions.c_str());
            r.templatePath = mode < 2 && !row.templatePath.empty() ? XtNewString(row.templatePath.c_str()) : nullptr;
            r.flags = row.flags;
            if (row.flags & PRJ_ADD_LAYOUT) {
                r.sourceDir = XtNewString(row.layout[0].c_str());
                r.includeDir = XtNewString(row.layout[1].c_str());
                r.objectDir = XtNewString(row.layout[2].c_str());
            }
            made.push_back(r);
        }
        if (!refusal.empty()) {
            for (AddFilesResult &r : made)
                PrjFreeAddFilesResult(&r);
            prjConditProc(d.desk->dialog, "Error", XJT_CONDIT_ERROR, refusal.c_str());
            continue;
        }
        // Pointers into made are taken only now that it no longer grows, as growing could move the
        // records.
        std::vector<const AddFilesResult *> rows;
        for (const AddFilesResult &r : made)
            rows.push_back(&r);
        // The first targets of a new project need their tools as much.
        if ((node || mode == 0) && !PrjAddFilesAddTools(d.desk->dialog, window, rows)) {
            for (AddFilesResult &r : made)
                PrjFreeAddFilesResult(&r);
            continue;
        }
        // The caller's choice and destination are written only after everything succeeded, so a
        // cancelled dialog leaves them as they were.
        if (moveCopyLink && d.moveCopyLink)
            *moveCopyLink = chosenCode;
        if (destination && node) {
            XtFree(*destination);
            *destination = XtNewString(chosen.c_str());
        }
        if (!made.empty()) {
            *results = reinterpret_cast<AddFilesResult *>(XtCalloc(Cardinal(made.size()), sizeof(AddFilesResult)));
            // Copies the records but not their strings, so ownership moves to *results and made
            // must not be freed record by record.
            std::copy(made.begin(), made.end(), *results);
        }
        count = int(made.size());
        break;
    }
    // The timer holds the address of d, which ends with this call, so it must not stay pending.
    stopBlink(d);
    active = outer;
    if (d.desk)
        CloseDesk(d.desk);
    return count;
}

// Wrapper for new targets and sources without dropped files: it works out the node, the caller's
// type and the directories, then runs the dialog. The caller owns the returned records.
AddFilesResult *PrjAddFilesDialogAsk(Widget, ProjectWindow *window, int mode, const char *title,
                                     const char *directory, const char *lastType, int *count, char **chosenDirectory)
{
    // New Source fills its receiver: the target's own directories stand for
    // the destination macros.
    NodeItem *node = mode == 1 && prjAddFilesReceiver ? prjAddFilesReceiver : PrjGetCurrentNode(window);
    if (!node)
        node = window->rootNode;
    // Stay empty for anything but a source added to a target, and the dialog then falls back to
    // the target or project directory.
    char sourcesDir[PRJ_PATH_MAX] = "", includesDir[PRJ_PATH_MAX] = "";
    if (mode == 1 && node->kind == PRJ_NODE_FILE && window->model)
        PdbGetTargetDirs(window->model, node->modelId, sourcesDir, includesDir, nullptr);
    AppFileType *type = lastType ? AppFileTypeByName(lastType) : nullptr;
    // New sources derive from their receiver's type: the includes folder's
    // are headers.
    AppFileType *callerType = type;
    // The includes folder has no file type of its own to go by, so it is tested first; INC also
    // makes the dialog mark its rows as includes.
    if (mode == 1 && node == window->includesNode)
        callerType = AppFileTypeByName("INC");
    else if (mode == 1 && node->kind == PRJ_NODE_FILE && node->fileType)
        callerType = AppFileTypeByName(node->fileType);
    // Must be an Xt allocation, because the dialog frees it and puts a new string in its place on
    // OK.
    char *destination = directory ? XtNewString(directory) : nullptr;
    char *targetDir = PrjNodeFolderPath(node);
    AddFilesResult *results = nullptr;
    *count = PrjAddFilesDialog(window, node, title, mode, callerType, mode == 0 ? type : nullptr, nullptr, nullptr, 0,
                               &destination, targetDir ? targetDir : "", sourcesDir, includesDir, &results);
    XtFree(targetDir);
    // Ownership passes to the caller, also after a cancel, when it is still the directory proposed
    // at the start, or null if there was none.
    if (chosenDirectory)
        *chosenDirectory = destination;
    else
        XtFree(destination);
    return results;
}
