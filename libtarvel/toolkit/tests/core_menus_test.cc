// Menus from XjtMenu / XjtMenuItem data, mnemonics and accelerators, the
// message area and short help while entries are armed.
#include <gtest/gtest.h>

#include "core_support.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/widgetutil.h"
#include "xtest_support.h"

#include <Xm/XmP.h>
#include <Xm/CascadeB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>
#include <X11/Shell.h>

#include <string>

namespace {

// A snapshot taken inside the callback, since the menu and the message area change again soon
// afterwards. Tests assign a fresh Activation before each action so that older calls do not count.
struct Activation {
    int calls = 0;
    bool menuGoneAtCall = false;
    std::string messageAtCall;
    XtPointer closure = nullptr;
    int reason = 0;
};

// The static tables below hold the addresses of these records as closures, so they must live as
// long as the menus.
Activation opened, quitted, windowed;
Widget fileCascade;

// The entry's parent is the menu pane and the pane's parent is the menu shell, which is the window
// that gets mapped. An unrealized shell counts as not viewable.
bool paneViewable(Widget entry)
{
    Widget shell = XtParent(XtParent(entry));
    XWindowAttributes a;
    return XtIsRealized(shell) && XGetWindowAttributes(XtDisplay(shell), XtWindow(shell), &a) &&
           a.map_state == IsViewable;
}

// Serves all entries; the closure tells which record to fill. Menu state and message are read
// here, because after the callback they no longer show what the procedure saw. A missing call data
// becomes -1, which no test expects.
void onActivate(Widget w, XtPointer closure, XtPointer callData)
{
    Activation *a = (Activation *)closure;
    a->calls++;
    a->menuGoneAtCall = !paneViewable(w);
    char *text = XjtGetShortHelp(w);
    a->messageAtCall = text ? text : "";
    XtFree(text);
    a->closure = closure;
    a->reason = callData ? ((XmAnyCallbackStruct *)callData)->reason : -1;
}

// An entry with a null name ends the table. XjtCreateMenu writes the created widgets back into the
// entries, so the array cannot be const and tests find their widgets by index. In the help text
// only the part before the bar is shown.
XjtMenuItem fileItems[] = {
    {"Open...", &xmPushButtonWidgetClass, 'O', "Ctrl<Key>o", "Ctrl+O", "Open selected project|Open", 0, 0,
     onActivate, &opened, nullptr, nullptr, nullptr},
    {"Greyed", &xmPushButtonWidgetClass, 0, nullptr, nullptr, "never", 0, 1, onActivate, &opened, nullptr,
     nullptr, nullptr},
    {"sep", &xmSeparatorWidgetClass, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {"Quit", &xmPushButtonWidgetClass, 'Q', nullptr, nullptr, nullptr, 0, 0, onActivate, &quitted, nullptr,
     nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};
// Shared by the menu bar, the option menu's "sub" entry and the popup test. Building the popup
// overwrites the widget stored here, so after that this entry no longer leads to the one in the
// bar.
XjtMenuItem windowItems[] = {
    {"Cascade", &xmPushButtonWidgetClass, 'C', nullptr, nullptr, "Cascade windows", 0, 0, onActivate,
     &windowed, nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};
XjtMenuItem helpItems[] = {
    {"About", &xmPushButtonWidgetClass, 'A', nullptr, nullptr, "About this program", 0, 0, nullptr, nullptr,
     nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};
// Entries with a submenu name no widget class; the table of the submenu stands in its place.
XjtMenuItem barItems[] = {
    {"File", nullptr, 'F', nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, fileItems, nullptr},
    {"Window", nullptr, 'W', nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, windowItems, nullptr},
    {"&Help", nullptr, 'H', nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, helpItems, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};
XjtMenu bar = {XjtMENU_BAR, nullptr, 0, 0, 0, 0, barItems};

struct Window1 {
    Widget shell, form, menubar, message;
};

// Built on first use and then shared by the tests in this file, so each must leave the menus down
// and the message at "Ready". The attachments are set before the bar is managed, so the form knows
// them when it first lays it out.
Window1 &mainWindow()
{
    static Window1 w;
    if (w.shell)
        return w;
    CoreEnv &env = coreEnv();
    w.shell = XtVaAppCreateShell("menus", "Tarvel", topLevelShellWidgetClass, env.dpy, XtNwidth, 420,
                                 XtNheight, 200, NULL);
    w.form = XtVaCreateManagedWidget("form", xmFormWidgetClass, w.shell, NULL);
    w.menubar = XjtCreateMenu(w.form, &bar);
    XtVaSetValues(w.menubar, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, NULL);
    XtManageChild(w.menubar);
    w.message = XjtCreateMessageArea(w.form);
    XtVaSetValues(w.message, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, NULL);
    XtRealizeWidget(w.shell);
    coreWaitViewable(w.shell);
    corePump(300);
    // Can be read only now, since creating the menu is what fills in the widget.
    fileCascade = barItems[0].widget;
    return w;
}

// Any widget of the window will do as a starting point. A null result becomes "(none)", which
// keeps a missing message area apart from an empty text.
std::string message(Widget w)
{
    char *t = XjtGetShortHelp(w);
    std::string s = t ? t : "(none)";
    XtFree(t);
    return s;
}

// Bundles widget and text, as corePumpUntil hands its condition a single pointer.
struct MessageWait {
    Widget w;
    std::string text;
};

bool messageIs(void *c)
{
    MessageWait *m = (MessageWait *)c;
    return message(m->w) == m->text;
}

// Keeps pumping until the text matches or the time is up. The local m is enough, because it is
// used only during this call.
bool waitMessage(Widget w, const std::string &text, int ms = 2000)
{
    MessageWait m{w, text};
    return corePumpUntil(ms, messageIs, &m);
}

// Holds from the first call onwards, so it serves to end a wait; an exact count has to be checked
// separately.
bool calledOnce(void *c) { return ((Activation *)c)->calls >= 1; }

TEST(CoreMenus, MenuBarFromData)
{
    Window1 &w = mainWindow();
    Widget file = barItems[0].widget, window = barItems[1].widget, help = barItems[2].widget;
    ASSERT_NE(file, nullptr);
    ASSERT_NE(help, nullptr);
    Widget helpWidget = nullptr;
    XtVaGetValues(w.menubar, XmNmenuHelpWidget, &helpWidget, NULL);
    EXPECT_EQ(helpWidget, help);
    // Packed from the left, Help would begin right where Window ends. The shell is 420 wide, which
    // leaves room for a gap of over 100 pixels if Help is moved to the right end.
    EXPECT_GT(help->core.x, window->core.x + window->core.width + 100) << "Help sits at the right end";
    EXPECT_FALSE(XtIsSensitive(fileItems[1].widget));
    EXPECT_EQ(XtClass(fileItems[2].widget), xmSeparatorWidgetClass);
    KeySym mnemonic = 0;
    XtVaGetValues(fileItems[0].widget, XmNmnemonic, &mnemonic, NULL);
    EXPECT_EQ(mnemonic, (KeySym)'O');
    EXPECT_EQ(message(w.form), "Ready");
    TvtScreenshot(XtDisplay(w.shell), XtWindow(w.shell), "core_menus_bar");
}

TEST(CoreMenus, ArmingShowsHelpAndActivationRestoresIt)
{
    Window1 &w = mainWindow();
    Display *dpy = XtDisplay(w.shell);
    Widget open = fileItems[0].widget, quit = fileItems[3].widget;
    // A click on the cascade button posts the menu and leaves it up, so the keys that follow work
    // inside it.
    TvtClick(dpy, XtWindow(fileCascade), 10, 5);
    ASSERT_TRUE(corePumpUntil(2000, [](void *c) { return paneViewable((Widget)c); }, open));
    // Posting the menu arms its first entry.
    EXPECT_TRUE(waitMessage(w.form, "Open selected project"));
    TvtScreenshot(dpy, DefaultRootWindow(dpy), "core_menus_armed_help");
    // The next entry (past the greyed one and the separator) has no help:
    // the text from before the first arm shows.
    (void)quit;
    // Down skips "Greyed" and the separator and arms "Quit", which has no help text. The message
    // must then fall back and not keep the help of the entry just left.
    TvtKey(dpy, "Down");
    EXPECT_TRUE(waitMessage(w.form, "Ready")) << message(w.form);
    TvtKey(dpy, "Up");
    EXPECT_TRUE(waitMessage(w.form, "Open selected project"));

    // Cleared while the menu is up, so only the activation by Return is counted.
    opened = Activation();
    TvtKey(dpy, "Return");
    EXPECT_TRUE(corePumpUntil(2000, calledOnce, &opened));
    // The wait above ends at the first call. This extra time lets a second, unwanted call arrive
    // before the count is compared with 1.
    corePump(200);
    EXPECT_EQ(opened.calls, 1);
    EXPECT_TRUE(opened.menuGoneAtCall) << "the procedure runs after the menu is down";
    EXPECT_EQ(opened.closure, &opened);
    EXPECT_EQ(opened.reason, XmCR_ACTIVATE);
    EXPECT_EQ(message(w.form), "Ready");
    EXPECT_TRUE(XjtGetShortHelpSensitive(w.form));
}

TEST(CoreMenus, AcceleratorAndMnemonicsActivateEntries)
{
    Window1 &w = mainWindow();
    Display *dpy = XtDisplay(w.shell);
    // Moves the pointer off the menu bar, so that it does not arm an entry while the keys are
    // being tested.
    TvtMotion(dpy, XtWindow(w.form), 200, 100);
    XSetInputFocus(dpy, XtWindow(w.shell), RevertToParent, CurrentTime);
    corePump(100);
    opened = Activation();
    TvtKey(dpy, "o", "Control_L");
    EXPECT_TRUE(corePumpUntil(2000, calledOnce, &opened)) << "Ctrl+O";

    windowed = Activation();
    // Alt+W posts the Window menu, and the pause lets it take over the keyboard. C then works
    // without a modifier because it is a mnemonic inside the open menu.
    TvtKey(dpy, "w", "Alt_L");
    corePump(300);
    TvtKey(dpy, "c");
    EXPECT_TRUE(corePumpUntil(2000, calledOnce, &windowed)) << "Alt+W, then C";
    corePump(100);
    EXPECT_EQ(message(w.form), "Ready");
}

TEST(CoreMenus, ShortHelpSwitchedOffLeavesTheMessageArea)
{
    Window1 &w = mainWindow();
    // Set through the shell and read through the form: the switch applies to the window as a
    // whole.
    XjtSetShortHelpSensitive(w.shell, False);
    EXPECT_FALSE(XjtGetShortHelpSensitive(w.form));
    // The callback is called directly with null closure and call data, so no menu needs to be
    // posted. With help off, the text must not change.
    XjtMenuButtonArmCallback(fileItems[0].widget, nullptr, nullptr);
    EXPECT_EQ(message(w.form), "Ready");
    XjtSetShortHelpSensitive(w.shell, True);
    XjtMenuButtonArmCallback(fileItems[0].widget, nullptr, nullptr);
    EXPECT_EQ(message(w.form), "Open selected project");
    // Arming replaced the text, and the matching disarm brings "Ready" back.
    XjtMenuButtonDisarmCallback(fileItems[0].widget, nullptr, nullptr);
    EXPECT_EQ(message(w.form), "Ready");
}

TEST(CoreMenus, ShortHelpTextIsCleanedUp)
{
    Window1 &w = mainWindow();
    std::string longText(300, 'x');
    // Texts are cut at the bar and after 255 characters, so 300 become 255. The ^b marks and a
    // trailing ^ vanish, and a newline becomes a space. The last case matters for the checks after
    // the loop, which expect "ends" to be still there.
    struct Case {
        std::string in, shown;
    } cases[] = {
        {"Save the file|Save", "Save the file"},
        {longText, std::string(255, 'x')},
        {"Open ^bproject.mak^b now", "Open project.mak now"},
        {"two\nlines", "two lines"},
        {"ends^", "ends"},
    };
    for (const Case &c : cases) {
        XjtSetShortHelp(w.form, c.in.c_str());
        EXPECT_EQ(message(w.form), c.shown) << c.in;
    }
    XjtSetShortHelp(w.form, "");
    EXPECT_EQ(message(w.form), "ends") << "empty texts change nothing";
    // Has room for the longest text shown, 255 characters, and the closing zero.
    char buffer[256];
    Widget form = w.form;
    // Takes the widget by address and fills the caller's buffer, so nothing has to be freed.
    xjtgetshorthelp_(&form, buffer);
    EXPECT_STREQ(buffer, "ends");
    // Puts back the text that the other tests on the shared window expect.
    XjtSetShortHelp(w.form, "Ready");

    // A window without a message area: reading gives null, the switch reads as off, and setting a
    // text does nothing.
    Widget bare = XtVaAppCreateShell("bare", "Tarvel", topLevelShellWidgetClass, coreEnv().dpy, NULL);
    Widget label = XtVaCreateManagedWidget("label", xmLabelWidgetClass, bare, NULL);
    EXPECT_EQ(XjtGetShortHelp(label), nullptr);
    EXPECT_FALSE(XjtGetShortHelpSensitive(label));
    XjtSetShortHelp(label, "goes nowhere");
    XtDestroyWidget(bare);
}

// The last entry has a submenu just to show that an option menu leaves it out; its widget stays
// null.
XjtMenuItem optionItems[] = {
    {"zero", &xmPushButtonWidgetClass, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"one", &xmPushButtonWidgetClass, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"two", &xmPushButtonWidgetClass, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"sub", nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, windowItems, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};

TEST(CoreMenus, OptionAndPopupMenus)
{
    Window1 &w = mainWindow();
    // The 2 is a zero-based index, so the third entry, "two", becomes the initial choice.
    XjtMenu option = {XjtMENU_OPTION, "Mode", 'M', 0, 2, 0, optionItems};
    Widget om = XjtCreateMenu(w.form, &option);
    ASSERT_NE(om, nullptr);
    Widget history = nullptr;
    XtVaGetValues(om, XmNmenuHistory, &history, NULL);
    EXPECT_EQ(history, optionItems[2].widget);
    EXPECT_EQ(optionItems[3].widget, nullptr) << "no submenus inside option menus";

    XjtMenu popup = {XjtMENU_POPUP, nullptr, 0, 0, 0, 0, windowItems};
    Widget pane = XjtCreateMenu(w.form, &popup);
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(XmIsRowColumn(pane));
    unsigned char type = 0;
    XtVaGetValues(pane, XmNrowColumnType, &type, NULL);
    EXPECT_EQ(type, XmMENU_POPUP);
    EXPECT_EQ(XtParent(windowItems[0].widget), pane);
    // An unknown menu type gives null instead of a widget.
    XjtMenu bad = {7, nullptr, 0, 0, 0, 0, windowItems};
    EXPECT_EQ(XjtCreateMenu(w.form, &bad), nullptr);
    XtDestroyWidget(om);
    // The popup pane sits in a menu shell of its own. Destroying that shell takes the pane with
    // it, while destroying just the pane would leave the shell behind.
    XtDestroyWidget(XtParent(pane));
}

TEST(CoreMenus, PrepareMenuItemFromMenuFileTexts)
{
    XjtMenuItem item{};
    // The star and the ampersand disappear from the name, the entry comes out insensitive, and
    // "Ctrl-W" is turned into both the Xt form and the text to show.
    XjtPrepareMenuItem(&item, "*&Wrap lines", "&Wrap long lines|Wrap", "Ctrl-W", &xmToggleButtonWidgetClass,
                       onActivate, nullptr, nullptr, nullptr);
    EXPECT_STREQ(item.name, "Wrap lines");
    EXPECT_EQ(item.mnemonic, 'W');
    EXPECT_EQ(item.insensitive, 1);
    EXPECT_STREQ(item.accelerator, "Ctrl <Key>W");
    EXPECT_STREQ(item.acceleratorText, "Ctrl-W");
    EXPECT_STREQ(item.help, "Wrap long lines|Wrap");
    EXPECT_EQ(item.widgetClass, &xmToggleButtonWidgetClass);
    // The prepared texts are allocated and belong to the caller, unlike the literals in the static
    // tables.
    XtFree((char *)item.name);
    XtFree((char *)item.accelerator);
    XtFree((char *)item.acceleratorText);
    XtFree((char *)item.help);

    XjtMenuItem sep{};
    // The dash overrides the class and the procedure passed in: a separator has nothing to
    // activate.
    XjtPrepareMenuItem(&sep, "-", nullptr, "none", &xmPushButtonWidgetClass, onActivate, nullptr, nullptr, nullptr);
    EXPECT_EQ(sep.widgetClass, &xmSeparatorWidgetClass);
    EXPECT_EQ(sep.procedure, nullptr);
    EXPECT_EQ(sep.accelerator, nullptr);
    XtFree((char *)sep.name);

    XjtMenuItem sub[] = {
        {"a", nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
        {nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    XjtMenuItem top[] = {
        {"b", nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
        {"c", nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, (XtPointer)1, nullptr, sub, nullptr},
        {nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    int closure = 0;
    // The closure goes to the entries without a submenu, on both levels. The 1 stored in "c" is a
    // marker that would be lost if the submenu entry were overwritten too.
    XjtMenuItemsSetClosure(top, &closure);
    EXPECT_EQ(top[0].closure, &closure);
    EXPECT_EQ(top[1].closure, (XtPointer)1) << "a submenu entry passes the closure on";
    EXPECT_EQ(sub[0].closure, &closure);
}

} // namespace
