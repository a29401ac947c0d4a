// Collect Tags from the project window: the whole project through the
// Actions menu and one edited source through the tree popup, into the
// project's ".TAGS.tv" with the installation's etags, the runner's reports
// in the log's "Tags" page.
#include <gtest/gtest.h>

#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libbrev/widget/beditor_tags.h"
#include "log.h"
#include "prj_window_fixture.h"
#include "prjtags.h"
#include "prjview.h"
#include "tags.h"
#include "toolcnf.h"
#include "xtest_support.h"

namespace {

std::vector<std::string> pageLines(LogPage *page)
{
    std::vector<std::string> out;
    for (t_node *n = XmPrjTreeGetFirstNode(page->tree); n; n = XmPrjTreeGetNextNode(page->tree, n))
        out.push_back(XmPrjTreeGetNameItem(page->tree, n) ? XmPrjTreeGetNameItem(page->tree, n) : "");
    return out;
}

int countLines(LogPage *page, const std::string &line)
{
    int n = 0;
    for (const std::string &l : pageLines(page))
        n += l == line;
    return n;
}

// (file, line) of each definition of TAG in TAGS.
std::vector<std::pair<std::string, long>> places(const std::string &tags, const char *tag)
{
    const char *list[] = {tags.c_str(), nullptr};
    char **files, **texts, **tagFiles;
    long *lines;
    int n = BeditorDoJumpToTag(tag, list, &files, &lines, &texts, &tagFiles, nullptr, nullptr);
    std::vector<std::pair<std::string, long>> out;
    for (int i = 0; i < n; i++)
        out.push_back({files[i], lines[i]});
    BeditorFreeTagPlaces(n, files, lines, texts, tagFiles);
    return out;
}

// Runs the loop, work procedures included, until COND holds (at most
// twenty seconds).
template <class Cond>
bool waitFor(Cond cond)
{
    for (int i = 0; i < 600 && !cond(); i++)
        prjtest::runWorkProcs();
    return cond();
}

// Picks LABEL of MENU for NODE, as the menu's own pick would.
void pick(Widget menu, const char *label, NodeItem *node)
{
    Widget item = PrjFindMenuItem(menu, label);
    ASSERT_TRUE(item) << label;
    XtVaSetValues(menu, XmNuserData, node, nullptr);
    XmPushButtonCallbackStruct cbs{XmCR_ACTIVATE, nullptr, 1};
    XtCallCallbacks(item, XmNactivateCallback, &cbs);
}

TEST(ProjectTags, CollectAllTagsThenOneEditedSourceFromTheWindow)
{
    tvtApp();
    ASSERT_EQ(AppReadToolConfig(TARVEL_TEST_ROOT "/tarvel.cnf"), 0);
    ASSERT_EQ(AppSetupFileTypes(xjtTopLevel, TARVEL_TEST_ROOT), 0);
    PrjInstallTagsHooks();
    TagsSetInstallRoot(TARVEL_TEST_ROOT);
    prjtest::OpenedProject project("tags");
    TagsSetAllowedCommandsFile((project.dir + "/home/tags_commands").c_str());
    project.open("app.mak");
    ProjectWindow *window = project.window;
    window->tagsLog = 1;
    std::string tags = project.dir + "/.TAGS.tv";

    pick(window->w.actionsMenu, "Collect All Tags", window->rootNode);
    ASSERT_TRUE(waitFor([&] { return window->tagsLogPage && countLines(window->tagsLogPage, "Done.") == 1; }))
        << "no tags collection finished: "
        << (window->tagsLogPage ? ::testing::PrintToString(pageLines(window->tagsLogPage)) : "no Tags page");
    LogPage *page = window->tagsLogPage;
    EXPECT_EQ(countLines(page, "Collecting tags in all project files"), 1);
    TvtScreenshot(XtDisplay(window->w.shell), XtWindow(window->w.shell), "prj_tags_collect_all");
    // Every definition where grep finds it.
    for (const char *tag : {"main", "opts_verbose"}) {
        SCOPED_TRACE(tag);
        auto found = places(tags, tag);
        ASSERT_EQ(found.size(), 1u);
        std::string grep = prjtest::commandOutput("grep -n '^int " + std::string(tag) + "(' '" + found[0].first + "'");
        EXPECT_EQ(std::to_string(found[0].second), grep.substr(0, grep.find(':')));
    }

    // An edited source: its section is replaced, the others stay.
    std::string opts = project.dir + "/src/opts.c";
    std::string text = prjtest::commandOutput("cat '" + opts + "'");
    std::ofstream(opts) << "\n\n\n" << text;
    long before = places(tags, "opts_verbose")[0].second;
    NodeItem *node = project.find("src/opts.c");
    if (!node)
        node = project.find("opts.c");
    ASSERT_TRUE(node) << [&] {
        std::string labels;
        for (NodeItem *n : project.all())
            labels += std::string(n->label ? n->label : "?") + " ";
        return labels;
    }();
    pick(window->w.treePopup, "Collect Tags", node);
    ASSERT_TRUE(waitFor([&] { return countLines(page, "Done.") == 2; }));
    EXPECT_EQ(countLines(page, "Collecting tags in file(s)"), 1);
    auto after = places(tags, "opts_verbose");
    ASSERT_EQ(after.size(), 1u) << "the old section was not removed";
    EXPECT_EQ(after[0].second, before + 3);
    EXPECT_EQ(places(tags, "main").size(), 1u);
}

} // namespace
