// Merging another makefile into a project, and the folder lists of
// directory folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "editor_fake.h"
#include "pdb_test_support.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_merge.h"
#include "projectdb/pdb_workcopy.h"
#include "projectdb/pdb_writer.h"

namespace {

// The tests edit the exported makefile by literal text, so strings such as "CC = cc" or the tool
// rule here are also search keys in the edit() calls below. Both target ids, 0x400001 and
// 0x400002, lie below FirstUniqueId, 0x400010.
const char *projectText = "#\n#\tFile is generated automatically! Don't edit it!\n#\n"
                          "# %FirstUniqueId:\t0x400010\n"
                          "PROJECT_DIR = .\n\nIDE_WORKING_DIR = $(PROJECT_DIR)\n\n"
                          "CC = cc\n\nIDE_BLIND_CFLAGS = -I./\n\n"
                          "# %UniqueId:\t0x400001\n# %TreeIndex:\t0x1\napp :\tmain.o\n\tcc -o app main.o\n\n"
                          "# %UniqueId:\t0x400002\n# %TreeIndex:\t0x2\ntool :\ttool.o\n\tcc -o tool tool.o\n\n"
                          "# %ObjectFilesLinking\n# DO NOT DELETE\n\n";

// A project opened from projectText together with a makefile exported from it. A test changes the
// export with edit(), then merge() brings it back into the same project, so the differences the
// merge meets are the edits. The object owns the project and the list of removed files, and its
// destructor releases both.
struct Merged {
    ScratchDir dir{"merge"};
    PdbProject *p = nullptr;
    EditorFake fake;
    ScriptedQuestions questions;
    char **removed = nullptr;
    int count = 0;

    // header: lines put before the project's first macro, "@DIR@" standing
    // for the project directory.
    explicit Merged(std::vector<int> answers = {}, std::string header = "") : questions(std::move(answers))
    {
        // Each pass replaces the first placeholder left, and 5 is the length of "@DIR@".
        for (size_t at; (at = header.find("@DIR@")) != std::string::npos;)
            header.replace(at, 5, dir.path());
        std::string text = projectText;
        // The header goes after the leading comment block and before the first macro. The default
        // empty header leaves the text as it is.
        dir.write("app.mak", text.insert(text.find("PROJECT_DIR ="), header));
        p = PdbOpenProject((dir / "app.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(p, nullptr);
        fake.attach(p);
        PdbSetQuestionProc(p, ScriptedQuestions::proc, &questions);
        EXPECT_EQ(PdbPopulate(p, nullptr, nullptr), 0);
        EXPECT_EQ(PdbExportMakefile(p, (dir / "Makefile").c_str()), 0);
    }
    ~Merged()
    {
        // Without a merge count is 0 and removed is null, so both frees have nothing to do.
        for (int i = 0; i < count; i++)
            free(removed[i]);
        free(removed);
        PdbFreeProject(p);
        // Later tests start from the test binary directory, wherever the process stood while this
        // project was open.
        if (chdir(TARVEL_TEST_BINARY_DIR) != 0)
            perror("chdir");
    }
    // The exported makefile with one text replaced.
    void edit(const std::string &from, const std::string &to)
    {
        // ASSERT_NE returns from this function alone: a text that is not found is reported, and
        // the calling test goes on with the makefile unedited. Of several matches the first is
        // replaced.
        std::string text = readFile(dir / "Makefile");
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        dir.write("Makefile", text.replace(at, from.size(), to));
    }
    int merge() { return PdbMergeProject(p, (dir / "Makefile").c_str(), &removed, &count); }
    // The name must be that of an existing rule target, because the result of the search is used
    // without a check.
    std::string commands(const char *name) { return take(PdbGetTargetCommands(p, PdbFindRuleTarget(p, name)->id)); }
};

} // namespace

TEST(PdbMerge, IdenticalExportChangesNothing)
{
    Merged m;
    // The first write brings app.mak into the writer's own form. Without it the comparison at the
    // end would also show differences of layout that the merge did not cause.
    ASSERT_EQ(PdbWriteStable(m.p), 0);
    std::string before = readFile(m.dir / "app.mak");
    ASSERT_EQ(m.merge(), 0);
    EXPECT_EQ(m.count, 0);
    EXPECT_TRUE(m.questions.asked.empty());
    ASSERT_EQ(PdbWriteStable(m.p), 0);
    EXPECT_EQ(readFile(m.dir / "app.mak"), before);
}

TEST(PdbMerge, CommandsAndMacros)
{
    Merged m;
    // Extra blanks and a continued line split the command differently but leave its words alone.
    m.edit("\tcc -o app main.o", "\tcc   -o app \\\n\tmain.o");
    m.edit("\tcc -o tool tool.o", "\tgcc -o tool tool.o");
    m.edit("CC = cc", "CC = gcc\n\nNEWMACRO = 1");
    m.edit("IDE_BLIND_CFLAGS = -I./", "IDE_BLIND_CFLAGS = -I/elsewhere\n\nIDE_WORKING_DIR2 = x");
    ASSERT_EQ(m.merge(), 0);
    EXPECT_EQ(m.commands("app"), "cc -o app main.o"); // white space only: unchanged
    EXPECT_EQ(m.commands("tool"), "gcc -o tool tool.o");
    EXPECT_STREQ(PdbFindMacro(m.p, "CC")->value, "gcc");
    EXPECT_NE(PdbFindMacro(m.p, "NEWMACRO"), nullptr);
    // IDE_BLIND_CFLAGS keeps the project's value although the other makefile says -I/elsewhere,
    // while CC above takes the other file's value.
    EXPECT_STREQ(PdbFindMacro(m.p, "IDE_BLIND_CFLAGS")->value, "-I./");
    EXPECT_STREQ(PdbFindMacro(m.p, "IDE_WORKING_DIR")->value, (m.dir.path() + "/").c_str());
}

TEST(PdbMerge, MissingTargetIsAskedAbout)
{
    // Answer 1 keeps the target, answer 0 deletes it. Each round builds a fresh project, since a
    // merge changes the model.
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        Merged m({answer});
        // The file has to exist on disk for the deletion to have something to list.
        m.dir.write("tool", "binary");
        m.edit("tool :\ttool.o\n\tcc -o tool tool.o\n\n", "");
        m.edit("CC = cc\n\n", "");
        ASSERT_EQ(m.merge(), 0);
        // Two things are missing from the other makefile, tool and CC, yet one question is asked:
        // the macro goes without one.
        ASSERT_EQ(m.questions.asked.size(), 1u);
        EXPECT_EQ(m.questions.asked[0], "There is no target ^b'tool'^b in the file the merge is from.\n"
                                         "Delete this target and files?");
        std::vector<std::string> listed(m.removed, m.removed + m.count);
        bool toolListed = std::find(listed.begin(), listed.end(), m.dir / "tool") != listed.end();
        EXPECT_EQ(toolListed, answer == 0);
        EXPECT_EQ(PdbFindRuleTarget(m.p, "tool") != nullptr, answer != 0);
        EXPECT_EQ(PdbFindMacro(m.p, "CC"), nullptr); // gone from the other file
        EXPECT_NE(PdbFindMacro(m.p, "IDE_BLIND_CFLAGS"), nullptr);
    }
}

TEST(PdbMerge, UnreadableMakefileGives512)
{
    Merged m;
    // A makefile that can't be read must not count as one without targets. The error comes back
    // and tool is still in the project.
    EXPECT_EQ(PdbMergeProject(m.p, (m.dir / "none.mk").c_str(), &m.removed, &m.count), 512);
    EXPECT_NE(PdbFindRuleTarget(m.p, "tool"), nullptr);
}

TEST(PdbFolderLists, RemovedEntriesAreRememberedAndAddedBack)
{
    ScratchDir dir("lists");
    dir.mkdir("src");
    dir.write("src/a.c", "a");
    dir.write("src/b.c", "b");
    dir.write("app.mak", projectText);
    EditorFake fake;
    // Serves both sessions of the test: it opens app.mak, registers src as a directory folder that
    // is its own owner, and returns the folder's id. The second call follows PdbFreeProject, so
    // that session starts from what the first left on disk.
    auto openSrc = [&](PdbProject **p) {
        *p = PdbOpenProject((dir / "app.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(*p, nullptr);
        fake.attach(*p);
        PdbPopulate(*p, nullptr, nullptr);
        int f = PdbNewFolderRecord(*p, "src", nullptr, (dir / "src").c_str());
        PdbSetFolderKind(*p, f, PDB_FOLDER_DIRECTORY);
        PdbSetFolderOwner(*p, f, f);
        return f;
    };
    PdbProject *p = nullptr;
    int f = openSrc(&p);
    ASSERT_EQ(PdbScanDirectoryFolder(p, f, f), 0);
    // The member is looked up by name because its place depends on the scan. If b.c is not found,
    // b stays -1 and the assertion below stops the test.
    int b = -1;
    for (int i = 0; i < PdbGetFolder(p, f)->memberCount; i++)
        if (take(PdbGetObjectName(p, PdbGetFolderMember(p, f, i))) == "b.c")
            b = i;
    ASSERT_GE(b, 0);
    PdbRemoveFolderMemberAt(p, f, b);
    ASSERT_EQ(PdbWriteStable(p), 0);
    PdbFreeProject(p);
    // The removal is written to a side file next to the project, which the next session reads it
    // back from.
    EXPECT_NE(readFile(dir / ".app.tv_di").find("b.c"), std::string::npos);

    f = openSrc(&p);
    int n = 0;
    char **skip = PdbFolderSkipList(p, f, &n);
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(skip[0], "b.c");
    // One free releases the array; the names in it are not freed here.
    free(skip);
    ASSERT_EQ(PdbScanDirectoryFolder(p, f, f), 0);
    // src still holds a.c and b.c, but the scan passes over the removed b.c and leaves one member.
    EXPECT_EQ(PdbGetFolder(p, f)->memberCount, 1);

    // The answer 1 refuses the overwrite. The call then gives -1 with pdbError still 0, which
    // tells a refusal from a failure, and src/b.c keeps its old text.
    ScriptedQuestions no({1});
    PdbSetQuestionProc(p, ScriptedQuestions::proc, &no);
    dir.write("b.c", "new b");
    pdbError = 0;
    EXPECT_EQ(PdbAddFolderEntry(p, f, (dir / "b.c").c_str(), 'P', 0, nullptr), -1);
    EXPECT_EQ(pdbError, 0);
    EXPECT_EQ(no.asked, std::vector<std::string>{"Destination ^b'" + dir / "src/b.c" + "'^b exists, overwrite?"});
    EXPECT_EQ(readFile(dir / "src/b.c"), "b");
    EXPECT_GE(PdbAddFolderEntry(p, f, (dir / "src/b.c").c_str(), 'P', 4, nullptr), 0);
    // Adding b.c back takes it off the skip list, which is then empty and comes back as a null
    // pointer.
    EXPECT_EQ(PdbFolderSkipList(p, f, &n), nullptr);
    EXPECT_EQ(PdbGetFolder(p, f)->memberCount, 2);

    // Ignored names come before removed ones and keep a rescan from them.
    EXPECT_EQ(PdbAddFolderIgnore(p, f, "a.c"), 0);
    // After the rescan a.c was the one member and b.c was added behind it, so index 1 is b.c.
    PdbRemoveFolderMemberAt(p, f, 1);
    skip = PdbFolderSkipList(p, f, &n);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(skip[0], "a.c");
    EXPECT_STREQ(skip[1], "b.c");
    free(skip);
    ASSERT_EQ(PdbScanDirectoryFolder(p, f, f), 0);
    // When its name was ignored a.c was still a member; the rescan drops it, and b.c stays out as
    // removed.
    EXPECT_EQ(PdbGetFolder(p, f)->memberCount, 0);
    EXPECT_EQ(PdbAddFolderIgnore(p, p->rootFolder, "x"), 514);
    PdbFreeProject(p);
    if (chdir(TARVEL_TEST_BINARY_DIR) != 0)
        perror("chdir");
}

TEST(PdbFolderLists, MakefileFolderListsTheRulesOfItsMakefile)
{
    ScratchDir dir("mkfolder");
    dir.mkdir("sub");
    dir.write("sub/Makefile", "all: prog\nprog: prog.c\n\tcc -o prog prog.c\nclean::\n\trm -f prog\n");
    dir.write("app.mak", projectText);
    PdbProject *p = PdbOpenProject((dir / "app.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    int f = PdbNewFolderRecord(p, "Makefile", nullptr, (dir / "sub/Makefile").c_str());
    PdbSetFolderKind(p, f, PDB_FOLDER_MAKEFILE);
    ASSERT_EQ(PdbReadMakefileFolder(p, f), 0);
    std::vector<std::string> names;
    for (int i = 0; i < PdbGetFolder(p, f)->memberCount; i++)
        names.push_back(take(PdbGetObjectName(p, PdbGetFolderMember(p, f, i))));
    // The members follow the order of the rules, and the double-colon clean counts too. prog.c is
    // a prerequisite without a rule, so it is not listed.
    EXPECT_EQ(names, (std::vector<std::string>{"all", "prog", "clean"}));
    // Names are taken relative to the makefile's own directory, giving sub/prog, while the
    // project's working directory stays where it was.
    EXPECT_STREQ(PdbGetFileName(p, PdbGetFolderMember(p, f, 1)), (dir / "sub/prog").c_str());
    EXPECT_STREQ(p->workingDir, (dir.path() + "/").c_str());

    unlink((dir / "sub/Makefile").c_str());
    PdbClearErrorDetail();
    EXPECT_EQ(PdbReadMakefileFolder(p, f), 521);
    // A failed read empties the folder, so the three members read before do not linger.
    EXPECT_EQ(PdbGetFolder(p, f)->memberCount, 0);
    PdbClearErrorDetail();
    PdbFreeProject(p);
    if (chdir(TARVEL_TEST_BINARY_DIR) != 0)
        perror("chdir");
}

// A dropped target's files are those of its working copy and its stable
// file, as every other list of a target's files has them.
TEST(PdbMerge, DroppedTargetListsWorkingAndStableFiles)
{
    Merged m({0}, "# %UseWorkingDir:\t@DIR@/work\n#\n");
    ASSERT_EQ(PdbUsesWorkingDir(m.p), 1);
    m.edit("tool :\ttool.o\n\tcc -o tool tool.o\n\n", "");
    m.dir.write("tool", "stable");
    m.dir.mkdir("work");
    m.dir.write("work/tool", "working");
    ASSERT_EQ(m.merge(), 0);
    std::vector<std::string> listed(m.removed, m.removed + m.count);
    // The stable file comes first because "tool" sorts before "work/tool".
    EXPECT_EQ(listed, (std::vector<std::string>{m.dir / "tool", m.dir / "work/tool"})); // sorted
}
