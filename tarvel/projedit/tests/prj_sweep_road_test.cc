// The sweep: the real tarvel with our servers on private ports, on a copy
// of a small project, runs every item of every window from the menus,
// tool bars and popups the program built (listed through its test control
// line, so a new item is swept without new test code), each twice; in every
// dialog an item opens it presses each button in turn, Escape, and OK with
// empty fields and with one bad value. It passes when the programs are
// alive, no sanitizer reported anything, no dialog is left open and every
// window lies on the screen. A picture of each window and dialog goes to
// screenshots/sweep/.
#include <gtest/gtest.h>

#include "prj_sweep_support.h"

TEST(Sweep, ProjectsManager)
{
    Opened run("projects_manager");
    ASSERT_EQ(run.problem, "");
    ASSERT_NE(run.projects, None);
    run.sweep.sweepWindow(run.tarvel, run.projects);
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

TEST(Sweep, LogWindow)
{
    Opened run("log_window");
    ASSERT_EQ(run.problem, "");
    ASSERT_NE(run.projects, None);
    Window w = openRunLog(run);
    ASSERT_NE(w, None) << "Run Process opened no log window";
    run.sweep.lookAt(w, "Tarvel Log", "File > Run Process...");
    postPopup(run.sweep, w);
    sweepKept(run, w, [&run] { return openRunLog(run); });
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
