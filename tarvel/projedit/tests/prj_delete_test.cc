// Deleting nodes of a real C project from its window: the questions and
// their answers, the list of disk entries, the nodes refused, files outside
// the project kept, and the saved makefile as make reads it.
#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prjcreate.h"
#include "prjnodes.h"
#include "prjview.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_workcopy.h"
#include "xtest_support.h"
#include "prj_window_fixture.h"
#include "prj_cproject.h"

// Runs PrjDeleteCommand on real projects while recorders stand in for the editor's question, file
// list, report and message procedures. A test builds a Project, selects nodes, queues the answers,
// runs the command, and then compares the recorded texts with the disk, the tree and mostly also
// what make reads. Answers and records are shared variables that Project's constructor resets, so
// they must be set after the project is built and read before the next one is.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

struct Asked {
    // The labels are kept as one string joined by "|", so a test can check buttons and their order
    // in one comparison.
    std::string text, labels;
    bool toggle;
};
std::vector<Asked> asked;
// A reply is the button's position counted from 1: among "Tree item|Disk entries|All|Cancel", 3 is
// "All".
std::vector<int> replies;     // the delete questions' answers, first first
bool setToggle = false;       // tick the toggle at the first question
bool approveList = true;
// One inner vector per call, so the outer size tells how often the list or the report was shown.
std::vector<std::vector<std::string>> lists, notDeleted;
std::vector<std::string> messages;

int fakeQuestion(Widget, const char *text, const char *labels, int count, Boolean *toggle)
{
    std::string l;
    // The labels lie one behind the other, each ended by its own NUL, so the step is the length
    // plus one; count, not an empty label, ends the walk.
    for (int i = 0; i < count; i++, labels += strlen(labels) + 1)
        l += std::string(i ? "|" : "") + labels;
    asked.push_back({text, l, toggle != nullptr});
    if (toggle && setToggle)
        *toggle = True;
    // A question no test has queued a reply for gets 0, which is none of the button positions.
    int reply = replies.empty() ? 0 : replies.front();
    if (!replies.empty())
        replies.erase(replies.begin());
    return reply;
}

Boolean fakeList(Widget, const char *, char **entries, int count)
{
    lists.emplace_back(entries, entries + count);
    return approveList;
}

void fakeReport(Widget, const char *, char **entries, int count) { notDeleted.emplace_back(entries, entries + count); }

// Notices about rewriting are dropped so that tests can compare the whole message vector exactly.
int recordMessage(Widget, const char *, int, const char *text)
{
    if (!isRewriteNotice(text))
        messages.push_back(text);
    return 1;
}

struct Project : ConfiguredProject {
    // The base constructor has finished when this body runs, so these procedures replace any it
    // installed, and messages recorded while it ran are cleared.
    Project()
    {
        prjDeleteQuestionProc = fakeQuestion;
        prjConfirmFileListProc = fakeList;
        prjReportNotDeletedProc = fakeReport;
        prjConditProc = recordMessage;
        asked.clear();
        replies.clear();
        lists.clear();
        notDeleted.clear();
        messages.clear();
        setToggle = false;
        approveList = true;
    }
    bool has(const std::string &name)
    {
        struct stat st;
        return stat((dir + "/" + name).c_str(), &st) == 0;
    }
};

} // namespace

TEST(DeleteNode, AnswersDecideWhatGoes)
{
    struct Case {
        int reply;
        bool fileStays, nodeStays;
    } cases[] = {
        {1, true, false},  // "Tree item"
        {2, false, true},  // "Disk entries"
        {3, false, false}, // "All"
        {4, true, true},   // "Cancel"
    };
    // Each answer needs its own project, since a deletion changes both the files and the tree.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        Project project;
        NodeItem *source = project.fileUnder("lib/list.o", "lib/list.c");
        ASSERT_TRUE(source);
        project.select({source});
        replies = {c.reply};
        PrjDeleteCommand(project.window, nullptr);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, "Delete the node ^b`lib/list.c'^b?");
        EXPECT_EQ(asked[0].labels, "Tree item|Disk entries|All|Cancel");
        EXPECT_EQ(project.has("lib/list.c"), c.fileStays);
        EXPECT_EQ(project.fileUnder("lib/list.o", "lib/list.c") != nullptr, c.nodeStays);
        if (!c.fileStays) { // an editable file: the list is shown even for one entry
            EXPECT_EQ(lists, (std::vector<std::vector<std::string>>{{project.dir + "/lib/list.c"}}));
        }
        if (c.reply == 2)
            continue; // make misses the file the tree still shows
        project.expectMakeAgrees();
        // Make must agree with the tree, not the disk: after reply 1 lib/list.c still exists, yet
        // the makefile may no longer name it.
        std::set<std::string> make = makeSees(project.dir, "app.mak");
        EXPECT_EQ(make.count("lib/list.c") == 1, c.nodeStays);
    }
}

TEST(DeleteNode, OneEntryIsListedOnlyForEditableFiles)
{
    // An editable source: the list is asked, and refusing it keeps both.
    {
        // The inner scope ends this project before the next is built, whose constructor empties
        // lists and sets approveList back to true.
        Project project;
        NodeItem *source = project.fileUnder("src/main.o", "src/main.c");
        ASSERT_TRUE(source);
        project.select({source});
        replies = {3};
        approveList = false;
        PrjDeleteCommand(project.window, nullptr);
        EXPECT_EQ(lists.size(), 1u);
        EXPECT_TRUE(project.has("src/main.c"));
        EXPECT_TRUE(project.fileUnder("src/main.o", "src/main.c"));
    }
    // A library: one entry goes without the list.
    Project project;
    NodeItem *target = project.fileUnder("Root of 'app'", "libutil.a");
    ASSERT_TRUE(target);
    // The file must exist beforehand, or finding it gone below would prove nothing.
    run("touch '" + project.dir + "/libutil.a'");
    project.select({target});
    replies = {2};
    // Refusing the list here means that a list shown by mistake would also keep the file.
    approveList = false;
    PrjDeleteCommand(project.window, nullptr);
    EXPECT_EQ(asked.at(0).text, "Delete the target ^b`libutil.a'^b?");
    EXPECT_TRUE(lists.empty());
    EXPECT_FALSE(project.has("libutil.a"));
    EXPECT_TRUE(project.fileUnder("Root of 'app'", "libutil.a"));
}

TEST(DeleteNode, PredefinedNonEmptyFoldersAndMacros)
{
    Project project;
    NodeItem *root = project.window->rootNode;
    project.select({root});
    replies = {1};
    PrjDeleteCommand(project.window, nullptr);
    // This question has two buttons, so reply 1 means yes here, and the labels are compared with
    // their padding blanks.
    EXPECT_EQ(asked.at(0).labels, "  Yes  |  No  ");
    EXPECT_EQ(asked.at(0).text, std::string("Delete tree item of the folder ^b`") + root->label + "'^b?");
    EXPECT_EQ(messages, std::vector<std::string>{"You can't remove predefined folder."});

    NodeItem *macro = project.fileUnder("Root of 'app'", "OBJS");
    ASSERT_TRUE(macro);
    ASSERT_EQ(macro->kind, PRJ_NODE_MACRO);
    project.select({macro});
    replies = {1};
    // Still the same project: the first question used up its reply, and this one is recorded
    // behind it at index 1.
    PrjDeleteCommand(project.window, nullptr);
    EXPECT_EQ(asked.at(1).text, "Delete tree item of the macro ^b`OBJS'^b?");
    EXPECT_FALSE(project.fileUnder("Root of 'app'", "OBJS"));
    // The macro stays defined for the target that uses it.
    EXPECT_TRUE(project.fileUnder("app", "OBJS"));
    project.expectMakeAgrees();
}

TEST(DeleteNode, BatchUnderTheToggleSharesOneList)
{
    for (bool approve : {false, true}) {
        SCOPED_TRACE(approve);
        Project project;
        NodeItem *a = project.fileUnder("lib/list.o", "lib/list.c");
        NodeItem *b = project.fileUnder("src/opts.o", "src/opts.c");
        NodeItem *c = project.fileUnder("lib/strutil.o", "lib/strutil.c");
        ASSERT_TRUE(a && b && c);
        project.select({a, b, c});
        // One reply for three nodes: a second question would get 0 and also break the count of
        // asked below.
        replies = {3};
        setToggle = true;
        approveList = approve;
        PrjDeleteCommand(project.window, nullptr);
        ASSERT_EQ(asked.size(), 1u); // asked once, the answer serves all
        EXPECT_TRUE(asked[0].toggle);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(lists[0].size(), 3u);
        for (const char *name : {"lib/list.c", "src/opts.c", "lib/strutil.c"}) {
            // The one answer to the list holds for the whole batch: refused, all three files stay;
            // approved, all three go.
            EXPECT_EQ(project.has(name), !approve) << name;
        }
        EXPECT_EQ(project.fileUnder("lib/list.o", "lib/list.c") == nullptr, approve);
        EXPECT_EQ(project.fileUnder("src/opts.o", "src/opts.c") == nullptr, approve);
        project.expectMakeAgrees();
    }
}

TEST(DeleteNode, FilesOutsideTheProjectStay)
{
    Project project;
    // The directory lies beside the project's and its path begins with the same characters, so
    // comparing bare prefixes without a "/" would take it for a part of the project.
    std::string outside = project.dir + ".outside";
    run("mkdir -p '" + outside + "' && echo keep > '" + outside + "/tool'");
    ASSERT_TRUE(PrjNewTarget(project.window, nullptr, "BINARY", (outside + "/tool").c_str(), nullptr, nullptr,
                             nullptr, False, False, 3, nullptr, nullptr, nullptr));
    // The new target is taken from the current node, which creating it has set.
    NodeItem *tool = PrjGetCurrentNode(project.window);
    ASSERT_TRUE(tool);
    project.select({tool});
    replies = {3};
    PrjDeleteCommand(project.window, nullptr);
    EXPECT_EQ(run("cat '" + outside + "/tool'"), "keep\n");
    ASSERT_EQ(notDeleted.size(), 1u);
    EXPECT_EQ(notDeleted[0], std::vector<std::string>{outside + "/tool: outside the project's directories"});
    // Only the pointer is compared; tool must not be read after the command, as its node has been
    // deleted.
    EXPECT_EQ(PrjGetCurrentNode(project.window) == tool, false); // the node left the tree
    run("rm -rf '" + outside + "'");
    TvtScreenshot(XtDisplay(project.window->w.shell), XtWindow(project.window->w.shell), "prj_delete_outside");
}
