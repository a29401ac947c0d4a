// The new-project dialog and what it shares with the import-project
// dialog: the IDE's project options kept aside while the dialog is up,
// the name rules, and small helpers for the desks' items.
#include <Xm/Xm.h>
#include <Xm/Label.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstring>
#include <string>
#include <vector>

#include "prjdialogs.h"
#include "prjdlgutil.h"
#include "prjnewproj.h"
#include "prjview.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "projectdb/pdb.h"
#include "toolcnf.h"
#include "toolkit/dialogs.h"
#include "toolkit/desk.h"
#include "toolkit/stddialogs.h"
#include "toolkit/widgetutil.h"

// Runs the new-project dialog and turns what was typed into a checked answer, with helpers for
// reading and changing desk items. PrjProjectDialogFrame snapshots the IDE's project options
// before it builds the desk, and its destructor puts them back whichever way the dialog ends. In
// between, PrjNewProjectDialog loops on UseDesk: each return first brings dependent fields up to
// date, then acts on the button, and the answer is filled only once root, name and subdirectory
// have passed their checks. The hooks in this table may be unset, so callers test each one before
// using it.
PrjNewProjectProcs prjNewProjectProcs;

// ---- desk helpers ---------------------------------------------------------------

Widget PrjDeskText(XjtDeskItem *item)
{
    // The cast is unchecked, so the item must be null or one made as an edit field. A null item
    // gives a null widget, which the helpers below treat as nothing to do.
    return item ? reinterpret_cast<XjtDeskEditField *>(item)->text : nullptr;
}

std::string PrjDeskFieldText(XjtDeskItem *item)
{
    Widget text = PrjDeskText(item);
    return text ? PrjTextOf(text) : std::string();
}

void PrjDeskSetFieldText(XjtDeskItem *item, const std::string &value)
{
    Widget text = PrjDeskText(item);
    if (!text)
        return;
    if (XmIsTextField(text)) {
        XmTextFieldSetString(text, const_cast<char *>(value.c_str()));
        // The caret goes behind the last character, so typing continues the new value.
        XmTextFieldSetInsertionPosition(text, XmTextPosition(value.size()));
    } else {
        XmTextSetString(text, const_cast<char *>(value.c_str()));
        XmTextSetInsertionPosition(text, XmTextPosition(value.size()));
    }
}

void PrjDeskFocus(XjtDeskItem *item, bool selectAll)
{
    Widget text = PrjDeskText(item);
    if (!text)
        return;
    XmProcessTraversal(text, XmTRAVERSE_CURRENT);
    if (!selectAll)
        return;
    // The selection runs from 0 to the text's length, so the next key typed replaces the whole
    // proposed value.
    std::string value = PrjTextOf(text);
    if (XmIsTextField(text))
        XmTextFieldSetSelection(text, 0, XmTextPosition(value.size()), CurrentTime);
    else if (XmIsText(text))
        XmTextSetSelection(text, 0, XmTextPosition(value.size()), CurrentTime);
}

void PrjDeskSetLabel(Widget label, const char *text)
{
    if (!label)
        return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(label, XmNlabelString, s, nullptr);
    // Motif's label keeps its own copy of the string, so this one must be freed here.
    XmStringFree(s);
}

// Positions count from 1: chosen 2 picks entries[1]. Out-of-range values leave the menu as it was.
// Both the widget's history and the desk's own chosen field are set, so that what is displayed and
// what is recorded agree.
void PrjDeskSelectOption(XjtDeskItem *item, int chosen)
{
    auto *menu = reinterpret_cast<XjtDeskOptionMenu *>(item);
    if (!menu || chosen < 1 || chosen > menu->count)
        return;
    XtVaSetValues(item->widget, XmNmenuHistory, menu->entries[chosen - 1], nullptr);
    menu->chosen = chosen;
}

// The widget stays managed and is only unmapped, so it keeps its place in the layout and
// neighbouring items don't move when it is hidden or shown.
void PrjDeskShow(XjtDeskItem *item, bool on)
{
    if (item && item->widget)
        XtSetMappedWhenManaged(item->widget, on);
}

// The next widget is handed over as callback data at the time of the call, so it must already
// exist; chain a field only after its successor has been created. Null is passed for a field with
// no successor.
void PrjDeskChain(XjtDeskItem *from, Widget next)
{
    Widget text = PrjDeskText(from);
    if (!text)
        return;
    if (prjActivateTranslations)
        XtOverrideTranslations(text, prjActivateTranslations);
    XtAddCallback(text, XmNactivateCallback, PrjFocusNextField, next);
}

void PrjDeskVerify(XjtDeskItem *item, long flags)
{
    // The flags travel inside the client data pointer itself, so there is no storage to keep alive
    // for the callback.
    if (Widget text = PrjDeskText(item))
        XtAddCallback(text, XmNmodifyVerifyCallback, XjtTextVerifyCallback, reinterpret_cast<XtPointer>(flags));
}

// "None" comes first, so a 1-based menu position p belongs to names[p - 1] and position 1 means no
// revision control. The hook is asked for index 0, 1, 2 and so on until it returns null.
std::vector<std::string> PrjBackendNames()
{
    std::vector<std::string> names{"None"};
    for (int i = 0; prjRcProcs.backendName && prjRcProcs.backendName(i); i++)
        names.push_back(prjRcProcs.backendName(i));
    return names;
}

// ---- the project options ---------------------------------------------------------

namespace {

// The index in this array is also the index in PrjSavedProjectOptions' divisions and saved arrays,
// so the order has to stay the same between saving and restoring.
const char *const kDivisionNames[3] = {"Project", "Tags", "Log"};

IDECfgTool *ideOptionsTool() { return appConfig ? appConfig->optionsTool : nullptr; }

std::string joinedDivisions(IDECfgDivision *const divisions[3])
{
    std::string joined;
    for (int i = 0; i < 3; i++) {
        char *text = divisions[i] ? IDECfgDivisionToString(divisions[i]) : nullptr;
        // A missing division adds no text but keeps its separator: texts "a", none and "c" join to
        // "a  c" with two blanks. XtFree accepts the null pointer of that case.
        if (i)
            joined += ' ';
        joined += text ? text : "";
        XtFree(text);
    }
    return joined;
}

} // namespace

// Resets the saved record without freeing what it held, so the record must be fresh or already
// restored. Without IDE options it stays empty, and the later restore has nothing to apply.
void PrjPrepareProjectOptions(IDECfgTool *tool, PrjSavedProjectOptions *saved)
{
    *saved = PrjSavedProjectOptions{};
    IDECfgTool *options = ideOptionsTool();
    if (!options)
        return;
    bool any = false;
    for (int i = 0; i < 3; i++) {
        int next = 0;
        saved->divisions[i] = IDECfgGetDivisionByName(options, kDivisionNames[i], &next);
        if (saved->divisions[i]) {
            // The text is taken before the tool's explicit options are written into the divisions
            // below; taken later, it would already contain them and the restore could not bring
            // back the former state. The string belongs to the record until
            // PrjRestoreProjectOptions frees it.
            saved->saved[i] = IDECfgDivisionToString(saved->divisions[i]);
            any = true;
        }
    }
    // The IDE's own divisions take on the tool's explicit options for as long as the dialog is up.
    if (tool && tool->explicitOptions)
        for (IDECfgDivision *division : saved->divisions)
            if (division)
                IDECfgStringToDivision(tool->explicitOptions, division);
    if (any && tool) {
        // The tool is loaded from the snapshot texts, not from the divisions, which may just have
        // been changed.
        std::string joined;
        for (int i = 0; i < 3; i++)
            joined += (i ? " " : "") + std::string(saved->saved[i] ? saved->saved[i] : "");
        IDECfgUpdateSettings(tool, IDECfgClearSaved | IDECfgClearCurrent);
        IDECfgStringToTool(joined.c_str(), tool);
    }
}

void PrjRestoreProjectOptions(PrjSavedProjectOptions *saved)
{
    // The divisions are looked up again: the program may have let its
    // options go (a quit while the dialog was up), and then there is
    // nothing to put back.
    IDECfgTool *options = ideOptionsTool();
    for (int i = 0; i < 3; i++) {
        int next = 0;
        IDECfgDivision *division =
            saved->divisions[i] && options ? IDECfgGetDivisionByName(options, kDivisionNames[i], &next) : nullptr;
        if (division && saved->saved[i]) {
            // Current values are cleared before the saved text is read in, and the commit comes
            // last so that it covers the restored values.
            IDECfgUpdateDivisionSettings(division, IDECfgClearCurrent);
            IDECfgStringToDivision(saved->saved[i], division);
            IDECfgUpdateDivisionSettings(division, IDECfgCommit);
        }
        // Freed even when the division is gone. Clearing the pointers makes a second restore of
        // the same record do nothing.
        XtFree(saved->saved[i]);
        saved->saved[i] = nullptr;
        saved->divisions[i] = nullptr;
    }
}

// Returns 0 when there is no options hook or the hook itself returns 0, and the tool is then
// untouched. Otherwise returns 1, even if there were no IDE options or no tool to copy into.
int PrjProjectOptionsButton(Widget parent, IDECfgTool *tool)
{
    if (!prjNewProjectProcs.showProjectOptions || !prjNewProjectProcs.showProjectOptions(parent))
        return 0;
    IDECfgTool *options = ideOptionsTool();
    if (!options || !tool)
        return 1;
    IDECfgDivision *divisions[3] = {};
    for (int i = 0; i < 3; i++) {
        int next = 0;
        // Looked up after the hook has returned, so the texts joined below hold what the options
        // dialog left in the IDE's divisions.
        divisions[i] = IDECfgGetDivisionByName(options, kDivisionNames[i], &next);
    }
    std::string joined = joinedDivisions(divisions);
    IDECfgUpdateSettings(tool, IDECfgClearSaved | IDECfgClearCurrent);
    IDECfgStringToTool(joined.c_str(), tool);
    // The old text is released with XtFree, so whatever is stored in explicitOptions has to come
    // from Xt's allocator, as XtNewString does.
    XtFree(tool->explicitOptions);
    tool->explicitOptions = XtNewString(joined.c_str());
    return 1;
}

// Gives null when the program has no configuration or no project tool; the functions here that
// take the tool check for that. The caller owns the result and frees it with IDECfgFreeTool.
IDECfgTool *PrjNewDialogTool(void)
{
    IDECfgTool *tool = appConfig && appConfig->projectTool ? IDECfgNewTool(appConfig->projectTool) : nullptr;
    if (tool)
        tool->optionsTool = 1;
    return tool;
}

IDECfgTool *PrjCopyWithOptions(IDECfgTool *tool)
{
    IDECfgTool *copy = tool ? IDECfgNewTool(tool) : nullptr;
    if (copy) {
        copy->optionsTool = 1;
        XtFree(copy->explicitOptions);
        // The options are asked of the original tool, not the copy, and the returned string then
        // belongs to the copy in place of the one just freed.
        copy->explicitOptions = IDECfgGetToolOptions(tool);
    }
    return copy;
}

void PrjDescriptionArea::create(XjtDesk *desk, float y, const std::string &author, const std::string &description,
                                const std::string &comments)
{
    // The buffers are members, so the pointers given to the desk stay valid as long as the area
    // lives and nobody resizes them. Longer remembered texts are cut to fit: the author to 4095
    // bytes, the other two to 16383, leaving room for the closing NUL.
    authorBuf.assign(4096, 0);
    descriptionBuf.assign(16384, 0);
    commentsBuf.assign(16384, 0);
    snprintf(authorBuf.data(), authorBuf.size(), "%s", author.c_str());
    snprintf(descriptionBuf.data(), descriptionBuf.size(), "%s", description.c_str());
    snprintf(commentsBuf.data(), commentsBuf.size(), "%s", comments.c_str());
    SetCheckBox(desk, 0.3f, y, nullptr, "New project description\0", 1, state, &toggle);
    SetEditField(desk, 0.3f, y + 0.9f, "Author:", 3.4f, authorBuf.data(), 0, int(authorBuf.size()) - 1, 45,
                 &authorField);
    // Two rows each (they scroll): with them the import dialog still fits
    // a 1024x768 screen with its title bar.
    SetEditMultiField(desk, 0.3f, y + 1.9f, "Description:", 3.4f, descriptionBuf.data(), 0,
                      int(descriptionBuf.size()) - 1, 2, 45, &descriptionField);
    SetEditMultiField(desk, 0.3f, y + 3.3f, "Comments:", 3.4f, commentsBuf.data(), 0, int(commentsBuf.size()) - 1,
                      2, 45, &commentsField);
    PrjDeskChain(authorField, nullptr);
    // The three fields start hidden and appear when the check box is turned on.
    show(false);
}

void PrjDescriptionArea::show(bool on)
{
    for (XjtDeskItem *item : {authorField, descriptionField, commentsField})
        PrjDeskShow(item, on);
}

// Meant to be called after each UseDesk return. Comparing with the stored state means the fields
// are mapped or unmapped only when the toggle has really changed.
void PrjDescriptionArea::follow()
{
    int now[1] = {0};
    GetCheckBox(toggle, now);
    if (now[0] != state[0]) {
        state[0] = now[0];
        show(now[0]);
    }
}

// On false there is no desk, but the tool and the saved options already exist; the destructor
// handles that state too, so a caller can simply return.
bool PrjProjectDialogFrame::create(Widget parent, const char *title, const std::string &name,
                                   const std::string &group, const std::string &root)
{
    tool = PrjNewDialogTool();
    PrjPrepareProjectOptions(tool, &saved);
    const int kLength = 4095;
    for (auto [buffer, text] : {std::pair{&nameBuf, &name}, std::pair{&groupBuf, &group}, std::pair{&rootBuf, &root}}) {
        buffer->assign(kLength + 1, 0);
        snprintf(buffer->data(), buffer->size(), "%s", text->c_str());
    }
    // Comes before the first PrjDeskChain call, which overrides a field's translations only if
    // prjActivateTranslations is set by then.
    PrjInstallActivateTranslations(parent);
    CreateDesk(parent, 5, 5, title, &desk);
    if (!desk)
        return false;
    SetEditField(desk, 0.3f, 0.3f, "Project Name:", 3.4f, nameBuf.data(), 0, kLength, 24, &nameField);
    SetEditField(desk, 10.8f, 0.3f, "Project Group:", 3.2f, groupBuf.data(), 0, kLength, 12, &groupField);
    SetEditField(desk, 0.3f, 1.3f, "Project Root:", 3.4f, rootBuf.data(), 0, kLength, 45, &rootField);
    // The name field is chained only now because its successor, the root field, had to be created
    // first.
    SetButton(desk, 15.8f, 1.3f, " Browse...", &rootBrowse);
    // Names are taken as typed; what a project cannot hold is refused on OK.
    PrjDeskChain(nameField, PrjDeskText(rootField));
    PrjDeskChain(groupField, nullptr);
    return true;
}

void PrjProjectDialogFrame::followRootBrowse()
{
    int hit = 0;
    GetButton(rootBrowse, &hit);
    if (!hit)
        return;
    // The current root is where the selection starts, and PrjProjectNameRefusal is passed along as
    // the check on names. A null result leaves the field as it is; otherwise the string is ours to
    // free.
    if (char *dir = PrjSelectPathDialog(desk->dialog, PrjDeskFieldText(rootField).c_str(), PrjProjectNameRefusal)) {
        PrjDeskSetFieldText(rootField, dir);
        XtFree(dir);
    }
}

// Besides returning the group, this reports a non-empty one to the chooseGroup hook, so call it
// only once the dialog's input has been accepted.
std::string PrjProjectDialogFrame::takeGroup()
{
    std::string group = PrjDeskFieldText(groupField);
    if (!group.empty() && prjNewProjectProcs.chooseGroup)
        prjNewProjectProcs.chooseGroup(group.c_str());
    return group;
}

PrjProjectDialogFrame::~PrjProjectDialogFrame()
{
    PrjRestoreProjectOptions(&saved);
    IDECfgFreeTool(tool);
    // The desk may have gone while the dialog was up, so it is closed only if it is still valid.
    if (desk && XjtDeskIsValid(desk))
        CloseDesk(desk);
}

// ---- name rules -----------------------------------------------------------------------

std::string PrjSyncSubdirectory(const std::string &subdirectory, const std::string &old, const std::string &now)
{
    // Only a leading match follows the name: with "demo" changed to "demo2", "demo-prj" becomes
    // "demo2-prj" while "tools" stays. An empty old name matches everything, so after the name was
    // cleared to leave "-prj", typing "x" gives "x-prj".
    if (subdirectory.compare(0, old.size(), old) != 0)
        return subdirectory;
    return now + subdirectory.substr(old.size());
}

// Text without ".mak" is returned whole. Otherwise the first ".mak" and all after it go, and so
// does everything up to the last '.', '/' or '~' before it: "dir/app.mak" gives "app", and
// "my.app.mak" gives "app" too. A bare ".mak" gives an empty name, which the dialog turns down.
std::string PrjProjectNameOf(const std::string &typed)
{
    size_t at = typed.find(".mak");
    if (at == std::string::npos)
        return typed;
    std::string before = typed.substr(0, at);
    size_t cut = before.find_last_of("./~");
    return cut == std::string::npos ? before : before.substr(cut + 1);
}

std::string PrjCleanPathText(const std::string &text)
{
    // stpcvt works in place on a C string, hence the writable copy with its own terminator.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    // Only the blanks around it go: what the user typed is the name.
    stpcvt(buffer.data(), STP_TRIM);
    return buffer.data();
}

std::string PrjWithoutTrailingSlash(std::string path)
{
    // Removes one slash at most and keeps the root directory: "/src/" becomes "/src", "/" stays
    // "/".
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A relative entry is taken as lying below the proposed root: "src" with "/home/u/" gives
// "/home/u/src". If the proposal is no absolute path either, the result is empty, which the dialog
// treats as no usable root.
std::string PrjRootOfText(const std::string &typed, const std::string &proposed)
{
    auto expanded = [](const std::string &path) {
        char *e = XjtExpandTilde(path.c_str());
        // A null result from the expansion falls back to the path as given, and free accepts that
        // null.
        std::string out = e ? e : path;
        free(e);
        return PrjWithoutTrailingSlash(out);
    };
    std::string root = expanded(PrjCleanPathText(typed));
    if (root.empty() || root[0] == '/')
        return root;
    std::string base = expanded(PrjCleanPathText(proposed));
    if (base.empty() || base[0] != '/')
        return "";
    // The root directory is handled apart so that the result is "/src" and not "//src".
    return base == "/" ? "/" + root : base + "/" + root;
}

namespace {

std::string baseNameWithoutSuffix(const char *path)
{
    std::string p = path ? path : "";
    size_t slash = p.rfind('/');
    if (slash != std::string::npos)
        p = p.substr(slash + 1);
    size_t dot = p.rfind('.');
    // Only the last suffix goes, so "/a/b.c.mak" gives "b.c". A name that starts with its only
    // dot, such as ".mak", is kept whole, and a null path gives an empty name.
    return dot == std::string::npos || dot == 0 ? p : p.substr(0, dot);
}

// The values typed into the dialog, kept from one use to the next.
struct Remembered {
    std::string subdirectory, author, description, comments;
    bool useSubdirectory = true, initialised = false;
    int backend = 1;
};
// Lives as long as the program. Apart from the author's name, filled in at the first use, it
// changes only when a dialog is accepted, so cancelling keeps the earlier values.
Remembered remembered;

} // namespace

// ---- the dialog ------------------------------------------------------------------------

int PrjNewProjectDialog(Widget parent, const char *title, const char *root, const char *projectFile, bool layout,
                        PrjNewProjectAnswer *answer)
{
    std::vector<std::string> backends = PrjBackendNames();
    // With "None" as the only entry there is nothing to choose, so the revision control items are
    // not created and their pointers stay null.
    bool rcFrame = backends.size() > 1;
    std::string name = baseNameWithoutSuffix(projectFile);
    if (!remembered.initialised) {
        char *full = PrjGetUserFullName();
        remembered.author = full ? full : "";
        XtFree(full);
        remembered.initialised = true;
    }
    std::string oldName = name;
    std::string subdirectory = name + "-prj";
    std::string group;
    if (prjNewProjectProcs.groupItems) {
        char **items = nullptr;
        int position = 0;
        int count = prjNewProjectProcs.groupItems(&items, &position);
        // The position counts from 1, and the first entry is not taken as a group: position 3
        // proposes items[2], position 1 leaves the group empty.
        if (position > 1 && position <= count)
            group = items[position - 1];
        // Both the strings and the array holding them are ours to free, whether or not one was
        // used.
        for (int i = 0; i < count; i++)
            XtFree(items[i]);
        XtFree(reinterpret_cast<char *>(items));
    }

    const int kLength = 4095;
    std::vector<char> subBuf(kLength + 1);
    // Declared ahead of the frame, so the buffer is still there when the frame's destructor closes
    // the desk.
    snprintf(subBuf.data(), subBuf.size(), "%s", subdirectory.c_str());
    PrjProjectDialogFrame frame;
    // References, not copies: the frame's pointers get their values only in frame.create, and
    // these names must see them afterwards.
    XjtDesk *&desk = frame.desk;
    IDECfgTool *&tool = frame.tool;
    XjtDeskItem *&nameField = frame.nameField, *&rootField = frame.rootField;
    XjtDeskItem *subCheck = nullptr, *subLabel = nullptr, *subField = nullptr, *layoutBox = nullptr,
                *rcTitle = nullptr, *rcMenu = nullptr, *customize = nullptr;
    PrjDescriptionArea about;
    int subState[1] = {remembered.useSubdirectory ? 1 : 0}, layoutState[1] = {layout ? 1 : 0};
    {
        // The busy cursor object lives only in this block, so it is gone before the dialog starts
        // waiting for the user.
        PrjBusyCursor busy(parent);
        if (!frame.create(parent, title && *title ? title : "New Project", name, group, root ? root : ""))
            return 0;
        SetCheckBox(desk, 0.3f, 2.3f, nullptr, "Create project subdirectory:\0", 1, subState, &subCheck);
        // Shares its position with the check box above. Only one of the two is shown at a time,
        // and labelShown below records which.
        SetLabel(desk, 0.3f, 2.3f, "Subdirectory:", &subLabel);
        SetEditField(desk, 6.2f, 2.3f, nullptr, 0.0f, subBuf.data(), 0, kLength, 30, &subField);
        // The field begins right of the check box's label, whatever width
        // the font gives it.
        if (subCheck && subField) {
            int boxLeft = 0, fieldLeft = 0;
            XtVaGetValues(subCheck->widget, XmNleftOffset, &boxLeft, nullptr);
            XtVaGetValues(subField->widget, XmNleftOffset, &fieldLeft, nullptr);
            XtWidgetGeometry box{};
            // Asks for the width the check box would like to have, since the desk is not open yet.
            // With a left offset of 6 and a width of 200, the field begins at 212 or further
            // right.
            XtQueryGeometry(subCheck->widget, nullptr, &box);
            if (fieldLeft < boxLeft + int(box.width) + 6)
                XtVaSetValues(subField->widget, XmNleftOffset, boxLeft + int(box.width) + 6, nullptr);
        }
        SetCheckBox(desk, 0.3f, 3.3f, nullptr, "Use Stable/Work project layout\0", 1, layoutState, &layoutBox);
        float y = 4.3f;
        if (rcFrame) {
            std::string choices;
            for (const std::string &b : backends)
                choices += b + '\0';
            SetLabel(desk, 0.3f, y, "Revision Control", &rcTitle);
            SetOptionMenu(desk, 0.3f, y + 0.6f, nullptr, nullptr, choices.c_str(), int(backends.size()), 1, &rcMenu);
            SetButton(desk, 7.0f, y + 0.6f, "Customize", &customize);
            y += 1.8f;
        }
        about.create(desk, y, remembered.author, remembered.description, remembered.comments);
        PrjDeskShow(subLabel, false);
        // These chains wait until here because the subdirectory field and the menu did not exist
        // when the frame was created.
        PrjDeskChain(rootField, PrjDeskText(subField));
        PrjDeskChain(subField, rcMenu ? rcMenu->widget : nullptr);
        // The buttons come back from UseDesk by position: 1 is OK, 2 Cancel, 3 Options and 4 Help.
        OpenDeskExt(desk, "&OK\0&Cancel\0&Options...\0&Help\0", 4);
    }

    bool labelShown = false, suffixRemoved = false;
    int chosen = 1;
    std::string customOptions;
    bool haveCustom = false;
    // An empty string stands for no revision control, the result for position 1; position 2 gives
    // backends[1].
    auto backendName = [&]() { return chosen > 1 ? backends[size_t(chosen - 1)] : std::string(); };
    auto subdirectoryRequired = [&]() {
        int s[1] = {0};
        GetCheckBox(subCheck, s);
        // While the label replaces the check box, a subdirectory is needed regardless of the
        // hidden box's state.
        return labelShown || s[0];
    };
    auto syncSensitivity = [&]() {
        int s[1] = {0};
        GetCheckBox(subCheck, s);
        XtSetSensitive(subField->widget, labelShown || s[0]);
    };
    // Brings the dependent items in line with the chosen back end. Customized options belong to
    // the previous choice, so they are dropped first.
    auto backendChanged = [&]() {
        std::string b = backendName();
        haveCustom = false;
        customOptions.clear();
        if (customize)
            XtSetSensitive(customize->widget,
                           !b.empty() && prjRcProcs.canCustomize && prjRcProcs.canCustomize(b.c_str()));
        bool own = !b.empty() && prjNewProjectProcs.ownWorkArea && prjNewProjectProcs.ownWorkArea(b.c_str());
        auto *toggles = reinterpret_cast<XjtDeskToggles *>(layoutBox);
        if (toggles->count > 0)
            XmToggleButtonSetState(toggles->toggles[0], own ? False : True, False);
        // A back end with its own work area rules out the layout option. The greyed box also
        // counts as off when the answer is filled in.
        XtSetSensitive(layoutBox->widget, !own);
        const char *label = !b.empty() && prjNewProjectProcs.newProjectLabel
                                ? prjNewProjectProcs.newProjectLabel(b.c_str())
                                : nullptr;
        std::string sub = PrjDeskFieldText(subField);
        if (label && !labelShown) {
            PrjDeskSetLabel(subLabel->widget, label);
            PrjDeskShow(subCheck, false);
            PrjDeskShow(subLabel, true);
            labelShown = true;
            // The label replaces the check box for the first time: "demo-prj" becomes "demo", and
            // suffixRemoved remembers that so the suffix returns only if it was taken off here.
            if (sub.size() >= 4 && sub.compare(sub.size() - 4, 4, "-prj") == 0) {
                PrjDeskSetFieldText(subField, sub.substr(0, sub.size() - 4));
                suffixRemoved = true;
            }
        } else if (label) {
            // Going from one labelled back end to another changes just the wording; the field and
            // the suffix note stay.
            PrjDeskSetLabel(subLabel->widget, label);
        } else if (labelShown) {
            PrjDeskShow(subLabel, false);
            PrjDeskShow(subCheck, true);
            labelShown = false;
            if (suffixRemoved)
                PrjDeskSetFieldText(subField, sub + "-prj");
            suffixRemoved = false;
        }
        syncSensitivity();
    };
    syncSensitivity();
    if (rcMenu) {
        PrjDeskSelectOption(rcMenu, 1);
        backendChanged();
    }
    PrjDeskFocus(nameField, true);

    int result = 0;
    for (;;) {
        // A negative result ends the dialog with 0. Whatever else comes back, the fields are
        // brought up to date before the button is looked at, so OK works on synchronized values.
        int pressed = UseDesk(desk, nullptr);
        if (pressed < 0)
            break;
        // The subdirectory follows the name.
        std::string nowName = PrjDeskFieldText(nameField);
        if (nowName != oldName) {
            std::string sub = PrjDeskFieldText(subField);
            std::string synced = PrjSyncSubdirectory(sub, oldName, nowName);
            if (synced != sub)
                PrjDeskSetFieldText(subField, synced);
            oldName = nowName;
        }
        about.follow();
        syncSensitivity();
        if (rcMenu) {
            // Starts from the known choice, so backendChanged runs only for a real change and
            // customized options survive other events.
            int now = chosen;
            GetOptionMenu(rcMenu, &now);
            if (now != chosen) {
                chosen = now;
                backendChanged();
            }
            int hit = 0;
            GetButton(customize, &hit);
            if (hit && prjRcProcs.customize) {
                // A null result keeps any earlier customization. haveCustom is separate from the
                // text because an empty option string is also a valid result.
                if (char *options = prjRcProcs.customize(nullptr, backendName().c_str(),
                                                          PrjDeskFieldText(rootField).c_str())) {
                    customOptions = options;
                    haveCustom = true;
                    XtFree(options);
                }
            }
        }
        frame.followRootBrowse();
        if (pressed == 3) {
            PrjProjectOptionsButton(desk->dialog, tool);
            continue;
        }
        if (pressed == 0 || pressed == 4)
            continue;
        // OK is the only button that goes on from here; Cancel leaves with result still 0.
        if (pressed != 1)
            break;
        std::string rootText = PrjRootOfText(PrjDeskFieldText(rootField), root ? root : "");
        if (rootText.empty()) {
            XjtBell(desk->dialog);
            PrjDeskFocus(rootField, false);
            continue;
        }
        std::string nameText = PrjCleanPathText(PrjDeskFieldText(nameField));
        // Tested for emptiness after this step, since a typed ".mak" is reduced to nothing.
        nameText = PrjProjectNameOf(nameText);
        if (nameText.empty()) {
            XjtBell(desk->dialog);
            PrjDeskFocus(nameField, false);
            continue;
        }
        // A name or folder the project cannot hold is refused, never changed.
        std::string refusal = PrjProjectNameRefusal(rootText);
        // The root is checked first, then the name, then the subdirectory if one is needed. The
        // first refusal wins, and refusedField keeps pace so that the focus lands on the field it
        // concerns.
        XjtDeskItem *refusedField = rootField;
        if (refusal.empty()) {
            refusal = PrjProjectNameRefusal(nameText);
            refusedField = nameField;
        }
        if (refusal.empty() && subdirectoryRequired()) {
            refusal = PrjProjectNameRefusal(PrjCleanPathText(PrjDeskFieldText(subField)));
            refusedField = subField;
        }
        if (!refusal.empty()) {
            prjConditProc(desk->dialog, "Error", XJT_CONDIT_ERROR, refusal.c_str());
            PrjDeskFocus(refusedField, false);
            continue;
        }
        std::string file;
        if (subdirectoryRequired()) {
            std::string sub = PrjWithoutTrailingSlash(PrjCleanPathText(PrjDeskFieldText(subField)));
            if (sub.empty()) {
                XjtBell(desk->dialog);
                PrjDeskFocus(subField, false);
                continue;
            }
            // Root "/home/u", subdirectory "demo-prj" and name "demo" give
            // "/home/u/demo-prj/demo.mak".
            file = rootText + "/" + sub + "/" + nameText + ".mak";
            remembered.subdirectory = sub;
        } else {
            file = rootText + "/" + nameText + ".mak";
        }
        // The file's path with the environment and "~" expanded.
        if (char *expanded = XjtExpandTilde(file.c_str())) {
            file = expanded;
            free(expanded);
        }
        GetCheckBox(layoutBox, layoutState);
        // Reads the box itself instead of subdirectoryRequired, so a back end that forces a
        // subdirectory does not alter the remembered choice.
        int subNow[1] = {0};
        GetCheckBox(subCheck, subNow);
        remembered.useSubdirectory = subNow[0];
        answer->root = rootText;
        answer->projectFile = file;
        answer->layout = layoutState[0] && XtIsSensitive(layoutBox->widget);
        // The three texts are taken whether or not the description fields are currently shown.
        answer->author = PrjDeskFieldText(about.authorField);
        answer->description = PrjDeskFieldText(about.descriptionField);
        answer->comments = PrjDeskFieldText(about.commentsField);
        answer->group = frame.takeGroup();
        remembered.author = answer->author;
        remembered.description = answer->description;
        remembered.comments = answer->comments;
        answer->backend = backendName();
        answer->backendOptions.clear();
        if (!answer->backend.empty()) {
            // Options customized in this dialog take precedence over the back end's current ones.
            // With neither, the options stay empty.
            if (haveCustom)
                answer->backendOptions = customOptions;
            else if (prjNewProjectProcs.currentOptions) {
                char *options = prjNewProjectProcs.currentOptions(answer->backend.c_str());
                answer->backendOptions = options ? options : "";
                XtFree(options);
            }
        }
        // A copy is needed because the frame's destructor frees its own tool on return. The copy
        // passes to the caller through the answer and is null if there was no tool.
        answer->optionsTool = PrjCopyWithOptions(tool);
        result = 1;
        break;
    }
    return result;
}
