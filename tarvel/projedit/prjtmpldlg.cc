// The "Templates Binding" dialog: a list of the chosen file type's
// templates per template directory, an editor for their texts, names,
// descriptions and default marks, and drag and drop of templates between
// directories and onto file types.
#include <Xm/ArrowB.h>
#include <Xm/DragDrop.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "prjdlgutil.h"
#include "prjnodes.h"
#include "prjtemplates.h"
#include "prjtmpldlg.h"
#include "toolcnf.h"
#include "toolkit/desk.h"
#include "toolkit/dialogs.h"
#include "toolkit/widgetutil.h"
#include "widgets/ComboBox.h"

namespace {

const char *const kDragTarget = "_VARN_TEMPLATE";
const char *const kBold = "BOLD_ITALIC";

} // namespace

// State of one dialog, made by createDialog and deleted by freeDialog when the dialog widget is
// destroyed; closing the window just hides it. dirs, lists and shown run in parallel: index i
// stands for one directory, its list widget and the entries that widget shows. Motif counts list
// positions from 1, so the item at position 3 of list i is shown[i][2]. types and macros match the
// types list and the tag combo box in the same way. The entry pointers are borrowed from the
// indexes, so code that removes an entry must take it out of shown as well.
struct TemplatesDialog {
    ProjectWindow *window = nullptr;
    XjtDesk *desk = nullptr;
    Widget typesPane = nullptr, typesList = nullptr, templatesForm = nullptr, editor = nullptr;
    Widget descr = nullptr, text = nullptr, nameField = nullptr, descField = nullptr;
    Widget tagCombo = nullptr, arrow = nullptr, tagButton = nullptr, defaultToggle = nullptr;
    Widget addButton = nullptr, updateButton = nullptr, removeButton = nullptr;
    std::vector<AppFileType *> types;
    // The dialog owns the array and its indexes; freeDialog releases them. The window's
    // templatesDirs may point to the same array.
    TemplatesIndex **dirs = nullptr;
    int dirCount = 0;
    std::vector<Widget> lists;                       // one per directory
    std::vector<std::vector<TemplateEntry *>> shown; // per list, by position - 1
    // The filter for the directory lists. PrjOpenTemplatesDialog can set a type that is missing
    // from types, and then the types list has no item for it.
    AppFileType *type = nullptr;
    // It is -1 while no list is current, and lists must not be indexed with it then.
    int current = -1;                                // the list that has the focus
    TemplateEntry *picked = nullptr;                 // by a double click
    std::vector<templ_macro *> macros;               // sorted by description
    // Shell heights remembered for the two layouts, so a size set by the user comes back at the
    // next switch. Zero means that the layout has not been left yet.
    Dimension collapsedHeight = 0, expandedHeight = 0;
    // modified means the editor holds changes that were not stored. updating is set while the code
    // itself fills the fields, so that the text callbacks don't take this for typing.
    bool modified = false, updating = false, expanded = false, everExpanded = false;
    // Set while PrjTemplatesDialog runs its loop; a second call for the same dialog then returns
    // NULL at once.
    bool waiting = false;
    bool closed = false; // by the window manager while waiting
};

namespace {

// Besides the lists, the dialog widget itself is a key, which lets dialogOf start from any widget
// inside the dialog, such as a button.
std::map<Widget, TemplatesDialog *> dialogs; // by every list of a dialog

// The list where the latest drag began. acceptsDrop compares sites with it to refuse a drop of a
// template onto its own list.
Widget dragSource;
// The text of the dragged template, taken when the drag starts. convertTemplate answers from this
// copy, so later changes in the list don't affect a running drag.
std::string dragText;

// Climbs from W through its parents until a widget is found in the map. The result is NULL for a
// widget outside any dialog, and also once freeDialog has taken the dialog's entries out.
TemplatesDialog *dialogOf(Widget w)
{
    for (; w; w = XtParent(w)) {
        auto it = dialogs.find(w);
        if (it != dialogs.end())
            return it->second;
    }
    return nullptr;
}

// Gives -1 for the types list too, since lists holds directory lists alone; callers use this to
// tell the two kinds apart.
int listIndex(TemplatesDialog *d, Widget list)
{
    for (size_t i = 0; i < d->lists.size(); i++)
        if (d->lists[i] == list)
            return (int)i;
    return -1;
}

// The selected entry of the current list, NULL without one.
TemplateEntry *selectedEntry(TemplatesDialog *d)
{
    if (d->current < 0)
        return nullptr;
    int *positions = nullptr, count = 0;
    TemplateEntry *entry = nullptr;
    if (XmListGetSelectedPos(d->lists[d->current], &positions, &count) && count > 0) {
        auto &row = d->shown[d->current];
        if (positions[0] >= 1 && positions[0] <= (int)row.size())
            entry = row[positions[0] - 1];
    }
    // Motif allocates the position array and leaves it to the caller. When nothing is selected the
    // pointer is still NULL, which XtFree accepts.
    XtFree(reinterpret_cast<char *>(positions));
    return entry;
}

// Writable by us, and not marked read-only for everyone: a template file
// or directory without write bits stays read-only for the super-user too.
bool writable(const char *path)
{
    struct stat st;
    // A NULL path or a missing file counts as not writable. The mode test comes on top of access,
    // which lets the super-user through: mode 0444 gives 0444 & 0222 = 0 and so false.
    return path && access(path, W_OK) == 0 && stat(path, &st) == 0 && (st.st_mode & 0222);
}

// Tells whether E is bound to TYPE. *ISDEFAULT is written on a match alone, so the caller has to
// initialize it; the default mark belongs to the pair of template and type, not to the template.
bool listsType(const TemplateEntry *e, AppFileType *type, bool *isDefault)
{
    for (int i = 0; i < e->typeCount; i++)
        if (e->types[i].type == type) {
            if (isDefault)
                *isDefault = e->types[i].isDefault != 0;
            return true;
        }
    return false;
}

// Both variants carry the same text and differ in the font tag, so the list's font list decides
// how the bold one looks. The caller frees the string.
XmString itemLabel(const TemplateEntry *e, bool bold)
{
    return XmStringCreate(const_cast<char *>(e->name ? e->name : ""),
                          const_cast<char *>(bold ? kBold : XmFONTLIST_DEFAULT_TAG));
}

// Lists DIR's templates of the chosen type, sorted by name; the default
// one is drawn bold and becomes the current item, without being selected.
void PrjLoadTemplatesTree(TemplatesDialog *d, int i)
{
    TemplatesIndex *dir = d->dirs[i];
    // Refreshing comes before anything reads the entries, and the row is rebuilt from the
    // refreshed index afterwards.
    PrjRefreshTemplatesIndex(dir);
    Widget list = d->lists[i];
    XmListDeleteAllItems(list);
    auto &row = d->shown[i];
    row.clear();
    dir->defaultEntry = nullptr;
    // Several entries may carry the default mark for the type. The first one in index order wins,
    // before sorting, and the others are shown as ordinary items.
    for (int k = 0; k < dir->entryCount; k++) {
        bool isDefault = false;
        if (d->type && listsType(dir->entries[k], d->type, &isDefault)) {
            row.push_back(dir->entries[k]);
            if (isDefault && !dir->defaultEntry)
                dir->defaultEntry = dir->entries[k];
        }
    }
    // Names are compared byte by byte, so "Zoo" comes before "apple". Entries with equal names
    // keep their index order.
    std::stable_sort(row.begin(), row.end(), [](TemplateEntry *a, TemplateEntry *b) {
        return strcmp(a->name ? a->name : "", b->name ? b->name : "") < 0;
    });
    for (size_t k = 0; k < row.size(); k++) {
        XmString label = itemLabel(row[k], row[k] == dir->defaultEntry);
        // Position 0 appends, which keeps the widget's items in the order of the row.
        XmListAddItemUnselected(list, label, 0);
        XmStringFree(label);
        if (row[k] == dir->defaultEntry)
            XmListSetKbdItemPos(list, (int)k + 1);
    }
}

// Draws one item again after the default changed. The font follows dir->defaultEntry, so callers
// update that field first. An entry that the list doesn't show is ignored, and the replaced item
// is left unselected.
void relabelEntry(TemplatesDialog *d, int i, TemplateEntry *e)
{
    auto &row = d->shown[i];
    auto it = std::find(row.begin(), row.end(), e);
    if (it == row.end())
        return;
    XmString label = itemLabel(e, e == d->dirs[i]->defaultEntry);
    int position = (int)(it - row.begin()) + 1;
    XmListReplaceItemsPosUnselected(d->lists[i], &label, 1, position);
    XmStringFree(label);
}

// Covers the fields and the tag button. The default toggle and the three action buttons follow
// other rules and are set where those apply.
void setEditable(TemplatesDialog *d, bool on)
{
    XmTextFieldSetEditable(d->nameField, on);
    XmTextFieldSetEditable(d->descField, on);
    XmTextSetEditable(d->text, on);
    XtSetSensitive(d->tagButton, on);
}

void setLabel(Widget w, const char *text)
{
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// Makes list I current: the previous one is deselected and loses its
// highlight.
void makeCurrent(TemplatesDialog *d, int i)
{
    if (d->current == i)
        return;
    // The old list is cleaned up while current still names it. Deselecting there leaves at most
    // one directory list with a selection, the one that selectedEntry reads.
    if (d->current >= 0) {
        XmListDeselectAllItems(d->lists[d->current]);
        Pixel normal = 0;
        XtVaGetValues(d->desk->work, XmNbackground, &normal, nullptr);
        XtVaSetValues(d->lists[d->current], XmNbackground, normal, nullptr);
    }
    d->current = i;
    // With -1 the buttons and fields stay as they are; chooseType resets them itself.
    if (i < 0)
        return;
    XtVaSetValues(d->lists[i], XmNbackground, WhitePixelOfScreen(XtScreen(d->lists[i])), nullptr);
    bool items = !d->shown[i].empty();
    // Removing and marking a default both change the directory's index, so they need a writable
    // directory and at least one item.
    XtSetSensitive(d->removeButton, writable(d->dirs[i]->path) && items);
    XtSetSensitive(d->defaultToggle, writable(d->dirs[i]->path) && items);
    XtSetSensitive(d->addButton, false);
    XtSetSensitive(d->updateButton, false);
    // selectedEntry looks at the new current list, so this has to follow the assignment above.
    // Without a selection there, the fields would go on showing a template of the previous list.
    if (!selectedEntry(d))
        PrjClearTemplateFields(d);
}

// Stores the editor's text in E's file. The string from XmTextGetString is a copy that must be
// released here, whether or not the write succeeded.
bool writeText(TemplatesDialog *d, TemplateEntry *e)
{
    char *text = XmTextGetString(d->text);
    bool ok = PrjWriteTemplateFile(d->desk->dialog, e, text);
    XtFree(text);
    return ok;
}

// The chosen type of the types list: the title, empty fields, no current
// list, every directory listed again.
void chooseType(TemplatesDialog *d, AppFileType *type)
{
    // The type is set before the lists are loaded, because PrjLoadTemplatesTree filters by it.
    d->type = type;
    // The title falls back from the description to the name, and to nothing when there is no type.
    std::string title = std::string("Templates: ") + (type && type->description ? type->description
                                                       : type ? type->name : "");
    XtVaSetValues(XtParent(d->desk->dialog), XmNtitle, title.c_str(), nullptr);
    // Dropping the current list comes before the reload, so that the old list still gets its
    // normal background back.
    makeCurrent(d, -1);
    PrjClearTemplateFields(d);
    for (Widget w : {d->addButton, d->updateButton, d->removeButton, d->defaultToggle})
        XtSetSensitive(w, false);
    for (int i = 0; i < d->dirCount; i++)
        PrjLoadTemplatesTree(d, i);
}

void typeChosen(Widget, XtPointer closure, XtPointer call)
{
    auto *d = static_cast<TemplatesDialog *>(closure);
    auto *cbs = static_cast<XmListCallbackStruct *>(call);
    if (cbs->item_position >= 1 && cbs->item_position <= (int)d->types.size())
        chooseType(d, d->types[cbs->item_position - 1]);
}

// Serves both a single click and a double click. A double click also fills picked, which
// PrjTemplatesDialog treats like OK.
void templateSelected(Widget w, XtPointer closure, XtPointer call)
{
    auto *d = static_cast<TemplatesDialog *>(closure);
    auto *cbs = static_cast<XmListCallbackStruct *>(call);
    int i = listIndex(d, w);
    if (i < 0)
        return;
    // Makes the list current before its template is shown, because PrjShowTemplate compares the
    // entry with the default of the current directory. After a mouse click pressFilter has usually
    // done this already and the call returns early.
    makeCurrent(d, i);
    auto &row = d->shown[i];
    if (cbs->item_position >= 1 && cbs->item_position <= (int)row.size()) {
        PrjShowTemplate(d, row[cbs->item_position - 1]);
        if (cbs->reason == XmCR_DEFAULT_ACTION)
            d->picked = row[cbs->item_position - 1];
    }
}

// A press in a list while the editor holds changes asks first; No
// swallows the press. A press on a directory list makes it current.
void pressFilter(Widget w, XtPointer closure, XEvent *, Boolean *dispatch)
{
    auto *d = static_cast<TemplatesDialog *>(closure);
    // This applies to the types list as well: choosing another type empties the fields, so the
    // question has to come before the list reacts.
    if (d->modified) {
        if (prjConditProc(w, "Question", XJT_CONDIT_QUESTION, "Do you really want to discard changes?") != 1) {
            *dispatch = False;
            return;
        }
        d->modified = false;
        XtSetSensitive(d->updateButton, false);
    }
    int i = listIndex(d, w);
    if (i >= 0)
        makeCurrent(d, i);
}

// Refuses typing while no directory list is current, as there would be no place to store the
// result. Text set by the program passes, because Motif calls this for XmTextSetString too and
// updating is set then.
void refuseWithoutList(Widget, XtPointer closure, XtPointer call)
{
    auto *d = static_cast<TemplatesDialog *>(closure);
    if (d->current < 0 && !d->updating)
        static_cast<XmTextVerifyCallbackStruct *>(call)->doit = False;
}

// Enables the button that fits the edit. A changed name leads to a new template, other changes to
// an update. With "Main" selected, typing "Main2" enables Add, and going back to "Main" disables
// it again.
void fieldChanged(Widget w, XtPointer closure, XtPointer)
{
    auto *d = static_cast<TemplatesDialog *>(closure);
    if (d->updating)
        return;
    d->modified = true;
    TemplateEntry *e = selectedEntry(d);
    if (w == d->nameField) {
        char *name = XmTextFieldGetString(d->nameField);
        XtSetSensitive(d->addButton, !e || strcmp(name, e->name ? e->name : "") != 0);
        // Update needs a selected entry whose file can be written; the name field has no influence
        // on this button.
        XtFree(name);
    } else
        XtSetSensitive(d->updateButton, e && writable(e->file));
}

// Moves the default mark in memory: first off the former default, then onto the selected entry if
// the toggle is on. Switching the toggle off leaves the directory without a default for this type.
void defaultToggled(Widget, XtPointer closure, XtPointer)
{
    auto *d = static_cast<TemplatesDialog *>(closure);
    if (d->updating)
        return;
    TemplateEntry *e = selectedEntry(d);
    if (!e) {
        XtSetSensitive(d->defaultToggle, false);
        return;
    }
    TemplatesIndex *dir = d->dirs[d->current];
    if (TemplateEntry *former = dir->defaultEntry) {
        // Just the mark for the chosen type is cleared. A template bound to two types can stay the
        // default of the other one.
        for (int k = 0; k < former->typeCount; k++)
            if (former->types[k].type == d->type)
                former->types[k].isDefault = 0;
        // Cleared before the item is drawn again, since relabelEntry takes an entry equal to
        // defaultEntry for the bold one.
        dir->defaultEntry = nullptr;
        relabelEntry(d, d->current, former);
    }
    if (XmToggleButtonGetState(d->defaultToggle)) {
        for (int k = 0; k < e->typeCount; k++)
            if (e->types[k].type == d->type)
                e->types[k].isDefault = 1;
        dir->defaultEntry = e;
        relabelEntry(d, d->current, e);
    }
    int position = (int)(std::find(d->shown[d->current].begin(), d->shown[d->current].end(), e) -
                         d->shown[d->current].begin()) + 1;
    // relabelEntry left the item unselected, and the other callbacks find their entry through the
    // selection. False keeps templateSelected from running, which would load the file again over
    // the user's edits.
    XmListSelectPos(d->lists[d->current], position, False);
    d->modified = true;
    XtSetSensitive(d->updateButton, true);
}

// Puts a call of the chosen macro at the insertion point. A name that starts with a lowercase
// letter gets an argument: "date" becomes "$(date $@)", while "FILE" becomes "$(FILE)".
void insertTag(Widget, XtPointer closure, XtPointer)
{
    auto *d = static_cast<TemplatesDialog *>(closure);
    int *positions = nullptr, count = 0;
    Widget list = XjtComboBoxGetList(d->tagCombo);
    if (!list || !XmListGetSelectedPos(list, &positions, &count) || count < 1) {
        XtFree(reinterpret_cast<char *>(positions));
        return;
    }
    // The combo box was filled from macros in its sorted order, so position 1 is macros[0].
    int at = positions[0] - 1;
    XtFree(reinterpret_cast<char *>(positions));
    if (at < 0 || at >= (int)d->macros.size())
        return;
    const char *name = d->macros[at]->name;
    std::string call = std::string("$(") + name + (name[0] >= 'a' && name[0] <= 'z' ? " $@)" : ")");
    XmTextInsert(d->text, XmTextGetInsertionPosition(d->text), const_cast<char *>(call.c_str()));
}

// Switches between the small layout, with the lists and a description line, and the large one with
// types and editor. The shell's height is read before any child is managed or unmanaged, because
// that can resize the shell.
void setExpanded(TemplatesDialog *d, bool on)
{
    Widget shell = XtParent(d->desk->dialog);
    Dimension height = 0;
    XtVaGetValues(shell, XmNheight, &height, nullptr);
    if (on == d->expanded)
        return;
    d->expanded = on;
    if (on) {
        d->collapsedHeight = height;
        XtManageChild(d->typesPane);
        XtManageChild(d->editor);
        XtUnmanageChild(d->descr);
        XtVaSetValues(d->arrow, XmNarrowDirection, XmARROW_DOWN, nullptr);
        // The first time there is no remembered height, so 65 percent of the screen is taken: 650
        // on a screen 1000 pixels high.
        if (!d->expandedHeight)
            d->expandedHeight = (Dimension)(HeightOfScreen(XtScreen(shell)) * 65 / 100);
        XtVaSetValues(shell, XmNheight, d->expandedHeight, nullptr);
        // On the first expansion the selected template is loaded once more into the editor. Later
        // switches leave the fields alone, so edits survive collapsing and expanding.
        if (!d->everExpanded) {
            d->everExpanded = true;
            if (TemplateEntry *e = selectedEntry(d))
                PrjShowTemplate(d, e);
        }
    } else {
        d->expandedHeight = height;
        XtUnmanageChild(d->typesPane);
        XtUnmanageChild(d->editor);
        // The line takes its text from the field and not from the entry, so it also shows a
        // description that was edited but not stored.
        char *description = XmTextFieldGetString(d->descField);
        setLabel(d->descr, description);
        XtFree(description);
        XtManageChild(d->descr);
        XtVaSetValues(d->arrow, XmNarrowDirection, XmARROW_RIGHT, nullptr);
        if (d->collapsedHeight)
            XtVaSetValues(shell, XmNheight, d->collapsedHeight, nullptr);
    }
}

void toggleExpanded(Widget, XtPointer closure, XtPointer)
{
    auto *d = static_cast<TemplatesDialog *>(closure);
    setExpanded(d, !d->expanded);
}

// Runs when the dialog widget is destroyed and releases everything the dialog owns. The map
// entries go first, so that dialogOf can't return the record any more.
void freeDialog(Widget, XtPointer closure, XtPointer)
{
    auto *d = static_cast<TemplatesDialog *>(closure);
    // Several widgets map to the same dialog, so the whole map is searched. erase returns the next
    // iterator, which keeps the loop valid after a removal.
    for (auto it = dialogs.begin(); it != dialogs.end();)
        it = it->second == d ? dialogs.erase(it) : std::next(it);
    ProjectWindow *window = d->window;
    // The window's pointers are cleared before the indexes are freed, and just when they still
    // refer to this dialog's array.
    if (window->self == window && window->templatesDirs == d->dirs) {
        window->templatesDirs = nullptr;
        window->templatesDirCount = 0;
        window->w.templatesDialog = nullptr;
    }
    for (int i = 0; i < d->dirCount; i++)
        PrjFreeTemplatesIndex(d->dirs[i]);
    XtFree(reinterpret_cast<char *>(d->dirs));
    // The map no longer knows this dialog's widgets, so a drag source that can't be resolved
    // belonged to it. A source in another window's dialog still resolves and is kept.
    if (dragSource && dialogOf(dragSource) == nullptr)
        dragSource = nullptr;
    delete d;
}

// Drag source: the selected template's text.
Boolean convertTemplate(Widget dragContext, Atom *, Atom *target, Atom *type, XtPointer *value, unsigned long *length,
                        int *format)
{
    Display *dpy = XtDisplay(dragContext);
    Atom templ = XInternAtom(dpy, kDragTarget, False);
    Atom targets = XInternAtom(dpy, "TARGETS", False);
    if (*target == targets) {
        // The selection mechanism takes format 32 data as an array of longs, which Atom matches.
        // The block comes from XtMalloc because the toolkit releases the value itself.
        auto *atoms = reinterpret_cast<Atom *>(XtMalloc(3 * sizeof(Atom)));
        atoms[0] = targets;
        atoms[1] = XInternAtom(dpy, "TIMESTAMP", False);
        atoms[2] = templ;
        *type = XA_ATOM;
        *value = atoms;
        *length = 3;
        *format = 32;
        return True;
    }
    if (*target != templ)
        return False;
    // The copy includes the closing zero byte, but the reported length leaves it out, so the
    // receiver gets exactly the characters of dragText.
    char *copy = XtMalloc((Cardinal)dragText.size() + 1);
    memcpy(copy, dragText.c_str(), dragText.size() + 1);
    *type = templ;
    *value = copy;
    *length = dragText.size();
    *format = 8;
    return True;
}

void startDrag(Widget w, XEvent *event, String *, Cardinal *)
{
    TemplatesDialog *d = dialogOf(w);
    int i = d ? listIndex(d, w) : -1;
    if (i < 0 || event->type != ButtonPress)
        return;
    // Position 0 means that the pointer is below the last item. The drag takes the item under the
    // pointer, which need not be the selected one.
    int position = XmListYToPos(w, (Position)event->xbutton.y);
    if (position < 1 || position > (int)d->shown[i].size())
        return;
    // Text and source are set before XmDragStart, as the conversion and the drop site checks
    // depend on them.
    dragText = PrjTemplateDragText(d->shown[i][position - 1]);
    dragSource = w;
    Atom templ = XInternAtom(XtDisplay(w), kDragTarget, False);
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNexportTargets, &templ); n++;
    XtSetArg(args[n], XmNnumExportTargets, 1); n++;
    XtSetArg(args[n], XmNdragOperations, XmDROP_COPY | XmDROP_MOVE | XmDROP_LINK); n++;
    XtSetArg(args[n], XmNconvertProc, convertTemplate); n++;
    XmDragStart(w, event, args, n);
}

// Carries the drop's place from dropHere to transferred. It lives on the heap because the data
// arrives after dropHere has returned; transferred deletes it in every case.
struct PendingDrop {
    Widget site;
    int position;
};

// Looks the dialog up again, because time has passed since the drop and the dialog may have gone.
void runDrop(Widget site, int position, const std::string &data)
{
    if (dialogOf(site))
        PrjTemplateDropped(site, data.data(), data.size(), position);
}

void transferred(Widget, XtPointer closure, Atom *, Atom *type, XtPointer value, unsigned long *length, int *format)
{
    auto *drop = static_cast<PendingDrop *>(closure);
    Atom templ = XInternAtom(XtDisplay(drop->site), kDragTarget, False);
    // A failed transfer brings no value or another type; then nothing is scheduled and the cleanup
    // below still runs.
    if (value && *type == templ && *format == 8) {
        Widget site = drop->site;
        int position = drop->position;
        // The bytes are copied with their explicit length, because the value is freed below,
        // before the idle work uses them.
        std::string data(static_cast<const char *>(value), *length);
        XjtWidgetLater(site, xjtWhenIdle, [site, position, data] { runDrop(site, position, data); });
    }
    delete drop;
    XtFree(static_cast<char *>(value));
}

bool offersTemplate(Widget dragContext)
{
    Atom *targets = nullptr;
    Cardinal count = 0;
    XtVaGetValues(dragContext, XmNexportTargets, &targets, XmNnumExportTargets, &count, nullptr);
    Atom templ = XInternAtom(XtDisplay(dragContext), kDragTarget, False);
    for (Cardinal i = 0; i < count; i++)
        if (targets[i] == templ)
            return true;
    return false;
}

// Whether a template dragged over SITE at Y may be dropped there; the
// type list's position under the pointer in *POSITION.
bool acceptsDrop(Widget site, Widget dragContext, Position y, int *position)
{
    TemplatesDialog *d = dialogOf(site);
    if (!d || !offersTemplate(dragContext))
        return false;
    // On the types list the drop needs a type under the pointer. A directory list accepts it at
    // any height and leaves *POSITION untouched.
    if (site == d->typesList) {
        *position = XmListYToPos(site, y);
        return *position >= 1 && *position <= (int)d->types.size();
    }
    int i = listIndex(d, site);
    if (i < 0 || site == dragSource)
        return false;
    std::string parent = d->dirs[i]->path;
    // Cuts the last part off the path: "/a/b" gives "/a". For "/b" the slash is at 0, and the
    // minimum of 1 keeps "/" instead of an empty string.
    parent = parent.substr(0, std::max<size_t>(parent.rfind('/'), 1));
    return writable(parent.c_str());
}

void showDragUnder(Widget site, bool on);

void dropHere(Widget site, XtPointer, XtPointer call)
{
    auto *cbs = static_cast<XmDropProcCallbackStruct *>(call);
    int position = 0;
    // The stipple is removed first, so it goes away whether the drop is accepted or not.
    showDragUnder(site, false);
    bool ok = cbs->dropAction == XmDROP && acceptsDrop(site, cbs->dragContext, cbs->y, &position);
    Arg args[4];
    Cardinal n = 0;
    XmDropTransferEntryRec entry;
    if (ok) {
        auto *drop = new PendingDrop{site, position};
        entry.client_data = drop;
        entry.target = XInternAtom(XtDisplay(site), kDragTarget, False);
        XtSetArg(args[n], XmNdropTransfers, &entry); n++;
        XtSetArg(args[n], XmNnumDropTransfers, 1); n++;
        XtSetArg(args[n], XmNtransferProc, transferred); n++;
    } else {
        // A refused drop must start a transfer as well, with failure as its status, because this
        // is how Motif ends the drag.
        XtSetArg(args[n], XmNtransferStatus, XmTRANSFER_FAILURE); n++;
        XtSetArg(args[n], XmNnumDropTransfers, 0); n++;
    }
    XmDropTransferStart(cbs->dragContext, args, n);
}

// A directory list under a valid drag shows a 50% stipple of its
// foreground; the type under the pointer gets the location cursor.
void showDragUnder(Widget site, bool on)
{
    TemplatesDialog *d = dialogOf(site);
    if (!d || site == d->typesList)
        return;
    // Without a drag the pixmap is set back to unspecified, and the plain background color shows
    // again.
    Pixmap stipple = XmUNSPECIFIED_PIXMAP;
    if (on) {
        Pixel fg = 0, bg = 0;
        XtVaGetValues(site, XmNforeground, &fg, XmNbackground, &bg, nullptr);
        stipple = XmGetPixmap(XtScreen(site), const_cast<char *>("50_foreground"), fg, bg);
    }
    Pixmap old = XmUNSPECIFIED_PIXMAP;
    // The previous pixmap is fetched before the new one is set and released afterwards, when the
    // widget has stopped using it.
    XtVaGetValues(site, XmNbackgroundPixmap, &old, nullptr);
    XtVaSetValues(site, XmNbackgroundPixmap, stipple, nullptr);
    if (old != XmUNSPECIFIED_PIXMAP && old != stipple)
        XmDestroyPixmap(XtScreen(site), old);
    // Width and height 0 reach to the window's edges, and True asks for an expose event, so the
    // list draws its items again over the new background. An unrealized list has no window to
    // clear.
    if (XtIsRealized(site))
        XClearArea(XtDisplay(site), XtWindow(site), 0, 0, 0, 0, True);
}

// Runs for each motion of a drag over the site. Leaving counts as invalid, which also takes the
// stipple away.
void dragOver(Widget site, XtPointer, XtPointer call)
{
    auto *cbs = static_cast<XmDragProcCallbackStruct *>(call);
    int position = 0;
    bool valid = cbs->reason != XmCR_DROP_SITE_LEAVE_MESSAGE &&
                 acceptsDrop(site, cbs->dragContext, cbs->y, &position);
    cbs->dropSiteStatus = valid ? XmVALID_DROP_SITE : XmINVALID_DROP_SITE;
    showDragUnder(site, valid);
    // The position is above 0 for the types list alone, so the keyboard cursor follows the pointer
    // there and stays put in directory lists.
    if (valid && position > 0)
        XmListSetKbdItemPos(site, position);
}

void registerDropSite(Widget w)
{
    static Atom templ;
    templ = XInternAtom(XtDisplay(w), kDragTarget, False);
    Arg args[6];
    Cardinal n = 0;
    XtSetArg(args[n], XmNimportTargets, &templ); n++;
    XtSetArg(args[n], XmNnumImportTargets, 1); n++;
    XtSetArg(args[n], XmNdropSiteOperations, XmDROP_COPY | XmDROP_MOVE | XmDROP_LINK); n++;
    XtSetArg(args[n], XmNdropProc, dropHere); n++;
    XtSetArg(args[n], XmNdragProc, dragOver); n++;
    // Motif's own drag-under effect is switched off, since showDragUnder draws one.
    XtSetArg(args[n], XmNanimationStyle, XmDRAG_UNDER_NONE); n++;
    XmDropSiteRegister(w, args, n);
}

void closedByWindowManager(Widget, XtPointer closure, XtPointer)
{
    static_cast<TemplatesDialog *>(closure)->closed = true;
}

// Creates a titled list and connects it with the dialog: map entry, press filter and drop site.
// The title and the list are not placed yet; callers do this with attach.
Widget scrolledList(TemplatesDialog *d, Widget parent, const char *title, Widget *label)
{
    *label = XtVaCreateManagedWidget("title", xmLabelWidgetClass, parent, XmNalignment, XmALIGNMENT_BEGINNING,
                                     nullptr);
    setLabel(*label, title);
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNvisibleItemCount, 6); n++;
    XtSetArg(args[n], XmNselectionPolicy, XmBROWSE_SELECT); n++;
    XtSetArg(args[n], XmNscrollBarDisplayPolicy, XmSTATIC); n++;
    Widget list = XmCreateScrolledList(parent, const_cast<char *>("list"), args, n);
    XtManageChild(list);
    dialogs[list] = d;
    // The handler goes to the head of the queue so that it runs before the list's translations and
    // can hold the event back. Keys are included because they can change the selection too.
    XtInsertEventHandler(list, ButtonPressMask | KeyPressMask, False, pressFilter, d, XtListHead);
    registerDropSite(list);
    return list;
}

// Places W under ABOVE, or at the top of the form for NULL, in the columns LEFT to RIGHT. A
// scrolled list is no child of the form itself, so its scrolled window gets the attachments. With
// two directories the fraction base is 200; the second list has left 1, right 2 and base 1, which
// gives positions 100 to 200, the right half.
void attach(Widget w, Widget above, int left, int right, int base)
{
    XtVaSetValues(XtParent(w) && XmIsScrolledWindow(XtParent(w)) ? XtParent(w) : w, XmNtopAttachment,
                  above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above, XmNleftAttachment, XmATTACH_POSITION,
                  XmNleftPosition, left * 100 / base, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition,
                  right * 100 / base, XmNleftOffset, 5, XmNrightOffset, 5, XmNtopOffset, 4, nullptr);
}

Widget button(Widget parent, const char *label, XtCallbackProc proc, XtPointer closure)
{
    Widget b = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, parent, nullptr);
    setLabel(b, label);
    XtAddCallback(b, XmNactivateCallback, proc, closure);
    return b;
}

// Builds the widgets once per window. The types pane and the editor are created unmanaged, so the
// dialog opens in its small layout. The callbacks receive the record itself, which therefore has
// to stay at its address until freeDialog.
TemplatesDialog *createDialog(Widget parent, ProjectWindow *window)
{
    TemplatesIndex **dirs = nullptr;
    int count = PrjTemplatesDirs(window, &dirs);
    XjtDesk *desk = nullptr;
    CreateDesk(parent, 5, 5, "Templates Binding|TemplatesBinding", &desk);
    if (!desk || count <= 0)
        return nullptr;
    auto *d = new TemplatesDialog;
    d->window = window;
    d->desk = desk;
    d->dirs = dirs;
    d->dirCount = count;
    d->lists.resize(count);
    d->shown.resize(count);
    for (int i = 0; i < count; i++) {
        dirs[i]->dialog = d;
    }
    Widget work = desk->work;
    // Left: the editable file types, hidden until Customize.
    d->typesPane = XtVaCreateWidget("typesPane", xmFormWidgetClass, work, XmNtopAttachment, XmATTACH_FORM,
                                    XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                    XmNwidth, 160, nullptr);
    Widget label = nullptr;
    d->typesList = scrolledList(d, d->typesPane, "Types:", &label);
    attach(label, nullptr, 0, 1, 1);
    attach(d->typesList, label, 0, 1, 1);
    XtVaSetValues(XtParent(d->typesList), XmNbottomAttachment, XmATTACH_FORM, nullptr);
    // Without a configuration the types list stays empty, and no type is chosen at the end.
    if (appConfig)
        for (int i = 0; i < appConfig->fileTypeCount; i++)
            if (AppFileType *t = appConfig->fileTypes[i]; t && (t->flags & APP_FT_EDITABLE))
                d->types.push_back(t);
    // Sorted before the items are added, because typeChosen turns a list position straight into an
    // index of types.
    std::stable_sort(d->types.begin(), d->types.end(), [](AppFileType *a, AppFileType *b) {
        return strcmp(a->description ? a->description : a->name, b->description ? b->description : b->name) < 0;
    });
    for (AppFileType *t : d->types) {
        XmString s = XmStringCreateLocalized(t->description ? t->description : t->name);
        XmListAddItemUnselected(d->typesList, s, 0);
        XmStringFree(s);
    }
    XtAddCallback(d->typesList, XmNbrowseSelectionCallback, typeChosen, d);

    // Right: one list per directory side by side, Customize and Descr.
    d->templatesForm = XtVaCreateManagedWidget("templates", xmFormWidgetClass, work, XmNtopAttachment,
                                               XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                               d->typesPane, XmNrightAttachment, XmATTACH_FORM, XmNfractionBase,
                                               count * 100, nullptr);
    for (int i = 0; i < count; i++) {
        Widget title = nullptr;
        Widget list = scrolledList(d, d->templatesForm, dirs[i]->label, &title);
        attach(title, nullptr, i, i + 1, 1);
        attach(list, title, i, i + 1, 1);
        d->lists[i] = list;
        dirs[i]->tree = list;
        XtAddCallback(list, XmNbrowseSelectionCallback, templateSelected, d);
        XtAddCallback(list, XmNdefaultActionCallback, templateSelected, d);
        static XtActionsRec actions[] = {{const_cast<char *>("PrjTemplateDrag"), startDrag}};
        // Actions belong to the application context, not to a widget, so they are registered once
        // for all lists and dialogs.
        static bool added;
        if (!added) {
            XtAppAddActions(XtWidgetToApplicationContext(list), actions, 1);
            added = true;
        }
        XtOverrideTranslations(list, XtParseTranslationTable("<Btn2Down>: PrjTemplateDrag()"));
    }
    d->arrow = XtVaCreateManagedWidget("arrow", xmArrowButtonWidgetClass, d->templatesForm, XmNarrowDirection,
                                       XmARROW_RIGHT, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                                       XtParent(d->lists[0]), XmNtopOffset, 6, XmNleftAttachment, XmATTACH_FORM,
                                       XmNleftOffset, 5, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtAddCallback(d->arrow, XmNactivateCallback, toggleExpanded, d);
    Widget customize = button(d->templatesForm, "Customize", toggleExpanded, d);
    XtVaSetValues(customize, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, d->arrow, XmNleftAttachment,
                  XmATTACH_WIDGET, XmNleftWidget, d->arrow, XmNleftOffset, 5, nullptr);
    d->descr = XtVaCreateManagedWidget("Descr", xmLabelWidgetClass, d->templatesForm, XmNalignment,
                                       XmALIGNMENT_END, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget,
                                       d->arrow, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, customize,
                                       XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 5, nullptr);
    setLabel(d->descr, " ");

    // Below: the editor, hidden until Customize.
    d->editor = XtVaCreateWidget("editor", xmFormWidgetClass, work, XmNtopAttachment, XmATTACH_WIDGET,
                                 XmNtopWidget, d->templatesForm, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                 d->typesPane, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment,
                                 XmATTACH_FORM, XmNfractionBase, 7, nullptr);
    // The index of a name is passed as closure and selects the case in PrjTemplateButton, so both
    // must keep the same order. In the base of 7, Add covers 1 to 2, Update 3 to 4 and Remove 5 to
    // 6.
    const char *names[] = {"Add", "Update", "Remove"};
    Widget *buttons[] = {&d->addButton, &d->updateButton, &d->removeButton};
    for (int i = 0; i < 3; i++) {
        *buttons[i] = button(d->editor, names[i], PrjTemplateButton, (XtPointer)(long)i);
        XtVaSetValues(*buttons[i], XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 4, XmNleftAttachment,
                      XmATTACH_POSITION, XmNleftPosition, 1 + 2 * i, XmNrightAttachment, XmATTACH_POSITION,
                      XmNrightPosition, 2 + 2 * i, nullptr);
        XtSetSensitive(*buttons[i], false);
    }
    Widget sep = XtVaCreateManagedWidget("sep", xmSeparatorWidgetClass, d->editor, XmNtopAttachment,
                                         XmATTACH_WIDGET, XmNtopWidget, d->addButton, XmNtopOffset, 4,
                                         XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget nameLabel = XtVaCreateManagedWidget("nameLabel", xmLabelWidgetClass, d->editor, XmNtopAttachment,
                                               XmATTACH_WIDGET, XmNtopWidget, sep, XmNtopOffset, 8,
                                               XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 5, nullptr);
    setLabel(nameLabel, "Name:");
    d->nameField = XtVaCreateManagedWidget("name", xmTextFieldWidgetClass, d->editor, XmNcolumns, 10,
                                           XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, sep, XmNtopOffset, 4,
                                           XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, nameLabel, nullptr);
    Widget descLabel = XtVaCreateManagedWidget("descLabel", xmLabelWidgetClass, d->editor, XmNtopAttachment,
                                               XmATTACH_WIDGET, XmNtopWidget, sep, XmNtopOffset, 8,
                                               XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, d->nameField,
                                               XmNleftOffset, 8, nullptr);
    setLabel(descLabel, "Description:");
    d->descField = XtVaCreateManagedWidget("description", xmTextFieldWidgetClass, d->editor, XmNtopAttachment,
                                           XmATTACH_WIDGET, XmNtopWidget, sep, XmNtopOffset, 4, XmNleftAttachment,
                                           XmATTACH_WIDGET, XmNleftWidget, descLabel, XmNrightAttachment,
                                           XmATTACH_FORM, XmNrightOffset, 5, nullptr);
    d->defaultToggle = XtVaCreateManagedWidget("default", xmToggleButtonWidgetClass, d->editor, XmNtopAttachment,
                                               XmATTACH_WIDGET, XmNtopWidget, d->nameField, XmNtopOffset, 4,
                                               XmNleftAttachment, XmATTACH_FORM, nullptr);
    setLabel(d->defaultToggle, "Use as default template");
    XtSetSensitive(d->defaultToggle, false);
    XtAddCallback(d->defaultToggle, XmNvalueChangedCallback, defaultToggled, d);
    d->tagButton = button(d->editor, "Insert Tag:", insertTag, d);
    XtVaSetValues(d->tagButton, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, d->nameField, XmNtopOffset, 4,
                  XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, d->defaultToggle, XmNleftOffset, 12, nullptr);
    Arg args[6];
    Cardinal n = 0;
    XtSetArg(args[n], XmNcomboBoxType, XjtDROP_DOWN_LIST); n++;
    XtSetArg(args[n], XmNvisibleItemCount, 8); n++;
    d->tagCombo = XjtCreateComboBox(d->editor, const_cast<char *>("tags"), args, n);
    XtVaSetValues(d->tagCombo, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, d->nameField, XmNtopOffset, 4,
                  XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, d->tagButton, XmNleftOffset, 4,
                  XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 5, nullptr);
    for (templ_macro *m = PrjTemplateMacros(); m; m = m->next)
        d->macros.push_back(m);
    // The combo box items are added in this order, which insertTag relies on.
    std::stable_sort(d->macros.begin(), d->macros.end(), [](templ_macro *a, templ_macro *b) {
        return strcmp(a->description ? a->description : a->name, b->description ? b->description : b->name) < 0;
    });
    for (templ_macro *m : d->macros) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(m->description ? m->description : m->name));
        XjtComboBoxAddItem(d->tagCombo, s, 0, False);
        XmStringFree(s);
    }
    XtManageChild(d->tagCombo);
    n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
    XtSetArg(args[n], XmNrows, 10); n++;
    XtSetArg(args[n], XmNcolumns, 60); n++;
    d->text = XmCreateScrolledText(d->editor, const_cast<char *>("text"), args, n);
    XtVaSetValues(XtParent(d->text), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, d->tagCombo, XmNtopOffset, 4,
                  XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 5, XmNrightAttachment, XmATTACH_FORM,
                  XmNrightOffset, 5, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 4, nullptr);
    XtManageChild(d->text);
    // The three fields share two callbacks: the first can refuse an edit, the second reacts once
    // it has happened.
    for (Widget field : {d->nameField, d->descField, d->text}) {
        XtAddCallback(field, XmNmodifyVerifyCallback, refuseWithoutList, d);
        XtAddCallback(field, XmNvalueChangedCallback, fieldChanged, d);
    }
    dialogs[desk->dialog] = d;
    dialogs[d->typesList] = d;
    OpenDeskExt(desk, "&OK\0&Cancel\0&Help", 3);
    Widget shell = XtParent(desk->dialog);
    XtVaSetValues(desk->dialog, XmNdialogStyle, XmDIALOG_MODELESS, nullptr);
    // Closing through the window manager hides the shell and keeps the record for the next
    // opening. The width is 60 percent of the screen, so 960 of 1600 pixels.
    XtVaSetValues(shell, XmNdeleteResponse, XmUNMAP, XmNwidth, (Dimension)(WidthOfScreen(XtScreen(shell)) * 60 / 100),
                  nullptr);
    XtAddCallback(shell, XmNpopdownCallback, closedByWindowManager, d);
    XtAddCallback(desk->dialog, XmNdestroyCallback, freeDialog, d);
    window->w.templatesDialog = desk->dialog;
    if (!d->types.empty()) {
        // False suppresses the selection callback, so chooseType is called directly.
        XmListSelectPos(d->typesList, 1, False);
        chooseType(d, d->types[0]);
    }
    return d;
}

// The default template of the first directory that has one, from the
// last directory back, becomes current with its list focused.
void focusDefault(TemplatesDialog *d)
{
    for (int i = d->dirCount - 1; i >= 0; i--) {
        TemplateEntry *e = d->dirs[i]->defaultEntry;
        if (!e)
            continue;
        auto &row = d->shown[i];
        int position = (int)(std::find(row.begin(), row.end(), e) - row.begin()) + 1;
        // The list becomes current without a selection, so the fields are emptied. The default has
        // the keyboard cursor, but it is not yet what selectedEntry returns.
        makeCurrent(d, i);
        XmListSetKbdItemPos(d->lists[i], position);
        XmProcessTraversal(d->lists[i], XmTRAVERSE_CURRENT);
        return;
    }
}

// OK: the double-clicked template, else the current list's selection;
// unsaved changes are offered for saving first. NULL rings the bell.
TemplateEntry *chosenEntry(TemplatesDialog *d)
{
    // picked is set by templateSelected on a double click and wins over the selection; this path
    // returns without the question about changes.
    if (d->picked)
        return d->picked;
    TemplateEntry *e = selectedEntry(d);
    if (!e) {
        XjtBell(d->desk->dialog);
        return nullptr;
    }
    if (d->modified) {
        TemplatesIndex *dir = d->dirs[d->current];
        PrjWriteTemplatesIndex(dir);
        char question[PRJ_PATH_MAX + 256];
        snprintf(question, sizeof question, "%s template ^b`%s'^b was changed.\nDo you want to save changes?",
                 dir->label, e->name ? e->name : "");
        if (prjConditProc(d->desk->dialog, "Question", XJT_CONDIT_QUESTION, question) == 1)
            writeText(d, e);
    }
    return e;
}

void markGone(Widget, XtPointer flag, XtPointer) { *static_cast<bool *>(flag) = true; }

} // namespace

// Shows the window's dialog, creating it at the first call. With a NULL TYPE an existing dialog
// keeps its type and a new one starts with the first type in the list. The result is NULL when the
// window record is not valid or the dialog can't be built.
TemplatesDialog *PrjOpenTemplatesDialog(Widget parent, ProjectWindow *window, AppFileType *type)
{
    if (!window || window->self != window)
        return nullptr;
    PrjBusyCursor busy(parent ? parent : window->w.shell);
    TemplatesDialog *d = window->w.templatesDialog ? dialogOf(window->w.templatesDialog) : nullptr;
    if (d) {
        XtManageChild(d->desk->dialog);
        // Files and indexes may have changed while the dialog was hidden, so the lists are loaded
        // again.
        for (int i = 0; i < d->dirCount; i++)
            PrjLoadTemplatesTree(d, i);
    } else if (!(d = createDialog(window->w.shell, window)))
        return nullptr;
    d->picked = nullptr;
    // Hiding the dialog also pops its shell down, which sets this flag. It has to be cleared here,
    // or the next wait would end at once.
    d->closed = false;
    setLabel(d->descr, " ");
    if (type) {
        auto it = std::find(d->types.begin(), d->types.end(), type);
        if (it != d->types.end()) {
            int position = (int)(it - d->types.begin()) + 1;
            XmListSelectPos(d->typesList, position, False);
            // Scrolls the list so that the chosen type is the last visible one.
            XmListSetBottomPos(d->typesList, position);
        }
        chooseType(d, type);
    }
    focusDefault(d);
    return d;
}

// Waits until a template is chosen and returns its file, with its name in *NAME. Both strings are
// new copies that the caller frees with XtFree. Cancelling, closing or destroying the dialog gives
// NULL, and *NAME is NULL then as well.
char *PrjTemplatesDialog(Widget parent, ProjectWindow *window, AppFileType *type, char **name)
{
    if (name)
        *name = nullptr;
    TemplatesDialog *d = PrjOpenTemplatesDialog(parent, window, type);
    if (!d || d->waiting)
        return nullptr;
    XjtDesk *desk = d->desk;
    Widget dialog = desk->dialog;
    bool gone = false;
    // The dialog can be destroyed while UseDesk handles events. This callback reports it through a
    // local variable, so it must be removed before a normal return.
    XtAddCallback(dialog, XmNdestroyCallback, markGone, &gone);
    d->waiting = true;
    TemplateEntry *chosen = nullptr;
    for (;;) {
        int answer = UseDesk(desk, nullptr);
        // gone is tested first because freeDialog has deleted the record by then, and reading
        // d->closed would touch freed memory.
        if (gone || answer == -1 || answer == 2 || d->closed || !XtIsManaged(dialog))
            break;
        // If chosenEntry finds no template, the loop goes on and the dialog stays open.
        if (answer == 1 || d->picked) {
            if ((chosen = chosenEntry(d)))
                break;
        }
    }
    if (gone)
        return nullptr;
    XtRemoveCallback(dialog, XmNdestroyCallback, markGone, &gone);
    d->waiting = false;
    d->modified = false;
    d->picked = nullptr;
    XtUnmanageChild(dialog);
    if (!chosen)
        return nullptr;
    if (name)
        *name = XtNewString(chosen->name ? chosen->name : "");
    return XtNewString(chosen->file);
}

// Empties the fields without marking them as modified. The former value of updating is restored
// instead of false, because PrjShowTemplate calls this while it is filling the fields itself.
void PrjClearTemplateFields(TemplatesDialog *d)
{
    bool was = d->updating;
    d->updating = true;
    XmTextFieldSetString(d->nameField, const_cast<char *>(""));
    XmTextFieldSetString(d->descField, const_cast<char *>(""));
    XmTextSetString(d->text, const_cast<char *>(""));
    XmToggleButtonSetState(d->defaultToggle, False, False);
    d->updating = was;
}

// Loads E into the editor. updating stays set until the end, so that the callbacks neither refuse
// the text nor count it as an edit.
void PrjShowTemplate(TemplatesDialog *d, TemplateEntry *e)
{
    d->updating = true;
    PrjClearTemplateFields(d);
    d->updating = true;
    bool canWrite = writable(e->file);
    // The toggle's state is set when the toggle is usable; otherwise it stays off, as cleared
    // above. The last argument False avoids a call of defaultToggled, which would move the default
    // mark.
    if (canWrite && d->current >= 0 && XtIsSensitive(d->defaultToggle))
        XmToggleButtonSetState(d->defaultToggle, d->dirs[d->current]->defaultEntry == e, False);
    if (!canWrite)
        XtSetSensitive(d->defaultToggle, False);
    setLabel(d->descr, e->description ? e->description : " ");
    setEditable(d, canWrite);
    XmTextFieldSetString(d->nameField, e->name ? e->name : const_cast<char *>(""));
    XmTextFieldSetString(d->descField, e->description ? e->description : const_cast<char *>(""));
    // A file that can't be opened gives an empty text.
    std::ifstream in(e->file);
    std::string text, line;
    while (std::getline(in, line)) {
        // Lines are cut to 4095 bytes for the editor: a line of 5000 loses its last 905. A last
        // line without a line end gets one.
        if (line.size() > 4095)
            line.resize(4095);
        text += line + "\n";
    }
    // Redrawing is held back until the text and the insertion point are set, which avoids showing
    // the steps between.
    XmTextDisableRedisplay(d->text);
    XmTextSetString(d->text, const_cast<char *>(text.c_str()));
    XmTextSetInsertionPosition(d->text, 0);
    XmTextEnableRedisplay(d->text);
    d->updating = false;
}

// Carries out Add, Update or Remove on the current list, chosen by WHICH. Each case keeps the
// index, the row in shown and the list widget in step, because positions are translated between
// them everywhere else.
void PrjTemplateButton(Widget button, XtPointer which, XtPointer)
{
    TemplatesDialog *d = dialogOf(button);
    if (!d || d->current < 0)
        return;
    TemplatesIndex *dir = d->dirs[d->current];
    Widget list = d->lists[d->current];
    TemplateEntry *e = selectedEntry(d);
    switch ((int)(long)which) {
    case 0: { // Add
        char *raw = XmTextFieldGetString(d->nameField);
        std::string name = raw;
        XtFree(raw);
        // Strips blanks at both ends: "  Main " becomes "Main". In a name of blanks alone the
        // first search finds nothing, so everything is erased; the second then gives npos, and
        // npos + 1 = 0 is a valid start.
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        if (name.empty()) {
            XjtBell(d->nameField);
            XmProcessTraversal(d->nameField, XmTRAVERSE_CURRENT);
            return;
        }
        // The directory is created on demand. It is tested again afterwards, because an existing
        // one may still be read-only.
        if (PrjMakeDirectories(d->desk->dialog, d->window, False, dir->path, 0770) != 0 || !writable(dir->path)) {
            char message[PRJ_PATH_MAX + 256];
            snprintf(message, sizeof message, "Can't create templates into\n^b`%s'^b:%s", dir->path,
                     strerror(errno ? errno : EACCES));
            prjConditProc(d->desk->dialog, "Error", XJT_CONDIT_ERROR, message);
            XtSetSensitive(d->addButton, false);
            return;
        }
        char directory[PRJ_PATH_MAX], pattern[PRJ_PATH_MAX] = "*", chosen[PRJ_PATH_MAX + 16];
        snprintf(directory, sizeof directory, "%s", dir->path);
        // Proposes a name made from the type: for a type "C" in "/a/b" this is "/a/b/C-New".
        snprintf(chosen, sizeof chosen, "%s/%s-New", dir->path, d->type ? d->type->name : "");
        if (!prjFileSelectionProc ||
            !prjFileSelectionProc(d->desk->dialog, "Select a File Name", 0, "*", directory, pattern, chosen) ||
            !chosen[0])
            return;
        // A relative answer is taken from the template directory, not from the process's current
        // one.
        std::string file = chosen[0] == '/' ? chosen : std::string(dir->path) + "/" + chosen;
        struct stat st;
        // lstat also finds a symbolic link whose target is missing, so such a link is asked about
        // too.
        if (lstat(file.c_str(), &st) == 0) {
            std::string question = "File ^b`" + file + "'^b exists.\nDo you want to overwrite it?";
            if (prjConditProc(d->desk->dialog, "Question", XJT_CONDIT_QUESTION, question.c_str()) != 1)
                return;
            // An entry that already uses this file is removed, so that the index doesn't end up
            // with two entries for one file. The row and the default let go of it first, and the
            // loop ends because the entry array has changed.
            for (int k = 0; k < dir->entryCount; k++)
                if (file == dir->entries[k]->file) {
                    auto &row = d->shown[d->current];
                    auto at = std::find(row.begin(), row.end(), dir->entries[k]);
                    if (at != row.end()) {
                        XmListDeletePos(list, (int)(at - row.begin()) + 1);
                        row.erase(at);
                    }
                    if (dir->defaultEntry == dir->entries[k])
                        dir->defaultEntry = nullptr;
                    PrjRemoveTemplateEntry(dir->entries[k], False);
                    break;
                }
        }
        // The zeroed memory leaves the default mark of the new entry off. Its strings are
        // allocated with XtNewString, as Update later releases the description with XtFree.
        auto *entry = reinterpret_cast<TemplateEntry *>(XtCalloc(1, sizeof(TemplateEntry)));
        entry->index = dir;
        entry->name = XtNewString(name.c_str());
        entry->file = XtNewString(file.c_str());
        char *description = XmTextFieldGetString(d->descField);
        entry->description = description[0] ? XtNewString(description) : nullptr;
        XtFree(description);
        if (d->type) {
            entry->types = reinterpret_cast<TemplateType *>(XtCalloc(1, sizeof(TemplateType)));
            entry->types[0].type = d->type;
            entry->typeCount = 1;
        }
        dir->entries = reinterpret_cast<TemplateEntry **>(
            XtRealloc(reinterpret_cast<char *>(dir->entries), sizeof(TemplateEntry *) * (dir->entryCount + 1)));
        dir->entries[dir->entryCount++] = entry;
        // Index and text are written before the list is loaded again, because loading begins with
        // a refresh of the index.
        PrjWriteTemplatesIndex(dir);
        writeText(d, entry);
        PrjLoadTemplatesTree(d, d->current);
        auto &row = d->shown[d->current];
        int position = (int)(std::find(row.begin(), row.end(), entry) - row.begin()) + 1;
        // The callback is not run, so the buttons are set by hand below. The fields already hold
        // the new template's values.
        XmListSelectPos(list, position, False);
        XtSetSensitive(d->removeButton, true);
        XtSetSensitive(d->defaultToggle, true);
        XtSetSensitive(d->addButton, false);
        d->modified = false;
        break;
    }
    // Stores description and text. The name field is not read; a new name is a matter for Add.
    case 1: { // Update
        if (!e)
            return;
        char *description = XmTextFieldGetString(d->descField);
        XtFree(e->description);
        e->description = description[0] ? XtNewString(description) : nullptr;
        XtFree(description);
        PrjWriteTemplatesIndex(dir);
        writeText(d, e);
        d->modified = false;
        XtSetSensitive(d->updateButton, false);
        break;
    }
    case 2: { // Remove
        if (!e || prjConditProc(d->desk->dialog, "Question", XJT_CONDIT_QUESTION,
                                "Are you sure you want to delete this template?") != 1)
            return;
        unlink(e->file);
        // The entry leaves the list widget, the row and the default before it is removed from the
        // index, so none of them keeps a pointer to it.
        auto &row = d->shown[d->current];
        auto at = std::find(row.begin(), row.end(), e);
        if (at != row.end()) {
            XmListDeletePos(list, (int)(at - row.begin()) + 1);
            row.erase(at);
        }
        if (dir->defaultEntry == e)
            dir->defaultEntry = nullptr;
        PrjRemoveTemplateEntry(e, False);
        PrjWriteTemplatesIndex(dir);
        PrjClearTemplateFields(d);
        d->modified = false;
        // Another template in the list can still be removed after it is selected; an empty list
        // has nothing to offer.
        XtSetSensitive(d->removeButton, !row.empty());
        XtSetSensitive(d->updateButton, false);
        break;
    }
    }
}

// Handles dropped template text: on the types list it binds the template to the type at POSITION,
// counted from 1, and on a directory list it copies the template there. Returns 0 when nothing was
// done, for example when the text can't be parsed.
int PrjTemplateDropped(Widget site, const char *data, size_t length, int position)
{
    TemplatesDialog *d = dialogOf(site);
    PrjTemplateDrag drag;
    if (!d || !PrjParseTemplateDrag(data, length, &drag))
        return 0;
    if (site == d->typesList) {
        if (position < 1 || position > (int)d->types.size())
            return 0;
        int changed = PrjTemplateDropBind(d->dirs, d->dirCount, drag, d->types[position - 1]);
        // The directory lists show templates of the chosen type alone, so they need loading again
        // just when that type was the one bound. Binding can touch any directory, hence the loop.
        if (changed && d->types[position - 1] == d->type)
            for (int i = 0; i < d->dirCount; i++)
                PrjLoadTemplatesTree(d, i);
        return changed;
    }
    int i = listIndex(d, site);
    if (i < 0)
        return 0;
    int copied = PrjTemplateDropCopy(d->desk->dialog, d->window, d->dirs[i], drag);
    // A copy changes the target directory, so its list alone is loaded again.
    if (copied)
        PrjLoadTemplatesTree(d, i);
    return copied;
}
