// The difference model over real `diff` output: hunks found, and the text
// merged from a choice per hunk, byte for byte.
#include "diff_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TempDir {
    std::string path;
    TempDir()
    {
        char t[] = "/tmp/diffmodelXXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string write(const std::string &name, const std::string &text) const
    {
        std::string p = path + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct MergeCase {
    const char *what;
    std::string left, right;
    int hunks;
    std::vector<int> choices;
    std::string merged;
};

// Each row: two files, how many differences diff finds, a choice for each
// and the merged text.
TEST(DiffModel, MergesEachChoiceOverRealDiffOutput)
{
    const MergeCase cases[] = {
        {"change in the middle", "a\nb\nc\n", "a\nB\nc\n", 1, {DT_RIGHT}, "a\nB\nc\n"},
        {"both sides of a change", "a\nb\nc\n", "a\nB\nc\n", 1, {DT_BOTH}, "a\nb\nB\nc\n"},
        {"left kept", "a\nb\nc\n", "a\nB\nc\n", 1, {DT_LEFT}, "a\nb\nc\n"},
        {"lines added at the end", "a\n", "a\nb\nc\n", 1, {DT_RIGHT}, "a\nb\nc\n"},
        {"lines added at the start", "c\n", "a\nb\nc\n", 1, {DT_RIGHT}, "a\nb\nc\n"},
        {"lines deleted at the start", "a\nb\nc\n", "c\n", 1, {DT_RIGHT}, "c\n"},
        {"two hunks, one each way", "1\nx\n3\n4\ny\n6\n", "1\nX\n3\n4\nY\n6\n", 2, {DT_LEFT, DT_RIGHT},
         "1\nx\n3\n4\nY\n6\n"},
        {"no final newline on the right", "a\nb\n", "a\nb", 1, {DT_RIGHT}, "a\nb"},
        {"no final newline, both", "a\nb", "a\nc", 1, {DT_BOTH}, "a\nb\nc"},
        {"NUL bytes kept", std::string("a\n\0x\n", 5), std::string("a\n\0y\n", 5), 1, {DT_RIGHT},
         std::string("a\n\0y\n", 5)},
        {"the same file", "a\nb\n", "a\nb\n", 0, {}, "a\nb\n"},
    };
    TempDir dir;
    for (const MergeCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string l = dir.write("left", c.left), r = dir.write("right", c.right);
        std::vector<DtHunk> hunks;
        std::string err;
        ASSERT_TRUE(DtRunDiff(l, r, hunks, err)) << err;
        ASSERT_EQ(static_cast<int>(hunks.size()), c.hunks);
        for (size_t i = 0; i < hunks.size(); ++i)
            hunks[i].choice = c.choices[i];
        DtFile left, right;
        ASSERT_TRUE(DtReadLines(l, left, err) && DtReadLines(r, right, err)) << err;
        EXPECT_EQ(DtMerge(left, right, hunks), c.merged);
        // Taking the right side of everything gives the right file back,
        // the left side the left file.
        for (DtHunk &h : hunks)
            h.choice = DT_RIGHT;
        EXPECT_EQ(DtMerge(left, right, hunks), c.right);
        for (DtHunk &h : hunks)
            h.choice = DT_LEFT;
        EXPECT_EQ(DtMerge(left, right, hunks), c.left);
    }
}

TEST(DiffModel, MissingSideIsAnEmptyFileAndUnreadableOneIsAnError)
{
    TempDir dir;
    std::string r = dir.write("right", "a\nb\n");
    std::vector<DtHunk> hunks;
    std::string err;
    ASSERT_TRUE(DtRunDiff("-", r, hunks, err)) << err;
    ASSERT_EQ(hunks.size(), 1u);
    EXPECT_EQ(hunks[0].leftCount, 0);
    EXPECT_EQ(hunks[0].rightCount, 2);
    DtFile lines;
    EXPECT_FALSE(DtReadLines(dir.path + "/missing", lines, err));
    EXPECT_NE(err.find("No such file"), std::string::npos) << err;
    EXPECT_FALSE(DtRunDiff(dir.path + "/missing", r, hunks, err));
}

TEST(DiffModel, NormalDiffLinesAreReadAsDiffMeansThem)
{
    std::vector<DtHunk> h;
    ASSERT_TRUE(DtParseNormalDiff("3,5c3\n< a\n< b\n< c\n---\n> d\n7a9,10\n> x\n> y\n12d13\n< z\n"
                                  "\\ No newline at end of file\n",
                                  h));
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(std::vector<int>({h[0].leftStart, h[0].leftCount, h[0].rightStart, h[0].rightCount}),
              std::vector<int>({2, 3, 2, 1}));
    EXPECT_EQ(std::vector<int>({h[1].leftStart, h[1].leftCount, h[1].rightStart, h[1].rightCount}),
              std::vector<int>({7, 0, 8, 2}));
    EXPECT_EQ(std::vector<int>({h[2].leftStart, h[2].leftCount, h[2].rightStart, h[2].rightCount}),
              std::vector<int>({11, 1, 13, 0}));
    EXPECT_FALSE(DtParseNormalDiff("3x4\n", h));
    EXPECT_FALSE(DtParseNormalDiff("5,3c1\n", h));
}

TEST(DiffModel, WriteReplacesTheFileWholeAndKeepsItsMode)
{
    TempDir dir;
    std::string p = dir.write("merged", "old\n");
    chmod(p.c_str(), 0640);
    std::string err;
    ASSERT_TRUE(DtWriteFile(p, "new\ntext\n", err)) << err;
    EXPECT_EQ(readAll(p), "new\ntext\n");
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // A rename that fails (a directory in the way) reports and leaves no
    // temporary file behind.
    std::string sub = dir.path + "/sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    dir.write("sub/keep", "x");
    EXPECT_FALSE(DtWriteFile(sub, "lost\n", err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(std::system(("test $(ls -A '" + dir.path + "' | wc -l) -eq 2").c_str()), 0);
    EXPECT_EQ(readAll(sub + "/keep"), "x");
}

// Read in small steps, a file gives the lines a whole read gives: a line
// cut by a step stays one line, and the last line may lack its end.
TEST(DiffModel, ReadingInStepsFindsTheSameLines)
{
    TempDir dir;
    std::string text = "first line\n\nthird, longer than a step\nlast, no end";
    std::string p = dir.write("f", text);
    DtFile whole, steps;
    std::string err;
    ASSERT_TRUE(DtReadLines(p, whole, err)) << err;
    ASSERT_TRUE(DtOpenFile(p, steps, err)) << err;
    EXPECT_EQ(steps.lines(), 0u) << "read before asked";
    int more, calls = 0;
    while ((more = DtReadSome(steps, 5, err)) > 0)
        ++calls;
    ASSERT_EQ(more, 0) << err;
    EXPECT_GT(calls, 5);
    for (const DtFile *f : {&whole, &steps}) {
        ASSERT_EQ(f->lines(), 4u);
        EXPECT_EQ(f->line(2), "third, longer than a step\n");
        EXPECT_EQ(f->line(3), "last, no end");
        EXPECT_EQ(std::string(f->data, f->size), text);
        EXPECT_EQ(f->data[f->size], '\0');
    }
}

// The memory a pair needs grows with its bytes and its lines; the limit is
// the least of the system's available memory, the process limits and the
// user's own, and a refusal names both files, their sizes, the need and
// the limit.
TEST(DiffModel, PairsBeyondTheMemoryLimitAreRefusedWithTheSizes)
{
    TempDir dir;
    std::string meminfo = dir.write("meminfo", "MemTotal:       24000000 kB\nMemFree:  100 kB\n"
                                               "MemAvailable:    2097152 kB\n");
    unsetenv("TARVEL_DIFF_MEMORY_LIMIT");
    std::string what;
    EXPECT_EQ(DtMemoryLimit(what, meminfo.c_str()), 2ull << 30);
    EXPECT_EQ(what, "the memory available");
    struct Case {
        const char *env;
        uint64_t limit;
        const char *what;
    } cases[] = {
        {"512M", 512ull << 20, "TARVEL_DIFF_MEMORY_LIMIT"},
        {"3000", 3000, "TARVEL_DIFF_MEMORY_LIMIT"},
        {"8G", 2ull << 30, "the memory available"}, // more than there is
        {"lots", 2ull << 30, "the memory available"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env);
        setenv("TARVEL_DIFF_MEMORY_LIMIT", c.env, 1);
        EXPECT_EQ(DtMemoryLimit(what, meminfo.c_str()), c.limit);
        EXPECT_EQ(what, c.what);
    }
    unsetenv("TARVEL_DIFF_MEMORY_LIMIT");

    uint64_t gb = 1ull << 30;
    EXPECT_LT(DtMemoryNeed(gb, gb, 0), DtMemoryNeed(gb, gb, 50'000'000));
    EXPECT_GE(DtMemoryNeed(gb, gb, 0), 4 * gb) << "two copies here and one in diff at the least";
    EXPECT_EQ(DtMemoryRefusal("a", 100, "b", 100, 2, 1ull << 20, "x"), "");
    std::string refusal = DtMemoryRefusal("/d/left.c", 3 * gb / 2, "/d/right.c", 300ull << 20, 0, 2 * gb,
                                          "the memory available");
    EXPECT_EQ(refusal, "The files are too large to compare:\n/d/left.c (1.5 GB) and /d/right.c (300.0 MB)\n"
                       "need about 5.4 GB of memory, more than the memory available (2.0 GB).");
    // Short lines alone can make a pair too large.
    EXPECT_NE(DtMemoryRefusal("a", 1 << 20, "b", 1 << 20, 2 << 20, 8 << 20, "x"), "");
}

// A side its text window cannot hold is refused by its bytes, which bound
// its characters: in a UTF-8 locale a character takes 4 bytes there and
// 2^29 of them overflow the window, in the C locale 2^31 bytes do; the
// refusal names the file, its size and the limit.
TEST(DiffModel, SidesBeyondTheTextWindowAreRefusedWithTheSizes)
{
    struct Case {
        unsigned charSize;
        uint64_t bytes;
        const char *said; // "" when it fits
    } cases[] = {
        {4, 540ull << 20, "The file is too large to show:\n/d/big.log (540.0 MB) is more than a text window can "
                          "hold (511.0 MB)."},
        {1, 540ull << 20, ""},
        {4, 500ull << 20, ""},
        {1, 2150ull << 20, "The file is too large to show:\n/d/big.log (2.1 GB) is more than a text window can "
                           "hold (2.0 GB)."},
        {1, 2040ull << 20, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.charSize) + " " + std::to_string(c.bytes));
        uint64_t limit = DtTextLimit(c.charSize);
        EXPECT_LT(limit * c.charSize, 1ull << 31);
        EXPECT_EQ(DtTextRefusal("/d/big.log", c.bytes, limit), c.said);
    }
}

} // namespace
