// Whole-project revision control driven as a person would, on the real
// program with our varn and editor servers as real processes and the real
// cvs: a project checked out from a repository the test makes, with a
// second working area standing for another user. An update that meets the
// other user's commit on lines edited (unsaved) in the editor server and
// is merged in the merge program, the check-in of changed files with its
// save question, the project commands of the "Revision-Control" menu
// (Commit All, Login, Add Directory) and the sandbox's fetches. The
// program prints each message box it shows (TARVEL_PRINT_DIALOGS).
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../projedit/tests/prj_road_support.h"
#include "../../shell/tests/tarvel_program.h"
#include "rc_testutil.h"
#include "xtest_support.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using rctest::readFile;
using rctest::run;
using tvprog::Program;

// The menu bar's "Revision-Control" cascade, and the rows of its menu
// (root coordinates, the project window at the top left): the back end's
// project commands, then the sandbox's.
const int menuRc = 242;
const int itemX = 220;
const int rowUpdateAll = 296, rowCommitAll = 318, rowLogin = 340;

// The fixture project in a CVS repository, checked out twice: ours, open
// in tarvel, and another user's.
struct CvsRoad {
    fs::path base, dir, other;
    std::string repo;
    tvprog::Display1 d;
    Server editor;
    tvprog::Session session;
    Program prog;
    Window win = None;
    std::string problem; // why start() failed

    CvsRoad()
    {
        char tmpl[] = "/tmp/tarvel-rcmerge-XXXXXX";
        base = mkdtemp(tmpl);
        dir = base / "work";
        other = base / "other";
        repo = (base / "repo").string();
    }
    ~CvsRoad()
    {
        if (d.dpy)
            tvprog::stopAnswering(d.dpy, prog);
        fs::remove_all(base);
    }
    bool start()
    {
        std::string setup = "cd '" + base.string() + "' && mkdir import && cp -r '" + TARVEL_TEST_SOURCE_DIR +
                            "/../../projedit/tests/fixtures/cproj/.' import && cd import && "
                            "printf 'IDE_RCS_TYPE = cvs\\n' | cat - app.mak > app.new && mv app.new app.mak && "
                            "cvs -Q -d '" + repo + "' init && cvs -Q -d '" + repo +
                            "' import -m start cproj vendor start && cd .. && cvs -Q -d '" + repo +
                            "' co -d work cproj && cvs -Q -d '" + repo + "' co -d other cproj && echo ok";
        if ((problem = run(setup)) != "ok\n")
            return false;
        // Every target of the tree open, so that each source has a row.
        std::ofstream(dir / ".app.tv_prj")
            << "[Project Options]\n1 = -sb\n\n[Opened Items]\n1 = 1.1,1.1.5,1.1.6,1.1.7,1.1.8\n";
        if (!d.dpy) {
            problem = "no display";
            return false;
        }
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        if (!editor.start(0)) {
            problem = editor.problem;
            return false;
        }
        prog = session.start({"-editor_server", std::to_string(editor.port), (dir / "app.mak").string()},
                             {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_ROWS=1", "TARVEL_PRINT_DIALOGS=1"});
        if (!tvprog::readUntilAnswering(d.dpy, prog, "end of rows\n", 40000)) {
            problem = prog.text + tvprog::ended(prog);
            return false;
        }
        win = tvprog::findWindow(d.dpy, "Tarvel [app]", 15000);
        if (win == None)
            problem = "no project window: " + prog.text;
        return win != None;
    }

    void raise(Window w = None)
    {
        XRaiseWindow(d.dpy, w == None ? win : w);
        XSync(d.dpy, False);
        usleep(300 * 1000);
    }
    void shot(const char *name)
    {
        XSync(d.dpy, False);
        usleep(300 * 1000);
        TvtScreenshot(d.dpy, DefaultRootWindow(d.dpy), name);
    }
    // Chooses the tree row labelled LABEL with a click.
    void choose(const std::string &label)
    {
        auto rows = roadtest::treeRows(prog);
        ASSERT_TRUE(rows.count(label)) << label << " in " << prog.text;
        raise();
        TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows[label].first, rows[label].second);
        usleep(400 * 1000);
    }
    // Revision-Control > the item at ROW of the menu.
    void rcMenu(int row)
    {
        raise();
        TvtClick(d.dpy, win, menuRc, 13);
        usleep(500 * 1000);
        TvtClick(d.dpy, DefaultRootWindow(d.dpy), itemX, row);
        usleep(300 * 1000);
    }
    // The text of the first "dialog: TITLE: ..." line printed after
    // FROM, waiting up to MS; FROM moves past it. "" when none came.
    std::string dialog(size_t &from, const std::string &title, int ms = 20000)
    {
        std::string head = "dialog: " + title + ": ";
        if (!tvprog::readAfter(prog, from, head, ms))
            return "";
        size_t at = prog.text.find(head, from) + head.size();
        tvprog::readAfter(prog, at, "\n", 2000);
        from = prog.text.find('\n', at);
        return prog.text.substr(at, from - at);
    }
    // Answers the dialog titled TITLE with the button LEFT places before
    // its default one (after a screenshot SHOT); false when none came or
    // it stayed.
    bool answer(const char *title, int left = 0, const char *shotName = nullptr)
    {
        Window w = tvprog::findWindow(d.dpy, title, 15000);
        if (w == None) {
            // What was on the display instead.
            TvtScreenshot(d.dpy, DefaultRootWindow(d.dpy), (std::string("rcmerge_road_no_") + title).c_str());
            return false;
        }
        raise(w);
        if (shotName)
            TvtScreenshot(d.dpy, w, shotName);
        // A loaded machine can take its time over the answer; keys that
        // went nowhere (the focus not there yet) are typed again while the
        // box stays (keys still queued for it go with the box).
        for (int attempt = 0; attempt < 3; attempt++) {
            TvtMotion(d.dpy, w, 20, 20);
            TvtFocusInto(d.dpy, w);
            for (int i = 0; i < left; i++)
                TvtKey(d.dpy, "Left");
            for (int i = 0; i < -left; i++)
                TvtKey(d.dpy, "Right");
            TvtKey(d.dpy, left ? "space" : "Return");
            for (int i = 0; i < 100; i++) {
                if (tvprog::findWindow(d.dpy, title, 50) != w)
                    return true;
                usleep(100 * 1000);
            }
        }
        return false;
    }
    // What the program printed up to now, after MS more of waiting.
    const std::string &printed(int ms = 1000)
    {
        tvprog::readUntil(prog, "\x01", ms);
        return prog.text;
    }
    // The other user commits NAME with TEXT.
    bool otherCommits(const std::string &name, const std::string &text)
    {
        std::ofstream(other / name, std::ios::trunc) << text;
        return run("cd '" + other.string() + "' && cvs -Q commit -m theirs '" + name + "' && echo ok") == "ok\n";
    }
    std::string log(const std::string &name) { return run("cd '" + dir.string() + "' && cvs log '" + name + "'"); }
};


// The command line of the running difference program whose words name
// something under DIR (empty when none runs).
std::vector<std::string> diffProgramUnder(const fs::path &dir)
{
    std::vector<std::string> found;
    DIR *proc = opendir("/proc");
    while (struct dirent *e = proc ? readdir(proc) : nullptr) {
        if (atoi(e->d_name) <= 0 || readFile("/proc/" + std::string(e->d_name) + "/comm") != "tarvel_diff\n")
            continue;
        std::string raw = readFile("/proc/" + std::string(e->d_name) + "/cmdline");
        if (raw.find(dir.string()) == std::string::npos)
            continue;
        for (size_t start = 0, end; (end = raw.find('\0', start)) != std::string::npos; start = end + 1)
            found.push_back(raw.substr(start, end - start));
        break;
    }
    if (proc)
        closedir(proc);
    return found;
}

// Our user opens NAME from the tree in the editor server (Actions > Edit
// Text, which checks it out first) and puts TYPED before the end of its
// line LINE there, unsaved. The steps are repeated when the window was
// still busy and no editor came.
Window editUnsaved(CvsRoad &r, const std::string &name, int line, const std::string &typed)
{
    std::string title = "Editor [app]: " + name + " ";
    Window ed = None;
    for (int attempt = 0; attempt < 3 && ed == None; attempt++) {
        r.choose(name);
        TvtClick(r.d.dpy, r.win, 108, 12);
        usleep(400 * 1000);
        TvtClick(r.d.dpy, DefaultRootWindow(r.d.dpy), 117, 160);
        ed = tvprog::findWindow(r.d.dpy, title, 6000);
    }
    if (ed == None) {
        r.shot("rcmerge_road_no_editor");
        ADD_FAILURE() << "no window " << title;
        return None;
    }
    r.raise(ed);
    TvtClick(r.d.dpy, ed, 200, 120);
    TvtKey(r.d.dpy, "Home", "Control_L");
    for (int i = 1; i < line; i++)
        TvtKey(r.d.dpy, "Down");
    TvtKey(r.d.dpy, "End");
    TvtKey(r.d.dpy, "Left");
    tvprog::typeText(r.d.dpy, typed);
    usleep(800 * 1000); // the server tells tarvel of the change
    return ed;
}

} // namespace

// The other user commits a change to the line our user changed in the
// editor server: Update All asks to save, saves, updates, reports the
// conflict, asks whether to resolve it and starts the merge program on the
// two versions, where taking our side and saving leaves the merged file.
TEST(RcMergeRoad, UpdateAllConflictSavesReportsAndMerges)
{
    CvsRoad r;
    ASSERT_TRUE(r.start()) << r.problem;
    Window ed = editUnsaved(r, "lib/list.c", 5, " - 1");
    ASSERT_NE(ed, None) << r.prog.text;
    ASSERT_TRUE(r.otherCommits("lib/list.c", "#include \"util.h\"\n\nint list_count(int n)\n{\n    return n * 3;\n}\n"));
    r.shot("rcmerge_road_1_edited");
    ASSERT_EQ(readFile((r.dir / "lib/list.c").string()).find(" - 1"), std::string::npos) << "not saved yet";

    size_t from = r.prog.text.size();
    r.rcMenu(rowUpdateAll);
    EXPECT_NE(r.dialog(from, "Question").find("Save changes in `lib/list.c' before updating?"), std::string::npos)
        << r.prog.text.substr(from);
    ASSERT_TRUE(r.answer("Question", 0, "rcmerge_road_2_save_question"));
    std::string conflict = r.dialog(from, "CVS error");
    EXPECT_NE(conflict.find("lib/list.c"), std::string::npos) << r.prog.text.substr(from);
    ASSERT_TRUE(r.answer("CVS error", 0, "rcmerge_road_3_conflict"));
    EXPECT_NE(r.dialog(from, "Question").find("Do you want to resolve conflicts?"), std::string::npos);
    std::string inFile = readFile((r.dir / "lib/list.c").string());
    EXPECT_NE(inFile.find("n * 2 - 1"), std::string::npos) << "ours saved and kept: " << inFile;
    EXPECT_NE(inFile.find("n * 3"), std::string::npos) << "theirs kept: " << inFile;
    EXPECT_NE(inFile.find("<<<<<<<"), std::string::npos) << inFile;
    ASSERT_TRUE(r.answer("Question", 0, "rcmerge_road_4_resolve_question"));

    // The merge program on the two versions of the file.
    std::string merged = (r.dir / "lib/list.c").string();
    std::vector<std::string> words;
    for (int i = 0; i < 100 && words.empty(); i++, usleep(100 * 1000))
        words = diffProgramUnder(r.dir);
    ASSERT_GE(words.size(), 7u) << r.prog.text.substr(from);
    EXPECT_EQ(words[1], "-merge");
    EXPECT_EQ(words[2], merged);
    std::string args;
    for (auto &w : words)
        args += "[" + w + "]";
    // Each side is a file of its own: ours on the left, theirs on the right.
    auto side = [&](const char *flag) {
        auto at = std::find(words.begin(), words.end(), flag);
        return at != words.end() && at + 1 != words.end() ? readFile(*(at + 1)) : "<no " + std::string(flag) + ">";
    };
    std::string left = side("-l"), right = side("-r");
    EXPECT_NE(left.find("n * 2 - 1"), std::string::npos) << args << left;
    EXPECT_EQ(left.find("<<<<<<<"), std::string::npos) << args << left;
    EXPECT_NE(right.find("n * 3"), std::string::npos) << args << right;
    EXPECT_EQ(right.find("n * 2"), std::string::npos) << args << right;
    Window merge = tvprog::findWindow(r.d.dpy, "Merge: " + merged, 15000);
    ASSERT_NE(merge, None) << args;
    r.raise(merge);
    r.shot("rcmerge_road_5_merge");

    // Our side taken (Merge > Take Left) and saved (File > Save): the file
    // holds our line and no conflict markers.
    tvprog::pickFromMenu(r.d.dpy, merge, 95, 16, {"l"});
    tvprog::pickFromMenu(r.d.dpy, merge, 23, 16, {"s"});
    // (The editor indents the line it edited with a tab.)
    auto spaced = [&] {
        std::string text = readFile(merged);
        for (size_t at; (at = text.find('\t')) != std::string::npos;)
            text.replace(at, 1, "    ");
        return text;
    };
    std::string ours = "#include \"util.h\"\n\nint list_count(int n)\n{\n    return n * 2 - 1;\n}\n";
    for (int i = 0; i < 400 && spaced() != ours; i++)
        usleep(100 * 1000);
    r.shot("rcmerge_road_6_merged");
    EXPECT_EQ(spaced(), ours);
    TvtKey(r.d.dpy, "q", "Control_L");
}

namespace {

// Revision-Control > the sandbox item with mnemonic KEY.
void sandboxItem(CvsRoad &r, const char *key)
{
    r.raise();
    TvtClick(r.d.dpy, r.win, menuRc, 13);
    usleep(500 * 1000);
    TvtKey(r.d.dpy, key, isupper((unsigned char)key[0]) ? "Shift_L" : "");
    usleep(300 * 1000);
}

// Waits for the list dialog titled TITLE and presses its OK (a
// screenshot SHOT first); false when none came.
bool listOk(CvsRoad &r, const char *title, const char *shotName)
{
    Window list = tvprog::findWindow(r.d.dpy, title, 15000);
    if (list == None)
        return false;
    r.raise(list);
    TvtScreenshot(r.d.dpy, list, shotName);
    XWindowAttributes at;
    XGetWindowAttributes(r.d.dpy, list, &at);
    TvtClick(r.d.dpy, list, 35, at.height - 22); // OK, at the bottom left
    return roadtest::gone(r.d.dpy, title);
}

// Types MESSAGE into the log message dialog and sends it; false when
// none came.
bool logMessage(CvsRoad &r, const char *message)
{
    Window dialog = tvprog::findWindow(r.d.dpy, "Check in new revision", 15000);
    if (dialog == None)
        return false;
    r.raise(dialog);
    TvtMotion(r.d.dpy, dialog, 40, 40);
    // Keys typed before the focus is in the dialog go nowhere (a loaded
    // machine committed an empty message so).
    if (!TvtFocusInto(r.d.dpy, dialog, 15000))
        return false;
    tvprog::typeText(r.d.dpy, message);
    TvtScreenshot(r.d.dpy, dialog, "rcmerge_road_checkin_message");
    TvtKey(r.d.dpy, "KP_Enter");
    return true;
}

} // namespace

// Two changed files, one with unsaved edits in the editor server: Cancel
// on the save question leaves everything as it was; Yes saves it, the
// list dialog offers both, one log message is asked once and both are
// committed, and the desk lets the committed file go.
TEST(RcMergeRoad, CheckInChangedAsksToSaveThenCommitsWithOneMessage)
{
    CvsRoad r;
    ASSERT_TRUE(r.start()) << r.problem;
    std::ofstream(r.dir / "lib/list.c", std::ios::app) << "/* saved change */\n";
    Window ed = editUnsaved(r, "src/opts.c", 6, " * 1");
    ASSERT_NE(ed, None) << r.prog.text;
    std::string opts = readFile((r.dir / "src/opts.c").string());

    // Cancel: nothing saved, committed or released.
    size_t from = r.prog.text.size();
    sandboxItem(r, "g");
    EXPECT_EQ(r.dialog(from, "Question"), "Save all changes before check-in?");
    ASSERT_TRUE(r.answer("Question", -2, "rcmerge_road_checkin_save_question"));
    usleep(1000 * 1000);
    r.shot("rcmerge_road_checkin_cancelled");
    EXPECT_EQ(tvprog::findWindow(r.d.dpy, "Check-in", 100), None);
    EXPECT_EQ(tvprog::findWindow(r.d.dpy, "Check in new revision", 100), None);
    EXPECT_EQ(readFile((r.dir / "src/opts.c").string()), opts) << "nothing saved";
    for (const char *name : {"lib/list.c", "src/opts.c"})
        EXPECT_EQ(r.log(name).find("revision 1.2"), std::string::npos) << name << ": nothing committed";
    EXPECT_EQ(tvprog::findWindow(r.d.dpy, "Editor [app]: src/opts.c ", 100), ed) << "still open";

    // Yes: saved, both listed, one message for both.
    from = r.prog.text.size();
    sandboxItem(r, "g");
    EXPECT_EQ(r.dialog(from, "Question"), "Save all changes before check-in?");
    ASSERT_TRUE(r.answer("Question", 0));
    ASSERT_TRUE(listOk(r, "Check-in", "rcmerge_road_checkin_list")) << r.prog.text.substr(from);
    EXPECT_NE(readFile((r.dir / "src/opts.c").string()).find("== 0 * 1;"), std::string::npos) << "saved first";
    ASSERT_TRUE(logMessage(r, "both files"));
    ASSERT_TRUE(roadtest::gone(r.d.dpy, "Check in new revision"));
    EXPECT_EQ(tvprog::findWindow(r.d.dpy, "Check in new revision", 2000), None) << "asked once";
    for (const char *name : {"lib/list.c", "src/opts.c"}) {
        std::string log = r.log(name);
        EXPECT_NE(log.find("revision 1.2\n"), std::string::npos) << name << log;
        EXPECT_NE(log.find("both files"), std::string::npos) << name << log;
        EXPECT_NE(run("cd '" + r.dir.string() + "' && cvs status '" + name + "'").find("Up-to-date"),
                  std::string::npos)
            << name;
    }
    // The desk tidied: the committed file left it, its editor with it.
    EXPECT_TRUE(roadtest::gone(r.d.dpy, "Editor [app]: src/opts.c ")) << r.prog.text.substr(from);
    r.raise();
    TvtClick(r.d.dpy, r.win, 144, 41);
    r.shot("rcmerge_road_checkin_desk");
    EXPECT_EQ(r.printed().find("dialog: CVS error", from), std::string::npos) << r.prog.text.substr(from);
}

// Commit All asks first and commits nothing on No; a login the local
// repository refuses shows cvs's own words in one error box; a physical
// folder made from the Actions menu goes into the repository with Add
// Directory.
TEST(RcMergeRoad, CommitAllLoginAndAddDirectory)
{
    CvsRoad r;
    ASSERT_TRUE(r.start()) << r.problem;
    std::ofstream(r.dir / "lib/list.c", std::ios::app) << "/* for all */\n";
    size_t from = r.prog.text.size();
    r.rcMenu(rowCommitAll);
    EXPECT_EQ(r.dialog(from, "Question"), "Are you sure you want to checking in all sources?");
    ASSERT_TRUE(r.answer("Question", -1, "rcmerge_road_commit_all_question")); // No
    EXPECT_EQ(tvprog::findWindow(r.d.dpy, "Check in new revision", 1000), None);
    EXPECT_EQ(r.log("lib/list.c").find("revision 1.2"), std::string::npos) << "nothing committed";
    r.rcMenu(rowCommitAll);
    ASSERT_TRUE(r.answer("Question"));
    ASSERT_TRUE(logMessage(r, "all of it"));
    ASSERT_TRUE(roadtest::gone(r.d.dpy, "Check in new revision"));
    std::string log;
    for (int i = 0; i < 400 && (log = r.log("lib/list.c")).find("all of it") == std::string::npos; i++)
        usleep(100 * 1000);
    EXPECT_NE(log.find("revision 1.2\n"), std::string::npos) << log;

    // Login: the tool's text, in one box.
    from = r.prog.text.size();
    r.rcMenu(rowLogin);
    std::string refused = r.dialog(from, "CVS error");
    EXPECT_NE(refused.find("cvs login: "), std::string::npos) << r.prog.text.substr(from);
    EXPECT_EQ(refused.find('\r'), std::string::npos) << "lines end as cvs wrote them: " << refused;
    ASSERT_TRUE(r.answer("CVS error", 0, "rcmerge_road_login_refused"));
    EXPECT_EQ(r.printed(1500).find("dialog: ", from), std::string::npos) << "one box: " << r.prog.text.substr(from);

    // A physical folder for doc/ (Actions > New > Folder), then
    // Revision-Control > Add Directory on it.
    fs::create_directory(r.dir / "doc");
    r.choose("Root of 'app'");
    TvtClick(r.d.dpy, r.win, 108, 12);
    usleep(300 * 1000);
    TvtKey(r.d.dpy, "n");
    usleep(300 * 1000);
    TvtKey(r.d.dpy, "f");
    Window folder = tvprog::findWindow(r.d.dpy, "Create new folder", 10000);
    ASSERT_NE(folder, None);
    r.raise(folder);
    TvtClick(r.d.dpy, folder, 147, 24); // Folder Type: Physical folder
    usleep(500 * 1000);
    TvtClick(r.d.dpy, DefaultRootWindow(r.d.dpy), 271, 133);
    usleep(500 * 1000);
    r.raise(folder);
    TvtClick(r.d.dpy, folder, 228, 49);
    tvprog::typeText(r.d.dpy, "doc");
    TvtClick(r.d.dpy, folder, 185, 77);
    TvtKey(r.d.dpy, "End");
    tvprog::typeText(r.d.dpy, "/doc");
    TvtScreenshot(r.d.dpy, folder, "rcmerge_road_new_folder");
    TvtClick(r.d.dpy, folder, 40, 326); // OK
    ASSERT_TRUE(roadtest::gone(r.d.dpy, "Create new folder"));
    EXPECT_FALSE(fs::exists(r.dir / "doc/CVS")) << "not in the repository yet";
    sandboxItem(r, "y");
    for (int i = 0; i < 400 && !fs::exists(r.repo + "/cproj/doc"); i++)
        usleep(100 * 1000);
    r.shot("rcmerge_road_directory_added");
    EXPECT_TRUE(fs::exists(r.dir / "doc/CVS/Entries"));
    EXPECT_TRUE(fs::is_directory(r.repo + "/cproj/doc"));
}

// The sandbox's three fetches from the menu. Fetch Newer Sources offers a
// file older than the sandbox's record of it and fetches it, with what the
// other user committed since. Fetch All Sources warns, and with one path
// left out of the list fetches the others one by one: the left-out file
// keeps its edit. Fetch Missing Sources that cvs fails for two files shows
// both failures in one box.
TEST(RcMergeRoad, FetchNewerAllAndMissingFromTheMenu)
{
    CvsRoad r;
    ASSERT_TRUE(r.start()) << r.problem;
    std::string mainC = readFile((r.dir / "src/main.c").string());
    // Our copy is older than the sandbox's record of it (the back end
    // reads the record), and the other user has committed since.
    ASSERT_TRUE(r.otherCommits("src/main.c", mainC + "/* theirs */\n"));
    ASSERT_EQ(run("touch -d 2001-01-01 '" + (r.dir / "src/main.c").string() + "' && echo ok"), "ok\n");
    size_t from = r.prog.text.size();
    sandboxItem(r, "w");
    ASSERT_TRUE(listOk(r, "Fetch", "rcmerge_road_fetch_newer_list")) << r.prog.text.substr(from);
    // cvs rewrites the file: it may be read empty meanwhile.
    for (int i = 0; i < 400 && readFile((r.dir / "src/main.c").string()) != mainC + "/* theirs */\n"; i++)
        usleep(100 * 1000);
    EXPECT_EQ(readFile((r.dir / "src/main.c").string()), mainC + "/* theirs */\n");
    // Again once the fetch has ended: nothing left to offer.
    std::string again;
    for (int attempt = 0; attempt < 3 && again.empty(); attempt++) {
        usleep(1000 * 1000);
        sandboxItem(r, "w");
        again = r.dialog(from, "Information", 5000);
    }
    EXPECT_EQ(again, "No differences found.");
    ASSERT_TRUE(r.answer("Information"));

    // Everything, lib/list.c clicked off the list.
    std::string opts = readFile((r.dir / "src/opts.c").string());
    std::ofstream(r.dir / "lib/list.c", std::ios::app) << "/* kept */\n";
    std::ofstream(r.dir / "src/opts.c", std::ios::app) << "/* dropped */\n";
    std::string list = readFile((r.dir / "lib/list.c").string());
    sandboxItem(r, "h");
    Window fetch = tvprog::findWindow(r.d.dpy, "Fetch", 15000);
    ASSERT_NE(fetch, None) << r.prog.text.substr(from);
    r.raise(fetch);
    // Rows are sorted, all chosen; Ctrl+click takes the sixth one off:
    // lib/list.c, under app.mak, include, include/opts.h, include/util.h, lib.
    TvtClick(r.d.dpy, fetch, 100, 144, 1, "Control_L");
    usleep(300 * 1000);
    ASSERT_TRUE(listOk(r, "Fetch", "rcmerge_road_fetch_all_list"));
    std::string warning = r.dialog(from, "Question");
    EXPECT_NE(warning.find("All selected sandbox sources will be deleted"), std::string::npos) << warning;
    ASSERT_TRUE(r.answer("Question", 1, "rcmerge_road_fetch_all_warning")); // Yes
    for (int i = 0; i < 400 && (readFile((r.dir / "src/opts.c").string()) != opts ||
                               readFile((r.dir / "src/main.c").string()) != mainC + "/* theirs */\n");
         i++)
        usleep(100 * 1000);
    EXPECT_EQ(readFile((r.dir / "src/opts.c").string()), opts) << "fetched";
    EXPECT_EQ(readFile((r.dir / "lib/list.c").string()), list) << "left out: its edit kept";
    EXPECT_EQ(readFile((r.dir / "src/main.c").string()), mainC + "/* theirs */\n");
    r.shot("rcmerge_road_fetch_all_done");
    EXPECT_EQ(r.printed().find("dialog: CVS error", from), std::string::npos) << r.prog.text.substr(from);

    // Fetch Missing Sources of two files whose histories cvs cannot read:
    // both failures in one box.
    for (const char *name : {"lib/strutil.c", "src/opts.c"}) {
        fs::remove(r.dir / name);
        std::ofstream(r.repo + "/cproj/" + name + ",v", std::ios::trunc) << "garbage\n";
    }
    from = r.prog.text.size();
    usleep(1000 * 1000);
    sandboxItem(r, "M");
    ASSERT_TRUE(listOk(r, "Fetch", "rcmerge_road_fetch_missing_list"));
    std::string failed = r.dialog(from, "CVS error");
    for (const char *name : {"lib/strutil.c", "src/opts.c"})
        EXPECT_NE(failed.find("Can't fetch file `" + (r.dir / name).string() + "':"), std::string::npos) << failed;
    ASSERT_TRUE(r.answer("CVS error", 0, "rcmerge_road_fetch_failures"));
    EXPECT_EQ(r.printed(1500).find("dialog: ", from), std::string::npos) << "one box: " << r.prog.text.substr(from);
}
