// Helpers a test starts: a missing or failing program is reported by name
// with its error output, a running one is not.
#include <gtest/gtest.h>

#include "helper_proc.h"

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Polls H until it has ended (at most 5 s); returns TvtHelperGone's text.
std::string goneAfterEnd(TvtHelper &h)
{
    std::string gone;
    for (int i = 0; i < 500 && (gone = TvtHelperGone(h)).empty(); ++i)
        usleep(10000);
    return gone;
}

TEST(TestHelpers, EndedHelpersAreDescribedByNameWithTheirErrorOutput)
{
    struct Case {
        std::vector<std::string> argv;
        std::string want;
    } cases[] = {
        {{"tarvel-no-such-program-here"}, "tarvel-no-such-program-here is not installed or cannot be run; its error output:\n"
                                          "cannot execute tarvel-no-such-program-here: No such file or directory\n"},
        {{"sh", "-c", "echo 'sh: unable to open fontset' >&2; exit 3"},
         "sh exited with status 3; its error output:\nsh: unable to open fontset\n"},
        {{"sh", "-c", "echo on stdout; kill -9 $$"}, "sh was killed by signal 9; its error output:\non stdout\n"},
        {{"/bin/true"}, "true exited with status 0 without error output"},
    };
    for (const Case &c : cases) {
        TvtHelper h;
        ASSERT_TRUE(TvtStartHelper(h, c.argv));
        EXPECT_EQ(goneAfterEnd(h), c.want) << c.argv[0];
        TvtStopHelper(h);
        EXPECT_EQ(h.errFd, -1);
    }
}

TEST(TestHelpers, RunningHelperIsNotReportedAndStopsOnRequest)
{
    TvtHelper h;
    ASSERT_TRUE(TvtStartHelper(h, {"sleep", "30"}));
    usleep(100000);
    EXPECT_EQ(TvtHelperGone(h), "");
    // Its error file has no name left in any folder, even before the stop.
    char link[4096] = "";
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(h.errFd)).c_str(), link, sizeof link - 1);
    ASSERT_GT(n, 0);
    EXPECT_NE(std::string(link, (size_t)n).find("(deleted)"), std::string::npos) << link;
    TvtStopHelper(h);
    EXPECT_TRUE(WIFSIGNALED(h.status));
    EXPECT_EQ(h.errFd, -1);
}

TEST(TestHelpers, EndedChildIsNamedAndLeftForItsOwner)
{
    EXPECT_EQ(TvtEndedChild(), "");
    pid_t pid = fork();
    if (pid == 0)
        _exit(5);
    std::string ended;
    for (int i = 0; i < 500 && ended.empty(); ++i) {
        ended = TvtEndedChild();
        usleep(10000);
    }
    EXPECT_NE(ended.find("(pid " + std::to_string(pid) + ") exited with status 5"), std::string::npos) << ended;
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);   // still there to be collected
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

} // namespace
