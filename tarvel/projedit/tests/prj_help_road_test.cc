// Help in the running program, as a user meets it: the Help button of a
// dialog, F1 in the project window and "View tutorials" on the Welcome
// window bring up the help viewer with the installed help file's page.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tvprog;
using roadtest::press;
using roadtest::shellTitled;
using roadtest::shot;

namespace {

// Ends the help viewer the program started: it publishes its process id on
// the root window, and outlives a program that is killed.
void endHelpViewer(Display *dpy)
{
    Atom atom = XInternAtom(dpy, "_VARN_HELP_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atom, 0, 1, False, atom, &type, &format, &count, &after,
                           &data) == Success && data && count == 1)
        pid = reinterpret_cast<long *>(data)[0];
    if (data)
        XFree(data);
    if (pid <= 0)
        return;
    kill(static_cast<pid_t>(pid), SIGTERM);
    for (int i = 0; i < 200 && kill(static_cast<pid_t>(pid), 0) == 0; i++)
        usleep(50 * 1000);
}

struct HelpRoad : ::testing::Test {
    fs::path ctlDir;
    void SetUp() override
    {
        char tmpl[] = "/tmp/tarvel-help-ctl-XXXXXX";
        ctlDir = mkdtemp(tmpl);
        setenv("TARVEL_TEST_CONTROL", ctlDir.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("TARVEL_TEST_CONTROL");
        fs::remove_all(ctlDir);
    }
};

TEST_F(HelpRoad, HelpButtonsF1AndTutorialsShowTheirPages)
{
    roadtest::Road road("/tmp/tarvel-help-road-XXXXXX");
    ASSERT_TRUE(road.start()) << road.problem;
    Display *dpy = road.d.dpy;
    struct ViewerGuard {
        Display *dpy;
        ~ViewerGuard() { endHelpViewer(dpy); }
    } viewerGuard{dpy};
    Window win = tvprog::findWindow(dpy, "Tarvel [app]", 20000);
    ASSERT_NE(win, None);
    roadtest::ControlLine tarvel = roadtest::controlLineOf(ctlDir, "tarvel");
    ASSERT_FALSE(tarvel.base.empty()) << "tarvel opened no control line";
    std::string project = shellTitled(tarvel, "Tarvel [app]");
    ASSERT_NE(project, "");

    // The Help button of dialogs: each shows its own page, the first
    // starting the viewer, the next handed to the running one.
    struct Case {
        const char *item;        // the project window's menu item
        const char *dialog;      // the dialog's title
        const char *close;       // its button that closes it
        const char *helpTitle;   // the help window's title
        const char *picture;
    } cases[] = {
        {"Actions > Find...", "Find / Select node(s)", "Close", "Help: Find / Select nodes", "help_find_dialog"},
        {"File > Info...", "Project Information", "OK", "Help: Project Information", "help_project_information"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dialog);
        std::string opened = press(tarvel, project, c.item);
        std::string dialog = shellTitled(tarvel, c.dialog);
        std::string shells;
        for (const std::string &l : tarvel.ask("shells"))
            shells += l + "\n";
        ASSERT_NE(dialog, "") << "no dialog " << c.dialog << " after " << opened << "; shells:\n" << shells;
        std::string pressed = press(tarvel, dialog, "Help");
        EXPECT_NE(pressed.find("activated"), std::string::npos) << pressed;
        Window help = tvprog::findWindow(dpy, c.helpTitle, 30000);
        ASSERT_NE(help, None) << "no help window \"" << c.helpTitle << "\" after Help in " << c.dialog;
        XRaiseWindow(dpy, help);
        shot(dpy, c.picture);
        press(tarvel, dialog, c.close);
    }

    // F1 in the project window: its own page.
    XRaiseWindow(dpy, win);
    XSync(dpy, False);
    TvtMotion(dpy, win, 60, 120);
    TvtKey(dpy, "F1");
    Window help = tvprog::findWindow(dpy, "Help: Project window", 30000);
    ASSERT_NE(help, None) << "F1 in the project window showed no page";

    // "View tutorials" on the Welcome window: the first-day tutorial.
    std::string welcome = shellTitled(tarvel, "Tarvel: Welcome");
    ASSERT_NE(welcome, "") << "no Welcome window";
    press(tarvel, welcome, "View tutorials");
    help = tvprog::findWindow(dpy, "Help: Tutorial: your first day with Tarvel", 30000);
    ASSERT_NE(help, None);
    XRaiseWindow(dpy, help);
    shot(dpy, "help_tutorial");

    stopAnswering(dpy, road.prog);
}

} // namespace
