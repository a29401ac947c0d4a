// Include dependencies through the language modules plug-in, and the
// rebuild of a project's dependency lines.
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include "brev_langs/depend.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_deps.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_vpath.h"
#include "projectdb/pdb_workcopy.h"
#include "projectdb/pdb_writer_internal.h"

namespace {

// The installation root as the process found it at start-up: the plug-in
// is loaded from there only, never from a path the project can change.
std::string &startupRoot()
{
    // The environment is read on the first call only; an unset TARVEL gives an empty root, which
    // PdbLoadLanguageModules answers with an error.
    static std::string root = [] {
        const char *env = getenv("TARVEL");
        return std::string(env ? env : "");
    }();
    return root;
}

// Read before main runs, so that later changes of the environment do not
// move the plug-in.
[[maybe_unused]] const bool rootCaptured = !startupRoot().empty() || true;

// Used in place of the start-up root while rootChosen is set. The flag is separate because an
// empty chosen root is a choice too: loading then fails instead of falling back to TARVEL.
std::string chosenRoot;
bool rootChosen;
void *pluginHandle;
// The plug-in's own table, ended by a null entry. An index into it is also the index of a module's
// list in PdbCollectImplicitDependencies, so moduleCount must be counted from this same table.
const ParserDescription *const *startPoints;
int moduleCount;

// What PdbNewDepRecordCallback needs, passed through the plug-in as its client pointer. It lives
// on the stack of PdbCollectForModule, so it is good only during the collectDeps call.
struct Collect {
    PdbProject *p;
    const DependencyService *service;
};

bool isIncludeFile(const PdbTarget *t)
{
    return t->ruleKind == PDB_RULE_NAMED && t->targetClass == PDB_CLASS_SOURCE && (t->flags & PDB_TARGET_INCLUDE_FILE);
}

// Null for records made by the callback, which stand for included files and not for a target being
// collected; callers must test for it.
PdbDepOwner *ownerOf(DepRecord *r)
{
    return static_cast<PdbDepOwner *>(r->owner);
}

// Frees the name nodes alone. The records they resolve to are left, since several names can point
// to one record.
void freeNames(DepName *n)
{
    while (n) {
        DepName *next = n->next;
        free(n);
        n = next;
    }
}

// Whether the rule text holds the file name word.
bool holdsWord(const std::string &text, const std::string &word)
{
    // Whole words are compared, not substrings: "my.h" is not found in "gummy.h".
    for (auto &w : pdbRuleWords(text))
        if (w == word)
            return true;
    return false;
}

// Walks the includes depth first and adds each name once, with a blank before it, so a text that
// began empty starts with a blank the caller has to trim.
void appendWords(PdbProject *p, DepName *names, std::string &text, int depth)
{
    if (depth > 256)
        return;
    for (DepName *n = names; n; n = n->next) {
        DepRecord *r = n->resolved;
        if (!r || !r->path)
            continue;
        // A module name stands for what is built from the source that provides it, so the targets
        // built from that source are added and not the source's path.
        if (n->module) {
            PdbDepOwner *o = ownerOf(r);
            if (!o)
                continue;
            int count = 0;
            int *built = PdbTargetsBuiltFrom(p, o->targetId, &count);
            for (int i = 0; i < count; i++)
                if (PdbTarget *t = PdbGetTarget(p, built[i]))
                    if (!holdsWord(text, t->name))
                        text += " " + pdbRuleWord(t->name);
            free(built);
            continue;
        }
        std::string name = PdbRelativeName(p, r->path);
        // A name already in the text is not followed again. This also ends include cycles: if a.h
        // includes b.h and b.h includes a.h, the second a.h is found here and the walk turns back.
        if (holdsWord(text, name))
            continue;
        text += " " + pdbRuleWord(name);
        appendWords(p, r->names, text, depth + 1);
    }
}

// The dependency line (rule kind 3) of a name, or NULL.
PdbTarget *dependencyLine(PdbProject *p, const char *name)
{
    int n = 0;
    int *ids = PdbFindTargets(p, name, &n);
    for (int i = 0; i < n; i++) {
        PdbTarget *t = PdbGetTarget(p, ids[i]);
        if (t && t->ruleKind == PDB_RULE_DEPLINE && t->id != p->implicitDependencies && !strcmp(t->name, name))
            return t;
    }
    return nullptr;
}

void mergeIntoImplicit(PdbProject *p, const std::string &text)
{
    PdbTarget *all = PdbGetTarget(p, p->implicitDependencies);
    if (!all) {
        all = PdbCreateTargets(p, "ImplicitDependencies", "", "", PDB_RULE_DEPLINE);
        if (!all)
            return;
        p->implicitDependencies = all->id;
    }
    std::string merged = all->prerequisites ? all->prerequisites : "";
    for (auto &w : pdbRuleWords(text))
        if (!holdsWord(merged, w))
            merged += (merged.empty() ? "" : " ") + pdbRuleWord(w);
    free(all->prerequisites);
    all->prerequisites = pdbStrdup(merged);
}

// Gives a dependency line its dependency ids and the include files their
// named-only targets.
void resolveLine(PdbProject *p, int lineId)
{
    PdbMarkIncludeFiles(p);
    PdbResolveDependencies(p, p->implicitDependencies);
    PdbResolveDependencies(p, lineId);
}

} // namespace

// ---- the binding ---------------------------------------------------------------

void PdbSetLanguageModulesRoot(const char *root)
{
    // NULL goes back to the start-up root.
    rootChosen = root != nullptr;
    chosenRoot = root ? root : "";
    pluginHandle = nullptr; // a loaded plug-in stays mapped; only its table is forgotten
    startPoints = nullptr;
    moduleCount = 0;
}

// Does the work once and then answers from the stored state. A failed dlopen leaves the handle
// null, so the next call tries again; a plug-in without the table keeps failing until a root is
// set anew.
int PdbLoadLanguageModules(PdbProject *)
{
    if (pluginHandle)
        return startPoints ? 0 : PDB_ERR_GENERIC;
    std::string root = rootChosen ? chosenRoot : startupRoot();
    if (root.empty())
        return pdbError = PDB_ERR_GENERIC;
    std::string path = root + "/brev_langs.so";
    // The path holds a slash, so dlopen does not search the library directories. RTLD_NOW makes
    // unresolved functions fail here and not in the middle of a collection.
    pluginHandle = dlopen(path.c_str(), RTLD_NOW);
    if (!pluginHandle)
        return pdbError = PDB_ERR_GENERIC;
    startPoints = static_cast<const ParserDescription *const *>(dlsym(pluginHandle, "StartPoints"));
    moduleCount = PdbCountModules(startPoints);
    return startPoints ? 0 : (pdbError = PDB_ERR_GENERIC);
}

int PdbCountModules(const ParserDescription *const *table)
{
    int n = 0;
    while (table && table[n])
        n++;
    return n;
}

// The index is set to -1 before anything else, so the caller can rely on it also when the table or
// key is null. Entries without a key are passed over.
const ParserDescription *PdbFindModule(const ParserDescription *const *table, const char *key, int *index)
{
    if (index)
        *index = -1;
    if (!table || !key)
        return nullptr;
    for (int i = 0; table[i]; i++)
        if (table[i]->key && strcmp(table[i]->key, key) == 0) {
            if (index)
                *index = i;
            return table[i];
        }
    return nullptr;
}

const ParserService *PdbFindService(const ParserFeatures *features, int kind)
{
    const ParserService *s = features ? features->services : nullptr;
    while (s && s->kind != kind)
        s = s->next;
    return s;
}

// ---- records -------------------------------------------------------------------

DepRecord *PdbNewDepRecord(const char *path, PdbDepOwner *owner)
{
    // Zeroed memory matters: the name lists and the next link must start as null for the freeing
    // functions and the list building to work.
    DepRecord *r = static_cast<DepRecord *>(calloc(1, sizeof(DepRecord)));
    if (!r)
        return nullptr;
    r->path = strdup(path ? path : "");
    r->owner = owner;
    return r;
}

// Leaves the owner and the following records alone; PdbFreeDepList takes care of those.
void PdbFreeDepRecord(DepRecord *r)
{
    if (!r)
        return;
    free(r->path);
    freeNames(r->provided);
    freeNames(r->names);
    free(r);
}

void PdbFreeDepList(DepRecord *list)
{
    while (list) {
        DepRecord *next = list->next;
        // The owner and its include options belong to the record, so the options must come from
        // malloc. The service belongs to the plug-in and is not freed.
        if (PdbDepOwner *o = ownerOf(list)) {
            free(o->includeOptions);
            free(o);
        }
        PdbFreeDepRecord(list);
        list = next;
    }
}

// Called by the plug-in during collectDeps for a further file. The record gets no owner, so the
// passes in PdbCollectForModule skip it should it turn up in the list.
DepRecord *PdbNewDepRecordCallback(const char *path, void *client)
{
    Collect *c = static_cast<Collect *>(client);
    DepRecord *r = PdbNewDepRecord(path, nullptr);
    if (!r)
        return nullptr;
    PdbPoll(c->p);
    c->service->makeDep(r);
    return r;
}

// Replaces *text with a new string the caller frees; a null *text counts as empty. Words already
// in it are kept, and their includes are not followed.
void PdbDependencyWords(PdbProject *p, DepName *names, char **text)
{
    std::string t = *text ? *text : "";
    appendWords(p, names, t, 0);
    free(*text);
    *text = pdbStrdup(t);
}

// ---- collecting ----------------------------------------------------------------

DepRecord *PdbCollectForModule(PdbProject *p, DepRecord *list)
{
    if (!list || !ownerOf(list))
        return list;
    // Service and include options are taken from the first record for the whole list, so a list
    // must hold records of one module only.
    const DependencyService *service = reinterpret_cast<const DependencyService *>(ownerOf(list)->service);
    for (DepRecord *r = list; r; r = r->next) {
        PdbDepOwner *o = ownerOf(r);
        if (!o || o->done)
            continue;
        // Marked before the call, so a record is handed to makeDep here once even if the list is
        // collected again.
        o->done = 1;
        PdbPoll(p);
        o->makeResult = service->makeDep(r);
    }
    PdbPoll(p);
    Collect client{p, service};
    std::string base = p->workingDir;
    service->collectDeps(list, ownerOf(list)->includeOptions, base.c_str(), PdbNewDepRecordCallback, &client);
    PdbPoll(p);
    for (DepRecord *r = list; r; r = r->next) {
        PdbDepOwner *o = ownerOf(r);
        // Looked up again because the target can have gone since the list was made.
        if (!o || o->targetId <= 0 || !PdbGetTarget(p, o->targetId))
            continue;
        int count = 0;
        int *built = PdbTargetsBuiltFrom(p, o->targetId, &count);
        std::vector<int> targets(built, built + count);
        free(built);
        if (targets.empty()) {
            // A source from which nothing is built yet gets an object target, so that its includes
            // have a target to hang on.
            int object = PdbMakeObjectTarget(p, -1, o->targetId, 1);
            if (object < 0)
                continue;
            targets.push_back(object);
        }
        char *words = nullptr;
        PdbDependencyWords(p, r->names, &words);
        std::string text = pdbTake(PdbTrim(words));
        free(words);
        PdbTarget *first = PdbGetTarget(p, targets[0]);
        if (first && first->ruleKind != PDB_RULE_DOUBLE) {
            // Copied, because creating the dependency line below can change the target table that
            // first points into.
            std::string name = first->name;
            PdbTarget *line = dependencyLine(p, name.c_str());
            // An existing line is overwritten even with an empty text, so includes that were
            // dropped disappear from it. Without a line, an empty text creates none.
            if (line) {
                free(line->prerequisites);
                line->prerequisites = pdbStrdup(text);
            } else if (!text.empty()) {
                line = PdbCreateTargets(p, pdbRuleWord(name).c_str(), text.c_str(), nullptr, PDB_RULE_DEPLINE);
            }
            if (line) {
                // The id is taken and the flag set before mergeIntoImplicit, which can create a
                // target; the line pointer is not used after that.
                int lineId = line->id;
                // The flag tells PdbRebuildDependencies that this run filled the line. An emptied
                // line stays unmarked and is deleted there.
                if (!text.empty())
                    line->recordFlags |= PDB_TREC_SCRATCH;
                if (!text.empty())
                    mergeIntoImplicit(p, text);
                resolveLine(p, lineId);
            }
        } else if (!text.empty()) {
            // A target of this rule kind gets no dependency line of its own; its includes go into
            // the implicit dependencies alone.
            mergeIntoImplicit(p, text);
        }
    }
    return list;
}

// Sorts the targets into one list per module, then collects list by list. A targetId of -1 takes
// all targets not deleted; an id without a target collects nothing and still returns 0.
int PdbCollectImplicitDependencies(PdbProject *p, int targetId)
{
    if (PdbLoadLanguageModules(p) != 0 || !startPoints)
        return pdbError = PDB_ERR_GENERIC;
    std::vector<DepRecord *> lists(moduleCount, nullptr);
    std::vector<int> ids;
    if (targetId == -1) {
        for (int i = 0; i < p->targetCount; i++)
            if (!(p->targets[i].recordFlags & PDB_TREC_DELETED))
                ids.push_back(p->targets[i].id);
    } else if (PdbGetTarget(p, targetId)) {
        ids.push_back(targetId);
    }
    for (int id : ids) {
        PdbTarget *t = PdbGetTarget(p, id);
        if (!t || t->ruleKind == PDB_RULE_DEPLINE || isIncludeFile(t) || t->type <= 0)
            continue;
        const char *typeName = PdbTypeName(p, t->type);
        if (!typeName || !pdbEditorHooks.languageModuleForType)
            continue;
        const char *key = pdbEditorHooks.languageModuleForType(p->nodeClient, typeName);
        int index = -1;
        const ParserDescription *d = PdbFindModule(startPoints, key, &index);
        const ParserService *service = d ? PdbFindService(d->features, ServiceDependencies) : nullptr;
        if (!service)
            continue;
        PdbDepOwner *owner = static_cast<PdbDepOwner *>(calloc(1, sizeof(PdbDepOwner)));
        if (!owner)
            continue;
        owner->includeOptions =
            pdbEditorHooks.includeFlagsForType ? pdbEditorHooks.includeFlagsForType(p->nodeClient, typeName) : nullptr;
        owner->targetId = id;
        owner->service = service;
        std::string path = pdbTargetCurrent(p, PdbGetTarget(p, id));
        DepRecord *r = PdbNewDepRecord(path.c_str(), owner);
        if (!r) {
            free(owner->includeOptions);
            free(owner);
            continue;
        }
        // Records go in at the head, so targets 3, 7 and 9 of one module give the list 9, 7, 3,
        // and PdbCollectForModule uses the include options of 9.
        r->next = lists[index];
        lists[index] = r;
    }
    for (auto &list : lists)
        if (list)
            list = PdbCollectForModule(p, list);
    // Freed only after the last module has run, so the records stay valid for as long as anything
    // is collected.
    for (DepRecord *list : lists)
        PdbFreeDepList(list);
    return 0;
}

// ---- rebuilding ----------------------------------------------------------------

int PdbRebuildDependencies(PdbProject *p)
{
    std::vector<int> old;
    if (PdbTarget *all = PdbGetTarget(p, p->implicitDependencies)) {
        free(all->prerequisites);
        all->prerequisites = strdup("");
        // The old ids are copied before the array is freed; they are compared with the new ones
        // further down to find includes no longer needed.
        old.assign(all->deps, all->deps + all->depCount);
        free(all->deps);
        all->deps = nullptr;
        all->depCount = 0;
    }
    // Marks from an earlier run must go first, or lines this run does not fill would survive the
    // deletion below.
    for (int i = 0; i < p->targetCount; i++)
        p->targets[i].recordFlags &= ~PDB_TREC_SCRATCH;
    PdbCollectImplicitDependencies(p, -1);
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (!(t->recordFlags & PDB_TREC_DELETED) && t->ruleKind == PDB_RULE_DEPLINE &&
            t->id != p->implicitDependencies && !(t->recordFlags & PDB_TREC_SCRATCH))
            PdbDeleteObject(p, t->id);
    }
    PdbResolveTargetFiles(p, p->implicitDependencies);
    PdbResolveDependencies(p, p->implicitDependencies);
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if ((t->recordFlags & PDB_TREC_DELETED) || t->ruleKind != PDB_RULE_DEPLINE)
            continue;
        int id = t->id;
        PdbResolveDependencies(p, id);
        PdbMakeWorkingDir(p, id);
        // Fetched again by id after the calls above, and its dependency ids are copied, so the
        // loop does not walk an array that PdbMakeWorkingDir might change.
        t = PdbGetTarget(p, id);
        std::vector<int> deps(t->deps, t->deps + t->depCount);
        for (int d : deps)
            PdbMakeWorkingDir(p, d);
    }
    PdbTarget *all = PdbGetTarget(p, p->implicitDependencies);
    // With old ids 4, 7, 9 and new ids 4, 9, 12, only 7 is queued for removal.
    for (int id : old) {
        bool still = false;
        for (int k = 0; all && k < all->depCount && !still; k++)
            still = all->deps[k] == id;
        if (!still)
            PdbQueueIncludesRemoval(p, id);
    }
    PdbRefillIncludesFolder(p, 1);
    PdbFlushChanges(p);
    PdbUpdate(p);
    return 0;
}

// Unlike the full rebuild, this neither empties the implicit dependencies nor deletes lines: the
// other targets' includes must stay, and a name this target no longer needs remains there until
// PdbRebuildDependencies runs.
int PdbRebuildTargetDependencies(PdbProject *p, int targetId)
{
    PdbCollectImplicitDependencies(p, targetId);
    PdbResolveDependencies(p, p->implicitDependencies);
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (!(t->recordFlags & PDB_TREC_DELETED) && t->ruleKind == PDB_RULE_DEPLINE) {
            int id = t->id;
            PdbResolveDependencies(p, id);
            PdbMakeWorkingDir(p, id);
        }
    }
    PdbRefillIncludesFolder(p, 1);
    PdbUpdate(p);
    return 0;
}
