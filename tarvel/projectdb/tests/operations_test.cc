// Project operations: make commands, texts, project file lists, removal
// and renames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor_fake.h"
#include "pdb_test_support.h"
#include "projectdb/pdb_ops.h"

namespace {

std::vector<std::string> takeList(char **paths, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
        out.emplace_back(paths[i]);
        free(paths[i]);
    }
    free(paths);
    return out;
}

} // namespace

TEST(PdbOperations, MakeCommandQuotesNamesForTheShell)
{
    ScratchDir top("ops");
    top.mkdir("it's $(X) dir");
    struct Sub {
        std::string base;
        std::string path() const { return base; }
        std::string operator/(const std::string &n) const { return base + "/" + n; }
    } dir{top / "it's $(X) dir"};
    ProjectHolder h(dir / "app.mak");
    PdbProject *p = h.p;
    PdbSetMacro(p, "MAKE", "make");
    PdbCreateTargets(p, "main.o", nullptr, nullptr, PDB_RULE_NAMED);
    int app = PdbCreateTargets(p, "app", "main.o", "\tcc -o app main.o", PDB_RULE_SINGLE)->id;
    PdbResolveDependencies(p, app);
    std::string w = dir.path() + "/";
    auto q = [](const std::string &s) {
        std::string out = "'";
        for (char c : s)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    std::string expected = "@cd " + q(w) + ";; make  -f " + q(w + "app.wrk") + " -k " + q("main.o");
    EXPECT_EQ(take(PdbMakeCommand(p, app, 0, nullptr, "-k")), expected);
    EXPECT_EQ(take(PdbMakeCommand(p, app, -1, "gmake", nullptr)), "gmake  " + q("app"));
    // Run the way the command runner does (";;" separates commands), the
    // line enters the directory and names the files exactly.
    PdbSetMacro(p, "MAKE", "printf '%s\\n'");
    std::string line = take(PdbMakeCommand(p, app, 0, nullptr, nullptr));
    line = line.substr(1).replace(line.find(";;") - 1, 2, ";");
    EXPECT_EQ(commandOutput(line + " && pwd"), "-f\n" + w + "app.wrk\nmain.o\n" + dir.path() + "\n");
    // A logical folder's members go into the command as quoted names too.
    PdbCreateTargets(p, "a\\ b$$(shell\\ touch\\ ran).o", nullptr, nullptr, PDB_RULE_NAMED);
    int odd = PdbFindTargetOrFile(p, "a b$(shell touch ran).o");
    ASSERT_GE(odd, 0);
    int folder = PdbAddFolder(p, "Odd", p->rootFolder);
    PdbAddFolderMember(p, folder, odd);
    int root = p->rootFolder;
    int at = PdbFolderMemberIndex(p, root, folder);
    ASSERT_GE(at, 0);
    line = take(PdbMakeCommand(p, root, at, nullptr, nullptr));
    line = line.substr(1).replace(line.find(";;") - 1, 2, ";");
    EXPECT_EQ(commandOutput(line), "-f\n" + w + "app.wrk\na b$(shell touch ran).o\n");
    EXPECT_FALSE(fileExists(dir / "ran"));
    pdbError = 0;
    EXPECT_EQ(PdbMakeCommand(p, app, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(pdbError, 514);
    EXPECT_EQ(PdbMakeCommand(p, PdbMakeId(7, 0), 0, nullptr, nullptr), nullptr);
}

TEST(PdbOperations, DescriptiveTexts)
{
    ProjectHolder h;
    EXPECT_EQ(take(PdbGetComment(h.p)), "");
    PdbSetComment(h.p, "c\n");
    EXPECT_EQ(take(PdbGetComment(h.p)), "c\n");
    EXPECT_EQ(PdbSetVersion(h.p, "1.0\n2.0\n"), 0);
    EXPECT_STREQ(PdbGetVersion(h.p), "1.0");
    PdbSetVersion(h.p, nullptr);
    EXPECT_EQ(PdbGetVersion(h.p), nullptr);
    EXPECT_EQ(PdbSetBaseDepth(h.p, 2), 0);
    EXPECT_EQ(PdbGetBaseDepth(h.p), 2);
    EXPECT_EQ(take(PdbDatabasePath(h.p, 1)), "/tmp/pdbtest/app.makdb-new");
}

TEST(PdbOperations, ProjectFilesAreListedOnceAndRemovedDeepestFirst)
{
    ScratchDir dir("ops");
    dir.write("app.mak", "x");
    dir.write("app.wrk", "x");
    dir.write("main.c", "x");
    dir.write("app.makdb", "x");
    ProjectHolder h(dir / "app.mak");
    PdbTarget *main = PdbCreateTargets(h.p, "main.c", nullptr, nullptr, PDB_RULE_NAMED);
    main->targetClass = PDB_CLASS_SOURCE;
    main->flags |= PDB_TARGET_PROJECT_FILE;
    PdbCreateTargets(h.p, "app.mak", nullptr, nullptr, PDB_RULE_NAMED);
    int n = 0;
    char **files = PdbListProjectFiles(h.p, &n);
    std::vector<std::string> listed = takeList(files, n);
    std::vector<std::string> want = {dir / "main.c", dir / "app.mak", dir / "app.wrk", dir / "app.makdb"};
    EXPECT_EQ(listed, want);

    dir.mkdir("w");
    dir.mkdir("w/sub");
    dir.write("w/a.o", "x");
    dir.write("w/sub/b.o", "x");
    std::vector<std::string> sorted = {dir / "w", dir / "w/a.o", dir / "w/gone", dir / "w/sub", dir / "w/sub/b.o"};
    std::vector<char *> list;
    for (auto &s : sorted)
        list.push_back(strdup(s.c_str()));
    EXPECT_EQ(PdbRemoveFiles(list.data(), (int)list.size()), 0);
    for (char *entry : list) {
        EXPECT_STREQ(entry, "");
        free(entry);
    }
    EXPECT_FALSE(fileExists(dir / "w"));

    dir.mkdir("keep");
    dir.write("keep/x", "x");
    char *one[] = {strdup((dir / "keep").c_str())};
    EXPECT_EQ(PdbRemoveFiles(one, 1), -1);
    EXPECT_EQ(std::string(one[0]).rfind(dir / "keep: ", 0), 0u);
    free(one[0]);
}
