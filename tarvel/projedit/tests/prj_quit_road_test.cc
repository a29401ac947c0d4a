// Ending the running program with SIGTERM while a message box waits for
// its OK, as a session's logout or a system shut-down does: the box goes,
// the open project is saved and closed, and the program exits with 0, as
// it does with no box up. The shut-down itself shows no box that waits:
// what it would say goes to standard error. A SIGTERM ends the program
// whatever is up (a question of a close or of a quit, a save that fails);
// and a quit while a project's open waits on a question ends cleanly,
// giving the project's lock back.
#include <gtest/gtest.h>

#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

#include "projectdb/pdb_writer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <set>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>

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

// The holder of PATH's lock in the varn server's state file STATE ("-"
// when none, "" when the project is not listed).
std::string lockHolder(const fs::path &state, const fs::path &path)
{
    std::istringstream in(slurp(state));
    for (std::string line; std::getline(in, line);) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        size_t end = line.find('\t', tab + 1);
        if (line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1) == path.string())
            return line.substr(0, tab);
    }
    return "";
}

// Whether PATH's lock is free in STATE, waiting up to 15 s for the server
// to hear of it.
bool lockFree(const fs::path &state, const fs::path &path)
{
    for (int waited = 0; waited < 15000; waited += 100) {
        if (lockHolder(state, path) == "-")
            return true;
        usleep(100 * 1000);
    }
    return false;
}

// The program on a copy of the road fixture with a control line and its
// standard error in a file; IN_CHILD runs in its process before it starts.
struct Started {
    Scratch project{roadDir};
    fs::path makefile = project.dir / "app.mak";
    Session session;
    Scratch ctlDir;
    fs::path errors = session.home / "stderr.txt";
    Program prog;
    roadtest::ControlLine line;
    void start(std::vector<std::string> env, const std::function<void()> &inChild = {})
    {
        env.insert(env.end(), {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_DIALOGS=1", "TARVEL_PRINT_VARN=1",
                               "TARVEL_TEST_CONTROL=" + ctlDir.dir.string()});
        std::string err = errors.string();
        prog = session.start({makefile.string()}, env, [err, inChild] {
            int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            close(fd);
            if (inChild)
                inChild();
        });
        line = roadtest::controlLineOf(ctlDir.dir, "tarvel", 40000);
    }
    // Runs the item LABEL of the window titled TITLE as its menu would,
    // without waiting for its end (its question keeps it running).
    bool pick(const std::string &title, const std::string &label)
    {
        std::string win = roadtest::shellTitled(line, title);
        if (win.empty())
            return false;
        bool hung = false;
        line.ask("press " + win + " " + label, &hung, 500);
        return true;
    }
    // Waits up to a minute for the program's end; its wait status, or -1
    // (a picture of the screen is kept then).
    int ended(Display *dpy, const char *shotName)
    {
        int status = waitEnd(prog, 60000);
        if (status == -1)
            roadtest::shot(dpy, shotName);
        return status;
    }
};

// A SIGTERM while the close's question "save changes?" is up, from the
// project window's Close or from the manager's Quit: the question goes,
// the project is saved, and the program ends at once with its lock given
// back. In a project folder that is read-only the save fails; where the
// folder was renamed away the save would ask for another one, and no one
// answers: that is said on standard error, with the changes not saved,
// and the program ends all the same, writing nothing.
TEST(QuitRoad, SigtermEndsTheProgramWhateverIsUpAndSavesWhatItCan)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    struct Case {
        const char *name;
        const char *window, *item; // the item that brings up the question; none: SIGTERM at once
        bool readOnly, renamed;
    } cases[] = {
        {"Close of the project window", "Tarvel [app]", "File > Close", false, false},
        {"Quit of the projects manager", "Tarvel Projects Manager", "File > Quit", false, false},
        {"a read-only project folder", nullptr, nullptr, true, false},
        {"the project folder renamed away", nullptr, nullptr, false, true},
    };
    const std::string question = "dialog: Close: The project was changed. Do you want to save changes?";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Started run;
        std::string before = slurp(run.makefile);
        std::string dir = run.project.dir.string();
        // Root writes into read-only folders: it gets a mount of the folder
        // that is read-only for the program alone.
        bool asRoot = geteuid() == 0;
        if (c.readOnly && !asRoot)
            chmod(dir.c_str(), 0555);
        run.start({}, [&] {
            if (c.readOnly && asRoot &&
                (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                 mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
                _exit(77);
        });
        if (!readUntilAnswering(d.dpy, run.prog, "end of tree\n", 40000)) {
            int status = waitEnd(run.prog, 100);
            if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 77)
                GTEST_SKIP() << "no mount of a read-only folder here";
            FAIL() << run.prog.text << slurp(run.errors);
        }
        std::string holder = lockHolder(run.session.home / "varn.state", run.makefile);
        ASSERT_TRUE(holder != "-" && !holder.empty()) << "the open took the lock: " << holder;
        if (c.item) {
            ASSERT_TRUE(run.pick(c.window, c.item)) << run.prog.text;
            ASSERT_TRUE(readAfter(run.prog, 0, question, 30000)) << run.prog.text;
        }
        fs::path renamed = run.project.dir.string() + "-renamed";
        if (c.renamed)
            fs::rename(run.project.dir, renamed);
        size_t mark = run.prog.text.size();
        kill(run.prog.pid, SIGTERM);
        int status = run.ended(d.dpy, "quit_road_sigterm_waits");
        std::string said = slurp(run.errors);
        if (c.readOnly && !asRoot)
            chmod(dir.c_str(), 0755);
        if (c.renamed) {
            EXPECT_FALSE(fs::exists(run.project.dir)) << "the old folder made again";
            fs::remove_all(run.project.dir);
            fs::rename(renamed, run.project.dir);
        }
        EXPECT_NE(status, -1) << "still running after SIGTERM: " << run.prog.text.substr(mark) << said;
        if (status == -1)
            continue;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << said;
        EXPECT_TRUE(lockFree(run.session.home / "varn.state", run.makefile))
            << "the lock was given back: " << slurp(run.session.home / "varn.state");
        EXPECT_TRUE(readUntil(run.session.varn.proc, "goodbye", 5000)) << run.session.varn.proc.text;
        std::string after = slurp(run.makefile);
        if (!c.readOnly && !c.renamed) {
            EXPECT_NE(after.find("# %IdeVersion:"), std::string::npos) << "saved: " << after;
            continue;
        }
        EXPECT_EQ(after, before);
        if (c.readOnly) {
            EXPECT_NE(said.find("Can't create project `" + run.makefile.string() + "'"), std::string::npos) << said;
        }
        EXPECT_NE(said.find("the changes of project '" + run.makefile.string() + "' were not saved"),
                  std::string::npos)
            << said;
    }
}

// Without the version-control plug-in, a project whose makefile names a
// back end asks whether to go on without it. Quitting while that question
// is up (the manager's Quit, its window closed and the quit confirmed, or
// SIGTERM) ends the program cleanly, and the open gives the project's lock
// back; answering No leaves the program running with the lock given back.
TEST(QuitRoad, QuitWhileAnOpenAsksEndsCleanlyAndGivesTheLockBack)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    const std::string question = "dialog: Question: Revision Control doesn't supported.";
    struct Way {
        const char *name;
        std::function<void(Started &)> act;
        bool ends;
    } ways[] = {
        {"Quit of the projects manager",
         [](Started &r) { EXPECT_TRUE(r.pick("Tarvel Projects Manager", "File > Quit")); }, true},
        {"the manager's window closed, the quit confirmed",
         [&](Started &r) {
             std::string manager = roadtest::shellTitled(r.line, "Tarvel Projects Manager");
             ASSERT_FALSE(manager.empty());
             TvtCloseWindow(d.dpy, (Window)strtoul(manager.c_str(), nullptr, 16));
             ASSERT_TRUE(readAfter(r.prog, 0, "dialog: Quit: Are you sure you want to quit?", 30000)) << r.prog.text;
             std::string quit = roadtest::shellTitled(r.line, "Quit");
             ASSERT_FALSE(quit.empty());
             roadtest::press(r.line, quit, "Yes");
         },
         true},
        {"SIGTERM", [](Started &r) { kill(r.prog.pid, SIGTERM); }, true},
        {"No", [](Started &r) { roadtest::press(r.line, roadtest::shellTitled(r.line, "Question"), "No"); }, false},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        Started run;
        std::ofstream(run.makefile, std::ios::app) << "\nIDE_RCS_TYPE = GNU RCS\n";
        fs::path root = rootWithoutPlugin(run.session.home);
        run.start({"TARVEL=" + root.string()});
        // The plug-in's absence is said first.
        std::string warning = roadtest::shellTitled(run.line, "Warning", 40000);
        ASSERT_FALSE(warning.empty()) << run.prog.text << tvprog::ended(run.prog);
        roadtest::press(run.line, warning, "OK");
        ASSERT_TRUE(readAfter(run.prog, 0, question, 30000)) << run.prog.text << tvprog::ended(run.prog);
        std::string holder = lockHolder(run.session.home / "varn.state", run.makefile);
        ASSERT_TRUE(holder != "-" && !holder.empty()) << "the open took the lock: " << holder;
        way.act(run);
        if (way.ends) {
            int status = run.ended(d.dpy, "quit_road_open_question_waits");
            EXPECT_NE(status, -1) << "still running: " << run.prog.text << slurp(run.errors);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "")
                << " status " << status << ": " << slurp(run.errors);
            EXPECT_TRUE(readUntil(run.session.varn.proc, "goodbye", 5000)) << run.session.varn.proc.text;
        } else {
            ASSERT_TRUE(readAfter(run.prog, 0, "project not opened: ", 30000)) << run.prog.text;
            EXPECT_TRUE(tvprog::ended(run.prog).empty()) << "the program goes on";
        }
        EXPECT_TRUE(lockFree(run.session.home / "varn.state", run.makefile))
            << "the lock was given back: " << slurp(run.session.home / "varn.state");
    }
}

} // namespace
