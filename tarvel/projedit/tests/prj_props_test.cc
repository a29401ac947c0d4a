// The node properties notebook on the test display over the C project:
// actions changed, reset and saved (make agrees), the Disk Entry page for
// the file's owner and for someone else, a symbolic link left alone, and
// a type change to the makefile type.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <Xm/ComboBox.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "prj_cproject.h"
#include "prj_desk_driver.h"
#include "prj_window_fixture.h"
#include "prjactions.h"
#include "prjcreate.h"
#include "prjdlgutil.h"
#include "prjnodes.h"
#include "prjprint.h"
#include "prjprops.h"
#include "prjview.h"
#include "projectdb/pdb.h"
#include "shell/toolcnf.h"
#include "toolkit/init.h"
#include "widgets/Folder.h"
#include "xtest_support.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

constexpr auto named = &prjWidgetsNamed;


// The notebook's button labelled TEXT.
Widget buttonLabelled(Widget dialog, const char *text)
{
    std::vector<Widget> buttons;
    tvtCollectWidgets(dialog, buttons, [text](Widget w) {
        if (!XmIsPushButton(w))
            return false;
        XmString s = nullptr;
        XtVaGetValues(w, XmNlabelString, &s, NULL);
        char *t = nullptr;
        bool same = s && XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t) && t && !strcmp(t, text);
        XtFree(t);
        XmStringFree(s);
        return same;
    });
    return buttons.empty() ? nullptr : buttons[0];
}

// The toggle of the permission grid at ROW (User, Group, Other) and
// COLUMN (Read, Write, Exec, Special) of the entry shown.
Widget gridToggle(Widget dialog, int row, int column)
{
    std::vector<Widget> grids = named(dialog, "grid");
    for (Widget g : grids) {
        if (!XtIsManaged(XtParent(XtParent(XtParent(g)))))
            continue;
        std::vector<Widget> toggles;
        tvtCollectWidgets(g, toggles, [](Widget w) { return XmIsToggleButton(w) != 0; });
        return toggles.at(size_t(row * 4 + column));
    }
    return nullptr;
}

mode_t modeOf(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct Project : ConfiguredProject {
    Project()
    {
        prjConditProc = [](Widget, const char *, int, const char *text) {
            messages.push_back(text);
            return 1;
        };
        messages.clear();
    }
    static inline std::vector<std::string> messages;
};

// A disk-entry node of PATH, as a disk view makes one.
NodeItem transientNode(ProjectWindow *window, const char *path)
{
    NodeItem node{};
    node.tag = 2;
    node.kind = PRJ_NODE_TRANSIENT;
    node.window = window;
    node.path = const_cast<char *>(path);
    return node;
}

} // namespace

// Execution text changed, then reset to the type's default (the node's own
// action goes); the Build text replaces the target's commands, which the
// saved makefile carries.
TEST(NodeProperties, ActionsAppliedResetAndSaved)
{
    Project project;
    NodeItem *app = project.find("app");
    ASSERT_TRUE(app);
    EXPECT_EQ(PrjNodeGetDefaultAction(app), nullptr);
    std::vector<std::string> tabs;
    {
        PrjDeskDriver driver(project.window->w.shell, "Properties: app",
                             {[&](Widget d) {
                                  for (Widget t : named(d, "actions"))
                                      tabs.push_back(PrjTextOf(t));
                                  TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_props_actions");
                                  std::vector<Widget> texts = named(d, "actions");
                                  ASSERT_EQ(texts.size(), 3u);
                                  XmTextSetString(texts[0], const_cast<char *>("$(CC) -o app $(OBJS) libutil.a -lm"));
                                  XmTextSetString(texts[1], const_cast<char *>("./app --fast"));
                              },
                              [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
        EXPECT_EQ(PrjNodePropertiesDialog(app, PRJ_PROPS_EXEC), 1);
        EXPECT_TRUE(driver.finished());
    }
    ASSERT_EQ(tabs.size(), 3u) << "a target of its own rule: Build, Execution, Debugger";
    EXPECT_NE(tabs[0].find("$(CC) -o app"), std::string::npos) << tabs[0];
    ASSERT_NE(PrjNodeGetDefaultAction(app), nullptr);
    EXPECT_STREQ(PrjActionText(PrjNodeGetDefaultAction(app)), "./app --fast");
    project.expectMakeAgrees();
    EXPECT_NE(project.makeN("-B app").find("libutil.a -lm"), std::string::npos) << project.makeN("-B app");

    // Reset: the button is live while the text differs from the default,
    // and OK then drops the node's own action.
    bool liveBefore = false, liveAfter = true;
    {
        PrjDeskDriver driver(project.window->w.shell, "Properties: app",
                             {[&](Widget d) {
                                  Widget reset = buttonLabelled(d, "  Reset to default action  ");
                                  ASSERT_TRUE(reset);
                                  liveBefore = XtIsSensitive(reset);
                                  prjClick(reset);
                              },
                              [&](Widget d) {
                                  liveAfter = XtIsSensitive(buttonLabelled(d, "  Reset to default action  "));
                                  prjClick(prjDeskButton(d, 0));
                              }});
        EXPECT_EQ(PrjNodePropertiesDialog(app, PRJ_PROPS_EXEC), 1);
        EXPECT_TRUE(driver.finished());
    }
    EXPECT_TRUE(liveBefore);
    EXPECT_FALSE(liveAfter);
    EXPECT_EQ(PrjNodeGetDefaultAction(app), nullptr);

    // Cancel changes nothing.
    {
        PrjDeskDriver driver(project.window->w.shell, "Properties: app",
                             {[](Widget d) {
                                  XmTextSetString(named(d, "actions").at(0), const_cast<char *>("false"));
                                  prjClick(prjDeskButton(d, 1));
                              }});
        EXPECT_EQ(PrjNodePropertiesDialog(app, PRJ_PROPS_BUILD), 0);
    }
    char *commands = PdbGetTargetCommands(project.window->model, app->modelId);
    EXPECT_NE(std::string(commands ? commands : "").find("-lm"), std::string::npos);
    free(commands);
}

// The owner's grid changes the file's mode; someone else sees the grid
// insensitive and owner and group as plain fields.
TEST(NodeProperties, DiskEntryGridForTheOwnerAndForOthers)
{
    Project project;
    NodeItem *main = project.find("src/main.c");
    if (!main)
        main = project.find("main.c");
    ASSERT_TRUE(main);
    char buffer[PRJ_PATH_MAX];
    std::string path = PrjNodeStablePath(buffer, main);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    std::string modeShown;
    bool ownerIsField = false;
    {
        PrjDeskDriver driver(project.window->w.shell, (std::string("Properties: ") + main->label).c_str(),
                             {[&](Widget d) {
                                  Widget exec = gridToggle(d, 2, 2); // Other, Exec
                                  ASSERT_TRUE(exec);
                                  EXPECT_TRUE(XtIsSensitive(exec));
                                  prjClick(exec);
                              },
                              [&](Widget d) {
                                  modeShown = PrjTextOf(named(d, "currentMode").at(0));
                                  ownerIsField = !named(d, "owner").empty() && XmIsTextField(named(d, "owner")[0]);
                                  TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_props_disk_owner");
                                  prjClick(prjDeskButton(d, 0));
                              }});
        EXPECT_EQ(PrjNodePropertiesDialog(main, PRJ_PROPS_DISK), 1);
        EXPECT_TRUE(driver.finished());
    }
    EXPECT_EQ(modeShown, "0645");
    EXPECT_EQ(modeOf(path), mode_t(0645));
    EXPECT_EQ(ownerIsField, geteuid() != 0) << "only the super-user chooses another owner";

    // Someone else: a file of the super-user, seen by nobody (a test run by
    // the super-user takes nobody's identity for the dialog).
    std::string other = project.dir + "/rootfile";
    ASSERT_EQ(system(("echo x > '" + other + "'").c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(other.c_str(), &st), 0);
    bool asRoot = geteuid() == 0;
    ASSERT_EQ(chmod(project.dir.c_str(), 0755), 0); // nobody reads the entry too
    if (!asRoot && st.st_uid == geteuid())
        other = "/etc/passwd";
    NodeItem node = transientNode(project.window, other.c_str());
    node.self = &node;
    bool anySensitive = true, ownerField = false, groupField = false;
    if (asRoot) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    {
        std::string title = "Properties: " + other.substr(other.rfind('/') + 1);
        PrjDeskDriver driver(project.window->w.shell, title.c_str(),
                             {[&](Widget d) {
                                  anySensitive = false;
                                  ASSERT_TRUE(gridToggle(d, 0, 0)) << "the entry is shown";
                                  for (int r = 0; r < 3; r++)
                                      for (int c = 0; c < 4; c++)
                                          anySensitive = anySensitive || XtIsSensitive(gridToggle(d, r, c));
                                  ownerField = XmIsTextField(named(d, "owner").at(0));
                                  groupField = XmIsTextField(named(d, "group").at(0));
                                  TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_props_disk_other");
                                  prjClick(prjDeskButton(d, 1));
                              }});
        PrjNodePropertiesDialog(&node, PRJ_PROPS_DISK);
    }
    if (asRoot) {
        ASSERT_EQ(seteuid(0), 0);
    }
    EXPECT_FALSE(anySensitive);
    EXPECT_TRUE(ownerField);
    EXPECT_TRUE(groupField);
}

// Through a symbolic link nothing changes: its mode is the link's own and
// is not applied to the file it points to.
TEST(NodeProperties, ALinkModeIsShownNotApplied)
{
    char tmpl[] = "/tmp/prj-props-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl, target = dir + "/target", link = dir + "/link";
    ASSERT_EQ(system(("echo x > '" + target + "' && chmod 600 '" + target + "'").c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    std::string messages;
    PrjApplyDiskEntry(link, st, 0777 & ~(st.st_mode & 07777) & 0755, st.st_uid, st.st_gid, &messages);
    EXPECT_EQ(modeOf(target), mode_t(0600)) << "the target keeps its mode";
    EXPECT_EQ(messages, "");
    // The link's ownership is its own: lchown leaves the target's.
    struct stat before;
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    PrjApplyDiskEntry(link, st, st.st_mode & 07777, st.st_uid, getegid(), &messages);
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(messages, "");
    ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// Chooses TYPE on the Node page of NODE's notebook and presses OK.
void changeType(Project &project, NodeItem *node, AppFileType *type)
{
    PrjDeskDriver driver(project.window->w.shell, (std::string("Properties: ") + node->label).c_str(),
                         {[&](Widget d) {
                              Widget box = named(d, "nodeType").at(0), list = nullptr;
                              XtVaGetValues(box, XmNlist, &list, NULL);
                              XmString s = XmStringCreateLocalized(type->description);
                              int position = XmListItemPos(list, s);
                              XmComboBoxSelectItem(box, s);
                              XmStringFree(s);
                              ASSERT_GT(position, 0);
                              XmComboBoxCallbackStruct cb{};
                              cb.reason = XmCR_SELECT;
                              cb.item_position = position - 1;
                              XtCallCallbacks(box, XmNselectionCallback, &cb);
                          },
                          [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    EXPECT_EQ(PrjNodePropertiesDialog(node, 0), 1);
    EXPECT_TRUE(driver.finished());
}

// A file changed to the makefile type through the Node page: the node and
// the project take it; in a physical folder the folder is rescanned (a file
// new on disk comes in) and the file keeps the type, through later rescans
// too, shown as a makefile.
TEST(NodeProperties, TypeChangeToMakefileRescansTheFolder)
{
    Project project;
    AppFileType *makefile = AppFileTypeByName("MAKEFILE");
    ASSERT_TRUE(makefile && makefile->description);
    NodeItem *opts = project.find("src/opts.c");
    ASSERT_TRUE(opts);
    changeType(project, opts, makefile);
    EXPECT_STREQ(opts->fileType, "MAKEFILE");
    EXPECT_TRUE(project.window->state & PRJ_CHANGED);

    std::string ext = project.dir + "/ext";
    ASSERT_EQ(system(("mkdir '" + ext + "' && echo 'all:' > '" + ext + "/rules.c'").c_str()), 0);
    ASSERT_EQ(PrjCreateFolder(project.window->rootNode, 'E', "ext", ext.c_str(), nullptr, nullptr, "", "*.o", 0), 1);
    NodeItem *folder = project.find("ext");
    ASSERT_TRUE(folder);
    PrjRescanFolder(folder, -1);
    NodeItem *node = project.fileUnder("ext", "rules.c");
    ASSERT_TRUE(node);
    ASSERT_EQ(system(("echo > '" + ext + "/later.c'").c_str()), 0);
    changeType(project, node, makefile);
    EXPECT_TRUE(project.fileUnder("ext", "later.c")) << "the folder was rescanned";
    for (int rescan : {0, 1}) {
        if (rescan)
            PrjRescanFolder(project.find("ext"), 0);
        NodeItem *rules = project.fileUnder("ext", "rules.c");
        ASSERT_TRUE(rules) << rescan;
        EXPECT_STREQ(rules->fileType, "MAKEFILE") << rescan;
        EXPECT_EQ(rules->kind, PRJ_NODE_FOLDER) << rescan;
        EXPECT_EQ(rules->folderKind, 'M') << "a makefile is shown as its folder " << rescan;
    }
}

// A physical folder's filters: the Exclude field takes a second pattern,
// the folder is rescanned and the excluded file leaves it.
TEST(NodeProperties, FolderFiltersAppliedAndRescanned)
{
    Project project;
    std::string ext = project.dir + "/ext";
    ASSERT_EQ(system(("mkdir '" + ext + "' && cd '" + ext + "' && echo 'int x;' > one.c && echo > two.h").c_str()),
              0);
    ASSERT_EQ(PrjCreateFolder(project.window->rootNode, 'E', "ext", ext.c_str(), nullptr, nullptr, "", "*.o", 0), 1);
    NodeItem *folder = project.find("ext");
    ASSERT_TRUE(folder);
    PrjRescanFolder(folder, -1);
    auto labels = [&] {
        std::vector<std::string> l = project.labels(folder);
        std::sort(l.begin(), l.end());
        return l;
    };
    ASSERT_EQ(labels(), (std::vector<std::string>{"one.c", "two.h"}));
    std::string attached, exclude;
    {
        PrjDeskDriver driver(project.window->w.shell, "Properties: ext",
                             {[&](Widget d) {
                                  attached = PrjTextOf(named(d, "attachedTo").at(0));
                                  Widget field = named(d, "exclude").at(0);
                                  exclude = PrjTextOf(field);
                                  XmTextFieldSetString(field, const_cast<char *>("*.o; *.h"));
                                  prjClick(named(d, "Rescan folder after build").at(0));
                                  TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_props_folder");
                              },
                              [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
        EXPECT_EQ(PrjNodePropertiesDialog(folder, 0), 1);
        EXPECT_TRUE(driver.finished());
    }
    EXPECT_EQ(attached.rfind(ext, 0), 0u) << attached;
    EXPECT_EQ(exclude, "*.o");
    ASSERT_TRUE(folder->properties);
    ASSERT_EQ(folder->properties->excludeCount, 2);
    EXPECT_STREQ(folder->properties->excludeFilters[1], "*.h");
    EXPECT_TRUE(folder->properties->doRescan);
    EXPECT_EQ(labels(), (std::vector<std::string>{"one.c"}));
}
