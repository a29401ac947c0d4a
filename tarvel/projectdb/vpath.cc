// vpath directives, VPATH, and the resolution of prerequisite words along
// them when a project is loaded.
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_layout.h"
#include "projectdb/pdb_vpath.h"

namespace {

// Keeps the list of vpath directives on the project and uses it to turn prerequisite words into
// targets. PdbSetVpath builds the list, PdbExpandVpath expands the directories in place, and
// PdbVpathSearchPath flattens the matching entries into one colon-separated path.
// PdbResolveTargetFiles passes that path to the editor's findPath hook, rewrites the prerequisite
// text with what was found and converts each word. Targets are looked up again by id after calls
// that may add some, so no pointer is held across them.
char *trimmedOrNull(char *text)
{
    if (!text)
        return nullptr;
    char *t = PdbTrim(text);
    free(text);
    if (t && !*t) {
        free(t);
        return nullptr;
    }
    return t;
}

void freeEntry(PdbVpathEntry *e)
{
    free(e->pattern);
    free(e->directories);
    free(e);
}

// True for anything stat can reach, directories included; a relative path is taken from the
// current directory of the process.
bool fileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Position of the first occurrence of word in text that stands as a whole
// word: after the start or white space, before white space, a backslash or
// the end. npos when none.
size_t findWord(const std::string &text, const std::string &word)
{
    size_t pos = 0;
    while ((pos = text.find(word, pos)) != std::string::npos) {
        size_t end = pos + word.size();
        bool before = pos == 0 || pdbIsBlank(text[pos - 1]);
        bool after = end == text.size() || pdbIsBlank(text[end]) || text[end] == '\\';
        if (before && after)
            return pos;
        // Moves on one character after a rejected hit. Looking for "bar.c" in "foobar.c bar.c",
        // the hit at 3 follows an 'o' and is refused, and the one at 9 is returned.
        pos++;
    }
    return std::string::npos;
}

int collectWord(PdbProject *, int, void *closure, const char *word)
{
    static_cast<std::vector<std::string> *>(closure)->emplace_back(word);
    return 0;
}

// Prefers a target that has a rule of its own; otherwise takes the first target found by that
// name, or -1 when there is none.
int targetIdOf(PdbProject *p, const std::string &name)
{
    if (PdbTarget *t = PdbFindRuleTarget(p, PdbRelativeName(p, name.c_str())))
        return t->id;
    int count = 0;
    int *ids = PdbFindTargets(p, PdbRelativeName(p, name.c_str()), &count);
    return count > 0 ? ids[0] : -1;
}

} // namespace

// Takes ownership of both strings. With neither, the whole list is dropped; with a pattern alone,
// the entries of that pattern are withdrawn; otherwise a new entry is added. Directories made of
// blanks alone count as absent, because they are trimmed first.
int PdbSetVpath(PdbProject *p, char *pattern, char *directories)
{
    directories = trimmedOrNull(directories);
    if (!pattern && !directories) {
        PdbFreeVpath(p);
        return 0;
    }
    if (pattern && !directories) {
        for (PdbVpathEntry *e = p->vpath; e; e = e->next)
            if (e->pattern && strcmp(e->pattern, pattern) == 0) {
                free(e->pattern);
                free(e->directories);
                // The withdrawn entry stays linked with null fields, so code that walks the list
                // must test them, as PdbExpandVpath and PdbVpathSearchPath do.
                e->pattern = nullptr;
                e->directories = nullptr;
            }
        free(pattern);
        return 0;
    }
    PdbVpathEntry *entry = static_cast<PdbVpathEntry *>(calloc(1, sizeof(PdbVpathEntry)));
    if (!entry) {
        free(pattern);
        free(directories);
        return 0;
    }
    entry->pattern = pattern;
    entry->directories = directories;
    // Added at the tail, since the order of the list is the order in which the directories are
    // searched.
    PdbVpathEntry **link = &p->vpath;
    while (*link)
        link = &(*link)->next;
    *link = entry;
    return 0;
}

void PdbExpandVpath(PdbProject *p)
{
    for (PdbVpathEntry *e = p->vpath; e; e = e->next) {
        if (!e->directories)
            continue;
        char *expanded = PdbExpand(p, e->directories);
        // When the expansion gives null the unexpanded text is kept.
        if (expanded) {
            free(e->directories);
            e->directories = expanded;
        }
    }
}

void PdbFreeVpath(PdbProject *p)
{
    PdbVpathEntry *e = p->vpath;
    while (e) {
        PdbVpathEntry *next = e->next;
        freeEntry(e);
        e = next;
    }
    p->vpath = nullptr;
}

// Each directory is put in with a colon before it, so a non-empty result starts with one: a
// matching entry "src:lib ../x" and a vpathText of "/a" give ":src:lib:../x:/a". The text of VPATH
// comes last, after the directives. With no match and no vpathText the result is an empty string.
// The caller owns it.
char *PdbVpathSearchPath(const char *name, const char *vpathText, const PdbVpathEntry *list)
{
    std::string path;
    for (const PdbVpathEntry *e = list; e; e = e->next) {
        if (!e->pattern || !e->directories)
            continue;
        if (!PdbMatchPattern(e->pattern, name, nullptr))
            continue;
        // As in make, the directories of one directive are separated by
        // blanks or colons; each is searched.
        std::string dirs = e->directories;
        for (char &c : dirs)
            if (c == ':')
                c = ' ';
        for (auto dir : pdbWords(dirs))
            path = path + ":" + std::string(dir);
    }
    if (vpathText)
        path = path + ":" + vpathText;
    return pdbStrdup(path);
}

void PdbMarkIncludeFiles(PdbProject *p)
{
    PdbTarget *deps = PdbGetTarget(p, p->implicitDependencies);
    if (!deps)
        return;
    std::vector<std::string> words;
    std::string text = deps->prerequisites ? deps->prerequisites : "";
    pdbRunThroughWordNames(p, text.c_str(), collectWord, &words);
    for (auto &w : words) {
        // A word that is still a variable reference names no file yet, so no target is made for
        // it.
        if (w.compare(0, 2, "$(") == 0 || w.compare(0, 2, "${") == 0)
            continue;
        PdbTarget *t = PdbCreateTargets(p, pdbRuleWord(w).c_str(), nullptr, nullptr, PDB_RULE_NAMED);
        if (!t || t->ruleKind != PDB_RULE_NAMED)
            continue;
        // A plain target is flagged for revision control, and as a project file when its name is
        // relative. An absolute name such as "/opt/x.mk" loses the project flag below, whatever
        // its class.
        if (t->targetClass == PDB_CLASS_PLAIN) {
            t->flags |= PDB_TARGET_REVCTL;
            if (t->name[0] != '/')
                t->flags |= PDB_TARGET_PROJECT_FILE;
        }
        if (t->name[0] == '/')
            t->flags &= ~PDB_TARGET_PROJECT_FILE;
    }
}

void PdbResolveTargetFiles(PdbProject *p, int id)
{
    if (id == p->implicitDependencies) {
        PdbMarkIncludeFiles(p);
        return;
    }
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t || t->ruleKind == PDB_RULE_DEPLINE)
        return;
    if (t->ruleKind == PDB_RULE_NAMED) {
        if (t->targetClass == PDB_CLASS_SOURCE)
            return;
        // An object that already has a living source needs no resolving. The source may be stored
        // as a unique id, which has to be mapped to an object id before the lookup.
        if (t->targetClass == PDB_CLASS_OBJECT) {
            int source = t->data.object.source;
            if (PdbIdKind(source) == PDB_KIND_UNIQUE)
                source = PdbObjectOfUniqueId(p, source);
            if (PdbGetTarget(p, source))
                return;
        }
    }
    std::string vpathText = pdbTake(PdbExpand(p, "$(VPATH)"));
    bool haveVpath = !vpathText.empty();
    bool normalizing = PdbNeedsNormalize(p) != 0;
    // Holds the id of the target that the target's own name leads to, until a written prerequisite
    // turns out to name the same one.
    int inferred = -1;
    if (normalizing) {
        std::string name = PdbGetTarget(p, id)->name;
        PdbTarget *r = PdbConvertPrerequisite(p, PdbGetTarget(p, id), name.c_str());
        if (r && r->id != id)
            inferred = r->id;
    }
    std::vector<std::string> words;
    t = PdbGetTarget(p, id);
    std::string pre = t->prerequisites ? t->prerequisites : "";
    pdbRunThroughWordNames(p, pre.c_str(), collectWord, &words);
    // The words were collected beforehand and are taken by value, so neither the edits to the
    // prerequisite text nor the new value of word disturbs the loop.
    for (std::string word : words) {
        if (word.compare(0, 2, "$(") == 0 || word.compare(0, 2, "${") == 0)
            continue;
        // The search runs just for words that do not exist as written, and needs a directive or a
        // non-empty VPATH as well as the hook.
        if (normalizing && (haveVpath || p->vpath) && pdbEditorHooks.findPath && !fileExists(word)) {
            std::string search = pdbTake(PdbVpathSearchPath(word.c_str(), haveVpath ? vpathText.c_str() : nullptr,
                                                            p->vpath));
            const char *found = pdbEditorHooks.findPath(word.c_str(), search.c_str());
            if (found && *found) {
                std::string path = found;
                t = PdbGetTarget(p, id);
                // The text is read afresh, as an earlier word may have changed it. Then the first
                // whole-word occurrence is replaced: "foo.c bar.h" with foo.c found in src becomes
                // "src/foo.c bar.h".
                std::string text = t->prerequisites ? t->prerequisites : "";
                size_t at = findWord(text, word);
                if (at != std::string::npos) {
                    text.replace(at, word.size(), path);
                    free(t->prerequisites);
                    t->prerequisites = pdbStrdup(text);
                }
                word = path;
            }
        }
        t = PdbGetTarget(p, id);
        PdbConvertPrerequisite(p, t, word.c_str());
        // If this word is the inferred target, the inference is cancelled so that the name is not
        // appended a second time below.
        int named = targetIdOf(p, word);
        if (named >= 0 && named == inferred)
            inferred = -1;
        t = PdbGetTarget(p, id);
        // A later word that names a target replaces the source set by an earlier one.
        if (named >= 0 && t->ruleKind == PDB_RULE_NAMED && t->targetClass == PDB_CLASS_OBJECT)
            t->data.object.source = named;
    }
    t = PdbGetTarget(p, id);
    // No word named the inferred target, so its name is appended to the prerequisites. For single
    // and double rules the layout also records it under this id as inferred rather than written.
    if (inferred >= 0) {
        if (PdbTarget *obj = PdbGetTarget(p, inferred)) {
            std::string name = obj->name;
            t = PdbGetTarget(p, id);
            std::string text = t->prerequisites ? t->prerequisites : "";
            text = text + " " + name;
            free(t->prerequisites);
            t->prerequisites = pdbStrdup(text);
            if (p->layout && (t->ruleKind == PDB_RULE_SINGLE || t->ruleKind == PDB_RULE_DOUBLE))
                p->layout->inferredSources[id] = name;
        }
    }
}
