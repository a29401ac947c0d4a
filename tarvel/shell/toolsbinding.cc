// The "Tools Binding" window: which of a project's tools its files use,
// pruning unused ones and switching tools to alternatives of the same kind
// (the same standard macro).
#include "toolcnf.h"

#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_writer.h"
#include "toolkit/desk.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winstate.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/PushB.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Finds which project tools the build commands and file actions refer to and lets the user edit
// that list. AppShowToolsBinding keeps a Binding on its stack; collect makes a Row for each
// project tool and marks those whose make macro turns up in a command. Tree items carry Row
// pointers as client data, so the callbacks edit the rows, while the project's tool array stays as
// collect left it. After OK with a change, apply turns the rows into a new tool array and writes
// the project model. Collecting must come before the lists are filled; apply needs the rows but no
// list widgets.
const char *kUsedXpm[] = {"12 12 3 1", "  c None", ". c #008000", "+ c #004000",
                          "            ", "          .+", "         .+ ", "        .+  ", "  .+    .+  ",
                          " .++.  .+   ", "  .++..+    ", "   .+++     ", "    .+      ", "     +      ",
                          "            ", "            "};

// The item stays null until showRow has put the row into the tree. Replace exchanges the tool
// pointer but leaves the item and the mark with the row, so the mark describes the macro's use
// rather than one particular tool.
struct Row {
    t_node *item = nullptr;
    IDECfgTool *tool = nullptr;
    bool inUse = false;
};

struct Binding {
    AppToolsProject *project;
    // The rows are held by pointer because the tree items keep their addresses, which must survive
    // growth of the vector.
    std::vector<std::unique_ptr<Row>> rows;
    std::vector<std::unique_ptr<Row>> alternatives;
    Widget used = nullptr, others = nullptr, remove = nullptr, replace = nullptr;
    XjtIcon *mark = nullptr;
    // Set by Remove and Replace; without it OK applies nothing.
    bool changed = false;

    // True for an empty list too, which is why collect also tests that there are rows before it
    // stops early.
    bool allMarked() const
    {
        for (const auto &r : rows)
            if (!r->inUse)
                return false;
        return true;
    }

    // Matches the same object or an equal nonzero serial, so a distinct copy of a tool can find
    // its row. A serial of 0 matches nothing but the object itself.
    Row *rowOf(const IDECfgTool *tool)
    {
        for (auto &r : rows)
            if (r->tool == tool || (r->tool->serial && r->tool->serial == tool->serial))
                return r.get();
        return nullptr;
    }

    // Takes NULL because rowOf finds nothing for a depend tool without a row.
    void markRow(Row *row)
    {
        if (!row || row->inUse)
            return;
        // Marked before the recursion, so tools that depend on each other in a circle end at the
        // test above.
        row->inUse = true;
        for (int k = 0; row->tool->dependTools && k < row->tool->dependCount; k++)
            markRow(rowOf(row->tool->dependTools[k]));
    }

    // A global tool the project lacks: a copy joins the project and a row
    // (with its depend tools not yet listed).
    Row *addGlobal(IDECfgTool *global)
    {
        if (Row *r = rowOf(global))
            return r;
        // This runs while collecting, so the copy is in the project's array before the window
        // opens. The optional addTool hook is called once the array already holds it.
        AppToolsProject *p = project;
        IDECfgTool *copy = IDECfgNewTool(global);
        p->tools = reinterpret_cast<IDECfgTool **>(XtRealloc(reinterpret_cast<char *>(p->tools),
                                                             static_cast<Cardinal>((p->toolCount + 1) * sizeof(IDECfgTool *))));
        p->tools[p->toolCount++] = copy;
        if (p->addTool)
            p->addTool(p, copy);
        auto row = std::make_unique<Row>();
        row->tool = copy;
        // The plain pointer is taken before the move, which leaves the unique_ptr empty; the row
        // itself stays at the same address.
        Row *added = row.get();
        rows.push_back(std::move(row));
        // The depend tools get their rows before the caller marks the returned row, so that
        // markRow can look them up.
        for (int k = 0; global->dependTools && k < global->dependCount; k++)
            addGlobal(global->dependTools[k]);
        return added;
    }

    // Takes the names between "$(" and the next ")" and compares them exactly with the tools'
    // standard macros: "$(CC) $(CFLAGS) -c" yields CC and then CFLAGS. NULL text does nothing, and
    // a reference without a closing bracket ends the scan.
    void examine(const char *text)
    {
        for (const char *p = text ? strstr(text, "$(") : nullptr; p; p = strstr(p, "$(")) {
            const char *close = strchr(p + 2, ')');
            if (!close)
                return;
            std::string name(p + 2, close);
            p = close + 1;
            if (name.empty())
                continue;
            bool matched = false;
            // There is no stop at the first match: project tools that share the macro are marked
            // together.
            for (size_t i = 0; i < rows.size(); i++)
                if (rows[i]->tool->stdMacro && name == rows[i]->tool->stdMacro) {
                    markRow(rows[i].get());
                    matched = true;
                }
            // A project tool with the macro takes precedence; the global configuration is searched
            // when the project has none, and there the first match wins.
            if (matched || !appConfig)
                continue;
            for (int i = 0; i < appConfig->toolCount; i++) {
                IDECfgTool *g = appConfig->tools[i];
                if (g->stdMacro && name == g->stdMacro) {
                    markRow(addGlobal(g));
                    break;
                }
            }
        }
    }

    // Makes the project's own rows first, because examine prefers them to global tools, then goes
    // through the files and finally marks the compulsory tools.
    void collect()
    {
        AppToolsProject *p = project;
        for (int i = 0; i < p->toolCount; i++) {
            auto row = std::make_unique<Row>();
            row->tool = p->tools[i];
            rows.push_back(std::move(row));
        }
        // The scan ends once the rows are all marked. A project without rows goes on, since its
        // files may still bring in global tools.
        for (int i = 0; i < p->fileCount && !(allMarked() && !rows.empty()); i++) {
            const AppBindingFile &f = p->files[i];
            AppFileType *t = f.type;
            if (!t)
                continue;
            // The commands belong to this loop and are released with free below, which also
            // accepts the NULL of a file without a model entry.
            char *commands = p->model && f.modelId ? PdbGetTargetCommands(p->model, f.modelId) : nullptr;
            // The file's own commands win; when there are none, the first default rule of its type
            // stands in for them.
            if (commands && *commands) {
                examine(commands);
            } else if (t->setUp && t->defaultRuleCount > 0 && t->defaultRules[0]) {
                examine(static_cast<AppBuildRule *>(t->defaultRules[0])->makeCommands);
            }
            free(commands);
            // Gives the first command of an action, or NULL, which examine ignores. A file's own
            // action or debugger is used before that of its type.
            auto first = [](AppFileTypeAction *a) { return a && a->commandCount > 0 ? a->commands[0].text : nullptr; };
            examine(f.defaultAction ? f.defaultAction : first(t->defaultAction));
            examine(f.debugger ? f.debugger : first(t->debugger));
            examine(t->editAction);
        }
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i]->tool->compulsory)
                markRow(rows[i].get());
        // The array is read from the project again, as addGlobal may have moved it, and is linked
        // when it holds the added tools too.
        AppLinkDivisionRefs(p->tools, p->toolCount);
    }

    // ------------------------------------------------------------ widgets

    std::string usedLabel(const Row &r) const { return std::string(" \t") + (r.tool->title ? r.tool->title : r.tool->name); }

    // Adds the item on the first call and renames it afterwards, so the same call serves to fill
    // the list and to update a row after Replace. The label starts with a blank column for the
    // icon, and a NULL icon leaves an unused row unmarked.
    void showRow(Row &r)
    {
        if (!r.item)
            r.item = XmPrjTreeAddSimpleItem(used, usedLabel(r).c_str(), &r);
        else
            XmPrjTreeRenameItem(used, r.item, usedLabel(r).c_str(), nullptr);
        XmPrjTreeSetColumnItem(used, r.item, 1, XmCELL_ICON, 1, r.inUse ? mark : nullptr);
    }

    Row *selected()
    {
        t_node *item = XmPrjTreeGetSelectedItem(used);
        return item ? static_cast<Row *>(XmPrjTreeGetClientData(used, item)) : nullptr;
    }

    // Lists the global tools with the selected tool's macro but another serial: for a tool of
    // macro CC, the other CC tools. Without a selection the list stays empty and both buttons are
    // disabled.
    void fillAlternatives()
    {
        // The items go before the rows, because their client data points at those rows.
        XmPrjTreeDeleteAllItems(others);
        alternatives.clear();
        Row *r = selected();
        if (r && r->tool->stdMacro && appConfig)
            for (int i = 0; i < appConfig->toolCount; i++) {
                IDECfgTool *g = appConfig->tools[i];
                if (!g->stdMacro || strcmp(g->stdMacro, r->tool->stdMacro) || g->serial == r->tool->serial)
                    continue;
                auto alt = std::make_unique<Row>();
                alt->tool = g;
                alt->item = XmPrjTreeAddSimpleItem(others, g->title ? g->title : g->name, alt.get());
                alternatives.push_back(std::move(alt));
            }
        XmPrjTreeSortItems(others, False);
        if (t_node *first = XmPrjTreeGetFirstNode(others))
            XmPrjTreeSetItem(others, first, False);
        XtSetSensitive(remove, r && !r->inUse && !r->tool->compulsory);
        XtSetSensitive(replace, !alternatives.empty());
    }

    static void selectionChanged(Widget, XtPointer closure, XtPointer) { static_cast<Binding *>(closure)->fillAlternatives(); }

    // Tests the same conditions as the button's sensitivity. The tool itself stays in the project
    // until apply.
    static void removeActivated(Widget, XtPointer closure, XtPointer)
    {
        auto *b = static_cast<Binding *>(closure);
        Row *r = b->selected();
        if (!r || r->inUse || r->tool->compulsory)
            return;
        // The item is deleted first, since erasing the row frees the object that holds the item's
        // handle and serves as its client data.
        XmPrjTreeDeleteItem(b->used, r->item);
        b->rows.erase(std::find_if(b->rows.begin(), b->rows.end(), [r](const auto &p) { return p.get() == r; }));
        b->changed = true;
        // With nothing left to select, the alternatives and the buttons are brought up to date
        // directly.
        if (t_node *first = XmPrjTreeGetFirstNode(b->used))
            XmPrjTreeSetNode(b->used, first);
        else
            b->fillAlternatives();
    }

    static void replaceActivated(Widget, XtPointer closure, XtPointer)
    {
        auto *b = static_cast<Binding *>(closure);
        Row *r = b->selected();
        t_node *altItem = XmPrjTreeGetSelectedItem(b->others);
        Row *alt = altItem ? static_cast<Row *>(XmPrjTreeGetClientData(b->others, altItem)) : nullptr;
        if (!r || !alt)
            return;
        // The project's tool moves to the alternatives in exchange, so pressing Replace again with
        // it selected brings it back.
        std::swap(r->tool, alt->tool);
        b->showRow(*r);
        XmPrjTreeRenameItem(b->others, alt->item, alt->tool->title ? alt->tool->title : alt->tool->name, nullptr);
        XmPrjTreeSortItems(b->used, True);
        XmPrjTreeSortItems(b->others, True);
        b->changed = true;
    }

    // Returns the frame, not the list, which the caller looks up by name. Without LEFT it fills
    // the left half of the form; with LEFT it takes the space from there to the right edge. The 40
    // pixels at the bottom leave room for the buttons.
    Widget makeList(Widget form, const char *name, const char *titles, int columns, Widget left)
    {
        Widget frame = XtVaCreateManagedWidget(
            "", xmFrameWidgetClass, form, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 5, XmNbottomAttachment,
            XmATTACH_FORM, XmNbottomOffset, 40, XmNleftAttachment, left ? XmATTACH_WIDGET : XmATTACH_FORM,
            XmNleftWidget, left, XmNleftOffset, 5, XmNrightAttachment, left ? XmATTACH_FORM : XmATTACH_POSITION,
            XmNrightPosition, 50, XmNrightOffset, 5, NULL);
        Arg args[16];
        Cardinal n = 0;
        XtSetArg(args[n], XmNtitleString, titles); n++;
        XtSetArg(args[n], XmNvisualMode, XmTABLE_LIST); n++;
        XtSetArg(args[n], XmNdelimeter, '\t'); n++;
        XtSetArg(args[n], XmNnumColumns, columns); n++;
        XtSetArg(args[n], XmNcanSlam, False); n++;
        XtSetArg(args[n], XmNtraversalOn, True); n++;
        XtSetArg(args[n], XmNtreeTrunkDrawing, False); n++;
        XtSetArg(args[n], XmNvisibleLines, 6); n++;
        XtSetArg(args[n], XmNwidth, 230); n++;
        // Sorting uses the last column: 2 in the list of used tools, where column 1 is the icon,
        // and 1 in the alternatives.
        XtSetArg(args[n], XmNsortColumn, columns); n++;
        XtSetArg(args[n], XmNselectCharSet, XmFONTLIST_DEFAULT_TAG); n++;
        Widget tree = XmCreateScrolledTreeList(frame, const_cast<char *>(name), args, n);
        XtManageChild(tree);
        return frame;
    }

    Widget button(Widget form, const char *name, const char *label, Widget under, XtCallbackProc proc)
    {
        XmString s = XmStringCreateLocalized(const_cast<char *>(label));
        Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, form, XmNlabelString, s, XmNtopAttachment,
                                           XmATTACH_WIDGET, XmNtopWidget, under, XmNtopOffset, 5, XmNleftAttachment,
                                           XmATTACH_OPPOSITE_WIDGET, XmNleftWidget, under, NULL);
        XmStringFree(s);
        // The callbacks get this Binding, a local of AppShowToolsBinding, so it has to outlive the
        // use of the desk.
        XtAddCallback(b, XmNactivateCallback, proc, this);
        return b;
    }

    // ------------------------------------------------------------ OK

    bool listed(const IDECfgTool *tool) const
    {
        // An equal macro is enough. A project tool whose row now points at an alternative
        // therefore survives the first pass of apply, which still needs its options.
        for (const auto &r : rows)
            if (r->tool == tool || (tool->stdMacro && r->tool->stdMacro && !strcmp(tool->stdMacro, r->tool->stdMacro)))
                return true;
        return false;
    }

    // TOOL must be in TOOLS, as the result of the search is erased unchecked. References to it are
    // unlinked while it still exists; the last call frees it.
    void drop(std::vector<IDECfgTool *> &tools, IDECfgTool *tool)
    {
        IDECfgUnlinkReferencesToTool(tool, tools.data(), static_cast<int>(tools.size()));
        tools.erase(std::find(tools.begin(), tools.end(), tool));
        AppDropProjectTool(project, tool);
    }

    // Works in two passes: tools without a row are dropped, then replaced ones are exchanged. When
    // a row of macro CC went from tool A to the global tool B, A passes the first loop by its
    // macro; the second copies B, gives the copy A's options and drops A.
    void apply()
    {
        AppToolsProject *p = project;
        std::vector<IDECfgTool *> tools(p->tools, p->tools + p->toolCount);
        bool hadTools = !tools.empty();
        // Iterates over a copy, because drop erases from the list itself.
        for (IDECfgTool *t : std::vector<IDECfgTool *>(tools))
            if (!listed(t))
                drop(tools, t);
        for (const auto &r : rows) {
            IDECfgTool *old = nullptr;
            for (IDECfgTool *t : tools)
                if (t != r->tool && t->serial != r->tool->serial && t->stdMacro && r->tool->stdMacro &&
                    !strcmp(t->stdMacro, r->tool->stdMacro))
                    old = t;
            bool present = std::find(tools.begin(), tools.end(), r->tool) != tools.end();
            // Without a tool to replace, a copy is added just when the project began with no tools
            // and the row's tool is not in the list.
            if (!old && (present || hadTools))
                continue;
            IDECfgTool *fresh = IDECfgNewTool(r->tool);
            if (old) {
                // The copy's own settings are cleared first, so the old tool's options do not mix
                // with them. They are carried over as an option string, which must be read before
                // the old tool is freed.
                IDECfgUpdateSettings(fresh, IDECfgClearSaved | IDECfgClearCurrent);
                char *options = IDECfgGetToolOptions(old);
                IDECfgStringToTool(options, fresh);
                XtFree(options);
                drop(tools, old);
            }
            tools.push_back(fresh);
        }
        AppLinkDivisionRefs(tools.data(), static_cast<int>(tools.size()));
        XtFree(reinterpret_cast<char *>(p->tools));
        p->toolCount = static_cast<int>(tools.size());
        // At least one slot is allocated, so an empty project still has an array. The hook below
        // sees the new array and count together.
        p->tools = reinterpret_cast<IDECfgTool **>(XtCalloc(static_cast<Cardinal>(tools.empty() ? 1 : tools.size()),
                                                            sizeof(IDECfgTool *)));
        std::copy(tools.begin(), tools.end(), p->tools);
        if (p->toolsChanged)
            p->toolsChanged(p);
        if (p->model && PdbWriteWorking(p->model)) {
            char *text = PdbErrorText(pdbError);
            AppShowMessage(p->parent, APP_MSG_ERROR, text);
            free(text);
        }
    }
};

} // namespace

// Removes the tool's macros from the model and then frees the tool, which it does without a
// project or model as well. It leaves the project's tool array alone, so the caller has to take
// the pointer out.
void AppDropProjectTool(AppToolsProject *project, IDECfgTool *tool)
{
    if (!tool)
        return;
    PdbProject *model = project ? project->model : nullptr;
    if (model) {
        if (tool->optionsMacro && ((tool->includeFlag && *tool->includeFlag) || (tool->libraryFlag && *tool->libraryFlag)))
            PdbDropToolMacro(model, tool->optionsMacro);
        char **names = nullptr;
        // The names are asked for while the tool still exists; both the strings and their array
        // are released here.
        int n = IDECfgGetMacrosesForTool(tool, &names, nullptr);
        for (int i = 0; i < n; i++) {
            PdbDeleteMacro(model, names[i]);
            XtFree(names[i]);
        }
        XtFree(reinterpret_cast<char *>(names));
    }
    IDECfgFreeTool(tool);
}

// Returns 1 when OK was pressed after a change, and 0 otherwise, including when the desk could not
// be made.
int AppShowToolsBinding(AppToolsProject *project)
{
    if (!project || !project->parent)
        return 0;
    Widget shell = XjtGetWMShell(project->parent);
    if (project->status)
        project->status(project, "Collecting tool bindings");
    if (shell && XtIsRealized(shell) && xjtWaitCursor)
        XDefineCursor(XtDisplay(shell), XtWindow(shell), xjtWaitCursor);

    Binding b;
    b.project = project;
    b.collect();

    XjtDesk *desk = nullptr;
    CreateDesk(shell ? shell : project->parent, 12.0f, 7.0f, "Tools Binding", &desk);
    if (!desk) {
        if (shell && XtIsRealized(shell))
            XUndefineCursor(XtDisplay(shell), XtWindow(shell));
        if (project->status)
            project->status(project, nullptr);
        return 0;
    }
    b.mark = XjtIconCreateFromData(desk->dialog, const_cast<char **>(kUsedXpm));
    Widget form = desk->work;
    Widget usedFrame = b.makeList(form, "usedTools", "\tCurrently Used Tools:", 2, nullptr);
    Widget otherFrame = b.makeList(form, "alternativeTools", "Alternative Tools:", 1, usedFrame);
    b.used = XtNameToWidget(usedFrame, "*usedTools");
    b.others = XtNameToWidget(otherFrame, "*alternativeTools");
    XmPrjTreeSetColumnType(b.used, 1, XmCELL_ICON, 1);
    XmPrjTreeSetTitleItemWidth(b.used, 1, 24);
    b.remove = b.button(form, "removeButton", "Remove", usedFrame, Binding::removeActivated);
    b.replace = b.button(form, "replaceButton", "Replace", otherFrame, Binding::replaceActivated);
    for (auto &r : b.rows)
        b.showRow(*r);
    XmPrjTreeSortItems(b.used, False);
    // Connected after the list is filled and sorted, so the alternatives are first worked out for
    // the selection made below.
    XtAddCallback(b.used, XmNselectionChanged, Binding::selectionChanged, &b);
    desk->extentX = desk->extentY = 0;
    OpenDesk(desk);
    if (t_node *first = XmPrjTreeGetFirstNode(b.used))
        XmPrjTreeSetNode(b.used, first);
    else
        b.fillAlternatives();
    if (shell && XtIsRealized(shell))
        XUndefineCursor(XtDisplay(shell), XtWindow(shell));

    int answer = 0;
    // Other answers keep the desk going; 1 accepts, while 2 and -1 end it without applying.
    for (;;) {
        int code = 0;
        answer = UseDesk(desk, &code);
        if (answer == -1 || answer == 1 || answer == 2)
            break;
    }
    if (answer != -1) {
        // After -1 the widgets are not touched again. Otherwise the callback is removed first, so
        // that closing cannot call back into the local Binding.
        XtRemoveCallback(b.used, XmNselectionChanged, Binding::selectionChanged, &b);
        CloseDesk(desk);
    }
    int changed = answer == 1 && b.changed;
    if (changed)
        b.apply();
    if (project->status)
        project->status(project, nullptr);
    return changed;
}
