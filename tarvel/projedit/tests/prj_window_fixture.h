// What the project window tests share: a copy of a fixture project in a
// scratch directory, opened with its project database in a project window
// that is shown, and a few helpers to wait on the event loop.
#pragma once

#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prjtypes.h"
#include "prjview.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_lifecycle.h"
#include "toolcnf.h"
#include "toolkit/init.h"
#include "xtest_support.h"

namespace prjtest {

// Every node of WINDOW's tree, in tour order.
inline std::vector<NodeItem *> treeNodes(ProjectWindow *window)
{
    std::vector<NodeItem *> nodes;
    XmPrjTreeTourTree(
        window->w.tree,
        [](t_node *item, XtPointer, XtPointer closure) -> Boolean {
            if (NodeItem *node = PrjNodeOfItem(item))
                static_cast<std::vector<NodeItem *> *>(closure)->push_back(node);
            return False;
        },
        &nodes);
    return nodes;
}

// The first node labelled LABEL in tour order (a name may show in several
// places: below a macro and at the top), or NULL.
inline NodeItem *nodeLabelled(ProjectWindow *window, const char *label)
{
    for (NodeItem *node : treeNodes(window))
        if (node->label && !strcmp(node->label, label))
            return node;
    return nullptr;
}

// The standard output of a /bin/sh command line; the command must succeed.
inline std::string commandOutput(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

// Reads the tool configuration of the installation root once: file types,
// suffixes, build rules.
inline void readToolConfig()
{
    tvtApp();
    static bool configured = false;
    if (!configured) {
        configured = true;
        ASSERT_EQ(AppReadToolConfig(TARVEL_TEST_ROOT "/tarvel.cnf"), 0);
        ASSERT_EQ(AppSetupFileTypes(xjtTopLevel, TARVEL_TEST_ROOT), 0);
    }
}

// Answers the model's questions with the first button.
inline int firstButton(Widget, const char *, int, const char *) { return 1; }

// Pumps events until COND holds (at most five seconds).
inline bool pumpUntil(const std::function<bool()> &cond)
{
    for (int i = 0; i < 250 && !cond(); i++)
        TvtPump(tvtApp(), 20);
    return cond();
}

// Lets pending work procedures run: they run while the loop waits, and a
// timer makes it wait.
inline void runWorkProcs()
{
    static bool fired;
    fired = false;
    XtAppAddTimeOut(tvtApp(), 30, [](XtPointer, XtIntervalId *) { fired = true; }, nullptr);
    while (!fired)
        XtAppProcessEvent(tvtApp(), XtIMAll);
}

// A copy of the fixture directory FIXTURE (under the tests' fixtures, or
// an absolute path) in a scratch directory; open() shows its project in a
// window.
struct OpenedProject {
    std::string dir;
    std::string scratchDir; // removed at the end, whatever dir became
    ProjectWindow *window = nullptr;

    // SCRATCH: the mkdtemp template of the scratch directory.
    // Questions are answered with the first button unless the test says
    // otherwise after this.
    explicit OpenedProject(const char *fixture, const char *scratch = "/tmp/prjwin.XXXXXX")
    {
        tvtApp();
        prjConditProc = firstButton;
        std::string tmpl = scratch;
        dir = scratchDir = mkdtemp(tmpl.data());
        std::string from = fixture[0] == '/' ? fixture : std::string(TARVEL_TEST_SOURCE_DIR "/fixtures/") + fixture;
        std::string copy = "cp -r '" + from + "/.' '" + dir + "'";
        EXPECT_EQ(system(copy.c_str()), 0);
    }
    // Opens MAKEFILE with the project database in a new project window,
    // with STATE as its state file when given, fills the tree and shows it.
    // WORKING: the root of a working tree apart from the project's.
    void open(const char *makefile, const char *state = nullptr, const char *working = nullptr)
    {
        std::string name = makefile;
        name = name.substr(0, name.rfind('.'));
        if (state)
            std::ofstream(dir + "/." + name + ".tv_prj") << state;
        window = PrjNewWindowRecord(xjtTopLevel, False, (dir + "/" + makefile).c_str(), nullptr, nullptr, nullptr,
                                    nullptr);
        ASSERT_TRUE(window);
        window->model = PdbOpenProject(window->file, working, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window->model) << pdbError;
        if (working)
            snprintf(window->workingRoot, sizeof window->workingRoot, "%s", working);
        window->modelCheck = window->model;
        // With a tool configuration read, the model's types are its file
        // types (nothing happens without one).
        PrjSetConversions(window);
        PrjAllocNodeKeys(window);
        ASSERT_TRUE(PrjReadStateFile(window));
        if (window->view->projectOptions)
            IDECfgStringToTool(window->view->projectOptions, window->options);
        PrjCreateMainWindow(xjtTopLevel, window);
        XtVaSetValues(window->w.shell, XmNx, 20, XmNy, 20, XmNwidth, 640, XmNheight, 520, nullptr);
        XtRealizeWidget(window->w.shell);
        ASSERT_EQ(PrjPopulateTree(window), 0);
        PrjSetVisibility(window, True);
        TvtPump(tvtApp(), 300);
    }
    ~OpenedProject()
    {
        // The pointer may have taken the process into the project.
        EXPECT_EQ(chdir("/"), 0);
        if (window && window->self == window && window->w.shell)
            XtDestroyWidget(window->w.shell);
        TvtPump(tvtApp(), 100);
        std::string command = "rm -rf '" + scratchDir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    // Every node of the tree, in tour order.
    std::vector<NodeItem *> all() { return treeNodes(window); }
    // The first node labelled LABEL, or NULL.
    NodeItem *find(const char *label) { return nodeLabelled(window, label); }
    std::vector<NodeItem *> children(NodeItem *parent)
    {
        std::vector<NodeItem *> out;
        for (t_node *item = parent->treeItem->first_child; item; item = item->next_sibling)
            out.push_back(PrjNodeOfItem(item));
        return out;
    }
    // The labels shown for PARENT's children.
    std::vector<std::string> labels(NodeItem *parent)
    {
        std::vector<std::string> out;
        for (t_node *item = parent->treeItem->first_child; item; item = item->next_sibling)
            out.push_back(XmPrjTreeGetNameItem(window->w.tree, item));
        return out;
    }
};

} // namespace prjtest
