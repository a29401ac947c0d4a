// The commands of a project window's menus, popups and tool bar on a real
// window: the node and pane they act on, disk entries of a disk view, the
// terminal launcher with xterm, rename, sort, help, the tool bar,
// and the expansion of action commands with hostile file names.
#include "prj_window_fixture.h"

#include <Xm/DrawnB.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include "builtins.h"
#include "prjactions.h"
#include "prjbuiltins.h"
#include "prjcreate.h"
#include "prjnodes.h"
#include "itemviews/PrjDesk.h"
#include "toolcnf.h"
#include "toolcnf_internal.h"
#include "toolkit/help.h"
#include "toolkit/menus.h"
#include "toolkit/paned.h"
#include "widgets/Folder.h"

namespace fs = std::filesystem;

namespace {

struct DemoWindow : prjtest::OpenedProject {
    DemoWindow() : OpenedProject("demo") {}
    void open() { OpenedProject::open("demo.mak"); }
    // Makes NODE the tree's selection and the tree the current pane.
    void select(NodeItem *node)
    {
        XmPrjTreeSetNode(window->w.tree, node->treeItem);
        window->w.currentView = window->w.tree;
    }
    // The folder "files/" of the project holding NAMES, each file holding
    // its name; its path with the slash.
    std::string files(std::initializer_list<std::string> names)
    {
        std::string at = dir + "/files/";
        fs::create_directories(at);
        for (const std::string &name : names)
            std::ofstream(at + name) << name << "\n";
        return at;
    }
};

// Activates ITEM as a click on it would and lets its command run.
void activate(Widget item)
{
    ASSERT_TRUE(item);
    XmPushButtonCallbackStruct cbs{XmCR_ACTIVATE, nullptr, 1};
    XtCallCallbacks(item, XmNactivateCallback, &cbs);
    TvtPump(tvtApp(), 150);
}

// The disk view of a second view area, showing DIRECTORY.
Widget diskView(ProjectWindow *w, const std::string &directory)
{
    PrjAddViewArea(w);
    TvtPump(tvtApp(), 100);
    WidgetList panes = nullptr;
    int count = XjtGetPanedWindowPanes(w->w.viewsPane, &panes, True);
    Widget area = count > 1 ? panes[count - 1] : nullptr;
    XtFree(reinterpret_cast<char *>(panes));
    if (!area)
        return nullptr;
    XmFolderSetActivePage(area, XmFolderGetFolderIdByPageNumber(area, 3), True);
    TvtPump(tvtApp(), 100);
    Widget disk = PrjFindDiskView(area);
    if (disk) {
        PrjDiskViewShow(disk, directory.c_str());
        TvtPump(tvtApp(), 400);
    }
    return disk;
}

// A point of DISK (in its own coordinates) over the entry NAME, found by
// asking the view row by row.
bool entryPoint(Widget disk, const char *name, Position *x, Position *y)
{
    for (Position py = 0; py < Position(disk->core.height); py += 4)
        for (Position px = 4; px < Position(disk->core.width); px += 12) {
            Widget pane = nullptr;
            char *path = XmFileSelectionDeskGetItemByXY(disk, px, py, False, &pane);
            bool found = path && fs::path(path).filename() == name;
            XtFree(path);
            if (found) {
                *x = px;
                *y = py;
                return true;
            }
        }
    return false;
}

// Right-clicks the entry NAME of DISK, posting its popup over it.
Widget postDiskPopup(ProjectWindow *w, Widget disk, const char *name)
{
    Position x = 0, y = 0;
    if (!entryPoint(disk, name, &x, &y))
        return nullptr;
    Position rx = 0, ry = 0;
    XtTranslateCoords(disk, 0, 0, &rx, &ry);
    XEvent event{};
    event.xbutton.type = ButtonPress;
    event.xbutton.display = XtDisplay(disk);
    event.xbutton.window = XtWindow(disk);
    event.xbutton.button = 3;
    event.xbutton.x = x;
    event.xbutton.y = y;
    event.xbutton.x_root = rx + x;
    event.xbutton.y_root = ry + y;
    XtCallActionProc(disk, "PrjFileSDPopupMenu", &event, nullptr, 0);
    TvtPump(tvtApp(), 200);
    return w->w.diskPopup;
}

TEST(MenuTarget, NodeAndPaneOfTheMenuBarAGivenNodeAPopupAndADiskEntry)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    NodeItem *mainC = demo.find("main.c"), *utilC = demo.find("util.c");
    ASSERT_TRUE(mainC && utilC);
    demo.select(mainC);

    // The menu bar: the current pane's selection.
    Widget pane = PrjFindMenuItem(w->w.buildMenu, "Make Node");
    EXPECT_EQ(PrjMenuTarget(&pane, w), mainC);
    EXPECT_EQ(pane, w->w.tree);
    // A node handed to the menu serves the next command only.
    PrjSetMenuNode(w->w.actionsMenu, utilC);
    pane = PrjFindMenuItem(w->w.actionsMenu, "Touch");
    EXPECT_EQ(PrjMenuTarget(&pane, w), utilC);
    pane = PrjFindMenuItem(w->w.actionsMenu, "Touch");
    EXPECT_EQ(PrjMenuTarget(&pane, w), mainC);

    // The file popup of the tree: the node it was posted for.
    demo.select(utilC);
    XtCallActionProc(w->w.tree, "PrjPopupMenu", nullptr, nullptr, 0);
    TvtPump(tvtApp(), 150);
    Widget filePopup = nullptr, folderPopup = nullptr;
    ASSERT_TRUE(PrjViewPopups(w, w->w.tree, &filePopup, &folderPopup));
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_menucmds_file_popup");
    demo.select(mainC);
    XtUnmanageChild(filePopup);
    pane = PrjFindMenuItem(filePopup, "Make Node");
    EXPECT_EQ(PrjMenuTarget(&pane, w), utilC) << "the node under the pointer, not the selection";
    EXPECT_EQ(pane, w->w.tree);
    prjtest::runWorkProcs();
    pane = PrjFindMenuItem(filePopup, "Make Node");
    EXPECT_EQ(PrjMenuTarget(&pane, w), mainC) << "its keys later act on the selection";
    // A folder node posts the folder popup.
    NodeItem *root = w->rootNode;
    demo.select(root);
    XtCallActionProc(w->w.tree, "PrjPopupMenu", nullptr, nullptr, 0);
    TvtPump(tvtApp(), 150);
    EXPECT_TRUE(XtIsManaged(folderPopup));
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_menucmds_folder_popup");
    XtUnmanageChild(folderPopup);
    prjtest::runWorkProcs();

    // A disk view: the entry under the pointer becomes a disk-entry node
    // of the command, freed after use.
    std::string fixture = std::string(TARVEL_TEST_SOURCE_DIR) + "/fixtures/disk/";
    Widget disk = diskView(w, fixture);
    ASSERT_TRUE(disk);
    Widget popup = postDiskPopup(w, disk, "b.h");
    ASSERT_TRUE(popup);
    TvtPump(tvtApp(), 400);
    TvtScreenshot(XtDisplay(w->w.shell), RootWindowOfScreen(XtScreen(w->w.shell)), "projedit_menucmds_disk_popup");
    XtUnmanageChild(popup);
    pane = PrjFindMenuItem(popup, "Touch...");
    PrjMenuTarget(&pane, w);
    EXPECT_EQ(pane, disk);
    ASSERT_EQ(PrjCollectDiskNodes(pane, w), 1);
    EXPECT_EQ(w->diskNodes[0]->kind, PRJ_NODE_TRANSIENT);
    EXPECT_EQ(std::string(w->diskNodes[0]->path), fixture + "b.h");
    PrjFreeDiskNodes(w);
    EXPECT_EQ(w->diskNodeCount, 0);
    EXPECT_FALSE(w->diskNodes);
    prjtest::runWorkProcs();
    // Another pane than a disk view has no disk entries.
    EXPECT_EQ(PrjCollectDiskNodes(w->w.tree, w), 0);
}

TEST(MenuCommands, DiskEntriesAreTouchedRenamedAndRemovedFromTheDiskPopup)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    std::string dir = demo.files({"old.txt", "gone.txt"});
    struct utimbuf old = {1000000, 1000000};
    utime((dir + "old.txt").c_str(), &old);
    Widget disk = diskView(w, dir);
    ASSERT_TRUE(disk);

    Widget popup = postDiskPopup(w, disk, "old.txt");
    ASSERT_TRUE(popup);
    XtUnmanageChild(popup);
    activate(PrjFindMenuItem(popup, "Touch..."));
    struct stat st;
    ASSERT_EQ(stat((dir + "old.txt").c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, 1000000);
    prjtest::runWorkProcs();

    // Remove... asks (the first button: yes) and the entry goes.
    popup = postDiskPopup(w, disk, "gone.txt");
    ASSERT_TRUE(popup);
    XtUnmanageChild(popup);
    activate(PrjFindMenuItem(popup, "Remove..."));
    EXPECT_FALSE(fs::exists(dir + "gone.txt"));
    prjtest::runWorkProcs();
    TvtPump(tvtApp(), 300);

    // Rename... puts the new name behind the entry's directory and writes
    // over nothing.
    std::ofstream(dir + "taken.txt") << "keep\n";
    XmFileSelectionDeskUpdate(disk, 1);
    TvtPump(tvtApp(), 300);
    popup = postDiskPopup(w, disk, "old.txt");
    ASSERT_TRUE(popup);
    XtUnmanageChild(popup);
    {
        PromptAnswer answer("Rename", "  taken.txt ", w->w.shell);
        std::string text = tvtDialogDuring([&] { activate(PrjFindMenuItem(popup, "Rename...")); });
        EXPECT_NE(text.find("renaming"), std::string::npos) << text;
    }
    EXPECT_EQ(prjtest::commandOutput("cat '" + dir + "taken.txt'"), "keep\n");
    EXPECT_TRUE(fs::exists(dir + "old.txt"));
    prjtest::runWorkProcs();
    popup = postDiskPopup(w, disk, "old.txt");
    ASSERT_TRUE(popup);
    XtUnmanageChild(popup);
    {
        PromptAnswer answer("Rename", " new.txt", w->w.shell);
        activate(PrjFindMenuItem(popup, "Rename..."));
        TvtPump(tvtApp(), 300);
    }
    EXPECT_TRUE(fs::exists(dir + "new.txt"));
    EXPECT_FALSE(fs::exists(dir + "old.txt"));
    prjtest::runWorkProcs();
}

// Clicks the entries NAMES of DISK as a user selects them: the first
// alone, the others added with Ctrl held. True when all were found.
bool selectEntries(Widget disk, const std::vector<const char *> &names)
{
    for (size_t i = 0; i < names.size(); i++) {
        Position x = 0, y = 0;
        if (!entryPoint(disk, names[i], &x, &y))
            return false;
        Widget pane = nullptr;
        XtFree(XmFileSelectionDeskGetItemByXY(disk, x, y, False, &pane));
        if (!pane)
            return false;
        Position dx = 0, dy = 0, px = 0, py = 0;
        XtTranslateCoords(disk, x, y, &dx, &dy);
        XtTranslateCoords(pane, 0, 0, &px, &py);
        TvtClick(XtDisplay(pane), XtWindow(pane), dx - px, dy - py, 1, i ? "Control_L" : "");
        TvtPump(tvtApp(), 300);
    }
    return XmFileSelectionDeskGetSelectedItemsCount(disk) == int(names.size());
}

// Answers the real message dialogs shown while it lives, one row per
// dialog: the button to press and whether to set the toggle first. The
// texts shown are kept in order; a dialog past the rows is answered No.
struct DialogScript {
    struct Row {
        int press;
        bool toggle;
    };
    std::vector<Row> rows;
    std::vector<std::string> texts;
    Widget answered = nullptr;
    XtIntervalId timer = 0;
    explicit DialogScript(std::vector<Row> r) : rows(std::move(r)) { timer = XtAppAddTimeOut(tvtApp(), 50, tick, this); }
    ~DialogScript()
    {
        if (timer)
            XtRemoveTimeOut(timer);
    }
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *self = static_cast<DialogScript *>(closure);
        Widget d = xjtConditWidget;
        if (d && d != self->answered && tvtViewable(XtParent(d)) && tvtViewable(d)) {
            self->answered = d;
            std::vector<TvtShown> items;
            tvtCollect(d, items);
            std::string text;
            for (auto &i : items)
                text += i.text;
            Row row = self->texts.size() < self->rows.size() ? self->rows[self->texts.size()] : Row{2, false};
            self->texts.push_back(text);
            if (row.toggle) {
                std::vector<Widget> toggles;
                tvtCollectWidgets(d, toggles, [](Widget w) { return XmIsToggleButton(w) != 0; });
                for (Widget t : toggles)
                    XmToggleButtonSetState(t, True, True);
            }
            std::vector<Widget> buttons;
            tvtButtons(d, buttons);
            if (row.press >= 1 && row.press <= int(buttons.size()))
                tvtClickWidget(buttons[size_t(row.press - 1)]);
        }
        self->timer = XtAppAddTimeOut(tvtApp(), 50, tick, self);
    }
};

std::string printer; // the -printer option
const char *printerOption(const char *name) { return !strcmp(name, "-printer") ? printer.c_str() : ""; }

// Print... of the disk popup hands the printer command the entry's name as
// one word, and the names of every selected entry in turn.
TEST(MenuCommands, PrintOfTheDiskPopupRunsThePrinterCommand)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    const std::string odd = "it's $(touch gotcha) a.txt";
    std::string dir = demo.files({odd, "b.txt", "c.txt"});
    // The printer records each argument on a line of its own.
    std::string script = demo.dir + "/lpr.sh", record = demo.dir + "/printed";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" << record << "'\n";
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    PrjOptionTextProc kept = prjOptionTextProc;
    prjOptionTextProc = printerOption;
    printer = "'" + script + "' -P desk %f";
    Widget disk = diskView(w, dir);
    ASSERT_TRUE(disk);

    Widget popup = postDiskPopup(w, disk, odd.c_str());
    ASSERT_TRUE(popup);
    XtUnmanageChild(popup);
    activate(PrjFindMenuItem(popup, "Print..."));
    EXPECT_EQ(prjtest::commandOutput("cat '" + record + "'"), "-P\ndesk\n" + dir + odd + "\n");
    EXPECT_FALSE(fs::exists(demo.dir + "/gotcha"));
    prjtest::runWorkProcs();

    unlink(record.c_str());
    ASSERT_TRUE(selectEntries(disk, {"b.txt", "c.txt"}));
    activate(PrjFindMenuItem(popup, "Print..."));
    std::string printed = prjtest::commandOutput("cat '" + record + "'");
    EXPECT_NE(printed.find(dir + "b.txt\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(dir + "c.txt\n"), std::string::npos) << printed;
    prjOptionTextProc = kept;
    prjtest::runWorkProcs();
}

// Remove... of a directory that holds files asks once more and removes
// the whole tree; several entries are asked about once, the toggle making
// the answer hold for the rest. The dialogs are the real ones.
TEST(MenuCommands, RemoveOfTheDiskPopupTakesFullDirectoriesAndSeveralEntries)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    prjConditProc = XjtShowMessage;
    std::string dir = demo.files({"x.txt", "y.txt", "z.txt"});
    fs::create_directories(dir + "full/sub");
    std::ofstream(dir + "full/a.c") << "a\n";
    std::ofstream(dir + "full/sub/b.c") << "b\n";
    fs::create_directories(dir + "kept/sub");
    std::ofstream(dir + "kept/x.c") << "x\n";
    Widget disk = diskView(w, dir);
    ASSERT_TRUE(disk);

    struct Case {
        const char *entry;
        std::vector<DialogScript::Row> answers;
        size_t questions;
        bool gone;
    } cases[] = {
        {"kept", {{1, false}, {2, false}}, 2, false}, // No to the second question keeps it all
        {"full", {{1, false}, {1, false}}, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        Widget popup = postDiskPopup(w, disk, c.entry);
        ASSERT_TRUE(popup);
        XtUnmanageChild(popup);
        DialogScript script(c.answers);
        activate(PrjFindMenuItem(popup, "Remove..."));
        ASSERT_EQ(script.texts.size(), c.questions);
        EXPECT_EQ(script.texts[0], "Delete the directory\n `" + dir + c.entry + "'?");
        EXPECT_EQ(script.texts[1], "Directory `" + dir + c.entry + "' not empty.\nDelete it recursively?");
        EXPECT_EQ(fs::exists(dir + c.entry), !c.gone);
        prjtest::runWorkProcs();
        TvtPump(tvtApp(), 300);
    }
    EXPECT_TRUE(fs::exists(dir + "kept/sub")) << "nothing of a directory the user kept goes";

    // Three selected files: one question, its toggle set, all three go.
    ASSERT_TRUE(selectEntries(disk, {"x.txt", "y.txt", "z.txt"}));
    Widget popup = w->w.diskPopup;
    ASSERT_TRUE(popup);
    {
        DialogScript script({{1, true}});
        activate(PrjFindMenuItem(popup, "Remove..."));
        TvtPump(tvtApp(), 300);
        EXPECT_EQ(script.texts.size(), 1u);
    }
    for (const char *name : {"x.txt", "y.txt", "z.txt"})
        EXPECT_FALSE(fs::exists(dir + name)) << name;
    prjtest::runWorkProcs();
}

TEST(MenuCommands, RenameIsRefusedForAReservedNode)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    NodeItem *mainC = demo.find("main.c");
    ASSERT_TRUE(mainC);
    mainC->flags |= PRJ_NODE_EDITABLE;
    PrjReserveNode(mainC, nullptr);
    ASSERT_TRUE(PrjNodeGetDeskItem(mainC));
    demo.select(mainC);
    std::string text = tvtDialogDuring([&] { activate(PrjFindMenuItem(w->w.actionsMenu, "Rename")); });
    EXPECT_EQ(text, "Can't rename node while it reserved.");
    EXPECT_TRUE(fs::exists(demo.dir + "/main.c"));
}

TEST(MenuCommands, SortTogglesHelpPagesAndTheToolBar)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    demo.select(w->rootNode);
    // The pulldown of the cascade NAME under FROM, or NULL.
    auto pulldown = [](Widget from, const char *name) {
        Widget cascade = XtNameToWidget(from, name);
        Widget menu = nullptr;
        if (cascade)
            XtVaGetValues(cascade, XmNsubMenuId, &menu, nullptr);
        return menu;
    };
    Widget sortMenu = pulldown(w->w.viewMenu, "*Sort");
    ASSERT_TRUE(sortMenu);
    struct Row {
        const char *toggle;
        int kind, descending;
    } rows[] = {{"By Type", 2, 0}, {"Descending", 2, 1}, {"By Name", 1, 1}, {"Ascending", 1, 0}, {"Unsort", 0, 0}};
    for (const Row &row : rows) {
        Widget toggle = PrjFindMenuItem(sortMenu, row.toggle);
        ASSERT_TRUE(toggle) << row.toggle;
        XmToggleButtonSetState(toggle, True, True);
        TvtPump(tvtApp(), 100);
        EXPECT_EQ(w->view->treeSortKind, row.kind) << row.toggle;
        EXPECT_EQ(w->view->treeSortDescending, row.descending) << row.toggle;
        for (const char *other : {"Unsort", "By Name", "By Type", "Ascending", "Descending"})
            if (strcmp(other, row.toggle)) {
                EXPECT_FALSE(XmToggleButtonGetState(PrjFindMenuItem(sortMenu, other))) << row.toggle << " " << other;
            }
    }

    // Each help item puts its page on itself.
    struct Help {
        const char *item, *file, *page;
    } helps[] = {{"On Window...", nullptr, "ProjectWindow"},
                 {"Features...", nullptr, "WorkingWithPrj"},
                 {"Man page...", "-man", "-nm"}};
    Widget helpPulldown = pulldown(w->w.menuBar, "*Help");
    ASSERT_TRUE(helpPulldown);
    XtRealizeWidget(XtParent(helpPulldown));
    for (const Help &h : helps) {
        Widget item = PrjFindMenuItem(helpPulldown, h.item);
        ASSERT_TRUE(item);
        EXPECT_TRUE(XtIsSensitive(item));
        tvtDialogDuring([&] { activate(item); });
        char *file = nullptr, *page = nullptr, *anchor = nullptr;
        ASSERT_TRUE(XjtGetHelpData(item, &file, &page, &anchor)) << h.item;
        EXPECT_STREQ(page, h.page) << h.item;
        if (h.file) {
            EXPECT_STREQ(file, h.file) << h.item;
        }
    }
    if (xjtHelpPID > 0)
        kill(pid_t(xjtHelpPID), SIGTERM);

    // The short help of each Revision-Control item says what that item does.
    Widget rcPulldown = pulldown(w->w.menuBar, "*Revision-Control");
    ASSERT_TRUE(rcPulldown);
    struct Tip {
        const char *item, *tip;
    } tips[] = {{"Options", "Set the revision control options of the node"},
                {"Place Into", "Place node into Revision Control"},
                {"Check-In", "Checking in revision"}};
    for (const Tip &t : tips) {
        Widget item = PrjFindMenuItem(rcPulldown, t.item);
        ASSERT_TRUE(item) << t.item;
        XtPointer data = nullptr;
        XtVaGetValues(item, XmNuserData, &data, nullptr);
        auto *help = static_cast<XjtMenuItemHelp *>(data);
        ASSERT_TRUE(help && help->help) << t.item;
        EXPECT_STREQ(help->help, t.tip) << t.item;
    }

    // The tool bar: a slot for every item whose command exists.
    std::vector<Widget> buttons;
    tvtCollectWidgets(w->w.toolBar, buttons, [](Widget b) { return XmIsDrawnButton(b) || XmIsPushButton(b); });
    int sensitive = 0;
    for (Widget b : buttons)
        sensitive += XtIsSensitive(b) ? 1 : 0;
    EXPECT_GE(sensitive, 10) << "save, four new, remove, edit, run, debug, make node and make target";
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_menucmds_toolbar");
}

// The terminal launcher: its directory per item and node kind, and a real
// xterm started there.
TEST(MenuCommands, TerminalOpensXtermInTheItemsDirectory)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    NodeItem *mainC = demo.find("main.c"), *objs = demo.find("OBJS");
    ASSERT_TRUE(mainC && objs);
    std::string root = fs::canonical(demo.dir).string();
    auto directory = [&](const char *label, Widget pane, NodeItem *node) {
        char *d = PrjTerminalDirectory(w, label, pane, node);
        std::string s = d ? d : "";
        XtFree(d);
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s.empty() ? s : fs::weakly_canonical(s).string();
    };
    struct Row {
        const char *label;
        NodeItem *node;
        std::string expected;
    } rows[] = {{"Stable Root", nullptr, root},
                {"Stable Node", mainC, root},
                {"Terminal", mainC, root},
                {"Stable Node", w->rootNode, root},
                {"Terminal", objs, root}};
    for (const Row &row : rows)
        EXPECT_EQ(directory(row.label, w->w.tree, row.node), row.expected)
            << row.label << " " << (row.node ? row.node->label : "-");
    // A disk view: the selected entry's directory, or the directory itself.
    std::string sub = demo.dir + "/sub";
    fs::create_directories(sub);
    std::ofstream(sub + "/inner.c") << "int x;\n";
    Widget disk = diskView(w, sub + "/");
    ASSERT_TRUE(disk);
    Widget popup = postDiskPopup(w, disk, "inner.c");
    ASSERT_TRUE(popup);
    XtUnmanageChild(popup);
    EXPECT_EQ(directory("Terminal", disk, nullptr), fs::canonical(sub).string());
    prjtest::runWorkProcs();

    // The real terminal: xterm, started in the node's directory.
    static pid_t started = 0;
    static PrjStartProgramProc original = prjStartProgramProc;
    prjStartProgramProc = [](Widget w, const char *program, const char *dir, char **env) {
        return started = original(w, program, dir, env);
    };
    PrjOptionTextProc kept = prjOptionTextProc;
    prjOptionTextProc = [](const char *name) { return !strcmp(name, "-terminal") ? "xterm" : ""; };
    demo.select(mainC);
    Widget terminal = XtNameToWidget(w->w.actionsMenu, "*Terminal");
    Widget terminalMenu = nullptr;
    if (terminal)
        XtVaGetValues(terminal, XmNsubMenuId, &terminalMenu, nullptr);
    ASSERT_TRUE(terminalMenu);
    activate(PrjFindMenuItem(terminalMenu, "Stable Node"));
    prjOptionTextProc = kept;
    prjStartProgramProc = original;
    ASSERT_GT(started, 0) << "xterm did not start";
    char link[64];
    snprintf(link, sizeof link, "/proc/%d/cwd", int(started));
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(link, ec).string(), root);
    std::string exe = fs::read_symlink("/proc/" + std::to_string(started) + "/exe", ec).string();
    EXPECT_EQ(fs::path(exe).filename(), "xterm");
    TvtPump(tvtApp(), 800);
    TvtScreenshot(XtDisplay(w->w.shell), RootWindowOfScreen(XtScreen(w->w.shell)), "projedit_menucmds_xterm");
    kill(started, SIGTERM);
    waitpid(started, nullptr, 0);
}

// Action lines: a builtin's file name stays one shell word; a cancelled
// builtin drops its text or ends the expansion as the flags say.
TEST(ActionCommands, FileNamesStayOneWordAndCancelledBuiltins)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    PrjInstallBuiltinHandlers();
    std::string hostile = demo.dir + "/a b;touch x.c";
    std::ofstream(hostile) << "the one file\n";
    NodeItem *node = PrjNewNodeItem(w, PRJ_NODE_FILE, 0);
    node->path = XtNewString(hostile.c_str());
    node->label = XtNewString("a b;touch x.c");
    AppFileTypeAction *action = PrjActionFromText(w->w.shell, "cat #TarvelNodeName(-)");
    ASSERT_TRUE(action);
    char **lines = nullptr;
    ASSERT_EQ(PrjExpandActionCommands(w->w.shell, BUILTIN_FOR_SHELL, node, nullptr, action, &lines), 0);
    ASSERT_TRUE(lines && lines[0]);
    std::string out = prjtest::commandOutput("cd '" + demo.dir + "' && " + lines[0]);
    EXPECT_EQ(out, "the one file\n");
    EXPECT_FALSE(fs::exists(demo.dir + "/x.c")) << "the name ran as a command";
    PrjFreeStrings(lines, 1);
    AppFreeAction(action);

    // A builtin the user cancels.
    BuiltinProc old = BuiltinSetHandler("TarvelRunParams", [](Widget, int, BuiltinNode *, void *, void *) -> char * {
        PrjLastError = 2;
        return nullptr;
    });
    action = PrjActionFromText(w->w.shell, "run #TarvelRunParams() end");
    ASSERT_TRUE(action);
    ASSERT_EQ(PrjExpandActionCommands(w->w.shell, 0, node, nullptr, action, &lines), 0);
    ASSERT_TRUE(lines[0]);
    EXPECT_EQ(std::string(lines[0]), "run  end");
    PrjFreeStrings(lines, 1);
    EXPECT_EQ(PrjExpandActionCommands(w->w.shell, BUILTIN_STOP_ON_CANCEL, node, nullptr, action, &lines), 2);
    EXPECT_FALSE(lines);
    EXPECT_EQ(PrjExpandActionCommands(w->w.shell, 0, node, nullptr, nullptr, &lines), 1);
    BuiltinSetHandler("TarvelRunParams", old);
    AppFreeAction(action);
    PrjFreeNode(node);
}

} // namespace
