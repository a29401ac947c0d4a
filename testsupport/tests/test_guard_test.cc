// The guard every test program runs under: the programs a test starts end
// with it, whether it passes, leaves them behind, or runs out of time.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Guarded {
    int status = -1;
    std::string output;
};

// Runs the guard on `sh -c SCRIPT` with the environment entries ENV, in DIR.
Guarded guarded(const fs::path &dir, const std::string &env, const std::string &script)
{
    fs::path guard = fs::read_symlink("/proc/self/exe").parent_path() / "tarvel_test_guard";
    std::string command = "cd '" + dir.string() + "' && env " + env + " '" + guard.string() + "' sh -c '" + script +
                          "' --gtest_filter=Some.Test 2>&1";
    Guarded r;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            r.output += buf;
        int st = pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    return r;
}

// Whether the process whose id is in FILE still runs.
bool running(const fs::path &file)
{
    std::ifstream in(file);
    pid_t pid = 0;
    in >> pid;
    return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH);
}

} // namespace

TEST(TestGuard, ProgramsOfTheTestEndWithItAndLeftoversAreNamed)
{
    struct Case {
        const char *what;
        const char *env;
        const char *script;
        int status;
        const char *says; // "" for no message of the guard
    } cases[] = {
        {"a test that ends its program", "X=1", "sleep 300 & echo $! >pid; kill $!; wait; exit 0", 0, ""},
        {"the test's own failure", "X=1", "echo 0 >pid; exit 3", 3, ""},
        {"a program whose parent went, in a session of its own", "X=1",
         "sh -c \"setsid sleep 300 & echo \\$! >pid\"; sleep 0.2; exit 0", 1,
         "Some.Test left running (now killed):\n  sleep (pid "},
        {"a test that hangs with its program", "TARVEL_TEST_TIME_LIMIT=4", "sleep 300 & echo $! >pid; sleep 300", 1,
         "Some.Test ran out of its time limit of 4 s; ending it and:\n"},
    };
    for (const Case &c : cases) {
        char tmpl[] = "/tmp/tarvel-guard-XXXXXX";
        fs::path dir = mkdtemp(tmpl);
        Guarded r = guarded(dir, c.env, c.script);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
        if (*c.says)
            EXPECT_NE(r.output.find(c.says), std::string::npos) << c.what << "\n" << r.output;
        else
            EXPECT_EQ(r.output.find("tarvel_test_guard"), std::string::npos) << c.what << "\n" << r.output;
        EXPECT_FALSE(running(dir / "pid")) << c.what;
        fs::remove_all(dir);
    }
}

namespace {

// The user's home folder as the password file names it.
std::string usersHome()
{
    struct passwd *pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// What a test writes in its home: a state folder with a file, and a
// folder it made unwritable.
const char kFillHome[] = "mkdir -p \"$HOME/.tarvel/tmp\" \"$HOME/locked\" && echo x >\"$HOME/.tarvel/tmp/log.1\" && "
                         "chmod 500 \"$HOME/locked\" && echo \"$HOME\" >home";

} // namespace

TEST(TestGuard, EachTestHasAHomeOfItsOwnRemovedAfterIt)
{
    struct Case {
        const char *what;
        const char *env;
        const char *then; // after filling the home
    } cases[] = {
        {"a test that ends", "X=1", "exit 0"},
        {"a test that fails", "X=1", "exit 2"},
        {"a test that hangs", "TARVEL_TEST_TIME_LIMIT=8", "sleep 300"},
    };
    for (const Case &c : cases) {
        char tmpl[] = "/tmp/tarvel-guard-XXXXXX";
        fs::path dir = mkdtemp(tmpl);
        Guarded r = guarded(dir, std::string(c.env) + " HOME=" + usersHome(), std::string(kFillHome) + "; " + c.then);
        std::ifstream in(dir / "home");
        std::string home;
        std::getline(in, home);
        EXPECT_FALSE(home.empty()) << c.what << "\n" << r.output;
        EXPECT_NE(home, usersHome()) << c.what;
        EXPECT_FALSE(fs::exists(home)) << c.what << ": " << home;
        fs::remove_all(dir);
    }
}

// A test program run by hand, outside the guard, has a home of its own
// too, from before its first test until it ends.
TEST(TestHome, AProgramRunByHandHasAHomeOfItsOwn)
{
    if (const char *out = getenv("TARVEL_TEST_HOME_OUT")) {
        std::ofstream(out) << getenv("HOME") << "\n";
        return;
    }
    EXPECT_NE(std::string(getenv("HOME")), usersHome());
    char tmpl[] = "/tmp/tarvel-home-out-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string command = "env -u TARVEL_TEST_HOME HOME='" + usersHome() + "' TARVEL_TEST_HOME_OUT='" +
                          (dir / "home").string() + "' '" + self +
                          "' --gtest_filter=TestHome.AProgramRunByHandHasAHomeOfItsOwn >/dev/null 2>&1";
    EXPECT_EQ(system(command.c_str()), 0);
    std::ifstream in(dir / "home");
    std::string home;
    std::getline(in, home);
    EXPECT_FALSE(home.empty());
    EXPECT_NE(home, usersHome());
    EXPECT_FALSE(fs::exists(home)) << home;
    fs::remove_all(dir);
}
