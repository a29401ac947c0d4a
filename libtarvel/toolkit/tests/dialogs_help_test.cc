// Help client: help data on windows, starting the viewer stand-in and
// handing it the window's reference through the selection.
#include <gtest/gtest.h>

#include "dialogs_testutil.h"
#include "helper_proc.h"
#include "toolkit/help.h"
#include "base/strpkg.h"
#include "toolkit/process.h"
#include "toolkit/winstate.h"

#include <Xm/Form.h>
#include <X11/Xatom.h>
#include <csignal>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "../../../testsupport/own_windows.h"

namespace {

// The folders a test made, removed when it ends.
std::vector<std::string> scratchDirs;

std::string scratchDir(const char *pattern)
{
    std::string tmpl = pattern;
    if (!mkdtemp(tmpl.data()))
        return "";
    scratchDirs.push_back(tmpl);
    return tmpl;
}

std::string makeRoot(bool viewer, bool helpFile)
{
    std::string dir = scratchDir("/tmp/tvhelp.XXXXXX");
    if (viewer)
        symlink((std::string(TARVEL_TEST_ROOT) + "/tarvel_hs").c_str(), (dir + "/tarvel_hs").c_str());
    if (helpFile) {
        FILE *f = fopen((dir + "/tarvel.help").c_str(), "w");
        fputs("@page Intro\nWelcome to the help.\n@anchor second\nSecond part.\n"
              "@page Desks\nDesks are form dialogs.\n", f);
        fclose(f);
    }
    return dir;
}

struct Windows {
    Widget shell, form, child;
};

Windows makeWindows()
{
    Windows w;
    w.shell = XtVaAppCreateShell("helpwin", "Tarvel", topLevelShellWidgetClass, XtDisplay(xjtTopLevel),
                                 XmNwidth, 120, XmNheight, 60, NULL);
    w.form = XtVaCreateManagedWidget("form", xmFormWidgetClass, w.shell, NULL);
    w.child = XtVaCreateManagedWidget("child", xmFormWidgetClass, w.form, XmNwidth, 50, XmNheight, 20, NULL);
    XtRealizeWidget(w.shell);
    return w;
}

std::string got(Widget w, int *result = nullptr)
{
    char *f = nullptr, *p = nullptr, *a = nullptr;
    int r = XjtGetHelpData(w, &f, &p, &a);
    if (result)
        *result = r;
    auto s = [](const char *t) { return t ? std::string(t) : std::string("NULL"); };
    return s(f) + "|" + s(p) + "|" + s(a);
}

// A top-level window of this test whose title (WM_NAME) is TITLE, or 0.
Window findTitled(Display *dpy, const std::string &title)
{
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    TvtIgnoreXErrors quiet(dpy); // another program's window may go meanwhile
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        char *name = nullptr;
        if (XFetchName(dpy, kids[i], &name) && name) {
            if (title == name && TvtOwnWindow(dpy, kids[i]))
                found = kids[i];
            XFree(name);
        }
    }
    if (kids)
        XFree(kids);
    return found;
}

class HelpClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtApp();
        oldCwd = std::filesystem::current_path();
        ASSERT_EQ(chdir(scratchDir("/tmp/tvhelpcwd.XXXXXX").c_str()), 0); // no viewer next to us
        oldRoot = getenv("TARVEL") ? getenv("TARVEL") : "";
    }
    void TearDown() override
    {
        setenv("TARVEL", oldRoot.c_str(), 1);
        std::filesystem::current_path(oldCwd);
        std::error_code ignored;
        for (const std::string &dir : scratchDirs)
            std::filesystem::remove_all(dir, ignored);
        scratchDirs.clear();
    }
    std::string oldRoot;
    std::filesystem::path oldCwd;
};

TEST_F(HelpClient, HelpDataIsInheritedFromAncestors)
{
    setenv("TARVEL", makeRoot(false, true).c_str(), 1);
    std::string def = std::string(getenv("TARVEL")) + "/tarvel.help";
    Windows w = makeWindows();
    int r = -1;
    EXPECT_EQ(got(w.child, &r), "NULL|NULL|NULL");
    EXPECT_EQ(r, 0);

    XjtSetHelpData(w.shell, "/docs/main.help", "Page", "Anchor");
    EXPECT_EQ(got(w.child, &r), "/docs/main.help|Page|Anchor");
    EXPECT_EQ(r, 1);
    // An anchor without a page takes the page and the file from above.
    XjtSetHelpData(w.form, "", "", "local");
    EXPECT_EQ(got(w.child), "/docs/main.help|Page|local");
    // An empty anchor stops the walk: no page is inherited.
    XjtSetHelpData(w.child, "/own.help", nullptr, nullptr);
    EXPECT_EQ(got(w.child), "/own.help||");
    // No file: the default help file of the installation.
    XjtSetHelpData(w.child, nullptr, "Only", nullptr);
    EXPECT_EQ(got(w.child), def + "|Only|");
    setenv("TARVEL", "/nonexistent-root", 1);
    XjtSetHelpData(w.child, nullptr, "Only", nullptr);
    EXPECT_EQ(got(w.child), "NULL|Only|");
    XtDestroyWidget(w.shell);
    TvtPump(tvtApp(), 50);
}

TEST_F(HelpClient, MissingViewerOrHelpFileIsReported)
{
    Display *dpy = XtDisplay(xjtTopLevel);
    XDeleteProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_VARN_HELP_PID", False));
    xjtHelpPID = 0;
    struct Case {
        bool viewer, helpFile;
        const char *want;
    } cases[] = {
        {false, true, "Help system is not available!"},
        {true, false, "Help data is not available!"},
    };
    for (const Case &c : cases) {
        setenv("TARVEL", makeRoot(c.viewer, c.helpFile).c_str(), 1);
        Windows w = makeWindows();
        XjtSetHelpData(w.form, nullptr, "Intro", nullptr);
        std::string text = tvtDialogDuring([&] { XjtShowHelp(w.form); });
        EXPECT_EQ(text, c.want);
        // The selection is taken all the same.
        Atom sel = XInternAtom(dpy, XjtHelpSelectionName(), False);
        EXPECT_EQ(XGetSelectionOwner(dpy, sel), XtWindow(w.form));
        XtDestroyWidget(w.shell);
        TvtPump(tvtApp(), 50);
    }
}

// The window that asked for help is closed while the error box is up (its
// own event loop runs): nothing of it is touched afterwards.
TEST_F(HelpClient, WindowClosedDuringTheErrorBoxIsLeftAlone)
{
    Display *dpy = XtDisplay(xjtTopLevel);
    XDeleteProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_VARN_HELP_PID", False));
    xjtHelpPID = 0;
    setenv("TARVEL", makeRoot(false, true).c_str(), 1);
    Windows w = makeWindows();
    XjtSetHelpData(w.form, nullptr, "Intro", nullptr);
    std::string text;
    TvtDialogAnswer answer([&](Widget d) {
        std::vector<TvtShown> items;
        tvtCollect(d, items);
        for (auto &i : items)
            text += i.text;
        XtDestroyWidget(w.shell); // the error box goes with it
    });
    EXPECT_FALSE(XjtShowHelp(w.form));
    EXPECT_EQ(text, "Help system is not available!");
    TvtPump(tvtApp(), 50);
}

// The viewer's window is up, or a child of ours ended on the way (the
// viewer failed to start: VIEWERENDED says how).
std::string viewerEnded;

bool viewerShows(void *closure)
{
    auto *title = static_cast<std::string *>(closure);
    viewerEnded = TvtEndedChild();
    return !viewerEnded.empty() || findTitled(XtDisplay(xjtTopLevel), *title) != 0;
}

TEST_F(HelpClient, ViewerIsStartedAndGetsTheWindowsReference)
{
    XtAppContext app = tvtApp();
    Display *dpy = XtDisplay(xjtTopLevel);
    XDeleteProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_VARN_HELP_PID", False));
    xjtHelpPID = 0;
    setenv("TARVEL", makeRoot(true, true).c_str(), 1);
    Windows w = makeWindows();
    XjtSetHelpData(w.form, nullptr, "Intro", "second");
    EXPECT_TRUE(XjtShowHelp(w.form));
    std::string title = "Help: Intro"; // the page's title, not its anchor
    ASSERT_TRUE(TvtPumpUntil(app, 15000, viewerShows, &title) && viewerEnded.empty())
        << (viewerEnded.empty() ? "tarvel_hs showed no window \"" + title + "\" within 15 s" : viewerEnded);
    long pid = 0;
    for (int i = 0; i < 100 && !pid; ++i) {
        pid = XjtGetHelpPIDProperty(w.form, "_VARN_HELP_PID");
        TvtPump(app, 20);
    }
    ASSERT_GT(pid, 0);
    TvtPump(app, 300);
    TvtScreenshot(dpy, findTitled(dpy, title), "help_viewer_intro");

    // A second request goes to the running viewer through the selection.
    XjtSetHelpData(w.child, nullptr, "Desks", nullptr);
    EXPECT_TRUE(XjtShowHelp(w.child));
    title = "Help: Desks";
    EXPECT_TRUE(TvtPumpUntil(app, 10000, viewerShows, &title));
    EXPECT_EQ(xjtHelpPID, pid);

    kill(static_cast<pid_t>(pid), SIGTERM);
    for (int i = 0; i < 100 && XjtGetHelpPIDProperty(w.form, "_VARN_HELP_PID"); ++i)
        TvtPump(app, 20);
    EXPECT_EQ(XjtGetHelpPIDProperty(w.form, "_VARN_HELP_PID"), 0);
    XtDestroyWidget(w.shell);
    TvtPump(app, 50);
}

} // namespace

namespace {

std::string capturedCommand;

int captureCommand(Widget, const char *commandLine)
{
    capturedCommand = commandLine ? commandLine : "";
    return 0;
}

TEST_F(HelpClient, ViewerCommandKeepsOddPathsAndPagesAsOneWordEach)
{
    // A root and page names with blanks, quotes, backslashes and '$' reach
    // the viewer unchanged through the argument splitter. (The file name
    // has no '$': help files are looked up with variables expanded.)
    std::string root = scratchDir("/tmp/tv help 'q' \\x.XXXXXX");
    symlink((std::string(TARVEL_TEST_ROOT) + "/tarvel_hs").c_str(), (root + "/tarvel_hs").c_str());
    std::string file = root + "/my \"help\".help";
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("@page a b\nText.\n", f);
    fclose(f);
    setenv("TARVEL", root.c_str(), 1);
    xjtHelpPID = 0;
    Display *dpy = XtDisplay(xjtTopLevel);
    XDeleteProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_VARN_HELP_PID", False));

    Windows w = makeWindows();
    XjtSetHelpData(w.form, file.c_str(), "it's a $(page)", "back\\slash `x`");
    XjtSetRunCommand(captureCommand);
    capturedCommand.clear();
    XjtShowHelp(w.form);
    XjtSetRunCommand(nullptr);
    XjtSetBusyStatus(w.form, False);

    char **argv = XjtCreateArgList(capturedCommand.c_str());
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> words;
    for (char **a = argv; *a; ++a)
        words.push_back(*a);
    XjtDestroyArgList(argv);
    ASSERT_GE(words.size(), 10u) << capturedCommand;
    EXPECT_EQ(words[0], root + "/tarvel_hs");
    EXPECT_EQ(words[1], "-display");
    EXPECT_EQ(words[2], DisplayString(dpy));
    EXPECT_EQ(words[3], file);
    EXPECT_EQ(words[4], "it's a $(page)");
    EXPECT_EQ(words[5], "back\\slash `x`");
    EXPECT_EQ(words[6], "-geometry");

    // /bin/sh reads the same words back.
    std::string echo = "printf '%s\\n' " + capturedCommand;
    FILE *sh = popen(echo.c_str(), "r");
    ASSERT_NE(sh, nullptr);
    char line[4096];
    std::vector<std::string> shWords;
    while (fgets(line, sizeof line, sh)) {
        std::string l = line;
        if (!l.empty() && l.back() == '\n')
            l.pop_back();
        shWords.push_back(l);
    }
    pclose(sh);
    EXPECT_EQ(shWords, words);

    XtDestroyWidget(w.shell);
    TvtPump(tvtApp(), 50);
}

TEST_F(HelpClient, ViewerPropertyOfTheWrongShapeReadsAsNone)
{
    Display *dpy = XtDisplay(xjtTopLevel);
    Atom prop = XInternAtom(dpy, "_VARN_HELP_PID", False);
    long two[2] = {4242, 4343};
    const struct {
        Atom type;
        int format;
        int count;
        long expected;
    } rows[] = {
        {prop, 32, 1, 4242},        // the viewer's own form
        {XA_INTEGER, 32, 1, 0},     // foreign type
        {prop, 8, 1, 0},            // wrong format
        {prop, 32, 2, 0},           // more than one item
        {prop, 32, 0, 0},           // empty
    };
    for (const auto &row : rows) {
        XChangeProperty(dpy, DefaultRootWindow(dpy), prop, row.type, row.format, PropModeReplace,
                        reinterpret_cast<unsigned char *>(two), row.count);
        XSync(dpy, False);
        EXPECT_EQ(XjtGetHelpPIDProperty(xjtTopLevel, "_VARN_HELP_PID"), row.expected)
            << "format " << row.format << " count " << row.count;
    }
    XDeleteProperty(dpy, DefaultRootWindow(dpy), prop);
    EXPECT_EQ(XjtGetHelpPIDProperty(xjtTopLevel, "_VARN_HELP_PID"), 0);
}

} // namespace
