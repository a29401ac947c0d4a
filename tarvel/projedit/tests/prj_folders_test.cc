// Folders of a real C project's window: virtual folders with the selected
// nodes moved in, physical folders on a directory made after asking,
// directory folders, refused names, filters, and the rescan that keeps
// open subfolders, editors and desk items.
#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <algorithm>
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

// The AddressSanitizer runtime looks this function up by its unmangled name at startup, hence
// extern "C". With strict_memcmp=0 it checks memcmp's arguments up to the first differing byte and
// not over the full length.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::vector<std::string> messages;
PrjNewFolderAnswer typed; // what the user types into the dialog
std::vector<std::string> prompts;

// Answers 1 to whatever is asked, which is how the question about creating a directory gets its
// yes. Rewrite notices are left out so that tests can compare the whole list.
int recordMessage(Widget, const char *, int, const char *text)
{
    if (!isRewriteNotice(text))
        messages.push_back(text);
    return 1;
}

// The dialog as the user fills it: OK until it is accepted, then create.
int fakeDialog(Widget, ProjectWindow *window, NodeItem *parent, PrjNewFolderAnswer *answer)
{
    *answer = typed;
    // The check works on the caller's answer and may change it, as when it fills in a missing
    // label. A refused answer gives 0, which makes the folder command return 0 as well.
    return PrjCheckNewFolderAnswer(window, parent, answer) ? 1 : 0;
}

// Hands out the prepared answers in order and null once they are used up. The string is allocated
// with XtNewString, so the receiver can release it with XtFree.
char *fakePrompt(Widget, const char *, const char *)
{
    if (prompts.empty())
        return nullptr;
    std::string a = prompts.front();
    prompts.erase(prompts.begin());
    return XtNewString(a.c_str());
}

struct Project : ConfiguredProject {
    Project()
    {
        prjConditProc = recordMessage;
        prjNewFolderDialogProc = fakeDialog;
        prjPromptProc = fakePrompt;
        messages.clear();
        prompts.clear();
        typed = PrjNewFolderAnswer();
    }
    // Looks at direct children and not deeper, skips nodes without a label and returns null if
    // none fits. Tests use the null to show that a node has left its parent.
    NodeItem *child(NodeItem *parent, const char *label)
    {
        for (NodeItem *n : children(parent))
            if (n->label && !strcmp(n->label, label))
                return n;
        return nullptr;
    }
    // A physical folder "ext" on DIR/ext with the given exclude filter.
    NodeItem *physical(const std::string &exclude = "")
    {
        // The command below is given no node, so the selection decides where the folder goes: with
        // the root selected it becomes a child of the root.
        select({window->rootNode});
        typed.type = 'E';
        typed.label = "ext";
        typed.path = dir + "/ext";
        typed.exclude = exclude;
        if (!PrjNewFolderCommand(nullptr, window, nullptr, -1, nullptr))
            return nullptr;
        return child(window->rootNode, "ext");
    }
    // Reads the directory into the tree and then marks the item open. The rescan test needs that
    // open state, since it checks that a rescan restores it.
    void open(NodeItem *folder)
    {
        PrjRescanFolder(folder, -1);
        XmPrjTreeChangeState(window->w.tree, folder->treeItem, XmSLAM_OPEN);
    }
};

bool isDir(const std::string &path)
{
    // The stat buffer is read only if the call succeeded, so a missing path gives false.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TEST(NewFolder, VirtualFolderTakesTheSelectedNodes)
{
    Project project;
    NodeItem *root = project.window->rootNode;
    // Both nodes are children of the root, as moving requires; the next test shows the refusal
    // when the parents differ.
    project.select({project.child(root, "clean"), project.child(root, "libutil.a")});
    typed.type = 0;
    // The blanks around the name must be gone in the label, which is compared with "Tools" below.
    typed.label = "  Tools ";
    typed.flags = 1;
    EXPECT_EQ(PrjNewFolderCommand(nullptr, project.window, nullptr, -1, nullptr), 1);
    EXPECT_TRUE(messages.empty()) << messages.front();
    // The new folder is expected as the first child of its parent.
    NodeItem *tools = project.children(root)[0];
    EXPECT_STREQ(tools->label, "Tools");
    EXPECT_EQ(tools->folderKind, 0);
    std::vector<std::string> inside = project.labels(tools);
    std::sort(inside.begin(), inside.end());
    EXPECT_EQ(inside, (std::vector<std::string>{"clean", "libutil.a"}));
    EXPECT_FALSE(project.child(root, "clean"));
    EXPECT_FALSE(project.child(root, "libutil.a"));
    project.expectMakeAgrees();
    // The target was moved into a folder of the window, and make must still print the same command
    // for it.
    EXPECT_EQ(project.makeN("clean"), "rm -f app libutil.a src/main.o src/opts.o lib/strutil.o lib/list.o\n");

    // The same name again is refused and the dialog stays.
    typed.flags = 0;
    typed.label = "Tools";
    project.select({root});
    EXPECT_EQ(PrjNewFolderCommand(nullptr, project.window, nullptr, -1, nullptr), 0);
    // Comparing the whole list also proves that the refusal is reported once and that nothing else
    // was shown.
    EXPECT_EQ(messages, std::vector<std::string>{"The folder with such name ^b`Tools'^b already exists."});
    TvtScreenshot(XtDisplay(project.window->w.shell), XtWindow(project.window->w.shell), "prj_folder_virtual");
}

TEST(NewFolder, MovingNodesOfDifferentParentsMakesNothing)
{
    Project project;
    NodeItem *root = project.window->rootNode;
    // This node's parent is app, while that of "clean" is the root, so the two cannot move into
    // one new folder together.
    NodeItem *inner = project.children(project.child(root, "app"))[0];
    project.select({project.child(root, "clean"), inner});
    size_t before = project.children(root).size();
    typed.type = 0;
    typed.label = "Mixed";
    typed.flags = 1;
    // Calls the creation directly, without the dialog and its check, so the refusal comes from
    // PrjCreateFolder itself. The child count taken before shows that no empty folder stays
    // behind.
    EXPECT_EQ(PrjCreateFolder(root, 0, "Mixed", nullptr, nullptr, nullptr, nullptr, nullptr, 1), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"Parent of new folder and all selected nodes\nshould be the same."});
    EXPECT_EQ(project.children(root).size(), before);
    // Nothing may go below the includes folder.
    project.select({project.window->includesNode});
    messages.clear();
    NodeItem *header = project.children(project.window->includesNode).empty()
                           ? nullptr
                           : project.children(project.window->includesNode)[0];
    // This part runs only if the includes folder has a child to stand on. The header is passed as
    // the node, so it is the place the command judges.
    if (header) {
        EXPECT_EQ(PrjNewFolderCommand(nullptr, project.window, header, -1, nullptr), 0);
        EXPECT_EQ(messages, std::vector<std::string>{"You can't add new folder to current folder."});
    }
}

TEST(NewFolder, PhysicalFolderMakesItsDirectoryAfterAskingAndFilters)
{
    Project project;
    // An empty label takes the path's last component and stays open.
    typed.type = 'E';
    typed.path = project.dir + "/ext";
    // The check writes into its argument, so it gets a copy and TYPED keeps its missing label.
    PrjNewFolderAnswer answer = typed;
    EXPECT_FALSE(PrjCheckNewFolderAnswer(project.window, project.window->rootNode, &answer));
    EXPECT_EQ(answer.label, "ext");

    NodeItem *ext = project.physical("*.o");
    ASSERT_TRUE(ext);
    EXPECT_EQ(ext->folderKind, 'E');
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], "Directory \n^b`" + project.dir + "/ext'^b\ndoesn't exist. Create it?");
    EXPECT_TRUE(isDir(project.dir + "/ext"));
    ASSERT_TRUE(ext->properties);
    EXPECT_EQ(ext->properties->excludeCount, 1);

    // Files that appear on disk come in with a rescan, less the excluded.
    run("cd '" + project.dir + "/ext' && echo 'int x;' > one.c && echo > two.h && echo > junk.o");
    project.open(ext);
    PrjRescanFolder(ext, 0);
    std::vector<std::string> labels = project.labels(ext);
    std::sort(labels.begin(), labels.end());
    // Three files were written, and junk.o falls to the exclude filter "*.o".
    EXPECT_EQ(labels, (std::vector<std::string>{"one.c", "two.h"}));

    // A new folder on a file in the physical folder is a directory.
    project.select({project.child(ext, "one.c")});
    // In a physical folder the command asks for a bare name through the prompt and not through the
    // folder dialog, so TYPED plays no part here.
    prompts = {"sub"};
    EXPECT_EQ(PrjNewFolderCommand(nullptr, project.window, nullptr, -1, nullptr), 1);
    NodeItem *sub = project.child(ext, "sub");
    ASSERT_TRUE(sub) << testing::PrintToString(project.labels(ext));
    EXPECT_EQ(sub->folderKind, 'D');
    EXPECT_TRUE(isDir(project.dir + "/ext/sub"));
    project.expectMakeAgrees();
    TvtScreenshot(XtDisplay(project.window->w.shell), XtWindow(project.window->w.shell), "prj_folder_physical");
}

TEST(Rescan, KeepsOpenSubfoldersEditorsAndDeskItems)
{
    Project project;
    run("mkdir -p '" + project.dir + "/ext/sub' && cd '" + project.dir +
        "/ext' && echo > kept.c && echo > gone.c && echo > sub/inner.c");
    NodeItem *ext = project.physical();
    ASSERT_TRUE(ext);
    project.open(ext);
    NodeItem *sub = project.child(ext, "sub");
    ASSERT_TRUE(sub);
    // The subfolder's node exists only after its parent was scanned, so the folders are opened
    // from the outside in.
    project.open(sub);
    ASSERT_TRUE(project.child(sub, "inner.c"));
    NodeItem *kept = project.child(ext, "kept.c");
    NodeItem *gone = project.child(ext, "gone.c");
    ASSERT_TRUE(kept && gone);
    PrjAddDeskItem(kept);
    PrjAddDeskItem(gone);
    // The editor id is made up; it just has to be found again on the node after the rescan.
    PrjNodeSetEditorState(kept, 4242, PRJ_EDITOR_OPEN);
    ASSERT_EQ(XmPrjDeskGetItemsCount(project.window->w.desk), 2);

    run("rm '" + project.dir + "/ext/gone.c' && echo > '" + project.dir + "/ext/new.c'");
    PrjRescanFolder(ext, 0);
    std::vector<std::string> labels = project.labels(ext);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"kept.c", "new.c", "sub"}));
    // The nodes are fetched again by label, so the checks do not depend on the rescan keeping the
    // same node objects.
    sub = project.child(ext, "sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(XmPrjTreeGetState(project.window->w.tree, sub->treeItem), XmSLAM_OPEN);
    EXPECT_TRUE(project.child(sub, "inner.c"));
    kept = project.child(ext, "kept.c");
    ASSERT_TRUE(kept);
    EXPECT_EQ(PrjNodeGetEditor(kept), 4242);
    // Of the two desk items the one for gone.c must go with its file.
    ASSERT_EQ(XmPrjDeskGetItemsCount(project.window->w.desk), 1);
    auto *item = static_cast<l_node *>(PrjNodeGetDeskItem(kept));
    ASSERT_TRUE(item);
    // The link has to hold both ways: the node knows its desk item, and the item points to the
    // node now in the tree.
    EXPECT_EQ(XmPrjDeskGetClientDataFromItem(item), kept);
    // Takes the made-up editor off the node before the project is torn down.
    PrjNodeSetEditorState(kept, 0, 0);
    TvtScreenshot(XtDisplay(project.window->w.shell), XtWindow(project.window->w.shell), "prj_folder_rescan");
}

