// Macros: definitions, pairing, hidden names, expansion, walks, loops.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdb_test_support.h"

namespace {

// Exercises the macro half of the project database through its C functions, with a fresh project
// for every test that needs one. Tests define macros, then read back values, ids, flags and
// partners, expand texts, or walk them and collect what the callback receives. Results come back
// in two ways: as the return value, and in the global pdbError with its detail text. Those two
// outlive a single call, so several tests reset them before the step they check. Some tests also
// set flags or target records by hand, to reach a state without running the code that normally
// builds it.
std::string valueOf(PdbProject *p, const char *name)
{
    return take(PdbGetMacroValue(p, name, 0));
}

struct Word {
    int id;
    std::string word;
    bool operator==(const Word &o) const { return id == o.id && word == o.word; }
};

// Collects what the walk reports, in order. The lambda captures nothing, so it can serve as a
// plain C callback, and the vector travels through the context pointer. Its result of 0 keeps the
// walk going; another value would end it early.
std::vector<Word> wordsOf(PdbProject *p, const char *text)
{
    std::vector<Word> out;
    RunThroughWords(p, text, [](PdbProject *, int id, void *c, const char *w) -> int {
        static_cast<std::vector<Word> *>(c)->push_back({id, w});
        return 0;
    }, &out);
    return out;
}

// A target record made the way the target code makes it (for the walks).
int addTarget(PdbProject *p, const char *name, const char *prerequisites, int ruleKind)
{
    // Growing the array may move it, so a PdbTarget pointer obtained before this call must not be
    // used afterwards. Tests therefore fetch the target again by its id.
    p->targets = static_cast<PdbTarget *>(realloc(p->targets, (p->targetCount + 1) * sizeof(PdbTarget)));
    PdbTarget &t = p->targets[p->targetCount];
    // The slot realloc adds holds undefined bytes. Clearing it first leaves every field not set
    // below, such as deps and depCount, at zero.
    t = PdbTarget{};
    t.name = strdup(name);
    t.prerequisites = strdup(prerequisites);
    t.commands = strdup("");
    t.ruleKind = ruleKind;
    t.targetClass = PDB_CLASS_PLAIN;
    // The id uses the count before it is raised, which is the index of the slot just filled.
    t.id = PdbMakeId(PDB_KIND_TARGET, p->targetCount++);
    t.type = -1;
    t.ideFlags = PDB_IDE_FLAGS_UNSET;
    // Entering the name lets a walk recognise the word as this target; without it foo.c would be
    // reported with -1.
    PdbNameTreeAdd(&p->nameTrees[PDB_TREE_TARGETS], name, t.id, 1);
    return t.id;
}

} // namespace

TEST(Macros, DefinitionStylesAndFixedMacros)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    // Blanks around both the name and the value are dropped, so the record is A with the value x.
    int a = PdbDefineMacro("  A ", " x ", 0, p);
    EXPECT_EQ(valueOf(p, "A"), "x");
    EXPECT_EQ(PdbDefineMacro("A", "y", 0, p), a); // same record, new value
    EXPECT_EQ(valueOf(p, "A"), "y");

    // The third argument 1 makes a new macro fixed. Each assignment style below still returns its
    // id, as if it had worked, but the value stays cmdline.
    int fixed = PdbDefineMacro("F", "cmdline", 1, p);
    for (const char *line : {"F = file", "F += more", "F := simple", "F ?= cond"})
        EXPECT_EQ(PdbAssignMacroText(p, line, 0), fixed) << line;
    EXPECT_EQ(valueOf(p, "F"), "cmdline");
    EXPECT_EQ(PdbDefineMacro("A", "z", 1, p), a);
    EXPECT_FALSE(PdbGetMacro(p, a)->flags & PDB_MACRO_FIXED); // a fixed redefinition does not fix

    // Prepending refuses a word already there; appending adds as make does.
    PdbPrependMacro("IDE_BLIND_INC", "-Ia", 0, p);
    // Each new word goes to the front, so the order is the reverse of the calls: -Ia, then -Ib
    // -Ia. The third call changes nothing.
    PdbPrependMacro("IDE_BLIND_INC", "-Ib", 0, p);
    PdbPrependMacro("IDE_BLIND_INC", "-Ia", 0, p);
    EXPECT_STREQ(PdbFindMacro(p, "IDE_BLIND_INC")->value, "-Ib -Ia");

    // A name with a blank before ?= stays the name make sees.
    unsetenv("CC");
    int cc = PdbAssignMacroText(p, "CC ?= gcc", 0);
    EXPECT_EQ(take(PdbGetMacroName(p, cc)), "CC");
    // A rule line is not an assignment, so it gives no id and sets error 512.
    EXPECT_EQ(PdbAssignMacroText(p, "a: b", 0), -1);
    EXPECT_EQ(pdbError, 512);
}

TEST(Macros, TreeMacrosRefuseDuplicateWords)
{
    ProjectHolder h;
    int id = PdbSetMacro(h.p, "SRCS", "a.c b.c");
    // The list flag is what turns duplicates into errors. A plain macro takes the same word twice,
    // as the row "A += x" in the make comparison expects.
    PdbGetMacro(h.p, id)->flags |= PDB_MACRO_LIST;
    EXPECT_EQ(PdbAppendMacro("SRCS", "a.c", 0, h.p), -1);
    EXPECT_EQ(pdbError, 520);
    EXPECT_EQ(valueOf(h.p, "SRCS"), "a.c b.c");
    // This call returns the error code itself, while PdbAppendMacro returns -1 and leaves the code
    // in pdbError.
    EXPECT_EQ(PdbAppendMacroWord(h.p, id, "b.c"), 520);
    EXPECT_EQ(PdbAppendMacroWord(h.p, id, "c.c"), 0);
    EXPECT_EQ(valueOf(h.p, "SRCS"), "a.c b.c c.c");
}

TEST(Macros, SrcsObjsPairing)
{
    ProjectHolder h;
    int objs = PdbSetMacro(h.p, "TEST_OBJS", "a.o");
    PdbGetMacro(h.p, objs)->flags |= PDB_MACRO_LIST;
    // Setting TEST_SRCS finds the existing TEST_OBJS, links the two in both directions and makes
    // the new macro a list like its partner.
    int srcs = PdbSetMacro(h.p, "TEST_SRCS", "a.c");
    EXPECT_EQ(PdbGetMacro(h.p, srcs)->partner, objs);
    EXPECT_EQ(PdbGetMacro(h.p, objs)->partner, srcs);
    EXPECT_TRUE(PdbGetMacro(h.p, srcs)->flags & PDB_MACRO_LIST);
    EXPECT_EQ(PdbGetPartnerMacro(h.p, srcs)->id, objs);

    // Macros the reader defines are paired by the marks, both as lists.
    int lone = PdbDefineMacro("X_SRCS", "b.c", 0, h.p);
    int partner = PdbDefineMacro("X_OBJS", "b.o", 0, h.p);
    // PdbDefineMacro alone does not pair; a partner of 0 means none.
    EXPECT_EQ(PdbGetMacro(h.p, lone)->partner, 0);
    PdbMarkMacros(h.p);
    EXPECT_EQ(PdbGetMacro(h.p, lone)->partner, partner);
    EXPECT_EQ(PdbGetMacro(h.p, partner)->partner, lone);
    EXPECT_TRUE(PdbGetMacro(h.p, lone)->flags & PDB_MACRO_LIST);
    EXPECT_TRUE(PdbGetMacro(h.p, partner)->flags & PDB_MACRO_LIST);
}

TEST(Macros, HiddenMacrosAndTheEnvironment)
{
    ProjectHolder h;
    PdbSetMacro(h.p, "IDE_BLIND_LIBS", "-lm");
    setenv("PDB_TEST_ENV", "from-env", 1);
    unsetenv("PDB_TEST_UNSET");
    // The last argument 1 also allows the environment as a source, as the PDB_TEST_ENV checks
    // below show. Even so, a hidden name yields nothing.
    EXPECT_EQ(PdbGetMacroValue(h.p, "IDE_BLIND_LIBS", 1), nullptr);
    EXPECT_EQ(PdbFindVisibleMacro(h.p, "IDE_BLIND_LIBS"), nullptr);
    EXPECT_NE(PdbFindMacro(h.p, "IDE_BLIND_LIBS"), nullptr);
    // The value -lm is stored and PdbFindMacro still finds the record, yet expansion treats the
    // hidden name as empty.
    EXPECT_EQ(take(PdbExpand(h.p, "[$(IDE_BLIND_LIBS)]")), "[]");
    EXPECT_EQ(take(PdbExpand(h.p, "[$(PDB_TEST_ENV)] [$(PDB_TEST_UNSET)]")), "[from-env] []");
    EXPECT_EQ(take(PdbGetMacroValue(h.p, "PDB_TEST_ENV", 1)), "from-env");
    EXPECT_EQ(PdbGetMacroValue(h.p, "PDB_TEST_ENV", 0), nullptr);
    EXPECT_EQ(PdbIsMacroDefined("PDB_TEST_ENV", h.p), 1);
    EXPECT_EQ(PdbIsMacroDefined("PDB_TEST_UNSET", h.p), 0);
    EXPECT_EQ(PdbDeleteMacro(h.p, "IDE_BLIND_LIBS"), 514); // hidden: not seen
    // The list ends with a null pointer. Its only macro is hidden, so the end comes first and
    // there are no strings to free, just the array.
    char **list = PdbListMacroAssignments(h.p);
    EXPECT_EQ(list[0], nullptr);
    free(list);
}

TEST(Macros, ExpansionRulesAndCache)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    // Only $$ is reduced here. The automatic variables $@ and $< have no value outside a rule and
    // stay as written.
    EXPECT_EQ(take(PdbExpand(p, "a $$b $@ $<")), "a $b $@ $<");
    // A single dollar at the end of the text has no name behind it and is dropped.
    EXPECT_EQ(take(PdbExpand(p, "x$")), "x");
    // Leading blanks go, and both a continued line and a bare newline turn into one blank.
    EXPECT_EQ(take(PdbExpand(p, "  a\\\nb\nc")), "a b c");
    PdbSetMacro(p, "A", "one");
    EXPECT_EQ(take(PdbExpand(p, "$(A) ${A}")), "one one");
    PdbSetMacro(p, "A", "two"); // a definition empties the cache
    EXPECT_EQ(take(PdbExpand(p, "$(A) ${A}")), "two two");
    PdbDeleteMacro(p, "A");
    EXPECT_EQ(take(PdbExpand(p, "[$(A)]")), "[]");
    // A deleted macro's name entry is taken over by the next definition.
    int again = PdbSetMacro(p, "A", "three");
    EXPECT_EQ(PdbFindMacro(p, "A")->id, again);
}

TEST(Macros, SelfReferenceGivesTheLoopErrorNotACrash)
{
    ProjectHolder h;
    // Expanding A reaches B, whose value names A again while A is still being expanded. The detail
    // lists that path from the first name to its repetition.
    PdbSetMacro(h.p, "A", "x $(B)");
    PdbSetMacro(h.p, "B", "$(A) y");
    PdbSetMacro(h.p, "S", "$(S)");
    PdbClearErrorDetail();
    pdbError = 0;
    take(PdbExpand(h.p, "$(A)"));
    EXPECT_EQ(pdbError, 516);
    EXPECT_EQ(take(PdbGetErrorDetail()), "A->B->A");
    pdbError = 0;
    // The loop is met twice, once directly and once inside a function argument, but the detail
    // holds the chain only once.
    take(PdbExpand(h.p, "pre $(S) $(patsubst %,%,$(S))"));
    EXPECT_EQ(pdbError, 516);
    EXPECT_EQ(take(PdbGetErrorDetail()), "S->S");
    // A loop met by a walk or a direct call leaves no state behind.
    pdbError = 0;
    PdbWalkMacroText(h.p, "$(dir $(S))", [](PdbProject *, int, void *, const char *, int) -> int { return 0; },
                     nullptr, 0, 0, 1);
    EXPECT_EQ(pdbError, 516);
    // A direct call gets the text behind "$(", up to and including the closing parenthesis.
    const char *call = "notdir a/b)";
    EXPECT_EQ(take(PdbCallFunction(h.p, &call)), "b");
    // A deep but finite chain still expands, also one far deeper than the
    // nesting limit (its macros are expanded bottom up).
    std::string prev = "end";
    // Builds M0 = end, M1 = $(M0) and so on up to M19999, leaving prev as $(M19999). Expanding
    // that must pass through 20000 macros without a loop error.
    for (int i = 0; i < 20000; i++) {
        std::string name = "M" + std::to_string(i);
        PdbSetMacro(h.p, name.c_str(), prev.c_str());
        prev = "$(" + name + ")";
    }
    pdbError = 0;
    EXPECT_EQ(take(PdbExpand(h.p, prev.c_str())), "end");
    EXPECT_EQ(pdbError, 0);
}

TEST(Macros, LoopCheckReportsTheChainAndRestores)
{
    ProjectHolder h;
    int a = PdbSetMacro(h.p, "A", "$(B)");
    PdbSetMacro(h.p, "B", "$(C)");
    PdbSetMacro(h.p, "C", "c");
    // Asks what would happen if A got this text. The path A, B, C ends in plain text, so the
    // answer is 0.
    EXPECT_EQ(PdbCheckMacroLoop(h.p, "A", "$(B)"), 0);
    // A name with no macro gives 0, even when the text refers to itself.
    EXPECT_EQ(PdbCheckMacroLoop(h.p, "nobody", "$(nobody)"), 0);
    // With $(A) as its value, C would lead to A, then B, then back to C. This is only a trial: C
    // still has the value c afterwards.
    EXPECT_EQ(PdbCheckMacroLoop(h.p, "C", "$(A)"), 516);
    EXPECT_EQ(take(PdbGetErrorDetail()), "C->A->B->C");
    EXPECT_EQ(valueOf(h.p, "C"), "c");
    PdbGetMacro(h.p, a)->flags |= PDB_MACRO_LIST;
    std::string before = take(PdbExpand(h.p, "$(A)"));
    // Here the loop is really stored, in B, so the check starting at A must find it through the
    // existing values.
    PdbSetMacro(h.p, "B", "$(A)");
    EXPECT_EQ(PdbCheckMacroLoop(h.p, "A", "$(B)"), 516);
    EXPECT_EQ(take(PdbGetErrorDetail()), "A->B->A");
    // Restores the chain A, B, C. Adding $(C) to A then makes no loop, while adding $(A) to C
    // would, and is refused with C left unchanged.
    PdbSetMacro(h.p, "B", "$(C)");
    EXPECT_EQ(PdbAppendMacroWord(h.p, a, "$(C)"), 0);
    EXPECT_EQ(PdbAppendMacroWord(h.p, PdbFindMacro(h.p, "C")->id, "$(A)"), 516);
    EXPECT_EQ(valueOf(h.p, "C"), "c");
    EXPECT_EQ(take(PdbExpand(h.p, "$(C)")), "c");
    EXPECT_EQ(before, "c");
}

TEST(Macros, AppendingAChildThatMakesATargetLoopIsRefused)
{
    ProjectHolder h;
    int m = PdbSetMacro(h.p, "DEPS", "b");
    PdbGetMacro(h.p, m)->flags |= PDB_MACRO_LIST;
    int a = addTarget(h.p, "a", "$(DEPS)", PDB_RULE_SINGLE);
    // addTarget leaves the dependency list empty. It is filled with the id of the macro, not of a
    // target, so the loop check has to look through DEPS to find the targets behind it.
    PdbGetTarget(h.p, a)->deps = static_cast<int *>(malloc(sizeof(int)));
    PdbGetTarget(h.p, a)->deps[0] = m;
    PdbGetTarget(h.p, a)->depCount = 1;
    // Adding a to DEPS would make target a depend on itself. The detail names only targets, so the
    // macro between them does not appear, and DEPS keeps its old value.
    EXPECT_EQ(PdbAppendMacroWord(h.p, m, "a"), 517);
    EXPECT_EQ(take(PdbGetErrorDetail()), "a->a");
    EXPECT_EQ(valueOf(h.p, "DEPS"), "b");
}

TEST(Macros, RunThroughWordsReportsMacrosAndExpandedWords)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    int srcs = PdbSetMacro(p, "SRCS", "a.c b.c");
    PdbSetMacro(p, "X", "1 2");
    int foo = addTarget(p, "foo.c", "", PDB_RULE_SINGLE);
    // A word that is just a macro reference is reported unexpanded with the macro's id, a target
    // name with the target's id, and other words with -1.
    EXPECT_EQ(wordsOf(p, "$(SRCS) foo.c bar.c"),
              (std::vector<Word>{{srcs, "$(SRCS)"}, {foo, "foo.c"}, {-1, "bar.c"}}));
    // The brace form is reported in the parenthesis form, so callers see one spelling.
    EXPECT_EQ(wordsOf(p, "${SRCS}"), (std::vector<Word>{{srcs, "$(SRCS)"}}));
    EXPECT_EQ(wordsOf(p, "$(SRCS:.c=.o)"), (std::vector<Word>{{-1, "a.o"}, {-1, "b.o"}}));
    // A reference joined to other text is expanded first and split afterwards: pre and "1 2" give
    // pre1 and 2.
    EXPECT_EQ(wordsOf(p, "pre$(X)"), (std::vector<Word>{{-1, "pre1"}, {-1, "2"}}));
    EXPECT_EQ(wordsOf(p, "a\\xb c\\\n  d"), (std::vector<Word>{{-1, "axb"}, {-1, "c"}, {-1, "d"}}));
    // An undefined name is not dropped: the reference itself comes back as a word with -1.
    EXPECT_EQ(wordsOf(p, "$(UNDEFINED_NAME)"), (std::vector<Word>{{-1, "$(UNDEFINED_NAME)"}}));
    int n = 0;
    // The callback returns 9 on the second word. The walk stops there, hands 9 back and never
    // reports c.
    EXPECT_EQ(RunThroughWords(p, "a b c", [](PdbProject *, int, void *c, const char *) -> int {
        return ++*static_cast<int *>(c) == 2 ? 9 : 0;
    }, &n), 9);
    EXPECT_EQ(n, 2);
}

TEST(Macros, WalkerModes)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    int a = PdbSetMacro(p, "A", "x");
    struct Seen {
        std::vector<Word> items;
    } seen;
    auto rec = [](PdbProject *, int id, void *c, const char *t, int unused) -> int {
        EXPECT_EQ(unused, -1);
        static_cast<Seen *>(c)->items.push_back({id, t});
        return 0;
    };
    // In this mode macros are reported by bare name, and the undefined LIBS is created empty so
    // that it has an id. The hidden name and the function call report nothing, which is why the
    // last two blanks stand side by side.
    PdbWalkMacroText(p, "w $(A) $(LIBS) $(IDE_BLIND_Q) $(dir a/b)", rec, &seen, 0, 1, 0);
    int libs = PdbFindMacro(p, "LIBS")->id;
    EXPECT_EQ(seen.items, (std::vector<Word>{{-1, "w"}, {-1, " "}, {a, "A"}, {-1, " "}, {libs, "LIBS"},
                                              {-1, " "}, {-1, " "}}));
    EXPECT_EQ(valueOf(p, "LIBS"), "");
    EXPECT_EQ(PdbFindMacro(p, "IDE_BLIND_Q"), nullptr);
    seen.items.clear();
    // In this mode a macro comes with its id and an empty text, while the function call is
    // evaluated and its result a/ is reported.
    PdbWalkMacroText(p, "w$(A) $(dir a/b)", rec, &seen, 0, 0, 1);
    EXPECT_EQ(seen.items, (std::vector<Word>{{-1, "w"}, {a, ""}, {-1, " "}, {-1, "a/"}}));
    const char *text = "a b c";
    // The returned pointer lies just behind the word that stopped the walk: b is at offset 2, so
    // the difference is 3.
    const char *stop = PdbWalkMacroText(p, text, [](PdbProject *, int, void *, const char *t, int) -> int {
        return strcmp(t, "b") == 0;
    }, nullptr, 0, 0, 1);
    EXPECT_EQ(stop - text, 3);
}

TEST(Macros, MarksMakeListMacrosAndCreateUndefinedOnes)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    int objs = PdbSetMacro(p, "OBJS", "$(MORE) a.o");
    int more = PdbSetMacro(p, "MORE", "b.o");
    int cflags = PdbSetMacro(p, "CFLAGS", "-g");
    int unused = PdbSetMacro(p, "UNUSED", "1");
    // The prerequisites name OBJS and LIBS, and OBJS leads on to MORE, so all three become tree
    // macros. CFLAGS occurs only in the commands: it is visited but stays outside the tree. UNUSED
    // is never reached.
    addTarget(p, "app", "$(OBJS) $(LIBS)", PDB_RULE_SINGLE);
    // Frees the empty string addTarget allocated before the new commands replace it.
    p->targets[0].commands = (free(p->targets[0].commands), strdup("\tcc $(CFLAGS) -o $@ $(OBJS)\n"));
    PdbMarkMacros(p);
    // Masking both bits checks two things at once: the tree flag is set and the unvisited flag is
    // gone.
    for (int id : {objs, more})
        EXPECT_EQ(PdbGetMacro(p, id)->flags & (PDB_MACRO_TREE | PDB_MACRO_UNVISITED), PDB_MACRO_TREE);
    PdbMacro *libs = PdbFindMacro(p, "LIBS");
    ASSERT_NE(libs, nullptr);
    EXPECT_EQ(libs->flags & PDB_MACRO_TREE, PDB_MACRO_TREE);
    EXPECT_EQ(PdbGetMacro(p, cflags)->flags & (PDB_MACRO_TREE | PDB_MACRO_UNVISITED), 0);
    EXPECT_TRUE(PdbGetMacro(p, unused)->flags & PDB_MACRO_UNVISITED);
    char **list = PdbListMacroAssignments(p);
    std::vector<std::string> lines;
    // The strings and the array are separate allocations, so each string is freed in the loop and
    // the array after it.
    for (char **l = list; *l; l++) {
        lines.emplace_back(*l);
        free(*l);
    }
    free(list);
    EXPECT_EQ(lines, (std::vector<std::string>{"CFLAGS=-g", "UNUSED=1"}));
}

TEST(Macros, WordOperations)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    int srcs = PdbSetMacro(p, "SRCS", "a.c \\\n  b.c $(X) c.c");
    int x = PdbSetMacro(p, "X", "x.c");
    // Words count from 0 and a continued line is just a separator: a.c, b.c, $(X), c.c. Index 4 is
    // therefore past the end.
    EXPECT_EQ(take(PdbGetMacroWord(p, srcs, 1)), "b.c");
    EXPECT_EQ(take(PdbGetMacroWord(p, srcs, 2)), "$(X)");
    EXPECT_EQ(PdbGetMacroWord(p, srcs, 4), nullptr);
    EXPECT_EQ(PdbGetMacroWordId(p, srcs, 2), x);
    EXPECT_EQ(PdbFindMacroWordIndex(p, PdbGetMacro(p, srcs), "c.c"), 3);
    // The -1 is no failure here: the next check shows that b.c is gone, together with the line
    // continuation before it.
    EXPECT_EQ(PdbRemoveMacroWordAt(p, srcs, 1), -1);
    EXPECT_EQ(valueOf(p, "SRCS"), "a.c $(X) c.c");
    // Each entry is the old index of the word that goes to that place: old word 2, c.c, comes
    // first, then a.c, then $(X).
    int order[] = {2, 0, 1};
    EXPECT_EQ(PdbReorderMacroWords(p, srcs, order, 3), nullptr);
    EXPECT_EQ(valueOf(p, "SRCS"), "c.c a.c $(X)");
    EXPECT_EQ(take(PdbExpand(p, "$(SRCS)")), "c.c a.c x.c");
    pdbError = 0;
    // No macro has this index, so the call gives -1 and sets error 514.
    EXPECT_EQ(PdbGetMacroWordId(p, PdbMakeId(2, 50), 0), -1);
    EXPECT_EQ(pdbError, 514);

    int objs = PdbSetMacro(p, "OBJS", "a.o c.o");
    PdbPairMacro(p, srcs);
    ASSERT_EQ(PdbGetMacro(p, objs)->partner, srcs);
    PdbQueuePartnerWordRemoval(p, srcs, 0); // c.c → c.o, the partner's word 1
    // Stops the test before a null change would be read. The change names OBJS as its parent,
    // although the call was given SRCS.
    ASSERT_NE(p->firstChange, nullptr);
    EXPECT_EQ(p->firstChange->kind, PDB_CHANGE_REMOVE);
    EXPECT_EQ(p->firstChange->parent, objs);
    EXPECT_EQ(p->firstChange->values[0], 1);
}

TEST(Macros, AddToFolderMakesAShownTopLevelMacro)
{
    ProjectHolder h;
    // The last check compares the whole error text, so no detail from an earlier test may remain.
    PdbClearErrorDetail();
    int id = PdbAddMacroToFolder(h.p, "LIBS", "-lm", 0);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(PdbGetMacro(h.p, id)->flags & PDB_MACRO_SHOWN);
    EXPECT_EQ(PdbFindUniqueId(h.p, id), 0x400001);
    EXPECT_EQ(PdbGetTreeIndex(h.p, id), 1);
    // No folder with this index exists, so the macro is refused with error 521.
    EXPECT_EQ(PdbAddMacroToFolder(h.p, "X", "1", PdbMakeId(PDB_KIND_FOLDER, 9)), -1);
    EXPECT_EQ(pdbError, 521);
    EXPECT_EQ(take(PdbErrorText(pdbError)), "Error\nMacro can be added to folder only.");
}

TEST(Macros, Trim)
{
    // Every kind of white space is cut at both ends, while the blank between a and b stays. Text
    // made only of blanks becomes empty.
    EXPECT_EQ(take(PdbTrim(" \t\r\n a b \v\f")), "a b");
    EXPECT_EQ(take(PdbTrim(" \t ")), "");
}
