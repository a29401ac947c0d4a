// New sources and headers brought in by the user: where they go, the type
// check, and the makefile make reads afterwards.
#include <gtest/gtest.h>

#include <string>

#include "pdb_test_support.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_sources.h"
#include "projectdb/pdb_workcopy.h"
#include "projectdb/pdb_writer.h"

namespace {

// Builds an in-memory project in a scratch directory, with a C to OBJ to EXE conversion chain and
// one program target, so that each test starts from the same graph. Member order matters: dir is
// constructed before p, whose initializer needs the path, and is destroyed only after the
// destructor body has freed the project.
struct SourceProject {
    ScratchDir dir{"addsrc"};
    PdbProject *p = PdbCreateProjectRecord((dir / "app.mak").c_str());
    int app = -1;
    SourceProject()
    {
        // C sources are compiled to objects that are linked into programs.
        int c = PdbTypeId(p, "C"), obj = PdbTypeId(p, "OBJ"), exe = PdbTypeId(p, "EXE");
        // Parallel arrays, one conversion per index: entry 0 turns C into OBJ with the compile
        // command and the .c.o rule, entry 1 turns OBJ into EXE with an empty command and no rule
        // name.
        int from[] = {c, obj}, to[] = {obj, exe};
        char compile[] = "$(CC) -c $< -o $@", link[] = "";
        char rule[] = ".c.o";
        char *commands[] = {compile, link}, *names[] = {rule, nullptr};
        PdbBuildConversionGraph(p, from, to, commands, names, 2);
        const char *typeNames[] = {"C", "INC", "OBJ"};
        // Matched by position with typeNames. OBJ gets no flags, which the header refusal case
        // below relies on.
        int flags[] = {7, 5, 0};
        PdbSetTypeFlags(p, typeNames, flags, 3);
        PdbTarget *t = PdbCreateTargets(p, "app", "", "\t$(CC) -o $@ $^", PDB_RULE_SINGLE);
        t->type = exe;
        app = t->id;
        PdbEnsureSpecialFolders(p);
    }
    ~SourceProject() { PdbFreeProject(p); }
};

} // namespace

TEST(AddSource, SourceOfATargetIsBuiltIntoItAndMakeAgrees)
{
    SourceProject s;
    s.dir.write("main.c", "int main(void) { return 0; }\n");
    int id = PdbAddSource(s.p, s.app, (s.dir / "main.c").c_str(), nullptr, PDB_ADD_NO_REVCTL | PDB_ADD_NO_HEADER, 3,
                          "C");
    ASSERT_GE(id, 0) << take(PdbErrorText(pdbError));
    EXPECT_STREQ(PdbGetTarget(s.p, id)->name, "main.c");
    EXPECT_EQ(PdbGetTarget(s.p, id)->flags & PDB_TARGET_REVCTL, 0);
    // The save has to come before make runs, because make reads app.mak from disk and not the
    // project in memory.
    ASSERT_EQ(PdbSave(s.p), 0);
    // With -n make only prints the commands, so nothing is compiled; stderr is merged in so that a
    // make error shows up in the failure text.
    std::string out = commandOutput("cd '" + s.dir.path() + "' && make -n -f app.mak app 2>&1");
    EXPECT_NE(out.find("-c main.c -o main.o"), std::string::npos) << out << readFile(s.dir / "app.mak");
    // The prerequisite that $^ expands to is main.o, not main.c, so the source reaches the program
    // through the conversion chain.
    EXPECT_NE(out.find("-o app main.o"), std::string::npos) << out;
}

TEST(AddSource, TypeChecksRefuseWithError518)
{
    SourceProject s;
    s.dir.write("x.c", "\n");
    s.dir.write("x.h", "\n");
    int includes = PdbGetIncludesFolder(s.p);
    ASSERT_GT(includes, 0);
    struct Case {
        bool header;
        int parent;
        const char *file, *type;
        bool added;
    } cases[] = {
        {false, includes, "x.c", "C", false}, // sources do not go into the includes folder
        {true, s.app, "x.h", "OBJ", false},   // a type that is not editable is no header
        {true, s.app, "x.h", "INC", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.type);
        // Cleared for each case so that an error code left by an earlier refusal cannot satisfy
        // the check below.
        pdbError = 0;
        int id = c.header ? PdbAddHeader(s.p, c.parent, (s.dir / c.file).c_str(), nullptr, 1, 3, c.type)
                          : PdbAddSource(s.p, c.parent, (s.dir / c.file).c_str(), nullptr, 1, 3, c.type);
        if (c.added) {
            EXPECT_GE(id, 0) << take(PdbErrorText(pdbError));
            // The header was added with the program as parent, yet it must be found among the
            // members of the includes folder.
            EXPECT_GE(PdbFolderMemberIndex(s.p, includes, id), 0);
        } else {
            EXPECT_EQ(id, -1);
            EXPECT_EQ(pdbError, PDB_ERR_FILE_TYPE);
        }
    }
}

// Words of a rule's prerequisites that name nothing the project knows (a
// header only make finds) stay where they were when children are added,
// reordered or removed; a removed child goes.
TEST(AddSource, PrerequisitesTheProjectDoesNotKnowStayThroughChildChanges)
{
    ScratchDir dir("unknownpre");
    dir.write("app.mak", "app: one two\n\tcat one two > app\n\none:\n\ttouch one\n\ntwo:\n\ttouch two\n\n"
                         "three:\n\ttouch three\n");
    PdbProject *p = PdbOpenProject((dir / "app.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    PdbTarget *app = PdbFindRuleTarget(p, "app");
    ASSERT_NE(app, nullptr);
    int appId = app->id;
    // The old string is released with free, so its replacement comes from strdup and stays on the
    // same heap.
    free(app->prerequisites);
    app->prerequisites = strdup("lead.h one config.h two");
    PdbResolveDependencies(p, appId);
    // Four words but two children: only one and two have rules in the makefile.
    ASSERT_EQ(PdbGetTarget(p, appId)->depCount, 2);
    int three = PdbFindRuleTarget(p, "three")->id;
    ASSERT_EQ(PdbInsertChild(p, appId, three), 0);
    EXPECT_STREQ(PdbGetTarget(p, appId)->prerequisites, "lead.h one config.h two three");
    // Indexes count children, not words: one, two, three becomes two, one, three, while lead.h
    // stays in front and config.h still follows one.
    int order[] = {1, 0, 2};
    ASSERT_EQ(PdbReorderChildren(p, appId, order, 3), 0);
    EXPECT_STREQ(PdbGetTarget(p, appId)->prerequisites, "lead.h two one config.h three");
    // Child 1 is now one, since lead.h is not counted; config.h outlives it and ends up behind
    // three.
    ASSERT_EQ(PdbRemoveChildAt(p, appId, 1), 0);
    EXPECT_STREQ(PdbGetTarget(p, appId)->prerequisites, "lead.h two three config.h");
    PdbFreeProject(p);
}
