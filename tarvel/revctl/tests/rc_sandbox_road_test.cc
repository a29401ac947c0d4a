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

} // namespace

TEST(RcSandboxRoad, FetchMissingFromTheMenuAndTheVersionTool)
{
    char tmpl[] = "/tmp/tarvel-rcroad-XXXXXX";
    fs::path base = mkdtemp(tmpl), dir = base / "work";
    std::string repo = (base / "repo").string();
    std::string setup = "cd '" + base.string() + "' && mkdir import && cp -r '" + TARVEL_TEST_SOURCE_DIR +
                        "/../../projedit/tests/fixtures/cproj/.' import && cd import && "
                        "printf 'IDE_RCS_TYPE = cvs\\n' | cat - app.mak > app.new && mv app.new app.mak && "
                        "cvs -Q -d '" + repo + "' init && cvs -Q -d '" + repo +
                        "' import -m start cproj vendor start && cd .. && cvs -Q -d '" + repo + "' co -d work cproj";
    ASSERT_EQ(system(setup.c_str()), 0) << setup;
    std::ofstream(dir / ".app.tv_prj") << "[Project Options]\n1 = -sb\n\n[Opened Items]\n1 = 1.1,1.1.5,1.1.6,1.1.7\n";
    std::string list = rctest::readFile((dir / "lib/list.c").string());

    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    Server editor;
    ASSERT_TRUE(editor.start(0)) << editor.problem;
    Session s;
    Program prog = s.start({"-editor_server", std::to_string(editor.port), (dir / "app.mak").string()},
                           {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_RC=1"});
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "end of tree\n", 40000)) << prog.text << ended(prog);
    Window win = findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);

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
