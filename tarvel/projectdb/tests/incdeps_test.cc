// Include dependencies collected through brev_langs.so from the test's
// installation root, written as dependency lines of the object files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pdb_test_support.h"
#include "projectdb/pdb_deps.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_writer.h"

namespace {

// File types by suffix: c → module "C", java → "java"; include options -Iinc.
struct TypeHooks {
    // Copied before the constructor body changes the shared pdbEditorHooks; the destructor puts
    // this copy back, so later tests see the hooks as they were.
    PdbEditorHooks saved = pdbEditorHooks;
    TypeHooks()
    {
        pdbEditorHooks.languageModuleForType = [](ProjectWindow *, const char *type) -> const char * {
            if (!strcmp(type, "c"))
                return "C";
            if (!strcmp(type, "java"))
                return "java";
            return nullptr;
        };
        pdbEditorHooks.includeFlagsForType = [](ProjectWindow *, const char *) -> char * {
            // Holds both spellings, -Iinc and -I with a separate word, in a heap copy.
            return strdup("-I- -Iinc -I /usr/include");
        };
    }
    ~TypeHooks() { pdbEditorHooks = saved; }
};

// A C project: two sources sharing a header that includes another; two
// headers that include each other; a header found through -Iinc.
struct CProject {
    ScratchDir dir{"deps"};
    ProjectHolder h{dir / "app.mak"};
    // Ids of the two source targets and of libapp.a; app has to be set before source() runs, which
    // stores it as linkedInto.
    int main = -1, util = -1, app = -1;
    CProject()
    {
        dir.mkdir("inc");
        // common.h lies in inc and not beside main.c, so it is found only through -Iinc.
        dir.write("main.c", "#include \"common.h\"\n#include <stdio.h>\n#include \"loop_a.h\"\n");
        dir.write("util.c", "#include \"common.h\"\n");
        dir.write("inc/common.h", "#include \"nested.h\"\n");
        dir.write("inc/nested.h", "/* leaf */\n");
        dir.write("inc/loop_a.h", "#ifndef LOOP_A\n#define LOOP_A\n#include \"loop_b.h\"\n#endif\n");
        dir.write("inc/loop_b.h", "#ifndef LOOP_B\n#define LOOP_B\n#include \"loop_a.h\"\n#endif\n");
        dir.write("Other.java", "import x;\n");
        PdbProject *p = h.p;
        PdbInitSuffixTables();
        PdbBuildConversionsFromRules(p);
        // The project's own rule: other tests may change the global one.
        PdbSetConversion(p, "c", "o", "$(CC) -c -o $@ $< $(CFLAGS)", ".c.o");
        PdbTarget *all = PdbCreateTargets(p, "ImplicitDependencies", "", "", PDB_RULE_DEPLINE);
        // Collection gathers the headers of all sources in this target, so the project has to know
        // its id first.
        p->implicitDependencies = all->id;
        app = PdbCreateTargets(p, "libapp.a", "main.o util.o", "\tar rcs $@ $^", PDB_RULE_SINGLE)->id;
        main = source("main.c", "main.o");
        util = source("util.c", "util.o");
        PdbResolveDependencies(p, app);
        PdbTarget *java = PdbCreateTargets(p, "Other.java", nullptr, nullptr, PDB_RULE_NAMED);
        java->targetClass = PDB_CLASS_SOURCE;
        java->type = PdbTypeId(p, "java");
    }
    // Makes the source target and the object target built from it, and ties them by id. The id
    // returned is that of the source, so collecting for c.util means util.c, though the lines that
    // change belong to util.o.
    int source(const char *name, const char *object)
    {
        PdbProject *p = h.p;
        PdbTarget *s = PdbCreateTargets(p, name, nullptr, nullptr, PDB_RULE_NAMED);
        s->targetClass = PDB_CLASS_SOURCE;
        s->type = PdbTypeId(p, "c");
        int id = s->id;
        PdbTarget *o = PdbCreateTargets(p, object, name, nullptr, PDB_RULE_NAMED);
        o->targetClass = PDB_CLASS_OBJECT;
        o->data.object.source = id;
        o->data.object.linkedInto = app;
        PdbResolveDependencies(p, o->id);
        return id;
    }
    // A name can have several targets: main.o has its rule from source() and, after a collection,
    // a dependency line too. The kind picks between them; an empty string means a target without
    // prerequisites, "(none)" no such target.
    std::string prerequisites(const char *name, int kind)
    {
        int n = 0;
        int *ids = PdbFindTargets(h.p, name, &n);
        for (int i = 0; i < n; i++)
            if (PdbTarget *t = PdbGetTarget(h.p, ids[i]); t && t->ruleKind == kind)
                return t->prerequisites ? t->prerequisites : "";
        return "(none)";
    }
};

// The C project with the plug-in of the test's installation root.
class PdbIncludeDependencies : public ::testing::Test {
protected:
    void SetUp() override { PdbSetLanguageModulesRoot(TARVEL_TEST_ROOT); }
    // Members are built in this order and destroyed in reverse, so the hooks are in place before
    // the project is built and stay until it is gone.
    TypeHooks hooks;
    CProject c;
    PdbProject *p = c.h.p;
};

} // namespace

TEST_F(PdbIncludeDependencies, NestedIncludesBecomeDependencyLines)
{
    ASSERT_EQ(PdbCollectImplicitDependencies(p, -1), 0);
    // The last include of main.c comes first, each header followed by what it includes: loop_a.h,
    // loop_b.h, then common.h, nested.h. The loop ends with loop_a.h listed once, and stdio.h does
    // not appear.
    EXPECT_EQ(c.prerequisites("main.o", PDB_RULE_DEPLINE), "inc/loop_a.h inc/loop_b.h inc/common.h inc/nested.h");
    EXPECT_EQ(c.prerequisites("util.o", PDB_RULE_DEPLINE), "inc/common.h inc/nested.h");
    // A header included from both sources is listed once.
    EXPECT_EQ(std::string(PdbGetTarget(p, p->implicitDependencies)->prerequisites),
              "inc/common.h inc/nested.h inc/loop_a.h inc/loop_b.h");
    EXPECT_EQ(c.prerequisites("Other.class", PDB_RULE_DEPLINE), "(none)");
    ASSERT_EQ(PdbSave(p), 0);
    std::string stable = readFile(c.dir / "app.mak");
    // Searching starts at the DO NOT DELETE mark, so the ordinary rules above it cannot satisfy
    // the check.
    for (const char *line : {"\nmain.o :\tinc/loop_a.h\\\n\tinc/loop_b.h\\\n\tinc/common.h\\\n\tinc/nested.h\n",
                             "\nutil.o :\tinc/common.h\\\n\tinc/nested.h\n"})
        EXPECT_NE(stable.find(line, stable.find("# DO NOT DELETE\n")), std::string::npos) << stable;
    // make rebuilds what a changed header affects.
    std::string build = "cd '" + c.dir.path() + "' && make -f app.wrk CFLAGS=-Iinc libapp.a >/dev/null 2>&1";
    // main.o has to be built first: only then does the non-zero status of make -q below come from
    // the touched nested.h, not from a missing file.
    ASSERT_EQ(system(build.c_str()), 0);
    std::string question = "cd '" + c.dir.path() + "' && touch inc/nested.h && make -q -f app.wrk main.o";
    EXPECT_NE(system(question.c_str()), 0);

    // One target: only its lines change, ImplicitDependencies keeps the rest.
    c.dir.write("util.c", "#include \"nested.h\"\n");
    ASSERT_EQ(PdbCollectImplicitDependencies(p, c.util), 0);
    EXPECT_EQ(c.prerequisites("util.o", PDB_RULE_DEPLINE), "inc/nested.h");
    EXPECT_EQ(c.prerequisites("main.o", PDB_RULE_DEPLINE), "inc/loop_a.h inc/loop_b.h inc/common.h inc/nested.h");
    // common.h stays in the whole list because main.c still includes it.
    EXPECT_NE(std::string(PdbGetTarget(p, p->implicitDependencies)->prerequisites).find("inc/common.h"),
              std::string::npos);
}

TEST_F(PdbIncludeDependencies, PluginComesFromTheInstallationRootOnly)
{
    PdbSetLanguageModulesRoot(nullptr); // $TARVEL as the process started with it
    std::string saved = getenv("TARVEL") ? getenv("TARVEL") : "";
    // The environment and the project's macro now both name a directory that does not exist; since
    // collection still works, neither decides where the plug-in is found.
    setenv("TARVEL", "/nonexistent", 1);
    PdbSetMacro(p, "TARVEL", "/nonexistent");
    EXPECT_EQ(PdbCollectImplicitDependencies(p, -1), 0);
    EXPECT_EQ(c.prerequisites("util.o", PDB_RULE_DEPLINE), "inc/common.h inc/nested.h");
    setenv("TARVEL", saved.c_str(), 1);
}

TEST_F(PdbIncludeDependencies, RebuildDropsLinesNoLongerProduced)
{
    ASSERT_EQ(PdbCollectImplicitDependencies(p, -1), 0);
    c.dir.write("util.c", "int x;\n");
    EXPECT_EQ(PdbRebuildDependencies(p), 0);
    // The line is gone altogether, not left with an empty list. The check below also shows that
    // the rebuild writes app.wrk without a PdbSave.
    EXPECT_EQ(c.prerequisites("util.o", PDB_RULE_DEPLINE), "(none)");
    EXPECT_NE(readFile(c.dir / "app.wrk").find("main.o :\tinc/loop_a.h"), std::string::npos);
}

TEST_F(PdbIncludeDependencies, WithoutThePluginNothingIsCollected)
{
    ScratchDir empty("noplugin");
    PdbSetLanguageModulesRoot(empty.path().c_str());
    int before = p->targetCount;
    EXPECT_EQ(PdbCollectImplicitDependencies(p, -1), 521);
    EXPECT_EQ(p->targetCount, before);
    EXPECT_EQ(c.prerequisites("main.o", PDB_RULE_DEPLINE), "(none)");
    // The root setting outlasts this test, while the directory it names goes away with it.
    PdbSetLanguageModulesRoot(nullptr);
}
