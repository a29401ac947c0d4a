/* The add-files dialog's decisions that rest on the tool configuration:
 * the Type column's list, the names and layout texts that follow a row's
 * type and name, the destination, and the tools new rows need.
 */
#include "prjaddfiles.h"

#include "prjactions.h"
#include "prjnodes.h"
#include "prjview.h"
#include "projectdb/pdb.h"
#include "shell/toolcnf.h"

#include <X11/Intrinsic.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <set>

namespace {

AppBuildRule *defaultRule(const AppFileType *type)
{
    // Only the first default rule counts, and only once the type is set up. The callers take NULL
    // as "no rule".
    if (!type || !type->setUp || type->defaultRuleCount < 1 || !type->defaultRules)
        return nullptr;
    return static_cast<AppBuildRule *>(type->defaultRules[0]);
}

// What RULE makes, resolved or looked up by name (NULL for none).
AppFileType *produced(const AppBuildRule *rule)
{
    // The name decides: a rule without a target name makes nothing, whatever its target pointer
    // holds.
    if (!rule || !rule->targetName)
        return nullptr;
    return rule->target ? rule->target : AppFileTypeByName(rule->targetName);
}

// The counterpart of produced() for what a rule starts from; a NULL from here is what ends the
// walk in followSources.
AppFileType *sourceOf(const AppBuildRule *rule)
{
    if (!rule || !rule->sourceName)
        return nullptr;
    return rule->source ? rule->source : AppFileTypeByName(rule->sourceName);
}

bool editable(const AppFileType *type)
{
    // Accepts NULL, so the result of a type lookup can be passed in unchecked.
    return type && (type->flags & APP_FT_EDITABLE);
}

void sortByDescription(std::vector<AppFileType *> &group)
{
    // The order is by bytes, so capitals come before small letters. A missing description sorts
    // first, and types with equal descriptions keep the order they were collected in.
    std::stable_sort(group.begin(), group.end(), [](const AppFileType *a, const AppFileType *b) {
        return strcmp(a->description ? a->description : "", b->description ? b->description : "") < 0;
    });
}

// The Type column as it is built up, with NULL entries as separators. A type stays where it was
// first added and later groups skip it, so the order in which groups are added decides where it
// appears.
struct TypeList {
    std::vector<AppFileType *> types;
    void add(AppFileType *type, bool forced)
    {
        // Holds for forced types as well: forcing waives the need for a default rule, not this
        // flag.
        if (!type || !type->projectSpecific)
            return;
        if (std::find(types.begin(), types.end(), type) != types.end())
            return;
        if (!forced && !defaultRule(type))
            return;
        types.push_back(type);
    }
    void separator()
    {
        // An empty group adds no second separator, and the list never begins with one. It can end
        // with one when nothing follows the last group, so readers must accept NULL entries
        // anywhere after the first.
        if (!types.empty() && types.back())
            types.push_back(nullptr);
    }
    void group(std::vector<AppFileType *> g)
    {
        sortByDescription(g);
        for (AppFileType *t : g)
            add(t, true);
        separator();
    }
};

// PREFERRED is filled by the first type newly collected while it is still NULL; passed through
// several calls, it keeps the earliest one.
void collectOnce(std::vector<AppFileType *> &group, AppFileType *type, AppFileType **preferred)
{
    if (!type || std::find(group.begin(), group.end(), type) != group.end())
        return;
    group.push_back(type);
    if (preferred && !*preferred)
        *preferred = type;
}

// Follows SOURCE through the sources of its own default rule, collecting
// what it reaches; a type met before ends the walk (rule cycles).
void followSources(AppFileType *source, int mode, std::set<AppFileType *> &visited, std::vector<AppFileType *> &group,
                   AppFileType **preferred)
{
    if (!source || !visited.insert(source).second)
        return;
    // In the source modes 1 and 3 SOURCE itself is collected when it is editable. The next type
    // along the chain is collected in every mode, editable or not.
    if ((mode == 1 || mode == 3) && editable(source))
        collectOnce(group, source, preferred);
    AppFileType *next = sourceOf(defaultRule(source));
    if (next && !visited.count(next))
        collectOnce(group, next, preferred);
    followSources(next, mode, visited, group, preferred);
}

void projectTypes(t_node *item, int mode, std::vector<AppFileType *> &group)
{
    for (; item; item = item->next_sibling) {
        NodeItem *node = PrjNodeOfItem(item);
        if (node && node->kind == PRJ_NODE_FILE && node->fileType) {
            AppFileType *type = AppFileTypeByName(node->fileType);
            AppBuildRule *rule = defaultRule(type);
            // The source modes want editable types; modes 0 and 2 want types whose default rule
            // names no target. A type name that is not known gives NULL and fails both tests.
            bool wanted = (mode == 1 || mode == 3) ? editable(type) : (rule && !rule->targetName);
            if (wanted && std::find(group.begin(), group.end(), type) == group.end())
                group.push_back(type);
        }
        projectTypes(item->first_child, mode, group);
    }
}

std::string suffixOf(const std::string &name)
{
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    // A dot in a directory name is no suffix: "lib.d/readme" gives "", as does "name.", while
    // "a.tar.gz" gives "gz".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return name.substr(dot + 1);
}

} // namespace

std::vector<AppFileType *> PrjAddFilesTypeList(ProjectWindow *window, int mode, AppFileType *callerType,
                                               const std::vector<AppFileType *> &given, AppFileType **preferred)
{
    // Given types come first, in the caller's order, and need no default rule.
    TypeList list;
    AppFileType *prefer = nullptr;
    for (AppFileType *t : given)
        list.add(t, true);
    // (a) the project's own types
    std::vector<AppFileType *> own;
    if (window && window->rootNode && window->rootNode->treeItem)
        projectTypes(window->rootNode->treeItem, mode, own);
    list.group(own);
    // (b) the types related to the caller's
    std::vector<AppFileType *> related;
    if (AppBuildRule *rule = defaultRule(callerType)) {
        // What the caller's type is made into is collected before its sources, so it becomes the
        // preferred type when there is one. The preference is set on collecting, before add()
        // filters, so it can name a type the list does not hold.
        AppFileType *made = produced(rule);
        if (made && made != callerType)
            collectOnce(related, made, &prefer);
        if (AppFileType *source = sourceOf(rule)) {
            AppBuildRule *own = defaultRule(source);
            // A source whose own default rule makes nothing is not collected here. The types that
            // the configured rules make from it are taken instead, except the caller's own.
            if (!own || produced(own))
                collectOnce(related, source, &prefer);
            else
                for (int i = 0; appConfig && i < appConfig->ruleCount; i++) {
                    AppBuildRule *r = appConfig->rules[i];
                    AppFileType *m = produced(r);
                    if (r && sourceOf(r) == source && m != callerType)
                        collectOnce(related, m, &prefer);
                }
            // The caller's type counts as visited from the start, so the walk cannot lead back to
            // it.
            std::set<AppFileType *> visited{callerType};
            followSources(source, mode, visited, related, &prefer);
        }
    }
    list.group(related);
    // (c) the editable types, (d) every type with a default rule
    std::vector<AppFileType *> editables, all;
    for (int i = 0; appConfig && appConfig->fileTypes && i <= appConfig->fileTypeCount; i++)
        if (AppFileType *t = appConfig->fileTypes[i]) {
            all.push_back(t);
            if (editable(t))
                editables.push_back(t);
        }
    // Editable types get in without a default rule and are sorted. The remaining types follow in
    // configuration order and need one.
    list.group(editables);
    for (AppFileType *t : all)
        list.add(t, false);
    if (preferred)
        *preferred = prefer;
    return list.types;
}

int PrjAddFilesTypePosition(const std::vector<AppFileType *> &list, AppFileType *type)
{
    // NULL must be caught here, since the search would otherwise find a separator. Separators
    // count as positions: in the list A, NULL, B the type B is at 3.
    if (!type)
        return 0;
    auto it = std::find(list.begin(), list.end(), type);
    return it == list.end() ? 0 : int(it - list.begin()) + 1;
}

int PrjAddFilesTypeAhead(const std::vector<AppFileType *> &list, const std::string &typed)
{
    // Empty text would count as the beginning of every name and pick the first type.
    if (typed.empty())
        return 0;
    // Each pass goes through the whole list before the next one starts, so for "c" a type named
    // "C" at position 2 wins over "cpp" at position 1.
    auto begins = [&typed](const char *text, bool whole) {
        size_t n = text ? strlen(text) : 0;
        return n >= typed.size() && (!whole || n == typed.size()) && !strncasecmp(text, typed.c_str(), typed.size());
    };
    // A whole name first, then the beginning of a name, then of a description.
    for (int pass = 0; pass < 3; pass++)
        for (size_t i = 0; i < list.size(); i++)
            if (AppFileType *t = list[i]; t && begins(pass < 2 ? t->name : t->description, pass == 0))
                return int(i) + 1;
    return 0;
}

std::string PrjAddFilesFollowSuffix(const std::string &name, const AppFileType *type)
{
    if (!type || !type->patterns || type->patternCount < 1)
        return name;
    std::string suffix = suffixOf(name);
    // A name whose only dot is in a directory part has no suffix to cut off, so the type's suffix
    // is appended to it whole.
    bool hasSuffix = name.rfind('.') != std::string::npos && !suffix.empty();
    for (int i = 0; i < type->patternCount; i++)
        if (type->patterns[i].suffix && hasSuffix && suffix == type->patterns[i].suffix)
            return name;
    const char *first = type->patterns[0].suffix ? type->patterns[0].suffix : "";
    // With "o" as the first pattern, "main.c" has the suffix "c" and the base "main", and becomes
    // "main.o". With an empty first pattern the result is just "main".
    std::string base = hasSuffix ? name.substr(0, name.size() - suffix.size() - 1) : name;
    if (!*first)
        return base;
    // A wildcard pattern names no single suffix that could be given to the file, so the name stays
    // as it is.
    if (strpbrk(first, "?*[]"))
        return name;
    return base + "." + first;
}

bool PrjIsSourceType(const AppFileType *type)
{
    return editable(type);
}

void PrjSetLastSourceType(char **slot, const char *typeName)
{
    // A name that no configured type has is still stored; only a known type that is not editable
    // is refused, and the slot then keeps its old value.
    AppFileType *type = typeName ? AppFileTypeByName(typeName) : nullptr;
    if (!typeName || (type && !editable(type)))
        return;
    XtFree(*slot);
    *slot = XtNewString(typeName);
}

AppFileType *PrjAddFilesTypeOfName(const std::string &name, const std::vector<AppFileType *> &list)
{
    std::string suffix = suffixOf(name);
    if (suffix.empty())
        return nullptr;
    AppFileType *type = AppFileTypeBySuffix(suffix.c_str());
    // Being editable is not enough: a type missing from the list could not be shown as the row's
    // choice.
    return editable(type) && PrjAddFilesTypePosition(list, type) ? type : nullptr;
}

AppFileType *PrjAddFilesSourceRowType(const std::vector<AppFileType *> &list, AppFileType *related,
                                      AppFileType *callerType)
{
    // Either may be NULL, which editable() turns down. The fallback below skips the separators in
    // the same way.
    for (AppFileType *type : {related, callerType})
        if (editable(type) && PrjAddFilesTypePosition(list, type))
            return type;
    for (AppFileType *type : list)
        if (editable(type))
            return type;
    return nullptr;
}

const char *PrjSourceTypeName(const char *typeName, const char *path)
{
    AppFileType *given = typeName ? AppFileTypeByName(typeName) : nullptr;
    // An editable type that was given wins over whatever the path suggests.
    if (editable(given) || !path)
        return typeName;
    AppFileType *named = AppFileTypeBySuffix(suffixOf(path).c_str());
    // The lookup by the whole path is tried only when the suffix alone leads to no editable type.
    if (!editable(named))
        named = AppFileTypeOfPath(path);
    // The result is either the caller's own string or the name held by the type record, so the
    // caller must not free it.
    return editable(named) && named->name ? named->name : typeName;
}

std::string PrjAddFilesRenameLayout(const std::string &text, const std::string &oldName, const std::string &newName)
{
    if (oldName.empty())
        return newName + text;
    // Only the beginning is replaced: when "foo" is renamed to "bar", "foo/src/foo.c" becomes
    // "bar/src/foo.c".
    if (text.compare(0, oldName.size(), oldName) == 0)
        return newName + text.substr(oldName.size());
    return text;
}

char *PrjExpandDestination(ProjectWindow *window, const char *text, const char *targetDir, const char *sourcesDir,
                           const char *includesDir)
{
    std::string out = text ? text : "";
    char *projectDir = window ? PrjGetProjectDir(window) : nullptr;
    std::string project = projectDir ? projectDir : "";
    XtFree(projectDir);
    std::string target = targetDir ? targetDir : "";
    // The longer macros must come first, because "$(TARGET_DIR)" is the beginning of both. With
    // the target "/p/app" and the includes directory "/p/inc", "$(TARGET_DIR)/Includes/x" becomes
    // "/p/inc/x"; without an includes directory it becomes "/p/app/Includes/x".
    struct Choice {
        const char *macro;
        std::string value;
    } choices[] = {
        {"$(TARGET_DIR)/Includes", includesDir && *includesDir ? includesDir : target + "/Includes"},
        {"$(TARGET_DIR)/Sources", sourcesDir && *sourcesDir ? sourcesDir : target + "/Sources"},
        {"$(TARGET_DIR)", target},
        {"$(PROJECT_DIR)", project},
    };
    for (const Choice &c : choices) {
        size_t at = out.find(c.macro);
        if (at == std::string::npos)
            continue;
        // The search goes on behind the inserted value, so a value that itself contains the macro
        // cannot keep the loop running forever.
        for (; at != std::string::npos; at = out.find(c.macro, at + c.value.size()))
            out.replace(at, strlen(c.macro), c.value);
        // Only the first macro of the table that occurs is replaced, at all its places; what
        // remains is left to the project's own macros below.
        break;
    }
    // Without a model, or when the expansion gives NULL, the text is returned as it stands.
    if (window && window->model)
        if (char *expanded = PdbExpand(window->model, out.c_str())) {
            out = expanded;
            free(expanded);
        }
    return XtNewString(out.c_str());
}

int PrjAddFilesAddTools(Widget shell, ProjectWindow *window, const std::vector<const AddFilesResult *> &rows)
{
    // One text of every row's commands, so that each tool is asked for and
    // added once.
    std::string text;
    // The line end keeps two texts apart; joined directly, a "$" ending one and a "(" beginning
    // the next would read as a macro reference.
    auto take = [&text](const char *t) {
        if (t && *t)
            text += std::string(t) + "\n";
    };
    for (const AddFilesResult *row : rows) {
        AppFileType *type = row->fileType ? AppFileTypeByName(row->fileType) : nullptr;
        AppBuildRule *rule = defaultRule(type);
        // A row's own actions replace the rule's commands even when they are empty, since only
        // NULL falls back to the rule.
        take(row->actions ? row->actions : rule ? rule->makeCommands : nullptr);
        if (type) {
            take(PrjActionText(type->defaultAction));
            take(PrjActionText(type->debugger));
            take(type->editAction);
        }
    }
    // Only a cancelled choice gives 0; having had nothing to add counts as success.
    return PrjAddToolsOfText(shell, window, text.c_str()) == 2 ? 0 : 1;
}
