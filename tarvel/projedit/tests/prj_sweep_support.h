// The sweep's walk of the running programs: their windows, items and
// dialogs through the test control line, shared by the tests that look at
// every window (tests only).
#pragma once

#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"
#include "prj_road_support.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <set>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace tvprog;

namespace {

// Items the sweep leaves alone while a crash they show is being fixed: an
// item (its menu path, or its start) and the press in its dialog ("" for
// the item itself, "Esc", a button's label, "OK empty", "OK slash", "OK
// missing").
const std::vector<std::pair<std::string, std::string>> knownCrashes = {
};

bool knownCrash(const std::string &item, const std::string &press)
{
    for (const auto &k : knownCrashes)
        if (item == k.first && press == k.second)
            return true;
    return false;
}

// Items that end (or hide) a window, a project or the program: swept
// last, on a copy of their own.
bool leaves(const std::string &item)
{
    static const char *const words[] = {"Quit", "Close Project", "Delete Project", "Remove from disk", "Exit",
                                        "Close", "Delete Group", "Hide Project"};
    std::string last = item.substr(item.rfind("> ") == std::string::npos ? 0 : item.rfind("> ") + 2);
    for (const char *w : words)
        if (last.rfind(w, 0) == 0)
            return true;
    return false;
}

struct Item {
    int id = -1;
    std::string kind;
    bool sensitive = false;
    std::string label;
};

using Line = roadtest::ControlLine;

std::string sanitize(std::string s)
{
    for (char &c : s)
        if (!isalnum((unsigned char)c) && c != '-')
            c = '_';
    return s.substr(0, 60);
}

// The mapped top-level windows with a name, from the bottom of the stack
// to its top: (window, title).
std::vector<std::pair<Window, std::string>> stacked(Display *dpy)
{
    std::vector<std::pair<Window, std::string>> out;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XSync(dpy, False);
    XErrorHandler old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; i++) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || a.override_redirect)
                continue;
            XTextProperty name{};
            if (XGetWMName(dpy, children[i], &name) && name.value) {
                out.push_back({children[i], std::string((char *)name.value, name.nitems)});
                XFree(name.value);
            }
        }
        XFree(children);
    }
    XSync(dpy, False);
    XSetErrorHandler(old);
    return out;
}

// The mapped top-level windows with a name: window -> title.
std::map<Window, std::string> topWindows(Display *dpy)
{
    std::map<Window, std::string> out;
    for (auto &[w, title] : stacked(dpy))
        out[w] = title;
    return out;
}

// The sweep of one window's items and the dialogs they open.
struct Sweep {
    Display *dpy;
    fs::path ctlDir;
    std::string window;                 // the name of the pictures and messages
    std::set<Window> keep;              // windows that stay open
    std::set<std::string> pictured;
    std::set<std::string> pressed;      // dialogs whose buttons were pressed
    std::vector<std::string> faults;
    std::vector<std::string> skipped;
    std::map<std::string, Line> lines;  // by base path

    // The control lines of the running programs.
    std::vector<Line *> live()
    {
        std::vector<Line *> out;
        for (const auto &e : fs::directory_iterator(ctlDir)) {
            if (e.path().extension() != ".ctl")
                continue;
            std::string base = (e.path().parent_path() / e.path().stem()).string();
            Line &l = lines[base];
            if (l.base.empty()) {
                l.base = base;
                l.pid = atoi(base.substr(base.rfind('-') + 1).c_str());
            }
            if (l.alive())
                out.push_back(&l);
        }
        return out;
    }
    Line *lineOf(const char *program)
    {
        for (Line *l : live())
            if (l->base.filename().string().rfind(std::string(program) + "-", 0) == 0)
                return l;
        return nullptr;
    }
    // The program whose shell WIN is.
    Line *owner(Window win)
    {
        char id[32];
        snprintf(id, sizeof id, "shell 0x%lx ", (unsigned long)win);
        for (Line *l : live())
            for (const std::string &s : l->ask("shells"))
                if (s.rfind(id, 0) == 0)
                    return l;
        return nullptr;
    }
    std::vector<Item> items(Line *l, Window win)
    {
        std::vector<Item> out;
        char cmd[64];
        snprintf(cmd, sizeof cmd, "items 0x%lx", (unsigned long)win);
        for (const std::string &s : l->ask(cmd)) {
            std::istringstream in(s);
            std::string word;
            Item it;
            int sens = 0;
            if (!(in >> word >> it.id >> it.kind >> sens) || word != "item")
                continue;
            it.sensitive = sens;
            std::getline(in >> std::ws, it.label);
            out.push_back(it);
        }
        return out;
    }

    // Waits until every program is idle and the windows stay as they are.
    std::map<Window, std::string> settle()
    {
        std::map<Window, std::string> now;
        for (int rounds = 0; rounds < 100; rounds++) {
            for (Line *l : live())
                l->ask("sync", nullptr, 20000);
            now = topWindows(dpy);
            // A dialog may come up a moment after the program went idle
            // (its geometry is settled from a timer); one later still is
            // met by close().
            bool stable = true;
            for (int i = 0; i < 2 && stable; i++) {
                usleep(60 * 1000);
                stable = topWindows(dpy) == now;
            }
            if (stable)
                break;
        }
        return now;
    }

    // The picture of a window the sweep met, once a title; it must lie on
    // the screen.
    void lookAt(Window w, const std::string &title, const std::string &during)
    {
        XWindowAttributes a;
        Window child;
        int x = 0, y = 0;
        if (!XGetWindowAttributes(dpy, w, &a) ||
            !XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
            return;
        int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
        if (x < 0 || y < 0 || x + a.width > sw || y + a.height > sh)
            faults.push_back("window \"" + title + "\" (" + during + ") lies off the screen: " +
                             std::to_string(a.width) + "x" + std::to_string(a.height) + "+" + std::to_string(x) +
                             "+" + std::to_string(y));
        if (pictured.insert(title).second)
            TvtScreenshot(dpy, w, ("sweep/" + window + "_" + sanitize(title)).c_str());
    }

    bool isOpen(Window w) { return topWindows(dpy).count(w) != 0; }

    // The window W stands over (a kept dialog shown again is older than
    // the one it was shown over).
    Window transientFor(Window w)
    {
        Window over = None;
        XSync(dpy, False);
        XErrorHandler old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        if (!XGetTransientForHint(dpy, w, &over))
            over = None;
        XSync(dpy, False);
        XSetErrorHandler(old);
        return over;
    }

    // Closes W as a user would: Escape, a Cancel-like button, the window
    // manager's close; a fault when it stays.
    void close(Window w, const std::string &title, const std::string &during, int depth = 0)
    {
        TvtMotion(dpy, w, 10, 10);
        TvtKey(dpy, "Escape");
        settle();
        if (!isOpen(w))
            return;
        // A question the dialog asked may come up late, over it: it goes
        // first.
        for (int i = 0; i < 20 && depth < 3; i++) {
            // What stands above W in the stack (a message box or a file
            // selection the toolkit keeps is older than W but raised
            // when shown again).
            std::vector<std::pair<Window, std::string>> over = above(w);
            if (!over.empty()) {
                auto [top, t] = over.front();
                lookAt(top, t, during);
                close(top, t, during, depth + 1);
                TvtMotion(dpy, w, 10, 10);
                TvtKey(dpy, "Escape");
                settle();
                if (!isOpen(w))
                    return;
                break;
            }
            usleep(100 * 1000);
        }
        if (Line *l = owner(w))
            for (const Item &it : items(l, w))
                if (it.kind == "button" && it.sensitive &&
                    (it.label == "Cancel" || it.label == "Close" || it.label == "Dismiss" || it.label == "No" ||
                     it.label == "Done")) {
                    l->ask("activate " + std::to_string(it.id));
                    settle();
                    break;
                }
        if (!isOpen(w))
            return;
        TvtCloseWindow(dpy, w);
        settle();
        // A dialog that cannot be declined (the first targets of a new
        // project) is answered as it stands, and so is what that asks.
        if (isOpen(w) && depth < 3)
            answer(w, during, depth);
        if (isOpen(w) && !owner(w)) {
            // Another program's window (a terminal the item started); it
            // may have gone by itself meanwhile.
            XSync(dpy, False);
            XErrorHandler old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
            XKillClient(dpy, w);
            XSync(dpy, False);
            XSetErrorHandler(old);
            settle();
            return;
        }
        if (isOpen(w)) {
            std::string windows;
            for (auto &[win, t] : topWindows(dpy))
                windows += " \"" + t + "\"";
            faults.push_back("\"" + title + "\" (" + during +
                             ") stays open after Escape, Cancel and the close box; the windows up:" + windows +
                             "; the screen: " +
                             TvtScreenshot(dpy, DefaultRootWindow(dpy), ("sweep/stuck_" + sanitize(title)).c_str()));
        }
    }

    // The windows not kept that stand above W, the topmost first.
    std::vector<std::pair<Window, std::string>> above(Window w)
    {
        std::vector<std::pair<Window, std::string>> out;
        bool seen = false;
        for (auto &[win, t] : stacked(dpy)) {
            if (win == w)
                seen = true;
            else if (seen && !keep.count(win))
                out.insert(out.begin(), {win, t});
        }
        return out;
    }

    // Presses OK in W, after answering what stands above it (a choice the
    // dialog asks, which cannot be declined either), and in whatever that
    // brings up.
    void answer(Window w, const std::string &during, int depth)
    {
        if (depth > 4)
            return;
        for (auto &[win, t] : above(w))
            if (isOpen(win)) {
                lookAt(win, t, during);
                answer(win, during, depth + 1);
            }
        Line *l = owner(w);
        if (!l || !isOpen(w))
            return;
        for (const Item &it : items(l, w))
            if (it.kind == "button" && it.sensitive && it.label == "OK") {
                std::map<Window, std::string> before = topWindows(dpy);
                l->ask("activate " + std::to_string(it.id));
                for (auto &[win, t] : settle())
                    if (!before.count(win) && !keep.count(win) && isOpen(win)) {
                        lookAt(win, t, during);
                        answer(win, during, depth + 1);
                    }
                return;
            }
    }

    // Pictures and closes every window but those kept, newest first, also
    // those their closing brings up.
    void closeOthers(const std::set<Window> &stay, const std::string &during,
                     std::map<Window, std::string> now = {})
    {
        std::set<Window> tried;
        for (int round = 0; round < 8; round++) {
            if (round > 0 || now.empty())
                now = settle();
            // The topmost first.
            Window w = None;
            for (auto &[win, title] : stacked(dpy))
                if (now.count(win) && !stay.count(win) && !keep.count(win) && !tried.count(win))
                    w = win;
            if (w == None)
                return;
            tried.insert(w);
            lookAt(w, now[w], during);
            close(w, now[w], during);
        }
    }

    // Whether the programs are alive and quiet; a fault when not.
    bool healthy(const std::string &during)
    {
        bool ok = true;
        for (auto &[base, l] : lines)
            if (l.pid > 0 && !l.alive() && l.base.filename().string().rfind("tarvel_diff-", 0) != 0) {
                faults.push_back(l.base.filename().string() + " ended during " + during);
                l.pid = 0;
                ok = false;
            }
        for (const auto &e : fs::directory_iterator(ctlDir))
            if (e.path().filename().string().rfind("san.", 0) == 0 && fs::file_size(e.path()) > 0) {
                faults.push_back("sanitizer report during " + during + ":\n" + slurp(e.path()));
                fs::remove(e.path());
                ok = false;
            }
        return ok;
    }

    // Runs the item LABEL of window WIN of L; "activated", "insensitive",
    // "gone" or "hung".
    std::string activate(Line *l, Window win, const std::string &label)
    {
        char cmd[64];
        snprintf(cmd, sizeof cmd, "press 0x%lx ", (unsigned long)win);
        bool hung = false;
        std::vector<std::string> a = l->ask(cmd + label, &hung);
        if (hung)
            faults.push_back(label + " hung");
        return hung ? "hung" : a.empty() ? "gone" : a.back();
    }

    // The new window an item opened, after the windows BEFORE.
    std::pair<Window, std::string> opened(const std::map<Window, std::string> &before,
                                          const std::map<Window, std::string> &now)
    {
        for (auto &[w, t] : now)
            if (!before.count(w) && !keep.count(w))
                return {w, t};
        return {None, ""};
    }

    // Presses PRESS in dialog D (of program DL), opened by ITEM.
    void press(Line *dl, Window d, const std::string &item, const std::string &press)
    {
        if (press == "Esc") {
            TvtMotion(dpy, d, 10, 10);
            TvtKey(dpy, "Escape");
            return;
        }
        std::vector<Item> its = items(dl, d);
        std::string button = press;
        if (press.rfind("OK ", 0) == 0) {
            bool first = true;
            for (const Item &it : its)
                if (it.kind == "text") {
                    std::string value = press == "OK empty" ? ""
                                        : !first        ? ""
                                        : press == "OK slash" ? "sweep/name"
                                                              : "/nonexistent/tarvel-sweep/file";
                    if (press != "OK empty" && !first)
                        continue;
                    dl->ask("set " + std::to_string(it.id) + " " + value);
                    first = false;
                }
            button = "OK";
        }
        std::string r = activate(dl, d, button);
        if (r == "gone" && press.rfind("OK ", 0) != 0)
            return;
        (void)item;
    }

    // Runs ITEM of WIN twice; in the first dialog it opens, presses each of
    // its buttons in turn (reopening it as needed); the second time, sends
    // the window manager's close to each window it opened.
    void sweepItem(Line *l, Window win, const Item &item)
    {
        for (int round = 0; round < 2; round++) {
            std::string during = item.label + (round ? " (again)" : "");
            std::cout << window << ": " << during << std::endl;
            std::map<Window, std::string> before = settle();
            std::string r = activate(l, win, item.label);
            if (r != "activated") {
                if (r == "hung")
                    return;
                break;
            }
            std::map<Window, std::string> now = settle();
            if (!healthy(during))
                return;
            auto [d, title] = opened(before, now);
            if (d != None && round == 0 && pressed.insert(title).second)
                pressEach(l, win, item, d, title, before);
            // The second time, every window the item opened gets the
            // window manager's close first.
            if (round == 1 && !closeByWindowManager(before, during))
                return;
            closeOthers({}, during, d == None && round == 0 ? now : std::map<Window, std::string>{});
            if (!healthy(during))
                return;
        }
    }

    // Sends the window manager's close to each window that came after
    // BEFORE and is not kept, the topmost first, once each (what it leaves
    // open or brings up is closed later); false when a program ended or a
    // sanitizer reported.
    bool closeByWindowManager(const std::map<Window, std::string> &before, const std::string &during)
    {
        std::set<Window> sent;
        for (int round = 0; round < 8; round++) {
            Window w = None;
            for (auto &[win, t] : stacked(dpy))
                if (!before.count(win) && !keep.count(win) && !sent.count(win))
                    w = win;
            if (w == None)
                return true;
            sent.insert(w);
            std::string closing = during + " / window manager's close of \"" + topWindows(dpy)[w] + "\"";
            std::cout << window << ": " << closing << std::endl;
            TvtCloseWindow(dpy, w);
            settle();
            if (!healthy(closing))
                return false;
        }
        return true;
    }

    void pressEach(Line *l, Window win, const Item &item, Window d, const std::string &title,
                   const std::map<Window, std::string> &before)
    {
        Line *dl = owner(d);
        lookAt(d, title, item.label);
        if (!dl)
            return;
        std::vector<std::string> presses{"Esc"};
        bool texts = false;
        for (const Item &it : items(dl, d)) {
            if (it.kind == "button" && it.sensitive &&
                std::find(presses.begin(), presses.end(), it.label) == presses.end())
                presses.push_back(it.label);
            texts = texts || it.kind == "text";
        }
        if (texts && std::find(presses.begin(), presses.end(), "OK") != presses.end())
            presses.insert(presses.end(), {"OK empty", "OK slash", "OK missing"});
        for (const std::string &p : presses) {
            std::string during = item.label + " / " + p;
            if (knownCrash(item.label, p)) {
                skipped.push_back(during);
                continue;
            }
            if (!isOpen(d)) {
                // Open it again from its item.
                closeOthers({}, during);
                std::map<Window, std::string> b = settle();
                if (activate(l, win, item.label) != "activated")
                    return;
                std::map<Window, std::string> now = settle();
                d = None;
                for (auto &[w, t] : now)
                    if (!b.count(w) && t == title)
                        d = w;
                if (d == None || !(dl = owner(d)))
                    return;
            }
            std::cout << window << ": " << during << std::endl;
            press(dl, d, item.label, p);
            std::map<Window, std::string> now = settle();
            if (!healthy(during))
                return;
            for (auto &[w, t] : now)
                if (w != d && !before.count(w) && !keep.count(w))
                    lookAt(w, t, during);
            closeOthers({d}, during, now);
            if (!healthy(during))
                return;
        }
        (void)before;
    }

    // Sweeps every item of window WIN of L (menus, tool bar, popups, other
    // buttons) but those that leave, which are left for last on a copy of
    // their own.
    void sweepWindow(Line *l, Window win, const std::function<bool(const Item &)> &wanted = nullptr)
    {
        std::vector<Item> all = items(l, win);
        if (all.empty())
            faults.push_back(window + ": no items listed");
        // TARVEL_SWEEP_ONLY=TEXT sweeps only the items whose labels hold
        // TEXT (to look at one fault again).
        const char *only = getenv("TARVEL_SWEEP_ONLY");
        std::set<std::string> done;
        for (const Item &it : all) {
            if (it.kind == "text" || done.count(it.label) || (wanted && !wanted(it)) ||
                (only && it.label.find(only) == std::string::npos))
                continue;
            done.insert(it.label);
            if (leaves(it.label))
                continue;
            if (knownCrash(it.label, "")) {
                skipped.push_back(it.label);
                continue;
            }
            sweepItem(l, win, it);
            if (!l->alive())
                return;
            // Only the items that end a window may take it away.
            if (!isOpen(win)) {
                faults.push_back("the window went after " + it.label);
                return;
            }
        }
    }

    void report()
    {
        for (const std::string &f : faults)
            ADD_FAILURE() << window << ": " << f;
        for (const std::string &s : skipped)
            std::cout << window << ": skipped (known crash) " << s << "\n";
        std::set<Window> left;
        for (auto &[w, t] : topWindows(dpy))
            if (!keep.count(w))
                ADD_FAILURE() << window << ": window left open: " << t;
    }
};

// The sweep's control directory and the environment that makes the
// programs open their control lines and write sanitizer reports there.
struct Setup {
    fs::path dir;
    Setup()
    {
        char tmpl[] = "/tmp/tarvel-sweep-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(fs::path(TARVEL_SCREENSHOT_DIR) / "sweep");
        setenv("TARVEL_TEST_CONTROL", dir.c_str(), 1);
        std::string san = "log_path=" + (dir / "san").string();
        setenv("ASAN_OPTIONS", san.c_str(), 1);
        setenv("UBSAN_OPTIONS", ("print_stacktrace=1:halt_on_error=1:" + san).c_str(), 1);
    }
    ~Setup()
    {
        unsetenv("TARVEL_TEST_CONTROL");
        fs::remove_all(dir);
    }
};

// tarvel on a copy of the road project, its windows' lines ready.
struct Opened {
    Setup setup;
    roadtest::Road road{"/tmp/tarvel-sweep-prj-XXXXXX"};
    Sweep sweep;
    Line *tarvel = nullptr;
    Window projects = None, project = None;
    std::string problem;
    // PREPARE, when given, changes the copy of the project before the
    // program opens it.
    explicit Opened(const char *name, const std::function<void(const fs::path &)> &prepare = nullptr)
    {
        sweep.window = name;
        sweep.ctlDir = setup.dir;
        if (prepare)
            prepare(road.dir);
        if (!road.start()) {
            problem = road.problem;
            return;
        }
        sweep.dpy = road.d.dpy;
        project = tvprog::findWindow(sweep.dpy, "Tarvel [app]", 20000);
        projects = tvprog::findWindow(sweep.dpy, "Tarvel Projects Manager", 20000, true);
        for (int i = 0; i < 200 && !(tarvel = sweep.lineOf("tarvel")); i++)
            usleep(50 * 1000);
        if (!tarvel || project == None) {
            problem = "no control line or project window: " + road.prog.text;
            return;
        }
        // Whatever start-up showed besides (a welcome, a notice) goes first.
        sweep.keep = {project};
        if (projects != None)
            sweep.keep.insert(projects);
        sweep.closeOthers({}, "start-up");
    }
    ~Opened()
    {
        sweep.healthy("the end");
        sweep.report();
        stopAnswering(road.d.dpy, road.prog);
    }
};

// Posts the popups of the tree's root folder and of a file once (a right
// click and Escape each), so that they are built and know their node;
// false when the tree shows neither.
bool postTreePopups(Opened &run)
{
    Display *dpy = run.sweep.dpy;
    auto rows = roadtest::treeRows(run.road.prog);
    if (!rows.count("main.o") || !rows.count("Root of 'app'"))
        return false;
    XRaiseWindow(dpy, run.project);
    for (const char *row : {"Root of 'app'", "main.o"}) {
        TvtClick(dpy, DefaultRootWindow(dpy), rows[row].first, rows[row].second, 3);
        run.sweep.settle();
        TvtKey(dpy, "Escape");
        run.sweep.settle();
    }
    return true;
}

// Sweeps window W of the run (kept open meanwhile) and then, last, its
// items that end it, each on the window OPEN brings up again.
inline void sweepKept(Opened &run, Window w, const std::function<Window()> &open)
{
    Sweep &sweep = run.sweep;
    // A window just opened may still be busy with what it shows first.
    Line *l = nullptr;
    for (int i = 0; i < 100 && !(l = sweep.owner(w)); i++)
        usleep(100 * 1000);
    if (!l) {
        std::string shells;
        for (Line *p : sweep.live())
            for (const std::string &x : p->ask("shells"))
                shells += p->base.filename().string() + ": " + x + "\n";
        FAIL() << "no program owns the window " << w << "; shells:\n" << shells
               << TvtScreenshot(sweep.dpy, DefaultRootWindow(sweep.dpy), "sweep/unowned");
    }
    sweep.keep.insert(w);
    sweep.sweepWindow(l, w);
    std::vector<Item> ending;
    std::set<std::string> seen;
    for (const Item &it : sweep.items(l, w))
        if (it.kind != "text" && leaves(it.label) && seen.insert(it.label).second)
            ending.push_back(it);
    for (const Item &it : ending) {
        if (!sweep.isOpen(w) || !(l = sweep.owner(w))) {
            sweep.keep.erase(w);
            w = open();
            ASSERT_NE(w, None) << "the window did not open again for " << it.label;
            sweep.keep.insert(w);
            l = sweep.owner(w);
            ASSERT_NE(l, nullptr);
        }
        std::cout << sweep.window << ": " << it.label << " (last)" << std::endl;
        sweep.sweepItem(l, w, it);
    }
}

// The window whose title starts with TITLE that appeared after BEFORE,
// waiting for it; None when none came.
inline Window appeared(Sweep &sweep, const std::map<Window, std::string> &before, const std::string &title)
{
    for (int i = 0; i < 60; i++) {
        for (auto &[w, t] : sweep.settle())
            if (!before.count(w) && !sweep.keep.count(w) && t.rfind(title, 0) == 0)
                return w;
        usleep(100 * 1000);
    }
    return None;
}

// Right-clicks the middle of window W and takes the popup down again, so
// that a popup built on its first use is built.
inline void postPopup(Sweep &sweep, Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(sweep.dpy, w, &a))
        return;
    XRaiseWindow(sweep.dpy, w);
    TvtClick(sweep.dpy, w, a.width / 2, a.height / 2, 3);
    sweep.settle();
    TvtKey(sweep.dpy, "Escape");
    sweep.settle();
}

} // namespace
