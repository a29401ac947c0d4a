// Targets: rules, merging, prerequisites, children and loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor_fake.h"
#include "pdb_test_support.h"

namespace {

// Checks the graph of targets in memory: how rules of one name combine, how prerequisite text
// becomes links, and how changes to children keep both in step. A target holds its prerequisites
// twice, as text and as ids in deps; PdbResolveDependencies fills the ids from the text, so tests
// create the words first, resolve, and then compare. The helper rule makes a target and hands back
// its id, which the tests use to fetch the target again after a change, and depNames turns the ids
// back into names. The editor fake stands in where changes are reported outwards.
std::vector<std::string> depNames(PdbProject *p, PdbTarget *t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t->depCount; i++)
        out.push_back(take(PdbGetObjectName(p, t->deps[i])));
    return out;
}

// Gives the id in place of the pointer, and -1 when no target was made. A repeated name can yield
// the same id again, which is how the tests below see whether two rules were merged.
int rule(PdbProject *p, const char *name, const char *pre, const char *cmds = nullptr, int kind = PDB_RULE_SINGLE)
{
    PdbTarget *t = PdbCreateTargets(p, name, pre, cmds, kind);
    return t ? t->id : -1;
}

} // namespace

TEST(Targets, RulesMergeAsMakeReadsThem)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    // A second single-colon rule adds prerequisites and keeps the commands.
    int a = rule(p, "app", "b", "cc -o app b");
    // Only c is new, so the text becomes "b c" with b not repeated. Leaving out the commands keeps
    // the old ones, whereas the rule after this one brings its own and replaces them.
    EXPECT_EQ(rule(p, "app", "c b"), a);
    PdbTarget *t = PdbGetTarget(p, a);
    EXPECT_STREQ(t->prerequisites, "b c");
    EXPECT_STREQ(t->commands, "\tcc -o app b");
    EXPECT_EQ(rule(p, "app", "", "echo new"), a);
    EXPECT_STREQ(PdbGetTarget(p, a)->commands, "\techo new");

    // Double-colon rules of one name stay separate, each with its own commands, and are listed in
    // the order in which they were made.
    int d1 = rule(p, "lib", "x", "one", PDB_RULE_DOUBLE);
    int d2 = rule(p, "lib", "y", "two", PDB_RULE_DOUBLE);
    EXPECT_NE(d1, d2);
    int n = 0;
    int *ids = PdbFindTargets(p, "lib", &n);
    EXPECT_EQ(std::vector<int>(ids, ids + n), (std::vector<int>{d1, d2}));

    // A word met first keeps its id when its rule arrives.
    int word = rule(p, "gen.c", "", "", PDB_RULE_NAMED);
    EXPECT_EQ(PdbGetTarget(p, word)->ruleKind, PDB_RULE_NAMED);
    // Anything that already refers to the word by id stays valid, because the rule is filled into
    // the same target and only its kind changes.
    EXPECT_EQ(rule(p, "gen.c", "gen.y", "yacc gen.y"), word);
    EXPECT_EQ(PdbGetTarget(p, word)->ruleKind, PDB_RULE_SINGLE);

    // Two .PHONY rules remain two targets, while .DEFAULT is merged like an ordinary name.
    EXPECT_NE(rule(p, ".PHONY", "all"), rule(p, ".PHONY", "clean"));
    EXPECT_EQ(rule(p, ".DEFAULT", "x"), rule(p, ".DEFAULT", "y"));
    EXPECT_EQ(PdbGetTarget(p, rule(p, ".PHONY", "z"))->targetClass, PDB_CLASS_SPECIAL);
    EXPECT_EQ(PdbGetTarget(p, rule(p, ".NOEXPORT", ""))->targetClass, PDB_CLASS_PLAIN);
}

TEST(Targets, StaticPatternRules)
{
    ProjectHolder h;
    PdbSetMacro(h.p, "OBJS", "a.o b.o x.c");
    // The macro expands to three names, and the pattern is applied to each. For a.o the stem is a,
    // so %.c becomes a.c, while common.h has no % and is copied. The first target made is
    // returned; x.c doesn't match %.o and gets no rule.
    PdbTarget *first = PdbCreateTargets(h.p, "$(OBJS)", "%.o: %.c common.h", "cc -c $<", PDB_RULE_SINGLE);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "a.o");
    EXPECT_STREQ(first->prerequisites, "a.c common.h");
    PdbTarget *b = PdbFindRuleTarget(h.p, "b.o");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->prerequisites, "b.c common.h");
    EXPECT_EQ(PdbFindRuleTarget(h.p, "x.c"), nullptr);
}

TEST(Targets, RelativeNames)
{
    ProjectHolder h("/tmp/pdbt/proj/app.mak");
    EXPECT_STREQ(PdbRelativeName(h.p, "/tmp/pdbt/proj/src/a.c"), "src/a.c");
    // The path leaves the project directory and comes back into it. It has to be normalised,
    // double slash included, before it can be recognised as lying inside.
    EXPECT_STREQ(PdbRelativeName(h.p, "../proj/src//a.c"), "src/a.c");
    // Outside the project a relative name stays as given (the makefiles stay movable).
    EXPECT_STREQ(PdbRelativeName(h.p, "../other/b.c"), "../other/b.c");
    // The project directory itself has no name relative to itself, so it is returned as given,
    // with or without the final slash.
    EXPECT_STREQ(PdbRelativeName(h.p, "/tmp/pdbt/proj/"), "/tmp/pdbt/proj/");
    EXPECT_STREQ(PdbRelativeName(h.p, "/tmp/pdbt/proj"), "/tmp/pdbt/proj");
    EXPECT_STREQ(PdbRelativeName(h.p, "/tmp/pdbt/proj//src/a.c"), "src/a.c");
    EXPECT_STREQ(PdbRelativeName(h.p, "/tmp/pdbt/projX/a.c"), "/tmp/pdbt/projX/a.c"); // not below it
    // An unknown user's home can't be expanded and the name is left alone. The plain ~ below
    // becomes an absolute path, which stays absolute because it lies outside the project.
    EXPECT_STREQ(PdbRelativeName(h.p, "~nosuchuser_pdb/x"), "~nosuchuser_pdb/x");
    std::string home = PdbRelativeName(h.p, "~/x");
    EXPECT_EQ(home.front(), '/');
    EXPECT_EQ(home.substr(home.size() - 2), "/x");
}

TEST(Targets, ResolvingSkipsItselfAndKeepsMacros)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    int objs = PdbSetMacro(p, "OBJS", "a.o");
    rule(p, "a.o", "", "", PDB_RULE_NAMED);
    int app = rule(p, "app", "app $(OBJS) main.o");
    rule(p, "main.o", "", "", PDB_RULE_NAMED);
    // Of the three words, app is skipped as the target itself, $(OBJS) becomes one link to the
    // macro and is not replaced by a.o, and main.o is the second link.
    EXPECT_EQ(PdbResolveDependencies(p, app), 2);
    PdbTarget *t = PdbGetTarget(p, app);
    EXPECT_EQ(t->deps[0], objs);
    EXPECT_EQ(depNames(p, t), (std::vector<std::string>{"OBJS", "main.o"}));
    EXPECT_EQ(PdbResolveDependencies(p, PdbMakeId(PDB_KIND_TARGET, 99)), 514);
}

TEST(Targets, AddingAChildThatClosesALoopIsRefused)
{
    EditorFake editor;
    ProjectHolder h;
    PdbProject *p = h.p;
    int a = rule(p, "a", "");
    int b = rule(p, "b", "a");
    // The link from b to a must exist before the next step, since that is the path along which
    // adding b to a closes the loop.
    PdbResolveDependencies(p, b);
    PdbResolveDependencies(p, a);
    PdbClearErrorDetail();
    EXPECT_EQ(PdbAddChild(p, a, b), 517);
    EXPECT_EQ(take(PdbErrorText(517)), "There is a loop in targets\na->b->a");
    // The refusal has to leave both the text and the links of a untouched.
    EXPECT_STREQ(PdbGetTarget(p, a)->prerequisites, "");
    EXPECT_EQ(PdbGetTarget(p, a)->depCount, 0);

    int c = rule(p, "c", "", "", PDB_RULE_NAMED);
    EXPECT_EQ(PdbAddChild(p, a, c), 0);
    EXPECT_STREQ(PdbGetTarget(p, a)->prerequisites, "c");
    EXPECT_EQ(PdbAddChild(p, a, c), 0); // already there
    EXPECT_STREQ(PdbGetTarget(p, a)->prerequisites, "c");
    int folder = PdbAddFolder(p, "F", 0);
    EXPECT_EQ(PdbAddChild(p, a, folder), 514);
}

TEST(Targets, RemovingAChildDeletesTheOutOfDateFileOfNonSources)
{
    ScratchDir d("rmchild");
    ProjectHolder h(d / "app.mak");
    PdbProject *p = h.p;
    for (const char *f : {"prog", "lib.a", "gen.c", "notes.txt"})
        d.write(f, "x");
    for (const char *name : {"prog", "lib.a", "gen.c", "notes.txt"}) {
        int t = rule(p, name, "dep.h");
        PdbCreateTargets(p, "dep.h", "", "", PDB_RULE_NAMED);
        PdbResolveDependencies(p, t);
        ASSERT_EQ(PdbGetTarget(p, t)->depCount, 1) << name;
        // Taking away the only prerequisite changes what the target is built from. The files prog
        // and lib.a are deleted so that they get built again; gen.c and notes.txt count as sources
        // and must survive.
        EXPECT_EQ(PdbRemoveChildAt(p, t, 0), 0);
        EXPECT_STREQ(PdbGetTarget(p, t)->prerequisites, "");
    }
    EXPECT_FALSE(fileExists(d / "prog"));
    EXPECT_FALSE(fileExists(d / "lib.a"));
    EXPECT_TRUE(fileExists(d / "gen.c"));
    EXPECT_TRUE(fileExists(d / "notes.txt"));
}

TEST(Targets, RemovedWordThatNothingListsBecomesAFileObject)
{
    ProjectHolder h("/tmp/pdbt/p/app.mak");
    PdbProject *p = h.p;
    int app = rule(p, "app", "x.o y.o");
    int x = rule(p, "x.o", "", "", PDB_RULE_NAMED);
    rule(p, "y.o", "", "", PDB_RULE_NAMED);
    PdbResolveDependencies(p, app);
    PdbRemoveChildAt(p, app, 0);
    EXPECT_EQ(PdbGetTarget(p, x), nullptr);
    // With its last lister gone, the word x.o stops being a target, and the file is then known by
    // its absolute path with the old name as display name.
    PdbFileInfo *info = PdbGetFileInfo(p, "/tmp/pdbt/p/x.o");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->displayName, "x.o");
    EXPECT_EQ(depNames(p, PdbGetTarget(p, app)), (std::vector<std::string>{"y.o"}));
}

TEST(Targets, ReorderAndCommands)
{
    EditorFake editor;
    ProjectHolder h;
    PdbProject *p = h.p;
    int app = rule(p, "app", "a b c");
    for (const char *w : {"a", "b", "c"})
        rule(p, w, "", "", PDB_RULE_NAMED);
    PdbResolveDependencies(p, app);
    PdbAddFolderMember(p, p->rootFolder, app);
    // Two positions for three children is not a full order. The call still returns 0 but changes
    // nothing.
    int wrong[] = {1, 0};
    EXPECT_EQ(PdbReorderChildren(p, app, wrong, 2), 0);
    EXPECT_STREQ(PdbGetTarget(p, app)->prerequisites, "a b c");
    // Each entry is the old index of the child that moves to that place: old 2, 0, 1 of "a b c"
    // gives "c a b".
    int order[] = {2, 0, 1};
    EXPECT_EQ(PdbReorderChildren(p, app, order, 3), 0);
    EXPECT_STREQ(PdbGetTarget(p, app)->prerequisites, "c a b");
    PdbFlushChanges(p);
    ASSERT_FALSE(editor.calls.empty());
    EXPECT_EQ(editor.calls.back().what, "reorder");
    EXPECT_EQ(editor.calls.back().path, (std::vector<int>{0, 0}));
    EXPECT_EQ(editor.calls.back().values, (std::vector<int>{2, 0, 1}));

    // Commands are stored with a tab before each line and a final newline. Reading them back
    // removes both, so the text returned equals the text given.
    EXPECT_EQ(PdbSetTargetCommands(p, app, "cc -o app\nstrip app"), 0);
    EXPECT_STREQ(PdbGetTarget(p, app)->commands, "\tcc -o app\n\tstrip app\n");
    EXPECT_EQ(take(PdbGetTargetCommands(p, app)), "cc -o app\nstrip app");
    EXPECT_TRUE(p->stateFlags & PDB_STATE_MARKS_STALE);
}

TEST(Targets, SpecialTargets)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    int clean = rule(p, "clean", "", "rm -f *.o");
    PdbClearErrorDetail();
    EXPECT_EQ(PdbAddSpecialTarget(p, ".BOGUS", clean), 521);
    EXPECT_NE(take(PdbGetErrorDetail()).find("Wrong special target"), std::string::npos);
    EXPECT_EQ(PdbAddSpecialTarget(p, ".PHONY", clean), 0);
    EXPECT_EQ(PdbAddSpecialTarget(p, ".PHONY", rule(p, "all", "")), 0);
    int n = 0;
    int *ids = PdbFindTargets(p, ".PHONY", &n);
    // Both additions end up in a single .PHONY target, unlike two .PHONY rules, which stay apart.
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(PdbGetTarget(p, ids[0])->prerequisites, "clean all");
    EXPECT_EQ(PdbIsReferenced(p, clean, 0), 0); // never-merged specials do not count
}

TEST(Targets, TransitivePrerequisitesAndIdeFlags)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    PdbSetMacro(p, "OBJS", "a.o b.o");
    int app = rule(p, "app", "$(OBJS) lib.a");
    int lib = rule(p, "lib.a", "b.o");
    int a = rule(p, "a.o", "", "", PDB_RULE_NAMED);
    int b = rule(p, "b.o", "", "", PDB_RULE_NAMED);
    PdbResolveDependencies(p, app);
    PdbResolveDependencies(p, lib);
    int n = 0;
    int *ids = PdbListPrerequisites(p, app, &n);
    // Prerequisites come before what needs them, and the target itself is last. The macro is
    // followed to its words but isn't listed, and b.o appears once although both the macro and
    // lib.a lead to it.
    EXPECT_EQ(std::vector<int>(ids, ids + n), (std::vector<int>{a, b, lib, app}));
    free(ids);
    ids = PdbListDependents(p, b, &n);
    std::vector<int> dependents(ids, ids + n);
    // The order of the dependents is not relied on, so the ids are sorted before the comparison.
    std::sort(dependents.begin(), dependents.end());
    EXPECT_EQ(dependents, (std::vector<int>{app, lib}));
    free(ids);

    int word = 5;
    // No flags have been set on app yet. The call reports 521 and leaves the caller's variable as
    // it was.
    EXPECT_EQ(PdbGetIdeFlags(p, app, &word), 521);
    EXPECT_EQ(word, 5);
    EXPECT_EQ(PdbSetIdeFlags(p, app, 0x41), 0);
    EXPECT_EQ(PdbGetIdeFlags(p, app, &word), 0);
    EXPECT_EQ(word, 0x41);
    int macro = PdbFindMacro(p, "OBJS")->id;
    EXPECT_EQ(PdbSetIdeFlags(p, macro, 1), 0);
    EXPECT_EQ(PdbGetIdeFlags(p, macro, &word), 514);
}

TEST(Targets, GarbageCollectionFreesWhatNothingUses)
{
    ScratchDir d("garbage");
    d.write("old.o", "x");
    ProjectHolder h(d / "app.mak");
    PdbProject *p = h.p;
    int app = rule(p, "app", "main.o");
    int main = rule(p, "main.o", "", "", PDB_RULE_NAMED);
    int orphanRule = rule(p, "orphan", "old.o");
    int old = rule(p, "old.o", "", "", PDB_RULE_NAMED);
    for (int id : {app, orphanRule})
        PdbResolveDependencies(p, id);
    // Membership in the root folder is what keeps app, and main.o stays because app lists it. The
    // orphan rule is in no folder and nothing lists it, so it goes, and old.o loses its only user.
    PdbAddFolderMember(p, p->rootFolder, app);
    char **paths = nullptr;
    int count = 0;
    PdbCollectGarbageTargets(p, &paths, &count);
    EXPECT_NE(PdbGetTarget(p, app), nullptr);
    EXPECT_NE(PdbGetTarget(p, main), nullptr);
    EXPECT_EQ(PdbGetTarget(p, orphanRule), nullptr);
    EXPECT_EQ(PdbGetTarget(p, old), nullptr);
    // The orphan rule isn't reported; the one path is that of old.o, whose file exists on disk.
    // The caller frees both the string and the array.
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(paths[0]), d / "old.o");
    EXPECT_NE(PdbGetFileInfo(p, (d / "old.o").c_str()), nullptr); // the word went back to a file object
    free(paths[0]);
    free(paths);
}
