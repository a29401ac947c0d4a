// The "Find / Select node(s)" dialog on a project window: anchored
// wildcards, next and previous without wrap, select and deselect all, and
// the bell when nothing matches.
#include "prj_window_fixture.h"

#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include "prjfind.h"
#include "toolkit/desk.h"

#include <algorithm>
#include <sys/stat.h>

#include <X11/XKBlib.h>

using namespace prjtest;

namespace {

// Counts the bells rung on the display, through a connection of its own
// (the toolkit's loop never sees its events).
struct BellCounter {
    Display *dpy = XOpenDisplay(nullptr);
    // The version variables go in as the compiled-in Xkb version, which the query checks against
    // the server's. The query has to come before the other Xkb calls on this connection.
    BellCounter()
    {
        int opcode, event, error, major = XkbMajorVersion, minor = XkbMinorVersion;
        EXPECT_TRUE(dpy && XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor));
        XkbSelectEvents(dpy, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
        // Makes the server take the selection before the constructor returns, so that no later
        // bell is missed.
        XSync(dpy, False);
    }
    ~BellCounter() { XCloseDisplay(dpy); }
    // Returns the bells since the previous call and empties the queue, so calling it and dropping
    // the result resets the count. The order of the two syncs matters: the first makes the server
    // carry out the bell requests of the toolkit's connection, the second brings the resulting
    // events over to this one. The event type is not looked at, because bells are all this
    // connection selected.
    int rung()
    {
        XSync(XtDisplay(xjtTopLevel), False);
        XSync(dpy, False);
        int n = 0;
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            n++;
        }
        return n;
    }
};

struct FindDialog {
    ProjectWindow *window;
    Widget dialog;
    Widget field() { return findText(dialog); }
    // Searches depth first and returns the first text widget in child order, or null when the tree
    // below W has none.
    static Widget findText(Widget w)
    {
        if (XmIsText(w))
            return w;
        if (!XtIsComposite(w))
            return nullptr;
        WidgetList children;
        Cardinal count;
        // The child list still belongs to the composite widget, so it is read in place and not
        // freed.
        XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; i++)
            if (Widget t = findText(children[i]))
                return t;
        return nullptr;
    }
    // Appends the toggles in the order the walk meets them; choose() relies on that order for its
    // index.
    static void toggles(Widget w, std::vector<Widget> &out)
    {
        if (XmIsToggleButton(w))
            out.push_back(w);
        if (!XtIsComposite(w))
            return;
        WidgetList children;
        Cardinal count;
        XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; i++)
            toggles(children[i], out);
    }
    // Clicks the I-th toggle: Forward, Backward, Select nodes, Deselect nodes.
    void choose(int i)
    {
        std::vector<Widget> all;
        toggles(dialog, all);
        // Guards the index below. A failed ASSERT leaves just this method, so the calling test
        // runs on.
        ASSERT_EQ(all.size(), 4u);
        click(all[i]);
    }
    void click(Widget w)
    {
        TvtClick(XtDisplay(w), XtWindow(w), 5, 5);
        TvtPump(tvtApp(), 80);
    }
    Widget button(int i)
    {
        WidgetList buttons;
        int n = XjtGetActionButtons(XtNameToWidget(dialog, "*xjtPanedWindow"), &buttons);
        return i < n ? buttons[i] : nullptr;
    }
    // WHICH counts from 1: run(pattern, 1) presses button(0), the find button, and run(pattern, 2)
    // presses button(1), which selects or deselects all matches.
    void run(const char *pattern, int which)
    {
        XmTextSetString(field(), const_cast<char *>(pattern));
        click(button(which - 1));
    }
    NodeItem *current() { return PrjNodeOfItem(XmPrjTreeGetSelectedItem(window->w.tree)); }
};

std::vector<std::string> selectedLabels(ProjectWindow *window)
{
    std::vector<std::string> out;
    XtPointer *list = nullptr;
    int count = XmPrjTreeGetSelectedUserList(window->w.tree, &list);
    for (int i = 0; i < count; i++)
        out.push_back(static_cast<NodeItem *>(list[i])->label);
    // The tree hands out an array that the caller frees; the nodes in it stay the window's. XtFree
    // accepts null, so a selection that left LIST unset is fine too.
    XtFree(reinterpret_cast<char *>(list));
    return out;
}

} // namespace

TEST(PrjFind, NextPreviousSelectAndBell)
{
    OpenedProject project("calc");
    project.open("Makefile");
    ProjectWindow *window = project.window;
    ASSERT_EQ(PrjFindDialog(window), 1);
    TvtPump(tvtApp(), 300);
    FindDialog find{window, window->w.findDialog};
    ASSERT_TRUE(find.dialog && find.field() && find.button(2));
    std::vector<std::string> order;
    for (NodeItem *node : project.all())
        order.push_back(node->label);

    // Forward from the root: the first *.o in tree order, then the next.
    XmPrjTreeSetNode(window->w.tree, project.all().front()->treeItem);
    std::vector<std::string> objects;
    for (const std::string &label : order)
        if (label.size() > 2 && label.compare(label.size() - 2, 2, ".o") == 0)
            objects.push_back(label);
    // The steps below index objects[0] and objects[1].
    ASSERT_GE(objects.size(), 2u) << "fixture has objects";
    find.run("*.o", 1);
    ASSERT_TRUE(find.current());
    EXPECT_EQ(std::string(find.current()->label), objects[0]);
    // The selected node matches the pattern itself, so this shows that the search starts behind it
    // instead of finding it again.
    find.run("*.o", 1);
    EXPECT_EQ(std::string(find.current()->label), objects[1]);

    // Anchored: "ain.c" matches no node although main.c ends so.
    BellCounter bells;
    NodeItem *before = find.current();
    find.run("ain.c", 1);
    // A search without a match leaves the selection where it was.
    EXPECT_EQ(find.current(), before);
    EXPECT_GE(bells.rung(), 1);

    // Backward: the previous match, then no wrap at the start.
    find.choose(1);
    find.run("*.o", 1);
    EXPECT_EQ(std::string(find.current()->label), objects[0]);
    // Drops the bells counted so far, so that the check below sees those of the next search alone.
    bells.rung();
    find.run("*.o", 1);
    EXPECT_EQ(std::string(find.current()->label), objects[0]) << "no wrap";
    EXPECT_GE(bells.rung(), 1);

    // Select all *.c, then deselect m*.c: the other selections stay.
    find.choose(2);
    // The last search left an object file selected, which would break the check that every
    // selected label ends in .c.
    XmPrjTreeDeselectAllItems(window->w.tree);
    find.run("*.c", 2);
    std::vector<std::string> selected = selectedLabels(window);
    EXPECT_NE(std::find(selected.begin(), selected.end(), "main.c"), selected.end());
    EXPECT_NE(std::find(selected.begin(), selected.end(), "add.c"), selected.end());
    for (const std::string &label : selected)
        EXPECT_EQ(label.substr(label.size() - 2), ".c") << label;
    find.choose(3);
    XmString label = nullptr;
    // The button's label follows the chosen mode. The widget returns a copy of the string, hence
    // the XmStringFree below.
    XtVaGetValues(find.button(1), XmNlabelString, &label, nullptr);
    char *text = nullptr;
    XmStringGetLtoR(label, XmFONTLIST_DEFAULT_TAG, &text);
    EXPECT_STREQ(text, "Deselect All");
    XtFree(text);
    XmStringFree(label);
    // The pattern covers main.c and mul.c but not add.c, which must still be selected from the run
    // before.
    find.run("m*.c", 2);
    selected = selectedLabels(window);
    EXPECT_EQ(std::find(selected.begin(), selected.end(), "main.c"), selected.end());
    EXPECT_EQ(std::find(selected.begin(), selected.end(), "mul.c"), selected.end());
    EXPECT_NE(std::find(selected.begin(), selected.end(), "add.c"), selected.end());
    TvtScreenshot(XtDisplay(find.dialog), XtWindow(XtParent(find.dialog)), "prj_find_dialog");

    // Close hides; reopening keeps the pattern.
    find.click(find.button(2));
    EXPECT_FALSE(XtIsManaged(find.dialog));
    PrjFindDialog(window);
    TvtPump(tvtApp(), 100);
    // The same widget comes back, because closing unmanages the dialog and does not destroy it.
    EXPECT_EQ(window->w.findDialog, find.dialog);
    char *kept = XmTextGetString(find.field());
    EXPECT_STREQ(kept, "m*.c");
    XtFree(kept);
}

TEST(PrjFind, FindPathAlongList)
{
    char dir[] = "/tmp/prjfindpath.XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string sub = std::string(dir) + "/b";
    // Just DIR/b is made. The list names DIR/a first, so the lookup has to get past a directory
    // that does not exist.
    mkdir(sub.c_str(), 0700);
    std::ofstream(sub + "/x.h") << "";
    setenv("PRJ_FIND_TEST_DIR", dir, 1);
    std::string dirs = std::string(dir) + "/a:" + sub;
    char *found = PrjFindPath("x.h", dirs.c_str());
    EXPECT_STREQ(found, (sub + "/x.h").c_str());
    XtFree(found);
    // Here the directory is part of the name, through a variable that must be expanded from the
    // environment set above.
    found = PrjFindPath("$(PRJ_FIND_TEST_DIR)/b/x.h", "");
    EXPECT_STREQ(found, (sub + "/x.h").c_str());
    XtFree(found);
    EXPECT_EQ(PrjFindPath("y.h", dirs.c_str()), nullptr);
    system((std::string("rm -rf ") + dir).c_str());
}
