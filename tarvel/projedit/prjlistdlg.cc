// The list window over a tree list (modal or not) and the two lists of a
// project's deletion.
#include <Xm/Xm.h>
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/MwmUtil.h>
#include <Xm/Text.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "prjdlgutil.h"
#include "prjlistdlg.h"
#include "itemviews/PrjTree.h"
#include "toolkit/desk.h"
#include "toolkit/icons.h"
#include "toolkit/init.h"

namespace {

// The button on the first column's title of a multiple-selection list.
const char *checkXpm[] = {"9 9 2 1", ". c None", "# c black", ".........", "........#", ".......##",
                          "#.....##.", "##...##..", ".##.##...", "..###....", "...#.....", "........."};

// State of one list window, on the heap because callbacks hold its address. A modal call deletes
// it before returning; for a non-modal window the destroy callback does.
struct ListDialog {
    XjtDesk *desk = nullptr;
    Widget tree = nullptr;
    // The tree's rows carry these same pointers as user data, so the texts must outlive the rows.
    // Slots handed to the caller become null.
    std::vector<char *> texts; // the rows' full texts (malloc)
    std::string firstTitle;    // column 1's title
    // No real count equals this start value, so the first showSelectedCount writes the title even
    // when nothing is selected.
    unsigned shownCount = ~0u;
    // Starts true because a multiple-selection list opens with all rows selected; the first press
    // of the title button therefore deselects them. It follows the button, not rows picked one by
    // one.
    bool allSelected = true;
};

// A read-only, word-wrapping text without border or cursor.
Widget note(Widget parent, const char *name, const char *text)
{
    // Measures the text so the widget can be sized to it: "ab\ncdef" gives 2 rows and 4 columns.
    // An empty text still gets one row and one column, as Motif wants positive sizes.
    size_t longest = 0, line = 0;
    int rows = 1;
    for (const char *c = text; *c; c++) {
        if (*c == '\n') {
            rows++;
            line = 0;
        } else if (++line > longest) {
            longest = line;
        }
    }
    Widget w = XtVaCreateManagedWidget(name, xmTextWidgetClass, parent, XmNeditable, False, XmNeditMode,
                                       XmMULTI_LINE_EDIT, XmNwordWrap, True, XmNcursorPositionVisible, False,
                                       XmNshadowThickness, 0, XmNhighlightThickness, 0, XmNtraversalOn, False,
                                       XmNcolumns, (short)(longest ? longest : 1), XmNrows, (short)rows, NULL);
    XmTextSetString(w, const_cast<char *>(text));
    return w;
}

// Column 1's title shows how many rows are chosen.
void showSelectedCount(ListDialog &d)
{
    // The label is rewritten when the number differs from the one last shown, so repeated passes
    // of the modal loop cost no redraw.
    unsigned n = XmPrjTreeGetSelectedItemsCount(d.tree);
    if (n == d.shownCount)
        return;
    d.shownCount = n;
    char buffer[1024];
    // Built from the saved title rather than the current label, so the suffixes do not pile up:
    // "Disk Entry (3 selected)" becomes "Disk Entry (2 selected)".
    snprintf(buffer, sizeof buffer, "%s (%u selected)", d.firstTitle.c_str(), n);
    XmPrjTreeSetTitleItemLabel(d.tree, 1, buffer);
}

// The count in the title is not updated here; the modal loop does that before its next UseDesk.
void toggleAll(Widget tree, XtPointer data, XmPrjTreeCallbackStruct *)
{
    auto *d = static_cast<ListDialog *>(data);
    d->allSelected = !d->allSelected;
    if (d->allSelected)
        XmPrjTreeSelectAllItems(tree);
    else
        XmPrjTreeDeselectAllItems(tree);
}

// Null slots are harmless to free. Call this after the last use of the rows' user data, which
// points to these texts.
void freeTexts(ListDialog *d)
{
    for (char *t : d->texts)
        free(t);
    d->texts.clear();
}

// A non-modal list frees its texts when its window goes.
void nonModalGone(Widget, XtPointer closure, XtPointer)
{
    // Runs from the dialog's XmNdestroyCallback, so it covers both the Close button and the window
    // manager's close. Nothing may use d afterwards.
    auto *d = static_cast<ListDialog *>(closure);
    freeTexts(d);
    delete d;
}

void closeNonModal(Widget, XtPointer closure, XtPointer)
{
    auto *d = static_cast<ListDialog *>(closure);
    // Destroying the dialog deletes d through nonModalGone, so d is neither freed here nor touched
    // after CloseDesk.
    if (d->desk && XjtDeskIsValid(d->desk))
        CloseDesk(d->desk);
}

} // namespace

Boolean PrjListDialog(Widget parent, const char *title, const char *header, const char *footer,
                      const char *columnTitles, int columns, char delimiter, int policy, char ***items, int *count,
                      const char *prefix, int visibleLines, int width)
{
    // The sign picks the mode and the absolute value the height: -12 gives a modeless window of 12
    // rows. Zero counts as modal.
    bool modal = visibleLines >= 0;
    auto *d = new ListDialog;
    {
        PrjBusyCursor busy(parent);
        CreateDesk(parent ? parent : xjtTopLevel, 5, 5, title, &d->desk);
        if (!d->desk) {
            delete d;
            return False;
        }
        Widget shell = XtParent(d->desk->dialog);
        // Window manager resources belong to the shell, not to the dialog inside it. XmDESTROY
        // makes closing the modeless window destroy it, which is what triggers the cleanup of d.
        if (modal)
            XtVaSetValues(shell, XmNallowShellResize, True, XmNmwmDecorations, MWM_DECOR_ALL, XmNmwmFunctions,
                          MWM_FUNC_ALL, NULL);
        else
            XtVaSetValues(shell, XmNdeleteResponse, XmDESTROY, XmNmwmInputMode, MWM_INPUT_MODELESS, NULL);
        if (!modal)
            XtVaSetValues(d->desk->dialog, XmNdialogStyle, XmDIALOG_MODELESS, NULL);
        Widget work = d->desk->work;
        Widget top = nullptr, bottom = nullptr;
        if (header && *header) {
            top = note(work, "header", header);
            XtVaSetValues(top, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, NULL);
        }
        if (footer && *footer) {
            bottom = note(work, "footer", footer);
            XtVaSetValues(bottom, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, NULL);
        }
        // The frame fills the space between the notes, or reaches the form's edge where a note is
        // absent, so the list takes up any resizing.
        Widget frame = XtVaCreateManagedWidget(
            "listFrame", xmFrameWidgetClass, work, XmNshadowType, XmSHADOW_IN, XmNleftAttachment, XmATTACH_FORM,
            XmNrightAttachment, XmATTACH_FORM, XmNtopAttachment, top ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget,
            top, XmNbottomAttachment, bottom ? XmATTACH_WIDGET : XmATTACH_FORM, XmNbottomWidget, bottom, NULL);
        int lines = visibleLines < 0 ? -visibleLines : visibleLines;
        Arg args[16];
        Cardinal n = 0;
        XtSetArg(args[n], XmNtitleString, columnTitles ? columnTitles : ""), ++n;
        XtSetArg(args[n], XmNvisualMode, 1), ++n;
        XtSetArg(args[n], XmNselectionPolicy, (unsigned char)policy), ++n;
        // With no array to show, the list falls back to a single undivided column.
        XtSetArg(args[n], XmNdelimeter, items && *items ? delimiter : 0), ++n;
        XtSetArg(args[n], XmNnumColumns, items && *items ? columns : 1), ++n;
        XtSetArg(args[n], XmNcanSlam, False), ++n;
        XtSetArg(args[n], XmNtraversalOn, True), ++n;
        XtSetArg(args[n], XmNtreeTrunkDrawing, False), ++n;
        XtSetArg(args[n], XmNuseSort, True), ++n;
        XtSetArg(args[n], XmNvisibleLines, lines), ++n;
        XtSetArg(args[n], XmNwidth, (Dimension)width), ++n;
        XtSetArg(args[n], XmNselectCharSet, XmFONTLIST_DEFAULT_TAG), ++n;
        d->tree = XmCreateScrolledTreeList(frame, const_cast<char *>("list"), args, n);
        XtManageChild(d->tree);
        XmPrjTreeSetColumnSortable(d->tree, 1, True);
        // Saved before showSelectedCount first overwrites the label; a null label leaves it empty.
        if (char *t = XmPrjTreeGetTitleItemLabel(d->tree, 1))
            d->firstTitle = t;
        if (policy == 1)
            if (XjtIcon *icon = XjtIconCreateFromData(d->tree, const_cast<char **>(checkXpm)))
                XmPrjTreeSetTitleItemButton(d->tree, 1, icon, toggleAll, d);
        size_t skip = prefix ? strlen(prefix) : 0;
        for (int i = 0; items && *items && i < *count; i++) {
            char *text = (*items)[i];
            if (!text)
                continue;
            // The row displays a shortened copy but carries the original pointer, so the caller
            // gets full texts back. With prefix "/p/", "/p/a.c|12" is shown as "a.c".
            d->texts.push_back(text);
            std::string shown = text;
            if (skip && shown.compare(0, skip, prefix) == 0)
                shown.erase(0, skip);
            if (delimiter != '|')
                if (size_t bar = shown.rfind('|'); bar != std::string::npos)
                    shown.erase(bar);
            XmPrjTreeAddSimpleItem(d->tree, shown.c_str(), text);
        }
        // Frees the array alone; its strings now belong to d->texts. Clearing the caller's pointer
        // and count leaves nothing to free after a Cancel.
        if (items) {
            free(*items);
            *items = nullptr;
        }
        if (count)
            *count = 0;
        // Sorting comes before the first node is fetched, so the current row is chosen from the
        // sorted order.
        XmPrjTreeSortItems(d->tree, False);
        if (t_node *first = XmPrjTreeGetFirstNode(d->tree))
            XmPrjTreeSetItem(d->tree, first, False);
        if (policy == 1)
            XmPrjTreeSelectAllItems(d->tree);
        if (!modal) {
            // From here the destroy callback owns d, so this branch returns without deleting it or
            // freeing the texts.
            XtAddCallback(d->desk->dialog, XmNdestroyCallback, nonModalGone, d);
            OpenDeskExt(d->desk, "Close", 1);
            // The desk's last button would call the help: this one closes.
            XtRemoveAllCallbacks(d->desk->pane, XmNhelpCallback);
            if (d->desk->buttonCount > 0)
                XtAddCallback(d->desk->buttons[0], XmNactivateCallback, closeNonModal, d);
            return False;
        }
        OpenDesk(d->desk);
        XmProcessTraversal(d->tree, XmTRAVERSE_CURRENT);
    }
    int answer;
    // The first pass shows the initial count before the user acts; answers other than 1, 2 and -1
    // just refresh it and wait again.
    while (true) {
        if (policy == 1)
            showSelectedCount(*d);
        answer = UseDesk(d->desk, nullptr);
        if (answer == 1 || answer == 2 || answer == -1)
            break;
    }
    Boolean ok = answer == 1;
    if (ok && items && count) {
        // The chosen entries are the very pointers kept in d->texts. The new array has one extra
        // null slot, so even an OK with no rows gives the caller an array to free.
        XtPointer *chosen = nullptr;
        int n = XmPrjTreeGetSelectedUserList(d->tree, &chosen);
        *items = static_cast<char **>(calloc(size_t(n) + 1, sizeof(char *)));
        for (int i = 0; i < n; i++) {
            auto *text = static_cast<char *>(chosen[i]);
            (*items)[i] = text;
            // Moves ownership to the caller: with rows 1 and 3 of three chosen, their slots become
            // null and freeTexts releases just the second. Comparing pointers keeps rows with
            // equal texts apart.
            for (char *&t : d->texts)
                if (t == text)
                    t = nullptr;
        }
        *count = n;
        XtFree(reinterpret_cast<char *>(chosen));
    }
    // The window is closed before the texts are freed, because its rows still point to them.
    if (answer != -1)
        CloseDesk(d->desk);
    freeTexts(d);
    delete d;
    return ok;
}

Boolean PrjConfirmDeleteList(Widget parent, char ***items, int *count)
{
    // Keeps the height between 3 and 10 rows: 2 gives 3, 7 stays 7, 40 gives 10. The result is
    // positive, which makes the dialog modal.
    int lines = *count < 3 ? 3 : *count > 10 ? 10 : *count;
    return PrjListDialog(parent, "Disk Entries List|DeleteFileList", "The following disk entries will be deleted:",
                         nullptr, "Disk Entry", 1, 0, 1, items, count, nullptr, lines, 300);
}

void PrjShowNotDeletedList(Widget parent, char **entries, int count)
{
    int shown = 0;
    // PrjListDialog takes over the array and strings it is given, so it gets duplicates. Null and
    // empty entries are skipped and the rest close up.
    char **copy = static_cast<char **>(calloc(size_t(count) + 1, sizeof(char *)));
    for (int i = 0; i < count; i++)
        if (entries[i] && *entries[i])
            copy[shown++] = strdup(entries[i]);
    if (!shown) {
        free(copy);
        return;
    }
    int lines = shown < 3 ? 3 : shown > 10 ? 10 : shown;
    if (PrjListDialog(parent, "Error List", "The following disk entries were not deleted:", nullptr,
                      "Disk Entry:Reason", 2, ':', 0, &copy, &shown, nullptr, lines, 300)) {
        // After OK, copy and shown describe just the selected row, if there is one, and that is
        // freed here. The dialog has freed the others, and after a Cancel all of them.
        for (int i = 0; i < shown; i++)
            free(copy[i]);
        free(copy);
    }
}
