// The properties notebook of a node kept with GNU RCS (the real ci, co,
// rcs and rlog through the plug-in of the installation root): the Revision
// Control page shows the revision, and the Node page's toggle takes the
// node out of revision control, its repository file removed.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "prj_desk_driver.h"
#include "prj_window_fixture.h"
#include "protocol/originator.h"
#include "prjdlgutil.h"
#include "prjhooks.h"
#include "prjnodes.h"
#include "prjprint.h"
#include "prjprops.h"
#include "revctl.h"

// Drives the node properties notebook against real GNU RCS repositories made in a scratch copy of
// the C project. One fixture starts an editor server, loads the RCS backend and opens the project.
// Each test then creates repository files, opens the notebook through a driver whose steps click
// inside it, and checks the widgets, the node's state and the files on disk. Questions reach the
// tests by two routes: a replaced hook that records the text, and a handler that answers the real
// dialog.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

struct RcProject : prjtest::OpenedProject {
    Server editor;
    RcProject() : OpenedProject("cproj", "/tmp/prj-props-rc.XXXXXX")
    {
        // ASSERT macros cannot be used in a constructor, so a failed start is recorded and
        // construction goes on.
        if (!editor.start(0))
            ADD_FAILURE() << editor.problem;
        BrevPort = (unsigned short)editor.port;
        // The table is a global that outlives the fixture, so a second test in the same process
        // reuses it.
        if (!RcBackendTable)
            RcLoadBackends(TARVEL_TEST_ROOT);
        EXPECT_TRUE(RcBackendTable);
        RcInstallProjectProcs();
        // RCS keeps its ",v" files in an RCS subdirectory when there is one, so the tests look for
        // src/RCS/main.c,v.
        EXPECT_EQ(system(("mkdir '" + dir + "/src/RCS'").c_str()), 0);
        PrjInstallModelHooks();
        open("app.mak");
        // The module is set by hand before the refresh, which therefore runs with GNU RCS chosen.
        window->rcModule = RcFindBackendByName(RcBackendTable, "GNU RCS");
        RcRefreshProject(window);
        TvtPump(tvtApp(), 200);
        prjConditProc = [](Widget, const char *, int, const char *text) {
            questions.push_back(text);
            return 1;
        };
    }
    // Static because the hook is a plain function pointer and its lambda can capture nothing. The
    // entries survive from one fixture to the next, so a test clears them before the dialog it
    // measures.
    static inline std::vector<std::string> questions;
};

std::string fieldNamed(Widget dialog, const char *name)
{
    // A missing field yields "(none)", which shows up as a readable mismatch when compared with an
    // expected value.
    std::vector<Widget> fields = prjWidgetsNamed(dialog, name);
    return fields.empty() ? "(none)" : PrjTextOf(fields[0]);
}

} // namespace

TEST(NodePropertiesRc, PageShowsTheRevisionAndTheToggleTakesTheNodeOut)
{
    RcProject p;
    NodeItem *node = p.find("src/main.c");
    if (!node)
        node = p.find("main.c");
    ASSERT_TRUE(node);
    ASSERT_EQ(RcCreateRepositories(&node, 1, False), 0);
    std::string repository = p.dir + "/src/RCS/main.c,v";
    ASSERT_EQ(access(repository.c_str(), F_OK), 0);
    std::string title = std::string("Properties: ") + node->label;

    std::string type, version, status;
    {
        // The driver must exist before the dialog call, which returns only after a step has
        // pressed a button. Here button 1 cancels, hence the result 0; button 0 further down is OK
        // and gives 1.
        PrjDeskDriver driver(p.window->w.shell, title.c_str(), {[&](Widget d) {
                                 type = fieldNamed(d, "rcType");
                                 version = fieldNamed(d, "version");
                                 status = fieldNamed(d, "status");
                                 TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_props_rc_page");
                                 prjClick(prjDeskButton(d, 1));
                             }});
        EXPECT_EQ(PrjNodePropertiesDialog(node, PRJ_PROPS_RC), 0);
        EXPECT_TRUE(driver.finished());
    }
    // RCS numbers the first check-in of a file 1.1.
    EXPECT_EQ(version, "1.1");
    EXPECT_EQ(type, "GNU RCS");
    EXPECT_FALSE(status.empty());

    // Off on the Node page: asked, the repository file removed, the node's
    // state dropped.
    p.questions.clear();
    {
        PrjDeskDriver driver(p.window->w.shell, title.c_str(),
                             {[](Widget d) {
                                  std::vector<Widget> rc = prjWidgetsNamed(d, "Revision Control");
                                  // A failed ASSERT leaves only this step's lambda, not the test.
                                  ASSERT_FALSE(rc.empty());
                                  ASSERT_TRUE(XmToggleButtonGetState(rc[0]));
                                  prjClick(rc[0]);
                              },
                              [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
        EXPECT_EQ(PrjNodePropertiesDialog(node, 0), 1);
        EXPECT_TRUE(driver.finished());
    }
    ASSERT_EQ(p.questions.size(), 1u);
    EXPECT_NE(p.questions[0].find("from Revision Control?"), std::string::npos) << p.questions[0];
    EXPECT_NE(access(repository.c_str(), F_OK), 0) << "the repository file is gone";
    EXPECT_EQ(PrjNodeGetRcInfo(node), nullptr);
    EXPECT_FALSE(node->flags & PRJ_NODE_RC);
}

// Taking two selected nodes out of revision control asks once: the real
// question with the toggle, whose answer then holds for the second node.
TEST(NodePropertiesRc, SeveralSelectedNodesAreAskedOnceWithTheToggle)
{
    RcProject p;
    NodeItem *main = p.find("src/main.c"), *opts = p.find("src/opts.c");
    ASSERT_TRUE(main && opts);
    NodeItem *both[] = {main, opts};
    ASSERT_EQ(RcCreateRepositories(both, 2, False), 0);
    // Clearing the selection first leaves exactly these two nodes chosen for the change.
    XmPrjTreeDeselectAllItems(p.window->w.tree);
    XmPrjTreeSetItem(p.window->w.tree, main->treeItem, False);
    XmPrjTreeSelectItem(p.window->w.tree, main->treeItem);
    XmPrjTreeSelectItem(p.window->w.tree, opts->treeItem);
    p.questions.clear();
    std::vector<std::string> asked;
    // Answers the real question dialog, noting its first text; the recording hook stays installed
    // and must remain unused.
    TvtDialogAnswer answer([&](Widget d) {
        std::vector<TvtShown> items;
        tvtCollect(d, items);
        asked.push_back(items.empty() ? "" : items[0].text);
        std::vector<Widget> toggles, buttons;
        tvtCollectWidgets(d, toggles, [](Widget w) { return XmIsToggleButton(w) != 0; });
        // The toggles are set with notification, so their callbacks run, and before the button
        // click that ends the question.
        for (Widget t : toggles)
            XmToggleButtonSetState(t, True, True);
        tvtButtons(d, buttons);
        ASSERT_FALSE(buttons.empty());
        tvtClickWidget(buttons[0]);
    });
    std::string title = std::string("Properties: ") + main->label;
    {
        PrjDeskDriver driver(p.window->w.shell, title.c_str(),
                             {[](Widget d) {
                                  std::vector<Widget> all = prjWidgetsNamed(d, "Change all selected nodes");
                                  ASSERT_FALSE(all.empty());
                                  EXPECT_TRUE(XmToggleButtonGetState(all[0]));
                                  prjClick(prjWidgetsNamed(d, "Revision Control")[0]);
                              },
                              [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
        EXPECT_EQ(PrjNodePropertiesDialog(main, 0), 1);
        EXPECT_TRUE(driver.finished());
    }
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("from Revision Control?"), std::string::npos) << asked[0];
    // The message is evaluated only on failure, when the list has an entry to index.
    EXPECT_TRUE(p.questions.empty()) << "no second, plain question: " << p.questions[0];
    for (const char *file : {"main.c,v", "opts.c,v"})
        EXPECT_NE(access((p.dir + "/src/RCS/" + file).c_str(), F_OK), 0) << file;
    EXPECT_EQ(PrjNodeGetRcInfo(opts), nullptr);
}
