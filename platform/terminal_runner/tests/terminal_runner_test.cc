// The terminal runner: the words it hands the program are exactly those of
// its argument text (no shell sees them), it tells how the program ended,
// and on a terminal it waits for Return.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string runner = std::string(TARVEL_TEST_ROOT) + "/tarvelloadpgm";

struct RunResult {
    std::string out;
    // The raw waitpid status, to be read with WIFEXITED and WEXITSTATUS; it stays -1 if waitpid
    // fails.
    int status = -1;
};

// Runs the runner with ARGS, standard input from /dev/null.
RunResult run(const std::vector<std::string> &args)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        // The usage text and the "can't run" message go to standard error, so both streams share
        // the pipe.
        dup2(fds[1], 2);
        close(fds[0]);
        // With no terminal on descriptor 0 the runner skips its wait for Return; otherwise a run
        // from a shell would hang here.
        freopen("/dev/null", "r", stdin);
        std::vector<char *> argv{const_cast<char *>(runner.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(runner.c_str(), argv.data());
        // 126 keeps a runner that can't be started apart from the 127 it passes on when its
        // program can't be.
        _exit(126);
    }
    // While this copy of the write end stays open, the read loop below would never see end of
    // file.
    close(fds[1]);
    RunResult r;
    char buf[512];
    ssize_t n;
    // Draining the pipe before waitpid matters: a child blocked on a full pipe would never exit.
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        r.out.append(buf, size_t(n));
    close(fds[0]);
    waitpid(pid, &r.status, 0);
    return r;
}

TEST(TerminalRunner, WordsAreExactlyTheArgumentTextsWordsAndNothingRuns)
{
    ASSERT_TRUE(std::filesystem::exists(runner)) << runner << " is not built";
    std::string marker = "/tmp/tarvel-runner-" + std::to_string(getpid());
    struct Row {
        std::string arguments;
        std::string words;
    } rows[] = {
        {"a  b", "<a><b>"},
        {"'one word' \"two words\"", "<one word><two words>"},
        {"x;touch " + marker, "<x;touch><" + marker + ">"},
        {"$(touch " + marker + ") `id`", "<$(touch><" + marker + ")><`id`>"},
        {"", "<>"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.arguments);
        // printf repeats its format for each further word, so "a  b" prints <a><b>. With no
        // further word %s is empty, which gives the <> of the last row.
        RunResult out = run({"printf", "'<%s>' " + r.arguments});
        // The runner starts its closing message with a newline, so the first line holds just what
        // printf wrote.
        EXPECT_EQ(out.out.substr(0, out.out.find('\n')), r.words) << out.out;
        EXPECT_NE(out.out.find("`printf' exited with status 0."), std::string::npos) << out.out;
        EXPECT_TRUE(WIFEXITED(out.status) && WEXITSTATUS(out.status) == 0);
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a shell ran the argument text";
}

TEST(TerminalRunner, TellsHowTheProgramEnded)
{
    RunResult failed = run({"false"});
    EXPECT_NE(failed.out.find("`false' exited with status 1."), std::string::npos) << failed.out;
    EXPECT_EQ(WEXITSTATUS(failed.status), 1);
    // The quotes keep the script one word after -c, and $$ is expanded by sh itself, which thus
    // sends signal 15 to its own process.
    RunResult killed = run({"sh", "-c 'kill -TERM $$'"});
    EXPECT_NE(killed.out.find("ended by signal 15"), std::string::npos) << killed.out;
    RunResult missing = run({"/nonexistent/program", "x"});
    EXPECT_NE(missing.out.find("can't run `/nonexistent/program'"), std::string::npos) << missing.out;
    EXPECT_EQ(WEXITSTATUS(missing.status), 127);
    RunResult usage = run({});
    EXPECT_NE(usage.out.find("usage: tarvelloadpgm COMMAND [ARGUMENTS]"), std::string::npos) << usage.out;
}

// On a terminal the runner keeps it open until Return.
TEST(TerminalRunner, WaitsForReturnOnATerminal)
{
    int master = -1;
    // The child gets the new terminal as its standard input, so isatty(0) holds in the runner.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(runner.c_str(), runner.c_str(), "true", (char *)nullptr);
        _exit(126);
    }
    std::string out;
    char buf[256];
    // The prompt may arrive in pieces, so the text is gathered until it is complete or the
    // terminal closes.
    while (out.find("Press Return") == std::string::npos) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    ASSERT_NE(out.find("Press Return"), std::string::npos) << out;
    // Gives a runner that doesn't wait the time to exit; a 0 from waitpid with WNOHANG then means
    // it is still running.
    usleep(100 * 1000);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the runner did not wait";
    ASSERT_EQ(write(master, "\n", 1), 1);
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(master);
}

} // namespace
