// The IDE options tool and the project-defaults tool: their defaults,
// TARVEL_DEFAULT_OPTIONS and the ini section "Tarvel Options" over them,
// the options dialog on the test display, and the settings applied to a
// main window built like the program's.
#include <gtest/gtest.h>

#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <fstream>
#include <sstream>

#include "cnf_testutil.h"
#include "../../projedit/tests/prj_desk_driver.h"
#include "base/ini.h"
#include "prjmanager.h"
#include "prjwin.h"
#include "protocol/originator.h"
#include "shell.h"
#include "tooloptions.h"
#include "toolkit/icons.h"
#include "varn.h"

// What the program's main.cc and projects manager define.
Widget appMainWindow, appMainForm, appMainFrame, appToolBar, appMessageArea;
std::string appHomeDir, appProjectsHome, appIniPath, appTmpDir, appInstallRoot;
ProjectsManager *appProjectsManager;
IDECfgTool *appRcOptionsTool;
void AppLoadRcOptions(void) {}

namespace {

// The widget an options dialog shows for the item of TOOL keyed by OPTION
// (the toggle of a check button, the text of a field).
Widget itemWidget(IDECfgTool *tool, const char *option)
{
    for (int d = 0; d < tool->divisionCount; d++) {
        IDECfgDivision *div = tool->divisions[d];
        for (int i = 0; i < div->itemCount; i++) {
            IDECfgItem *it = div->items[i];
            const char *key = it->type == IDECfgCheckButton ? reinterpret_cast<IDECfgToggleItem *>(it)->option
                              : it->type == IDECfgEditBox   ? reinterpret_cast<IDECfgTextItem *>(it)->prefix
                                                            : nullptr;
            if (key && !strcmp(key, option))
                return it->dialog && it->dialog->widgetCount ? it->dialog->widgets[0] : nullptr;
        }
    }
    return nullptr;
}

class IdeOptions : public CnfTest {
protected:
    TempDir dir;

    void SetUp() override
    {
        CnfTest::SetUp();
        unsetenv("TARVEL_DEFAULT_OPTIONS");
        appIniPath = dir.path + "/tarvel.ini";
        appProjectsHome = appHomeDir = dir.path;
    }
    void TearDown() override
    {
        unsetenv("TARVEL_DEFAULT_OPTIONS");
        if (XjtDeskIsValid(appOptionsDesk))
            CloseDesk(appOptionsDesk);
        appOptionsDesk = nullptr;
        TvtPump(tvtApp(), 50);
        AppFreeOptionsTools();
        CnfTest::TearDown();
    }
    IDECfgTool *options() { return appConfig->optionsTool; }
    bool projectFlag(const char *key)
    {
        XtPointer v = nullptr;
        return IDECfgGetValue(appConfig->projectTool, key, &v) && v;
    }
};

// Each row: TARVEL_DEFAULT_OPTIONS, the ini file, and what the tools hold.
TEST_F(IdeOptions, DefaultsEnvironmentAndIniSectionInThatOrder)
{
    struct Row {
        const char *env, *ini;
        const char *sp, *terminal, *espn;
        int mb, tb, projectRt1;
    } rows[] = {
        // The templates' own values.
        {nullptr, nullptr, "5", "xterm", "9095", 1, 1, 0},
        // The environment over the defaults; the options tool keeps no
        // unknown words.
        {"-sp7 -terminalrxvt -nosuch", nullptr, "7", "rxvt", "9095", 1, 1, 0},
        // One key a page: the page named is set as written (what it does
        // not name is off), the others keep the environment's values.
        {"-sp7 -terminalrxvt", "[Tarvel Options]\nAppearance = -mb -sp3\nProject = -tb -rt1\nNoSuchPage = -x\n", "3",
         "rxvt", "9095", 1, 1, 1},
        // A single entry is the whole tool's option string, whatever its key.
        {"-sp7", "[Tarvel Options]\nWhatever = -save -sp2 -espn4000\n", "2", "", "4000", 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.env ? r.env : "-") + " / " + (r.ini ? r.ini : "-"));
        AppFreeOptionsTools();
        unlink(appIniPath.c_str());
        if (r.ini)
            dir.write("tarvel.ini", r.ini);
        if (r.env)
            setenv("TARVEL_DEFAULT_OPTIONS", r.env, 1);
        else
            unsetenv("TARVEL_DEFAULT_OPTIONS");
        AppCreateOptionsTools();
        ASSERT_TRUE(appConfig && options() && appConfig->projectTool);
        EXPECT_STREQ(options()->name, "Options");
        EXPECT_EQ(appConfig->projectTool->divisionCount, 3);
        EXPECT_EQ(AppOptionText("-sp"), r.sp);
        EXPECT_EQ(AppOptionNumber("-sp"), atol(r.sp));
        EXPECT_EQ(AppOptionText("-terminal"), r.terminal);
        EXPECT_EQ(AppOptionText("-espn"), r.espn);
        EXPECT_EQ(AppOptionFlag("-mb"), r.mb);
        EXPECT_EQ(options()->extraOptions, nullptr);
        // The project defaults follow the options tool's Project page.
        EXPECT_EQ(projectFlag("-tb"), (bool)r.tb);
        EXPECT_EQ(projectFlag("-rt1"), (bool)r.projectRt1);
        EXPECT_EQ(projectFlag("-rt2"), !r.projectRt1 && r.tb) << AppOptionsString();
    }
}

// A failed write keeps the file as it was and says so.
TEST_F(IdeOptions, FailedWriteKeepsTheOldFileAndTellsTheUser)
{
    AppCreateOptionsTools();
    EXPECT_TRUE(AppWriteOptions());
    std::string before = fileText(appIniPath);
    EXPECT_NE(before.find("Appearance = "), std::string::npos) << before;
    EXPECT_NE(before.find("-sp5"), std::string::npos) << before;
    // The temporary file cannot be made where a directory of its name is.
    std::string tmp = appIniPath;
    appIniPath = dir.path + "/missing/tarvel.ini";
    AppSetOptionNumber("-sp", 8);
    EXPECT_FALSE(AppWriteOptions());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Can't save options"), std::string::npos) << messages[0];
    appIniPath = tmp;
    EXPECT_EQ(fileText(appIniPath), before);
}

// The options dialog over a main window like the program's: the settings
// are applied, written one page a key, and "-sp" above 9 is kept as 9.
class IdeOptionsApplied : public IdeOptions {
protected:
    Widget menuBar = nullptr;
    ProjectsManager manager{};

    void SetUp() override
    {
        IdeOptions::SetUp();
        Widget top = tvtTop();
        Widget shell = XtVaCreatePopupShell("main", topLevelShellWidgetClass, top, XmNwidth, 500, XmNheight, 300,
                                            nullptr);
        appMainWindow = XmCreateMainWindow(shell, (char *)"tarvelMainWindow", nullptr, 0);
        menuBar = XmCreateMenuBar(appMainWindow, (char *)"menuBar", nullptr, 0);
        XtVaCreateManagedWidget("File", xmCascadeButtonWidgetClass, menuBar, nullptr);
        XtManageChild(menuBar);
        appMainForm = XmCreateForm(appMainWindow, (char *)"tarvelForm", nullptr, 0);
        appToolBar = XtVaCreateManagedWidget("toolBar", xmLabelWidgetClass, appMainForm, XmNtopAttachment,
                                             XmATTACH_FORM, nullptr);
        appMainFrame = XtVaCreateManagedWidget("tarvelFrame", xmFormWidgetClass, appMainForm, XmNleftAttachment,
                                               XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
        appMessageArea = XtVaCreateManagedWidget("messages", xmLabelWidgetClass, appMainForm, XmNbottomAttachment,
                                                 XmATTACH_FORM, nullptr);
        manager.form = appMainFrame;
        manager.groupBox = XtVaCreateManagedWidget("group", xmLabelWidgetClass, appMainFrame, XmNtopAttachment,
                                                   XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
        manager.label = XtVaCreateManagedWidget("label", xmLabelWidgetClass, appMainFrame, XmNtopAttachment,
                                                XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                                XmATTACH_WIDGET, XmNrightWidget, manager.groupBox, nullptr);
        appProjectsManager = &manager;
        XtManageChild(appMainForm);
        XtVaSetValues(appMainWindow, XmNmenuBar, menuBar, XmNworkWindow, appMainForm, nullptr);
        XtManageChild(appMainWindow);
        XtPopup(shell, XtGrabNone);
        TvtPump(tvtApp(), 100);
    }
    void TearDown() override
    {
        IdeOptions::TearDown();
        appProjectsManager = nullptr;
        XtDestroyWidget(XtParent(appMainWindow));
        appMainWindow = appMainForm = appMainFrame = appToolBar = appMessageArea = nullptr;
        TvtPump(tvtApp(), 50);
    }
    int showPage(int page, std::vector<PrjDeskDriver::Step> steps)
    {
        steps.push_back([](Widget d) { prjClick(prjDeskButton(d, 0)); });
        PrjDeskDriver driver(tvtTop(), page == 4 ? "Project Defaults" : "Tarvel Options", steps);
        int answer = AppShowOptionsDialog(page);
        EXPECT_TRUE(driver.finished());
        return answer;
    }
    Widget rightNeighbour(Widget w)
    {
        Widget right = nullptr;
        XtVaGetValues(w, XmNrightWidget, &right, nullptr);
        return right;
    }
};

TEST_F(IdeOptionsApplied, AppearanceAndGeneralPagesAreAppliedSavedAndReadBack)
{
    AppCreateOptionsTools();
    AppApplyOptions();
    EXPECT_TRUE(XtIsManaged(menuBar));
    EXPECT_TRUE(XtIsManaged(appToolBar));
    EXPECT_EQ(AppOptionText("-home"), dir.path) << "the running home goes into the dialog's first showing";
    EXPECT_TRUE(AppBtn1TransferIsOn());

    // Appearance: 12 saved projects, menu bar, tool bar, tips and button-1
    // drag off.
    ASSERT_EQ(showPage(2,
                       {[&](Widget d) {
                           XmTextSetString(itemWidget(options(), "-sp"), (char *)"12");
                           for (const char *key : {"-mb", "-tb", "-tips", "-btn1_dnd"})
                               XmToggleButtonSetState(itemWidget(options(), key), False, False);
                           TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "ide_options_appearance");
                       }}),
              2);
    EXPECT_EQ(AppOptionNumber("-sp"), 9);
    EXPECT_FALSE(XtIsManaged(menuBar));
    EXPECT_FALSE(XtIsManaged(appToolBar));
    EXPECT_EQ(xjtEnableToolbarTips, 0);
    EXPECT_FALSE(AppBtn1TransferIsOn());
    unsigned char transfer = 0xff;
    XtVaGetValues(XmGetXmDisplay(XtDisplay(appMainWindow)), XmNenableBtn1Transfer, &transfer, nullptr);
    EXPECT_EQ(transfer, XmOFF);
    // The "Show Menu Bar" button stands at the top right, the group box
    // now beside it; pressing it brings the menu bar back.
    Widget button = manager.menuBarButton;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(XtIsManaged(button));
    EXPECT_STREQ(XtName(button), "xjtSmallLabel");
    EXPECT_EQ(rightNeighbour(manager.groupBox), button);
    TvtPump(tvtApp(), 100);
    TvtScreenshot(XtDisplay(appMainWindow), XtWindow(XtParent(appMainWindow)), "ide_options_menu_bar_button");
    prjClick(button);
    TvtPump(tvtApp(), 150);
    EXPECT_TRUE(XtIsManaged(menuBar));
    EXPECT_FALSE(XtIsManaged(button));
    EXPECT_EQ(AppOptionFlag("-mb"), 1);

    // General: a home with a trailing '/' is used without it; the ports.
    std::string home = dir.path + "/projects/";
    ASSERT_EQ(showPage(1,
                       {[&](Widget) {
                           XmTextSetString(itemWidget(options(), "-home"), (char *)home.c_str());
                           XmTextSetString(itemWidget(options(), "-espn"), (char *)"7001");
                           XmTextSetString(itemWidget(options(), "-vspn"), (char *)"7002");
                       }}),
              2);
    EXPECT_EQ(appProjectsHome, dir.path + "/projects");
    EXPECT_EQ(BrevPort, 7001);
    EXPECT_EQ(appVarnPort, 7002);

    // What is not a port is refused with a message naming it (a port field
    // takes what is typed, letters too), and the dialog stays until
    // the field holds one; nothing of it is applied or saved.
    messages.clear();
    auto set = [&](const char *editor, const char *varn) {
        return [=, this](Widget d) {
            XmTextSetString(itemWidget(options(), "-espn"), (char *)editor);
            XmTextSetString(itemWidget(options(), "-vspn"), (char *)varn);
            prjClick(prjDeskButton(d, 0));
        };
    };
    // Typed junk stays in the field and is refused with the value named.
    auto type = [&](const char *varn) {
        return [=, this](Widget d) {
            Widget field = itemWidget(options(), "-vspn");
            XmTextSetString(field, (char *)"");
            prjFocusText(field);
            prjTypeText(field, varn);
            prjClick(prjDeskButton(d, 0));
        };
    };
    ASSERT_EQ(showPage(1, {set("99999", "7002"), set("0", "7002"), set("7003", "70x"), set("7003", ""),
                           type("2160O"), type("abc"),
                           [&](Widget) { XmTextSetString(itemWidget(options(), "-vspn"), (char *)"7004"); }}),
              2);
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[0], "^b`99999'^b is not a port.\nThe editor server TCP port is a number from 1 to 65535.");
    EXPECT_EQ(messages[2], "^b`70x'^b is not a port.\nThe varn server UDP port is a number from 1 to 65535.");
    EXPECT_EQ(messages[4], "^b`2160O'^b is not a port.\nThe varn server UDP port is a number from 1 to 65535.");
    EXPECT_EQ(messages[5], "^b`abc'^b is not a port.\nThe varn server UDP port is a number from 1 to 65535.");
    EXPECT_EQ(BrevPort, 7003);
    EXPECT_EQ(appVarnPort, 7004);
    EXPECT_NE(fileText(appIniPath).find("-espn7003"), std::string::npos) << fileText(appIniPath);

    // Written one page a key; read back the same by a new start.
    std::string ini = fileText(appIniPath);
    for (const char *page : {"General = ", "Appearance = ", "Helpers = ", "Project = ", "Tags = ", "Log = "})
        EXPECT_NE(ini.find(page), std::string::npos) << page << "\n" << ini;
    EXPECT_NE(ini.find("-sp9"), std::string::npos) << ini;
    std::string before = AppOptionsString();
    AppFreeOptionsTools();
    AppCreateOptionsTools();
    EXPECT_EQ(AppOptionsString(), before);
    EXPECT_EQ(AppOptionFlag("-tb"), 0);
    EXPECT_EQ(AppOptionFlag("-mb"), 1);
    BrevPort = 9095;
    appVarnPort = 9090;
    xjtEnableToolbarTips = 1;
}

// "Project Defaults..." is the options dialog on its Project page; what it
// sets there becomes the defaults of new projects.
TEST_F(IdeOptionsApplied, ProjectPageSetsTheDefaultsOfNewProjects)
{
    AppCreateOptionsTools();
    EXPECT_TRUE(projectFlag("-le"));
    ASSERT_EQ(showPage(4, {[&](Widget) { XmToggleButtonSetState(itemWidget(options(), "-le"), False, False); }}), 2);
    EXPECT_FALSE(projectFlag("-le"));
    EXPECT_TRUE(projectFlag("-tb"));

    // A window takes them, made for a new project or for one that exists
    // (whose own saved options then replace them).
    prjProjectDefaultsProc = [] { return appConfig->projectTool; };
    std::string file = dir.path + "/fresh.mak";
    for (Boolean isNew : {True, False}) {
        ProjectWindow *w = PrjNewWindowRecord(tvtTop(), isNew, file.c_str(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(w);
        EXPECT_FALSE(PrjOptionOn(w, "-le")) << (isNew ? "new" : "existing");
        EXPECT_TRUE(PrjOptionOn(w, "-bf")) << (isNew ? "new" : "existing");
        PrjReleaseWindowRecord(tvtTop(), w);
        TvtPump(tvtApp(), 50);
    }
    prjProjectDefaultsProc = nullptr;
}

} // namespace
