// Window registry: the property text and its edits, checked parsing, and two
// real processes sharing one registry through their Window menus and
// Control Panel lists, raising and closing each other's windows.
#include <gtest/gtest.h>

#include "dialogs_testutil.h"

#include "itemviews/PrjTree.h"
#include "toolkit/winreg.h"
#include "winreg_describe.h"

#include <X11/Xatom.h>
#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Tests the window registry, a text property on the root window named after the owner's process
// number, first by its exact text and then between two running processes. The text tests write
// records through the toolkit and read the property back here, or feed made-up text to the parser.
// The last test shows the registry in its own menu and tree, starts a second program that does the
// same, and follows that program's state through pipes. Changes arrive as events, so its
// expectations poll while events are processed, and its steps build on each other in order.
std::string readRegistry(int pid) {
    Display *dpy = XtDisplay(xjtTopLevel);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    std::string text = "<none>";
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XjtGetWindowsInfoAtom(xjtTopLevel, pid), 0, 100000, False,
                           XA_STRING, &type, &format, &items, &after, &data) == Success &&
        data) {
        text = reinterpret_cast<char *>(data);
        // The terminating zero is stored in the property as well, hence one item more than the
        // text has characters.
        EXPECT_EQ(items, text.size() + 1);
    }
    if (data)
        XFree(data);
    return text;
}

// Replaces the property behind the toolkit's back, with the terminating zero that readRegistry
// expects. XSync makes sure the server has handled the request on return.
void writeRegistry(int pid, const std::string &text) {
    Display *dpy = XtDisplay(xjtTopLevel);
    XChangeProperty(dpy, DefaultRootWindow(dpy), XjtGetWindowsInfoAtom(xjtTopLevel, pid), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(text.c_str()),
                    static_cast<int>(text.size() + 1));
    XSync(dpy, False);
}

// Builds one record as the registry stores it: rec("a", 1, 0, 5) gives
// "a|00000001,00000000,00000005;". After the title and its bar the three fixed-width numbers are
// the window, its parent and the writer's process.
std::string rec(const char *title, unsigned long w, unsigned long p, unsigned long pid) {
    char buf[256];
    snprintf(buf, sizeof buf, "%s|%8.8lx,%8.8lx,%8.8lx;", title, w, p, pid);
    return buf;
}

// A registry pid that no process uses here.
constexpr int kFakeOwner = 999991;

TEST(WindowRegistry, AddReplaceAndDeleteRecords) {
    tvtApp();
    int me = getpid();
    // The property lives on the root window and can outlast the process that wrote it, so the test
    // starts by removing it.
    XjtDestroyWindowProperty(xjtTopLevel, kFakeOwner);
    EXPECT_EQ(readRegistry(kFakeOwner), "<none>");
    XjtAddWindowProperty(xjtTopLevel, kFakeOwner, "Projects Manager", 0x1200001, 0);
    EXPECT_EQ(readRegistry(kFakeOwner), "00001;" + rec("Projects Manager", 0x1200001, 0, me));
    XjtAddWindowProperty(xjtTopLevel, kFakeOwner, "Log: demo", 0x1200007, 0x1200001);
    // The same window again with a new title: in place, same count.
    XjtAddWindowProperty(xjtTopLevel, kFakeOwner, "Projects|Manager", 0x1200001, 0);
    // The bar separates the title from the numbers, so one inside a title is stored as "!".
    std::string both = "00002;" + rec("Projects!Manager", 0x1200001, 0, me) + rec("Log: demo", 0x1200007, 0x1200001, me);
    EXPECT_EQ(readRegistry(kFakeOwner), both);
    // Deleting a window that is not listed writes nothing.
    XjtDeleteWindowProperty(xjtTopLevel, kFakeOwner, 0x1234);
    EXPECT_EQ(readRegistry(kFakeOwner), both);
    XjtDeleteWindowProperty(xjtTopLevel, kFakeOwner, 0x1200001);
    // Deleting a parent leaves its children listed; this record still names the deleted window
    // 0x1200001 as its parent.
    EXPECT_EQ(readRegistry(kFakeOwner), "00001;" + rec("Log: demo", 0x1200007, 0x1200001, me));
    XjtDeleteWindowProperty(xjtTopLevel, kFakeOwner, 0x1200007);
    // Deleting the last record leaves an empty registry with count zero; the property itself goes
    // only with XjtDestroyWindowProperty.
    EXPECT_EQ(readRegistry(kFakeOwner), "00000;");
    XjtDestroyWindowProperty(xjtTopLevel, kFakeOwner);
    EXPECT_EQ(readRegistry(kFakeOwner), "<none>");

    char id[] = " 12 , 34 ";
    int a = -1, b = -1;
    EXPECT_EQ(XjtGetSessionID(id, &a, &b), 1);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 34);
    char none[] = "1234";
    // Without a comma the call returns 0 and also resets A, which still held 12.
    EXPECT_EQ(XjtGetSessionID(none, &a, &b), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(XjtGetSessionID(nullptr, &a, &b), 0);
}

TEST(WindowRegistry, MalformedRecordsAreSkippedWithLengthChecks) {
    tvtApp();
    // COUNT is what the parser returns, unread records included. In the last row the count of
    // 99999 comes down to 35, which is the length of that text: 6 for the header and 29 for the
    // record.
    struct {
        std::string text;
        int count;
        std::vector<std::string> titles; // "" for a record that was not read
        bool complaint;
    } rows[] = {
        {"no header", 0, {}, false},
        {"00002;" + rec("a", 1, 0, 5) + rec("b", 2, 1, 6), 2, {"a", "b"}, false},
        {"00002;a|0000000g,00000000,00000005;" + rec("b", 2, 1, 6), 2, {"", "b"}, true},   // not hexadecimal
        {"00002;" + rec("a", 1, 0, 5) + "b|00000002,0000", 2, {"a", ""}, true},            // cut short
        {"00003;" + rec("a", 1, 0, 5), 3, {"a", "", ""}, true},                             // fewer than counted
        {"99999;" + rec("a", 1, 0, 5), 35, {"a", ""}, true},                                // count beyond the text
    };
    for (auto &row : rows) {
        bool complained = false;
        // Clicks the first button of the dialog that reports bad text and notes that it came up.
        // Declared inside the loop, it serves one row only.
        TvtDialogAnswer answer([&](Widget d) {
            complained = true;
            std::vector<Widget> b;
            tvtButtons(d, b);
            tvtClickWidget(b[0]);
        });
        XjtWindowInfo *records = nullptr;
        int n = ParsePropertyString(xjtTopLevel, row.text.c_str(), &records);
        EXPECT_EQ(n, row.count) << row.text;
        EXPECT_EQ(complained, row.complaint) << row.text;
        // Compares no more records than the row has titles, so of the 35 in the last row only the
        // first two are looked at.
        for (int i = 0; i < n && i < static_cast<int>(row.titles.size()); i++) {
            // A record that was read points to itself in SELF. Only such a record has a title to
            // compare and to free.
            bool read = records[i].self == &records[i];
            EXPECT_EQ(read ? std::string(records[i].title) : "", row.titles[i]) << row.text << " " << i;
            if (read)
                XtFree(records[i].title);
        }
        // XtFree accepts null, which RECORDS may still be when there is no header.
        XtFree(reinterpret_cast<char *>(records));
    }
}

// ---------------------------------------------------------------- two processes

struct Child {
    // Stays -1 if the pipes or the fork fail, which the test checks before going on.
    pid_t pid = -1;
    int in = -1;
    int out = -1;
    // Output not yet ended by a newline, kept until the rest of the line arrives.
    std::string buffered;
    unsigned long window = 0;
    // The last state the child printed; it prints only changes, so these stay valid until the next
    // line of their kind.
    std::string menu, tree;
    bool closed = false;
};

// Starts WINREG_CHILD with its standard input and output on two pipes and returns the parent's
// ends in the result. The window number goes over in hexadecimal without a prefix, as the child
// reads it with base 16.
Child startChild(int owner, unsigned long parent, const char *title) {
    int toChild[2], fromChild[2];
    Child c;
    if (pipe(toChild) || pipe(fromChild))
        return c;
    char parentHex[32];
    snprintf(parentHex, sizeof parentHex, "%lx", parent);
    std::string ownerText = std::to_string(owner);
    c.pid = fork();
    if (c.pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // If the child kept this write end, it would never see the end of its own input.
        close(toChild[1]);
        close(fromChild[0]);
        execl(WINREG_CHILD, WINREG_CHILD, ownerText.c_str(), parentHex, title, (char *)nullptr);
        // Reached only if execl failed; _exit keeps the forked copy from running on as a second
        // test process.
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    c.in = toChild[1];
    c.out = fromChild[0];
    // Lets drain stop when the pipe is empty instead of waiting for the child, which may itself be
    // waiting for events handled here.
    fcntl(c.out, F_SETFL, O_NONBLOCK);
    return c;
}

// Reads what the child printed so far.
void drain(Child &c) {
    char buf[4096];
    ssize_t n;
    while ((n = read(c.out, buf, sizeof buf)) > 0)
        c.buffered.append(buf, static_cast<size_t>(n));
    size_t nl;
    // Takes whole lines only. From "menu a\ntre" it sets the menu to "a" and leaves "tre" for the
    // next call.
    while ((nl = c.buffered.find('\n')) != std::string::npos) {
        std::string line = c.buffered.substr(0, nl);
        c.buffered.erase(0, nl + 1);
        if (!line.compare(0, 7, "window "))
            c.window = strtoul(line.c_str() + 7, nullptr, 16);
        else if (!line.compare(0, 5, "menu "))
            c.menu = line.substr(5);
        else if (!line.compare(0, 5, "tree "))
            c.tree = line.substr(5);
        else if (line == "closed")
            c.closed = true;
    }
}

void tell(Child &c, const char *line) {
    ssize_t n = write(c.in, line, strlen(line));
    (void)n;
}

struct Presenter {
    Widget cascade = nullptr, tree = nullptr, panelShell = nullptr;
    std::string menu() {
        // Asks for the submenu each time rather than keeping it, so the text describes whatever
        // pane the cascade has now.
        Widget sub = nullptr;
        XtVaGetValues(cascade, XmNsubMenuId, &sub, NULL);
        return describeMenu(sub);
    }
};

// The test process's own Window menu and Control Panel list.
Presenter present(int owner) {
    Presenter p;
    Widget top = xjtTopLevel;
    p.panelShell = XtVaCreatePopupShell("controlPanel", topLevelShellWidgetClass, top, XmNwidth, 240, XmNheight, 200,
                                        XmNtitle, "Control Panel", NULL);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, p.panelShell, NULL);
    Widget bar = XmCreateMenuBar(form, const_cast<char *>("menuBar"), nullptr, 0);
    XtVaSetValues(bar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, NULL);
    XtManageChild(bar);
    p.cascade = XtVaCreateManagedWidget("Window", xmCascadeButtonWidgetClass, bar, NULL);
    Widget listForm = XtVaCreateManagedWidget("list", xmFormWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                              XmNtopWidget, bar, XmNbottomAttachment, XmATTACH_FORM,
                                              XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                              NULL);
    Arg args[1];
    XtSetArg(args[0], XmNcanSlam, True);
    p.tree = XmCreateScrolledTreeList(listForm, const_cast<char *>("windows"), args, 1);
    XtVaSetValues(XtParent(p.tree), XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
    XtManageChild(p.tree);
    XtPopup(p.panelShell, XtGrabNone);
    Display *dpy = XtDisplay(top);
    Window root = DefaultRootWindow(dpy);
    // Property events on the root come only to clients that selected them, so this goes before the
    // first record is written.
    XSelectInput(dpy, root, PropertyChangeMask);
    XtPointer pid = reinterpret_cast<XtPointer>(static_cast<intptr_t>(owner));
    // The menu and the tree share one handler, and the owner's process number passed as its data
    // says which registry to show. The child passes the same number, so both processes follow one
    // property.
    XjtAddEventHandler(p.cascade, static_cast<long>(root), PropertyNotify, offsetof(XAnyEvent, window),
                       XjtProcessWindowsInfo, pid);
    XjtAddEventHandler(p.tree, static_cast<long>(root), PropertyNotify, offsetof(XAnyEvent, window),
                       XjtProcessWindowsInfo, pid);
    return p;
}

// Processes events the way the main loop does (event filters included)
// until COND holds or MS milliseconds passed.
template <class F> bool pumpUntil(int ms, F cond) {
    XtAppContext app = tvtApp();
    // One round for every 5 ms, so 3000 gives 600 rounds. Time spent on events and in COND comes
    // on top, which makes MS a lower bound for giving up.
    for (int i = 0; i < ms / 5; i++) {
        XtInputMask m;
        // Empties the queue before COND is asked. When X events and timers are both pending, the X
        // events go first and the timers get their turn in a later pass.
        while ((m = XtAppPending(app)) != 0) {
            if (m & XtIMXEvent)
                XjtAppProcessEvents(app);
            else
                XtAppProcessEvent(app, m);
        }
        if (cond())
            return true;
        usleep(5000);
    }
    // Looks once more, as the condition may have come true during the last sleep.
    return cond();
}

void panelShown(Widget, XtPointer closure, XtPointer) { ++*static_cast<int *>(closure); }

TEST(WindowRegistry, TwoProcessesShareMenusPanelsRaiseAndClose) {
    tvtApp();
    int me = getpid();
    Display *dpy = XtDisplay(xjtTopLevel);
    XjtDestroyWindowProperty(xjtTopLevel, me);
    // The handlers must exist before the first record is added, since they learn of it from the
    // property change.
    Presenter p = present(me);
    Window topWindow = XtWindow(xjtTopLevel);
    int shown = 0;
    XjtWatchControlPanelRequests(xjtTopLevel, me, panelShown, &shown);
    XjtAddWindowProperty(xjtTopLevel, me, "Projects Manager", topWindow, 0);
    ASSERT_TRUE(pumpUntil(3000, [&] { return describeTree(p.tree) == "Projects Manager@1"; })) << describeTree(p.tree);
    EXPECT_EQ(p.menu(), "Control panel,Projects Manager");

    // Our top window is the parent, so the child's entry appears one level below ours, at @2.
    Child child = startChild(me, topWindow, "Log window");
    ASSERT_GT(child.pid, 0);
    std::string both = "Projects Manager@1,Log window@2";
    std::string menuBoth = "Control panel,Projects Manager{Projects Manager,Log window}";
    // Both processes refresh on their own, so the wait covers the child's window number, both
    // trees and the child's menu together. The child's side is known only once drain has read it.
    bool ok = pumpUntil(8000, [&] {
        drain(child);
        return child.window && describeTree(p.tree) == both && child.tree == both && child.menu == menuBoth;
    });
    ASSERT_TRUE(ok) << "ours: " << describeTree(p.tree) << " / " << p.menu() << "; child: " << child.tree << " / "
                    << child.menu;
    // The window entry with a sub-entry became a cascade with itself first.
    EXPECT_EQ(p.menu(), menuBoth);

    // The child's "Control panel" entry asks us, the owner, for our panel.
    tell(child, "panel\n");
    EXPECT_TRUE(pumpUntil(3000, [&] { return shown == 1; }));

    // Raise the child's window, hidden meanwhile, from our Control Panel.
    tell(child, "hide\n");
    XWindowAttributes a;
    ASSERT_TRUE(pumpUntil(3000, [&] {
        XGetWindowAttributes(dpy, child.window, &a);
        return a.map_state != IsViewable;
    }));
    t_node *root = XmPrjTreeGetRoot(p.tree);
    ASSERT_TRUE(root && root->first_child && root->first_child->first_child);
    // The first item below the root is "Projects Manager" and its first child is "Log window".
    // This selection serves both the raise here and the close further down.
    XmPrjTreeSetItem(p.tree, root->first_child->first_child, False);
    XjtProcessControlPanel(p.tree, XJT_PANEL_RAISE);
    EXPECT_TRUE(pumpUntil(3000, [&] {
        XGetWindowAttributes(dpy, child.window, &a);
        return a.map_state == IsViewable;
    }));
    Window focus = 0;
    int revert = 0;
    // Raising is expected to give the window the input focus too, not just to map it.
    XGetInputFocus(dpy, &focus, &revert);
    EXPECT_EQ(focus, child.window);

    // Choosing it in our Window menu maps it again too.
    tell(child, "hide\n");
    ASSERT_TRUE(pumpUntil(3000, [&] {
        XGetWindowAttributes(dpy, child.window, &a);
        return a.map_state != IsViewable;
    }));
    Widget windows = nullptr, manager = nullptr, managerMenu = nullptr;
    // The menu is walked by widget name: the pane under the cascade, the "Projects Manager"
    // cascade in it, then "Log window" in that one's pane.
    XtVaGetValues(p.cascade, XmNsubMenuId, &windows, NULL);
    manager = windows ? XtNameToWidget(windows, "Projects Manager") : nullptr;
    ASSERT_NE(manager, nullptr);
    XtVaGetValues(manager, XmNsubMenuId, &managerMenu, NULL);
    Widget entry = managerMenu ? XtNameToWidget(managerMenu, "Log window") : nullptr;
    ASSERT_NE(entry, nullptr);
    XtCallCallbacks(entry, XmNactivateCallback, nullptr);
    EXPECT_TRUE(pumpUntil(3000, [&] {
        XGetWindowAttributes(dpy, child.window, &a);
        return a.map_state == IsViewable;
    }));

    // Close it from the Control Panel: the child leaves the registry and exits.
    XjtProcessControlPanel(p.tree, XJT_PANEL_CLOSE);
    // The child's two signs travel separately, its record's removal through the X server and
    // "closed" through the pipe, so the wait asks for both.
    EXPECT_TRUE(pumpUntil(5000, [&] {
        drain(child);
        return child.closed && describeTree(p.tree) == "Projects Manager@1";
    })) << describeTree(p.tree);
    // With its last sub-entry gone, "Projects Manager" is a plain entry again instead of a
    // cascade.
    EXPECT_EQ(p.menu(), "Control panel,Projects Manager");
    int status = 0;
    // Reaping the child also frees its process number, which the dead record below relies on.
    EXPECT_EQ(waitpid(child.pid, &status, 0), child.pid);
    close(child.in);
    close(child.out);

    // A record whose writer has exited is dropped by the next refresh.
    std::string text = readRegistry(me);
    XjtAddWindowProperty(xjtTopLevel, me, "Search", 0, topWindow);
    std::string withDead = readRegistry(me);
    size_t at = withDead.rfind('|');
    char pidHex[16];
    snprintf(pidHex, sizeof pidHex, "%8.8lx", static_cast<unsigned long>(child.pid));
    // After the bar come two numbers of 8 digits, each with a comma, so the process number starts
    // at 1 + 9 + 9 = 19. The new record stands last, hence the search from the end.
    withDead.replace(at + 19, 8, pidHex);
    writeRegistry(me, withDead);
    // The registry must return to the exact text from before "Search" was added, count included.
    EXPECT_TRUE(pumpUntil(3000, [&] { return readRegistry(me) == text; })) << readRegistry(me);
    EXPECT_TRUE(pumpUntil(3000, [&] { return describeTree(p.tree) == "Projects Manager@1"; })) << describeTree(p.tree);

    XtDestroyWidget(p.panelShell);
    XjtDestroyWindowProperty(xjtTopLevel, me);
    TvtPump(tvtApp(), 50);
}

} // namespace
