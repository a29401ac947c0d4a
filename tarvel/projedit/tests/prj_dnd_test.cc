// Drag and drop in a project window over a real C project, driven with
// synthesised pointer events: nodes dragged inside the tree, between the
// tree and the desk and onto the drop labels, files of a disk view and of
// another program, the tree's scrolling while a copy drag is outside it,
// and drags of another client that offer forged node values.
#include <gtest/gtest.h>

#include <Xm/DragDrop.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prjcreate.h"
#include "prjdnd.h"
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

namespace {

// Drags with BUTTON from (X0, Y0) of the window FROM to (X1, Y1) of TO,
// with the modifier keys MODS held, and waits HOLD ms at the end before
// the release. The toolkit runs its own loop while the drag lasts: the
// steps come from timers.
struct DragSteps {
    Display *dpy;
    int x0, y0, x1, y1;
    unsigned button;
    int holdTicks;
    int step = 0;
    bool done = false;
};

void dragStep(XtPointer closure, XtIntervalId *)
{
    auto *s = static_cast<DragSteps *>(closure);
    s->step++;
    if (s->step <= 12) {
        TvtMotion(s->dpy, DefaultRootWindow(s->dpy), s->x0 + (s->x1 - s->x0) * s->step / 12,
                  s->y0 + (s->y1 - s->y0) * s->step / 12);
    } else if (s->step >= 15 + s->holdTicks) {
        XTestFakeButtonEvent(s->dpy, s->button, False, CurrentTime);
        XFlush(s->dpy);
        s->done = true;
        return;
    } else if (s->step > 14) {
        // Keep moving a little, as a hand does, so that feedback runs.
        TvtMotion(s->dpy, DefaultRootWindow(s->dpy), s->x1 + (s->step & 1), s->y1);
    }
    XtAppAddTimeOut(tvtApp(), 40, dragStep, s);
}

void setKeys(Display *dpy, const std::vector<KeySym> &keys, bool down)
{
    for (KeySym k : keys)
        XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, k), down, CurrentTime);
    XFlush(dpy);
}

void dragWindows(Display *dpy, Window from, int x0, int y0, Window to, int x1, int y1, unsigned button,
                 const std::vector<KeySym> &mods = {}, int holdMs = 0)
{
    Window child;
    DragSteps s{dpy, 0, 0, 0, 0, button, holdMs / 40};
    XTranslateCoordinates(dpy, from, DefaultRootWindow(dpy), x0, y0, &s.x0, &s.y0, &child);
    XTranslateCoordinates(dpy, to, DefaultRootWindow(dpy), x1, y1, &s.x1, &s.y1, &child);
    TvtMotion(dpy, DefaultRootWindow(dpy), s.x0, s.y0);
    TvtPump(tvtApp(), 100);
    setKeys(dpy, mods, true);
    XtAppAddTimeOut(tvtApp(), 80, dragStep, &s);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XFlush(dpy);
    TvtPumpUntil(tvtApp(), 8000 + holdMs, [](void *c) { return static_cast<DragSteps *>(c)->done; }, &s);
    setKeys(dpy, mods, false);
    TvtPump(tvtApp(), 600);
}

void dragWithPointer(Widget from, int x0, int y0, Widget to, int x1, int y1, unsigned button,
                     const std::vector<KeySym> &mods = {}, int holdMs = 0)
{
    dragWindows(XtDisplay(from), XtWindow(from), x0, y0, XtWindow(to), x1, y1, button, mods, holdMs);
}

// A drag source outside the project window that offers what its
// arguments say, well-formed or not, as another program would: "--xid N",
// "--node A,B,..." (with "--node-format 8|32" and "--node-type ATOM"),
// "--type N", "--files TEXT". The values reach the drop site through the
// X server's selection conversion like any other client's.
struct Forger {
    struct Offer {
        bool xid = false, node = false, type = false, files = false;
        long xidValue = 0, typeValue = 0;
        std::vector<long> nodeItems;
        int nodeFormat = 32;
        std::string nodeType = "_PRJ_NODE", fileNames;
    } offer;
    Widget shell = nullptr, area = nullptr;
    static Forger *current;

    explicit Forger(const std::vector<std::string> &args)
    {
        for (size_t i = 0; i + 1 < args.size(); i += 2) {
            const std::string &o = args[i], &v = args[i + 1];
            if (o == "--xid")
                offer.xid = true, offer.xidValue = long(std::stoul(v));
            else if (o == "--node")
                offer.node = true, offer.nodeItems = parseList(v);
            else if (o == "--node-format")
                offer.nodeFormat = std::stoi(v);
            else if (o == "--node-type")
                offer.nodeType = v;
            else if (o == "--type")
                offer.type = true, offer.typeValue = std::stol(v);
            else if (o == "--files")
                offer.files = true, offer.fileNames = v;
        }
        current = this;
        shell = XtVaAppCreateShell("forger", "Tarvel", topLevelShellWidgetClass, XtDisplay(xjtTopLevel), XmNx, 1100,
                                   XmNy, 20, XmNwidth, 120, XmNheight, 80, nullptr);
        area = XtVaCreateManagedWidget("area", xmDrawingAreaWidgetClass, shell, nullptr);
        XtAddEventHandler(area, ButtonPressMask, False, press, this);
        XtRealizeWidget(shell);
        TvtPump(tvtApp(), 300);
    }
    ~Forger()
    {
        XtDestroyWidget(shell);
        current = nullptr;
    }
    static std::vector<long> parseList(const std::string &text)
    {
        std::vector<long> items;
        size_t from = 0;
        while (from < text.size()) {
            size_t comma = text.find(',', from);
            items.push_back(long(std::stoul(text.substr(from, comma - from))));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        return items;
    }
    static Boolean convert(Widget w, Atom *, Atom *target, Atom *type, XtPointer *value, unsigned long *length,
                           int *format)
    {
        Offer &o = current->offer;
        Display *dpy = XtDisplay(w);
        char *name = XGetAtomName(dpy, *target);
        std::string t = name;
        XFree(name);
        auto longs = [&](const std::vector<long> &items) {
            auto *copy = reinterpret_cast<long *>(XtMalloc(Cardinal((items.size() + 1) * sizeof(long))));
            std::copy(items.begin(), items.end(), copy);
            *value = copy;
            *length = items.size();
            *format = 32;
            *type = *target;
            return True;
        };
        if (t == "_PRJ_XID" && o.xid)
            return longs({o.xidValue});
        if (t == "_PRJ_TYPE" && o.type)
            return longs({o.typeValue});
        if (t == "_PRJ_NODE" && o.node && o.nodeFormat == 32) {
            longs(o.nodeItems);
            *type = XInternAtom(dpy, o.nodeType.c_str(), False);
            return True;
        }
        std::string text = t == "_PRJ_NODE" && o.node ? std::to_string(o.nodeItems.size())
                           : t == "_XJT_FILE_NAMES" && o.files ? o.fileNames
                                                                : std::string();
        if (text.empty())
            return False;
        *value = XtNewString(text.c_str());
        *length = text.size();
        *format = 8;
        *type = t == "_PRJ_NODE" ? XInternAtom(dpy, o.nodeType.c_str(), False) : *target;
        return True;
    }
    static void press(Widget w, XtPointer closure, XEvent *event, Boolean *)
    {
        Offer &o = static_cast<Forger *>(closure)->offer;
        Display *dpy = XtDisplay(w);
        std::vector<Atom> targets;
        for (auto [on, name] : {std::pair<bool, const char *>{o.xid, "_PRJ_XID"}, {o.type, "_PRJ_TYPE"},
                                {o.node, "_PRJ_NODE"}, {o.files, "_XJT_FILE_NAMES"}})
            if (on)
                targets.push_back(XInternAtom(dpy, name, False));
        Arg args[4];
        XtSetArg(args[0], XmNexportTargets, targets.data());
        XtSetArg(args[1], XmNnumExportTargets, Cardinal(targets.size()));
        XtSetArg(args[2], XmNdragOperations, XmDROP_MOVE | XmDROP_COPY | XmDROP_LINK);
        XtSetArg(args[3], XmNconvertProc, convert);
        XmDragStart(w, event, args, 4);
    }
    void dragTo(Widget target, int x, int y, const std::vector<KeySym> &mods = {})
    {
        XRaiseWindow(XtDisplay(shell), XtWindow(shell));
        dragWithPointer(area, 60, 40, target, x, y, 1, mods);
    }
};
Forger *Forger::current = nullptr;

std::string number(unsigned long value) { return std::to_string(value); }
unsigned long low32of(long value) { return static_cast<unsigned long>(value) & 0xfffffffful; }

// Shows page NUMBER (1 tree, 2 desk, 3 disk) of the INDEXth view area.
void showPage(ProjectWindow *window, int number, size_t index = 0)
{
    // Room for the whole tree of the test project.
    if (window->w.shell->core.height < 900 && number != 0)
        XtVaSetValues(window->w.shell, XmNwidth, 1000, XmNheight, 900, nullptr);
    std::vector<Widget> folders;
    tvtCollectWidgets(window->w.shell, folders, [](Widget w) { return !strcmp(XtName(w), "desktopView"); });
    ASSERT_GT(folders.size(), index);
    XmFolderSetActivePage(folders[index], XmFolderGetFolderIdByPageNumber(folders[index], number), True);
    XRaiseWindow(XtDisplay(window->w.shell), XtWindow(window->w.shell));
    TvtPump(tvtApp(), 300);
}

// A point of TREE over the label of NODE's item.
bool pointOf(Widget tree, NodeItem *node, int *x, int *y)
{
    for (*y = 2; *y < int(tree->core.height); *y += 3)
        for (*x = 2; *x < int(tree->core.width); *x += 6)
            if (t_node *item = XmPrjTreeWhichNode(62, *x, *y, tree))
                if (PrjNodeOfItem(item) == node) {
                    *x += 10;
                    return true;
                }
    return false;
}

Widget named(ProjectWindow *window, const char *name)
{
    std::vector<Widget> found;
    tvtCollectWidgets(window->w.shell, found, [name](Widget w) { return !strcmp(XtName(w), name); });
    return found.empty() ? nullptr : found[0];
}

void showDropBar(ProjectWindow *window)
{
    unsigned char on = 1;
    IDECfgSetValue(window->options, "-db", &on);
    PrjApplyBarOptions(window);
    TvtPump(tvtApp(), 300);
}

std::vector<std::string> labelsOf(Project &project, NodeItem *parent)
{
    std::vector<std::string> labels;
    for (NodeItem *n : project.children(parent))
        labels.push_back(n->label ? n->label : "");
    return labels;
}

NodeItem *topNode(Project &project, const char *label)
{
    for (NodeItem *n : project.children(project.window->rootNode))
        if (n->label && !strcmp(n->label, label))
            return n;
    return nullptr;
}

// Opens the items above NODE in TREE.
void openTo(Widget tree, NodeItem *node)
{
    std::vector<NodeItem *> above;
    for (NodeItem *p = PrjNodeGetParent(node); p; p = PrjNodeGetParent(p))
        above.insert(above.begin(), p);
    for (NodeItem *p : above)
        XmPrjTreeChangeState(tree, p->treeItem, XmSLAM_OPEN);
    TvtPump(tvtApp(), 200);
}

// Drags NODE's item of TREE onto TARGET's item with button 2.
void dragNode(Widget tree, NodeItem *node, Widget to, NodeItem *target, const std::vector<KeySym> &mods = {})
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(pointOf(tree, node, &x0, &y0)) << node->label;
    ASSERT_TRUE(pointOf(to, target, &x1, &y1)) << target->label;
    dragWithPointer(tree, x0, y0, to, x1, y1, 2, mods);
}

} // namespace

// Siblings change places: a node dropped on a sibling goes before it (or,
// right before it already, after it); several selected siblings keep
// their order; a node dropped on its parent goes first. With sorting on,
// the warning says so and nothing moves. A plain move onto a node of
// another folder does nothing; with Shift it moves the node into it.
TEST(DragAndDrop, TreeNodesReorderAndMoveInto)
{
    Project project;
    ProjectWindow *window = project.window;
    showPage(window, 1);
    Widget tree = window->w.tree;
    NodeItem *root = window->rootNode;
    // The object targets among the top-level nodes, in the tree's order.
    auto objects = [&] {
        std::vector<std::string> order;
        for (const std::string &label : labelsOf(project, root))
            if (label.size() > 2 && label.compare(label.size() - 2, 2, ".o") == 0)
                order.push_back(label);
        return order;
    };
    auto node = [&](const char *label) { return topNode(project, label); };
    ASSERT_EQ(objects(), (std::vector<std::string>{"src/main.o", "src/opts.o", "lib/strutil.o", "lib/list.o"}));

    dragNode(tree, node("lib/list.o"), tree, node("src/main.o"));
    EXPECT_EQ(objects(), (std::vector<std::string>{"lib/list.o", "src/main.o", "src/opts.o", "lib/strutil.o"}));
    TvtScreenshot(XtDisplay(tree), XtWindow(window->w.shell), "projedit_dnd_reorder");

    // Right before the target: the two change places.
    dragNode(tree, node("src/main.o"), tree, node("src/opts.o"));
    EXPECT_EQ(objects(), (std::vector<std::string>{"lib/list.o", "src/opts.o", "src/main.o", "lib/strutil.o"}));

    // Two selected siblings dropped on another keep their order.
    project.select({node("src/opts.o"), node("src/main.o")});
    dragNode(tree, node("src/main.o"), tree, node("lib/list.o"));
    EXPECT_EQ(objects(), (std::vector<std::string>{"src/opts.o", "src/main.o", "lib/list.o", "lib/strutil.o"}));
    XmPrjTreeDeselectAllItems(tree);

    // On the parent: first of its children.
    dragNode(tree, node("lib/strutil.o"), tree, root);
    ASSERT_FALSE(labelsOf(project, root).empty());
    EXPECT_EQ(labelsOf(project, root)[0], "lib/strutil.o");

    // The makefile keeps the order, and plain make still builds from it.
    ASSERT_EQ(PrjSaveProject(window), 0);
    std::string makefile = project.file("app.mak");
    EXPECT_EQ(run("cd '" + project.dir + "' && make -s -f app.mak app >/dev/null 2>&1 && echo built"), "built\n");

    window->view->treeSortKind = 1;
    questions.clear();
    dragNode(tree, node("src/main.o"), tree, node("src/opts.o"));
    EXPECT_EQ(questions, std::vector<std::string>{"This operation has no point. Turn off sorting first."});
    EXPECT_EQ(objects(), (std::vector<std::string>{"lib/strutil.o", "src/opts.o", "src/main.o", "lib/list.o"}));
    window->view->treeSortKind = 0;

    // Into a virtual folder: only with Shift; a plain move onto a node of
    // another parent does nothing.
    ASSERT_EQ(PrjCreateFolder(root, 0, "Mixed", nullptr, nullptr, nullptr, nullptr, nullptr, 0), 1);
    NodeItem *mainSource = project.fileUnder("src/main.o", "src/main.c");
    ASSERT_TRUE(mainSource);
    openTo(tree, mainSource);
    std::vector<std::string> before = labelsOf(project, root);
    dragNode(tree, node("clean"), tree, mainSource);
    EXPECT_EQ(labelsOf(project, root), before);
    ASSERT_TRUE(node("Mixed"));
    dragNode(tree, node("clean"), tree, node("Mixed"), {XK_Shift_L});
    ASSERT_TRUE(node("Mixed"));
    EXPECT_EQ(labelsOf(project, node("Mixed")), std::vector<std::string>{"clean"});
    EXPECT_FALSE(node("clean"));
    TvtScreenshot(XtDisplay(tree), XtWindow(window->w.shell), "projedit_dnd_move_into");
}

// With Ctrl a file node is copied into a physical folder's directory, with
// Ctrl and Shift linked there; the original stays where it was.
TEST(DragAndDrop, CopyAndLinkIntoAPhysicalFolder)
{
    Project project;
    ProjectWindow *window = project.window;
    showPage(window, 1);
    Widget tree = window->w.tree;
    std::string ext = project.dir + "/ext";
    ASSERT_EQ(mkdir(ext.c_str(), 0755), 0);
    ASSERT_EQ(PrjCreateFolder(window->rootNode, 'E', "ext", ext.c_str(), nullptr, nullptr, nullptr, nullptr, 0), 1);
    NodeItem *folder = topNode(project, "ext");
    ASSERT_TRUE(folder);
    NodeItem *mainSource = project.fileUnder("src/main.o", "src/main.c");
    ASSERT_TRUE(mainSource);
    openTo(tree, mainSource);

    dragNode(tree, mainSource, tree, topNode(project, "ext"), {XK_Control_L});
    EXPECT_EQ(readFile(ext + "/main.c"), project.file("src/main.c"));
    struct stat st;
    ASSERT_EQ(lstat((ext + "/main.c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(exists(project.dir + "/src/main.c"));

    NodeItem *optsSource = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(optsSource);
    openTo(tree, optsSource);
    dragNode(tree, optsSource, tree, topNode(project, "ext"), {XK_Control_L, XK_Shift_L});
    ASSERT_EQ(lstat((ext + "/opts.c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(ext + "/opts.c"), project.file("src/opts.c"));
    TvtScreenshot(XtDisplay(tree), XtWindow(window->w.shell), "projedit_dnd_copy_link");
}

// A tree node dropped on the desk is reserved; the desk item dropped
// back on the tree is unreserved, its working copy copied back. The drags
// carry the handles the tree and the desk give their nodes.
TEST(DragAndDrop, TreeToDeskReservesDeskToTreeUnreserves)
{
    Project project("work");
    ProjectWindow *window = project.window;
    showPage(window, 2);
    showPage(window, 1);
    showPage(window, 2);
    Widget tree = window->w.tree, desk = window->w.desk;
    ASSERT_TRUE(tree && desk && XtIsRealized(desk));
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(opts);
    XmPrjTreeDeselectAllItems(tree);
    auto handleArgs = [](NodeItem *node, Widget pane) {
        long h[3];
        PrjNodeHandle(node, XtWindow(pane), h);
        return number(XtWindow(pane)) + "," + number(low32of(h[1])) + "," + number(low32of(h[2]));
    };
    Forger({"--xid", number(XtWindow(tree)), "--node", handleArgs(opts, tree)})
        .dragTo(desk, int(desk->core.width) / 2, int(desk->core.height) / 2);
    ASSERT_TRUE(PrjNodeGetDeskItem(opts));
    char buffer[PRJ_PATH_MAX];
    std::string working = PrjNodeWorkingPath(buffer, opts), stable = PrjNodeStablePath(buffer, opts);
    EXPECT_EQ(readFile(working), readFile(stable));
    TvtScreenshot(XtDisplay(desk), XtWindow(window->w.shell), "projedit_dnd_tree_to_desk");

    writeFile(working, "edited on the desk\n");
    showPage(window, 1);
    int x = 0, y = 0;
    ASSERT_TRUE(pointOf(tree, opts, &x, &y));
    Forger({"--xid", number(XtWindow(desk)), "--type", "2", "--node", handleArgs(opts, desk)}).dragTo(tree, x, y);
    EXPECT_FALSE(PrjNodeGetDeskItem(opts));
    EXPECT_EQ(readFile(stable), "edited on the desk\n");
}

// A node of the tree dropped on each of the six drop labels gets that
// label's operation.
TEST(DragAndDrop, TreeNodeOnEachDropLabel)
{
    Project project;
    ProjectWindow *window = project.window;
    showDropBar(window);
    showPage(window, 1);
    Widget tree = window->w.tree;
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(opts);
    openTo(tree, opts);
    std::string path = project.dir + "/src/opts.c";

    setenv("TARVEL", TARVEL_TEST_ROOT, 1); // make's log reads the build filters there
    static std::vector<std::string> rcCalls;
    rcCalls.clear();
    PrjRcProcs saved = prjRcProcs;
    prjRcProcs.createRepositories = [](ProjectWindow *, NodeItem **nodes, int count) {
        for (int i = 0; i < count; i++)
            rcCalls.push_back(std::string("create ") + nodes[i]->label);
    };
    prjNodePropertiesProc = recordNotebook;
    notebooks.clear();
    struct Case {
        const char *label;
        std::function<void()> before;
        std::function<void()> check;
    } cases[] = {
        {"prjLabelRcs", [] {}, [&] { EXPECT_EQ(rcCalls, std::vector<std::string>{"create src/opts.c"}); }},
        {"prjLabelTrash", [] { toggleAnswer = answer = 0; },
         [&] {
             ASSERT_FALSE(questions.empty() && toggleQuestions.empty());
             std::string asked = questions.empty() ? toggleQuestions[0] : questions[0];
             EXPECT_NE(asked.find("src/opts.c"), std::string::npos) << asked;
             EXPECT_TRUE(exists(path));
         }},
        {"prjLabelTouch",
         [&] {
             struct utimbuf old = {1000000000, 1000000000};
             utime(path.c_str(), &old);
         },
         [&] {
             struct stat st;
             ASSERT_EQ(stat(path.c_str(), &st), 0);
             EXPECT_GT(st.st_mtime, 1000000000) << "touched";
         }},
        {"prjLabelEdit", [] {},
         [&] {
             EXPECT_EQ(questions, std::vector<std::string>{"Can't connect to Editor Server.\nCheck port number setting."});
         }},
        {"prjLabelCompile", [] {}, [&] { EXPECT_TRUE(window->logWindow) << "make runs in the log window"; }},
        {"prjLabelInfo", [] {}, [&] { EXPECT_EQ(notebooks.size(), 1u); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        questions.clear();
        toggleQuestions.clear();
        answer = toggleAnswer = 1;
        c.before();
        Widget label = named(window, c.label);
        ASSERT_TRUE(label && tvtViewable(label));
        XmPrjTreeDeselectAllItems(tree);
        int x = 0, y = 0;
        ASSERT_TRUE(pointOf(tree, opts, &x, &y));
        dragWithPointer(tree, x, y, label, int(label->core.width) / 2, int(label->core.height) / 2, 2);
        TvtPump(tvtApp(), 300);
        c.check();
    }
    TvtScreenshot(XtDisplay(tree), XtWindow(window->w.shell), "projedit_dnd_labels");
    prjRcProcs = saved;
}

// Files of another program: on the desk they go over the reserved node's
// working copy, on a tree node over its child's file; on a drop label
// (which acts through a disk view, and such files have none) they are
// refused with a message.
TEST(DragAndDrop, FilesOfAnotherProgram)
{
    Project project("work");
    ProjectWindow *window = project.window;
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(main && opts);
    std::string from = project.dropped({"main", "opts"});
    char buffer[PRJ_PATH_MAX];
    ASSERT_EQ(PrjReserveNode(main, nullptr), 0);
    std::string mainCopy = PrjNodeWorkingPath(buffer, main), optsStable = PrjNodeStablePath(buffer, opts);

    showPage(window, 2);
    Widget desk = window->w.desk;
    Forger({"--files", from + "/main.c"}).dragTo(desk, int(desk->core.width) - 20, int(desk->core.height) - 20);
    EXPECT_EQ(questions, std::vector<std::string>{"Do you really want to discard all changes for\nthe node ^b`src/main.c'^b?"});
    EXPECT_EQ(readFile(mainCopy), "dropped main\n");

    showPage(window, 1);
    Widget tree = window->w.tree;
    int x = 0, y = 0;
    openTo(tree, opts);
    ASSERT_TRUE(pointOf(tree, opts, &x, &y));
    questions.clear();
    Forger({"--files", from + "/opts.c"}).dragTo(tree, x, y);
    EXPECT_EQ(questions, std::vector<std::string>{"Do you want to update file for the node\n^b`src/opts.c'^b?"});
    EXPECT_EQ(readFile(optsStable), "dropped opts\n");

    showDropBar(window);
    Widget trash = named(window, "prjLabelTrash");
    ASSERT_TRUE(trash);
    questions.clear();
    Forger({"--files", from + "/opts.c"}).dragTo(trash, int(trash->core.width) / 2, int(trash->core.height) / 2);
    EXPECT_EQ(questions, std::vector<std::string>{"Files from another program can't be dropped on a drop site.\n"
                                                  "Drop them on the tree or on the desk."});
    EXPECT_TRUE(exists(from + "/opts.c"));
}

// Node values another client makes up never name a node: a handle with
// another token, another window, a serial no node has, the wrong length,
// format or type, or the address of a live node, is refused on the desk,
// the tree and a drop label alike. The handle of a live node of the
// window's own tree is taken.
TEST(DragAndDrop, ForgedNodeValuesNameNoNode)
{
    Project project;
    ProjectWindow *window = project.window;
    showDropBar(window);
    showPage(window, 1);
    Widget tree = window->w.tree, touch = named(window, "prjLabelTouch");
    ASSERT_TRUE(touch);
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(opts);
    openTo(tree, opts);
    std::string path = project.dir + "/src/opts.c";
    Window pane = XtWindow(tree);
    long handle[3];
    PrjNodeHandle(opts, pane, handle);
    std::string xid = number(pane), token = number(low32of(handle[1])), serial = number(low32of(handle[2]));
    std::string address = number(reinterpret_cast<unsigned long>(opts));
    struct Case {
        const char *what;
        std::vector<std::string> args;
        bool acts;
        bool alsoOnTree; // the same value dropped on the tree too
    } cases[] = {
        {"a true handle", {"--xid", xid, "--node", xid + "," + token + "," + serial}, true, false},
        {"another token", {"--xid", xid, "--node", xid + "," + number(low32of(handle[1]) ^ 1) + "," + serial}, false, true},
        {"another window", {"--xid", xid, "--node", number(pane + 1) + "," + token + "," + serial}, false, false},
        {"_PRJ_XID of another window", {"--xid", number(pane + 1), "--node", number(pane + 1) + "," + token + "," + serial}, false, false},
        {"a serial no node has", {"--xid", xid, "--node", xid + "," + token + ",999999"}, false, false},
        {"two items", {"--xid", xid, "--node", xid + "," + token}, false, true},
        {"four items", {"--xid", xid, "--node", xid + "," + token + "," + serial + ",0"}, false, false},
        {"format 8", {"--xid", xid, "--node", xid + "," + token + "," + serial, "--node-format", "8"}, false, true},
        {"type STRING", {"--xid", xid, "--node", xid + "," + token + "," + serial, "--node-type", "STRING"}, false, false},
        {"a node's address", {"--xid", xid, "--node", address}, false, true},
        {"no _PRJ_XID", {"--node", xid + "," + token + "," + serial}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        struct utimbuf old = {1000000000, 1000000000};
        ASSERT_EQ(utime(path.c_str(), &old), 0);
        questions.clear();
        Forger(c.args).dragTo(touch, int(touch->core.width) / 2, int(touch->core.height) / 2);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime > 1000000000, c.acts);
        if (c.acts || !c.alsoOnTree)
            continue;
        // The same value on the tree and on the desk moves and reserves nothing.
        NodeItem *object = PrjNodeGetParent(opts);
        std::vector<std::string> before = labelsOf(project, object);
        int x = 0, y = 0;
        ASSERT_TRUE(pointOf(tree, object, &x, &y));
        Forger(c.args).dragTo(tree, x, y);
        EXPECT_EQ(labelsOf(project, object), before);
        EXPECT_TRUE(questions.empty());
    }
    showPage(window, 2);
    Widget desk = window->w.desk;
    Forger({"--xid", xid, "--node", address}).dragTo(desk, 20, 20);
    Forger({"--xid", xid, "--node", xid + "," + number(low32of(handle[1]) ^ 1) + "," + serial}).dragTo(desk, 20, 20);
    EXPECT_FALSE(PrjNodeGetDeskItem(opts));
    EXPECT_EQ(XmPrjDeskGetItemsCount(desk), 0);
}

// Files dragged out of the window's disk view: onto the trash label they
// are removed through the disk branch of the remove operation, after its
// question; onto a source node of the tree they update the file of the
// node's sibling of that name.
TEST(DragAndDrop, DiskViewFilesOnTheTrashLabelAndOnTheTree)
{
    Project project;
    ProjectWindow *window = project.window;
    std::string from = project.dropped({"gone", "opts"});
    showDropBar(window);
    PrjAddViewArea(window);
    PrjChangeViewsOrientation(window);
    TvtPump(tvtApp(), 300);
    showPage(window, 1, 0);
    showPage(window, 3, 1);
    std::vector<Widget> folders;
    tvtCollectWidgets(window->w.shell, folders, [](Widget w) { return !strcmp(XtName(w), "desktopView"); });
    ASSERT_GE(folders.size(), 2u);
    Widget disk = PrjFindDiskView(folders[1]);
    ASSERT_TRUE(disk);
    PrjDiskViewShow(disk, from.c_str());
    TvtPump(tvtApp(), 500);
    Widget pane = FSD(disk).fileDesk;
    auto pointOfFile = [&](const char *name, int *x, int *y) {
        char **labels = nullptr;
        int n = XmPrjDeskGetLabelList(pane, &labels), position = -1;
        for (int i = 0; i < n; i++)
            if (std::string(labels[i]) == name)
                position = i;
        XtFree(reinterpret_cast<char *>(labels));
        XmPrjDeskPart &p = reinterpret_cast<XmPrjDeskWidget>(pane)->prj_desk;
        int edge = reinterpret_cast<XmPrjDeskWidget>(pane)->primitive.shadow_thickness +
                   reinterpret_cast<XmPrjDeskWidget>(pane)->primitive.highlight_thickness;
        *x = edge + p.marginWidth + (position % p.columns) * p.cellWidth + (p.cellWidth - p.hPad) / 2;
        *y = edge + p.marginHeight + (position / p.columns - p.topRow) * p.cellHeight + p.cellHeight / 4;
        return position >= 0;
    };
    Widget trash = named(window, "prjLabelTrash");
    ASSERT_TRUE(trash);
    int x = 0, y = 0;
    ASSERT_TRUE(pointOfFile("gone.c", &x, &y));
    TvtScreenshot(XtDisplay(pane), XtWindow(window->w.shell), "projedit_disk_to_trash");
    questions.clear();
    answer = 1;
    dragWithPointer(pane, x, y, trash, int(trash->core.width) / 2, int(trash->core.height) / 2, 2);
    EXPECT_EQ(questions, std::vector<std::string>{"Delete the file\n ^b`" + from + "/gone.c'^b?"});
    EXPECT_FALSE(exists(from + "/gone.c"));
    EXPECT_TRUE(exists(from + "/opts.c"));

    Widget tree = window->w.tree;
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(opts);
    openTo(tree, opts);
    int tx = 0, ty = 0;
    ASSERT_TRUE(pointOf(tree, opts, &tx, &ty));
    TvtPump(tvtApp(), 300);
    ASSERT_TRUE(pointOfFile("opts.c", &x, &y));
    questions.clear();
    dragWithPointer(pane, x, y, tree, tx, ty, 2);
    EXPECT_EQ(questions, std::vector<std::string>{"Do you want to update file for the node\n^b`src/opts.c'^b?"});
    EXPECT_EQ(project.file("src/opts.c"), "dropped opts\n");
}

// A copy drag that leaves the tree below scrolls it while the pointer
// stays outside; a move drag that leaves does not.
TEST(DragAndDrop, CopyDragOutsideTheTreeScrollsIt)
{
    Project project;
    ProjectWindow *window = project.window;
    showPage(window, 1);
    Widget tree = window->w.tree;
    for (NodeItem *n : project.all())
        if (n->treeItem)
            XmPrjTreeChangeState(tree, n->treeItem, XmSLAM_OPEN);
    XtVaSetValues(window->w.shell, XmNheight, 260, nullptr);
    TvtPump(tvtApp(), 500);
    int x0 = 0, top0 = 0, x1 = 0, top1 = 0;
    XmPrjTreeSetOrigins(tree, 0, 0);
    TvtPump(tvtApp(), 200);
    XmPrjTreeGetOrigins(tree, &x0, &top0);
    NodeItem *app = topNode(project, "app");
    int x = 0, y = 0;
    ASSERT_TRUE(pointOf(tree, app, &x, &y));
    int below = int(tree->core.height) + 15;

    dragWithPointer(tree, x, y, tree, x, below, 2, {XK_Control_L}, 1200);
    XmPrjTreeGetOrigins(tree, &x1, &top1);
    EXPECT_GT(top1, top0) << "the copy drag scrolled the tree";
    EXPECT_FALSE(PrjAutoScrolling()) << "the drag's end stops the scrolling";
    TvtScreenshot(XtDisplay(tree), XtWindow(window->w.shell), "projedit_dnd_auto_scroll");
}
