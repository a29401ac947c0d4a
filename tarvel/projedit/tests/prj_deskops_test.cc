// The working-files desk and the node operations over a real C project
// whose working and stable trees are one: discarding and unreserving keep
// the file, the operation codes reach their commands, the drop labels name
// their operations.
#include <gtest/gtest.h>

#include <Xm/DragDrop.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <fstream>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prjcreate.h"
#include "prjeditor.h"
#include "prjnodes.h"
#include "prjprint.h"
#include "prjview.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjDeskP.h"
#include "itemviews/PrjTree.h"
#include "widgets/FileSDP.h"
#include "widgets/Folder.h"
#include "xtest_support.h"
#include "prj_window_fixture.h"
#include "prj_cproject.h"

#include "prj_desk_project.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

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

// Reserve, discard and unreserve in a project whose working tree is apart
// from its stable tree and in one whose two trees are one: the working
// copy starts as the stable file, unreserving copies it back, discarding
// drops it after asking, and edits are never lost without a question.
TEST(DeskOperations, ReserveDiscardAndUnreserveCopyBetweenTheTrees)
{
    for (const char *working : {"work", (const char *)nullptr}) {
        SCOPED_TRACE(working ? "separate working tree" : "one tree");
        Project project(working);
        NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
        ASSERT_TRUE(main);
        char buffer[PRJ_PATH_MAX];
        std::string stable = PrjNodeStablePath(buffer, main), copy = PrjNodeWorkingPath(buffer, main);
        EXPECT_EQ(stable, project.dir + "/src/main.c");
        EXPECT_EQ(copy, working ? project.workingRoot + "/src/main.c" : stable);
        std::string original = readFile(stable);

        // Reserving makes the working copy and the desk item.
        EXPECT_EQ(PrjReserveNode(main, nullptr), 0);
        EXPECT_TRUE(PrjNodeGetDeskItem(main));
        EXPECT_EQ(readFile(copy), original);
        // Unreserving puts the edit into the stable tree.
        writeFile(copy, original + "/* edit 1 */\n");
        EXPECT_EQ(PrjUnreserveNode(main), 0);
        EXPECT_FALSE(PrjNodeGetDeskItem(main));
        EXPECT_EQ(readFile(stable), original + "/* edit 1 */\n");
        EXPECT_EQ(exists(copy), !working) << "the working copy goes with the reservation";
        original = readFile(stable);

        // Reserving a reserved node asks; No keeps the edit, Yes drops it.
        ASSERT_EQ(PrjReserveNode(main, nullptr), 0);
        writeFile(copy, original + "/* edit 2 */\n");
        questions.clear();
        answer = 2;
        EXPECT_EQ(PrjReserveNode(main, nullptr), 0);
        EXPECT_EQ(questions,
                  std::vector<std::string>{"Do you really want to discard all changes for\nthe node ^b`src/main.c'^b?"});
        EXPECT_EQ(readFile(copy), original + "/* edit 2 */\n");
        if (working) {
            answer = 1;
            EXPECT_EQ(PrjReserveNode(main, nullptr), 0);
            EXPECT_EQ(readFile(copy), original) << "the stable file again";
            EXPECT_TRUE(PrjNodeGetDeskItem(main));
            writeFile(copy, original + "/* edit 3 */\n");
        }

        // Remove on the desk discards only after Yes; the stable file
        // keeps what was unreserved before.
        auto *item = static_cast<l_node *>(PrjNodeGetDeskItem(main));
        XmPrjDeskSelectItem(project.window->w.desk, item);
        answer = 2;
        PrjNodeOperation(project.window, project.window->w.desk, 0, main);
        EXPECT_TRUE(PrjNodeGetDeskItem(main));
        EXPECT_TRUE(exists(copy));
        answer = 1;
        PrjNodeOperation(project.window, project.window->w.desk, 0, main);
        EXPECT_FALSE(PrjNodeGetDeskItem(main));
        EXPECT_EQ(exists(copy), !working);
        EXPECT_EQ(readFile(stable), working ? original : original + "/* edit 2 */\n");

        if (working) {
            // A working copy left from before with edits of its own is
            // taken as it is.
            writeFile(copy, "left from yesterday\n");
            EXPECT_EQ(PrjReserveNode(main, nullptr), 0);
            EXPECT_EQ(readFile(copy), "left from yesterday\n");
            EXPECT_EQ(PrjUnreserveNode(main), 0);
            EXPECT_EQ(readFile(stable), "left from yesterday\n");
        }
    }
}

// Several reserved nodes asked about once with the toggle: the first
// answer stands for the rest.
TEST(DeskOperations, BatchReserveAsksOnceWithTheToggle)
{
    Project project("work");
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(main && opts);
    char buffer[PRJ_PATH_MAX];
    std::vector<std::string> copies;
    for (NodeItem *n : {main, opts}) {
        ASSERT_EQ(PrjReserveNode(n, nullptr), 0);
        copies.push_back(PrjNodeWorkingPath(buffer, n));
        writeFile(copies.back(), "edited\n");
    }
    toggleSet = True;
    toggleAnswer = 2;
    int batch = 0;
    for (NodeItem *n : {main, opts})
        EXPECT_EQ(PrjReserveNode(n, &batch), 0);
    EXPECT_EQ(toggleQuestions.size(), 1u) << "the toggle keeps the first answer";
    for (const std::string &c : copies)
        EXPECT_EQ(readFile(c), "edited\n");
    toggleSet = False;
    toggleAnswer = 1;
    batch = 0;
    for (NodeItem *n : {main, opts})
        EXPECT_EQ(PrjReserveNode(n, &batch), 0);
    EXPECT_EQ(toggleQuestions.size(), 3u) << "without the toggle each is asked";
    for (const std::string &c : copies)
        EXPECT_NE(readFile(c), "edited\n");
    // Neither a macro nor a folder is reserved.
    NodeItem *folder = PrjNodeGetParent(main);
    EXPECT_EQ(PrjReserveNode(folder, nullptr), 0);
    EXPECT_FALSE(PrjNodeGetDeskItem(folder));
}

// Files dropped on the desk go over the working copies of the reserved
// nodes of their names after asking; others are refused with a warning.
// Dropped on a node, they update its children's files after asking, and
// the paths that match no child are left for the caller.
TEST(DeskOperations, FilesDroppedOnTheDeskAndOnANode)
{
    Project project("work");
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(main && opts);
    std::string from = project.dropped({"main", "opts", "other"});
    auto paths = [&](std::vector<std::string> names, int *count) {
        auto **list = reinterpret_cast<char **>(XtCalloc(Cardinal(names.size()), sizeof(char *)));
        for (size_t i = 0; i < names.size(); i++)
            list[i] = XtNewString((names[i][0] == '/' ? names[i] : from + "/" + names[i]).c_str());
        *count = int(names.size());
        return list;
    };
    char buffer[PRJ_PATH_MAX];
    ASSERT_EQ(PrjReserveNode(main, nullptr), 0);
    std::string mainCopy = PrjNodeWorkingPath(buffer, main);
    std::string mainStable = PrjNodeStablePath(buffer, main);
    std::string optsStable = PrjNodeStablePath(buffer, opts);
    std::string mainBefore = readFile(mainStable), optsBefore = readFile(optsStable);

    // On the desk: one path, plain question; No leaves the copy.
    int count = 0;
    char **list = paths({"main.c"}, &count);
    answer = 2;
    EXPECT_EQ(PrjDropFilesOnDesk(project.window, nullptr, &list, &count), 0);
    EXPECT_FALSE(list);
    EXPECT_EQ(questions.back(), "Do you really want to discard all changes for\nthe node ^b`src/main.c'^b?");
    EXPECT_EQ(readFile(mainCopy), mainBefore);
    // Several: one toggle question, a toggle warning for the unreserved
    // one, a missing path dropped silently.
    questions.clear();
    list = paths({"main.c", "other.c", "/nowhere/gone.c"}, &count);
    toggleAnswer = 1;
    EXPECT_EQ(PrjDropFilesOnDesk(project.window, nullptr, &list, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(toggleQuestions,
              (std::vector<std::string>{"Do you really want to discard all changes for\nthe node ^b`src/main.c'^b?",
                                        "Can't place file\n^b`" + from +
                                            "/other.c'^b\ninto working area because it's not reserved."}));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(readFile(mainCopy), "dropped main\n");
    EXPECT_EQ(readFile(mainStable), mainBefore) << "the stable file waits for the unreserve";

    // On a node: the reserved child's copy after its own question, the
    // other child's stable file after "update", other.c left over.
    NodeItem *target = PrjNodeGetParent(opts);
    ASSERT_TRUE(target);
    writeFile(mainCopy, "edited again\n");
    questions.clear();
    toggleQuestions.clear();
    answer = 1;
    list = paths({"opts.c", "other.c"}, &count);
    EXPECT_EQ(PrjDropFilesOnDesk(project.window, target, &list, &count), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(list[0]), from + "/other.c");
    XtFree(list[0]);
    XtFree(reinterpret_cast<char *>(list));
    EXPECT_EQ(questions, std::vector<std::string>{"Do you want to update file for the node\n^b`src/opts.c'^b?"});
    EXPECT_EQ(readFile(optsStable), "dropped opts\n");

    NodeItem *mainTarget = PrjNodeGetParent(main);
    list = paths({"main.c"}, &count);
    questions.clear();
    answer = 2;
    EXPECT_EQ(PrjDropFilesOnDesk(project.window, mainTarget, &list, &count), 0);
    EXPECT_EQ(questions, std::vector<std::string>{"The node ^b`src/main.c'^b is reserved.\n"
                                                  "Do you really want to discard all changes for it?"});
    EXPECT_EQ(readFile(mainCopy), "edited again\n") << "No keeps the edit";
    list = paths({"main.c"}, &count);
    answer = 1;
    EXPECT_EQ(PrjDropFilesOnDesk(project.window, mainTarget, &list, &count), 0);
    EXPECT_EQ(readFile(mainCopy), "dropped main\n");
    EXPECT_EQ(readFile(mainStable), mainBefore);
}

// A drop on a label applies the label's operation to the dropped node.
TEST(DeskOperations, LabelDropsRunTheirOperations)
{
    Project project;
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    ASSERT_TRUE(main);
    std::string path = project.dir + "/src/main.c";
    struct utimbuf old = {1000000000, 1000000000};
    ASSERT_EQ(utime(path.c_str(), &old), 0);
    XmPrjTreeDeselectAllItems(project.window->w.tree);
    EXPECT_EQ(PrjDropOnLabel(project.window, "prjLabelTouch", project.window->w.tree, main), 1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, 1000000000) << "touched";
    EXPECT_EQ(PrjDropOnLabel(project.window, "prjLabelOther", project.window->w.tree, main), 0);

    project.reserve(main);
    answer = 1;
    questions.clear();
    EXPECT_EQ(PrjDropOnLabel(project.window, "prjLabelTrash", project.window->w.desk, main), 1);
    EXPECT_EQ(questions, std::vector<std::string>{"Do you really want to discard changes\nfor ^b`src/main.c'^b?"});
    EXPECT_FALSE(PrjNodeGetDeskItem(main));
}

