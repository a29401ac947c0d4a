// The Version Tool driven as a person would, on the real program with our
// servers as real processes: a file with ten trunk revisions, two branches
// and a tag in a CVS repository the test makes (and one under GNU RCS);
// the window comes up by its key, shows and sorts the tree, fills its
// details, locks, unlocks and rewords through the back end, shows a
// revision in our editor server, starts the difference program by a drag
// and keeps its layout over closing and restarting. What the window shows
// is read from the rows and fields the program prints (TARVEL_PRINT_ROWS)
// and checked with `cvs log`, `rlog` and the started process's command line.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../projedit/tests/prj_road_support.h"
#include "../../shell/tests/tarvel_program.h"
#include "rc_testutil.h"
#include "xtest_support.h"

#include <X11/Xatom.h>
#include <chrono>
#include <X11/extensions/XTest.h>
#include <dirent.h>

#include <fstream>

using namespace tvprog;
using rctest::run;

namespace {

// What the Version Tool printed last: its revision rows in tree order
// (label -> the middle of its first column on the screen, 0 0 when out of
// sight), the middle of
// the Revision and Date column titles and the border between them, its
// columns' layout, its panes' sizes ("list width, tree height"), its sort,
// its message line and its detail fields.
struct ToolView {
    std::vector<std::pair<std::string, std::pair<int, int>>> rows;
    int revisionTitle[2] = {0, 0}, dateTitle[2] = {0, 0}, titleBorder = 0;
    std::string sort, layout, panes, message;
    std::map<std::string, std::string> fields;

    // The position in tree order of the row of REVISION ("1.9" is the row
    // "1.9|..." or "1.9 [names]|..."), -1 when there is none.
    int index(const std::string &revision) const
    {
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].first.rfind(revision + "|", 0) == 0 || rows[i].first.rfind(revision + " [", 0) == 0)
                return int(i);
        return -1;
    }
    std::pair<int, int> at(const std::string &revision) const
    {
        int i = index(revision);
        EXPECT_GE(i, 0) << "no row " << revision << " in\n" << all();
        return i < 0 ? std::make_pair(0, 0) : rows[size_t(i)].second;
    }
    std::string all() const
    {
        std::string s;
        for (auto &r : rows)
            s += r.first + " " + std::to_string(r.second.first) + " " + std::to_string(r.second.second) + "\n";
        return s;
    }
};

// The Version Tool's last print after FROM, waiting up to MS for it.
bool nextView(Program &prog, size_t from, ToolView *view, int ms = 30000)
{
    if (!readAfter(prog, from, "end of vtool\n", ms))
        return false;
    // The last complete print.
    size_t end = prog.text.rfind("end of vtool\n");
    size_t start = prog.text.rfind("end of vtool\n", end == 0 ? 0 : end - 1);
    start = start == std::string::npos || start < from ? from : start + 13;
    std::istringstream in(prog.text.substr(start, end - start));
    *view = ToolView{};
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("vtool row: ", 0) == 0) {
            std::string rest = line.substr(11);
            size_t b = rest.rfind(' '), a = rest.rfind(' ', b - 1);
            // A row out of sight is at "- -".
            int x = atoi(rest.c_str() + a + 1), y = atoi(rest.c_str() + b + 1);
            view->rows.push_back({rest.substr(0, a), {x, y}});
        } else if (line.rfind("vtool title: ", 0) == 0) {
            sscanf(line.c_str() + 13, "%d %d %d %d %d", &view->revisionTitle[0], &view->revisionTitle[1],
                   &view->dateTitle[0], &view->dateTitle[1], &view->titleBorder);
        } else if (line.rfind("vtool layout: ", 0) == 0) {
            view->layout = line.substr(14);
        } else if (line.rfind("vtool panes: ", 0) == 0) {
            view->panes = line.substr(13);
        } else if (line.rfind("vtool sort: ", 0) == 0) {
            view->sort = line.substr(12);
        } else if (line.rfind("vtool message: ", 0) == 0) {
            view->message = line.substr(15);
        } else if (line.rfind("vtool field: ", 0) == 0) {
            std::string rest = line.substr(13);
            size_t colon = rest.find(':');
            view->fields[rest.substr(0, colon + 1)] = colon + 2 <= rest.size() ? rest.substr(colon + 2) : "";
        }
    }
    return true;
}

// A root-window click at X, Y with BUTTON and MODS held.
void clickAt(Display *dpy, int x, int y, unsigned button = 1, const char *mods = "")
{
    TvtClick(dpy, DefaultRootWindow(dpy), x, y, button, mods);
}

// The difference programs the program PARENT started (their pids).
std::vector<pid_t> diffChildren(pid_t parent)
{
    std::vector<pid_t> pids;
    DIR *proc = opendir("/proc");
    while (struct dirent *e = proc ? readdir(proc) : nullptr) {
        pid_t pid = atoi(e->d_name);
        std::string stat = pid > 0 ? slurp("/proc/" + std::string(e->d_name) + "/stat") : "";
        size_t close = stat.rfind(')');
        int ppid = 0;
        char state;
        if (close != std::string::npos && sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 &&
            ppid == parent && stat.find("(tarvel_diff)") != std::string::npos)
            pids.push_back(pid);
    }
    if (proc)
        closedir(proc);
    return pids;
}

// The NUL-separated words of the file PATH (a process's command line or
// environment).
std::vector<std::string> nulWords(const std::string &path)
{
    std::string raw = slurp(path);
    std::vector<std::string> words;
    for (size_t start = 0, nul; (nul = raw.find('\0', start)) != std::string::npos; start = nul + 1)
        words.push_back(raw.substr(start, nul - start));
    return words;
}

// Whether process PID shows a window on the screen (_NET_WM_PID).
bool showsWindow(Display *dpy, pid_t pid)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    TvtIgnoreXErrors quiet(dpy); // another program's window may go meanwhile
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count))
        return false;
    bool shown = false;
    Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    for (unsigned i = 0; i < count && !shown; i++) {
        XWindowAttributes a;
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable ||
            XGetWindowProperty(dpy, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                               &data) != Success || !data)
            continue;
        shown = n == 1 && format == 32 && pid_t(*reinterpret_cast<long *>(data)) == pid;
        XFree(data);
    }
    if (children)
        XFree(children);
    return shown;
}

// Waits for the difference program the program started and returns its
// command line, word by word (its environment to *ENV when given). Once
// its window is up it is ended, as closing it does; the program shows no
// error for it then, and is waited for until it has seen the end.
std::vector<std::string> startedDiff(Display *dpy, Program &prog, std::vector<std::string> *env = nullptr)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < 600 && (pids = diffChildren(prog.pid)).empty(); i++)
        readUntil(prog, "\x01", 100);
    if (pids.empty())
        return {};
    std::vector<std::string> words = nulWords("/proc/" + std::to_string(pids[0]) + "/cmdline");
    if (env)
        *env = nulWords("/proc/" + std::to_string(pids[0]) + "/environ");
    for (pid_t pid : pids) {
        for (int i = 0; i < 300 && !showsWindow(dpy, pid); i++)
            readUntil(prog, "\x01", 100);
        EXPECT_TRUE(showsWindow(dpy, pid)) << "no window of the difference program";
        kill(pid, SIGTERM);
    }
    for (int i = 0; i < 300 && !diffChildren(prog.pid).empty(); i++)
        readUntil(prog, "\x01", 100);
    EXPECT_TRUE(diffChildren(prog.pid).empty()) << "the difference program did not end";
    return words;
}

// Presses (DOWN) or releases the modifier keysym MOD ("" for none).
void holdModifier(Display *dpy, const char *mod, bool down)
{
    KeySym sym = *mod ? XStringToKeysym(mod) : NoSymbol;
    if (KeyCode code = sym != NoSymbol ? XKeysymToKeycode(dpy, sym) : 0)
        XTestFakeKeyEvent(dpy, code, down, CurrentTime);
}

// Drags from (X0, Y0) to (X1, Y1) on the screen with BUTTON and the
// modifier keysym MOD held ("Control_L": a copy drag), in steps at a
// person's pace, and lets go after HOLDMS there; returns when the drop is
// done. The toolkit grabs the server for moments during a drag; a
// person's mouse goes on moving then, so the input is made from a
// connection a server grab does not hold back.
void dragOnScreen(Display *dpy, unsigned button, int x0, int y0, int x1, int y1, const char *mod = "",
                  int holdMs = 300)
{
    XTestGrabControl(dpy, True);
    Window root = DefaultRootWindow(dpy);
    TvtMotion(dpy, root, x0, y0);
    usleep(200 * 1000);
    holdModifier(dpy, mod, true);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XSync(dpy, False);
    usleep(200 * 1000);
    for (int i = 1; i <= 8; i++) {
        TvtMotion(dpy, root, x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8);
        usleep(100 * 1000);
    }
    usleep(useconds_t(holdMs) * 1000);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    holdModifier(dpy, mod, false);
    XSync(dpy, False);
    XTestGrabControl(dpy, False);
    // The drop is done when the program has let the pointer go.
    bool ended = false;
    for (int i = 0; i < 300 && !ended; i++) {
        ended = XGrabPointer(dpy, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime) ==
                GrabSuccess;
        if (ended)
            XUngrabPointer(dpy, CurrentTime);
        else
            usleep(100 * 1000);
        XSync(dpy, False);
    }
    EXPECT_TRUE(ended) << "the drag holds the pointer after the button went up";
}

// The row of lib/strutil.c in the project window as the state file opens
// the tree (as in the program's other road tests).
const int kRowStrutilC = 307;

// What became of the input-only windows inside W since SubstructureNotify
// was asked for on it: "map" and "unmap" in their order, read until they
// end in EXPECTED (the program may still be at work when its view is
// printed) or 30 s have passed.
std::string blockerEvents(Display *dpy, Window w, const std::string &expected)
{
    std::string seen;
    auto done = [&] { return seen.size() >= expected.size() && seen.ends_with(expected); };
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !done() && std::chrono::steady_clock::now() < until;) {
        XSync(dpy, False);
        XEvent e;
        bool any = false;
        while (XCheckWindowEvent(dpy, w, SubstructureNotifyMask, &e)) {
            any = true;
            Window child = e.type == MapNotify ? e.xmap.window : e.type == UnmapNotify ? e.xunmap.window : None;
            XWindowAttributes a;
            if (child && XGetWindowAttributes(dpy, child, &a) && a.c_class == InputOnly)
                seen += e.type == MapNotify ? "map " : "unmap ";
        }
        if (!any)
            usleep(20 * 1000);
    }
    return seen;
}

// As nextView, for the first print with rows: the tree shows empty while
// the revisions are read.
bool nextFilledView(Program &prog, size_t from, ToolView *view)
{
    for (int attempt = 0; attempt < 4; attempt++) {
        if (!nextView(prog, from, view))
            return false;
        if (!view->rows.empty())
            return true;
        from = prog.text.rfind("end of vtool\n") + 13;
    }
    return false;
}

const char *const kToolTitle = "Tarvel Revision Control [app]";

// The project fixture with lib/strutil.c's history, under a scratch
// directory, and the program on it with our editor server and a private
// home; the program prints its tree rows and the Version Tool's.
struct VtoolRoad {
    fs::path base, dir;
    std::string repo;
    Display1 d;
    Server editor;
    Session session;
    Program prog;
    Window win = None;

    VtoolRoad()
    {
        char tmpl[] = "/tmp/tarvel-vtroad-XXXXXX";
        base = mkdtemp(tmpl);
        dir = base / "work";
        repo = (base / "repo").string();
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~VtoolRoad()
    {
        stopAnswering(d.dpy, prog);
        fs::remove_all(base);
    }

    // The fixture copied to import/, with the first line of app.mak set to
    // HEADER.
    std::string importStep(const std::string &header)
    {
        return "cd '" + base.string() + "' && mkdir import && cp -r '" + TARVEL_TEST_SOURCE_DIR +
               "/../../projedit/tests/fixtures/cproj/.' import && cd import && printf '" + header +
               "' | cat - app.mak > app.new && mv app.new app.mak";
    }

    // The project in a CVS repository, checked out as work/ (ours) and
    // other/ (where the history is made): lib/strutil.c gets trunk
    // revisions up to 1.10 (tagged rel1), branch br1 from 1.5 and br2 from
    // 1.3, each with a revision of its own.
    void makeCvsProject()
    {
        std::string r = "'" + repo + "'";
        std::string setup = importStep("IDE_RCS_TYPE = cvs\\n") + " && cvs -Q -d " + r + " init && cvs -Q -d " + r +
                            " import -m start cproj vendor start && cd .. && cvs -Q -d " + r +
                            " co -d work cproj && cvs -Q -d " + r + " co -d other cproj && echo ok";
        ASSERT_EQ(run(setup), "ok\n");
        // Where a group _cvsadmin exists, cvs admin needs these options allowed.
        std::ofstream(repo + "/CVSROOT/config", std::ios::app) << "UserAdminOptions=klmu\n";
        std::string script =
            "cd '" + (base / "other").string() +
            "' && for i in 2 3 4 5 6 7 8 9 10; do echo \"rev $i\" >> lib/strutil.c; "
            "cvs -Q commit -m \"change $i\" lib/strutil.c || exit 1; done && "
            "cvs -Q tag rel1 lib/strutil.c && cvs -Q tag -r 1.5 -b br1 lib/strutil.c && "
            "cvs -Q update -r br1 lib/strutil.c && echo br >> lib/strutil.c && "
            "cvs -Q commit -m 'on br1' lib/strutil.c && cvs -Q update -A lib/strutil.c && "
            "cvs -Q tag -r 1.3 -b br2 lib/strutil.c && cvs -Q update -r br2 lib/strutil.c && "
            "echo br2 >> lib/strutil.c && cvs -Q commit -m 'on br2' lib/strutil.c && cd '" +
            dir.string() + "' && cvs -Q update lib/strutil.c && echo ok";
        ASSERT_EQ(run(script), "ok\n");
        openFolders();
    }

    // The project under GNU RCS (no back end named): lib/strutil.c has
    // revisions 1.1 and 1.2 in lib/RCS.
    void makeRcsProject()
    {
        fs::create_directories(base);
        std::string setup = importStep("") + " && mv '" + base.string() + "/import' '" + dir.string() + "' && cd '" +
                            dir.string() + "/lib' && mkdir RCS && ci -q -u -t-first -mfirst strutil.c && "
                            "co -q -l strutil.c && echo more >> strutil.c && ci -q -u -msecond strutil.c && echo ok";
        ASSERT_EQ(run(setup), "ok\n");
        openFolders();
    }

    // The project's state file opens the folders down to lib/strutil.c.
    void openFolders()
    {
        std::ofstream(dir / ".app.tv_prj") << "[Project Options]\n1 = -sb\n\n[Opened Items]\n1 = "
                                              "1.1,1.1.5,1.1.6,1.1.7\n";
    }

    // Starts the program (again) and waits for its tree rows.
    bool start()
    {
        if (!d.dpy || (editor.pid <= 0 && !editor.start(0)))
            return false;
        // The Welcome notice, modal, may come up late and take the keys.
        fs::create_directories(session.home / ".tarvel");
        if (!fs::exists(session.home / ".tarvel/tarvel.ini"))
            std::ofstream(session.home / ".tarvel/tarvel.ini") << "[Geometry]\nWelcome = no\n";
        prog = session.start({"-editor_server", std::to_string(editor.port), (dir / "app.mak").string()},
                             {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_ROWS=1", "TARVEL_PRINT_DIALOGS=1"});
        if (!readUntilAnswering(d.dpy, prog, "end of rows\n", 40000))
            return false;
        win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
        return win != None;
    }

    // Chooses lib/strutil.c in the project tree and presses Ctrl+Shift+V; the
    // Version Tool's window and its first print.
    Window openTool(ToolView *view)
    {
        XRaiseWindow(d.dpy, win);
        TvtWaitSettled(d.dpy, win);
        size_t from = prog.text.size();
        TvtClick(d.dpy, win, 110, kRowStrutilC);
        usleep(500 * 1000);
        TvtKey(d.dpy, "v", "Control_L Shift_L");
        Window tool = tvprog::findWindow(d.dpy, kToolTitle, 40000);
        if (tool == None)
            roadtest::shot(d.dpy, "revctl_vtool_road_no_tool");
        if (tool != None && !nextFilledView(prog, from, view))
            ADD_FAILURE() << "the Version Tool printed no tree\n" << prog.text.substr(from);
        return tool;
    }

    // start() and openTool(), each failure said.
    Window startAndOpen(ToolView *view)
    {
        if (!start()) {
            ADD_FAILURE() << "tarvel did not start\n" << prog.text << ended(prog);
            return None;
        }
        Window tool = openTool(view);
        if (tool == None)
            ADD_FAILURE() << "Ctrl+Shift+V opened no Version Tool\n" << prog.text;
        return tool;
    }

    // Presses KEY with MODS over the Version Tool's tree and returns its
    // next print.
    ToolView key(const ToolView &now, const char *keysym, const char *mods)
    {
        ToolView next;
        size_t from = prog.text.size();
        for (auto &row : now.rows)
            if (row.second.first > 0) {
                TvtMotion(d.dpy, DefaultRootWindow(d.dpy), row.second.first, row.second.second);
                break;
            }
        TvtKey(d.dpy, keysym, mods);
        EXPECT_TRUE(nextView(prog, from, &next)) << keysym;
        return next;
    }

    // A click on the row of REVISION and the print that follows.
    ToolView choose(const ToolView &now, const std::string &revision)
    {
        ToolView next;
        size_t from = prog.text.size();
        auto [x, y] = now.at(revision);
        clickAt(d.dpy, x, y);
        EXPECT_TRUE(nextView(prog, from, &next)) << revision;
        return next;
    }

    std::string cvs(const std::string &command) { return run("cd '" + dir.string() + "' && cvs " + command); }
};

std::string userName()
{
    std::string name = run("id -un");
    return name.substr(0, name.find('\n'));
}

} // namespace

// Ctrl+Shift+V on a file opens its revisions: the tree with revisions, branches
// and names, sorted by Revision with 1.10 after 1.9 (and before it once
// the title is clicked), the details of a revision, lock, unlock and a new
// log message through cvs admin, and the text of a revision in our editor
// server with the file's language.
TEST(RcVersionToolRoad, TreeDetailsAndRevisionCommands)
{
    VtoolRoad r;
    r.makeCvsProject();
    ToolView view;
    Window tool = r.startAndOpen(&view);
    ASSERT_NE(tool, None);
    roadtest::shot(r.d.dpy, "revctl_vtool_road_tree");

    for (const char *revision : {"1.1", "1.9", "1.10 [rel1]", "1.5.2.1", "1.3.2.1"})
        EXPECT_GE(view.index(revision), 0) << revision << " in\n" << view.all();
    std::string all = view.all();
    for (const char *branch : {"1.5.2 [br1]", "1.3.2 [br2]"})
        EXPECT_NE(all.find(branch), std::string::npos) << branch << " in\n" << all;
    EXPECT_EQ(view.sort, "1 ascending");
    EXPECT_GT(view.index("1.10"), view.index("1.9")) << all;

    // A click on the Revision title turns the order round.
    size_t from = r.prog.text.size();
    clickAt(r.d.dpy, view.revisionTitle[0], view.revisionTitle[1]);
    ASSERT_TRUE(nextView(r.prog, from, &view));
    EXPECT_EQ(view.sort, "1 descending");
    EXPECT_LT(view.index("1.10"), view.index("1.9")) << view.all();

    // The details of 1.9.
    view = r.choose(view, "1.9");
    EXPECT_EQ(view.fields["Log message:"], "change 9");
    EXPECT_EQ(view.fields["Author:"], userName());
    EXPECT_NE(view.fields["Created:"], "");
    EXPECT_EQ(view.fields["Type:"], "CVS (Concurrent Version System)");
    EXPECT_NE(view.fields["Repository:"].find("lib/strutil.c,v"), std::string::npos) << view.fields["Repository:"];
    EXPECT_EQ(view.fields["Locked by:"], "");

    // Ctrl+L locks 1.9 in the repository, Ctrl+U unlocks it.
    view = r.key(view, "l", "Control_L");
    EXPECT_NE(r.cvs("log -h lib/strutil.c").find("locks: strict\n\t" + userName() + ": 1.9\n"), std::string::npos)
        << r.cvs("log -h lib/strutil.c");
    EXPECT_EQ(view.fields["Locked by:"], userName());
    roadtest::shot(r.d.dpy, "revctl_vtool_road_locked");
    view = r.key(view, "u", "Control_L");
    EXPECT_EQ(r.cvs("log -h lib/strutil.c").find("locks: strict\n\t"), std::string::npos) << "unlocked";
    EXPECT_EQ(view.fields["Locked by:"], "");

    // Ctrl+G asks for the new log message; OK stores it.
    TvtMotion(r.d.dpy, DefaultRootWindow(r.d.dpy), view.at("1.9").first, view.at("1.9").second);
    TvtKey(r.d.dpy, "g", "Control_L");
    Window ask = tvprog::findWindow(r.d.dpy, "Enter text", 10000);
    ASSERT_NE(ask, None) << r.prog.text;
    usleep(300 * 1000);
    TvtMotion(r.d.dpy, ask, 60, 50);
    TvtKey(r.d.dpy, "End", "Control_L");
    typeText(r.d.dpy, " in better words");
    roadtest::shot(r.d.dpy, "revctl_vtool_road_message");
    XWindowAttributes at;
    XGetWindowAttributes(r.d.dpy, ask, &at);
    from = r.prog.text.size();
    TvtClick(r.d.dpy, ask, 35, at.height - 22); // OK, at the bottom left
    ASSERT_TRUE(nextView(r.prog, from, &view));
    EXPECT_NE(r.cvs("log -r1.9 lib/strutil.c").find("change 9 in better words"), std::string::npos)
        << r.cvs("log -r1.9 lib/strutil.c");
    EXPECT_EQ(view.fields["Log message:"], "change 9 in better words");
    EXPECT_GE(view.index("1.9"), 0);
    EXPECT_NE(view.rows[size_t(std::max(0, view.index("1.9")))].first.find("|change 9 in better words"),
              std::string::npos)
        << view.all();

    // Ctrl+V shows 1.9 in our editor server as C, the window marked busy
    // meanwhile as a started tool does.
    Atom busy = XInternAtom(r.d.dpy, "_VARN_BUSY", False);
    EXPECT_NE(XGetSelectionOwner(r.d.dpy, busy), tool);
    view = r.key(view, "v", "Control_L");
    EXPECT_EQ(XGetSelectionOwner(r.d.dpy, busy), tool);
    EditorMarks shown;
    // The window's marks name its language a moment after they first show.
    for (int i = 0; i < 300 && (!(shown = readEditorMarks(r.d.dpy, "strutil.c[1.9]")).found || shown.module.empty());
         i++)
        usleep(100 * 1000);
    EXPECT_TRUE(shown.found) << "revision 1.9 in the editor server";
    EXPECT_EQ(shown.module, "C");
    EXPECT_EQ(slurp(r.session.home / ".tarvel/tmp/strutil.c[1.9]"), r.cvs("-Q update -p -r1.9 lib/strutil.c"));
    roadtest::shot(r.d.dpy, "revctl_vtool_road_view_text");

    // Alt+R builds the tree again under an input-only window with the
    // watch cursor, which goes when the tree is there.
    XRaiseWindow(r.d.dpy, tool); // above the editor's window
    XSync(r.d.dpy, False);
    usleep(300 * 1000);
    XSelectInput(r.d.dpy, tool, SubstructureNotifyMask);
    from = r.prog.text.size();
    TvtMotion(r.d.dpy, DefaultRootWindow(r.d.dpy), view.at("1.9").first, view.at("1.9").second);
    TvtKey(r.d.dpy, "r", "Alt_L");
    ASSERT_TRUE(nextFilledView(r.prog, from, &view));
    XSync(r.d.dpy, False);
    EXPECT_EQ(blockerEvents(r.d.dpy, tool, "map unmap "), "map unmap ");
    EXPECT_GE(view.index("1.9"), 0) << view.all();

    // F1 shows the help page of the Version Tool.
    TvtKey(r.d.dpy, "F1");
    Window help = tvprog::findWindow(r.d.dpy, "Help: Revision control", 20000);
    EXPECT_NE(help, None) << "F1 showed no help";
    // The help viewer is a program of its own: closed, it ends.
    if (help != None) {
        TvtCloseWindow(r.d.dpy, help);
        for (int i = 0; i < 200 && tvprog::findWindow(r.d.dpy, "Help: Revision control", 100) != None; i++)
            usleep(50 * 1000);
        EXPECT_EQ(tvprog::findWindow(r.d.dpy, "Help: Revision control", 100), None) << "the help viewer stays";
    }
}

namespace {

// Where the window W is on the screen and how big: "WxH+X+Y".
std::string placeOf(Display *dpy, Window w)
{
    XWindowAttributes a;
    Window child;
    int x = 0, y = 0;
    if (!XGetWindowAttributes(dpy, w, &a) || !XTranslateCoordinates(dpy, w, a.root, 0, 0, &x, &y, &child))
        return "";
    return std::to_string(a.width) + "x" + std::to_string(a.height) + "+" + std::to_string(x) + "+" +
           std::to_string(y);
}

} // namespace

// A drag of 1.9 onto 1.10 starts tarvel_diff on the two revisions; with
// Ctrl held it merges into the working file. The window's place and size,
// its columns, panes and sort come back after Esc closes it and Ctrl+Shift+V
// opens it again, and after the program is started again.
TEST(RcVersionToolRoad, DragsCompareOrMergeAndTheLayoutIsKept)
{
    VtoolRoad r;
    r.makeCvsProject();
    ToolView view;
    Window tool = r.startAndOpen(&view);
    ASSERT_NE(tool, None);
    // Newest first: both at the top.
    size_t from = r.prog.text.size();
    clickAt(r.d.dpy, view.revisionTitle[0], view.revisionTitle[1]);
    ASSERT_TRUE(nextView(r.prog, from, &view));
    auto nine = view.at("1.9"), ten = view.at("1.10");
    ASSERT_TRUE(nine.first > 0 && ten.first > 0) << "both in sight\n" << view.all();

    std::string home = r.session.home.string();
    dragOnScreen(r.d.dpy, 2, nine.first, nine.second, ten.first, ten.second);
    std::vector<std::string> env;
    std::vector<std::string> words = startedDiff(r.d.dpy, r.prog, &env);
    roadtest::shot(r.d.dpy, "revctl_vtool_road_compare");
    EXPECT_NE(std::find(env.begin(), env.end(), "DISPLAY=" + std::string(DisplayString(r.d.dpy))), env.end())
        << "the difference program runs on the window's display";
    ASSERT_FALSE(words.empty()) << "no tarvel_diff started\n" << r.prog.text;
    EXPECT_EQ(fs::path(words[0]).filename(), "tarvel_diff");
    std::vector<std::string> want = {words[0], "-delete", "", "", "-l", home + "/.tarvel/tmp/strutil.c[1.9]", "-l_label",
                                     "strutil.c[1.9]", "-r", home + "/.tarvel/tmp/strutil.c[1.10]", "-r_label",
                                     "strutil.c[1.10]", "-module", "C"};
    EXPECT_EQ(words, want);
    // The revision under the drag was marked, and the mark went with the drop.
    size_t under = r.prog.text.find("vtool drag under: 1.10 [rel1]\n");
    EXPECT_NE(under, std::string::npos) << "1.10 not marked under the drag";
    EXPECT_NE(r.prog.text.find("vtool drag under: -\n", under), std::string::npos) << "the mark stayed";

    // Ctrl: a merge into the working file, checked out first.
    dragOnScreen(r.d.dpy, 2, nine.first, nine.second, ten.first, ten.second, "Control_L");
    words = startedDiff(r.d.dpy, r.prog);
    ASSERT_EQ(words.size(), 14u) << r.prog.text;
    EXPECT_EQ(words[2], "-merge");
    EXPECT_EQ(words[3], (r.dir / "lib/strutil.c").string());
    EXPECT_EQ(words[7], "strutil.c[1.9]");
    EXPECT_EQ(words[11], "strutil.c[1.10]");

    // A copy drag held below the tree scrolls it down; let go there, it
    // starts nothing.
    int bottom = 0;
    for (auto &row : view.rows)
        bottom = std::max(bottom, row.second.second);
    size_t dragFrom = r.prog.text.size();
    dragOnScreen(r.d.dpy, 2, nine.first, nine.second, nine.first, bottom + 40, "Control_L", 2000);
    roadtest::shot(r.d.dpy, "revctl_vtool_road_copy_drag");
    from = r.prog.text.size();
    TvtMotion(r.d.dpy, DefaultRootWindow(r.d.dpy), nine.first, nine.second);
    TvtKey(r.d.dpy, "Shift_L");
    ASSERT_TRUE(nextView(r.prog, from, &view)) << r.prog.text.substr(dragFrom);
    EXPECT_EQ(view.at("1.10").second, 0) << "scrolled out of sight\n" << view.all();
    EXPECT_LT(view.at("1.9").second, nine.second) << view.all();
    EXPECT_TRUE(diffChildren(r.prog.pid).empty());
    // The difference programs ended as closing them does: no error box.
    EXPECT_EQ(r.prog.text.find("dialog: Error:"), std::string::npos) << r.prog.text;

    // Another place and size, a wider Revision column, sorted by Date.
    std::string display = DisplayString(r.d.dpy);
    from = r.prog.text.size();
    ASSERT_EQ(system(("DISPLAY='" + display + "' xdotool windowsize " + std::to_string(tool) +
                      " 900 700 windowmove " + std::to_string(tool) + " 60 40")
                         .c_str()),
              0);
    ASSERT_TRUE(nextView(r.prog, from, &view));
    from = r.prog.text.size();
    clickAt(r.d.dpy, view.dateTitle[0], view.dateTitle[1]);
    ASSERT_TRUE(nextView(r.prog, from, &view));
    dragOnScreen(r.d.dpy, 1, view.titleBorder, view.revisionTitle[1], view.titleBorder + 60, view.revisionTitle[1]);
    view = r.choose(view, "1.9");
    ToolView before = view;
    std::string place = placeOf(r.d.dpy, tool);
    EXPECT_EQ(before.sort, "2 ascending");
    EXPECT_NE(before.layout, "Revision:0,%25;Date:1,%20;User:2,%10;Log:3,%50");
    EXPECT_EQ(place.substr(0, place.find('+')), "900x700");
    roadtest::shot(r.d.dpy, "revctl_vtool_road_before_close");

    // Esc closes it; Ctrl+Shift+V brings it back as it was.
    TvtMotion(r.d.dpy, DefaultRootWindow(r.d.dpy), view.dateTitle[0], view.dateTitle[1] + 40);
    TvtKey(r.d.dpy, "Escape");
    ASSERT_TRUE(roadtest::gone(r.d.dpy, kToolTitle));
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round ? "after a restart" : "after reopening");
        if (round) {
            stopAnswering(r.d.dpy, r.prog);
            // The merge checked the file out: the project keeps it
            // reserved, at the revision it had.
            std::string state = slurp(r.dir / ".app.tv_prj");
            size_t reserved = state.find("[Reserved Nodes]\n");
            EXPECT_NE(reserved, std::string::npos) << state;
            EXPECT_NE(state.find("version=1.10", reserved), std::string::npos) << state;
            ASSERT_TRUE(r.start()) << r.prog.text << ended(r.prog);
        }
        tool = r.openTool(&view);
        ASSERT_NE(tool, None);
        EXPECT_EQ(placeOf(r.d.dpy, tool), place);
        EXPECT_EQ(view.sort, before.sort);
        EXPECT_EQ(view.layout, before.layout);
        EXPECT_EQ(view.panes, before.panes);
        EXPECT_LT(view.index("1.8"), view.index("1.9")) << view.all();
        TvtMotion(r.d.dpy, tool, 100, 100);
        TvtKey(r.d.dpy, "Escape");
        ASSERT_TRUE(roadtest::gone(r.d.dpy, kToolTitle));
    }
}

// The same window over a file under GNU RCS: its revisions and details,
// and a lock seen by rlog.
TEST(RcVersionToolRoad, OverAnRcsFile)
{
    VtoolRoad r;
    r.makeRcsProject();
    ToolView view;
    Window tool = r.startAndOpen(&view);
    ASSERT_NE(tool, None);
    roadtest::shot(r.d.dpy, "revctl_vtool_road_rcs");
    EXPECT_GE(view.index("1.1"), 0) << view.all();
    EXPECT_GT(view.index("1.2"), view.index("1.1")) << view.all();
    EXPECT_EQ(view.fields["Type:"], "RCS (GNU Revision Control System)");
    EXPECT_NE(view.fields["Repository:"].find("lib/RCS/strutil.c,v"), std::string::npos) << view.fields["Repository:"];
    view = r.choose(view, "1.1");
    EXPECT_EQ(view.fields["Log message:"], "first");
    view = r.key(view, "l", "Control_L");
    EXPECT_NE(run("rlog -h '" + (r.dir / "lib/strutil.c").string() + "'").find("\t" + userName() + ": 1.1\n"),
              std::string::npos)
        << run("rlog -h '" + (r.dir / "lib/strutil.c").string() + "'");
    EXPECT_EQ(view.fields["Locked by:"], userName());
}

// The RCS folder removed behind the program's back: Reload says that the
// file's history is gone, names it, and leaves the window idle with no
// revision's details.
TEST(RcVersionToolRoad, ReloadAfterTheHistoryWasRemoved)
{
    VtoolRoad r;
    r.makeRcsProject();
    ToolView view;
    Window tool = r.startAndOpen(&view);
    ASSERT_NE(tool, None);
    view = r.choose(view, "1.1");
    ASSERT_EQ(view.fields["Log message:"], "first");
    fs::remove_all(r.dir / "lib/RCS");
    size_t from = r.prog.text.size();
    view = r.key(view, "r", "Alt_L");
    ASSERT_TRUE(readAfter(r.prog, from, "dialog: ", 30000)) << r.prog.text.substr(from);
    roadtest::shot(r.d.dpy, "revctl_vtool_road_history_gone");
    std::string dialog = r.prog.text.substr(r.prog.text.find("dialog: ", from));
    dialog = dialog.substr(0, dialog.find('\n'));
    EXPECT_NE(dialog.find("Can't collect revisions info for the node `lib/strutil.c'"), std::string::npos) << dialog;
    EXPECT_NE(dialog.find("lib/RCS/strutil.c,v: No such file or directory"), std::string::npos) << dialog;
    EXPECT_EQ(dialog.find("Unknown error"), std::string::npos) << dialog;
    ASSERT_TRUE(nextView(r.prog, r.prog.text.find("dialog: ", from), &view)) << r.prog.text.substr(from);
    EXPECT_TRUE(view.rows.empty()) << view.all();
    EXPECT_EQ(view.message, "");
    for (const char *field : {"Author:", "Created:", "Locked by:", "Log message:"})
        EXPECT_EQ(view.fields[field], "") << field;
}
