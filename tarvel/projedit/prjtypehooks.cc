// The project model asks the project window which type a target has, which
// types a suffix rule converts between, which language module reads a file
// type and which include flags it is read with; the answers come from the
// file types of the tool configuration, in the names of its types. It also
// asks which working directory the program gives a project by default.
#include <cstdlib>
#include <cstring>
#include <string>

#include "prjnodes.h"
#include "prjtypes.h"
#include "projectdb/pdb_hooks.h"
#include "toolcnf.h"

namespace {

// Expands the macros in the text with the project's definitions. Without a model the text comes
// back unchanged, so references such as $(NAME) stay in it.
std::string expanded(PdbProject *model, const std::string &text)
{
    if (!model)
        return text;
    // The expansion is a malloc'd buffer owned here: it is copied into the string and then freed.
    // A NULL result becomes an empty text.
    char *value = PdbExpand(model, text.c_str());
    std::string out = value ? value : "";
    free(value);
    return out;
}

} // namespace

AppFileType *PrjFileTypeOfName(const char *name)
{
    if (!name || !*name)
        return nullptr;
    // The type name is tried first, so a name that is both a type's name and another type's suffix
    // gives the type of that name.
    AppFileType *type = AppFileTypeByName(name);
    return type ? type : AppFileTypeBySuffix(name);
}

const char *PrjLanguageModuleForType(ProjectWindow *, const char *name)
{
    AppFileType *type = PrjFileTypeOfName(name);
    return type && type->languageModule && *type->languageModule ? type->languageModule : nullptr;
}

char *PrjGetIncludeFlags(ProjectWindow *window, const char *path, AppFileType *type)
{
    PdbProject *model = window ? window->model : nullptr;
    // The path matters only when no type is given; with neither, the flags are just
    // $(DEPEND_INCLUDES).
    if (!type && path)
        type = AppFileTypeOfPath(path);
    std::string text;
    bool started = false;
    const char *optionsMacro = nullptr;
    if (type) {
        // Only the first default rule is consulted, and only once the type is set up; its make
        // commands lead to the compiler and so to its option macro.
        auto *rule = type->defaultRuleCount > 0 && type->setUp ? static_cast<AppBuildRule *>(type->defaultRules[0])
                                                               : nullptr;
        IDECfgTool *compiler = rule && rule->makeCommands ? AppToolByMacroRef(rule->makeCommands) : nullptr;
        optionsMacro = compiler && compiler->optionsMacro && *compiler->optionsMacro ? compiler->optionsMacro : nullptr;
        if (optionsMacro && model) {
            // The IDE_BLIND_ macros are hidden from the project's macro
            // lookups; the project's own definition counts.
            std::string blind = std::string("IDE_BLIND_") + optionsMacro;
            if (PdbMacro *macro = PdbFindMacro(model, blind.c_str())) {
                text = std::string(macro->value ? macro->value : "") + " ";
                started = true;
            }
        }
        // Parser macros go in as references, not values; the expansion at the end resolves them.
        for (int i = 0; type->parsers && i < type->parserCount; i++)
            if (IDECfgTool *parser = type->parsers[i]; parser && parser->optionsMacro && *parser->optionsMacro) {
                text += std::string("$(") + parser->optionsMacro + ") ";
                started = true;
            }
    }
    // The compiler's own option macro is added only when a blind definition or a parser came
    // first. With blind value "-DX", parser macro PFLAGS and compiler macro CFLAGS the text is
    // "-DX $(PFLAGS) $(DEPEND_INCLUDES) $(CFLAGS)".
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
    AppFileType *type = PrjFileTypeOfName(name);
    if (!type)
        return nullptr;
    char *flags = PrjGetIncludeFlags(window, nullptr, type);
    // The flags come from the Xt allocator but the caller releases its text with free, so it gets
    // a strdup copy and the Xt text is freed here.
    char *copy = strdup(flags ? flags : "");
    XtFree(flags);
    return copy;
}

int PrjChooseTargetTypes(ProjectWindow *, char **names, const char **types, int count, int)
{
    AppConfig *cfg = appConfig;
    if (!cfg || !cfg->fileTypes)
        return 0;
    // The entry just past the counted types stands for "no type", so the array must hold
    // fileTypeCount + 1 entries. A match on it leaves the caller's entry alone.
    AppFileType *none = cfg->fileTypes[cfg->fileTypeCount];
    // The names stored are the configuration's own strings, not copies.
    for (int i = 0; i < count; i++)
        if (AppFileType *type = names[i] && *names[i] ? AppFileTypeOfPath(names[i]) : nullptr; type && type != none)
            types[i] = type->name;
    return 0;
}

namespace {

// Compares the whole suffix, case included; a NULL type lists nothing, so a source type without a
// conversion target can be passed directly.
bool listsSuffix(const AppFileType *type, const std::string &suffix)
{
    for (int k = 0; type && type->patterns && k < type->patternCount; k++)
        if (type->patterns[k].suffix && suffix == type->patterns[k].suffix)
            return true;
    return false;
}

} // namespace

int PrjSuffixRuleTypes(ProjectWindow *, char **names, const char **sourceTypes, const char **targetTypes, int count)
{
    for (int i = 0; i < count; i++) {
        sourceTypes[i] = targetTypes[i] = nullptr;
        std::string name = names[i] ? names[i] : "";
        if (!name.empty() && name[0] == '.')
            name.erase(0, 1);
        // With the leading dot gone, the first remaining dot splits the name: ".cc.o" gives "cc"
        // and "o", while ".c" gives "c" and an empty target.
        size_t dot = name.find('.');
        std::string from = name.substr(0, dot), to = dot == std::string::npos ? "" : name.substr(dot + 1);
        AppFileType *source = from.empty() ? nullptr : AppFileTypeBySuffix(from.c_str());
        // The source's conversion target is preferred because several types may list the same
        // suffix, and a plain suffix lookup could pick another one.
        AppFileType *target = source && listsSuffix(source->targetType, to) ? source->targetType
                              : to.empty()                                  ? nullptr
                                                                            : AppFileTypeBySuffix(to.c_str());
        sourceTypes[i] = source ? source->name : nullptr;
        targetTypes[i] = target ? target->name : nullptr;
    }
    return 0;
}

void PrjInstallTypeHooks(void)
{
    pdbEditorHooks.chooseTargetTypes = PrjChooseTargetTypes;
    pdbEditorHooks.suffixRuleTypes = PrjSuffixRuleTypes;
    pdbEditorHooks.languageModuleForType = PrjLanguageModuleForType;
    pdbEditorHooks.includeFlagsForType = PrjIncludeFlagsForType;
    pdbEditorHooks.defaultWorkingDir = PrjDefaultWorkingDir;
}
