// The help viewer as a user drives it: the installed help file's contents,
// a search over every page, a found page opened from the list, Back,
// Escape; and a manual page.
#include <gtest/gtest.h>

#include "xtest_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// tarvel_hs started on the test's display with TARVEL_PRINT_HELP, its
// standard output read back.
struct Viewer {
    pid_t pid = -1;
    int out = -1;
    std::string text;
    size_t seen = 0;

    explicit Viewer(const std::vector<std::string> &words)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            setenv("TARVEL_PRINT_HELP", "1", 1);
            std::string exe = std::string(TARVEL_TEST_ROOT) + "/tarvel_hs";
            std::vector<std::string> args = {exe, "-display", getenv("DISPLAY") ? getenv("DISPLAY") : ":0"};
            args.insert(args.end(), words.begin(), words.end());
            args.insert(args.end(), {"-geometry", "-0+0"});
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
    }
    ~Viewer()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
    }
    // The next state the viewer printed whose title is TITLE (and whose
    // list heading starts with HEADING), within MS; "" when none came.
    std::string waitFor(const std::string &title, const std::string &heading = "", int ms = 30000)
    {
        for (int waited = 0; waited <= ms; waited += 100) {
            for (size_t end; (end = text.find("end of help\n", seen)) != std::string::npos;) {
                std::string state = text.substr(seen, end - seen);
                seen = end + 12;
                if (state.find("help title: " + title + "\n") != std::string::npos &&
                    state.find("help list: " + heading) != std::string::npos)
                    return state;
            }
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[4096];
                ssize_t n = read(out, buf, sizeof buf);
                if (n <= 0)
                    break;
                text.append(buf, static_cast<size_t>(n));
            }
        }
        return "";
    }
};

Window windowTitled(Display *dpy, const std::string &title, int ms = 20000)
{
    for (int waited = 0; waited < ms; waited += 100) {
        Window root, parent, *kids = nullptr;
        unsigned count = 0;
        Window found = None;
        TvtIgnoreXErrors quiet(dpy); // another program's window may go meanwhile
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &count)) {
            for (unsigned i = 0; i < count && !found; i++) {
                char *name = nullptr;
                XWindowAttributes a;
                if (XFetchName(dpy, kids[i], &name) && name && title == name &&
                    XGetWindowAttributes(dpy, kids[i], &a) && a.map_state == IsViewable)
                    found = kids[i];
                if (name)
                    XFree(name);
            }
            XFree(kids);
        }
        if (found)
            return found;
        usleep(100 * 1000);
    }
    return None;
}

void type(Display *dpy, const std::string &text)
{
    for (char c : text) {
        char key[2] = {c, 0};
        TvtKey(dpy, key);
    }
}

struct HelpViewer : ::testing::Test {
    Display *dpy = nullptr;
    void SetUp() override
    {
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
    }
    void TearDown() override
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
};

TEST_F(HelpViewer, SearchFollowBackAndEscape)
{
    Viewer v({std::string(TARVEL_TEST_ROOT) + "/tarvel.help", "Contents", ""});
    std::string contents = v.waitFor("Help: Contents", "Links:");
    ASSERT_NE(contents, "") << v.text;
    // The contents page lists the pages as its links.
    EXPECT_NE(contents.find("help entry: Tutorial: your first day with Tarvel\n"), std::string::npos) << contents;
    EXPECT_NE(contents.find("help entry: Projects Manager\n"), std::string::npos) << contents;
    Window win = windowTitled(dpy, "Help: Contents");
    ASSERT_NE(win, None);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, win, &a));

    // A search lists the pages with the words, title hits first.
    TvtClick(dpy, win, a.width - 40, 14);
    type(dpy, "tutorial");
    TvtKey(dpy, "Return");
    std::string found = v.waitFor("Help: Contents", "Pages with \"tutorial\":");
    ASSERT_NE(found, "") << v.text.substr(v.seen);
    size_t first = found.find("help entry: ");
    ASSERT_NE(first, std::string::npos) << found;
    EXPECT_EQ(found.compare(first, 48, "help entry: Tutorial: your first day with Tarvel"), 0) << found;
    TvtScreenshot(dpy, win, "help_viewer_search");

    // A double click on the first found page opens it; Back returns.
    Window inner = win;
    TvtClick(dpy, inner, a.width - 100, 70);
    TvtClick(dpy, inner, a.width - 100, 70);
    ASSERT_NE(v.waitFor("Help: Tutorial: your first day with Tarvel"), "") << v.text.substr(v.seen);
    TvtClick(dpy, win, 18, 14); // Back
    ASSERT_NE(v.waitFor("Help: Contents"), "") << v.text.substr(v.seen);

    // Escape closes the viewer.
    TvtMotion(dpy, win, a.width / 3, a.height / 2);
    TvtKey(dpy, "Escape");
    int status = -1;
    for (int i = 0; i < 200 && waitpid(v.pid, &status, WNOHANG) == 0; i++)
        usleep(50 * 1000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the viewer stays after Escape";
    v.pid = -1;
}

// "Man page..." names "-nm": the manual page of nm, not an option of man.
TEST_F(HelpViewer, ManualPageWithoutTheDash)
{
    Viewer v({"-man", "-nm", ""});
    std::string state = v.waitFor("Help: man nm");
    ASSERT_NE(state, "") << v.text;
    EXPECT_NE(state.find("help text: NM(1)"), std::string::npos) << state;
}

} // namespace
