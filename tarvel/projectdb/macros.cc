// Macros of a project and make macro expansion.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_layout.h"

namespace {

// Process-wide state of an expansion in progress: the macros being
// expanded (a reference to one of them again is a loop) and the nesting.
struct ExpansionState {
    std::vector<std::string> active;
    int depth = 0;
    bool failed = false;
    // While a simply expanded value is made: texts that stay as written
    // (a $(shell ...) that was not run, $@ and the like), each put into the
    // result as a mark and restored after the literal '$' were escaped.
    bool keeping = false;
    std::vector<std::string> kept;
    // How often expansion did something besides making text (kept a text,
    // evaluated, reported, read the makefile list): such expansions are not
    // remembered per macro.
    size_t effects = 0;
    std::unordered_map<std::string, int> activeCount; // the names of active
    bool warming = false;
    // While the name of a computed reference is made: read as make reads
    // the makefile, $@ and the other automatic variables are empty.
    int naming = 0;
};

// The expansions of macros remembered until the project's expansion cache
// is emptied, per project (a hash: chains of thousands of macros are
// looked up at every step).
std::unordered_map<const PdbProject *, std::unordered_map<std::string, std::string>> remembered;
ExpansionState expansion;

// Variables bound by foreach and call, innermost last; the parameter count
// of each call being expanded.
std::vector<std::pair<std::string, std::string>> locals;
std::vector<size_t> callParameters;

const std::string *localValue(const std::string &name)
{
    for (auto it = locals.rbegin(); it != locals.rend(); ++it)
        if (it->first == name)
            return &it->second;
    return nullptr;
}

// Make's own variables when no macro of that name exists.
bool builtinVariable(PdbProject *p, const std::string &name, std::string &value)
{
    if (name == "CURDIR") {
        value = p && p->projectDir ? p->projectDir : "/";
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        return true;
    }
    if (name == "MAKEFILE_LIST") {
        value = pdbMakefileList(p);
        return true;
    }
    // The make the project's makefiles are written for.
    static const std::pair<const char *, const char *> fixed[] = {
        {"MAKE", "make"},
        {"MAKE_COMMAND", "make"},
        {"MAKE_VERSION", "4.3"},
        {"MAKELEVEL", "0"},
        {".FEATURES", "target-specific order-only second-expansion else-if shortest-stem undefine oneshell "
                      "nocomment grouped-target extra-prereqs archives jobserver output-sync check-symlink load"},
    };
    for (auto &[builtin, text] : fixed)
        if (name == builtin) {
            value = text;
            return true;
        }
    return false;
}

bool isSimpleMacro(PdbProject *p, const std::string &name)
{
    PdbMacro *m = PdbFindVisibleMacro(p, name.c_str());
    return m && (m->flags & PDB_MACRO_SIMPLE);
}

const int kMaxExpansionDepth = 400;
const int kWarmDepth = 64; // nesting from which the macros below are expanded first, bottom up
const int kMaxLoopStack = 10240;
// The longest expansion of a macro prepared when a project is opened.
const size_t kMaxPreparedSize = 1 << 20;

std::vector<int> loopStack; // the macro-loop check's stack

bool isSeparatorAt(std::string_view t, size_t i)
{
    char c = t[i];
    return c == ' ' || c == '\t' || c == '\n' || (c == '\\' && i + 1 < t.size() && t[i + 1] == '\n');
}

// Whole-word search: a match preceded by the start or a blank and followed
// by the end, a blank or a backslash-newline. npos when none.
size_t findWholeWord(std::string_view value, std::string_view word)
{
    if (word.empty())
        return std::string_view::npos;
    size_t pos = 0;
    while ((pos = value.find(word, pos)) != std::string_view::npos) {
        size_t end = pos + word.size();
        bool before = pos == 0 || pdbIsBlank(value[pos - 1]);
        bool after = end == value.size() || pdbIsBlank(value[end]) ||
                     (value[end] == '\\' && end + 1 < value.size() && value[end + 1] == '\n');
        if (before && after)
            return pos;
        pos++;
    }
    return std::string_view::npos;
}

PdbMacro *liveMacro(PdbProject *p, int id)
{
    if (!p || id < 0 || PdbIdKind(id) != PDB_KIND_MACRO || PdbIdIndex(id) >= p->macroCount)
        return nullptr;
    PdbMacro *m = &p->macros[PdbIdIndex(id)];
    return (m->flags & PDB_MACRO_DELETED) ? nullptr : m;
}

// Appends a new macro record; its id.
int appendMacro(PdbProject *p, const std::string &name, const std::string &value, unsigned char flags)
{
    PdbMacro *grown = pdbGrowArray(p->macros, p->macroCount);
    if (!grown)
        return -1;
    p->macros = grown;
    int index = p->macroCount++;
    PdbMacro &m = grown[index];
    m = PdbMacro{};
    m.name = pdbStrdup(name);
    m.value = pdbStrdup(value);
    m.id = PdbMakeId(PDB_KIND_MACRO, index);
    m.flags = flags;
    // One id per name: a deleted macro's entry is taken over.
    int count = 0;
    int *ids = static_cast<int *>(PdbNameTreeFind(p->nameTrees[PDB_TREE_MACROS], m.name, &count));
    if (ids && count > 0)
        ids[0] = m.id;
    else
        PdbNameTreeAdd(&p->nameTrees[PDB_TREE_MACROS], m.name, m.id, 1);
    return m.id;
}

void setValue(PdbMacro *m, const std::string &value)
{
    char *v = pdbStrdup(value);
    if (!v)
        return;
    free(m->value);
    m->value = v;
}

std::string trimmed(const char *text)
{
    return pdbTake(PdbTrim(text ? text : ""));
}

// The partner name: first "SRCS" turned into "OBJS", else first "OBJS"
// into "SRCS"; empty when neither.
std::string partnerName(const std::string &name)
{
    size_t pos = name.find("SRCS");
    if (pos != std::string::npos)
        return name.substr(0, pos) + "OBJS" + name.substr(pos + 4);
    pos = name.find("OBJS");
    if (pos != std::string::npos)
        return name.substr(0, pos) + "SRCS" + name.substr(pos + 4);
    return {};
}

void reportLoop(std::vector<std::string> chain, size_t from, const std::string &again)
{
    chain.push_back(again);
    pdbReportChain(chain, from, PDB_ERR_MACRO_LOOP);
}

} // namespace

// ---- lookup ---------------------------------------------------------------

PdbMacro *PdbGetMacro(PdbProject *p, int id)
{
    pdbError = PDB_ERR_BAD_ID;
    return liveMacro(p, id);
}

PdbMacro *PdbFindMacro(PdbProject *p, const char *name)
{
    if (!p || !name)
        return nullptr;
    int count = 0;
    int *ids = static_cast<int *>(PdbNameTreeFind(p->nameTrees[PDB_TREE_MACROS], name, &count));
    return (ids && count > 0) ? liveMacro(p, ids[0]) : nullptr;
}

PdbMacro *PdbFindVisibleMacro(PdbProject *p, const char *name)
{
    if (!name || pdbIsHiddenName(name))
        return nullptr;
    return PdbFindMacro(p, name);
}

char *PdbGetMacroName(PdbProject *p, int id)
{
    PdbMacro *m = PdbGetMacro(p, id);
    return m ? strdup(m->name) : nullptr;
}

char *PdbGetMacroValue(PdbProject *p, const char *name, int useEnvironment)
{
    if (!name || !*name || pdbIsHiddenName(name))
        return nullptr;
    if (PdbMacro *m = PdbFindMacro(p, name))
        return strdup(m->value ? m->value : "");
    if (useEnvironment)
        if (const char *env = getenv(name))
            return strdup(env);
    return nullptr;
}

int PdbIsMacroDefined(const char *name, PdbProject *p)
{
    return (PdbFindMacro(p, name) || getenv(name)) ? 1 : 0;
}

PdbMacro *PdbGetPartnerMacro(PdbProject *p, int id)
{
    PdbMacro *m = liveMacro(p, id);
    return (m && m->partner) ? liveMacro(p, m->partner) : nullptr;
}

// ---- definition -------------------------------------------------------------

int PdbDefineMacro(const char *name, const char *value, int fixed, PdbProject *p)
{
    std::string n = trimmed(name), v = trimmed(value);
    PdbClearExpansionCache(p);
    if (PdbMacro *m = PdbFindMacro(p, n.c_str())) {
        if (!(m->flags & PDB_MACRO_FIXED)) {
            setValue(m, v);
            // A plain assignment makes a macro recursively expanded again.
            m->flags &= ~PDB_MACRO_SIMPLE;
        }
        return m->id;
    }
    return appendMacro(p, n, v, fixed ? PDB_MACRO_FIXED : 0);
}

int PdbSetMacro(PdbProject *p, const char *name, const char *value)
{
    // A name make cannot read in a definition would break the makefile.
    if (!pdbIsDefinableName(name))
        return pdbError = PDB_ERR_GENERIC, -1;
    int id = PdbDefineMacro(name, value, 0, p);
    PdbMacro *m = liveMacro(p, id);
    if (!m)
        return id;
    std::string partner = partnerName(m->name);
    if (partner.empty())
        return id;
    if (PdbMacro *other = PdbFindMacro(p, partner.c_str())) {
        m = liveMacro(p, id); // the array may have moved
        m->partner = other->id;
        other->partner = m->id;
        m->flags &= ~(PDB_MACRO_LIST | PDB_MACRO_UNVISITED);
        m->flags |= other->flags & PDB_MACRO_LIST;
    }
    return id;
}

// Appending (append true) or prepending text to a macro.
static int addToMacro(const char *name, const char *text, int fixed, PdbProject *p, bool append)
{
    std::string n = trimmed(name), t = trimmed(text);
    PdbClearExpansionCache(p);
    PdbMacro *m = PdbFindMacro(p, n.c_str());
    if (!m)
        return appendMacro(p, n, t, fixed ? PDB_MACRO_FIXED : 0);
    if (m->flags & PDB_MACRO_FIXED)
        return m->id;
    if (append && (m->flags & PDB_MACRO_SIMPLE)) {
        t = trimmed(pdbExpandToMakeText(p, t).c_str());
        m = PdbFindMacro(p, n.c_str());
    }
    if (t.empty())
        return m->id;
    // Tree macros hold each word once; prepended tool options likewise.
    // Appending to any other macro adds the text as make does.
    bool refuseDuplicates = pdbIsTreeMacro(m) || !append;
    if (refuseDuplicates && findWholeWord(m->value, t) != std::string_view::npos) {
        if (pdbIsTreeMacro(m)) {
            pdbError = PDB_ERR_DUPLICATE_WORD;
            return -1;
        }
        return m->id;
    }
    std::string old = m->value ? m->value : "";
    if (old.empty())
        setValue(m, t);
    else
        setValue(m, append ? old + " " + t : t + " " + old);
    return m->id;
}

int PdbAppendMacro(const char *name, const char *text, int fixed, PdbProject *p)
{
    return addToMacro(name, text, fixed, p, true);
}

int PdbPrependMacro(const char *name, const char *text, int fixed, PdbProject *p)
{
    return addToMacro(name, text, fixed, p, false);
}

int PdbDefineSimpleMacro(PdbProject *p, const char *name, const char *value)
{
    std::string n = trimmed(name);
    PdbMacro *m = PdbFindMacro(p, n.c_str());
    if (m && (m->flags & PDB_MACRO_FIXED))
        return m->id; // a value given by the caller of the open wins, as on make's command line
    // Blanks that the expansion makes stay, as in make ("S := $(E) $(E)"
    // with E empty is one blank).
    std::string v = pdbExpandToMakeText(p, trimmed(value).c_str());
    PdbClearExpansionCache(p);
    m = PdbFindMacro(p, n.c_str());
    int id;
    if (m) {
        setValue(m, v);
        id = m->id;
    } else {
        id = PdbSetMacro(p, n.c_str(), v.c_str());
    }
    if (PdbMacro *made = liveMacro(p, id)) {
        setValue(made, v); // untrimmed
        made->flags |= PDB_MACRO_SIMPLE;
    }
    return id;
}

int PdbDefineConditionalMacro(PdbProject *p, const char *name, const char *value)
{
    std::string n = trimmed(name);
    if (PdbMacro *m = PdbFindMacro(p, n.c_str()))
        return m->id;
    if (getenv(n.c_str()))
        return -1;
    return PdbDefineMacro(n.c_str(), value, 0, p);
}

int PdbAssignMacroText(PdbProject *p, const char *statement, int fixed)
{
    std::string s = statement ? statement : "";
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        i++;
    std::string op, name, value;
    if (s.compare(i, 6, "define") == 0 && i + 6 < s.size() && (s[i + 6] == ' ' || s[i + 6] == '\t')) {
        size_t eol = s.find('\n', i);
        std::string head = s.substr(i + 6, eol == std::string::npos ? std::string::npos : eol - i - 6);
        std::string h = trimmed(head.c_str());
        for (const char *o : {"::=", ":=", "+=", "?=", "="}) {
            size_t len = strlen(o);
            if (h.size() > len && h.compare(h.size() - len, len, o) == 0) {
                op = o;
                h = trimmed(h.substr(0, h.size() - len).c_str());
                break;
            }
        }
        if (op.empty())
            op = "=";
        name = h;
        std::string body = eol == std::string::npos ? "" : s.substr(eol + 1);
        size_t end = body.rfind("endef");
        if (end == std::string::npos) {
            pdbError = PDB_ERR_PARSE;
            return -1;
        }
        body.resize(end);
        if (!body.empty() && body.back() == '\n')
            body.pop_back();
        value = body;
    } else {
        size_t eq = s.find('=', i);
        if (eq == std::string::npos || eq == i) {
            pdbError = PDB_ERR_PARSE;
            return -1;
        }
        size_t opStart = eq;
        if (eq >= i + 2 && s.compare(eq - 2, 2, "::") == 0)
            opStart = eq - 2;
        else if (strchr(":+?", s[eq - 1]))
            opStart = eq - 1;
        op = s.substr(opStart, eq + 1 - opStart);
        name = trimmed(s.substr(i, opStart - i).c_str());
        // A ':' left in the name makes the line a rule, not an assignment.
        if (name.empty() || name.find(':') != std::string::npos || name.find('#') != std::string::npos) {
            pdbError = PDB_ERR_PARSE;
            return -1;
        }
        value = s.substr(eq + 1);
    }
    if (op == "=")
        return PdbDefineMacro(name.c_str(), value.c_str(), fixed, p);
    if (op == ":=" || op == "::=")
        return PdbDefineSimpleMacro(p, name.c_str(), value.c_str());
    if (op == "+=")
        return PdbAppendMacro(name.c_str(), value.c_str(), fixed, p);
    return PdbDefineConditionalMacro(p, name.c_str(), value.c_str());
}

int PdbAppendMacroWord(PdbProject *p, int id, const char *word)
{
    PdbMacro *m = PdbGetMacro(p, id);
    if (!m)
        return PDB_ERR_BAD_ID;
    std::string name = m->name;
    std::string old = m->value ? m->value : "";
    std::string candidate = old.empty() ? std::string(word) : old + " " + word;
    if (int err = PdbCheckMacroLoop(p, name.c_str(), candidate.c_str()))
        return err;
    // With the new value in place for the check only, no rule may loop.
    m = liveMacro(p, id);
    char *saved = m->value;
    m->value = pdbStrdup(candidate);
    PdbClearExpansionCache(p);
    int err = 0;
    for (int i = 0; i < p->targetCount && !err; i++) {
        PdbTarget *t = &p->targets[i];
        if (!(t->recordFlags & PDB_TREC_DELETED) && (t->ruleKind == PDB_RULE_SINGLE || t->ruleKind == PDB_RULE_DOUBLE))
            err = PdbCheckTargetLoop(p, t->id, nullptr);
    }
    m = liveMacro(p, id);
    free(m->value);
    m->value = saved;
    PdbClearExpansionCache(p);
    if (err)
        return err;
    return PdbAppendMacro(name.c_str(), word, 0, p) < 0 ? pdbError : 0;
}

int PdbAddMacroToFolder(PdbProject *p, const char *name, const char *value, int folder)
{
    PdbFolder *f = nullptr;
    if (folder > 0) {
        f = PdbGetFolder(p, folder);
        if (!f) {
            PdbAddErrorDetail("Macro can be added to folder only.");
            pdbError = PDB_ERR_GENERIC;
            return -1;
        }
        if (f->kind != PDB_FOLDER_LOGICAL) {
            PdbAddErrorDetail("Macro can't be added to this folder.");
            pdbError = PDB_ERR_GENERIC;
            return -1;
        }
    }
    PdbMacro *m = PdbFindMacro(p, name);
    int id;
    if (!m) {
        id = PdbSetMacro(p, name, value);
    } else {
        id = m->id;
        if (value && *value) {
            setValue(m, trimmed(value));
            PdbClearExpansionCache(p);
        }
    }
    m = liveMacro(p, id);
    if (!m)
        return -1;
    m->flags |= PDB_MACRO_SHOWN;
    PdbGetUniqueId(p, id);
    int target = (folder <= 0 || !f) ? p->rootFolder : folder;
    PdbAddFolderMember(p, target, id);
    return id;
}

int PdbPairMacro(PdbProject *p, int id)
{
    PdbMacro *m = liveMacro(p, id);
    if (!m || m->partner)
        return 0;
    std::string partner = partnerName(m->name);
    if (partner.empty())
        return 0;
    PdbMacro *other = PdbFindMacro(p, partner.c_str());
    if (!other || other == m)
        return 0;
    m->partner = other->id;
    other->partner = m->id;
    m->flags = (m->flags | PDB_MACRO_LIST) & ~PDB_MACRO_UNVISITED;
    other->flags = (other->flags | PDB_MACRO_LIST) & ~PDB_MACRO_UNVISITED;
    return 0;
}

// ---- deletion -----------------------------------------------------------------

int PdbDeleteMacroById(PdbProject *p, int id)
{
    PdbMacro *m = PdbGetMacro(p, id);
    if (!m)
        return PDB_ERR_BAD_ID;
    m->flags |= PDB_MACRO_DELETED;
    if (PdbMacro *partner = liveMacro(p, m->partner))
        partner->partner = 0;
    m->partner = 0;
    // Cached expansions may refer to the macro.
    PdbClearExpansionCache(p);
    return 0;
}

int PdbDeleteMacro(PdbProject *p, const char *name)
{
    PdbMacro *m = PdbFindVisibleMacro(p, name);
    if (!m) {
        pdbError = PDB_ERR_BAD_ID;
        return PDB_ERR_BAD_ID;
    }
    return PdbDeleteMacroById(p, m->id);
}

void PdbDeleteMacroByIdQuiet(PdbProject *p, int id)
{
    if (liveMacro(p, id))
        PdbDeleteMacroById(p, id);
}

// ---- expansion ----------------------------------------------------------------

bool pdbShellAllowed(PdbProject *p, const char *command)
{
    if (!p)
        return false;
    if (p->shellPermission == PDB_SHELL_UNASKED) {
        std::string q = "The project ^b" + std::string(p->projectName ? p->projectName : "") +
                        "^b runs commands through $(shell ...), the first being:\n^f" + command +
                        "^f\nAllow this project to run shell commands?";
        int a = PdbAskQuestion(p, q.c_str(), PDB_ASK_YES_NO);
        p->shellPermission = (a == PDB_ANSWER_YES || a == PDB_ANSWER_YES_ALL) ? PDB_SHELL_ALLOWED : PDB_SHELL_REFUSED;
    }
    return p->shellPermission == PDB_SHELL_ALLOWED;
}

void pdbPushLocal(const std::string &name, const std::string &value)
{
    locals.emplace_back(name, value);
}

void pdbPopLocals(int count)
{
    while (count-- > 0 && !locals.empty())
        locals.pop_back();
}

void pdbCallMacro(PdbProject *p, const std::vector<std::string> &values, std::string &out)
{
    size_t count = std::max(values.size(), callParameters.empty() ? 0 : callParameters.back());
    for (size_t k = 0; k < count; k++)
        pdbPushLocal(std::to_string(k), k < values.size() ? values[k] : "");
    callParameters.push_back(count);
    // A variable may call itself (a recursion that ends through $(if));
    // the nesting limit stops one that does not end.
    // A macro's own text (a simple one's is escaped); else what $(value) gives.
    PdbMacro *m = values.empty() ? nullptr : PdbFindVisibleMacro(p, values[0].c_str());
    std::string text = m ? (m->value ? m->value : "") : values.empty() ? "" : pdbVariableText(p, values[0]);
    pdbExpandRaw(p, text, out);
    callParameters.pop_back();
    pdbPopLocals((int)count);
}

std::string pdbVariableText(PdbProject *p, const std::string &name)
{
    if (const std::string *local = localValue(name))
        return *local;
    if (PdbMacro *m = PdbFindVisibleMacro(p, name.c_str())) {
        std::string value = m->value ? m->value : "";
        if (m->flags & PDB_MACRO_SIMPLE) // kept as make text
            for (size_t k = 0; (k = value.find("$$", k)) != std::string::npos; k++)
                value.erase(k, 1);
        return value;
    }
    std::string builtin;
    if (builtinVariable(p, name, builtin))
        return builtin;
    const char *env = pdbIsHiddenName(name.c_str()) ? nullptr : getenv(name.c_str());
    return env ? env : "";
}

std::string pdbVariableKind(PdbProject *p, const std::string &name, bool flavor)
{
    std::string builtin;
    if (localValue(name))
        return flavor ? "simple" : "automatic";
    if (PdbMacro *m = PdbFindVisibleMacro(p, name.c_str())) {
        if (flavor)
            return (m->flags & PDB_MACRO_SIMPLE) ? "simple" : "recursive";
        return (m->flags & PDB_MACRO_FIXED) ? "command line" : "file";
    }
    if (builtinVariable(p, name, builtin))
        return flavor ? "simple" : "file";
    if (!pdbIsHiddenName(name.c_str()) && getenv(name.c_str()))
        return flavor ? "recursive" : "environment";
    return "undefined";
}

namespace {

int findMacroLoop(PdbProject *p, int id, const char *value, std::vector<char> &done, std::vector<int> *order,
                  size_t limit, std::vector<int> &position);

// Expands the macros that id reaches first, each after the ones it refers
// to, so that a long chain of references is expanded without deep nesting.
void warmExpansions(PdbProject *p, int id)
{
    PdbMacro *m = liveMacro(p, id);
    if (!m)
        return;
    std::vector<char> done(p->macroCount, 0);
    std::vector<int> order;
    std::string value = m->value ? m->value : "";
    std::vector<int> saved = loopStack;
    std::vector<int> position;
    int found = findMacroLoop(p, id, value.c_str(), done, &order, SIZE_MAX, position);
    loopStack = saved;
    if (found >= 0)
        return; // the expansion itself reports the loop
    expansion.warming = true;
    for (int below : order) {
        PdbMacro *d = below == id ? nullptr : liveMacro(p, below);
        if (!d)
            continue;
        std::string name = d->name, ignored;
        pdbAppendMacroValue(p, name, ignored);
        if (expansion.failed)
            break;
    }
    expansion.warming = false;
}

} // namespace

void pdbAppendMacroValue(PdbProject *p, const std::string &name, std::string &out)
{
    if (name.empty() || pdbIsHiddenName(name.c_str()) || expansion.failed)
        return;
    if (const std::string *local = localValue(name)) {
        out += *local;
        return;
    }
    // A macro that its own expansion made simple ("L = $(eval L := x)$(L)")
    // is its text, as in make: no loop.
    if (expansion.activeCount.count(name) && !isSimpleMacro(p, name)) {
        for (size_t i = 0; i < expansion.active.size(); i++)
            if (expansion.active[i] == name) {
                expansion.failed = true;
                reportLoop(expansion.active, i, name);
                return;
            }
    }
    const char *value;
    PdbMacro *m = PdbFindVisibleMacro(p, name.c_str());
    // A macro's expansion is remembered until the next definition (with the
    // expansion cache), unless foreach or call variables are bound.
    bool remember = m && locals.empty() && !expansion.naming;
    if (remember) {
        auto &known = remembered[p];
        auto hit = known.find(name);
        if (hit == known.end() && expansion.depth > kWarmDepth && !expansion.warming) {
            warmExpansions(p, m->id);
            hit = known.find(name);
            m = PdbFindVisibleMacro(p, name.c_str());
        }
        if (hit != known.end()) {
            out += hit->second;
            return;
        }
    }
    if (m) {
        value = m->value ? m->value : ""; // a simple value is escaped: expanding it gives its text
    } else {
        std::string builtin;
        if (builtinVariable(p, name, builtin)) {
            out += builtin;
            return;
        }
        if (!(value = getenv(name.c_str())))
            return;
    }
    std::string text = value; // the macro array may move while expanding
    expansion.active.push_back(name);
    expansion.activeCount[name]++;
    size_t effects = expansion.effects, start = out.size();
    pdbExpandRaw(p, text, out);
    if (--expansion.activeCount[name] <= 0)
        expansion.activeCount.erase(name);
    expansion.active.pop_back();
    if (remember && !expansion.failed && effects == expansion.effects)
        remembered[p][name] = out.substr(start);
}

void pdbNoteExpansionEffect(void)
{
    expansion.effects++;
}

void pdbKeepText(std::string_view text, std::string &out, bool otherwiseDropped)
{
    expansion.effects++;
    if (!expansion.keeping) {
        if (!otherwiseDropped)
            out.append(text);
        return;
    }
    out += '\x01';
    out += std::to_string(expansion.kept.size());
    out += '\x02';
    expansion.kept.emplace_back(text);
}

std::string pdbExpandToMakeText(PdbProject *p, std::string_view text)
{
    ExpansionState saved = expansion;
    bool outermost = expansion.depth == 0;
    if (outermost) {
        expansion.failed = false;
        expansion.active.clear();
        if (!expansion.activeCount.empty())
            expansion.activeCount.clear();
    }
    expansion.keeping = true;
    expansion.kept.clear();
    std::string out;
    bool ok = pdbExpandRaw(p, text, out);
    std::vector<std::string> kept = std::move(expansion.kept);
    expansion.keeping = saved.keeping;
    expansion.kept = std::move(saved.kept);
    if (outermost)
        expansion.failed = false;
    if (!ok)
        pdbError = PDB_ERR_MACRO_LOOP;
    std::string result;
    result.reserve(out.size());
    for (size_t i = 0; i < out.size(); i++) {
        char c = out[i];
        if (c == '$') {
            result += "$$";
        } else if (c == '\x01') {
            size_t end = out.find('\x02', i);
            size_t k = end == std::string::npos ? kept.size() : strtoul(out.c_str() + i + 1, nullptr, 10);
            if (k < kept.size())
                result += kept[k];
            i = end == std::string::npos ? out.size() : end;
        } else {
            result += c == '\n' || c == '\r' ? ' ' : c;
        }
    }
    return result;
}

bool pdbExpandRaw(PdbProject *p, std::string_view text, std::string &out)
{
    if (expansion.failed)
        return false;
    if (expansion.depth >= kMaxExpansionDepth) {
        expansion.failed = true;
        PdbClearErrorDetail();
        std::string chain;
        for (auto &n : expansion.active)
            chain += (chain.empty() ? "" : "->") + n;
        PdbAddErrorDetail(("Expansion nested too deeply: " + chain).c_str());
        pdbError = PDB_ERR_MACRO_LOOP;
        return false;
    }
    expansion.depth++;
    size_t i = 0, n = text.size();
    while (i < n && !expansion.failed) {
        char c = text[i];
        if (c == '$') {
            if (i + 1 >= n) {
                i++; // a '$' at the very end is dropped
                continue;
            }
            char d = text[i + 1];
            if (d == '$') {
                out += '$';
                i += 2;
            } else if (d == '(' || d == '{') {
                size_t close = pdbFindClose(text, i + 2);
                pdbEvalReference(p, text.substr(i + 2, close - i - 2), out);
                i = close < n ? close + 1 : n;
            } else if (expansion.naming) {
                pdbAppendMacroValue(p, std::string(1, d), out);
                i += 2;
            } else {
                pdbKeepText(std::string_view(text).substr(i, 2), out); // $@, $< and the like stay for make
                i += 2;
            }
        } else if (c == '\\' && i + 1 < n && text[i + 1] == '\n') {
            out += ' ';
            i += 2;
        } else {
            out += c;
            i++;
        }
    }
    expansion.depth--;
    return !expansion.failed;
}

bool pdbExpandName(PdbProject *p, std::string_view text, std::string &out)
{
    expansion.naming++;
    bool ok = pdbExpandRaw(p, text, out);
    expansion.naming--;
    return ok;
}

void pdbEvaluateOutermost(PdbProject *p, std::string_view reference, std::string &out)
{
    bool outermost = expansion.depth == 0;
    if (outermost) {
        expansion.failed = false;
        expansion.active.clear();
        if (!expansion.activeCount.empty())
            expansion.activeCount.clear();
    }
    pdbEvalReference(p, reference, out);
    if (outermost && expansion.failed) {
        pdbError = PDB_ERR_MACRO_LOOP;
        expansion.failed = false;
    }
}

char *PdbExpand(PdbProject *p, const char *text)
{
    if (!text)
        return strdup("");
    // Plain text (file names, mostly) expands to itself without its leading
    // blanks: no need to look it up or remember it.
    if (!strpbrk(text, "$\\\n\r")) {
        while (pdbIsBlank(*text))
            text++;
        return pdbStrdup(text);
    }
    if (const char *cached = static_cast<const char *>(PdbNameTreeFind(p->nameTrees[PDB_TREE_EXPANSION], text, nullptr)))
        return strdup(cached);
    bool outermost = expansion.depth == 0;
    if (outermost) {
        expansion.failed = false;
        expansion.active.clear();
        if (!expansion.activeCount.empty())
            expansion.activeCount.clear();
    }
    std::string out;
    bool ok = pdbExpandRaw(p, text, out);
    size_t start = 0;
    while (start < out.size() && pdbIsBlank(out[start]))
        start++;
    std::string result = out.substr(start);
    for (char &c : result)
        if (c == '\n' || c == '\r')
            c = ' ';
    if (ok && outermost)
        free(PdbNameTreeSet(&p->nameTrees[PDB_TREE_EXPANSION], text, pdbStrdup(result)));
    if (outermost)
        expansion.failed = false;
    if (!ok)
        pdbError = PDB_ERR_MACRO_LOOP;
    return pdbStrdup(result);
}

void PdbClearExpansionCache(PdbProject *p)
{
    remembered.erase(p);
    if (p && p->nameTrees[PDB_TREE_EXPANSION])
        PdbNameTreeFree(&p->nameTrees[PDB_TREE_EXPANSION]);
}

char *PdbTrim(const char *text)
{
    std::string_view t(text ? text : "");
    size_t a = 0, b = t.size();
    while (a < b && pdbIsBlank(t[a]))
        a++;
    while (b > a && pdbIsBlank(t[b - 1]))
        b--;
    return pdbStrdup(t.substr(a, b - a));
}

// ---- walkers --------------------------------------------------------------------

namespace {

int ruleTargetId(PdbProject *p, const std::string &word)
{
    PdbTarget *t = PdbFindRuleTarget(p, word.c_str());
    return t ? t->id : -1;
}

// Whether the reference text is a function call or substitution reference.
bool isFunctionCall(const std::string &ref)
{
    // A call has a blank after the function's name; a substitution a ':'.
    if (ref.find_first_of(" \t\n:") == std::string::npos)
        return false;
    char *args = nullptr;
    int code = PdbMatchFunctionName(ref.c_str(), &args);
    free(args);
    return code >= 0;
}

// Adds text[i] (and what it escapes) to the word by the word rules; the
// new index.
size_t takeWordChar(std::string_view t, size_t i, std::string &word)
{
    char c = t[i];
    if (c == '$') {
        if (i + 1 >= t.size())
            return i + 1;
        if (t[i + 1] == '$') {
            word += '$';
            return i + 2;
        }
        word += c;
        word += t[i + 1];
        return i + 2;
    }
    if (c == '\\' && i + 1 < t.size()) {
        word += t[i + 1];
        return i + 2;
    }
    word += c;
    return i + 1;
}

struct Walk {
    PdbProject *p;
    PdbWalkProc cb;
    void *closure;
    int create;
    int mode;
    bool macrosOnly = false; // words are not looked up as targets (reported with -1)
};

// Reports the words and blank runs of a text that holds no references.
int reportPlain(Walk &w, std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        size_t s = i;
        bool blank = pdbIsBlank(text[i]);
        while (i < text.size() && pdbIsBlank(text[i]) == blank)
            i++;
        std::string piece(text.substr(s, i - s));
        int r = w.cb(w.p, blank ? -1 : ruleTargetId(w.p, piece), w.closure, piece.c_str(), -1);
        if (r)
            return r;
    }
    return 0;
}

size_t walkText(Walk &w, std::string_view t, int depth, int *stop);

// Reference mode at "$(" (index i): reports the reference; the index behind it.
size_t walkReference(Walk &w, std::string_view t, size_t i, int depth, int *stop)
{
    size_t close = pdbFindClose(t, i + 2);
    size_t after = close < t.size() ? close + 1 : t.size();
    std::string ref(t.substr(i + 2, close - i - 2));
    if (isFunctionCall(ref))
        return depth > 0 ? t.size() : after;
    std::string name;
    for (size_t k = 0; k < ref.size(); k++) {
        char c = ref[k];
        if (c == ':')
            break;
        if (c == '$' && k + 1 < ref.size() && (ref[k + 1] == '(' || ref[k + 1] == '{')) {
            // A nested reference in the name is reported; the outer one not.
            if (depth < 2 * kMaxExpansionDepth)
                walkText(w, std::string_view(ref).substr(k), depth + 2, stop);
            return after;
        }
        if (c == '$')
            return after; // a name computed from "$N" or "$@" names no macro of its own
        name += c;
    }
    int id;
    std::string builtin;
    if (PdbMacro *m = PdbFindVisibleMacro(w.p, name.c_str()))
        id = m->id;
    else if (w.create && (pdbIsHiddenName(name.c_str()) || !pdbIsDefinableName(name.c_str()) ||
                          name.find('%') != std::string::npos))
        return after; // "$(touch x)" in a file name is no macro to make, nor "$(%Z)" (read back as kept lines)
    else if (w.create && !builtinVariable(w.p, name, builtin)) { // make's own (CURDIR) are not made
        id = PdbSetMacro(w.p, name.c_str(), "");
        if (w.p->layout)
            w.p->layout->referredOnly.insert(name);
    }
    else
        id = -1;
    if (int r = w.cb(w.p, id, w.closure, name.c_str(), -1))
        *stop = r;
    return after;
}

size_t walkText(Walk &w, std::string_view t, int depth, int *stop)
{
    std::string word;
    size_t i = 0;
    auto flushWord = [&]() {
        if (!word.empty() && !*stop)
            *stop = w.cb(w.p, w.macrosOnly ? -1 : ruleTargetId(w.p, word), w.closure, word.c_str(), -1);
        word.clear();
    };
    while (i < t.size() && !*stop) {
        char c = t[i];
        if (c == '$' && i + 1 < t.size() && (t[i + 1] == '(' || t[i + 1] == '{')) {
            flushWord();
            if (*stop)
                break;
            if (w.mode == 0) {
                i = walkReference(w, t, i, depth, stop);
                if (depth > 0)
                    return i; // a nested walk ends behind its reference
                continue;
            }
            size_t close = pdbFindClose(t, i + 2);
            std::string ref(t.substr(i + 2, close - i - 2));
            i = close < t.size() ? close + 1 : t.size();
            if (isFunctionCall(ref)) {
                std::string value;
                pdbEvaluateOutermost(w.p, ref, value);
                if (!value.empty())
                    *stop = reportPlain(w, value);
                continue;
            }
            PdbMacro *m = PdbFindVisibleMacro(w.p, ref.c_str());
            if (m) {
                *stop = w.cb(w.p, m->id, w.closure, "", -1);
            } else {
                const char *env = pdbIsHiddenName(ref.c_str()) ? nullptr : getenv(ref.c_str());
                *stop = w.cb(w.p, -1, w.closure, env ? env : "", -1);
            }
            continue;
        }
        if (isSeparatorAt(t, i)) {
            flushWord();
            if (*stop)
                break;
            size_t s = i;
            while (i < t.size() && (pdbIsBlank(t[i]) || (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == '\n')))
                i += t[i] == '\\' ? 2 : 1;
            std::string blank(t.substr(s, i - s));
            *stop = w.cb(w.p, -1, w.closure, blank.c_str(), -1);
            continue;
        }
        i = takeWordChar(t, i, word);
    }
    flushWord();
    return i;
}

} // namespace

const char *PdbWalkMacroText(PdbProject *p, const char *text, PdbWalkProc callback, void *closure, int depth,
                             int createUndefined, int expandMode)
{
    if (!text)
        return nullptr;
    Walk w{p, callback, closure, createUndefined, expandMode};
    int stop = 0;
    size_t end = walkText(w, text, depth, &stop);
    return text + end;
}

// ---- RunThroughWords ----------------------------------------------------------

namespace {

// Reports the words of an expansion: split at white space by the word
// rules, nothing expanded again (a file name holding "$(" stays a name).
int reportExpandedWords(PdbProject *p, std::string_view t, PdbWordProc cb, void *closure, bool ids)
{
    std::string word;
    size_t i = 0, n = t.size();
    while (i <= n) {
        if (i == n || isSeparatorAt(t, i)) {
            if (!word.empty())
                if (int r = cb(p, ids ? ruleTargetId(p, word) : -1, closure, word.c_str()))
                    return r;
            word.clear();
            i += (i < n && t[i] == '\\') ? 2 : 1;
            continue;
        }
        if (t[i] == '\\' && i + 1 < n) {
            word += t[i + 1];
            i += 2;
            continue;
        }
        // The plain characters up to the next blank or backslash at once.
        size_t end = i + 1;
        while (end < n && t[end] != ' ' && t[end] != '\t' && t[end] != '\n' && t[end] != '\\')
            end++;
        word.append(t.substr(i, end - i));
        i = end;
    }
    return 0;
}

// With ids unset, words are reported without looking for their targets.
int runWords(PdbProject *p, std::string_view t, PdbWordProc cb, void *closure, bool ids)
{
    // The word buffer keeps the text as written; it is expanded as a whole
    // at its end, as make expands a prerequisite list before it splits it.
    std::string word;
    size_t i = 0, n = t.size();
    auto expandWord = [&]() -> int {
        // Plain text expands to itself (PdbExpand): no copy of it to make.
        if (!pdbIsBlank(word[0]) && word.find_first_of("$\\\n\r") == std::string::npos) {
            int r = reportExpandedWords(p, word, cb, closure, ids);
            word.clear();
            return r;
        }
        std::string expanded = pdbTake(PdbExpand(p, word.c_str()));
        word.clear();
        return reportExpandedWords(p, expanded, cb, closure, ids);
    };
    while (i < n) {
        char c = t[i];
        if (c == '$' && i + 1 < n && t[i + 1] == '$') {
            word.append("$$");
            i += 2;
            continue;
        }
        if (c == '$' && i + 1 < n && (t[i + 1] == '(' || t[i + 1] == '{')) {
            size_t close = pdbFindClose(t, i + 2);
            size_t after = close < n ? close + 1 : n;
            if (after > n) {
                fprintf(stderr, "RunThroughWords: RUN OUT OF THE STRING: input + len %#lx, curr %#lx\n",
                        (unsigned long)(uintptr_t)(t.data() + n), (unsigned long)(uintptr_t)(t.data() + after));
                abort();
            }
            bool alone = word.empty() &&
                         (after >= n || pdbIsBlank(t[after]) || (t[after] == '\\' && after + 1 < n && pdbIsBlank(t[after + 1])));
            std::string ref(t.substr(i + 2, close - i - 2));
            if (alone && !isFunctionCall(ref)) {
                PdbMacro *m = PdbFindVisibleMacro(p, ref.c_str());
                std::string w = "$(" + ref + ")";
                if (int r = cb(p, m ? m->id : -1, closure, w.c_str()))
                    return r;
            } else {
                word.append(t.substr(i, after - i));
            }
            i = after;
            continue;
        }
        if (isSeparatorAt(t, i)) {
            if (!word.empty())
                if (int r = expandWord())
                    return r;
            while (i < n && (pdbIsBlank(t[i]) || (t[i] == '\\' && i + 1 < n && t[i + 1] == '\n')))
                i += t[i] == '\\' ? 2 : 1;
            continue;
        }
        if (c == '\\' && i + 1 < n) {
            word.append(t.substr(i, 2));
            i += 2;
            continue;
        }
        word += c;
        i++;
    }
    if (!word.empty())
        return expandWord();
    return 0;
}

} // namespace

int RunThroughWords(PdbProject *p, const char *text, PdbWordProc callback, void *closure)
{
    return text ? runWords(p, text, callback, closure, true) : 0;
}

int pdbRunThroughWordNames(PdbProject *p, const char *text, PdbWordProc callback, void *closure)
{
    return text ? runWords(p, text, callback, closure, false) : 0;
}

// ---- loop check ---------------------------------------------------------------

namespace {

// The macro ids a text refers to (reference mode, nothing created).
std::vector<int> macroReferences(PdbProject *p, const char *text)
{
    std::vector<int> ids;
    PdbWalkMacroText(p, text, [](PdbProject *, int id, void *c, const char *, int) -> int {
        if (id >= 0 && PdbIdKind(id) == PDB_KIND_MACRO)
            static_cast<std::vector<int> *>(c)->push_back(id);
        return 0;
    }, &ids, 0, 0, 0);
    return ids;
}

// Depth-first search over macro references with an explicit stack (long
// chains must not exhaust the call stack). Macros explored to the end
// without a loop (done[index] set) are not entered again, so a search over
// every macro is linear in the size of their values. The loop's first
// position on loopStack, or -1; order receives the macros in the order
// they were finished (every macro after the ones it refers to).
int findMacroLoop(PdbProject *p, int id, const char *value, std::vector<char> &done, std::vector<int> *order,
                  size_t limit, std::vector<int> &position)
{
    struct Frame {
        std::vector<int> refs;
        size_t next = 0;
    };
    std::vector<Frame> frames;
    position.resize(p->macroCount, -1); // place on loopStack; -1 again when popped
    loopStack.clear();
    loopStack.push_back(id);
    position[PdbIdIndex(id)] = 0;
    frames.push_back({macroReferences(p, value)});
    while (!frames.empty()) {
        Frame &top = frames.back();
        if (top.next >= top.refs.size()) {
            int finished = loopStack.back();
            done[PdbIdIndex(finished)] = 1;
            position[PdbIdIndex(finished)] = -1;
            if (order)
                order->push_back(finished);
            loopStack.pop_back();
            frames.pop_back();
            continue;
        }
        int ref = top.refs[top.next++];
        int index = PdbIdIndex(ref);
        if (loopStack.size() >= limit)
            return (int)loopStack.size() - 1;
        if (position[index] >= 0) {
            loopStack.push_back(ref);
            return position[index];
        }
        if (done[index])
            continue;
        PdbMacro *m = liveMacro(p, ref);
        std::string text = (m && m->value) ? m->value : "";
        position[index] = (int)loopStack.size();
        loopStack.push_back(ref);
        frames.push_back({macroReferences(p, text.c_str())});
    }
    return -1;
}

// The chain of the loop found from position found, in the error detail;
// 516.
int reportMacroLoop(PdbProject *p, int found)
{
    std::vector<std::string> names;
    for (int id : loopStack) {
        PdbMacro *s = liveMacro(p, id);
        names.emplace_back(s ? s->name : "?");
    }
    int err = pdbReportChain(names, found, PDB_ERR_MACRO_LOOP);
    if (names.size() == (size_t)found + 2) // "TAR ?= $(TAR)": make reads it until something expands it
        PdbAddErrorDetail(("\nA macro that refers to itself (" + names.back() + ") is not supported.").c_str());
    return err;
}

} // namespace

int pdbCheckAllMacroLoops(PdbProject *p)
{
    std::vector<char> done(p->macroCount, 0);
    std::vector<int> order, position;
    for (int i = 0; i < p->macroCount; i++) {
        PdbMacro &m = p->macros[i];
        if (done[i] || (m.flags & PDB_MACRO_DELETED) || pdbIsHiddenName(m.name))
            continue;
        std::string value = m.value ? m.value : "";
        int found = findMacroLoop(p, m.id, value.c_str(), done, &order, SIZE_MAX, position);
        if (found >= 0)
            return reportMacroLoop(p, found);
        if (PdbPoll(p))
            return pdbError = PDB_ERR_INTERRUPTED;
    }
    // Every macro that is plain text and references expanded once, each
    // after the ones it refers to: later expansions of long chains find them
    // ready and stay shallow. Function calls (a $(shell) among them) wait
    // until something needs them.
    // A macro whose expansion would outgrow kMaxPreparedSize ("A1 =
    // $(A0)$(A0)", "A2 = $(A1)$(A1)" ...) is left until something needs it.
    std::vector<char> plain(p->macroCount, 0);
    std::vector<size_t> size(p->macroCount, 0); // of the expansion, at most kMaxPreparedSize + 1
    for (int id : order) {
        PdbMacro *m = liveMacro(p, id);
        if (!m)
            continue;
        std::string_view value = m->value ? m->value : "";
        bool ok = true;
        size_t grown = value.size();
        for (size_t i = 0; ok && i + 1 < value.size(); i++) {
            if (value[i] == '$' && value[i + 1] == '$') {
                i++;
            } else if (value[i] == '$' && (value[i + 1] == '(' || value[i + 1] == '{')) {
                size_t close = pdbFindClose(value, i + 2);
                std::string ref(value.substr(i + 2, close - i - 2));
                PdbMacro *r = ref.find('$') == std::string::npos ? PdbFindVisibleMacro(p, ref.c_str()) : nullptr;
                ok = !isFunctionCall(ref) && ref.find('$') == std::string::npos && (!r || plain[PdbIdIndex(r->id)]);
                if (r)
                    grown += size[PdbIdIndex(r->id)];
                ok = ok && grown <= kMaxPreparedSize;
                i = close;
            }
        }
        size[PdbIdIndex(id)] = std::min(grown, kMaxPreparedSize + 1);
        plain[PdbIdIndex(id)] = ok;
        if (ok) {
            std::string name = m->name, ignored;
            pdbEvaluateOutermost(p, name, ignored);
        }
    }
    return 0;
}

int PdbCheckMacroLoop(PdbProject *p, const char *name, const char *newValue)
{
    PdbMacro *m = PdbFindVisibleMacro(p, name);
    if (!m) {
        pdbError = 0;
        return 0;
    }
    int id = m->id;
    char *saved = m->value;
    m->value = strdup(newValue ? newValue : "");
    std::string value = m->value;
    std::vector<char> done(p->macroCount, 0);
    std::vector<int> position;
    int found = findMacroLoop(p, id, value.c_str(), done, nullptr, kMaxLoopStack, position);
    m = liveMacro(p, id);
    free(m->value);
    m->value = saved;
    return found < 0 ? 0 : reportMacroLoop(p, found);
}

// ---- marks --------------------------------------------------------------------

namespace {

// Marks the macros a text reaches, with a work list instead of recursion.
// listMarks: every macro reached that is unvisited or no list yet becomes a
// tree macro (undefined names are created empty); otherwise each unvisited
// macro reached only loses its unvisited bit.
void markReached(PdbProject *p, const char *text, bool listMarks)
{
    if (!strchr(text, '$'))
        return; // no reference: no macro reached
    std::vector<std::string> work{text};
    while (!work.empty()) {
        std::string t = std::move(work.back());
        work.pop_back();
        if (t.find('$') == std::string::npos)
            continue; // no reference: no macro reached
        std::vector<int> ids;
        Walk walk{p, [](PdbProject *, int id, void *c, const char *, int) -> int {
            if (id >= 0 && PdbIdKind(id) == PDB_KIND_MACRO)
                static_cast<std::vector<int> *>(c)->push_back(id);
            return 0;
        }, &ids, listMarks ? 1 : 0, 0, true};
        int stop = 0;
        walkText(walk, t, 0, &stop);
        for (int id : ids) {
            PdbMacro *m = liveMacro(p, id);
            if (!m)
                continue;
            if (listMarks) {
                if (!(m->flags & PDB_MACRO_UNVISITED) && (m->flags & PDB_MACRO_LIST))
                    continue;
                m->flags = (m->flags | PDB_MACRO_TREE) & ~PDB_MACRO_UNVISITED;
            } else {
                if (!(m->flags & PDB_MACRO_UNVISITED))
                    continue;
                m->flags &= ~PDB_MACRO_UNVISITED;
            }
            work.emplace_back(m->value ? m->value : "");
        }
    }
}

} // namespace

void PdbMarkMacros(PdbProject *p)
{
    for (int i = 0; i < p->macroCount; i++) {
        PdbMacro &m = p->macros[i];
        if (m.flags & PDB_MACRO_DELETED)
            continue;
        if (pdbIsHiddenName(m.name))
            m.flags &= ~PDB_MACRO_UNVISITED;
        else
            m.flags |= PDB_MACRO_UNVISITED;
    }
    for (int i = 0; i < p->macroCount; i++)
        if (!(p->macros[i].flags & PDB_MACRO_DELETED))
            PdbPairMacro(p, p->macros[i].id);
    auto isRuleTarget = [](const PdbTarget *t) {
        return !(t->recordFlags & PDB_TREC_DELETED) && (t->ruleKind == PDB_RULE_SINGLE || t->ruleKind == PDB_RULE_DOUBLE);
    };
    for (int i = 0; i < p->targetCount; i++)
        if (isRuleTarget(&p->targets[i])) {
            std::string pre = p->targets[i].prerequisites ? p->targets[i].prerequisites : "";
            markReached(p, pre.c_str(), true);
        }
    // Walking commands creates nothing and only ever clears marks, so the
    // same commands again (rules often share theirs) reach nothing new.
    std::unordered_set<std::string_view> walked;
    for (int i = 0; i < p->targetCount; i++)
        if (isRuleTarget(&p->targets[i])) {
            const char *cmd = p->targets[i].commands ? p->targets[i].commands : "";
            if (walked.insert(cmd).second)
                markReached(p, cmd, false);
        }
    if (PdbConversionGraph *g = p->conversionGraph)
        for (int i = 0; i < g->rows * g->columns; i++)
            if ((g->cells[i].flags & PDB_CELL_EXISTS) && g->cells[i].command) {
                std::string cmd = g->cells[i].command;
                markReached(p, cmd.c_str(), false);
            }
    p->stateFlags &= ~PDB_STATE_MARKS_STALE;
}

void PdbInvalidateMacroMarks(PdbProject *p)
{
    p->stateFlags |= PDB_STATE_MARKS_STALE;
    PdbClearExpansionCache(p);
}

// ---- words of a macro value ----------------------------------------------------

namespace {

struct WordList {
    std::vector<std::string> words;
    std::vector<int> ids;
};

int collectWord(PdbProject *, int id, void *closure, const char *word)
{
    WordList *l = static_cast<WordList *>(closure);
    l->words.emplace_back(word);
    l->ids.push_back(id);
    return 0;
}

bool macroWords(PdbProject *p, int id, WordList &list)
{
    PdbMacro *m = PdbGetMacro(p, id);
    if (!m)
        return false;
    std::string value = m->value ? m->value : "";
    RunThroughWords(p, value.c_str(), collectWord, &list);
    return true;
}

} // namespace

char *PdbGetMacroWord(PdbProject *p, int id, int n)
{
    WordList l;
    if (!macroWords(p, id, l) || n < 0 || n >= (int)l.words.size())
        return nullptr;
    return pdbStrdup(l.words[n]);
}

int PdbGetMacroWordId(PdbProject *p, int id, int n)
{
    WordList l;
    if (!macroWords(p, id, l))
        return -1;
    return (n >= 0 && n < (int)l.ids.size()) ? l.ids[n] : -1;
}

int PdbRemoveMacroWordAt(PdbProject *p, int id, int n)
{
    WordList l;
    if (!macroWords(p, id, l))
        return -1;
    if (n < 0 || n >= (int)l.words.size())
        return -1;
    PdbMacro *m = liveMacro(p, id);
    std::string value = m->value ? m->value : "";
    size_t pos = findWholeWord(value, l.words[n]);
    if (pos != std::string::npos) {
        size_t start = pos;
        while (start > 0) {
            if (value[start - 1] == ' ' || value[start - 1] == '\t')
                start--;
            else if (value[start - 1] == '\n' && start >= 2 && value[start - 2] == '\\')
                start -= 2;
            else
                break;
        }
        value.erase(start, pos + l.words[n].size() - start);
        size_t lead = 0;
        while (lead < value.size() && pdbIsBlank(value[lead]))
            lead++;
        setValue(m, value.substr(lead));
        PdbClearExpansionCache(p);
    }
    return l.ids[n];
}

int PdbFindMacroWordIndex(PdbProject *p, PdbMacro *macro, const char *word)
{
    WordList l;
    if (!macro || !macroWords(p, macro->id, l))
        return -1;
    for (size_t i = 0; i < l.words.size(); i++)
        if (l.words[i] == word)
            return (int)i;
    return -1;
}

char *PdbReorderMacroWords(PdbProject *p, int id, const int *order, int n)
{
    WordList l;
    if (!macroWords(p, id, l))
        return nullptr;
    std::string value;
    int count = n < (int)l.words.size() ? n : (int)l.words.size();
    for (int i = 0; i < count; i++) {
        if (order[i] < 0 || order[i] >= (int)l.words.size())
            continue;
        if (!value.empty())
            value += ' ';
        value += l.words[order[i]];
    }
    setValue(liveMacro(p, id), value);
    PdbClearExpansionCache(p);
    PdbQueueReorder(p, id, order, n);
    return nullptr;
}

int PdbQueuePartnerWordRemoval(PdbProject *p, int id, int n)
{
    PdbMacro *m = PdbGetMacro(p, id);
    if (!m || !m->partner)
        return 0;
    char *word = PdbGetMacroWord(p, id, n);
    if (!word)
        return 0;
    std::string objectName = word;
    free(word);
    const char *suffix = PdbSuffixOf(objectName.c_str());
    if (suffix)
        objectName.resize(suffix - objectName.c_str());
    objectName += ".o";
    PdbMacro *partner = liveMacro(p, m->partner);
    int pos = PdbFindMacroWordIndex(p, partner, objectName.c_str());
    if (pos >= 0)
        PdbQueueChange(p, PDB_CHANGE_REMOVE, partner->id, pos);
    return 0;
}

char **PdbListMacroAssignments(PdbProject *p)
{
    std::vector<std::string> lines;
    for (int i = 0; i < p->macroCount; i++) {
        PdbMacro &m = p->macros[i];
        if ((m.flags & PDB_MACRO_DELETED) || pdbIsTreeMacro(&m) || pdbIsHiddenName(m.name))
            continue;
        lines.push_back(std::string(m.name) + "=" + (m.value ? m.value : ""));
    }
    char **out = static_cast<char **>(calloc(lines.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < lines.size(); i++)
        out[i] = pdbStrdup(lines[i]);
    return out;
}
