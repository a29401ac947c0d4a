// Parts of the shell that need no display: the progress bar's slider
// movement, the fallback resources, and the tools' ini sections read at
// start-up and written at quit.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/Xresource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/ini.h"
#include "cmdline.h"
#include "shell.h"

namespace fs = std::filesystem;

namespace {

// Feeds each returned position into the next call but compares what lands in stored. With 100
// pixels, a 10-pixel slider and a margin of 2 on both sides, the far end is 100 - 10 - 2 * 2 = 86,
// so the step from 80 is cut short there. The turn repeats 86 once; on the way back 6 - 10 would
// be negative and becomes 0, which is not repeated.
TEST(ShellProgress, SliderRunsToTheEndAndBackInStepsOfItsWidth)
{
    // A bar 100 pixels wide, a 10-pixel slider, a shadow of 1 (margin 2).
    std::vector<int> expected = {0, 10, 20, 30, 40, 50, 60, 70, 80, 86, 86, 76, 66, 56, 46, 36, 26, 16, 6, 0, 10};
    // stored and direction carry the movement from call to call, so they must outlive the loop
    // body.
    short stored = 0;
    unsigned char direction = APP_SLIDER_FORWARD;
    int position = 0;
    std::vector<int> seen;
    for (size_t i = 0; i < expected.size(); i++) {
        position = AppProgressMove(position, 100, 10, 2, &stored, &direction);
        seen.push_back(stored);
    }
    EXPECT_EQ(seen, expected);
}

TEST(ShellResources, FallbackLinesAreWellFormedAndTranslationsParse)
{
    std::set<std::string> specifiers;
    int lines = 0;
    // The table ends with a null pointer; the count below pins its length, so adding or removing a
    // resource line means changing that number too.
    for (String *l = appFallbackResources; *l; l++, lines++) {
        std::string line = *l;
        // The separator is the colon with its tab. The ASSERT ends the test at a line without one,
        // so the second loop can use colon unchecked.
        size_t colon = line.find(":\t");
        ASSERT_NE(colon, std::string::npos) << line;
        EXPECT_TRUE(line[0] == '*' || line[0] == '.') << line;
        // insert gives false for a specifier already seen. In a resource database the later of two
        // equal specifiers silently replaces the earlier.
        EXPECT_TRUE(specifiers.insert(line.substr(0, colon)).second) << "twice: " << line;
    }
    EXPECT_EQ(lines, 172);

    // The translation tables parse without a warning of the toolkit.
    XtToolkitInitialize();
    XtAppContext app = XtCreateApplicationContext();
    // Static, so that the handler below can count without a capture; only a captureless lambda
    // converts to the plain function pointer Xt takes.
    static int warnings;
    XtAppSetWarningMsgHandler(app, [](String, String, String, String, String *, Cardinal *) { warnings++; });
    for (String *l = appFallbackResources; *l; l++) {
        std::string line = *l;
        size_t colon = line.find(":\t");
        if (line.substr(0, colon).find("translations") == std::string::npos)
            continue;
        // Several tabs may pad the value; the table text starts at the first character that is not
        // a tab.
        std::string value = line.substr(line.find_first_not_of('\t', colon + 1));
        EXPECT_NE(XtParseTranslationTable(value.c_str()), nullptr) << line;
    }
    EXPECT_EQ(warnings, 0);
    XtDestroyApplicationContext(app);
}

// File names are drawn as text of the locale: the Replace table and the
// panes of the disk view get font sets (a font set names its fonts with
// ';'), as the search results do; a single font shows UTF-8 as Latin-1.
TEST(ShellResources, FileNamesAreDrawnWithFontSets)
{
    XrmInitialize();
    // The first XrmPutLineResource creates the database when it finds a null one here.
    XrmDatabase db = nullptr;
    for (String *l = appFallbackResources; *l; l++)
        XrmPutLineResource(&db, *l);
    const std::string disk = "tarvel.prjWindow.form.Disk.fsdPanedW.",
                      diskClass = "Tarvel.TopLevelShell.XmForm.XmFileSelectionDesk.XmPanedWindow.";
    // Full paths from the application down to the resource. Name and class must have the same
    // number of components, one pair for each level, or the lookup cannot match.
    const struct {
        std::string name, cls;
    } rows[] = {
        {"tarvel.grep.replaceForm.listFrame.replaceListSW.replaceList.fontList",
         "Tarvel.TopLevelShell.XmForm.XmFrame.XmScrolledWindow.XmPrjTree.FontList"},
        {"tarvel.grep.form.tarvelLogWindowSW.tarvelLogWindow.fontList",
         "Tarvel.TopLevelShell.XmForm.XmScrolledWindow.XmPrjTree.FontList"},
        {disk + "fsdRightForm.fsdRightSWForm.fsdFileDeskSW.fsdFileDesk.fontList",
         diskClass + "XmForm.XmForm.XmScrolledWindow.XmPrjDesk.FontList"},
        {disk + "fsdRightForm.fsdRightSWForm.fsdFileDeskSW.fsdFileList.fontList",
         diskClass + "XmForm.XmForm.XmScrolledWindow.XmPrjTree.FontList"},
        {disk + "fsdLeftForm.fsdDirTreeSW.fsdDirTree.fontList", diskClass + "XmForm.XmScrolledWindow.XmPrjTree.FontList"},
    };
    for (const auto &row : rows) {
        // type and value will point into the database, so they are not freed and hold only until
        // XrmDestroyDatabase.
        char *type = nullptr;
        XrmValue value{};
        ASSERT_TRUE(XrmGetResource(db, row.name.c_str(), row.cls.c_str(), &type, &value)) << row.name;
        std::string fonts(static_cast<const char *>(value.addr));
        // Commas separate the entries of a font list and only the first is checked; without a
        // comma, find gives npos and substr takes the whole text.
        std::string first = fonts.substr(0, fonts.find(','));
        EXPECT_NE(first.find(';'), std::string::npos) << row.name << ": " << fonts;
    }
    XrmDestroyDatabase(db);
}

// ---------------------------------------------------------------- tool sections

char *S(const char *s) { return s ? XtNewString(s) : nullptr; }

// Builds a check button on the Xt heap. XtCalloc zeroes the fields not set here, and label and
// option get separate copies of the text.
IDECfgItem *toggle(const char *option)
{
    auto *t = (IDECfgToggleItem *)XtCalloc(1, sizeof(IDECfgToggleItem));
    t->head.type = IDECfgCheckButton;
    t->head.label = S(option);
    t->option = S(option);
    t->sensitive = 1;
    return &t->head;
}

// Builds a tool with one division, "General", holding a toggle for each option. The tool is its
// own owner and the division points back to it; the caller releases it with IDECfgFreeTool.
IDECfgTool *tool(const char *name, const char *command, std::vector<const char *> options)
{
    auto *t = (IDECfgTool *)XtCalloc(1, sizeof(IDECfgTool));
    t->owner = t;
    t->name = S(name);
    t->command = S(command);
    auto *d = (IDECfgDivision *)XtCalloc(1, sizeof(IDECfgDivision));
    d->name = S("General");
    d->tool = t;
    d->itemCount = (int)options.size();
    d->items = (IDECfgItem **)XtCalloc((Cardinal)d->itemCount, sizeof(IDECfgItem *));
    for (int i = 0; i < d->itemCount; i++)
        d->items[i] = toggle(options[i]);
    t->divisionCount = 1;
    t->divisions = (IDECfgDivision **)XtCalloc(1, sizeof(IDECfgDivision *));
    t->divisions[0] = d;
    return t;
}

// Copies the option text and releases the original with XtFree; a null result reads as an empty
// string.
std::string options(IDECfgTool *t)
{
    char *text = IDECfgGetToolOptions(t);
    std::string s = text ? text : "";
    XtFree(text);
    return s;
}

std::string readAll(const fs::path &p)
{
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ToolSections : ::testing::Test {
    // The process id keeps test programs running at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("tarvel-toolini-" + std::to_string(getpid()));
    fs::path ini = dir / "tarvel.ini";
    std::vector<IDECfgTool *> tools;
    void SetUp() override
    {
        fs::create_directories(dir);
        // The tests use these by index: 0 is CC, 1 is AR with a built-in command, 2 is LD.
        tools = {tool("CC", "gcc", {"-g", "-O"}), tool("AR", "@builtin", {"-r"}), tool("LD", "ld", {"-s"})};
    }
    void TearDown() override
    {
        for (IDECfgTool *t : tools)
            IDECfgFreeTool(t);
        fs::remove_all(dir);
    }
};

// CC ends with three pairs: its default, Fast and Debug. "Stray" names no tool and "Old@GONE" an
// unknown one, so neither adds to the pairs of CC or AR.
TEST_F(ToolSections, StartUpAppliesCommandsOptionsAndSymbolicNames)
{
    // The quit wrote "Tool Commands" only for the tools with their own
    // command, so "LD" stands second there: found by its name all the same.
    std::ofstream(ini) << "[Tool Commands]\nCC = gcc-12\nLD = gold\n"
                          "[Tools]\nCC = -O\nAR = \nLD = -s\n"
                          "[Tool Options Symbolic Names]\nFast@CC = -O\nDebug@CC = -g\nStray = -x\nOld@GONE = -y\n";
    AppApplyToolSections(ini.c_str(), tools.data(), (int)tools.size());
    EXPECT_STREQ(tools[0]->command, "gcc-12");
    EXPECT_STREQ(tools[2]->command, "gold");
    EXPECT_STREQ(tools[1]->command, "@builtin");
    EXPECT_EQ(options(tools[0]), "-O");
    EXPECT_EQ(options(tools[2]), "-s");

    // CC: its default entry first (its options now), then the named ones.
    ASSERT_EQ(tools[0]->pairCount, 3);
    EXPECT_STREQ(tools[0]->pairs[0].name, "Default CC Options");
    EXPECT_STREQ(tools[0]->pairs[0].value, "-O");
    EXPECT_STREQ(tools[0]->pairs[1].name, "Fast");
    EXPECT_STREQ(tools[0]->pairs[2].name, "Debug");
    EXPECT_EQ(tools[1]->pairCount, 1);
    // Applying also writes to the file: LD had no symbolic name there and gains a default entry
    // with the options just read from "Tools".
    std::string text = readAll(ini);
    EXPECT_NE(text.find("Default LD Options@LD = -s"), std::string::npos) << text;
}

// With no symbolic names section in the file, one default entry per tool is written, in the order
// of the tools, under a key of the form name@tool.
TEST_F(ToolSections, MissingSymbolicSectionIsWrittenFromTheTools)
{
    std::ofstream(ini) << "[Geometry]\nx = 1\n";
    AppApplyToolSections(ini.c_str(), tools.data(), (int)tools.size());
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    ASSERT_TRUE(XjtReadIni(ini.c_str(), "Tool Options Symbolic Names", &keys, &values, &count));
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(keys[0], "Default CC Options@CC");
    EXPECT_STREQ(keys[2], "Default LD Options@LD");
    for (int i = 0; i < count; i++) {
        // The strings and both arrays from XjtReadIni belong to the caller and go back with free,
        // not XtFree.
        free(keys[i]);
        free(values[i]);
    }
    free(keys);
    free(values);
}

TEST_F(ToolSections, QuitWritesWhatTheNextStartReadsBack)
{
    IDECfgStringToTool("-g -O", tools[0]);
    // The old command is a heap copy made by S, so it is freed before the pointer is replaced.
    XtFree(tools[2]->command);
    tools[2]->command = S("ld.gold");
    AppWriteToolsSections(ini.c_str(), tools.data(), (int)tools.size());
    std::string text = readAll(ini);
    EXPECT_EQ(text.find("AR = @builtin"), std::string::npos) << text; // a built-in command is not written

    // New tools with the starting commands and no options switched on, so "-g -O" and "ld.gold"
    // can only come from the file.
    std::vector<IDECfgTool *> fresh = {tool("CC", "gcc", {"-g", "-O"}), tool("AR", "@builtin", {"-r"}),
                                       tool("LD", "ld", {"-s"})};
    AppApplyToolSections(ini.c_str(), fresh.data(), (int)fresh.size());
    EXPECT_EQ(options(fresh[0]), "-g -O");
    EXPECT_STREQ(fresh[2]->command, "ld.gold");
    // TearDown frees only the fixture's tools. The checks above are EXPECTs, so a failed one still
    // reaches this loop.
    for (IDECfgTool *t : fresh)
        IDECfgFreeTool(t);
}

} // namespace
