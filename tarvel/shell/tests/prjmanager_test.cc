// The projects manager on the test display against our varn server, run as
// a process on loopback: the list with access, users, locks, visibility
// and flags, sorting, groups and their file, opening through the lock,
// refusals, recent projects and unlocking.
#include <gtest/gtest.h>

#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/MainW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <X11/extensions/XTest.h>
#include <fstream>
#include <map>
#include <pwd.h>
#include <sstream>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "base/ini.h"
#include "itemviews/PrjTree.h"
#include "prjmanager.h"
#include "shell.h"
#include "tarvel_program.h"
#include "varn.h"

// What the manager takes from the program's start-up and quit.
Widget appMainWindow, appFileMenu;
int appFileMenuCount;
Boolean appProjectOpenGuard = True;
std::string appHomeDir, appProjectsHome, appIniPath, appTmpDir, appInstallRoot;
const char *appReadyText = "Ready";
// One value drives both option functions: 0 makes the flag -1, for not given, and any other value
// makes it 1. The recent projects test sets it to 3 and then to 20.
static long recentOption = 0;
long AppOptionNumber(const char *) { return recentOption; }
int AppOptionFlag(const char *) { return recentOption ? 1 : -1; }
void AppQuit(int) {}
Cursor appBusyCursor;
static std::vector<std::string> privateEnvironment;
void AppSetEnv(const char *entry) { privateEnvironment.push_back(entry); }

namespace fs = std::filesystem;
using namespace tvprog;

namespace {

// Empty when the user has no password entry. The tests compare it with the holder named in the
// server's state file.
std::string login()
{
    struct passwd *pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}

// What the two window hooks saw and how the close hook is to answer. SetUp puts a fresh one in
// place, so the paths are those of the running test only.
struct Opened {
    std::vector<std::string> paths;
    std::vector<std::string> stateAtOpen; // whether the server had granted the lock then
    Boolean refuseClose = False;
};
Opened opened;
fs::path statePath;

// Asks the client's copy of the server's list, not the state file. Both flags are needed: beta is
// locked, but by bob, so it is not ours. A path that is not on the list counts as not locked.
bool lockedHere(const std::string &path)
{
    for (int i = 0; i < VarnListCount(); i++)
        if (const VarnProjectEntry *e = VarnListEntry(i); e && e->path && path == e->path)
            return e->locked && e->lockedByMe;
    return false;
}

// The open hook given to the manager. It notes the lock before it makes the shell, so stateAtOpen
// tells whether the lock came ahead of the window.
AppProjectWindow openWindow(Widget, const char *path)
{
    opened.paths.push_back(path);
    opened.stateAtOpen.push_back(lockedHere(path) ? "locked" : "not locked");
    Widget shell = XtVaAppCreateShell("project", "Tarvel", topLevelShellWidgetClass, XtDisplay(xjtTopLevel),
                                      XmNwidth, 120, XmNheight, 60, nullptr);
    XtRealizeWidget(shell);
    return shell;
}

// The close hook. False stands for a user who keeps the project open, and then the window must be
// left alone.
Boolean closeWindow(AppProjectWindow w)
{
    if (opened.refuseClose)
        return False;
    XtDestroyWidget(w);
    return True;
}

// The varn notification as start-up hands it on: usable files registered,
// removed ones dropped, the first whole list framed by freeze and restore.
void notify(const char *path, int mode, int flags, void *, int locked, int limit, int users)
{
    // Without a path there is no project to register or remove.
    if (!path)
        return;
    // Handled before the access check, since a removed project need not have a file any more.
    if (flags & VARN_REMOVED) {
        AppProjectListUpdate(nullptr, path, APP_PL_REMOVE, mode, locked, 1, 1);
        return;
    }
    // Freeze comes before the first entry is registered and restore after the last one. Both stand
    // outside the access check, so an unusable file at either end of the list, such as gone.mak,
    // cannot leave the view frozen.
    if (flags & VARN_FIRST)
        AppProjectsFreeze();
    // Mode 2 needs the file to be readable and writable; for other modes reading is enough.
    if (access(path, mode == 2 ? R_OK | W_OK : R_OK) == 0)
        AppProjectListUpdate(nullptr, path, APP_PL_REGISTER, mode, locked, limit, users);
    if (flags & VARN_LAST)
        AppProjectsRestoreView();
}

// Runs the toolkit's loop in steps of 20 ms until cond holds, at most 250 steps for the default
// 5000 ms. Nothing is pumped if cond holds at once, and the last look after the loop catches what
// the final step brought about. Server messages arrive through this loop, so a plain sleep would
// not do.
bool pumpFor(const std::function<bool()> &cond, int ms = 5000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (cond())
            return true;
        TvtPump(tvtApp(), 20);
    }
    return cond();
}

// The child of menu named name (names are paths, which the toolkit's
// name lookup would take apart).
Widget childNamed(Widget menu, const std::string &name)
{
    CompositeWidget c = (CompositeWidget)menu;
    // Xt destroys widgets in two phases, so a button already marked for destruction can still be
    // among the children and has to be passed over.
    for (Cardinal i = 0; i < c->composite.num_children; i++)
        if (name == XtName(c->composite.children[i]) && !c->composite.children[i]->core.being_destroyed)
            return c->composite.children[i];
    return nullptr;
}



// Runs action from a timer once the desk titled title shows (inside the
// desk's own wait).
struct DeskAnswer {
    std::string title;
    std::function<void(Widget)> action;
    // Zero whenever no timer is pending, which is what the destructor goes by.
    XtIntervalId timer = 0;
    int ticks = 0;
    // Set once the desk was found, before the action runs. It tells that the desk came up, not
    // that the action's own checks passed.
    bool done = false;
    // The timer keeps this object's address, so the object must not be copied or moved while it
    // waits. Make it before the call that opens the desk, because that call returns only after the
    // desk is answered.
    DeskAnswer(const char *t, std::function<void(Widget)> a) : title(t), action(std::move(a))
    {
        timer = XtAppAddTimeOut(tvtApp(), 50, tick, this);
    }
    ~DeskAnswer()
    {
        // Without this a desk that never came would leave a timer that calls into a dead object.
        if (timer)
            XtRemoveTimeOut(timer);
    }
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *self = static_cast<DeskAnswer *>(closure);
        // A timer id is spent once it has fired, so it is cleared before anything else can look at
        // it.
        self->timer = 0;
        // The desk may hang below the toolkit's top level or below the manager's own shell, so
        // both are searched.
        Widget form = tvtShownDialog(xjtTopLevel, self->title.c_str());
        if (!form)
            form = tvtShownDialog(XtParent(appMainWindow), self->title.c_str());
        if (form) {
            // Gives the desk a moment to settle before it is worked on. No new timer is set by
            // now, so pumping here cannot bring a second tick.
            TvtPump(tvtApp(), 80);
            self->done = true;
            self->action(form);
            return;
        }
        // 200 looks 50 ms apart make about ten seconds. After that no timer is set and done stays
        // false.
        if (++self->ticks < 200)
            self->timer = XtAppAddTimeOut(tvtApp(), 50, tick, self);
    }
};

// Buttons count from 1 in the order they are collected, and only push buttons directly in the
// desk's action area count, so buttons elsewhere in the form do not shift the numbers.
void pressButton(Widget form, int number)
{
    std::vector<Widget> b;
    tvtCollectWidgets(form, b, [](Widget w) {
        return XmIsPushButton(w) && XtParent(w) && !strcmp(XtName(XtParent(w)), "xjtActionArea");
    });
    // A failed ASSERT leaves only this helper; the caller goes on.
    ASSERT_GE((int)b.size(), number);
    tvtClickWidget(b[(size_t)number - 1]);
}

// The list row of the entry: its middle in the list's window.
bool rowPoint(ProjectEntry *e, int column, int *x, int *y)
{
    // Column geometry gives x, or 20 if there is no such column. The row is found by asking the
    // list what lies at every second pixel down its left side: a row first met at y 40 gives 44,
    // which is a point inside it. False means the entry is not in the visible part, and then *y is
    // left as it was.
    Widget list = appProjectsManager->list;
    XmPrjTreeColumnRec *c = FindColumn(list, column);
    *x = c ? c->x + c->width / 2 + 4 : 20;
    for (int at = 0; at < (int)list->core.height; at += 2)
        if (XmPrjTreeWhichNode(XmPRJ_PART_ANY, 20, at, list) == e->item) {
            *y = at + 4;
            return true;
        }
    return false;
}

// One scratch directory, one varn server and one manager window serve the whole suite. What a test
// changes in groups, flags or locks is still there for the next one, which is why tests delete the
// groups they add and wait until their locks are released.
class ProjectsManagerTest : public ::testing::Test {
protected:
    static inline fs::path dir;
    static inline VarnServer varn;
    static inline XtInputId input;
    static inline Widget fileMenu;

    // project("alpha") is prj/alpha.mak in the scratch directory, so it can be used only once dir
    // is set.
    static fs::path project(const char *name) { return dir / "prj" / (std::string(name) + ".mak"); }

    static void SetUpTestSuite()
    {
        // mkdtemp writes the final name into its argument, so this has to be a writable array.
        char tmpl[] = "/tmp/tarvel-prjmgr-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir / "home/.tarvel");
        fs::create_directories(dir / "prj");
        // delta gets a file but no line in the state file below: it is a project that the server
        // does not list at the start.
        for (const char *n : {"alpha", "beta", "gamma", "delta"})
            std::ofstream(project(n)) << "all: " << n << ".o\n\t@echo done\n";
        // Two bytes long, which is under the limit at which the open offers to remove a file.
        std::ofstream(dir / "prj/tiny.mak") << "x\n";
        statePath = dir / "varn.state";
        // Each line is a holder, a tab and a path, with "-" for no holder. The order is
        // deliberately not by name, so a sorted list cannot come from the file's order alone.
        // gone.mak has no file on disk.
        std::ofstream(statePath) << "-\t" << project("gamma").string() << "\n"
                                 << "bob\t" << project("beta").string() << "\n"
                                 << "-\t" << project("alpha").string() << "\n"
                                 << "-\t" << (dir / "prj/gone.mak").string() << "\n";
        // A comment, a path in two groups (the later wins), a flag in "All"
        // and one in a group, and the view of each group.
        std::ofstream(dir / "home/.tarvel/Project.groups")
            << "# groups\n[ All ]\nInfo=sorting=\"1,^\",current=\"\",origin=0\n*" << project("gamma").string()
            << "\n\n[Work]\nInfo=sorting=\"1,v\",current=\"" << project("delta").string()
            << "\",origin=0\n" << project("alpha").string() << "\n*" << project("gamma").string()
            << "\n[Old]\nInfo=sorting=\"0,^\",current=\"\",origin=0\n" << project("alpha").string() << "\n"
            << "[Spare]\n";
        // The paths are set before the window is built and the server's list comes in, as the
        // manager works from these globals.
        appHomeDir = (dir / "home").string();
        appProjectsHome = (dir / "prj").string();
        appIniPath = (dir / "home/.tarvel/tarvel.ini").string();
        ASSERT_TRUE(varn.start(freeUdpPort(), statePath)) << "tarvel_varn did not start: " << varn.proc.text;

        tvtApp();
        Widget shell = XtVaAppCreateShell("manager", "Tarvel", topLevelShellWidgetClass, XtDisplay(xjtTopLevel),
                                          XmNwidth, 760, XmNheight, 300, XmNx, 20, XmNy, 150, nullptr);
        appMainWindow = XmCreateMainWindow(shell, (char *)"tarvelMainWindow", nullptr, 0);
        Widget bar = XmCreateMenuBar(appMainWindow, (char *)"bar", nullptr, 0);
        fileMenu = XmCreatePulldownMenu(bar, (char *)"fileMenu", nullptr, 0);
        // Stays in the menu beside the recent projects, so labels() skips it by its name. The open
        // test also uses it as the widget the command comes from.
        XtCreateManagedWidget("Quit", xmPushButtonWidgetClass, fileMenu, nullptr, 0);
        XtVaCreateManagedWidget("File", xmCascadeButtonWidgetClass, bar, XmNsubMenuId, fileMenu, nullptr);
        XtManageChild(bar);
        Widget form = XmCreateForm(appMainWindow, (char *)"form", nullptr, 0);
        XtVaCreateManagedWidget("tarvelFrame", xmFrameWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                XmNbottomAttachment, XmATTACH_FORM, nullptr);
        XtManageChild(form);
        XtVaSetValues(appMainWindow, XmNmenuBar, bar, XmNworkWindow, form, nullptr);
        XtManageChild(appMainWindow);
        // Both hooks have to be in place before any project can be opened or closed.
        appProjectProcs.open = openWindow;
        appProjectProcs.close = closeWindow;
        // No project is named here. The varn connection is opened only later, so notify finds the
        // main window and the hooks ready.
        AppProjectListUpdate(nullptr, nullptr, APP_PL_REGISTER, 0, 0, 0, 0);
        XtRealizeWidget(shell);

        // The port has to be set before VarnOpen, or the client would not talk to this suite's
        // server.
        appVarnPort = varn.port;
        ASSERT_EQ(VarnOpen(notify, nullptr), 0);
        // From here on the server's messages are read whenever the Xt loop runs. The list
        // therefore arrives only inside the pumpFor below.
        input = XtAppAddInput(tvtApp(), VarnSocket(), (XtPointer)XtInputReadMask, VarnInput, nullptr);
        ASSERT_TRUE(pumpFor([] { return appVarnListRestored; }, 10000)) << "the varn server's list did not come";
    }
    static void TearDownTestSuite()
    {
        // Taken away before VarnClose so that Xt does not go on watching a closed socket. It is
        // still zero if the set-up stopped before adding it.
        if (input)
            XtRemoveInput(input);
        VarnClose();
        stop(varn.proc);
        fs::remove_all(dir);
    }
    void SetUp() override
    {
        // If the suite's set-up failed, this fatal check keeps the test body from running on a
        // null manager.
        ASSERT_NE(appProjectsManager, nullptr);
        // Tests may end with another group shown, or with none after a deletion, and the expected
        // rows depend on the group.
        AppSelectGroup("All");
        opened = Opened{};
    }
    // Who holds p according to the file the server writes, so it shows what the server did and not
    // what the client believes. "-" is nobody and "?" means that the path has no line.
    static std::string holderOf(const fs::path &p)
    {
        std::istringstream in(slurp(statePath));
        std::string line;
        while (std::getline(in, line)) {
            // The path ends at a second tab or at the end of the line. In "ann\t/p/b.mak\thost"
            // the tabs are at 3 and 12, which gives 8 characters from 4 on; in "bob\t/p/b.mak"
            // there is no second tab and the rest of the line is taken.
            size_t tab = line.find('\t'), end = line.find('\t', tab + 1);
            if (line.substr(tab + 1, end == std::string::npos ? end : end - tab - 1) == p.string())
                return line.substr(0, tab);
        }
        return "?";
    }
    // The row of the project of that name.
    static std::string rowOf(const std::string &name)
    {
        std::istringstream in(rowsText());
        std::string line;
        while (std::getline(in, line))
            if (line.compare(0, name.size() + 1, name + "|") == 0)
                return line;
        return "";
    }
    static std::string rowsText()
    {
        std::string all = AppProjectListText(), out;
        // Without the directory column, which holds the scratch directory.
        std::istringstream in(all);
        std::string line;
        while (std::getline(in, line)) {
            // Cuts from the first bar up to the second: "alpha|/tmp/x|r/w|0 of 1|||-|closed" has
            // them at 5 and 12 and becomes "alpha|r/w|0 of 1|||-|closed".
            size_t a = line.find('|'), b = line.find('|', a + 1);
            out += line.substr(0, a) + line.substr(b) + "\n";
        }
        return out;
    }
};

TEST_F(ProjectsManagerTest, ListsTheServersProjectsSortedAndByGroup)
{
    // gone.mak is on the server's list but not on disk: not usable, not shown.
    EXPECT_EQ(rowsText(), "alpha|r/w|0 of 1|||-|closed\n"
                          "beta|r/w|1 of 1|locked||-|closed\n"
                          "gamma|r/w|0 of 1|||flagged|closed\n");
    // Not merely hidden from the list: there is no entry for it at all.
    EXPECT_EQ(AppFindEntry((dir / "prj/gone.mak").c_str()), nullptr);
    TvtScreenshot(XtDisplay(appMainWindow), XtWindow(XtParent(appMainWindow)), "projects_manager_all");

    // By the Flag column the flagged entry comes last; equal flags by name.
    XtVaSetValues(appProjectsManager->list, XmNsortColumn, 7, XmNsortDirection, XmSORT_ASCENDING, nullptr);
    // The sort is asked for explicitly after the column and direction are set.
    XmPrjTreeSortItems(appProjectsManager->list, True);
    // Joins the first five characters of the first and of the last row. The search starts at size
    // - 2 to step over the final newline, so it finds the newline just before the last row.
    EXPECT_EQ(rowsText().substr(0, 5) + "," + rowsText().substr(rowsText().rfind('\n', rowsText().size() - 2) + 1, 5),
              "alpha,gamma");
    XtVaSetValues(appProjectsManager->list, XmNsortColumn, 5, XmNsortDirection, XmSORT_DISCENDING, nullptr);
    XmPrjTreeSortItems(appProjectsManager->list, True);
    // Four characters are enough, as beta is the only locked entry.
    EXPECT_EQ(rowsText().substr(0, 4), "beta") << "the locked entry first when descending by lock";

    // "Work" holds alpha and gamma (gamma flagged there), sorted by name
    // descending; alpha, also listed in the earlier "Work", belongs to "Old".
    AppSelectGroup("Old");
    EXPECT_EQ(rowsText(), "alpha|r/w|0 of 1|||-|closed\n");
    AppSelectGroup("Work");
    EXPECT_EQ(rowsText(), "gamma|r/w|0 of 1|||flagged|closed\n");
    TvtScreenshot(XtDisplay(appMainWindow), XtWindow(XtParent(appMainWindow)), "projects_manager_group");
    AppSelectGroup("All");
    // beta belongs to no group and is still counted, since "All" shows every registered project.
    EXPECT_EQ(XmPrjTreeGetItemsCount(appProjectsManager->list, nullptr), 3);
}

TEST_F(ProjectsManagerTest, GroupsAreWrittenAndReadBack)
{
    fs::path file = dir / "home/.tarvel/Project.groups";
    // The result is 4 for a name already taken and 0 for a group that was added.
    EXPECT_EQ(AppAddGroup("Work"), 4) << "a second group of the same name";
    ASSERT_EQ(AppAddGroup("Tools"), 0);
    AppGroupAddProjectByName("Tools", project("beta").c_str());
    ProjectEntry *beta = AppFindEntry(project("beta").c_str());
    ASSERT_NE(beta, nullptr);
    // The 4 comes out in the file as the star before beta's path, as the list of first members
    // below shows.
    beta->flagInGroup = 4;
    AppWriteGroups();
    EXPECT_TRUE(fs::exists(file.string() + ".bak"));
    int count = 0;
    // Read into a list of its own, so the checks look at what reached the file and not at the
    // manager's groups.
    ProjectGroup **groups = AppReadGroups(file.c_str(), &count);
    ASSERT_EQ(count, 5);
    std::vector<std::string> names, firsts;
    for (int i = 0; i < count; i++) {
        names.push_back(groups[i]->name);
        // "Spare" has no members, so its paths must not be indexed.
        firsts.push_back(groups[i]->pathCount ? groups[i]->paths[0] : "");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"All", "Work", "Old", "Spare", "Tools"}));
    // Only flagged entries are written under "All"; members under their group.
    EXPECT_EQ(firsts, (std::vector<std::string>{"*" + project("gamma").string(), "*" + project("gamma").string(),
                                                project("alpha").string(), "", "*" + project("beta").string()}));
    EXPECT_EQ(groups[1]->sortColumn, 1);
    EXPECT_FALSE(groups[1]->sortAscending);
    std::string text = slurp(file);
    // A new group starts sorted by column 0, ascending, with no current project.
    EXPECT_NE(text.find("\n[Tools]\nInfo=sorting=\"0,^\",current=\"\",origin=0\n*" + project("beta").string() + "\n"),
              std::string::npos)
        << text;
    // The groups as the test found them, for the tests after it.
    beta->flagInGroup = 0;
    // The delete command works on the shown group, so "Tools" has to be selected first. Button 1
    // then confirms.
    AppSelectGroup("Tools");
    tvtDialogDuring([] { AppDeleteGroupProc(appMainWindow, nullptr, nullptr); }, 1);
    EXPECT_EQ(appProjectsManager->groupCount, 4);
}

// The new-project dialog frees the group items it is given; the groups
// keep their names for the next group command.
TEST_F(ProjectsManagerTest, GroupItemsAreTheCallersCopies)
{
    char **items = nullptr;
    int position = 0;
    // The four are "All", "Work", "Old" and "Spare", which puts "Work" at index 1.
    int count = AppGetGroupItems(&items, &position);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(items[1], "Work");
    // The strings are freed one by one and then the array, just as the caller of AppGetGroupItems
    // has to do.
    for (int i = 0; i < count; i++)
        XtFree(items[i]);
    XtFree(reinterpret_cast<char *>(items));
    // "Work" is still refused after its copy was freed, so the manager's own name was not the one
    // given out.
    EXPECT_EQ(AppAddGroup("Work"), 4);
    EXPECT_EQ(AppAddGroup("Tools"), 0);
    AppSelectGroup("Old");
    EXPECT_EQ(rowsText(), "alpha|r/w|0 of 1|||-|closed\n");
    // The groups as the test found them.
    AppSelectGroup("Tools");
    tvtDialogDuring([] { AppDeleteGroupProc(appMainWindow, nullptr, nullptr); }, 1);
    EXPECT_EQ(appProjectsManager->groupCount, 4);
}

TEST_F(ProjectsManagerTest, GroupsFileLinesAndComments)
{
    fs::path file = dir / "groups.txt";
    // Covers a line before any group, both comment signs, blanks inside the brackets, text after
    // them, and keys in mixed case.
    std::ofstream(file) << "stray line before any group\n"
                        << "  ; comment\n!also\n\n[  Named group  ] trailing\n"
                        << "  info=Sorting=\"3,v\",Current=\"/p/a.mak\",ORIGIN=7  \n"
                        << "Info=sorting=\"5,^\"\n"
                        << "\t/p/a.mak  \n*/p/b.mak\n[no closing bracket\n/p/c.mak\n";
    int count = 0;
    ProjectGroup **g = AppReadGroups(file.c_str(), &count);
    // The line with the unclosed bracket does not start a second group.
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(g[0]->name, "Named group");
    EXPECT_STREQ(g[0]->current, "/p/a.mak");
    EXPECT_EQ(g[0]->sortColumn, 3) << "a second Info line after a current project is ignored";
    EXPECT_FALSE(g[0]->sortAscending);
    EXPECT_EQ(g[0]->origin, 7);
    // That bracket line is not taken for a path either, so c.mak comes third in the same group.
    // Blanks around a path are dropped, while the star stays part of the stored text.
    ASSERT_EQ(g[0]->pathCount, 3);
    EXPECT_STREQ(g[0]->paths[0], "/p/a.mak");
    EXPECT_STREQ(g[0]->paths[1], "*/p/b.mak");
    EXPECT_STREQ(g[0]->paths[2], "/p/c.mak");
    // A missing file gives null and also resets count, which was still 1 from the read before.
    EXPECT_EQ(AppReadGroups((dir / "missing").c_str(), &count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(ProjectsManagerTest, OpeningLocksAtTheServerFirstAndRefusesAnotherUsersProject)
{
    std::string alpha = project("alpha").string();
    AppProjectListUpdate(nullptr, alpha.c_str(), APP_PL_OPEN, 0, 0, 0, 0);
    // No pumping comes before this check: the window is made before the call returns. Being fatal,
    // it also guards the index into stateAtOpen.
    ASSERT_EQ(opened.paths, std::vector<std::string>{alpha});
    EXPECT_EQ(opened.stateAtOpen[0], "locked") << "locked before the window was made";
    // The entry's own lock flag follows the server's notification, which needs the loop to run.
    ASSERT_TRUE(pumpFor([&] { return AppFindEntry(alpha.c_str())->locked; }));
    EXPECT_EQ(rowOf("alpha"), "alpha|r/w|1 of 1|locked|visible|-|open");
    TvtScreenshot(XtDisplay(appMainWindow), XtWindow(XtParent(appMainWindow)), "projects_manager_open");
    // Opening it again raises the same window.
    AppProjectListUpdate(nullptr, alpha.c_str(), APP_PL_OPEN, 0, 0, 0, 0);
    EXPECT_EQ(opened.paths.size(), 1u);

    // Hidden and shown again.
    AppProjectListUpdate(nullptr, alpha.c_str(), APP_PL_HIDE, 0, 0, 0, 0);
    // Hiding empties only the visible column: the project stays open and its lock stays held.
    EXPECT_EQ(rowOf("alpha"), "alpha|r/w|1 of 1|locked||-|open");
    AppProjectListUpdate(nullptr, alpha.c_str(), APP_PL_SHOW, 0, 0, 0, 0);

    // beta is bob's: the list refuses it, and so does the server.
    std::string beta = project("beta").string();
    // The same refusal is tried by two ways, first through the list and then by path.
    EXPECT_EQ(tvtDialogDuring([&] { AppProjectListUpdate(nullptr, beta.c_str(), APP_PL_OPEN, 0, 0, 0, 0); }, 1,
                              "projects_manager_locked"),
              "You can't open locked project.");
    AppProjectWindow w = nullptr;
    EXPECT_EQ(tvtDialogDuring([&] { w = AppOpenProjectPath(appMainWindow, beta.c_str(), False); }),
              "You can't open locked project.");
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(opened.paths.size(), 1u) << "no window for a project another user holds";
    // The server's file must still name bob, so neither attempt took his lock.
    EXPECT_EQ(holderOf(beta), "bob");

    // A file of at most 9 bytes is offered for removal; a missing one
    // fails and says why.
    std::string text = tvtDialogDuring([&] { w = AppOpenProjectPath(appMainWindow, "tiny", False); }, 3);
    EXPECT_EQ(text, "Project `" + (dir / "prj/tiny.mak").string() + "' is invalid.");
    EXPECT_TRUE(fs::exists(dir / "prj/tiny.mak")) << "Cancel keeps it";
    text = tvtDialogDuring([&] { w = AppOpenProjectPath(appMainWindow, "tiny", False); }, 1);
    EXPECT_FALSE(fs::exists(dir / "prj/tiny.mak")) << "Remove it removes it";
    text = tvtDialogDuring([&] { w = AppOpenProjectPath(appMainWindow, "nothing-here", False); }, 1);
    EXPECT_EQ(text, "Can't load project `" + (dir / "prj/nothing-here.mak").string() + "':\nNo such file or directory");
    EXPECT_EQ(w, nullptr);

    // Closing the window unlocks it and marks the entry closed.
    XtDestroyWidget(AppFindEntry(alpha.c_str())->window);
    ASSERT_TRUE(pumpFor([&] { return holderOf(alpha) == "-"; })) << slurp(statePath);
    // A second wait, because the server writes its file and notifies the client separately, so the
    // row may change later than the file.
    EXPECT_TRUE(pumpFor([&] { return rowOf("alpha") == "alpha|r/w|0 of 1|||-|closed"; })) << rowOf("alpha");
}

// File > Open Project... with no project selected (an empty group shown)
// offers the project files the list knows; the one picked opens.
TEST_F(ProjectsManagerTest, OpenProjectWithNothingSelectedOffersTheKnownProjectFiles)
{
    AppSelectGroup("Spare");
    ASSERT_EQ(AppMenuEntry(fileMenu), nullptr) << "an empty group selects nothing";
    // These are static because pick has to be a plain function pointer and can capture nothing.
    // They are assigned apart from their declarations so that a repeated run of the test starts
    // afresh.
    static std::string alpha;
    alpha = project("alpha").string();
    static intptr_t alphaRow;
    alphaRow = 0;
    // A row of the choice carries the entry's index plus one, so entry 0 is row 1 and 0 is left to
    // mean not found.
    for (int i = 0; i < appProjectsManager->entryCount; i++)
        if (alpha == appProjectsManager->entries[i]->path)
            alphaRow = i + 1;
    ASSERT_GT(alphaRow, 0);
    static bool shown;
    shown = false;
    // Picks alpha with a double click once the choice is up.
    static XtTimerCallbackProc pick = [](XtPointer, XtIntervalId *) {
        Widget form = tvtShownDialog(XtParent(appMainWindow), "Open Project");
        if (!form) {
            XtAppAddTimeOut(tvtApp(), 50, pick, nullptr);
            return;
        }
        shown = true;
        std::vector<Widget> trees;
        tvtCollectWidgets(form, trees, [](Widget w) { return XtIsSubclass(w, xmPrjTreeWidgetClass) != 0; });
        t_node *row = trees.empty() ? nullptr : XmPrjTreeFindItemByClientData(trees[0], (XtPointer)alphaRow);
        Widget tree = trees.empty() ? nullptr : trees[0];
        if (!row)
            return;
        TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "projects_manager_open_choice");
        // Selects the row without calling back; the double click is then delivered by calling the
        // default action callbacks by hand.
        XmPrjTreeSetItem(tree, row, False);
        XmPrjTreeCallbackStruct cbs{};
        cbs.reason = 27;
        cbs.item = row;
        XtCallCallbacks(tree, XmNdefaultActionCallback, &cbs);
        // The dialog's loop looks at its answer after the next event, as
        // after a real double click's own events.
        TvtWake(XtDisplay(form), XtWindow(form));
    };
    XtAppAddTimeOut(tvtApp(), 50, pick, nullptr);
    // Does not return until the choice is answered, so the timer has to be set before this call.
    AppOpenProjectProc(XtNameToWidget(fileMenu, "Quit"), nullptr, nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(opened.paths, std::vector<std::string>{alpha});
    AppSelectGroup("All");
    // Closes alpha and waits until it is unlocked, so later tests find it closed.
    if (ProjectEntry *e = AppFindEntry(alpha.c_str()); e && e->window)
        XtDestroyWidget(e->window);
    pumpFor([&] { return holderOf(alpha) == "-"; });
}

TEST_F(ProjectsManagerTest, UnlockKeepsTheLockWhileTheProjectStaysOpen)
{
    std::string gamma = project("gamma").string();
    AppProjectListUpdate(nullptr, gamma.c_str(), APP_PL_OPEN, 0, 0, 0, 0);
    ProjectEntry *e = AppFindEntry(gamma.c_str());
    ASSERT_NE(e->window, nullptr);
    // The lock has to be on the server before the unlock is tried, or its staying would prove
    // nothing.
    ASSERT_TRUE(pumpFor([&] { return holderOf(gamma) == login(); }));
    opened.refuseClose = True;
    AppUnlockProject(e);
    // Gives an unwanted unlock time to reach the server's file; checked at once, the old holder
    // would be seen either way.
    TvtPump(tvtApp(), 200);
    EXPECT_EQ(holderOf(gamma), login()) << "the user kept the project open: the lock stays";
    EXPECT_NE(e->window, nullptr);
    opened.refuseClose = False;
    // The same call again, with a hook that now agrees to close: the window goes, and only then
    // does the lock.
    AppUnlockProject(e);
    ASSERT_TRUE(pumpFor([&] { return holderOf(gamma) == "-"; })) << slurp(statePath);
    EXPECT_EQ(e->window, nullptr);
    EXPECT_FALSE(e->locked);
}

TEST_F(ProjectsManagerTest, RecentProjectsOfTheFileMenu)
{
    // Collects the start of each recent item's label and the stem of its name, which is the full
    // path: a label beginning "1. " on /x/a1.mak gives "1. a1". Buttons being destroyed are left
    // out because a rebuilt menu may still hold them.
    auto labels = [] {
        std::vector<std::string> out;
        CompositeWidget c = (CompositeWidget)fileMenu;
        for (Cardinal i = 0; i < c->composite.num_children; i++) {
            Widget w = c->composite.children[i];
            if (w->core.being_destroyed || !XmIsPushButton(w) || !strcmp(XtName(w), "Quit"))
                continue;
            XmString s = nullptr;
            XtVaGetValues(w, XmNlabelString, &s, nullptr);
            char *t = (char *)XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL);
            out.push_back(std::string(t).substr(0, 3) + fs::path(XtName(w)).stem().string());
            XtFree(t);
            XmStringFree(s);
        }
        return out;
    };
    recentOption = 3;
    // Newest first, the list grows to delta, then gamma delta, then alpha gamma delta. The second
    // gamma moves to the front instead of being added, which leaves gamma alpha delta.
    for (const char *n : {"delta", "gamma", "alpha", "gamma"})
        AppAddRecentProject(project(n).c_str());
    EXPECT_EQ(labels(), (std::vector<std::string>{"1. gamma", "2. alpha", "3. delta"}))
        << "the latest first, no duplicate, at most -sp";
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    ASSERT_TRUE(XjtReadIni(appIniPath.c_str(), "Projects", &keys, &values, &count));
    ASSERT_EQ(count, 3);
    // The keys are the places in the menu, and key 1 is the latest project.
    EXPECT_STREQ(keys[0], "1");
    EXPECT_EQ(values[0], project("gamma").string());
    // The caller owns each key and value as well as the two arrays.
    for (int i = 0; i < count; i++)
        free(keys[i]), free(values[i]);
    free(keys);
    free(values);

    // Choosing one opens it through the lock; one that cannot be opened
    // leaves the list.
    std::string delta = project("delta").string();
    Widget button = childNamed(fileMenu, delta);
    ASSERT_NE(button, nullptr);
    XtCallCallbacks(button, XmNactivateCallback, nullptr); // the menu runs it from a timer
    ASSERT_TRUE(pumpFor([] { return !opened.paths.empty(); }));
    ASSERT_EQ(opened.paths, std::vector<std::string>{delta});
    EXPECT_TRUE(pumpFor([&] { return holderOf(delta) == login(); }));
    std::string lost = (dir / "prj/lost.mak").string();
    // No such file was made. With the limit at 3, adding it at the front pushes delta out; once it
    // is dropped itself, only gamma and alpha remain, as the check below expects.
    AppAddRecentProject(lost.c_str());
    ASSERT_NE(childNamed(fileMenu, lost), nullptr);
    // The menu callback only sets a timer, so the loop has to run inside this lambda for the
    // message to appear while it is being waited for.
    tvtDialogDuring([&] { XtCallCallbacks(childNamed(fileMenu, lost), XmNactivateCallback, nullptr);
                        TvtPump(tvtApp(), 300);
                    },
                    1);
    TvtPump(tvtApp(), 50);
    EXPECT_EQ(labels(), (std::vector<std::string>{"1. gamma", "2. alpha"}))
        << "a project that is neither registered nor on disk leaves the list";
    XtDestroyWidget(AppFindEntry(delta.c_str())->window);
    EXPECT_TRUE(pumpFor([&] { return holderOf(delta) == "-"; }));

    // Twenty is above the menu's own limit: two items are left and ten are added, but 9 is the
    // most it keeps.
    recentOption = 20;
    for (const char *n : {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10"})
        AppAddRecentProject(("/x/" + std::string(n) + ".mak").c_str());
    EXPECT_EQ(labels().size(), 9u) << "never more than 9";
}


TEST_F(ProjectsManagerTest, GroupCommandsMoveAndDeleteAndKeepTheFile)
{
    fs::path file = dir / "home/.tarvel/Project.groups";
    ProjectEntry *alpha = AppFindEntry(project("alpha").c_str()), *beta = AppFindEntry(project("beta").c_str());
    // The selection may hold rows from earlier tests, and the group commands act on all selected
    // projects.
    XmPrjTreeDeselectAllItems(appProjectsManager->list);
    XmPrjTreeSelectItem(appProjectsManager->list, alpha->item);
    XmPrjTreeSelectItem(appProjectsManager->list, beta->item);
    DeskAnswer name("New group", [](Widget form) {
        std::vector<Widget> texts, toggles;
        tvtCollectWidgets(form, texts, [](Widget w) { return (bool)XmIsText(w); });
        tvtCollectWidgets(form, toggles, [](Widget w) { return (bool)XmIsToggleButton(w); });
        ASSERT_EQ(texts.size(), 1u);
        ASSERT_EQ(toggles.size(), 1u);
        // The blanks around the name must not reach the group: the file has to read [Team].
        XmTextSetString(texts[0], (char *)"  Team ");
        // With the desk's one toggle set, the two selected projects end up in the new group.
        XmToggleButtonSetState(toggles[0], True, False);
        TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "projects_manager_new_group");
        pressButton(form, 1);
    });
    AppNewGroupProc(appMainWindow, nullptr, nullptr);
    ASSERT_TRUE(name.done);
    // Groups count from 0 with "All", so "Work" is 1, "Old" 2, "Spare" 3 and the new "Team" 4.
    // alpha was in "Old" until now.
    EXPECT_EQ(alpha->group, 4);
    EXPECT_EQ(beta->group, 4);
    EXPECT_NE(slurp(file).find("[Team]\nInfo=sorting=\"0,^\",current=\"\",origin=0\n" + project("beta").string() +
                               "\n" + project("alpha").string() + "\n"),
              std::string::npos)
        << slurp(file);

    // A name that is taken: the message, and nothing changes.
    std::string text;
    DeskAnswer taken("New group", [](Widget form) {
        std::vector<Widget> texts;
        tvtCollectWidgets(form, texts, [](Widget w) { return (bool)XmIsText(w); });
        XmTextSetString(texts[0], (char *)"Work");
        pressButton(form, 1);
    });
    // The desk's name is entered by the timer above while the command waits; the text returned
    // here is that of the message that follows.
    text = tvtDialogDuring([] { AppNewGroupProc(appMainWindow, nullptr, nullptr); });
    EXPECT_EQ(text, "Projects group `Work' already exists.");
    EXPECT_EQ(appProjectsManager->groupCount, 5);

    // Moving the selected beta to "Spare" (chosen by its row in the list).
    XmPrjTreeDeselectAllItems(appProjectsManager->list);
    XmPrjTreeSelectItem(appProjectsManager->list, beta->item);
    DeskAnswer pick("Select a group", [](Widget form) {
        std::vector<Widget> trees;
        tvtCollectWidgets(form, trees, [](Widget w) { return XtIsSubclass(w, xmPrjTreeWidgetClass) == True; });
        ASSERT_EQ(trees.size(), 1u);
        // Rows of this list count from 1, so row 4 is "Spare", whose group number is 3 in the
        // check below.
        t_node *n = XmPrjTreeFindItemByClientData(trees[0], (XtPointer)4);
        ASSERT_NE(n, nullptr);
        XmPrjTreeSetItem(trees[0], n, False);
        pressButton(form, 1);
    });
    AppMoveProjectProc(appMainWindow, nullptr, nullptr);
    ASSERT_TRUE(pick.done);
    EXPECT_EQ(beta->group, 3);

    // Deleting the shown group "Team" sends its members back to none.
    AppSelectGroup("Team");
    // beta has just moved to "Spare", so alpha is the only member left.
    EXPECT_EQ(rowsText(), "alpha|r/w|0 of 1|||-|closed\n");
    text = tvtDialogDuring([] { AppDeleteGroupProc(appMainWindow, nullptr, nullptr); }, 1);
    EXPECT_EQ(text, "Do you really want to delete group `Team'?");
    // No group is shown after the deletion. SetUp selects "All" again for the next test.
    EXPECT_EQ(appProjectsManager->currentGroup, -1);
    EXPECT_EQ(appProjectsManager->groupCount, 4);
    // alpha goes to no group, not back to "Old" where it was before "Team".
    EXPECT_EQ(alpha->group, 0);
    EXPECT_EQ(beta->group, 3);
    EXPECT_EQ(slurp(file).find("[Team]"), std::string::npos);
    // The group's sorting is the list's at the time (earlier tests of the
    // program may have sorted it): only its members are checked here.
    std::string groups = slurp(file);
    size_t spare = groups.find("[Spare]\nInfo=");
    ASSERT_NE(spare, std::string::npos) << groups;
    // "[Spare]\n" is 8 characters long, so the search starts at the Info line and finds its end.
    // The character after that begins the first member.
    size_t members = groups.find('\n', spare + 8);
    // One character more than the path is compared, so the newline has to follow it directly.
    EXPECT_EQ(groups.compare(members + 1, project("beta").string().size() + 1, project("beta").string() + "\n"), 0)
        << groups;
}

TEST_F(ProjectsManagerTest, ListDrivenWithThePointerAndTheKeyboard)
{
    Display *dpy = XtDisplay(appMainWindow);
    Widget list = appProjectsManager->list;
    ProjectEntry *alpha = AppFindEntry(project("alpha").c_str());
    // The clicks below are real pointer events on the display, so no other window may cover the
    // list.
    XRaiseWindow(dpy, XtWindow(XtParent(appMainWindow)));
    TvtPump(tvtApp(), 300); // the list settles in its window first
    int x = 0, y = 0;
    ASSERT_TRUE(rowPoint(alpha, 1, &x, &y));

    // The popup action (button 3 in the list's translations) takes the row
    // under the pointer; its items are made sensitive for a closed project.
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = dpy;
    press.xbutton.window = XtWindow(list);
    press.xbutton.button = 3;
    press.xbutton.x = x;
    press.xbutton.y = y;
    XtCallActionProc(list, "tarvel_popup_menu", &press, nullptr, 0);
    // Fatal, because the next line takes the first popup shell without looking.
    ASSERT_EQ(list->core.num_popups, 1u);
    Widget popup = ((CompositeWidget)list->core.popup_list[0])->composite.children[0];
    EXPECT_EQ(AppMenuEntry(popup), alpha);
    // Called directly, so the items are set for alpha without waiting for the menu's own callback.
    AppMenuSensitivity(popup, nullptr, nullptr);
    std::vector<Widget> items;
    tvtCollectWidgets(popup, items, [](Widget w) { return (bool)XmIsPushButton(w); });
    std::map<std::string, bool> sensitive;
    for (Widget i : items)
        sensitive[XtName(i)] = XtIsSensitive(i);
    // Comparing whole maps also catches a missing or an additional item. Closing, saving and
    // hiding make no sense for a project that is not open.
    EXPECT_EQ(sensitive, (std::map<std::string, bool>{{"Open project", true}, {"Close project", false},
                                                      {"Save project", false}, {"Delete project", true},
                                                      {"Project Info", false}, {"Hide project", false},
                                                      {"Exit", true}}));
    // The menu has to be down before the clicks, or it could take them instead of the list.
    XtUnmanageChild(popup);
    TvtPump(tvtApp(), 100);

    // A double click opens the project; a click on the Flag cell flags it.
    TvtClick(dpy, XtWindow(list), x, y);
    // The second click at the same spot makes it a double click, so nothing is pumped in between.
    TvtClick(dpy, XtWindow(list), x, y);
    ASSERT_TRUE(pumpFor([&] { return alpha->window != nullptr; })) << "the double click opened nothing";
    int fx = 0, fy = 0;
    // Column 7 is the Flag column, the same number the sorting test uses.
    ASSERT_TRUE(rowPoint(alpha, 7, &fx, &fy));
    TvtClick(dpy, XtWindow(list), fx, fy);
    TvtPump(tvtApp(), 300);
    // "All" is shown, so the click sets the flag kept for "All" and not the one for the entry's
    // group.
    EXPECT_EQ(alpha->flagInAll, 1);
    EXPECT_TRUE(pumpFor([&] { return rowOf("alpha") == "alpha|r/w|1 of 1|locked|visible|flagged|open"; }))
        << rowOf("alpha");

    // Ctrl+U on the list closes and unlocks the current project.
    tvtFocus(list);
    // Makes alpha the current project again after the click in the Flag column.
    TvtClick(dpy, XtWindow(list), x, y);
    TvtPump(tvtApp(), 300);
    // Tab leads from the group box to the list.
    for (int i = 0; i < 4 && XmGetFocusWidget(list) != list; i++) {
        TvtKey(dpy, "Tab");
        TvtPump(tvtApp(), 100);
    }
    // With no menu given, the entry is the list's current project, the one the key is to act on.
    ASSERT_EQ(AppMenuEntry(nullptr), alpha);
    ASSERT_EQ(XmGetFocusWidget(list), list);
    TvtKey(dpy, "u", "Control_L");
    EXPECT_TRUE(pumpFor([&] { return holderOf(project("alpha")) == "-"; })) << slurp(statePath);
    EXPECT_EQ(alpha->window, nullptr);
}

TEST_F(ProjectsManagerTest, BusySelectionAndStartedPrograms)
{
    Widget shell = XtParent(appMainWindow);
    Display *dpy = XtDisplay(shell);
    Atom busy = XInternAtom(dpy, "_VARN_BUSY", False);
    AppSetBusySelection(appMainWindow, True);
    // The shell's window, not the main window inside it, owns the selection.
    EXPECT_EQ(XGetSelectionOwner(dpy, busy), XtWindow(shell));
    // A started program takes the selection to say it is up; after the
    // hand-over time the shell takes it back for the next one.
    Display1 other;
    // On a connection of its own, as a started program would have. The window is never mapped and
    // serves only as the owner.
    Window w = XCreateSimpleWindow(other.dpy, DefaultRootWindow(other.dpy), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(other.dpy, busy, w, CurrentTime);
    // Makes sure the X server has the request before the manager's side is watched.
    XSync(other.dpy, False);
    EXPECT_TRUE(pumpFor([&] { return XGetSelectionOwner(dpy, busy) == w; }));
    EXPECT_TRUE(pumpFor([&] { return XGetSelectionOwner(dpy, busy) == XtWindow(shell); }, 5000));
    AppSetBusySelection(appMainWindow, False);
    EXPECT_TRUE(pumpFor([&] { return XGetSelectionOwner(dpy, busy) == None; }));

    // The program learns the windows from its environment.
    fs::path out = dir / "windows.txt";
    // The single quotes leave the variables to the started shell, so the file shows the
    // environment of the new process and not that of the test.
    std::string command = "/bin/sh -c 'echo $_VARN_PARENT_WINDOW $_VARN_ROOT_WINDOW $KEPT > " + out.string() + "'";
    // The old parent window of 1 has to be replaced by the real one, while KEPT must come through
    // unchanged.
    char kept[] = "KEPT=yes", parentOld[] = "_VARN_PARENT_WINDOW=1";
    char *env[] = {kept, parentOld, nullptr};
    ASSERT_GT(AppRunProcess(appMainWindow, command.c_str(), env), 0);
    // Waits for the newline, since the redirection creates the file empty before echo writes to
    // it.
    ASSERT_TRUE(pumpFor([&] { return slurp(out).find('\n') != std::string::npos; }));
    EXPECT_EQ(slurp(out), std::to_string(XtWindow(shell)) + " " + std::to_string(DefaultRootWindow(dpy)) + " yes\n");
    XDestroyWindow(other.dpy, w);
}

} // namespace
