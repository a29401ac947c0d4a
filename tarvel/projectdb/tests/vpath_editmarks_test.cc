// vpath directives and prerequisite resolution; edit marks.
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "pdb_test_support.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_editmarks.h"
#include "projectdb/pdb_reader.h"
#include "projectdb/pdb_vpath.h"

namespace {

// The first existing file along a ':'-separated path, seen from the
// current directory, as the project editor answers it.
const char *findAlong(const char *name, const char *searchPath)
{
    // The result lives in a static string, so the returned pointer outlives the call; the next
    // successful lookup overwrites it, and a caller that needs two answers has to copy the first.
    static std::string found;
    std::string path = searchPath;
    size_t start = 0;
    // The bound includes path.size() because a trailing colon leaves start exactly at the end,
    // where substr still gives an empty string. For ":src:gen" the passes yield an empty entry,
    // then "src" (start 1, colon 4), then "gen" (start 5, no further colon).
    while (start <= path.size()) {
        size_t colon = path.find(':', start);
        std::string dir = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Empty entries are skipped; otherwise "/" + name would be looked up in the root
        // directory. They do occur, since the search paths checked in this file begin with a
        // colon.
        if (!dir.empty() && fileExists(dir + "/" + name)) {
            found = dir + "/" + name;
            return found.c_str();
        }
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return nullptr;
}

// Loads a makefile text into a project, installs findAlong as the editor's path lookup and moves
// the process into the scratch directory. The hooks and the current directory belong to the whole
// process, so the destructor puts both back for the tests that follow. dir is the first member and
// is destroyed after the destructor body, when the process has already left it.
struct VpathProject {
    ScratchDir dir{"vpath"};
    PdbProject *p = nullptr;
    char cwd[4096];
    // Copied by the member initialiser, hence before the constructor body changes findPath.
    PdbEditorHooks saved = pdbEditorHooks;
    explicit VpathProject(const std::string &text)
    {
        // The destructor needs some directory to return to, so a failed getcwd falls back to the
        // test's build directory.
        if (!getcwd(cwd, sizeof cwd))
            snprintf(cwd, sizeof cwd, "%s", TARVEL_TEST_BINARY_DIR);
        dir.write("v.mak", text);
        p = PdbCreateProjectRecord((dir / "v.mak").c_str());
        // The search for prerequisites depends on this flag;
        // NothingSearchedOutsideTheLoadNormalisation clears it again and gets the names back
        // unchanged.
        p->stateFlags |= PDB_STATE_PLAIN;
        EXPECT_EQ(PdbReadMakefile(p, (dir / "v.mak").c_str()), 0) << take(PdbGetErrorDetail());
        PdbExpandVpath(p);
        pdbEditorHooks.findPath = findAlong;
        // findAlong joins relative entries such as "src" with the name and leaves them relative,
        // so they lead to the test's files only while the scratch directory is current.
        EXPECT_EQ(chdir(dir.path().c_str()), 0);
    }
    ~VpathProject()
    {
        pdbEditorHooks = saved;
        PdbFreeProject(p);
        EXPECT_EQ(chdir(cwd), 0);
    }
    // Resolves the named target and returns its prerequisite text as it stands afterwards. The
    // name must belong to a target of the makefile, as the lookup is dereferenced directly. The
    // target is fetched a second time so that the answer does not rest on t staying valid across
    // the resolve.
    std::string prerequisites(const char *name)
    {
        PdbTarget *t = PdbFindRuleTarget(p, name);
        PdbResolveTargetFiles(p, t->id);
        return PdbFindRuleTarget(p, name)->prerequisites;
    }
};

} // namespace

TEST(Vpath, SearchPathJoinsMatchingEntriesThenVpath)
{
    PdbProject *p = PdbCreateProjectRecord("/tmp/pdbvp/x.mak");
    PdbSetVpath(p, strdup("%.c"), strdup("src inc"));
    PdbSetVpath(p, strdup("%.h"), strdup(" hdr "));
    PdbSetVpath(p, strdup("%.c"), strdup("more:extra"));
    // Both "%.c" settings contribute, in the order they were made: setting a pattern again adds to
    // it. Blanks and colons both separate directories, so "src inc" and "more:extra" give four
    // entries, each with a colon in front, and the VPATH value "gen" comes last.
    EXPECT_EQ(take(PdbVpathSearchPath("a.c", "gen", p->vpath)), ":src:inc:more:extra:gen");
    // The blanks around "hdr" produce no empty entries, and a null VPATH value adds nothing.
    EXPECT_EQ(take(PdbVpathSearchPath("a.h", nullptr, p->vpath)), ":hdr");
    EXPECT_EQ(take(PdbVpathSearchPath("a.o", nullptr, p->vpath)), "");
    // A pattern alone empties its entries; nothing alone empties the list.
    PdbSetVpath(p, strdup("%.c"), strdup("   "));
    EXPECT_EQ(take(PdbVpathSearchPath("a.c", nullptr, p->vpath)), "");
    // Emptying "%.c" leaves the entries of the other pattern in place.
    EXPECT_EQ(take(PdbVpathSearchPath("a.h", nullptr, p->vpath)), ":hdr");
    PdbSetVpath(p, nullptr, nullptr);
    EXPECT_EQ(p->vpath, nullptr);
    PdbFreeProject(p);
}

TEST(Vpath, PrerequisitesFoundAlongVpathAndVpathMacro)
{
    // The constructor reads the makefile before the source files below exist. That is enough,
    // because the lookup takes place when prerequisites() resolves the target.
    VpathProject v("VPATH = gen\nvpath %.c src\napp: main.c util.c xmain.c local.c\n\tcc -o $@ $^\n");
    v.dir.mkdir("src");
    v.dir.mkdir("gen");
    // main.c is reached through the vpath directive for "%.c", util.c through the VPATH macro,
    // since src holds no util.c.
    v.dir.write("src/main.c", "");
    v.dir.write("gen/util.c", "");
    // The name ends in "main.c", so replacing main.c by mere substring would turn this word into
    // "xsrc/main.c".
    v.dir.write("gen/xmain.c", "");
    v.dir.write("local.c", "");
    // This second local.c lies where the "%.c" directive points, yet the one in the current
    // directory has to win.
    v.dir.write("src/local.c", "");
    // Found words replace their whole-word occurrence; a file that exists
    // as named is never searched.
    EXPECT_EQ(v.prerequisites("app"), "src/main.c gen/util.c gen/xmain.c local.c");
}

TEST(Vpath, NothingSearchedOutsideTheLoadNormalisation)
{
    VpathProject v("vpath %.c src\napp: main.c\n");
    v.dir.mkdir("src");
    v.dir.write("src/main.c", "");
    // The directive is loaded and src/main.c exists, so the cleared flag is the one thing that
    // keeps main.c from becoming src/main.c.
    v.p->stateFlags &= ~PDB_STATE_PLAIN;
    EXPECT_EQ(v.prerequisites("app"), "main.c");
}

TEST(Vpath, ImplicitDependenciesMarkTheirIncludeFiles)
{
    PdbProject *p = PdbCreateProjectRecord("/tmp/pdbvp/x.mak");
    PdbTarget *deps = PdbCreateTargets(p, "ImplicitDependencies", "inc/a.h /usr/include/stdio.h", nullptr,
                                       PDB_RULE_DEPLINE);
    // The project refers to its implicit dependencies by target id; this assignment gives the
    // target that role before it is resolved.
    p->implicitDependencies = deps->id;
    PdbResolveTargetFiles(p, deps->id);
    PdbTarget *a = PdbFindRuleTarget(p, "inc/a.h");
    PdbTarget *s = PdbFindRuleTarget(p, "/usr/include/stdio.h");
    // The test created neither header as a target of its own. The assertion also stops the test
    // before a null result is dereferenced below.
    ASSERT_TRUE(a && s);
    // Masking with both bits and comparing with both demands that each is set, while other flags
    // stay free to vary.
    EXPECT_EQ(a->flags & (PDB_TARGET_REVCTL | PDB_TARGET_PROJECT_FILE), PDB_TARGET_REVCTL | PDB_TARGET_PROJECT_FILE);
    // This header is named by an absolute path outside /tmp/pdbvp, so it does not count as a
    // project file.
    EXPECT_EQ(s->flags & PDB_TARGET_PROJECT_FILE, 0);
    PdbFreeProject(p);
}

TEST(EditMarks, MarksAndMemberRecords)
{
    PdbProject *p = PdbCreateProjectRecord("/tmp/pdbem/x.mak");
    int macro = PdbDefineMacro("SRCS", "a.c b.c", 0, p);
    int target = PdbCreateTargets(p, "app", "a.o b.o", nullptr, PDB_RULE_SINGLE)->id;
    EXPECT_EQ(PdbCurrentUser(), nullptr);
    EXPECT_EQ(PdbSetEditMark(p, macro, "ann", PDB_EDIT_DELETE), 0);
    // A second mark on the same member replaces the first as a whole: the user changes from ann to
    // bob along with the bit.
    EXPECT_EQ(PdbSetEditMark(p, macro, "bob", PDB_EDIT_INSERT), 0);
    const char *user = nullptr;
    EXPECT_EQ(PdbGetEditMark(p, macro, &user), PDB_EDIT_INSERT); // the other bit is cleared
    EXPECT_STREQ(user, "bob");
    // A folder id cannot carry an edit mark and is refused as a bad id.
    EXPECT_EQ(PdbSetEditMark(p, PdbGetRootFolder(p), "x", PDB_EDIT_INSERT), PDB_ERR_BAD_ID);
    // As a member, a macro is written as a reference and a target by its bare name.
    EXPECT_EQ(take(PdbMemberText(p, macro)), "$(SRCS)");
    EXPECT_EQ(take(PdbMemberText(p, target)), "app");
    // Both marks above went to the macro, so the target is unmarked when its visibility is asked.
    EXPECT_EQ(PdbIsVisibleToUser(p, target), 1);

    // Records of members that left the text are dropped before a write.
    PdbAddMemberEdit(p, target, "ann", "a.o", PDB_EDIT_DELETE);
    // "gone.o" is not in the prerequisites "a.o b.o", which makes this the one record of the
    // target that pruning has to drop.
    PdbAddMemberEdit(p, target, "ann", "gone.o", PDB_EDIT_INSERT);
    PdbAddMemberEdit(p, macro, "bob", "b.c", PDB_EDIT_INSERT);
    PdbPruneMemberEdits(p, target);
    PdbTarget *t = PdbGetTarget(p, target);
    ASSERT_NE(t->memberEdits, nullptr);
    EXPECT_STREQ(t->memberEdits->word, "a.o");
    EXPECT_EQ(t->memberEdits->next, nullptr);
    // An emptied macro has no words left, so the record for b.c loses its member and the list
    // becomes null.
    PdbSetMacro(p, "SRCS", "");
    PdbPruneMemberEdits(p, macro);
    EXPECT_EQ(PdbGetMacro(p, macro)->userEdits, nullptr);
    PdbFreeProject(p);
}

#include "model_dump.h"
#include "projectdb/pdb_writer.h"

namespace {

// Boils the model dump down to the lines that carry edit marks or member records, keeping the
// first two words and everything from the first marker on. Tests can then compare marks without
// depending on the other fields of the dump.
std::string marksOf(PdbProject *p)
{
    std::string dump, out;
    PdbDumpModel(p, &dump);
    std::istringstream in(dump);
    for (std::string line; std::getline(in, line);) {
        size_t at = line.find(" mark=");
        size_t member = line.find(" member=");
        if (at == std::string::npos && member == std::string::npos)
            continue;
        // The nested find locates the second space, the end of the second word. npos is the
        // largest size_t, so std::min picks the marker that is present when the other is absent,
        // and the earlier one when both are.
        out += line.substr(0, line.find(' ', line.find(' ') + 1)) + line.substr(std::min(at, member)) + "\n";
    }
    return out;
}

} // namespace

TEST(EditMarks, CarriedThroughAWrite)
{
    ScratchDir dir("marks");
    // Marks stand in front of the section they belong to, and each member record names a user and
    // a word. Of dora's two records b.o is a prerequisite of app and gone.o is not.
    dir.write("m.mak", "# %ShowInProject\n# %UserDoInsert:\t ann\nSRCS = a.c b.c\n# %UserDoDeleteDep:\tbob b.c\n\n"
                       "# %UserDoDelete:\t carl\napp: a.o b.o\n\tcc -o $@ a.o b.o\n\n"
                       "# %UserDoInsertDep:\tdora b.o\n# %UserDoInsertDep:\tdora gone.o\n\n");
    PdbProject *p = PdbCreateProjectRecord((dir / "m.mak").c_str());
    ASSERT_EQ(PdbReadMakefile(p, (dir / "m.mak").c_str()), 0) << take(PdbGetErrorDetail());
    // Reading keeps both of dora's records, the later one first; gone.o drops out with the write,
    // not with the load.
    EXPECT_EQ(marksOf(p), "macro SRCS mark=insert:ann member=delete:bob:b.c\n"
                          "target app mark=delete:carl member=insert:dora:gone.o member=insert:dora:b.o\n");
    ASSERT_EQ(PdbWriteStable(p), 0) << take(PdbGetErrorDetail());
    // A second project reads the written file, so the marks compared next come from the text on
    // disk and not from p's memory.
    PdbProject *q = PdbCreateProjectRecord((dir / "m.mak").c_str());
    ASSERT_EQ(PdbReadMakefile(q, (dir / "m.mak").c_str()), 0) << readFile(dir / "m.mak");
    // The record of the member that is no prerequisite any more is gone.
    EXPECT_EQ(marksOf(q), "macro SRCS mark=insert:ann member=delete:bob:b.c\n"
                          "target app mark=delete:carl member=insert:dora:b.o\n")
        << readFile(dir / "m.mak");
    PdbFreeProject(p);
    PdbFreeProject(q);
}
