// The project's tools against its makefile (settings written into the
// macros and read back, the blind option written once, conversions from the
// build rules) and the two options windows of a project, over a real C
// project whose makefile make reads back.
#include <gtest/gtest.h>

#include <Xm/Xm.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "prj_cproject.h"
#include "prjtools.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "toolcnf_internal.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::vector<std::string> messages;
int recordMessage(Widget, const char *title, int, const char *text)
{
    messages.push_back(std::string(title) + ": " + text);
    return 1;
}

struct Tools : ::testing::Test {
    ConfiguredProject project;
    ProjectWindow *window = project.window;
    IDECfgTool *cc = nullptr;
    void SetUp() override
    {
        prjConditProc = recordMessage;
        prjMessageProc = recordMessage;
        messages.clear();
        PrjAddTool(window, IDECfgGetToolByName(appConfig->tools, appConfig->toolCount, "CC"));
        cc = IDECfgGetToolByName(window->tools, window->toolCount, "CC");
        ASSERT_TRUE(cc);
    }
    std::string expand(const char *text)
    {
        char *value = PdbExpand(window->model, text);
        std::string s = value ? value : "";
        free(value);
        return s;
    }
    // What make makes of $(VARIABLE) in the working makefile written last.
    std::string makeSays(const std::string &variable)
    {
        std::string file = run("grep -l -r --exclude=app.mak 'IDE_BLIND_CFLAGS' '" + project.dir + "' | head -1");
        while (!file.empty() && file.back() == '\n')
            file.pop_back();
        EXPECT_FALSE(file.empty()) << "no working makefile";
        std::string out = run("cd '" + project.dir + "' && make -s -f '" + file + "' --eval 'print-it: ; @echo $(" +
                              variable + ")' print-it");
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
};

size_t occurrences(const std::string &text, const std::string &word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        n++;
    return n;
}

} // namespace

// The tool's settings become CFLAGS; with the blind option on, its text
// leaves the tool's own values and stands once, in front of the hidden
// include list, however often the macros are written.
TEST_F(Tools, BlindOptionWrittenOnceInFrontOfTheIncludes)
{
    static char blind[] = "-fPIC"; // a toggle of the C compiler's pages
    cc->prefixFlag = blind;
    unsigned char on = 1;
    ASSERT_TRUE(IDECfgSetValue(cc, "-pedantic", &on));
    ASSERT_TRUE(IDECfgSetValue(cc, blind, &on));
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        PrjSyncToolMacros(window);
        std::string hidden = makeSays("IDE_BLIND_CFLAGS");
        EXPECT_EQ(hidden.rfind(blind, 0), 0u) << hidden;
        EXPECT_NE(hidden.find("-I"), std::string::npos) << hidden;
        std::string cflags = makeSays("CFLAGS");
        EXPECT_EQ(occurrences(cflags, blind), 1u) << cflags;
        EXPECT_EQ(occurrences(cflags, "-pedantic"), 1u) << cflags;
    }
    EXPECT_TRUE(messages.empty()) << messages[0];
    // Off again: the option goes from both.
    unsigned char off = 0;
    IDECfgSetValue(cc, blind, &off);
    PrjSyncToolMacros(window);
    EXPECT_EQ(occurrences(makeSays("CFLAGS"), blind), 0u);
    cc->prefixFlag = nullptr;
}

// A tool added with its macros defines them in the project; without, the
// project's macros stay as they were.
TEST_F(Tools, ToolAddedWithItsMacroDefinitions)
{
    IDECfgTool *ar = IDECfgNewTool(IDECfgGetToolByName(appConfig->tools, appConfig->toolCount, "AR"));
    char definition[] = "ARVERSION=2.40";
    char *macros[] = {definition};
    ar->toolMacros = macros;
    ar->toolMacroCount = 1;
    EXPECT_EQ(PrjAddTool(window, ar, True), 1);
    EXPECT_EQ(expand("$(ARVERSION)"), "2.40");
    EXPECT_EQ(PrjAddTool(window, ar, True), 0) << "a tool of that name is there";
    ar->toolMacros = nullptr;
    ar->toolMacroCount = 0;
    IDECfgFreeTool(ar);
}

// Settings read back from the macros: the options macro parsed into the
// tool, the standard macro's value its command; written again they give
// the same flags.
TEST_F(Tools, SettingsReadBackFromTheMacros)
{
    PdbSetMacro(window->model, "CFLAGS", "-O3 -Wextra -Wshadow");
    PdbSetMacro(window->model, "CC", " gcc-12 ");
    PrjSyncToolSettings(window);
    XtPointer value = nullptr;
    for (const char *key : {"-O3", "-Wextra", "-Wshadow"}) {
        value = nullptr;
        EXPECT_TRUE(IDECfgGetValue(cc, key, &value) && value) << key;
    }
    value = nullptr;
    EXPECT_FALSE(IDECfgGetValue(cc, "-Wall", &value) && value) << "what the macro leaves out is off";
    EXPECT_STREQ(cc->command, "gcc-12");
    PrjSyncToolMacros(window);
    std::string cflags = makeSays("CFLAGS");
    for (const char *key : {"-O3", "-Wextra", "-Wshadow"})
        EXPECT_EQ(occurrences(cflags, key), 1u) << cflags;
    EXPECT_EQ(expand("$(CC)"), "gcc-12");
}

// The rules of the project's tools become its conversions, named after the
// suffixes, with the rule's command.
TEST_F(Tools, ConversionsFromTheRulesOfTheProjectTools)
{
    PrjSyncToolRules(window);
    char **tools = nullptr, **commands = nullptr, **sources = nullptr, **targets = nullptr;
    unsigned char *flags = nullptr;
    int n = PdbListConversions(window->model, &tools, &commands, &sources, &targets, &flags);
    std::map<std::string, std::string> byName;
    for (int i = 0; i < n; i++) {
        byName[tools[i] ? tools[i] : ""] = std::string(sources[i] ? sources[i] : "") + ">" +
                                          (targets[i] ? targets[i] : "") + " " + (commands[i] ? commands[i] : "");
        free(tools[i]);
        free(commands[i]);
        free(sources[i]);
        free(targets[i]);
    }
    free(tools);
    free(commands);
    free(sources);
    free(targets);
    free(flags);
    ASSERT_TRUE(byName.count(".c.o")) << n;
    AppBuildRule *compile = nullptr;
    for (int i = 0; i < appConfig->ruleCount; i++)
        if (!strcmp(appConfig->rules[i]->name, "CompileC"))
            compile = appConfig->rules[i];
    ASSERT_TRUE(compile);
    EXPECT_EQ(byName[".c.o"], std::string("C>OBJ \t") + compile->makeCommands); // a recipe line
}

namespace {

// An options tool of toggles: division name -> option keys.
IDECfgTool *toggleTool(const std::vector<std::pair<const char *, std::vector<const char *>>> &divisions)
{
    auto *tool = reinterpret_cast<IDECfgTool *>(XtCalloc(1, sizeof(IDECfgTool)));
    tool->owner = tool;
    tool->name = XtNewString("Options");
    tool->optionsTool = 1;
    for (auto &[name, keys] : divisions) {
        auto *d = reinterpret_cast<IDECfgDivision *>(XtCalloc(1, sizeof(IDECfgDivision)));
        d->name = XtNewString(name);
        d->label = XtNewString(name);
        d->tool = tool;
        d->itemCount = int(keys.size());
        d->items = reinterpret_cast<IDECfgItem **>(XtCalloc(Cardinal(keys.size()), sizeof(IDECfgItem *)));
        for (size_t i = 0; i < keys.size(); i++) {
            auto *t = reinterpret_cast<IDECfgToggleItem *>(XtCalloc(1, sizeof(IDECfgToggleItem)));
            t->head.type = IDECfgCheckButton;
            t->head.label = XtNewString(keys[i]);
            t->option = XtNewString(keys[i]);
            t->sensitive = 1;
            d->items[i] = &t->head;
        }
        tool->divisions = reinterpret_cast<IDECfgDivision **>(
            XtRealloc(reinterpret_cast<char *>(tool->divisions), Cardinal((tool->divisionCount + 1) * sizeof(void *))));
        tool->divisions[tool->divisionCount++] = d;
    }
    return tool;
}

bool on(IDECfgTool *tool, const char *key)
{
    XtPointer value = nullptr;
    return IDECfgGetValue(tool, key, &value) && value;
}

std::string shownPage;
std::map<std::string, bool> shown;
int desk(Widget, IDECfgTool *tool, const char *page)
{
    shownPage = page;
    for (const char *key : {"-bf", "-rc_log", "-time_log", "-autotags"})
        shown[key] = on(tool, key);
    // The user switches the make grouping and the time stamps on and the
    // revision-control log off.
    unsigned char yes = 1, no = 0;
    IDECfgSetValue(tool, "-bf", &yes);
    IDECfgSetValue(tool, "-time_log", &yes);
    IDECfgSetValue(tool, "-rc_log", &no);
    return 2;
}

} // namespace

// The project options dialog shows the project's settings in the IDE's
// divisions and, accepted, makes the shown ones the project's: the log
// switches follow and the IDE's own settings are back afterwards.
TEST_F(Tools, ProjectOptionsDialogAppliesToTheProject)
{
    IDECfgTool *ide = toggleTool({{"Project", {"-bf", "-po"}}, {"Tags", {"-autotags"}},
                                  {"Log", {"-rc_log", "-tags_log", "-time_log"}}});
    IDECfgTool *keptIde = appConfig->optionsTool;
    appConfig->optionsTool = ide;
    unsigned char yes = 1;
    IDECfgSetValue(ide, "-po", &yes); // the IDE's own setting
    IDECfgUpdateSettings(ide, IDECfgCommit);
    PrjSetRcLog(window, True);
    ASSERT_TRUE(window->rcLogPage);
    window->timeLog = 0;
    prjShowOptionsDeskProc = desk;
    EXPECT_NE(PrjOptionsDialog(window, 1), 0);
    EXPECT_EQ(shownPage, "Project");
    EXPECT_EQ(shown, (std::map<std::string, bool>{{"-bf", false}, {"-rc_log", true}, {"-time_log", false},
                                                  {"-autotags", false}}));
    EXPECT_TRUE(on(window->options, "-bf"));
    EXPECT_TRUE(on(window->options, "-time_log"));
    EXPECT_FALSE(on(window->options, "-rc_log"));
    EXPECT_TRUE(window->timeLog);
    EXPECT_FALSE(window->rcLog);
    EXPECT_EQ(window->rcLogPage, nullptr) << "the RC page went with -rc_log";
    EXPECT_TRUE(on(ide, "-po"));
    EXPECT_FALSE(on(ide, "-bf")) << "the IDE's settings are its own again";

    PrjOptionsDialog(window, 2);
    EXPECT_EQ(shownPage, "Log");
    prjShowOptionsDeskProc = nullptr;
    appConfig->optionsTool = keptIde;
    IDECfgFreeTool(ide);
}

namespace {

AppToolsOptionsCallback toolsCallback;
std::vector<std::string> toolsShown;
int toolsWindow(Widget, AppToolsOptionsWindow **, IDECfgTool **tools, int count, const AppToolsOptionsCallback *cb)
{
    toolsCallback = *cb;
    for (int i = 0; i < count; i++)
        toolsShown.push_back(tools[i]->name);
    return 0;
}

} // namespace

// The tools options window shows the project's tools; its OK writes their
// macros and marks the project changed. Without tools a warning comes
// first.
TEST_F(Tools, ToolsOptionsOkWritesTheMacros)
{
    prjShowToolsOptionsProc = toolsWindow;
    toolsShown.clear();
    window->state &= (unsigned char)~PRJ_CHANGED;
    ASSERT_EQ(PrjToolsOptions(window), 1);
    EXPECT_NE(std::find(toolsShown.begin(), toolsShown.end(), "CC"), toolsShown.end());
    unsigned char yes = 1;
    IDECfgSetValue(cc, "-Wshadow", &yes);
    AppToolsOptionsCallbackStruct ok = {APP_TOOLS_OPTIONS_OK, nullptr};
    toolsCallback.callback(nullptr, toolsCallback.userData, &ok);
    EXPECT_TRUE(window->state & PRJ_CHANGED);
    EXPECT_EQ(occurrences(makeSays("CFLAGS"), "-Wshadow"), 1u);

    int kept = window->toolCount;
    window->toolCount = 0;
    messages.clear();
    PrjToolsOptions(window);
    EXPECT_EQ(messages, (std::vector<std::string>{"Warning: No tools defined."}));
    window->toolCount = kept;
    prjShowToolsOptionsProc = nullptr;
}
