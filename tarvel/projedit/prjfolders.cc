// Folders of a project window: the "Create new folder" dialog, creating
// virtual, physical and directory folders (moving selected nodes into a
// new virtual folder), handing a folder's filters to the model, and the
// rescan that rebuilds a folder from the disk while keeping what the user
// had open.
#include <Xm/Xm.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "prjcreate.h"
#include "prjdialogs.h"
#include "prjeditor.h"
#include "prjhooks.h"
#include "prjnodes.h"
#include "prjview.h"
#include "toolcnf.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_merge.h"
#include "protocol/originator.h"
#include "toolkit/desk.h"
#include "toolkit/dialogs.h"
#include "toolkit/stddialogs.h"
#include "toolkit/widgetutil.h"

namespace {

// Formatted error box over the window's dialog parent. TEXT may carry ^b marks around names, as
// the callers below do.
void showError(ProjectWindow *window, const char *title, const std::string &text)
{
    prjConditProc(PrjDialogParent(window), title, XJT_CONDIT_ERROR, text.c_str());
}

// Strips blanks, tabs and newlines at both ends, so "  src lib \n" gives "src lib"; blanks inside
// stay. Text made up of nothing else gives "", which callers test as "nothing entered". The early
// return also keeps npos out of the length sum below.
std::string trim(const std::string &text)
{
    size_t from = text.find_first_not_of(" \t\n");
    if (from == std::string::npos)
        return "";
    return text.substr(from, text.find_last_not_of(" \t\n") - from + 1);
}

// Trailing slashes go first, so "/work/lib//" gives "lib" and not an empty name. The size test
// keeps a lone "/" from being emptied in the loop, but its last component is still "". A path with
// no slash comes back whole.
std::string lastComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty parts are dropped after trimming: "*.c; *.h;;" split at ';' gives "*.c" and "*.h", and
// empty text gives an empty vector. The loop runs up to from == size, where substr is still valid,
// so a trailing separator ends cleanly.
std::vector<std::string> splitAt(const std::string &text, char separator)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= text.size()) {
        size_t to = text.find(separator, from);
        std::string part = trim(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (!part.empty())
            out.push_back(part);
        if (to == std::string::npos)
            break;
        from = to + 1;
    }
    return out;
}

// Builds a NULL-terminated array for the C structures: XtCalloc clears one slot more than there
// are texts. Array and strings are both Xt memory and belong to the caller. No texts still give a
// one-slot array, not NULL.
char **xtStrings(const std::vector<std::string> &texts)
{
    auto **out = reinterpret_cast<char **>(XtCalloc(Cardinal(texts.size() + 1), sizeof(char *)));
    for (size_t i = 0; i < texts.size(); i++)
        out[i] = XtNewString(texts[i].c_str());
    return out;
}

// True for 'E' and 'D' folders, the two kinds that PrjNewFolderCommand answers with a subdirectory
// prompt instead of the full dialog. NULL is allowed and gives false, so a parent lookup can be
// passed straight in.
bool isPhysical(NodeItem *node)
{
    return node && node->kind == PRJ_NODE_FOLDER && (node->folderKind == 'E' || node->folderKind == 'D');
}

// The node whose tree path is PATH, NULL for none.
NodeItem *nodeAtTreePath(ProjectWindow *window, const std::string &path)
{
    // The tour takes a plain function pointer, so its lambda can capture nothing. The wanted path
    // and the result travel through this structure as the closure instead.
    struct Look {
        const std::string *path;
        NodeItem *found;
    } look{&path, nullptr};
    if (!window->w.tree)
        return nullptr;
    XmPrjTreeTourTree(
        window->w.tree,
        [](t_node *item, XtPointer, XtPointer closure) -> Boolean {
            auto *l = static_cast<Look *>(closure);
            NodeItem *node = PrjNodeOfItem(item);
            char buffer[PRJ_PATH_MAX];
            if (node && *l->path == PrjNodeTreePath(node, buffer)) {
                l->found = node;
                return True;
            }
            return False;
        },
        &look);
    return look.found;
}

// Nodes behind the tree's current selection. An entry counts only if it is not NULL and its self
// field points back at itself, the same test rescan uses before it touches a node. Just the list
// is freed here; the nodes stay with their owner.
std::vector<NodeItem *> selectedNodes(ProjectWindow *window)
{
    std::vector<NodeItem *> out;
    if (!window->w.tree)
        return out;
    XtPointer *data = nullptr;
    int n = XmPrjTreeGetSelectedUserList(window->w.tree, &data);
    for (int i = 0; i < n; i++) {
        auto *node = static_cast<NodeItem *>(data[i]);
        if (node && node->self == node)
            out.push_back(node);
    }
    XtFree(reinterpret_cast<char *>(data));
    return out;
}

// Appends the nodes below ITEM, not ITEM's own, with a parent ahead of its children. Rescan relies
// on this order to reopen an outer folder before the ones inside it. A NULL item adds nothing, and
// items without a node are still searched below.
void descendants(t_node *item, std::vector<NodeItem *> &out)
{
    for (t_node *child = item ? item->first_child : nullptr; child; child = child->next_sibling) {
        if (NodeItem *node = PrjNodeOfItem(child))
            out.push_back(node);
        descendants(child, out);
    }
}

// Copies the path out of the local buffer, so the result can be kept after the node itself is
// gone. Rescan uses such paths to find nodes again in the rebuilt tree.
std::string treePathOf(NodeItem *node)
{
    char buffer[PRJ_PATH_MAX];
    return PrjNodeTreePath(node, buffer);
}

// The names of the loaded back ends, "None" first.
std::vector<std::string> backendChoices()
{
    // "None" holds index 0, so menu choice N, counted from 1, is names[N - 1] and choice 1 means
    // no back end. A result of size one tells the dialog to leave out the revision-control frame.
    std::vector<std::string> names{"None"};
    for (int i = 0; prjRcProcs.backendName && prjRcProcs.backendName(i); i++)
        names.push_back(prjRcProcs.backendName(i));
    return names;
}

// Choices count from 1 while the entries array counts from 0: choice 3 shows entries[2]. The
// widget's history and the menu's own record are set together so that they agree. A NULL item or a
// choice out of range changes nothing.
void selectOption(XjtDeskItem *item, int chosen)
{
    auto *menu = reinterpret_cast<XjtDeskOptionMenu *>(item);
    if (!menu || chosen < 1 || chosen > menu->count)
        return;
    XtVaSetValues(item->widget, XmNmenuHistory, menu->entries[chosen - 1], nullptr);
    menu->chosen = chosen;
}

// Unmapping leaves the widget managed, so the form keeps its place in the layout. That lets items
// of both pages share a row, with showPage deciding which of them is seen.
void showItem(XjtDeskItem *item, bool on)
{
    if (item && item->widget)
        XtSetMappedWhenManaged(item->widget, on);
}

// The real dialog: a desk with the folder's type, label, the move toggle
// (virtual page), the path with Browse, the revision-control frame
// (physical page, when back ends are loaded) and the filters.
int PrjNewFolderDialog(Widget shell, ProjectWindow *window, NodeItem *parent, PrjNewFolderAnswer *answer)
{
    std::vector<std::string> backends = backendChoices();
    // With back ends loaded the filters start at row 7.9 to leave room for the frame, and the desk
    // is 11.1 rows high; otherwise they start at 3.5 and the height is 6.7.
    bool rcFrame = backends.size() > 1;
    float filtersAt = rcFrame ? 7.9f : 3.5f;
    XjtDesk *desk = nullptr;
    CreateDesk(shell ? shell : PrjDialogParent(window), 12.5f, filtersAt + 3.2f,
               answer->type == 'E' ? "Create new folder|NewFolder#Physical" : "Create new folder|NewFolder#Virtual",
               &desk);
    if (!desk)
        return 0;
    // These buffers start the fields and receive their text again through GetEditField, which is
    // given no size. The sizeof - 1 limits passed to SetEditField below must therefore stay in
    // step with the array sizes.
    char label[PRJ_PATH_MAX] = "", path[PRJ_PATH_MAX] = "", include[1024] = "", exclude[1024] = "";
    char subdirectory[PRJ_PATH_MAX] = "", importOptions[1024] = "";
    const char *defaultExclude = appConfig && appConfig->defaultExcludeFilter ? appConfig->defaultExcludeFilter : "";
    snprintf(label, sizeof label, "%s", answer->label.c_str());
    snprintf(path, sizeof path, "%s", answer->path.empty() ? window->stableRoot : answer->path.c_str());
    snprintf(exclude, sizeof exclude, "%s", defaultExclude);
    XjtDeskItem *type = nullptr, *labelField = nullptr, *move = nullptr, *pathField = nullptr, *browse = nullptr,
                *includeField = nullptr, *excludeField = nullptr, *rcTitle = nullptr, *rcMenu = nullptr,
                *customize = nullptr, *attach = nullptr, *subField = nullptr, *importField = nullptr;
    SetOptionMenu(desk, 0.3f, 0.3f, "Folder Type:", nullptr, "Virtual folder\0Physical folder\0", 2,
                  answer->type == 'E' ? 2 : 1, &type);
    SetEditField(desk, 0.3f, 1.3f, "Folder Label:", 3.0f, label, 0, sizeof label - 1, 35, &labelField);
    int moveState[1] = {0}, attachState[1] = {0};
    SetCheckBox(desk, 0.3f, 2.3f, nullptr, "Move selected node(s) to new folder\0", 1, moveState, &move);
    SetEditField(desk, 0.3f, 2.3f, "Folder Path:", 3.0f, path, 0, sizeof path - 1, 23, &pathField);
    SetButton(desk, 9.7f, 2.3f, " Browse...", &browse);
    // Items that belong to the physical page. The revision-control items join the list below when
    // their frame is built, so showPage needs no case for it.
    std::vector<XjtDeskItem **> physical = {&pathField, &browse};
    if (rcFrame) {
        // The option menu takes its entries as one run of NUL-ended names with the count beside
        // it. Hence the explicit '\0' after each name, and the length cannot be found with strlen.
        std::string choices;
        for (const std::string &b : backends)
            choices += b + '\0';
        SetLabel(desk, 0.3f, 3.4f, "Revision Control", &rcTitle);
        SetOptionMenu(desk, 0.3f, 4.0f, nullptr, nullptr, choices.c_str(), int(backends.size()), 1, &rcMenu);
        SetButton(desk, 7.0f, 4.0f, "Customize", &customize);
        SetCheckBox(desk, 0.3f, 5.0f, nullptr, "Attach to Revision Control Repository\0", 1, attachState, &attach);
        SetEditField(desk, 0.3f, 5.9f, "Subdirectory:", 3.0f, subdirectory, 0, sizeof subdirectory - 1, 35,
                     &subField);
        SetEditField(desk, 0.3f, 6.9f, "Import options:", 3.0f, importOptions, 0, sizeof importOptions - 1, 35,
                     &importField);
        for (XjtDeskItem **item : {&rcTitle, &rcMenu, &customize, &attach, &subField, &importField})
            physical.push_back(item);
    }
    XjtDeskItem *filtersTitle = nullptr;
    SetLabel(desk, 0.3f, filtersAt, "Filters", &filtersTitle);
    SetEditField(desk, 0.3f, filtersAt + 0.7f, "Include:", 3.0f, include, 0, sizeof include - 1, 35, &includeField);
    SetEditField(desk, 0.3f, filtersAt + 1.7f, "Exclude:", 3.0f, exclude, 0, sizeof exclude - 1, 35, &excludeField);
    // On the virtual page the filters move up below the move toggle.
    Dimension px = 0, rcRows = 0;
    cm_pix(0.0f, filtersAt - 3.5f, &px, &rcRows);
    // The offsets are saved as first laid out, and showPage works from these saved values.
    // Subtracting from the current offset instead would move the filters further up at each page
    // change. With the frame present the shift is 7.9 - 3.5 = 4.4 rows, without it zero.
    std::vector<std::pair<Widget, int>> filterRows;
    for (XjtDeskItem *item : {filtersTitle, includeField, excludeField})
        if (item && item->widget) {
            int offset = 0;
            XtVaGetValues(item->widget, XmNtopOffset, &offset, nullptr);
            filterRows.push_back({item->widget, offset});
        }
    // A caller that asks for a particular type gets a fixed one: the menu shows it but takes no
    // input. Type -1 leaves the choice to the user and starts on the virtual page.
    if (type && answer->type != -1)
        XtSetSensitive(type->widget, False);

    // The page of a type, the state of the back end's part.
    int chosenType = answer->type == 'E' ? 2 : 1, chosenBackend = 1;
    bool attaching = false, attachTicked = false;
    std::string customOptions;
    // Empty for choice 1, "None". The lambdas below and the final answer use the empty name to
    // mean that no back end is involved.
    auto backendName = [&]() { return chosenBackend > 1 ? backends[size_t(chosenBackend - 1)] : std::string(); };
    // The move toggle and the path row both sit at row 2.3, so exactly one of the two groups is
    // mapped. Run it after a change of chosenType, as it reads that variable and not the menu.
    auto showPage = [&]() {
        showItem(move, chosenType == 1);
        for (XjtDeskItem **item : physical)
            showItem(*item, chosenType == 2);
        for (auto &row : filterRows)
            XtVaSetValues(row.first, XmNtopOffset, row.second - (chosenType == 1 ? int(rcRows) : 0), nullptr);
    };
    // Attaching needs both a back end that offers an import label and a ticked box. The
    // subdirectory and import option fields follow that result, and the label of the first changes
    // to the back end's own wording while attaching.
    auto updateImport = [&]() {
        const char *importLabel =
            prjRcProcs.importLabel && chosenBackend > 1 ? prjRcProcs.importLabel(backendName().c_str()) : nullptr;
        if (attach)
            XtSetSensitive(attach->widget, importLabel != nullptr);
        // The tick is kept apart from the result. Going from a back end that can import to one
        // that can't turns attaching off, and going back turns it on again without a new click.
        attaching = importLabel && attachTicked;
        for (XjtDeskItem *field : {subField, importField})
            if (field)
                XtSetSensitive(field->widget, attaching);
        if (subField) {
            XmString text = XmStringCreateLocalized(const_cast<char *>(attaching ? importLabel : "Subdirectory:"));
            XtVaSetValues(reinterpret_cast<XjtDeskEditField *>(subField)->label, XmNlabelString, text, nullptr);
            XmStringFree(text);
        }
    };
    // Settings made for the previous back end are dropped: the customized options are cleared, the
    // exclude filter returns to the configured default and the import options are asked for anew.
    // updateImport comes last because it depends on the new choice.
    auto backendChanged = [&]() {
        std::string name = backendName();
        if (customize)
            XtSetSensitive(customize->widget, !name.empty() && prjRcProcs.canCustomize &&
                                                  prjRcProcs.canCustomize(name.c_str()));
        customOptions.clear();
        snprintf(exclude, sizeof exclude, "%s", defaultExclude);
        ChangeEditField(excludeField, exclude);
        char *options = !name.empty() && prjRcProcs.importOptions ? prjRcProcs.importOptions(name.c_str()) : nullptr;
        snprintf(importOptions, sizeof importOptions, "%s", options ? options : "");
        // XtFree accepts NULL, so no test is needed when the back end gave no options.
        XtFree(options);
        if (importField)
            ChangeEditField(importField, importOptions);
        updateImport();
    };
    // Asks which back end fits the current path and makes it the menu's choice. The search starts
    // at 1 to pass over "None": with None, A and B, finding B at index 2 gives choice 3. No match
    // falls back to choice 1.
    auto detect = [&]() {
        if (!rcMenu || !prjRcProcs.detectBackend)
            return;
        const char *found = prjRcProcs.detectBackend(trim(path).c_str());
        int chosen = 1;
        for (size_t i = 1; found && i < backends.size(); i++)
            if (backends[i] == found)
                chosen = int(i) + 1;
        selectOption(rcMenu, chosen);
        chosenBackend = chosen;
        backendChanged();
    };
    showPage();
    if (rcMenu) {
        detect();
        backendChanged();
    }
    OpenDesk(desk);
    // The label takes the keys first; Return there is OK.
    if (labelField) {
        Widget text = reinterpret_cast<XjtDeskEditField *>(labelField)->text;
        // Stores the same value an OK press gives, so Return in the label field goes through the
        // same reading and checking of the fields in the loop below.
        XtAddCallback(
            text, XmNactivateCallback,
            [](Widget, XtPointer closure, XtPointer) { static_cast<XjtDesk *>(closure)->pressed = 1; }, desk);
        XmProcessTraversal(text, XmTRAVERSE_CURRENT);
        // A label proposed from the path starts out selected, so typing replaces it. The field can
        // be either Motif text class, and each has its own selection call.
        if (answer->type == 'E' && *label) {
            if (XmIsTextField(text))
                XmTextFieldSetSelection(text, 0, XmTextPosition(strlen(label)), CurrentTime);
            else if (XmIsText(text))
                XmTextSetSelection(text, 0, XmTextPosition(strlen(label)), CurrentTime);
        }
    }
    int result = 0;
    // One pass per event the desk reports. The menus, toggles and buttons are polled first, then
    // PRESSED decides: negative leaves at once, 0 and 3 keep the dialog open, 1 checks the answer,
    // and other values cancel. RESULT becomes 1 only after a successful check.
    for (;;) {
        int pressed = UseDesk(desk, nullptr);
        if (pressed < 0)
            break;
        int now = chosenType;
        GetOptionMenu(type, &now);
        // The page is rebuilt only when the type really differs from the last pass, since most
        // passes come from other items.
        if (now != chosenType) {
            chosenType = now;
            showPage();
        }
        if (rcMenu) {
            GetOptionMenu(rcMenu, &now);
            int ticked[1] = {0};
            GetCheckBox(attach, ticked);
            if (now != chosenBackend) {
                chosenBackend = now;
                backendChanged();
            } else if (bool(ticked[0]) != attachTicked) {
                attachTicked = ticked[0];
                updateImport();
            }
            int hit = 0;
            GetButton(customize, &hit);
            if (hit && prjRcProcs.customize) {
                // The path is read from the field now, because the buffer otherwise still holds
                // what was there at the last read. If the back end returns NULL, options from an
                // earlier Customize stay in force.
                GetEditField(pathField, path);
                if (char *options = prjRcProcs.customize(window, backendName().c_str(), trim(path).c_str())) {
                    customOptions = options;
                    XtFree(options);
                }
            }
        }
        int hit = 0;
        GetButton(browse, &hit);
        if (hit) {
            // Detection runs again after a new path is chosen, as another directory may belong to
            // another back end. It goes through backendChanged, so options customized for the old
            // path are cleared too.
            if (char *chosen = PrjSelectPathDialog(desk->dialog, window->stableRoot)) {
                snprintf(path, sizeof path, "%s", chosen);
                XtFree(chosen);
                ChangeEditField(pathField, path);
                detect();
            }
        }
        if (pressed == 0 || pressed == 3)
            continue;
        // Cancelling empties label and path in the answer. The caller still has to go by the
        // return value, which stays 0.
        if (pressed != 1) {
            answer->label.clear();
            answer->path.clear();
            break;
        }
        GetEditField(labelField, label);
        GetEditField(pathField, path);
        GetEditField(includeField, include);
        GetEditField(excludeField, exclude);
        GetCheckBox(move, moveState);
        if (subField) {
            GetEditField(subField, subdirectory);
            GetEditField(importField, importOptions);
        }
        answer->type = chosenType == 2 ? 'E' : 0;
        answer->label = label;
        answer->path = path;
        answer->include = include;
        answer->exclude = exclude;
        answer->flags = moveState[0] ? 1 : 0;
        // Back end and attach count for a physical folder only, even if they were set before the
        // user went over to the virtual page.
        answer->backEnd = answer->type == 'E' ? backendName() : "";
        answer->options = customOptions;
        answer->attach = answer->type == 'E' && attaching;
        answer->subdirectory = subdirectory;
        answer->importOptions = importOptions;
        // The check may rewrite the answer and create directories. When it fails the dialog stays
        // open for another try; CloseDesk runs once, after the loop.
        if (PrjCheckNewFolderAnswer(window, parent, answer)) {
            result = 1;
            break;
        }
        // A label filled in from the path shows in the field.
        snprintf(label, sizeof label, "%s", answer->label.c_str());
        ChangeEditField(labelField, label);
    }
    CloseDesk(desk);
    return result;
}

// An attach under way: where the folder goes and what it is made of.
struct FolderImport {
    ProjectWindow *window;
    int parentId;
    PrjNewFolderAnswer answer;
    // These two settle who deletes the record. With background set, importFinished does it;
    // otherwise PrjAttachFolder does, after reading created. finished tells it that the callback
    // has already run.
    bool background = false, finished = false;
    int created = 0;
};

// Runs either inside the importDirectory call or later. The window is checked first, as it may
// have been closed meanwhile, and the parent is looked up again by id. The folder is created only
// if the import succeeded and its directory is really there.
void importFinished(void *closure, Boolean ok, const char *output)
{
    auto *import = static_cast<FolderImport *>(closure);
    import->finished = true;
    ProjectWindow *window = import->window;
    if (PrjCheckWindowRecord(window, False)) {
        const PrjNewFolderAnswer &a = import->answer;
        // The project folder is the imported directory, not the place it was imported into: path
        // "/work" with subdirectory "gui" gives "/work/gui".
        std::string path = a.path;
        if (!a.subdirectory.empty())
            path += "/" + a.subdirectory;
        struct stat st;
        NodeItem *parent = PrjFindNodeById(window, import->parentId);
        if (!ok) {
            showError(window, "Attach Error",
                      output && *output ? output : "Can't import ^b`" + a.subdirectory + "'^b into ^b`" + a.path + "'^b.");
        } else if (parent && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            char *options = prjRcProcs.projectOptions ? prjRcProcs.projectOptions(a.backEnd.c_str(), path.c_str())
                                                      : nullptr;
            import->created = PrjCreateFolder(parent, 'E', a.label.c_str(), path.c_str(), a.backEnd.c_str(),
                                              options ? options : "", a.include.c_str(), a.exclude.c_str(), 0);
            XtFree(options);
        }
        if (import->background)
            PrjSetStatusText("Ready", window);
    }
    // Deleting outside the window test frees the record of a background import even if its window
    // is gone. In the direct case PrjAttachFolder still needs it.
    if (import->background)
        delete import;
}

} // namespace

// PrjNewFolderCommand reaches the dialog through this pointer, so a different procedure can be
// installed. A replacement must fill in the answer and return 1 to go ahead; unlike the default,
// it has to call PrjCheckNewFolderAnswer itself if it wants the checks.
PrjNewFolderDialogProc prjNewFolderDialogProc = PrjNewFolderDialog;

// Checks and completes ANSWER in place: trims the label, cleans the path, makes the directory and
// fetches default options. False means the user has been alerted or creation failed, and the
// dialog should go on. The name tests come before the directory is made, so a rejected label
// leaves nothing on disk.
Boolean PrjCheckNewFolderAnswer(ProjectWindow *window, NodeItem *parent, PrjNewFolderAnswer *answer)
{
    Widget shell = PrjDialogParent(window);
    answer->label = trim(answer->label);
    if (answer->label.empty()) {
        XBell(XtDisplay(shell), 0);
        // A proposed label is still answered with False, so the user sees it in the field and
        // confirms it. Path "/work/lib/" proposes "lib"; when attaching subdirectory "src/gui" it
        // is "gui".
        if (answer->type == 'E')
            answer->label = lastComponent(trim(answer->attach && !trim(answer->subdirectory).empty()
                                                   ? answer->subdirectory
                                                   : answer->path));
        return False;
    }
    if (parent) {
        std::string path = treePathOf(parent);
        // A separator is added only where the parent's path lacks one, since the result must match
        // the tree paths character by character.
        if (path.empty() || path.back() != '/')
            path += '/';
        if (NodeItem *same = nodeAtTreePath(window, path + answer->label)) {
            XBell(XtDisplay(shell), 0);
            showError(window, "Error",
                      std::string("The ") + (same->kind == PRJ_NODE_FOLDER ? "folder" : "target") +
                          " with such name ^b`" + answer->label + "'^b already exists.");
            return False;
        }
    }
    if (answer->type != 'E')
        return True;
    // The directories still to be made get names make can hold; the ones
    // that exist are taken as they are.
    static const char kept[] = "$(){}[].,~/-+";
    std::string path = trim(answer->path);
    // Length of the longest leading part that is a directory already; characters up to there are
    // left alone. If just "/work" exists, "/work/my lib/a*b" becomes "/work/my_lib/a_b", while an
    // existing "/work/my lib" would keep its blank.
    size_t existing = 0;
    struct stat st;
    for (size_t end = 1; end <= path.size(); end++)
        if ((end == path.size() || path[end] == '/') && stat(path.substr(0, end).c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode))
            existing = end;
    for (size_t i = existing; i < path.size(); i++) {
        // The cast matters for bytes above 127: isspace and ispunct are undefined for negative
        // values other than EOF.
        unsigned char c = (unsigned char)path[i];
        if (isspace(c) || (ispunct(c) && !strchr(kept, c)))
            path[i] = '_';
    }
    if (path.empty())
        path = window->stableRoot;
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    answer->path = path;
    // Bit 2 of the flags records that the directory was made here. PrjCreateFolder later passes
    // this on to attachFolder.
    if (stat(path.c_str(), &st) != 0) {
        if (PrjMakeDirectories(shell, window, True, path.c_str(), PrjCreationMode(1)) != 0)
            return False;
        answer->flags |= 2;
    }
    // Without options chosen with Customize, the back end's for the path.
    answer->subdirectory = trim(answer->subdirectory);
    // An attach is left out because importFinished asks for the options itself, after the import
    // and for the final directory.
    if (!answer->backEnd.empty() && !answer->attach && answer->options.empty() && prjRcProcs.projectOptions) {
        if (char *options = prjRcProcs.projectOptions(answer->backEnd.c_str(), path.c_str())) {
            answer->options = options;
            XtFree(options);
        }
    }
    return True;
}

// Starts the import of ANSWER's folder under PARENT. Returns 1 while it continues in the
// background, with *CREATED 0 because nothing exists yet. Otherwise it returns 0, and *CREATED
// tells whether the callback made the folder. CREATED may be NULL.
int PrjAttachFolder(NodeItem *parent, const PrjNewFolderAnswer *answer, int *created)
{
    if (created)
        *created = 0;
    if (!parent || !parent->window || !prjRcProcs.importDirectory)
        return 0;
    ProjectWindow *window = parent->window;
    auto *import = new FolderImport{window, parent->modelId, *answer};
    if (window->w.shell && XtIsRealized(window->w.shell))
        PrjSetStatusText("Attaching folder ...", window);
    int result = prjRcProcs.importDirectory(window, answer->backEnd.c_str(), answer->importOptions.c_str(),
                                            answer->path.c_str(), answer->subdirectory.c_str(), importFinished,
                                            import, nullptr);
    // The callback can have run before importDirectory returned. Testing finished keeps such a
    // record from being left to a callback that is already over, in which case nobody would delete
    // it.
    if (result == 6 && !import->finished) {
        import->background = true;
        return 1;
    }
    if (created)
        *created = import->created;
    delete import;
    return 0;
}

// Creates a folder near NODE: a directory below a physical folder, or a virtual or physical folder
// through the dialog. Returns 1 when a folder was created and 0 on cancel, on failure, or while an
// attach is still running in the background.
int PrjNewFolderCommand(Widget shell, ProjectWindow *window, NodeItem *node, int type, const char *initialPath)
{
    node = PrjCommandNode(window, node);
    if (!node)
        return 0;
    // A virtual folder takes the new one inside itself; for other nodes it goes beside them, into
    // their parent. Without a parent the root node is used.
    NodeItem *parent = node->kind == PRJ_NODE_FOLDER && node->folderKind == 0 ? node : PrjNodeGetParent(node);
    if (!parent)
        parent = window->rootNode;
    // A file inside a physical folder stands for that folder, so the new directory is made next to
    // the file.
    if (!isPhysical(node) && isPhysical(parent))
        node = parent;
    if (parent == window->includesNode) {
        prjConditProc(PrjDialogParent(window), "Warning", XJT_CONDIT_WARNING, "You can't add new folder to current folder.");
        return 0;
    }
    if (isPhysical(node)) {
        char *answer =
            prjPromptProc(shell ? shell : PrjDialogParent(window), "Create new directory|NewFolder#Directory",
                          "Enter the name of new directory");
        if (!answer)
            return 0;
        std::string name = trim(answer);
        XtFree(answer);
        if (name.empty())
            return 0;
        // A 'D' folder is given just a name: path, back end and filters are NULL because it lies
        // inside an existing physical folder.
        return PrjCreateFolder(node, 'D', name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
    PrjNewFolderAnswer answer;
    answer.type = type;
    answer.path = initialPath ? initialPath : "";
    if (type == 'E' && initialPath)
        answer.label = lastComponent(initialPath);
    if (prjNewFolderDialogProc(shell, window, parent, &answer) != 1)
        return 0;
    if (answer.type == 'E' && answer.attach && prjRcProcs.importLabel &&
        prjRcProcs.importLabel(answer.backEnd.c_str())) {
        int created = 0;
        PrjAttachFolder(parent, &answer, &created);
        return created;
    }
    return PrjCreateFolder(parent, answer.type, answer.label.c_str(), answer.path.c_str(),
                           answer.backEnd.empty() ? nullptr : answer.backEnd.c_str(), answer.options.c_str(),
                           answer.include.c_str(), answer.exclude.c_str(), answer.flags);
}

// Adds the folder to the model, lets the change reach the tree, then sets up the new node. Bit 1
// of FLAGS moves the selected nodes into it; bit 2 says the directory was newly made. Returns 0 if
// the model refuses it or the selection doesn't fit, otherwise 1. A failed move of a single node
// is reported but does not undo the folder.
int PrjCreateFolder(NodeItem *parent, int type, const char *name, const char *path, const char *backEnd,
                    const char *options, const char *include, const char *exclude, unsigned flags)
{
    if (!parent || !parent->window || !parent->window->model || !name)
        return 0;
    ProjectWindow *window = parent->window;
    PdbProject *model = window->model;
    std::string label = trim(name);
    std::vector<NodeItem *> moved;
    // The whole selection is checked before the model is touched, so a node with another parent
    // stops the command with nothing changed. The root and the includes node are passed over
    // without a message.
    if (flags & 1) {
        for (NodeItem *n : selectedNodes(window)) {
            if (n == window->rootNode || n == window->includesNode)
                continue;
            if (PrjNodeGetParent(n) != parent) {
                showError(window, "Error", "Parent of new folder and all selected nodes\nshould be the same.");
                return 0;
            }
            moved.push_back(n);
        }
    }
    pdbError = 0;
    // A parent whose model id is 0 is given to the model as -1.
    int id = PdbAddFolder(model, label.c_str(), parent->modelId ? parent->modelId : -1);
    if (id <= 0) {
        // pdbError was cleared just before, so a nonzero value belongs to this call. A refusal
        // that sets no error returns 0 without a dialog.
        if (pdbError)
            showError(window, "Error", PrjModelErrorText());
        return 0;
    }
    XmPrjTreeSetEditable(window->w.tree, False);
    bool busy = false;
    if (!moved.empty()) {
        PrjSetStatusText("Moving nodes...", window);
        PrjBusyOn(window);
        busy = true;
        window->busy |= PRJ_BUSY_ADDING;
        PrjDropDeleteQueue(window);
        for (NodeItem *n : moved) {
            // Zero means the model took the node over, and its old tree node is then queued for
            // deletion. A node that failed stays where it was. The queue is emptied beforehand and
            // flushed after the loop, so it holds just this move's nodes.
            if (PdbAddChild(model, id, n->modelId) == 0) {
                PrjQueueNodeDelete(n);
            } else {
                // The tree is made editable around the error dialog and locked again for the rest
                // of the loop.
                XmPrjTreeSetEditable(window->w.tree, True);
                showError(window, "Move", PrjModelErrorText());
                XmPrjTreeSetEditable(window->w.tree, False);
            }
        }
        PrjFlushDeleteQueue(window);
    }
    if (type == 'E' && path) {
        PrjSetStatusText("Scanning directory...", window);
        // A move may have turned the busy state on already. The flag keeps PrjBusyOn to one call,
        // matched by the single PrjBusyOff at the end.
        if (!busy) {
            PrjBusyOn(window);
            busy = true;
        }
        PdbSetFolderPath(model, id, path);
    }
    // The pending model changes must be flushed before PrjNewNodeOf can be asked for the node of
    // the new id.
    PdbFlushChanges(model);
    window->busy &= (unsigned char)~PRJ_BUSY_ADDING;
    NodeItem *node = PrjNewNodeOf(window, id);
    if (node) {
        // In an unsorted view the new folder is put ahead of its first sibling, and this move
        // needs a flush of its own. A sorted view skips it, since PrjSortTree below decides the
        // place.
        if (!PrjViewSorts(window, parent) && parent->treeItem && parent->treeItem->first_child) {
            NodeItem *first = PrjNodeOfItem(parent->treeItem->first_child);
            if (first && first != node) {
                PrjPlaceNodesBefore(first, &node, 1);
                PdbFlushChanges(model);
            }
        }
        window->state |= PRJ_CHANGED;
        if (node->treeItem) {
            XmPrjTreeDeselectAllItems(window->w.tree);
            XmPrjTreeSetItem(window->w.tree, node->treeItem, False);
            XmPrjTreeSelectItem(window->w.tree, node->treeItem);
        }
        if (PrjViewSorts(window, parent))
            PrjSortTree(window, parent);
        if (type == 'E') {
            if (!node->properties)
                node->properties = reinterpret_cast<FolderProperties *>(XtCalloc(1, sizeof(FolderProperties)));
            FolderProperties *props = node->properties;
            // Properties that already carry filters are left as they are, options included.
            // Otherwise the ';' lists are split into owned arrays: "*.c;*.h" gives a count of 2.
            if (props->includeCount == 0 && props->excludeCount == 0) {
                XtFree(reinterpret_cast<char *>(props->includeFilters));
                XtFree(reinterpret_cast<char *>(props->excludeFilters));
                props->rcOptions = options ? XtNewString(options) : nullptr;
                std::vector<std::string> in = splitAt(include ? include : "", ';');
                std::vector<std::string> out = splitAt(exclude ? exclude : "", ';');
                props->includeCount = int(in.size());
                props->includeFilters = xtStrings(in);
                props->excludeCount = int(out.size());
                props->excludeFilters = xtStrings(out);
                props->sortKind = 2;
            }
            PrjApplyFolderFilters(node);
            // Kept with a back end: a directory the dialog made joins the
            // repository first.
            struct stat st;
            // The last argument is true only if the dialog made the directory and it exists by
            // now. A directory that was there before is attached with false.
            if (backEnd && *backEnd && prjRcProcs.attachFolder)
                prjRcProcs.attachFolder(node, backEnd, (flags & 2) && path && stat(path, &st) == 0);
        } else if (type == 'D' && prjRcProcs.attachFolder) {
            prjRcProcs.attachFolder(node, nullptr, True);
        }
    }
    XmPrjTreeSetEditable(window->w.tree, True);
    if (busy)
        PrjBusyOff(window);
    PrjShowCurrentNodeInfo(window);
    return 1;
}

// Hands the filters to the model, which takes them by folder id. It has to run before the folder
// is read, so PrjCreateFolder calls it for a new folder and rescan for one with no children yet.
// Nodes that are not folders are ignored.
void PrjApplyFolderFilters(NodeItem *node)
{
    if (!node || !node->window || !node->window->model || node->kind != PRJ_NODE_FOLDER)
        return;
    ProjectWindow *window = node->window;
    PdbProject *model = window->model;
    // The project's own files are no members of its folders.
    std::string project = lastComponent(window->file);
    // For a project file "app.prj" the stem is "app", and the ignored names are "app.prj",
    // ".app.tv_prj" and "app.wrk". Without a dot, rfind gives npos and the stem is the whole name.
    std::string stem = project.substr(0, project.rfind('.'));
    for (const std::string &own : {project, "." + stem + ".tv_prj", stem + ".wrk"})
        PdbAddFolderIgnore(model, node->modelId, own.c_str());
    FolderProperties *props = node->properties;
    // Ignored names go to folders of any kind, filters to 'E' folders only.
    if (node->folderKind != 'E' || !props)
        return;
    // The default is stored in the properties and not just passed on, so the folder then holds it
    // as its own exclude list.
    if (props->excludeCount == 0 && appConfig && appConfig->defaultExcludeFilter) {
        XtFree(reinterpret_cast<char *>(props->excludeFilters));
        std::vector<std::string> out = splitAt(appConfig->defaultExcludeFilter, ';');
        props->excludeCount = int(out.size());
        props->excludeFilters = xtStrings(out);
    }
    PdbSetFolderFilters(model, node->modelId, props->includeFilters, props->includeCount, props->excludeFilters,
                        props->excludeCount);
}

namespace {

// An open editor, kept by tree path because the node it belongs to is replaced during a rescan.
struct EditorRecord {
    std::string treePath;
    int editor, flags;
};

// A desk item whose node is about to be replaced. The item itself survives; label and stable path
// serve to find the new node for it, and reserved is the link to be handed over.
struct DeskRecord {
    l_node *item;
    std::string label, path;
    ReservedFile *reserved;
};

// Rebuilds the folder of NODE from the disk. A NODE that is not a folder stands for its parent;
// virtual folders have nothing to read and give 0. RESET -1 loads a folder that has no children
// yet and does nothing for one that has. NESTED marks the inner calls, which leave saving and
// restoring to the outermost one. Returns 1 once the model was asked, even if it failed.
int rescan(NodeItem *node, int reset, bool nested)
{
    if (!node || node->self != node)
        return 0;
    if (node->kind != PRJ_NODE_FOLDER) {
        NodeItem *parent = PrjNodeGetParent(node);
        if (!parent || parent->kind != PRJ_NODE_FOLDER)
            return 0;
        node = parent;
    }
    if (node->folderKind == 0)
        return 0;
    ProjectWindow *window = node->window;
    Widget tree = window->w.tree;
    if (!window->model || !tree || !node->treeItem)
        return 0;
    if (reset == -1 && node->treeItem->first_child)
        return 0;
    window->loading |= PRJ_LOADING_FOLDER;
    if (!node->treeItem->first_child)
        PrjApplyFolderFilters(node);
    bool busy = false;
    // An inner call leaves the busy state to the outer one, and an invisible window or a tree
    // already locked by someone else is left alone. BUSY remembers whether this call has to undo
    // it.
    if (!nested && window->visible && XmPrjTreeGetEditable(tree)) {
        PrjSetStatusText(node->folderKind == 'M' ? "Parsing makefile..." : "Scanning directory...", window);
        PrjBusyOn(window);
        busy = true;
    }
    // The model wants the id of the enclosing 'E' folder along with the folder's own. The walk
    // starts at the node, so an 'E' folder finds itself; with none above, the node's own id is
    // used.
    NodeItem *physical = node;
    while (physical && !(physical->kind == PRJ_NODE_FOLDER && physical->folderKind == 'E'))
        physical = PrjNodeGetParent(physical);
    int physicalId = physical ? physical->modelId : node->modelId;
    pdbError = 0;
    // A subfolder rebuilt by its parent's rescan has no members yet: it
    // loads as on its first opening.
    bool first = reset == -1 || (nested && !node->treeItem->first_child);
    int err = first ? PdbRefreshFolder(window->model, node->modelId, physicalId)
                          : PdbReloadFolder(window->model, node->modelId, physicalId, reset);
    // Nothing has been recorded or deleted at this point, so a failure just closes the folder,
    // reports the error and takes back the busy and loading marks.
    if (err) {
        XmPrjTreeChangeState(tree, node->treeItem, XmSLAM_CLOSE);
        std::string text = std::string("Can't ") + (reset == -1 ? "update" : "rescan") + " folder ^b`" +
                           (node->label ? node->label : "") + "'^b:\n" + PrjModelErrorText();
        showError(window, "Error", text);
        if (busy)
            PrjBusyOff(window);
        PrjShowCurrentNodeInfo(window);
        window->loading &= (unsigned char)~PRJ_LOADING_FOLDER;
        return 1;
    }
    if (busy)
        XmPrjTreeSetEditable(tree, False);
    std::string folderPath = treePathOf(node);
    std::vector<NodeItem *> below;
    // Everything the user had open is recorded before the children are deleted below, while the
    // old nodes can still give their paths.
    descendants(node->treeItem, below);
    std::string selected;
    std::vector<std::string> openFolders;
    std::vector<EditorRecord> editors;
    std::vector<DeskRecord> deskRecords;
    if (!nested) {
        if (NodeItem *current = PrjNodeOfItem(XmPrjTreeGetSelectedItem(tree)))
            selected = treePathOf(current);
        for (NodeItem *n : below) {
            if (n->kind == PRJ_NODE_FOLDER && n->treeItem->first_child &&
                XmPrjTreeGetState(tree, n->treeItem) == XmSLAM_OPEN)
                openFolders.push_back(treePathOf(n));
            if (int editor = PrjNodeGetEditor(n)) {
                editors.push_back({treePathOf(n), editor, PrjNodeGetEditorFlags(n)});
                // The editor is detached from the old node first, so the record in EDITORS is the
                // one place that still refers to it.
                PrjNodeSetEditor(n, 0);
                PrjNodeSetEditorFlags(n, 0);
            }
        }
        if (window->w.desk) {
            l_node **items = nullptr;
            int count = XmPrjDeskGetIdList(window->w.desk, &items);
            for (int i = 0; i < count; i++) {
                auto *n = static_cast<NodeItem *>(XmPrjDeskGetClientDataFromItem(items[i]));
                bool inside = false;
                for (NodeItem *b : below)
                    inside = inside || b == n;
                if (!inside)
                    continue;
                char path[PRJ_PATH_MAX];
                deskRecords.push_back({items[i], n->label ? n->label : "", PrjNodeStablePath(path, n),
                                       PrjNodeGetReservedLink(n)});
                // Link and desk item are replaced by the placeholder 1, which is not NULL but no
                // real address either, and the desk item lets go of the node. The real values wait
                // in deskRecords until the new nodes exist.
                PrjNodeSetReservedLink(n, reinterpret_cast<ReservedFile *>(1));
                PrjNodeSetDeskItem(n, reinterpret_cast<XtPointer>(1));
                XmPrjDeskSetClientData(window->w.desk, items[i], nullptr);
            }
            XtFree(reinterpret_cast<char *>(items));
        }
    }
    XmPrjTreeDeleteChildren(tree, node->treeItem);
    PdbFlushChanges(window->model);
    window->loading &= (unsigned char)~PRJ_LOADING_FOLDER;
    PrjSortTree(window, node);
    if (nested)
        return 1;
    // The list holds outer folders before inner ones. Reloading "a" thus brings back "a/b" before
    // it is looked up in turn; a folder that no longer exists is not found and is skipped.
    for (const std::string &path : openFolders)
        if (NodeItem *sub = nodeAtTreePath(window, path)) {
            rescan(sub, reset, true);
            XmPrjTreeChangeState(tree, sub->treeItem, XmSLAM_OPEN);
        }
    for (const EditorRecord &e : editors) {
        // The editor goes to the new node at the same tree path. If the node has gone, its editor
        // is told to close.
        if (NodeItem *n = nodeAtTreePath(window, e.treePath))
            PrjNodeSetEditorState(n, e.editor, e.flags);
        else
            ChangeEditorState(e.editor, "close", (char *)nullptr);
    }
    std::vector<NodeItem *> now;
    descendants(node->treeItem, now);
    for (DeskRecord &d : deskRecords) {
        NodeItem *found = nullptr;
        for (NodeItem *n : now) {
            char path[PRJ_PATH_MAX];
            // Label and path must both match, as files of the same name can occur in several
            // directories below the folder.
            if (n->label && d.label == n->label && d.path == PrjNodeStablePath(path, n)) {
                found = n;
                break;
            }
        }
        struct stat st;
        // A matching node is not enough, the file must also exist on disk. Then the old desk item
        // and its reservation move to the new node; otherwise the reservation is cleared and the
        // item is taken off the desk.
        if (found && stat(d.path.c_str(), &st) == 0) {
            if (d.reserved)
                PrjNodeSetReservedLink(found, d.reserved);
            PrjNodeSetDeskItem(found, d.item);
            XmPrjDeskSetClientData(window->w.desk, d.item, found);
            PrjMarkNodeReserved(found);
        } else {
            if (d.reserved)
                PrjClearReservedEntry(window, d.reserved);
            XmPrjDeskDeleteItem(window->w.desk, d.item);
        }
    }
    // The current node was saved by path for the same reason. If it vanished in the rescan, no
    // other node is picked here.
    if (!selected.empty())
        if (NodeItem *n = nodeAtTreePath(window, selected))
            XmPrjTreeSetItem(tree, n->treeItem, False);
    if (busy) {
        XmPrjTreeSetEditable(tree, True);
        PrjBusyOff(window);
        PrjShowCurrentNodeInfo(window);
    }
    (void)folderPath;
    return 1;
}

} // namespace

void PrjRescanFolder(NodeItem *node, int reset)
{
    rescan(node, reset, false);
}
