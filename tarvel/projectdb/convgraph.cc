// File types and the conversion graph: which command turns a file of one
// type into a file of another.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <dirent.h>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"

// ---- type names and ids ----------------------------------------------------

int PdbTypeId(PdbProject *p, const char *name)
{
    // Looks the name up and registers it when unknown, so even a query can add a type. New ids
    // come from incrementing lastTypeId, which makes them positive when counting starts from 0;
    // elsewhere in this code 0 and -1 stand for no type.
    int count = 0;
    int *ids = static_cast<int *>(PdbNameTreeFind(p->nameTrees[PDB_TREE_TYPES], name, &count));
    if (ids && count > 0)
        return ids[0];
    int id = ++p->lastTypeId;
    PdbNameTreeAdd(&p->nameTrees[PDB_TREE_TYPES], name, id, 1);
    return id;
}

// Binds a name to an id chosen by the caller, overwriting the id it had.
int PdbSetTypeId(PdbProject *p, const char *name, int id)
{
    int count = 0;
    int *ids = static_cast<int *>(PdbNameTreeFind(p->nameTrees[PDB_TREE_TYPES], name, &count));
    if (ids && count > 0)
        ids[0] = id;
    else
        PdbNameTreeAdd(&p->nameTrees[PDB_TREE_TYPES], name, id, 1);
    // Keeps PdbTypeId from handing out an id already in use: with lastTypeId 9, setting id 12
    // makes the next new type 13.
    if (p->lastTypeId < id)
        p->lastTypeId = id;
    return 0;
}

// The reverse of PdbTypeId, done by walking the tree and comparing each name's first id, so it
// costs a pass over the types. The result is the tree's own key, not a copy; it is nullptr for an
// unknown id or one not above 0.
const char *PdbTypeName(PdbProject *p, int id)
{
    struct Find {
        int id;
        const char *name;
    } f{id, nullptr};
    if (id <= 0)
        return nullptr;
    PdbNameTreeVisit(p->nameTrees[PDB_TREE_TYPES], [](const char *key, void *values, void *c) -> int {
        Find *f = static_cast<Find *>(c);
        if (values && static_cast<int *>(values)[0] == f->id) {
            f->name = key;
            return 1;
        }
        return 0;
    }, &f);
    return f.name;
}

// A target's type is returned as stored and may be -1. A file holds a type name, which is turned
// into an id here and registered if new. 0 means a file without a type or, with pdbError set, an
// unknown id.
int PdbGetObjectType(PdbProject *p, int id)
{
    if (PdbTarget *t = PdbGetTarget(p, id))
        return t->type;
    if (PdbGetFileName(p, id)) {
        const char *type = PdbGetFileTypeName(p, id);
        return type ? PdbTypeId(p, type) : 0;
    }
    pdbError = PDB_ERR_BAD_ID;
    return 0;
}

// Tries the id as a target, a makefile folder and a file, in that order. A blank type name clears
// the type, which is stored as -1 in a target and as nullptr in a file's info.
int PdbSetObjectType(PdbProject *p, int id, const char *typeName)
{
    std::string type = pdbTake(PdbTrim(typeName ? typeName : ""));
    if (PdbTarget *t = PdbGetTarget(p, id)) {
        t->type = type.empty() ? -1 : PdbTypeId(p, type.c_str());
        return 0;
    }
    if (PdbGetFolderKind(p, id) == PDB_FOLDER_MAKEFILE)
        return PdbRetypeMakefileFolder(p, id, type.c_str());
    if (const char *name = PdbGetFileName(p, id)) {
        PdbFileInfo *info = PdbGetFileInfo(p, name);
        if (!info)
            return PDB_ERR_BAD_ID;
        free(info->typeName);
        info->typeName = type.empty() ? nullptr : pdbStrdup(type);
        return 0;
    }
    return PDB_ERR_BAD_ID;
}

// ---- the graph -------------------------------------------------------------

namespace {

void freeGraph(PdbConversionGraph *g)
{
    if (!g)
        return;
    // The strings inside the cells and lists have to go before the arrays that hold them. The
    // caller still has to replace or clear its own pointer to the graph.
    for (int i = 0; i < g->rows * g->columns; i++) {
        free(g->cells[i].command);
        free(g->cells[i].tool);
    }
    free(g->cells);
    free(g->rowMap);
    free(g->columnMap);
    free(g->typeFlags);
    free(g->typeIds);
    free(g->listSources);
    free(g->listTargets);
    for (int i = 0; i < g->listCount; i++) {
        free(g->listCommands[i]);
        free(g->listTools[i]);
    }
    free(g->listCommands);
    free(g->listTools);
    free(g);
}

// Maps a type id to its index in the graph. The -1 for a type outside the graph can go straight
// into cellOf, which answers nullptr for it.
int typeIndex(const PdbConversionGraph *g, int typeId)
{
    for (int i = 0; i < g->n; i++)
        if (g->typeIds[i] == typeId)
            return i;
    return -1;
}

// Looks up the conversion between two type indexes in the compact grid. rowMap and columnMap give
// -1 for a type that is no source or no target. With the types c and o and the single conversion c
// to o, rowMap is {0, -1}, columnMap is {-1, 0} and the grid has one cell.
PdbConversionCell *cellOf(PdbConversionGraph *g, int from, int to)
{
    if (!g || from < 0 || to < 0 || from >= g->n || to >= g->n)
        return nullptr;
    int r = g->rowMap[from], c = g->columnMap[to];
    if (r < 0 || c < 0)
        return nullptr;
    PdbConversionCell *cell = &g->cells[r * g->columns + c];
    // A row and a column can cross where no conversion was given, so the flag and not the position
    // decides.
    return (cell->flags & PDB_CELL_EXISTS) ? cell : nullptr;
}

char *dupOrNull(const char *s)
{
    return s ? strdup(s) : nullptr;
}

// A conversion with its own copies of the texts, able to outlive the graph it came from.
// hasCommand and hasTool keep a missing text apart from an empty one.
struct Conversion {
    int source, target;
    std::string command, tool;
    bool hasCommand, hasTool, user;
};

std::vector<Conversion> existingConversions(PdbConversionGraph *g)
{
    std::vector<Conversion> out;
    if (!g)
        return out;
    for (int i = 0; i < g->n; i++)
        for (int j = 0; j < g->n; j++)
            if (PdbConversionCell *c = cellOf(g, i, j))
                out.push_back({c->sourceType, c->targetType, c->command ? c->command : "", c->tool ? c->tool : "",
                               c->command != nullptr, c->tool != nullptr, (c->flags & PDB_CELL_USER) != 0});
    return out;
}

} // namespace

// Replaces the project's graph by one built from parallel arrays of count entries; commands and
// tools may be null. It fills a full n by n grid first, then packs the rows and columns in use.
// The new graph has no type flags and no user marks, so a caller that wants to keep them must save
// and restore them, as PdbSetConversionByTypes does.
int PdbBuildConversionGraph(PdbProject *p, const int *sources, const int *targets, char *const *commands,
                            char *const *tools, int count)
{
    std::vector<int> types;
    for (int j = 0; j < count; j++) {
        types.push_back(sources[j]);
        types.push_back(targets[j]);
    }
    // Sorted and made unique, so an index in the graph follows ascending type ids and each type
    // occurs once.
    std::stable_sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    int n = (int)types.size();
    PdbConversionGraph *g = static_cast<PdbConversionGraph *>(calloc(1, sizeof(PdbConversionGraph)));
    g->n = n;
    g->typeIds = static_cast<int *>(malloc((n + 1) * sizeof(int)));
    std::copy(types.begin(), types.end(), g->typeIds);
    // The cells start out zeroed, so the frees below see null the first time a pair comes up.
    std::vector<PdbConversionCell> full((size_t)n * n);
    for (int j = 0; j < count; j++) {
        int si = typeIndex(g, sources[j]), ti = typeIndex(g, targets[j]);
        PdbConversionCell &c = full[(size_t)si * n + ti];
        // When a pair is listed twice the later entry wins, and the earlier texts are released.
        free(c.command);
        free(c.tool);
        // The cell gets the command as PdbTabCommands returns it, while listCommands further down
        // keeps the text as given.
        c.command = commands && commands[j] ? PdbTabCommands(commands[j]) : nullptr;
        c.tool = tools ? dupOrNull(tools[j]) : nullptr;
        c.targetType = targets[j];
        c.targetIndex = ti;
        c.sourceType = sources[j];
        c.sourceIndex = si;
        c.flags |= PDB_CELL_EXISTS;
    }
    g->rowMap = static_cast<int *>(malloc((n + 1) * sizeof(int)));
    g->columnMap = static_cast<int *>(malloc((n + 1) * sizeof(int)));
    for (int i = 0; i < n; i++) {
        // A type gets a row if it is a source somewhere and a column if it is a target somewhere.
        // For types 1, 2, 3 with conversions 1 to 3 and 2 to 3, rowMap becomes {0, 1, -1},
        // columnMap {-1, -1, 0}, and the grid is 2 by 1.
        bool row = false, column = false;
        for (int k = 0; k < n; k++) {
            row = row || (full[(size_t)i * n + k].flags & PDB_CELL_EXISTS);
            column = column || (full[(size_t)k * n + i].flags & PDB_CELL_EXISTS);
        }
        g->rowMap[i] = row ? g->rows++ : -1;
        g->columnMap[i] = column ? g->columns++ : -1;
    }
    // The extra cell keeps the size above zero when there are no conversions.
    g->cells = static_cast<PdbConversionCell *>(calloc((size_t)g->rows * g->columns + 1, sizeof(PdbConversionCell)));
    for (int i = 0; i < n; i++)
        for (int k = 0; k < n; k++) {
            // Copying the struct hands its strings over to the compact grid, so they must not be
            // freed through full as well.
            PdbConversionCell &c = full[(size_t)i * n + k];
            if (g->rowMap[i] >= 0 && g->columnMap[k] >= 0)
                g->cells[g->rowMap[i] * g->columns + g->columnMap[k]] = c;
            else {
                free(c.command);
                free(c.tool);
            }
        }
    // The input is kept as it came, in its own copies, so that PdbCopyConversions can build the
    // same graph in another project.
    g->listCount = count;
    g->listSources = static_cast<int *>(malloc((count + 1) * sizeof(int)));
    g->listTargets = static_cast<int *>(malloc((count + 1) * sizeof(int)));
    g->listCommands = static_cast<char **>(calloc(count + 1, sizeof(char *)));
    g->listTools = static_cast<char **>(calloc(count + 1, sizeof(char *)));
    for (int j = 0; j < count; j++) {
        g->listSources[j] = sources[j];
        g->listTargets[j] = targets[j];
        g->listCommands[j] = commands ? dupOrNull(commands[j]) : nullptr;
        g->listTools[j] = tools ? dupOrNull(tools[j]) : nullptr;
    }
    // The old graph is released last, so arguments that point into it remain readable during the
    // build.
    freeGraph(p->conversionGraph);
    p->conversionGraph = g;
    return 0;
}

void pdbFreeConversionGraph(PdbConversionGraph *g)
{
    freeGraph(g);
}

// Fills the graph from the global suffix rules, unless the project already has one; an existing
// graph is left untouched.
int PdbBuildConversionsFromRules(PdbProject *p)
{
    if (p->conversionGraph)
        return 0;
    char **names = nullptr, **commands = nullptr;
    int n = PdbListGlobalSuffixRules(&names, &commands);
    std::vector<int> sources, targets;
    for (int i = 0; i < n; i++) {
        std::string name = names[i];
        // For ".cc.o" the last dot is at 3, which gives source "cc" and target "o". A
        // single-suffix rule such as ".c" has its last dot at 0 and gives an empty source name and
        // target "c". Source names are cut at 127 characters.
        size_t last = name.rfind('.');
        std::string source = name.substr(1, std::min<size_t>(last > 0 ? last - 1 : 0, 127));
        std::string target = name.substr(last + 1);
        sources.push_back(PdbTypeId(p, source.c_str()));
        targets.push_back(PdbTypeId(p, target.c_str()));
    }
    // The rule names are passed as the tools. This matters later, because deriving file names
    // reads the suffixes out of the tool text.
    PdbBuildConversionGraph(p, sources.data(), targets.data(), commands, names, n);
    for (int i = 0; i < n; i++) {
        free(names[i]);
        free(commands[i]);
    }
    if (n) {
        free(names);
        free(commands);
    }
    return 0;
}

// Sets one conversion and marks it as the user's. It changes the cell in place if there is one,
// next fills an unmarked cell where the pair's row and column cross, and only then rebuilds the
// graph, as a new row or column cannot be added to the packed grid.
int PdbSetConversionByTypes(PdbProject *p, int source, int target, const char *command, const char *tool)
{
    PdbConversionGraph *g = p->conversionGraph;
    if (g) {
        if (PdbConversionCell *c = cellOf(g, typeIndex(g, source), typeIndex(g, target))) {
            free(c->command);
            free(c->tool);
            c->command = command ? PdbTabCommands(command) : nullptr;
            c->tool = dupOrNull(tool);
            c->flags |= PDB_CELL_EXISTS | PDB_CELL_USER;
            return 0;
        }
        // A cell exists for the pair but is not marked: give it the conversion.
        int si = typeIndex(g, source), ti = typeIndex(g, target);
        if (si >= 0 && ti >= 0 && g->rowMap[si] >= 0 && g->columnMap[ti] >= 0) {
            PdbConversionCell &c = g->cells[g->rowMap[si] * g->columns + g->columnMap[ti]];
            free(c.command);
            free(c.tool);
            // The whole cell is assigned anew, since an unmarked one has neither types nor indexes
            // filled in.
            c = PdbConversionCell{command ? PdbTabCommands(command) : nullptr, dupOrNull(tool), target, ti, source, si,
                                  PDB_CELL_EXISTS | PDB_CELL_USER};
            return 0;
        }
    }
    // The rebuild frees the old graph, so its conversions are copied out first and the new one is
    // put at the end.
    std::vector<Conversion> all = existingConversions(g);
    all.push_back({source, target, command ? command : "", tool ? tool : "", command != nullptr, tool != nullptr, true});
    // Flags are saved by type id because indexes can shift: adding type 5 to the types 3 and 7
    // moves 7 from index 1 to 2.
    std::vector<std::pair<int, int>> flags;
    if (g && g->typeFlags)
        for (int i = 0; i < g->n; i++)
            flags.push_back({g->typeIds[i], g->typeFlags[i]});
    std::vector<int> s, t;
    // These hold pointers into the strings of all, which must not change until the build has
    // copied them.
    std::vector<char *> cmds, tls;
    for (auto &c : all) {
        s.push_back(c.source);
        t.push_back(c.target);
        cmds.push_back(c.hasCommand ? const_cast<char *>(c.command.c_str()) : nullptr);
        tls.push_back(c.hasTool ? const_cast<char *>(c.tool.c_str()) : nullptr);
    }
    PdbBuildConversionGraph(p, s.data(), t.data(), cmds.data(), tls.data(), (int)all.size());
    // The old pointer is dangling after the build and has to be read again.
    g = p->conversionGraph;
    // A built graph carries no user marks, so they are set again from the saved list.
    for (auto &c : all)
        if (c.user)
            if (PdbConversionCell *cell = cellOf(g, typeIndex(g, c.source), typeIndex(g, c.target)))
                cell->flags |= PDB_CELL_USER;
    if (!flags.empty()) {
        g->typeFlags = static_cast<int *>(calloc(g->n + 1, sizeof(int)));
        for (auto &f : flags)
            if (int i = typeIndex(g, f.first); i >= 0)
                g->typeFlags[i] = f.second;
    }
    return cellOf(g, typeIndex(g, source), typeIndex(g, target)) ? 0 : PDB_ERR_GENERIC;
}

int PdbSetConversion(PdbProject *p, const char *source, const char *target, const char *command, const char *tool)
{
    // Names not seen before are registered as types by this call.
    return PdbSetConversionByTypes(p, PdbTypeId(p, source), PdbTypeId(p, target), command, tool);
}

// Fills parallel arrays ordered by source type id and then target type id, and returns their
// length. Each output is optional. The arrays and their strings are new allocations for the caller
// to free. Without a graph the result is 0 and the outputs are not written.
int PdbListConversions(PdbProject *p, char ***tools, char ***commands, char ***sourceNames, char ***targetNames,
                       unsigned char **userFlags)
{
    PdbConversionGraph *g = p->conversionGraph;
    if (!g)
        return 0;
    std::vector<PdbConversionCell *> cells;
    for (int i = 0; i < g->n; i++)
        for (int j = 0; j < g->n; j++)
            if (PdbConversionCell *c = cellOf(g, i, j))
                cells.push_back(c);
    int n = (int)cells.size();
    auto texts = [&](auto pick) {
        // One spare zeroed slot ends the array with a null pointer, and keeps the size above zero
        // for n = 0.
        char **a = static_cast<char **>(calloc(n + 1, sizeof(char *)));
        for (int i = 0; i < n; i++)
            a[i] = dupOrNull(pick(cells[i]));
        return a;
    };
    if (tools)
        *tools = texts([](PdbConversionCell *c) { return (const char *)c->tool; });
    if (commands)
        *commands = texts([](PdbConversionCell *c) { return (const char *)c->command; });
    if (sourceNames)
        *sourceNames = texts([p](PdbConversionCell *c) { return PdbTypeName(p, c->sourceType); });
    if (targetNames)
        *targetNames = texts([p](PdbConversionCell *c) { return PdbTypeName(p, c->targetType); });
    if (userFlags) {
        *userFlags = static_cast<unsigned char *>(malloc(n + 1));
        for (int i = 0; i < n; i++)
            (*userFlags)[i] = (cells[i]->flags & PDB_CELL_USER) ? 1 : 0;
    }
    return n;
}

// Asks the editor for the type of one name. The answer is the hook's own pointer, not a copy;
// nullptr means there is no hook or no answer.
const char *PdbAskType(PdbProject *p, const char *name)
{
    if (!pdbEditorHooks.chooseTargetTypes)
        return nullptr;
    char *names[] = {const_cast<char *>(name)};
    const char *types[] = {nullptr};
    pdbEditorHooks.chooseTargetTypes(p->nodeClient, names, types, 1, 1);
    return types[0];
}

// Here types is filled by the hook for all names in one call. A missing hook and a failing one
// both give PDB_ERR_GENERIC, but only the failing one sets pdbError.
int PdbAskTypes(PdbProject *p, char **names, const char **types, int count)
{
    if (!pdbEditorHooks.chooseTargetTypes)
        return PDB_ERR_GENERIC;
    if (pdbEditorHooks.chooseTargetTypes(p->nodeClient, names, types, count, 0) < 0) {
        pdbError = PDB_ERR_GENERIC;
        return PDB_ERR_GENERIC;
    }
    return 0;
}

// Stores flags for types that take part in the graph. Names are looked up without PdbTypeId, so an
// unknown name is skipped and not registered as a new type.
int PdbSetTypeFlags(PdbProject *p, const char *const *names, const int *flags, int count)
{
    PdbConversionGraph *g = p->conversionGraph;
    if (!g)
        return 0;
    for (int i = 0; i < count; i++) {
        int count2 = 0;
        int *ids = static_cast<int *>(PdbNameTreeFind(p->nameTrees[PDB_TREE_TYPES], names[i], &count2));
        int index = ids && count2 ? typeIndex(g, ids[0]) : -1;
        if (index < 0)
            continue;
        // Created on first use and zeroed, so types that are not named here read as 0 once the
        // array exists.
        if (!g->typeFlags)
            g->typeFlags = static_cast<int *>(calloc(g->n + 1, sizeof(int)));
        g->typeFlags[index] = flags[i];
    }
    return 0;
}

// Fails without writing to word when the type is not in the graph or when no flags have been set
// at all.
int PdbGetTypeFlags(PdbProject *p, int typeId, int *word)
{
    PdbConversionGraph *g = p->conversionGraph;
    int index = g ? typeIndex(g, typeId) : -1;
    if (index < 0 || !g->typeFlags)
        return PDB_ERR_GENERIC;
    *word = g->typeFlags[index];
    return 0;
}

// Writes the user's conversions as makefile rules, with the tool as the target line. Cells with no
// command, or with no tool text, are left out.
int PdbWriteConversions(PdbProject *p, FILE *out)
{
    PdbConversionGraph *g = p->conversionGraph;
    if (!g)
        return 0;
    for (int i = 0; i < g->n; i++)
        for (int j = 0; j < g->n; j++) {
            PdbConversionCell *c = cellOf(g, i, j);
            if (!c || !(c->flags & PDB_CELL_USER) || !c->tool || !*c->tool || !c->command)
                continue;
            // A command line in a makefile needs a leading tab. With tool ".c.o" and command "cc
            // -c x.c" the output is ".c.o:", then a tab and the command, then an empty line. Only
            // the very start of the text is tested.
            bool blank = c->command[0] == ' ' || c->command[0] == '\t';
            fprintf(out, "%s:\n%s%s\n\n", c->tool, blank ? "" : "\t", c->command);
        }
    return 0;
}

// Carries the project's own suffix rules over into the conversion graph. The editor hook can name
// the types behind a rule; a side it leaves null falls back to the suffix text of the rule.
int PdbApplyProjectSuffixRules(PdbProject *p)
{
    int n = p->suffixRuleCount;
    if (n == 0)
        return 0;
    std::vector<std::string> names;
    // A rule from ".c" to ".o" gets the name ".c.o". The list must be complete before pointers are
    // taken from it, because growing the vector moves short strings.
    for (int i = 0; i < n; i++)
        names.push_back(std::string(p->suffixRules[i].source) + p->suffixRules[i].target);
    std::vector<char *> nameArgs;
    for (auto &name : names)
        nameArgs.push_back(const_cast<char *>(name.c_str()));
    std::vector<const char *> sources(n, nullptr), targets(n, nullptr);
    if (pdbEditorHooks.suffixRuleTypes)
        pdbEditorHooks.suffixRuleTypes(p->nodeClient, nameArgs.data(), sources.data(), targets.data(), n);
    for (int i = 0; i < n; i++) {
        PdbSuffixRule &r = p->suffixRules[i];
        std::string command = r.commands ? r.commands : "";
        std::string source = sources[i] ? sources[i] : r.source;
        std::string target = targets[i] ? targets[i] : r.target;
        // Read again on each pass, since PdbSetConversionByTypes may have replaced the graph for
        // the rule before.
        PdbConversionGraph *g = p->conversionGraph;
        if (sources[i] && targets[i] && g) {
            PdbConversionCell *c = cellOf(g, typeIndex(g, PdbTypeId(p, source.c_str())),
                                          typeIndex(g, PdbTypeId(p, target.c_str())));
            // When the cell comes from the rule of the same name just its command is compared and
            // replaced; a different tool means the whole conversion has to be set.
            if (c && c->tool && names[i] == c->tool) {
                if (!c->command || command != c->command) {
                    free(c->command);
                    c->command = strdup(command.c_str());
                }
                c->flags |= PDB_CELL_USER;
                continue;
            }
        }
        PdbSetConversionByTypes(p, PdbTypeId(p, source.c_str()), PdbTypeId(p, target.c_str()), command.c_str(),
                                names[i].c_str());
    }
    return 0;
}

// ---- chains ------------------------------------------------------------------

int PdbFindConversionChain(PdbConversionGraph *g, int from, int to, int depth, int *path)
{
    // Searches depth first for the shortest chain and returns the index of its last hop, or -1.
    // path[k] receives the type index reached by hop k. With conversions c to s and s to o, going
    // from c to o fills path with {s, o} and returns 1. The depth limit n ends the search in
    // graphs with cycles; path needs room for n entries.
    if (!g || depth >= g->n)
        return -1;
    // A direct conversion cannot be beaten from here, so the other branches are not tried.
    if (cellOf(g, from, to)) {
        path[depth] = to;
        return depth;
    }
    int best = -1;
    std::vector<int> bestPath;
    // Branches write to this scratch copy, so path changes only once the best one is known.
    std::vector<int> trial(g->n + 1);
    for (int i = 0; i < g->n; i++) {
        if (!cellOf(g, from, i) || i == from)
            continue;
        std::copy(path, path + depth, trial.begin());
        int last = PdbFindConversionChain(g, i, to, depth + 1, trial.data());
        // The strict comparison means that among chains of equal length the one through the lowest
        // type index stays.
        if (last >= 0 && (best < 0 || last < best)) {
            best = last;
            trial[depth] = i;
            bestPath.assign(trial.begin(), trial.begin() + last + 1);
        }
    }
    if (best < 0)
        return -1;
    for (int k = depth; k <= best; k++)
        path[k] = bestPath[k];
    return best;
}

// Shared by all calls of PdbDeriveName: a result is good until the next call, so callers copy it
// at once.
static char deriveBuffer[8192];

namespace {

// Appends to out the name PdbDeriveName makes without a directory; false
// when ruleName has no suffix.
bool deriveInto(std::string &out, const char *name, const char *ruleName, int part)
{
    // Part 0 turns a product back into its source name, part 1 a source into its product, and
    // another value keeps the name whole. With the rule ".cc.o", "util.o" and part 0 give
    // "util.cc", while "util.cc" and part 1 give "util.o".
    const char *dot = strrchr(ruleName, '.');
    if (!dot)
        return false;
    size_t keep = strlen(name);
    if (part == 0 || part == 1)
        if (const char *s = PdbSuffixOf(name))
            keep = s - name;
    out.append(name, keep);
    // The text before the rule's last dot is the source suffix with its own dot, ".cc" for
    // ".cc.o".
    if (part == 0)
        out.append(ruleName, dot - ruleName);
    else if (part == 1)
        out.append(dot);
    return true;
}

// Names must be shorter than this, 8190, so the longest one and its NUL fit in deriveBuffer. The
// source search applies the same limit although it does not use the buffer.
constexpr size_t derivedNameMax = sizeof deriveBuffer - 2;

} // namespace

// Returns the derived name, behind the directory and a slash if one is given. nullptr means the
// rule name has no dot or the result is too long. The result lies in deriveBuffer.
const char *PdbDeriveName(const char *name, const char *ruleName, const char *directory, int part)
{
    std::string result;
    if (directory && *directory) {
        result = directory;
        result += '/';
    }
    if (!deriveInto(result, name, ruleName, part) || result.size() >= derivedNameMax)
        return nullptr;
    memcpy(deriveBuffer, result.c_str(), result.size() + 1);
    return deriveBuffer;
}

// Builds a rule name from the source's suffix and derives from that: "src/a.cc" gives the rule
// ".cc.o" and the result "src/a.o". The caller frees the copy; a name without a suffix gives
// nullptr.
char *PdbObjectNameOf(const char *sourceName)
{
    const char *suffix = PdbSuffixOf(sourceName);
    if (!suffix)
        return nullptr;
    std::string rule = std::string(suffix) + ".o";
    const char *name = PdbDeriveName(sourceName, rule.c_str(), nullptr, 1);
    return name ? strdup(name) : nullptr;
}

PdbTarget *PdbFindNamedTarget(PdbProject *p, const char *name)
{
    int count = 0;
    int *ids = PdbFindTargets(p, name, &count);
    for (int i = 0; i < count; i++) {
        PdbTarget *t = PdbGetTarget(p, ids[i]);
        // The lookup can still return targets that have since been renamed, so the name in the
        // record is compared as well.
        if (t && t->ruleKind == PDB_RULE_NAMED && strcmp(t->name, name) == 0)
            return t;
    }
    return nullptr;
}

// The type of a target: its id, else the one its suffix (without the dot)
// names; -1 when neither.
static int typeOfTarget(PdbProject *p, PdbTarget *t)
{
    if (t->type > 0)
        return t->type;
    const char *dot = strrchr(t->name, '.');
    return dot ? PdbTypeId(p, dot + 1) : -1;
}

// Whether the conversion graph turns FROM's type straight into TO's.
static bool convertsDirectly(PdbProject *p, int fromId, int toId)
{
    PdbConversionGraph *g = p->conversionGraph;
    PdbTarget *from = PdbGetTarget(p, fromId), *to = PdbGetTarget(p, toId);
    return g && from && to && cellOf(g, typeIndex(g, typeOfTarget(p, from)), typeIndex(g, typeOfTarget(p, to)));
}

// Creates or completes the intermediates between a source and a rule target and returns the id of
// the last one, or -1 if there is none. For main.cc, main.o and prog the path is {o, exe} with
// last = 1; when create is set one hop is made, main.o, and its id comes back.
int PdbBuildConversionChain(PdbProject *p, int ruleTargetId, int sourceTargetId, int create)
{
    PdbConversionGraph *g = p->conversionGraph;
    PdbTarget *rule = PdbGetTarget(p, ruleTargetId);
    PdbTarget *source = PdbGetTarget(p, sourceTargetId);
    if (!g || !rule || !source) {
        pdbError = PDB_ERR_BAD_ID;
        return -1;
    }
    int from = typeIndex(g, typeOfTarget(p, source)), to = typeIndex(g, typeOfTarget(p, rule));
    if (from < 0 || to < 0)
        return -1;
    std::vector<int> path(g->n + 1);
    int last = PdbFindConversionChain(g, from, to, 0, path.data());
    if (last < 0)
        return -1;
    std::string directory;
    if (rule->targetClass == PDB_CLASS_COMPLEX && rule->data.complex.objectDir)
        directory = rule->data.complex.objectDir;
    std::string current = source->name;
    int result = -1, at = from;
    // With create set the final hop is left out, because its product is the rule target, which
    // already exists. A direct conversion then has zero hops and gives -1, which
    // PdbConvertPrerequisite tells apart with convertsDirectly.
    int hops = create ? last : last + 1;
    for (int k = 0; k < hops; k++) {
        // A missing cell or tool ends the loop, and the result is the last intermediate made up to
        // that point.
        PdbConversionCell *cell = cellOf(p->conversionGraph, at, path[k]);
        if (!cell || !cell->tool)
            break;
        size_t slash = current.rfind('/');
        std::string base = current.substr(slash == std::string::npos ? 0 : slash + 1);
        // Without an object directory an intermediate lies beside what it is
        // made from, as make's suffix rules put it (lib/a.c gives lib/a.o).
        std::string where = !directory.empty() || slash == std::string::npos ? directory : current.substr(0, slash);
        const char *derived = PdbDeriveName(base.c_str(), cell->tool, where.c_str(), 1);
        if (!derived)
            break;
        // Copied out of the static buffer before other calls can overwrite it.
        std::string name = derived;
        std::string command = cell->command ? cell->command : "";
        int hopType = cell->targetType;
        PdbTarget *t = PdbFindNamedTarget(p, name.c_str());
        if (t && (!t->prerequisites || !*t->prerequisites)) {
            // A word met before its chain was known gets its source now,
            // and no commands: the makefile written gives it the
            // conversion's unless a rule of the makefile (a pattern,
            // suffix or built-in rule) makes it.
            free(t->prerequisites);
            t->prerequisites = pdbStrdup(pdbRuleWord(current));
        }
        if (!t) {
            // Each intermediate lists the name before it in the chain as its prerequisite, so
            // following the first dependency leads back to the source.
            t = PdbCreateTargets(p, pdbRuleWord(name).c_str(), pdbRuleWord(current).c_str(), command.c_str(),
                                 PDB_RULE_NAMED);
            if (t && t->ruleKind == PDB_RULE_NAMED) {
                t->targetClass = PDB_CLASS_OBJECT;
                t->data.object.linkedInto = ruleTargetId;
                t->data.object.source = -1;
                t->type = hopType;
            }
        }
        if (!t)
            break;
        // Every object on the way records the original source here and not the intermediate just
        // before it.
        if (t->targetClass == PDB_CLASS_OBJECT)
            t->data.object.source = sourceTargetId;
        // Resolving can change the target table, so the record is fetched again by its id instead
        // of going on with t.
        int id = t->id;
        PdbResolveDependencies(p, id);
        current = PdbGetTarget(p, id)->name;
        result = id;
        at = path[k];
    }
    return result;
}

namespace {

// A file on disk that a prerequisite could be made from: how many conversions lie between them,
// its path as found, and its type id.
struct Candidate {
    int depth;
    std::string path;
    int type;
};

// The names of a directory, and those that go on after a dot by their
// stem (the name up to and including its last dot), each list sorted.
// Hashing that looks names up by string_view, without making strings.
struct NameHash {
    using is_transparent = void;
    // A string and a view of the same text hash alike, which the lookups by view require.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A bit or two per name in a few kilobytes, which stay in the processor's
// cache while the sets do not: a clear bit tells that a name is absent
// without a look into the set. (A search tries many names that are not
// there: every name of every conversion into the type.)
class NameFilter {
public:
    // Clears the filter and sizes it to a power of two with at least 16 bits a name, so that a
    // mask can replace the division. 100 names need 1600 bits and get 2048, which is 32 words and
    // a mask of 2047.
    void build(size_t count)
    {
        size_t bits = 64;
        while (bits < count * 16)
            bits *= 2;
        words_.assign(bits / 64, 0);
        mask_ = bits - 1;
    }
    void add(std::string_view name)
    {
        // Two bits are set for a name, one from the low half of the hash and one with the halves
        // swapped. mayHold has to compute the same two positions.
        uint64_t h = NameHash{}(name);
        set(h);
        set(h >> 32 | h << 32);
    }
    // False is certain, while true may be a coincidence and needs the real lookup.
    bool mayHold(std::string_view name) const
    {
        uint64_t h = NameHash{}(name);
        return isSet(h) && isSet(h >> 32 | h << 32);
    }

private:
    std::vector<uint64_t> words_ = std::vector<uint64_t>(1, ~uint64_t(0)); // before build: holds anything
    size_t mask_ = 63;
    // The bit position is h & mask_: position 130 is bit 2 of word 2. As the mask covers at least
    // the low 6 bits, h % 64 is the bit within that word.
    void set(uint64_t h) { words_[(h & mask_) / 64] |= uint64_t(1) << (h % 64); }
    bool isSet(uint64_t h) const { return words_[(h & mask_) / 64] & uint64_t(1) << (h % 64); }
};

// One directory's contents as read at one moment. read stays false if the directory could not be
// opened, which callers treat differently from an empty one: they then ask the disk.
struct DirectoryListing {
    bool read = false;
    std::string canonical; // the directory as a canonical file name begins
    std::unordered_set<std::string, NameHash, std::equal_to<>> names;
    // Views of the names above, whose places do not change (not even when
    // the listing is moved), each a whole name: NUL-terminated.
    std::unordered_map<std::string_view, std::vector<std::string_view>, NameHash> stems;
    NameFilter nameFilter, stemFilter;

    bool holds(std::string_view name) const
    {
        return nameFilter.mayHold(name) && names.find(name) != names.end();
    }
    // The names with this stem, sorted; nullptr when none.
    const std::vector<std::string_view> *withStem(std::string_view stem) const
    {
        if (!stemFilter.mayHold(stem))
            return nullptr;
        auto found = stems.find(stem);
        return found == stems.end() ? nullptr : &found->second;
    }
};

DirectoryListing readListing(const std::string &dir)
{
    DirectoryListing listing;
    if (DIR *d = opendir(dir.c_str())) {
        listing.read = true;
        while (struct dirent *e = readdir(d)) {
            // The name is copied into the set first and the view taken from there, because the
            // entry readdir returns can be overwritten by the next call.
            std::string_view n = *listing.names.insert(e->d_name).first;
            // The stem of "foo.tar.gz" is "foo.tar.". Names whose only dot comes first, like
            // ".profile", and names that end in a dot get no stem entry.
            size_t dot = n.rfind('.');
            if (dot != std::string_view::npos && dot > 0 && dot + 1 < n.size())
                listing.stems[n.substr(0, dot + 1)].push_back(n);
        }
        closedir(d);
    }
    // The filters are sized by the final counts, so they are built after the directory is read.
    listing.nameFilter.build(listing.names.size());
    for (const std::string &n : listing.names)
        listing.nameFilter.add(n);
    listing.stemFilter.build(listing.stems.size());
    for (auto &entry : listing.stems) {
        std::sort(entry.second.begin(), entry.second.end());
        listing.stemFilter.add(entry.first);
    }
    // As PdbCanonicalFile makes it.
    listing.canonical = dir + "/";
    // Only an absolute directory is normalised. The steps after it leave a single slash at the
    // end: "src" becomes "src/" and the root stays "/".
    if (listing.canonical[0] == '/')
        if (const char *n = PdbNormalizePath(listing.canonical.c_str()))
            listing.canonical = n;
    if (listing.canonical.size() > 1 && listing.canonical.back() == '/')
        listing.canonical.pop_back();
    if (listing.canonical != "/")
        listing.canonical += '/';
    return listing;
}

// While a directory cache is open (populating), each directory is read
// once, as make keeps its directory cache; otherwise every search reads it.
int cacheDepth;
// Keyed by the directory as spelled. Pointers to the elements are kept in recentListings and in
// SearchDirectory; inserting does not move elements, so they hold until the cache is cleared.
std::unordered_map<std::string, DirectoryListing, NameHash, std::equal_to<>> cachedDirectories;
// The ones asked for last (a search goes back and forth between a few).
const std::pair<const std::string, DirectoryListing> *recentListings[4];
// Counts up without end; its remainder by 4 picks the slot to overwrite, the oldest entry.
unsigned recentNext;

// The listing of dir kept while the directory cache is open.
const DirectoryListing &cachedListing(std::string_view dir)
{
    for (auto *recent : recentListings)
        if (recent && recent->first == dir)
            return recent->second;
    auto it = cachedDirectories.find(dir);
    // A directory that cannot be opened is stored too, with read false, and is not tried again
    // while the cache is open.
    if (it == cachedDirectories.end())
        it = cachedDirectories.emplace(std::string(dir), readListing(std::string(dir))).first;
    recentListings[recentNext++ % 4] = &*it;
    return it->second;
}

// The caller supplies the storage for the uncached case, and it must live as long as the returned
// reference is used.
const DirectoryListing &listingOf(std::string_view dir, DirectoryListing &uncached)
{
    if (cacheDepth == 0)
        return uncached = readListing(std::string(dir));
    return cachedListing(dir);
}

// The directory part of path ("." for none) and its last name.
std::pair<std::string_view, std::string_view> splitPath(std::string_view path)
{
    // "src/a.c" splits into "src" and "a.c", "/a.c" into "/" and "a.c", and "a.c" into "." and
    // "a.c". Both parts are views into path.
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {".", path};
    return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

// Looks for name on disk; the canonical path or "". With the directory
// cache open, a name its directory does not hold is not looked up.
std::string findOnDisk(const std::string &path)
{
    char buf[PDB_PATH_MAX * 2];
    if (path.size() >= PDB_PATH_MAX)
        return "";
    if (cacheDepth > 0) {
        auto [dir, base] = splitPath(path);
        const DirectoryListing &listing = cachedListing(dir);
        // A listing that was not read proves nothing about the name, so the search goes on to the
        // disk.
        if (listing.read) {
            if (!listing.holds(base) || base == "." || base == "..")
                return "";
            std::string found = listing.canonical;
            found += base;
            // A joined path that would be too long is left to PdbCanonicalFile below.
            if (found.size() < PDB_PATH_MAX)
                return found;
        }
    }
    snprintf(buf, sizeof buf, "%s", path.c_str());
    return PdbCanonicalFile(buf) == 0 ? std::string(buf) : std::string();
}

// A directory a candidate is looked for in, with its listing once the
// directory cache has it.
struct SearchDirectory {
    std::string path;
    const DirectoryListing *listing = nullptr;
    // The stem asked for last in the cached listing and its names: the
    // names a search derives from one name share their stem.
    std::string lastStem{};
    const std::vector<std::string_view> *lastStemNames = nullptr;
    bool hasLastStem = false;

    // Fetches the listing on first use and remembers it; nullptr while no cache is open or when
    // the path is too long. An empty path stands for the root, as the file name is added after a
    // slash.
    const DirectoryListing *cached()
    {
        if (!listing && cacheDepth > 0 && path.size() < PDB_PATH_MAX)
            listing = &cachedListing(path.empty() ? std::string_view("/") : std::string_view(path));
        return listing;
    }
    // The names with stem in the cached listing.
    const std::vector<std::string_view> *cachedWithStem(std::string_view stem)
    {
        // Requires that cached() has already given a listing. A stem without names is remembered
        // as nullptr, so hasLastStem is what tells whether anything was asked before.
        if (!hasLastStem || lastStem != stem) {
            lastStem.assign(stem);
            lastStemNames = listing->withStem(stem);
            hasLastStem = true;
        }
        return lastStemNames;
    }
};

// findOnDisk of dir + "/" + name for a name without a slash; with the
// directory cache open a name the listing lacks costs no path.
std::string findInDirectory(SearchDirectory &dir, std::string_view name)
{
    // The length is tested first, as findOnDisk does, so that the shortcut and the full path
    // refuse the same names.
    if (dir.path.size() + 1 + name.size() < PDB_PATH_MAX)
        if (const DirectoryListing *listing = dir.cached(); listing && listing->read) {
            if (!listing->holds(name) || name == "." || name == "..")
                return "";
            // What findOnDisk answers from the same listing.
            std::string found = listing->canonical;
            found += name;
            if (found.size() < PDB_PATH_MAX)
                return found;
        }
    std::string path = dir.path;
    path += '/';
    path += name;
    return findOnDisk(path);
}

// A conversion names its source by one suffix of the type (".cc" of
// ".cc.o"), while a type has several (".cpp", ".cxx", ".C", ...). The file
// in dir with the stem of base whose name is of TYPE, canonical; "" when
// there is none. Names are tried in sorted order.
std::string findSameStem(PdbProject *p, SearchDirectory &dir, std::string_view base, int type)
{
    // For base "a.cc" the stem is "a.", so a file a.cpp in the directory is a possible answer if
    // the editor gives it the wanted type.
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    const DirectoryListing *listing = dir.cached();
    // A listing is constructed here only without the cache. It has to outlive the loop, since
    // names then points into it.
    std::optional<DirectoryListing> uncached;
    const std::vector<std::string_view> *names;
    if (listing) {
        names = dir.cachedWithStem(base.substr(0, dot + 1));
    } else {
        listing = &listingOf(dir.path.empty() ? std::string_view("/") : std::string_view(dir.path), uncached.emplace());
        names = listing->withStem(base.substr(0, dot + 1));
    }
    if (!names)
        return "";
    for (std::string_view n : *names) {
        // The callers have already looked for base itself.
        if (n == base)
            continue;
        const char *t = PdbAskType(p, n.data()); // a whole name of the listing
        if (t && PdbTypeId(p, t) == type)
            return findInDirectory(dir, n);
    }
    return "";
}

// The directories a candidate is looked for in, in order; the first that
// holds one ends the search.
using SearchDirectories = std::vector<SearchDirectory>;

SearchDirectories searchDirectories(PdbProject *p, PdbTarget *rule, const std::string &dir)
{
    // An absolute directory is searched alone. Otherwise the order is the rule's source directory,
    // the project directory, then the prerequisite's directory below the project: for "lib/a.o"
    // these end with the project and its "lib". The list is never empty.
    if (!dir.empty() && dir[0] == '/')
        return {{dir}};
    SearchDirectories dirs;
    if (rule && rule->targetClass == PDB_CLASS_COMPLEX && rule->data.complex.sourceDir) {
        std::string src = rule->data.complex.sourceDir;
        dirs.push_back({src[0] == '/' ? src : std::string(p->projectDir) + src});
    }
    // projectDir ends in a slash; the name goes straight after it.
    std::string project = p->projectDir;
    // The searches add their own slash. A project at the root becomes an empty path, which
    // SearchDirectory::cached reads as "/".
    if (!project.empty() && project.back() == '/')
        project.pop_back();
    dirs.push_back({project});
    if (!dir.empty())
        dirs.push_back({std::string(p->projectDir) + dir});
    return dirs;
}

void PdbFindSourceCandidates(PdbProject *p, SearchDirectories &dirs, int q, const std::string &name,
                    std::vector<Candidate> &out, int depth)
{
    // Works backwards from type index q. For each conversion into it, the name is turned into the
    // source's name and searched further, so deeper finds enter out before shallower ones. From
    // "main.o" the tool ".cc.o" leads to "main.cc" at depth 1. The depth limit ends cycles of
    // conversions.
    PdbConversionGraph *g = p->conversionGraph;
    if (depth > g->n)
        return;
    std::string derived;
    for (int i = 0; i < g->n; i++) {
        PdbConversionCell *c = cellOf(g, i, q);
        if (!c || !c->tool)
            continue;
        derived.clear();
        // A rule that gives back the same name would lead nowhere new, so it is not followed.
        if (deriveInto(derived, name.c_str(), c->tool, 0) && derived.size() < derivedNameMax && name != derived)
            PdbFindSourceCandidates(p, dirs, i, derived, out, depth + 1);
    }
    // Depth 0 is the prerequisite itself, and only what it can be made from is wanted.
    if (depth == 0)
        return;
    int type = g->typeIds[q];
    bool plain = name.find('/') == std::string::npos;
    for (SearchDirectory &d : dirs) {
        std::string found;
        if (plain) {
            found = findInDirectory(d, name);
            if (found.empty())
                found = findSameStem(p, d, name, type);
        } else {
            std::string path = d.path + "/" + name;
            found = findOnDisk(path);
            if (found.empty()) {
                auto [pathDir, base] = splitPath(path);
                // The root is passed as an empty path, in the form SearchDirectory expects.
                SearchDirectory in{std::string(pathDir == "/" ? std::string_view() : pathDir)};
                found = findSameStem(p, in, base, type);
            }
        }
        if (!found.empty()) {
            out.push_back({depth, std::move(found), type});
            return;
        }
    }
}

// The candidates of name for the column q, found once per directory cache
// (populating asks for each prerequisite more than once).
std::unordered_map<std::string, std::vector<Candidate>> knownCandidates;
// The directories searched, by the rule's source directory and the
// prerequisite's directory, with their listings once read.
std::unordered_map<std::string, SearchDirectories> knownDirectories;

// The candidates: those kept while the directory cache is open (they stay
// until it closes), else found into scratch.
const std::vector<Candidate> &findCandidatesOnce(PdbProject *p, PdbTarget *rule, int q, const std::string &name,
                                                 const std::string &dir, std::vector<Candidate> &scratch)
{
    // Without a cache the result lives in scratch, so the returned reference is bound to the
    // caller's variable.
    if (cacheDepth == 0) {
        SearchDirectories dirs = searchDirectories(p, rule, dir);
        PdbFindSourceCandidates(p, dirs, q, name, scratch, 0);
        return scratch;
    }
    // The rule's source directory is part of the key, because it changes where the search looks
    // and so what it finds.
    std::string key = std::to_string(q) + '\n' + name + '\n' + dir;
    if (rule && rule->targetClass == PDB_CLASS_COMPLEX && rule->data.complex.sourceDir)
        key += '\n' + std::string(rule->data.complex.sourceDir);
    // The entry is made before the search, so an empty answer is remembered as well. References to
    // the values survive later insertions.
    auto [known, fresh] = knownCandidates.try_emplace(std::move(key));
    if (fresh) {
        // Names hold no NUL: the directory and the source directory apart.
        std::string where = dir;
        if (rule && rule->targetClass == PDB_CLASS_COMPLEX && rule->data.complex.sourceDir)
            where.append(1, '\0').append(rule->data.complex.sourceDir);
        auto dirs = knownDirectories.try_emplace(std::move(where)).first;
        // searchDirectories returns at least one directory, so an empty list means a new entry.
        if (dirs->second.empty())
            dirs->second = searchDirectories(p, rule, dir);
        PdbFindSourceCandidates(p, dirs->second, q, name, known->second, 0);
    }
    return known->second;
}

} // namespace

// Opens the directory cache for the lifetime of the object. Objects may nest; the caches last
// until the outermost one ends. Files that appear or vanish in a directory already listed go
// unnoticed until then.
PdbDirectoryCache::PdbDirectoryCache()
{
    cacheDepth++;
}

PdbDirectoryCache::~PdbDirectoryCache()
{
    // recentListings and knownDirectories hold pointers to elements of cachedDirectories, so all
    // of them are emptied together.
    if (--cacheDepth == 0) {
        std::fill(std::begin(recentListings), std::end(recentListings), nullptr);
        cachedDirectories.clear();
        knownCandidates.clear();
        knownDirectories.clear();
    }
}

// Finds the source behind a prerequisite, such as main.cc for main.o. Targets already known are
// tried first; then the graph and the disk supply candidates, one is chosen, and it is entered as
// a named target with the intermediates between it and the rule. Returns the source target, or
// nullptr when there is none.
PdbTarget *PdbConvertPrerequisite(PdbProject *p, PdbTarget *ruleTarget, const char *prerequisite)
{
    PdbPoll(p);
    // Targets are created further down, so the rule is kept by id and fetched again after such
    // steps.
    int ruleId = ruleTarget->id;
    std::string name = PdbRelativeName(p, prerequisite);
    int count = 0;
    int *found = PdbFindTargets(p, name.c_str(), &count);
    std::vector<int> ids(found, found + count);
    int prereqType = -1, objectId = -1;
    for (int id : ids) {
        PdbTarget *t = PdbGetTarget(p, id);
        if (!t || strcmp(t->name, name.c_str()) != 0)
            continue;
        // A target of the makefile's own rules has a type only once its own
        // rule was resolved, which depends on the order of the rules: its
        // name alone says what it is, so every read gives the same model.
        if (t->ruleKind == PDB_RULE_SINGLE || t->ruleKind == PDB_RULE_DOUBLE)
            break;
        if (t->ruleKind != PDB_RULE_NAMED)
            continue;
        prereqType = t->type;
        // The prerequisite is a source itself and is the answer as it stands.
        if (t->targetClass == PDB_CLASS_SOURCE)
            return t;
        if (t->targetClass == PDB_CLASS_PLAIN && objectId < 0)
            objectId = t->id; // a name without a rule: the object made from the source found below
        if (t->targetClass == PDB_CLASS_OBJECT) {
            t->data.object.linkedInto = ruleId;
            int source = t->data.object.source;
            // A source recorded as a unique id is translated and stored back, so this happens once
            // for the object.
            if (PdbIdKind(source) == PDB_KIND_UNIQUE)
                source = t->data.object.source = PdbObjectOfUniqueId(p, source);
            objectId = t->id;
            // A known source saves the search. If its target is gone, the loop ends with objectId
            // set and a new source is looked for.
            if (PdbTarget *s = PdbGetTarget(p, source))
                return s;
            break;
        }
    }
    if (!p->conversionGraph)
        return nullptr;
    PdbTarget *rule = PdbGetTarget(p, ruleId);
    // The chain has to end at the rule target's type, so the editor is asked for a missing one.
    // Its answer "ANY" is entered as the type "EXE".
    if (rule->type <= 0) {
        const char *type = PdbAskType(p, rule->name);
        if (type) {
            int id = PdbTypeId(p, strcmp(type, "ANY") == 0 ? "EXE" : type);
            rule = PdbGetTarget(p, ruleId);
            rule->type = id;
        }
    }
    if (prereqType <= 0) {
        const char *type = PdbAskType(p, name.c_str());
        // Without an answer the text after the last dot names the type: "main.o" gives "o". A name
        // with no dot stays untyped, q becomes -1 and there are no candidates.
        if (type)
            prereqType = PdbTypeId(p, strcmp(type, "ANY") == 0 ? "EXE" : type);
        else if (const char *dot = strrchr(name.c_str(), '.'))
            prereqType = PdbTypeId(p, dot + 1);
    }
    PdbConversionGraph *g = p->conversionGraph;
    int q = typeIndex(g, prereqType);
    rule = PdbGetTarget(p, ruleId);
    int ruleType = rule->type;
    size_t slash = name.rfind('/');
    // "lib/a.o" is split into "lib" and "a.o". Names are derived from the base alone, and the
    // directory only adds a place to search.
    std::string dir = slash == std::string::npos ? "" : name.substr(0, slash);
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::vector<Candidate> scratch;
    const std::vector<Candidate> &candidates = q >= 0 ? findCandidatesOnce(p, rule, q, base, dir, scratch) : scratch;
    if (candidates.empty()) {
        PdbTarget *object = PdbGetTarget(p, objectId);
        // Nothing was found on disk, but the makefile lists something for the object; its first
        // dependency is taken as the source.
        if (object && object->depCount > 0) {
            object->data.object.source = object->deps[0];
            return PdbGetTarget(p, object->deps[0]);
        }
        return nullptr;
    }
    // The first candidate that no conversion produces wins, and otherwise the one with the fewest
    // conversions. For parse.o with both parse.y and parse.c present and the rules .y.c and .c.o,
    // parse.y is chosen in spite of its depth 2, because parse.c can itself be made.
    const Candidate *chosen = nullptr;
    for (auto &c : candidates) {
        std::string last = c.path.substr(c.path.rfind('/') + 1);
        // A file with the prerequisite's own name can turn up through a cycle of conversions and
        // is no source for it.
        if (last == base)
            continue;
        int index = typeIndex(g, c.type);
        if (index >= 0 && g->columnMap[index] < 0) {
            chosen = &c;
            break;
        }
        if (!chosen || c.depth < chosen->depth)
            chosen = &c;
    }
    if (!chosen)
        return nullptr;
    std::string sourceName = PdbRelativeName(p, chosen->path.c_str());
    int chosenType = chosen->type;
    PdbTarget *source = PdbCreateTargets(p, pdbRuleWord(sourceName).c_str(), "", "", PDB_RULE_NAMED);
    if (!source)
        return nullptr;
    int sourceId = source->id;
    source->type = chosenType;
    if (source->targetClass == PDB_CLASS_PLAIN) {
        int index = typeIndex(g, chosenType);
        // Bit 0 of the flags decides whether a target of this type counts as a source. A type
        // without flags gets 7, where 7 & 1 is 1, so it does count.
        int flags = (g->typeFlags && index >= 0) ? g->typeFlags[index] : 7;
        if (flags & 1)
            source->targetClass = PDB_CLASS_SOURCE;
    }
    rule = PdbGetTarget(p, ruleId);
    // A rule target still untyped takes the prerequisite's type before the chain is built.
    if (rule->type <= 0)
        rule->type = ruleType > 0 ? ruleType : prereqType;
    int last = PdbBuildConversionChain(p, ruleId, sourceId, 1);
    if (PdbTarget *t = PdbGetTarget(p, last)) {
        if (t->targetClass == PDB_CLASS_PLAIN) {
            t->targetClass = PDB_CLASS_OBJECT;
            t->data.object.source = sourceId;
            t->data.object.linkedInto = ruleId;
        }
    } else if (objectId < 0 && !convertsDirectly(p, sourceId, ruleId)) {
        // No chain at all; a source that converts straight into the rule
        // target (main.cc for main.o) has no intermediates and is the answer.
        return nullptr;
    }
    // The prerequisite had a target before the search, so that target is tied to the source and
    // the rule too.
    if (PdbTarget *object = PdbGetTarget(p, objectId)) {
        if (object->targetClass == PDB_CLASS_PLAIN) {
            object->targetClass = PDB_CLASS_OBJECT;
            // Cleared on the change of class, so no field of the object data keeps an old value.
            object->data = {};
        }
        object->data.object.source = sourceId;
        object->data.object.linkedInto = ruleId;
        if (object->depCount == 0 && (!object->prerequisites || !*object->prerequisites)) {
            // Its source is its node in the tree, as for an object file
            // read with its source.
            free(object->prerequisites);
            object->prerequisites = pdbStrdup(pdbRuleWord(sourceName));
            PdbResolveDependencies(p, objectId);
        }
    }
    return PdbGetTarget(p, sourceId);
}

char *PdbConversionCommand(PdbProject *p, int targetId)
{
    // Finds the command that makes a target from its first dependency. The result is a new string
    // for the caller to free: empty when no command is known, nullptr when there is no graph or no
    // such target.
    PdbConversionGraph *g = p->conversionGraph;
    if (!g)
        return nullptr;
    PdbTarget *t = PdbGetTarget(p, targetId);
    if (!t)
        return nullptr;
    // The dependencies may not have been worked out yet, and the source type is taken from the
    // first one.
    if (t->depCount == 0)
        PdbResolveDependencies(p, targetId);
    t = PdbGetTarget(p, targetId);
    if (t->depCount == 0)
        return strdup("");
    // Types are named by the suffix without its dot, as typeOfTarget does.
    const char *tsuffix = PdbSuffixOf(t->name);
    int ttype = t->type > 0 ? t->type : tsuffix ? PdbTypeId(p, tsuffix + 1) : -1;
    PdbTarget *d = PdbGetTarget(p, t->deps[0]);
    if (ttype < 0 || !d)
        return strdup("");
    const char *dsuffix = PdbSuffixOf(d->name);
    int dtype = d->type > 0 ? d->type : dsuffix ? PdbTypeId(p, dsuffix + 1) : -1;
    // For an object, the suffix rules of the target it is linked into come before the project's
    // graph.
    if (t->targetClass == PDB_CLASS_OBJECT && tsuffix && dsuffix) {
        PdbTarget *owner = PdbGetTarget(p, t->data.object.linkedInto);
        if (owner && owner->targetClass == PDB_CLASS_COMPLEX && owner->suffixRuleCount > 0)
            if (PdbSuffixRule *r = PdbFindSuffixRule(dsuffix, tsuffix, owner->suffixRules, owner->suffixRuleCount))
                return strdup(r->commands ? r->commands : "");
    }
    PdbConversionCell *c = cellOf(g, typeIndex(g, dtype), typeIndex(g, ttype));
    return strdup(c && c->command ? c->command : "");
}

// ---- object files, renames and whole-project type work -----------------------------

char *PdbRenameLike(PdbProject *p, PdbTarget *target, PdbTarget *other)
{
    (void)p;
    // Keeps the directory and suffix of target and takes the stem from other. Target "obj/old.o"
    // and other "src/new.cc" give "obj/new.cc", then "obj/new" and at last "obj/new.o". The caller
    // frees the result.
    std::string name = target->name;
    std::string otherName = other->name;
    std::string last = otherName.substr(otherName.rfind('/') == std::string::npos ? 0 : otherName.rfind('/') + 1);
    size_t slash = name.rfind('/');
    std::string result = (slash == std::string::npos ? std::string() : name.substr(0, slash + 1)) + last;
    // The first target's suffix takes the place of the other's.
    const char *theirs = PdbSuffixOf(result.c_str());
    if (theirs)
        result.resize(theirs - result.c_str());
    if (const char *ours = PdbSuffixOf(target->name))
        result += ours;
    return pdbStrdup(result);
}

// Provides the target for the object file of a source and returns its id, or -1. minusOne has to
// be -1, and the source's name needs a suffix from which the object name can be made.
int PdbMakeObjectTarget(PdbProject *p, int minusOne, int sourceId, int reuse)
{
    PdbTarget *s = PdbGetTarget(p, sourceId);
    if (minusOne != -1 || !s)
        return -1;
    char *objectName = PdbObjectNameOf(s->name);
    if (!objectName)
        return -1;
    std::string object = pdbTake(objectName);
    // Copied because creating targets may invalidate s.
    std::string sourceName = s->name;
    int count = 0;
    int *found = PdbFindTargets(p, object.c_str(), &count);
    std::vector<int> ids(found, found + count);
    bool anyLive = false, anyRule = false;
    int depline = -1;
    for (int id : ids) {
        PdbTarget *t = PdbGetTarget(p, id);
        if (!t || object != t->name)
            continue;
        anyLive = true;
        if (t->ruleKind == PDB_RULE_DEPLINE) {
            if (depline < 0)
                depline = id;
        } else {
            anyRule = true;
        }
    }
    // The object already has a target that is more than a dependency line. Without reuse that is a
    // refusal; with it, the existing dependency line is returned or a new one is added that lists
    // the source.
    if (anyLive && anyRule) {
        if (!reuse)
            return -1;
        if (depline >= 0)
            return depline;
        PdbTarget *t =
            PdbCreateTargets(p, pdbRuleWord(object).c_str(), pdbRuleWord(sourceName).c_str(), "", PDB_RULE_DEPLINE);
        return t ? t->id : -1;
    }
    PdbTarget *t = PdbCreateTargets(p, pdbRuleWord(object).c_str(), "", "", PDB_RULE_NAMED);
    if (!t)
        return -1;
    int id = t->id;
    const char *suffix = PdbSuffixOf(sourceName.c_str());
    // A source a.cc gives the rule name ".cc.o", and the target side of the hook's answer is the
    // object's type. Asking by the object's file name is the fallback.
    std::string rule = std::string(suffix ? suffix : "") + ".o";
    const char *type = nullptr;
    if (pdbEditorHooks.suffixRuleTypes) {
        char *names[] = {const_cast<char *>(rule.c_str())};
        const char *sources[] = {nullptr}, *targets[] = {nullptr};
        pdbEditorHooks.suffixRuleTypes(p->nodeClient, names, sources, targets, 1);
        type = targets[0];
    }
    if (!type)
        type = PdbAskType(p, object.c_str());
    if (type)
        PdbSetObjectType(p, id, type);
    return id;
}

// Gives types to untyped targets in two passes. Targets with rules are put to the editor in a
// single call; named-only targets follow one by one. Where the editor gives no type the target
// stays untyped.
int PdbAssignTargetTypes(PdbProject *p)
{
    std::vector<int> untyped;
    std::vector<std::string> names;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget &t = p->targets[i];
        if (!(t.recordFlags & PDB_TREC_DELETED) && t.type <= 0 && t.ruleKind != PDB_RULE_NAMED) {
            untyped.push_back(t.id);
            names.push_back(t.name);
        }
    }
    if (!untyped.empty()) {
        if (!pdbEditorHooks.chooseTargetTypes)
            return PDB_ERR_GENERIC;
        // Pointers are taken only now that names has stopped growing.
        std::vector<char *> args;
        for (auto &n : names)
            args.push_back(const_cast<char *>(n.c_str()));
        std::vector<const char *> types(untyped.size(), nullptr);
        if (pdbEditorHooks.chooseTargetTypes(p->nodeClient, args.data(), types.data(), (int)args.size(), 1) < 0) {
            pdbError = PDB_ERR_GENERIC;
            return PDB_ERR_GENERIC;
        }
        for (size_t i = 0; i < untyped.size(); i++)
            if (types[i])
                PdbSetObjectType(p, untyped[i], types[i]);
    }
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if ((t->recordFlags & PDB_TREC_DELETED) || t->type > 0 || t->ruleKind != PDB_RULE_NAMED)
            continue;
        int id = t->id;
        std::string pre = pdbTake(PdbTrim(t->prerequisites));
        std::string name = t->name;
        const char *type = nullptr;
        // A bare name is judged by itself. One with prerequisites is judged by the conversion that
        // makes it: "main.o" from "main.cc" asks for the rule ".cc.o" and takes its target type.
        if (pre.empty()) {
            type = PdbAskType(p, name.c_str());
        } else {
            const char *ps = PdbSuffixOf(pre.c_str()), *ts = PdbSuffixOf(name.c_str());
            if (!ps || !ts || !pdbEditorHooks.suffixRuleTypes)
                continue;
            std::string rule = std::string(ps) + ts;
            char *names1[] = {const_cast<char *>(rule.c_str())};
            const char *sources[] = {nullptr}, *targets[] = {nullptr};
            pdbEditorHooks.suffixRuleTypes(p->nodeClient, names1, sources, targets, 1);
            type = targets[0];
        }
        if (type)
            PdbSetObjectType(p, id, type);
    }
    return 0;
}

// Changes a target's type and, for a named-only target, rebuilds the chains of intermediates in
// the rules that use it, since a new source type can need other steps. Other targets just get the
// type.
int PdbChangeTargetType(PdbProject *p, int targetId, const char *typeName)
{
    PdbTarget *t = PdbGetTarget(p, targetId);
    if (!t)
        return PDB_ERR_BAD_ID;
    if (!p->conversionGraph)
        return PDB_ERR_GENERIC;
    if (t->ruleKind != PDB_RULE_NAMED)
        return PdbSetObjectType(p, targetId, typeName);
    int old = t->type;
    PdbSetObjectType(p, targetId, typeName);
    if (PdbGetTarget(p, targetId)->type == old)
        return 0;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *r = &p->targets[i];
        if ((r->recordFlags & PDB_TREC_DELETED) || (r->ruleKind != PDB_RULE_SINGLE && r->ruleKind != PDB_RULE_DOUBLE))
            continue;
        int ruleId = r->id, slot = -1, prereq = -1;
        // Finds the first dependency that is the target itself or an object made from it; its slot
        // receives the new chain.
        for (int k = 0; k < r->depCount && slot < 0; k++) {
            PdbTarget *d = PdbGetTarget(p, r->deps[k]);
            if (d && d->ruleKind == PDB_RULE_NAMED &&
                (d->id == targetId || (d->targetClass == PDB_CLASS_OBJECT && d->data.object.source == targetId))) {
                slot = k;
                prereq = d->id;
            }
        }
        if (slot < 0)
            continue;
        // Free the old chain of intermediates, stopping before the target.
        for (int step = 0, cur = prereq; cur != targetId && step < p->conversionGraph->n; step++) {
            PdbTarget *c = PdbGetTarget(p, cur);
            if (!c)
                break;
            int next = c->depCount > 0 ? c->deps[0] : -1;
            PdbFreeTargetRecord(p, cur);
            if (next < 0)
                break;
            cur = next;
        }
        int last = PdbBuildConversionChain(p, ruleId, targetId, 1);
        // Building the chain may have added targets, so the rule is fetched again before its slot
        // is written.
        r = PdbGetTarget(p, ruleId);
        // With no intermediate, the changed target itself becomes the prerequisite.
        r->deps[slot] = last >= 0 ? last : targetId;
        PdbRebuildPrerequisites(p, r, 0);
    }
    return 0;
}

// Frees the type names and the graph's input lists but keeps the cells, so commands can still be
// looked up by type id. PdbCopyConversions copies nothing from such a graph.
int PdbFreeTypes(PdbProject *p)
{
    if (p->nameTrees[PDB_TREE_TYPES])
        PdbNameTreeFree(&p->nameTrees[PDB_TREE_TYPES]);
    if (PdbConversionGraph *g = p->conversionGraph) {
        for (int i = 0; i < g->listCount; i++) {
            free(g->listCommands[i]);
            free(g->listTools[i]);
        }
        free(g->listCommands);
        free(g->listTools);
        free(g->listSources);
        free(g->listTargets);
        // freeGraph runs over the same fields later, so they must be null and the count 0.
        g->listCommands = g->listTools = nullptr;
        g->listSources = g->listTargets = nullptr;
        g->listCount = 0;
    }
    return 0;
}

// Moves the suffix rules, type names and graph of other into p, freeing what p had.
int PdbTakeConversions(PdbProject *p, PdbProject *other)
{
    // Type ids mean something only within their own name tree. The targets' types are saved as
    // names before p's tree is freed and turned into ids of the new tree at the end.
    std::vector<std::string> typeNames(p->targetCount);
    for (int i = 0; i < p->targetCount; i++)
        if (const char *n = PdbTypeName(p, p->targets[i].type))
            typeNames[i] = n;
    for (int i = 0; i < p->suffixRuleCount; i++)
        PdbFreeSuffixRule(&p->suffixRules[i]);
    free(p->suffixRules);
    if (p->nameTrees[PDB_TREE_TYPES])
        PdbNameTreeFree(&p->nameTrees[PDB_TREE_TYPES]);
    freeGraph(p->conversionGraph);
    p->suffixRules = other->suffixRules;
    p->suffixRuleCount = other->suffixRuleCount;
    p->nameTrees[PDB_TREE_TYPES] = other->nameTrees[PDB_TREE_TYPES];
    p->lastTypeId = other->lastTypeId;
    p->conversionGraph = other->conversionGraph;
    // Ownership has passed to p, so other must not keep the pointers and free them again.
    other->suffixRules = nullptr;
    other->suffixRuleCount = 0;
    other->nameTrees[PDB_TREE_TYPES] = nullptr;
    other->conversionGraph = nullptr;
    // A name the taken tree does not know is registered there; a target without a type name gets
    // -1.
    for (int i = 0; i < p->targetCount; i++)
        if (!(p->targets[i].recordFlags & PDB_TREC_DELETED))
            p->targets[i].type = typeNames[i].empty() ? -1 : PdbTypeId(p, typeNames[i].c_str());
    return 0;
}

// Rebuilds p's graph in other from the kept input lists, leaving p as it is. Without a graph or
// its lists nothing is copied.
int PdbCopyConversions(PdbProject *p, PdbProject *other)
{
    PdbConversionGraph *g = p->conversionGraph;
    if (!g || g->listCount == 0)
        return 0;
    // The lists refer to types by p's ids, so these names must have the same ids in other before
    // the graph is built there.
    for (int i = 0; i < g->n; i++)
        if (const char *name = PdbTypeName(p, g->typeIds[i]))
            PdbSetTypeId(other, name, g->typeIds[i]);
    // The remaining names only need to exist in other, so PdbTypeId gives an id to those it does
    // not have yet.
    PdbNameTreeVisit(p->nameTrees[PDB_TREE_TYPES], [](const char *key, void *, void *c) -> int {
        PdbTypeId(static_cast<PdbProject *>(c), key);
        return 0;
    }, other);
    return PdbBuildConversionGraph(other, g->listSources, g->listTargets, g->listCommands, g->listTools, g->listCount);
}
