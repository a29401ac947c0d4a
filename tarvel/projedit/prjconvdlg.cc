// The conversions dialogs of a project and of a complex target.
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "prjconvdlg.h"
#include "prjdlgutil.h"
#include "prjcreate.h"
#include "prjnodes.h"
#include "prjtypes.h"
#include "prjview.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_writer.h"
#include "toolcnf.h"
#include "toolkit/desk.h"
#include "toolkit/dialogs.h"
#include "toolkit/widgetutil.h"
#include "widgets/ComboBox.h"

namespace {

// Lets the user edit the commands that convert one file suffix into another, for a whole project
// or for one target. Both ways build a list of entries named like ".c.o", let runDialog change
// that list in place, and store it in the project model after OK. The project way starts from the
// model's conversions merged with the configured ones and stores just the entries whose action
// changed, while the target way stores its whole list. In the dialog the list index and the
// one-based combo position must stay in step, and the text field is copied into the current entry
// before another becomes current.
std::string withoutBlanks(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t')
            out += c;
    return out;
}

// Splits ".a.b" at its last two dots; false without both suffixes.
bool splitName(const std::string &name, std::string *from, std::string *to)
{
    // For ".c.o" the last dot is at 2 and the one before at 0, giving "c" and "o". Text before the
    // second last dot is ignored.
    size_t last = name.rfind('.');
    if (last == std::string::npos || last == 0)
        return false;
    size_t first = name.rfind('.', last - 1);
    // Refuses names with an empty part, such as "..o" or ".c.", as well as names with a single
    // dot.
    if (first == std::string::npos || last == first + 1 || last + 1 >= name.size())
        return false;
    *from = name.substr(first + 1, last - first - 1);
    *to = name.substr(last + 1);
    return true;
}

// Looks the type up through a made-up path such as "a.c". The catch-all type "ANY" would tell the
// user nothing, so the suffix itself is shown as "*.c".
std::string typeShown(const std::string &suffix)
{
    AppFileType *type = AppFileTypeOfPath(("a." + suffix).c_str());
    if (!type || !strcasecmp(type->name, "ANY"))
        return "*." + suffix;
    return type->description ? type->description : type->name;
}

float pixelsPerCm(Widget w)
{
    Screen *screen = XtScreen(w);
    // A screen 1920 pixels and 480 mm wide gives 1920 * 10 / 480 = 40 pixels per cm, which is also
    // the value used when the display reports no size.
    return WidthMMOfScreen(screen) > 0 ? WidthOfScreen(screen) * 10.0f / WidthMMOfScreen(screen) : 40.0f;
}

void showError(Widget parent, const std::string &text)
{
    prjConditProc(parent, "Error", XJT_CONDIT_ERROR, text.c_str());
}

} // namespace

// A name that does not split into two suffixes is shown as it stands, and NULL as empty text.
std::string PrjConversionLabel(const char *name)
{
    std::string from, to;
    if (!name || !splitName(name, &from, &to))
        return name ? name : "";
    return "Converting from " + typeShown(from) + " to " + typeShown(to) + " (" + name + ")";
}

// Turns stored commands into the text shown for editing by taking one tab from the start of each
// line and the final newline: "\tcc -c\n\tld\n" becomes "cc -c\nld". A second tab on a line is
// kept. PrjApplyProjectConversions puts the tabs and the newline back.
std::string PrjActionText(const char *commands)
{
    std::string text = commands ? commands : "";
    if (!text.empty() && text[0] == '\t')
        text.erase(0, 1);
    // After an erase the search goes on just behind the newline, so a tabbed line that follows an
    // empty one is still found.
    for (size_t at = 0; (at = text.find("\n\t", at)) != std::string::npos;)
        text.erase(at + 1, 1), at++;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The project's own conversions come first, then the configured ones. Where both have the same
// name, the project's action stays and the configured command becomes its default; a name known
// only from the configuration starts with its default as the action.
ConversionList PrjProjectConversionEntries(ProjectWindow *window)
{
    ConversionList list;
    char **tools = nullptr, **commands = nullptr;
    int count = PdbListConversions(window->model, &tools, &commands, nullptr, nullptr, nullptr);
    for (int i = 0; i < count; i++)
        if (tools[i] && *tools[i] && commands[i] && *commands[i]) {
            ConversionEntry e;
            e.name = tools[i];
            e.action = PrjActionText(commands[i]);
            list.push_back(e);
        }
    // The strings of skipped conversions must be freed too, hence a second loop over the full
    // count.
    for (int i = 0; i < count; i++) {
        free(tools ? tools[i] : nullptr);
        free(commands ? commands[i] : nullptr);
    }
    free(tools);
    free(commands);
    PrjConversionList configured;
    PrjCollectConversions(window, &configured);
    for (const PrjConversion &c : configured.conversions) {
        if (c.ruleName.empty() || !c.hasCommand)
            continue;
        ConversionEntry *entry = nullptr;
        for (ConversionEntry &e : list)
            if (e.name == c.ruleName)
                entry = &e;
        // The pointer is taken after the push_back, since growing the list may move its entries.
        if (!entry) {
            list.push_back(ConversionEntry{});
            entry = &list.back();
            entry->name = c.ruleName;
            entry->action = PrjActionText(c.command.c_str());
        }
        entry->configured = true;
        entry->hasDefault = true;
        entry->defaultAction = PrjActionText(c.command.c_str());
    }
    // Taken last, when the actions are final. PrjApplyProjectConversions compares against this
    // copy, so a configured default that nobody edited is not stored in the project.
    for (ConversionEntry &e : list)
        e.unchanged = e.action;
    return list;
}

// Returns the number of entries handed to the model, also when the write afterwards fails; that
// failure is only shown to the user.
int PrjApplyProjectConversions(ProjectWindow *window, const ConversionList &list)
{
    int stored = 0;
    for (const ConversionEntry &e : list) {
        if (e.action == e.unchanged)
            continue;
        // The search starts at 1 to pass the leading dot: ".c.o" is cut at 2 into ".c" and ".o".
        size_t second = e.name.find('.', 1);
        std::string from = e.name.substr(0, second), to = second == std::string::npos ? "" : e.name.substr(second);
        AppFileType *fromType = AppFileTypeBySuffix(from.c_str() + (from[0] == '.' ? 1 : 0));
        AppFileType *toType = AppFileTypeBySuffix(to.c_str() + (!to.empty() && to[0] == '.' ? 1 : 0));
        // A source type that converts into a type listing the target
        // suffix names that type.
        if (fromType && fromType->targetType) {
            // This overrides the plain suffix lookup above, which matters when more than one type
            // lists the same suffix.
            AppFileType *next = fromType->targetType;
            for (int k = 0; k < next->patternCount; k++)
                if (next->patterns[k].suffix && to.size() > 1 && to.substr(1) == next->patterns[k].suffix)
                    toType = next;
        }
        // A side without a known type is stored under its suffix, dot included.
        std::string fromName = fromType ? fromType->name : from, toName = toType ? toType->name : to;
        std::string commands;
        size_t at = 0;
        // The test is <= so that an empty action still passes once and gives "\t\n". Otherwise
        // each line gets its tab and newline: "cc -c\nld" becomes "\tcc -c\n\tld\n".
        while (at <= e.action.size()) {
            size_t nl = e.action.find('\n', at);
            commands += "\t" + e.action.substr(at, nl == std::string::npos ? std::string::npos : nl - at) + "\n";
            if (nl == std::string::npos)
                break;
            at = nl + 1;
        }
        PdbSetConversion(window->model, fromName.c_str(), toName.c_str(), commands.c_str(), e.name.c_str());
        stored++;
    }
    // Without a changed entry the project is neither marked as changed nor written.
    if (stored) {
        window->state |= PRJ_CHANGED;
        if (int err = PdbWriteWorking(window->model)) {
            char *text = PdbErrorText(err);
            showError(PrjDialogParent(window), text ? text : "");
            free(text);
        }
    }
    return stored;
}

// Fills two parallel vectors: labels[k] is the text shown for suffixes[k], and
// PrjNewConversionDialog relies on the shared index.
void PrjSuffixCandidates(std::vector<std::string> *labels, std::vector<std::string> *suffixes)
{
    AppConfig *cfg = appConfig;
    for (int i = 0; cfg && i < cfg->fileTypeCount; i++) {
        AppFileType *type = cfg->fileTypes[i];
        for (int k = 0; type && k < type->patternCount; k++) {
            const char *pattern = type->patterns[k].pattern;
            // Only patterns of the plain form "*.c" name a single suffix; "*.[ch]" or "Makefile"
            // is left out.
            if (!pattern || strncmp(pattern, "*.", 2) || strpbrk(pattern + 2, "*[]"))
                continue;
            labels->push_back(std::string(type->description ? type->description : type->name) + " (" + pattern +
                              ")");
            suffixes->push_back(pattern + 2);
        }
    }
}

// Returns an empty string when the pair is usable and otherwise the message to show; *name is
// written only on success. Blanks are removed first, so " c " and "o" give ".c.o".
std::string PrjCheckNewConversion(const std::string &fromText, const std::string &toText,
                                  const ConversionList &list, std::string *name)
{
    std::string from = withoutBlanks(fromText), to = withoutBlanks(toText);
    const std::string *sides[2] = {&from, &to};
    const char *words[2] = {"From", "To"};
    for (int i = 0; i < 2; i++) {
        if (sides[i]->empty())
            return std::string(words[i]) + " suffix is empty.";
        // A dot inside a suffix would make the joined name ambiguous: "tar.gz" and "x" would give
        // ".tar.gz.x", which splitName reads as "gz" to "x".
        if (sides[i]->find_first_of(" \t$(){}[]%&.?~/*'\"") != std::string::npos)
            return std::string("Invalid syntax of ") + words[i] + " suffix.";
    }
    if (from == to)
        return "From and To suffixes are identical.";
    std::string made = "." + from + "." + to;
    for (const ConversionEntry &e : list)
        if (e.name == made)
            return "Already exists conversion for ^b`" + made + "'^b.";
    *name = made;
    return "";
}

namespace {

// State shared by the callbacks of one open dialog. The list belongs to the caller, window is NULL
// when a target's conversions are edited, and current is a zero-based index with -1 for no entry.
struct Dialog {
    ConversionList *list;
    ProjectWindow *window;
    Widget combo = nullptr, actions = nullptr, setDefault = nullptr, deleteButton = nullptr;
    int current = -1;
};

// Delete is offered only for entries that do not come from the configuration. The default button
// compares the text in the field, not the stored action, because typing reaches the entry only
// through takeField.
void updateButtons(Dialog *d)
{
    bool valid = d->current >= 0 && d->current < (int)d->list->size();
    const ConversionEntry *e = valid ? &(*d->list)[size_t(d->current)] : nullptr;
    std::string shown = d->actions ? PrjTextOf(d->actions) : "";
    if (d->deleteButton)
        XtSetSensitive(d->deleteButton, e && !e->configured);
    XtSetSensitive(d->setDefault, e && e->hasDefault && e->defaultAction != shown);
}

// Must run before current changes or the list is used, or the latest typing is lost. Without a
// current entry it does nothing.
void takeField(Dialog *d)
{
    if (d->current >= 0 && d->current < (int)d->list->size())
        (*d->list)[size_t(d->current)].action = PrjTextOf(d->actions);
}

void showCurrent(Dialog *d)
{
    bool valid = d->current >= 0 && d->current < (int)d->list->size();
    XmTextSetString(d->actions, const_cast<char *>(valid ? (*d->list)[size_t(d->current)].action.c_str() : ""));
    updateButtons(d);
}

void chosen(Widget, XtPointer closure, XtPointer call)
{
    auto *d = static_cast<Dialog *>(closure);
    auto *cbs = static_cast<XjtComboBoxCallbackStruct *>(call);
    // The field still shows the previous entry here. Saving after the index has moved would write
    // that text into the newly chosen entry.
    takeField(d);
    d->current = cbs->item_position - 1;
    showCurrent(d);
}

void fieldChanged(Widget, XtPointer closure, XtPointer) { updateButtons(static_cast<Dialog *>(closure)); }
void fieldLeft(Widget, XtPointer closure, XtPointer) { takeField(static_cast<Dialog *>(closure)); }

void setDefaultPressed(Widget, XtPointer closure, XtPointer)
{
    auto *d = static_cast<Dialog *>(closure);
    if (d->current < 0)
        return;
    // Puts the default into the field alone; the entry receives it at the next takeField, for
    // example when the field loses focus or on OK.
    XmTextSetString(d->actions, const_cast<char *>((*d->list)[size_t(d->current)].defaultAction.c_str()));
    XmProcessTraversal(d->actions, XmTRAVERSE_CURRENT);
    XtSetSensitive(d->setDefault, False);
}

void addItem(Widget combo, const std::string &label)
{
    XmString s = XmStringCreateLocalized(const_cast<char *>(label.c_str()));
    XjtComboBoxAddItem(combo, s, 0, False);
    XmStringFree(s);
}

// Deletes the current entry; with a window its project-level suffix rule
// goes from the model. A target's dialog has none: its own list is stored
// after OK, so a project rule of the same name stays.
void deleteCurrent(Dialog *d)
{
    if (d->current < 0 || d->current >= (int)d->list->size())
        return;
    ConversionEntry &e = (*d->list)[size_t(d->current)];
    if (e.configured)
        return;
    std::string from, to;
    // Both suffixes are needed to name the rule in the model, so an entry whose name does not
    // split is kept.
    if (!splitName(e.name, &from, &to)) {
        XjtBell(d->combo);
        return;
    }
    if (d->window) {
        // The rule leaves the model at once, not on OK. PDB_ERR_SUFFIX_RULE does not stop the
        // deletion, whereas other errors keep the entry in the list.
        int err = PdbRemoveSuffixRule(d->window->model, ("." + from).c_str(), ("." + to).c_str());
        if (err == 0)
            d->window->state |= PRJ_CHANGED;
        else if (err != PDB_ERR_SUFFIX_RULE) {
            XjtBell(d->combo);
            return;
        }
    }
    // List and combo lose the same entry, at index current and position current + 1, so later
    // choices still match.
    d->list->erase(d->list->begin() + d->current);
    XjtComboBoxDeletePos(d->combo, d->current + 1, False);
    if (d->list->empty()) {
        d->current = -1;
        XmTextSetString(d->actions, const_cast<char *>(""));
    } else {
        // The following entry moves into the gap. After deleting index 2 of three entries, the
        // minimum of 2 and 1 selects index 1, position 2 in the combo.
        d->current = std::min(d->current, (int)d->list->size() - 1);
        XjtComboBoxSelectPos(d->combo, d->current + 1, False);
    }
    // Shows the neighbour without a takeField, since the field still holds the deleted entry's
    // text and must not be saved into another.
    showCurrent(d);
}

// Returns true for OK only. The list is changed while the dialog is open, so after Cancel it may
// hold edits and the caller has to drop it.
bool runDialog(Widget parent, ProjectWindow *window, const char *title, ConversionList *list)
{
    Dialog d{list, window};
    XjtDesk *desk = nullptr;
    {
        // The block ends the busy cursor before the wait for answers starts.
        PrjBusyCursor busy(parent);
        CreateDesk(parent, 5, 5, (std::string(title) + "|Conversions#PrjConv").c_str(), &desk);
        if (!desk)
            return false;
        XjtDeskItem *label = nullptr;
        SetLabel(desk, 0.5f, 0.2f, "Conversions:", &label);
        Dimension below = label ? Dimension(label->height + 14) : 30;
        Arg args[3];
        Cardinal n = 0;
        XtSetArg(args[n], XmNcomboBoxType, XjtDROP_DOWN_LIST); n++;
        XtSetArg(args[n], XmNvisibleItemCount, 6); n++;
        d.combo = XjtCreateComboBox(desk->work, const_cast<char *>("cb"), args, n);
        XtVaSetValues(d.combo, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, below, XmNleftAttachment,
                      XmATTACH_FORM, XmNleftOffset, 18, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 18,
                      XmNuserData, list, nullptr);
        for (const ConversionEntry &e : *list)
            addItem(d.combo, PrjConversionLabel(e.name.c_str()));
        XtManageChild(d.combo);
        Dimension comboHeight = 0, comboWidth = 0;
        XtVaGetValues(d.combo, XmNheight, &comboHeight, XmNwidth, &comboWidth, nullptr);
        // The combo is placed in pixels but desk items in centimetres. With below 34, a combo 30
        // high and 40 pixels per cm, the field starts at (34 + 30 + 12) / 40 = 1.9 cm.
        float y = (below + comboHeight + 12) / (float)pixelsPerCm(desk->work);
        XjtDeskItem *field = nullptr;
        static char empty[16384] = "";
        SetEditMultiField(desk, 0.5f, y, "Actions:", 0, empty, 0, sizeof empty - 1, 8, 60, &field);
        d.actions = reinterpret_cast<XjtDeskEditField *>(field)->text;
        float w = 0, h = 0;
        GetDeskItemSize(field, &w, &h);
        XjtDeskItem *button = nullptr;
        SetButton(desk, 0.5f, y + h + 0.2f, "  Set default action  ", &button);
        d.setDefault = button->widget;
        XtAddCallback(d.setDefault, XmNactivateCallback, setDefaultPressed, &d);
        desk->extentX = std::max<unsigned short>(desk->extentX, static_cast<unsigned short>(comboWidth + 36));
        // The labels are separated by zero bytes and their order fixes the answers below: 1 OK, 2
        // Cancel, 3 New, 4 Delete. The button array counts from 0, so Delete is at index 3.
        OpenDeskExt(desk, "OK\0Cancel\0New\0Delete\0Help", 5);
        d.deleteButton = desk->buttons[3];
        // These callbacks are attached once the widgets they use exist, because updateButtons
        // needs both the field and the default button.
        XtAddCallback(d.combo, XmNselectionCallback, chosen, &d);
        XtAddCallback(d.actions, XmNvalueChangedCallback, fieldChanged, &d);
        XtAddCallback(d.actions, XmNlosingFocusCallback, fieldLeft, &d);
        if (!list->empty()) {
            d.current = 0;
            XjtComboBoxSelectPos(d.combo, 1, False);
        }
        showCurrent(&d);
    }
    int answer;
    for (;;) {
        // Any answer other than OK, Cancel or -1 keeps the dialog open, so New and Delete can be
        // used repeatedly.
        answer = UseDesk(desk, nullptr);
        if (answer == 1 || answer == 2 || answer == -1)
            break;
        if (answer == 3) {
            // The new entry becomes current below, so the old one has to take its text first.
            takeField(&d);
            std::string name = PrjNewConversionDialog(desk->dialog, *list);
            if (!name.empty()) {
                ConversionEntry e;
                e.name = name;
                // Added at the end of the list and of the combo alike, which keeps position equal
                // to index + 1. The new entry has no action yet, and the focus moves to the field
                // for typing it.
                list->push_back(e);
                addItem(d.combo, PrjConversionLabel(name.c_str()));
                d.current = (int)list->size() - 1;
                XjtComboBoxSelectPos(d.combo, d.current + 1, False);
                showCurrent(&d);
                XmProcessTraversal(d.actions, XmTRAVERSE_CURRENT);
            }
        } else if (answer == 4)
            deleteCurrent(&d);
    }
    // Fetches the last typing in case the field has not lost the focus before OK was pressed.
    if (answer == 1)
        takeField(&d);
    if (answer != -1)
        CloseDesk(desk);
    return answer == 1;
}

} // namespace

bool PrjConversionsDialog(Widget parent, ProjectWindow *window, const char *title, ConversionList *list)
{
    return runDialog(parent, window, title, list);
}

// Returns the new name, such as ".c.o", or an empty string after Cancel, without suffix candidates
// or when the desk cannot be created. It does not add the entry; the caller does.
std::string PrjNewConversionDialog(Widget parent, const ConversionList &list)
{
    std::vector<std::string> labels, suffixes;
    PrjSuffixCandidates(&labels, &suffixes);
    if (labels.empty())
        return "";
    XjtDesk *desk = nullptr;
    CreateDesk(parent, 5, 5, "New Conversion|Conversions#New", &desk);
    if (!desk)
        return "";
    Widget combos[2] = {nullptr, nullptr};
    const char *titles[2] = {"From suffix:", "To suffix:"};
    Dimension y = 12, widest = 0;
    for (int i = 0; i < 2; i++) {
        XjtDeskItem *label = nullptr;
        SetLabel(desk, 0.3f, y / (float)pixelsPerCm(desk->work), titles[i], &label);
        Arg args[2];
        Cardinal n = 0;
        XtSetArg(args[n], XmNcomboBoxType, XjtDROP_DOWN_COMBO_BOX); n++;
        XtSetArg(args[n], XmNvisibleItemCount, 6); n++;
        combos[i] = XjtCreateComboBox(desk->work, const_cast<char *>("cb"), args, n);
        XtVaSetValues(combos[i], XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, y, XmNleftAttachment, XmATTACH_FORM,
                      XmNleftOffset, 110, nullptr);
        for (const std::string &l : labels)
            addItem(combos[i], l);
        XjtComboBoxSelectPos(combos[i], 1, False);
        XtManageChild(combos[i]);
        Dimension w = 0, h = 0;
        XtVaGetValues(combos[i], XmNwidth, &w, XmNheight, &h, nullptr);
        widest = std::max(widest, w);
        // Each row starts 10 pixels below the combo before it: from 12 with a combo 30 high, the
        // next row is at 52.
        y = Dimension(y + h + 10);
    }
    XjtDeskItem *hint = nullptr;
    SetLabel(desk, 0.3f, y / (float)pixelsPerCm(desk->work), "Type a suffix or choose one from the list.",
             &hint);
    // Leaves room for the 110 pixels left of the combos and 20 more on the right.
    desk->extentX = std::max<unsigned short>(desk->extentX, static_cast<unsigned short>(widest + 130));
    OpenDesk(desk);
    std::string name;
    for (;;) {
        int answer = UseDesk(desk, nullptr);
        if (answer == 2 || answer == -1) {
            name.clear();
            if (answer == 2)
                CloseDesk(desk);
            return "";
        }
        if (answer != 1)
            continue;
        std::string values[2];
        for (int i = 0; i < 2; i++) {
            // The text may be a label picked from the list or a typed suffix. A label such as "C
            // source (*.c)" is turned into "c" through the parallel vectors; both sides are
            // compared without blanks because values[i] has already lost them.
            std::string typed = PrjTextOf(XjtComboBoxGetText(combos[i]));
            values[i] = withoutBlanks(typed);
            for (size_t k = 0; k < labels.size(); k++)
                if (withoutBlanks(labels[k]) == values[i])
                    values[i] = suffixes[k];
        }
        std::string error = PrjCheckNewConversion(values[0], values[1], list, &name);
        if (error.empty())
            break;
        // The desk stays open with its entries, so the user can correct them and press OK again.
        showError(desk->dialog, error);
    }
    CloseDesk(desk);
    return name;
}

int PrjEditProjectConversions(ProjectWindow *window)
{
    if (!window || !window->model)
        return 0;
    // Works on a local list, so leaving with Cancel simply drops the edited actions. The result is
    // then 0, the same as after OK without a changed action.
    ConversionList list = PrjProjectConversionEntries(window);
    if (!PrjConversionsDialog(PrjDialogParent(window), window, "Project Conversions", &list))
        return 0;
    return PrjApplyProjectConversions(window, list);
}

void PrjEditTargetConversions(ProjectWindow *window, NodeItem *node)
{
    if (!window || !node || node->kind != PRJ_NODE_FILE || !window->model)
        return;
    AppFileType *type = PrjNodeFileType(node);
    // Only the first default rule of the node's type is looked at; a rule naming a target makes
    // the node an intermediate file.
    auto *rule = type && type->defaultRuleCount > 0 ? static_cast<AppBuildRule *>(type->defaultRules[0]) : nullptr;
    if (rule && rule->target)
        return; // not a final target
    ConversionList list;
    char **names = nullptr, **commands = nullptr;
    int count = PdbGetTargetSuffixRules(window->model, node->modelId, &names, &commands);
    for (int i = 0; i < count; i++) {
        ConversionEntry e;
        e.name = names[i] ? names[i] : "";
        e.action = PrjActionText(commands[i]);
        e.unchanged = e.action;
        list.push_back(e);
        // Entry and model share no memory: the strings were copied above, so they and then both
        // arrays can be freed.
        free(names[i]);
        free(commands[i]);
    }
    free(names);
    free(commands);
    std::string title = std::string("Target Conversions for `") + (node->label ? node->label : "") + "'";
    // The NULL window makes Delete work on this list alone and leave the project's own suffix
    // rules untouched.
    if (runDialog(PrjDialogParent(window), nullptr, title.c_str(), &list))
        PrjApplyTargetConversions(node, list);
}

// Passes on the complete list, changed or not, so an entry deleted in the dialog is simply missing
// from it. Returns 1 when both storing and writing succeeded, otherwise 0 after showing the error.
int PrjApplyTargetConversions(NodeItem *node, const ConversionList &list)
{
    ProjectWindow *window = node->window;
    PdbSuffixRule *rules = nullptr;
    int count = 0;
    // Each call takes the array built so far with its count and returns the new count, so both
    // must be carried through the loop.
    for (const ConversionEntry &e : list)
        count = PdbPutSuffixRule(e.name.c_str(), e.action.c_str(), &rules, count);
    int err = PdbSetTargetSuffixRules(window->model, node->modelId, rules, count);
    window->state |= PRJ_CHANGED;
    // A failed store skips the write, so the first error is the one shown.
    if (!err)
        err = PdbWriteWorking(window->model);
    if (err) {
        char *text = PdbErrorText(err);
        showError(PrjDialogParent(window), text ? text : "");
        free(text);
    }
    return err == 0;
}
