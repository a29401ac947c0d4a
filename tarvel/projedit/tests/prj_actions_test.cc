// Node action records, the tools a command text brings into the project,
// include flags and macro items, over a real C project held against make.
#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "prjactions.h"
#include "prjcreate.h"
#include "prjeditor.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjtypes.h"
#include "prjview.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "toolcnf_internal.h"
#include "xtest_support.h"
#include "prj_window_fixture.h"
#include "prj_cproject.h"

// AddressSanitizer calls this function at startup for its default options. With strict_memcmp off,
// memcmp is checked up to the first differing byte and not over the full length passed. In a build
// without the sanitizer nothing calls it.
extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::vector<std::string> messages;

// Stands in for both the question and the message dialog, so no test waits for a user. The return
// value 1 answers each question the same way. Rewrite notices are left out, which lets tests
// demand an empty list even when a makefile was rewritten.
int recordMessage(Widget, const char *title, int, const char *text)
{
    if (!isRewriteNotice(text))
        messages.push_back(std::string(title) + ": " + text);
    return 1;
}

// The base class is constructed first, so the list is cleared after its setup and a test sees just
// what its own steps report.
struct Project : ConfiguredProject {
    Project()
    {
        prjConditProc = recordMessage;
        prjMessageProc = recordMessage;
        messages.clear();
    }
    // Sorted, so that tests compare which tools there are and not the order in which they were
    // added.
    std::vector<std::string> toolNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < window->toolCount; i++)
            names.emplace_back(window->tools[i]->name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The names of the project's suffix rules.
    std::vector<std::string> conversions()
    {
        // PdbListConversions fills five parallel arrays that the caller owns. The strings of four
        // of them are freed one by one, then the arrays themselves; the flags hold plain bytes and
        // need just the array freed. A missing name is listed as an empty string.
        char **tools = nullptr, **commands = nullptr, **sources = nullptr, **targets = nullptr;
        unsigned char *flags = nullptr;
        int n = PdbListConversions(window->model, &tools, &commands, &sources, &targets, &flags);
        std::vector<std::string> names;
        for (int i = 0; i < n; i++) {
            names.emplace_back(tools[i] ? tools[i] : "");
            for (char *text : {tools[i], commands[i], sources[i], targets[i]})
                free(text);
        }
        for (void *array : {(void *)tools, (void *)commands, (void *)sources, (void *)targets, (void *)flags})
            free(array);
        return names;
    }
    // The value make gives VARIABLE in the saved makefile.
    std::string makeValue(const std::string &variable)
    {
        std::string out = run("cd '" + dir + "' && make -pnrR -f app.mak 2>/dev/null | grep '^" + variable + " = '");
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
};

} // namespace

TEST(NodeActions, MadeFromTextOrRefused)
{
    Project project;
    std::vector<std::string> warnings;
    // The hook is a plain function pointer, so its lambda cannot capture anything. It reaches the
    // local list through this static pointer, which is why the old hook is put back before the
    // list goes out of scope.
    static std::vector<std::string> *shown;
    shown = &warnings;
    auto hook = appMessageHook;
    appMessageHook = [](int, const char *text) { shown->push_back(text); };
    struct Case {
        const char *text;
        bool made;
        const char *warning;
    } cases[] = {
        {"./app --fast", true, nullptr},
        {"#TarvelTerminal(#TarvelNodeName(*), gdb)", true, nullptr},
        {"#TarvelNoSuch x", false, "Can't find builtin: `TarvelNoSuch'."},
        {"#TarvelView(1)", false, "Too many arguments to `TarvelView'."},
        {nullptr, false, nullptr},
    };
    for (const Case &c : cases) {
        warnings.clear();
        AppFileTypeAction *action = PrjActionFromText(project.window->w.shell, c.text);
        EXPECT_EQ(action != nullptr, c.made) << (c.text ? c.text : "NULL");
        if (action) {
            EXPECT_STREQ(PrjActionText(action), c.text);
            EXPECT_GT(action->commands[0].nodeCount, 0);
        }
        EXPECT_EQ(warnings, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
        AppFreeAction(action);
    }
    appMessageHook = hook;
}

// A target's own run action and debugger are kept in the state file when
// they are not its type's, and the reopened project gives them back.
TEST(NodeActions, KeptAcrossSaveAndReopen)
{
    Project project;
    NodeItem *app = project.find("app"), *main = project.find("src/main.c");
    ASSERT_TRUE(app && main);
    Widget shell = project.window->w.shell;
    PrjNodeSetDefaultAction(app, PrjActionFromText(shell, "./app --fast"));
    PrjNodeSetDebugger(app, PrjActionFromText(shell, "gdb -q app"));
    AppFileType *type = PrjNodeFileType(main);
    ASSERT_TRUE(type && type->defaultAction);
    // The main file gets an action with the same text as its type's default. The checks below
    // expect it to be absent from the state file and, after reopening, to read back as null,
    // whereas the two actions of the target differ and are kept.
    PrjNodeSetDefaultAction(main, PrjActionFromText(shell, PrjActionText(type->defaultAction)));
    project.expectMakeAgrees();
    std::string state = project.file(".app.tv_prj");
    EXPECT_NE(state.find("[Default Actions]\n"), std::string::npos) << state;
    EXPECT_NE(state.find(" = ./app --fast\n"), std::string::npos) << state;
    EXPECT_NE(state.find(" = gdb -q app\n"), std::string::npos) << state;
    EXPECT_EQ(state.find(std::string(" = ") + PrjActionText(type->defaultAction) + "\n"), std::string::npos) << state;

    // The reopened project has new nodes, so the old pointers must not be used afterwards; the
    // target is looked up again below. Pumping events lets the destruction finish before the
    // makefile is opened a second time.
    XtDestroyWidget(project.window->w.shell);
    TvtPump(tvtApp(), 100);
    project.window = PrjOpenProject(xjtTopLevel, (project.dir + "/app.mak").c_str(), nullptr, nullptr, nullptr, False,
                                    nullptr, nullptr, PRJ_OPEN_PATH, nullptr, nullptr, False);
    ASSERT_TRUE(project.window);
    TvtPump(tvtApp(), 300);
    app = project.find("app");
    ASSERT_TRUE(app);
    EXPECT_STREQ(PrjActionText(PrjNodeGetDefaultAction(app)), "./app --fast");
    EXPECT_STREQ(PrjActionText(PrjNodeGetDebugger(app)), "gdb -q app");
    EXPECT_EQ(PrjNodeGetDefaultAction(project.find("src/main.c")), nullptr);
    EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST(ToolsOfText, BroughtInWithTheirMacrosAfterAChoice)
{
    Project project;
    ProjectWindow *window = project.window;
    // Both are static because the chooser is a plain function pointer and its lambda cannot
    // capture locals. pick is the index the chooser returns, with -1 standing for a cancelled
    // choice. The list outlives the test, so it is cleared first.
    static std::vector<std::string> offered;
    static int pick;
    offered.clear();
    prjChooseAlternativeToolsProc = [](Widget, const char *macro, IDECfgTool **tools, int count) {
        std::string line = std::string(macro) + ":";
        for (int i = 0; i < count; i++)
            line += std::string(" ") + tools[i]->name;
        offered.push_back(line);
        return pick;
    };
    // The project's tools as its makefile names them.
    for (const char *name : {"MAKE", "CC", "AR"})
        PrjAddTool(window, IDECfgGetToolByName(appConfig->tools, appConfig->toolCount, name));
    std::vector<std::string> before = project.toolNames();
    // The steps below rest on this start: the C compiler is there once, even though it was just
    // added by name, while the scanner generator and the linker are absent. The changed flag is
    // then cleared so that a later change shows.
    ASSERT_EQ(std::count(before.begin(), before.end(), "CC"), 1);
    ASSERT_EQ(std::count(before.begin(), before.end(), "LEX"), 0);
    ASSERT_EQ(std::count(before.begin(), before.end(), "LD"), 0);
    window->state &= (unsigned char)~PRJ_CHANGED;

    // Tools the project has already: nothing changes.
    EXPECT_EQ(PrjAddToolsOfText(window->w.shell, window, "$(CC) $(CFLAGS) -c x.c"), 0);
    EXPECT_EQ(project.toolNames(), before);
    EXPECT_FALSE(window->state & PRJ_CHANGED);

    // Two linkers share $(LD): a cancelled choice adds nothing, not even
    // the scanner generator the same text names.
    pick = -1;
    EXPECT_EQ(PrjAddToolsOfText(window->w.shell, window, "$(LEX) scan.l && $(LD) -o x x.o"), 2);
    // One entry proves two things: the first call offered no choice, and in this one the scanner
    // generator needed none. The entry also fixes the order of the offer, so index 1 used below is
    // CXXLD.
    EXPECT_EQ(offered, std::vector<std::string>{"LD: LD CXXLD"});
    EXPECT_EQ(project.toolNames(), before);
    EXPECT_FALSE(window->state & PRJ_CHANGED);

    // The C++ linker chosen: it comes with the C++ compiler it needs.
    pick = 1;
    // The same text now returns 0, where the cancelled choice returned 2. Three tools arrive
    // although the text names two macros, because CXX comes along with CXXLD.
    EXPECT_EQ(PrjAddToolsOfText(window->w.shell, window, "$(LEX) scan.l && $(LD) -o x x.o"), 0);
    std::vector<std::string> after = before;
    for (const char *name : {"CXX", "CXXLD", "LEX"})
        after.push_back(name);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(project.toolNames(), after);
    EXPECT_TRUE(window->state & PRJ_CHANGED);
    project.expectMakeAgrees();
    EXPECT_EQ(project.makeValue("LEX"), "LEX = flex");
    EXPECT_EQ(project.makeValue("CXX"), "CXX = g++");
    EXPECT_EQ(project.makeValue("CFLAGS"), "CFLAGS = -O2 -Iinclude"); // the project's own stays
    EXPECT_NE(project.file("app.mak").find("CXXLD"), std::string::npos);
    // The new tools come with the suffix rules of their build rules, which
    // make then knows.
    std::vector<std::string> conversions = project.conversions();
    for (const char *rule : {".l.c", ".cc.o"})
        EXPECT_NE(std::find(conversions.begin(), conversions.end(), rule), conversions.end()) << rule;
    // The names in the model are not enough, so make's own output is searched too. The leading
    // newline in the pattern makes sure that .l.c starts a line as a target and is not merely
    // mentioned somewhere.
    std::string rules = run("cd '" + project.dir + "' && make -pnrR -f app.mak 2>/dev/null");
    EXPECT_NE(rules.find("\n.l.c:"), std::string::npos);
    EXPECT_NE(rules.find("$(LEX) $(LFLAGS) -t"), std::string::npos);
    prjChooseAlternativeToolsProc = nullptr;
}

// The include flags an editor and the model get for a file: the hidden
// IDE_BLIND_ options of the type's compiler first, the parsers' options,
// the project's include directories, the compiler's options.
TEST(IncludeFlags, BlindOptionsFirstThenParsersIncludesAndCompiler)
{
    Project project;
    ProjectWindow *window = project.window;
    char *value = PdbExpand(window->model, "$(DEPEND_INCLUDES)");
    std::string includes = value;
    free(value);
    // An empty expansion would make the expected strings below meaningless, so the test stops here
    // in that case.
    ASSERT_FALSE(includes.empty());
    const std::string cflags = "-O2 -Iinclude";
    struct Case {
        const char *path;
        const char *blind; // IDE_BLIND_CFLAGS, or none
        std::string flags;
    } cases[] = {
        {"src/x.c", nullptr, cflags + " " + includes + " " + cflags},
        {"src/x.c", "-DHIDDEN -Iblind", "-DHIDDEN -Iblind " + cflags + " " + includes + " " + cflags},
        {"include/x.h", "-DHIDDEN", includes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + (c.blind ? c.blind : ""));
        // The macro is set or deleted in each round, because all cases share one model and a value
        // from the round before would otherwise carry over.
        if (c.blind)
            PdbSetMacro(window->model, "IDE_BLIND_CFLAGS", c.blind);
        else
            PdbDeleteMacro(window->model, "IDE_BLIND_CFLAGS");
        std::string path = project.dir + "/" + c.path;
        // The cast selects the overload taking a file type; a bare nullptr would fit the one
        // taking a type name equally well and not compile. Both overloads have to give the same
        // flags, and each result is freed with XtFree.
        char *byPath = PrjGetIncludeFlags(window, path.c_str(), static_cast<AppFileType *>(nullptr));
        EXPECT_EQ(byPath, c.flags);
        XtFree(byPath);
        // What the editor gets, by the type's name.
        AppFileType *type = AppFileTypeOfPath(path.c_str());
        ASSERT_TRUE(type);
        char *byName = PrjGetIncludeFlags(window, path.c_str(), static_cast<const char *>(type->name));
        EXPECT_EQ(byName, c.flags);
        XtFree(byName);
    }
}

TEST(MacroItems, NewItemsAndTheTopLevelDuplicate)
{
    Project project;
    ProjectWindow *window = project.window;
    Widget shell = window->w.shell;
    // Takes the name of an item that really stands at the top level, so the duplicate case does
    // not depend on how the project happens to be named.
    const char *top = XmPrjTreeGetNameItem(window->w.tree, XmPrjTreeFindFirstChild(window->w.tree, nullptr));
    struct Case {
        bool parent;
        std::string name;
        bool made;
        const char *warning;
    } cases[] = {
        {true, "OBJS", true, nullptr},
        {false, "EXTRA", true, nullptr},
        {false, top, false, nullptr},
        {true, top, true, nullptr},
        {true, " \t", false, nullptr},
    };
    std::string duplicate = std::string("Warning: The project already has\nthe macro ^b`") + top + "'^b.";
    // Filled in after the table because the text contains the item's name. The string has to
    // outlive the loop, as the case keeps just a pointer into it.
    cases[2].warning = duplicate.c_str();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        NodeItem *item = PrjNewMacroItem(shell, window, c.parent ? window->rootNode : nullptr, c.name.c_str());
        EXPECT_EQ(item != nullptr, c.made);
        if (item) {
            EXPECT_EQ(item->kind, PRJ_NODE_MACRO);
            EXPECT_EQ(item->path, c.name);
            EXPECT_EQ(item->macroName, c.name);
            PrjFreeNode(item);
        }
        EXPECT_EQ(messages, c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    }
    // The model's macros reach the tree as such items.
    NodeItem *objs = project.find("OBJS");
    ASSERT_TRUE(objs);
    EXPECT_STREQ(objs->path, "OBJS");
    EXPECT_EQ(objs->kind, PRJ_NODE_MACRO);
}
