// Whole-project revision control with the CVS back end and the real cvs,
// on a project checked out from a repository the test makes, with a second
// working area standing for another user: the sandbox brought in line in
// its three modes, changed files checked in with one log message after the
// save question, an update that conflicts with unsaved edits, the project
// commands, and the Version Tool over CVS and RCS files.
#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>
#include <Xm/Frame.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "../../projedit/tests/prj_editor_reports.h"
#include "../../projedit/tests/prj_desk_driver.h"
#include "../../projedit/tests/prj_window_fixture.h"
#include "base/ini.h"
#include "base/paths.h"
#include "itemviews/PrjTree.h"
#include "widgets/Folder.h"
#include "prjcreate.h"
#include "prjmake.h"
#include "prjprint.h"
#include "prjprops.h"
#include "prjview.h"
#include "protocol/originator.h"
#include "revctl.h"
#include "rc_testutil.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

using rctest::readFile;
using rctest::run;

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Answers the message dialogs of an operation in turn: each new dialog is
// recorded and answered with the button labelled as the next answer says
// (the last answer serves the rest).
struct Dialogs {
    std::vector<std::string> answers, texts;
    Widget last = nullptr;
    Window lastWindow = None; // a box made where the last one was freed is another
    std::string want;
    int ticksUp = 0;
    XtIntervalId timer = 0;
    explicit Dialogs(std::vector<std::string> a) : answers(std::move(a)) { arm(); }
    ~Dialogs()
    {
        if (timer)
            XtRemoveTimeOut(timer);
    }
    void arm() { timer = XtAppAddTimeOut(tvtApp(), 50, tick, this); }
    void press(Widget d)
    {
        std::vector<Widget> buttons;
        tvtButtons(d, buttons);
        for (Widget b : buttons) {
            std::string label = tvtLabelText(b);
            size_t first = label.find_first_not_of(' '), last = label.find_last_not_of(' ');
            if (first != std::string::npos && label.substr(first, last - first + 1) == want) {
                tvtClickWidget(b);
                return;
            }
        }
        std::string labels;
        for (Widget b : buttons)
            labels += "[" + tvtLabelText(b) + "]";
        ADD_FAILURE() << "no button " << want << " among " << labels << " of " << (texts.empty() ? "" : texts.back());
        if (!buttons.empty())
            tvtClickWidget(buttons[0]);
    }
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *self = static_cast<Dialogs *>(closure);
        self->timer = 0;
        Widget d = xjtConditWidget;
        bool seen = d && d == self->last && XtWindow(d) == self->lastWindow;
        if (d && !seen && tvtViewable(XtIsShell(d) ? d : XtParent(d)) && tvtViewable(d)) {
            TvtPump(tvtApp(), 50);
            if (xjtConditWidget == d) {
                self->last = d;
                self->lastWindow = XtWindow(d);
                self->ticksUp = 0;
                std::vector<TvtShown> items;
                tvtCollect(d, items);
                std::string text;
                for (auto &i : items)
                    text += i.text;
                size_t n = self->texts.size();
                self->texts.push_back(text);
                self->want = self->answers.empty() ? "OK" : self->answers[std::min(n, self->answers.size() - 1)];
                self->press(d);
            }
        } else if (seen && ++self->ticksUp % 10 == 0)
            self->press(d);  // a click another window took
        else if (!d)
            self->last = nullptr;
        self->arm();
    }
    std::string all() const
    {
        std::string s;
        for (auto &t : texts)
            s += t + "\n--\n";
        return s;
    }
};

// The list dialog, answered without showing it: records what it offered
// and drops the paths DESELECT names.
struct ListAnswer {
    std::string title;
    std::vector<std::string> offered;
    std::vector<std::string> deselect;
    int answer = 1;
    int calls = 0;
};
ListAnswer *listAnswer;

int fakeList(Widget, const char *title, const char *, const char *, const char *, std::vector<std::string> *paths,
             const char *, int, int)
{
    ListAnswer *a = listAnswer;
    a->calls++;
    a->title = title;
    a->offered = *paths;
    if (a->answer != 1)
        return 0;
    std::vector<std::string> kept;
    for (auto &p : *paths) {
        bool drop = false;
        for (auto &d : a->deselect)
            drop = drop || (p.size() >= d.size() && !p.compare(p.size() - d.size(), d.size(), d));
        if (!drop)
            kept.push_back(p);
    }
    *paths = kept;
    return 1;
}

// Pids of the difference programs started by this process.
std::vector<pid_t> diffChildren()
{
    std::vector<pid_t> pids;
    DIR *proc = opendir("/proc");
    while (struct dirent *e = proc ? readdir(proc) : nullptr) {
        pid_t pid = atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::string stat = readFile("/proc/" + std::string(e->d_name) + "/stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        int ppid = 0;
        char state;
        if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() &&
            stat.find("(tarvel_diff)") != std::string::npos)
            pids.push_back(pid);
    }
    if (proc)
        closedir(proc);
    return pids;
}

std::vector<std::string> commandLine(pid_t pid)
{
    std::string raw = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t i = 0; i < raw.size(); i++)
        if (raw[i] == '\0') {
            words.push_back(raw.substr(start, i - start));
            start = i + 1;
        }
    return words;
}

// Waits for the difference program and returns its arguments; it is ended.
std::vector<std::string> startedDiff()
{
    std::vector<pid_t> pids;
    for (int i = 0; i < 100 && (pids = diffChildren()).empty(); i++)
        TvtPump(tvtApp(), 50);
    if (pids.empty())
        return {};
    std::vector<std::string> words = commandLine(pids[0]);
    for (pid_t pid : pids) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return words;
}

// Answers the log-message dialog with TEXT each time it comes up, counting
// how often it did.
struct LogMessage {
    std::string text;
    int shown = 0;
    bool up = false;
    XtIntervalId timer = 0;
    explicit LogMessage(const char *t) : text(t) { arm(); }
    ~LogMessage()
    {
        if (timer)
            XtRemoveTimeOut(timer);
    }
    void arm() { timer = XtAppAddTimeOut(tvtApp(), 80, tick, this); }
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *self = static_cast<LogMessage *>(closure);
        self->timer = 0;
        Widget form = tvtShownDialog(xjtTopLevel, "Check in new revision");
        if (form && XtIsManaged(form)) {
            if (!self->up) {
                self->shown++;
                self->up = true;
                std::vector<Widget> texts, buttons;
                tvtCollectWidgets(form, texts, [](Widget w) { return XmIsText(w); });
                tvtButtons(form, buttons, "");
                if (!texts.empty())
                    XmTextSetString(texts[0], const_cast<char *>(self->text.c_str()));
                TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "revctl_sandbox_log_message");
                if (!buttons.empty()) {
                    XtCallCallbacks(buttons[0], XmNactivateCallback, nullptr);
                    // The dialog's wait looks at the press with the next X
                    // event: one that was up since an earlier test has
                    // none of its own coming.
                    TvtWake(XtDisplay(form), XtWindow(XtParent(form)));
                }
            }
        } else
            self->up = false;
        self->arm();
    }
};

// An empty directory to copy as a project (the test fills it), removed
// when the test program ends.
const char *emptyDir()
{
    static struct Empty {
        std::string dir;
        Empty()
        {
            char t[] = "/tmp/revctlempty.XXXXXX";
            dir = mkdtemp(t);
        }
        ~Empty() { rmdir(dir.c_str()); }
    } empty;
    return empty.dir.c_str();
}

// The fixture project in a CVS repository, checked out twice: ours (the
// project window's) and another user's.
struct CvsProject : prjtest::OpenedProject {
    std::string repo, other;
    Server editor;
    int originator = 0;
    ListAnswer list;
    CvsProject() : OpenedProject(emptyDir(), "/tmp/revctlcvs.XXXXXX")
    {
        repo = dir + "/repo";
        other = dir + "/other";
        std::string work = dir + "/work";
        std::string setup = "cd '" + dir + "' && cvs -Q -d '" + repo + "' init && mkdir import && cp -r '" +
                            TARVEL_CPROJ_DIR + "/.' import && cd import && cvs -Q -d '" + repo +
                            "' import -m start cproj vendor start && cd .. && cvs -Q -d '" + repo +
                            "' co -d work cproj && cvs -Q -d '" + repo + "' co -d other cproj";
        EXPECT_EQ(run(setup + " && echo ok"), "ok\n");
        dir = work;
        if (!editor.start(0))
            ADD_FAILURE() << editor.problem;
        BrevPort = (unsigned short)editor.port;
        if (!RcBackendTable)
            RcLoadBackends(TARVEL_TEST_ROOT);
        RcInstallProjectProcs();
        listAnswer = &list;
        rcListDialogProc = fakeList;
        open("app.mak");
        window->rcModule = RcFindBackendByName(RcBackendTable, "CVS");
        RcRefreshProject(window);
        TvtPump(tvtApp(), 100);
    }
    ~CvsProject()
    {
        if (originator)
            DestroyEditorOriginator(originator);
        rcListDialogProc = RcListDialog;
        RcHideLogMessageDialog();
    }
    std::string path(const std::string &name) { return dir + "/" + name; }
    NodeItem *file(const std::string &name)
    {
        for (NodeItem *node : prjtest::treeNodes(window)) {
            char p[PRJ_PATH_MAX];
            if (node->kind == PRJ_NODE_FILE && PrjNodeStablePath(p, node) && path(name) == p)
                return node;
        }
        ADD_FAILURE() << name;
        return nullptr;
    }
    // The other user commits NAME with TEXT.
    void otherCommits(const std::string &name, const std::string &text)
    {
        writeFile(other + "/" + name, text);
        EXPECT_EQ(run("cd '" + other + "' && cvs -Q commit -m theirs '" + name + "' && echo ok"), "ok\n");
    }
    std::string log(const std::string &name) { return run("cd '" + dir + "' && cvs log '" + name + "'"); }
    // Opens NODE in our editor server and replaces OLD on LINE by NEW there,
    // without saving.
    int editUnsaved(NodeItem *node, int line, const char *old, const char *now)
    {
        if (!originator)
            originator = CreateEditorOriginator(tvtApp(), "me", DisplayString(XtDisplay(xjtTopLevel)), "rcsandbox", 0,
                                                nullptr, nullptr, nullptr, nullptr);
        char p[PRJ_PATH_MAX];
        PrjNodeWorkingPath(p, node);
        int id =
            MbufClientRequestEdit(originator, 1, dir.c_str(), p, prjtest::nodeReport, node, 0, nullptr, nullptr, nullptr);
        EXPECT_NE(id, 0);
        PrjNodeSetEditor(node, id);
        PrjNodeSetEditorFlags(node, PRJ_EDITOR_OPEN);
        ChangeEditorState(id, "replace", line, old, now, (char *)nullptr);
        EXPECT_TRUE(TvtPumpUntil(
            tvtApp(), 8000, [](void *d) { return (PrjNodeGetEditorFlags(static_cast<NodeItem *>(d)) & 0x10) != 0; },
            node));
        return id;
    }
    void shot(const char *name) { TvtScreenshot(XtDisplay(window->w.shell), XtWindow(window->w.shell), name); }
};

const std::string kList = "int list_count(int n)\n{\n    return n;\n}\n";

} // namespace

// Missing files come back; a file older than the repository's entry is
// offered; everything is fetched after the warning, one by one when a path
// was left out, which keeps that file's edits.
TEST(RcSandbox, SyncInItsThreeModes)
{
    CvsProject p;
    std::string opts = readFile(p.path("src/opts.c")), list = readFile(p.path("lib/list.c"));
    unlink(p.path("src/opts.c").c_str());
    unlink(p.path("lib/list.c").c_str());
    {
        Dialogs d({"OK"});
        RcSyncSandbox(p.window, nullptr, 2);
        EXPECT_EQ(d.texts.size(), 0u) << d.all();
    }
    EXPECT_EQ(p.list.title, "Fetch|RCS#Fetch");
    EXPECT_EQ(p.list.offered, (std::vector<std::string>{p.path("lib/list.c"), p.path("src/opts.c")}));
    EXPECT_EQ(readFile(p.path("src/opts.c")), opts);
    EXPECT_EQ(readFile(p.path("lib/list.c")), list);
    {
        Dialogs d({"OK"});
        RcSyncSandbox(p.window, nullptr, 2);
        ASSERT_EQ(d.texts.size(), 1u);
        EXPECT_NE(d.texts[0].find("All files already in sandbox."), std::string::npos) << d.texts[0];
    }

    // Older than the repository's date: offered in mode 3.
    EXPECT_EQ(run("touch -d '2001-01-01' '" + p.path("src/main.c") + "' && echo ok"), "ok\n");
    p.list.calls = 0;
    RcSyncSandbox(p.window, nullptr, 3);
    EXPECT_EQ(p.list.calls, 1);
    EXPECT_EQ(p.list.offered, std::vector<std::string>{p.path("src/main.c")});

    // Everything, with one path left out: the others are fetched one by
    // one and the left-out file keeps its edit.
    writeFile(p.path("lib/list.c"), "edited list\n");
    writeFile(p.path("src/opts.c"), "edited opts\n");
    p.list.deselect = {"/lib/list.c"};
    {
        Dialogs d({"No"});
        RcSyncSandbox(p.window, nullptr, 1);
        ASSERT_EQ(d.texts.size(), 1u);
        EXPECT_NE(d.texts[0].find("will be deleted"), std::string::npos) << d.all();
    }
    EXPECT_EQ(readFile(p.path("src/opts.c")), "edited opts\n") << "No fetches nothing";
    {
        Dialogs d({"Yes"});
        RcSyncSandbox(p.window, nullptr, 1);
        EXPECT_EQ(d.texts.size(), 1u) << d.all();
    }
    EXPECT_EQ(readFile(p.path("src/opts.c")), opts);
    EXPECT_EQ(readFile(p.path("lib/list.c")), "edited list\n");
    p.shot("revctl_sandbox_sync");
}

// A file the back end fails to fetch: the failures of one operation come
// in one box.
TEST(RcSandbox, FetchFailuresShowInOneBox)
{
    CvsProject p;
    unlink(p.path("src/opts.c").c_str());
    unlink(p.path("lib/list.c").c_str());
    // Histories the tool cannot read.
    writeFile(p.repo + "/cproj/src/opts.c,v", "garbage\n");
    writeFile(p.repo + "/cproj/lib/list.c,v", "garbage\n");
    Dialogs d({"OK"});
    RcSyncSandbox(p.window, nullptr, 2);
    ASSERT_EQ(d.texts.size(), 1u) << d.all();
    EXPECT_NE(d.texts[0].find("Can't fetch file `" + p.path("lib/list.c") + "'"), std::string::npos) << d.texts[0];
    EXPECT_NE(d.texts[0].find("Can't fetch file `" + p.path("src/opts.c") + "'"), std::string::npos) << d.texts[0];
}

// Two changed files, one with unsaved edits in the editor server: Cancel
// on the save question stops everything; Yes saves and commits both with
// the one message asked once.
TEST(RcSandbox, CheckInChangedAsksToSaveFirst)
{
    CvsProject p;
    NodeItem *opts = p.file("src/opts.c");
    ASSERT_TRUE(opts);
    writeFile(p.path("lib/list.c"), kList);
    std::string before = readFile(p.path("src/opts.c"));
    ASSERT_NE(before.find("opts_verbose"), std::string::npos);
    p.editUnsaved(opts, 1, "#include", "/* mine */ #include");
    for (const char *answer : {"Cancel", "No"}) {
        Dialogs d({answer});
        RcCheckInChanged(p.window, nullptr, True, False);
        ASSERT_EQ(d.texts.size(), 1u) << d.all();
        EXPECT_NE(d.texts[0].find("Save all changes before check-in?"), std::string::npos);
        EXPECT_EQ(readFile(p.path("src/opts.c")), before) << answer << ": nothing saved";
        EXPECT_TRUE(PrjNodeGetEditorFlags(opts) & PRJ_EDITOR_MODIFIED);
        EXPECT_EQ(p.log("lib/list.c").find("revision 1.2"), std::string::npos) << answer << ": nothing committed";
    }

    p.list.calls = 0;
    LogMessage message("both files");
    {
        Dialogs d({"Yes"});
        RcCheckInChanged(p.window, nullptr, True, False);
        EXPECT_EQ(d.texts.size(), 1u) << d.all();
    }
    EXPECT_EQ(p.list.title, "Check-in|RCS#Check-in");
    EXPECT_EQ(p.list.offered, (std::vector<std::string>{p.path("lib/list.c"), p.path("src/opts.c")}));
    EXPECT_NE(readFile(p.path("src/opts.c")).find("/* mine */"), std::string::npos) << "saved before";
    EXPECT_FALSE(PrjNodeGetEditorFlags(opts) & PRJ_EDITOR_MODIFIED);
    for (const char *name : {"lib/list.c", "src/opts.c"}) {
        std::string log = p.log(name);
        EXPECT_NE(log.find("revision 1.2"), std::string::npos) << name << log;
        EXPECT_NE(log.find("both files"), std::string::npos) << name << log;
    }
    EXPECT_EQ(message.shown, 1) << "one log message for both";
}

// The other user commits a change to the line our user changed in the
// editor server: Update All saves first, updates, reports the conflict,
// keeps both versions in the file, and on "Yes" starts the difference
// program in merge mode on the split versions.
TEST(RcSandbox, UpdateAllWithAConflictSavesKeepsBothAndMerges)
{
    CvsProject p;
    NodeItem *list = p.file("lib/list.c");
    ASSERT_TRUE(list);
    p.otherCommits("lib/list.c", "#include \"util.h\"\n\nint list_count(int n)\n{\n    return n * 3;\n}\n");
    p.editUnsaved(list, 5, "n * 2", "n * 4");
    std::vector<std::string> saveQuestions;
    static std::vector<std::string> *asked;
    asked = &saveQuestions;
    prjSaveQuestionProc = [](Widget, const char *text) {
        asked->push_back(text);
        return 1;
    };
    {
        Dialogs d({"OK", "Yes"});
        RcUpdateAll(p.window, nullptr);
        ASSERT_EQ(d.texts.size(), 2u) << d.all();
        EXPECT_NE(d.texts[0].find("lib/list.c"), std::string::npos) << d.texts[0];
        EXPECT_NE(d.texts[1].find("Do you want to resolve conflicts?"), std::string::npos) << d.texts[1];
    }
    prjSaveQuestionProc = [](Widget, const char *) { return 3; };
    ASSERT_EQ(saveQuestions.size(), 1u);
    EXPECT_NE(saveQuestions[0].find("before updating"), std::string::npos);
    std::string merged = readFile(p.path("lib/list.c"));
    EXPECT_NE(merged.find("<<<<<<<"), std::string::npos) << merged;
    EXPECT_NE(merged.find("n * 4"), std::string::npos) << "ours kept: " << merged;
    EXPECT_NE(merged.find("n * 3"), std::string::npos) << "theirs kept: " << merged;
    std::vector<std::string> words = startedDiff();
    ASSERT_GE(words.size(), 3u);
    EXPECT_EQ(words[1], "-merge");
    EXPECT_EQ(words[2], p.path("lib/list.c"));
    EXPECT_EQ(p.window->rcConflictCount, 0);
}

// Check In All Sources asks first; a local repository refuses a login
// with the tool's own words in one box; a new directory is added.
TEST(RcSandbox, ProjectCommands)
{
    CvsProject p;
    writeFile(p.path("lib/list.c"), kList);
    {
        Dialogs d({"No"});
        EXPECT_EQ(RcCheckInAllSources(p.window, nullptr), 2);
        ASSERT_EQ(d.texts.size(), 1u);
        EXPECT_NE(d.texts[0].find("Are you sure you want to checking in all sources?"), std::string::npos);
    }
    EXPECT_EQ(p.log("lib/list.c").find("revision 1.2"), std::string::npos);
    {
        LogMessage message("all of it");
        Dialogs d({"Yes"});
        EXPECT_EQ(RcCheckInAllSources(p.window, nullptr), 0);
        EXPECT_EQ(message.shown, 1);
    }
    EXPECT_NE(p.log("lib/list.c").find("all of it"), std::string::npos);

    {
        Dialogs d({"OK"});
        EXPECT_NE(RcLogin(p.window, nullptr), 0);
        ASSERT_EQ(d.texts.size(), 1u) << d.all();
        EXPECT_NE(d.texts[0].find("login"), std::string::npos) << d.texts[0];
    }

    // A directory folder of the project: added to the repository.
    EXPECT_EQ(mkdir(p.path("doc").c_str(), 0755), 0);
    NodeItem folder{};
    folder.tag = 2;
    folder.self = &folder;
    folder.kind = PRJ_NODE_FOLDER;
    folder.folderKind = 'D';
    folder.window = p.window;
    std::string doc = p.path("doc");
    folder.path = doc.data();
    folder.label = const_cast<char *>("doc");
    EXPECT_EQ(RcAddDirectory(&folder), 0);
    EXPECT_TRUE(access(p.path("doc/CVS/Entries").c_str(), F_OK) == 0);
    EXPECT_TRUE(access((p.repo + "/cproj/doc").c_str(), F_OK) == 0);
}

namespace {

// The revision items of the Version Tool's tree: revision column text to
// item.
std::vector<std::pair<std::string, t_node *>> revisionItems(Widget tree)
{
    std::vector<std::pair<std::string, t_node *>> items;
    XmPrjTreeTourTree(
        tree,
        [](t_node *item, XtPointer, XtPointer closure) -> Boolean {
            Widget w = XmPrjTreeGetTreeWidgetFromItem(item);
            const char *text = XmPrjTreeGetColumnLabel(w, item, 1);
            static_cast<std::vector<std::pair<std::string, t_node *>> *>(closure)->push_back({text ? text : "", item});
            return False;
        },
        &items);
    return items;
}

t_node *itemOf(Widget tree, const std::string &revision)
{
    for (auto &i : revisionItems(tree))
        if (i.first == revision || i.first.rfind(revision + " [", 0) == 0)
            return i.second;
    ADD_FAILURE() << "no revision " << revision;
    return nullptr;
}

std::string fieldText(Widget shell, const char *name)
{
    Widget w = XtNameToWidget(shell, (std::string("*") + name).c_str());
    if (!w)
        return "<none>";
    char *v = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
    std::string s = v ? v : "";
    XtFree(v);
    return s;
}

void choose(Widget tree, t_node *item)
{
    XmPrjTreeDeselectAllItems(tree);
    XmPrjTreeSetItem(tree, item, False);
    XmPrjTreeSelectItem(tree, item);
    XtCallCallbacks(tree, XmNselectionChanged, nullptr);
}

// The widgets below W, popups (menus) included, for which IS holds.
void collectAll(Widget w, std::vector<Widget> &out, const std::function<bool(Widget)> &is)
{
    if (is(w))
        out.push_back(w);
    for (Cardinal i = 0; i < w->core.num_popups; i++)
        collectAll(w->core.popup_list[i], out, is);
    if (XtIsComposite(w)) {
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; i++)
            collectAll(children[i], out, is);
    }
}

// Runs the Version Tool's menu item LABEL as a click on it does.
void menuCommand(Widget shell, const char *label)
{
    std::vector<Widget> found;
    collectAll(shell, found, [&](Widget w) { return XmIsPushButton(w) && !strcmp(XtName(w), label); });
    ASSERT_FALSE(found.empty()) << label;
    XmPushButtonCallbackStruct cbs = {XmCR_ACTIVATE, nullptr, 1};
    XtCallCallbacks(found[0], XmNactivateCallback, &cbs);
    TvtPump(tvtApp(), 300);
}

// Drags item FROM onto item TO with button 2, MODS held, as a person
// does: xdotool moves the pointer while the drag's own loop runs here.
void dragItem(Widget tree, t_node *from, t_node *to, const char *mods)
{
    XRectangle a{}, b{};
    ASSERT_TRUE(XmPrjTreeGetItemBox(tree, from, &a) && XmPrjTreeGetItemBox(tree, to, &b));
    Display *dpy = XtDisplay(tree);
    Widget shell = tree;
    while (!XtIsShell(shell))
        shell = XtParent(shell);
    XRaiseWindow(dpy, XtWindow(shell)); // above the editor server's windows
    TvtPump(tvtApp(), 100);
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy, XtWindow(tree), DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
    int x0 = rx + a.x + 10, y0 = ry + a.y + a.height / 2, x1 = rx + b.x + 10, y1 = ry + b.y + b.height / 2;
    std::string steps;
    for (int i = 1; i <= 8; i++)
        steps += " mousemove " + std::to_string(x0 + (x1 - x0) * i / 8) + " " + std::to_string(y0 + (y1 - y0) * i / 8) +
                 " sleep 0.1";
    std::string key = *mods ? std::string(" keydown ") + mods : "", up = *mods ? std::string(" keyup ") + mods : "";
    std::string command = "DISPLAY='" + std::string(DisplayString(dpy)) + "' xdotool mousemove " + std::to_string(x0) +
                          " " + std::to_string(y0) + " sleep 0.2" + key + " mousedown 2 sleep 0.2" + steps +
                          " sleep 0.3 mouseup 2" + up + " &";
    ASSERT_EQ(system(command.c_str()), 0);
    TvtPump(tvtApp(), 3500);
}

// Gives lib/strutil.c ten trunk revisions (the last tagged rel1) and two
// branches, br1 from 1.5 with a revision of its own and br2 from 1.3.
void makeHistory(CvsProject &p)
{
    std::string o = "cd '" + p.other + "' && ";
    std::string script = o + "for i in 2 3 4 5 6 7 8 9 10; do echo \"rev $i\" >> lib/strutil.c; "
                             "cvs -Q commit -m \"change $i\" lib/strutil.c || exit 1; done && "
                             "cvs -Q tag rel1 lib/strutil.c && cvs -Q tag -r 1.5 -b br1 lib/strutil.c && "
                             "cvs -Q update -r br1 lib/strutil.c && echo br >> lib/strutil.c && "
                             "cvs -Q commit -m 'on br1' lib/strutil.c && cvs -Q update -A lib/strutil.c && "
                             "cvs -Q tag -r 1.3 -b br2 lib/strutil.c && cvs -Q update -r br2 lib/strutil.c && echo br2 >> lib/strutil.c && "
                             "cvs -Q commit -m 'on br2' lib/strutil.c && cvs -Q update -A lib/strutil.c && cd '" +
                         p.dir + "' && cvs -Q update lib/strutil.c && echo ok";
    ASSERT_EQ(run(script), "ok\n");
}

} // namespace

// The Version Tool over a CVS file with two branches and tags: the tree,
// sorting, details, lock, unlock and log message through cvs admin, the
// text of a revision in the editor server, a drag that compares and a copy
// drag that merges, and its layout kept after reopening.
TEST(RcVersionTool, TreeCommandsDragsAndSettings)
{
    CvsProject p;
    // Where a group _cvsadmin exists, cvs admin needs these options allowed.
    std::ofstream(p.repo + "/CVSROOT/config", std::ios::app) << "UserAdminOptions=klmu\n";
    makeHistory(p);
    Dialogs errors({"OK"}); // any error box is seen, answered and fails the test

    rcVersionToolIniPath = p.dir + "/../tarvel.ini";
    NodeItem *node = p.file("lib/strutil.c");
    ASSERT_TRUE(node);
    RcRefreshNodeStatus(node);
    ASSERT_TRUE(PrjNodeGetRcInfo(node));
    RcOpenVersionTool(p.window->w.shell, node);
    Widget shell = p.window->versionTool, tree = RcVersionToolTree(p.window);
    ASSERT_TRUE(shell && tree);
    TvtPump(tvtApp(), 300);
    std::string labels;
    for (auto &i : revisionItems(tree))
        labels += i.first + ";";
    for (const char *want : {"1.10 [rel1]", "1.5.2.1", "1.3.2.1", "br1", "br2", "1.1;"})
        EXPECT_NE(labels.find(want), std::string::npos) << want << " in " << labels;

    // 1.10 sorts after 1.9 by the Revision column, before it descending.
    for (int direction : {XmSORT_ASCENDING, XmSORT_DISCENDING}) {
        XtVaSetValues(tree, XmNsortColumn, 1, XmNsortDirection, direction, nullptr);
        XmPrjTreeSortItems(tree, False);
        t_node *nine = itemOf(tree, "1.9"), *ten = itemOf(tree, "1.10");
        ASSERT_TRUE(nine && ten);
        int order = XmPrjTreeGetItemPositionFromParent(tree, ten) - XmPrjTreeGetItemPositionFromParent(tree, nine);
        EXPECT_EQ(order > 0, direction == XmSORT_ASCENDING) << labels;
    }
    TvtScreenshot(XtDisplay(shell), XtWindow(shell), "revctl_version_tool");

    // Details of a revision.
    choose(tree, itemOf(tree, "1.9"));
    EXPECT_EQ(fieldText(shell, "Log message:"), "change 9");
    EXPECT_EQ(fieldText(shell, "Author:"), run("id -un").substr(0, run("id -un").size() - 1));
    EXPECT_NE(fieldText(shell, "Created:"), "");
    EXPECT_EQ(fieldText(shell, "Type:"), "CVS (Concurrent Version System)");

    // Lock and unlock through cvs admin.
    menuCommand(shell, "Lock");
    EXPECT_NE(p.log("lib/strutil.c").find("1.9\n"), std::string::npos);
    EXPECT_NE(run("cd '" + p.dir + "' && cvs log -h lib/strutil.c").find("locks: strict\n\t"), std::string::npos)
        << "locked";
    EXPECT_NE(fieldText(shell, "Locked by:"), "");
    menuCommand(shell, "Unlock");
    EXPECT_EQ(run("cd '" + p.dir + "' && cvs log -h lib/strutil.c").find("locks: strict\n\t"), std::string::npos)
        << "unlocked";
    EXPECT_EQ(fieldText(shell, "Locked by:"), "");

    // A new log message for the revision.
    struct TextAnswer {
        Widget shell;
        bool done = false;
        XtIntervalId timer = 0;
        static void tick(XtPointer closure, XtIntervalId *)
        {
            auto *self = static_cast<TextAnswer *>(closure);
            self->timer = 0;
            Widget form = tvtShownDialog(self->shell, "Enter text");
            std::vector<Widget> texts, buttons;
            if (form) {
                tvtCollectWidgets(form, texts, [](Widget w) { return XmIsText(w); });
                tvtButtons(form, buttons, "");
            }
            if (!texts.empty() && !buttons.empty()) {
                XmTextSetString(texts[0], const_cast<char *>("  better words  "));
                tvtClickWidget(buttons[0]);
                self->done = true;
            } else
                self->timer = XtAppAddTimeOut(tvtApp(), 100, tick, self);
        }
    } text{shell};
    text.timer = XtAppAddTimeOut(tvtApp(), 100, TextAnswer::tick, &text);
    menuCommand(shell, "Message log");
    for (int i = 0; i < 50 && !text.done; i++)
        TvtPump(tvtApp(), 100);
    if (text.timer)
        XtRemoveTimeOut(text.timer);
    TvtPump(tvtApp(), 500);
    EXPECT_NE(p.log("lib/strutil.c").find("better words"), std::string::npos) << p.log("lib/strutil.c");
    EXPECT_EQ(fieldText(shell, "Log message:"), "better words");

    // The text of a revision in the editor server, as a C file.
    menuCommand(shell, "View text");
    bool shown = false;
    for (int i = 0; i < 60 && !(shown = readEditorMarks(XtDisplay(shell), "strutil.c[1.9]").found); i++)
        TvtPump(tvtApp(), 100);
    EXPECT_TRUE(shown) << "revision 1.9 in the editor server";

    // A drag compares; the program gets each word whole, two empty words
    // where a merge names its file.
    XtVaSetValues(tree, XmNsortColumn, 1, XmNsortDirection, XmSORT_DISCENDING, nullptr);
    XmPrjTreeSortItems(tree, False);
    XmPrjTreeSetTopItem(tree, itemOf(tree, "1.10"));
    TvtPump(tvtApp(), 200);
    dragItem(tree, itemOf(tree, "1.9"), itemOf(tree, "1.10"), "");
    std::vector<std::string> words = startedDiff();
    std::string home = xjtHOME ? xjtHOME : "";
    ASSERT_EQ(words.size(), 14u);
    EXPECT_EQ(words[1], "-delete");
    EXPECT_EQ(words[2], "");
    EXPECT_EQ(words[3], "");
    EXPECT_EQ(words[4], "-l");
    EXPECT_EQ(words[5], home + "/.tarvel/tmp/strutil.c[1.9]");
    EXPECT_EQ(words[7], "strutil.c[1.9]");
    EXPECT_EQ(words[9], home + "/.tarvel/tmp/strutil.c[1.10]");
    EXPECT_EQ(words[12], "-module");

    // A copy drag merges into the working file after checking it out.
    dragItem(tree, itemOf(tree, "1.9"), itemOf(tree, "1.10"), "Control_L");
    words = startedDiff();
    ASSERT_GE(words.size(), 4u);
    EXPECT_EQ(words[2], "-merge");
    EXPECT_EQ(words[3], p.path("lib/strutil.c"));
    EXPECT_TRUE(PrjNodeGetDeskItem(node)) << "checked out";

    // Sorting, columns and geometry come back.
    XtVaSetValues(tree, XmNsortColumn, 2, XmNsortDirection, XmSORT_DISCENDING, nullptr);
    XmPrjTreeSetColumnsLayoutString(tree, "Revision:0,%30;Date:1,%20;User:2,%10;Log:3,%40");
    char *layout = XmPrjTreeGetColumnsLayoutString(tree);
    std::string kept = layout ? layout : "";
    XtFree(layout);
    Dimension width = 0;
    XtVaGetValues(shell, XmNwidth, &width, nullptr);
    RcCloseVersionTool(p.window);
    TvtPump(tvtApp(), 200);
    EXPECT_FALSE(p.window->versionTool);
    std::string ini = readFile(rcVersionToolIniPath);
    EXPECT_NE(ini.find("[Version Tool]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("sorting = 2,^"), std::string::npos) << ini;
    RcOpenVersionTool(p.window->w.shell, node);
    tree = RcVersionToolTree(p.window);
    ASSERT_TRUE(tree);
    int direction = 0;
    EXPECT_EQ(XmPrjTreeGetSortColumn(tree, &direction), 2);
    EXPECT_EQ(direction, XmSORT_DISCENDING);
    layout = XmPrjTreeGetColumnsLayoutString(tree);
    EXPECT_EQ(std::string(layout ? layout : ""), kept);
    XtFree(layout);
    Dimension again = 0;
    XtVaGetValues(p.window->versionTool, XmNwidth, &again, nullptr);
    EXPECT_EQ(again, width);
    // A revision fetched for viewing goes when the window closes.
    std::string fetched = home + "/.tarvel/tmp/strutil.c[1.8]";
    choose(tree, itemOf(tree, "1.8"));
    menuCommand(p.window->versionTool, "View text");
    EXPECT_EQ(access(fetched.c_str(), F_OK), 0) << fetched;
    RcCloseVersionTool(p.window);
    TvtPump(tvtApp(), 100);
    EXPECT_NE(access(fetched.c_str(), F_OK), 0) << fetched;
    EXPECT_TRUE(errors.texts.empty()) << errors.all();
}

namespace {

// src/main.c of P kept with GNU RCS in revisions 1.1 ("first") and 1.2
// ("second", the working file), shown in the Version Tool: its shell and
// revision tree.
void openRcsHistory(CvsProject &p, Widget *shell, Widget *tree)
{
    std::string src = p.path("src");
    ASSERT_EQ(run("cd '" + src + "' && mkdir RCS && ci -q -u -t-first -m'first' main.c && co -q -l main.c && "
                  "echo more >> main.c && ci -q -u -m'second' main.c && echo ok"),
              "ok\n");
    NodeItem *node = p.file("src/main.c");
    ASSERT_TRUE(node);
    PrjNodeSetRcModule(node, RcFindBackendByName(RcBackendTable, "GNU RCS"));
    RcRefreshNodeStatus(node);
    ASSERT_TRUE(PrjNodeGetRcInfo(node));
    RcOpenVersionTool(p.window->w.shell, node);
    *shell = p.window->versionTool;
    *tree = RcVersionToolTree(p.window);
    ASSERT_TRUE(*shell && *tree);
}

} // namespace

// The same window over a GNU RCS file.
TEST(RcVersionTool, OverAnRcsFile)
{
    CvsProject p;
    Widget shell = nullptr, tree = nullptr;
    ASSERT_NO_FATAL_FAILURE(openRcsHistory(p, &shell, &tree));
    t_node *first = itemOf(tree, "1.1");
    ASSERT_TRUE(first && itemOf(tree, "1.2"));
    choose(tree, first);
    EXPECT_EQ(fieldText(shell, "Log message:").rfind("first", 0), 0u);
    EXPECT_EQ(fieldText(shell, "Type:"), "RCS (GNU Revision Control System)");
    EXPECT_NE(fieldText(shell, "Repository:").find("RCS/main.c,v"), std::string::npos);
    TvtScreenshot(XtDisplay(shell), XtWindow(shell), "revctl_version_tool_rcs");
    RcCloseVersionTool(p.window);
}

// Ctrl+D sets the chosen revision as the default, as its menu entry says;
// since that puts the revision over the working file, it asks first, and
// No leaves the file and the history's default as they were.
TEST(RcVersionTool, SetAsDefaultAsksBeforeReplacingTheWorkingFile)
{
    CvsProject p;
    Widget shell = nullptr, tree = nullptr;
    ASSERT_NO_FATAL_FAILURE(openRcsHistory(p, &shell, &tree));
    choose(tree, itemOf(tree, "1.1"));
    std::string second = readFile(p.path("src/main.c"));
    auto defaultBranch = [&] { return run("rlog -h '" + p.path("src/main.c") + "' | grep '^branch:'"); };
    std::string noBranch = defaultBranch();
    {
        Dialogs d({"No"});
        tvtFocus(tree);
        TvtKey(XtDisplay(shell), "d", "Control_L");
        for (int i = 0; i < 200 && d.texts.empty(); i++)
            TvtPump(tvtApp(), 50);
        ASSERT_EQ(d.texts.size(), 1u) << d.all();
        EXPECT_NE(d.texts[0].find("over the working file"), std::string::npos) << d.texts[0];
    }
    EXPECT_EQ(readFile(p.path("src/main.c")), second);
    EXPECT_EQ(defaultBranch(), noBranch);
    {
        Dialogs d({"Yes"});
        menuCommand(shell, "Set as default");
        EXPECT_EQ(d.texts.size(), 1u) << d.all();
    }
    EXPECT_NE(defaultBranch(), noBranch);
    EXPECT_NE(readFile(p.path("src/main.c")), second) << "revision 1.1 over the working file";
    RcCloseVersionTool(p.window);
}

// The list dialog: every path chosen at first, the cut prefix hidden; OK
// hands back what is still chosen in the order given, Cancel leaves the
// list as it was.
TEST(RcListDialog, OkGivesTheSelectedPathsCancelKeepsThem)
{
    tvtApp();
    const std::vector<std::string> all = {"/p/a.c", "/p/lib/b.c", "/p/c.c"};
    struct Row {
        size_t button; // 0 OK, 1 Cancel
        const char *deselect;
        int result;
        std::vector<std::string> left;
    } rows[] = {{0, nullptr, 1, all}, {0, "c.c", 1, {"/p/a.c", "/p/lib/b.c"}}, {1, "c.c", 0, all}};
    for (const Row &r : rows) {
        std::vector<std::string> shown;
        PrjDeskDriver drive(xjtTopLevel, "Fetch",
                            {[&](Widget d) {
                                 shown = prjListRows(prjListOf(d), 1);
                                 if (r.deselect)
                                     prjClickListRow(prjListOf(d), r.deselect, "Control_L");
                             },
                             [](Widget d) { TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "revctl_list_dialog"); },
                             [&](Widget d) { prjClick(prjDeskButton(d, r.button)); }});
        std::vector<std::string> paths = all;
        EXPECT_EQ(RcListDialog(xjtTopLevel, "Fetch|RCS#Fetch", "header", "footer", "Files", &paths, "/p/", 3, 300),
                  r.result);
        EXPECT_EQ(paths, r.left) << r.button << " " << (r.deselect ? r.deselect : "");
        EXPECT_EQ(shown, (std::vector<std::string>{"a.c", "c.c", "lib/b.c"}));
    }
}

// Nothing changed: "No changes found", and the file the user has on the
// desk stays there.
TEST(RcSandbox, NoChangesReleaseNothing)
{
    CvsProject p;
    NodeItem *opts = p.file("src/opts.c");
    ASSERT_TRUE(opts);
    RcRefreshNodeStatus(opts);
    ASSERT_TRUE(PrjNodeGetRcInfo(opts));
    ASSERT_TRUE(RcPlaceOnDesk(opts, PrjNodeGetRcInfo(opts), False));
    Dialogs d({"OK"});
    RcCheckInChanged(p.window, nullptr, True, False);
    ASSERT_EQ(d.texts.size(), 1u) << d.all();
    EXPECT_NE(d.texts[0].find("No changes found"), std::string::npos);
    EXPECT_TRUE(PrjNodeGetDeskItem(opts)) << "still on the desk";
    EXPECT_EQ(p.list.calls, 0);
}

namespace {

// The widget named NAME below TOP, its popups included, or NULL.
Widget namedBelow(Widget top, const char *name)
{
    if (!top || top->core.being_destroyed)
        return nullptr;
    if (!strcmp(XtName(top), name))
        return top;
    for (Cardinal i = 0; i < top->core.num_popups; i++)
        if (Widget w = namedBelow(top->core.popup_list[i], name))
            return w;
    if (XtIsComposite(top)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(top);
        for (Cardinal i = 0; i < c->composite.num_children; i++)
            if (Widget w = namedBelow(c->composite.children[i], name))
                return w;
    }
    return nullptr;
}

// The push button of DIALOG labelled TEXT, or NULL.
Widget buttonLabelled(Widget dialog, const char *text)
{
    std::vector<Widget> found;
    tvtCollectWidgets(dialog, found,
                      [text](Widget w) { return XmIsPushButton(w) && tvtLabelText(w) == text; });
    return found.empty() ? nullptr : found[0];
}

std::string fieldOf(Widget dialog, const char *name)
{
    std::vector<Widget> fields = prjWidgetsNamed(dialog, name);
    if (fields.empty())
        return "(none)";
    char *text = XmTextFieldGetString(fields[0]);
    std::string s = text;
    XtFree(text);
    return s;
}

// How often the busy label changed its colour while the state was read,
// and where it is looked for.
int blinks = 0;
Widget shownDesk = nullptr;

// Presses BUTTON as its click would; what it starts runs to its end.
void press(Widget button)
{
    ASSERT_TRUE(button);
    XmPushButtonCallbackStruct cbs{XmCR_ACTIVATE, nullptr, 1};
    XtCallCallbacks(button, XmNactivateCallback, &cbs);
}
void (*readState)(NodeItem *, char **, char **);

} // namespace

// A file's page shows CVS's own status and its extra text in a window of
// its own; the busy label blinks while the state is read.
TEST(RcPropertiesPage, FileShowsTheBackEndsStatusAndExtraInfo)
{
    CvsProject p;
    NodeItem *main = p.file("src/main.c");
    ASSERT_TRUE(main);
    readState = prjRcProcs.checkRepository;
    ASSERT_TRUE(readState);
    blinks = 0;
    prjRcProcs.checkRepository = [](NodeItem *node, char **status, char **extra) {
        Widget busy = namedBelow(shownDesk, "querying");
        EXPECT_TRUE(busy) << "no busy label";
        if (busy) {
            EXPECT_EQ(tvtLabelText(busy), "Querying Revision Control Info...");
            static Pixel last;
            XtVaGetValues(busy, XmNbackground, &last, NULL);
            TvtPumpUntil(
                tvtApp(), 20000,
                [](void *w) {
                    Pixel now = 0;
                    XtVaGetValues(static_cast<Widget>(w), XmNbackground, &now, NULL);
                    if (now != last) {
                        last = now;
                        blinks++;
                    }
                    return blinks >= 2;
                },
                busy);
        }
        readState(node, status, extra);
    };
    std::string title = std::string("Properties: ") + main->label;
    std::string status, type, version, extra;
    std::unique_ptr<PrjDeskDriver> extraDriver;
    {
        PrjDeskDriver driver(p.window->w.shell, title.c_str(),
                             {[&](Widget d) {
                                  // The page is filled when it first comes to the front.
                                  EXPECT_EQ(fieldOf(d, "status"), "(none)");
                                  shownDesk = d;
                                  std::vector<Widget> page;
                                  tvtCollectWidgets(d, page, [](Widget w) {
                                      return XmIsFrame(w) && !strcmp(XtName(w), "Revision Control");
                                  });
                                  ASSERT_FALSE(page.empty());
                                  XmFolderSetActivePageWidget(page[0], True);
                                  TvtPump(tvtApp(), 200);
                                  status = fieldOf(d, "status");
                                  type = fieldOf(d, "rcType");
                                  version = fieldOf(d, "version");
                                  EXPECT_FALSE(namedBelow(d, "querying")) << "the busy label has gone";
                                  TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "revctl_props_cvs_file");
                                  Widget button = buttonLabelled(d, "Extra Info");
                                  ASSERT_TRUE(button);
                                  extraDriver = std::make_unique<PrjDeskDriver>(
                                      p.window->w.shell, "Extra Info",
                                      std::vector<PrjDeskDriver::Step>{[&](Widget e) {
                                          std::vector<Widget> texts;
                                          tvtCollectWidgets(e, texts, [](Widget w) { return XmIsText(w) != 0; });
                                          if (!texts.empty()) {
                                              char *t = XmTextGetString(texts[0]);
                                              extra = t;
                                              XtFree(t);
                                          }
                                          TvtScreenshot(XtDisplay(e), XtWindow(XtParent(e)), "revctl_props_extra");
                                          prjClick(prjDeskButton(e, 0));
                                      }});
                                  press(button);
                              },
                              [](Widget d) { prjClick(prjDeskButton(d, 1)); }});
        EXPECT_EQ(PrjNodePropertiesDialog(main, 0), 0);
        EXPECT_TRUE(driver.finished());
        EXPECT_TRUE(extraDriver && extraDriver->finished());
    }
    prjRcProcs.checkRepository = readState;
    EXPECT_GE(blinks, 2);
    EXPECT_EQ(type, "CVS");
    EXPECT_EQ(status, "Up-to-date");
    EXPECT_EQ(version, "1.1.1.1");
    EXPECT_NE(extra.find("Working revision:"), std::string::npos) << extra;
}

// A physical folder kept with CVS: its page names the back end, fetches
// the missing files of its sandbox and commits its changed ones.
TEST(RcPropertiesPage, FolderFetchesAndCommitsItsSandbox)
{
    CvsProject p;
    ASSERT_EQ(PrjCreateFolder(p.window->rootNode, 'E', "libfolder", p.path("lib").c_str(), "CVS", nullptr, nullptr,
                              nullptr, 0),
              1);
    TvtPump(tvtApp(), 200);
    NodeItem *folder = p.find("libfolder");
    ASSERT_TRUE(folder);
    std::string list = readFile(p.path("lib/list.c"));
    unlink(p.path("lib/list.c").c_str());
    std::string title = "Properties: libfolder", type;
    bool customizable = true;
    std::vector<std::string> fetched;
    LogMessage message("from the folder page");
    {
        PrjDeskDriver driver(p.window->w.shell, title.c_str(),
                             {[&](Widget d) {
                                  type = fieldOf(d, "rcType");
                                  Widget customize = buttonLabelled(d, "Customize");
                                  ASSERT_TRUE(customize);
                                  customizable = XtIsSensitive(customize);
                                  TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "revctl_props_cvs_folder");
                                  std::vector<Widget> mode = prjWidgetsNamed(d, "fetchMode");
                                  ASSERT_FALSE(mode.empty());
                                  XtVaSetValues(mode[0], XmNselectedPosition, 1, NULL);
                                  press(buttonLabelled(d, "Fetch sources"));
                              },
                              [&](Widget d) {
                                  fetched = p.list.offered;
                                  writeFile(p.path("lib/list.c"), list + "/* changed */\n");
                                  press(buttonLabelled(d, "Commit sources"));
                              },
                              [](Widget d) { prjClick(prjDeskButton(d, 1)); }});
        EXPECT_EQ(PrjNodePropertiesDialog(folder, PRJ_PROPS_RC), 0);
        EXPECT_TRUE(driver.finished());
    }
    EXPECT_EQ(type, "CVS");
    EXPECT_EQ(fetched, std::vector<std::string>{p.path("lib/list.c")});
    EXPECT_EQ(message.shown, 1);
    std::string log = p.log("lib/list.c");
    EXPECT_NE(log.find("from the folder page"), std::string::npos) << log;
    EXPECT_EQ(readFile(p.path("lib/list.c")), list + "/* changed */\n");
    (void)customizable;
}
