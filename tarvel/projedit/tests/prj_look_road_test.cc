// How the windows of the real tarvel look to a user: every menu title and
// item can be reached by a mnemonic of its own, and the dialogs and the
// project window lay out within a 1024x768 screen with no control over
// another or cut by its parent. Pictures go to screenshots/look/.
#include <gtest/gtest.h>

#include "prj_sweep_support.h"

#include <sys/wait.h>

namespace {

// A private Xvfb of 1024x768 that the test's programs use in place of the
// test display (DISPLAY points at it while the object lives).
struct SmallScreen {
    pid_t pid = -1;
    std::string saved;
    bool hadDisplay = false;
    SmallScreen()
    {
        if (const char *d = getenv("DISPLAY"))
            saved = d, hadDisplay = true;
        for (int n = 160; n < 260 && pid < 0; n++) {
            std::string number = std::to_string(n);
            if (fs::exists("/tmp/.X" + number + "-lock") || fs::exists("/tmp/.X11-unix/X" + number))
                continue;
            pid = fork();
            if (pid == 0) {
                int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execlp("Xvfb", "Xvfb", (":" + number).c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                       "-noreset", (char *)nullptr);
                _exit(127);
            }
            bool up = false;
            for (int i = 0; i < 200 && !up; i++) {
                if (waitpid(pid, nullptr, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                if (fs::exists("/tmp/.X11-unix/X" + number))
                    if (Display *dpy = XOpenDisplay((":" + number).c_str())) {
                        up = true;
                        XCloseDisplay(dpy);
                    }
                if (!up)
                    usleep(50 * 1000);
            }
            if (!up && pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
                pid = -1;
            }
            if (up)
                setenv("DISPLAY", (":" + number).c_str(), 1);
        }
    }
    ~SmallScreen()
    {
        if (hadDisplay)
            setenv("DISPLAY", saved.c_str(), 1);
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// The height of a window manager's title bar and frame above a window.
constexpr int kTitleBar = 32;

std::string hex(Window w)
{
    char id[32];
    snprintf(id, sizeof id, "0x%lx", (unsigned long)w);
    return id;
}

// The faults of the menus of window W of L: an entry without a mnemonic,
// with one its label does not show, or with one another entry of its
// menu has (letters in either case are one key).
std::vector<std::string> mnemonicFaults(Line *l, Window w, const std::string &window)
{
    std::vector<std::string> faults;
    std::map<std::string, std::map<char, std::string>> taken; // pane -> key -> label
    size_t entries = 0;
    for (const std::string &line : l->ask("menus " + hex(w))) {
        if (line.rfind("entry ", 0) != 0)
            continue;
        std::string rest = line.substr(6);
        size_t t1 = rest.find('\t'), t2 = rest.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos)
            continue;
        std::string pane = rest.substr(0, t1), label = rest.substr(t1 + 1, t2 - t1 - 1),
                    mnemonic = rest.substr(t2 + 1);
        entries++;
        std::string where = window + ": " + pane + " > " + label;
        if (mnemonic.size() != 1) {
            faults.push_back(where + ": no mnemonic");
            continue;
        }
        if (label.find(mnemonic[0]) == std::string::npos)
            faults.push_back(where + ": mnemonic '" + mnemonic + "' not in its label");
        char key = (char)tolower((unsigned char)mnemonic[0]);
        auto [at, fresh] = taken[pane].emplace(key, label);
        if (!fresh)
            faults.push_back(where + ": mnemonic '" + mnemonic + "' also of \"" + at->second + "\"");
    }
    if (entries == 0)
        faults.push_back(window + ": no menu entries listed");
    return faults;
}

// A control of a shell as the control line's "controls" lists it.
struct Control {
    std::string kind, path;
    int w = 0, h = 0, x = 0, y = 0;
    int bottom() const { return y + h; }
};

std::map<std::string, Control> controlsOf(Line *l, Window w)
{
    std::map<std::string, Control> out;
    for (const std::string &line : l->ask("controls " + hex(w))) {
        if (line.rfind("control ", 0) != 0)
            continue;
        size_t blank = line.find(' ', 8), tab = line.rfind('\t');
        if (blank == std::string::npos || tab == std::string::npos || tab < blank)
            continue;
        Control c;
        c.kind = line.substr(8, blank - 8);
        c.path = line.substr(blank + 1, tab - blank - 1);
        if (sscanf(line.c_str() + tab + 1, "%dx%d%d%d", &c.w, &c.h, &c.x, &c.y) != 4)
            continue;
        out[c.path] = c;
    }
    return out;
}

// The buttons of the row at the bottom of a shell HEIGHT high holding
// CONTROLS (their bottoms within a few pixels of the lowest, which is near
// the shell's bottom); none when the lowest button is higher up.
std::set<std::string> bottomButtons(const std::map<std::string, Control> &controls, int height)
{
    int lowest = -1;
    for (auto &[path, c] : controls)
        if (c.kind == "button")
            lowest = std::max(lowest, c.bottom());
    std::set<std::string> out;
    if (lowest < height - 60)
        return out;
    for (auto &[path, c] : controls)
        if (c.kind == "button" && c.bottom() >= lowest - 4)
            out.insert(path);
    return out;
}

} // namespace

// The projects manager, the project window with its menu bar and the
// popups of its tree, and the search window.
TEST(Look, EveryMenuEntryHasItsOwnMnemonic)
{
    Opened run("mnemonics");
    ASSERT_EQ(run.problem, "");
    ASSERT_NE(run.projects, None);
    ASSERT_TRUE(postTreePopups(run)) << run.road.prog.text;
    Sweep &sweep = run.sweep;
    std::vector<std::string> faults = mnemonicFaults(run.tarvel, run.projects, "projects manager");
    for (const std::string &f : mnemonicFaults(run.tarvel, run.project, "project window"))
        faults.push_back(f);
    std::map<Window, std::string> before = sweep.settle();
    ASSERT_EQ(sweep.activate(run.tarvel, run.project, "Actions > Search/Replace Tool"), "activated");
    auto [search, title] = sweep.opened(before, sweep.settle());
    ASSERT_NE(search, None) << "no search window";
    sweep.keep.insert(search);
    for (const std::string &f : mnemonicFaults(run.tarvel, search, "search window"))
        faults.push_back(f);
    for (const std::string &f : faults)
        ADD_FAILURE() << f;
}

// Each dialog a user found cramped, opened on a 1024x768 screen: it must
// lie on the screen with no control over another or cut by its parent, at
// its natural size, made larger and made as small as it allows.
TEST(Look, DialogsFitASmallScreen)
{
    SmallScreen screen;
    setenv("TARVEL_PRINT_LOG", "1", 1);
    ASSERT_GT(screen.pid, 0) << "no Xvfb of 1024x768 would start";
    Opened run("small_screen");
    ASSERT_EQ(run.problem, "");
    Sweep &sweep = run.sweep;
    Display *dpy = sweep.dpy;
    ASSERT_EQ(DisplayWidth(dpy, DefaultScreen(dpy)), 1024);
    fs::create_directories(fs::path(TARVEL_SCREENSHOT_DIR) / "look");
    std::vector<std::string> faults;
    // The layout faults of window W (titled TITLE).
    auto check = [&](Window w, const std::string &title) {
        TvtWaitSettled(dpy, w);
        Line *l = sweep.owner(w);
        if (!l) {
            faults.push_back(title + ": no control line");
            return;
        }
        for (const std::string &line : l->ask("layout " + hex(w))) {
            if (line.rfind("shell ", 0) == 0) {
                int width = 0, height = 0, x = 0, y = 0;
                // With a window manager's title bar above it (kTitleBar).
                if (sscanf(line.c_str(), "shell %dx%d%d%d", &width, &height, &x, &y) == 4 &&
                    (x < 0 || y < 0 || x + width > 1024 || y + height > 768 || height + kTitleBar > 768))
                    faults.push_back(title + ": does not fit the screen with a title bar: " + line);
            } else if (line.rfind("overlap ", 0) == 0 || line.rfind("cut ", 0) == 0) {
                faults.push_back(title + ": " + line);
            }
        }
        TvtScreenshot(dpy, w, ("look/" + sanitize(title)).c_str());
    };
    // The layout of dialog W (titled TITLE) made larger and then as small as
    // it lets itself be made (its minimum size hint, which it must have and
    // which must not exceed its natural size): no control over another or
    // cut, the extra room in lists and texts, not in buttons, and the row of
    // buttons at the bottom where it was.
    auto resized = [&](Window w, const std::string &title) {
        Line *l = sweep.owner(w);
        if (!l)
            return;
        XErrorHandler old = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        XWindowAttributes natural{};
        if (!XGetWindowAttributes(dpy, w, &natural)) {
            XSetErrorHandler(old);
            faults.push_back(title + ": its window went");
            return;
        }
        std::map<std::string, Control> before = controlsOf(l, w);
        std::set<std::string> row = bottomButtons(before, natural.height);
        XSizeHints hints{};
        long supplied = 0;
        if (!XGetWMNormalHints(dpy, w, &hints, &supplied) || !(hints.flags & PMinSize) || hints.min_width < 1 ||
            hints.min_height < 1) {
            faults.push_back(title + ": no minimum size: it can be made too small to show its controls");
            hints.min_width = natural.width * 2 / 3;
            hints.min_height = natural.height * 2 / 3;
        } else if (hints.min_width > natural.width || hints.min_height > natural.height) {
            faults.push_back(title + ": minimum size " + std::to_string(hints.min_width) + "x" +
                             std::to_string(hints.min_height) + " above its natural size " +
                             std::to_string(natural.width) + "x" + std::to_string(natural.height));
        }
        struct Size {
            const char *name;
            int width, height;
        } sizes[] = {
            {"larger", std::min(natural.width + 200, 1024), std::min(natural.height + 150, 768)},
            {"smallest", std::min(hints.min_width, natural.width), std::min(hints.min_height, natural.height)},
        };
        for (const Size &size : sizes) {
            std::string at = title + " (" + size.name + " " + std::to_string(size.width) + "x" +
                             std::to_string(size.height) + ")";
            XMoveResizeWindow(dpy, w, 0, 0, size.width, size.height);
            if (!TvtWaitSettled(dpy, w)) {
                readUntil(run.road.prog, "\x01", 3000);
                faults.push_back(at + ": its window went\n" + run.road.prog.text);
                break;
            }
            for (const std::string &line : l->ask("layout " + hex(w)))
                if (line.rfind("overlap ", 0) == 0 || line.rfind("cut ", 0) == 0)
                    faults.push_back(at + ": " + line);
            std::map<std::string, Control> after = controlsOf(l, w);
            XWindowAttributes now{};
            XGetWindowAttributes(dpy, w, &now);
            int dw = now.width - natural.width, dh = now.height - natural.height;
            int wider = 0, taller = 0;
            bool lists = false;
            for (auto &[path, c] : before) {
                auto found = after.find(path);
                if (found == after.end()) {
                    if (row.count(path))
                        faults.push_back(at + ": button " + path + " no longer shown");
                    continue;
                }
                const Control &n = found->second;
                if (c.kind == "button" && n.h > c.h + 2 && dh > 0)
                    faults.push_back(at + ": button " + path + " grew to " + std::to_string(n.h) + " high");
                if (c.kind == "list" || c.kind == "text")
                    lists = true, taller = std::max(taller, n.h - c.h), wider = std::max(wider, n.w - c.w);
                if (row.count(path) && (n.bottom() > now.height || n.x + n.w > now.width ||
                                        std::abs((now.height - n.bottom()) - (natural.height - c.bottom())) > 4))
                    faults.push_back(at + ": button " + path + " left the bottom row: " + std::to_string(n.w) +
                                     "x" + std::to_string(n.h) + "+" + std::to_string(n.x) + "+" +
                                     std::to_string(n.y));
            }
            if (dh > 20 && lists && taller < dh / 2)
                faults.push_back(at + ": its lists and texts took " + std::to_string(taller) + " of " +
                                 std::to_string(dh) + " pixels more height");
            if (dw > 20 && lists && wider < dw / 2)
                faults.push_back(at + ": its lists and texts took " + std::to_string(wider) + " of " +
                                 std::to_string(dw) + " pixels more width");
            TvtScreenshot(dpy, w, ("look/" + sanitize(title) + "_" + size.name).c_str());
        }
        XMoveResizeWindow(dpy, w, natural.x, natural.y, natural.width, natural.height);
        TvtWaitSettled(dpy, w);
        XSync(dpy, False);
        XSetErrorHandler(old);
    };
    check(run.project, "project window");
    struct Opening {
        bool ofProject;
        const char *item;
    };
    const Opening dialogs[] = {
        {false, "File > Import Project..."},     {false, "Options > Tarvel Options..."},
        {false, "Options > Project Defaults..."}, {false, "Tools > Process Status..."},
        {false, "Options > Environment..."},      {false, "File > Edit File..."},
        {true, "Actions > Search/Replace Tool"},  {true, "Options > Environment"},
        {true, "Options > Project Options..."},
    };
    std::set<std::string> titles;
    for (const Opening &o : dialogs) {
        Window from = o.ofProject ? run.project : run.projects;
        std::map<Window, std::string> before = sweep.settle();
        ASSERT_EQ(sweep.activate(run.tarvel, from, o.item), "activated") << o.item;
        auto [d, title] = sweep.opened(before, sweep.settle());
        if (d == None) {
            faults.push_back(std::string(o.item) + ": opened no window");
            continue;
        }
        if (!titles.insert(title).second)
            faults.push_back(std::string(o.item) + ": titled \"" + title + "\" as another dialog");
        check(d, title);
        resized(d, title);
        sweep.closeOthers({}, o.item);
    }
    // A make shows its log (in the project window or a window of its
    // own): the windows stay on the screen.
    auto rows = roadtest::treeRows(run.road.prog);
    ASSERT_TRUE(rows.count("main.o")) << run.road.prog.text;
    TvtClick(dpy, DefaultRootWindow(dpy), rows["main.o"].first, rows["main.o"].second);
    std::map<Window, std::string> before = sweep.settle();
    ASSERT_EQ(sweep.activate(run.tarvel, run.project, "Build > Make Node"), "activated");
    EXPECT_TRUE(readUntil(run.road.prog, "log: ", 30000)) << "no log";
    for (auto &[w, t] : sweep.settle())
        if (!before.count(w))
            check(w, t);
    check(run.project, "project window after a make");
    sweep.closeOthers({}, "Make Node");
    for (const std::string &f : faults)
        ADD_FAILURE() << f;
}
