// Folders: logical folders, scans, loops, propagation and make commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor_fake.h"
#include "pdb_test_support.h"

namespace {

// Walks the positions until the lookup turns negative, then sorts, so that callers do not depend
// on the order in which a directory is read.
std::vector<std::string> memberNames(PdbProject *p, int folder)
{
    std::vector<std::string> out;
    for (int i = 0; PdbGetFolderMember(p, folder, i) >= 0; i++) {
        std::string name = take(PdbGetObjectName(p, PdbGetFolderMember(p, folder, i)));
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
        out.push_back(name.substr(name.rfind('/') + 1));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The words /bin/sh makes of a command line (its first word replaced).
std::string shellWords(std::string cmd)
{
    // The four characters replaced are "make". printf repeats its format for each argument, so
    // every word the shell sees ends up in its own brackets.
    cmd.replace(0, 4, "printf '[%s]'");
    return commandOutput(cmd);
}

} // namespace

TEST(Folders, LogicalFoldersAndLoops)
{
    EditorFake editor;
    ProjectHolder h;
    PdbProject *p = h.p;
    // Parent 0 puts the folder at the top level, where it gets a tree index and a unique id at
    // once.
    int a = PdbAddFolder(p, "A", 0);
    ASSERT_GT(a, 0);
    EXPECT_EQ(PdbGetTreeIndex(p, a), 1);
    EXPECT_EQ(p->topLevel[0], a);
    EXPECT_NE(PdbFindUniqueId(p, a), 0);
    int b = PdbAddFolder(p, "B", a);
    ASSERT_GT(b, 0);
    // Empties the detail text first, so that what is read below comes from the refused call.
    PdbClearErrorDetail();
    // B already lies in A, so putting A into B would close a loop. The call names the loop and
    // leaves B without members.
    EXPECT_EQ(PdbAddFolderMember(p, b, a), 521);
    EXPECT_EQ(take(PdbGetErrorDetail()), "Loop in folders: A -> B -> A");
    EXPECT_EQ(PdbGetFolder(p, b)->memberCount, 0);
    EXPECT_EQ(PdbAddFolder(p, "X", PdbMakeId(PDB_KIND_FOLDER, 40)), 521);

    // Inserts are queued at every place the folder is shown.
    int m = PdbSetMacro(p, "LIBS", "-lm");
    // B now shows in two places, under A and directly under the root.
    PdbAddFolderMember(p, p->rootFolder, b);
    PdbFlushChanges(p);
    // Attached after the flush, so insertions made during setup are not recorded.
    editor.attach(p);
    editor.calls.clear();
    PdbAddFolderMember(p, b, m);
    PdbFlushChanges(p);
    std::vector<std::vector<int>> places;
    for (auto &c : editor.calls)
        if (c.what == "insert" && c.values[0] == m)
            places.push_back(c.path);
    std::sort(places.begin(), places.end());
    // The paths lead to B, the parent of the new node: {0, 0, 0} is root, A, B and {0, 1} is B as
    // the root's second member.
    EXPECT_EQ(places, (std::vector<std::vector<int>>{{0, 0, 0}, {0, 1}}));
}

TEST(Folders, ScansHonourPatternsAndRemovedEntries)
{
    EditorFake editor;
    editor.types["GNUmakefile"] = "MAKEFILE";
    ScratchDir d("scan");
    d.mkdir("top");
    d.mkdir("top/sub");
    // "semi;colon.c" is a name no makefile can hold: left out.
    for (const char *f : {"top/a.c", "top/b.c", "top/x.h", "top/GNUmakefile", "top/skip.o", "top/semi;colon.c"})
        d.write(f, "");
    ProjectHolder h(d / "app.mak");
    PdbProject *p = h.p;
    int dir = PdbNewFolderRecord(p, "top", nullptr, (d / "top").c_str());
    PdbSetFolderKind(p, dir, PDB_FOLDER_DIRECTORY);
    PdbFolder *f = PdbGetFolder(p, dir);
    f->include = static_cast<char **>(malloc(sizeof(char *)));
    f->include[0] = strdup("*.c");
    f->includeCount = 1;
    f->ignore = static_cast<char **>(malloc(sizeof(char *)));
    f->ignore[0] = strdup("*.o");
    f->ignoreCount = 1;
    ASSERT_EQ(PdbScanDirectoryFolder(p, dir, dir), 0);
    // The include pattern *.c drops x.h, but GNUmakefile and sub stay without matching it: the
    // first has the type MAKEFILE and becomes a makefile folder, the second is a directory.
    EXPECT_EQ(memberNames(p, dir), (std::vector<std::string>{"GNUmakefile", "a.c", "b.c", "sub"}));
    int makefileFolder = PdbFindFolder(p, PDB_FOLDER_MAKEFILE, "GNUmakefile", (d / "top/GNUmakefile").c_str());
    EXPECT_GT(makefileFolder, 0);
    EXPECT_EQ(PdbGetFolderKind(p, PdbFindFolder(p, PDB_FOLDER_DIRECTORY, "sub", (d / "top/sub").c_str())), 'D');

    PdbAddFolderMember(p, p->rootFolder, dir);
    // The order within a scanned folder is not assumed, so b.c is looked up by name among the four
    // members.
    int pos = -1;
    for (int i = 0; i < 4; i++)
        if (take(PdbGetObjectName(p, PdbGetFolderMember(p, dir, i))) == "b.c")
            pos = i;
    ASSERT_GE(pos, 0);
    // The file stays on disk. Its name goes into the folder's removed list, which keeps the next
    // scan from bringing it back.
    EXPECT_EQ(PdbRemoveFolderMemberAt(p, dir, pos), 0);
    EXPECT_STREQ(PdbGetFolder(p, dir)->removed[0], "b.c");
    PdbScanDirectoryFolder(p, dir, dir);
    EXPECT_EQ(memberNames(p, dir), (std::vector<std::string>{"GNUmakefile", "a.c", "sub"}));

    // A new folder below a directory folder is a directory on disk.
    int made = PdbAddFolder(p, "made", dir);
    EXPECT_GT(made, 0);
    EXPECT_TRUE(fileExists(d / "top/made"));
    EXPECT_EQ(PdbGetFolderKind(p, made), 'D');
}

TEST(Folders, MakeCommandsQuoteEveryName)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    int mk = PdbNewFolderRecord(p, "Makefile", nullptr, "/src/lib/Makefile");
    PdbSetFolderKind(p, mk, PDB_FOLDER_MAKEFILE);
    PdbCreateTargets(p, "all", "", "", PDB_RULE_NAMED);
    int all = PdbFindRuleTarget(p, "all")->id;
    // A makefile folder passes both its directory and its full path. The two spaces before 'all'
    // surround the place of the options, which are null here.
    EXPECT_EQ(take(PdbFolderMakeCommand(p, mk, all, nullptr)), "make -C '/src/lib' -f '/src/lib/Makefile'  'all'");

    int dir = PdbNewFolderRecord(p, "odd", nullptr, "/tmp/it's $(x) dir");
    PdbSetFolderKind(p, dir, PDB_FOLDER_DIRECTORY);
    // Spaces, a semicolon, an apostrophe and $(x) must all reach make as plain text. Running the
    // line through the shell shows each name as one word, and the file named after touch must not
    // appear.
    int goal = PdbAddFileObject(p, "a b;touch /tmp/pdb-pwned");
    std::string cmd = take(PdbFolderMakeCommand(p, dir, goal, "-k"));
    EXPECT_EQ(shellWords(cmd), "[-C][/tmp/it's $(x) dir][-k][a b;touch /tmp/pdb-pwned]");
    EXPECT_FALSE(fileExists("/tmp/pdb-pwned"));
    // A logical folder has no directory to run make in, so there is no command and pdbError is
    // set.
    EXPECT_EQ(PdbFolderMakeCommand(p, PdbAddFolder(p, "logical", 0), -1, ""), nullptr);
    EXPECT_EQ(pdbError, 514);
}

TEST(Folders, TopLevelOrderAndFolderTexts)
{
    ProjectHolder h;
    PdbProject *p = h.p;
    int m = PdbSetMacro(p, "SRCS", "a.c");
    PdbGetMacro(p, m)->flags |= PDB_MACRO_LIST;
    PdbTarget *t = PdbCreateTargets(p, "app", "", "", PDB_RULE_SINGLE);
    int app = t->id;
    int f = PdbNewFolderRecord(p, "Docs", nullptr, nullptr);
    // The indexes 3, 1 and 2 run against the order of creation, so the expected order app, f, m
    // can come only from sorting by them.
    PdbSetTreeIndex(p, m, 3);
    PdbSetTreeIndex(p, app, 1);
    PdbSetTreeIndex(p, f, 2);
    p->stateFlags &= ~PDB_STATE_FRESH_TREE;
    PdbBuildTopLevel(p);
    ASSERT_EQ(p->topLevelCount, 3);
    EXPECT_EQ(std::vector<int>(p->topLevel, p->topLevel + 3), (std::vector<int>{app, f, m}));
    EXPECT_EQ(PdbGetFolder(p, p->rootFolder)->memberCount, 3);

    // A logical folder read from the makefile names its members by unique id.
    PdbSetUniqueId(p, app, 0x400007);
    // The member list is passed in the place of the path. Resolving it finds app under 0x400007,
    // drops 999, which names nothing, and clears the path.
    int g = PdbNewFolderRecord(p, "Group", nullptr, "0x400007 999");
    PdbResolveFolderTexts(p);
    EXPECT_EQ(PdbGetFolderMember(p, g, 0), app);
    EXPECT_EQ(PdbGetFolder(p, g)->memberCount, 1);
    EXPECT_EQ(PdbGetFolder(p, g)->path, nullptr);
}

TEST(Folders, IncludesAndExternalFolders)
{
    EditorFake editor;
    ScratchDir d("ext");
    d.mkdir("inc");
    d.write("inc/defs.h", "");
    ProjectHolder h(d / "proj.mak");
    PdbProject *p = h.p;
    int inc = PdbEnsureSpecialFolders(p);
    ASSERT_GT(inc, 0);
    EXPECT_EQ(take(PdbGetFolderName(p, inc)), "*** Includes ***");
    // The includes folder and the root folder both refuse to be deleted.
    EXPECT_EQ(PdbDeleteFolder(p, inc), 514);
    EXPECT_EQ(PdbDeleteFolder(p, p->rootFolder), 514);

    int ext = PdbNewFolderRecord(p, "Ext", nullptr, nullptr);
    // Giving the folder a path is what makes it external, kind 'E'.
    PdbSetFolderPath(p, ext, (d / "inc").c_str());
    EXPECT_EQ(PdbGetFolderKind(p, ext), 'E');
    PdbAddFolderMember(p, p->rootFolder, ext);
    PdbScanDirectoryFolder(p, ext, ext);
    EXPECT_EQ(PdbGetFolder(p, ext)->memberCount, 1);

    PdbTarget *t = PdbCreateTargets(p, (d / "inc/defs.h").c_str(), "", "", PDB_RULE_NAMED);
    // The class and the flag are set by hand here to make this target an include file for the
    // refill below.
    t->targetClass = PDB_CLASS_SOURCE;
    t->flags |= PDB_TARGET_INCLUDE_FILE;
    int header = t->id;
    editor.calls.clear();
    EXPECT_EQ(PdbRefillIncludesFolder(p, 0), 0);
    EXPECT_EQ(PdbGetFolderMember(p, inc, 0), header);
    bool opened = false;
    // Looks through all recorded calls, since opening "/Ext", the folder that shows the header's
    // directory, need not be the first.
    for (auto &c : editor.calls)
        opened = opened || (c.what == "open" && c.text == "/Ext");
    EXPECT_TRUE(opened);
    // Removing it from the includes folder deletes the include-file target.
    EXPECT_EQ(PdbRemoveFolderMemberAt(p, inc, 0), 0);
    EXPECT_EQ(PdbGetTarget(p, header), nullptr);

    // With this flag set the includes folder is reported as absent, although it was created above.
    p->layoutFlags |= PDB_LAYOUT_NO_INCLUDES;
    EXPECT_EQ(PdbGetIncludesFolder(p), -1);
}
