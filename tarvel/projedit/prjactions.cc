// Action records of nodes made from command texts, and the configured
// tools that a command text needs, brought into the project.
#include <Xm/Xm.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "prjactions.h"
#include "projectdb/pdb.h"
#include "prjcreate.h"
#include "prjopen.h"
#include "prjtools.h"
#include "prjview.h"
#include "builtins.h"
#include "toolcnf.h"
#include "toolcnf_internal.h"
#include "toolkit/stddialogs.h"
#include "log.h"

namespace {

// The names of the make macros TEXT references ("$(NAME)"), each once, in
// the order of their first reference.
std::vector<std::string> macroReferences(const char *text)
{
    // The scan resumes right after each "$(", so references inside others are found too:
    // "$(A$(B))" yields B, while A is passed over because "$" and not ")" ends it.
    std::vector<std::string> names;
    for (const char *p = text ? strstr(text, "$(") : nullptr; p; p = strstr(p, "$(")) {
        p += 2;
        // The name runs up to the first parenthesis, dollar sign, blank or tab, and counts only
        // when that is the closing parenthesis. "$(CC)" yields CC; "$(subst a,b,c)" stops at the
        // blank and "$()" has length 0, so neither yields a name.
        size_t n = strcspn(p, ")$( \t");
        if (p[n] == ')' && n > 0 && std::find(names.begin(), names.end(), std::string(p, n)) == names.end())
            names.emplace_back(p, n);
    }
    return names;
}

bool projectHasMacro(ProjectWindow *window, const char *macro)
{
    // Looks at the tool records and not at the model's macros: a makefile that defines the macro
    // without having a tool for it still counts as lacking it.
    for (int i = 0; i < window->toolCount; i++)
        if (window->tools[i]->stdMacro && !strcmp(window->tools[i]->stdMacro, macro))
            return true;
    return false;
}

// The one of TOOLS whose command is the value the project gives MACRO.
IDECfgTool *toolOfMacroValue(ProjectWindow *window, const char *macro, const std::vector<IDECfgTool *> &tools)
{
    // Without a model or a definition the text stays empty, and the test in the loop below then
    // keeps it from matching a tool.
    char *value = window->model && PdbFindMacro(window->model, macro) ? PdbGetMacroValue(window->model, macro, 0)
                                                                      : nullptr;
    std::string text = value ? value : "";
    free(value);
    // Blanks around the value are dropped and inner ones stay, so " cc " matches the command "cc"
    // but "cc -g" does not.
    while (!text.empty() && isspace((unsigned char)text.back()))
        text.pop_back();
    while (!text.empty() && isspace((unsigned char)text.front()))
        text.erase(0, 1);
    IDECfgTool *found = nullptr;
    for (IDECfgTool *tool : tools)
        if (!text.empty() && tool->command && text == tool->command) {
            // A second tool with the same command makes the value ambiguous; NULL leaves the
            // decision to the user's choice in PrjAddToolsOfText.
            if (found)
                return nullptr;
            found = tool;
        }
    return found;
}

int chooseInList(Widget parent, const char *macro, IDECfgTool **tools, int count)
{
    std::vector<std::string> labels;
    for (int i = 0; i < count; i++)
        labels.push_back(std::string(tools[i]->title ? tools[i]->title : tools[i]->name) + " (" + tools[i]->name + ")");
    // The items point into the strings of labels, so they are taken only after the last label is
    // in place; growing the vector later could move the strings.
    std::vector<char *> items;
    for (std::string &l : labels)
        items.push_back(l.data());
    (void)macro;
    int chosen = XjtSelectItemDialog(parent, "Select a tool|SelectTool", "Alternative tools", items.data(), count,
                                     False);
    // The dialog's answer is taken as a position from 1: 1 becomes index 0, and 0 or less becomes
    // -1, the cancelled choice.
    return chosen > 0 ? chosen - 1 : -1;
}

} // namespace

PrjChooseAlternativeToolsProc prjChooseAlternativeToolsProc = chooseInList;

AppFileTypeAction *PrjActionFromText(Widget shell, const char *text)
{
    if (!text)
        return nullptr;
    auto *action = reinterpret_cast<AppFileTypeAction *>(XtCalloc(1, sizeof(AppFileTypeAction)));
    // Both allocations are zeroed, so the fields not set here start out as zero or NULL.
    action->commands = reinterpret_cast<BuiltinCommand *>(XtCalloc(1, sizeof(BuiltinCommand)));
    action->commands[0].text = XtNewString(text);
    action->commandCount = 1;
    // A nonzero result means that the text did not parse. The caller then gets nothing it could
    // free, so the record is released here.
    if (BuiltinParseList(shell, action->commands, action->commandCount)) {
        AppFreeAction(action);
        return nullptr;
    }
    return action;
}

const char *PrjActionText(XtPointer action)
{
    auto *a = static_cast<AppFileTypeAction *>(action);
    return a && a->commandCount > 0 ? a->commands[0].text : nullptr;
}

int PrjAddToolsOfText(Widget shell, ProjectWindow *window, const char *text)
{
    if (!window || !appConfig)
        return 0;
    // First every choice, so that a cancel leaves the project as it was.
    std::vector<IDECfgTool *> chosen;
    // Adding each tool once also ends the dependency loop below, even where tools depend on each
    // other. That loop goes by index because take appends to the vector it is walking.
    auto take = [&chosen](IDECfgTool *tool) {
        if (std::find(chosen.begin(), chosen.end(), tool) == chosen.end())
            chosen.push_back(tool);
    };
    for (const std::string &macro : macroReferences(text)) {
        if (projectHasMacro(window, macro.c_str()))
            continue;
        // A macro that no configured tool carries leaves this list empty and is passed over
        // without a message.
        std::vector<IDECfgTool *> candidates;
        for (int i = 0; i < appConfig->toolCount; i++)
            if (appConfig->tools[i]->stdMacro && macro == appConfig->tools[i]->stdMacro)
                candidates.push_back(appConfig->tools[i]);
        // The project's makefile may have answered already: the tool whose
        // command the macro holds.
        if (candidates.size() > 1)
            if (IDECfgTool *named = toolOfMacroValue(window, macro.c_str(), candidates))
                candidates = {named};
        if (candidates.size() == 1) {
            take(candidates[0]);
        } else if (candidates.size() > 1) {
            int pick = prjChooseAlternativeToolsProc(shell ? shell : PrjDialogParent(window), macro.c_str(),
                                                     candidates.data(), int(candidates.size()));
            // An index out of range counts as a cancel too. Nothing has to be undone, since the
            // choices so far are held only in the local vector.
            if (pick < 0 || pick >= int(candidates.size()))
                return 2;
            take(candidates[size_t(pick)]);
        }
    }
    // Then the tools they depend on that the project lacks.
    for (size_t i = 0; i < chosen.size(); i++)
        for (int k = 0; chosen[i]->dependTools && k < chosen[i]->dependCount; k++)
            if (IDECfgTool *d = chosen[i]->dependTools[k]; d && !(d->stdMacro && projectHasMacro(window, d->stdMacro)))
                take(d);
    // When the sum stays 0 the function leaves before relinking, and the project is not marked as
    // changed.
    int added = 0;
    for (IDECfgTool *tool : chosen)
        added += PrjAddTool(window, tool);
    if (!added)
        return 0;
    // These steps work on the project's tools as a whole, so they run once, after the last tool
    // has been added.
    AppLinkDivisionRefs(window->tools, window->toolCount);
    PrjSyncToolRules(window);
    PrjAddMissingToolMacros(window);
    // The log window looks build tools up among the project's.
    if (window->logProject) {
        // The log project keeps its own pointer and count for the list. Both are set together, or
        // it would go on with the list as it stood before the additions.
        window->logProject->tools = window->tools;
        window->logProject->toolCount = window->toolCount;
    }
    window->state |= PRJ_CHANGED | PRJ_WORKING_OUTDATED;
    return 0;
}

int PrjExpandActionCommands(Widget w, int flags, NodeItem *node, NodeItem *other, XtPointer action, char ***lines)
{
    auto *record = static_cast<AppFileTypeAction *>(action);
    // Cleared first, so that the caller finds NULL after every nonzero return: 1 for a missing
    // argument or an error, 2 for a cancel.
    if (lines)
        *lines = nullptr;
    if (!record || !lines)
        return 1;
    int count = record->commandCount;
    // At least one slot is allocated, so an action without commands still gives an array along
    // with result 0.
    char **out = reinterpret_cast<char **>(XtCalloc(count > 0 ? count : 1, sizeof(char *)));
    for (int i = 0; i < count; i++) {
        // A cancelled builtin drops its text unless FLAGS asks to stop.
        PrjLastError = 0;
        char *line = BuiltinExpand(w, flags, &record->commands[i], node, other);
        // Error 2 is a cancel. With neither stop flag set the loop carries on; with one of them
        // the function returns 2. Other errors return 1 whatever the flags are.
        if (PrjLastError && !(PrjLastError == 2 && !(flags & (BUILTIN_STOP_ON_CANCEL | BUILTIN_STOP_ON_CANCEL2)))) {
            int result = PrjLastError == 2 ? 2 : 1;
            XtFree(line);
            // The current line is not in the array yet, so it is freed by itself and only the i
            // slots before it are released here.
            PrjFreeStrings(out, i);
            return result;
        }
        // An empty expansion is stored as NULL. Its slot is kept, so line i still belongs to
        // command i.
        if (line && !*line) {
            XtFree(line);
            line = nullptr;
        }
        out[i] = line;
    }
    *lines = out;
    return 0;
}

void PrjFreeStrings(char **strings, int count)
{
    // Entries may be NULL, as PrjExpandActionCommands leaves them for empty lines, because XtFree
    // ignores NULL.
    for (int i = 0; strings && i < count; i++)
        XtFree(strings[i]);
    XtFree(reinterpret_cast<char *>(strings));
}
