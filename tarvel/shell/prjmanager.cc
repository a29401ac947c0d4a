// The projects manager: the group box, the list of projects with their
// access, users, lock, visibility and flag, the group commands, the
// project popup and the sensitivity of the project menu items.
#include "prjmanager.h"

#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "base/i18n.h"
#include "base/ini.h"
#include "itemviews/PrjTree.h"
#include "shell.h"
#include "toolkit/icons.h"
#include "toolkit/menus.h"
#include "toolkit/stddialogs.h"
#include "toolkit/dialogs.h"
#include "varn.h"
#include "widgets/ComboBox.h"

// Null until AppCreateProjectsManager has run, which is why the functions other code calls test it
// first. The code below reaches it through the reference pm.
ProjectsManager *appProjectsManager;
// False while the first list is still coming in. AppProjectsRestoreView sets it, and from then on
// each newly registered row is sorted in at once.
Boolean appVarnListRestored;
// Made together with the list's other icons. Where one is missing, the flag cell shows text in its
// place.
XjtIcon *appCheckOnIcon, *appCheckOffIcon;

// The procedure behind "delete_project"; it may be null, and popupItemProc then does nothing for
// that item.
XtCallbackProc appDeleteProjectProc;

namespace {

// The tree splits this at the same '|' it is given as its delimiter. The order has to match the
// column numbers below and the row label built in addRow.
const char *listTitle = "Name|Path|Access|Users|Locking|Visibility|Flag";
// Columns count from 1, and a sort column of 0 means that none is set. The last four must stay
// adjacent and in this order: the sort procedure tests a range of them and the header icons are
// indexed from COL_USERS.
enum { COL_NAME = 1, COL_PATH, COL_ACCESS, COL_USERS, COL_LOCKING, COL_VISIBILITY, COL_FLAG };

// ---------------------------------------------------------------- icons

const char *openProjectXpm[] = {
    "16 16 4 1", ". c None", "b c #000000", "y c #f0d060", "w c #ffffff",
    "................", "..bbbb..........", ".byyyyb.........", ".byyyyybbbbbbb..",
    ".bwwwwwwwwwwwwb.", ".bwbbbbbbbbbbbwb", ".bwbyyyyyyyyyybb", ".bbyyyyyyyyyyyb.",
    ".byyyyyyyyyyyyb.", "bbyyyyyyyyyyyb..", "byyyyyyyyyyyyb..", "byyyyyyyyyyyyb..",
    "bbbbbbbbbbbbbb..", "................", "................", "................"};
const char *closedProjectXpm[] = {
    "16 16 3 1", ". c None", "b c #000000", "y c #c0a040",
    "................", "..bbbb..........", ".byyyyb.........", ".byyyyybbbbbbb..",
    ".byyyyyyyyyyyyb.", ".byyyyyyyyyyyyb.", ".byyyyyyyyyyyyb.", ".byyyyyyyyyyyyb.",
    ".byyyyyyyyyyyyb.", ".byyyyyyyyyyyyb.", ".byyyyyyyyyyyyb.", ".byyyyyyyyyyyyb.",
    ".bbbbbbbbbbbbbb.", "................", "................", "................"};
const char *usersXpm[] = {
    "16 16 3 1", ". c None", "b c #000000", "s c #e0b090",
    "................", ".....bbbb.......", "....bssssb......", "....bssssb......",
    "....bssssb......", ".....bbbb.......", "...bbbbbbbb.....", "..bsssssssb.....",
    "..bsssssssb.....", "..bsssssssb.....", "..bbbbbbbbb.....", "................",
    "................", "................", "................", "................"};
const char *lockXpm[] = {
    "16 16 3 1", ". c None", "b c #000000", "g c #d0b000",
    "................", ".....bbbbb......", "....b.....b.....", "...b.......b....",
    "...b.......b....", "...b.......b....", "..bbbbbbbbbbb...", "..bgggggggggb...",
    "..bgggbbbgggb...", "..bggggbggggb...", "..bggggbggggb...", "..bgggggggggb...",
    "..bbbbbbbbbbb...", "................", "................", "................"};
const char *visibilityXpm[] = {
    "16 16 4 1", ". c None", "b c #000000", "w c #ffffff", "u c #2040c0",
    "................", "................", "................", ".....bbbbbb.....",
    "...bbwwwwwwbb...", "..bwwwuuuuwwwb..", ".bwwwuubbuuwwwb.", ".bwwwuubbuuwwwb.",
    "..bwwwuuuuwwwb..", "...bbwwwwwwbb...", ".....bbbbbb.....", "................",
    "................", "................", "................", "................"};
const char *flagXpm[] = {
    "16 16 3 1", ". c None", "b c #000000", "r c #d02020",
    "................", "...b............", "...brrrrrrr.....", "...brrrrrrrr....",
    "...brrrrrrr.....", "...brrrrrr......", "...b............", "...b............",
    "...b............", "...b............", "...b............", "...b............",
    "..bbb...........", "................", "................", "................"};
// The background here is opaque white, unlike the "None" of the 16-pixel icons, so the box has a
// white inside of its own.
const char *checkOnXpm[] = {
    "13 13 3 1", ". c #ffffff", "b c #000000", "k c #000000",
    "bbbbbbbbbbbbb", "b...........b", "b.........k.b", "b........kk.b", "b.k.....kk..b",
    "b.kk...kk...b", "b..kk.kk....b", "b...kkk.....b", "b....k......b", "b...........b",
    "b...........b", "b...........b", "bbbbbbbbbbbbb"};
const char *checkOffXpm[] = {
    "13 13 2 1", ". c #ffffff", "b c #000000",
    "bbbbbbbbbbbbb", "b...........b", "b...........b", "b...........b", "b...........b",
    "b...........b", "b...........b", "b...........b", "b...........b", "b...........b",
    "b...........b", "b...........b", "bbbbbbbbbbbbb"};

// Created once from the list widget. AppProjectListText tells what a cell shows by comparing its
// icon with these pointers, so each meaning needs its own icon object.
XjtIcon *openIcon, *closedIcon, *usersIcon, *lockIcon, *visibilityIcon, *flagIcon;

XjtIcon *iconOf(Widget w, const char **xpm) { return XjtIconCreateFromData(w, const_cast<char **>(xpm)); }

// ---------------------------------------------------------------- helpers

ProjectsManager *&pm = appProjectsManager;

// Drops the directory and the last suffix: "/home/a/tool.v2.prj" gives "tool.v2". A name whose
// only dot comes first, such as ".prj", is kept whole instead of becoming empty.
std::string nameOf(const char *path)
{
    const char *slash = strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// For "/x.prj" the slash is the first character and is kept, giving "/" and not an empty string;
// "/home/a/x.prj" gives "/home/a", and a bare "x.prj" gives ".".
std::string dirOf(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? std::string(path, slash == path ? 1 : (size_t)(slash - path)) : ".";
}

// 2 is read and write, 0 is read only, and any other value shows as "n/a".
const char *accessText(int access) { return access == 2 ? "r/w" : access == 0 ? "r/o" : "n/a"; }

std::string usersText(const ProjectEntry *e)
{
    char text[32];
    // Two ints of up to 11 characters each, the 4 between them and the terminator need 27 bytes at
    // most.
    snprintf(text, sizeof text, "%d of %d", e->users, e->userLimit);
    return text;
}

// The flag of the entry in the current group.
int flagOf(const ProjectEntry *e)
{
    // flagInGroup holds the number of the group in which the entry is flagged, not a yes or no, so
    // it has to equal the current group. With "All", or with no group (-1), the separate flagInAll
    // counts.
    return pm->currentGroup <= 0 ? e->flagInAll : e->flagInGroup == pm->currentGroup;
}

// The entry must have a row. If the icon could not be made, the text takes its place, so the
// column still tells its state.
void setIconCell(ProjectEntry *e, int column, XjtIcon *icon, const char *textWithoutIcon)
{
    if (icon)
        XmPrjTreeSetColumnItem(pm->list, e->item, column, XmCELL_ICON, 1, icon);
    else
        XmPrjTreeSetColumnItem(pm->list, e->item, column, XmCELL_LABEL, 1, (XtPointer)textWithoutIcon);
}

void updateLockCell(ProjectEntry *e)
{
    if (e->locked)
        setIconCell(e, COL_LOCKING, lockIcon, "locked");
    else
        XmPrjTreeSetColumnItem(pm->list, e->item, COL_LOCKING, XmCELL_LABEL, 1, (XtPointer) "");
}

void updateVisibilityCell(ProjectEntry *e)
{
    // Three states share this cell: an open, shown project has the icon, a closed one is blank,
    // and a hidden one is blank too unless the icon is missing. In that case the word "hidden"
    // sets it apart from a closed project.
    if (e->window && !e->hidden)
        setIconCell(e, COL_VISIBILITY, visibilityIcon, "");
    else
        XmPrjTreeSetColumnItem(pm->list, e->item, COL_VISIBILITY, XmCELL_LABEL, 1,
                               (XtPointer)(e->hidden && !visibilityIcon ? "hidden" : ""));
}

void updateFlagCell(ProjectEntry *e)
{
    setIconCell(e, COL_FLAG, flagOf(e) ? appCheckOnIcon : appCheckOffIcon, flagOf(e) ? "*" : "");
}

// Adds the entry's row to the list.
void addRow(ProjectEntry *e)
{
    // Builds the seven fields of a row, for example "tool|/home/a|r/w|1 of 5| | | ". The three
    // blanks hold the places of the lock, visibility and flag cells, which are filled once the row
    // exists.
    std::string label = nameOf(e->path) + "|" + dirOf(e->path) + "|" + accessText(e->access) + "|" + usersText(e) +
                        "| | | ";
    // The entry itself is the row's client data; the callbacks, the sort procedure and the
    // selection get from a tree node back to the entry through it.
    e->item = XmPrjTreeAddItem(pm->list, nullptr, label.c_str(), e->window ? openIcon : closedIcon, (XtPointer)e,
                               XmSLAM_NONE, nullptr, nullptr, nullptr);
    if (!e->item)
        return;
    updateLockCell(e);
    updateVisibilityCell(e);
    updateFlagCell(e);
}

// Gives the row the icon of an open or closed project and refreshes its
// lock and visibility cells.
void setRowIcon(ProjectEntry *e, XjtIcon *icon)
{
    XmPrjTreeSetItemAttributes(pm->list, e->item, icon, nullptr, nullptr, nullptr);
    updateLockCell(e);
    updateVisibilityCell(e);
}

// A current group of 0 is "All" and -1 means that the current group was just deleted; both count
// every entry as listed.
bool inCurrentGroup(const ProjectEntry *e) { return pm->currentGroup <= 0 || e->group == pm->currentGroup; }

// Frees the record with all the strings it owns. XtFree ignores null, so a group without paths or
// without a current entry needs no test.
void freeGroup(ProjectGroup *g)
{
    if (!g)
        return;
    XtFree(g->name);
    for (int i = 0; i < g->pathCount; i++)
        XtFree(g->paths[i]);
    XtFree((char *)g->paths);
    XtFree(g->current);
    XtFree((char *)g);
}

// Saves the list's view (sort, current entry, top row) into the group.
void saveGroupView(int index)
{
    // The index is -1 after the current group was deleted, and out of range once the groups are
    // freed; there is no record to save into then.
    if (index < 0 || index >= pm->groupCount)
        return;
    ProjectGroup *g = pm->groups[index];
    int direction = XmSORT_ASCENDING;
    g->sortColumn = XmPrjTreeGetSortColumn(pm->list, &direction);
    g->sortAscending = direction == XmSORT_ASCENDING;
    t_node *selected = XmPrjTreeGetSelectedItem(pm->list);
    ProjectEntry *e = selected ? (ProjectEntry *)XmPrjTreeGetClientDataFromNode(selected) : nullptr;
    XtFree(g->current);
    // The path is stored and not the entry, so the record stays usable when the entry is removed
    // and can be written to the file.
    g->current = e ? XtNewString(e->path) : nullptr;
    int x = 0, top = 0;
    XmPrjTreeGetOrigins(pm->list, &x, &top);
    g->origin = top;
}

// Finds the entry's groups in the group records and its flags.
void findGroupsOf(ProjectEntry *e)
{
    for (int g = 0; g < pm->groupCount; g++) {
        ProjectGroup *group = pm->groups[g];
        for (int i = 0; i < group->pathCount; i++) {
            const char *p = group->paths[i];
            bool flagged = *p == '*';
            if (strcmp(p + flagged, e->path) != 0)
                continue;
            // Group 0 is left out because an entry's group of 0 means that it is in no group but
            // "All". If several groups list the path, the last one gives the entry its group.
            if (g > 0)
                e->group = g;
            if (flagged) {
                if (g == 0)
                    e->flagInAll = 1;
                else
                    e->flagInGroup = g;
            }
            // Leaves just this group's paths; the search goes on with the next group.
            break;
        }
    }
}

// Makes the entry the sole selected row and sets pm->current itself, without relying on the
// selection callback. An entry without a row changes nothing.
void selectOnly(ProjectEntry *e)
{
    if (!e->item)
        return;
    XmPrjTreeDeselectAllItems(pm->list);
    XmPrjTreeSetItem(pm->list, e->item, False);
    XmPrjTreeSelectItem(pm->list, e->item);
    pm->current = e;
}

// The list's sort procedure.
int AppListSortProc(const void *a, const void *b)
{
    // The arguments point at array elements that are themselves node pointers, as in qsort, hence
    // the double indirection.
    t_node *na = a ? *(t_node *const *)a : nullptr, *nb = b ? *(t_node *const *)b : nullptr;
    ProjectEntry *ea = na ? (ProjectEntry *)XmPrjTreeGetClientDataFromNode(na) : nullptr;
    ProjectEntry *eb = nb ? (ProjectEntry *)XmPrjTreeGetClientDataFromNode(nb) : nullptr;
    int direction = XmSORT_ASCENDING;
    // The list may not be set yet, because the procedure is handed over in the arguments that
    // create it.
    int column = pm && pm->list ? XmPrjTreeGetSortColumn(pm->list, &direction) : 0;
    // Lock, visibility and flag cells hold icons, so they are compared by the entries' fields
    // below. Every other column, and a row without an entry, goes to the tree's own comparison.
    if (!ea || !eb || column < COL_LOCKING || column > COL_FLAG)
        return XmPrjTreeDefaultSortProc(a, b);
    int va, vb;
    if (column == COL_LOCKING)
        va = ea->locked, vb = eb->locked;
    else if (column == COL_VISIBILITY)
        va = ea->hidden, vb = eb->hidden;
    else
        va = flagOf(ea), vb = flagOf(eb);
    int r = va < vb ? -1 : va > vb ? 1 : 0;
    // Equal states are common in these columns, so the name decides among them. The direction is
    // applied afterwards and turns the names round as well.
    if (r == 0)
        r = nameOf(ea->path).compare(nameOf(eb->path));
    return direction == XmSORT_ASCENDING ? r : -r;
}

void sortList()
{
    if (pm->list)
        XmPrjTreeSortItems(pm->list, True);
}

// ---------------------------------------------------------------- groups

// Sorts the list as the group was sorted and scrolls it to the group's top row.
void applyGroupView(ProjectGroup *g)
{
    // A sort column of 0 means that the group has no sorting of its own, and the list keeps the
    // one it has.
    if (g && g->sortColumn > 0)
        XtVaSetValues(pm->list, XmNsortColumn, g->sortColumn, XmNsortDirection,
                      g->sortAscending ? XmSORT_ASCENDING : XmSORT_DISCENDING, nullptr);
    // Sorting comes before the scroll, because the saved origin refers to the rows in their sorted
    // order.
    sortList();
    if (g)
        XmPrjTreeSetOrigins(pm->list, 0, g->origin);
}

// Rebuilds the list for another group: it saves the old group's view, drops every row, adds the
// rows of the new group and puts back that group's sorting, origin and current entry.
void AppSwitchGroup(int index)
{
    // Has to come first, since it reads the sorting, selection and top row of the list as it still
    // stands for the old group.
    saveGroupView(pm->currentGroup);
    pm->currentGroup = index;
    // Paired with the call after the rebuild; a return added in between would leave the list
    // non-editable.
    XmPrjTreeSetEditable(pm->list, False);
    // Deleting the rows makes these pointers stale. A null item is how the rest of the manager
    // knows that an entry has no row, so entries outside the new group must keep it.
    for (int i = 0; i < pm->entryCount; i++)
        pm->entries[i]->item = nullptr;
    XmPrjTreeDeleteAllItems(pm->list);
    pm->current = nullptr;
    ProjectGroup *g = index >= 0 && index < pm->groupCount ? pm->groups[index] : nullptr;
    ProjectEntry *current = nullptr, *first = nullptr;
    for (int i = 0; i < pm->entryCount; i++) {
        ProjectEntry *e = pm->entries[i];
        // Index 0 lists every entry, another index just the entries of that group.
        if (index != 0 && e->group != index)
            continue;
        addRow(e);
        if (!first)
            first = e;
        if (!current && g && g->current && !strcmp(g->current, e->path))
            current = e;
    }
    applyGroupView(g);
    XmPrjTreeSetEditable(pm->list, True);
    // The group's saved entry is selected if it is still listed, otherwise the first one added.
    // That is the first in entry order, which need not be the top row after sorting.
    if (current || first)
        selectOnly(current ? current : first);
}

void AppGroupSelected(Widget, XtPointer, XtPointer call)
{
    XjtComboBoxCallbackStruct *cbs = (XjtComboBoxCallbackStruct *)call;
    // Box positions count from 1 and groups from 0, so group 2 is position 3. Choosing the shown
    // group again does nothing; after a deletion currentGroup is -1, so that every position leads
    // to a switch.
    if (!pm || !cbs || cbs->item_position == pm->currentGroup + 1)
        return;
    AppSwitchGroup(cbs->item_position - 1);
}

void setGroupBoxItems()
{
    std::vector<XmString> items;
    // Just the built-in name of group 0 is translated; the other names are shown as they stand in
    // their records.
    for (int i = 0; i < pm->groupCount; i++)
        items.push_back(XmStringCreateLocalized(i == 0 ? tvi18n_gettext(pm->groups[i]->name) : pm->groups[i]->name));
    XtVaSetValues(pm->groupBox, XmNitems, items.data(), XmNitemCount, (int)items.size(), XmNvisibleItemCount,
                  std::min(pm->groupCount, 10), nullptr);
    for (XmString s : items)
        XmStringFree(s);
}

void addPathToGroup(ProjectGroup *g, const char *path)
{
    for (int i = 0; i < g->pathCount; i++)
        if (!strcmp(g->paths[i] + (*g->paths[i] == '*'), path))
            return;
    g->paths = (char **)XtRealloc((char *)g->paths, (Cardinal)((g->pathCount + 1) * sizeof(char *)));
    g->paths[g->pathCount++] = XtNewString(path);
}

void removePathFromGroup(ProjectGroup *g, const char *path)
{
    for (int i = 0; i < g->pathCount; i++)
        if (!strcmp(g->paths[i] + (*g->paths[i] == '*'), path)) {
            XtFree(g->paths[i]);
            // Closes the gap: with 4 paths and i at 1, the 2 pointers behind it move down. The
            // array keeps its size and just the count drops.
            memmove(g->paths + i, g->paths + i + 1, (size_t)(g->pathCount - i - 1) * sizeof(char *));
            g->pathCount--;
            return;
        }
}

// The comparison is exact, upper and lower case included; an unknown name gives -1.
int groupIndex(const char *name)
{
    for (int i = 0; i < pm->groupCount; i++)
        if (!strcmp(pm->groups[i]->name, name))
            return i;
    return -1;
}

// Moves the entry into group index, its row going when the list shows
// another group than "All".
void moveEntry(ProjectEntry *e, int index)
{
    // Group 0 has no membership to undo, as every entry is in it, so just the path list of a real
    // group is changed.
    if (e->group > 0 && e->group < pm->groupCount)
        removePathFromGroup(pm->groups[e->group], e->path);
    e->group = index;
    if (index > 0)
        addPathToGroup(pm->groups[index], e->path);
    // The row is dropped without looking at the target, so index must not be the group on show.
    // Under "All" the entry stays listed and its row is left alone.
    if (pm->currentGroup != 0 && e->item) {
        XmPrjTreeDeleteItem(pm->list, e->item);
        e->item = nullptr;
        if (pm->current == e)
            pm->current = nullptr;
    }
}

// Copies the selected entries out of the tree's list, so that the callers can delete rows while
// they walk through the result.
std::vector<ProjectEntry *> selectedEntries()
{
    std::vector<ProjectEntry *> out;
    XtPointer *list = nullptr;
    int n = XmPrjTreeGetSelectedUserList(pm->list, &list);
    for (int i = 0; i < n; i++)
        if (list[i])
            out.push_back((ProjectEntry *)list[i]);
    XtFree((char *)list);
    return out;
}

// ---------------------------------------------------------------- list callbacks and popup

Widget popupMenu;
// The entry the popup was opened for. AppMenuEntry hands it to the popup's commands, and removing
// the entry resets it to null.
ProjectEntry *popupEntry;
t_node *popupItem;

void AppListSelectionChanged(Widget, XtPointer, XtPointer call)
{
    XmPrjTreeCallbackStruct *cbs = (XmPrjTreeCallbackStruct *)call;
    // Callbacks without a row leave the current entry as it was, so the commands still have the
    // last one chosen.
    if (cbs && cbs->item)
        pm->current = (ProjectEntry *)XmPrjTreeGetClientDataFromNode(cbs->item);
}

void AppListDefaultAction(Widget, XtPointer, XtPointer call)
{
    XmPrjTreeCallbackStruct *cbs = (XmPrjTreeCallbackStruct *)call;
    ProjectEntry *e = cbs && cbs->item ? (ProjectEntry *)XmPrjTreeGetClientDataFromNode(cbs->item) : pm->current;
    if (!e)
        return;
    // The path is copied because the entry, and its path with it, may go during the updates below.
    std::string path = e->path;
    // Opening an already open project raises its window but does not clear the hidden mark, so a
    // hidden one goes through APP_PL_SHOW first, which also refreshes its visibility cell.
    if (e->hidden)
        AppProjectListUpdate(nullptr, path.c_str(), APP_PL_SHOW, 0, 0, 0, 0);
    AppProjectListUpdate(nullptr, path.c_str(), APP_PL_OPEN, 0, 0, 0, 0);
}

void AppListActivate(Widget, XtPointer, XtPointer call)
{
    XmPrjTreeCallbackStruct *cbs = (XmPrjTreeCallbackStruct *)call;
    // A click toggles something in the flag column alone.
    if (!cbs || !cbs->item || cbs->column != COL_FLAG)
        return;
    ProjectEntry *e = (ProjectEntry *)XmPrjTreeGetClientDataFromNode(cbs->item);
    if (!e)
        return;
    // "All" has a flag of its own. In another group the field takes the group's number or 0: in
    // group 3 it changes between 3 and 0. The groups file sees the change at the next
    // AppWriteGroups.
    if (pm->currentGroup <= 0)
        e->flagInAll = !e->flagInAll;
    else
        e->flagInGroup = e->flagInGroup ? 0 : pm->currentGroup;
    updateFlagCell(e);
}

void popupItemProc(Widget w, XtPointer action, XtPointer call);

// The closure strings carry one character before the action's name, which popupItemProc and
// AppMenuSensitivity both skip: "xopen_project" stands for "open_project". A new item needs that
// extra character as well. The entry of nulls ends the table.
XjtMenuItem popupItems[] = {
    {"Open project", &xmPushButtonWidgetClass, 'O', nullptr, nullptr, "Open selected project", 0, 0, popupItemProc,
     (XtPointer) "xopen_project", nullptr, nullptr, nullptr},
    {"Close project", &xmPushButtonWidgetClass, 'C', nullptr, nullptr, "Close selected project", 0, 0,
     popupItemProc, (XtPointer) "xclose_project", nullptr, nullptr, nullptr},
    {"-", &xmSeparatorWidgetClass, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Save project", &xmPushButtonWidgetClass, 'S', nullptr, nullptr, "Save selected project", 0, 0, popupItemProc,
     (XtPointer) "xsave_project", nullptr, nullptr, nullptr},
    {"Delete project", &xmPushButtonWidgetClass, 'R', nullptr, nullptr, "Delete all project files from disk", 0, 0,
     popupItemProc, (XtPointer) "xdelete_project", nullptr, nullptr, nullptr},
    {"-", &xmSeparatorWidgetClass, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Project Info", &xmPushButtonWidgetClass, 'I', nullptr, nullptr, "Information about selected project", 0, 0,
     popupItemProc, (XtPointer) "xproject_info", nullptr, nullptr, nullptr},
    {"Hide project", &xmPushButtonWidgetClass, 'S', nullptr, nullptr, "Show/hide all project windows", 0, 0,
     popupItemProc, (XtPointer) "xchange_visibility", nullptr, nullptr, nullptr},
    {"-", &xmSeparatorWidgetClass, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"Exit", &xmPushButtonWidgetClass, 'E', nullptr, nullptr, "Quit Tarvel", 0, 0, popupItemProc,
     (XtPointer) "xtarvel_quit", nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The popup's items run the procedures of the main menu of the same name.
void popupItemProc(Widget w, XtPointer action, XtPointer call)
{
    const char *name = (const char *)action + 1;
    // Built anew at each call, so that appDeleteProjectProc is read with the value it has now and
    // not the one it had at start-up.
    struct {
        const char *name;
        XtCallbackProc proc;
    } procs[] = {
        {"open_project", AppOpenProjectProc}, {"close_project", AppCloseProjectProc},
        {"save_project", AppSaveProjectProc}, {"change_visibility", AppChangeVisibilityProc},
        {"delete_project", appDeleteProjectProc},
    };
    for (auto &p : procs)
        if (!strcmp(p.name, name)) {
            // A hook that is not set makes the item do nothing.
            if (p.proc)
                p.proc(w, action, call);
            return;
        }
    if (!strcmp(name, "tarvel_quit"))
        AppQuit(0);
}

void popupUnmapped(Widget, XtPointer, XtPointer)
{
    // Takes back the highlight that AppPopupAction put on the row for which the menu was opened.
    if (pm && pm->list)
        XmPrjTreeUnhighlight(pm->list);
}

void AppPopupAction(Widget w, XEvent *event, String *, Cardinal *)
{
    // The pointer position is read as a button event below, so other event types have to stop
    // here.
    if (!pm || w != pm->list || !event || event->type != ButtonPress)
        return;
    // The menu is made at the first use and kept. Its map callback sets the items' sensitivity
    // anew each time it appears.
    if (!popupMenu) {
        XjtMenu description = {XjtMENU_POPUP, "projectPopup", 0, 0, 0, 0, popupItems};
        popupMenu = XjtCreateMenu(pm->list, &description);
        XtAddCallback(popupMenu, XmNmapCallback, AppMenuSensitivity, nullptr);
        XtAddCallback(popupMenu, XmNunmapCallback, popupUnmapped, nullptr);
    }
    // The row under the pointer counts; on an empty part of the list the selected row is taken.
    // With neither, the menu still opens, but for no entry.
    t_node *item = XmPrjTreeWhichNode(XmPRJ_PART_ANY, event->xbutton.x, event->xbutton.y, pm->list);
    if (!item)
        item = XmPrjTreeGetSelectedItem(pm->list);
    popupItem = item;
    // Must be set before the menu is managed, because the map callback asks AppMenuEntry for this
    // entry.
    popupEntry = item ? (ProjectEntry *)XmPrjTreeGetClientDataFromNode(item) : nullptr;
    if (item)
        XmPrjTreeHighlight(pm->list, item);
    XmMenuPosition(popupMenu, &event->xbutton);
    XtManageChild(popupMenu);
}

void AppUnlockAction(Widget, XEvent *, String *, Cardinal *)
{
    // Passing no menu yields the current entry, not the one of the last popup.
    if (pm)
        AppUnlockProject(AppMenuEntry(nullptr));
}

} // namespace

// ---------------------------------------------------------------- interfaces

ProjectEntry *AppFindEntry(const char *path)
{
    if (!pm || !path)
        return nullptr;
    for (int i = 0; i < pm->entryCount; i++)
        if (!strcmp(pm->entries[i]->path, path))
            return pm->entries[i];
    return nullptr;
}

// Walks up from the widget: inside the popup the answer is the entry it was opened for, anywhere
// else the list's current entry. Callers must expect null, as either can be unset.
ProjectEntry *AppMenuEntry(Widget menu)
{
    if (!pm)
        return nullptr;
    for (Widget w = menu; w; w = XtParent(w))
        if (popupMenu && w == popupMenu)
            return popupEntry;
    return pm->current;
}

std::string AppGroupsPath(void) { return appHomeDir + "/.tarvel/Project.groups"; }

void AppWriteGroups(void)
{
    // After AppFreeGroups there is nothing to write; returning here keeps a late call from
    // replacing the file with an empty one.
    if (!pm || !pm->groups || pm->groupCount == 0)
        return;
    // The group on show has its sorting, selection and top row in the widget, so they are copied
    // into its record first. After a deletion there is no current group and this is skipped.
    if (pm->currentGroup >= 0)
        saveGroupView(pm->currentGroup);
    AppWriteGroupsFile(AppGroupsPath().c_str(), pm->groups, pm->groupCount, pm->entries, pm->entryCount);
}

// Frees the records but keeps the entries and the list. The groups must be written before this
// call, and the cleared pointer and count make a second call harmless.
void AppFreeGroups(void)
{
    if (!pm)
        return;
    for (int i = 0; i < pm->groupCount; i++)
        freeGroup(pm->groups[i]);
    XtFree((char *)pm->groups);
    pm->groups = nullptr;
    pm->groupCount = 0;
}

void AppSelectGroup(const char *name)
{
    if (!pm || !name)
        return;
    int i = groupIndex(name);
    // Just moves the box's selection; the list itself is switched in AppGroupSelected.
    if (i >= 0)
        XjtComboBoxSelectPos(pm->groupBox, i + 1, True);
}

// Returns 0 when the group was added, 4 when the name is taken and -1 without a manager.
// AppNewGroupProc tests for the 4 to show its warning.
int AppAddGroup(const char *name)
{
    if (!pm)
        return -1;
    if (groupIndex(name) >= 0)
        return 4;
    XmString s = XmStringCreateLocalized(const_cast<char *>(name));
    XjtComboBoxAddItem(pm->groupBox, s, 0, False);
    XmStringFree(s);
    // Two slots more than the old count: one for the new group and one for the null that ends the
    // array. With 3 groups the array grows to 5 slots.
    pm->groups = (ProjectGroup **)XtRealloc((char *)pm->groups, (Cardinal)((pm->groupCount + 2) * sizeof(ProjectGroup *)));
    ProjectGroup *g = (ProjectGroup *)XtCalloc(1, sizeof(ProjectGroup));
    g->name = XtNewString(name);
    g->sortAscending = True;
    pm->groups[pm->groupCount++] = g;
    pm->groups[pm->groupCount] = nullptr;
    XtVaSetValues(pm->groupBox, XmNvisibleItemCount, std::min(pm->groupCount, 10), nullptr);
    // The new group is on disk at once, still empty; a caller that then moves projects into it has
    // to write again.
    AppWriteGroups();
    return 0;
}

void AppGroupAddProjectByName(const char *group, const char *path)
{
    if (!pm || !group || !path)
        return;
    int i = groupIndex(group);
    // Stops for an unknown name (-1) and for "All" (0), which needs no membership.
    if (i <= 0)
        return;
    // The path is recorded even when no entry exists yet; findGroupsOf picks it up when the
    // project is registered later.
    addPathToGroup(pm->groups[i], path);
    if (ProjectEntry *e = AppFindEntry(path))
        e->group = i;
}

void AppGroupAddProject(const char *path)
{
    // Under "All" there is no group to join, so the call has no effect.
    if (!pm || pm->currentGroup <= 0 || !path)
        return;
    AppGroupAddProjectByName(pm->groups[pm->currentGroup]->name, path);
}

void AppGroupRemoveProject(const char *path)
{
    if (!pm || pm->currentGroup <= 0 || !path)
        return;
    removePathFromGroup(pm->groups[pm->currentGroup], path);
}

// Returns the number of names, and in position the current group counted from 1, as the group box
// does. The array has one more, null, slot at its end. Without a manager it gives a null array and
// zeros.
int AppGetGroupItems(char ***items, int *position)
{
    if (!pm) {
        *items = nullptr;
        *position = 0;
        return 0;
    }
    // The caller frees the array and every item: the names are copies, the
    // group records keep their own.
    *items = (char **)XtCalloc((Cardinal)pm->groupCount + 1, sizeof(char *));
    for (int i = 0; i < pm->groupCount; i++)
        (*items)[i] = XtNewString(pm->groups[i]->name);
    *position = pm->currentGroup + 1;
    return pm->groupCount;
}

// Builds the whole manager once; a second call returns at once. The order matters: groups are read
// before the box shows them, the list exists before its icons, and the projects are loaded last,
// when rows can be added.
void AppCreateProjectsManager(Widget frame)
{
    if (pm)
        return;
    pm = (ProjectsManager *)XtCalloc(1, sizeof(ProjectsManager));
    // The translations set on the list below call these actions by name, so the names must agree.
    XtActionsRec actions[] = {{(String) "tarvel_popup_menu", AppPopupAction},
                              {(String) "unlock_project", AppUnlockAction}};
    XtAppAddActions(XtWidgetToApplicationContext(frame), actions, XtNumber(actions));
    pm->form = XmCreateForm(frame, (char *)"tarvelForm", nullptr, 0);

    // Groups: the file, else "All" with the list settings of "Geometry".
    pm->groups = AppReadGroups(AppGroupsPath().c_str(), &pm->groupCount);
    int current = 0;
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    XjtReadIni(appIniPath.c_str(), "Geometry", &keys, &values, &count);
    std::string sorting, origin, currentProject, layout;
    for (int i = 0; i < count; i++) {
        if (!strcasecmp(keys[i], "Current Group"))
            current = atoi(values[i]);
        else if (!strcasecmp(keys[i], "Project List Sorting"))
            sorting = values[i];
        else if (!strcasecmp(keys[i], "List Origin"))
            origin = values[i];
        else if (!strcasecmp(keys[i], "Current Project"))
            currentProject = values[i];
        else if (!strcasecmp(keys[i], "Project List Layout"))
            layout = values[i];
        // Keys and values are released with free, not XtFree; what is needed later has been copied
        // into the strings by now.
        free(keys[i]);
        free(values[i]);
    }
    free(keys);
    free(values);
    if (!pm->groups) {
        pm->groups = (ProjectGroup **)XtCalloc(2, sizeof(ProjectGroup *));
        ProjectGroup *all = (ProjectGroup *)XtCalloc(1, sizeof(ProjectGroup));
        all->name = XtNewString("All");
        all->sortAscending = True;
        int column = 0;
        char direction = '^';
        // With "2,v" the list is sorted by column 2 descending. An empty setting converts nothing,
        // so the ascending default stays.
        if (sscanf(sorting.c_str(), "%d,%c", &column, &direction) >= 1) {
            all->sortColumn = column;
            all->sortAscending = direction == '^';
        }
        all->origin = atoi(origin.c_str());
        all->current = currentProject.empty() ? nullptr : XtNewString(currentProject.c_str());
        pm->groups[0] = all;
        pm->groupCount = 1;
    }
    // Keeps the stored number within the groups that exist: 5 with 3 groups becomes 2, and a
    // negative one becomes 0. At least one group exists here, so the index is valid for the
    // lookups below.
    pm->currentGroup = std::max(0, std::min(current, pm->groupCount - 1));

    pm->groupBox = XtVaCreateWidget("projectGroups", xjtComboBoxWidgetClass, pm->form, XmNshadowType, XmSHADOW_IN,
                                    XmNtopAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNcolumns,
                                    10, XmNmarginHeight, 0, nullptr);
    setGroupBoxItems();
    // Set before the callback is added, so that this first selection can't run a group switch
    // while there is no list yet.
    XtVaSetValues(pm->groupBox, XmNselectedPosition, pm->currentGroup + 1, nullptr);
    XtAddCallback(pm->groupBox, XmNselectionCallback, AppGroupSelected, nullptr);
    XtManageChild(pm->groupBox);
    XmString labelText = XmStringCreateLocalized(tvi18n_gettext("Available Projects:"));
    pm->label = XtVaCreateManagedWidget("label", xmLabelWidgetClass, pm->form, XmNlabelString, labelText,
                                        XmNtraversalOn, False, XmNrecomputeSize, False, XmNalignment,
                                        XmALIGNMENT_BEGINNING, XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment,
                                        XmATTACH_FORM, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget,
                                        pm->groupBox, nullptr);
    XmStringFree(labelText);
    Dimension boxHeight = 0, labelHeight = 0;
    XtVaGetValues(pm->groupBox, XmNheight, &boxHeight, nullptr);
    XtVaGetValues(pm->label, XmNheight, &labelHeight, nullptr);
    // The list's frame hangs from the label's bottom edge. A label lower than the group box would
    // let the frame reach up under the box.
    if (labelHeight < boxHeight)
        XtVaSetValues(pm->label, XmNheight, boxHeight, nullptr);
    Widget listFrame = XtVaCreateManagedWidget("frame", xmFrameWidgetClass, pm->form, XmNshadowType, XmSHADOW_IN,
                                               XmNshadowThickness, 1, XmNtopAttachment, XmATTACH_WIDGET,
                                               XmNtopWidget, pm->label, XmNleftAttachment, XmATTACH_FORM,
                                               XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                               XmATTACH_FORM, nullptr);

    Arg args[12];
    Cardinal n = 0;
    XtSetArg(args[n], XmNvisualMode, XmTABLE_LIST); n++;
    XtSetArg(args[n], XmNselectionPolicy, 1); n++;
    XtSetArg(args[n], XmNdelimeter, '|'); n++;
    XtSetArg(args[n], XmNtitleString, listTitle); n++;
    XtSetArg(args[n], XmNnumColumns, 7); n++;
    XtSetArg(args[n], XmNcanSlam, False); n++;
    XtSetArg(args[n], XmNtraversalOn, True); n++;
    XtSetArg(args[n], XmNtreeTrunkDrawing, False); n++;
    XtSetArg(args[n], XmNuseSort, True); n++;
    XtSetArg(args[n], XmNsortProc, AppListSortProc); n++;
    pm->list = XmCreateScrolledTreeList(listFrame, (char *)"tarvelProjectList", args, n);
    XtOverrideTranslations(pm->list, XtParseTranslationTable("#override <Btn3Down>: tarvel_popup_menu()\n"
                                                             "Ctrl <Key>u: unlock_project()\n"));
    XtAddCallback(pm->list, XmNselectionChanged, AppListSelectionChanged, nullptr);
    XtAddCallback(pm->list, XmNdefaultActionCallback, AppListDefaultAction, nullptr);
    XtAddCallback(pm->list, XmNactivateCallback, AppListActivate, nullptr);

    // The icons are made before any row, since addRow takes them for its cells.
    openIcon = iconOf(pm->list, openProjectXpm);
    closedIcon = iconOf(pm->list, closedProjectXpm);
    usersIcon = iconOf(pm->list, usersXpm);
    lockIcon = iconOf(pm->list, lockXpm);
    visibilityIcon = iconOf(pm->list, visibilityXpm);
    flagIcon = iconOf(pm->list, flagXpm);
    appCheckOnIcon = iconOf(pm->list, checkOnXpm);
    appCheckOffIcon = iconOf(pm->list, checkOffXpm);
    XmPrjTreeSetTitleItemAlignment(pm->list, COL_ACCESS, 1);
    // Indexed from COL_USERS, so the order must follow the columns Users, Locking, Visibility and
    // Flag.
    XjtIcon *headers[] = {usersIcon, lockIcon, visibilityIcon, flagIcon};
    for (int c = COL_USERS; c <= COL_FLAG; c++)
        if (headers[c - COL_USERS])
            XmPrjTreeSetTitleItem(pm->list, c, 1, 1, headers[c - COL_USERS]);
    for (int c : {COL_NAME, COL_PATH, COL_FLAG})
        XmPrjTreeSetColumnSortable(pm->list, c, True);
    // The default layout in hundredths of the list's width, or the one the
    // quit kept in "Geometry".
    XtVaSetValues(pm->list, XmNuseAverageColumnWidth, False, nullptr);
    Dimension width = 0;
    XtVaGetValues(appMainWindow ? appMainWindow : frame, XmNwidth, &width, nullptr);
    int percents[] = {30, 40, 8, 7, 6, 5, 5};
    // A window 1030 wide leaves 1000, so Name gets 300 and Locking 60. With no width known yet,
    // 600 is used and Name gets 180. No column goes below 24.
    for (int c = COL_NAME; c <= COL_FLAG; c++)
        XmPrjTreeSetTitleItemWidth(pm->list, c, std::max(24, (width ? width - 30 : 600) * percents[c - 1] / 100));
    // Comes after the default widths so that the saved layout overrides them.
    if (!layout.empty())
        XmPrjTreeSetColumnsLayoutString(pm->list, layout.c_str());
    ProjectGroup *g = pm->groups[pm->currentGroup];
    // Just the order is set here, as there are no rows to sort or scroll yet;
    // AppProjectsRestoreView applies the whole view once the list has been filled.
    if (g->sortColumn > 0)
        XtVaSetValues(pm->list, XmNsortColumn, g->sortColumn, XmNsortDirection,
                      g->sortAscending ? XmSORT_ASCENDING : XmSORT_DISCENDING, nullptr);
    XtManageChild(pm->list);
    XtManageChild(pm->form);
    AppLoadRecentProjects();
}

// Every change of a project's state in the list passes through here: the entry is found by its
// path, its fields are updated, and its cells too if it has a row. Returns the entry, or null when
// there is none or it was removed.
ProjectEntry *AppProjectListUpdate(AppProjectWindow window, const char *path, int operation, int access,
                                   int locked, int userLimit, int users)
{
    // The first registration creates the manager, provided that the main window and its frame
    // exist. Other operations before that have nothing to work on and return null.
    if (!pm) {
        if (operation != APP_PL_REGISTER || !appMainWindow)
            return nullptr;
        Widget frame = XtNameToWidget(appMainWindow, "*tarvelFrame");
        if (!frame)
            return nullptr;
        AppCreateProjectsManager(frame);
    }
    if (!path)
        return nullptr;
    ProjectEntry *e = AppFindEntry(path);
    switch (operation) {
    case APP_PL_REGISTER:
        if (!e) {
            e = (ProjectEntry *)XtCalloc(1, sizeof(ProjectEntry));
            e->window = window;
            e->path = XtNewString(path);
            // The number is the entry's array index plus one; APP_PL_REMOVE finds the slot by it.
            e->number = pm->entryCount + 1;
            e->access = access;
            e->locked = locked;
            e->userLimit = userLimit;
            e->users = users;
            pm->entries = (ProjectEntry **)XtRealloc((char *)pm->entries,
                                                     (Cardinal)((pm->entryCount + 1) * sizeof(ProjectEntry *)));
            pm->entries[pm->entryCount++] = e;
            // Has to run before inCurrentGroup, which reads the group found here.
            findGroupsOf(e);
            if (inCurrentGroup(e)) {
                addRow(e);
                // While the first list comes in, rows are added unsorted, and
                // AppProjectsRestoreView sorts them once at the end.
                if (appVarnListRestored)
                    sortList();
            }
            return e;
        }
        if (e->item) {
            // Compared with the old values, which are overwritten further down; unchanged cells
            // are not drawn again.
            if (e->access != access)
                XmPrjTreeSetColumnLabel(pm->list, e->item, COL_ACCESS, accessText(access));
            if (e->users != users || e->userLimit != userLimit) {
                e->users = users;
                e->userLimit = userLimit;
                XmPrjTreeSetColumnLabel(pm->list, e->item, COL_USERS, usersText(e).c_str());
            }
        }
        e->access = access;
        e->users = users;
        e->userLimit = userLimit;
        if (e->locked != locked) {
            e->locked = locked;
            if (e->item)
                updateLockCell(e);
        }
        // A null window does not mean closed: the known window is kept, and APP_PL_CLOSED is what
        // clears it.
        if (window) {
            e->window = window;
            if (e->item) {
                setRowIcon(e, openIcon);
            }
        }
        return e;
    case APP_PL_OPEN: {
        if (e && window && !e->window) {
            e->window = window;
            if (e->item) {
                setRowIcon(e, openIcon);
            }
        }
        // Opening can lead back here for the same path. The guard set below makes such a nested
        // call return instead of opening the project a second time.
        if (e && e->openGuard)
            return e;
        if (e && e->window) {
            appProjectProcs.show(e->window, True);
            selectOnly(e);
            return e;
        }
        std::string own = path; // the entry may go while the project opens
        if (e)
            e->openGuard = True;
        AppProjectWindow w = AppOpenProjectPath(appMainWindow, own.c_str(), False);
        // Looked up again because the earlier pointer may be stale by now, or the entry may have
        // been registered during the opening.
        e = AppFindEntry(own.c_str());
        if (e) {
            e->openGuard = False;
            if (w) {
                e->window = w;
                if (e->item) {
                    setRowIcon(e, openIcon);
                }
            }
        }
        return e;
    }
    case APP_PL_CLOSED:
        if (!e)
            return nullptr;
        // The fields are reset before the row is refreshed, because setRowIcon redraws the lock
        // and visibility cells from them.
        e->hidden = False;
        e->locked = 0;
        e->window = nullptr;
        if (e->item) {
            setRowIcon(e, closedIcon);
        }
        return e;
    case APP_PL_REMOVE: {
        if (!e)
            return nullptr;
        if (e->item)
            XmPrjTreeDeleteItem(pm->list, e->item);
        // The entry is freed below, so both pointers that menu commands use must let go of it
        // first.
        if (pm->current == e)
            pm->current = nullptr;
        if (popupEntry == e)
            popupEntry = nullptr;
        // Removing number 3 of 5 gives slot 2 and moves 2 pointers down. The numbers are then
        // given out anew so that each again equals the index plus one.
        int at = e->number - 1;
        memmove(pm->entries + at, pm->entries + at + 1, (size_t)(pm->entryCount - at - 1) * sizeof(ProjectEntry *));
        pm->entryCount--;
        for (int i = 0; i < pm->entryCount; i++)
            pm->entries[i]->number = i + 1;
        XtFree(e->path);
        XtFree((char *)e);
        return nullptr;
    }
    case APP_PL_SHOW:
    case APP_PL_HIDE:
        // Without a window there is nothing to show or hide, and the hidden mark stays as it is.
        if (!e || !e->window)
            return e;
        appProjectProcs.show(e->window, operation == APP_PL_SHOW);
        e->hidden = operation == APP_PL_HIDE;
        if (e->item)
            updateVisibilityCell(e);
        return e;
    default:
        return e;
    }
}

// ---------------------------------------------------------------- menu procedures

void AppNewGroupProc(Widget w, XtPointer, XtPointer)
{
    if (!pm)
        return;
    // 255 characters may be typed, which leaves the last byte for the terminator.
    char name[256] = "";
    Boolean move = False;
    if (!inputd(w, "New group|PrjGroups#NewGroup", "Enter the name of group:", name, 255,
                "Move selected projects(s) to new group", &move))
        return;
    std::string text = name;
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    text = b == std::string::npos ? "" : text.substr(b, e - b + 1);
    if (text.empty())
        return;
    if (AppAddGroup(text.c_str()) == 4) {
        XjtShowPrintfDialog(w, nullptr, XJT_STD_WARNING, "Projects group ^b`%s'^b already exists.", text.c_str());
        return;
    }
    // The group is on disk already without members, so the moves need a second write.
    if (move) {
        int index = groupIndex(text.c_str());
        for (ProjectEntry *entry : selectedEntries())
            moveEntry(entry, index);
        AppWriteGroups();
    }
}

void AppDeleteGroupProc(Widget w, XtPointer, XtPointer)
{
    // "All" can't be deleted, nor can anything be while no group is current.
    if (!pm || pm->currentGroup <= 0)
        return;
    int index = pm->currentGroup;
    ProjectGroup *g = pm->groups[index];
    if (XjtShowPrintfDialog(w, nullptr, XJT_STD_QUESTION, "Do you really want to delete group ^b`%s'^b?", g->name) !=
        1)
        return;
    // Groups behind the deleted one move down by one, and the entries' numbers follow. When group
    // 2 goes, an entry of group 2 falls back to "All", and one of group 4 is in 3 afterwards; the
    // flags are renumbered in the same way.
    for (int i = 0; i < pm->entryCount; i++) {
        ProjectEntry *e = pm->entries[i];
        if (e->group == index)
            e->group = 0;
        else if (e->group > index)
            e->group--;
        if (e->flagInGroup == index)
            e->flagInGroup = 0;
        else if (e->flagInGroup > index)
            e->flagInGroup--;
    }
    freeGroup(g);
    // The count includes the null at the end: with 4 groups and index 2, the last group and the
    // null move down.
    memmove(pm->groups + index, pm->groups + index + 1, (size_t)(pm->groupCount - index) * sizeof(ProjectGroup *));
    pm->groupCount--;
    // The old index now belongs to the next group. With -1, AppWriteGroups doesn't save the
    // deleted group's view into that one, and AppGroupSelected accepts any position as a change.
    pm->currentGroup = -1;
    XjtComboBoxDeletePos(pm->groupBox, index + 1, False);
    XtVaSetValues(pm->groupBox, XmNvisibleItemCount, std::min(pm->groupCount, 10), nullptr);
    AppWriteGroups();
}

void AppMoveProjectProc(Widget w, XtPointer, XtPointer)
{
    if (!pm)
        return;
    std::vector<char *> names;
    // The names are the records' own strings, lent to the dialog, so they are not freed here.
    for (int i = 0; i < pm->groupCount; i++)
        names.push_back(pm->groups[i]->name);
    int chosen = XjtSelectItemDialog(w, "Select a group|PrjGroups#MoveProjects", "Groups", names.data(),
                                     (int)names.size(), False);
    // The choice counts from 1, and zero or less means that none was made. The group on show is
    // refused because moveEntry would take the rows out of the list.
    if (chosen <= 0 || chosen - 1 == pm->currentGroup)
        return;
    for (ProjectEntry *e : selectedEntries())
        moveEntry(e, chosen - 1);
    AppWriteGroups();
}

void AppUnlockProject(ProjectEntry *entry)
{
    if (!pm || !entry)
        return;
    // Closing the project may change or remove the entry, so the path is kept apart for the calls
    // after it.
    std::string path = entry->path;
    if (entry->window) {
        // A project that stays open keeps its lock: another user must not
        // open it beside this one.
        if (!appProjectProcs.close || !appProjectProcs.close(entry->window))
            return;
        VarnUnlockProject(path.c_str());
    } else {
        VarnUnlockProject(path.c_str());
    }
    // Clears the lock and window in the entry and refreshes the row.
    AppProjectListUpdate(nullptr, path.c_str(), APP_PL_CLOSED, 0, 0, 0, 0);
}

void AppChangeVisibilityProc(Widget w, XtPointer, XtPointer)
{
    ProjectEntry *e = AppMenuEntry(w);
    // The hidden mark decides the direction, so the same menu item shows and hides. A closed
    // project is left alone.
    if (e && e->window)
        AppProjectListUpdate(nullptr, e->path, e->hidden ? APP_PL_SHOW : APP_PL_HIDE, 0, 0, 0, 0);
}

// Goes through the direct children of one menu and sets those whose action is named below; other
// items keep their state. It serves as the popup's map callback and, through the projects slots,
// for other menus.
void AppMenuSensitivity(Widget menu, XtPointer, XtPointer)
{
    // The cast below reads the composite part of the widget, so a widget that is not a composite
    // must not get past here.
    if (!pm || !menu || !XtIsComposite(menu))
        return;
    ProjectEntry *e = AppMenuEntry(menu);
    CompositeWidget c = (CompositeWidget)menu;
    for (Cardinal i = 0; i < c->composite.num_children; i++) {
        Widget item = c->composite.children[i];
        XtPointer data = nullptr;
        // Separators and cascade buttons are passed over; just push and toggle buttons are taken
        // to carry the help record in their user data.
        if (!XmIsPushButton(item) && !XmIsToggleButton(item))
            continue;
        XtVaGetValues(item, XmNuserData, &data, nullptr);
        XjtMenuItemHelp *help = (XjtMenuItemHelp *)data;
        const char *action = help && help->closure ? (const char *)help->closure : nullptr;
        if (!action || !*action)
            continue;
        const char *name = action + 1;
        // These need a project that is open, whereas deleting needs one that is closed.
        if (!strcmp(name, "save_project") || !strcmp(name, "save_project_as") || !strcmp(name, "close_project") ||
            !strcmp(name, "project_info")) {
            XtSetSensitive(item, e && e->window);
        } else if (!strcmp(name, "delete_project")) {
            XtSetSensitive(item, e && !e->window);
        } else if (!strcmp(name, "change_visibility")) {
            XtSetSensitive(item, e && e->window);
            // The label follows the entry's hidden mark, so one item names the direction in which
            // it will act.
            XmString label = XmStringCreateLocalized(
                tvi18n_gettext(e && e->hidden ? "Show project" : "Hide project"));
            XtVaSetValues(item, XmNlabelString, label, nullptr);
            XmStringFree(label);
        } else if (!strcmp(name, "delete_group")) {
            XtSetSensitive(item, pm->currentGroup > 0);
        } else if (!strcmp(name, "move_project")) {
            // Moving needs a second group to go to and at least one row in the list.
            XtSetSensitive(item, pm->groupCount >= 2 && XmPrjTreeGetFirstNode(pm->list) != nullptr);
        }
    }
}

void AppProjectsFreeze(void)
{
    // Acts just until the first list is complete. AppProjectsRestoreView sets the list editable
    // again and then returns early for good, so a later freeze would have nothing to undo it.
    if (pm && !appVarnListRestored)
        XmPrjTreeSetEditable(pm->list, False);
}

// Runs its work once, when the first list is in: it sorts and scrolls the list as the current
// group had it and selects the group's saved entry.
void AppProjectsRestoreView(void)
{
    if (!pm || appVarnListRestored)
        return;
    ProjectGroup *g = pm->currentGroup >= 0 ? pm->groups[pm->currentGroup] : nullptr;
    ProjectEntry *current = g && g->current ? AppFindEntry(g->current) : nullptr;
    applyGroupView(g);
    // The saved project may be gone or have no row in this group; the top row is selected then. As
    // the list is sorted by now, that is the first row the user sees.
    if (current && current->item)
        selectOnly(current);
    else if (t_node *first = XmPrjTreeGetFirstNode(pm->list))
        selectOnly((ProjectEntry *)XmPrjTreeGetClientDataFromNode(first));
    XmPrjTreeSetEditable(pm->list, True);
    appVarnListRestored = True;
}

// Returns how many projects refused to close; 0 means that every open one was dealt with. With
// force and a closeNow procedure nothing can refuse, and saveChanged is passed on to it.
int AppProjectsCloseAll(Boolean saveChanged, Boolean force)
{
    if (!pm)
        return 0;
    int refused = 0;
    // Paths are gathered first because closing may change the entry array. Each one is looked up
    // again before use, so a project that went along with another is skipped.
    std::vector<std::string> open;
    for (int i = 0; i < pm->entryCount; i++)
        if (pm->entries[i]->window)
            open.push_back(pm->entries[i]->path);
    for (const std::string &path : open) {
        ProjectEntry *e = AppFindEntry(path.c_str());
        if (!e || !e->window)
            continue;
        if (force && appProjectProcs.closeNow) {
            appProjectProcs.closeNow(e->window, saveChanged);
            continue;
        }
        // Saving comes before the close, which may still be refused; that project is counted and
        // the loop goes on with the others.
        if (saveChanged && appProjectProcs.save)
            appProjectProcs.save(e->window);
        if (!appProjectProcs.close || !appProjectProcs.close(e->window))
            refused++;
    }
    // The opening lock is kept as long as one project stays open.
    if (!refused)
        AppReleaseOpeningLock();
    return refused;
}

void AppProjectsFocus(void)
{
    if (pm && pm->list)
        XmProcessTraversal(pm->list, XmTRAVERSE_CURRENT);
}

// Writes one line for each row in the order shown, such as "tool|/home/a|r/w|1 of
// 5|locked|visible|flagged|open". Icon cells are turned into words by comparing the icons.
std::string AppProjectListText(void)
{
    std::string out;
    if (!pm || !pm->list)
        return out;
    for (t_node *n = XmPrjTreeGetFirstNode(pm->list); n; n = XmPrjTreeGetNextNode(pm->list, n)) {
        ProjectEntry *e = (ProjectEntry *)XmPrjTreeGetClientDataFromNode(n);
        for (int c = COL_NAME; c <= COL_FLAG; c++) {
            // The cell's type is asked first, so that an icon is fetched from icon cells alone;
            // text cells give their label.
            XjtIcon *icon = XmPrjTreeGetCellType(pm->list, n, c) == XmCELL_ICON ? XmPrjTreeGetColumnIcon(pm->list, n, c)
                                                                                 : nullptr;
            const char *text = icon == lockIcon           ? "locked"
                               : icon == visibilityIcon   ? "visible"
                               : icon == appCheckOnIcon   ? "flagged"
                               : icon == appCheckOffIcon  ? "-"
                               : nullptr;
            char *label = text ? nullptr : XmPrjTreeGetColumnLabel(pm->list, n, c);
            out += std::string(c > COL_NAME ? "|" : "") + (text ? text : label ? label : "");
        }
        out += e && e->window ? "|open\n" : "|closed\n";
    }
    return out;
}

// Gives the column layout and the number of the current group as text. Both stay empty without a
// list, which the current group slot reads as group 0.
void AppProjectsGeometry(std::string *layout, std::string *group)
{
    layout->clear();
    group->clear();
    if (!pm || !pm->list)
        return;
    char *text = XmPrjTreeGetColumnsLayoutString(pm->list);
    *layout = text ? text : "";
    XtFree(text);
    *group = std::to_string(pm->currentGroup);
}
