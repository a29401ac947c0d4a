// Suffix flags and suffix rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pdb_test_support.h"
#include "projectdb/pdb_internal.h"

namespace {

// Checks how a file name's suffix leads to a shared word of flags, and how suffix rules such as
// .c.o are stored, found, replaced and removed. Rules live in arrays that PdbPutSuffixRule changes
// through the caller's pointer, returning the new count, so pointer and count must be kept
// together. Such an array can stand alone, be the global one, or be handed to a project or a
// target. The listing calls return heap arrays of heap strings ending in a null pointer; takeList
// copies the strings, checks the terminator and frees everything, so a list can be taken just
// once.
std::vector<std::string> takeList(char **list, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
        out.emplace_back(list[i]);
        free(list[i]);
    }
    EXPECT_EQ(list[count], nullptr);
    free(list);
    return out;
}

} // namespace

// The suffix table and the global rules belong to the process: every test
// here starts from the built-in ones and leaves them so for the next.
class Suffixes : public ::testing::Test {
protected:
    void SetUp() override { pdbResetSuffixTables(); }
    void TearDown() override { pdbResetSuffixTables(); }
};

// The global rules as built in, before any change.
TEST_F(Suffixes, BuiltInRulesVerbatim)
{
    char **names = nullptr, **commands = nullptr;
    int n = PdbListGlobalSuffixRules(&names, &commands);
    ASSERT_GE(n, 6);
    std::vector<std::string> nv = takeList(names, n), cv = takeList(commands, n);
    // Further built-in rules may follow, but the first six must keep their text and order. The
    // check above ensures that this shortens the lists and never pads them with empty strings.
    nv.resize(6);
    cv.resize(6);
    EXPECT_EQ(nv, (std::vector<std::string>{".l.o", ".y.o", ".c.o", ".f.o", ".l.c", ".y.c"}));
    // Each file name stands in single quotes for the shell, and subst turns a quote inside the
    // name into '\'' so that it can't end the quoting early: it's.c reaches the shell as
    // 'it'\''s.c'.
    EXPECT_EQ(cv, (std::vector<std::string>{
                      "\t$(LEX) $(LEXFLAGS) '$(subst ','\\'',$<)'\n\t$(CC) -c -o '$(subst ','\\'',$@)' lex.yy.c $(CFLAGS)",
                      "\t$(YACC) $(YACCFLAGS) '$(subst ','\\'',$<)'\n\t$(CC) -c -o '$(subst ','\\'',$@)' y.tab.c $(CFLAGS)",
                      "\t$(CC) -c -o '$(subst ','\\'',$@)' '$(subst ','\\'',$<)' $(CFLAGS)",
                      "\t$(CC) -c -o '$(subst ','\\'',$@)' '$(subst ','\\'',$<)' $(FCFLAGS)",
                      "\t$(LEX) -t $(LEXFLAGS) '$(subst ','\\'',$<)' > '$(subst ','\\'',$*).c'",
                      "\t$(YACC) $(YACCFLAGS) '$(subst ','\\'',$<)' ; mv y.tab.c '$(subst ','\\'',$@)'",
                  }));
}

TEST_F(Suffixes, FlagsOfNames)
{
    // A dot counts only in the last path component and not as its first character, so a.b/c and
    // .profile have no suffix. Names without a suffix, or with an unknown one, still yield a
    // pointer that can be read, to a word of 0.
    struct {
        const char *name;
        int flags;
    } cases[] = {
        {"main.c", 0x0f}, {"main.o", 0}, {"README", 0}, {"notes.txt", 0x01},
        {"dir.d/.profile", 0}, {"lib/libx.so", 0}, {"a.b/c", 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(*PdbGetSuffixFlags(c.name), c.flags) << c.name;
    EXPECT_STREQ(PdbSuffixOf("dir.d/x.tar.gz"), ".gz");
    EXPECT_EQ(PdbSuffixOf("dir.d/.profile"), nullptr);
}

TEST_F(Suffixes, SetFlagsAddsAndChangesEntriesReadableThroughOldReferences)
{
    // The four arguments fill bits 0 to 3 in order, and 0x10 is set as well: 1, 0, 1, 1 gives 1 +
    // 4 + 8 + 16 = 0x1d. The later call with 0, 1, 0, 0 gives 2 + 16 = 0x12, so old bits are
    // replaced and not added to.
    PdbSetSuffixFlags(".cc", 1, 0, 1, 1);
    PdbSuffixFlags *ref = PdbGetSuffixFlags("x.cc");
    EXPECT_EQ(*ref, 0x1d);
    PdbSetSuffixFlags(".cc", 0, 1, 0, 0);
    EXPECT_EQ(*PdbGetSuffixFlags("x.cc"), 0x12);
    EXPECT_EQ(*ref, 0x12); // a record made earlier sees the new flags
}

TEST_F(Suffixes, RuleArrays)
{
    PdbSuffixRule *rules = nullptr;
    // Starting from a null array and a count of 0 creates the array. Command lines that don't
    // begin with white space get a tab each.
    int n = PdbPutSuffixRule(".cpp.o", "g++ -c $<\nmv a b", &rules, 0);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(rules[0].source, ".cpp");
    EXPECT_STREQ(rules[0].target, ".o");
    EXPECT_STREQ(rules[0].commands, "\tg++ -c $<\n\tmv a b");
    // The same pair of suffixes replaces the commands in place and leaves the count at 1. Lines
    // that are already indented are kept as they are, without an added tab.
    n = PdbPutSuffixRule(".cpp.o", "  indented\n  too", &rules, n);
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(rules[0].commands, "  indented\n  too");
    n = PdbPutSuffixRule(".y.c", "yacc", &rules, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(PdbFindSuffixRule(".cpp", ".o", rules, n), &rules[0]);
    // A whole file name is reduced to its suffix before the search. Both halves must then match
    // one rule: .cpp and .c each occur in the array, but in different rules, so that pair finds
    // nothing.
    EXPECT_EQ(PdbFindSuffixRule("x.cpp", ".o", rules, n), &rules[0]);
    EXPECT_EQ(PdbFindSuffixRule(".cpp", ".c", rules, n), nullptr);

    ProjectHolder h;
    // The record now holds the array and its count. Removal is checked through these fields, since
    // the local count would still say 2.
    h.p->suffixRules = rules;
    h.p->suffixRuleCount = n;
    EXPECT_EQ(PdbRemoveSuffixRule(h.p, ".cpp", ".o"), 0);
    EXPECT_EQ(h.p->suffixRuleCount, 1);
    EXPECT_STREQ(h.p->suffixRules[0].source, ".y");
    EXPECT_EQ(PdbRemoveSuffixRule(h.p, ".cpp", ".o"), 515);
    EXPECT_EQ(pdbError, 515);
    char **names, **commands;
    // The result is a count, so an id that names no target shows as 0, and the reason is found
    // only in pdbError.
    EXPECT_EQ(PdbGetTargetSuffixRules(h.p, PdbMakeId(PDB_KIND_TARGET, 0), &names, &commands), 0);
    EXPECT_EQ(pdbError, 514);

    // A tab goes in front of a and b, while the line that starts with a blank is left alone. The
    // final newline doesn't produce an extra line holding a lone tab.
    EXPECT_EQ(take(PdbTabCommands("a\nb\n c\n")), "\ta\n\tb\n c\n");
}

TEST_F(Suffixes, PuttingABuiltInRuleReplacesIt)
{
    int count = 0;
    PdbSuffixRule *global = PdbGlobalSuffixRules(&count);
    int after = PdbPutSuffixRule(".c.o", "$(CC) -O2 -c $<", &global, count);
    EXPECT_EQ(after, count);
    int again = 0;
    // The table is fetched again, so the check covers what the whole process sees and not just the
    // pointer passed in above.
    PdbSuffixRule *rules = PdbGlobalSuffixRules(&again);
    EXPECT_EQ(again, count);
    PdbSuffixRule *rule = PdbFindSuffixRule(".c", ".o", rules, again);
    ASSERT_NE(rule, nullptr);
    EXPECT_STREQ(rule->commands, "\t$(CC) -O2 -c $<");
    EXPECT_EQ(*rule->sourceFlags, 0x0f);
}

// A complex target takes a whole array of own rules; other targets refuse it.
TEST_F(Suffixes, TargetTakesAWholeRuleArray)
{
    ProjectHolder h;
    int lib = PdbCreateTargets(h.p, "lib.a", "", nullptr, PDB_RULE_SINGLE)->id;
    int app = PdbCreateTargets(h.p, "app", "", nullptr, PDB_RULE_SINGLE)->id;
    // Directories are given to lib before any rule is attached to it. The target app gets none and
    // is refused below.
    ASSERT_EQ(PdbSetTargetDirs(h.p, lib, "src", nullptr, nullptr), 0);
    ASSERT_EQ(PdbAddTargetSuffixRule(h.p, lib, ".x.o", "old"), 0);
    PdbSuffixRule *rules = nullptr;
    int n = PdbPutSuffixRule(".cpp.o", "g++ -c $<", &rules, 0);
    n = PdbPutSuffixRule(".y.c", "yacc $<", &rules, n);
    // A refused array still belongs to the caller, which is why the next call can pass the same
    // one. Once that call accepts it, the test neither uses nor frees it again.
    EXPECT_EQ(PdbSetTargetSuffixRules(h.p, app, rules, n), 514);
    ASSERT_EQ(PdbSetTargetSuffixRules(h.p, lib, rules, n), 0); // the old array is freed
    char **names, **commands;
    int got = PdbGetTargetSuffixRules(h.p, lib, &names, &commands);
    EXPECT_EQ(takeList(names, got), (std::vector<std::string>{".cpp.o", ".y.c"}));
    EXPECT_EQ(takeList(commands, 2), (std::vector<std::string>{"\tg++ -c $<", "\tyacc $<"}));
}
