// Lookups of tools and file types in the configuration root, and the set-up
// of the file types after reading: default type, icons, suffixes with the
// project database, default rules, parsed actions, the filter list.
#include "toolcnf.h"
#include "toolcnf_internal.h"

#include "base/paths.h"
#include "log.h"
#include "base/strpkg.h"
#include "projectdb/pdb.h"
#include "toolkit/dialogs.h"
#include "toolkit/filetype.h"
#include "toolkit/icons.h"
#include "toolkit/init.h"
#include "toolkit/stddialogs.h"
#include "typeicons.h"

#include <X11/Xatom.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fnmatch.h>
#include <string>
#include <vector>

namespace {

// Set when the user ticks the toggle in loadTypeIcon's warning. Nothing here clears it, so later
// icon failures stay silent and still return null.
bool iconReportsOff;

XjtIcon *builtinIcon(Widget w, const char **data)
{
    return XjtIconCreateFromData(w, const_cast<char **>(data));
}

// The icon of a type from FILE: "/..." as it is, "$..." searched, else in
// the installation's icons directory (SUBDIR "icons" or "icons/mini").
XjtIcon *loadTypeIcon(Widget parent, AppFileType *type, const char *file, const char *root, bool small)
{
    // A type without an icon file is not an error: null comes back with no message, and
    // AppSetupFileTypes puts the default icon in.
    if (!file || !*file)
        return nullptr;
    std::string path;
    if (file[0] == '/') {
        path = file;
    } else if (file[0] == '$') {
        // When the search finds nothing the unexpanded name is kept, so the load below fails and
        // is reported like any other.
        char *found = XjtFindPath(file, nullptr);
        path = found ? found : file;
    } else {
        // With root "/opt/tv", file "c.xpm" becomes "/opt/tv/icons/c.xpm", or
        // "/opt/tv/icons/mini/c.xpm" for the small icon.
        path = std::string(root ? root : ".") + (small ? "/icons/mini/" : "/icons/") + file;
    }
    // Both codes are cleared first, since a value left by an earlier call would otherwise be
    // reported as the reason for this failure. A system error takes precedence over an Xpm one.
    errno = 0;
    xpmErrorCode = 0;
    XjtIcon *icon = XjtIconCreateFromFile(parent, path.c_str());
    if (icon || iconReportsOff)
        return icon;
    const char *reason = errno ? strerror(errno) : xpmErrorCode ? XpmGetErrorString(xpmErrorCode) : "Unknown error";
    std::string text = std::string("Can't create ") + (small ? "small " : "") + "icon for type\n^b`" +
                       (type->description ? type->description : type->name) + "'^b:\n" + reason +
                       ".\n\nTrying to use default icon.";
    Boolean off = False;
    // With a hook installed no dialog appears, so the toggle cannot be set and each failure is
    // reported.
    if (appMessageHook)
        appMessageHook(APP_MSG_WARNING, text.c_str());
    else
        XjtShowDialogWithToggle(parent, "Warning", text.c_str(), "Disable this message for next similar warning.",
                                &off, XJT_STD_WARNING);
    if (off)
        iconReportsOff = true;
    return nullptr;
}

// Builds the catch-all type in zeroed memory, so all counts and pointers not set here are 0.
// Without both a large and a small icon the half-built type is freed and null returned, because
// these icons are the fallback for all the others.
AppFileType *createDefaultType(Widget top)
{
    auto *t = reinterpret_cast<AppFileType *>(XtCalloc(1, sizeof(AppFileType)));
    t->name = XtNewString("UNDEF");
    t->description = XtNewString("Unknown");
    t->patterns = reinterpret_cast<AppTypePattern *>(XtCalloc(1, sizeof(AppTypePattern)));
    t->patterns[0].pattern = XtNewString("*");
    t->patternCount = 1;
    t->protection = 0640;
    t->projectSpecific = 1;
    t->icon = builtinIcon(top, tv_page_xpm);
    if (!t->icon)
        t->icon = builtinIcon(top, tv_page_outline_xpm);
    if (!t->icon) {
        AppShowMessage(top, APP_MSG_ERROR, "There were errors while creating default icon.");
        AppFreeFileType(t);
        return nullptr;
    }
    t->miniIcon = builtinIcon(top, tv_page_mini_xpm);
    if (!t->miniIcon) {
        AppShowMessage(top, APP_MSG_ERROR, "There were errors while creating default small icon.");
        AppFreeFileType(t);
        return nullptr;
    }
    return t;
}

// Tells the project database how to treat files with this type's suffixes. Only the first default
// rule counts, and it must have make commands. The entry must already be a rule pointer and the
// suffixes filled in, which AppSetupFileTypes does before linking.
void registerTypeSuffixes(AppFileType *type)
{
    auto *rule = type->defaultRuleCount > 0 ? static_cast<AppBuildRule *>(type->defaultRules[0]) : nullptr;
    if (!rule || !rule->makeCommands || !*rule->makeCommands)
        return;
    int f = type->flags;
    for (int i = 0; i < type->patternCount; i++)
        if (type->patterns[i].suffix) {
            // Suffixes are stored without the dot, so "c" is registered as ".c".
            std::string suffix = std::string(".") + type->patterns[i].suffix;
            PdbSetSuffixFlags(suffix.c_str(), !!(f & APP_FT_EDITABLE), !!(f & APP_FT_VERSIONCONTROL),
                              !!(f & APP_FT_AUTOCREATING), !!(f & APP_FT_EDITABLE));
        }
}

// Closure of linkVisit: the type being linked and its rule go in, the matching target type comes
// out in found, which stays null without a match.
struct LinkSearch {
    AppFileType *type;
    AppBuildRule *rule;
    AppFileType *found;
};

// True when a rule's reference means T, either by the serial of an already resolved type or by
// name. The name test lets a rule refer to a type that the set-up loop has not reached yet.
bool names(const AppFileType *t, const AppFileType *resolved, const char *name)
{
    return (resolved && resolved->serial == t->serial) || (name && !strcmp(name, t->name));
}

// The source test does not depend on the candidate: if the rule does not start from the type being
// linked, no entry matches and the type stays unlinked.
int linkVisit(void *, void *value, void *closure)
{
    auto *s = static_cast<LinkSearch *>(closure);
    auto *candidate = static_cast<AppFileType *>(value);
    if (names(s->type, s->rule->source, s->rule->sourceName) &&
        names(candidate, s->rule->target, s->rule->targetName)) {
        s->found = candidate;
        return 1;
    }
    return 0;
}

void linkDefaultRule(AppFileType *type)
{
    // Cleared first, so that each early return below leaves the type without a target.
    type->targetType = nullptr;
    auto *rule = type->defaultRuleCount > 0 ? static_cast<AppBuildRule *>(type->defaultRules[0]) : nullptr;
    if (!rule || !rule->targetName)
        return;
    LinkSearch s{type, rule, nullptr};
    XjtMapHashTable(appConfig->fileTypeTable, linkVisit, &s);
    if (!s.found)
        return;
    // The rule is changed only once a target is found. From here names() can match it by serial as
    // well as by name.
    rule->source = type;
    rule->target = s.found;
    type->targetType = s.found;
    registerTypeSuffixes(type);
}

// Strict ordering for std::sort: null entries last, the built-in default type after all configured
// ones, the rest by description in byte order, so "Zip" comes before "archive".
bool compareTypes(const AppFileType *a, const AppFileType *b)
{
    if (a == b)
        return false;
    if (!a || !b)
        return a && !b;
    // Name and position are both checked, so a configured type that happens to be called UNDEF is
    // still sorted by its description.
    bool au = !strcmp(a->name, "UNDEF") && a == appConfig->fileTypes[appConfig->fileTypeCount];
    bool bu = !strcmp(b->name, "UNDEF") && b == appConfig->fileTypes[appConfig->fileTypeCount];
    if (au != bu)
        return bu;
    return strcmp(a->description ? a->description : "", b->description ? b->description : "") < 0;
}

// Joins the patterns with semicolons, as in "*.c;*.h". The flag leaves out "*.*", which would make
// a combined filter entry match nearly everything.
std::string joinedPatterns(const AppFileType *t, bool skipStarDot)
{
    std::string s;
    for (int i = 0; i < t->patternCount; i++) {
        const char *p = t->patterns[i].pattern;
        if (!p || (skipStarDot && !strcmp(p, "*.*")))
            continue;
        if (!s.empty())
            s += ';';
        s += p;
    }
    return s;
}

// Adds a separator only between patterns, not straight after a label: "All source files|" plus
// "*.c" plus "*.h;*.hh" gives "All source files|*.c;*.h;*.hh".
void addPatterns(std::string &list, const std::string &patterns)
{
    if (patterns.empty())
        return;
    if (!list.empty() && list.back() != '|')
        list += ';';
    list += patterns;
}

// Builds the selection dialogs' list of alternating labels and patterns, all separated by '|'. It
// follows sortedFileTypes, so the sort must come first. The result is heap memory that
// AppSetupFileTypes releases with XtFree on the next set-up.
char *buildFilterList()
{
    AppConfig *cfg = appConfig;
    int n = cfg->fileTypeCount + 1;
    std::string text = "All source files|";
    for (int i = 0; i < n; i++) {
        AppFileType *t = cfg->sortedFileTypes[i];
        // A source type is under version control, or is editable and has a default rule to build
        // it with.
        if (t && ((t->flags & APP_FT_VERSIONCONTROL) || ((t->flags & APP_FT_EDITABLE) && t->defaultRuleCount > 0)))
            addPatterns(text, joinedPatterns(t, false));
    }
    text += "|All editable files|";
    for (int i = 0; i < n; i++) {
        AppFileType *t = cfg->sortedFileTypes[i];
        if (t && (t->flags & APP_FT_EDITABLE))
            addPatterns(text, joinedPatterns(t, true));
    }
    char *list = XtNewString(text.c_str());
    const int all = APP_FT_AUTOCREATING | APP_FT_VERSIONCONTROL | APP_FT_EDITABLE;
    for (int i = 0; i < n; i++) {
        AppFileType *t = cfg->sortedFileTypes[i];
        // Only types with all three flags get an entry of their own; the others are reached
        // through the combined entries or "All files".
        if (t && (t->flags & all) == all)
            list = AppFileTypeFilter(concat(list, "|"), t);
    }
    return concat(list, "|All files|*");
}

// Finds a type from the last path component alone; the first match in configuration order wins. It
// needs the default type in the slot after the last configured one, as AppSetupFileTypes leaves
// it.
AppFileType *typeByPattern(const char *path)
{
    const char *slash = strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    bool dotted = strchr(name, '.') != nullptr;
    AppConfig *cfg = appConfig;
    for (int i = 0; i < cfg->fileTypeCount; i++) {
        AppFileType *t = cfg->fileTypes[i];
        for (int k = 0; t->patterns && k < t->patternCount; k++) {
            const char *p = t->patterns[k].pattern;
            // Patterns with punctuation are tried only on names with a dot, and plain ones only on
            // names without. So "*" takes "Makefile" but not "main.c", which goes on to a pattern
            // such as "*.c".
            if (!p || (strpbrk(p, ".,:;") != nullptr) != dotted)
                continue;
            // Backslashes in a pattern are ordinary characters here, and a leading dot in the name
            // needs no explicit match.
            if (fnmatch(p, name, FNM_NOESCAPE) == 0)
                return t;
        }
    }
    return cfg->fileTypes[cfg->fileTypeCount];
}

} // namespace

// ---------------------------------------------------------------- lookups

IDECfgTool *AppDefaultMakeTool(void)
{
    // Unlike the lookups that return null without a configuration, this one creates it, so callers
    // may use appConfig afterwards.
    if (!appConfig || !appConfig->toolTable)
        AppEnsureConfig(10);
    AppConfig *cfg = appConfig;
    // The configured name is only searched for. If no tool has it, the tool added below is still
    // called MAKE.
    const char *name = cfg->makeTool ? cfg->makeTool : "MAKE";
    for (int i = 0; i < cfg->toolCount; i++)
        if (cfg->tools[i]->name && !strcmp(cfg->tools[i]->name, name))
            return cfg->tools[i];
    auto *t = reinterpret_cast<IDECfgTool *>(XtCalloc(1, sizeof(IDECfgTool)));
    t->owner = t;
    t->name = XtNewString("MAKE");
    t->title = XtNewString("Make Utility");
    t->command = XtNewString("make");
    t->stdMacro = XtNewString("MAKE");
    t->optionsMacro = XtNewString("MAKEFLAGS");
    t->compulsory = 1;
    // Growing the array may move it, so a tools pointer fetched before this call must not be used
    // after it.
    cfg->tools = reinterpret_cast<IDECfgTool **>(
        XtRealloc(reinterpret_cast<char *>(cfg->tools), static_cast<Cardinal>((cfg->toolCount + 1) * sizeof(IDECfgTool *))));
    cfg->tools[cfg->toolCount++] = t;
    return t;
}

IDECfgTool *AppToolByName(const char *name)
{
    if (!appConfig || !appConfig->toolTable || !name)
        return nullptr;
    return static_cast<IDECfgTool *>(XjtGetHashEntryIterate(appConfig->toolTable, name, nullptr));
}

namespace {

// The names of the "$(NAME)" references of TEXT in order, empty ones left out.
std::vector<std::string> macroRefs(const char *text)
{
    std::vector<std::string> refs;
    // "$(CC) -o $() $(LD)" gives CC and LD. Each reference ends at the first closing parenthesis,
    // so nesting is not understood, and an unclosed one ends the scan.
    for (const char *p = text ? strstr(text, "$(") : nullptr; p; p = strstr(p, "$(")) {
        const char *close = strchr(p + 2, ')');
        if (!close)
            break;
        if (close > p + 2)
            refs.emplace_back(p + 2, close);
        p = close + 1;
    }
    return refs;
}

IDECfgTool *toolByStdMacro(const std::string &name)
{
    for (int i = 0; appConfig && i < appConfig->toolCount; i++) {
        IDECfgTool *t = appConfig->tools[i];
        if (t->stdMacro && name == t->stdMacro)
            return t;
    }
    return nullptr;
}

} // namespace

// The first reference that belongs to a tool decides. In "$(SRC) $(CC)", SRC is passed over if no
// tool has it as its standard macro.
IDECfgTool *AppToolByMacroRef(const char *text)
{
    for (const std::string &ref : macroRefs(text))
        if (IDECfgTool *t = toolByStdMacro(ref))
            return t;
    return nullptr;
}

// Collects the tools referred to in TEXT and then those they depend on. The caller owns the
// returned array but not the tools in it; with no tools the count is 0 and the array null.
int AppCollectMacroTools(const char *text, IDECfgTool ***tools)
{
    std::vector<IDECfgTool *> found;
    auto add = [&found](IDECfgTool *t) {
        if (t && std::find(found.begin(), found.end(), t) == found.end())
            found.push_back(t);
    };
    // Every tool once, in the order of its first reference.
    for (const std::string &ref : macroRefs(text))
        for (int i = 0; appConfig && i < appConfig->toolCount; i++) {
            // No stop at the first hit: several tools may share a macro, and all of them are
            // wanted.
            IDECfgTool *t = appConfig->tools[i];
            if (t->stdMacro && ref == t->stdMacro)
                add(t);
        }
    // The list grows while it is walked, so dependencies of dependencies are included: if A needs
    // B, and B needs C and A, the result is A, B, C. The duplicate check in add ends such cycles,
    // and indexing stays valid when the vector reallocates.
    for (size_t i = 0; i < found.size(); i++)
        for (int k = 0; found[i]->dependTools && k < found[i]->dependCount; k++)
            add(found[i]->dependTools[k]);
    *tools = nullptr;
    if (found.empty())
        return 0;
    *tools = reinterpret_cast<IDECfgTool **>(XtRealloc(nullptr, static_cast<Cardinal>(found.size() * sizeof(IDECfgTool *))));
    std::copy(found.begin(), found.end(), *tools);
    return static_cast<int>(found.size());
}

AppFileType *AppFileTypeByName(const char *name)
{
    if (!appConfig || !appConfig->fileTypeTable || !name)
        return nullptr;
    return static_cast<AppFileType *>(XjtGetHashEntryIterate(appConfig->fileTypeTable, name, nullptr));
}

// SUFFIX is given without its dot and compared with case. The default type lies outside the count,
// so an unknown suffix gives null, not the default type.
AppFileType *AppFileTypeBySuffix(const char *suffix)
{
    if (!appConfig || !suffix)
        return nullptr;
    for (int i = 0; i < appConfig->fileTypeCount; i++) {
        AppFileType *t = appConfig->fileTypes[i];
        for (int k = 0; t->patterns && k < t->patternCount; k++)
            if (t->patterns[k].suffix && !strcmp(t->patterns[k].suffix, suffix))
                return t;
    }
    return nullptr;
}

// Asks the binding rules first and falls back on the types' own patterns. Once set up, it returns
// the default type when nothing else fits.
AppFileType *AppFileTypeOfPath(const char *path)
{
    static bool rulesMissed;
    if (!appConfig || !appConfig->sortedFileTypes)
        return nullptr; // the file types are not set up yet
    const char *typeName = nullptr;
    char *bind = rulesMissed ? nullptr : AppBindFilePath();
    int r = CheckFileType(bind, path, &typeName, nullptr, XJT_FT_STRIP_YIELDS);
    XtFree(bind);
    if (r == 0 && typeName) {
        AppFileType *t = AppFileTypeByName(typeName);
        // A rule may name a type that is not configured; such a file gets the default type without
        // trying the patterns.
        return t ? t : appConfig->fileTypes[appConfig->fileTypeCount];
    }
    // One miss is remembered for the rest of the run: later calls pass no bind file.
    rulesMissed = true;
    return typeByPattern(path ? path : "");
}

// Appends one filter entry to PREFIX, making the label plural: "C source file" with "*.c" gives "C
// source files|*.c". Use the returned string in place of PREFIX, as buildFilterList does.
char *AppFileTypeFilter(char *prefix, AppFileType *type)
{
    const char *d = type->description ? type->description : type->name;
    char *text = concat(prefix, d);
    size_t n = strlen(d);
    // The length check keeps the comparison from starting before the beginning of a short
    // description.
    if (n >= 4 && !strcasecmp(d + n - 4, "file"))
        text = concat(text, "s");
    text = concat(text, "|");
    return concat(text, joinedPatterns(type, false).c_str());
}

AppBuildRule *AppRuleByName(const char *name)
{
    if (!appConfig || !appConfig->ruleTable || !name)
        return nullptr;
    return static_cast<AppBuildRule *>(XjtGetHashEntryIterate(appConfig->ruleTable, name, nullptr));
}

// The caller releases the result with XtFree.
char *AppBindFilePath(void) { return AppConfigFilePath("tarvel.bind"); }

// ---------------------------------------------------------------- set-up

int AppSetupFileTypes(Widget top, const char *installRoot)
{
    AppConfig *cfg = AppEnsureConfig(100);
    AppFileType *undef = createDefaultType(top);
    if (!undef) {
        AppShowMessage(top, APP_MSG_ERROR, "Unable to initialize default file type.");
        return 1;
    }
    // Entered before the loop below, so that rules naming UNDEF can be resolved too.
    AppAddName(cfg->fileTypeTable, undef->name, undef);
    // The default type sits one past the counted entries and the count is not raised. Loops over
    // the count therefore skip it, while fileTypes[fileTypeCount] reaches it.
    cfg->fileTypes = reinterpret_cast<AppFileType **>(XtRealloc(
        reinterpret_cast<char *>(cfg->fileTypes), static_cast<Cardinal>((cfg->fileTypeCount + 1) * sizeof(AppFileType *))));
    cfg->fileTypes[cfg->fileTypeCount] = undef;

    cfg->defaultIcon = undef->icon;
    cfg->defaultMiniIcon = undef->miniIcon;
    // A fallback shares the default icon's pointer, so several fields may hold the same icon and
    // must not each free it.
    auto orDefault = [](XjtIcon *icon, XjtIcon *fallback) { return icon ? icon : fallback; };
    cfg->macroIcon = orDefault(builtinIcon(top, tv_macro_xpm), cfg->defaultIcon);
    cfg->macroMiniIcon = orDefault(builtinIcon(top, tv_macro_mini_xpm), cfg->defaultMiniIcon);
    cfg->folderIcon = orDefault(builtinIcon(top, tv_folder_xpm), cfg->defaultIcon);
    cfg->folderMiniIcon = orDefault(builtinIcon(top, tv_folder_mini_xpm), cfg->defaultMiniIcon);
    cfg->dirIcon = orDefault(builtinIcon(top, tv_dir_xpm), cfg->defaultIcon);
    cfg->dirMiniIcon = orDefault(builtinIcon(top, tv_dir_mini_xpm), cfg->defaultMiniIcon);
    cfg->dragIcon = orDefault(builtinIcon(top, tv_drag_xpm), cfg->defaultIcon);

    int n = cfg->fileTypeCount + 1;
    XtFree(reinterpret_cast<char *>(cfg->sortedFileTypes));
    cfg->sortedFileTypes = reinterpret_cast<AppFileType **>(XtCalloc(static_cast<Cardinal>(n), sizeof(AppFileType *)));
    // Only a copy for now: sorting needs the descriptions, which the loop below may still have to
    // fill in.
    std::copy(cfg->fileTypes, cfg->fileTypes + n, cfg->sortedFileTypes);

    for (int i = 0; i < n; i++) {
        AppFileType *t = cfg->fileTypes[i];
        // With configured types present the default type, always the last, is left as built; it
        // goes through the set-up only when it is the sole type.
        if (t == undef && cfg->fileTypeCount > 0)
            break;
        if (!t->patterns) {
            t->patterns = reinterpret_cast<AppTypePattern *>(XtCalloc(1, sizeof(AppTypePattern)));
            t->patterns[0].pattern = XtNewString("*");
            t->patternCount = 1;
        }
        for (int k = 0; k < t->patternCount; k++) {
            // Released first because a repeated set-up computes the suffixes again.
            XtFree(t->patterns[k].suffix);
            t->patterns[k].suffix = XjtGetExtFromPattern(t->patterns[k].pattern);
        }
        t->serial = ++cfg->fileTypeSerial;
        if (!t->description)
            t->description = XtNewString(t->name);
        if (t != undef) {
            t->icon = loadTypeIcon(top, t, t->iconFile, installRoot, false);
            if (!t->icon)
                t->icon = cfg->defaultIcon;
            t->miniIcon = loadTypeIcon(top, t, t->miniIconFile, installRoot, true);
            if (!t->miniIcon)
                t->miniIcon = cfg->defaultMiniIcon;
        }
        // The rule entries start as name strings and are replaced by rule pointers. The flag
        // prevents a second pass from reading a rule as a string and freeing it.
        if (!t->setUp) {
            for (int k = 0; k < t->defaultRuleCount; k++) {
                char *name = static_cast<char *>(t->defaultRules[k]);
                // Looked up before the name is freed. An unknown name leaves a null entry, which
                // is why users of defaultRules check for null.
                AppBuildRule *rule = AppRuleByName(name);
                XtFree(name);
                t->defaultRules[k] = rule;
                // Several types can share a rule, so its preferred types carry their own flag
                // against being converted twice.
                if (rule && !rule->preferResolved) {
                    for (int p = 0; p < rule->preferCount; p++) {
                        char *typeName = static_cast<char *>(rule->preferTypes[p]);
                        rule->preferTypes[p] = AppFileTypeByName(typeName);
                        XtFree(typeName);
                    }
                    rule->preferResolved = 1;
                }
            }
            t->setUp = 1;
        }
        // Must follow the conversion above, since linking reads the first entry as a rule, and the
        // suffix step, since linking may register the suffixes.
        if (t->defaultRuleCount > 0)
            linkDefaultRule(t);
        for (int k = 0; k < t->actionCount; k++)
            BuiltinParseList(top, t->actions[k]->commands, t->actions[k]->commandCount);
        if (t->defaultAction)
            BuiltinParseList(top, t->defaultAction->commands, t->defaultAction->commandCount);
        if (t->debugger)
            BuiltinParseList(top, t->debugger->commands, t->debugger->commandCount);
    }
    std::sort(cfg->sortedFileTypes, cfg->sortedFileTypes + n, compareTypes);

    XtFree(cfg->filterList);
    cfg->filterList = buildFilterList();
    // Publishes the list as a root window property, where other clients on the screen can read it;
    // a former value is replaced.
    if (top && XtDisplay(top)) {
        Display *dpy = XtDisplay(top);
        Atom property = XInternAtom(dpy, "_VARN_FSD_FILTERS", False);
        XChangeProperty(dpy, RootWindowOfScreen(XtScreen(top)), property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<unsigned char *>(cfg->filterList), static_cast<int>(strlen(cfg->filterList)));
        // Sends the request now rather than when the event loop next empties the output buffer.
        XFlush(dpy);
    }
    return 0;
}

void AppToolConfigRead(const char *path) { AppReadToolConfig(path); }

// Needs xjtTopLevel to exist already. Returns 0, or 1 when the default type could not be made.
int AppToolConfigSetup(const char *installRoot) { return AppSetupFileTypes(xjtTopLevel, installRoot); }

// The array stays the configuration's own and is valid only until AppDefaultMakeTool has to add a
// tool.
IDECfgTool **AppToolConfigTools(int *count)
{
    *count = appConfig ? appConfig->toolCount : 0;
    return appConfig ? appConfig->tools : nullptr;
}

void AppToolConfigStartLog(Widget parent)
{
    // Made now, so that the array the log holds is never reallocated.
    AppDefaultMakeTool();
    int count = 0;
    IDECfgTool **tools = AppToolConfigTools(&count);
    // appConfig needs no check here, because AppDefaultMakeTool has already created it if
    // necessary.
    LogSetGlobalTools(tools, count, appConfig->optionsTool);
    AppLoadBuildFilters(parent);
}
