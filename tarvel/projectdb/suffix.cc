// Suffix table and suffix rules.
#include <cstdlib>
#include <cstring>
#include <string>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"

namespace {

struct BuiltinSuffix {
    const char *suffix;
    PdbSuffixFlags flags;
};

// Position matters: entry i here becomes entry i of suffixTable and owns builtinFlagBytes[i]. The
// value 0x0f sets the four low bits that PdbSetSuffixFlags fills from b0 to b3.
const BuiltinSuffix builtinSuffixes[] = {
    {".c", 0x0f}, {".l", 0x0f}, {".y", 0x0f}, {".f", 0x0f},
    {".o", 0}, {".a", 0}, {".sa", 0}, {".so", 0},
};

struct BuiltinRule {
    const char *source, *target, *commands;
};

// The recipes quote the names make hands to the shell, so a file name runs
// nothing.
const BuiltinRule builtinRules[] = {
    {".l", ".o", "\t$(LEX) $(LEXFLAGS) '$(subst ','\\'',$<)'\n\t$(CC) -c -o '$(subst ','\\'',$@)' lex.yy.c $(CFLAGS)"},
    {".y", ".o", "\t$(YACC) $(YACCFLAGS) '$(subst ','\\'',$<)'\n\t$(CC) -c -o '$(subst ','\\'',$@)' y.tab.c $(CFLAGS)"},
    {".c", ".o", "\t$(CC) -c -o '$(subst ','\\'',$@)' '$(subst ','\\'',$<)' $(CFLAGS)"},
    {".f", ".o", "\t$(CC) -c -o '$(subst ','\\'',$@)' '$(subst ','\\'',$<)' $(FCFLAGS)"},
    {".l", ".c", "\t$(LEX) -t $(LEXFLAGS) '$(subst ','\\'',$<)' > '$(subst ','\\'',$*).c'"},
    {".y", ".c", "\t$(YACC) $(YACCFLAGS) '$(subst ','\\'',$<)' ; mv y.tab.c '$(subst ','\\'',$@)'"},
};

// Built-in flag bytes: the table's entries refer to these until replaced.
PdbSuffixFlags builtinFlagBytes[sizeof builtinSuffixes / sizeof builtinSuffixes[0]];
// Shared by all names without a suffix, and the next one by all names whose suffix is not in the
// table. PdbGetSuffixFlags hands out their addresses, so a write through such a pointer would
// change the answer for every such name.
PdbSuffixFlags noSuffixByte = 0;
PdbSuffixFlags foreignSuffixByte = PDB_SUFFIX_SOURCE;

PdbSuffixType *suffixTable; // ended by an all-zero entry
// Counts the entries without the all-zero one that ends the table; globalRuleCount does the same
// for the rules.
int suffixCount;
PdbSuffixRule *globalRules; // ended by an all-zero rule
int globalRuleCount;
// Set at the start of PdbInitSuffixTables, not at its end, and cleared by pdbResetSuffixTables.
bool initialised;

// Splits a rule name such as ".c.o" into its two suffixes.
void splitRuleName(const char *name, std::string &source, std::string &target)
{
    // The search starts behind the first character so that the leading dot is not taken for the
    // divider: ".c.o" gives ".c" and ".o", while ".c" alone gives ".c" and an empty target. The
    // test of name[0] keeps an empty name from being read past its end.
    const char *dot = name[0] ? strchr(name + 1, '.') : nullptr;
    if (!dot) {
        source = name;
        target.clear();
        return;
    }
    source.assign(name, dot - name);
    target = dot;
}

// Two new NULL-terminated arrays of names and commands of the rules.
int listRules(const PdbSuffixRule *rules, int count, char ***names, char ***commands)
{
    // With no rules the two output pointers are not touched, so callers must go by the count or
    // set them beforehand.
    if (count == 0)
        return 0;
    // One slot more than needed, zeroed by calloc, ends each list. The strings are copies too, so
    // the caller frees every string and both arrays.
    char **n = static_cast<char **>(calloc(count + 1, sizeof(char *)));
    char **c = static_cast<char **>(calloc(count + 1, sizeof(char *)));
    for (int i = 0; i < count; i++) {
        n[i] = pdbStrdup(std::string(rules[i].source) + rules[i].target);
        c[i] = strdup(rules[i].commands ? rules[i].commands : "");
    }
    *names = n;
    *commands = c;
    return count;
}

} // namespace

// Returns a pointer into name, dot included, or null. Only the last path component counts:
// "a.tar.gz" gives ".gz", while "dir.d/file" and a leading-dot name such as ".profile" give null.
const char *PdbSuffixOf(const char *name)
{
    const char *base = strrchr(name, '/');
    base = base ? base + 1 : name;
    const char *dot = strrchr(base, '.');
    return (dot && dot != base) ? dot : nullptr;
}

void PdbInitSuffixTables(void)
{
    if (initialised)
        return;
    // Set first because PdbGetSuffixFlags, called at the end of this function, calls
    // PdbInitSuffixTables again; otherwise the two would recurse without end.
    initialised = true;
    int n = sizeof builtinSuffixes / sizeof builtinSuffixes[0];
    suffixTable = static_cast<PdbSuffixType *>(calloc(n + 1, sizeof(PdbSuffixType)));
    for (int i = 0; i < n; i++) {
        builtinFlagBytes[i] = builtinSuffixes[i].flags;
        suffixTable[i].suffix = strdup(builtinSuffixes[i].suffix);
        suffixTable[i].flags = &builtinFlagBytes[i];
    }
    // The count must be in place before the last loop, since PdbGetSuffixFlags searches only that
    // many entries.
    suffixCount = n;
    int r = sizeof builtinRules / sizeof builtinRules[0];
    globalRules = static_cast<PdbSuffixRule *>(calloc(r + 1, sizeof(PdbSuffixRule)));
    for (int i = 0; i < r; i++) {
        PdbSuffixRule &rule = globalRules[i];
        rule.source = strdup(builtinRules[i].source);
        rule.target = strdup(builtinRules[i].target);
        rule.commands = strdup(builtinRules[i].commands);
    }
    globalRuleCount = r;
    for (int i = 0; i < r; i++) {
        // The "x" is needed because PdbSuffixOf finds no suffix in a bare ".c"; "x.c" gives the
        // ".c" wanted here.
        globalRules[i].sourceFlags = PdbGetSuffixFlags((std::string("x") + builtinRules[i].source).c_str());
        globalRules[i].targetFlags = PdbGetSuffixFlags((std::string("x") + builtinRules[i].target).c_str());
    }
}

// Frees both tables; the next call that needs them builds the built-in state again. Rule pointers,
// and flag references to added suffixes, must not be used after this.
void pdbResetSuffixTables(void)
{
    if (!initialised)
        return;
    for (int i = 0; i < globalRuleCount; i++)
        PdbFreeSuffixRule(&globalRules[i]);
    free(globalRules);
    globalRules = nullptr;
    globalRuleCount = 0;
    int builtins = sizeof builtinSuffixes / sizeof builtinSuffixes[0];
    for (int i = 0; i < suffixCount; i++) {
        free(suffixTable[i].suffix);
        // The first entries point into the static builtinFlagBytes, and only those appended by
        // PdbSetSuffixFlags have a flag byte from malloc. New suffixes must therefore go at the
        // end.
        if (i >= builtins)
            free(suffixTable[i].flags);
    }
    free(suffixTable);
    suffixTable = nullptr;
    suffixCount = 0;
    initialised = false;
}

// Never returns null. The result is a reference to the live byte, so a later PdbSetSuffixFlags for
// a suffix in the table shows through it.
PdbSuffixFlags *PdbGetSuffixFlags(const char *name)
{
    PdbInitSuffixTables();
    const char *suffix = PdbSuffixOf(name);
    if (!suffix)
        return &noSuffixByte;
    for (int i = 0; i < suffixCount; i++)
        if (PdbSuffixMatches(suffixTable[i].suffix, suffix))
            return suffixTable[i].flags;
    return &foreignSuffixByte;
}

void PdbSetSuffixFlags(const char *suffix, int b0, int b1, int b2, int b3)
{
    PdbInitSuffixTables();
    // Only the lowest bit of each argument counts, and b0 lands lowest: 1, 0, 1, 0 gives 5,
    // together with PDB_SUFFIX_ALLOCATED.
    PdbSuffixFlags value = PDB_SUFFIX_ALLOCATED | (b0 & 1) | (b1 & 1) << 1 | (b2 & 1) << 2 | (b3 & 1) << 3;
    for (int i = 0; i < suffixCount; i++)
        if (strcmp(suffixTable[i].suffix, suffix) == 0) {
            // Records made earlier keep a reference to the byte, so the
            // flags change in place and stay readable for them.
            *suffixTable[i].flags = value;
            return;
        }
    PdbSuffixFlags *byte = static_cast<PdbSuffixFlags *>(malloc(1));
    // Two extra slots: one for the new entry and one for the all-zero end.
    PdbSuffixType *grown =
        static_cast<PdbSuffixType *>(realloc(suffixTable, (suffixCount + 2) * sizeof(PdbSuffixType)));
    if (!byte || !grown) {
        free(byte);
        // If only the byte could not be had, realloc may already have moved the table, so the new
        // address must be kept. The count is unchanged and the table stays as it was.
        if (grown)
            suffixTable = grown;
        return;
    }
    *byte = value;
    suffixTable = grown;
    suffixTable[suffixCount].suffix = strdup(suffix);
    suffixTable[suffixCount].flags = byte;
    suffixCount++;
    suffixTable[suffixCount] = PdbSuffixType{nullptr, nullptr};
}

// Puts a tab before each command line that does not start with a blank, as make requires of
// recipes: "cc a" and "rm b" on two lines both get one, while lines already indented are kept. The
// caller frees the result; null gives an empty string.
char *PdbTabCommands(const char *text)
{
    std::string out;
    if (!text)
        return strdup("");
    size_t len = strlen(text);
    if (len > 0 && !pdbIsBlank(text[0]))
        out += '\t';
    for (size_t i = 0; i < len; i++) {
        out += text[i];
        // The bound on i + 1 keeps a final newline from being followed by a lone tab.
        if (text[i] == '\n' && i + 1 < len && !pdbIsBlank(text[i + 1]))
            out += '\t';
    }
    return pdbStrdup(out);
}

// Replaces the commands of an equal rule or appends a new one, and returns the resulting count.
// The array may move, so the caller must keep both the returned count and the updated *rules. On
// lack of memory the old count comes back.
int PdbPutSuffixRule(const char *ruleName, const char *commands, PdbSuffixRule **rules, int count)
{
    PdbInitSuffixTables();
    std::string source, target;
    splitRuleName(ruleName, source, target);
    char *tabbed = PdbTabCommands(commands);
    for (int i = 0; i < count; i++) {
        PdbSuffixRule &r = (*rules)[i];
        if (r.source && r.target && source == r.source && target == r.target) {
            free(r.commands);
            r.commands = tabbed;
            return count;
        }
    }
    // The global array keeps an all-zero rule behind its entries.
    bool global = count > 0 && *rules == globalRules;
    // With a count of 0 the old *rules is ignored and a new array begun. The two extra slots hold
    // the new rule and the all-zero one behind it.
    PdbSuffixRule *grown =
        static_cast<PdbSuffixRule *>(realloc(count ? *rules : nullptr, (count + 2) * sizeof(PdbSuffixRule)));
    if (!grown) {
        free(tabbed);
        return count;
    }
    *rules = grown;
    PdbSuffixRule &r = grown[count];
    r.source = pdbStrdup(source);
    r.target = pdbStrdup(target);
    r.sourceFlags = PdbGetSuffixFlags(("x" + source).c_str());
    r.targetFlags = PdbGetSuffixFlags(("x" + target).c_str());
    r.commands = tabbed;
    grown[count + 1] = PdbSuffixRule{};
    // The file's own pointer and count must follow the global array when realloc moves it.
    if (global) {
        globalRules = grown;
        globalRuleCount = count + 1;
    }
    return count + 1;
}

int PdbRemoveSuffixRule(PdbProject *p, const char *source, const char *target)
{
    for (int i = 0; i < p->suffixRuleCount; i++) {
        PdbSuffixRule &r = p->suffixRules[i];
        if (PdbSuffixMatches(r.source, source) && strcmp(r.target, target) == 0) {
            PdbFreeSuffixRule(&r);
            // Closes the gap: removing rule 1 of 4 moves two rules down. Pointers to rules behind
            // the removed one then refer to their neighbours.
            memmove(&p->suffixRules[i], &p->suffixRules[i + 1], (p->suffixRuleCount - i - 1) * sizeof(PdbSuffixRule));
            p->suffixRuleCount--;
            return 0;
        }
    }
    pdbError = PDB_ERR_SUFFIX_RULE;
    return PDB_ERR_SUFFIX_RULE;
}

// Returns the first match as a pointer into rules, so it lasts only until that array is changed.
// The source goes through PdbSuffixMatches, while the target must be equal to the letter.
PdbSuffixRule *PdbFindSuffixRule(const char *suffix, const char *targetSuffix, PdbSuffixRule *rules, int count)
{
    for (int i = 0; i < count; i++)
        if (rules[i].source && PdbSuffixMatches(rules[i].source, suffix) && strcmp(rules[i].target, targetSuffix) == 0)
            return &rules[i];
    return nullptr;
}

// The array still belongs to this module and must not be freed; PdbPutSuffixRule may move it.
PdbSuffixRule *PdbGlobalSuffixRules(int *count)
{
    PdbInitSuffixTables();
    if (count)
        *count = globalRuleCount;
    return globalRules;
}

int PdbListGlobalSuffixRules(char ***names, char ***commands)
{
    PdbInitSuffixTables();
    return listRules(globalRules, globalRuleCount, names, commands);
}

int PdbGetTargetSuffixRules(PdbProject *p, int targetId, char ***names, char ***commands)
{
    PdbTarget *t = PdbGetTarget(p, targetId);
    // Zero is also the answer for a complex target without rules, but pdbError is set only in this
    // branch.
    if (!t || t->targetClass != PDB_CLASS_COMPLEX) {
        pdbError = PDB_ERR_BAD_ID;
        return 0;
    }
    return listRules(t->suffixRules, t->suffixRuleCount, names, commands);
}

// Frees the strings, not the rule itself, because rules live inside arrays. The pointers are
// cleared so that the slot can be freed again or refilled.
int PdbFreeSuffixRule(PdbSuffixRule *rule)
{
    free(rule->source);
    free(rule->target);
    free(rule->commands);
    *rule = PdbSuffixRule{};
    return 0;
}
