// Opening a project into a project window: what the state file remembers
// comes back (open folders, the selection, reserved files on the desk,
// view areas and geometry), an entry naming a node that no longer exists
// stays for later, and Esc interrupts a long open, while the makefile is
// read or while the tree is filled, leaving no window behind. Closing a
// changed project asks whether to save it.
#include <gtest/gtest.h>

#include <Xm/MainW.h>
#include <Xm/PanedW.h>
#include <Xm/Xm.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjtags.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_writer.h"
#include "prjview.h"
#include "base/checksum.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/paned.h"
#include "widgets/FileSD.h"
#include "widgets/Folder.h"
#include "helper_proc.h"
#include "xtest_support.h"
#include "prj_window_fixture.h"
#include "prjhooks.h"
#include "projectdb/pdb_hooks.h"
#include "toolcnf.h"
#include "../../../testsupport/own_windows.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::vector<std::string> questions, errors;

int answerYes(Widget, const char *, int, const char *text)
{
    questions.push_back(text ? text : "");
    return 1;
}

int recordError(Widget, const char *, int, const char *text)
{
    errors.push_back(text ? text : "");
    return 1;
}

// A main window with a message area: the status line the open reports to.
Widget parentWindow()
{
    static Widget main;
    if (main)
        return main;
    tvtApp();
    Widget shell = XtVaAppCreateShell("opener", "Tarvel", topLevelShellWidgetClass, XtDisplay(xjtTopLevel),
                                      XmNwidth, 300, XmNheight, 80, nullptr);
    main = XmCreateMainWindow(shell, (char *)"main", nullptr, 0);
    Widget message = XjtCreateMessageArea(main);
    XtVaSetValues(main, XmNmessageWindow, message, nullptr);
    XtManageChild(main);
    XtRealizeWidget(shell);
    TvtPump(tvtApp(), 100);
    return main;
}

std::string run(const std::string &command)
{
    EXPECT_EQ(system(command.c_str()), 0) << command;
    return command;
}

struct Scratch {
    std::string dir;
    Scratch()
    {
        char tmpl[] = "/tmp/prjopen.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch()
    {
        if (chdir("/tmp") != 0) {
        }
        run("rm -rf '" + dir + "'");
    }
};

ProjectWindow *open(const std::string &file)
{
    questions.clear();
    errors.clear();
    prjConditProc = answerYes;
    prjMessageProc = recordError;
    return PrjOpenProject(parentWindow(), file.c_str(), nullptr, nullptr, nullptr, False, nullptr, nullptr,
                          PRJ_OPEN_PATH, nullptr, nullptr, False);
}

void closeWindow(ProjectWindow *window)
{
    if (window && PrjCheckWindowRecord(window, False))
        PrjCloseProject(window);
    TvtPump(tvtApp(), 200);
}

using prjtest::nodeLabelled;

std::string readText(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Labels of the desk's items.
std::set<std::string> deskLabels(Widget desk)
{
    std::set<std::string> labels;
    char **list = nullptr;
    int count = XmPrjDeskGetLabelList(desk, &list);
    for (int i = 0; i < count; i++) {
        labels.insert(list[i] ? list[i] : "");
    }
    XtFree(reinterpret_cast<char *>(list));
    return labels;
}

// Top-level windows titled "Tarvel [NAME]" of this test.
int projectShells(const char *name)
{
    Display *dpy = XtDisplay(xjtTopLevel);
    std::string title = std::string("Tarvel [") + name + "]";
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    int found = 0;
    TvtIgnoreXErrors quiet(dpy); // another program's window may go meanwhile
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; i++) {
            char *text = nullptr;
            if (XFetchName(dpy, children[i], &text) && text) {
                XWindowAttributes a;
                if (title == text && XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                    TvtOwnWindow(dpy, children[i]))
                    found++;
                XFree(text);
            }
        }
        XFree(children);
    }
    return found;
}

} // namespace

TEST(ProjectOpen, StateFileBringsBackFoldersSelectionDeskAndViewAreas)
{
    Scratch scratch;
    run("cp -r " TARVEL_TEST_SOURCE_DIR "/fixtures/cproj/. '" + scratch.dir + "'");
    // Position paths count from the root folder: 1.1.3 is the program
    // "app", 1.1.5 the object src/main.o. The reserved source's folder and
    // a folder that is gone are named by tree path.
    std::ofstream(scratch.dir + "/.app.tv_prj")
        << "[Geometry]\n"
           "prj.geometry = 700x560+30+40\n"
           "prj.tree_selected = 1.1.5\n"
           "prj.views.orientation = vertical\n"
           "prj.views.current = 2\n"
           "[View Areas]\n"
           "1 = current_tab=1, size=300\n"
           "2 = current_tab=2, size=160\n"
           "[Opened Items]\n"
           "1 = 1.1,1.1.3,/gone/folder\n"
           "[Reserved Nodes]\n"
           "1 = /src/main.o/src/main.c\n"
           "[Make Parameters]\n"
           "/src/main.o/src/main.c = -k;V=a\\;b\n"
           "/gone/file = -n\n";
    ProjectWindow *window = open(scratch.dir + "/app.mak");
    ASSERT_TRUE(window) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(errors.empty()) << errors[0];

    Widget tree = window->w.tree;
    NodeItem *app = nodeLabelled(window, "app"), *mainObject = nullptr;
    for (t_node *item = window->rootNode ? window->rootNode->treeItem->first_child : nullptr; item;
         item = item->next_sibling)
        if (NodeItem *n = PrjNodeOfItem(item); n && n->label && !strcmp(n->label, "src/main.o"))
            mainObject = n;
    ASSERT_TRUE(app && mainObject && window->rootNode);
    EXPECT_EQ(XmPrjTreeGetState(tree, window->rootNode->treeItem), XmSLAM_OPEN);
    EXPECT_EQ(XmPrjTreeGetState(tree, app->treeItem), XmSLAM_OPEN);
    EXPECT_NE(XmPrjTreeGetState(tree, mainObject->treeItem), XmSLAM_OPEN);
    EXPECT_EQ(XmPrjTreeGetSelectedItem(tree), mainObject->treeItem);
    // The entry of the missing folder waits; the applied ones are gone.
    std::vector<std::string> left;
    for (int i = 0; i < window->view->openedCount; i++)
        if (window->view->openedItems[i])
            left.push_back(window->view->openedItems[i]);
    EXPECT_EQ(left, std::vector<std::string>{"/gone/folder"});

    // The reserved source is on the desk and linked to its entry.
    NodeItem *source = nodeLabelled(window, "src/main.c");
    ASSERT_TRUE(source);
    EXPECT_TRUE(PrjNodeGetDeskItem(source));
    EXPECT_TRUE(PrjNodeGetReservedLink(source));
    EXPECT_EQ(deskLabels(window->w.desk), std::set<std::string>{"src/main.c"});
    // Its make parameters are its own now, in their order.
    std::vector<std::string> params;
    for (l_node *n = PrjNodeGetMakeParams(source) ? PrjNodeGetMakeParams(source)->head : nullptr; n; n = n->next)
        params.push_back(static_cast<char *>(n->data));
    EXPECT_EQ(params, (std::vector<std::string>{"-k", "V=a;b"}));

    // Two view areas, stacked, with their pages; the desk area is current.
    WidgetList panes = nullptr;
    int count = XjtGetPanedWindowPanes(window->w.viewsPane, &panes, True);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(XmFolderGetPageNumberByFolderId(panes[0], XmFolderGetActivePage(panes[0])), 1);
    EXPECT_EQ(XmFolderGetPageNumberByFolderId(panes[1], XmFolderGetActivePage(panes[1])), 2);
    unsigned char orientation = 0;
    XtVaGetValues(window->w.viewsPane, XmNorientation, &orientation, nullptr);
    EXPECT_EQ(orientation, XmVERTICAL);
    EXPECT_TRUE(window->w.currentView && XtIsSubclass(window->w.currentView, xmPrjDeskWidgetClass) &&
                PrjFindFolderWidget(window->w.currentView) == panes[1]);
    XtFree(reinterpret_cast<char *>(panes));
    Dimension width = 0, height = 0;
    XtVaGetValues(window->w.shell, XmNwidth, &width, XmNheight, &height, nullptr);
    EXPECT_EQ(width, 700);
    EXPECT_EQ(height, 560);
    EXPECT_TRUE(window->visible);
    TvtPump(tvtApp(), 300);
    TvtScreenshot(XtDisplay(window->w.shell), XtWindow(window->w.shell), "prj_open_restored");

    // Closing writes the state back: the same folders open, the same
    // reserved file and parameters (a target's by its
    // unique identifier), the parameters no node took kept.
    char unique[32];
    snprintf(unique, sizeof unique, "\n%x = -k;V=a\\;b\n", PdbGetUniqueId(window->model, source->modelId));
    closeWindow(window);
    std::ifstream in(scratch.dir + "/.app.tv_prj");
    std::string state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(state.find("/src/main.o/src/main.c"), std::string::npos) << state;
    // (Read by position, written by tree path.)
    EXPECT_NE(state.find("\n1 = /,/app\n"), std::string::npos) << state;
    EXPECT_NE(state.find("prj.tree_selected = /src/main.o\n"), std::string::npos) << state;
    EXPECT_NE(state.find(unique), std::string::npos) << unique << state;
    EXPECT_NE(state.find("/gone/file = -n\n"), std::string::npos) << state;
}

// The child of PARENT's tree item labelled LABEL.
NodeItem *childLabelled(NodeItem *parent, const char *label)
{
    for (t_node *item = parent && parent->treeItem ? parent->treeItem->first_child : nullptr; item;
         item = item->next_sibling)
        if (NodeItem *n = PrjNodeOfItem(item); n && n->label && !strcmp(n->label, label))
            return n;
    return nullptr;
}

TEST(ProjectOpen, FoldersAndSelectionComeBackByNodeAfterAFileWasAdded)
{
    // The state names the open folders and the current node; a target
    // added before them in the makefile moves them down the tree, and the
    // next open still opens and selects the same nodes.
    Scratch scratch;
    run("cp -r " TARVEL_TEST_SOURCE_DIR "/fixtures/cproj/. '" + scratch.dir + "'");
    ProjectWindow *first = open(scratch.dir + "/app.mak");
    ASSERT_TRUE(first) << (errors.empty() ? "" : errors[0]);
    NodeItem *library = childLabelled(first->rootNode, "libutil.a"), *app = childLabelled(first->rootNode, "app");
    ASSERT_TRUE(library && app);
    XmPrjTreeChangeState(first->w.tree, library->treeItem, XmSLAM_OPEN);
    NodeItem *objects = childLabelled(library, "LIBOBJS");
    ASSERT_TRUE(objects);
    XmPrjTreeChangeState(first->w.tree, app->treeItem, XmSLAM_CLOSE);
    XmPrjTreeSetNode(first->w.tree, objects->treeItem);
    closeWindow(first);

    std::string makefile = readText(scratch.dir + "/app.mak");
    size_t at = makefile.find("app: ");
    ASSERT_NE(at, std::string::npos);
    makefile.insert(at, "tool: src/tool.o\n\t$(CC) -o tool src/tool.o\n\nsrc/tool.o: src/tool.c\n\t$(CC) -c src/tool.c "
                        "-o src/tool.o\n\n");
    std::ofstream(scratch.dir + "/app.mak") << makefile;
    std::ofstream(scratch.dir + "/src/tool.c") << "int main(void) { return 0; }\n";

    ProjectWindow *second = open(scratch.dir + "/app.mak");
    ASSERT_TRUE(second) << (errors.empty() ? "" : errors[0]);
    Widget tree = second->w.tree;
    NodeItem *libraryAgain = childLabelled(second->rootNode, "libutil.a");
    NodeItem *appAgain = childLabelled(second->rootNode, "app"), *tool = childLabelled(second->rootNode, "tool");
    ASSERT_TRUE(libraryAgain && appAgain && tool);
    std::string state = readText(scratch.dir + "/.app.tv_prj");
    EXPECT_EQ(XmPrjTreeGetState(tree, libraryAgain->treeItem), XmSLAM_OPEN) << state;
    EXPECT_NE(XmPrjTreeGetState(tree, appAgain->treeItem), XmSLAM_OPEN);
    EXPECT_NE(XmPrjTreeGetState(tree, tool->treeItem), XmSLAM_OPEN);
    NodeItem *selected = PrjNodeOfItem(XmPrjTreeGetSelectedItem(tree));
    ASSERT_TRUE(selected);
    EXPECT_STREQ(selected->label, "LIBOBJS");
    EXPECT_EQ(PrjNodeOfItem(selected->treeItem->parent), libraryAgain);
    EXPECT_EQ(second->currentNode, selected);
    closeWindow(second);
}

// The view area of a window's current view, as a 1-based pane number (0:
// none).
int currentArea(ProjectWindow *window)
{
    WidgetList panes = nullptr;
    int count = XjtGetPanedWindowPanes(window->w.viewsPane, &panes, True), found = 0;
    for (int i = 0; i < count; i++)
        if (PrjFindFolderWidget(window->w.currentView) == panes[i])
            found = i + 1;
    XtFree(reinterpret_cast<char *>(panes));
    return found;
}

TEST(ProjectOpen, TheViewMadeCurrentIsCurrentAgainAfterReopening)
{
    // The second view area shows the tree, the desk or the disk; a click
    // into its view makes it current; closing writes that, and the next
    // open makes the same view current again.
    struct Case {
        int tab;
        WidgetClass kind;
    } cases[] = {{1, xmPrjTreeWidgetClass}, {2, xmPrjDeskWidgetClass}, {3, xmFileSelectionDeskWidgetClass}};
    for (const Case &c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.tab));
        Scratch scratch;
        run("cp -r " TARVEL_TEST_SOURCE_DIR "/fixtures/cproj/. '" + scratch.dir + "'");
        std::ofstream(scratch.dir + "/.app.tv_prj")
            << "[Geometry]\nprj.geometry = 640x560+30+40\nprj.views.orientation = vertical\nprj.views.current = 1\n"
               "[View Areas]\n1 = current_tab=1, size=250\n2 = current_tab="
            << c.tab << ", size=250\n";
        ProjectWindow *window = open(scratch.dir + "/app.mak");
        ASSERT_TRUE(window);
        TvtPump(tvtApp(), 300);
        EXPECT_EQ(currentArea(window), 1);
        WidgetList panes = nullptr;
        ASSERT_EQ(XjtGetPanedWindowPanes(window->w.viewsPane, &panes, True), 2);
        Widget second = panes[1];
        XtFree(reinterpret_cast<char *>(panes));
        Widget focus = nullptr, view = PrjActiveView(second, &focus);
        ASSERT_TRUE(view && focus && XtIsSubclass(view, c.kind));
        TvtClick(XtDisplay(focus), XtWindow(focus), focus->core.width / 2, focus->core.height - 8);
        TvtPump(tvtApp(), 300);
        EXPECT_EQ(currentArea(window), 2);
        EXPECT_EQ(window->w.currentView, view);
        closeWindow(window);
        std::ifstream in(scratch.dir + "/.app.tv_prj");
        std::string state((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(state.find("prj.views.current = 2\n"), std::string::npos) << state;

        window = open(scratch.dir + "/app.mak");
        ASSERT_TRUE(window);
        TvtPump(tvtApp(), 300);
        EXPECT_EQ(currentArea(window), 2);
        EXPECT_TRUE(window->w.currentView && XtIsSubclass(window->w.currentView, c.kind));
        closeWindow(window);
    }
}

namespace {

// The place of the window manager's frame around SHELL (root coordinates)
// and the shell's size.
XRectangle framePlace(Widget shell)
{
    Display *dpy = XtDisplay(shell);
    Window w = XtWindow(shell), root = None, parent = None, *kids = nullptr;
    unsigned n = 0;
    XSync(dpy, False);
    while (XQueryTree(dpy, w, &root, &parent, &kids, &n) && parent != root) {
        XFree(kids);
        w = parent;
    }
    XFree(kids);
    XWindowAttributes a{};
    XGetWindowAttributes(dpy, w, &a);
    return XRectangle{short(a.x), short(a.y), shell->core.width, shell->core.height};
}

// Whether the view areas reach down to the status area and across to the
// drop-site bar: the panes fill the window.
bool panesFill(ProjectWindow *window)
{
    Widget views = window->w.viewsPane;
    Widget form = XtParent(views);
    return views->core.height + 8 >= form->core.height && views->core.width > form->core.width / 2;
}

} // namespace

// Under a window manager, a project opened again stands where it was left
// (the frame's place is kept, not the place inside the decoration, which
// would move it down and right at every reopen), with its panes filling it.
TEST(ProjectOpen, ReopenedWindowKeepsItsPlaceUnderAWindowManager)
{
    std::string wm = TvtStartWindowManager(XtDisplay(parentWindow()));
    ASSERT_TRUE(wm.empty()) << wm;
    struct StopAtEnd {
        ~StopAtEnd() { TvtStopWindowManager(XtDisplay(parentWindow())); }
    } stopAtEnd;
    Scratch scratch;
    run("cp -r " TARVEL_TEST_SOURCE_DIR "/fixtures/cproj/. '" + scratch.dir + "'");
    std::ofstream(scratch.dir + "/.app.tv_prj") << "[Geometry]\nprj.geometry = 660x540+90+70\n";
    XRectangle first{};
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("open " + std::to_string(round + 1));
        ProjectWindow *window = open(scratch.dir + "/app.mak");
        ASSERT_TRUE(window);
        TvtPumpUntil(tvtApp(), 3000, [](void *w) {
            XWindowAttributes a;
            Widget s = static_cast<ProjectWindow *>(w)->w.shell;
            return XGetWindowAttributes(XtDisplay(s), XtWindow(s), &a) && a.map_state == IsViewable;
        }, window);
        TvtPump(tvtApp(), 400);
        XRectangle place = framePlace(window->w.shell);
        if (round == 0) {
            first = place;
            EXPECT_EQ(place.x, 90);
            EXPECT_EQ(place.y, 70);
            TvtScreenshot(XtDisplay(xjtTopLevel), DefaultRootWindow(XtDisplay(xjtTopLevel)), "prj_reopen_place");
        } else {
            EXPECT_EQ(place.x, first.x);
            EXPECT_EQ(place.y, first.y);
        }
        EXPECT_EQ(place.width, first.width);
        EXPECT_EQ(place.height, first.height);
        EXPECT_TRUE(panesFill(window)) << "views " << window->w.viewsPane->core.width << "x"
                                       << window->w.viewsPane->core.height << " in "
                                       << XtParent(window->w.viewsPane)->core.width << "x"
                                       << XtParent(window->w.viewsPane)->core.height;
        closeWindow(window);
    }
    std::string state = readText(scratch.dir + "/.app.tv_prj");
    EXPECT_NE(state.find("prj.geometry = 660x540+90+70\n"), std::string::npos) << state;
}

TEST(ProjectOpen, SecondOpenFindsTheProjectRewrittenAndWithoutState)
{
    // A plain makefile opens as it is: nothing is written beside it. Saved,
    // it is rewritten with annotations (its original kept, which the model
    // tells once); opened again it reads as a project of its own, with the
    // root folder closed when no state says otherwise.
    Scratch scratch;
    run("cp -r " TARVEL_TEST_SOURCE_DIR "/fixtures/cproj/. '" + scratch.dir + "'");
    std::string plain = readText(scratch.dir + "/app.mak");
    ProjectWindow *first = open(scratch.dir + "/app.mak");
    ASSERT_TRUE(first);
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(readText(scratch.dir + "/app.mak"), plain);
    EXPECT_NE(access((scratch.dir + "/app.wrk").c_str(), F_OK), 0);
    ASSERT_TRUE(first->rootNode);
    EXPECT_EQ(XmPrjTreeGetState(first->w.tree, first->rootNode->treeItem), XmSLAM_OPEN);
    ASSERT_EQ(PrjSaveProject(first), 0);
    EXPECT_EQ(questions.size(), 1u);
    questions.clear();
    closeWindow(first);
    EXPECT_EQ(readText(scratch.dir + "/app.mak.orig"), plain);
    unlink((scratch.dir + "/.app.tv_prj").c_str());

    ProjectWindow *second = open(scratch.dir + "/app.mak");
    ASSERT_TRUE(second);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(nodeLabelled(second, "libutil.a"));
    EXPECT_NE(XmPrjTreeGetState(second->w.tree, second->rootNode->treeItem), XmSLAM_OPEN);
    closeWindow(second);
}

// A project large enough that the open takes a while.
std::string bigProject(const std::string &dir, int targets)
{
    std::string path = dir + "/big.mak";
    std::ofstream out(path);
    out << "CC = gcc\nall:";
    for (int i = 0; i < targets; i++)
        out << " t" << i << ".o";
    out << "\n\n";
    for (int i = 0; i < targets; i++)
        out << "t" << i << ".o: t" << i << ".c t" << (i % 50) << ".h\n\t$(CC) -c t" << i << ".c\n\n";
    out.close();
    // The original is kept already: no notice about the rewrite.
    run("cp '" + path + "' '" + path + ".orig'");
    return path;
}

struct EscWhen {
    const char *status; // sent once the status line shows this
    bool sent = false;
};

// Sends Esc to the input-only window once the status line shows the
// phase, then looks again in 2 ms.
void sendEscWhen(XtPointer closure, XtIntervalId *)
{
    auto *when = static_cast<EscWhen *>(closure);
    char *text = XjtGetShortHelp(parentWindow());
    bool now = text && strstr(text, when->status);
    XtFree(text);
    Display *dpy = XtDisplay(parentWindow());
    if (now && prjLoadInterruptible) {
        XEvent event{};
        event.xkey.type = KeyPress;
        event.xkey.display = dpy;
        event.xkey.window = prjAppInputBlocker;
        event.xkey.root = DefaultRootWindow(dpy);
        event.xkey.keycode = XKeysymToKeycode(dpy, XK_Escape);
        event.xkey.same_screen = True;
        XSendEvent(dpy, prjAppInputBlocker, False, KeyPressMask, &event);
        XFlush(dpy);
        when->sent = true;
        return;
    }
    XtAppAddTimeOut(tvtApp(), 2, sendEscWhen, closure);
}

TEST(ProjectOpen, EscInterruptsParsingAndFillingAndLeavesNothing)
{
    Widget parent = parentWindow();
    // An input-only window of our own, so that the test can address it.
    Display *dpy = XtDisplay(parent);
    XSetWindowAttributes attrs;
    attrs.event_mask = KeyPressMask;
    attrs.override_redirect = True;
    prjAppInputBlocker = XCreateWindow(dpy, DefaultRootWindow(dpy), 0, 0, 50, 50, 0, 0, InputOnly, CopyFromParent,
                                       CWEventMask | CWOverrideRedirect, &attrs);
    Scratch scratch;
    std::string file = bigProject(scratch.dir, 3000);
    for (const char *phase : {"Parsing", "Adding nodes"}) {
        EscWhen when{phase};
        XtIntervalId timer = XtAppAddTimeOut(tvtApp(), 0, sendEscWhen, &when);
        ProjectWindow *window = open(file);
        if (!when.sent)
            XtRemoveTimeOut(timer);
        EXPECT_TRUE(when.sent) << phase << ": the open ended before Esc";
        EXPECT_EQ(window, nullptr) << phase;
        EXPECT_EQ(questions, std::vector<std::string>{"Do you want to interrupt project loading?"}) << phase;
        EXPECT_TRUE(errors.empty()) << phase << ": " << errors[0];
        EXPECT_FALSE(prjLoadInterruptible);
        TvtPump(tvtApp(), 200);
        EXPECT_EQ(projectShells("big"), 0) << phase;
        XWindowAttributes a;
        XGetWindowAttributes(dpy, prjAppInputBlocker, &a);
        EXPECT_EQ(a.map_state, IsUnmapped) << phase;
        if (window)
            closeWindow(window);
    }
    XDestroyWindow(dpy, prjAppInputBlocker);
    prjAppInputBlocker = 0;
}

namespace {

IDECfgTool *tool(const char *name, const char *stdMacro, const char *command, bool compulsory)
{
    auto *t = reinterpret_cast<IDECfgTool *>(XtCalloc(1, sizeof(IDECfgTool)));
    t->owner = t;
    t->name = XtNewString(name);
    t->stdMacro = stdMacro ? XtNewString(stdMacro) : nullptr;
    t->command = XtNewString(command);
    t->compulsory = compulsory ? 1 : 0;
    return t;
}

IDECfgTool **configured;
int configuredCount;

} // namespace

TEST(ProjectOpen, ToolsFollowTheMakefile)
{
    // A compulsory checker, two compilers with the standard macro CC (the
    // second depending on the linker), the linker.
    static IDECfgTool *tools[4] = {tool("LINT", nullptr, "lint", true), tool("CC", "CC", "cc", false),
                                   tool("GCC", "CC", "gcc", false), tool("LD", "LD", "ld", false)};
    tools[2]->dependTools = &tools[3];
    tools[2]->dependCount = 1;
    configured = tools;
    configuredCount = 4;
    prjConfiguredToolsProc = [](int *count) {
        *count = configuredCount;
        return configured;
    };
    struct Case {
        const char *makefile;
        std::vector<std::string> tools;
        const char *defined; // a tool macro the open adds to the project
    } cases[] = {
        // The compiler whose command CC names, and what it depends on.
        {"CC = gcc\nall: a.o\n", {"LINT", "GCC", "LD"}, "LD"},
        // Named tools win; unknown names are skipped.
        {"IDE_PROJECT_TOOLS = CC NOPE\nCC = gcc\nall: a.o\n", {"LINT", "CC"}, "LINT"},
        // No compiler macro: only the compulsory tool.
        {"all: a.o\n", {"LINT"}, "LINT"},
    };
    for (const Case &c : cases) {
        Scratch scratch;
        std::ofstream(scratch.dir + "/p.mak") << c.makefile;
        prjConditProc = answerYes;
        prjMessageProc = recordError;
        ProjectWindow *window = PrjLoadProject(parentWindow(), (scratch.dir + "/p.mak").c_str(), nullptr, nullptr,
                                               nullptr, False, nullptr, nullptr, False);
        ASSERT_TRUE(window) << c.makefile;
        std::vector<std::string> names;
        for (int i = 0; i < window->toolCount; i++)
            names.push_back(window->tools[i]->name);
        EXPECT_EQ(names, c.tools) << c.makefile;
        char *value = PdbGetMacroValue(window->model, c.defined, 0);
        EXPECT_TRUE(value && *value) << c.makefile << ": " << c.defined << " not defined";
        free(value);
        EXPECT_TRUE(window->state & PRJ_CHANGED) << c.makefile;
        PrjReleaseWindowRecord(parentWindow(), window);
        TvtPump(tvtApp(), 50);
    }
    prjConfiguredToolsProc = nullptr;
    for (IDECfgTool *t : tools) {
        t->dependTools = nullptr;
        t->dependCount = 0;
        IDECfgFreeTool(t);
    }
}

// A reserved file under revision control keeps its desk item only while its
// working copy is the one that was reserved (same MD5) or it is checked
// out; otherwise the reservation goes.
TEST(ProjectOpen, ReservedFilesUnderRevisionControlKeepTheirReservationOnlyWhenUnchanged)
{
    Scratch scratch;
    run("cp -r " TARVEL_TEST_SOURCE_DIR "/fixtures/cproj/. '" + scratch.dir + "'");
    ProjectWindow *window = open(scratch.dir + "/app.mak");
    ASSERT_TRUE(window);
    NodeItem *source = nodeLabelled(window, "src/main.c");
    ASSERT_TRUE(source);
    char treePath[PRJ_PATH_MAX], working[PRJ_PATH_MAX];
    PrjNodeTreePath(source, treePath);
    unsigned char digest[16] = {0};
    {
        FILE *f = fopen(PrjNodeWorkingPath(working, source), "rb");
        ASSERT_TRUE(f);
        ASSERT_EQ(md5_stream(f, digest), 0);
        fclose(f);
    }
    unsigned char other[16];
    memcpy(other, digest, 16);
    other[0] ^= 0xff;
    struct Case {
        const char *what;
        const unsigned char *cksum;
        unsigned status;
        bool onDesk;
    } cases[] = {
        {"unchanged working copy", digest, 0, true},
        {"changed working copy", other, 0, false},
        {"locked by another user", digest, 0x400, false},
        {"checked out", other, 0x800, true},
    };
    for (const Case &c : cases) {
        ProjectViewState *view = window->view;
        view->reserved = reinterpret_cast<ReservedFile *>(XtCalloc(1, sizeof(ReservedFile)));
        view->reservedCount = 1;
        view->reserved[0].path = XtNewString(treePath);
        memcpy(view->reserved[0].cksum, c.cksum, 16);
        view->reserved[0].flags = PRJ_RESERVED_DIGEST;
        auto *info = reinterpret_cast<NodeRcInfo *>(XtCalloc(1, sizeof(NodeRcInfo)));
        info->status = c.status;
        PrjNodeSetRcInfo(source, info);

        PrjCheckWorkingFile(source, treePath);
        EXPECT_EQ(PrjNodeGetDeskItem(source) != nullptr, c.onDesk) << c.what;
        EXPECT_EQ(view->reserved[0].path != nullptr, c.onDesk) << c.what << ": the reservation";
        EXPECT_EQ(deskLabels(window->w.desk).size(), c.onDesk ? 1u : 0u) << c.what;

        // Off the desk again for the next case.
        if (XtPointer item = PrjNodeGetDeskItem(source)) {
            PrjNodeSetDeskItem(source, reinterpret_cast<XtPointer>(1));
            XmPrjDeskDeleteItem(window->w.desk, static_cast<l_node *>(item));
        }
        PrjNodeSetReservedLink(source, reinterpret_cast<ReservedFile *>(1));
        PrjNodeSetRcInfo(source, nullptr);
        PrjClearReservedList(window);
    }
    closeWindow(window);
}

// Closing a project with unsaved changes asks first: Yes saves it, No
// drops the changes, Cancel keeps the window open, and so does a save that
// fails. An unchanged project closes without a question.
TEST(ProjectClose, ChangedProjectAsksWhetherToSaveIt)
{
    struct Case {
        bool changed;
        const char *button; // pressed in the question
        bool failingSave;   // the makefile's place is taken by a directory
        int result;
        bool saved;
    } cases[] = {
        {true, "Yes", false, 1, true},   {true, "No", false, 1, false}, {true, "Cancel", false, 0, false},
        {false, nullptr, false, 1, false}, {true, "Yes", true, 0, false},
    };
    for (const Case &c : cases) {
        std::string label = std::string(c.button ? c.button : "unchanged") + (c.failingSave ? ", failing save" : "");
        Scratch scratch;
        run("cp -r " TARVEL_TEST_SOURCE_DIR "/fixtures/cproj/. '" + scratch.dir + "'");
        std::string file = scratch.dir + "/app.mak";
        run("cp '" + file + "' '" + file + ".orig'");
        ProjectWindow *window = open(file);
        ASSERT_TRUE(window) << label;
        window->state &= (unsigned char)~PRJ_CHANGED;
        if (c.changed) {
            PdbSetMacro(window->model, "ADDED_BY_CLOSE_TEST", "1");
            window->state |= PRJ_CHANGED;
        }
        if (c.failingSave)
            run("rm '" + file + "' && mkdir -p '" + file + "/kept'");
        errors.clear();
        std::string title, text;
        std::vector<std::string> labels;
        TvtDialogAnswer answer([&](Widget d) {
            title = tvtDialogTitle(d);
            std::vector<TvtShown> shown;
            tvtCollect(d, shown);
            for (const TvtShown &s : shown)
                text += s.text;
            std::vector<Widget> buttons;
            tvtButtons(d, buttons);
            Widget press = nullptr;
            for (Widget b : buttons) {
                labels.push_back(tvtLabelText(b));
                if (c.button && labels.back() == c.button)
                    press = b;
            }
            if (c.failingSave)
                TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_close_question");
            if (press)
                tvtClickWidget(press);
        });
        EXPECT_EQ(PrjCloseProject(window), c.result) << label;
        TvtPump(tvtApp(), 200);
        EXPECT_EQ(answer.done(), c.changed) << label;
        if (c.changed) {
            EXPECT_EQ(title, "Close") << label;
            EXPECT_EQ(text, "The project was changed.\nDo you want to save changes?") << label;
            EXPECT_EQ(labels, (std::vector<std::string>{"Yes", "No", "Cancel"})) << label;
        }
        if (!c.failingSave) {
            EXPECT_EQ(readText(file).find("ADDED_BY_CLOSE_TEST") != std::string::npos, c.saved) << label;
        }
        EXPECT_EQ(errors.size(), c.failingSave ? 1u : 0u) << label;
        if (c.failingSave && !errors.empty()) {
            EXPECT_EQ(errors[0].rfind("Can't create project ^b`" + file + "'^b:\n", 0), 0u) << errors[0];
        }
        if (c.result == 1) {
            EXPECT_EQ(projectShells("app"), 0) << label;
            continue;
        }
        // Still open and whole; closed without saving afterwards.
        ASSERT_TRUE(PrjCheckWindowRecord(window, False)) << label;
        EXPECT_FALSE(window->closing & PRJ_CLOSING) << label;
        EXPECT_TRUE(window->state & PRJ_CHANGED) << label;
        EXPECT_EQ(projectShells("app"), 1) << label;
        auto *kept = prjCloseQuestionProc;
        prjCloseQuestionProc = [](Widget, const char *) { return 2; };
        EXPECT_EQ(PrjCloseProject(window), 1) << label;
        prjCloseQuestionProc = kept;
        TvtPump(tvtApp(), 200);
    }
}

namespace {

// make -n for GOAL ("" the default) with MAKEFILE in DIR: its output with
// the makefile's name as MK, and its status.
std::string makePlan(const std::string &dir, const std::string &makefile, const std::string &goal)
{
    std::string plan = dir + "/.plan";
    if (system(("cd '" + dir + "' && (make -n -f '" + makefile + "' " + goal + "; echo status $?) >.plan 2>&1").c_str()) != 0)
        return "(make did not run)";
    std::string out = readText(plan);
    unlink(plan.c_str());
    for (size_t at; (at = out.find(makefile)) != std::string::npos;)
        out.replace(at, makefile.size(), "MK");
    return out;
}

std::vector<int> walkedChildren;

void collectChild(ProjectWindow *, int id, int *)
{
    walkedChildren.push_back(id);
}

} // namespace

// A plain makefile whose pattern rule names a header, opened in the project
// window with the program's tool configuration (its C conversion makes
// objects too): the makefiles the project writes (its project makefile and
// the working makefile make runs) give make -n the plan of the user's
// makefile for every goal, also after the header was touched, and the
// pattern rule's sources are nodes under their objects, in the model and
// in the tree (the objects named by OBJS).
TEST(ProjectOpen, PlainMakefileKeepsThePlanOfItsPatternRule)
{
    tvtApp();
    struct ProgramSetUp {
        PdbEditorHooks hooks = pdbEditorHooks;
        ~ProgramSetUp()
        {
            AppFreeToolConfig();
            pdbEditorHooks = hooks;
        }
    } setUp;
    ASSERT_EQ(AppReadToolConfig(TARVEL_TEST_ROOT "/tarvel.cnf"), 0);
    ASSERT_EQ(AppSetupFileTypes(xjtTopLevel, TARVEL_TEST_ROOT), 0);
    PrjInstallModelHooks();
    PrjInstallOpenHooks();
    PrjInstallTypeHooks();
    Scratch scratch;
    const std::string &dir = scratch.dir;
    std::ofstream(dir + "/Makefile") << "CC=gcc\nCFLAGS=-g -Wall\nOBJS = main.o add.o mul.o\n\n"
                                        "calc: $(OBJS)\n\t$(CC) -o calc $(OBJS)\n\n"
                                        "main.o: main.c calc.h\n\t$(CC) $(CFLAGS) -c main.c\n\n"
                                        "%.o: %.c calc.h\n\t$(CC) $(CFLAGS) -c $<\n\n"
                                        "clean:\n\trm -f calc $(OBJS)\n";
    for (const char *source : {"main.c", "add.c", "mul.c", "calc.h"})
        std::ofstream(dir + "/" + source) << "\n";
    run("cd '" + dir + "' && cp Makefile original.mk && touch -d @1600000000 *.c calc.h Makefile original.mk && "
        "touch -d @1700000000 main.o add.o mul.o calc");
    ProjectWindow *window = open(dir + "/Makefile");
    ASSERT_TRUE(window);
    ASSERT_EQ(PdbSave(window->model), 0);
    const char *goals[] = {"", "calc", "main.o", "add.o", "mul.o", "clean"};
    for (bool touched : {false, true}) {
        if (touched)
            run("touch '" + dir + "/calc.h'");
        for (const char *saved : {"Makefile.mak", "Makefile.wrk"})
            for (const char *goal : goals)
                EXPECT_EQ(makePlan(dir, saved, goal), makePlan(dir, "original.mk", goal))
                    << saved << " " << goal << (touched ? " after touching calc.h" : "");
    }
    EXPECT_NE(makePlan(dir, "Makefile.mak", "").find("-c add.c"), std::string::npos);
    for (const char *object : {"add.o", "mul.o"}) {
        int count = 0;
        int *ids = PdbFindTargets(window->model, object, &count);
        ASSERT_GT(count, 0) << object;
        walkedChildren.clear();
        PdbWalkChildren(window->model, ids[0], collectChild, window, nullptr);
        std::vector<std::string> names;
        for (int id : walkedChildren) {
            char *name = PdbGetObjectName(window->model, id);
            names.push_back(name ? name : "");
            free(name);
        }
        std::string source = std::string(object, strlen(object) - 1) + "c";
        EXPECT_NE(std::find(names.begin(), names.end(), source), names.end()) << object;
    }
    NodeItem *objs = nodeLabelled(window, "OBJS");
    ASSERT_TRUE(objs);
    std::map<std::string, std::vector<std::string>> shown;
    for (t_node *item = objs->treeItem->first_child; item; item = item->next_sibling)
        for (t_node *below = item->first_child; below; below = below->next_sibling)
            shown[XmPrjTreeGetNameItem(window->w.tree, item)].push_back(XmPrjTreeGetNameItem(window->w.tree, below));
    EXPECT_EQ(shown["add.o"], std::vector<std::string>{"add.c"});
    EXPECT_EQ(shown["mul.o"], std::vector<std::string>{"mul.c"});
    closeWindow(window);
}

// Saving from the project window a change that the makefile written could
// not keep (a rule the project keeps as the user wrote it) asks first,
// naming the change, for a plain Makefile as for a plain N.mak: "No"
// leaves every makefile as it was and reports no error; "Yes" saves.
TEST(ProjectOpen, SavingAChangeTheMakefileCannotKeepAsksFirst)
{
    for (std::string name : {"Makefile", "app.mak"}) {
        SCOPED_TRACE(name);
        Scratch scratch;
        std::string path = scratch.dir + "/" + name;
        std::ofstream(path) << "all: prog\nprog: a.o\n\t$(CC) -o $@ $^\nprog: b.o\n%.o: %.c\n\t$(CC) -c $<\n";
        ProjectWindow *window = open(path);
        ASSERT_TRUE(window);
        std::string base = name.substr(0, name.rfind('.'));
        std::vector<std::string> files{path, scratch.dir + "/" + base + ".mak", scratch.dir + "/" + base + ".wrk"};
        std::vector<std::string> before;
        for (auto &file : files)
            before.push_back(readText(file));
        PdbTarget *prog = PdbFindRuleTarget(window->model, "prog");
        ASSERT_NE(prog, nullptr);
        free(prog->prerequisites);
        prog->prerequisites = strdup("a.o b.o c.o");
        questions.clear();
        errors.clear();
        prjConditProc = [](Widget, const char *, int, const char *text) {
            questions.push_back(text ? text : "");
            return 2; // No
        };
        EXPECT_NE(PrjSaveProject(window), 0);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].find("Your rule for ^b`prog'^b is kept as you wrote it"), std::string::npos) << questions[0];
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
        for (size_t i = 0; i < files.size(); i++)
            EXPECT_EQ(readText(files[i]), before[i]) << files[i];
        prjConditProc = answerYes;
        questions.clear();
        EXPECT_EQ(PrjSaveProject(window), 0);
        // The same question first; the first rewrite of a plain makefile
        // then says where its original is kept.
        ASSERT_FALSE(questions.empty());
        EXPECT_NE(questions[0].find("Your rule for ^b`prog'^b is kept as you wrote it"), std::string::npos) << questions[0];
        EXPECT_LE(questions.size(), 2u);
        closeWindow(window);
    }
}

// A window closed right after it opened takes along what it left for later
// (the sash set-up of its paned windows, the tags collection of an imported
// project): nothing reads its freed records afterwards (the sanitizer stops
// the test on such a read). It goes through Close, through its shell
// destroyed at once (as when the program quits), and before the event loop
// ran at all (as a creation that fails).
TEST(ProjectClose, WindowClosedRightAfterOpeningLeavesNothingToRunOnIt)
{
    enum Way { CLOSE, DESTROY, UNSEEN };
    for (Way way : {CLOSE, DESTROY, UNSEEN}) {
        for (int round = 0; round < 3; round++) {
            Scratch scratch;
            run("cp -r " TARVEL_TEST_SOURCE_DIR "/fixtures/cproj/. '" + scratch.dir + "'");
            std::string file = scratch.dir + "/app.mak";
            ProjectWindow *window;
            if (way == UNSEEN) {
                window = PrjNewWindowRecord(xjtTopLevel, False, file.c_str(), nullptr, nullptr, nullptr, nullptr);
                ASSERT_TRUE(window);
                window->model = window->modelCheck = PdbOpenProject(window->file, nullptr, nullptr, nullptr, nullptr);
                ASSERT_TRUE(window->model) << pdbError;
                PrjAllocNodeKeys(window);
                PrjCreateMainWindow(xjtTopLevel, window);
                XtRealizeWidget(window->w.shell);
                ASSERT_EQ(PrjPopulateTree(window), 0);
                NodeItem *root = window->rootNode;
                PrjCollectTags(&root, 1);
            } else {
                questions.clear();
                errors.clear();
                prjConditProc = answerYes;
                prjMessageProc = recordError;
                window = PrjOpenProject(parentWindow(), file.c_str(), nullptr, nullptr, nullptr, False, nullptr,
                                        nullptr, PRJ_OPEN_PATH, nullptr, nullptr, True);
                ASSERT_TRUE(window) << (errors.empty() ? "" : errors[0]);
            }
            window->state &= (unsigned char)~PRJ_CHANGED;
            if (way == CLOSE)
                ASSERT_EQ(PrjCloseProject(window), 1);
            else
                XtDestroyWidget(window->w.shell);
            prjtest::runWorkProcs();
            TvtPump(tvtApp(), 50);
        }
    }
}
