// Revision-control operations on the nodes of a project window, with the
// RCS back end of the plug-in and the real ci, co, rcs and rlog: placing
// files under revision control, check-out and check-in with one log
// message for several files, unchanged check-ins, unreserve, fetch, locks,
// rename with and without the back end's own rename, a failed retrieval,
// the "RC" log page and its file.
#include <gtest/gtest.h>

#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/CascadeB.h>
#include <Xm/LabelG.h>
#include <Xm/PushBG.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "protocol/originator.h"
#include "log.h"
#include "prjcreate.h"
#include "prjopen.h"
#include "prjeditor.h"
#include "prjhooks.h"
#include "prjview.h"
#include "revctl.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_lifecycle.h"
#include "../../projedit/tests/prj_desk_driver.h"
#include "../../projedit/tests/prj_window_fixture.h"
#include "prjdialogs.h"
#include "rc_testutil.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

using rctest::readFile;
using rctest::run;

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Answers the log-message dialog from a timer each time it asks: MESSAGE
// typed, "for all" ticked when FORALL, OK pressed (again while the same
// question stays up, in case a click went astray). A question is new when
// the dialog was down meanwhile or its prompt changed.
struct LogAnswer {
    std::string message;
    bool forAll;
    int shown = 0;
    std::string prompt;
    int ticksSinceClick = 0;
    bool up = false;
    XtIntervalId timer = 0;
    LogAnswer(const std::string &m, bool all) : message(m), forAll(all) { arm(); }
    ~LogAnswer()
    {
        if (timer)
            XtRemoveTimeOut(timer);
    }
    void arm() { timer = XtAppAddTimeOut(tvtApp(), 50, tick, this); }
    // The prompt above the text.
    static std::string labelOf(Widget form)
    {
        std::vector<Widget> labels;
        tvtCollectWidgets(form, labels, [](Widget w) {
            return (XmIsLabel(w) || XmIsLabelGadget(w)) && !XmIsPushButton(w) && !XmIsToggleButton(w) &&
                   !XmIsPushButtonGadget(w) && !XmIsToggleButtonGadget(w) && !XmIsCascadeButton(w);
        });
        std::string text;
        if (!labels.empty()) {
            XmString xs = nullptr;
            XtVaGetValues(labels[0], XmNlabelString, &xs, NULL);
            for (auto &seg : tvtSegments(xs))
                text += seg.text;
            XmStringFree(xs);
        }
        return text;
    }
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *self = static_cast<LogAnswer *>(closure);
        self->timer = 0;
        Widget form = tvtShownDialog(xjtTopLevel, "Check in new revision");
        bool shownNow = form && XtIsManaged(form);
        if (!shownNow) {
            self->up = false;
        } else {
            std::string label = labelOf(form);
            bool fresh = !self->up || label != self->prompt;
            if (fresh || ++self->ticksSinceClick > 14) {
                if (fresh)
                    self->shown++;
                self->up = true;
                self->prompt = label;
                self->ticksSinceClick = 0;
                std::vector<Widget> texts, toggles, buttons;
                tvtCollectWidgets(form, texts, [](Widget w) { return XmIsText(w); });
                tvtCollectWidgets(form, toggles,
                                  [](Widget w) { return XmIsToggleButton(w) || XmIsToggleButtonGadget(w); });
                tvtButtons(form, buttons, ""); // the desk's row: OK, Cancel, Help
                if (!texts.empty())
                    XmTextSetString(texts[0], const_cast<char *>(self->message.c_str()));
                if (!toggles.empty() && XtIsSensitive(toggles[0]))
                    XmToggleButtonSetState(toggles[0], self->forAll, False);
                if (fresh)
                    TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "revctl_log_message");
                if (!buttons.empty())
                    tvtClickWidget(buttons[0]);
            }
        }
        self->arm();
    }
};

// The demo project copied, MAKEFILE_TAIL appended to its makefile and SETUP
// run in it, opened by its path (or imported without a back end) with the
// revision-control front end and the plug-in's back ends.
struct OpenedRcProject : prjtest::OpenedProject {
    Server editor;
    OpenedRcProject(const std::string &makefileTail, const std::string &setup)
        : OpenedProject(TARVEL_CPROJ_DIR, "/tmp/revctl.XXXXXX")
    {
        if (!editor.start(0))
            ADD_FAILURE() << editor.problem;
        BrevPort = (unsigned short)editor.port;
        if (!RcBackendTable)
            RcLoadBackends(TARVEL_TEST_ROOT);
        EXPECT_TRUE(RcBackendTable);
        RcInstallProjectProcs();
        PrjInstallModelHooks();
        std::ofstream(dir + "/app.mak", std::ios::app) << makefileTail;
        if (!setup.empty()) {
            EXPECT_EQ(run("cd '" + dir + "' && (" + setup + ") >/dev/null 2>&1 && echo ok"), "ok\n") << setup;
        }
    }
    void openAs(Boolean import)
    {
        window = PrjOpenProject(xjtTopLevel, (dir + "/app.mak").c_str(), nullptr, nullptr, nullptr, False, nullptr,
                                nullptr, PRJ_OPEN_PATH, nullptr, nullptr, import);
        TvtPump(tvtApp(), 300);
    }
};

// The demo C project under revision control with GNU RCS (its RCS
// directories made), in a shown project window.
// The project registers with our editor server on a port of its own.
struct RcProject : OpenedRcProject {
    RcProject() : OpenedRcProject("", "mkdir src/RCS lib/RCS")
    {
        open("app.mak");
        window->rcModule = RcFindBackendByName(RcBackendTable, "GNU RCS");
        RcRefreshProject(window);
        TvtPump(tvtApp(), 200);
    }
    ~RcProject() { RcHideLogMessageDialog(); }
    // The first file node whose stable path ends with NAME.
    NodeItem *file(const std::string &name)
    {
        std::string suffix = "/" + name;
        for (NodeItem *node : all()) {
            char path[PRJ_PATH_MAX];
            if (node->kind != PRJ_NODE_FILE)
                continue;
            std::string p = PrjNodeStablePath(path, node);
            if (p.size() >= suffix.size() && !p.compare(p.size() - suffix.size(), suffix.size(), suffix))
                return node;
        }
        ADD_FAILURE() << name;
        return nullptr;
    }
    std::string path(const std::string &name) { return dir + "/" + name; }
    // The file node of NAME placed under revision control, editable.
    NodeItem *kept(const std::string &name)
    {
        NodeItem *node = file(name);
        if (node && RcCreateRepositories(&node, 1, False) != 0)
            ADD_FAILURE() << "placing " << name;
        if (node)
            node->flags |= PRJ_NODE_EDITABLE;
        return node;
    }
    std::string rlog(const std::string &name) { return run("rlog '" + path(name) + "'"); }
    void shot(const char *name) { TvtScreenshot(XtDisplay(window->w.shell), XtWindow(window->w.shell), name); }
};

bool lockedByMe(NodeItem *node)
{
    NodeRcInfo *info = PrjNodeGetRcInfo(node);
    return info && (info->status & RCS_FE_LOCKED) && (info->status & RCS_FE_CHANGED);
}

} // namespace

TEST(RcNodes, PlaceCheckOutAndCheckInThreeWithOneMessage)
{
    RcProject p;
    std::vector<NodeItem *> nodes = {p.file("src/main.c"), p.file("src/opts.c"), p.file("lib/list.c")};
    ASSERT_TRUE(nodes[0] && nodes[1] && nodes[2]);
    std::vector<NodeItem *> list = nodes;
    EXPECT_EQ(RcCreateRepositories(list.data(), 3, False), 0);
    for (const char *repo : {"src/RCS/main.c,v", "src/RCS/opts.c,v", "lib/RCS/list.c,v"})
        EXPECT_TRUE(exists(p.path(repo))) << repo;
    for (NodeItem *n : nodes) {
        NodeRcInfo *info = PrjNodeGetRcInfo(n);
        ASSERT_TRUE(info) << n->label;
        EXPECT_STREQ(info->revision, "1.1");
        EXPECT_TRUE(n->flags & PRJ_NODE_RC);
    }
    auto markOf = [&](NodeItem *n) {
        XjtIcon *icon, *mark = nullptr, *open, *closed;
        XmPrjTreeGetItemAttributes(p.window->w.tree, n->treeItem, &icon, &mark, &open, &closed);
        return mark;
    };
    NodeItem *plain = p.file("lib/strutil.c");
    EXPECT_TRUE(markOf(nodes[0]));
    EXPECT_NE(markOf(nodes[0]), markOf(plain)) << "a node under revision control shows its mark";

    list = nodes;
    EXPECT_EQ(RcCheckOutNodes(list.data(), 3), 0);
    for (NodeItem *n : nodes) {
        EXPECT_TRUE(PrjNodeGetDeskItem(n)) << n->label << " is on the desk";
        EXPECT_TRUE(lockedByMe(n)) << n->label;
    }
    EXPECT_NE(markOf(nodes[0]), markOf(nodes[0] == plain ? nodes[1] : plain));
    XjtIcon *lockedMark = markOf(nodes[0]);
    EXPECT_NE(p.rlog("src/main.c").find("locked by"), std::string::npos);
    p.shot("revctl_checked_out");
    for (const char *name : {"src/main.c", "src/opts.c", "lib/list.c"})
        std::ofstream(p.path(name), std::ios::app) << "/* changed */\n";

    LogAnswer answer("  three at once  ", true);
    list = nodes;
    EXPECT_EQ(RcCheckInNodes(list.data(), 3, False), 0);
    EXPECT_EQ(answer.shown, 1) << "one log message asked for the three files";
    for (const char *name : {"src/main.c", "src/opts.c", "lib/list.c"}) {
        std::string log = p.rlog(name);
        EXPECT_NE(log.find("revision 1.2\n"), std::string::npos) << log;
        EXPECT_NE(log.find("three at once"), std::string::npos) << log;
        EXPECT_EQ(log.find("  three"), std::string::npos) << "blanks around the message are cut";
        EXPECT_EQ(log.find("locked by"), std::string::npos) << log;
    }
    for (NodeItem *n : nodes) {
        EXPECT_FALSE(PrjNodeGetDeskItem(n)) << n->label;
        EXPECT_STREQ(PrjNodeGetRcInfo(n)->revision, "1.2");
        EXPECT_NE(markOf(n), lockedMark) << "the lock mark goes with the lock";
    }
    p.shot("revctl_checked_in");
}

TEST(RcNodes, UnchangedCheckInUndoesAndUnreserveRestores)
{
    RcProject p;
    NodeItem *node = p.file("src/main.c");
    ASSERT_TRUE(node);
    std::string original = readFile(p.path("src/main.c"));
    EXPECT_EQ(RcCreateRepositories(&node, 1, False), 0);

    EXPECT_EQ(RcCheckOutNodes(&node, 1), 0);
    LogAnswer answer("not wanted", false);
    EXPECT_EQ(RcCheckInNodes(&node, 1, False), 0);
    EXPECT_EQ(answer.shown, 0) << "nothing changed: no message, no revision";
    std::string log = p.rlog("src/main.c");
    EXPECT_EQ(log.find("revision 1.2"), std::string::npos) << log;
    EXPECT_EQ(log.find("locked by"), std::string::npos) << log;
    EXPECT_FALSE(PrjNodeGetDeskItem(node));

    EXPECT_EQ(RcCheckOutNodes(&node, 1), 0);
    std::ofstream(p.path("src/main.c"), std::ios::app) << "int lost;\n";
    // The changed file is put back only after the user said to discard.
    std::string question = tvtDialogDuring([&] { EXPECT_EQ(RcUnreserveNodes(&node, 1), 0); }, 2);
    EXPECT_NE(question.find("differs from revision"), std::string::npos) << question;
    EXPECT_EQ(readFile(p.path("src/main.c")), original + "int lost;\n");
    EXPECT_TRUE(lockedByMe(node));
    question = tvtDialogDuring([&] { EXPECT_EQ(RcUnreserveNodes(&node, 1), 0); }, 1);
    EXPECT_NE(question.find("differs from revision"), std::string::npos) << question;
    EXPECT_EQ(readFile(p.path("src/main.c")), original);
    EXPECT_EQ(p.rlog("src/main.c").find("locked by"), std::string::npos);
    EXPECT_FALSE(PrjNodeGetDeskItem(node));
    EXPECT_FALSE(lockedByMe(node));
}

// A file placed under revision control and then changed while nobody holds
// its lock: neither Check-In nor Check-Out puts the revision over it unless
// the user says to discard the changes. Kept, the changes are locked and
// become a real check-in.
TEST(RcNodes, ChangedUnlockedFileIsOverwrittenOnlyAfterDiscard)
{
    RcProject p;
    NodeItem *node = p.file("src/opts.c");
    ASSERT_TRUE(node);
    std::string file = p.path("src/opts.c");
    EXPECT_EQ(RcCreateRepositories(&node, 1, False), 0);
    chmod(file.c_str(), 0644);
    std::ofstream(file, std::ios::app) << "int kept;\n";
    std::string edited = readFile(file);

    std::string question = tvtDialogDuring([&] { RcCheckInNodes(&node, 1, False); }, 2);
    EXPECT_NE(question.find("differs from revision 1.1"), std::string::npos) << question;
    EXPECT_EQ(readFile(file), edited);
    EXPECT_EQ(p.rlog("src/opts.c").find("locked by"), std::string::npos);

    question = tvtDialogDuring([&] { EXPECT_EQ(RcCheckOutNodes(&node, 1), 0); }, 2);
    EXPECT_NE(question.find("differs from revision 1.1"), std::string::npos) << question;
    EXPECT_EQ(readFile(file), edited);
    EXPECT_TRUE(lockedByMe(node)) << "kept changes are locked for the user";
    EXPECT_TRUE(PrjNodeGetDeskItem(node));
    {
        LogAnswer answer("kept edit", false);
        EXPECT_EQ(RcCheckInNodes(&node, 1, False), 0);
    }
    EXPECT_NE(run("co -q -p -r1.2 '" + p.path("src/RCS/opts.c,v") + "'").find("int kept;"), std::string::npos)
        << p.rlog("src/opts.c");

    // An unchanged file asks nothing; discarding puts the revision back.
    question = tvtDialogDuring([&] { EXPECT_EQ(RcCheckOutNodes(&node, 1), 0); });
    EXPECT_EQ(question, "");
    EXPECT_EQ(RcUnreserveNodes(&node, 1), 0);
    chmod(file.c_str(), 0644);
    std::ofstream(file, std::ios::app) << "int dropped;\n";
    question = tvtDialogDuring([&] { EXPECT_EQ(RcCheckOutNodes(&node, 1), 0); }, 1);
    EXPECT_NE(question.find("differs from revision 1.2"), std::string::npos) << question;
    EXPECT_EQ(readFile(file), edited);
    EXPECT_TRUE(lockedByMe(node));
}

TEST(RcNodes, FetchLockAndARefusedCheckOut)
{
    RcProject p;
    NodeItem *node = p.file("lib/strutil.c");
    ASSERT_TRUE(node);
    std::string original = readFile(p.path("lib/strutil.c"));
    EXPECT_EQ(RcCreateRepositories(&node, 1, False), 0);
    chmod(p.path("lib/strutil.c").c_str(), 0644);
    std::ofstream(p.path("lib/strutil.c"), std::ios::app) << "int scribble;\n";
    EXPECT_EQ(RcFetchNodes(&node, 1, True), 0);
    EXPECT_EQ(readFile(p.path("lib/strutil.c")), original);

    EXPECT_EQ(RcLockNodeRevision(nullptr, node, "1.1"), 0);
    EXPECT_NE(p.rlog("lib/strutil.c").find("locked by"), std::string::npos);
    EXPECT_TRUE(PrjNodeGetRcInfo(node)->status & RCS_FE_LOCKED);
    // A locked revision is not checked out again.
    NodeItem *list[1] = {node};
    std::string text = tvtDialogDuring([&] { EXPECT_EQ(RcCheckOutNodes(list, 1), 1); });
    EXPECT_EQ(list[0], nullptr) << "the refused node's slot is cleared";
    EXPECT_NE(text.find("is already locked by"), std::string::npos) << text;
    EXPECT_EQ(RcUnlockNodeRevision(nullptr, node, "1.1"), 0);
    EXPECT_EQ(p.rlog("lib/strutil.c").find("locked by"), std::string::npos);
    EXPECT_FALSE(PrjNodeGetRcInfo(node)->status & RCS_FE_LOCKED);
    EXPECT_EQ(RcSetRevisionLock(nullptr, node, "1.1", RCS_CHECKIN), 1);
}

namespace {

// The RCS back end without its own rename, and one whose check-ins fail
// for files it reports as locked.
RCSAction noRename[64], failingCheckIn[64];
RCSModuleDescription noRenameModule, failingModule;
RCSActionProc realStatus;

int lockedStatus(const char *templ, RCSRequest *req)
{
    int r = realStatus(templ, req);
    if (req->entries)
        req->entries->state |= RCS_FE_LOCKED | RCS_FE_CHANGED;
    return r;
}

int refusedCheckIn(const char *, RCSRequest *req)
{
    req->status = RCS_FAILED;
    free(req->output);
    req->output = strdup("check-in refused");
    return 0;
}

RCSModuleDescription *variant(RCSModuleDescription *module, RCSAction *table, bool failCheckIn)
{
    RCSModuleDescription *rcs = RcFindBackendByName(RcBackendTable, "GNU RCS");
    *module = *rcs;
    long n = 0;
    for (long i = 0; i < rcs->action_count; i++) {
        RCSAction a = rcs->actions[i];
        if (a.code == RCS_RENAME)
            continue;
        if (failCheckIn && a.code == RCS_GET_STATUS) {
            realStatus = a.proc;
            a.proc = lockedStatus;
        }
        if (failCheckIn && a.code == RCS_CHECKIN)
            a.proc = refusedCheckIn;
        table[n++] = a;
    }
    module->actions = table;
    module->action_count = n;
    module->name = failCheckIn ? "Failing RCS" : "Plain RCS";
    return module;
}

} // namespace

TEST(RcNodes, RenameMovesTheRepositoryOrRecreatesIt)
{
    RcProject p;
    NodeItem *node = p.file("src/opts.c");
    ASSERT_TRUE(node);
    EXPECT_EQ(RcCreateRepositories(&node, 1, False), 0);
    ASSERT_EQ(rename(p.path("src/opts.c").c_str(), p.path("src/options.c").c_str()), 0);
    EXPECT_EQ(RcRenameNode(node, p.path("src/options.c").c_str()), 0);
    EXPECT_TRUE(exists(p.path("src/RCS/options.c,v")));
    EXPECT_FALSE(exists(p.path("src/RCS/opts.c,v")));
    EXPECT_EQ(std::string(PrjNodeGetRcInfo(node)->repository), p.path("src/RCS/options.c,v"));

    // Without the back end's rename: a new repository, the old one removed
    // only after the check-in under the new name succeeded.
    struct Case {
        bool failCheckIn;
        int result;
        bool oldStays;
    } cases[] = {{false, 0, false}, {true, 1, true}};
    for (const Case &c : cases) {
        RcProject q;
        NodeItem *n = q.file("lib/list.c");
        ASSERT_TRUE(n);
        q.window->rcModule = c.failCheckIn ? variant(&failingModule, failingCheckIn, true)
                                           : variant(&noRenameModule, noRename, false);
        EXPECT_EQ(RcCreateRepositories(&n, 1, False), 0);
        ASSERT_TRUE(exists(q.path("lib/RCS/list.c,v")));
        ASSERT_EQ(rename(q.path("lib/list.c").c_str(), q.path("lib/lists.c").c_str()), 0);
        int result = -1;
        std::string text = tvtDialogDuring([&] { result = RcRenameNode(n, q.path("lib/lists.c").c_str()); });
        EXPECT_EQ(result, c.result) << c.failCheckIn;
        EXPECT_TRUE(exists(q.path("lib/RCS/lists.c,v"))) << c.failCheckIn;
        EXPECT_EQ(exists(q.path("lib/RCS/list.c,v")), c.oldStays) << c.failCheckIn;
        if (c.failCheckIn) {
            EXPECT_NE(text.find("check-in refused"), std::string::npos) << text;
        }
        ASSERT_TRUE(PrjNodeGetRcInfo(n));
        EXPECT_EQ(std::string(PrjNodeGetRcInfo(n)->repository ? PrjNodeGetRcInfo(n)->repository : ""),
                  q.path("lib/RCS/lists.c,v"));
    }
}

TEST(RcNodes, FailedRetrievalIsReportedAsAFailure)
{
    RcProject p;
    NodeItem *node = p.file("src/main.c");
    ASSERT_TRUE(node);
    EXPECT_EQ(RcCreateRepositories(&node, 1, False), 0);
    std::string target = p.path("main.c.default");
    EXPECT_EQ(RcRetrieveDefaultRevision(node, target.c_str()), 0);
    EXPECT_EQ(readFile(target), readFile(p.path("src/main.c")));
    unlink(target.c_str());

    std::string before = readFile(p.path("src/main.c"));
    ASSERT_EQ(unlink(p.path("src/RCS/main.c,v").c_str()), 0);
    int result = -1;
    std::string text = tvtDialogDuring([&] { result = RcRetrieveDefaultRevision(node, target.c_str()); });
    EXPECT_EQ(result, 1);
    EXPECT_NE(text.find("Can't get default version for the node"), std::string::npos) << text;
    EXPECT_FALSE(exists(target));
    EXPECT_EQ(readFile(p.path("src/main.c")), before) << "the source set aside is put back";
}

TEST(RcNodes, RcPageShowsTheToolsOutputAndItsFileStaysSmall)
{
    RcProject p;
    p.window->rcLog = 1;
    NodeItem *node = p.file("src/main.c");
    ASSERT_TRUE(node);
    EXPECT_EQ(RcCreateRepositories(&node, 1, False), 0);
    ASSERT_TRUE(p.window->rcLogPage) << "the RC page opens with the first output";
    ASSERT_TRUE(p.window->rcLogFileName);
    std::string log = readFile(p.window->rcLogFileName);
    EXPECT_NE(log.find("$ ci "), std::string::npos) << log;
    EXPECT_NE(log.find("initial revision: 1.1"), std::string::npos) << log;
    TvtPump(tvtApp(), 200);
    p.shot("revctl_rc_page");

    long kept = rcLogLimit;
    rcLogLimit = 1500;
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(RcCheckOutNodes(&node, 1), 0);
        EXPECT_EQ(RcUnreserveNodes(&node, 1), 0);
    }
    rcLogLimit = kept;
    log = readFile(p.window->rcLogFileName);
    EXPECT_EQ(log.rfind("*** Tarvel: half of log file was truncated ***\n\n", 0), 0u) << log.substr(0, 200);
    EXPECT_LT(log.size(), 1500u + 800u);
    EXPECT_NE(log.find("$ co "), std::string::npos);
}

TEST(RcHost, AnswersAndRoutesTheBackEndsReports)
{
    RcProject p;
    p.window->rcLog = 1;
    NodeItem *node = p.file("src/main.c");
    ASSERT_TRUE(node);
    RCSModuleDescription *rcs = RcFindBackendByName(RcBackendTable, "GNU RCS");
    RCSRequest req{};
    req.owner = node;
    req.module = rcs;
    req.entry = RcFindAction(rcs, RCS_CHECKIN);
    ASSERT_TRUE(req.entry && req.entry->label);

    // The message kept for all nodes comes without a dialog.
    p.window->rcUseForAll = 1;
    p.window->checkInMessage = XtNewString("kept for all");
    {
        LogAnswer answer("typed", false);
        void *arg = nullptr;
        EXPECT_EQ(RcHostCallback(RCS_HOST_ASK_MESSAGE, &req, &arg), 0);
        EXPECT_STREQ(static_cast<char *>(arg), "kept for all");
        XtFree(static_cast<char *>(arg));
        TvtPump(tvtApp(), 200);
        EXPECT_EQ(answer.shown, 0);
    }
    // A project without a working tree apart has no other working path.
    char path[] = "/some/file.c";
    void *arg = path;
    EXPECT_EQ(RcHostCallback(RCS_HOST_WORKING_PATH, &req, &arg), 4);
    EXPECT_EQ(arg, static_cast<void *>(path));

    // Started: the label loses its colon; output of another action first
    // switches the page to that action's state.
    arg = const_cast<char *>("output\n");
    EXPECT_EQ(RcHostCallback(RCS_HOST_LOG_TEXT, &req, &arg), 4);
    LogPage *page = p.window->rcLogPage;
    ASSERT_TRUE(page);
    req.pid = 4242;
    RcHostCallback(RCS_HOST_STARTED, &req, nullptr);
    EXPECT_EQ(page->pid, 4242);
    EXPECT_STREQ(page->statusText, "Running Revision Control action: Check in ...");
    req.pid = 0;
    RcHostCallback(RCS_HOST_LOG_TEXT, &req, &arg);
    EXPECT_EQ(page->pid, 0);
    EXPECT_STREQ(page->statusText, "Ready");

    // Conflicts are collected for the project.
    arg = const_cast<char *>("/x/conflict.c");
    RcHostCallback(RCS_HOST_CONFLICT, &req, &arg);
    ASSERT_EQ(p.window->rcConflictCount, 1);
    EXPECT_STREQ(p.window->rcConflicts[0], "/x/conflict.c");
    RcClearConflicts(p.window);

    // Events during synchronous work: keys and buttons are dropped, a
    // timer waits for a later call.
    XSync(XtDisplay(p.window->w.shell), False);
    TvtPump(tvtApp(), 100);
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = XtDisplay(p.window->w.shell);
    press.xbutton.window = XtWindow(p.window->w.tree);
    press.xbutton.button = 1;
    XPutBackEvent(press.xbutton.display, &press);
    bool fired = false;
    XtAppAddTimeOut(tvtApp(), 0, [](XtPointer closure, XtIntervalId *) { *static_cast<bool *>(closure) = true; },
                    &fired);
    EXPECT_EQ(RcHostCallback(RCS_HOST_PROCESS_EVENTS, &req, nullptr), 0);
    EXPECT_FALSE(fired) << "the button press went first";
    EXPECT_EQ(XEventsQueued(press.xbutton.display, QueuedAlready), 0);
    for (int i = 0; i < 20 && !fired; i++)
        RcHostCallback(RCS_HOST_PROCESS_EVENTS, &req, nullptr);
    EXPECT_TRUE(fired);
}

namespace {

// The lines a log page shows, without the empty line that waits for more.
std::vector<std::string> pageLines(LogPage *page)
{
    std::vector<std::string> lines;
    for (t_node *n = XmPrjTreeGetFirstNode(page->tree); n; n = XmPrjTreeGetNextNode(page->tree, n))
        if (const char *l = XmPrjTreeGetNameItem(page->tree, n))
            lines.push_back(l);
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

} // namespace

TEST(RcHost, ImportsLogToPagesOfTheRevisionControlLogWindow)
{
    tvtApp();
    if (!RcBackendTable)
        RcLoadBackends(TARVEL_TEST_ROOT);
    RCSModuleDescription *rcs = RcFindBackendByName(RcBackendTable, "GNU RCS");
    ASSERT_TRUE(rcs);
    // An import that shows its log, a fetch that does, one that does not.
    PrjImportRecord import{3, 1, 0, 0, nullptr, nullptr, nullptr, XtNewString("/work/alpha")};
    PrjImportRecord fetch{3, 1, 0, 1, nullptr, nullptr, nullptr, XtNewString("/work/beta")};
    PrjImportRecord quiet{3, 0, 0, 0, nullptr, nullptr, nullptr, XtNewString("/work/gamma")};
    auto request = [&](PrjImportRecord *owner) {
        RCSRequest req{};
        req.owner = owner;
        req.module = rcs;
        req.entry = RcFindAction(rcs, RCS_IMPORT_PROJECT);
        return req;
    };
    auto say = [](RCSRequest &req, const char *text) {
        void *arg = const_cast<char *>(text);
        EXPECT_EQ(RcHostCallback(RCS_HOST_LOG_TEXT, &req, &arg), 4);
    };
    RCSRequest importing = request(&import), fetching = request(&fetch), silent = request(&quiet);
    ASSERT_FALSE(rcImportLog);
    importing.pid = 777;
    RcHostCallback(RCS_HOST_STARTED, &importing, nullptr); // no page yet: nothing to mark
    say(importing, "$ ci -t- alpha.c\n");
    ASSERT_TRUE(rcImportLog) << "the window comes with the first output";
    ASSERT_TRUE(import.logPage);
    EXPECT_STREQ(import.logPage->label, "Import: /work/alpha");
    RcHostCallback(RCS_HOST_STARTED, &importing, nullptr);
    EXPECT_EQ(import.logPage->pid, 777);
    say(fetching, "$ co beta.c\n");
    ASSERT_TRUE(fetch.logPage);
    EXPECT_EQ(fetch.logPage->window, rcImportLog) << "one window for every import";
    EXPECT_STREQ(fetch.logPage->label, "Fetch: /work/beta");
    say(silent, "not shown\n");
    EXPECT_FALSE(quiet.logPage);
    say(importing, "done\n");
    RcHostCallback(RCS_HOST_FINISHED, &importing, nullptr);
    EXPECT_EQ(import.logPage->pid, 0);
    EXPECT_STREQ(import.logPage->statusText, "Ready");
    EXPECT_EQ(pageLines(import.logPage), (std::vector<std::string>{"$ ci -t- alpha.c", "done"}));

    // Each keeps its own log file, shown or not.
    for (PrjImportRecord *r : {&import, &fetch, &quiet})
        ASSERT_TRUE(r->logFileName) << r->path;
    EXPECT_EQ(readFile(import.logFileName), "$ ci -t- alpha.c\ndone\n");
    EXPECT_EQ(readFile(quiet.logFileName), "not shown\n");
    ASSERT_TRUE(rcImportLog->ownShell);
    TvtPump(tvtApp(), 300);
    TvtScreenshot(XtDisplay(rcImportLog->ownShell), XtWindow(rcImportLog->ownShell), "revctl_import_log");

    // The window closed by the user: the imports lose their pages, the
    // next output makes a new window.
    XtDestroyWidget(rcImportLog->ownShell);
    TvtPump(tvtApp(), 200);
    EXPECT_FALSE(rcImportLog);
    EXPECT_FALSE(import.logPage);
    EXPECT_FALSE(fetch.logPage);
    say(fetching, "again\n");
    ASSERT_TRUE(rcImportLog);
    ASSERT_TRUE(fetch.logPage);
    EXPECT_EQ(pageLines(fetch.logPage), std::vector<std::string>{"again"});
    std::string fetchFile = fetch.logFileName;
    for (PrjImportRecord *r : {&import, &fetch, &quiet}) {
        RcCloseImportLog(r);
        XtFree(r->path);
    }
    EXPECT_FALSE(exists(fetchFile));
    XtDestroyWidget(rcImportLog->ownShell);
    TvtPump(tvtApp(), 200);
}

TEST(RcDialogs, LogMessageIsTrimmedAndCancelledWithItsProject)
{
    RcProject p;
    NodeItem *node = p.file("src/opts.c");
    ASSERT_TRUE(node);
    char *message = nullptr;
    int forAll = 0;
    {
        LogAnswer answer("   \n\t  ", false);
        EXPECT_EQ(RcAskLogMessage(&rcLogMessageDialog, node, &message, &forAll), 1);
        EXPECT_EQ(answer.shown, 1);
    }
    EXPECT_STREQ(message, "*** Empty log message ***");
    EXPECT_EQ(forAll, 0);

    // The project window goes while the dialog waits: Cancel.
    Widget shell = p.window->w.shell;
    XtAppAddTimeOut(tvtApp(), 400, [](XtPointer w, XtIntervalId *) { XtDestroyWidget(static_cast<Widget>(w)); }, shell);
    EXPECT_EQ(RcAskLogMessage(&rcLogMessageDialog, node, &message, &forAll), 0);
    p.window = nullptr;
    XtFree(message);
}

// Check In Changed Sources asks for the file it checks in, with an empty
// text: what is typed is the whole message, Ctrl+A selects it all (typing
// then replaces it) and no control character reaches the history.
TEST(RcDialogs, ChangedSourceCheckInAsksForTheFileWithAnEmptyText)
{
    RcProject p;
    NodeItem *node = p.kept("src/opts.c");
    ASSERT_TRUE(node);
    ASSERT_EQ(RcCheckOutNodes(&node, 1), 0);
    std::ofstream(p.path("src/opts.c"), std::ios::app) << "/* changed */\n";
    struct Typist {
        std::string prompt, initial;
        int step = 0;
        XtIntervalId timer = 0;
        static void tick(XtPointer closure, XtIntervalId *)
        {
            auto *self = static_cast<Typist *>(closure);
            self->timer = 0;
            Widget form = tvtShownDialog(xjtTopLevel, "Check in new revision");
            std::vector<Widget> texts, buttons;
            if (form && XtIsManaged(form)) {
                tvtCollectWidgets(form, texts, [](Widget w) { return XmIsText(w); });
                tvtButtons(form, buttons, "");
            }
            if (!texts.empty() && !buttons.empty()) {
                Widget text = texts[0];
                switch (self->step++) {
                case 0: {
                    self->prompt = LogAnswer::labelOf(form);
                    char *shown = XmTextGetString(text);
                    self->initial = shown ? shown : "";
                    XtFree(shown);
                    prjFocusText(text);
                    break;
                }
                case 1: prjTypeText(text, "draft"); break;
                case 2: TvtKey(XtDisplay(text), "a", "Control_L"); break;
                case 3: prjTypeText(text, "final"); break;
                default: tvtClickWidget(buttons[0]); return;
                }
            }
            self->timer = XtAppAddTimeOut(tvtApp(), 150, tick, self);
        }
    } typist;
    typist.timer = XtAppAddTimeOut(tvtApp(), 150, Typist::tick, &typist);
    RcCheckInChanged(p.window, nullptr, False, False);
    if (typist.timer)
        XtRemoveTimeOut(typist.timer);
    EXPECT_EQ(typist.prompt, std::string("New revision log message for the node `") + node->label + "':");
    EXPECT_NE(std::string(node->label).find("opts.c"), std::string::npos);
    EXPECT_EQ(typist.initial, "");
    std::string log = p.rlog("src/opts.c");
    EXPECT_NE(log.find("revision 1.2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nfinal\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("draft"), std::string::npos) << log;
    EXPECT_EQ(log.find('\001'), std::string::npos) << "no control character";
}

TEST(RcDialogs, OptionsOfTheProjectLeaveTheSharedToolAsItWas)
{
    RcProject p;
    RCSModuleDescription *rcs = RcFindBackendByName(RcBackendTable, "GNU RCS");
    IDECfgTool *tool = RcGetOptionsTool(rcs);
    ASSERT_TRUE(tool);
    IDECfgUpdateSettings(tool, 24);
    IDECfgStringToTool("-newver2.0", tool);
    char *before = IDECfgGetToolOptions(tool);
    XtFree(p.window->rcOptions);
    p.window->rcOptions = XtNewString("-newver1.5");
    static std::string seen;
    RcToolOptionsProc kept = rcToolOptionsProc;
    rcToolOptionsProc = [](Widget, const char *, IDECfgTool *t) -> Boolean {
        char *value = nullptr;
        seen = IDECfgGetValue(t, "-newver", &value) && value ? value : "";
        IDECfgSetValue(t, "-newver", const_cast<char *>("3.0"));
        return True;
    };
    char *result = RcEditModuleOptions(p.window, nullptr);
    rcToolOptionsProc = kept;
    EXPECT_EQ(seen, "1.5") << "the dialog shows the project's options";
    ASSERT_TRUE(result);
    EXPECT_NE(std::string(result).find("3.0"), std::string::npos) << result;
    EXPECT_EQ(result, p.window->rcOptions);
    char *after = IDECfgGetToolOptions(tool);
    EXPECT_STREQ(after, before);
    XtFree(before);
    XtFree(after);
}

namespace {

// Posts the project window's menu LABEL from the menu bar and clicks its
// item ITEM, as a user does.
void chooseMenuItem(RcProject &p, const char *menu, const char *item, const char *shot = nullptr)
{
    Widget cascade = nullptr;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(p.window->w.menuBar, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; i++)
        if (!strcmp(XtName(children[i]), menu))
            cascade = children[i];
    ASSERT_TRUE(cascade) << menu;
    Widget pulldown = nullptr;
    XtVaGetValues(cascade, XmNsubMenuId, &pulldown, nullptr);
    ASSERT_TRUE(pulldown) << menu << " has its menu";
    ASSERT_TRUE(tvtPostMenu(cascade)) << menu << " shows";
    Widget button = PrjFindMenuItem(pulldown, item);
    ASSERT_TRUE(button) << item;
    EXPECT_TRUE(XtIsSensitive(button)) << item;
    if (shot)
        TvtScreenshot(XtDisplay(pulldown), XtWindow(XtParent(pulldown)), shot);
    tvtClickWidget(button);
    TvtPump(tvtApp(), 100);
}

} // namespace

TEST(RcMenus, RevisionControlFromTheProjectWindow)
{
    RcProject p;
    NodeItem *node = p.file("src/main.c");
    ASSERT_TRUE(node);
    XmPrjTreeSetNode(p.window->w.tree, node->treeItem);
    p.window->w.currentView = p.window->w.tree;
    tvtFocus(p.window->w.tree);

    chooseMenuItem(p, "Revision-Control", "Place Into", "revctl_rc_menu");
    EXPECT_TRUE(exists(p.path("src/RCS/main.c,v")));
    ASSERT_TRUE(PrjNodeGetRcInfo(node));

    // The accelerators of the menu: Shift+F9 checks out, F9 checks in.
    tvtFocus(p.window->w.tree);
    TvtKey(XtDisplay(p.window->w.shell), "F9", "Shift_L");
    TvtPump(tvtApp(), 500);
    EXPECT_TRUE(PrjNodeGetDeskItem(node)) << "checked out onto the desk";
    EXPECT_TRUE(lockedByMe(node));
    std::ofstream(p.path("src/main.c"), std::ios::app) << "/* from the menu */\n";
    {
        LogAnswer answer("changed from the menu", false);
        tvtFocus(p.window->w.tree);
        TvtKey(XtDisplay(p.window->w.shell), "F9");
        for (int i = 0; i < 60 && PrjNodeGetDeskItem(node); i++)
            TvtPump(tvtApp(), 50);
        EXPECT_EQ(answer.shown, 1);
    }
    EXPECT_NE(p.rlog("src/main.c").find("changed from the menu"), std::string::npos);
    EXPECT_FALSE(PrjNodeGetDeskItem(node));

    chooseMenuItem(p, "Revision-Control", "Lock");
    EXPECT_NE(p.rlog("src/main.c").find("locked by"), std::string::npos);
    chooseMenuItem(p, "Revision-Control", "Unlock");
    EXPECT_EQ(p.rlog("src/main.c").find("locked by"), std::string::npos);

    {
        PromptAnswer answer("Rename", "entry.c", p.window->w.shell);
        chooseMenuItem(p, "Actions", "Rename");
        EXPECT_TRUE(answer.done);
    }
    EXPECT_TRUE(exists(p.path("src/entry.c")));
    EXPECT_TRUE(exists(p.path("src/RCS/entry.c,v")));
    EXPECT_FALSE(exists(p.path("src/RCS/main.c,v")));
    node = p.file("src/entry.c");
    ASSERT_TRUE(node);
    XmPrjTreeSetNode(p.window->w.tree, node->treeItem);
    std::string text = tvtDialogDuring([&] { chooseMenuItem(p, "Revision-Control", "Remove From"); });
    EXPECT_NE(text.find("from Revision Control?"), std::string::npos) << text;
    EXPECT_FALSE(exists(p.path("src/RCS/entry.c,v")));
    EXPECT_FALSE(PrjNodeGetRcInfo(node));
    p.shot("revctl_after_menus");
}

// Rename moves onto a file that is there only when the user says so, and
// never onto a name the project has or whose history is kept already: it
// asks, or says which, and refused, nothing moves.
TEST(RcMenus, RenameOntoAnExistingFileOrHistoryIsRefused)
{
    RcProject p;
    NodeItem *node = p.file("src/main.c");
    ASSERT_TRUE(node);
    EXPECT_EQ(RcCreateRepositories(&node, 1, False), 0);
    // gone.c has a history and no working file.
    ASSERT_EQ(run("cd '" + p.dir + "/src' && echo g > gone.c && ci -q -t- -mg gone.c && echo ok"), "ok\n");
    XmPrjTreeSetNode(p.window->w.tree, node->treeItem);
    p.window->w.currentView = p.window->w.tree;
    ASSERT_EQ(run("cd '" + p.dir + "/src' && echo n > notes.c && echo ok"), "ok\n");
    std::string main = readFile(p.path("src/main.c")), opts = readFile(p.path("src/opts.c"));
    std::string mainHistory = readFile(p.path("src/RCS/main.c,v")), goneHistory = readFile(p.path("src/RCS/gone.c,v"));
    // The question is answered No.
    static std::string asked;
    PrjConditProc conditProc = prjConditProc;
    prjConditProc = [](Widget, const char *, int, const char *text) {
        asked += text;
        return 2;
    };
    struct {
        const char *to;
        std::string named;
    } rows[] = {{"notes.c", "Destination " + p.path("src/notes.c") + " exists, continue rename?"},
                {"opts.c", "The project already has src/opts.c."},
                {"gone.c", "src/RCS/gone.c,v' exists already"}};
    for (auto &row : rows) {
        asked.clear();
        PromptAnswer answer("Rename", row.to, p.window->w.shell);
        std::string text = tvtDialogDuring([&] { chooseMenuItem(p, "Actions", "Rename"); });
        EXPECT_TRUE(answer.done);
        EXPECT_NE((asked + text).find(row.named), std::string::npos) << row.to << ": " << asked << text;
        EXPECT_EQ(readFile(p.path("src/main.c")), main);
        EXPECT_EQ(readFile(p.path("src/opts.c")), opts);
        EXPECT_EQ(readFile(p.path("src/notes.c")), "n\n");
        EXPECT_EQ(readFile(p.path("src/RCS/main.c,v")), mainHistory);
        EXPECT_EQ(readFile(p.path("src/RCS/gone.c,v")), goneHistory);
        EXPECT_FALSE(exists(p.path("src/gone.c")));
        EXPECT_EQ(p.file("src/main.c"), node);
    }
    prjConditProc = conditProc;
}

// ---- the project editor's commands over revision control --------------------------

namespace {

// The project editor's questions, answered from a table by their first
// words ("Yes" for others), each one recorded.
std::vector<std::string> editorQuestions, editorTitles;
std::vector<std::pair<std::string, int>> editorAnswers;

int answerEditorQuestion(Widget, const char *title, int, const char *text)
{
    editorQuestions.push_back(text);
    editorTitles.push_back(title ? title : "");
    for (auto &a : editorAnswers)
        if (!strncmp(text, a.first.c_str(), a.first.size()))
            return a.second;
    return 1;
}

// An editor error is recorded as a question (not shown: the test would
// wait in its dialog).
Boolean recordEditorError(Widget, const char *title, const char *text, Boolean *)
{
    editorQuestions.push_back(text ? text : "");
    editorTitles.push_back(title ? title : "");
    return True;
}

struct EditorQuestions {
    PrjToggleDialogProc toggleDialog = prjToggleDialogProc;
    EditorQuestions(std::vector<std::pair<std::string, int>> answers)
    {
        editorQuestions.clear();
        editorTitles.clear();
        editorAnswers = std::move(answers);
        prjConditProc = answerEditorQuestion;
        prjToggleDialogProc = recordEditorError;
    }
    ~EditorQuestions() { prjToggleDialogProc = toggleDialog; }
};

void selectInTree(RcProject &p, std::vector<NodeItem *> nodes)
{
    XmPrjTreeDeselectAllItems(p.window->w.tree);
    XmPrjTreeSetItem(p.window->w.tree, nodes[0]->treeItem, False);
    for (NodeItem *n : nodes)
        XmPrjTreeSelectItem(p.window->w.tree, n->treeItem);
    p.window->w.currentView = p.window->w.tree;
}

} // namespace

// Reserving the selection checks its nodes out together; unreserving the
// desk's selection checks them in with one log message.
TEST(RcProjectEditor, ReserveChecksOutAndUnreserveChecksIn)
{
    RcProject p;
    std::vector<NodeItem *> nodes = {p.file("src/main.c"), p.file("src/opts.c")};
    ASSERT_TRUE(nodes[0] && nodes[1]);
    std::vector<NodeItem *> list = nodes;
    ASSERT_EQ(RcCreateRepositories(list.data(), 2, False), 0);
    for (NodeItem *n : nodes)
        n->flags |= PRJ_NODE_EDITABLE;
    // Reserved, not opened: no editor comes up.
    EditorQuestions answers({{"Do you want to edit all selected nodes?", 2}});
    selectInTree(p, nodes);
    PrjReserveSelection(nodes[0]);
    EXPECT_EQ(editorQuestions, std::vector<std::string>{"Do you want to edit all selected nodes?"});
    for (NodeItem *n : nodes) {
        EXPECT_TRUE(PrjNodeGetDeskItem(n)) << n->label;
        EXPECT_TRUE(lockedByMe(n)) << n->label;
        EXPECT_FALSE(PrjNodeGetEditor(n));
    }
    EXPECT_NE(p.rlog("src/opts.c").find("locked by"), std::string::npos);
    p.shot("revctl_reserved_selection");

    for (const char *name : {"src/main.c", "src/opts.c"})
        std::ofstream(p.path(name), std::ios::app) << "/* reserved and edited */\n";
    for (NodeItem *n : nodes)
        XmPrjDeskSelectItem(p.window->w.desk, static_cast<l_node *>(PrjNodeGetDeskItem(n)));
    {
        LogAnswer answer("both edited", true);
        PrjUnreserveDropped(nodes[1]);
        EXPECT_EQ(answer.shown, 1) << "one message for both";
    }
    for (const char *name : {"src/main.c", "src/opts.c"}) {
        std::string log = p.rlog(name);
        EXPECT_NE(log.find("revision 1.2\n"), std::string::npos) << log;
        EXPECT_NE(log.find("both edited"), std::string::npos) << log;
        EXPECT_EQ(log.find("locked by"), std::string::npos) << log;
        EXPECT_NE(readFile(p.path(name)).find("reserved and edited"), std::string::npos) << name;
    }
    for (NodeItem *n : nodes)
        EXPECT_FALSE(PrjNodeGetDeskItem(n)) << n->label;

    // Removed from the desk: the check-out is undone, the edit is kept
    // only when the user says so.
    ASSERT_EQ(RcCheckOutNodes(&nodes[0], 1), 0);
    std::ofstream(p.path("src/main.c"), std::ios::app) << "/* not wanted */\n";
    XmPrjDeskSelectItem(p.window->w.desk, static_cast<l_node *>(PrjNodeGetDeskItem(nodes[0])));
    std::string question = tvtDialogDuring(
        [&] { PrjNodeOperation(p.window, p.window->w.desk, 0, nodes[0]); }, 2);
    EXPECT_NE(question.find("differs from revision"), std::string::npos) << question;
    EXPECT_NE(readFile(p.path("src/main.c")).find("not wanted"), std::string::npos) << "kept after No";
    EXPECT_EQ(editorQuestions.back(), "Do you really want to discard changes\nfor ^b`src/main.c'^b?");
}

// Deleting a file under revision control with "All" lists its repository
// entry with the file; both go.
TEST(RcProjectEditor, DeleteListsAndRemovesTheRepositoryEntry)
{
    RcProject p;
    NodeItem *node = p.file("src/opts.c");
    ASSERT_TRUE(node);
    ASSERT_EQ(RcCreateRepositories(&node, 1, False), 0);
    ASSERT_TRUE(exists(p.path("src/RCS/opts.c,v")));
    static std::vector<std::string> listed;
    listed.clear();
    prjDeleteQuestionProc = [](Widget, const char *, const char *, int, Boolean *) { return 3; };
    prjConfirmFileListProc = [](Widget, const char *, char **entries, int count) -> Boolean {
        listed.assign(entries, entries + count);
        return True;
    };
    XmPrjTreeDeselectAllItems(p.window->w.tree);
    PrjDeleteCommand(p.window, node);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], p.path("src/opts.c"));
    EXPECT_EQ(listed[1].rfind("Repository entry for the node `src/opts.c'|", 0), 0u) << listed[1];
    EXPECT_FALSE(exists(p.path("src/opts.c")));
    EXPECT_FALSE(exists(p.path("src/RCS/opts.c,v")));
    EXPECT_NE(p.rlog("src/main.c").size(), 0u);
    for (NodeItem *n : p.all())
        EXPECT_STRNE(n->label, "src/opts.c");
}

// "Create new folder" attaching a physical folder to a repository: the
// repository's directory is imported and becomes the folder, kept with its
// back end; a failed import shows its error and makes nothing.
TEST(RcProjectEditor, NewFolderAttachedByImport)
{
    RcProject p;
    ASSERT_EQ(run("mkdir -p '" + p.dir + "/orig/RCS' && cd '" + p.dir +
                  "/orig' && echo m > m.c && ci -q -t- -u -mm m.c && echo ok"),
              "ok\n");
    static PrjNewFolderAnswer typed;
    typed = PrjNewFolderAnswer();
    typed.type = 'E';
    typed.path = p.dir + "/ext";
    typed.backEnd = "GNU RCS";
    typed.attach = true;
    typed.subdirectory = "imported";
    typed.importOptions = "-rdir" + p.dir + "/orig/ -dupdir";
    static int asked;
    asked = 0;
    PrjNewFolderDialogProc realDialog = prjNewFolderDialogProc;
    prjNewFolderDialogProc = [](Widget, ProjectWindow *window, NodeItem *parent, PrjNewFolderAnswer *answer) {
        *answer = typed;
        // An empty label is taken from the subdirectory, and OK again.
        asked++;
        if (PrjCheckNewFolderAnswer(window, parent, answer))
            return 0;
        return PrjCheckNewFolderAnswer(window, parent, answer) ? 1 : 0;
    };
    EditorQuestions answers({});
    EXPECT_EQ(PrjNewFolderCommand(nullptr, p.window, p.window->rootNode, 'E', nullptr), 1);
    EXPECT_EQ(asked, 1);
    NodeItem *folder = p.find("imported");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->folderKind, 'E');
    EXPECT_STREQ(folder->path, (p.dir + "/ext/imported").c_str());
    EXPECT_EQ(readFile(p.path("ext/imported/m.c")), "m\n");
    EXPECT_TRUE(PrjNodeRcModule(folder) == RcFindBackendByName(RcBackendTable, "GNU RCS"));
    EXPECT_TRUE(folder->flags & PRJ_NODE_RC);
    EXPECT_NE(run("rlog '" + p.path("ext/imported/m.c") + "'").find("head: 1.1"), std::string::npos);
    p.shot("revctl_attached_folder");

    // Nothing to import from: the error, no folder.
    typed.subdirectory = "nothing";
    typed.importOptions = "-dupdir";
    editorQuestions.clear();
    editorTitles.clear();
    EXPECT_EQ(PrjNewFolderCommand(nullptr, p.window, p.window->rootNode, 'E', nullptr), 0);
    EXPECT_FALSE(p.find("nothing"));
    prjNewFolderDialogProc = realDialog;
    ASSERT_EQ(editorQuestions.size(), 1u);
    EXPECT_EQ(editorTitles[0], "Attach Error");
    EXPECT_NE(editorQuestions[0].find("nothing"), std::string::npos) << editorQuestions[0];
}

namespace {

// The text fields of the "Create new folder" desk in order: label, path,
// subdirectory, import options, include, exclude.
std::vector<Widget> folderDeskFields(Widget form)
{
    std::vector<Widget> out;
    tvtCollectWidgets(form, out, [](Widget w) { return (XmIsTextField(w) || XmIsText(w)) && XtIsManaged(w); });
    return out;
}

std::string fieldText(Widget w)
{
    char *text = XmIsText(w) ? XmTextGetString(w) : XmTextFieldGetString(w);
    std::string out = text ? text : "";
    XtFree(text);
    return out;
}

// The option menus of the desk: the folder type, the back end.
std::vector<Widget> folderDeskMenus(Widget form)
{
    std::vector<Widget> menus;
    tvtCollectWidgets(form, menus, [](Widget w) {
        unsigned char kind = 0;
        if (!XmIsRowColumn(w))
            return false;
        XtVaGetValues(w, XmNrowColumnType, &kind, NULL);
        return kind == XmMENU_OPTION;
    });
    return menus;
}

// The choice an option menu of the desk shows (INDEX 0 the folder type,
// 1 the back end).
std::string folderDeskOption(Widget form, size_t index)
{
    std::vector<Widget> menus = folderDeskMenus(form);
    Widget shown = nullptr;
    if (index < menus.size())
        XtVaGetValues(menus[index], XmNmenuHistory, &shown, NULL);
    return shown ? tvtLabelText(shown) : "";
}

// The push button or toggle of the desk labelled LABEL.
Widget folderDeskButton(Widget form, const char *label)
{
    std::vector<Widget> found;
    tvtCollectWidgets(form, found, [label](Widget w) {
        return (XmIsPushButton(w) || XmIsToggleButton(w) || XmIsToggleButtonGadget(w)) && tvtLabelText(w) == label;
    });
    return found.empty() ? nullptr : found[0];
}

} // namespace

// The real desk for a physical folder over a directory kept with RCS: the
// back end is found for the path; "Attach" opens the subdirectory field;
// Browse takes another directory and finds its back end again; Customize
// gives the options the folder keeps.
TEST(RcProjectEditor, NewFolderDeskWithItsRevisionControlFrame)
{
    RcProject p;
    EditorQuestions answers({});
    ASSERT_EQ(run("mkdir -p '" + p.dir + "/plain' '" + p.dir + "/kept/RCS' && echo ok"), "ok\n");
    std::string backend, path, browsed, browsedBackend;
    bool subdirectoryBefore = true, subdirectoryAfter = false;
    Widget shell = p.window->w.shell;
    auto clickLabelled = [](Widget form, const char *label) {
        Widget w = folderDeskButton(form, label);
        ASSERT_TRUE(w) << label;
        tvtClickWidget(w);
    };
    auto browseTo = [&](const std::string &dir) {
        return [dir, clickLabelled](Widget form) {
            // The Select Path desk (kept by the program) takes DIR and OK.
            static std::unique_ptr<PrjDeskDriver> pick;
            pick = std::make_unique<PrjDeskDriver>(
                xjtTopLevel, "Select Path",
                std::vector<PrjDeskDriver::Step>{[dir](Widget d) {
                    XmTextSetString(PrjSelectPathWidgets()->text, const_cast<char *>(dir.c_str()));
                    prjClick(prjDeskButton(d, 0));
                }});
            clickLabelled(form, " Browse...");
        };
    };
    // The Select Path desk comes and goes meanwhile.
    PrjDeskDriver::Step idle = [](Widget) {};
    // Customize: the options desk says "-newver2.1".
    rcToolOptionsProc = [](Widget, const char *, IDECfgTool *tool) -> Boolean {
        return IDECfgStringToTool("-newver2.1", tool);
    };
    PrjDeskDriver driver(
        shell, "Create new folder",
        {[&](Widget form) {
             backend = folderDeskOption(form, 1);
             std::vector<Widget> texts = folderDeskFields(form);
             ASSERT_EQ(texts.size(), 6u);
             path = fieldText(texts[1]);
             subdirectoryBefore = XtIsSensitive(texts[2]);
             TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "projedit_new_folder_rc");
             clickLabelled(form, "Attach to Revision Control Repository");
         },
         [&](Widget form) {
             subdirectoryAfter = XtIsSensitive(folderDeskFields(form)[2]);
             TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "projedit_new_folder_attach");
             clickLabelled(form, "Attach to Revision Control Repository");
         },
         browseTo(p.dir + "/plain"), idle, idle, idle, idle, idle,
         [&](Widget form) {
             browsed = fieldText(folderDeskFields(form)[1]);
             browsedBackend = folderDeskOption(form, 1);
         },
         browseTo(p.dir + "/kept"), idle, idle, idle, idle, idle,
         [&](Widget form) { clickLabelled(form, "Customize"); },
         [&](Widget form) {
             Widget label = folderDeskFields(form)[0];
             if (XmIsText(label))
                 XmTextSetString(label, const_cast<char *>("kept"));
             else
                 XmTextFieldSetString(label, const_cast<char *>("kept"));
             TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "projedit_new_folder_customized");
             prjClick(prjDeskButton(form, 0));
         }});
    EXPECT_EQ(PrjNewFolderCommand(nullptr, p.window, p.window->rootNode, 'E', p.path("src").c_str()), 1);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(backend, "GNU RCS");
    EXPECT_EQ(path, p.path("src"));
    EXPECT_FALSE(subdirectoryBefore);
    EXPECT_TRUE(subdirectoryAfter);
    EXPECT_EQ(browsed, p.path("plain"));
    EXPECT_EQ(browsedBackend, "None");
    NodeItem *folder = p.find("kept");
    ASSERT_TRUE(folder);
    EXPECT_STREQ(folder->path, p.path("kept").c_str());
    EXPECT_TRUE(PrjNodeRcModule(folder) == RcFindBackendByName(RcBackendTable, "GNU RCS"));
    ASSERT_TRUE(folder->properties && folder->properties->rcOptions);
    EXPECT_NE(std::string(folder->properties->rcOptions).find("-newver2.1"), std::string::npos)
        << folder->properties->rcOptions;
}

// A node dropped on the version tool's label is placed under revision
// control first, after the question of the front end.
TEST(RcProjectEditor, VersionToolLabelPlacesTheNodeUnderRevisionControl)
{
    RcProject p;
    NodeItem *main = p.file("src/main.c"), *opts = p.file("src/opts.c");
    ASSERT_TRUE(main && opts);
    XmPrjTreeDeselectAllItems(p.window->w.tree);
    struct Row {
        NodeItem *node;
        int press;
        const char *repository;
        bool made;
    } rows[] = {{opts, 2, "src/RCS/opts.c,v", false}, {main, 1, "src/RCS/main.c,v", true}};
    for (const Row &r : rows) {
        p.window->rcCreateQuestion = 0;
        std::string question = tvtDialogDuring(
            [&] { EXPECT_EQ(PrjDropOnLabel(p.window, "prjLabelRcs", p.window->w.tree, r.node), 1); }, r.press);
        EXPECT_NE(question.find("does not exist. Do you want to create it?"), std::string::npos) << question;
        EXPECT_EQ(exists(p.path(r.repository)), r.made) << r.repository;
        EXPECT_EQ(PrjNodeGetRcInfo(r.node) != nullptr, r.made);
        EXPECT_EQ(p.window->rcMode, 0) << "the mode is back";
    }
}

// One node reserved from the tree is checked out and opened in our editor
// server; unreserved unchanged, its check-out is undone and the editor
// closes.
TEST(RcProjectEditor, ReservedNodeOpensInTheEditor)
{
    RcProject p;
    NodeItem *node = p.kept("src/main.c");
    ASSERT_TRUE(node);
    EditorQuestions answers({});
    selectInTree(p, {node});
    PrjReserveSelection(node);
    for (int i = 0; i < 100 && !PrjNodeGetEditor(node); i++)
        TvtPump(tvtApp(), 50);
    EXPECT_TRUE(PrjNodeGetEditor(node)) << "opened for editing";
    // The open is a request the editor server answers in its own time; the
    // unreserve moves the file aside while it runs, so the test waits, as
    // a user does, for the editor's window (made once the file was read).
    Display *dpy = XtDisplay(p.window->w.shell);
    for (int i = 0; i < 200 && !findWindow(dpy, "Editor [app]: src/main.c", true); i++)
        TvtPump(tvtApp(), 50);
    EXPECT_TRUE(findWindow(dpy, "Editor [app]: src/main.c", true)) << "the editor server shows the file";
    EXPECT_TRUE(lockedByMe(node));
    EXPECT_TRUE(editorQuestions.empty()) << editorQuestions[0];

    XmPrjDeskSelectItem(p.window->w.desk, static_cast<l_node *>(PrjNodeGetDeskItem(node)));
    PrjUnreserveDropped(node);
    for (int i = 0; i < 100 && PrjNodeGetEditor(node); i++)
        TvtPump(tvtApp(), 50);
    EXPECT_FALSE(PrjNodeGetDeskItem(node));
    EXPECT_FALSE(PrjNodeGetEditor(node));
    EXPECT_EQ(p.rlog("src/main.c").find("locked by"), std::string::npos);
    EXPECT_EQ(p.rlog("src/main.c").find("revision 1.2"), std::string::npos) << "nothing changed, nothing checked in";
}

// A file viewed from an error line (read-only, not checked out) becomes
// editable in the same window once it is checked out, by Check-Out or by
// Edit Text; before that, typing into the viewer says in its status line
// how to edit.
TEST(RcProjectEditor, ViewerFromAnErrorLineBecomesTheEditorOnCheckOut)
{
    struct Way {
        const char *name;
        void (*checkOut)(RcProject &, NodeItem *);
    } ways[] = {{"Check-Out", [](RcProject &, NodeItem *n) { EXPECT_EQ(RcCheckOutNodes(&n, 1), 0); }},
                {"Edit Text", [](RcProject &p, NodeItem *n) { PrjEditNode(p.window->w.shell, n); }}};
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        RcProject p;
        NodeItem *node = p.kept("src/main.c");
        ASSERT_TRUE(node);
        EditorQuestions answers({});
        char path[PRJ_PATH_MAX];
        PrjNodeStablePath(path, node);
        Boolean fromNode = False;
        int viewer = PrjOpenPathInEditor(p.window, path, 2, "int main", &fromNode);
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(fromNode);
        Display *dpy = XtDisplay(p.window->w.shell);
        const std::string viewTitle = "Viewer [app]: src/main.c", editTitle = "Editor [app]: src/main.c";
        Window shown = None;
        for (int i = 0; i < 200 && !(shown = findWindow(dpy, viewTitle, true)); i++)
            TvtPump(tvtApp(), 50);
        ASSERT_TRUE(shown) << "the editor server shows the file read-only";
        EXPECT_NE(readEditorMarks(dpy, viewTitle).status.find("(view)"), std::string::npos);

        XWindowAttributes a;
        XGetWindowAttributes(dpy, shown, &a);
        std::string status;
        for (int i = 0; i < 40 && status.find("Edit Text") == std::string::npos; i++) {
            if (i % 10 == 0) {
                TvtClick(dpy, shown, a.width / 2, a.height / 2);
                TvtKey(dpy, "x");
            }
            TvtPump(tvtApp(), 50);
            status = readEditorMarks(dpy, viewTitle).status;
        }
        EXPECT_NE(status.find("Read-only view: to edit the file, choose Edit Text"), std::string::npos) << status;

        way.checkOut(p, node);
        EXPECT_TRUE(lockedByMe(node));
        EXPECT_TRUE(PrjNodeGetDeskItem(node));
        for (int i = 0; i < 200 && !findWindow(dpy, editTitle, true); i++)
            TvtPump(tvtApp(), 50);
        EXPECT_EQ(findWindow(dpy, editTitle, true), shown) << "the viewer's window edits the file now";
        EXPECT_EQ(PrjNodeGetEditor(node), viewer);
        EXPECT_FALSE(PrjNodeGetEditorFlags(node) & PRJ_EDITOR_VIEW);
        for (int i = 0; i < 100 && readEditorMarks(dpy, editTitle).status.find("(view)") != std::string::npos; i++)
            TvtPump(tvtApp(), 50);
        EXPECT_EQ(readEditorMarks(dpy, editTitle).status.find("(view)"), std::string::npos)
            << readEditorMarks(dpy, editTitle).status;
        EXPECT_TRUE(editorQuestions.empty()) << editorQuestions[0];
    }
}

// With the type free to choose, the desk opens on the virtual page (the
// move toggle, no path, no revision-control frame); choosing "Physical
// folder" shows the path and the frame instead.
TEST(RcProjectEditor, NewFolderDeskPagesFollowTheType)
{
    RcProject p;
    EditorQuestions answers({});
    struct Shown {
        bool move, path, attach;
    } before{}, after{};
    auto shown = [](Widget form) {
        Widget move = folderDeskButton(form, "Move selected node(s) to new folder");
        Widget attach = folderDeskButton(form, "Attach to Revision Control Repository");
        std::vector<Widget> texts = folderDeskFields(form);
        return Shown{move && tvtViewable(move), texts.size() > 1 && tvtViewable(texts[1]),
                     attach && tvtViewable(attach)};
    };
    PrjDeskDriver driver(p.window->w.shell, "Create new folder",
                         {[&](Widget form) {
                              before = shown(form);
                              std::vector<Widget> menus = folderDeskMenus(form);
                              ASSERT_FALSE(menus.empty());
                              Widget pulldown = nullptr;
                              XtVaGetValues(menus[0], XmNsubMenuId, &pulldown, NULL);
                              ASSERT_TRUE(pulldown);
                              std::vector<Widget> entries;
                              tvtCollectWidgets(pulldown, entries, [](Widget w) {
                                  return XmIsPushButton(w) && tvtLabelText(w) == "Physical folder";
                              });
                              ASSERT_FALSE(entries.empty());
                              XtVaSetValues(menus[0], XmNmenuHistory, entries[0], NULL);
                              XtCallCallbacks(entries[0], XmNactivateCallback, nullptr);
                          },
                          [](Widget) {},
                          [&](Widget form) {
                              after = shown(form);
                              TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "projedit_new_folder_chosen");
                              prjClick(prjDeskButton(form, 1));
                          }});
    EXPECT_EQ(PrjNewFolderCommand(nullptr, p.window, p.window->rootNode, -1, nullptr), 0);
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(before.move);
    EXPECT_FALSE(before.path);
    EXPECT_FALSE(before.attach);
    EXPECT_FALSE(after.move);
    EXPECT_TRUE(after.path);
    EXPECT_TRUE(after.attach);
}

// A file dropped on a target whose source is under revision control
// updates the repository only after the second question says so.
TEST(RcProjectEditor, DroppedFileUpdatesTheRepositoryOnlyWhenAsked)
{
    RcProject p;
    NodeItem *node = p.file("src/main.c");
    ASSERT_TRUE(node);
    ASSERT_EQ(RcCreateRepositories(&node, 1, False), 0);
    NodeItem *target = PrjNodeGetParent(node);
    ASSERT_TRUE(target);
    ASSERT_EQ(run("mkdir -p '" + p.dir + "/drop' && echo ok"), "ok\n");
    auto drop = [&](const std::string &text) {
        std::ofstream(p.path("drop/main.c")) << text;
        int count = 1;
        auto **paths = reinterpret_cast<char **>(XtCalloc(1, sizeof(char *)));
        paths[0] = XtNewString(p.path("drop/main.c").c_str());
        EXPECT_EQ(PrjUpdateFilesOfNode(target, &paths, &count), 0);
        EXPECT_FALSE(paths);
    };
    {
        EditorQuestions answers({{"Do you want to update Revision Control deposit", 2}});
        drop("int first;\n");
        EXPECT_EQ(editorQuestions,
                  (std::vector<std::string>{"Do you want to update file for the node\n^b`src/main.c'^b?",
                                            "Do you want to update Revision Control deposit\nfor the node "
                                            "^b`src/main.c'^b?"}));
    }
    EXPECT_EQ(readFile(p.path("src/main.c")), "int first;\n");
    EXPECT_EQ(p.rlog("src/main.c").find("revision 1.2"), std::string::npos) << "the repository as it was";
    // The file changed since: it is kept (the front end's question), locked,
    // and the drop goes in as revision 1.2.
    {
        EditorQuestions answers({});
        LogAnswer message("dropped in", false);
        std::string question = tvtDialogDuring([&] { drop("int second;\n"); }, 2);
        EXPECT_NE(question.find("differs from revision 1.1"), std::string::npos) << question;
        EXPECT_EQ(message.shown, 1);
    }
    EXPECT_EQ(readFile(p.path("src/main.c")), "int second;\n");
    EXPECT_FALSE(PrjNodeGetDeskItem(node));
    EXPECT_EQ(p.rlog("src/main.c").find("locked by"), std::string::npos);
    EXPECT_NE(run("co -q -p '" + p.path("src/RCS/main.c,v") + "'").find("int second;"), std::string::npos)
        << p.rlog("src/main.c");
}

// An attach whose import runs on in the background (cvs checks the module
// out in a child): the folder comes when the child has finished.
TEST(RcProjectEditor, NewFolderAttachedByABackgroundImport)
{
    RcProject p;
    std::string repo = p.dir + "/cvsroot";
    ASSERT_EQ(run("cvs -Q -d '" + repo + "' init && mkdir -p '" + p.dir + "/mod' && cd '" + p.dir +
                  "/mod' && echo c > c.c && cvs -Q -d '" + repo +
                  "' import -m start mod vendor start && echo ok"),
              "ok\n");
    static PrjNewFolderAnswer typed;
    typed = PrjNewFolderAnswer();
    typed.type = 'E';
    typed.label = "module";
    typed.path = p.dir + "/sandbox";
    typed.backEnd = "CVS";
    typed.attach = true;
    typed.subdirectory = "mod";
    typed.importOptions = "-root" + repo;
    PrjNewFolderDialogProc realDialog = prjNewFolderDialogProc;
    prjNewFolderDialogProc = [](Widget, ProjectWindow *window, NodeItem *parent, PrjNewFolderAnswer *answer) {
        *answer = typed;
        return PrjCheckNewFolderAnswer(window, parent, answer) ? 1 : 0;
    };
    EditorQuestions answers({});
    PrjNewFolderCommand(nullptr, p.window, p.window->rootNode, 'E', nullptr);
    prjNewFolderDialogProc = realDialog;
    for (int i = 0; i < 200 && !p.find("module"); i++)
        TvtPump(tvtApp(), 50);
    NodeItem *folder = p.find("module");
    ASSERT_TRUE(folder) << (editorQuestions.empty() ? "" : editorQuestions[0]);
    EXPECT_STREQ(folder->path, p.path("sandbox/mod").c_str());
    EXPECT_EQ(readFile(p.path("sandbox/mod/c.c")), "c\n");
    EXPECT_TRUE(PrjNodeRcModule(folder) == RcFindBackendByName(RcBackendTable, "CVS"));
}

// A plain makefile imported without revision control stays without it:
// the add-files dialog offers no revision control, and a new source is an
// ordinary writable file with no history beside it.
namespace {

// Answers every message dialog shown while it lives with its first button
// (Yes), keeping their texts.
struct AnswerEvery {
    std::vector<std::string> texts;
    XtIntervalId timer = 0;
    Widget last = nullptr;
    Window lastWindow = None; // a box made where the last one was freed is another
    AnswerEvery() { arm(); }
    ~AnswerEvery()
    {
        if (timer)
            XtRemoveTimeOut(timer);
    }
    void arm() { timer = XtAppAddTimeOut(tvtApp(), 50, tick, this); }
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *self = static_cast<AnswerEvery *>(closure);
        self->timer = 0;
        Widget d = xjtConditWidget;
        if (d && tvtViewable(XtIsShell(d) ? d : XtParent(d)) && tvtViewable(d)) {
            if (d != self->last || XtWindow(d) != self->lastWindow) {
                std::vector<TvtShown> items;
                tvtCollect(d, items);
                std::string text;
                for (auto &i : items)
                    text += i.text;
                self->texts.push_back(text);
                self->last = d;
                self->lastWindow = XtWindow(d);
            }
            std::vector<Widget> buttons;
            tvtButtons(d, buttons);
            if (!buttons.empty())
                tvtClickWidget(buttons[0]);
        } else {
            self->last = nullptr;
        }
        self->arm();
    }
};

} // namespace

// The "Revision-Control" menu and the revision-control group of the tool
// bar are there only for a project that uses revision control.
TEST(RcProjectEditor, RevisionControlMenuOnlyForAProjectThatUsesIt)
{
    struct {
        const char *name;
        const char *tail;
        Boolean import;
        bool shown;
    } rows[] = {{"plain makefile", "", False, true},
                {"imported without a back end", "", True, false},
                {"makefile that says none", "IDE_RCS_TYPE = none\n", False, false},
                {"makefile that names GNU RCS", "IDE_RCS_TYPE = GNU RCS\n", False, true}};
    for (auto &row : rows) {
        SCOPED_TRACE(row.name);
        OpenedRcProject p(row.tail, "");
        p.openAs(row.import);
        ASSERT_TRUE(p.window);
        EXPECT_EQ(PrjUsesRevisionControl(p.window), row.shown);
        ASSERT_TRUE(p.window->w.rcCascade);
        EXPECT_EQ(XtIsManaged(p.window->w.rcCascade) != 0, row.shown);
        if (p.window->w.rcToolGroup) {
            EXPECT_EQ(XtIsManaged(p.window->w.rcToolGroup) != 0, row.shown);
        }
    }
}

// The sources a plain makefile marks for revision control have their
// repositories checked at the end of an open by path: a history there is
// read; without one the source is not under revision control unless the
// makefile chose a back end, which offers to make the history.
TEST(RcProjectEditor, OpeningAPlainMakefileChecksTheRepositoriesOfItsSources)
{
    const std::string marked = "# %TargetInfo src/main.c\tSourceOrHeader\n"
                               "# %TargetInfo lib/list.c\tSourceOrHeader\n";
    struct {
        const char *name;
        const char *tail;
        bool mainKept; // src/main.c has a history afterwards
    } rows[] = {{"no back end named", "", false}, {"GNU RCS named", "IDE_RCS_TYPE = GNU RCS\n", true}};
    for (auto &row : rows) {
        SCOPED_TRACE(row.name);
        OpenedRcProject p(marked + row.tail, "mkdir lib/RCS && ci -q -t- -u -mfirst lib/list.c");
        AnswerEvery answers;
        p.openAs(False);
        ASSERT_TRUE(p.window);
        NodeItem *main = p.find("src/main.c"), *list = p.find("lib/list.c");
        ASSERT_TRUE(main && list);
        NodeRcInfo *info = PrjNodeGetRcInfo(list);
        ASSERT_TRUE(info);
        EXPECT_STREQ(info->revision, "1.1");
        EXPECT_TRUE(list->flags & PRJ_NODE_RC);
        EXPECT_EQ(exists(p.dir + "/src/RCS/main.c,v"), row.mainKept);
        EXPECT_EQ((main->flags & PRJ_NODE_RC) != 0, row.mainKept);
        EXPECT_EQ(PrjNodeGetRcInfo(main) != nullptr, row.mainKept);
        bool asked = false;
        for (const std::string &text : answers.texts)
            asked = asked || text.find("does not exist. Do you want to create it?") != std::string::npos;
        EXPECT_EQ(asked, row.mainKept);
    }
}

// A project that chose no revision control adds plain sources: imported
// without a back end, or opened straight from a plain makefile (which is
// given GNU RCS only to show the files kept under it). The new-node table
// offers no revision control, and no history is made.
TEST(RcProjectEditor, ProjectWithoutRevisionControlAddsPlainSources)
{
    for (bool import : {false, true}) {
        SCOPED_TRACE(import ? "imported" : "opened from the plain makefile");
        OpenedRcProject p("", "");
        p.openAs(import);
        ASSERT_TRUE(p.window);
        EXPECT_EQ(p.window->rcModule == nullptr, import) << "the import chose no back end";
        EXPECT_FALSE(PrjChoseRevisionControl(p.window));
        NodeItem *app = p.find("app");
        ASSERT_TRUE(app);
        std::vector<NodeItem *> sources = p.children(app);
        ASSERT_FALSE(sources.empty());
        XmPrjTreeSetNode(p.window->w.tree, sources[0]->treeItem);
        p.window->w.currentView = p.window->w.tree;
        int rcColumns = -1;
        {
            PrjDeskDriver drive(xjtTopLevel, "Create new node(s) for `app'",
                                {[](Widget dlg) {
                                     Widget name = prjWidgetsNamed(dlg, "name").at(0);
                                     prjFocusText(name);
                                     prjTypeText(name, "div.c");
                                 },
                                 [&rcColumns](Widget dlg) {
                                     // The table's revision-control and header columns.
                                     rcColumns = 0;
                                     for (Widget w : prjWidgetsNamed(dlg, "flagTitle")) {
                                         std::string title = tvtLabelText(w);
                                         if (XtIsManaged(w) && (title.find("Revision") != std::string::npos ||
                                                                title.find("RC") != std::string::npos))
                                             rcColumns++;
                                     }
                                     tvtClickWidget(prjDeskButton(dlg, 0));
                                 }});
            EXPECT_EQ(PrjAddSourcesCommand(nullptr, p.window, nullptr), 1);
        }
        EXPECT_EQ(rcColumns, 0);
        EXPECT_EQ(run("cd '" + p.dir + "' && find . -name 'div.c*' -o -name RCS"), "./div.c\n");
        EXPECT_EQ(access((p.dir + "/div.c").c_str(), W_OK), 0) << "writable";
        NodeItem *added = p.find("div.c");
        ASSERT_TRUE(added);
        EXPECT_FALSE(PrjNodeGetRcInfo(added));
        EXPECT_FALSE(added->flags & PRJ_NODE_RC);
    }
}
