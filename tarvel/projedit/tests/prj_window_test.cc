// The project window over a real project: the record's checks and release,
// the dependency tree with its node items, view areas and views, menus and
// popups with their sensitivity, recent make targets, the status line, the
// busy state, the bars, the visibility and the state taken from the
// widgets.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>

#include <cstdio>
#include <dirent.h>
#include <functional>
#include <sys/stat.h>
#include <utime.h>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prjview.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "log.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_writer.h"
#include "xtest_support.h"
#include "prj_window_fixture.h"
#include "toolkit/init.h"
#include "widgets/FileSD.h"
#include "widgets/Folder.h"
#include "base/paths.h"
#include "widgets/ComboBox.h"
#include "toolkit/paned.h"
#include "toolkit/winreg.h"
#include "widgets/PanedP.h"

// The AddressSanitizer runtime looks this function up by its plain C name when the process starts,
// hence the C linkage. With strict_memcmp off, the check of a memcmp call stops at the first
// differing byte instead of covering the full length given. Without the sanitizer nothing calls
// it.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

// A file that can't be opened gives an empty string, not an error. A test that searches the text
// then fails on the search and prints nothing for the text, so an empty printout points to a
// missing file.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using prjtest::firstButton;
using prjtest::pumpUntil;
using prjtest::runWorkProcs;

// A copy of the demo project in a scratch directory, opened in a project
// window that is shown.
struct DemoWindow : prjtest::OpenedProject {
    DemoWindow() : OpenedProject("demo") {}
    // Opening is a step apart from construction because the scratch directory exists before the
    // window does. Tests use the gap to copy a saved state file into dir and then call open()
    // without a state text, so that the copied file is what the window starts from.
    void open(const char *state = nullptr) { OpenedProject::open("demo.mak", state); }
};

} // namespace


namespace {

// Motif hands out a copy of the label string and XmStringGetLtoR allocates the text, so both are
// freed here. A label without text in the default tag gives an empty string.
std::string labelOf(Widget w)
{
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, nullptr);
    char *text = nullptr;
    XmStringGetLtoR(s, XmFONTLIST_DEFAULT_TAG, &text);
    XmStringFree(s);
    std::string out = text ? text : "";
    XtFree(text);
    return out;
}

// The view areas of a window, in pane order.
std::vector<Widget> viewAreas(ProjectWindow *w)
{
    WidgetList panes = nullptr;
    // The array of panes belongs to the caller and is freed below. A negative count is taken as
    // zero, so the vector is then built from an empty range.
    int n = XjtGetPanedWindowPanes(w->w.viewsPane, &panes, True);
    std::vector<Widget> out(panes, panes + (n > 0 ? n : 0));
    XtFree(reinterpret_cast<char *>(panes));
    return out;
}

// Labels of a disk view's file pane (icon representations).
std::vector<std::string> diskLabels(Widget disk)
{
    Widget pane = nullptr;
    XtVaGetValues(disk, XmNfileDesk, &pane, nullptr);
    std::vector<std::string> out;
    char **labels = nullptr;
    // Without a file pane the count stays 0 and labels stays null. The loop is then skipped,
    // XtFree accepts the null, and the caller gets an empty list.
    int n = pane ? XmPrjDeskGetLabelList(pane, &labels) : 0;
    for (int i = 0; i < n; i++)
        out.push_back(labels[i] ? labels[i] : "");
    XtFree(reinterpret_cast<char *>(labels));
    return out;
}

std::string statusText(ProjectWindow *w)
{
    // The help text comes back as a string the caller must free. It is copied first, and a status
    // line without text reads as "".
    char *text = XjtGetShortHelp(w->w.statusLine);
    std::string out = text ? text : "";
    XtFree(text);
    return out;
}

// Labels of the recent-target buttons of the File menu.
std::vector<std::string> recentLabels(ProjectWindow *w)
{
    std::vector<std::string> out;
    WidgetList children = nullptr;
    Cardinal count = 0;
    // XmNchildren gives the menu's own child array, not a copy. It must not be freed, and it is
    // good only until the menu gains or loses a child.
    XtVaGetValues(w->w.fileMenu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    // Xt destroys a widget in two phases, so a button just removed can still stand in the child
    // array. Skipping those marked being_destroyed makes the list show what the user will see.
    for (Cardinal i = 0; i < count; i++)
        if (!strcmp(XtName(children[i]), "recentTarget") && !children[i]->core.being_destroyed)
            out.push_back(labelOf(children[i]));
    return out;
}

void setOption(ProjectWindow *w, const char *key, bool on)
{
    // The option is passed by address as a single byte, so the bool is first turned into an
    // unsigned char holding 0 or 1.
    unsigned char state = on;
    IDECfgSetValue(w->options, key, &state);
}

} // namespace

// Reads the question into TEXTS and answers No.
std::function<void(Widget)> answerNo(std::vector<TvtShown> &texts)
{
    // The returned procedure keeps a reference to texts, so the vector must outlive the dialog
    // answer it is given to. Declaring the vector first in the test is enough.
    return [&texts](Widget d) {
        tvtCollect(d, texts);
        std::vector<Widget> buttons;
        tvtButtons(d, buttons);
        // The index below relies on the order Yes, No. The count is checked first because a box
        // with a single button would make buttons[1] read past the end. ASSERT_EQ leaves by a
        // plain return, which works here because the procedure returns void.
        ASSERT_EQ(buttons.size(), 2u);
        tvtClickWidget(buttons[1]);
    };
}

// ---- the record --------------------------------------------------------------

TEST(ProjectRecord, WrongRecordsFailTheCheckAndAskBeforeAborting)
{
    tvtApp();
    // The procedure that shows questions is one global for the whole test program. It is kept here
    // and put back at the end, so that the tests after this one find it as it was.
    PrjConditProc shown = prjConditProc;
    prjConditProc = firstButton;
    // mkdtemp writes the made-up name into its argument, so the template has to be a writable
    // array and not a string literal.
    char tmpl[] = "/tmp/prjrec.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    ProjectWindow *w = PrjNewWindowRecord(xjtTopLevel, False, (dir + "/r.mak").c_str(), nullptr, nullptr, nullptr,
                                          nullptr);
    ASSERT_TRUE(w);
    // An empty model on the stack whose self pointer names itself is enough to satisfy the record
    // check. The record merely borrows it, which is why both pointers are cleared again before the
    // record is freed.
    PdbProject model{};
    model.self = &model;
    w->model = w->modelCheck = &model;
    EXPECT_TRUE(PrjCheckWindowRecord(w, False));
    PdbProject other{};
    other.self = &other;
    // Each case breaks a single rule of the record and then mends it. The check must fail in
    // between and pass afterwards, so a failure can be put down to that one field. In the second
    // case model still names the good model while modelCheck names the other one.
    struct Case {
        const char *what;
        std::function<void()> spoil, mend;
    } cases[] = {
        {"self elsewhere", [&] { w->self = nullptr; }, [&] { w->self = w; }},
        {"model copy differs", [&] { w->modelCheck = &other; }, [&] { w->modelCheck = &model; }},
        {"model's first word", [&] { model.self = &other; }, [&] { model.self = &model; }},
    };
    for (const Case &c : cases) {
        c.spoil();
        EXPECT_FALSE(PrjCheckWindowRecord(w, False)) << c.what;
        c.mend();
        EXPECT_TRUE(PrjCheckWindowRecord(w, False)) << c.what;
    }
    // A null record is a failed check, not a crash. With False as second argument the check just
    // returns its result; with True, as below, it also asks the user.
    EXPECT_FALSE(PrjCheckWindowRecord(nullptr, False));

    // Asked: the real question, answered No, leaves the process running.
    prjConditProc = shown;
    std::vector<TvtShown> texts;
    // The answering object has to exist before the check is called, because the dialog opens and
    // is answered inside that call. done() tells afterwards whether a dialog was really met.
    TvtDialogAnswer answer(answerNo(texts));
    EXPECT_FALSE(PrjCheckWindowRecord(nullptr, True));
    EXPECT_TRUE(answer.done());
    std::string text;
    // The pieces of text found in the dialog are joined before the search, so it doesn't matter
    // which of them holds which part of the message.
    for (auto &t : texts)
        text += t.text;
    EXPECT_NE(text.find("Internal ERROR! Invalid project record!"), std::string::npos) << text;
    EXPECT_NE(text.find("Abort program?"), std::string::npos) << text;

    NodeItem node{};
    // Tag and window are filled in properly, which leaves the null self pointer as the one thing
    // wrong. Setting self further down is then enough to make the same record pass.
    node.tag = 2;
    node.window = w;
    std::vector<TvtShown> nodeTexts;
    TvtDialogAnswer nodeAnswer(answerNo(nodeTexts));
    EXPECT_FALSE(PrjCheckNodeRecord(&node, True)) << "a node whose self pointer is wrong";
    ASSERT_FALSE(nodeTexts.empty());
    EXPECT_NE(nodeTexts[0].text.find("Internal ERROR! Invalid node record!"), std::string::npos);
    node.self = &node;
    EXPECT_TRUE(PrjCheckNodeRecord(&node, False));
    prjConditProc = firstButton;

    // The model lives on this function's stack and is not the record's to release, so the record
    // lets go of it before it is freed.
    w->model = w->modelCheck = nullptr;
    PrjFreeWindowRecord(w);
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
    prjConditProc = shown;
}

TEST(ProjectRecord, NewProjectFileAndTwoStepRelease)
{
    tvtApp();
    std::vector<std::string> messages;
    // The question procedure is a plain function pointer, so the lambda can't capture anything. It
    // reaches the local list through this static pointer instead.
    static std::vector<std::string> *seen;
    seen = &messages;
    prjConditProc = [](Widget, const char *, int, const char *text) {
        seen->push_back(text);
        return 1;
    };
    char tmpl[] = "/tmp/prjrec.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string file = dir + "/fresh.mak";
    ProjectWindow *w = PrjNewWindowRecord(xjtTopLevel, True, file.c_str(), XtNewString("Ann"), nullptr, nullptr,
                                          nullptr);
    ASSERT_TRUE(w);
    // Masking with both bits and comparing with both requires the two to be set together. A plain
    // test of the masked value would pass with just one of them.
    EXPECT_EQ(w->state & (PRJ_NEW | PRJ_CHANGED), PRJ_NEW | PRJ_CHANGED);
    // The name is the file name without directory and extension, so /tmp/prjrec.XXXXXX/fresh.mak
    // gives "fresh", while stableRoot keeps the directory part.
    EXPECT_STREQ(w->name, "fresh");
    EXPECT_EQ(std::string(w->stableRoot), dir);
    EXPECT_EQ(w->editorOpenMode, 1);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The file mode mask can't be read without being set, so it is set to 0 and put back at once.
    // With a mask of 022 the new file's expected mode is 0660 & ~022 = 0640.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0660u & ~mask);

    // A second new project over the same file: refused, reported, NULL.
    EXPECT_FALSE(PrjNewWindowRecord(xjtTopLevel, True, file.c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_EQ(messages.size(), 1u);
    // rfind with start position 0 can match at the very beginning alone, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(messages[0].rfind("Can't create project file.\n", 0), 0u) << messages[0];

    // The options the include collection reads.
    EXPECT_EQ(PrjCollectIncludesWhen(w), 0);
    for (const char *key : {"-po", "-co", "-sf", "-wc"})
        setOption(w, key, true);
    // Each option adds one bit of its own, and the four together give 15. Clearing "-co" below
    // leaves 13, so that option stands for the bit of value 2.
    EXPECT_EQ(PrjCollectIncludesWhen(w), 15);
    setOption(w, "-co", false);
    EXPECT_EQ(PrjCollectIncludesWhen(w), 13);

    // Released now, freed one main-loop turn later: the temporary log file
    // of revision-control output goes with the record.
    std::string log = dir + "/rc.log";
    // The record takes over both the name and the open stream: the test neither closes the one nor
    // frees the other. The file's disappearance is later used as the sign that the record was
    // really freed.
    w->rcLogFileName = strdup(log.c_str());
    w->rcLogFile = fopen(log.c_str(), "w");
    // Release makes the record invalid at once but leaves its memory in place until a work
    // procedure runs. That is why the check on the next line may still look at w. After
    // runWorkProcs() the pointer must not be used.
    PrjReleaseWindowRecord(xjtTopLevel, w);
    EXPECT_FALSE(PrjCheckWindowRecord(w, False));
    EXPECT_EQ(access(log.c_str(), F_OK), 0) << "nothing is freed while callbacks may still run";
    runWorkProcs();
    EXPECT_NE(access(log.c_str(), F_OK), 0);
    std::string command = "rm -rf '" + dir + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

// ---- the window ----------------------------------------------------------------

TEST(ProjectWindowTree, ItemsFollowTheModelWithPathsIconsAndStatusText)
{
    DemoWindow demo;
    demo.open("[Project Options]\n1 = -sb\n");
    ProjectWindow *w = demo.window;
    ASSERT_TRUE(w->rootNode);
    // The root's children come in the order of the project file, with the folder of includes after
    // them. The position paths and the unsorted order further down depend on this order.
    EXPECT_EQ(demo.labels(w->rootNode),
              (std::vector<std::string>{"OBJS", "app", "main.o", "util.o", "clean", "*** Includes ***"}));
    NodeItem *objs = demo.find("OBJS"), *util = demo.find("util.c"), *mainC = demo.find("main.c");
    ASSERT_TRUE(objs && util && mainC);
    EXPECT_EQ(objs->kind, PRJ_NODE_MACRO);
    EXPECT_STREQ(XmPrjTreeGetNameItem(w->w.tree, objs->treeItem), "OBJS");
    // Position paths given while the model loads.
    EXPECT_STREQ(w->rootNode->positionPath, "1.1");
    EXPECT_STREQ(objs->positionPath, "1.1.1");
    // util.o is the fourth child of the root, whose path is 1.1, and util.c is the first child of
    // util.o. That gives 1.1, then 1.1.4, then 1.1.4.1.
    EXPECT_STREQ(util->positionPath, "1.1.4.1");
    char path[PRJ_PATH_MAX];
    EXPECT_STREQ(PrjNodeTreePath(util, path), "/util.o/util.c");
    EXPECT_STREQ(PrjNodeTreePath(w->rootNode, path), "/");
    // A node outside the project, labelled with its absolute path.
    char *kept = util->label;
    // The label is swapped for a literal for the length of one check. The real pointer goes back
    // right after it, because the literal must not be left where the node's own string belongs.
    util->label = const_cast<char *>("/tmp/elsewhere/util.c");
    EXPECT_STREQ(PrjNodeTreePath(util, path), "/util.o/tmp/elsewhere/util.c");
    util->label = kept;
    // A name with bytes that are no character shows them as \xHH, as the
    // search window and the file selection show them; the label keeps them.
    NodeItem *bad = PrjInsertFileNode(w->w.tree, w->rootNode, util->modelId, "bad\xFF\xFEname.c", util->path,
                                      util->fileType);
    ASSERT_TRUE(bad);
    // In the argument above, \xFE ends before the n, because n is no hexadecimal digit, so the
    // name holds exactly two odd bytes. The expected text has doubled backslashes and so contains
    // the visible characters \xFF\xFE.
    EXPECT_STREQ(XmPrjTreeGetNameItem(w->w.tree, bad->treeItem), "bad\\xFF\\xFEname.c");
    EXPECT_STREQ(bad->label, "bad\xFF\xFEname.c");
    EXPECT_EQ(demo.find("bad\xFF\xFEname.c"), bad);
    // Deleting the tree item takes the node with it, as the failing search below shows. The
    // pointer bad may afterwards be compared but not followed.
    XmPrjTreeDeleteItem(w->w.tree, bad->treeItem);
    EXPECT_EQ(demo.find("bad\xFF\xFEname.c"), nullptr);
    NodeItem *app = demo.find("app");
    ASSERT_TRUE(app);
    kept = app->label;
    app->label = const_cast<char *>("/tmp/elsewhere/app");
    // The target hangs directly under the root, and the root's own path "/" is not put in front of
    // the absolute label. The result has a single leading slash, whereas util.c above keeps the
    // "/util.o" of its parent.
    EXPECT_STREQ(PrjNodeTreePath(app, path), "/tmp/elsewhere/app");
    app->label = kept;
    char *position = PrjNodePositionPath(util);
    EXPECT_STREQ(position, "1.1.4.1");
    XtFree(position);
    String charset = nullptr;
    XmPrjTreeGetItemCharSet(w->w.tree, w->rootNode->treeItem, &charset);
    EXPECT_STREQ(charset, "BOLD_ITALIC");
    EXPECT_TRUE(w->includesNode);

    // The status line describes the node.
    struct Case {
        NodeItem *node;
        const char *text;
    } cases[] = {{objs, "/OBJS  (Macro)"}, {w->rootNode, "/  (Virtual folder)"}, {mainC, "/main.o/main.c  (c)"}};
    for (const Case &c : cases) {
        PrjShowNodeInfo(c.node, True);
        EXPECT_EQ(statusText(w), c.text);
    }
    // A file under revision control says who holds it: the locker, else
    // the user of the program; a file nobody holds says nothing more.
    std::string me = xjtUSER ? xjtUSER : "";
    // A line gives what revision control knows and the words expected for it. The locked bit with
    // a name shows that name, and without a name the user. No bit but a recorded digest counts as
    // edited by the user. A locker's name without the locked bit, as in the last line, adds
    // nothing.
    struct RcCase {
        unsigned status;
        const char *locker;
        Boolean checkedOut;
        std::string held;
    } rcCases[] = {
        {PRJ_RC_LOCKED, "joe", False, " (locked by joe)"},
        {PRJ_RC_LOCKED | PRJ_RC_EDITED, nullptr, True, " (locked by " + me + ")"},
        {PRJ_RC_EDITED, nullptr, False, " (edited by " + me + ")"},
        {0, nullptr, True, " (edited by " + me + ")"},
        {0, "joe", False, ""},
    };
    for (const RcCase &c : rcCases) {
        // Record and locker name are allocated through Xt and handed to the node, which takes them
        // over. The test doesn't free them, and a record on the stack would not do here.
        auto *info = reinterpret_cast<NodeRcInfo *>(XtCalloc(1, sizeof(NodeRcInfo)));
        info->status = c.status;
        info->locker = c.locker ? XtNewString(c.locker) : nullptr;
        info->digestRecorded = c.checkedOut;
        PrjNodeSetRcInfo(mainC, nullptr); // a recorded digest would pass on
        PrjNodeSetRcInfo(mainC, info);
        PrjShowNodeInfo(mainC, True);
        EXPECT_EQ(statusText(w), "/main.o/main.c  (c)" + c.held) << c.status;
    }
    PrjNodeSetRcInfo(mainC, nullptr);

    // Small icons and back: icons, fonts and the View menu's label follow.
    Widget icons = PrjFindMenuItem(w->w.viewMenu, "Icons");
    // The item is looked up by its fixed name "Icons", while its label names the size a click
    // would switch to. Large icons are showing, so it reads "Small Icons".
    EXPECT_EQ(labelOf(icons), "Small Icons");
    PrjToggleIconSize(w);
    XjtIcon *icon = nullptr, *mark = nullptr, *open = nullptr, *closed = nullptr;
    XmPrjTreeGetItemAttributes(w->w.tree, mainC->treeItem, &icon, &mark, &open, &closed);
    EXPECT_EQ(icon, PrjNodeIcon(mainC, 1));
    EXPECT_EQ(labelOf(icons), "Large Icons");
    PrjToggleIconSize(w);
    XmPrjTreeGetItemAttributes(w->w.tree, mainC->treeItem, &icon, &mark, &open, &closed);
    EXPECT_EQ(icon, PrjNodeIcon(mainC, 0));
    // If both sizes shared one icon, the two comparisons above would pass without any switch
    // having happened. This line rules that out.
    EXPECT_NE(PrjNodeIcon(mainC, 0), PrjNodeIcon(mainC, 1));
    EXPECT_EQ(labelOf(icons), "Small Icons");

    // Sorting by name, descending; unsorted gives the project's order back
    // whatever the direction.
    w->view->treeSortKind = 1;
    w->view->treeSortDescending = 1;
    // The order expected next follows character codes: small letters come after capitals, so in
    // descending order "OBJS" stands behind "app". The folder of includes ends up last here too.
    PrjSortTree(w, nullptr);
    EXPECT_EQ(demo.labels(w->rootNode),
              (std::vector<std::string>{"util.o", "main.o", "clean", "app", "OBJS", "*** Includes ***"}));
    w->view->treeSortKind = 0;
    // The descending flag is still set at this point. The project's order must come back all the
    // same, because the direction has no meaning without a sort kind.
    PrjSortTree(w, nullptr);
    EXPECT_EQ(demo.labels(w->rootNode),
              (std::vector<std::string>{"OBJS", "app", "main.o", "util.o", "clean", "*** Includes ***"}));
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_tree");
}

// The disk view follows the disk: a folder removed from outside leaves the
// listing, the shown folder removed gives way to its parent with a word in
// the status line, and a typed path that is no folder says so.
TEST(ProjectWindowViews, DiskViewFollowsFoldersRemovedFromOutside)
{
    DemoWindow demo;
    demo.open("[Project Options]\n1 = -tb -sb -db\n");
    ProjectWindow *w = demo.window;
    // The new area is appended, so it is the last one in the list read below. The event loop gets
    // a turn before that, to let the new pane be laid out.
    PrjAddViewArea(w);
    TvtPump(tvtApp(), 100);
    Widget area = viewAreas(w).back();
    // Page 3 is the disk page. The disk view is made when its page is first shown, so asking for
    // the view before this would give null.
    XmFolderSetActivePage(area, XmFolderGetFolderIdByPageNumber(area, 3), True);
    TvtPump(tvtApp(), 100);
    Widget disk = PrjFindDiskView(area);
    ASSERT_TRUE(disk);
    Widget combo = XtNameToWidget(disk, "*diskDirectory");
    ASSERT_TRUE(combo);
    // (the watch looks once a second; a busy machine gets long)
    auto waitFor = [](const std::function<bool()> &cond) {
        // The deadline uses the steady clock, which a change of the system time doesn't move. The
        // condition is asked once more on return, so a change in the last turn of the loop still
        // counts.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!cond() && std::chrono::steady_clock::now() < end)
            TvtPump(tvtApp(), 50);
        return cond();
    };
    std::string top = demo.dir + "/outside", shown = top + "/shown";
    // mkdir makes one level at a time, so the list names parents before their children: first top,
    // then shown, then the two folders inside it.
    for (const std::string &d : {top, shown, shown + "/kept", shown + "/gone"})
        mkdir(d.c_str(), 0755);
    // The stream is a temporary that closes at the end of the statement. The file is therefore
    // complete on disk before the view is told to read the folder.
    std::ofstream(shown + "/a.c") << "int a;\n";
    PrjDiskViewShow(disk, shown.c_str());
    // The way up comes first, then the folders by name, then the files. The expected lists in this
    // test keep that order.
    std::vector<std::string> all = {"..", "gone", "kept", "a.c"};
    EXPECT_TRUE(waitFor([&] { return diskLabels(disk) == all; })) << ::testing::PrintToString(diskLabels(disk));
    Widget tree = nullptr;
    XtVaGetValues(disk, XmNdirectoryTree, &tree, nullptr);
    ASSERT_TRUE(tree);
    // The search covers the direct children of the folder selected in the directory tree, which is
    // the one being shown. With no selection the answer is false.
    auto treeHas = [&](const char *name) {
        t_node *current = XmPrjTreeGetSelectedItem(tree);
        return current && XmPrjTreeFindItemOneLevel(tree, current, name) != nullptr;
    };
    EXPECT_TRUE(treeHas("gone"));

    rmdir((shown + "/gone").c_str());
    std::vector<std::string> left = {"..", "kept", "a.c"};
    EXPECT_TRUE(waitFor([&] { return diskLabels(disk) == left; })) << ::testing::PrintToString(diskLabels(disk));
    // The directory tree is waited for separately, because the file pane being up to date doesn't
    // prove that the tree has followed.
    EXPECT_TRUE(waitFor([&] { return !treeHas("gone"); }));
    EXPECT_TRUE(treeHas("kept"));

    // With the shown folder gone, the view moves to top. Nothing else was ever put there, so the
    // listing shrinks to the way up alone.
    std::system(("rm -rf '" + shown + "'").c_str());
    EXPECT_TRUE(waitFor([&] { return diskLabels(disk) == std::vector<std::string>{".."}; }))
        << ::testing::PrintToString(diskLabels(disk));
    EXPECT_EQ(statusText(w), "The folder " + shown + " no longer exists.");

    // A typed path that is no folder: the view stays, the status line says why.
    XmTextSetString(XjtComboBoxGetText(combo), const_cast<char *>((top + "/missing").c_str()));
    // This record, passed to the activate callbacks, takes the place of pressing Return in the
    // field. There is no real event behind it, so the event member is null.
    XjtComboBoxCallbackStruct typed{XmCR_ACTIVATE, nullptr, nullptr, 0};
    XtCallCallbacks(combo, XmNactivateCallback, &typed);
    // Nothing is waited for here: the complaint has to be on the status line when the callback
    // returns. The listing checked next must be the one from before.
    EXPECT_EQ(statusText(w), "No such folder: " + top + "/missing");
    EXPECT_EQ(diskLabels(disk), std::vector<std::string>{".."});
    // A good path typed next: the folder shows and the complaint goes.
    std::ofstream(top + "/t.c") << "int t;\n";
    XmTextSetString(XjtComboBoxGetText(combo), const_cast<char *>(top.c_str()));
    XtCallCallbacks(combo, XmNactivateCallback, &typed);
    EXPECT_TRUE(waitFor([&] { return diskLabels(disk) == std::vector<std::string>{"..", "t.c"}; }))
        << ::testing::PrintToString(diskLabels(disk));
    EXPECT_EQ(statusText(w), "Ready");
}

TEST(ProjectWindowViews, AreasMakeTheirViewsWhenFirstShown)
{
    DemoWindow demo;
    demo.open("[Project Options]\n1 = -tb -sb -db\n");
    ProjectWindow *w = demo.window;
    ASSERT_EQ(XjtGetPanedWindowPanesCount(w->w.viewsPane, True), 1);
    unsigned char orientation = 0;
    XtVaGetValues(w->w.viewsPane, XmNorientation, &orientation, nullptr);
    EXPECT_EQ(orientation, XmVERTICAL) << "no state file: stacked view areas";
    PrjAddViewArea(w);
    TvtPump(tvtApp(), 100);
    WidgetList panes = nullptr;
    ASSERT_EQ(XjtGetPanedWindowPanes(w->w.viewsPane, &panes, True), 2);
    Widget second = panes[1];
    XtFree(reinterpret_cast<char *>(panes));
    EXPECT_FALSE(PrjFindDiskView(second)) << "the disk view waits for its page";
    // The counter is global and also counts views made earlier in the program, so what is compared
    // is its growth from this value, not its absolute number.
    int made = prjViewsCreatedWithBusyCursor;
    XmFolderSetActivePage(second, XmFolderGetFolderIdByPageNumber(second, 3), True);
    TvtPump(tvtApp(), 100);
    Widget disk = PrjFindDiskView(second);
    ASSERT_TRUE(disk);
    EXPECT_TRUE(XtIsSubclass(disk, xmFileSelectionDeskWidgetClass));
    EXPECT_EQ(prjViewsCreatedWithBusyCursor, made + 1);
    XmFolderSetActivePage(second, XmFolderGetFolderIdByPageNumber(second, 1), True);
    XmFolderSetActivePage(second, XmFolderGetFolderIdByPageNumber(second, 3), True);
    TvtPump(tvtApp(), 50);
    EXPECT_EQ(prjViewsCreatedWithBusyCursor, made + 1) << "a view is made once";
    Widget combo = XtNameToWidget(disk, "*diskDirectory");
    Widget count = XtNameToWidget(disk, "*diskCount");
    ASSERT_TRUE(combo && count);
    auto comboText = [&] {
        char *t = XmTextGetString(XjtComboBoxGetText(combo));
        std::string s = t;
        XtFree(t);
        return s;
    };
    // The desk reads the project directory: the combo box names it, the
    // label counts the entries and the way up.
    EXPECT_TRUE(pumpUntil([&] { return labelOf(count) != " Scanning..."; }));
    // The project's own directory is shown under the short name "Project/" instead of its path.
    // Other folders, such as the fixture below, show their full path.
    EXPECT_EQ(comboText(), "Project/");
    int entries = 0;
    if (DIR *d = opendir(demo.dir.c_str())) {
        // "." and ".." are left out of this count, while hidden files are included. The view lists
        // the way up as a node of its own, hence the added one: a directory with five entries
        // reads "6 node(s)".
        while (struct dirent *e = readdir(d))
            entries += strcmp(e->d_name, ".") && strcmp(e->d_name, "..");
        closedir(d);
    }
    EXPECT_EQ(labelOf(count), std::to_string(entries + 1) + " node(s)");

    // A fixture directory through the desk: its entries in the file pane,
    // its path in the combo box.
    std::string fixture = TARVEL_TEST_SOURCE_DIR "/fixtures/disk";
    PrjDiskViewShow(disk, fixture.c_str());
    EXPECT_TRUE(pumpUntil([&] { return comboText() == fixture; })) << comboText();
    EXPECT_EQ(diskLabels(disk), (std::vector<std::string>{"..", "sub", "a.c", "b.h"}));
    EXPECT_EQ(labelOf(count), "4 node(s)");

    // The filter dialog of the View menu: a pattern typed into its combo
    // box filters the view.
    w->w.currentView = disk;
    // The dialog filters whichever disk view is current, so currentView has to be set before the
    // menu item is called.
    XtCallCallbacks(PrjFindMenuItem(w->w.viewMenu, "Disk Filter"), XmNactivateCallback, nullptr);
    TvtPump(tvtApp(), 200);
    Widget dialog = w->w.diskFilterDialog;
    ASSERT_TRUE(dialog && XtIsManaged(dialog));
    Widget cb = XtNameToWidget(dialog, "*cb");
    ASSERT_TRUE(cb);
    Widget filterText = XjtComboBoxGetText(cb);
    // The action is run directly on the text field, in place of the key or click that would
    // trigger it. Afterwards the field must accept typing.
    XtCallActionProc(filterText, "ActivateFilter", nullptr, nullptr, 0);
    EXPECT_TRUE(XmTextGetEditable(filterText));
    XmTextSetString(filterText, const_cast<char *>("*.c"));
    XjtComboBoxCallbackStruct typed{XmCR_ACTIVATE, nullptr, nullptr, 0};
    XtCallCallbacks(cb, XmNselectionCallback, &typed);
    // The pattern "*.c" drops b.h but lets folders through, so three nodes remain: the way up, sub
    // and a.c.
    EXPECT_TRUE(pumpUntil([&] { return labelOf(count) == "3 node(s)"; })) << labelOf(count);
    EXPECT_EQ(diskLabels(disk), (std::vector<std::string>{"..", "sub", "a.c"}));
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(XtParent(dialog)), "projedit_disk_filter");
    std::vector<Widget> dialogButtons;
    tvtButtons(XtNameToWidget(dialog, "*xjtActionArea"), dialogButtons, "");
    ASSERT_EQ(dialogButtons.size(), 2u);
    EXPECT_EQ(labelOf(dialogButtons[0]), "Close");
    XtCallCallbacks(dialogButtons[0], XmNactivateCallback, nullptr);
    EXPECT_FALSE(XtIsManaged(dialog)) << "Close keeps the dialog for the next time";

    // The user's home directory shows as "Home/".
    std::string home = demo.dir + "/home";
    mkdir(home.c_str(), 0755);
    // The program's idea of the home directory is pointed at a scratch folder. The new value
    // points into a local string, so the old pointer has to be back before this test ends.
    char *oldHome = xjtHOME;
    xjtHOME = const_cast<char *>(home.c_str());
    PrjDiskViewShow(disk, (home + "/").c_str());
    EXPECT_TRUE(pumpUntil([&] { return comboText() == "Home/"; })) << comboText();
    // The scratch home is an empty folder, so the single node counted is the way up.
    EXPECT_EQ(labelOf(count), "1 node(s)");
    xjtHOME = oldHome;
    PrjDiskViewShow(disk, fixture.c_str());
    EXPECT_TRUE(pumpUntil([&] { return comboText() == fixture; }));

    // The disk items of the View menu act on the current disk view.
    w->w.currentView = disk;
    auto activate = [&](Widget menu, const char *label) {
        Widget item = PrjFindMenuItem(menu, label);
        ASSERT_TRUE(item) << label;
        XtCallCallbacks(item, XmNactivateCallback, nullptr);
        TvtPump(tvtApp(), 100);
    };
    activate(w->w.viewMenu, "Disk Info Mode");
    EXPECT_EQ(XmFileSelectionDeskGetRepresentation(disk), XmREPRESENTATION_DETAIL);
    // Every column of the detail listing shows: its share of the list's
    // width, the default layout being in hundredths.
    Widget list = nullptr;
    XtVaGetValues(disk, XmNfileDesk, &list, nullptr);
    ASSERT_TRUE(list && XtIsSubclass(list, xmPrjTreeWidgetClass));
    EXPECT_TRUE(pumpUntil([&] { return XmPrjTreeGetTitleItemWidth(list, 1) > 0; }));
    static const int shares[] = {30, 8, 9, 10, 16, 18, 10};
    // One unit is a hundredth of the list's width. In a list 500 pixels wide the unit is 5, and
    // the first column with its share of 30 must be at least 150 wide. A unit of at least 2, as
    // required next, keeps the test from passing on a list that was never laid out.
    int unit = list->core.width / 100;
    ASSERT_GT(unit, 1);
    // Columns are numbered from 1 but the array of shares from 0, hence the c - 1 below.
    for (int c = 1; c <= 7; c++) {
        XmPrjTreeColumnRec *column = FindColumn(list, c);
        ASSERT_TRUE(column);
        EXPECT_GE(column->width, shares[c - 1] * unit) << column->name;
        EXPECT_LT(column->x, int(list->core.width)) << column->name << " starts inside the list";
    }
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_disk_detail");
    // Calling the mapping callback by hand does what opening the menu would do. That is the moment
    // when the item's label is brought in line with the view.
    PrjMenuMapped(w->w.viewMenu, w, nullptr);
    EXPECT_EQ(labelOf(PrjFindMenuItem(w->w.viewMenu, "Disk Info Mode")), "Disk Brief Info");
    PrjSensitizeMenu(w->w.viewMenu, nullptr, nullptr);
    activate(w->w.viewMenu, "Disk Info Mode");
    EXPECT_EQ(XmFileSelectionDeskGetRepresentation(disk), XmREPRESENTATION_LARGE_ICONS);
    Widget dirTree = nullptr;
    XtVaGetValues(disk, XmNdirectoryTree, &dirTree, nullptr);
    // The paned window that holds the directory tree lies three parents above it. If the disk view
    // ever nests its widgets differently, this walk ends at another widget and the orientation
    // read below says nothing.
    Widget diskPanes = XtParent(XtParent(XtParent(dirTree)));
    unsigned char diskOrientation = 0;
    XtVaGetValues(diskPanes, XmNorientation, &diskOrientation, nullptr);
    EXPECT_EQ(diskOrientation, XmHORIZONTAL);
    activate(w->w.viewMenu, "Disk Panels Orientation");
    XtVaGetValues(diskPanes, XmNorientation, &diskOrientation, nullptr);
    EXPECT_EQ(diskOrientation, XmVERTICAL);

    // The disk popup over an entry: a transient node for it while posted;
    // "Update" finds a new file.
    Widget filePane = nullptr;
    XtVaGetValues(disk, XmNfileDesk, &filePane, nullptr);
    Position px = -1, py = -1;
    // The position of a.c isn't known, so the pane is probed on a grid of 4 pixels, starting 2 in
    // from the edge. Both loops stop as soon as px is set. A value still negative afterwards means
    // that no probe hit the entry.
    for (Position y = 2; y < filePane->core.height && px < 0; y += 4)
        for (Position x = 2; x < filePane->core.width && px < 0; x += 4) {
            Position dx = 0, dy = 0;
            XtTranslateCoords(filePane, x, y, &dx, &dy);
            Position ox = 0, oy = 0;
            XtTranslateCoords(disk, 0, 0, &ox, &oy);
            // The lookup takes positions relative to the whole disk view, not to the file pane.
            // Each probe is therefore turned into root coordinates, and the view's own origin is
            // subtracted.
            char *path = XmFileSelectionDeskGetItemByXY(disk, dx - ox, dy - oy, False, nullptr);
            if (path && std::string(path) == fixture + "/a.c")
                px = x, py = y;
            XtFree(path);
        }
    ASSERT_GE(px, 0) << "a.c is shown";
    // A hand-made press of button 3, given straight to the action instead of being sent through
    // the server. It carries the position both in the pane and on the root window, so both have to
    // be filled in.
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.display = XtDisplay(filePane);
    press.xbutton.window = XtWindow(filePane);
    press.xbutton.button = 3;
    press.xbutton.x = px;
    press.xbutton.y = py;
    Position rx = 0, ry = 0;
    XtTranslateCoords(filePane, px, py, &rx, &ry);
    press.xbutton.x_root = rx;
    press.xbutton.y_root = ry;
    XtCallActionProc(filePane, "PrjFileSDPopupMenu", &press, nullptr, 0);
    TvtPump(tvtApp(), 100);
    Widget diskPopup = w->w.diskPopup;
    ASSERT_TRUE(diskPopup && XtIsManaged(diskPopup));
    XtPointer data = nullptr;
    XtVaGetValues(diskPopup, XmNuserData, &data, nullptr);
    auto *entry = static_cast<NodeItem *>(data);
    ASSERT_TRUE(entry);
    // An entry of the disk view need not be part of the project, so the popup works on a node made
    // just for it. Its path is the full path of the entry.
    EXPECT_EQ(entry->kind, PRJ_NODE_TRANSIENT);
    EXPECT_EQ(std::string(entry->path), fixture + "/a.c");
    EXPECT_EQ(labelOf(PrjFindMenuItem(diskPopup, "Info Mode")), "Full Info");
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_disk_popup");
    XtUnmanageChild(diskPopup);
    TvtPump(tvtApp(), 100);
    // The transient node is freed in a work procedure, after the popup's callbacks have returned.
    // From here on entry must not be followed.
    runWorkProcs();
    data = nullptr;
    XtVaGetValues(diskPopup, XmNuserData, &data, nullptr);
    EXPECT_FALSE(data) << "the transient node goes after the popup";
    std::string scratch = demo.dir + "/scratch";
    mkdir(scratch.c_str(), 0755);
    PrjDiskViewShow(disk, scratch.c_str());
    EXPECT_TRUE(pumpUntil([&] { return labelOf(count) == "1 node(s)"; }));
    // The file is made behind the view's back, after the listing with just the way up has
    // appeared. The count can therefore reach 2 only when the folder is read again.
    std::ofstream(scratch + "/new.c") << "int n;\n";
    // The user data is cleared so that "Update" runs without an entry under the pointer and
    // concerns the folder as a whole.
    XtVaSetValues(diskPopup, XmNuserData, nullptr, nullptr);
    activate(diskPopup, "Update");
    EXPECT_TRUE(pumpUntil([&] { return labelOf(count) == "2 node(s)"; })) << labelOf(count);

    // The View menu follows the current view: a disk view in the second area.
    w->w.currentView = disk;
    PrjMenuMapped(w->w.viewMenu, w, nullptr);
    EXPECT_TRUE(XtIsSensitive(PrjFindMenuItem(w->w.viewMenu, "Remove Current View")));
    EXPECT_TRUE(XtIsSensitive(PrjFindMenuItem(w->w.viewMenu, "Change Orientation")));
    // Sorting belongs to the dependency tree, so it is off while a disk view is current. Further
    // down the tree becomes current and the same item is on.
    EXPECT_FALSE(XtIsSensitive(PrjFindMenuItem(w->w.viewMenu, "Sort")));
    EXPECT_EQ(labelOf(PrjFindMenuItem(w->w.viewMenu, "Disk Info Mode")), "Disk Full Info");
    EXPECT_TRUE(XtIsSensitive(PrjFindMenuItem(w->w.viewMenu, "Disk Panels Orientation")));
    EXPECT_TRUE(PrjMenuItemWanted(PrjFindMenuItem(w->w.viewMenu, "Disk Filter")));
    // The mother tree in the first area: sorting, no removal.
    w->w.currentView = w->w.tree;
    PrjMenuMapped(w->w.viewMenu, w, nullptr);
    EXPECT_FALSE(XtIsSensitive(PrjFindMenuItem(w->w.viewMenu, "Remove Current View")));
    EXPECT_TRUE(XtIsSensitive(PrjFindMenuItem(w->w.viewMenu, "Sort")));
    Widget unsort = PrjFindMenuItem(w->w.viewMenu, "Unsort");
    EXPECT_TRUE(XmToggleButtonGetState(unsort));
    EXPECT_FALSE(XtIsSensitive(PrjFindMenuItem(w->w.viewMenu, "Descending"))) << "no direction while unsorted";
    EXPECT_FALSE(XtIsSensitive(PrjFindMenuItem(w->w.viewMenu, "Unsplit Dependency Tree")));
    PrjSensitizeMenu(w->w.viewMenu, nullptr, nullptr);

    // Added areas share the height equally; the orientation change keeps
    // the shares across the width.
    std::vector<Widget> areas = viewAreas(w);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_NEAR(areas[0]->core.height, areas[1]->core.height, 2);
    // The second area has to begin below the last row of the first, so the two never overlap. With
    // the first at y 0 and 200 high, the second must start at 200 or more.
    EXPECT_GT(areas[1]->core.y, areas[0]->core.y + areas[0]->core.height - 1);
    PrjChangeViewsOrientation(w);
    TvtPump(tvtApp(), 200);
    EXPECT_NEAR(areas[0]->core.width, areas[1]->core.width, 20);
    EXPECT_EQ(areas[0]->core.height, areas[1]->core.height);
    EXPECT_GT(areas[1]->core.x, areas[0]->core.x + areas[0]->core.width - 1);
    XtVaGetValues(w->w.viewsPane, XmNorientation, &orientation, nullptr);
    EXPECT_EQ(orientation, XmHORIZONTAL);
    EXPECT_EQ(w->view->viewsOrientation, 2);
    EXPECT_TRUE(XtIsManaged(w->w.toolBar));
    EXPECT_TRUE(XtIsManaged(w->w.statusArea));
    EXPECT_TRUE(XtIsManaged(w->w.dropBar));
    TvtPump(tvtApp(), 200);
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_view_areas");

    // The bars follow the options.
    setOption(w, "-db", false);
    setOption(w, "-tb", false);
    // Changing the options alone doesn't touch the widgets; this call manages or unmanages the
    // bars. The option for the status line was left alone, so that area must still be there.
    PrjApplyBarOptions(w);
    EXPECT_FALSE(XtIsManaged(w->w.dropBar));
    EXPECT_FALSE(XtIsManaged(w->w.toolBar));
    EXPECT_TRUE(XtIsManaged(w->w.statusArea));
    unsigned char attachment = 0;
    XtVaGetValues(w->w.viewsPane, XmNrightAttachment, &attachment, nullptr);
    // With the bars gone, the panes are attached to the edges of the form itself. An attachment
    // left on an unmanaged bar would keep the old gap open.
    EXPECT_EQ(attachment, XmATTACH_FORM);
    XtVaGetValues(w->w.outerPane, XmNtopAttachment, &attachment, nullptr);
    EXPECT_EQ(attachment, XmATTACH_FORM);
}

namespace {
std::vector<std::string> warnings;
// The texts go into a list outside the function because the question procedure is a plain function
// pointer and can carry no data of its own. It returns a button number at once and shows no
// dialog.
int recordWarning(Widget, const char *, int, const char *text)
{
    warnings.push_back(text ? text : "");
    return 1;
}
} // namespace

TEST(ProjectWindowViews, SplitTreesShareTheTreePageWithItsSashes)
{
    DemoWindow demo;
    demo.open("[Project Options]\n1 = -sb\n");
    ProjectWindow *w = demo.window;
    // The tree's parent is its pane and the grandparent is the paned page. The later checks rely
    // on this nesting when they compare XtParent() of a tree with an entry of the pane list.
    Widget page = XtParent(XtParent(w->w.tree));
    ASSERT_TRUE(XtIsSubclass(page, xjtPanedWindowWidgetClass)) << XtClass(page)->core_class.class_name;
    // The list is read anew on each call, since splitting and unsplitting change it. An array
    // fetched earlier would not show the new panes.
    auto panes = [&] {
        WidgetList list = nullptr;
        int n = XjtGetPanedWindowPanes(page, &list, True);
        std::vector<Widget> out(list, list + std::max(n, 0));
        XtFree(reinterpret_cast<char *>(list));
        return out;
    };
    auto menu = [&](const char *label) {
        XtCallCallbacks(PrjFindMenuItem(w->w.viewMenu, label), XmNactivateCallback, nullptr);
        TvtPump(tvtApp(), 150);
    };
    NodeItem *utilC = demo.find("util.c");
    // A node is selected before the split because the clone is expected to show the same
    // selection. Both trees are compared through the same tree item.
    XmPrjTreeSetNode(w->w.tree, utilC->treeItem);
    w->w.currentView = w->w.tree;
    Dimension whole = XtParent(w->w.tree)->core.height;

    // Split: two halves of the old pane, the clone current and showing
    // the selected node; the limits are released for the sash.
    menu("Split Dependency Tree");
    std::vector<Widget> split = panes();
    ASSERT_EQ(split.size(), 2u);
    Widget clone = w->w.currentView;
    ASSERT_TRUE(clone && XtParent(clone) == split[1]);
    Widget mother = nullptr;
    XtVaGetValues(clone, XmNmother, &mother, nullptr);
    EXPECT_EQ(mother, w->w.tree);
    EXPECT_EQ(XmPrjTreeGetSelectedItem(clone), utilC->treeItem);
    // The split leaves 6 pixels between the halves, so an old pane of 406 pixels becomes two of
    // about 200. The tolerance covers rounding.
    EXPECT_NEAR(split[0]->core.height, (whole - 6) / 2, 4);
    EXPECT_NEAR(split[1]->core.height, split[0]->core.height, 2);
    // Limits this wide let the sash travel freely. Had the panes kept the fixed sizes used to
    // halve them, the drag below would move nothing.
    EXPECT_EQ(PANE(split[0]).max, 10000);
    EXPECT_EQ(PANE(split[1]).min, 1);

    // The toolkit's sash between them moves with the pointer.
    Widget sash = PANE(split[0]).sash;
    ASSERT_TRUE(sash && XtIsManaged(sash));
    Dimension upper = split[0]->core.height, lower = split[1]->core.height;
    // The sash may be wider than the page that shows it. Half of the smaller width is a point that
    // can really be grabbed with the pointer.
    int across = std::min(sash->core.width, page->core.width) / 2;
    // The drag goes 30 pixels up. What the upper pane loses the lower one gains, so two panes of
    // 200 become about 170 and 230.
    TvtDrag(tvtApp(), XtDisplay(sash), XtWindow(sash), across, sash->core.height / 2, 0, -30);
    TvtPump(tvtApp(), 100);
    EXPECT_NEAR(split[0]->core.height, upper - 30, 3);
    EXPECT_NEAR(split[1]->core.height, lower + 30, 3);
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_split_trees");

    // Splitting the current clone again and again halves it until it is
    // too small: then a warning and no new pane.
    warnings.clear();
    prjConditProc = recordWarning;
    size_t count = panes().size();
    // Each successful split makes the new clone current, so the next one halves that. The count
    // grows only as long as no warning has come, and the loop ends at the first warning. The bound
    // of 8 ends it if the warning never comes.
    for (int i = 0; i < 8 && warnings.empty(); i++) {
        menu("Split Dependency Tree");
        count = warnings.empty() ? count + 1 : count;
        EXPECT_EQ(panes().size(), count);
    }
    prjConditProc = firstButton;
    EXPECT_EQ(warnings, std::vector<std::string>{"Current view is too small to be split."});
    // Two panes exist before the loop. More than three at its end means that at least two further
    // splits worked before one was refused.
    EXPECT_GT(count, 3u);

    // Unsplit in a clone takes its pane; in the project tree her first
    // other pane; with one pane left nothing happens.
    Widget current = w->w.currentView;
    menu("Unsplit Dependency Tree");
    EXPECT_EQ(panes().size(), count - 1);
    // The pane taken away held the current view, so another tree must have become current.
    // Otherwise the next menu command would act on a widget that is being destroyed.
    EXPECT_NE(w->w.currentView, current);
    EXPECT_TRUE(XtIsSubclass(w->w.currentView, xmPrjTreeWidgetClass));
    // The project tree is made current each time, so each turn removes one of the other panes. The
    // ASSERT at the end of the body also keeps the loop from running forever if a pane fails to
    // go.
    while (panes().size() > 1) {
        size_t before = panes().size();
        w->w.currentView = w->w.tree;
        menu("Unsplit Dependency Tree");
        ASSERT_EQ(panes().size(), before - 1);
    }
    EXPECT_EQ(panes(), std::vector<Widget>{XtParent(w->w.tree)});
    menu("Unsplit Dependency Tree");
    EXPECT_EQ(panes().size(), 1u);
    TvtPump(tvtApp(), 200);
    EXPECT_NEAR(XtParent(w->w.tree)->core.height, whole, 2) << "the tree takes its page again";
}

// Every widget below W, the menus among its popups too.
void collectWithPopups(Widget w, std::vector<Widget> &out)
{
    if (!w || w->core.being_destroyed)
        return;
    out.push_back(w);
    for (Cardinal i = 0; i < w->core.num_popups; i++)
        collectWithPopups(w->core.popup_list[i], out);
    // Only composite widgets have a child array, so the cast is made behind this test. A menu
    // without children or a plain label simply ends the walk there.
    if (XtIsComposite(w)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < c->composite.num_children; i++)
            collectWithPopups(c->composite.children[i], out);
    }
}

// Alt and a menu title's underlined letter open that menu: no item's
// accelerator takes the key.
TEST(ProjectWindowMenus, NoAcceleratorTakesAMenuTitlesMnemonic)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    NodeItem *mainC = demo.find("main.c");
    ASSERT_TRUE(mainC && w->w.menuBar);
    // The revision-control menu is brought up to date for a real file first, so that the items it
    // offers for that file are there when the widgets are collected.
    PrjUpdateRcMenu(w, mainC);
    std::set<char> titles;
    WidgetList bar = nullptr;
    Cardinal count = 0;
    XtVaGetValues(w->w.menuBar, XmNchildren, &bar, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; i++) {
        KeySym m = NoSymbol;
        XtVaGetValues(bar[i], XmNmnemonic, &m, nullptr);
        // For ASCII characters the key symbol equals the character code, so it can be stored as a
        // char. No mnemonic reads as 0 and is skipped. Letters are kept in lower case, as the
        // comparison below expects them.
        if (m > 0 && m < 0x80)
            titles.insert((char)tolower((int)m));
    }
    EXPECT_TRUE(titles.count('a') && titles.count('v') && titles.count('r')) << "Actions, View, Revision-Control";
    std::vector<Widget> all;
    collectWithPopups(w->w.shell, all);
    size_t withAccelerator = 0;
    for (Widget item : all) {
        if (!XmIsPushButton(item) && !XmIsPushButtonGadget(item) && !XmIsToggleButton(item) &&
            !XmIsToggleButtonGadget(item))
            continue;
        char *accelerator = nullptr;
        XtVaGetValues(item, XmNaccelerator, &accelerator, nullptr);
        if (!accelerator || !*accelerator)
            continue;
        withAccelerator++;
        std::string a = accelerator;
        size_t key = a.find('>');
        // An accelerator such as "Alt<Key>a" has its '>' at index 7 and a length of 9, so it names
        // a single character. "Alt<Key>F4" is one longer and is left alone, as is a key that also
        // needs Ctrl or Shift.
        bool alt = a.find("Alt") != std::string::npos || a.find("Mod1") != std::string::npos;
        bool other = a.find("Ctrl") != std::string::npos || a.find("Shift") != std::string::npos;
        if (alt && !other && key != std::string::npos && a.size() == key + 2 &&
            titles.count((char)tolower((unsigned char)a[key + 1])))
            ADD_FAILURE() << XtName(item) << ": " << a << " takes a menu title's mnemonic";
    }
    // If the walk found no accelerators the loop would have nothing to complain about. This lower
    // bound makes sure that the menus were really looked at.
    EXPECT_GT(withAccelerator, 20u);
}

TEST(ProjectWindowMenus, SensitivityFollowsTheNodeAndPendingCommandsStayOff)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    NodeItem *objs = demo.find("OBJS"), *mainC = demo.find("main.c");
    ASSERT_TRUE(objs && mainC);
    Widget actions = w->w.actionsMenu;
    // A menu decides by the current view and the node selected in it. Both are set before the
    // mapping callback is called by hand.
    auto mapFor = [&](NodeItem *node) {
        XmPrjTreeSetNode(w->w.tree, node->treeItem);
        w->w.currentView = w->w.tree;
        PrjMenuMapped(actions, w, nullptr);
    };
    // The macro OBJS shows why the three are checked apart: it can be touched, but it has neither
    // a text to edit nor properties. The root allows none of the three and the file allows them
    // all.
    struct Case {
        const char *node;
        bool touch, editWanted, properties;
    } cases[] = {{"Root of 'demo'", false, false, false}, {"OBJS", true, false, false}, {"main.c", true, true, true}};
    for (const Case &c : cases) {
        mapFor(demo.find(c.node));
        EXPECT_EQ(XtIsSensitive(PrjFindMenuItem(actions, "Touch")), c.touch) << c.node;
        EXPECT_EQ(PrjMenuItemWanted(PrjFindMenuItem(actions, "Edit Text")), c.editWanted) << c.node;
        EXPECT_EQ(XtIsSensitive(PrjFindMenuItem(actions, "Edit Text")), c.editWanted) << c.node;
        EXPECT_EQ(XtIsSensitive(PrjFindMenuItem(actions, "Properties...")), c.properties) << c.node;
        // This does what unmapping the menu does. Each case thus starts from the neutral state and
        // not from what the node before it left behind.
        PrjSensitizeMenu(actions, nullptr, nullptr);
    }
    // After unmapping every item is sensitive again but the pending ones.
    EXPECT_TRUE(XtIsSensitive(PrjFindMenuItem(actions, "Touch")));
    WidgetList items = nullptr;
    Cardinal itemCount = 0;
    XtVaGetValues(actions, XmNchildren, &items, XmNnumChildren, &itemCount, nullptr);
    for (Cardinal i = 0; i < itemCount; i++) {
        // Separators, submenus and toggles are passed over. For a push button the rule is exact:
        // it is insensitive if and only if its command is pending.
        if (!XmIsPushButton(items[i]))
            continue;
        EXPECT_EQ(XtIsSensitive(items[i]), !PrjMenuItemPending(items[i])) << XtName(items[i]);
    }

    // The tree popup of a file node, posted from the tree.
    XmPrjTreeSetNode(w->w.tree, mainC->treeItem);
    // The action gets no event, so there is no pointer position to find a node by. The popup must
    // then belong to the selected node, which the user data confirms.
    XtCallActionProc(w->w.tree, "PrjPopupMenu", nullptr, nullptr, 0);
    TvtPump(tvtApp(), 100);
    Widget filePopup = nullptr, folderPopup = nullptr;
    ASSERT_TRUE(PrjViewPopups(w, w->w.tree, &filePopup, &folderPopup));
    XtPointer data = nullptr;
    XtVaGetValues(filePopup, XmNuserData, &data, nullptr);
    EXPECT_EQ(data, mainC);
    EXPECT_TRUE(XtIsManaged(filePopup));
    EXPECT_TRUE(XtIsSensitive(PrjFindMenuItem(filePopup, "Touch")));
    EXPECT_TRUE(XtIsSensitive(PrjFindMenuItem(filePopup, "Make Node")));
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_popup");
    XtUnmanageChild(filePopup);
    TvtPump(tvtApp(), 100);

    // Touch from the popup sets the file's time to now.
    struct stat before;
    std::string file = demo.dir + "/main.c";
    utime(file.c_str(), nullptr);
    // The file is set back to a time in January 1970. Any later modification time can then only
    // come from the Touch command, however quickly the test runs.
    struct utimbuf old = {1000000, 1000000};
    utime(file.c_str(), &old);
    // The popup's commands act on the node in its user data. It is set again here because the
    // popup has already been taken down.
    XtVaSetValues(filePopup, XmNuserData, mainC, nullptr);
    XtCallCallbacks(PrjFindMenuItem(filePopup, "Touch"), XmNactivateCallback, nullptr);
    TvtPump(tvtApp(), 100);
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    EXPECT_GT(before.st_mtime, 1000000);
}

TEST(ProjectWindowMake, RecentTargetsAndTheLogPane)
{
    DemoWindow demo;
    demo.open("[Project Options]\n1 = -tb -sb -db\n");
    ProjectWindow *w = demo.window;
    NodeItem *app = demo.find("app"), *mainO = demo.find("main.o"), *utilO = demo.find("util.o"),
             *clean = demo.find("clean");
    ASSERT_TRUE(app && mainO && utilO && clean);
    // With room for three, the fourth target pushes out the oldest. app was added first and is
    // missing from the list, and the newest, clean, stands at the top.
    prjRecentLimit = 3;
    for (NodeItem *n : {app, mainO, utilO, clean})
        PrjAddRecentTarget(n);
    EXPECT_EQ(recentLabels(w), (std::vector<std::string>{"1. clean", "2. util.o", "3. main.o"}));
    PrjRemoveRecentTarget(utilO);
    TvtPump(tvtApp(), 50);
    // The buttons left over are numbered anew, so main.o moves from 3 to 2 and no gap stays where
    // util.o was.
    EXPECT_EQ(recentLabels(w), (std::vector<std::string>{"1. clean", "2. main.o"}));
    prjRecentLimit = 9;

    // Make Node from the Build menu: a real make in the log pane below the
    // view areas.
    XmPrjTreeSetNode(w->w.tree, utilO->treeItem);
    w->w.currentView = w->w.tree;
    XtCallCallbacks(PrjFindMenuItem(w->w.buildMenu, "Make Node"), XmNactivateCallback, nullptr);
    std::string object = demo.dir + "/util.o";
    // The waiting function takes a plain function and one pointer, so a lambda with captures can't
    // be used. The path travels in this struct, which is used again for the second object file.
    struct Ready {
        std::string path;
    } ready{object};
    EXPECT_TRUE(TvtPumpUntil(
        tvtApp(), 20000, [](void *r) { return access(static_cast<Ready *>(r)->path.c_str(), F_OK) == 0; }, &ready));
    ASSERT_TRUE(w->logWindow);
    // The log isn't in a window of its own but sits in the outer pane of the project window. It
    // exists only from the first make on, hence the test for null before it.
    EXPECT_FALSE(w->logWindow->ownShellMode);
    EXPECT_EQ(XtParent(w->logWindow->panedWindow), w->w.outerPane);
    EXPECT_TRUE(XtIsSensitive(w->w.logCascade));
    // util.o had been removed from the list, so this make enters it as new, at the top. A target
    // already listed keeps its place when made again, as main.o does below.
    EXPECT_EQ(recentLabels(w), (std::vector<std::string>{"1. util.o", "2. clean", "3. main.o"}));
    // Made again from its recent button: the list keeps its order.
    TvtPump(tvtApp(), 500);
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(w->w.fileMenu, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    Widget third = nullptr;
    for (Cardinal i = 0; i < count; i++)
        if (!strcmp(XtName(children[i]), "recentTarget") && labelOf(children[i]) == "3. main.o")
            third = children[i];
    ASSERT_TRUE(third);
    XtCallCallbacks(third, XmNactivateCallback, nullptr);
    EXPECT_EQ(recentLabels(w), (std::vector<std::string>{"1. util.o", "2. clean", "3. main.o"}));
    ready.path = demo.dir + "/main.o";
    EXPECT_TRUE(TvtPumpUntil(
        tvtApp(), 20000, [](void *r) { return access(static_cast<Ready *>(r)->path.c_str(), F_OK) == 0; }, &ready));
    TvtPump(tvtApp(), 500);
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_make_log");
}

TEST(ProjectWindowState, BusyVisibilityAndTheStateOfTheWidgets)
{
    DemoWindow demo;
    demo.open("[Project Options]\n1 = -sb\n");
    ProjectWindow *w = demo.window;
    Display *dpy = XtDisplay(w->w.shell);

    // Being busy is one bit of loading, of value 4, together with a running timer for the lamp.
    // Both are checked again after the end, because a timer left running would go on calling into
    // the window.
    PrjBusyOn(w);
    EXPECT_TRUE(w->loading & 4);
    EXPECT_TRUE(w->busyLampRecord.timer);
    TvtPump(tvtApp(), 500);
    TvtScreenshot(dpy, XtWindow(w->w.shell), "projedit_busy");
    PrjBusyOff(w);
    EXPECT_FALSE(w->loading & 4);
    EXPECT_FALSE(w->busyLampRecord.timer);

    // Hiding puts the shell's window and 0 on the root window, showing 1.
    Atom property = XInternAtom(dpy, "_VARN_VISIBILITY", False);
    auto visibility = [&]() {
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        // The property uses its own name as its type as well. Asking for two items of that type
        // gives nothing if the type differs, and the vector then comes out empty. False leaves the
        // property in place.
        XGetWindowProperty(dpy, DefaultRootWindow(dpy), property, 0, 2, False, property, &type, &format, &n, &after,
                           &data);
        // Xlib delivers items of format 32 as an array of long, also where a long has 64 bits.
        // Reading them as 32-bit integers would give wrong values there.
        std::vector<long> values;
        for (unsigned long i = 0; i < n; i++)
            values.push_back(reinterpret_cast<long *>(data)[i]);
        if (data)
            XFree(data);
        return values;
    };
    auto viewable = [&]() {
        // A window counts as viewable only when it and all its ancestors are mapped, so this
        // reports what is really on the screen and not just a flag of the program.
        XWindowAttributes a;
        XGetWindowAttributes(dpy, XtWindow(w->w.shell), &a);
        return a.map_state == IsViewable;
    };
    PrjSetVisibility(w, False);
    TvtPump(tvtApp(), 100);
    EXPECT_EQ(visibility(), (std::vector<long>{long(XtWindow(w->w.shell)), 0}));
    EXPECT_FALSE(viewable());
    EXPECT_EQ(w->visible, 0);
    PrjSetVisibility(w, True);
    TvtPump(tvtApp(), 100);
    EXPECT_EQ(visibility(), (std::vector<long>{long(XtWindow(w->w.shell)), 1}));
    EXPECT_TRUE(viewable());

    // The state file takes open folders, the selection and the view areas
    // from the widgets; a new window opens them as they were left.
    NodeItem *mainO = demo.find("main.o"), *utilC = demo.find("util.c"), *app = demo.find("app");
    XmPrjTreeChangeState(w->w.tree, mainO->treeItem, XmSLAM_OPEN);
    XmPrjTreeChangeState(w->w.tree, app->treeItem, XmSLAM_CLOSE);
    XmPrjTreeSetNode(w->w.tree, utilC->treeItem);
    PrjWriteStateFile(w);
    std::string text = readFile(demo.dir + "/.demo.tv_prj");
    EXPECT_NE(text.find("prj.tree_selected = /util.o/util.c\n"), std::string::npos) << text;
    // The list names the open items by their tree path. app was closed above and is missing, while
    // main.o was opened and is there.
    EXPECT_NE(text.find("\n[Opened Items]\n1 = /,/OBJS,/main.o,/util.o\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n[View Areas]\n1 = current_tab=1,"), std::string::npos) << text;
    EXPECT_NE(text.find("prj.views.orientation = vertical"), std::string::npos) << text;

    DemoWindow again;
    std::string copy = "cp '" + demo.dir + "/.demo.tv_prj' '" + again.dir + "/'";
    // The copy must be in place before open(), which gets no state text here. Whatever the second
    // window restores can only come from the file the first one wrote.
    ASSERT_EQ(system(copy.c_str()), 0);
    again.open();
    NodeItem *mainAgain = again.find("main.o"), *appAgain = again.find("app");
    EXPECT_EQ(XmPrjTreeGetState(again.window->w.tree, mainAgain->treeItem), XmSLAM_OPEN);
    EXPECT_EQ(XmPrjTreeGetState(again.window->w.tree, appAgain->treeItem), XmSLAM_CLOSE);

    // A state file with a geometry but no view areas: side by side.
    DemoWindow third;
    third.open("[Geometry]\nprj.geometry = 600x400+10+10\n");
    unsigned char orientation = 0;
    XtVaGetValues(third.window->w.viewsPane, XmNorientation, &orientation, nullptr);
    EXPECT_EQ(orientation, XmHORIZONTAL);
}

TEST(ProjectWindowState, ViewAreasAndDiskViewsComeBackFromTheStateFile)
{
    DemoWindow demo;
    demo.open("[Project Options]\n1 = -sb\n");
    ProjectWindow *w = demo.window;
    PrjAddViewArea(w);
    TvtPump(tvtApp(), 100);
    std::vector<Widget> areas = viewAreas(w);
    ASSERT_EQ(areas.size(), 2u);
    XmFolderSetActivePage(areas[1], XmFolderGetFolderIdByPageNumber(areas[1], 3), True);
    Widget disk = PrjFindDiskView(areas[1]);
    ASSERT_TRUE(disk);
    std::string fixture = TARVEL_TEST_SOURCE_DIR "/fixtures/disk";
    PrjDiskViewShow(disk, fixture.c_str());
    // The directory can still be null or the former one while the view is reading, so both are
    // waited out before the view is changed any further.
    EXPECT_TRUE(pumpUntil([&] { return PrjDiskViewDirectory(disk) && fixture == PrjDiskViewDirectory(disk); }));
    w->w.currentView = disk;
    for (const char *label : {"Disk Info Mode", "Disk Panels Orientation"})
        XtCallCallbacks(PrjFindMenuItem(w->w.viewMenu, label), XmNactivateCallback, nullptr);
    PrjChangeViewsOrientation(w);
    TvtPump(tvtApp(), 200);

    // The sash between the areas, dragged to the left with the pointer.
    Widget sash = PANE(areas[0]).sash;
    // The sash handle is looked up after the orientation change, when the areas lie side by side.
    // Dragging it 80 pixels to the left makes the first area narrower and the second wider by that
    // much.
    ASSERT_TRUE(sash && XtIsManaged(sash));
    Dimension first = areas[0]->core.width, second = areas[1]->core.width;
    Display *dpy = XtDisplay(sash);
    TvtDrag(tvtApp(), dpy, XtWindow(sash), sash->core.width / 2, sash->core.height / 2, -80, 0);
    TvtPump(tvtApp(), 50);
    EXPECT_NEAR(areas[0]->core.width, first - 80, 3);
    EXPECT_NEAR(areas[1]->core.width, second + 80, 3);
    TvtScreenshot(dpy, XtWindow(w->w.shell), "projedit_areas_dragged");

    // Written with the widgets' values.
    Dimension diskTree = XtParent(XtParent(XtNameToWidget(disk, "*fsdDirTree")))->core.height;
    PrjWriteStateFile(w);
    std::string text = readFile(demo.dir + "/.demo.tv_prj");
    EXPECT_NE(text.find("prj.views.num = 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("prj.views.orientation = horizontal\n"), std::string::npos) << text;
    // The size written is the width, because the areas now lie side by side. The line also begins
    // with a newline, so that "2 =" can't match in the middle of another entry.
    std::string line = "\n2 = current_tab=3, size=" + std::to_string(areas[1]->core.width);
    ASSERT_NE(text.find(line), std::string::npos) << text;
    // The added one skips that leading newline. The next statement then cuts at the end of the
    // line, so what remains is the entry of the second area alone.
    std::string area = text.substr(text.find(line) + 1);
    area = area.substr(0, area.find('\n'));
    // The literals are wrapped in std::string so that the list has one element type.
    // Representation 3 is the detail listing, as the restored view shows. The panels are stacked,
    // so the value stored as dir_tree_width is the tree's height.
    for (std::string part : {"fsd.directory=\"" + fixture + "\"", std::string("fsd.representation=3"),
                             std::string("fsd.orientation=\"vertical\""),
                             "fsd.dir_tree_width=" + std::to_string(diskTree)})
        EXPECT_NE(area.find(part), std::string::npos) << part << " in " << area;

    // A new window over that state: the same areas, pages and disk view.
    DemoWindow again;
    ASSERT_EQ(system(("cp '" + demo.dir + "/.demo.tv_prj' '" + again.dir + "/'").c_str()), 0);
    again.open();
    ProjectWindow *v = again.window;
    std::vector<Widget> restored = viewAreas(v);
    ASSERT_EQ(restored.size(), 2u);
    unsigned char orientation = 0;
    XtVaGetValues(v->w.viewsPane, XmNorientation, &orientation, nullptr);
    EXPECT_EQ(orientation, XmHORIZONTAL);
    EXPECT_NEAR(restored[0]->core.width, areas[0]->core.width, 4);
    // The saved size is put back when the window opens, but the pane mustn't stay fixed to it. A
    // wide maximum again shows that the limits were released.
    EXPECT_EQ(PANE(restored[0]).max, 10000) << "the user may move the sash again";
    EXPECT_TRUE(PANE(restored[0]).sash && XtIsManaged(PANE(restored[0]).sash));
    EXPECT_EQ(XmFolderGetPageNumberByFolderId(restored[1], XmFolderGetActivePage(restored[1])), 3);
    XmFolderSetActivePage(restored[1], XmFolderGetFolderIdByPageNumber(restored[1], 3), True);
    Widget back = PrjFindDiskView(restored[1]);
    ASSERT_TRUE(back);
    EXPECT_TRUE(pumpUntil([&] { return PrjDiskViewDirectory(back) && fixture == PrjDiskViewDirectory(back); }));
    EXPECT_EQ(XmFileSelectionDeskGetRepresentation(back), XmREPRESENTATION_DETAIL);
    Widget backTree = XtParent(XtParent(XtNameToWidget(back, "*fsdDirTree")));
    XtVaGetValues(XtParent(backTree), XmNorientation, &orientation, nullptr);
    EXPECT_EQ(orientation, XmVERTICAL);
    EXPECT_NEAR(backTree->core.height, diskTree, 4);
    TvtPump(tvtApp(), 200);
    TvtScreenshot(XtDisplay(v->w.shell), XtWindow(v->w.shell), "projedit_areas_restored");
}

// The lines of one section of a state file text, in order.
std::vector<std::string> sectionLines(const std::string &text, const std::string &section)
{
    std::vector<std::string> out;
    // The newline in front is part of the pattern, so a heading on the very first line of the text
    // is not found. A missing section gives an empty list.
    size_t at = text.find("\n[" + section + "]\n");
    if (at == std::string::npos)
        return out;
    // The 4 counts the characters around the name: the newline and bracket before it and the
    // bracket and newline after it. For "Run Parameters", which is 14 long, reading starts 18
    // characters on, at the first entry.
    std::istringstream in(text.substr(at + section.size() + 4));
    std::string line;
    // A section ends at an empty line, at the next heading or at the end of the text, whichever
    // comes first.
    while (std::getline(in, line) && !line.empty() && line[0] != '[')
        out.push_back(line);
    return out;
}

// Run and make parameters of a file and of a target are kept once however
// often the project is saved and reopened; an entry for a node not in the
// tree stays (once) for later, and parameters the user cleared go.
TEST(ProjectWindowState, ParametersAreKeptOnceAcrossSavesAndReopens)
{
    // Both kinds of parameters go through the same steps. They differ just in the key they are
    // stored under, the section they are written to and the function that returns the list.
    struct {
        int key;
        const char *section;
        l_list *(*history)(NodeItem *);
    } kinds[] = {{PRJ_KEY_RUN_PARAMS, "Run Parameters", PrjNodeGetRunParams},
                 {PRJ_KEY_MAKE_PARAMS, "Make Parameters", PrjNodeGetMakeParams}};
    for (auto &kind : kinds) {
        SCOPED_TRACE(kind.section);
        DemoWindow demo;
        // The entry names a node that the demo project doesn't have. It can't be attached to
        // anything in the tree, so it has to be carried along from the state file by itself.
        demo.open(("[" + std::string(kind.section) + "]\n/nowhere/gone.c = -q\n").c_str());
        NodeItem *mainC = demo.find("main.c"), *app = demo.find("app");
        ASSERT_TRUE(mainC && app);
        PrjNodeAddParam(mainC, kind.key, "-x");
        PrjNodeAddParam(app, kind.key, "-v");
        std::string state = demo.dir + "/.demo.tv_prj";
        // One save could hide an entry that is added again at each writing. After three saves
        // there must still be three lines: the one without a node, main.c and app.
        for (int save = 0; save < 3; save++)
            PrjWriteStateFile(demo.window);
        std::vector<std::string> lines = sectionLines(readFile(state), kind.section);
        ASSERT_EQ(lines.size(), 3u) << readFile(state);
        EXPECT_EQ(lines[0], "/nowhere/gone.c = -q");

        // The project as saved (its targets keep their unique ids).
        ASSERT_EQ(PdbSave(demo.window->model), 0);
        DemoWindow again;
        ASSERT_EQ(system(("cp '" + state + "' '" + demo.dir + "/demo.mak' '" + again.dir + "/'").c_str()), 0);
        again.open();
        // As the open does once the tree is filled.
        XmPrjTreeTourTree(again.window->w.tree, PrjRestoreNodeState, nullptr);
        std::string stateAgain = again.dir + "/.demo.tv_prj";
        for (int save = 0; save < 2; save++)
            PrjWriteStateFile(again.window);
        // The lines must match in content and in order. Anything restored twice on opening, or
        // added again by one of the two saves, would show here as an extra line.
        EXPECT_EQ(sectionLines(readFile(stateAgain), kind.section), lines);

        l_list *cleared = kind.history(again.find("main.c"));
        ASSERT_TRUE(cleared);
        // The entries are deleted one by one from the head, while the list itself stays with its
        // node. An empty list must then be treated like no parameters at all.
        while (cleared->head)
            l_delete(cleared, cleared->head);
        PrjWriteStateFile(again.window);
        std::vector<std::string> left = sectionLines(readFile(stateAgain), kind.section);
        // The entry of main.c is gone. Those of app and of the node not in the tree remain, so
        // clearing one node must not drop the others.
        ASSERT_EQ(left.size(), 2u) << readFile(stateAgain);
        for (const std::string &line : left)
            EXPECT_EQ(line.find("main.c"), std::string::npos) << line;
    }
}

TEST(ProjectWindowLookups, NodesByPathAndTheRcLogPage)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    NodeItem *mainC = demo.find("main.c"), *utilC = demo.find("util.c");
    ASSERT_TRUE(mainC && utilC);
    // An existing file is matched by the file itself, a missing one by its
    // base name alone.
    EXPECT_EQ(PrjFindNodeByPath((demo.dir + "/main.c").c_str(), w), mainC);
    EXPECT_EQ(PrjFindNodeByPath("/nowhere/at/all/util.c", w), utilC);
    std::string other = demo.dir + "/other";
    mkdir(other.c_str(), 0755);
    std::ofstream(other + "/main.c") << "int x;\n";
    // This file exists, so it is compared as a file and not by name. The project's main.c is a
    // different file in another directory, and the equal base name must not be enough.
    EXPECT_EQ(PrjFindNodeByPath((other + "/main.c").c_str(), w), nullptr) << "same name, another file";
    EXPECT_FALSE(PrjHasPhysicalFolder(w));

    // The list is static so that the lambda can use it without capturing, as a plain function
    // pointer requires. It is cleared because a static would keep its content if the test were run
    // again in the same process.
    static std::vector<std::string> said;
    said.clear();
    prjConditProc = [](Widget, const char *, int, const char *text) {
        said.push_back(text);
        return 1;
    };
    EXPECT_FALSE(PrjCheckEditorConnection(w));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "Can't connect to Editor Server.\nCheck port number setting.");

    // Revision-control output collected before the "RC" page is shown.
    std::string rcLog = demo.dir + "/rc.out";
    w->rcLogFileName = strdup(rcLog.c_str());
    // The stream is opened for writing and reading, so that the output collected so far can be
    // read back when the page is made.
    w->rcLogFile = fopen(rcLog.c_str(), "w+");
    fputs("checked in main.c\n", w->rcLogFile);
    PrjShowRcLog(w);
    EXPECT_FALSE(w->rcLogPage) << "only with the option on";
    PrjSetRcLog(w, True);
    ASSERT_TRUE(w->rcLogPage);
    char *tab = LogPageTabText(w->rcLogPage);
    EXPECT_STREQ(tab, "RC");
    XtFree(tab);
    EXPECT_EQ(XtParent(w->logWindow->panedWindow), w->w.outerPane);
    TvtPump(tvtApp(), 200);
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_rc_log");
    // Switching the option off takes the page away as well as the flag. The null pointer matters,
    // since a page left behind in the record would be used by the next output.
    PrjSetRcLog(w, False);
    EXPECT_FALSE(w->rcLogPage);
    EXPECT_EQ(w->rcLog, 0);
    TvtPump(tvtApp(), 100);

    // The object's state goes with its last tree item.
    int id = mainC->modelId;
    // The id is read beforehand because mainC is gone once its tree item is deleted. The checks
    // that follow work with the id alone.
    EXPECT_EQ(PrjFindNodeById(w, id), mainC);
    PrjNodeSetEditor(mainC, 7);
    PrjNodeAddParam(mainC, PRJ_KEY_RUN_PARAMS, "-x");
    XmPrjTreeDeleteItem(w->w.tree, mainC->treeItem);
    EXPECT_FALSE(PrjFindNodeById(w, id));
    for (int key : {int(PRJ_KEY_EDITOR), int(PRJ_KEY_RUN_PARAMS), int(PRJ_KEY_TREE_ITEMS)}) {
        // The pointer starts as null in each round, so a call that finds nothing and leaves it
        // alone reads the same as one that stores null.
        void *data = nullptr;
        PdbGetClientData(w->model, id, w->nodeKeys[key], &data);
        EXPECT_FALSE(data) << "key " << key;
    }
}

TEST(ProjectWindowQuestions, ModelQuestionsWithTheDisableToggle)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    // The real dialog: the test's answering procedure is put aside.
    PrjConditProc kept = prjConditProc;
    prjConditProc = prjDefaultConditProc;
    // Each case gives the question's flags, the number of buttons, the button to click, whether
    // the toggle is set, and the answer expected. The first button gives yes, or yes to all with
    // the toggle set; the second button with the toggle set gives no to all.
    struct Case {
        unsigned flags;
        size_t buttons;
        int click;
        bool all;
        int answer;
        const char *title; // a box with OK alone is no question
    } cases[] = {
        {PDB_ASK_YES_NO, 2, 0, false, PDB_ANSWER_YES, "Question"},
        {PDB_ASK_YES_NO, 2, 0, true, PDB_ANSWER_YES_ALL, "Question"},
        {PDB_ASK_YES_NO, 2, 1, true, PDB_ANSWER_NO_ALL, "Question"},
        {PDB_ASK_THREE, 3, 2, false, PDB_ANSWER_CANCEL, "Question"},
        {PDB_ASK_ERROR, 1, 0, false, PDB_ANSWER_YES, "Error"},
        {0x21, 1, 0, false, PDB_ANSWER_YES, "Information"},
        {0x41, 1, 0, false, PDB_ANSWER_YES, "Warning"},
    };
    for (const Case &c : cases) {
        // A frozen tree draws while the question is up.
        XmPrjTreeSetEditable(w->w.tree, False);
        bool drawing = false;
        std::vector<Widget> buttons;
        std::string title;
        // The dialog runs inside PdbAskQuestion(), so everything that can be seen only while it is
        // up is gathered in this procedure: the tree's state, the title and the buttons. The
        // checks on them follow after the call has returned.
        TvtDialogAnswer answer([&](Widget d) {
            drawing = XmPrjTreeGetEditable(w->w.tree);
            // The title belongs to the shell around the dialog, so the parents are climbed until
            // one is found. Without a shell the title stays empty and the comparison below fails.
            Widget shell = d;
            while (shell && !XtIsShell(shell))
                shell = XtParent(shell);
            char *shown = nullptr;
            if (shell)
                XtVaGetValues(shell, XmNtitle, &shown, NULL);
            title = shown ? shown : "";
            tvtButtons(d, buttons);
            std::vector<Widget> toggles;
            tvtCollectWidgets(d, toggles, [](Widget t) { return XmIsToggleButton(t); });
            ASSERT_EQ(toggles.size(), 1u);
            // The last argument keeps the toggle's callbacks from running. The answer must
            // therefore be worked out from the toggle's state when the button is clicked.
            XmToggleButtonSetState(toggles[0], c.all, False);
            ASSERT_GT(buttons.size(), size_t(c.click));
            tvtClickWidget(buttons[c.click]);
        });
        EXPECT_EQ(PdbAskQuestion(w->model, "Overwrite ^b`main.c'^b?", c.flags), c.answer) << c.flags;
        EXPECT_TRUE(answer.done());
        EXPECT_EQ(buttons.size(), c.buttons) << c.flags;
        EXPECT_EQ(title, c.title) << c.flags;
        EXPECT_TRUE(drawing);
        EXPECT_FALSE(XmPrjTreeGetEditable(w->w.tree)) << "frozen again after the question";
        // The tree was frozen by this test and not by the question, so the test thaws it again
        // before the next case.
        XmPrjTreeSetEditable(w->w.tree, True);
    }
    prjConditProc = kept;
}

TEST(ProjectWindowRegistry, TheWindowMenuListsTheRegisteredWindows)
{
    DemoWindow demo;
    demo.open();
    ProjectWindow *w = demo.window;
    Widget cascade = nullptr;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(w->w.menuBar, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; i++)
        if (!strcmp(XtName(children[i]), "Window"))
            cascade = children[i];
    ASSERT_TRUE(cascade);
    // The menu's entries as the registry leaves them.
    auto entries = [&] {
        std::vector<std::string> out;
        Widget pane = nullptr;
        // The submenu is asked for on each call, as it may not be there yet. Without one, no
        // children are read and the list is empty, which simply keeps the wait going.
        XtVaGetValues(cascade, XmNsubMenuId, &pane, nullptr);
        WidgetList items = nullptr;
        Cardinal n = 0;
        if (pane)
            XtVaGetValues(pane, XmNchildren, &items, XmNnumChildren, &n, nullptr);
        for (Cardinal i = 0; i < n; i++)
            if (XmIsPushButton(items[i]) && !items[i]->core.being_destroyed)
                out.push_back(labelOf(items[i]));
        return out;
    };
    // Events go through the main loop's filters, as in the application.
    auto pumpFiltered = [&](const std::function<bool()> &cond) {
        // Up to 300 rounds with a pause of 10 milliseconds each give the registry's changes some 3
        // seconds to arrive, plus the time spent on events.
        for (int i = 0; i < 300 && !cond(); i++) {
            while (XtInputMask m = XtAppPending(tvtApp())) {
                // X events take the path of the application's own loop with its filters, and the
                // change of the registry is noticed there. Timers and other inputs are handled by
                // Xt directly. Sending X events that way too would leave the menu as it was.
                if (m & XtIMXEvent)
                    XjtAppProcessEvents(tvtApp());
                else
                    XtAppProcessEvent(tvtApp(), m);
            }
            usleep(10000);
        }
        return cond();
    };
    int me = getpid();
    // Entries are kept by process id. An entry already there for this process is removed first, so
    // that the list expected below holds just the control panel and the one added next.
    XjtDestroyWindowProperty(xjtTopLevel, me);
    XjtAddWindowProperty(xjtTopLevel, me, "Tarvel [demo]", XtWindow(w->w.shell), 0);
    EXPECT_TRUE(pumpFiltered([&] { return entries() == std::vector<std::string>{"Control panel", "Tarvel [demo]"}; }))
        << ::testing::PrintToString(entries());
    // A new title of the window is shown too.
    XjtAddWindowProperty(xjtTopLevel, me, "Tarvel [renamed]", XtWindow(w->w.shell), 0);
    EXPECT_TRUE(
        pumpFiltered([&] { return entries() == std::vector<std::string>{"Control panel", "Tarvel [renamed]"}; }))
        << ::testing::PrintToString(entries());
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "projedit_window_menu");
    // The registry is more than this window's own data, so the entry is taken out again and
    // doesn't turn up in what runs afterwards.
    XjtDestroyWindowProperty(xjtTopLevel, me);
}
