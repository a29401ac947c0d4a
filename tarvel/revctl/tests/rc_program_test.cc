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

// An installation root like the build's, without vc_backends.so.
fs::path rootWithoutPlugin(const fs::path &home)
{
    fs::path root = home / "root";
    fs::create_directories(root);
    for (const auto &entry : fs::directory_iterator(TARVEL_TEST_ROOT))
        if (entry.path().filename() != "vc_backends.so")
            fs::create_symlink(entry.path(), root / entry.path().filename());
    return root;
}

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
    // Answers the question that comes up with its default button, after a
    // screenshot when SHOT is given; false when none came.
    bool answer(const char *shot = nullptr)
    {
        Window question = tvprog::findWindow(dpy, "Question", 10000);
        if (question == None)
            return false;
        usleep(300 * 1000);
        if (shot)
            TvtScreenshot(dpy, question, shot);
        TvtMotion(dpy, question, 20, 20);
        XSetInputFocus(dpy, question, RevertToParent, CurrentTime);
        TvtKey(dpy, "Return");
        return waitFor([&] { return tvprog::findWindow(dpy, "Question", 50) == None; }, 5000);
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

} // namespace

TEST(RcProgram, EditCheckInAndTheOtherOperationsFromTheProjectWindow)
{
    char tmpl[] = "/tmp/tarvel-rce2e-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::copy(fs::path(TARVEL_TEST_SOURCE_DIR) / "../../projedit/tests/fixtures/cproj", dir,
             fs::copy_options::recursive);
    // lib/strutil.c stays outside revision control.
    std::string setup = "cd '" + dir.string() +
                        "' && mkdir src/RCS lib/RCS && ci -q -t- -u -m'first' src/main.c src/opts.c lib/list.c";
    ASSERT_EQ(system(setup.c_str()), 0) << setup;
    std::string plain = tvprog::slurp(dir / "app.mak");
    std::ofstream(dir / ".app.tv_prj") << "[Project Options]\n1 = -rc_log -sb\n\n[Opened Items]\n1 = 1.1,1.1.5,1.1.6,1.1.7\n";
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    // The program's windows come and go while the test looks at them.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    Server editor;
    ASSERT_TRUE(editor.start(0)) << editor.problem;
    Session s;
    Program prog = s.start({"-editor_server", std::to_string(editor.port), (dir / "app.mak").string()},
                           {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_LOG=1"});
    Driver p{d.dpy, prog, None, dir};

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

    p.select(rowMainC);
    TvtKey(d.dpy, "F9");
    Window dialog = tvprog::findWindow(d.dpy, "Check in new revision", 15000);
    ASSERT_NE(dialog, None) << prog.text;
    usleep(300 * 1000);
    TvtMotion(d.dpy, dialog, 40, 40);
    typeText(d.dpy, "edited in the editor");
    TvtScreenshot(d.dpy, dialog, "revctl_e2e_4_log_message");
    TvtKey(d.dpy, "KP_Enter");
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
