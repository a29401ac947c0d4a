// The environment and project macros dialogs: one kept desk with a sorted
// list of variable names and a value editor beside it.
#include <X11/IntrinsicP.h>
#include <Xm/Xm.h>
#include <Xm/Form.h>
#include <Xm/MwmUtil.h>
#include <Xm/PushB.h>
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "prjcreate.h"
#include "prjdlgutil.h"
#include "prjenv.h"
#include "prjmake.h"
#include "base/strpkg.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "toolkit/desk.h"
#include "toolkit/idecfg.h"
#include "toolkit/init.h"
#include "toolkit/process.h"
#include "toolkit/stddialogs.h"
#include "toolkit/widgetutil.h"
#include "widgets/Paned.h"

// Edits lists of "name=value" strings in one dialog, used for the project environment, the program
// environment and the project macros. PrjEditVariables splits the array into list items holding
// copies of the values, lets the user edit one value at a time, and on OK builds a new array from
// the items. Edited text reaches an item through storeShown, which therefore has to run before
// another item is shown or the list is read. The desk, its widgets and the item shown live in the
// static dlg, so one edit can run at a time. The entry points differ in where the array comes from
// and what becomes of the result.
char **(*prjEnvironmentProc)(void) = nullptr;
void (*prjSetEnvironmentProc)(char *const *entries) = nullptr;

namespace {

// The values follow the order of the button labels given to OpenDeskExt, counted from 1, so the
// two must change together. Help, the fifth label, has no value here: the loop in PrjEditVariables
// just waits for the next answer.
enum { ANSWER_OK = 1, ANSWER_CANCEL, ANSWER_NEW, ANSWER_DELETE };

struct VariablesDesk {
    XjtDesk *desk = nullptr;
    PrjVariablesWidgets w{};
    Widget valueTitle = nullptr;
    // Null or an item of the list. It is cleared before items are deleted, so that no text is
    // stored into an item that is going away.
    t_node *shown = nullptr;     // the item whose value the editor shows
    std::string remembered;      // the item selected at the last close
} dlg;

bool hiddenName(const char *entry)
{
    // The start of the text is compared, so a whole entry can be passed as well as a name:
    // "_XJT_PARENT_WINDOW=12" matches "_XJT".
    for (const char *prefix : {"_Tarvel", "_XJT", "_VARN"})
        if (!strncmp(entry, prefix, strlen(prefix)))
            return true;
    return false;
}

std::string trimmed(const std::string &text)
{
    size_t b = text.find_first_not_of(" \t\n\r\f\v");
    if (b == std::string::npos)
        return "";
    // Some non-blank character exists here, so the last one is found too. For "  ab " the first is
    // at 2 and the last at 3, giving a length of 2.
    return text.substr(b, text.find_last_not_of(" \t\n\r\f\v") - b + 1);
}

void freeValue(t_node *, XtPointer value)
{
    XtFree(static_cast<char *>(value));
}

// The delete callback is registered with the pointer the item holds at this moment. Code that
// later replaces the value has to register the new pointer too, as storeShown does.
t_node *addItem(Widget list, const std::string &name, const char *value)
{
    t_node *item = XmPrjTreeAddSimpleItem(list, name.c_str(), XtNewString(value));
    if (item)
        XmPrjTreeAddDeleteItemCallback(list, item, freeValue, XmPrjTreeGetClientData(list, item));
    return item;
}


// The editor's text becomes the value of the item shown.
void storeShown()
{
    Widget list = dlg.w.list;
    // Nothing is shown while the list is being filled or after the shown item was deleted. The
    // existence test keeps a pointer to an item that has left the list from being followed.
    if (!dlg.shown || !XmPrjTreeItemExists(list, dlg.shown))
        return;
    XtFree(static_cast<char *>(XmPrjTreeGetClientData(list, dlg.shown)));
    char *value = XtNewString(PrjTextOf(dlg.w.editor).c_str());
    XmPrjTreeSetClientData(list, dlg.shown, value);
    // The delete callback frees what the item holds now.
    XmPrjTreeAddDeleteItemCallback(list, dlg.shown, freeValue, value);
}

// Replaces the editor's text without saving it, so a caller that wants the old text kept runs
// storeShown first. Null, or an item no longer in the list, empties the editor and leaves no item
// to store into.
void show(t_node *item)
{
    Widget list = dlg.w.list;
    dlg.shown = item && XmPrjTreeItemExists(list, item) ? item : nullptr;
    auto *value = dlg.shown ? static_cast<char *>(XmPrjTreeGetClientData(list, dlg.shown)) : nullptr;
    XmTextSetString(dlg.w.editor, value ? value : const_cast<char *>(""));
}

void selectionChanged(Widget list, XtPointer, XtPointer)
{
    // The order matters: show overwrites both the editor's text and dlg.shown, so storing
    // afterwards would lose what was typed for the previous item.
    storeShown();
    show(XmPrjTreeGetSelectedItem(list));
}

// Leaves dlg.desk null when the desk cannot be created; the caller tests that before touching any
// widget.
void buildDesk(Widget parent)
{
    // One desk for the process: it outlives the window it was first shown for.
    CreateDesk(xjtTopLevel ? xjtTopLevel : XjtGetShell(parent), 5, 5, "Variables", &dlg.desk);
    if (!dlg.desk)
        return;
    dlg.w.dialog = dlg.desk->dialog;
    // The decorations and functions are resources of the shell, which is the dialog's parent.
    XtVaSetValues(XtParent(dlg.w.dialog), XmNmwmDecorations, MWM_DECOR_ALL, XmNmwmFunctions, MWM_FUNC_ALL, NULL);
    Widget work = dlg.desk->work;
    XtVaSetValues(work, XmNwidth, 550, XmNheight, 300, NULL);
    Arg paneArgs[1];
    XtSetArg(paneArgs[0], XmNorientation, XmHORIZONTAL);
    Widget paned = XjtCreatePanedWindow(work, const_cast<char *>("variablesPane"), paneArgs, 1);
    XtVaSetValues(paned, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment,
                  XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
    Arg args[10];
    Cardinal n = 0;
    XtSetArg(args[n], XmNvisualMode, 1); n++;
    XtSetArg(args[n], XmNtitleString, "Variable:"); n++;
    XtSetArg(args[n], XmNnumColumns, 1); n++;
    XtSetArg(args[n], XmNcanSlam, False); n++;
    XtSetArg(args[n], XmNtraversalOn, True); n++;
    XtSetArg(args[n], XmNtreeTrunkDrawing, False); n++;
    XtSetArg(args[n], XmNuseSort, True); n++;
    XtSetArg(args[n], XmNselectionPolicy, 1); n++;
    dlg.w.list = XmCreateScrolledTreeList(paned, const_cast<char *>("tarvelProjectList"), args, n);
    XtVaSetValues(XtParent(dlg.w.list), XmNwidth, 200, XmNpaneMinimum, 80, NULL);
    XmPrjTreeSetColumnSortable(dlg.w.list, 1, True);
    XtAddCallback(dlg.w.list, XmNselectionChanged, selectionChanged, nullptr);
    XtManageChild(dlg.w.list);

    // Created unmanaged and managed further down, once the title and the editor are in it, so the
    // form lays out its finished contents.
    Widget valueForm = XtVaCreateWidget("valueForm", xmFormWidgetClass, paned, XmNpaneMinimum, 80, NULL);
    XmString title = XmStringCreateLocalized(const_cast<char *>("Value:"));
    dlg.valueTitle = XtVaCreateManagedWidget("valueTitle", xmPushButtonWidgetClass, valueForm, XmNlabelString, title,
                                             XmNalignment, XmALIGNMENT_BEGINNING, XmNtraversalOn, False,
                                             XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                             XmNrightAttachment, XmATTACH_FORM, NULL);
    XmStringFree(title);
    n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
    XtSetArg(args[n], XmNwordWrap, True); n++;
    // Word wrap takes effect when the text does not scroll sideways, so a long value is broken
    // over several lines.
    XtSetArg(args[n], XmNscrollHorizontal, False); n++;
    dlg.w.editor = XmCreateScrolledText(valueForm, const_cast<char *>("value"), args, n);
    // The form's child is the scrolled window around the text, so the attachments go on the
    // editor's parent.
    XtVaSetValues(XtParent(dlg.w.editor), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, dlg.valueTitle,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                  XmATTACH_FORM, NULL);
    XtManageChild(dlg.w.editor);
    // The editor's scroll bars take the colour of the list's.
    Widget listBar = nullptr, editorBar = nullptr;
    XtVaGetValues(XtParent(dlg.w.list), XmNverticalScrollBar, &listBar, NULL);
    XtVaGetValues(XtParent(dlg.w.editor), XmNverticalScrollBar, &editorBar, NULL);
    if (listBar && editorBar) {
        Pixel background = 0;
        XtVaGetValues(listBar, XmNbackground, &background, NULL);
        // XmChangeColor also derives the shadow, trough and foreground colours, which setting the
        // background alone would not.
        XmChangeColor(editorBar, background);
    }
    XtManageChild(valueForm);
    XtManageChild(paned);
    OpenDeskExt(dlg.desk, "OK\0Cancel\0New...\0Delete\0Help\0", 5);
    // The "Value:" title takes the height of the list's column title, so that the rows and the
    // editor begin at the same level.
    Dimension titleHeight = 0;
    XtVaGetValues(dlg.w.list, XmNtitleHeight, &titleHeight, NULL);
    if (titleHeight > 0)
        XtVaSetValues(dlg.valueTitle, XmNheight, titleHeight, NULL);
}

t_node *findItem(const std::string &name)
{
    Widget list = dlg.w.list;
    for (t_node *n = XmPrjTreeGetFirstNode(list); n; n = XmPrjTreeGetNextNode(list, n))
        if (name == XmPrjTreeGetNameItem(list, n))
            return n;
    return nullptr;
}

// New...: "NAME = value" adds an item unless the name is taken.
void newItem()
{
    char *typed = XjtGetUserText(1, dlg.w.dialog, "", "Enter", "New Item");
    // A null answer and one of blanks both become "" and end the call with the list unchanged.
    std::string text = trimmed(typed ? typed : "");
    XtFree(typed);
    if (text.empty())
        return;
    size_t eq = text.find('=');
    // The split is at the first '=': " OPTS = -DX=1 " gives the name "OPTS" and the value "-DX=1".
    // Without '=' the whole text is the name and the value is empty.
    std::string name = trimmed(eq == std::string::npos ? text : text.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : trimmed(text.substr(eq + 1));
    if (name.empty())
        return;
    if (findItem(name)) {
        XjtShowPrintfDialog(dlg.w.dialog, "Error", XJT_STD_ERROR, "Item ^b`%s'^b already exists.", name.c_str());
        return;
    }
    // The editor is about to be given to the new item, so the text of the item shown until now is
    // saved first.
    storeShown();
    t_node *item = addItem(dlg.w.list, name, value.c_str());
    XmPrjTreeSortItems(dlg.w.list, True);
    XmPrjTreeDeselectAllItems(dlg.w.list);
    XmPrjTreeSetNode(dlg.w.list, item);
    show(item);
    XmProcessTraversal(dlg.w.editor, XmTRAVERSE_CURRENT);
}

void deleteSelected()
{
    Widget list = dlg.w.list;
    t_node **items = nullptr;
    int count = XmPrjTreeGetSelectedIdList(list, &items);
    // The ids are copied and the Xt array released before the loop, which itself changes the list.
    // When no ids come back, the current item is deleted instead.
    std::vector<t_node *> doomed(items, items + (count > 0 ? count : 0));
    XtFree(reinterpret_cast<char *>(items));
    if (doomed.empty())
        if (t_node *one = XmPrjTreeGetSelectedItem(list))
            doomed.push_back(one);
    for (t_node *item : doomed) {
        // Cleared before the deletion, so that a selection callback running during it cannot store
        // the editor's text into the item.
        if (item == dlg.shown)
            dlg.shown = nullptr;
        XmPrjTreeDeleteItem(list, item);
    }
    t_node *next = XmPrjTreeGetSelectedItem(list);
    if (!next)
        next = XmPrjTreeGetFirstNode(list);
    if (next)
        XmPrjTreeSetNode(list, next);
    show(next);
}

void freeArray(char **array)
{
    for (char **e = array; e && *e; e++)
        XtFree(*e);
    XtFree(reinterpret_cast<char *>(array));
}

// A null array counts as empty and gives a block holding just the terminator. XtCalloc zeroes the
// extra last slot, which ends the copy; freeArray releases the result.
char **copyArray(char *const *array)
{
    size_t count = 0;
    while (array && array[count])
        count++;
    auto **out = reinterpret_cast<char **>(XtCalloc(count + 1, sizeof(char *)));
    for (size_t i = 0; i < count; i++)
        out[i] = XtNewString(array[i]);
    return out;
}

} // namespace

// The desk is tested because dlg can still hold the ids of a desk that has since been destroyed.
const PrjVariablesWidgets *PrjVariablesDialogWidgets(void)
{
    return XjtDeskIsValid(dlg.desk) ? &dlg.w : nullptr;
}

int PrjFillVariableList(Widget list, char **array)
{
    int added = 0;
    for (char **e = array; e && *e; e++) {
        // The name ends at the first '=': "OPTS=-DX=1" becomes the item "OPTS" with the value
        // "-DX=1". An entry without '=' gets no item.
        const char *eq = strchr(*e, '=');
        if (!eq || hiddenName(*e))
            continue;
        if (addItem(list, std::string(*e, size_t(eq - *e)), eq + 1))
            added++;
    }
    if (added)
        XmPrjTreeSortItems(list, False);
    return added;
}

namespace {

// Widens the list to the longest name of ARRAY (at most half the screen),
// the dialog growing with it, so that no name is cut.
void fitNames(char **array)
{
    XmFontList fonts = nullptr;
    XtVaGetValues(dlg.w.list, XmNfontList, &fonts, NULL);
    if (!fonts)
        return;
    int longest = 0;
    for (char **e = array; e && *e; e++) {
        const char *eq = strchr(*e, '=');
        // The same test as in PrjFillVariableList, so that exactly the names that get an item are
        // measured.
        if (!eq || hiddenName(*e))
            continue;
        std::string name(*e, size_t(eq - *e));
        XmString s = XmStringCreateLocalized(const_cast<char *>(name.c_str()));
        longest = std::max<int>(longest, XmStringWidth(fonts, s));
        XmStringFree(s);
    }
    Widget pane = XtParent(dlg.w.list);
    Dimension now = 0, work = 0;
    XtVaGetValues(pane, XmNwidth, &now, NULL);
    XtVaGetValues(dlg.desk->work, XmNwidth, &work, NULL);
    // Room for the scroll bar and the margins beside the names.
    int want = std::min<int>(longest + 40, WidthOfScreen(XtScreen(pane)) / 2);
    if (want <= now)
        return;
    // Equal minimum and maximum force the pane to the wanted width while the desk grows by the
    // difference; the limits are then opened again so the user can move the divider. With a
    // longest name of 300 pixels, want is 340; a pane of 200 then widens a desk of 550 to 690.
    XtVaSetValues(pane, XmNpaneMinimum, want, XmNpaneMaximum, want, NULL);
    XtVaSetValues(dlg.desk->work, XmNwidth, work + (want - now), NULL);
    XtVaSetValues(pane, XmNpaneMinimum, 80, XmNpaneMaximum, 10000, NULL);
}

} // namespace

// The list is filled for each call and emptied at its end, while the desk and the remembered name
// carry over to the next call, even one with another title.
int PrjEditVariables(Widget parent, const char *title, char ***array)
{
    if (!parent || !array)
        return 0;
    {
        // The busy cursor lasts for this block and is gone before the desk starts waiting for the
        // user.
        PrjBusyCursor busy(parent);
        if (!XjtDeskIsValid(dlg.desk)) {
            // The desk was not made yet or has been destroyed since. Resetting dlg first drops the
            // widget ids and the item pointer of the former one.
            dlg = VariablesDesk{};
            buildDesk(parent);
            if (!dlg.desk)
                return 0;
        } else {
            XmTextSetString(dlg.w.editor, const_cast<char *>(""));
            XtManageChild(dlg.w.dialog);
        }
        Widget shell = XtParent(dlg.w.dialog);
        XtVaSetValues(shell, XmNtitle, title, NULL);
        // While the list is being filled no item counts as shown, so a selection callback finds
        // nothing to store into.
        dlg.shown = nullptr;
        PrjFillVariableList(dlg.w.list, *array);
        fitNames(*array);
        // The name selected at the last close is selected again if this array has it too;
        // otherwise the first item is taken.
        t_node *first = dlg.remembered.empty() ? nullptr : findItem(dlg.remembered);
        if (!first)
            first = XmPrjTreeGetFirstNode(dlg.w.list);
        if (first)
            XmPrjTreeSetNode(dlg.w.list, first);
        show(first);
        XmPrjTreeSetEditable(dlg.w.list, True);
        XjtSetTransientFor(XjtGetShell(parent), shell);
    }
    // An empty list is no reason to stop: the loop below still runs, and New... can add the first
    // variable.
    if (!XmPrjTreeGetFirstNode(dlg.w.list))
        XjtShowStdDialog(dlg.w.dialog, "Warning", "No variables found.", XJT_STD_WARNING);
    int answer;
    for (;;) {
        answer = UseDesk(dlg.desk, nullptr);
        // The desk is gone, so none of its widgets may be touched: dlg starts afresh and the
        // caller's array stays as it was.
        if (answer == -1) {
            dlg = VariablesDesk{};
            return 0;
        }
        if (answer == ANSWER_OK || answer == ANSWER_CANCEL)
            break;
        if (answer == ANSWER_NEW)
            newItem();
        else if (answer == ANSWER_DELETE)
            deleteSelected();
    }
    Widget list = dlg.w.list;
    if (answer == ANSWER_OK) {
        // The latest edits are still in the editor alone; without this the item shown would give
        // its old value.
        storeShown();
        std::vector<std::string> entries;
        for (t_node *n = XmPrjTreeGetFirstNode(list); n; n = XmPrjTreeGetNextNode(list, n)) {
            auto *value = static_cast<char *>(XmPrjTreeGetClientData(list, n));
            entries.push_back(std::string(XmPrjTreeGetNameItem(list, n)) + "=" + (value ? value : ""));
        }
        // What the editor does not show is kept as it was.
        for (char **e = *array; e && *e; e++)
            if (strchr(*e, '=') && hiddenName(*e))
                entries.push_back(*e);
        // The new array is complete before the old one is freed, because the hidden entries were
        // taken from the old one. The extra slot is the terminator.
        auto **out = reinterpret_cast<char **>(XtCalloc(entries.size() + 1, sizeof(char *)));
        for (size_t i = 0; i < entries.size(); i++)
            out[i] = XtNewString(entries[i].c_str());
        freeArray(*array);
        *array = out;
    }
    XtUnmanageChild(dlg.w.dialog);
    // The name is copied while the item still exists; the items are deleted just below.
    t_node *selected = XmPrjTreeGetSelectedItem(list);
    dlg.remembered = selected ? XmPrjTreeGetNameItem(list, selected) : "";
    dlg.shown = nullptr;
    XmPrjTreeDeleteAllItems(list);
    // OK gives 1 even when nothing was edited.
    return answer == ANSWER_OK;
}

// ---- environment -------------------------------------------------------------

char **PrjProgramEnvironment(void)
{
    return prjEnvironmentProc ? prjEnvironmentProc() : xjtEnviron;
}

void PrjMergeEnvironment(ProjectWindow *window)
{
    if (!window)
        return;
    char **global = PrjProgramEnvironment();
    // Releases the block of pointers, not the strings. With neither environment present the merged
    // one becomes null.
    XtFree(reinterpret_cast<char *>(window->mergedEnvironment));
    window->mergedEnvironment =
        global || window->environment ? XjtMergeStrings(global, window->environment, '=') : nullptr;
}

int PrjEditEnvironment(Widget parent, ProjectWindow *window)
{
    if (window) {
        int changed = PrjEditVariables(parent, "Project Environment", &window->environment);
        // OK has replaced the project's array and freed its strings, so a merge made from the old
        // entries is out of date.
        if (changed)
            PrjMergeEnvironment(window);
        return changed;
    }
    // Tested before the dialog opens: without this procedure there is nowhere to put an edited
    // environment.
    if (!prjSetEnvironmentProc)
        return 0;
    // PrjEditVariables frees the array it is given on OK, so it works on a copy and never on the
    // program's own environment.
    char **copy = copyArray(PrjProgramEnvironment());
    int changed = PrjEditVariables(parent, "Tarvel Environment", &copy);
    if (changed)
        prjSetEnvironmentProc(copy);
    freeArray(copy);
    return changed;
}

// ---- macros --------------------------------------------------------------------

namespace {

// A value of several lines: each line normalised, its continuation
// backslash dropped, the lines joined by newlines.
std::string editableValue(const std::string &value)
{
    if (value.find('\n') == std::string::npos)
        return value;
    std::string out;
    size_t start = 0;
    // A start equal to the size is still a line: "a\n" has size 2, and the round with start 2 adds
    // the empty last line, so the final newline survives.
    while (start <= value.size()) {
        size_t end = value.find('\n', start);
        std::string line = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // stpcvt changes the text in place and needs a writable buffer ending in NUL; the result
        // is read up to the new NUL.
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        stpcvt(buffer.data(), STP_STANDARD);
        line = buffer.data();
        if (!line.empty() && line.back() == '\\') {
            line.pop_back();
            // Blanks that stood before the backslash go as well: "a.c \" becomes "a.c".
            line = trimmed(line);
        }
        // Each line but the first is preceded by a newline. Testing start as well as out keeps an
        // empty first line: "\nb.c" does not become "b.c".
        out += (out.empty() && start == 0 ? "" : "\n") + line;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

} // namespace

int PrjEditMacros(Widget parent, ProjectWindow *window)
{
    if (!window || !window->model)
        return 0;
    PdbProject *model = window->model;
    // The names of macros made by the project's tools are collected first, so that they can be
    // left out of the list. The returned arrays and their strings are freed here.
    std::set<std::string> toolMacros;
    for (int i = 0; i < window->toolCount; i++) {
        char **names = nullptr, **values = nullptr;
        int count = IDECfgGetMacrosesForTool(window->tools[i], &names, &values);
        for (int k = 0; k < count; k++) {
            if (names[k])
                toolMacros.insert(names[k]);
            XtFree(names[k]);
            XtFree(values ? values[k] : nullptr);
        }
        XtFree(reinterpret_cast<char *>(names));
        XtFree(reinterpret_cast<char *>(values));
    }
    std::vector<std::string> kept; // the names shown, in the project's order
    std::vector<std::string> entries;
    char **assignments = PdbListMacroAssignments(model);
    for (char **a = assignments; a && *a; a++) {
        std::string entry = *a;
        free(*a);
        size_t eq = entry.find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = entry.substr(0, eq);
        if (toolMacros.count(name))
            continue;
        // Names the dialog hides are recorded as well. PrjEditVariables hands them back in the new
        // array, so they do not look deleted below.
        kept.push_back(name);
        std::string value = entry.substr(eq + 1);
        // For a value of blanks the search returns npos, and erasing that many characters leaves
        // an empty value.
        value.erase(0, value.find_first_not_of(" \t"));
        entries.push_back(name + "=" + editableValue(value));
    }
    free(assignments);
    auto **array = reinterpret_cast<char **>(XtCalloc(entries.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < entries.size(); i++)
        array[i] = XtNewString(entries[i].c_str());
    int result = 0;
    if (PrjEditVariables(parent, "Project Macros", &array)) {
        std::vector<std::pair<std::string, std::string>> edited;
        for (char **e = array; *e; e++) {
            const char *eq = strchr(*e, '=');
            if (eq)
                edited.emplace_back(std::string(*e, size_t(eq - *e)), eq + 1);
        }
        result = 1;
        // The definitions are checked before the first change to the model, so a loop refuses the
        // edit while the project is still as it was.
        for (const auto &[name, value] : edited)
            if (PdbCheckMacroLoop(model, name.c_str(), value.c_str())) {
                XjtShowStdDialog(parent, "Error", PrjModelErrorText().c_str(), XJT_STD_ERROR);
                result = 0;
                break;
            }
        if (result) {
            std::set<std::string> names;
            for (const auto &entry : edited)
                names.insert(entry.first);
            // A listed name that did not come back was deleted: with CFLAGS and LIBS listed and
            // CFLAGS returned, LIBS is removed. Macros of the tools were not put into kept and so
            // stay.
            for (const std::string &name : kept)
                if (!names.count(name))
                    PdbDeleteMacro(model, name.c_str());
            // A definition the database refuses is reported, and the remaining ones are still set.
            for (const auto &[name, value] : edited)
                if (PdbSetMacro(model, name.c_str(), value.c_str()) < 0)
                    XjtShowStdDialog(parent, "Error", PrjModelErrorText().c_str(), XJT_STD_ERROR);
            window->state |= PRJ_CHANGED;
            PrjWriteMakefile(parent, window);
        }
    }
    freeArray(array);
    return result;
}
