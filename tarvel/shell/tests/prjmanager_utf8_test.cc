// The projects manager in a UTF-8 locale with the IDE's own resources:
// names that are not ASCII (a project file and a group) are drawn as their
// characters, one glyph each, in the projects list and the group box.
#include <gtest/gtest.h>

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/MainW.h>
#include <Xm/Text.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "cmdline.h"
#include "itemviews/PrjTree.h"
#include "prjmanager.h"
#include "shell.h"
#include "toolkit/colors.h"

// What the manager takes from the program's start-up and quit.
Widget appMainWindow, appFileMenu;
int appFileMenuCount;
Boolean appProjectOpenGuard = True;
std::string appHomeDir, appProjectsHome, appIniPath, appTmpDir, appInstallRoot;
const char *appReadyText = "Ready";
long AppOptionNumber(const char *) { return 0; }
int AppOptionFlag(const char *) { return -1; }
void AppQuit(int) {}
Cursor appBusyCursor;
void AppSetEnv(const char *) {}

namespace fs = std::filesystem;

namespace {

const char *const kUmlauts = "\xc3\xbcn\xc3\xaf"; // u with diaeresis, n, i with diaeresis

// The columns from the first to the last pixel that differs from the
// region's commonest pixel, in window WIN's rectangle; -1 when there is
// no such pixel.
int inkWidth(Display *dpy, Window win, int x, int y, int width, int height)
{
    XImage *im = XGetImage(dpy, win, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!im)
        return -1;
    std::map<unsigned long, int> counts;
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++)
            counts[XGetPixel(im, i, j)]++;
    unsigned long background = 0;
    int most = -1;
    for (auto &[pixel, n] : counts)
        if (n > most) {
            most = n;
            background = pixel;
        }
    int first = -1, last = -1;
    for (int i = 0; i < width; i++)
        for (int j = 0; j < height; j++)
            if (XGetPixel(im, i, j) != background) {
                if (first < 0)
                    first = i;
                last = i;
                break;
            }
    XDestroyImage(im);
    return first < 0 ? -1 : last - first + 1;
}

class ProjectsManagerUtf8 : public ::testing::Test {
protected:
    static inline fs::path dir;

    static void SetUpTestSuite()
    {
        ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr) << "the C library has no locale C.UTF-8";
        XjtSetConverters();
        tvtApp();
        ASSERT_TRUE(XSupportsLocale()) << "X has no support for C.UTF-8";
        XrmDatabase db = XtDatabase(XtDisplay(xjtTopLevel));
        for (String *line = appFallbackResources; *line; line++)
            XrmPutLineResource(&db, *line);

        char tmpl[] = "/tmp/tarvel-prjmgr-utf8-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::create_directories(dir / "home/.tarvel");
        fs::create_directories(dir / "prj");
        for (std::string name : {std::string(kUmlauts), std::string("uni")})
            std::ofstream(dir / "prj" / (name + ".mak")) << "all:\n";
        std::ofstream(dir / "home/.tarvel/Project.groups")
            << "[ All ]\n[" << kUmlauts << "]\n[uni]\n";
        appHomeDir = (dir / "home").string();
        appProjectsHome = (dir / "prj").string();
        appIniPath = (dir / "home/.tarvel/tarvel.ini").string();

        Widget shell = XtVaAppCreateShell("manager", "Tarvel", topLevelShellWidgetClass, XtDisplay(xjtTopLevel),
                                          XmNwidth, 760, XmNheight, 300, XmNx, 20, XmNy, 150, nullptr);
        appMainWindow = XmCreateMainWindow(shell, (char *)"tarvelMainWindow", nullptr, 0);
        Widget form = XmCreateForm(appMainWindow, (char *)"form", nullptr, 0);
        XtVaCreateManagedWidget("tarvelFrame", xmFrameWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                XmNbottomAttachment, XmATTACH_FORM, nullptr);
        XtManageChild(form);
        XtVaSetValues(appMainWindow, XmNworkWindow, form, nullptr);
        XtManageChild(appMainWindow);
        AppProjectListUpdate(nullptr, nullptr, APP_PL_REGISTER, 0, 0, 0, 0);
        for (std::string name : {std::string(kUmlauts), std::string("uni")})
            AppProjectListUpdate(nullptr, (dir / "prj" / (name + ".mak")).c_str(), APP_PL_REGISTER, 2, 0, 1, 0);
        XtRealizeWidget(shell);
        TvtWaitSettled(XtDisplay(shell), XtWindow(shell));
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // The ink width of the name of project NAME in the list's Name column.
    static int drawnName(const std::string &name)
    {
        Widget list = appProjectsManager->list;
        ProjectEntry *e = AppFindEntry((dir / "prj" / (name + ".mak")).c_str());
        XRectangle box{};
        XmPrjTreeColumnRec *c = FindColumn(list, 1);
        if (!e || !e->item || !c || !XmPrjTreeGetItemBox(list, e->item, &box))
            return -1;
        int right = c->x + c->width;
        return inkWidth(XtDisplay(list), XtWindow(list), box.x, box.y + 1, right - box.x - 2, box.height - 2);
    }
};

// A project named with two umlauts is as wide in the list as one named
// with the plain letters, not twice as wide as the bytes of its name read
// one character each would be.
TEST_F(ProjectsManagerUtf8, ProjectNamesAreDrawnAsTheirCharacters)
{
    AppSelectGroup("All");
    int umlauts = -1, plain = -1;
    for (int tries = 0; tries < 100 && (umlauts <= 0 || plain <= 0); tries++) {
        TvtPump(tvtApp(), 50);
        umlauts = drawnName(kUmlauts);
        plain = drawnName("uni");
    }
    TvtScreenshot(XtDisplay(appMainWindow), XtWindow(XtParent(appMainWindow)), "projects_manager_utf8");
    ASSERT_GT(plain, 0);
    EXPECT_NEAR(umlauts, plain, 3) << "the name's ink is " << umlauts << " pixels wide, plain letters " << plain;
}

// The group box shows the chosen group's name with the same font set: as
// wide as the plain letters.
TEST_F(ProjectsManagerUtf8, GroupNamesAreDrawnAsTheirCharacters)
{
    std::vector<Widget> found;
    tvtCollectWidgets(appProjectsManager->groupBox, found, [](Widget w) { return XmIsText(w); });
    ASSERT_FALSE(found.empty()) << "the group box has no text";
    Widget text = found[0];
    auto drawn = [&](const char *group) {
        AppSelectGroup(group);
        int width = -1;
        for (int tries = 0; tries < 20; tries++) {
            TvtPump(tvtApp(), 50);
            char *shown = XmTextGetString(text);
            bool ready = shown && !strcmp(shown, group);
            XtFree(shown);
            if (ready) {
                XmTextSetInsertionPosition(text, 0);
                XmTextShowPosition(text, 0);
                TvtPump(tvtApp(), 50);
                // The text inside the field's shadow and margins, cursor excluded.
                Dimension w = 0, h = 0;
                XtVaGetValues(text, XmNwidth, &w, XmNheight, &h, nullptr);
                width = inkWidth(XtDisplay(text), XtWindow(text), 8, 4, int(w) - 12, int(h) - 8);
                break;
            }
        }
        return width;
    };
    int umlauts = drawn(kUmlauts);
    TvtScreenshot(XtDisplay(appMainWindow), XtWindow(XtParent(appMainWindow)), "projects_manager_utf8_group");
    int plain = drawn("uni");
    ASSERT_GT(plain, 0);
    EXPECT_NEAR(umlauts, plain, 3) << "the group's ink is " << umlauts << " pixels wide, plain letters " << plain;
}

} // namespace
