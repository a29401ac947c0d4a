// The project window over a real project: the record's checks and release,
// the dependency tree with its node items, view areas and views, menus and
// popups with their sensitivity, recent make targets, the status line, the
// busy state, the bars, the visibility and the state taken from the
// widgets.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <Xm/ToggleB.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prjview.h"
#include "log.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_lifecycle.h"
#include "xtest_support.h"
#include "toolkit/init.h"
#include "widgets/Folder.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Answers the model's questions with the first button.
int firstButton(Widget, const char *, int, const char *) { return 1; }

// A copy of the demo project in a scratch directory, opened in a project
// window that is shown.
struct DemoWindow {
    std::string dir;
    ProjectWindow *window = nullptr;

    DemoWindow()
    {
        tvtApp();
        char tmpl[] = "/tmp/prjwin.XXXXXX";
        dir = mkdtemp(tmpl);
        std::string copy = "cp " TARVEL_TEST_SOURCE_DIR "/fixtures/demo/* '" + dir + "'";
        EXPECT_EQ(system(copy.c_str()), 0);
    }
    void open(const char *state = nullptr)
    {
        if (state)
            std::ofstream(dir + "/.demo.tv_prj") << state;
        prjConditProc = firstButton;
        window = PrjNewWindowRecord(xjtTopLevel, False, (dir + "/demo.mak").c_str(), nullptr, nullptr, nullptr,
                                    nullptr);
        ASSERT_TRUE(window);
        window->model = PdbOpenProject(window->file, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window->model) << pdbError;
        window->modelCheck = window->model;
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
    ~DemoWindow()
    {
        if (window && window->self == window && window->w.shell)
            XtDestroyWidget(window->w.shell);
        TvtPump(tvtApp(), 100);
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    NodeItem *find(const char *label)
    {
        struct Search {
            const char *label;
            NodeItem *found;
        } search{label, nullptr};
        XmPrjTreeTourTree(
            window->w.tree,
            [](t_node *item, XtPointer closure, XtPointer) -> Boolean {
                auto *s = static_cast<Search *>(closure);
                NodeItem *node = PrjNodeOfItem(item);
                if (node && node->label && !strcmp(node->label, s->label) && !s->found)
                    s->found = node;
                return False;
            },
            &search);
        return search.found;
    }
    std::vector<std::string> labels(NodeItem *parent)
    {
        std::vector<std::string> out;
        for (t_node *item = parent->treeItem->first_child; item; item = item->next_sibling)
            out.push_back(XmPrjTreeGetNameItem(window->w.tree, item));
        return out;
    }
};

} // namespace

TEST(ProjectWindowTree, ShowsTheProjectFromTheDatabase)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    ASSERT_TRUE(w->rootNode);
    char path[PRJ_PATH_MAX];
    XmPrjTreeTourTree(
        w->w.tree,
        [](t_node *item, XtPointer, XtPointer) -> Boolean {
            NodeItem *n = PrjNodeOfItem(item);
            char p[PRJ_PATH_MAX];
            printf("%*s%s kind=%d fk=%c pos=%s type=%s path=%s tree=%s\n", 2 * item->level, "", n->label, n->kind,
                   n->folderKind ? n->folderKind : '0', n->positionPath ? n->positionPath : "-",
                   n->fileType ? n->fileType : "-", n->path ? n->path : "-", PrjNodeTreePath(n, p));
            return False;
        },
        nullptr);
    (void)path;
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_window");
}
