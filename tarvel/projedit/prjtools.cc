// The project's tools against its makefile: their settings written into
// the project's macros (the blind option once, in front of the hidden
// include list) and read back, their build rules made conversions; and the
// two options windows of a project, its tools' and its own.
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "prjnodes.h"
#include "prjopen.h"
#include "prjtools.h"
#include "prjview.h"
#include "prjtags.h"
#include "log.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_writer.h"
#include "base/strpkg.h"
#include "toolcnf.h"
#include "toolkit/dialogs.h"

// Keeps a project's tools and its makefile model in step and runs two options windows on top of
// that. Settings travel from the window's tools into the model's macros, and back again by
// clearing a tool and parsing the expanded macro text. The tools window reports through a callback
// that pushes the settings into the macros, while the project options dialog borrows divisions of
// the IDE's options tool, reads the answers out and then puts the IDE's values back. The windows
// are reached through procedure pointers, and with a pointer unset the matching function returns
// 0.
PrjShowToolsOptionsProc prjShowToolsOptionsProc;
PrjShowOptionsDeskProc prjShowOptionsDeskProc;
void (*prjApplyIdeOptionsProc)(void);

namespace {

// TEXT (malloc'ed, may be NULL; freed here) without blanks at its ends.
std::string trimmedText(char *text)
{
    std::string s = text ? stpcvt(text, STP_TRIM) : "";
    free(text);
    return s;
}

// The blind option's key of TOOL when the tool has an options macro and
// the option is switched on (a toggle or choice whose option is the key);
// else NULL.
const char *blindText(IDECfgTool *tool)
{
    if (!tool->optionsMacro || !*tool->optionsMacro || !tool->prefixFlag || !*tool->prefixFlag)
        return nullptr;
    XtPointer value = nullptr;
    if (!IDECfgGetValue(tool, tool->prefixFlag, &value) || !value)
        return nullptr;
    // Compared by content, so a choice that stands on another option gives NULL. The result is the
    // tool's own string, not a copy, and must not be freed.
    return strcmp(static_cast<const char *>(value), tool->prefixFlag) == 0 ? tool->prefixFlag : nullptr;
}

// The project's working directory entered; the old one back at the end.
struct InProjectDir {
    // The working directory belongs to the whole process, so relative paths used anywhere during
    // this object's life resolve against the project.
    explicit InProjectDir(ProjectWindow *window)
    {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer))
            saved = buffer;
        if (char *dir = PrjGetProjectDir(window)) {
            // The directory was not entered, so there is nothing to undo; an empty saved makes the
            // destructor do nothing.
            if (chdir(dir) != 0)
                saved.clear();
            XtFree(dir);
        }
    }
    ~InProjectDir()
    {
        if (!saved.empty() && chdir(saved.c_str()) != 0)
            saved.clear();
    }
    std::string saved;
};

// The error text is released with free, not XtFree. With no message procedure set, nothing is
// shown.
void showModelError(ProjectWindow *window, int error)
{
    char *text = PdbErrorText(error);
    if (prjMessageProc)
        prjMessageProc(window->w.shell ? window->w.shell : window->topLevel, "Error", XJT_CONDIT_ERROR,
                       text ? text : "");
    free(text);
}

} // namespace

// Works in two steps per tool: the plain macro values go in without the blind option, then the
// include and library calls receive that option as an argument. The model is written once, after
// the last tool. A failed write is shown to the user but not returned, and the macros stay set in
// the model.
void PrjSyncToolMacros(ProjectWindow *window)
{
    if (!window || !window->model)
        return;
    PdbProject *model = window->model;
    for (int i = 0; i < window->toolCount; i++) {
        IDECfgTool *tool = window->tools[i];
        const char *blind = blindText(tool);
        char **names = nullptr, **values = nullptr;
        int n = IDECfgGetMacrosesForTool(tool, &names, &values);
        for (int j = 0; j < n; j++) {
            std::string value = values[j] ? values[j] : "";
            if (blind)
                if (size_t at = value.find(blind); at != std::string::npos) {
                    // Takes one following character along with the option, so no double blank is
                    // left. With "-B" as the option, "-B -g" loses three characters and becomes
                    // "-g"; in "-g -B" the option ends the text, so just its two characters go.
                    size_t end = at + strlen(blind);
                    value.erase(at, end < value.size() ? end - at + 1 : end - at);
                }
            PdbSetMacro(model, names[j], value.c_str());
            // The names, the values and both arrays belong to the caller. XtFree accepts NULL,
            // which covers a missing value and arrays that were never filled.
            XtFree(names[j]);
            XtFree(values[j]);
        }
        XtFree(reinterpret_cast<char *>(names));
        XtFree(reinterpret_cast<char *>(values));
        // Must follow the loop above: a plain value set for the options macro afterwards would
        // replace what these calls put there.
        if (tool->optionsMacro && *tool->optionsMacro) {
            if (tool->includeFlag && *tool->includeFlag)
                PdbSetToolIncludeMacro(model, tool->optionsMacro, tool->includeFlag, blind);
            if (tool->libraryFlag && *tool->libraryFlag)
                PdbSetToolLibraryMacro(model, tool->optionsMacro, tool->libraryFlag, blind);
        }
    }
    if (int err = PdbWriteWorking(model))
        showModelError(window, err);
}

// The reverse of PrjSyncToolMacros: the makefile wins over what the tool held.
void PrjSyncToolSettings(ProjectWindow *window)
{
    if (!window || !window->model)
        return;
    for (int i = 0; i < window->toolCount; i++) {
        IDECfgTool *tool = window->tools[i];
        // Cleared before parsing, so an option no longer in the macro does not linger. A tool
        // whose macro expands to nothing stays cleared.
        IDECfgUpdateSettings(tool, IDECfgClearSaved | IDECfgClearCurrent);
        if (tool->optionsMacro && *tool->optionsMacro) {
            // PdbExpand works on text, so the macro is wrapped as a reference: CFLAGS becomes
            // "$(CFLAGS)". PdbGetMacroValue below takes the bare name.
            std::string ref = std::string("$(") + tool->optionsMacro + ")";
            std::string options = trimmedText(PdbExpand(window->model, ref.c_str()));
            if (!options.empty())
                IDECfgStringToTool(options.c_str(), tool);
        }
        if (tool->stdMacro && *tool->stdMacro) {
            std::string command = trimmedText(PdbGetMacroValue(window->model, tool->stdMacro, 0));
            // An empty macro leaves the tool's command as it was. A changed one frees the old
            // string, so pointers kept to tool->command go stale here.
            if (!command.empty() && (!tool->command || command != tool->command)) {
                XtFree(tool->command);
                tool->command = XtNewString(command.c_str());
            }
        }
    }
}

// The include part of PrjSyncToolMacros alone; it leaves the library macros alone and makes no
// PdbWriteWorking call itself.
void PrjSetToolIncludeMacros(ProjectWindow *window)
{
    if (!window || !window->model)
        return;
    for (int i = 0; i < window->toolCount; i++) {
        IDECfgTool *tool = window->tools[i];
        if (tool->optionsMacro && *tool->optionsMacro && tool->includeFlag && *tool->includeFlag)
            PdbSetToolIncludeMacro(window->model, tool->optionsMacro, tool->includeFlag, blindText(tool));
    }
}

void PrjSyncToolRules(ProjectWindow *window)
{
    AppConfig *cfg = appConfig;
    if (!window || !window->model || !cfg)
        return;
    // Takes the first pattern's suffix and ignores further patterns. A NULL type gives NULL, so a
    // failed lookup by name can be passed in directly.
    auto suffixOf = [](AppFileType *type) -> const char * {
        return type && type->patterns && type->patternCount > 0 && type->patterns[0].suffix &&
                       *type->patterns[0].suffix
                   ? type->patterns[0].suffix
                   : nullptr;
    };
    for (int i = 0; i < window->toolCount; i++) {
        const char *name = window->tools[i]->name;
        for (int r = 0; name && r < cfg->ruleCount; r++) {
            AppBuildRule *rule = cfg->rules[r];
            // rule->tool is read as a tool record only once toolResolved is set. Tools are then
            // matched by name, so the window's record and the configuration's need not be the same
            // object.
            auto *tool = rule && rule->toolResolved ? static_cast<IDECfgTool *>(rule->tool) : nullptr;
            if (!tool || !tool->name || strcmp(tool->name, name))
                continue;
            AppFileType *source = rule->source ? rule->source : AppFileTypeByName(rule->sourceName);
            AppFileType *target = rule->target ? rule->target : AppFileTypeByName(rule->targetName);
            const char *from = suffixOf(source), *to = suffixOf(target);
            // Two suffixes also prove that source and target are not NULL, which the use of their
            // names below relies on.
            if (!from || !to)
                continue;
            // Forms make's double-suffix rule name: "c" and "o" give ".c.o".
            std::string ruleName = std::string(".") + from + "." + to;
            PdbSetConversion(window->model, source->name, target->name, rule->makeCommands, ruleName.c_str());
        }
    }
}

// ---- the tools options window ------------------------------------------------

namespace {

// The window arrives as a bare pointer in the closure, so its record is checked before the first
// use. Reasons other than OK change nothing.
void toolsApplied(XjtDesk *, XtPointer closure, AppToolsOptionsCallbackStruct *data)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!data || data->reason != APP_TOOLS_OPTIONS_OK || !PrjCheckWindowRecord(window, False))
        return;
    PrjSyncToolMacros(window);
    window->state |= PRJ_CHANGED | PRJ_WORKING_OUTDATED;
}

} // namespace

// Returns 1 once the window has been asked for, whatever the user does in it; changes arrive
// through toolsApplied. With no tools it goes on only if the warning is answered with 1, and stops
// when no message procedure is set.
int PrjToolsOptions(ProjectWindow *window)
{
    if (!PrjCheckWindowRecord(window, True) || !prjShowToolsOptionsProc)
        return 0;
    Widget parent = window->w.shell ? window->w.shell : window->topLevel;
    if (window->toolCount <= 0 &&
        (!prjMessageProc || prjMessageProc(parent, "Warning", XJT_CONDIT_WARNING, "No tools defined.") != 1))
        return 0;
    InProjectDir in(window);
    for (int i = 0; i < window->toolCount; i++) {
        IDECfgTool *tool = window->tools[i];
        if (tool->optionsMacro && tool->includeFlag && tool->prefixFlag &&
            PdbToolMacroContains(window->model, tool->optionsMacro, tool->prefixFlag) == 0) {
            unsigned char on = 1;
            IDECfgSetValue(tool, tool->prefixFlag, &on);
        }
    }
    static const AppToolsOptionsCallback callback = {toolsApplied, nullptr};
    // The shared constant stays untouched; this call's copy carries its own window as the closure.
    AppToolsOptionsCallback mine = callback;
    mine.userData = window;
    // The record keeps the window's handle in its widget-sized slot.
    auto **holder = reinterpret_cast<AppToolsOptionsWindow **>(&window->toolsOptionsWindow);
    prjShowToolsOptionsProc(parent, holder, window->tools, window->toolCount, &mine);
    return 1;
}

// ---- the project options dialog ---------------------------------------------

namespace {

// A division of the IDE's options tool shown for the project, with the
// settings it had before.
struct SharedDivision {
    IDECfgDivision *division = nullptr;
    std::string saved;
    explicit SharedDivision(IDECfgTool *tool, const char *name)
    {
        division = tool ? IDECfgGetDivisionByName(tool, name, nullptr) : nullptr;
        // A division may stand for a shared one; the settings are then saved, edited and restored
        // on the shared one.
        if (division && division->shared)
            division = division->shared;
        if (char *text = division ? IDECfgDivisionToString(division) : nullptr) {
            saved = text;
            XtFree(text);
        }
    }
    ~SharedDivision()
    {
        if (!division)
            return;
        // Cleared first, so nothing loaded for the project remains beneath the saved IDE text.
        IDECfgUpdateDivisionSettings(division, IDECfgClearSaved | IDECfgClearCurrent);
        IDECfgStringToDivision(saved.c_str(), division);
    }
    std::string settings() const
    {
        char *text = division ? IDECfgDivisionToString(division) : nullptr;
        std::string s = text ? text : "";
        XtFree(text);
        return s;
    }
    // Only the first two items (the only one) are for the project dialog.
    void markForProject()
    {
        for (int i = 0; division && i < 2 && i < division->itemCount; i++)
            if (division->items[i])
                division->items[i]->flags = 1;
    }
    // With empty options the division is left cleared, so the dialog does not show the IDE's
    // values as the project's.
    void load(const char *options)
    {
        if (!division)
            return;
        IDECfgUpdateDivisionSettings(division, IDECfgClearSaved | IDECfgClearCurrent);
        if (options && *options)
            IDECfgStringToDivision(options, division);
    }
    void setToggle(const char *key, bool on)
    {
        unsigned char state = on ? 1 : 0;
        if (division)
            IDECfgSetDivisionValue(division, key, &state);
    }
    bool isOn(const char *key) const
    {
        // A toggle counts as on when its value comes back non-NULL; a missing division reads as
        // off.
        XtPointer value = nullptr;
        return division && IDECfgGetDivisionValue(division, key, &value) && value;
    }
};

} // namespace

// Returns the dialog procedure's answer, or 0 when the dialog cannot be shown. The window and
// model change only on acceptance, but the IDE's settings are restored on either path.
int PrjOptionsDialog(ProjectWindow *window, int page)
{
    IDECfgTool *ide = appConfig ? appConfig->optionsTool : nullptr;
    if (!PrjCheckWindowRecord(window, True) || !ide || !prjShowOptionsDeskProc)
        return 0;
    InProjectDir in(window);
    char *current = window->options ? IDECfgGetToolOptions(window->options) : nullptr;
    std::string options = current ? current : "";
    XtFree(current);
    // The IDE's own settings come back whatever the dialog did.
    std::string ideOptions = ide->explicitOptions ? ide->explicitOptions : "";
    // Remembers NULL apart from an empty string, so the field gets back exactly the state it had.
    bool ideHadOptions = ide->explicitOptions != nullptr;
    int accepted = 0;
    {
        // The block's end matters: these objects restore the IDE's divisions there, before the
        // commit further down, which would otherwise take in the project's values.
        SharedDivision project(ide, "Project"), tags(ide, "Tags"), log(ide, "Log");
        project.markForProject();
        project.load(options.c_str());
        int depth = window->model ? PdbGetBaseDepth(window->model) : 0;
        if (project.division)
            IDECfgSetDivisionValue(project.division, "-base_depth", &depth);
        tags.markForProject();
        tags.load(options.c_str());
        log.load(options.c_str());
        // Set after the load, so the window's current log states win over the options text.
        log.setToggle("-rc_log", window->rcLog);
        log.setToggle("-tags_log", window->tagsLog);
        log.setToggle("-time_log", window->timeLog);
        Widget parent = window->w.shell ? window->w.shell : window->topLevel;
        accepted = prjShowOptionsDeskProc(parent, ide, page == 1 ? "Project" : "Log");
        if (accepted) {
            std::string joined;
            for (const SharedDivision *d : {&project, &tags, &log}) {
                std::string s = d->settings();
                // Empty divisions add no blank: "-a", "" and "-b" join to "-a -b".
                if (!s.empty())
                    joined += (joined.empty() ? "" : " ") + s;
            }
            XtPointer value = nullptr;
            // Values are set through an address but come back packed in the pointer itself: depth
            // 3 returns as pointer value 3. The cast goes through long because a pointer can be
            // wider than int.
            int newDepth = project.division && IDECfgGetDivisionValue(project.division, "-base_depth", &value)
                               ? (int)(long)value
                               : depth;
            bool rcLog = log.isOn("-rc_log"), tagsLog = log.isOn("-tags_log"), timeLog = log.isOn("-time_log");
            bool autoTags = tags.isOn("-autotags");
            if (window->options) {
                IDECfgUpdateSettings(window->options, IDECfgClearSaved | IDECfgClearCurrent);
                IDECfgStringToTool(joined.c_str(), window->options);
                XtFree(window->options->explicitOptions);
                // No options are stored as NULL, not as an empty string.
                window->options->explicitOptions = joined.empty() ? nullptr : XtNewString(joined.c_str());
            }
            PrjApplyBarOptions(window);
            if (prjApplyIdeOptionsProc)
                prjApplyIdeOptionsProc();
            // An unchanged depth must not mark the project as changed.
            if (window->model && newDepth != depth) {
                window->state |= PRJ_CHANGED;
                PdbSetBaseDepth(window->model, newDepth);
            }
            if (rcLog != (window->rcLog != 0))
                PrjSetRcLog(window, rcLog);
            if (!tagsLog && window->tagsLog && window->tagsLogPage) {
                LogPage *page = window->tagsLogPage;
                // The field is emptied before the close, so code that looks at the window
                // meanwhile does not find a page being closed.
                window->tagsLogPage = nullptr;
                LogPageClose(page);
            }
            window->tagsLog = tagsLog;
            window->timeLog = timeLog;
            // The old state is taken before it is overwritten, since tags are collected only when
            // the option goes from off to on.
            bool wasAuto = window->autoTags;
            window->autoTags = autoTags;
            if (window->model)
                PdbSetTagsMode(window->model, autoTags ? 14 : 0, 0);
            if (autoTags && !wasAuto && window->rootNode) {
                NodeItem *root = window->rootNode;
                PrjCollectTags(&root, 1);
            }
        }
    }
    IDECfgUpdateSettings(ide, IDECfgCommit);
    // Put back after the commit, and also when the dialog was cancelled.
    XtFree(ide->explicitOptions);
    ide->explicitOptions = ideHadOptions ? XtNewString(ideOptions.c_str()) : nullptr;
    return accepted;
}
