// The project's conversions between file types, taken from the build rules
// of the tool configuration: which command turns a C++ source into an
// object file, an object file into a program, and so on. The project model
// builds its conversion graph from them, so that its types carry the
// configuration's names ("CXX", "OBJ") and the file-type questions of the
// model (prjtypehooks.cc) answer in the same names.
#include <string>
#include <vector>

#include "prjtypes.h"
#include "projectdb/pdb.h"
#include "toolcnf.h"

namespace {

// The text of the first pattern's suffix of TYPE, NULL when it has none.
const char *firstSuffix(const AppFileType *type)
{
    return type && type->patterns && type->patternCount > 0 ? type->patterns[0].suffix : nullptr;
}

bool projectUsesTool(ProjectWindow *window, const IDECfgTool *tool)
{
    return tool && tool->name && IDECfgGetToolByName(window->tools, window->toolCount, tool->name);
}

AppFileType *sourceOf(AppBuildRule *rule)
{
    return rule->source ? rule->source : AppFileTypeByName(rule->sourceName);
}

AppFileType *targetOf(AppBuildRule *rule)
{
    return rule->target ? rule->target : AppFileTypeByName(rule->targetName);
}

// Adds the conversion FROM -> TO with COMMAND (may be NULL). A checked one is
// only taken from a type that has rules of its own and, when the type names
// what it converts into, only into that type. A pair already listed keeps
// the command it has.
void addConversion(PrjConversionList *list, AppFileType *from, AppFileType *to, const char *command, bool checked)
{
    if (!from || !to)
        return;
    if (checked && (from->defaultRuleCount <= 0 || (from->targetType && from->targetType != to)))
        return;
    for (PrjConversion &c : list->conversions)
        if (c.sourceType == from && c.targetType == to) {
            if (c.command.empty() && command)
                c.command = command;
            return;
        }
    PrjConversion c;
    c.sourceType = from;
    c.targetType = to;
    c.sourceId = PdbTypeId(list->window->model, from->name);
    c.targetId = PdbTypeId(list->window->model, to->name);
    c.hasCommand = command != nullptr;
    c.command = command ? command : "";
    const char *fromSuffix = firstSuffix(from), *toSuffix = firstSuffix(to);
    if (fromSuffix && toSuffix)
        c.ruleName = std::string(".") + fromSuffix + "." + toSuffix;
    list->conversions.push_back(c);
}

// The flag word the model keeps for a file type: 5 when its files are
// edited (bit 0: a source type), 2 more when they are made automatically.
int typeFlagWord(const AppFileType *type)
{
    return ((type->flags & APP_FT_EDITABLE) ? 5 : 0) + ((type->flags & APP_FT_AUTOCREATING) ? 2 : 0);
}

} // namespace

int PrjCollectConversions(ProjectWindow *window, PrjConversionList *list)
{
    *list = PrjConversionList{};
    list->window = window;
    AppConfig *cfg = appConfig;
    if (!window || !window->model || !cfg || !cfg->fileTypes)
        return 0;
    for (int i = 0; i < cfg->fileTypeCount; i++) {
        AppFileType *type = cfg->fileTypes[i];
        if (!type || !type->name)
            continue;
        list->typeNames.push_back(type->name);
        list->typeFlags.push_back(typeFlagWord(type));
        PdbTypeId(window->model, type->name);
        if (type->defaultRuleCount <= 0 || !type->setUp)
            continue;
        // The first rule whose tool the project uses, else the first one.
        AppBuildRule *rule = nullptr;
        for (int k = 0; k < type->defaultRuleCount && !rule; k++) {
            auto *r = static_cast<AppBuildRule *>(type->defaultRules[k]);
            if (r && r->toolResolved && projectUsesTool(window, static_cast<IDECfgTool *>(r->tool)))
                rule = r;
        }
        if (!rule)
            rule = static_cast<AppBuildRule *>(type->defaultRules[0]);
        if (rule)
            addConversion(list, sourceOf(rule), targetOf(rule), rule->makeCommands, true);
    }
    for (int i = 0; i < cfg->ruleCount; i++) {
        AppBuildRule *rule = cfg->rules[i];
        auto *tool = rule && rule->toolResolved ? static_cast<IDECfgTool *>(rule->tool) : nullptr;
        if (!rule || (tool && !projectUsesTool(window, tool)))
            continue;
        addConversion(list, sourceOf(rule), targetOf(rule), rule->makeCommands, false);
    }
    return (int)list->conversions.size();
}

int PrjSetConversions(ProjectWindow *window)
{
    PrjConversionList list;
    int count = PrjCollectConversions(window, &list);
    if (count == 0)
        return 0;
    std::vector<int> sources, targets;
    std::vector<char *> commands, names;
    for (PrjConversion &c : list.conversions) {
        sources.push_back(c.sourceId);
        targets.push_back(c.targetId);
        commands.push_back(c.hasCommand ? c.command.data() : nullptr);
        names.push_back(c.ruleName.empty() ? nullptr : c.ruleName.data());
    }
    PdbBuildConversionGraph(window->model, sources.data(), targets.data(), commands.data(), names.data(), count);
    std::vector<const char *> typeNames;
    for (const std::string &name : list.typeNames)
        typeNames.push_back(name.c_str());
    PdbSetTypeFlags(window->model, typeNames.data(), list.typeFlags.data(), (int)typeNames.size());
    return count;
}
