// Ending the running program with SIGTERM while a message box waits for
// its OK, as a session's logout or a system shut-down does: the box goes,
// the open project is saved and closed, and the program exits with 0, as
// it does with no box up. The shut-down itself shows no box that waits:
// what it would say goes to standard error.
#include <gtest/gtest.h>

#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>

using namespace tvprog;

namespace {

const fs::path roadDir = fs::path(TARVEL_TEST_SOURCE_DIR) / "fixtures/road";

TEST(QuitRoad, SigtermWhileAnErrorBoxIsUpEndsTheProgramAndSaves)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Scratch project(roadDir);
    fs::path makefile = project.dir / "app.mak";
    Session session;
    // No editor server listens on the program's port: editing a source
    // says so in an Error box.
    Program prog = session.start({makefile.string()}, {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_ROWS=1",
                                                       "TARVEL_PRINT_DIALOGS=1", "TARVEL_PRINT_VARN=1"});
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 40000)) << prog.text << ended(prog);
    Window win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None) << prog.text;
    auto rows = roadtest::treeRows(prog);
    ASSERT_TRUE(rows.count("main.o")) << prog.text;
    size_t mark = prog.text.size();
    // main.o opened (space), its source main.cc chosen (Down) and edited.
    XRaiseWindow(d.dpy, win);
    XSync(d.dpy, False);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["main.o"].first, rows["main.o"].second);
    usleep(300 * 1000);
    TvtKey(d.dpy, "space");
    usleep(300 * 1000);
    TvtKey(d.dpy, "Down");
    usleep(300 * 1000);
    TvtKey(d.dpy, "e", "Control_L");
    Window error = tvprog::findWindow(d.dpy, "Error", 10000);
    ASSERT_NE(error, None) << prog.text.substr(mark);
    EXPECT_TRUE(readAfter(prog, mark, "dialog: Error: Can't connect to Editor Server", 5000)) << prog.text.substr(mark);
    roadtest::shot(d.dpy, "quit_road_error_box");
    std::string before = slurp(makefile);

    // SIGTERM: the box goes and the program ends as it does without one
    // (the notice of the first rewrite of a plain makefile answered).
    mark = prog.text.size();
    kill(prog.pid, SIGTERM);
    int status = waitEndAnswering(d.dpy, prog, 30000);
    if (status == -1)
        roadtest::shot(d.dpy, "quit_road_still_running");
    ASSERT_NE(status, -1) << "still running after SIGTERM: " << prog.text.substr(mark);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    stop(prog);
    // The project was saved: the plain makefile is now the project's, its
    // original kept beside it; the state file was written on the close.
    std::string after = slurp(makefile);
    EXPECT_NE(after, before);
    EXPECT_NE(after.find("# %IdeVersion:"), std::string::npos) << after;
    EXPECT_EQ(slurp(project.dir / "app.mak.orig"), before);
    EXPECT_TRUE(fs::exists(project.dir / ".app.tv_prj"));
    EXPECT_TRUE(readUntil(session.varn.proc, "goodbye", 3000)) << session.varn.proc.text;
}

// An imported plain makefile not saved yet: SIGTERM saves it and ends the
// program without waiting on the notice of its rewrite, which goes to
// standard error. The start before took away the temporary files of the
// project's own atomic writes that a killed program left, and only those:
// one another program holds, and one of another name, stay.
TEST(QuitRoad, SigtermShowsNoBoxThatWaitsAndAStartRemovesLeftTemporaries)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Scratch project(roadDir);
    fs::path makefile = project.dir / "app.mak";
    fs::path left = project.dir / "app.mak.tmp-Ab12Cd", leftState = project.dir / ".app.tv_prj.tmp-Ef34Gh",
             held = project.dir / "app.mak.tmp-Ij56Kl", foreign = project.dir / "notes.txt.tmp-Mn78Op";
    for (const fs::path &f : {left, leftState, held, foreign})
        std::ofstream(f) << "";
    int holder = open(held.c_str(), O_RDONLY);
    ASSERT_EQ(0, flock(holder, LOCK_EX));
    std::string before = slurp(makefile);
    Session session;
    // The program's standard error, read back below.
    fs::path errors = session.home / "stderr.txt";
    int kept = dup(2), err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close(err);
    Program prog = session.start({makefile.string()}, {"TARVEL_PRINT_TREE=1"});
    dup2(kept, 2);
    close(kept);
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 40000)) << prog.text << ended(prog);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_FALSE(fs::exists(leftState));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(foreign));
    close(holder);

    kill(prog.pid, SIGTERM);
    int status = waitEnd(prog, 30000);  // nothing answered
    if (status == -1)
        roadtest::shot(d.dpy, "quit_road_waits_on_a_box");
    std::string said = slurp(errors);
    ASSERT_NE(status, -1) << "still running after SIGTERM: " << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << said;
    stop(prog);
    std::string after = slurp(makefile);
    EXPECT_NE(after.find("# %IdeVersion:"), std::string::npos) << after;
    EXPECT_EQ(slurp(project.dir / "app.mak.orig"), before);
    EXPECT_NE(said.find("is rewritten as a project makefile; the original was kept as '" +
                        (project.dir / "app.mak.orig").string()),
              std::string::npos)
        << said;
    for (const auto &e : fs::directory_iterator(project.dir))
        EXPECT_TRUE(e.path().filename().string().find(".tmp-") == std::string::npos ||
                    e.path() == held || e.path() == foreign)
            << e.path();
}

} // namespace
