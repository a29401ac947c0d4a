// Parameter lists and the file checks with their messages.
#include <gtest/gtest.h>

#include "dialogs_testutil.h"
#include "toolkit/params.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the parameter-list splitter and the file checks over tables of inputs and compares results,
// buffers and message texts. The splitter tests look at both the returned number and the text left
// in the buffer. The file checks share a fixture that holds one existing file and one path with
// nothing behind it. Calls whose messages matter run inside tvtDialogDuring, and the text it
// returns is compared, an empty string standing for a call that showed nothing.
TEST(Parameters, FieldsAreSplitAsListed)
{
    tvtApp();
    struct Case {
        const char *list;
        // A negative n settles for the last field when the list is shorter: -1000 on three fields
        // gives "c" and result 3. Mode 16 treats quotes as plain characters, so "'a,b',c" has
        // three fields there and two in mode 0.
        int n, mode;
        const char *want;
        int result;
    } cases[] = {
        {"-o, \"a b\", c", 1, 0, "-o", 1},
        {"-o, \"a b\", c", 2, 0, "a b", 2},
        {"-o, \"a b\", c", 3, 0, "c", 3},
        {"-o, \"a b\", c", -1000, 0, "c", 3},
        {"x\\ty ;  z", 1, 0, "x\ty ", 1},
        {"x\\ty ;  z", 2, 0, "z", 2},
        {"a\\,b,c\\nd", 1, 0, "a,b", 1},
        {"a\\,b,c\\nd", 2, 0, "c\nd", 2},
        {"'a,b',c", 1, 0, "a,b", 1},
        {"'a,b',c", 1, 16, "'a", 1},
        {"'a,b',c", -9, 16, "c", 3},
        {"a,'',c", 2, 0, "", 2},
        {"dropped 'kept' more,x", 1, 0, "kept", 1},
        {"\"it's\",y", 1, 0, "it's", 1},
        {"", -3, 0, "", 0},
        {nullptr, -3, 0, "", 0},
    };
    for (const Case &c : cases) {
        // The buffer starts filled so that the empty and null lists prove that an empty string is
        // really written.
        char buf[XJT_PARAMETER_MAX] = "garbage";
        EXPECT_EQ(GetParameterExt(c.list, buf, c.n, c.mode), c.result) << (c.list ? c.list : "NULL") << " " << c.n;
        EXPECT_STREQ(buf, c.want) << (c.list ? c.list : "NULL") << " " << c.n;
    }
}

TEST(Parameters, FieldsAreBounded)
{
    std::string big(5000, 'x');
    std::string list = "a," + big + ",b";
    // The 'Z' filling shows any write past the limit: the 5000-character field is cut to
    // XJT_PARAMETER_MAX - 1 characters plus the terminator, so the byte at index XJT_PARAMETER_MAX
    // must survive.
    std::vector<char> buf(XJT_PARAMETER_MAX + 64, 'Z');
    EXPECT_EQ(GetParameter(list.c_str(), buf.data(), 2), 2);
    EXPECT_EQ(strlen(buf.data()), static_cast<size_t>(XJT_PARAMETER_MAX - 1));
    EXPECT_EQ(buf[XJT_PARAMETER_MAX], 'Z');
    // Eight bytes hold seven characters and the terminator, hence "1234567".
    char small[8];
    EXPECT_EQ(GetParameterN("123456789012,b", small, sizeof small, 1, 0), 1);
    EXPECT_STREQ(small, "1234567");
}

TEST(Parameters, MissingFieldNamesTheConfigurationLine)
{
    tvtApp();
    char buf[XJT_PARAMETER_MAX];
    xjtConfigFileName = "tarvel.cnf";
    xjtConfigFileLine = 12;
    int r = -1;
    // A positive number past the end is an error with a message, unlike the negative numbers in
    // the table above.
    std::string text = tvtDialogDuring([&] { r = GetParameter("a, b", buf, 3); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(text, "tarvel.cnf(12):  Not enough one or more parameters.");
    xjtConfigFileLine = 0;
    text = tvtDialogDuring([&] { r = GetParameter("a", buf, 2); });
    EXPECT_EQ(text, "Not enough one or more parameters.");
    xjtConfigFileName = nullptr;
}

class FileChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtApp();
        char tmpl[] = "/tmp/tverr.XXXXXX";
        dir = mkdtemp(tmpl);
        existing = dir + "/exists.txt";
        FILE *f = fopen(existing.c_str(), "w");
        fputs("keep me", f);
        fclose(f);
        // Only the path is made here; checks that need an absent file rely on it staying absent.
        missing = dir + "/missing.txt";
    }
    void TearDown() override
    {
        unlink(existing.c_str());
        // rmdir removes only an empty folder, so a file that a failed check left behind has to go
        // first. Unlinking a path that is already gone does no harm here.
        unlink(missing.c_str());
        rmdir(dir.c_str());
    }
    std::string dir, existing, missing;
};

TEST_F(FileChecks, ChecksThatPassShowNothing)
{
    struct Case {
        const std::string *path;
        int code;
    } cases[] = {
        {&missing, 0}, {&existing, 1}, {&missing, 2}, {&existing, 2}, {&existing, 4},
        {&existing, 6}, {&missing, 6}, {&existing, 3}, {&existing, 12},
    };
    for (const Case &c : cases) {
        // No check returns -5, so a call that never ran can't pass for a result.
        int r = -5;
        EXPECT_EQ(tvtDialogDuring([&] { r = err_msg(nullptr, c.path->c_str(), c.code); }), "") << c.code;
        EXPECT_EQ(r, 0) << c.code;
        // Codes 2 and 6 accept a path that doesn't exist yet, but trying it must not leave a new
        // file.
        EXPECT_EQ(access(missing.c_str(), F_OK), -1) << "check " << c.code << " left a file";
    }
    // The checks on the existing file must not have truncated or rewritten it either.
    char text[16] = "";
    FILE *f = fopen(existing.c_str(), "r");
    ASSERT_TRUE(fgets(text, sizeof text, f));
    fclose(f);
    EXPECT_STREQ(text, "keep me");
}

TEST_F(FileChecks, FailuresShowTheirMessages)
{
    // The parent folders don't exist, so creating this file fails whatever its name.
    std::string noDir = dir + "/no/such/file";
    struct Case {
        std::string path;
        int code;
        std::string want;
    } cases[] = {
        {missing, 1, "Can't find the file\n`" + missing + "'."},
        {noDir, 2, "Can't create the file\n`" + noDir + "'."},
        {missing, 4, "Can't read the file\n`" + missing + "'."},
        {existing, -4, "Can't read the file\n`" + existing + "'."},
        {noDir, 6, "Can't open the file\n`" + noDir + "'."},
        {existing, 8, "Invalid format of the file\n`" + existing + "'."},
        {existing, -11, "Not enough memory to load the program\n`" + existing + "'."},
    };
    // The sign matters: the existing file passes code 4 in the test above, while -4 reports the
    // read error for the same file.
    for (const Case &c : cases) {
        int r = -5;
        EXPECT_EQ(tvtDialogDuring([&] { r = err_msg(nullptr, c.path.c_str(), c.code); }), c.want);
        EXPECT_EQ(r, 1) << c.code;
    }
    int r = -5;
    Widget none = nullptr;
    int code = 1;
    // This variant takes the widget and the code by address but gives the same result.
    tvtDialogDuring([&] { r = err_msg_(&none, missing.c_str(), &code); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(tvtDialogDuring([&] { r = ins_mem(); }), "Insufficient memory!");
    EXPECT_EQ(r, 1);
}

TEST_F(FileChecks, OverwriteQuestion)
{
    int r = -5;
    // Answer 2 comes back as the result and leaves the file in place.
    std::string text = tvtDialogDuring([&] { r = err_msg(nullptr, existing.c_str(), 0); }, 2);
    EXPECT_EQ(text, "The file\n`" + existing + "'\nalready exists.\nDo you wish to write over it?");
    EXPECT_EQ(r, 2);
    EXPECT_EQ(access(existing.c_str(), F_OK), 0);
    // With code 10, answer 1 also deletes the existing file before the call returns 1.
    tvtDialogDuring([&] { r = err_msg(nullptr, existing.c_str(), 10); }, 1);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(access(existing.c_str(), F_OK), -1);
}

} // namespace
