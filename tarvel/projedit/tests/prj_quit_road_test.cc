// Ending the running program with SIGTERM while a message box waits for
// its OK, as a session's logout or a system shut-down does: the box goes,
// the open project is saved and closed, and the program exits with 0, as
// it does with no box up. The shut-down itself shows no box that waits:
// what it would say goes to standard error.
#include <gtest/gtest.h>

#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

#include "projectdb/pdb_writer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <set>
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
// standard error. The start before took away what writes of the project's
// own files left when their program was killed, and only that: one
// another program holds, files of the user's whose names look like
// temporary files (two days old, holding the user's text) and the
// temporary file of another file stay.
TEST(QuitRoad, SigtermShowsNoBoxThatWaitsAndAStartRemovesLeftTemporaries)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Scratch project(roadDir);
    fs::path makefile = project.dir / "app.mak";
    // Writes killed half way through (the temporary file they leave is
    // named by the write); HOLD keeps the last one open and locked, as a
    // write of another program still running would.
    auto killedWrite = [&](const std::string &name, bool hold = false) {
        std::set<fs::path> was;
        for (const auto &e : fs::directory_iterator(project.dir))
            was.insert(e.path());
        PdbAtomicFile file;
        EXPECT_EQ(PdbAtomicOpen(&file, (project.dir / name).c_str()), 0) << name;
        fputs("half a makefile", file.fp);
        fflush(file.fp);
        free(file.path);
        free(file.tempPath);
        if (!hold)
            fclose(file.fp); // the lock goes with the program
        fs::path left;
        for (const auto &e : fs::directory_iterator(project.dir))
            if (!was.count(e.path()))
                left = e.path();
        return std::make_pair(left, hold ? file.fp : nullptr);
    };
    fs::path left = killedWrite("app.mak").first, leftState = killedWrite(".app.tv_prj").first,
             foreign = killedWrite("notes.txt").first;
    auto [held, holder] = killedWrite("app.wrk", true);
    std::vector<fs::path> users;
    for (const char *name : {"main.cc.tmp-backup", "app.mak.tmp-before", "app.notes.tmp-2026-1",
                             ".app.todo.tmp-listof", "app.tmp-abcdef"}) {
        users.push_back(project.dir / name);
        std::ofstream(users.back()) << "the user's text\n";
        fs::last_write_time(users.back(), fs::file_time_type::clock::now() - std::chrono::hours(48));
    }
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
    EXPECT_FALSE(left.empty() || fs::exists(left)) << left;
    EXPECT_FALSE(leftState.empty() || fs::exists(leftState)) << leftState;
    EXPECT_TRUE(fs::exists(held)) << held;
    EXPECT_TRUE(fs::exists(foreign)) << foreign;
    for (const fs::path &user : users)
        EXPECT_EQ(slurp(user), "the user's text\n") << user;
    fclose(holder);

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
        EXPECT_TRUE(e.path().filename().string().find(".tarvel-") == std::string::npos || e.path() == held ||
                    e.path() == foreign)
            << e.path();
}

} // namespace
