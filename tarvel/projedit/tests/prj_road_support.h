// What the end-to-end tests of the project window share: pictures of the
// screen and the tree rows the program prints.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../shell/tests/tarvel_program.h"
#include "xtest_support.h"

namespace {
namespace roadtest {

namespace fs = std::filesystem;
using tvprog::Program;
using tvprog::pickFromMenu;

// What the shell command COMMAND prints on its standard output.
inline std::string shellOutput(const std::string &command)
{
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

// OUT without make's clock-skew warnings, whose figures differ from one
// run to the next (a file written a moment ago can stand in the future).
inline std::string withoutClockSkew(const std::string &out)
{
    std::istringstream in(out);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find("in the future") == std::string::npos && line.find("Clock skew detected") == std::string::npos)
            kept += line + "\n";
    return kept;
}

// The commands `make -n` would run for TARGET with MAKEFILE in DIR, one a
// line, with make's own messages ("" for make's default goal).
inline std::string makePlan(const fs::path &dir, const std::string &makefile, const std::string &target = "")
{
    return withoutClockSkew(shellOutput("cd '" + dir.string() + "' && make -n -f '" + makefile + "' " + target + " 2>&1"));
}

inline void shot(Display *dpy, const char *name)
{
    XSync(dpy, False);
    usleep(300 * 1000);
    TvtScreenshot(dpy, DefaultRootWindow(dpy), name);
}

// The rows of the project tree (or, with PREFIX "log row: ", of the log)
// as the program prints them after FROM: label -> the middle of the label
// in root window coordinates (the first row of a label).
inline std::map<std::string, std::pair<int, int>> treeRows(const Program &prog, size_t from = 0,
                                                    const std::string &prefix = "row: ")
{
    std::map<std::string, std::pair<int, int>> rows;
    std::istringstream in(prog.text.substr(from));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        std::istringstream words(line.substr(prefix.size()));
        std::vector<std::string> parts;
        for (std::string w; words >> w;)
            parts.push_back(w);
        if (parts.size() < 3)
            continue;
        std::string label;
        for (size_t i = 0; i + 2 < parts.size(); i++)
            label += (i ? " " : "") + parts[i];
        rows.emplace(label, std::make_pair(std::stoi(parts[parts.size() - 2]), std::stoi(parts.back())));
    }
    return rows;
}

// The height in window WIN of the middle of the row labelled LABEL of ROWS
// (root window coordinates).
inline int rowInWindow(Display *dpy, Window win, const std::map<std::string, std::pair<int, int>> &rows,
                       const std::string &label)
{
    auto at = rows.find(label);
    if (at == rows.end())
        return 0;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(dpy, DefaultRootWindow(dpy), win, at->second.first, at->second.second, &x, &y, &child);
    return y;
}

// The height in the project window WIN of its view tabs ("Dependency
// Tree", "Working Area", "Disk"), just above the tree's first row ROOT.
inline int tabsY(Display *dpy, Window win, const std::map<std::string, std::pair<int, int>> &rows,
                 const std::string &root)
{
    return rowInWindow(dpy, win, rows, root) - 27;
}

// The user's own tool configuration in HOME (~/.tarvel/tarvel.cnf): the
// installation's, with each line starting with a key of EDITS replaced by
// its value ("" drops the line).
inline void ownToolConfig(const fs::path &home, const std::map<std::string, std::string> &edits)
{
    std::istringstream in(tvprog::slurp(fs::path(TARVEL_TEST_ROOT) / "tarvel.cnf"));
    std::string out, line;
    while (std::getline(in, line)) {
        for (auto &[start, replacement] : edits)
            if (line.rfind(start, 0) == 0) {
                line = replacement;
                break;
            }
        if (!line.empty() || in.peek() != EOF)
            out += line + "\n";
    }
    fs::create_directories(home / ".tarvel");
    FILE *f = fopen((home / ".tarvel/tarvel.cnf").c_str(), "w");
    if (f) {
        fputs(out.c_str(), f);
        fclose(f);
    }
}

// Types TEXT at the end of the selection field of the file selection
// SELECT (the field lies left of the buttons' row, above it; it holds the
// starting folder).
inline void typeInFileSelection(Display *dpy, Window select, const std::string &text)
{
    usleep(500 * 1000);
    XWindowAttributes at{};
    Window child;
    int x = 0, y = 0;
    XGetWindowAttributes(dpy, select, &at);
    XTranslateCoordinates(dpy, select, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    TvtClick(dpy, DefaultRootWindow(dpy), x + at.width * 2 / 3, y + at.height - 50);
    usleep(200 * 1000);
    TvtKey(dpy, "End");
    tvprog::typeText(dpy, text);
}

// The program's own named top-level windows now on the screen.
inline std::vector<Window> shownWindows(Display *dpy)
{
    std::vector<Window> shown;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    TvtIgnoreXErrors quiet(dpy);
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; i++) {
            XWindowAttributes a;
            XTextProperty name{};
            if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable || a.override_redirect)
                continue;
            if (XGetWMName(dpy, children[i], &name) && name.value) {
                XFree(name.value);
                if (TvtOwnWindow(dpy, children[i]))
                    shown.push_back(children[i]);
            }
        }
        XFree(children);
    }
    return shown;
}

// Closes the shown window WIN as a user would: Escape with the pointer in
// it, else the window's Close; waits until it is gone.
inline void closeShown(Display *dpy, Window win)
{
    auto up = [&] {
        TvtIgnoreXErrors quiet(dpy);
        XWindowAttributes a;
        return XGetWindowAttributes(dpy, win, &a) && a.map_state == IsViewable;
    };
    XRaiseWindow(dpy, win);
    TvtMotion(dpy, win, 20, 20);
    TvtKey(dpy, "Escape");
    for (int i = 0; i < 50 && up(); i++)
        usleep(100 * 1000);
    if (up())
        TvtCloseWindow(dpy, win);
    for (int i = 0; i < 100 && up(); i++)
        usleep(100 * 1000);
}

// Runs ACT, a pick from the menus, until the window titled TITLE is up,
// three times at most: on a busy machine a key can come before its menu is
// posted and be lost. A menu left posted, and a window the try opened
// instead, are closed before the next try.
inline Window openBy(Display *dpy, const std::string &title, const std::function<void()> &act, int ms = 30000)
{
    for (int attempt = 0; attempt < 3; attempt++) {
        std::vector<Window> before = shownWindows(dpy);
        act();
        if (Window w = tvprog::findWindow(dpy, title, ms))
            return w;
        if (attempt == 2) {
            // What the screen showed instead, for the one who reads the failure.
            std::string name = "openBy_failed_";
            for (char c : title)
                name += isalnum((unsigned char)c) ? c : '_';
            TvtScreenshot(dpy, DefaultRootWindow(dpy), name.c_str());
        }
        // A click lost on a busy machine opens another window in its place
        // (a dialog for the node chosen before): it is closed, or its grab
        // would swallow the next try.
        TvtKey(dpy, "Escape");
        usleep(200 * 1000);
        TvtKey(dpy, "Escape");
        for (Window w : shownWindows(dpy))
            if (std::find(before.begin(), before.end(), w) == before.end())
                closeShown(dpy, w);
    }
    return None;
}

// Opens the File menu of the window MAIN and picks the item with MNEMONIC;
// the window titled TITLE, or None.
inline Window fileMenuItem(Display *dpy, Window main, const char *mnemonic, const char *title)
{
    return openBy(dpy, title, [&] { pickFromMenu(dpy, main, 18, 14, {mnemonic}); }, 20000);
}

// The first day's welcome window, when it shows, pictured as SHOTNAME (when
// given) and closed with its Close button; false when it stays.
inline bool closeWelcome(Display *dpy, const char *shotName = nullptr)
{
    Window welcome = tvprog::findWindow(dpy, "Tarvel: Welcome", 5000);
    if (welcome == None)
        return true;
    if (shotName) {
        XSync(dpy, False);
        usleep(300 * 1000);
        TvtScreenshot(dpy, DefaultRootWindow(dpy), shotName);
    }
    XWindowAttributes a;
    XGetWindowAttributes(dpy, welcome, &a);
    TvtClick(dpy, welcome, a.width - 45, a.height - 22);
    // A loaded machine takes its time to close it.
    for (int i = 0; i < 150; i++) {
        if (tvprog::findWindow(dpy, "Tarvel: Welcome", 100) == None)
            return true;
        usleep(100 * 1000);
    }
    return false;
}

// Clicks the first button of the action area at the bottom of WIN (OK).
inline void clickOk(Display *dpy, Window win)
{
    XWindowAttributes a;
    XGetWindowAttributes(dpy, win, &a);
    TvtClick(dpy, win, 45, a.height - 22);
}

// Answers with Return, as a first-day user would, the choice of a tool
// among its alternatives that a first source of a language brings up.
inline void answerToolChoices(Display *dpy)
{
    if (Window w = tvprog::findWindow(dpy, "Select a tool", 30); w != None) {
        XRaiseWindow(dpy, w);
        TvtMotion(dpy, w, 30, 30);
        TvtKey(dpy, "Return");
    }
}

// Whether the window titled TITLE goes within 30 s (a loaded machine is
// slow to close), answering the tool choices it may wait on.
inline bool gone(Display *dpy, const std::string &title)
{
    for (int i = 0; i < 150; i++) {
        answerToolChoices(dpy);
        if (tvprog::findWindow(dpy, title, 100) == None)
            return true;
        usleep(100 * 1000);
    }
    return false;
}

// Ctrl+S in the project window WIN, then waits until MAKEFILE holds
// NEEDLE. The first save of a plain makefile says where its original is
// kept: the notice is answered as it comes (pictured as NOTICESHOT).
inline void saveUntil(Display *dpy, Window win, const fs::path &makefile, const std::string &needle,
                      const char *noticeShot)
{
    // Ctrl+S again when nothing came of it for a while: on a busy machine
    // the first press can reach the window before it takes keys.
    auto press = [&] {
        XRaiseWindow(dpy, win);
        TvtMotion(dpy, win, 100, 100);
        TvtKey(dpy, "s", "Control_L");
    };
    press();
    timespec t;
    auto nowMs = [&t] {
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
    };
    const long end = nowMs() + 90000;
    long lastSeen = nowMs();
    while (nowMs() < end && tvprog::slurp(makefile).find(needle) == std::string::npos) {
        for (const char *title : {"Question", "Information"})
            if (Window notice = tvprog::findWindow(dpy, title, 50); notice != None) {
                shot(dpy, noticeShot);
                XRaiseWindow(dpy, notice);
                TvtMotion(dpy, notice, 20, 20);
                TvtKey(dpy, "Return");
                lastSeen = nowMs();
            }
        if (nowMs() - lastSeen > 6000) {
            press();
            lastSeen = nowMs();
        }
        usleep(100 * 1000);
    }
    if (tvprog::slurp(makefile).find(needle) == std::string::npos)
        shot(dpy, (std::string(noticeShot) + "_not_saved").c_str());
}

// One program's test control line (DIR/NAME-PID.ctl and .out).
struct ControlLine {
    fs::path base;
    pid_t pid = 0;
    size_t read = 0;
    // Whether the program runs (an ended child of the test not yet waited
    // for is no longer running).
    bool alive() const
    {
        std::string stat = pid > 0 ? tvprog::slurp("/proc/" + std::to_string(pid) + "/stat") : "";
        size_t paren = stat.rfind(") ");
        return paren != std::string::npos && stat[paren + 2] != 'Z' && stat[paren + 2] != 'X';
    }
    // Sends COMMAND and returns the lines of its answer; false in HUNG when
    // no "end" came within MS.
    std::vector<std::string> ask(const std::string &command, bool *hung = nullptr, int ms = 60000)
    {
        std::vector<std::string> lines;
        int fd = open((base.string() + ".ctl").c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0 || write(fd, (command + "\n").data(), command.size() + 1) < 0) {
            if (fd >= 0)
                close(fd);
            if (hung)
                *hung = alive();
            return lines;
        }
        close(fd);
        std::ifstream in(base.string() + ".out");
        std::string got;
        for (int waited = 0; waited < ms; waited += 5) {
            in.clear();
            in.seekg((std::streamoff)read);
            got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // The answer ends with a line "end".
            size_t end = got.rfind("end\n");
            if (end != std::string::npos && (end == 0 || got[end - 1] == '\n') && end + 4 == got.size()) {
                std::istringstream text(got.substr(0, end));
                for (std::string l; std::getline(text, l);)
                    lines.push_back(l);
                read += got.size();
                if (hung)
                    *hung = false;
                return lines;
            }
            if (waited % 200 == 0 && !alive())
                break;
            usleep(5 * 1000);
        }
        if (hung)
            *hung = alive();
        return lines;
    }
};

// The control line of the program called PROGRAM (tarvel, tarvel_editor,
// ...) in the control directory DIR, waiting up to MS for it; an empty base
// when none came.
inline ControlLine controlLineOf(const fs::path &dir, const std::string &program, int ms = 20000)
{
    ControlLine line;
    for (int waited = 0; waited <= ms; waited += 50) {
        for (const auto &e : fs::directory_iterator(dir)) {
            std::string stem = e.path().stem().string();
            if (e.path().extension() == ".ctl" && stem.rfind(program + "-", 0) == 0) {
                line.base = (e.path().parent_path() / e.path().stem()).string();
                line.pid = atoi(stem.substr(stem.rfind('-') + 1).c_str());
                if (line.alive())
                    return line;
            }
        }
        usleep(50 * 1000);
    }
    return ControlLine{};
}

// tarvel on a scratch copy of a fixture folder (the road fixture and its
// app.mak unless told otherwise) with our editor server, a private home and
// varn server; the program prints its tree rows (and whatever more ENV
// asks for) once the project is open.
struct Road {
    fs::path dir;
    std::string makefile; // the project's makefile in DIR
    tvprog::Display1 d;
    Server editor;
    tvprog::Session session;
    Program prog;
    std::string problem; // why start() failed
    fs::path ctlDir;     // where the program's test control line is
    bool ownCtlDir = false;
    ControlLine ctl;
    explicit Road(const char *scratch, const char *fixture = "road", const char *makefileName = "app.mak")
        : makefile(makefileName)
    {
        std::string tmpl = scratch;
        dir = mkdtemp(tmpl.data());
        fs::copy(fs::path(TARVEL_TEST_SOURCE_DIR) / "fixtures" / fixture, dir, fs::copy_options::recursive);
    }
    ~Road()
    {
        fs::remove_all(dir);
        if (ownCtlDir)
            fs::remove_all(ctlDir);
    }
    bool start(std::vector<std::string> env = {})
    {
        if (!d.dpy) {
            problem = "no display";
            return false;
        }
        if (!editor.start(0)) {
            problem = editor.problem;
            return false;
        }
        env.insert(env.begin(), {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_ROWS=1"});
        // The control line, where a test finds a control by its label.
        if (const char *c = getenv("TARVEL_TEST_CONTROL")) {
            ctlDir = c;
        } else if (ctlDir.empty()) {
            char tmpl[] = "/tmp/tarvel-roadctl-XXXXXX";
            ctlDir = mkdtemp(tmpl);
            ownCtlDir = true;
            env.push_back("TARVEL_TEST_CONTROL=" + ctlDir.string());
        }
        prog = session.start({"-editor_server", std::to_string(editor.port), (dir / makefile).string()}, env);
        if (!tvprog::readUntilAnswering(d.dpy, prog, "end of rows\n", 40000)) {
            problem = prog.text + tvprog::ended(prog);
            return false;
        }
        return true;
    }
};

// Starts R's program and waits for its project window titled TITLE and
// its control line: the window, or None with the reason in R.problem.
inline Window startWindow(Road &r, const std::string &title)
{
    if (!r.start())
        return None;
    Window win = tvprog::findWindow(r.d.dpy, title.c_str(), 15000);
    if (win != None)
        r.ctl = controlLineOf(r.ctlDir, "tarvel");
    if (win == None || r.ctl.base.empty()) {
        r.problem = (win == None ? "no window " + title + "\n" : "no control line\n") + r.prog.text;
        return None;
    }
    return win;
}

// No row of the add-files dialog W goes under revision control: a project
// that chose none is offered no such column; where the column is offered,
// its title ("Revision Control") is set, then cleared.
inline void noRevisionControl(Road &r, Window w)
{
    if (r.ctl.base.empty())
        r.ctl = controlLineOf(r.ctlDir, "tarvel");
    char win[32];
    snprintf(win, sizeof win, "0x%lx", w);
    for (int i = 0; i < 2; i++) {
        std::vector<std::string> said = r.ctl.ask(std::string("press ") + win + " Revision Control");
        if (i == 0 && std::find(said.begin(), said.end(), "gone") != said.end())
            return;
        if (std::find(said.begin(), said.end(), "activated") == said.end())
            ADD_FAILURE() << "the column title \"Revision Control\" was not pressed";
    }
}


// The shell of LINE's program titled TITLE (from its "shells" answer), as
// "0x..." for the control line's commands; empty when none within MS.
inline std::string shellTitled(ControlLine &line, const std::string &title, int ms = 30000)
{
    for (int waited = 0; waited < ms; waited += 200) {
        for (const std::string &l : line.ask("shells")) {
            // "shell WINDOW CLASS TITLE"
            std::istringstream in(l);
            std::string word, win, cls;
            in >> word >> win >> cls;
            std::string rest;
            std::getline(in, rest);
            if (word == "shell" && rest.size() > 1 && rest.substr(1) == title)
                return win;
        }
        usleep(200 * 1000);
    }
    return "";
}

// The control line's answer to "press WIN LABEL".
inline std::string press(ControlLine &line, const std::string &win, const std::string &label)
{
    std::string out;
    for (const std::string &l : line.ask("press " + win + " " + label))
        out += l + "\n";
    return out;
}

} // namespace roadtest
} // namespace
