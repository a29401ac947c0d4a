// Project information and the environment editors in the running program,
// driven as a person would: the project window's File > Info... takes an
// author that the save writes into the makefile, read back by plain make;
// the main window's Options > Environment... and the project window's
// Options > Environment show their editors.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

using namespace tvprog;
using roadtest::gone;
using roadtest::shot;

namespace {

// Opens the menu of the menu bar item at X in WIN and picks MNEMONIC.
void menuItem(Display *dpy, Window win, int x, const char *mnemonic)
{
    XRaiseWindow(dpy, win);
    XSync(dpy, False);
    usleep(200 * 1000);
    TvtClick(dpy, win, x, 12);
    usleep(300 * 1000);
    TvtKey(dpy, mnemonic);
}

// Answers the message dialog titled TITLE with Return when it comes.
void answerMessage(Display *dpy, const char *title)
{
    if (Window w = tvprog::findWindow(dpy, title, 5000); w != None) {
        TvtMotion(dpy, w, 20, 20);
        TvtKey(dpy, "Return");
        gone(dpy, title);
    }
}

// The editor titled TITLE is shown (a picture SHOT) and closed with
// Escape, its Cancel.
void cancelEditor(Display *dpy, const char *title, const char *picture)
{
    Window w = tvprog::findWindow(dpy, title, 10000);
    ASSERT_NE(w, None) << title;
    shot(dpy, picture);
    TvtMotion(dpy, w, 300, 100);
    TvtKey(dpy, "Escape");
    EXPECT_TRUE(gone(dpy, title));
}

} // namespace

TEST(EnvironmentRoad, ProjectInfoSavedAndEnvironmentEditors)
{
    roadtest::Road road("/tmp/tarvel-info-XXXXXX");
    ASSERT_TRUE(road.start()) << road.problem;
    Display *dpy = road.d.dpy;
    Window win = tvprog::findWindow(dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None) << road.prog.text;

    // 1. File > Info...: the author typed into its field, OK.
    menuItem(dpy, win, 20, "i");
    Window info = tvprog::findWindow(dpy, "Project Information", 10000);
    ASSERT_NE(info, None) << road.prog.text;
    usleep(300 * 1000);
    TvtMotion(dpy, info, 60, 60); // the Author field has the focus
    usleep(200 * 1000);
    typeText(dpy, "Ann Smith");
    shot(dpy, "info_road_1_project_information");
    TvtKey(dpy, "Return");
    ASSERT_TRUE(gone(dpy, "Project Information"));

    // 2. Saved (Ctrl+S): the makefile carries the author; plain make still
    // reads it.
    XRaiseWindow(dpy, win);
    TvtMotion(dpy, win, 100, 100);
    TvtKey(dpy, "s", "Control_L");
    for (int i = 0; i < 100 && slurp(road.dir / "app.mak").find("Ann Smith") == std::string::npos; i++) {
        for (const char *title : {"Question", "Information"})
            if (Window notice = tvprog::findWindow(dpy, title, 50); notice != None) {
                TvtMotion(dpy, notice, 20, 20);
                TvtKey(dpy, "Return");
            }
        usleep(100 * 1000);
    }
    std::string makefile = slurp(road.dir / "app.mak");
    EXPECT_NE(makefile.find("# %IdeAuthor:\tAnn Smith"), std::string::npos) << makefile;
    EXPECT_NE(roadtest::makePlan(road.dir, "app.mak").find("g++"), std::string::npos);

    // 3. The project window's Options > Environment: its own (empty)
    // environment, then Cancel (Escape).
    menuItem(dpy, win, 325, "e");
    answerMessage(dpy, "Warning");
    cancelEditor(dpy, "Project Environment", "info_road_2_project_environment");

    // 4. The main window's Options > Environment...: the program's
    // environment, which holds this test's HOME.
    Window main = tvprog::findWindow(dpy, "Tarvel Projects Manager", 10000);
    ASSERT_NE(main, None);
    XRaiseWindow(dpy, main);
    XSync(dpy, False);
    usleep(200 * 1000);
    TvtMotion(dpy, main, 100, 100);
    TvtKey(dpy, "o", "Alt_L");
    usleep(300 * 1000);
    TvtKey(dpy, "e");
    cancelEditor(dpy, "Tarvel Environment", "info_road_3_tarvel_environment");

    stop(road.prog);
}
