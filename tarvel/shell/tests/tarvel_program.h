// A tarvel process under test, with a private home directory and our varn
// server on a free port of its own, and the lookups on its windows.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "../../../testsupport/own_windows.h"

#if __has_include("xtest_support.h")
#include "xtest_support.h"
#define TVPROG_XTEST 1
#endif

namespace tvprog {

namespace fs = std::filesystem;

// A program the test started; it is stopped (see stop()) when it goes out
// of scope, whatever ends the test.
struct Program {
    pid_t pid = -1;
    pid_t group = -1; // its process group, which holds what it starts
    int out = -1;
    std::string text;
    Program() = default;
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    Program(Program &&from) noexcept { take(from); }
    Program &operator=(Program &&from) noexcept;
    ~Program();

  private:
    void take(Program &from)
    {
        pid = std::exchange(from.pid, -1);
        group = std::exchange(from.group, -1);
        out = std::exchange(from.out, -1);
        text = std::move(from.text);
    }
};

// The whole of the file P ("" when it cannot be read).
inline std::string slurp(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch directory under /tmp, a copy of from when given, removed
// afterwards.
struct Scratch {
    fs::path dir;
    explicit Scratch(const fs::path &from = fs::path())
    {
        char tmpl[] = "/tmp/tarvel-open-XXXXXX";
        dir = mkdtemp(tmpl);
        if (!from.empty())
            fs::copy(from, dir, fs::copy_options::recursive);
    }
    ~Scratch() { fs::remove_all(dir); }
};

// The program's tree print (TARVEL_PRINT_TREE) between "project window:
// ..." and "end of tree"; "" when there is none.
inline std::string printedTree(const std::string &text)
{
    size_t from = text.find("project window: ");
    if (from == std::string::npos)
        return "";
    from = text.find('\n', from) + 1;
    return text.substr(from, text.find("end of tree\n", from) - from);
}

// Starts tarvel with args, the environment entries env ("NAME=value") and
// the display of the test.
inline uint16_t freeTcpPort();

// Without an "-editor_server" of its own the program gets a closed port,
// never the default one, where a user's own editor server may listen.
// IN_CHILD, when given, runs in the new process just before the program
// starts (a standard error of its own, a file system seen read-only).
inline Program startWith(std::vector<std::string> args, const std::vector<std::string> &env,
                         const std::function<void()> &inChild = {})
{
    if (std::find(args.begin(), args.end(), "-editor_server") == args.end())
        args.insert(args.begin(), {"-editor_server", std::to_string(freeTcpPort())});
    Program prog;
    int fds[2];
    if (pipe(fds) != 0)
        return prog;
    prog.pid = fork();
    if (prog.pid == 0) {
        // It goes with the test, also when an assertion ends the test
        // before stop(): left running it would hold the test's output open,
        // and asked to quit it would try to save into a home that is gone
        // and wait on the message. Its own group takes the programs it
        // starts (a terminal, the difference tool) along at stop().
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setpgid(0, 0);
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        for (const std::string &e : env)
            putenv(strdup(e.c_str()));
        // The program keeps X and Motif allocations for the life of the
        // process, as every test here does.
        std::string lsan = "suppressions=" + (fs::path(TARVEL_TEST_SOURCE_DIR) / "../../testsupport/lsan.supp").string() +
                           ":print_suppressions=0";
        setenv("LSAN_OPTIONS", lsan.c_str(), 0);
        if (inChild)
            inChild();
        std::string exe = std::string(TARVEL_TEST_ROOT) + "/tarvel";
        std::vector<char *> argv{const_cast<char *>(exe.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    if (prog.pid > 0)
        setpgid(prog.pid, prog.pid);
    prog.group = prog.pid;
    close(fds[1]);
    prog.out = fds[0];
    return prog;
}

// Reads the program's output until it holds marker or ms passed.
inline bool readUntil(Program &prog, const char *marker, int ms)
{
    for (int waited = 0; prog.text.find(marker) == std::string::npos; waited += 50) {
        if (waited >= ms)
            return false;
        pollfd p{prog.out, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buf[4096];
            ssize_t n = read(prog.out, buf, sizeof buf);
            if (n <= 0)
                return prog.text.find(marker) != std::string::npos;
            prog.text.append(buf, (size_t)n);
        }
    }
    return true;
}

// Waits up to ms for the program to end; its wait status, or -1.
inline int waitEnd(Program &prog, int ms)
{
    for (int waited = 0; waited < ms; waited += 50) {
        int status = 0;
        if (waitpid(prog.pid, &status, WNOHANG) == prog.pid) {
            prog.pid = -1;
            return status;
        }
        usleep(50 * 1000);
    }
    return -1;
}

// Why the program is not running ("" while it runs): its exit status or
// the signal that ended it.
inline std::string ended(Program &prog)
{
    int status = 0;
    if (prog.pid <= 0 || waitpid(prog.pid, &status, WNOHANG) != prog.pid)
        return "";
    prog.pid = -1;
    if (WIFSIGNALED(status))
        return "\ntarvel was killed by signal " + std::to_string(WTERMSIG(status));
    return "\ntarvel exited with status " + std::to_string(WEXITSTATUS(status)) +
           (WEXITSTATUS(status) == 127 ? " (it could not be started)" : "");
}

// Ends the program and what it started: SIGTERM (the program saves and
// quits), and after ten seconds SIGKILL to its whole process group; the
// group gets SIGKILL also when the program went by itself.
inline void stop(Program &prog)
{
    if (prog.pid > 0) {
        kill(prog.pid, SIGTERM);
        if (waitEnd(prog, 10000) == -1) {
            kill(-prog.group, SIGKILL);
            waitEnd(prog, 10000);
        }
    }
    if (prog.group > 0)
        kill(-prog.group, SIGKILL);
    prog.group = -1;
    if (prog.out >= 0)
        close(prog.out);
    prog.out = -1;
}

inline Program::~Program() { stop(*this); }

inline Program &Program::operator=(Program &&from) noexcept
{
    if (this != &from) {
        stop(*this);
        take(from);
    }
    return *this;
}

struct Display1 {
    Display *dpy = XOpenDisplay(nullptr);
    ~Display1()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
};

// The top-level window whose WM_NAME is title (UTF-8), or with PREFIX
// begins with it, waiting up to ms; only windows of the test's own
// programs count (a window left by another test cannot answer).
inline Window findWindow(Display *dpy, const std::string &title, int ms, bool prefix = false)
{
    for (int waited = 0; waited < ms; waited += 50) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = None;
        // A window of another client may go between the listing and the
        // look at its name: that error is no failure of the test.
        TvtIgnoreXErrors quiet(dpy);
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; i++) {
                XTextProperty name{};
                if (XGetWMName(dpy, children[i], &name) && name.value) {
                    XWindowAttributes a;
                    std::string text((char *)name.value, name.nitems);
                    if ((prefix ? text.rfind(title, 0) == 0 : text == title) &&
                        XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                        TvtOwnWindow(dpy, children[i]))
                        found = children[i];
                    XFree(name.value);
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


#ifdef TVPROG_XTEST
// Reads the program's output until marker, answering with Return the
// questions and notices that come up meanwhile (the first rewrite of a
// plain makefile says where its original is kept). Needs the XTest
// helpers.
inline bool readUntilAnswering(Display *dpy, Program &prog, const char *marker, int ms)
{
    for (int waited = 0; waited < ms; waited += 500) {
        if (readUntil(prog, marker, 400))
            return true;
        Window question = findWindow(dpy, "Question", 50);
        if (question == None)
            question = findWindow(dpy, "Information", 50);
        if (question != None) {
            XRaiseWindow(dpy, question);
            TvtMotion(dpy, question, 20, 20);
            TvtKey(dpy, "Return");
            usleep(200 * 1000);
        }
    }
    return false;
}

// Waits up to ms for the program to end as waitEnd does, answering with
// Return the questions and notices that come up meanwhile.
inline int waitEndAnswering(Display *dpy, Program &prog, int ms)
{
    for (int waited = 0; prog.pid > 0 && waited < ms; waited += 300) {
        int status = waitEnd(prog, 300);
        if (status != -1)
            return status;
        for (const char *title : {"Question", "Information"}) {
            Window w = findWindow(dpy, title, 50);
            if (w != None) {
                XRaiseWindow(dpy, w);
                TvtMotion(dpy, w, 20, 20);
                TvtKey(dpy, "Return");
            }
        }
    }
    return -1;
}

// Ends the program with SIGTERM as stop() does, answering with Return the
// notices its quit brings up meanwhile (saving on SIGTERM rewrites a
// plain N.mak, and the first rewrite says where its original is kept).
inline void stopAnswering(Display *dpy, Program &prog, int ms = 10000)
{
    if (prog.pid > 0)
        kill(prog.pid, SIGTERM);
    waitEndAnswering(dpy, prog, ms);
    stop(prog);
}

// Reads the program's output until TEXT shows after FROM or MS passed.
inline bool readAfter(Program &prog, size_t from, const std::string &text, int ms)
{
    for (int waited = 0; waited < ms && prog.text.find(text, from) == std::string::npos; waited += 200)
        readUntil(prog, "\x01", 200);
    return prog.text.find(text, from) != std::string::npos;
}

// Types TEXT through XTest, one key a character (Shift where the
// character needs it).
inline void typeText(Display *dpy, const std::string &text)
{
    static const std::map<char, const char *> names = {
        {' ', "space"},      {'\n', "Return"},    {'/', "slash"},       {'*', "asterisk"},
        {'(', "parenleft"},  {')', "parenright"}, {';', "semicolon"},   {'_', "underscore"},
        {'.', "period"},     {',', "comma"},      {'"', "quotedbl"},    {'=', "equal"},
        {':', "colon"},      {'\'', "apostrophe"}, {'-', "minus"},       {'&', "ampersand"},
        {'\\', "backslash"}};
    for (char c : text) {
        auto it = names.find(c);
        std::string name = it != names.end() ? it->second : std::string(1, c);
        KeySym sym = XStringToKeysym(name.c_str());
        KeyCode code = XKeysymToKeycode(dpy, sym);
        bool shift = code && XkbKeycodeToKeysym(dpy, code, 0, 0) != sym;
        TvtKey(dpy, name.c_str(), shift ? "Shift_L" : "");
    }
    XSync(dpy, False);
}

// The override-redirect windows mapped on the screen: the posted menus
// are among them (and tips, which come and go on their own).
inline std::set<Window> postedMenus(Display *dpy)
{
    std::set<Window> shown;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XSync(dpy, False);
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; i++) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && a.override_redirect)
                shown.insert(children[i]);
        }
        XFree(children);
    }
    return shown;
}

// Whether a window is shown now that was not among BEFORE.
inline bool newMenuShown(Display *dpy, const std::set<Window> &before)
{
    for (Window w : postedMenus(dpy))
        if (!before.count(w))
            return true;
    return false;
}

// Waits until a window not among BEFORE is posted; false after MS.
inline bool menuPosted(Display *dpy, const std::set<Window> &before, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 50) {
        if (newMenuShown(dpy, before))
            return true;
        usleep(50 * 1000);
    }
    return false;
}

// Opens the menu bar title at (X, Y) of WIN and then, for each of KEYS but
// the last, the cascade with that mnemonic, each time waiting until its
// menu is posted; the last key picks the item. When a menu does not come
// (the press or the pointer grab was lost on a busy machine), what is
// posted is closed and the pick made again, three times at most.
inline bool pickFromMenu(Display *dpy, Window win, int x, int y, const std::vector<const char *> &keys)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        XRaiseWindow(dpy, win);
        const std::set<Window> none = postedMenus(dpy);
        TvtClick(dpy, win, x, y);
        bool posted = menuPosted(dpy, none);
        for (size_t i = 0; posted && i < keys.size(); i++) {
            std::set<Window> before = postedMenus(dpy);
            TvtKey(dpy, keys[i]);
            if (i + 1 == keys.size())
                return true;
            posted = menuPosted(dpy, before);
        }
        for (int left = 0; left < 4 && newMenuShown(dpy, none); left++) {
            TvtKey(dpy, "Escape");
            usleep(200 * 1000);
        }
    }
    return false;
}
#endif

// A loopback port of TYPE that nothing listens on (the kernel handed it out
// and took it back).
inline uint16_t freePort(int type)
{
    int s = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}
inline uint16_t freeUdpPort() { return freePort(SOCK_DGRAM); }
inline uint16_t freeTcpPort() { return freePort(SOCK_STREAM); }

// Our varn server on port, its output (registrations, goodbyes) readable.
struct VarnServer {
    Program proc;
    uint16_t port = 0;
    // TIMEOUT (seconds, 0 the server's own) is its keep-alive limit.
    bool start(uint16_t p, const fs::path &state, int timeout = 0)
    {
        port = p;
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        std::string exe = std::string(TARVEL_TEST_ROOT) + "/tarvel_varn";
        proc.pid = fork();
        if (proc.pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setpgid(0, 0);
            dup2(fds[1], 1);
            close(fds[0]);
            std::string ps = std::to_string(port), ts = std::to_string(timeout);
            if (timeout > 0)
                execl(exe.c_str(), exe.c_str(), "-port", ps.c_str(), "-state", state.c_str(), "-timeout", ts.c_str(),
                      (char *)nullptr);
            execl(exe.c_str(), exe.c_str(), "-port", ps.c_str(), "-state", state.c_str(), (char *)nullptr);
            _exit(127);
        }
        if (proc.pid > 0)
            setpgid(proc.pid, proc.pid);
        proc.group = proc.pid;
        close(fds[1]);
        proc.out = fds[0];
        return readUntil(proc, "listening", 10000);
    }
    ~VarnServer() { stop(proc); }
};

// A private home directory and a varn server for one run of tarvel.
struct Session {
    fs::path home;
    VarnServer varn;
    // The server starts with the projects of state (its state file's lines).
    explicit Session(const std::string &state = "")
    {
        char tmpl[] = "/tmp/tarvel-home-XXXXXX";
        home = mkdtemp(tmpl);
        if (FILE *f = state.empty() ? nullptr : fopen((home / "varn.state").c_str(), "w")) {
            fputs(state.c_str(), f);
            fclose(f);
        }
        EXPECT_TRUE(varn.start(freeUdpPort(), home / "varn.state"))
            << TARVEL_TEST_ROOT "/tarvel_varn did not start: " << varn.proc.text;
    }
    ~Session() { fs::remove_all(home); }
    Program start(std::vector<std::string> args, std::vector<std::string> env = {},
                  const std::function<void()> &inChild = {})
    {
        args.insert(args.begin(), {"-varn_server", std::to_string(varn.port)});
        env.push_back("HOME=" + home.string());
        return startWith(args, env, inChild);
    }
};

// An installation root like the build's in HOME/root, without the
// version-control plug-in (TARVEL=... of the program points at it).
inline fs::path rootWithoutPlugin(const fs::path &home)
{
    fs::path root = home / "root";
    fs::create_directories(root);
    for (const auto &entry : fs::directory_iterator(TARVEL_TEST_ROOT))
        if (entry.path().filename() != "vc_backends.so")
            fs::create_symlink(entry.path(), root / entry.path().filename());
    return root;
}

} // namespace tvprog
