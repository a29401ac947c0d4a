// The project model asks the project window which file type a target has,
// which types a suffix rule converts between, which language module reads
// a type and which include flags it is read with; the answers come from
// the file types of the tool configuration.
#include <cstdlib>
#include <cstring>
#include <string>

#include "prjtypes.h"
#include "projectdb/pdb_hooks.h"
#include "toolcnf.h"

namespace {

const char *typeName(const AppFileType *type)
{
    return type ? type->name : nullptr;
}

// Does TYPE list SUFFIX among its patterns?
bool listsSuffix(const AppFileType *type, const std::string &suffix)
{
    for (int i = 0; type && type->patterns && i < type->patternCount; i++)
        if (type->patterns[i].suffix && suffix == type->patterns[i].suffix)
            return true;
    return false;
}

std::string expanded(PdbProject *model, const std::string &text)
{
    if (!model)
        return text;
    char *value = PdbExpand(model, text.c_str());
    std::string out = value ? value : "";
    free(value);
    return out;
}

} // namespace

int PrjChooseTargetTypes(ProjectWindow *, char **names, const char **types, int count, int)
{
    for (int i = 0; names && types && i < count; i++)
        types[i] = names[i] ? typeName(AppFileTypeOfPath(names[i])) : nullptr;
    return 0;
}

int PrjSuffixRuleTypes(ProjectWindow *, char **names, const char **sources, const char **targets, int count)
{
    for (int i = 0; names && i < count; i++) {
        const AppFileType *source = nullptr, *target = nullptr;
        if (const char *name = names[i]) {
            if (*name == '.')
                name++;
            const char *dot = strchr(name, '.');
            std::string from = dot ? std::string(name, size_t(dot - name)) : name;
            std::string to = dot ? dot + 1 : "";
            source = from.empty() ? nullptr : AppFileTypeBySuffix(from.c_str());
            if (source && listsSuffix(source->targetType, to))
                target = source->targetType;
            else if (!to.empty())
                target = AppFileTypeBySuffix(to.c_str());
        }
        if (sources)
            sources[i] = typeName(source);
        if (targets)
            targets[i] = typeName(target);
    }
    return 0;
}

const char *PrjLanguageModuleForType(ProjectWindow *, const char *name)
{
    AppFileType *type = AppFileTypeByName(name);
    return type && type->languageModule && *type->languageModule ? type->languageModule : nullptr;
}

char *PrjGetIncludeFlags(ProjectWindow *window, const char *path, AppFileType *type)
{
    PdbProject *model = window ? window->model : nullptr;
    if (!type && path)
        type = AppFileTypeOfPath(path);
    std::string text;
    bool started = false;
    const char *optionsMacro = nullptr;
    if (type) {
        auto *rule = type->defaultRuleCount > 0 && type->setUp ? static_cast<AppBuildRule *>(type->defaultRules[0])
                                                               : nullptr;
        IDECfgTool *compiler = rule && rule->makeCommands ? AppToolByMacroRef(rule->makeCommands) : nullptr;
        optionsMacro = compiler && compiler->optionsMacro && *compiler->optionsMacro ? compiler->optionsMacro : nullptr;
        if (optionsMacro && model) {
            std::string blind = std::string("IDE_BLIND_") + optionsMacro;
            if (char *value = PdbGetMacroValue(model, blind.c_str(), 0)) {
                text = std::string(value) + " ";
                started = true;
                free(value);
            }
        }
        for (int i = 0; type->parsers && i < type->parserCount; i++)
            if (IDECfgTool *parser = type->parsers[i]; parser && parser->optionsMacro && *parser->optionsMacro) {
                text += std::string("$(") + parser->optionsMacro + ") ";
                started = true;
            }
    }
    if (started) {
        text += "$(DEPEND_INCLUDES)";
        if (optionsMacro)
            text += std::string(" $(") + optionsMacro + ")";
    } else {
        text = "$(DEPEND_INCLUDES)";
    }
    return XtNewString(expanded(model, text).c_str());
}

char *PrjIncludeFlagsForType(ProjectWindow *window, const char *name)
{
    AppFileType *type = AppFileTypeByName(name);
    if (!type)
        return nullptr;
    char *flags = PrjGetIncludeFlags(window, nullptr, type);
    char *copy = strdup(flags ? flags : "");
    XtFree(flags);
    return copy;
}

void PrjInstallTypeHooks(void)
{
    pdbEditorHooks.chooseTargetTypes = PrjChooseTargetTypes;
    pdbEditorHooks.suffixRuleTypes = PrjSuffixRuleTypes;
    pdbEditorHooks.languageModuleForType = PrjLanguageModuleForType;
    pdbEditorHooks.includeFlagsForType = PrjIncludeFlagsForType;
}
