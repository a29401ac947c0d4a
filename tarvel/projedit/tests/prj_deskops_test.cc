// The working-files desk and the node operations over a real C project
// whose working and stable trees are one: discarding and unreserving keep
// the file, the operation codes reach their commands, the drop labels name
// their operations.
#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <cstring>
#include <fstream>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prjcreate.h"
#include "prjeditor.h"
#include "prjnodes.h"
#include "prjprint.h"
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

namespace {

std::string printer; // the -printer option
const char *printerOption(const char *name) { return !strcmp(name, "-printer") ? printer.c_str() : ""; }

std::vector<std::pair<NodeItem *, int>> notebooks;
int recordNotebook(NodeItem *node, int pages)
{
    notebooks.emplace_back(node, pages);
    return 1;
}

} // namespace

// Print goes through the -printer command with "%f" the file quoted for the
// shell, from the tree (the selected nodes), the desk and a disk view; what
// the command says is shown; unreadable files and directories are refused.
TEST(DeskOperations, PrintRunsThePrinterCommandOnEachFile)
{
    Project project;
    ProjectWindow *window = project.window;
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(main && opts);
    PrjOptionTextProc savedOption = prjOptionTextProc;
    prjOptionTextProc = printerOption;
    std::string out = project.dir + "/printed";
    printer = "cat %f >> '" + out + "' && echo queued %f";
    struct Case {
        std::vector<NodeItem *> selected;
        Widget pane;
        std::string printed;
        std::vector<std::string> shown;
    } cases[] = {
        {{main, opts}, window->w.tree, project.file("src/main.c") + project.file("src/opts.c"),
         {"queued " + project.dir + "/src/main.c\n", "queued " + project.dir + "/src/opts.c\n"}},
        {{opts}, window->w.desk, project.file("src/opts.c"), {"queued " + project.dir + "/src/opts.c\n"}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.shown[0]);
        unlink(out.c_str());
        questions.clear();
        if (c.pane == window->w.desk)
            project.reserve(c.selected[0]);
        else
            project.select(c.selected);
        EXPECT_EQ(PrjNodeOperation(window, c.pane, 6, c.selected[0]), 1);
        EXPECT_EQ(project.file("printed"), c.printed);
        EXPECT_EQ(questions, c.shown);
    }

    // A disk view's entry is a plain file; its name reaches the command
    // as one word whatever it holds.
    std::string odd = project.dir + "/it's $(touch gotcha) `x`.txt";
    std::ofstream(odd) << "odd\n";
    unlink(out.c_str());
    questions.clear();
    printer = "cat %f >> '" + out + "'";
    EXPECT_EQ(PrjPrintFile(window, odd.c_str()), 1);
    EXPECT_EQ(project.file("printed"), "odd\n");
    EXPECT_TRUE(questions.empty()) << "a silent command shows nothing";

    // Refusals.
    questions.clear();
    EXPECT_EQ(PrjPrintFile(window, (project.dir + "/src").c_str()), 0);
    ASSERT_EQ(unlink((project.dir + "/src/opts.c").c_str()), 0);
    project.select({opts});
    PrjNodeOperation(window, window->w.tree, 6, opts);
    EXPECT_EQ(questions, (std::vector<std::string>{"Can't print non regular file\n^b`" + project.dir + "/src'^b.",
                                                   "Can't print file for node ^b`src/opts.c'^b\nNo such file or "
                                                   "directory."}));
    // Without a print command nothing runs.
    unlink(out.c_str());
    printer = "";
    questions.clear();
    project.select({main});
    PrjNodeOperation(window, window->w.tree, 6, main);
    struct stat st;
    EXPECT_NE(stat(out.c_str(), &st), 0);
    EXPECT_TRUE(questions.empty());
    prjOptionTextProc = savedOption;
}

// Properties open for the node the command names, not for virtual
// folders and macros, which have none.
TEST(DeskOperations, PropertiesOpenForTheNodeOnly)
{
    Project project;
    ProjectWindow *window = project.window;
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    NodeItem *objs = project.find("OBJS");
    ASSERT_TRUE(main && objs);
    prjNodePropertiesProc = recordNotebook;
    notebooks.clear();
    project.select({main, objs});
    for (NodeItem *n : {main, objs, window->rootNode})
        PrjNodeOperation(window, window->w.tree, 7, n);
    EXPECT_EQ(notebooks, (std::vector<std::pair<NodeItem *, int>>{{main, 0}}));
    prjNodePropertiesProc = nullptr;
}
