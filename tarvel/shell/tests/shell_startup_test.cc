// Start-up and quit of tarvel on the test display with our varn server:
// registration, the main window mapped with the input blocker gone, the
// quit action and SIGTERM quitting unasked with the ini file written or
// restored as the options say, the window manager's close asking first,
// the port dialog when the server does not answer, and the exit statuses
// of a missing or malformed menu file and an unknown option.
#include <gtest/gtest.h>

#include "tarvel_program.h"
#include "xtest_support.h"

#include <X11/Xatom.h>

#include <fstream>
#include <sstream>

using namespace tvprog;

namespace {

const char *mainTitle = "Tarvel Projects Manager";

std::string readFile(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Display1 {
    Display *dpy = XOpenDisplay(nullptr);
    // Windows of the program may go between the listing of the windows and
    // the look at one of them (a dialog taken down): not a failure here.
    Display1() { XSetErrorHandler([](Display *, XErrorEvent *) { return 0; }); }
    ~Display1()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
};

// Whether any InputOnly child of win is mapped.
bool blockerMapped(Display *dpy, Window win)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    bool mapped = false;
    if (XQueryTree(dpy, win, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; i++) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, children[i], &a) && a.c_class == InputOnly && a.map_state != IsUnmapped)
                mapped = true;
        }
        XFree(children);
    }
    return mapped;
}

int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status); }

TEST(ShellStartup, RegistersMapsTheMainWindowAndQuitsFromTheMenuKeepingSettings)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    fs::create_directories(s.home / ".tarvel");
    std::ofstream(s.home / ".tarvel/tarvel.ini") << "[Tarvel Options]\nOptions = -save\n";
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1"});
    ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    EXPECT_TRUE(readUntil(s.varn.proc, "registered", 2000)) << s.varn.proc.text;
    Window win = findWindow(d.dpy, mainTitle, 10000);
    ASSERT_NE(win, None);
    usleep(300 * 1000);
    EXPECT_FALSE(blockerMapped(d.dpy, win));
    EXPECT_NE(TvtScreenshot(d.dpy, win, "shell_startup_main_window"), "");
    EXPECT_TRUE(fs::exists(s.home / ".tarvel/tarvel.ini.bak"));

    // File > Quit: the menu at its title, Quit by its mnemonic.
    TvtClick(d.dpy, win, 18, 14);
    usleep(300 * 1000);
    TvtKey(d.dpy, "q");
    EXPECT_EQ(exitCode(waitEnd(prog, 15000)), 0);
    stop(prog);
    EXPECT_TRUE(readUntil(s.varn.proc, "goodbye", 3000)) << s.varn.proc.text;
    std::string ini = readFile(s.home / ".tarvel/tarvel.ini");
    EXPECT_NE(ini.find("[Geometry]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Version = 2013"), std::string::npos) << ini;
    EXPECT_FALSE(fs::exists(s.home / ".tarvel/tarvel.ini.bak")); // -save on: the new settings stay
}

TEST(ShellStartup, KeepsAliveAndSigtermQuitsUnaskedRestoringTheIniFileWithoutSave)
{
    Session s;
    fs::create_directories(s.home / ".tarvel");
    const std::string before = "[Tarvel Options]\nOptions = -vspn 0\n";
    std::ofstream(s.home / ".tarvel/tarvel.ini") << before;
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1", "TARVEL_VARN_KEEPALIVE_MS=200"});
    ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    // Keep-alives go on after the start-up.
    ASSERT_TRUE(readUntil(s.varn.proc, "registered", 2000));
    readUntil(s.varn.proc, "(reads for 1.5 s)", 1500);
    size_t pings = 0;
    for (size_t p = 0; (p = s.varn.proc.text.find("ping ", p)) != std::string::npos; p++)
        pings++;
    EXPECT_GE(pings, 5u) << s.varn.proc.text;
    kill(prog.pid, SIGTERM);
    EXPECT_EQ(exitCode(waitEnd(prog, 15000)), 0);
    stop(prog);
    EXPECT_TRUE(readUntil(s.varn.proc, "goodbye", 3000)) << s.varn.proc.text;
    std::string ini = readFile(s.home / ".tarvel/tarvel.ini");
    EXPECT_EQ(ini.find("[Geometry]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("-vspn 0"), std::string::npos) << ini;
    EXPECT_FALSE(fs::exists(s.home / ".tarvel/tarvel.ini.bak"));
}

TEST(ShellStartup, WindowManagerCloseAsksFirst)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1"});
    ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    // The per-user directories are private.
    EXPECT_EQ(fs::status(s.home / ".tarvel").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(s.home / ".tarvel/tmp").permissions() & fs::perms::all, fs::perms::owner_all);
    Window win = findWindow(d.dpy, mainTitle, 10000);
    ASSERT_NE(win, None);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = win;
    e.xclient.message_type = XInternAtom(d.dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d.dpy, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d.dpy, win, False, NoEventMask, &e);
    XFlush(d.dpy);
    Window question = findWindow(d.dpy, "Quit", 10000);
    ASSERT_NE(question, None) << "no question";
    EXPECT_EQ(waitEnd(prog, 300), -1) << "quit without asking";
    EXPECT_NE(TvtScreenshot(d.dpy, question, "shell_quit_question"), "");
    usleep(300 * 1000);
    XSetInputFocus(d.dpy, question, RevertToPointerRoot, CurrentTime);
    XSync(d.dpy, False);
    TvtKey(d.dpy, "Return"); // "Yes", the default
    EXPECT_EQ(exitCode(waitEnd(prog, 15000)), 0);
    stop(prog);
}

// With nobody on its port, the question comes after the answer time (made
// short here); the port typed into the prompt is tried at once.
TEST(ShellStartup, PortDialogWhenTheServerDoesNotAnswer)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    Program prog = startWith({"-varn_server", std::to_string(freeUdpPort())},
                             {"HOME=" + s.home.string(), "TARVEL_PRINT_VARN=1", "TARVEL_VARN_ANSWER_MS=300"});
    Window question = findWindow(d.dpy, "Question", 15000);
    ASSERT_NE(question, None) << prog.text << ended(prog);
    EXPECT_EQ(prog.text.find("start-up complete"), std::string::npos);
    usleep(300 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, question, "shell_varn_port_question"), "");
    TvtClick(d.dpy, question, 88, 67);  // "Change connection port number"
    usleep(200 * 1000);
    TvtClick(d.dpy, question, 106, 126); // "Yes"
    Window prompt = findWindow(d.dpy, "Varn server UDP port:", 10000);
    ASSERT_NE(prompt, None) << prog.text << ended(prog);
    usleep(300 * 1000);
    XSetInputFocus(d.dpy, prompt, RevertToPointerRoot, CurrentTime);
    XSync(d.dpy, False);
    for (int i = 0; i < 8; i++)
        TvtKey(d.dpy, "BackSpace");
    for (char c : std::to_string(s.varn.port)) {
        char key[2] = {c, 0};
        TvtKey(d.dpy, key);
    }
    TvtKey(d.dpy, "Return");
    EXPECT_TRUE(readUntil(prog, "start-up complete", 10000)) << prog.text << ended(prog);
    EXPECT_TRUE(readUntil(s.varn.proc, "registered", 2000)) << s.varn.proc.text;
    stop(prog); // the quit writes the options: the port is kept for the next start
    std::string ini = readFile(s.home / ".tarvel/tarvel.ini");
    EXPECT_NE(ini.find("-vspn " + std::to_string(s.varn.port)), std::string::npos) << ini;
}

TEST(ShellStartup, SegmentationFaultEndsAsACrash)
{
    Session s;
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1"});
    ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    kill(prog.pid, SIGSEGV);
    int status = waitEnd(prog, 10000);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "status " << status;
    stop(prog);
}

TEST(ShellStartup, ExitStatusesOfMenuFileAndOptionErrors)
{
    Session s;
    fs::path emptyRoot = s.home / "root";
    fs::create_directories(emptyRoot);
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string badMenu; // written as the per-user menu file when set
        std::string root;
        int status;
        const char *output;
    } cases[] = {
        {"missing menu file", {}, "", emptyRoot.string(), 1, "Can't open menu data file"},
        {"malformed menu file", {}, "MNU:this is not a menu file", TARVEL_TEST_ROOT, 255, "Wrong resource file"},
        {"wrong magic", {}, std::string(200, 'x'), TARVEL_TEST_ROOT, 255, "Wrong resource file"},
        {"unknown option", {"-bogus"}, "", TARVEL_TEST_ROOT, 1, "Unrecognized option `-bogus'"},
    };
    for (const Case &c : cases) {
        fs::remove_all(s.home / ".tarvel");
        if (!c.badMenu.empty()) {
            fs::create_directories(s.home / ".tarvel");
            std::ofstream(s.home / ".tarvel/tarvel.mnu") << c.badMenu;
        }
        std::string cmd = "HOME='" + s.home.string() + "' TARVEL='" + c.root + "' '" TARVEL_TEST_ROOT "/tarvel' -varn_server " +
                          std::to_string(s.varn.port);
        for (const std::string &a : c.args)
            cmd += " " + a;
        FILE *f = popen((cmd + " 2>&1").c_str(), "r");
        ASSERT_NE(f, nullptr);
        std::string out;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        EXPECT_EQ(exitCode(pclose(f)), c.status) << c.what << ": " << out;
        EXPECT_NE(out.find(c.output), std::string::npos) << c.what << ": " << out;
    }
}

} // namespace
