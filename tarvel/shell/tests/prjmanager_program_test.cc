// The projects manager in the running program: the main window lists the
// projects of our varn server, a project named on the command line is
// locked at the server as this user before its window opens, and the
// groups file is written at the quit.
#include <gtest/gtest.h>

#include "tarvel_program.h"
#include "xtest_support.h"

#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/wait.h>

using namespace tvprog;

namespace {

// The projects list's first row and the rows' height in the main window.
const int listTop = 126, rowHeight = 18;

// The id of a process that has ended, and this host's name: the parts of
// a lock's holder that the server checks.
pid_t endedPid()
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

std::string hostName()
{
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    return host;
}

TEST(ProjectsManagerProgram, ListsTheServersProjectsAndLocksTheOpenedOne)
{
    Session session;
    fs::path prj = session.home / "prj";
    fs::create_directories(prj);
    for (const char *n : {"zeta", "alpha", "mid"})
        std::ofstream(prj / (std::string(n) + ".mak")) << "all: " << n << ".o\n\t@echo done\n";
    // The server knows two of them already, one held by another user.
    stop(session.varn.proc);
    std::ofstream(session.home / "varn.state") << "bob\t" << (prj / "zeta.mak").string() << "\n-\t"
                                               << (prj / "alpha.mak").string() << "\n";
    ASSERT_TRUE(session.varn.start(session.varn.port, session.home / "varn.state"));

    Program prog = session.start({(prj / "mid.mak").string()}, {"TARVEL_PRINT_PROJECTS=1", "TARVEL_PRINT_TREE=1"});
    ASSERT_TRUE(readUntil(prog, "end of projects\n", 30000)) << prog.text << ended(prog);
    std::string rows = prog.text.substr(prog.text.find("projects:\n") + 10);
    rows = rows.substr(0, rows.find("end of projects"));
    std::string dir = prj.string();
    EXPECT_EQ(rows, "alpha|" + dir + "|r/w|0 of 1|||-|closed\n" + "zeta|" + dir + "|r/w|1 of 1|locked||-|closed\n");

    // The argument project: locked as this user, then shown.
    {
        Display1 d;
        ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 30000)) << prog.text << ended(prog);
    }
    struct passwd *pw = getpwuid(getuid());
    std::string login = pw ? pw->pw_name : "";
    bool locked = false;
    for (int waited = 0; waited < 5000 && !locked; waited += 100) {
        locked = slurp(session.home / "varn.state").find(login + "\t" + (prj / "mid.mak").string()) != std::string::npos;
        usleep(100 * 1000);
    }
    EXPECT_TRUE(locked) << slurp(session.home / "varn.state");
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Window win = findWindow(d.dpy, "Tarvel Projects Manager", 15000);
    ASSERT_NE(win, None);
    XRaiseWindow(d.dpy, win);
    XSync(d.dpy, False);
    usleep(300 * 1000);
    TvtScreenshot(d.dpy, win, "projects_manager_program");

    // SIGTERM quits in order: the groups file is written.
    stopAnswering(d.dpy, prog);
    std::string groups = slurp(session.home / ".tarvel/Project.groups");
    EXPECT_EQ(groups.substr(0, 6), "[All]\n") << groups;
    std::string ini = slurp(session.home / ".tarvel/tarvel.ini");
    EXPECT_NE(ini.find("Project List Layout = Name:0,"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Current Group = 0"), std::string::npos) << ini;
}

} // namespace

// Locks of the server's state file: one whose program has ended (it was
// left by a crash and survives restarts) is offered for taking over from
// the projects list, one a running program holds is still refused.
TEST(ProjectsManagerProgram, LockOfAnEndedProgramIsTakenOverALiveOneRefused)
{
    Session session;
    fs::path prj = session.home / "prj";
    fs::create_directories(prj);
    for (const char *n : {"ghost", "held"})
        std::ofstream(prj / (std::string(n) + ".mak")) << "all: " << n << ".o\n\t@echo done\n";
    pid_t gonePid = endedPid();
    std::string host = hostName();
    stop(session.varn.proc);
    std::ofstream(session.home / "varn.state")
        << "ghost\t" << (prj / "ghost.mak").string() << "\t" << host << "\t" << gonePid << "\t40001\n"
        << "dave\t" << (prj / "held.mak").string() << "\t" << host << "\t" << getpid() << "\t40002\n";
    ASSERT_TRUE(session.varn.start(session.varn.port, session.home / "varn.state"));
    fs::create_directories(session.home / ".tarvel");
    std::ofstream(session.home / ".tarvel/tarvel.ini") << "[Geometry]\nWelcome = no\n";

    Program prog = session.start({}, {"TARVEL_PRINT_PROJECTS=1", "TARVEL_PRINT_TREE=1"});
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of projects\n", 30000)) << prog.text << ended(prog);
    Window win = findWindow(d.dpy, "Tarvel Projects Manager", 15000);
    ASSERT_NE(win, None);
    auto openRow = [&](int row) {
        XRaiseWindow(d.dpy, win);
        XSync(d.dpy, False);
        usleep(300 * 1000);
        TvtClick(d.dpy, win, 60, listTop + row * rowHeight);
        usleep(100 * 1000);
        TvtClick(d.dpy, win, 60, listTop + row * rowHeight);
    };
    TvtScreenshot(d.dpy, win, "projects_manager_locks");

    // The running program's lock: refused as before.
    openRow(1);
    Window warning = findWindow(d.dpy, "Warning", 10000);
    ASSERT_NE(warning, None) << prog.text;
    TvtMotion(d.dpy, warning, 20, 20);
    TvtKey(d.dpy, "Return");

    // The ended program's lock: asked, taken over and opened.
    openRow(0);
    Window question = findWindow(d.dpy, "Question", 10000);
    ASSERT_NE(question, None) << prog.text << ended(prog);
    usleep(300 * 1000);
    TvtScreenshot(d.dpy, question, "projects_manager_lock_gone");
    TvtMotion(d.dpy, question, 20, 20);
    TvtKey(d.dpy, "Return");
    EXPECT_NE(findWindow(d.dpy, "Tarvel [ghost]", 15000), None) << prog.text << ended(prog);
    struct passwd *pw = getpwuid(getuid());
    std::string state = slurp(session.home / "varn.state");
    EXPECT_NE(state.find(std::string(pw ? pw->pw_name : "") + "\t" + (prj / "ghost.mak").string()), std::string::npos)
        << state;
    EXPECT_NE(state.find("dave\t" + (prj / "held.mak").string()), std::string::npos) << state;
    stopAnswering(d.dpy, prog);
}

// The same locks met by `tarvel PROJECT`: the ended program's lock is
// offered for taking over and Yes opens the project, the running
// program's lock refuses the open and stays its holder's.
TEST(ProjectsManagerProgram, CommandLineProjectTakesOverAnEndedProgramsLockOnly)
{
    pid_t gonePid = endedPid();
    std::string host = hostName();
    struct passwd *pw = getpwuid(getuid());
    std::string login = pw ? pw->pw_name : "";
    struct Case {
        const char *name;
        pid_t holderPid;
        const char *dialog;  // what the open shows
        bool opens;
    } cases[] = {{"ghost", gonePid, "Question", true}, {"held", getpid(), "Warning", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        fs::path prj = session.home / "prj", mak = prj / (std::string(c.name) + ".mak");
        fs::create_directories(prj);
        std::ofstream(mak) << "all: " << c.name << ".o\n\t@echo done\n";
        stop(session.varn.proc);
        std::ofstream(session.home / "varn.state")
            << "dave\t" << mak.string() << "\t" << host << "\t" << c.holderPid << "\t40001\n";
        ASSERT_TRUE(session.varn.start(session.varn.port, session.home / "varn.state"));
        fs::create_directories(session.home / ".tarvel");
        std::ofstream(session.home / ".tarvel/tarvel.ini") << "[Geometry]\nWelcome = no\n";

        Program prog = session.start({mak.string()}, {"TARVEL_PRINT_TREE=1"});
        Display1 d;
        ASSERT_NE(d.dpy, nullptr);
        Window dialog = findWindow(d.dpy, c.dialog, 30000);
        ASSERT_NE(dialog, None) << prog.text << ended(prog);
        usleep(300 * 1000);
        TvtScreenshot(d.dpy, dialog, (std::string("command_line_lock_") + c.name).c_str());
        TvtMotion(d.dpy, dialog, 20, 20);
        TvtKey(d.dpy, "Return");
        std::string holder = (c.opens ? login : std::string("dave")) + "\t" + mak.string();
        if (c.opens) {
            EXPECT_TRUE(readUntil(prog, "end of tree\n", 30000)) << prog.text << ended(prog);
        }
        bool held = false;
        for (int waited = 0; waited < 10000 && !held; waited += 100) {
            held = slurp(session.home / "varn.state").find(holder) != std::string::npos;
            usleep(100 * 1000);
        }
        EXPECT_TRUE(held) << slurp(session.home / "varn.state");
        stopAnswering(d.dpy, prog);
    }
}
