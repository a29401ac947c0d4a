// The list window (modal with its chosen rows, non-modal with Close), a
// project deleted through the confirmed list of its disk entries (the
// state file always in it, failures in two columns), and the close's
// refusals: a second close while the first asks, a running "RC" command,
// and the question asked also while the varn connection is broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "prj_desk_driver.h"
#include "prj_window_fixture.h"
#include "log.h"
#include "prjlistdlg.h"
#include "prjnewproj.h"
#include "prjopen.h"

namespace {

// A malloc'ed array of malloc'ed copies of TEXTS.
char **texts(const std::vector<std::string> &items)
{
    auto **out = static_cast<char **>(calloc(items.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < items.size(); i++)
        out[i] = strdup(items[i].c_str());
    return out;
}

std::vector<std::string> taken(char **items, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
        out.push_back(items[i]);
        free(items[i]);
    }
    free(items);
    return out;
}

std::string firstTitle(Widget tree)
{
    const char *t = XmPrjTreeGetTitleItemLabel(tree, 1);
    return t ? t : "";
}

std::vector<std::string> messages;
int recordMessage(Widget, const char *title, int, const char *text)
{
    messages.push_back(std::string(title) + ": " + text);
    return 1;
}

} // namespace

// Modal, multiple selection: the prefix and the part after the last "|"
// are not shown, rows are sorted, all start chosen and the title counts
// them; a row toggled off (Ctrl+click) is left out of the answer, which holds the full
// texts. Cancel answers nothing.
TEST(ListDialog, ModalReturnsTheChosenRowsFullTexts)
{
    tvtApp();
    std::vector<std::string> shown, titles;
    char **items = texts({"/p/zeta|z", "/p/alpha", "/p/mid|m|x"});
    int count = 3;
    PrjDeskDriver drive(xjtTopLevel, "Chosen Files",
                        {[&](Widget d) {
                             shown = prjListRows(prjListOf(d), 1);
                             titles.push_back(firstTitle(prjListOf(d)));
                             TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_list_dialog");
                             prjClickListRow(prjListOf(d), "alpha", "Control_L");
                         },
                         [&](Widget d) { titles.push_back(firstTitle(prjListOf(d))); },
                         [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    ASSERT_TRUE(PrjListDialog(xjtTopLevel, "Chosen Files", "Pick some:", "Below.", "File", 1, 0, 1, &items, &count,
                              "/p/", 5, 300));
    EXPECT_EQ(shown, (std::vector<std::string>{"alpha", "mid|m", "zeta"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"File (3 selected)", "File (2 selected)"}));
    EXPECT_EQ(taken(items, count), (std::vector<std::string>{"/p/mid|m|x", "/p/zeta|z"}));

    items = texts({"a", "b"});
    count = 2;
    PrjDeskDriver cancel(xjtTopLevel, "Chosen Files", {[](Widget d) { prjClick(prjDeskButton(d, 1)); }});
    EXPECT_FALSE(PrjListDialog(xjtTopLevel, "Chosen Files", nullptr, nullptr, "File", 1, 0, 1, &items, &count,
                               nullptr, 5, 300));
    EXPECT_EQ(items, nullptr);
    EXPECT_EQ(count, 0);
}

// Non-modal: the call returns at once, the window stays with one "Close"
// button, which takes it down.
TEST(ListDialog, NonModalStaysUntilClosed)
{
    tvtApp();
    char **items = texts({"one:1", "two:2"});
    int count = 2;
    EXPECT_FALSE(PrjListDialog(xjtTopLevel, "Report", "Done:", nullptr, "Name:Value", 2, ':', 0, &items, &count,
                               nullptr, -4, 300));
    EXPECT_EQ(count, 0);
    Widget d = nullptr;
    ASSERT_TRUE(prjtest::pumpUntil([&] { return (d = tvtShownDialog(xjtTopLevel, "Report")) != nullptr; }));
    EXPECT_EQ(prjListRows(prjListOf(d), 2), (std::vector<std::string>{"one | 1", "two | 2"}));
    std::vector<Widget> buttons;
    tvtCollectWidgets(d, buttons, [](Widget w) { return XmIsPushButton(w) && XtIsManaged(w); });
    std::vector<std::string> labels;
    for (Widget b : buttons)
        labels.push_back(tvtLabelText(b));
    EXPECT_EQ(labels, (std::vector<std::string>{"Close"}));
    prjClick(prjDeskButton(d, 0));
    EXPECT_TRUE(prjtest::pumpUntil([] { return tvtShownDialog(xjtTopLevel, "Report") == nullptr; }));
}

namespace {

std::vector<std::string> removedFromGroup;

struct DeleteProject : ::testing::Test {
    std::string dir;
    std::string file;
    void SetUp() override
    {
        tvtApp();
        char tmpl[] = "/tmp/prjdel.XXXXXX";
        dir = mkdtemp(tmpl);
        std::string copy = "cp -r '" TARVEL_TEST_SOURCE_DIR "/fixtures/builderr/.' '" + dir + "'";
        ASSERT_EQ(system(copy.c_str()), 0);
        file = dir + "/app.mak";
        messages.clear();
        removedFromGroup.clear();
        prjMessageProc = recordMessage;
        prjConditProc = prjtest::firstButton;
        prjGroupRemoveProc = [](const char *path) { removedFromGroup.push_back(path); };
    }
    void TearDown() override
    {
        prjGroupRemoveProc = nullptr;
        EXPECT_EQ(chdir("/"), 0);
        EXPECT_EQ(system(("chmod -R u+w '" + dir + "'; rm -rf '" + dir + "'").c_str()), 0);
    }
    bool exists(const std::string &name) const
    {
        struct stat st;
        return lstat((dir + "/" + name).c_str(), &st) == 0;
    }
};

} // namespace

// The list offers the makefile and the state file (which the database does
// not list); OK removes them, the sources stay, and the project leaves the
// group. Cancel removes nothing and leaves the project in its lists.
TEST_F(DeleteProject, ConfirmedListRemovesTheProjectFiles)
{
    std::vector<std::string> offered;
    std::string header;
    PrjDeskDriver cancel(xjtTopLevel, "Disk Entries List", {[&](Widget d) {
                                                                 offered = prjListRows(prjListOf(d), 1);
                                                                 prjClick(prjDeskButton(d, 1));
                                                             }});
    EXPECT_FALSE(PrjDeleteProject(xjtTopLevel, file.c_str()));
    EXPECT_EQ(offered, (std::vector<std::string>{dir + "/.app.tv_prj", file}));
    EXPECT_TRUE(exists("app.mak"));
    EXPECT_TRUE(removedFromGroup.empty());

    PrjDeskDriver ok(xjtTopLevel, "Disk Entries List", {[&](Widget d) {
                                                             TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)),
                                                                           "prj_delete_list");
                                                             prjClick(prjDeskButton(d, 0));
                                                         }});
    EXPECT_TRUE(PrjDeleteProject(xjtTopLevel, file.c_str()));
    EXPECT_FALSE(exists("app.mak"));
    EXPECT_FALSE(exists(".app.tv_prj"));
    EXPECT_TRUE(exists("main.c"));
    EXPECT_EQ(removedFromGroup, (std::vector<std::string>{file}));
    EXPECT_TRUE(messages.empty()) << messages[0];
}

// The Makefile written for plain make goes with the project while it is
// as written; a Makefile of the user's is neither offered nor removed.
TEST_F(DeleteProject, PlainMakeMakefileGoesOnlyWhileItIsOurs)
{
    const std::string ours = PrjIncludingMakefileText("app.mak");
    for (const std::string &text : {ours, ours + "all: extra\n"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(system(("cp -r '" TARVEL_TEST_SOURCE_DIR "/fixtures/builderr/.' '" + dir + "'").c_str()), 0);
        std::ofstream(dir + "/Makefile") << text;
        std::vector<std::string> offered;
        PrjDeskDriver ok(xjtTopLevel, "Disk Entries List", {[&](Widget d) {
                                                                 offered = prjListRows(prjListOf(d), 1);
                                                                 prjClick(prjDeskButton(d, 0));
                                                             }});
        EXPECT_TRUE(PrjDeleteProject(xjtTopLevel, file.c_str()));
        bool isOurs = text == ours;
        EXPECT_EQ(std::count(offered.begin(), offered.end(), dir + "/Makefile"), isOurs ? 1 : 0);
        EXPECT_EQ(exists("Makefile"), !isOurs);
        EXPECT_FALSE(exists("app.mak"));
    }
}

// An entry that cannot be removed (the state file's place holds a
// directory with a file) shows in the error list as path and reason; the
// others are removed.
TEST_F(DeleteProject, FailuresShownInTwoColumns)
{
    ASSERT_EQ(mkdir((dir + "/.app.tv_prj").c_str(), 0755), 0);
    ASSERT_EQ(system(("touch '" + dir + "/.app.tv_prj/kept'").c_str()), 0);
    std::vector<std::string> failed;
    PrjDeskDriver ok(xjtTopLevel, "Disk Entries List", {[](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    PrjDeskDriver errors(xjtTopLevel, "Error List", {[&](Widget d) {
                                                         failed = prjListRows(prjListOf(d), 2);
                                                         TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)),
                                                                       "prj_delete_errors");
                                                         prjClick(prjDeskButton(d, 0));
                                                     }});
    EXPECT_TRUE(PrjDeleteProject(xjtTopLevel, file.c_str()));
    EXPECT_EQ(failed, (std::vector<std::string>{dir + "/.app.tv_prj |  " + strerror(ENOTEMPTY)}));
    EXPECT_FALSE(exists("app.mak"));
    EXPECT_TRUE(exists(".app.tv_prj/kept"));
}

// A project that cannot be read deletes nothing and answers False, so that
// the projects manager asks whether to drop it anyway.
TEST_F(DeleteProject, UnreadableProjectDeletesNothing)
{
    std::string missing = dir + "/none.mak";
    EXPECT_FALSE(PrjDeleteProject(xjtTopLevel, missing.c_str()));
    EXPECT_TRUE(exists("app.mak"));
    EXPECT_TRUE(removedFromGroup.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(missing), std::string::npos) << messages[0];
}

namespace {

int questions;
int closeAnswer;
ProjectWindow *closing;
int nestedClose;
int countQuestion(Widget, const char *)
{
    questions++;
    nestedClose = PrjCloseProject(closing);
    return closeAnswer;
}

} // namespace

// A changed project asks also while the varn connection is broken; a close
// asked for while the question is up is refused; Cancel keeps it open.
// A running "RC" command is stopped and keeps the project open; the next
// close goes through.
TEST(CloseProject, RefusalsKeepTheProjectOpen)
{
    prjtest::OpenedProject project("builderr");
    project.open("app.mak");
    ProjectWindow *window = project.window;
    auto *keptQuestion = prjCloseQuestionProc;
    prjCloseQuestionProc = countQuestion;
    closing = window;
    window->state |= PRJ_CHANGED;
    window->closing |= PRJ_VARN_BROKEN;
    questions = 0;
    closeAnswer = 3;
    EXPECT_EQ(PrjCloseProject(window), 0);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(nestedClose, 0) << "a second close while the first asks";
    ASSERT_TRUE(PrjCheckWindowRecord(window, False));

    window->state &= (unsigned char)~PRJ_CHANGED;
    PrjSetRcLog(window, True);
    ASSERT_TRUE(window->rcLogPage);
    LogPageRunProcess(window->rcLogPage, "sleep 30", nullptr, False);
    ASSERT_TRUE(window->rcLogPage->runState & LOG_RUNNING);
    pid_t pid = window->rcLogPage->pid;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(PrjCloseProject(window), 0);
    ASSERT_TRUE(PrjCheckWindowRecord(window, False));
    EXPECT_FALSE(window->closing & PRJ_CLOSING);
    EXPECT_TRUE(prjtest::pumpUntil([&] { return !(window->rcLogPage->runState & LOG_RUNNING); }))
        << "the command was stopped";
    EXPECT_EQ(PrjCloseProject(window), 1);
    prjCloseQuestionProc = keptQuestion;
    project.window = nullptr;
    prjtest::runWorkProcs();
}
