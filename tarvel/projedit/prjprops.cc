// The node properties notebook: pages Node, Actions, Folder, Disk Entry
// and Revision Control over one node, applied together on OK.
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/ComboBox.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <tuple>
#include <vector>

#include "prjactions.h"
#include "prjcreate.h"
#include "prjdlgutil.h"
#include "prjnodes.h"
#include "prjprops.h"
#include "prjview.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "shell/toolcnf.h"
#include "shell/toolcnf_internal.h"
#include "itemviews/PrjTree.h"
#include "toolkit/desk.h"
#include "toolkit/dialogs.h"
#include "widgets/Folder.h"

namespace {

// The numbers follow the button order given to OpenDeskExt, "OK", "Cancel", "Help". UseDesk
// returns 0 while nothing is pressed and -1 when the desk is already gone.
enum { OK = 1, CANCEL = 2 };

// Permission bits of the grid: rows User, Group, Other; columns Read,
// Write, Exec, Special.
const mode_t kGrid[3][4] = {{0400, 0200, 0100, 04000}, {040, 020, 010, 02000}, {04, 02, 01, 01000}};
// Labels of the fourth grid column, one for each row of kGrid: 04000, 02000 and 01000.
const char *const kSpecial[3] = {"Set UID", "Set GID", "Sticky"};

// START is the text the tab opened with and tells whether the user changed it. FALLBACK is the
// default that Reset brings back; a text equal to it is stored as no own action at all.
struct ActionTab {
    int kind; // PRJ_PROPS_BUILD, _EXEC or _DEBUG; 0 the one Default tab
    Widget page = nullptr, text = nullptr;
    std::string start, fallback;
};

// ST keeps what lstat found, while mode, owner and group follow the user's choices; the difference
// between them is what gets written on OK. The id vectors run parallel to the items of their combo
// boxes. Callbacks hold the address of an entry, so entries must not move once their widgets
// exist.
struct DiskEntry {
    std::string path;
    bool exists = false;
    struct stat st {};
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    Widget view = nullptr, modeText = nullptr;
    std::vector<Widget> grid;
    std::vector<uid_t> userIds;
    std::vector<gid_t> groupIds;
};

// State of one open dialog. It lives on the stack of PrjNodePropertiesNotebook, and callbacks and
// the blink timer get its address, so none of them may run after that function returns. A null
// widget means that its page or control was not built, which the apply functions test.
struct Notebook {
    NodeItem *node = nullptr;
    ProjectWindow *window = nullptr;
    int requested = 0;
    XjtDesk *desk = nullptr;
    Widget folder = nullptr;
    // Node page
    Widget typeBox = nullptr, rcToggle = nullptr, editableToggle = nullptr, allToggle = nullptr;
    // Parallel to the items of typeBox: the position chosen there indexes this vector.
    std::vector<AppFileType *> types;
    AppFileType *chosenType = nullptr;
    // Actions page
    Widget actionsPage = nullptr, actionsFolder = nullptr, resetButton = nullptr;
    std::vector<ActionTab> tabs;
    // Folder page
    Widget include = nullptr, exclude = nullptr, reparse = nullptr, rescan = nullptr;
    // Disk Entry page
    std::vector<DiskEntry> entries;
    // Revision Control page: the busy label blinking while the state is
    // read, the back end of a folder and the options chosen for it.
    Widget rcPage = nullptr, rcBusy = nullptr, fetchMode = nullptr;
    // 0 when no timeout is pending, so removal is attempted just for a live one.
    XtIntervalId blinkTimer = 0;
    std::string backend, extraText, rcOptions;
    // Set when Customize delivered options; without it applyFolder leaves the folder's stored
    // options alone.
    bool rcOptionsChosen = false;
};

Notebook *active = nullptr;


// Leading blanks stay, as they can belong to the layout of a command text. The cast keeps
// characters above 127 from reaching isspace as negative values.
std::string trimEnd(std::string s)
{
    while (!s.empty() && isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    return s;
}

// A text of blanks alone becomes empty, which callers treat as no text.
std::string trimmed(std::string s)
{
    s = trimEnd(s);
    size_t from = s.find_first_not_of(" \t\n");
    return from == std::string::npos ? std::string() : s.substr(from);
}

Widget label(Widget parent, const char *text, const char *name = "label")
{
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    Widget w = XtVaCreateManagedWidget(name, xmLabelWidgetClass, parent, XmNlabelString, s, NULL);
    // Motif widgets keep their own copy of a compound string, so the local one can be freed at
    // once.
    XmStringFree(s);
    return w;
}

Widget line(Widget parent, const char *name = "line")
{
    return XtVaCreateManagedWidget(name, xmRowColumnWidgetClass, parent, XmNorientation, XmHORIZONTAL,
                                   XmNmarginHeight, 0, NULL);
}

Widget column(Widget parent, const char *name)
{
    return XtVaCreateManagedWidget(name, xmRowColumnWidgetClass, parent, XmNorientation, XmVERTICAL, NULL);
}

// "LABEL" and a field the user cannot change.
Widget shown(Widget parent, const char *title, const std::string &text, const char *name = "shown")
{
    // The field's width is the text length plus 2, held between 20 and 60 columns: 10 characters
    // get 20, 45 get 47 and 100 get 60. The field is returned so that the caller can change its
    // text later, as showMode does.
    Widget row = line(parent);
    label(row, title);
    Widget field = XtVaCreateManagedWidget(name, xmTextFieldWidgetClass, row, XmNeditable, False,
                                           XmNcursorPositionVisible, False, XmNcolumns,
                                           std::max<int>(20, std::min<int>(60, int(text.size()) + 2)), NULL);
    XmTextFieldSetString(field, const_cast<char *>(text.c_str()));
    return field;
}

Widget toggle(Widget parent, const char *text, Boolean on)
{
    Widget w = XtVaCreateManagedWidget(text, xmToggleButtonWidgetClass, parent, NULL);
    // The last False sets the state without running value-changed callbacks, so building or
    // adjusting a toggle does not look like a user's action.
    XmToggleButtonSetState(w, on, False);
    return w;
}

Widget button(Widget parent, const char *text)
{
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    Widget w = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, parent, XmNlabelString, s, NULL);
    XmStringFree(s);
    return w;
}

// A drop-down list of TEXTS with the entry at SELECTED (from 0) shown.
Widget comboOf(Widget parent, const char *name, const std::vector<std::string> &texts, int selected, int columns)
{
    // The items keep the order of TEXTS, which lets callers map a chosen position to their own
    // vectors. A SELECTED out of range, such as -1, leaves the list without a chosen entry.
    std::vector<XmString> items;
    for (const std::string &t : texts)
        items.push_back(XmStringCreateLocalized(const_cast<char *>(t.c_str())));
    Widget box = XtVaCreateManagedWidget(name, xmComboBoxWidgetClass, parent, XmNcomboBoxType, XmDROP_DOWN_LIST,
                                         XmNitems, items.data(), XmNitemCount, int(items.size()), XmNcolumns,
                                         columns, XmNvisibleItemCount, std::min<int>(10, int(items.size())), NULL);
    if (selected >= 0 && selected < int(items.size()))
        XmComboBoxSelectItem(box, items[size_t(selected)]);
    for (XmString s : items)
        XmStringFree(s);
    return box;
}

// A page of the notebook titled TITLE: a column inside a frame.
Widget newPage(Notebook &nb, Widget folder, const char *title)
{
    XmString s = XmStringCreateLocalized(const_cast<char *>(title));
    Widget frame = XtVaCreateManagedWidget(title, xmFrameWidgetClass, folder, XmNfolderLabelString, s,
                                           XmNshadowType, XmSHADOW_ETCHED_IN, XmNmarginWidth, 8, XmNmarginHeight,
                                           8, NULL);
    XmStringFree(s);
    (void)nb;
    // Returns the inner column, where the page's contents go. The folder itself knows the frame
    // around it, so code that activates or compares pages takes XtParent of this result.
    return column(frame, "page");
}

std::string formatTime(time_t t)
{
    struct tm broken;
    localtime_r(&t, &broken);
    return PrjFormatTime(&broken);
}

// The node stores the name of its type, which is looked up in the configuration here. Null means
// no name or no matching type.
AppFileType *typeOf(NodeItem *node)
{
    return node && node->fileType ? AppFileTypeByName(node->fileType) : nullptr;
}

// The first default rule stands for the type; its make commands are the default build actions.
AppBuildRule *firstRule(AppFileType *type)
{
    return type && type->defaultRuleCount > 0 ? static_cast<AppBuildRule *>(type->defaultRules[0]) : nullptr;
}

const char *actionText(AppFileTypeAction *action)
{
    return action ? PrjActionText(reinterpret_cast<XtPointer>(action)) : nullptr;
}

// Looks through the ancestors at any depth and leaves out the node itself: a file several levels
// below a folder of kind 'E' counts, that folder alone does not.
bool inPhysicalFolder(NodeItem *node)
{
    for (NodeItem *p = PrjNodeGetParent(node); p; p = PrjNodeGetParent(p))
        if (p->kind == PRJ_NODE_FOLDER && p->folderKind == 'E')
            return true;
    return false;
}

// The nearest ancestor that is a folder, or null when there is none.
NodeItem *enclosingFolder(NodeItem *node)
{
    NodeItem *p = PrjNodeGetParent(node);
    while (p && p->kind != PRJ_NODE_FOLDER)
        p = PrjNodeGetParent(p);
    return p;
}

// ---- Node page ---------------------------------------------------------------

void PrjNodeTypeChosen(Widget, XtPointer closure, XtPointer data)
{
    // The toggles follow the defaults of the new type just where the node has no setting of its
    // own. A node already editable, or already under revision control, keeps its toggle as it is.
    // Nothing is stored in the node before OK.
    auto *nb = static_cast<Notebook *>(closure);
    int position = static_cast<XmComboBoxCallbackStruct *>(data)->item_position; // from 0
    if (position < 0 || position >= int(nb->types.size()))
        return;
    nb->chosenType = nb->types[size_t(position)];
    if (nb->editableToggle && !(nb->node->flags & PRJ_NODE_EDITABLE))
        XmToggleButtonSetState(nb->editableToggle, (nb->chosenType->flags & APP_FT_EDITABLE) != 0, False);
    if (nb->rcToggle && !PrjNodeGetRcInfo(nb->node))
        XmToggleButtonSetState(nb->rcToggle, (nb->chosenType->flags & APP_FT_VERSIONCONTROL) != 0, False);
}

void PrjNodePage(Notebook &nb)
{
    Widget page = newPage(nb, nb.folder, "Node");
    Widget row = line(page);
    label(row, "Node type:");
    AppFileType *current = typeOf(nb.node);
    std::vector<std::string> names;
    int selected = -1;
    for (int i = 0; appConfig && i < appConfig->fileTypeCount; i++) {
        AppFileType *t = appConfig->fileTypes[i];
        if (!t)
            continue;
        if (t == current)
            selected = int(nb.types.size());
        nb.types.push_back(t);
        names.push_back(t->description ? t->description : t->name);
    }
    nb.chosenType = current;
    nb.typeBox = comboOf(row, "nodeType", names, selected, 30);
    // Keeps typed characters from jumping to another entry, so the type does not change by a stray
    // key.
    XtVaSetValues(nb.typeBox, XmNmatchBehavior, XmNONE, NULL);
    XtAddCallback(nb.typeBox, XmNselectionCallback, PrjNodeTypeChosen, &nb);
    // Exists for windows with a revision control module; applyNode leaves revision control
    // untouched when the toggle is missing.
    if (nb.window->rcModule)
        nb.rcToggle = toggle(page, "Revision Control", PrjNodeGetRcInfo(nb.node) != nullptr);
    nb.editableToggle = toggle(page, "Editable", (nb.node->flags & PRJ_NODE_EDITABLE) != 0);
    // Offered, and switched on, when more than one tree item is selected. OK then applies the Node
    // page to the whole selection, while the other pages still concern this one node.
    if (nb.window->w.tree && XmPrjTreeGetSelectedItemsCount(nb.window->w.tree) > 1)
        nb.allToggle = toggle(page, "Change all selected nodes", True);
}

// ---- Actions page ------------------------------------------------------------

ActionTab *frontTab(Notebook &nb)
{
    // Falls back to the first tab while the inner folder does not exist yet or reports a page that
    // belongs to no tab.
    if (!nb.actionsFolder)
        return nb.tabs.empty() ? nullptr : &nb.tabs[0];
    Widget front = XmFolderGetActivePageWidget(nb.actionsFolder);
    for (ActionTab &t : nb.tabs)
        if (t.page == front)
            return &t;
    return nb.tabs.empty() ? nullptr : &nb.tabs[0];
}

// Reset is available while the front tab differs from its default. Trailing blanks are ignored,
// because the fallback was stored without them.
void updateReset(Notebook &nb)
{
    if (ActionTab *t = frontTab(nb))
        XtSetSensitive(nb.resetButton, trimEnd(PrjTextOf(t->text)) != t->fallback);
}

void PrjActionsChanged(Widget, XtPointer closure, XtPointer) { updateReset(*static_cast<Notebook *>(closure)); }

void PrjActionsReset(Widget, XtPointer closure, XtPointer)
{
    auto *nb = static_cast<Notebook *>(closure);
    if (ActionTab *t = frontTab(*nb))
        XmTextSetString(t->text, const_cast<char *>(t->fallback.c_str()));
    updateReset(*nb);
}

std::string buildDefault(AppFileType *type)
{
    AppBuildRule *rule = firstRule(type);
    return rule && rule->makeCommands ? rule->makeCommands : "";
}

void PrjActionsPage(Notebook &nb)
{
    nb.actionsPage = newPage(nb, nb.folder, "Actions");
    AppFileType *type = typeOf(nb.node);
    // A type without a default action borrows the actions of "C" when the node is editable and of
    // "EXE" otherwise, so the tabs have a default to offer.
    if (!type || !type->defaultAction)
        type = AppFileTypeByName((nb.node->flags & PRJ_NODE_EDITABLE) ? "C" : "EXE");
    PdbProject *model = nb.window->model;
    // A file that the model knows as a rule target, and that is not inside a folder of kind 'E',
    // gets Build, Execution and Debugger tabs. Other nodes get the single Default tab, which edits
    // the default action.
    bool ownRule = nb.node->kind == PRJ_NODE_FILE && model && PdbIsRuleTarget(model, nb.node->modelId) &&
                   !inPhysicalFolder(nb.node);
    auto text = [](const char *t) { return std::string(t ? t : ""); };
    std::string exec = trimEnd(text(actionText(type ? type->defaultAction : nullptr)));
    std::string debug = text(actionText(type ? type->debugger : nullptr));
    // A type without a debugger takes the command from the -ext_debug option.
    if (debug.empty() && prjOptionTextProc)
        debug = prjOptionTextProc("-ext_debug");
    // An action of the node's own wins over the type's default as the starting text; the default
    // still becomes the fallback for Reset.
    const char *ownExec = PrjActionText(PrjNodeGetDefaultAction(nb.node));
    const char *ownDebug = PrjActionText(PrjNodeGetDebugger(nb.node));
    if (ownRule) {
        char *commands = PdbGetTargetCommands(model, nb.node->modelId);
        nb.tabs.push_back({PRJ_PROPS_BUILD, nullptr, nullptr, trimEnd(commands ? commands : ""),
                           trimEnd(buildDefault(type))});
        free(commands);
        nb.tabs.push_back({PRJ_PROPS_EXEC, nullptr, nullptr, trimEnd(ownExec ? ownExec : exec), exec});
        nb.tabs.push_back({PRJ_PROPS_DEBUG, nullptr, nullptr, trimEnd(ownDebug ? ownDebug : debug), trimEnd(debug)});
    } else {
        nb.tabs.push_back({0, nullptr, nullptr, trimEnd(ownExec ? ownExec : exec), exec});
    }
    nb.actionsFolder = XtVaCreateManagedWidget("actionTabs", xmFolderWidgetClass, nb.actionsPage, NULL);
    for (ActionTab &t : nb.tabs) {
        const char *name = t.kind == PRJ_PROPS_BUILD ? "Build"
                           : t.kind == PRJ_PROPS_EXEC ? "Execution"
                           : t.kind == PRJ_PROPS_DEBUG ? "Debugger"
                                                       : "Default";
        t.page = newPage(nb, nb.actionsFolder, name);
        label(t.page, (std::string(name) + " Actions:").c_str());
        t.text = XmCreateScrolledText(t.page, const_cast<char *>("actions"), nullptr, 0);
        XtVaSetValues(t.text, XmNeditMode, XmMULTI_LINE_EDIT, XmNrows, 8, XmNcolumns, 50, NULL);
        XmTextSetString(t.text, const_cast<char *>(t.start.c_str()));
        XtManageChild(t.text);
        XtAddCallback(t.text, XmNvalueChangedCallback, PrjActionsChanged, &nb);
        XtAddCallback(t.text, XmNfocusCallback, PrjActionsChanged, &nb);
        // The page variable held the inner column while the tab was filled. From here on it holds
        // the frame, which frontTab compares with the folder's active page.
        t.page = XtParent(t.page); // the frame the folder shows
    }
    XtAddCallback(nb.actionsFolder, XmNchangePageCallback, PrjActionsChanged, &nb);
    nb.resetButton = button(nb.actionsPage, "  Reset to default action  ");
    XtAddCallback(nb.resetButton, XmNactivateCallback, PrjActionsReset, &nb);
    // The tab kinds are bits of the requested pages. If several are asked for, the last matching
    // tab ends up in front; the Default tab has kind 0 and matches nothing.
    for (ActionTab &t : nb.tabs)
        if (nb.requested & t.kind & (PRJ_PROPS_BUILD | PRJ_PROPS_EXEC | PRJ_PROPS_DEBUG))
            XmFolderSetActivePageWidget(t.page, False);
    // Pages are activated above without notification, so the change-page callback has not run and
    // the button must be brought up to date here.
    updateReset(nb);
}

// Takes the Actions page's texts; false (the failing tab in front) when
// one does not parse.
bool applyActions(Notebook &nb, bool *changed)
{
    // Goes through the tabs in order and stores each changed text at once. When a later tab does
    // not parse, the earlier ones stay applied, and the dialog remains open for a correction.
    PdbProject *model = nb.window->model;
    for (ActionTab &t : nb.tabs) {
        std::string text = trimmed(PrjTextOf(t.text));
        // Blanks around the text do not count as a change, so such a tab leaves the node and the
        // window's state alone.
        if (text == trimmed(t.start))
            continue;
        if (t.kind == PRJ_PROPS_BUILD) {
            PdbSetTargetCommands(model, nb.node->modelId, text.c_str());
            *changed = true;
            t.start = text; // applied once, also when another tab fails
            continue;
        }
        bool debugger = t.kind == PRJ_PROPS_DEBUG;
        // The old action must be fetched before the setter replaces it, and it is freed
        // afterwards, when the node no longer refers to it.
        auto *old = reinterpret_cast<AppFileTypeAction *>(debugger ? PrjNodeGetDebugger(nb.node)
                                                                   : PrjNodeGetDefaultAction(nb.node));
        AppFileTypeAction *made = nullptr;
        // A text equal to the default leaves MADE null, which takes the node's own action away. If
        // the node had "a" and the default is "b", entering "b" makes the node follow its type
        // again instead of storing a copy of "b".
        if (text != trimmed(t.fallback)) {
            made = PrjActionFromText(nb.desk->dialog, text.c_str());
            if (!made) {
                // The failing tab comes to the front with the focus in its text, and the false
                // result keeps the notebook from closing.
                XmFolderSetActivePageWidget(t.page, False);
                XmProcessTraversal(t.text, XmTRAVERSE_CURRENT);
                return false;
            }
        }
        debugger ? PrjNodeSetDebugger(nb.node, made) : PrjNodeSetDefaultAction(nb.node, made);
        if (old)
            AppFreeAction(old);
        nb.window->state |= PRJ_CHANGED;
    }
    return true;
}

// ---- Folder page -------------------------------------------------------------

std::string joined(char **texts, int count)
{
    // Separators stand between the entries, and a null entry leaves an empty place: "*.c", null
    // and "*.h" give "*.c;;*.h". filterArray drops such places when it reads the text back.
    std::string out;
    for (int i = 0; i < count; i++)
        out += (i ? ";" : "") + std::string(texts[i] ? texts[i] : "");
    return out;
}

void PrjFolderPage(Notebook &nb)
{
    Widget page = newPage(nb, nb.folder, "Folder");
    shown(page, "Attached to:", nb.node->path ? nb.node->path : "", "attachedTo");
    Widget frame = XtVaCreateManagedWidget("Filters", xmFrameWidgetClass, page, NULL);
    label(frame, "Filters", "title");
    Widget filters = column(frame, "filters");
    FolderProperties *p = nb.node->properties;
    std::string include = p ? joined(p->includeFilters, p->includeCount) : "";
    // A folder without exclude filters shows the configured default. As applyFolder stores what
    // the fields hold, OK turns that default into the folder's own filter.
    std::string exclude = p && p->excludeCount ? joined(p->excludeFilters, p->excludeCount)
                          : appConfig && appConfig->defaultExcludeFilter ? appConfig->defaultExcludeFilter
                                                                        : "";
    // One pass builds both rows; the pairs carry the address of the widget member to fill and the
    // text to start with.
    for (auto [title, field, text] : {std::tuple{"Include:", &nb.include, &include},
                                      std::tuple{"Exclude:", &nb.exclude, &exclude}}) {
        Widget row = line(filters);
        label(row, title);
        *field = XtVaCreateManagedWidget(title[0] == 'I' ? "include" : "exclude", xmTextFieldWidgetClass, row,
                                         XmNcolumns, 40, NULL);
        XmTextFieldSetString(*field, const_cast<char *>(text->c_str()));
    }
    nb.reparse = toggle(page, "Reparse Makefile on saving in editor", p && p->doReparse);
    nb.rescan = toggle(page, "Rescan folder after build", p && p->doRescan);
}

char **filterArray(const std::string &text, int *count)
{
    std::vector<std::string> parts;
    size_t from = 0;
    // Splits at ";", trims the parts and drops empty ones: " *.c ;;*.h" gives "*.c" and "*.h" with
    // a count of 2. The comparison includes the end, so the empty part behind a final ";" is also
    // read and dropped.
    while (from <= text.size()) {
        size_t to = text.find(';', from);
        std::string part = trimmed(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (!part.empty())
            parts.push_back(part);
        if (to == std::string::npos)
            break;
        from = to + 1;
    }
    // The extra zeroed slot ends the array with a null pointer and gives even an empty list an
    // allocated array. freeFilters releases the strings and the array.
    auto **out = reinterpret_cast<char **>(XtCalloc(Cardinal(parts.size() + 1), sizeof(char *)));
    for (size_t i = 0; i < parts.size(); i++)
        out[i] = XtNewString(parts[i].c_str());
    *count = int(parts.size());
    return out;
}

void freeFilters(char **texts, int count)
{
    for (int i = 0; texts && i < count; i++)
        XtFree(texts[i]);
    XtFree(reinterpret_cast<char *>(texts));
}

void applyFolder(Notebook &nb)
{
    // The notebook calls this for every kind of node; a missing Include field means that the
    // Folder page was not built and there is nothing to store.
    if (!nb.include)
        return;
    // The zeroed record starts with null arrays and zero counts, so the frees below also work for
    // a folder that had no properties before.
    if (!nb.node->properties)
        nb.node->properties = reinterpret_cast<FolderProperties *>(XtCalloc(1, sizeof(FolderProperties)));
    FolderProperties *p = nb.node->properties;
    if (nb.rcOptionsChosen) {
        XtFree(p->rcOptions);
        p->rcOptions = XtNewString(nb.rcOptions.c_str());
    }
    // The old arrays are freed while their counts are still intact, because filterArray overwrites
    // the counts with the new ones.
    freeFilters(p->includeFilters, p->includeCount);
    freeFilters(p->excludeFilters, p->excludeCount);
    p->includeFilters = filterArray(PrjTextOf(nb.include), &p->includeCount);
    p->excludeFilters = filterArray(PrjTextOf(nb.exclude), &p->excludeCount);
    p->doReparse = XmToggleButtonGetState(nb.reparse);
    p->doRescan = XmToggleButtonGetState(nb.rescan);
    // Comes after the new filters are in place, since it works from the node's properties.
    PrjApplyFolderFilters(nb.node);
    nb.window->state |= PRJ_CHANGED;
}

// ---- Disk Entry page ---------------------------------------------------------

const char *kindName(mode_t mode)
{
    return S_ISFIFO(mode) ? "Fifo"
           : S_ISCHR(mode) ? "Character Device"
           : S_ISDIR(mode) ? "Directory"
           : S_ISBLK(mode) ? "Block Device"
           : S_ISREG(mode) ? "Regular File"
           : S_ISLNK(mode) ? "Symbolic Link"
                           : "Socket";
}

// Falls back to the number when the id has no entry, so a file of a removed account still shows an
// owner.
std::string userName(uid_t uid)
{
    struct passwd *pw = getpwuid(uid);
    return pw ? pw->pw_name : std::to_string(uid);
}

std::string groupName(gid_t gid)
{
    struct group *gr = getgrgid(gid);
    return gr ? gr->gr_name : std::to_string(gid);
}

void showMode(DiskEntry &e)
{
    char text[16];
    // The mask drops the file type bits, so 0100644 is shown as "0644". Set-id and sticky bits
    // appear in the first digit.
    snprintf(text, sizeof text, "%04o", unsigned(e.mode & 07777));
    XmTextFieldSetString(e.modeText, text);
}

void PrjPermissionToggled(Widget w, XtPointer closure, XtPointer data)
{
    auto *e = static_cast<DiskEntry *>(closure);
    for (size_t i = 0; i < e->grid.size(); i++)
        if (e->grid[i] == w) {
            // The toggles were added row by row with four to a row, so the index gives both
            // coordinates: 6 is row 1, column 2, which is 010, the group's execute bit. The change
            // stays in the entry until OK.
            mode_t bit = kGrid[i / 4][i % 4];
            e->mode = static_cast<XmToggleButtonCallbackStruct *>(data)->set ? (e->mode | bit) : (e->mode & ~bit);
        }
    showMode(*e);
}

// Translates the position in the list into the user id stored at the same place; a position
// outside the list changes nothing.
void PrjOwnerChosen(Widget, XtPointer closure, XtPointer data)
{
    auto *e = static_cast<DiskEntry *>(closure);
    int position = static_cast<XmComboBoxCallbackStruct *>(data)->item_position;
    if (position >= 0 && position < int(e->userIds.size()))
        e->owner = e->userIds[size_t(position)];
}

void PrjGroupChosen(Widget, XtPointer closure, XtPointer data)
{
    auto *e = static_cast<DiskEntry *>(closure);
    int position = static_cast<XmComboBoxCallbackStruct *>(data)->item_position;
    if (position >= 0 && position < int(e->groupIds.size()))
        e->group = e->groupIds[size_t(position)];
}

void PrjPermissionsGrid(Widget parent, DiskEntry &e, bool mayChange)
{
    // The mode field must exist before showMode writes into it. Its widget is kept in the entry so
    // that the permission callbacks can refresh it.
    e.modeText = shown(parent, "Current mode:", "", "currentMode");
    showMode(e);
    // With a horizontal orientation the column count sets the number of rows: one for the headings
    // and three for User, Group and Other. Each holds five cells, so the order in which children
    // are created decides where they appear.
    Widget grid = XtVaCreateManagedWidget("grid", xmRowColumnWidgetClass, parent, XmNorientation, XmHORIZONTAL,
                                          XmNpacking, XmPACK_COLUMN, XmNnumColumns, 4, XmNisAligned, False, NULL);
    const char *heads[5] = {"", "Read", "Write", "Exec", "Special"};
    const char *rows[3] = {"User", "Group", "Other"};
    for (const char *h : heads)
        label(grid, h);
    for (int r = 0; r < 3; r++) {
        label(grid, rows[r]);
        for (int c = 0; c < 4; c++) {
            Widget t = toggle(grid, c == 3 ? kSpecial[r] : "bit", (e.mode & kGrid[r][c]) != 0);
            if (c < 3) {
                // An unlabelled toggle would show its widget name, "bit"; the empty string leaves
                // just the box below the column heading.
                XmString empty = XmStringCreateLocalized(const_cast<char *>(""));
                XtVaSetValues(t, XmNlabelString, empty, NULL);
                XmStringFree(empty);
            }
            XtSetSensitive(t, mayChange);
            XtAddCallback(t, XmNvalueChangedCallback, PrjPermissionToggled, &e);
            // The order of this vector must match kGrid row by row, because PrjPermissionToggled
            // computes the bit from the index.
            e.grid.push_back(t);
        }
    }
}

void PrjDiskEntryView(Notebook &nb, Widget parent, DiskEntry &e)
{
    e.view = column(parent, "entry");
    shown(e.view, "Full name:", e.path, "fullName");
    // A missing file shows its name and a note; without permission and owner controls there is
    // nothing that OK could apply.
    if (!e.exists) {
        label(e.view, "Disk entry does not exist", "missing");
        return;
    }
    label(e.view, (std::string("Type") + ": " + kindName(e.st.st_mode)).c_str(), "entryType");
    if (S_ISREG(e.st.st_mode))
        label(e.view, ("Size: " + std::to_string((unsigned long)e.st.st_size)).c_str(), "size");
    if (S_ISLNK(e.st.st_mode)) {
        char target[PRJ_PATH_MAX];
        // readlink does not terminate its result, so one byte is kept free for the end mark. A
        // failure returns -1 and leaves an empty target name.
        ssize_t n = readlink(e.path.c_str(), target, sizeof target - 1);
        target[n > 0 ? n : 0] = '\0';
        shown(e.view, "Target name:", target, "targetName");
    }
    shown(e.view, "Last Changed on:", formatTime(e.st.st_ctime), "changed");
    shown(e.view, "Last Modified on:", formatTime(e.st.st_mtime), "modified");
    shown(e.view, "Last Accessed on:", formatTime(e.st.st_atime), "accessed");
    // The effective user decides, as it does for the system calls on OK. Root may change owner,
    // group and mode; the file's owner may change mode and group; others see plain text and
    // insensitive toggles.
    uid_t me = geteuid();
    bool root = me == 0, owner = me == e.st.st_uid;
    Widget frame = XtVaCreateManagedWidget("Permissions", xmFrameWidgetClass, e.view, NULL);
    label(frame, "Permissions", "title");
    PrjPermissionsGrid(column(frame, "permissions"), e, root || owner);
    frame = XtVaCreateManagedWidget("Ownership", xmFrameWidgetClass, e.view, NULL);
    label(frame, "Ownership", "title");
    Widget box = column(frame, "ownership");
    if (root) {
        std::vector<std::string> names;
        int selected = -1;
        setpwent();
        while (struct passwd *pw = getpwent()) {
            // Several accounts can share one id; the first of them is shown as the current owner.
            if (pw->pw_uid == e.st.st_uid && selected < 0)
                selected = int(names.size());
            names.push_back(pw->pw_name);
            e.userIds.push_back(pw->pw_uid);
        }
        endpwent();
        // An owner without an account is added to the list by number, so the current state is
        // selected and is not changed by accident.
        if (selected < 0) {
            selected = int(names.size());
            names.push_back(std::to_string(e.st.st_uid));
            e.userIds.push_back(e.st.st_uid);
        }
        Widget row = line(box);
        label(row, "Owner:");
        XtAddCallback(comboOf(row, "owner", names, selected, 20), XmNselectionCallback, PrjOwnerChosen, &e);
    } else {
        shown(box, "Owner:", userName(e.st.st_uid), "owner");
    }
    if (root || owner) {
        // The first call asks for the number of groups and the second fills the vector; a failure
        // of either counts as no groups. The file's own group is added below if the process is not
        // in it, so the list contains the current value.
        std::vector<gid_t> groups(size_t(std::max(getgroups(0, nullptr), 0)));
        if (!groups.empty())
            groups.resize(size_t(std::max(getgroups(int(groups.size()), groups.data()), 0)));
        if (std::find(groups.begin(), groups.end(), e.st.st_gid) == groups.end())
            groups.push_back(e.st.st_gid);
        std::vector<std::string> names;
        int selected = 0;
        for (gid_t g : groups) {
            if (g == e.st.st_gid)
                selected = int(names.size());
            names.push_back(groupName(g));
        }
        // Stored in the order of the names, as PrjGroupChosen looks the id up by position.
        e.groupIds = groups;
        Widget row = line(box);
        label(row, "Group:");
        XtAddCallback(comboOf(row, "group", names, selected, 20), XmNselectionCallback, PrjGroupChosen, &e);
    } else {
        shown(box, "Group:", groupName(e.st.st_gid), "group");
    }
    (void)nb;
}

void PrjDiskEntryChosen(Widget w, XtPointer closure, XtPointer data)
{
    auto *nb = static_cast<Notebook *>(closure);
    // A radio box reports the button going off as well as the one going on; just the latter
    // switches the view.
    if (!static_cast<XmToggleButtonCallbackStruct *>(data)->set)
        return;
    // The widget's name is the label given when the button was made. Entry 0 is the stable file
    // and entry 1 the working file.
    bool working = !strcmp(XtName(w), "Working file");
    for (size_t i = 0; i < nb->entries.size(); i++)
        (i == (working ? 1u : 0u)) ? XtManageChild(nb->entries[i].view) : XtUnmanageChild(nb->entries[i].view);
}

void PrjDiskEntryPage(Notebook &nb)
{
    Widget page = newPage(nb, nb.folder, "Disk Entry");
    std::vector<std::string> paths;
    char buffer[PRJ_PATH_MAX];
    // A file gets a second entry when its working path differs from the stable one. Both calls
    // write into the same buffer, so each result is copied into a string before the next call.
    // Other nodes show their own path.
    if (nb.node->kind == PRJ_NODE_FILE) {
        paths.push_back(PrjNodeStablePath(buffer, nb.node));
        std::string working = PrjNodeWorkingPath(buffer, nb.node);
        if (!working.empty() && working != paths[0])
            paths.push_back(working);
    } else {
        paths.push_back(nb.node->path ? nb.node->path : "");
    }
    // The vector gets its final size before any view is built, because the callbacks keep pointers
    // to its elements.
    nb.entries.resize(paths.size());
    for (size_t i = 0; i < paths.size(); i++) {
        DiskEntry &e = nb.entries[i];
        e.path = paths[i];
        // lstat describes a link itself and not the file behind it, which matches the later use of
        // lchown. An empty path counts as missing.
        e.exists = !e.path.empty() && lstat(e.path.c_str(), &e.st) == 0;
        if (!e.exists)
            e.path = paths[i];
        // The choices start out equal to the state on disk, so OK without a change writes nothing.
        e.mode = e.st.st_mode & 07777;
        e.owner = e.st.st_uid;
        e.group = e.st.st_gid;
    }
    bool working = nb.entries.size() > 1 && (nb.requested & PRJ_PROPS_WORKING);
    if (nb.entries.size() > 1) {
        Widget radio = XmCreateRadioBox(page, const_cast<char *>("entryChoice"), nullptr, 0);
        XtVaSetValues(radio, XmNorientation, XmHORIZONTAL, NULL);
        for (const char *t : {"Stable file", "Working file"}) {
            Widget w = toggle(radio, t, (t[0] == 'W') == working);
            XtAddCallback(w, XmNvalueChangedCallback, PrjDiskEntryChosen, &nb);
        }
        XtManageChild(radio);
    }
    for (size_t i = 0; i < nb.entries.size(); i++) {
        PrjDiskEntryView(nb, page, nb.entries[i]);
        // Both views are built and one is hidden. Choices made in the hidden one are kept, and OK
        // applies them too.
        if (i != (working ? 1u : 0u))
            XtUnmanageChild(nb.entries[i].view);
    }
}

// ---- Revision Control page ---------------------------------------------------

// "Fetch source": the repository's version replaces the file, asked first
// when the file exists.
void PrjRcFetch(Widget, XtPointer closure, XtPointer)
{
    auto *nb = static_cast<Notebook *>(closure);
    char buffer[PRJ_PATH_MAX];
    // The question is skipped when the stable file does not exist, since then there are no changes
    // to lose. An answer other than 1 ends the command.
    if (access(PrjNodeStablePath(buffer, nb->node), F_OK) == 0 &&
        prjConditProc(nb->desk->dialog, "Question", XJT_CONDIT_QUESTION,
                      "All changes for this source will be ^blost^b.\nDo you really want to ^bfetch^b this source?") !=
            1)
        return;
    if (prjRcProcs.fetchNodes)
        prjRcProcs.fetchNodes(&nb->node, 1);
}

void PrjRcVersionTool(Widget w, XtPointer closure, XtPointer)
{
    auto *nb = static_cast<Notebook *>(closure);
    if (prjRcProcs.versionTool)
        prjRcProcs.versionTool(w, nb->node);
}

// "Extra Info": the back end's extra text in a read-only desk.
void PrjRcExtraInfo(Widget w, XtPointer closure, XtPointer)
{
    auto *nb = static_cast<Notebook *>(closure);
    XjtDesk *desk = nullptr;
    CreateDesk(w, 5, 5, "Extra Info", &desk);
    if (!desk)
        return;
    // One row more than there are line breaks, limited to 25: three lines with two breaks get 3
    // rows, and longer texts scroll.
    int rows = 1;
    for (char c : nb->extraText)
        rows += c == '\n';
    Arg args[] = {{XmNeditMode, XmMULTI_LINE_EDIT}, {XmNeditable, False}, {XmNrows, std::min(rows, 25)},
                  {XmNcolumns, 80}, {XmNcursorPositionVisible, False}};
    Widget text = XmCreateScrolledText(desk->work, const_cast<char *>("extraInfo"), args, XtNumber(args));
    XmTextSetString(text, const_cast<char *>(nb->extraText.c_str()));
    XtManageChild(text);
    OpenDeskExt(desk, "Close\0Help\0", 2);
    int answer;
    while ((answer = UseDesk(desk, nullptr)) == 0)
        ;
    // With -1 the desk no longer exists and must not be closed again.
    if (answer != -1)
        CloseDesk(desk);
}

// The busy label's background swaps with the page's top-shadow colour.
void PrjRcBlink(XtPointer closure, XtIntervalId *)
{
    auto *nb = static_cast<Notebook *>(closure);
    // A timeout fires once, so the stored id is spent as soon as this runs; clearing it keeps
    // fillRcPage from removing a timer that is gone. A missing label then ends the blinking,
    // otherwise the next half second is scheduled below.
    nb->blinkTimer = 0;
    if (!nb->rcBusy)
        return;
    Pixel background = 0, shadow = 0, now = 0;
    XtVaGetValues(nb->rcPage, XmNbackground, &background, XmNtopShadowColor, &shadow, NULL);
    XtVaGetValues(nb->rcBusy, XmNbackground, &now, NULL);
    // A label in the shadow colour goes back to the page's background, and in any other colour it
    // takes the shadow colour; the direct first call therefore starts with the shadow.
    XtVaSetValues(nb->rcBusy, XmNbackground, now == shadow ? background : shadow, NULL);
    nb->blinkTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(nb->rcBusy), 500, PrjRcBlink, nb);
}

// "Customize": the back end's own options page for the folder; what the
// user chooses is kept for OK.
void PrjRcCustomize(Widget, XtPointer closure, XtPointer)
{
    auto *nb = static_cast<Notebook *>(closure);
    if (!prjRcProcs.customize)
        return;
    // Null means that nothing was chosen and keeps the earlier options. A returned string is
    // copied and then released with XtFree.
    if (char *chosen = prjRcProcs.customize(nb->window, nb->backend.c_str(), nb->node->path)) {
        nb->rcOptions = chosen;
        nb->rcOptionsChosen = true;
        XtFree(chosen);
    }
}

void PrjRcFetchSources(Widget, XtPointer closure, XtPointer)
{
    auto *nb = static_cast<Notebook *>(closure);
    int position = 0;
    XtVaGetValues(nb->fetchMode, XmNselectedPosition, &position, NULL);
    // The positions follow the items "All" and "Missing" of fetchMode: position 0 passes 1 and
    // position 1 passes 2. The order in fillFolderRcPage must stay in step with this.
    if (prjRcProcs.syncSandbox)
        prjRcProcs.syncSandbox(nb->window, nb->node, position == 1 ? 2 : 1);
}

void PrjRcCommitSources(Widget, XtPointer closure, XtPointer)
{
    auto *nb = static_cast<Notebook *>(closure);
    if (prjRcProcs.checkInChanged)
        prjRcProcs.checkInChanged(nb->window, nb->node);
}

// Folders of kind 'E' and 'D' get the page with sandbox commands; other nodes get the one about a
// single file's revision.
bool isFolderRc(NodeItem *node)
{
    return node->kind == PRJ_NODE_FOLDER && (node->folderKind == 'E' || node->folderKind == 'D');
}

// The back end of NODE's files, else the one that keeps its directory;
// "" for none.
std::string rcBackendOf(NodeItem *node)
{
    // The procedures are optional, so each is tested first. A back end reported for the node wins,
    // and the directory is examined when there is none.
    if (const char *name = prjRcProcs.nodeBackend ? prjRcProcs.nodeBackend(node) : nullptr)
        return name;
    if (!prjRcProcs.detectBackend)
        return "";
    char buffer[PRJ_PATH_MAX];
    std::string directory = node->kind == PRJ_NODE_FILE ? PrjNodeStablePath(buffer, node)
                            : node->path                 ? node->path
                                                         : "";
    // Keeps the part up to the last slash: "/p/src/a.c" gives "/p/src/". Without a slash the
    // result is empty.
    if (node->kind == PRJ_NODE_FILE)
        directory = directory.substr(0, directory.rfind('/') + 1);
    const char *name = prjRcProcs.detectBackend(directory.c_str());
    return name ? name : "";
}

// A folder's page: its back end with Customize, and the commands on its
// sandbox.
void fillFolderRcPage(Notebook &nb)
{
    NodeItem *node = nb.node;
    nb.backend = rcBackendOf(node);
    // Options stored with the folder win over those the back end reports for its directory. Either
    // way they are just a starting value and are not written back unless Customize was used.
    if (node->properties && node->properties->rcOptions)
        nb.rcOptions = node->properties->rcOptions;
    else if (prjRcProcs.projectOptions && !nb.backend.empty()) {
        char *options = prjRcProcs.projectOptions(nb.backend.c_str(), node->path);
        nb.rcOptions = options ? options : "";
        XtFree(options);
    }
    Widget row = line(nb.rcPage, "rcTypeRow");
    label(row, "Type:");
    Widget type = XtVaCreateManagedWidget("rcType", xmTextFieldWidgetClass, row, XmNeditable, False,
                                          XmNcursorPositionVisible, False, XmNcolumns, 20, NULL);
    XmTextFieldSetString(type, const_cast<char *>(nb.backend.empty() ? "None" : nb.backend.c_str()));
    Widget customize = button(row, "Customize");
    // Customize needs a folder of kind 'E' and a back end that says it has options to set;
    // otherwise the button is shown but cannot be pressed.
    XtSetSensitive(customize, node->folderKind == 'E' && !nb.backend.empty() && prjRcProcs.canCustomize &&
                                  prjRcProcs.canCustomize(nb.backend.c_str()));
    XtAddCallback(customize, XmNactivateCallback, PrjRcCustomize, &nb);
    row = line(nb.rcPage, "rcFetchRow");
    XtAddCallback(button(row, "Fetch sources"), XmNactivateCallback, PrjRcFetchSources, &nb);
    nb.fetchMode = comboOf(row, "fetchMode", {"All", "Missing"}, 0, 10);
    row = line(nb.rcPage, "rcButtons");
    XtAddCallback(button(row, "Commit sources"), XmNactivateCallback, PrjRcCommitSources, &nb);
    XtAddCallback(button(row, "Version Tool"), XmNactivateCallback, PrjRcVersionTool, &nb);
}

void fillRcPage(Notebook &nb)
{
    WidgetList children = nullptr;
    Cardinal count = 0;
    // The page is filled the first time it is shown, since the query may take long. Children
    // already present mean that this has happened, so going back to the page does not query again.
    XtVaGetValues(nb.rcPage, XmNchildren, &children, XmNnumChildren, &count, NULL);
    if (count > 0)
        return;
    PrjBusyCursor cursor(nb.desk->dialog);
    if (isFolderRc(nb.node)) {
        fillFolderRcPage(nb);
        return;
    }
    nb.rcBusy = label(nb.rcPage, "", "querying");
    XmString bold = XmStringCreate(const_cast<char *>("Querying Revision Control Info..."), const_cast<char *>("BOLD"));
    XtVaSetValues(nb.rcBusy, XmNlabelString, bold, NULL);
    XmStringFree(bold);
    // The direct call colours the label and starts the timer. The forced update after it is needed
    // because the query begins before control returns to the event loop, and the label would
    // otherwise not be drawn yet.
    PrjRcBlink(&nb, nullptr);
    XmUpdateDisplay(nb.rcBusy);
    char *statusText = nullptr, *extraText = nullptr;
    // The repository check can deliver texts of its own; the plain refresh is used without it and
    // leaves both texts null, so the status then comes from the node's record.
    if (prjRcProcs.checkRepository)
        prjRcProcs.checkRepository(nb.node, &statusText, &extraText);
    else if (prjRcProcs.refreshStatus)
        prjRcProcs.refreshStatus(nb.node);
    // The timer must go before the label is destroyed below, as its callback works on that label
    // and on the notebook.
    if (nb.blinkTimer)
        XtRemoveTimeOut(nb.blinkTimer);
    nb.blinkTimer = 0;
    // The state may have taken the dialog down (its project closed).
    if (!nb.rcBusy || nb.rcBusy->core.being_destroyed) {
        // Both texts belong to this function, so they are freed on this early way out as well as
        // on the normal one.
        XtFree(statusText);
        XtFree(extraText);
        return;
    }
    XtDestroyWidget(nb.rcBusy);
    // Cleared at once, because PrjRcBlink takes a null label as the sign to stop.
    nb.rcBusy = nullptr;
    // Read after the query, which may have given the node a new record.
    NodeRcInfo *rc = PrjNodeGetRcInfo(nb.node);
    // Puts the substitute in place of a missing or empty text and drops one final line break, so
    // "1.4\n" is shown as "1.4".
    auto value = [](const char *text, const char *otherwise) {
        std::string s = text && *text ? text : otherwise;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    };
    // The text from the check has priority, then a lock noted in the node's record with its holder
    // if known; without either the status stays "Unknown".
    std::string status = "Unknown";
    if (statusText && *statusText)
        status = value(statusText, "Unknown");
    else if (rc && (rc->status & PRJ_RC_LOCKED))
        status = rc->locker && *rc->locker ? std::string("locked by ") + rc->locker : "locked";
    if (extraText && *extraText)
        nb.extraText = extraText;
    XtFree(statusText);
    XtFree(extraText);
    std::string created = rc && rc->date ? formatTime(time_t(rc->date)) : "Unknown";
    nb.backend = rcBackendOf(nb.node);
    shown(nb.rcPage, "Type:", nb.backend.empty() ? "None" : nb.backend, "rcType");
    shown(nb.rcPage, "Repository:", value(rc ? rc->repository : nullptr, "Unknown"), "repository");
    shown(nb.rcPage, "Version:", value(rc ? rc->revision : nullptr, "Unknown"), "version");
    shown(nb.rcPage, "Author:", value(rc ? rc->author : nullptr, getlogin() ? getlogin() : ""), "author");
    shown(nb.rcPage, "Created on:", created, "created");
    shown(nb.rcPage, "Status:", status, "status");
    Widget buttons = line(nb.rcPage, "rcButtons");
    if (!nb.extraText.empty())
        XtAddCallback(button(buttons, "Extra Info"), XmNactivateCallback, PrjRcExtraInfo, &nb);
    // Fetching replaces the file, so the button is left out while the node has a desk item.
    if (!PrjNodeGetDeskItem(nb.node) && prjRcProcs.fetchNodes)
        XtAddCallback(button(buttons, "Fetch source"), XmNactivateCallback, PrjRcFetch, &nb);
    if (prjRcProcs.versionTool)
        XtAddCallback(button(buttons, "Version Tool"), XmNactivateCallback, PrjRcVersionTool, &nb);
}

void PrjRcPageShown(Widget, XtPointer closure, XtPointer data)
{
    auto *nb = static_cast<Notebook *>(closure);
    auto *cbs = static_cast<XmFolderCallbackStruct *>(data);
    // The callback carries a page number, which is turned into the page's widget and compared with
    // the frame around the revision column. Other pages trigger no query.
    if (nb->rcPage && XmFolderGetPageWidget(nb->folder, cbs->new_folder_id) == XtParent(nb->rcPage))
        fillRcPage(*nb);
}

// ---- applying the Node page --------------------------------------------------

void setFileType(NodeItem *node, AppFileType *type)
{
    XtFree(node->fileType);
    node->fileType = XtNewString(type->name);
    PdbProject *model = node->window->model;
    if (!model)
        return;
    // Nodes with a file record keep their type there; for the rest the type belongs to the target,
    // and the function ends after changing that.
    const char *file = PdbIdKind(node->modelId) == PDB_KIND_FILE ? PdbGetFileName(model, node->modelId) : nullptr;
    if (!file) {
        PdbChangeTargetType(model, node->modelId, type->name);
        return;
    }
    // A file of a physical folder keeps its type in its file record, which
    // the folder's scans read before the suffix; the record keeps the name
    // it shows.
    std::string path = file;
    PdbFileInfo *info = PdbGetFileInfo(model, path.c_str());
    // Name and display name are copied before the call that changes the record, so its arguments
    // do not point into the record being rewritten.
    std::string shown = info && info->displayName ? info->displayName : "";
    PdbSetFileInfo(model, path.c_str(), info && info->displayName ? shown.c_str() : nullptr, type->name, -1);
}

void applyNode(Notebook &nb, std::string *messages, bool *update, NodeItem **rescan)
{
    ProjectWindow *window = nb.window;
    std::vector<NodeItem *> nodes;
    // Collects the nodes behind the selected tree items. One node may appear in several places of
    // the tree, so duplicates are left out and it is not changed twice. An empty collection falls
    // back to the node of the dialog.
    if (nb.allToggle && XmToggleButtonGetState(nb.allToggle)) {
        t_node **items = nullptr;
        int count = XmPrjTreeGetSelectedIdList(window->w.tree, &items);
        for (int i = 0; i < count; i++)
            if (NodeItem *n = PrjNodeOfItem(items[i]); n && std::find(nodes.begin(), nodes.end(), n) == nodes.end())
                nodes.push_back(n);
        XtFree(reinterpret_cast<char *>(items));
    }
    if (nodes.empty())
        nodes.push_back(nb.node);
    Widget shell = nb.desk->dialog;
    // With several nodes each question comes once, its toggle making the
    // answer hold for the rest.
    Boolean several = nodes.size() > 1;
    // PrjAskOnce keeps its answer here between the rounds, with separate memories for build
    // actions and revision control.
    int actionsAnswer = 0, rcAnswer = 0;
    for (size_t i = 0; i < nodes.size(); i++) {
        NodeItem *node = nodes[i];
        // A mixed selection can contain other folders or nodes without a type; those are passed
        // over.
        if (!node || !node->fileType ||
            !(node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M')))
            continue;
        AppFileType *old = typeOf(node);
        AppFileType *type = nb.chosenType;
        if (type && type != old) {
            // Becoming a makefile, or ceasing to be one, affects what its folder contains. The
            // folder is noted here and rescanned by the notebook after the desk is closed.
            bool makefile = !strcmp(type->name, "MAKEFILE") || (old && !strcmp(old->name, "MAKEFILE"));
            if (makefile)
                *rescan = enclosingFolder(node);
            AppBuildRule *rule = firstRule(type);
            std::string commands;
            bool skip = false;
            if (rule && rule->makeCommands) {
                if (i == 0 && PrjAddToolsOfText(shell, window, rule->makeCommands) == 2)
                    skip = true;
                // A rule with a target of its own does not supply commands for this node, so its
                // present commands stay.
                if (!rule->target)
                    commands = rule->makeCommands;
            }
            // Leaves this node entirely as it was: the Editable and Revision Control toggles are
            // skipped for it as well.
            if (skip)
                continue;
            if (node->kind == PRJ_NODE_FILE && window->model && !commands.empty()) {
                char *current = PdbGetTargetCommands(window->model, node->modelId);
                std::string had = trimmed(current ? current : "");
                free(current);
                std::string oldDefault = trimmed(buildDefault(old));
                // Commands that are empty or equal to the old type's default are replaced without
                // asking. Differing ones were probably entered by hand, so the user decides: if
                // the default was "cc -c a.c", a stored "cc -g -c a.c" brings up the question.
                if (!had.empty() && had != oldDefault) {
                    std::string question = std::string("Do you want to change target build actions for ^b`") +
                                           (node->label ? node->label : "") + "'^b?";
                    if (PrjAskOnce(shell, question.c_str(), "Yes\0No", 2, several, &actionsAnswer) != 1)
                        commands.clear();
                }
                if (!commands.empty())
                    PdbSetTargetCommands(window->model, node->modelId, commands.c_str());
            }
            setFileType(node, type);
            *update = true;
        }
        bool editable = XmToggleButtonGetState(nb.editableToggle);
        if (editable != ((node->flags & PRJ_NODE_EDITABLE) != 0)) {
            // The toggle and the flag differ at this point, so flipping the bit makes them agree.
            // The model gets a copy of the flags.
            node->flags ^= PRJ_NODE_EDITABLE;
            if (window->model)
                PdbSetIdeFlags(window->model, node->modelId, int(node->flags));
            window->state |= PRJ_CHANGED;
        }
        if (!nb.rcToggle)
            continue;
        bool rcOn = XmToggleButtonGetState(nb.rcToggle);
        if (rcOn && !PrjNodeGetRcInfo(node)) {
            // Such nodes are refused with a message instead of a dialog at once; the messages are
            // collected and shown together after the desk has closed.
            if (PrjNodeGetEditor(node) || PrjNodeGetDeskItem(node)) {
                *messages += std::string(messages->empty() ? "" : "\n") + "Can't place the node `" +
                             (node->label ? node->label : "") +
                             "' into Revision Control\nwhile this node is on the working area or in the editor";
            } else if (prjRcProcs.createRepositories) {
                prjRcProcs.createRepositories(window, &node, 1);
            }
        } else if (!rcOn && PrjNodeGetRcInfo(node)) {
            std::string question = std::string("Do you want to delete the node ^b`") +
                                   (node->label ? node->label : "") + "'^b from Revision Control?";
            if (PrjAskOnce(shell, question.c_str(), "Yes\0No", 2, several, &rcAnswer) == 1 &&
                prjRcProcs.removeRepositories)
                prjRcProcs.removeRepositories(window, &node, 1);
            PrjNodeSetRcInfo(node, nullptr);
            node->flags &= ~unsigned(PRJ_NODE_RC);
            if (window->model)
                PdbSetIdeFlags(window->model, node->modelId, int(node->flags));
            window->state |= PRJ_CHANGED;
        }
    }
}

} // namespace

// Compares the wanted values with ST and calls the system just for what differs, so an unchanged
// entry is not touched. Failures do not stop it: each adds a line to MESSAGES, and the ownership
// is tried even when the mode could not be set.
void PrjApplyDiskEntry(const std::string &path, const struct stat &st, mode_t mode, uid_t owner, gid_t group,
                       std::string *messages)
{
    auto note = [messages, &path](const char *what) {
        *messages += std::string(messages->empty() ? "" : "\n") + "Can't change " + what + " of `" + path +
                     "': " + strerror(errno);
    };
    // A link's mode is shown only: chmod would change the file it points to.
    if (!S_ISLNK(st.st_mode) && mode != (st.st_mode & 07777) && chmod(path.c_str(), mode) != 0)
        note("permissions");
    // lchown changes a link itself and not its target, in keeping with the lstat data in ST.
    if ((owner != st.st_uid || group != st.st_gid) && lchown(path.c_str(), owner, group) != 0)
        note("ownership");
}

// Builds the pages that suit the node, runs the dialog and applies everything on OK. Returns 1
// after OK, and 0 for a cancel, a desk that could not be made or is gone, and nodes without
// properties. It does not return before the dialog has ended.
int PrjNodePropertiesNotebook(NodeItem *node, int pages)
{
    if (!node || node->self != node || node->kind == PRJ_NODE_MACRO ||
        (node->kind == PRJ_NODE_FOLDER && node->folderKind == 0) || !node->window)
        return 0;
    ProjectWindow *window = node->window;
    Notebook nb;
    nb.node = node;
    nb.window = window;
    nb.requested = pages;
    std::string name = node->label && node->kind != PRJ_NODE_TRANSIENT ? node->label : "";
    if (name.empty() && node->path) {
        std::string path = node->path;
        size_t slash = path.rfind('/');
        // Takes the last component, so "/p/src" gives "src". A path that ends with a slash, or has
        // none, is used whole, since cutting it would leave nothing or change nothing.
        name = path.back() == '/' || slash == std::string::npos ? path : path.substr(slash + 1);
    }
    Widget parent = PrjDialogParent(window);
    {
        PrjBusyCursor busy(parent);
        CreateDesk(parent, 5, 5, ("Properties: " + name + "|NodeInfo").c_str(), &nb.desk);
        if (!nb.desk)
            return 0;
        nb.folder = XtVaCreateManagedWidget("notebook", xmFolderWidgetClass, nb.desk->work, NULL);
        // Folders of kind 'M' are treated like files here: they have a type and actions. Folders
        // of kind 'E' get filters instead, and the Disk Entry page is added for every node that
        // comes this far.
        bool fileLike = node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M');
        if (fileLike) {
            PrjNodePage(nb);
            PrjActionsPage(nb);
        } else if (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'E') {
            PrjFolderPage(nb);
        }
        PrjDiskEntryPage(nb);
        // A folder needs a back end for this page, other nodes a revision control record. The page
        // stays empty until it is shown.
        if (isFolderRc(node) ? !rcBackendOf(node).empty() : PrjNodeGetRcInfo(node) != nullptr) {
            nb.rcPage = newPage(nb, nb.folder, "Revision Control");
            XtAddCallback(nb.folder, XmNchangePageCallback, PrjRcPageShown, &nb);
        }
        OpenDeskExt(nb.desk, "OK\0Cancel\0Help\0", 3);
        Widget front = nullptr;
        // When several pages are requested, Revision Control wins over Disk Entry, and that over
        // Actions. The disk entry's view lies one level deeper than the page columns, hence the
        // two parents to reach the frame.
        if ((pages & PRJ_PROPS_RC) && nb.rcPage)
            front = XtParent(nb.rcPage);
        else if ((pages & PRJ_PROPS_DISK) && !nb.entries.empty())
            front = XtParent(XtParent(nb.entries[0].view));
        else if ((pages & (PRJ_PROPS_BUILD | PRJ_PROPS_EXEC | PRJ_PROPS_DEBUG)) && nb.actionsPage)
            front = XtParent(nb.actionsPage);
        if (front) {
            // False suppresses the change-page callback, so PrjRcPageShown does not run and the
            // revision page has to be filled directly.
            XmFolderSetActivePageWidget(front, False);
            if (nb.rcPage && front == XtParent(nb.rcPage))
                fillRcPage(nb);
        }
    }
    Notebook *outer = active;
    active = &nb;
    int answer;
    bool update = false;
    for (;;) {
        answer = UseDesk(nb.desk, nullptr);
        if (answer != OK && answer != CANCEL && answer != -1)
            continue; // Help, or nothing pressed yet
        // The actions are applied while the desk is still open, because they can be rejected. A
        // text that does not parse sends the loop round again with its tab in front, and the other
        // pages are not applied until all the actions have passed.
        if (answer != OK || applyActions(nb, &update))
            break;
    }
    active = outer;
    if (answer != OK) {
        // An answer of -1 means that the desk is already gone, so just a real Cancel closes it.
        if (answer != -1)
            CloseDesk(nb.desk);
        PrjShowNodeInfo(node, True);
        return 0;
    }
    std::string messages;
    NodeItem *rescan = nullptr;
    // These steps read the notebook's widgets and use its dialog as the parent for questions, so
    // they must come before CloseDesk.
    applyFolder(nb);
    // Entries that were missing when the page was built carry zeroed file data and are left out.
    for (DiskEntry &e : nb.entries)
        if (e.exists)
            PrjApplyDiskEntry(e.path, e.st, e.mode, e.owner, e.group, &messages);
    if (nb.typeBox)
        applyNode(nb, &messages, &update, &rescan);
    CloseDesk(nb.desk);
    // Set by changed build commands or a changed type; one update of the model then covers all the
    // nodes that were changed.
    if (update) {
        window->state |= PRJ_CHANGED;
        if (window->model)
            PdbUpdate(window->model);
    }
    // A folder of kind 'E' is rescanned after every OK, since its filters may have changed. For
    // other nodes this happens when a makefile type was involved.
    if (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'E')
        PrjRescanFolder(node, 0);
    else if (rescan)
        PrjRescanFolder(rescan, 0);
    // Uses the window's dialog parent, because the properties desk has been closed by now.
    if (!messages.empty())
        prjConditProc(parent, "Error", XJT_CONDIT_ERROR, messages.c_str());
    return 1;
}
