// The popups and views of a project window, end to end: tarvel on a
// scratch C++ project with our varn and editor servers as real processes,
// from an empty home. Right clicks post the popup of a target, of a folder
// (its New Folder asks for the folder) and of the disk view; the
// dependency tree is split and unsplit from its keys.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"

#include "prj_road_support.h"



using namespace tvprog;
using roadtest::gone;
using roadtest::shot;
using roadtest::treeRows;

namespace {

// Right-clicks the tree row LABEL and lets its popup come up.
void popupOn(Display *dpy, std::map<std::string, std::pair<int, int>> &rows, const std::string &label)
{
    TvtClick(dpy, DefaultRootWindow(dpy), rows[label].first, rows[label].second, 3);
    usleep(500 * 1000);
}

} // namespace

TEST(MenusRoad, PopupsOfATargetAFolderAndTheDiskViewAndTheSplitTree)
{
    roadtest::Road road("/tmp/tarvel-menus-XXXXXX");
    ASSERT_TRUE(road.start()) << road.problem;
    Display1 &d = road.d;
    Program &prog = road.prog;
    Window win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
    ASSERT_NE(win, None);
    auto rows = treeRows(prog);
    ASSERT_TRUE(rows.count("main.o") && rows.count("Root of 'app'")) << prog.text;
    XRaiseWindow(d.dpy, win);
    XSync(d.dpy, False);
    usleep(300 * 1000);

    // 1. The file popup of the target main.o, with the back end's own
    // items at its end; Escape takes it down.
    popupOn(d.dpy, rows, "main.o");
    shot(d.dpy, "menus_road_1_file_popup");
    TvtKey(d.dpy, "Escape");
    usleep(300 * 1000);

    // 2. The folder popup of the root: New Folder asks for the folder.
    popupOn(d.dpy, rows, "Root of 'app'");
    shot(d.dpy, "menus_road_2_folder_popup");
    TvtKey(d.dpy, "f");
    Window folderDialog = tvprog::findWindow(d.dpy, "Create new folder", 10000);
    EXPECT_NE(folderDialog, None) << prog.text;
    if (folderDialog != None) {
        TvtKey(d.dpy, "Escape");
        TvtCloseWindow(d.dpy, folderDialog);
        EXPECT_TRUE(gone(d.dpy, "Create new folder"));
    }

    XWindowAttributes wa;
    XGetWindowAttributes(d.dpy, win, &wa);

    // 3. The Disk page: the popup of an entry of the project's directory.
    XRaiseWindow(d.dpy, win);
    const int tabs = roadtest::tabsY(d.dpy, win, rows, "Root of 'app'");
    TvtClick(d.dpy, win, 235, tabs + 5);
    usleep(1500 * 1000);
    TvtClick(d.dpy, win, wa.width - 120, tabs + 49, 3);
    usleep(500 * 1000);
    shot(d.dpy, "menus_road_5_disk_popup");
    TvtKey(d.dpy, "Escape");
    usleep(300 * 1000);

    // 4. Back on the tree: split it (Ctrl+Alt+S) and unsplit it again
    // (Ctrl+Alt+U).
    TvtClick(d.dpy, win, 60, tabs + 5);
    usleep(500 * 1000);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows["main.o"].first, rows["main.o"].second);
    usleep(300 * 1000);
    TvtKey(d.dpy, "s", "Control_L+Alt_L");
    usleep(800 * 1000);
    shot(d.dpy, "menus_road_6_split");
    TvtKey(d.dpy, "u", "Control_L+Alt_L");
    usleep(800 * 1000);
    shot(d.dpy, "menus_road_7_unsplit");
    EXPECT_EQ(tvprog::ended(prog), "") << "the program is still running";
    stop(prog);
}
