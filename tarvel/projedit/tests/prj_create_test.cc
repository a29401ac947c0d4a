// New targets, macros, sources and disk entries from a project window over a
// real C project: where the new nodes go, what their files hold, what the
// model refuses, and that make reads the saved makefile as the tree shows it.
#include <gtest/gtest.h>

#include <Xm/SelectioB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "prjactions.h"
#include "prjaddfiles.h"
#include "prjcreate.h"
#include "prjmake.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjtools.h"
#include "prjview.h"
#include "itemviews/PrjTree.h"
#include "toolkit/help.h"
#include "toolkit/init.h"
#include "xtest_support.h"
#include "prj_window_fixture.h"
#include "prj_cproject.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

// What the fake add-files question hands over, and the messages shown.
std::vector<AddFilesResult> nextRecords;
std::string lastTitle;
std::vector<std::string> messages;
std::vector<std::string> answers; // for the prompt, first first
int questionAnswer = 1;

AddFilesResult *fakeAddFiles(Widget, ProjectWindow *, int, const char *title, const char *directory, const char *,
                             int *count, char **chosen)
{
    lastTitle = title;
    *count = int(nextRecords.size());
    if (nextRecords.empty())
        return nullptr;
    auto *out = reinterpret_cast<AddFilesResult *>(XtCalloc(Cardinal(nextRecords.size()), sizeof(AddFilesResult)));
    for (size_t i = 0; i < nextRecords.size(); i++)
        out[i] = nextRecords[i];
    nextRecords.clear();
    *chosen = nullptr;
    (void)directory;
    return out;
}

AddFilesResult record(const std::string &path, const char *type, unsigned flags = PRJ_ADD_PROJECT,
                      const char *actions = nullptr)
{
    AddFilesResult r{};
    r.path = XtNewString(path.c_str());
    r.fileType = type ? XtNewString(type) : nullptr;
    r.actions = actions ? XtNewString(actions) : nullptr;
    r.flags = flags;
    return r;
}

char *fakePrompt(Widget, const char *, const char *)
{
    if (answers.empty())
        return nullptr;
    std::string a = answers.front();
    answers.erase(answers.begin());
    return XtNewString(a.c_str());
}

// The open's message procedure as the program has it (the fixture puts
// its own in its place).
const PrjConditProc shownOpenMessages = prjMessageProc;

int recordMessage(Widget, const char *, int, const char *text)
{
    if (!isRewriteNotice(text))
        messages.push_back(text);
    return questionAnswer;
}

struct Project : ConfiguredProject {
    explicit Project(const char *fixture = "cproj") : ConfiguredProject(fixture)
    {
        prjAddFilesProc = fakeAddFiles;
        prjPromptProc = fakePrompt;
        prjConditProc = recordMessage;
        prjMessageProc = recordMessage;
        messages.clear();
        answers.clear();
        questionAnswer = 1;
    }
};

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(NewTargets, GoBeforeTheCurrentNodeInDialogOrderAndReachMake)
{
    Project project;
    NodeItem *root = project.window->rootNode;
    ASSERT_TRUE(root);
    std::vector<std::string> before = project.labels(root);
    ASSERT_GE(before.size(), 3u);
    NodeItem *second = project.children(root)[1];
    project.select({second});

    // A header text and a special target for the executables while this
    // test runs: the new file gets the text with the type's mode.
    AppFileType *binary = AppFileTypeByName("BINARY");
    ASSERT_TRUE(binary);
    binary->header = XtNewString("#!/bin/sh");
    binary->specialTarget = XtNewString(".PHONY");
    nextRecords = {record(project.dir + "/one", "BINARY", PRJ_ADD_PROJECT, "echo made one"),
                   record(project.dir + "/two", "LIB", PRJ_ADD_PROJECT, "echo made two"),
                   record(project.dir + "/three", "LIB", PRJ_ADD_PROJECT, "echo made three")};
    EXPECT_EQ(PrjNewTargetsCommand(nullptr, project.window, nullptr), 1);
    XtFree(binary->header);
    binary->header = nullptr;
    XtFree(binary->specialTarget);
    binary->specialTarget = nullptr;
    // The root folder's label holds quotes of its own: no quotes around it.
    EXPECT_EQ(lastTitle, "Create new target(s) in Root of 'app'");
    EXPECT_TRUE(messages.empty()) << messages.front();

    std::vector<std::string> expect = before;
    expect.insert(expect.begin() + 1, {"one", "two", "three"});
    EXPECT_EQ(project.labels(root), expect);
    EXPECT_STREQ(project.window->lastNewTargetType, "LIB");
    EXPECT_EQ(PrjGetCurrentNode(project.window), project.find("three"));

    // Header text and mode for the type with one; none for a type without
    // header text or AutoCreating.
    EXPECT_EQ(project.file("one"), "#!/bin/sh\n");
    struct stat st;
    ASSERT_EQ(stat((project.dir + "/one").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_FALSE(exists(project.dir + "/two"));

    project.expectMakeAgrees();
    EXPECT_EQ(project.makeN("one two three"), "echo made one\necho made two\necho made three\n");
    EXPECT_NE(run("cd '" + project.dir + "' && make -pnrR -f app.mak 2>/dev/null | grep '^.PHONY:'").find("one"),
              std::string::npos);
    TvtScreenshot(XtDisplay(project.window->w.shell), XtWindow(project.window->w.shell), "prj_create_targets");
}

// A new target with the directory layout: its include directory reaches
// the compiler's hidden include list, so that make compiles the project's
// sources with it.
TEST(NewTargets, IncludeDirectoryOfALayoutReachesTheCompileCommand)
{
    Project project;
    PrjAddTool(project.window, IDECfgGetToolByName(appConfig->tools, appConfig->toolCount, "CC"));
    PrjSyncToolMacros(project.window);
    ASSERT_EQ(project.makeN("-B src/opts.o").find("calc-dir/Includes"), std::string::npos);
    AddFilesResult r = record(project.dir + "/calc", "C_EXE", PRJ_ADD_PROJECT | PRJ_ADD_LAYOUT);
    r.sourceDir = XtNewString("calc-dir/Sources");
    r.includeDir = XtNewString("calc-dir/Includes");
    r.objectDir = XtNewString("calc-dir/Objects");
    nextRecords = {r};
    EXPECT_EQ(PrjNewTargetsCommand(nullptr, project.window, nullptr), 1);
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(PrjSaveProject(project.window), 0);
    std::string plan = project.makeN("-B src/opts.o");
    EXPECT_NE(plan.find(" -Icalc-dir/Includes "), std::string::npos) << plan;
}

TEST(NewTargets, NameMakeCannotHoldIsRefusedWithNothingLeft)
{
    Project project;
    project.select({project.children(project.window->rootNode)[0]});
    std::vector<std::string> before = project.labels(project.window->rootNode);
    std::string makefile = project.file("app.mak");
    nextRecords = {record(project.dir + "/bad;name", "BINARY"), record(project.dir + "/good", "BINARY")};
    EXPECT_EQ(PrjNewTargetsCommand(nullptr, project.window, nullptr), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("can't be used in a makefile"), std::string::npos) << messages[0];
    std::vector<std::string> expect = before;
    expect.insert(expect.begin(), "good"); // the other record is still added
    EXPECT_EQ(project.labels(project.window->rootNode), expect);
    project.expectMakeAgrees();
    EXPECT_EQ(project.file("app.mak").find("bad"), std::string::npos);
}

TEST(NewTargets, OnlyIntoVirtualFolders)
{
    Project project;
    project.select({project.window->includesNode});
    // The includes folder gives the root: fine. A target gives its folder.
    EXPECT_EQ(PrjFolderForNew(project.window, nullptr), project.window->rootNode);
    EXPECT_EQ(PrjFolderForNew(project.window, project.find("app")), project.window->rootNode);
    NodeItem fake = *project.window->rootNode;
    fake.folderKind = 'D';
    fake.self = &fake;
    EXPECT_EQ(PrjNewTargetsCommand(nullptr, project.window, &fake), 0);
    EXPECT_EQ(PrjNewMacroCommand(nullptr, project.window, &fake), 0);
    EXPECT_EQ(messages, (std::vector<std::string>{"No selected virtual folder.", "No selected virtual folder."}));
}

TEST(PlaceNodes, AlwaysBeforeTheAnchor)
{
    Project project;
    NodeItem *root = project.window->rootNode;
    std::vector<std::string> start = project.labels(root);
    ASSERT_GE(start.size(), 4u);
    struct Case {
        std::vector<int> moved; // positions at the start
        int anchor;
        std::vector<int> expect; // old positions in their new order
    } cases[] = {
        {{0}, 1, {0, 1, 2, 3}},       // directly before already: stays
        {{3}, 1, {0, 3, 1, 2}},       // from below
        {{0}, 2, {1, 0, 2, 3}},       // from above
        {{3, 0}, 2, {1, 3, 0, 2}},    // several, in the order given
    };
    for (const Case &c : cases) {
        Project fresh;
        NodeItem *r = fresh.window->rootNode;
        std::vector<NodeItem *> kids = fresh.children(r);
        std::vector<std::string> labels = fresh.labels(r);
        std::vector<NodeItem *> nodes;
        for (int m : c.moved)
            nodes.push_back(kids[size_t(m)]);
        PrjPlaceNodesBefore(kids[size_t(c.anchor)], nodes.data(), int(nodes.size()));
        PdbFlushChanges(fresh.window->model);
        std::vector<std::string> got = fresh.labels(r), want;
        for (int k : c.expect)
            want.push_back(labels[size_t(k)]);
        got.resize(want.size());
        EXPECT_EQ(got, want) << "anchor " << c.anchor;
    }
}

TEST(NewMacro, NameIsNormalisedAndMakeDefinesIt)
{
    Project project;
    NodeItem *root = project.window->rootNode;
    project.select({project.children(root)[1]});
    answers = {" my  flags!"};
    EXPECT_EQ(PrjNewMacroCommand(nullptr, project.window, nullptr), 1);
    NodeItem *macro = project.find("myflags_");
    ASSERT_TRUE(macro) << "labels: " << testing::PrintToString(project.labels(root));
    EXPECT_EQ(macro->kind, PRJ_NODE_MACRO);
    EXPECT_EQ(project.children(root)[1], macro);
    project.expectMakeAgrees();
    EXPECT_EQ(run("cd '" + project.dir + "' && make -s -f app.mak --eval 'x: ; @echo [$(origin myflags_)]' x"),
              "[file]\n");
    // No answer, or one of blanks only, adds nothing.
    for (const char *answer : {"", "   "}) {
        answers = {answer};
        EXPECT_EQ(PrjNewMacroCommand(nullptr, project.window, nullptr), 0);
    }
    answers.clear();
    EXPECT_EQ(PrjNewMacroCommand(nullptr, project.window, nullptr), 0);
}

TEST(NewSources, JoinTheTargetOfTheSelectedFileAndItsBuild)
{
    Project project;
    NodeItem *app = project.find("app");
    ASSERT_TRUE(app);
    NodeItem *inside = project.children(app)[0];
    project.select({inside});
    nextRecords = {record(project.dir + "/src/extra.c", "C")};
    EXPECT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), 1);
    EXPECT_EQ(lastTitle, "Create new node(s) for `app'");
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(exists(project.dir + "/src/extra.c")); // C makes its files itself
    NodeItem *current = PrjGetCurrentNode(project.window);
    ASSERT_TRUE(current);
    EXPECT_EQ(PrjNodeGetParent(current), app);
    project.expectMakeAgrees();
    EXPECT_NE(project.makeN("-B app").find("src/extra.c"), std::string::npos) << project.makeN("-B app");

    // A header goes to the includes folder; a bad name is refused with
    // the model's text and leaves nothing.
    nextRecords = {record(project.dir + "/include/new.h", "INC", PRJ_ADD_PROJECT | PRJ_ADD_AS_HEADER),
                   record(project.dir + "/src/bad;x.c", "C")};
    project.select({inside});
    EXPECT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].find("Can't add source\n^b`" + project.dir + "/src/bad;x.c'^b:\n"), 0u) << messages[0];
    bool inIncludes = false;
    for (NodeItem *n : project.children(project.window->includesNode))
        inIncludes = inIncludes || (n->label && std::string(n->label).find("new.h") != std::string::npos);
    EXPECT_TRUE(inIncludes);
    EXPECT_TRUE(exists(project.dir + "/include/new.h"));
    project.expectMakeAgrees();
    EXPECT_EQ(project.file("app.mak").find("bad;x"), std::string::npos);
    TvtScreenshot(XtDisplay(project.window->w.shell), XtWindow(project.window->w.shell), "prj_create_sources");
}

// A source is of the type it was given or, given what is built from it
// (an executable), of the type its suffix names; the window offers that
// source type next and never an executable's. A new C program target links
// its sources with the rule of its type, and make builds it so.
TEST(NewSources, AreTypedAsSourcesNeverAsWhatTheyBuild)
{
    Project project;
    AppFileType *program = AppFileTypeByName("C_EXE");
    ASSERT_TRUE(program && program->defaultRuleCount > 0);
    auto *link = static_cast<AppBuildRule *>(program->defaultRules[0]);
    ASSERT_TRUE(link && link->makeCommands && !link->targetName);
    project.select({project.window->rootNode});
    nextRecords = {record(project.dir + "/prog", "C_EXE", PRJ_ADD_PROJECT, link->makeCommands)};
    ASSERT_EQ(PrjNewTargetsCommand(nullptr, project.window, nullptr), 1);
    NodeItem *prog = project.find("prog");
    ASSERT_TRUE(prog);
    std::ofstream(project.dir + "/src/p.c") << "#include <stdio.h>\nint main(void) { puts(\"p\"); return 0; }\n";
    std::ofstream(project.dir + "/src/q.cpp") << "int q() { return 1; }\n";
    std::ofstream(project.dir + "/src/data") << "42\n";

    struct Case {
        const char *file, *given, *type, *offered; // offered: the window's next type
    } cases[] = {
        {"src/p.c", "BINARY", "C", "C"},     // the target's type: the suffix wins
        {"src/q.cpp", nullptr, "CXX", "CXX"}, // no type: the suffix's
        {"src/r.f90", "FORTRAN", "FORTRAN", "FORTRAN"},
        {"src/data", "BINARY", "BINARY", "FORTRAN"}, // no source by its name: kept, not offered
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        project.select({prog});
        nextRecords = {record(project.dir + "/" + c.file, c.given)};
        EXPECT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), 1);
        const char *base = strrchr(c.file, '/') + 1;
        NodeItem *node = nullptr;
        for (NodeItem *n : project.all())
            if (n->label && std::string(n->label).find(base) != std::string::npos && n->kind == PRJ_NODE_FILE &&
                n->fileType && strcmp(n->fileType, "OBJ"))
                node = n;
        ASSERT_TRUE(node);
        EXPECT_STREQ(node->fileType, c.type);
        EXPECT_STREQ(project.window->lastNewSourceType, c.offered);
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
    // The state file's key keeps only a source type.
    PrjSetLastSourceType(&project.window->lastNewSourceType, "BINARY");
    EXPECT_STREQ(project.window->lastNewSourceType, "FORTRAN");
    PrjSetLastSourceType(&project.window->lastNewSourceType, "C");
    EXPECT_STREQ(project.window->lastNewSourceType, "C");

    // The tools the dialog adds on OK.
    PrjAddToolsOfText(nullptr, project.window, link->makeCommands);
    ASSERT_EQ(PrjSaveProject(project.window), 0);
    std::string plan = project.makeN("prog");
    EXPECT_NE(plan.find("gcc -c -o 'src/p.o' 'src/p.c'"), std::string::npos) << plan;
    EXPECT_NE(plan.find("gcc -o 'prog' "), std::string::npos) << plan;
    EXPECT_NE(plan.find("'src/p.o'"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("***"), std::string::npos) << plan;
}

// New Source with a macro or a virtual folder selected adds to the target
// the selection belongs to: the one whose prerequisites name the macro, the
// only target there is, or the one picked from the folder's targets; a
// cancelled choice adds nothing and tells nothing.
TEST(NewSources, OfAMacroOrAFolderGoToItsTarget)
{
    Project project;
    static std::vector<std::string> offered;
    static int pick;
    PrjChooseTargetProc before = prjChooseTargetProc;
    prjChooseTargetProc = [](ProjectWindow *, const char *, const char *, NodeItem **nodes, int count) -> NodeItem * {
        offered.clear();
        for (int i = 0; i < count; i++)
            offered.push_back(nodes[i]->label);
        return pick >= 0 && pick < count ? nodes[pick] : nullptr;
    };
    struct Case {
        const char *selected;
        int pick;
        std::vector<std::string> offered; // empty: no choice asked
        const char *receiver;             // NULL: nothing added
    } cases[] = {
        {"OBJS", 0, {}, "app"},
        {"LIBOBJS", 0, {}, "libutil.a"},
        {"OBJS/src/main.o", 0, {}, "app"},                   // an object file the macro lists
        {"root", 2, {"app", "clean", "libutil.a"}, "libutil.a"},
        {"root", -1, {"app", "clean", "libutil.a"}, nullptr}, // cancelled
    };
    int added = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.selected) + " pick " + std::to_string(c.pick));
        const char *slash = strchr(c.selected, '/');
        NodeItem *node = !strcmp(c.selected, "root") ? project.window->rootNode
                         : slash ? project.fileUnder(std::string(c.selected, slash).c_str(), slash + 1)
                                 : project.find(c.selected);
        ASSERT_TRUE(node);
        project.select({node});
        messages.clear();
        offered.clear();
        lastTitle.clear();
        pick = c.pick;
        std::string name = "src/new" + std::to_string(added) + ".c";
        nextRecords = {record(project.dir + "/" + name, "C")};
        EXPECT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), c.receiver ? 1 : 0);
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_EQ(offered, c.offered);
        if (!c.receiver) {
            EXPECT_EQ(lastTitle, "");
            PrjFreeAddFilesResult(&nextRecords[0]);
            nextRecords.clear();
            continue;
        }
        added++;
        EXPECT_EQ(lastTitle, "Create new node(s) for `" + std::string(c.receiver) + "'");
        NodeItem *current = PrjGetCurrentNode(project.window);
        ASSERT_TRUE(current);
        EXPECT_STREQ(PrjNodeGetParent(current)->label, c.receiver);
    }
    prjChooseTargetProc = before;
}

// The list that asks which target a new source of the root goes to has a
// Help button, and it and F1 show the page of adding files.
TEST(NewSources, TheTargetListHasHelpAndF1)
{
    Project project;
    project.select({project.window->rootNode});
    nextRecords.clear();
    static struct Look {
        Widget box = nullptr;
        bool helpManaged = false, f1Sent = false, helped = false;
        std::string page;
        int ticks = 0;
    } look;
    look = Look{};
    static Widget shell;
    shell = project.window->w.shell;
    // Looks at the list while its own loop waits: F1 in it, then Cancel.
    static XtTimerCallbackProc tick = [](XtPointer, XtIntervalId *) {
        if (++look.ticks > 300)
            return;
        if (!look.box) {
            look.box = XtNameToWidget(shell, "*targetChooser");
            if (look.box && XtIsRealized(look.box)) {
                look.helpManaged = XtIsManaged(XmSelectionBoxGetChild(look.box, XmDIALOG_HELP_BUTTON));
                char *file = nullptr, *page = nullptr, *anchor = nullptr;
                XjtGetHelpData(look.box, &file, &page, &anchor);
                look.page = page ? page : "";
                // The viewer is not started here: a recorder stands in.
                XtRemoveCallback(look.box, XmNhelpCallback, XjtLoadHelp, nullptr);
                XtAddCallback(look.box, XmNhelpCallback, [](Widget, XtPointer, XtPointer) { look.helped = true; },
                              nullptr);
            } else {
                look.box = nullptr;
            }
        } else if (!look.f1Sent) {
            Display *dpy = XtDisplay(look.box);
            TvtMotion(dpy, XtWindow(XtParent(look.box)), 20, 20);
            TvtKey(dpy, "F1");
            look.f1Sent = true;
        } else if (look.helped || look.ticks > 250) {
            XmPushButtonCallbackStruct cancel{XmCR_ACTIVATE, nullptr, 1};
            XtCallCallbacks(XmSelectionBoxGetChild(look.box, XmDIALOG_CANCEL_BUTTON), XmNactivateCallback, &cancel);
            return;
        }
        XtAppAddTimeOut(tvtApp(), 50, tick, nullptr);
    };
    XtAppAddTimeOut(tvtApp(), 50, tick, nullptr);
    EXPECT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), 0);
    ASSERT_TRUE(look.box) << "no target list";
    EXPECT_TRUE(look.helpManaged);
    EXPECT_EQ(look.page, "AddFiles");
    EXPECT_TRUE(look.helped) << "F1 called no help";
}

// Without any target New Source says how to go on, and adds nothing.
TEST(NewSources, WithoutATargetTheUserIsToldHowToGoOn)
{
    Project project("notarget");
    project.select({project.window->rootNode});
    lastTitle.clear();
    EXPECT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), 0);
    EXPECT_EQ(lastTitle, "");
    EXPECT_EQ(messages, std::vector<std::string>{"The project has no target to add a source to yet.\nAdd a "
                                                 "target first (Actions > New > Target), then add its sources to it."});
}

// Every message box offers the buttons its message needs: OK alone under an
// error, an information, a warning, and Yes and No only under a question;
// through the project editor's procedures, and from the commands that
// tell why nothing happens.
TEST(Messages, EachKindOffersTheButtonsItNeeds)
{
    Project project;
    prjConditProc = prjDefaultConditProc;
    PrjConditProc openMessages = prjMessageProc;
    prjMessageProc = shownOpenMessages;
    Widget parent = project.window->w.shell;
    NodeItem *objs = project.find("OBJS");
    ASSERT_TRUE(objs);
    const std::vector<std::string> ok{"OK"}, yesNo{"Yes", "No"};
    struct Case {
        const char *name;
        std::function<void()> show;
        const char *title;
        std::vector<std::string> buttons;
    } cases[] = {
        {"error", [&] { prjConditProc(parent, "Error", XJT_CONDIT_ERROR, "Can't do it."); }, "Error", ok},
        {"information", [&] { prjConditProc(parent, "Make", XJT_CONDIT_INFORMATION, "Done."); }, "Make", ok},
        {"warning", [&] { prjConditProc(parent, "Warning", XJT_CONDIT_WARNING, "Careful."); }, "Warning", ok},
        {"question", [&] { prjConditProc(parent, "Question", XJT_CONDIT_QUESTION, "Go on?"); }, "Question", yesNo},
        {"open error", [&] { prjMessageProc(parent, "Error", XJT_CONDIT_ERROR, "Can't open."); }, "Error", ok},
        {"an error opening a file",
         [&] {
             prjConditProc(parent, "Error", XJT_CONDIT_ERROR,
                           "An error occurred while opening\n^b/nowhere^b:\nNo such file or directory.");
         },
         "Error", ok},
        {"nothing to make",
         [&] {
             project.select({objs});
             EXPECT_EQ(PrjMakeNodes(project.window, project.window->w.tree, objs), 1);
         },
         "Make", ok},
        {"sources of a makefile folder's item", [&] { prjConditProc(parent, "Error", XJT_CONDIT_ERROR,
                                                                    "You can't add sources to ^bMakefile^b folder."); },
         "Error", ok},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> labels;
        std::string title;
        TvtDialogAnswer answer([&](Widget d) {
            title = tvtDialogTitle(d);
            std::vector<Widget> buttons;
            tvtButtons(d, buttons);
            for (Widget b : buttons) {
                std::string t = tvtLabelText(b);
                t.erase(0, t.find_first_not_of(' '));
                t.erase(t.find_last_not_of(' ') + 1);
                labels.push_back(t);
            }
            std::string shot = "prj_message_" + std::string(c.name);
            std::replace(shot.begin(), shot.end(), ' ', '_');
            TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), shot.c_str());
            if (!buttons.empty())
                tvtClickWidget(buttons.back());
        });
        c.show();
        EXPECT_TRUE(answer.done());
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(labels, c.buttons);
    }
    prjMessageProc = openMessages;
}

TEST(DiskEntry, CreatedWithTheOverwriteQuestion)
{
    Project project;
    struct Case {
        const char *answer;
        int kind;
        int questionAnswer;
        const char *existing; // made before: "f" a file, "d" a directory
        int result;
        bool directory; // what is there afterwards
        size_t messages;
    } cases[] = {
        {" new dir ", 2, 1, nullptr, 1, true, 0},
        {"plain", 1, 1, nullptr, 1, false, 0},
        {"kept", 1, 2, "f", 0, false, 1},  // "No": the old file stays
        {"over", 2, 1, "f", 1, true, 1},   // "Yes": the file becomes a directory
        {"full", 1, 1, "full-dir", 1, true, 2}, // a directory with entries cannot go
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        messages.clear();
        std::string name = c.answer;
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        std::string path = project.dir + "/" + name;
        if (c.existing && !strcmp(c.existing, "f"))
            run("echo old > '" + path + "'");
        else if (c.existing)
            run("mkdir -p '" + path + "/x'");
        answers = {c.answer};
        questionAnswer = c.questionAnswer;
        EXPECT_EQ(PrjCreateDiskEntry(project.window, (project.dir + "/").c_str(), c.kind), c.result);
        EXPECT_EQ(messages.size(), c.messages) << (messages.empty() ? "" : messages.back());
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(S_ISDIR(st.st_mode), c.directory);
        if (c.existing && !strcmp(c.existing, "f") && c.result == 0) {
            EXPECT_EQ(project.file(name), "old\n");
        }
    }
    EXPECT_NE(messages.back().find("An error occurred while creating " + project.dir + "/full"), std::string::npos)
        << messages.back();
}

namespace {

// The tree below NODE as indented labels, one line per item.
void outline(Widget tree, t_node *item, int depth, std::string &out)
{
    for (; item; item = item->next_sibling) {
        out += std::string(size_t(depth) * 2, ' ') + XmPrjTreeGetNameItem(tree, item) + "\n";
        outline(tree, item->first_child, depth + 1, out);
    }
}

std::string outline(ProjectWindow *window)
{
    std::string out;
    outline(window->w.tree, window->rootNode->treeItem, 0, out);
    return out;
}

} // namespace

// A source added to a target is shown at once where the tree shows it when
// filled from the saved project (the object file made of it by a suffix rule
// is no node of its own), with its item selected.
TEST(NewSources, ShownAtOnceAsTheSavedProjectShowsThem)
{
    Project project;
    NodeItem *app = project.find("app");
    ASSERT_TRUE(app);
    project.select({project.children(app)[0]});
    nextRecords = {record(project.dir + "/src/extra.c", "C")};
    ASSERT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), 1);
    NodeItem *current = PrjGetCurrentNode(project.window);
    ASSERT_TRUE(current);
    EXPECT_STREQ(current->label, "src/extra.c");
    EXPECT_EQ(PrjNodeGetParent(current), app);
    project.select({app});
    nextRecords = {record(project.dir + "/src/more.c", "C")};
    ASSERT_EQ(PrjAddSourcesCommand(nullptr, project.window, nullptr), 1);
    std::string shown = outline(project.window);
    EXPECT_NE(shown.find("  app\n    OBJS\n    libutil.a\n    src/extra.c\n    src/more.c\n"), std::string::npos)
        << shown;
    TvtScreenshot(XtDisplay(project.window->w.shell), XtWindow(project.window->w.shell), "prj_create_source_shown");
    project.expectMakeAgrees();
    std::string plan = project.makeN("-B app");
    EXPECT_NE(plan.find("src/extra.c"), std::string::npos) << plan;
    EXPECT_NE(plan.find("src/more.c"), std::string::npos) << plan;

    XtDestroyWidget(project.window->w.shell);
    TvtPump(tvtApp(), 100);
    project.open("app.mak");
    EXPECT_EQ(outline(project.window), shown);
}
