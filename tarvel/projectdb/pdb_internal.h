// Helpers shared by the sources of the project database; not for callers.
#ifndef TARVEL_PROJECTDB_PDB_INTERNAL_H
#define TARVEL_PROJECTDB_PDB_INTERNAL_H

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "projectdb/pdb.h"

// malloc'd copy of a std::string (freed by the caller with free).
inline char *pdbStrdup(std::string_view s)
{
    char *r = static_cast<char *>(malloc(s.size() + 1));
    if (r) {
        memcpy(r, s.data(), s.size());
        r[s.size()] = '\0';
    }
    return r;
}

// Grows a malloc'd array that holds count elements so that one more fits.
// The capacity follows from the count alone (16, 32, 64, ...), so only
// arrays that are grown through here may use it. The array (moved or not),
// or NULL with the old array unchanged.
template <typename T> T *pdbGrowArray(T *array, int count)
{
    size_t capacity = 16;
    while (capacity < (size_t)count)
        capacity *= 2;
    if (array && (size_t)count < capacity)
        return array;
    return static_cast<T *>(realloc(array, (array ? capacity * 2 : capacity) * sizeof(T)));
}

// Takes ownership of a malloc'd text and returns it as a std::string.
inline std::string pdbTake(char *s)
{
    std::string r = s ? s : "";
    free(s);
    return r;
}

inline bool pdbIsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The words of a text, split at white space (views into text).
inline std::vector<std::string_view> pdbWords(std::string_view text)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && pdbIsBlank(text[i]))
            i++;
        size_t start = i;
        while (i < text.size() && !pdbIsBlank(text[i]))
            i++;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

// Index of the bracket closing a reference whose text starts at from:
// the first ')' or '}' not matched by an earlier '(' or '{' (both kinds
// counted together); text.size() when none.
inline size_t pdbFindClose(std::string_view text, size_t from)
{
    int depth = 0;
    for (size_t i = from; i < text.size(); i++) {
        char c = text[i];
        if (c == '(' || c == '{')
            depth++;
        else if (c == ')' || c == '}') {
            if (depth == 0)
                return i;
            depth--;
        }
    }
    return text.size();
}

// New absolute normalised stable path of a target (freed with free).
char *pdbTargetStablePath(PdbProject *project, PdbTarget *target);

// The children the project tree shows below a target or tree macro.
std::vector<int> pdbChildrenOf(PdbProject *project, int id);
// What the tree shows below such a child in turn: the source of an object
// file named without a rule of its own (a word of a tree macro); nothing
// below any other child.
std::vector<int> pdbShownBelowChild(PdbProject *project, int childId);

// A loop found by a check: the names from position from on, joined by
// "->", become the error detail; err is set in pdbError and returned.
int pdbReportChain(const std::vector<std::string> &names, size_t from, int err);

// Whether the absolute path lies in the project or working directory:
// only there does the database create directories on its own, and only
// while the project's folder stands.
bool pdbInsideProject(PdbProject *project, const std::string &path);
// Whether the project's folder, which stood on disk, is gone (renamed or
// removed from outside): nothing may make it again.
bool pdbProjectFolderGone(PdbProject *project);
// The error of what a gone folder refuses: ENOENT (also in pdbError), the
// folder named in the detail.
int pdbFolderGoneError(PdbProject *project);

// A name quoted for /bin/sh with its '$' doubled, for a command line that
// is expanded before it runs: the expansion gives the quoted name back.
std::string pdbQuoteForCommand(const std::string &name);

// A word quoted for /bin/sh.
std::string pdbShellQuote(std::string_view word);

// Frees the process-wide suffix table and global suffix rules; the next
// use builds them afresh as built in. Flag references handed out before
// (records of open projects) become invalid, so no project may be open.
void pdbResetSuffixTables(void);

void pdbFreeConversionGraph(PdbConversionGraph *graph);
void pdbFreeMemberEdits(PdbMemberEdit *e);
void pdbFreeTargetFields(PdbTarget *t);

// Expansion of a text into out the way make expands it, keeping white
// space (no cache, no trimming). Used by the make text functions for their
// arguments. Returns false when a loop or too deep nesting stopped it.
bool pdbExpandRaw(PdbProject *project, std::string_view text, std::string &out);
// pdbExpandRaw of the inner text of a computed reference ($(CFLAGS_$@)),
// giving the name to look up: a one-character reference in it is the
// macro of that name, so the automatic variables are empty there.
bool pdbExpandName(PdbProject *project, std::string_view text, std::string &out);

// The expansion of text as make text again: every '$' of the result
// doubled, so that expanding it gives the expansion once more. What was not
// evaluated stays as written: a $(shell ...) that was not allowed to run and
// the automatic variables ($@ and the like). The value a simply expanded
// macro keeps.
std::string pdbExpandToMakeText(PdbProject *project, std::string_view text);

// Counts a side effect of an expansion (eval, a message, the makefile
// list): an expansion that had one is not remembered per macro.
void pdbNoteExpansionEffect(void);

// Looks for a reference loop among all macros of the project in one pass
// (516 with the chain in the error detail, 519 when interrupted, else 0),
// and expands every macro once, each after those it refers to.
int pdbCheckAllMacroLoops(PdbProject *project);

// Appends text that expansion leaves as written (see pdbExpandToMakeText).
void pdbKeepText(std::string_view text, std::string &out, bool otherwiseDropped = false);

// The value of the reference whose text (between the brackets) is given,
// appended to out.
void pdbEvalReference(PdbProject *project, std::string_view reference, std::string &out);

// pdbEvalReference for callers outside an expansion: starts with a clean
// loop state and leaves pdbError 516 when a loop stopped it.
void pdbEvaluateOutermost(PdbProject *project, std::string_view reference, std::string &out);

// Appends the value of the macro (or environment variable) name, expanded.
void pdbAppendMacroValue(PdbProject *project, const std::string &name, std::string &out);

// Variables that foreach and call bind while their text is expanded: a
// reference to the name gives the value as it is. Removed last first.
void pdbPushLocal(const std::string &name, const std::string &value);
void pdbPopLocals(int count);

// $(call): values[0] names the variable, the others are its parameters
// $(1), $(2) ... (an outer call's further parameters become empty); the
// variable's value expanded with them is appended to out.
void pdbCallMacro(PdbProject *project, const std::vector<std::string> &values, std::string &out);

// What $(value), $(origin) and $(flavor) give for a variable name.
std::string pdbVariableText(PdbProject *project, const std::string &name);
// flavor: $(flavor), else $(origin).
std::string pdbVariableKind(PdbProject *project, const std::string &name, bool flavor);

// While a makefile of the project is read: $(eval) text is read by the
// reader right after the line that holds it, as makefile lines of their
// own; $(info) (level 0) and $(warning) (1) are reported, $(error) (2)
// stops the reading with its text and the line. Outside reading eval does
// nothing and the messages are reported only.
void pdbReaderEval(PdbProject *project, const std::string &text);
void pdbReaderMessage(PdbProject *project, int level, const std::string &text);
// MAKEFILE_LIST: the makefiles read so far (outside reading: the makefile).
std::string pdbMakefileList(PdbProject *project);

// Runs $(shell ...) commands only when the project allows it (asked once).
bool pdbShellAllowed(PdbProject *project, const char *command);

// A file name written as one word of a makefile rule, so that make reads
// back exactly that name: blanks, '#', ':' and the glob characters behind a
// backslash, '$' doubled.
std::string pdbRuleWord(std::string_view name);

// The words of a rule's name list or prerequisites after expansion, each
// with its backslash escapes removed (make's reading of file names).
std::vector<std::string> pdbRuleWords(std::string_view text);

// RunThroughWords for callers that want the words alone: a word that
// names a target comes with -1, not the target's id (no lookup).
int pdbRunThroughWordNames(PdbProject *p, const char *text, PdbWordProc callback, void *closure);

// The words of a prerequisites or macro text as written, split at blanks
// and continuations outside references (a reference with blanks inside is
// one word) and kept with their escapes.
std::vector<std::string> pdbTextWords(const char *text);

// 0 when make can hold name as one file in a rule; otherwise EINVAL, in
// pdbError too, with the reason in the error detail. Names holding a
// newline or another control character, ';', '=', '|', '%' or a
// backslash, beginning or ending with a blank, ending in an archive member's parentheses or
// beginning with '~' are refused.
int pdbCheckRuleName(std::string_view name);

// Whether an included file defines the object: its include line brings
// it, so the writers leave it out and the project tree does not show it.
inline bool pdbFromInclude(const PdbProject *p, int id)
{
    for (int i = 0; i < p->includedIdCount; i++)
        if (p->includedIds[i] == id)
            return true;
    return false;
}

// A tree macro refuses duplicate words and is written with its unique id.
inline bool pdbIsTreeMacro(const PdbMacro *m)
{
    return (m->flags & PDB_MACRO_TREE) != 0;
}

// The macros the project makes for include and library options, each with
// the value the project gives it (PdbMakeIncludeMacros), in order.
std::vector<std::pair<std::string, std::string>> pdbOwnIncludeMacros(PdbProject *project);

inline bool pdbIsHiddenName(const char *name)
{
    return strncmp(name, "IDE_BLIND_", 10) == 0;
}

// While one lives, the searches for a prerequisite's source read each
// directory once and keep its names (populating makes one); the listings
// are dropped when the outermost ends.
struct PdbDirectoryCache {
    PdbDirectoryCache();
    ~PdbDirectoryCache();
    PdbDirectoryCache(const PdbDirectoryCache &) = delete;
    PdbDirectoryCache &operator=(const PdbDirectoryCache &) = delete;
};

#endif
