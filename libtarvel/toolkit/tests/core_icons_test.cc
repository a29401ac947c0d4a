// XPM icons and their cache, tool bars of drawn buttons, short help and tips.
#include <gtest/gtest.h>

#include "core_support.h"
#include "toolkit/icons.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "xtest_support.h"

#include <Xm/XmP.h>
#include <Xm/DrawnB.h>
#include <Xm/PushB.h>
#include <Xm/Form.h>
#include <Xm/Separator.h>
#include <X11/Shell.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The header gives width, height, number of colours and characters per pixel. The None colour is
// what makes a mask necessary, and X carries the symbolic name foreground beside its fixed black.
const char *hammerXpm[] = {
    "16 16 3 1",
    "  s None c None",
    ". c #804000",
    "X s foreground c black",
    "                ",
    "   XXXXXXXX     ",
    "   XXXXXXXX     ",
    "   XXXXXXXX     ",
    "      ..        ",
    "      ..        ",
    "      ..        ",
    "      ..        ",
    "      ..        ",
    "      ..        ",
    "      ..        ",
    "      ..        ",
    "      ..        ",
    "      ..        ",
    "      ..        ",
    "                "};

// Tests rely on two pixels of this picture: the corner (0, 0) is transparent and (1, 1) has the
// colour #2060c0.
const char *boxXpm[] = {
    "16 16 2 1",
    "  s None c None",
    "o c #2060c0",
    "                ",
    " oooooooooooooo ",
    " o            o ",
    " o oooooooooo o ",
    " o o        o o ",
    " o o oooooo o o ",
    " o o o    o o o ",
    " o o o oo o o o ",
    " o o o oo o o o ",
    " o o o    o o o ",
    " o o oooooo o o ",
    " o o        o o ",
    " o oooooooooo o ",
    " o            o ",
    " oooooooooooooo ",
    "                "};

std::string writeXpm(const char *name, const char **data, int lines)
{
    std::string dir = std::string(TARVEL_TEST_BINARY_DIR) + "/core_icons";
    // The directory may be left from an earlier run, so a failure because it exists does not
    // matter.
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/" + name + ".xpm";
    FILE *f = fopen(path.c_str(), "w");
    fprintf(f, "/* XPM */\nstatic char *%s[] = {\n", name);
    // Each line is written as a quoted string, with a comma after all but the last, which makes
    // the file valid XPM source.
    for (int i = 0; i < lines; i++)
        fprintf(f, "\"%s\"%s\n", data[i], i + 1 < lines ? "," : "");
    fprintf(f, "};\n");
    fclose(f);
    return path;
}

TEST(CoreIcons, CacheByFileButNotByData)
{
    Widget top = coreEnv().top;
    XjtIcon *a = XjtIconCreateFromData(top, (char **)hammerXpm);
    XjtIcon *b = XjtIconCreateFromData(top, (char **)hammerXpm);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Icons made from data are separate objects even for the same data, whereas two loads of one
    // file further down must give the same pointer.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->attributes.width, 16u);
    EXPECT_NE(a->mask, (Pixmap)None) << "the None colour gives a mask";

    std::string path = writeXpm("box", boxXpm, (int)(sizeof boxXpm / sizeof boxXpm[0]));
    XjtIcon *f1 = XjtIconCreateFromFile(top, path.c_str());
    XjtIcon *f2 = XjtIconCreateFromFile(top, path.c_str());
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1, f2);
    EXPECT_STREQ(f1->fileName, path.c_str());
    EXPECT_EQ(XjtIconCreateFromFile(top, "/no/such/icon.xpm"), nullptr);
    EXPECT_EQ(XjtIconCreateFromFile(top, "no-such-icon-anywhere"), nullptr);

    // The header promises four rows of four pixels, but a single row of two follows, so parsing
    // has to fail.
    const char *broken[] = {"4 4 1 1", "x c #ff0000", "xx"};
    EXPECT_EQ(XjtIconCreateFromData(top, (char **)broken), nullptr);
    EXPECT_LT(xpmErrorCode, 0);

    // Icons made from data are entered in the list as well, though they are not shared, so freeing
    // b shortens it by one.
    int before = XjtIconList->count;
    XjtIconFree(top, b);
    EXPECT_EQ(XjtIconList->count, before - 1);
    Widget drag = XjtCreateDragIconWidget(top, a);
    ASSERT_NE(drag, nullptr);
    // A null icon still has to give a widget.
    Widget none = XjtCreateDragIconWidget(top, nullptr);
    EXPECT_NE(none, nullptr);
    XtDestroyWidget(drag);
    XtDestroyWidget(none);
}

// The colour of pixel (X, Y) of PIXMAP as 8-bit red, green, blue.
struct Rgb {
    int r, g, b;
};
Rgb pixelOf(Widget w, Pixmap pixmap, int x, int y)
{
    Display *dpy = XtDisplay(w);
    // Only a single pixel is fetched. Its value is an index or bit pattern without meaning of its
    // own, so it is turned into a colour through the widget's colormap.
    XImage *image = XGetImage(dpy, pixmap, x, y, 1, 1, AllPlanes, ZPixmap);
    XColor c{};
    c.pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    Colormap cmap = 0;
    XtVaGetValues(w, XmNcolormap, &cmap, NULL);
    XQueryColor(dpy, cmap, &c);
    // Drops the low byte of each 16-bit channel, so 0x2020 becomes 0x20.
    return {c.red >> 8, c.green >> 8, c.blue >> 8};
}

// A tool bar picture comes from the installation's tool bar folder through
// libXpm (which hands back its colour lines with tabs), with a greyed form
// of the same shape; an unreadable one still gives a button to press.
TEST(CoreIcons, ToolBarPicturesFromTheInstallationWithGreyedForms)
{
    Widget top = coreEnv().top;
    std::string root = std::string(TARVEL_TEST_BINARY_DIR) + "/core_icons_root";
    std::string folder = root + "/icons/toolbar";
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::string written = writeXpm("box", boxXpm, (int)(sizeof boxXpm / sizeof boxXpm[0]));
    // Moves the picture to where the tool bar looks for it, so the copy written by writeXpm no
    // longer exists under its old path.
    ASSERT_EQ(rename(written.c_str(), (folder + "/box.xpm").c_str()), 0);
    FILE *f = fopen((folder + "/broken.xpm").c_str(), "w");
    fputs("/* XPM */\nstatic char *broken[] = {\"4 4 1 1\", \"x c #ff0000\", \"xx\"};\n", f);
    fclose(f);
    const char *old = getenv("TARVEL");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("TARVEL", root.c_str(), 1);

    XjtIcon *icon = nullptr, *greyed = nullptr;
    ASSERT_EQ(XjtToolBarIconLoad(top, "box", &icon, &greyed), 1);
    ASSERT_TRUE(icon && greyed);
    EXPECT_STREQ(icon->fileName, (folder + "/box.xpm").c_str());
    EXPECT_EQ(greyed->attributes.width, 16u);
    EXPECT_EQ(greyed->attributes.height, 16u);
    // Position (1, 1) lies on the outer frame of the box, so both forms are compared on a coloured
    // pixel.
    Rgb blue = pixelOf(top, icon->pixmap, 1, 1), grey = pixelOf(top, greyed->pixmap, 1, 1);
    EXPECT_EQ(blue.r, 0x20);
    EXPECT_EQ(blue.b, 0xc0);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    EXPECT_GT(grey.r, 0x80) << "a light grey";
    ASSERT_NE(greyed->mask, (Pixmap)None) << "None stays transparent";
    // Fetching the top left 2 by 2 pixels is enough to see one transparent bit and one opaque bit.
    XImage *mask = XGetImage(XtDisplay(top), greyed->mask, 0, 0, 2, 2, 1, XYPixmap);
    EXPECT_EQ(XGetPixel(mask, 0, 0), 0u);
    EXPECT_EQ(XGetPixel(mask, 1, 1), 1u);
    XDestroyImage(mask);

    for (const char *name : {"no_such_picture", "broken"}) {
        SCOPED_TRACE(name);
        // The result 0 says that the picture was not read, yet both icons are set. Their missing
        // file name tells them from a loaded picture.
        EXPECT_EQ(XjtToolBarIconLoad(top, name, &icon, &greyed), 0);
        ASSERT_TRUE(icon && greyed);
        EXPECT_EQ(icon->fileName, nullptr);
        EXPECT_NE(greyed->pixmap, (Pixmap)None);
    }
    // An unset variable is removed again instead of being left as an empty string, which getenv
    // would report differently.
    if (old)
        setenv("TARVEL", saved.c_str(), 1);
    else
        unsetenv("TARVEL");
}

struct Bar {
    Widget shell, form, toolbar, message;
    // Owned by the bar and released by destroyBar.
    XjtToolBarButtonSet *set;
};

int pressed = 0;
// The second parameter is the client data. It points to the number to add, which is 1 in makeBar,
// so pressed counts the runs.
void onPress(Widget, XtPointer cd, XtPointer) { pressed += *(int *)cd; }

Bar makeBar(const char *name, bool flat, std::vector<XjtIcon *> icons, std::vector<const char *> helps)
{
    CoreEnv &env = coreEnv();
    // The style is a global, so it has to be set before the tool bar is created.
    xjtToolBarNewStyle = flat ? 1 : 0;
    Bar b;
    b.shell = XtVaAppCreateShell(name, "Tarvel", topLevelShellWidgetClass, env.dpy, XtNwidth, 320,
                                 XtNheight, 120, XtNx, 200, XtNy, 200, NULL);
    b.form = XtVaCreateManagedWidget("form", xmFormWidgetClass, b.shell, NULL);
    // Static, because the buttons pass its address to onPress long after makeBar has returned.
    static int one = 1;
    std::vector<XtCallbackProc> procs(icons.size(), onPress);
    // Needs at least one icon, as the vector has one procedure for each. A null icon further on
    // stands for a gap.
    procs[0] = nullptr; // the first button has no procedure
    b.set = XjtCreateToolBarButtons((int)icons.size(), icons.data(), (char **)helps.data(), procs.data(), &one);
    b.toolbar = XjtCreateToolBar(b.form, b.set);
    XtManageChild(b.toolbar);
    b.message = XjtCreateMessageArea(b.form);
    XtVaSetValues(b.message, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, NULL);
    XjtSetStatusBarForToolBar(b.toolbar, b.form);
    XtRealizeWidget(b.shell);
    coreWaitViewable(b.shell);
    corePump(300);
    return b;
}

void destroyBar(Bar &b)
{
    // The widgets go first and their events are drained, since they were built from the set that
    // is freed last.
    XtDestroyWidget(b.shell);
    corePump(50);
    XjtDestroyToolBarButtons(b.set);
}

std::vector<Widget> toolChildren(Widget toolbar)
{
    // The tool bar is a frame whose first child is the form that holds the buttons. Reading the
    // children directly needs the widget structures from XmP.h.
    CompositeWidget frame = (CompositeWidget)toolbar;
    CompositeWidget form = (CompositeWidget)frame->composite.children[0];
    return std::vector<Widget>(form->composite.children, form->composite.children + form->composite.num_children);
}

TEST(CoreIcons, GapsAndSeparatorsInBothStyles)
{
    Widget top = coreEnv().top;
    XjtIcon *hammer = XjtIconCreateFromData(top, (char **)hammerXpm);
    XjtIcon *box = XjtIconCreateFromData(top, (char **)boxXpm);
    Bar classic = makeBar("classicBar", false, {hammer, nullptr, nullptr, box}, {"a|a", nullptr, nullptr, "b|b"});
    std::vector<Widget> c = toolChildren(classic.toolbar);
    ASSERT_EQ(c.size(), 2u);
    // The x position is that of the outer edge while the width leaves the border out, so the
    // border is added twice. The two empty entries together leave 10 pixels and create no widget.
    EXPECT_EQ(c[1]->core.x - (c[0]->core.x + c[0]->core.width + 2 * c[0]->core.border_width), 10);
    EXPECT_EQ(classic.set->built, -1);
    TvtScreenshot(XtDisplay(classic.shell), XtWindow(classic.shell), "core_icons_classic_bar");
    destroyBar(classic);

    Bar flat = makeBar("flatBar", true, {hammer, nullptr, nullptr, box}, {"a|a", nullptr, nullptr, "b|b"});
    std::vector<Widget> f = toolChildren(flat.toolbar);
    // In the flat style the same two empty entries become separators, so there are four children.
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(XtClass(f[1]), xmSeparatorWidgetClass);
    EXPECT_EQ(XtClass(f[2]), xmSeparatorWidgetClass);
    EXPECT_TRUE(XmIsDrawnButton(f[3]));
    TvtScreenshot(XtDisplay(flat.shell), XtWindow(flat.shell), "core_icons_flat_bar");
    destroyBar(flat);

    xjtToolBarNewStyle = 0; // classic gaps only: nothing to show
    XjtToolBarButtonSet *empty = XjtCreateToolBarButtons(2, nullptr, nullptr, nullptr, nullptr);
    Widget form = XtVaCreateWidget("f", xmFormWidgetClass, coreEnv().top, NULL);
    // With nothing but gaps no tool bar is made and null comes back, so only the set and the form
    // have to be released.
    EXPECT_EQ(XjtCreateToolBar(form, empty), nullptr);
    XjtDestroyToolBarButtons(empty);
    XtDestroyWidget(form);
}

std::string message(Widget w)
{
    char *t = XjtGetShortHelp(w);
    // A widget without help is shown as "(none)", which keeps a null pointer out of std::string
    // and makes a failed comparison readable.
    std::string s = t ? t : "(none)";
    XtFree(t);
    return s;
}

// The unused parameter gives it the form that corePumpUntil calls. The label widget is checked as
// well, since it may not have been created yet.
bool tipShown(void *) { return !xjtTipLabelIsHidden && xjtTipLabelWidget; }

long nowMs()
{
    timespec ts;
    // The monotonic clock is not moved by changes of the system time, so differences stay valid.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

TEST(CoreIcons, TipsAfterTheDelayAndHelpInTheMessageArea)
{
    Widget top = coreEnv().top;
    xjtEnableToolbarTips = 1;
    XjtIcon *hammer = XjtIconCreateFromData(top, (char **)hammerXpm);
    XjtIcon *box = XjtIconCreateFromData(top, (char **)boxXpm);
    // The text before the bar goes to the message area and the text after it to the tip.
    Bar b = makeBar("tipBar", true, {hammer, box}, {"Build the project|Build", "Check in files|Check in"});
    Display *dpy = XtDisplay(b.shell);
    std::vector<Widget> buttons = toolChildren(b.toolbar);
    Widget build = buttons[0], checkin = buttons[1];
    // Parks the pointer outside the buttons first, so that the next motion really enters one.
    TvtMotion(dpy, XtWindow(b.form), 150, 60);
    corePump(100);
    EXPECT_EQ(message(b.form), "Ready");

    // Taken before the motion, so the measured time covers the whole delay. The check after 300 ms
    // sees the message but no tip, and the tip may appear after 650 ms at the earliest.
    long start = nowMs();
    TvtMotion(dpy, XtWindow(checkin), 8, 8);
    corePump(300);
    EXPECT_EQ(message(b.form), "Check in files");
    EXPECT_FALSE(tipShown(nullptr)) << "no tip before the delay";
    ASSERT_TRUE(corePumpUntil(2000, tipShown, nullptr));
    EXPECT_GE(nowMs() - start, 650);
    XmString s = nullptr;
    XtVaGetValues(xjtTipLabelWidget, XmNlabelString, &s, NULL);
    char *text = (char *)XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL);
    EXPECT_STREQ(text, "Check in");
    XtFree(text);
    XmStringFree(s);
    // Centred below the button.
    Widget tipShell = XtParent(xjtTipLabelWidget);
    int bx, by;
    Window child;
    // Turns the button's corner into root coordinates, in which the position of the tip's shell is
    // given.
    XTranslateCoordinates(dpy, XtWindow(checkin), DefaultRootWindow(dpy), 0, 0, &bx, &by, &child);
    // The left edge of the tip starts at the middle of the button, 5 pixels below its lower edge.
    EXPECT_EQ(tipShell->core.x, bx + checkin->core.width / 2);
    EXPECT_EQ(tipShell->core.y, by + checkin->core.height + 5);
    TvtScreenshot(dpy, DefaultRootWindow(dpy), "core_icons_tip");

    // Leaving hides the tip and restores the message.
    TvtMotion(dpy, XtWindow(b.form), 150, 60);
    corePump(200);
    EXPECT_TRUE(xjtTipLabelIsHidden);
    EXPECT_EQ(message(b.form), "Ready");

    // A button without procedure: pressed look, status text back on release.
    TvtClick(dpy, XtWindow(build), 8, 8);
    corePump(300);
    EXPECT_EQ(message(b.form), "Ready");
    // Pressing the first button leaves the counter alone because makeBar gave it no procedure.
    EXPECT_EQ(pressed, 0);
    // A button with one: runs once with its client data.
    TvtClick(dpy, XtWindow(checkin), 8, 8);
    corePump(300);
    EXPECT_EQ(pressed, 1);
    TvtMotion(dpy, XtWindow(b.form), 150, 60);
    corePump(200);
    EXPECT_EQ(message(b.form), "Ready");

    XjtSetToolBarButtonSensitive(checkin, False);
    TvtClick(dpy, XtWindow(checkin), 8, 8);
    corePump(300);
    EXPECT_EQ(pressed, 1) << "insensitive buttons do nothing";
    destroyBar(b);
}

TEST(CoreIcons, TipTextAndPlacementForPlainWidgets)
{
    CoreEnv &env = coreEnv();
    Widget shell = XtVaAppCreateShell("plainTip", "Tarvel", topLevelShellWidgetClass, env.dpy, XtNwidth, 100,
                                      XtNheight, 50, XtNx, 300, XtNy, 300, NULL);
    Widget target = XtVaCreateManagedWidget("target", xmDrawnButtonWidgetClass, shell, NULL);
    XtRealizeWidget(shell);
    coreWaitViewable(shell);
    // The shell was asked for at (300, 300), so this puts the pointer at (320, 320) on the root
    // window. The placement below is measured from there.
    TvtMotion(env.dpy, XtWindow(shell), 20, 20);
    corePump(100);
    XjtShowTipLabelNow(target, "whole tip text");
    ASSERT_TRUE(tipShown(nullptr));
    XmString s = nullptr;
    XtVaGetValues(xjtTipLabelWidget, XmNlabelString, &s, NULL);
    char *text = (char *)XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL);
    EXPECT_STREQ(text, "whole tip text");
    XtFree(text);
    XmStringFree(s);
    Widget tipShell = XtParent(xjtTipLabelWidget);
    EXPECT_EQ(tipShell->core.x, 320);
    // For a plain widget the tip follows the pointer and sits above it: a tip 20 pixels high would
    // start at 320 - 20 - 5 = 295.
    EXPECT_EQ(tipShell->core.y, 320 - tipShell->core.height - 5);
    // A button press hides it.
    TvtClick(env.dpy, XtWindow(target), 20, 20);
    corePump(100);
    EXPECT_TRUE(xjtTipLabelIsHidden);
    XtDestroyWidget(shell);
    corePump(50);
    // Releases the whole list, so icons from the earlier tests must not be used after this point.
    XjtIconFreeIconsList();
    EXPECT_EQ(XjtIconList, nullptr);
}

} // namespace
