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
#include <fcntl.h>
#include <sys/file.h>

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
    Session s("-\t/projects/one.mak\nalice\t/projects/two.mak\n");
    fs::create_directories(s.home / ".tarvel");
    std::ofstream(s.home / ".tarvel/tarvel.ini") << "[Tarvel Options]\nOptions = -save -mb -tb -sb -tips\n";
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1"});
    ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    EXPECT_TRUE(readUntil(s.varn.proc, "registered", 2000)) << s.varn.proc.text;
    // The server's list arrived, first and last entries marked.
    EXPECT_TRUE(readUntil(prog, "varn: /projects/two.mak", 2000)) << prog.text;
    EXPECT_NE(prog.text.find("varn: /projects/one.mak"), std::string::npos) << prog.text;
    Window win = findWindow(d.dpy, mainTitle, 10000);
    ASSERT_NE(win, None);
    // The input-only window goes once the start-up is through.
    for (int i = 0; i < 200 && blockerMapped(d.dpy, win); i++)
        usleep(50 * 1000);
    EXPECT_FALSE(blockerMapped(d.dpy, win));
    EXPECT_NE(TvtScreenshot(d.dpy, win, "shell_startup_main_window"), "");
    EXPECT_TRUE(fs::exists(s.home / ".tarvel/tarvel.ini.bak"));
    // No "Geometry" section yet: the welcome window comes up.
    Window welcome = findWindow(d.dpy, "Tarvel: Welcome", 5000);
    EXPECT_NE(welcome, None);
    if (welcome) {
        usleep(200 * 1000);
        EXPECT_NE(TvtScreenshot(d.dpy, welcome, "shell_welcome"), "");
    }

    // File > Quit: the menu at its title, Quit by its mnemonic.
    tvprog::pickFromMenu(d.dpy, win, 18, 14, {"q"});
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
    const std::string before = "[Tarvel Options]\nOptions = -vspn0\n";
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
    EXPECT_NE(ini.find("-vspn0"), std::string::npos) << ini;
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
    TvtCloseWindow(d.dpy, win);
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

// Options > Tools Options... opens the window over the configuration's tools.
TEST(ShellStartup, ToolsOptionsMenuItemOpensTheWindow)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1"});
    ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    Window win = findWindow(d.dpy, mainTitle, 10000);
    ASSERT_NE(win, None);
    Window tools = None;
    // The welcome window may take the first click: try again.
    for (int attempt = 0; attempt < 3 && tools == None; attempt++) {
        XRaiseWindow(d.dpy, win);
        XSync(d.dpy, False);
        usleep(300 * 1000);
        TvtClick(d.dpy, win, 18, 14);   // the File menu, then right to Options
        usleep(300 * 1000);
        for (int i = 0; i < 3; i++) {
            TvtKey(d.dpy, "Right");
            usleep(100 * 1000);
        }
        TvtKey(d.dpy, "o");
        tools = findWindow(d.dpy, "Tools Options", 5000);
    }
    ASSERT_NE(tools, None) << prog.text;
    usleep(500 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, tools, "shell_tools_options"), "");
    kill(prog.pid, SIGTERM);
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
    EXPECT_NE(ini.find("-vspn" + std::to_string(s.varn.port)), std::string::npos) << ini;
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

namespace {

// The first viewable top-level window whose WM_CLASS instance is name.
Window findByClass(Display *dpy, const char *name, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = None;
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; i++) {
                XClassHint hint{};
                XWindowAttributes a;
                if (XGetClassHint(dpy, children[i], &hint)) {
                    if (!strcmp(hint.res_name, name) && XGetWindowAttributes(dpy, children[i], &a) &&
                        a.map_state == IsViewable)
                        found = children[i];
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                }
            }
            XFree(children);
        }
        if (found)
            return found;
        usleep(50 * 1000);
    }
    return None;
}

// The text of the window registry property of the process pid, "" when none.
std::string registryText(Display *dpy, pid_t pid)
{
    int count = 0;
    Atom *atoms = XListProperties(dpy, DefaultRootWindow(dpy), &count);
    std::string text;
    std::string tail = ":" + std::to_string(pid);
    for (int i = 0; i < count; i++) {
        char *name = XGetAtomName(dpy, atoms[i]);
        std::string n = name ? name : "";
        XFree(name);
        if (n.rfind("_VARN_WINDOWS_INFO:", 0) != 0 || n.size() < tail.size() ||
            n.compare(n.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), atoms[i], 0, 100000, False, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success && data) {
            text.assign((char *)data, items);
            XFree(data);
        }
    }
    if (atoms)
        XFree(atoms);
    return text;
}

// The pixel near the bottom left of win (the message area).
unsigned long messageAreaPixel(Display *dpy, Window win)
{
    XWindowAttributes a;
    XGetWindowAttributes(dpy, win, &a);
    XImage *image = XGetImage(dpy, win, a.width / 4, a.height - 6, 1, 1, AllPlanes, ZPixmap);
    unsigned long pixel = image ? XGetPixel(image, 0, 0) : 0;
    if (image)
        XDestroyImage(image);
    return pixel & 0xffffff;
}

// Starts tarvel in s with the ini file text and args; its main window once
// the start-up is complete (None after a failed assertion).
Window startMain(Display *dpy, Session &s, Program &prog, const std::string &ini, std::vector<std::string> args = {})
{
    fs::create_directories(s.home / ".tarvel");
    std::ofstream(s.home / ".tarvel/tarvel.ini") << ini;
    prog = s.start(args, {"TARVEL_PRINT_VARN=1"});
    EXPECT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    Window win = findWindow(dpy, mainTitle, 10000);
    EXPECT_NE(win, None);
    usleep(300 * 1000);
    return win;
}

// A main window with its tool bar and Window menu: the window registry
// lists it, the temporary directory was emptied at start, the saved
// geometry is kept on the screen, the welcome window stays away as the ini
// file says, and the version-control back ends are loaded.
TEST(ShellStartupParts, RegistryTemporaryDirectoryGeometryAndWelcome)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    fs::create_directories(s.home / ".tarvel/tmp");
    std::ofstream(s.home / ".tarvel/tmp/left-over") << "x";
    std::ofstream(s.home / ".tarvel/tarvel.ini") << "[Geometry]\nx = 90000\ny = 20\nwidth = 99999\nheight = 3 00\n";
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1"});
    ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    EXPECT_NE(prog.text.find("version control: rcs sccs cvs"), std::string::npos) << prog.text;
    EXPECT_FALSE(fs::exists(s.home / ".tarvel/tmp/left-over"));
    Window win = findWindow(d.dpy, mainTitle, 10000);
    ASSERT_NE(win, None);
    XWindowAttributes a, root;
    XGetWindowAttributes(d.dpy, win, &a);
    XGetWindowAttributes(d.dpy, DefaultRootWindow(d.dpy), &root);
    EXPECT_EQ(a.width, root.width);   // cut to the screen
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d.dpy, win, DefaultRootWindow(d.dpy), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 0);                  // and wholly on it
    EXPECT_EQ(a.height, 300);         // blanks are dropped from the values
    EXPECT_EQ(findWindow(d.dpy, "Tarvel: Welcome", 500), None) << "a Geometry section without Welcome disables it";
    EXPECT_NE(registryText(d.dpy, prog.pid).find("Projects Manager"), std::string::npos)
        << registryText(d.dpy, prog.pid);

    // The Window menu lists the registered window; its first entry shows
    // the control panel, which lists it too.
    TvtClick(d.dpy, win, 210, 14);
    usleep(400 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, DefaultRootWindow(d.dpy), "shell_window_menu"), "");
    TvtKey(d.dpy, "Return");
    Window panel = findWindow(d.dpy, "Tarvel Client Control Panel", 5000);
    EXPECT_NE(panel, None) << "no control panel";
    if (panel) {
        usleep(300 * 1000);
        EXPECT_NE(TvtScreenshot(d.dpy, panel, "shell_control_panel"), "");
        // Its popup's "Close" on the main window's entry: the window
        // manager's close of the main window, which asks first.
        TvtClick(d.dpy, panel, 80, 30);
        usleep(200 * 1000);
        TvtClick(d.dpy, panel, 80, 30, 3);
        usleep(300 * 1000);
        EXPECT_NE(TvtScreenshot(d.dpy, DefaultRootWindow(d.dpy), "shell_control_panel_popup"), "");
        TvtKey(d.dpy, "c");
        Window question = findWindow(d.dpy, "Quit", 5000);
        EXPECT_NE(question, None) << "the main window was not asked to close";
        if (question) {
            usleep(200 * 1000);
            XSetInputFocus(d.dpy, question, RevertToPointerRoot, CurrentTime);
            TvtKey(d.dpy, "Tab"); // "No"
            TvtKey(d.dpy, "space");
            usleep(300 * 1000);
            EXPECT_EQ(waitEnd(prog, 300), -1) << "quit although answered No";
        }
    }
    std::ofstream(s.home / ".tarvel/tmp/at-quit") << "x";
    kill(prog.pid, SIGTERM);
    EXPECT_EQ(exitCode(waitEnd(prog, 15000)), 0);
    stop(prog);
    EXPECT_FALSE(fs::exists(s.home / ".tarvel/tmp/at-quit")); // emptied at quit as well
    EXPECT_NE(readFile(s.home / ".tarvel/tarvel.ini").find("Welcome = no"), std::string::npos);
}

// Another instance registered on the display (here: the test process)
// keeps the temporary directory as it is at start and at quit.
TEST(ShellStartupParts, TemporaryDirectoryKeptWhileAnotherInstanceRuns)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    std::string name = "_VARN_WINDOWS_INFO:testhost:" + std::to_string(getpid());
    Atom other = XInternAtom(d.dpy, name.c_str(), False);
    XChangeProperty(d.dpy, DefaultRootWindow(d.dpy), other, XA_STRING, 8, PropModeReplace,
                    (const unsigned char *)"0\n", 2);
    XSync(d.dpy, False);
    Session s;
    fs::create_directories(s.home / ".tarvel/tmp");
    std::ofstream(s.home / ".tarvel/tmp/in-use") << "x";
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1"});
    EXPECT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    stop(prog);
    XDeleteProperty(d.dpy, DefaultRootWindow(d.dpy), other);
    XSync(d.dpy, False);
    EXPECT_TRUE(fs::exists(s.home / ".tarvel/tmp/in-use"));
}

// Another instance of the user on another display or host holds its lock
// in the shared temporary directory: the directory is kept. A lock that
// nobody holds any more is that of an ended instance: the directory is
// emptied.
TEST(ShellStartupParts, TemporaryDirectoryKeptWhileAnotherHostsInstanceHoldsItsLock)
{
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "stale");
        Session s;
        fs::create_directories(s.home / ".tarvel/tmp");
        std::ofstream(s.home / ".tarvel/tmp/in-use") << "x";
        fs::path lockPath = s.home / ".tarvel/tmp/.instance.otherhost.1";
        int lock = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(lock, 0);
        if (held) {
            ASSERT_EQ(flock(lock, LOCK_EX), 0);
        }
        Program prog = s.start({}, {"TARVEL_PRINT_VARN=1"});
        EXPECT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
        EXPECT_EQ(fs::exists(s.home / ".tarvel/tmp/in-use"), held);
        EXPECT_EQ(fs::exists(lockPath), held);
        stop(prog);
        close(lock);
    }
}

// "-win_style" merges the style's resources and is stored, so the next
// start has it too; "-std_style" switches it off and stores that. "-install"
// gives the main window a colormap of its own.
TEST(ShellStartupParts, WindowsStyleIsStoredAndPrivateColormap)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    fs::create_directories(s.home / ".tarvel");
    std::ofstream(s.home / ".tarvel/tarvel.ini") << "[Tarvel Options]\nOptions = -save -mb -sb\n[Geometry]\nWelcome = no\n";
    const unsigned long grey = 0xbebebe, turquoise = 0x96cdcd;
    struct Run {
        std::vector<std::string> args;
        unsigned long pixel;
        bool stored;
        bool ownColormap;
    } runs[] = {
        {{"-win_style", "-install"}, grey, true, true},
        {{}, grey, true, false},
        {{"-std_style"}, turquoise, false, false},
        {{}, turquoise, false, false},
    };
    for (const Run &r : runs) {
        std::string what = r.args.empty() ? "(no option)" : r.args[0];
        Program prog = s.start(r.args, {"TARVEL_PRINT_VARN=1"});
        ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << what << prog.text << ended(prog);
        Window win = findWindow(d.dpy, mainTitle, 10000);
        ASSERT_NE(win, None) << what;
        for (int i = 0; i < 200 && messageAreaPixel(d.dpy, win) != r.pixel; i++)
            usleep(50 * 1000);
        EXPECT_EQ(messageAreaPixel(d.dpy, win), r.pixel) << what;
        XWindowAttributes a;
        XGetWindowAttributes(d.dpy, win, &a);
        EXPECT_EQ(a.colormap != DefaultColormap(d.dpy, DefaultScreen(d.dpy)), r.ownColormap) << what;
        if (r.ownColormap) {
            EXPECT_NE(TvtScreenshot(d.dpy, win, "shell_windows_style"), "");
        }
        kill(prog.pid, SIGTERM);
        EXPECT_EQ(exitCode(waitEnd(prog, 15000)), 0) << what;
        stop(prog);
        std::string ini = readFile(s.home / ".tarvel/tarvel.ini");
        EXPECT_EQ(ini.find("-win_style") != std::string::npos, r.stored) << what << "\n" << ini;
    }
}

// The splash window shows while the start-up waits for the varn server;
// its button does nothing in the first second and closes it afterwards.
TEST(ShellStartupParts, SplashButtonClosesItAfterASecond)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    Program prog = startWith({"-varn_server", std::to_string(freeUdpPort())},
                             {"HOME=" + s.home.string(), "TARVEL_VARN_ANSWER_MS=20000"});
    Window splash = findByClass(d.dpy, "xjtLogo", 10000);
    ASSERT_NE(splash, None) << prog.text << ended(prog);
    XWindowAttributes a;
    XGetWindowAttributes(d.dpy, splash, &a);
    TvtClick(d.dpy, splash, a.width / 2, a.height - 22);
    usleep(200 * 1000);
    EXPECT_NE(findByClass(d.dpy, "xjtLogo", 100), None) << "pressed during its first second";
    usleep(1200 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, splash, "shell_splash"), "");
    TvtClick(d.dpy, splash, a.width / 2, a.height - 22);
    for (int i = 0; i < 200 && findByClass(d.dpy, "xjtLogo", 100) != None; i++)
        usleep(50 * 1000);
    EXPECT_EQ(findByClass(d.dpy, "xjtLogo", 100), None);
    stop(prog);
}

// Without a saved options section TARVEL_DEFAULT_OPTIONS gives the
// options: here the varn port, with no "-varn_server" on the command line.
TEST(ShellStartupParts, DefaultOptionsFromTheEnvironment)
{
    Session s;
    Program prog = startWith({}, {"HOME=" + s.home.string(), "TARVEL_PRINT_VARN=1",
                                  "TARVEL_DEFAULT_OPTIONS=-tips -vspn" + std::to_string(s.varn.port)});
    EXPECT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    EXPECT_TRUE(readUntil(s.varn.proc, "registered", 2000)) << s.varn.proc.text;
    stop(prog);
    EXPECT_NE(readFile(s.home / ".tarvel/tarvel.ini").find("-vspn" + std::to_string(s.varn.port)), std::string::npos);
}

// Help > About Tarvel shows the about box over the main window.
TEST(ShellStartupParts, AboutBoxFromTheHelpMenu)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    Program prog;
    Window win = startMain(d.dpy, s, prog, "[Geometry]\nWelcome = no\n");
    ASSERT_NE(win, None);
    XWindowAttributes a;
    XGetWindowAttributes(d.dpy, win, &a);
    TvtClick(d.dpy, win, a.width - 20, 14);
    usleep(300 * 1000);
    TvtKey(d.dpy, "a");
    Window about = findWindow(d.dpy, "About", 5000);
    ASSERT_NE(about, None);
    usleep(300 * 1000);
    EXPECT_NE(TvtScreenshot(d.dpy, about, "shell_about"), "");
    TvtKey(d.dpy, "Return");
    stop(prog);
}

// SIGINT asks with "Emergency exit" among the answers; "No" keeps the
// program and SIGINT handled, so a second one asks again; "Emergency exit"
// ends at once with status 0 and saves nothing.
TEST(ShellStartupParts, InterruptAsksAndEmergencyExitSavesNothing)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    Program prog = s.start({}, {"TARVEL_PRINT_VARN=1"});
    ASSERT_TRUE(readUntil(prog, "start-up complete", 20000)) << prog.text << ended(prog);
    auto answer = [&](int tabs) {
        Window question = findWindow(d.dpy, "Quit", 5000);
        if (!question)
            return false;
        usleep(300 * 1000);
        XSetInputFocus(d.dpy, question, RevertToPointerRoot, CurrentTime);
        XSync(d.dpy, False);
        for (int i = 0; i < tabs; i++)
            TvtKey(d.dpy, "Tab");
        TvtKey(d.dpy, "space");
        return true;
    };
    kill(prog.pid, SIGINT);
    ASSERT_TRUE(answer(1)) << "no question for SIGINT"; // "No"
    usleep(500 * 1000);
    EXPECT_EQ(waitEnd(prog, 300), -1) << "ended although answered No";
    kill(prog.pid, SIGINT);
    Window question = findWindow(d.dpy, "Quit", 5000);
    ASSERT_NE(question, None) << "SIGINT not handled after No";
    EXPECT_NE(TvtScreenshot(d.dpy, question, "shell_signal_question"), "");
    ASSERT_TRUE(answer(2)); // "Emergency exit"
    EXPECT_EQ(exitCode(waitEnd(prog, 10000)), 0);
    stop(prog);
    // The ini file holds at most what start-up wrote: the tools' symbolic
    // option names of the tool configuration.
    std::string ini = fs::exists(s.home / ".tarvel/tarvel.ini") ? readFile(s.home / ".tarvel/tarvel.ini") : "";
    for (size_t at = ini.find('['); at != std::string::npos; at = ini.find('[', at + 1)) {
        if (at == 0 || ini[at - 1] == '\n') {
            EXPECT_EQ(ini.compare(at, 30, "[Tool Options Symbolic Names]\n"), 0) << ini;
        }
    }
    EXPECT_TRUE(readUntil(s.varn.proc, "goodbye", 3000)) << s.varn.proc.text;
}

// A saved option text without "-sb" hides the message area.
TEST(ShellStartupParts, MessageAreaFollowsTheOptions)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Session s;
    Program prog;
    Window win = startMain(d.dpy, s, prog, "[Tarvel Options]\nOptions = -save -mb -tb\n[Geometry]\nWelcome = no\n");
    ASSERT_NE(win, None);
    EXPECT_EQ(messageAreaPixel(d.dpy, win), 0xbebebeUL); // the frame reaches down instead
    stop(prog);
}

} // namespace
