// The sweep: the real tarvel with our servers on private ports, on a copy
// of a small project, runs every item of every window from the menus,
// tool bars and popups the program built (listed through its test control
// line, so a new item is swept without new test code), each twice; in every
// dialog an item opens it presses each button in turn, Escape, and OK with
// empty fields and with one bad value; the second time, each window the
// item opened gets the window manager's close. It passes when the programs are
// alive, no sanitizer reported anything, no dialog is left open and every
// window lies on the screen. A picture of each window and dialog goes to
// screenshots/sweep/.
#include <gtest/gtest.h>

#include "prj_sweep_support.h"

// The projects manager's items in three parts: its File menu (New Project
// makes a project for each OK), its other menus, its tool bar and buttons.
void sweepProjectsManager(const char *name, const std::function<bool(const Item &)> &wanted)
{
    Opened run(name);
    ASSERT_EQ(run.problem, "");
    ASSERT_NE(run.projects, None);
    run.sweep.sweepWindow(run.tarvel, run.projects, wanted);
}

bool inMenu(const Item &it) { return it.label.find(" > ") != std::string::npos; }
bool inFileMenu(const Item &it) { return it.label.rfind("File > ", 0) == 0; }

TEST(Sweep, ProjectsManagerFileMenu) { sweepProjectsManager("projects_manager_file", inFileMenu); }
TEST(Sweep, ProjectsManagerOtherMenus)
{
    sweepProjectsManager("projects_manager", [](const Item &it) { return inMenu(it) && !inFileMenu(it); });
}
TEST(Sweep, ProjectsManagerToolBar)
{
    sweepProjectsManager("projects_manager_bar", [](const Item &it) { return !inMenu(it); });
}

// The menus and tool bar of the project window, and the popups of a file,
// of a folder (each posted once by a right click, so that it is built and
// knows its node).
void sweepProjectWindow(const char *name, const std::function<bool(const Item &)> &wanted)
{
    Opened run(name);
    ASSERT_EQ(run.problem, "");
    ASSERT_TRUE(postTreePopups(run)) << run.road.prog.text;
    run.sweep.sweepWindow(run.tarvel, run.project, wanted);
}

bool firstMenus(const Item &it)
{
    for (const char *m : {"File > ", "View > ", "Actions > "})
        if (it.label.rfind(m, 0) == 0)
            return true;
    return false;
}

TEST(Sweep, ProjectWindowFileViewActions) { sweepProjectWindow("project_window", firstMenus); }
TEST(Sweep, ProjectWindowOtherMenus)
{
    sweepProjectWindow("project_window_menus", [](const Item &it) {
        return !firstMenus(it) && it.label.rfind("popup ", 0) != 0 && it.label.find(" > ") != std::string::npos;
    });
}
TEST(Sweep, ProjectWindowPopupsAndToolBar)
{
    sweepProjectWindow("project_window_popups", [](const Item &it) {
        return it.label.rfind("popup ", 0) == 0 || it.label.find(" > ") == std::string::npos;
    });
}

// A window an item of the project window opens, swept as a window of its
// own: its menus and buttons.
void sweepOpenedWindow(const char *name, const std::string &item)
{
    Opened run(name);
    ASSERT_EQ(run.problem, "");
    Sweep &sweep = run.sweep;
    std::map<Window, std::string> before = sweep.settle();
    ASSERT_EQ(sweep.activate(run.tarvel, run.project, item), "activated") << item;
    auto [w, title] = sweep.opened(before, sweep.settle());
    ASSERT_NE(w, None) << item << " opened no window";
    sweep.lookAt(w, title, item);
    sweep.keep.insert(w);
    Line *l = sweep.owner(w);
    ASSERT_NE(l, nullptr) << title;
    sweep.sweepWindow(l, w);
}

TEST(Sweep, SearchWindow) { sweepOpenedWindow("search_window", "Actions > Search/Replace Tool"); }
// The editor server's window of a source, opened from File > Edit File...
TEST(Sweep, EditorServerWindow)
{
    Opened run("editor_server");
    ASSERT_EQ(run.problem, "");
    Sweep &sweep = run.sweep;
    std::map<Window, std::string> before = sweep.settle();
    ASSERT_EQ(sweep.activate(run.tarvel, run.projects, "File > Edit File..."), "activated");
    auto [chooser, chooserTitle] = sweep.opened(before, sweep.settle());
    ASSERT_NE(chooser, None);
    std::string file = (run.road.dir / "main.cc").string();
    Window w = None;
    std::string title;
    // The chooser may still be filling its lists when the name goes in:
    // the name is given again until the editor's window comes.
    for (int tries = 0; tries < 10 && w == None && sweep.isOpen(chooser); tries++) {
        for (const Item &it : sweep.items(run.tarvel, chooser))
            if (it.kind == "text")
                run.tarvel->ask("set " + std::to_string(it.id) + " " + file);
        before = sweep.settle();
        sweep.activate(run.tarvel, chooser, "OK");
        for (int i = 0; i < 30 && w == None; i++)
            for (auto &[win, t] : sweep.settle())
                if (t.find("main.cc") != std::string::npos && !before.count(win))
                    w = win, title = t;
    }
    ASSERT_NE(w, None) << "no editor window for " << file;
    sweep.lookAt(w, title, "File > Edit File...");
    sweep.keep.insert(w);
    Line *l = sweep.owner(w);
    ASSERT_NE(l, nullptr) << title;
    sweep.sweepWindow(l, w);
}

// Sweeps, on a run of its own, the window OPEN brings up (TITLE in its
// picture), its popup posted once; PREPARE changes the copy first.
void sweepOpenedBy(const char *name, Window (*open)(Opened &), const char *title,
                   const std::function<void(const fs::path &)> &prepare = nullptr)
{
    Opened run(name, prepare);
    ASSERT_EQ(run.problem, "");
    ASSERT_NE(run.projects, None);
    Window w = open(run);
    ASSERT_NE(w, None) << title << " did not open: "
                       << TvtScreenshot(run.sweep.dpy, DefaultRootWindow(run.sweep.dpy),
                                        ("sweep/" + std::string(name) + "_none").c_str());
    run.sweep.lookAt(w, title, "opening");
    postPopup(run.sweep, w);
    // Where no popup came, the Escape that takes it down closes the window.
    if (!run.sweep.isOpen(w))
        w = open(run);
    ASSERT_NE(w, None) << title << " did not open again";
    sweepKept(run, w, [&run, open] { return open(run); });
}

// The log window File > Run Process... opens for a command: its menus and
// its popup, its closing items last.
Window openRunLog(Opened &run)
{
    Sweep &sweep = run.sweep;
    std::map<Window, std::string> before = sweep.settle();
    if (sweep.activate(run.tarvel, run.projects, "File > Run Process...") != "activated")
        return None;
    Window dialog = appeared(sweep, before, "Run a Program");
    if (dialog == None)
        return None;
    for (const Item &it : sweep.items(run.tarvel, dialog))
        if (it.kind == "text")
            run.tarvel->ask("set " + std::to_string(it.id) + " echo sweep");
    before = sweep.settle();
    sweep.activate(run.tarvel, dialog, "OK");
    return appeared(sweep, before, "Tarvel Log");
}

// The difference tool the projects manager's Tools menu starts on two
// sources of the copy, chosen in the file selections it shows first.
Window openDiffTool(Opened &run)
{
    Sweep &sweep = run.sweep;
    std::map<Window, std::string> before = sweep.settle();
    if (sweep.activate(run.tarvel, run.projects, "Tools > Difference Tool...") != "activated")
        return None;
    Window w = appeared(sweep, before, "Diff");
    std::string last = w == None ? "" : topWindows(sweep.dpy)[w];
    for (const char *file : {"main.cc", "greet.cc"}) {
        if (w == None || sweep.owner(w) != run.tarvel)
            break;
        for (const Item &it : sweep.items(run.tarvel, w))
            if (it.kind == "text" && it.label == "fsdSelectionText")
                run.tarvel->ask("set " + std::to_string(it.id) + " " + (run.road.dir / file).string());
        sweep.activate(run.tarvel, w, "OK");
        // The second file's selection (the same window, titled anew), then
        // the tool's own window.
        w = None;
        for (int i = 0; i < 60 && w == None; i++) {
            for (auto &[win, t] : sweep.settle())
                if (!sweep.keep.count(win) && t != last && t.rfind("Diff", 0) == 0)
                    w = win, last = t;
            if (w == None)
                usleep(100 * 1000);
        }
    }
    return w;
}

// The Version Tool over main.cc, put under GNU RCS in the copy: its menus
// and buttons, its closing items last.
Window openVersionTool(Opened &run)
{
    Sweep &sweep = run.sweep;
    XRaiseWindow(sweep.dpy, run.project);
    // The status line names the chosen node.
    char cmd[64];
    snprintf(cmd, sizeof cmd, "labels 0x%lx", (unsigned long)run.project);
    auto chosen = [&] {
        for (const std::string &l : run.tarvel->ask(cmd))
            if (l.find("/main.cc") != std::string::npos)
                return true;
        return false;
    };
    auto rows = roadtest::treeRows(run.road.prog);
    if (!chosen() && rows.count("main.o")) {
        // main.o's box opens it and chooses it; the row below is main.cc.
        TvtClick(sweep.dpy, DefaultRootWindow(sweep.dpy), rows["main.o"].first - 50, rows["main.o"].second);
        sweep.settle();
        TvtClick(sweep.dpy, DefaultRootWindow(sweep.dpy), rows["main.o"].first, rows["main.o"].second + 24);
        for (int i = 0; i < 50 && !chosen(); i++)
            usleep(100 * 1000);
    }
    if (!chosen())
        return None;
    std::map<Window, std::string> before = sweep.settle();
    if (sweep.activate(run.tarvel, run.project, "Revision-Control > Version Tool") != "activated")
        return None;
    return appeared(sweep, before, "Tarvel Revision Control");
}

TEST(Sweep, LogWindow) { sweepOpenedBy("log_window", openRunLog, "Tarvel Log"); }
TEST(Sweep, DifferenceTool) { sweepOpenedBy("difference_tool", openDiffTool, "Diff"); }
TEST(Sweep, VersionTool)
{
    sweepOpenedBy("version_tool", openVersionTool, "Tarvel Revision Control", [](const fs::path &dir) {
        ASSERT_EQ(system(("cd '" + dir.string() + "' && mkdir RCS && ci -q -u -t-first -mfirst main.cc && "
                          "co -q -l main.cc && echo '// more' >> main.cc && ci -q -u -msecond main.cc")
                             .c_str()),
                  0);
    });
}

// The popup of the project window's disk view: the items its page brings
// (the page shown by a click on its tab, the popup posted once over its
// file list).
TEST(Sweep, DiskViewPopup)
{
    Opened run("disk_view");
    ASSERT_EQ(run.problem, "");
    Sweep &sweep = run.sweep;
    std::set<std::string> before;
    for (const Item &it : sweep.items(run.tarvel, run.project))
        before.insert(it.label);
    XRaiseWindow(sweep.dpy, run.project);
    // The Disk tab, right of the tree's and the working area's, above the
    // tree's first row.
    auto rows = roadtest::treeRows(run.road.prog);
    ASSERT_TRUE(rows.count("Root of 'app'")) << run.road.prog.text;
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(sweep.dpy, run.project, DefaultRootWindow(sweep.dpy), 206, 0, &x, &y, &child);
    TvtClick(sweep.dpy, DefaultRootWindow(sweep.dpy), x, rows["Root of 'app'"].second - 27);
    sweep.settle();
    postPopup(sweep, run.project);
    std::set<std::string> disk;
    for (const Item &it : sweep.items(run.tarvel, run.project))
        if (it.label.rfind("popup ", 0) == 0 && !before.count(it.label))
            disk.insert(it.label);
    TvtScreenshot(sweep.dpy, run.project, "sweep/disk_view_page");
    ASSERT_FALSE(disk.empty()) << "the Disk page brought no popup";
    sweep.sweepWindow(run.tarvel, run.project, [&disk](const Item &it) { return disk.count(it.label) != 0; });
}

// The items that end a window, a project or the program, each on a copy
// of its own, with its dialogs' buttons pressed in turn as everywhere.
// Quit must end the program cleanly.
TEST(Sweep, LeavingItems)
{
    std::vector<std::pair<bool, std::string>> leaving; // (of the project window, label)
    {
        Opened run("leaving");
        ASSERT_EQ(run.problem, "");
        for (Window w : {run.projects, run.project})
            for (const Item &it : run.sweep.items(run.tarvel, w))
                if (it.kind != "text" && leaves(it.label) &&
                    std::find(leaving.begin(), leaving.end(), std::make_pair(w == run.project, it.label)) ==
                        leaving.end())
                    leaving.push_back({w == run.project, it.label});
    }
    ASSERT_FALSE(leaving.empty());
    for (auto &[ofProject, label] : leaving) {
        Opened run("leaving");
        ASSERT_EQ(run.problem, "");
        Sweep &sweep = run.sweep;
        Window win = ofProject ? run.project : run.projects;
        std::cout << "leaving: " << label << std::endl;
        if (label.find("Quit") != std::string::npos) {
            ASSERT_EQ(sweep.activate(run.tarvel, win, label), "activated");
            // Whatever quitting asks is answered with its default button.
            int status = -1;
            for (int waited = 0; waited < 30000 && status == -1; waited += 300) {
                status = waitEnd(run.road.prog, 300);
                for (auto &[w, t] : topWindows(sweep.dpy))
                    if (status == -1 && !sweep.keep.count(w)) {
                        sweep.lookAt(w, t, label);
                        TvtMotion(sweep.dpy, w, 10, 10);
                        TvtKey(sweep.dpy, "Return");
                    }
            }
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << label << ": status " << status;
            sweep.lines.clear();
            continue;
        }
        Item item;
        item.label = label;
        sweep.sweepItem(run.tarvel, win, item);
    }
}
