// File-system utilities on scratch trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pdb_test_support.h"

// Checks path rewriting, environment expansion, command output, directory creation, tree walks,
// and the copying and moving of files and trees. The path tests work on strings alone, while the
// disk tests build a small tree in their own ScratchDir and look at what is left there after the
// call, since a return value alone does not show a half-done move. Tree copies run on a project
// from ProjectHolder, and the question procedure set on it beforehand decides what happens to
// files already there.
TEST(FsPaths, NormalizePath)
{
    // The rewriting is textual, since these paths need not exist. In
    // "/./aaa//.././bbb///./file.c/" the ".." takes back aaa, while empty and "." parts and the
    // last slash drop out, which leaves "/bbb/file.c". A ".." with nothing left to take back stays
    // at "/".
    struct {
        const char *in, *out;
    } cases[] = {
        {"/../aaa/./bbb///./..//file.c", "/aaa/file.c"},
        {"/./aaa//.././bbb///./file.c/", "/bbb/file.c"},
        {"//.//aaa/./bbb//..//ccc//file.c///", "/aaa/ccc/file.c"},
        {"//.//aaa/./bbb//..//ccc//..//./", "/aaa"},
        {"/aaa/bbb/../../../../..", "/"},
    };
    for (auto &c : cases) {
        const char *r = PdbNormalizePath(c.in);
        ASSERT_NE(r, nullptr) << c.in;
        EXPECT_STREQ(r, c.out) << c.in;
    }
    // A result given back in, as callers do.
    EXPECT_STREQ(PdbNormalizePath(PdbNormalizePath("/aaa/./bbb/../ccc")), "/aaa/ccc");
    EXPECT_STREQ(PdbNormalizePath("/aaa/.."), "/");
    EXPECT_EQ(PdbNormalizePath("rel/x"), nullptr);
    EXPECT_EQ(PdbNormalizePath(""), nullptr);
    // One byte over the longest path, and the longest ("/" and 4092 bytes).
    std::string tooLong(4094, 'a'), longest(4093, 'a');
    // Both need the leading slash: without it they would be refused as relative paths and the
    // length limit would go untested.
    tooLong[0] = longest[0] = '/';
    EXPECT_EQ(PdbNormalizePath(tooLong.c_str()), nullptr);
    EXPECT_NE(PdbNormalizePath(longest.c_str()), nullptr);
}

TEST(FsPaths, RelativePath)
{
    // The number is how many directories the result may climb from /home/u/proj. One step reaches
    // /home/u, so lib/b.c becomes "../lib/b.c"; /usr/include needs three steps and stays absolute
    // with 1. With 0 even a path inside the project stays absolute. The proj2 row shows that whole
    // names are compared, not leading characters.
    struct {
        const char *path;
        int up;
        const char *out;
    } cases[] = {
        {"/home/u/proj/src/a.c", 1, "src/a.c"},
        {"/home/u/lib/b.c", 1, "../lib/b.c"},
        {"/home/u/proj2/x.c", 1, "../proj2/x.c"},
        {"/usr/include/c.h", 1, "/usr/include/c.h"},
        {"/usr/include/c.h", 3, "../../../usr/include/c.h"},
        {"/home/u/proj/src/a.c", 0, "/home/u/proj/src/a.c"},
        {"rel/a.c", 2, "rel/a.c"},
    };
    char buf[256];
    for (auto &c : cases) {
        ASSERT_EQ(PdbRelativePath("/home/u/proj", c.up, c.path, buf, sizeof buf), 0) << c.path;
        EXPECT_STREQ(buf, c.out) << c.path << " up " << c.up;
    }
    const char *path = "/home/u/proj/src/a.c";
    EXPECT_EQ(PdbRelativePath("/home/u/proj", 0, path, buf, strlen(path)), -1);
    // The result "../lib/b.c" would just fit the 11 bytes given, yet -1 is expected: the buffer
    // needs more room than the finished text.
    EXPECT_EQ(PdbRelativePath("/home/u/proj", 1, "/home/u/lib/b.c", buf, strlen("../lib/b.c") + 1), -1);
}

TEST(FsPaths, ExpandEnvIsBounded)
{
    // Copied into a string before HOME changes, because setenv may invalidate what getenv
    // returned; the end of the test sets it again.
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", "/h", 1);
    EXPECT_STREQ(PdbExpandEnv("~/x/$(HOME)"), "/h/x//h");
    // A bare $HOME ends at the dot. The lone "$" and the unset variable both give nothing, which
    // leaves just the two blanks beside the "$".
    EXPECT_STREQ(PdbExpandEnv("a${HOME}b$HOME.c $ $(PDB_UNSET_VAR)"), "a/hb/h.c  ");
    std::string big(3000, 'x');
    setenv("PDB_BIG", big.c_str(), 1);
    const char *r = PdbExpandEnv("$(PDB_BIG)$(PDB_BIG)$(PDB_BIG)");
    // Of the 9000 characters asked for, 4095 are kept: the first copy and 1095 characters of the
    // second.
    EXPECT_EQ(strlen(r), 4095u);
    setenv("HOME", home.c_str(), 1);
}

TEST(FsPaths, ReadCommandReturnsAllOutput)
{
    char *out = nullptr;
    // tr turns the NUL bytes into x because the output is measured with strlen, which would stop
    // at the first NUL.
    int status = PdbReadCommand("head -c 20000 /dev/zero | tr '\\0' x", &out);
    EXPECT_EQ(status, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(strlen(out), 20000u);
    free(out);
    // The status has the form wait gives, so the exit code must be taken out with WEXITSTATUS. A
    // failing command without output still yields an empty string for the caller to free.
    status = PdbReadCommand("exit 3", &out);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_STREQ(out, "");
    free(out);
}

TEST(FsFiles, MakeDirsCreateFileAndCanonicalFile)
{
    ScratchDir d("files");
    EXPECT_EQ(PdbMakeDirs("rel/dir"), -1);
    EXPECT_EQ(PdbMakeDirs((d / "a/b/c").c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat((d / "a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    int fd = PdbCreateFile((d / "x/y/file.txt").c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "hello", 5), 5);
    close(fd);
    fd = PdbCreateFile((d / "x/y/file.txt").c_str()); // truncates
    close(fd);
    EXPECT_EQ(readFile(d / "x/y/file.txt"), "");
    d.write("Mixed.C", "");
    char buf[PDB_PATH_MAX];
    // buf is both input and result and no size is passed, hence its full PDB_PATH_MAX length. The
    // directory x exists since the PdbCreateFile calls above, so "x/.." can be resolved on disk.
    snprintf(buf, sizeof buf, "%s/x/../Mixed.C", d.path().c_str());
    EXPECT_EQ(PdbCanonicalFile(buf), 0);
    EXPECT_EQ(std::string(buf), d / "Mixed.C");
    snprintf(buf, sizeof buf, "%s/missing", d.path().c_str());
    EXPECT_EQ(PdbCanonicalFile(buf), -1);
}

TEST(FsWalks, WalkDirectoryReportsContentsFirstAndEntersLinkLoopsOnce)
{
    ScratchDir d("walk");
    d.mkdir("top");
    d.mkdir("top/sub");
    d.write("top/sub/f", "");
    d.write("top/g", "");
    // The link leads back to top, so a walk that kept following it would go on through
    // top/sub/up/sub/up.
    ASSERT_EQ(symlink("..", (d / "top/sub/up").c_str()), 0);
    std::vector<std::string> seen;
    auto rec = [](const char *path, void *c, const struct stat *) {
        static_cast<std::vector<std::string> *>(c)->emplace_back(path);
    };
    ASSERT_EQ(PdbWalkDirectory((d / "top").c_str(), rec, &seen, 99, 1), 0);
    std::string top = d / "top";
    auto pos = [&](const std::string &p) { return std::find(seen.begin(), seen.end(), top + p) - seen.begin(); };
    EXPECT_LT(pos("/sub/f"), pos("/sub"));
    EXPECT_LT(pos("/sub/up"), (long)seen.size()); // the link itself is reported
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](auto &s) { return s.find("/up/") != std::string::npos; }), 0);
    seen.clear();
    // A depth of 1 reports the direct entries g and sub, but neither top itself nor sub/f. Sorting
    // is needed since directory order is not fixed.
    PdbWalkDirectory((d / "top").c_str(), rec, &seen, 1, 0);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{top + "/g", top + "/sub"}));
    EXPECT_EQ(PdbWalkDirectory((d / "none").c_str(), rec, &seen, 1, 0), -1);

    std::vector<std::string> order;
    auto pre = [](const char *path, void *c, const struct stat *) -> int {
        static_cast<std::vector<std::string> *>(c)->emplace_back(path);
        return 0;
    };
    PdbWalkTree(top.c_str(), pre, &order, 0, 9999, 0, nullptr);
    auto opos = [&](const std::string &p) { return std::find(order.begin(), order.end(), top + p) - order.begin(); };
    EXPECT_LT(opos("/sub"), opos("/sub/f"));
    EXPECT_LT(opos("/sub/up"), (long)order.size()); // not followed: reported as itself
}

namespace {

// Tree fixture: src/{a.txt, b.txt, d/c.txt, link -> a.txt}
void makeSource(const ScratchDir &d)
{
    d.mkdir("src");
    d.mkdir("src/d");
    d.write("src/a.txt", "A");
    d.write("src/b.txt", "B");
    d.write("src/d/c.txt", "C");
    // The link text is relative and resolved from the link's own directory, so in a copied tree it
    // names the copied a.txt.
    ASSERT_EQ(symlink("a.txt", (d / "src/link").c_str()), 0);
}

} // namespace

TEST(FsTrees, CopyAndMoveWholeTrees)
{
    ScratchDir d("tree");
    makeSource(d);
    ProjectHolder h(d / "app.mak");
    // The destination comes before the source, and the last argument chooses: 0 copies, 2 moves.
    ASSERT_EQ(PdbCopyTree(h.p, (d / "copy").c_str(), (d / "src").c_str(), 0), 0);
    EXPECT_EQ(readFile(d / "copy/d/c.txt"), "C");
    char link[64] = {};
    ASSERT_GT(readlink((d / "copy/link").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "a.txt");
    EXPECT_TRUE(fileExists(d / "src/a.txt"));

    ASSERT_EQ(PdbCopyTree(h.p, (d / "moved").c_str(), (d / "src").c_str(), 2), 0);
    EXPECT_EQ(readFile(d / "moved/a.txt"), "A");
    EXPECT_FALSE(fileExists(d / "src"));

    EXPECT_EQ(PdbRemoveTree(h.p, (d / "moved").c_str()), 0);
    EXPECT_FALSE(fileExists(d / "moved"));
}

TEST(FsTrees, CopyOntoExistingDestinationAsksAndHonoursAnswers)
{
    ScratchDir d("ask");
    makeSource(d);
    d.mkdir("dst");
    d.write("dst/a.txt", "old-a");
    d.write("dst/b.txt", "old-b");
    ProjectHolder h(d / "app.mak");
    {
        // Continue into the directory, then yes to all: one overwrite question.
        ScriptedQuestions q{{PDB_ANSWER_YES, PDB_ANSWER_YES_ALL}};
        PdbSetQuestionProc(h.p, ScriptedQuestions::proc, &q);
        ASSERT_EQ(PdbCopyTree(h.p, (d / "dst").c_str(), (d / "src").c_str(), 0), 0);
        ASSERT_EQ(q.asked.size(), 2u);
        EXPECT_NE(q.asked[0].find("exists, continue?"), std::string::npos);
        EXPECT_EQ(q.flags[1], (unsigned)PDB_ASK_THREE);
        EXPECT_EQ(readFile(d / "dst/a.txt"), "A");
        EXPECT_EQ(readFile(d / "dst/b.txt"), "B");
    }
    {
        // Cancel at the first existing file: failure, the source stays whole.
        ScriptedQuestions q{{PDB_ANSWER_YES, PDB_ANSWER_CANCEL}};
        PdbSetQuestionProc(h.p, ScriptedQuestions::proc, &q);
        // The first copy has filled dst with the whole of src, so the move meets something
        // existing whichever entry comes first, and the cancel comes before anything has moved.
        EXPECT_EQ(PdbCopyTree(h.p, (d / "dst").c_str(), (d / "src").c_str(), 2), -1);
        EXPECT_TRUE(fileExists(d / "src/a.txt"));
        EXPECT_TRUE(fileExists(d / "src/d/c.txt"));
    }
    {
        // No question procedure: the existing destination counts as cancel.
        PdbSetQuestionProc(h.p, nullptr, nullptr);
        EXPECT_EQ(PdbCopyTree(h.p, (d / "dst").c_str(), (d / "src").c_str(), 0), -1);
    }
}

TEST(FsTrees, MoveKeepsSkippedAndFailedSources)
{
    ScratchDir d("skip");
    makeSource(d);
    d.mkdir("dst");
    d.write("dst/a.txt", "keep-me");
    ProjectHolder h(d / "app.mak");
    // Yes to the directory, no to overwriting a.txt: a.txt stays in the source.
    ScriptedQuestions q{{PDB_ANSWER_YES, PDB_ANSWER_NO}};
    PdbSetQuestionProc(h.p, ScriptedQuestions::proc, &q);
    // A skipped file is no failure, so the move returns 0. src itself stays because a.txt is still
    // in it, while the emptied src/d goes.
    EXPECT_EQ(PdbCopyTree(h.p, (d / "dst").c_str(), (d / "src").c_str(), 2), 0);
    EXPECT_EQ(readFile(d / "dst/a.txt"), "keep-me");
    EXPECT_EQ(readFile(d / "src/a.txt"), "A");
    EXPECT_FALSE(fileExists(d / "src/b.txt"));
    EXPECT_FALSE(fileExists(d / "src/d"));
    EXPECT_EQ(readFile(d / "dst/d/c.txt"), "C");

    // Root can read a file of mode 0, so the copy would not fail there.
    if (geteuid() != 0) {
        // An unreadable file fails to copy; going on must not delete it.
        ScratchDir e("fail");
        makeSource(e);
        chmod((e / "src/b.txt").c_str(), 0);
        ScriptedQuestions cont{{PDB_ANSWER_YES}};
        PdbSetQuestionProc(h.p, ScriptedQuestions::proc, &cont);
        EXPECT_EQ(PdbCopyTree(h.p, (e / "dst").c_str(), (e / "src").c_str(), 2), -1);
        EXPECT_TRUE(fileExists(e / "src/b.txt"));
        EXPECT_FALSE(fileExists(e / "src/a.txt"));
    }
}

TEST(FsTrees, RefusedDestinations)
{
    ScratchDir d("refuse");
    makeSource(d);
    d.write("plain", "");
    ProjectHolder h(d / "app.mak");
    ScriptedQuestions q{{PDB_ANSWER_YES}};
    PdbSetQuestionProc(h.p, ScriptedQuestions::proc, &q);
    EXPECT_EQ(PdbCopyTree(h.p, (d / "plain").c_str(), (d / "src").c_str(), 0), -1);
    EXPECT_EQ(q.flags.back(), (unsigned)PDB_ASK_ERROR);
    EXPECT_EQ(PdbCopyTree(h.p, (d / "x").c_str(), (d / "nosuch").c_str(), 0), -1);
    EXPECT_NE(q.asked.back().find("doesn't exist"), std::string::npos);
    // A destination inside the source would make the copy take in its own output; it is refused
    // before the directory is made.
    EXPECT_EQ(PdbCopyTree(h.p, (d / "src/d/inner").c_str(), (d / "src").c_str(), 0), -1);
    EXPECT_FALSE(fileExists(d / "src/d/inner"));
}

TEST(FsTrees, TransferFile)
{
    ScratchDir d("transfer");
    d.write("a", "content");
    ProjectHolder h(d / "app.mak");
    // The source comes first here, the other way round from PdbCopyTree and PdbCopyFile; 1 as last
    // argument moves.
    EXPECT_EQ(PdbTransferFile(h.p, (d / "a").c_str(), (d / "b").c_str(), 0), 0);
    EXPECT_EQ(readFile(d / "b"), "content");
    EXPECT_TRUE(fileExists(d / "a")); // copying leaves the source
    EXPECT_EQ(PdbTransferFile(h.p, (d / "a").c_str(), (d / "c").c_str(), 1), 0);
    EXPECT_FALSE(fileExists(d / "a"));
    EXPECT_EQ(readFile(d / "c"), "content");
    // A missing source counts as done and returns 0, where PdbCopyFile gives -1.
    EXPECT_EQ(PdbTransferFile(h.p, (d / "gone").c_str(), (d / "none").c_str(), 1), 0);
    EXPECT_FALSE(fileExists(d / "none"));
}

TEST(FsFiles, CopyFileModes)
{
    ScratchDir d("copyfile");
    d.write("s", "12345");
    ProjectHolder h(d / "app.mak");
    // A copy returns the bytes written, 5 here, and makes the missing directory deep; mode 1 makes
    // a symbolic link instead and returns 0.
    EXPECT_EQ(PdbCopyFile(h.p, (d / "deep/t").c_str(), (d / "s").c_str(), 0), 5);
    EXPECT_EQ(readFile(d / "deep/t"), "12345");
    EXPECT_EQ(PdbCopyFile(h.p, (d / "l").c_str(), (d / "s").c_str(), 1), 0);
    char link[PDB_PATH_MAX] = {};
    ASSERT_GT(readlink((d / "l").c_str(), link, sizeof link - 1), 0);
    EXPECT_EQ(std::string(link), d / "s");
    EXPECT_EQ(PdbCopyFile(h.p, (d / "m").c_str(), (d / "s").c_str(), 2), 5);
    EXPECT_FALSE(fileExists(d / "s"));
    EXPECT_EQ(PdbCopyFile(h.p, (d / "n").c_str(), (d / "s").c_str(), 0), -1);
}
