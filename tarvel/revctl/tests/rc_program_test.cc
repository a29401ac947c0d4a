// The program loads the version-control plug-in at start-up and builds the
// back ends' options tool; an installation root without the plug-in gets
// one warning that names the missing library, and the start-up goes on. A
// project kept under RCS opens with the state of every node read from the
// repository. Driven as a person would, with our varn and editor servers as
// real processes and the real RCS tools: a source checked out, changed in
// the editor server, saved and checked in with a typed log message; lock,
// unlock, unreserve, fetch, rename, place into and remove from revision
// control through the project window's menus; the "RC" log page shows what
// the tools said.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "rc_testutil.h"
#include "xtest_support.h"

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

using namespace tvprog;

namespace {

// Reads until MARKER, answering with Return the notices and questions that
// come up meanwhile (the first rewrite of a plain makefile says where its
// original is kept).
bool readAnswering(Display *dpy, Program &prog, const char *marker, int ms)
{
    for (int waited = 0; waited < ms; waited += 500) {
        if (readUntil(prog, marker, 400))
            return true;
        for (const char *title : {"Question", "Information"}) {
            Window w = tvprog::findWindow(dpy, title, 50);
            if (w != None) {
                TvtMotion(dpy, w, 20, 20);
                XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
                XSync(dpy, False);
                TvtKey(dpy, "Return");
                usleep(200 * 1000);
            }
        }
    }
    return false;
}

std::string line(const std::string &text, const char *start)
{
    size_t at = text.find(start);
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

} // namespace

TEST(RcProgram, LoadsTheBackEndsAtStartUp)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1"});
    ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    std::string loaded = line(prog.text, "version control:");
    for (const char *key : {" rcs", " cvs", " sccs"})
        EXPECT_NE(loaded.find(key), std::string::npos) << loaded;
    stop(prog);
}

TEST(RcProgram, WithoutThePluginAWarningSaysWhichStepFailed)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    fs::path root = rootWithoutPlugin(s.home);
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1", "TARVEL=" + root.string()});
    Window warning = tvprog::findWindow(d.dpy, "Warning", 20000);
    ASSERT_NE(warning, None) << prog.text << ended(prog);
    usleep(300 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, warning, "revctl_no_plugin_warning"), "");
    XSetInputFocus(d.dpy, warning, RevertToParent, CurrentTime);
    XSync(d.dpy, False);
    TvtKey(d.dpy, "Return");
    ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    EXPECT_EQ(line(prog.text, "version control:"), "version control:") << "no back end without the plug-in";
    stop(prog);
}

namespace {

// Presses KEY in the window titled TITLE once it shows; false when none
// came within MS.
bool pressIn(Display *dpy, const char *title, const char *key, int ms = 20000)
{
    Window w = tvprog::findWindow(dpy, title, ms);
    if (w == None)
        return false;
    XRaiseWindow(dpy, w);
    TvtMotion(dpy, w, 20, 20);
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    XSync(dpy, False);
    TvtKey(dpy, key);
    return true;
}

} // namespace

// Without the plug-in, a project whose makefile names a back end asks
// before it opens: No leaves it unopened; Yes opens it, and its save keeps
// the back end the makefile names. Both for a plain makefile that names
// one and for a makefile the program wrote.
TEST(RcProgram, WithoutThePluginAProjectNamingABackEndAsksAndKeepsIt)
{
    struct {
        const char *name;
        const char *head;
    } rows[] = {{"plain", ""}, {"written by the program", "# %IdeVersion:\t2013\n#\n"}};
    const std::string question = "dialog: Question: Revision Control doesn't supported. All Revision Control info "
                                 "for that project will be lost. Do you want to continue?";
    for (auto &row : rows) {
        SCOPED_TRACE(row.name);
        Scratch project(fs::path(TARVEL_TEST_SOURCE_DIR) / "../../projedit/tests/fixtures/road");
        fs::path makefile = project.dir / "app.mak";
        std::string text = row.head + slurp(makefile) + "\nIDE_RCS_TYPE = GNU RCS\n";
        std::ofstream(makefile) << text;
        Display1 d;
        ASSERT_NE(d.dpy, nullptr);
        Session s;
        fs::path root = rootWithoutPlugin(s.home);
        for (const char *answer : {"Escape", "Return"}) { // No, then Yes
            SCOPED_TRACE(answer);
            Program prog = s.start({makefile.string()}, {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_DIALOGS=1",
                                                         "TARVEL_PRINT_VARN=1", "TARVEL=" + root.string()});
            ASSERT_TRUE(pressIn(d.dpy, "Warning", "Return")) << prog.text << ended(prog);
            ASSERT_TRUE(readAfter(prog, 0, question, 30000)) << prog.text << ended(prog);
            EXPECT_NE(TvtScreenshot(d.dpy, tvprog::findWindow(d.dpy, "Question", 5000), "revctl_no_plugin_question"),
                      "");
            ASSERT_TRUE(pressIn(d.dpy, "Question", answer)) << prog.text;
            bool yes = std::string(answer) == "Return";
            ASSERT_TRUE(readAfter(prog, 0, yes ? "end of tree\n" : "project not opened: ", 30000))
                << prog.text << ended(prog);
            if (!yes) {
                EXPECT_EQ(slurp(makefile), text) << "nothing written";
                stop(prog);
                continue;
            }
            // Quit saving: the makefile still names the back end.
            kill(prog.pid, SIGTERM);
            for (int i = 0; i < 100 && waitEnd(prog, 300) == -1; i++)
                for (const char *title : {"Question", "Information"})
                    if (tvprog::findWindow(d.dpy, title, 50) != None)
                        pressIn(d.dpy, title, "Return", 50);
            stop(prog);
            std::string saved = slurp(makefile);
            EXPECT_NE(saved, text) << "the project was saved";
            EXPECT_NE(saved.find("IDE_RCS_TYPE = GNU RCS"), std::string::npos) << saved;
            EXPECT_EQ(saved.find("IDE_RCS_TYPE = none"), std::string::npos) << saved;
        }
    }
}

TEST(RcProgram, ProjectUnderRcsShowsTheStateOfEveryNode)
{
    fs::path dir = fs::path(TARVEL_TEST_BINARY_DIR) / "rc_program_project";
    fs::remove_all(dir);
    fs::copy(fs::path(TARVEL_TEST_SOURCE_DIR) / "../../projedit/tests/fixtures/cproj", dir,
             fs::copy_options::recursive);
    std::string setup = "cd '" + dir.string() +
                        "' && mkdir src/RCS lib/RCS && ci -q -t- -u -m'first' src/main.c src/opts.c lib/list.c "
                        "lib/strutil.c && co -q -l lib/list.c";
    ASSERT_EQ(system(setup.c_str()), 0) << setup;
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    Program prog = s.start({(dir / "app.mak").string()}, {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_RC=1"});
    ASSERT_TRUE(readAnswering(d.dpy, prog, "end of rc states\n", 40000)) << prog.text << ended(prog);
    std::set<std::string> lines;
    for (size_t at = 0; (at = prog.text.find("rc: ", at)) != std::string::npos; at++)
        lines.insert(prog.text.substr(at, prog.text.find('\n', at) - at));
    for (const char *line : {"rc: src/main.c 1.1 unlocked", "rc: src/opts.c 1.1 unlocked",
                             "rc: lib/strutil.c 1.1 unlocked", "rc: lib/list.c 1.1 locked-by-user"})
        EXPECT_TRUE(lines.count(line)) << line << " in\n" << prog.text;
    Window win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    XRaiseWindow(d.dpy, win);
    XSync(d.dpy, False);
    usleep(500 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, win, "revctl_program_rcs_project"), "");
    stop(prog);
    fs::remove_all(dir);
}

namespace {

using rctest::run;

// The project window with the program's output, driven with the pointer
// and the keyboard.
struct Driver {
    Display *dpy;
    Program &prog;
    Window win;
    fs::path dir;

    // Keeps reading the program's output until COND holds or MS passed.
    bool waitFor(const std::function<bool()> &cond, int ms = 15000)
    {
        for (int waited = 0; waited < ms; waited += 100) {
            if (cond())
                return true;
            readUntil(prog, "\x01", 100);
        }
        return cond();
    }
    std::string rlog(const char *file) { return run("rlog '" + (dir / file).string() + "'"); }
    bool locked(const char *file) { return rlog(file).find("locked by") != std::string::npos; }
    void raise()
    {
        XRaiseWindow(dpy, win);
        XSync(dpy, False);
        usleep(300 * 1000);
    }
    // Selects the tree's row at Y.
    void select(int y)
    {
        raise();
        TvtClick(dpy, win, 110, y);
        usleep(300 * 1000);
    }
    // Posts the menu bar's cascade at X with a click and picks its item
    // with the mnemonic KEY.
    void menu(int x, const char *key)
    {
        raise();
        TvtClick(dpy, win, x, 13);
        usleep(400 * 1000);
        TvtKey(dpy, key, isupper((unsigned char)key[0]) ? "Shift_L" : "");
        usleep(300 * 1000);
    }
    // Answers the question that comes up with its default button (with
    // the one before it when PREVIOUS), after a screenshot when SHOT is
    // given; false when none came.
    bool answer(const char *shot = nullptr, bool previous = false)
    {
        Window question = tvprog::findWindow(dpy, "Question", 10000);
        if (question == None)
            return false;
        usleep(300 * 1000);
        if (shot)
            TvtScreenshot(dpy, question, shot);
        TvtMotion(dpy, question, 20, 20);
        TvtFocusInto(dpy, question);
        if (previous) {
            TvtKey(dpy, "Left");
            TvtKey(dpy, "space");
        } else
            TvtKey(dpy, "Return");
        return waitFor([&] { return tvprog::findWindow(dpy, "Question", 50) == None; }, 5000);
    }
    // Checks in the node at ROW with F9, typing MESSAGE into the log
    // message dialog (a screenshot of it when SHOT); false without one.
    bool checkIn(int row, const char *message, const char *shot = nullptr)
    {
        select(row);
        TvtKey(dpy, "F9");
        Window dialog = tvprog::findWindow(dpy, "Check in new revision", 15000);
        if (dialog == None)
            return false;
        usleep(300 * 1000);
        TvtMotion(dpy, dialog, 40, 40);
        typeText(dpy, message);
        if (shot)
            TvtScreenshot(dpy, dialog, shot);
        TvtKey(dpy, "KP_Enter");
        return true;
    }
    void shot(const char *name)
    {
        raise();
        TvtScreenshot(dpy, win, name);
    }
};

// Rows of the tree (the window at the top left corner): the root, then a
// row every 24 pixels. The state file opens src/main.o, src/opts.o and
// lib/strutil.o.
const int rowMainC = 211, rowOptsC = 259, rowStrutilC = 307;
// The menu bar's "Actions" and "Revision-Control" cascades.
const int menuActions = 113, menuRc = 242;

// A copy of the demo C project in a new directory of /tmp, its sources
// but lib/strutil.c checked in with RCS, then SETUP run there; its state
// file opens the folders the rows above show and the status line.
fs::path rcsProjectCopy(const std::string &setup)
{
    char tmpl[] = "/tmp/tarvel-rce2e-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::copy(fs::path(TARVEL_TEST_SOURCE_DIR) / "../../projedit/tests/fixtures/cproj", dir,
             fs::copy_options::recursive);
    // lib/strutil.c stays outside revision control.
    std::string command = "cd '" + dir.string() +
                          "' && mkdir src/RCS lib/RCS && ci -q -t- -u -m'first' src/main.c src/opts.c lib/list.c" +
                          setup;
    EXPECT_EQ(system(command.c_str()), 0) << command;
    std::ofstream(dir / ".app.tv_prj") << "[Project Options]\n1 = -rc_log -sb\n\n[Opened Items]\n1 = 1.1,1.1.5,1.1.6,1.1.7\n";
    return dir;
}

// The program on such a project, with our varn and editor servers.
struct RcRoad {
    fs::path dir;
    Display1 d;
    Server editor;
    Session s;
    Program prog;
    // Makes the project with SETUP and starts the program with the extra
    // environment ENV; "" or why it did not start.
    std::string start(const std::string &setup, std::vector<std::string> env)
    {
        dir = rcsProjectCopy(setup);
        if (!d.dpy)
            return "no display";
        // The program's windows come and go while the test looks at them.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        if (!editor.start(0))
            return editor.problem;
        env.push_back("TARVEL_PRINT_TREE=1");
        env.push_back("TARVEL_PRINT_LOG=1");
        prog = s.start({"-editor_server", std::to_string(editor.port), (dir / "app.mak").string()}, env);
        return "";
    }
};

} // namespace

TEST(RcProgram, EditCheckInAndTheOtherOperationsFromTheProjectWindow)
{
    // No copy of the plain makefile is there, so the first rewrite keeps
    // one and says so.
    RcRoad road;
    ASSERT_EQ(road.start("", {}), "");
    Display1 &d = road.d;
    Program &prog = road.prog;
    fs::path dir = road.dir;
    Driver p{d.dpy, prog, None, dir};
    std::string plain = tvprog::slurp(fs::path(TARVEL_TEST_SOURCE_DIR) / "../../projedit/tests/fixtures/cproj/app.mak");

    // Opening the plain makefile rewrites nothing.
    ASSERT_TRUE(readUntil(prog, "end of tree\n", 40000)) << prog.text << ended(prog);
    EXPECT_EQ(tvprog::slurp(dir / "app.mak"), plain);
    EXPECT_FALSE(fs::exists(dir / "app.mak.orig"));
    p.win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(p.win, None);
    p.shot("revctl_e2e_1_opened");

    // 1. main.c checked out (Shift+F9), opened for editing (Ctrl+E),
    // changed and saved in the editor, checked in (F9) with a typed
    // message.
    p.select(rowMainC);
    TvtKey(d.dpy, "F9", "Shift_L");
    ASSERT_TRUE(p.waitFor([&] { return p.locked("src/main.c"); })) << p.rlog("src/main.c");
    p.shot("revctl_e2e_2_checked_out");
    TvtKey(d.dpy, "e", "Control_L");
    Window ed = tvprog::findWindow(d.dpy, "Editor [app]: src/main.c ", 15000);
    ASSERT_NE(ed, None) << prog.text;
    XRaiseWindow(d.dpy, ed);
    XSync(d.dpy, False);
    usleep(300 * 1000);
    TvtClick(d.dpy, ed, 200, 120);
    TvtKey(d.dpy, "End", "Control_L");
    typeText(d.dpy, "\n/* typed in the editor */\n");
    TvtClick(d.dpy, ed, 22, 14); // the editor's File menu, its first item: Save
    usleep(400 * 1000);
    TvtScreenshot(d.dpy, ed, "revctl_e2e_3_editor_file_menu");
    TvtClick(d.dpy, ed, 30, 42);
    ASSERT_TRUE(p.waitFor([&] { return slurp(dir / "src/main.c").find("typed in the editor") != std::string::npos; }))
        << "not saved";
    TvtScreenshot(d.dpy, ed, "revctl_e2e_3_edited");

    ASSERT_TRUE(p.checkIn(rowMainC, "edited in the editor", "revctl_e2e_4_log_message")) << prog.text;
    ASSERT_TRUE(p.waitFor([&] { return p.rlog("src/main.c").find("revision 1.2\n") != std::string::npos; }))
        << p.rlog("src/main.c");
    std::string log = p.rlog("src/main.c");
    EXPECT_NE(log.find("edited in the editor"), std::string::npos) << log;
    EXPECT_EQ(log.find("locked by"), std::string::npos) << log;
    EXPECT_NE(run("co -q -p -r1.2 '" + (dir / "src/RCS/main.c,v").string() + "'").find("/* typed in the editor */"),
              std::string::npos);
    EXPECT_TRUE(p.waitFor([&] { return tvprog::findWindow(d.dpy, "Editor [app]: src/main.c ", 50) == None; }))
        << "the editor goes with the check-in";
    p.shot("revctl_e2e_5_checked_in");

    // 2. Lock and Unlock from the "Revision-Control" menu.
    p.select(rowMainC);
    p.menu(menuRc, "L");
    EXPECT_TRUE(p.waitFor([&] { return p.locked("src/main.c"); })) << "Lock";
    p.menu(menuRc, "k");
    EXPECT_TRUE(p.waitFor([&] { return !p.locked("src/main.c"); })) << "Unlock";

    // 3. Checked out, scribbled on, unreserved: the revision comes back.
    std::string revision = slurp(dir / "src/main.c");
    TvtKey(d.dpy, "F9", "Shift_L");
    ASSERT_TRUE(p.waitFor([&] { return p.locked("src/main.c"); }));
    std::ofstream(dir / "src/main.c", std::ios::app) << "int scribbled;\n";
    p.menu(menuRc, "e");
    EXPECT_TRUE(p.answer("revctl_e2e_6_discard_question", true)) << "Unreserve asks before the changes go";
    EXPECT_TRUE(p.waitFor([&] { return !p.locked("src/main.c") && slurp(dir / "src/main.c") == revision; }))
        << "Unreserve";

    // 4. Fetch Source over a changed file, after its question.
    fs::permissions(dir / "src/main.c", fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(dir / "src/main.c", std::ios::app) << "int lost;\n";
    p.menu(menuRc, "U");
    EXPECT_TRUE(p.answer("revctl_e2e_6_fetch_question"));
    EXPECT_TRUE(p.waitFor([&] { return slurp(dir / "src/main.c") == revision; })) << "Fetch Source";

    // 5. lib/strutil.c placed into revision control, then removed again
    // after its question.
    p.select(rowStrutilC);
    p.menu(menuRc, "n");
    EXPECT_TRUE(p.waitFor([&] { return fs::exists(dir / "lib/RCS/strutil.c,v"); })) << "Place Into";
    p.menu(menuRc, "R");
    EXPECT_TRUE(p.answer());
    EXPECT_TRUE(p.waitFor([&] { return !fs::exists(dir / "lib/RCS/strutil.c,v"); })) << "Remove From";

    // 6. src/opts.c renamed (Actions, Rename): its repository follows.
    p.select(rowOptsC);
    p.menu(menuActions, "m");
    Window rename = tvprog::findWindow(d.dpy, "Rename", 10000);
    ASSERT_NE(rename, None);
    usleep(300 * 1000);
    TvtMotion(d.dpy, rename, 40, 40);
    TvtKey(d.dpy, "Home");
    TvtKey(d.dpy, "End", "Shift_L");
    typeText(d.dpy, "options.c");
    TvtKey(d.dpy, "Return");
    EXPECT_TRUE(p.waitFor([&] { return fs::exists(dir / "src/RCS/options.c,v"); })) << "Rename";
    EXPECT_FALSE(fs::exists(dir / "src/RCS/opts.c,v"));
    EXPECT_TRUE(fs::exists(dir / "src/options.c"));

    // The "RC" page showed what the tools said.
    std::string page;
    for (size_t at = 0; (at = prog.text.find("log: ", at)) != std::string::npos; at++)
        page += prog.text.substr(at + 5, prog.text.find('\n', at) - at - 4);
    for (const char *said : {"$ co ", "$ ci ", "$ rcs ", "new revision: 1.2", "initial revision: 1.1"})
        EXPECT_NE(page.find(said), std::string::npos) << said << " not on the RC page:\n" << page;
    p.shot("revctl_e2e_7_rc_page");
    // Saved as the program quits, the first rewrite keeps the original.
    tvprog::stopAnswering(d.dpy, prog);
    EXPECT_TRUE(fs::exists(dir / "app.mak.orig"));
    fs::remove_all(dir);
}

namespace {

// The words of the line that starts with START, read from the program's
// output since AT (which moves past it); "" when none came within MS.
std::string nextLine(Program &prog, size_t &at, const char *start, int ms)
{
    for (int waited = 0;; waited += 100) {
        size_t found = prog.text.find(start, at);
        size_t end = found == std::string::npos ? found : prog.text.find('\n', found);
        if (end != std::string::npos) {
            at = end;
            return prog.text.substr(found, end - found);
        }
        if (waited >= ms)
            return "";
        readUntil(prog, "\x01", 100);
    }
}

// Types TEXT at the end of the editor window ED and saves it from the
// editor's File menu; true once the file holds it.
bool typeAndSave(Driver &p, Window ed, const fs::path &file, const std::string &text)
{
    XRaiseWindow(p.dpy, ed);
    XSync(p.dpy, False);
    usleep(300 * 1000);
    TvtClick(p.dpy, ed, 200, 120);
    TvtKey(p.dpy, "End", "Control_L");
    typeText(p.dpy, text);
    TvtClick(p.dpy, ed, 22, 14);
    usleep(400 * 1000);
    TvtClick(p.dpy, ed, 30, 42);
    return p.waitFor([&] { return slurp(file).find(text) != std::string::npos; });
}

} // namespace

// The road of a user who edits a source that is not under revision control
// yet, places it there and goes on editing: the menu offers what the
// file's real state allows (no check-in or undo of a file nobody locked),
// and the check-out that would put revision 1.1 over the saved edit asks
// first; kept, the edit is locked for the user and checked in as 1.2.
TEST(RcProgram, PlacedAndEditedSourceIsNeverOverwrittenWithoutAsking)
{
    RcRoad road;
    ASSERT_EQ(road.start(" && cp app.mak app.mak.orig", {"TARVEL_PRINT_MENUS=1"}), "");
    Display1 &d = road.d;
    Program &prog = road.prog;
    fs::path dir = road.dir;
    Driver p{d.dpy, prog, None, dir};
    ASSERT_TRUE(readAnswering(d.dpy, prog, "end of tree\n", 40000)) << prog.text << ended(prog);
    p.win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(p.win, None);
    fs::path file = dir / "lib/strutil.c";

    // Opened in the editor, changed and saved, placed into revision control.
    p.select(rowStrutilC);
    TvtKey(d.dpy, "e", "Control_L");
    Window ed = tvprog::findWindow(d.dpy, "Editor [app]: lib/strutil.c ", 15000);
    ASSERT_NE(ed, None) << prog.text;
    ASSERT_TRUE(typeAndSave(p, ed, file, "\n/* before placing */\n")) << "not saved";
    p.select(rowStrutilC);
    p.menu(menuRc, "n");
    ASSERT_TRUE(p.waitFor([&] { return fs::exists(dir / "lib/RCS/strutil.c,v"); })) << "Place Into";
    EXPECT_EQ(p.rlog("lib/strutil.c").find("locked by"), std::string::npos);

    // Edited on and saved: the file now differs from revision 1.1.
    ASSERT_TRUE(typeAndSave(p, ed, file, "/* after placing */\n")) << "not saved after Place Into";
    std::string saved = slurp(file);
    p.shot("revctl_safe_1_placed_and_edited");

    // The menu offers check-out, not check-in or unreserve.
    size_t at = prog.text.size();
    p.select(rowStrutilC);
    p.raise();
    TvtClick(d.dpy, p.win, menuRc, 13);
    std::string offered = nextLine(prog, at, "rc menu: ", 5000);
    usleep(300 * 1000);
    TvtScreenshot(d.dpy, p.win, "revctl_safe_2_menu");
    TvtKey(d.dpy, "Escape");
    for (const char *want : {"Check-Out on,", "Check-In off,", "Unreserve off,", "Place Into off,"})
        EXPECT_NE(offered.find(want), std::string::npos) << want << " in: " << offered;

    // F9 does nothing to a file nobody locked.
    p.select(rowStrutilC);
    TvtKey(d.dpy, "F9");
    EXPECT_EQ(tvprog::findWindow(d.dpy, "Question", 1500), None);
    EXPECT_EQ(tvprog::findWindow(d.dpy, "Check in new revision", 100), None);
    EXPECT_EQ(slurp(file), saved);

    // Check-out would write revision 1.1 over the edit: it asks, and the
    // default answer keeps the edit (compared byte for byte with cmp).
    TvtKey(d.dpy, "F9", "Shift_L");
    ASSERT_TRUE(p.answer("revctl_safe_3_question"));
    fs::path expected = dir / "expected.c";
    std::ofstream(expected) << saved;
    EXPECT_TRUE(p.waitFor([&] { return p.locked("lib/strutil.c"); })) << p.rlog("lib/strutil.c");
    EXPECT_EQ(run("cmp '" + expected.string() + "' '" + file.string() + "' && echo same"), "same\n");
    EXPECT_NE(tvprog::findWindow(d.dpy, "Editor [app]: lib/strutil.c ", 100), None) << "the editor stays";

    // Kept and locked, the edit is checked in as revision 1.2.
    ASSERT_TRUE(p.checkIn(rowStrutilC, "kept edit")) << prog.text;
    ASSERT_TRUE(p.waitFor([&] { return p.rlog("lib/strutil.c").find("revision 1.2\n") != std::string::npos; }))
        << p.rlog("lib/strutil.c");
    EXPECT_EQ(run("co -q -p -r1.2 '" + (dir / "lib/RCS/strutil.c,v").string() + "' | cmp - '" + expected.string() +
                  "' && echo same"),
              "same\n");
    // The working file comes back from the revision after the check-in.
    EXPECT_TRUE(p.waitFor([&] { return run("cmp '" + expected.string() + "' '" + file.string() + "' && echo same") ==
                                       "same\n"; }));
    p.shot("revctl_safe_4_checked_in");
    stop(prog);
    fs::remove_all(dir);
}
