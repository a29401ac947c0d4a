// The option pages of tools read from a configuration file, the modal
// options desk and the "Tools Options" window, driven on the test display.
#include <gtest/gtest.h>

#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>

#include <fstream>
#include <sstream>

#include "cnf_testutil.h"
#include "../../projedit/tests/prj_desk_driver.h"
#include "base/ini.h"
#include "itemviews/PrjTree.h"
#include "shell.h"
#include "prjdialogs.h"
#include "tooloptions.h"
#include "toolkit/widgetutil.h"
#include "widgets/Folder.h"

// What the program's main.cc defines.
Widget appMainWindow;
std::string appHomeDir, appProjectsHome, appIniPath, appTmpDir, appInstallRoot;
static int applied;
void AppApplyOptions(void) { applied++; }
// No version-control back ends here.
IDECfgTool *appRcOptionsTool;
void AppLoadRcOptions(void) {}

namespace {

XtAppContext app() { return tvtApp(); }

std::string str(char *text)
{
    std::string out = text ? text : "";
    XtFree(text);
    return out;
}

// The option string the model builds from the tool's current settings.
std::string modelString(IDECfgTool *tool)
{
    std::string out;
    for (int d = 0; d < tool->divisionCount; d++) {
        std::string s = str(IDECfgDivisionToString(tool->divisions[d]));
        if (!s.empty())
            out += (out.empty() ? "" : " ") + s;
    }
    if (tool->extraOptions)
        out += (out.empty() ? "" : " ") + std::string(tool->extraOptions);
    return out;
}

void clickWidget(Widget w)
{
    prjClick(w);
    TvtPump(app(), 60);
}

// True when the shell CLOSURE is shown.
bool shellViewable(void *closure)
{
    Widget shell = static_cast<Widget>(closure);
    XWindowAttributes a;
    return XtIsRealized(shell) && XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &a) &&
           a.map_state == IsViewable;
}

// True when another client cannot grab the pointer: a posted menu holds
// it (asked on a connection of its own, as another client would).
bool pointerGrabbed(Display *dpy)
{
    static Display *other = XOpenDisplay(DisplayString(dpy));
    if (!other)
        return false;
    int status = XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                              None, None, CurrentTime);
    if (status == GrabSuccess)
        XUngrabPointer(other, CurrentTime);
    XSync(other, False);
    return status == AlreadyGrabbed;
}

// An entry of a posted menu: shown, and the menu holds the pointer, so a
// click reaches the entry.
bool entryPosted(void *closure)
{
    Widget entry = static_cast<Widget>(closure);
    XWindowAttributes a;
    return XtIsRealized(entry) && XGetWindowAttributes(XtDisplay(entry), XtWindow(entry), &a) &&
           a.map_state == IsViewable && pointerGrabbed(XtDisplay(entry));
}

struct MenuChoice {
    Widget menu, entry;
};

bool menuShows(void *closure)
{
    auto *c = static_cast<MenuChoice *>(closure);
    Widget history = nullptr;
    XtVaGetValues(c->menu, XmNmenuHistory, &history, NULL);
    return history == c->entry && !shellViewable(XtParent(XtParent(c->entry)));
}

// Posts the option menu MENU with a click on its button and chooses its
// entry INDEX with a second click, waiting for the menu to be posted (its
// entry shown and the pointer grabbed) and for the menu to take the choice.
void chooseMenuEntry(Widget menu, int index)
{
    Widget button = XmOptionButtonGadget(menu);
    Position x = 0, y = 0;
    Dimension w = 0, h = 0;
    XtVaGetValues(button, XmNx, &x, XmNy, &y, XmNwidth, &w, XmNheight, &h, NULL);
    Widget pulldown = nullptr;
    XtVaGetValues(menu, XmNsubMenuId, &pulldown, NULL);
    WidgetList kids = nullptr;
    Cardinal n = 0;
    XtVaGetValues(pulldown, XmNchildren, &kids, XmNnumChildren, &n, NULL);
    ASSERT_LT(static_cast<Cardinal>(index), n);
    TvtClick(XtDisplay(menu), XtWindow(menu), x + w / 2, y + h / 2);
    ASSERT_TRUE(TvtPumpUntil(app(), 3000, entryPosted, kids[index])) << "the option menu did not post";
    // A press within the multi-click time of the one that posted the menu
    // counts as part of that click; the menu is up, so that press has been
    // stamped already.
    TvtPump(app(), XtGetMultiClickTime(XtDisplay(menu)) + 100);
    clickWidget(kids[index]);
    MenuChoice choice{menu, kids[index]};
    ASSERT_TRUE(TvtPumpUntil(app(), 3000, menuShows, &choice)) << "the option menu did not take the choice";
}

class ToolOptions : public CnfTest {
protected:
    TempDir dir;
    IDECfgTool *cc = nullptr, *lint = nullptr;
    XjtDesk *desk = nullptr;

    void SetUp() override
    {
        CnfTest::SetUp();
        ASSERT_EQ(readFixture("tooloptions.cnf"), 0) << (messages.empty() ? "" : messages[0]);
        cc = AppToolByName("CC");
        lint = AppToolByName("LINT");
        ASSERT_TRUE(cc && lint);
        appIniPath = dir.path + "/tarvel.ini";
        appProjectsHome = appHomeDir = dir.path;
    }
    void TearDown() override
    {
        if (XjtDeskIsValid(desk))
            CloseDesk(desk);
        TvtPump(app(), 50);
        CnfTest::TearDown();
    }
    // A shown desk holding the page of DIVISION.
    AppDivisionPage *showPage(IDECfgDivision *division, Boolean tips = False)
    {
        CreateDesk(tvtTop(), 1, 1, "Page", &desk);
        AppDivisionPage *page = AppCreateDivisionPage(desk, desk->work, division, tips);
        OpenDesk(desk);
        TvtPump(app(), 150);
        return page;
    }
    Widget widgetOf(AppDivisionPage *page, const char *label)
    {
        for (int i = 0; i < page->count; i++)
            if (page->items[i].item->label && !strcmp(page->items[i].item->label, label))
                return page->items[i].widgets->widget;
        return nullptr;
    }
    XjtDeskItem *deskItemOf(AppDivisionPage *page, const char *label)
    {
        for (int i = 0; i < page->count; i++)
            if (page->items[i].item->label && !strcmp(page->items[i].item->label, label))
                return page->items[i].widgets;
        return nullptr;
    }
};

Dimension pixelsX(float cm)
{
    Dimension px = 0;
    cm_pix(cm, 0, &px, nullptr);
    return px;
}

Dimension pixelsY(float cm)
{
    Dimension py = 0;
    cm_pix(0, cm, nullptr, &py);
    return py;
}

// Items stand where their positions say: both negative continues the
// row, a negative x or y alone is measured from the previous item.
TEST_F(ToolOptions, PageLayoutFollowsThePositionsOfTheItems)
{
    IDECfgDivision *code = IDECfgGetDivisionByName(cc, "Code", nullptr);
    AppDivisionPage *page = showPage(code);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->count, 9);
    float px = 0, py = 0, pw = 0, ph = 0;
    for (int i = 0; i < page->count; i++) {
        IDECfgItem *it = page->items[i].item;
        XjtDeskItem *w = page->items[i].widgets;
        float x = it->x < 0 ? px + pw - it->x : it->x;
        float y = it->x < 0 && it->y < 0 ? py : it->y < 0 ? py + ph - it->y : it->y;
        // A list's title stands at its place, the list under it.
        Widget placed = it->type == IDECfgList ? reinterpret_cast<XjtDeskList *>(w)->title : w->widget;
        int left = 0, top = 0;
        XtVaGetValues(placed, XmNleftOffset, &left, XmNtopOffset, &top, NULL);
        EXPECT_NEAR(left, pixelsX(x), 3) << it->label;
        EXPECT_NEAR(top, pixelsY(y), 3) << it->label;
        GetDeskItemSize(w, &pw, &ph);
        px = x;
        py = y;
    }
    Dimension listHeight = 0;
    XtVaGetValues(reinterpret_cast<XjtDeskList *>(deskItemOf(page, "Standard:"))->list, XmNheight, &listHeight, NULL);
    EXPECT_GT(listHeight, pixelsY(1.0f)) << "three rows of the list are shown";
    // Same row: the radio box starts right of the check box, on its line.
    Widget menu = widgetOf(page, "Warnings:"), radio = widgetOf(page, "Debug:");
    Position mx = 0, my = 0, rx = 0, ry = 0;
    Dimension mw = 0;
    XtVaGetValues(menu, XmNx, &mx, XmNy, &my, XmNwidth, &mw, NULL);
    XtVaGetValues(radio, XmNx, &rx, XmNy, &ry, NULL);
    EXPECT_EQ(ry, my);
    EXPECT_GT(rx, mx + mw);
    TvtScreenshot(XtDisplay(desk->dialog), XtWindow(XtParent(desk->dialog)), "tool_options_page");
}

TEST_F(ToolOptions, AnItemOfUnknownTypeStopsThePage)
{
    IDECfgDivision *checks = IDECfgGetDivisionByName(lint, "Checks", nullptr);
    int kept = checks->items[1]->type;
    checks->items[1]->type = 99;
    std::string shown;
    TvtDialogAnswer answer([&](Widget d) {
        std::vector<TvtShown> texts;
        tvtCollect(d, texts);
        for (auto &t : texts)
            shown += t.text;
        std::vector<Widget> buttons;
        tvtButtons(d, buttons);
        ASSERT_FALSE(buttons.empty());
        tvtClickWidget(buttons[0]);
    });
    EXPECT_EQ(showPage(checks), nullptr);
    checks->items[1]->type = kept;
    EXPECT_NE(shown.find("Invalid type of division object!"), std::string::npos) << shown;
    EXPECT_EQ(checks->items[0]->dialog, nullptr) << "the items made before are let go";
}

// A folder field's " Browse..." button chooses the folder with the path
// dialog; the field and the item take it.
TEST_F(ToolOptions, BrowseButtonOfAFolderFieldSetsTheFolder)
{
    IDECfgDivision *paths = IDECfgGetDivisionByName(cc, "Paths", nullptr);
    AppDivisionPage *page = showPage(paths);
    ASSERT_TRUE(page);
    auto *output = reinterpret_cast<IDECfgTextItem *>(page->items[1].item);
    ASSERT_TRUE(output->browse);
    std::string chosen = dir.path + "/out";
    std::filesystem::create_directories(chosen);
    PrjDeskDriver driver(tvtTop(), "Select Path", {
        [&](Widget d) {
            XmTextSetString(PrjSelectPathWidgets()->text, const_cast<char *>(chosen.c_str()));
            prjClick(prjDeskButton(d, 0));
        },
    });
    prjClick(output->browse);
    TvtPumpUntil(app(), 10000, [](void *d) { return static_cast<PrjDeskDriver *>(d)->finished(); }, &driver);
    TvtPump(app(), 200);
    EXPECT_STREQ(output->text, chosen.c_str());
    EXPECT_EQ(str(XmTextGetString(reinterpret_cast<XjtDeskEditField *>(page->items[1].widgets)->text)), chosen);
    EXPECT_EQ(str(AppCollectToolOptions(cc)), "-O1 -std=c99 -Wall -fmax-errors=20 -o" + chosen);
}

// A folder field keeps what is typed and what is pasted exactly as it is;
// the option string quotes a value with blanks.
TEST_F(ToolOptions, FolderFieldKeepsWhatIsTypedAndPasted)
{
    IDECfgDivision *paths = IDECfgGetDivisionByName(cc, "Paths", nullptr);
    AppDivisionPage *page = showPage(paths);
    ASSERT_TRUE(page);
    Widget text = reinterpret_cast<XjtDeskEditField *>(page->items[1].widgets)->text;
    XmTextSetString(text, const_cast<char *>(""));
    prjFocusText(text);
    prjTypeText(text, "/tmp/my out (1)_x~");
    TvtPump(app(), 100);
    XmTextInsert(text, XmTextGetLastPosition(text), const_cast<char *>("/a&b*c#d'e"));
    TvtPump(app(), 50);
    const std::string kept = "/tmp/my out (1)_x~/a&b*c#d'e";
    EXPECT_EQ(str(XmTextGetString(text)), kept);
    std::string collected = str(AppCollectToolOptions(cc));
    EXPECT_NE(collected.find("-o\"" + kept + "\""), std::string::npos) << collected;
}

// Refreshing shows the settings; a radio box with nothing set shows the
// choice that stands for no option.
TEST_F(ToolOptions, RefreshShowsTheSettings)
{
    IDECfgDivision *code = IDECfgGetDivisionByName(cc, "Code", nullptr);
    AppDivisionPage *page = showPage(code);
    ASSERT_TRUE(page);
    IDECfgStringToTool("-O2 -ggdb -Wextra -std=c11 -fPIC -fmax-errors=7 -DTAG=x", cc);
    AppRefreshToolWidgets(cc);
    auto *menu = reinterpret_cast<XjtDeskOptionMenu *>(deskItemOf(page, "Optimize:"));
    Widget history = nullptr;
    XtVaGetValues(menu->item.widget, XmNmenuHistory, &history, NULL);
    EXPECT_EQ(history, menu->entries[2]);
    int radio = 0, list = 0, checks[2] = {};
    GetRadioBox(deskItemOf(page, "Debug:"), &radio);
    GetScrolledList(deskItemOf(page, "Standard:"), &list);
    GetCheckBox(deskItemOf(page, "Warnings:"), checks);
    EXPECT_EQ(radio, 3);
    EXPECT_EQ(list, 3);
    EXPECT_EQ(checks[0], 0);
    EXPECT_EQ(checks[1], 1);
    auto *errors = reinterpret_cast<XjtDeskEditField *>(deskItemOf(page, "Errors:"));
    EXPECT_EQ(str(XmTextGetString(errors->text)), "7");

    IDECfgStringToTool("-Wall", cc);
    AppRefreshToolWidgets(cc);
    GetRadioBox(deskItemOf(page, "Debug:"), &radio);
    EXPECT_EQ(radio, 1) << "no debug option: \"No\", whose option is empty";
    EXPECT_EQ(str(XmTextGetString(errors->text)), "");
    // The model's setters reach the shown widgets too.
    unsigned char on = 1;
    IDECfgSetValue(cc, "-fPIC", &on);
    auto *pic = reinterpret_cast<XjtDeskToggles *>(deskItemOf(page, "Position independent"));
    EXPECT_TRUE(XmToggleButtonGetState(pic->toggles[0]));
}

// What the user changes in the widgets comes back as the model's own
// option string of the same settings.
TEST_F(ToolOptions, ReadBackBuildsTheModelsOptionString)
{
    IDECfgDivision *code = IDECfgGetDivisionByName(cc, "Code", nullptr);
    AppDivisionPage *page = showPage(code);
    ASSERT_TRUE(page);
    EXPECT_EQ(str(AppCollectToolOptions(cc)), "-O1 -std=c99 -Wall -fmax-errors=20");

    auto *debug = reinterpret_cast<XjtDeskToggles *>(deskItemOf(page, "Debug:"));
    auto *warnings = reinterpret_cast<XjtDeskToggles *>(deskItemOf(page, "Warnings:"));
    auto *pic = reinterpret_cast<XjtDeskToggles *>(deskItemOf(page, "Position independent"));
    Widget tag = reinterpret_cast<XjtDeskEditField *>(deskItemOf(page, "Tag:"))->text;
    prjFocusText(tag);
    prjTypeText(tag, "a b");
    TvtPump(app(), 100);
    clickWidget(debug->toggles[2]);
    clickWidget(warnings->toggles[0]);
    clickWidget(warnings->toggles[1]);
    clickWidget(pic->toggles[0]);
    chooseMenuEntry(deskItemOf(page, "Optimize:")->widget, 2);
    Widget list = reinterpret_cast<XjtDeskList *>(deskItemOf(page, "Standard:"))->list;
    XmListSelectPos(list, 1, True);
    TvtScreenshot(XtDisplay(desk->dialog), XtWindow(XtParent(desk->dialog)), "tool_options_page_changed");

    std::string collected = str(AppCollectToolOptions(cc));
    EXPECT_EQ(collected, "-O2 -std=c89 -Wextra -ggdb -fPIC -fmax-errors=20 -DTAG=\"a b\"" ) << collected;
    EXPECT_EQ(collected, modelString(cc));
    // Text the items do not know is kept at the end.
    IDECfgStringToTool("-O2 -pipe", cc);
    AppRefreshToolWidgets(cc);
    EXPECT_EQ(str(AppCollectToolOptions(cc)), modelString(cc));
    EXPECT_NE(modelString(cc).find("-pipe"), std::string::npos);
}

// The modal desk: a tool of several pages gets tabs; OK keeps what the
// user set, Cancel goes back to it; the kept desk shows the settings anew.
TEST_F(ToolOptions, OptionsDeskCommitsOnOkAndRevertsOnCancel)
{
    Widget top = tvtTop();
    XjtDesk *kept = nullptr;
    Widget folder = nullptr;
    int pageShown = 0;
    PrjDeskDriver ok(top, "Compiler", {
        [&](Widget) {
            folder = AppToolOptionsFolder(kept);
            pageShown = XmFolderGetPageNumberByFolderId(folder, XmFolderGetActivePage(folder));
            XmFolderSetActivePage(folder, XmFolderGetFolderIdByPageNumber(folder, 1), True);
        },
        [&](Widget d) {
            AppDivisionPage *page = AppDivisionPageOf(IDECfgGetDivisionByName(cc, "Code", nullptr));
            clickWidget(reinterpret_cast<XjtDeskToggles *>(deskItemOf(page, "Position independent"))->toggles[0]);
            TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "tool_options_desk");
        },
        [](Widget d) { prjClick(prjDeskButton(d, 0)); },
    });
    // The holder is filled before the desk waits.
    EXPECT_EQ(AppShowToolOptions(top, top, &kept, "Compiler", cc, 7), 2);
    EXPECT_TRUE(ok.finished());
    EXPECT_EQ(pageShown, 2) << "the page number is clamped to the last page";
    EXPECT_STREQ(cc->explicitOptions, "-O1 -std=c99 -Wall -fPIC -fmax-errors=20");
    EXPECT_FALSE(IDECfgToolIsChanged(cc));
    char *value = nullptr;
    EXPECT_TRUE(IDECfgGetValue(cc, "-fPIC", &value) && value);

    // Cancel after switching it off again: the setting stays on, also in
    // the desk shown next time.
    PrjDeskDriver cancel(top, "Compiler", {
        [&](Widget) {
            AppDivisionPage *page = AppDivisionPageOf(IDECfgGetDivisionByName(cc, "Code", nullptr));
            clickWidget(reinterpret_cast<XjtDeskToggles *>(deskItemOf(page, "Position independent"))->toggles[0]);
        },
        [](Widget d) { prjClick(prjDeskButton(d, 1)); },
    });
    EXPECT_EQ(AppShowToolOptions(top, top, &kept, "Compiler", cc, 1), 0);
    EXPECT_TRUE(cancel.finished());
    EXPECT_TRUE(IDECfgGetValue(cc, "-fPIC", &value) && value);
    bool shownOn = false;
    PrjDeskDriver again(top, "Compiler", {
        [&](Widget) {
            AppDivisionPage *page = AppDivisionPageOf(IDECfgGetDivisionByName(cc, "Code", nullptr));
            shownOn = XmToggleButtonGetState(
                reinterpret_cast<XjtDeskToggles *>(deskItemOf(page, "Position independent"))->toggles[0]);
        },
        [](Widget d) { prjClick(prjDeskButton(d, 1)); },
    });
    AppShowToolOptions(top, top, &kept, "Compiler", cc, 1);
    EXPECT_TRUE(shownOn);
    CloseDesk(kept);
}

// A tool of one page: no tabs, the desk titled by its division; the back
// ends' dialog leaves the tool without an option string of its own.
TEST_F(ToolOptions, OnePageToolHasNoTabsAndIsTitledByItsPage)
{
    Widget top = tvtTop();
    bool noFolder = false;
    int report = 0;
    PrjDeskDriver driver(top, "Lint checks", {
        [&](Widget d) {
            noFolder = !XtNameToWidget(d, "*Tab");
            AppDivisionPage *page = AppDivisionPageOf(IDECfgGetDivisionByName(lint, "Checks", nullptr));
            GetRadioBox(deskItemOf(page, "Report:"), &report);
            TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "tool_options_one_page");
            clickWidget(reinterpret_cast<XjtDeskToggles *>(deskItemOf(page, "Report:"))->toggles[2]);
        },
        [](Widget d) { prjClick(prjDeskButton(d, 0)); },
    });
    EXPECT_TRUE(AppRcToolOptions(top, nullptr, lint));
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(noFolder);
    EXPECT_EQ(report, 2) << "nothing set: the choice without option";
    EXPECT_EQ(lint->explicitOptions, nullptr);
    EXPECT_EQ(str(IDECfgGetToolOptions(lint)), "-strict -verbose");
}

// The IDE options go to the ini section one page a key, where the options
// the main window reads find them.
TEST_F(ToolOptions, IdeOptionsAreWrittenOnePageAKey)
{
    Widget top = tvtTop();
    appConfig->optionsTool = IDECfgNewTool(lint);
    IDECfgTool *options = appConfig->optionsTool;
    applied = 0;
    PrjDeskDriver driver(top, "LINT", {[](Widget d) { prjClick(prjDeskButton(d, 0)); }});
    EXPECT_EQ(AppShowOptionsDialog(1), 2);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(applied, 1);
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    ASSERT_TRUE(XjtReadIni(appIniPath.c_str(), "Tarvel Options", &keys, &values, &count));
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(keys[0], "Checks");
    EXPECT_STREQ(values[0], "-strict");
    free(keys[0]);
    free(values[0]);
    free(keys);
    free(values);
    EXPECT_EQ(AppOptionFlag("-strict"), 1);
    CloseDesk(appOptionsDesk);
    IDECfgFreeTool(options);
    appConfig->optionsTool = nullptr;
}

class ToolsOptionsWindow : public ToolOptions {
protected:
    AppToolsOptionsWindow *window = nullptr;
    AppToolsOptionsWidgets w{};
    int closedWith = 0;

    void open()
    {
        IDECfgTool *tools[] = {lint, cc};
        static AppToolsOptionsCallback callback;
        callback = {[](XjtDesk *, XtPointer self, AppToolsOptionsCallbackStruct *data) {
                        static_cast<ToolsOptionsWindow *>(self)->closedWith = data->reason;
                    },
                    this};
        AppShowToolsOptions(tvtTop(), &window, tools, 2, &callback);
        TvtPump(app(), 200);
        ASSERT_TRUE(AppToolsOptionsGetWidgets(window, &w));
    }
    void TearDown() override
    {
        if (window)
            XtDestroyWidget(XtParent(w.desk->dialog));
        TvtPump(app(), 100);
        ToolOptions::TearDown();
    }
    // The item of LABEL, also under a closed tool.
    t_node *itemOf(const char *label)
    {
        struct Look {
            Widget tree;
            const char *label;
        } look{w.tree, label};
        return XmPrjTreeTourTree(
            w.tree,
            [](t_node *n, XtPointer, XtPointer data) -> Boolean {
                auto *l = static_cast<Look *>(data);
                return !strcmp(XmPrjTreeGetNameItem(l->tree, n), l->label);
            },
            &look);
    }
    void choose(const char *label)
    {
        t_node *n = itemOf(label);
        ASSERT_TRUE(n) << label;
        XmPrjTreeSetItem(w.tree, n, True);
        TvtPump(app(), 150);
        AppToolsOptionsGetWidgets(window, &w);
    }
    std::string text(Widget t) { return str(XmTextGetString(t)); }
};

// The tree holds the tools sorted with their pages; the tool's pane shows
// its command and options; typing options and leaving the field sets the
// widgets of its pages at once.
TEST_F(ToolsOptionsWindow, UsedOptionsTypedUpdateThePages)
{
    open();
    EXPECT_TRUE(itemOf("C Compiler") && itemOf("Lint") && itemOf("Code generation") && itemOf("Search paths"));
    EXPECT_EQ(w.shownTool, cc) << "the first tool in order is shown";
    EXPECT_EQ(text(w.command), "gcc");
    EXPECT_EQ(text(w.used), "-O1 -std=c99 -Wall -fmax-errors=20");
    choose("Code generation");
    ASSERT_TRUE(w.shownPage);
    TvtScreenshot(XtDisplay(w.desk->dialog), XtWindow(XtParent(w.desk->dialog)), "tools_options_page");
    choose("C Compiler");
    prjFocusText(w.used);
    XmTextSetString(w.used, const_cast<char *>("-O2 -Wextra -g"));
    prjFocusText(w.command);   // leaving the field
    TvtPump(app(), 100);
    choose("Code generation");
    int radio = 0, checks[2] = {};
    GetRadioBox(deskItemOf(w.shownPage, "Debug:"), &radio);
    GetCheckBox(deskItemOf(w.shownPage, "Warnings:"), checks);
    EXPECT_EQ(radio, 2);
    EXPECT_EQ(checks[0], 0);
    EXPECT_EQ(checks[1], 1);
    TvtScreenshot(XtDisplay(w.desk->dialog), XtWindow(XtParent(w.desk->dialog)), "tools_options_window");

    // OK makes it the tool's option string; a typed command replaces the tool's.
    choose("C Compiler");
    XmTextSetString(w.command, const_cast<char *>("gcc-12"));
    prjClick(w.desk->buttons[0]);
    TvtPump(app(), 100);
    EXPECT_EQ(closedWith, APP_TOOLS_OPTIONS_OK);
    EXPECT_STREQ(cc->explicitOptions, "-O2 -Wextra -g");
    EXPECT_STREQ(cc->command, "gcc-12");
    EXPECT_STREQ(lint->explicitOptions, nullptr) << "a tool never shown keeps its options";
}

TEST_F(ToolsOptionsWindow, CancelGoesBackToTheSettingsShownFirst)
{
    open();
    XmTextSetString(w.used, const_cast<char *>("-O2"));
    prjFocusText(w.command);
    XmTextSetString(w.command, const_cast<char *>("cc"));
    TvtPump(app(), 100);
    prjClick(w.desk->buttons[1]);
    TvtPump(app(), 100);
    EXPECT_EQ(closedWith, APP_TOOLS_OPTIONS_CANCEL);
    EXPECT_EQ(str(IDECfgGetToolOptions(cc)), "-O1 -std=c99 -Wall -fmax-errors=20");
    EXPECT_STREQ(cc->command, "gcc");
}

// Symbolic names are written to the ini file at once and removed from it.
TEST_F(ToolsOptionsWindow, SymbolicNamesAreKeptInTheIniFile)
{
    AppApplyToolSections(appIniPath.c_str(), appConfig->tools, appConfig->toolCount);
    open();
    int items = 0;
    XtVaGetValues(w.names, XmNitemCount, &items, NULL);
    EXPECT_EQ(items, 1) << "the default entry";
    XmTextSetString(w.used, const_cast<char *>("-O2 -Wextra"));
    prjFocusText(w.name);
    prjTypeText(w.name, "fast");
    TvtKey(XtDisplay(w.name), "Return");
    TvtPump(app(), 100);
    std::string ini = fileText(appIniPath);
    EXPECT_NE(ini.find("fast@CC = -O2 -Wextra"), std::string::npos) << ini;
    XtVaGetValues(w.names, XmNitemCount, &items, NULL);
    EXPECT_EQ(items, 2);
    TvtScreenshot(XtDisplay(w.desk->dialog), XtWindow(XtParent(w.desk->dialog)), "tools_options_tool_pane");
    EXPECT_EQ(text(w.name), "");

    // Choosing the default entry puts its options in the field.
    XmListSelectPos(w.names, 1, True);
    TvtPump(app(), 100);
    EXPECT_EQ(text(w.used), "-O1 -std=c99 -Wall -fmax-errors=20");
    EXPECT_EQ(text(w.name), "Default CC Options");

    XmListSelectPos(w.names, 2, True);
    prjClick(w.remove);
    TvtPump(app(), 100);
    ini = fileText(appIniPath);
    EXPECT_EQ(ini.find("fast@CC"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Default CC Options@CC"), std::string::npos) << ini;
    EXPECT_EQ(cc->pairCount, 1);
}

} // namespace

namespace {

// The quit frees the tools while the window may still be up: its pages let
// go of their items before the window goes.
TEST_F(ToolsOptionsWindow, ToolsFreedBeforeTheWindowLeaveItsPagesAlone)
{
    open();
    choose("Code generation");
    ASSERT_TRUE(w.shownPage);
    AppFreeToolConfig();
    XtDestroyWidget(XtParent(w.desk->dialog));
    TvtPump(app(), 200);
    EXPECT_EQ(window, nullptr) << "the holder is cleared with the window";
}

} // namespace
