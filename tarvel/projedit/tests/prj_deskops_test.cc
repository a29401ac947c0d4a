// The working-files desk and the node operations over a real C project
// whose working and stable trees are one: discarding and unreserving keep
// the file, the operation codes reach their commands, the drop labels name
// their operations.
#include <gtest/gtest.h>

#include <Xm/DragDrop.h>
#include <Xm/DrawingA.h>
#include <Xm/Xm.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <fstream>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prjcreate.h"
#include "prjeditor.h"
#include "prjnodes.h"
#include "prjprint.h"
#include "prjview.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjDeskP.h"
#include "itemviews/PrjTree.h"
#include "widgets/FileSDP.h"
#include "widgets/Folder.h"
#include "xtest_support.h"
#include "prj_window_fixture.h"
#include "prj_cproject.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::vector<std::string> questions;
int answer = 1;
std::vector<std::vector<std::string>> lists;

int recordQuestion(Widget, const char *, int, const char *text)
{
    questions.push_back(text);
    return answer;
}

Boolean approve(Widget, const char *, char **entries, int count)
{
    lists.emplace_back(entries, entries + count);
    return True;
}

// The questions with buttons and the toggle: the text, then the button
// pressed and the toggle set as the test says.
std::vector<std::string> toggleQuestions;
int toggleAnswer = 1;
Boolean toggleSet = False;

int recordToggleQuestion(Widget, const char *text, const char *, int, Boolean *toggle)
{
    toggleQuestions.push_back(text);
    if (toggle)
        *toggle = toggleSet;
    return toggleAnswer;
}

struct Project : ConfiguredProject {
    explicit Project(const char *working = nullptr) : ConfiguredProject("cproj", "app.mak", working)
    {
        prjDeleteQuestionProc = recordToggleQuestion;
        toggleQuestions.clear();
        toggleAnswer = 1;
        toggleSet = False;
        prjConditProc = recordQuestion;
        prjConfirmFileListProc = approve;
        questions.clear();
        lists.clear();
        answer = 1;
    }
    // A directory "dropped" with a file NAME.c saying "dropped NAME" for
    // each name.
    std::string dropped(const std::vector<std::string> &names)
    {
        std::string from = dir + "/dropped";
        mkdir(from.c_str(), 0755);
        for (const std::string &n : names)
            std::ofstream(from + "/" + n + ".c") << "dropped " << n << "\n";
        return from;
    }
    // Reserves NODE on the desk and selects its desk item too.
    void reserve(NodeItem *node, bool selectItem = true)
    {
        ASSERT_EQ(PrjCreateWorkingFile(node), 0);
        PrjAddDeskItem(node);
        auto *item = static_cast<l_node *>(PrjNodeGetDeskItem(node));
        ASSERT_TRUE(item);
        if (selectItem)
            XmPrjDeskSelectItem(window->w.desk, item);
        window->w.currentView = window->w.desk;
    }
};

} // namespace

TEST(DeskOperations, RemoveFromTheDeskAsksThenDropsTheReservationsOnly)
{
    Project project;
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(main && opts);
    std::string before = project.file("src/main.c");
    struct Case {
        std::vector<NodeItem *> nodes;
        int reply;
        std::string question;
        int left;
    } cases[] = {
        {{main}, 2, "Do you really want to discard changes\nfor ^b`src/main.c'^b?", 1},
        {{main}, 1, "Do you really want to discard changes\nfor ^b`src/main.c'^b?", 0},
        {{main, opts}, 1, "Do you really want to discard changes?", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.question);
        questions.clear();
        for (NodeItem *n : c.nodes)
            project.reserve(n);
        answer = c.reply;
        EXPECT_EQ(PrjNodeOperation(project.window, project.window->w.desk, 0, c.nodes[0]), 1);
        EXPECT_EQ(questions, std::vector<std::string>{c.question});
        EXPECT_EQ(XmPrjDeskGetItemsCount(project.window->w.desk), c.left);
        for (NodeItem *n : c.nodes)
            EXPECT_EQ(PrjNodeGetDeskItem(n) != nullptr, c.left > 0);
        // One tree: the file is the stable file and stays.
        EXPECT_EQ(project.file("src/main.c"), before);
        if (c.left)
            PrjDiscardNode(main);
    }
    // Unreserving copies nothing when the trees are one.
    project.reserve(main);
    EXPECT_EQ(PrjUnreserveNode(main), 0);
    EXPECT_FALSE(PrjNodeGetDeskItem(main));
    EXPECT_EQ(project.file("src/main.c"), before);
}

TEST(DeskOperations, RemoveDiskDependenciesListsWhatDependsOnTheNode)
{
    Project project;
    NodeItem *list = project.fileUnder("lib/list.o", "lib/list.c");
    ASSERT_TRUE(list);
    run("cd '" + project.dir + "' && touch lib/list.o libutil.a app src/main.o");
    XmPrjTreeDeselectAllItems(project.window->w.tree);
    EXPECT_EQ(PrjNodeOperation(project.window, project.window->w.tree, 8, list), 1);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0], (std::vector<std::string>{project.dir + "/app", project.dir + "/lib/list.o",
                                                  project.dir + "/libutil.a"}));
    struct stat st;
    for (const char *gone : {"app", "lib/list.o", "libutil.a"})
        EXPECT_NE(stat((project.dir + "/" + gone).c_str(), &st), 0) << gone;
    EXPECT_EQ(stat((project.dir + "/src/main.o").c_str(), &st), 0);
}

TEST(DeskOperations, DropLabelsNameTheirOperations)
{
    struct Row {
        const char *name;
        int code;
    } rows[] = {{"prjLabelRcs", 1},  {"prjLabelTrash", 0},   {"prjLabelTouch", 2}, {"prjLabelEdit", 4},
                {"prjLabelCompile", 3}, {"prjLabelInfo", 7}, {"prjLabelOther", -1}};
    for (const Row &r : rows)
        EXPECT_EQ(PrjDropLabelOperation(r.name), r.code) << r.name;
}

namespace {

std::string printer; // the -printer option
const char *printerOption(const char *name) { return !strcmp(name, "-printer") ? printer.c_str() : ""; }

std::vector<std::pair<NodeItem *, int>> notebooks;
int recordNotebook(NodeItem *node, int pages)
{
    notebooks.emplace_back(node, pages);
    return 1;
}

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

std::string readFile(const std::string &path)
{
    return run("cat '" + path + "'");
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

// Print goes through the -printer command with "%f" the file quoted for the
// shell, from the tree (the selected nodes), the desk and a disk view; what
// the command says is shown; unreadable files and directories are refused.
TEST(DeskOperations, PrintRunsThePrinterCommandOnEachFile)
{
    Project project;
    ProjectWindow *window = project.window;
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(main && opts);
    PrjOptionTextProc savedOption = prjOptionTextProc;
    prjOptionTextProc = printerOption;
    std::string out = project.dir + "/printed";
    printer = "cat %f >> '" + out + "' && echo queued %f";
    struct Case {
        std::vector<NodeItem *> selected;
        Widget pane;
        std::string printed;
        std::vector<std::string> shown;
    } cases[] = {
        {{main, opts}, window->w.tree, project.file("src/main.c") + project.file("src/opts.c"),
         {"queued " + project.dir + "/src/main.c\n", "queued " + project.dir + "/src/opts.c\n"}},
        {{opts}, window->w.desk, project.file("src/opts.c"), {"queued " + project.dir + "/src/opts.c\n"}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.shown[0]);
        unlink(out.c_str());
        questions.clear();
        if (c.pane == window->w.desk)
            project.reserve(c.selected[0]);
        else
            project.select(c.selected);
        EXPECT_EQ(PrjNodeOperation(window, c.pane, 6, c.selected[0]), 1);
        EXPECT_EQ(project.file("printed"), c.printed);
        EXPECT_EQ(questions, c.shown);
    }

    // A disk view's entry is a plain file; its name reaches the command
    // as one word whatever it holds.
    std::string odd = project.dir + "/it's $(touch gotcha) `x`.txt";
    std::ofstream(odd) << "odd\n";
    unlink(out.c_str());
    questions.clear();
    printer = "cat %f >> '" + out + "'";
    EXPECT_EQ(PrjPrintFile(window, odd.c_str()), 1);
    EXPECT_EQ(project.file("printed"), "odd\n");
    EXPECT_TRUE(questions.empty()) << "a silent command shows nothing";

    // Refusals.
    questions.clear();
    EXPECT_EQ(PrjPrintFile(window, (project.dir + "/src").c_str()), 0);
    ASSERT_EQ(unlink((project.dir + "/src/opts.c").c_str()), 0);
    project.select({opts});
    PrjNodeOperation(window, window->w.tree, 6, opts);
    EXPECT_EQ(questions, (std::vector<std::string>{"Can't print non regular file\n^b`" + project.dir + "/src'^b.",
                                                   "Can't print file for node ^b`src/opts.c'^b\nNo such file or "
                                                   "directory."}));
    // Without a print command nothing runs.
    unlink(out.c_str());
    printer = "";
    questions.clear();
    project.select({main});
    PrjNodeOperation(window, window->w.tree, 6, main);
    struct stat st;
    EXPECT_NE(stat(out.c_str(), &st), 0);
    EXPECT_TRUE(questions.empty());
    prjOptionTextProc = savedOption;
}

// Properties open for the node the command names, not for virtual
// folders and macros, which have none.
TEST(DeskOperations, PropertiesOpenForTheNodeOnly)
{
    Project project;
    ProjectWindow *window = project.window;
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    NodeItem *objs = project.find("OBJS");
    ASSERT_TRUE(main && objs);
    prjNodePropertiesProc = recordNotebook;
    notebooks.clear();
    project.select({main, objs});
    for (NodeItem *n : {main, objs, window->rootNode})
        PrjNodeOperation(window, window->w.tree, 7, n);
    EXPECT_EQ(notebooks, (std::vector<std::pair<NodeItem *, int>>{{main, 0}}));
    prjNodePropertiesProc = nullptr;
}

// Reserve, discard and unreserve in a project whose working tree is apart
// from its stable tree and in one whose two trees are one: the working
// copy starts as the stable file, unreserving copies it back, discarding
// drops it after asking, and edits are never lost without a question.
TEST(DeskOperations, ReserveDiscardAndUnreserveCopyBetweenTheTrees)
{
    for (const char *working : {"work", (const char *)nullptr}) {
        SCOPED_TRACE(working ? "separate working tree" : "one tree");
        Project project(working);
        NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
        ASSERT_TRUE(main);
        char buffer[PRJ_PATH_MAX];
        std::string stable = PrjNodeStablePath(buffer, main), copy = PrjNodeWorkingPath(buffer, main);
        EXPECT_EQ(stable, project.dir + "/src/main.c");
        EXPECT_EQ(copy, working ? project.workingRoot + "/src/main.c" : stable);
        std::string original = readFile(stable);

        // Reserving makes the working copy and the desk item.
        EXPECT_EQ(PrjReserveNode(main, nullptr), 0);
        EXPECT_TRUE(PrjNodeGetDeskItem(main));
        EXPECT_EQ(readFile(copy), original);
        // Unreserving puts the edit into the stable tree.
        writeFile(copy, original + "/* edit 1 */\n");
        EXPECT_EQ(PrjUnreserveNode(main), 0);
        EXPECT_FALSE(PrjNodeGetDeskItem(main));
        EXPECT_EQ(readFile(stable), original + "/* edit 1 */\n");
        EXPECT_EQ(exists(copy), !working) << "the working copy goes with the reservation";
        original = readFile(stable);

        // Reserving a reserved node asks; No keeps the edit, Yes drops it.
        ASSERT_EQ(PrjReserveNode(main, nullptr), 0);
        writeFile(copy, original + "/* edit 2 */\n");
        questions.clear();
        answer = 2;
        EXPECT_EQ(PrjReserveNode(main, nullptr), 0);
        EXPECT_EQ(questions,
                  std::vector<std::string>{"Do you really want to discard all changes for\nthe node ^b`src/main.c'^b?"});
        EXPECT_EQ(readFile(copy), original + "/* edit 2 */\n");
        if (working) {
            answer = 1;
            EXPECT_EQ(PrjReserveNode(main, nullptr), 0);
            EXPECT_EQ(readFile(copy), original) << "the stable file again";
            EXPECT_TRUE(PrjNodeGetDeskItem(main));
            writeFile(copy, original + "/* edit 3 */\n");
        }

        // Remove on the desk discards only after Yes; the stable file
        // keeps what was unreserved before.
        auto *item = static_cast<l_node *>(PrjNodeGetDeskItem(main));
        XmPrjDeskSelectItem(project.window->w.desk, item);
        answer = 2;
        PrjNodeOperation(project.window, project.window->w.desk, 0, main);
        EXPECT_TRUE(PrjNodeGetDeskItem(main));
        EXPECT_TRUE(exists(copy));
        answer = 1;
        PrjNodeOperation(project.window, project.window->w.desk, 0, main);
        EXPECT_FALSE(PrjNodeGetDeskItem(main));
        EXPECT_EQ(exists(copy), !working);
        EXPECT_EQ(readFile(stable), working ? original : original + "/* edit 2 */\n");

        if (working) {
            // A working copy left from before with edits of its own is
            // taken as it is.
            writeFile(copy, "left from yesterday\n");
            EXPECT_EQ(PrjReserveNode(main, nullptr), 0);
            EXPECT_EQ(readFile(copy), "left from yesterday\n");
            EXPECT_EQ(PrjUnreserveNode(main), 0);
            EXPECT_EQ(readFile(stable), "left from yesterday\n");
        }
    }
}

// Several reserved nodes asked about once with the toggle: the first
// answer stands for the rest.
TEST(DeskOperations, BatchReserveAsksOnceWithTheToggle)
{
    Project project("work");
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(main && opts);
    char buffer[PRJ_PATH_MAX];
    std::vector<std::string> copies;
    for (NodeItem *n : {main, opts}) {
        ASSERT_EQ(PrjReserveNode(n, nullptr), 0);
        copies.push_back(PrjNodeWorkingPath(buffer, n));
        writeFile(copies.back(), "edited\n");
    }
    toggleSet = True;
    toggleAnswer = 2;
    int batch = 0;
    for (NodeItem *n : {main, opts})
        EXPECT_EQ(PrjReserveNode(n, &batch), 0);
    EXPECT_EQ(toggleQuestions.size(), 1u) << "the toggle keeps the first answer";
    for (const std::string &c : copies)
        EXPECT_EQ(readFile(c), "edited\n");
    toggleSet = False;
    toggleAnswer = 1;
    batch = 0;
    for (NodeItem *n : {main, opts})
        EXPECT_EQ(PrjReserveNode(n, &batch), 0);
    EXPECT_EQ(toggleQuestions.size(), 3u) << "without the toggle each is asked";
    for (const std::string &c : copies)
        EXPECT_NE(readFile(c), "edited\n");
    // Neither a macro nor a folder is reserved.
    NodeItem *folder = PrjNodeGetParent(main);
    EXPECT_EQ(PrjReserveNode(folder, nullptr), 0);
    EXPECT_FALSE(PrjNodeGetDeskItem(folder));
}

// Files dropped on the desk go over the working copies of the reserved
// nodes of their names after asking; others are refused with a warning.
// Dropped on a node, they update its children's files after asking, and
// the paths that match no child are left for the caller.
TEST(DeskOperations, FilesDroppedOnTheDeskAndOnANode)
{
    Project project("work");
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(main && opts);
    std::string from = project.dropped({"main", "opts", "other"});
    auto paths = [&](std::vector<std::string> names, int *count) {
        auto **list = reinterpret_cast<char **>(XtCalloc(Cardinal(names.size()), sizeof(char *)));
        for (size_t i = 0; i < names.size(); i++)
            list[i] = XtNewString((names[i][0] == '/' ? names[i] : from + "/" + names[i]).c_str());
        *count = int(names.size());
        return list;
    };
    char buffer[PRJ_PATH_MAX];
    ASSERT_EQ(PrjReserveNode(main, nullptr), 0);
    std::string mainCopy = PrjNodeWorkingPath(buffer, main);
    std::string mainStable = PrjNodeStablePath(buffer, main);
    std::string optsStable = PrjNodeStablePath(buffer, opts);
    std::string mainBefore = readFile(mainStable), optsBefore = readFile(optsStable);

    // On the desk: one path, plain question; No leaves the copy.
    int count = 0;
    char **list = paths({"main.c"}, &count);
    answer = 2;
    EXPECT_EQ(PrjDropFilesOnDesk(project.window, nullptr, &list, &count), 0);
    EXPECT_FALSE(list);
    EXPECT_EQ(questions.back(), "Do you really want to discard all changes for\nthe node ^b`src/main.c'^b?");
    EXPECT_EQ(readFile(mainCopy), mainBefore);
    // Several: one toggle question, a toggle warning for the unreserved
    // one, a missing path dropped silently.
    questions.clear();
    list = paths({"main.c", "other.c", "/nowhere/gone.c"}, &count);
    toggleAnswer = 1;
    EXPECT_EQ(PrjDropFilesOnDesk(project.window, nullptr, &list, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(toggleQuestions,
              (std::vector<std::string>{"Do you really want to discard all changes for\nthe node ^b`src/main.c'^b?",
                                        "Can't place file\n^b`" + from +
                                            "/other.c'^b\ninto working area because it's not reserved."}));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(readFile(mainCopy), "dropped main\n");
    EXPECT_EQ(readFile(mainStable), mainBefore) << "the stable file waits for the unreserve";

    // On a node: the reserved child's copy after its own question, the
    // other child's stable file after "update", other.c left over.
    NodeItem *target = PrjNodeGetParent(opts);
    ASSERT_TRUE(target);
    writeFile(mainCopy, "edited again\n");
    questions.clear();
    toggleQuestions.clear();
    answer = 1;
    list = paths({"opts.c", "other.c"}, &count);
    EXPECT_EQ(PrjDropFilesOnDesk(project.window, target, &list, &count), 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(list[0]), from + "/other.c");
    XtFree(list[0]);
    XtFree(reinterpret_cast<char *>(list));
    EXPECT_EQ(questions, std::vector<std::string>{"Do you want to update file for the node\n^b`src/opts.c'^b?"});
    EXPECT_EQ(readFile(optsStable), "dropped opts\n");

    NodeItem *mainTarget = PrjNodeGetParent(main);
    list = paths({"main.c"}, &count);
    questions.clear();
    answer = 2;
    EXPECT_EQ(PrjDropFilesOnDesk(project.window, mainTarget, &list, &count), 0);
    EXPECT_EQ(questions, std::vector<std::string>{"The node ^b`src/main.c'^b is reserved.\n"
                                                  "Do you really want to discard all changes for it?"});
    EXPECT_EQ(readFile(mainCopy), "edited again\n") << "No keeps the edit";
    list = paths({"main.c"}, &count);
    answer = 1;
    EXPECT_EQ(PrjDropFilesOnDesk(project.window, mainTarget, &list, &count), 0);
    EXPECT_EQ(readFile(mainCopy), "dropped main\n");
    EXPECT_EQ(readFile(mainStable), mainBefore);
}

// A drop on a label applies the label's operation to the dropped node.
TEST(DeskOperations, LabelDropsRunTheirOperations)
{
    Project project;
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    ASSERT_TRUE(main);
    std::string path = project.dir + "/src/main.c";
    struct utimbuf old = {1000000000, 1000000000};
    ASSERT_EQ(utime(path.c_str(), &old), 0);
    XmPrjTreeDeselectAllItems(project.window->w.tree);
    EXPECT_EQ(PrjDropOnLabel(project.window, "prjLabelTouch", project.window->w.tree, main), 1);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, 1000000000) << "touched";
    EXPECT_EQ(PrjDropOnLabel(project.window, "prjLabelOther", project.window->w.tree, main), 0);

    project.reserve(main);
    answer = 1;
    questions.clear();
    EXPECT_EQ(PrjDropOnLabel(project.window, "prjLabelTrash", project.window->w.desk, main), 1);
    EXPECT_EQ(questions, std::vector<std::string>{"Do you really want to discard changes\nfor ^b`src/main.c'^b?"});
    EXPECT_FALSE(PrjNodeGetDeskItem(main));
}

// ---- drops with the pointer ---------------------------------------------------------------

namespace {

// Drags with BUTTON from (X0, Y0) of FROM to (X1, Y1) of TO. The toolkit
// runs its own loop while the drag lasts: the steps come from timers.
struct DragSteps {
    Display *dpy;
    int x0, y0, x1, y1;
    unsigned button;
    int step = 0;
    bool done = false;
};

void dragStep(XtPointer closure, XtIntervalId *)
{
    auto *s = static_cast<DragSteps *>(closure);
    s->step++;
    if (s->step <= 12) {
        TvtMotion(s->dpy, DefaultRootWindow(s->dpy), s->x0 + (s->x1 - s->x0) * s->step / 12,
                  s->y0 + (s->y1 - s->y0) * s->step / 12);
    } else if (s->step >= 15) {
        XTestFakeButtonEvent(s->dpy, s->button, False, CurrentTime);
        XFlush(s->dpy);
        s->done = true;
        return;
    }
    XtAppAddTimeOut(tvtApp(), 40, dragStep, s);
}

void dragWithPointer(Widget from, int x0, int y0, Widget to, int x1, int y1, unsigned button)
{
    Display *dpy = XtDisplay(from);
    Window child;
    DragSteps s{dpy, 0, 0, 0, 0, button};
    XTranslateCoordinates(dpy, XtWindow(from), DefaultRootWindow(dpy), x0, y0, &s.x0, &s.y0, &child);
    XTranslateCoordinates(dpy, XtWindow(to), DefaultRootWindow(dpy), x1, y1, &s.x1, &s.y1, &child);
    TvtMotion(dpy, DefaultRootWindow(dpy), s.x0, s.y0);
    TvtPump(tvtApp(), 100);
    XtAppAddTimeOut(tvtApp(), 80, dragStep, &s);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XFlush(dpy);
    TvtPumpUntil(tvtApp(), 5000, [](void *c) { return static_cast<DragSteps *>(c)->done; }, &s);
    TvtPump(tvtApp(), 600);
}

// A drag source of the test: a window whose button 1 starts a drag that
// offers what the test sets, as another program or the project window's
// own panes would.
struct DragSource {
    Widget shell = nullptr, area = nullptr;
    std::string files;                 // _XJT_FILE_NAMES, "" for none
    Window paneWindow = 0;             // _PRJ_XID, 0 for none
    NodeItem *node = nullptr;          // _PRJ_NODE
    std::vector<std::string> asked;

    static DragSource *current;
    DragSource()
    {
        current = this;
        shell = XtVaAppCreateShell("dragSource", "Tarvel", topLevelShellWidgetClass, XtDisplay(xjtTopLevel), XmNx,
                                   700, XmNy, 20, XmNwidth, 120, XmNheight, 80, nullptr);
        area = XtVaCreateManagedWidget("area", xmDrawingAreaWidgetClass, shell, nullptr);
        XtAddEventHandler(area, ButtonPressMask, False, press, this);
        XtRealizeWidget(shell);
        TvtPump(tvtApp(), 300);
    }
    ~DragSource()
    {
        XtDestroyWidget(shell);
        current = nullptr;
    }
    static Boolean convert(Widget, Atom *, Atom *target, Atom *type, XtPointer *value, unsigned long *length,
                           int *format)
    {
        DragSource *self = current;
        char *name = XGetAtomName(XtDisplay(xjtTopLevel), *target);
        std::string t = name;
        XFree(name);
        self->asked.push_back(t);
        if (t == "_XJT_FILE_NAMES" && !self->files.empty()) {
            *value = XtNewString(self->files.c_str());
            *length = self->files.size();
            *format = 8;
        } else if ((t == "_PRJ_XID" && self->paneWindow) || (t == "_PRJ_NODE" && self->node)) {
            auto *item = reinterpret_cast<long *>(XtMalloc(sizeof(long)));
            *item = t == "_PRJ_XID" ? long(self->paneWindow) : reinterpret_cast<long>(self->node);
            *value = item;
            *length = 1;
            *format = 32;
        } else {
            return False;
        }
        *type = *target;
        return True;
    }
    static void press(Widget w, XtPointer closure, XEvent *event, Boolean *)
    {
        auto *self = static_cast<DragSource *>(closure);
        std::vector<Atom> targets;
        Display *dpy = XtDisplay(w);
        if (!self->files.empty())
            targets.push_back(XInternAtom(dpy, "_XJT_FILE_NAMES", False));
        if (self->node) {
            targets.push_back(XInternAtom(dpy, "_PRJ_XID", False));
            targets.push_back(XInternAtom(dpy, "_PRJ_NODE", False));
        }
        Arg args[4];
        XtSetArg(args[0], XmNexportTargets, targets.data());
        XtSetArg(args[1], XmNnumExportTargets, Cardinal(targets.size()));
        XtSetArg(args[2], XmNdragOperations, XmDROP_MOVE | XmDROP_COPY);
        XtSetArg(args[3], XmNconvertProc, convert);
        XmDragStart(w, event, args, 4);
    }

    void dragTo(Widget target, int x, int y)
    {
        XRaiseWindow(XtDisplay(shell), XtWindow(shell));
        dragWithPointer(area, 60, 40, target, x, y, 1);
    }
};
DragSource *DragSource::current = nullptr;

// Shows page NUMBER (1 tree, 2 desk) of the window's view folder.
void showPage(ProjectWindow *window, int number)
{
    std::vector<Widget> folders;
    tvtCollectWidgets(window->w.shell, folders, [](Widget w) { return !strcmp(XtName(w), "desktopView"); });
    ASSERT_FALSE(folders.empty());
    XmFolderSetActivePage(folders[0], XmFolderGetFolderIdByPageNumber(folders[0], number), True);
    XRaiseWindow(XtDisplay(window->w.shell), XtWindow(window->w.shell));
    TvtPump(tvtApp(), 300);
}

// A point of TREE over the item of NODE.
bool pointOf(Widget tree, NodeItem *node, int *x, int *y)
{
    for (*y = 2; *y < int(tree->core.height); *y += 3)
        for (*x = 2; *x < int(tree->core.width); *x += 8)
            if (PrjNodeOfItem(XmPrjTreeWhichNode(62, *x, *y, tree)) == node)
                return true;
    return false;
}

} // namespace

// Files and nodes dropped with the pointer: files from another program on
// the desk go over the reserved node's working copy, on a tree node over
// its child's file; a reserved node dragged from the desk to the tree is
// unreserved; a node dropped on a drop label gets the label's operation.
TEST(DeskOperations, DropsWithThePointer)
{
    Project project("work");
    NodeItem *main = project.fileUnder("src/main.o", "src/main.c");
    NodeItem *opts = project.fileUnder("src/opts.o", "src/opts.c");
    ASSERT_TRUE(main && opts);
    std::string from = project.dropped({"main", "opts"});
    char buffer[PRJ_PATH_MAX];
    ASSERT_EQ(PrjReserveNode(main, nullptr), 0);
    std::string mainCopy = PrjNodeWorkingPath(buffer, main), mainStable = PrjNodeStablePath(buffer, main);
    std::string optsStable = PrjNodeStablePath(buffer, opts);
    DragSource source;

    showPage(project.window, 2);
    Widget desk = project.window->w.desk;
    ASSERT_TRUE(desk && XtIsRealized(desk));
    source.files = from + "/main.c";
    source.dragTo(desk, int(desk->core.width) - 20, int(desk->core.height) - 20);
    EXPECT_EQ(questions, std::vector<std::string>{"Do you really want to discard all changes for\nthe node ^b`src/main.c'^b?"});
    EXPECT_EQ(readFile(mainCopy), "dropped main\n");
    TvtScreenshot(XtDisplay(desk), XtWindow(project.window->w.shell), "projedit_drop_on_desk");

    showPage(project.window, 1);
    Widget tree = project.window->w.tree;
    int x = 0, y = 0;
    ASSERT_TRUE(pointOf(tree, PrjNodeGetParent(opts), &x, &y));
    questions.clear();
    source.files = from + "/opts.c";
    source.dragTo(tree, x, y);
    EXPECT_EQ(questions, std::vector<std::string>{"Do you want to update file for the node\n^b`src/opts.c'^b?"});
    EXPECT_EQ(readFile(optsStable), "dropped opts\n");

    // The tree's node dropped on the desk: reserved.
    source.files.clear();
    source.node = opts;
    source.paneWindow = XtWindow(tree);
    XmPrjTreeDeselectAllItems(tree);
    showPage(project.window, 2);
    source.dragTo(desk, int(desk->core.width) - 20, int(desk->core.height) - 20);
    EXPECT_TRUE(PrjNodeGetDeskItem(opts));
    EXPECT_EQ(readFile(PrjNodeWorkingPath(buffer, opts)), "dropped opts\n") << "the working copy made";
    PrjDiscardNode(opts);
    showPage(project.window, 1);

    // The desk's node dropped on the tree: unreserved, copied back.
    questions.clear();
    source.files.clear();
    source.node = main;
    source.paneWindow = XtWindow(desk);
    source.dragTo(tree, int(tree->core.width) / 2, int(tree->core.height) - 10);
    EXPECT_FALSE(PrjNodeGetDeskItem(main));
    EXPECT_EQ(readFile(mainStable), "dropped main\n");

    // The tree's node on the touch label of the drop-site bar.
    unsigned char on = 1;
    IDECfgSetValue(project.window->options, "-db", &on);
    PrjApplyBarOptions(project.window);
    TvtPump(tvtApp(), 300);
    std::vector<Widget> labels;
    tvtCollectWidgets(project.window->w.shell, labels, [](Widget w) { return !strcmp(XtName(w), "prjLabelTouch"); });
    ASSERT_FALSE(labels.empty());
    Widget touch = labels[0];
    ASSERT_TRUE(tvtViewable(touch));
    struct utimbuf old = {1000000000, 1000000000};
    ASSERT_EQ(utime(optsStable.c_str(), &old), 0);
    XmPrjTreeDeselectAllItems(tree);
    source.node = opts;
    source.paneWindow = XtWindow(tree);
    source.dragTo(touch, int(touch->core.width) / 2, int(touch->core.height) / 2);
    struct stat st;
    ASSERT_EQ(stat(optsStable.c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, 1000000000) << "touched";
    TvtScreenshot(XtDisplay(touch), XtWindow(project.window->w.shell), "projedit_drop_on_label");

    // A node value that is none of the window's nodes (any client can send
    // one) is not followed.
    source.node = reinterpret_cast<NodeItem *>(0x1000);
    questions.clear();
    source.dragTo(touch, int(touch->core.width) / 2, int(touch->core.height) / 2);
    source.dragTo(desk, 10, 10);
    EXPECT_TRUE(questions.empty());
}

// Files dragged out of the window's disk view onto the trash label are
// removed through the disk branch of the remove operation, after its
// question.
TEST(DeskOperations, DiskViewFilesDroppedOnTheTrashLabel)
{
    Project project;
    std::string from = project.dropped({"gone", "kept"});
    unsigned char on = 1;
    IDECfgSetValue(project.window->options, "-db", &on);
    PrjApplyBarOptions(project.window);
    showPage(project.window, 3);
    std::vector<Widget> folders;
    tvtCollectWidgets(project.window->w.shell, folders, [](Widget w) { return !strcmp(XtName(w), "desktopView"); });
    ASSERT_FALSE(folders.empty());
    Widget disk = PrjFindDiskView(folders[0]);
    ASSERT_TRUE(disk);
    PrjDiskViewShow(disk, from.c_str());
    TvtPump(tvtApp(), 500);
    Widget pane = FSD(disk).fileDesk;
    char **labels = nullptr;
    int n = XmPrjDeskGetLabelList(pane, &labels), position = -1;
    for (int i = 0; i < n; i++)
        if (std::string(labels[i]) == "gone.c")
            position = i;
    XtFree(reinterpret_cast<char *>(labels));
    ASSERT_GE(position, 0);
    XmPrjDeskPart &p = reinterpret_cast<XmPrjDeskWidget>(pane)->prj_desk;
    int edge = reinterpret_cast<XmPrjDeskWidget>(pane)->primitive.shadow_thickness +
               reinterpret_cast<XmPrjDeskWidget>(pane)->primitive.highlight_thickness;
    int x = edge + p.marginWidth + (position % p.columns) * p.cellWidth + (p.cellWidth - p.hPad) / 2;
    int y = edge + p.marginHeight + (position / p.columns - p.topRow) * p.cellHeight + p.cellHeight / 4;
    std::vector<Widget> trash;
    tvtCollectWidgets(project.window->w.shell, trash, [](Widget w) { return !strcmp(XtName(w), "prjLabelTrash"); });
    ASSERT_FALSE(trash.empty());
    TvtScreenshot(XtDisplay(pane), XtWindow(project.window->w.shell), "projedit_disk_to_trash");
    questions.clear();
    answer = 1;
    dragWithPointer(pane, x, y, trash[0], int(trash[0]->core.width) / 2, int(trash[0]->core.height) / 2, 2);
    EXPECT_EQ(questions, std::vector<std::string>{"Delete the file\n ^b`" + from + "/gone.c'^b?"});
    EXPECT_FALSE(exists(from + "/gone.c"));
    EXPECT_TRUE(exists(from + "/kept.c"));
}
