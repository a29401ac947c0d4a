// The project's link to our editor server, a real process on the loopback
// address: nodes opened from the menus get their editor with title,
// session and Actions menu; the editor's reports of changes, saves and
// closes keep the nodes' state (every tree item of the object alike) and
// the status area's mark in step; editors of the last session come back
// at load; a pick in the editor's Actions menu runs the project's command.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <Xm/Xm.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "log.h"
#include "prjeditor.h"
#include "prjeditpair.h"
#include "prjopen.h"
#include "prjview.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_lifecycle.h"
#include "protocol/originator.h"
#include "xtest_support.h"
#include "prj_window_fixture.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::vector<std::string> messages;

int recordMessage(Widget, const char *, int, const char *text)
{
    messages.push_back(text);
    return 1;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Processes events, timers and, when idle, work procedures (where the
// project editor puts follow-up work) until COND holds or MS passed.
bool pumpUntil(int ms, const std::function<bool()> &cond)
{
    XtAppContext app = tvtApp();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (XtInputMask m = XtAppPending(app)) {
            XtAppProcessEvent(app, m);
            continue;
        }
        // Waiting for a short timer runs the work procedures.
        XtAppAddTimeOut(app, 5, [](XtPointer, XtIntervalId *) {}, nullptr);
        XtAppProcessEvent(app, XtIMAll);
    }
    return true;
}

void pump(int ms)
{
    pumpUntil(ms, [] { return false; });
}

// A string property of a window, "" when it has none.
std::string property(Display *dpy, Window win, const char *name)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::string value;
    if (XGetWindowProperty(dpy, win, XInternAtom(dpy, name, False), 0, 4096, False, XA_STRING, &type, &format,
                           &count, &after, &data) == Success &&
        data)
        value.assign(reinterpret_cast<char *>(data), count);
    XFree(data);
    return value;
}

// Our editor server, and a copy of the demo project opened in a project
// window registered with it.
struct EditorProject : prjtest::OpenedProject {
    Server server;
    Display *dpy = nullptr;

    EditorProject() : OpenedProject("demo", "/tmp/prjed.XXXXXX")
    {
        dpy = XtDisplay(xjtTopLevel);
        messages.clear();
        prjConditProc = recordMessage;
        if (!server.start(0))
            ADD_FAILURE() << server.problem;
        BrevPort = (unsigned short)server.port;
    }
    void open(const std::string &state = "")
    {
        OpenedProject::open("demo.mak", state.empty() ? nullptr : state.c_str());
        ASSERT_TRUE(window);
        ASSERT_NE(window->originator, 0) << "the project registers with the editor server";
        pump(300);
        messages.clear(); // what opening the plain makefile said
    }
    void close()
    {
        if (window && window->self == window && window->w.shell)
            XtDestroyWidget(window->w.shell);
        window = nullptr;
        pump(200);
    }
    ~EditorProject()
    {
        if (chdir("/") != 0) {
            // the pointer took the process into the project; leave it
        }
        close();
        server.kill();
        pumpUntil(3000, [] { return GetEditorServerConnection() == nullptr; });
        prjConditProc = recordMessage;
    }
    // Every node of the tree labelled LABEL.
    std::vector<NodeItem *> all(const char *label)
    {
        std::vector<NodeItem *> found;
        for (NodeItem *node : OpenedProject::all())
            if (node->label && !strcmp(node->label, label))
                found.push_back(node);
        return found;
    }
    NodeItem *find(const char *label)
    {
        std::vector<NodeItem *> nodes = all(label);
        return nodes.empty() ? nullptr : nodes[0];
    }
    // Selects NODE in the tree as a click would.
    void select(NodeItem *node)
    {
        XmPrjTreeSetItem(window->w.tree, node->treeItem, True);
        window->w.currentView = window->w.tree;
        pump(50);
    }
    // Picks LABEL of the project window's Actions menu with the pointer.
    void pickAction(const char *label)
    {
        Widget cascade = XtNameToWidget(window->w.menuBar, "Actions");
        ASSERT_TRUE(cascade);
        // The editor windows come up over the project window.
        XRaiseWindow(dpy, XtWindow(window->w.shell));
        pump(150);
        Position cx = 0, cy = 0;
        XtTranslateCoords(cascade, 10, 8, &cx, &cy);
        TvtClick(dpy, DefaultRootWindow(dpy), cx, cy);
        Widget menu = window->w.actionsMenu;
        ASSERT_TRUE(pumpUntil(3000, [&] {
            XWindowAttributes a;
            return XtIsRealized(menu) && XGetWindowAttributes(dpy, XtWindow(menu), &a) &&
                   a.map_state == IsViewable;
        })) << "the Actions menu did not open";
        pump(100);
        Widget item = PrjFindMenuItem(window->w.actionsMenu, label);
        ASSERT_TRUE(item);
        ASSERT_TRUE(XtIsSensitive(item)) << label;
        Position x = 0, y = 0;
        XtTranslateCoords(item, 10, 5, &x, &y);
        TvtClick(dpy, DefaultRootWindow(dpy), x, y);
        EXPECT_TRUE(pumpUntil(3000, [&] {
            XWindowAttributes a;
            return !XGetWindowAttributes(dpy, XtWindow(menu), &a) || a.map_state != IsViewable;
        })) << "the Actions menu stays open";
        pump(100);
    }
    // The editor server's window titled TITLE.
    Window editorWindow(const std::string &title)
    {
        Window win = None;
        pumpUntil(8000, [&] {
            XSync(dpy, False);
            return (win = findWindow(dpy, title)) != None;
        });
        return win;
    }
    void screenshot(Window win, const char *name)
    {
        pump(200);
        XSync(dpy, False);
        EXPECT_NE(TvtScreenshot(dpy, win, name), "");
    }
};

Widget editMark(ProjectWindow *w)
{
    return XtNameToWidget(w->w.statusArea, "*edit");
}

bool mapped(Widget w)
{
    Boolean on = False;
    XtVaGetValues(w, XmNmappedWhenManaged, &on, nullptr);
    return on;
}

XjtIcon *treeMark(NodeItem *node)
{
    XjtIcon *icon = nullptr, *mark = nullptr, *open = nullptr, *closed = nullptr;
    XmPrjTreeGetItemAttributes(node->window->w.tree, node->treeItem, &icon, &mark, &open, &closed);
    return mark;
}

} // namespace

TEST(ProjectEditor, EditTextOpensTheNodeWithTitleSessionAndReservation)
{
    EditorProject p;
    p.open();
    ProjectWindow *w = p.window;
    std::vector<NodeItem *> mains = p.all("main.c");
    ASSERT_GE(mains.size(), 1u);
    NodeItem *mainC = mains[0];
    XjtIcon *unmarked = treeMark(mainC);
    p.select(mainC);
    p.pickAction("Edit Text");

    std::string title = "Editor [demo]: main.c ";
    Window editor = p.editorWindow(title);
    ASSERT_NE(editor, (Window)None) << "no editor window titled '" << title << "'";
    int id = PrjNodeGetEditor(mainC);
    ASSERT_NE(id, 0);
    EXPECT_EQ(PrjNodeGetEditorFlags(mainC), PRJ_EDITOR_OPEN);
    EXPECT_EQ(std::string(GetNameByEditor(id)), p.dir + "/main.c");
    ASSERT_TRUE(pumpUntil(3000, [&] { return property(p.dpy, editor, "_TARVEL_EDITOR_SESSION") != ""; }));
    EXPECT_EQ(property(p.dpy, editor, "_TARVEL_EDITOR_SESSION"),
              std::to_string(getpid()) + "," + std::to_string(XtWindow(w->w.shell)));
    EXPECT_EQ(property(p.dpy, editor, "_TARVEL_EDITOR_FILE_DIR"), std::string(w->stableRoot));

    // Reserved: a desk item, the check mark on every tree item of main.c,
    // an entry in the reserved-files list; the status area's edit mark.
    ASSERT_TRUE(PrjNodeGetDeskItem(mainC));
    EXPECT_EQ(XmPrjDeskGetItemsCount(w->w.desk), 1);
    for (NodeItem *n : mains) {
        EXPECT_EQ(PrjNodeGetEditor(n), id);
        EXPECT_NE(treeMark(n), unmarked);
        EXPECT_TRUE(treeMark(n));
    }
    EXPECT_EQ(w->view->reservedCount, 1);
    EXPECT_TRUE(mapped(editMark(w)));
    XRaiseWindow(p.dpy, XtWindow(w->w.shell));
    p.screenshot(XtWindow(w->w.shell), "prjed_edit_node_project");
    p.screenshot(editor, "prjed_edit_node_editor");

    // Edit Text again only raises it; View Text of an open node too.
    p.pickAction("Edit Text");
    p.pickAction("View Text");
    EXPECT_EQ(PrjNodeGetEditor(mainC), id);
    EXPECT_TRUE(messages.empty()) << messages[0];

    // Viewing another node: read-only title, no reservation.
    NodeItem *util = p.find("util.c");
    ASSERT_TRUE(util);
    p.select(util);
    p.pickAction("View Text");
    ASSERT_NE(p.editorWindow("Viewer [demo]: util.c "), (Window)None);
    EXPECT_EQ(PrjNodeGetEditorFlags(util), PRJ_EDITOR_OPEN | PRJ_EDITOR_VIEW);
    EXPECT_FALSE(PrjNodeGetDeskItem(util));
    EXPECT_EQ(treeMark(util), unmarked);

    // Hiding the project hides its editors; showing shows them.
    auto viewable = [&](Window win) {
        XWindowAttributes a;
        return XGetWindowAttributes(p.dpy, win, &a) && a.map_state == IsViewable;
    };
    PrjSetVisibility(w, False);
    EXPECT_TRUE(pumpUntil(3000, [&] { return !viewable(editor); })) << "hidden with the project";
    PrjSetVisibility(w, True);
    EXPECT_TRUE(pumpUntil(3000, [&] { return viewable(editor); })) << "shown with the project";

    // Dropping the work state closes the editor and the reservation.
    PrjNodeDropWorkState(mainC);
    EXPECT_EQ(PrjNodeGetEditor(mainC), 0);
    EXPECT_FALSE(PrjNodeGetDeskItem(mainC));
    EXPECT_EQ(XmPrjDeskGetItemsCount(w->w.desk), 0);
    EXPECT_EQ(treeMark(mainC), unmarked);
    EXPECT_EQ(w->view->reservedCount == 0 || !w->view->reserved[0].path, true);
    EXPECT_TRUE(pumpUntil(5000, [&] { return GetNameByEditor(id) == nullptr; })) << "the editor closes";

    // Edit Text on the node shown read-only reserves it, and its viewer
    // becomes its editor: the same window, titled anew.
    Window viewer = p.editorWindow("Viewer [demo]: util.c ");
    ASSERT_NE(viewer, (Window)None);
    p.select(util);
    p.pickAction("Edit Text");
    EXPECT_EQ(p.editorWindow("Editor [demo]: util.c "), viewer);
    EXPECT_NE(PrjNodeGetEditor(util), 0);
    EXPECT_TRUE(PrjNodeGetDeskItem(util));
    EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST(ProjectEditor, ReportsKeepEveryTreeItemOfTheObjectInStep)
{
    EditorProject p;
    p.open("[Project Options]\n1 = -sb\n"); // with the status area
    ProjectWindow *w = p.window;
    NodeItem *mainC = p.find("main.c");
    ASSERT_TRUE(mainC);
    // A second tree item of the same model object, as a target that
    // lists the file twice in the tree would give.
    NodeItem *other = PrjInsertFileNode(w->w.tree, w->rootNode, mainC->modelId, "main.c", mainC->path,
                                        mainC->fileType);
    ASSERT_TRUE(other);
    p.select(other);
    PrjEditNode(w->w.shell, mainC);
    Window editor = p.editorWindow("Editor [demo]: main.c ");
    ASSERT_NE(editor, (Window)None);
    int id = PrjNodeGetEditor(other);
    ASSERT_NE(id, 0);
    EXPECT_EQ(treeMark(other), treeMark(mainC));
    Widget mark = editMark(w);
    EXPECT_TRUE(mapped(mark)) << "the selected item shows the edit mark";
    Pixmap openIcon = 0;
    XtVaGetValues(mark, XmNlabelPixmap, &openIcon, nullptr);

    // Typing in the editor: a change report.
    TvtClick(p.dpy, editor, 100, 100);
    TvtKey(p.dpy, "x");
    ASSERT_TRUE(pumpUntil(5000, [&] { return PrjNodeGetEditorFlags(other) & PRJ_EDITOR_MODIFIED; }));
    EXPECT_EQ(PrjNodeGetEditorFlags(mainC), PRJ_EDITOR_OPEN | PRJ_EDITOR_MODIFIED);
    Pixmap modifiedIcon = 0;
    XtVaGetValues(mark, XmNlabelPixmap, &modifiedIcon, nullptr);
    EXPECT_NE(modifiedIcon, openIcon) << "the mark shows unsaved changes";
    XRaiseWindow(p.dpy, XtWindow(w->w.shell));
    p.screenshot(XtWindow(w->w.shell), "prjed_reports_modified");

    // Saved: modified clears, saved sets; the file has the key.
    ChangeEditorState(id, "dosave", (char *)nullptr);
    ASSERT_TRUE(pumpUntil(5000, [&] { return PrjNodeGetEditorFlags(mainC) & PRJ_EDITOR_SAVED; }));
    EXPECT_EQ(PrjNodeGetEditorFlags(other), PRJ_EDITOR_OPEN | PRJ_EDITOR_SAVED);
    EXPECT_NE(readFile(p.dir + "/main.c").find('x'), std::string::npos);

    // The user closes the editor window: both items lose it.
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = editor;
    ev.xclient.message_type = XInternAtom(p.dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(p.dpy, "WM_DELETE_WINDOW", False);
    XSendEvent(p.dpy, editor, False, NoEventMask, &ev);
    XFlush(p.dpy);
    ASSERT_TRUE(pumpUntil(5000, [&] { return PrjNodeGetEditor(mainC) == 0; }));
    EXPECT_EQ(PrjNodeGetEditorFlags(other), 0);
    EXPECT_FALSE(mapped(mark));
    EXPECT_TRUE(PrjNodeGetDeskItem(mainC)) << "closing the editor keeps the reservation";

    // Opened again from the other item: a new editor, the same object.
    PrjEditNode(w->w.shell, other);
    Window again = p.editorWindow("Editor [demo]: main.c ");
    ASSERT_NE(again, (Window)None);
    int second = PrjNodeGetEditor(mainC);
    EXPECT_NE(second, 0);
    EXPECT_NE(second, id);

    // A click on the edit mark offers to close it; Yes closes.
    PrjShowNodeInfo(other, True);
    ASSERT_TRUE(mapped(mark));
    XRaiseWindow(p.dpy, XtWindow(w->w.shell));
    pump(200);
    TvtClick(p.dpy, XtWindow(mark), 4, 4);
    ASSERT_TRUE(pumpUntil(3000, [&] { return PrjNodeGetEditor(mainC) == 0; }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Do you really want to close editor\nfor `^bmain.c^b'.");
    EXPECT_FALSE(mapped(mark));
    EXPECT_TRUE(pumpUntil(5000, [&] { return GetNameByEditor(second) == nullptr; }));
}

// The editor server goes away (it ended, or its connection broke): no node
// keeps its editor or the edit mark.
TEST(ProjectEditor, EditorsGoWhenTheServerGoes)
{
    EditorProject p;
    p.open("[Project Options]\n1 = -sb\n");
    ProjectWindow *w = p.window;
    NodeItem *mainC = p.find("main.c"), *util = p.find("util.c");
    ASSERT_TRUE(mainC && util);
    p.select(util);
    p.pickAction("View Text");
    ASSERT_NE(p.editorWindow("Viewer [demo]: util.c "), (Window)None);
    p.select(mainC);
    p.pickAction("Edit Text");
    ASSERT_NE(p.editorWindow("Editor [demo]: main.c "), (Window)None);
    ASSERT_NE(PrjNodeGetEditor(mainC), 0);
    ASSERT_TRUE(mapped(editMark(w)));
    p.server.kill();
    EXPECT_TRUE(pumpUntil(5000, [&] { return PrjNodeGetEditor(mainC) == 0 && PrjNodeGetEditor(util) == 0; }));
    EXPECT_EQ(PrjNodeGetEditorFlags(mainC), 0);
    EXPECT_FALSE(mapped(editMark(w)));
}

// An editor of the last session that cannot come back (its file is no
// longer one the editor can open) leaves no edit mark behind.
TEST(ProjectEditor, AnEditorThatCannotReopenLeavesNoMark)
{
    std::string mainPath;
    {
        EditorProject first;
        first.open();
        char path[PRJ_PATH_MAX];
        mainPath = PrjNodeTreePath(first.find("main.c"), path);
    }
    EditorProject p;
    std::ofstream(p.dir + "/.demo.tv_prj")
        << "[Geometry]\nprj.geometry = 640x480+20+20\n\n[Project Options]\n1 = -le -sb\n\n[Viewed Nodes]\n1 = "
        << mainPath << "\n";
    unlink((p.dir + "/main.c").c_str());
    mkdir((p.dir + "/main.c").c_str(), 0755);
    prjMessageProc = recordMessage;
    ProjectWindow *w = nullptr;
    // The editor's refusal is shown to the user.
    std::string shown = tvtDialogDuring([&] {
        w = PrjOpenProject(xjtTopLevel, (p.dir + "/demo.mak").c_str(), nullptr, nullptr, nullptr, False, nullptr,
                           nullptr, PRJ_OPEN_PATH, nullptr, nullptr, False);
        pump(1500);
    });
    ASSERT_TRUE(w) << (messages.empty() ? "" : messages[0]);
    p.window = w;
    EXPECT_NE(shown.find("Is a directory"), std::string::npos) << shown;
    NodeItem *mainC = p.find("main.c");
    ASSERT_TRUE(mainC);
    EXPECT_EQ(PrjNodeGetEditor(mainC), 0);
    EXPECT_EQ(PrjNodeGetEditorFlags(mainC), 0);
    PrjShowNodeInfo(mainC, True);
    EXPECT_FALSE(mapped(editMark(w)));
}

TEST(ProjectEditor, EditorsOfTheLastSessionComeBackAtLoad)
{
    std::string mainPath, utilPath;
    {
        EditorProject first;
        first.open();
        char path[PRJ_PATH_MAX];
        mainPath = PrjNodeTreePath(first.find("main.c"), path);
        utilPath = PrjNodeTreePath(first.find("util.c"), path);
    }
    // The project opened as the projects manager opens it, with a state
    // file that lists an edited and a viewed node and one that is gone.
    EditorProject p;
    std::ofstream(p.dir + "/.demo.tv_prj")
        << "[Geometry]\nprj.geometry = 640x480+20+20\n\n[Project Options]\n1 = -le\n\n[Edited Nodes]\n1 = "
        << mainPath << "\n\n[Viewed Nodes]\n1 = " << utilPath << ",/no/such/node\n";
    prjMessageProc = recordMessage;
    ProjectWindow *w = PrjOpenProject(xjtTopLevel, (p.dir + "/demo.mak").c_str(), nullptr, nullptr, nullptr, False,
                                      nullptr, nullptr, PRJ_OPEN_PATH, nullptr, nullptr, False);
    ASSERT_TRUE(w) << (messages.empty() ? "" : messages[0]);
    p.window = w;
    ASSERT_NE(w->originator, 0);
    EXPECT_EQ(w->pendingEditors, 0);
    EXPECT_EQ(w->loading & PRJ_LOADING_EDITORS, 0);
    EXPECT_EQ(w->editorRestoreCount, 0);
    NodeItem *mainC = p.find("main.c"), *util = p.find("util.c");
    EXPECT_NE(PrjNodeGetEditor(mainC), 0);
    EXPECT_TRUE(PrjNodeGetDeskItem(mainC));
    EXPECT_NE(PrjNodeGetEditor(util), 0);
    EXPECT_FALSE(PrjNodeGetDeskItem(util));
    Window editor = p.editorWindow("Editor [demo]: main.c ");
    EXPECT_NE(editor, (Window)None);
    EXPECT_NE(p.editorWindow("Viewer [demo]: util.c "), (Window)None);
    p.screenshot(DefaultRootWindow(p.dpy), "prjed_reopened_at_load");
    // Applied entries are cleared; the one naming no node stays.
    EXPECT_EQ(w->view->editedCount, 0);
    ASSERT_EQ(w->view->viewedCount, 2);
    EXPECT_FALSE(w->view->viewedNodes[0].path);
    EXPECT_STREQ(w->view->viewedNodes[1].path, "/no/such/node");
}

// What the user left open comes back: the state file written at close
// lists the edited and the viewed nodes of the editors open then, and the
// project opened again (its options as they were) reopens them.
TEST(ProjectEditor, EditorsOpenAtCloseComeBackAtTheNextOpen)
{
    EditorProject p;
    p.open();
    ProjectWindow *w = p.window;
    NodeItem *mainC = p.find("main.c"), *util = p.find("util.c");
    ASSERT_TRUE(mainC && util);
    p.select(mainC);
    p.pickAction("Edit Text");
    ASSERT_NE(p.editorWindow("Editor [demo]: main.c "), (Window)None);
    p.select(util);
    p.pickAction("View Text");
    ASSERT_NE(p.editorWindow("Viewer [demo]: util.c "), (Window)None);
    PrjWriteStateFile(w);
    std::ifstream in(p.dir + "/.demo.tv_prj");
    std::string state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One entry each (sources that are targets of the model by their unique
    // identifier).
    EXPECT_NE(state.find("[Edited Nodes]\n1 = "), std::string::npos) << state;
    EXPECT_NE(state.find("[Viewed Nodes]\n1 = "), std::string::npos) << state;
    EXPECT_NE(state.find("-le"), std::string::npos) << "reopening editors is on by default\n" << state;
    p.close();
    pumpUntil(5000, [] { return false; });

    prjMessageProc = recordMessage;
    ProjectWindow *again = PrjOpenProject(xjtTopLevel, (p.dir + "/demo.mak").c_str(), nullptr, nullptr, nullptr,
                                          False, nullptr, nullptr, PRJ_OPEN_PATH, nullptr, nullptr, False);
    ASSERT_TRUE(again) << (messages.empty() ? "" : messages[0]);
    p.window = again;
    EXPECT_NE(PrjNodeGetEditor(p.find("main.c")), 0);
    EXPECT_TRUE(PrjNodeGetDeskItem(p.find("main.c")));
    EXPECT_NE(PrjNodeGetEditor(p.find("util.c")), 0);
    EXPECT_NE(p.editorWindow("Editor [demo]: main.c "), (Window)None);
    EXPECT_NE(p.editorWindow("Viewer [demo]: util.c "), (Window)None);
}

TEST(ProjectEditor, ActionsMenuPickRunsTheProjectCommand)
{
    EditorProject p;
    p.open();
    ProjectWindow *w = p.window;
    NodeItem *mainC = p.find("main.c");
    ASSERT_TRUE(mainC);
    p.select(mainC);
    PrjEditNode(w->w.shell, mainC);
    Window editor = p.editorWindow("Editor [demo]: main.c ");
    ASSERT_NE(editor, (Window)None);
    pump(300);
    // Alt+A posts the Actions menu, M picks "&Make target(F5)".
    TvtClick(p.dpy, editor, 100, 100);
    TvtKey(p.dpy, "a", "Alt_L");
    pump(300);
    XSync(p.dpy, False);
    p.screenshot(DefaultRootWindow(p.dpy), "prjed_actions_menu");
    TvtKey(p.dpy, "m");
    ASSERT_TRUE(pumpUntil(8000, [&] { return w->logWindow && w->logWindow->currentPage; }))
        << "Make target ran nothing";
    std::string command = w->logWindow->currentPage->command ? w->logWindow->currentPage->command : "";
    EXPECT_NE(command.find("make"), std::string::npos) << command;
    // The target of main.c: its object file.
    EXPECT_NE(command.find("main.o"), std::string::npos) << command;
    EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST(ProjectEditor, ActionItemTextsAndMessages)
{
    struct Case {
        const char *text;
        int number;
    } cases[] = {
        {"Make node", 1},    {"Make target", 2},      {"Run target", 3},       {"Run target(F6)", -1},
        {"Debug target", 4}, {"Node Properties", 7},  {"Search/Replace Tool", 9}, {"Unreserve", 12},
        {"&Unreserve", -1},  {"Make", -1},            {"", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrjActionItemIndex(c.text), c.number) << c.text;

    EditorProject p;
    p.open();
    ProjectWindow *w = p.window;
    NodeItem *mainC = p.find("main.c");
    PrjEditNode(w->w.shell, mainC);
    int id = PrjNodeGetEditor(mainC);
    ASSERT_NE(id, 0);

    // Editor errors: one dialog at a time; once switched off, none, but
    // the busy cursor still ends.
    static int shown;
    static PrjEditorPair *pair;
    PrjToggleDialogProc dialog = prjToggleDialogProc;
    shown = 0;
    pair = PrjNewEditorPair(w, mainC->modelId);
    prjToggleDialogProc = [](Widget, const char *title, const char *text, Boolean *off) -> Boolean {
        shown++;
        EXPECT_STREQ(title, "Editor Error");
        EXPECT_STREQ(text, "disk full");
        PrjNodeEditorReport(pair, EDIT_MESSAGE, 0, strdup("error disk full"));
        *off = True;
        return True;
    };
    PrjNodeEditorReport(pair, EDIT_MESSAGE, id, strdup("error disk full"));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(w->editorErrorsOff);
    PrjNodeEditorReport(pair, EDIT_MESSAGE, id, strdup("error disk full"));
    EXPECT_EQ(shown, 1);

    // Unknown menus and items are internal errors.
    PrjNodeEditorReport(pair, EDIT_MESSAGE, id, strdup("MENU 'Tools' ITEM 'Make'"));
    PrjNodeEditorReport(pair, EDIT_MESSAGE, id, strdup("MENU 'Actions' ITEM 'Bake target'"));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Internal error:\nUnknown menu bar item ^b`Tools'^b\nfrom BREV!");
    EXPECT_EQ(messages[1], "Internal error:\nUnknown pulldown menu item ^b`Bake target'^b\nfrom BREV!");
    PrjFreeEditorPair(pair);

    // "open PATH LINE TEXT" from an editor: the node's editor goes there.
    messages.clear();
    PrjOpenFromEditor(w, ("open " + p.dir + "/util.c 2 look here").c_str());
    NodeItem *util = p.find("util.c");
    EXPECT_NE(PrjNodeGetEditor(util), 0) << "util.c is viewed through its node";
    EXPECT_NE(p.editorWindow("Viewer [demo]: util.c "), (Window)None);

    // A node whose files cannot be read, and a project without editor
    // server, say so.
    std::string stable = p.dir + "/gone.c";
    NodeItem *gone = PrjInsertFileNode(w->w.tree, w->rootNode, util->modelId, "gone.c", stable.c_str(), nullptr);
    ASSERT_TRUE(gone);
    PrjNodeSetEditorState(gone, 0, 0);
    chmod((p.dir + "/util.c").c_str(), 0);
    if (access((p.dir + "/util.c").c_str(), R_OK) != 0) { // not as root
        PrjViewNode(w->w.shell, gone);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("Can't view file for node ^b`gone.c'^b\n", 0), 0u) << messages[0];
    }
    chmod((p.dir + "/util.c").c_str(), 0644);
    messages.clear();
    int originator = w->originator;
    w->originator = 0;
    PrjEditNode(w->w.shell, util);
    w->originator = originator;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Can't connect to Editor Server.\nCheck port number setting.");
    prjToggleDialogProc = dialog;
}

// "reopen" from a node's editor gives the owner's write bit back to the
// file that editor holds, and to no other; an editor that is no longer the
// node's changes nothing.
TEST(ProjectEditor, ReopenGivesWriteBackToTheEditorsOwnFileOnly)
{
    EditorProject p;
    p.open();
    ProjectWindow *w = p.window;
    NodeItem *mainC = p.find("main.c");
    ASSERT_TRUE(mainC);
    PrjEditNode(w->w.shell, mainC);
    int id = PrjNodeGetEditor(mainC);
    ASSERT_NE(id, 0);
    const std::string mainPath = p.dir + "/main.c", utilPath = p.dir + "/util.c";
    auto writable = [](const std::string &path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
    };
    ASSERT_EQ(chmod(mainPath.c_str(), 0444), 0);
    ASSERT_EQ(chmod(utilPath.c_str(), 0444), 0);
    PrjEditorPair *pair = PrjNewEditorPair(w, mainC->modelId);
    PrjNodeEditorReport(pair, EDIT_MESSAGE, id + 1000, strdup("reopen"));
    pump(300);
    EXPECT_FALSE(writable(mainPath)) << "a stale editor's reopen";
    PrjNodeEditorReport(pair, EDIT_MESSAGE, id, strdup("reopen"));
    EXPECT_TRUE(pumpUntil(3000, [&] { return writable(mainPath); }));
    EXPECT_FALSE(writable(utilPath));
    EXPECT_NE(PrjNodeGetEditor(mainC), 0);
    EXPECT_TRUE(messages.empty()) << messages[0];
    PrjFreeEditorPair(pair);
    chmod(utilPath.c_str(), 0644);
}

// "open PATH LINE [TEXT]" from an editor shows the file at that line with a
// bookmark there, with the text or without one.
TEST(ProjectEditor, OpenMessagesGoToTheLineWithABookmark)
{
    EditorProject p;
    p.open();
    std::string notes = p.dir + "/notes.txt";
    std::ofstream(notes) << "one\ntwo\nthree\nfour\nfive\n";
    struct Case {
        std::string message;
        long line;
        std::string bookmark;
    } cases[] = {
        {"open " + notes + " 4", 4, ""},
        {"open " + notes + " 2 look here", 2, "look here"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        PrjOpenFromEditor(p.window, c.message.c_str());
        EditorMarks marks;
        pumpUntil(8000, [&] {
            marks = readEditorMarks(p.dpy, "notes.txt");
            return marks.found && marks.line == c.line && marks.bookmarks.count(c.line);
        });
        EXPECT_EQ(marks.line, c.line);
        ASSERT_TRUE(marks.bookmarks.count(c.line));
        EXPECT_EQ(marks.bookmarks[c.line], c.bookmark);
    }
    EXPECT_TRUE(messages.empty()) << messages[0];
}

// The tree's default action on a source, Return or a double click, opens
// it in the editor as Edit Text does; on a target it opens or closes the
// item.
TEST(ProjectEditor, ReturnOrDoubleClickOnASourceOpensItsEditor)
{
    EditorProject p;
    p.open();
    ProjectWindow *w = p.window;
    NodeItem *mainC = p.find("main.c"), *util = p.find("util.c"), *utilO = p.find("util.o");
    ASSERT_TRUE(mainC && util && utilO);
    XRaiseWindow(p.dpy, XtWindow(w->w.shell));
    p.select(mainC);
    XmProcessTraversal(w->w.tree, XmTRAVERSE_CURRENT);
    pump(100);
    XSetInputFocus(p.dpy, XtWindow(w->w.shell), RevertToPointerRoot, CurrentTime);
    pump(100);
    EXPECT_EQ(PrjNodeGetEditor(mainC), 0) << "a selection alone opens nothing";
    TvtKey(p.dpy, "Return");
    ASSERT_NE(p.editorWindow("Editor [demo]: main.c "), (Window)None) << "Return opened no editor";
    EXPECT_NE(PrjNodeGetEditor(mainC), 0);

    XRaiseWindow(p.dpy, XtWindow(w->w.shell));
    pump(200);
    XRectangle box{};
    ASSERT_TRUE(XmPrjTreeGetItemBox(w->w.tree, util->treeItem, &box));
    Position x = 0, y = 0;
    XtTranslateCoords(w->w.tree, box.x + box.width / 2, box.y + box.height / 2, &x, &y);
    TvtClick(p.dpy, DefaultRootWindow(p.dpy), x, y);
    TvtClick(p.dpy, DefaultRootWindow(p.dpy), x, y);
    ASSERT_NE(p.editorWindow("Editor [demo]: util.c "), (Window)None) << "a double click opened no editor";

    // A target with sources opens and closes.
    int state = XmPrjTreeGetState(w->w.tree, utilO->treeItem);
    XRaiseWindow(p.dpy, XtWindow(w->w.shell));
    pump(200);
    ASSERT_TRUE(XmPrjTreeGetItemBox(w->w.tree, utilO->treeItem, &box));
    XtTranslateCoords(w->w.tree, box.x + box.width / 2, box.y + box.height / 2, &x, &y);
    TvtClick(p.dpy, DefaultRootWindow(p.dpy), x, y);
    TvtClick(p.dpy, DefaultRootWindow(p.dpy), x, y);
    EXPECT_TRUE(pumpUntil(3000, [&] { return XmPrjTreeGetState(w->w.tree, utilO->treeItem) != state; }));
    EXPECT_EQ(PrjNodeGetEditor(utilO), 0);
    EXPECT_TRUE(messages.empty()) << messages[0];
}
