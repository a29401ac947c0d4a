// The new-project and import-project dialogs on the test display, driven
// with synthesised keys and clicks: the name rules, the subdirectory in
// step with the name, back-end labels, the import kinds with their checks,
// and the IDE's project options given back on every exit.
#include <gtest/gtest.h>

#include <Xm/Xm.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sstream>
#include <vector>

#include "../../shell/tests/tarvel_program.h"
#include "prj_desk_driver.h"
#include "prj_window_fixture.h"
#include "prj_cproject.h"
#include "prjdlgutil.h"
#include "prjnewproj.h"
#include "prjaddfiles.h"
#include "prjopen.h"
#include "prjview.h"
#include "varn.h"
#include "toolcnf.h"
#include "toolkit/init.h"

extern "C" const char *__asan_default_options() { return "strict_memcmp=0"; }

namespace {

std::vector<Widget> texts(Widget dialog)
{
    std::vector<Widget> out;
    tvtCollectWidgets(dialog, out, [](Widget w) { return XmIsText(w) || XmIsTextField(w); });
    return out;
}

std::vector<Widget> toggles(Widget dialog)
{
    std::vector<Widget> out;
    tvtCollectWidgets(dialog, out, [](Widget w) { return XmIsToggleButton(w) != 0; });
    return out;
}

std::string textOf(Widget w)
{
    char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
    std::string s = t ? t : "";
    XtFree(t);
    return s;
}

void setText(Widget w, const char *text)
{
    if (XmIsTextField(w))
        XmTextFieldSetString(w, const_cast<char *>(text));
    else
        XmTextSetString(w, const_cast<char *>(text));
}

// The push button labelled LABEL below W, popups included (an option
// menu's entries live in a menu shell of their own).
Widget buttonLabelled(Widget w, const char *label)
{
    if (!w || w->core.being_destroyed)
        return nullptr;
    if (XmIsPushButton(w)) {
        XmString s = nullptr;
        XtVaGetValues(w, XmNlabelString, &s, nullptr);
        char *text = s ? static_cast<char *>(XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0,
                                                            XmOUTPUT_ALL))
                       : nullptr;
        bool hit = text && !strcmp(text, label);
        XtFree(text);
        XmStringFree(s);
        if (hit)
            return w;
    }
    for (Cardinal i = 0; i < w->core.num_popups; i++)
        if (Widget b = buttonLabelled(w->core.popup_list[i], label))
            return b;
    if (XtIsComposite(w)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < c->composite.num_children; ++i)
            if (Widget b = buttonLabelled(c->composite.children[i], label))
                return b;
    }
    return nullptr;
}

// Chooses ENTRY of the option menus below DIALOG (its menu pane is a
// popup of its own).
void chooseEntry(Widget dialog, const char *entry)
{
    Widget shell = dialog;
    while (!XtIsShell(shell))
        shell = XtParent(shell);
    Widget b = buttonLabelled(shell, entry);
    ASSERT_TRUE(b) << entry;
    XtCallCallbacks(b, XmNactivateCallback, nullptr);
}

std::vector<std::string> messages;
int recordMessage(Widget, const char *, int, const char *text)
{
    messages.push_back(text ? text : "");
    return 1;
}

// Two back ends: "cvs" keeps its own work area and names a module; "rcs"
// does neither. Calls of the options detection are recorded.
std::vector<std::string> askedDirectories;
void fakeBackends(bool on)
{
    if (!on) {
        prjRcProcs.backendName = nullptr;
        prjRcProcs.projectOptions = nullptr;
        prjRcProcs.detectBackend = nullptr;
        prjNewProjectProcs = PrjNewProjectProcs{};
        return;
    }
    prjRcProcs.backendName = [](int i) -> const char * {
        static const char *names[] = {"rcs", "cvs"};
        return i >= 0 && i < 2 ? names[i] : nullptr;
    };
    prjRcProcs.projectOptions = [](const char *, const char *dir) -> char * {
        askedDirectories.push_back(dir);
        return XtNewString("-d");
    };
    prjNewProjectProcs.newProjectLabel = [](const char *b) -> const char * {
        return !strcmp(b, "cvs") ? "Module:" : nullptr;
    };
    prjNewProjectProcs.ownWorkArea = [](const char *b) -> Boolean { return !strcmp(b, "cvs"); };
    prjNewProjectProcs.canImport = [](const char *b) -> Boolean { return !strcmp(b, "cvs"); };
    prjNewProjectProcs.currentOptions = [](const char *) { return XtNewString("-q"); };
    // A directory named "rc" is kept with rcs.
    prjRcProcs.detectBackend = [](const char *dir) -> const char * {
        std::string d = dir;
        return d.size() > 3 && d.compare(d.size() - 3, 3, "/rc") == 0 ? "rcs" : nullptr;
    };
}

// The IDE options' "Project" division as an options string.
std::string projectDivision()
{
    int next = 0;
    IDECfgDivision *d = appConfig && appConfig->optionsTool
                            ? IDECfgGetDivisionByName(appConfig->optionsTool, "Project", &next)
                            : nullptr;
    char *text = d ? IDECfgDivisionToString(d) : nullptr;
    std::string s = text ? text : "";
    XtFree(text);
    return s;
}

} // namespace

TEST(NewProjectNames, NameAndSubdirectoryRules)
{
    struct {
        const char *typed, *name;
    } names[] = {{"abc", "abc"}, {"old.foo.mak", "foo"}, {"x/y.mak", "y"}, {"~a.mak.b", "a"}, {"p.makefile", "p"}};
    for (const auto &row : names)
        EXPECT_EQ(PrjProjectNameOf(row.typed), row.name) << row.typed;
    struct {
        const char *sub, *old, *now, *expected;
    } subs[] = {{"abc-prj/src", "abc", "abcd", "abcd-prj/src"},
                {"other/abc", "abc", "abcd", "other/abc"},
                {"ab-prj", "ab", "", "-prj"}};
    for (const auto &row : subs)
        EXPECT_EQ(PrjSyncSubdirectory(row.sub, row.old, row.now), row.expected) << row.sub;
    // What is typed is kept, less the blanks around it; what a project
    // cannot hold is refused, naming the character.
    EXPECT_EQ(PrjCleanPathText(" /a b/c:d~$(X)'s "), "/a b/c:d~$(X)'s");
    for (const char *kept : {"my proj's", "a b.c", "$(touch PWNED).c", "it\"s `x`", "c:d"})
        EXPECT_EQ(PrjNameRefusal(kept), "") << kept;
    EXPECT_EQ(PrjProjectNameRefusal("/home/u/proj's/$(x)"), "");
    EXPECT_NE(PrjProjectNameRefusal("my proj's").find("character ^b` '^b (a blank)"), std::string::npos);
    EXPECT_NE(PrjProjectNameRefusal("a;b c").find("character ^b`;'^b"), std::string::npos);
    struct {
        const char *name, *shown;
    } refused[] = {{"x;touch PWNED2.c", "`;'"}, {"a=b", "`='"}, {"p%.c", "`%'"}, {"a\\b", "`\\'"},
                   {"tab\there", "`\\011'"}};
    for (const auto &row : refused) {
        std::string why = PrjNameRefusal(row.name);
        EXPECT_NE(why.find("^b`" + std::string(row.name) + "'^b"), std::string::npos) << why;
        EXPECT_NE(why.find(std::string("character ^b") + row.shown + "^b"), std::string::npos) << why;
    }
    EXPECT_EQ(PrjWithoutTrailingSlash("/"), "/");
    EXPECT_EQ(PrjWithoutTrailingSlash("/a/"), "/a");
    // A root field's folder: absolute as typed, relative inside the folder
    // proposed; nothing when no absolute folder can be made.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    struct {
        const char *typed, *proposed;
        std::string root;
    } roots[] = {{" /a/b/ ", "/p", "/a/b"}, {"sweep/name", "/p/q/", "/p/q/sweep/name"}, {"./x", "/p", "/p/./x"},
                 {"x", "/", "/x"},          {"~/w", "/p", home + "/w"},                   {"rel", "", ""},
                 {"rel", "also/rel", ""},   {"", "/p", ""}};
    for (const auto &row : roots)
        EXPECT_EQ(PrjRootOfText(row.typed, row.proposed), row.root) << row.typed << " in " << row.proposed;
}

class NewProjectDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        tvtApp();
        loadToolConfig();
        // The IDE options and the project defaults, as the program has them.
        if (appConfig && !appConfig->optionsTool)
            appConfig->optionsTool = PrjNewOptionsTool();
        if (appConfig && !appConfig->projectTool)
            appConfig->projectTool = PrjNewOptionsTool();
        prjConditProc = recordMessage;
        messages.clear();
        askedDirectories.clear();
    }
    void TearDown() override { fakeBackends(false); }
};

// The subdirectory follows the name as it is typed; OK makes the project
// file below the root, the subdirectory and the name; the IDE options are
// the same afterwards.
TEST_F(NewProjectDialog, SubdirectoryFollowsTheName)
{
    std::string before = projectDivision();
    PrjNewProjectAnswer answer;
    PrjDeskDriver driver(xjtTopLevel, "New Project",
                         {[](Widget d) {
                              std::vector<Widget> t = texts(d);
                              ASSERT_GE(t.size(), 4u);
                              EXPECT_EQ(textOf(t[0]), "abc");
                              EXPECT_EQ(textOf(t[3]), "abc-prj");
                              // The field begins right of its check box's label,
                              // which hides none of its text.
                              Widget box = toggles(d)[0];
                              Position boxX = 0, fieldX = 0, y = 0;
                              XtTranslateCoords(box, 0, 0, &boxX, &y);
                              XtTranslateCoords(t[3], 0, 0, &fieldX, &y);
                              EXPECT_LE(boxX + Position(box->core.width), fieldX);
                              setText(t[3], "abc-prj/src");
                              prjFocusText(t[0]);
                          },
                          [](Widget d) {
                              TvtKey(XtDisplay(d), "End");
                              prjTypeText(d, "d");
                          },
                          [](Widget d) {
                              EXPECT_EQ(textOf(texts(d)[3]), "abcd-prj/src");
                              TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_new_project");
                              prjClick(prjDeskButton(d, 0));
                          }});
    ASSERT_EQ(PrjNewProjectDialog(xjtTopLevel, "New Project", "/tmp/projects/", "/elsewhere/abc.mak", true, &answer),
              1);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(answer.root, "/tmp/projects");
    EXPECT_EQ(answer.projectFile, "/tmp/projects/abcd-prj/src/abcd.mak");
    EXPECT_TRUE(answer.layout);
    EXPECT_TRUE(answer.optionsTool) << "a copy of the project tool with its options";
    if (answer.optionsTool) {
        EXPECT_TRUE(answer.optionsTool->explicitOptions);
    }
    IDECfgFreeTool(answer.optionsTool);
    EXPECT_EQ(projectDivision(), before);

    // Without the subdirectory, a name holding ".mak" keeps its last part;
    // an empty name is refused with the dialog left open.
    PrjNewProjectAnswer second;
    PrjDeskDriver again(xjtTopLevel, "New Project",
                        {[](Widget d) {
                             setText(texts(d)[0], "");
                             prjClick(toggles(d)[0]);
                         },
                         [](Widget d) { prjClick(prjDeskButton(d, 0)); },
                         [](Widget d) {
                             ASSERT_TRUE(tvtShownDialog(xjtTopLevel, "New Project")) << "still open";
                             setText(texts(d)[0], "old.foo.mak");
                             // A relative root lies inside the folder the
                             // dialog proposed, not the process's own.
                             setText(texts(d)[2], "sweep/name/");
                             prjClick(prjDeskButton(d, 0));
                         }});
    ASSERT_EQ(PrjNewProjectDialog(xjtTopLevel, "New Project", "/tmp/projects", "abc", true, &second), 1);
    EXPECT_TRUE(again.finished());
    EXPECT_EQ(second.root, "/tmp/projects/sweep/name");
    EXPECT_EQ(second.projectFile, "/tmp/projects/sweep/name/foo.mak");
    IDECfgFreeTool(second.optionsTool);

    // Cancel answers 0 and leaves the options as they were.
    PrjNewProjectAnswer third;
    PrjDeskDriver cancel(xjtTopLevel, "New Project", {[](Widget d) { prjClick(prjDeskButton(d, 1)); }});
    EXPECT_EQ(PrjNewProjectDialog(xjtTopLevel, "New Project", "/tmp", "x", true, &third), 0);
    EXPECT_EQ(third.optionsTool, nullptr);
    EXPECT_EQ(projectDivision(), before);
}

// A root and a name with quotes and "$(...)" are kept exactly as typed; a
// name the project cannot hold (a blank: the projects list of the varn
// server is blank-separated) is refused with the character named and the
// dialog left open.
TEST_F(NewProjectDialog, NamesAreKeptOrRefusedNeverChanged)
{
    PrjNewProjectAnswer answer;
    PrjDeskDriver driver(xjtTopLevel, "New Project",
                         {[](Widget d) {
                              prjClick(toggles(d)[0]); // the subdirectory as the tests after expect it
                          },
                          [](Widget d) {
                              setText(texts(d)[0], "x;touch PWNED2");
                              setText(texts(d)[2], "/tmp/projects/proj's");
                              prjClick(prjDeskButton(d, 0));
                          },
                          [](Widget d) {
                              setText(texts(d)[0], "my proj's");
                              prjClick(prjDeskButton(d, 0));
                          },
                          [](Widget d) {
                              ASSERT_TRUE(tvtShownDialog(xjtTopLevel, "New Project")) << "still open";
                              ASSERT_EQ(messages.size(), 2u);
                              EXPECT_NE(messages[0].find("^b`x;touch PWNED2'^b"), std::string::npos) << messages[0];
                              EXPECT_NE(messages[0].find("character ^b`;'^b"), std::string::npos) << messages[0];
                              EXPECT_NE(messages[1].find("^b`my proj's'^b"), std::string::npos) << messages[1];
                              EXPECT_NE(messages[1].find("character ^b` '^b (a blank)"), std::string::npos)
                                  << messages[1];
                              setText(texts(d)[0], "it's$(b)");
                              prjClick(prjDeskButton(d, 0));
                          }});
    ASSERT_EQ(PrjNewProjectDialog(xjtTopLevel, "New Project", "/tmp/projects", "abc", true, &answer), 1);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(answer.root, "/tmp/projects/proj's");
    // With or without the subdirectory the name brings along.
    EXPECT_TRUE(answer.projectFile == "/tmp/projects/proj's/it's$(b).mak" ||
                answer.projectFile == "/tmp/projects/proj's/it's$(b)-prj/it's$(b).mak")
        << answer.projectFile;
    IDECfgFreeTool(answer.optionsTool);
}

// A back end with a new-project label shows it in place of the check box
// and drops "-prj" from the subdirectory; one with its own work area takes
// the layout away. Going back to "None" undoes both.
TEST_F(NewProjectDialog, BackEndLabelAndLayout)
{
    fakeBackends(true);
    PrjNewProjectAnswer answer;
    bool layoutSensitive = true;
    PrjDeskDriver driver(xjtTopLevel, "New Project",
                         {[](Widget d) { chooseEntry(d, "cvs"); },
                          [](Widget d) { prjFocusText(texts(d)[0]); },
                          [&](Widget d) {
                              EXPECT_EQ(textOf(texts(d)[3]), "x");
                              layoutSensitive = XtIsSensitive(XtParent(toggles(d)[1]));
                              TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_new_project_cvs");
                              chooseEntry(d, "None");
                          },
                          [](Widget d) { prjFocusText(texts(d)[0]); },
                          [](Widget d) {
                              EXPECT_EQ(textOf(texts(d)[3]), "x-prj");
                              chooseEntry(d, "rcs");
                          },
                          [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    // A private base directory: what already lies beside the project's
    // name changes where the dialog puts it.
    char tmpl[] = "/tmp/prj-newXXXXXX";
    std::string base = mkdtemp(tmpl);
    ASSERT_EQ(PrjNewProjectDialog(xjtTopLevel, "New Project", base.c_str(), "x", true, &answer), 1);
    EXPECT_TRUE(driver.finished());
    EXPECT_FALSE(layoutSensitive) << "cvs keeps its own work area";
    EXPECT_EQ(answer.backend, "rcs");
    EXPECT_EQ(answer.backendOptions, "-q") << "the back end's current options";
    EXPECT_EQ(answer.projectFile, base + "/x-prj/x.mak");
    IDECfgFreeTool(answer.optionsTool);
    std::filesystem::remove_all(base);
}

// The project options: a tool's explicit options go into the IDE's
// divisions while a dialog is up, and the saved settings come back.
TEST_F(NewProjectDialog, ProjectOptionsComeBack)
{
    ASSERT_TRUE(appConfig && appConfig->optionsTool && appConfig->projectTool);
    std::string before = projectDivision();
    IDECfgTool *tool = IDECfgNewTool(appConfig->projectTool);
    ASSERT_TRUE(tool);
    tool->explicitOptions = XtNewString("-co -bf");
    PrjSavedProjectOptions saved;
    PrjPrepareProjectOptions(tool, &saved);
    ASSERT_TRUE(saved.divisions[0]) << "the IDE options have a Project division";
    EXPECT_EQ(saved.saved[0], before);
    EXPECT_EQ(projectDivision(), "-co -bf") << "the tool's options while the dialog is up";
    PrjRestoreProjectOptions(&saved);
    EXPECT_EQ(projectDivision(), before);
    EXPECT_EQ(saved.saved[0], nullptr);

    // A quit while the dialog is up lets the IDE's options go before the
    // dialog ends: there is nothing left to put back, and nothing freed is
    // touched (the sanitizers watch).
    IDECfgTool *kept = appConfig->optionsTool;
    appConfig->optionsTool = IDECfgNewTool(kept);
    PrjPrepareProjectOptions(tool, &saved);
    ASSERT_TRUE(saved.divisions[0]);
    IDECfgFreeTool(appConfig->optionsTool);
    appConfig->optionsTool = nullptr;
    PrjRestoreProjectOptions(&saved);
    EXPECT_EQ(saved.saved[0], nullptr);
    appConfig->optionsTool = kept;
    IDECfgFreeTool(tool);
}

class ImportProjectDialog : public NewProjectDialog {
protected:
    std::string dir;
    void SetUp() override
    {
        NewProjectDialog::SetUp();
        char tmpl[] = "/tmp/prj-import.XXXXXX";
        dir = mkdtemp(tmpl);
        std::ofstream(dir + "/project.mak") << "all:\n";
        std::ofstream(dir + "/Makefile") << "all:\n";
        mkdir((dir + "/src").c_str(), 0755);
    }
    void TearDown() override
    {
        NewProjectDialog::TearDown();
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
};

TEST_F(ImportProjectDialog, KindsAndTheirChecks)
{
    // A project file returns at once with only kind and makefile.
    ProjectImportRequest request;
    request.directory = dir;
    std::string mak = dir + "/project.mak";
    PrjDeskDriver first(xjtTopLevel, "Import Project",
                        {[&](Widget d) {
                            setText(texts(d)[0], "");
                            setText(texts(d)[3], mak.c_str());
                            TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_import_makefile");
                            prjClick(prjDeskButton(d, 0));
                        }});
    ASSERT_EQ(PrjImportProjectDialog(xjtTopLevel, &request), 1);
    EXPECT_TRUE(first.finished());
    EXPECT_EQ(request.kind, IMPORT_MAKEFILE);
    EXPECT_EQ(request.makefile, mak);
    EXPECT_EQ(request.name, "") << "the name was not read";

    // Directory: an empty label is filled from the path and waits; a
    // file is no directory; "/" stays "/".
    ProjectImportRequest attach;
    attach.directory = dir;
    std::string file = dir + "/Makefile", src = dir + "/src/";
    PrjDeskDriver second(
        xjtTopLevel, "Import Project",
        {[](Widget d) { prjClick(toggles(d)[1]); },
         [&](Widget d) {
             std::vector<Widget> t = texts(d);
             setText(t[0], "demo");
             // name, group, root, makefile, defines, label, path, include, exclude
             setText(t[5], "");
             setText(t[6], src.c_str());
             prjClick(prjDeskButton(d, 0));
         },
         [&](Widget d) {
             EXPECT_EQ(textOf(texts(d)[5]), "src") << "the label from the path";
             setText(texts(d)[6], file.c_str());
             prjClick(prjDeskButton(d, 0));
         },
         [&](Widget d) {
             EXPECT_EQ(messages.size(), 1u);
             if (!messages.empty()) {
                 EXPECT_EQ(messages[0], "The path ^b`" + file + "'^b is not a directory.");
             }
             setText(texts(d)[6], "/");
             TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_import_directory");
             prjClick(prjDeskButton(d, 0));
         }});
    ASSERT_EQ(PrjImportProjectDialog(xjtTopLevel, &attach), 1);
    EXPECT_TRUE(second.finished());
    EXPECT_EQ(attach.kind, IMPORT_DIRECTORY);
    EXPECT_EQ(attach.folderLabel, "src");
    EXPECT_EQ(attach.folderPath, "/");
    EXPECT_EQ(attach.name, "demo");
    EXPECT_EQ(attach.directory, dir);
    EXPECT_TRUE(attach.optionsTool);
    PrjFreeImportRequest(&attach);
    EXPECT_EQ(attach.optionsTool, nullptr);
}

// The folder path is kept as typed; one the project cannot hold is
// refused naming the character, with the dialog left open.
TEST_F(ImportProjectDialog, FolderPathKeptAsTypedOrRefused)
{
    std::string kept = dir + "/my dir's";
    ASSERT_EQ(mkdir(kept.c_str(), 0755), 0);
    ProjectImportRequest attach;
    attach.directory = dir;
    auto typePath = [](const std::string &path) {
        return [path](Widget d) {
            Widget t = texts(d)[6]; // name, group, root, makefile, defines, label, path, ...
            setText(t, "");
            prjFocusText(t);
            prjTypeText(d, path);
        };
    };
    PrjDeskDriver driver(xjtTopLevel, "Import Project",
                         {[](Widget d) { prjClick(toggles(d)[1]); },
                          [](Widget d) {
                              setText(texts(d)[0], "demo");
                              setText(texts(d)[5], "f");
                          },
                          typePath(dir + "/x;y"), [](Widget d) { prjClick(prjDeskButton(d, 0)); },
                          [&](Widget d) {
                              ASSERT_EQ(messages.size(), 1u);
                              EXPECT_NE(messages[0].find("character ^b`;'^b"), std::string::npos) << messages[0];
                              typePath(kept)(d);
                          },
                          [](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    ASSERT_EQ(PrjImportProjectDialog(xjtTopLevel, &attach), 1);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(attach.folderPath, kept);
    PrjFreeImportRequest(&attach);
}

// The repository import asks the options of the new project's own
// directory, never the folder path of an earlier directory import.
TEST_F(ImportProjectDialog, RepositoryOptionsOfTheNewProject)
{
    fakeBackends(true);
    ProjectImportRequest request;
    request.directory = dir;
    request.folderPath = "/somewhere/else";
    PrjDeskDriver driver(xjtTopLevel, "Import Project",
                         {[](Widget d) { prjClick(toggles(d)[2]); },
                          [](Widget d) {
                              std::vector<Widget> t = texts(d);
                              setText(t[0], "repo");
                              // name, group, root, makefile, defines, label, path, include, exclude, subdirectory
                              ASSERT_GE(t.size(), 10u);
                              setText(t[9], "mod");
                              TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "prj_import_repository");
                              prjClick(prjDeskButton(d, 0));
                          }});
    ASSERT_EQ(PrjImportProjectDialog(xjtTopLevel, &request), 1);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(request.kind, IMPORT_REPOSITORY);
    EXPECT_EQ(request.backend, "cvs");
    EXPECT_EQ(request.subdirectory, "mod");
    EXPECT_EQ(request.doneAction, 2);
    ASSERT_EQ(askedDirectories.size(), 1u);
    EXPECT_EQ(askedDirectories[0], dir + "/mod");
    EXPECT_EQ(request.backendOptions, "-d");
    PrjFreeImportRequest(&request);

    // Cancel frees the request.
    ProjectImportRequest cancelled;
    cancelled.optionsTool = IDECfgNewTool(appConfig->projectTool);
    cancelled.name = "kept?";
    PrjDeskDriver cancel(xjtTopLevel, "Import Project", {[](Widget d) { prjClick(prjDeskButton(d, 1)); }});
    EXPECT_EQ(PrjImportProjectDialog(xjtTopLevel, &cancelled), 0);
    EXPECT_EQ(cancelled.optionsTool, nullptr);
    EXPECT_EQ(cancelled.name, "");
}

// Return in the makefile field selects the back end that keeps the
// makefile's directory; the placement is asked with a back end.
TEST_F(ImportProjectDialog, MakefileBackEndDetected)
{
    fakeBackends(true);
    mkdir((dir + "/rc").c_str(), 0755);
    std::string makefile = dir + "/rc/Makefile";
    std::ofstream(makefile) << "all:\n";
    ProjectImportRequest request;
    request.directory = dir;
    PrjDeskDriver driver(xjtTopLevel, "Import Project",
                         {[](Widget d) { prjClick(toggles(d)[0]); },
                          [&](Widget d) {
                              std::vector<Widget> t = texts(d);
                              setText(t[0], "made");
                              setText(t[3], makefile.c_str());
                              prjFocusText(t[3]);
                          },
                          [](Widget d) { TvtKey(XtDisplay(d), "Return"); },
                          [](Widget d) {
                              TvtScreenshot(XtDisplay(d), DefaultRootWindow(XtDisplay(d)), "prj_import_detected");
                              prjClick(prjDeskButton(d, 0));
                          }});
    ASSERT_EQ(PrjImportProjectDialog(xjtTopLevel, &request), 1);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(request.kind, IMPORT_MAKEFILE);
    EXPECT_EQ(request.makefile, makefile);
    EXPECT_EQ(request.backend, "rcs") << "detected for the makefile's directory";
    EXPECT_EQ(request.placement, 2) << "prompt before placing files";
    EXPECT_EQ(request.name, "made");
    PrjFreeImportRequest(&request);
}

// ---- creating a project, with our varn server as a real process ----------------

namespace {

std::string slurpFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Answers "Open existing project?" with No, every other question with
// the first button; records the texts.
int answerNoToOpen(Widget, const char *, int, const char *text)
{
    messages.push_back(text ? text : "");
    return text && !strcmp(text, "Open existing project?") ? 2 : 1;
}

// One first target named after the project, of the executable type.
AddFilesResult *oneTarget(Widget, ProjectWindow *window, int *count)
{
    auto *rows = reinterpret_cast<AddFilesResult *>(XtCalloc(1, sizeof(AddFilesResult)));
    rows[0].path = XtNewString(window->name);
    rows[0].fileType = XtNewString("BINARY");
    *count = 1;
    return rows;
}

AddFilesResult *noTargets(Widget, ProjectWindow *, int *count)
{
    *count = 0;
    return nullptr;
}

} // namespace

class CreateProject : public NewProjectDialog {
protected:
    static void ignoreList(const char *, int, int, void *, int, int, int) {}
    static inline tvprog::VarnServer *varn = nullptr;
    static inline std::string base, lockedByBob;
    std::vector<ProjectWindow *> windows;

    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/prj-create.XXXXXX";
        base = mkdtemp(tmpl);
        lockedByBob = base + "/bobs/bobs.mak";
        std::ofstream(base + "/varn.state") << "bob\t" << lockedByBob << "\n";
        varn = new tvprog::VarnServer;
        ASSERT_TRUE(varn->start(tvprog::freeUdpPort(), base + "/varn.state")) << varn->proc.text;
        appVarnPort = varn->port;
        ASSERT_EQ(VarnOpen(ignoreList, nullptr), 0);
    }
    static void TearDownTestSuite()
    {
        VarnClose();
        delete varn;
        varn = nullptr;
        EXPECT_EQ(system(("rm -rf '" + base + "'").c_str()), 0);
    }
    void SetUp() override
    {
        NewProjectDialog::SetUp();
        prjConfiguredToolsProc = [](int *count) {
            *count = appConfig ? appConfig->toolCount : 0;
            return appConfig ? appConfig->tools : nullptr;
        };
        prjConditProc = answerNoToOpen;
        prjFirstTargetsProc = noTargets;
        prjLockProjectProc = lockAtTheServer;
        appVarnPort = varn->port;
    }
    void TearDown() override
    {
        TvtPump(tvtApp(), 100);
        for (ProjectWindow *w : windows)
            if (PrjCheckWindowRecord(w, False) && w->w.shell) {
                w->state &= (unsigned char)~PRJ_CHANGED;
                XtDestroyWidget(w->w.shell);
            }
        TvtPump(tvtApp(), 100);
        NewProjectDialog::TearDown();
    }
    static inline int (*lockAtTheServer)(const char *) = prjLockProjectProc;
    ProjectWindow *create(const std::string &file, const char *backend = nullptr)
    {
        ProjectWindow *w = PrjCreateProject(xjtTopLevel, base.c_str(), file.c_str(), "Ann", "what", "note", False,
                                            nullptr, backend, nullptr, nullptr, nullptr, nullptr);
        if (w)
            windows.push_back(w);
        return w;
    }
};

// A declined first-targets question still saves the makefile of version
// "2013" with the compulsory tools; a target given is in it, and plain
// make reads both.
TEST_F(CreateProject, SavedWithAndWithoutFirstTargets)
{
    std::string empty = base + "/empty-prj/empty.mak";
    ASSERT_TRUE(create(empty)) << (messages.empty() ? "" : messages.back());
    std::string text = slurpFile(empty);
    EXPECT_NE(text.find("# %IdeVersion:\t2013"), std::string::npos) << text;
    EXPECT_NE(text.find("IDE_PROJECT_TOOLS = MAKE"), std::string::npos) << "the compulsory tool\n" << text;
    EXPECT_NE(text.find("# %IdeAuthor:\tAnn"), std::string::npos) << text;

    prjFirstTargetsProc = oneTarget;
    std::string app = base + "/app/app.mak";
    ProjectWindow *w = create(app);
    ASSERT_TRUE(w);
    text = slurpFile(app);
    EXPECT_NE(text.find("\napp :"), std::string::npos) << text;
    std::string plan = prjtest::commandOutput("cd '" + base + "/app' && make -n -f app.mak app 2>&1; echo status $?");
    EXPECT_NE(plan.find("status 0"), std::string::npos) << plan;
    EXPECT_FALSE(w->state & PRJ_CHANGED) << "saved";
    TvtScreenshot(XtDisplay(w->w.shell), XtWindow(w->w.shell), "prj_create_project");
}

// The window is closed (its close box, Close Project) while its first
// targets are asked for: it stays until the dialog is answered, and the
// target then given is made in it.
TEST_F(CreateProject, ClosedWhileFirstTargetsAreAskedStaysUntilAnswered)
{
    static int closed;
    closed = -1;
    // The question about unsaved changes is answered "No".
    auto *keptQuestion = prjCloseQuestionProc;
    prjCloseQuestionProc = [](Widget, const char *) { return 2; };
    prjFirstTargetsProc = [](Widget shell, ProjectWindow *window, int *count) {
        closed = PrjCloseProject(window);
        // Whatever the close left to do when idle happens meanwhile.
        TvtPump(XtWidgetToApplicationContext(shell), 200);
        return oneTarget(shell, window, count);
    };
    std::string file = base + "/closed/closed.mak";
    ProjectWindow *w = create(file);
    EXPECT_EQ(closed, 0) << "the close waits for the answer";
    ASSERT_TRUE(w);
    TvtPump(tvtApp(), 200);
    ASSERT_TRUE(PrjCheckWindowRecord(w, False));
    EXPECT_NE(slurpFile(file).find("\nclosed :"), std::string::npos) << slurpFile(file);
    EXPECT_EQ(PrjCloseProject(w), 1) << "once answered it closes";
    prjCloseQuestionProc = keptQuestion;
    windows.clear();
}

// An existing project file is offered for opening; No makes and opens
// nothing and leaves the file as it was.
TEST_F(CreateProject, ExistingFileAsksAndKeepsIt)
{
    std::string file = base + "/there.mak";
    std::ofstream(file) << "all:\n";
    bool opened = false;
    static bool *openedFlag;
    openedFlag = &opened;
    prjNewProjectProcs.openExisting = [](Widget, const char *, const char *, const char *) -> ProjectWindow * {
        *openedFlag = true;
        return nullptr;
    };
    EXPECT_EQ(create(file), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Open existing project?");
    EXPECT_FALSE(opened);
    EXPECT_EQ(slurpFile(file), "all:\n");
}

// Another user's lock stops the creation, and nothing of it stays; a
// server that does not answer only warns.
TEST_F(CreateProject, LockOfAnotherUserStopsIt)
{
    EXPECT_EQ(create(lockedByBob), nullptr);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("Can't lock project, sorry."), std::string::npos);
    struct stat st;
    EXPECT_NE(stat(lockedByBob.c_str(), &st), 0) << "no project file left";
    EXPECT_NE(stat((base + "/bobs").c_str(), &st), 0) << "the directory the creation made went too";

    messages.clear();
    // A client of a port where no server listens.
    VarnClose();
    appVarnPort = tvprog::freeUdpPort();
    ASSERT_EQ(VarnOpen(ignoreList, nullptr), 0);
    int wait = varnWaitMs;
    varnWaitMs = 300;
    ProjectWindow *w = create(base + "/alone/alone.mak");
    varnWaitMs = wait;
    VarnClose();
    appVarnPort = varn->port;
    ASSERT_EQ(VarnOpen(ignoreList, nullptr), 0);
    ASSERT_TRUE(w) << "an unreachable server lets the creation go on";
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Can't lock project, sorry."), messages.end());
    EXPECT_EQ(stat((base + "/alone/alone.mak").c_str(), &st), 0);
}

// A repository that cannot be made takes back only what the creation
// made: a directory that held files before stays with them.
TEST_F(CreateProject, FailedRepositoryRemovesOnlyWhatItMade)
{
    prjNewProjectProcs.canCreate = [](const char *) -> Boolean { return True; };
    prjNewProjectProcs.createRepository = [](ProjectWindow *, const char *, const char *, const char *,
                                             const char *, const char *, const char *, char **message) {
        *message = XtNewString("no repository here");
        return 1;
    };
    std::string kept = base + "/kept";
    mkdir(kept.c_str(), 0755);
    std::ofstream(kept + "/keep.c") << "int x;\n";
    EXPECT_EQ(create(kept + "/kept.mak", "rcs"), nullptr);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Can't create Revision Control Repository for ^b`kept'^b project:\nno repository here");
    struct stat st;
    EXPECT_EQ(stat((kept + "/keep.c").c_str(), &st), 0) << "the user's file stays";
    EXPECT_NE(stat((kept + "/kept.mak").c_str(), &st), 0) << "the project file went";
    EXPECT_NE(stat((kept + "/.kept.tv_prj").c_str(), &st), 0);

    EXPECT_EQ(create(base + "/made/deeper/made.mak", "rcs"), nullptr);
    EXPECT_NE(stat((base + "/made").c_str(), &st), 0) << "directories the creation made went";
    EXPECT_EQ(stat(base.c_str(), &st), 0);
}
