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

using namespace tvprog;

namespace {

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
