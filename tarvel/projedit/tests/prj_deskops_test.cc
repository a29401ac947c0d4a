// The working-files desk and the node operations over a real C project
// whose working and stable trees are one: discarding and unreserving keep
// the file, the operation codes reach their commands, the drop labels name
// their operations.
#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prjcreate.h"
#include "prjeditor.h"
#include "prjnodes.h"
#include "prjview.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "xtest_support.h"
#include "prj_window_fixture.h"
#include "prj_cproject.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::vector<std::string> questions;
int answer = 1;
std::vector<std::vector<std::string>> lists;

int recordQuestion(Widget, const char *, int, const char *text)
{
    questions.push_back(text);
    return answer;
}

Boolean approve(Widget, const char *, char **entries, int count)
{
    lists.emplace_back(entries, entries + count);
    return True;
}

struct Project : ConfiguredProject {
    Project()
    {
        prjConditProc = recordQuestion;
        prjConfirmFileListProc = approve;
        questions.clear();
        lists.clear();
        answer = 1;
    }
    // Reserves NODE on the desk and selects its desk item too.
    void reserve(NodeItem *node, bool selectItem = true)
    {
        ASSERT_EQ(PrjReserveNode(node), 0);
        PrjAddDeskItem(node);
        auto *item = static_cast<l_node *>(PrjNodeGetDeskItem(node));
        ASSERT_TRUE(item);
        if (selectItem)
            XmPrjDeskSelectItem(window->w.desk, item);
        window->w.currentView = window->w.desk;
    }
};

} // namespace

TEST(DeskOperations, RemoveFromTheDeskAsksThenDropsTheReservationsOnly)
{
    Project project;
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(main && opts);
    std::string before = project.file("src/main.c");
    struct Case {
        std::vector<NodeItem *> nodes;
        int reply;
        std::string question;
        int left;
    } cases[] = {
        {{main}, 2, "Do you really want to discard changes\nfor ^b`src/main.c'^b?", 1},
        {{main}, 1, "Do you really want to discard changes\nfor ^b`src/main.c'^b?", 0},
        {{main, opts}, 1, "Do you really want to discard changes?", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.question);
        questions.clear();
        for (NodeItem *n : c.nodes)
            project.reserve(n);
        answer = c.reply;
        EXPECT_EQ(PrjNodeOperation(project.window, project.window->w.desk, 0, c.nodes[0]), 1);
        EXPECT_EQ(questions, std::vector<std::string>{c.question});
        EXPECT_EQ(XmPrjDeskGetItemsCount(project.window->w.desk), c.left);
        for (NodeItem *n : c.nodes)
            EXPECT_EQ(PrjNodeGetDeskItem(n) != nullptr, c.left > 0);
        // One tree: the file is the stable file and stays.
        EXPECT_EQ(project.file("src/main.c"), before);
        if (c.left)
            PrjDiscardNode(main);
    }
    // Unreserving copies nothing when the trees are one.
    project.reserve(main);
    EXPECT_EQ(PrjUnreserveNode(main), 0);
    EXPECT_FALSE(PrjNodeGetDeskItem(main));
    EXPECT_EQ(project.file("src/main.c"), before);
}

TEST(DeskOperations, RemoveDiskDependenciesListsWhatDependsOnTheNode)
{
    Project project;
    NodeItem *list = project.fileUnder("lib/list.o", "lib/list.c");
    ASSERT_TRUE(list);
    run("cd '" + project.dir + "' && touch lib/list.o libutil.a app src/main.o");
    XmPrjTreeDeselectAllItems(project.window->w.tree);
    EXPECT_EQ(PrjNodeOperation(project.window, project.window->w.tree, 8, list), 1);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0], (std::vector<std::string>{project.dir + "/app", project.dir + "/lib/list.o",
                                                  project.dir + "/libutil.a"}));
    struct stat st;
    for (const char *gone : {"app", "lib/list.o", "libutil.a"})
        EXPECT_NE(stat((project.dir + "/" + gone).c_str(), &st), 0) << gone;
    EXPECT_EQ(stat((project.dir + "/src/main.o").c_str(), &st), 0);
}

TEST(DeskOperations, DropLabelsNameTheirOperations)
{
    struct Row {
        const char *name;
        int code;
    } rows[] = {{"prjLabelRcs", 1},  {"prjLabelTrash", 0},   {"prjLabelTouch", 2}, {"prjLabelEdit", 4},
                {"prjLabelCompile", 3}, {"prjLabelInfo", 7}, {"prjLabelOther", -1}};
    for (const Row &r : rows)
        EXPECT_EQ(PrjDropLabelOperation(r.name), r.code) << r.name;
}
