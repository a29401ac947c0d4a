// The whole-project side of revision control driven as a person would, on
// the real program with our servers as real processes: a project checked
// out from a CVS repository the test makes, a file that went missing
// fetched back through the "Revision-Control" menu and its list dialog,
// and the Version Tool brought up for a file from the same menu.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "rc_testutil.h"
#include "xtest_support.h"

#include <fstream>

using namespace tvprog;

namespace {

// Rows of the tree as the state file opens it, and the menu bar's
// "Revision-Control" cascade (as in the program's other road tests).
const int rowStrutilC = 307;
const int menuRc = 242;

void raise(Display *dpy, Window w)
{
    XRaiseWindow(dpy, w);
    XSync(dpy, False);
    usleep(300 * 1000);
}

// A project checked out from a CVS repository the test makes under BASE
// (in BASE/work); false when the tools failed.
bool checkOut(const fs::path &base)
{
    std::string repo = (base / "repo").string();
    std::string setup = "cd '" + base.string() + "' && mkdir import && cp -r '" + TARVEL_TEST_SOURCE_DIR +
                        "/../../projedit/tests/fixtures/cproj/.' import && cd import && "
                        "printf 'IDE_RCS_TYPE = cvs\\n' | cat - app.mak > app.new && mv app.new app.mak && "
                        "cvs -Q -d '" + repo + "' init && cvs -Q -d '" + repo +
                        "' import -m start cproj vendor start && cd .. && cvs -Q -d '" + repo + "' co -d work cproj";
    if (system(setup.c_str()) != 0)
        return false;
    std::ofstream(base / "work/.app.tv_prj") << "[Project Options]\n1 = -sb\n\n[Opened Items]\n1 = 1.1,1.1.5,1.1.6,1.1.7\n";
    return true;
}

// Opens the menu bar's "Revision-Control" pulldown of WIN and picks KEY.
void rcMenu(Display *dpy, Window win, const char *key)
{
    raise(dpy, win);
    TvtClick(dpy, win, menuRc, 13);
    usleep(400 * 1000);
    TvtKey(dpy, key, "Shift_L");
}

// Clicks OK (bottom left) of the list dialog titled TITLE.
bool listOk(Display *dpy, const char *title, const char *shotName)
{
    Window list = tvprog::findWindow(dpy, title, 15000);
    if (list == None)
        return false;
    usleep(300 * 1000);
    TvtScreenshot(dpy, list, shotName);
    XWindowAttributes at;
    XGetWindowAttributes(dpy, list, &at);
    TvtClick(dpy, list, 35, at.height - 22);
    return true;
}

// tarvel on the checked-out project in DIR with our servers as real
// processes, until its project window shows.
struct RcRun {
    Display1 d;
    Server editor;
    Session s;
    Program prog;
    Window win = None;
    std::string problem; // why start() failed
    bool start(const fs::path &dir, std::vector<std::string> env = {})
    {
        if (!d.dpy) {
            problem = "no display";
            return false;
        }
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        if (!editor.start(0)) {
            problem = editor.problem;
            return false;
        }
        env.insert(env.begin(), {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_RC=1"});
        prog = s.start({"-editor_server", std::to_string(editor.port), (dir / "app.mak").string()}, env);
        if (!readUntilAnswering(d.dpy, prog, "end of tree\n", 40000) ||
            (win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000)) == None) {
            problem = prog.text + ended(prog);
            return false;
        }
        return true;
    }
};

} // namespace

TEST(RcSandboxRoad, FetchMissingFromTheMenuAndTheVersionTool)
{
    char tmpl[] = "/tmp/tarvel-rcroad-XXXXXX";
    fs::path base = mkdtemp(tmpl), dir = base / "work";
    ASSERT_TRUE(checkOut(base));
    std::string list = rctest::readFile((dir / "lib/list.c").string());

    RcRun r;
    ASSERT_TRUE(r.start(dir)) << r.problem;
    Display1 &d = r.d;
    Program &prog = r.prog;
    Window win = r.win;

    // The file goes missing; Fetch Missing Sources lists it and fetches it.
    fs::remove(dir / "lib/list.c");
    raise(d.dpy, win);
    TvtClick(d.dpy, win, menuRc, 13);
    usleep(400 * 1000);
    TvtKey(d.dpy, "M", "Shift_L");
    Window fetch = findWindow(d.dpy, "Fetch", 15000);
    ASSERT_NE(fetch, None) << prog.text;
    usleep(300 * 1000);
    TvtScreenshot(d.dpy, fetch, "revctl_road_fetch_list");
    XWindowAttributes at;
    XGetWindowAttributes(d.dpy, fetch, &at);
    TvtClick(d.dpy, fetch, 35, at.height - 22); // OK, at the bottom left
    for (int i = 0; i < 100 && !fs::exists(dir / "lib/list.c"); i++)
        readUntil(prog, "\x01", 100);
    EXPECT_EQ(rctest::readFile((dir / "lib/list.c").string()), list);
    TvtScreenshot(d.dpy, DefaultRootWindow(d.dpy), "revctl_road_after_fetch");

    // "Version Tool" on a file brings up its revisions (the click that
    // chooses the row is repeated when the window was still busy).
    Window tool = None;
    for (int attempt = 0; attempt < 3 && tool == None; attempt++) {
        raise(d.dpy, win);
        TvtClick(d.dpy, win, 110, rowStrutilC);
        usleep(600 * 1000);
        TvtClick(d.dpy, win, menuRc, 13);
        usleep(400 * 1000);
        TvtKey(d.dpy, "V", "Shift_L");
        tool = findWindow(d.dpy, "Tarvel Revision Control [app]", 5000);
        if (tool == None) {
            TvtScreenshot(d.dpy, DefaultRootWindow(d.dpy), "revctl_road_no_version_tool");
            TvtKey(d.dpy, "Escape");
        }
    }
    ASSERT_NE(tool, None) << prog.text;
    raise(d.dpy, tool);
    usleep(500 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, tool, "revctl_road_version_tool"), "");
    stop(prog);
    fs::remove_all(base);
}

// A changed file checked in through "Check In Changed Sources" and its
// list (OK, then the log message): the program goes on after the list
// closes and the change reaches the repository.
TEST(RcSandboxRoad, CheckInChangedThroughTheList)
{
    char tmpl[] = "/tmp/tarvel-rcroad-XXXXXX";
    fs::path base = mkdtemp(tmpl), dir = base / "work";
    ASSERT_TRUE(checkOut(base));
    std::ofstream(dir / "lib/list.c", std::ios::app) << "/* changed */\n";

    // Freed memory is overwritten: a window's part used after it was
    // freed ends the program here as it does outside the sanitizer.
    RcRun r;
    ASSERT_TRUE(r.start(dir, {"ASAN_OPTIONS=max_free_fill_size=4096:free_fill_byte=165"})) << r.problem;
    Display1 &d = r.d;
    Program &prog = r.prog;
    Window win = r.win;

    rcMenu(d.dpy, win, "g");
    ASSERT_TRUE(listOk(d.dpy, "Check-in", "revctl_road_checkin_list")) << prog.text << ended(prog);
    Window log = findWindow(d.dpy, "Check in new revision", 15000);
    ASSERT_NE(log, None) << prog.text << ended(prog);
    usleep(300 * 1000);
    TvtScreenshot(d.dpy, log, "revctl_road_checkin_log");
    XWindowAttributes at;
    XGetWindowAttributes(d.dpy, log, &at);
    TvtClick(d.dpy, log, 35, at.height - 22); // OK
    std::string repoFile = (base / "repo/cproj/lib/list.c,v").string();
    for (int i = 0; i < 150 && rctest::readFile(repoFile).find("/* changed */") == std::string::npos; i++)
        readUntil(prog, "\x01", 100);
    EXPECT_NE(rctest::readFile(repoFile).find("/* changed */"), std::string::npos) << prog.text << ended(prog);

    EXPECT_EQ(ended(prog), "") << prog.text;
    stop(prog);
    fs::remove_all(base);
}
