// The "Tools Options" window: a tree of tools and their divisions beside
// the page of the chosen division or the pane of the chosen tool (its
// command, the option string it uses and its symbolic named options).
#include "tooloptions.h"

#include <X11/IntrinsicP.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MwmUtil.h>
#include <Xm/PushB.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/i18n.h"
#include "base/ini.h"
#include "base/strpkg.h"
#include "itemviews/PrjTree.h"
#include "shell.h"
#include "toolkit/icons.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winstate.h"
#include "widgets/Paned.h"

namespace {

// Edits the options of several tools in one window that is hidden, not destroyed, between uses.
// AppShowToolsOptions makes or reuses it; each tree item carries a ToolsNode, and selecting one
// leads through select to the tool pane or a division page. A tool's settings are loaded when it
// is first selected after opening, and that state is what Cancel returns to. Pages and the option
// text both edit the current settings, which close commits or reverts before it calls the caller
// back. The window object is freed after its shell has been destroyed.
const char *kSymbolicSection = "Tool Options Symbolic Names";

const char *kOpenXpm[] = {"12 12 3 1", "  c None", ". c #000000", "+ c #e0c060",
                          "            ", " ....       ", ".++++.....  ", ".+++++++++. ", ".+........ .",
                          ".+.+++++++.", ".+.+++++++. ", "..+++++++.  ", "..+++++++.  ", ".........   ",
                          "            ", "            "};
const char *kClosedXpm[] = {"12 12 3 1", "  c None", ". c #000000", "+ c #e0c060",
                            "            ", " ....       ", ".++++.....  ", ".+++++++++. ", ".+++++++++. ",
                            ".+++++++++. ", ".+++++++++. ", ".+++++++++. ", ".+++++++++. ", "...........",
                            "            ", "            "};
const char *kPageXpm[] = {"12 12 3 1", "  c None", ". c #000000", "+ c #ffffff",
                          " ......     ", " .++++..    ", " .++++.+.   ", " .++++....  ", " .+++++++.  ",
                          " .+.....+.  ", " .+++++++.  ", " .+.....+.  ", " .+++++++.  ", " .+.....+.  ",
                          " .+++++++.  ", " .........  "};

// XmTextGetString hands over an allocated copy, which is released here; NULL becomes an empty
// string.
std::string textOf(Widget text)
{
    char *s = XmTextGetString(text);
    std::string out = s ? s : "";
    XtFree(s);
    return out;
}

// stpcvt edits in place, so it works on a copy with its own terminating zero.
std::string trimmed(std::string s)
{
    std::vector<char> buf(s.begin(), s.end());
    buf.push_back('\0');
    stpcvt(buf.data(), STP_TRIM);
    return buf.data();
}

// Follows one step of sharing and passes NULL through.
IDECfgDivision *resolve(IDECfgDivision *d) { return d && d->shared ? d->shared : d; }

} // namespace

// A tree item's data: a tool, or one of its divisions.
struct ToolsNode {
    struct AppToolsOptionsWindow *window;
    IDECfgTool *tool;
    IDECfgDivision *division;   // NULL for the tool's own item
};

struct AppToolsOptionsWindow {
    // The caller's pointer to this window, or NULL. It is written when the shell is destroyed, so
    // it must live at least as long as the window.
    AppToolsOptionsWindow **holder = nullptr;
    XjtDesk *desk = nullptr;
    Widget tree = nullptr, pages = nullptr, toolPane = nullptr;
    Widget shown = nullptr;                 // the pane or page form shown now
    // NULL while the tool pane is on view.
    AppDivisionPage *shownPage = nullptr;
    // Set for a selected division as well, to the tool that owns it.
    IDECfgTool *shownTool = nullptr;
    Widget toolLabel = nullptr, commandLabel = nullptr, command = nullptr, symbolicLabel = nullptr;
    Widget used = nullptr, name = nullptr, names = nullptr, add = nullptr, remove = nullptr;
    // Command texts not yet accepted, at most one for a tool. OK copies them to the tools and
    // Cancel discards them.
    std::vector<std::pair<IDECfgTool *, std::string>> typed;
    std::vector<IDECfgTool *> tools;
    // The tools loaded since the window was last opened. OK and Cancel act on these alone, and
    // closing empties the list so that the next opening loads them afresh.
    std::vector<IDECfgTool *> prepared;
    // A list, because the tree keeps the addresses of its elements and later additions must not
    // move them.
    std::list<ToolsNode> nodes;
    AppToolsOptionsCallback callback{};
    XjtIcon *open = nullptr, *closed = nullptr, *page = nullptr;
    // True while the program itself fills the "Used Options:" text; applyUsedOptions then leaves
    // the settings alone.
    bool applying = false;

    bool isPrepared(IDECfgTool *tool) const
    {
        return std::find(prepared.begin(), prepared.end(), tool) != prepared.end();
    }

    // ------------------------------------------------------------ tree

    void addTool(IDECfgTool *tool)
    {
        tools.push_back(tool);
        nodes.push_back(ToolsNode{this, tool, nullptr});
        ToolsNode *node = &nodes.back();
        const char *title = tool->title && *tool->title ? tool->title : tool->name ? tool->name : "";
        // A non-null treeItem also tells select that the tool is in this window, so it has to be
        // reset whenever the item goes.
        tool->treeItem = XmPrjTreeAddItem(tree, nullptr, title, nullptr, node, XmSLAM_CLOSE, page, open, closed);
        XmPrjTreeAddDeleteItemCallback(tree, tool->treeItem, toolItemDeleted, node);
        for (int d = 0; d < tool->divisionCount; d++) {
            IDECfgDivision *division = tool->divisions[d];
            if (!division)
                continue;
            nodes.push_back(ToolsNode{this, tool, division});
            ToolsNode *dn = &nodes.back();
            const char *label = division->label && *division->label ? division->label
                                : division->name                   ? division->name
                                                                   : "";
            t_node *item = XmPrjTreeAddItem(tree, tool->treeItem, label, nullptr, dn, XmSLAM_NONE, page, open,
                                            closed);
            XmPrjTreeAddDeleteItemCallback(tree, item, divisionItemDeleted, dn);
        }
    }

    // Lets go of the page of DIVISION when this window shows it.
    void dropPage(IDECfgDivision *division)
    {
        // A division can also be on view in another dialog. Such a page has a different parent and
        // is left to its owner.
        AppDivisionPage *page = AppDivisionPageOf(division);
        if (!page || XtParent(page->form) != pages)
            return;
        // The pointers are cleared before the page is destroyed; otherwise the next showWidget
        // would unmanage a widget that is gone.
        if (shownPage == page) {
            shownPage = nullptr;
            shown = nullptr;
        }
        AppDestroyDivisionPage(page);
    }

    // The tool goes (it may be freed next): its pages let go of its items.
    static void toolItemDeleted(t_node *, XtPointer data)
    {
        auto *node = static_cast<ToolsNode *>(data);
        AppToolsOptionsWindow *w = node->window;
        // The pages are released first, while the tool's divisions can still be read.
        for (int d = 0; d < node->tool->divisionCount; d++)
            if (node->tool->divisions[d])
                w->dropPage(node->tool->divisions[d]);
        node->tool->treeItem = nullptr;
        if (w->shownTool == node->tool)
            w->shownTool = nullptr;
        // Once the tool is out of these lists, neither closing nor destroying the window reaches
        // it through them.
        w->tools.erase(std::remove(w->tools.begin(), w->tools.end(), node->tool), w->tools.end());
        w->prepared.erase(std::remove(w->prepared.begin(), w->prepared.end(), node->tool), w->prepared.end());
        w->typed.erase(std::remove_if(w->typed.begin(), w->typed.end(),
                                      [node](const auto &p) { return p.first == node->tool; }),
                       w->typed.end());
    }

    static void divisionItemDeleted(t_node *, XtPointer data)
    {
        // When the tool's own callback has already released the page, dropPage finds none and
        // returns.
        auto *node = static_cast<ToolsNode *>(data);
        node->window->dropPage(node->division);
    }

    ToolsNode *selectedNode()
    {
        t_node *item = XmPrjTreeGetSelectedItem(tree);
        return item ? static_cast<ToolsNode *>(XmPrjTreeGetClientData(tree, item)) : nullptr;
    }

    // ------------------------------------------------------------ showing

    void showWidget(Widget w)
    {
        // Keeps at most one child of the pages area managed. NULL just hides the current one.
        if (shown == w)
            return;
        if (shown)
            XtUnmanageChild(shown);
        shown = w;
        if (w)
            XtManageChild(w);
    }

    // Once while the window shows it: the tool's own option string is put
    // into its settings, which become what Cancel comes back to.
    void prepare(IDECfgTool *tool)
    {
        if (!tool || isPrepared(tool))
            return;
        // Recorded at once, so later selections in the same opening skip the loading and keep the
        // user's edits.
        prepared.push_back(tool);
        if (tool->explicitOptions) {
            char *options = XtNewString(tool->explicitOptions);
            // Cleared before parsing, so that options missing from the string do not survive from
            // earlier settings. A tool without a string of its own keeps its settings as they are.
            IDECfgUpdateSettings(tool, IDECfgClearSaved | IDECfgClearCurrent);
            IDECfgStringToTool(options, tool);
            XtFree(options);
        }
        // Saves the loaded state, which is what IDECfgRevert in close goes back to.
        IDECfgUpdateSettings(tool, IDECfgCommit);
        AppRefreshToolWidgets(tool);
        // In a reopened window the pane may still show a symbolic name picked last time. A tool
        // prepared because another one shares its division is not the shown tool and skips this.
        if (tool == shownTool) {
            XmListDeselectAllItems(names);
            XmTextSetString(name, const_cast<char *>(""));
        }
    }

    // The result points into the list and is valid until the list is next changed.
    const std::string *typedCommand(IDECfgTool *tool) const
    {
        for (const auto &p : typed)
            if (p.first == tool)
                return &p.second;
        return nullptr;
    }

    void keepTypedCommand()
    {
        IDECfgTool *tool = shownTool;
        if (!tool || !XtIsManaged(command))
            return;
        std::string text = textOf(command);
        if (tool->command && text == tool->command)
            return;
        // A later text replaces the tool's earlier one, so that typedCommand, which returns the
        // first match, finds the newest.
        for (auto &p : typed)
            if (p.first == tool) {
                p.second = text;
                return;
            }
        typed.emplace_back(tool, text);
    }

    void setLabel(Widget label, const std::string &text)
    {
        // The label keeps its own copy of the string, so this one is freed right after it is set.
        XmString s = XmStringCreateLocalized(const_cast<char *>(text.c_str()));
        XtVaSetValues(label, XmNlabelString, s, NULL);
        XmStringFree(s);
    }

    void fillToolPane(IDECfgTool *tool)
    {
        setLabel(toolLabel, tool->title && *tool->title ? tool->title : tool->name ? tool->name : "");
        // A command is offered for editing if it does not start with "@" and the tool has a
        // standard macro. With macro CC and command cc the row reads "CC=" beside "cc"; otherwise
        // both widgets are hidden.
        bool hasCommand = tool->command && tool->command[0] != '@' && tool->stdMacro && *tool->stdMacro;
        if (hasCommand) {
            setLabel(commandLabel, std::string(tool->stdMacro) + "=");
            // A text typed earlier in this opening is shown in place of the tool's command, which
            // changes on OK.
            const std::string *kept = typedCommand(tool);
            XmTextSetString(command, const_cast<char *>(kept ? kept->c_str() : tool->command));
            XtManageChild(commandLabel);
            XtManageChild(command);
        } else {
            XtUnmanageChild(commandLabel);
            XtUnmanageChild(command);
        }
        std::string symbolic = tvi18n_gettext("Symbolic Named Options");
        // With an options macro CFLAGS the label becomes "Symbolic Named Options (CFLAGS):".
        if (tool->optionsMacro && *tool->optionsMacro)
            setLabel(symbolicLabel, symbolic + " (" + tool->optionsMacro + "):");
        else
            setLabel(symbolicLabel, symbolic + ":");
        // The list is rebuilt in the order of the pairs, so position n always stands for pairs[n -
        // 1]. A pair without a name still gets an empty line; skipping it would shift the ones
        // after it.
        XmListDeleteAllItems(names);
        for (int i = 0; i < tool->pairCount; i++) {
            XmString s = XmStringCreateLocalized(tool->pairs[i].name ? tool->pairs[i].name : const_cast<char *>(""));
            XmListAddItemUnselected(names, s, 0);
            XmStringFree(s);
        }
        XmTextSetString(name, const_cast<char *>(""));
        showUsedOptions(tool);
    }

    void showUsedOptions(IDECfgTool *tool)
    {
        // This call also reads the widgets of the tool's shown divisions into the items, so the
        // text includes edits made on the pages. Its result is allocated, or NULL when there are
        // no options.
        char *options = AppCollectToolOptions(tool);
        applying = true;
        XmTextSetString(used, options ? options : const_cast<char *>(""));
        applying = false;
        XtFree(options);
    }

    // Runs for tree selections and at the end of AppShowToolsOptions. Without a selection the view
    // stays as it is.
    void select()
    {
        ToolsNode *node = selectedNode();
        if (!node)
            return;
        IDECfgTool *tool = node->tool;
        if (shownTool && shownTool != tool)
            keepTypedCommand();
        if (!node->division) {
            // Set before prepare, which compares with it to decide whether to reset the name field
            // and the list selection.
            shownTool = tool;
            prepare(tool);
            // The pane is filled while still hidden when coming from a page, and shown afterwards.
            fillToolPane(tool);
            showWidget(toolPane);
            shownPage = nullptr;
            return;
        }
        if (shownTool != tool && shownTool)
            keepTypedCommand();
        shownTool = tool;
        IDECfgDivision *division = node->division;
        prepare(tool);
        if (IDECfgDivision *shared = division->shared) {
            // The page will edit the items of the shared division. When its owner is in this
            // window, the owner is prepared too, so that OK and Cancel cover those edits.
            if (shared->tool && shared->tool->treeItem) {
                prepare(shared->tool);
            } else {
                // The division it uses is not in this window: it takes its
                // own copy of the items.
                IDECfgDivision *from = shared;
                // The link is cut and the owner's reference count lowered before the items are
                // copied; from still leads to the source once division->shared is NULL.
                division->shared = nullptr;
                if (from->refCount > 0)
                    from->refCount--;
                IDECfgCopyDivision(from, division);
            }
        }
        // A page of another dialog is not taken over; this window builds
        // its own.
        AppDivisionPage *page = AppDivisionPageOf(division);
        if (!page || XtParent(page->form) != pages)
            page = AppCreateDivisionPage(desk, pages, division, True);
        // An item of unknown type yields no page, and the earlier pane stays on view.
        if (!page)
            return;
        page->shared = resolve(division) != division;
        // A page serves the divisions that share its items, so its label is set at each selection
        // to the macro of the chosen one, for example "Makefile macro - CFLAGS".
        if (page->macroLabel && division->macro && *division->macro)
            setLabel(page->macroLabel, std::string("Makefile macro - ") + division->macro);
        // Settings may have changed through the option text or another tool's page since this page
        // was last shown.
        AppRefreshDivisionWidgets(division);
        shownPage = page;
        showWidget(page->form);
    }

    static void selectionChanged(Widget, XtPointer closure, XtPointer)
    {
        static_cast<AppToolsOptionsWindow *>(closure)->select();
    }

    // ------------------------------------------------------------ used options

    // The text of "Used Options:" becomes the shown tool's settings.
    void applyUsedOptions()
    {
        IDECfgTool *tool = shownTool;
        if (!tool || applying)
            return;
        std::string text = textOf(used);
        // Clearing the current settings makes options deleted from the text go away. The saved
        // ones are kept, so Cancel can still return to them.
        IDECfgUpdateSettings(tool, IDECfgClearCurrent);
        IDECfgStringToTool(text.c_str(), tool);
        AppRefreshToolWidgets(tool);
    }

    static void usedLeft(Widget, XtPointer closure, XtPointer)
    {
        static_cast<AppToolsOptionsWindow *>(closure)->applyUsedOptions();
    }

    // ------------------------------------------------------------ symbolic names

    int selectedName()
    {
        // Returns the 1-based position of the first selected name, or 0 when there is none. The
        // position array is allocated by Motif and released here; XtFree accepts NULL.
        int *positions = nullptr, count = 0;
        int at = 0;
        if (XmListGetSelectedPos(names, &positions, &count) && count > 0)
            at = positions[0];
        XtFree(reinterpret_cast<char *>(positions));
        return at;
    }

    static void nameSelected(Widget, XtPointer closure, XtPointer)
    {
        auto *w = static_cast<AppToolsOptionsWindow *>(closure);
        IDECfgTool *tool = w->shownTool;
        int at = w->selectedName();
        // The position is checked against the pairs before it is used as an index; 0 means that
        // nothing is selected.
        if (!tool || at < 1 || at > tool->pairCount)
            return;
        IDECfgPair &pair = tool->pairs[at - 1];
        // The text is set with the guard on and then applied once by the explicit call at the end,
        // so choosing a name takes effect on the settings straight away.
        w->applying = true;
        XmTextSetString(w->used, pair.value ? pair.value : const_cast<char *>(""));
        w->applying = false;
        XmTextSetString(w->name, pair.name ? pair.name : const_cast<char *>(""));
        w->applyUsedOptions();
    }

    static void addPressed(Widget, XtPointer closure, XtPointer)
    {
        auto *w = static_cast<AppToolsOptionsWindow *>(closure);
        IDECfgTool *tool = w->shownTool;
        // The name is trimmed before the test, so one made of blanks counts as empty. The option
        // text is stored as it stands.
        std::string name = trimmed(textOf(w->name));
        if (!tool || !tool->name || name.empty())
            return;
        std::string value = textOf(w->used);
        // The section is common to the tools, so the key carries the tool's name: "debug" for a
        // tool named cc is stored as "debug@cc".
        std::string key = name + "@" + tool->name;
        const char *k = key.c_str(), *v = value.c_str();
        // Written immediately rather than on OK, so Cancel does not take a symbolic name back.
        XjtWriteIni(appIniPath.c_str(), kSymbolicSection, &k, &v, 1);
        int at = 0;
        for (int i = 0; i < tool->pairCount; i++)
            if (tool->pairs[i].name && name == tool->pairs[i].name)
                at = i + 1;
        // A known name gets a new value and keeps its place, which leaves the list widget
        // unchanged.
        if (at) {
            XtFree(tool->pairs[at - 1].value);
            tool->pairs[at - 1].value = XtNewString(v);
        } else {
            tool->pairs = reinterpret_cast<IDECfgPair *>(XtRealloc(
                reinterpret_cast<char *>(tool->pairs), static_cast<Cardinal>(sizeof(IDECfgPair) * (tool->pairCount + 1))));
            tool->pairs[tool->pairCount].name = XtNewString(name.c_str());
            tool->pairs[tool->pairCount].value = XtNewString(v);
            // After the increment the count equals the new pair's 1-based position, which is also
            // where the list widget appends it: the third pair is index 2 and position 3.
            at = ++tool->pairCount;
            XmString s = XmStringCreateLocalized(const_cast<char *>(name.c_str()));
            XmListAddItemUnselected(w->names, s, 0);
            XmStringFree(s);
        }
        // False keeps the selection callback from running; the option text already holds this
        // value.
        XmListSelectPos(w->names, at, False);
        XmTextSetString(w->name, const_cast<char *>(""));
    }

    static void removePressed(Widget, XtPointer closure, XtPointer)
    {
        auto *w = static_cast<AppToolsOptionsWindow *>(closure);
        IDECfgTool *tool = w->shownTool;
        int at = w->selectedName();
        if (!tool || !tool->name || at < 1 || at > tool->pairCount)
            return;
        IDECfgPair &pair = tool->pairs[at - 1];
        // The key is built before the name is freed, and the entry leaves the ini file at once,
        // without waiting for OK.
        std::string key = std::string(pair.name ? pair.name : "") + "@" + tool->name;
        XjtDeleteIni(appIniPath.c_str(), kSymbolicSection, key.c_str(), nullptr);
        XtFree(pair.name);
        XtFree(pair.value);
        // Closes the gap by moving the later pairs down. With four pairs and position 2, indexes 2
        // and 3 move to 1 and 2 and the count becomes 3. The moved pairs keep their strings, and
        // the slot past the end no longer counts.
        std::copy(tool->pairs + at, tool->pairs + tool->pairCount, tool->pairs + at - 1);
        tool->pairCount--;
        // The same position is deleted from the widget, which keeps list and pairs in step.
        XmListDeletePos(w->names, at);
        XmTextSetString(w->name, const_cast<char *>(""));
    }

    // ------------------------------------------------------------ closing

    void close(bool ok, XEvent *event)
    {
        if (ok) {
            // The text still in the command field has not been recorded by a change of selection,
            // so it is picked up before the tools are written.
            keepTypedCommand();
            // Only the tools shown here were loaded from their own option
            // string; the others keep theirs as they are.
            for (IDECfgTool *tool : prepared) {
                // Reading the widgets into the items has to precede the commit below, or the last
                // edits on the pages would be missing from the saved settings.
                char *options = AppCollectToolOptions(tool);
                // NULL stands for no options, so two NULLs are equal, and a NULL against a string
                // counts as a change.
                bool same = (!options && !tool->explicitOptions) ||
                            (options && tool->explicitOptions && !strcmp(options, tool->explicitOptions));
                if (!same) {
                    XtFree(tool->explicitOptions);
                    tool->explicitOptions = options ? XtNewString(options) : nullptr;
                    IDECfgUpdateStringToTool(options, tool, True);
                }
                XtFree(options);
                // Done even when the string is unchanged, so that the current settings are the
                // saved ones when the window closes.
                IDECfgUpdateSettings(tool, IDECfgCommit);
                if (const std::string *command = typedCommand(tool)) {
                    XtFree(tool->command);
                    tool->command = XtNewString(command->c_str());
                }
            }
        } else {
            for (IDECfgTool *tool : prepared) {
                // Goes back to the state saved by prepare. The widgets are refreshed because the
                // pages outlive the closing and would otherwise show the discarded values.
                IDECfgUpdateSettings(tool, IDECfgRevert);
                AppRefreshToolWidgets(tool);
            }
        }
        // With both lists empty, the next opening loads each selected tool again and starts
        // without typed commands.
        typed.clear();
        prepared.clear();
        // Hides the desk but keeps its widgets, tree and pages for the next call through the
        // holder.
        XtUnmanageChild(desk->dialog);
        // Called last, when the settings are final and the window is hidden.
        if (callback.callback) {
            AppToolsOptionsCallbackStruct cbs{ok ? APP_TOOLS_OPTIONS_OK : APP_TOOLS_OPTIONS_CANCEL, event};
            callback.callback(desk, callback.userData, &cbs);
        }
    }

    static void okPressed(Widget, XtPointer closure, XtPointer data)
    {
        // The button's event is passed on to the caller's callback, or NULL when there is no call
        // data.
        auto *cbs = static_cast<XmAnyCallbackStruct *>(data);
        static_cast<AppToolsOptionsWindow *>(closure)->close(true, cbs ? cbs->event : nullptr);
    }

    static void cancelPressed(Widget, XtPointer closure, XtPointer data)
    {
        auto *cbs = static_cast<XmAnyCallbackStruct *>(data);
        static_cast<AppToolsOptionsWindow *>(closure)->close(false, cbs ? cbs->event : nullptr);
    }

    static Boolean freeLater(XtPointer closure)
    {
        delete static_cast<AppToolsOptionsWindow *>(closure);
        // True removes the work procedure, so the window is deleted once.
        return True;
    }

    static void destroyed(Widget w, XtPointer closure, XtPointer)
    {
        auto *window = static_cast<AppToolsOptionsWindow *>(closure);
        // The tools belong to the caller and live on, so they must not keep handles into a tree
        // that is being destroyed.
        for (IDECfgTool *tool : window->tools)
            tool->treeItem = nullptr;
        window->tools.clear();
        window->prepared.clear();
        // Cleared if it still points here; the next call then builds a new window.
        if (window->holder && *window->holder == window)
            *window->holder = nullptr;
        // Deletion waits for the application's idle time, because widget code still running in the
        // destruction may use the window or its nodes.
        XtAppAddWorkProc(XtWidgetToApplicationContext(w), freeLater, window);
    }

    // ------------------------------------------------------------ building

    Widget label(Widget form, const char *name, const char *text, Widget above)
    {
        // ABOVE places the label below that widget; NULL places it at the top of the form.
        XmString s = XmStringCreateLocalized(const_cast<char *>(tvi18n_gettext(text)));
        Widget l = XtVaCreateManagedWidget(name, xmLabelWidgetClass, form, XmNlabelString, s, XmNalignment,
                                           XmALIGNMENT_BEGINNING, XmNtopAttachment,
                                           above ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, above,
                                           XmNtopOffset, 6, XmNleftAttachment, XmATTACH_FORM, NULL);
        XmStringFree(s);
        return l;
    }

    Widget separator(Widget form, Widget above)
    {
        return XtVaCreateManagedWidget("separator", xmSeparatorWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                       XmNtopWidget, above, XmNtopOffset, 6, XmNleftAttachment, XmATTACH_FORM,
                                       XmNrightAttachment, XmATTACH_FORM, NULL);
    }

    Widget button(Widget form, const char *name, const char *text, XtCallbackProc proc)
    {
        // Neither position nor neighbours are set here: buildToolPane attaches the buttons once
        // the list they stand beside exists. The fixed width of 100 does not follow the label's
        // length.
        XmString s = XmStringCreateLocalized(const_cast<char *>(tvi18n_gettext(text)));
        Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, form, XmNlabelString, s, XmNwidth, 100,
                                           XmNrecomputeSize, False, NULL);
        XmStringFree(s);
        XtAddCallback(b, XmNactivateCallback, proc, this);
        return b;
    }

    void buildToolPane()
    {
        // Created unmanaged; showWidget puts it on view when a tool's own item is selected.
        toolPane = XtVaCreateWidget("toolPane", xmFormWidgetClass, pages, XmNmarginWidth, 15, XmNmarginHeight, 5,
                                    XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                    XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
        toolLabel = label(toolPane, "toolLabel", " ", nullptr);
        commandLabel = label(toolPane, "commandLabel", "=", toolLabel);
        command = XtVaCreateManagedWidget("command", xmTextWidgetClass, toolPane, XmNmaxLength, 1000,
                                          XmNeditMode, XmSINGLE_LINE_EDIT, XmNtopAttachment, XmATTACH_WIDGET,
                                          XmNtopWidget, toolLabel, XmNtopOffset, 4, XmNleftAttachment,
                                          XmATTACH_WIDGET, XmNleftWidget, commandLabel, XmNrightAttachment,
                                          XmATTACH_FORM, NULL);
        // Each of the two needs the other: the field starts at the label's right edge, and the
        // label takes its top and bottom from the field. The label therefore gets its final
        // attachments after the field exists.
        XtVaSetValues(commandLabel, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, command,
                      XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, command, NULL);
        Widget sep1 = separator(toolPane, command);
        XtVaSetValues(sep1, XmNtopOffset, 40, NULL);
        symbolicLabel = label(toolPane, "symbolicLabel", "Symbolic Named Options:", sep1);
        Widget sep2 = separator(toolPane, symbolicLabel);
        Widget usedLabel = label(toolPane, "usedLabel", "Used Options:", sep2);
        Arg args[12];
        Cardinal n = 0;
        XtSetArg(args[n], XmNrows, 6); n++;
        XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
        XtSetArg(args[n], XmNwordWrap, True); n++;
        XtSetArg(args[n], XmNscrollHorizontal, False); n++;
        XtSetArg(args[n], XmNmaxLength, 5000); n++;
        used = XmCreateScrolledText(toolPane, const_cast<char *>("usedOptions"), args, n);
        // The text's parent is the scrolled window, which is the form's real child, so the
        // attachments go there. The same holds for the list of names below.
        XtVaSetValues(XtParent(used), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, usedLabel, XmNleftAttachment,
                      XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
        XtManageChild(used);
        // The text is parsed on activation or when it loses the focus, not at each keystroke, so
        // half-typed options do not reach the settings.
        XtAddCallback(used, XmNactivateCallback, usedLeft, this);
        XtAddCallback(used, XmNlosingFocusCallback, usedLeft, this);
        Widget nameLabel = label(toolPane, "nameLabel", "Name:", XtParent(used));
        name = XtVaCreateManagedWidget("name", xmTextWidgetClass, toolPane, XmNeditMode, XmSINGLE_LINE_EDIT,
                                       XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, XtParent(used),
                                       XmNtopOffset, 6, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                       nameLabel, XmNleftOffset, 4, XmNrightAttachment, XmATTACH_FORM,
                                       XmNrightOffset, 110, NULL);
        XtVaSetValues(nameLabel, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, name, XmNbottomAttachment,
                      XmATTACH_OPPOSITE_WIDGET, XmNbottomWidget, name, NULL);
        // Makes Return in this field add the name instead of pressing the desk's default button.
        XtOverrideTranslations(name, AppTextActivateTranslations(name));
        XtAddCallback(name, XmNactivateCallback, addPressed, this);
        add = button(toolPane, "Add", "Add", addPressed);
        remove = button(toolPane, "Remove", "Remove", removePressed);
        n = 0;
        XtSetArg(args[n], XmNvisibleItemCount, 4); n++;
        XtSetArg(args[n], XmNselectionPolicy, XmBROWSE_SELECT); n++;
        names = XmCreateScrolledList(toolPane, const_cast<char *>("symbolicNames"), args, n);
        // The right offset of 110 leaves a column for the two buttons of width 100.
        XtVaSetValues(XtParent(names), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, name, XmNtopOffset, 6,
                      XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 110,
                      NULL);
        XtManageChild(names);
        XtAddCallback(names, XmNbrowseSelectionCallback, nameSelected, this);
        XtVaSetValues(add, XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget, XtParent(names),
                      XmNrightAttachment, XmATTACH_FORM, NULL);
        XtVaSetValues(remove, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, add, XmNtopOffset, 4,
                      XmNrightAttachment, XmATTACH_FORM, NULL);
    }

    // On failure desk stays NULL and no callback has been registered, so the caller can delete the
    // object directly.
    void build(Widget parent, IDECfgTool **list, int count)
    {
        Widget shell = XjtGetWMShell(parent);
        CreateDesk(shell ? shell : parent, 1.0f, 1.0f, "Tools Options", &desk);
        if (!desk)
            return;
        Widget deskShell = XtParent(desk->dialog);
        Screen *screen = XtScreen(deskShell);
        // With XmDO_NOTHING, Motif neither hides nor destroys the shell when the window manager
        // asks to close it.
        XtVaSetValues(deskShell, XmNmwmDecorations, MWM_DECOR_ALL, XmNmwmFunctions, MWM_FUNC_ALL,
                      XmNdeleteResponse, XmDO_NOTHING, XmNtransientFor, shell, NULL);
        // Takes 70 percent of the screen each way: 1344 by 756 on a screen of 1920 by 1080.
        // Multiplying before dividing keeps the integer result from collapsing to 0.
        XtVaSetValues(desk->dialog, XmNdialogStyle, XmDIALOG_MODELESS, XmNwidth, WidthOfScreen(screen) * 70 / 100,
                      XmNheight, HeightOfScreen(screen) * 70 / 100, NULL);
        // From here on the object's life is tied to the shell: destroying the shell leads to
        // freeLater.
        XtAddCallback(deskShell, XmNdestroyCallback, destroyed, this);
        open = XjtIconCreateFromData(desk->dialog, const_cast<char **>(kOpenXpm));
        closed = XjtIconCreateFromData(desk->dialog, const_cast<char **>(kClosedXpm));
        page = XjtIconCreateFromData(desk->dialog, const_cast<char **>(kPageXpm));

        Arg args[16];
        Cardinal n = 0;
        XtSetArg(args[n], XmNorientation, XmHORIZONTAL); n++;
        XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
        XtSetArg(args[n], XmNbottomAttachment, XmATTACH_FORM); n++;
        XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
        XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
        Widget paned = XjtCreatePanedWindow(desk->work, const_cast<char *>("toolsPane"), args, n);
        // The tree starts at 15 percent of the screen width, which is 288 pixels out of 1920.
        Dimension treeWidth = static_cast<Dimension>(WidthOfScreen(screen) * 15 / 100);
        Widget frame = XtVaCreateWidget("toolsFrame", xmFrameWidgetClass, paned, XmNpaneMinimum, 60, NULL);
        n = 0;
        XtSetArg(args[n], XmNtitleString, "Tools:"); n++;
        XtSetArg(args[n], XmNvisualMode, XmSIMPLE_LIST); n++;
        XtSetArg(args[n], XmNsortColumn, 0); n++;
        XtSetArg(args[n], XmNtraversalOn, True); n++;
        XtSetArg(args[n], XmNopenStateIcon, open); n++;
        XtSetArg(args[n], XmNclosedStateIcon, closed); n++;
        XtSetArg(args[n], XmNfruitlessStateIcon, page); n++;
        XtSetArg(args[n], XmNwidth, treeWidth); n++;
        tree = XmCreateScrolledTreeList(frame, const_cast<char *>("toolsTree"), args, n);
        XtManageChild(tree);
        XtVaSetValues(frame, XmNwidth, treeWidth, NULL);
        XtManageChild(frame);
        pages = XtVaCreateManagedWidget("pagesArea", xmFormWidgetClass, paned, NULL);
        buildToolPane();
        XtManageChild(paned);
        for (int i = 0; i < count; i++)
            if (list[i])
                addTool(list[i]);
        XmPrjTreeSortItems(tree, False);
        // Connected after the tree is filled and sorted, so that select first runs from
        // AppShowToolsOptions, when the window is complete.
        XtAddCallback(tree, XmNselectionChanged, selectionChanged, this);
        OpenDesk(desk);
        if (desk->buttonCount >= 2) {
            XtAddCallback(desk->buttons[0], XmNactivateCallback, okPressed, this);
            XtAddCallback(desk->buttons[1], XmNactivateCallback, cancelPressed, this);
        }
    }
};

// Reuses the window in HOLDER when there is one. Without a holder each call builds a new window,
// which lasts until its shell is destroyed.
int AppShowToolsOptions(Widget parent, AppToolsOptionsWindow **holder, IDECfgTool **tools, int count,
                        const AppToolsOptionsCallback *callback)
{
    if (!parent)
        return 0;
    Widget shell = XjtGetWMShell(parent);
    bool busy = shell && XtIsRealized(shell) && xjtWaitCursor;
    if (busy) {
        XDefineCursor(XtDisplay(shell), XtWindow(shell), xjtWaitCursor);
        XFlush(XtDisplay(shell));
    }
    AppToolsOptionsWindow *w = holder ? *holder : nullptr;
    if (w) {
        bool added = false;
        for (int i = 0; i < count; i++)
            if (tools[i] && std::find(w->tools.begin(), w->tools.end(), tools[i]) == w->tools.end()) {
                w->addTool(tools[i]);
                added = true;
            }
        if (added)
            XmPrjTreeSortItems(w->tree, True);
        // The call may come from another shell than last time, so the window is tied to the
        // current one before it is shown again.
        XtVaSetValues(XtParent(w->desk->dialog), XmNtransientFor, shell, NULL);
        XtManageChild(w->desk->dialog);
    } else {
        w = new AppToolsOptionsWindow;
        w->holder = holder;
        w->build(parent, tools, count);
        if (!w->desk) {
            // Nothing else refers to the object yet, so it is deleted here instead of by the work
            // procedure.
            delete w;
            w = nullptr;
        } else if (holder) {
            *holder = w;
        }
    }
    if (w) {
        // Replaced on each call, so a reused window reports to its latest caller; NULL turns the
        // report off.
        w->callback = callback ? *callback : AppToolsOptionsCallback{};
        if (!w->selectedNode())
            if (t_node *first = XmPrjTreeGetFirstNode(w->tree))
                XmPrjTreeSetItem(w->tree, first, False);
        // Needed even when the selection is unchanged: closing emptied the prepared list, and this
        // call loads the selected tool again and saves its state for Cancel.
        w->select();
    }
    // The wait cursor is taken back unless the shell began to be destroyed in the meantime.
    if (busy && !shell->core.being_destroyed)
        XUndefineCursor(XtDisplay(shell), XtWindow(shell));
    return 0;
}

// The values are filled in by position, so their order must follow the declaration of
// AppToolsOptionsWidgets. The shown tool and page are those of this moment and go stale at the
// next selection. On False, OUT is left untouched.
Boolean AppToolsOptionsGetWidgets(AppToolsOptionsWindow *w, AppToolsOptionsWidgets *out)
{
    if (!w || !out || !w->desk)
        return False;
    *out = AppToolsOptionsWidgets{w->desk,          w->tree, w->pages, w->toolLabel, w->commandLabel,
                                  w->command,       w->symbolicLabel, w->used, w->name, w->names,
                                  w->add,           w->remove, w->shownTool, w->shownPage};
    return True;
}
